#pragma once

// A Firebird server of the test's own on the loopback address: its own configuration, security
// database, lock folder and port under the test's folder, started by the test and stopped at the
// end. The program reaches it the way an office reaches its server: host/port:path.

#include "platform/firebird/fb_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace tavir::test {

class ServidorFirebird
{
public:
    //! Prepares and starts the server under pPasta; erro() says why when it did not start.
    explicit ServidorFirebird(const QString &pPasta) : m_raiz(pPasta + QStringLiteral("/servidor"))
    {
        m_erro = inicia();
    }

    ~ServidorFirebird()
    {
        // Killed, not asked to stop: asked, the engine waits until its cached attachment to the
        // security database times out (10 s after the last login). Its databases go with the folder.
        if (m_servidor.state() != QProcess::NotRunning) {
            m_servidor.kill();
            m_servidor.waitForFinished(5000);
        }
    }

    ServidorFirebird(const ServidorFirebird &) = delete;
    ServidorFirebird &operator=(const ServidorFirebird &) = delete;

    //! Empty when the server is listening.
    const QString &erro() const noexcept { return m_erro; }
    //! "127.0.0.1/port": the server name of a connection to it.
    QString servidor() const { return QStringLiteral("127.0.0.1/%1").arg(m_porta); }
    //! The folder the server may keep databases in.
    QString pastaBases() const { return m_raiz + QStringLiteral("/bases"); }
    QString usuario() const { return QStringLiteral("SYSDBA"); }
    //! Drawn for this run; never written anywhere but the server's security database.
    const QString &senha() const noexcept { return m_senha; }
    //! True while the server process runs.
    bool ativo() const { return m_servidor.state() == QProcess::Running; }

private:
    static QString programa(const char *pVariavel, const QString &pNome, const QString &pPadrao)
    {
        const QString escolhido = qEnvironmentVariable(pVariavel);
        if (!escolhido.isEmpty())
            return escolhido;
        const QString achado = QStandardPaths::findExecutable(pNome);
        if (!achado.isEmpty())
            return achado;
        return QFileInfo::exists(pPadrao) ? pPadrao : QString();
    }

    // A port nobody listens on now (the kernel's pick for a socket bound to port 0).
    static int portaLivre()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0)
            return 0;
        sockaddr_in end {};
        end.sin_family = AF_INET;
        end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        end.sin_port = 0;
        socklen_t tam = sizeof end;
        int porta = 0;
        if (::bind(s, reinterpret_cast<sockaddr *>(&end), sizeof end) == 0
            && ::getsockname(s, reinterpret_cast<sockaddr *>(&end), &tam) == 0)
            porta = ntohs(end.sin_port);
        ::close(s);
        return porta;
    }

    static bool escuta(int pPorta)
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0)
            return false;
        sockaddr_in end {};
        end.sin_family = AF_INET;
        end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        end.sin_port = htons(std::uint16_t(pPorta));
        const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&end), sizeof end) == 0;
        ::close(s);
        return ok;
    }

    static bool grava(const QString &pArquivo, const QByteArray &pTexto)
    {
        QFile f(pArquivo);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(pTexto) == pTexto.size();
    }

    QString inicia()
    {
        const QString servidor = programa("TAVIR_FIREBIRD_SERVIDOR", QStringLiteral("firebird"), QStringLiteral("/usr/sbin/firebird"));
        const QString isql = programa("TAVIR_FIREBIRD_ISQL", QStringLiteral("isql-fb"), QStringLiteral("/usr/bin/isql-fb"));
        if (servidor.isEmpty() || isql.isEmpty())
            return QStringLiteral("o servidor Firebird (pacote firebird3.0-server) não está instalado");

        // The engine's installed files, as the embedded set-up found them.
        FbEnvironment::configure();
        const QString mensagens = qEnvironmentVariable("FIREBIRD_MSG");
        QDir().mkpath(m_raiz);
        for (const char *sub : {"lock", "tmp", "intl", "bases"})
            QDir(m_raiz).mkpath(QString::fromLatin1(sub));
        for (const char *arq : {"libfbintl.so", "fbintl.conf"}) {
            const QString origem = mensagens + QStringLiteral("/intl/") + QString::fromLatin1(arq);
            if (QFileInfo::exists(origem))
                QFile::copy(origem, m_raiz + QStringLiteral("/intl/") + QString::fromLatin1(arq));
        }

        m_porta = portaLivre();
        if (m_porta == 0)
            return QStringLiteral("nenhuma porta livre no endereço local");
        m_senha = QString::number(QRandomGenerator::system()->generate64(), 36);
        const QString seguranca = m_raiz + QStringLiteral("/security3.fdb");
        const QByteArray conf = QStringLiteral("RemoteServicePort = %1\n"
                                               "RemoteBindAddress = 127.0.0.1\n"
                                               "ServerMode = Super\n"
                                               "SecurityDatabase = %2\n"
                                               "AuthServer = Srp\n"
                                               "UserManager = Srp\n"
                                               "WireCrypt = Enabled\n"
                                               "DatabaseAccess = Restrict %3\n")
                                    .arg(m_porta)
                                    .arg(seguranca, pastaBases())
                                    .toUtf8();
        if (!grava(m_raiz + QStringLiteral("/firebird.conf"), conf))
            return QStringLiteral("não foi possível gravar a configuração do servidor");

        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("FIREBIRD"), m_raiz);
        ambiente.insert(QStringLiteral("FIREBIRD_LOCK"), m_raiz + QStringLiteral("/lock"));
        ambiente.insert(QStringLiteral("FIREBIRD_TMP"), m_raiz + QStringLiteral("/tmp"));
        ambiente.insert(QStringLiteral("FIREBIRD_MSG"), mensagens);

        // The security database with its administrator, made by the engine in the same folders.
        QProcess criacao;
        criacao.setProcessEnvironment(ambiente);
        criacao.setProcessChannelMode(QProcess::MergedChannels);
        criacao.start(isql, {QStringLiteral("-q")});
        if (!criacao.waitForStarted(10000))
            return QStringLiteral("isql-fb não iniciou");
        criacao.write(QStringLiteral("create database '%1' user SYSDBA;\n"
                                     "create user SYSDBA password '%2' using plugin Srp;\n"
                                     "commit;\nexit;\n")
                          .arg(seguranca, m_senha)
                          .toUtf8());
        criacao.closeWriteChannel();
        if (!criacao.waitForFinished(60000) || criacao.exitCode() != 0 || !QFileInfo::exists(seguranca))
            return QStringLiteral("a base de segurança do servidor não foi criada: ") + QString::fromLocal8Bit(criacao.readAll());

        m_servidor.setProcessEnvironment(ambiente);
        m_servidor.setProcessChannelMode(QProcess::MergedChannels);
        m_servidor.start(servidor, {});
        if (!m_servidor.waitForStarted(10000))
            return QStringLiteral("o servidor não iniciou");
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!escuta(m_porta)) {
            if (m_servidor.state() != QProcess::Running)
                return QStringLiteral("o servidor terminou ao iniciar: ") + QString::fromLocal8Bit(m_servidor.readAll());
            if (std::chrono::steady_clock::now() > limite)
                return QStringLiteral("o servidor não passou a escutar na porta %1").arg(m_porta);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    QString m_raiz;
    QString m_erro;
    QString m_senha;
    int m_porta = 0;
    QProcess m_servidor;
};

} // namespace tavir::test
