// The inventory forms over an open period of a real database, offscreen: the product import
// asked first and written as one, the header totals added from the items on confirm, the item's
// non-cumulative recoverable value, and the inventory calculations after a save that changed items.

#include "forms/entry/calculos/calculos_quadros.h"
#include "forms/entry/frm_inventario.h"
#include "forms/entry/frm_seletores_perfis.h"
#include "forms/entry/tests/lancamentos_teste.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace tavir::test {
namespace {

// Prepares one inventory header for the current period, then lets the tests drive the header and
// item forms by calling their actions directly and compare both the screen and the stored rows.
// SetUp finds or creates the header, and item() and produtos() insert rows by SQL before the form
// is opened. itens() and totais() read the tables back as joined text, so a before and after
// comparison is a plain string check. The two static hooks of TFrmInventario are shared state:
// SetUp sets them and TearDown must clear them, because one holds a pointer to the fixture.
class Inventarios : public Lancamentos
{
protected:
    void SetUp() override
    {
        // The base runs first because the lines below already use its data module and the period
        // number m.
        Lancamentos::SetUp();
        // A period that keeps the inventory book.
        dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade = QLatin1Char('P');
        // min() over no rows still gives one row, holding null. Its text does not convert to a
        // number, so toInt() yields 0, and 0 therefore means that the period has no header yet.
        seq = um(QStringLiteral("select min(T001_SEQUENCIAL) from T551_INVENTARIO where T000_MOVIMENTO = %1").arg(m)).toInt();
        if (seq == 0) {
            seq = 1;
            executa({QStringLiteral("insert into T551_INVENTARIO (T000_MOVIMENTO, T001_SEQUENCIAL, T551_IND_DT, T551_DT_INV) "
                                    "values (%1, 1, 0, '2024-03-31')")
                         .arg(m)});
        }
        calculos = 0;
        TFrmInventario::CalculosInventario() = [this](TDM &) {
            ++calculos;
            return true;
        };
        TFrmInventario::AntesDoProduto() = {};
    }
    void TearDown() override
    {
        // Both hooks are static and outlive the fixture. The first one captured this, so leaving
        // it set would let a later form call into a destroyed object.
        TFrmInventario::CalculosInventario() = {};
        TFrmInventario::AntesDoProduto() = {};
        Lancamentos::TearDown();
    }
    // First value of the query's first column, or an empty string when there are no rows.
    QString um(const QString &sql) { return coluna(sql).value(0); }
    // Inserts an item under the fixture's header. The amounts go into the SQL as bare text, so
    // they need a decimal point, and the default "null" becomes an SQL null and not a string. The
    // code is placed between quotes as it is, so it must not contain an apostrophe.
    void item(int n, const char *codigo, const char *valor, const char *icms = "null", const char *pis = "null")
    {
        // Quantity is 1, so the same argument serves as unit value and item value. Item indicator
        // 4 and possession 1 are both different from the zeros that the product import writes,
        // which keeps old and imported items apart.
        executa({QStringLiteral("insert into T552_INVENTARIODETALHE (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T552_IND_ITEM, "
                                "T552_IND_POSSE, T552_COD_ITEM, T552_QTD, T552_VL_UNIT, T552_VL_ITEM, T552_VL_ICMS_REC_I, "
                                "T552_VL_PIS_REC_I) values (%1, %2, %3, 4, 1, '%4', 1, %5, %5, %6, %7)")
                     .arg(m)
                     .arg(seq)
                     .arg(n)
                     .arg(QLatin1String(codigo), QLatin1String(valor), QLatin1String(icms), QLatin1String(pis))});
    }
    // Registers three products numbered 1 to 3, fewer than the five old items of the import test,
    // so the item count alone shows whether the import replaced them.
    void produtos()
    {
        int s = 0;
        for (const char *p : {"PAO01", "LEITE02", "CAFE03"})
            executa({QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM) "
                                    "values (%1, %2, '%3', 'Produto %3')")
                         .arg(m)
                         .arg(++s)
                         .arg(QLatin1String(p))});
    }
    // One line per item: number, code, possession, item indicator and value. A null in one of
    // these columns would make the whole line null. The order is that of the joined text, which
    // follows the item number only below ten, since "10" sorts before "2".
    QStringList itens()
    {
        return valores(QStringLiteral("select T002_1_INCREMENTO || '|' || T552_COD_ITEM || '|' || T552_IND_POSSE || '|' || T552_IND_ITEM || "
                                      "'|' || T552_VL_ITEM from T552_INVENTARIODETALHE where T000_MOVIMENTO = %1 order by 1"));
    }
    // The header's seven totals in a fixed order: stock, ICMS, IPI, PIS, COFINS, the
    // non-cumulative recoverable value and the stock without taxes. Tests address them by
    // position. An empty total reads as -1, so it can be told from a stored zero.
    QString totais()
    {
        return valores(QStringLiteral("select coalesce(T551_VL_ESTQ, -1) || '|' || coalesce(T551_VL_ICMS_REC, -1) || '|' || "
                                      "coalesce(T551_VL_IPI_REC, -1) || '|' || coalesce(T551_VL_PIS_REC, -1) || '|' || "
                                      "coalesce(T551_VL_COFINS_REC, -1) || '|' || coalesce(T551_VL_TRIB_NC, -1) || '|' || "
                                      "coalesce(T551_VL_ESTQ_NC, -1) from T551_INVENTARIO where T000_MOVIMENTO = %1"))
            .value(0);
    }
    // Sequence of the header that item() attaches its rows to.
    int seq = 0;
    // Runs of the inventory calculations since SetUp.
    int calculos = 0;
};

// The header's editors under the captions of their fields: the date indicator's code and its
// meaning beside it, the stock date and the accounting entry.
TEST_F(Inventarios, CabecalhoRotuladoPelosSeusCampos)
{
    // Written before the form opens, so that the form loads code 1 and has a meaning to show
    // beside it.
    executa({QStringLiteral("update T551_INVENTARIO set T551_IND_DT = 1 where T000_MOVIMENTO = %1").arg(m)});
    abre<TFrmInventario>(103, [&](TFrmInventario &f) {
        f.repaint();
        QApplication::processEvents();
        // Finds the caption through the label's buddy link and not by its position. An editor
        // without a linked label gives the placeholder text, so the comparison fails with a
        // readable message.
        const auto rotulo = [&](QWidget *pEditor) {
            for (QLabel *l : f.findChildren<QLabel *>())
                if (l->buddy() == pEditor)
                    return l->text();
            return QStringLiteral("<sem rótulo>");
        };
        EXPECT_EQ(rotulo(f.dbeIND_DT), QStringLiteral("Indicador da data do inventário"));
        EXPECT_EQ(rotulo(f.dbeDT_INV), QStringLiteral("Dt. estoque"));
        EXPECT_EQ(rotulo(f.dbeNUM_LCTO), QStringLiteral("Lçto. contábil"));
        EXPECT_EQ(f.dbeIND_DT->text().trimmed(), QStringLiteral("1"));
        EXPECT_EQ(f.dlcIND_DT->currentText(), QStringLiteral("levantado no último dia do ano civil, divergente da data do balanço"));
        // The search grid names the indicator likewise.
        f.PgcPage->setCurrentWidget(f.TshPesquisa);
        QApplication::processEvents();
        EXPECT_TRUE(rotulosVisiveis(f.DbgPesquisa).contains(QStringLiteral("Indicador da data do inventário")))
            << rotulosVisiveis(f.DbgPesquisa).join(u'|').toStdString();
    });
}

TEST_F(Inventarios, ImportaSoComSimEComoUmaGravacao)
{
    // Five old items of 10.00 give the refused and failed imports something to lose.
    for (int i = 1; i <= 5; ++i)
        item(i, qPrintable(QStringLiteral("ANTIGO%1").arg(i)), "10.00");
    produtos();
    // The state before the import, compared again after each refusal and after the failure.
    const QStringList antes = itens();
    const QString totaisAntes = totais();
    ASSERT_EQ(antes.size(), 5);
    abre<TFrmInventario>(103, [&](TFrmInventario &f) {
        ASSERT_TRUE(f.btnImportarProdutos->isEnabled());
        // "Não" and a closed question (Esc, the close box) change nothing.
        for (TRespostaMensagem r : {TRespostaMensagem::Nao, TRespostaMensagem::Cancelar}) {
            // Emptied on each pass, so that the size of 1 below counts this question alone and
            // shows that no second message followed the refusal.
            caixas.clear();
            respostas = {r};
            f.btnImportarProdutosClick();
            EXPECT_EQ(caixas.size(), 1);
            EXPECT_EQ(itens(), antes);
        }
        // A failure at the second product leaves items and header as they were.
        TFrmInventario::AntesDoProduto() = [](int n) {
            // The first product has already passed when this throws, so unchanged items afterwards
            // show that the work done up to then was undone too.
            if (n == 2)
                throw EDatabaseError(QStringLiteral("falha provocada"));
        };
        caixas.clear();
        respostas = {TRespostaMensagem::Sim};
        f.btnImportarProdutosClick();
        EXPECT_TRUE(ultimaCaixa().endsWith(quadros::kMsgErroImportarProduto + QStringLiteral("falha provocada"))) << ultimaCaixa().toStdString();
        EXPECT_EQ(itens(), antes);
        EXPECT_EQ(totais(), totaisAntes);
        // Without this the next import would fail at the second product again.
        TFrmInventario::AntesDoProduto() = {};

        respostas = {TRespostaMensagem::Sim};
        f.btnImportarProdutosClick();
        EXPECT_TRUE(ultimaCaixa().endsWith(quadros::kMsgImportacaoConcluida)) << ultimaCaixa().toStdString();
        const QStringList depois = itens();
        ASSERT_EQ(depois.size(), 3);
        // The new items are numbered from 1 again and carry possession 0, item indicator 0 and
        // value 0, where the old ones had 1, 4 and 10.00.
        for (int i = 0; i < 3; ++i) {
            const QStringList c = depois[i].split(QLatin1Char('|'));
            EXPECT_EQ(c[0], QString::number(i + 1));
            EXPECT_EQ(c[2], QStringLiteral("0"));
            EXPECT_EQ(c[3], QStringLiteral("0"));
            EXPECT_EQ(c[4].toDouble(), 0.0);
        }
        // The totals must be stored zeros: one left empty would read as -1 and fail here.
        for (const QString &t : totais().split(QLatin1Char('|')))
            EXPECT_EQ(t.toDouble(), 0.0) << totais().toStdString();
        // The form shows the new items.
        TDataSet *it = f.itens();
        // The queries above read the database; this checks that the open form's own dataset was
        // brought up to date as well.
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->RecordCount(), 3);
    });
}

// The header is confirmed with no edit of its own, so the totals can only come from the stored
// items.
TEST_F(Inventarios, ConfirmarSomaOsItensNoCabecalho)
{
    item(1, "A1", "100.00", "10.00");
    item(2, "A2", "50.00");
    abre<TFrmInventario>(103, [&](TFrmInventario &f) {
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    // Stock is 100 + 50 = 150. ICMS is 10, because the second item's null adds nothing. No item
    // has IPI, PIS or COFINS, so those totals stay empty and read as -1. The stock without taxes
    // is 150 - 10 = 140.
    const QStringList t = totais().split(QLatin1Char('|'));
    ASSERT_EQ(t.size(), 7) << totais().toStdString();
    EXPECT_EQ(t[0].toDouble(), 150.0);
    EXPECT_EQ(t[1].toDouble(), 10.0);
    for (int i : {2, 3, 4})
        EXPECT_EQ(t[i].toDouble(), -1.0) << i; // empty
    EXPECT_EQ(t[6].toDouble(), 140.0);
    // No item change: no calculation.
    EXPECT_EQ(calculos, 0);
}

TEST_F(Inventarios, ItemDerivaORecuperavelECabecalhoRodaOsCalculosUmaVez)
{
    abre<TFrmInventario>(103, [&](TFrmInventario &f) {
        f.NavItemAlterarClick();
        // Adds one item through the item form. The callback is registered before the click that
        // opens the form, because the checks after the click rely on it having run.
        const auto novoItem = [&](const char *codigo, const char *valor, const char *pis) {
            depois<TfrmInventarioDetalhe>([=, this](TfrmInventarioDetalhe &d) {
                TDataSet &ds = *d.DataSetEditado();
                ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
                // The user cannot type this value; the form derives it, as the stored rows show at
                // the end.
                EXPECT_FALSE(d.dbeVL_TRIB_NC_I->isEnabled());
                poe(ds, "T552_IND_POSSE", QStringLiteral("0"));
                poe(ds, "T552_IND_ITEM", QStringLiteral("0"));
                poe(ds, "T552_COD_ITEM", QLatin1String(codigo));
                poe(ds, "T552_UNID", QStringLiteral("UN"));
                poe(ds, "T552_QTD", QStringLiteral("1"));
                poe(ds, "T552_VL_UNIT", QLatin1String(valor));
                poe(ds, "T552_VL_ITEM", QLatin1String(valor));
                // Without a PIS amount the field stays null, which is the case of P2.
                if (pis)
                    poe(ds, "T552_VL_PIS_REC_I", QLatin1String(pis));
                d.NavItemConfirmarClick();
                EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
            });
            f.Itens.BtnNovo[0]->click();
        };
        novoItem("P1", "20", "2,50");
        novoItem("P2", "30", nullptr);
        EXPECT_TRUE(caixas.isEmpty()) << caixas.join(QLatin1Char(10)).toStdString();
        // Three forms opened: the inventory and the item form twice.
        EXPECT_EQ(catalogo.abertas.size(), 3) << catalogo.abertas.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(f.itens()->RecordCount(), 2);
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        // Two items were added but the calculations ran once: they belong to the header's save,
        // not to the item's.
        EXPECT_EQ(calculos, 1);
        // Saving again without item changes runs nothing.
        f.NavItemAlterarClick();
        f.NavItemConfirmarClick();
        EXPECT_EQ(calculos, 1);
    });
    // P1 gets its recoverable value from its PIS of 2,50. P2 has no tax to recover, so its value
    // stays null and is read as -1.00.
    EXPECT_EQ(valores(QStringLiteral("select T552_COD_ITEM || '=' || coalesce(T552_VL_TRIB_NC_I, -1) from T552_INVENTARIODETALHE "
                                     "where T000_MOVIMENTO = %1 order by T552_COD_ITEM")),
              (QStringList{QStringLiteral("P1=2.50"), QStringLiteral("P2=-1.00")}));
    // Stock is 20 + 30 = 50. PIS and the recoverable value are both 2.5, from P1 alone, which
    // leaves 50 - 2.5 = 47.5 as the stock without taxes.
    const QStringList t = totais().split(QLatin1Char('|'));
    ASSERT_EQ(t.size(), 7) << totais().toStdString();
    EXPECT_EQ(t[0].toDouble(), 50.0);
    EXPECT_EQ(t[3].toDouble(), 2.5);
    EXPECT_EQ(t[5].toDouble(), 2.5);
    EXPECT_EQ(t[6].toDouble(), 47.5);
}


//! The item grid grouped by possession and kept expanded, the header's captions in the search
//! grid, and the item form's boxes beside its keys: the participant's data, the product's
//! description by a code with a quote, the NCM's description, a typed NCM handed to the NCM
//! registry in eight digits, the registry's pick, and Delete emptying a key and its boxes.
TEST_F(Inventarios, ItensAgrupadosECaixasDoItem)
{
    // This item has possession 1 and the next one possession 0, so the grid must build two groups
    // of one item each.
    item(1, "A1", "100.00");
    executa({QStringLiteral("insert into T552_INVENTARIODETALHE (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T552_IND_ITEM, "
                            "T552_IND_POSSE, T552_COD_ITEM, T552_QTD, T552_VL_UNIT, T552_VL_ITEM) values (%1, %2, 2, 0, 0, 'A2', 1, 5, 5)")
                 .arg(m)
                 .arg(seq),
             QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM) "
                            "values (%1, 1, 'D''AGUA', 'Água mineral')")
                 .arg(m)});
    preencheLista(*combos, "mdtNCM", "CODIGOALFA",
                  {{"01012100", "Cavalos reprodutores de raça pura"}, {"84713012", "Computadores portáteis"}});
    TMemData *ncm = combos->Lista(QStringLiteral("mdtNCM"));
    // The expected description and first code are read from the list itself. The first code must
    // differ from 84713012, or the pick further down could not be told from the code already in
    // the field.
    ASSERT_TRUE(ncm->Locate(QStringLiteral("CODIGOALFA"), FbValue(QStringLiteral("84713012"))));
    const QString descricaoNCM = ncm->FieldByName(QStringLiteral("DESCRICAO")).AsString();
    ncm->First();
    const QString primeiroNCM = ncm->FieldByName(QStringLiteral("CODIGOALFA")).AsString().trimmed();
    ASSERT_NE(primeiroNCM, QStringLiteral("84713012"));
    // The code handed to the registry is static, so it is cleared here and again at the end to
    // keep one test from seeing another's value.
    TfrmNCM::CodigoInicial().clear();
    // Set inside the item form's callback. If that form never opened, its checks would be skipped
    // silently, and this flag turns that into a failure.
    bool rodou = false;
    abre<TFrmInventario>(103, [&](TFrmInventario &f) {
        ASSERT_NE(f.GrdItens, nullptr);
        EXPECT_EQ(f.GrdItens->Modelo->colunasGrupo().size(), 1u);
        EXPECT_EQ(f.GrdItens->Modelo->rowCount(), 2); // possessions 0 and 1
        EXPECT_EQ(f.GrdItens->Modelo->linhasDados(), 2);
        EXPECT_TRUE(f.GrdItens->tudoExpandido());
        // The possession is shown by the group rows, so its own column is hidden.
        EXPECT_FALSE(f.GrdItens->campoVisivel(QStringLiteral("T552_IND_POSSE")));
        // The search page, under the captions of the header's fields.
        f.NavItemPesquisarClick();
        QStringList rotulos;
        for (int c = 0; c < f.DbgPesquisa->model()->columnCount(); ++c)
            rotulos << f.DbgPesquisa->model()->headerData(c, Qt::Horizontal).toString();
        for (const char *r : {"Dt. estoque", "Lçto. contábil", "Vl. estoque", "Vl. recup. (ICMS)", "Vl. estq. (s/ trib.)"})
            EXPECT_TRUE(rotulos.contains(QString::fromUtf8(r))) << r << " in " << rotulos.join(QLatin1Char(',')).toStdString();
        f.NavItemSelecionarClick();
        // Collapsed by hand, open again after Cancelar.
        f.GrdItens->recolheTudo();
        f.NavItemAlterarClick();
        f.NavItemCancelarClick();
        EXPECT_TRUE(f.GrdItens->tudoExpandido());

        f.NavItemAlterarClick();
        depois<TfrmInventarioDetalhe>([&](TfrmInventarioDetalhe &d) {
            rodou = true;
            TDataSet &ds = *d.DataSetEditado();
            ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
            // The participant's boxes, the IE masked for the home state only.
            poe(ds, "T552_COD_PART", QStringLiteral("1"));
            EXPECT_EQ(d.Participante.txtNome->text(), QStringLiteral("Distribuidora Irmãos Araújo S.A."));
            EXPECT_EQ(d.Participante.txtCNPJ->text(), QStringLiteral("11444777000161"));
            EXPECT_EQ(d.Participante.txtUF->text(), QStringLiteral("DV"));
            EXPECT_FALSE(d.Participante.txtIE->inputMask().isEmpty());
            // The second participant replaces the first one's data: the CNPJ box must be emptied,
            // not left with the old number, and the mask must go because the state is now MG.
            poe(ds, "T552_COD_PART", QStringLiteral("O'BRIEN"));
            EXPECT_EQ(d.Participante.txtNome->text(), QStringLiteral("Sebastião O'Brien"));
            EXPECT_TRUE(d.Participante.txtCNPJ->text().isEmpty());
            EXPECT_EQ(d.Participante.txtUF->text(), QStringLiteral("MG"));
            EXPECT_TRUE(d.Participante.txtIE->inputMask().isEmpty());
            // The product's description, by a code with a quote; none for a code not registered.
            poe(ds, "T552_COD_ITEM", QStringLiteral("D'AGUA"));
            EXPECT_EQ(d.txtDescrItem->text(), QStringLiteral("Água mineral"));
            // The description found for the previous code must not remain beside an unknown one.
            poe(ds, "T552_COD_ITEM", QStringLiteral("NAOHA"));
            EXPECT_TRUE(d.txtDescrItem->text().isEmpty());
            // A typed NCM: stored, described, and handed to the registry in eight digits.
            const struct
            {
                // " 999 " is stored trimmed as 999 and handed over padded as 00000999. It is not
                // in the list, so its description box must be empty.
                const char *digitado, *entregue;
                bool descrito;
            } casos[] = {{"84713012", "84713012", true}, {" 999 ", "00000999", false}};
            for (const auto &c : casos) {
                d.dbeCOD_NCM->setText(QLatin1String(c.digitado));
                // setText() does not emit this signal; Qt emits it when the user leaves the field
                // or presses Enter, so the test emits it itself.
                emit d.dbeCOD_NCM->editingFinished();
                EXPECT_EQ(valor(ds, "T552_COD_NCM"), QLatin1String(c.digitado).trimmed()) << c.digitado;
                EXPECT_EQ(TfrmNCM::CodigoInicial(), QLatin1String(c.entregue)) << c.digitado;
                EXPECT_EQ(d.txtDescrNCM->text(), c.descrito ? descricaoNCM : QString()) << c.digitado;
            }
            // The picker opens on the code, and its pick is stored and described.
            poe(ds, "T552_COD_NCM", QStringLiteral("84713012"));
            QString aberto;
            // Registered before the button is triggered. It notes the row the registry opened on
            // before moving to the first one, whose key is then handed back.
            depois<TfrmNCM>([&](TfrmNCM &n) {
                TDataSet *l = n.DataSetEditado();
                aberto = l->FieldByName(QStringLiteral("CODIGOALFA")).AsString().trimmed();
                l->First();
                n.NavItemCopiarChaveClick();
            });
            QAction *botao = d.dbeCOD_NCM->findChild<QAction *>(QStringLiteral("dbeCOD_NCMBotao"));
            ASSERT_NE(botao, nullptr);
            botao->trigger();
            EXPECT_EQ(aberto, QStringLiteral("84713012"));
            // The column keeps the code as a number; it is read in eight digits.
            EXPECT_EQ(quadros::ncmOitoDigitos(valor(ds, "T552_COD_NCM")), primeiroNCM);
            // A description is expected for the picked code even if the column dropped a leading
            // zero, as when 01012100 is kept as 1012100.
            EXPECT_FALSE(d.txtDescrNCM->text().isEmpty());
            // Delete empties the key and its boxes.
            QKeyEvent tecla(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            // The key is delivered straight to the editor, so the test does not depend on focus.
            QApplication::sendEvent(d.dbeCOD_PART, &tecla);
            // "nulo" is the text valor() gives for a null field, so the key is really null and not
            // an empty string.
            EXPECT_EQ(valor(ds, "T552_COD_PART"), QStringLiteral("nulo"));
            EXPECT_TRUE(d.Participante.txtNome->text().isEmpty());
            EXPECT_TRUE(d.Participante.txtUF->text().isEmpty());
            // The new item is dropped, so the items remain A1 and A2 for the double click checks.
            d.NavItemCancelarClick();
        });
        f.Itens.BtnNovo[0]->click();
        // A double click on an item alters it; on a group row it does nothing.
        TDataSet &it = *f.itens();
        ASSERT_TRUE(it.Locate(QStringLiteral("T552_COD_ITEM"), FbValue(QStringLiteral("A2"))));
        // The tree index is taken while A2 is current. The dataset then goes back to its first
        // row, so the double click itself has to bring A2 into the item form.
        const QModelIndex a2 = f.GrdItens->indiceDaLinha(f.GrdItens->Dados->currentRow());
        ASSERT_TRUE(a2.isValid());
        it.First();
        const qsizetype abertas = catalogo.abertas.size();
        // A top-level row is a group. The unchanged count of opened forms shows that the double
        // click was ignored.
        emit f.GrdItens->Arvore->doubleClicked(f.GrdItens->Modelo->index(0, 0));
        EXPECT_EQ(catalogo.abertas.size(), abertas);
        QString alterado;
        depois<TfrmInventarioDetalhe>([&](TfrmInventarioDetalhe &d) {
            alterado = valor(*d.DataSetEditado(), "T552_COD_ITEM");
            d.NavItemCancelarClick();
        });
        // Emitting the signal does not select the row as a real double click would, so the current
        // index is set first.
        f.GrdItens->Arvore->setCurrentIndex(a2);
        emit f.GrdItens->Arvore->doubleClicked(a2);
        EXPECT_EQ(alterado, QStringLiteral("A2"));
        // Ends the header edit that was started before the new item.
        f.NavItemCancelarClick();
    });
    EXPECT_TRUE(rodou);
    TfrmNCM::CodigoInicial().clear();
}

} // namespace
} // namespace tavir::test
