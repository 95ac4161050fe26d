// The deletion of pending documents and the pending-document browser, offscreen over a period
// whose documents came in through the NF-e loading run.

#include "documents/ui/tests/documentos_carregados_teste.h"

#include "documents/documentos_pendentes.h"
#include "documents/ui/frm_giaf_cons_doc_pendentes.h"
#include "documents/ui/frm_giaf_excluir_doc_pendentes.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/errors/errors.h"
#include "tools/testsupport/test_support.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

namespace tavir::test {
namespace {

// Covers the deletion run. The tests compare contagens() before and after, so a change in the row
// count of any of the four tables is noticed.
class ExclusaoPendentes : public DocumentosCarregados
{
protected:
    //! A loaded participant and a loaded nature of the period, as the add-documents road leaves them.
    void carregadosDoPrumo()
    {
        // The key 901 is fixed, so this can be called once per test; recarrega() empties both
        // tables before the next one.
        executa(QStringLiteral("insert into TA02_PARTICIPANTE_PRUMO (T000_MOVIMENTO, T001_SEQUENCIAL, TA02_COD_PART, TA02_NOME) "
                               "values (:M, 901, 'PRUMO1', 'Madeireira Prumo')"));
        executa(QStringLiteral("insert into TA03_NATUREZAOPERACAO_PRUMO (T000_MOVIMENTO, T001_SEQUENCIAL, TA03_COD_NAT, TA03_DESCR_NAT) "
                               "values (:M, 901, '901', 'Venda Prumo')"));
    }
    //! Every pending row of the period in the four tables.
    QString contagens()
    {
        // The order is documents, items, participants, natures. After a reload and
        // carregadosDoPrumo() the text is "2,3,1,1".
        QStringList out;
        for (const char *t : {"T301_DOCNF", "T309_DOCNFITEM", "TA02_PARTICIPANTE_PRUMO", "TA03_NATUREZAOPERACAO_PRUMO"})
            out << QString::number(conta(t));
        return out.join(u',');
    }
};

TEST_F(ExclusaoPendentes, SemPendentesSoAInformacaoECarregadosFicam)
{
    // Removes both notes with their items, so the period has loaded participants and natures but
    // no pending document.
    executa(QStringLiteral("DELETE FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = :M"));
    executa(QStringLiteral("DELETE FROM T301_DOCNF WHERE T000_MOVIMENTO = :M"));
    carregadosDoPrumo();
    const QString antes = contagens();
    // Having nothing to delete counts as success: the call returns true after one information box,
    // and the two PRUMO rows stay although a real deletion would take them.
    EXPECT_TRUE(TFrmGIAFExcluirDocPendentes::ExcluirDocPendentes(dm()));
    EXPECT_EQ(caixas, QStringList{QStringLiteral("Não existem documentos pendentes para excluir.")});
    EXPECT_EQ(contagens(), antes);
    EXPECT_EQ(conta("TA02_PARTICIPANTE_PRUMO"), 1);
    EXPECT_EQ(conta("TA03_NATUREZAOPERACAO_PRUMO"), 1);
}

TEST_F(ExclusaoPendentes, PerguntaEExcluiTudoDoPeriodo)
{
    carregadosDoPrumo();
    ASSERT_EQ(conta("T301_DOCNF"), 2);
    ASSERT_EQ(conta("T309_DOCNFITEM"), 3);
    // "Não" keeps everything.
    respostas = {TRespostaMensagem::Nao};
    const QString antes = contagens();
    // A refusal ends the run at the question: one recorded text means that no success message
    // followed, and equal counts mean that nothing was deleted.
    TFrmGIAFExcluirDocPendentes::ExcluirDocPendentes(dm());
    EXPECT_EQ(caixas, QStringList{QStringLiteral("Deseja realmente excluir todos os documentos pendentes?")});
    EXPECT_EQ(contagens(), antes);

    // Drops the text of the refused run, so the list checked at the end holds this window's boxes
    // alone.
    caixas.clear();
    respostas = {TRespostaMensagem::Sim};
    // Created before the window and kept to the end of the test, as the window's timer is expected
    // to have its full interval of 1000 ms.
    const PausaDasJanelasComoEnviada pausa;
    TFrmGIAFExcluirDocPendentes janela(dm());
    bool visivelAposFechar = false;
    // Fires at 200 ms, ahead of the window's own 1000 ms timer, so both ways of closing are tried
    // before the deletion starts. Having janela as context ties the callback to the window's
    // lifetime.
    QTimer::singleShot(200, &janela, [&] {
        janela.close();
        janela.reject();
        // Read in the same callback as the two attempts, since after exec() returns the window is
        // hidden in any case.
        visivelAposFechar = janela.isVisible();
    });
    janela.exec();
    EXPECT_TRUE(visivelAposFechar) << "closed before its work";
    EXPECT_EQ(janela.TimerX->interval(), 1000);
    // The bar counts documents and not items: two notes with three items give a maximum and a
    // final value of 2.
    EXPECT_EQ(janela.pgBar->maximum(), 2);
    EXPECT_EQ(janela.pgBar->value(), 2);
    EXPECT_EQ(caixas, (QStringList{QStringLiteral("Deseja realmente excluir todos os documentos pendentes?"),
                                   QStringLiteral("Documentos excluídos com sucesso.")}));
    // The loaded participants and natures go together with the documents and items, unlike in the
    // run without pending documents.
    EXPECT_EQ(contagens(), QStringLiteral("0,0,0,0"));
}

// A failure after the first document's items leaves every table as it was, and the error alone
// is the message.
TEST_F(ExclusaoPendentes, FalhaNoMeioDeixaTudo)
{
    carregadosDoPrumo();
    const QString antes = contagens();
    const std::vector<int> seqs = documents::SequenciasPendentes(dm());
    ASSERT_EQ(seqs.size(), 2u);
    // The callback receives the number of documents done, so throwing at 1 of 2 interrupts a run
    // that has already deleted rows. Equal counts afterwards therefore show that the work was
    // rolled back, and the exception must reach the caller with its own type.
    EXPECT_THROW(documents::ExcluiDocumentosPendentes(dm(), seqs,
                                                      [](int pFeitos) {
                                                          if (pFeitos == 1)
                                                              throw EDatabaseError(QStringLiteral("falha simulada"));
                                                      }),
                 EDatabaseError);
    EXPECT_EQ(contagens(), antes);
    // The failed run must also have ended its transaction, because the statements below open their
    // own on the same connection.
    EXPECT_FALSE(dm().sqlCon.InTransaction());
    // The database refusing the documents' deletion inside the window: its error alone is shown.
    caixas.clear();
    respostas = {TRespostaMensagem::Sim};
    // The exception has to exist before the trigger that names it, and each statement is committed
    // on its own, so the window's deletion meets both.
    executa(QStringLiteral("CREATE EXCEPTION E_EXCLUSAO_TESTE 'exclusão recusada'"));
    // Only T301_DOCNF refuses the deletion, so items already deleted by the run have to come back
    // for the counts to match.
    executa(QStringLiteral("CREATE TRIGGER TR_EXCLUSAO_TESTE FOR T301_DOCNF BEFORE DELETE AS BEGIN EXCEPTION E_EXCLUSAO_TESTE; END"));
    TFrmGIAFExcluirDocPendentes::ExcluirDocPendentes(dm());
    // Removed before the assertions, since a failed ASSERT would return early and leave the
    // trigger in the database for later tests. The trigger goes first because it depends on the
    // exception.
    executa(QStringLiteral("DROP TRIGGER TR_EXCLUSAO_TESTE"));
    executa(QStringLiteral("DROP EXCEPTION E_EXCLUSAO_TESTE"));
    // The size is asserted because caixas[1] is read next: the first box is the question and the
    // second the error, with no success message after it.
    ASSERT_EQ(caixas.size(), 2) << caixas.join(u'|').toStdString();
    EXPECT_TRUE(caixas[1].contains(QStringLiteral("exclusão recusada"))) << caixas[1].toStdString();
    EXPECT_EQ(contagens(), antes);
}

// --- The browser ----------------------------------------------------------------------------

class ConsultaPendentes : public DocumentosCarregados
{
protected:
    // Uses a catalogue with the single entry 269, described by hand with its dataset, title and
    // form class, in place of the program's full registration. Nothing more is needed for
    // ResgataForm(269) to configure the form.
    void SetUp() override
    {
        DocumentosCarregados::SetUp();
        // After a fatal failure in the base the environment may be null, and the lines below
        // dereference it.
        if (HasFatalFailure())
            return;
        catalogo.SetDM(&dm());
        catalogo.SetDMFiltro(ambiente->combos.get());
        TConfigForm &e = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, 269));
        e.NomeCDS = QStringLiteral("CdsDocNF");
        e.TituloForm = QStringLiteral("Documentos Registrados");
        e.FormClass = QStringLiteral("TfrmGIAFConsDocPendentes");
    }
    // The form gets its configuration before it is shown, and pending events are handled before it
    // is returned, so tests see it after its opening work. The caller owns it.
    std::unique_ptr<TfrmGIAFConsDocPendentes> abre()
    {
        auto form = std::make_unique<TfrmGIAFConsDocPendentes>();
        form->setConfiguracoes(catalogo.ResgataForm(269));
        form->resize(1200, 700);
        form->show();
        QCoreApplication::processEvents();
        return form;
    }
    // Reads one field from every row as text. It moves the dataset's cursor and leaves it on the
    // first row, so checks that follow a call read row one; a closed dataset gives an empty list.
    static QStringList coluna(TDataSet &pDs, const char *pCampo)
    {
        QStringList out;
        if (!pDs.Active())
            return out;
        for (pDs.First(); !pDs.Eof(); pDs.Next())
            out << pDs.FieldByName(QLatin1String(pCampo)).AsString();
        pDs.First();
        return out;
    }
    //! The captions of a grid's shown columns, in the order shown.
    static QStringList titulosVisiveis(const QTableView *v)
    {
        QStringList out;
        // Walks the visual positions and turns each into the model's column, so columns moved in
        // the header come out in the order the user sees, without the hidden ones.
        for (int vis = 0; vis < v->horizontalHeader()->count(); ++vis)
            if (const int c = v->horizontalHeader()->logicalIndex(vis); !v->isColumnHidden(c))
                out << v->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    // Owns the configuration the forms are given; as a fixture member it outlives the forms the
    // tests hold as locals.
    TColecaoForms catalogo;
};

TEST_F(ConsultaPendentes, SoSaidasEOsItensSeguemODocumento)
{
    // The entry goes: only the exit (two items) is left.
    const int entrada = sequencia(7702), saida = sequencia(7701);
    // Items and document share T001_SEQUENCIAL, so the one number read above removes both. The
    // numbers are read first because the document could no longer be found after its deletion.
    executa(QStringLiteral("DELETE FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = :M AND T001_SEQUENCIAL = %1").arg(entrada));
    executa(QStringLiteral("DELETE FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T001_SEQUENCIAL = %1").arg(entrada));
    auto form = abre();
    // One expectation covers four flags: any of them being true fails it.
    EXPECT_FALSE(form->flgNovo || form->flgAlterar || form->flgExcluir || form->flgPesquisar);
    ASSERT_EQ(form->PgcDocumentos->count(), 2);
    EXPECT_EQ(form->PgcDocumentos->tabText(0), QStringLiteral("Entradas"));
    EXPECT_EQ(form->PgcDocumentos->tabText(1), QStringLiteral("Saídas"));
    // The entries page comes up first and has no document. The item dataset may then be closed or
    // open without rows, and both are accepted.
    EXPECT_EQ(form->cdsEntradasSaidas.RecordCount(), 0);
    EXPECT_TRUE(!form->cdsItens.Active() || form->cdsItens.RecordCount() == 0);
    EXPECT_EQ(form->DbgDocumentos[0]->model()->rowCount(), 0);

    // Both pages use the same two datasets, which are refilled on the change, while each page has
    // its own grids: index 0 for entries and 1 for exits.
    form->PgcDocumentos->setCurrentIndex(1);
    ASSERT_EQ(coluna(form->cdsEntradasSaidas, "T301_NUM_DOC"), QStringList{QStringLiteral("7701")});
    ASSERT_TRUE(form->cdsItens.Active());
    EXPECT_EQ(coluna(form->cdsItens, "T309_COD_ITEM"), (QStringList{QStringLiteral("PROD001"), QStringLiteral("PROD002")}));
    EXPECT_EQ(form->DbgItens[1]->model()->rowCount(), 2);
    // Reads the first item, where coluna() left the cursor; its sequence ties it to the exit.
    EXPECT_EQ(form->cdsItens.FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsInteger(), saida);
    EXPECT_EQ(form->cdsEntradasSaidas.FieldByName(QStringLiteral("T301_NOME")).AsString(), QStringLiteral("COMERCIAL RIO NEGRO LTDA"));
    // Decimals with two places and thousands.
    EXPECT_EQ(form->cdsEntradasSaidas.FieldByName(QStringLiteral("T301_VL_DOC")).DisplayFormat(), QStringLiteral(",0.00"));
    // The captions of the item grid of the exits, the first few in order.
    const QStringList titulos = titulosVisiveis(form->DbgItens[1]).mid(0, 4);
    EXPECT_EQ(titulos, (QStringList{QStringLiteral("Núm."), QStringLiteral("Item"), QStringLiteral("Descrição"), QStringLiteral("Unid.")}));
    form->close();
}

TEST_F(ConsultaPendentes, EntradasComItensENomeSoDosCarregados)
{
    const int entrada = sequencia(7702), saida = sequencia(7701);
    // The supplier known only among the loaded participants: that name is shown.
    const QString codigo = valor(QStringLiteral("SELECT T301_COD_PART FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T001_SEQUENCIAL = %1")
                                     .arg(entrada))
                               .toText();
    // With the supplier gone from T110_PARTICIPANTE, the name can come only from the loaded
    // participant inserted next under the same code.
    executa(QStringLiteral("DELETE FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M AND T110_COD_PART = '%1'").arg(codigo));
    executa(QStringLiteral("insert into TA02_PARTICIPANTE_PRUMO (T000_MOVIMENTO, T001_SEQUENCIAL, TA02_COD_PART, TA02_NOME) "
                           "values (:M, 902, '%1', 'Fornecedora Só no Prumo')").arg(codigo));
    // A description from the incentivised-item registry wins over the product registry's.
    auto form = abre();
    ASSERT_EQ(coluna(form->cdsEntradasSaidas, "T301_NUM_DOC"), QStringList{QStringLiteral("7702")});
    EXPECT_EQ(form->cdsEntradasSaidas.FieldByName(QStringLiteral("T301_NOME")).AsString(), QStringLiteral("Fornecedora Só no Prumo"));
    EXPECT_EQ(coluna(form->cdsItens, "T001_SEQUENCIAL"), QStringList{QString::number(entrada)});
    // value(0) gives an empty text for an empty list, so missing items fail the check instead of
    // reading out of range.
    EXPECT_FALSE(coluna(form->cdsItens, "T309_DESCR_ITEM").value(0).isEmpty());
    // The entries page shows the tax situation before the CST.
    const QStringList titulos = titulosVisiveis(form->DbgItens[0]);
    const qsizetype cst = titulos.indexOf(QStringLiteral("CST(+)Descrição"));
    // indexOf gives -1 for an absent caption and 0 for the first column; both are refused, so the
    // index cst - 1 below is valid.
    ASSERT_GT(cst, 0);
    EXPECT_EQ(titulos[cst - 1], QStringLiteral("Situação"));
    // Exits page and back: the items follow each page's document.
    form->PgcDocumentos->setCurrentIndex(1);
    // The exit has two items with the same sequence, so the first is enough here; back on the
    // entries page the whole list must be the entry's single item.
    EXPECT_EQ(coluna(form->cdsItens, "T001_SEQUENCIAL").value(0), QString::number(saida));
    form->PgcDocumentos->setCurrentIndex(0);
    EXPECT_EQ(coluna(form->cdsItens, "T001_SEQUENCIAL"), QStringList{QString::number(entrada)});
    form->close();
}

// The model's description beside its code, and the CST and the CFOP of each item with their
// descriptions from the lookup lists; the values stay the codes.
TEST_F(ConsultaPendentes, DocumentoECodigosComSuasDescricoes)
{
    TDMCombos &combos = *ambiente->combos;
    // The text of a lookup list's row, or empty.
    const auto texto = [&](const char *pLista, const char *pChave, const QString &pCodigo, const char *pExibido) {
        // A missing list, a closed one and an unknown code all give an empty text. The list's keys
        // are trimmed, and callers pass a trimmed code, so padding does not prevent a match.
        TMemData *l = combos.Lista(QLatin1String(pLista));
        if (!l || !l->Active())
            return QString();
        for (int r = 0; r < l->viewRowCount(); ++r)
            if (l->valueAt(r, l->FieldByName(QLatin1String(pChave))).toText().trimmed() == pCodigo)
                return l->valueAt(r, l->FieldByName(QLatin1String(pExibido))).toText().trimmed();
        return QString();
    };
    // The text a grid shows under a caption, in its first row.
    const auto celula = [](const QTableView *v, const QString &pTitulo) {
        // Finds the column by its caption among the visible ones, so the checks do not depend on
        // column numbers. An absent caption gives a marker text, which a failure message shows and
        // which cannot be taken for an empty cell.
        for (int c = 0; c < v->model()->columnCount(); ++c)
            if (!v->isColumnHidden(c) && v->model()->headerData(c, Qt::Horizontal).toString() == pTitulo)
                return v->model()->index(0, c).data().toString();
        return QStringLiteral("<sem coluna>");
    };
    // The models come from the layout's table, as the installed program has it.
    auto form = abre();
    // celula() reads the grid's first row, so the single document has to be there before the cells
    // are compared.
    ASSERT_EQ(form->cdsEntradasSaidas.RecordCount(), 1);
    EXPECT_EQ(titulosVisiveis(form->DbgDocumentos[0]).mid(0, 3),
              (QStringList{QStringLiteral("Cód."), QStringLiteral("Documento"), QStringLiteral("Situação")}));
    // The stored field must still be the bare code, while the grid shows the code and its
    // description in separate columns.
    const QString modelo = form->cdsEntradasSaidas.FieldByName(QStringLiteral("T301_COD_MOD")).AsString().trimmed();
    ASSERT_EQ(modelo, QStringLiteral("55"));
    EXPECT_EQ(texto("mdtEspeciesDocumentosFiscaisIcms", "CODIGOALFA", modelo, "DESCRICAO"), QStringLiteral("Nota Fiscal Eletrônica (NF-e)"));
    EXPECT_EQ(celula(form->DbgDocumentos[0], QStringLiteral("Cód.")), modelo);
    EXPECT_EQ(celula(form->DbgDocumentos[0], QStringLiteral("Documento")), QStringLiteral("Nota Fiscal Eletrônica (NF-e)"));

    ASSERT_TRUE(form->cdsItens.Active());
    ASSERT_FALSE(form->cdsItens.IsEmpty());
    // Puts the dataset on the row celula() reads, so the codes taken here and the cells compared
    // below belong to the same item.
    form->cdsItens.First();
    const QString cst = form->cdsItens.FieldByName(QStringLiteral("T309_CST")).AsString().trimmed();
    const QString cfop = form->cdsItens.FieldByName(QStringLiteral("T309_CFOP")).AsString().trimmed();
    const QString cstDescrito = texto("mdtCST", "CODIGO", cst, "CODDESCRICAO");
    const QString cfopDescrito = texto("mdtCFOP", "CFOP", cfop, "CODDESCRICAO");
    // Requires a real description beside the code: for a CST of three characters the text must
    // have at least 7. A list holding bare codes would otherwise satisfy the startsWith checks.
    ASSERT_GT(cstDescrito.size(), cst.size() + 3) << cst.toStdString();
    ASSERT_GT(cfopDescrito.size(), cfop.size() + 3) << cfop.toStdString();
    EXPECT_TRUE(cstDescrito.startsWith(cst));
    EXPECT_TRUE(cfopDescrito.startsWith(cfop));
    // The grid must show exactly the list's text, although the field read above from the same item
    // holds just the code.
    EXPECT_EQ(celula(form->DbgItens[0], QStringLiteral("CST(+)Descrição")), cstDescrito);
    EXPECT_EQ(celula(form->DbgItens[0], QStringLiteral("CFOP(+)Descrição")), cfopDescrito);
    // The "Situação" column keeps the bare code.
    EXPECT_EQ(celula(form->DbgItens[0], QStringLiteral("Situação")), cst);

    // The exits page: its items described too, after the item query was reopened.
    form->PgcDocumentos->setCurrentIndex(1);
    ASSERT_TRUE(form->cdsItens.Active());
    form->cdsItens.First();
    // Read again from the exit's first item, because the earlier code belongs to the entry.
    const QString cfopSaida = form->cdsItens.FieldByName(QStringLiteral("T309_CFOP")).AsString().trimmed();
    EXPECT_EQ(celula(form->DbgItens[1], QStringLiteral("CFOP(+)Descrição")), texto("mdtCFOP", "CFOP", cfopSaida, "CODDESCRICAO"));
    form->close();
}

} // namespace
} // namespace tavir::test
