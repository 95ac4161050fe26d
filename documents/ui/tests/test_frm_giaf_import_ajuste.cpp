// The item adjustment forms offscreen over documents loaded by the NF-e loading run and
// reclassified by a benefit registry: the special indicator set item by item and for all items,
// the hand-adjustment mark, the incentive mark of the document, the participant's display and
// the CFOP typed in the inconsistent-items review.

#include "documents/ui/tests/documentos_carregados_teste.h"

#include "documents/ui/frm_giaf_import_ajuste.h"
#include "platform/dataset/data_set_table_model.h"
#include "database/datamodules/dm_combos.h"
#include "layout/contexto_zet.h"
#include "layout/tabela_referencia.h"
#include "platform/ui/editores_dados.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>

namespace tavir::test {
namespace {

// Checks what the forms write by going round the full path: SetUp prepares the loaded documents
// and a catalogue of form entries, abre() shows a form configured by one of those entries, and the
// test drives its navigator handlers and grid model directly. Edits need the order alter, change,
// confirm or cancel, since the grid refuses changes while browsing. Stored results are read back
// with itens() and documento(), which query the tables and not the form's buffers. The tests share
// the fixture's database handle, its recorded message boxes (caixas) and its queued answers
// (respostas).
class AjusteItens : public DocumentosCarregados
{
protected:
    void SetUp() override
    {
        DocumentosCarregados::SetUp();
        // A fatal assertion inside the base SetUp only leaves that function, so the flag is tested
        // here to stop before working on documents that were not loaded. The same test follows the
        // registry step below.
        if (HasFatalFailure())
            return;
        // The entry becomes a model 01 note, the one kind entry 270 lists.
        executa(QStringLiteral("UPDATE T301_DOCNF SET T301_COD_MOD = '01' WHERE T000_MOVIMENTO = :M AND T301_NUM_DOC = 7702"));
        ambiente->registraBeneficio();
        if (HasFatalFailure())
            return;
        // The catalogue gets its data modules before any entry is added or any form is opened from
        // it.
        catalogo.SetDM(&dm());
        catalogo.SetDMFiltro(ambiente->combos.get());
        const auto entrada = [&](double pId, const char *pTitulo, const char *pFiltro) {
            TConfigForm &e = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, pId));
            e.NomeCDS = QStringLiteral("CdsDocNF");
            e.TituloForm = QString::fromUtf8(pTitulo);
            e.MostrarObs = true;
            // An empty filter string turns filtering off: entry 265, given "", lists both
            // documents, while the other entries restrict the list.
            e.TemFiltro = *pFiltro != 0;
            e.Filtros = QString::fromUtf8(pFiltro);
            // The children are prepared before Filhos[0] is indexed in the next lines. This single
            // items child is enough for 270, 273 and 302; entry 265 gets its own list further
            // down.
            e.PrepareFilhos(1);
            e.Filhos[0].NomeCdsFilho = QStringLiteral("CdsDocNFItem");
            e.Filhos[0].TituloAba = QStringLiteral("Itens do Documento");
            e.Filhos[0].NumeroFormFilho = 265.01;
            e.Filhos[0].Sequencial = 1;
        };
        // After the change of model above, document 7702 is the one this entry shows; 7701, the
        // exit, is the one shown by 273. Entry 302 ignores direction and incentive and looks only
        // at the document's 'I' mark, which tests must set themselves.
        entrada(270, "Nota Fiscal", "T301_IND_OPER = 0 and T301_COD_MOD = 01 and T301_TEM_INCENTIVO = 'S'");
        entrada(273, "NFe Saídas de itens incentivados", "T301_IND_OPER = 1 and T301_COD_MOD = 55 and T301_TEM_INCENTIVO = 'S'");
        entrada(302, "Itens Inconsistentes", "T301_IND_CONV = 'I'");
        // The GIAF menu's entry: every document, the invoices first among the children.
        entrada(265, "Nota Fiscal", "");
        // Entry 265 was just created with the single items child; it is fetched again and prepared
        // for four, so the items end up last instead of first.
        TConfigForm &e = *catalogo.ResgataForm(265);
        e.PrepareFilhos(4);
        const char *filhos[] = {"CdsDocNFFatura", "CdsDocNFNotaConjugada", "CdsDocNFTransporte", "CdsDocNFItem"};
        for (int i = 0; i < 4; ++i) {
            e.Filhos[size_t(i)].NomeCdsFilho = QLatin1String(filhos[i]);
            // The numbers run in hundredths: i = 0 gives 265.01 and i = 3, the items, gives 265.04
            // with Sequencial 4.
            e.Filhos[size_t(i)].NumeroFormFilho = 265.01 + i / 100.0;
            e.Filhos[size_t(i)].Sequencial = i + 1;
        }
    }
    template <class F>
    std::unique_ptr<F> abre(double pId)
    {
        // The caller owns the form, so each case of a loop gets a fresh one that reads the
        // database after that case's UPDATE. The configuration is set before show(), and pId must
        // be an entry added in SetUp.
        auto form = std::make_unique<F>();
        form->setConfiguracoes(catalogo.ResgataForm(pId));
        form->resize(1300, 760);
        form->show();
        // Lets the events queued by showing the form run before a test looks at its widgets.
        QCoreApplication::processEvents();
        return form;
    }
    //! Column pCampo of every item of the document in the database, in item order.
    QStringList itens(int pNumDoc, const char *pCampo)
    {
        QStringList out;
        // The item rows are reached through their document's number by joining on movement and
        // sequence. Null comes back as the word "nulo", so a test can tell an untouched mark from
        // an empty one; the text is trimmed before it is compared.
        cmd().linhas(QStringLiteral("SELECT coalesce(cast(i.%1 as varchar(20)), 'nulo') FROM T309_DOCNFITEM i JOIN T301_DOCNF d ON "
                                    "d.T000_MOVIMENTO = i.T000_MOVIMENTO AND d.T001_SEQUENCIAL = i.T001_SEQUENCIAL WHERE "
                                    "d.T000_MOVIMENTO = :M AND d.T301_NUM_DOC = %2 ORDER BY i.T002_1_INCREMENTO")
                         .arg(QLatin1String(pCampo))
                         .arg(pNumDoc),
                     {{"M", FbValue(m())}}, [&](const TDataSet &ds) { out << ds.Fields(0).AsString().trimmed(); });
        return out;
    }
    QString documento(int pNumDoc, const char *pCampo)
    {
        // Reads a single value with no replacement for null, unlike itens().
        return valor(QStringLiteral("SELECT %1 FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T301_NUM_DOC = %2")
                         .arg(QLatin1String(pCampo))
                         .arg(pNumDoc))
            .toText()
            .trimmed();
    }
    //! The check box of a grid row, as a user clicks it.
    static bool marca(TfrmAjusteItensDocumento &f, int pLinha, bool pMarcada)
    {
        // The column is looked up by field and by its check-box kind, so the helper does not
        // depend on the column order.
        const int c = f.ModeloItens->coluna(QStringLiteral("T309_IND_ESP"), TModeloItensAjuste::TTipoColuna::Marca);
        // Goes through the model's check-state role. The returned bool is the model's acceptance,
        // which tests use to prove that a change is refused while browsing.
        return f.ModeloItens->setData(f.ModeloItens->index(pLinha, c), pMarcada ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    TColecaoForms catalogo;
};

// The item already holds indicator 1, as the closing test below asserts, so unchecking it stores
// the same 1. What proves the write is the 'A' in T309_IND_CONV, and the document must still be
// marked 'S' afterwards.
TEST_F(AjusteItens, DesmarcarOUnicoItemIncentivadoGuardaOAjusteEMantemOIncentivo)
{
    ASSERT_EQ(itens(7702, "T309_IND_AP"), QStringList{QStringLiteral("2")});
    ASSERT_EQ(documento(7702, "T301_TEM_INCENTIVO"), QStringLiteral("S"));
    auto f = abre<TfrmGIAFImportAJuste>(270);
    ASSERT_EQ(f->DataSetEditado()->RecordCount(), 1);
    EXPECT_EQ(f->ModeloItens->rowCount(), 1);
    EXPECT_FALSE(f->cxGrid1->isEnabled());
    // Browsing: the check box cannot be changed.
    EXPECT_FALSE(marca(*f, 0, false));
    f->NavItemAlterarClick();
    // The texts of the message boxes are added to the failure output, because a refused edit or
    // save would explain itself there.
    ASSERT_EQ(f->DataSetEditado()->State(), TDataSetState::dsEdit) << caixas.join(u'|').toStdString();
    EXPECT_TRUE(f->cxGrid1->isEnabled());
    // Altering opens the grid only: the document's own participant and nature fields stay locked.
    EXPECT_FALSE(f->edtCodPart->isEnabled());
    EXPECT_FALSE(f->edtCodNat->isEnabled());
    ASSERT_TRUE(marca(*f, 0, false));
    f->NavItemConfirmarClick();
    EXPECT_EQ(f->DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(u'|').toStdString();
    EXPECT_FALSE(f->cxGrid1->isEnabled());
    f->close();
    EXPECT_EQ(itens(7702, "T309_IND_ESP"), QStringList{QStringLiteral("1")});
    EXPECT_EQ(itens(7702, "T309_IND_CONV"), QStringList{QStringLiteral("A")});
    EXPECT_EQ(documento(7702, "T301_TEM_INCENTIVO"), QStringLiteral("S"));
}

TEST_F(AjusteItens, CabecalhoAlternaDoisEUmEAlterarSemItensNadaFaz)
{
    // The flag is static and outlives each form, so a value left by an earlier test in the same
    // process would invert the first header click.
    TfrmGIAFImportAJuste::fSelecionarTodos = false; // as the program starts
    // The exit has two items; PROD002 stays outside the registry, so one item is shown.
    auto f = abre<TfrmGIAFImportAJuste>(273);
    ASSERT_EQ(f->DataSetEditado()->RecordCount(), 1);
    ASSERT_EQ(f->ModeloItens->rowCount(), 1);
    f->NavItemAlterarClick();
    ASSERT_TRUE(f->cxGrid1->isEnabled());
    // The first click selects all, giving indicator 2 and header figure 1; the second clears all,
    // giving 1 and figure 0. Both act on the item dataset's buffer, and only the confirmation
    // below is followed by a read of the table.
    f->tvwArquivosSelecionadoHeaderClick();
    TDataSet *it = f->ItensDocumento();
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->FieldByName(QStringLiteral("T309_IND_ESP")).AsString(), QStringLiteral("2"));
    EXPECT_EQ(f->ModeloItens->FiguraCabecalho, 1);
    EXPECT_EQ(it->State(), TDataSetState::dsEdit);
    f->tvwArquivosSelecionadoHeaderClick();
    EXPECT_EQ(it->FieldByName(QStringLiteral("T309_IND_ESP")).AsString(), QStringLiteral("1"));
    EXPECT_EQ(f->ModeloItens->FiguraCabecalho, 0);
    f->NavItemConfirmarClick();
    f->close();
    // Only the visible item changed; the one outside the registry kept its indicator and mark.
    const QStringList esp = itens(7701, "T309_IND_ESP"), conv = itens(7701, "T309_IND_CONV");
    // Stops here unless both items came back, since the next lines index them.
    ASSERT_EQ(esp.size(), 2);
    EXPECT_EQ(esp[0], QStringLiteral("1"));
    EXPECT_EQ(conv[0], QStringLiteral("A"));
    // The second item's mark is not pinned to a value; it only must not be the 'A' that a hand
    // adjustment leaves.
    EXPECT_NE(conv[1], QStringLiteral("A"));

    // The document loses its incentivised items: "&Alterar" does nothing.
    executa(QStringLiteral("UPDATE T309_DOCNFITEM SET T309_IND_AP = 1 WHERE T000_MOVIMENTO = :M"));
    auto g = abre<TfrmGIAFImportAJuste>(273);
    // The UPDATE touched only the items, so the document keeps its 'S' and is still listed by the
    // entry's filter, but no item with indicator 2 in T309_IND_AP is left to show.
    ASSERT_EQ(g->DataSetEditado()->RecordCount(), 1);
    EXPECT_EQ(g->ModeloItens->rowCount(), 0);
    g->NavItemAlterarClick();
    EXPECT_EQ(g->DataSetEditado()->State(), TDataSetState::dsBrowse);
    EXPECT_FALSE(g->cxGrid1->isEnabled());
    g->close();
}

// Closing while editing asks; Cancel keeps the form and the edit, No drops the changes, Yes
// stores them.
TEST_F(AjusteItens, FecharEmEdicaoPerguntaECadaRespostaFazOSeu)
{
    // value(0) gives an empty string if no item is found, so the assertion fails cleanly instead
    // of indexing an empty list.
    const QString antes = itens(7702, "T309_IND_ESP").value(0);
    ASSERT_EQ(antes, QStringLiteral("1"));
    const QString pergunta = QStringLiteral("Existe um registro em estado de Inserção/Edição\r\rConfirma gravação deste registro?");
    struct Caso
    {
        const char *nome;
        TRespostaMensagem resposta;
        bool fecha;
        const char *esp;
    } casos[] = {{"cancelar", TRespostaMensagem::Cancelar, false, "1"}, {"não", TRespostaMensagem::Nao, true, "1"},
                 {"sim", TRespostaMensagem::Sim, true, "2"}};
    // The order matters: Cancel and No must leave the stored 1 alone, and Yes, which stores 2,
    // comes last so that the earlier cases start from 1.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        auto f = abre<TfrmGIAFImportAJuste>(270);
        f->NavItemAlterarClick();
        // Checking the box changes 1 to 2 in the buffer, so a stored 2 can only come from the
        // answer Yes.
        ASSERT_TRUE(marca(*f, 0, true));
        caixas.clear();
        // The answer is set before close(), because the question is asked and answered inside that
        // call.
        respostas = {c.resposta};
        f->close();
        EXPECT_EQ(caixas, QStringList{pergunta});
        EXPECT_EQ(f->isVisible(), !c.fecha);
        EXPECT_EQ(itens(7702, "T309_IND_ESP"), QStringList{QLatin1String(c.esp)});
        // After Cancel the form is still open and in edit. The edit is dropped first, so the
        // second close() starts from browsing and the stored 1 is kept for the next case.
        if (!c.fecha) {
            EXPECT_EQ(f->DataSetEditado()->State(), TDataSetState::dsEdit);
            f->NavItemCancelarClick();
            EXPECT_FALSE(f->cxGrid1->isEnabled());
            f->close();
        }
    }
    EXPECT_EQ(itens(7702, "T309_IND_CONV"), QStringList{QStringLiteral("A")});
}

// Entry 265 lists the invoices first: the grid still shows the document's items.
TEST_F(AjusteItens, Entrada265MostraOsItensDoDocumento)
{
    auto f = abre<TfrmGIAFImportAJuste>(265);
    TDataSet *doc = f->DataSetEditado();
    ASSERT_EQ(doc->RecordCount(), 2);
    // Locate moves the document cursor; the events are then processed so that the grid can follow
    // to the items of 7701.
    ASSERT_TRUE(doc->Locate(QStringLiteral("T301_NUM_DOC"), FbValue(7701)));
    QCoreApplication::processEvents();
    // One row of the document's two: the item outside the registry is not shown in this form, even
    // under an entry without filter.
    ASSERT_EQ(f->ModeloItens->rowCount(), 1);
    const int item = f->ModeloItens->coluna(QStringLiteral("T309_COD_ITEM"));
    EXPECT_EQ(f->ModeloItens->data(f->ModeloItens->index(0, item)).toString(), QStringLiteral("PROD001"));
    // The product's description beside its code.
    EXPECT_EQ(f->ModeloItens->headerData(item + 1, Qt::Horizontal).toString(), QStringLiteral("Descrição do Item"));
    EXPECT_EQ(f->ModeloItens->data(f->ModeloItens->index(0, item + 1)).toString(), QStringLiteral("PRODUTO DE TESTE"));
    // Ties the rows to the located document by its sequence, as a matching product code alone
    // could belong to another document.
    EXPECT_EQ(f->ItensDocumento()->FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsInteger(), sequencia(7701));
    f->close();
}

// For a participant of the home state DV the last two digits are set off by a hyphen, 123456789
// becoming 1234567-89. Another state's number is shown as stored, and the state is compared
// without regard to case.
TEST_F(AjusteItens, ParticipanteDaUFDeCasaMostraAIEComMascara)
{
    struct Caso
    {
        const char *nome, *uf, *ie, *esperado;
    } casos[] = {{"da casa", "DV", "123456789", "1234567-89"}, {"de outra UF", "AM", "123456789", "123456789"},
                 {"da casa em minúsculas", "dv", "987654321", "9876543-21"}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        executa(QStringLiteral("UPDATE T110_PARTICIPANTE p SET p.T110_UF = '%1', p.T110_IE = '%2' WHERE p.T000_MOVIMENTO = :M AND "
                               "p.T110_COD_PART = (SELECT d.T301_COD_PART FROM T301_DOCNF d WHERE d.T000_MOVIMENTO = :M AND "
                               "d.T301_NUM_DOC = 7702)")
                    .arg(QLatin1String(c.uf), QLatin1String(c.ie)));
        auto f = abre<TfrmGIAFImportAJuste>(270);
        EXPECT_EQ(f->edtIE->text(), QLatin1String(c.esperado));
        EXPECT_EQ(f->edtNome->text(), QStringLiteral("FORNECEDORA AMAZONAS S.A."));
        // A CNPJ has 14 digits; two dots, a slash and a hyphen bring the masked text to 18
        // characters.
        EXPECT_EQ(f->edtCNPJ->text().size(), 18) << f->edtCNPJ->text().toStdString();
        f->close();
    }
}

// Here the first header click gives 1, where the same click in the adjustment form gives 2, and it
// reaches both items of the document.
TEST_F(AjusteItens, InconsistentesPrimeiroCliqueDaUmENavegandoNada)
{
    executa(QStringLiteral("UPDATE T301_DOCNF SET T301_IND_CONV = 'I' WHERE T000_MOVIMENTO = :M AND T301_NUM_DOC = 7701"));
    // All items of the movement start at 2 with no mark, so the 1 and 'A' expected for 7701 can
    // only come from the click, and the 2 still found in 7702 shows that it stayed within its
    // document.
    executa(QStringLiteral("UPDATE T309_DOCNFITEM SET T309_IND_ESP = 2, T309_IND_CONV = null WHERE T000_MOVIMENTO = :M"));
    auto f = abre<TfrmItensInconsistentes>(302);
    ASSERT_EQ(f->DataSetEditado()->RecordCount(), 1);
    // Every item of the document, incentivised or not.
    EXPECT_EQ(f->ModeloItens->rowCount(), 2);
    // Browsing: the header click does nothing.
    f->tvwArquivosSelecionadoHeaderClick();
    TDataSet *it = f->ItensDocumento();
    EXPECT_EQ(it->State(), TDataSetState::dsBrowse);
    f->NavItemAlterarClick();
    ASSERT_EQ(f->DataSetEditado()->State(), TDataSetState::dsEdit) << caixas.join(u'|').toStdString();
    f->tvwArquivosSelecionadoHeaderClick();
    f->NavItemConfirmarClick();
    EXPECT_EQ(f->DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(u'|').toStdString();
    f->close();
    EXPECT_EQ(itens(7701, "T309_IND_ESP"), (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
    EXPECT_EQ(itens(7701, "T309_IND_CONV"), (QStringList{QStringLiteral("A"), QStringLiteral("A")}));
    EXPECT_EQ(itens(7702, "T309_IND_ESP"), QStringList{QStringLiteral("2")}) << "another document";
}

// Typing a CFOP marks only the item it was typed in. The marks are set to null first, so the other
// item must read back as "nulo" and the changed one as 'A'.
TEST_F(AjusteItens, InconsistentesCFOPAlteradoMarcaEFica)
{
    executa(QStringLiteral("UPDATE T301_DOCNF SET T301_IND_CONV = 'I' WHERE T000_MOVIMENTO = :M AND T301_NUM_DOC = 7701"));
    executa(QStringLiteral("UPDATE T309_DOCNFITEM SET T309_IND_CONV = null WHERE T000_MOVIMENTO = :M"));
    auto f = abre<TfrmItensInconsistentes>(302);
    const int cfop = f->ModeloItens->coluna(QStringLiteral("T309_CFOP"));
    ASSERT_GE(cfop, 0);
    // The same cell is asked twice, before and after the alter command, because its editable flag
    // follows the form's state.
    EXPECT_FALSE(f->ModeloItens->flags(f->ModeloItens->index(1, cfop)) & Qt::ItemIsEditable) << "browsing";
    f->NavItemAlterarClick();
    ASSERT_TRUE(f->ModeloItens->flags(f->ModeloItens->index(1, cfop)) & Qt::ItemIsEditable);
    // Row 1 is the second item, which the check after closing reads as index 1 of itens().
    ASSERT_TRUE(f->ModeloItens->setData(f->ModeloItens->index(1, cfop), QStringLiteral("5405")));
    f->NavItemConfirmarClick();
    EXPECT_EQ(f->DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(u'|').toStdString();
    f->close();
    const QStringList cfops = itens(7701, "T309_CFOP"), conv = itens(7701, "T309_IND_CONV");
    ASSERT_EQ(cfops.size(), 2);
    EXPECT_EQ(cfops[1], QStringLiteral("5405"));
    EXPECT_EQ(conv[1], QStringLiteral("A"));
    EXPECT_EQ(conv[0], QStringLiteral("nulo"));
}

// Each case stores a situation and a payment code, opens the form and compares the descriptions
// shown. Codes found in no list, 09 and 7, must give empty displays instead of an earlier or
// default text.
TEST_F(AjusteItens, CabecalhoMostraSituacaoPagamentoEModeloComSuasDescricoes)
{
    // The reference lists of situations and models, as the program loads them.
    TContextoZET ctx;
    TTabelaReferencia *sit = ctx.TabelasReferencia().add(QStringLiteral("DV_SITUACAO_DOCUMENTO_LANCAMENTO"));
    // Only 00 and 02 are added here; the case with 06 expects a description that does not come
    // from these two rows.
    sit->addItem(QString(), QStringLiteral("00"), QStringLiteral("Documento regular"), QString());
    sit->addItem(QString(), QStringLiteral("02"), QStringLiteral("Documento cancelado"), QString());
    // The lists are loaded before the first form opens, as the forms take their descriptions from
    // these combos.
    ambiente->combos->CarregarTabelasReferencia(ctx);
    struct Caso
    {
        const char *nome, *sit, *pgto;
        const char16_t *situacao, *pagamento;
    } casos[] = {{"à vista e regular", "00", "0", u"Documento regular", u"Operação á vista"},
                 {"a prazo e cancelado", "02", "1", u"Documento cancelado", u"Operação á prazo"},
                 {"não onerosa", "00", "2", u"Documento regular", u"Operação não onerosa"},
                 {"complementar", "06", "0", u"Documento fiscal complementar", u"Operação á vista"},
                 {"códigos fora das listas", "09", "7", u"", u""}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        executa(QStringLiteral("UPDATE T301_DOCNF SET T301_COD_SIT = '%1', T301_IND_PGTO = '%2' WHERE T000_MOVIMENTO = :M AND "
                               "T301_NUM_DOC = 7702")
                    .arg(QLatin1String(c.sit), QLatin1String(c.pgto)));
        auto f = abre<TfrmGIAFImportAJuste>(270);
        ASSERT_EQ(f->DataSetEditado()->RecordCount(), 1);
        EXPECT_EQ(f->edtDescricaoSituacao->text(), QString::fromUtf16(c.situacao));
        EXPECT_EQ(f->edtDescricaoPagamento->text(), QString::fromUtf16(c.pagamento));
        // The model's description from the layout's table.
        EXPECT_EQ(f->edtDescricaoModelo->text(), QStringLiteral("Nota Fiscal (NF)"));
        // The displays are never typed in, not even while the document is edited.
        f->NavItemAlterarClick();
        ASSERT_EQ(f->DataSetEditado()->State(), TDataSetState::dsEdit);
        for (QLineEdit *e : {f->edtDescricaoSituacao, f->edtDescricaoPagamento, f->edtDescricaoModelo})
            EXPECT_FALSE(e->isEnabled()) << e->objectName().toStdString();
        // A situation typed in its edit shows its own description.
        f->edtCodSit->setText(QStringLiteral("2"));
        // The typed "2" must find the list's "02", so the lookup cannot depend on the leading
        // zero.
        EXPECT_EQ(f->edtDescricaoSituacao->text(), QStringLiteral("Documento cancelado"));
        // Drops the typed situation, so that the next case depends only on its own UPDATE.
        f->NavItemCancelarClick();
        f->close();
    }
}

// Drives the cell's delegate by hand: create the editor, load it from the cell, then write it
// back, once unchanged and once with another code. Only the second write may mark the item.
TEST_F(AjusteItens, InconsistentesCFOPEscolhidoDaListaDeCFOP)
{
    executa(QStringLiteral("UPDATE T301_DOCNF SET T301_IND_CONV = 'I' WHERE T000_MOVIMENTO = :M AND T301_NUM_DOC = 7701"));
    executa(QStringLiteral("UPDATE T309_DOCNFITEM SET T309_IND_CONV = null WHERE T000_MOVIMENTO = :M"));
    TMemData *lista = ambiente->combos->Lista(QStringLiteral("mdtCFOP"));
    // The list must be open and hold more than one row, otherwise there would be no other CFOP to
    // choose.
    ASSERT_TRUE(lista && lista->Active() && lista->viewRowCount() > 1);
    auto f = abre<TfrmItensInconsistentes>(302);
    const int cfop = f->ModeloItens->coluna(QStringLiteral("T309_CFOP"));
    ASSERT_GE(cfop, 0);
    f->NavItemAlterarClick();
    const QModelIndex celula = f->ModeloItens->index(1, cfop);
    const QString antes = celula.data(Qt::EditRole).toString().trimmed();
    QAbstractItemDelegate *d = f->cxGrid1->itemDelegateForIndex(celula);
    ASSERT_TRUE(d);
    // The viewport is the editor's parent, but the unique_ptr destroys it first, which takes it
    // off the parent's child list and avoids a double delete.
    std::unique_ptr<QWidget> editor(d->createEditor(f->cxGrid1->viewport(), QStyleOptionViewItem(), celula));
    auto *combo = qobject_cast<QComboBox *>(editor.get());
    ASSERT_TRUE(combo) << "the CFOP is picked, not typed";
    EXPECT_FALSE(combo->isEditable());
    // One entry for each visible row of the list: no blank choice is added and none is left out.
    EXPECT_EQ(combo->count(), lista->viewRowCount());
    d->setEditorData(combo, celula);
    ASSERT_GE(combo->currentIndex(), 0) << "the item's CFOP is in the list: " << antes.toStdString();
    // The code travels as the entry's data, while the text shown is the code, " - " and the
    // description.
    EXPECT_EQ(combo->currentData().toString(), antes);
    EXPECT_TRUE(combo->currentText().startsWith(antes + QStringLiteral(" - "))) << combo->currentText().toStdString();
    // Leaving the cell without another choice changes nothing.
    d->setModelData(combo, f->ModeloItens, celula);
    // Writing back the same code must not count as a hand adjustment, so the mark, set to null
    // above, still reads as empty.
    EXPECT_EQ(f->ItensDocumento()->FieldByName(QStringLiteral("T309_IND_CONV")).AsString().trimmed(), QString());
    const int escolhido = combo->findData(QStringLiteral("5405"));
    // findData gives -1 for a missing code, which would clear the selection instead of choosing
    // 5405.
    ASSERT_GE(escolhido, 0);
    combo->setCurrentIndex(escolhido);
    d->setModelData(combo, f->ModeloItens, celula);
    // The editor is gone before the record is confirmed and the form closed, so it never outlives
    // the cell it was made for.
    editor.reset();
    f->NavItemConfirmarClick();
    EXPECT_EQ(f->DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(u'|').toStdString();
    f->close();
    const QStringList cfops = itens(7701, "T309_CFOP"), conv = itens(7701, "T309_IND_CONV");
    ASSERT_EQ(cfops.size(), 2);
    EXPECT_EQ(cfops[1], QStringLiteral("5405"));
    EXPECT_EQ(conv[1], QStringLiteral("A"));
    EXPECT_EQ(conv[0], QStringLiteral("nulo"));
}

} // namespace
} // namespace tavir::test
