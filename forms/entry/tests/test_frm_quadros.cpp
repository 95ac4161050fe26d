// The quadro forms over an open period of a real database, offscreen: the accumulated-credit
// balances after a credit of the period, the refusal of a negative remaining credit, the kind of a
// utilisation with compensations, the inscription mask, and the acquisition quadro's header
// deleted with its last row and created again with the period's dates.

#include "forms/entry/calculos/calculos_quadros.h"
#include "forms/entry/frm_inventario.h"
#include "forms/entry/frm_quadros.h"
#include "forms/entry/tests/lancamentos_teste.h"

#include <QDir>
#include <QPushButton>
#include <QTableView>
#include <QTreeView>

#include <cstdlib>

namespace tavir::test {
namespace {

class Quadros : public Lancamentos
{
protected:
    // Returns the first value of a query, or an empty string when there is no row, because
    // value(0) on an empty list gives a default instead of failing. A missing row therefore shows
    // up as a failed comparison. The %1 in the text passes through to valores unfilled, whereas
    // statements given to executa already carry the period number through arg(m).
    QString um(const QString &sql) { return valores(sql).value(0); }
};

// Enters a credit through the child form and follows it into the parent's balances, first in the
// dataset and then in the database. The numbers are a remaining credit of 10, credits of 100 and
// 50, and a utilisation of 30, which give 150 accumulated, 160 possible and a balance of 130.
TEST_F(Quadros, CreditoDoPeriodoRecalculaOsSaldos)
{
    // The checks live in a callback, and a failed ASSERT there leaves the callback without leaving
    // the test. The flag, tested after the form closes, keeps the test from passing when the
    // callback was not run at all.
    bool rodou = false;
    abre<TfrmQCCCreditoAcumulado>(75, [&](TfrmQCCCreditoAcumulado &f) {
        rodou = true;
        TDataSet &ds = *f.DataSetEditado();
        // The quadro may open with or without a row, so the script inserts or edits accordingly;
        // both states are accepted below.
        if (ds.IsEmpty())
            f.NavItemNovoClick();
        else
            f.NavItemAlterarClick();
        ASSERT_TRUE(ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert) << caixas.join(QLatin1Char(10)).toStdString();
        // The user cannot type in these five boxes, so the script puts the opening values straight
        // into the dataset instead of going through the editors.
        for (TDBEdit *e : {f.dbeVL_REM, f.dbeVL_ACUM, f.dbeVL_PU, f.dbeVL_TUT, f.dbeVL_SLD})
            EXPECT_FALSE(e->isEnabled()) << e->objectName().toStdString();
        poe(ds, "T807_VL_REM", QStringLiteral("10"));
        poe(ds, "T807_VL_TUT", QStringLiteral("30"));
        // Page 0 holds the credits of the period and page 1 the utilisations; the index matches
        // the one used for BtnNovo and DbgTableItensView.
        f.Itens.PgcFilhos->setCurrentIndex(0);
        // The child's script has to be registered before the button is clicked, because the click
        // further down opens the child form and the checks after it already rely on the child's
        // saved row.
        depois<TfrmQCCCreditoAcumuladoPer>([&](TfrmQCCCreditoAcumuladoPer &p) {
            TDataSet &c = *p.DataSetEditado();
            ASSERT_EQ(c.State(), TDataSetState::dsInsert);
            poe(c, "T808_NUM_PROC", QStringLiteral("123"));
            poe(c, "T808_IND_PROC", QStringLiteral("0"));
            poe(c, "T808_VL_CA_EX", QStringLiteral("100"));
            poe(c, "T808_VL_CA_OS", QStringLiteral("50"));
            // The child row is confirmed inside its own form; if it stayed in insert, the totals
            // checked in the parent would lack the 100 and the 50.
            p.NavItemConfirmarClick();
            EXPECT_EQ(c.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char(10)).toStdString();
        });
        f.Itens.BtnNovo[0]->click();
        EXPECT_TRUE(rotulosVisiveis(f.Itens.DbgTableItensView[0]).contains(QStringLiteral("Créd. exterior")))
            << rotulosVisiveis(f.Itens.DbgTableItensView[0]).join(QLatin1Char(',')).toStdString();
        // Amounts are compared as whole cents, which avoids rounding doubts: 100 + 50 = 150.00 is
        // 15000, 10 + 150 = 160.00 is 16000, and 160 - 30 = 130.00 is 13000.
        EXPECT_EQ(quadros::centavos(ds.FieldByName(QStringLiteral("T807_VL_ACUM"))), 15000);
        EXPECT_EQ(quadros::centavos(ds.FieldByName(QStringLiteral("T807_VL_PU"))), 16000);
        EXPECT_EQ(quadros::centavos(ds.FieldByName(QStringLiteral("T807_VL_SLD"))), 13000);

        // A remaining credit below zero is refused and the row stays as typed.
        poe(ds, "T807_VL_SLD", QStringLiteral("-0,01"));
        // Emptied first so that the last box read below can come from this confirmation and not
        // from an earlier step.
        caixas.clear();
        f.NavItemConfirmarClick();
        EXPECT_TRUE(ultimaCaixa().endsWith(quadros::kMsgCreditoInsuficiente)) << ultimaCaixa().toStdString();
        EXPECT_TRUE(ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert);
        // One cent below zero is the smallest amount that must be refused, and it is still in the
        // field afterwards: the refusal neither restores 130 nor clears the value.
        EXPECT_EQ(quadros::centavos(ds.FieldByName(QStringLiteral("T807_VL_SLD"))), -1);

        // Back to the computed balance: saved with its header.
        poe(ds, "T807_VL_SLD", QStringLiteral("130"));
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char(10)).toStdString();
    });
    EXPECT_TRUE(rodou);
    // Read back from the database and not from the form, so this proves the save. A null in one of
    // the three columns would make the whole concatenation null and fail the comparison.
    EXPECT_EQ(um(QStringLiteral("select T807_VL_ACUM || '|' || T807_VL_PU || '|' || T807_VL_SLD from T807_QCCCREDITOACUMULADO "
                                "where T000_MOVIMENTO = %1")),
              QStringLiteral("150.00|160.00|130.00"));
    // The script filled in the credit quadro and its child and did not touch T805_QCC, yet saving
    // must have left exactly one header for the period.
    EXPECT_EQ(um(QStringLiteral("select count(*) from T805_QCC where T000_MOVIMENTO = %1")), QStringLiteral("1"));
    EXPECT_EQ(um(QStringLiteral("select T808_VL_CA_EX || '|' || T808_VL_CA_OS from T808_QCCCREDITOACUMULADOPER where T000_MOVIMENTO = %1")),
              QStringLiteral("100.00|50.00"));
}

// Three forms are nested here: the credit quadro opens a utilisation, which opens a compensation.
// Each inner script is registered inside the outer one, before the click that opens its form, so
// control goes down through the clicks and comes back up as each form closes.
TEST_F(Quadros, UtilizacaoComCompensacaoNaoMudaDeTipo)
{
    // One code that a compensation accepts and one that it does not, so that the restriction
    // checked in the innermost form has something to keep and something to drop.
    preencheLista(*combos, "mdtDVCodigoReceita", "CODIGOALFA", {{"0086", "ICMS comunicação"}, {"9999", "Outra receita"}});
    // Counted before a form narrows the list; the same number is expected again after the
    // compensation form has closed.
    const int receitasAntes = combos->Lista(QStringLiteral("mdtDVCodigoReceita"))->RecordCount();
    ASSERT_GE(receitasAntes, 2);
    bool rodou = false;
    abre<TfrmQCCCreditoAcumulado>(75, [&](TfrmQCCCreditoAcumulado &f) {
        TDataSet &ds = *f.DataSetEditado();
        if (ds.IsEmpty())
            f.NavItemNovoClick();
        else
            f.NavItemAlterarClick();
        // The utilisations are on page 1, which is why the click that starts this script is on
        // BtnNovo[1].
        f.Itens.PgcFilhos->setCurrentIndex(1);
        depois<TfrmQCCCreditoAcumuladoUtiliz>([&](TfrmQCCCreditoAcumuladoUtiliz &u) {
            rodou = true;
            TDataSet &ut = *u.DataSetEditado();
            ASSERT_EQ(ut.State(), TDataSetState::dsInsert);
            // The inscription is edited as seven digits, a hyphen and two digits.
            EXPECT_EQ(ut.FieldByName(QStringLiteral("T809_IE")).EditMask(), QStringLiteral("9999999-99;0; "));
            poe(ut, "T809_IND_UT", QStringLiteral("2"));
            // Kind 2 enables the button for a new compensation. The enabled state matters for the
            // click below, since click() on a disabled QPushButton does nothing.
            EXPECT_TRUE(u.Itens.BtnNovo[0]->isEnabled());
            // The utilisation is worth 5 and the single compensation entered below is worth the
            // same 5.
            poe(ut, "T809_VL_UT", QStringLiteral("5"));
            depois<TfrmQCCCreditoAcumuladoCompDb>([&](TfrmQCCCreditoAcumuladoCompDb &c) {
                TDataSet &cd = *c.DataSetEditado();
                EXPECT_EQ(cd.FieldByName(QStringLiteral("T810_IE")).EditMask(), QStringLiteral("9999999-99;0; "));
                // Only the revenue codes a compensation may use.
                QStringList receitas;
                // The codes are taken from the item data, not from the text shown, and trimmed so
                // that padding does not spoil the comparison with the permitted codes.
                for (int i = 0; i < c.dlcCOD_REC->count(); ++i)
                    receitas << c.dlcCOD_REC->itemData(i).toString().trimmed();
                const QStringList permitidas = TfrmQCCCreditoAcumuladoCompDb::kCodigosReceita.split(QLatin1Char(','));
                // The loop below would pass on an empty combo without checking anything, so the
                // list must first be shown to hold something.
                EXPECT_FALSE(receitas.isEmpty());
                EXPECT_FALSE(receitas.contains(QStringLiteral("9999")));
                for (const QString &r : receitas)
                    EXPECT_TRUE(permitidas.contains(r)) << r.toStdString();
                poe(cd, "T810_IND_CD", QStringLiteral("0"));
                poe(cd, "T810_COD_REC", QStringLiteral("0086"));
                poe(cd, "T810_VL_DEB", QStringLiteral("5"));
                c.NavItemConfirmarClick();
                EXPECT_EQ(cd.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char(10)).toStdString();
            });
            u.Itens.BtnNovo[0]->click();
            // Fatal on purpose: the steps below change the kind and delete the row, and both need
            // the compensation to be there.
            ASSERT_EQ(u.Itens.dtsItem[0].DataSet()->RecordCount(), 1);
            // The list is whole again once the compensation form is closed.
            EXPECT_EQ(combos->Lista(QStringLiteral("mdtDVCodigoReceita"))->RecordCount(), receitasAntes);
            // With a compensation the kind cannot become "Imputação de crédito".
            poe(ut, "T809_IND_UT", QStringLiteral("3"));
            // Moving from kind 2 to kind 3 disables the button at once, before validation is asked
            // for.
            EXPECT_FALSE(u.Itens.BtnNovo[0]->isEnabled());
            caixas.clear();
            // Validation is called directly instead of confirming, so the row stays in edit and
            // the same record can be tried again once its compensation is gone.
            EXPECT_FALSE(u.ValidaRegistroEmEdicao());
            EXPECT_TRUE(ultimaCaixa().endsWith(quadros::kMsgTipoUtilizacaoComCompensacao)) << ultimaCaixa().toStdString();
            // Without one it can.
            TDataSet &comp = *u.Itens.dtsItem[0].DataSet();
            // Delete acts on the current row, so the cursor is first put on the one compensation
            // there is.
            comp.First();
            comp.Delete();
            caixas.clear();
            // The return value is left unchecked here; what counts is that the message about
            // compensations is not the last one shown.
            u.ValidaRegistroEmEdicao();
            EXPECT_FALSE(ultimaCaixa().endsWith(quadros::kMsgTipoUtilizacaoComCompensacao)) << ultimaCaixa().toStdString();
            // The utilisation is cancelled here and the credit quadro after it, from the inside
            // out, so the trial values of this test are not confirmed.
            u.NavItemCancelarClick();
        });
        f.Itens.BtnNovo[1]->click();
        f.NavItemCancelarClick();
    });
    EXPECT_TRUE(rodou);
}

// Opens the quadro three separate times, to add, to delete and to add again, and queries the
// tables after each closing. The acquisitions are in T806 and their header in T827; the test
// touches just the acquisitions and expects the header to follow.
TEST_F(Quadros, UltimaAquisicaoLevaOCabecalhoENovoORecria)
{
    // Adds and saves one acquisition of the given origin. The lambda returns nothing, as ASSERT
    // requires, and a failure inside it ends the lambda but not its caller.
    const auto linha = [&](TfrmQABAquisicaoBem &f, const char *origem) {
        f.NavItemNovoClick();
        TDataSet &ds = *f.DataSetEditado();
        ASSERT_EQ(ds.State(), TDataSetState::dsInsert) << caixas.join(QLatin1Char(10)).toStdString();
        poe(ds, "T806_IND_ORIG", QLatin1String(origem));
        poe(ds, "T806_VL_EEL", QStringLiteral("10"));
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char(10)).toStdString();
    };
    abre<TfrmQABAquisicaoBem>(78, [&](TfrmQABAquisicaoBem &f) { linha(f, "0"); });
    // The header was not typed in: its kind is 0 and its dates are the first and last day of the
    // open period, March 2024.
    EXPECT_EQ(um(QStringLiteral("select T827_IND_QAB || '|' || T827_DT_INI || '|' || T827_DT_FIN from T827_QAB where T000_MOVIMENTO = %1")),
              QStringLiteral("0|2024-03-01|2024-03-31"));
    EXPECT_EQ(um(QStringLiteral("select count(*) from T806_QABAQUISICAOBEM where T000_MOVIMENTO = %1")), QStringLiteral("1"));
    abre<TfrmQABAquisicaoBem>(78, [&](TfrmQABAquisicaoBem &f) {
        // Fatal because deleting needs a current row; it also shows that the row saved by the
        // previous opening is loaded again.
        ASSERT_FALSE(f.DataSetEditado()->IsEmpty());
        f.NavItemExcluirClick();
        EXPECT_TRUE(f.DataSetEditado()->IsEmpty()) << caixas.join(QLatin1Char(10)).toStdString();
    });
    // Both tables must be empty now: the acquisition that was deleted, and the header that has no
    // acquisition left under it.
    EXPECT_EQ(um(QStringLiteral("select count(*) from T806_QABAQUISICAOBEM where T000_MOVIMENTO = %1")), QStringLiteral("0"));
    EXPECT_EQ(um(QStringLiteral("select count(*) from T827_QAB where T000_MOVIMENTO = %1")), QStringLiteral("0"));
    // The second row has origin 3 instead of 0, while the header created again must show the same
    // period dates.
    abre<TfrmQABAquisicaoBem>(78, [&](TfrmQABAquisicaoBem &f) { linha(f, "3"); });
    EXPECT_EQ(um(QStringLiteral("select T827_DT_INI || '|' || T827_DT_FIN from T827_QAB where T000_MOVIMENTO = %1")),
              QStringLiteral("2024-03-01|2024-03-31"));
}

} // namespace
} // namespace tavir::test

namespace tavir::test {
namespace {

// Seeds a value-added header with two municipal details and replaces the automatic calculations by
// a stub. The details differ in kind, 3 and 9, because the tests compare a row whose buttons are
// locked with one the user may change. A test picks the stub's result through calculosOk and reads
// the number of calls from calculos.
class QuadroValorAdicionado : public Quadros
{
protected:
    void SetUp() override
    {
        // The base has to run first, since the statements below use the period number and the
        // catalogue it leaves ready.
        Quadros::SetUp();
        // The header is inserted before its details, which repeat its period, sequence and
        // increment 1 as their key and are told apart by T002_2_INCREMENTO, 1 and 2.
        executa({QStringLiteral("insert into T801_QVA (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T801_IND_QVA, T801_DT_INI, "
                                "T801_DT_FIN) values (%1, 1, 1, 0, '2024-03-01', '2024-03-31')")
                     .arg(m),
                 QStringLiteral("insert into T803_QVADETALHAMENTOMUNICIPIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                "T002_2_INCREMENTO, T803_IND_TOT, T803_IND_OPER, T803_IND_DET, T803_COD_MUN, T803_VL_CONT_MUN) "
                                "values (%1, 1, 1, 1, 0, 1, 3, 2927408, 100.00)")
                     .arg(m),
                 QStringLiteral("insert into T803_QVADETALHAMENTOMUNICIPIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                "T002_2_INCREMENTO, T803_IND_TOT, T803_IND_OPER, T803_IND_DET, T803_COD_MUN, T803_VL_CONT_MUN) "
                                "values (%1, 1, 1, 2, 0, 1, 9, 2927408, 50.00)")
                     .arg(m)});
        // The stub captures the fixture and reads calculosOk when it is called, so a test can
        // still change the result after SetUp and before it opens a form.
        catalogo.ExecutaCalculosAutomaticos = [this] {
            ++calculos;
            return calculosOk;
        };
    }
    int calculos = 0;
    bool calculosOk = true;
};

// The rights of a detail depend on its kind: the row of kind 3 is locked and the one of kind 9 can
// be edited, deleted and opened. The quadro itself can be altered but not added or removed.
TEST_F(QuadroValorAdicionado, SoOsTiposDigitadosSeAlteram)
{
    bool rodou = false;
    abre<TfrmQVA>(74, [&](TfrmQVA &f) {
        rodou = true;
        // Opening the form has already run the calculations, exactly once, before the script gets
        // control.
        EXPECT_EQ(calculos, 1);
        EXPECT_FALSE(f.NavItemNovo->isEnabled());
        EXPECT_FALSE(f.NavItemExcluir->isEnabled());
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        TDataSet &det = *f.Itens.dtsItem[0].DataSet();
        ASSERT_EQ(det.RecordCount(), 2);
        // Pairs each seeded kind with whether its row may be changed.
        const struct
        {
            int tipo;
            bool muda;
        } casos[] = {{3, false}, {9, true}};
        for (const auto &c : casos) {
            // Locate moves the current row of the detail dataset, and the three row buttons must
            // follow it without a click in the grid.
            ASSERT_TRUE(det.Locate(QStringLiteral("T803_IND_DET"), FbValue(c.tipo))) << c.tipo;
            EXPECT_EQ(f.Itens.BtnAlterar[0]->isEnabled(), c.muda) << c.tipo;
            EXPECT_EQ(f.Itens.BtnExcluir[0]->isEnabled(), c.muda) << c.tipo;
            EXPECT_EQ(f.Itens.BtnDetalha[0]->isEnabled(), c.muda) << c.tipo;
        }
        // The detail form offers only the kinds the user types.
        depois<TfrmQVADetalhamentoMunicipio>([&](TfrmQVADetalhamentoMunicipio &d) {
            QStringList tipos;
            for (int i = 0; i < d.dlcIND_DET->count(); ++i)
                tipos << d.dlcIND_DET->itemData(i).toString();
            // A list comparison, so the kinds must match in order as well as in content.
            EXPECT_EQ(tipos, quadros::tiposDetalheDigitados());
            d.NavItemCancelarClick();
        });
        // The loop above ended on kind 9, so this button is enabled. On the row of kind 3 the
        // click would do nothing and the detail script would not start.
        f.Itens.BtnAlterar[0]->click();
        f.NavItemCancelarClick();
    });
    EXPECT_TRUE(rodou);
    // The kind list is whole again for the quadro's grid.
    EXPECT_GT(combos->Lista(TfrmQVADetalhamentoMunicipio::kListaTipos)->RecordCount(), 4);
}

// When the calculations report failure, the quadro that asked for them must close by itself. The
// three entries are opened one after another with the same stub.
TEST_F(QuadroValorAdicionado, CalculosQueDesistemFechamOsQuadros)
{
    calculosOk = false;
    for (double codigo : {74.0, 77.0, 102.0}) {
        SCOPED_TRACE(codigo);
        // Entry 102 belongs to the simplified regime and needs obligation F; the other two use D.
        // It is set before opening, as the context the form starts in.
        dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade = QLatin1Char(codigo == 102.0 ? 'F' : 'D');
        // Starts as true so that a script that does not run fails the check below instead of
        // passing it.
        bool visivelDepois = true;
        // Queued on the catalogue as a plain QWidget because the entries do not share one form
        // class here. The captured locals outlive the call, since the form is opened later in the
        // same pass of the loop.
        catalogo.roteiros.push_back([&](QWidget &w) {
            // The closing may still be waiting in the event queue, so events are processed up to
            // 20 times, stopping as soon as the form is hidden. A form that stays open ends the
            // loop too and fails the check.
            for (int i = 0; i < 20 && w.isVisible(); ++i)
                QApplication::processEvents();
            visivelDepois = w.isVisible();
        });
        catalogo.AbrirForm(codigo, 0, nullptr, nullptr);
        EXPECT_FALSE(visivelDepois);
    }
    // One calculation for each of the three openings; a retry or a skipped call would change the
    // count.
    EXPECT_EQ(calculos, 3);
}

//! The value-added quadro of the ICMS form (74) and of the simplified regime (102), whose entries
//! list the same child tabs in another order: the detail grid grouped by operation and
//! totalisation, the adjustment grid by the CFOP indicator, both fully expanded; the grid and the
//! detail dataset follow each other; only the kinds the user types are changed.
TEST_F(QuadroValorAdicionado, GradesAgrupadasNasDuasEntradas)
{
    // Creates two adjustments, one for each indicator: pass 0 gives increment 1, indicator 0 and
    // CFOP 1102, and pass 1 gives increment 2, indicator 1 and CFOP 5102.
    for (int i = 0; i < 2; ++i)
        executa({QStringLiteral("insert into T802_QVAAJUSTEVALORCFOP (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                "T002_2_INCREMENTO, T802_IND_CFOP, T802_CFOP, T802_VL_CONT) values (%1, 1, 1, %2, %3, '%4', 10.00)")
                     .arg(m)
                     .arg(i + 1)
                     .arg(i)
                     .arg(i ? QStringLiteral("5102") : QStringLiteral("1102"))});
    // Each entry comes with its obligation and with the menu code its detail form must open under,
    // 74.02 or 102.02.
    const struct
    {
        double codigo;
        char obrigatoriedade;
        double filhoDetalhe;
    } entradas[] = {{74, 'D', 74.02}, {102, 'F', 102.02}};
    for (const auto &e : entradas) {
        SCOPED_TRACE(e.codigo);
        dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade = QLatin1Char(e.obrigatoriedade);
        bool rodou = false;
        abre<TfrmQVA>(e.codigo, [&](TfrmQVA &f) {
            rodou = true;
            ASSERT_NE(f.GrdDetalhe, nullptr);
            ASSERT_NE(f.GrdAjustes, nullptr);
            // From here on the tab is addressed through the form's own index and not by a fixed
            // number, because the detail tab is 0 in one entry and 1 in the other.
            const auto d = size_t(f.ItemDetalhe);
            // The simplified regime's entry lists the adjustments first.
            EXPECT_EQ(f.ItemDetalhe, e.codigo == 102 ? 1 : 0);
            TDataSet &det = *f.Itens.dtsItem[d].DataSet();
            EXPECT_EQ(det.Name().toUpper(), QStringLiteral("CDSQVADETALHAMENTOMUNICIPIO"));
            EXPECT_EQ(f.Itens.dtsItem[size_t(f.ItemAjustes)].DataSet()->Name().toUpper(), QStringLiteral("CDSQVAAJUSTEVALORCFOP"));
            // The grouped grid sits inside the tab page in place of the ordinary view. isVisibleTo
            // tells whether the view itself was hidden, whatever tab is in front; isVisible would
            // also be false for a page that is merely not current.
            EXPECT_EQ(f.Itens.TshItem[d]->findChild<TGradeFilhoAgrupada *>(), f.GrdDetalhe);
            EXPECT_FALSE(f.Itens.DbgTableItensView[d]->isVisibleTo(f.Itens.TshItem[d]));

            // Grouped, expanded, the grouping columns heading their groups.
            EXPECT_EQ(f.GrdDetalhe->Modelo->colunasGrupo().size(), 2u);
            EXPECT_EQ(f.GrdAjustes->Modelo->colunasGrupo().size(), 1u);
            EXPECT_TRUE(f.GrdDetalhe->tudoExpandido());
            EXPECT_TRUE(f.GrdAjustes->tudoExpandido());
            EXPECT_EQ(f.GrdDetalhe->Modelo->linhasDados(), 2);
            EXPECT_EQ(f.GrdAjustes->Modelo->rowCount(), 2); // indicators 0 and 1
            // The kind is the first visible column, while the operation, being a grouping column,
            // has left the columns and appears in the group heading.
            EXPECT_EQ(f.GrdDetalhe->camposVisiveis().value(0), QStringLiteral("T803_IND_DET"));
            EXPECT_FALSE(f.GrdDetalhe->campoVisivel(QStringLiteral("T803_IND_OPER")));
            EXPECT_EQ(f.GrdDetalhe->cabecalhos().mid(0, 2), (QStringList{QStringLiteral("Detalhamento"), QStringLiteral("Município")}));
            // Row 0 of the model is a group, not a record; its heading is read in the column of
            // the first visible field.
            const QModelIndex grupo = f.GrdDetalhe->Modelo->index(0, f.GrdDetalhe->colunaDoCampo(QStringLiteral("T803_IND_DET")));
            EXPECT_TRUE(grupo.data().toString().startsWith(QStringLiteral("Operação: "))) << grupo.data().toString().toStdString();

            // The grid and the dataset follow each other.
            ASSERT_TRUE(det.Locate(QStringLiteral("T803_IND_DET"), FbValue(9)));
            // Keeps the dataset row of kind 9. indiceDaLinha turns that number into a place in the
            // tree, where groups shift the positions, and serves both directions of the check.
            const int linha9 = f.GrdDetalhe->Dados->currentRow();
            EXPECT_EQ(f.GrdDetalhe->Arvore->currentIndex(), f.GrdDetalhe->indiceDaLinha(linha9));
            // Moves the dataset off kind 9. Without the next check, the selection in the tree
            // could appear to work on a row that was current all along.
            det.First();
            EXPECT_NE(det.FieldByName(QStringLiteral("T803_IND_DET")).AsInteger(), 9);
            f.GrdDetalhe->Arvore->setCurrentIndex(f.GrdDetalhe->indiceDaLinha(linha9));
            EXPECT_EQ(det.FieldByName(QStringLiteral("T803_IND_DET")).AsInteger(), 9);

            // Collapsed by hand, open again after a state change of the detail rows.
            f.GrdDetalhe->recolheTudo();
            f.GrdAjustes->recolheTudo();
            f.NavItemAlterarClick();
            ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
            // Edit followed by Cancel leaves the values as they were but changes the state of the
            // dataset, and that alone must open both grids again.
            det.Edit();
            det.Cancel();
            EXPECT_TRUE(f.GrdDetalhe->tudoExpandido());
            EXPECT_TRUE(f.GrdAjustes->tudoExpandido());

            // The row buttons of the detail tab, wherever it stands.
            for (int tipo : {3, 9}) {
                // The loop finishes on kind 9, which leaves the edit button enabled for the click
                // made further down.
                ASSERT_TRUE(det.Locate(QStringLiteral("T803_IND_DET"), FbValue(tipo))) << tipo;
                for (QPushButton *b : {f.Itens.BtnAlterar[d], f.Itens.BtnExcluir[d], f.Itens.BtnDetalha[d]})
                    EXPECT_EQ(b->isEnabled(), tipo == 9) << tipo << b->objectName().toStdString();
            }
            for (QPushButton *b : {f.Itens.BtnNovo[size_t(f.ItemAjustes)], f.Itens.BtnAlterar[size_t(f.ItemAjustes)]})
                EXPECT_FALSE(b->isEnabled());
            // Stays 0 if the detail form does not open, which the comparison with 74.02 or 102.02
            // then reports.
            double aberto = 0;
            // Inside this script dm is the detail form and hides the fixture's member of the same
            // name.
            depois<TfrmQVADetalhamentoMunicipio>([&](TfrmQVADetalhamentoMunicipio &dm) {
                aberto = dm.Padrao.codigoMenu();
                QStringList tipos;
                for (int i = 0; i < dm.dlcIND_DET->count(); ++i)
                    tipos << dm.dlcIND_DET->itemData(i).toString();
                EXPECT_EQ(tipos, quadros::tiposDetalheDigitados());
                dm.NavItemCancelarClick();
            });
            // Brings the detail tab to the front before its button is clicked; for entry 102 that
            // is page 1, not the page listed first.
            f.Itens.PgcFilhos->setCurrentIndex(f.ItemDetalhe);
            f.Itens.BtnAlterar[d]->click();
            // The menu codes are doubles, and 102.02 has no exact binary form, so they are
            // compared with a tolerance far smaller than the 0.01 between neighbouring entries.
            EXPECT_NEAR(aberto, e.filhoDetalhe, 0.0001);
            f.NavItemCancelarClick();
            EXPECT_TRUE(f.GrdDetalhe->tudoExpandido());
        });
        EXPECT_TRUE(rodou);
    }
}


//! The consumption values of the period in one grid, under the quadro's captions.
TEST_F(QuadroValorAdicionado, ValoresDeConsumoNumaGrade)
{
    // Filled while the form is open and compared after it closes. It stays empty if the script
    // does not run, so this test needs no separate flag.
    QStringList rotulos;
    abre<TFrmQVCValor>(77, [&](TFrmQVCValor &f) {
        ASSERT_NE(f.grdValores, nullptr);
        rotulos = rotulosVisiveis(f.grdValores);
        for (QAction *a : {f.NavItemNovo, f.NavItemAlterar, f.NavItemExcluir})
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    });
    EXPECT_EQ(rotulos, (QStringList{QStringLiteral("Consumo (tipo)"), QStringLiteral("Classe consumo"), QStringLiteral("Vl. contábil"),
                                    QStringLiteral("Vl. oper. ISS"), QStringLiteral("ICMS-ST"), QStringLiteral("ICMS base cálc."),
                                    QStringLiteral("ICMS"), QStringLiteral("ICMS isn/ñ. trib."), QStringLiteral("ICMS outras")}));
}

//! The inventory, accumulated-credit and value-added forms with rows, saved as pictures under a
//! virtual X server when the run asks for them.
class CapturaQuadros : public QuadroValorAdicionado
{
};

// Runs when TAVIR_CAPTURAS names a folder and is skipped otherwise. Each picture is taken after
// checking that the form has rows to show.
TEST_F(CapturaQuadros, CapturaDoInventarioCreditoEValorAdicionado)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta)
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade = QLatin1Char('P');
    // min over no rows gives null, which does not convert to a number and becomes 0; the inventory
    // is then created with sequence 1. An inventory already there is used under its own sequence.
    int seq = valores(QStringLiteral("select min(T001_SEQUENCIAL) from T551_INVENTARIO where T000_MOVIMENTO = %1")).value(0).toInt();
    if (seq == 0) {
        seq = 1;
        executa({QStringLiteral("insert into T551_INVENTARIO (T000_MOVIMENTO, T001_SEQUENCIAL, T551_IND_DT, T551_DT_INV) values (%1, 1, 0, "
                                "'2024-03-31')")
                     .arg(m)});
    }
    // The third column goes into the statement without quotes, so the text null becomes an SQL
    // NULL and one item has no ICMS value. The second column fills both the unit and the item
    // value, as the quantity is 1.
    const char *itens[][3] = {{"PAO01", "120.00", "12.00"}, {"LEITE02", "80.50", "null"}, {"CAFE03", "45.25", "4.52"}};
    int n = 0;
    for (const auto &i : itens)
        executa({QStringLiteral("insert into T552_INVENTARIODETALHE (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T552_IND_ITEM, "
                                "T552_IND_POSSE, T552_COD_ITEM, T552_UNID, T552_QTD, T552_VL_UNIT, T552_VL_ITEM, T552_VL_ICMS_REC_I) "
                                "values (%1, %2, %3, 0, 0, '%4', 'UN', 1, %5, %5, %6)")
                     .arg(m)
                     .arg(seq)
                     .arg(++n)
                     .arg(QLatin1String(i[0]), QLatin1String(i[1]), QLatin1String(i[2]))});
    // Events are processed between the resize and the grab so that the layout has taken the new
    // size before the picture is made.
    const auto grava = [pasta](TFrmGenFormMan &f, const char *nome) {
        f.resize(1100, 760);
        QApplication::processEvents();
        EXPECT_TRUE(f.grab().save(QDir(QString::fromLocal8Bit(pasta)).filePath(QLatin1String(nome))));
    };
    abre<TFrmInventario>(103, [&](TFrmInventario &f) {
        // The inventory is altered and confirmed without typing anything, and must still hold its
        // three items afterwards.
        f.NavItemAlterarClick();
        f.NavItemConfirmarClick();
        ASSERT_EQ(f.itens()->RecordCount(), 3);
        grava(f, "inventario.png");
    });
    // The quadros belong to the ICMS form's periods.
    dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade = QLatin1Char('D');
    abre<TfrmQCCCreditoAcumulado>(75, [&](TfrmQCCCreditoAcumulado &f) {
        ASSERT_FALSE(f.DataSetEditado()->IsEmpty());
        grava(f, "credito_acumulado.png");
    });
    abre<TfrmQVA>(74, [&](TfrmQVA &f) {
        ASSERT_EQ(f.Itens.dtsItem[0].DataSet()->RecordCount(), 2);
        grava(f, "valor_adicionado.png");
    });
}

} // namespace
} // namespace tavir::test
