/*
 * Runs one pass over the batch rows of cdsLote, either sending batches to the GNRE service or
 * asking for their results. Each row becomes a TLote, its request goes out through one transmitter
 * shared by the pass, and the parsed reply is copied into the TLote before anything is saved. The
 * save methods then write that object to LOTE, GUIA and MOTIVOREJEICAO. They share the single work
 * dataset m_dm.cdsWork, so one must finish with it before the next opens it, and they rely on the
 * caller to open and confirm the transaction.
 */
#include "webservices/gnre/controlador_gnre.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/client_data_set.h"
#include "platform/errors/errors.h"
#include "platform/format/numbers.h"
#include "util/ao_sair.h"
#include "webservices/gnre/lote_gnre.h"
#include "webservices/gnre/mensagens_gnre.h"
#include "webservices/gnre/transmissor_gnre.h"
#include "webservices/interface_transmissor.h"

#include <QRegularExpression>

#include <vector>

namespace tavir {

namespace {

// Goes with both the send and the consultation request, so a change here affects the two services
// at once.
const QString kVersaoDados = QStringLiteral("1.00");
//! DESCRICAO_MOTIVOREJEICAO is varchar(355).
constexpr int kTamanhoDescricaoMotivo = 355;

using ParametrosGnre = std::initializer_list<std::pair<const char *, FbValue>>;

// Reuses one dataset for successive queries: the rows of the previous query are dropped by the
// Close, so pending changes must be applied before calling this again. Each pair's name is the one
// written after the colon in the SQL.
void abreGnre(TClientDataSet &cds, const QString &sql, ParametrosGnre params)
{
    cds.Close();
    cds.setCommandText(sql);
    for (const auto &[nome, valor] : params)
        cds.ParamByName(QLatin1String(nome)).setValue(valor);
    cds.Open();
}

// ApplyUpdates(0) tolerates no failed row and returns the number of errors. Raising here keeps the
// caller from reaching its confirma with part of the rows unwritten.
void aplicaGnre(TClientDataSet &cds)
{
    if (cds.ChangeCount() > 0 && cds.ApplyUpdates(0) > 0)
        throw EDatabaseError(QStringLiteral("Erro na atualização de \"%1\"").arg(cds.Name()));
}

// Stamps the row's checksum and posts it.
void gravaLinhaGnre(TClientDataSet &cds)
{
    // The checksum is taken from the row as it stands now, so callers set all their other fields
    // first.
    cds.FieldByName(QStringLiteral("CHECKREG")).setAsString(TDM::calcCheck(cds));
    cds.Post();
}

// The integer of "0" followed by the text, as the service's numbers are read.
qint32 inteiroDaResposta(const QString &pTexto)
{
    // The leading zero turns an empty text into 0 instead of a conversion error, and leaves a
    // number as it is: "402" becomes "0402", which reads as 402.
    return format::strToInt(QStringLiteral("0") + pTexto);
}

// "yyyy-mm-dd hh:nn:ss"; an invalid date-time when the text is not one.
QDateTime dataHoraRecibo(const QString &pTexto)
{
    // The time is optional, and so are its seconds: "2024-3-5" gives midnight and "2024-3-5 14:07"
    // gives 14:07:00.
    static const QRegularExpression forma(QStringLiteral(R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const QRegularExpressionMatch r = forma.match(pTexto);
    if (!r.hasMatch())
        return {};
    const QDate d(r.captured(1).toInt(), r.captured(2).toInt(), r.captured(3).toInt());
    // Group 4 is empty when the text has no time. Missing seconds come out of toInt as 0.
    const QTime t = r.capturedLength(4) > 0 ? QTime(r.captured(4).toInt(), r.captured(5).toInt(), r.captured(6).toInt()) : QTime(0, 0);
    // The pattern checks only the shape, so "2024-02-30" or an hour of 25 gets this far and is
    // refused here.
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}

// One row to be written to MOTIVOREJEICAO, already trimmed and cut to the column's width.
struct MotivoGravado
{
    qint32 codigo;
    QString campo;
    QString descricao;
};

// The reasons of a guide, one per code: a repeated code's field and description are appended to
// the first one's description, within the column's width.
std::vector<MotivoGravado> motivosPorCodigo(const TGuia &pGuia)
{
    std::vector<MotivoGravado> lista;
    for (const auto &m : pGuia.MotivosRejeicao) {
        const QString campo = m->Campo.trimmed();
        const QString descricao = m->DescricaoMotivoRejeicao.trimmed();
        // The list stays in the order in which the codes first appear; a linear search is enough
        // to find an earlier reason with the same code.
        auto igual = std::find_if(lista.begin(), lista.end(), [&m](const MotivoGravado &g) { return g.codigo == m->CodigoMotivoRejeicao; });
        if (igual == lista.end()) {
            lista.push_back({m->CodigoMotivoRejeicao, campo, descricao.left(kTamanhoDescricaoMotivo)});
            continue;
        }
        const QString extra = campo.isEmpty() ? descricao : campo + QStringLiteral(": ") + descricao;
        // The first field name stays in campo and later ones go into the text: code 12 with field
        // A and text "x", then again with field B and text "y", ends as campo A and "x | B: y".
        // The cut is repeated after each addition, so what passes 355 characters is lost from the
        // end.
        igual->descricao = (igual->descricao + QStringLiteral(" | ") + extra).left(kTamanhoDescricaoMotivo);
    }
    return lista;
}

} // namespace

// The pass chooses its work from the reception code and receipt number each row was loaded with.
// Errors are not caught here, so they leave the loop with the later batches untouched.
QStringList TControladorGNRE::RealizarTransmissaoGNRE(int tipoFuncao)
{
    QStringList resultado;
    TTransmissorGNRE transmissor;
    // The proxy settings are read once, so the whole pass uses the same ones.
    const TConfigProxy proxy = configProxyUsuario();
    transmissor.proxyHost = proxy.Servidor;
    transmissor.proxyPorta = proxy.Porta;
    transmissor.proxyUsuario = proxy.Usuario;
    transmissor.proxySenha = proxy.Senha;

    TClientDataSet &lotes = m_dm.cdsLote;
    // The loop's cursor is on cdsLote while the saves go through cdsWork, so writing a batch does
    // not move it.
    for (lotes.First(); !lotes.Eof() && !m_dm.CancelarOperacaoGNRE; lotes.Next()) {
        std::unique_ptr<TLote> lote = TLote::doRegistro(lotes);
        const int codigo = lote->CodigoSituacaoRecepcao;
        // Neither pass touches a batch with one of these codes again; TGuiasGNRE::botoes leaves
        // out the same two when it looks for something to transmit.
        if (codigo == 402 || codigo == 403)
            continue;
        // A new batch carries 888 from geraLote, so it passes this test and is sent. The three
        // codes listed here are not sent again.
        if (tipoFuncao == kEnvio && codigo != 100 && codigo != 401 && codigo != 400) {
            if (OnStatus)
                OnStatus(QStringLiteral("Enviando lote %1...").arg(lote->CodigoLote));
            enviarLote(*lote, transmissor);
        } else if (tipoFuncao == kConsulta && !lote->NumeroRecibo.isEmpty()) {
            if (OnStatus)
                OnStatus(QStringLiteral("Consultando lote %1...").arg(lote->CodigoLote));
            // Must run before the status line is built, since it replaces the code and description
            // in lote that the line shows.
            const QString semRegistro = consultarLote(*lote, transmissor);
            resultado << QStringLiteral("Lote: ") + QString::number(lote->CodigoLote) + QStringLiteral(" Situação recepção: ") +
                             QString::number(lote->CodigoSituacaoRecepcao) + QLatin1Char(' ') + lote->DescricaoSituacaoRecepcao +
                             semRegistro;
        }
    }
    return resultado;
}

// Nothing is written until the reply has been received and parsed, so a failure before that leaves
// the tables as they were. Errors of any step leave with the same prefix and keep their original
// place of origin.
void TControladorGNRE::enviarLote(TLote &pLote, TTransmissorGNRE &pTransmissor)
{
    try {
        const std::unique_ptr<TGuiasXML> pedido = TGuiasXML::doLote(m_dm.sqlCon, pLote.CodigoLote, pLote.Movimento);
        const QString resposta = pTransmissor.processar(kVersaoDados, mensagemGNRE(*pedido));
        TRetLoteGNREXML ret;
        ret.carregaXML(resposta);
        pLote.AmbienteGnre = inteiroDaResposta(ret.Ambiente);
        // A reply without a receipt leaves the number, time and estimate that pLote already had.
        if (ret.ReciboXML) {
            pLote.NumeroRecibo = reciboGnre(ret.ReciboXML->Numero);
            pLote.TempoEstimadoProcRecibo = ret.ReciboXML->TempoEstimadoProc;
            // An unreadable time is kept empty: the consultation needs only the number.
            if (!ret.ReciboXML->DataHoraRecibo.trimmed().isEmpty())
                pLote.DatahoraRecibo = dataHoraRecibo(ret.ReciboXML->DataHoraRecibo);
        }
        pLote.CodigoSituacaoRecepcao = inteiroDaResposta(ret.SituacaoRecepcaoXML->Codigo);
        pLote.DescricaoSituacaoRecepcao = ret.SituacaoRecepcaoXML->Descricao;

        // The reception and the outcome are kept together or not at all.
        trabalho::TTransacao tr(m_dm.sqlCon);
        salvarRecepcao(pLote);
        // Sees the reception code just stored in pLote: with 100 or 401 it marks the batch's
        // guides with situation 7.
        salvarResultado(pLote);
        tr.confirma();
    } catch (const TavirError &e) {
        throw TavirError(QStringLiteral("Erro ao processar lote.") + e.message(), e.where());
    }
}

// Asks for the result by receipt number, in the environment kept with the batch, and returns the
// text that the status line adds for guides without a row, empty when there are none.
QString TControladorGNRE::consultarLote(TLote &pLote, TTransmissorGNRE &pTransmissor)
{
    try {
        TConsLoteGNREXML pedido;
        pedido.Ambiente = QString::number(pLote.AmbienteGnre);
        pedido.NumeroRecibo = pLote.NumeroRecibo;
        const QString resposta = pTransmissor.consultar(kVersaoDados, mensagemGNRE(pedido));
        TResultLoteGNREXML ret;
        ret.carregaXML(resposta);
        pLote.NumeroRecibo = reciboGnre(ret.NumeroRecibo);
        pLote.CodigoSituacaoRecepcao = inteiroDaResposta(ret.SituacaoProcess->Codigo);
        pLote.DescricaoSituacaoRecepcao = ret.SituacaoProcess->Descricao;
        pLote.AmbienteGnre = inteiroDaResposta(ret.Ambiente);
        // The raw result is kept for the RESULTADO column and then parsed, which has to happen
        // before salvarResultado walks pLote.Guias.
        pLote.Resultado = ret.Resultado;
        pLote.carregaResultado(pLote.Resultado);
    } catch (const TavirError &e) {
        throw TavirError(QStringLiteral("Erro ao consultar lote. ") + e.message(), e.where());
    }
    // Opened only after the service has answered, so no transaction is held during the network
    // wait. It is also outside the try, because salvarResultado puts its own prefix on its errors.
    trabalho::TTransacao tr(m_dm.sqlCon);
    const QStringList semRegistro = salvarResultado(pLote);
    tr.confirma();
    QString texto;
    // Each piece starts with a space, since the caller appends the text directly to the
    // description.
    for (const QString &uf : semRegistro)
        texto += QStringLiteral(" (guia da UF %1 sem registro no lote)").arg(uf);
    return texto;
}

// Writes the reply to a send into the batch's LOTE row, including the receipt columns that
// salvarResultado does not touch.
void TControladorGNRE::salvarRecepcao(const TLote &pLote)
{
    TClientDataSet &w = m_dm.cdsWork;
    const auto aposGravar = w.AfterPost;
    // The handler is off while the row is posted. The guard puts it back on return and on error
    // alike, after closing the dataset.
    w.AfterPost = nullptr;
    AoSair restaura{[&] {
        w.Close();
        w.AfterPost = aposGravar;
    }};
    try {
        abreGnre(w, QStringLiteral("SELECT * FROM LOTE WHERE CODIGO_LOTE = :LOTE AND MOVIMENTO = :MOVIMENTO"),
                 {{"LOTE", FbValue(pLote.CodigoLote)}, {"MOVIMENTO", FbValue(pLote.Movimento)}});
        // A batch whose row no longer exists is passed over without an error.
        if (w.Eof())
            return;
        w.Edit();
        w.FieldByName(QStringLiteral("AMBIENTE_GNRE")).setAsInteger(pLote.AmbienteGnre);
        w.FieldByName(QStringLiteral("CODIGO_SITUACAORECEPCAO")).setAsInteger(pLote.CodigoSituacaoRecepcao);
        w.FieldByName(QStringLiteral("DESCRICAO_SITUACAORECEPCAO")).setAsString(pLote.DescricaoSituacaoRecepcao);
        // Without a receipt the three receipt columns keep what they had. With one and no readable
        // time, the time column is cleared, so that an older time does not stay beside the new
        // number.
        if (!pLote.NumeroRecibo.isEmpty()) {
            w.FieldByName(QStringLiteral("NUMERO_RECIBO")).setAsLargeInt(pLote.NumeroRecibo.toLongLong());
            TField &quando = w.FieldByName(QStringLiteral("DATAHORA_RECIBO"));
            if (pLote.DatahoraRecibo.isValid())
                quando.setAsDateTime(format::fromQDateTime(pLote.DatahoraRecibo));
            else
                quando.Clear();
            w.FieldByName(QStringLiteral("TEMPOESTIMADOPROC_RECIBO")).setAsInteger(pLote.TempoEstimadoProcRecibo);
        }
        gravaLinhaGnre(w);
        aplicaGnre(w);
    } catch (const TavirError &e) {
        throw TavirError(QStringLiteral("Erro ao salvar dados da consulta lote.") + e.message(), e.where());
    }
}

// Works in stages over the same dataset: the LOTE row, then the guides, then each guide's reasons.
// Since every stage is applied separately, only the caller's transaction makes them one unit.
QStringList TControladorGNRE::salvarResultado(TLote &pLote)
{
    QStringList semRegistro;
    TClientDataSet &w = m_dm.cdsWork;
    const auto aposGravar = w.AfterPost;
    w.AfterPost = nullptr;
    AoSair restaura{[&] {
        w.Close();
        w.AfterPost = aposGravar;
    }};
    const FbValue lote(pLote.CodigoLote);
    const FbValue movimento(pLote.Movimento);
    try {
        abreGnre(w, QStringLiteral("SELECT * FROM LOTE WHERE CODIGO_LOTE = :LOTE AND MOVIMENTO = :MOVIMENTO"),
                 {{"LOTE", lote}, {"MOVIMENTO", movimento}});
        if (!w.Eof()) {
            w.Edit();
            w.FieldByName(QStringLiteral("AMBIENTE_GNRE")).setAsInteger(pLote.AmbienteGnre);
            w.FieldByName(QStringLiteral("CODIGO_SITUACAORECEPCAO")).setAsInteger(pLote.CodigoSituacaoRecepcao);
            w.FieldByName(QStringLiteral("DESCRICAO_SITUACAORECEPCAO")).setAsString(pLote.DescricaoSituacaoRecepcao);
            // An empty result does not erase the one stored earlier.
            if (!pLote.Resultado.trimmed().isEmpty())
                w.FieldByName(QStringLiteral("RESULTADO")).setAsString(pLote.Resultado);
            gravaLinhaGnre(w);
            aplicaGnre(w);
        }

        const QString guiasDoLote = QStringLiteral("SELECT * FROM GUIA WHERE CODIGO_LOTE = :LOTE AND MOVIMENTO = :MOVIMENTO");
        // With these two codes there is no outcome per guide to record: all guides of the batch
        // get situation 7 and the list of states returned is empty.
        if (pLote.CodigoSituacaoRecepcao == 401 || pLote.CodigoSituacaoRecepcao == 100) {
            abreGnre(w, guiasDoLote, {{"LOTE", lote}, {"MOVIMENTO", movimento}});
            for (w.First(); !w.Eof(); w.Next()) {
                w.Edit();
                w.FieldByName(QStringLiteral("CODIGO_SITUACAO")).setAsInteger(7);
                w.FieldByName(QStringLiteral("DESCRICAO_SITUACAO")).setAsString(TGuia::descricaoSituacao(7));
                gravaLinhaGnre(w);
            }
            aplicaGnre(w);
            return semRegistro;
        }

        trabalho::TComando comando(m_dm.sqlCon);
        for (const auto &guia : pLote.Guias) {
            // A result guide is matched to its row by favoured state within the batch, not by
            // guide code.
            abreGnre(w, guiasDoLote + QStringLiteral(" AND UF_FAVORECIDA = :UF"),
                     {{"LOTE", lote}, {"MOVIMENTO", movimento}, {"UF", FbValue(guia->UfFavorecida)}});
            if (w.Eof()) {
                // No row to hang its reasons on.
                semRegistro << guia->UfFavorecida;
                continue;
            }
            // Taken from the row found, because the deletion and the new reasons below are keyed
            // by it.
            guia->CodigoGuia = w.FieldByName(QStringLiteral("CODIGO_GUIA")).AsInteger();
            w.Edit();
            w.FieldByName(QStringLiteral("CODIGO_SITUACAO")).setAsInteger(guia->codigoSituacao());
            w.FieldByName(QStringLiteral("DESCRICAO_SITUACAO")).setAsString(guia->DescricaoSituacao);
            w.FieldByName(QStringLiteral("DATA_TRANSMISSAO")).setAsDateTime(format::fromQDateTime(QDateTime::currentDateTime()));
            gravaLinhaGnre(w);
            // Applied before w is reopened for the reasons or the next guide, which would discard
            // the posted change.
            aplicaGnre(w);

            // The reasons of this consultation replace those of an earlier one.
            comando.executa(QStringLiteral("DELETE FROM MOTIVOREJEICAO WHERE CODIGO_LOTE = :LOTE AND CODIGO_GUIA = :GUIA "
                                           "AND MOVIMENTO = :MOVIMENTO"),
                            {{"LOTE", lote}, {"GUIA", FbValue(guia->CodigoGuia)}, {"MOVIMENTO", movimento}});
            const std::vector<MotivoGravado> motivos = motivosPorCodigo(*guia);
            // A guide without reasons is finished here; those of an earlier consultation were
            // deleted just above.
            if (motivos.empty())
                continue;
            // A movement of -1 opens the table for its columns alone, so w holds nothing but the
            // rows appended below.
            abreGnre(w, QStringLiteral("SELECT * FROM MOTIVOREJEICAO WHERE MOVIMENTO = :MOVIMENTO"), {{"MOVIMENTO", FbValue(-1)}});
            for (const MotivoGravado &m : motivos) {
                w.Append();
                w.FieldByName(QStringLiteral("CODIGO_MOTIVOREJEICAO")).setAsInteger(m.codigo);
                w.FieldByName(QStringLiteral("CODIGO_LOTE")).setAsInteger(pLote.CodigoLote);
                w.FieldByName(QStringLiteral("DESCRICAO_MOTIVOREJEICAO")).setAsString(m.descricao);
                w.FieldByName(QStringLiteral("CAMPO")).setAsString(m.campo);
                w.FieldByName(QStringLiteral("MOVIMENTO")).setAsInteger(pLote.Movimento);
                w.FieldByName(QStringLiteral("CODIGO_GUIA")).setAsInteger(guia->CodigoGuia);
                gravaLinhaGnre(w);
            }
            aplicaGnre(w);
        }
    } catch (const TavirError &e) {
        throw TavirError(QStringLiteral("Erro ao salvar dados da consulta lote.") + e.message(), e.where());
    }
    return semRegistro;
}

} // namespace tavir
