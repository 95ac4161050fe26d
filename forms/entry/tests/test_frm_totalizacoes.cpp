// The views of what the apurações were computed from, over a period holding summary-map rows,
// values by CFOP and origin or destination, and ledger documents: the closing when the
// calculations fail, the side each row is listed on, and documents of equal listed values.

#include "forms/entry/frm_cfop_diario.h"
#include "forms/entry/frm_gief.h"
#include "forms/entry/frm_lancamentos_stda.h"
#include "forms/entry/frm_totalizacoes.h"
#include "platform/ui/editores_dados.h"
#include "forms/entry/tests/lancamentos_teste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeView>

#include <cstdlib>

namespace tavir::test {
namespace {

// Whether a grid lists that text in one of its cells, every group expanded.
bool listaTexto(TGradeAgrupada &g, const QString &pTexto)
{
    // The match is on a whole cell, case included: "SV10" does not match a cell reading "SV10 -
    // Vendas".
    for (const QStringList &l : g.linhasExportacao())
        if (l.contains(pTexto))
            return true;
    return false;
}

// Rebuilds the same small period before each test, so the tests can assert exact counts and sums.
// Every amount is chosen to tell sides apart: 100 and 50 against 70 in the summary map, for
// example.
class Totalizacoes : public Lancamentos
{
protected:
    // Collects all statements in one list and runs them in order: the two period rows first, then
    // the deletes, then the new rows.
    void SetUp() override
    {
        Lancamentos::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the code below would go on with a base that is half set up.
        if (HasFatalFailure())
            return;
        // The lambda reads the flag when it is called, not now, so a test can still set calculosOk
        // to false after SetUp has run.
        catalogo.ExecutaCalculosAutomaticos = [this] { return calculosOk; };
        // The two period rows may already be there. Update or insert with a matching clause leaves
        // exactly one row with sequence 1 in either case, where a plain insert could fail on a
        // repeated key.
        QStringList sql{QStringLiteral("update or insert into T382_ICMSPERIODOAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL) values (%1, 1) "
                                       "matching (T000_MOVIMENTO, T001_SEQUENCIAL)")
                            .arg(m),
                        QStringLiteral("update or insert into T390_IPIPERIODOAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL) values (%1, 1) "
                                       "matching (T000_MOVIMENTO, T001_SEQUENCIAL)")
                            .arg(m)};
        // Rows left in these tables for this period would change the counts and footers the tests
        // compare, so all of them are emptied, including the ledger tables that only some tests
        // fill.
        for (const char *t : {"T383_ICMSMAPARESUMO", "T384_ICMSVALORCFOP", "T385_ICMSVALORENTRADASAIDA", "T392_IPIVALORCFOP",
                              "T393_IPITOTALENTRADASAIDA", "T370_LANCNF", "T378_LANCNFFORNECIMENTO", "T380_LANCSERVTRANSP",
                              "T372_LANCNFVC", "T376_LANCMR", "T381_LANCBILHETE", "T374_LANCCFREDUCAOZ"})
            sql << QStringLiteral("delete from %1 where T000_MOVIMENTO = %2").arg(QLatin1String(t)).arg(m);
        // One counter serves all the tables, so numbers do not restart per table: the summary map
        // gets 1 to 3 and the CFOP rows go on from 4.
        int inc = 0;
        // Queues an insert without running it. The first arg call fills %1 and %2 together with
        // the table and field names, then the period, the counter and the values follow. The
        // values go in last, so a percent sign in them would not be taken for a placeholder.
        const auto linha = [&](const char *pTabela, const char *pCampos, const QString &pValores) {
            sql << QStringLiteral("insert into %1 (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, %2) values (%3, 1, %4, %5)")
                       .arg(QLatin1String(pTabela), QLatin1String(pCampos))
                       .arg(m)
                       .arg(++inc)
                       .arg(pValores);
        };
        // Summary map: two entries of one kind, one exit.
        linha("T383_ICMSMAPARESUMO", "T383_IND_MRO, T383_IND_OPER, T383_COP, T383_VL_CONT", QStringLiteral("0, 0, 'EA10', 100"));
        linha("T383_ICMSMAPARESUMO", "T383_IND_MRO, T383_IND_OPER, T383_COP, T383_VL_CONT", QStringLiteral("0, 0, 'EC10', 50"));
        // The one row with T383_IND_OPER 1, so it is the whole exits side and its footer is 70.
        linha("T383_ICMSMAPARESUMO", "T383_IND_MRO, T383_IND_OPER, T383_COP, T383_VL_CONT", QStringLiteral("1, 1, 'SV10', 70"));
        // Values by CFOP, around the border of 5000; totals around the border of 5.
        for (int cfop : {1102, 4999, 5000, 5102})
            linha("T384_ICMSVALORCFOP", "T384_CFOP, T384_VL_CONT", QString::number(cfop) + QStringLiteral(", 10"));
        // Indicators 1 and 4 must land among the entries, 5 and 6 among the exits. All four carry
        // the same value, so only the indicator tells them apart.
        for (int tot : {1, 4, 5, 6})
            linha("T385_ICMSVALORENTRADASAIDA", "T385_IND_TOT, T385_VL_CONT", QString::number(tot) + QStringLiteral(", 20"));
        // One row falls on each side, both with the value 30, which the filter in the IPI test
        // relies on.
        for (int cfop : {2102, 5000})
            linha("T392_IPIVALORCFOP", "T392_CFOP, T392_VL_CONT", QString::number(cfop) + QStringLiteral(", 30"));
        for (int tot : {4, 5})
            linha("T393_IPITOTALENTRADASAIDA", "T393_IND_TOT, T393_VL_CONT", QString::number(tot) + QStringLiteral(", 40"));
        // Nothing has reached the database before this call, so the queue must be complete here.
        executa(sql);
    }

    //! The values of a field over the rows of a dataset, in order.
    static QStringList valoresDe(TDataSet &ds, const char *pCampo)
    {
        // The walk uses the dataset's own cursor and sees only the rows its current filter lets
        // through. The caller's position is lost.
        QStringList r;
        ds.First();
        while (!ds.Eof()) {
            r << ds.FieldByName(QLatin1String(pCampo)).AsString();
            ds.Next();
        }
        // Leaves the cursor on the first row, so a caller can read fields straight away instead of
        // standing at the end.
        ds.First();
        return r;
    }

    // What the calculation callback set in SetUp answers. It must be changed before a form is
    // opened and painted.
    bool calculosOk = true;
};

// Opens three forms with the calculations failing and expects each to close itself once painted,
// then shows that an entry list ignores the same failure.
TEST_F(Totalizacoes, FechamNoPrimeiroPaintQuandoOsCalculosFalham)
{
    calculosOk = false;
    for (double codigo : {53.0, 55.0, 58.0}) {
        SCOPED_TRACE(codigo);
        // The script is queued before AbrirForm, which hands it the window it opens. It has to be
        // in place first because control comes back here only after the form has been dealt with.
        catalogo.roteiros.push_back([](QWidget &w) {
            auto *f = dynamic_cast<TfrmTotalizacao *>(&w);
            ASSERT_NE(f, nullptr) << w.metaObject()->className();
            // repaint paints at once, and processEvents then lets queued work run, such as a close
            // posted from the paint. Checking visibility before both would look at a form that has
            // not had its chance to close.
            f->repaint();
            QApplication::processEvents();
            EXPECT_TRUE(f->CalculosFalharam());
            EXPECT_FALSE(f->isVisible());
        });
        catalogo.AbrirForm(codigo, 0, nullptr, nullptr);
        // An empty queue shows the script was taken up. Without this check a code that opened no
        // form would pass, since none of the expectations inside would have run.
        EXPECT_TRUE(catalogo.roteiros.empty());
    }
    // The entry lists run no calculation.
    abre<TfrmLancamentoICMSIPI>(87, [&](TfrmLancamentoICMSIPI &f) {
        // calculosOk is still false here, so the form staying visible shows that it does not
        // depend on the callback's answer.
        f.repaint();
        QApplication::processEvents();
        EXPECT_FALSE(f.CalculosFalharam());
        EXPECT_TRUE(f.isVisible());
    });
}

// Checks how the three summary-map rows are split into sides, grouped and summed, and that the
// form is for viewing only.
TEST_F(Totalizacoes, MapaResumoSeparaEntradasESaidasEmGrupos)
{
    abre<TfrmICMSMapaResumo>(53, [&](TfrmICMSMapaResumo &f) {
        f.repaint();
        QApplication::processEvents();
        // Stops here if the calculations failed, as the checks below need a form that is open with
        // its grids filled.
        ASSERT_FALSE(f.CalculosFalharam());
        ASSERT_NE(f.GrdEntradas, nullptr);
        // The two sides live in different datasets: entries in the form's own cdsEntradas, exits
        // in the dataset returned by DataSetEditado, which must show only the row with indicator
        // 1.
        EXPECT_EQ(valoresDe(f.cdsEntradas.cds, "T383_VL_CONT").size(), 2);
        EXPECT_EQ(valoresDe(*f.DataSetEditado(), "T383_IND_OPER"), QStringList{QStringLiteral("1")});
        // Entries: one side, one kind, both rows; the footer sums them.
        TModeloAgrupado &e = *f.GrdEntradas->Modelo;
        ASSERT_EQ(e.rowCount(), 1);
        // The tree is two groups deep: one top group, one group under it, and the two data rows
        // inside that one. Both entries share T383_IND_MRO 0 and T383_IND_OPER 0, so a second
        // group at either level would mean a wrong split.
        ASSERT_EQ(e.rowCount(e.index(0, 0)), 1);
        EXPECT_EQ(e.linhasDados(e.index(0, 0, e.index(0, 0))), 2);
        // 100 + 50 = 150. The exit of 70 would make it 220 if it leaked into this side.
        EXPECT_DOUBLE_EQ(e.somaRodape(f.GrdEntradas->colunaDoCampo(QStringLiteral("T383_VL_CONT"))), 150);
        EXPECT_DOUBLE_EQ(f.GrdSaidas->Modelo->somaRodape(f.GrdSaidas->colunaDoCampo(QStringLiteral("T383_VL_CONT"))), 70);
        EXPECT_TRUE(f.GrdEntradas->tudoExpandido());
        EXPECT_FALSE(f.GrdEntradas->campoVisivel(QStringLiteral("T383_IND_MRO")));
        EXPECT_FALSE(f.GrdSaidas->campoVisivel(QStringLiteral("T383_VL_AT")));
        // New, edit and delete are all off, since these rows are results to look at and not to
        // type in.
        EXPECT_FALSE(f.NavItemNovo->isEnabled());
        EXPECT_FALSE(f.NavItemAlterar->isEnabled());
        EXPECT_FALSE(f.NavItemExcluir->isEnabled());
    });
    // The shared dataset gets its filter back.
    TDataSet *mr = dm->FindComponent(QStringLiteral("cdsICMSMapaResumo"));
    // dm outlives the form, so a filter left on here would hide rows from the next user of the
    // same dataset.
    ASSERT_NE(mr, nullptr);
    EXPECT_FALSE(mr->Filtered());
}

// Pins the exact borders between the sides: 4999 is an entry and 5000 an exit for CFOPs, 4 an
// entry and 5 an exit for the totals. A comparison that is off by one moves a row and breaks one
// of the lists.
TEST_F(Totalizacoes, CFOP5000EIndicador5SaoSaidas)
{
    abre<TfrmICMSValorCFOP>(55, [&](TfrmICMSValorCFOP &f) {
        f.repaint();
        QApplication::processEvents();
        EXPECT_EQ(valoresDe(f.cdsEntradasCFOP.cds, "T384_CFOP"), (QStringList{QStringLiteral("1102"), QStringLiteral("4999")}));
        // Exits come from the edited dataset and entries from a separate one, so the two lists
        // together must give back all four seeded CFOPs with none repeated.
        EXPECT_EQ(valoresDe(*f.DataSetEditado(), "T384_CFOP"), (QStringList{QStringLiteral("5000"), QStringLiteral("5102")}));
        EXPECT_EQ(valoresDe(f.cdsEntradasTOT.cds, "T385_IND_TOT"), (QStringList{QStringLiteral("1"), QStringLiteral("4")}));
        EXPECT_EQ(valoresDe(f.cdsSaidasTOT.cds, "T385_IND_TOT"), (QStringList{QStringLiteral("5"), QStringLiteral("6")}));
        EXPECT_EQ(f.GrdSaidasCFOP->Modelo->rowCount(), 2); // one group per CFOP
        EXPECT_FALSE(f.GrdSaidasTOT->campoVisivel(QStringLiteral("T385_VL_ST_UF")));
        // An ICMS grid collapses on a filter change.
        TFiltroColuna f10;
        // Every seeded CFOP row has the value 10, so this filter removes nothing. What is tested
        // is only how the groups react to the change.
        f10.condicoes.push_back({TOperadorFiltro::Igual, 10.0, std::nullopt});
        f.GrdSaidasCFOP->Filtro->setFiltroColuna(f.GrdSaidasCFOP->colunaDoCampo(QStringLiteral("T384_VL_CONT")), f10);
        EXPECT_TRUE(f.GrdSaidasCFOP->tudoRecolhido());
    });
    abre<TfrmIPIValorCFOP>(58, [&](TfrmIPIValorCFOP &f) {
        f.repaint();
        QApplication::processEvents();
        EXPECT_EQ(valoresDe(f.cdsEntradasCFOP.cds, "T392_CFOP"), QStringList{QStringLiteral("2102")});
        EXPECT_EQ(valoresDe(*f.DataSetEditado(), "T392_CFOP"), QStringList{QStringLiteral("5000")});
        EXPECT_EQ(valoresDe(f.cdsEntradasTOT.cds, "T393_IND_TOT"), QStringList{QStringLiteral("4")});
        EXPECT_EQ(valoresDe(f.cdsSaidasTOT.cds, "T393_IND_TOT"), QStringList{QStringLiteral("5")});
        // An IPI grid expands on a filter change.
        f.GrdSaidasCFOP->recolheTudo();
        TFiltroColuna f30;
        // The single exit has the value 30 and passes the filter, so a group is left to expand.
        f30.condicoes.push_back({TOperadorFiltro::Igual, 30.0, std::nullopt});
        f.GrdSaidasCFOP->Filtro->setFiltroColuna(f.GrdSaidasCFOP->colunaDoCampo(QStringLiteral("T392_VL_CONT")), f30);
        EXPECT_TRUE(f.GrdSaidasCFOP->tudoExpandido());
    });
}

// Two notes under different participant codes list with identical values. If the listing merged
// equal rows, the entries would show two documents and a footer of 140 instead of three and 240.
TEST_F(Totalizacoes, DocumentosIguaisAparecemDuasVezesEContamNoRodape)
{
    // A second code of the same distributor: its notes list as the first code's.
    executa({QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ, "
                            "T110_IE, T110_UF) values (%1, 3, '3', 'Distribuidora Irmãos Araújo S.A.', '11444777000161', '123456789', "
                            "'DV')")
                 .arg(m)});
    // Writes one note at once. The number and value are put in unquoted, so they must be valid SQL
    // numbers; the participant code is quoted. Issuer indicator, model, series and ICMS are the
    // same for every note, which is what lets two of them look alike.
    const auto nota = [&](int seq, int oper, const char *part, const char *num, const char *valor) {
        executa({QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_IND_OPER, T370_IND_EMIT, T370_COD_PART, "
                                "T370_COD_MOD, T370_SER, T370_NUM_DOC, T370_VL_CONT, T370_VL_ICMS) values (%1, %2, %3, 1, '%4', '01', '1', "
                                "%5, %6, 1)")
                     .arg(m)
                     .arg(seq)
                     .arg(oper)
                     .arg(QLatin1String(part), QLatin1String(num), QLatin1String(valor))});
    };
    // An entry with participant 1; the next call differs only in its sequence and participant
    // code.
    nota(1, 0, "1", "10", "100");
    nota(2, 0, "3", "10", "100"); // the same listed values
    // The only exit among the notes, of 300, part of the exits footer of 316.
    nota(3, 1, "1", "20", "300");
    // Adds documents of other kinds: a supply note entry of 40, a transport exit of 5 and two
    // summary maps. The doubled quote is SQL's way of writing the code O'BRIEN. The map with
    // T376_IND_TOT 1 carries 1000, so listing it by mistake would show clearly in the footer.
    executa({QStringLiteral("insert into T378_LANCNFFORNECIMENTO (T000_MOVIMENTO, T001_SEQUENCIAL, T378_IND_OPER, T378_IND_EMIT, "
                            "T378_COD_PART, T378_COD_MOD, T378_SUB, T378_NUM_DOC, T378_VL_CONT) values (%1, 1, 0, 1, 'O''BRIEN', '99', 2, "
                            "30, 40)")
                 .arg(m),
             QStringLiteral("insert into T380_LANCSERVTRANSP (T000_MOVIMENTO, T001_SEQUENCIAL, T380_IND_OPER, T380_IND_EMIT, "
                            "T380_COD_PART, T380_COD_MOD, T380_NUM_DOC, T380_VL_CONT) values (%1, 1, 1, 0, '1', '07', 40, 5)")
                 .arg(m),
             QStringLiteral("insert into T376_LANCMR (T000_MOVIMENTO, T001_SEQUENCIAL, T376_IND_TOT, T376_COD_MOD, T376_NUM_MR, "
                            "T376_VL_CONT, T376_VL_ST) values (%1, 1, 0, '01', 7, 11, 3)")
                 .arg(m),
             QStringLiteral("insert into T376_LANCMR (T000_MOVIMENTO, T001_SEQUENCIAL, T376_IND_TOT, T376_COD_MOD, T376_NUM_MR, "
                            "T376_VL_CONT) values (%1, 2, 1, '01', 8, 1000)")
                 .arg(m)});
    abre<TfrmLancamentoICMSIPI>(87, [&](TfrmLancamentoICMSIPI &f) {
        f.repaint();
        QApplication::processEvents();
        ASSERT_NE(f.GrdEntradas, nullptr);
        TClientDataSet &e = f.cdsEntradas.cds;
        // Two notes with number 10 and the supply note.
        EXPECT_EQ(e.RecordCount(), 3);
        EXPECT_EQ(valoresDe(e, "T370_NUM_DOC").count(QStringLiteral("10")), 2);
        // 100 + 100 + 40 = 240, so both equal notes count.
        EXPECT_DOUBLE_EQ(f.GrdEntradas->Modelo->somaRodape(f.GrdEntradas->colunaDoCampo(QStringLiteral("T370_VL_CONT"))), 240);
        EXPECT_EQ(f.GrdEntradas->Modelo->rowCount(), 3);
        // The model by its name, a model the list lacks by its code.
        EXPECT_TRUE(listaTexto(*f.GrdEntradas, QStringLiteral("Nota Fiscal (NF)")));
        EXPECT_TRUE(listaTexto(*f.GrdEntradas, QStringLiteral("99")));
        // The supply note's participant and sub-series; the UF of the participant.
        EXPECT_TRUE(valoresDe(e, "T110_UF").contains(QStringLiteral("MG")));
        // The value was stored in T378_SUB but is read as T370_SUB: a document from another table
        // appears in the list under the T370 field names.
        EXPECT_TRUE(valoresDe(e, "T370_SUB").contains(QStringLiteral("2")));
        // Exits: the note, the transport document and the summary map of the whole day only, its
        // ST value among the other values, the UF of the home state.
        TClientDataSet &s = f.cdsSaidas.cds;
        EXPECT_EQ(s.RecordCount(), 3);
        // 300 for the note, 5 for the transport document and 11 for the map give 316. With the
        // second map it would be 1316.
        EXPECT_DOUBLE_EQ(f.GrdSaidas->Modelo->somaRodape(f.GrdSaidas->colunaDoCampo(QStringLiteral("T370_VL_CONT"))), 316);
        // Locate moves the cursor to the map's row, and the two checks after it read that row. It
        // is an ASSERT because otherwise they would read some other document.
        ASSERT_TRUE(s.Locate(QStringLiteral("T370_NUM_DOC"), FbValue(QStringLiteral("7"))));
        EXPECT_DOUBLE_EQ(s.FieldByName(QStringLiteral("T370_VL_OUT_ICMS")).AsFloat(), 3);
        EXPECT_EQ(s.FieldByName(QStringLiteral("T110_UF")).AsString(), QStringLiteral("DV"));
        // SetUp empties T374_LANCCFREDUCAOZ and this test adds nothing to it.
        EXPECT_EQ(f.cdsReducaoZ.cds.RecordCount(), 0);
        // The entries grid exported as the framework writes a grid: both notes, the footer.
        f.Abas->setCurrentIndex(0);
        // The process id in the name keeps test processes running at the same time from writing
        // over each other's file.
        const QString csv = QDir(QDir::tempPath()).filePath(QStringLiteral("entradas_%1.csv").arg(QCoreApplication::applicationPid()));
        // The call names no grid, only a path, which is why the entries tab is made current just
        // before it.
        f.exportaCSV(csv);
        QFile arq(csv);
        ASSERT_TRUE(arq.open(QIODevice::ReadOnly));
        // A file that ends in a line break yields an empty last element here, so the last line
        // with text is at size() - 2.
        const QList<QByteArray> linhas = arq.readAll().split('\n');
        arq.close();
        // Deleted before its content is checked, so a failed check below leaves no file behind.
        QFile::remove(csv);
        // Also guards the reads at index 0 and size() - 2 further down.
        ASSERT_GE(linhas.size(), 5);
        // The columns' captions, as the grid shows them (the file is in the ANSI code page).
        EXPECT_TRUE(linhas[0].startsWith(QStringLiteral("Código da situação do documento fiscal;").toLatin1())) << linhas[0].constData();
        EXPECT_FALSE(linhas[0].contains("T370_")) << linhas[0].constData();
        // The separators on both sides make the search match a whole cell: ";10;" is not found in
        // a value such as 100,00.
        int notas10 = 0;
        for (const QByteArray &l : linhas)
            notas10 += l.contains(";10;") ? 1 : 0;
        EXPECT_EQ(notas10, 2);
        // The footer is the last line with text, and its sum is written with a decimal comma.
        EXPECT_TRUE(linhas[linhas.size() - 2].contains("240,00")) << linhas[linhas.size() - 2].constData();
        const QString xlsx = QDir(QDir::tempPath()).filePath(QStringLiteral("entradas_%1.xlsx").arg(QCoreApplication::applicationPid()));
        f.exportaXlsx(xlsx);
        // The workbook's content is not read. A missing file has size 0, so this also fails when
        // nothing was written.
        EXPECT_GT(QFileInfo(xlsx).size(), 1000);
        QFile::remove(xlsx);
    });
}

// Saves pictures of three forms to a directory named by an environment variable and is skipped
// when the variable is not set. The record counts checked before each picture make sure it does
// not show an empty form.
TEST_F(Totalizacoes, CapturaDasTotalizacoes)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta)
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    const QDir dir(QString::fromLocal8Bit(pasta));
    QStringList sql;
    for (const char *t : {"T502_GIEFDOCUMENTO", "T545_GIEFSTDASTUF", "TA02_GIEFSTDASTTOTALUF", "T544_GIEFSTDAST"})
        sql << QStringLiteral("delete from %1 where T000_MOVIMENTO = %2").arg(QLatin1String(t)).arg(m);
    int inc = 0;
    // One entry with issuer indicator 0, two with 1 and one exit. The two with 1 are the
    // third-party rows counted before the picture is taken. The third has a null sub-series.
    for (const char *v : {"0, 0, '01', '1', '2', 1500", "0, 1, '01', '1', '2', 250.5", "0, 1, '55', 'U', null, 980", "1, 0, '01', '3', '4', 4000"})
        sql << QStringLiteral("insert into T502_GIEFDOCUMENTO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T502_IND_OPER, T502_IND_EMIT, "
                              "T502_COD_MOD, T502_SER, T502_SUB, T502_VL_CONT) values (%1, 1, %2, %3)")
                   .arg(m)
                   .arg(++inc)
                   .arg(QLatin1String(v));
    sql << QStringLiteral("insert into T544_GIEFSTDAST (T000_MOVIMENTO, T001_SEQUENCIAL, T544_VL_TOT_ST_DEC) values (%1, 1, 1250)").arg(m);
    // The counter starts again because these rows go into another table.
    inc = 0;
    for (const char *v : {"'SP', 0, 1000", "'SP', 3, 200", "'MG', 1, 50"})
        sql << QStringLiteral("insert into T545_GIEFSTDASTUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T545_UF, T545_IND_TP_ST, "
                              "T545_VL_TOT_DEC_ST) values (%1, 1, %2, %3)")
                   .arg(m)
                   .arg(++inc)
                   .arg(QLatin1String(v));
    executa(sql);
    // A dataset opened before the inserts still holds what it read then, so it is closed and
    // opened to read again. One that is absent or closed is left as it is.
    for (const char *d : {"cdsGIEFSTDAST", "cdsGIEFSTDASTUF", "cdsGIEFSTDASTTotalUF"})
        if (TDataSet *ds = dm->FindComponent(QLatin1String(d)); ds && ds->Active()) {
            ds->Close();
            ds->Open();
        }
    // The fixed size makes pictures from different runs comparable. The form is painted and its
    // events handled before the grab, so work started by the first paint is finished. The
    // directory is not created here, and a missing one makes save return false and the check fail.
    const auto grava = [&](QWidget &f, const char *arquivo) {
        f.resize(1000, 620);
        f.repaint();
        QApplication::processEvents();
        EXPECT_TRUE(f.grab().save(dir.filePath(QLatin1String(arquivo)))) << arquivo;
    };
    abre<TfrmICMSMapaResumo>(53, [&](TfrmICMSMapaResumo &f) {
        QApplication::processEvents();
        // The two entries come from the rows SetUp inserted.
        EXPECT_EQ(f.cdsEntradas.cds.RecordCount(), 2);
        grava(f, "totalizacao_mapa_resumo.png");
    });
    abre<TfrmGIEFDocumento>(65, [&](TfrmGIEFDocumento &f) {
        QApplication::processEvents();
        EXPECT_EQ(f.cdsTerceiros.cds.RecordCount(), 2);
        grava(f, "gief_documentos.png");
    });
    abre<TfrmLancamentosSTDA>(303, [&](TfrmLancamentosSTDA &f) {
        QApplication::processEvents();
        EXPECT_EQ(f.cdsSTSubstTrib.RecordCount(), 2);
        grava(f, "destda.png");
    });
}

// Sets up a period with a single day and a short CFOP list, and reads that list back the way a
// form sees it.
class CFOPDiario : public Lancamentos
{
protected:
    void SetUp() override
    {
        Lancamentos::SetUp();
        if (HasFatalFailure())
            return;
        // The one row has sequence 1, by which the test finds it, and CFOP_NFVC 5102, so a later
        // 5405 can only come from the edit.
        executa({QStringLiteral("delete from CFOPDIARIO where T000_MOVIMENTO = %1").arg(m),
                 QStringLiteral("insert into CFOPDIARIO (T000_MOVIMENTO, T001_SEQUENCIAL, DATA, CFOP_ECF, CFOP_NFVC, CFOP_BILHETE) "
                                "values (%1, 1, '2026-01-01', 5102, 5102, 5357)")
                     .arg(m)});
        // At least one of these six codes must be outside TfrmCFOPDiario::cfopsECF(), or the
        // restricted list would be as long as the full one and the size check would fail.
        preencheLista(*combos, "mdtCFOP_Prepoderante_ReducaoZdeECF", "CFOP",
                      {{"0", "Nenhum"}, {"1102", "Compra"}, {"5102", "Venda"}, {"5405", "Venda ST"}, {"6102", "Venda fora"}, {"6357", "Transp."}});
        // The days as the period's reading leaves them.
        dm->cdsCFOPDiario.Close();
        // The dataset may have been read before the insert above, so it is opened again to pick up
        // the new day.
        dm->cdsCFOPDiario.Open();
    }
    //! The CFOPs the list shows, in order.
    QStringList cfopsVisiveis()
    {
        // The same name can give different lists. While a TListasDoForm is alive in the test, this
        // reads the form's restricted view; before and after, it reads the whole list.
        TMemData *l = listaAberta(QStringLiteral("mdtCFOP_Prepoderante_ReducaoZdeECF"));
        QStringList r;
        l->First();
        while (!l->Eof()) {
            // Trimmed because the callers compare whole strings, and padding would make "0" fail
            // to match.
            r << l->FieldByName(QStringLiteral("CFOP")).AsString().trimmed();
            l->Next();
        }
        l->First();
        return r;
    }
};

// Follows one session: a new row is started and cancelled, then the existing day is edited and
// confirmed. The CFOP list must be narrowed only during it.
TEST_F(CFOPDiario, NovaLinhaComZerosDataFixaEListaDoECFRestrita)
{
    // Taken before the form opens, as the reference for both the narrowed list and the one seen
    // after closing.
    const QStringList todos = cfopsVisiveis();
    ASSERT_TRUE(todos.contains(QStringLiteral("1102")));
    abre<TfrmCFOPDiario>(212, [&](TfrmCFOPDiario &f) {
        // Lasts until the end of this callback, so each cfopsVisiveis call inside it reads the
        // form's lists.
        const TListasDoForm doForm(padrao, f.Padrao);
        f.repaint();
        QApplication::processEvents();
        TDataSet &ds = *f.DataSetEditado();
        // Opened with a new row started: its three CFOPs are 0 and its date may be typed.
        if (ds.State() != TDataSetState::dsInsert)
            f.NavItemNovoClick();
        ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
        for (const char *c : {"CFOP_ECF", "CFOP_NFVC", "CFOP_BILHETE"})
            EXPECT_EQ(ds.FieldByName(QLatin1String(c)).AsString(), QStringLiteral("0")) << c;
        EXPECT_TRUE(f.dbdData->isEnabled());
        // New and delete stay off while a row is being inserted.
        EXPECT_FALSE(f.NavItemNovo->isEnabled());
        EXPECT_FALSE(f.NavItemExcluir->isEnabled());
        // Only 0 and the nine CFOPs of a Z reduction in the form's view while it is open; the
        // shared list stays whole.
        EXPECT_EQ(combos->Lista(QStringLiteral("mdtCFOP_Prepoderante_ReducaoZdeECF"))->RecordCount(), todos.size());
        const QStringList restritos = cfopsVisiveis();
        // The loops around this check the content; the size shows that something was in fact left
        // out.
        EXPECT_LT(restritos.size(), todos.size());
        for (const QString &c : {QStringLiteral("0"), QStringLiteral("5102"), QStringLiteral("5405"), QStringLiteral("6357")})
            EXPECT_TRUE(restritos.contains(c)) << c.toStdString();
        // Together with the loop above this checks both directions: the expected codes are there
        // and nothing outside cfopsECF() is. As "0" is listed, the set must hold 0 too.
        for (const QString &c : restritos)
            EXPECT_TRUE(TfrmCFOPDiario::cfopsECF().contains(c.toInt())) << c.toStdString();
        // The started row is dropped before the cursor moves to the existing day, so the
        // half-filled record does not get in the way of Locate.
        f.NavItemCancelarClick();
        ASSERT_TRUE(ds.Locate(QStringLiteral("T001_SEQUENCIAL"), FbValue(1)));
        f.NavItemAlterarClick();
        // Setting a field needs the record in edit state, so the test stops here if the button did
        // not start an edit.
        ASSERT_EQ(ds.State(), TDataSetState::dsEdit);
        // The date of an existing row cannot change.
        EXPECT_FALSE(f.dbdData->isEnabled());
        ds.FieldByName(QStringLiteral("CFOP_NFVC")).setAsString(QStringLiteral("5405"));
        EXPECT_TRUE(f.ValidaRegistroEmEdicao());
        f.NavItemConfirmarClick();
        // Back in browse state means the confirm was accepted. On failure the collected caixas
        // texts are printed, which tell more than the state alone.
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    // The day keeps the CFOP confirmed (the daily table is written with the period's data).
    ASSERT_TRUE(dm->cdsCFOPDiario.Locate(QStringLiteral("T001_SEQUENCIAL"), FbValue(1)));
    // Read from dm after the form has closed: SetUp stored 5102, so 5405 shows the edit reached
    // the shared dataset and outlived the form.
    EXPECT_EQ(dm->cdsCFOPDiario.FieldByName(QStringLiteral("CFOP_NFVC")).AsString(), QStringLiteral("5405"));
    // The same codes in the same order as before: the restriction ended with the form.
    EXPECT_EQ(cfopsVisiveis(), todos);
}

// Seeds the GIEF tables with a few rows per case: documents by side and issuer, adjustment codes
// on both sides of a range, one total per side and one summary-map exit.
class GIEF : public Lancamentos
{
protected:
    void SetUp() override
    {
        Lancamentos::SetUp();
        if (HasFatalFailure())
            return;
        // Read at call time, so a test can turn the calculations into failures after SetUp.
        catalogo.ExecutaCalculosAutomaticos = [this] { return calculosOk; };
        QStringList sql;
        for (const char *t : {"T502_GIEFDOCUMENTO", "T504_GIEFMAPARESUMO", "T517_GIEFICMSTOTALAJUAPURACAO", "T520_GIEFICMSINTERESTADUALES",
                              "T521_GIEFICMSINTERESTADUALUF", "T516_GIEFICMSTOTALENTRADASAIDA"})
            sql << QStringLiteral("delete from %1 where T000_MOVIMENTO = %2").arg(QLatin1String(t)).arg(m);
        int inc = 0;
        // Only queues the insert; all rows are written by the executa call at the end of SetUp.
        const auto linha = [&](const char *pTabela, const char *pCampos, const char *pValores) {
            sql << QStringLiteral("insert into %1 (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, %2) values (%3, 1, %4, %5)")
                       .arg(QLatin1String(pTabela), QLatin1String(pCampos))
                       .arg(m)
                       .arg(++inc)
                       .arg(QLatin1String(pValores));
        };
        const char *doc = "T502_IND_OPER, T502_IND_EMIT, T502_COD_MOD, T502_SER, T502_SUB, T502_VL_CONT";
        // The four values 10, 20, 30 and 40 differ, so a footer shows which documents a grid
        // holds: 50 can only be 20 + 30 among the entries.
        linha("T502_GIEFDOCUMENTO", doc, "0, 0, '01', '1', '2', 10");
        linha("T502_GIEFDOCUMENTO", doc, "0, 1, '01', '1', '2', 20");
        // The null sub-series is the case where there is nothing to join to the series.
        linha("T502_GIEFDOCUMENTO", doc, "0, 1, '55', 'U', null, 30");
        linha("T502_GIEFDOCUMENTO", doc, "1, 0, '01', '3', '4', 40");
        // 550 and 599 belong to the deductions tab, with 599 at its upper end; 600 lies just past
        // it. The temporary string passed to the call lives until the call returns, and its text
        // has been copied into the statement by then.
        for (const char *v : {"30", "550", "599", "600", "760"})
            linha("T517_GIEFICMSTOTALAJUAPURACAO", "T517_COD_AJ, T517_VL_AJ", (std::string(v) + ", 1").c_str());
        // The pair on either side of the border: 4 is an entry and 5 an exit.
        for (const char *v : {"4", "5"})
            linha("T516_GIEFICMSTOTALENTRADASAIDA", "T516_IND_TOT, T516_VL_CONT", (std::string(v) + ", 1").c_str());
        linha("T504_GIEFMAPARESUMO", "T504_IND_MRO, T504_IND_OPER, T504_COP, T504_VL_CONT", "0, 1, 'SV10', 5");
        executa(sql);
    }
    static QStringList colunasVisiveis(TGradeAgrupada &g) { return g.cabecalhos(); }
    // Answer of the calculation callback; true unless a test changes it before opening a form.
    bool calculosOk = true;
};

// Runs ten menu codes with the calculations failing: five must report the failure and close, five
// must stay open.
TEST_F(GIEF, CalculosQueFalhamFechamSoAsQueOsFazem)
{
    calculosOk = false;
    // fecha is the expected outcome for both checks: a form that reports the failure must also be
    // hidden, and one that does not must still be visible.
    const struct
    {
        double codigo;
        bool fecha;
    } casos[] = {{65, true}, {66, true}, {67, true}, {72, true}, {73, true}, {68, false}, {100, false}, {71, false}, {84, false}, {85, false}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.codigo);
        // Set by the script once it has a form of the right type. If no form opens it stays false
        // and the check after AbrirForm fails.
        bool viu = false;
        catalogo.roteiros.push_back([&](QWidget &w) {
            auto *f = dynamic_cast<TfrmTotalizacao *>(&w);
            ASSERT_NE(f, nullptr) << w.metaObject()->className();
            viu = true;
            f->repaint();
            QApplication::processEvents();
            EXPECT_EQ(f->CalculosFalharam(), c.fecha);
            EXPECT_EQ(f->isVisible(), !c.fecha);
        });
        catalogo.AbrirForm(c.codigo, 0, nullptr, nullptr);
        EXPECT_TRUE(viu);
        // Drops a script that was not taken up. It holds references to viu and c of this round, so
        // it must not remain for the next one.
        catalogo.roteiros.clear();
    }
}

// Splits four documents over three grids by operation and issuer, and checks where series and
// sub-series are joined into one column.
TEST_F(GIEF, DocumentosPropriosETerceirosComSerieESubserieJuntas)
{
    abre<TfrmGIEFDocumento>(65, [&](TfrmGIEFDocumento &f) {
        f.repaint();
        QApplication::processEvents();
        ASSERT_NE(f.GrdProprias, nullptr);
        // Two grids on the entries tab.
        EXPECT_EQ(f.GrdProprias->parentWidget(), f.Abas->widget(0));
        EXPECT_EQ(f.GrdTerceiros->parentWidget(), f.Abas->widget(0));
        // Entries with issuer indicator 0 are the own ones (10), those with 1 the third-party ones
        // (20 and 30), and the document of 40 is the only exit.
        EXPECT_EQ(f.cdsProprias.cds.RecordCount(), 1);
        EXPECT_EQ(f.cdsTerceiros.cds.RecordCount(), 2);
        EXPECT_EQ(f.cdsSaidas.cds.RecordCount(), 1);
        // Own entries keep series and sub-series apart, so their dataset lacks the joined field.
        EXPECT_EQ(f.cdsProprias.cds.FindField(QStringLiteral("T502_SER_SUB")), nullptr);
        QStringList juntas;
        // Third-party entries are read first and exits second, which fixes the order of the list
        // compared below.
        for (TClientDataSet *c : {&f.cdsTerceiros.cds, &f.cdsSaidas.cds}) {
            c->First();
            while (!c->Eof()) {
                juntas << c->FieldByName(QStringLiteral("T502_SER_SUB")).AsString();
                c->Next();
            }
        }
        // Series 1 with sub-series 2 gives "1/2" and 3 with 4 gives "3/4". Series U with a null
        // sub-series gives "U", without a trailing slash.
        EXPECT_EQ(juntas, (QStringList{QStringLiteral("1/2"), QStringLiteral("U"), QStringLiteral("3/4")}));
        EXPECT_TRUE(f.GrdProprias->campoVisivel(QStringLiteral("T502_SER")));
        // Hidden where the joined column takes its place; the own entries, which have no joined
        // column, still show it.
        EXPECT_FALSE(f.GrdTerceiros->campoVisivel(QStringLiteral("T502_SER")));
        // 65: no ISS-RT anywhere, no ICMS-AT among exits.
        EXPECT_FALSE(f.GrdProprias->campoVisivel(QStringLiteral("T502_VL_RT_ISS")));
        EXPECT_TRUE(f.GrdProprias->campoVisivel(QStringLiteral("T502_VL_AT")));
        EXPECT_FALSE(f.GrdSaidas->campoVisivel(QStringLiteral("T502_VL_AT")));
        // 20 + 30 = 50.
        EXPECT_DOUBLE_EQ(f.GrdTerceiros->Modelo->somaRodape(f.GrdTerceiros->colunaDoCampo(QStringLiteral("T502_VL_CONT"))), 50);
        EXPECT_EQ(f.GrdTerceiros->Modelo->rowCount(), 2); // by model
    });
}

// Gives the list's row of that code its "code - name" text.
void nomeOperacao(TDMCombos &c, const char *pLista, const char *pCodigo, const char *pNome)
{
    // Edits the first row with that code, or adds one when there is none, so the test does not
    // depend on what the list held. The texts go through fromUtf8 because names may have accents.
    TMemData *l = c.Lista(QLatin1String(pLista));
    // Ends only this function; the test that called it goes on.
    ASSERT_NE(l, nullptr);
    l->abre();
    for (l->First(); !l->Eof(); l->Next())
        if (l->FieldByName(QStringLiteral("CODIGOALFA")).AsString() == QLatin1String(pCodigo)) {
            l->Edit();
            l->FieldByName(QStringLiteral("NOP_CODIGODESCRICAO")).setAsString(QString::fromUtf8(pNome));
            l->Post();
            return;
        }
    l->Append();
    l->FieldByName(QStringLiteral("CODIGOALFA")).setAsString(QLatin1String(pCodigo));
    l->FieldByName(QStringLiteral("DESCRICAO")).setAsString(QString::fromUtf8(pNome));
    l->FieldByName(QStringLiteral("NOP_CODIGODESCRICAO")).setAsString(QString::fromUtf8(pNome));
    l->Post();
}

// Opens one form class under two menu codes over the same seeded row. Code 81 must show exits
// only, with ISS and no ICMS; code 67 shows both sides, with ICMS and no ISS.
TEST_F(GIEF, MapaResumoDoISSSoSaidasSemICMS)
{
    // One code in both lists, named apart: the grid shows the list of the menu code.
    nomeOperacao(*combos, "mdtNOPISS", "SV10", "SV10 - Prestação de serviços");
    nomeOperacao(*combos, "mdtNOPICMSCFOPSaidas", "SV10", "SV10 - Vendas");
    abre<TfrmGIEFMapaResumo>(81, [&](TfrmGIEFMapaResumo &f) {
        f.repaint();
        QApplication::processEvents();
        ASSERT_NE(f.GrdSaidas, nullptr);
        EXPECT_FALSE(f.Abas->isTabVisible(0));
        EXPECT_TRUE(f.Abas->isTabVisible(1));
        for (const char *c : {"T504_VL_ICMS", "T504_VL_ICMS_ST", "T504_VL_ST_UF", "T504_VL_ST_OE", "T504_VL_ST_FNT", "T504_VL_ST_ENT", "T504_VL_AT"})
            EXPECT_FALSE(f.GrdSaidas->campoVisivel(QLatin1String(c))) << c;
        EXPECT_TRUE(f.GrdSaidas->campoVisivel(QStringLiteral("T504_VL_ISS")));
        // The row SetUp wrote with code SV10, the one whose name is looked up next.
        EXPECT_EQ(f.GrdSaidas->Modelo->linhasDados(), 1);
        EXPECT_TRUE(listaTexto(*f.GrdSaidas, QStringLiteral("SV10 - Prestação de serviços")));
        EXPECT_FALSE(listaTexto(*f.GrdSaidas, QStringLiteral("SV10 - Vendas")));
    });
    abre<TfrmGIEFMapaResumo>(67, [&](TfrmGIEFMapaResumo &f) {
        f.repaint();
        QApplication::processEvents();
        // Same row and same code as above, now named from the ICMS list, so the menu code alone
        // decides which list is used.
        EXPECT_TRUE(listaTexto(*f.GrdSaidas, QStringLiteral("SV10 - Vendas")));
        EXPECT_TRUE(f.Abas->isTabVisible(0));
        EXPECT_FALSE(f.GrdSaidas->campoVisivel(QStringLiteral("T504_VL_ISS")));
        EXPECT_TRUE(f.GrdSaidas->campoVisivel(QStringLiteral("T504_VL_ICMS")));
    });
}

// Checks which adjustment codes each tab lets through, then the border between entry and exit
// totals.
TEST_F(GIEF, DeducoesSoDe500A599ETotal4EntreEntradas)
{
    abre<TfrmGIEFICMSSaldoApuracao>(72, [&](TfrmGIEFICMSSaldoApuracao &f) {
        f.repaint();
        QApplication::processEvents();
        // Reads whatever the current tab leaves in the dataset, so it is called again after each
        // tab change.
        const auto codigos = [&] {
            QStringList r;
            TClientDataSet &c = f.sqlTotalAjuApuracao.cds;
            c.First();
            while (!c.Eof()) {
                r << c.FieldByName(QStringLiteral("T517_COD_AJ")).AsString();
                c.Next();
            }
            return r;
        };
        f.Abas->setCurrentIndex(4);
        // Of the five codes only 550 and 599 are deductions. 600 must stay out, which a limit
        // written as "up to 600" would get wrong.
        EXPECT_EQ(codigos(), (QStringList{QStringLiteral("550"), QStringLiteral("599")}));
        // The grid is a child of the current tab, so it has to be placed there when the tab
        // changes.
        EXPECT_EQ(f.GrdAjustes->parentWidget(), f.Abas->widget(4));
        f.Abas->setCurrentIndex(1);
        EXPECT_EQ(codigos(), QStringList{QStringLiteral("30")});
        f.Abas->setCurrentIndex(3);
        // 600 is absent here as well, so this tab does not simply take everything above the
        // deductions.
        EXPECT_EQ(codigos(), QStringList{QStringLiteral("760")});
        EXPECT_FALSE(f.NavItemNovo->isEnabled());
    });
    abre<TfrmGIEFICMSTotalEntradaSaida>(100, [&](TfrmGIEFICMSTotalEntradaSaida &f) {
        f.repaint();
        QApplication::processEvents();
        // With one row per side, the fields below can be read without moving the cursor.
        EXPECT_EQ(f.cdsEntradas.cds.RecordCount(), 1);
        EXPECT_EQ(f.cdsEntradas.cds.FieldByName(QStringLiteral("T516_IND_TOT")).AsString(), QStringLiteral("4"));
        EXPECT_EQ(f.DataSetEditado()->RecordCount(), 1);
        EXPECT_EQ(f.DataSetEditado()->FieldByName(QStringLiteral("T516_IND_TOT")).AsString(), QStringLiteral("5"));
    });
}

// Moves between the two tabs and checks that the record, the UF grid and its ICMS-AT column
// follow. Nothing is seeded in T521, as only the column's visibility matters.
TEST_F(GIEF, InterestadualEscondeICMSATNaSaida)
{
    // One record per side, told apart by T520_IND_OPER, so each tab must show exactly one.
    executa({QStringLiteral("insert into T520_GIEFICMSINTERESTADUALES (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T520_IND_OPER, "
                            "T520_VL_CONT_C) values (%1, 1, 1, 0, 10)")
                 .arg(m),
             QStringLiteral("insert into T520_GIEFICMSINTERESTADUALES (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T520_IND_OPER, "
                            "T520_VL_CONT_C) values (%1, 1, 2, 1, 20)")
                 .arg(m)});
    abre<TfrmGIEFICMSInterEstadualES>(73, [&](TfrmGIEFICMSInterEstadualES &f) {
        f.repaint();
        QApplication::processEvents();
        ASSERT_NE(f.GrdUF, nullptr);
        ASSERT_EQ(f.DataSetEditado()->RecordCount(), 1);
        EXPECT_TRUE(f.GrdUF->campoVisivel(QStringLiteral("T521_VL_AT_UF")));
        f.Abas->setCurrentIndex(1);
        // The same dataset as on the first tab, now showing the other record: the tab change swaps
        // the side and must not add to it.
        ASSERT_EQ(f.DataSetEditado()->RecordCount(), 1);
        EXPECT_EQ(f.DataSetEditado()->FieldByName(QStringLiteral("T520_IND_OPER")).AsString(), QStringLiteral("1"));
        EXPECT_FALSE(f.GrdUF->campoVisivel(QStringLiteral("T521_VL_AT_UF")));
        // There is one UF grid for both tabs, and it must have moved under this one.
        EXPECT_TRUE(f.Abas->widget(1)->isAncestorOf(f.GrdUF));
        f.Abas->setCurrentIndex(0);
        // Going back must undo the hiding, as the same grid serves the entries again.
        EXPECT_TRUE(f.GrdUF->campoVisivel(QStringLiteral("T521_VL_AT_UF")));
    });
}

} // namespace
} // namespace tavir::test
