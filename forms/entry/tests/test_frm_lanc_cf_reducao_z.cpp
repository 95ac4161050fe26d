// The Z reductions over an open period of a real database, offscreen: the live recomputation of
// the gross and net sales and ICMS totals, the partial value's ICMS from base and rate, the
// refusal of a reduction without date or partial value, the CFOP lists of each kind, and the
// partial-value dataset's handlers given back on close.

#include "forms/entry/frm_lanc_cf_reducao_z.h"
#include "forms/entry/tests/lancamentos_teste.h"
#include "platform/ui/editores_dados.h"
#include "reading/cfop_diario.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

namespace tavir::test {
namespace {

// Gives the combo's keys in list order, with a "0" entry kept if there is one; a caller that wants
// only real CFOPs removes it.
QStringList chaves(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemData(i).toString();
    return out;
}

class ReducoesZ : public Lancamentos
{
protected:
    void SetUp() override
    {
        Lancamentos::SetUp();
        // The list holds 2D and 2E, while menu code 97 starts its rows with 02. The test for that
        // code therefore reads the field and leaves the combo alone.
        preencheLista(*combos, "mdtEspeciesDocumentosFiscaisIcms", "CODIGOALFA",
                      {{"2D", "Cupom Fiscal"}, {"2E", "Bilhete de Passagem emitido por ECF"}});
        // Different values for the coupon and the ticket let the CFOP test tell which of the two a
        // new partial value received: 5405 or 5357.
        executa({QStringLiteral("update CONTRIBUINTE set CFOP_PREP_ECF = 5405, CFOP_PREP_NFVC = 5102, CFOP_PREP_BILHETE = 5357")});
        DefineCFOPs(*dm, m);
    }
    //! A partial value typed in the child form opened by the reduction's new-row button.
    void parcial(TfrmLancCFReducaoZ &f, const char *pCFOP, const char *pBase, const char *pAliquota)
    {
        // The callback is registered before the click that opens the child form. Callers read the
        // reduction's totals straight after this method, so the child has to be filled in and
        // confirmed by the time the click returns.
        depois<TfrmLancCFReducaoZVlParcial>([=, this](TfrmLancCFReducaoZVlParcial &p) {
            TDataSet &ds = *p.DataSetEditado();
            poe(ds, "T375_CFOP", QLatin1String(pCFOP));
            poe(ds, "T375_VL_BC_ICMS_P", QLatin1String(pBase));
            // The ICMS is not passed in: the child form works it out from base and rate, so 50 at
            // 10 gives 5.
            poe(ds, "T375_ALIQ_ICMS", QLatin1String(pAliquota));
            p.NavItemConfirmarClick();
            // Browse state means the row was posted. Otherwise the failure prints the message
            // boxes collected so far, which tell why the save was refused.
            EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        f.Itens.BtnNovo[0]->click();
    }
    // Fills the identifying fields and no amounts. The date stays as the form set it, so the
    // refusal test can blank it by itself, and the grand totals are left to the tests that need
    // them.
    static void reducao(TDataSet &ds)
    {
        poe(ds, "T374_ECF_CX", QStringLiteral("1"));
        poe(ds, "T374_CRO", QStringLiteral("1"));
        poe(ds, "T374_CRZ", QStringLiteral("31"));
        poe(ds, "T374_NUM_DOC_INI", QStringLiteral("100"));
        poe(ds, "T374_NUM_DOC_FIN", QStringLiteral("180"));
    }
};

TEST_F(ReducoesZ, VendaBrutaELiquidaSeguemOQueEDigitado)
{
    abre<TfrmLancCFReducaoZ>(47, [&](TfrmLancCFReducaoZ &f) {
        f.NavItemNovoClick();
        TDataSet &ds = *f.DataSetEditado();
        EXPECT_EQ(valor(ds, "T374_COD_MOD"), QStringLiteral("2D"));
        EXPECT_EQ(valor(ds, "T374_DT_DOC"), QStringLiteral("01/03/2024"));
        EXPECT_EQ(chaves(f.dlcCOD_MOD), QStringList{QStringLiteral("2D")});
        // These five are results of the recomputation, so their editors stay closed even while a
        // new row is being typed.
        for (TDBEdit *e : {f.dbeVL_BRT, f.dbeVL_LIQ, f.dbeVL_BC_ICMS, f.dbeVL_ICMS, f.dbeVL_ST})
            EXPECT_FALSE(e->isEnabled()) << e->objectName().toStdString();
        poe(ds, "T374_GT_INI", QStringLiteral("1000"));
        poe(ds, "T374_GT_FIN", QStringLiteral("1500"));
        // Gross is the final grand total less the initial one, 1500 - 1000 = 500. With nothing to
        // deduct yet, the net is the same 500.
        EXPECT_EQ(valor(ds, "T374_VL_BRT"), QStringLiteral("500"));
        EXPECT_EQ(valor(ds, "T374_VL_LIQ"), QStringLiteral("500"));
        poe(ds, "T374_VL_CANC_ICMS", QStringLiteral("20"));
        poe(ds, "T374_VL_DESC_ICMS", QStringLiteral("10"));
        // This one is added while the other three are taken off: 500 - 20 - 10 + 5 - 25 = 450.
        poe(ds, "T374_VL_ACMO_ICMS", QStringLiteral("5"));
        poe(ds, "T374_VL_OP_ISS", QStringLiteral("25"));
        EXPECT_EQ(valor(ds, "T374_VL_LIQ"), QStringLiteral("450"));
        // No recomputation may still be marked as running once the field changes that started it
        // have returned.
        EXPECT_FALSE(f.Recalculando());
        f.NavItemCancelarClick();
    });
}

TEST_F(ReducoesZ, ValoresParciaisDaoOsTotaisDeICMSESubstituicao)
{
    abre<TfrmLancCFReducaoZ>(47, [&](TfrmLancCFReducaoZ &f) {
        f.NavItemNovoClick();
        TDataSet &ds = *f.DataSetEditado();
        reducao(ds);
        poe(ds, "T374_GT_INI", QStringLiteral("0"));
        // With an initial total of 0 the gross is 300 - 0, the 300.00 read back from the table at
        // the end.
        poe(ds, "T374_GT_FIN", QStringLiteral("300"));
        // The ECF's daily CFOP on a new partial value; the ICMS from base and rate at once, a typed
        // one kept until they change.
        depois<TfrmLancCFReducaoZVlParcial>([&](TfrmLancCFReducaoZVlParcial &p) {
            TDataSet &pv = *p.DataSetEditado();
            EXPECT_EQ(valor(pv, "T375_CFOP"), QStringLiteral("5405"));
            // Moves off the daily 5405, whose base would count towards the substitution total
            // instead of the ICMS base checked below.
            poe(pv, "T375_CFOP", QStringLiteral("5102"));
            poe(pv, "T375_VL_BC_ICMS_P", QStringLiteral("200"));
            poe(pv, "T375_ALIQ_ICMS", QStringLiteral("17"));
            // 200 at 17% is 34, with neither a save nor a leave of the editor in between.
            EXPECT_EQ(valor(pv, "T375_VL_ICMS_P"), QStringLiteral("34"));
            poe(pv, "T375_VL_ICMS_P", QStringLiteral("33,5"));
            // Writes a field that plays no part in the product, so the typed 33,5 must survive it.
            poe(pv, "T375_CFOP", QStringLiteral("5102"));
            EXPECT_EQ(valor(pv, "T375_VL_ICMS_P"), QStringLiteral("33,5"));
            poe(pv, "T375_ALIQ_ICMS", QStringLiteral("18"));
            // The new rate replaces the typed value: 200 at 18% is 36.
            EXPECT_EQ(valor(pv, "T375_VL_ICMS_P"), QStringLiteral("36"));
            p.NavItemConfirmarClick();
            EXPECT_EQ(pv.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        f.Itens.BtnNovo[0]->click();
        // The reduction itself is still an unsaved insert here; confirming the child form was
        // enough to bring its totals up to date.
        EXPECT_EQ(valor(ds, "T374_VL_BC_ICMS"), QStringLiteral("200"));
        EXPECT_EQ(valor(ds, "T374_VL_ICMS"), QStringLiteral("36"));
        EXPECT_EQ(valor(ds, "T374_VL_ST"), QStringLiteral("0"));
        // CFOP 5405: the base goes to the substitution total only.
        parcial(f, "5405", "100", "0");
        EXPECT_EQ(valor(ds, "T374_VL_BC_ICMS"), QStringLiteral("200"));
        EXPECT_EQ(valor(ds, "T374_VL_ICMS"), QStringLiteral("36"));
        EXPECT_EQ(valor(ds, "T374_VL_ST"), QStringLiteral("100"));
        // Deleting a partial value lowers the totals at once.
        TDataSet &pv = *f.valoresParciais();
        // The delete button works on the current row, and the 5405 row was the last one entered.
        // An ASSERT is used because a failed search would let the wrong row be deleted.
        ASSERT_TRUE(pv.Locate(QStringLiteral("T375_CFOP"), FbValue(5102)));
        f.Itens.BtnExcluir[0]->click();
        // Only the 5102 row's share goes: 200 - 200 and 36 - 36 leave zero, while the 100 of the
        // 5405 row stays in the substitution total.
        EXPECT_EQ(valor(ds, "T374_VL_BC_ICMS"), QStringLiteral("0"));
        EXPECT_EQ(valor(ds, "T374_VL_ICMS"), QStringLiteral("0"));
        EXPECT_EQ(valor(ds, "T374_VL_ST"), QStringLiteral("100"));
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    // Concatenated in SQL, the amounts come with a dot and two decimals, unlike the comma form
    // that valor returns from the dataset.
    EXPECT_EQ(valores(QStringLiteral("select T374_VL_BRT || '/' || T374_VL_BC_ICMS || '/' || T374_VL_ST from T374_LANCCFREDUCAOZ "
                                     "where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("300.00/0.00/100.00")});
}

// Caption and text joined by a bar, the shape ultimaCaixa() returns. The comparison is exact, so
// the lone carriage return inside the text belongs to it.
const QString kPromptZ = QStringLiteral(
    "Não é possível salvar|É necessário inserir pelo menos um registro em Valores Parciais antes de salvar.\r Deseja inserir um "
    "registro em Valores Parciais agora?");

TEST_F(ReducoesZ, SemDataOuSemValorParcialPerguntaENaoSalva)
{
    abre<TfrmLancCFReducaoZ>(47, [&](TfrmLancCFReducaoZ &f) {
        f.NavItemNovoClick();
        TDataSet &ds = *f.DataSetEditado();
        reducao(ds);
        // The answer has to be waiting before the confirm, because the question is asked during
        // that call.
        respostas = {TRespostaMensagem::Nao};
        f.NavItemConfirmarClick();
        EXPECT_EQ(ultimaCaixa(), kPromptZ);
        // A refused save leaves the row in insert state, so what was typed can still be completed.
        EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
        // With a partial value present, the date blanked next is the one thing that can still stop
        // the save.
        parcial(f, "5102", "10", "17");
        poe(ds, "T374_DT_DOC", QString());
        // Both refusals show the same text. Without this, the box left by the first one would
        // satisfy the check even if the second confirm asked nothing.
        caixas.clear();
        respostas = {TRespostaMensagem::Nao};
        f.NavItemConfirmarClick();
        // A missing date brings up the partial-value question too, although the note already has a
        // partial value by now.
        EXPECT_EQ(ultimaCaixa(), kPromptZ);
        EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
        f.NavItemCancelarClick();
    });
    EXPECT_EQ(valores(QStringLiteral("select count(*) from T374_LANCCFREDUCAOZ where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("0")});
}

TEST_F(ReducoesZ, BilheteOfereceOsCFOPsDeBilheteEOCupomOsDoModelo02Sem5929)
{
    const std::pair<double, QStringList> casos[] = {
        // The ticket CFOPs, both in the layout's full table.
        {187, {QStringLiteral("5357"), QStringLiteral("6357")}},
        {47, {QStringLiteral("5102"), QStringLiteral("5405"), QStringLiteral("5656")}},
    };
    for (const auto &[codigo, cfops] : casos) {
        SCOPED_TRACE(codigo);
        abre<TfrmLancCFReducaoZ>(codigo, [&, &cfops = cfops](TfrmLancCFReducaoZ &f) {
            f.NavItemNovoClick();
            bool filho = false;
            depois<TfrmLancCFReducaoZVlParcial>([&](TfrmLancCFReducaoZVlParcial &p) {
                filho = true;
                QStringList semZero = chaves(p.dlcCFOP);
                // The "0" entry is not a CFOP; it is dropped so the comparison covers the offered
                // CFOPs alone.
                semZero.removeAll(QStringLiteral("0"));
                EXPECT_EQ(semZero, cfops);
                // The ticket reduction's daily CFOP is the ticket one.
                EXPECT_EQ(valor(*p.DataSetEditado(), "T375_CFOP"), codigo == 187 ? QStringLiteral("5357") : QStringLiteral("5405"));
                p.NavItemCancelarClick();
            });
            f.Itens.BtnNovo[0]->click();
            // Shows that the child form really opened; its checks would otherwise be skipped
            // unnoticed.
            EXPECT_TRUE(filho);
            f.NavItemCancelarClick();
        });
    }
}

TEST_F(ReducoesZ, AoFecharOConjuntoDeValoresParciaisVoltaAosSeusEventos)
{
    // This dataset belongs to the data module and outlives the form, so a handler the form left on
    // it would still be called after the form is gone.
    TDataSet *e065 = dm->FindComponent(QStringLiteral("cdsLancCFReducaoZVLParcial"));
    ASSERT_NE(e065, nullptr);
    // Kept for two uses: the counting handlers pass the event on to them, and they are put back at
    // the end. Either may be empty, hence the test before each call.
    const TDataSet::TDataSetNotifyEvent proprioPost = e065->AfterPost, proprioDelete = e065->AfterDelete;
    int posts = 0, exclusoes = 0;
    // Installed before the form opens, so that the form finds the counting handlers in place and
    // has to treat them as the module's own.
    e065->AfterPost = [&](TDataSet &d) {
        ++posts;
        if (proprioPost)
            proprioPost(d);
    };
    e065->AfterDelete = [&](TDataSet &d) {
        ++exclusoes;
        if (proprioDelete)
            proprioDelete(d);
    };
    abre<TfrmLancCFReducaoZ>(97, [&](TfrmLancCFReducaoZ &f) {
        f.NavItemNovoClick();
        TDataSet &ds = *f.DataSetEditado();
        EXPECT_EQ(valor(ds, "T374_COD_MOD"), QStringLiteral("02"));
        parcial(f, "5102", "50", "10");
        // The module's own handler ran, then the form's recomputation.
        EXPECT_EQ(posts, 1);
        // 50 at 10% is 5, so the form's recomputation ran as well as the counted handler.
        EXPECT_EQ(valor(ds, "T374_VL_ICMS"), QStringLiteral("5"));
        f.Itens.BtnExcluir[0]->click();
        EXPECT_EQ(exclusoes, 1);
        EXPECT_EQ(valor(ds, "T374_VL_ICMS"), QStringLiteral("0"));
        f.NavItemCancelarClick();
    });
    // After closing, only the module's own handlers are left.
    e065->AfterPost(*e065);
    e065->AfterDelete(*e065);
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(exclusoes, 2);
    // The counting handlers hold references to posts and exclusoes, which end with this test, so
    // they must come off the shared dataset before it returns.
    e065->AfterPost = proprioPost;
    e065->AfterDelete = proprioDelete;
}

// The search grid names the reduction's model by its short name, the one in the list's
// description; the partial values show each CFOP's description beside it.
TEST_F(ReducoesZ, PesquisaComOModeloPelaSiglaEParciaisComADescricaoDoCFOP)
{
    TMemData *modelos = combos->Lista(QStringLiteral("mdtEspeciesDocumentosFiscaisIcms"));
    ASSERT_NE(modelos, nullptr);
    ASSERT_NE(modelos->FindField(QStringLiteral("COMPLEMENTO")), nullptr);
    // Gives the two models of the list short names, CF for 2D and BP-ECF for the other, so the
    // grid check can tell a short name from a code.
    for (modelos->First(); !modelos->Eof(); modelos->Next()) {
        modelos->Edit();
        modelos->FieldByName(QStringLiteral("COMPLEMENTO"))
            .setAsString(modelos->FieldByName(QStringLiteral("CODIGOALFA")).AsString() == QLatin1String("2D") ? QStringLiteral("CF")
                                                                                                             : QStringLiteral("BP-ECF"));
        modelos->Post();
    }
    TMemData *cfops = combos->Lista(QStringLiteral("mdtCFOP"));
    ASSERT_NE(cfops, nullptr);
    cfops->abre();
    // Added only when absent, which avoids a second 5102 row and keeps the description the list
    // may already have.
    if (!cfops->Locate(QStringLiteral("CFOP"), FbValue(5102))) {
        cfops->Append();
        cfops->FieldByName(QStringLiteral("CFOP")).setAsString(QStringLiteral("5102"));
        cfops->FieldByName(QStringLiteral("DESCRICAO")).setAsString(QStringLiteral("Venda de mercadoria adquirida ou recebida de terceiros"));
        cfops->Post();
    }
    // Positions on 5102 whichever way the row got there, so the description read next is the one
    // the grid should show.
    ASSERT_TRUE(cfops->Locate(QStringLiteral("CFOP"), FbValue(5102)));
    const QString descricao = cfops->FieldByName(QStringLiteral("DESCRICAO")).AsString().trimmed();
    // An empty description would match an empty grid cell and prove nothing.
    ASSERT_FALSE(descricao.isEmpty());
    // The visible columns of a grid, header and first row, in the order the user reads them.
    const auto colunas = [](QTableView *g) {
        std::vector<std::pair<QString, QString>> out;
        QHeaderView *h = g->horizontalHeader();
        for (int v = 0; v < h->count(); ++v) {
            // The loop counts visual positions, while the hidden flag, the header and the cells go
            // by logical index, so each position is translated first. A grid without rows gives
            // its headers with empty values.
            const int l = h->logicalIndex(v);
            if (!g->isColumnHidden(l))
                out.emplace_back(g->model()->headerData(l, Qt::Horizontal).toString(),
                                 g->model()->rowCount() > 0 ? g->model()->index(0, l).data().toString().trimmed() : QString());
        }
        return out;
    };
    abre<TfrmLancCFReducaoZ>(47, [&](TfrmLancCFReducaoZ &f) {
        f.NavItemNovoClick();
        TDataSet &ds = *f.DataSetEditado();
        reducao(ds);
        poe(ds, "T374_GT_INI", QStringLiteral("0"));
        poe(ds, "T374_GT_FIN", QStringLiteral("300"));
        parcial(f, "5102", "200", "17");
        const auto parciais = colunas(f.Itens.DbgTableItensView[0]);
        // Guards the access to the second column below.
        ASSERT_GE(parciais.size(), 2u);
        // Second position, right after the CFOP it describes.
        EXPECT_EQ(parciais[1].first, QStringLiteral("Descrição do CFOP"));
        EXPECT_EQ(parciais[1].second, descricao);
        // Saved first, so that the search grid has a row whose model can be read.
        f.NavItemConfirmarClick();
        ASSERT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        f.NavItemPesquisarClick();
        const auto pesquisa = colunas(f.DbgPesquisa);
        ASSERT_FALSE(pesquisa.empty());
        EXPECT_EQ(pesquisa[0].first, QStringLiteral("Modelo"));
        EXPECT_EQ(pesquisa[0].second, QStringLiteral("CF"));
    });
}

} // namespace
} // namespace tavir::test
