// A loopback HTTPS server for the tests of the transmission library: answers each path from a
// scenario file, records every request it gets, and in proxy mode is an HTTP CONNECT proxy that
// requires credentials. Ships in no program.
//
//   servidor_ws_teste --cenarios <pasta> --registro <pasta> --certificado <pem> --chave <pem>
//                     [--ca-clientes <pem>]   (then a client certificate of that CA is required,
//                                              over TLS 1.2)
//   servidor_ws_teste --proxy --usuario <u> --senha <s> --registro <pasta>
//
// Listens on 127.0.0.1 at a port of the system's choosing and writes "porta <n>" on its output.
//
// A scenario is the file <cenarios>/<path without the leading "/", "/" as "_">.cenario: lines
// "chave=valor" up to a line "---", then the reply text; a file named with "@" + the envelope's
// operation after the path ("ws_AL@transmitirDocumento.cenario") answers that operation instead.
// A scenario may change from one request to the next: the n-th request (counted from 1) of a
// scenario is answered by "<name>#<n>.cenario" when that file exists ("gnre@consultar#2.cenario").
// Keys:
//   soapaction  the SOAPAction expected (a request with another gets status 400)
//   operacao    the element expected in the envelope's Body (another gets status 400)
//   status      the HTTP status (200)
//   atraso      milliseconds to wait before answering
//   taxa        bytes per second the request is read at (a slow line); unlimited when absent
//   cortar      the connection is dropped once this many bytes of the request arrived
//   modo        envelope: the reply text wrapped in a reply envelope (the default);
//               bruto: the reply text as it is; corpo: the reply text as the Body's XML;
//               malformado: an envelope cut short;
//               eco: a reply whose msg is the request's header and message as received
//   local       a Location header (for redirects)
//   metodo      the request method expected (another gets status 405): "GET" for the guide
//               downloads, whose path is the address followed by the receipt number
//   tipo        the Content-Type of the reply (text/xml; charset=utf-8)
// Every request is written to <registro>/<n>.txt: the request line, the headers, an empty line
// and the body; in proxy mode the CONNECT line and its headers.
//
// With --esquema-gnre <xsd>, every GNRE batch (an envelope whose operation is "processar") is
// validated against that schema before any scenario is looked at; <registro>/<n>.esquema gets
// "valido", or "invalido" and the validator's errors one a line. A batch that fails is refused
// whatever the scenario says: a reception reply with code 102 and the first error.
// With --esquema-gnre-consulta <xsd>, every batch-result query (operation "consultar") is
// validated in the same way against that schema; <registro>/<n>.esquema-consulta gets the
// outcome, and a query that fails is answered with processing code 102 and the first error.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdio>
#include <utility>

namespace {

QString g_cenarios;
QString g_registro;
QByteArray g_credencial;
int g_contador = 0;
xmlSchemaPtr g_esquemaGnre = nullptr;
xmlSchemaPtr g_esquemaConsultaGnre = nullptr;

//! Records a request; its number.
int registra(const QByteArray &texto)
{
    QFile f(g_registro + QStringLiteral("/%1.txt").arg(++g_contador, 4, 10, QLatin1Char('0')));
    if (f.open(QIODevice::WriteOnly))
        f.write(texto);
    return g_contador;
}

void registraEsquema(int pNumero, const QByteArray &texto, const char *pExtensao = "esquema")
{
    QFile f(g_registro + QStringLiteral("/%1.%2").arg(pNumero, 4, 10, QLatin1Char('0')).arg(QLatin1String(pExtensao)));
    if (f.open(QIODevice::WriteOnly))
        f.write(texto);
}

void juntaErro(void *pErros, xmlErrorPtr pErro)
{
    if (pErro && pErro->message)
        static_cast<QStringList *>(pErros)->append(QString::fromUtf8(pErro->message).trimmed());
}

//! The schema's errors of a GNRE message; empty when it validates.
QStringList errosDoEsquema(xmlSchemaPtr pEsquema, const QString &pMensagem)
{
    QStringList erros;
    const QByteArray bytes = pMensagem.toUtf8();
    xmlSetStructuredErrorFunc(&erros, juntaErro);
    // No network and no entity expansion: the message is only read.
    xmlDocPtr doc = xmlReadMemory(bytes.constData(), int(bytes.size()), "lote.xml", "UTF-8", XML_PARSE_NONET);
    if (!doc) {
        xmlSetStructuredErrorFunc(nullptr, nullptr);
        if (erros.isEmpty())
            erros << QStringLiteral("a mensagem não é um XML bem formado");
        return erros;
    }
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(pEsquema);
    xmlSchemaSetValidStructuredErrors(v, juntaErro, &erros);
    const int r = xmlSchemaValidateDoc(v, doc);
    xmlSchemaFreeValidCtxt(v);
    xmlFreeDoc(doc);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (r != 0 && erros.isEmpty())
        erros << QStringLiteral("falha da validação (%1)").arg(r);
    return erros;
}

//! The reply to a GNRE message the schema refuses: its root, the element of its status with code
//! 102 and the first error.
QByteArray recusaDoEsquema(const QString &pRaiz, const QString &pSituacao, const QString &pTexto, const QStringList &pErros)
{
    QString descricao = pTexto + QStringLiteral(": o XML não atende ao esquema. ") + pErros.value(0);
    descricao.truncate(255);
    QByteArray saida;
    QXmlStreamWriter w(&saida);
    const QString soap = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
    w.writeStartDocument();
    w.writeNamespace(soap, QStringLiteral("soap"));
    w.writeStartElement(soap, QStringLiteral("Envelope"));
    w.writeStartElement(soap, QStringLiteral("Body"));
    w.writeStartElement(QStringLiteral("ns1:") + pRaiz);
    w.writeAttribute(QStringLiteral("xmlns:ns1"), QStringLiteral("http://www.gnre.pe.gov.br"));
    w.writeTextElement(QStringLiteral("ns1:ambiente"), QStringLiteral("1"));
    w.writeStartElement(QStringLiteral("ns1:") + pSituacao);
    w.writeTextElement(QStringLiteral("ns1:codigo"), QStringLiteral("102"));
    w.writeTextElement(QStringLiteral("ns1:descricao"), descricao);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return saida;
}

struct Cenario
{
    QMap<QByteArray, QByteArray> chaves;
    QByteArray resposta;
    bool existe = false;
    //! The file's name without ".cenario".
    QByteArray nome;
};

QHash<QByteArray, int> g_vezes;

Cenario leArquivoCenario(const QByteArray &nome);

Cenario leCenario(const QByteArray &caminho, const QString &operacao = {})
{
    QByteArray nome = caminho.mid(1);
    nome.replace('/', '_');
    if (!operacao.isEmpty())
        nome += '@' + operacao.toUtf8();
    return leArquivoCenario(nome);
}

// The scenario of this request: the one of its turn when there is one.
Cenario daVez(const Cenario &c)
{
    if (!c.existe)
        return c;
    const int vez = ++g_vezes[c.nome];
    Cenario proprio = leArquivoCenario(c.nome + '#' + QByteArray::number(vez));
    return proprio.existe ? proprio : c;
}

Cenario leArquivoCenario(const QByteArray &nome)
{
    Cenario c;
    c.nome = nome;
    QFile f(g_cenarios + QLatin1Char('/') + QString::fromUtf8(nome) + QStringLiteral(".cenario"));
    if (nome.isEmpty() || !f.open(QIODevice::ReadOnly))
        return c;
    c.existe = true;
    const QByteArray texto = f.readAll();
    const qsizetype separador = texto.indexOf("\n---\n");
    const QByteArray cabeca = separador < 0 ? texto : texto.left(separador);
    if (separador >= 0)
        c.resposta = texto.mid(separador + 5);
    for (const QByteArray &linha : cabeca.split('\n')) {
        const qsizetype igual = linha.indexOf('=');
        if (igual > 0)
            c.chaves.insert(linha.left(igual).trimmed(), linha.mid(igual + 1).trimmed());
    }
    return c;
}

QByteArray envelopeResposta(const QString &operacao, const QString &texto)
{
    QByteArray saida;
    QXmlStreamWriter w(&saida);
    const QString ns = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
    w.writeStartDocument();
    w.writeNamespace(ns, QStringLiteral("soap"));
    w.writeStartElement(ns, QStringLiteral("Envelope"));
    w.writeStartElement(ns, QStringLiteral("Body"));
    w.writeStartElement(operacao + QStringLiteral("Response"));
    w.writeTextElement(QStringLiteral("return"), texto);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return saida;
}

// The operation element and the two texts of a request envelope.
struct Pedido
{
    QString operacao, cabecalho, mensagem;
};

Pedido lePedido(const QByteArray &corpo)
{
    Pedido p;
    QXmlStreamReader r(corpo);
    int profundidade = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++profundidade;
            if (profundidade == 3)
                p.operacao = r.name().toString();
            else if (profundidade == 4 && r.name() == QLatin1String("cabecalhoXML"))
                p.cabecalho = r.readElementText(), --profundidade;
            else if (profundidade == 4 && r.name() == QLatin1String("mensagemXML"))
                p.mensagem = r.readElementText(), --profundidade;
        } else if (r.isEndElement()) {
            --profundidade;
        }
    }
    return p;
}

QByteArray respostaHttp(int status, const QByteArray &corpo, const QByteArray &extra = {},
                        const QByteArray &tipo = QByteArrayLiteral("text/xml; charset=utf-8"))
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: " + tipo + "\r\nContent-Length: " +
           QByteArray::number(corpo.size()) + "\r\nConnection: close\r\n" + extra + "\r\n" + corpo;
}

// One HTTP exchange on an accepted socket.
class Conexao : public QObject
{
public:
    explicit Conexao(QTcpSocket *s) : QObject(s), m_s(s)
    {
        connect(s, &QTcpSocket::readyRead, this, &Conexao::chegou);
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        chegou();
    }

private:
    void chegou()
    {
        if (m_respondido)
            return;
        if (m_taxa > 0) {
            // What the rate allows since the scenario was read; the rest waits in the socket.
            const qint64 permitido = m_relogio.elapsed() * m_taxa / 1000 - m_lidos;
            if (permitido > 0) {
                const QByteArray parte = m_s->read(permitido);
                m_lidos += parte.size();
                m_dados += parte;
            }
            if (m_s->bytesAvailable() > 0 && !m_agendado) {
                m_agendado = true;
                QTimer::singleShot(20, this, [this] {
                    m_agendado = false;
                    chegou();
                });
            }
        } else {
            m_dados += m_s->readAll();
        }
        const qsizetype fim = m_dados.indexOf("\r\n\r\n");
        if (fim < 0)
            return;
        if (m_cabecalhos.isEmpty()) {
            m_cabecalhos = m_dados.left(fim);
            const QList<QByteArray> linhas = m_cabecalhos.split('\n');
            m_caminho = linhas.value(0).split(' ').value(1);
            for (const QByteArray &l : linhas)
                if (l.toLower().startsWith("content-length:"))
                    m_tamanho = l.mid(15).trimmed().toLongLong();
            m_cenario = leCenario(m_caminho);
            m_taxa = m_cenario.chaves.value("taxa").toLongLong();
            if (m_taxa > 0) {
                m_s->setReadBufferSize(64 * 1024);
                m_relogio.start();
                m_lidos = 0;
            }
        }
        const QByteArray corte = m_cenario.chaves.value("cortar");
        if (!corte.isEmpty() && m_dados.size() >= corte.toLongLong()) {
            m_respondido = true;
            registra(m_cabecalhos + "\r\n\r\n[cortado]");
            m_s->abort();
            return;
        }
        if (m_dados.size() - fim - 4 < m_tamanho)
            return;
        m_respondido = true;
        const QByteArray corpo = m_dados.mid(fim + 4, m_tamanho);
        const int numero = registra(m_cabecalhos + "\r\n\r\n" + corpo);
        const Pedido pedido = lePedido(corpo);
        const QString operacao = pedido.operacao;
        if (g_esquemaGnre && operacao == QLatin1String("processar")) {
            m_errosEsquema = errosDoEsquema(g_esquemaGnre, pedido.mensagem);
            m_loteRecusado = !m_errosEsquema.isEmpty();
            registraEsquema(numero, m_loteRecusado ? "invalido\n" + m_errosEsquema.join(QLatin1Char('\n')).toUtf8() + '\n'
                                                   : QByteArrayLiteral("valido\n"));
        } else if (g_esquemaConsultaGnre && operacao == QLatin1String("consultar")) {
            m_errosEsquema = errosDoEsquema(g_esquemaConsultaGnre, pedido.mensagem);
            m_consultaRecusada = !m_errosEsquema.isEmpty();
            registraEsquema(numero,
                            m_consultaRecusada ? "invalido\n" + m_errosEsquema.join(QLatin1Char('\n')).toUtf8() + '\n'
                                               : QByteArrayLiteral("valido\n"),
                            "esquema-consulta");
        }
        if (!operacao.isEmpty()) {
            Cenario daOperacao = leCenario(m_caminho, operacao);
            if (daOperacao.existe)
                m_cenario = daOperacao;
        }
        m_cenario = daVez(m_cenario);
        const int atraso = m_cenario.chaves.value("atraso").toInt();
        QTimer::singleShot(atraso, this, [this, corpo] { responde(corpo); });
    }

    void responde(const QByteArray &corpo)
    {
        const Pedido p = lePedido(corpo);
        if (m_loteRecusado) {
            envia(respostaHttp(200, recusaDoEsquema(QStringLiteral("TRetLote_GNRE"), QStringLiteral("situacaoRecepcao"),
                                                    QStringLiteral("Lote recusado"), m_errosEsquema)));
            return;
        }
        if (m_consultaRecusada) {
            envia(respostaHttp(200, recusaDoEsquema(QStringLiteral("TResultLote_GNRE"), QStringLiteral("situacaoProcess"),
                                                    QStringLiteral("Consulta recusada"), m_errosEsquema)));
            return;
        }
        if (!m_cenario.existe) {
            envia(respostaHttp(404, "sem cenario"));
            return;
        }
        const QByteArray acao = m_cenario.chaves.value("soapaction");
        if (!acao.isEmpty() && !m_cabecalhos.contains("SOAPAction: \"" + acao + "\"")) {
            envia(respostaHttp(400, "SOAPAction inesperada"));
            return;
        }
        const QByteArray operacao = m_cenario.chaves.value("operacao");
        if (!operacao.isEmpty() && p.operacao != QString::fromUtf8(operacao)) {
            envia(respostaHttp(400, "operacao inesperada"));
            return;
        }
        const QByteArray metodo = m_cenario.chaves.value("metodo");
        if (!metodo.isEmpty() && !m_cabecalhos.startsWith(metodo + ' ')) {
            envia(respostaHttp(405, "metodo inesperado"));
            return;
        }
        const int status = m_cenario.chaves.value("status", "200").toInt();
        const QByteArray local = m_cenario.chaves.value("local");
        const QByteArray extra = local.isEmpty() ? QByteArray() : "Location: " + local + "\r\n";
        const QByteArray modo = m_cenario.chaves.value("modo", "envelope");
        QByteArray saida;
        if (modo == "bruto")
            saida = m_cenario.resposta;
        else if (modo == "corpo")
            saida = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                    "<soap:Body>" + m_cenario.resposta.trimmed() + "</soap:Body></soap:Envelope>";
        else if (modo == "malformado")
            saida = envelopeResposta(p.operacao, QString::fromUtf8(m_cenario.resposta)).left(120);
        else if (modo == "eco")
            saida = envelopeResposta(p.operacao, QStringLiteral("<corpo><retorno><cod>0</cod><msg>") +
                                                     QString(p.cabecalho + QStringLiteral("|") + p.mensagem).toHtmlEscaped() +
                                                     QStringLiteral("</msg></retorno></corpo>"));
        else
            saida = envelopeResposta(p.operacao, QString::fromUtf8(m_cenario.resposta));
        envia(respostaHttp(status, saida, extra, m_cenario.chaves.value("tipo", "text/xml; charset=utf-8")));
    }

    void envia(const QByteArray &bytes)
    {
        m_s->write(bytes);
        m_s->disconnectFromHost();
    }

    QTcpSocket *m_s;
    QByteArray m_dados, m_cabecalhos, m_caminho;
    qint64 m_tamanho = 0;
    Cenario m_cenario;
    bool m_respondido = false;
    bool m_loteRecusado = false;
    bool m_consultaRecusada = false;
    QStringList m_errosEsquema;
    qint64 m_taxa = 0, m_lidos = 0;
    QElapsedTimer m_relogio;
    bool m_agendado = false;
};

// The proxy: one CONNECT with the right credentials, then bytes both ways.
class Tunel : public QObject
{
public:
    explicit Tunel(QTcpSocket *s) : QObject(s), m_cliente(s)
    {
        connect(s, &QTcpSocket::readyRead, this, &Tunel::doCliente);
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        doCliente();
    }

private:
    void doCliente()
    {
        m_dados += m_cliente->readAll();
        if (m_destino) {
            m_destino->write(m_dados);
            m_dados.clear();
            return;
        }
        const qsizetype fim = m_dados.indexOf("\r\n\r\n");
        if (fim < 0)
            return;
        const QByteArray pedido = m_dados.left(fim);
        m_dados = m_dados.mid(fim + 4);
        registra(pedido + "\r\n\r\n");
        const QList<QByteArray> linhas = pedido.split('\n');
        const QList<QByteArray> primeira = linhas.value(0).trimmed().split(' ');
        bool autorizado = false;
        for (const QByteArray &l : linhas)
            if (l.toLower().startsWith("proxy-authorization:") && l.mid(20).trimmed() == "Basic " + g_credencial.toBase64())
                autorizado = true;
        if (primeira.value(0) != "CONNECT") {
            m_cliente->write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            m_cliente->disconnectFromHost();
            return;
        }
        if (!autorizado) {
            m_cliente->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"teste\"\r\n"
                             "Content-Length: 0\r\nConnection: close\r\n\r\n");
            m_cliente->disconnectFromHost();
            return;
        }
        const QByteArray alvo = primeira.value(1);
        const qsizetype doisPontos = alvo.lastIndexOf(':');
        m_destino = new QTcpSocket(this);
        connect(m_destino, &QTcpSocket::connected, this, [this] {
            m_cliente->write("HTTP/1.1 200 Connection established\r\n\r\n");
            if (!m_dados.isEmpty())
                m_destino->write(m_dados);
            m_dados.clear();
        });
        connect(m_destino, &QTcpSocket::readyRead, this, [this] { m_cliente->write(m_destino->readAll()); });
        connect(m_destino, &QTcpSocket::disconnected, m_cliente, &QTcpSocket::disconnectFromHost);
        connect(m_cliente, &QTcpSocket::disconnected, m_destino, &QTcpSocket::disconnectFromHost);
        m_destino->connectToHost(QString::fromLatin1(alvo.left(doisPontos)), alvo.mid(doisPontos + 1).toUShort());
    }

    QTcpSocket *m_cliente;
    QTcpSocket *m_destino = nullptr;
    QByteArray m_dados;
};

QByteArray leArquivo(const QString &nome)
{
    QFile f(nome);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "nao foi possivel ler %s\n", qPrintable(nome));
        std::exit(2);
    }
    return f.readAll();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addOptions({{QStringLiteral("cenarios"), QString(), QStringLiteral("pasta")},
                  {QStringLiteral("registro"), QString(), QStringLiteral("pasta")},
                  {QStringLiteral("certificado"), QString(), QStringLiteral("pem")},
                  {QStringLiteral("chave"), QString(), QStringLiteral("pem")},
                  {QStringLiteral("ca-clientes"), QString(), QStringLiteral("pem")},
                  {QStringLiteral("esquema-gnre"), QString(), QStringLiteral("xsd")},
                  {QStringLiteral("esquema-gnre-consulta"), QString(), QStringLiteral("xsd")},
                  {QStringLiteral("proxy"), QString()},
                  {QStringLiteral("usuario"), QString(), QStringLiteral("u")},
                  {QStringLiteral("senha"), QString(), QStringLiteral("s")}});
    p.process(app);
    g_cenarios = p.value(QStringLiteral("cenarios"));
    g_registro = p.value(QStringLiteral("registro"));
    QDir().mkpath(g_registro);
    for (const auto &[opcao, esquema] : {std::pair{QStringLiteral("esquema-gnre"), &g_esquemaGnre},
                                          std::pair{QStringLiteral("esquema-gnre-consulta"), &g_esquemaConsultaGnre}}) {
        if (!p.isSet(opcao))
            continue;
        const QByteArray xsd = QFile::encodeName(p.value(opcao));
        xmlSchemaParserCtxtPtr c = xmlSchemaNewParserCtxt(xsd.constData());
        *esquema = c ? xmlSchemaParse(c) : nullptr;
        if (c)
            xmlSchemaFreeParserCtxt(c);
        if (!*esquema) {
            std::fprintf(stderr, "esquema GNRE ilegivel: %s\n", xsd.constData());
            return 2;
        }
    }

    std::unique_ptr<QTcpServer> servidor;
    if (p.isSet(QStringLiteral("proxy"))) {
        g_credencial = p.value(QStringLiteral("usuario")).toUtf8() + ':' + p.value(QStringLiteral("senha")).toUtf8();
        servidor = std::make_unique<QTcpServer>();
        QObject::connect(servidor.get(), &QTcpServer::pendingConnectionAvailable, [&servidor] {
            while (QTcpSocket *s = servidor->nextPendingConnection())
                new Tunel(s);
        });
    } else {
        auto ssl = std::make_unique<QSslServer>();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(leArquivo(p.value(QStringLiteral("certificado")))));
        config.setPrivateKey(QSslKey(leArquivo(p.value(QStringLiteral("chave"))), QSsl::Rsa));
        config.setProtocol(QSsl::TlsV1_2OrLater);
        if (p.isSet(QStringLiteral("ca-clientes"))) {
            config.setCaCertificates(QSslCertificate::fromData(leArquivo(p.value(QStringLiteral("ca-clientes")))));
            config.setPeerVerifyMode(QSslSocket::VerifyPeer);
            // Under TLS 1.3 the refusal comes after the client's handshake, and Qt closes the
            // connection without its alert: the client would only see an empty reply. TLS 1.2
            // refuses within the handshake, as a server that requires a certificate is seen.
            config.setProtocol(QSsl::TlsV1_2);
        } else {
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
        }
        ssl->setSslConfiguration(config);
        QSslServer *s = ssl.get();
        QObject::connect(s, &QTcpServer::pendingConnectionAvailable, [s] {
            while (QTcpSocket *c = s->nextPendingConnection())
                new Conexao(c);
        });
        servidor = std::move(ssl);
    }
    if (!servidor->listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "listen: %s\n", qPrintable(servidor->errorString()));
        return 2;
    }
    std::printf("porta %d\n", int(servidor->serverPort()));
    std::fflush(stdout);
    return app.exec();
}
