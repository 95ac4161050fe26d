// The transport documents over an open period of a real database, offscreen: what each menu code
// shows and starts, the CT-e key, the operation of the CFOP on each side, the side of a new entry
// row, and the movement summary's CFOP from the period's daily CFOP table.

#include "forms/entry/frm_lanc_serv_transp.h"
#include "forms/entry/tests/lancamentos_teste.h"
#include "platform/ui/editores_dados.h"
#include "reading/cfop_diario.h"

#include <QGroupBox>
#include <QCoreApplication>
#include <QMouseEvent>

namespace tavir::test {
namespace {

// Opens the transport form by menu code and checks how that code fixes the model, the side, the
// issuer and the CFOPs on offer. The fixture loads the model list and the daily CFOPs; the tests
// then act on the form inside the abre callback, through the dataset or by imitating typing in an
// editor, and query the saved rows once the callback is over. Combos are compared by item data,
// not by displayed text. The lists behind them are shared by successive openings, so a form has to
// give back the rows it hid.
QStringList itensDoCombo(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemData(i).toString();
    return out;
}

class Transportes : public Lancamentos
{
protected:
    void SetUp() override
    {
        Lancamentos::SetUp();
        // Holds more models than a single menu code may show, so the one-item combos expected
        // below prove that the form narrows the list.
        preencheLista(*combos, "mdtEspeciesDocumentosFiscaisIcms", "CODIGOALFA",
                      {{"07", "Nota Fiscal de Serviço de Transporte"}, {"08", "Conhecimento de Transporte Rodoviário de Cargas"},
                       {"09", "Conhecimento de Transporte Aquaviário de Cargas"}, {"10", "Conhecimento Aéreo"},
                       {"11", "Conhecimento de Transporte Ferroviário de Cargas"}, {"18", "Resumo de Movimento Diário"},
                       {"26", "Conhecimento de Transporte Multimodal de Cargas"}, {"27", "Nota Fiscal de Transporte Ferroviário de Carga"},
                       {"57", "Conhecimento de Transporte Eletrônico"}});
        // The period's daily CFOPs: the taxpayer's defaults on every day, another ticket CFOP on
        // the 10th and no row on the 15th.
        executa({QStringLiteral("update CONTRIBUINTE set CFOP_PREP_ECF = 5405, CFOP_PREP_NFVC = 5102, CFOP_PREP_BILHETE = 5357")});
        // Runs between the two updates: it needs the new defaults, and the per-day changes below
        // need the rows it makes.
        DefineCFOPs(*dm, m);
        executa({QStringLiteral("update CFOPDIARIO set CFOP_BILHETE = 5359 where T000_MOVIMENTO = %1 and DATA = '2024-03-10'").arg(m),
                 QStringLiteral("delete from CFOPDIARIO where T000_MOVIMENTO = %1 and DATA = '2024-03-15'").arg(m)});
    }
    // Leaves date, CFOP and operation alone, so a test can set them itself or see what the form
    // puts there. Series and participant are fixed, so documents of one test differ by number.
    static void cabecalho(TDataSet &ds, const char *pNumero)
    {
        poe(ds, "T380_COD_SIT", QStringLiteral("00"));
        poe(ds, "T380_NUM_DOC", QLatin1String(pNumero));
        poe(ds, "T380_SER", QStringLiteral("1"));
        poe(ds, "T380_SUB", QStringLiteral("1"));
        poe(ds, "T380_COD_PART", QStringLiteral("1"));
        poe(ds, "T380_VL_CONT", QStringLiteral("100"));
    }
};

// Checks both what the form shows on opening and what a new row starts with, then that closing
// brings back the full lists for the next code.
TEST_F(Transportes, CadaCodigoDeMenuComecaSeuDocumentoComModeloEmitenteLadoECFOPs)
{
    struct Caso
    {
        double codigo;
        const char *mod;
        int emitente;
        bool saida, chaveCTe;
        QStringList cfops;
    };
    const QStringList entrada{QStringLiteral("1352"), QStringLiteral("1353")}, saida{QStringLiteral("5352")},
        bilhete{QStringLiteral("5357"), QStringLiteral("5359")};
    // Codes 28 and 38 share model 07 but differ in side, and 175 and 176 share model 09 and side
    // but differ in issuer. The CT-e key is enabled in all the entry cases, but among the exits
    // only for model 57. Model 18 is the one offered the ticket CFOPs instead of 5352.
    const Caso casos[] = {
        {28, "07", 1, false, true, entrada},   {27, "27", 1, false, true, entrada},  {175, "09", 0, false, true, entrada},
        {176, "09", 1, false, true, entrada},  {177, "08", 0, false, true, entrada}, {181, "57", 1, false, true, entrada},
        {36, "18", 0, true, false, bilhete},   {38, "07", 0, true, false, saida},    {194, "09", 0, true, false, saida},
        {197, "26", 0, true, false, saida},    {198, "57", 0, true, true, saida},
    };
    TMemData &modelos = *combos->Lista(QStringLiteral("mdtEspeciesDocumentosFiscaisIcms"));
    TMemData &cfops = *combos->Lista(QStringLiteral("mdtCFOP"));
    const int todosModelos = modelos.viewRowCount(), todosCFOPs = cfops.viewRowCount();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.codigo);
        // The checks live inside the callback, so a form that never opened would pass unnoticed
        // without this flag.
        bool rodou = false;
        abre<TfrmLancServTransp>(c.codigo, [&](TfrmLancServTransp &f) {
            rodou = true;
            EXPECT_EQ(f.Saida(), c.saida);
            EXPECT_EQ(itensDoCombo(f.dlcCOD_MOD), QStringList{QLatin1String(c.mod)});
            EXPECT_EQ(itensDoCombo(f.dlcCFOP), c.cfops);
            TDataSet &ds = *f.DataSetEditado();
            f.NavItemNovoClick();
            // ASSERT returns from the lambda only: the rest of this case is skipped, and the loop
            // goes on with the next code.
            ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
            EXPECT_EQ(valor(ds, "T380_COD_MOD"), QLatin1String(c.mod));
            EXPECT_EQ(valor(ds, "T380_IND_EMIT"), QString::number(c.emitente));
            EXPECT_EQ(valor(ds, "T380_IND_OPER"), c.saida ? QStringLiteral("1") : QStringLiteral("0"));
            EXPECT_EQ(valor(ds, "T380_DT_DOC"), QStringLiteral("01/03/2024"));
            EXPECT_EQ(f.dbeCHV_CTE->isEnabled(), c.chaveCTe);
            EXPECT_FALSE(f.dbeCOD_MOD->isEnabled());
            EXPECT_FALSE(f.dlcCOP->isEnabled());
            // Only the summary's CFOP is locked (it comes from the daily table).
            EXPECT_EQ(f.dbeCFOP->isEnabled(), QLatin1String(c.mod) != QLatin1String("18"));
            f.NavItemCancelarClick();
        });
        EXPECT_TRUE(rodou);
        // Both counts were taken before the first opening, so a filter left behind by one code
        // fails here under that code's trace.
        EXPECT_EQ(modelos.viewRowCount(), todosModelos);
        EXPECT_EQ(cfops.viewRowCount(), todosCFOPs);
    }
}

TEST_F(Transportes, ResumoDeMovimentoDiarioTomaOCFOPDeBilheteDoDia)
{
    abre<TfrmLancServTransp>(36, [&](TfrmLancServTransp &f) {
        f.NavItemNovoClick();
        TDataSet &ds = *f.DataSetEditado();
        // The period's first day.
        EXPECT_EQ(valor(ds, "T380_CFOP"), QStringLiteral("5357"));
        // setText does not emit textEdited, which Qt keeps for user edits, so the signal is
        // emitted by hand to take the same path as typing.
        const auto data = [&](const char *d) {
            f.dbdDT_DOC->setText(QLatin1String(d));
            emit f.dbdDT_DOC->textEdited(QLatin1String(d));
        };
        data("10/03/2024");
        EXPECT_EQ(valor(ds, "T380_DT_DOC"), QStringLiteral("10/03/2024"));
        EXPECT_EQ(valor(ds, "T380_CFOP"), QStringLiteral("5359"));
        // A day without daily row keeps the CFOP it had.
        data("15/03/2024");
        EXPECT_EQ(valor(ds, "T380_CFOP"), QStringLiteral("5359"));
        // Fills the remaining fields after the date changes; it writes neither date nor CFOP, so
        // the 5359 carried to the 15th is what gets saved.
        cabecalho(ds, "11");
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    // Side, issuer, model and operation were never written by the test: 1, 0, 18 and SP70 come
    // from the form.
    EXPECT_EQ(valores(QStringLiteral("select T380_CFOP || '/' || T380_COP || '/' || T380_IND_OPER || '/' || T380_IND_EMIT || '/' || "
                                     "T380_COD_MOD from T380_LANCSERVTRANSP where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("5359/SP70/1/0/18")});
}

TEST_F(Transportes, OperacaoSegueOCFOPEmCadaLado)
{
    // Entry: leaving the CFOP editor gives the operation; a CFOP without operation keeps it.
    abre<TfrmLancServTransp>(28, [&](TfrmLancServTransp &f) {
        f.NavItemNovoClick();
        TDataSet &ds = *f.DataSetEditado();
        cabecalho(ds, "21");
        // editingFinished is emitted as well, because setText does not raise it and leaving the
        // editor is the step under test.
        const auto cfop = [&](const char *c) {
            f.dbeCFOP->setText(QLatin1String(c));
            emit f.dbeCFOP->textEdited(QLatin1String(c));
            emit f.dbeCFOP->editingFinished();
        };
        cfop("1352");
        EXPECT_EQ(valor(ds, "T380_COP"), QStringLiteral("EA70"));
        cfop("1353");
        EXPECT_EQ(valor(ds, "T380_CFOP"), QStringLiteral("1353"));
        EXPECT_EQ(valor(ds, "T380_COP"), QStringLiteral("EA70"));
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    // Exit: the save gives the CFOP's operation; without CFOP the operation stays.
    abre<TfrmLancServTransp>(38, [&](TfrmLancServTransp &f) {
        TDataSet &ds = *f.DataSetEditado();
        f.NavItemNovoClick();
        cabecalho(ds, "22");
        // Written straight to the dataset, with no editor signal, so the SP70 found afterwards has
        // to come from the save.
        poe(ds, "T380_CFOP", QStringLiteral("5352"));
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        f.NavItemNovoClick();
        cabecalho(ds, "23");
        // An operation with no CFOP beside it: the save has nothing to derive one from and must
        // keep SB10.
        poe(ds, "T380_COP", QStringLiteral("SB10"));
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    // coalesce is needed because joining a null CFOP would make the whole text null; document 23
    // reads 23/0/SB10/1 instead.
    EXPECT_EQ(valores(QStringLiteral("select T380_NUM_DOC || '/' || coalesce(T380_CFOP, 0) || '/' || T380_COP || '/' || T380_IND_OPER "
                                     "from T380_LANCSERVTRANSP where T000_MOVIMENTO = %1 order by T380_NUM_DOC")),
              (QStringList{QStringLiteral("21/1353/EA70/0"), QStringLiteral("22/5352/SP70/1"), QStringLiteral("23/0/SB10/1")}));
}

// The CFOP goes in through the dataset and its editor is never left, so the side must already be
// right from the new row and survive the save.
TEST_F(Transportes, NovaEntradaSalvaSemSairDoCFOPFicaNoLivroDeEntradas)
{
    abre<TfrmLancServTransp>(28, [&](TfrmLancServTransp &f) {
        f.NavItemNovoClick();
        TDataSet &ds = *f.DataSetEditado();
        cabecalho(ds, "31");
        poe(ds, "T380_CFOP", QStringLiteral("1352"));
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_EQ(valores(QStringLiteral("select T380_IND_OPER from T380_LANCSERVTRANSP where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("0")});
    // The entry form of 28 lists it; the exit form of the same model does not.
    const std::pair<double, QStringList> listas[] = {{28, {QStringLiteral("31")}}, {38, {}}};
    // The init-capture gives the lambda an ordinary reference to the structured binding, which not
    // every compiler lets a lambda capture directly.
    for (const auto &[codigo, numeros] : listas)
        abre<TfrmLancServTransp>(codigo, [&, &numeros = numeros](TfrmLancServTransp &f) {
            TDataSet &ds = *f.DataSetEditado();
            QStringList vistos;
            for (ds.First(); !ds.Eof(); ds.Next())
                vistos << valor(ds, "T380_NUM_DOC");
            // Code 38 expects an empty list, so finding document 31 there fails just as missing it
            // under code 28 does.
            EXPECT_EQ(vistos, numeros);
        });
}

// A double click on the group "Documento" shows the dataset's filter expression, as it stands.
TEST_F(Transportes, DuploCliqueNoGrupoDocumentoMostraOFiltro)
{
    abre<TfrmLancServTransp>(38, [&](TfrmLancServTransp &f) {
        ASSERT_EQ(f.GroupBox5->title(), QStringLiteral("Documento"));
        EXPECT_TRUE(f.GroupBox5->isAncestorOf(f.dbeNUM_DOC));
        EXPECT_TRUE(f.GroupBox5->isAncestorOf(f.dlcCOD_MOD));
        TDataSet &ds = *f.DataSetEditado();
        // Only the expression is set, not the switch that applies it; the text alone is what the
        // box must show.
        ds.setFilter(QStringLiteral("T380_IND_OPER = '1'"));
        // Drops earlier boxes, so the count of one below belongs to the double click.
        caixas.clear();
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack and the box is already recorded on return.
        QMouseEvent clique(QEvent::MouseButtonDblClick, QPointF(5, 5), f.GroupBox5->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton,
                           Qt::NoModifier);
        QCoreApplication::sendEvent(f.GroupBox5, &clique);
        // Has to stop the callback when it fails, as the next line indexes the first box.
        ASSERT_EQ(caixas.size(), 1);
        EXPECT_TRUE(caixas[0].endsWith(QStringLiteral("|T380_IND_OPER = '1'"))) << caixas[0].toStdString();
    });
}

// A search key left in the form's catalogue entry must place the dataset on that document when the
// form opens.
TEST_F(Transportes, ResumoENotaDeSaidaLocalizamAoAbrirODocumentoPedido)
{
    QStringList sql;
    // Sequence n becomes document 40 + n: 41 and 42 are model 18 and 43 is model 07, all on the
    // exit side.
    for (int seq = 1; seq <= 3; ++seq)
        sql << QStringLiteral("insert into T380_LANCSERVTRANSP (T000_MOVIMENTO, T001_SEQUENCIAL, T380_IND_OPER, T380_IND_EMIT, "
                              "T380_COD_PART, T380_COD_MOD, T380_COD_SIT, T380_SER, T380_SUB, T380_NUM_DOC, T380_DT_DOC, T380_CFOP, "
                              "T380_COP, T380_VL_CONT) values (%1, %2, 1, 0, '1', '%3', '00', '1', 1, %4, '2024-03-02', 5357, 'SO10', 10)")
                   .arg(m)
                   .arg(seq)
                   .arg(seq == 3 ? QStringLiteral("07") : QStringLiteral("18"))
                   .arg(40 + seq);
    executa(sql);
    // Code 36 asks for the second of its two documents, so simply stopping on the first row would
    // give 41 instead of 42. Code 38 must reach 43.
    const std::pair<double, int> casos[] = {{36, 2}, {38, 3}};
    for (const auto &[codigo, seq] : casos) {
        SCOPED_TRACE(codigo);
        TConfigForm *cfg = catalogo.ResgataForm(codigo);
        ASSERT_NE(cfg, nullptr);
        EXPECT_TRUE(cfg->ExecutarLocate);
        // Field name and value to look for, set before abre because the callback already expects
        // the cursor on the row.
        cfg->ChaveBusca = {QStringLiteral("T001_SEQUENCIAL"), {seq}};
        bool rodou = false;
        abre<TfrmLancServTransp>(codigo, [&, seq = seq](TfrmLancServTransp &f) {
            rodou = true;
            EXPECT_EQ(valor(*f.DataSetEditado(), "T380_NUM_DOC"), QString::number(40 + seq));
        });
        EXPECT_TRUE(rodou);
        // The entry belongs to the catalogue and outlives the form, so the key is emptied to keep
        // a later opening of the same code from searching again.
        cfg->ChaveBusca = {};
    }
}

} // namespace
} // namespace tavir::test
