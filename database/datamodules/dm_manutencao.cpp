/*
 * Builds one SQL dataset, provider and client dataset for each layout table and hangs the
 * document's rules on the client dataset's events. Opening a top-level dataset opens its direct
 * children on the same two keys, and scrolling a child brings its own children along. A post or
 * delete in a top-level table saves the whole tree, while one in a child leaves the row for that
 * later save. Provider errors travel through the shared m_erro record, cleared before a write and
 * read after it. The handlers find their table by the dataset's name, so dataset names, m_indice
 * and the layout must agree.
 */
#include "database/datamodules/dm_manutencao.h"

#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/dm.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/dataset_routines.h"
#include "platform/errors/errors.h"
#include "util/messages.h"

namespace tavir {

namespace {

// montaSelectManutencao writes these two names as literals in its SQL, so a rename has to change
// both places.
const QString kMovimento = QStringLiteral("T000_MOVIMENTO");
const QString kSequencial = QStringLiteral("T001_SEQUENCIAL");

} // namespace

TDMManutencao::Trio::Trio(const QString &nome)
    : sqlds(QStringLiteral("sqlds") + nome), dsp(QStringLiteral("dsp") + nome), cds(QStringLiteral("cds") + nome)
{
}

TDMManutencao *DMManutencao = nullptr;

TDMManutencao::TDMManutencao(TDM &pDM) : m_dm(pDM)
{
    // Set before DataModuleCreate runs, so the global already points here while the datasets are
    // being built.
    DMManutencao = this;
    DataModuleCreate();
}

TDMManutencao::~TDMManutencao()
{
    // Each dataset leaves the period's list and closes while its handlers are still attached,
    // which lets AfterClose close the SQL dataset too. The handlers are cleared afterwards because
    // they capture this module.
    for (auto &t : m_trios) {
        m_dm.DataSetsDoPeriodo().retira(t->cds);
        t->cds.Close();
        t->cds.BeforeOpen = nullptr;
        t->cds.BeforePost = nullptr;
        t->cds.BeforeDelete = nullptr;
        t->cds.OnNewRecord = nullptr;
        t->cds.OnFilterRecord = nullptr;
        t->cds.AfterScroll = nullptr;
        t->cds.BeforeInsert = nullptr;
        t->cds.AfterClose = nullptr;
        t->cds.AfterPost = nullptr;
        t->cds.AfterDelete = nullptr;
        t->cds.AfterCancel = nullptr;
        t->cds.AfterOpen = nullptr;
        t->dsp.OnUpdateError = nullptr;
    }
    DataModuleDestroy();
    // A module created later has taken over the global, and its pointer must stay.
    if (DMManutencao == this)
        DMManutencao = nullptr;
}

void TDMManutencao::DataModuleCreate()
{
    // Comes first because the post and update-error handlers dereference m_erro without a check.
    m_erro = std::make_unique<TUpdateErrorRecord>();
    criaComponentesManutencao();
}

void TDMManutencao::DataModuleDestroy()
{
    m_erro.reset();
}

QString TDMManutencao::montaSelectManutencao(const TTabela &tabela) const
{
    QStringList colunas;
    for (int i = 0; i < tabela.Count(); ++i)
        colunas << tabela.getCampo(i)->NomeCompleto();
    QString sql = QStringLiteral("select ") + colunas.join(QStringLiteral(", ")) + QStringLiteral(" from ")
        + tabela.NomeCompleto() + QStringLiteral(" where T000_MOVIMENTO = :T000_MOVIMENTO and T001_SEQUENCIAL = :T001_SEQUENCIAL");
    // Only a table with a parent is ordered, and only when it has an alternate key; otherwise the
    // rows come in whatever order the database returns them.
    const QString ordem = tabela.AlternateKeyCompleto();
    if (tabela.Relacionada() && !ordem.isEmpty())
        sql += QStringLiteral(" order by ") + ordem;
    return sql;
}

// Can run again: tables already in m_indice are skipped, so only new ones get datasets. Without a
// layout context it builds nothing.
void TDMManutencao::criaComponentesManutencao()
{
    TContextoZET *contexto = m_dm.Contexto();
    if (!contexto)
        return;
    const TTabelas &tabelas = contexto->Tabelas();
    for (int i = 0; i < tabelas.Count(); ++i) {
        TTabela *tabela = tabelas.getItem(i);
        if (m_indice.contains(leiaute::nomeDataSet(*tabela).toUpper()))
            continue;
        // Held by pointer because m_indice and the provider links keep addresses inside the Trio;
        // growth of m_trios moves the pointers, not the datasets.
        auto trio = std::make_unique<Trio>(tabela->Nome);
        Trio &t = *trio;
        t.sqlds.setSQLConnection(&m_dm.sqlCon);
        t.dsp.setDataSet(&t.sqlds);
        t.dsp.UpdateMode = TUpdateMode::upWhereKeyOnly;
        t.dsp.Options = poAllowMultiRecordUpdates | poAllowCommandText | poUseQuoteChar;
        t.dsp.OnUpdateError = [this](TDataSetProvider &s, TDataSet &d, const EDatabaseError &e, TUpdateKind k,
                                     TResolverResponse &r) { dspGenericoManutencaoUpdateError(s, d, e, k, r); };
        t.cds.setProvider(&t.dsp);
        t.cds.setCommandText(montaSelectManutencao(*tabela));
        leiaute::tipaParametros(t.cds.Params(), *tabela);
        t.cds.BeforeOpen = [this](TDataSet &d) { cdsGenericoManutencaoBeforeOpen(d); };
        t.cds.OnNewRecord = [this](TDataSet &d) { cdsGenericoManutencaoNewRecord(d); };
        t.cds.AfterScroll = [this](TDataSet &d) { cdsGenericoManutencaoAfterScroll(d); };
        t.cds.BeforeInsert = [this](TDataSet &d) { cdsGenericoManutencaoBeforeInsert(d); };
        t.cds.AfterClose = [this](TDataSet &d) { cdsGenericoManutencaoAfterClose(d); };
        t.cds.AfterCancel = [this](TDataSet &d) { cdsGenericoManutencaoAfterCancel(d); };
        t.cds.AfterPost = [this](TDataSet &d) { cdsGenericoManutencaoAfterPost(d); };
        // Deletes share the post handler, which tells the two apart by the UpdateKind of the
        // recorded error.
        t.cds.AfterDelete = [this](TDataSet &d) { cdsGenericoManutencaoAfterPost(d); };
        t.cds.AfterOpen = [this](TDataSet &d) { m_dm.GenericDataSetAfterOpen(d); };
        t.cds.BeforePost = [this](TDataSet &d) { leiaute::confereLinhaDoPeriodo(d, m_dm.MovimentoAberto()); };
        t.cds.BeforeDelete = [this](TDataSet &d) { leiaute::confereLinhaDoPeriodo(d, m_dm.MovimentoAberto()); };
        m_dm.DataSetsDoPeriodo().registra(t.cds);
        // The select brings all rows of the document. For a direct child that is the wanted set,
        // but from the third level down the filter must narrow it to the rows of the parent's
        // current row.
        if (tabela->Relacionada() && tabela->Relacionada()->Relacionada()) {
            t.cds.OnFilterRecord = [this](TDataSet &d, bool &aceita) { cdsGenericoManutencaoFilterRecord(d, aceita); };
            t.cds.setFiltered(true);
        }
        m_indice.insert(t.cds.Name().toUpper(), &t);
        m_trios.push_back(std::move(trio));
    }
}

TClientDataSet *TDMManutencao::FindClientDataSet(const QString &pNome) const
{
    Trio *t = m_indice.value(pNome.toUpper(), nullptr);
    return t ? &t->cds : nullptr;
}

// The first three characters are the prefix: "cdsT301_DOCNF" gives "T301_DOCNF". A name of three
// characters or fewer, or no layout context, gives null.
TTabela *TDMManutencao::tabelaDoDataSet(const TDataSet &DataSet) const
{
    const QString nome = DataSet.Name().mid(3, 100);
    return nome.isEmpty() || !m_dm.Contexto() ? nullptr : m_dm.Contexto()->Tabelas().getTabelaByName(nome);
}

void TDMManutencao::listarDataSetsTabela(std::vector<TDataSet *> &lista, const TTabela &tabela) const
{
    leiaute::listarDataSetsTabela(lista, tabela, [this](const QString &n) { return FindClientDataSet(n); });
}

// Takes its list from listarDataSetsTabela, as cancelarTabela does, so saving and cancelling cover
// the same datasets.
bool TDMManutencao::gravarTabela(const TTabela &tabela)
{
    std::vector<TDataSet *> lista;
    listarDataSetsTabela(lista, tabela);
    return gravaDataSets(m_dm.sqlCon, &lista, QStringList(), false);
}

bool TDMManutencao::cancelarTabela(const TTabela &tabela)
{
    std::vector<TDataSet *> lista;
    listarDataSetsTabela(lista, tabela);
    return cancelaDataSets(lista);
}

TRegistroZET *TDMManutencao::registroApuracaoPai(const TTabela &tabela) const
{
    return leiaute::registroApuracaoPai(tabela, {"B400", "E300", "E500", "8200"});
}

// The parent is dereferenced further down, so the table passed must have one; the post handler
// calls this only for such tables.
void TDMManutencao::atualizarRegistroPai(const TTabela &tabela)
{
    if (!registroApuracaoPai(tabela))
        return;
    if (TClientDataSet *pai = FindClientDataSet(leiaute::nomeDataSet(*tabela.Relacionada())))
        leiaute::regravaPaiSemRolar(*pai);
}

void TDMManutencao::cdsGenericoManutencaoBeforeOpen(TDataSet &DataSet)
{
    const TTabela *tabela = tabelaDoDataSet(DataSet);
    auto *cds = dynamic_cast<TClientDataSet *>(&DataSet);
    if (!tabela || !cds)
        return;
    leiaute::fixaPeriodo(cds->Params(), *tabela, m_dm.MovimentoAberto());
    // In SQL a comparison with null is not true for any row, so a Tipo 1 table opened without a
    // sequence reads with 0 instead.
    if (tabela->Tipo == 1) {
        if (cds->ParamByName(kSequencial).IsNull())
            cds->ParamByName(kSequencial).setAsInteger(0);
    }
    // The children opened below run this same handler and stop here, so the cascade goes one level
    // down; deeper levels are opened by AfterScroll.
    if (tabela->Relacionada())
        return;
    // Opening a document opens its direct children on the same keys.
    for (int i = 0; i < tabela->CountFilhas(); ++i) {
        TClientDataSet *filho = FindClientDataSet(leiaute::nomeDataSet(*tabela->getFilha(i)));
        if (!filho)
            continue;
        // Closed first, or the child would still hold the previous document's rows when Open is
        // called.
        filho->Close();
        filho->ParamByName(kMovimento).setValue(cds->ParamByName(kMovimento).Value());
        filho->ParamByName(kSequencial).setValue(cds->ParamByName(kSequencial).Value());
        filho->Open();
    }
}

void TDMManutencao::cdsGenericoManutencaoNewRecord(TDataSet &DataSet)
{
    const TTabela *tabela = tabelaDoDataSet(DataSet);
    if (!tabela)
        return;
    leiaute::chavesNovaLinha(DataSet, *tabela, m_dm.MovimentoAberto(), m_dm.GeradorChaves(),
                             [this](const QString &n) { return FindClientDataSet(n); });
}

void TDMManutencao::cdsGenericoManutencaoFilterRecord(TDataSet &DataSet, bool &Accept)
{
    // Without a layout table Accept keeps the value it came in with.
    if (const TTabela *tabela = tabelaDoDataSet(DataSet))
        Accept = leiaute::pertenceAoPai(DataSet, *tabela, [this](const QString &n) { return FindClientDataSet(n); });
}

void TDMManutencao::cdsGenericoManutencaoAfterScroll(TDataSet &DataSet)
{
    const TTabela *tabela = tabelaDoDataSet(DataSet);
    // Top-level tables are left out because BeforeOpen already opens their children.
    if (!tabela || !tabela->Relacionada() || !DataSet.Active())
        return;
    const auto [movimento, sequencial] = leiaute::chaveDaLinha(DataSet);
    for (int i = 0; i < tabela->CountFilhas(); ++i) {
        TClientDataSet *filho = FindClientDataSet(leiaute::nomeDataSet(*tabela->getFilha(i)));
        if (!filho)
            continue;
        // Moving between rows of one document keeps the child open, and with it the changes posted
        // but not yet applied. It is reopened only when closed or when it holds other keys.
        if (!filho->Active() || leiaute::parametrosDiferem(*filho, movimento, sequencial)) {
            filho->Close();
            filho->ParamByName(kMovimento).setValue(movimento);
            filho->ParamByName(kSequencial).setValue(sequencial);
            filho->Open();
        }
        // Switching the filter off and on makes FilterRecord judge every child row again against
        // the parent row now current.
        filho->setFiltered(false);
        filho->setFiltered(true);
    }
}

void TDMManutencao::cdsGenericoManutencaoBeforeInsert(TDataSet &DataSet)
{
    const TTabela *tabela = tabelaDoDataSet(DataSet);
    if (!tabela || !leiaute::limiteUmaLinha(DataSet, *tabela))
        return;
    if (OnMensagem)
        OnMensagem(TTipoMensagem::Informacao, leiaute::kTextoLimite);
    else
        showMessage(leiaute::kTextoLimite);
    // Stops the insert. The user has already been told why, and EAbort is by convention not shown
    // as an error.
    throw EAbort();
}

void TDMManutencao::cdsGenericoManutencaoAfterClose(TDataSet &DataSet)
{
    if (Trio *t = m_indice.value(DataSet.Name().toUpper(), nullptr))
        t->sqlds.Close();
}

void TDMManutencao::cdsGenericoManutencaoAfterPost(TDataSet &DataSet)
{
    TUpdateErrorRecord &erro = *m_erro;
    // Without this, an error left by an earlier write would fail the present one.
    erro.Clear();
    const TTabela *tabela = tabelaDoDataSet(DataSet);
    auto *cds = dynamic_cast<TClientDataSet *>(&DataSet);
    QString motivo;
    if (!tabela) {
        try {
            // A dataset with no layout table is applied alone. The -1 sets no limit on errors, so
            // every change is tried and the failures are counted.
            if (cds && cds->ApplyUpdates(-1) > 0)
                erro.MessageError = QStringLiteral("Erro na atualização de \"%1\"").arg(DataSet.Name());
        } catch (const TavirError &e) {
            erro.MessageError = e.message();
            motivo = e.where();
        }
    } else {
        // A child row is not saved here: its parent may be rewritten and the change is marked,
        // then the handler returns before gravarTabela.
        if (tabela->Relacionada()) {
            atualizarRegistroPai(*tabela);
            if (m_dm.ContextoValidacao)
                m_dm.ContextoValidacao->marcaAtualizacaoBloco0(DataSet.Name());
            return;
        }
        try {
            gravarTabela(*tabela);
        } catch (const TavirError &e) {
            // A duplicate-key message already recorded by the provider handler is kept; any other
            // text gives way to that of the exception.
            if (!erro.MessageError.contains(QLatin1String("unique index")))
                erro.MessageError = e.message();
            motivo = e.where();
        }
    }
    if (erro.hasError()) {
        // A refused delete is undone, so the row comes back. A refused insert or change returns to
        // edit mode with the user's values still there to correct.
        if (erro.UpdateKind == TUpdateKind::ukDelete) {
            if (tabela)
                cancelarTabela(*tabela);
            else if (cds)
                cds->CancelUpdates();
        } else if (DataSet.Active()) {
            DataSet.Edit();
        }
        throw EDatabaseError(erro.MessageError, motivo);
    }
    // Every posted dataset is reported to the validation context.
    if (m_dm.ContextoValidacao)
        m_dm.ContextoValidacao->marcaAtualizacaoBloco0(DataSet.Name());
}

void TDMManutencao::cdsGenericoManutencaoAfterCancel(TDataSet &DataSet)
{
    const TTabela *tabela = tabelaDoDataSet(DataSet);
    // Cancelling in a top-level table drops the pending changes of the whole tree; cancelling a
    // child row leaves the other datasets alone.
    if (tabela && !tabela->Relacionada())
        cancelarTabela(*tabela);
}

void TDMManutencao::dspGenericoManutencaoUpdateError(TDataSetProvider &, TDataSet &, const EDatabaseError &E,
                                                     TUpdateKind UpdateKind, TResolverResponse &)
{
    // Each call overwrites both fields, so after several refused rows the last error is the one
    // reported. AfterPost reads the record once the write has returned.
    m_erro->MessageError = E.message();
    m_erro->UpdateKind = UpdateKind;
}

} // namespace tavir
