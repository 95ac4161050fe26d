// The inventory book over a real period of the report fixture, with the inventory headers and
// items each case writes: the sections it composes, their fillers, subtotals and grand totals,
// the two first sections, the thousand mode and the sheet plan.

#include "reports/books/livro_inventario.h"

#include "reports/books/impressao_inventario.h"
#include "reports/books/rodape_relatorio.h"
#include "reports/books/tests/pdf_livro_teste.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/datamodules/trabalho_sql.h"
#include "reports/engine/tests/verificacao_plano.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace tavir::test {
namespace {

// Holds what the cases share: a report fixture with an imported period, the lookup module built on
// its data module, and the number of that period. It is costly to build, so the cases reuse one
// instance and change only rows under that period, putting the shared state back where they touch
// more than the inventory tables.
class AmbienteInventario
{
public:
    void prepara()
    {
        // The order of the next steps matters: the import yields the period number, abre takes it,
        // the lookups are built on the fixture's data module, and the inserts below are keyed by
        // that period.
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + QStringLiteral("/inventario"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        movimento = fixture::importaGuardado(*fixture, fixture::arquivoRegistrosMarco2015(testDataDir()));
        fixture->abre(movimento);
        combos = std::make_unique<TDMCombos>(&fixture->dm());
        combos->DataModuleCreate();
        // Puts the one NCM description the cases look for into the in-memory lookup. Codes left
        // out of it, such as 12345678 in a later case, serve as the example of a subtotal without
        // a description.
        if (TMemData *l = combos->Lista(QStringLiteral("mdtNCM"))) {
            l->Append();
            l->FieldByName(QStringLiteral("CODIGOALFA")).setAsString(QStringLiteral("84713012"));
            l->FieldByName(QStringLiteral("DESCRICAO")).setAsString(QStringLiteral("MAQUINAS PORTATEIS"));
            l->Post();
        }
        // One participant per document kind. The missing number is null here and an empty string
        // in the next insert, so the book meets both forms of absence. The sequences 70001, 70002,
        // 71000 onwards and 72000 onwards keep participants, products and headers apart within the
        // period.
        executa(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ, T110_CPF, "
                               "T110_IE, T110_UF) values (:M, 70001, 'INV_PJ', 'DEPOSITO PJ', '11222333000181', null, '123456789', 'MS')"),
                {{"M", movimento}});
        executa(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ, T110_CPF, "
                               "T110_IE, T110_UF) values (:M, 70002, 'INV_PF', 'JOAO DEPOSITARIO', '', '12345678909', '', 'SP')"),
                {{"M", movimento}});
        // Registers forty products, INV00 to INV39, named PRODUTO 00 to PRODUTO 39. The two-digit
        // padding has to match the one in itens(), which builds the same codes to find them.
        for (int i = 0; i < 40; ++i)
            executa(QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM) "
                                   "values (:M, :S, :C, :D)"),
                    {{"M", movimento}, {"S", 71000 + i}, {"C", QStringLiteral("INV%1").arg(i, 2, 10, QLatin1Char('0'))},
                     {"D", QStringLiteral("PRODUTO %1").arg(i, 2, 10, QLatin1Char('0'))}});
    }
    // Releases in the reverse order of construction: the lookups were built with the address of
    // the fixture's data module, so they go while it still exists.
    void encerra()
    {
        combos.reset();
        fixture.reset();
    }
    // Runs one statement in a transaction of its own and confirms it at once, so the rows are
    // already committed when the book reads them. It needs the fixture to be open.
    void executa(const QString &pSql, trabalho::Parametros pParametros = {})
    {
        TDM &dm = fixture->dm();
        trabalho::TTransacao tr(dm.sqlCon);
        trabalho::TComando(dm.sqlCon).executa(pSql, pParametros);
        tr.confirma();
    }

    // Declared before combos on purpose of lifetime: members are destroyed in reverse order, so
    // even without encerra() the lookups go before the data module they were given.
    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    std::unique_ptr<TDMCombos> combos;
    // Zero stands for no imported period; SetUp() refuses to go on with it.
    int movimento = 0;
};

//! An inventory item a case writes (values in cents).
struct TItem
{
    // The cases fill this struct with designated initializers, which C++ accepts only in
    // declaration order. Moving a field can therefore stop them from compiling.
    int Tipo = 0;
    int Posse = 0;
    // Null is written as an SQL NULL, the case of goods with no participant; otherwise it is one
    // of the codes inserted by prepara().
    const char *Participante = nullptr;
    //! Empty: a product of the register of its own.
    QString Produto = QString();
    QString Ncm = QStringLiteral("84713012");
    // The defaults agree with the fixed quantity of 10 that itens() writes: 10 x 1,00 = 10,00. A
    // case that changes only Valor leaves the unit price as it is, so the item value checked is
    // the stored one and not a product of the two.
    qint64 Valor = 1000;
    qint64 Unitario = 100;
    qint64 Icms = 0;
    // The number n given to cabecalho(); the item row gets the sequence 72000 + n, which ties it
    // to that header.
    int Cabecalho = 1;
};

// Turns cents into a database numeric of scale 2, so 1000 is stored as 10.00. Keeping the cases in
// integer cents avoids floating-point error in the expected sums.
FbValue v(qint64 c) { return FbValue::numeric(c, 2); }

// Base of the cases that check the computed book without printing it. A case writes headers and
// items through the static helpers, calls gera() and inspects the sections in the returned object.
class LivroInventario : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteInventario>::obtem(); }
    void SetUp() override
    {
        // When the framework calls SetUp(), a fatal failure here keeps the test body from running.
        // Several cases also call SetUp() by hand inside a loop, to empty the tables between
        // rounds.
        ASSERT_NE(ambiente, nullptr);
        ASSERT_NE(ambiente->movimento, 0);
        // Clears totals, details and headers in that order, so detail rows go before the header
        // whose sequence they carry. The table name is concatenated because SQL parameters cannot
        // stand for identifiers; the period is still bound.
        for (const char *t : {"T555_INVENTARIOTOTALNCM", "T554_INVENTARIOTOTALTIPOITEM", "T553_INVENTARIOTOTALPOSSUIDOR",
                              "T552_INVENTARIODETALHE", "T551_INVENTARIO"})
            ambiente->executa(QStringLiteral("delete from %1 where T000_MOVIMENTO = :M").arg(QLatin1String(t)), {{"M", ambiente->movimento}});
    }
    //! An inventory header (sequence 72000 + n).
    static void cabecalho(int n, int pIndDt, QDate pData = QDate(2014, 12, 31), qint64 pEstoque = 5000)
    {
        ambiente->executa(QStringLiteral("insert into T551_INVENTARIO (T000_MOVIMENTO, T001_SEQUENCIAL, T551_DT_INV, T551_IND_DT, T551_VL_ESTQ) "
                                         "values (:M, :S, :D, :I, :V)"),
                          {{"M", ambiente->movimento}, {"S", 72000 + n}, {"D", pData}, {"I", pIndDt}, {"V", v(pEstoque)}});
    }
    // Writes the items in list order. The header named by an item's Cabecalho should have been
    // written by the case with cabecalho().
    static void itens(const std::vector<TItem> &pItens)
    {
        // Runs over the whole list, across headers, and restarts at 1 on a new call. The braced
        // parameter list is evaluated left to right, so the ++k for N takes effect before k is
        // used for the product code: the first item gets number 1 and INV01, the fortieth gets
        // INV00, and the forty-first INV01 again. Moving the N entry after C would shift the codes
        // by one.
        int k = 0;
        for (const TItem &i : pItens)
            ambiente->executa(
                QStringLiteral("insert into T552_INVENTARIODETALHE (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T552_IND_ITEM, "
                               "T552_IND_POSSE, T552_COD_PART, T552_COD_ITEM, T552_COD_NCM, T552_UNID, T552_QTD, T552_VL_UNIT, T552_VL_ITEM, "
                               "T552_VL_ICMS_REC_I) values (:M, :S, :N, :T, :P, :PART, :C, :NCM, 'UN', 10, :VU, :VI, :IC)"),
                {{"M", ambiente->movimento}, {"S", 72000 + i.Cabecalho}, {"N", ++k}, {"T", i.Tipo}, {"P", i.Posse},
                 {"PART", i.Participante ? FbValue(QString::fromLatin1(i.Participante)) : FbValue()},
                 {"C", i.Produto.isEmpty() ? QStringLiteral("INV%1").arg(k % 40, 2, 10, QLatin1Char('0')) : i.Produto},
                 {"NCM", i.Ncm}, {"VU", v(i.Unitario)}, {"VI", v(i.Valor)}, {"IC", v(i.Icms)}});
    }
    // Gives n equal items; since their product is left empty, itens() still assigns them
    // successive product codes.
    static std::vector<TItem> repete(int n, TItem pItem = {})
    {
        return std::vector<TItem>(size_t(n), pItem);
    }
    // Computes the book's content alone, with no layout or PDF. The result is a fresh object, so
    // counters and totals from an earlier round do not leak into the next.
    static TLivroInventario gera()
    {
        TLivroInventario l;
        l.Gera(ambiente->fixture->dm(), ambiente->combos.get());
        return l;
    }
    static int conta(const std::vector<TLinhaInventario> &s, int pTipo)
    {
        return int(std::count_if(s.begin(), s.end(), [pTipo](const TLinhaInventario &l) { return l.Tipo == pTipo; }));
    }
    // Translates section positions into item type codes. The two differ because types 6 and 7 have
    // no section, so a position must go through kCodigosTipo before it is compared with a type.
    static std::vector<int> secoesComItens(const TLivroInventario &l)
    {
        std::vector<int> out;
        for (int k = 0; k < TLivroInventario::kTipos; ++k)
            if (!l.Secoes[size_t(k)].empty())
                out.push_back(TLivroInventario::kCodigosTipo[size_t(k)]);
        return out;
    }

    // One pointer for this class and the printed-book class derived from it; the static helpers
    // reach the shared environment through it.
    static inline AmbienteInventario *ambiente = nullptr;
};

TEST_F(LivroInventario, SemItensNaoHaDados)
{
    // A header with its stock value is not enough: without an item the book has no data, and -1
    // marks that there is no last section.
    cabecalho(1, 0);
    const TLivroInventario l = gera();
    EXPECT_TRUE(l.SemDados);
    EXPECT_EQ(l.UltimaSecao, -1);
    EXPECT_EQ(TLivroInventario::kSemDados, QStringLiteral("Não existem dados para impressão."));
}

TEST_F(LivroInventario, UmaSecaoPorTipoComItensETotaisNaUltima)
{
    // (item types written, sections expected)
    const std::vector<std::tuple<std::vector<int>, std::vector<int>>> casos{
        {{0, 0}, {0}}, {{9, 1}, {1, 9}}, {{6, 7, 2}, {2}}, {{8, 0, 5}, {0, 5, 8}}};
    // The types are written out of order to show that sections follow the type code: 9 then 1
    // gives sections 1 and 9. In the third round types 6 and 7 come first, yet only type 2 opens a
    // section.
    for (const auto &[tipos, esperadas] : casos) {
        SetUp();
        cabecalho(1, 0);
        std::vector<TItem> lista;
        for (int t : tipos)
            lista.push_back({.Tipo = t});
        itens(lista);
        const TLivroInventario l = gera();
        ASSERT_FALSE(l.SemDados);
        EXPECT_EQ(secoesComItens(l), esperadas);
        // Walks the empty sections too, so a grand total or closing line placed in a section
        // without items would also be caught.
        for (int k = 0; k < TLivroInventario::kTipos; ++k) {
            const auto &s = l.Secoes[size_t(k)];
            const bool ultima = k == l.UltimaSecao;
            EXPECT_EQ(conta(s, tipo_inventario::TotalGeral), ultima ? 1 : 0) << k;
            EXPECT_EQ(conta(s, tipo_inventario::Encerramento), ultima ? 1 : 0) << k;
            // A section that is not the last is padded to whole pages of 29 lines. With types 9
            // and 1, the single item of type 1 is followed by 28 fillers.
            if (!s.empty() && !ultima) {
                EXPECT_EQ(s.size() % 29, 0u) << k;
            }
        }
        // Types 6 and 7 have no section but their subtotal, with an empty description.
        for (const TLinhaInventario &t : l.Secoes[size_t(l.UltimaSecao)]) {
            if (t.Tipo != tipo_inventario::SubtotalItem)
                continue;
            if (t.CodTipoItem == 6 || t.CodTipoItem == 7) {
                EXPECT_TRUE(t.Descricao.isEmpty());
            } else {
                EXPECT_EQ(t.Descricao, TLivroInventario::DescricaoTipoItem(t.CodTipoItem));
            }
        }
    }
}

TEST_F(LivroInventario, CompletaSecoesEBlocoDeTotais)
{
    // 29 items of type 0 need no filler; 30 get 28. The last section (type 1) keeps no filler:
    // its subtotals follow its last item and blank totals lines complete the page.
    for (const auto &[n, fillers] : {std::pair{29, 0}, std::pair{30, 28}}) {
        SetUp();
        cabecalho(1, 0);
        // Sets the two sides of the page limit: 29 items fill one page exactly, while 30 leave one
        // line on a second page, which takes 28 fillers to reach 58 = 2 x 29.
        std::vector<TItem> lista = repete(n);
        // Type 1 becomes the last section and so receives the totals. Its NCM "0" differs from the
        // one of the type 0 items, which gives two NCM subtotals to compare.
        for (int i = 0; i < 3; ++i)
            lista.push_back({.Tipo = 1, .Posse = 1, .Participante = "INV_PJ", .Ncm = QStringLiteral("0")});
        itens(lista);
        const TLivroInventario l = gera();
        const auto &s0 = l.Secoes[0];
        EXPECT_EQ(conta(s0, tipo_inventario::Item), n);
        EXPECT_EQ(conta(s0, tipo_inventario::Complementar), fillers);
        const auto &s1 = l.Secoes[1];
        ASSERT_EQ(l.UltimaSecao, 1);
        EXPECT_EQ(conta(s1, tipo_inventario::Complementar), 0);
        // Stops here if the section is too short, since the checks below index it directly, both
        // from the front and from the back.
        ASSERT_GT(s1.size(), 4u);
        EXPECT_EQ(s1[2].Tipo, tipo_inventario::Item);
        EXPECT_EQ(s1[3].Tipo, tipo_inventario::SubtotalNCM);
        EXPECT_EQ(s1.back().Tipo, tipo_inventario::Encerramento);
        // The closing line is not counted in the page: the items, subtotals, grand total and blank
        // lines make 29, and the closing line comes after them as the thirtieth entry.
        // FolhasSecao(1) below is still 1.
        EXPECT_EQ((s1.size() - 1) % 29, 0u);
        EXPECT_EQ(s1[s1.size() - 2].Tipo, tipo_inventario::ComplementarTotais);
        // NCM subtotals: 84713012 with its description, 0 without; then posse, then type.
        std::vector<std::pair<QString, QString>> ncm;
        for (const TLinhaInventario &t : s1)
            if (t.Tipo == tipo_inventario::SubtotalNCM)
                ncm.emplace_back(t.CodigoNCM, t.Descricao);
        // The code 84713012 belongs to items of section 0, yet its subtotal is here: subtotals
        // cover the whole book and are placed in its last section.
        EXPECT_EQ(ncm, (std::vector<std::pair<QString, QString>>{{QStringLiteral("0"), QString()},
                                                                   {QStringLiteral("84713012"), QStringLiteral("MAQUINAS PORTATEIS")}}));
        EXPECT_EQ(l.FolhasSecao(0), (n + fillers) / 29);
        EXPECT_EQ(l.FolhasSecao(1), 1);
    }
}

TEST_F(LivroInventario, ItensSemParticipanteOuProdutoEntramNasSecoesENoTotal)
{
    cabecalho(1, 0);
    // The four type 0 items add up to 10000 + 2500 - 4000 + 50 = 8550 cents, and their ICMS to
    // 1700 - 100 = 1600. The type 6 value is large on purpose: if it leaked into the grand total,
    // the difference would be plain.
    itens({{.Valor = 10000, .Icms = 1700},                                           // own goods, no participant
           {.Produto = QStringLiteral("SEMCADASTRO"), .Valor = 2500},                // no product
           {.Posse = 2, .Participante = "INV_PF", .Valor = -4000, .Icms = -100},     // a participant by CPF
           {.Posse = 1, .Participante = "INV_PJ", .Valor = 50},
           {.Tipo = 6, .Valor = 777700}});                                           // no section
    const TLivroInventario l = gera();
    const auto &s = l.Secoes[0];
    // A query that demanded a matching participant or product would drop some of these rows and
    // give fewer than 4.
    ASSERT_EQ(conta(s, tipo_inventario::Item), 4);
    qint64 soma = 0;
    bool semDescricao = false;
    for (const TLinhaInventario &i : s)
        if (i.Tipo == tipo_inventario::Item) {
            soma += i.ValorItem;
            if (i.CodigoItem == QLatin1String("SEMCADASTRO"))
                semDescricao = i.Descricao.isEmpty();
        }
    EXPECT_TRUE(semDescricao);
    EXPECT_EQ(soma, 8550);
    EXPECT_EQ(l.Totais.Item, 8550);
    EXPECT_EQ(l.Totais.Icms, 1600);
    EXPECT_EQ(celulaValor(l.Totais.Item), QStringLiteral("85,50"));
    // The type 6 item counts only in the subtotals.
    qint64 subtotalTipos = 0;
    // With type 0 as the only type that has a section, section 0 is also the last one, so the
    // subtotals are found among its lines.
    for (const TLinhaInventario &t : s)
        if (t.Tipo == tipo_inventario::SubtotalItem)
            subtotalTipos += t.ValorItem;
    // The item-type subtotals add up to 786250 cents, while the grand total stays at 8550: the two
    // disagree by exactly the items whose type has no section.
    EXPECT_EQ(subtotalTipos, 8550 + 777700);
}

TEST_F(LivroInventario, TotalGeralNuloENegativoImpressosComoSao)
{
    // A total of zero must still print as "0,00" and not as a blank, and a negative one must keep
    // its sign: 100 - 12345 = -12245 cents, printed "-122,45".
    for (const auto &[valores, total, texto] : {std::tuple{std::vector<qint64>{500, -500}, qint64(0), "0,00"},
                                                std::tuple{std::vector<qint64>{100, -12345}, qint64(-12245), "-122,45"}}) {
        SetUp();
        cabecalho(1, 0);
        std::vector<TItem> lista;
        for (qint64 x : valores)
            lista.push_back({.Valor = x});
        itens(lista);
        const TLivroInventario l = gera();
        EXPECT_EQ(l.Totais.Item, total);
        EXPECT_EQ(celulaValor(l.Totais.Item), QString::fromLatin1(texto));
    }
}

TEST_F(LivroInventario, ModoMilDivideTudo)
{
    cabecalho(1, 0, QDate(2014, 12, 31), 123456789);
    // The unit price of 10000000000 cents, or 100.000.000,00, is what switches the thousand mode
    // on; one such value is enough to divide the whole book, the small amounts included.
    itens({{.Valor = 12345678, .Unitario = 10000000000}, {.Posse = 1, .Participante = "INV_PJ", .Valor = 999999}});
    const TLivroInventario l = gera();
    ASSERT_TRUE(l.FlagDividir);
    const auto &s = l.Secoes[0];
    EXPECT_EQ(s[0].ValorUnitario, 10000000);
    // The division drops the remainder instead of rounding: 12345678 / 1000 gives 12345, and
    // 999999 / 1000 gives 999 and not 1000.
    EXPECT_EQ(s[0].ValorItem, 12345);
    EXPECT_EQ(s[1].ValorItem, 999);
    // Lines are divided first and added afterwards. Here 12345 + 999 = 13344, whereas dividing the
    // undivided sum 13345677 would give 13345 and the total would no longer match the printed
    // lines.
    EXPECT_EQ(l.Totais.Item, 12345 + 999);
    EXPECT_EQ(l.SecaoData.front().VlEstq, 123456);
    qint64 posse = 0;
    for (const TLinhaInventarioPosse &p : l.SecaoPosse)
        if (p.Tipo == tipo_inventario::Item)
            posse += p.SubPosse;
    // The owner section and the possession subtotal below must follow the same rule of dividing
    // before adding, or the sections of one book would disagree by a cent.
    EXPECT_EQ(posse, 12345 + 999);
    EXPECT_EQ(l.TotalPosse, posse);
    for (const TLinhaInventario &t : s)
        if (t.Tipo == tipo_inventario::SubtotalPosse && t.CodPosse == QLatin1String("1")) {
            EXPECT_EQ(t.ValorItem, 999);
        }
}

TEST_F(LivroInventario, SecaoPorDataAgrupaECompletaCadaGrupo)
{
    // The headers are written with groups and dates out of order, so the result shows the book's
    // own sorting: by date indicator, then by date. Indicator 7 is outside the accepted range and
    // yields no line.
    cabecalho(1, 2, QDate(2014, 6, 30));
    cabecalho(2, 0, QDate(2014, 12, 31));
    cabecalho(3, 0, QDate(2014, 12, 30));
    cabecalho(4, 7, QDate(2014, 12, 29));
    // The double braces make a list of one default item, not an empty list. The item is there
    // because a book without items has no data to compose.
    itens({{}});
    const TLivroInventario l = gera();
    // Two groups, each padded to its own page: 2 lines + 27 fillers for indicator 0, then 1 line +
    // 28 fillers for indicator 2, so the second group starts at index 29.
    ASSERT_EQ(l.SecaoData.size(), 58u);
    EXPECT_EQ(l.SecaoData[0].IndDt, 0);
    EXPECT_EQ(l.SecaoData[0].DataInventario, QDate(2014, 12, 30));
    EXPECT_EQ(l.SecaoData[1].Tipo, tipo_inventario::Item);
    EXPECT_EQ(l.SecaoData[2].Tipo, tipo_inventario::Complementar);
    EXPECT_EQ(l.SecaoData[29].IndDt, 2);
    EXPECT_EQ(l.SecaoData[29].Descricao, TLivroInventario::DescricaoIndDt(2));
    // The sequence counts from 1 across both groups and includes the fillers, so the last of the
    // 58 lines has number 58.
    EXPECT_EQ(l.SecaoData[57].Sequencial, 58);
    for (const TLinhaInventarioData &d : l.SecaoData)
        EXPECT_NE(d.IndDt, 7);
    EXPECT_EQ(l.FolhasData(), 2);
}

TEST_F(LivroInventario, SecaoPorProprietarioPossuidor)
{
    // (possession indicators of five lines each, fillers); with no indicator of 0 to 2 the total
    // line and 28 fillers make the one page.
    for (const auto &[posses, fillers] :
         {std::pair{std::vector<int>{0}, 23}, std::pair{std::vector<int>{2, 1}, 17}, std::pair{std::vector<int>{}, 28}}) {
        SetUp();
        std::vector<TItem> lista;
        if (posses.empty()) {
            cabecalho(1, 0);
            // Possession 5 gives the book an item, and therefore data, but matches none of the
            // indicators that form owner lines.
            lista.push_back({.Posse = 5});
        }
        int n = 0;
        for (int p : posses)
            for (int i = 0; i < 5; ++i) {
                ++n;
                // Gives each item a header and a date of its own, so the five items of an
                // indicator stay five separate lines although they share two participants.
                cabecalho(n, 0, QDate(2014, 12, n));
                // The amounts grow with n, so a lost or repeated line changes the sum. In the
                // round {2, 1}, possession 2 takes the amounts 100 to 500 and possession 1 takes
                // 600 to 1000, 5500 cents in total.
                lista.push_back({.Posse = p, .Participante = i % 2 ? "INV_PF" : "INV_PJ", .Valor = 100 * n, .Cabecalho = n});
            }
        itens(lista);
        const TLivroInventario l = gera();
        const auto &s = l.SecaoPosse;
        int participantes = 0, brancos = 0, grupos = 0, totais = 0;
        qint64 soma = 0;
        for (const TLinhaInventarioPosse &p : s) {
            participantes += p.Tipo == tipo_inventario::Item;
            brancos += p.Tipo == tipo_inventario::Complementar;
            totais += p.Tipo == tipo_inventario::Total;
            // A group is a flag on a line and not a line of its own, which is why the size checked
            // below has no term for groups. It still takes room on the page: 5 lines + 1 group + 1
            // total + 23 fillers = 30, and 10 + 2 + 1 + 17 = 30.
            grupos += p.Grupo;
            if (p.Tipo == tipo_inventario::Item)
                soma += p.SubPosse;
        }
        const int r = int(posses.size()) * 5;
        EXPECT_EQ(participantes, r);
        EXPECT_EQ(totais, 1);
        EXPECT_EQ(grupos, int(posses.size()));
        EXPECT_EQ(brancos, fillers);
        EXPECT_EQ(int(s.size()), r + 1 + fillers);
        EXPECT_EQ(l.FolhasPosse(), 1);
        EXPECT_EQ(l.TotalPosse, soma);
        // Indicators in the order 0, 1, 2; the total carries the date of the last group line.
        for (size_t i = 1; i < size_t(r); ++i)
            EXPECT_LE(s[i - 1].IndPosse, s[i].IndPosse);
        // Searches from the end to find the last group. When no group exists there is no date to
        // carry, and the total's date must be empty.
        const auto ultimoGrupo = std::find_if(s.rbegin(), s.rend(), [](const TLinhaInventarioPosse &p) { return p.Grupo; });
        if (ultimoGrupo != s.rend()) {
            EXPECT_EQ(l.DataTotalPosse, ultimoGrupo->DataInventario.toString(QStringLiteral("dd/MM/yyyy")));
        } else {
            EXPECT_TRUE(l.DataTotalPosse.isEmpty());
        }
        for (const TLinhaInventarioPosse &p : s)
            if (p.Nome == QLatin1String("JOAO DEPOSITARIO")) {
                EXPECT_EQ(celulaCnpjCpf(p.CnpjCpf), QStringLiteral("123.456.789-09"));
            }
    }
}

TEST_F(LivroInventario, PlanoDeFolhas)
{
    cabecalho(1, 0);
    // Thirty items spill one line onto a second sheet; the type 9 item adds a last section whose
    // item and totals fit on one.
    std::vector<TItem> lista = repete(30);
    lista.push_back({.Tipo = 9});
    itens(lista);
    const TLivroInventario l = gera();
    // Terms 2, by date 1, by owner 1, type 0: 2 sheets, type 9: 1.
    EXPECT_EQ(l.TotalFolhas(), 7);
    EXPECT_EQ(l.RotuloFolha(3), QStringLiteral("3/7"));
    // The items in one query, the three subtotals, the headers by date and the owner section:
    // the count does not grow with the items or their types.
    EXPECT_EQ(l.QuantidadeConsultas, 6);
}

// ---- the printed book ------------------------------------------------------------------------------

//! The book prepared, laid out and composed; the page texts from its plan.
struct TDocumentoInventario
{
    // The book is kept alive along with the plan because Dados() and the composition callback both
    // read from it.
    std::unique_ptr<TLivroInventarioSemJanela> Livro;
    TRelatorio Vazio;
    TRelatorioComposto Composto;
    TPlanoRelatorio Plano;
    // Indexed from 0, while textoPdf() counts PDF pages from 1: Paginas[3] is page 4 of the file.
    QStringList Paginas;
    const TLivroInventario &Dados() const { return Livro->Inventario().Dados; }
    //! Pages holding the text.
    std::vector<int> paginasCom(const QString &pTexto) const
    {
        // The indexes come out in page order, so a case can compare the whole vector, which also
        // proves that no further page holds the text.
        std::vector<int> out;
        for (int p = 0; p < Paginas.size(); ++p)
            if (Paginas[p].contains(pTexto))
                out.push_back(p);
        return out;
    }
};

// Adds printing to the base cases: imprime() carries the same data through layout and composition
// and returns the page texts.
class LivroInventarioImpresso : public LivroInventario
{
protected:
    void SetUp() override
    {
        LivroInventario::SetUp();
        // Removes the footer records of the shared period, so a transmission written by one case
        // does not suppress the draft notice in another.
        ambiente->fixture->limpaRodape(ambiente->movimento);
    }
    static std::unique_ptr<TDocumentoInventario> imprime(const QString &pPdf = QString())
    {
        // Allocated on the heap because the callback below keeps a raw pointer to it; returning
        // the unique_ptr moves the pointer and leaves the object where it is.
        auto d = std::make_unique<TDocumentoInventario>();
        d->Livro = std::make_unique<TLivroInventarioSemJanela>(&ambiente->fixture->dm(), ambiente->combos.get());
        // The order counts: the data is prepared first, then the layout is built from it, and the
        // callback is set before Composto.prepara() so that the sections are there to be composed.
        // With no items this call throws and no document is returned.
        d->Livro->Prepara();
        d->Livro->montaRelatorio(d->Vazio);
        TDocumentoInventario *p = d.get();
        d->Composto.OnAddReports = [p](TRelatorioComposto &c) { p->Livro->compoe(c, p->Vazio); };
        d->Plano = d->Composto.prepara();
        for (int i = 0; i < d->Plano.quantidadePaginas(); ++i)
            d->Paginas << d->Plano.textoPagina(i);
        // The PDF is written only for cases that name one; the others check the plan's text, which
        // needs no rendering.
        if (!pPdf.isEmpty())
            renderizaPDF(d->Plano, tempDir() + QLatin1Char('/') + pPdf);
        return d;
    }
    // The line breaks on both sides demand a label alone on its line; without them "1/12" would
    // also match inside "11/12".
    static QString rotulo(int k, int n) { return QStringLiteral("\n%1/%2\n").arg(k).arg(n); }
};

TEST_F(LivroInventarioImpresso, ComposicaoFolhasERotulos)
{
    struct Caso
    {
        std::vector<int> tipos;
        std::vector<const char *> itens;  // the "ITEM:" of each analytic section
    };
    const std::vector<Caso> casos{{{0, 0}, {"ITEM: Mercadoria"}}, {{9, 1}, {"ITEM: Matéria-prima (MP)", "ITEM: Outros"}}};
    for (const Caso &k : casos) {
        SetUp();
        cabecalho(1, 0);
        std::vector<TItem> lista;
        for (int t : k.tipos)
            lista.push_back({.Tipo = t});
        itens(lista);
        auto d = imprime();
        const int secoes = int(k.itens.size());
        // Opening term, the two sections, a left and a right page per analytic sheet, closing term.
        ASSERT_EQ(d->Plano.quantidadePaginas(), 3 + 2 * secoes + 1);
        // Sheets and pages are different counts. With one analytic section there are 2 + 2 + 1 = 5
        // sheets on 6 pages, with two there are 6 sheets on 8 pages, since the left and right
        // pages of an analytic sheet share a number.
        const int n = 2 + 2 + secoes;
        EXPECT_EQ(d->Plano.quantidadeFolhas(), n);
        EXPECT_EQ(d->Dados().TotalFolhas(), n);
        // The total also has to reach the data module, and it must be the number of sheets, not of
        // pages.
        EXPECT_EQ(ambiente->fixture->dm().RelTotPag, n);
        const QStringList &pg = d->Paginas;
        EXPECT_TRUE(pg[0].contains(QStringLiteral("LIVRO REGISTRO DE INVENTARIO(RI), MODELO 07")));
        EXPECT_TRUE(pg[0].contains(rotulo(1, n)));
        EXPECT_TRUE(pg[1].contains(QStringLiteral("ESTOQUE POR DATA")));
        EXPECT_TRUE(pg[1].contains(rotulo(2, n)));
        EXPECT_TRUE(pg[2].contains(QStringLiteral("ESTOQUE POR PROPRIETÁRIO x POSSUIDOR")));
        EXPECT_TRUE(pg[2].contains(rotulo(3, n)));
        for (int s = 0; s < secoes; ++s) {
            // Pages 0 to 2 hold the opening term and the two first sections, so the pair of
            // section s starts at 3 + 2s. For s = 1 the pages are 5 and 6, both labelled as sheet
            // 5.
            const QString &esq = pg[3 + 2 * s], &dir = pg[4 + 2 * s];
            EXPECT_TRUE(esq.contains(QStringLiteral("INVENTÁRIO ANALÍTICO")));
            EXPECT_TRUE(esq.contains(QString::fromUtf8(k.itens[size_t(s)]))) << k.itens[size_t(s)];
            EXPECT_TRUE(dir.contains(QStringLiteral("TRIBUTOS NÃO-CUMULATIVOS")));
            // A left page and its right page are one sheet.
            EXPECT_TRUE(esq.contains(rotulo(4 + s, n)));
            EXPECT_TRUE(dir.contains(rotulo(4 + s, n)));
        }
        // The totals block only after the last section.
        EXPECT_EQ(d->paginasCom(QStringLiteral("TOTAL DO ESTOQUE EM 31/12/2014")), std::vector<int>{1 + 2 * secoes});
        EXPECT_EQ(d->paginasCom(QStringLiteral("SUBTOTAL POR NCM")), std::vector<int>{1 + 2 * secoes});
        const QString &fim = pg.back();
        EXPECT_TRUE(fim.contains(QStringLiteral("ESTE LIVRO REGISTRO DE INVENTARIO(RI), MODELO 07, CONTÉM %1 FOLHAS NUMERADAS AUTOMATICAMENTE.").arg(n)));
        EXPECT_TRUE(fim.contains(rotulo(n, n)));
        // No page payloads: the book's pages have no symbol, and the notice follows the period.
        for (int p = 1; p + 1 < d->Plano.quantidadePaginas(); ++p) {
            EXPECT_TRUE(d->Plano.simboloPagina(p).isEmpty()) << p;
            EXPECT_TRUE(pg[p].contains(QStringLiteral("RASCUNHO SEM VALOR FISCAL:"))) << p;
            EXPECT_FALSE(pg[p].contains(TLivroInventario::kValoresDivididos)) << p;
        }
    }
}

TEST_F(LivroInventarioImpresso, PaginasIntermediariasDasSecoesTemCabecalhoERotulo)
{
    // Two date groups (0 and 2), 29 owner lines under two indicators (two printed pages: 29 rows,
    // the total and two group lines), 30 items of type 0 (two sheets) and 3 of type 1 (the last
    // section).
    cabecalho(1, 2, QDate(2014, 6, 30));
    std::vector<TItem> lista;
    // Fourteen headers with two participants give 28 owner lines, 14 under possession 0 (02/12 to
    // 08/12) and 14 under possession 1 (09/12 to 15/12).
    for (int h = 2; h <= 15; ++h) {
        cabecalho(h, 0, QDate(2014, 12, h));
        for (const char *part : {"INV_PJ", "INV_PF"})
            lista.push_back({.Posse = h <= 8 ? 0 : 1, .Participante = part, .Valor = 100, .Cabecalho = h});
    }
    // These two bring type 0 from 28 to 30 items, enough for a second sheet. Having no
    // participant, they join the three type 1 items of the same header in a single own-goods line:
    // 2 + 0 + 3 x 500 = 1502 cents, the 29th owner line.
    lista.push_back({.Valor = 2, .Cabecalho = 1});
    lista.push_back({.Valor = 0, .Cabecalho = 1});
    for (int i = 0; i < 3; ++i)
        lista.push_back({.Tipo = 1, .Valor = 500});
    itens(lista);
    auto d = imprime(QStringLiteral("inventario_paginas.pdf"));
    const TLivroInventario &l = d->Dados();
    ASSERT_EQ(l.FolhasData(), 2);
    ASSERT_EQ(l.FolhasPosse(), 2);
    ASSERT_EQ(l.FolhasSecao(0), 2);
    ASSERT_EQ(l.FolhasSecao(1), 1);
    // Sheets: the two terms, two by date, two by owner, two of type 0 and one of type 1. The pages
    // below come to 12 because the three analytic sheets take two pages each.
    const int n = 2 + 2 + 2 + 2 + 1;
    ASSERT_EQ(d->Plano.quantidadeFolhas(), n);
    ASSERT_EQ(d->Plano.quantidadePaginas(), 1 + 2 + 2 + 4 + 2 + 1);
    verificaRelatorio(d->Plano, QStringLiteral("livro_inventario"), 5);
    gravaFiguraPagina(d->Plano, 1, QStringLiteral("livro_inventario_por_data"));
    const QStringList &pg = d->Paginas;
    // Each date group on its page with its header.
    EXPECT_TRUE(pg[1].contains(TLivroInventario::DescricaoIndDt(0)));
    EXPECT_TRUE(pg[2].contains(TLivroInventario::DescricaoIndDt(2)));
    EXPECT_FALSE(pg[1].contains(TLivroInventario::DescricaoIndDt(2)));
    for (int p : {3, 4}) {
        EXPECT_TRUE(pg[p].contains(QStringLiteral("ESTOQUE POR PROPRIETÁRIO x POSSUIDOR"))) << p;
        EXPECT_TRUE(pg[p].contains(QStringLiteral("NOME EMPRESARIAL"))) << p;
    }
    // "TOTAL EM": the date of the last group line (indicator 1 from 09/12) and the sum of the
    // lines (28 of 1,00 and the own goods' line of 15,02).
    EXPECT_EQ(d->paginasCom(QStringLiteral("TOTAL EM ")), std::vector<int>{4});
    // 28 x 1,00 + 15,02 = 43,02. The total appears on the second owner page alone, so the first
    // one must not close with a partial sum.
    EXPECT_TRUE(pg[4].contains(QStringLiteral("\nTOTAL EM 09/12/2014\n43,02\n"))) << pg[4].toStdString();
    EXPECT_TRUE(pg[3].contains(QStringLiteral("\nJOAO DEPOSITARIO\n123.456.789-09\n")));
    EXPECT_EQ(d->paginasCom(QStringLiteral("Item de propriedade do informante em posse de terceiros")).front(), 3);
    // The sheet of every page, the intermediate ones included.
    const std::vector<int> folhas{1, 2, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9};
    for (int p = 0; p < int(folhas.size()); ++p)
        EXPECT_TRUE(pg[p].contains(rotulo(folhas[size_t(p)], n))) << "página " << p + 1;
    // The second sheet of type 0 keeps its header.
    EXPECT_TRUE(pg[7].contains(QStringLiteral("ITEM: Mercadoria")));
    EXPECT_TRUE(pg[8].contains(QStringLiteral("TRIBUTOS NÃO-CUMULATIVOS")));
    // The PDF reads back the same: the closing sentence and a label of an intermediate page.
    EXPECT_TRUE(textoPdf(tempDir() + QStringLiteral("/inventario_paginas.pdf"), 12).contains(QStringLiteral("CONTÉM 9 FOLHAS")));
    const QString segunda = textoPdf(tempDir() + QStringLiteral("/inventario_paginas.pdf"), 8);
    EXPECT_TRUE(segunda.contains(QStringLiteral("FOLHA    :      7/9"))) << segunda.toStdString();
    EXPECT_TRUE(segunda.contains(QStringLiteral("INVENTÁRIO ANALÍTICO")));
}

TEST_F(LivroInventarioImpresso, CelulasSubtotaisETotalGeral)
{
    cabecalho(1, 0);
    // Each item has a part: a CPF holder, a CNPJ holder with a blank NCM and a negative value, a
    // code missing from the product register, and a type without a section. The type 7 item shares
    // its NCM with the first, so that NCM's subtotal mixes both.
    itens({{.Posse = 2, .Participante = "INV_PF", .Valor = 100, .Icms = 30},
           {.Posse = 1, .Participante = "INV_PJ", .Ncm = QStringLiteral("0"), .Valor = -12345},
           {.Produto = QStringLiteral("SEMCADASTRO"), .Ncm = QStringLiteral("12345678"), .Valor = 250},
           {.Tipo = 7, .Valor = 4400}});
    auto d = imprime(QStringLiteral("inventario_celulas.pdf"));
    ASSERT_EQ(d->Plano.quantidadePaginas(), 6);
    const QString pdf = tempDir() + QStringLiteral("/inventario_celulas.pdf");
    const QString esq = textoPdf(pdf, 4), dir = textoPdf(pdf, 5);
    // Returns the first line holding the text, with runs of spaces collapsed so that column gaps
    // do not matter. When nothing matches it returns an empty string, which passes a negative
    // check; that is why such checks are paired here with one that needs content.
    const auto linhaCom = [](const QString &t, const QString &trecho) {
        for (const QString &l : t.split(QLatin1Char('\n')))
            if (l.simplified().contains(trecho))
                return l.simplified();
        return QString();
    };
    // A CPF by its own mask, a CNPJ by its own, the NCM masked and blank for "0".
    EXPECT_TRUE(linhaCom(esq, QStringLiteral("123.456.789-09")).contains(QStringLiteral("8471.30.12")));
    const QString pj = linhaCom(esq, QStringLiteral("11.222.333/0001-81"));
    EXPECT_FALSE(pj.isEmpty());
    // Starting with the item code shows that the NCM column before it is blank for "0".
    EXPECT_TRUE(pj.startsWith(QStringLiteral("INV"))) << pj.toStdString();
    // The item without product: its code, no description.
    const QString semProduto = linhaCom(esq, QStringLiteral("SEMCADASTRO"));
    EXPECT_FALSE(semProduto.contains(QStringLiteral("PRODUTO")));
    EXPECT_TRUE(semProduto.startsWith(QStringLiteral("1234.56.78 SEMCADASTRO")));
    // Subtotals: an NCM outside the lookup without description, "0" blank, types 6 and 7 only here.
    EXPECT_EQ(linhaCom(esq, QStringLiteral("SUBTOTAL POR NCM : 8471")), QStringLiteral("SUBTOTAL POR NCM : 8471.30.12 MAQUINAS PORTATEIS"));
    EXPECT_EQ(linhaCom(esq, QStringLiteral("SUBTOTAL POR NCM : 1234")), QStringLiteral("SUBTOTAL POR NCM : 1234.56.78"));
    EXPECT_EQ(d->Paginas[3].count(QStringLiteral("SUBTOTAL POR NCM")), 3);
    EXPECT_TRUE(d->Paginas[3].contains(QStringLiteral("SUBTOTAL POR POSSE : Item de propriedade de terceiros em posse do informante")));
    EXPECT_TRUE(d->Paginas[3].contains(QStringLiteral("SUBTOTAL POR ITEM  : \n")));
    // The type 7 item only in its item-type subtotal (and in the NCM and possession ones).
    EXPECT_EQ(dir.count(QStringLiteral("44,00")), 1);
    EXPECT_EQ(linhaCom(dir, QStringLiteral("45,00")), QStringLiteral("- - - 45,00 - - - - - -"));
    // The first subtotal line follows the last item line, and blank totals lines fill the page.
    const QStringList linhas = esq.split(QLatin1Char('\n'));
    // The loop keeps overwriting ultimoItem, so it ends on the last item line, while
    // primeiroSubtotal is set once, on the first match. The -1 marks what has not been found yet.
    int ultimoItem = -1, primeiroSubtotal = -1;
    for (int i = 0; i < linhas.size(); ++i) {
        if (linhas[i].contains(QStringLiteral("SEMCADASTRO")) || linhas[i].contains(QStringLiteral("PRODUTO")))
            ultimoItem = i;
        if (primeiroSubtotal < 0 && linhas[i].contains(QStringLiteral("SUBTOTAL")))
            primeiroSubtotal = i;
    }
    EXPECT_EQ(primeiroSubtotal, ultimoItem + 1) << esq.toStdString();
    EXPECT_EQ(d->Dados().FolhasSecao(0), 1);
    // The grand total is the sum of the printed item lines (the own goods without participant
    // included), negative as it is; a zero tax prints "0,00".
    const QString total = linhaCom(dir, QStringLiteral("-119,95 0,30"));
    // 1,00 - 123,45 + 2,50 = -119,95; the 44,00 of type 7 stays out. The tax column holds the 0,30
    // of the first item.
    EXPECT_EQ(total, QStringLiteral("- - - -119,95 0,30 0,00 0,00 0,00 0,00 -")) << dir.toStdString();
    EXPECT_EQ(d->Dados().Totais.Item, 100 - 12345 + 250);
}

TEST_F(LivroInventarioImpresso, ModoMilEmTodasAsPaginasETermos)
{
    cabecalho(1, 0, QDate(2014, 12, 31), 123456789);
    itens({{.Valor = 12345678, .Unitario = 10000000000}, {.Posse = 1, .Participante = "INV_PJ", .Valor = 999999}});
    auto d = imprime();
    // The mode is published on the data module as well as in the book's own data.
    ASSERT_TRUE(ambiente->fixture->dm().FlagDividirRel);
    ASSERT_EQ(d->Paginas.size(), 6);
    for (int p = 0; p < d->Paginas.size(); ++p)
        EXPECT_TRUE(d->Paginas[p].contains(QStringLiteral("\nValores divididos por mil\n"))) << p;
    // Amounts are divided in cents and formatted afterwards: 123456789 becomes 123456 and prints
    // as "1.234,56".
    EXPECT_TRUE(d->Paginas[1].contains(QStringLiteral("\n1.234,56\n")));
    EXPECT_TRUE(d->Paginas[2].contains(QStringLiteral("\n9,99\n")));
    EXPECT_TRUE(d->Paginas[4].contains(QStringLiteral("\n100.000,00\n")));
    EXPECT_TRUE(d->Paginas[4].contains(QStringLiteral("\n123,45\n")));
    // The printed total is 123,45 + 9,99, the sum of the lines as shown on the page.
    EXPECT_TRUE(d->Paginas[4].contains(QStringLiteral("\n133,44\n")));
}

TEST_F(LivroInventarioImpresso, PeriodoTransmitidoSemAvisoDeRascunho)
{
    cabecalho(1, 0);
    itens({{}});
    // The transmission is recorded against a generation of this period, so the inner call has to
    // create that first.
    ambiente->fixture->gravaTransmissao(ambiente->fixture->gravaGeracaoDoMovimento(ambiente->movimento),
                                        QStringLiteral("12345678.123456.1234"),
                                        QDateTime(QDate(2015, 3, 25), QTime(9, 5, 7)));
    auto d = imprime();
    ASSERT_EQ(d->Paginas.size(), 6);
    EXPECT_TRUE(d->paginasCom(QStringLiteral("RASCUNHO")).empty());
    // Still no payload on the book's pages.
    for (int p = 1; p < 5; ++p)
        EXPECT_TRUE(d->Plano.simboloPagina(p).isEmpty()) << p;
    // Puts the shared period back to not transmitted for whatever runs next; SetUp() does the same
    // for the cases of this class.
    ambiente->fixture->limpaRodape(ambiente->movimento);
}

TEST_F(LivroInventarioImpresso, ContribuintePorCpf)
{
    cabecalho(1, 0);
    itens({{}});
    QString cnpj;
    // Kept as a database value and not as a string, so that a null CPF is restored as null and not
    // as an empty string.
    FbValue cpf;
    {
        TDM &dm = ambiente->fixture->dm();
        trabalho::TComando(dm.sqlCon).linhas(QStringLiteral("select T101_CNPJ, T101_CPF from T101_IDENTIFICACAO where T000_MOVIMENTO = :M"),
                                             {{"M", ambiente->movimento}}, [&](const TDataSet &d) {
                                                 cnpj = d.FieldByName(QStringLiteral("T101_CNPJ")).AsString();
                                                 const TField &c = d.FieldByName(QStringLiteral("T101_CPF"));
                                                 cpf = c.IsNull() ? FbValue() : FbValue(c.AsString());
                                             });
    }
    // Checks that there is a CNPJ to give back before the shared period is changed.
    ASSERT_FALSE(cnpj.isEmpty());
    ambiente->executa(QStringLiteral("update T101_IDENTIFICACAO set T101_CNPJ = '', T101_CPF = '12345678909' where T000_MOVIMENTO = :M"),
                      {{"M", ambiente->movimento}});
    auto d = imprime();
    // The original identification is restored before the next assertion, because a fatal one
    // leaves the test at once and the other cases would inherit the CPF taxpayer.
    ambiente->executa(QStringLiteral("update T101_IDENTIFICACAO set T101_CNPJ = :C, T101_CPF = :P where T000_MOVIMENTO = :M"),
                      {{"M", ambiente->movimento}, {"C", cnpj}, {"P", cpf}});
    ASSERT_EQ(d->Paginas.size(), 6);
    // The two first sections show an empty CNPJ; the analytic ones the CPF.
    for (int p : {1, 2})
        EXPECT_TRUE(d->Paginas[p].contains(QStringLiteral("\nCNPJ:\n\n"))) << p;
    for (int p : {3, 4})
        EXPECT_TRUE(d->Paginas[p].contains(QStringLiteral("\nCPF:\n123.456.789-09\n"))) << p;
    EXPECT_TRUE(ambiente->fixture->dm().FlagRelatorioCriado);
}

TEST_F(LivroInventarioImpresso, SemCabecalhoDeDataValidaASecaoPorDataFicaDeFora)
{
    // The only header has a date indicator outside 0 to 3: no section by date, and the sheets
    // still agree with the plan.
    cabecalho(1, 7);
    itens({{}});
    auto d = imprime();
    // Opening term, owner section, the two analytic pages and closing term: 5 pages on 4 sheets.
    ASSERT_EQ(d->Plano.quantidadePaginas(), 5);
    EXPECT_EQ(d->Plano.quantidadeFolhas(), 4);
    EXPECT_EQ(d->Dados().TotalFolhas(), 4);
    EXPECT_TRUE(d->paginasCom(QStringLiteral("ESTOQUE POR DATA")).empty());
    // With the section by date gone, the owner section moves up to the page right after the
    // opening term.
    EXPECT_EQ(d->paginasCom(QStringLiteral("ESTOQUE POR PROPRIETÁRIO x POSSUIDOR")), std::vector<int>{1});
    EXPECT_TRUE(d->Paginas[4].contains(QStringLiteral("CONTÉM 4 FOLHAS")));
}

// 09012100 printed "9012.10.0": the numeric column gives the code back without its leading zero.
TEST_F(LivroInventarioImpresso, NcmComZeroAEsquerdaImpressoComSeusOitoDigitos)
{
    cabecalho(1, 0);
    // The codes start with zero, which a numeric column does not keep: 09012100 comes back as
    // 9012100 and has to be padded to eight digits before the mask is applied. The products are
    // unregistered, so the item code follows the NCM directly in the text.
    itens({{.Produto = QStringLiteral("CAFE01"), .Ncm = QStringLiteral("09012100"), .Valor = 300},
           {.Produto = QStringLiteral("ANIMAL01"), .Ncm = QStringLiteral("01012100"), .Valor = 200}});
    auto d = imprime(QStringLiteral("inventario_ncm.pdf"));
    const QString pdf = tempDir() + QStringLiteral("/inventario_ncm.pdf");
    QString esq;
    // Joins the text of the whole PDF, so the item lines and the subtotals are found wherever they
    // fall, and the absence checked at the end holds for the entire book.
    for (int p = 1; p <= d->Plano.quantidadePaginas(); ++p)
        esq += textoPdf(pdf, p);
    const QString texto = esq.simplified();
    EXPECT_TRUE(texto.contains(QStringLiteral("0901.21.00 CAFE01"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("0101.21.00 ANIMAL01"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("SUBTOTAL POR NCM : 0901.21.00"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("SUBTOTAL POR NCM : 0101.21.00"))) << texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("9012.10.0")));
}

TEST_F(LivroInventarioImpresso, SemItensNaoHaLivro)
{
    cabecalho(1, 0);
    // A type without a section does not count as data by itself: it would only ever appear in
    // subtotals, so preparing the book must fail just as with no items.
    itens({{.Tipo = 6}});
    TLivroInventarioSemJanela l(&ambiente->fixture->dm(), ambiente->combos.get());
    // Calls Prepara() directly instead of imprime(), to check the state of the book object after
    // the exception: it must not count as prepared.
    try {
        l.Prepara();
        FAIL() << "sem itens o livro não se prepara";
    } catch (const ESemDadosLivro &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Não existem dados para impressão."));
    }
    EXPECT_FALSE(l.Preparado());
}

TEST(CelulasInventario, Mascaras)
{
    // Covers the code with its zero, without it and with spaces around it: " 1012100 " is trimmed,
    // padded to 01012100 and masked. A "0" or a blank stands for no NCM and must not be padded
    // into 0000.00.00.
    const std::vector<std::pair<QString, QString>> ncm{
        {QStringLiteral("84713012"), QStringLiteral("8471.30.12")}, {QStringLiteral("0"), QString()}, {QStringLiteral(" "), QString()},
        {QStringLiteral("9012100"), QStringLiteral("0901.21.00")},  {QStringLiteral("09012100"), QStringLiteral("0901.21.00")},
        {QStringLiteral(" 1012100 "), QStringLiteral("0101.21.00")}};
    for (const auto &[e, s] : ncm)
        EXPECT_EQ(celulaNcm(e), s) << e.toStdString();
    const std::vector<std::pair<QString, QString>> doc{{QStringLiteral("11222333000181"), QStringLiteral("11.222.333/0001-81")},
                                                       {QStringLiteral("12345678909"), QStringLiteral("123.456.789-09")},
                                                       {QString(), QString()}};
    for (const auto &[e, s] : doc)
        EXPECT_EQ(celulaCnpjCpf(e), s) << e.toStdString();
    TLivroInventario l;
    // Reads decimal text into cents and cuts the extra digits toward zero: 12.3456 gives 1234, and
    // -0.019 gives -1 where rounding down would give -2.
    EXPECT_EQ(l.VerificaValor(QStringLiteral("12.3456")), 1234);
    EXPECT_EQ(l.VerificaValor(QStringLiteral("-0.019")), -1);
    EXPECT_FALSE(l.FlagDividir);
    // Tests both sides of the limit of the thousand mode on one object, the smaller value first,
    // so that the flag can be traced to the last call. 99999999.99 leaves it off and 100000000.00
    // turns it on; the returned value is still undivided.
    EXPECT_EQ(l.VerificaValor(QStringLiteral("99999999.99")), 9999999999);
    EXPECT_FALSE(l.FlagDividir);
    EXPECT_EQ(l.VerificaValor(QStringLiteral("100000000.00")), 10000000000);
    EXPECT_TRUE(l.FlagDividir);
}

} // namespace
} // namespace tavir::test
