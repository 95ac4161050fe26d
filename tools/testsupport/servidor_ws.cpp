/*
 * Makes test certificates with the openssl program and runs a separate server process for tests to
 * reach over loopback. The certificate recipe is built as a list of steps first, so that one list
 * gives both the cache version and the files. The constructor starts the server and reads its port
 * from standard output; from then on the two sides exchange files in a private folder, scenarios
 * going in and records coming out. A server that does not start leaves the port at 0 instead of
 * throwing.
 */
#include "tools/testsupport/servidor_ws.h"

#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <stdexcept>

namespace tavir::test {

namespace {

void openssl(const QString &pasta, const QStringList &args)
{
    QProcess p;
    // The steps name their files relative to this folder, which keeps folder paths out of the
    // recipe and its digest equal in every test process.
    p.setWorkingDirectory(pasta);
    p.start(QStringLiteral("openssl"), args);
    // waitForFinished also returns false when the program could not be started, so a machine
    // without openssl ends up here too.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("openssl " + args.join(QLatin1Char(' ')).toStdString() + ": " + p.readAllStandardError().toStdString());
}

void escreve(const QString &arquivo, const QByteArray &texto)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly) || f.write(texto) != texto.size())
        throw std::runtime_error("não foi possível gravar " + arquivo.toStdString());
}

//! The steps that make the certificates: each writes a file (`arquivo`, `texto`) or runs openssl
//! (`openssl`) in the folder.
struct Passo
{
    // A step uses either `arquivo` and `texto` or `openssl`; an empty `openssl` list is what marks
    // a file to write.
    QString arquivo;
    QByteArray texto;
    QStringList openssl;
};

// The certificate signs itself (-x509), and -nodes leaves the key unencrypted so that signing with
// it later asks for no passphrase.
void autoridade(QList<Passo> &passos, const QString &nome, const QString &cn)
{
    passos.append({{}, {}, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                            QStringLiteral("-nodes"), QStringLiteral("-keyout"), nome + QStringLiteral(".key"), QStringLiteral("-out"),
                            nome + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("3"), QStringLiteral("-subj"),
                            QStringLiteral("/CN=") + cn, QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                            QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}});
}

// Appends three steps that depend on their order: the extension file, the key with its request,
// then the signature. The last one reads ca.pem and ca.key, so the authority named "ca" must
// already be in the list.
void emitido(QList<Passo> &passos, const QString &nome, const QString &cn, const QByteArray &extensoes)
{
    passos.append({nome + QStringLiteral(".ext"), extensoes, {}});
    passos.append({{}, {}, {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                            QStringLiteral("-keyout"), nome + QStringLiteral(".key"), QStringLiteral("-out"), nome + QStringLiteral(".csr"),
                            QStringLiteral("-subj"), QStringLiteral("/CN=") + cn}});
    passos.append({{}, {}, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), nome + QStringLiteral(".csr"),
                            QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                            QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), nome + QStringLiteral(".pem"), QStringLiteral("-days"),
                            QStringLiteral("3"), QStringLiteral("-extfile"), nome + QStringLiteral(".ext")}});
}

} // namespace

const CertificadosTeste &certificadosTeste()
{
    // The initializer runs on the first call and its result is kept; if it throws, nothing is kept
    // and the next call tries again.
    static const CertificadosTeste certificados = [] {
        CertificadosTeste c;
        c.senhaP12 = QStringLiteral("senha-p12-teste");
        QList<Passo> passos;
        autoridade(passos, QStringLiteral("ca"), QStringLiteral("AC Teste TAVIR"));
        autoridade(passos, QStringLiteral("ca_desconhecida"), QStringLiteral("AC Desconhecida"));
        emitido(passos, QStringLiteral("servidor"), QStringLiteral("127.0.0.1"),
                "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n"
                "subjectAltName=IP:127.0.0.1\n");
        emitido(passos, QStringLiteral("cliente"), QStringLiteral("Contribuinte Teste"),
                "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=clientAuth\n");
        // The password is among the arguments and so in the recipe: changing it gives a new cache
        // version.
        passos.append({{}, {}, {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-in"), QStringLiteral("cliente.pem"),
                                QStringLiteral("-inkey"), QStringLiteral("cliente.key"), QStringLiteral("-out"), QStringLiteral("cliente.p12"),
                                QStringLiteral("-passout"), QStringLiteral("pass:") + c.senhaP12}});
        // The RSA keys take most of a second each: the certificates are made once a day (they are
        // valid for three) for every test process of the build, and copied into each one's folder.
        QByteArray receita;
        // The text of every step goes into the digest, so a changed subject, extension or option
        // is not served from an older folder. The server's extension step, for example, adds
        // "servidor.ext", two line ends and then its text.
        for (const Passo &p : passos)
            receita += (p.arquivo + QLatin1Char('\n') + p.openssl.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8() + p.texto;
        const QString versao = versaoDoDia(receita);
        const QString pasta = tempDir() + QStringLiteral("/certificados_ws");
        // The steps must write under `destino`, not `pasta`: with the cache on it is a provisional
        // folder, and the function is not called at all when this version is already kept.
        copiaPastaGuardada(QStringLiteral("certificados_ws"), versao, pasta, [&passos](const QString &destino) {
            for (const Passo &p : passos) {
                if (p.openssl.isEmpty())
                    escreve(destino + QLatin1Char('/') + p.arquivo, p.texto);
                else
                    openssl(destino, p.openssl);
            }
        });
        c.ca = pasta + QStringLiteral("/ca.pem");
        c.caDesconhecida = pasta + QStringLiteral("/ca_desconhecida.pem");
        c.servidorCertificado = pasta + QStringLiteral("/servidor.pem");
        c.servidorChave = pasta + QStringLiteral("/servidor.key");
        c.clienteP12 = pasta + QStringLiteral("/cliente.p12");
        return c;
    }();
    return certificados;
}

ServidorWsTeste::ServidorWsTeste(const Opcoes &pOpcoes)
{
    // The random name keeps the scenarios and records of several servers in one test process
    // apart.
    m_pasta = tempDir() + QStringLiteral("/servidor_ws_") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(m_pasta + QStringLiteral("/cenarios"));
    QStringList args{QStringLiteral("--registro"), m_pasta + QStringLiteral("/registro")};
    // A proxy is given no certificate or scenarios, so this branch does not call certificadosTeste
    // and makes no keys.
    if (pOpcoes.proxy) {
        args << QStringLiteral("--proxy") << QStringLiteral("--usuario") << pOpcoes.usuario << QStringLiteral("--senha") << pOpcoes.senha;
    } else {
        const CertificadosTeste &c = certificadosTeste();
        args << QStringLiteral("--cenarios") << m_pasta + QStringLiteral("/cenarios") << QStringLiteral("--certificado")
             << c.servidorCertificado << QStringLiteral("--chave") << c.servidorChave << QStringLiteral("--esquema-gnre")
             << QStringLiteral(TAVIR_ESQUEMA_GNRE) << QStringLiteral("--esquema-gnre-consulta") << QStringLiteral(TAVIR_ESQUEMA_GNRE_CONSULTA);
        if (pOpcoes.exigirCliente)
            args << QStringLiteral("--ca-clientes") << c.ca;
    }
    m_processo = std::make_unique<QProcess>();
    // Errors go straight to the test's own output, while standard output stays captured because
    // the port line is read from it.
    m_processo->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_processo->start(QStringLiteral(TAVIR_SERVIDOR_WS_TESTE), args);
    if (!m_processo->waitForStarted(10000))
        return;
    // Waits for a whole line, as output can arrive in pieces; a server that exits early also ends
    // the loop.
    while (m_processo->state() == QProcess::Running && !m_processo->canReadLine())
        m_processo->waitForReadyRead(10000);
    // "porta 40123" gives 40123, the prefix being six characters long; with any other line the
    // port stays 0.
    const QByteArray linha = m_processo->readLine().trimmed();
    if (linha.startsWith("porta "))
        m_porta = linha.mid(6).toInt();
}

// Asks the server to end and kills it if it is still running after five seconds; the second wait
// lets the killed process finish before its QProcess is destroyed.
ServidorWsTeste::~ServidorWsTeste()
{
    if (m_processo && m_processo->state() != QProcess::NotRunning) {
        m_processo->terminate();
        if (!m_processo->waitForFinished(5000)) {
            m_processo->kill();
            m_processo->waitForFinished(5000);
        }
    }
}

QString ServidorWsTeste::url(const QString &pCaminho) const
{
    // The path is added after arg(), so a percent sequence in it is not taken for a placeholder.
    return QStringLiteral("https://127.0.0.1:%1").arg(m_porta) + pCaminho;
}

void ServidorWsTeste::cenario(const QString &pCaminho, const QString &pChaves, const QByteArray &pResposta) const
{
    // The first character is dropped unchecked, so the path must begin with a slash: "/a/b" is
    // written to "a_b.cenario". A second call for the same path replaces the file.
    QString nome = pCaminho.mid(1);
    nome.replace(QLatin1Char('/'), QLatin1Char('_'));
    escreve(m_pasta + QStringLiteral("/cenarios/") + nome + QStringLiteral(".cenario"), pChaves.toUtf8() + "\n---\n" + pResposta);
}

QList<QByteArray> ServidorWsTeste::pedidos() const
{
    return registros(QStringLiteral("*.txt"));
}

QList<QByteArray> ServidorWsTeste::validacoesLote() const
{
    // The pattern has to match the whole name, so this does not pick up the "*.esquema-consulta"
    // files.
    return registros(QStringLiteral("*.esquema"));
}

QList<QByteArray> ServidorWsTeste::validacoesConsulta() const
{
    return registros(QStringLiteral("*.esquema-consulta"));
}

QList<QByteArray> ServidorWsTeste::registros(const QString &pFiltro) const
{
    QList<QByteArray> lista;
    QDir registro(m_pasta + QStringLiteral("/registro"));
    // The order of the result is the order of the file names. The folder is read again on each
    // call, and a folder that does not exist yet gives an empty list.
    for (const QString &nome : registro.entryList({pFiltro}, QDir::Files, QDir::Name)) {
        QFile f(registro.filePath(nome));
        if (f.open(QIODevice::ReadOnly))
            lista.append(f.readAll());
    }
    return lista;
}

} // namespace tavir::test
