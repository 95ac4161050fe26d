/*
 * Turns each exported call into one SOAP request and one reply text. chamar gathers the arguments
 * and the settings, envelope builds the request, postHttps sends it and leResposta takes the reply
 * element out of the answer; falha puts a detected failure into a small XML reply instead. devolve
 * then stores the text in a global string and returns a pointer into it, so the next call
 * overwrites the reply. The progress function and its context are globals too, and nothing here
 * locks them.
 */
#include "platform/outside/acompanhamento_exportado.h"
#include "platform/outside/kestrel_gnre/kestrel_gnre.h"

#include "platform/outside/https_client.h"
#include "platform/outside/kestrel_ws/kestrel_ws.h"
#include "platform/outside/outside_settings.h"

#include <QHash>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <string>

namespace kestrel_gnre {

namespace {

// The caller's progress function (export "_acompanhamento"), while the library is loaded.
TFuncaoAcompanhamento g_acompanhamento = nullptr;
// Handed back untouched as the first argument of the progress function, so it has to stay valid as
// long as that function is set.
void *g_contextoAcompanhamento = nullptr;

using tavir::HttpsRequest;
using tavir::HttpsResult;

const QString kSoapNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

// Positions in the argument array, in the order of the exported parameters: a1 is VersaoDados (0)
// and a6 is ProxyUser (5). ArgCount is the array's length, so a change here needs the same change
// in KESTREL_GNRE_EXPORT.
enum Arg { VersaoDados, Mensagem, Ambiente, ProxyHost, ProxyPort, ProxyUser, ProxyPassword, ArgCount };

QString falha(int codigo, const QString &msg)
{
    QString texto;
    // The writer escapes msg, so a server's fault text with "&" in it still gives well-formed XML.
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

// The parameters are all texts and follow the order of the elements, not that of Arg: the
// environment comes before the message. A swapped call would still compile.
QByteArray envelope(const QString &operacao, const QString &versao, const QString &ambiente, const QString &mensagem)
{
    QByteArray corpo;
    QXmlStreamWriter w(&corpo);
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeNamespace(kSoapNs, QStringLiteral("soap"));
    w.writeStartElement(kSoapNs, QStringLiteral("Envelope"));
    w.writeStartElement(kSoapNs, QStringLiteral("Body"));
    w.writeStartElement(operacao);
    w.writeTextElement(QStringLiteral("versaoDados"), versao);
    w.writeTextElement(QStringLiteral("ambiente"), ambiente);
    w.writeTextElement(QStringLiteral("mensagemXML"), mensagem);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return corpo;
}

// The namespaces declared so far, prefix to URI, as one element's scope.
using Escopo = QHash<QString, QString>;

// Called from the outside inwards (Envelope, Body, wrapper). insert replaces an existing entry, so
// the innermost binding of a prefix wins, as XML scoping asks.
void declara(const QXmlStreamReader &r, Escopo &escopo)
{
    for (const QXmlStreamNamespaceDeclaration &d : r.namespaceDeclarations())
        escopo.insert(d.prefix().toString(), d.namespaceUri().toString());
}

// Copies the current element and what it holds as text, names as written; the namespaces of
// the enclosing elements are declared on it.
bool copiaElemento(QXmlStreamReader &r, const Escopo &herdado, QString &saida, QString &texto, bool &temFilhos)
{
    // The reader must already stand on the start tag and is left on the matching end tag. nivel
    // counts the open elements: an element with one child takes it through 1, 2, 1, 0, and
    // reaching 2 sets temFilhos. False means the document ended or broke first, and saida is then
    // incomplete.
    QXmlStreamWriter w(&saida);
    int nivel = 0;
    temFilhos = false;
    do {
        if (r.isStartElement()) {
            w.writeStartElement(r.qualifiedName().toString());
            QHash<QString, QString> declarados;
            for (const QXmlStreamNamespaceDeclaration &d : r.namespaceDeclarations())
                declarados.insert(d.prefix().toString(), d.namespaceUri().toString());
            // Only the outermost element needs the inherited bindings, since those inside see them
            // through it. A prefix it declares itself is left out, or the same attribute would be
            // written twice.
            if (nivel == 0)
                for (auto it = herdado.begin(); it != herdado.end(); ++it)
                    if (!declarados.contains(it.key()))
                        declarados.insert(it.key(), it.value());
            for (auto it = declarados.begin(); it != declarados.end(); ++it)
                w.writeAttribute(it.key().isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + it.key(), it.value());
            for (const QXmlStreamAttribute &a : r.attributes())
                w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
            if (++nivel > 1)
                temFilhos = true;
        } else if (r.isEndElement()) {
            w.writeEndElement();
            if (--nivel == 0)
                return true;
        } else if (r.isCharacters()) {
            w.writeCharacters(r.text().toString());
            texto += r.text();
        }
        r.readNext();
    } while (!r.atEnd() && !r.hasError());
    return false;
}

// Steps to the next start element inside the current one. The previous child must have been read
// to its end tag first, for instance with skipCurrentElement; otherwise that end tag would pass
// for the parent's and end the search early. Malformed input gives false too, because atEnd turns
// true on an error.
bool proximoFilho(QXmlStreamReader &r)
{
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement())
            return true;
        if (r.isEndElement())
            return false;
    }
    return false;
}

QString malformada()
{
    return falha(kestrel::RespostaMalformada, QStringLiteral("A resposta do serviço GNRE não é um envelope SOAP válido."));
}

QString statusHttp(long status)
{
    return falha(kestrel::StatusHttp, QStringLiteral("O servidor do serviço GNRE respondeu com o status HTTP %1.").arg(status));
}

QString leResposta(const QByteArray &resposta, long status)
{
    QXmlStreamReader r(resposta);
    Escopo escopo;
    // The status outranks the malformed body: an HTML error page sent with 503 is reported as
    // status 503, and as malformed only when it came with 200.
    if (!proximoFilho(r) || r.namespaceUri() != kSoapNs || r.name() != QLatin1String("Envelope"))
        return status != 200 ? statusHttp(status) : malformada();
    declara(r, escopo);
    bool temCorpo = false;
    while (proximoFilho(r)) {
        if (r.namespaceUri() == kSoapNs && r.name() == QLatin1String("Body")) {
            temCorpo = true;
            declara(r, escopo);
            break;
        }
        r.skipCurrentElement();
    }
    if (!temCorpo || !proximoFilho(r))
        return status != 200 ? statusHttp(status) : malformada();
    // Checked before the status because SOAP 1.1 sends a fault with HTTP 500; the other order
    // would lose the server's reason.
    if (r.namespaceUri() == kSoapNs && r.name() == QLatin1String("Fault")) {
        QString motivo;
        while (proximoFilho(r)) {
            if (r.name() == QLatin1String("faultstring"))
                motivo = r.readElementText(QXmlStreamReader::IncludeChildElements);
            else
                r.skipCurrentElement();
        }
        return falha(kestrel::FalhaSoap, QStringLiteral("O serviço GNRE respondeu com uma falha: %1").arg(motivo.trimmed()));
    }
    if (status != 200)
        return statusHttp(status);
    // A wrapper "...Response" around the reply element.
    if (r.name().endsWith(QLatin1String("Response"))) {
        // Taken in before stepping inside, since the reply element may use a prefix bound only on
        // the wrapper. A wrapper without a child element is malformed.
        declara(r, escopo);
        if (!proximoFilho(r))
            return malformada();
    }
    QString elemento, texto;
    bool temFilhos = false;
    if (!copiaElemento(r, escopo, elemento, texto, temFilhos))
        return malformada();
    // The rest of the envelope must be well formed too.
    while (!r.atEnd())
        r.readNext();
    // An answer cut off after the reply element shows up only here, as a premature end of the
    // document.
    if (r.hasError())
        return malformada();
    // An element holding text only: the text is the reply.
    return temFilhos ? elemento : texto;
}

QString chamar(const QString &operacao, const char16_t *const *argumentos)
{
    QString a[ArgCount];
    for (int i = 0; i < ArgCount; ++i)
        a[i] = argumentos[i] ? QString::fromUtf16(argumentos[i]) : QString();

    const tavir::OutsideSettings config = tavir::OutsideSettings::read();
    if (!config.error.isEmpty())
        return falha(kestrel::VerificacaoTls, config.error);
    if (config.gnreUrl.isEmpty())
        return falha(kestrel::SemEndereco, QStringLiteral("O endereço do serviço GNRE não está configurado."));

    HttpsRequest pedido;
    pedido.url = config.gnreUrl;
    pedido.transport = config.transport;
    pedido.proxyHost = a[ProxyHost];
    // An empty or non-numeric text gives 0, and exchange then sets no port of its own.
    pedido.proxyPort = a[ProxyPort].trimmed().toInt();
    pedido.proxyUser = a[ProxyUser];
    pedido.proxyPassword = a[ProxyPassword];
    pedido.headers.append({QByteArrayLiteral("SOAPAction"), '"' + operacao.toUtf8() + '"'});
    pedido.body = envelope(operacao, a[VersaoDados], a[Ambiente], a[Mensagem]);

    if (g_acompanhamento) {
        // The caller stops the transfer with a non-zero return, while the request's hook stops it
        // with false; the comparison with 0 turns one into the other.
        pedido.progress = [](qint64 enviados, qint64 totalEnvio, qint64 recebidos, qint64 totalRecebido) {
            return g_acompanhamento(g_contextoAcompanhamento, enviados, totalEnvio, recebidos, totalRecebido) == 0;
        };
    }
    const HttpsResult r = tavir::postHttps(pedido);
    switch (r.failure) {
    case HttpsResult::Failure::None:
        return leResposta(r.body, r.status);
    case HttpsResult::Failure::NotHttps:
        return falha(kestrel::NaoHttps, QStringLiteral("O endereço do serviço GNRE não usa conexão segura (https): %1").arg(config.gnreUrl));
    case HttpsResult::Failure::Tls:
        return falha(kestrel::VerificacaoTls,
                     QStringLiteral("Não foi possível verificar a conexão segura com o serviço GNRE: %1").arg(r.detail));
    case HttpsResult::Failure::ClientCertificate:
        return falha(kestrel::VerificacaoTls, QStringLiteral("Não foi possível usar o certificado do cliente: %1").arg(r.detail));
    case HttpsResult::Failure::Cancelled:
        return falha(kestrel::kCodigoCancelado, QStringLiteral("Transferência cancelada pelo usuário."));
    case HttpsResult::Failure::Timeout:
        return falha(kestrel::TempoEsgotado, QStringLiteral("O serviço GNRE não respondeu a tempo: %1").arg(r.detail));
    case HttpsResult::Failure::Connection:
        break;
    }
    return falha(kestrel::Conexao, QStringLiteral("Não foi possível conectar ao serviço GNRE: %1").arg(r.detail));
}

// The reply handed out (not thread_local: see kestrel_ws.cpp).
std::u16string resposta;

const char16_t *devolve(const QString &texto)
{
    resposta.assign(reinterpret_cast<const char16_t *>(texto.utf16()), size_t(texto.size()));
    return resposta.c_str();
}

} // namespace

} // namespace kestrel_gnre

// The name serves three times: processar gives the exported symbol _processar, the element inside
// the Body and the SOAPAction.
#define KESTREL_GNRE_EXPORT(nome)                                                                                 \
    extern "C" __attribute__((visibility("default"))) const char16_t *_##nome(                                    \
        const char16_t *a1, const char16_t *a2, const char16_t *a3, const char16_t *a4, const char16_t *a5,       \
        const char16_t *a6, const char16_t *a7)                                                                   \
    {                                                                                                             \
        const char16_t *const args[] = {a1, a2, a3, a4, a5, a6, a7};                                              \
        return kestrel_gnre::devolve(kestrel_gnre::chamar(QStringLiteral(#nome), args));                          \
    }

KESTREL_GNRE_EXPORT(processar)
KESTREL_GNRE_EXPORT(consultar)

extern "C" __attribute__((visibility("default"))) void _acompanhamento(TFuncaoAcompanhamento funcao, void *contexto)
{
    // A null function switches progress off for the calls that follow.
    kestrel_gnre::g_acompanhamento = funcao;
    kestrel_gnre::g_contextoAcompanhamento = contexto;
}
