// The accounting registries over an open period of a real database, offscreen: the chart of
// accounts and the standard histories open browsing when empty and on the search page when they
// hold rows, and a closing term starts at once as the closing term.

#include "forms/entry/frm_escrita_contabil.h"
#include "forms/entry/tests/lancamentos_teste.h"

namespace tavir::test {
namespace {

using EscritaContabil = Lancamentos;

TEST_F(EscritaContabil, PlanoEHistoricoAbremNaPesquisaSoQuandoTemLinhas)
{
    struct Caso
    {
        double codigo;
        const char *dataSet;
        QString insere;
    };
    const Caso casos[] = {
        {24, "CdsPlanoContas",
         QStringLiteral("insert into T606_PLANOCONTAS (T000_MOVIMENTO, T001_SEQUENCIAL, T606_DT_ALT, T606_COD_CTA, T606_CTA) values "
                        "(%1, 1, '2024-03-01', '1.01', 'Caixa')")
             .arg(m)},
        {26, "CdsHistoricoPadronizado",
         QStringLiteral("insert into T609_HISTORICOPADRONIZADO (T000_MOVIMENTO, T001_SEQUENCIAL, T609_COD_HIST, T609_DESCR_HIST) "
                        "values (%1, 1, 'H1', 'Pagamento de fornecedor')")
             .arg(m)},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.codigo);
        for (const bool comLinhas : {false, true}) {
            SCOPED_TRACE(comLinhas);
            if (comLinhas)
                executa({c.insere});
            bool rodou = false;
            abre<TFrmGenFormMan>(c.codigo, [&](TFrmGenFormMan &f) {
                rodou = true;
                QApplication::processEvents();
                TDataSet *ds = f.DataSetEditado();
                ASSERT_NE(ds, nullptr);
                EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
                EXPECT_EQ(ds->RecordCount(), comLinhas ? 1 : 0);
                EXPECT_EQ(f.PgcPage->currentWidget() == f.TshPesquisa, comLinhas);
                EXPECT_EQ(f.Configuracoes()->EstadoCDS, comLinhas ? 4 : 0);
                EXPECT_TRUE(f.NavItemNovo->isEnabled()) << "ready for a new row";
            });
            EXPECT_TRUE(rodou);
        }
    }
}

TEST_F(EscritaContabil, TermoDeEncerramentoComecaNovoEMarcado)
{
    bool rodou = false;
    abre<TfrmTermoEncerramentoContabil>(107, [&](TfrmTermoEncerramentoContabil &f) {
        rodou = true;
        QApplication::processEvents();
        TDataSet &ds = *f.DataSetEditado();
        EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
        EXPECT_EQ(valor(ds, "T644_DNRC_ENCER"), QStringLiteral("TERMO DE ENCERRAMENTO"));
        f.NavItemCancelarClick();
    });
    EXPECT_TRUE(rodou);
}

} // namespace
} // namespace tavir::test
