// The incentive apuração form over an open period of a real database, offscreen: the industry
// group typed by hand with its chain and its save marked as altered, the checks that keep a save
// from happening, the distribution-centre group, the read-only view, the recalculation, a blocked
// period, and the apuração query given back however the form closed.

#include "forms/entry/frm_qaf_apuracao.h"
#include "forms/entry/frm_qaf_apuracao_filhos.h"
#include "forms/entry/frm_qaf_beneficio_fiscal.h"
#include "forms/entry/tests/lancamentos_teste.h"
#include "layout/contexto_zet.h"
#include "platform/ui/editores_dados.h"

#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>

#include <cstdlib>

namespace tavir::test {
namespace {

// Seeds one apuração per kind under T002_1_INCREMENTO: 1 is IN001, 2 is DV001 and 3 is NI001, and
// the group rows hang on the same numbers. The automatic calculations are replaced by counters, so
// the values in the groups are those the test wrote or typed. QAFImportacao builds on this setup.
class QAFApuracao : public Lancamentos
{
protected:
    void SetUp() override
    {
        // The base setup comes first: the statements below need its period number m, and the hooks
        // need its catalogue.
        Lancamentos::SetUp();
        // Fills in the period alone; the other keys are written out in each statement. The
        // industry row is seeded without its altered mark, while the rows of T823 and T821 carry
        // 'S'. The tests about marks depend on that difference.
        const auto sql = [&](const char *s) { return QString::fromUtf8(s).arg(m); };
        // A QAF with an industry benefit (sub-apuração 2), a distribution-centre one (3) and the
        // goods that are not incentivised (1), each with its apuração.
        // The period comes with its QAF row.
        executa({sql("insert into T831_QAFBENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T831_IND_BF) "
                     "values (%1, 1, 1, 1)"),
                 sql("insert into T831_QAFBENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T831_IND_BF) "
                     "values (%1, 1, 2, 4)"),
                 sql("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                     "T832_IND_AP) values (%1, 1, 1, 1, 2)"),
                 sql("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                     "T832_IND_AP) values (%1, 1, 2, 1, 3)"),
                 sql("insert into T815_QAFAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T815_COD_BF_ICMS, T815_IND_AP, "
                     "T815_IND_ESP) values (%1, 1, 1, 'IN001', 2, 0)"),
                 sql("insert into T815_QAFAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T815_COD_BF_ICMS, T815_IND_AP, "
                     "T815_IND_ESP) values (%1, 1, 2, 'DV001', 3, 0)"),
                 sql("insert into T815_QAFAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T815_COD_BF_ICMS, T815_IND_AP, "
                     "T815_IND_ESP) values (%1, 1, 3, 'NI001', 1, 0)"),
                 sql("insert into T819_QAFAPURACAOCALDRIMINDCP (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                     "T819_G1_01, T819_G1_03, T819_G1_05) values (%1, 1, 1, 1, 80, 1, 2000)"),
                 sql("insert into T823_QAFAPURACAOCALDRIMCD (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                     "T823_G4_01, T823_G4_04, T823_G4_07, T823_G4_10, T823_G4_11, T823_IND_ALT) "
                     "values (%1, 1, 2, 1, 3, 3, 1000, 0, 1000, 'S')"),
                 sql("insert into T821_QAFAPURACAOCALDRIMIMPDECP (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                     "T821_G3_08, T821_IND_ALT) values (%1, 1, 3, 1, 500, 'S')")});
        // Stands in for the calculations: counts the call and answers with calculosOk. The flag is
        // read at the time of the call, so a test can make the calculations fail and then let them
        // work again.
        catalogo.ExecutaCalculosAutomaticos = [this] {
            ++calculos;
            return calculosOk;
        };
        // The forced recalculation has a counter of its own, which tells it apart from the run
        // made when a form opens.
        catalogo.ExecutaCalculosAutomaticosForcados = [this] {
            ++forcados;
            return true;
        };
    }
    // Gives the first value of the result, or an empty string when there is no row, so a missing
    // row fails the comparison instead of breaking the test.
    QString um(const char *s) { return valores(QString::fromUtf8(s)).value(0); }
    //! The benefit codes the apuração dataset lists.
    static QStringList codigos(TDataSet &ds)
    {
        // Sorted, so the order of the query does not matter. The loop leaves the dataset at its
        // end; a test that needs a certain row has to locate it.
        QStringList c;
        for (ds.First(); !ds.Eof(); ds.Next())
            c << ds.FieldByName(QStringLiteral("T815_COD_BF_ICMS")).AsString();
        c.sort();
        return c;
    }
    //! Types a value into a group field as its box would.
    static void digita(TDataSet &ds, const char *pCampo, const char *pValor)
    {
        // Sets the field as text, with a decimal comma as in "4,01". It goes to the field and not
        // through the box on screen, so a box's editingFinished has to be emitted separately where
        // a test needs it.
        ds.FieldByName(QLatin1String(pCampo)).setAsString(QString::fromUtf8(pValor));
    }
    int calculos = 0, forcados = 0;
    bool calculosOk = true;
};

// Follows an edit from typing to the database: the computed chain, a refused save, a corrected
// one, and the mark and the request for new calculations that it leaves.
TEST_F(QAFApuracao, IndustriaDigitadaSegueACadeiaEMarcaOGrupo)
{
    // The expectations live in a script that runs once the form is open. The flag, checked after
    // the call, catches a form that never opened.
    bool rodou = false;
    abre<TfrmQAFApuracao>(82, [&](TfrmQAFApuracao &f) {
        rodou = true;
        // Opening the form has already run the automatic calculations once, before anything is
        // clicked.
        EXPECT_EQ(calculos, 1);
        EXPECT_TRUE(f.EditaGrupo());
        // Only the industry benefit's apuração is listed.
        EXPECT_EQ(codigos(*f.DataSetEditado()), QStringList{QStringLiteral("IN001")});
        EXPECT_TRUE(f.NavItemRecalcular->isEnabled());
        // The rows of a group can be changed here, but not added or removed.
        EXPECT_FALSE(f.NavItemNovo->isEnabled());
        EXPECT_FALSE(f.NavItemExcluir->isEnabled());
        TDataSet *g1 = f.dataSetGrupo(TfrmQAFApuracao::kG1);
        // A fatal check leaves the script and not the whole test, which is enough to keep a null
        // dataset from being used below.
        ASSERT_NE(g1, nullptr);
        ASSERT_FALSE(g1->IsEmpty());
        EXPECT_TRUE(f.NavItemAlterar->isEnabled());
        EXPECT_TRUE(f.edG1[6]->isReadOnly());

        f.NavItemAlterarClick();
        ASSERT_TRUE(f.EmAlteracao());
        EXPECT_EQ(g1->State(), TDataSetState::dsEdit);
        EXPECT_FALSE(f.NavItemRecalcular->isEnabled());
        // "Alterar" opens the box of a typed value, while the box of a computed one stays locked
        // even in edit.
        EXPECT_FALSE(f.edG1[6]->isReadOnly());
        EXPECT_TRUE(f.edG1[8]->isReadOnly());
        digita(*g1, "T819_G1_06", "1000");
        digita(*g1, "T819_G1_04", "100");
        // With 06 = 1000 and 07 = 5 the chain runs on: 08 = 1000 - 5 = 995, 09 = 80 % (G1_01) of
        // 995 = 796, 10 = 5 + 796 = 801, and 11 = 2000 (G1_05) - 801 = 1199.
        EXPECT_EQ(valor(*g1, "T819_G1_07"), QStringLiteral("5"));
        EXPECT_EQ(valor(*g1, "T819_G1_08"), QStringLiteral("995"));
        EXPECT_EQ(valor(*g1, "T819_G1_09"), QStringLiteral("796"));
        EXPECT_EQ(valor(*g1, "T819_G1_10"), QStringLiteral("801"));
        EXPECT_EQ(valor(*g1, "T819_G1_11"), QStringLiteral("1199"));

        // A credit above the balance it comes from is refused with the group's critique.
        digita(*g1, "T819_G1_07", "1000,01");
        // Emptied so that the box looked at next can come from this save alone.
        caixas.clear();
        f.NavItemConfirmarClick();
        // A refused check keeps the form in edit with the typed values, so the user can correct
        // them. Compare a save refused by the database, which ends the edit.
        EXPECT_TRUE(f.EmAlteracao());
        EXPECT_TRUE(ultimaCaixa().endsWith(caldrim::kMsgPreenchimentoIncorreto)) << ultimaCaixa().toStdString();
        EXPECT_EQ(f.Edicao.dmCriticas.RecordCount(), 1);
        EXPECT_EQ(f.Edicao.dmCriticas.FieldByName(QStringLiteral("mensagem")).AsString(), caldrim::kMsgValorMaiorPermitido);

        // Typing 5 again also takes the dependent values back to 796 and 801, as the row read from
        // the database shows.
        digita(*g1, "T819_G1_07", "5");
        f.NavItemConfirmarClick();
        EXPECT_FALSE(f.EmAlteracao()) << caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(g1->State(), TDataSetState::dsBrowse);
        EXPECT_TRUE(f.NavItemRecalcular->isEnabled());
    });
    EXPECT_TRUE(rodou);
    // The stored values come back with two decimals, and the mark 'S' says that the group was
    // altered by hand.
    EXPECT_EQ(um("select T819_G1_06 || '|' || T819_G1_07 || '|' || T819_G1_09 || '|' || T819_G1_10 || '|' || T819_IND_ALT "
                 "from T819_QAFAPURACAOCALDRIMINDCP where T000_MOVIMENTO = %1"),
              QStringLiteral("1000.00|5.00|796.00|801.00|S"));
    // After the save the period asks for its automatic calculations again.
    EXPECT_EQ(dm->ContextoAplicacao()->DadosMovimento().ExecutaCalculoAutomatico(), QLatin1Char('S'));
}

// Two things a save does are kept apart: the altered mark needs a changed value, while the request
// for new calculations comes with any save, changed or not.
TEST_F(QAFApuracao, SalvarSemMudarNaoMarcaMasPedeOsCalculos)
{
    // Starts from 'N', so that the 'S' at the end can be put down to the save.
    dm->ContextoAplicacao()->DadosMovimento().setExecutaCalculoAutomatico(QLatin1Char('N'));
    abre<TfrmQAFApuracao>(82, [&](TfrmQAFApuracao &f) {
        f.NavItemAlterarClick();
        f.NavItemConfirmarClick();
        EXPECT_FALSE(f.EmAlteracao()) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    // A null mark reads as "vazio" and a missing row as an empty string, so the two cannot be
    // mixed up.
    EXPECT_EQ(um("select coalesce(T819_IND_ALT, 'vazio') from T819_QAFAPURACAOCALDRIMINDCP where T000_MOVIMENTO = %1"),
              QStringLiteral("vazio"));
    EXPECT_EQ(dm->ContextoAplicacao()->DadosMovimento().ExecutaCalculoAutomatico(), QLatin1Char('S'));
}

// The context's letter is 'D' before and after a save, and 'E' while the row is being posted. It
// has to come back whether the save goes through or is refused.
TEST_F(QAFApuracao, SalvarAplicaAsRegrasDaGIAMEDevolveAObrigatoriedade)
{
    TContextoZET *ctx = dm->Contexto();
    ASSERT_NE(ctx, nullptr);
    ctx->DadosAplicacao().Obrigatoriedade = QLatin1Char('D');
    QString durante;
    abre<TfrmQAFApuracao>(82, [&](TfrmQAFApuracao &f) {
        TDataSet *g1 = f.dataSetGrupo(TfrmQAFApuracao::kG1);
        ASSERT_NE(g1, nullptr);
        const auto antes = g1->BeforePost;
        // Wraps the dataset's own handler: notes the letter in force at each post, then calls the
        // handler that was there, so the form's own work still happens.
        g1->BeforePost = [&, antes](TDataSet &d) {
            durante += ctx->DadosAplicacao().Obrigatoriedade;
            if (antes)
                antes(d);
        };
        // A refused check gives the period's letter back as well.
        f.NavItemAlterarClick();
        digita(*g1, "T819_G1_06", "100");
        // A credit of 200 against 100 in G1_06 is refused. The 50 typed later is within it and
        // passes.
        digita(*g1, "T819_G1_07", "200");
        f.NavItemConfirmarClick();
        EXPECT_TRUE(f.EmAlteracao());
        EXPECT_EQ(ctx->DadosAplicacao().Obrigatoriedade, QLatin1Char('D'));
        digita(*g1, "T819_G1_07", "50");
        f.NavItemConfirmarClick();
        EXPECT_FALSE(f.EmAlteracao()) << caixas.join(QLatin1Char('\n')).toStdString();
        // The wrapper refers to locals of this test, so the old handler goes back before they end.
        g1->BeforePost = antes;
        EXPECT_EQ(ctx->DadosAplicacao().Obrigatoriedade, QLatin1Char('D'));
    });
    // Without this check an empty record would pass the next line, because a string of zero 'E's
    // is empty too.
    ASSERT_FALSE(durante.isEmpty());
    EXPECT_EQ(durante, QString(durante.size(), QLatin1Char('E')));
}

// The distribution-centre group: the chain from a typed percentage, its refusal by the critiques,
// and a cancel that takes back typed and computed values alike.
TEST_F(QAFApuracao, CentralDeDistribuicaoChecaOsPercentuais)
{
    abre<TfrmQAFApuracao>(284, [&](TfrmQAFApuracao &f) {
        EXPECT_EQ(codigos(*f.DataSetEditado()), QStringList{QStringLiteral("DV001")});
        EXPECT_FALSE(f.edG4[13]->isVisibleTo(&f));
        TDataSet *g4 = f.dataSetGrupo(TfrmQAFApuracao::kG4);
        ASSERT_NE(g4, nullptr);
        f.NavItemAlterarClick();
        ASSERT_EQ(g4->State(), TDataSetState::dsEdit);
        digita(*g4, "T823_G4_03", "10000");
        digita(*g4, "T823_G4_01", "4,01");
        // 4,01 % of 10000 is 401. It goes on to G4_10, and G4_11 is what remains of the seeded
        // G4_07: 1000 - 401 = 599.
        EXPECT_EQ(valor(*g4, "T823_G4_08"), QStringLiteral("401"));
        EXPECT_EQ(valor(*g4, "T823_G4_10"), QStringLiteral("401"));
        EXPECT_EQ(valor(*g4, "T823_G4_11"), QStringLiteral("599"));
        caixas.clear();
        f.NavItemConfirmarClick();
        EXPECT_TRUE(f.EmAlteracao());
        // Fatal, because the next line reads the message from the critique row.
        ASSERT_EQ(f.Edicao.dmCriticas.RecordCount(), 1);
        EXPECT_EQ(f.Edicao.dmCriticas.FieldByName(QStringLiteral("mensagem")).AsString(), caldrim::kMsgPctEntradaFaixa);
        // Cancel gives the row back as read.
        f.NavItemCancelarClick();
        EXPECT_FALSE(f.EmAlteracao());
        EXPECT_EQ(valor(*g4, "T823_G4_01"), QStringLiteral("3"));
        // G4_08 was null when read, so cancel has to empty the computed value and not merely
        // restore the typed one.
        EXPECT_EQ(valor(*g4, "T823_G4_08"), QStringLiteral("nulo"));
    });
    EXPECT_EQ(um("select T823_G4_01 from T823_QAFAPURACAOCALDRIMCD where T000_MOVIMENTO = %1"), QStringLiteral("3.00"));
}

TEST_F(QAFApuracao, VisaoGeralNaoEditaNemRecalcula)
{
    // Menu 199 lists the apurações of all three kinds, where 82 and 284 narrow the same dataset to
    // one. It has no group to edit, so both changing and recalculating are off.
    abre<TfrmQAFApuracao>(199, [&](TfrmQAFApuracao &f) {
        EXPECT_FALSE(f.EditaGrupo());
        EXPECT_EQ(codigos(*f.DataSetEditado()), (QStringList{QStringLiteral("DV001"), QStringLiteral("IN001"), QStringLiteral("NI001")}));
        EXPECT_FALSE(f.NavItemAlterar->isEnabled());
        EXPECT_FALSE(f.NavItemRecalcular->isEnabled());
        EXPECT_TRUE(f.lblMensagem->text().contains(QStringLiteral("Atenção!")));
    });
}

TEST_F(QAFApuracao, OPainelDaMensagemSegueAAlturaDaTela)
{
    // The screen heights sit on both sides of the limits. For menu 199 the size changes between
    // 901 and 900 and again between 769 and 768: 300x220, 300x192, then 400x120. The group menus
    // have heights of their own, 165 on the taller screen and 138 on the lower ones.
    const struct
    {
        int menu, tela, largura, altura;
    } casos[] = {{199, 1080, 300, 220}, {199, 901, 300, 220}, {199, 900, 300, 192}, {199, 769, 300, 192}, {199, 768, 400, 120},
                 {82, 900, 300, 165},   {283, 768, 400, 138}, {284, 600, 400, 138}};
    for (const auto &c : casos)
        EXPECT_EQ(TfrmQAFApuracao::tamanhoPainelMensagem(c.menu, c.tela), QSize(c.largura, c.altura)) << c.menu << " " << c.tela;
    // On the screen the form opens on.
    const QScreen *tela = QGuiApplication::primaryScreen();
    ASSERT_NE(tela, nullptr);
    // The height of the offscreen display is not assumed. The expected size comes from the same
    // function, so this part tests that the form really uses it: the height for the panel, the
    // width for the grid.
    const QSize esperado = TfrmQAFApuracao::tamanhoPainelMensagem(199, tela->geometry().height());
    abre<TfrmQAFApuracao>(199, [&](TfrmQAFApuracao &f) {
        EXPECT_EQ(f.pnlMensagem->height(), esperado.height());
        EXPECT_EQ(f.grdApuracao->width(), esperado.width());
    });
}

// Entries and exits share the same datasets, which are narrowed anew when the tab changes. The
// test goes from entries to exits and back, to see that the rows and the one CFOP grid follow both
// ways.
TEST_F(QAFApuracao, VisaoGeralMostraEntradasESaidasEmAbas)
{
    QStringList linhas;
    // The first digit of the CFOP doubles as the last part of the row's key: 1102 gets 1 and 6102
    // gets 6. The digits 1 and 2 are entries, 5 and 6 are exits.
    for (int cfop : {1102, 2102, 5102, 6102})
        linhas << QStringLiteral("insert into T816_QAFAPURACAOCONSOLIDACFOP (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                 "T002_2_INCREMENTO, T816_CFOP, T816_VL_CONT) values (%1, 1, 1, %2, %3, 10)")
                      .arg(m)
                      .arg(cfop / 1000)
                      .arg(cfop);
    int i = 0;
    // Of these kinds of total, 10 and 40 belong to the entries tab, 50 and 80 to the exits tab.
    // The counter i just gives each row its own key.
    for (int tipo : {10, 40, 50, 80})
        linhas << QStringLiteral("insert into T817_QAFAPURACAOTOTALENTSAIDA (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                 "T002_2_INCREMENTO, T817_IND_INC, T817_VL_CONT) values (%1, 1, 1, %2, %3, 10)")
                      .arg(m)
                      .arg(++i)
                      .arg(tipo);
    linhas << QStringLiteral("insert into T830_QAFAPURACAOSALDO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                             "T830_VL_01, T830_VL_14) values (%1, 1, 1, 1, 100, 40)")
                  .arg(m);
    // The number a fills both places marked %2, so it is the key and the adjustment code at once.
    for (int a = 1; a <= 2; ++a)
        linhas << QStringLiteral("insert into T818_QAFAPURACAOAJUSTE (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                                 "T002_3_INCREMENTO, T818_COD_AJ, T818_VL_AJ) values (%1, 1, 1, 1, %2, %2, 5)")
                      .arg(m)
                      .arg(a);
    executa(linhas);
    abre<TfrmQAFApuracao>(199, [&](TfrmQAFApuracao &f) {
        // The rows were written under increment 1, which is IN001, and the group datasets show the
        // rows of the current apuração. On another row they would be empty.
        ASSERT_TRUE(f.DataSetEditado()->Locate(QStringLiteral("T815_COD_BF_ICMS"), FbValue(QStringLiteral("IN001"))));
        TDataSet *cfops = f.dataSetGrupo(TfrmQAFApuracao::kConsolidaCFOP), *totais = f.dataSetGrupo(TfrmQAFApuracao::kTotais);
        ASSERT_NE(cfops, nullptr);
        ASSERT_NE(totais, nullptr);
        // Walks the rows the dataset shows at that moment, so calling it before and after a tab
        // change tells what the change did.
        const auto lista = [](TDataSet &ds, const char *pCampo) {
            QStringList l;
            for (ds.First(); !ds.Eof(); ds.Next())
                l << ds.FieldByName(QLatin1String(pCampo)).AsString();
            l.sort();
            return l.join(QLatin1Char(','));
        };
        // The entries tab and the exits tab of the child tabs; the CFOP and balance tabs are hidden.
        QTabWidget *abas = f.Itens.PgcFilhos;
        ASSERT_TRUE(abas->isVisibleTo(&f));
        EXPECT_EQ(abas->tabText(1), QStringLiteral("Entradas e Aquisições"));
        EXPECT_EQ(abas->tabText(8), QStringLiteral("Saídas e Prestações"));
        EXPECT_TRUE(abas->isTabVisible(1));
        EXPECT_TRUE(abas->isTabVisible(8));
        EXPECT_FALSE(abas->isTabVisible(0));
        EXPECT_FALSE(abas->isTabVisible(2));
        EXPECT_EQ(abas->currentIndex(), 1);
        EXPECT_EQ(lista(*cfops, "T816_CFOP"), QStringLiteral("1102,2102"));
        // Changing the tab is enough to narrow both datasets; no other call is needed.
        abas->setCurrentIndex(8);
        EXPECT_EQ(lista(*cfops, "T816_CFOP"), QStringLiteral("5102,6102"));
        EXPECT_EQ(lista(*totais, "T817_IND_INC"), QStringLiteral("50,80"));
        // The consolidation by CFOP goes with the direction shown, above its totals.
        EXPECT_TRUE(f.Itens.TshItem[8]->isAncestorOf(f.grdConsolidaCFOP));
        // Two rows of four: the grids follow the narrowed datasets and not the whole tables.
        EXPECT_EQ(f.grdConsolidaCFOP->model()->rowCount(), 2);
        EXPECT_EQ(f.Itens.DbgTableItensView[8]->model()->rowCount(), 2);
        abas->setCurrentIndex(1);
        EXPECT_EQ(lista(*cfops, "T816_CFOP"), QStringLiteral("1102,2102"));
        EXPECT_EQ(lista(*totais, "T817_IND_INC"), QStringLiteral("10,40"));
        // There is one CFOP grid for the two tabs, so going back has to move it into the entries
        // tab again.
        EXPECT_TRUE(f.Itens.TshItem[1]->isAncestorOf(f.grdConsolidaCFOP));
        // The balances of the sub-apuração with their adjustments stand above the tabs.
        EXPECT_TRUE(f.grpSaldos->isVisibleTo(&f));
        EXPECT_EQ(rotulosVisiveis(f.grdAjuste), (QStringList{QStringLiteral("Código do ajuste"), QStringLiteral("Valor do ajuste")}));
        EXPECT_EQ(f.grdSaldo->model()->rowCount(), 1);
        EXPECT_EQ(f.grdAjuste->model()->rowCount(), 2);
    });
}

// The detail forms open without their parent here, so the test does what the parent would: it
// opens the queries, stands on the right apuração and sets the state in the catalogue entry.
TEST_F(QAFApuracao, FormasFilhasMostramALinhaDoSeuGrupo)
{
    executa({QStringLiteral("insert into T830_QAFAPURACAOSALDO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                            "T830_VL_01, T830_VL_14) values (%1, 1, 1, 1, 100, 40)")
                 .arg(m),
             QStringLiteral("insert into T818_QAFAPURACAOAJUSTE (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                            "T002_3_INCREMENTO, T818_COD_AJ, T818_VL_AJ) values (%1, 1, 1, 1, 1, 7, 5)")
                 .arg(m)});
    TClientDataSet *qaf = dm->FindClientDataSet(TfrmQAFApuracao::kQAF), *ap = dm->FindClientDataSet(TfrmQAFApuracao::kApuracao);
    ASSERT_NE(qaf, nullptr);
    ASSERT_NE(ap, nullptr);
    // Closed and opened again so that they read the rows the fixture inserted directly into the
    // database.
    qaf->Close();
    qaf->Open();
    ap->Close();
    ap->Open();
    // Shows the query's text on failure, since a restriction left on it would be the first thing
    // to look for.
    ASSERT_EQ(ap->RecordCount(), 3) << ap->CommandText().toStdString();
    // The rows above were written behind the data module's back: its balance datasets read them anew.
    for (const QString &n : {TfrmQAFApuracao::kSaldo, TfrmQAFApuracao::kAjuste})
        if (TClientDataSet *d = dm->FindClientDataSet(n))
            d->Close();
    const struct
    {
        // The whole part of id is the menu code of the parent and the fraction picks the child
        // form. The last number is how many editors that form must have.
        double id;
        const char *benef, *caixa, *campo, *valor;
        int caixas;
    } casos[] = {
        {82.004, "IN001", "dbeG1_05", "T819_G1_05", "2000", 11},
        {82.007, "DV001", "dbeG4_07", "T823_G4_07", "1000", 14},
        {283.006, "NI001", "dbeG3_08", "T821_G3_08", "500", 9},
        {199.003, "IN001", "dbeVL_14", "T830_VL_14", "40", 11},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.id);
        // The detail form shows the group row of the apuração the shared dataset stands on, so the
        // position is set before opening.
        ASSERT_TRUE(ap->Locate(QStringLiteral("T815_COD_BF_ICMS"), FbValue(QLatin1String(c.benef))));
        bool rodou = false;
        // As the parent's detail button opens it.
        TConfigForm *entrada = catalogo.ResgataForm(c.id);
        ASSERT_NE(entrada, nullptr);
        // The state is kept in the shared catalogue entry and is read from there; 0 makes the form
        // open for browsing, as expected below.
        entrada->EstadoCDS = 0;
        abre<TfrmQAFApuracaoFilho>(c.id, [&](TfrmQAFApuracaoFilho &f) {
            rodou = true;
            EXPECT_EQ(f.Editores.size(), c.caixas);
            EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse);
            ASSERT_FALSE(f.DataSetEditado()->IsEmpty());
            EXPECT_EQ(f.DataSetEditado()->FieldByName(QLatin1String(c.campo)).AsString(), QLatin1String(c.valor));
            // Finds the box by its object name, so renaming a box in the form breaks this table.
            auto *e = f.findChild<TDBEdit *>(QLatin1String(c.caixa));
            ASSERT_NE(e, nullptr);
            EXPECT_FALSE(e->text().isEmpty());
            // Comparing doubles for equality is sound here: both sides come from the same literal
            // 199.003 with no arithmetic between.
            if (c.id == 199.003) {
                // The balances' own child: their adjustments.
                QTabWidget *abas = f.Itens.PgcFilhos;
                ASSERT_TRUE(abas->isVisibleTo(&f));
                EXPECT_EQ(abas->tabText(0), QStringLiteral("Ajustes da Apuração Incentivada"));
                EXPECT_EQ(f.Itens.DbgTableItensView[0]->model()->rowCount(), 1);
            }
        });
        EXPECT_TRUE(rodou);
    }
}

// The calculations run while the form opens and write the rows it has to show. The form must
// therefore read its group datasets after they finish; read earlier, the grids would be empty.
TEST_F(QAFApuracao, VisaoMostraOQueOsCalculosGravaram)
{
    catalogo.ExecutaCalculosAutomaticos = [this] {
        ++calculos;
        executa({QStringLiteral("insert into T816_QAFAPURACAOCONSOLIDACFOP (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                "T002_2_INCREMENTO, T816_CFOP, T816_VL_CONT) values (%1, 1, 1, 1, 1102, 10)")
                     .arg(m),
                 QStringLiteral("insert into T817_QAFAPURACAOTOTALENTSAIDA (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                "T002_2_INCREMENTO, T817_IND_INC, T817_VL_CONT) values (%1, 1, 1, 1, 10, 10)")
                     .arg(m),
                 QStringLiteral("insert into T830_QAFAPURACAOSALDO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                "T002_2_INCREMENTO, T830_VL_01) values (%1, 1, 1, 1, 100)")
                     .arg(m)});
        return true;
    };
    abre<TfrmQAFApuracao>(199, [&](TfrmQAFApuracao &f) {
        // One run exactly: a second one would try to insert the same keys again.
        EXPECT_EQ(calculos, 1);
        ASSERT_TRUE(f.DataSetEditado()->Locate(QStringLiteral("T815_COD_BF_ICMS"), FbValue(QStringLiteral("IN001"))));
        EXPECT_EQ(f.grdConsolidaCFOP->model()->rowCount(), 1);
        EXPECT_EQ(f.Itens.DbgTableItensView[1]->model()->rowCount(), 1);
        EXPECT_EQ(f.grdSaldo->model()->rowCount(), 1);
    });
}

// When the calculations fail, the form closes itself. The apuração query it had narrowed to one
// kind must be restored all the same, which the second form, listing all three, makes visible.
TEST_F(QAFApuracao, ConsultaVoltaMesmoComCalculosQueFalham)
{
    calculosOk = false;
    bool visivelDepois = true;
    // The script goes straight into the catalogue's queue, because the form is expected to vanish
    // by itself instead of being worked on.
    catalogo.roteiros.push_back([&](QWidget &w) {
        // The form may need some turns of the event loop to close. The limit of 20 makes a form
        // that stays open fail the test instead of hanging it.
        for (int i = 0; i < 20 && w.isVisible(); ++i)
            QApplication::processEvents();
        visivelDepois = w.isVisible();
        auto *f = dynamic_cast<TfrmQAFApuracao *>(&w);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->ErroCalculo());
    });
    catalogo.AbrirForm(82, 0, nullptr, nullptr);
    // The flag starts as true, so this also fails when the script never ran.
    EXPECT_FALSE(visivelDepois);
    calculosOk = true;
    abre<TfrmQAFApuracao>(199, [&](TfrmQAFApuracao &f) {
        EXPECT_EQ(codigos(*f.DataSetEditado()), (QStringList{QStringLiteral("DV001"), QStringLiteral("IN001"), QStringLiteral("NI001")}));
    });
}

// The mark is set on the industry row, beside the two the fixture gives the other groups.
// Recalculating from menu 82 may clear the first and must leave the others.
TEST_F(QAFApuracao, RecalcularPerguntaELimpaSoAsMarcasDoGrupo)
{
    executa({QStringLiteral("update T819_QAFAPURACAOCALDRIMINDCP set T819_IND_ALT = 'S' where T000_MOVIMENTO = %1").arg(m)});
    abre<TfrmQAFApuracao>(82, [&](TfrmQAFApuracao &f) {
        // The answer is queued before the action that asks the question. With "Nao" neither the
        // calculation runs nor the mark goes.
        respostas = {TRespostaMensagem::Nao};
        f.NavItemRecalcular->trigger();
        EXPECT_EQ(forcados, 0);
        EXPECT_EQ(um("select T819_IND_ALT from T819_QAFAPURACAOCALDRIMINDCP where T000_MOVIMENTO = %1"), QStringLiteral("S"));
        respostas = {TRespostaMensagem::Sim};
        f.NavItemRecalcular->trigger();
        EXPECT_EQ(forcados, 1);
        EXPECT_FALSE(f.EmAlteracao());
    });
    EXPECT_EQ(um("select coalesce(T819_IND_ALT, 'vazio') from T819_QAFAPURACAOCALDRIMINDCP where T000_MOVIMENTO = %1"),
              QStringLiteral("vazio"));
    // The period has one row in each table here, so the join gives a single pair. A cleared mark
    // would be null and make the whole result null, so "SS" needs both.
    EXPECT_EQ(um("select T821_IND_ALT || T823_IND_ALT from T821_QAFAPURACAOCALDRIMIMPDECP, T823_QAFAPURACAOCALDRIMCD "
                 "where T821_QAFAPURACAOCALDRIMIMPDECP.T000_MOVIMENTO = %1 and T823_QAFAPURACAOCALDRIMCD.T000_MOVIMENTO = %1"),
              QStringLiteral("SS"));
}

// The period is blocked before the form opens: recalculating is off from the start, and "Alterar"
// answers with a message and leaves the group in browse.
TEST_F(QAFApuracao, PeriodoBloqueadoNaoEditaNemRecalcula)
{
    dm->ContextoAplicacao()->DadosMovimento().MovimentoBloqueado = true;
    abre<TfrmQAFApuracao>(82, [&](TfrmQAFApuracao &f) {
        EXPECT_FALSE(f.NavItemRecalcular->isEnabled());
        caixas.clear();
        f.NavItemAlterarClick();
        EXPECT_FALSE(f.EmAlteracao());
        EXPECT_TRUE(ultimaCaixa().contains(QStringLiteral("Este Movimento está bloqueado para edição"))) << ultimaCaixa().toStdString();
        EXPECT_EQ(f.dataSetGrupo(TfrmQAFApuracao::kG1)->State(), TDataSetState::dsBrowse);
    });
    // Lifted by hand, since the mark belongs to the data module's context and not to the form.
    dm->ContextoAplicacao()->DadosMovimento().MovimentoBloqueado = false;
}

} // namespace
} // namespace tavir::test

namespace tavir::test {
namespace {

//! With an import benefit (sub-apuração 4) whose apuração has its G3 row and no band.
class QAFImportacao : public QAFApuracao
{
protected:
    // IM001 gets increment 4, with 10 in G3_04 and 500 in G3_08. The fixture's NI001 already has a
    // row in the same table under increment 3, which is why the queries below ask for increment 4.
    void SetUp() override
    {
        QAFApuracao::SetUp();
        const auto sql = [&](const char *s) { return QString::fromUtf8(s).arg(m); };
        executa({sql("insert into T831_QAFBENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T831_IND_BF) "
                     "values (%1, 1, 3, 3)"),
                 sql("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                     "T832_IND_AP) values (%1, 1, 3, 1, 4)"),
                 sql("insert into T815_QAFAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T815_COD_BF_ICMS, T815_IND_AP, "
                     "T815_IND_ESP) values (%1, 1, 4, 'IM001', 4, 0)"),
                 sql("insert into T821_QAFAPURACAOCALDRIMIMPDECP (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                     "T821_G3_04, T821_G3_08) values (%1, 1, 4, 1, 10, 500)")});
    }
    // Seeds bands for IM001 alike: rate 1 on a base of 100 gives a credit of 1. The band number is
    // also the last part of the key, so a band can be passed once per test.
    void faixas(std::initializer_list<int> pFaixas)
    {
        QStringList l;
        for (int f : pFaixas)
            l << QStringLiteral("insert into T822_QAFAPURACAOCALDRIMIMPFA (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                "T002_2_INCREMENTO, T002_3_INCREMENTO, T822_IND_FX, T822_G3_10, T822_G3_11, T822_G3_12) "
                                "values (%1, 1, 4, 1, %2, %2, 1, 100, 1)")
                     .arg(m)
                     .arg(f);
        executa(l);
    }
    QString bandas()
    {
        // Writes the stored bands as "band:mark:credit", for example "1:-:1.00 3:S:7.00", with a
        // dash for a null mark. The inner query sorts them so that the text can be compared.
        return valores(QStringLiteral("select list(T822_IND_FX || ':' || coalesce(T822_IND_ALT, '-') || ':' || coalesce(T822_G3_12, 0), ' ') "
                                      "from (select * from T822_QAFAPURACAOCALDRIMIMPFA where T000_MOVIMENTO = %1 order by T822_IND_FX)"))
            .value(0);
    }
};

// "Alterar" makes the missing row of the band on screen, and changing the page makes the next one.
// The save keeps just the band that received values.
TEST_F(QAFImportacao, SemFaixasAlterarCriaAFaixaESalvarTiraAsVazias)
{
    abre<TfrmQAFApuracao>(283, [&](TfrmQAFApuracao &f) {
        EXPECT_EQ(codigos(*f.DataSetEditado()), QStringList{QStringLiteral("IM001")});
        TDataSet *fx = f.dataSetGrupo(TfrmQAFApuracao::kFaixas), *g3 = f.dataSetGrupo(TfrmQAFApuracao::kG3);
        ASSERT_NE(fx, nullptr);
        ASSERT_NE(g3, nullptr);
        EXPECT_TRUE(fx->IsEmpty());
        f.NavItemAlterarClick();
        ASSERT_TRUE(f.EmAlteracao());
        // The band on screen gets its row.
        ASSERT_EQ(fx->RecordCount(), 1);
        EXPECT_EQ(fx->FieldByName(QStringLiteral("T822_IND_FX")).AsInteger(), 1);
        // Band 3: a base of 1000 gives a credit of 80, and the balance follows.
        f.pgc8585->setCurrentIndex(2);
        // The pages count from 0, so index 2 is band 3. One row is seen because the dataset is
        // narrowed to the band of the open page.
        ASSERT_EQ(fx->RecordCount(), 1);
        EXPECT_EQ(fx->FieldByName(QStringLiteral("T822_IND_FX")).AsInteger(), 3);
        digita(*fx, "T822_G3_11", "1000");
        // digita writes the field without passing through the box, so the signal the box would
        // send on leaving it is emitted by hand.
        emit f.edFaixa[1]->editingFinished();
        EXPECT_EQ(valor(*fx, "T822_G3_12"), QStringLiteral("80"));
        // The credit of band 3 is taken from the seeded G3_08: 500 - 80 = 420. The import's 100
        // then brings it to 320.
        EXPECT_EQ(valor(*g3, "T821_G3_09"), QStringLiteral("420"));
        // The import's ICMS: G3_07 = 10 % of 1000, and the balance goes down by it.
        digita(*g3, "T821_G3_06", "1000");
        emit f.edG3[6]->editingFinished();
        EXPECT_EQ(valor(*g3, "T821_G3_07"), QStringLiteral("100"));
        EXPECT_EQ(valor(*g3, "T821_G3_09"), QStringLiteral("320"));
        f.NavItemConfirmarClick();
        EXPECT_FALSE(f.EmAlteracao()) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    // Bands 2 and 4 were added and went again with band 1: no value in them.
    EXPECT_EQ(bandas(), QStringLiteral("3:S:80.00"));
    EXPECT_EQ(um("select T821_G3_07 || '|' || T821_G3_09 || '|' || T821_IND_ALT from T821_QAFAPURACAOCALDRIMIMPDECP "
                 "where T000_MOVIMENTO = %1 and T002_1_INCREMENTO = 4"),
              QStringLiteral("100.00|320.00|S"));
}

// Each menu opens on the tab of its own group, and the group box takes the place of the grid and
// its buttons.
TEST_F(QAFImportacao, CadaGrupoNaSuaAbaNoLugarDaGrade)
{
    const struct
    {
        int menu, aba;
        // A pointer to member lets the table name a box before any form exists; f.*c.grupo picks
        // it from the form just opened.
        QGroupBox *TfrmQAFApuracao::*grupo;
        const char *titulo;
    } casos[] = {
        {82, 3, &TfrmQAFApuracao::grp8570, "Caldrim Indústria (Crédito Presumido)"},
        {283, 5, &TfrmQAFApuracao::grp8580, "Caldrim Importação (Diferimento na Entrada e Crédito Presumido na Saída Subsequente)"},
        {284, 6, &TfrmQAFApuracao::grp8590, "Caldrim Central de Distribuição (Entradas/Saídas)"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.menu);
        abre<TfrmQAFApuracao>(c.menu, [&](TfrmQAFApuracao &f) {
            QTabWidget *abas = f.Itens.PgcFilhos;
            ASSERT_TRUE(abas->isVisibleTo(&f));
            EXPECT_EQ(abas->currentIndex(), c.aba);
            EXPECT_EQ(abas->tabText(c.aba), QString::fromUtf8(c.titulo));
            QGroupBox *g = f.*c.grupo;
            EXPECT_TRUE(f.Itens.TshItem[size_t(c.aba)]->isAncestorOf(g));
            EXPECT_TRUE(g->isVisibleTo(&f));
            // The group's boxes stand in for its grid and the grid's buttons.
            EXPECT_FALSE(f.Itens.DbgTableItensView[size_t(c.aba)]->isVisibleTo(&f));
            EXPECT_FALSE(f.Itens.BtnAlterar[size_t(c.aba)]->isVisibleTo(&f));
            // The one sub-apuração of the kind is listed, and chosen only outside an edit.
            EXPECT_EQ(f.grdApuracao->model()->rowCount(), 1);
            EXPECT_EQ(rotulosVisiveis(f.grdApuracao), (QStringList{QStringLiteral("Benefício"), QStringLiteral("Sub-apuração")}));
            EXPECT_TRUE(f.grdApuracao->isEnabled());
            f.NavItemAlterarClick();
            ASSERT_TRUE(f.EmAlteracao());
            // Locked during an edit, since moving to another sub-apuração would change the row
            // being edited.
            EXPECT_FALSE(f.grdApuracao->isEnabled());
            f.NavItemCancelarClick();
            EXPECT_TRUE(f.grdApuracao->isEnabled());
        });
    }
}

// A save that the database refuses must be undone as a whole: the bands written before the failing
// row, the marks, and the rows made on screen.
TEST_F(QAFImportacao, GravacaoRecusadaDevolveOQueOBancoGuardou)
{
    faixas({1});
    // The import group's row is refused by the database, after the bands were written.
    executa({QStringLiteral("create exception E_RECUSA_QAF 'gravacao recusada pelo teste'"),
             QStringLiteral("create trigger TG_RECUSA_T821 for T821_QAFAPURACAOCALDRIMIMPDECP before update as "
                            "begin exception E_RECUSA_QAF; end")});
    TContextoZET *ctx = dm->Contexto();
    ASSERT_NE(ctx, nullptr);
    // Set so that the check after the failure can see the period's letter restored on this path
    // too.
    ctx->DadosAplicacao().Obrigatoriedade = QLatin1Char('D');
    abre<TfrmQAFApuracao>(283, [&](TfrmQAFApuracao &f) {
        TDataSet *fx = f.dataSetGrupo(TfrmQAFApuracao::kFaixas), *g3 = f.dataSetGrupo(TfrmQAFApuracao::kG3);
        ASSERT_NE(fx, nullptr);
        ASSERT_NE(g3, nullptr);
        f.NavItemAlterarClick();
        // Band 3 has no stored row, so opening its page in edit creates one on screen.
        f.pgc8585->setCurrentIndex(2);
        digita(*fx, "T822_G3_12", "7");
        digita(*g3, "T821_G3_01", "123");
        caixas.clear();
        f.NavItemConfirmarClick();
        EXPECT_TRUE(ultimaCaixa().contains(QStringLiteral("Erro ao salvar registro"))) << ultimaCaixa().toStdString();
        // Unlike a refused check, a refused write ends the edit, and the form shows again what the
        // database holds.
        EXPECT_FALSE(f.EmAlteracao());
        EXPECT_TRUE(f.NavItemAlterar->isEnabled());
        EXPECT_EQ(ctx->DadosAplicacao().Obrigatoriedade, QLatin1Char('D'));
        // Neither the typed values, nor the marks, nor the bands the save made stay on screen.
        EXPECT_EQ(g3->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(valor(*g3, "T821_G3_01"), QStringLiteral("nulo"));
        EXPECT_EQ(valor(*g3, "T821_IND_ALT"), QStringLiteral("nulo"));
        EXPECT_EQ(valor(*g3, "T821_G3_08"), QStringLiteral("500"));
        EXPECT_EQ(fx->State(), TDataSetState::dsBrowse);
        EXPECT_TRUE(fx->IsEmpty()) << "band 3 was only made on screen";
        // Clears the narrowing to band 3 to look at all the bands: the stored band 1 alone is
        // left, without a mark. The filter is put back by hand afterwards, as the form had it.
        fx->setFilter(QString());
        ASSERT_EQ(fx->RecordCount(), 1);
        EXPECT_EQ(fx->FieldByName(QStringLiteral("T822_IND_FX")).AsInteger(), 1);
        EXPECT_EQ(valor(*fx, "T822_IND_ALT"), QStringLiteral("nulo"));
        fx->setFilter(QStringLiteral("T822_IND_FX = 3"));
    });
    // Band 1 is as it was seeded and band 3 is absent, so the band rows written before the refusal
    // were rolled back with it.
    EXPECT_EQ(bandas(), QStringLiteral("1:-:1.00"));
    EXPECT_EQ(um("select coalesce(T821_G3_01, 0) || '|' || coalesce(T821_IND_ALT, '-') from T821_QAFAPURACAOCALDRIMIMPDECP "
                 "where T000_MOVIMENTO = %1 and T002_1_INCREMENTO = 4"),
              QStringLiteral("0.00|-"));
}

// Band 2 is stored, and "Alterar" opens on band 1, which gets a row on screen. Saving without
// typing must not write that row nor set a mark, yet still asks for the calculations.
TEST_F(QAFImportacao, SalvarSemMudarNaoCriaFaixasMasPedeOsCalculos)
{
    faixas({2});
    dm->ContextoAplicacao()->DadosMovimento().setExecutaCalculoAutomatico(QLatin1Char('N'));
    abre<TfrmQAFApuracao>(283, [&](TfrmQAFApuracao &f) {
        f.NavItemAlterarClick();
        ASSERT_TRUE(f.EmAlteracao());
        f.NavItemConfirmarClick();
        EXPECT_FALSE(f.EmAlteracao()) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_EQ(bandas(), QStringLiteral("2:-:1.00"));
    EXPECT_EQ(um("select coalesce(T821_IND_ALT, '-') from T821_QAFAPURACAOCALDRIMIMPDECP where T000_MOVIMENTO = %1 "
                 "and T002_1_INCREMENTO = 4"),
              QStringLiteral("-"));
    EXPECT_EQ(dm->ContextoAplicacao()->DadosMovimento().ExecutaCalculoAutomatico(), QLatin1Char('S'));
}

// Bands 1 and 4 come into being on screen as their pages are opened in edit. After the cancel both
// pages must be empty again, and the stored band 2 untouched.
TEST_F(QAFImportacao, CancelarNaoDeixaAFaixaCriadaNaTela)
{
    faixas({2});
    abre<TfrmQAFApuracao>(283, [&](TfrmQAFApuracao &f) {
        TDataSet *fx = f.dataSetGrupo(TfrmQAFApuracao::kFaixas);
        ASSERT_NE(fx, nullptr);
        f.NavItemAlterarClick();
        ASSERT_EQ(fx->RecordCount(), 1);
        f.pgc8585->setCurrentIndex(3);
        ASSERT_EQ(fx->RecordCount(), 1);
        f.NavItemCancelarClick();
        EXPECT_FALSE(f.EmAlteracao());
        EXPECT_TRUE(fx->IsEmpty());
        // Goes back to the first page because the page in view after the cancel was that of band
        // 4.
        f.pgc8585->setCurrentIndex(0);
        EXPECT_TRUE(fx->IsEmpty());
    });
    EXPECT_EQ(bandas(), QStringLiteral("2:-:1.00"));
}

// With the four bands stored, a change in band 3 marks that band, band 1 and the group's row.
// Bands 2 and 4 keep their null mark.
TEST_F(QAFImportacao, MudarSoAFaixa3MarcaAFaixa1EOGrupo)
{
    faixas({1, 2, 3, 4});
    abre<TfrmQAFApuracao>(283, [&](TfrmQAFApuracao &f) {
        TDataSet *fx = f.dataSetGrupo(TfrmQAFApuracao::kFaixas);
        ASSERT_NE(fx, nullptr);
        f.NavItemAlterarClick();
        f.pgc8585->setCurrentIndex(2);
        // Makes sure that the value is typed into band 3 and not into the band shown first.
        ASSERT_EQ(fx->FieldByName(QStringLiteral("T822_IND_FX")).AsInteger(), 3);
        digita(*fx, "T822_G3_12", "7");
        f.NavItemConfirmarClick();
        EXPECT_FALSE(f.EmAlteracao()) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_EQ(bandas(), QStringLiteral("1:S:1.00 2:-:1.00 3:S:7.00 4:-:1.00"));
    // The balance takes in the credits of the four bands: 500 - (1 + 1 + 7 + 1) = 490.
    EXPECT_EQ(um("select T821_IND_ALT || '|' || T821_G3_09 from T821_QAFAPURACAOCALDRIMIMPDECP where T000_MOVIMENTO = %1 "
                 "and T002_1_INCREMENTO = 4"),
              QStringLiteral("S|490.00"));
}

} // namespace
} // namespace tavir::test

namespace tavir::test {
namespace {

//! The incentive apuração's industry group and the benefit form with rows, saved as pictures under
//! a virtual X server when the run asks for them.
class CapturaQAF : public QAFApuracao
{
};

// Produces pictures for a person to look at; the checks just make sure that there is something to
// show and that the files were written.
TEST_F(CapturaQAF, CapturaDaApuracaoIncentivadaEDosBeneficios)
{
    // The variable names the target folder. Without it the test is skipped, so an ordinary run
    // writes no files.
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta)
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    QStringList l;
    l << QStringLiteral("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                        "T832_IND_AP) values (%1, 1, 1, 2, 1)")
             .arg(m);
    for (int i = 1; i <= 3; ++i)
        l << QStringLiteral("insert into T829_QAFITEMINCENTIVADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                            "T002_3_INCREMENTO, T829_COD_ITEM, T829_DESCR_ITEM, T829_NBMSH) values (%1, 1, 1, 1, %2, 'PI-%2', "
                            "'Peça incentivada %2', 84139190)")
                 .arg(m)
                 .arg(i);
    executa(l);
    // A fixed size makes the pictures comparable between runs. The events are processed first so
    // that the new layout is in place before the grab. Save does not create the folder: a missing
    // one fails the check.
    const auto grava = [pasta](TFrmGenFormMan &f, const char *nome) {
        f.resize(1100, 760);
        QApplication::processEvents();
        EXPECT_TRUE(f.grab().save(QDir(QString::fromLocal8Bit(pasta)).filePath(QLatin1String(nome))));
    };
    abre<TfrmQAFApuracao>(82, [&](TfrmQAFApuracao &f) {
        f.NavItemAlterarClick();
        TDataSet *g1 = f.dataSetGrupo(TfrmQAFApuracao::kG1);
        ASSERT_NE(g1, nullptr);
        digita(*g1, "T819_G1_06", "1000");
        digita(*g1, "T819_G1_04", "100");
        f.NavItemConfirmarClick();
        // The picture is meant to show the saved group, so it is not taken if the save was
        // refused.
        ASSERT_FALSE(f.EmAlteracao());
        grava(f, "apuracao_incentivada.png");
    });
    // The read-only view with the consolidation, the totals and the balances of a sub-apuração.
    QStringList visao;
    // The rows go under increment 1, so the view has to stand on IN001 before its picture is
    // taken. As above, the first digit of the CFOP is part of the key.
    for (int cfop : {1102, 2102, 5102})
        visao << QStringLiteral("insert into T816_QAFAPURACAOCONSOLIDACFOP (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                "T002_2_INCREMENTO, T816_CFOP, T816_VL_CONT, T816_VL_ICMS) values (%1, 1, 1, %2, %3, 1000, 180)")
                     .arg(m)
                     .arg(cfop / 1000)
                     .arg(cfop);
    int n = 0;
    for (int tipo : {10, 20, 40, 50})
        visao << QStringLiteral("insert into T817_QAFAPURACAOTOTALENTSAIDA (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                "T002_2_INCREMENTO, T817_IND_INC, T817_VL_CONT, T817_VL_ICMS) values (%1, 1, 1, %2, %3, 1000, 180)")
                     .arg(m)
                     .arg(++n)
                     .arg(tipo);
    visao << QStringLiteral("insert into T830_QAFAPURACAOSALDO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                            "T830_VL_01, T830_VL_09, T830_VL_14) values (%1, 1, 1, 1, 180, 360, 180)")
                 .arg(m)
          << QStringLiteral("insert into T818_QAFAPURACAOAJUSTE (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                            "T002_3_INCREMENTO, T818_COD_AJ, T818_VL_AJ) values (%1, 1, 1, 1, 1, 12, 15)")
                 .arg(m);
    // Inserted before the view opens, so that its queries find the rows.
    executa(visao);
    abre<TfrmQAFApuracao>(199, [&](TfrmQAFApuracao &f) {
        ASSERT_TRUE(f.DataSetEditado()->Locate(QStringLiteral("T815_COD_BF_ICMS"), FbValue(QStringLiteral("IN001"))));
        grava(f, "apuracao_incentivada_visao.png");
    });
    // The sub-apurações belong to the monthly form's periods.
    dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade = QLatin1Char('E');
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        // Avoids a picture of an empty form passing as a good one.
        ASSERT_FALSE(f.DataSetEditado()->IsEmpty());
        grava(f, "beneficios_fiscais.png");
    });
}

} // namespace
} // namespace tavir::test
