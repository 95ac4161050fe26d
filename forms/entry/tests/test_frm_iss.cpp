// The ISS forms over an open period of a real database, offscreen: the side and models of the
// service invoices, the simplified invoices' model, the daily summary's names and lack of
// actions, and the new coupon map's observation indicator.

#include "forms/entry/frm_iss.h"
#include "platform/ui/grade_agrupada.h"
#include "forms/entry/tests/lancamentos_teste.h"
#include "platform/ui/editores_dados.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace tavir::test {
namespace {

// Opens the ISS forms by their menu codes and checks what they offer and preset: filtered model
// lists, locked sides, search columns and grouped totals. The tests share one in-memory list of
// document models, which SetUp fills and the forms narrow while they are open. Form checks run
// inside the callback given to abre, so a flag or counter outside confirms that the callback
// really ran. Records started by a test are cancelled, and the rows that the daily summary needs
// are inserted by SQL before its form opens.
class LivrosISS : public Lancamentos
{
protected:
    void SetUp() override
    {
        Lancamentos::SetUp();
        // Four models, so that the filters have something to leave out: the service invoice keeps
        // 01 and 03, the simplified one only 3A.
        preencheLista(*combos, "mdtDocumentosFiscaisISS", "CODIGOALFA",
                      {{"01", "Nota Fiscal de Serviços"}, {"03", "Nota Fiscal de Serviços Avulsa"}, {"3A", "Nota Fiscal Simplificada"},
                       {"2D", "Cupom Fiscal"}});
    }
    // Returns the keys stored behind the entries, in box order, and not the texts the user sees.
    static QStringList chavesCombo(const QComboBox *c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemData(i).toString();
        return out;
    }
};

TEST_F(LivrosISS, NotaDeServicosTemLadoTravadoEModelos01E03)
{
    // Form code and the side it must preset: 35 gives 0 and 48 gives 1.
    const std::pair<double, const char *> casos[] = {{35, "0"}, {48, "1"}};
    // The same list feeds the combo boxes of the forms, so a filter left on by one form would hide
    // models from the next. All four rows must be visible again after each pass.
    TMemData &modelos = *combos->Lista(QStringLiteral("mdtDocumentosFiscaisISS"));
    for (const auto &[codigo, lado] : casos) {
        SCOPED_TRACE(codigo);
        bool rodou = false;
        // lado is a structured binding, which C++17 does not let a lambda capture implicitly,
        // hence the explicit copy.
        abre<TfrmLancNFS>(codigo, [&, lado = lado](TfrmLancNFS &f) {
            rodou = true;
            EXPECT_EQ(chavesCombo(f.dlcCOD_MOD), (QStringList{QStringLiteral("01"), QStringLiteral("03")}));
            f.NavItemNovoClick();
            TDataSet &ds = *f.DataSetEditado();
            ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
            EXPECT_EQ(valor(ds, "T251_IND_OPER"), QLatin1String(lado));
            EXPECT_FALSE(f.dbeIND_OPER->isEnabled());
            EXPECT_FALSE(f.dlcIND_OPER->isEnabled());
            // The document number is open for typing, so the disabled side is a lock of its own
            // and not a sign that the whole form is read-only.
            EXPECT_TRUE(f.dbeNUM_DOC->isEnabled());
            f.NavItemCancelarClick();
        });
        EXPECT_TRUE(rodou);
        // The model list is whole again once the form is gone.
        EXPECT_EQ(modelos.viewRowCount(), 4);
    }
    bool simplificada = false;
    abre<TfrmLancNFSS>(49, [&](TfrmLancNFSS &f) {
        simplificada = true;
        EXPECT_EQ(chavesCombo(f.dlcCOD_MOD), QStringList{QStringLiteral("3A")});
    });
    EXPECT_TRUE(simplificada);
}

// The service invoices' search grid, for entries and for exits: number, date, series, sub-series,
// kind and value, in that order.
TEST_F(LivrosISS, PesquisaDasNotasDeServicosComAsColunasDoDocumento)
{
    const QStringList esperadas{QStringLiteral("Nº"),        QStringLiteral("Data Entrada"), QStringLiteral("Série"),
                                QStringLiteral("Sub Série"), QStringLiteral("Espécie"),      QStringLiteral("Valor Documento")};
    // Walks the header by visual position and translates each to its model column, so the result
    // follows the order on screen even if columns were moved. Hidden columns are skipped.
    const auto visiveis = [](QTableView *g) {
        QStringList out;
        QHeaderView *h = g->horizontalHeader();
        for (int v = 0; v < h->count(); ++v)
            if (const int l = h->logicalIndex(v); !g->isColumnHidden(l))
                out << g->model()->headerData(l, Qt::Horizontal).toString();
        return out;
    };
    // Counts both forms, entries and exits; with either callback skipped the total would not reach
    // 2.
    int abertas = 0;
    abre<TfrmLancNFSEntrada>(35, [&](TfrmLancNFSEntrada &f) {
        ++abertas;
        f.NavItemPesquisarClick();
        QCoreApplication::processEvents();
        EXPECT_EQ(visiveis(f.DbgPesquisa), esperadas);
    });
    abre<TfrmLancNFSSaida>(48, [&](TfrmLancNFSSaida &f) {
        ++abertas;
        f.NavItemPesquisarClick();
        QCoreApplication::processEvents();
        EXPECT_EQ(visiveis(f.DbgPesquisa), esperadas);
    });
    EXPECT_EQ(abertas, 2);
}

TEST_F(LivrosISS, ResumoDiarioMostraOsNomesDosIndicadoresESemAcoes)
{
    struct Caso
    {
        const char *campo, *valor, *texto;
    };
    // A code without a name comes back as it is, such as 7 for the side. The name depends on the
    // field too: 2 is TOTAL DIÁRIO for T261_IND_MRO but stays 2 for T261_COP.
    const Caso casos[] = {{"T261_IND_OPER", "0", "AQUISIÇÃO"},
                          {"T261_IND_OPER", "1", "PRESTAÇÃO"},
                          {"T261_IND_OPER", "7", "7"},
                          {"T261_IND_MRO", "0", "TOTAL DIÁRIO POR CLASSE DA PRESTAÇÃO"},
                          {"T261_IND_MRO", "1", "TOTAL POR CLASSE DA PRESTAÇÃO"},
                          {"T261_IND_MRO", "2", "TOTAL DIÁRIO"},
                          {"T261_IND_MRO", "3", "3"},
                          {"T261_COP", "2", "2"}};
    for (const Caso &c : casos)
        EXPECT_EQ(TfrmISSLancamentoDiario::textoIndicador(QLatin1String(c.campo), QLatin1String(c.valor)), QString::fromUtf8(c.texto))
            << c.campo << " " << c.valor;

    // The period has its ISS period row from its creation.
    executa({QStringLiteral("insert into T261_ISSLANCAMENTODIARIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T261_IND_MRO, "
                            "T261_IND_OPER, T261_DT_DOC, T261_COP, T261_VL_CONT) values (%1, 1, 1, 2, 1, '2024-03-05', 'SV10', 80)")
                 .arg(m),
             QStringLiteral("insert into T261_ISSLANCAMENTODIARIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T261_IND_MRO, "
                            "T261_IND_OPER, T261_DT_DOC, T261_COP, T261_VL_CONT) values (%1, 1, 2, 0, 0, '2024-03-06', 'SA10', 30)")
                 .arg(m)});
    // The summary is opened from the ISS period, whose row is current.
    TDataSet *periodo = dm->FindComponent(QStringLiteral("cdsISSPeriodoApuracao"));
    ASSERT_NE(periodo, nullptr);
    // Closing and opening again makes the dataset read the period afresh and leaves it on a row
    // for the summary to start from.
    periodo->Close();
    periodo->Open();
    bool rodou = false;
    abre<TfrmISSLancamentoDiario>(60, [&](TfrmISSLancamentoDiario &f) {
        rodou = true;
        for (QAction *a : {f.NavItemNovo, f.NavItemAlterar, f.NavItemExcluir})
            EXPECT_FALSE(a->isEnabled() && a->isVisible()) << a->objectName().toStdString();
        EXPECT_FALSE(f.flgPesquisar);
        TDataSet &ds = *f.DataSetEditado();
        // Moves to the service row, with kind 2 and side 1. The fields still hold these codes;
        // only their display text is the name.
        ASSERT_TRUE(ds.Locate(QStringLiteral("T261_IND_MRO"), FbValue(2))) << ds.RecordCount() << " rows; "
            << valores(QStringLiteral("select T001_SEQUENCIAL from T260_ISSPERIODOAPURACAO where T000_MOVIMENTO = %1")).join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(ds.FieldByName(QStringLiteral("T261_IND_MRO")).DisplayText(), QStringLiteral("TOTAL DIÁRIO"));
        EXPECT_EQ(ds.FieldByName(QStringLiteral("T261_IND_OPER")).DisplayText(), QStringLiteral("PRESTAÇÃO"));
        // Each side on its own tab, grouped by operation and summary kind (columns hidden), the
        // values summed in the group rows and the footer.
        EXPECT_EQ(f.grdPrestacao->Modelo->linhasDados(), 1);
        EXPECT_EQ(f.grdAquisicao->Modelo->linhasDados(), 1);
        // Both indicators appear as group rows, so their columns are hidden, and the groups must
        // start expanded.
        for (TGradeAgrupada *g : {f.grdAquisicao, f.grdPrestacao}) {
            EXPECT_FALSE(g->campoVisivel(QStringLiteral("T261_IND_OPER")));
            EXPECT_FALSE(g->campoVisivel(QStringLiteral("T261_IND_MRO")));
            EXPECT_TRUE(g->tudoExpandido());
        }
        // The rows as they would be exported, group rows included, with the footer as the last
        // one.
        const std::vector<QStringList> prestacao = f.grdPrestacao->linhasExportacao();
        // Looks for the text anywhere in a row, so a short name also matches inside a longer one:
        // TOTAL DIÁRIO is part of TOTAL DIÁRIO POR CLASSE DA PRESTAÇÃO.
        const auto tem = [](const std::vector<QStringList> &pLinhas, const QString &pTexto) {
            return std::any_of(pLinhas.begin(), pLinhas.end(), [&](const QStringList &l) { return l.join(QLatin1Char('|')).contains(pTexto); });
        };
        EXPECT_TRUE(tem(prestacao, QStringLiteral("PRESTAÇÃO"))) << prestacao.size();
        EXPECT_TRUE(tem(prestacao, QStringLiteral("TOTAL DIÁRIO")));
        EXPECT_FALSE(tem(prestacao, QStringLiteral("AQUISIÇÃO")));
        // The footer: the side's own total only (80,00 of the service, not the acquisition's 30,00).
        ASSERT_FALSE(prestacao.empty());
        EXPECT_TRUE(prestacao.back().join(QLatin1Char('|')).contains(QStringLiteral("80,00"))) << prestacao.back().join(QLatin1Char('|')).toStdString();
        // This kind's name contains PRESTAÇÃO, so finding that word in the acquisition grid would
        // not mean that a service row had slipped in. The full name is searched for.
        EXPECT_TRUE(tem(f.grdAquisicao->linhasExportacao(), QStringLiteral("TOTAL DIÁRIO POR CLASSE DA PRESTAÇÃO")));
    });
    EXPECT_TRUE(rodou);
}

TEST_F(LivrosISS, NovoMapaResumoComecaSemObservacao)
{
    bool rodou = false;
    abre<TfrmLancMRS>(51, [&](TfrmLancMRS &f) {
        rodou = true;
        // The indicator is read right after the insert starts and before anything is typed, so the
        // 0 is the form's own preset.
        f.NavItemNovoClick();
        TDataSet &ds = *f.DataSetEditado();
        ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
        EXPECT_EQ(valor(ds, "T257_IND_OBS"), QStringLiteral("0"));
        // Cancelled so that no half-filled map is left pending when the form closes.
        f.NavItemCancelarClick();
    });
    EXPECT_TRUE(rodou);
}

} // namespace
} // namespace tavir::test
