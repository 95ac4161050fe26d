// The incentive entries view over an open period of a real database, offscreen: empty grids and
// child filters of a period without entries, an entry listed under each of its sub-apurações
// with only that sub-apuração's items and partial values, a benefit page without its benefit,
// the view closed when the calculations fail, the column filters of the page left dropped, and
// the item form's code from the item registry.

#include "database/datamodules/trabalho_sql.h"
#include "database/layout_tables.h"
#include "database/schema.h"
#include "documents/gravacao_pendentes.h"
#include "forms/entry/frm_qaf_lanc.h"
#include "layout/contexto_zet.h"
#include "forms/entry/grade_filho_agrupada.h"
#include "forms/entry/tests/lancamentos_teste.h"
#include "platform/ui/editores_dados.h"

#include <QAction>
#include <QDir>
#include <QKeyEvent>
#include <QTabBar>
#include <QScrollBar>
#include <QTreeView>

#include <cstdlib>

namespace tavir::test {
namespace {

// Rows go into the tables by plain SQL, and in these tests every insert comes before the view
// opens. The calculation hook is replaced, so a test decides whether the calculations succeed and
// can count how often they ran.
class QAFLancamentos : public Lancamentos
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, and the hook is then set over whatever it left in the
        // catalogue.
        Lancamentos::SetUp();
        // The lambda reads the members through this when it is called, not when it is set: a test
        // may still change calculosOk after SetUp, as long as it does so before opening the view.
        catalogo.ExecutaCalculosAutomaticos = [this] {
            ++calculos;
            return calculosOk;
        };
    }
    // Every %1 of the statement becomes the movement m. The text is taken as UTF-8 so that
    // accented literals reach the database whole.
    QString sql(const char *s) const { return QString::fromUtf8(s).arg(m); }
    //! An industry benefit with sub-apuração 2 and a distribution-centre one with 3.
    void beneficios(bool pIndustria = true)
    {
        // T002_1_INCREMENTO ties a sub-apuração to its benefit. With pIndustria false only benefit
        // 2 is written, still under increment 2, so the industry page has no benefit while the
        // distribution centre's keeps its own.
        QStringList l;
        if (pIndustria)
            l << sql("insert into T831_QAFBENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T831_IND_BF) "
                     "values (%1, 1, 1, 1)")
              << sql("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                     "T832_IND_AP) values (%1, 1, 1, 1, 2)");
        l << sql("insert into T831_QAFBENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T831_IND_BF) "
                 "values (%1, 1, 2, 4)")
          << sql("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                 "T832_IND_AP) values (%1, 1, 2, 1, 3)");
        executa(l);
    }
    //! An incentive entry (operation 0 entry, 1 exit) of number pNumero.
    void lancamento(int pIncremento, int pOper, int pNumero, const char *pContabil)
    {
        // Each arg() fills the lowest marker left, so the calls must stay in the order %1 to %5.
        // pContabil goes in without quotes and must read as an SQL number, such as "300".
        executa({QStringLiteral("insert into T812_QAFLANC (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T812_IND_OPER, "
                                "T812_IND_EMIT, T812_COD_PART, T812_COD_MOD, T812_SER, T812_NUM_DOC, T812_DT_DOC, T812_VL_CONT) "
                                "values (%1, 1, %2, %3, 1, '1', '55', '1', %4, '2024-03-05', %5)")
                     .arg(m)
                     .arg(pIncremento)
                     .arg(pOper)
                     .arg(pNumero)
                     .arg(QLatin1String(pContabil))});
    }
    // pLanc is the increment of the entry that owns the item, and pInc the item's own, which the
    // tests keep counting across entries. pNum is the number shown in the grid and starts again at
    // 1 for each entry. pIndAp decides on which page the item is listed.
    void item(int pLanc, int pInc, int pNum, const char *pCodigo, int pCFOP, int pIndAp, int pIndEsp)
    {
        // Amounts are fixed: a base of 100 at 18 gives 18 of tax. The code is placed between
        // quotes as it comes, so one holding an apostrophe would need it doubled by the caller.
        executa({QStringLiteral("insert into T814_QAFLANCITEM (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                                "T814_NUM_ITEM, T814_COD_ITEM, T814_CFOP, T814_VL_BC_ICMS_I, T814_ALIQ_ICMS, T814_VL_ICMS_I, "
                                "T814_IND_AP, T814_IND_ESP) values (%1, 1, %2, %3, %4, '%5', %6, 100, 18, 18, %7, %8)")
                     .arg(m)
                     .arg(pLanc)
                     .arg(pInc)
                     .arg(pNum)
                     .arg(QLatin1String(pCodigo))
                     .arg(pCFOP)
                     .arg(pIndAp)
                     .arg(pIndEsp)});
    }
    // A partial value belongs to the entry through pLanc and to a page through pIndAp, as an item
    // does. The rate 18 and T813_IND_ESP 2 are the same for all rows written here.
    void parcial(int pLanc, int pInc, int pCFOP, const char *pContabil, int pIndAp)
    {
        executa({QStringLiteral("insert into T813_QAFLANCVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                "T002_2_INCREMENTO, T813_CFOP, T813_VL_CONT_P, T813_ALIQ_ICMS, T813_IND_AP, T813_IND_ESP) "
                                "values (%1, 1, %2, %3, %4, %5, 18, %6, 2)")
                     .arg(m)
                     .arg(pLanc)
                     .arg(pInc)
                     .arg(pCFOP)
                     .arg(QLatin1String(pContabil))
                     .arg(pIndAp)});
    }
    //! Values of a field over the rows a dataset lists now, in order.
    static QString lista(TDataSet &ds, const char *pCampo)
    {
        // Walking the rows moves the dataset's cursor, and the grids below follow that cursor. An
        // empty dataset gives an empty string, which is what the tests compare with for "no rows".
        QStringList l;
        for (ds.First(); !ds.Eof(); ds.Next())
            l << ds.FieldByName(QLatin1String(pCampo)).AsString();
        // Goes back to the first row, so that what depends on the current one is again that of the
        // first. After listing sub-apurações "2,5", for example, the entries shown are those of 2,
        // not of 5.
        ds.First();
        return l.join(QLatin1Char(','));
    }
    // Shows page pPagina and then picks its operation tab: 0 lists the entries (T812_IND_OPER 0)
    // and 1 the exits. Each page has its own tab bar, which keeps its index while another page is
    // shown, hence the tab is set on each call.
    static void mostraPagina(TfrmQAFLanc &f, int pPagina, int pAba = 0)
    {
        f.PgcPage->setCurrentWidget(f.Paginas[size_t(pPagina)]);
        f.AbasOperacao[size_t(pPagina)]->setCurrentIndex(pAba);
    }
    // Calls of the calculation hook; one opening of the view is expected to make exactly one.
    int calculos = 0;
    // What the hook answers. False makes the view close itself.
    bool calculosOk = true;
};

// Benefits exist here but no entries, so each page must come up empty by its filters, on both
// tabs, without keeping anything from the page shown before.
TEST_F(QAFLancamentos, PeriodoSemLancamentosMostraGradesVazias)
{
    beneficios();
    bool rodou = false;
    // The checks run inside the callback. rodou, tested after it, keeps the test from passing when
    // the form never opened and no check was made.
    abre<TfrmQAFLanc>(76, [&](TfrmQAFLanc &f) {
        rodou = true;
        EXPECT_EQ(calculos, 1);
        // The view only lists what was calculated, so the commands to add, change, delete and
        // search stay disabled.
        EXPECT_FALSE(f.NavItemNovo->isEnabled());
        EXPECT_FALSE(f.NavItemAlterar->isEnabled());
        EXPECT_FALSE(f.NavItemExcluir->isEnabled());
        EXPECT_FALSE(f.NavItemPesquisar->isEnabled());
        for (int p = 0; p < TfrmQAFLanc::kPaginas; ++p)
            for (int aba : {0, 1}) {
                // Names the failing round: page 3 with tab 1 is traced as 31.
                SCOPED_TRACE(p * 10 + aba);
                mostraPagina(f, p, aba);
                EXPECT_EQ(f.PaginaAtiva(), p);
                // The items and partial values have one pair of grids for all pages, and the panel
                // holding them must have moved to the page now shown.
                EXPECT_EQ(f.PaginaDoPainelFilhos(), p);
                EXPECT_TRUE(f.cdsLancamentos.cds.IsEmpty());
                EXPECT_EQ(f.GrdLancamentos[size_t(p)]->Modelo->linhasDados(), 0);
                for (TClientDataSet *ds : {&f.cdsItens.cds, &f.cdsValoresParciais.cds}) {
                    // Without a current entry the child datasets get a filter that no row written
                    // here meets, as their sequence is 1. Leaving them unfiltered would list the
                    // items of every entry.
                    EXPECT_EQ(ds->Filter(), QStringLiteral("t001_sequencial =-1"));
                    EXPECT_TRUE(ds->Filtered());
                    EXPECT_TRUE(ds->IsEmpty());
                }
                EXPECT_EQ(f.GrdItens->Modelo->linhasDados(), 0);
                EXPECT_EQ(f.GrdValoresParciais->Modelo->linhasDados(), 0);
            }
    });
    EXPECT_TRUE(rodou);
}

// Entry 1 (an entry, items of sub-apurações 1, 2 and 3) and entry 2 (an exit, sub-apuração 2).
class QAFLancamentosComLinhas : public QAFLancamentos
{
protected:
    void SetUp() override
    {
        QAFLancamentos::SetUp();
        beneficios();
        // Entry 1 is spread over three pages: item 3 on page 0, items 1 and 4 on page 1, item 2 on
        // page 3. Its partial values, 200, 60 and 40, add up to the 300 of the entry.
        lancamento(1, 0, 1001, "300");
        item(1, 1, 1, "PI-1", 1101, 2, 2);
        item(1, 2, 2, "PI-2", 1102, 3, 2);
        item(1, 3, 3, "NI-1", 1102, 1, 1);
        // Sub-apuração 2 but T814_IND_ESP 1: the item still belongs on page 1, which shows that
        // the list goes by the sub-apuração and not by the incentive mark.
        item(1, 4, 4, "PI-3", 1101, 2, 1);
        parcial(1, 1, 1101, "200", 2);
        parcial(1, 2, 1102, "60", 3);
        parcial(1, 3, 1102, "40", 1);
        lancamento(2, 1, 2002, "150");
        // The second increment goes on from the items of entry 1, while the item number starts
        // again at 1.
        item(2, 5, 1, "PI-1", 5101, 2, 2);
        parcial(2, 4, 5101, "150", 2);
        // Gives PI-1 the description that the items' grid is later expected to show.
        executa({sql("insert into T829_QAFITEMINCENTIVADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                     "T002_3_INCREMENTO, T829_COD_ITEM, T829_DESCR_ITEM, T829_UNID) values (%1, 1, 1, 1, 1, 'PI-1', 'Peça incentivada', 'UN')"),
                 // The same code under the other benefit: the item is still listed once.
                 sql("insert into T829_QAFITEMINCENTIVADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                     "T002_3_INCREMENTO, T829_COD_ITEM, T829_DESCR_ITEM, T829_UNID) values (%1, 1, 2, 1, 1, 'PI-1', 'Peça incentivada', 'UN')")});
    }
};

TEST_F(QAFLancamentosComLinhas, LancamentoEmDuasSubApuracoesApareceEmCadaUmaComSoOsSeusItens)
{
    // One page and tab with the lists expected there, written as lista() joins them: document
    // numbers, item numbers and the CFOPs of the partial values.
    struct Caso
    {
        int pagina, aba;
        const char *lancamentos, *itens, *parciais;
    };
    // Pages 0, 1 and 3 stand for sub-apurações 1, 2 and 3 in this data; page 2 has no benefit and
    // stays empty. Document 1001 comes up on three pages, each time with other items, and the exit
    // 2002 only on tab 1 of page 1.
    const Caso casos[] = {
        {0, 0, "1001", "3", "1102"},
        {0, 1, "", "", ""},
        {1, 0, "1001", "1,4", "1101"},
        {1, 1, "2002", "1", "5101"},
        {2, 0, "", "", ""},
        {3, 0, "1001", "2", "1102"},
        {3, 1, "", "", ""},
    };
    bool rodou = false;
    abre<TfrmQAFLanc>(76, [&](TfrmQAFLanc &f) {
        rodou = true;
        for (const Caso &c : casos) {
            SCOPED_TRACE(c.pagina * 10 + c.aba);
            mostraPagina(f, c.pagina, c.aba);
            TClientDataSet &lanc = f.cdsLancamentos.cds;
            EXPECT_EQ(lista(lanc, "T812_NUM_DOC"), QLatin1String(c.lancamentos));
            // The grid must hold as many rows as its dataset; a grid not refreshed after the
            // filter changed would differ here.
            EXPECT_EQ(f.GrdLancamentos[size_t(c.pagina)]->Modelo->linhasDados(), lanc.RecordCount());
            EXPECT_EQ(lista(f.cdsItens.cds, "T814_NUM_ITEM"), QLatin1String(c.itens));
            EXPECT_EQ(lista(f.cdsValoresParciais.cds, "T813_CFOP"), QLatin1String(c.parciais));
            EXPECT_EQ(f.GrdItens->Modelo->linhasDados(), f.cdsItens.cds.RecordCount());
        }
        // Page 0's list: the goods without incentive, once.
        EXPECT_EQ(lista(f.cdsItensSemIncentivo.cds, "DESCRICAO"), QStringLiteral("item não incentivado (sub-apuração 1)"));
        // The entry filter of a benefit page is that of its sub-apuração.
        mostraPagina(f, 1, 0);
        EXPECT_EQ(f.cdsLancamentos.cds.Filter(), QStringLiteral(" t814_ind_ap =2 and T812_IND_OPER =0"));
        // The items are bound to the current entry by its key and to the page by the sub-apuração.
        // Without the last condition page 1 would also list items 2 and 3 of the same entry. The
        // text is compared exactly, leading blank included.
        EXPECT_EQ(f.cdsItens.cds.Filter(), QStringLiteral(" t001_sequencial =1 and t002_1_incremento =1 and T814_IND_AP =2"));
        // The child grids' columns, in order.
        QStringList campos;
        for (const TColunaGrade &c : {TColunaGrade{QStringLiteral("T814_NUM_ITEM"), {}}, {QStringLiteral("T814_COD_ITEM"), {}},
                                      {QStringLiteral("T112_DESCR_ITEM"), {}}, {QStringLiteral("T814_CFOP"), {}},
                                      {QStringLiteral("T814_CFOP_DESC"), {}}, {QStringLiteral("T814_VL_BC_ICMS_I"), {}},
                                      {QStringLiteral("T814_ALIQ_ICMS"), {}}, {QStringLiteral("T814_VL_ICMS_I"), {}},
                                      {QStringLiteral("T814_IND_AP"), {}}, {QStringLiteral("T814_IND_ESP_DESC"), {}}})
            campos << c.campo;
        // Joined into one string, so that a failure prints both column orders whole.
        EXPECT_EQ(f.GrdItens->camposVisiveis().join(u','), campos.join(u','));
        const int num = f.GrdItens->colunaDoCampo(QStringLiteral("T814_NUM_ITEM"));
        EXPECT_GE(f.GrdItens->Arvore->columnWidth(num), 40);
        // The item's registry description and its incentive text.
        TClientDataSet &it = f.cdsItens.cds;
        // Puts the cursor on item 1, whose fields the next checks read. Had it not been found,
        // they would be reading another row, so the test stops here.
        ASSERT_TRUE(it.Locate(QStringLiteral("T814_NUM_ITEM"), FbValue(1)));
        EXPECT_EQ(it.FieldByName(QStringLiteral("T112_DESCR_ITEM")).AsString(), QStringLiteral("Peça incentivada"));
        EXPECT_EQ(it.FieldByName(QStringLiteral("T814_IND_ESP_DESC")).AsString().trimmed(), QStringLiteral("2- Item com incentivo"));
        // The entry grid's captions, in order, and the participant's data beside the code.
        TGradeAgrupada *g = f.GrdLancamentos[1];
        EXPECT_EQ(g->cabecalhos(),
                  (QStringList{QStringLiteral("Emissão"), QStringLiteral("Espécie"), QStringLiteral("Dt. operação"), QStringLiteral("Núm. Doc."),
                               QStringLiteral("Série"), QStringLiteral("Nome Empresarial"), QStringLiteral("CNPJ"),
                               QStringLiteral("Insc. Estadual"), QStringLiteral("UF"), QStringLiteral("Valor Contábil"),
                               QStringLiteral("ICMS base cálc."), QStringLiteral("ICMS"), QStringLiteral("Vl. oper. ISS"),
                               QStringLiteral("ICMS-ST")}));
        const std::vector<QStringList> linhas = g->linhasExportacao();
        // front() of an empty vector is undefined, so the rows must be there before the cells are
        // looked at.
        ASSERT_FALSE(linhas.empty());
        // contains() compares whole cells. The amount 300 is expected as the grid formats it,
        // "300,00", with a decimal comma.
        EXPECT_TRUE(linhas.front().contains(QStringLiteral("Distribuidora Irmãos Araújo S.A."))) << linhas.front().join(u'|').toStdString();
        EXPECT_TRUE(linhas.front().contains(QStringLiteral("DV"))) << linhas.front().join(u'|').toStdString();
        EXPECT_TRUE(linhas.front().contains(QStringLiteral("300,00"))) << linhas.front().join(u'|').toStdString();
    });
    EXPECT_TRUE(rodou);
}

TEST_F(QAFLancamentosComLinhas, TrocarDePaginaTiraOsFiltrosDeColunaDaPaginaDeixada)
{
    abre<TfrmQAFLanc>(76, [&](TfrmQAFLanc &f) {
        mostraPagina(f, 1, 0);
        TGradeAgrupada *g = f.GrdLancamentos[1];
        // The index found in the grid of page 1 is used for the grid of page 3 as well, so this
        // test relies on both having the same columns.
        const int coluna = g->colunaDoCampo(QStringLiteral("T812_NUM_DOC"));
        ASSERT_GE(coluna, 0);
        TFiltroColuna filtro;
        // No entry has document 999, so the filter hides the only row of the page, 1001.
        filtro.condicoes.push_back({TOperadorFiltro::Igual, QVariant(999), std::nullopt});
        g->Filtro->setFiltroColuna(coluna, filtro);
        // The filter must be in place first; otherwise finding none after the page change would
        // prove nothing.
        ASSERT_TRUE(g->Filtro->temFiltro());
        EXPECT_EQ(g->Modelo->linhasDados(), 0);
        mostraPagina(f, 3, 0);
        EXPECT_FALSE(g->Filtro->temFiltro());
        // And a filter of the page shown goes when its tab changes.
        TGradeAgrupada *g3 = f.GrdLancamentos[3];
        g3->Filtro->setFiltroColuna(coluna, filtro);
        // The tab is changed directly, with page 3 staying in view, so the drop comes from the tab
        // alone.
        f.AbasOperacao[3]->setCurrentIndex(1);
        EXPECT_FALSE(g3->Filtro->temFiltro());
        mostraPagina(f, 1, 0);
        // Document 1001 is listed again: coming back to the page does not bring its old filter
        // with it.
        EXPECT_EQ(g->Modelo->linhasDados(), 1);
    });
}

// Two sub-apurações of one benefit: picking the other one in the list shows its entries and
// items; a double click on an entry leaves for the data page as the framework's detail does.
TEST_F(QAFLancamentosComLinhas, OutraSubApuracaoDoBeneficioRefiltra)
{
    // Gives benefit 1 a second sub-apuração, 5, beside the 2 it already has, so the list on page 1
    // has two rows.
    executa({sql("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                 "T832_IND_AP) values (%1, 1, 1, 2, 5)")});
    lancamento(3, 0, 3003, "80");
    // The codes run downwards, PI-9 before PI-8, while numbers and increments run upwards; the
    // order expected below is therefore not that of the codes.
    item(3, 6, 1, "PI-9", 1101, 5, 2);
    item(3, 7, 2, "PI-8", 1101, 5, 2);
    abre<TfrmQAFLanc>(76, [&](TfrmQAFLanc &f) {
        mostraPagina(f, 1, 0);
        EXPECT_EQ(lista(f.cdsSubApuracoes.cds, "T832_IND_AP"), QStringLiteral("2,5"));
        EXPECT_EQ(lista(f.cdsLancamentos.cds, "T812_NUM_DOC"), QStringLiteral("1001"));
        // The list's second row.
        QTableView *sub = f.GrdSubApuracoes[1];
        // Row 1 is the second, as rows count from 0. Making it current in the list must move the
        // dataset, which in turn refilters the entries and their items.
        sub->setCurrentIndex(sub->model()->index(1, sub->model()->columnCount() - 1));
        EXPECT_EQ(f.cdsSubApuracoes.cds.FieldByName(QStringLiteral("T832_IND_AP")).AsInteger(), 5);
        EXPECT_EQ(f.cdsLancamentos.cds.Filter(), QStringLiteral(" t814_ind_ap =5 and T812_IND_OPER =0"));
        EXPECT_EQ(lista(f.cdsLancamentos.cds, "T812_NUM_DOC"), QStringLiteral("3003"));
        EXPECT_EQ(lista(f.cdsItens.cds, "T814_COD_ITEM"), QStringLiteral("PI-9,PI-8"));
        // Entry 3 was written without partial values, so those of entry 1 must have gone from the
        // grid.
        EXPECT_TRUE(f.cdsValoresParciais.cds.IsEmpty());
        // Back to the first by the dataset itself.
        f.cdsSubApuracoes.cds.First();
        // The entries follow the dataset's cursor, whether it was moved through the list or, as
        // here, by code.
        EXPECT_EQ(lista(f.cdsLancamentos.cds, "T812_NUM_DOC"), QStringLiteral("1001"));
        mostraPagina(f, 0, 0);
        TGradeAgrupada *g = f.GrdLancamentos[0];
        ASSERT_EQ(g->Modelo->linhasDados(), 1);
        // Leaves for another page first, so that ending on TshDados can only be the work of the
        // double click, whose signal is emitted by hand.
        f.PgcPage->setCurrentWidget(f.TshPesquisa);
        emit g->Arvore->doubleClicked(g->Modelo->index(0, 0));
        EXPECT_EQ(f.PgcPage->currentWidget(), f.TshDados);
    });
}

// An entry whose items belong to sub-apurações 3 and 1 must not show up on the industry page,
// which has no benefit to take a sub-apuração from.
TEST_F(QAFLancamentos, PaginaIndustriaSemBeneficioDoTipoNaoMostraLancamentos)
{
    beneficios(false);
    lancamento(1, 0, 1001, "300");
    item(1, 1, 1, "PI-1", 1101, 3, 2);
    item(1, 2, 2, "NI-1", 1102, 1, 1);
    abre<TfrmQAFLanc>(76, [&](TfrmQAFLanc &f) {
        for (int aba : {0, 1}) {
            SCOPED_TRACE(aba);
            mostraPagina(f, 1, aba);
            EXPECT_TRUE(f.cdsSubApuracoes.cds.IsEmpty());
            // With no sub-apuração to read, the filter uses 0, which no item here carries, so the
            // page is empty for entries and exits alike instead of listing all of them.
            EXPECT_EQ(f.cdsLancamentos.cds.Filter(), QStringLiteral(" t814_ind_ap =0 and T812_IND_OPER =%1").arg(aba));
            EXPECT_TRUE(f.cdsLancamentos.cds.IsEmpty());
            EXPECT_EQ(f.cdsItens.cds.Filter(), QStringLiteral("t001_sequencial =-1"));
        }
        // The distribution centre's page has it.
        mostraPagina(f, 3, 0);
        EXPECT_EQ(lista(f.cdsLancamentos.cds, "T812_NUM_DOC"), QStringLiteral("1001"));
    });
}

TEST_F(QAFLancamentosComLinhas, CalculosQueFalhamFechamAVisao)
{
    // Set before the view opens, since the hook is called during the opening.
    calculosOk = false;
    // Both start at the value that fails the test, so a script that never ran cannot pass for a
    // closed view.
    bool visivelDepois = true, falhou = false;
    catalogo.roteiros.push_back([&](QWidget &w) {
        // The closing may wait in the event queue, so events are processed for up to 20 rounds,
        // stopping as soon as the view is hidden.
        for (int i = 0; i < 20 && w.isVisible(); ++i)
            QApplication::processEvents();
        visivelDepois = w.isVisible();
        auto *f = dynamic_cast<TfrmQAFLanc *>(&w);
        ASSERT_NE(f, nullptr);
        falhou = f->CalculosFalharam();
    });
    catalogo.AbrirForm(76, 0, nullptr, nullptr);
    // Rows exist here, yet the failed calculation is neither repeated nor ignored.
    EXPECT_EQ(calculos, 1);
    EXPECT_TRUE(falhou);
    EXPECT_FALSE(visivelDepois);
}

TEST_F(QAFLancamentosComLinhas, ItemPegaOCodigoDoCadastroEDeleteEsvazia)
{
    // The doubled apostrophe is SQL's way of writing one: the stored code is D'OURO-7. It checks
    // that a code with an apostrophe survives the search and the copy.
    executa({sql("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM) "
                 "values (%1, 1, 'D''OURO-7', 'Pão de queijo')")});
    bool rodou = false;
    abre<TfrmQAFLancItem>(76.02, [&](TfrmQAFLancItem &f) {
        TDataSet *ds = f.DataSetEditado();
        ASSERT_NE(ds, nullptr);
        ASSERT_TRUE(ds->Active());
        // The dataset has to be inserting or editing before the button and the Delete key can
        // change the code.
        if (ds->IsEmpty())
            ds->Append();
        else
            ds->Edit();
        // Typing is refused; the registry gives the code.
        EXPECT_TRUE(f.dbeCOD_ITEM->isReadOnly());
        QString aberto;
        // Registered before the button is clicked, because the script acts on the registry form
        // which that click opens. rodou is set in here, so it proves that the registry came up,
        // not merely the item form.
        depois<TFrmGenFormMan>([&](TFrmGenFormMan &p) {
            rodou = true;
            aberto = p.metaObject()->className();
            TDataSet *l = p.DataSetEditado();
            ASSERT_NE(l, nullptr);
            ASSERT_TRUE(l->Locate(QStringLiteral("T112_COD_ITEM"), FbValue(QStringLiteral("D'OURO-7"))));
            // Hands the code of the located row back to the item form, so the Locate before it
            // must have succeeded.
            p.NavItemCopiarChaveClick();
        });
        f.dbeCOD_ITEMPropertiesButtonClick();
        EXPECT_EQ(aberto, QStringLiteral("tavir::TfrmProduto"));
        EXPECT_EQ(valor(*ds, "T814_COD_ITEM"), QStringLiteral("D'OURO-7"));
        QKeyEvent tecla(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        // sendEvent delivers the key at once, so the field can be checked on the next line. The
        // key clears the code even though the editor is read-only for typing.
        QApplication::sendEvent(f.dbeCOD_ITEM, &tecla);
        EXPECT_EQ(valor(*ds, "T814_COD_ITEM"), QStringLiteral("nulo"));
        // Drops the pending change, so the row is not written and the form is left without an open
        // edit.
        ds->Cancel();
    });
    EXPECT_TRUE(rodou);
}

// findChild goes by object name and gives null when there is no such editor, so the check also
// holds the name dbeVL_CONT_P in place.
TEST_F(QAFLancamentosComLinhas, ValorParcialAbreComoFormaSimples)
{
    bool rodou = false;
    abre<TfrmQAFLancValorParcial>(76.01, [&](TfrmQAFLancValorParcial &f) {
        rodou = true;
        EXPECT_NE(f.findChild<TDBEdit *>(QStringLiteral("dbeVL_CONT_P")), nullptr);
    });
    EXPECT_TRUE(rodou);
}

// The entries the posting run writes for a loaded note whose items fall into the industry's
// sub-apuração and into the goods without incentive.
TEST_F(QAFLancamentos, LancamentoDaGravacaoDosPendentesNasSuasPaginas)
{
    beneficios();
    // Note 4711 of 100 has two items, 60 in sub-apuração 2 and 40 in sub-apuração 1. No row is put
    // into the entry tables here; those must come from the posting run.
    executa({sql("insert into T107_BENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, T107_COD_BF_ICMS) values (%1, 1, 'IN001')"),
             sql("insert into T301_DOCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T301_IND_OPER, T301_IND_EMIT, T301_COD_PART, T301_COD_MOD, "
                 "T301_COD_SIT, T301_SER, T301_NUM_DOC, T301_DT_DOC, T301_VL_DOC, T301_VL_MERC, T301_IND_CONV) "
                 "values (%1, 1, 0, 1, '1', '55', 0, '1', 4711, '2024-03-07', 100, 100, 'S')"),
             sql("insert into T309_DOCNFITEM (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T309_NUM_ITEM, T309_COD_ITEM, T309_CFOP, "
                 "T309_VL_ITEM, T309_ALIQ_ICMS, T309_IND_AP, T309_IND_ESP) values (%1, 1, 1, 1, 'PI-1', 1101, 60, 18, 2, 2)"),
             sql("insert into T309_DOCNFITEM (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T309_NUM_ITEM, T309_COD_ITEM, T309_CFOP, "
                 "T309_VL_ITEM, T309_ALIQ_ICMS, T309_IND_AP, T309_IND_ESP) values (%1, 1, 2, 2, 'NI-1', 1102, 40, 18, 1, 1)")});
    // A reference into the application context: the change below reaches the run through dm, and
    // would reach later code too if it were left there.
    TDadosIdentificacao &id = dm->ContextoAplicacao()->DadosIdentificacao();
    const QChar qaf = id.IND_QAF;
    id.IND_QAF = u'2';
    const documents::TResultadoGravacao r = documents::GravaLancamentosPendentes(*dm, false);
    // Put back before the result is checked, because a failing ASSERT returns at once and would
    // skip the restoring.
    id.IND_QAF = qaf;
    ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString();
    // One entry item for each item of the note, checked in the table first, so that a later
    // failure points at the view and not at the run.
    ASSERT_EQ(valores(QStringLiteral("select count(*) from T814_QAFLANCITEM where T000_MOVIMENTO = %1")).value(0), QStringLiteral("2"));
    bool rodou = false;
    abre<TfrmQAFLanc>(76, [&](TfrmQAFLanc &f) {
        rodou = true;
        mostraPagina(f, 1, 0);
        EXPECT_EQ(lista(f.cdsLancamentos.cds, "T812_NUM_DOC"), QStringLiteral("4711"));
        EXPECT_EQ(lista(f.cdsItens.cds, "T814_COD_ITEM"), QStringLiteral("PI-1"));
        mostraPagina(f, 0, 0);
        EXPECT_EQ(lista(f.cdsLancamentos.cds, "T812_NUM_DOC"), QStringLiteral("4711"));
        EXPECT_EQ(lista(f.cdsItens.cds, "T814_COD_ITEM"), QStringLiteral("NI-1"));
        mostraPagina(f, 3, 0);
        // This page does have its benefit, with sub-apuração 3; it is empty because no item of the
        // note falls into it.
        EXPECT_TRUE(f.cdsLancamentos.cds.IsEmpty());
    });
    EXPECT_TRUE(rodou);
}

} // namespace
} // namespace tavir::test

namespace tavir::test {
namespace {

//! The view with rows on the industry page, saved as a picture under a virtual X server when the
//! run asks for it.
class CapturaQAFLanc : public QAFLancamentosComLinhas
{
};

TEST_F(CapturaQAFLanc, CapturaDosLancamentosComItemIncentivado)
{
    // Names the folder for the picture. When the variable is not set the test is skipped, not
    // failed.
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta)
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    bool rodou = false;
    abre<TfrmQAFLanc>(76, [&](TfrmQAFLanc &f) {
        rodou = true;
        mostraPagina(f, 1, 0);
        // An empty view would still be saved as a picture, so rows are required before it is
        // taken.
        ASSERT_FALSE(f.cdsLancamentos.cds.IsEmpty());
        ASSERT_FALSE(f.cdsItens.cds.IsEmpty());
        f.resize(1400, 800);
        // Lets the new size be laid out before the picture is taken.
        QApplication::processEvents();
        // The items' grid from its first column.
        EXPECT_EQ(f.GrdItens->Arvore->horizontalScrollBar()->value(), 0);
        // The folder must already exist: save() creates none and returns false, which fails the
        // test. The format follows from the .png ending.
        EXPECT_TRUE(f.grab().save(QDir(QString::fromLocal8Bit(pasta)).filePath(QStringLiteral("lancamentos_incentivados.png"))));
    });
    EXPECT_TRUE(rodou);
}

} // namespace
} // namespace tavir::test
