// The fiscal-note forms of the ledgers over an open period of a real database, offscreen: the
// kind of note each menu code shows and starts, the partial values and the totals, the
// operation, the save's refusal, the fuel rule and the shared lists.

#include "forms/entry/tests/lancamentos_teste.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/ui/editores_dados.h"

#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

namespace tavir::test {
namespace {

// A note of the period written straight into the table.
QString nota(int m, int seq, const char *mod, int oper, int emitente, const char *num)
{
    // Numbers fill the markers in order and the two texts go in one last call, so a marker-like
    // text in one is not replaced by the other. The number is placed without quotes and must be
    // all digits. Participant, dates, operation EA10 and total 100 are the same for every note,
    // exits included, and no partial value is written.
    return QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_IND_OPER, T370_IND_EMIT, T370_COD_PART, "
                          "T370_COD_MOD, T370_COD_SIT, T370_SER, T370_NUM_DOC, T370_DT_EMIS, T370_DT_DOC, T370_COP, T370_IND_PGTO, "
                          "T370_VL_CONT) values (%1, %2, %3, %4, '1', '%5', '00', '1', %6, '2024-03-05', '2024-03-06', 'EA10', 0, 100)")
        .arg(m)
        .arg(seq)
        .arg(oper)
        .arg(emitente)
        .arg(QLatin1String(mod), QLatin1String(num));
}

TEST_F(Lancamentos, CadaCodigoDeMenuMostraEComecaSoASuaNota)
{
    struct Tipo
    {
        const char *mod;
        int oper, emitente;
    };
    // Notes are numbered 101 to 108 in this order. Pairs differ in a single trait, such as 101 and
    // 102 in the issuer, so a form that ignored one trait would list a note too many.
    const Tipo tipos[] = {{"01", 0, 0}, {"01", 0, 1}, {"04", 0, 1}, {"55", 0, 0}, {"55", 0, 1}, {"01", 1, 0}, {"55", 1, 0}, {"04", 1, 0}};
    QStringList sql;
    int seq = 0;
    for (const Tipo &t : tipos) {
        ++seq;
        // The temporary QByteArray lives until the end of the statement, and nota has copied the
        // digits into its own string by then.
        sql << nota(m, seq, t.mod, t.oper, t.emitente, QByteArray::number(100 + seq).constData());
    }
    executa(sql);
    struct Caso
    {
        double codigo;
        const char *classe;
        QStringList notas; // number of each note the form lists
        const char *mod;
        int emitente; // -1: the form sets no issuer on a new row (the exit side sets 0)
        bool saida;
    };
    // Note 108, an exit of model 04, appears in no row below: it must stay out of the list of code
    // 40, which shares its side and issuer but shows model 01.
    const Caso casos[] = {
        {34, "tavir::TfrmLancNF_Entrada", {QStringLiteral("101")}, "01", 0, false},
        {166, "tavir::TfrmLancNF_Entrada", {QStringLiteral("102")}, "01", 1, false},
        {169, "tavir::TfrmLancNF_Entrada", {QStringLiteral("103")}, "04", 1, false},
        {170, "tavir::TfrmLancNF_Entrada", {QStringLiteral("104")}, "55", 0, false},
        {171, "tavir::TfrmLancNF_Entrada", {QStringLiteral("105")}, "55", 1, false},
        {40, "tavir::TfrmLancNF_Saida", {QStringLiteral("106")}, "01", 0, true},
        {183, "tavir::TfrmLancNF_Saida", {QStringLiteral("107")}, "55", 0, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.codigo);
        bool rodou = false;
        abre<TfrmLancNF>(c.codigo, [&](TfrmLancNF &f) {
            rodou = true;
            // The callback takes the common base class, so the concrete form picked for the menu
            // code is checked through its meta-object.
            EXPECT_EQ(QLatin1String(f.metaObject()->className()), QLatin1String(c.classe));
            EXPECT_EQ(f.Saida(), c.saida);
            TDataSet &ds = *f.DataSetEditado();
            QStringList numeros;
            // Walks the rows the form's dataset lets through, so a note left over from another
            // kind makes the lists differ.
            for (ds.First(); !ds.Eof(); ds.Next())
                numeros << ds.FieldByName(QStringLiteral("T370_NUM_DOC")).AsString();
            EXPECT_EQ(numeros, c.notas);
            // The model list offers the form's model only.
            EXPECT_EQ(f.dlcModelo->count(), 1);
            EXPECT_EQ(f.dlcModelo->itemData(0).toString(), QLatin1String(c.mod));
            f.NavItemNovoClick();
            // An ASSERT in here leaves the lambda and not the test, so the remaining menu codes
            // are still tried.
            ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
            EXPECT_EQ(valor(ds, "T370_COD_MOD"), QLatin1String(c.mod));
            EXPECT_EQ(valor(ds, "T370_IND_EMIT"), QString::number(c.emitente));
            EXPECT_EQ(valor(ds, "T370_DT_DOC"), QStringLiteral("01/03/2024"));
            // valor shows a null field as "nulo". An entry starts with both dates on the first day
            // of the period, an exit with the entry or exit date alone.
            EXPECT_EQ(valor(ds, "T370_DT_EMIS"), c.saida ? QStringLiteral("nulo") : QStringLiteral("01/03/2024"));
            // An entry starts without the operation indicator; it is filled by the time the note
            // is saved, as the 0 read back in the totals test shows.
            EXPECT_EQ(valor(ds, "T370_IND_OPER"), c.saida ? QStringLiteral("1") : QStringLiteral("nulo"));
            // The key editor opens for model 55 alone.
            EXPECT_EQ(f.dbeCHV_NFE->isEnabled(), QLatin1String(c.mod) == QLatin1String("55"));
            EXPECT_FALSE(f.dbeModelo->isEnabled());
            EXPECT_FALSE(f.dlcModelo->isEnabled());
            EXPECT_FALSE(f.dlcCOP->isEnabled());
            // These totals come from the partial values, so they are closed to typing, while the
            // note's own total next to them is typed and stays open.
            for (TDBEdit *e : {f.dbeVL_BC_ICMS, f.dbeVL_ICMS, f.dbeVL_ICMS_ST, f.dbeVL_BC_IPI, f.dbeVL_IPI})
                EXPECT_FALSE(e->isEnabled()) << e->objectName().toStdString();
            EXPECT_TRUE(f.dbeVL_CONT->isEnabled());
            // The exit form has no issue date editor at all: the pointer is null there, not merely
            // disabled.
            EXPECT_EQ(f.dbdDT_EMIS != nullptr, !c.saida);
            f.NavItemCancelarClick();
        });
        EXPECT_TRUE(rodou);
    }
    // One form for each of the seven menu codes.
    EXPECT_EQ(catalogo.abertas.size(), 7) << "no placeholder screen";
}

} // namespace
} // namespace tavir::test

namespace tavir::test {
namespace {

// Compared whole with ultimaCaixa(), caption and text joined by a bar; tests that care about the
// text alone cut the caption off with section.
const QString kPrompt = QStringLiteral(
    "Não é possível salvar|É necessário inserir pelo menos um registro em Valores Parciais antes de salvar.\r Deseja inserir um "
    "registro em Valores Parciais agora?");

TEST_F(Lancamentos, SalvarSemValorParcialPerguntaESimAbreOValorParcialIncluindo)
{
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        f.NavItemNovoClick();
        // The header is complete, which leaves the lack of a partial value as the reason for the
        // refusal.
        cabecalho(f, "501", "100");
        // No: nothing more happens and the note stays as typed.
        respostas = {TRespostaMensagem::Nao};
        f.NavItemConfirmarClick();
        EXPECT_EQ(ultimaCaixa(), kPrompt);
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsInsert);
        // Still the note form alone: answering no must not open the child.
        EXPECT_EQ(catalogo.abertas.size(), 1);
        // Yes: the partial-value form opens starting a new row.
        bool filho = false;
        // Registered before the confirm below, as the child opens during that call once the answer
        // is yes.
        depois<TfrmLancNfValorParcial>([&](TfrmLancNfValorParcial &p) {
            filho = true;
            // The child's menu code is the parent's 34 with .01 added.
            EXPECT_EQ(p.Padrao.codigoMenu(), 34.01);
            EXPECT_EQ(p.DataSetEditado()->State(), TDataSetState::dsInsert);
            EXPECT_TRUE(p.dbeCFOP->isEnabled());
            // The child is given up, so the note goes back without a partial value and must still
            // not be saved.
            p.NavItemCancelarClick();
        });
        respostas = {TRespostaMensagem::Sim};
        f.NavItemConfirmarClick();
        EXPECT_TRUE(filho);
        // After the child closes, the note form is on its data page with the insert still open,
        // ready to go on.
        EXPECT_EQ(f.PgcPage->currentWidget(), f.TshDados);
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsInsert);
        f.NavItemCancelarClick();
    });
    EXPECT_EQ(valores(QStringLiteral("select count(*) from T370_LANCNF where T000_MOVIMENTO = %1")), QStringList{QStringLiteral("0")});
}

TEST_F(Lancamentos, ValoresParciaisRecebemAsParcelasENotaSomaBaseEImposto)
{
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        f.NavItemNovoClick();
        cabecalho(f, "502", "100");
        TDataSet &ds = *f.DataSetEditado();
        // The exempt amount is typed once on the note and shared out among the partial values by
        // their part of the total.
        poe(ds, "T370_VL_ISNT_ICMS", QStringLiteral("10"));
        // The arguments are CFOP, value, base, rate and ICMS. The two values add up to the note's
        // 100, the bases to 50 + 30 = 80 and the ICMS to 9 + 3,6 = 12,6.
        parcial(f, "1102", "60", "50", "18", "9");
        parcial(f, "1102", "40", "30", "12", "3,6");
        EXPECT_EQ(valor(ds, "T370_COP"), QStringLiteral("EA10"));
        EXPECT_EQ(valor(ds, "T370_VL_BC_ICMS"), QStringLiteral("80"));
        EXPECT_EQ(valor(ds, "T370_VL_ICMS"), QStringLiteral("12,6"));
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    // The exempt 10 is split 60/100 and 40/100, giving 6.00 and 4.00. Sorting by the row increment
    // keeps the order in which they were typed.
    EXPECT_EQ(valores(QStringLiteral("select T371_VL_CONT_P || '/' || T371_VL_ISNT_ICMS_P from T371_LANCNFVALORPARCIAL "
                                     "where T000_MOVIMENTO = %1 order by T002_1_INCREMENTO")),
              (QStringList{QStringLiteral("60.00/6.00"), QStringLiteral("40.00/4.00")}));
    // The operation indicator is null on a new entry, so the 0 here was set on the way to the
    // table.
    EXPECT_EQ(valores(QStringLiteral("select T370_VL_BC_ICMS || '/' || T370_VL_ICMS || '/' || T370_IND_OPER || '/' || T370_COP "
                                     "from T370_LANCNF where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("80.00/12.60/0/EA10")});
}

TEST_F(Lancamentos, SemValorParcialANotaPerdeOperacaoENatureza)
{
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        f.NavItemNovoClick();
        cabecalho(f, "503", "100");
        TDataSet &ds = *f.DataSetEditado();
        parcial(f, "1102", "100");
        EXPECT_EQ(valor(ds, "T370_COP"), QStringLiteral("EA10"));
        // Filled so that its loss can be seen after the deletion.
        poe(ds, "T370_COD_NAT", QStringLiteral("7"));
        // Deleting the only partial value (after the question).
        f.BtnExcluir01Click();
        EXPECT_EQ(ultimaCaixa().section(QLatin1Char('|'), 1), QStringLiteral("Tem certeza que deseja excluir este item ?"));
        EXPECT_TRUE(f.valoresParciais()->IsEmpty());
        // Operation and nature follow from the partial values, so neither may outlast the last of
        // them.
        EXPECT_EQ(valor(ds, "T370_COP"), QStringLiteral("nulo"));
        EXPECT_EQ(valor(ds, "T370_COD_NAT"), QStringLiteral("nulo"));
        respostas = {TRespostaMensagem::Nao};
        // The save now behaves as if no partial value had ever been typed: it asks, and the note
        // stays in insert.
        f.NavItemConfirmarClick();
        EXPECT_EQ(ultimaCaixa(), kPrompt);
        EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
        f.NavItemCancelarClick();
    });
}

TEST_F(Lancamentos, PrimeiroValorParcialDeOutraOperacaoTrocaOperacaoEEsvaziaNatureza)
{
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        f.NavItemNovoClick();
        cabecalho(f, "504", "100");
        TDataSet &ds = *f.DataSetEditado();
        parcial(f, "1102", "100");
        poe(ds, "T370_COD_NAT", QStringLiteral("7"));
        // The same operation keeps the nature.
        parcial(f, "1556", "0");
        // CFOP 1556 leads to EA70 by itself, as shown below, yet EA10 stays: the first partial
        // value decides the operation.
        EXPECT_EQ(valor(ds, "T370_COP"), QStringLiteral("EA10"));
        EXPECT_EQ(valor(ds, "T370_COD_NAT"), QStringLiteral("7"));
        // The first partial value typed moved to a CFOP of another operation.
        TDataSet &pv = *f.valoresParciais();
        // The 1556 row was added last, so the cursor is moved back to the first partial value, the
        // one the edit button must open.
        ASSERT_TRUE(pv.Locate(QStringLiteral("T371_CFOP"), FbValue(1102)));
        depois<TfrmLancNfValorParcial>([&](TfrmLancNfValorParcial &p) {
            // The edit button opens the same child form on the existing row, where the new-row
            // button would start an insert.
            EXPECT_EQ(p.DataSetEditado()->State(), TDataSetState::dsEdit);
            poe(*p.DataSetEditado(), "T371_CFOP", QStringLiteral("1556"));
            p.NavItemConfirmarClick();
        });
        f.BtnAlterar01Click();
        // With its first CFOP now 1556 the note turns to EA70, and the nature 7, chosen under
        // EA10, is emptied with the change.
        EXPECT_EQ(valor(ds, "T370_COP"), QStringLiteral("EA70"));
        EXPECT_EQ(valor(ds, "T370_COD_NAT"), QStringLiteral("nulo"));
        f.NavItemCancelarClick();
    });
}

TEST_F(Lancamentos, CFOPQueAListaNaoConheceNaoDaOperacao)
{
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        f.NavItemNovoClick();
        cabecalho(f, "505", "100");
        TDataSet &ds = *f.DataSetEditado();
        parcial(f, "1102", "100");
        poe(ds, "T370_COD_NAT", QStringLiteral("7"));
        // An exit CFOP, hidden by the entry side's restriction, still has its operation.
        TDataSet &pv = *f.valoresParciais();
        // The row is changed in the dataset, past the child form, so AtualizarCOP is called by
        // hand afterwards.
        pv.First();
        pv.Edit();
        poe(pv, "T371_CFOP", QStringLiteral("5102"));
        pv.Post();
        f.AtualizarCOP();
        // 5102 gives SP10 even though the entry side does not offer it: the lookup must not depend
        // on what the combo currently shows.
        EXPECT_EQ(valor(ds, "T370_COP"), QStringLiteral("SP10"));
        // One the list does not know empties operation and nature: the save asks again.
        pv.Edit();
        poe(pv, "T371_CFOP", QStringLiteral("1999"));
        pv.Post();
        f.AtualizarCOP();
        EXPECT_EQ(valor(ds, "T370_COP"), QStringLiteral("nulo"));
        EXPECT_EQ(valor(ds, "T370_COD_NAT"), QStringLiteral("nulo"));
        respostas = {TRespostaMensagem::Nao};
        f.NavItemConfirmarClick();
        // The question is the one for missing partial values, though the note has one: without an
        // operation the save is refused in the same way.
        EXPECT_EQ(ultimaCaixa(), kPrompt);
        f.NavItemCancelarClick();
    });
}

TEST_F(Lancamentos, SaidaSalvaSemDataDeEmissao)
{
    abre<TfrmLancNF>(40, [&](TfrmLancNF &f) {
        f.NavItemNovoClick();
        cabecalho(f, "601", "100");
        TDataSet &ds = *f.DataSetEditado();
        // A value imported into the column goes when the exit is saved.
        poe(ds, "T370_DT_EMIS", QStringLiteral("02/03/2024"));
        // Issuer 1 is put in so that the 0 read back below shows the exit side setting its own.
        poe(ds, "T370_IND_EMIT", QStringLiteral("1"));
        parcial(f, "5102", "100", "100", "18", "18");
        EXPECT_EQ(valor(ds, "T370_COP"), QStringLiteral("SP10"));
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    // A null would turn the whole concatenation into null, hence the coalesce; the cast gives the
    // date the same text type as 'nulo'. The result reads no issue date, operation 1, issuer 0,
    // first day of the period.
    EXPECT_EQ(valores(QStringLiteral("select coalesce(cast(T370_DT_EMIS as varchar(10)), 'nulo') || '/' || T370_IND_OPER || '/' || "
                                     "T370_IND_EMIT || '/' || T370_DT_DOC from T370_LANCNF where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("nulo/1/0/2024-03-01")});
}

} // namespace
} // namespace tavir::test

namespace tavir::test {
namespace {

// Lists the keys behind the combo's entries in the order offered.
QStringList itens(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemData(i).toString();
    return out;
}

TEST_F(Lancamentos, RegraDeCombustiveisNoValorParcialDeEntrada)
{
    struct Caso
    {
        int periodo;
        const char *cfop;
        QStringList codigos;
        const char *indicador; // after leaving the CFOP editor, starting from "1"
        bool habilitados;
    };
    const QStringList so0{QStringLiteral("0")};
    // In period 0 the list offers 0 alone and the editors stay open for both CFOPs tried. In
    // periods 1 to 3 the fuel CFOPs 1652 and 3651 open the editors and widen the list by period: 1
    // adds code 1, 2 adds code 2 and 3 adds both. Other CFOPs close the editors and turn the
    // indicator to 0, while an empty CFOP closes them and leaves the indicator as it was.
    const Caso casos[] = {
        {0, "1102", so0, "0", true},
        {0, "1652", so0, "0", true},
        {1, "", so0, "1", false},
        {1, "0", so0, "0", false},
        {1, "1102", so0, "0", false},
        {1, "1652", {QStringLiteral("0"), QStringLiteral("1")}, "1", true},
        {2, "1652", {QStringLiteral("0"), QStringLiteral("2")}, "1", true},
        {2, "1102", so0, "0", false},
        {3, "3651", {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}, "1", true},
        {3, "", so0, "1", false},
    };
    // One unsaved note serves all the cases; each opens a new partial value on it and cancels it
    // again.
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        f.NavItemNovoClick();
        cabecalho(f, "701", "100");
        for (const Caso &c : casos) {
            SCOPED_TRACE(testing::Message() << "IND_PETR " << c.periodo << " CFOP '" << c.cfop << "'");
            // The period changes while the note form is already open, so the rule passes only if
            // the period's value is read again for each child form.
            executa({QStringLiteral("update MOVIMENTO set IND_PETR = %1 where MOVIMENTO = %2").arg(c.periodo).arg(m)});
            depois<TfrmLancNfValorParcial>([&](TfrmLancNfValorParcial &p) {
                TDataSet &pv = *p.DataSetEditado();
                // Starts from 1 so that a reset to 0 can be told from an indicator nobody touched.
                poe(pv, "T371_IND_PETR", QStringLiteral("1"));
                p.dbeCFOP->setText(QLatin1String(c.cfop));
                // Setting the text leaves the field alone; the exit handler, called here in place
                // of a real loss of focus, stores the CFOP and applies the rule.
                p.dbeCFOPExit();
                // Looks at the first character: an empty CFOP must reach the field as null, not as
                // an empty text or zero.
                EXPECT_EQ(valor(pv, "T371_CFOP"), *c.cfop ? QLatin1String(c.cfop) : QStringLiteral("nulo"));
                EXPECT_EQ(itens(p.dlcIndPetr), c.codigos);
                EXPECT_EQ(valor(pv, "T371_IND_PETR"), QLatin1String(c.indicador));
                EXPECT_EQ(p.dbeIndPetr->isEnabled(), c.habilitados);
                EXPECT_EQ(p.dlcIndPetr->isEnabled(), c.habilitados);
                p.NavItemCancelarClick();
            });
            f.BtnNovo01Click();
        }
        f.NavItemCancelarClick();
    });
    // The exit side never offers the indicator and a new row has none.
    abre<TfrmLancNF>(40, [&](TfrmLancNF &f) {
        f.NavItemNovoClick();
        depois<TfrmLancNfValorParcial>([&](TfrmLancNfValorParcial &p) {
            EXPECT_EQ(valor(*p.DataSetEditado(), "T371_IND_PETR"), QStringLiteral("nulo"));
            EXPECT_FALSE(p.dbeIndPetr->isEnabled());
            EXPECT_FALSE(p.dlcIndImun->isEnabled());
            // Must be there before the next line uses it, so its absence stops the checks instead
            // of crashing the test.
            ASSERT_NE(p.dbeVlBcStP, nullptr);
            EXPECT_TRUE(p.dbeVlBcStP->isEnabled());
            p.NavItemCancelarClick();
        });
        f.BtnNovo01Click();
        f.NavItemCancelarClick();
    });
}

TEST_F(Lancamentos, IPIFechadoParaQuemNaoContribuiNosDoisLados)
{
    for (const int ipi : {1, 0}) {
        executa({QStringLiteral("update T101_IDENTIFICACAO set T101_IND_IPI = %1 where T000_MOVIMENTO = %2").arg(ipi).arg(m)});
        // The identification dataset is closed so that its next opening reads the value just
        // written; left open, it would go on serving the former one.
        dm->cdsIdentificacaoDM.Close();
        for (const double codigo : {34.0, 40.0}) {
            SCOPED_TRACE(testing::Message() << "IND_IPI " << ipi << " form " << codigo);
            bool viu = false;
            abre<TfrmLancNF>(codigo, [&](TfrmLancNF &f) {
                f.NavItemNovoClick();
                depois<TfrmLancNfValorParcial>([&](TfrmLancNfValorParcial &p) {
                    viu = true;
                    // The value 1 closes the two IPI editors and 0 leaves them open, alike on the
                    // entry form 34 and the exit form 40.
                    EXPECT_EQ(p.dbeVlBcIpiP->isEnabled(), ipi == 0);
                    EXPECT_EQ(p.dbeVlIpiP->isEnabled(), ipi == 0);
                    // The ICMS editor stays open in both cases, so the rule is shown to reach the
                    // IPI alone.
                    EXPECT_TRUE(p.dbeVlIcmsP->isEnabled());
                    p.NavItemCancelarClick();
                });
                f.BtnNovo01Click();
                f.NavItemCancelarClick();
            });
            EXPECT_TRUE(viu);
        }
    }
}

TEST_F(Lancamentos, ValorParcialEditadoGuardaIndicadorDeImunidadeImportado)
{
    // Written by SQL because the form keeps the immunity indicator closed and could not produce a
    // row with 1 in it.
    executa({nota(m, 1, "01", 0, 0, "801"),
             QStringLiteral("insert into T371_LANCNFVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T371_CFOP, "
                            "T371_VL_CONT_P, T371_ALIQ_ICMS, T371_IND_IMUN) values (%1, 1, 1, 1102, 100, 0, 1)")
                 .arg(m)});
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        TDataSet &ds = *f.DataSetEditado();
        // With a single note in the period it is also the current row, so no search is needed
        // before editing.
        ASSERT_EQ(ds.RecordCount(), 1);
        f.NavItemAlterarClick();
        ASSERT_EQ(ds.State(), TDataSetState::dsEdit);
        depois<TfrmLancNfValorParcial>([&](TfrmLancNfValorParcial &p) {
            TDataSet &pv = *p.DataSetEditado();
            EXPECT_EQ(pv.State(), TDataSetState::dsEdit);
            EXPECT_EQ(valor(pv, "T371_IND_IMUN"), QStringLiteral("1"));
            EXPECT_FALSE(p.dbeIndImun->isEnabled());
            EXPECT_FALSE(p.dlcIndImun->isEnabled());
            // Another field is changed so that the row is really written again; the stored
            // 1/100.00 shows the new base beside the untouched indicator.
            poe(pv, "T371_VL_BC_ICMS_P", QStringLiteral("100"));
            p.NavItemConfirmarClick();
            EXPECT_EQ(pv.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        f.BtnAlterar01Click();
        // The child form's confirm saved the partial value; the note's own edit still has to be
        // confirmed.
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_EQ(valores(QStringLiteral("select T371_IND_IMUN || '/' || T371_VL_BC_ICMS_P from T371_LANCNFVALORPARCIAL where "
                                     "T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("1/100.00")});
}

TEST_F(Lancamentos, CaixasDoParticipante)
{
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        f.NavItemNovoClick();
        TDataSet &ds = *f.DataSetEditado();
        const TCaixasParticipante &c = f.Participante;
        // The home state's inscription with its mask.
        poe(ds, "T370_COD_PART", QStringLiteral("1"));
        // Setting the key in the dataset is enough to refill the boxes, with no typing in the
        // editor.
        EXPECT_EQ(c.txtNome->text(), QStringLiteral("Distribuidora Irmãos Araújo S.A."));
        EXPECT_EQ(c.txtIE->inputMask().isEmpty(), false);
        // QLineEdit returns the text with the mask's separators, so the dash here comes from the
        // mask.
        EXPECT_EQ(c.txtIE->text(), QStringLiteral("1234567-89"));
        EXPECT_EQ(c.txtUF->text(), QStringLiteral("DV"));
        EXPECT_TRUE(c.txtCPF->text().isEmpty());
        // Another state's inscription as it is; a code holding a quote finds its participant.
        poe(ds, "T370_COD_PART", QStringLiteral("O'BRIEN"));
        EXPECT_EQ(c.txtNome->text(), QStringLiteral("Sebastião O'Brien"));
        // The former participant's mask must be gone, or it would reshape this inscription, which
        // has more digits and no dash.
        EXPECT_TRUE(c.txtIE->inputMask().isEmpty());
        EXPECT_EQ(c.txtIE->text(), QStringLiteral("0623079040081"));
        // This participant has a CPF and no CNPJ, the reverse of the first, so a box not emptied
        // between the two would show.
        EXPECT_EQ(c.txtCPF->text(), QStringLiteral("529.982.247-25"));
        EXPECT_TRUE(c.txtCNPJ->text().isEmpty());
        // "0" and blanks empty the boxes without asking the database.
        for (const char *codigo : {"0", "   "}) {
            SCOPED_TRACE(codigo);
            // Fills the boxes again before each code, so that finding them empty is the work of
            // that code.
            poe(ds, "T370_COD_PART", QStringLiteral("O'BRIEN"));
            // Read after the lookup for O'BRIEN, so the count compares the effect of the blank
            // code alone.
            const int antes = f.Padrao.ConsultasCadastro();
            poe(ds, "T370_COD_PART", QLatin1String(codigo));
            EXPECT_EQ(f.Padrao.ConsultasCadastro(), antes);
            for (QLineEdit *b : {c.txtNome, c.txtCNPJ, c.txtCPF, c.txtIE, c.txtUF})
                EXPECT_TRUE(b->text().isEmpty()) << b->objectName().toStdString();
        }
        // A code no participant has: empty boxes, the key kept.
        poe(ds, "T370_COD_PART", QStringLiteral("77"));
        EXPECT_TRUE(c.txtNome->text().isEmpty());
        // An unknown code is left in the field, where it can still be seen and corrected.
        EXPECT_EQ(valor(ds, "T370_COD_PART"), QStringLiteral("77"));
        // Delete in the key editor empties the key and the boxes.
        poe(ds, "T370_COD_PART", QStringLiteral("1"));
        // sendEvent delivers at once and does not take ownership, so an event on the stack is fine
        // here; postEvent would need one on the heap.
        QKeyEvent tecla(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(f.dbeCOD_PART, &tecla);
        EXPECT_EQ(valor(ds, "T370_COD_PART"), QStringLiteral("nulo"));
        EXPECT_TRUE(c.txtNome->text().isEmpty());
        // The boxes read like the locked fields.
        EXPECT_TRUE(c.txtNome->isReadOnly());
        // The boxes are read-only but not disabled, so their active base colour is compared with
        // the disabled one of a locked combo.
        EXPECT_EQ(c.txtNome->palette().color(QPalette::Active, QPalette::Base),
                  f.dlcModelo->palette().color(QPalette::Disabled, QPalette::Base));
        f.NavItemCancelarClick();
    });
}

TEST_F(Lancamentos, CriticaDoLeiauteMantemANotaEmEdicao)
{
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        f.NavItemNovoClick();
        cabecalho(f, "901", "100");
        TDataSet &ds = *f.DataSetEditado();
        // Present so that the missing-partial-value question does not come before the layout check
        // under test.
        parcial(f, "1102", "100");
        // A payment type outside the layout's list of values.
        poe(ds, "T370_IND_PGTO", QStringLiteral("7"));
        // Drops earlier boxes, so the last one belongs to the confirm that follows.
        caixas.clear();
        f.NavItemConfirmarClick();
        EXPECT_EQ(ultimaCaixa().section(QLatin1Char('|'), 1),
                  QStringLiteral("Preenchimento incorreto dos campos.\r\nVerifique a guia Erros de Validação."))
            << caixas.join(QLatin1Char('\n')).toStdString();
        // The failed check leaves the insert open, so the same note can be corrected below without
        // being typed again.
        EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
        // The error page has to be both made visible and brought to the front.
        EXPECT_TRUE(f.PgcPage->isTabVisible(f.PgcPage->indexOf(f.Edicao.TshErrosValidacao)));
        EXPECT_EQ(f.PgcPage->currentWidget(), f.Edicao.TshErrosValidacao);
        EXPECT_GT(f.Edicao.dmCriticas.RecordCount(), 0);
        // Put right, the note is saved.
        poe(ds, "T370_IND_PGTO", QStringLiteral("1"));
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_EQ(valores(QStringLiteral("select T370_IND_PGTO from T370_LANCNF where T000_MOVIMENTO = %1")), QStringList{QStringLiteral("1")});
}

// The fields a grid shows, left to right.
QStringList colunasVisiveis(QTableView *pGrade)
{
    QAbstractItemModel *m = pGrade->model();
    // Sorting or calculated columns may put proxy models over the data, even several deep, and
    // only the dataset model at the bottom can tell which field a column shows.
    while (auto *px = qobject_cast<QAbstractProxyModel *>(m))
        m = px->sourceModel();
    auto *dados = qobject_cast<TDataSetTableModel *>(m);
    QStringList r;
    // Without a dataset model underneath the list is empty, so the comparison fails with a message
    // and nothing is dereferenced.
    if (!dados)
        return r;
    QHeaderView *h = pGrade->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        // Columns with no field behind them are skipped, so the texts shown in place of codes do
        // not appear in this list.
        if (!pGrade->isColumnHidden(c) && dados->fieldAt(c))
            r << dados->fieldAt(c)->FieldName();
    }
    return r;
}

TEST_F(Lancamentos, GradesMostramOResumoDaNotaEDosValoresParciais)
{
    const QStringList parciais{QStringLiteral("T371_CFOP"),         QStringLiteral("T371_VL_CONT_P"),   QStringLiteral("T371_VL_BC_ICMS_P"),
                               QStringLiteral("T371_ALIQ_ICMS"),    QStringLiteral("T371_VL_ICMS_P"),   QStringLiteral("T371_VL_BC_ST_P"),
                               QStringLiteral("T371_VL_ICMS_ST_P"), QStringLiteral("T371_VL_BC_IPI_P"), QStringLiteral("T371_VL_IPI_P")};
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        // The search grid follows the rows only while its page shows.
        f.NavItemPesquisarClick();
        // The model by its short name and the participant by its name, CNPJ, IE and UF in place
        // of their codes.
        EXPECT_EQ(colunasVisiveis(f.DbgPesquisa),
                  (QStringList{QStringLiteral("T370_DT_EMIS"), QStringLiteral("T370_DT_DOC"), QStringLiteral("T370_NUM_DOC"),
                               QStringLiteral("T370_SER"), QStringLiteral("T370_COD_SIT"), QStringLiteral("T370_VL_CONT"),
                               QStringLiteral("T370_VL_BC_ICMS"), QStringLiteral("T370_VL_ICMS"), QStringLiteral("T370_COP")}));
        // Takes the headers from the grid's own model, so columns without a field count here: 14
        // titles against 9 fields, the other five being Modelo, Participante, CNPJ, IE and UF.
        const auto titulos = [&f] {
            QStringList t;
            QHeaderView *h = f.DbgPesquisa->horizontalHeader();
            for (int v = 0; v < h->count(); ++v)
                if (!f.DbgPesquisa->isColumnHidden(h->logicalIndex(v)))
                    t << f.DbgPesquisa->model()->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
            return t;
        };
        QStringList t = titulos();
        // Checked before the slices below, whose positions assume the full set of columns.
        ASSERT_EQ(t.size(), 14) << t.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(t.mid(0, 3), (QStringList{QStringLiteral("Modelo"), QStringLiteral("Dt. emissão"), QStringLiteral("Dt. entrada")}));
        // Positions 6 to 9, the four participant columns side by side.
        EXPECT_EQ(t.mid(6, 4), (QStringList{QStringLiteral("Participante"), QStringLiteral("CNPJ"), QStringLiteral("IE"), QStringLiteral("UF")}));
        f.NavItemNovoClick();
        cabecalho(f, "503", "100");
        parcial(f, "1102", "100", "100", "18", "18");
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse);
        // Reloaded rows keep the choice.
        f.NavItemPesquisarClick();
        EXPECT_EQ(colunasVisiveis(f.DbgPesquisa).size(), 9);
        // Compared with the titles taken before the save, so neither the choice of columns nor
        // their order may change when the rows are loaded again.
        EXPECT_EQ(titulos(), t);
        QAbstractItemModel *m = f.DbgPesquisa->model();
        bool achou = false;
        // Looks through all cells, so the check does not depend on where the name column stands.
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c)
                achou = achou || m->index(r, c).data().toString() == QStringLiteral("Distribuidora Irmãos Araújo S.A.");
        EXPECT_TRUE(achou) << "the participant's name in the grid";
        EXPECT_EQ(colunasVisiveis(f.Itens.DbgTableItensView[0]), parciais);
    });
    abre<TfrmLancNF>(40, [&](TfrmLancNF &f) {
        f.NavItemPesquisarClick();
        // The exit side drops the issue date, which it does not keep, and adds the IPI base and
        // value.
        EXPECT_EQ(colunasVisiveis(f.DbgPesquisa),
                  (QStringList{QStringLiteral("T370_DT_DOC"), QStringLiteral("T370_NUM_DOC"),
                               QStringLiteral("T370_SER"), QStringLiteral("T370_COD_SIT"),
                               QStringLiteral("T370_VL_CONT"), QStringLiteral("T370_VL_BC_ICMS"), QStringLiteral("T370_VL_ICMS"),
                               QStringLiteral("T370_VL_BC_IPI"), QStringLiteral("T370_VL_IPI"), QStringLiteral("T370_COP")}));
        EXPECT_EQ(colunasVisiveis(f.Itens.DbgTableItensView[0]), parciais);
    });
}

TEST_F(Lancamentos, GradesDoValorParcialEDasObservacoesMostramSeuResumo)
{
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        f.NavItemNovoClick();
        cabecalho(f, "503", "100");
        bool rodou = false;
        depois<TfrmLancNfValorParcial>([&](TfrmLancNfValorParcial &p) {
            rodou = true;
            // The new row is cancelled first, so the search page is opened from a dataset at rest.
            p.NavItemCancelarClick();
            p.NavItemPesquisarClick();
            EXPECT_EQ(colunasVisiveis(p.DbgPesquisa),
                      (QStringList{QStringLiteral("T371_CFOP"), QStringLiteral("T371_VL_CONT_P"), QStringLiteral("T371_VL_ICMS_P")}));
        });
        f.BtnNovo01Click();
        // The grid check sits in the child's callback, so this makes sure it took place.
        EXPECT_TRUE(rodou);
        f.NavItemCancelarClick();
    });
    abre<TFrmObservacoes>(23, [&](TFrmObservacoes &o) {
        o.NavItemPesquisarClick();
        EXPECT_EQ(colunasVisiveis(o.DbgPesquisa), (QStringList{QStringLiteral("T116_COD_INF_OBS"), QStringLiteral("T116_TXT")}));
    });
}

} // namespace
} // namespace tavir::test
