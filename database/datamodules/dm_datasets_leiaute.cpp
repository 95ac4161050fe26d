// The handlers of the datasets built for the layout's tables: period scope, keys of new rows,
// children that follow their parent, the one-row limit and the table tree saved or dropped as one.

#include "database/controle_base_dados.h"
#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/dm.h"
#include "database/tabela_auto_incremento.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/dataset_routines.h"
#include "platform/errors/errors.h"

namespace tavir {

namespace {

const QString kMovimento = QStringLiteral("T000_MOVIMENTO");
const QString kSequencial = QStringLiteral("T001_SEQUENCIAL");

bool emEdicao(const TDataSet &ds)
{
    const TDataSetState s = ds.State();
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert || s == TDataSetState::dsSetKey;
}

} // namespace

TTabelaAutoIncremento &TDM::GeradorChaves()
{
    return m_dmControle.ControleBaseDados.ControleCriacao().TabelaAutoIncremento();
}

// Without an application context the answer is -1, and that value goes on to the row checks and
// the keys of new rows.
int TDM::MovimentoAberto() const
{
    return m_contextoAplicacao ? m_contextoAplicacao->DadosMovimento().Movimento : -1;
}

// AfterDelete shares the post handler, so a deletion is saved by the same path as a change; if the
// save fails, UpdateKind in the error record tells the two apart.
void TDM::ligaEventosLeiaute(TClientDataSet &cds, const TTabela &tabela)
{
    cds.BeforeOpen = [this](TDataSet &d) { cdsGenericoBeforeOpen(d); };
    cds.OnNewRecord = [this](TDataSet &d) { cdsGenericoNewRecord(d); };
    cds.AfterClose = [this](TDataSet &d) { cdsGenericoAfterClose(d); };
    cds.BeforeInsert = [this](TDataSet &d) { cdsGenericoBeforeInsert(d); };
    cds.AfterScroll = [this](TDataSet &d) { cdsGenericoAfterScroll(d); };
    cds.AfterPost = [this](TDataSet &d) { GenericDataSetAfterPost(d); };
    cds.AfterDelete = [this](TDataSet &d) { GenericDataSetAfterPost(d); };
    cds.AfterCancel = [this](TDataSet &d) { GenericDataSetAfterCancel(d); };
    cds.AfterOpen = [this](TDataSet &d) { GenericDataSetAfterOpen(d); };
    // The open period is asked for at the moment of the post or delete, not when the handlers are
    // attached, so the check follows a change of period.
    cds.BeforePost = [this](TDataSet &d) { leiaute::confereLinhaDoPeriodo(d, MovimentoAberto()); };
    cds.BeforeDelete = [this](TDataSet &d) { leiaute::confereLinhaDoPeriodo(d, MovimentoAberto()); };
    cds.OnFilterRecord = nullptr;
    if (tabela.Relacionada() && tabela.Relacionada()->Relacionada()) {
        cds.OnFilterRecord = [this](TDataSet &d, bool &aceita) { cdsGenericoFilterRecord(d, aceita); };
        // A grandchild holds every row of its document; the filter shows those of the parent's row.
        cds.setFiltered(true);
    }
}

void TDM::cdsGenericoNewRecord(TDataSet &DataSet)
{
    const TTabela *tabela = tabelaDoDataSet(DataSet);
    if (!tabela)
        return;
    leiaute::chavesNovaLinha(DataSet, *tabela, MovimentoAberto(), GeradorChaves(),
                             [this](const QString &n) { return FindClientDataSet(n); });
}

// Brings the children to the row just reached. Under a root table they are closed and read again
// on each scroll; lower down, a child is read again only when its parameters differ, and otherwise
// just filtered afresh. Moving between two rows that both give movimento 3 and sequencial 40
// leaves the grandchild open and changes only which of its rows are shown.
void TDM::cdsGenericoAfterScroll(TDataSet &DataSet)
{
    const TTabela *tabela = tabelaDoDataSet(DataSet);
    if (!tabela || !DataSet.Active())
        return;
    const auto [movimento, sequencial] = leiaute::chaveDaLinha(DataSet);
    for (int i = 0; i < tabela->CountFilhas(); ++i) {
        TClientDataSet *filho = FindClientDataSet(leiaute::nomeDataSet(*tabela->getFilha(i)));
        // Items 0 and 1 are written by position below, so a dataset with fewer than two parameters
        // has to be passed over.
        if (!filho || filho->Params().Count() < 2)
            continue;
        if (!tabela->Relacionada()) {
            filho->Close();
            filho->Params().Items(0).setValue(movimento);
            filho->Params().Items(1).setValue(sequencial);
            filho->Open();
            continue;
        }
        if (filho->Active() && leiaute::parametrosDiferem(*filho, movimento, sequencial))
            filho->Close();
        if (!filho->Active()) {
            filho->Params().Items(0).setValue(movimento);
            filho->Params().Items(1).setValue(sequencial);
            filho->Open();
        }
        // Setting the filter to the value it already has might change nothing, so it goes off and
        // on again to have the rows judged against the parent's present row.
        filho->setFiltered(false);
        filho->setFiltered(true);
    }
}

void TDM::cdsGenericoFilterRecord(TDataSet &DataSet, bool &Accept)
{
    const TTabela *tabela = tabelaDoDataSet(DataSet);
    if (!tabela)
        return;
    Accept = leiaute::pertenceAoPai(DataSet, *tabela, [this](const QString &n) { return FindClientDataSet(n); });
}

void TDM::cdsGenericoBeforeInsert(TDataSet &DataSet)
{
    const TTabela *tabela = tabelaDoDataSet(DataSet);
    if (!tabela || !leiaute::limiteUmaLinha(DataSet, *tabela))
        return;
    mensagem(TTipoMensagem::Informacao, leiaute::kTextoLimite);
    // The user has already been told, so the insert is stopped with EAbort, the silent exception
    // of Delphi convention. A plain return would let the new row be created.
    throw EAbort();
}

void TDM::cdsGenericoAfterClose(TDataSet &DataSet)
{
    // The name loses its first three letters: cdsABC leads to sqldsABC. If no such component
    // exists, the owner is looked up by address in m_leiaute and its query is closed instead.
    if (TDataSet *sql = FindComponent(QStringLiteral("sqlds") + DataSet.Name().mid(3)))
        sql->Close();
    else
        for (auto &t : m_leiaute)
            if (&t->cds == &DataSet)
                t->sqlds.Close();
}

void TDM::ListarDataSetsTabela(std::vector<TDataSet *> &pLista, TTabela *pTabela) const
{
    if (pTabela)
        leiaute::listarDataSetsTabela(pLista, *pTabela, [this](const QString &n) { return FindClientDataSet(n); });
}

bool TDM::GravarDataSetsTabela(TTabela *pTabela)
{
    std::vector<TDataSet *> lista;
    ListarDataSetsTabela(lista, pTabela);
    return gravaDataSets(sqlCon, &lista, QStringList(), false);
}

bool TDM::CancelarDataSetsTabela(TTabela *pTabela)
{
    if (!pTabela)
        return false;
    std::vector<TDataSet *> lista;
    ListarDataSetsTabela(lista, pTabela);
    return cancelaDataSets(lista);
}

TRegistroZET *TDM::RegistroApuracaoPai(TTabela *pTabela) const
{
    return pTabela ? leiaute::registroApuracaoPai(*pTabela, {"B400", "E300", "E500", "8200", "8500"}) : nullptr;
}

void TDM::GravarRegistroPai(TTabela *pTabela)
{
    if (!pTabela || !RegistroApuracaoPai(pTabela))
        return;
    // Not tested for null, so the table must have a parent; GenericDataSetAfterPost calls this
    // method only after checking Relacionada.
    TTabela *pai = pTabela->Relacionada();
    for (int i = 0; i < pai->CountFilhas(); ++i) {
        TTabela *irma = pai->getFilha(i);
        if (irma == pTabela)
            continue;
        // One sibling still being edited, or waiting for search keys, is enough to leave the
        // parent alone; a later post can try again.
        if (const TClientDataSet *ds = FindClientDataSet(leiaute::nomeDataSet(*irma)); ds && emEdicao(*ds))
            return;
    }
    // A scroll event on the parent would run cdsGenericoAfterScroll, which could close the very
    // child dataset whose post is still being handled.
    if (TClientDataSet *dsPai = FindClientDataSet(leiaute::nomeDataSet(*pai)))
        leiaute::regravaPaiSemRolar(*dsPai);
}

// There are three paths. With ControleCDS active, or outside the layout, the base class saves. A
// child's post does not write the child's tree here; at most it has the parent's row reposted. A
// root's post hands the datasets of its whole table tree to one save.
void TDM::GenericDataSetAfterPost(TDataSet &DataSet)
{
    TTabela *tabela = tabelaDoDataSet(DataSet);
    // Every posted dataset is reported to the validation context, child rows included.
    const auto informa = [&] {
        if (ContextoValidacao)
            ContextoValidacao->marcaAtualizacaoBloco0(DataSet.Name());
    };
    if ((ControleBaseDados && ControleBaseDados->ControleCDS.Ativo) || !tabela) {
        TDMGenerico::GenericDataSetAfterPost(DataSet);
        informa();
        return;
    }
    TUpdateErrorRecord &erro = UpdateErrorRecord();
    // The record is shared and hasError looks only at its text, so a message left from an earlier
    // failure would make this save look failed.
    erro.Clear();
    QString motivo;
    try {
        if (tabela->Relacionada()) {
            GravarRegistroPai(tabela);
            informa();
            return;
        }
        GravarDataSetsTabela(tabela);
    } catch (const TavirError &e) {
        // A message about a unique index already in the record is kept; otherwise the exception's
        // text replaces it.
        if (!erro.MessageError.contains(QLatin1String("unique index")))
            erro.MessageError = e.message();
        motivo = e.where();
    }
    // Clear left UpdateKind at ukModify, so a failure that never reached the provider's error
    // event counts as a change and the row goes back to edit. After a refused delete, the pending
    // changes of the tree are cancelled instead.
    if (erro.hasError()) {
        // Nothing of the tree was written; what the user typed stays to be corrected.
        if (erro.UpdateKind == TUpdateKind::ukDelete)
            CancelarDataSetsTabela(tabela);
        else if (auto *cds = dynamic_cast<TClientDataSet *>(&DataSet); cds && cds->Active())
            cds->Edit();
        throw EDatabaseError(erro.MessageError, motivo);
    }
    informa();
}

void TDM::GenericDataSetAfterCancel(TDataSet &DataSet)
{
    TTabela *tabela = tabelaDoDataSet(DataSet);
    if (!tabela) {
        TDMGenerico::GenericDataSetAfterCancel(DataSet);
        return;
    }
    // Cancelling a child row leaves the rest of the tree as typed; only a cancel on the root goes
    // through the whole tree.
    if (!tabela->Relacionada())
        CancelarDataSetsTabela(tabela);
}

void TDM::GenericDataSetAfterOpen(TDataSet &DataSet)
{
    // The base class goes first because it sets masks from the dictionary. The loop at the end
    // clears the mask of the CFOP fields, and in the reverse order that mask could come back.
    TDMGenerico::GenericDataSetAfterOpen(DataSet);
    aplicaLeiauteCampos(DataSet);
    if (DataSet.Name().toUpper() == QLatin1String("CDSMOVIMENTO") && !cdsContribuinte.Active())
        cdsContribuinte.Open();
    if (const TTabela *tabela = tabelaDoDataSet(DataSet))
        leiaute::marcaCamposProvedor(DataSet, *tabela);
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        TField &f = DataSet.Fields(i);
        // The whole-number kinds: a CFOP column of four digits is a smallint in the database.
        const TFieldType tipo = f.DataType();
        const bool inteiro =
            tipo == TFieldType::ftSmallint || tipo == TFieldType::ftInteger || tipo == TFieldType::ftWord;
        if (inteiro && f.FieldName().contains(QLatin1String("CFOP"), Qt::CaseInsensitive)) {
            f.setEditMask(QString());
            f.OnSetText = [this](TField &campo, const QString &texto) { cdsCFOPSetText(campo, texto); };
        }
    }
}

// Each failed check shows a message and returns before the assignment, so the field keeps its
// former value. With " 510", inicio stops at 1 and fim at 4, "510" becomes 510, and it is stored
// only if mdtCFOP has that code.
void TDM::cdsCFOPSetText(TField &Sender, const QString &Text)
{
    // Blanks and control characters around the text do not count.
    qsizetype inicio = 0, fim = Text.size();
    while (inicio < fim && Text.at(inicio) <= QLatin1Char(' '))
        ++inicio;
    while (fim > inicio && Text.at(fim - 1) <= QLatin1Char(' '))
        --fim;
    const QStringView aparado = QStringView(Text).sliced(inicio, fim - inicio);
    if (aparado.isEmpty()) {
        mensagem(TTipoMensagem::Mensagem, QStringLiteral("CFOP não informado"));
        return;
    }
    if (Text.size() >= 5) {
        mensagem(TTipoMensagem::Mensagem, QStringLiteral("CFOP deve ter no maximo 4 posicoes"));
        return;
    }
    bool numero = false;
    const int cfop = aparado.toInt(&numero, 10);
    if (!numero) {
        mensagem(TTipoMensagem::Mensagem, QStringLiteral("CFOP deve ser numérico"));
        return;
    }
    // Without the lookup list no CFOP can be confirmed, so none is taken.
    if (!mdtCFOP || !mdtCFOP->Active() || !mdtCFOP->Locate(QStringLiteral("CFOP"), FbValue(cfop))) {
        mensagem(TTipoMensagem::Mensagem, QStringLiteral("CFOP inválido"));
        return;
    }
    Sender.setAsInteger(cfop);
}

void TDM::fecharDataSetsAtoCotepe()
{
    if (!m_contexto)
        return;
    const TTabelas &tabelas = m_contexto->Tabelas();
    for (int i = 0; i < tabelas.Count(); ++i) {
        const TTabela *tabela = tabelas.getItem(i);
        TDataSet *ds = FindComponent(leiaute::nomeDataSet(*tabela));
        if (!ds)
            continue;
        // A component with the right name but another type ends the loop with an exception; the
        // tables visited earlier are by then closed and wired, the later ones untouched.
        auto *cds = dynamic_cast<TClientDataSet *>(ds);
        if (!cds)
            throw EDatabaseError(QStringLiteral("Componente \"cds") + tabela->Nome
                                 + QStringLiteral("\" deve ser do tipo TClientDataSet"));
        cds->Close();
        ligaEventosLeiaute(*cds, *tabela);
    }
}

void TDM::fechaDataSetsDoPeriodo()
{
    for (auto &t : m_leiaute)
        if (t->cds.Active()) {
            // A row still being typed is cancelled, not posted. On a wired root table the cancel
            // also reaches GenericDataSetAfterCancel, which cancels its tree.
            const TDataSetState s = t->cds.State();
            if (s == TDataSetState::dsEdit || s == TDataSetState::dsInsert)
                t->cds.Cancel();
            t->cds.Close();
        }
    m_dataSetsDoPeriodo.fechaTodos();
}

// This includes the grandchildren, which then show all the rows they hold until a scroll of their
// parent turns the filter on again.
void TDM::retiraFiltroDataSets()
{
    for (TDataSet *ds : m_componentes)
        if (auto *cds = dynamic_cast<TClientDataSet *>(ds))
            cds->setFiltered(false);
}

} // namespace tavir
