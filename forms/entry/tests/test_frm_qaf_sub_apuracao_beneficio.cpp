// The screens under a fiscal benefit over an open period of a real database, offscreen: the
// sub-apuração with its items (new code among those the period does not use, percentage checks,
// an item given back to sub-apuração 1, undone, a cancel giving every item back), the selection
// of items from sub-apuração 1 with its filter (a selection refused midway undone and made
// again), the overview of the items by benefit, and the benefit's confirm with the unit copy, the
// calculation flags and marks, and its close with the reclassification. Nothing moved in the screens under an edited benefit reaches the database
// before the benefit is confirmed.

#include "database/datamodules/dm_combos.h"
#include "documents/reclassifica_indicadores.h"
#include "forms/entry/frm_qaf_beneficio_fiscal.h"
#include "forms/entry/frm_qaf_item_incentivado.h"
#include "forms/entry/frm_qaf_sub_apuracao_beneficio.h"
#include "forms/entry/tests/lancamentos_teste.h"
#include "platform/errors/errors.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTabBar>
#include <QTimer>

namespace tavir::test {
namespace {

// The fixture's data: benefit key 1 (type 1) holds sub-apurações 11 (code 1) and 12 (code 2,
// 7.5%), and benefit key 2 (type 4) holds 13 (code 3). P1 to P3 sit in 12, U1 to U3 in 11. Key and
// code differ, so "P1:12" in an expected text means the sub-apuração with code 2. A change to
// these rows moves the expected lists and counts of nearly all the tests below.
class QAFSubApuracoes : public Lancamentos
{
protected:
    // Builds the statements in two lists and runs them at the end: benefits and sub-apurações
    // gather in the local list, items in linhas through item().
    void SetUp() override
    {
        Lancamentos::SetUp();
        // The sub-apurações belong to the monthly form's periods.
        dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade = QLatin1Char('E');
        // The list of item changes is one shared instance, so entries left by an earlier test
        // would otherwise be counted, or undone, in this one.
        TAlteracoesItens::instancia().limpa();
        QStringList l;
        const auto beneficio = [&](int inc, int tipo) {
            l << QStringLiteral("insert into T831_QAFBENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T831_IND_BF, "
                                "T831_IND_ICMS_MIN) values (%1, 1, %2, %3, 0)")
                     .arg(m)
                     .arg(inc)
                     .arg(tipo);
        };
        // The percentage is pasted into the SQL without quotes, so the text "null" becomes an SQL
        // null and "7.5" a number.
        const auto sub = [&](int inc1, int inc2, int codigo, const char *pct) {
            l << QStringLiteral("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                "T002_2_INCREMENTO, T832_IND_AP, T832_PCT_BF) values (%1, 1, %2, %3, %4, %5)")
                     .arg(m)
                     .arg(inc1)
                     .arg(inc2)
                     .arg(codigo)
                     .arg(QLatin1String(pct));
        };
        beneficio(1, 1);
        // The type 4 benefit is the one shown on the third tab (index 2). It is there for the
        // distribution centre test and for the overview, where its sub-apuração has no items.
        beneficio(2, 4);
        // Keys above those the key counters give first: the screens' new rows take the counters'.
        sub(1, 11, 1, "null");
        // The only sub-apuração with a percentage. It reads back as 7.50, and it is the value the
        // items must carry once the benefit is saved.
        sub(1, 12, 2, "7.5");
        sub(2, 13, 3, "null");
        item(1, 12, 21, "P1", "Peça incentivada 1");
        item(1, 12, 22, "P2", "Peça incentivada 2");
        item(1, 12, 23, "P3", "Peça incentivada 3");
        // Two descriptions hold "parafuso" in different case and the third does not hold it, so a
        // filter on that word must leave exactly U1 and U2.
        item(1, 11, 24, "U1", "Parafuso sextavado");
        item(1, 11, 25, "U2", "parafuso de fenda");
        item(1, 11, 26, "U3", "Arruela lisa");
        // Benefits and sub-apurações go in before the items that carry their keys.
        executa(l);
        executa(linhas);
    }
    // Only queues the insert; SetUp runs the queue. T829_PCT_BF is not set, so each item starts
    // with a null percentage, shown as "-" by itensNoBanco. Code and description are put between
    // apostrophes as they are, so they must not contain one.
    void item(int inc1, int inc2, int inc3, const char *codigo, const char *descricao)
    {
        linhas << QStringLiteral("insert into T829_QAFITEMINCENTIVADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                 "T002_2_INCREMENTO, T002_3_INCREMENTO, T829_COD_ITEM, T829_DESCR_ITEM, T829_UNID) values "
                                 "(%1, 1, %2, %3, %4, '%5', '%6', 'UN')")
                      .arg(m)
                      .arg(inc1)
                      .arg(inc2)
                      .arg(inc3)
                      .arg(QLatin1String(codigo), QString::fromUtf8(descricao));
    }
    //! The items of the period as code:sub-apuração increment:percentage, by code.
    QString itensNoBanco()
    {
        return valores(QStringLiteral("select list(T829_COD_ITEM || ':' || T002_2_INCREMENTO || ':' || coalesce(cast(T829_PCT_BF as "
                                      "varchar(20)), '-'), ',') from (select * from T829_QAFITEMINCENTIVADO where T000_MOVIMENTO = %1 "
                                      "order by T829_COD_ITEM)"))
            .value(0);
    }
    // Joins one field of the rows the dataset shows at the moment, so an active filter counts. It
    // moves the cursor and ends on the first row: a caller that needs a certain row must Locate it
    // after this call, and a row in edit does not stay in edit.
    static QString codigos(TDataSet &ds, const char *pCampo)
    {
        QStringList c;
        for (ds.First(); !ds.Eof(); ds.Next())
            c << ds.FieldByName(QLatin1String(pCampo)).AsString();
        ds.First();
        return c.join(QLatin1Char(','));
    }
    //! Edits the current sub-apuração of the edited benefit: the script runs in its form.
    void alteraSubApuracao(TfrmQAFBeneficioFiscal &f, int pCodigo, std::function<void(TfrmQAFSubApuracaoBeneficio &)> pRoteiro)
    {
        TDataSet *s = f.subApuracoes();
        // The button acts on the current row, so the sub-apuração is found by its code
        // (T832_IND_AP), not by its key.
        ASSERT_TRUE(s->Locate(QStringLiteral("T832_IND_AP"), FbValue(pCodigo)));
        depois<TfrmQAFSubApuracaoBeneficio>(std::move(pRoteiro));
        // Tab 0 and button 0 belong together: they are the sub-apurações. The adjustments of the
        // benefit use index 1 of both.
        f.Itens.PgcFilhos->setCurrentIndex(0);
        f.Itens.BtnAlterar01Click(f.Itens.BtnAlterar[0]);
    }
    // A script still queued means its form never opened, so none of the checks inside it ran.
    // Without this the test would pass in silence. It is checked before the base class tears down.
    void TearDown() override
    {
        EXPECT_TRUE(catalogo.roteiros.empty()) << "a form the test meant to run was not opened";
        Lancamentos::TearDown();
    }
    // Item inserts queued by item() and run as the last step of SetUp.
    QStringList linhas;
};

// Follows one new sub-apuração through three stages: the codes offered in its form, the confirm
// that keeps it in memory, and the benefit's confirm that writes it.
TEST_F(QAFSubApuracoes, NovaSubApuracaoSoComCodigosLivresEGravadaComOBeneficio)
{
    // Set inside the nested script and checked at the end, so the test fails if the form with the
    // real checks never came up.
    bool rodou = false;
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        EXPECT_TRUE(caixas.join(QLatin1Char('\n')).contains(beneficios::kMsgModificacaoBeneficios)) << "the warning of an edit";
        EXPECT_FALSE(f.pgcBeneficios->isTabEnabled(2)) << "the other kinds wait while one is edited";
        depois<TfrmQAFSubApuracaoBeneficio>([&](TfrmQAFSubApuracaoBeneficio &s) {
            rodou = true;
            TDataSet &ds = *s.DataSetEditado();
            ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
            // Benefit 1 is of type 1, so the form is in its ordinary shape and the fields of a
            // distribution centre stay hidden. The type 4 test further down checks the opposite.
            EXPECT_FALSE(s.CentroDistribuicao());
            EXPECT_FALSE(s.edT823_G4_01->isVisible());
            // Code 1 and the codes the period uses (2 here, 3 in another benefit) are not offered.
            // On the form's own view of the list; the shared list stays whole.
            TMemData *lista = s.Padrao.lista(TfrmQAFSubApuracaoBeneficio::kListaCodigos);
            ASSERT_NE(lista, nullptr);
            ASSERT_NE(lista, combos->Lista(TfrmQAFSubApuracaoBeneficio::kListaCodigos));
            EXPECT_FALSE(combos->Lista(TfrmQAFSubApuracaoBeneficio::kListaCodigos)->Filtered());
            // The whole list has 20 codes, as checked after the form closes; without 1, 2 and 3
            // there are 17 left. The combo and the filtered view must agree on that number.
            EXPECT_EQ(s.cbIND_AP->count(), 17);
            const QStringList oferecidos = codigos(*lista, "CODIGO").split(QLatin1Char(','));
            EXPECT_EQ(oferecidos.size(), 17);
            for (const char *c : {"1", "2", "3"})
                EXPECT_FALSE(oferecidos.contains(QLatin1String(c))) << c;
            // Items can only be chosen once the sub-apuração has a code. The selection test finds
            // the same button enabled on the existing code 2.
            EXPECT_FALSE(s.cxItens->isEnabled()) << "no code yet";
            poe(ds, "T832_IND_AP", QStringLiteral("4"));
            poe(ds, "T832_PCT_BF", QStringLiteral("5"));
            // Confirming here only posts the row to the benefit's dataset. The count of zero after
            // the form closes proves that the database was not touched.
            s.NavItemConfirmarClick();
            EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        // Opens the form whose script was queued above; everything in that script has run when the
        // next line is reached.
        f.BtnNovo01Click();
        EXPECT_EQ(codigos(*combos->Lista(TfrmQAFSubApuracaoBeneficio::kListaCodigos), "CODIGO").split(QLatin1Char(',')).size(), 20)
            << "the list is whole again";
        EXPECT_EQ(valores(QStringLiteral("select count(*) from T832_QAFSUBAPURACAOBENEFICIO where T000_MOVIMENTO = %1 and T832_IND_AP = 4")),
                  QStringList{QStringLiteral("0")})
            << "nothing before the benefit's confirm";
        // This is the step that writes the new row. The state check alone could miss an error
        // reported in a box, so the boxes are searched as well.
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(caixas.join(QLatin1Char('\n')).contains(QStringLiteral("Erro"))) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_TRUE(rodou);
    // Typed as 5 and read back as 5.00, since the column keeps two decimals.
    EXPECT_EQ(valores(QStringLiteral("select T832_PCT_BF from T832_QAFSUBAPURACAOBENEFICIO where T000_MOVIMENTO = %1 and T832_IND_AP = 4")),
              QStringList{QStringLiteral("5.00")})
        << caixas.join(QLatin1Char('\n')).toStdString();
}

// Checks what the form shows after the database refuses a save: it must go back to the stored data
// and not keep the rejected row on screen.
TEST_F(QAFSubApuracoes, GravacaoRecusadaDevolveOBeneficioDoBanco)
{
    // Rows on the keys the counters give next: the new sub-apuração collides with one of them.
    QStringList l;
    // Takes keys 1 to 5 with codes 15 to 19. The codes stay clear of 4, which the new sub-apuração
    // uses, so the collision is on the key alone.
    for (int i = 1; i <= 5; ++i)
        l << QStringLiteral("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                            "T002_2_INCREMENTO, T832_IND_AP) values (%1, 1, 1, %2, %3)")
                 .arg(m)
                 .arg(i)
                 .arg(14 + i);
    executa(l);
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        f.NavItemAlterarClick();
        depois<TfrmQAFSubApuracaoBeneficio>([&](TfrmQAFSubApuracaoBeneficio &s) {
            poe(*s.DataSetEditado(), "T832_IND_AP", QStringLiteral("4"));
            s.NavItemConfirmarClick();
        });
        f.BtnNovo01Click();
        // Emptied so that the last box can only come from the benefit's confirm, not from the
        // sub-apuração form.
        caixas.clear();
        f.NavItemConfirmarClick();
        EXPECT_TRUE(ultimaCaixa().contains(QStringLiteral("Erro"))) << ultimaCaixa().toStdString();
        // The benefit's own row was written before the refusal and went with the rollback: the
        // form leaves the edit and shows what the database holds, without the refused sub-apuração.
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << "a refused save is not shown as done";
        // Once back in browse there is nothing to confirm, so the action must be off; otherwise
        // the refused save could be fired again without an edit.
        EXPECT_FALSE(f.NavItemConfirmar->isEnabled());
        TDataSet *s = f.subApuracoes();
        ASSERT_NE(s, nullptr);
        // Code 4 was in this dataset before the confirm. Not finding it shows that the rows were
        // read again after the rollback.
        EXPECT_FALSE(s->Locate(QStringLiteral("T832_IND_AP"), FbValue(4)));
        // A cancel with no edit open must leave the form in browse.
        f.NavItemCancelarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse);
    });
    // Three rows of the fixture and the five added above make 8; a ninth would be the refused one.
    EXPECT_EQ(valores(QStringLiteral("select count(*) from T832_QAFSUBAPURACAOBENEFICIO where T000_MOVIMENTO = %1")), QStringList{QStringLiteral("8")});
}

// A sub-apuração of a distribution centre keeps its percentages in T823, under an apuração row
// with benefit code DV001, instead of in T832_PCT_BF. The test covers creating that pair, its
// range checks and its save with the benefit.
TEST_F(QAFSubApuracoes, CentroDeDistribuicaoComSuaLinhaDV001)
{
    bool rodou = false;
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        // The tab decides which benefit is the active one, so it has to change before the edit
        // starts; TipoAtivo then gives 4.
        f.pgcBeneficios->setCurrentIndex(2);
        ASSERT_EQ(f.TipoAtivo(), 4);
        f.NavItemAlterarClick();
        alteraSubApuracao(f, 3, [&](TfrmQAFSubApuracaoBeneficio &s) {
            rodou = true;
            ASSERT_TRUE(s.CentroDistribuicao());
            EXPECT_TRUE(s.edT823_G4_01->isVisible());
            EXPECT_FALSE(s.edT832_PCT_BF->isEnabled()) << "a distribution centre has no percentage of its own";
            TDataSet *g4 = s.dtsG4.DataSet();
            ASSERT_NE(g4, nullptr);
            // Either state will do: the row may be newly made for this sub-apuração or already
            // there. What matters is that it accepts typing as soon as the form is open.
            ASSERT_TRUE(g4->State() == TDataSetState::dsEdit || g4->State() == TDataSetState::dsInsert);
            TDataSet *ap = dm->FindClientDataSet(QStringLiteral("cdsQAFApuracao"));
            // SetUp inserts no T815 row, so the row found here was made by the form and lives only
            // in the client dataset. The count of zero after the form closes confirms it.
            ASSERT_TRUE(ap->Locate(QStringLiteral("T815_COD_BF_ICMS;T815_IND_AP"), TVariantArray{FbValue(QStringLiteral("DV001")), FbValue(3)}))
                << "the apuração row of the sub-apuração";
            // One refused pair of percentages with the text expected for it. A null saida stands
            // for a field left empty.
            struct Caso
            {
                const char *nome, *entrada, *saida, *critica;
            };
            // 2.99 is refused where 3.5 passes further down, and an empty saída is refused where 0
            // passes, so empty and zero are not the same to this check.
            for (const Caso &c : {Caso{"entrada fora da faixa", "2.99", "4", "Percentual inválido"},
                                  Caso{"saída vazia", "3.5", nullptr, "Percentual nulo."}}) {
                SCOPED_TRACE(c.nome);
                // As a data editor does, typing puts the row back into edit.
                if (g4->State() == TDataSetState::dsBrowse)
                    g4->Edit();
                poe(*g4, "T823_G4_01", QLatin1String(c.entrada));
                poe(*g4, "T823_G4_04", c.saida ? QLatin1String(c.saida) : QString());
                EXPECT_FALSE(s.ValidaRegistroEmEdicao());
                // These texts are looked for in the column campo of the list of errors, while the
                // test of the ordinary percentage reads mensagem. The rows are joined with commas,
                // so a match on part of the text is enough.
                EXPECT_TRUE(codigos(s.Edicao.dmCriticas, "campo").contains(QString::fromUtf8(c.critica)))
                    << codigos(s.Edicao.dmCriticas, "campo").toStdString();
            }
            if (g4->State() == TDataSetState::dsBrowse)
                g4->Edit();
            // Valid pair: an entrada inside the range and a saída of exactly 0. After the refusals
            // above, this shows that the same row can still be corrected and confirmed.
            poe(*g4, "T823_G4_01", QStringLiteral("3.5"));
            poe(*g4, "T823_G4_04", QStringLiteral("0"));
            s.NavItemConfirmarClick();
            EXPECT_EQ(s.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        EXPECT_EQ(valores(QStringLiteral("select count(*) from T815_QAFAPURACAO where T000_MOVIMENTO = %1")), QStringList{QStringLiteral("0")})
            << "nothing before the benefit's confirm";
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_TRUE(rodou);
    // The join on period, sequence and increment proves that the T823 row hangs on the right T815
    // row. The final S is T823_IND_ALT, the mark of values changed by hand.
    EXPECT_EQ(valores(QStringLiteral("select a.T815_COD_BF_ICMS || ':' || a.T815_IND_AP || ':' || c.T823_G4_01 || ':' || c.T823_IND_ALT from "
                                     "T815_QAFAPURACAO a join T823_QAFAPURACAOCALDRIMCD c on c.T000_MOVIMENTO = a.T000_MOVIMENTO and "
                                     "c.T001_SEQUENCIAL = a.T001_SEQUENCIAL and c.T002_1_INCREMENTO = a.T002_1_INCREMENTO "
                                     "where a.T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("DV001:3:3.50:S")});
}

// Runs the field checks of the form on a small table of cases, all inside one edit of the benefit
// and with nothing saved at the end.
TEST_F(QAFSubApuracoes, PercentualECodigoDaSubApuracao)
{
    // A null codigo clears the code field. A null critica means that the validation must pass.
    struct Caso
    {
        const char *nome, *pct, *codigo;
        const char *critica; //!< null: passes
    };
    // 99.99 is the largest value accepted here and 100 already has a digit too many, which is why
    // its message speaks of characters and not of a range. The texts must match the form's own
    // character by character, leading space included.
    const Caso casos[] = {{"99,99 passa", "99.99", "2", nullptr},
                          {"100 excede", "100", "2", "A quantidade de caracteres informada é superior a máxima permitida."},
                          {"sem código", "5", nullptr, " Este campo deve ser preeenchido."}};
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        f.NavItemAlterarClick();
        for (const Caso &c : casos) {
            SCOPED_TRACE(c.nome);
            alteraSubApuracao(f, 2, [&](TfrmQAFSubApuracaoBeneficio &s) {
                TDataSet &ds = *s.DataSetEditado();
                ASSERT_EQ(ds.State(), TDataSetState::dsEdit);
                // The table runs in one form, so boxes of the previous case would otherwise
                // satisfy the check of the last box.
                caixas.clear();
                poe(ds, "T832_PCT_BF", QLatin1String(c.pct));
                poe(ds, "T832_IND_AP", c.codigo ? QLatin1String(c.codigo) : QString());
                const bool ok = s.ValidaRegistroEmEdicao();
                // One comparison serves both kinds of case: valid exactly when no message is
                // expected.
                EXPECT_EQ(ok, c.critica == nullptr) << caixas.join(QLatin1Char('\n')).toStdString();
                if (c.critica) {
                    EXPECT_TRUE(codigos(s.Edicao.dmCriticas, "mensagem").contains(QString::fromUtf8(c.critica)))
                        << codigos(s.Edicao.dmCriticas, "mensagem").toStdString();
                    EXPECT_TRUE(ultimaCaixa().contains(QStringLiteral("Erros de Preenchimento")));
                }
                // Each case is cancelled so that the next one finds code 2 again.
                // alteraSubApuracao locates the row by that code, and a code changed or cleared
                // for good would not be found.
                s.NavItemCancelarClick();
            });
        }
        f.NavItemCancelarClick();
    });
    // Still 7.50, so neither the accepted 99.99 nor the refused values got through the two
    // cancels.
    EXPECT_EQ(valores(QStringLiteral("select T832_PCT_BF from T832_QAFSUBAPURACAOBENEFICIO where T000_MOVIMENTO = %1 and T832_IND_AP = 2")),
              QStringList{QStringLiteral("7.50")});
}

// Works through the levels at which an item's return can be taken back: the undo button, the
// cancel of the sub-apuração, and the cancel of the benefit after the sub-apuração was confirmed.
TEST_F(QAFSubApuracoes, ItemDevolvidoDesfeitoECanceladoVoltaComoEstava)
{
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        f.NavItemAlterarClick();
        alteraSubApuracao(f, 2, [&](TfrmQAFSubApuracaoBeneficio &s) {
            TDataSet *itens = s.itens();
            ASSERT_NE(itens, nullptr);
            EXPECT_EQ(codigos(*itens, "T829_COD_ITEM"), QStringLiteral("P1,P2,P3"));
            EXPECT_TRUE(s.cxDesfazer->isVisible());
            // The leading space and the capitals, Ç included, are on purpose: the filter trims the
            // text and ignores case, so it still finds "Peça incentivada 2".
            s.filtraItens(QStringLiteral(" PEÇA INCENTIVADA 2"));
            EXPECT_EQ(codigos(*itens, "T829_COD_ITEM"), QStringLiteral("P2"));
            EXPECT_EQ(s.btFiltrar->text(), QStringLiteral("Filtrado"));
            // An empty text removes the filter. The steps that follow need all three rows visible.
            s.filtraItens(QString());
            EXPECT_EQ(codigos(*itens, "T829_COD_ITEM"), QStringLiteral("P1,P2,P3"));
            // The button acts on the current row and codigos() left the cursor on the first, so P2
            // has to be located first.
            ASSERT_TRUE(itens->Locate(QStringLiteral("T829_COD_ITEM"), FbValue(QStringLiteral("P2"))));
            // The answer must be ready before the click, because the form asks for confirmation
            // during it.
            respostas = {TRespostaMensagem::Sim};
            s.BtnExcluir01Click();
            EXPECT_EQ(codigos(*itens, "T829_COD_ITEM"), QStringLiteral("P1,P3"));
            // Counts from the moment this form opened, so one return gives 1 and its undo gives 0
            // again.
            EXPECT_EQ(s.MudancasDesdeAbertura(), 1);
            s.cxDesfazerClick();
            EXPECT_EQ(codigos(*itens, "T829_COD_ITEM"), QStringLiteral("P1,P2,P3")) << "undone";
            EXPECT_EQ(s.MudancasDesdeAbertura(), 0);
            // With the count at 0 a further undo must do nothing; it must not reach back to
            // changes made before the form opened.
            s.cxDesfazerClick();
            EXPECT_EQ(codigos(*itens, "T829_COD_ITEM"), QStringLiteral("P1,P2,P3")) << "nothing more to undo";
            // Two given back, then the sub-apuração cancelled: both come back.
            for (const char *c : {"P1", "P3"}) {
                // Located again in each round, since removing a row moves the cursor.
                ASSERT_TRUE(itens->Locate(QStringLiteral("T829_COD_ITEM"), FbValue(QLatin1String(c))));
                respostas = {TRespostaMensagem::Sim};
                s.BtnExcluir01Click();
            }
            EXPECT_EQ(codigos(*itens, "T829_COD_ITEM"), QStringLiteral("P2"));
            // The cancel has to undo every return made in this form, not just the last one. P1 and
            // P3 come back beside P2.
            s.NavItemCancelarClick();
            EXPECT_EQ(codigos(*itens, "T829_COD_ITEM"), QStringLiteral("P1,P2,P3"));
        });
        alteraSubApuracao(f, 2, [&](TfrmQAFSubApuracaoBeneficio &s) {
            TDataSet *itens = s.itens();
            ASSERT_TRUE(itens->Locate(QStringLiteral("T829_COD_ITEM"), FbValue(QStringLiteral("P3"))));
            respostas = {TRespostaMensagem::Sim};
            s.BtnExcluir01Click();
            // This time the return is confirmed in the sub-apuração, so only the benefit's cancel
            // can still take it back.
            s.NavItemConfirmarClick();
            EXPECT_EQ(s.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        EXPECT_EQ(itensNoBanco(), QStringLiteral("P1:12:-,P2:12:-,P3:12:-,U1:11:-,U2:11:-,U3:11:-")) << "nothing before the benefit's confirm";
        // The benefit cancelled: the item given back returns to its sub-apuração.
        f.NavItemCancelarClick();
        // Opened right after the benefit's cancel: P3 must be listed again although its return had
        // been confirmed one level below.
        alteraSubApuracao(f, 2, [&](TfrmQAFSubApuracaoBeneficio &s) {
            EXPECT_EQ(codigos(*s.itens(), "T829_COD_ITEM"), QStringLiteral("P1,P2,P3"));
            s.NavItemCancelarClick();
        });
    });
    EXPECT_EQ(itensNoBanco(), QStringLiteral("P1:12:-,P2:12:-,P3:12:-,U1:11:-,U2:11:-,U3:11:-"));
}

// Opens the selection grid four times from one sub-apuração form: to edit an item, to confirm with
// nothing checked, to move U2, and to check and uncheck everything. Each script is queued just
// before the click that opens its grid.
TEST_F(QAFSubApuracoes, SelecaoDeItensDaSubApuracaoUm)
{
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        f.NavItemAlterarClick();
        alteraSubApuracao(f, 2, [&](TfrmQAFSubApuracaoBeneficio &s) {
            ASSERT_TRUE(s.cxItens->isEnabled());
            // "&Alterar" opens the item of the candidate; the candidate shows what was typed.
            depois<TfrmQAFItemIncentivadoGrid>([&](TfrmQAFItemIncentivadoGrid &g) {
                // The cursor of cdsItens decides which item the button opens.
                ASSERT_TRUE(g.cdsItens.cds.Locate(QStringLiteral("T829_COD_ITEM"), FbValue(QStringLiteral("U3"))));
                // Queued inside the grid's own script, because the item form is opened from the
                // grid and must find its script waiting.
                depois<TfrmQAFItemIncentivado>([&](TfrmQAFItemIncentivado &i) {
                    TDataSet &ds = *i.DataSetEditado();
                    ASSERT_EQ(ds.State(), TDataSetState::dsEdit);
                    EXPECT_EQ(valor(ds, "T829_COD_ITEM"), QStringLiteral("U3"));
                    // The code identifies the item in the list behind the form, so it cannot be
                    // changed from here; only the other fields can.
                    EXPECT_FALSE(i.edCOD_ITEM->isEnabled());
                    poe(ds, "T829_DESCR_ITEM", QStringLiteral("Arruela de pressão"));
                    i.NavItemConfirmarClick();
                    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
                });
                g.BtnAlterar01Click();
                // The code is handed to the item form through a static value. It must be empty
                // afterwards, or a later opening of that form could start from U3.
                EXPECT_TRUE(TfrmQAFItemIncentivado::CodigoEntregue().isEmpty());
                // Located again because the return from the item form may have moved the cursor of
                // the list.
                ASSERT_TRUE(g.cdsItens.cds.Locate(QStringLiteral("T829_COD_ITEM"), FbValue(QStringLiteral("U3"))));
                EXPECT_EQ(valor(g.cdsItens.cds, "T829_DESCR_ITEM"), QStringLiteral("Arruela de pressão"));
                g.NavItemCancelarClick();
            });
            s.cxItensClick();
            // Nothing checked: nothing moves.
            depois<TfrmQAFItemIncentivadoGrid>([&](TfrmQAFItemIncentivadoGrid &g) {
                EXPECT_EQ(g.codigosCandidatos(), (QStringList{QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U3")}))
                    << "items of other sub-apurações are never candidates";
                // Items already in other sub-apurações are kept in a dataset of their own, so they
                // can be known to the grid without being offered for choice.
                EXPECT_TRUE(codigos(g.cdsItensOutrasSubAouracoes.cds, "T829_COD_ITEM").contains(QStringLiteral("P1")));
                EXPECT_TRUE(g.BtnAlterar01->isEnabled());
                // Blanks around the text and mixed case must not matter: "Parafuso sextavado" and
                // "parafuso de fenda" stay, and U3 goes.
                g.aplicaFiltro(QStringLiteral("  PaRaFuSo "));
                EXPECT_EQ(g.codigosCandidatos(), (QStringList{QStringLiteral("U1"), QStringLiteral("U2")}));
                EXPECT_EQ(g.btFiltrar->text(), QStringLiteral("Filtrado"));
                g.aplicaFiltro(QString());
                EXPECT_EQ(g.codigosCandidatos().size(), 3);
                EXPECT_EQ(g.btFiltrar->text(), QStringLiteral("Filtrar"));
                // A confirm with no box checked is valid and closes the grid. The item list
                // checked after it must be the same as before.
                g.NavItemConfirmarClick();
            });
            s.cxItensClick();
            EXPECT_EQ(codigos(*s.itens(), "T829_COD_ITEM"), QStringLiteral("P1,P2,P3"));
            // U2 checked: it moves in with the sub-apuração's percentage.
            depois<TfrmQAFItemIncentivadoGrid>([&](TfrmQAFItemIncentivadoGrid &g) {
                g.marca(QStringLiteral("U2"), true);
                g.NavItemConfirmarClick();
            });
            s.cxItensClick();
            EXPECT_EQ(codigos(*s.itens(), "T829_COD_ITEM"), QStringLiteral("P1,P2,P3,U2"));
            // Once moved it is no longer a candidate; "Selecionar Todos" then takes the rest.
            depois<TfrmQAFItemIncentivadoGrid>([&](TfrmQAFItemIncentivadoGrid &g) {
                EXPECT_EQ(g.codigosCandidatos(), (QStringList{QStringLiteral("U1"), QStringLiteral("U3")}));
                EXPECT_FALSE(g.btSelecionarTodos->isChecked());
                // In Qt setChecked does not emit clicked, so the handler is called by hand after
                // each change of the button. On and then off leaves no item marked, and the
                // confirm below therefore moves nothing.
                g.btSelecionarTodos->setChecked(true);
                g.btSelecionarTodosClick();
                g.btSelecionarTodos->setChecked(false);
                g.btSelecionarTodosClick();
                g.NavItemConfirmarClick();
            });
            s.cxItensClick();
            EXPECT_EQ(codigos(*s.itens(), "T829_COD_ITEM"), QStringLiteral("P1,P2,P3,U2")) << "unchecked again: nothing";
            s.NavItemConfirmarClick();
            EXPECT_EQ(s.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        // The sub-apuração is confirmed at this point, yet U2 is still in 11 in the database: the
        // move waits for the benefit.
        EXPECT_EQ(itensNoBanco(), QStringLiteral("P1:12:-,P2:12:-,P3:12:-,U1:11:-,U2:11:-,U3:11:-"));
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    // The save of the sub-apuração gave its items its percentage.
    EXPECT_EQ(itensNoBanco(), QStringLiteral("P1:12:7.50,P2:12:7.50,P3:12:7.50,U1:11:-,U2:12:7.50,U3:11:-"));
}

// Refuses U3's move into a sub-apuração other than 1 while pRecusa holds, after the form's own
// check before each post of the items.
void recusaMovimentoDeU3(TDataSet &pItens, TDataSet::TDataSetNotifyEvent pAnterior, const bool &pRecusa)
{
    // pRecusa is held by reference, so a caller can switch the refusal off later without a new
    // handler. That variable must therefore outlive the handler, and callers put the old one back
    // before it goes out of scope. The old handler is copied and runs first, so the form's own
    // check still applies.
    pItens.BeforePost = [pAnterior, &pRecusa](TDataSet &d) {
        if (pAnterior)
            pAnterior(d);
        // 11 is the key of sub-apuração 1. U3 posted with 12 is refused, while U1 with 12 passes,
        // and so does U3 posted back to 11: the undo of a selection must not be stopped by this
        // handler.
        if (pRecusa && d.FieldByName(QStringLiteral("T829_COD_ITEM")).AsString() == QLatin1String("U3") &&
            d.FieldByName(QStringLiteral("T002_2_INCREMENTO")).AsInteger() != 11)
            throw TavirError(QStringLiteral("Item recusado pelo teste."));
    };
}

// A selection is all or nothing: if one item fails, those already moved go back and the grid stays
// open with the choice still to be made.
TEST_F(QAFSubApuracoes, SelecaoQueFalhaDesfazOsItensMovidosEFicaNaJanela)
{
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        f.NavItemAlterarClick();
        alteraSubApuracao(f, 2, [&](TfrmQAFSubApuracaoBeneficio &s) {
            TDataSet *itens = s.itens();
            ASSERT_NE(itens, nullptr);
            // Kept so that the form's own handler can be put back once the refusal has been seen.
            const TDataSet::TDataSetNotifyEvent anterior = itens->BeforePost;
            // U3's move into this sub-apuração is refused, after U1 moved.
            const bool sempre = true;
            recusaMovimentoDeU3(*itens, anterior, sempre);
            // Taken as a starting point, because only the difference matters: the undone selection
            // must leave no entry behind in the list of changes.
            const int alteracoes = TAlteracoesItens::instancia().Contagem();
            bool aberta = false;
            depois<TfrmQAFItemIncentivadoGrid>([&](TfrmQAFItemIncentivadoGrid &g) {
                g.marca(QStringLiteral("U1"), true);
                g.marca(QStringLiteral("U3"), true);
                caixas.clear();
                g.NavItemConfirmarClick();
                EXPECT_TRUE(ultimaCaixa().contains(QStringLiteral("recusado"))) << caixas.join(QLatin1Char('\n')).toStdString();
                // Read while the script runs, that is right after the refused confirm; after the
                // cancel the grid is closed in any case.
                aberta = g.isVisible();
                EXPECT_EQ(codigos(*itens, "T829_COD_ITEM"), QStringLiteral("P1,P2,P3")) << "U1 went back";
                EXPECT_EQ(TAlteracoesItens::instancia().Contagem(), alteracoes);
                // The form's own check is restored before the cancel, so what the cancel does to
                // the items is not affected by the test's refusal.
                itens->BeforePost = anterior;
                g.NavItemCancelarClick();
            });
            s.cxItensClick();
            EXPECT_TRUE(aberta) << "the refused selection is not confirmed";
            EXPECT_EQ(codigos(*itens, "T829_COD_ITEM"), QStringLiteral("P1,P2,P3"));
            s.NavItemCancelarClick();
        });
        f.NavItemCancelarClick();
    });
    // Nothing was confirmed at the upper levels, so the rows are those of SetUp.
    EXPECT_EQ(itensNoBanco(), QStringLiteral("P1:12:-,P2:12:-,P3:12:-,U1:11:-,U2:11:-,U3:11:-"));
}

//! What follows a selection refused midway and undone: the same selection made again in the
//! same grid, in a new grid after that one was cancelled, in a new edit of the sub-apuração after
//! it was cancelled, or in a new edit of the benefit after it was cancelled.
enum class TDepoisDaRecusa { MesmaJanela, CancelaJanela, CancelaSubApuracao, CancelaBeneficio };

// Gives the case names to the suite's test names as well as to the failure messages.
const char *nomeDepoisDaRecusa(TDepoisDaRecusa pCaso)
{
    // Indexed by the value of the enumerator, so the order must be that of TDepoisDaRecusa, and a
    // new case needs its name here at the same position. The names also become part of test names,
    // where googletest accepts only letters, digits and underscores.
    static const char *const nomes[] = {"MesmaJanela", "CancelaJanela", "CancelaSubApuracao", "CancelaBeneficio"};
    return nomes[int(pCaso)];
}

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of the
// enum. Without it a failure would print the raw bytes of the value.
void PrintTo(TDepoisDaRecusa pCaso, std::ostream *pSaida) { *pSaida << nomeDepoisDaRecusa(pCaso); }

// Adds the parameter to the fixture, so each case starts from the same fresh rows of SetUp.
class SelecaoRefeita : public QAFSubApuracoes, public testing::WithParamInterface<TDepoisDaRecusa>
{
};

// All four cases share the refused first try, differ in how far the user backs out, and must end
// with the same rows in the database. A remnant of the undone selection at any level would show as
// a missing candidate, a disabled action or an item not moved.
TEST_P(SelecaoRefeita, DepoisDeRecusadaEDesfeitaMoveTodosOsMarcados)
{
    using D = TDepoisDaRecusa;
    const D depoisDaRecusa = GetParam();
    const auto escolhe = [&](TfrmQAFItemIncentivadoGrid &g) {
        // Runs for both the first and the repeated choice. In the repeated one it proves that U1,
        // moved and then put back, is a candidate again.
        EXPECT_EQ(g.codigosCandidatos(), (QStringList{QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U3")}));
        g.marca(QStringLiteral("U1"), true);
        g.marca(QStringLiteral("U3"), true);
        caixas.clear();
        // As the user confirms: through the action, which does nothing while it is disabled.
        ASSERT_TRUE(g.NavItemConfirmar->isEnabled());
        g.NavItemConfirmar->trigger();
    };
    // The selection made again moves both checked items and the grid closes.
    const auto refazNaJanela = [&](TfrmQAFItemIncentivadoGrid &g) {
        escolhe(g);
        EXPECT_FALSE(ultimaCaixa().contains(QStringLiteral("recusado"))) << caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(g.isVisible()) << "confirmed, the grid closes";
    };
    // Common end of the sub-apuração for all cases: both chosen items are in the list and the edit
    // can be confirmed.
    const auto confirmaSubApuracao = [&](TfrmQAFSubApuracaoBeneficio &s) {
        EXPECT_EQ(codigos(*s.itens(), "T829_COD_ITEM"), QStringLiteral("P1,P2,P3,U1,U3"));
        s.NavItemConfirmarClick();
        EXPECT_EQ(s.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    };
    // Number of selection grids opened. It separates a retry in the same window from one in a new
    // window.
    int grades = 0;
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        f.NavItemAlterarClick();
        alteraSubApuracao(f, 2, [&](TfrmQAFSubApuracaoBeneficio &s) {
            TDataSet *itens = s.itens();
            ASSERT_NE(itens, nullptr);
            const TDataSet::TDataSetNotifyEvent anterior = itens->BeforePost;
            bool recusa = true;
            // U3's move is refused once, after U1 moved.
            recusaMovimentoDeU3(*itens, anterior, recusa);
            // Puts the handler back however the script ends, early return or failed ASSERT
            // included. The installed handler refers to the local recusa, so it must not outlive
            // it: volta is declared after recusa and is therefore destroyed before it.
            struct Volta
            {
                TDataSet *d;
                TDataSet::TDataSetNotifyEvent a;
                ~Volta() { d->BeforePost = a; }
            } volta{itens, anterior};
            const int alteracoes = TAlteracoesItens::instancia().Contagem();
            depois<TfrmQAFItemIncentivadoGrid>([&](TfrmQAFItemIncentivadoGrid &g) {
                ++grades;
                escolhe(g);
                ASSERT_TRUE(ultimaCaixa().contains(QStringLiteral("recusado"))) << caixas.join(QLatin1Char('\n')).toStdString();
                EXPECT_TRUE(g.isVisible());
                EXPECT_TRUE(g.NavItemConfirmar->isEnabled()) << "the choice stays to be confirmed or cancelled";
                EXPECT_TRUE(g.NavItemCancelar->isEnabled());
                // Read without scrolling the items, which would take them out of edit.
                EXPECT_EQ(TAlteracoesItens::instancia().Contagem(), alteracoes) << "U1's move was undone";
                // From here on the installed handler only passes on to the form's own check, so
                // the second try can succeed without changing the handler again.
                recusa = false;
                // The first case tries again in the open grid; the other three close it with a
                // cancel and try again later.
                if (depoisDaRecusa == D::MesmaJanela)
                    refazNaJanela(g);
                else
                    g.NavItemCancelar->trigger();
            });
            s.cxItensClick();
            if (depoisDaRecusa == D::MesmaJanela) {
                confirmaSubApuracao(s);
                // Leaves the script only. The test goes on after alteraSubApuracao with the
                // benefit's confirm, which all cases share.
                return;
            }
            EXPECT_EQ(codigos(*itens, "T829_COD_ITEM"), QStringLiteral("P1,P2,P3"));
            // The retry uses a new grid inside the same edit of the sub-apuração.
            if (depoisDaRecusa == D::CancelaJanela) {
                depois<TfrmQAFItemIncentivadoGrid>([&](TfrmQAFItemIncentivadoGrid &g) {
                    ++grades;
                    refazNaJanela(g);
                });
                s.cxItensClick();
                confirmaSubApuracao(s);
                return;
            }
            // Reached by the last two cases, which give up this edit and choose again in a new
            // one.
            s.NavItemCancelarClick();
        });
        // The deepest case also drops the edit of the benefit, checks that the database still has
        // the original rows, and starts a new edit for the retry.
        if (depoisDaRecusa == D::CancelaBeneficio) {
            f.NavItemCancelarClick();
            EXPECT_EQ(itensNoBanco(), QStringLiteral("P1:12:-,P2:12:-,P3:12:-,U1:11:-,U2:11:-,U3:11:-"));
            f.NavItemAlterarClick();
        }
        if (depoisDaRecusa == D::CancelaSubApuracao || depoisDaRecusa == D::CancelaBeneficio)
            alteraSubApuracao(f, 2, [&](TfrmQAFSubApuracaoBeneficio &s) {
                // Second edit of the sub-apuração. The refusing handler was removed when the first
                // script ended, so only the form's own check is active here.
                depois<TfrmQAFItemIncentivadoGrid>([&](TfrmQAFItemIncentivadoGrid &g) {
                    ++grades;
                    refazNaJanela(g);
                });
                s.cxItensClick();
                confirmaSubApuracao(s);
            });
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    // One grid when the retry happens in the same window, two in the other cases.
    EXPECT_EQ(grades, depoisDaRecusa == TDepoisDaRecusa::MesmaJanela ? 1 : 2);
    // The same result for each case: U1 and U3 are in 12 with 7.50, and U2, never checked, stays
    // in 11 without a percentage.
    EXPECT_EQ(itensNoBanco(), QStringLiteral("P1:12:7.50,P2:12:7.50,P3:12:7.50,U1:12:7.50,U2:11:-,U3:12:7.50"));
}

// The last argument names each instance after its case, so one can be run alone by name. A new
// enumerator has to be added to this list too, or it is never run.
INSTANTIATE_TEST_SUITE_P(QAFSubApuracoes, SelecaoRefeita,
                         testing::Values(TDepoisDaRecusa::MesmaJanela, TDepoisDaRecusa::CancelaJanela,
                                         TDepoisDaRecusa::CancelaSubApuracao, TDepoisDaRecusa::CancelaBeneficio),
                         [](const testing::TestParamInfo<TDepoisDaRecusa> &pCaso) { return std::string(nomeDepoisDaRecusa(pCaso.param)); });

// Looks at the grid through its model, as the view does: the column of boxes must behave as check
// boxes while the dataset keeps a 1 or 0 behind them. It also follows the active system name,
// which the grid replaces while it is open.
TEST_F(QAFSubApuracoes, SelecaoComCaixasDeMarcarESemPerfil)
{
    // Kept for comparison, since the grid has to give back whatever name was active before it.
    const QString sistema = SistemaAtivo();
    bool rodou = false;
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        f.NavItemAlterarClick();
        alteraSubApuracao(f, 2, [&](TfrmQAFSubApuracaoBeneficio &s) {
            depois<TfrmQAFItemIncentivadoGrid>([&](TfrmQAFItemIncentivadoGrid &g) {
                rodou = true;
                EXPECT_EQ(SistemaAtivo(), QStringLiteral("Prumo")) << "the profile configuration is skipped while choosing";
                QAbstractItemModel *mdl = g.grdItens->model();
                int coluna = -1;
                // The column is found by its visible title and not by a fixed position. If none
                // matches, coluna stays at -1 and the ASSERT below stops the script before the
                // model is read with it.
                for (int c = 0; c < mdl->columnCount(); ++c)
                    if (!g.grdItens->isColumnHidden(c) && mdl->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Selecionar"))
                        coluna = c;
                ASSERT_GE(coluna, 0);
                const QStringList cands = g.codigosCandidatos();
                ASSERT_EQ(cands, (QStringList{QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U3")}));
                for (int r = 0; r < 3; ++r) {
                    const QModelIndex i = mdl->index(r, coluna);
                    // Checkable but not editable: a click toggles the box and no text editor opens
                    // over it.
                    EXPECT_TRUE(mdl->flags(i) & Qt::ItemIsUserCheckable);
                    EXPECT_FALSE(mdl->flags(i) & Qt::ItemIsEditable);
                    EXPECT_EQ(mdl->data(i, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
                    EXPECT_TRUE(mdl->data(i, Qt::DisplayRole).toString().isEmpty()) << "no 1 or 0 in the column";
                }
                // Checking the box of the third row (as a click does) marks that candidate.
                ASSERT_TRUE(mdl->setData(mdl->index(2, coluna), Qt::Checked, Qt::CheckStateRole));
                EXPECT_EQ(mdl->data(mdl->index(2, coluna), Qt::CheckStateRole).toInt(), int(Qt::Checked));
                // Row 2 of the grid must be the third candidate, U3; this ties the order on screen
                // to the order of codigosCandidatos.
                ASSERT_TRUE(g.cdsItens.cds.Locate(QStringLiteral("T829_COD_ITEM"), FbValue(cands[2])));
                // The change made through the model has to arrive in the dataset, where the mark
                // is a number.
                EXPECT_EQ(g.cdsItens.cds.FieldByName(QStringLiteral("CHECKBOX")).AsInteger(), 1);
                // "Selecionar Todos" shows in the boxes.
                g.btSelecionarTodos->setChecked(true);
                g.btSelecionarTodosClick();
                for (int r = 0; r < 3; ++r)
                    EXPECT_EQ(mdl->data(mdl->index(r, coluna), Qt::CheckStateRole).toInt(), int(Qt::Checked));
                g.btSelecionarTodos->setChecked(false);
                g.btSelecionarTodosClick();
                // After everything was checked and unchecked, only U3 is marked, so it must be the
                // only item that moves.
                ASSERT_TRUE(mdl->setData(mdl->index(2, coluna), Qt::Checked, Qt::CheckStateRole));
                g.NavItemConfirmarClick();
            });
            s.cxItensClick();
            // The name has to be restored on closing, or whatever reads it afterwards would work
            // under the grid's temporary one.
            EXPECT_EQ(SistemaAtivo(), sistema) << "closing gives the system name back";
            EXPECT_EQ(codigos(*s.itens(), "T829_COD_ITEM"), QStringLiteral("P1,P2,P3,U3"));
            s.NavItemCancelarClick();
        });
        f.NavItemCancelarClick();
    });
    EXPECT_TRUE(rodou);
    EXPECT_EQ(SistemaAtivo(), sistema);
}

// With no row in the list there is no item for the button to open, so it must be disabled.
TEST_F(QAFSubApuracoes, AlterarDesligadoSemCandidatos)
{
    // Removes U1 to U3 before the form opens. "starting with" compares the beginning of the code,
    // so P1 to P3 stay, and sub-apuração 1 is left without items.
    executa({QStringLiteral("delete from T829_QAFITEMINCENTIVADO where T000_MOVIMENTO = %1 and T829_COD_ITEM starting with 'U'").arg(m)});
    bool rodou = false;
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        f.NavItemAlterarClick();
        alteraSubApuracao(f, 2, [&](TfrmQAFSubApuracaoBeneficio &s) {
            depois<TfrmQAFItemIncentivadoGrid>([&](TfrmQAFItemIncentivadoGrid &g) {
                rodou = true;
                EXPECT_TRUE(g.codigosCandidatos().isEmpty());
                EXPECT_FALSE(g.BtnAlterar01->isEnabled());
            });
            s.cxItensClick();
            s.NavItemCancelarClick();
        });
        f.NavItemCancelarClick();
    });
    EXPECT_TRUE(rodou);
}

// The benefit is edited and confirmed without any change: the unit copy and the flags must come
// from the confirm itself and not depend on a modified field.
TEST_F(QAFSubApuracoes, ConfirmarCopiaUnidadesMarcaOPeriodoEFecharReclassifica)
{
    // One document with two items whose units, XX and CX, both differ from the KG that the last
    // statement gives to every incentivised item. The result then shows which document item
    // received the copy.
    executa({QStringLiteral("insert into T301_DOCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T301_IND_OPER, T301_IND_EMIT, T301_COD_PART, "
                            "T301_COD_MOD, T301_COD_SIT, T301_NUM_DOC) values (%1, 1, 1, 0, '1', '55', 0, 10)")
                 .arg(m),
             QStringLiteral("insert into T309_DOCNFITEM (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T309_NUM_ITEM, T309_COD_ITEM, "
                            "T309_CFOP, T309_UNID) values (%1, 1, 1, 1, 'P1', 5102, 'XX')")
                 .arg(m),
             QStringLiteral("insert into T309_DOCNFITEM (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T309_NUM_ITEM, T309_COD_ITEM, "
                            "T309_CFOP, T309_UNID) values (%1, 1, 2, 2, 'U1', 5102, 'CX')")
                 .arg(m),
             // U1 is registered whole, P1 without its NBM/SH.
             QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_NBMSH, T112_UNID) values "
                            "(%1, 901, 'U1', 84139190, 'CX')")
                 .arg(m),
             QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_UNID) values (%1, 902, 'P1', 'PC')")
                 .arg(m),
             QStringLiteral("update T829_QAFITEMINCENTIVADO set T829_UNID = 'KG' where T000_MOVIMENTO = %1").arg(m)});
    // A reference to the period's live data, so the reads further down see what the form wrote
    // there.
    TDadosMovimento &dados = dm->ContextoAplicacao()->DadosMovimento();
    // Both flags start at N, so finding S after the confirm proves that the confirm set them.
    dados.setExecutaCalculoAutomatico(QLatin1Char('N'));
    dados.setExecutaReclassificacao(QLatin1Char('N'));
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        f.NavItemAlterarClick();
        f.NavItemConfirmarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        // Checked while the form is still open, because closing it runs the reclassification and
        // sets its flag back to N.
        EXPECT_EQ(dados.ExecutaCalculoAutomatico(), u'S');
        EXPECT_EQ(dados.ExecutaReclassificacao(), u'S');
    });
    // P1 took the KG of its incentivised item. U1 kept CX although its incentivised item is in KG
    // too, so the copy must not reach it.
    EXPECT_EQ(valores(QStringLiteral("select list(T309_COD_ITEM || ':' || T309_UNID, ',') from (select * from T309_DOCNFITEM where "
                                     "T000_MOVIMENTO = %1 order by T002_1_INCREMENTO)")),
              QStringList{QStringLiteral("P1:KG,U1:CX")});
    // Closed: the reclassification ran over the loaded items.
    EXPECT_EQ(dados.ExecutaReclassificacao(), u'N');
    // The inserts above leave T309_IND_AP empty. No null left means that the reclassification
    // filled it for both document items, U1 included.
    EXPECT_EQ(valores(QStringLiteral("select count(*) from T309_DOCNFITEM where T000_MOVIMENTO = %1 and T309_IND_AP is null")),
              QStringList{QStringLiteral("0")});
}

// The handlers are called directly, past any disabled button, so each of them has to refuse by
// itself when the form is read-only.
TEST_F(QAFSubApuracoes, SomenteLeituraRecusaAsAcoes)
{
    // Changes the taxpayer's profile and the period so that the form opens read-only; the ASSERT
    // below makes sure that this really is the effect.
    executa({QStringLiteral("update PERFIL set COD_BF_ICMS = 1 where CONTRIBUINTE = 1"),
             QStringLiteral("update MOVIMENTO set IND_QAF = 0, COMMOVIMENTO = '0', OBRIGATORIEDADE = 'A' where MOVIMENTO = %1").arg(m)});
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        ASSERT_TRUE(f.SomenteLeitura());
        // Counted after the benefit form itself has opened, so any increase would come from a
        // child form.
        const int abertas = int(catalogo.abertas.size());
        f.NavItemNovoClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse);
        f.NavItemAlterarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse);
        f.BtnNovo01Click();
        f.NavItemExcluirClick();
        EXPECT_EQ(int(catalogo.abertas.size()), abertas) << "no child opened";
        EXPECT_FALSE(f.DataSetEditado()->IsEmpty()) << "nothing deleted";
    });
    // Both benefits of the fixture are still stored.
    EXPECT_EQ(valores(QStringLiteral("select count(*) from T831_QAFBENEFICIOFISCAL where T000_MOVIMENTO = %1")), QStringList{QStringLiteral("2")});
}

// Deletion works from browse and reaches the database without a benefit confirm. The items of the
// deleted sub-apurações are not deleted: they pass to sub-apuração 1.
TEST_F(QAFSubApuracoes, ExcluirBeneficioDevolveSeusItensAUm)
{
    // An import benefit with a sub-apuração of two items, and a mark of an older edit.
    executa({QStringLiteral("insert into T831_QAFBENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T831_IND_BF, "
                            "T831_IND_ICMS_MIN) values (%1, 1, 3, 3, 0)")
                 .arg(m),
             QStringLiteral("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                            "T832_IND_AP) values (%1, 1, 3, 14, 5)")
                 .arg(m),
             QStringLiteral("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                            "T832_IND_AP) values (%1, 1, 3, 15, 21)")
                 .arg(m),
             QStringLiteral("update T829_QAFITEMINCENTIVADO set T002_1_INCREMENTO = 3, T002_2_INCREMENTO = 14 where T000_MOVIMENTO = %1 "
                            "and T829_COD_ITEM in ('P1', 'P2')")
                 .arg(m)});
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        TDataSet *b = f.DataSetEditado();
        // The benefit holding sub-apuração 1 stays.
        respostas = {TRespostaMensagem::Sim};
        // The first tab shows benefit 1, which owns the sub-apuração with code 1. It must stay
        // even when the answer is Yes, because items given back have no other place to go.
        f.NavItemExcluirClick();
        EXPECT_TRUE(ultimaCaixa().contains(beneficios::kMsgBeneficioComSubApuracaoUm)) << ultimaCaixa().toStdString();
        // The second tab holds the type 3 benefit inserted above, the only one of its kind.
        f.pgcBeneficios->setCurrentIndex(1);
        ASSERT_EQ(b->RecordCount(), 1);
        respostas = {TRespostaMensagem::Nao};
        f.NavItemExcluirClick();
        EXPECT_EQ(b->RecordCount(), 1) << "answered No";
        respostas = {TRespostaMensagem::Sim};
        // The same click as before, now with Yes: the answer alone decides whether the row goes.
        f.NavItemExcluirClick();
        EXPECT_EQ(b->RecordCount(), 0);
        // The tab is empty now, so there is no benefit left to edit.
        EXPECT_FALSE(f.NavItemAlterar->isEnabled());
        // Items changed sub-apuração, so the document items have to be classified again.
        EXPECT_EQ(dm->ContextoAplicacao()->DadosMovimento().ExecutaReclassificacao(), u'S');
    });
    // P1 and P2 were in sub-apuração 14 and are now in 11, without a percentage. P3, in 12 under
    // another benefit, was not touched.
    EXPECT_EQ(itensNoBanco(), QStringLiteral("P1:11:-,P2:11:-,P3:12:-,U1:11:-,U2:11:-,U3:11:-"));
    // Codes 5 and 21 went with their benefit; the three of the fixture remain.
    EXPECT_EQ(valores(QStringLiteral("select list(T832_IND_AP, ',') from (select T832_IND_AP from T832_QAFSUBAPURACAOBENEFICIO where "
                                     "T000_MOVIMENTO = %1 order by T832_IND_AP)")),
              QStringList{QStringLiteral("1,2,3")});
    EXPECT_EQ(valores(QStringLiteral("select count(*) from T831_QAFBENEFICIOFISCAL where T000_MOVIMENTO = %1")), QStringList{QStringLiteral("2")});
}

// A confirm of the sub-apuração asks first when there are values typed by hand that the save would
// discard. The question is answered both ways, and the discard is checked only after the benefit's
// confirm.
TEST_F(QAFSubApuracoes, PercentualComValoresDigitadosPerguntaAntes)
{
    // The apuração row for code 2. On its own it holds no values typed by hand, so the first
    // confirm must pass without a question.
    executa({QStringLiteral("insert into T815_QAFAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T815_COD_BF_ICMS, T815_IND_AP, "
                            "T815_IND_ESP) values (%1, 1, 1, 'CALDRIM', 2, 1)")
                 .arg(m)});
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        f.NavItemAlterarClick();
        // No group altered by hand: nothing is asked.
        alteraSubApuracao(f, 2, [&](TfrmQAFSubApuracaoBeneficio &s) {
            caixas.clear();
            s.NavItemConfirmarClick();
            EXPECT_EQ(s.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(caixas.join(QLatin1Char('\n')).contains(TfrmQAFSubApuracaoBeneficio::kMsgPercentualAlterado));
        });
        // Inserted while the benefit form is already open, so the question must rest on data read
        // after that moment. The S in T819_IND_ALT marks the group as altered by hand.
        executa({QStringLiteral("insert into T819_QAFAPURACAOCALDRIMINDCP (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                                "T819_IND_ALT) values (%1, 1, 1, 1, 'S')")
                     .arg(m)});
        alteraSubApuracao(f, 2, [&](TfrmQAFSubApuracaoBeneficio &s) {
            poe(*s.DataSetEditado(), "T832_PCT_BF", QStringLiteral("9"));
            respostas = {TRespostaMensagem::Nao};
            s.NavItemConfirmarClick();
            // Boxes are recorded as title, bar and text, so the comparison from the start covers
            // the title as well.
            EXPECT_TRUE(ultimaCaixa().startsWith(QStringLiteral("Atenção|") + TfrmQAFSubApuracaoBeneficio::kMsgPercentualAlterado))
                << ultimaCaixa().toStdString();
            // With No the typed 9 stays in the open edit, and the same confirm can be tried again
            // at once with the other answer.
            EXPECT_EQ(s.DataSetEditado()->State(), TDataSetState::dsEdit) << "No keeps the edit";
            respostas = {TRespostaMensagem::Sim};
            s.NavItemConfirmarClick();
            EXPECT_EQ(s.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    // The benefit's confirm gave up the hand-typed values.
    EXPECT_EQ(valores(QStringLiteral("select T819_IND_ALT from T819_QAFAPURACAOCALDRIMINDCP where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("N")});
    // The new 9.00 replaced the old percentage on all items of sub-apuração 12.
    EXPECT_EQ(itensNoBanco(), QStringLiteral("P1:12:9.00,P2:12:9.00,P3:12:9.00,U1:11:-,U2:11:-,U3:11:-"));
}

// A Yes is only remembered in the benefit form. The test follows that flag through No, Yes, cancel
// and confirm, and then checks which bands are deleted, in this period and in another.
TEST_F(QAFSubApuracoes, SimAoPercentualExcluiAsFaixasVaziasNoConfirmarDoBeneficio)
{
    // A second period with a group and an empty band like those of the first, to prove that the
    // deletion is limited to the edited period.
    const int outro = m + 50;
    // pInc fills both the last key and the band number, since %2 appears twice. pValores is the
    // SQL text of the three value columns, for instance "1000, null, null".
    const auto faixa = [&](int pMovimento, int pInc, const char *pValores) {
        return QStringLiteral("insert into T822_QAFAPURACAOCALDRIMIMPFA (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                              "T002_2_INCREMENTO, T002_3_INCREMENTO, T822_IND_FX, T822_G3_10, T822_G3_11, T822_G3_12, T822_IND_ALT) "
                              "values (%1, 1, 4, 1, %2, %2, %3, 'S')")
            .arg(pMovimento)
            .arg(pInc)
            .arg(QLatin1String(pValores));
    };
    // The parent rows of the bands: the apuração for code 2 and its T821 row, already marked S as
    // altered by hand.
    const auto grupo = [&](int pMovimento) {
        return QStringList{QStringLiteral("insert into T815_QAFAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                          "T815_COD_BF_ICMS, T815_IND_AP, T815_IND_ESP) values (%1, 1, 4, 'CALDRIM', 2, 1)")
                               .arg(pMovimento),
                           QStringLiteral("insert into T821_QAFAPURACAOCALDRIMIMPDECP (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                          "T002_2_INCREMENTO, T821_IND_ALT) values (%1, 1, 4, 1, 'S')")
                               .arg(pMovimento)};
    };
    // The other period gets its T811 row first, then both periods their groups, and only then come
    // the bands that carry the groups' keys.
    executa({QStringLiteral("insert into T811_QAF (T000_MOVIMENTO, T001_SEQUENCIAL, T811_IND_GIAF) values (%1, 1, 1)").arg(outro)});
    executa(grupo(m) + grupo(outro));
    // Bands 1 and 4 have no value at all. Band 2 has only its first value and band 3 only its
    // last, so a single filled column, whichever it is, must be enough to keep a band.
    executa({
             faixa(m, 1, "null, null, null"), faixa(m, 2, "1000, null, null"), faixa(m, 3, "null, null, 5"),
             faixa(m, 4, "null, null, null"), faixa(outro, 1, "null, null, null")});
    // Takes the period as an argument, since it is also used for the other one. Each band appears
    // as number:mark, as in "2:N".
    const auto faixas = [&](int pMovimento) {
        return coluna(QStringLiteral("select list(T822_IND_FX || ':' || T822_IND_ALT, ',') from (select * from T822_QAFAPURACAOCALDRIMIMPFA "
                                      "where T000_MOVIMENTO = %1 order by T822_IND_FX)")
                           .arg(pMovimento))
            .value(0);
    };
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        // No: nothing waits; the benefit's cancel drops a Yes given in an edit.
        f.NavItemAlterarClick();
        alteraSubApuracao(f, 2, [&](TfrmQAFSubApuracaoBeneficio &s) {
            poe(*s.DataSetEditado(), "T832_PCT_BF", QStringLiteral("9"));
            respostas = {TRespostaMensagem::Nao};
            s.NavItemConfirmarClick();
            // Read on the benefit form while the sub-apuração form is still open: No must leave
            // the flag off.
            EXPECT_FALSE(f.Remocoes.ExcluiFaixasVazias());
            respostas = {TRespostaMensagem::Sim};
            s.NavItemConfirmarClick();
            EXPECT_EQ(s.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(f.Remocoes.ExcluiFaixasVazias());
        });
        EXPECT_EQ(faixas(m), QStringLiteral("1:S,2:S,3:S,4:S")) << "nothing before the benefit's confirm";
        // The cancel has to clear the remembered Yes. Otherwise a later confirm, given for some
        // other change, would delete the bands.
        f.NavItemCancelarClick();
        EXPECT_FALSE(f.Remocoes.ExcluiFaixasVazias());
        EXPECT_EQ(faixas(m), QStringLiteral("1:S,2:S,3:S,4:S"));

        // Yes, then the benefit's confirm: the empty bands go with the marks in its transaction.
        f.NavItemAlterarClick();
        alteraSubApuracao(f, 2, [&](TfrmQAFSubApuracaoBeneficio &s) {
            poe(*s.DataSetEditado(), "T832_PCT_BF", QStringLiteral("9"));
            respostas = {TRespostaMensagem::Sim};
            s.NavItemConfirmarClick();
            EXPECT_EQ(s.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        // The flag is used up by the confirm and does not carry over to the next edit.
        EXPECT_FALSE(f.Remocoes.ExcluiFaixasVazias());
    });
    // Empty bands 1 and 4 are gone. Bands 2 and 3 stay, with the mark turned from S to N.
    EXPECT_EQ(faixas(m), QStringLiteral("2:N,3:N"));
    EXPECT_EQ(valores(QStringLiteral("select T821_IND_ALT from T821_QAFAPURACAOCALDRIMIMPDECP where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("N")});
    // Its band is as empty as those deleted, so only the limit to the period can have kept it,
    // mark included.
    EXPECT_EQ(faixas(outro), QStringLiteral("1:S")) << "another period keeps its bands";
}

// The adjustments are the second kind of child row under a benefit and follow the same path:
// confirmed in their own form and written by the benefit's confirm.
TEST_F(QAFSubApuracoes, AjusteDoBeneficioGravadoComEle)
{
    bool rodou = false;
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        f.NavItemAlterarClick();
        depois<TfrmQAFAjusteBeneficio>([&](TfrmQAFAjusteBeneficio &a) {
            rodou = true;
            TDataSet &ds = *a.DataSetEditado();
            ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
            poe(ds, "T828_DE_BF_AJ", QStringLiteral("14532"));
            poe(ds, "T828_IND_NAT_AJ", QStringLiteral("3"));
            a.NavItemConfirmarClick();
            EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        // Index 1 of the tabs and of the new buttons is the adjustments. The script was queued
        // above, before this click opens the form.
        f.Itens.PgcFilhos->setCurrentIndex(1);
        f.Itens.BtnNovo01Click(f.Itens.BtnNovo[1]);
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_TRUE(rodou);
    // The final 1 is T002_1_INCREMENTO, the key of the edited benefit, which proves that the new
    // row was tied to its parent.
    EXPECT_EQ(valores(QStringLiteral("select T828_DE_BF_AJ || ':' || T828_IND_NAT_AJ || ':' || T002_1_INCREMENTO from T828_QAFAJUSTEBENEFICIO "
                                     "where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("14532:3:1")});
}

// The overview lists one row for each item under a benefit, and a sub-apuração without items still
// gets a row, with the item empty. Items of sub-apuração 1 are left out of it and appear in the
// list of those without incentive.
TEST_F(QAFSubApuracoes, VisaoGeralListaBeneficioSemItens)
{
    bool rodou = false;
    abre<TFrmQAFItemIncentivadoPorBeneficio>(301, [&](TFrmQAFItemIncentivadoPorBeneficio &f) {
        rodou = true;
        TClientDataSet &inc = f.cdsIncentivados.cds;
        QStringList linhasInc;
        // Builds a line such as "label|2|P1" for each row, with "-" when the item is null, so the
        // row without an item can be told from one with an empty code.
        for (inc.First(); !inc.Eof(); inc.Next())
            linhasInc << inc.FieldByName(QStringLiteral("BENEFICIO")).AsString().trimmed() + QLatin1Char('|') +
                             inc.FieldByName(QStringLiteral("T832_IND_AP")).AsString() + QLatin1Char('|') +
                             (inc.FieldByName(QStringLiteral("T829_COD_ITEM")).IsNull() ? QStringLiteral("-")
                                                                                       : inc.FieldByName(QStringLiteral("T829_COD_ITEM")).AsString());
        // Three rows come from the items of code 2 and the last from code 3, which has none. Code
        // 1 gives no row although it belongs to the same benefit as code 2.
        EXPECT_EQ(linhasInc, (QStringList{QStringLiteral("1- Indústria (crédito presumido)|2|P1"), QStringLiteral("1- Indústria (crédito presumido)|2|P2"),
                                          QStringLiteral("1- Indústria (crédito presumido)|2|P3"),
                                          QStringLiteral("4- Central de distribuição (entradas/saídas)|3|-")}));
        EXPECT_EQ(codigos(f.cdsNaoIncentivados.cds, "T829_COD_ITEM"), QStringLiteral("U1,U2,U3"));
        // The overview is for reading only, so the three actions that change rows must be off.
        EXPECT_FALSE(f.NavItemNovo->isEnabled());
        EXPECT_FALSE(f.NavItemAlterar->isEnabled());
        EXPECT_FALSE(f.NavItemExcluir->isEnabled());
    });
    EXPECT_TRUE(rodou);
}

// Needs no database, so it uses no fixture. One dialog is run twice in a row to show that it can
// be used again.
TEST(FiltrarItem, AplicarLimparECancelar)
{
    TfrmFiltrarItem d;
    // exec() blocks, so the clicks are scheduled first and run inside the dialog's own event loop.
    // With d as context the call is dropped if the dialog no longer exists.
    QTimer::singleShot(0, &d, [&] {
        d.edtFiltro->setText(QStringLiteral("  Parafuso  "));
        d.btAplicar->click();
    });
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    // The blanks around the typed text are removed before the filter is handed out.
    EXPECT_EQ(d.Filtro(), QStringLiteral("Parafuso"));
    QTimer::singleShot(0, &d, [&] {
        d.btLimpar->click();
        d.btCancelar->click();
    });
    // The dialog ends as rejected and the filter is empty all the same, so the text of the first
    // run does not come back through the cancel.
    EXPECT_EQ(d.exec(), QDialog::Rejected);
    EXPECT_TRUE(d.Filtro().isEmpty());
}

//! The selection of items with rows, saved as a picture under a virtual X server when the run
//! asks for it.
class CapturaBeneficios : public QAFSubApuracoes
{
};

// Not a check of behaviour: without the environment variable the test is skipped before any form
// opens.
TEST_F(CapturaBeneficios, CapturaDaSelecaoDeItens)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta)
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    bool gravou = false;
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        f.NavItemAlterarClick();
        alteraSubApuracao(f, 2, [&](TfrmQAFSubApuracaoBeneficio &s) {
            depois<TfrmQAFItemIncentivadoGrid>([&](TfrmQAFItemIncentivadoGrid &g) {
                g.marca(QStringLiteral("U1"), true);
                g.resize(1100, 700);
                // Lets the pending resize and layout events run first, so that the picture shows
                // the grid at its new size.
                QApplication::processEvents();
                // save() returns false when the file cannot be written, for example when the
                // folder does not exist, and the test then fails at its end.
                gravou = g.grab().save(QDir(QString::fromLocal8Bit(pasta)).filePath(QStringLiteral("selecao_itens_incentivo.png")));
            });
            s.cxItensClick();
            // Both edits are cancelled, so taking the picture changes nothing in the database.
            s.NavItemCancelarClick();
        });
        f.NavItemCancelarClick();
    });
    EXPECT_TRUE(gravou);
}

} // namespace
} // namespace tavir::test
