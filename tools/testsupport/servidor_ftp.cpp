/*
 * Starts a real FTP server as a child process and learns the port it serves on. The plain mode
 * lets the Python script choose its port and reads it from the script's first output line. The TLS
 * modes choose a port here, write a configuration file and connect until vsftpd accepts. Either
 * way m_porta stays 0 until the server has shown that it is up, and the destructor ends the child.
 */
#include "tools/testsupport/servidor_ftp.h"

#include "tools/testsupport/servidor_ws.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>

namespace tavir::test {

namespace {

// Binds to port 0 so that the system picks an unused port, then frees it on return for vsftpd to
// take. Another process may take it in between, which is one reason the caller tries more than
// once. Returns 0 if the listen fails.
int portaLivre()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    return s.serverPort();
}

// Tells whether something accepts connections on the port, waiting at most 200 ms. The connection
// is dropped at once, with no FTP exchanged.
bool atende(int porta)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(porta));
    return s.waitForConnected(200);
}

} // namespace

ServidorFtpTeste::ServidorFtpTeste(const Opcoes &o) : m_processo(std::make_unique<QProcess>())
{
    const CertificadosTeste &c = certificadosTeste();
    // Keeps error output apart from standard output, where the port line is looked for.
    m_processo->setProcessChannelMode(QProcess::SeparateChannels);
    if (o.modo == Modo::Plano) {
        QStringList args{QStringLiteral(TAVIR_SERVIDOR_FTP_TESTE), QStringLiteral("--raiz"), o.raiz, QStringLiteral("--usuario"),
                         o.usuario, QStringLiteral("--senha"), o.senha};
        if (o.lento > 0)
            args << QStringLiteral("--lento") << QString::number(o.lento);
        m_processo->start(QStringLiteral("/usr/bin/python3"), args);
        if (!m_processo->waitForStarted(10000)) {
            m_erro = m_processo->errorString();
            return;
        }
        QElapsedTimer t;
        t.start();
        QByteArray saida;
        // Output can arrive in pieces, so it is gathered until a line end, for about 15 seconds at
        // most. A script that exits early ends the wait at once.
        while (t.elapsed() < 15000 && !saida.contains('\n')) {
            m_processo->waitForReadyRead(500);
            saida += m_processo->readAllStandardOutput();
            if (m_processo->state() != QProcess::Running)
                break;
        }
        // "PORTA " is six characters long, so "PORTA 40123" gives 40123. Other output becomes the
        // error text, together with what the script wrote to stderr.
        if (saida.startsWith("PORTA "))
            m_porta = saida.mid(6).trimmed().toInt();
        else
            m_erro = QString::fromUtf8(saida + m_processo->readAllStandardError());
        return;
    }
    // vsftpd: explicit or implicit TLS, anonymous read-only access to the folder.
    const QString pasta = tempDir() + QStringLiteral("/vsftpd_") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(pasta);
    // Mode 755: vsftpd serves anonymous sessions under an account of its own, which must be able
    // to enter and read the folder.
    QFile::setPermissions(o.raiz, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                      | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // Up to five attempts, each with a new port and a rewritten configuration. Only a vsftpd that
    // started but did not accept connections is tried again; a file that cannot be written or a
    // program that cannot be started ends the constructor.
    for (int tentativa = 0; tentativa < 5 && !m_porta; ++tentativa) {
        const int porta = portaLivre();
        QByteArray conf;
        // With background=NO vsftpd stays the process that QProcess started, so state() and kill()
        // act on the server itself.
        conf += "listen=YES\nlisten_ipv6=NO\nbackground=NO\nlisten_address=127.0.0.1\n";
        conf += "listen_port=" + QByteArray::number(porta) + "\n";
        conf += "anonymous_enable=YES\nlocal_enable=NO\nwrite_enable=NO\nno_anon_password=YES\n";
        conf += "anon_root=" + QFile::encodeName(o.raiz) + "\n";
        // Implicit mode begins TLS as soon as the client connects; explicit mode begins in clear
        // text and waits for the client to ask for TLS.
        conf += o.modo == Modo::TlsImplicito ? "implicit_ssl=YES\n" : "implicit_ssl=NO\n";
        conf += "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n";
        // "ssl_tlsv1" is every TLS version vsftpd has; the client asks for 1.2 or newer.
        conf += "ssl_tlsv1=YES\nssl_sslv2=NO\nssl_sslv3=NO\nrequire_ssl_reuse=NO\n";
        conf += "rsa_cert_file=" + QFile::encodeName(c.servidorCertificado) + "\n";
        conf += "rsa_private_key_file=" + QFile::encodeName(c.servidorChave) + "\n";
        conf += "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\npasv_enable=YES\npasv_address=127.0.0.1\n";
        conf += "xferlog_enable=NO\nvsftpd_log_file=" + QFile::encodeName(pasta) + "/vsftpd.log\n";
        conf += "secure_chroot_dir=/var/run/vsftpd/empty\nrun_as_launching_user=NO\n";
        if (o.lento > 0)
            conf += "anon_max_rate=" + QByteArray::number(o.lento) + "\n";
        const QString arquivo = pasta + QStringLiteral("/vsftpd.conf");
        QFile f(arquivo);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(conf) != conf.size()) {
            m_erro = QStringLiteral("não foi possível gravar ") + arquivo;
            return;
        }
        f.close();
        // vsftpd needs its secure_chroot_dir to exist.
        QDir().mkpath(QStringLiteral("/var/run/vsftpd/empty"));
        // vsftpd writes its complaints to its standard input's descriptor.
        m_processo->setStandardInputFile(QProcess::nullDevice());
        m_processo->start(QStringLiteral("/usr/sbin/vsftpd"), {arquivo});
        if (!m_processo->waitForStarted(10000)) {
            m_erro = m_processo->errorString();
            return;
        }
        QElapsedTimer t;
        t.start();
        // vsftpd does not report that it is ready, so the port is tried every 50 ms for about 5
        // seconds. If the process ends first, the loop stops without waiting out the time.
        while (t.elapsed() < 5000 && m_processo->state() == QProcess::Running) {
            if (atende(porta)) {
                m_porta = porta;
                break;
            }
            QThread::msleep(50);
        }
        // The failed process must be gone before the same QProcess object can be started again.
        if (!m_porta) {
            m_erro = QString::fromUtf8(m_processo->readAllStandardError() + m_processo->readAllStandardOutput());
            m_processo->kill();
            m_processo->waitForFinished(5000);
        }
    }
}

ServidorFtpTeste::~ServidorFtpTeste()
{
    // Closing the write channel gives end of file to a child that reads its input. One still
    // running after 2 seconds is killed and waited for, so that no server outlives the test.
    if (m_processo->state() != QProcess::NotRunning) {
        m_processo->closeWriteChannel();
        if (!m_processo->waitForFinished(2000)) {
            m_processo->kill();
            m_processo->waitForFinished(5000);
        }
    }
}

} // namespace tavir::test
