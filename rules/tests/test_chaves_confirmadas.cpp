// The exact set of read keys kept by hash parts and places: the same answers as a set of the
// texts, whatever the hash, and a line read again at the place where it starts.

#include "rules/chaves_confirmadas.h"
#include "rules/releitura_linha.h"

#include "tools/testsupport/test_support.h"

#include <QFile>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

using namespace tavir;

namespace {

// The texts by place, as the record file holds the keys by where their lines start; counts the
// confirmations asked for.
struct TextosPorLugar final : TChavesConfirmadas::Confirmacao
{
    std::vector<QString> textos;
    qint64 confirmacoes = 0;

    bool mesmoTexto(quint64 pLocal, QStringView pTexto) override
    {
        ++confirmacoes;
        EXPECT_LT(pLocal, textos.size());
        return pLocal < textos.size() && QStringView(textos[pLocal]) == pTexto;
    }
};

// Hashes that make many different texts look alike: only a few values, or only the length.
quint64 hashDeTresValores(QStringView pTexto) { return TChavesConfirmadas::hash(pTexto) % 3 * 0x5555555555555555ULL; }
quint64 hashDoTamanho(QStringView pTexto) { return quint64(pTexto.size()) << 40; }
quint64 hashUnico(QStringView) { return 0; }
// Past the spread: every text in the first of the 1024 tables, which then grows many times.
quint64 hashDeUmaFatia(QStringView pTexto) { return TChavesConfirmadas::hash(pTexto) >> 10; }
// Four tables, each text's 26 bits among the 256 highest: the slot they choose is the last one or
// near it, so that a search goes on from the table's start, and many texts share their bits.
quint64 hashDoFimDaFatia(QStringView pTexto)
{
    const quint64 h = TChavesConfirmadas::hash(pTexto);
    const quint64 parte = ((quint64(1) << 26) - 1) - (h & 0xFF);
    return (h >> 62) << 54 | parte << 28 | (h & 0xFFFFFFF);
}

QString textoAleatorio(std::mt19937_64 &pAleatorio)
{
    QString t;
    const int n = static_cast<int>(pAleatorio() % 12);
    for (int k = 0; k < n; ++k)
        t += QChar(static_cast<char16_t>(pAleatorio() % 4 == 0 ? u'\u00D8' : u'0' + pAleatorio() % 5));
    return t;
}

struct CasoHash
{
    const char *nome;
    TChavesConfirmadas::FuncaoHash hash;
    int textos;
    bool lugaresAlem = true; // one place in 50 beyond what a slot holds
};

} // namespace

// A randomized comparison with a plain set of the texts: inserts and look-ups of texts that repeat
// often, with the set's own hash and with hashes that give many texts the same value (every
// match is then a confirmation, most of them false), past the spread over 1024 tables; some places
// too large for a slot.
TEST(ChavesConfirmadas, RespondeComoUmConjuntoDosTextosComQualquerHash)
{
    const CasoHash casos[] = {
        {"hash do conjunto", &TChavesConfirmadas::hash, 200000},
        {"três valores", &hashDeTresValores, 12000},
        {"tamanho", &hashDoTamanho, 12000},
        {"um só valor", &hashUnico, 3000},
        // Every place in a slot: the one table's own path up to the spread, and after it.
        {"hash do conjunto, lugares nos slots", &TChavesConfirmadas::hash, 60000, false},
        {"três valores, lugares nos slots", &hashDeTresValores, 12000, false},
        // The spread tables: one that grows from a few thousand texts to tens of thousands, and
        // searches that wrap around the tables' ends.
        {"uma tabela espalhada só", &hashDeUmaFatia, 80000, false},
        {"fim das tabelas espalhadas", &hashDoFimDaFatia, 40000},
    };
    for (const CasoHash &caso : casos) {
        SCOPED_TRACE(caso.nome);
        std::mt19937_64 aleatorio(11);
        TChavesConfirmadas chaves(caso.hash);
        TextosPorLugar lugares;
        std::unordered_set<std::u16string> conjunto;
        for (int i = 0; i < caso.textos; ++i) {
            const QString t = textoAleatorio(aleatorio);
            const std::u16string u = t.toStdU16String();
            if (i % 4 == 0) {
                ASSERT_EQ(chaves.contem(t, lugares), conjunto.count(u) == 1) << t.toStdString();
                continue;
            }
            // The place of every text is its index; one in 50 is kept whole beyond the slots' places.
            quint64 lugar = lugares.textos.size();
            lugares.textos.push_back(t);
            if (caso.lugaresAlem && i % 50 == 7) {
                lugar += TChavesConfirmadas::kMaxLocal + 1;
                lugares.textos.back() = QStringLiteral("(não é lido)");
            }
            ASSERT_EQ(chaves.insereNova(t, lugar, lugares), conjunto.insert(u).second) << t.toStdString() << " " << i;
        }
        EXPECT_EQ(chaves.Count(), static_cast<qsizetype>(conjunto.size()));
        if (caso.hash != &TChavesConfirmadas::hash && caso.hash != &hashDeUmaFatia) {
            EXPECT_GT(lugares.confirmacoes, caso.textos);
        }
        for (const std::u16string &u : conjunto) {
            const QString t = QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
            ASSERT_TRUE(chaves.contem(t, lugares));
            ASSERT_EQ(chaves.contem(t + QLatin1Char('9'), lugares), conjunto.count(u + u'9') == 1);
        }
        chaves.clear();
        EXPECT_EQ(chaves.Count(), 0);
        EXPECT_FALSE(chaves.contem(QString(), lugares));
        EXPECT_TRUE(chaves.insereNova(QString(), 0, lugares));
        // Cleared again (once with nothing in it), the set holds none of the earlier texts: each is
        // new once, then found.
        chaves.clear();
        chaves.clear();
        int k = 0;
        for (const std::u16string &u : conjunto) {
            if (++k > 600)
                break;
            const QString t = QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
            ASSERT_FALSE(chaves.contem(t, lugares)) << t.toStdString();
            lugares.textos.push_back(t);
            ASSERT_TRUE(chaves.insereNova(t, lugares.textos.size() - 1, lugares)) << t.toStdString();
            ASSERT_FALSE(chaves.insereNova(t, lugares.textos.size() - 1, lugares)) << t.toStdString();
        }
        EXPECT_EQ(chaves.Count(), std::min<qsizetype>(600, static_cast<qsizetype>(conjunto.size())));
    }
}

// A key given as Latin-1 bytes is the text of its characters: the same hash for every length and
// byte, and one set answers alike whichever form a text comes in. The texts mix lower and upper
// letters, accented Latin-1 ones, units beyond Latin-1 (what Qt makes of ß, ÿ and µ comes in as a
// text), the separator Ø, empty parts and the empty text, inserted and looked up in both forms
// with the set's own hash and with hashes that make every lookup a confirmation.
TEST(ChavesConfirmadas, TextoLatin1EhOTextoDosSeusCaracteres)
{
    std::mt19937_64 aleatorio(149);
    for (int n = 0; n <= 40; ++n)
        for (int k = 0; k < 300; ++k) {
            QByteArray b(n, '\0');
            for (char &c : b)
                c = static_cast<char>(k < 256 && n > 0 ? (k + (&c - b.data()) * 37) % 256 : aleatorio() % 256);
            ASSERT_EQ(TChavesConfirmadas::hashLatin1(QLatin1StringView(b)), TChavesConfirmadas::hash(QString::fromLatin1(b)))
                << b.toHex().toStdString();
        }

    struct Lugares final : TChavesConfirmadas::Confirmacao
    {
        std::vector<QString> textos;
        qint64 latin1 = 0;
        bool mesmoTexto(quint64 pLocal, QStringView pTexto) override
        {
            return pLocal < textos.size() && QStringView(textos[pLocal]) == pTexto;
        }
        bool mesmoTextoLatin1(quint64 pLocal, QLatin1StringView pTexto) override
        {
            ++latin1;
            return pLocal < textos.size() && QStringView(textos[pLocal]) == pTexto;
        }
    };
    const char16_t unidades[] = {u'A', u'a', u'S', u's', u'0', u' ', u'\u00C0', u'\u00E0', u'\u00C9', u'\u00D8',
                                 u'\u00D8', u'\u00DF', u'\u00FF', u'\u00B5', u'\u0178', u'\u039C', u'\u0160'};
    const CasoHash casos[] = {{"hash do conjunto", &TChavesConfirmadas::hash, 30000},
                              {"um só valor", &hashUnico, 2000},
                              {"tamanho", &hashDoTamanho, 8000},
                              {"uma tabela espalhada só", &hashDeUmaFatia, 30000}};
    for (const CasoHash &caso : casos) {
        SCOPED_TRACE(caso.nome);
        TChavesConfirmadas chaves(caso.hash);
        Lugares lugares;
        QSet<QString> conjunto;
        for (int i = 0; i < caso.textos; ++i) {
            QString t;
            for (int k = static_cast<int>(aleatorio() % 7); k > 0; --k)
                t += QChar(unidades[aleatorio() % std::size(unidades)]);
            const bool emBytes = aleatorio() % 2 == 0 &&
                                 std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
            const QByteArray b = t.toLatin1();
            SCOPED_TRACE(t.toStdString() + (emBytes ? " (bytes)" : ""));
            if (i % 4 == 0) {
                ASSERT_EQ(emBytes ? chaves.contem(QLatin1StringView(b), lugares) : chaves.contem(t, lugares),
                          conjunto.contains(t));
                continue;
            }
            quint64 lugar = lugares.textos.size();
            lugares.textos.push_back(t);
            if (i % 50 == 7)
                lugar += TChavesConfirmadas::kMaxLocal + 1;
            const bool nova = emBytes ? chaves.insereNova(QLatin1StringView(b), lugar, lugares)
                                      : chaves.insereNova(t, lugar, lugares);
            bool esperada = false;
            if (!conjunto.contains(t)) {
                conjunto.insert(t);
                esperada = true;
            }
            ASSERT_EQ(nova, esperada) << i;
        }
        EXPECT_EQ(chaves.Count(), conjunto.size());
        EXPECT_GT(lugares.latin1, 0);
        for (const QString &t : conjunto) {
            if (std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.unicode() <= 0xFF; })) {
                ASSERT_TRUE(chaves.contem(QLatin1StringView(t.toLatin1()), lugares)) << t.toStdString();
            }
        }
    }
}

// A confirmation that says no keeps the text apart from the one it resembles, and only texts with
// the same hash are ever confirmed.
TEST(ChavesConfirmadas, SoUmaConfirmacaoFazUmaChaveRepetida)
{
    TextosPorLugar lugares;
    lugares.textos = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")};
    TChavesConfirmadas chaves(&hashUnico);
    EXPECT_TRUE(chaves.insereNova(u"A", 0, lugares));
    EXPECT_EQ(lugares.confirmacoes, 0);
    EXPECT_TRUE(chaves.insereNova(u"B", 1, lugares)); // same hash, another text
    EXPECT_EQ(lugares.confirmacoes, 1);
    EXPECT_FALSE(chaves.insereNova(u"A", 2, lugares));
    EXPECT_TRUE(chaves.contem(u"B", lugares));
    EXPECT_FALSE(chaves.contem(u"C", lugares));
    EXPECT_EQ(chaves.Count(), 2);

    TextosPorLugar outros;
    TChavesConfirmadas reais;
    for (int i = 0; i < 100000; ++i) {
        outros.textos.push_back(QStringLiteral("%1ø%2").arg(i, 9, 10, QLatin1Char('0')).arg(i % 7));
        ASSERT_TRUE(reais.insereNova(outros.textos.back(), static_cast<quint64>(i), outros));
    }
    // 26 bits of hash past the 10 that choose the list: false matches are rare.
    EXPECT_LT(outros.confirmacoes, 20);
}

// 8 to 9 bytes a key once spread (8-byte items, at least 8/9 of the room in use), and a set emptied again
// and again, as the keys of one document are, keeps answering like a new one.
TEST(ChavesConfirmadas, MemoriaAcompanhaAsChavesEEsvaziarNaoPerdeNada)
{
    TextosPorLugar lugares;
    TChavesConfirmadas chaves;
    for (int i = 0; i < 1000000; ++i) {
        lugares.textos.push_back(QStringLiteral("%1ø%2").arg(i, 9, 10, QLatin1Char('0')).arg(i % 7));
        ASSERT_TRUE(chaves.insereNova(lugares.textos.back(), static_cast<quint64>(i), lugares)) << i;
        if (i % 3 == 0) {
            ASSERT_FALSE(chaves.insereNova(lugares.textos.back(), static_cast<quint64>(i) + 1, lugares)) << i;
        }
        const qsizetype n = chaves.Count();
        if (n >= 20000 && n % 10007 == 0) {
            EXPECT_LE(chaves.bytes(), n * 9 + 1024 * 8 * 8) << n;
            EXPECT_GE(chaves.bytes(), n * 8) << n;
        }
    }
    EXPECT_LE(chaves.bytes(), 9100000);

    TChavesConfirmadas documento;
    for (int doc = 0; doc < 30; ++doc) {
        lugares.textos.clear();
        for (int i = 0; i < 300; ++i) {
            lugares.textos.push_back(QStringLiteral("%1|%2").arg(doc).arg(i));
            EXPECT_FALSE(documento.contem(lugares.textos.back(), lugares));
            EXPECT_TRUE(documento.insereNova(lugares.textos.back(), static_cast<quint64>(i), lugares));
            EXPECT_FALSE(documento.contem(QStringLiteral("%1|%2").arg(doc + 1).arg(i), lugares));
        }
        EXPECT_EQ(documento.Count(), 300);
        documento.clear();
        EXPECT_EQ(documento.Count(), 0);
        EXPECT_FALSE(documento.contem(QStringLiteral("%1|0").arg(doc), lugares));
    }
}

// Every line of files with every kind of line break, empty lines, a file that starts with a
// one-byte break and lines longer than a block is read again at the byte where it starts.
TEST(ReleituraLinha, CadaLinhaELidaOutraVezOndeComeca)
{
    std::mt19937_64 aleatorio(5);
    const char *quebras[] = {"\r\n", "\n", "\r"};
    for (int arquivo = 0; arquivo < 8; ++arquivo) {
        QByteArray conteudo;
        if (arquivo % 2 == 1)
            conteudo += quebras[1 + arquivo / 2 % 2];
        for (int i = 0; i < 3000; ++i) {
            if (aleatorio() % 10 == 0) {
                conteudo += quebras[aleatorio() % 3];
                continue;
            }
            conteudo += "|C020|" + QByteArray::number(i) + "|";
            const int tamanho = static_cast<int>(aleatorio() % 100 == 0 ? 140000 : aleatorio() % 60);
            conteudo += QByteArray(tamanho, static_cast<char>('a' + aleatorio() % 26)) + "|\xE7|";
            if (i < 2999 || arquivo % 4 != 3)
                conteudo += quebras[aleatorio() % 3];
        }
        const QString caminho = test::tempDir() + QStringLiteral("/releitura_%1.txt").arg(arquivo);
        {
            QFile f(caminho);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(conteudo);
        }
        TFileTextCSV leitor(caminho, QLatin1Char('|'), 35);
        std::vector<std::pair<quint64, QString>> linhas;
        while (!leitor.Eof()) {
            leitor.ReadLn();
            linhas.emplace_back(inicioDaLinha(leitor), leitor.Line());
        }
        ASSERT_GT(linhas.size(), 2500u);
        TFileTextCSV outro(caminho, QLatin1Char('|'), 35);
        for (size_t k = 0; k < linhas.size(); ++k) {
            const size_t i = arquivo % 2 == 0 ? k : static_cast<size_t>(aleatorio() % linhas.size());
            ASSERT_TRUE(leLinhaEm(outro, linhas[i].first)) << arquivo << " " << i;
            ASSERT_EQ(outro.Line(), linhas[i].second) << arquivo << " " << i;
        }
    }
}
