// The shared datasets of the main data module: their commands, the values of their new rows, the
// datasets that follow the current period, taxpayer and generation, the taxpayer group saved as
// one, and the verification of the record checksums of a period.

#include "database/controle_base_dados.h"
#include "database/datamodules/dm.h"
#include "database/tabela_auto_incremento.h"
#include "platform/dataset/data_set_provider.h"
#include "platform/dataset/dataset_routines.h"
#include "platform/errors/errors.h"
#include "util/ao_sair.h"

#include <QDate>

namespace tavir {

namespace {

// Pads the period to seven digits, so 42 gives "0000042" and its batch sequence is asked for as
// "0000042LOTE". A longer number is not cut.
QString p7(int movimento)
{
    return QStringLiteral("%1").arg(movimento, 7, 10, QLatin1Char('0'));
}

// True for a row being changed or inserted, that is, typed values that a reload would lose.
bool editando(const TDataSet &ds)
{
    return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

// Gives null instead of failing when the dataset is closed, has no row or lacks the field, so
// callers can pass the result straight on as a parameter or key.
FbValue valorAtual(const TDataSet &ds, const QString &campo)
{
    // A row being inserted is the current one, though the dataset counts it only once posted.
    if (!ds.Active() || (ds.IsEmpty() && !editando(ds)))
        return FbValue();
    const TField *f = ds.FindField(campo);
    return f ? f->Value() : FbValue();
}

// Takes pointers to the event members, so one call can clear a chosen set of handlers on a
// dataset.
void sem(TClientDataSet &cds, std::initializer_list<TDataSet::TDataSetNotifyEvent TDataSet::*> eventos)
{
    for (auto e : eventos)
        cds.*e = nullptr;
}

// Suspends a handler of a dataset and gives it back, also on error.
class Suspende
{
public:
    // The guard keeps a reference, so the dataset must outlive it.
    Suspende(TDataSet &ds, TDataSet::TDataSetNotifyEvent TDataSet::*evento) : m_ds(ds), m_evento(evento)
    {
        m_guardado = std::move(ds.*evento);
        // A moved-from function has no guaranteed content, so the event is emptied explicitly.
        ds.*evento = nullptr;
    }
    // Overwrites any handler assigned to the event in the meantime.
    ~Suspende() { m_ds.*m_evento = std::move(m_guardado); }
    // A copy would give the handler back twice, so copying is ruled out.
    Suspende(const Suspende &) = delete;
    Suspende &operator=(const Suspende &) = delete;

private:
    TDataSet &m_ds;
    TDataSet::TDataSetNotifyEvent TDataSet::*m_evento;
    TDataSet::TDataSetNotifyEvent m_guardado;
};

} // namespace

// Configures the trios first and removes or replaces event handlers afterwards, so that the
// assignments made here are the ones that stay. Keep that order when adding a dataset.
void TDM::configuraCompartilhados()
{
    const auto query = [](const char *sql) { return QLatin1String(sql); };
    configuraTrio(PerfilGrid, query("select * from PERFIL where CONTRIBUINTE = :CONTRIBUINTE  order by Data_Inicial Desc"), true,
                  true);
    configuraTrio(Contador, query("select * from CONTADOR where CONTRIBUINTE = :CONTRIBUINTE"), false, false);
    configuraTrio(InsSubstituta, query("select * from INSCRICOESSUBSTITUTAS where CONTRIBUINTE = :CONTRIBUINTE"), false, false);
    configuraTrio(IdentificacaoDM, query("select * from T101_IDENTIFICACAO"), false, false);
    configuraTrio(Geracao, QString(), true, true);
    // For Geracao, Transmissao, Lote, Guia and MotivoRejeicao the command sits on the SQL dataset
    // and not on the client dataset, so their parameters are bound there too, as VerificaCheckReg
    // does.
    Geracao.sqlds.setCommandText(query("select * from Geracao"));
    configuraTrio(Transmissao, QString(), false, true);
    Transmissao.sqlds.setCommandText(query("select * from Transmissao"));
    configuraTrio(Lote, QString(), true, true);
    Lote.sqlds.setCommandText(query("select * from lote where movimento = :movimento  order by  codigo_lote asc"));
    configuraTrio(Guia, QString(), true, true);
    Guia.sqlds.setCommandText(query("select * from guia where movimento = :movimento"));
    configuraTrio(MotivoRejeicao, QString(), true, true);
    MotivoRejeicao.sqlds.setCommandText(query("select * from motivorejeicao where movimento = :movimento"));
    configuraTrio(CFOPDiario, query("select * from CFOPDIARIO where T000_MOVIMENTO = :T000_MOVIMENTO"), false, false);
    configuraTrio(Work2, QString(), true, false);
    configuraTrio(AtualizarTabelas, QString(), false, false);
    sem(AtualizarTabelas.cds, {&TDataSet::AfterOpen, &TDataSet::AfterPost, &TDataSet::AfterDelete, &TDataSet::AfterCancel});

    // Each row is written by the save of the group it belongs to, not on its own post.
    for (TClientDataSet *cds : {&cdsPerfil, &cdsPerfilGrid, &cdsLote, &cdsGuia, &cdsMotivoRejeicao})
        sem(*cds, {&TDataSet::AfterOpen, &TDataSet::AfterPost, &TDataSet::AfterDelete, &TDataSet::AfterCancel});
    // AfterOpen is left alone for these two, unlike the group above.
    for (TClientDataSet *cds : {&cdsContador, &cdsInsSubstituta})
        sem(*cds, {&TDataSet::AfterPost, &TDataSet::AfterDelete, &TDataSet::AfterCancel});
    sem(cdsTransmissao, {&TDataSet::AfterOpen, &TDataSet::AfterPost, &TDataSet::AfterDelete, &TDataSet::AfterCancel});
    cdsCFOPDiario.AfterPost = nullptr;
    cdsCFOPDiario.setIndexFieldNames(QStringLiteral("T000_MOVIMENTO"));
    // Binds the period just before each opening, so a reopened dataset follows a change of the
    // open period.
    cdsCFOPDiario.BeforeOpen = [this](TDataSet &d) { cdsCFOPDiarioBeforeOpen(d); };

    // The joined inventory columns are read with the period and never written.
    Movimento.dsp.BeforeUpdateRecord = [](TDataSetProvider &, TDeltaRecord &delta, TUpdateKind, bool &) {
        // Flags of 0 take the column out of the update the provider writes; these three come from
        // a join and are not columns of the period's own table.
        for (const char *c : {"T551_IND_DT", "T551_DT_INV", "T551_NUM_LCTO"})
            delta.setProviderFlags(QLatin1String(c), 0);
    };
    cdsMovimento.OnNewRecord = [this](TDataSet &d) { cdsMovimentoNewRecord(d); };
    cdsMovimento.AfterScroll = [this](TDataSet &d) { cdsMovimentoAfterScroll(d); };
    for (TClientDataSet *cds : {&cdsContribuinte, &cdsIdentificacaoDM}) {
        cds->OnNewRecord = [this](TDataSet &d) { cdsContribuinteNewRecord(d); };
        cds->AfterPost = [this](TDataSet &d) { cdsContribuinteAfterPost(d); };
        // A delete goes through the same group save as a post, which tells the two apart by the
        // UpdateKind of the error.
        cds->AfterDelete = [this](TDataSet &d) { cdsContribuinteAfterPost(d); };
        cds->AfterCancel = [this](TDataSet &d) { cdsContribuinteAfterCancel(d); };
        cds->AfterScroll = [this](TDataSet &d) { cdsContribuinteAfterScroll(d); };
    }
    cdsPerfil.OnNewRecord = [this](TDataSet &d) { cdsPerfilNewRecord(d); };
    cdsPerfilGrid.OnNewRecord = [this](TDataSet &d) { cdsPerfilNewRecord(d); };
    cdsContador.OnNewRecord = [this](TDataSet &d) { cdsContadorNewRecord(d); };
    cdsInsSubstituta.OnNewRecord = [this](TDataSet &d) { cdsContadorNewRecord(d); };
    cdsGerM.OnNewRecord = [this](TDataSet &d) { cdsGerMNewRecord(d); };
    cdsGerM.AfterScroll = [this](TDataSet &d) { cdsGerMAfterScroll(d); };
    cdsAssM.OnNewRecord = [this](TDataSet &d) { cdsAssMNewRecord(d); };
    cdsTraM.OnNewRecord = [this](TDataSet &d) { cdsTraMNewRecord(d); };
    cdsLote.OnNewRecord = [this](TDataSet &d) { cdsLoteNewRecord(d); };
    cdsGuia.OnNewRecord = [this](TDataSet &d) { cdsGuiaNewRecord(d); };

    m_componentes.push_back(&cdsGerarArqTXT);
}

// The dataset is closed first because a parameter takes effect when the query is run by Open.
void TDM::abrePorParametro(TClientDataSet &cds, const QString &parametro, const FbValue &valor)
{
    cds.Close();
    cds.ParamByName(parametro).setValue(valor);
    cds.Open();
}

// Also closes the SQL dataset under cdsGerM before binding the new period and state. Moving in the
// reopened rows runs cdsGerMAfterScroll, which loads the signatures and transmissions.
void TDM::reabreGerM(const FbValue &movimento, const FbValue &uf)
{
    cdsGerM.Close();
    GerM.sqlds.Close();
    cdsGerM.ParamByName(QStringLiteral("movimento")).setValue(movimento);
    cdsGerM.ParamByName(QStringLiteral("UF")).setValue(uf);
    cdsGerM.Open();
}

// --- New rows ----------------------------------------------------------------------------------

void TDM::cdsMovimentoNewRecord(TDataSet &DataSet)
{
    // A reserved number above zero is used as the key; otherwise the next key of the sequence is
    // taken. The reservation is not cleared here.
    DataSet.FieldByName(QStringLiteral("MOVIMENTO"))
        .setAsInteger(MovimentoReservado > 0 ? MovimentoReservado
                                             : GeradorChaves().NextID(QStringLiteral("MOVIMENTO"), QStringLiteral("MOVIMENTO")));
    DataSet.FieldByName(QStringLiteral("STATUS")).setAsString(QStringLiteral("N"));
    DataSet.FieldByName(QStringLiteral("ALTERA_CADASTRO")).setAsString(QStringLiteral("0"));
    DataSet.FieldByName(QStringLiteral("CODIGO_CONVENIO")).setAsInteger(2);
    DataSet.FieldByName(QStringLiteral("CODIGO_IDENTIFICACAO_PORTARIA")).setAsInteger(1);
    DataSet.FieldByName(QStringLiteral("MOVIMENTO_BLOQUEADO")).setAsString(QStringLiteral("N"));
    DataSet.FieldByName(QStringLiteral("POSSUI_INFO_GIAM")).setAsString(QStringLiteral("N"));
}

void TDM::cdsContribuinteNewRecord(TDataSet &DataSet)
{
    DataSet.FieldByName(QStringLiteral("CONTRIBUINTE"))
        .setAsInteger(GeradorChaves().NextID(QStringLiteral("CONTRIBUINTE"), QStringLiteral("CONTRIBUINTE")));
}

void TDM::cdsPerfilNewRecord(TDataSet &DataSet)
{
    DataSet.FieldByName(QStringLiteral("CODIGO_PERFIL"))
        .setAsInteger(GeradorChaves().NextID(QStringLiteral("PERFIL"), QStringLiteral("CODIGO_PERFIL")));
    // Through valorAtual this also works while the taxpayer itself is still being inserted.
    DataSet.FieldByName(QStringLiteral("CONTRIBUINTE")).setValue(valorAtual(cdsContribuinte, QStringLiteral("CONTRIBUINTE")));
}

void TDM::cdsContadorNewRecord(TDataSet &DataSet)
{
    DataSet.FieldByName(QStringLiteral("CONTRIBUINTE")).setValue(valorAtual(cdsContribuinte, QStringLiteral("CONTRIBUINTE")));
}

// Fills the key first, then the period and state from the open period and its taxpayer. If no
// period is open, or either row is not found, the method returns early and leaves MOVIMENTO and UF
// unset.
void TDM::cdsGerMNewRecord(TDataSet &DataSet)
{
    DataSet.FieldByName(QStringLiteral("CODIGO_GERACAO"))
        .setAsInteger(GeradorChaves().NextID(QStringLiteral("GERACAO"), QStringLiteral("CODIGO_GERACAO")));
    const int movimento = MovimentoAberto();
    if (movimento <= 0)
        return;
    if (!cdsContribuinte.Active())
        cdsContribuinte.Open();
    // Locate may move the period and run cdsMovimentoAfterScroll; that handler leaves cdsGerM
    // alone while it is being edited, which is what keeps this new row alive.
    if (!cdsMovimento.Locate(QStringLiteral("MOVIMENTO"), FbValue(movimento)))
        return;
    if (!cdsContribuinte.Locate(QStringLiteral("CONTRIBUINTE"), cdsMovimento.FieldByName(QStringLiteral("CONTRIBUINTE")).Value()))
        return;
    DataSet.FieldByName(QStringLiteral("MOVIMENTO")).setAsInteger(movimento);
    DataSet.FieldByName(QStringLiteral("UF")).setValue(cdsContribuinte.FieldByName(QStringLiteral("UF")).Value());
}

void TDM::cdsAssMNewRecord(TDataSet &DataSet)
{
    DataSet.FieldByName(QStringLiteral("ASSINATURA"))
        .setAsInteger(GeradorChaves().NextID(QStringLiteral("ASSINATURA"), QStringLiteral("ASSINATURA")));
    // Ties the signature to the current generation, or to null when there is none.
    DataSet.FieldByName(QStringLiteral("CODIGO_GERACAO")).setValue(valorAtual(cdsGerM, QStringLiteral("CODIGO_GERACAO")));
}

void TDM::cdsTraMNewRecord(TDataSet &DataSet)
{
    DataSet.FieldByName(QStringLiteral("CODIGO_TRANSMISSAO"))
        .setAsInteger(GeradorChaves().NextID(QStringLiteral("TRANSMISSAO"), QStringLiteral("CODIGO_TRANSMISSAO")));
    DataSet.FieldByName(QStringLiteral("CODIGO_GERACAO")).setValue(valorAtual(cdsGerM, QStringLiteral("CODIGO_GERACAO")));
}

void TDM::cdsLoteNewRecord(TDataSet &DataSet)
{
    const int movimento = MovimentoAberto();
    DataSet.FieldByName(QStringLiteral("MOVIMENTO")).setAsInteger(movimento);
    // The sequence name carries the period, so batches are numbered separately in each period.
    DataSet.FieldByName(QStringLiteral("CODIGO_LOTE"))
        .setAsInteger(GeradorChaves().NextID(p7(movimento) + QStringLiteral("LOTE"), QStringLiteral("CODIGO_LOTE")));
    // Set last, so the checksum is computed on a row that already has its keys. The same holds for
    // the guides.
    DataSet.FieldByName(QStringLiteral("CHECKREG")).setAsString(calcCheck(DataSet));
}

void TDM::cdsGuiaNewRecord(TDataSet &DataSet)
{
    const int movimento = MovimentoAberto();
    DataSet.FieldByName(QStringLiteral("MOVIMENTO")).setAsInteger(movimento);
    // The guide belongs to the batch that is current at this moment, so the right batch must be
    // selected before a guide is added.
    DataSet.FieldByName(QStringLiteral("CODIGO_LOTE")).setValue(valorAtual(cdsLote, QStringLiteral("CODIGO_LOTE")));
    DataSet.FieldByName(QStringLiteral("CODIGO_GUIA"))
        .setAsInteger(GeradorChaves().NextID(p7(movimento) + QStringLiteral("GUIA"), QStringLiteral("CODIGO_GUIA")));
    DataSet.FieldByName(QStringLiteral("CHECKREG")).setAsString(calcCheck(DataSet));
}

void TDM::cdsCFOPDiarioBeforeOpen(TDataSet &)
{
    cdsCFOPDiario.ParamByName(QStringLiteral("T000_MOVIMENTO")).setAsInteger(MovimentoAberto());
}

// --- Following ---------------------------------------------------------------------------------

void TDM::cdsMovimentoAfterScroll(TDataSet &)
{
    if (!cdsMovimento.Active())
        return;
    FlgNaoFazerDatachangeMovimento = true;
    // Lowers the flag on every way out, including an exception from one of the openings below.
    AoSair fim([this] { FlgNaoFazerDatachangeMovimento = false; });
    const FbValue movimento = valorAtual(cdsMovimento, QStringLiteral("MOVIMENTO"));
    // Closing cdsGerM would throw away a generation that is being typed or inserted, so its reload
    // is skipped then.
    if (!editando(cdsGerM)) {
        cdsGerM.Close();
        GerM.sqlds.Close();
        if (!cdsContribuinte.Active())
            cdsContribuinte.Open();
        // If the taxpayer is not found, cdsGerM stays closed, because there is no state to filter
        // by.
        if (cdsContribuinte.Locate(QStringLiteral("CONTRIBUINTE"), valorAtual(cdsMovimento, QStringLiteral("CONTRIBUINTE"))))
            reabreGerM(movimento, cdsContribuinte.FieldByName(QStringLiteral("UF")).Value());
    }
    GerMov.sqlds.Close();
    abrePorParametro(cdsGerMov, QStringLiteral("movimento"), movimento);
}

void TDM::cdsGerMAfterScroll(TDataSet &)
{
    // Null when there is no current generation; the children are reopened all the same, so they do
    // not keep the rows of the previous one.
    const FbValue geracao = valorAtual(cdsGerM, QStringLiteral("CODIGO_GERACAO"));
    cdsTraM.Close();
    cdsTraM.Params().Items(0).setValue(geracao);
    cdsTraM.Open();
    abrePorParametro(cdsAssM, QStringLiteral("codigo_geracao"), geracao);
}

void TDM::cdsContribuinteAfterScroll(TDataSet &)
{
    const FbValue contribuinte = valorAtual(cdsContribuinte, QStringLiteral("CONTRIBUINTE"));
    // Profiles are reloaded only if they were already open. The command text is set again to the
    // plain query by taxpayer, replacing whatever narrower text the dataset had.
    if (cdsPerfil.Active() && cdsContribuinte.Active()) {
        cdsPerfil.Close();
        cdsPerfil.setCommandText(QStringLiteral("select * from PERFIL where CONTRIBUINTE = :CONTRIBUINTE "));
        abrePorParametro(cdsPerfil, QStringLiteral("CONTRIBUINTE"), contribuinte);
        abrePorParametro(cdsPerfilGrid, QStringLiteral("CONTRIBUINTE"), contribuinte);
    }
    // Rows typed and not yet saved are never thrown away by a move of the taxpayer.
    for (TClientDataSet *cds : {&cdsContador, &cdsInsSubstituta})
        if (cds->Active() && cdsContribuinte.Active() && !editando(cdsContribuinte) && cds->ChangeCount() == 0)
            abrePorParametro(*cds, QStringLiteral("CONTRIBUINTE"), contribuinte);
}

// Saves the taxpayer, profiles, accountant and substitute registrations together, once the
// taxpayer's row is posted or deleted. A failure may come as an exception or only as an entry in
// the shared error record; both end in the same test below.
void TDM::cdsContribuinteAfterPost(TDataSet &DataSet)
{
    TUpdateErrorRecord &erro = UpdateErrorRecord();
    // The record is shared, so an error left by an earlier save would otherwise be taken for one
    // of this save.
    erro.Clear();
    QString motivo;
    try {
        gravaDataSetsVetor(sqlCon, {&cdsContribuinte, &cdsPerfil, &cdsContador, &cdsInsSubstituta}, false, QStringList());
    } catch (const TavirError &e) {
        erro.MessageError = e.message();
        motivo = e.where();
    }
    if (!erro.hasError())
        return;
    // A refused delete is undone for the whole group, which brings the row back. After any other
    // failure the dataset returns to editing, so the typed values are kept for correction.
    if (erro.UpdateKind == TUpdateKind::ukDelete)
        cdsContribuinteAfterCancel(DataSet);
    else
        DataSet.Edit();
    // Thrown again so that the caller of Post or Delete learns that nothing was concluded.
    throw EDatabaseError(erro.MessageError, motivo);
}

// Cancels the four datasets together, because dropping the taxpayer's changes alone would leave
// pending rows of its dependants.
void TDM::cdsContribuinteAfterCancel(TDataSet &)
{
    std::vector<TDataSet *> lista;
    for (TClientDataSet *cds : {&cdsContribuinte, &cdsPerfil, &cdsContador, &cdsInsSubstituta})
        lista.push_back(cds);
    cancelaDataSets(lista);
}

// --- Checksum verification -----------------------------------------------------------------------

bool TDM::confere(const TDataSet &DataSet) const
{
    // A dataset without a CHECKREG column passes; otherwise the stored text must equal the one
    // recomputed from the current row.
    const TField *f = DataSet.FindField(QStringLiteral("CHECKREG"));
    return !f || f->AsString() == calcCheck(DataSet);
}

// Checks the rows from the period down to its dependants and returns false at the first mismatch.
// A row that cannot be located is not counted as a mismatch: its check is skipped.
bool TDM::VerificaCheckReg(bool testaGerM)
{
    // 1-2: the period and its taxpayer's UF.
    int m = MovimentoAberto();
    // With no period open, falls back to the current row of cdsMovimento, and to 0 when there is
    // none.
    if (m <= 0)
        m = valorAtual(cdsMovimento, QStringLiteral("MOVIMENTO")).isNull()
            ? 0
            : cdsMovimento.FieldByName(QStringLiteral("MOVIMENTO")).AsInteger();
    // Stays null when the taxpayer is not found, and is used only for the generations in step 6.
    // It is read now because the reopenings below lose the current position.
    FbValue uf;
    if (cdsMovimento.Active() && cdsContribuinte.Active()
        && cdsContribuinte.Locate(QStringLiteral("CONTRIBUINTE"), valorAtual(cdsMovimento, QStringLiteral("CONTRIBUINTE"))))
        uf = cdsContribuinte.FieldByName(QStringLiteral("UF")).Value();
    const FbValue movimento(m);

    // 3: the period row.
    reabre(cdsMovimento);
    FbValue contribuinte;
    QDate inicio, fim;
    if (cdsMovimento.Locate(QStringLiteral("MOVIMENTO"), movimento)) {
        if (!confere(cdsMovimento))
            return false;
        contribuinte = cdsMovimento.FieldByName(QStringLiteral("CONTRIBUINTE")).Value();
        const auto data = [this](const char *campo) {
            const FbValue v = cdsMovimento.FieldByName(QLatin1String(campo)).Value();
            return v.isNull() ? QDate() : v.toDate();
        };
        inicio = data("DATA_INICIAL");
        fim = data("DATA_FINAL");
    }

    // 4: the taxpayer (its scroll reloads the profiles).
    {
        // Reopening lands on some row of its own choice, and the handlers would load dependants
        // for that one. The block ends before the Locate below, so by then the handlers are back
        // and the move to the right taxpayer reloads its profiles.
        Suspende a(cdsContribuinte, &TDataSet::AfterOpen);
        Suspende b(cdsContribuinte, &TDataSet::AfterScroll);
        reabre(cdsContribuinte);
    }
    if (cdsContribuinte.Locate(QStringLiteral("CONTRIBUINTE"), contribuinte, loCaseInsensitive) && !confere(cdsContribuinte))
        return false;

    // 5: the profile of the period's month.
    if (inicio.isValid() && fim.isValid()) {
        QDate de = inicio, ate = fim;
        // The adjusted pair is what the Locate compares, so a profile is checked only if its two
        // dates equal these exactly.
        AjustaDataPerfil(de, ate);
        // While open, cdsPerfil follows the taxpayer through its scroll handler; only a closed one
        // needs its parameter bound here.
        if (!cdsPerfil.Active())
            cdsPerfil.ParamByName(QStringLiteral("CONTRIBUINTE")).setValue(contribuinte);
        reabre(cdsPerfil);
        if (cdsPerfil.Locate(QStringLiteral("CONTRIBUINTE;DATA_INICIAL;DATA_FINAL"), {contribuinte, FbValue(de), FbValue(ate)},
                             loCaseInsensitive)
            && !confere(cdsPerfil))
            return false;
    }

    // 6: generations with their signatures and transmissions.
    if (testaGerM) {
        reabreGerM(movimento, uf);
        // Each move runs cdsGerMAfterScroll, which reloads cdsAssM and cdsTraM, so the inner loops
        // see the children of the current generation. Suspending that handler here would check the
        // wrong rows.
        for (cdsGerM.First(); !cdsGerM.Eof(); cdsGerM.Next()) {
            if (!confere(cdsGerM))
                return false;
            for (TClientDataSet *filho : {&cdsAssM, &cdsTraM})
                for (filho->First(); !filho->Eof(); filho->Next())
                    if (!confere(*filho))
                        return false;
        }
    }

    // 7: the GNRE batches, guides and rejections.
    for (TTrioDataSet *t : {&Lote, &Guia, &MotivoRejeicao}) {
        // One that is already open is read as it stands; the others are opened for the period,
        // with the parameter bound on the SQL dataset that holds their command.
        if (t->sqlds.Active())
            continue;
        t->cds.Close();
        t->sqlds.Close();
        t->sqlds.ParamByName(QStringLiteral("movimento")).setValue(movimento);
        t->cds.Open();
    }
    for (TClientDataSet *cds : {&cdsLote, &cdsGuia, &cdsMotivoRejeicao})
        for (cds->First(); !cds->Eof(); cds->Next())
            if (!confere(*cds))
                return false;

    // 8
    for (TTrioDataSet *t : {&Lote, &Guia, &MotivoRejeicao}) {
        // The filter is removed along with the closing, so the next opening starts with its full
        // set of rows.
        t->cds.setFiltered(false);
        t->cds.setFilter(QString());
        t->cds.Close();
        t->sqlds.Close();
    }
    return true;
}

} // namespace tavir
