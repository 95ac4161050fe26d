// The fiscal-benefit form over an open period of a real database, offscreen: a sub-apuração
// removed in an edit only leaves the list until the confirm, which moves its items to
// sub-apuração 1 and deletes it; a cancel brings it back; sub-apuração 1 is never removed and a
// distribution centre takes one sub-apuração only. Opening the form gives the period its QAF row
// when the taxpayer's profile has the incentive, and leaves the form read-only when it has none;
// a confirm empties the percentage of the items left in sub-apuração 1 of the open period. A
// confirm the database refuses once the benefit's rows were posted (in the unit copy into the
// loaded items, in clearing the groups' hand-typed marks) keeps nothing, shows what the database
// holds and can be made again.

#include "forms/entry/frm_qaf_beneficio_fiscal.h"
#include "forms/entry/tests/lancamentos_teste.h"
#include "platform/dataset/client_data_set.h"

#include <QAction>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

namespace tavir::test {
namespace {

// Fills one period with two fiscal benefits, their sub-apurações and three items, then lets each
// test drive the form through its own click handlers. A test compares three views of the same
// data: the form's datasets, the rows read back with SQL, and the message boxes gathered in
// caixas. The seed has to be in place before abre opens the form, and a question the form will ask
// needs its answer put in respostas before the click. The readers ending in NoBanco go to the
// database, while codigos walks a dataset of the form, so a difference between them is an edit not
// yet confirmed.
class QAFBeneficios : public Lancamentos
{
protected:
    // Rows go in parents first: benefits, sub-apurações, items. The result is benefit 1 of kind 1
    // with sub-apurações 1 and 2, benefit 2 of kind 4 with sub-apuração 3, and P1, P2 and P3 under
    // sub-apuração 2 of benefit 1. Sub-apuração 1 starts without items, so whatever is found there
    // later was moved by a confirm.
    void SetUp() override
    {
        Lancamentos::SetUp();
        QStringList l;
        // The second argument is the kind that TipoAtivo() reports for the selected tab; the first
        // is the key its sub-apurações and items refer to. They differ for the second benefit: key
        // 2, kind 4.
        const auto beneficio = [&](int inc, int tipo) {
            l << QStringLiteral("insert into T831_QAFBENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T831_IND_BF, "
                                "T831_IND_ICMS_MIN) values (%1, 1, %2, %3, 0)")
                     .arg(m)
                     .arg(inc)
                     .arg(tipo);
        };
        // inc2 is the key inside the benefit and codigo the number the tests look up. They agree
        // in benefit 1, but the row of benefit 2 has key 1 and code 3. Items point to the key, not
        // to the code.
        const auto sub = [&](int inc1, int inc2, int codigo) {
            l << QStringLiteral("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                "T002_2_INCREMENTO, T832_IND_AP) values (%1, 1, %2, %3, %4)")
                     .arg(m)
                     .arg(inc1)
                     .arg(inc2)
                     .arg(codigo);
        };
        beneficio(1, 1);
        beneficio(2, 4);
        sub(1, 1, 1);
        sub(1, 2, 2);
        sub(2, 1, 3);
        // QString::arg replaces every occurrence of the lowest marker, so m fills %1 and then i
        // fills the three %2: i = 2 gives increment 2, 'P2' and 'Peça 2'.
        for (int i = 1; i <= 3; ++i)
            l << QStringLiteral("insert into T829_QAFITEMINCENTIVADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                "T002_2_INCREMENTO, T002_3_INCREMENTO, T829_COD_ITEM, T829_DESCR_ITEM) values (%1, 1, 1, 2, %2, 'P%2', 'Peça %2')")
                     .arg(m)
                     .arg(i);
        executa(l);
    }
    // Lists the codes of the rows the dataset exposes at the moment, so the active kind's filter
    // and a pending removal both show in the result. The walk leaves the cursor at the end, which
    // is why a test calls Locate again before it removes a row. The sort is textual, enough for
    // the one-digit codes used here.
    static QString codigos(TDataSet &s)
    {
        QStringList c;
        for (s.First(); !s.Eof(); s.Next())
            c << s.FieldByName(QStringLiteral("T832_IND_AP")).AsString();
        c.sort();
        return c.join(QLatin1Char(','));
    }
    // Gives each item as code:key of its sub-apuração, in item order, as in "P1:2,P2:2,P3:2". The
    // ordered subquery sets the order of the list, so the text can be compared whole. An item
    // moved to sub-apuração 1 turns from P1:2 into P1:1.
    QString itensNoBanco()
    {
        return valores(QStringLiteral("select list(T829_COD_ITEM || ':' || T002_2_INCREMENTO, ',') from (select * from "
                                      "T829_QAFITEMINCENTIVADO where T000_MOVIMENTO = %1 order by T829_COD_ITEM)"))
            .value(0);
    }
    // The coalesce is needed because a null percentage would make the whole concatenation null,
    // and LIST skips nulls: the item would vanish from the text instead of reading "nulo". The
    // period is a parameter so that a second period can be checked too. Values come with two
    // decimals, 12.5 as "12.50".
    QString percentuaisNoBanco(int pMovimento)
    {
        return coluna(QStringLiteral("select list(T829_COD_ITEM || ':' || coalesce(cast(T829_PCT_BF as varchar(20)), 'nulo'), ',') "
                                      "from (select * from T829_QAFITEMINCENTIVADO where T000_MOVIMENTO = %1 order by T829_COD_ITEM)")
                           .arg(pMovimento))
            .value(0);
    }
    //! The taxpayer's profile incentive and the period's indicators, as the opening reads them.
    void perfilEPeriodo(int pCodBf, int pIndQaf, const char *pComMovimento, const char *pObrigatoriedade)
    {
        // Has to run before abre, since the form decides on opening whether the period gets its
        // row. The two texts go in a single arg call, which fills %2 and %3 together, leaving %4
        // for the period.
        executa({QStringLiteral("update PERFIL set COD_BF_ICMS = %1 where CONTRIBUINTE = 1").arg(pCodBf),
                 QStringLiteral("update MOVIMENTO set IND_QAF = %1, COMMOVIMENTO = '%2', OBRIGATORIEDADE = '%3' where MOVIMENTO = %4")
                     .arg(pIndQaf)
                     .arg(QLatin1String(pComMovimento), QLatin1String(pObrigatoriedade))
                     .arg(m)});
    }
    // Covers the whole period, not one benefit: the seed reads "1,2,3" here while the form on kind
    // 1 shows "1,2".
    QString subsNoBanco()
    {
        return valores(QStringLiteral("select list(T832_IND_AP, ',') from (select T832_IND_AP from T832_QAFSUBAPURACAOBENEFICIO "
                                      "where T000_MOVIMENTO = %1 order by T832_IND_AP)"))
            .value(0);
    }
};

TEST_F(QAFBeneficios, RemocaoSoValeNoConfirmarECancelarDevolve)
{
    // A failed ASSERT inside the lambda returns from the lambda alone, and a form that did not
    // open would run none of its checks. The flag, tested after abre, keeps such a run from
    // passing.
    bool rodou = false;
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        rodou = true;
        TDataSet *s = f.subApuracoes();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(f.TipoAtivo(), 1);
        ASSERT_EQ(f.DataSetEditado()->RecordCount(), 1);
        EXPECT_EQ(codigos(*s), QStringLiteral("1,2"));
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit) << caixas.join(QLatin1Char('\n')).toStdString();

        // The removal acts on the current row, so the cursor is placed first. No answer is
        // prepared for this click, as sub-apuração 1 is expected to stay whatever the user wants.
        ASSERT_TRUE(s->Locate(QStringLiteral("T832_IND_AP"), FbValue(1)));
        f.BtnExcluir01Click();
        EXPECT_EQ(codigos(*s), QStringLiteral("1,2")) << "sub-apuração 1 stays";

        ASSERT_TRUE(s->Locate(QStringLiteral("T832_IND_AP"), FbValue(2)));
        // The question comes up inside the click, so the answer must be waiting before it.
        respostas = {TRespostaMensagem::Sim};
        f.BtnExcluir01Click();
        EXPECT_EQ(codigos(*s), QStringLiteral("1"));
        EXPECT_EQ(subsNoBanco(), QStringLiteral("1,2,3")) << "nothing written before the confirm";
        EXPECT_EQ(itensNoBanco(), QStringLiteral("P1:2,P2:2,P3:2"));

        // Cancel: the sub-apuração comes back with its items.
        f.NavItemCancelarClick();
        EXPECT_EQ(codigos(*s), QStringLiteral("1,2"));
        // The list of pending removals has to empty along with the cancel; an entry left there
        // would be applied by the next confirm, even though the row is back on the screen.
        EXPECT_TRUE(f.Remocoes.Removidas().empty());

        // The same removal again, this time confirmed, which also shows that a cancelled removal
        // can be repeated in the same form.
        f.NavItemAlterarClick();
        ASSERT_TRUE(s->Locate(QStringLiteral("T832_IND_AP"), FbValue(2)));
        respostas = {TRespostaMensagem::Sim};
        f.BtnExcluir01Click();
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(codigos(*s), QStringLiteral("1"));

        // A distribution centre keeps its single sub-apuração.
        f.pgcBeneficios->setCurrentIndex(2);
        ASSERT_EQ(f.TipoAtivo(), 4);
        EXPECT_EQ(codigos(*s), QStringLiteral("3"));
        // Emptied so that the last box can only come from the click on the next line.
        caixas.clear();
        f.BtnNovo01Click();
        EXPECT_TRUE(ultimaCaixa().endsWith(beneficios::kMsgUmaSubApuracaoCD)) << ultimaCaixa().toStdString();
    });
    EXPECT_TRUE(rodou);
    // Code 3 belongs to the other benefit and must survive the removal of code 2. The three items
    // changed key from 2 to 1 and none was lost.
    EXPECT_EQ(subsNoBanco(), QStringLiteral("1,3"));
    EXPECT_EQ(itensNoBanco(), QStringLiteral("P1:1,P2:1,P3:1"));
}

TEST_F(QAFBeneficios, ConfirmarRecusadoDepoisDoBeneficioDevolveOQueOBancoGuardou)
{
    // The deletion of the removed sub-apuração is refused, after the benefit's row was written.
    executa({QStringLiteral("create exception E_RECUSA_BF 'gravacao recusada pelo teste'"),
             QStringLiteral("create trigger TG_RECUSA_T832 for T832_QAFSUBAPURACAOBENEFICIO before delete as "
                            "begin exception E_RECUSA_BF; end")});
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        TDataSet *b = f.DataSetEditado();
        TDataSet *s = f.subApuracoes();
        ASSERT_NE(s, nullptr);
        f.NavItemAlterarClick();
        ASSERT_EQ(b->State(), TDataSetState::dsEdit) << caixas.join(QLatin1Char('\n')).toStdString();
        // The seed has 0 here. The 1 is the mark of the refused edit: seeing it later, on the
        // screen or in the table, would mean part of the confirm had survived.
        b->FieldByName(QStringLiteral("T831_IND_ICMS_MIN")).setAsInteger(1);
        ASSERT_TRUE(s->Locate(QStringLiteral("T832_IND_AP"), FbValue(2)));
        respostas = {TRespostaMensagem::Sim};
        f.BtnExcluir01Click();
        ASSERT_EQ(codigos(*s), QStringLiteral("1"));
        caixas.clear();
        f.NavItemConfirmarClick();
        EXPECT_TRUE(ultimaCaixa().contains(QStringLiteral("recusada"))) << caixas.join(QLatin1Char('\n')).toStdString();
        // Out of edit, showing what the database kept: the benefit as it was, its sub-apuração back.
        EXPECT_EQ(b->State(), TDataSetState::dsBrowse);
        EXPECT_FALSE(f.NavItemConfirmar->isEnabled());
        EXPECT_TRUE(f.NavItemAlterar->isEnabled());
        EXPECT_EQ(b->FieldByName(QStringLiteral("T831_IND_ICMS_MIN")).AsInteger(), 0);
        // Reloading must leave the cursor on the benefit that was being edited, not merely on some
        // row with the right indicator.
        EXPECT_EQ(b->FieldByName(QStringLiteral("T002_1_INCREMENTO")).AsInteger(), 1);
        EXPECT_EQ(codigos(*s), QStringLiteral("1,2"));
        EXPECT_TRUE(f.Remocoes.Removidas().empty()) << "the removal went with the edit";
        // A change still in the dataset's log would be sent by a later apply, although the screen
        // already shows the old value.
        if (auto *c = dynamic_cast<TClientDataSet *>(b)) {
            EXPECT_EQ(c->ChangeCount(), 0);
        }
        // A cancel now changes nothing; a new edit confirms once the database takes it.
        f.NavItemCancelarClick();
        EXPECT_EQ(b->FieldByName(QStringLiteral("T831_IND_ICMS_MIN")).AsInteger(), 0);
        // With the trigger gone the same removal can go through, in the same form and without
        // reopening it.
        executa({QStringLiteral("drop trigger TG_RECUSA_T832")});
        // This edit leaves the minimum-ICMS indicator alone. The 0 read from the table at the end
        // thus proves that the 1 of the refused edit did not slip in with the later confirm.
        f.NavItemAlterarClick();
        ASSERT_TRUE(s->Locate(QStringLiteral("T832_IND_AP"), FbValue(2)));
        respostas = {TRespostaMensagem::Sim};
        f.BtnExcluir01Click();
        f.NavItemConfirmarClick();
        EXPECT_EQ(b->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(f.Remocoes.Removidas().empty()) << "emptied once the transaction committed";
    });
    EXPECT_EQ(subsNoBanco(), QStringLiteral("1,3"));
    EXPECT_EQ(itensNoBanco(), QStringLiteral("P1:1,P2:1,P3:1"));
    EXPECT_EQ(valores(QStringLiteral("select T831_IND_ICMS_MIN from T831_QAFBENEFICIOFISCAL where T000_MOVIMENTO = %1 "
                                     "and T002_1_INCREMENTO = 1")),
              QStringList{QStringLiteral("0")});
}

//! A step of the confirm after the benefit's rows were posted that the database refuses.
struct TPassoRecusado
{
    // nome becomes part of the test's name, so it must be unique and made of characters valid in
    // an identifier. tabela is the table whose updates the trigger refuses.
    const char *nome, *tabela;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would print the raw bytes of the two pointers.
void PrintTo(const TPassoRecusado &pPasso, std::ostream *pSaida) { *pSaida << pPasso.nome; }

// Adds to the seed the rows that the later steps of a confirm change, and takes the table to block
// as its parameter. It uses WithParamInterface instead of TestWithParam because QAFBeneficios
// already brings testing::Test as a base, and a second one would be ambiguous.
class ConfirmarRecusadoNoPasso : public QAFBeneficios, public testing::WithParamInterface<TPassoRecusado>
{
protected:
    // The base seed comes first, since the unit is set on items it inserts. The new rows make both
    // steps touch something: a row trigger does not fire on an update that finds no row. The units
    // differ on purpose, 'XX' in the loaded item and 'KG' in P1, so that the copy can be seen, and
    // G1 starts marked 'S' for the confirm to clear.
    void SetUp() override
    {
        QAFBeneficios::SetUp();
        // A loaded item of P1 whose product is not registered takes the registry's unit; the
        // period's G1 has a value typed by hand.
        executa({QStringLiteral("insert into T301_DOCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T301_IND_OPER, T301_IND_EMIT, T301_COD_PART, "
                                "T301_COD_MOD, T301_COD_SIT, T301_NUM_DOC) values (%1, 1, 1, 0, '1', '55', 0, 10)")
                     .arg(m),
                 QStringLiteral("insert into T309_DOCNFITEM (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T309_NUM_ITEM, "
                                "T309_COD_ITEM, T309_CFOP, T309_UNID) values (%1, 1, 1, 1, 'P1', 5102, 'XX')")
                     .arg(m),
                 QStringLiteral("update T829_QAFITEMINCENTIVADO set T829_UNID = 'KG' where T000_MOVIMENTO = %1").arg(m),
                 QStringLiteral("insert into T815_QAFAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T815_COD_BF_ICMS, "
                                "T815_IND_AP, T815_IND_ESP) values (%1, 1, 1, 'CALDRIM', 2, 1)")
                     .arg(m),
                 QStringLiteral("insert into T819_QAFAPURACAOCALDRIMINDCP (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                "T002_2_INCREMENTO, T819_IND_ALT) values (%1, 1, 1, 1, 'S')")
                     .arg(m)});
        // Both marks start at N in memory, so an S found after a confirm was put there by it.
        TDadosMovimento &dados = dm->ContextoAplicacao()->DadosMovimento();
        dados.setExecutaCalculoAutomatico(QLatin1Char('N'));
        dados.setExecutaReclassificacao(QLatin1Char('N'));
    }
    //! The benefit's edit: its minimum-ICMS indicator changed and sub-apuração 2 removed.
    void edita(TfrmQAFBeneficioFiscal &f)
    {
        // Called before the refusal and again after it, so it also checks that the form went back
        // to a state where the same edit is possible. A failed ASSERT here ends the helper only;
        // the caller goes on.
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit) << caixas.join(QLatin1Char('\n')).toStdString();
        f.DataSetEditado()->FieldByName(QStringLiteral("T831_IND_ICMS_MIN")).setAsInteger(1);
        ASSERT_TRUE(f.subApuracoes()->Locate(QStringLiteral("T832_IND_AP"), FbValue(2)));
        respostas = {TRespostaMensagem::Sim};
        f.BtnExcluir01Click();
        ASSERT_EQ(codigos(*f.subApuracoes()), QStringLiteral("1"));
    }
    //! The period as the database holds it: the benefit's indicator, sub-apurações, items, the
    //! loaded item's unit, G1's mark and the period's calculation and reclassification marks.
    QString periodoNoBanco()
    {
        // Joining the pieces into one text lets a single comparison catch a change in any of the
        // tables, and a failure shows the whole period at once. The order is indicator,
        // sub-apurações, items, unit, G1's mark, and the two period marks side by side.
        return QStringList{valores(QStringLiteral("select T831_IND_ICMS_MIN from T831_QAFBENEFICIOFISCAL where T000_MOVIMENTO = %1 "
                                                  "and T002_1_INCREMENTO = 1"))
                               .value(0),
                           subsNoBanco(), itensNoBanco(),
                           valores(QStringLiteral("select T309_UNID from T309_DOCNFITEM where T000_MOVIMENTO = %1")).value(0),
                           valores(QStringLiteral("select T819_IND_ALT from T819_QAFAPURACAOCALDRIMINDCP where T000_MOVIMENTO = %1"))
                               .value(0),
                           valores(QStringLiteral("select EXEC_CA || EXEC_RE from MOVIMENTO where MOVIMENTO = %1")).value(0)}
            .join(QLatin1Char('|'));
    }
};

TEST_P(ConfirmarRecusadoNoPasso, DesfazTudoMostraOBancoEDeixaCorrigir)
{
    // Checked before the form opens, so that a wrong seed is not taken for a failed rollback.
    // Reading it: indicator 0, three sub-apurações, items under key 2, unit XX, G1 marked S, both
    // period marks N.
    const QString antes = QStringLiteral("0|1,2,3|P1:2,P2:2,P3:2|XX|S|NN");
    ASSERT_EQ(periodoNoBanco(), antes);
    // The exception is raised before the update of the table named by the parameter, so the same
    // test stops the confirm at a different step in each case.
    executa({QStringLiteral("create exception E_RECUSA_BF 'gravacao recusada pelo teste'"),
             QStringLiteral("create trigger TG_RECUSA_PASSO for %1 before update as begin exception E_RECUSA_BF; end")
                 .arg(QLatin1String(GetParam().tabela))});
    TDadosMovimento &dados = dm->ContextoAplicacao()->DadosMovimento();
    bool rodou = false;
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        rodou = true;
        TDataSet *b = f.DataSetEditado();
        TDataSet *s = f.subApuracoes();
        edita(f);
        caixas.clear();
        f.NavItemConfirmarClick();
        EXPECT_TRUE(ultimaCaixa().contains(QStringLiteral("recusada"))) << caixas.join(QLatin1Char('\n')).toStdString();
        // Nothing of the confirm stayed in the database, and the period is not marked.
        EXPECT_EQ(periodoNoBanco(), antes);
        // The database can be rolled back while the object in memory keeps what the confirm had
        // set, so the marks are checked in both places.
        EXPECT_EQ(dados.ExecutaCalculoAutomatico(), u'N');
        EXPECT_EQ(dados.ExecutaReclassificacao(), u'N');
        // The screen shows what the database holds, with no change pending.
        EXPECT_EQ(b->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(b->FieldByName(QStringLiteral("T831_IND_ICMS_MIN")).AsInteger(), 0);
        EXPECT_EQ(codigos(*s), QStringLiteral("1,2"));
        EXPECT_TRUE(f.Remocoes.Removidas().empty());
        // The confirm involves several datasets, and one left in edit or with a logged change
        // would spoil the next attempt. Those that are not found or not open are passed over.
        for (const char *n : {"cdsQAF", "cdsQAFBeneficioFiscal", "CdsQAFSubApuracaoBeneficio", "CdsQAFItemIncentivado"})
            if (TClientDataSet *c = dm->FindClientDataSet(QLatin1String(n)); c && c->Active()) {
                EXPECT_EQ(c->ChangeCount(), 0) << n;
                EXPECT_EQ(c->State(), TDataSetState::dsBrowse) << n;
            }
        // The items are counted with the cursor on sub-apuração 2, the one they belong to in the
        // database; had they stayed moved on the screen, the count would not be 3.
        ASSERT_TRUE(s->Locate(QStringLiteral("T832_IND_AP"), FbValue(2)));
        TDataSet *itens = dm->FindComponent(QStringLiteral("CdsQAFItemIncentivado"));
        ASSERT_NE(itens, nullptr);
        EXPECT_EQ(itens->RecordCount(), 3) << "sub-apuração 2 has its items again";
        // The form stays open for the edit to be made again.
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(f.NavItemAlterar->isEnabled());
        EXPECT_FALSE(f.NavItemConfirmar->isEnabled());
        executa({QStringLiteral("drop trigger TG_RECUSA_PASSO")});
        edita(f);
        caixas.clear();
        f.NavItemConfirmarClick();
        EXPECT_EQ(b->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        // Against the starting text: indicator 0 to 1, sub-apuração 2 gone, items from key 2 to 1,
        // unit XX to KG, G1's mark S to N, and period marks NN to SS. One confirm carried out
        // every step.
        EXPECT_EQ(periodoNoBanco(), QStringLiteral("1|1,3|P1:1,P2:1,P3:1|KG|N|SS")) << caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(dados.ExecutaCalculoAutomatico(), u'S');
        EXPECT_EQ(dados.ExecutaReclassificacao(), u'S');
    });
    EXPECT_TRUE(rodou);
}

// Two cases, one for each step that can be refused after the benefit's rows. The last argument
// names them, so a failure reads CopiaDasUnidades or DesbloqueioDoGIAF instead of a bare index.
INSTANTIATE_TEST_SUITE_P(QAFBeneficios, ConfirmarRecusadoNoPasso,
                         testing::Values(TPassoRecusado{"CopiaDasUnidades", "T309_DOCNFITEM"},
                                         TPassoRecusado{"DesbloqueioDoGIAF", "T819_QAFAPURACAOCALDRIMINDCP"}),
                         [](const testing::TestParamInfo<TPassoRecusado> &pCaso) { return std::string(pCaso.param.nome); });

TEST_F(QAFBeneficios, AberturaCriaOQuadroQuandoOPerfilTemIncentivo)
{
    // The row is deleted first; with it in place, finding one afterwards would prove nothing about
    // the opening.
    executa({QStringLiteral("delete from T811_QAF where T000_MOVIMENTO = %1").arg(m)});
    perfilEPeriodo(0, 2, "0", "P");
    // Read in the same joined format as the final query, so the dates can be compared as text
    // without depending on how the database writes them.
    const QStringList periodo = valores(QStringLiteral("select T101_DT_INI || '|' || T101_DT_FIN from T101_IDENTIFICACAO where T000_MOVIMENTO = %1"));
    ASSERT_EQ(periodo.size(), 1);
    bool rodou = false;
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        rodou = true;
        EXPECT_FALSE(f.SomenteLeitura());
        EXPECT_TRUE(f.NavItemNovo->isEnabled());
        // Looks at the dataset as well as the table: a row inserted by SQL would not appear in a
        // dataset opened earlier unless it is opened again.
        TDataSet *q = dm->FindClientDataSet(QStringLiteral("cdsQAF"));
        ASSERT_NE(q, nullptr);
        EXPECT_FALSE(q->IsEmpty()) << "the reopened quadro dataset holds the new row";
    });
    EXPECT_TRUE(rodou);
    // IND_QAF 2 gives the quadro without GIAF; the dates are the identification's.
    EXPECT_EQ(valores(QStringLiteral("select T811_IND_GIAF || '|' || T811_DT_INI || '|' || T811_DT_FIN from T811_QAF where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("0|") + periodo.value(0)});
}

TEST_F(QAFBeneficios, SemIncentivoNoPerfilNaoCriaOQuadroEAFormaSoMostra)
{
    executa({QStringLiteral("delete from T811_QAF where T000_MOVIMENTO = %1").arg(m)});
    // The counterpart of the values in the test above: with these the opening must neither create
    // the row nor allow editing.
    perfilEPeriodo(1, 0, "1", "A");
    bool rodou = false;
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        rodou = true;
        EXPECT_TRUE(f.SomenteLeitura());
        // A lambda because the check is repeated after each change of tab, the moment when the
        // actions could be switched on again.
        const auto desligados = [&] {
            for (QAction *a : {f.NavItemNovo, f.NavItemAlterar, f.NavItemExcluir, f.NavItemConfirmar})
                EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        };
        desligados();
        // Changing the benefit tab enables the actions of the kind, never here.
        f.pgcBeneficios->setCurrentIndex(2);
        desligados();
        f.pgcBeneficios->setCurrentIndex(0);
        desligados();
    });
    EXPECT_TRUE(rodou);
    EXPECT_EQ(valores(QStringLiteral("select count(*) from T811_QAF where T000_MOVIMENTO = %1")), QStringList{QStringLiteral("0")});
}

TEST_F(QAFBeneficios, ConfirmarEsvaziaOPercentualDaSubApuracaoUmDoPeriodoAberto)
{
    // A second period with the same benefit, sub-apuração and item keys as the first. Its item X1
    // sits in sub-apuração 1 with 9 percent, so an update that left the period out of its
    // condition would empty it too.
    const int outro = m + 50;
    executa({QStringLiteral("insert into T829_QAFITEMINCENTIVADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                            "T002_3_INCREMENTO, T829_COD_ITEM, T829_PCT_BF) values (%1, 1, 1, 1, 9, 'U1', 12.5)")
                 .arg(m),
             QStringLiteral("update T829_QAFITEMINCENTIVADO set T829_PCT_BF = 7 where T000_MOVIMENTO = %1 and T829_COD_ITEM = 'P1'").arg(m),
             QStringLiteral("insert into T811_QAF (T000_MOVIMENTO, T001_SEQUENCIAL, T811_IND_GIAF) values (%1, 1, 1)").arg(outro),
             QStringLiteral("insert into T831_QAFBENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T831_IND_BF, "
                            "T831_IND_ICMS_MIN) values (%1, 1, 1, 1, 0)")
                 .arg(outro),
             QStringLiteral("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                            "T832_IND_AP, T832_PCT_BF) values (%1, 1, 1, 1, 1, 5)")
                 .arg(outro),
             QStringLiteral("insert into T829_QAFITEMINCENTIVADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                            "T002_3_INCREMENTO, T829_COD_ITEM, T829_PCT_BF) values (%1, 1, 1, 1, 1, 'X1', 9)")
                 .arg(outro),
             QStringLiteral("update T832_QAFSUBAPURACAOBENEFICIO set T832_PCT_BF = 7 where T000_MOVIMENTO = %1 and T832_IND_AP = 2").arg(m)});
    // The starting point: U1 is in sub-apuração 1 with 12.5, P1 in sub-apuração 2 with 7, and P2
    // and P3 have no percentage.
    ASSERT_EQ(percentuaisNoBanco(m), QStringLiteral("P1:7.00,P2:nulo,P3:nulo,U1:12.50"));
    bool rodou = false;
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        rodou = true;
        TDataSet *s = f.subApuracoes();
        ASSERT_NE(s, nullptr);
        // A confirm with no removal: only the item of sub-apuração 1 loses its percentage.
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit) << caixas.join(QLatin1Char('\n')).toStdString();
        f.NavItemConfirmarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        // U1 went from 12.50 to null, while P1 keeps its 7.00 because it still belongs to
        // sub-apuração 2.
        EXPECT_EQ(percentuaisNoBanco(m), QStringLiteral("P1:7.00,P2:nulo,P3:nulo,U1:nulo"));

        // The items of a removed sub-apuração come to 1 and lose theirs at the same confirm.
        f.NavItemAlterarClick();
        ASSERT_TRUE(s->Locate(QStringLiteral("T832_IND_AP"), FbValue(2)));
        respostas = {TRespostaMensagem::Sim};
        f.BtnExcluir01Click();
        EXPECT_EQ(percentuaisNoBanco(m), QStringLiteral("P1:7.00,P2:nulo,P3:nulo,U1:nulo")) << "nothing before the confirm";
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_TRUE(rodou);
    // P1 lost its 7.00 in the confirm that moved it, so the emptying reaches the items that arrive
    // in sub-apuração 1 at that same confirm.
    EXPECT_EQ(percentuaisNoBanco(m), QStringLiteral("P1:nulo,P2:nulo,P3:nulo,U1:nulo"));
    EXPECT_EQ(itensNoBanco(), QStringLiteral("P1:1,P2:1,P3:1,U1:1"));
    EXPECT_EQ(percentuaisNoBanco(outro), QStringLiteral("X1:9.00")) << "another period keeps its percentages";
}

TEST_F(QAFBeneficios, CriticasNaAbaDosBeneficiosEPainelDosFilhosAbaixo)
{
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        // The critiques tab is the last one, after those of the kinds, and stays hidden until a
        // save is refused by validation.
        const int abaCriticas = f.pgcBeneficios->count() - 1;
        ASSERT_EQ(f.pgcBeneficios->tabText(abaCriticas), QStringLiteral("Erros Validação"));
        EXPECT_FALSE(f.pgcBeneficios->isTabVisible(abaCriticas));
        // A kind's tab: the fields, and the child panel below tabs of fixed height.
        EXPECT_EQ(f.pnlBeneficios->maximumHeight(), 200);
        EXPECT_EQ(f.pnlBeneficios->minimumHeight(), 200);
        EXPECT_FALSE(f.pnlFilhos->isHidden());
        EXPECT_TRUE(f.TshErrosBeneficio->isHidden());

        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit) << caixas.join(QLatin1Char('\n')).toStdString();
        // A null indicator is stopped by the form's validation. Unlike a refusal by the database,
        // which takes the form out of edit, this one keeps the edit open so that the user can
        // correct the field.
        f.DataSetEditado()->FieldByName(QStringLiteral("T831_IND_ICMS_MIN")).Clear();
        caixas.clear();
        f.NavItemConfirmarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit) << "a refused save stays in edit";
        EXPECT_TRUE(caixas.join(QLatin1Char('\n')).contains(QStringLiteral("Preenchimento incorreto dos campos."))) << caixas.join(QLatin1Char('\n')).toStdString();
        // The critiques show among the benefit's tabs, filling the form; not on a page of their own.
        EXPECT_TRUE(f.CriticasVisiveis());
        EXPECT_EQ(f.pgcBeneficios->currentIndex(), abaCriticas);
        EXPECT_EQ(f.PgcPage->currentWidget(), f.TshDados);
        EXPECT_FALSE(f.PgcPage->isTabVisible(f.PgcPage->indexOf(f.Edicao.TshErrosValidacao)));
        EXPECT_TRUE(f.pnlFilhos->isHidden());
        EXPECT_TRUE(f.campos->isHidden());
        EXPECT_FALSE(f.TshErrosBeneficio->isHidden());
        EXPECT_GT(f.pnlBeneficios->maximumHeight(), 200);
        QStringList mensagens;
        // The text of a critique is in column 1 of the grid's model.
        for (int r = 0; r < f.TshErrosBeneficio->model()->rowCount(); ++r)
            mensagens << f.TshErrosBeneficio->model()->index(r, 1).data().toString();
        EXPECT_TRUE(mensagens.contains(QStringLiteral("O ICMS mínimo precisa ser preenchido"))) << mensagens.join(QLatin1Char('|')).toStdString();
        // Moving to the critiques tab must not count as choosing another kind: the filter and
        // TipoAtivo() stay on kind 1, the one being edited.
        EXPECT_EQ(f.DataSetEditado()->RecordCount(), 1) << "the kind's filter stays";
        EXPECT_EQ(f.TipoAtivo(), 1);

        // Back on the kind's tab the fields and the child panel return; the cancel hides the critiques.
        f.pgcBeneficios->setCurrentIndex(0);
        EXPECT_FALSE(f.pnlFilhos->isHidden());
        EXPECT_EQ(f.pnlBeneficios->maximumHeight(), 200);
        // The cancel is made from the critiques tab itself, which is about to be hidden, so the
        // form has to go back to the first tab on its own.
        f.pgcBeneficios->setCurrentIndex(abaCriticas);
        f.NavItemCancelarClick();
        EXPECT_FALSE(f.CriticasVisiveis());
        EXPECT_EQ(f.pgcBeneficios->currentIndex(), 0);
        EXPECT_FALSE(f.pnlFilhos->isHidden());

        // A save that passes hides them too.
        f.NavItemAlterarClick();
        f.DataSetEditado()->FieldByName(QStringLiteral("T831_IND_ICMS_MIN")).Clear();
        f.NavItemConfirmarClick();
        ASSERT_TRUE(f.CriticasVisiveis());
        f.DataSetEditado()->FieldByName(QStringLiteral("T831_IND_ICMS_MIN")).setAsInteger(1);
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(f.CriticasVisiveis());
        EXPECT_FALSE(f.pnlFilhos->isHidden());
    });
}

} // namespace
} // namespace tavir::test
