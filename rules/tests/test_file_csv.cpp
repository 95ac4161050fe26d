#include "rules/file_csv.h"

#include "platform/crc/crc32.h"
#include "platform/text/win1252.h"

#include "rules/tests/qstring_gtest.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QFile>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tavir;

namespace {

constexpr qint64 kBloco = TFileTextCSV::TamanhoBloco;

QString gravaArquivo(const QByteArray &conteudo, const char *nome = "linhas.txt")
{
    const QString caminho = test::tempDir() + QLatin1Char('/') + QString::fromLatin1(nome);
    QFile f(caminho);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(conteudo);
    return caminho;
}

QStringList campos(const TFileCSV &r)
{
    QStringList out;
    for (int i = 1; i <= r.FieldCount(); ++i)
        out << r.FieldValue(i);
    return out;
}

QStringList lista(std::initializer_list<const char *> itens)
{
    QStringList out;
    for (const char *i : itens)
        out << s(i);
    return out;
}

struct LinhaEsperada
{
    QStringList campos;
    QChar primeiro, ultimo;
    quint64 offset;
    qint64 tamanho;
};

// Reads the whole file, checking each line against what is expected.
void confereArquivo(const QString &caminho, const std::vector<LinhaEsperada> &esperadas)
{
    TFileTextCSV r(caminho, QLatin1Char('|'), 35);
    size_t n = 0;
    while (!r.Eof()) {
        r.ReadLn();
        SCOPED_TRACE(testing::Message() << "linha " << n + 1);
        ASSERT_LT(n, esperadas.size());
        const LinhaEsperada &e = esperadas[n];
        EXPECT_EQ(r.RecNo(), static_cast<qint64>(n + 1));
        EXPECT_EQ(campos(r), e.campos);
        EXPECT_EQ(r.FirstCharLine(), e.primeiro);
        EXPECT_EQ(r.LastCharLine(), e.ultimo);
        EXPECT_EQ(r.Offset(), e.offset);
        EXPECT_EQ(r.RegSize(), e.tamanho);
        ++n;
    }
    EXPECT_EQ(n, esperadas.size());
}

} // namespace

TEST(FileTextCSV, EachLineBreakEndsExactlyOneLineAndNulIsData)
{
    const QChar nul, bar = QLatin1Char('|');
    struct Caso
    {
        const char *nome;
        QByteArray conteudo;
        std::vector<LinhaEsperada> linhas;
    };
    const Caso casos[] = {
        {"CR LF", QByteArray("|0000|a|\r\n|C100|bc|\r\n"),
         {{lista({"0000", "a"}), bar, bar, 0, 8}, {lista({"C100", "bc"}), bar, bar, 9, 9}}},
        {"LF", QByteArray("|0000|a|\n|C100|bc|\n"),
         {{lista({"0000", "a"}), bar, bar, 0, 8}, {lista({"C100", "bc"}), bar, bar, 8, 9}}},
        {"CR", QByteArray("|0000|a|\r|C100|bc|\r"),
         {{lista({"0000", "a"}), bar, bar, 0, 8}, {lista({"C100", "bc"}), bar, bar, 8, 9}}},
        {"two LF are two breaks", QByteArray("|a|\n\n|b|"),
         {{lista({"a"}), bar, bar, 0, 3}, {{}, nul, nul, 3, 0}, {lista({"b"}), bar, bar, 4, 3}}},
        {"empty CR LF line", QByteArray("|a|\r\n\r\n|b|\r\n"),
         {{lista({"a"}), bar, bar, 0, 3}, {{}, nul, nul, 4, 0}, {lista({"b"}), bar, bar, 6, 3}}},
        {"CR then CR LF", QByteArray("|a|\r\r\n|b|"),
         {{lista({"a"}), bar, bar, 0, 3}, {{}, nul, nul, 3, 0}, {lista({"b"}), bar, bar, 5, 3}}},
        {"empty first line", QByteArray("\r\n|a|"), {{{}, nul, nul, 0, 0}, {lista({"a"}), bar, bar, 1, 3}}},
        {"last line without break", QByteArray("|a|b|\r\n|c|d|"),
         {{lista({"a", "b"}), bar, bar, 0, 5}, {lista({"c", "d"}), bar, bar, 6, 5}}},
        {"last value without separator is lost", QByteArray("|a|b"), {{lista({"a"}), bar, QLatin1Char('b'), 0, 4}}},
        {"line not opened by the separator", QByteArray("a|b|\n"),
         {{lista({"a", "b"}), QLatin1Char('a'), bar, 0, 4}}},
        {"empty fields", QByteArray("|||x|\n"), {{lista({"", "", "x"}), bar, bar, 0, 5}}},
        {"NUL inside a field", QByteArray("|a\0b|c|\r\n", 9),
         {{QStringList{QStringLiteral("a") + QChar() + QStringLiteral("b"), s("c")}, bar, bar, 0, 7}}},
        {"Windows-1252", QByteArray("|\xe7\xe3o\x80|\r\n"), {{lista({"ção€"}), bar, bar, 0, 6}}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        confereArquivo(gravaArquivo(c.conteudo), c.linhas);
    }
}

// The reader scans many bytes at once: a separator or a break at every position of such a run
// still ends its field there, and bytes near the break codes (VT, FF, SO, SI) are data.
TEST(FileTextCSV, SeparatorsAndBreaksAtEveryPositionOfARun)
{
    const QChar bar = QLatin1Char('|');
    const char *quebras[] = {"\r\n", "\n", "\r"};
    const QByteArray miolo("ab\x0b" "cd\x0c" "ef\x0e" "gh\x0f" "ij\x09" "klmnopqrstuvwxyz0123456789ABCDEFGHIJKLMN");
    QByteArray conteudo;
    std::vector<LinhaEsperada> esperadas;
    for (int i = 0; i <= 40; ++i) {
        const QByteArray a = miolo.left(i), b = miolo.mid(i, 40 - i);
        const QByteArray linha = "|" + a + "|" + b + "|";
        esperadas.push_back({QStringList{QString::fromLatin1(a), QString::fromLatin1(b)}, bar, bar,
                             static_cast<quint64>(std::max<qsizetype>(conteudo.size() - 1, 0)), linha.size()});
        conteudo += linha + quebras[i % 3];
    }
    confereArquivo(gravaArquivo(conteudo), esperadas);
}

// Every byte no record file may carry, and its neighbours that it may, at every distance from the
// start of the file and from its end: the reader names the first such byte and its field.
TEST(FileTextCSV, ForbiddenByteAtEveryPositionIsNamedWithItsField)
{
    struct Caso
    {
        unsigned char byte;
        bool proibido;
    };
    const Caso casos[] = {{0x00, true},  {0x01, true},  {0x09, true},  {0x1F, true},  {0x20, false},
                          {0x7E, false}, {0x7F, true},  {0x80, false}, {0x81, true},  {0x8D, true},
                          {0x8F, true},  {0x90, true},  {0x9D, true},  {0x9E, false}, {0xFF, false}};
    for (const Caso &c : casos) {
        for (int antes = 0; antes < 140; ++antes) {
            SCOPED_TRACE(testing::Message() << "byte " << int(c.byte) << ", " << antes << " bytes antes");
            const QByteArray conteudo = "|0000|" + QByteArray(antes, 'a') + char(c.byte) + "b|c|\r\n|9999|1|";
            TFileTextCSV r(gravaArquivo(conteudo), QLatin1Char('|'), 35);
            r.ReadLn();
            ASSERT_EQ(r.FieldCount(), 3);
            ASSERT_EQ(r.ByteProibido(), c.proibido ? int(c.byte) : -1);
            if (c.proibido) {
                ASSERT_EQ(r.CampoByteProibido(), 2);
            }
            ASSERT_EQ(r.FieldValue(2).size(), antes + 2);
            r.ReadLn();
            ASSERT_EQ(r.ByteProibido(), -1);
            ASSERT_EQ(campos(r), lista({"9999", "1"}));
        }
    }
}

TEST(FileTextCSV, EmptyFileIsAtItsEndAtOnce)
{
    TFileTextCSV r(gravaArquivo(QByteArray()), QLatin1Char('|'), 35);
    EXPECT_TRUE(r.Eof());
    EXPECT_EQ(r.Size(), 0u);
    EXPECT_FALSE(r.SeekReg(0));
    EXPECT_FALSE(r.LocateReg(0));
    r.ReadLn();
    EXPECT_EQ(r.RecNo(), 0);
    EXPECT_EQ(r.FieldCount(), 0);
}

TEST(FileTextCSV, MissingFileRaisesInOutError)
{
    EXPECT_THROW(TFileTextCSV(test::tempDir() + QStringLiteral("/nao_existe.txt"), QLatin1Char('|'), 35), EInOutError);
    EXPECT_THROW(TFileTextCSV::FileSizeEx(test::tempDir() + QStringLiteral("/nao_existe.txt")), EInOutError);
    EXPECT_EQ(TFileTextCSV::FileSizeEx(gravaArquivo(QByteArray("|a|\r\n"))), 5u);
}

TEST(FileTextCSV, LineAndFieldsOfALine)
{
    TFileTextCSV r(gravaArquivo(QByteArray("|C100|0||12,50|\r\n")), QLatin1Char('|'), 35);
    r.ReadLn();
    EXPECT_EQ(r.Line(), s("|C100|0||12,50|"));
    EXPECT_EQ(r.FieldValue(0), QString());
    EXPECT_EQ(r.FieldValue(4), s("12,50"));
    TArrStr copia;
    r.copyFieldsTo(copia);
    ASSERT_EQ(copia.size(), 35u);
    EXPECT_EQ(copia[1], s("C100"));
    EXPECT_EQ(copia[4], s("12,50"));
    EXPECT_EQ(copia[5], QString());
}

// A file of three lines whose second line meets the end of the first block at a chosen byte.
TEST(FileTextCSV, LineAcrossABlockBoundaryReadsAsOneLine)
{
    struct Caso
    {
        const char *nome;
        const char *quebra;
        int posicao; // byte of line 2 that starts the second block (-1: line 1's last break byte)
    };
    const QByteArray linha2Crlf("|C100|campo1|campo2|\r\n");
    const Caso casos[] = {
        {"inside the record id", "\r\n", 3},
        {"inside a field", "\r\n", 9},
        {"separator first in the new block", "\r\n", 12},
        {"separator last in the old block", "\r\n", 13},
        {"CR last in the old block, LF first in the new", "\r\n", 21},
        {"line starts the new block", "\r\n", 0},
        {"LF of line 1 starts the new block", "\r\n", -1},
        {"LF break first in the new block", "\n", 20},
        {"CR-only break last in the old block", "\r", 21},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QByteArray quebra(c.quebra);
        const QByteArray linha2 = QByteArray("|C100|campo1|campo2|") + quebra;
        const QByteArray linha3 = QByteArray("|9999|3|") + quebra;
        const qint64 tam1 = kBloco - c.posicao;
        const QByteArray cabecalho("|0000|");
        const QByteArray enchimento(tam1 - cabecalho.size() - 1 - quebra.size(), 'x');
        const QByteArray linha1 = cabecalho + enchimento + "|" + quebra;
        ASSERT_EQ(linha1.size(), tam1);
        const QString caminho = gravaArquivo(linha1 + linha2 + linha3);

        const quint64 off2 = static_cast<quint64>(tam1 - 1);
        const quint64 off3 = static_cast<quint64>(tam1 + linha2.size() - 1);
        const QChar bar = QLatin1Char('|');
        const QString x = QString::fromLatin1(enchimento);
        confereArquivo(caminho, {{QStringList{s("0000"), x}, bar, bar, 0, tam1 - quebra.size()},
                                 {lista({"C100", "campo1", "campo2"}), bar, bar, off2, 20},
                                 {lista({"9999", "3"}), bar, bar, off3, 8}});

        TFileTextCSV r(caminho, bar, 35);
        ASSERT_TRUE(r.LocateReg(off3));
        EXPECT_EQ(campos(r), lista({"9999", "3"}));
        ASSERT_TRUE(r.LocateReg(off2));
        EXPECT_EQ(campos(r), lista({"C100", "campo1", "campo2"}));
        EXPECT_EQ(r.Offset(), off2);
        r.ReadLn();
        EXPECT_EQ(campos(r), lista({"9999", "3"}));
        EXPECT_TRUE(r.Eof());
        ASSERT_TRUE(r.LocateReg(0));
        EXPECT_EQ(r.RecNo(), 1);
        EXPECT_EQ(r.FieldValue(1), s("0000"));
    }
}

TEST(FileTextCSV, FieldLongerThanABlockIsJoined)
{
    QByteArray grande(2 * kBloco + 1234, 'g');
    grande[0] = 'i';
    grande[grande.size() - 1] = 'f';
    const QByteArray conteudo = QByteArray("|0000|") + grande + "|z|\r\n|9999|1|\r\n";
    TFileTextCSV r(gravaArquivo(conteudo), QLatin1Char('|'), 35);
    r.ReadLn();
    ASSERT_EQ(r.FieldCount(), 3);
    EXPECT_EQ(r.FieldValue(2), QString::fromLatin1(grande));
    EXPECT_EQ(r.FieldValue(3), s("z"));
    r.ReadLn();
    EXPECT_EQ(campos(r), lista({"9999", "1"}));
    EXPECT_EQ(r.Offset(), static_cast<quint64>(conteudo.size() - 11));
    EXPECT_TRUE(r.Eof());
}

// The peak resident memory of the process so far, in bytes.
qint64 picoMemoria()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return qint64(u.ru_maxrss) * 1024;
}

// A line longer than any record may be fails once its length passes the limit, whether it is one
// field or the id itself; what follows it reads as usual, and the reader does not keep the line
// (a file of one unbroken line is looked through with the memory of a block).
TEST(FileTextCSV, LineLongerThanTheLimitFailsWithoutBeingKeptAndTheNextLineFollows)
{
    const qint64 limite = TFileTextCSV::TamanhoMaximoLinha;
    const struct
    {
        const char *nome;
        const char *inicio;
        qint64 tamanho;
        const char *fim;
    } casos[] = {
        {"um campo longo", "|0000|", 64 * limite, "|z|"},
        {"sem separador", "", 64 * limite, ""},
        {"no limite", "|0000|", limite - 10, "|"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        // Written a block at a time, so the test itself holds no long line.
        const QString caminho = test::tempDir() + QStringLiteral("/longa.txt");
        {
            QFile f(caminho);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.inicio);
            const QByteArray bloco(kBloco, 'x');
            for (qint64 n = c.tamanho; n > 0; n -= kBloco)
                f.write(bloco.constData(), std::min(n, kBloco));
            f.write(QByteArray(c.fim) + "\r\n|9999|2|\r\n");
        }
        const bool longa = c.tamanho > limite;
        TFileTextCSV r(caminho, QLatin1Char('|'), 35);
        const qint64 antes = picoMemoria();
        if (longa) {
            try {
                r.ReadLn();
                FAIL() << "a line of " << c.tamanho << " bytes accepted";
            } catch (const ELinhaMuitoLonga &e) {
                EXPECT_EQ(e.message(), QStringLiteral("A linha tem mais de %1 bytes sem quebra de linha: nenhum registro do leiaute é tão longo.")
                                           .arg(limite));
            }
            EXPECT_LT(picoMemoria() - antes, qint64(16) << 20);
        } else {
            r.ReadLn();
            EXPECT_EQ(r.FieldValue(2).size(), limite - 10);
        }
        EXPECT_EQ(r.RecNo(), 1);
        r.ReadLn();
        EXPECT_EQ(campos(r), lista({"9999", "2"}));
        EXPECT_TRUE(r.Eof());
    }
}

TEST(FileTextCSV, LocateRegBackToLinesOneAndTwo)
{
    const QByteArray conteudo("|0000|a|\r\n|C100|b|\r\n\r\n|9999|3|");
    TFileTextCSV r(gravaArquivo(conteudo), QLatin1Char('|'), 35);
    r.ReadLn();
    EXPECT_EQ(r.Offset(), 0u);
    r.ReadLn();
    const quint64 off2 = r.Offset();
    EXPECT_EQ(off2, 9u);
    r.ReadLn();
    const quint64 offVazia = r.Offset();
    EXPECT_EQ(r.FieldCount(), 0);
    r.ReadLn();
    const quint64 off4 = r.Offset();

    struct Caso
    {
        quint64 offset;
        const char *id;
        int campos;
    };
    const Caso casos[] = {{0, "0000", 2}, {off2, "C100", 2}, {offVazia, "", 0}, {off4, "9999", 2},
                          {3, "C100", 2}, {8, "C100", 2}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.offset);
        ASSERT_TRUE(r.LocateReg(c.offset));
        EXPECT_EQ(r.FieldCount(), c.campos);
        EXPECT_EQ(r.FieldValue(1), s(c.id));
    }
    EXPECT_FALSE(r.LocateReg(static_cast<quint64>(conteudo.size())));
    EXPECT_FALSE(r.LocateReg(static_cast<quint64>(conteudo.size()) + 100));
    EXPECT_EQ(r.FieldCount(), 0);
    // No line starts after the last one.
    EXPECT_FALSE(r.LocateReg(off4 + 3));
}

// The sum of the bytes read in order covers the whole file, first block included, whatever
// the reader was asked before it was turned on; it is off unless asked, and blocks read again
// after a seek back count once.
TEST(FileTextCSV, SumOfTheBytesReadInOrderIsTheFilesCrc)
{
    QByteArray conteudo;
    for (int i = 0; conteudo.size() < 3 * kBloco + 17; ++i)
        conteudo += "|C100|" + QByteArray::number(i) + "|texto\xe9|\r\n";
    const QString caminho = gravaArquivo(conteudo, "soma.txt");
    const quint32 esperada = crc::ofBytes(conteudo.constData(), conteudo.size());

    TFileTextCSV semSoma(caminho, QLatin1Char('|'), 35);
    while (!semSoma.Eof())
        semSoma.ReadLn();
    EXPECT_EQ(semSoma.SomaBytes(), 0u);
    EXPECT_EQ(semSoma.BytesSomados(), 0u);

    TFileTextCSV r(caminho, QLatin1Char('|'), 35);
    r.ReadLn();
    r.ligaSomaBytes();
    while (!r.Eof())
        r.ReadLn();
    EXPECT_EQ(r.SomaBytes(), esperada);
    EXPECT_EQ(r.BytesSomados(), quint64(conteudo.size()));

    TFileTextCSV volta(caminho, QLatin1Char('|'), 35);
    volta.ligaSomaBytes();
    while (volta.Offset() < quint64(kBloco) && !volta.Eof())
        volta.ReadLn();
    ASSERT_TRUE(volta.LocateReg(0));
    while (!volta.Eof())
        volta.ReadLn();
    EXPECT_EQ(volta.SomaBytes(), esperada);
    EXPECT_EQ(volta.BytesSomados(), quint64(conteudo.size()));
}

TEST(FileTextCSV, ThirtyFourFieldsPassThirtyFiveRaiseAndTheNextLineFollows)
{
    auto linha = [](int n) {
        QByteArray l("|");
        for (int i = 1; i <= n; ++i)
            l += QByteArray::number(i) + "|";
        return l + "\r\n";
    };
    const QString caminho = gravaArquivo(linha(34) + linha(35) + linha(2));
    TFileTextCSV r(caminho, QLatin1Char('|'), 35);
    EXPECT_EQ(r.MaxFields(), 34);
    r.ReadLn();
    EXPECT_EQ(r.FieldCount(), 34);
    EXPECT_EQ(r.FieldValue(34), s("34"));
    try {
        r.ReadLn();
        FAIL() << "35 fields accepted";
    } catch (const EQuantidadeMaximaCampos &e) {
        EXPECT_EQ(e.message(), s("Quantidade máxima de campos no registro é: 34\r\n. Indice procurado: 35"));
    }
    EXPECT_EQ(r.RecNo(), 2);
    EXPECT_EQ(r.FieldCount(), 34);
    r.ReadLn();
    EXPECT_EQ(r.RecNo(), 3);
    EXPECT_EQ(campos(r), lista({"1", "2"}));
    EXPECT_EQ(r.FieldValue(34), QString()) << "nothing left of the earlier line";

    for (int i : {-1, 35}) {
        SCOPED_TRACE(i);
        try {
            (void)r.FieldValue(i);
            FAIL();
        } catch (const EQuantidadeMaximaCampos &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Quantidade máxima de campos no registro é: 34\r\n. Indice procurado: %1")
                                       .arg(i));
        }
    }
}

TEST(FileStringsCSV, ListAndFileGiveTheSameFieldsAndCharacters)
{
    const QStringList linhas = lista({"|0000|abc|", "|C100||x|", "|C170|ção|", "a|b|", "|9999|2|"});
    const QString caminho = gravaArquivo(linhas.join(QStringLiteral("\r\n")).toLatin1());
    TFileTextCSV arquivo(caminho, QLatin1Char('|'), 35);
    TFileStringsCSV lst(linhas, QLatin1Char('|'), 35);
    quint64 tamanho = 0;
    for (const QString &l : linhas)
        tamanho += l.size() + 2;
    EXPECT_EQ(lst.Size(), tamanho);
    while (!lst.Eof()) {
        ASSERT_FALSE(arquivo.Eof());
        lst.ReadLn();
        arquivo.ReadLn();
        SCOPED_TRACE(lst.Line().toStdString());
        EXPECT_EQ(lst.RecNo(), arquivo.RecNo());
        EXPECT_EQ(campos(lst), campos(arquivo));
        EXPECT_EQ(lst.FirstCharLine(), arquivo.FirstCharLine());
        EXPECT_EQ(lst.LastCharLine(), arquivo.LastCharLine());
        EXPECT_EQ(lst.RegSize(), arquivo.RegSize());
        EXPECT_EQ(lst.Offset(), 0u);
    }
    EXPECT_TRUE(arquivo.Eof());
}

TEST(FileStringsCSV, SplittingOfListLines)
{
    struct Caso
    {
        const char *linha;
        QStringList campos;
        QChar primeiro, ultimo;
    };
    const QChar nul;
    const Caso casos[] = {
        {"   ", {}, nul, nul},
        {"", {}, nul, nul},
        {"|a|b", lista({"a", "b"}), QLatin1Char('|'), QLatin1Char('b')},
        {"|a|  ", lista({"a"}), QLatin1Char('|'), QLatin1Char(' ')},
        {"|||", lista({"", ""}), QLatin1Char('|'), QLatin1Char('|')},
        {"x", lista({"x"}), QLatin1Char('x'), QLatin1Char('x')},
    };
    QStringList linhas;
    for (const Caso &c : casos)
        linhas << s(c.linha);
    TFileStringsCSV r(linhas, QLatin1Char('|'), 35);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.linha);
        r.ReadLn();
        EXPECT_EQ(r.Line(), s(c.linha));
        EXPECT_EQ(campos(r), c.campos);
        EXPECT_EQ(r.FirstCharLine(), c.primeiro);
        EXPECT_EQ(r.LastCharLine(), c.ultimo);
    }
    EXPECT_TRUE(r.Eof());
}

TEST(FileStringsCSV, LocateRegAndTooManyFields)
{
    QString longa = QStringLiteral("|");
    for (int i = 1; i <= 35; ++i)
        longa += QString::number(i) + QLatin1Char('|');
    const QStringList linhas{s("|0000|a|"), longa, s("|9999|3|")};
    TFileStringsCSV r(linhas, QLatin1Char('|'), 35);
    r.ReadLn();
    EXPECT_THROW(r.ReadLn(), EQuantidadeMaximaCampos);
    EXPECT_EQ(r.RecNo(), 2);
    r.ReadLn();
    EXPECT_EQ(campos(r), lista({"9999", "3"}));
    EXPECT_TRUE(r.Eof());

    ASSERT_TRUE(r.LocateReg(0));
    EXPECT_EQ(r.RecNo(), 1);
    EXPECT_EQ(campos(r), lista({"0000", "a"}));
    EXPECT_THROW(r.LocateReg(1), EQuantidadeMaximaCampos);
    EXPECT_EQ(r.RecNo(), 2);
    r.ReadLn();
    EXPECT_EQ(r.RecNo(), 3) << "the line after the one located";
    EXPECT_EQ(campos(r), lista({"9999", "3"}));
    EXPECT_FALSE(r.LocateReg(3));
    EXPECT_FALSE(r.LocateReg(-1));
}

namespace {

// Records what a derived reader is handed while a line is split.
class LeitorGravador : public TFileTextCSV
{
public:
    using TFileTextCSV::TFileTextCSV;

    std::vector<std::string> eventos;
    int blocos = 0;
    int falhaNoCampo = 0;

protected:
    void idRegistroLido(const QString &pIdRegistro) override
    {
        eventos.push_back("id " + pIdRegistro.toStdString());
    }
    void armazenaCampo(int pPos, const char *pBegin, qsizetype pLen) override
    {
        if (pPos == falhaNoCampo)
            throw std::runtime_error("falha no campo");
        eventos.push_back(std::to_string(pPos) + " " + std::string(pBegin, static_cast<size_t>(pLen)));
        TFileTextCSV::armazenaCampo(pPos, pBegin, pLen);
    }
    void pontoAcompanhamento() override { ++blocos; }
};

} // namespace

TEST(FileTextCSV, HooksGetTheIdFirstThenEachFieldJoinedAcrossBlocks)
{
    const QByteArray linha1 = QByteArray("|0000|") + QByteArray(kBloco - 6 - 4, 'x') + "|\r\n";
    const QByteArray conteudo = linha1 + "|C100|ab|cd|\r\n|9999|1|\r\n";
    // In the first file line 2 starts on the last byte of the first block; in the second, its
    // third field ("ab") is cut by the block boundary.
    const QByteArray cortado = QByteArray("|C1|") + QByteArray(kBloco - 4 - 2, 'y') + "|" + "ab|cd|\r\n";
    {
        LeitorGravador r(gravaArquivo(conteudo), QLatin1Char('|'), 35);
        while (!r.Eof())
            r.ReadLn();
        EXPECT_EQ(r.blocos, 1) << "one block after the first";
        ASSERT_EQ(r.eventos.size(), 7u);
        EXPECT_EQ(r.eventos[0], "id 0000");
        EXPECT_EQ(r.eventos[2], "id C100");
        EXPECT_EQ(r.eventos[3], "2 ab");
        EXPECT_EQ(r.eventos[4], "3 cd");
        EXPECT_EQ(r.eventos[5], "id 9999");
    }
    {
        LeitorGravador r(gravaArquivo(cortado), QLatin1Char('|'), 35);
        r.ReadLn();
        ASSERT_EQ(r.eventos.size(), 4u);
        EXPECT_EQ(r.eventos[1], "2 " + std::string(kBloco - 6, 'y'));
        EXPECT_EQ(r.eventos[2], "3 ab");
        EXPECT_EQ(r.FieldValue(2).size(), kBloco - 6);
    }
    {
        // A failing hook: raised after the line is consumed; the next line reads normally.
        LeitorGravador r(gravaArquivo(QByteArray("|C100|ab|cd|\r\n|9999|1|\r\n")), QLatin1Char('|'), 35);
        r.falhaNoCampo = 2;
        EXPECT_THROW(r.ReadLn(), std::runtime_error);
        EXPECT_EQ(r.RecNo(), 1);
        r.falhaNoCampo = 0;
        r.ReadLn();
        EXPECT_EQ(campos(r), lista({"9999", "1"}));
        EXPECT_EQ(r.eventos, (std::vector<std::string>{"id C100", "id 9999", "2 1"}));
    }
}

namespace {

// What a line of the file reader holds, worked out from the bytes by the plain rules: fields end
// at each separator (a leading one opens the line), the text after the last one is no field.
struct LinhaDeReferencia
{
    std::vector<QByteArray> campos;
    char primeiro = 0, ultimo = 0;
    quint64 offset = 0;
    qint64 tamanho = 0;
    // Where its bytes start in the file.
    qsizetype inicio = 0;
    // The first byte no record file may carry, and its field's position.
    int proibido = -1;
    int campoProibido = 0;
};

std::vector<LinhaDeReferencia> linhasDeReferencia(const QByteArray &conteudo, char sep = '|')
{
    std::vector<LinhaDeReferencia> linhas;
    qsizetype i = 0;
    const qsizetype n = conteudo.size();
    while (i < n) {
        qsizetype fim = i;
        while (fim < n && conteudo[fim] != '\r' && conteudo[fim] != '\n')
            ++fim;
        LinhaDeReferencia l;
        l.offset = static_cast<quint64>(std::max<qsizetype>(i - 1, 0));
        l.tamanho = fim - i;
        l.inicio = i;
        if (fim > i) {
            l.primeiro = conteudo[i];
            l.ultimo = conteudo[fim - 1];
            qsizetype ini = conteudo[i] == sep ? i + 1 : i;
            for (qsizetype k = ini; k < fim; ++k) {
                const auto b = static_cast<unsigned char>(conteudo[k]);
                if (conteudo[k] == sep) {
                    l.campos.push_back(conteudo.mid(ini, k - ini));
                    ini = k + 1;
                } else if (l.proibido < 0 && (b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F ||
                                              b == 0x90 || b == 0x9D)) {
                    l.proibido = b;
                    l.campoProibido = static_cast<int>(l.campos.size()) + 1;
                }
            }
        }
        linhas.push_back(l);
        i = fim;
        if (i < n) {
            const char q = conteudo[i++];
            if (q == '\r' && i < n && conteudo[i] == '\n')
                ++i;
        }
    }
    return linhas;
}

QChar caractere(char b) { return b ? text::fromWin1252(QByteArrayView(&b, 1)).front() : QChar(); }

// Random lines of at least alvo bytes: empty fields and lines, all three breaks, bytes 80..FF, NUL
// and other control bytes, fields long and short, text after the last separator.
QByteArray linhasAoAcaso(std::mt19937 &gerador, qsizetype alvo, char sep = '|')
{
    auto sorteio = [&](int n) { return static_cast<int>(gerador() % static_cast<unsigned>(n)); };
    const char *quebras[] = {"\r\n", "\n", "\r"};
    QByteArray conteudo;
    while (conteudo.size() < alvo) {
        QByteArray linha;
        if (sorteio(20) != 0) {
            const int qtd = sorteio(30);
            if (sorteio(10) != 0)
                linha += sep;
            for (int c = 0; c < qtd; ++c) {
                const int tam = sorteio(8) == 0 ? sorteio(300) : sorteio(12);
                for (int k = 0; k < tam; ++k) {
                    const int tipo = sorteio(40);
                    linha += tipo == 0 ? static_cast<char>(0x80 + sorteio(32))
                             : tipo == 1 ? static_cast<char>(0xA0 + sorteio(96))
                             : tipo == 2 ? '\0'
                             : tipo == 3 ? "\x01\x09\x0b\x1f\x7f"[sorteio(5)]
                                         : static_cast<char>(' ' + sorteio(92)); // up to '{': no bar
                }
                linha += sep;
            }
            if (sorteio(5) == 0)
                linha += "resto";
        }
        conteudo += linha + quebras[sorteio(3)];
    }
    return conteudo;
}

// Reads on from where the reader stands to the end of the file (or past the line starting after
// byte ate), each line as esperadas[n...] says.
void confereAteOFim(TFileTextCSV &r, const std::vector<LinhaDeReferencia> &esperadas, size_t n, bool lida,
                    qsizetype ate = std::numeric_limits<qsizetype>::max())
{
    for (;; ++n) {
        if (!lida) {
            if (n > 0 && n <= esperadas.size() && esperadas[n - 1].inicio > ate)
                return;
            if (r.Eof())
                break;
            r.ReadLn();
        }
        lida = false;
        ASSERT_LT(n, esperadas.size());
        const LinhaDeReferencia &e = esperadas[n];
        SCOPED_TRACE(testing::Message() << "linha " << n + 1 << " offset " << e.offset);
        ASSERT_EQ(r.FieldCount(), static_cast<int>(e.campos.size()));
        for (int i = 1; i <= r.FieldCount(); ++i)
            ASSERT_EQ(r.FieldValue(i), text::fromWin1252(e.campos[static_cast<size_t>(i - 1)])) << "campo " << i;
        ASSERT_EQ(r.FirstCharLine(), caractere(e.primeiro));
        ASSERT_EQ(r.LastCharLine(), caractere(e.ultimo));
        ASSERT_EQ(r.Offset(), e.offset);
        ASSERT_EQ(r.RegSize(), e.tamanho);
        ASSERT_EQ(r.ByteProibido(), e.proibido);
        if (e.proibido >= 0) {
            ASSERT_EQ(r.CampoByteProibido(), e.campoProibido);
        }
    }
    EXPECT_EQ(n, esperadas.size());
}

} // namespace

// Random lines over several blocks and in short files (empty fields and lines, all three breaks,
// bytes 80..FF, NUL and other control bytes, fields long and short, a last line with or without a
// break): each line, and the first byte of it no record file may carry, as the plain rules say.
TEST(FileTextCSV, RandomLinesOverSeveralBlocksReadAsThePlainRulesSay)
{
    std::mt19937 gerador(20261216);
    // Four files of several blocks, then many of less than a few scans' width, where the block's
    // end falls at every distance from the last lines.
    for (int rodada = 0; rodada < 304; ++rodada) {
        SCOPED_TRACE(testing::Message() << "rodada " << rodada);
        const qsizetype alvo = rodada < 4 ? 3 * kBloco + 5000 : static_cast<qsizetype>(gerador() % 200u);
        QByteArray conteudo = linhasAoAcaso(gerador, alvo);
        if (rodada % 2 == 1)
            conteudo += "|9999|fim sem quebra|ab";
        const std::vector<LinhaDeReferencia> esperadas = linhasDeReferencia(conteudo);
        TFileTextCSV r(gravaArquivo(conteudo), QLatin1Char('|'), 64);
        confereAteOFim(r, esperadas, 0, false);
    }
}

// A line starting anywhere in a block: random files of other separators too (a control byte
// among them), with chosen bytes patched in at the ends of the blocks read in order, then read
// again from random offsets and from offsets that put a break, a separator or a byte the split
// stops at in the first or last byte of the block the seek reads; every line to the end of the
// file as the plain rules say.
TEST(FileTextCSV, LinesFromAnyOffsetAndAnySeparatorReadAsThePlainRulesSay)
{
    std::mt19937 gerador(20261226);
    const char separadores[] = {'|', ';', '\t'};
    // Bytes written over those ending the first block and starting the second.
    const char *remendos[] = {"\r\n", "\r", "\n", "S", "SS", "\x81", "\x80", "\x9d\x9e", "\x7f", "S\r\n", "\r\nS"};
    for (const char sep : separadores) {
        for (int rodada = 0; rodada < 2 * static_cast<int>(std::size(remendos)); ++rodada) {
            const QByteArray remendo = QByteArray(remendos[rodada / 2]).replace('S', sep);
            SCOPED_TRACE(testing::Message() << "separador " << int(sep) << " rodada " << rodada);
            QByteArray conteudo = linhasAoAcaso(gerador, 2 * kBloco + static_cast<qsizetype>(gerador() % 3000u), sep);
            // The patch ends at the block's last byte, or starts at the next block's first.
            const qsizetype em = rodada % 2 == 0 ? kBloco - remendo.size() : kBloco;
            conteudo.replace(em, remendo.size(), remendo);
            if (rodada % 3 == 1)
                conteudo += QByteArray("S9999SfimSab").replace('S', sep);
            const std::vector<LinhaDeReferencia> esperadas = linhasDeReferencia(conteudo, sep);
            const QString caminho = gravaArquivo(conteudo);
            const QChar separador = QLatin1Char(sep);
            {
                TFileTextCSV r(caminho, separador, 64);
                confereAteOFim(r, esperadas, 0, false);
            }
            // Offsets whose block, read from them, ends at or starts with a byte the split stops at.
            std::vector<qsizetype> offsets;
            for (int k = 0; k < 3; ++k)
                offsets.push_back(static_cast<qsizetype>(gerador() % static_cast<unsigned>(conteudo.size())));
            for (int k = 0; k < 6; ++k) {
                qsizetype t = kBloco + static_cast<qsizetype>(gerador() % static_cast<unsigned>(conteudo.size() - kBloco));
                const auto para = [&](qsizetype i) {
                    const auto b = static_cast<unsigned char>(conteudo[i]);
                    return conteudo[i] == sep || b < 0x20 || (b >= 0x7F && b <= 0x9D);
                };
                while (t < conteudo.size() && !para(t))
                    ++t;
                if (t < conteudo.size())
                    offsets.push_back(t - kBloco + (k % 2));
            }
            TFileTextCSV r(caminho, separador, 64);
            for (const qsizetype off : offsets) {
                SCOPED_TRACE(testing::Message() << "LocateReg " << off);
                // The line after the break that ends the line holding the offset.
                qsizetype inicio = 0;
                if (off > 0) {
                    inicio = off;
                    while (inicio < conteudo.size() && conteudo[inicio] != '\r' && conteudo[inicio] != '\n')
                        ++inicio;
                    if (inicio < conteudo.size() && conteudo[inicio++] == '\r' && inicio < conteudo.size() &&
                        conteudo[inicio] == '\n')
                        ++inicio;
                }
                const auto e = std::find_if(esperadas.begin(), esperadas.end(),
                                            [&](const LinhaDeReferencia &l) { return l.inicio == inicio; });
                const bool lida = r.LocateReg(static_cast<quint64>(off));
                ASSERT_EQ(lida, e != esperadas.end());
                if (lida)
                    // Past the end of the block the seek read.
                    confereAteOFim(r, esperadas, static_cast<size_t>(e - esperadas.begin()), true, off + kBloco);
            }
        }
    }
}
