#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QProcess;

namespace tavir::test {

//! The certificates of the HTTPS tests, made with openssl once per test process: a test CA, the
//! server's certificate for 127.0.0.1 (IP only: "localhost" is a wrong host name), a client
//! certificate of the CA as PKCS#12, and a second CA that signed nothing the server shows.
struct CertificadosTeste
{
    QString ca;
    QString caDesconhecida;
    QString servidorCertificado;
    QString servidorChave;
    QString clienteP12;
    QString senhaP12;
};
const CertificadosTeste &certificadosTeste();

//! The loopback test server (tools/servidor_ws_teste) started for one test and stopped with it.
//! Every GNRE batch it receives is validated against the public schema of testdata/gnre; one that
//! fails is refused with reception code 102.
class ServidorWsTeste
{
public:
    struct Opcoes
    {
        //! Requires a client certificate of the test CA.
        bool exigirCliente = false;
        //! A CONNECT proxy requiring these credentials instead of an HTTPS server.
        bool proxy = false;
        QString usuario;
        QString senha;
        //! A proxy requiring these credentials.
        static Opcoes proxyCom(const QString &pUsuario, const QString &pSenha)
        {
            Opcoes o;
            o.proxy = true;
            o.usuario = pUsuario;
            o.senha = pSenha;
            return o;
        }
    };
    explicit ServidorWsTeste(const Opcoes &pOpcoes);
    ServidorWsTeste() : ServidorWsTeste(Opcoes()) {}
    ~ServidorWsTeste();

    //! The port it listens on, 0 when it did not start.
    int porta() const { return m_porta; }
    //! "https://127.0.0.1:<porta>" + pCaminho.
    QString url(const QString &pCaminho) const;
    //! Writes the scenario of a path: "chave=valor" lines, then the reply text.
    void cenario(const QString &pCaminho, const QString &pChaves, const QByteArray &pResposta = {}) const;
    //! The requests recorded so far, in order.
    QList<QByteArray> pedidos() const;
    //! The schema validation of each GNRE batch received so far, in order: "valido", or
    //! "invalido" followed by the validator's errors, one a line.
    QList<QByteArray> validacoesLote() const;
    //! The same for each batch-result query, against the public consultation schema.
    QList<QByteArray> validacoesConsulta() const;

private:
    QList<QByteArray> registros(const QString &pFiltro) const;

    std::unique_ptr<QProcess> m_processo;
    QString m_pasta;
    int m_porta = 0;
};

} // namespace tavir::test
