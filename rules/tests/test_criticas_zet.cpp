/*
 * Checks the list of validation critiques: how a critique shows the file line it came from, how
 * the list fills two kinds of grid, and who owns the items and their attached objects. The
 * Criticas fixture builds a context and a small file on disk and hands both to the list through
 * ValidadorTeste, so SetUp has to finish before a critique looks up its line, record or field. The
 * CriticasZET tests use lists with a null source, since grids and item handling need neither file
 * nor context. They fill those lists through adiciona, which derives texts and offset from the
 * line number.
 */
#include "rules/criticas_zet.h"

#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "platform/errors/errors.h"
#include "rules/fonte_contexto_validacao.h"
#include "rules/tests/contexto_avaliacao.h"
#include "rules/tests/qstring_gtest.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"
#include "util/messages.h"

#include <QFile>

#include <gtest/gtest.h>

namespace test_criticas_zet {

using namespace tavir;

namespace {

// Answers the critiques' requests for context and file name from two public members that the tests
// set directly. ctx is borrowed and has to outlive the lists that use it.
class ValidadorTeste : public TFonteContextoValidacao
{
public:
    TContextoZET *Contexto() const override { return ctx; }
    QString UltimoArquivoValidado() const override { return arquivo; }

    TContextoZET *ctx = nullptr;
    QString arquivo;
};

// Expected start of each RTF view. Entry 0 of the colour table is the automatic colour, so entry 1
// is red and entry 2 yellow, the two that \cf1 and \highlight2 pick in the expected bodies. The
// space after \fs16 ends that control word and is not text.
const char *const kCabecalho =
    R"({\rtf1\ansi\ansicpg1252\deff0\deflang1046{\fonttbl{\f0\fmodern\fcharset0 Courier New;}{\f1\fnil\fcharset0 Tahoma;}})"
    R"({\colortbl ;\red255\green0\blue0;\red255\green255\blue0;}\viewkind4\uc1\pard\f0\fs16 )";

class Criticas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::montaContextoAvaliacao(ctx);
        ctx.SeparadorLayout = s("|");
        validador.ctx = &ctx;
        validador.arquivo = test::tempDir() + QStringLiteral("/validado.txt");
        QFile f(validador.arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The offsets in the tests depend on these lengths. The first line has 50 characters plus
        // CR and LF, so the second starts at byte 52; that one has 40 plus 2, so the third starts
        // at 94. The tests pass 51 and 93, the LF just before the record. The third line carries
        // braces and a backslash because RTF gives them a meaning.
        f.write(QByteArray("|0000|01012024|31012024|EMPRESA|SP|3550308|012024|\r\n"
                           "|C100|0|P1|001|123|01012024|100,00|0,00|\r\n"
                           "|C100|1|P{2}\\|002|9|01012024|1,00|0,00|\r\n"));
    }

    ValidadorTeste validador;
    TContextoZET ctx;
};

} // namespace

TEST_F(Criticas, LineViewHighlightsTheCritiquesField)
{
    struct Caso
    {
        const char *nome;
        const char *campo;
        quint64 offset;
        const char *corpo;
        // Position and length in the plain line, counted from 1 and without RTF codes. A -7 means
        // the call must leave the caller's variable as it was.
        int offsetCampo, tamanhoCampo;
    };
    // For SER, |C100|0|P1| fills positions 1 to 11, so 001 starts at 12 with length 3. The
    // highlight also covers the separators on both sides, which the length leaves out. An offset
    // beyond the end gives a lone separator and no position, even for the known field REG.
    const Caso casos[] = {
        {"first field", "REG", 51, R"(\cf1\highlight2\ul\b |C100|\cf0\highlight0\ulnone\b0 0|P1|001|123|01012024|100,00|0,00|})",
         2, 4},
        {"middle field", "SER", 51,
         R"(|C100|0|P1\cf1\highlight2\ul\b |001|\cf0\highlight0\ulnone\b0 123|01012024|100,00|0,00|})", 12, 3},
        {"last field", "VL_DESC", 51,
         R"(|C100|0|P1|001|123|01012024|100,00\cf1\highlight2\ul\b |0,00|\cf0\highlight0\ulnone\b0 })", 36, 4},
        {"no field", "", 51, R"(|C100|0|P1|001|123|01012024|100,00|0,00|})", -7, -7},
        {"unknown field", "NAO_HA", 51, R"(|C100|0|P1|001|123|01012024|100,00|0,00|})", -7, -7},
        {"line text is not RTF", "", 93, R"(|C100|1|P\{2\}\\|002|9|01012024|1,00|0,00|})", -7, -7},
        {"offset past the file", "REG", 10000, R"(|})", -7, -7},
    };
    TCriticasZET criticas(&validador);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        criticas.Clear();
        criticas.addCritica(s("E- erro"), QString(), s("C100"), s(c.campo), QString(), QString(), 2, c.offset);
        int offsetCampo = -7, tamanhoCampo = -7;
        const QString rtf = criticas.getItem(0)->formataLinhaArquivoCritica(&ctx, offsetCampo, tamanhoCampo);
        EXPECT_EQ(rtf, s(kCabecalho) + s(c.corpo));
        EXPECT_EQ(offsetCampo, c.offsetCampo);
        EXPECT_EQ(tamanhoCampo, c.tamanhoCampo);
    }
}

// Plain text and RTF view have to agree on the position, so each case asks both. Here the braces
// and the backslash come back unescaped, as they are in the file.
TEST_F(Criticas, PlainLineGivesTheSameFieldPosition)
{
    struct Caso
    {
        const char *campo;
        quint64 offset;
        const char *linha;
        int offsetCampo, tamanhoCampo;
    };
    const Caso casos[] = {
        {"REG", 51, "|C100|0|P1|001|123|01012024|100,00|0,00|", 2, 4},
        {"SER", 51, "|C100|0|P1|001|123|01012024|100,00|0,00|", 12, 3},
        {"VL_DESC", 51, "|C100|0|P1|001|123|01012024|100,00|0,00|", 36, 4},
        {"", 93, "|C100|1|P{2}\\|002|9|01012024|1,00|0,00|", -7, -7},
        {"REG", 10000, "|", -7, -7},
    };
    TCriticasZET criticas(&validador);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.campo);
        criticas.Clear();
        criticas.addCritica(s("E- erro"), QString(), s("C100"), s(c.campo), QString(), QString(), 2, c.offset);
        int offsetCampo = -7, tamanhoCampo = -7, o = -7, t = -7;
        EXPECT_EQ(criticas.getItem(0)->linhaArquivoCritica(&ctx, offsetCampo, tamanhoCampo), s(c.linha));
        EXPECT_EQ(offsetCampo, c.offsetCampo);
        EXPECT_EQ(tamanhoCampo, c.tamanhoCampo);
        criticas.getItem(0)->formataLinhaArquivoCritica(&ctx, o, t);
        EXPECT_EQ(o, offsetCampo);
        EXPECT_EQ(t, tamanhoCampo);
    }
}

TEST_F(Criticas, LineViewRaisesWhenTheFileIsGone)
{
    // SetUp writes validado.txt, not this name. A missing file has to raise, unlike an offset past
    // the end of an existing one.
    validador.arquivo = test::tempDir() + QStringLiteral("/apagado.txt");
    TCriticasZET criticas(&validador);
    criticas.addCritica(s("E- erro"), QString(), s("C100"), s("REG"), QString(), QString(), 2, 51);
    int o = 0, t = 0;
    EXPECT_THROW(criticas.getItem(0)->formataLinhaArquivoCritica(&ctx, o, t), EInOutError);
}

TEST_F(Criticas, RecordAndFieldComeFromTheValidatorsContext)
{
    TCriticasZET criticas(&validador);
    criticas.addCritica(s("m"), QString(), s("C100"), s("SER"), QString(), QString(), 1, 0);
    // With an unknown record id the field lookup has no record to search, so both results are null
    // although SER exists in C100.
    criticas.addCritica(s("m"), QString(), s("XXXX"), s("SER"), QString(), QString(), 1, 0);
    EXPECT_EQ(criticas.getItem(0)->Registro(), ctx.Registros().getByIdRegistro(s("C100")));
    ASSERT_NE(criticas.getItem(0)->Campo(), nullptr);
    EXPECT_EQ(criticas.getItem(0)->Campo()->Id(), 4);
    EXPECT_EQ(criticas.getItem(1)->Registro(), nullptr);
    EXPECT_EQ(criticas.getItem(1)->Campo(), nullptr);
    TCriticasZET semDono(nullptr);
    semDono.addCritica(s("m"), QString(), s("C100"), s("SER"), QString(), QString(), 1, 0);
    EXPECT_EQ(semDono.getItem(0)->Registro(), nullptr);
}

namespace {

// Collects messages while it lives and puts the previous handler back on destruction, also when an
// ASSERT leaves the test early. The lambda holds this, so an instance must not be copied or moved.
struct MensagensCapturadas
{
    MensagensCapturadas()
    {
        anterior = setMessageHandler([this](const QString &m) { mensagens << m; });
    }
    ~MensagensCapturadas() { setMessageHandler(anterior); }
    QStringList mensagens;
    MessageHandler anterior;
};

void adiciona(TCriticasZET &c, std::initializer_list<quint64> linhas)
{
    for (quint64 l : linhas)
        c.addCritica(QStringLiteral("msg %1").arg(l), s("regra"), s("C100"), s("SER"), QStringLiteral("campo %1").arg(l),
                     s("001"), l, l * 10);
}

} // namespace

TEST(CriticasZET, ValidationGridShowsAtMostTheDisplayLimit)
{
    struct Caso
    {
        int limite;
        int linhasCriticas;
        bool aviso;
    };
    // Five critiques against limits below, equal to and far above that count. A limit of 5 is
    // reached exactly but cuts nothing, so it sends no warning.
    for (const Caso &c : {Caso{3, 3, true}, Caso{5, 5, false}, Caso{100000, 5, false}}) {
        SCOPED_TRACE(c.limite);
        MensagensCapturadas capturadas;
        TCriticasZET criticas(nullptr);
        EXPECT_EQ(criticas.LimiteExibicao(), 100000);
        adiciona(criticas, {1, 2, 3, 4, 5});
        criticas.setLimiteExibicao(c.limite);
        TGradeCriticas grade;
        grade.setColCount(4);
        grade.setRowCount(20);
        // Old text goes where the trailing blank row will end up, row 4 for a limit of 3, so the
        // call has to clear that row.
        grade.setCells(1, c.linhasCriticas + 1, s("antigo"));
        EXPECT_TRUE(criticas.preparaGridCriticasValidacao(grade));
        EXPECT_TRUE(grade.Enabled);
        EXPECT_TRUE(grade.Visible);
        EXPECT_EQ(grade.FixedRows, 1);
        ASSERT_EQ(grade.RowCount(), c.linhasCriticas + 2);
        ASSERT_EQ(grade.ColCount(), 4);
        const int larguras[] = {50, 500, 60, 80};
        const char *cabecalhos[] = {"Linha", "Mensagem de Erro", "Registros", "Campo"};
        for (int col = 0; col < 4; ++col) {
            EXPECT_EQ(grade.ColWidths(col), larguras[col]);
            EXPECT_EQ(grade.Cells(col, 0), s(cabecalhos[col]));
        }
        for (int k = 1; k <= c.linhasCriticas; ++k) {
            EXPECT_EQ(grade.Cells(0, k), QString::number(k));
            EXPECT_EQ(grade.Cells(1, k), QStringLiteral("msg %1").arg(k));
            EXPECT_EQ(grade.Cells(2, k), s("C100"));
            EXPECT_EQ(grade.Cells(3, k), QStringLiteral("campo %1").arg(k));
        }
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(grade.Cells(col, c.linhasCriticas + 1), QString()) << "last row empty";
        if (c.aviso)
            EXPECT_EQ(capturadas.mensagens, QStringList{s("O limite de exibição das críticas/advertências foi atingido. "
                                                          "Só serão exibidas 3 críticas/advertências")});
        else
            EXPECT_TRUE(capturadas.mensagens.isEmpty());
        // The limit affects the display alone; the list keeps its 5 critiques, whereas
        // preparaGridCriticasDigitacao empties it.
        EXPECT_EQ(criticas.Count(), 5);
    }
}

TEST(CriticasZET, EntryGridSelectsByLineAndEmptiesTheList)
{
    struct Caso
    {
        qint64 inicio, fim;
        std::vector<quint64> mostradas;
    };
    const Caso casos[] = {{10, 20, {10, 20}}, {10, -1, {}}, {-1, 20, {9, 10, 20}},
                          {-5, 100, {9, 10, 20, 21}}, {22, 30, {}}, {21, 21, {21}}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(testing::Message() << c.inicio << ".." << c.fim);
        TCriticasZET criticas(nullptr);
        adiciona(criticas, {9, 10, 20, 21});
        TGradeCriticas grade;
        grade.setColCount(3);
        grade.setRowCount(8);
        for (int r = 0; r < 8; ++r)
            grade.setCells(0, r, s("antigo"));
        const bool ok = criticas.preparaGridCriticasDigitacao(grade, c.inicio, c.fim);
        // Without a match the call returns false and changes neither list nor grid, so the
        // critiques are still there for the caller.
        if (c.mostradas.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(criticas.Count(), 4);
            EXPECT_EQ(grade.RowCount(), 8);
            EXPECT_EQ(grade.Cells(0, 5), s("antigo")) << "grid left alone";
            continue;
        }
        EXPECT_TRUE(ok);
        // Success consumes the whole list, not just what was shown: 10..20 displays two critiques
        // and also drops 9 and 21.
        EXPECT_EQ(criticas.Count(), 0);
        const int n = static_cast<int>(c.mostradas.size());
        ASSERT_EQ(grade.RowCount(), n + 2);
        ASSERT_EQ(grade.ColCount(), 2);
        EXPECT_EQ(grade.ColWidths(0), 500);
        EXPECT_EQ(grade.ColWidths(1), 80);
        EXPECT_EQ(grade.Cells(0, 0), s("Mensagem de Erro"));
        EXPECT_EQ(grade.Cells(1, 0), s("Campo"));
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(grade.Cells(0, k + 1), QStringLiteral("msg %1").arg(c.mostradas[k]));
            EXPECT_EQ(grade.Cells(1, k + 1), QStringLiteral("campo %1").arg(c.mostradas[k]));
        }
        EXPECT_EQ(grade.Cells(0, n + 1), QString());
    }
}

TEST(CriticasZET, ItemsAssignAndTheirErrors)
{
    TCriticasZET criticas(nullptr);
    adiciona(criticas, {1, 2});
    // Reading out of range gives null, while setItem raises ERangeError for the same indexes, so
    // callers of getItem have to check.
    EXPECT_EQ(criticas.getItem(-1), nullptr);
    EXPECT_EQ(criticas.getItem(2), nullptr);

    // Built with a null owner to show that setItem makes the list the owner of the stored item.
    // The offset needs more than 32 bits, so narrowing it anywhere would show.
    TCritica outra(nullptr, s("nova"), s("r"), s("C170"), s("CST"), s("cst"), s("040"), 7, 123456789012ULL);
    criticas.setItem(1, outra);
    const TCritica &c = *criticas.getItem(1);
    EXPECT_EQ(c.Owner(), &criticas);
    EXPECT_EQ(c.MensagemErro(), s("nova"));
    EXPECT_EQ(c.RegraErro(), s("r"));
    EXPECT_EQ(c.IdRegistro(), s("C170"));
    EXPECT_EQ(c.NomeCampo(), s("CST"));
    EXPECT_EQ(c.DescricaoResumida(), s("cst"));
    EXPECT_EQ(c.ConteudoCampo(), s("040"));
    EXPECT_EQ(c.NumLinhaArquivo(), 7u);
    EXPECT_EQ(c.OffsetRegistroArquivo(), 123456789012ULL);

    for (int i : {-1, 2}) {
        try {
            criticas.setItem(i, outra);
            ADD_FAILURE() << i;
        } catch (const ERangeError &e) {
            EXPECT_EQ(e.message(), s("Indice fora de faixa"));
        }
    }
    try {
        criticas.assign(nullptr);
        ADD_FAILURE();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), s("Source must be TCriticasZET"));
    }
    EXPECT_EQ(criticas.Count(), 2);

    TCriticasZET copia(nullptr);
    adiciona(copia, {5, 6, 7});
    // Each list has an owned object at item 0. Copying the pointer would leave two critiques
    // freeing the same clCritica object, so assign has to leave it behind.
    copia.getItem(0)->setObjeto(new TObjetoCriticas(clCritica));
    criticas.getItem(0)->setObjeto(new TObjetoCriticas(clCritica));
    copia.assign(&criticas);
    ASSERT_EQ(copia.Count(), 2);
    EXPECT_EQ(copia.getItem(1)->MensagemErro(), s("nova"));
    EXPECT_EQ(copia.getItem(1)->OffsetRegistroArquivo(), 123456789012ULL);
    EXPECT_EQ(copia.getItem(0)->Objeto(), nullptr) << "attached objects are not copied";
    EXPECT_EQ(copia.getItem(0)->Owner(), &copia);
    // Clearing the target before copying would empty the source too, so self-assignment needs its
    // own care.
    copia.assign(&copia);
    EXPECT_EQ(copia.Count(), 2);
}

namespace {

// Counts its living instances in a variable of the test, which therefore has to outlive them.
class ObjetoContado : public TObjetoCriticas
{
public:
    ObjetoContado(TControleLiberacao c, int &vivos) : TObjetoCriticas(c), m_vivos(vivos) { ++m_vivos; }
    ~ObjetoContado() override { --m_vivos; }

private:
    int &m_vivos;
};

} // namespace

TEST(CriticasZET, AttachedObjectsFollowTheirReleaseControl)
{
    int vivos = 0;
    // Declared outside the block so that it outlives the list: with clProprio the critiques merely
    // borrow it.
    auto proprio = std::make_unique<ObjetoContado>(clProprio, vivos);
    {
        TCriticasZET criticas(nullptr);
        adiciona(criticas, {1, 2, 3});
        criticas.getItem(0)->setObjeto(new ObjetoContado(clCritica, vivos));
        criticas.getItem(1)->setObjeto(proprio.get());
        criticas.getItem(2)->setObjeto(new ObjetoContado(clCritica, vivos));
        EXPECT_EQ(vivos, 3);
        // The borrowed object now hangs on two critiques, which works because neither frees it.
        // The count drops from 3 to 2 as item 2 frees its former clCritica object.
        criticas.getItem(2)->setObjeto(proprio.get());
        EXPECT_EQ(vivos, 2) << "a replaced owned object is freed";
        // Frees the object of item 0 and leaves proprio, hence 1. Destroying the list at the end
        // of the block must not change that.
        criticas.Clear();
        EXPECT_EQ(vivos, 1);
    }
    EXPECT_EQ(vivos, 1);
    proprio.reset();
    EXPECT_EQ(vivos, 0);
}

} // namespace test_criticas_zet
