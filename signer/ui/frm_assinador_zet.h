#pragma once

#include "platform/certstore/chain_verifier.h"
#include "platform/winmsg/signer_link.h"
#include "signer/cliente_assinatura.h"

#include <QStringList>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class QLabel;

namespace tavir {

class TSeletorCertificadoDialogo;

//! The signer's main window: reads the program's request, keeps the program waiting through the
//! link's heartbeat, runs the one operation asked for and answers once, then the process ends.
class TfrmAssinadorZET : public QWidget
{
    Q_OBJECT
public:
    //! `argumentos` are the command line's arguments after the program name. `seletor` empty: the
    //! certificate window; `verificador` empty: the installed trust anchors.
    explicit TfrmAssinadorZET(QStringList argumentos, TSeletorCertificado *seletor = nullptr,
                              std::shared_ptr<ChainVerifier> verificador = {}, QWidget *parent = nullptr);
    ~TfrmAssinadorZET() override;

    //! The whole run: start, request, operation, answer. Returns the process's exit code.
    //! Without any argument (started by hand) it only tells the user what it is for, and ends
    //! with 0 once the message is closed.
    int Executar();

    //! Everything from the arguments to the validated request; false when the run ends here.
    bool ProcessarParametros();
    //! Sends the answer (once per process); the message is sent as given.
    void EnviarRetorno(bool ok, const QString &texto);
    void ExibirMensagemProcesso(const QString &titulo, const QString &detalhe);

    void AssinarArquivoZET(const QString &NomeArqGerado, const QString &PathPKCS7, const QString &PathPfxApp,
                           QString &NomeArqAssinado, QString &AssinaturaTmp, bool &AssinaturaOk, QString &CertificadoBase64,
                           QString &MensagemFinal);
    void AssinarDoisArquivoZET(const QString &NomeArqGerado, const QString &PathPKCS7, QString &NomeArqAssinado,
                               QString &AssinaturaTmp1, QString &AssinaturaTmp2, bool &AssinaturaOk,
                               QString &CertificadoBase64, QString &MensagemFinal, const QString &SegundoNomeArqGerado,
                               QString &SegundoNomeArqAssinado, QString &PrimeiroArqInfoAssinatura,
                               QString &SegundoArqInfoAssinatura, QString &NomeCapsula);
    void AssinarVariosArquivos(bool &AssinaturaOk, QString &CertificadoBase64, QString &MensagemFinal);
    void ObterCertificadoBase64(bool &AssinaturaOk, QString &CertificadoBase64, QString &MensagemFinal);
    void validarAssinaturaHash(const QString &pArqOriginal, const QString &pArqAssinatura, bool &AssinaturaOk,
                               QString &MensagemFinal);

    //! The final message as one line: carriage returns become blanks, line feeds go.
    static QString umaLinha(QString texto);
    //! The longest run before the answer goes out as a time-out, in seconds (setting "Assinador",
    //! "PrazoMaximoSegundos" of the program's settings; 600 when absent).
    static int prazoMaximoSegundos();

    const TArquivosAssinar &ArqAss() const { return fArqAss; }
    void setArqAss(const TArquivosAssinar &pedido) { fArqAss = pedido; }
    const QString &Identificador() const { return FIdentificador; }
    bool AssinaturaJaRealizada() const { return FAssinaturaJaRealizada; }
    bool fdebug = false;
    //! The folder of installable chain files (the installation's "PKCS7" unless changed).
    QString RepositorioPKCS7;

    QLabel *lblDescProcesso = nullptr;
    QLabel *lblDescDetalheProcesso = nullptr;

private:
    enum class Erro { Nenhum, Oferta, Validade, Outro };
    template<typename F>
    void operacao(F &&corpo, bool &AssinaturaOk, QString &MensagemFinal);
    void ofereceCadeia(const CertificateRef &certificado, const QString &mensagem, QString &MensagemFinal);
    void caixaErro(const QString &texto);
    //! The reason with the certificate chosen (or `certificado`) by holder and validity.
    QString comCertificado(const QString &motivo, const CertificateRef &certificado = {}) const;
    //! The window a box of the operation opens over: the selection window while it shows.
    QWidget *paiDasCaixas();
    int FormPaint();
    void despacha();
    void iniciaPulsacao();
    void paraPulsacao();
    void idtcPoolingRun();

    QStringList m_args;
    TSeletorCertificado *m_seletorExterno;
    std::unique_ptr<TSeletorCertificado> m_seletor;
    TSeletorCertificadoDialogo *m_dialogo = nullptr;
    CertificateRef m_certificado;
    std::shared_ptr<ChainVerifier> m_verificador;
    TArquivosAssinar fArqAss;
    QString FIdentificador;
    bool FAssinaturaJaRealizada = false;
    bool m_modoOculto = true;

    winmsg::LinkClient m_link;
    bool m_ligado = false;
    std::atomic<bool> m_respondido{false};
    std::thread m_pulsacao;
    std::mutex m_mutexPulsacao;
    std::condition_variable m_acordaPulsacao;
    bool m_pararPulsacao = false;
};

} // namespace tavir
