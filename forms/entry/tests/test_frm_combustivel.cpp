// The fuel movement forms over an open period of a real database, offscreen: the item and pump
// boxes from their codes (bound, also for a code holding '), an empty or "0" code asking nothing,
// Delete emptying the key and its boxes, an ANP code the fuel list lacks, and the tank entry's
// model list, and the search grid's four columns over the item.

#include "forms/entry/frm_combustivel.h"
#include "forms/entry/tests/lancamentos_teste.h"
#include "platform/ui/editores_dados.h"

#include "platform/ui/filtro_grade.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>

#include <map>

namespace tavir::test {
namespace {

// Builds a period with two products, two fuels and one pump, then drives each fuel or pump form as
// a user would and compares boxes, grids and lists with those rows. Tests hand abre a callback
// that gets the open form; a failed ASSERT inside leaves only the callback, not the test. For that
// reason rodou is set first and checked after abre: without it, a form that never opened would
// pass with nothing checked. Callbacks that put a row in edit or insert cancel it before they end.
class Combustiveis : public Lancamentos
{
protected:
    void SetUp() override
    {
        // The base goes first because what follows uses its members: m goes into each statement
        // and combos receives the fuel list.
        Lancamentos::SetUp();
        // A quote is doubled inside an SQL literal, so 'O''LEO' is stored as O'LEO and 'B''1' as
        // B'1. Sequence numbers 1 and 2 are taken here; tests that add rows to the same tables go
        // on from the next free one.
        executa({QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM, "
                                "T112_COD_ITEM_ANP) values (%1, 1, 'GC', 'Gasolina comum', '320102001')")
                     .arg(m),
                 QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM, "
                                "T112_COD_ITEM_ANP) values (%1, 2, 'O''LEO', 'Óleo de D''Ávila', '999999999')")
                     .arg(m),
                 QStringLiteral("insert into T406_COMBUSTIVEL (T000_MOVIMENTO, T001_SEQUENCIAL, T406_COD_ITEM) values (%1, 1, 'GC')").arg(m),
                 QStringLiteral("insert into T406_COMBUSTIVEL (T000_MOVIMENTO, T001_SEQUENCIAL, T406_COD_ITEM) values (%1, 2, 'O''LEO')").arg(m),
                 QStringLiteral("insert into T405_CADASTROBOMBA (T000_MOVIMENTO, T001_SEQUENCIAL, T405_BOMBA, T405_EQP_FAB, T405_EQP_MOD) "
                                "values (%1, 1, 'B''1', 'F-77', 'Wayne 3G')")
                     .arg(m)});
        // Only GC's code gets a description here. The 999999999 of O'LEO is left out so that its
        // lookup fails.
        preencheLista(*combos, "mdtCombustiveisSolventes", "CODIGOALFA", {{"320102001", "GASOLINA C COMUM"}});
    }
    // Delivers the key straight to the editor, with no need for focus. The handlers have finished
    // when it returns, so the caller can check the row and the boxes at once.
    static void apertaDelete(QWidget *pEditor)
    {
        QKeyEvent tecla(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        // sendEvent does not take ownership, so the event may live on the stack; postEvent would
        // need one from the heap.
        QApplication::sendEvent(pEditor, &tecla);
    }
    // True when no box holds text, also for an empty list. A box with only spaces counts as
    // filled, and a failure does not tell which box it was.
    static bool vazias(std::initializer_list<QLineEdit *> pCaixas)
    {
        for (QLineEdit *c : pCaixas)
            if (!c->text().isEmpty())
                return false;
        return true;
    }
};

TEST_F(Combustiveis, ItemMostraSeusDadosEUmCodigoANPForaDaListaDeixaADescricaoVazia)
{
    bool rodou = false;
    abre<TFrmCombustivel>(214, [&](TFrmCombustivel &f) {
        rodou = true;
        TDataSet &ds = *f.DataSetEditado();
        // The code is passed as a value and not as SQL text, so O'LEO below is written with a
        // single quote.
        ASSERT_TRUE(ds.Locate(QStringLiteral("T406_COD_ITEM"), FbValue(QStringLiteral("GC"))));
        // Runs events still queued after the row move, so that the boxes are read once any
        // deferred update is done.
        QApplication::processEvents();
        EXPECT_EQ(f.txtNome->text(), QStringLiteral("Gasolina comum"));
        EXPECT_EQ(f.edtANP->text(), QStringLiteral("320102001"));
        EXPECT_EQ(f.edtANPDesc->text(), QStringLiteral("GASOLINA C COMUM"));
        EXPECT_EQ(f.DbgTableViewColumn3GetDisplayText(QStringLiteral("320102001")), QStringLiteral("GASOLINA C COMUM"));
        // From a known ANP code to one the list lacks; the code holds a quote.
        ASSERT_TRUE(ds.Locate(QStringLiteral("T406_COD_ITEM"), FbValue(QStringLiteral("O'LEO"))));
        QApplication::processEvents();
        EXPECT_EQ(f.txtNome->text(), QStringLiteral("Óleo de D'Ávila"));
        EXPECT_EQ(f.edtANP->text(), QStringLiteral("999999999"));
        // GC left GASOLINA C COMUM in this box, so a failed lookup has to clear it and not merely
        // skip the assignment.
        EXPECT_TRUE(f.edtANPDesc->text().isEmpty());
        EXPECT_TRUE(f.DbgTableViewColumn3GetDisplayText(QStringLiteral("999999999")).isEmpty());
        EXPECT_TRUE(f.DbgTableViewColumn3GetDisplayText(QString()).isEmpty());
        // The code cannot be typed over, yet the box stays enabled, unlike the three beside it,
        // which only display what the code brings.
        EXPECT_TRUE(f.dbeCOD_ITEM->isReadOnly());
        for (QLineEdit *c : {f.txtNome, f.edtANP, f.edtANPDesc})
            EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    });
    EXPECT_TRUE(rodou);
}

TEST_F(Combustiveis, GradeDePesquisaMostraOItemDeQuatroFormas)
{
    // An item of the registry with no ANP code, and a fuel whose item is not in the registry.
    executa({QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM) "
                            "values (%1, 3, 'ETN', 'Etanol')")
                 .arg(m),
             QStringLiteral("insert into T406_COMBUSTIVEL (T000_MOVIMENTO, T001_SEQUENCIAL, T406_COD_ITEM) values (%1, 3, 'ETN')").arg(m),
             QStringLiteral("insert into T406_COMBUSTIVEL (T000_MOVIMENTO, T001_SEQUENCIAL, T406_COD_ITEM) values (%1, 4, 'FORA')").arg(m)});
    bool rodou = false;
    abre<TFrmCombustivel>(214, [&](TFrmCombustivel &f) {
        rodou = true;
        f.PgcPage->setCurrentWidget(f.TshPesquisa);
        QApplication::processEvents();
        // Inside this callback m is the grid's model and hides the fixture member used in the
        // inserts above.
        QAbstractItemModel &m = *f.DbgPesquisa->model();
        // The columns shown, in the order shown.
        const std::vector<int> colunas = indicesVisiveis(f.DbgPesquisa);
        // The titles are asserted, not just expected, because colunas[0] to colunas[3] are read
        // below and need four shown columns.
        const QStringList titulos = rotulosVisiveis(f.DbgPesquisa);
        ASSERT_EQ(titulos.join(QLatin1Char('|')).toStdString(), "Item|Item Produto|Código ANP|Descrição");
        // Finds the row by the text in its item column, so the order of the rows does not matter.
        // A code that is not found gives an empty list, which joins to an empty text and matches
        // no case, since even FORA is expected as "FORA|||".
        const auto linha = [&](const QString &pCodigo) {
            QStringList textos;
            for (int r = 0; r < m.rowCount(); ++r)
                if (m.index(r, colunas[0]).data().toString() == pCodigo) {
                    for (int c : colunas)
                        textos << m.index(r, c).data().toString();
                    break;
                }
            return textos;
        };
        const std::pair<const char *, QStringList> casos[] = {
            {"GC", {QStringLiteral("GC"), QStringLiteral("Gasolina comum"), QStringLiteral("320102001"), QStringLiteral("GASOLINA C COMUM")}},
            // An ANP code the fuels list lacks: its description stays empty.
            {"O'LEO", {QStringLiteral("O'LEO"), QStringLiteral("Óleo de D'Ávila"), QStringLiteral("999999999"), QString()}},
            {"ETN", {QStringLiteral("ETN"), QStringLiteral("Etanol"), QString(), QString()}},
            // An item not in the registry shows its code alone.
            {"FORA", {QStringLiteral("FORA"), QString(), QString(), QString()}},
        };
        // Two fuels from SetUp and two from this test. The count is needed because linha stops at
        // the first match and would not notice a repeated or extra row.
        ASSERT_EQ(m.rowCount(), 4);
        for (const auto &[codigo, esperado] : casos)
            EXPECT_EQ(linha(QString::fromUtf8(codigo)).join(QLatin1Char('|')).toStdString(), esperado.join(QLatin1Char('|')).toStdString());
        // The computed columns are filtered by the texts they show.
        const auto valores = f.FiltroGrade->valoresColuna(colunas[1]);
        QStringList listados;
        for (const auto &[texto, valor] : valores)
            listados << texto;
        EXPECT_EQ(listados.join(QLatin1Char('|')).toStdString(), "Etanol|Gasolina comum|Óleo de D'Ávila");
        // A change of the row's item is shown in its computed columns.
        TDataSet &ds = *f.DataSetEditado();
        // FORA starts with empty computed columns, so a product name found there later can only
        // come from the change made below.
        ASSERT_TRUE(ds.Locate(QStringLiteral("T406_COD_ITEM"), FbValue(QStringLiteral("FORA"))));
        f.NavItemAlterarClick();
        ASSERT_EQ(ds.State(), TDataSetState::dsEdit);
        // The signal is watched on the model under the filter, where the dataset's viewRow can
        // serve as the row number.
        QAbstractItemModel &pesquisa = *f.FiltroGrade->sourceModel();
        bool avisou = false;
        const int linhaAlterada = ds.viewRow();
        const QMetaObject::Connection aviso =
            QObject::connect(&pesquisa, &QAbstractItemModel::dataChanged, [&](const QModelIndex &de, const QModelIndex &ate) {
                // Counts a signal whose range touches the changed row and at least part of the
                // computed columns. With those at 4 to 6, a change of columns 2 to 4 counts and
                // one of 2 to 3 does not. The |= keeps a hit when later signals miss.
                avisou |= de.row() <= linhaAlterada && ate.row() >= linhaAlterada && de.column() <= colunas[3] && ate.column() >= colunas[1];
            });
        poe(ds, "T406_COD_ITEM", QStringLiteral("GC"));
        // The slot holds references to locals of this callback, so it must not stay connected to a
        // model that may signal again after they are gone.
        QObject::disconnect(aviso);
        EXPECT_EQ(pesquisa.index(linhaAlterada, colunas[1]).data().toString(), QStringLiteral("Gasolina comum"));
        // A view reads again only what dataChanged reports, so correct data without the signal
        // would leave the old text on the screen.
        EXPECT_TRUE(avisou) << "the grid is not told the computed columns changed";
        f.NavItemCancelarClick();
    });
    EXPECT_TRUE(rodou);
}

TEST_F(Combustiveis, GradeDasBombasMostraOTipoPeloNome)
{
    // The update touches every pump of the period, so it runs while SetUp's B'1 is the only one.
    // After the inserts it would also turn kinds 0 and 7 into 1.
    executa({QStringLiteral("update T405_CADASTROBOMBA set T405_IND_BOMB = 1 where T000_MOVIMENTO = %1").arg(m),
             QStringLiteral("insert into T405_CADASTROBOMBA (T000_MOVIMENTO, T001_SEQUENCIAL, T405_BOMBA, T405_EQP_FAB, "
                            "T405_EQP_MOD, T405_IND_BOMB) values (%1, 2, 'B2', 'F-78', 'Gilbarco', 0)")
                 .arg(m),
             // A kind the list does not know shows its code.
             QStringLiteral("insert into T405_CADASTROBOMBA (T000_MOVIMENTO, T001_SEQUENCIAL, T405_BOMBA, T405_EQP_FAB, "
                            "T405_EQP_MOD, T405_IND_BOMB) values (%1, 3, 'B3', 'F-79', 'Tokheim', 7)")
                 .arg(m)});
    bool rodou = false;
    abre<TFrmCadastroBomba>(213, [&](TFrmCadastroBomba &f) {
        rodou = true;
        f.PgcPage->setCurrentWidget(f.TshPesquisa);
        QApplication::processEvents();
        QAbstractItemModel &mod = *f.DbgPesquisa->model();
        const std::vector<int> colunas = indicesVisiveis(f.DbgPesquisa);
        const QStringList titulos = rotulosVisiveis(f.DbgPesquisa);
        // The kind is listed once, by its name, after the pump's own columns.
        ASSERT_FALSE(colunas.empty());
        // back() needs a non-empty list, which the assert above makes sure of before the rows are
        // read by first and last column.
        EXPECT_EQ(titulos.back(), QStringLiteral("Id. Tipo Bomba")) << titulos.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(titulos.contains(QStringLiteral("T405_IND_BOMB")));
        // Maps the first shown column, the pump's code, to the last, its kind. Looking up a pump
        // the grid lacks gives an empty text, so the comparison fails without a crash.
        std::map<QString, QString> tipos;
        for (int r = 0; r < mod.rowCount(); ++r)
            tipos[mod.index(r, colunas[0]).data().toString()] = mod.index(r, colunas.back()).data().toString();
        EXPECT_EQ(tipos[QStringLiteral("B'1")], QStringLiteral("Digital"));
        EXPECT_EQ(tipos[QStringLiteral("B2")], QStringLiteral("Analógica"));
        EXPECT_EQ(tipos[QStringLiteral("B3")], QStringLiteral("7"));
    });
    EXPECT_TRUE(rodou);
}

TEST_F(Combustiveis, CodigoVazioOuZeroEsvaziaAsCaixasSemConsultaEDeleteAnulaOItem)
{
    bool rodou = false;
    abre<TFrmCombustivel>(214, [&](TFrmCombustivel &f) {
        rodou = true;
        TDataSet &ds = *f.DataSetEditado();
        ASSERT_TRUE(ds.Locate(QStringLiteral("T406_COD_ITEM"), FbValue(QStringLiteral("GC"))));
        QApplication::processEvents();
        ASSERT_FALSE(f.txtNome->text().isEmpty());
        // Spaces around the code do not count: blanks act as the empty code and " 0 " as "0".
        for (const char *codigo : {"0", "", "   ", " 0 "}) {
            // Fills the boxes again on each pass, so that finding them empty is the work of this
            // call and not left over from the previous code.
            f.AtualizarDadosProduto(QStringLiteral("GC"));
            ASSERT_FALSE(f.txtNome->text().isEmpty());
            // Read after the refill, which may itself query. If GC brings the counter to 5, it
            // must still be 5 after the empty code.
            const int antes = f.Consultas;
            f.AtualizarDadosProduto(QLatin1String(codigo));
            EXPECT_EQ(f.Consultas, antes) << "'" << codigo << "' asks the database";
            EXPECT_TRUE(vazias({f.txtNome, f.edtANP, f.edtANPDesc})) << "'" << codigo << "'";
        }
        // The loop ended with empty boxes; they are filled again so that Delete has something to
        // clear.
        f.AtualizarDadosProduto(QStringLiteral("GC"));
        f.NavItemAlterarClick();
        ASSERT_EQ(ds.State(), TDataSetState::dsEdit);
        apertaDelete(f.dbeCOD_ITEM);
        // The field must become null, which valor shows as "nulo", and not an empty text.
        EXPECT_EQ(valor(ds, "T406_COD_ITEM"), QStringLiteral("nulo"));
        EXPECT_TRUE(vazias({f.txtNome, f.edtANP, f.edtANPDesc}));
        f.NavItemCancelarClick();
    });
    EXPECT_TRUE(rodou);
}

TEST_F(Combustiveis, EncerranteMostraOModeloDaBombaEDeleteAnulaABomba)
{
    TClientDataSet *leituras = dm->FindClientDataSet(QStringLiteral("CdsEncerrante"));
    ASSERT_NE(leituras, nullptr);
    leituras->Open();
    bool rodou = false;
    abre<TfrmEncerrante>(214.0112, [&](TfrmEncerrante &f) {
        rodou = true;
        TDataSet &ds = *f.DataSetEditado();
        // The form may have started a new row on opening; only otherwise is one asked for.
        if (ds.State() != TDataSetState::dsInsert && ds.State() != TDataSetState::dsEdit)
            f.NavItemNovoClick();
        ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
        poe(ds, "T408_BOMBA", QStringLiteral("B'1"));
        QApplication::processEvents();
        EXPECT_EQ(f.txtNome->text(), QStringLiteral("Wayne 3G")) << "a code holding ' shows its pump";
        // Comes right after a registered pump, so the model of B'1 must be cleared when the lookup
        // finds nothing.
        poe(ds, "T408_BOMBA", QStringLiteral("B9"));
        EXPECT_TRUE(f.txtNome->text().isEmpty()) << "a pump not registered shows empty";
        poe(ds, "T408_BOMBA", QStringLiteral("B'1"));
        for (const char *codigo : {"0", "  "}) {
            const int antes = f.Consultas;
            f.AtualizaDadosBomba(QLatin1String(codigo));
            EXPECT_EQ(f.Consultas, antes);
            EXPECT_TRUE(f.txtNome->text().isEmpty());
        }
        // The row still holds B'1; only the model box was emptied by the loop, and it is filled
        // again before Delete.
        f.AtualizaDadosBomba(QStringLiteral("B'1"));
        EXPECT_TRUE(f.dbeBOMBA->isReadOnly());
        apertaDelete(f.dbeBOMBA);
        EXPECT_EQ(valor(ds, "T408_BOMBA"), QStringLiteral("nulo"));
        EXPECT_TRUE(f.dbeBOMBA->text().isEmpty());
        EXPECT_TRUE(f.txtNome->text().isEmpty());
        f.NavItemCancelarClick();
    });
    EXPECT_TRUE(rodou);
}

TEST_F(Combustiveis, EntradaDoTanqueOfereceSo01E55ADevolveAListaAoFechar)
{
    TMemData *modelos = combos->Lista(QStringLiteral("mdtEspeciesDocumentosFiscaisIcms"));
    const int antes = modelos->viewRowCount();
    // With two models or fewer in the shared list, the form's restriction to two could not be told
    // from no restriction.
    ASSERT_GT(antes, 2);
    TClientDataSet *entradas = dm->FindClientDataSet(QStringLiteral("CdsTanqueEntrada"));
    ASSERT_NE(entradas, nullptr);
    entradas->Open();
    bool rodou = false;
    abre<TFrmTanqueEntrada>(214.0111, [&](TFrmTanqueEntrada &f) {
        rodou = true;
        QStringList oferecidos;
        for (int i = 0; i < f.dlcCOD_MOD->count(); ++i)
            oferecidos << f.dlcCOD_MOD->itemData(i).toString();
        // Drops entries without a code, so that only real models are compared, in the order
        // offered.
        oferecidos.removeAll(QString());
        EXPECT_EQ(oferecidos, (QStringList{QStringLiteral("01"), QStringLiteral("55")}));
        EXPECT_EQ(f.Padrao.lista(QStringLiteral("mdtEspeciesDocumentosFiscaisIcms"))->viewRowCount(), 2) << "the form's own view";
        EXPECT_EQ(modelos->viewRowCount(), antes) << "the shared list stays whole";
        f.NavItemCancelarClick();
        EXPECT_EQ(modelos->viewRowCount(), antes);
        // count() would include a blank entry, so matching the two codes also means the box holds
        // none after the cancel.
        EXPECT_EQ(f.dlcCOD_MOD->count(), oferecidos.size()) << "a cancel keeps what the form offers";
    });
    EXPECT_TRUE(rodou);
    // Checked again once the form is closed, since closing must not alter the shared list either.
    EXPECT_EQ(modelos->viewRowCount(), antes);
}

TEST_F(Combustiveis, AsSeisEntradasAbremSeusFormularios)
{
    const std::pair<double, const char *> entradas[] = {{213, "TFrmCadastroBomba"},           {214, "TFrmCombustivel"},
                                                        {214.01, "TFrmCombustivelMovimentacao"}, {214.011, "TFrmTanqueMovimentacao"},
                                                        {214.0111, "TFrmTanqueEntrada"},      {214.0112, "TfrmEncerrante"}};
    for (const auto &[codigo, classe] : entradas) {
        // Emptied on each pass so that the size below counts this opening alone.
        catalogo.abertas.clear();
        // The script does nothing because only the class of the opened form matters. It is queued
        // before AbrirForm so that it is there when the form opens.
        catalogo.roteiros.push_back([](QWidget &) {});
        catalogo.AbrirForm(codigo, 0, nullptr, nullptr);
        // Asserted because first() on an empty list is not allowed.
        ASSERT_EQ(catalogo.abertas.size(), 1) << codigo;
        EXPECT_EQ(catalogo.abertas.first(), QStringLiteral("tavir::") + QLatin1String(classe)) << codigo;
    }
}

} // namespace
} // namespace tavir::test
