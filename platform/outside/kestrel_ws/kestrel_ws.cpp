/*
 * Offers exported SOAP operations on a service whose address comes with each call. chamar reads
 * the arguments, lets postHttps draw the body from an Envelope as it sends, and passes the answer
 * to leResposta, which returns the result text or a failure reply. The message stays in the
 * caller's buffer and is escaped block by block, once to count the bytes and once more to send
 * them. devolve keeps the reply in a global string, so the returned pointer is good until the next
 * call. Operations not provided answer with a failure reply and send nothing.
 */
#include "platform/outside/acompanhamento_exportado.h"
#include "platform/outside/kestrel_ws/kestrel_ws.h"

#include "platform/outside/https_client.h"
#include "platform/outside/outside_settings.h"

#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstring>
#include <string>

namespace kestrel {

namespace {

// The caller's progress function (export "_acompanhamento"), while the library is loaded.
TFuncaoAcompanhamento g_acompanhamento = nullptr;
void *g_contextoAcompanhamento = nullptr;

using tavir::HttpsRequest;
using tavir::HttpsResult;

const QString kSoapNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

// Positions in the argument array, in the order of the exported parameters: a2 is Url (1) and a13
// is Message (12). KESTREL_ARGS and KESTREL_LIST have to keep the same order and the same length
// as ArgCount.
enum Arg { Wsdl, Url, Svc, Prt, NsFault, NsException, SpAction, ProxyHost, ProxyPort, ProxyUser, ProxyPassword, Header, Message, ArgCount };

QString falha(int codigo, const QString &msg)
{
    QString texto;
    QXmlStreamWriter w(&texto);
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeStartElement(QStringLiteral("corpo"));
    w.writeStartElement(QStringLiteral("retorno"));
    w.writeTextElement(QStringLiteral("cod"), QString::number(codigo));
    w.writeTextElement(QStringLiteral("msg"), msg);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return texto;
}

// The message's text as the envelope carries it: UTF-8 with "&", "<", ">" and '"' escaped, as the
// XML writer escapes text.
void escapa(QStringView parte, QByteArray &saida)
{
    // Unescaped runs are converted whole, with de marking where the current run starts. For a<b&c
    // the appended pieces are a, &lt;, b, &amp; and c. The output is replaced, not extended, and
    // the input must not end in half a surrogate pair, which bloco sees to.
    saida.clear();
    qsizetype de = 0;
    for (qsizetype i = 0; i < parte.size(); ++i) {
        const char16_t c = parte[i].unicode();
        const char *troca = c == u'&' ? "&amp;" : c == u'<' ? "&lt;" : c == u'>' ? "&gt;" : c == u'"' ? "&quot;" : nullptr;
        if (!troca)
            continue;
        saida += parte.mid(de, i - de).toUtf8();
        saida += troca;
        de = i + 1;
    }
    saida += parte.mid(de).toUtf8();
}

// The envelope, made while it is sent: the part before the message, the message escaped a block
// at a time, the part after it. The message is never copied whole.
class Envelope
{
public:
    // The XML writer produces the whole envelope with a marker in the message's place, and the
    // result is cut in two around it. The message itself is kept as a view, so the caller's buffer
    // must outlive this object.
    Envelope(const QString &operacao, const QString &cabecalho, QStringView mensagem) : m_mensagem(mensagem)
    {
        const QString marca = QStringLiteral("@@MENSAGEM-KESTREL@@");
        QByteArray corpo;
        QXmlStreamWriter w(&corpo);
        w.writeStartDocument(QStringLiteral("1.0"));
        w.writeNamespace(kSoapNs, QStringLiteral("soap"));
        w.writeStartElement(kSoapNs, QStringLiteral("Envelope"));
        w.writeStartElement(kSoapNs, QStringLiteral("Body"));
        w.writeStartElement(operacao);
        w.writeTextElement(QStringLiteral("cabecalhoXML"), cabecalho);
        w.writeTextElement(QStringLiteral("mensagemXML"), marca);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndDocument();
        // The last occurrence is the right one even if the header text holds the marker too,
        // because cabecalhoXML is written before mensagemXML.
        const qsizetype p = corpo.lastIndexOf(marca.toLatin1());
        m_antes = corpo.left(p);
        m_depois = corpo.mid(p + marca.size());
        // The length, from one pass over the message.
        m_tamanho = m_antes.size() + m_depois.size();
        QByteArray parte;
        // Uses the same bloco and escapa as proximos, so the length announced and the bytes sent
        // agree. A change to the escaping or the blocks has to reach both passes.
        for (qsizetype de = 0; de < m_mensagem.size();) {
            const qsizetype n = bloco(de);
            escapa(m_mensagem.mid(de, n), parte);
            m_tamanho += parte.size();
            de += n;
        }
    }

    qint64 tamanho() const { return m_tamanho; }

    //! Fills the buffer with the next bytes; 0 at the end.
    size_t proximos(char *buffer, size_t max)
    {
        // Refills only when the pending bytes are used up: first m_antes, then one escaped block
        // at a time, then m_depois. An empty message goes straight from the first to the last. The
        // position never moves back, so an Envelope can be sent once.
        while (m_pendente.size() - m_lidos == 0) {
            m_pendente.clear();
            m_lidos = 0;
            if (m_etapa == 0) {
                m_pendente = m_antes;
                m_etapa = 1;
            } else if (m_etapa == 1 && m_posicao < m_mensagem.size()) {
                const qsizetype n = bloco(m_posicao);
                escapa(m_mensagem.mid(m_posicao, n), m_pendente);
                m_posicao += n;
            } else if (m_etapa == 1) {
                m_pendente = m_depois;
                m_etapa = 2;
            } else {
                return 0;
            }
        }
        // What does not fit stays pending: with a buffer of 65,536 bytes, a block escaped to
        // 70,000 is given out as 65,536 and then 4,464.
        const size_t n = std::min<size_t>(max, size_t(m_pendente.size() - m_lidos));
        std::memcpy(buffer, m_pendente.constData() + m_lidos, n);
        m_lidos += qsizetype(n);
        return n;
    }

private:
    //! A block of the message from `de`, never splitting a surrogate pair.
    qsizetype bloco(qsizetype de) const
    {
        // Half a pair cannot be encoded in UTF-8 by itself, so a block that would end on a high
        // surrogate stops one unit earlier. A message of 70,000 units is cut into 65,536 and
        // 4,464, or 65,535 and 4,465 if the cut would split a pair.
        qsizetype n = std::min<qsizetype>(kBloco, m_mensagem.size() - de);
        if (de + n < m_mensagem.size() && m_mensagem[de + n - 1].isHighSurrogate())
            --n;
        return n;
    }

    // Counted in UTF-16 units, not bytes. Escaping can make a block up to six times as long, when
    // it holds nothing but quotes: 393,216 bytes.
    static constexpr qsizetype kBloco = 1 << 16;
    QStringView m_mensagem;
    QByteArray m_antes, m_depois, m_pendente;
    // Bytes of m_pendente already given out.
    qsizetype m_lidos = 0;
    // Start of the next message block, in UTF-16 units.
    qsizetype m_posicao = 0;
    // 0 before the first part is loaded, 1 during the message, 2 once the closing part is loaded.
    int m_etapa = 0;
    qint64 m_tamanho = 0;
};

// Moves the reader to the next start element below the current one; false at its end.
bool proximoFilho(QXmlStreamReader &r)
{
    // The previous child must have been read to its end tag, or that tag would pass for the end of
    // the parent. An XML error also gives false.
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement())
            return true;
        if (r.isEndElement())
            return false;
    }
    return false;
}

// The result text of a reply envelope, or a failure reply.
QString leResposta(const QByteArray &resposta, long status)
{
    QXmlStreamReader r(resposta);
    // A status other than 200 is reported in preference to a malformed body, so an HTML error page
    // from a proxy or server shows up as its HTTP status.
    if (!proximoFilho(r) || r.namespaceUri() != kSoapNs || r.name() != QLatin1String("Envelope")) {
        if (status != 200)
            return falha(StatusHttp, QStringLiteral("O servidor do serviço respondeu com o status HTTP %1.").arg(status));
        return falha(RespostaMalformada, QStringLiteral("A resposta do servidor do serviço não é um envelope SOAP válido."));
    }
    // The Body, skipping a Header.
    bool temCorpo = false;
    while (proximoFilho(r)) {
        if (r.namespaceUri() == kSoapNs && r.name() == QLatin1String("Body")) {
            temCorpo = true;
            break;
        }
        r.skipCurrentElement();
    }
    if (temCorpo && proximoFilho(r)) {
        // Comes before the status check because SOAP 1.1 sends a fault with HTTP 500, and the
        // server's own reason says more than the number.
        if (r.namespaceUri() == kSoapNs && r.name() == QLatin1String("Fault")) {
            QString motivo;
            while (proximoFilho(r)) {
                if (r.name() == QLatin1String("faultstring"))
                    motivo = r.readElementText(QXmlStreamReader::IncludeChildElements);
                else
                    r.skipCurrentElement();
            }
            return falha(FalhaSoap, QStringLiteral("O serviço respondeu com uma falha: %1").arg(motivo.trimmed()));
        }
        if (status != 200)
            return falha(StatusHttp, QStringLiteral("O servidor do serviço respondeu com o status HTTP %1.").arg(status));
        if (proximoFilho(r)) {
            // The result is the text of the first element inside the operation's reply element,
            // whatever the two are called. A child element within it is an error, so a result sent
            // as unescaped XML is reported as malformed. An empty result is accepted.
            const QString texto = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (!r.hasError()) {
                // The rest of the envelope must be well formed too.
                while (!r.atEnd())
                    r.readNext();
                if (!r.hasError())
                    return texto;
            }
        }
    }
    // Reached when there is no Body, when the Body or the reply element is empty, or when the XML
    // breaks.
    if (status != 200)
        return falha(StatusHttp, QStringLiteral("O servidor do serviço respondeu com o status HTTP %1.").arg(status));
    return falha(RespostaMalformada, QStringLiteral("A resposta do servidor do serviço não é um envelope SOAP válido."));
}

QString chamar(const QString &operacao, const char16_t *const *argumentos)
{
    // The message (a whole capsule in Base64 for a transmission) is only looked at, never copied.
    QString a[ArgCount];
    for (int i = 0; i < ArgCount; ++i)
        if (i != Message)
            a[i] = argumentos[i] ? QString::fromUtf16(argumentos[i]) : QString();
    // Only the terminating zero is searched for; the view points into the caller's memory, which
    // must stay unchanged until the call returns. A null message counts as empty.
    const QStringView mensagem = argumentos[Message]
                                     ? QStringView(argumentos[Message], qsizetype(std::char_traits<char16_t>::length(argumentos[Message])))
                                     : QStringView();

    const QString url = a[Url].trimmed();
    if (url.isEmpty())
        return falha(SemEndereco, QStringLiteral("O endereço do serviço da UF não está configurado."));

    HttpsRequest pedido;
    pedido.url = url;
    const tavir::OutsideSettings config = tavir::OutsideSettings::read();
    if (!config.error.isEmpty())
        return falha(VerificacaoTls, config.error);
    pedido.transport = config.transport;
    pedido.proxyHost = a[ProxyHost];
    // Anything that is not a number becomes 0, and exchange then sets no port.
    pedido.proxyPort = a[ProxyPort].trimmed().toInt();
    pedido.proxyUser = a[ProxyUser];
    pedido.proxyPassword = a[ProxyPassword];
    pedido.headers.append({QByteArrayLiteral("SOAPAction"), '"' + a[SpAction].toUtf8() + '"'});
    // pedido.bodySource refers to this object, so it has to live until postHttps returns.
    Envelope corpo(operacao, a[Header], mensagem);
    // Sent as the Content-Length and also used for the total time-out, so it must be the escaped
    // length in bytes, not the length of the message.
    pedido.bodySize = corpo.tamanho();
    pedido.bodySource = [&corpo](char *buffer, size_t max) { return corpo.proximos(buffer, max); };

    if (g_acompanhamento) {
        // The caller's non-zero return means stop, whereas the request's hook stops on false,
        // hence the comparison with 0.
        pedido.progress = [](qint64 enviados, qint64 totalEnvio, qint64 recebidos, qint64 totalRecebido) {
            return g_acompanhamento(g_contextoAcompanhamento, enviados, totalEnvio, recebidos, totalRecebido) == 0;
        };
    }
    const HttpsResult r = tavir::postHttps(pedido);
    // With no failure the HTTP status can still be an error; leResposta deals with that.
    switch (r.failure) {
    case HttpsResult::Failure::None:
        return leResposta(r.body, r.status);
    case HttpsResult::Failure::NotHttps:
        return falha(NaoHttps, QStringLiteral("O endereço do serviço não usa conexão segura (https): %1").arg(url));
    case HttpsResult::Failure::Tls:
        return falha(VerificacaoTls, QStringLiteral("Não foi possível verificar a conexão segura com o servidor do serviço: %1").arg(r.detail));
    case HttpsResult::Failure::ClientCertificate:
        return falha(VerificacaoTls, QStringLiteral("Não foi possível usar o certificado do cliente: %1").arg(r.detail));
    case HttpsResult::Failure::Cancelled:
        return falha(kCodigoCancelado, QStringLiteral("Transferência cancelada pelo usuário."));
    case HttpsResult::Failure::Timeout:
        return falha(TempoEsgotado, QStringLiteral("O servidor do serviço não respondeu a tempo: %1").arg(r.detail));
    case HttpsResult::Failure::Connection:
        break;
    }
    return falha(Conexao, QStringLiteral("Não foi possível conectar ao servidor do serviço: %1").arg(r.detail));
}

// The reply handed out. Not thread_local: a thread-local object with a destructor would keep the
// library loaded after the program releases it.
std::u16string resposta;

const char16_t *devolve(const QString &texto)
{
    // Assigning may move or overwrite the buffer, which is what ends the life of the pointer
    // returned before.
    resposta.assign(reinterpret_cast<const char16_t *>(texto.utf16()), size_t(texto.size()));
    return resposta.c_str();
}

const char16_t *indisponivel(const char *operacao)
{
    return devolve(falha(OperacaoIndisponivel, QStringLiteral("A operação %1 não é oferecida por esta biblioteca.").arg(QLatin1String(operacao))));
}

} // namespace

} // namespace kestrel

#define KESTREL_ARGS                                                                                          \
    const char16_t *a1, const char16_t *a2, const char16_t *a3, const char16_t *a4, const char16_t *a5,      \
        const char16_t *a6, const char16_t *a7, const char16_t *a8, const char16_t *a9, const char16_t *a10, \
        const char16_t *a11, const char16_t *a12, const char16_t *a13
#define KESTREL_LIST {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13}
#define KESTREL_EXPORT extern "C" __attribute__((visibility("default"))) const char16_t *

// The operation's name becomes both the exported symbol, with "_" in front, and the element inside
// the Body. The SOAPAction does not come from it but from the caller's SpAction argument.
#define KESTREL_OPERACAO(nome)                                                 \
    KESTREL_EXPORT _##nome(KESTREL_ARGS)                                       \
    {                                                                          \
        const char16_t *const args[] = KESTREL_LIST;                           \
        return kestrel::devolve(kestrel::chamar(QStringLiteral(#nome), args)); \
    }
// Keeps the same signature as the working operations, so a caller can look up and call the symbol
// in the same way and gets a reply it can read.
#define KESTREL_INDISPONIVEL(nome)                                                           \
    KESTREL_EXPORT _##nome(KESTREL_ARGS)                                                     \
    {                                                                                        \
        const char16_t *const args[] = KESTREL_LIST;                                         \
        (void)args;                                                                          \
        return kestrel::indisponivel(#nome);                                                 \
    }

KESTREL_OPERACAO(autorizarTransmissaoDocumento)
KESTREL_OPERACAO(transmitirDocumento)
KESTREL_OPERACAO(consultarDadosCadastrais)
KESTREL_OPERACAO(obterVersoesTAVIR)
KESTREL_INDISPONIVEL(identificar)
KESTREL_INDISPONIVEL(obterPerfil)
KESTREL_INDISPONIVEL(confirmarRecepcaoDocumento)

extern "C" __attribute__((visibility("default"))) void _acompanhamento(TFuncaoAcompanhamento funcao, void *contexto)
{
    // The two are stored one after the other without a lock, so they are to be set between calls,
    // not during a transfer. A null function switches progress off.
    kestrel::g_acompanhamento = funcao;
    kestrel::g_contextoAcompanhamento = contexto;
}
