#pragma once

#include <QString>

#include <memory>

class QProcess;

namespace tavir::test {

//! An FTP server on the loopback address started for one test and stopped with it, serving a
//! folder read-only: plain FTP through python3-pyftpdlib (tools/servidor_ftp_teste), explicit
//! and implicit TLS through vsftpd (anonymous login; pyftpdlib's TLS data connections fail with
//! Debian 12's pyOpenSSL). The TLS modes show the test CA's certificate
//! for 127.0.0.1 (certificadosTeste()).
class ServidorFtpTeste
{
public:
    enum class Modo { Plano, TlsExplicito, TlsImplicito };
    struct Opcoes
    {
        Modo modo = Modo::Plano;
        QString raiz;
        //! The login (vsftpd takes "anonymous" with any password).
        QString usuario = QStringLiteral("tavir");
        QString senha = QStringLiteral("senha-ftp-teste");
        //! Bytes per second of the transfers; 0 for no limit.
        int lento = 0;
    };
    explicit ServidorFtpTeste(const Opcoes &pOpcoes);
    ~ServidorFtpTeste();
    ServidorFtpTeste(const ServidorFtpTeste &) = delete;
    ServidorFtpTeste &operator=(const ServidorFtpTeste &) = delete;

    //! The port it listens on, 0 when it did not start (erro() says why).
    int porta() const { return m_porta; }
    QString erro() const { return m_erro; }

private:
    std::unique_ptr<QProcess> m_processo;
    int m_porta = 0;
    QString m_erro;
};

} // namespace tavir::test
