/*
 * Lists, measures and downloads files over FTP or FTPS through one libcurl handle, which is kept
 * between requests so that the control connection can be reused. Each request first calls prepara,
 * which resets the handle and sets the common options, then adds its own options and performs.
 * connect and download perform through executa, which turns a libcurl code into an EFtpError; size
 * performs by itself, because a missing file is a normal answer there. m_cancelado stops a request
 * before it starts and, through the progress callback, while it runs.
 */
#include "platform/outside/ftp_client.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <cstdio>

namespace tavir {

namespace {

QString txt(const char *pTexto) { return QString::fromUtf8(pTexto); }

// Returning fewer bytes than were handed over makes libcurl abort the transfer, so a failed write,
// such as on a full disk, reaches executa as an error.
size_t escreveArquivo(char *pDados, size_t pTamanho, size_t pN, void *pArquivo)
{
    auto *arquivo = static_cast<QFile *>(pArquivo);
    const qint64 n = qint64(pTamanho * pN);
    return arquivo->write(pDados, n) == n ? size_t(n) : 0;
}

size_t escreveMemoria(char *pDados, size_t pTamanho, size_t pN, void *pBuffer)
{
    static_cast<QByteArray *>(pBuffer)->append(pDados, qsizetype(pTamanho * pN));
    return pTamanho * pN;
}

// Without a callback libcurl would write the data to standard output.
size_t descarta(char *, size_t pTamanho, size_t pN, void *) { return pTamanho * pN; }

//! The segments of a path, each percent-encoded; leading "/" dropped (relative to the login folder).
QByteArray caminhoCodificado(const QString &pCaminho)
{
    QByteArray saida;
    // Encoding segment by segment keeps "/" as the separator while characters such as "#" or "?"
    // stay part of a name: "/a//b c" becomes "a/b%20c".
    const QStringList partes = pCaminho.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < partes.size(); ++i) {
        if (i)
            saida += '/';
        saida += QUrl::toPercentEncoding(partes.at(i));
    }
    return saida;
}

} // namespace

struct FtpClient::Handle
{
    CURL *curl = nullptr;
    // libcurl keeps a pointer to this buffer, so it must live as long as the handle; the
    // destructor cleans up curl before the members go.
    char erro[CURL_ERROR_SIZE] = {};
    QByteArray url, user, password, proxy, proxyUser, proxyPassword, caFile;
    ~Handle()
    {
        if (curl)
            curl_easy_cleanup(curl);
    }
};

FtpClient::FtpClient(FtpSettings pSettings) : m_settings(std::move(pSettings)), m_handle(std::make_unique<Handle>())
{
    // The global start-up runs once per process, at the first client; its result is kept, so a
    // failure also makes later clients throw.
    static const bool iniciado = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!iniciado || !(m_handle->curl = curl_easy_init()))
        throw EFtpError(txt("Não foi possível iniciar o cliente de FTP."));
}

// Defined here because unique_ptr needs the complete Handle to delete it.
FtpClient::~FtpClient() = default;

QString FtpClient::url(const QString &pCaminho) const
{
    const bool implicito = m_settings.security == FtpSettings::Security::Implicit;
    QString host = m_settings.host;
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return (implicito ? txt("ftps://") : txt("ftp://")) + host + QLatin1Char(':') + QString::number(m_settings.port)
           + QLatin1Char('/') + QString::fromLatin1(caminhoCodificado(pCaminho));
}

// Must run before the options of a request are set, since the reset wipes whatever was set
// earlier.
void FtpClient::prepara(const QString &pCaminho)
{
    if (m_cancelado)
        throw EFtpError(txt("Transferência cancelada."));
    CURL *c = m_handle->curl;
    // The handle is null when disconnect could not create a new one.
    if (!c)
        throw EFtpError(txt("Não foi possível iniciar o cliente de FTP."));
    // A reset keeps the open control connection for the next request.
    curl_easy_reset(c);
    Handle &h = *m_handle;
    h.url = url(pCaminho).toUtf8();
    h.user = m_settings.user.toUtf8();
    h.password = m_settings.password.toUtf8();
    // executa and size take an empty buffer to mean that libcurl left no detail, so the text of an
    // earlier failure must not remain.
    h.erro[0] = 0;
    curl_easy_setopt(c, CURLOPT_URL, h.url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, h.erro);
    // Keeps libcurl from using signals for its timeouts, which does not go together with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERNAME, h.user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, h.password.constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, m_settings.connectTimeout);
    // There is no limit on the total time, so a large file may take as long as it needs; a
    // transfer is given up only after staying below 1 byte per second for stallTime seconds.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, m_settings.stallTime);
    // Binary mode: a text transfer could change line ends and so the contents.
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(c, CURLOPT_FTP_RESPONSE_TIMEOUT, m_settings.connectTimeout);
    if (m_settings.passive) {
        curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
    } else {
        // Active mode: the server connects back, and "-" lets libcurl choose the local address.
        curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    }
    if (m_settings.security != FtpSettings::Security::None) {
        // Requires TLS for both the control and the data connection. A server without it makes the
        // request fail with CURLE_USE_SSL_FAILED instead of going on in plain text.
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 demands that the certificate carries the host's name, in addition to the
        // chain check above.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        // Without a file of its own the client uses libcurl's default authorities.
        if (!m_settings.caFile.isEmpty()) {
            h.caFile = QFile::encodeName(m_settings.caFile);
            curl_easy_setopt(c, CURLOPT_CAINFO, h.caFile.constData());
        }
    } else {
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
    }
    if (m_settings.proxyHost.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    } else {
        h.proxy = m_settings.proxyHost.toUtf8();
        curl_easy_setopt(c, CURLOPT_PROXY, h.proxy.constData());
        curl_easy_setopt(c, CURLOPT_PROXYPORT, long(m_settings.proxyPort));
        curl_easy_setopt(c, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        // The tunnel lets real FTP commands pass through the proxy; without it libcurl would send
        // the proxy an HTTP request for the URL.
        curl_easy_setopt(c, CURLOPT_HTTPPROXYTUNNEL, 1L);
        // The proxy login is sent only when both parts are given; with just one of them the proxy
        // is used without a login.
        if (!m_settings.proxyUser.isEmpty() && !m_settings.proxyPassword.isEmpty()) {
            h.proxyUser = m_settings.proxyUser.toUtf8();
            h.proxyPassword = m_settings.proxyPassword.toUtf8();
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, h.proxyUser.constData());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, h.proxyPassword.constData());
        }
    }
    // Progress is off by default, and then the callback below would not be called, which would
    // also disable cancelling during a transfer.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    // curl_easy_setopt takes variable arguments, so the unary plus is needed to turn the lambda
    // into a plain function pointer.
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION,
                     +[](void *pCliente, curl_off_t pTotal, curl_off_t pFeito, curl_off_t, curl_off_t) -> int {
                         auto *cliente = static_cast<FtpClient *>(pCliente);
                         // A non-zero return makes libcurl abort; executa and size then see
                         // m_cancelado and report a cancellation, not a communication failure.
                         if (cliente->m_cancelado)
                             return 1;
                         // The first calls, with both numbers still 0, are not passed on. A total
                         // of 0 beside a positive count means that the size is unknown.
                         if (cliente->m_progress && (pFeito > 0 || pTotal > 0))
                             cliente->m_progress(qint64(pFeito), qint64(pTotal));
                         return 0;
                     });
}

// pOque is the verb phrase placed after "Falha ao" in the message, for instance "conectar" or
// "baixar" with the path.
void FtpClient::executa(const QString &pOque)
{
    const CURLcode r = curl_easy_perform(m_handle->curl);
    if (r == CURLE_OK)
        return;
    // Tested before the code is looked at, because an aborted transfer also arrives as an error.
    if (m_cancelado)
        throw EFtpError(txt("Transferência cancelada."));
    const QString detalhe = m_handle->erro[0] ? QString::fromUtf8(m_handle->erro) : QString::fromUtf8(curl_easy_strerror(r));
    QString motivo;
    switch (r) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        motivo = txt("o certificado do servidor não pôde ser verificado");
        break;
    case CURLE_USE_SSL_FAILED:
        motivo = txt("o servidor não oferece conexão segura (TLS)");
        break;
    case CURLE_SSL_CONNECT_ERROR:
        motivo = txt("falha ao estabelecer a conexão segura (TLS)");
        break;
    case CURLE_LOGIN_DENIED:
        motivo = txt("usuário ou senha recusados");
        break;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_ACCESS_DENIED:
        motivo = txt("arquivo não encontrado no servidor");
        break;
    case CURLE_OPERATION_TIMEDOUT:
        motivo = txt("tempo esgotado");
        break;
    case CURLE_URL_MALFORMAT:
        motivo = txt("endereço do servidor inválido");
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        motivo = txt("servidor não encontrado");
        break;
    case CURLE_COULDNT_CONNECT:
        motivo = txt("o servidor não aceitou a conexão");
        break;
    default:
        motivo = txt("falha de comunicação");
        break;
    }
    // A file or folder the server lacks leaves the connection usable.
    if (r != CURLE_REMOTE_FILE_NOT_FOUND && r != CURLE_FTP_COULDNT_RETR_FILE && r != CURLE_REMOTE_ACCESS_DENIED)
        m_connected = false;
    // libcurl's own text is English: it goes with the error for the log, not into the message.
    throw EFtpError(txt("Falha ao %1 no servidor FTP %2: %3.").arg(pOque, m_settings.host, motivo), detalhe);
}

QStringList FtpClient::connect()
{
    QByteArray lista;
    // The empty path is the login folder, so listing it proves the address, the login and the data
    // connection in one request.
    prepara(QString());
    // Asks for bare names instead of the detailed listing, whose layout varies between servers.
    curl_easy_setopt(m_handle->curl, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(m_handle->curl, CURLOPT_WRITEFUNCTION, escreveMemoria);
    curl_easy_setopt(m_handle->curl, CURLOPT_WRITEDATA, &lista);
    executa(txt("conectar"));
    // Reached only when executa did not throw.
    m_connected = true;
    QStringList nomes;
    for (const QByteArray &linha : lista.split('\n')) {
        // Trimming removes the carriage return that a split at the line feed leaves behind.
        const QByteArray nome = linha.trimmed();
        if (!nome.isEmpty())
            nomes << QString::fromUtf8(nome);
    }
    return nomes;
}

// Returns -1 both for a file the server does not have and when the server gives no size; other
// failures throw.
qint64 FtpClient::size(const QString &pCaminho)
{
    prepara(pCaminho);
    // Asks about the file without transferring its contents.
    curl_easy_setopt(m_handle->curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(m_handle->curl, CURLOPT_WRITEFUNCTION, descarta);
    const CURLcode r = curl_easy_perform(m_handle->curl);
    if (r != CURLE_OK) {
        if (m_cancelado)
            throw EFtpError(txt("Transferência cancelada."));
        // A file the server does not have has no size; the connection goes on.
        if (r == CURLE_REMOTE_FILE_NOT_FOUND || r == CURLE_FTP_COULDNT_RETR_FILE || r == CURLE_QUOTE_ERROR
            || r == CURLE_REMOTE_ACCESS_DENIED)
            return -1;
        m_connected = false;
        throw EFtpError(txt("Falha ao consultar o tamanho de %1 no servidor FTP %2: falha de comunicação.").arg(pCaminho, m_settings.host),
                        m_handle->erro[0] ? QString::fromUtf8(m_handle->erro) : QString::fromUtf8(curl_easy_strerror(r)));
    }
    curl_off_t tamanho = -1;
    curl_easy_getinfo(m_handle->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &tamanho);
    return qint64(tamanho);
}

void FtpClient::download(const QString &pCaminho, const QString &pDestino)
{
    // The data goes to a neighbouring file first, so a transfer that fails or is cancelled leaves
    // the existing pDestino as it was.
    const QString parcial = pDestino + txt(".parcial");
    QFile arquivo(parcial);
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFtpError(txt("Não foi possível gravar o arquivo %1: %2").arg(parcial, arquivo.errorString()));
    try {
        prepara(pCaminho);
        curl_easy_setopt(m_handle->curl, CURLOPT_WRITEFUNCTION, escreveArquivo);
        curl_easy_setopt(m_handle->curl, CURLOPT_WRITEDATA, &arquivo);
        executa(txt("baixar %1").arg(pCaminho));
        // QFile buffers its writes, so a full disk may show only here, after libcurl has already
        // reported success.
        if (!arquivo.flush())
            throw EFtpError(txt("Não foi possível gravar o arquivo %1: %2").arg(parcial, arquivo.errorString()));
        // libcurl reports progress on its own clock and may stop short of the last bytes: the
        // end of a transfer is always reported.
        if (m_progress)
            m_progress(arquivo.size(), arquivo.size());
        arquivo.close();
    } catch (...) {
        // Also reached when prepara refuses a cancelled client or the progress function throws;
        // the partial file is removed and the original exception goes on to the caller.
        arquivo.close();
        QFile::remove(parcial);
        throw;
    }
    // The old file is removed only now, when the new one is complete and closed. Both lie in the
    // same folder, so the rename does not have to copy.
    QFile::remove(pDestino);
    if (std::rename(QFile::encodeName(parcial).constData(), QFile::encodeName(pDestino).constData()) != 0) {
        QFile::remove(parcial);
        throw EFtpError(txt("Não foi possível gravar o arquivo %1.").arg(pDestino));
    }
}

void FtpClient::disconnect()
{
    // A fresh handle closes the cached control connection.
    if (m_handle->curl)
        curl_easy_cleanup(m_handle->curl);
    // The client stays usable: the next request opens a new connection. m_cancelado is not cleared
    // here, so a cancelled client keeps refusing requests.
    m_handle->curl = curl_easy_init();
    m_connected = false;
}

} // namespace tavir
