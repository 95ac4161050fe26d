// The supply and communication notes over an open period of a real database, offscreen: what
// each menu code shows and starts, the order of the entry note's dates, the consumption class
// that numbers an exit note, the split of the note's values over its partial values, the fuel
// rule and the CFOPs of the partial values, and the model list given back on close.

#include "forms/entry/frm_lanc_nf_fornecimento.h"
#include "forms/entry/frm_lanc_nf_fornecimento_vl_parc.h"
#include "forms/entry/tests/lancamentos_teste.h"
#include "platform/ui/editores_dados.h"

namespace tavir::test {
namespace {

// Gives the codes behind the items, in combo order, not the texts shown to the user.
QStringList itensCombo(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemData(i).toString();
    return out;
}

// Adds the document models these notes need to the lists of the base fixture, and has its own
// parcial and cabecalho, which work on this form and its T378 and T379 fields.
class Fornecimentos : public Lancamentos
{
protected:
    void SetUp() override
    {
        // The base goes first, since the lists filled next are reached through its combos.
        Lancamentos::SetUp();
        preencheLista(*combos, "mdtEspeciesDocumentosFiscaisIcms", "CODIGOALFA",
                      {{"06", "Nota Fiscal/Conta de Energia Elétrica"}, {"21", "Nota Fiscal de Serviço de Comunicação"},
                       {"22", "Nota Fiscal de Serviço de Telecomunicação"}, {"28", "Nota Fiscal/Conta de Fornecimento de Gás"},
                       {"29", "Nota Fiscal/Conta de Fornecimento d’Água"}});
    }

    //! A partial value typed in the child form opened by the note's new-row button.
    void parcial(TfrmLancNFFornecimento &f, const char *pCFOP, const char *pContabil, const char *pAliquota = "0")
    {
        // The texts become QStrings captured by value, so the queued handler holds its own copies
        // and does not depend on the caller's pointers.
        const QString cfop = QLatin1String(pCFOP), contabil = QLatin1String(pContabil), aliquota = QLatin1String(pAliquota);
        depois<TfrmLancNFFornecimentoVlParc>([=, this](TfrmLancNFFornecimentoVlParc &p) {
            TDataSet &ds = *p.DataSetEditado();
            // The child form opens with a new row already being inserted, so the fields can be set
            // without asking for one.
            EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
            poe(ds, "T379_CFOP", cfop);
            poe(ds, "T379_VL_CONT_P", contabil);
            poe(ds, "T379_ALIQ_ICMS", aliquota);
            p.NavItemConfirmarClick();
            EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        // The click opens the child form and so runs the handler queued above. Queuing it after
        // the click would be too late.
        f.Itens.BtnNovo[0]->click();
    }
    //! The note's fields the layout asks for, on a new note of the open form.
    static void cabecalho(TfrmLancNFFornecimento &f, const char *pNumero, const char *pContabil)
    {
        // The fields go straight into the data set, so the note must already be in insert. Dates,
        // model and indicators are left at the values the form started them with.
        TDataSet &ds = *f.DataSetEditado();
        poe(ds, "T378_COD_SIT", QStringLiteral("00"));
        poe(ds, "T378_NUM_DOC", QLatin1String(pNumero));
        poe(ds, "T378_SER", QStringLiteral("1"));
        poe(ds, "T378_COD_PART", QStringLiteral("1"));
        poe(ds, "T378_VL_CONT", QLatin1String(pContabil));
    }
};

// Opens each menu code in turn and checks both what the form shows and the values a new note
// starts with.
TEST_F(Fornecimentos, CadaCodigoDeMenuComecaSuaNotaComModeloLadoEClasses)
{
    struct Caso
    {
        // Menu codes are doubles because child forms have fractional ones, such as 30.01 for a
        // partial-value form.
        double codigo;
        const char *classe, *mod, *listaClasses; // listaClasses: empty for none
        bool saida;
    };
    // The model alone does not decide the classes: 227 and 229 both use model "01", but only the
    // exit code 229 has a class list, the one for electricity. The same holds for 233 and 234 with
    // model "55".
    const Caso casos[] = {
        {29, "tavir::TfrmLancNFFornecimento_Entrada", "29", "mdtClasseConsumoAguaCanalisada", false},
        {30, "tavir::TfrmLancNFFornecimento_Entrada", "06", "mdtClasseConsumoEnergiaEletrica", false},
        {31, "tavir::TfrmLancNFFornecimento_Entrada", "28", "mdtClasseConsumoGasCanalisado", false},
        {32, "tavir::TfrmLancNFFornecimento_Entrada", "21", "mdtClasseConsumoServicoComunicacao", false},
        {33, "tavir::TfrmLancNFFornecimento_Entrada", "22", "mdtClasseConsumoServicoComunicacao", false},
        {227, "tavir::TfrmLancNFFornecimento_Entrada", "01", "", false},
        {233, "tavir::TfrmLancNFFornecimento_Entrada", "55", "", false},
        {42, "tavir::TfrmLancNFFornecimento_Saida", "29", "mdtClasseConsumoAguaCanalisada", true},
        {43, "tavir::TfrmLancNFFornecimento_Saida", "06", "mdtClasseConsumoEnergiaEletrica", true},
        {44, "tavir::TfrmLancNFFornecimento_Saida", "28", "mdtClasseConsumoGasCanalisado", true},
        {45, "tavir::TfrmLancNFFornecimento_Saida", "21", "mdtClasseConsumoServicoComunicacao", true},
        {46, "tavir::TfrmLancNFFornecimento_Saida", "22", "mdtClasseConsumoServicoComunicacao", true},
        {229, "tavir::TfrmLancNFFornecimento_Saida", "01", "mdtClasseConsumoEnergiaEletrica", true},
        {234, "tavir::TfrmLancNFFornecimento_Saida", "55", "mdtClasseConsumoEnergiaEletrica", true},
    };
    TMemData &modelos = *combos->Lista(QStringLiteral("mdtEspeciesDocumentosFiscaisIcms"));
    // Taken before the first form opens, because each form narrows this shared list to its own
    // model.
    const int todos = modelos.viewRowCount();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.codigo);
        // Without this flag a form that failed to open would skip the checks and the case would
        // pass unnoticed.
        bool rodou = false;
        abre<TfrmLancNFFornecimento>(c.codigo, [&](TfrmLancNFFornecimento &f) {
            rodou = true;
            EXPECT_EQ(QLatin1String(f.metaObject()->className()), QLatin1String(c.classe));
            EXPECT_EQ(f.dlcCOD_MOD->count(), 1);
            EXPECT_EQ(f.dlcCOD_MOD->itemData(0).toString(), QLatin1String(c.mod));
            // Compares the list objects themselves and not their contents. An empty name in the
            // table means the combo must have no list.
            EXPECT_EQ(f.dlcCOD_CONS->Lista(), *c.listaClasses ? combos->Lista(QLatin1String(c.listaClasses)) : nullptr);
            TDataSet &ds = *f.DataSetEditado();
            f.NavItemNovoClick();
            ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
            EXPECT_EQ(valor(ds, "T378_COD_MOD"), QLatin1String(c.mod));
            // Operation and issuer mirror each other: an exit note starts with 1 and 0, an entry
            // note with 0 and 1.
            EXPECT_EQ(valor(ds, "T378_IND_OPER"), c.saida ? QStringLiteral("1") : QStringLiteral("0"));
            EXPECT_EQ(valor(ds, "T378_IND_EMIT"), c.saida ? QStringLiteral("0") : QStringLiteral("1"));
            EXPECT_EQ(valor(ds, "T378_QTD_DOC"), c.saida ? QStringLiteral("nulo") : QStringLiteral("1"));
            EXPECT_EQ(valor(ds, "T378_DT_DOC"), QStringLiteral("01/03/2024"));
            EXPECT_EQ(valor(ds, "T378_DT_EMIS"), c.saida ? QStringLiteral("nulo") : QStringLiteral("01/03/2024"));
            // The exit form has no emission date editor and the pointer is null there, so code
            // shared by both sides has to check it before use.
            EXPECT_EQ(f.dbeDT_EMIS != nullptr, !c.saida);
            // Model and operation are locked because they are not typed: the model comes from the
            // menu code and the operation from the partial values. The ICMS base and ICMS stay
            // open for typing.
            EXPECT_FALSE(f.dbeCOD_MOD->isEnabled());
            EXPECT_FALSE(f.dlcCOD_MOD->isEnabled());
            EXPECT_FALSE(f.dlcCOP->isEnabled());
            EXPECT_TRUE(f.dbeVL_BC_ICMS->isEnabled());
            EXPECT_TRUE(f.dbeVL_ICMS->isEnabled());
            f.NavItemCancelarClick();
        });
        EXPECT_TRUE(rodou);
        // The model list is whole again once the form is gone.
        EXPECT_EQ(modelos.viewRowCount(), todos);
    }
}

// Shown when the entry date editor is left. The tests compare the whole text, line break included,
// so a change to the form's wording has to be repeated here.
const QString kEntradaAntes =
    QStringLiteral("A data de entrada deve ser maior ou igual a data de emissão.\r\nFavor concertar a data.");
// The same rule seen from the other side, shown when the emission date editor is left.
const QString kEmissaoDepois =
    QStringLiteral("A data de emissão deve ser menor ou igual a data de entrada.\r\nFavor concertar a data.");
// The text of the save differs from that of the entry date editor only in its ending, "a(s)
// data(s)", so the test can tell which check spoke.
const QString kSalvarDatas =
    QStringLiteral("A data de entrada deve ser maior ou igual a data de emissão.\r\nFavor concertar a(s) data(s).");

TEST_F(Fornecimentos, DataDeEntradaAntesDaEmissaoERecusadaAoSairDeCadaDataEAoSalvar)
{
    abre<TfrmLancNFFornecimento>(29, [&](TfrmLancNFFornecimento &f) {
        f.NavItemNovoClick();
        cabecalho(f, "801", "100");
        // With a partial value in place, the question about missing partial values cannot be what
        // stops the save below.
        parcial(f, "1407", "100");
        TDataSet &ds = *f.DataSetEditado();
        // Emission on the 10th and entry on the 9th break the rule by a single day.
        poe(ds, "T378_DT_EMIS", QStringLiteral("10/03/2024"));
        poe(ds, "T378_DT_DOC", QStringLiteral("09/03/2024"));
        // A captured box reads as title, bar, text. Taking everything from the second section on
        // drops only the title.
        const auto mensagem = [this] { return ultimaCaixa().section(QLatin1Char('|'), 1); };
        // Boxes from the setup are dropped, so the count of two below stands for exactly one
        // message per editor.
        caixas.clear();
        emit f.dbeDT_DOC->editingFinished();
        EXPECT_EQ(mensagem(), kEntradaAntes);
        emit f.dbeDT_EMIS->editingFinished();
        EXPECT_EQ(mensagem(), kEmissaoDepois);
        EXPECT_EQ(caixas.size(), 2);
        f.NavItemConfirmarClick();
        EXPECT_EQ(mensagem(), kSalvarDatas);
        // A refused save keeps the note in insert with its values, so the same note can be
        // corrected and saved further down.
        EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
        EXPECT_EQ(valores(QStringLiteral("select count(*) from T378_LANCNFFORNECIMENTO where T000_MOVIMENTO = %1")),
                  QStringList{QStringLiteral("0")});
        // Equal dates pass both editors and the save.
        poe(ds, "T378_DT_DOC", QStringLiteral("10/03/2024"));
        caixas.clear();
        emit f.dbeDT_DOC->editingFinished();
        emit f.dbeDT_EMIS->editingFinished();
        EXPECT_TRUE(caixas.isEmpty()) << caixas.join(QLatin1Char('\n')).toStdString();
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    // The dates come back in ISO form, unlike the day-first text typed into the form. The 0 and
    // the 29 are the operation and model the menu code gave the note.
    EXPECT_EQ(valores(QStringLiteral("select T378_DT_EMIS || '/' || T378_DT_DOC || '/' || T378_IND_OPER || '/' || T378_COD_MOD "
                                     "from T378_LANCNFFORNECIMENTO where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("2024-03-10/2024-03-10/0/29")});
}

// Class 61 replaces the note number under the electricity and communication codes. Any other class
// tried here, or 61 under the gas code 44, leaves the number as typed.
TEST_F(Fornecimentos, ClasseDeConsumoDaONumeroDaNotaDeSaida)
{
    struct Caso
    {
        double codigo;
        const char *classe, *numero;
        bool combo; // chosen in the lookup (else typed in the editor)
    };
    // With the number typed as 5, code 43 and class 61 give 61, while class 10 leaves 5. Codes 229
    // and 234 behave like 43 although their models are "01" and "55".
    const Caso casos[] = {{43, "61", "61", false}, {229, "61", "61", false}, {234, "61", "61", true}, {43, "10", "5", false},
                          {44, "61", "5", false}, {45, "61", "61", true}};
    // The lists are filled before the forms open, because the cases that choose in the combo need
    // an item with code 61 in it.
    preencheLista(*combos, "mdtClasseConsumoEnergiaEletrica", "CODIGONUMERICO", {{"10", "Comercial"}, {"61", "Consumo próprio"}});
    preencheLista(*combos, "mdtClasseConsumoServicoComunicacao", "CODIGONUMERICO", {{"61", "Residencial"}});
    for (const Caso &c : casos) {
        SCOPED_TRACE(testing::Message() << c.codigo << " classe " << c.classe);
        abre<TfrmLancNFFornecimento>(c.codigo, [&](TfrmLancNFFornecimento &f) {
            f.NavItemNovoClick();
            TDataSet &ds = *f.DataSetEditado();
            // The number is set before the class, so that a replacement (5 to 61) and a number
            // left alone (5) can be told apart.
            poe(ds, "T378_NUM_DOC", QStringLiteral("5"));
            if (c.combo) {
                const int i = itensCombo(f.dlcCOD_CONS).indexOf(QLatin1String(c.classe));
                ASSERT_GE(i, 0);
                f.dlcCOD_CONS->setCurrentIndex(i);
                // setCurrentIndex does not emit activated, which Qt keeps for a choice by the
                // user, so the signal is sent by hand.
                emit f.dlcCOD_CONS->activated(i);
            } else {
                f.dbeCOD_CONS->setText(QLatin1String(c.classe));
                // setText does not emit textEdited either, so the typing has to be signalled
                // separately for the form to react.
                emit f.dbeCOD_CONS->textEdited(QLatin1String(c.classe));
            }
            EXPECT_EQ(valor(ds, "T378_COD_CONS"), QLatin1String(c.classe));
            EXPECT_EQ(valor(ds, "T378_NUM_DOC"), QLatin1String(c.numero));
            // The editor is checked as well as the field, since the new number must also reach the
            // screen.
            EXPECT_EQ(f.dbeNUM_DOC->text(), QLatin1String(c.numero));
            f.NavItemCancelarClick();
        });
    }
}

// On saving, the note's exempt and other values are shared out over the partial values in
// proportion to their accounting values.
TEST_F(Fornecimentos, ValoresDaNotaSaoRepartidosPelosValoresParciaisAoSalvar)
{
    struct Caso
    {
        const char *numero, *contabil;
        std::vector<const char *> parciais;
        QStringList esperado; // VL_CONT_P/VL_ISNT_ICMS_P/VL_OUT_ICMS_P by VL_CONT_P
    };
    // For note 901 the exempt value of 8 splits into 8 x 25/100 = 2 and 8 x 75/100 = 6, and the
    // other value of 4 into 1 and 3.
    const Caso casos[] = {
        {"901", "100", {"25", "75"}, {QStringLiteral("25.00/2.00/1.00"), QStringLiteral("75.00/6.00/3.00")}},
        // Without accounting value there is nothing to split by: the last partial value of the
        // note takes it all, the others nothing.
        {"902", "0", {"10", "20"}, {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.numero);
        QStringList ordem; // the partial values in the note's order after the save
        abre<TfrmLancNFFornecimento>(29, [&](TfrmLancNFFornecimento &f) {
            f.NavItemNovoClick();
            cabecalho(f, c.numero, c.contabil);
            TDataSet &ds = *f.DataSetEditado();
            poe(ds, "T378_VL_ISNT_ICMS", QStringLiteral("8"));
            poe(ds, "T378_VL_OUT_ICMS", QStringLiteral("4"));
            poe(ds, "T378_VL_BC_ICMS", QStringLiteral("50"));
            poe(ds, "T378_VL_ICMS", QStringLiteral("9"));
            // One CFOP at two rates.
            const char *aliquotas[] = {"12", "18"};
            // The rates are taken by position, so a case may have at most two partial values
            // unless the array of rates grows with it.
            for (size_t i = 0; i < c.parciais.size(); ++i)
                parcial(f, "1407", c.parciais[i], aliquotas[i]);
            f.NavItemConfirmarClick();
            EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
            TDataSet &pv = *f.valoresParciais();
            // Read from the form in the note's own order, because the zero case depends on which
            // partial value is last and the query below sorts by value instead.
            for (pv.First(); !pv.Eof(); pv.Next())
                ordem << valor(pv, "T379_VL_ISNT_ICMS_P") + QLatin1Char('/') + valor(pv, "T379_VL_OUT_ICMS_P");
        });
        // Both notes are in the same period, so the join to the note picks out the partial values
        // of one number. The number is added after the text, leaving %1 for valores.
        const QStringList gravados = valores(QStringLiteral("select T379_VL_CONT_P || '/' || T379_VL_ISNT_ICMS_P || '/' || T379_VL_OUT_ICMS_P "
                                                            "from T379_LANCNFFORNECIMENTOVLPARC v join T378_LANCNFFORNECIMENTO d on "
                                                            "d.T000_MOVIMENTO = v.T000_MOVIMENTO and d.T001_SEQUENCIAL = v.T001_SEQUENCIAL "
                                                            "where v.T000_MOVIMENTO = %1 and d.T378_NUM_DOC = ")
                                             + QLatin1String(c.numero) + QStringLiteral(" order by v.T379_VL_CONT_P"));
        EXPECT_EQ(gravados.size(), 2);
        // An empty expectation marks note 902, which is checked by position: the first partial
        // value gets 0/0 and the last one the whole 8/4.
        if (!c.esperado.isEmpty())
            EXPECT_EQ(gravados, c.esperado);
        else
            EXPECT_EQ(ordem, (QStringList{QStringLiteral("0/0"), QStringLiteral("8/4")}));
    }
    // The ICMS base and ICMS stay as typed on the note; the operation is the first CFOP's.
    EXPECT_EQ(valores(QStringLiteral("select T378_VL_BC_ICMS || '/' || T378_VL_ICMS || '/' || T378_COP || '/' || T378_IND_OPER from "
                                     "T378_LANCNFFORNECIMENTO where T000_MOVIMENTO = %1 order by T378_NUM_DOC")),
              (QStringList{QStringLiteral("50.00/9.00/EA70/0"), QStringLiteral("50.00/9.00/EA70/0")}));
}

// Title and text joined by a bar, the form in which the captured boxes are compared.
const QString kPromptFornecimento = QStringLiteral(
    "Não é possível salvar|É necessário inserir pelo menos um registro em Valores Parciais antes de salvar.\r Deseja inserir um "
    "registro em Valores Parciais agora?");

TEST_F(Fornecimentos, SemValorParcialPerguntaESimAbreOValorParcialDaAba)
{
    // The tab of 227 opens the partial values of 30, whose CFOPs are those of model "06".
    abre<TfrmLancNFFornecimento>(227, [&](TfrmLancNFFornecimento &f) {
        f.NavItemNovoClick();
        cabecalho(f, "903", "100");
        // Answering no must leave the note in insert with nothing saved, so that the same note can
        // be tried again with a yes.
        respostas = {TRespostaMensagem::Nao};
        f.NavItemConfirmarClick();
        EXPECT_EQ(ultimaCaixa(), kPromptFornecimento);
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsInsert);
        bool filho = false;
        // Queued before the second save, because a yes opens the child form from within that
        // click.
        depois<TfrmLancNFFornecimentoVlParc>([&](TfrmLancNFFornecimentoVlParc &p) {
            filho = true;
            EXPECT_EQ(p.Padrao.codigoMenu(), 30.01);
            EXPECT_EQ(p.DataSetEditado()->State(), TDataSetState::dsInsert);
            // The child starts at 0 and does not take over the note's 100.
            EXPECT_EQ(valor(*p.DataSetEditado(), "T379_VL_CONT_P"), QStringLiteral("0"));
            EXPECT_EQ(itensCombo(p.dlcCFOP), QStringList{QStringLiteral("1252")});
            // Cancelling the child leaves the note still without partial values, so the yes alone
            // must not get it saved. The count at the end of the test confirms this.
            p.NavItemCancelarClick();
        });
        respostas = {TRespostaMensagem::Sim};
        f.NavItemConfirmarClick();
        EXPECT_TRUE(filho);
        f.NavItemCancelarClick();
    });
    // The exit side's partial values of 43 offer the exit CFOPs of model "06".
    abre<TfrmLancNFFornecimento>(43, [&](TfrmLancNFFornecimento &f) {
        f.NavItemNovoClick();
        bool filho = false;
        depois<TfrmLancNFFornecimentoVlParc>([&](TfrmLancNFFornecimentoVlParc &p) {
            filho = true;
            EXPECT_TRUE(p.Saida());
            EXPECT_EQ(itensCombo(p.dlcCFOP), QStringList{QStringLiteral("5252")});
            // The exit side has no fuel indicator combo and the pointer is null, so shared code
            // must test it first.
            EXPECT_EQ(p.dlcIND_PETR, nullptr);
            p.NavItemCancelarClick();
        });
        f.Itens.BtnNovo[0]->click();
        EXPECT_TRUE(filho);
        f.NavItemCancelarClick();
    });
    EXPECT_EQ(valores(QStringLiteral("select count(*) from T378_LANCNFFORNECIMENTO where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("0")});
}

// Which fuel codes are offered depends on the period's IND_PETR together with the CFOP typed, and
// leaving the CFOP editor applies the rule.
TEST_F(Fornecimentos, RegraDeCombustivelDoValorParcialDeEntrada)
{
    struct Caso
    {
        int periodo;
        const char *cfop;
        QStringList codigos;
        const char *indicador; // after leaving the CFOP editor, starting from "1"
    };
    const QString z = QStringLiteral("0"), um = QStringLiteral("1"), dois = QStringLiteral("2");
    // Period 0 offers just 0 and keeps the indicator whatever the CFOP. In the others, 1652 offers
    // 0 plus the period's codes: 1, 2, or both for period 3. There "0" and 1102 offer nothing and
    // clear the indicator, while an empty CFOP offers nothing but keeps it. Under period 2 the 1
    // stays although only 0 and 2 are offered.
    const Caso casos[] = {
        {0, "", {z}, "1"},          {0, "0", {z}, "1"},           {0, "1102", {z}, "1"},         {0, "1652", {z}, "1"},
        {1, "", {}, "1"},           {1, "0", {}, "nulo"},         {1, "1102", {}, "nulo"},       {1, "1652", {z, um}, "1"},
        {2, "", {}, "1"},           {2, "1102", {}, "nulo"},      {2, "1652", {z, dois}, "1"},   {3, "", {}, "1"},
        {3, "0", {}, "nulo"},       {3, "1102", {}, "nulo"},      {3, "1652", {z, um, dois}, "1"},
    };
    abre<TfrmLancNFFornecimento>(29, [&](TfrmLancNFFornecimento &f) {
        f.NavItemNovoClick();
        for (const Caso &c : casos) {
            SCOPED_TRACE(testing::Message() << "IND_PETR " << c.periodo << " CFOP '" << c.cfop << "'");
            // The period is changed while the note's form stays open, so the partial-value form
            // has to pick up the new value each time it opens. The update must come before the
            // click.
            executa({QStringLiteral("update MOVIMENTO set IND_PETR = %1 where MOVIMENTO = %2").arg(c.periodo).arg(m)});
            depois<TfrmLancNFFornecimentoVlParc>([&](TfrmLancNFFornecimentoVlParc &p) {
                TDataSet &pv = *p.DataSetEditado();
                // A period without fuels starts the indicator at 0 and locks its editors.
                EXPECT_EQ(valor(pv, "T379_IND_PETR"), c.periodo == 0 ? QStringLiteral("0") : QStringLiteral("nulo"));
                EXPECT_EQ(p.dbeIND_PETR->isEnabled(), c.periodo != 0);
                // Starting from 1 makes both outcomes visible: kept as "1" or cleared to "nulo".
                // It is set after the checks of the starting value, which it overwrites.
                poe(pv, "T379_IND_PETR", QStringLiteral("1"));
                p.dbeCFOP->setText(QLatin1String(c.cfop));
                // Setting the text from code does not count as leaving the editor, so the signal
                // that triggers the rule is sent by hand.
                emit p.dbeCFOP->editingFinished();
                EXPECT_EQ(itensCombo(p.dlcIND_PETR), c.codigos);
                EXPECT_EQ(valor(pv, "T379_IND_PETR"), QLatin1String(c.indicador));
                if (c.periodo == 3 && c.codigos.isEmpty()) {
                    EXPECT_TRUE(p.dbeIND_PETR->text().isEmpty());
                }
                // Each case drops its partial value, so the next one starts from a fresh row on
                // the same unsaved note.
                p.NavItemCancelarClick();
            });
            f.Itens.BtnNovo[0]->click();
        }
        f.NavItemCancelarClick();
    });
    // The fuel list is whole again once the partial-value form is gone.
    EXPECT_EQ(combos->Lista(QStringLiteral("mdtIndOperCombustivel"))->viewRowCount(),
              combos->Lista(QStringLiteral("mdtIndOperCombustivel"))->RecordCount());
}

} // namespace
} // namespace tavir::test
