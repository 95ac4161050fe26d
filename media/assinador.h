#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QEventLoop;

// The signing client: the program's only road to the signer KELDOR. Each request writes an
// enciphered request file in a private folder, starts KELDOR with four arguments ("0", the link
// token, the request file, the request's check value) and waits on the local event loop, first for
// KELDOR to announce itself on the link and then for its answer. Each request has its own link and
// request file; both are gone when the request ends.

namespace tavir {

class TdmAssinador : public QObject
{
    Q_OBJECT
public:
    //! The single instance, made on the first call with the system's abbreviation.
    static TdmAssinador *obtemInstancia(const QString &pSistema);
    //! Frees the instance, when there is one.
    static void liberaInstancia();

    //! The program's window that waits for the signer (an X window id, 0 for none), named in each
    //! request so that the signer's windows stay above it; set by the main window.
    static std::function<quintptr()> &JanelaChamadora();
    //! Told true when the signer starts and false when it is gone: the program's wait steps aside
    //! for the signer's windows meanwhile; set by the main window.
    static std::function<void(bool)> &AoEsperarAssinador();

    ~TdmAssinador() override;

    //! Signs several files in one run; each entry is "text file|signed file|signature file|
    //! signature information file|capsule name". At most 99 entries. pPathPKCS7 receives the path
    //! of "Assinatura.P7B" in the temporary folder.
    bool assinarArquivos(const QStringList &pArqGerados, QString &pPathPKCS7);
    //! Signs a text; the Base64 of a zip holding "Arq01.txt" and "Assinatura.txt", or an empty text
    //! when the signer refused.
    QString assinarString(const QString &pConteudo);
    //! Signs a file with the application certificate into pArqAssinatura; pPathPKCS7 receives the
    //! path of "TAVIR.P7B" in the temporary folder.
    bool assinarArquivoApp(const QString &pNomeArquivo, const QString &pArqAssinatura, QString &pPathPKCS7);
    //! Has the signer write the application certificate into "TAVIR.P7B" in the temporary folder.
    bool obterCertificadoApp(QString &pPathPKCS7);
    //! Whether pArqAssinatura is a valid signature of pNomeArquivo.
    bool validarAssinaturaHash(const QString &pNomeArquivo, const QString &pArqAssinatura);

    //! Reads an answer: verdict line, message line, then the certificate lines.
    void processaRetorno(const QString &retorno);

    //! The signer's last final message, trimmed, letters a to z upper-cased.
    const QString &MensagemFinal() const { return fMensagemFinal; }
    //! The signer's last final message as it came (trimmed), for the user's box.
    const QString &MensagemRetorno() const { return m_mensagemRetorno; }
    //! The final message a caller's own check gives the request.
    void setMensagemFinal(const QString &pMensagem) { fMensagemFinal = pMensagem; }
    //! A signature the caller's own check refused: the request failed, with the reason for the
    //! user's box (never the signer's success text) and the final message.
    void recusa(const QString &pMotivo, const QString &pMensagemFinal)
    {
        m_assinaturaOk = false;
        m_mensagemRetorno = pMotivo;
        fMensagemFinal = pMensagemFinal;
    }
    bool AssinaturaOk() const { return m_assinaturaOk; }
    bool ProcessoFinalizado() const { return m_processoFinalizado; }
    bool RetornaCertificado() const { return m_retornaCertificado; }
    //! The certificate lines of the last successful answer, each followed by CR LF.
    const QString &CertificadoBase64() const { return m_certificadoBase64; }
    //! Waits without news in the current phase.
    int QtdTimePass() const { return m_qtdTimePass; }
    //! Waits of the last request, both phases.
    int TotalEsperas() const { return m_totalEsperas; }
    const QString &Sistema() const { return m_sistema; }

    //! The length of one wait (1000 ms unless changed).
    void setIntervaloEspera(int ms) { m_intervalo = ms; }
    //! The signer program: the data folder's copy an update installed, else the installation's.
    void setProgramaAssinador(const QString &path) { m_programa = path; }
    const QString &ProgramaAssinador() const { return m_programa; }
    //! The folder of files the signer leaves for the program (Temp of the data folder).
    const QString &DirTmp() const { return fDirTmp; }
    //! The application's certificate the requests name: the data folder's RegrasValidacao/TAVIR.PFX
    //! when there is one, else the installation folder's (read when the request is made).
    QString certificadoAplicacao() const;

private:
    explicit TdmAssinador(const QString &sistema);

    class Request;
    void executaAssinador(const QString &requestFile, const QString &checkValue);
    void espera(bool leaveOnLink);
    void comeca();
    [[noreturn]] void falha(const QString &message);

    QString m_sistema;
    QString fDirApp;
    QString fDirTmp;
    QString fDirRegras;
    QString m_programa;
    int m_intervalo = 1000;

    bool m_processoFinalizado = false;
    bool m_retornaCertificado = false;
    bool m_assinaturaOk = false;
    QString fMensagemFinal;
    QString m_mensagemRetorno;
    QString m_certificadoBase64;
    int m_qtdTimePass = 0;
    int m_totalEsperas = 0;

    bool m_ocupado = false;
    bool m_ligado = false;
    bool m_saiu = false;
    QEventLoop *m_loop = nullptr;
    bool m_sairNoLigado = false;
};

//! Standard Base64 of a memory block in lines of 76 characters joined by CR LF (none after the last).
QByteArray codificaBase64(const char *buffer, qsizetype size);

} // namespace tavir
