// The DeSTDA form over a period holding its declaration: the values read and written back, the
// totals of three states, a failed write and a refused validation that leave the tables as they
// were, a blocked period, the Alt keys, the grid's keys, masks and colours, and closing with
// pending edits.

#include "database/datamodules/dm_generico.h"
#include "forms/entry/frm_lancamentos_stda.h"
#include "forms/entry/tests/lancamentos_teste.h"
#include "layout/contexto_zet.h"
#include "periods/matriz_obrigatoriedade.h"
#include "platform/ui/editores_dados.h"
#include "platform/ui/mascara_edicao.h"

#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

namespace tavir::test {
namespace {

// Gives the open period m a small known declaration and drives the real form over it. A test
// usually snapshots the tables with tabelas(), opens the form through abre, types into the form's
// pivot with digita, presses the navigator's handlers, and then compares the screen, the message
// boxes gathered in caixas and a second snapshot. The pivot has one row per state and one value
// column per substitution kind, 0 to 3, while the table T545_GIEFSTDASTUF has one row per state
// and kind. Seeding runs before the form opens, because the module's datasets must be reread
// first.
class DeSTDA : public Lancamentos
{
protected:
    void SetUp() override
    {
        Lancamentos::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here. Going on would run the statements below with no valid period in m.
        if (HasFatalFailure())
            return;
        // MG comes with a zero value so that it still has a row and shows on the screen. The fuels
        // value 25.5 of SP and the 10 of AC are what the footer and the two-period tests count on
        // later.
        QStringList sql = declaracao(m, {{"SP", 0, "100"}, {"SP", 3, "25.5"}, {"AC", 1, "10"}, {"MG", 2, "0"}});
        // The taxpayer's own state becomes MG, which the grid test expects in UFOriginal and in
        // the specially coloured row.
        sql << QStringLiteral("update T101_IDENTIFICACAO set T101_UF = 'MG' where T000_MOVIMENTO = %1").arg(m);
        executa(sql);
        // The statements above go straight to the database, so a dataset that was already open
        // still holds the rows it read before them. Closing and opening makes it read again; a
        // dataset that is missing or closed is skipped.
        for (const char *d : {"CdsIdentificacao", "cdsGIEFSTDADA", "cdsGIEFSTDADAUF", "cdsGIEFSTDAST", "cdsGIEFSTDASTTotalUF", "cdsGIEFSTDASTUF"})
            if (TDataSet *ds = dm->FindComponent(QLatin1String(d)); ds && ds->Active()) {
                ds->Close();
                ds->Open();
            }
    }
    // One substitution value to seed. The value is text pasted unquoted into the statement, so it
    // takes a decimal point ("25.5"), unlike the comma typed on the screen.
    struct TValorST
    {
        const char *uf;
        int tipo;
        const char *valor;
    };
    //! The statements that give period pMov its DeSTDA tables: zero totals, the per-state totals
    //! of SP, AC, MG and BA and the substitution values given.
    static QStringList declaracao(int pMov, std::initializer_list<TValorST> pValores)
    {
        QStringList sql;
        // The deletes come first in the list, so the rows inserted afterwards replace whatever the
        // period had. T541_GIEFSTDADAUF is emptied and gets no row back; the test of the DA values
        // inserts its own.
        for (const char *t : {"T540_GIEFSTDADA", "T541_GIEFSTDADAUF", "T544_GIEFSTDAST", "TA02_GIEFSTDASTTOTALUF", "T545_GIEFSTDASTUF"})
            sql << QStringLiteral("delete from %1 where T000_MOVIMENTO = %2").arg(QLatin1String(t)).arg(pMov);
        // Only the declared total is set to zero here. The fuels total, T544_VL_TOT_ST_COMB, is
        // left out of the insert.
        sql << QStringLiteral("insert into T540_GIEFSTDADA (T000_MOVIMENTO, T001_SEQUENCIAL, T540_VL_TOT_DA) values (%1, 1, 0)").arg(pMov)
            << QStringLiteral("insert into T544_GIEFSTDAST (T000_MOVIMENTO, T001_SEQUENCIAL, T544_VL_TOT_ST_DEC) values (%1, 1, 0)").arg(pMov);
        int inc = 0;
        // Every state starts with the same odd total of 7, so a total that a save did not touch
        // can be told from one it wrote. BA is here but not among the seeded substitution values,
        // which makes it the untouched one. The counter numbers the states 1 to 4 in this order.
        for (const char *uf : {"SP", "AC", "MG", "BA"})
            sql << QStringLiteral("insert into TA02_GIEFSTDASTTOTALUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, TA02_UF, "
                                  "TA02_VL_TOT_ST) values (%1, 1, %2, '%3', 7)")
                       .arg(pMov)
                       .arg(++inc)
                       .arg(QLatin1String(uf));
        // The counter starts again because T545 numbers its own rows from 1, in the order of the
        // values given.
        inc = 0;
        // Each arg call fills the lowest marker still left in the text, so the calls must keep the
        // order of %1 to %5.
        for (const TValorST &v : pValores)
            sql << QStringLiteral("insert into T545_GIEFSTDASTUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T545_UF, T545_IND_TP_ST, "
                                  "T545_VL_TOT_DEC_ST) values (%1, 1, %2, '%3', %4, %5)")
                       .arg(pMov)
                       .arg(++inc)
                       .arg(QLatin1String(v.uf))
                       .arg(v.tipo)
                       .arg(QLatin1String(v.valor));
        return sql;
    }
    //! The DeSTDA tables of a period (the open one unless told), a line per row.
    QStringList tabelas(int pMov = 0)
    {
        // Zero stands for the open period, since a default argument cannot read the member m.
        const int mov = pMov > 0 ? pMov : m;
        // This local name hides the helper of the same name that other tests call directly,
        // because here the period may be another one than m.
        const auto valores = [&](const QString &sql) { return coluna(sql.arg(mov)); };
        // Joining text with a null gives null in SQL, so one empty column would lose the whole
        // line. The coalesce to -1 avoids that and also keeps a null apart from a stored zero.
        // Rows of the state tables are ordered by their increment, so two snapshots can be
        // compared as plain lists.
        return valores(QStringLiteral("select 'T540|' || coalesce(T540_VL_TOT_DA, -1) from T540_GIEFSTDADA where T000_MOVIMENTO = %1")) +
               valores(QStringLiteral("select 'T544|' || coalesce(T544_VL_TOT_ST_DEC, -1) || '|' || coalesce(T544_VL_TOT_ST_COMB, -1) from "
                                      "T544_GIEFSTDAST where T000_MOVIMENTO = %1")) +
               valores(QStringLiteral("select TA02_UF || '|' || coalesce(TA02_VL_TOT_ST, -1) || '|' || coalesce(TA02_VL_TOT_ST_COMB, -1) from "
                                      "TA02_GIEFSTDASTTOTALUF where T000_MOVIMENTO = %1 order by T002_1_INCREMENTO")) +
               valores(QStringLiteral("select T545_UF || '|' || T545_IND_TP_ST || '|' || coalesce(T545_VL_TOT_DEC_ST, -1) from "
                                      "T545_GIEFSTDASTUF where T000_MOVIMENTO = %1 order by T002_1_INCREMENTO"));
    }
    // Walks the pivot from its first row and stops on the state, leaving the cursor there. Callers
    // rely on that position to read or edit the row at once. When the state is absent the result
    // is false and the cursor is at the end.
    static bool vaiPara(TDataSet &p, const char *uf)
    {
        p.First();
        while (!p.Eof()) {
            if (p.FieldByName(QStringLiteral("T545_UF")).AsString() == QLatin1String(uf))
                return true;
            p.Next();
        }
        return false;
    }
    // Types one value the short way, through the dataset instead of the grid's editor, so neither
    // the mask nor the Tab handling takes part. The form must already be in edit. The kind picks
    // the column: kind 3 goes to T545_VL_TOT_DEC_ST_3.
    static void digita(TfrmLancamentosSTDA &f, const char *uf, int tipo, const char *v)
    {
        TDataSet &p = f.cdsSTSubstTrib;
        // A failed assertion here leaves only this helper, not the test that called it; the state
        // is printed to tell which call it was.
        ASSERT_TRUE(vaiPara(p, uf)) << uf;
        p.Edit();
        // The text is completed with decimals first, as the value editors do, so "150" arrives as
        // "150,00".
        p.FieldByName(QStringLiteral("T545_VL_TOT_DEC_ST_%1").arg(tipo)).setAsString(stda::completaDecimais(QLatin1String(v)));
        p.Post();
    }
};

// Follows typed values through the save to the stored totals. SP 40000, AC 30000 and MG 40000 make
// 110000, and the 10000 of fuels in AC brings the declared total to 120000. The fuels are
// therefore counted in the first total and also kept alone in the second.
TEST_F(DeSTDA, LeEGravaOsTresEstadosComOsTotais)
{
    abre<TfrmLancamentosSTDA>(303, [&](TfrmLancamentosSTDA &f) {
        // Lets the work queued by the opening run before anything is read from the screen.
        QApplication::processEvents();
        // Four rows were seeded for three states, and the pivot folds SP's kinds 0 and 3 into one
        // row. BA has only a total, so it is not expected on the screen.
        ASSERT_EQ(f.cdsSTSubstTrib.RecordCount(), 3) << caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(vaiPara(f.cdsSTSubstTrib, "BA"));
        // Alt+C while browsing does nothing.
        EXPECT_TRUE(f.teclaAlt(Qt::Key_C));
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse);
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit) << caixas.join(QLatin1Char('\n')).toStdString();
        // Alt+A while editing does nothing.
        EXPECT_TRUE(f.teclaAlt(Qt::Key_A));
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        digita(f, "SP", 0, "40000");
        // Takes away the 25.5 seeded for SP, which would otherwise enter both totals.
        digita(f, "SP", 3, "0");
        digita(f, "AC", 1, "30000");
        // AC had no stored row of kind 3, so this value makes the save create one instead of
        // changing one.
        digita(f, "AC", 3, "10000");
        digita(f, "MG", 2, "40000");
        // Only the messages of the confirmation should be looked at below.
        caixas.clear();
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        // The notice about the substitution values appears, yet the form is back in browse just
        // above: it informs and does not stop the save.
        EXPECT_TRUE(caixas.join(QLatin1Char('\n')).contains(stda::kAvisoST)) << caixas.join(QLatin1Char('\n')).toStdString();
        QApplication::processEvents();
        EXPECT_EQ(f.dbeTotalST->text(), QStringLiteral("120.000,00"));
    });
    const QStringList t = tabelas();
    // The text of a number joined in SQL depends on the column's scale, so the forms with and
    // without decimals are both accepted.
    EXPECT_TRUE(t.contains(QStringLiteral("T544|120000.00|10000.00")) || t.contains(QStringLiteral("T544|120000|10000")))
        << t.join(QLatin1Char('\n')).toStdString();
    // BA was not typed, so it keeps its 7 and its null fuels total, shown as -1.
    EXPECT_TRUE(t.contains(QStringLiteral("BA|7.00|-1.00")) || t.contains(QStringLiteral("BA|7|-1"))) << t.join(QLatin1Char('\n')).toStdString();
    // Exactly one row of fuels for AC: created by the save, and not twice.
    EXPECT_EQ(t.filter(QStringLiteral("AC|3|")).size(), 1) << t.join(QLatin1Char('\n')).toStdString();
}

// Makes the database itself refuse the save and checks that neither the tables nor what was typed
// is lost.
TEST_F(DeSTDA, GravacaoQueFalhaDeixaAsTabelasComoEstavam)
{
    // The trigger fires on updates only. SP already has a stored row of kind 0, so saving 150 over
    // its 100 is an update and raises the exception.
    executa({QStringLiteral("create exception E_FALHA_TESTE 'falha de teste'"),
             QStringLiteral("create trigger T545_FALHA for T545_GIEFSTDASTUF before update as begin exception E_FALHA_TESTE; end")});
    // Taken after the trigger is in place and before the form opens, as the state the failed save
    // has to give back.
    const QStringList antes = tabelas();
    abre<TfrmLancamentosSTDA>(303, [&](TfrmLancamentosSTDA &f) {
        QApplication::processEvents();
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        digita(f, "SP", 0, "150");
        caixas.clear();
        f.NavItemConfirmarClick();
        EXPECT_TRUE(caixas.join(QLatin1Char('\n')).contains(QStringLiteral("Erro|"))) << caixas.join(QLatin1Char('\n')).toStdString();
        // Still in edit with what was typed.
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        ASSERT_TRUE(vaiPara(f.cdsSTSubstTrib, "SP"));
        // The field gives back the number without the decimals it was typed with, hence "150" and
        // not "150,00".
        EXPECT_EQ(f.cdsSTSubstTrib.FieldByName(QStringLiteral("T545_VL_TOT_DEC_ST_0")).AsString(), QStringLiteral("150"));
        // Leaves the edit state before the form is closed, since closing with pending edits asks
        // for a confirmation.
        f.NavItemCancelarClick();
    });
    EXPECT_EQ(tabelas(), antes);
}

// A validation whose records hold a line the layout does not know, inside the document.
class ContextoRecusa : public TGenericContextoValidacao
{
public:
    // No application context is handed to the base, as the only method replaced here builds its
    // records without one.
    ContextoRecusa() : TGenericContextoValidacao(nullptr) {}
    // Takes the place of the generation of records and ignores both arguments. Whatever was typed
    // on the form, the validation receives the same single line.
    void preparaRegistrosSTDA(const QString &, bool) override
    {
        ++chamadas;
        Registros = {QStringLiteral("|X999|1|")};
        // Start and end both point at record 1, so the document is just that line and it falls
        // within the range validated.
        NoRegistroInicioDoc = 1;
        NoRegistroFimDoc = 1;
    }
    // Counts the calls, so the test can tell that the confirmation really went through this
    // context, and only once.
    int chamadas = 0;
};

// The message that goes with a refused validation. Tests look for it inside the joined boxes, so
// other text around it does not matter.
const QString kCriticas = QStringLiteral("Preenchimento incorreto dos campos.\r\nVerifique a guia Erros de Validação.");

// Checks the two halves of a refusal: the confirmation keeps the edit open with the typed values
// and untouched tables, and the cancellation afterwards brings back the stored ones. It also
// checks that the shared matrix of obligations is loaded again on the way.
TEST_F(DeSTDA, ValidacaoRecusadaECanceladaDeixaTudoComoEstava)
{
    const QStringList antes = tabelas();
    // With an empty snapshot the comparisons below would pass without proving anything.
    ASSERT_FALSE(antes.isEmpty());
    ContextoRecusa recusa;
    // The period declares the DeSTDA: the obligation's record lists come back after the validation.
    dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade = QLatin1Char('S');
    // The matrix is a single shared instance, so the test first loads it and makes sure that G600
    // is known. Only then does losing and regaining that record mean something.
    TMatrizObrigatoriedade &matriz = TMatrizObrigatoriedade::obtemInstancia();
    matriz.carregaRegistrosObrigatoriedade(*dm->Contexto());
    ASSERT_TRUE(matriz.RegistroValido(TObrigatoriedadeValidacao::ovSTDA, QStringLiteral("G600")));
    abre<TfrmLancamentosSTDA>(303, [&](TfrmLancamentosSTDA &f) {
        QApplication::processEvents();
        // The form keeps a plain pointer to a local object. It is declared outside the call so
        // that it outlives the form's use of it, and the pointer is cleared before the block ends.
        f.Edicao.ContextoValidacaoProprio = &recusa;
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        digita(f, "SP", 0, "40000");
        digita(f, "MG", 2, "70000");
        // Loads an empty list, which wipes the record lists. G600 can be valid again after the
        // confirmation only if the validation's path loaded them anew.
        matriz.carregaRegistrosObrigatoriedade(std::vector<std::pair<QString, QString>>{});
        ASSERT_FALSE(matriz.RegistroValido(TObrigatoriedadeValidacao::ovSTDA, QStringLiteral("G600")));
        caixas.clear();
        f.NavItemConfirmarClick();
        EXPECT_EQ(recusa.chamadas, 1);
        EXPECT_TRUE(matriz.RegistroValido(TObrigatoriedadeValidacao::ovSTDA, QStringLiteral("G600")));
        // Refused: the critiques shown, the tables untouched, the form in edit with what was typed.
        EXPECT_TRUE(caixas.join(QLatin1Char('\n')).contains(kCriticas)) << caixas.join(QLatin1Char('\n')).toStdString();
        // The tab of validation errors has to be visible, since the message sends the user to it.
        EXPECT_TRUE(f.PgcPage->isTabVisible(f.PgcPage->indexOf(f.Edicao.TshErrosValidacao)));
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        EXPECT_EQ(tabelas(), antes);
        ASSERT_TRUE(vaiPara(f.cdsSTSubstTrib, "MG"));
        // Currency holds a scaled integer, so building the expected value from the scale compares
        // exactly, with no rounding of a double.
        EXPECT_EQ(f.cdsSTSubstTrib.FieldByName(QStringLiteral("T545_VL_TOT_DEC_ST_2")).AsCurrency(), Currency::fromScaled(70000LL * Currency::kScale));
        // Cancel: the typed values dropped, the pivot read again from the tables.
        f.NavItemCancelarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse);
        // Cancelling must also close the grid to typing, not just change the state of the dataset.
        EXPECT_EQ(f.dbgSTSubstitutoTributario->editTriggers(), QAbstractItemView::NoEditTriggers);
        ASSERT_TRUE(vaiPara(f.cdsSTSubstTrib, "SP"));
        // The 40000 typed is gone and the seeded 100 is back; MG returns to its zero in the same
        // way below.
        EXPECT_EQ(f.cdsSTSubstTrib.FieldByName(QStringLiteral("T545_VL_TOT_DEC_ST_0")).AsCurrency(), Currency::fromScaled(100LL * Currency::kScale));
        ASSERT_TRUE(vaiPara(f.cdsSTSubstTrib, "MG"));
        EXPECT_TRUE(f.cdsSTSubstTrib.FieldByName(QStringLiteral("T545_VL_TOT_DEC_ST_2")).AsCurrency() == Currency{});
        f.Edicao.ContextoValidacaoProprio = nullptr;
    });
    EXPECT_EQ(tabelas(), antes);
}

// Tries both sides of the limit for the DA total: 10000 exactly gives no notice, 10000,01 gives
// it. In both cases the form ends in browse and the value is stored.
TEST_F(DeSTDA, AvisoDoDASoAcimaDeDezMilESalvaMesmoAssim)
{
    // A registration as substitute in another state: the DA values are typed too.
    executa({QStringLiteral("delete from T121_INSCRICOESSUBSTITUTAS where T000_MOVIMENTO = %1").arg(m),
             QStringLiteral("insert into T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO, T001_SEQUENCIAL, T121_UF, T121_IE_ST) values (%1, 1, 'BA', "
                            "'123456789')")
                 .arg(m),
             QStringLiteral("insert into T541_GIEFSTDADAUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T541_IND_SIT, "
                            "T541_VL_TOT_DA_ANTC) values (%1, 1, 1, 0, 0)")
                 .arg(m)});
    // Both tables were changed behind the module's back, so their open datasets are read again
    // before the form looks at them.
    for (const char *d : {"CdsInscricoesSubstitutas", "cdsGIEFSTDADAUF"})
        if (TDataSet *ds = dm->FindComponent(QLatin1String(d)); ds && ds->Active()) {
            ds->Close();
            ds->Open();
        }
    const struct
    {
        const char *digitado;
        bool avisa;
        const char *gravado;
    } casos[] = {{"10000", false, "10000"}, {"10000,01", true, "10000.01"}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.digitado);
        abre<TfrmLancamentosSTDA>(303, [&](TfrmLancamentosSTDA &f) {
            QApplication::processEvents();
            f.NavItemAlterarClick();
            ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
            // The editor is enabled only with the registration inserted above. Checking it first
            // keeps a missing registration from looking like an error of the limit.
            ASSERT_TRUE(f.dbeAtFix->isEnabled()) << "no registration as substitute";
            // The other DA values are zero, so this one alone makes up the total compared below.
            // In the second round it replaces the 10000 saved by the first.
            f.cdsICMSEntrada.FieldByName(QStringLiteral("T541_VL_TOT_DA_ANTC_0")).setAsString(QLatin1String(c.digitado));
            caixas.clear();
            f.NavItemConfirmarClick();
            const QString vistas = caixas.join(QLatin1Char('\n'));
            EXPECT_EQ(vistas.contains(stda::kAvisoDA), c.avisa) << vistas.toStdString();
            // Being back in browse shows that the notice does not hold the save.
            EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << vistas.toStdString();
        });
        const QStringList t540 = valores(QStringLiteral("select T540_VL_TOT_DA from T540_GIEFSTDADA where T000_MOVIMENTO = %1"));
        ASSERT_EQ(t540.size(), 1);
        EXPECT_DOUBLE_EQ(t540.first().toDouble(), QString::fromLatin1(c.gravado).toDouble());
    }
}

// A period whose file brought no DeSTDA totals (no G620 row): "Alterar" and "Confirmar" write the
// substitution totals' row with its key, as the period's skeleton has it (operation 1, issuer 0);
// without it the installed layout refuses the row ("IND_OPER: Este campo deve ser preenchido").
TEST_F(DeSTDA, SemTotaisDoArquivoGravaALinhaDaSubstituicaoComASuaChave)
{
    executa({QStringLiteral("delete from T544_GIEFSTDAST where T000_MOVIMENTO = %1").arg(m)});
    // Without reading again, the dataset would still show the row just deleted and the form would
    // change it instead of creating it.
    if (TDataSet *ds = dm->FindComponent(QStringLiteral("cdsGIEFSTDAST")); ds && ds->Active()) {
        ds->Close();
        ds->Open();
    }
    abre<TfrmLancamentosSTDA>(303, [&](TfrmLancamentosSTDA &f) {
        QApplication::processEvents();
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        caixas.clear();
        // Nothing is typed between the two clicks, so the row must come from the form itself and
        // not from an edited value.
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(caixas.join(QLatin1Char('\n')).contains(kCriticas)) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    const QStringList t544 = valores(QStringLiteral("select T544_IND_OPER || '|' || T544_IND_EMIT || '|' || T544_VL_TOT_ST_DEC from "
                                                    "T544_GIEFSTDAST where T000_MOVIMENTO = %1"));
    // One row only: confirming has to create the missing row without duplicating it.
    ASSERT_EQ(t544.size(), 1);
    EXPECT_TRUE(t544.first().startsWith(QStringLiteral("1|0|"))) << t544.first().toStdString();
}

// Both ways into editing, the navigator and Alt+A, have to give the message and leave every
// dataset checked here in browse.
TEST_F(DeSTDA, PeriodoBloqueadoRecusaAEdicaoComAMensagem)
{
    const QStringList antes = tabelas();
    abre<TfrmLancamentosSTDA>(303, [&](TfrmLancamentosSTDA &f) {
        QApplication::processEvents();
        // The flag is raised after the form has opened, so the refusal has to come from a check
        // made when the edit is asked for.
        dm->ContextoAplicacao()->DadosMovimento().MovimentoBloqueado = true;
        for (bool pelaTecla : {false, true}) {
            SCOPED_TRACE(pelaTecla);
            caixas.clear();
            if (pelaTecla)
                EXPECT_TRUE(f.teclaAlt(Qt::Key_A));
            else
                f.NavItemAlterarClick();
            // Exactly one box each time; a second one would mean the block was reported twice for
            // a single request.
            ASSERT_EQ(caixas.size(), 1);
            EXPECT_TRUE(caixas.first().contains(QStringLiteral("Este Movimento está bloqueado para edição"))) << caixas.first().toStdString();
            EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse);
            EXPECT_EQ(f.dbgSTSubstitutoTributario->editTriggers(), QAbstractItemView::NoEditTriggers);
            // The form's own tables are asked for here, not the fixture's snapshot of the same
            // name. The cast gives the list a single element type.
            for (TDataSet *d : {f.tabelas().da, f.tabelas().st, static_cast<TDataSet *>(&f.cdsSTSubstTrib)}) {
                ASSERT_NE(d, nullptr);
                EXPECT_EQ(d->State(), TDataSetState::dsBrowse) << d->Name().toStdString();
            }
        }
        // Put back before the form closes, so the closing and the rest of the test see an ordinary
        // period.
        dm->ContextoAplicacao()->DadosMovimento().MovimentoBloqueado = false;
    });
    EXPECT_EQ(tabelas(), antes);
}

// Tries the two masks on the same texts and then checks which editor carries which. Up to thirteen
// digits before the comma and two after it pass; a thousands point, a sign or a letter is refused
// at once.
TEST_F(DeSTDA, MascarasDosValores)
{
    // Only the value mask gets a function to complete the text. The two also differ in "150,": the
    // value mask takes it as finished, the total mask still waits for a decimal.
    TMascaraRegular valor(TfrmLancamentosSTDA::kMascaraValor, stda::completaDecimais);
    TMascaraRegular total(TfrmLancamentosSTDA::kMascaraTotal);
    // Intermediate lets the typing go on but does not count as a finished text, while Invalid
    // blocks the key. That is why "150" alone is intermediate: it still lacks its comma.
    const struct
    {
        const char *texto;
        QValidator::State valor, total;
    } casos[] = {
        {"150", QValidator::Intermediate, QValidator::Intermediate},
        {"150,", QValidator::Acceptable, QValidator::Intermediate},
        {"150,5", QValidator::Acceptable, QValidator::Acceptable},
        {"150,55", QValidator::Acceptable, QValidator::Acceptable},
        {"150,555", QValidator::Invalid, QValidator::Invalid},
        {"1234567890123,00", QValidator::Acceptable, QValidator::Acceptable},
        {"12345678901234,00", QValidator::Invalid, QValidator::Invalid},
        {"1.500,00", QValidator::Invalid, QValidator::Invalid},
        {"-5,00", QValidator::Invalid, QValidator::Invalid},
        {"12a", QValidator::Invalid, QValidator::Invalid},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.texto);
        QString t = QString::fromUtf8(c.texto);
        int pos = 0;
        EXPECT_EQ(valor.validate(t, pos), c.valor);
        EXPECT_EQ(total.validate(t, pos), c.total);
    }
    QString t = QStringLiteral("150");
    // What an editor does with an unfinished text when it is left: "150" is completed to a text
    // the mask accepts.
    valor.fixup(t);
    EXPECT_EQ(t, QStringLiteral("150,00"));
    abre<TfrmLancamentosSTDA>(303, [&](TfrmLancamentosSTDA &f) {
        for (TDBEdit *e : {f.dbeAtFix, f.dbeUsoECon, f.dbeCEncer, f.dbeSEncer, f.dbeTotalST}) {
            // Inside these blocks m is the validator and hides the fixture's period number.
            auto *m = dynamic_cast<const TMascaraRegular *>(e->validator());
            ASSERT_NE(m, nullptr) << e->objectName().toStdString();
            EXPECT_EQ(m->expressao(), TfrmLancamentosSTDA::kMascaraValor);
        }
        auto *m = dynamic_cast<const TMascaraRegular *>(f.dbeVl_Rec->validator());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->expressao(), TfrmLancamentosSTDA::kMascaraTotal);
    });
}

// Goes through the grid as a user would, in an order that matters: colours while browsing, no
// editor while browsing, then the editing itself with its mask, the Tab key and the footer.
TEST_F(DeSTDA, GradeDigitaPelaMascaraTabNosCombustiveisEPintaAUFDoContribuinte)
{
    abre<TfrmLancamentosSTDA>(303, [&](TfrmLancamentosSTDA &f) {
        QApplication::processEvents();
        QTableView &g = *f.dbgSTSubstitutoTributario;
        QAbstractItemModel &mod = *g.model();
        // The cell's editor open, the closed ones gone.
        const auto editorAberto = [&g]() -> QLineEdit * {
            // Qt frees a closed editor with deleteLater, so it may still be a child of the grid
            // for a while. Delivering the pending deletions first keeps findChild from returning
            // an editor that is already closed.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return g.findChild<QLineEdit *>();
        };
        ASSERT_EQ(f.UFOriginal, QStringLiteral("MG"));
        // Rows in the state order: AC, MG, SP.
        ASSERT_EQ(mod.rowCount(), 3);
        ASSERT_EQ(mod.index(1, f.colunaUF()).data().toString(), QStringLiteral("MG"));
        // Row 1 is MG, the taxpayer's state, in the order asserted above.
        EXPECT_TRUE(f.linhaDaUFOriginal(1));
        EXPECT_FALSE(f.linhaDaUFOriginal(0));
        // The taxpayer's row painted apart; a selected cell blue with white text.
        g.resize(900, 300);
        g.clearSelection();
        // With no current cell, the only highlight in the picture is that of the cell selected
        // next.
        g.setCurrentIndex(QModelIndex());
        g.selectionModel()->select(mod.index(2, f.colunaValor(1)), QItemSelectionModel::Select);
        const QImage img = g.viewport()->grab().toImage();
        const auto cor = [&](int l, int c) {
            const QRect r = g.visualRect(mod.index(l, c));
            // Samples a point just inside the left edge at half height, away from the cell's
            // border.
            return img.pixelColor(r.left() + 2, r.center().y());
        };
        EXPECT_EQ(cor(1, f.colunaValor(0)), TfrmLancamentosSTDA::kCorUFOriginal);
        // A row of another state must differ, otherwise a grid painted wholly in that colour would
        // pass.
        EXPECT_NE(cor(0, f.colunaValor(0)), TfrmLancamentosSTDA::kCorUFOriginal);
        EXPECT_EQ(cor(2, f.colunaValor(1)), TfrmLancamentosSTDA::kCorSelecao);
        // The UF editor, disabled, in the same colour as the row.
        EXPECT_FALSE(f.dbeUF->isEnabled());
        EXPECT_EQ(f.dbeUF->text(), QStringLiteral("MG"));
        EXPECT_EQ(f.dbeUF->palette().color(QPalette::Disabled, QPalette::Base), TfrmLancamentosSTDA::kCorUFOriginal);
        g.clearSelection();

        // Browsing: no editor opens.
        g.setCurrentIndex(mod.index(0, f.colunaValor(3)));
        g.edit(g.currentIndex());
        EXPECT_EQ(editorAberto(), nullptr);
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        EXPECT_FALSE(f.dbeUF->isEnabled());
        EXPECT_EQ(f.dbeUF->palette().color(QPalette::Disabled, QPalette::Base), TfrmLancamentosSTDA::kCorUFOriginal);
        // The UF is not typed.
        g.setCurrentIndex(mod.index(0, f.colunaUF()));
        // Even in edit the state column opens no editor, because the state identifies the row.
        g.edit(g.currentIndex());
        EXPECT_EQ(editorAberto(), nullptr);
        // "150" typed in the fuels column of AC: stored as 150,00; Tab goes to MG's first value.
        g.setCurrentIndex(mod.index(0, f.colunaValor(3)));
        g.edit(g.currentIndex());
        auto *ed = editorAberto();
        ASSERT_NE(ed, nullptr);
        EXPECT_TRUE(f.EditandoGrid);
        EXPECT_TRUE(f.focadoInic);
        // The editor the grid creates must carry the mask, or the text would not be completed on
        // leaving.
        ASSERT_NE(dynamic_cast<const TMascaraRegular *>(ed->validator()), nullptr);
        // Selecting all first makes the inserted text replace the cell's old value instead of
        // joining it.
        ed->selectAll();
        ed->insert(QStringLiteral("150"));
        // The key goes straight to the open editor, which has to store the value and move on. Kind
        // 3 is the last value column, so the next cell is in the row below.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(ed, &tab);
        QApplication::processEvents();
        EXPECT_FALSE(f.focadoInic);
        EXPECT_EQ(g.currentIndex(), mod.index(1, f.colunaValor(0)));
        ASSERT_TRUE(vaiPara(f.cdsSTSubstTrib, "AC"));
        EXPECT_EQ(f.cdsSTSubstTrib.FieldByName(QStringLiteral("T545_VL_TOT_DEC_ST_3")).AsCurrency(), Currency::fromScaled(150LL * Currency::kScale));
        // The footer sums each kind: SP's 25,50 and AC's 150,00 of fuels; nothing under the UF.
        EXPECT_EQ(f.textoRodapeST(f.colunaValor(3)), QStringLiteral("175,50"));
        // Only SP has a value of kind 0, so the footer shows its 100,00.
        EXPECT_EQ(f.textoRodapeST(f.colunaValor(0)), QStringLiteral("100,00"));
        EXPECT_TRUE(f.textoRodapeST(f.colunaUF()).isEmpty());
        // Tab on the last row's fuels cell goes back to the first row.
        g.setCurrentIndex(mod.index(2, f.colunaValor(3)));
        // The first Tab left this flag false, so it is set by hand before the key is sent, this
        // time to the grid itself with no editor opened by the test.
        f.focadoInic = true;
        QKeyEvent tab2(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(&g, &tab2);
        EXPECT_EQ(g.currentIndex(), mod.index(0, f.colunaValor(0)));
        f.NavItemCancelarClick();
    });
}

// Answers yes to the question on closing, twice: once with a validation that refuses and once with
// one that saves. Only the second may close the form.
TEST_F(DeSTDA, FecharComEdicaoPendenteConfirmaESoFechaQuandoGravou)
{
    const QStringList antes = tabelas();
    ContextoRecusa recusa;
    // Refused: the form stays open, in edit, the tables as they were.
    abre<TfrmLancamentosSTDA>(303, [&](TfrmLancamentosSTDA &f) {
        QApplication::processEvents();
        f.Edicao.ContextoValidacaoProprio = &recusa;
        f.NavItemAlterarClick();
        digita(f, "SP", 0, "150");
        caixas.clear();
        // The answer prepared for the confirmation box that close() brings up.
        respostas = {TRespostaMensagem::Sim};
        f.close();
        // A refused save has to cancel the closing too, otherwise the typed value would vanish
        // with the window.
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(caixas.join(QLatin1Char('\n')).contains(kCriticas)) << caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        EXPECT_EQ(tabelas(), antes);
        f.Edicao.ContextoValidacaoProprio = nullptr;
        // Drops the typed value, so the form can end this block without asking again.
        f.NavItemCancelarClick();
    });
    EXPECT_EQ(tabelas(), antes);
    // Saved: the form closes with the value written.
    bool fechou = false;
    abre<TfrmLancamentosSTDA>(303, [&](TfrmLancamentosSTDA &f) {
        QApplication::processEvents();
        f.NavItemAlterarClick();
        digita(f, "SP", 0, "150");
        caixas.clear();
        respostas = {TRespostaMensagem::Sim};
        f.close();
        // Kept in a variable outside the block, which starts false, so the check below also fails
        // if the block never got this far.
        fechou = !f.isVisible();
        EXPECT_TRUE(caixas.join(QLatin1Char('\n')).contains(QStringLiteral("Confirma Alteração"))) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_TRUE(fechou);
    // The line looks like "SP|0|150.00" and its third part is the value. With no such line,
    // value(0) gives an empty text, which reads as 0 and fails the comparison.
    EXPECT_EQ(tabelas().filter(QStringLiteral("SP|0|")).value(0).section(QLatin1Char('|'), 2).toDouble(), 150.0)
        << tabelas().join(QLatin1Char('\n')).toStdString();
}

// Two taxpayers' periods of one month in one database: what is typed on the DeSTDA screen of one
// period never shows on the other's screen nor lands in its tables, whichever was opened first.
TEST_F(DeSTDA, ValorDigitadoNumPeriodoNaoChegaAoDoOutroContribuinte)
{
    // The second taxpayer needs its own registration and a profile covering the month before a
    // period can be created for it.
    executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, CNPJ, IE, UF, COD_MUN, ENDE, NUM, BAIRRO, CEP, "
                            "IND_PETR, IND_IMUN, IND_ISS, IND_ICMS) values (2, 'Comercial Paulista Ltda', '11444777000161', "
                            "'110042490114', 'SP', 3550308, 'Rua Direita', '5', 'Sé', 1002000, 0, 1, 1, 0)"),
             QStringLiteral("insert into PERFIL (CODIGO_PERFIL, CONTRIBUINTE, PERFIL, DATA_INICIAL, DATA_FINAL, COD_BF_ICMS, PRF_ICMS, "
                            "PRF_ISS, PRF_RIDF, PRF_LMC, PRF_RV, PRF_RUDF, PRF_RI) values "
                            "(1002, 2, 'f', '2024-03-01', '2024-03-31', 0, 2, 9, 1, 1, 1, 1, 1)")});
    // The open period is closed before another one is created and opened.
    motor->FecharMovimento();
    TNovoMovimento d = novo();
    d.Contribuinte = 2;
    const int m2 = motor->criarMovimento(d);
    ASSERT_GT(m2, 0);
    // Four zero rows of one state make a single row on the screen, so anything else seen there
    // comes from the other period.
    QStringList sql = declaracao(m2, {{"SP", 0, "0"}, {"SP", 1, "0"}, {"SP", 2, "0"}, {"SP", 3, "0"}});
    sql << QStringLiteral("update T101_IDENTIFICACAO set T101_UF = 'SP' where T000_MOVIMENTO = %1").arg(m2);
    executa(sql);
    // Taken before anything is typed in the first period, to prove later that nothing leaked into
    // this one.
    const QStringList doOutro = tabelas(m2);
    // Gives -1 when the state is not on the screen, so an absent row is not taken for a zero
    // value.
    const auto valorNaTela = [](TfrmLancamentosSTDA &f, const char *uf, int tipo) {
        return vaiPara(f.cdsSTSubstTrib, uf) ? f.cdsSTSubstTrib.FieldByName(QStringLiteral("T545_VL_TOT_DEC_ST_%1").arg(tipo)).AsCurrency().toDouble()
                                             : -1.0;
    };
    // A whole visit to the form: open, type one value, confirm, close. Each call builds the form
    // anew over the period that is open at that moment.
    const auto digitaEConfirma = [&](const char *uf, int tipo, const char *v) {
        abre<TfrmLancamentosSTDA>(303, [&](TfrmLancamentosSTDA &f) {
            QApplication::processEvents();
            f.NavItemAlterarClick();
            ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit) << caixas.join(QLatin1Char('\n')).toStdString();
            digita(f, uf, tipo, v);
            caixas.clear();
            f.NavItemConfirmarClick();
            EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
    };

    // The first taxpayer's period: SP 4.500,00 typed there stays there.
    ASSERT_TRUE(motor->AbrirMovimento(m));
    digitaEConfirma("SP", 0, "4500");
    const QStringList doPrimeiro = tabelas(m);
    EXPECT_EQ(doPrimeiro.filter(QStringLiteral("SP|0|")).value(0).section(QLatin1Char('|'), 2).toDouble(), 4500.0)
        << doPrimeiro.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(tabelas(m2), doOutro) << tabelas(m2).join(QLatin1Char('\n')).toStdString();

    // The other taxpayer's period: its own rows on the screen; what is typed lands there only.
    motor->FecharMovimento();
    ASSERT_TRUE(motor->AbrirMovimento(m2));
    abre<TfrmLancamentosSTDA>(303, [&](TfrmLancamentosSTDA &f) {
        QApplication::processEvents();
        // One row, SP. The AC and MG rows of the first period would make it three.
        EXPECT_EQ(f.cdsSTSubstTrib.RecordCount(), 1);
        EXPECT_EQ(valorNaTela(f, "SP", 0), 0.0);
        EXPECT_EQ(valorNaTela(f, "AC", 1), -1.0);
        EXPECT_EQ(f.dbeTotalST->text(), QStringLiteral("0,00"));
    });
    // A kind that was not typed in the first period, so a mix-up would show in either direction.
    digitaEConfirma("SP", 1, "321");
    EXPECT_EQ(tabelas(m), doPrimeiro) << tabelas(m).join(QLatin1Char('\n')).toStdString();
    const QStringList outroDepois = tabelas(m2);
    EXPECT_EQ(outroDepois.filter(QStringLiteral("SP|1|")).value(0).section(QLatin1Char('|'), 2).toDouble(), 321.0)
        << outroDepois.join(QLatin1Char('\n')).toStdString();
    // The 4500 typed for the same state and kind in the first period must not appear here.
    EXPECT_EQ(outroDepois.filter(QStringLiteral("SP|0|")).value(0).section(QLatin1Char('|'), 2).toDouble(), 0.0)
        << outroDepois.join(QLatin1Char('\n')).toStdString();

    // Back in the first period: its own values, none of the other's.
    motor->FecharMovimento();
    ASSERT_TRUE(motor->AbrirMovimento(m));
    abre<TfrmLancamentosSTDA>(303, [&](TfrmLancamentosSTDA &f) {
        QApplication::processEvents();
        // Reads the three cells that matter: the 4500 saved, a kind 1 without the other period's
        // 321, and the seeded 10 of AC.
        EXPECT_EQ(valorNaTela(f, "SP", 0), 4500.0);
        EXPECT_EQ(valorNaTela(f, "SP", 1), 0.0);
        EXPECT_EQ(valorNaTela(f, "AC", 1), 10.0);
    });
    EXPECT_EQ(tabelas(m), doPrimeiro) << tabelas(m).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(tabelas(m2), outroDepois) << tabelas(m2).join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace tavir::test
