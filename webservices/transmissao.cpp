/*
 * Sends the generated capsules of a movement to the states' services and records the accepted
 * deliveries in the database. RealizarTransmissao walks the rows of m_lista: a "W" state gets an
 * authorisation step and then transmite, a "T" state is handed to TransmissaoRUX. Within a row,
 * one TDocumentoTransmissao carries the request, the replies and the capsule's identity. A copy of
 * the signed capsule allows going back until the service accepts, and from then on a journal file
 * holds the delivery until the commit. CompletaDiarios, run first, finishes what earlier runs left
 * in journals.
 */
#include "webservices/transmissao.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "database/tabela_auto_incremento.h"
#include "layout/contexto_zet.h"
#include "media/arquivo_gerado.h"
#include "media/ger_midia.h"
#include "media/recibo_capsula.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/dataset_routines.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_error.h"
#include "platform/format/date_time.h"
#include "platform/format/mask_text.h"
#include "util/file_routines.h"
#include "util/fiscal_codes.h"
#include "util/protecao_dados.h"
#include "webservices/configuracao_uf.h"
#include "webservices/documento_transmissao.h"
#include "webservices/interface_transmissor.h"
#include "webservices/transmissao_rux.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include <utility>

namespace tavir {

namespace {

const QString kErroTransmissao = QStringLiteral("Erro de transmissão!");
const QString kJaTransmitida = QStringLiteral("Já transmitida!");
const QString kSucesso = QStringLiteral("Transmissão realizada com sucesso!");
const QString kPreparar = QStringLiteral("Erro ao preparar transmissão. ");
// The 999 at the head of this text is also the code that autorizaSubstituta stores in the return
// when it refuses for this reason.
const QString kSemConexao = QStringLiteral(
    "999 – Não foi possível conectar ao servidor da Vesmarque, favor verifique sua conexão com a internet.");
const QString kCancelado = QStringLiteral("Operação cancelada pelo usuário!");
const QString kSemDataInicio = QStringLiteral("Não foi possível autorizar a transmissão, data de inicio não informada.");
const QString kSemProtocolo =
    QStringLiteral("Não foi possível autorizar a transmissão, protocolo de transmissão não informado.");
const QString kProtocoloLongo =
    QStringLiteral("Não foi possível autorizar a transmissão, protocolo de transmissão maior que o permitido.");
//! The width of TRANSMISSAO.PROTOCOLO_TRANSMISSAO.
constexpr int kTamanhoProtocolo = 22;
// Characters kept of SITUACAO and OBSERVACAO. The service's own message can end up in them, so
// situacao and observacao cut the text to this length before posting.
constexpr int kTamanhoColuna = 200;

// A field the dataset does not have reads as empty text, the same as an empty one, so callers
// can't tell the two cases apart.
QString campo(const TDataSet &ds, const char *nome)
{
    const TField *f = ds.FindField(QLatin1String(nome));
    return f ? f->AsString() : QString();
}

// A missing field and a null one both give 0.
int inteiro(const TDataSet &ds, const char *nome)
{
    const TField *f = ds.FindField(QLatin1String(nome));
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

using Entrega = TTransmissao::TEntrega;

// Generation 57 gives "57.diario" in the folder. The name depends on the generation alone, so
// there is one journal per generation and a later write replaces the earlier one. CompletaDiarios
// finds the files by this extension.
QString arquivoDiario(const QString &pasta, int geracao)
{
    return pasta + QStringLiteral("/%1.diario").arg(geracao);
}

//! Written whole under a temporary name and put in place, flushed to the disk.
void gravaDiario(const QString &pasta, const Entrega &e)
{
    if (!QDir().mkpath(pasta))
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta ") + pasta);
    // QSaveFile leaves the final name untouched until commit. A process killed halfway therefore
    // leaves either the previous journal or none, not a truncated one.
    QSaveFile f(arquivoDiario(pasta, e.geracao));
    if (!f.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Não foi possível gravar o diário da transmissão: ") + f.errorString());
    QByteArray t;
    t += "CODIGO_GERACAO=" + QByteArray::number(e.geracao) + '\n';
    t += "ENTREGA=" + e.entrega.toUtf8() + '\n';
    t += "PROTOCOLO=" + e.protocolo.toUtf8() + '\n';
    // Seventeen significant digits let a double come back from text exactly as it was, so the
    // moment recorded from a journal equals the one recorded directly.
    t += "DATAHORA=" + QByteArray::number(e.dataHora, 'g', 17) + '\n';
    t += "DATA=" + e.data.toUtf8() + '\n';
    t += "HORA=" + e.hora.toUtf8() + '\n';
    t += "CRCZIPGERADO=" + e.crc.toUtf8() + '\n';
    f.write(t);
    // The result of write needs no check of its own: QSaveFile remembers a failed write and commit
    // then returns false, without touching the target file.
    if (!f.commit())
        throw EInOutError(QStringLiteral("Não foi possível gravar o diário da transmissão: ") + f.errorString());
}

// Reads back what gravaDiario wrote. False means that the file can't be opened or lacks what a
// delivery needs, and e may then be partly filled, so callers must not use it.
bool leDiario(const QString &arquivo, Entrega &e)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QMap<QByteArray, QString> v;
    for (const QByteArray &linha : f.readAll().split('\n')) {
        // The split is at the first '=', so a value may itself contain that sign. Lines without
        // it, such as the empty piece after the last line break, are skipped, as are lines with an
        // empty key.
        const qsizetype igual = linha.indexOf('=');
        if (igual > 0)
            v.insert(linha.left(igual), QString::fromUtf8(linha.mid(igual + 1)));
    }
    bool ok = false;
    e.geracao = v.value("CODIGO_GERACAO").toInt(&ok);
    // The generation must be a number, because it is the key for finding the row. The checksum
    // line is the last one written, so its presence also shows that the text goes to the end. The
    // other keys may be missing and then read as empty or zero.
    if (!ok || !v.contains("CRCZIPGERADO"))
        return false;
    e.entrega = v.value("ENTREGA");
    e.protocolo = v.value("PROTOCOLO");
    e.dataHora = v.value("DATAHORA").toDouble();
    e.data = v.value("DATA");
    e.hora = v.value("HORA");
    e.crc = v.value("CRCZIPGERADO");
    return true;
}

//! Finds the row, reading the dataset again when it does not hold it (it may have been opened
//! before the row was written).
bool localiza(TClientDataSet &ds, const QString &campos, const TVariantArray &valores)
{
    if (!ds.Active())
        ds.Open();
    if (ds.Locate(campos, valores))
        return true;
    // The second search runs on fresh rows and its answer is final. Reopening drops the dataset's
    // position, so after a false result the current row is not the one asked for.
    ds.Close();
    ds.Open();
    return ds.Locate(campos, valores);
}

//! Suspends a dataset's after-post handler (the data module applies every post on its own).
class SemAplicar
{
public:
    // The handler is taken out in the constructor and put back in the destructor, which also runs
    // when an exception leaves the scope. The dataset must outlive this object, since only a
    // reference is held.
    explicit SemAplicar(TDataSet &ds) : m_ds(ds), m_guardado(std::exchange(ds.AfterPost, nullptr)) {}
    ~SemAplicar() { m_ds.AfterPost = std::move(m_guardado); }

private:
    TDataSet &m_ds;
    TDataSet::TDataSetNotifyEvent m_guardado;
};

} // namespace

// Writes one accepted delivery: the receipt and new checksum in the generation's row, and a new
// TRANSMISSAO row, both in a single transaction. Returns false, with nothing written, when the
// generation does not exist. Any failure after that undoes the pending edits in both datasets and
// is thrown again. Called by transmite right after acceptance and by CompletaDiarios for a
// delivery found in a journal.
bool TTransmissao::GravaEntrega(TDM &dm, const TEntrega &e)
{
    TClientDataSet &ger = dm.cdsGeracao;
    TClientDataSet &tra = dm.cdsTransmissao;
    // Reopened without its filter, so that a filter left on by other code can't hide the
    // generation, and with the rows as the database now has them.
    ger.Close();
    ger.setFiltered(false);
    ger.Open();
    if (!localizaRegistro(ger, QStringLiteral("CODIGO_GERACAO"), FbValue(e.geracao)))
        return false;
    if (!tra.Active())
        tra.Open();
    const int chave = dm.GeradorChaves().NextID(QStringLiteral("TRANSMISSAO"), QStringLiteral("CODIGO_TRANSMISSAO"));

    // Both handlers are off until the function ends. With them on, each Post below would be
    // applied on its own, and the receipt could be stored without its TRANSMISSAO row.
    SemAplicar a(ger), b(tra);
    try {
        TReciboCapsulaTAVIR recibo;
        // A generation recorded without a receipt gets one of the delivery alone.
        const QString gravado = campo(ger, "RECIBO");
        // The recorded receipt is loaded first, so the transmission values are set on top of it
        // and its other values are kept when it is serialised again.
        if (!gravado.trimmed().isEmpty())
            recibo.unserialize(gravado);
        recibo.setValor(TReciboCapsulaTAVIR::Transmissao_ENTREGA, e.entrega);
        recibo.setValor(TReciboCapsulaTAVIR::Transmissao_PROTOCOLO, e.protocolo);
        recibo.setValor(TReciboCapsulaTAVIR::Transmissao_DATA, e.data);
        recibo.setValor(TReciboCapsulaTAVIR::Transmissao_HORA, e.hora);
        recibo.setValor(TReciboCapsulaTAVIR::Transmissao_RECEPCAO, QString());
        const QString versaoRegras = dm.Contexto() ? dm.Contexto()->VersaoXML : QString();
        ger.Edit();
        ger.FieldByName(QStringLiteral("RECIBO")).setAsString(recibo.serialize(dm.FileInfo.FileVersion(), versaoRegras));
        ger.FieldByName(QStringLiteral("CRCZIPGERADO")).setAsString(e.crc);
        ger.Post();
        tra.Append();
        tra.FieldByName(QStringLiteral("CODIGO_TRANSMISSAO")).setAsInteger(chave);
        tra.FieldByName(QStringLiteral("DATAHORA_TRANSMISSAO")).setAsDateTime(e.dataHora);
        tra.FieldByName(QStringLiteral("PROTOCOLO_TRANSMISSAO")).setAsString(e.protocolo);
        tra.FieldByName(QStringLiteral("CODIGO_GERACAO")).setAsInteger(e.geracao);
        tra.Post();

        dm.sqlCon.StartTransaction();
        try {
            // ApplyUpdates(0) tolerates no error and returns how many there were. If the
            // generation's row fails, the second call is not made; either failure becomes an
            // exception, which leads to the rollback.
            if (ger.ApplyUpdates(0) > 0 || tra.ApplyUpdates(0) > 0)
                throw EDatabaseError(QStringLiteral("Não foi possível registrar a transmissão da geração %1.").arg(e.geracao));
            dm.sqlCon.Commit();
        } catch (...) {
            // The failure may have ended the transaction already, and Rollback is called only
            // while one is open.
            if (dm.sqlCon.InTransaction())
                dm.sqlCon.Rollback();
            throw;
        }
    } catch (...) {
        // Cancel drops a row still being edited or appended, and CancelUpdates then drops the
        // posted changes not yet applied. Without both, a later ApplyUpdates on these shared
        // datasets could write half of this delivery.
        if (ger.State() != TDataSetState::dsBrowse)
            ger.Cancel();
        if (tra.State() != TDataSetState::dsBrowse)
            tra.Cancel();
        ger.CancelUpdates();
        tra.CancelUpdates();
        throw;
    }
    return true;
}

namespace {

//! The capsule back as it was signed: the copy replaces it.
void restauraCopia(const QString &capsula, const QString &copia)
{
    if (!QFile::exists(copia))
        return;
    // QFile::rename does not overwrite an existing file, so the changed capsule has to go before
    // the copy can take its name.
    if (QFile::exists(capsula))
        QFile::remove(capsula);
    QFile::rename(copia, capsula);
}

// For "/dados/x.zip" this gives "/dados/Copia_x.zip". Being in the same folder, the copy can be
// put back with a plain rename.
QString arquivoCopia(const QString &capsula)
{
    const QFileInfo info(capsula);
    return info.absolutePath() + QStringLiteral("/Copia_") + info.fileName();
}

//! A copy left by a run that ended before its capsule was accepted (no journal of it): the
//! capsule is put back as it was signed.
void restauraCopiaAbandonada(const QString &pastaDiarios, int geracao, const QString &capsula)
{
    // With a journal present the capsule was accepted in its changed form, and the journal's
    // checksum belongs to that form. Putting the signed copy back would then make file and record
    // disagree.
    if (!QFile::exists(arquivoDiario(pastaDiarios, geracao)))
        restauraCopia(capsula, arquivoCopia(capsula));
}

} // namespace

TTransmissao::TTransmissao(TDM &pDM, TDMConsultasPesquisa &pConsultas)
    : m_dm(pDM), m_consultas(pConsultas), m_lista(pConsultas.cdsTransmissao)
{
}

TTransmissao::~TTransmissao()
{
    m_loginDigitadoSenha.fill(QLatin1Char('\0'));
}

// Trailing slashes are cut first, so "/x/dados//" and "/x/dados" lead to the same
// "/x/dados/Transmissoes". Writing and reading of journals both go through here and must agree on
// the folder.
QString TTransmissao::pastaDiarios(const TDM &pDM)
{
    QString dados = pDM.Pastas().dados;
    while (dados.endsWith(QLatin1Char('/')))
        dados.chop(1);
    return dados + QStringLiteral("/Transmissoes");
}

// Asks the database directly, not the open datasets, which may have been loaded before the
// delivery was recorded. One TRANSMISSAO row for the generation is enough to count as sent.
bool TTransmissao::VerificaCapsulaTransmitida(TDM &pDM, int CodigoGeracao)
{
    TSQLDataSet q;
    q.setSQLConnection(&pDM.sqlCon);
    q.setCommandText(QStringLiteral(" SELECT COUNT(*) AS QTD   FROM TRANSMISSAO  WHERE CODIGO_GERACAO = :CODIGO_GERACAO "));
    q.ParamByName(QStringLiteral("CODIGO_GERACAO")).setAsInteger(CodigoGeracao);
    q.Open();
    const bool transmitida = q.FieldByName(QStringLiteral("QTD")).AsInteger() > 0;
    q.Close();
    return transmitida;
}

// Records the deliveries that a service accepted but an earlier run did not manage to store. A
// journal is removed only when the database has its delivery; one that can't be read, or whose
// generation isn't found, stays in the folder and is tried again next time. A database error
// leaves through the exception, with the journal still in place.
void TTransmissao::CompletaDiarios(TDM &pDM)
{
    const QDir pasta(pastaDiarios(pDM));
    for (const QString &nome : pasta.entryList({QStringLiteral("*.diario")}, QDir::Files, QDir::Name)) {
        Entrega e;
        const QString arquivo = pasta.filePath(nome);
        if (!leDiario(arquivo, e))
            continue;
        // Recorded already (the kill came after the commit): only the journal is left.
        if (VerificaCapsulaTransmitida(pDM, e.geracao) || GravaEntrega(pDM, e))
            QFile::remove(arquivo);
    }
}

void TTransmissao::status(const QString &pTexto)
{
    if (OnStatus)
        OnStatus(pTexto);
}

void TTransmissao::espera(bool pMostrar, const QString &pTexto)
{
    if (OnMensagemEspera)
        OnMensagemEspera(pMostrar, pTexto);
}

// Writes to the current row of m_lista, so the list must not be moved between the work on a state
// and the report of its result.
void TTransmissao::situacao(const QString &pSituacao, const QString &pObservacao)
{
    m_lista.Edit();
    m_lista.FieldByName(QStringLiteral("SITUACAO")).setAsString(pSituacao.left(kTamanhoColuna));
    m_lista.FieldByName(QStringLiteral("OBSERVACAO")).setAsString(pObservacao.left(kTamanhoColuna));
    m_lista.Post();
}

void TTransmissao::observacao(const QString &pObservacao)
{
    m_lista.Edit();
    m_lista.FieldByName(QStringLiteral("OBSERVACAO")).setAsString(pObservacao.left(kTamanhoColuna));
    m_lista.Post();
}

// Problems with the origin state end the run: autorizaOrigem and transmite throw for it, and
// ErroRUX returns. A substitute state that is refused only gets the reason in its row, and the
// loop goes on to the next. An origin already sent is no error either: cod is then -1, the
// transfer is skipped and the other states follow. A login the user cancels ends the run for both
// kinds.
void TTransmissao::RealizarTransmissao(int pCodigoMovimento)
{
    // Runs before anything is sent, so a delivery accepted earlier but not recorded is found by
    // VerificaCapsulaTransmitida and not sent a second time.
    CompletaDiarios(m_dm);

    TClientDataSet &ident = m_dm.cdsIdentificacaoDM;
    localiza(ident, QStringLiteral("T000_MOVIMENTO"), {FbValue(pCodigoMovimento)});
    const QString ufOrigem = campo(ident, "T101_UF").trimmed();

    if (!m_lista.Active()) {
        for (int i = 0; i < m_lista.Params().Count(); ++i)
            m_lista.Params().Items(i).setValue(FbValue(pCodigoMovimento));
        m_lista.Open();
    }
    m_lista.First();
    while (!m_lista.Eof()) {
        const QString origem = campo(m_lista, "UFORIGEM").trimmed();
        if (origem == QLatin1String("S")) {
            const auto config = TConfiguracaoUF::ObterConfiguracaoUf(ufOrigem);
            status(QStringLiteral("Processando a UF: ") + ufOrigem);
            if (config->MecanismoTransmissao == QLatin1String("W")) {
                m_lista.First();
                TDocumentoTransmissao doc;
                doc.Movimento = pCodigoMovimento;
                // The document only borrows this pointer. config is declared before doc and so
                // outlives it.
                doc.ConfiguracaoUF = config.get();
                autorizaOrigem(doc, *config, ufOrigem);
                if (doc.RetornoAutorizacaoXML->retorno->cod == 0) {
                    status(QStringLiteral("Transferindo para UF: ") + ufOrigem);
                    transmite(doc, *config, true);
                }
            } else if (config->MecanismoTransmissao == QLatin1String("T")) {
                status(QStringLiteral("Transferindo para UF: ") + ufOrigem);
                if (TransmissaoRUX) {
                    TransmissaoRUX->TransmissaoRUX(ufOrigem, true);
                    if (TransmissaoRUX->ErroRUX)
                        return;
                }
            }
        } else if (origem == QLatin1String("N")) {
            const QString uf = campo(m_lista, "UF").trimmed();
            const auto config = TConfiguracaoUF::ObterConfiguracaoUf(uf);
            status(QStringLiteral("Processando a UF: ") + uf);
            if (config->MecanismoTransmissao == QLatin1String("T")) {
                if (TransmissaoRUX)
                    TransmissaoRUX->TransmissaoRUX(uf, false);
            } else if (config->MecanismoTransmissao == QLatin1String("W")) {
                // Cleared for each row, so that the question in gravaLogin is only asked for a
                // login typed for this very state.
                m_loginDigitado = false;
                TDocumentoTransmissao doc;
                doc.Movimento = pCodigoMovimento;
                doc.ConfiguracaoUF = config.get();
                if (autorizaSubstituta(doc, *config, ufOrigem)) {
                    status(QStringLiteral("Iniciando transferência da UF: ") + uf);
                    transmite(doc, *config, false);
                }
                // Whether to ask depends on the login having been typed, not on how the sending
                // ended.
                if (m_loginDigitado)
                    gravaLogin();
            }
        }
        m_lista.Next();
    }
}

// Offers to keep the typed login for the contributor and state of the current row, so it must run
// before the list moves on. The password is stored through protecao::protege, and
// autorizaSubstituta reads it back through desprotege; an empty one is stored empty. Whatever the
// answer, the typed password is cleared here.
void TTransmissao::gravaLogin()
{
    const QString uf = campo(m_lista, "UF").trimmed();
    // Without anyone to answer, nothing typed is kept.
    const QString pergunta = QStringLiteral("Deseja gravar o login e senha do estado ") + nomeEstado(uf) +
                             QStringLiteral(" para futuras transmissões?");
    const bool sim = m_dm.OnPergunta && m_dm.OnPergunta(pergunta);
    if (sim) {
        TSQLDataSet q;
        q.setSQLConnection(&m_dm.sqlCon);
        q.setCommandText(QStringLiteral("update INSCRICOESSUBSTITUTAS set LOGIN_UF = :login, SENHA_UF = :senha "
                                        "where CONTRIBUINTE = :contribuinte and UF = :uf"));
        q.ParamByName(QStringLiteral("login")).setAsString(m_loginDigitadoUsuario);
        q.ParamByName(QStringLiteral("senha"))
            .setAsString(m_loginDigitadoSenha.isEmpty() ? QString() : protecao::protege(m_loginDigitadoSenha));
        q.ParamByName(QStringLiteral("contribuinte")).setAsInteger(inteiro(m_lista, "CONTRIBUINTE"));
        q.ParamByName(QStringLiteral("uf")).setAsString(uf);
        q.ExecSQL();
    }
    m_loginDigitadoSenha.fill(QLatin1Char('\0'));
    m_loginDigitadoSenha.clear();
}

// Fills the login of the request from the user. Only the answer 1 counts as given; with no handler
// connected the result is 2, so the exception is thrown as if the user had cancelled. Neither
// caller catches it, and no situation is written to the row.
void TTransmissao::pedeLogin(TDocumentoTransmissao &pDoc, const QString &pUF)
{
    QString login, senha;
    // The waiting message is taken down while the login is asked for, and put back before the
    // answer is examined, so it is showing again on the cancelled path too.
    espera(false);
    const int resultado = OnInformaLogin ? OnInformaLogin(login, senha, pUF) : 2;
    espera(true, QStringLiteral("Iniciando processamento..."));
    if (resultado != 1)
        throw TavirError(kCancelado);
    pDoc.DadosAutorizacaoXML->login->usuario = login;
    pDoc.DadosAutorizacaoXML->login->senha = senha;
    senha.fill(QLatin1Char('\0'));
}

// Fills the parts of the request that both kinds of state share. It reads the current row of
// m_lista and of cdsIdentificacaoDM, so both must be positioned first. The capsule's path is only
// known after this, since caminhoCapsula is asked for once ArquivoGerado has been filled.
void TTransmissao::preparaRequisicao(TDocumentoTransmissao &pDoc, const TConfiguracaoUF &)
{
    TDadosAutorizacaoXML &d = *pDoc.DadosAutorizacaoXML;
    pDoc.CabecalhoXML->versao = QStringLiteral("1.0");
    TArquivoGerado &a = *pDoc.ArquivoGerado;
    a.setCodigoGeracao(inteiro(m_lista, "CODIGO_GERACAO"));
    a.setLocalGeracao(campo(m_lista, "LOCAL_GERACAO"));
    a.setCrcZipGerado(campo(m_lista, "CRCZIPGERADO"));
    a.setNomeCapsula(campo(m_lista, "NOME_ARQUIVO"));
    a.setExtensaoCapsula(QString());

    const TClientDataSet &ident = m_dm.cdsIdentificacaoDM;
    // The CNPJ has precedence; the CPF is used only when the CNPJ is blank.
    d.CnpjCpf = campo(ident, "T101_CNPJ").trimmed();
    if (d.CnpjCpf.isEmpty())
        d.CnpjCpf = campo(ident, "T101_CPF").trimmed();
    d.cpfResponsavel = campo(ident, "T101_CPF_RESP").trimmed();

    // The accountant of the period.
    TSQLDataSet q;
    q.setSQLConnection(&m_dm.sqlCon);
    q.setCommandText(QStringLiteral("select T108_CRC from T108_CONTABILISTA where T000_MOVIMENTO = :m"));
    q.ParamByName(QStringLiteral("m")).setAsInteger(pDoc.Movimento);
    q.Open();
    const QString crc = q.Eof() ? QString() : q.FieldByName(QStringLiteral("T108_CRC")).AsString().trimmed();
    q.Close();
    // This crc is the accountant's T108_CRC, not the checksum of CRCZIPGERADO. The mask puts in
    // the separators, so "AB123456CD" becomes "AB-123456/CD"; without an accountant, or with a
    // blank number, the mask is bypassed and the text stays empty.
    d.crcContador = crc.isEmpty() ? QString() : format::formatMaskText(u"aa-aaaaaa/aa;0; ", crc);

    d.app->nome = campo(m_lista, "NOME_SOFTWARE").trimmed();
    d.app->versao = TDM::formataVersao(campo(m_lista, "VERSAO_GERACAO")).trimmed();
}

// Completes the document data from cdsMovimento and the current row, sends the request and loads
// the reply into RetornoAutorizacaoXML. It doesn't judge the reply: both callers check the code,
// the start date and the protocol themselves.
void TTransmissao::enviaAutorizacao(TDocumentoTransmissao &pDoc, const TConfiguracaoUF &pConfig, const QString &pUFDestino)
{
    TDadosAutorizacaoXML &d = *pDoc.DadosAutorizacaoXML;
    const TClientDataSet &mov = m_consultas.cdsMovimento;
    TDocumentoXML &doc = *d.documento;
    const QString obrigatoriedade = campo(mov, "OBRIGATORIEDADE").trimmed();
    doc.Descricao = obrigatoriedade == QLatin1String("S") ? QStringLiteral("DeSTDA") : campo(mov, "DESC_OBRIGATORIEDADE").trimmed();
    const QString periodo = campo(mov, "PERIODO_FISCAL").trimmed();
    // The period is stored month first and sent year first, as a number: "032024" gives "2024" +
    // "03", that is 202403. Text that isn't a number gives 0.
    doc.Periodo = (periodo.mid(2, 4) + periodo.left(2)).toInt();
    const QString substituto = campo(mov, "DOCUMENTO_SUBSTITUTO").trimmed();
    // "0" is sent as "O" and "1" as "S"; any other content is sent empty.
    doc.Finalidade = substituto == QLatin1String("0") ? QStringLiteral("O")
                     : substituto == QLatin1String("1") ? QStringLiteral("S")
                                                        : QString();
    doc.VersaoRv = campo(m_lista, "VERSAO_REGRAS_VALIDACAO").trimmed();
    doc.ReciboMidia = campo(m_lista, "RECIBO_MIDIA").trimmed();
    doc.ProtocoloMidia = campo(m_lista, "PROTOCOLO_MIDIA").trimmed();
    const QString comMovimento = campo(mov, "COMMOVIMENTO");
    // Here 0 stands for yes: a value starting with "0" is sent as "S" and one starting with "1" as
    // "N". Only the first character is looked at.
    doc.ComDadosInformados = comMovimento.startsWith(QLatin1Char('0')) ? QStringLiteral("S")
                             : comMovimento.startsWith(QLatin1Char('1')) ? QStringLiteral("N")
                                                                         : QString();

    const auto interface = TConfiguracaoUF::ObterConfigIntefaceTransmisssao(pConfig);
    // The request is turned into text here, so identification, size, Ie and Uf must already be set
    // by the caller; later changes to d do not reach the service.
    const QString pedido = d.geraXML();
    const QString cabecalho = pDoc.CabecalhoXML->geraXML();
    const QString resposta = interface->autorizarTransmissaoDocumento(pUFDestino, cabecalho, pedido);
    // A reply that names no result is no authorisation.
    pDoc.RetornoAutorizacaoXML->retorno->cod = -1;
    pDoc.RetornoAutorizacaoXML->carregaXML(resposta);
}

// Checks and authorises the capsule of the origin state. It ends in one of three ways: a return
// with cod 0, after which transmite may run; a return with cod -1 for a capsule already sent; or
// an exception, thrown by falha after marking the row.
void TTransmissao::autorizaOrigem(TDocumentoTransmissao &pDoc, const TConfiguracaoUF &pConfig, const QString &pUF)
{
    TRetornoXML &ret = *pDoc.RetornoAutorizacaoXML->retorno;
    // Does not return, so the code after each check can rely on what was checked. With
    // comObservacao the text also goes into the row; without it the row keeps its earlier
    // observation and the text travels only in the exception.
    const auto falha = [this](const QString &texto, bool comObservacao) {
        if (comObservacao)
            situacao(kErroTransmissao, texto);
        else
            situacao(kErroTransmissao, campo(m_lista, "OBSERVACAO").trimmed());
        throw TavirError(texto);
    };

    // 1: the generation of the own state.
    TClientDataSet &ger = m_dm.cdsGeracao;
    // A parent of 0 picks the origin's own generation. Its recorded checksum is taken at once and
    // compared with the file in step 9.
    if (!localiza(ger, QStringLiteral("MOVIMENTO;CODIGO_GERACAO_PAI;UF"), {FbValue(pDoc.Movimento), FbValue(0), FbValue(pUF)}))
        falha(kPreparar + QStringLiteral("Dados da geração não encontrados!"), false);
    const QString crcGerado = campo(ger, "CRCZIPGERADO").trimmed();
    // 2: the period.
    TClientDataSet &mov = m_consultas.cdsMovimento;
    if (!localiza(mov, QStringLiteral("MOVIMENTO"), {FbValue(pDoc.Movimento)}))
        falha(kPreparar + QStringLiteral("Movimento não encontrado!"), false);
    // 3: sent before.
    if (VerificaCapsulaTransmitida(m_dm, inteiro(m_lista, "CODIGO_GERACAO"))) {
        situacao(kJaTransmitida, kJaTransmitida);
        ret.cod = -1;
        ret.msg = QStringLiteral("UF ") + pUF + QStringLiteral(", ") + kJaTransmitida;
        return;
    }
    // 4: the service's description.
    if (pConfig.MecanismoTransmissao == QLatin1String("W") && pConfig.WebServiceWSDL.trimmed().isEmpty())
        falha(kSemConexao, true);
    preparaRequisicao(pDoc, pConfig);
    TDadosAutorizacaoXML &d = *pDoc.DadosAutorizacaoXML;
    const QString identificacao = pConfig.MecanismoIdentificacao.trimmed();
    // 5, 6: the identification.
    if (identificacao == QLatin1String("L")) {
        pedeLogin(pDoc, pUF);
    } else if (identificacao == QLatin1String("C")) {
        TSQLDataSet q;
        q.setSQLConnection(&m_dm.sqlCon);
        q.setCommandText(QStringLiteral("select CNPJ, CPF, CPF_RESPONSAVEL from ASSINATURA where CODIGO_GERACAO = :codigo_geracao"));
        q.ParamByName(QStringLiteral("codigo_geracao")).setAsInteger(pDoc.ArquivoGerado->CodigoGeracao());
        q.Open();
        if (q.Eof())
            falha(kPreparar + QStringLiteral("Dados da assinatura não encontrado!"), false);
        d.cnpjCertificado = q.FieldByName(QStringLiteral("CNPJ")).AsString().trimmed();
        d.cpfCertificado = q.FieldByName(QStringLiteral("CPF")).AsString().trimmed();
        // A certificate without a CPF of its own is identified by that of the person responsible.
        if (d.cpfCertificado.isEmpty())
            d.cpfCertificado = q.FieldByName(QStringLiteral("CPF_RESPONSAVEL")).AsString().trimmed();
    }
    // 7, 8: the capsule and its size.
    const QString capsula = pDoc.caminhoCapsula();
    // Has to come before the checksum test. A run that stopped after adding transmission data but
    // before acceptance left a changed capsule, which would fail step 9; the signed copy brings
    // back the file the recorded checksum describes.
    restauraCopiaAbandonada(pastaDiarios(m_dm), pDoc.ArquivoGerado->CodigoGeracao(), capsula);
    if (!QFile::exists(capsula))
        falha(QStringLiteral("Capsula não encontrada:") + capsula, true);
    const QString tamanho = tamanhoArquivoKB(capsula);
    if (tamanho.isEmpty())
        falha(QStringLiteral("Erro ao obter tamanho do arquivo. "), true);
    d.documento->TamArquivo = tamanho;
    // 9: unchanged since it was generated.
    if (calculaCRCArquivo(capsula) != crcGerado)
        falha(kPreparar + QStringLiteral("Mídia inválida!"), false);

    d.Ie = campo(m_dm.cdsIdentificacaoDM, "T101_IE").trimmed();
    d.Uf = pUF;
    enviaAutorizacao(pDoc, pConfig, pUF);
    const TRetornoAutorizacaoXML &r = *pDoc.RetornoAutorizacaoXML;
    // 10 to 12, and a protocol the database cannot keep.
    if (r.retorno->cod != 0)
        falha(QString::number(r.retorno->cod) + QStringLiteral(" - ") + r.retorno->msg, true);
    if (r.dataInicio == 0)
        falha(kSemDataInicio, true);
    if (r.protTransmissao.trimmed().isEmpty())
        falha(kSemProtocolo, true);
    // A protocol of 22 characters passes and one of 23 is refused. The check comes before sending,
    // because a capsule accepted under a longer protocol could not be recorded afterwards.
    if (r.protTransmissao.size() > kTamanhoProtocolo)
        falha(kProtocoloLongo, true);
}

// The counterpart of autorizaOrigem for a substitute state. A failed check is written to the row
// and to the return, and gives false, so that the caller can go on to the next state. True means
// an authorisation with code 0, a start date and a protocol that fits the column.
bool TTransmissao::autorizaSubstituta(TDocumentoTransmissao &pDoc, const TConfiguracaoUF &pConfig, const QString &pUFOrigem)
{
    TRetornoXML &ret = *pDoc.RetornoAutorizacaoXML->retorno;
    const auto recusa = [&](const QString &obs, int cod, const QString &msg) {
        situacao(kErroTransmissao, obs);
        ret.cod = cod;
        ret.msg = msg;
        return false;
    };
    const QString uf = campo(m_lista, "UF").trimmed();
    const int geracao = inteiro(m_lista, "CODIGO_GERACAO");
    // 1
    if (VerificaCapsulaTransmitida(m_dm, geracao)) {
        situacao(kJaTransmitida, kJaTransmitida);
        ret.cod = -1;
        ret.msg = kJaTransmitida;
        return false;
    }
    // 2
    if (pConfig.MecanismoTransmissao == QLatin1String("W") && pConfig.WebServiceWSDL.trimmed().isEmpty())
        return recusa(kSemConexao, 999, kSemConexao);
    // enviaAutorizacao takes the document's data from the current row of this dataset.
    localiza(m_consultas.cdsMovimento, QStringLiteral("MOVIMENTO"), {FbValue(pDoc.Movimento)});
    preparaRequisicao(pDoc, pConfig);
    TDadosAutorizacaoXML &d = *pDoc.DadosAutorizacaoXML;
    const QString identificacao = pConfig.MecanismoIdentificacao.trimmed();
    if (identificacao == QLatin1String("L")) {
        const QString login = campo(m_lista, "LOGIN_UF").trimmed();
        const QString guardada = campo(m_lista, "SENHA_UF");
        // The user is asked only when neither login nor password is stored. If one of them is,
        // both are used as they stand, and a password that can't be unprotected is sent empty.
        if (login.isEmpty() && guardada.isEmpty()) {
            pedeLogin(pDoc, uf);
            m_loginDigitado = true;
            m_loginDigitadoUsuario = d.login->usuario;
            m_loginDigitadoSenha = d.login->senha;
        } else {
            d.login->usuario = login;
            d.login->senha = protecao::desprotege(guardada).value_or(QString());
        }
    } else if (identificacao == QLatin1String("C")) {
        // 3
        TSQLDataSet q;
        q.setSQLConnection(&m_dm.sqlCon);
        q.setCommandText(QStringLiteral("select CNPJ, CPF, CPF_RESPONSAVEL from ASSINATURA where CODIGO_GERACAO = :codigo_geracao"));
        q.ParamByName(QStringLiteral("codigo_geracao")).setAsInteger(geracao);
        q.Open();
        if (q.Eof())
            return recusa(QStringLiteral("Dados da assinatura não encontrado!"), -1, QStringLiteral("Dados da assinatura não encontrado!"));
        d.cnpjCertificado = q.FieldByName(QStringLiteral("CNPJ")).AsString().trimmed();
        d.cpfCertificado = q.FieldByName(QStringLiteral("CPF")).AsString().trimmed();
        if (d.cpfCertificado.isEmpty())
            d.cpfCertificado = q.FieldByName(QStringLiteral("CPF_RESPONSAVEL")).AsString().trimmed();
    }
    // 4, 5
    const QString capsula = pDoc.caminhoCapsula();
    // As for the origin, the signed capsule must be back in place before its checksum is compared
    // with the recorded one.
    restauraCopiaAbandonada(pastaDiarios(m_dm), geracao, capsula);
    if (!QFile::exists(capsula))
        return recusa(QStringLiteral("Erro: Mídia não encontrada!"), -1, QStringLiteral("Mídia não encontrada!"));
    if (calculaCRCArquivo(capsula) != campo(m_lista, "CRCZIPGERADO").trimmed())
        return recusa(QStringLiteral("Erro: Mídia inválida!"), -1, QStringLiteral("Mídia inválida!"));
    d.documento->TamArquivo = tamanhoArquivoKB(capsula);

    d.Ie = campo(m_lista, "IE_ST").trimmed();
    // The request names the state of origin, while the state being addressed goes to
    // enviaAutorizacao as the destination. For the origin itself the two are the same.
    d.Uf = pUFOrigem;
    enviaAutorizacao(pDoc, pConfig, uf);
    // The request has been sent, so the document no longer needs the password.
    // m_loginDigitadoSenha is a string of its own and keeps the text that gravaLogin may still
    // store.
    d.login->senha.fill(QLatin1Char('\0'));
    // 6 to 8, and a protocol the database cannot keep.
    const TRetornoAutorizacaoXML &r = *pDoc.RetornoAutorizacaoXML;
    if (r.retorno->cod != 0)
        return recusa(QString::number(r.retorno->cod) + QStringLiteral(" - ") + r.retorno->msg, r.retorno->cod, r.retorno->msg);
    if (r.dataInicio == 0)
        return recusa(kSemDataInicio, -1, kSemDataInicio);
    if (r.protTransmissao.trimmed().isEmpty())
        return recusa(kSemProtocolo, -1, kSemProtocolo);
    if (r.protTransmissao.size() > kTamanhoProtocolo)
        return recusa(kProtocoloLongo, -1, kProtocoloLongo);
    return true;
}

// Sends a capsule already authorised, using the protocol and start date of that reply. Until the
// service accepts, a TavirError puts the signed capsule back; after that the capsule stays as
// sent. The error is written to the row, and thrown on only for the origin.
void TTransmissao::transmite(TDocumentoTransmissao &pDoc, const TConfiguracaoUF &pConfig, bool pOrigem)
{
    const QString capsula = pDoc.caminhoCapsula();
    const QString copia = arquivoCopia(capsula);
    const TRetornoAutorizacaoXML &aut = *pDoc.RetornoAutorizacaoXML;
    const QString uf = campo(m_lista, "UF").trimmed();
    bool aceita = false;
    try {
        // 1: the signed capsule kept aside.
        if (!QFile::exists(copia))
            QFile::copy(capsula, copia);
        if (!QFile::exists(copia)) {
            observacao(QStringLiteral("Não foi possível escrever no disco. "));
            throw EInOutError(QStringLiteral("Não foi possível escrever no disco "));
        }
        // 2, 3: the transmission data into the capsule; a capsule without them is not sent.
        const QString sessao = aut.protTransmissao.left(qMax<qsizetype>(0, aut.protTransmissao.size() - 4));
        const QString quando = format::formatDateTime(aut.dataInicio);
        TdmGerMidia::adicionarInformacoesTransmissao(capsula, aut.protTransmissao, sessao, quando);

        // 4: the capsule as it now is.
        QString resposta;
        {
            // The block ends the life of the interface and of the request body before the reply is
            // read. The body is built only after the transmission data were added, so it carries
            // the changed capsule.
            const auto interface = TConfiguracaoUF::ObterConfigIntefaceTransmisssao(pConfig);
            const QString corpo = pDoc.GeraXMLDocumentoEnvio();
            resposta = interface->transmitirDocumento(uf, pDoc.CabecalhoXML->geraXML(), corpo);
        }
        TRetornoTransmissaoXML &ret = *pDoc.RetornoTransmissaoXML;
        // Set before loading, so that a reply without a result code counts as a failure and not as
        // an acceptance.
        ret.retorno->cod = -1;
        ret.carregaXML(resposta);
        // 5
        if (ret.retorno->cod != 0)
            throw TavirError(QStringLiteral("Erro ao transmitir arquivo! ") + QString::number(ret.retorno->cod) +
                             QStringLiteral(" - ") + ret.retorno->msg);

        // 6: accepted. From here the capsule stays as sent, and the journal holds the delivery
        // until the database has it.
        aceita = true;
        Entrega e;
        e.geracao = pDoc.ArquivoGerado->CodigoGeracao();
        e.entrega = QStringLiteral("TAVIR");
        e.protocolo = aut.protTransmissao;
        // The recorded moment is the one in the transmission reply; the one in the authorisation
        // reply went into the capsule.
        e.dataHora = ret.dataInicio;
        e.data = format::formatDateTime(u"dd/mm/yyyy", ret.dataInicio);
        // In this notation nn are the minutes, as mm is the month in the line above.
        e.hora = format::formatDateTime(u"hh:nn:ss", ret.dataInicio);
        // Adding the transmission data changed the file, so the checksum from the generation no
        // longer fits it. The new one replaces it in CRCZIPGERADO through GravaEntrega.
        e.crc = calculaCRCArquivo(capsula);
        // The order matters from here: journal, copy, database, journal again. Once the journal is
        // on the disk the signed copy is not needed, and a stop before the commit leaves a file
        // from which CompletaDiarios can record the delivery. The journal goes only after
        // GravaEntrega has returned true.
        gravaDiario(pastaDiarios(m_dm), e);
        QFile::remove(copia);
        if (!GravaEntrega(m_dm, e))
            throw TavirError(QStringLiteral("Transmissão aceita com o protocolo ") + e.protocolo +
                             QStringLiteral(", mas a geração não foi encontrada para registrá-la."));
        QFile::remove(arquivoDiario(pastaDiarios(m_dm), e.geracao));
        situacao(kSucesso, kSucesso);
    } catch (const TavirError &erro) {
        // 8
        if (!aceita)
            restauraCopia(capsula, copia);
        situacao(kErroTransmissao, erro.message());
        // The origin's failure goes up and ends the run; a substitute's stays in its row and the
        // loop continues.
        if (pOrigem)
            throw;
    }
}

} // namespace tavir
