#include "rules/rt_contexto.h"

#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_campo_zet.h"
#include "layout/layout_error.h"
#include "layout/registro_zet.h"
#include "layout/tabela_referencia.h"
#include "platform/errors/errors.h"
#include "platform/format/date_time.h"
#include "platform/text/win1252.h"
#include "rules/hash_texto.h"
#include "rules/modo_arredondamento.h"
#include "rules/tests/bloco_teste.h"
#include "rules/tests/contexto_avaliacao.h"
#include "rules/validator_utils.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>

#include <algorithm>
#include <cfenv>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

using namespace tavir;
using tavir::test::campo;
using tavir::test::defineValor;

namespace {

class RtContexto : public ::testing::Test
{
protected:
    void SetUp() override { test::montaContextoAvaliacao(ctx); }

    TrtCampo &rt(const char *reg, const char *nome) { return *campo(ctx, reg, nome)->RefCampoRunTime; }
    TrtRegistro &rtReg(const char *id) { return *ctx.Registros().getById(s(id))->RefRegistroRunTime; }

    TContextoZET ctx;
};

} // namespace

TEST_F(RtContexto, MirrorsTheLayoutItemByItemWithLinksBothWays)
{
    TrtContexto &r = ctx.ContextoRunTime();
    ASSERT_EQ(r.Campos().Count(), ctx.Campos().Count());
    ASSERT_EQ(r.Registros().Count(), ctx.Registros().Count());
    ASSERT_EQ(r.Blocos().Count(), ctx.Blocos().Count());
    for (int i = 0; i < ctx.Campos().Count(); ++i) {
        EXPECT_EQ(r.Campos().getrTCampo(i)->CampoZET(), ctx.Campos().getCampoZET(i));
        EXPECT_EQ(ctx.Campos().getCampoZET(i)->RefCampoRunTime, r.Campos().getrTCampo(i));
    }
    for (int i = 0; i < ctx.Registros().Count(); ++i)
        EXPECT_EQ(ctx.Registros().getRegistro(i)->RefRegistroRunTime, r.Registros().getrTRegistro(i));
    for (int i = 0; i < ctx.Blocos().Count(); ++i)
        EXPECT_EQ(ctx.Blocos().getItem(i)->RefBlocoRunTime, r.Blocos().getrTBloco(i));
    EXPECT_THROW(r.Campos().getrTCampo(ctx.Campos().Count()), EListError);

    struct Caso
    {
        const char *reg, *nome;
        const char *classe;
    };
    const Caso casos[] = {{"C100", "SER", "CT"}, {"C170", "CST", "CT"},      {"0000", "NOME", "C"},
                          {"C100", "IND_OPER", "C"}, {"C100", "VL_DOC", "-"}, {"C100", "DT_DOC", "-"}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TrtCampo *f = &rt(c.reg, c.nome);
        const char *classe = dynamic_cast<TrtCampoCT *>(f) ? "CT" : dynamic_cast<TrtCampoC *>(f) ? "C" : "-";
        EXPECT_STREQ(classe, c.classe);
    }
}

TEST_F(RtContexto, RebuildingAndClearingLeaveNoLinkToFreedTwins)
{
    TCampoZET *vl = campo(ctx, "C100", "VL_DOC");
    ctx.limpaValoresUltimaValidacao();
    ASSERT_NE(vl->RefCampoRunTime, nullptr);
    EXPECT_EQ(vl->RefCampoRunTime->Owner()->Owner(), &ctx.ContextoRunTime());
    EXPECT_EQ(vl->RefCampoRunTime->CampoZET(), vl);
    {
        // A second run-time context takes the links; when it goes, they are cut, not left
        // pointing at freed twins.
        TrtContexto outro(&ctx);
        EXPECT_EQ(vl->RefCampoRunTime->Owner()->Owner(), &outro);
    }
    EXPECT_EQ(vl->RefCampoRunTime, nullptr);
    EXPECT_EQ(ctx.Registros().getById(s("C100"))->RefRegistroRunTime, nullptr);
    EXPECT_EQ(ctx.Blocos().getItem(0)->RefBlocoRunTime, nullptr);
    ctx.limpaValoresUltimaValidacao();
    EXPECT_EQ(vl->RefCampoRunTime->Owner()->Owner(), &ctx.ContextoRunTime());
    // Clearing the context frees the twins before the layout objects.
    ctx.Clear();
    EXPECT_EQ(ctx.ContextoRunTime().Campos().Count(), 0);
    test::montaContextoAvaliacao(ctx);
    EXPECT_EQ(ctx.ContextoRunTime().Campos().Count(), ctx.Campos().Count());
    defineValor(ctx, "C100", "VL_DOC", s("1,00"));
    EXPECT_EQ(campo(ctx, "C100", "VL_DOC")->AsFloat(), 1);
}

TEST_F(RtContexto, ValuesWithoutTwinRaise)
{
    TCampoZET solto(&ctx.Campos(), s("C100"), 99, s("x"), s("x"), s("EXTRA"), QString(), QString(), QString(), false,
                    QLatin1Char('C'), 1, 0, 0, QString());
    EXPECT_THROW(solto.AsString(), ELayoutError);
    EXPECT_THROW((void)solto.IsNull(), ELayoutError);
}

TEST_F(RtContexto, TextFieldsKeepLineBreaksAsMarkupAndCodesReadTrimmed)
{
    TCampoZET *nome = campo(ctx, "0000", "NOME");
    nome->setAsString(s("Linha 1\r\nLinha 2\nfim"));
    EXPECT_EQ(nome->RefCampoRunTime->Valor(), s("Linha 1<br />Linha 2fim"));
    EXPECT_EQ(nome->AsString(), s("Linha 1\r\nLinha 2fim"));
    rt("0000", "NOME").setFieldBufferValue(s("a<BR />b"));
    EXPECT_EQ(nome->AsString(), s("a\r\nb"));
    EXPECT_EQ(nome->AsStringConvenio(), s("a<BR />b"));

    defineValor(ctx, "C170", "CST", s(" 060\t"));
    EXPECT_EQ(campo(ctx, "C170", "CST")->AsString(), s("060"));
    EXPECT_EQ(campo(ctx, "C170", "CST")->AsStringConvenio(), s("060"));
    EXPECT_EQ(rt("C170", "CST").Valor(), s(" 060\t"));
    defineValor(ctx, "C100", "IND_OPER", s(" 1 "));
    EXPECT_EQ(campo(ctx, "C100", "IND_OPER")->AsString(), s(" 1 "));
}

TEST_F(RtContexto, BufferValuesAndNull)
{
    TrtCampo &f = rt("C100", "SER");
    const QString linha = s("00112345");
    f.setFieldBufferValue(linha.constData(), 3);
    EXPECT_EQ(f.Valor(), s("001"));
    EXPECT_FALSE(f.IsNull());
    f.setFieldBufferValue(linha.constData(), 0);
    EXPECT_TRUE(f.IsNull());
    f.setFieldBufferValue(linha.constData(), 0, s("X"));
    EXPECT_EQ(f.Valor(), s("X"));
    EXPECT_FALSE(f.IsNull());
    f.setFieldBufferValue(linha.constData() + 3, 5, s("N-"));
    EXPECT_EQ(f.Valor(), s("N-12345"));
}

TEST_F(RtContexto, BufferValuesFromFileBytes)
{
    TrtCampo &f = rt("0000", "NOME");
    const QByteArray bloco("|Jo\xe3o \x80 1|");
    f.setFieldBufferValue(bloco.constData() + 1, 8);
    EXPECT_EQ(f.Valor(), s("João € 1"));
    EXPECT_FALSE(f.IsNull());
    const QString copia = f.Valor();
    f.setFieldBufferValue(bloco.constData() + 1, 2);
    EXPECT_EQ(f.Valor(), s("Jo"));
    EXPECT_EQ(copia, s("João € 1")) << "a copy taken before keeps its text";
    f.setFieldBufferValue(bloco.constData(), 0);
    EXPECT_TRUE(f.IsNull());
    EXPECT_EQ(f.Valor(), QString());
}

// A value read from a file block keeps its own copy of the bytes (the reader's block is soon
// overwritten) and reads as their decoded text, short or long, with bytes 80..9F, NUL or none.
TEST_F(RtContexto, FileBytesAreKeptAndReadAsTheirText)
{
    TrtCampo &f = rt("0000", "NOME");
    const QByteArray casos[] = {
        QByteArray(),          QByteArray("A"),     QByteArray("0123456789"),
        QByteArray("\x80\x81\x8d\x8f\x90\x9d\x9f\xa0\xff"), QByteArray(39, 'a'), QByteArray(40, 'b'),
        QByteArray(41, 'c'),   QByteArray(300, '\x93'), QByteArray("caf\xe9"), QByteArray("a\0b", 3),
        QByteArray(45, 'e'),   QByteArray(3, 'd'),  QByteArray(),
    };
    for (const QByteArray &c : casos) {
        SCOPED_TRACE(c.toHex().toStdString());
        QByteArray bloco = "|" + c + "|";
        f.setFieldBufferValue(bloco.constData() + 1, c.size());
        bloco.fill('#');
        const bool ascii =
            std::all_of(c.begin(), c.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; });
        EXPECT_TRUE(f.TemBytesDoValor());
        EXPECT_EQ(f.BytesDoValor(), QByteArrayView(c));
        EXPECT_EQ(f.BytesDoValorAscii(), ascii);
        EXPECT_EQ(f.IsNull(), c.isEmpty());
        EXPECT_EQ(f.Valor(), text::fromWin1252(c));
        EXPECT_EQ(f.AsString(), text::fromWin1252(c));
    }
    // Values never asked for leave nothing behind; a text given as text has no bytes.
    const QByteArray linha("|12|3,5|");
    f.setFieldBufferValue(linha.constData() + 1, 2);
    f.setFieldBufferValue(linha.constData() + 4, 3);
    EXPECT_EQ(f.Valor(), s("3,5"));
    f.setValor(s("x"));
    EXPECT_FALSE(f.TemBytesDoValor());
    EXPECT_FALSE(f.BytesDoValorAscii());
    EXPECT_TRUE(f.BytesDoValor().isEmpty());
    EXPECT_EQ(f.Valor(), s("x"));
    TrtCampo &vl = rt("C100", "VL_DOC");
    vl.setFieldBufferValue(linha.constData() + 1, 2);
    vl.setFieldBufferValue(linha.constData() + 4, 3);
    EXPECT_EQ(vl.NumeroDoValor(), 3.5L);
}

// The field's text swaps between two storages while copies are held, and its number follows
// every way of writing the text and the rounding mode it is read in.
TEST_F(RtContexto, TextHeldElsewhereAndTheNumberOfTheText)
{
    TrtCampo &f = rt("C100", "VL_DOC");
    const QByteArray linha("|1,5|2,25|7|abc|");
    QList<QString> copias;
    for (int i = 0; i < 6; ++i) {
        f.setFieldBufferValue(linha.constData() + 1, 3);
        copias.append(f.Valor());
        EXPECT_EQ(f.NumeroDoValor(), 1.5L);
        f.setFieldBufferValue(linha.constData() + 5, 4);
        EXPECT_EQ(f.NumeroDoValor(), 2.25L);
        copias.append(f.Valor());
    }
    for (int i = 0; i < copias.size(); ++i)
        EXPECT_EQ(copias[i], i % 2 == 0 ? s("1,5") : s("2,25"));
    const QString sete = s("7");
    f.setFieldBufferValue(sete.constData(), 1, s("1"));
    EXPECT_EQ(f.NumeroDoValor(), 17);
    f.setValor(s("0,0001"));
    const long double perto = f.NumeroDoValor();
    {
        TEscopoArredondamento zero(TModoArredondamento::maParaZero);
        EXPECT_EQ(f.NumeroDoValor(), textoParaFloat(s("0,0001")));
    }
    EXPECT_EQ(f.NumeroDoValor(), perto);
    f.setFieldBufferValue(linha.constData() + 12, 3);
    EXPECT_THROW(f.NumeroDoValor(), EConvertError);
    EXPECT_THROW(f.NumeroDoValor(), EConvertError);
    f.setValor(s("3"));
    EXPECT_EQ(f.NumeroDoValor(), 3);
}

// The number kept by NumeroDoValor belongs to the value it was read from: every way of writing
// the field forgets it, whether it was read from bytes or from a text, in a mode of its own or
// in every mode, and the next reading is that of the new text (or its error).
TEST_F(RtContexto, EveryWriteForgetsTheNumberRead)
{
    TrtCampo &f = rt("C100", "VL_DOC");
    TCampoZET &campo = *f.CampoZET();
    // Views into it keep the slack a reader's block keeps past its end.
    const QByteArray bytes = QByteArray("|1,5|42|9,75|x1|") + QByteArray(kFolgaPalavra, '9');
    const QString texto = s("|4,5|");
    struct Escrita
    {
        const char *nome;
        std::function<void()> escreve;
    };
    const Escrita escritas[] = {
        {"setValor", [&] { f.setValor(s("2,25")); }},
        {"setValor vazio", [&] { f.setValor(QString()); }},
        {"setAsString", [&] { f.setAsString(s("8")); }},
        {"setAsInteger", [&] { f.setAsInteger(7); }},
        {"setAsFloat", [&] { f.setAsFloat(3.75L); }},
        {"TCampoZET::setAsFloat", [&] { campo.setAsFloat(0.5L); }},
        {"setFieldBufferValue texto", [&] { f.setFieldBufferValue(s("6,125")); }},
        {"setFieldBufferValue caracteres", [&] { f.setFieldBufferValue(texto.constData() + 1, 3); }},
        {"setFieldBufferValue com prefixo", [&] { f.setFieldBufferValue(texto.constData() + 1, 3, s("1")); }},
        {"setFieldBufferValue prefixo sem texto", [&] { f.setFieldBufferValue(texto.constData() + 1, 0, s("3")); }},
        {"setFieldBufferValue bytes", [&] { f.setFieldBufferValue(bytes.constData() + 8, 4); }},
        {"setFieldBufferValue bytes que erram", [&] { f.setFieldBufferValue(bytes.constData() + 13, 2); }},
        {"setFieldBufferView", [&] { f.setFieldBufferView(bytes.constData() + 8, 4); }},
        {"setFieldBufferView vazio", [&] { f.setFieldBufferView(bytes.constData() + 5, 0); }},
        {"limpaValores", [&] { f.limpaValores(); }},
    };
    // What the field held and read before the write: from bytes (a copy or left in the block),
    // from a text, a number kept for one mode or for every mode.
    const std::function<void()> antes[] = {
        [&] { f.setFieldBufferValue(bytes.constData() + 1, 3); },
        [&] { f.setFieldBufferView(bytes.constData() + 5, 2); },
        [&] { f.setValor(s("1,5")); },
        [&] { f.setValor(s("42")); },
    };
    const auto leitura = [&](long double &pNumero, QString &pErro) {
        try {
            pNumero = f.NumeroDoValor();
        } catch (const EConvertError &e) {
            pErro = e.message();
        }
    };
    for (const Escrita &e : escritas) {
        for (std::size_t a = 0; a < std::size(antes); ++a) {
            SCOPED_TRACE(std::string(e.nome) + " depois do valor " + std::to_string(a));
            antes[a]();
            const long double velho = f.NumeroDoValor();
            ASSERT_TRUE(f.NumeroLidoNoModo(std::fegetround()));
            e.escreve();
            long double esperado = 0, lido = 0;
            QString erroEsperado, erroLido;
            try {
                esperado = textoParaFloat(f.Valor());
            } catch (const EConvertError &x) {
                erroEsperado = x.message();
            }
            // What the field knew of the old value's reading is gone too.
            const bool semFalha = f.NumeroSemFalha();
            leitura(lido, erroLido);
            EXPECT_EQ(erroLido, erroEsperado);
            EXPECT_EQ(lido, esperado);
            EXPECT_TRUE(!semFalha || erroEsperado.isEmpty()) << "NumeroSemFalha for a text that is no number";
            if (erroEsperado.isEmpty()) {
                EXPECT_NE(lido, velho) << "the write must give the field another number";
            }
            // Read again: kept now, or raising again.
            leitura(lido, erroLido);
            EXPECT_EQ(erroLido, erroEsperado);
            EXPECT_EQ(lido, esperado);
        }
    }
}

// NumeroSemFalha answers without reading: true only for a value NumeroDoValor reads without
// raising, and for every value of 1 to 8 bytes from a file that it reads so; it keeps nothing (the
// number is read afterwards as it would be), and a value read once is answered as read.
TEST_F(RtContexto, NumberWithoutFailureToldFromTheBytesWithoutReadingThem)
{
    TrtCampo &f = rt("C100", "VL_DOC");
    struct Caso
    {
        QByteArray bytes;
        bool semFalha; // what NumeroSemFalha answers before any reading
    };
    const Caso casos[] = {
        {"", false},           {"0", true},           {"7", true},              {"12,5", true},
        {"1.5", true},         {"12,", true},         {",5", true},             {"00000000", true},
        {"9999,999", true},    {"1,2,3", false},      {"1,,", false},           {"-1", false},
        {"+1", false},         {"1 ", false},         {" 1", false},            {"abc", false},
        {"1e5", false},        {"\xE1", false},      {"12345678", true},       {"123456789", false},
        {"1234567,89", false}, {"0,00000001", false}, {"\xA0" "1", false},     {QByteArray("1\0", 2), false},
    };
    for (const Caso &c : casos) {
        const QByteArray &b = c.bytes;
        const QByteArray linha = test::linhaDoBloco(b);
        for (const bool copia : {false, true}) {
            SCOPED_TRACE(b.toHex().toStdString() + (copia ? " copiado" : " no bloco"));
            if (copia)
                f.setFieldBufferValue(linha.constData() + 1, b.size());
            else
                f.setFieldBufferView(linha.constData() + 1, b.size());
            EXPECT_EQ(f.NumeroSemFalha(), c.semFalha);
            EXPECT_FALSE(f.NumeroLidoNoModo(std::fegetround())) << "nothing read, nothing kept";
            long double lido = 0;
            bool falhou = false;
            try {
                lido = f.NumeroDoValor();
            } catch (const EConvertError &) {
                falhou = true;
            }
            if (c.semFalha) {
                EXPECT_FALSE(falhou);
                EXPECT_EQ(lido, textoParaFloat(f.Valor()));
            }
            // Bytes of 1 to 8 are told exactly; beyond that, and for nothing, the reading tells.
            if (b.size() >= 1 && b.size() <= 8) {
                EXPECT_EQ(falhou, !c.semFalha);
            }
            // Once read, a number is one in every mode.
            EXPECT_EQ(f.NumeroSemFalha(), !falhou);
        }
    }
    // A text written by the program is told only once read.
    f.setValor(s("2,5"));
    EXPECT_FALSE(f.NumeroSemFalha());
    EXPECT_EQ(f.NumeroDoValor(), 2.5L);
    EXPECT_TRUE(f.NumeroSemFalha());
    // Random bytes: never true for one that raises, and for 1 to 8 of them exactly when it does not.
    std::mt19937 gerador(2612);
    std::uniform_int_distribution<int> tamanho(0, 12);
    std::uniform_int_distribution<int> sorteio(0, 99);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int k = 0; k < 20000; ++k) {
        QByteArray b;
        const int n = tamanho(gerador);
        for (int j = 0; j < n; ++j) {
            const int x = sorteio(gerador);
            b += x < 85 ? char('0' + x % 10) : x < 95 ? (x < 90 ? ',' : '.') : char(byte(gerador));
        }
        const QByteArray linha = test::linhaDoBloco(b);
        f.setFieldBufferView(linha.constData() + 1, b.size());
        const bool semFalha = f.NumeroSemFalha();
        bool falhou = false;
        try {
            f.NumeroDoValor();
        } catch (const EConvertError &) {
            falhou = true;
        }
        SCOPED_TRACE(b.toHex().toStdString());
        ASSERT_TRUE(!semFalha || !falhou);
        if (n >= 1 && n <= 8) {
            ASSERT_EQ(semFalha, !falhou);
        }
        f.guardaBytes();
    }
}

// The number of a field read from its bytes is textoParaFloat of its text, bit for bit, and a
// text that is no number raises the same error: for random bytes, given as a copy or left in the
// reader's block, decoded or not yet, read in every rounding mode (set by a scope or straight by
// the C library) and read again after the mode changed.
// 0 to 8 bytes followed by a buffer's slack read as one word give the word read byte by byte,
// at every place up to the buffer's last byte, whatever the slack holds. The buffer is allocated
// to its exact size, so that a read past the slack is one past the allocation.
TEST(PalavraComFolga, ReadsTheBytesAsTheByteByByteWordUpToTheBuffersEnd)
{
    constexpr qsizetype tam = 24;
    std::mt19937 gerador(2612);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int rodada = 0; rodada < 50; ++rodada) {
        const auto buffer = std::make_unique<unsigned char[]>(static_cast<size_t>(tam + kFolgaPalavra));
        for (qsizetype i = 0; i < tam + kFolgaPalavra; ++i)
            buffer[static_cast<size_t>(i)] = static_cast<unsigned char>(rodada == 0 ? 0xFF : byte(gerador));
        for (qsizetype inicio = 0; inicio <= tam; ++inicio) {
            for (qsizetype n = 0; n <= std::min<qsizetype>(8, tam - inicio); ++n) {
                quint64 esperada = 0;
                for (qsizetype j = 0; j < n; ++j)
                    esperada |= quint64(buffer[static_cast<size_t>(inicio + j)]) << (8 * j);
                const unsigned char *p = buffer.get() + inicio;
                ASSERT_EQ(palavraComFolga(p, n), esperada) << "início " << inicio << ", " << n << " bytes";
                ASSERT_EQ(palavraCurta(p, n), esperada) << "início " << inicio << ", " << n << " bytes";
            }
        }
    }
}

// A field read from a block answers of its bytes as a copy of them does, wherever they end near
// the block's end and whatever the block's slack holds: 0 to 8 bytes (read as one word, a number
// or not) and 9 or more (which must not be taken for their first eight), read one after another,
// so that the number kept from the last bytes is asked for every next one.
TEST_F(RtContexto, FieldBytesEndingAtTheBlocksLastBytesReadAsTheirCopy)
{
    TrtCampo &vista = rt("C100", "VL_DOC");
    TrtCampo &copia = rt("C100", "VL_DESC");
    constexpr qsizetype tam = 40;
    std::mt19937 gerador(2712);
    std::uniform_int_distribution<int> sorteio(0, 99);
    std::uniform_int_distribution<int> digito(0, 9);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto bloco = std::make_unique<char[]>(static_cast<size_t>(tam + kFolgaPalavra));
    // Digits past the bytes would make a longer number of them, a mark a decimal one.
    const char folgas[] = {'9', ',', '\0'};
    QByteArray anterior = "12345678";
    for (int k = 0; k < 6000; ++k) {
        // Often the last value's first bytes, longer or shorter: the kept number must not answer.
        QByteArray b;
        const int n = k % 13;
        if (sorteio(gerador) < 40) {
            b = anterior.left(n);
            while (b.size() < n)
                b += char('0' + digito(gerador));
        } else {
            for (int j = 0; j < n; ++j) {
                const int x = sorteio(gerador);
                b += x < 85 ? char('0' + digito(gerador)) : x < 95 ? (x < 90 ? ',' : '.') : char(byte(gerador));
            }
        }
        const qsizetype fim = tam - (k / 13) % 4; // the field ends 0 to 3 bytes before the block's end
        std::memset(bloco.get(), folgas[k % 3], static_cast<size_t>(tam + kFolgaPalavra));
        std::memcpy(bloco.get() + fim - n, b.constData(), static_cast<size_t>(n));
        vista.setFieldBufferView(bloco.get() + fim - n, n);
        copia.setFieldBufferValue(b.constData(), b.size());
        SCOPED_TRACE(b.toHex().toStdString() + " terminando em " + std::to_string(fim));
        ASSERT_EQ(vista.BytesDoValor(), QByteArrayView(b));
        ASSERT_EQ(vista.NumeroSemFalha(), copia.NumeroSemFalha());
        long double doBloco = 0, daCopia = 0;
        bool falhouBloco = false, falhouCopia = false;
        try {
            doBloco = vista.NumeroDoValor();
        } catch (const EConvertError &) {
            falhouBloco = true;
        }
        try {
            daCopia = copia.NumeroDoValor();
        } catch (const EConvertError &) {
            falhouCopia = true;
        }
        ASSERT_EQ(falhouBloco, falhouCopia);
        if (!falhouBloco) {
            ASSERT_EQ(doBloco, daCopia);
            ASSERT_EQ(doBloco, textoParaFloat(text::fromWin1252(b)));
        }
        anterior = b.size() >= 8 ? b : anterior;
    }
    vista.setValor(QString()); // the block goes before the field
}

TEST_F(RtContexto, NumberOfTheBytesIsTheNumberOfTheText)
{
    TrtCampo &f = rt("C100", "VL_DOC");
    const int antes = std::fegetround();
    const int modos[] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    std::mt19937 gerador(1612);
    std::uniform_int_distribution<int> tamanho(0, 24);
    std::uniform_int_distribution<int> sorteio(0, 99);
    std::uniform_int_distribution<int> digito(0, 9);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> modo(0, 3);
    auto esperado = [](const QString &texto, int pModo, long double &pNumero, QString &pErro) {
        std::fesetround(pModo);
        try {
            pNumero = textoParaFloat(texto);
        } catch (const EConvertError &e) {
            pErro = e.message();
        }
    };
    for (int k = 0; k < 20000; ++k) {
        QByteArray b;
        const int n = tamanho(gerador);
        for (int j = 0; j < n; ++j) {
            const int x = sorteio(gerador);
            b += x < 85 ? char('0' + digito(gerador)) : x < 95 ? (x < 90 ? ',' : '.') : char(byte(gerador));
        }
        const QByteArray linha = test::linhaDoBloco(b);
        const QString texto = text::fromWin1252(b);
        if (k % 2 == 0)
            f.setFieldBufferValue(linha.constData() + 1, b.size());
        else
            f.setFieldBufferView(linha.constData() + 1, b.size());
        if (k % 3 == 0) {
            ASSERT_EQ(f.Valor(), texto);
        }
        // Two readings in a row in each mode, the modes in random order.
        for (int r = 0; r < 6; ++r) {
            const int m = modos[modo(gerador)];
            long double numero = 0;
            QString erro;
            esperado(texto, m, numero, erro);
            long double lido = 0;
            QString erroLido;
            // Read twice: the second read answers from what the first kept.
            const auto leDuasVezes = [&] {
                for (int vez = 0; vez < 2; ++vez) {
                    try {
                        lido = f.NumeroDoValor();
                    } catch (const EConvertError &e) {
                        erroLido = e.message();
                    }
                }
            };
            if (r % 2 == 0) {
                std::fesetround(m);
                leDuasVezes();
                std::fesetround(antes);
            } else {
                const TModoArredondamento nosso = m == FE_TOWARDZERO ? TModoArredondamento::maParaZero
                                                  : m == FE_UPWARD   ? TModoArredondamento::maParaCima
                                                  : m == FE_DOWNWARD ? TModoArredondamento::maParaBaixo
                                                                     : TModoArredondamento::maParaMaisProximo;
                TEscopoArredondamento escopo(nosso);
                leDuasVezes();
            }
            std::fesetround(antes);
            SCOPED_TRACE(texto.toStdString() + " modo " + std::to_string(m));
            ASSERT_EQ(erroLido, erro);
            if (erro.isEmpty()) {
                ASSERT_EQ(lido, numero);
                ASSERT_TRUE(f.NumeroLidoNoModo(m));
            } else {
                ASSERT_FALSE(f.NumeroLidoNoModo(m));
            }
        }
        f.guardaBytes();
        ASSERT_EQ(f.Valor(), texto);
    }
    // A text given as text, read again after each change of mode.
    for (const char *t : {"0,0001", "1,1", "123456,78", "7", "99999999999999999999", "1,,"}) {
        f.setValor(s(t));
        for (const int m : {FE_TONEAREST, FE_UPWARD, FE_TOWARDZERO, FE_DOWNWARD, FE_TONEAREST, FE_DOWNWARD}) {
            long double numero = 0;
            QString erro, erroLido;
            esperado(s(t), m, numero, erro);
            long double lido = 0;
            try {
                lido = f.NumeroDoValor();
            } catch (const EConvertError &e) {
                erroLido = e.message();
            }
            std::fesetround(antes);
            SCOPED_TRACE(std::string(t) + " modo " + std::to_string(m));
            EXPECT_EQ(erroLido, erro);
            EXPECT_EQ(lido, numero);
        }
    }
    EXPECT_EQ(std::fegetround(), antes);
}

TEST_F(RtContexto, RunningSums)
{
    TrtCampo &vl = rt("C100", "VL_DOC");
    EXPECT_EQ(vl.ValorAcumulado(), -1);
    EXPECT_FALSE(vl.TemSoma());
    vl.fazerSoma(3);
    vl.limparValoresQuebraRegistro();
    EXPECT_EQ(vl.ValorAcumulado(), -1);
    vl.fazerSoma(10);
    vl.fazerSoma(5);
    EXPECT_EQ(vl.ValorAcumulado(), 15);
    // A sum that passes through -1 is still a sum.
    vl.limpaValores();
    vl.fazerSoma(-3);
    vl.fazerSoma(2);
    EXPECT_TRUE(vl.TemSoma());
    EXPECT_EQ(vl.ValorAcumulado(), -1);
    vl.fazerSoma(5);
    EXPECT_EQ(vl.ValorAcumulado(), 4);
    vl.setValorAcumulado(-1);
    EXPECT_FALSE(vl.TemSoma());
}

// A record's break empties only the sums its twin noted: every way a sum begins must be noted,
// whatever emptied it before, and a break of another record leaves it.
TEST_F(RtContexto, BreakOfTheRecordEmptiesEverySumBegunSinceTheLastOne)
{
    TrtCampo &vl = rt("C100", "VL_DOC");
    TrtCampo &outro = rt("C100", "VL_DESC");
    TrtRegistro &c100 = rtReg("C100");
    TrtRegistro &c190 = rtReg("C190");
    // As the validator asks before a run, record by record.
    ASSERT_TRUE(vl.notaSomasEm(&c100));
    ASSERT_TRUE(outro.notaSomasEm(&c100));
    ASSERT_FALSE(vl.notaSomasEm(&c190));
    ASSERT_TRUE(vl.SomaNotadaPor(&c100));
    const std::pair<const char *, std::function<void()>> esvaziamentos[] = {
        {"nada", [] {}},
        {"quebra pelo próprio campo", [&] { vl.limparValoresQuebraRegistro(); }},
        {"soma -1 escrita", [&] { vl.setValorAcumulado(-1); }},
        {"valores do campo", [&] { vl.limpaValores(); }},
        {"chaves do registro", [&] { c100.limpaValores(true); }},
        {"valores do registro", [&] { c100.limpaValores(false); }},
        {"quebra do registro", [&] { c100.limpaSomasDaQuebra(); }},
        {"valores do contexto", [&] { ctx.ContextoRunTime().limpaValores(); }},
    };
    const std::pair<const char *, std::function<void()>> inicios[] = {
        {"fazerSoma", [&] { vl.fazerSoma(10); }},
        {"setValorAcumulado", [&] { vl.setValorAcumulado(10); }},
        {"fazerSoma de -1", [&] { vl.fazerSoma(-1); }},
    };
    for (const auto &[nomeAntes, antes] : esvaziamentos)
        for (const auto &[nomeInicio, inicio] : inicios) {
            SCOPED_TRACE(nomeAntes);
            SCOPED_TRACE(nomeInicio);
            // A sum begun and left by an earlier group, emptied (or not) from elsewhere.
            vl.fazerSoma(7);
            antes();
            inicio();
            outro.fazerSoma(3);
            c190.limpaSomasDaQuebra();
            EXPECT_TRUE(vl.TemSoma());
            c100.limpaSomasDaQuebra();
            EXPECT_FALSE(vl.TemSoma());
            EXPECT_EQ(vl.ValorAcumulado(), -1);
            EXPECT_FALSE(outro.TemSoma());
            // The next group sums from nothing, and its break empties it again.
            vl.fazerSoma(2);
            EXPECT_EQ(vl.ValorAcumulado(), 2);
            c100.limpaSomasDaQuebra();
            EXPECT_FALSE(vl.TemSoma());
        }
}

// A field is noted by one record only: any other record's break has to clear it itself, and so
// does every break once the records' twins are gone.
TEST_F(RtContexto, SumOfAFieldIsNotedByOneRecordOnly)
{
    TrtCampo &vl = rt("C100", "VL_DOC");
    TrtRegistro &c100 = rtReg("C100");
    TrtRegistro &c190 = rtReg("C190");
    EXPECT_FALSE(vl.notaSomasEm(nullptr));
    EXPECT_TRUE(vl.notaSomasEm(&c190));
    EXPECT_FALSE(vl.notaSomasEm(&c100));
    EXPECT_FALSE(vl.SomaNotadaPor(&c100));
    vl.fazerSoma(5);
    c100.limpaSomasDaQuebra();
    EXPECT_EQ(vl.ValorAcumulado(), 5);
    c190.limpaSomasDaQuebra();
    EXPECT_EQ(vl.ValorAcumulado(), -1);
    // A record of another run-time context never notes it.
    {
        TContextoZET outroCtx;
        test::montaContextoAvaliacao(outroCtx);
        TrtCampo &outro = *campo(outroCtx, "C100", "VL_DOC")->RefCampoRunTime;
        EXPECT_FALSE(outro.notaSomasEm(&c100));
        EXPECT_FALSE(outro.SomaNotadaPor(&c100));
    }
    vl.fazerSoma(4);
    ctx.ContextoRunTime().Registros().clear();
    // The layout records keep no link to the twins that went.
    EXPECT_EQ(ctx.Registros().getById(s("C100"))->RefRegistroRunTime, nullptr);
    EXPECT_EQ(ctx.Registros().getById(s("C190"))->RefRegistroRunTime, nullptr);
    vl.limparValoresQuebraRegistro();
    vl.fazerSoma(1); // notes nothing: no record is left to note it
    EXPECT_EQ(vl.ValorAcumulado(), 1);
}

TEST_F(RtContexto, IntegerAndNumberWritesFollowTheField)
{
    struct Caso
    {
        const char *reg, *nome;
        int tamanho;
        qint64 valor;
        const char *esperado;
    };
    const Caso casos[] = {
        {"C170", "NUM_ITEM", 3, 7, "007"},     {"C170", "NUM_ITEM", 12, 7, "000000007"},
        {"C170", "NUM_ITEM", 0, 42, "42"},     {"C170", "IND_AP", 1, 123, "123"},
        {"C100", "VL_DOC", 0, 7, "7,00"},      {"C100", "VL_DOC", 5, 7, "    7,00"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.nome) + " " + std::to_string(c.tamanho));
        TCampoZET *f = campo(ctx, c.reg, c.nome);
        f->Tamanho = c.tamanho;
        f->setAsInteger(c.valor);
        EXPECT_EQ(f->AsString(), s(c.esperado));
    }
    TCampoZET *item = campo(ctx, "C170", "NUM_ITEM");
    item->Tamanho = 3;
    item->setAsInteger(7);
    EXPECT_EQ(item->AsInteger(), 7);
    item->setAsString(s("7A"));
    EXPECT_THROW(item->AsInteger(), EConvertError);
    EXPECT_THROW(item->AsFloat(), EConvertError);
    item->setAsString(QString());
    EXPECT_EQ(item->AsFloat(), 0);

    TCampoZET *vl = campo(ctx, "C100", "VL_DOC");
    vl->setAsFloat(1234.5);
    EXPECT_EQ(vl->AsString(), s("1234,50"));
    EXPECT_EQ(vl->AsFloat(), 1234.5);
    TCampoZET *qtd = campo(ctx, "C170", "QTD");
    qtd->setAsFloat(2.000015L);
    EXPECT_EQ(qtd->AsString(), s("2,00002"));
}

// A number the program writes into a numeric field (a total kept below zero) reads with its one
// leading minus; the same text read from a file, or written into a text field, still fails to read,
// as the file's field format check expects.
TEST_F(RtContexto, OnlyANumberTheProgramWroteReadsItsLeadingMinus)
{
    TrtCampo &vl = rt("C100", "VL_DOC");
    struct Caso
    {
        const char *texto;
        long double numero;
        bool le;
    };
    const Caso casos[] = {{"-115,00", -115, true}, {"-7", -7, true},  {"-0,25", -0.25L, true},
                          {"-0,00", 0, true},      {"--5", 0, false}, {"-", 0, false},
                          {"-1-", 0, false},       {"1-", 0, false},  {"- 1", 0, false}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        vl.setAsString(s(c.texto));
        if (c.le) {
            EXPECT_EQ(vl.NumeroDoValor(), c.numero);
            EXPECT_EQ(vl.NumeroDoValor(), c.numero) << "read again";
        } else {
            EXPECT_THROW(vl.NumeroDoValor(), EConvertError);
        }
    }
    vl.setAsFloat(-2.5L);
    EXPECT_EQ(vl.Valor(), s("-2,50"));
    EXPECT_EQ(vl.NumeroDoValor(), -2.5L);

    // From a file: text, characters and bytes.
    const QString texto = s("|-115,00|");
    const QByteArray bytes("|-115,00|-7|");
    const std::vector<std::pair<const char *, std::function<void()>>> leituras{
        {"texto", [&] { vl.setFieldBufferValue(s("-115,00")); }},
        {"caracteres", [&] { vl.setFieldBufferValue(texto.constData() + 1, 7); }},
        {"com prefixo", [&] { vl.setFieldBufferValue(texto.constData() + 2, 6, s("-")); }},
        {"bytes", [&] { vl.setFieldBufferValue(bytes.constData() + 1, 7); }},
        {"bytes curtos", [&] { vl.setFieldBufferValue(bytes.constData() + 9, 2); }},
        {"bytes no bloco", [&] { vl.setFieldBufferView(bytes.constData() + 1, 7); }},
    };
    for (const auto &[nome, le] : leituras) {
        SCOPED_TRACE(nome);
        vl.setAsString(s("-1"));
        EXPECT_EQ(vl.NumeroDoValor(), -1);
        le();
        EXPECT_THROW(vl.NumeroDoValor(), EConvertError);
    }
    vl.guardaBytes();

    TrtCampo &nome = rt("0000", "NOME");
    ASSERT_EQ(nome.CampoZET()->Tipo, QLatin1Char('C'));
    nome.setAsString(s("-5"));
    EXPECT_THROW(nome.NumeroDoValor(), EConvertError);
}

TEST_F(RtContexto, IntegerFieldsRoundUnderTheCurrentModeWhichScopesRestore)
{
    TCampoZET *item = campo(ctx, "C170", "NUM_ITEM");
    ASSERT_EQ(modoArredondamentoAtual(), TModoArredondamento::maParaMaisProximo);
    item->setAsFloat(2.7L);
    EXPECT_EQ(item->AsString(), s("003"));
    try {
        TEscopoArredondamento truncando(TModoArredondamento::maParaZero);
        item->setAsFloat(2.7L);
        EXPECT_EQ(item->AsString(), s("002"));
        throw EConvertError(s("falha no meio da validação"));
    } catch (const EConvertError &) {
    }
    EXPECT_EQ(modoArredondamentoAtual(), TModoArredondamento::maParaMaisProximo);
    item->setAsFloat(2.5L);
    EXPECT_EQ(item->AsString(), s("002")); // halves to even under the default mode
    // Rounding to decimals with halves to even does not follow the mode.
    TEscopoArredondamento truncando(TModoArredondamento::maParaZero);
    EXPECT_EQ(arredondaParaPar(0.125L, 2), 0.12L);
    EXPECT_EQ(arredondaParaPar(0.375L, 2), 0.38L);
    EXPECT_EQ(arredondaParaPar(-0.375L, 2), -0.38L);
}

TEST_F(RtContexto, DatesReadDayFirstAndWriteInTheFieldFormat)
{
    TCampoZET *dt = campo(ctx, "C100", "DT_DOC");
    dt->setAsString(s("31122023"));
    EXPECT_EQ(dt->AsDateTime(), format::encodeDate(2023, 12, 31));
    EXPECT_EQ(dt->AsYYYYMMDD(), s("20231231"));
    dt->setAsString(s("31022023"));
    EXPECT_THROW(dt->AsDateTime(), EConvertError);
    dt->setAsString(s("3A022023"));
    EXPECT_THROW(dt->AsDateTime(), EConvertError);
    dt->setAsDateTime(format::encodeDate(2024, 2, 9));
    EXPECT_EQ(dt->AsString(), s("09022024"));
    TCampoZET *ref = campo(ctx, "0000", "DT_REF");
    ref->setAsDateTime(format::encodeDate(2024, 2, 9));
    EXPECT_EQ(ref->AsString(), s("022024"));
    ref->Formato = s("dd/mm/yy");
    ref->setAsDateTime(format::encodeDate(2024, 2, 9));
    EXPECT_EQ(ref->AsString(), s("09/02/24"));
}

// A field's numbers and dates go into the storage it keeps, also across an empty value and while
// an earlier text of it is still held: what is held never changes, each value reads as written.
TEST_F(RtContexto, WrittenValuesKeepEveryTextAlreadyTaken)
{
    TCampoZET *vl = campo(ctx, "C100", "VL_DOC");
    TCampoZET *dt = campo(ctx, "C100", "DT_DOC");
    TCampoZET *item = campo(ctx, "C170", "NUM_ITEM");
    vl->setAsFloat(12.5L);
    const QString primeiro = vl->AsString();
    vl->setAsString(QString());
    EXPECT_TRUE(vl->IsNull());
    vl->setAsFloat(3);
    const QString segundo = vl->AsString();
    vl->setAsFloat(1234.5L);
    EXPECT_EQ(primeiro, s("12,50"));
    EXPECT_EQ(segundo, s("3,00"));
    EXPECT_EQ(vl->AsString(), s("1234,50"));
    vl->setAsString(QString());
    vl->setAsInteger(7);
    EXPECT_EQ(vl->AsString(), s("7,00"));

    item->setAsInteger(5);
    const QString numero = item->AsString();
    item->setAsString(QString());
    item->setAsInteger(42);
    EXPECT_EQ(numero, s("005"));
    EXPECT_EQ(item->AsString(), s("042"));

    const struct
    {
        const char *formato, *esperado;
    } casos[] = {{"DDMMYYYY", "09022024"}, {"d/m/yyyy", "9/2/2024"}, {"Dd.Mm.Yy", "09.02.24"},
                 {"ddd-mmm", "ddd-mmm"},   {"MMYYYY", "022024"},    {"", ""}};
    dt->setAsDateTime(format::encodeDate(2023, 12, 31));
    const QString data = dt->AsString();
    for (const auto &c : casos) {
        dt->Formato = s(c.formato);
        dt->setAsString(QString());
        dt->setAsDateTime(format::encodeDate(2024, 2, 9));
        EXPECT_EQ(dt->AsString(), s(c.esperado)) << c.formato;
        EXPECT_EQ(dt->IsNull(), QString::fromLatin1(c.esperado).isEmpty()) << c.formato;
    }
    EXPECT_EQ(data, s("31122023"));
}

TEST_F(RtContexto, ValueListsCountTheirUses)
{
    TListaValor *lista = rt("0150", "COD_PART").ListaValor();
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(lista->NomeLista(), s("lv_T101_COD_PART"));
    EXPECT_EQ(campo(ctx, "0150", "COD_PART")->Apelido, QString()); // the name leaves the layout alone
    lista->add(s("A"));
    lista->add(s("B"));
    lista->add(s("A"));
    EXPECT_TRUE(lista->consultar(s("A")));
    EXPECT_FALSE(lista->consultar(s("C")));
    EXPECT_TRUE(lista->existeOcorrenciaSemUtilizacao());
    EXPECT_EQ(lista->ocorrenciaSemUtilizacao(), s("B"));
    EXPECT_TRUE(lista->consultar(s("B")));
    EXPECT_FALSE(lista->existeOcorrenciaSemUtilizacao());
    EXPECT_EQ(lista->Lista().consultarN(s("A")), 1);

    lista->setUltimoValorInserido(s("B"));
    TListaValor copia(nullptr, s("copia"));
    copia.add(s("X"));
    copia.Assign(*lista);
    EXPECT_EQ(copia.UltimoValorInserido(), s("B"));
    EXPECT_EQ(copia.Lista().Count(), 0u);
    lista->clear();
    EXPECT_EQ(lista->UltimoValorInserido(), QString());
    EXPECT_EQ(lista->Lista().Count(), 0u);
}

// A value list in memory answers as one in files and as a plain model of it (values in arrival
// order with their use counts): adds, look-ups, the first value never used, clears.
TEST_F(RtContexto, ValueListInMemoryAnswersAsTheFileTableAndAPlainModel)
{
    TListaValor memoria(nullptr, s("memoria"));
    ASSERT_TRUE(memoria.Lista().Memoria());
    ctx.ValidacaoEmMemoria = false;
    ctx.limpaValoresUltimaValidacao();
    TListaValor &arquivo = *rt("0150", "COD_PART").ListaValor();
    ASSERT_FALSE(arquivo.Lista().Memoria());
    std::vector<QString> ordem;
    std::unordered_map<std::u16string, int> usos;
    std::mt19937_64 aleatorio(3);
    for (int i = 0; i < 60000; ++i) {
        QString v;
        for (int k = static_cast<int>(aleatorio() % 4); k > 0; --k)
            v += QChar(static_cast<char16_t>(aleatorio() % 5 == 0 ? u'\u00E7' : u'A' + aleatorio() % 20));
        const std::u16string u = v.toStdU16String();
        const auto it = usos.find(u);
        switch (aleatorio() % 8) {
        case 0:
        case 1:
        case 2:
            memoria.add(v);
            arquivo.add(v);
            if (it == usos.end()) {
                usos.emplace(u, 0);
                ordem.push_back(v);
            }
            break;
        default: {
            const bool existe = it != usos.end();
            ASSERT_EQ(memoria.consultar(v), existe) << i;
            ASSERT_EQ(arquivo.consultar(v), existe) << i;
            if (existe)
                ++it->second;
        }
        }
        if (i % 25000 == 24999) {
            memoria.clear();
            arquivo.clear();
            usos.clear();
            ordem.clear();
        }
        if (i % 97 == 0) {
            const auto nunca = std::find_if(ordem.begin(), ordem.end(), [&](const QString &o) {
                return usos.at(o.toStdU16String()) == 0;
            });
            ASSERT_EQ(memoria.existeOcorrenciaSemUtilizacao(), nunca != ordem.end()) << i;
            ASSERT_EQ(arquivo.existeOcorrenciaSemUtilizacao(), nunca != ordem.end()) << i;
            if (nunca != ordem.end()) {
                ASSERT_EQ(memoria.ocorrenciaSemUtilizacao(), *nunca) << i;
                ASSERT_EQ(arquivo.ocorrenciaSemUtilizacao(), *nunca) << i;
            }
            ASSERT_EQ(memoria.Count(), ordem.size()) << i;
            ASSERT_EQ(arquivo.Count(), ordem.size()) << i;
        }
    }
    // The table of a list in memory is written from it: the same values, in the same order, with
    // the same counts.
    std::vector<std::pair<QString, long double>> daMemoria, doArquivo;
    memoria.Lista().processaElementoN([&](const QString &c, long double n, bool &) { daMemoria.emplace_back(c, n); });
    arquivo.Lista().processaElementoN([&](const QString &c, long double n, bool &) { doArquivo.emplace_back(c, n); });
    EXPECT_EQ(daMemoria, doArquivo);
    ASSERT_EQ(daMemoria.size(), ordem.size());
    EXPECT_GT(ordem.size(), 1000u);
    for (size_t i = 0; i < ordem.size(); ++i) {
        EXPECT_EQ(daMemoria[i].first, ordem[i]);
        EXPECT_EQ(daMemoria[i].second, usos.at(ordem[i].toStdU16String()));
    }
}

// A field's value looked up in a value list from the bytes it was read from answers as the lookup
// of its text, and counts the same uses: in memory and in files, for values read from a file (left
// in the block or copied), of bytes that decode to other characters (80..9F), blanks, empty ones,
// values differing from a listed one in one byte or in length, and texts the program gave.
TEST_F(RtContexto, ValueLookedUpFromTheFieldsBytesAsFromItsText)
{
    for (const bool emMemoria : {true, false}) {
        SCOPED_TRACE(emMemoria ? "em memória" : "em arquivo");
        ctx.ValidacaoEmMemoria = emMemoria;
        ctx.limpaValoresUltimaValidacao();
        TListaValor &porCampo = *rt("0150", "COD_PART").ListaValor();
        TListaValor porTexto(nullptr, s("por_texto"));
        ASSERT_EQ(porCampo.Lista().Memoria(), emMemoria);
        TrtCampo &f = rt("0000", "NOME");
        std::mt19937 gerador(11);
        const QByteArray alfabeto("A0 \t\xa0\x80\x9f\xe7\xff|", 10);
        std::uniform_int_distribution<int> tamanho(0, 19), letra(0, int(alfabeto.size()) - 1), byte(0, 255);
        const auto valor = [&] {
            QByteArray b;
            for (int k = tamanho(gerador); k > 0; --k)
                b += gerador() % 4 ? alfabeto.at(letra(gerador)) : static_cast<char>(byte(gerador));
            return b;
        };
        std::vector<QByteArray> listados;
        for (int i = 0; i < 400; ++i) {
            listados.push_back(valor());
            porCampo.add(text::fromWin1252(listados.back()));
            porTexto.add(text::fromWin1252(listados.back()));
        }
        for (int i = 0; i < 6000; ++i) {
            QByteArray b = valor();
            if (i % 3 == 0) {
                // A listed value, as it is or one byte or one length off.
                b = listados[gerador() % listados.size()];
                if (i % 9 == 3 && !b.isEmpty())
                    b[int(gerador() % b.size())] = static_cast<char>(byte(gerador));
                else if (i % 9 == 6)
                    b.chop(b.isEmpty() ? 0 : 1);
            }
            const QByteArray linha = test::linhaDoBloco(b);
            const QString texto = text::fromWin1252(b);
            switch (i % 3) {
            case 0:
                f.setFieldBufferView(linha.constData() + 1, b.size());
                break;
            case 1:
                f.setFieldBufferValue(b.constData(), b.size());
                break;
            default:
                f.setValor(texto);
            }
            SCOPED_TRACE(b.toHex().toStdString());
            ASSERT_EQ(porCampo.consultarValorDe(f), porTexto.consultar(texto));
            f.guardaBytes();
        }
        // The same uses counted: the same values never used, in the same order.
        std::vector<std::pair<QString, long double>> doCampo, doTexto;
        porCampo.Lista().processaElementoN(
            [&](const QString &c, long double n, bool &) { doCampo.emplace_back(c, n); });
        porTexto.Lista().processaElementoN(
            [&](const QString &c, long double n, bool &) { doTexto.emplace_back(c, n); });
        if (!emMemoria) {
            std::sort(doCampo.begin(), doCampo.end());
            std::sort(doTexto.begin(), doTexto.end());
        }
        EXPECT_EQ(doCampo, doTexto);
        EXPECT_GT(std::count_if(doTexto.begin(), doTexto.end(), [](const auto &v) { return v.second > 0; }), 50);
    }
}

TEST_F(RtContexto, ValueWithTheSameHashAsAListedOneIsToldApartFromItsBytes)
{
    // Values of one length that share their first eight bytes and their hash in the list: a value
    // is found only when every byte equals, the last ones too.
    std::unordered_map<quint32, QByteArray> porHash;
    std::vector<std::pair<QByteArray, QByteArray>> pares;
    std::mt19937 gerador(17);
    for (int i = 0; i < 300000 && pares.size() < 3; ++i) {
        QByteArray b("ABCDEFGH");
        for (int k = 0; k < 4; ++k)
            b += static_cast<char>(0x20 + gerador() % 0x60);
        const quint64 h = hashTexto(QString::fromLatin1(b));
        const auto [it, novo] = porHash.emplace(static_cast<quint32>(h ^ (h >> 32)), b);
        if (!novo && it->second != b)
            pares.emplace_back(it->second, b);
    }
    ASSERT_FALSE(pares.empty());
    TListaValor lista(nullptr, s("colisoes"));
    ASSERT_TRUE(lista.Lista().Memoria());
    TrtCampo &f = rt("0000", "NOME");
    for (const auto &[listado, outro] : pares) {
        SCOPED_TRACE(listado.toStdString() + " / " + outro.toStdString());
        lista.add(QString::fromLatin1(listado));
        f.setFieldBufferValue(outro.constData(), outro.size());
        EXPECT_FALSE(lista.consultarValorDe(f));
        EXPECT_FALSE(lista.consultar(QString::fromLatin1(outro)));
        f.setFieldBufferValue(listado.constData(), listado.size());
        EXPECT_TRUE(lista.consultarValorDe(f));
    }
}

TEST_F(RtContexto, BlankValueToldFromTheBytesAsFromTheText)
{
    // Every byte alone and with a blank or a letter around it, and random runs of blanks and bytes
    // that decode to other characters: blank exactly when the text trimmed is empty.
    TrtCampo &f = rt("0000", "NOME");
    std::vector<QByteArray> valores = {QByteArray()};
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        for (const char *volta : {"", " ", "\t", "\xa0", "x"})
            valores.push_back(QByteArray(volta) + c + volta);
    }
    std::mt19937 gerador(5);
    const QByteArray brancos(" \t\n\v\f\r\xa0\x85\x81\x1c", 10);
    for (int i = 0; i < 2000; ++i) {
        QByteArray b;
        for (int k = int(gerador() % 12); k > 0; --k)
            b += brancos.at(int(gerador() % brancos.size()));
        valores.push_back(b);
    }
    for (const QByteArray &b : valores) {
        SCOPED_TRACE(b.toHex().toStdString());
        const bool esperado = QStringView(text::fromWin1252(b)).trimmed().isEmpty();
        f.setFieldBufferValue(b.constData(), b.size());
        ASSERT_EQ(f.ValorEmBranco(), esperado);
        f.setValor(text::fromWin1252(b));
        ASSERT_EQ(f.ValorEmBranco(), esperado);
    }
}

TEST_F(RtContexto, FieldFunctionsAndAllowedValues)
{
    EXPECT_EQ(rt("C100", "COD_PART").CampoChecarLista(), campo(ctx, "0150", "COD_PART"));
    EXPECT_EQ(rt("0150", "COD_PART").CampoChecarLista(), nullptr);
    EXPECT_NE(rt("0150", "COD_PART").TabelaVirtual(), nullptr);
    EXPECT_EQ(rt("C100", "VL_DOC").TabelaVirtual(), nullptr);
    EXPECT_EQ(rt("C100", "VL_DOC").ListaValor(), nullptr);
    EXPECT_FALSE(rt("C100", "IND_OPER").ValorPadraoIsNull());
    EXPECT_EQ(rt("C100", "IND_OPER").MsgValorPadrao(), s("F- Informe um valor constante na lista. "));
    EXPECT_TRUE(rt("C100", "VL_DOC").ValorPadraoIsNull());

    struct Caso
    {
        const char *tipo;
        TTipoDigitoCampoZET esperado;
    };
    const Caso casos[] = {{"CNPJ", TTipoDigitoCampoZET::tdcsCNPJ},   {"CPF", TTipoDigitoCampoZET::tdcsCPF},
                          {"IE", TTipoDigitoCampoZET::tdcsIE},       {"CRC", TTipoDigitoCampoZET::tdcsCRC},
                          {"CFDF", TTipoDigitoCampoZET::tdcsCFDF},   {"INSCIMOVELDF", TTipoDigitoCampoZET::tdcsINSCIMOVELDF},
                          {"cnpj", TTipoDigitoCampoZET::tdcsNone},   {"", TTipoDigitoCampoZET::tdcsNone}};
    TCampoZET *part = campo(ctx, "C100", "COD_PART");
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.tipo);
        part->Funcao()->TipoDigito = s(c.tipo);
        ctx.limpaValoresUltimaValidacao();
        EXPECT_EQ(part->RefCampoRunTime->TipoDigito(), c.esperado);
    }
    campo(ctx, "C100", "IND_OPER")->MsgValorPadrao = s("E- Indicador inválido. ");
    part->Funcao()->IdRegistroChecarLista = s("ZZZZ");
    ctx.limpaValoresUltimaValidacao();
    EXPECT_EQ(rt("C100", "IND_OPER").MsgValorPadrao(), s("E- Indicador inválido. "));
    EXPECT_EQ(rt("C100", "COD_PART").CampoChecarLista(), nullptr);
}

TEST_F(RtContexto, RecordKeysCountersAndBlocks)
{
    TRegistroZET *c100 = ctx.Registros().getById(s("C100"));
    TrtRegistro &r = rtReg("C100");
    EXPECT_EQ(r.ListaCamposChave(),
              QList<TCampoZET *>({campo(ctx, "C100", "IND_OPER"), campo(ctx, "C100", "COD_PART"),
                                  campo(ctx, "C100", "SER"), campo(ctx, "C100", "NUM_DOC")}));
    EXPECT_FALSE(rtReg("0000").localizaChave(s("x")));
    EXPECT_EQ(rtReg("0000").ListChavesLidas(), nullptr);
    r.addChave(s("0|P1|1|123"));
    EXPECT_TRUE(r.localizaChave(s("0|P1|1|123")));
    EXPECT_FALSE(r.localizaChave(s("0|P1|1|124")));

    EXPECT_EQ(c100->addRegLidos(3), 3);
    EXPECT_EQ(ctx.Registros().getById(s("C170"))->addRegLidos(2), 2);
    EXPECT_EQ(c100->QtdRegLidos(), 3);
    EXPECT_EQ(r.QtdRegDoc(), 3);
    EXPECT_EQ(ctx.Blocos().getBlocoByName(s("C"))->QtdRegistros(), 5);
    EXPECT_EQ(ctx.Blocos().getBlocoByName(s("0"))->QtdRegistros(), 0);
    r.setErroLayout(true);
    r.limpaValores(true);
    EXPECT_EQ(c100->QtdRegLidos(), 3);
    EXPECT_EQ(r.QtdRegDoc(), 0);
    EXPECT_FALSE(r.ErroLayout());
    EXPECT_FALSE(r.localizaChave(s("0|P1|1|123")));
    r.limpaValores(false);
    EXPECT_EQ(c100->QtdRegLidos(), 0);

    // Key fields named instead of numbered are found too; unknown ones are skipped.
    c100->CamposChave = s("NUM_DOC|9|SER||X");
    ctx.limpaValoresUltimaValidacao();
    EXPECT_EQ(rtReg("C100").ListaCamposChave(),
              QList<TCampoZET *>({campo(ctx, "C100", "NUM_DOC"), campo(ctx, "C100", "SER")}));
}

TEST_F(RtContexto, ClearingValuesAndAccumulators)
{
    ctx.erroConfiguracao(ccExpressao, s("erro antigo"));
    defineValor(ctx, "C100", "VL_DOC", s("10,00"));
    rt("C100", "VL_DOC").fazerSoma(10);
    rt("0150", "COD_PART").TabelaVirtual()->addS(s("P1"), s("P1"));
    ctx.Blocos().getBlocoByName(s("9"))->setQtdRegistros(4);
    TrtListaValoresAgrupador &acc = ctx.ContextoRunTime().ListaValoresAgrupador();
    acc.addValor(s("TOTAL_CFOP"), s("5102"), 10);
    acc.addValorString(s("ULTIMO_CST"), s("5102"), s("000"));
    acc.addValor(s("OUTRO"), s("x"), 1);

    ctx.ContextoRunTime().limparValoresAgrupadorQuebraRegistro(campo(ctx, "C190", "VL_OPR"));
    EXPECT_EQ(acc.getItem(s("total_cfop"))->Count(), 0); // clears at its own record's break
    EXPECT_EQ(acc.getItem(s("ULTIMO_CST"))->Count(), 1); // clears at a C100 break only
    ctx.ContextoRunTime().limparValoresAgrupador(s("Ultimo_Cst"));
    EXPECT_EQ(acc.getItem(s("ULTIMO_CST"))->Count(), 0);
    ctx.ContextoRunTime().limparValoresAgrupador(s("inexistente"));
    EXPECT_EQ(acc.Count(), 3);

    ctx.ContextoRunTime().limpaValores();
    EXPECT_EQ(acc.Count(), 0);
    EXPECT_EQ(ctx.Erros().Count(ccTodos), 0);
    EXPECT_TRUE(campo(ctx, "C100", "VL_DOC")->IsNull());
    EXPECT_EQ(rt("C100", "VL_DOC").ValorAcumulado(), -1);
    EXPECT_EQ(rt("0150", "COD_PART").TabelaVirtual()->Count(), 0u);
    EXPECT_EQ(ctx.Blocos().getBlocoByName(s("9"))->QtdRegistros(), 0);
}

TEST_F(RtContexto, ReferenceRulesLookTheValueUpInTheirTable)
{
    TrtCampo &cfop = rt("C190", "CFOP");
    EXPECT_EQ(cfop.NomeTabRef(), s("DV_CFOP"));
    EXPECT_EQ(cfop.CampoTabRef(), test::indiceCampo(ctx, "C190", "CFOP"));
    QString msg;
    defineValor(ctx, "C190", "CFOP", s("5102"));
    EXPECT_TRUE(cfop.validaRegraTabRef(msg));
    defineValor(ctx, "C190", "CFOP", s("5949"));
    EXPECT_FALSE(cfop.validaRegraTabRef(msg));
    EXPECT_EQ(msg, s("E- O CFOP informado não existe na tabela. "));
    EXPECT_TRUE(cfop.ReferenciaDoProprioValor());
    EXPECT_FALSE(rt("C190", "CST_ICMS").ReferenciaDoProprioValor()) << "no reference";

    struct Caso
    {
        const char *referencia, *valor;
        bool ok;
        const char *mensagem;
        bool proprio; // the field's own value is looked up in a table of the layout
    };
    const Caso casos[] = {
        // The field looked up is the record's second one: CST_ICMS.
        {"DV_CFOP.codigo=?2|Erro", "5102", false, "Erro", false},
        {"DV_TABELA_X.codigo=?3|Erro", "5102", false, "-->Não foi encontrada tabela de referencia: DV_TABELA_X", false},
        {"DV_CFOP.codigo=?9|Erro", "5102", false,
         "-->Erro no processamento da tabela de referencia: DV_CFOP\r\nÍndice fora da lista (8)", false},
        {"DV_CFOP.codigo=?x|Erro", "5102", false,
         "-->Erro no processamento da tabela de referencia: DV_CFOP\r\nErro de conversão na posição 1 de \"x\"",
         false},
        // Without a field number the field's own value is looked up.
        {"DV_CFOP", "1102", true, "", true},
        {"DV_CFOP|Sem CFOP", "1103", false, "Sem CFOP", true},
        {"DV_TABELA_X|Sem tabela", "1102", false, "-->Não foi encontrada tabela de referencia: DV_TABELA_X", false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.referencia);
        campo(ctx, "C190", "CFOP")->Referencia = s(c.referencia);
        ctx.limpaValoresUltimaValidacao();
        defineValor(ctx, "C190", "CFOP", s(c.valor));
        defineValor(ctx, "C190", "CST_ICMS", s("000"));
        QString m;
        EXPECT_EQ(rt("C190", "CFOP").validaRegraTabRef(m), c.ok);
        EXPECT_EQ(m, s(c.mensagem));
        EXPECT_EQ(rt("C190", "CFOP").ReferenciaDoProprioValor(), c.proprio);
    }
}

TEST_F(RtContexto, FileModeTablesShareOnePrivateFolderPerRun)
{
    EXPECT_TRUE(ctx.ContextoRunTime().Memoria());
    EXPECT_TRUE(rt("0150", "COD_PART").TabelaVirtual()->Memoria());
    ctx.ValidacaoEmMemoria = false;
    ctx.limpaValoresUltimaValidacao();
    TrtContexto &r = ctx.ContextoRunTime();
    EXPECT_FALSE(r.Memoria());
    TTabelaVirtual *chaves = rt("0150", "COD_PART").TabelaVirtual();
    ASSERT_NE(chaves, nullptr);
    EXPECT_FALSE(chaves->Memoria());
    EXPECT_FALSE(rtReg("C100").ListChavesLidas()->Memoria());
    EXPECT_FALSE(rt("0150", "COD_PART").ListaValor()->Lista().Memoria());
    r.ListaValoresAgrupador().addValor(s("TOTAL_CFOP"), s("5102"), 1);
    EXPECT_FALSE(r.ListaValoresAgrupador().getItem(s("TOTAL_CFOP"))->ListValores().Memoria());
    for (int i = 0; i <= TTabelaVirtual::kMaxChavesMemoria; ++i) {
        chaves->addS(QString::number(i), s("x"));
        rtReg("C100").addChave(QString::number(i));
    }
    EXPECT_TRUE(r.Pasta()->criada());
    EXPECT_EQ(QDir(r.Pasta()->caminho()).entryList(QDir::Files).size(), 6);
    EXPECT_TRUE(rtReg("C100").localizaChave(QString::number(TTabelaVirtual::kMaxChavesMemoria)));
    const QString pasta = r.Pasta()->caminho();
    ctx.ValidacaoEmMemoria = true;
    ctx.limpaValoresUltimaValidacao();
    EXPECT_FALSE(QDir(pasta).exists());
}

TEST_F(RtContexto, KeyTextsOfFields)
{
    struct Caso
    {
        const char *reg, *nome, *valor, *esperado;
    };
    const Caso casos[] = {
        {"C100", "SER", "ab ", "ab "},        {"C170", "NUM_ITEM", "7", "007"},    {"C170", "NUM_ITEM", "", ""},
        {"C170", "IND_AP", "07", "07"},       {"C100", "VL_DOC", "5", "5,00"},     {"C170", "QTD", "1,5", "1,50000"},
        {"C100", "DT_DOC", "01022024", "01022024"}, {"9900", "QTD_REG_BLC", "0012", "12"},
        // integers written with zeros in front, longer than the field, or with a mark
        {"C170", "NUM_ITEM", "0000", "000"},  {"C170", "NUM_ITEM", "12345", "12345"}, {"C170", "NUM_ITEM", "1.0", "001"},
        {"9900", "QTD_REG_BLC", "000", "0"},  {"9900", "QTD_REG_BLC", "7", "7"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.reg) + "." + c.nome + "=" + c.valor);
        defineValor(ctx, c.reg, c.nome, s(c.valor));
        EXPECT_EQ(textoCampoChave(*campo(ctx, c.reg, c.nome)), s(c.esperado));
    }
    defineValor(ctx, "C170", "NUM_ITEM", s("-1"));
    EXPECT_THROW(textoCampoChave(*campo(ctx, "C170", "NUM_ITEM")), EConvertError);
}

TEST_F(RtContexto, KeyPartAppendedInUpperCaseIsTheKeyTextInUpperCase)
{
    // A key part is written straight into the key: for every kind of field and text, in every
    // rounding mode, what is appended is textoCampoChave's text in upper case, after what the
    // key already held.
    struct Caso
    {
        const char *reg, *nome;
        std::vector<const char *> valores;
    };
    const Caso casos[] = {
        {"C100", "SER", {"ab ", "ação", "straße", "ÿx", "Ÿ", "a–b", "\t1", "é÷ø", "µ", "ª"}},
        {"C170", "IND_AP", {"07", "ab"}},
        {"C170", "NUM_ITEM", {"7", "0000", "12345", "1.0", "0", "007", "000000000000000001"}},
        {"9900", "QTD_REG_BLC", {"0012", "000", "7", "1234567890123456789"}},
        {"C100", "VL_DOC", {"5", "5,00", "0,00", "0,07", "012,50", "44747,00", "10,5", "1,005", "999999999999,99",
                            "9999999999999,99", "123456789012345,67", "0,99", ",50", "1.000,00", "5,0a", "18,00", "100,00",
                            "1234567890123,00", "9999999999999,00", "99999999999999,00", "0,10", "0,01", "1,10",
                            "0,33", "0,67", "4,35", "1,15", "2,675", "00,00", "7,"}},
        {"C170", "QTD", {"1,5", "1,50000", "0,00001", "12345,67891", "1234567890,12345", "00,00000",
                         "3,00000", "0,10000", "0,33333", "9999999999,00000", "99999,99999"}},
        {"C100", "DT_DOC", {"01022024", "abc"}},
    };
    const TModoArredondamento modos[] = {TModoArredondamento::maParaMaisProximo, TModoArredondamento::maParaZero,
                                         TModoArredondamento::maParaCima, TModoArredondamento::maParaBaixo};
    for (const TModoArredondamento modo : modos) {
        TEscopoArredondamento escopo(modo);
        for (const Caso &c : casos)
            for (const char *valor : c.valores) {
                SCOPED_TRACE(std::string(c.reg) + "." + c.nome + "=" + valor + " modo " +
                             std::to_string(static_cast<int>(modo)));
                defineValor(ctx, c.reg, c.nome, s(valor));
                const TCampoZET &cp = *campo(ctx, c.reg, c.nome);
                QString esperado;
                try {
                    esperado = s("CHAVEø") + textoCampoChave(cp).toUpper();
                } catch (const EConvertError &) {
                    QString chave = s("CHAVEø");
                    EXPECT_THROW(acrescentaChaveMaiuscula(chave, cp), EConvertError);
                    continue;
                }
                QString chave = s("CHAVEø");
                acrescentaChaveMaiuscula(chave, cp);
                EXPECT_EQ(chave, esperado);
            }
        // Numbers of every length with the field's decimals, as a file writes them.
        quint64 x = 20240601;
        for (const char *nome : {"VL_DOC", "QTD"}) {
            const TCampoZET &cp = *campo(ctx, nome == std::string("QTD") ? "C170" : "C100", nome);
            for (int i = 0; i < 3000; ++i) {
                x = x * 6364136223846793005ULL + 1442695040888963407ULL;
                const int digitos = 1 + static_cast<int>((x >> 33) % 15);
                quint64 inteiro = (x >> 11) % 1000000000000000ULL;
                for (int d = 15; d > digitos; --d)
                    inteiro /= 10;
                QString fracao = QString::number((x >> 7) % 100000).rightJustified(5, QLatin1Char('0'));
                if (i % 3 == 0)
                    fracao.fill(QLatin1Char('0'));
                const QString valor = QString::number(inteiro) + QLatin1Char(',') + fracao.left(cp.Decimal);
                SCOPED_TRACE(valor.toStdString() + " modo " + std::to_string(static_cast<int>(modo)));
                defineValor(ctx, cp.IdRegistro().toUtf8().constData(), nome, valor);
                QString chave = s("CHAVEø");
                acrescentaChaveMaiuscula(chave, cp);
                EXPECT_EQ(chave, s("CHAVEø") + textoCampoChave(cp).toUpper());
            }
        }
    }
}

TEST_F(RtContexto, ReferenceCodeFoundAsItsCodeColumnSays)
{
    // temCodigo searches a table prepared on the first search: whatever was indexed before or
    // after, it answers what a non-empty column 1 of obtemColuna answers.
    TTabelaReferencia *t = ctx.TabelasReferencia().add(s("DV_BUSCA"));
    const QStringList codigos = {s("A"), s("B"), s("a"), s("C"), s("5102"), s("05102"), s("ção"), s(""), s("Z"),
                                 s("DEPOIS"), s("X1"), s("X2")};
    auto confere = [&](const char *momento) {
        for (const QString &c : codigos) {
            SCOPED_TRACE(std::string(momento) + " [" + c.toStdString() + "]");
            EXPECT_EQ(t->temCodigo(c), !t->obtemColuna(c, 1).isEmpty());
        }
    };
    t->indexaCodigo(s("A"), t->addItem(s("T"), s("A"), s("d"), s("")));
    t->indexaCodigo(s("5102"), t->addItem(s("T"), s("5102"), s("d"), s("")));
    t->indexaCodigo(s("ção"), t->addItem(s("T"), s("ção"), s("d"), s("")));
    t->indexaCodigo(s("B"), t->addItem(s("T"), s(""), s("item sem código"), s("")));
    t->indexaCodigo(s("C"), 40); // an item that does not exist yet
    t->addRegistro(s("Z"));      // indexed at item 0
    confere("primeira busca");
    EXPECT_TRUE(t->temCodigo(s("A")));
    EXPECT_FALSE(t->temCodigo(s("B")));
    EXPECT_FALSE(t->temCodigo(s("C")));
    EXPECT_TRUE(t->temCodigo(s("Z")));
    t->indexaCodigo(s("DEPOIS"), t->addItem(s("T"), s("DEPOIS"), s("d"), s("")));
    t->getItem(3)->Codigo = s("B"); // the item's code written after the search was prepared
    t->indexaCodigo(s("A"), 3);
    confere("depois de indexar mais");
    EXPECT_TRUE(t->temCodigo(s("DEPOIS")));
    EXPECT_TRUE(t->temCodigo(s("B")));
    for (int i = 0; i < 2000; ++i)
        t->indexaCodigo(s("X%1").arg(i), t->addItem(s("T"), s("X%1").arg(i), s("d"), s("")));
    confere("muitos códigos");
    TTabelaReferencia copia;
    copia.assign(*t);
    EXPECT_TRUE(copia.temCodigo(s("X1999")));
    t->clear();
    confere("vazia");
    EXPECT_FALSE(t->temCodigo(s("A")));
}

TEST_F(RtContexto, HashOfLatin1BytesIsTheHashOfTheirText)
{
    // Every length up to five words of the hash and every byte value: the hash read from the bytes
    // is the hash of the text whose characters are the bytes' values.
    std::mt19937 gerador(3);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int tamanho = 0; tamanho <= 40; ++tamanho)
        for (int vez = 0; vez < 50; ++vez) {
            QByteArray b;
            for (int i = 0; i < tamanho; ++i)
                b += static_cast<char>(byte(gerador));
            SCOPED_TRACE(b.toHex().toStdString());
            ASSERT_EQ(hashTextoLatin1(reinterpret_cast<const unsigned char *>(b.constData()), size_t(b.size())),
                      hashTexto(QString::fromLatin1(b)));
        }
}

TEST_F(RtContexto, ReferenceCodeFoundFromLatin1BytesAsFromItsText)
{
    // temCodigoLatin1 answers what temCodigo answers of the bytes' text: for the codes of the
    // table, codes differing from them in one byte, in length or in case, empty ones, codes
    // indexed at items without a code or that do not exist, and random bytes.
    TTabelaReferencia *t = ctx.TabelasReferencia().add(s("DV_BYTES"));
    QList<QByteArray> codigos = {"A", "5102", "05102", "123456789", QByteArray("\xe7\xe3o", 3),
                                 QByteArray("\xff\xa0", 2), "12345678", "1234567", "sem", "falta"};
    for (int i = 0; i < 300; ++i)
        codigos << QByteArray::number(i * 37);
    for (const QByteArray &c : std::as_const(codigos))
        t->indexaCodigo(QString::fromLatin1(c), t->addItem(s("T"), QString::fromLatin1(c), s("d"), QString()));
    t->indexaCodigo(s("sem"), t->addItem(s("T"), QString(), s("item sem código"), QString()));
    t->indexaCodigo(s("falta"), 5000);
    std::mt19937 gerador(5);
    std::uniform_int_distribution<int> byte(0, 255), tamanho(0, 10);
    QList<QByteArray> valores = codigos;
    valores << QByteArray() << "a" << "510" << "51020" << QByteArray("\xc7\xc3O", 3) << "000" << "999999";
    for (const QByteArray &c : std::as_const(codigos))
        for (qsizetype i = 0; i < c.size(); ++i) {
            QByteArray outro = c;
            outro[i] = static_cast<char>(byte(gerador));
            valores << outro << c.left(i) << c + c.mid(i, 1);
        }
    for (int i = 0; i < 2000; ++i) {
        QByteArray v;
        for (int k = tamanho(gerador); k > 0; --k)
            v += static_cast<char>(byte(gerador));
        valores << v;
    }
    int achados = 0;
    for (const QByteArray &v : std::as_const(valores)) {
        SCOPED_TRACE(v.toHex().toStdString());
        const bool esperado = t->temCodigo(QString::fromLatin1(v));
        ASSERT_EQ(t->temCodigoLatin1(v), esperado);
        achados += esperado ? 1 : 0;
    }
    EXPECT_GE(achados, 300);
}

TEST_F(RtContexto, ShortReferenceCodesFoundFromLatin1BytesAsFromTheirText)
{
    // Codes of up to eight characters are searched from the bytes as one word: codes of every size
    // from 0 to 9, with the character 0 inside and at the end (a word with zeros past the code
    // must not find it), with characters above FF (no byte is one), indexed again after a search
    // and at items without a code; values as the codes, one byte shorter or longer (a zero or
    // not), differing in one byte. temCodigoLatin1 answers what temCodigo answers of the text.
    TTabelaReferencia *t = ctx.TabelasReferencia().add(s("DV_CURTOS"));
    const QChar unidades[] = {QChar(u'1'), QChar(u'a'), QChar(0), QChar(0xFF), QChar(0x20AC)};
    const QString letras(unidades, 5);
    QStringList codigos;
    for (int n = 0; n <= 9; ++n)
        for (int k = 0; k < static_cast<int>(letras.size()); ++k) {
            QString c;
            for (int i = 0; i < n; ++i)
                c += i == n - 1 ? letras.at(k) : letras.at((i + k) % 2);
            codigos << c;
        }
    auto indexa = [&](int pDe, int pAte) {
        for (int i = pDe; i < pAte && i < codigos.size(); ++i)
            t->indexaCodigo(codigos.at(i),
                            t->addItem(s("T"), i % 7 == 3 ? QString() : codigos.at(i), s("d"), QString()));
    };
    QList<QByteArray> valores;
    for (const QString &c : std::as_const(codigos)) {
        QByteArray b;
        for (QChar u : c)
            b += static_cast<char>(u.unicode() & 0xFF); // € becomes its low byte: no code
        valores << b << b + '\0' << b + 'a' << b.left(b.size() - 1) << b.mid(1);
        for (qsizetype i = 0; i < b.size(); ++i) {
            QByteArray outro = b;
            outro[i] = static_cast<char>(outro[i] ^ 1);
            valores << outro;
        }
    }
    auto confere = [&](const char *momento) {
        int achados = 0;
        for (const QByteArray &v : std::as_const(valores)) {
            SCOPED_TRACE(std::string(momento) + " " + v.toHex().toStdString());
            const bool esperado = t->temCodigo(QString::fromLatin1(v));
            ASSERT_EQ(t->temCodigoLatin1(v), esperado);
            achados += esperado ? 1 : 0;
        }
        EXPECT_GT(achados, 20) << momento;
    };
    indexa(0, static_cast<int>(codigos.size()) / 2);
    confere("metade");
    indexa(static_cast<int>(codigos.size()) / 2, static_cast<int>(codigos.size()));
    confere("todos");
    t->getItem(3)->Codigo = codigos.at(3); // an item given its code after the search was prepared
    confere("item com código");
}

TEST_F(RtContexto, ReferenceLookedUpFromTextWhenAnyByteDecodesToAnotherCharacter)
{
    // A byte from 80 to 9F anywhere in a value of any size (read four and eight bytes at a time)
    // sends the look-up to the value's text. The table holds the values' Latin-1 texts, which
    // only the bytes' look-up finds when a byte decodes to another character.
    TTabelaReferencia *cfops = ctx.TabelasReferencia().obtemTabRef(s("DV_CFOP"));
    ASSERT_NE(cfops, nullptr);
    QList<QByteArray> valores;
    for (int n = 1; n <= 17; ++n)
        for (int k = 0; k < n; ++k)
            for (const int b : {0x7F, 0x80, 0x81, 0x8C, 0x9F, 0xA0, 0xC0, 0xFF}) {
                QByteArray v(n, '5');
                v[k] = static_cast<char>(b);
                valores << v;
                cfops->indexaCodigo(QString::fromLatin1(v),
                                    cfops->addItem(s("CFOP"), QString::fromLatin1(v), s("d"), QString()));
            }
    campo(ctx, "C190", "CFOP")->Referencia = s("DV_CFOP");
    ctx.limpaValoresUltimaValidacao();
    TrtCampo &cfop = rt("C190", "CFOP");
    int achados = 0, perdidos = 0;
    for (const QByteArray &v : std::as_const(valores)) {
        SCOPED_TRACE(v.toHex().toStdString());
        QString texto;
        text::assignFromWin1252(texto, v);
        cfop.setFieldBufferValue(texto);
        QString msg;
        const bool esperado = cfop.validaRegraTabRef(msg);
        cfop.setFieldBufferValue(v.constData(), v.size());
        ASSERT_EQ(cfop.valorNaTabRef(), esperado);
        (esperado ? achados : perdidos)++;
    }
    // Bytes decoding to themselves (7F, 81, A0 and up) are found, 80, 8C and 9F are not.
    EXPECT_EQ(achados, 17 * 18 / 2 * 5);
    EXPECT_EQ(perdidos, 17 * 18 / 2 * 3);
}

TEST_F(RtContexto, ReferenceLookedUpFromTheFieldsBytesAsFromItsText)
{
    // A field read from a file is looked up in its reference table from its bytes, or from its
    // text when a byte decodes to a character that is not the byte's value (80 to 9F): the answer
    // is the one of its text, for the field's own value and for the field a rule names.
    TTabelaReferencia *cfops = ctx.TabelasReferencia().obtemTabRef(s("DV_CFOP"));
    ASSERT_NE(cfops, nullptr);
    // Codes with the euro sign (byte 80) and with Ç (byte C7, its own character).
    cfops->indexaCodigo(s("€1"), cfops->addItem(s("CFOP"), s("€1"), s("euro"), QString()));
    cfops->indexaCodigo(s("Ç1"), cfops->addItem(s("CFOP"), s("Ç1"), s("cedilha"), QString()));
    const QList<QByteArray> valores = {"5102", "1102", "5949", "", "510", "51020", QByteArray("\x80" "1"),
                                       QByteArray("\xc7" "1"), QByteArray("\xe7" "1"), QByteArray("\x81" "1"),
                                       QByteArray("1\x80"), "0000"};
    for (const char *referencia : {"DV_CFOP", "DV_CFOP.codigo=?3|Erro", "DV_CFOP.codigo=?2|Erro"}) {
        campo(ctx, "C190", "CFOP")->Referencia = s(referencia);
        ctx.limpaValoresUltimaValidacao();
        TrtCampo &cfop = rt("C190", "CFOP");
        TrtCampo &cst = rt("C190", "CST_ICMS");
        int achados = 0;
        for (const QByteArray &v : valores) {
            SCOPED_TRACE(std::string(referencia) + " [" + v.toHex().toStdString() + "]");
            QString texto;
            text::assignFromWin1252(texto, v);
            cfop.setFieldBufferValue(texto);
            cst.setFieldBufferValue(texto);
            QString msg;
            const bool esperado = cfop.validaRegraTabRef(msg);
            EXPECT_EQ(cfop.valorNaTabRef(), esperado);
            cfop.setFieldBufferValue(v.constData(), v.size());
            cst.setFieldBufferValue(v.constData(), v.size());
            EXPECT_EQ(cfop.valorNaTabRef(), esperado);
            EXPECT_EQ(cfop.validaRegraTabRef(msg), esperado);
            achados += esperado ? 1 : 0;
        }
        // 5102, 1102, €1 and Ç1 (the field the rule names holds the same value).
        EXPECT_EQ(achados, 4) << referencia;
    }
}

// A key piece written straight into storage is what acrescentaChaveMaiuscula appends, within
// the room the larger of the value's and the field's size gives; the fields it cannot write
// (case found only by Qt, decimals, marks, signs, 19 digits) are left to acrescentaChaveMaiuscula.
TEST_F(RtContexto, KeyPiecesWrittenInPlaceAreTheAppendedOnes)
{
    struct Caso
    {
        const char *reg, *nome, *valor;
        bool escreve;
    };
    const Caso casos[] = {
        {"C100", "SER", "ab ", true},          {"C100", "SER", "ação", true},        {"C100", "SER", "÷x", true},
        {"C100", "SER", "", true},             {"C100", "SER", "straße", false},     {"C100", "SER", "µ", false},
        {"C100", "SER", "ÿ", false},           {"C100", "SER", "aΩ", false},         {"C170", "NUM_ITEM", "7", true},
        {"C170", "NUM_ITEM", "0000", true},    {"C170", "NUM_ITEM", "12345", true},  {"C170", "NUM_ITEM", "", true},
        {"C170", "NUM_ITEM", "1.0", false},    {"C170", "NUM_ITEM", "-1", false},
        {"C170", "NUM_ITEM", "1234567890123456789", false},                          {"C170", "IND_AP", "07", true},
        {"C170", "IND_AP", "ab", true},        {"C100", "VL_DOC", "5", false},       {"C100", "DT_DOC", "01022024", true},
        {"9900", "QTD_REG_BLC", "0012", true}, {"9900", "QTD_REG_BLC", "000", true}, {"9900", "QTD_REG_BLC", "7", true},
    };
    constexpr char16_t kGuarda = u'\uFFFF';
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.reg) + "." + c.nome + "=" + c.valor);
        defineValor(ctx, c.reg, c.nome, s(c.valor));
        const TCampoZET &f = *campo(ctx, c.reg, c.nome);
        const qsizetype lugar = std::max<qsizetype>(s(c.valor).size(), f.Tamanho);
        std::vector<char16_t> destino(static_cast<size_t>(lugar) + 4, kGuarda);
        const char16_t *fim = escreveChaveMaiuscula(destino.data(), f);
        ASSERT_EQ(fim != nullptr, c.escreve);
        if (!fim)
            continue;
        ASSERT_LE(fim - destino.data(), lugar);
        for (size_t k = static_cast<size_t>(lugar); k < destino.size(); ++k)
            EXPECT_EQ(destino[k], kGuarda);
        QString anexado = s("x");
        acrescentaChaveMaiuscula(anexado, f);
        EXPECT_EQ(s("x") + QString(reinterpret_cast<const QChar *>(destino.data()), fim - destino.data()), anexado);
        EXPECT_EQ(anexado.mid(1), textoCampoChave(f).toUpper());
    }
}

TEST_F(RtContexto, ReferenceTableColumns)
{
    TTabelaReferencia *t = ctx.TabelasReferencia().add(s("DV_TESTE"));
    t->indexaCodigo(s("A"), t->addItem(s("T"), s("A"), s("Descrição A"), s("três;;cinco; ")));
    t->indexaCodigo(s("B"), t->addItem(s("T"), s("B"), s("Descrição B"), s("  ")));
    t->indexaCodigo(s("A"), t->addItem(s("T"), s("A"), s("Outra A"), s("x;y")));
    t->addItem(s("T"), s("C"), s("Sem índice"), s("z"));
    struct Caso
    {
        const char *codigo;
        int coluna;
        const char *esperado;
    };
    const Caso casos[] = {
        {"A", 1, "A"},   {"A", 2, "Outra A"}, {"A", 3, "x"}, {"A", 4, "y"}, {"A", 5, ""}, {"A", 0, ""},
        {"B", 3, ""},    {"C", 1, ""},        {"a", 1, ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.codigo) + " " + std::to_string(c.coluna));
        EXPECT_EQ(ctx.TabelasReferencia().obtemColuna(s("DV_TESTE"), s(c.codigo), c.coluna), s(c.esperado));
    }
    TTabelaReferencia *u = ctx.TabelasReferencia().add(s("DV_PARTES"));
    u->indexaCodigo(s("P"), u->addItem(s("T"), s("P"), s("d"), s("três;;cinco; ")));
    EXPECT_EQ(u->obtemColuna(s("P"), 3), s("três"));
    EXPECT_EQ(u->obtemColuna(s("P"), 4), QString());
    EXPECT_EQ(u->obtemColuna(s("P"), 5), s("cinco"));
    EXPECT_EQ(u->obtemColuna(s("P"), 6), QString()); // a blank last part is no part
    EXPECT_THROW(ctx.TabelasReferencia().obtemColuna(s("DV_NENHUMA"), s("A"), 1), ELayoutError);
    EXPECT_EQ(ctx.TabelasReferencia().obtemTabRef(s("dv_teste")), nullptr);
}

// A node value that takes a field's text only when read gives the text the field holds, through
// every way of asking for it and through copies, and a value written over it forgets the field.
TEST_F(RtContexto, NodeTextTakenFromTheFieldWhenRead)
{
    TrtCampo &f = rt("C100", "VL_DOC");
    const QByteArray linha("|12,50|T|");
    f.setFieldBufferValue(linha.constData() + 1, 5);
    TTextoValor v;
    v = s("anterior");
    v.defineTextoDoCampo(&f);
    // Asked without the text: a field's text is never empty, and it is no number to be written.
    EXPECT_FALSE(v.isEmpty());
    EXPECT_FALSE(v.numeroPorEscrever());
    EXPECT_FALSE(v.ehOTexto(s("anterior")));
    const TTextoValor copia = v;
    TTextoValor atribuida;
    atribuida.defineNumero(3, 2);
    atribuida = v;
    EXPECT_EQ(v.texto(), s("12,50"));
    EXPECT_TRUE(v.ehOTexto(f.Valor())); // the field's own text, not a copy of it
    EXPECT_EQ(copia.texto(), s("12,50"));
    EXPECT_EQ(atribuida.size(), 5);
    EXPECT_EQ(atribuida.mid(3), s("50"));

    // One character: asked as a character and as a logical value.
    f.setFieldBufferValue(linha.constData() + 7, 1);
    TTextoValor t;
    t.defineTextoDoCampo(&f);
    EXPECT_TRUE(t.ehCaractere(u'T'));
    TTextoValor l;
    l.defineTextoDoCampo(&f);
    EXPECT_TRUE(l.ehVerdade());
    TTextoValor outro;
    outro.defineTextoDoCampo(&f);
    EXPECT_TRUE(outro == s("T"));

    // Written over: the logical text, a text, nothing.
    TTextoValor w;
    w.defineLogico(false);
    w.defineTextoDoCampo(&f);
    w.defineLogico(false);
    EXPECT_EQ(w.texto(), s("F"));
    w.defineTextoDoCampo(&f);
    w = s("novo");
    EXPECT_EQ(w.texto(), s("novo"));
    w.defineTextoDoCampo(&f);
    w.clear();
    EXPECT_TRUE(w.isEmpty());
    EXPECT_EQ(w.texto(), QString());
}

namespace {

// The field's number read in mode pModo is, bit for bit, converteNumero's of pTexto in that mode,
// or both raise.
void confereNumeroNoModo(const TrtCampo &f, const QString &pTexto, int pModo)
{
    const int antes = std::fegetround();
    std::fesetround(pModo);
    int posicao = 0;
    const long double esperado = converteNumero(pTexto, posicao);
    bool levantou = false;
    long double lido = 0;
    try {
        lido = f.NumeroDoValor();
    } catch (const EConvertError &) {
        levantou = true;
    }
    std::fesetround(antes);
    SCOPED_TRACE(pTexto.toStdString() + " modo " + std::to_string(pModo));
    ASSERT_EQ(levantou, posicao != 0);
    if (!levantou) {
        ASSERT_EQ(std::memcmp(&lido, &esperado, 10), 0);
        ASSERT_TRUE(f.NumeroLidoNoModo(pModo));
    }
}

} // namespace

// A field's number read from its file bytes is, bit for bit, the number of its text in every
// rounding mode (a non-number raises as the text's reading does), whether read for the first
// time or again after the mode changed.
TEST_F(RtContexto, NumberOfTheFieldBytesIsTheNumberOfTheirTextInEveryMode)
{
    TrtCampo &f = rt("C100", "SER");
    const int antes = std::fegetround();
    const int modos[] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    std::vector<QByteArray> casos = {"0",        "7",          ",",          ".",         "1,",        ",5",
                                     "1.5",      "0,0001",     "12345,67",   "1,2",       "99999999",  "9999999,9",
                                     ",9999999", "1234567,",   "12,3:",      "1/",        "1,2,3",     "x",
                                     "123456789", "12345678,9", "0,333333333", "9999999999999999999",
                                     "18446744073709551616",   "1844674407370955161,5", "7,1234567"};
    std::mt19937 gerador(25122026);
    const char alfabeto[] = "0123456789012345678901234567890123456789,.x";
    for (int k = 0; k < 4000; ++k) {
        QByteArray b(1 + static_cast<int>(gerador() % 12), '0');
        for (char &c : b)
            c = alfabeto[gerador() % (sizeof(alfabeto) - 1)];
        casos.push_back(b);
    }
    for (const QByteArray &b : casos) {
        const QString texto = text::fromWin1252(b);
        f.setFieldBufferValue(b.constData(), b.size());
        for (int volta = 0; volta < 2; ++volta)
            for (const int modo : modos)
                ASSERT_NO_FATAL_FAILURE(confereNumeroNoModo(f, texto, modo));
    }
    EXPECT_EQ(std::fegetround(), antes);
}

// A column holds the same number on many lines: the same bytes on a later line give the number of
// their text in the mode of that reading, also after other bytes, in another mode, with a zero
// byte more, after a reading that failed, or after a text the program wrote or bytes too long to
// be read as one word were read in between.
TEST_F(RtContexto, TheSameBytesOnALaterLineGiveTheirNumberInTheModeOfTheReading)
{
    TrtCampo &f = rt("C100", "VL_DOC");
    const int antes = std::fegetround();
    const int modos[] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    const std::vector<QByteArray> valores = {QByteArray("0,1"),      QByteArray("0,10"),     QByteArray("1"),
                                             QByteArray("1\0", 2),    QByteArray("0,00"),     QByteArray("2,5"),
                                             QByteArray("0,1x"),      QByteArray("12345,67"), QByteArray("0,3333333"),
                                             QByteArray("7"),         QByteArray("1234,5"),   QByteArray("1234.5"),
                                             QByteArray("99999999"),  QByteArray(",7"),       QByteArray("0,1\0", 4),
                                             QByteArray("123456789,5"), QByteArray("0,000000001")};
    const QString textos[] = {QStringLiteral("7"), QStringLiteral("0,1"), QStringLiteral("31,25")};
    std::mt19937 gerador(2612);
    for (int k = 0; k < 6000; ++k) {
        const QByteArray &b = valores[gerador() % valores.size()];
        const int modo = modos[gerador() % 4];
        if (gerador() % 5 == 0) {
            const QString &t = textos[gerador() % std::size(textos)];
            f.setValor(t);
            SCOPED_TRACE("texto na linha " + std::to_string(k));
            ASSERT_NO_FATAL_FAILURE(confereNumeroNoModo(f, t, modo));
            continue;
        }
        // Each line in a block of its own, as the reader gives it.
        const QByteArray linha = test::linhaDoBloco(b);
        f.setFieldBufferView(linha.constData() + 1, b.size());
        SCOPED_TRACE("linha " + std::to_string(k));
        ASSERT_NO_FATAL_FAILURE(confereNumeroNoModo(f, text::fromWin1252(b), modo));
        f.guardaBytes();
    }
    EXPECT_EQ(std::fegetround(), antes);
}
