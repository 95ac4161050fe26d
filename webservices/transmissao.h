#pragma once

// The delivery of a period's signed capsules: for each state of the transmission list the
// state's web service authorises the transmission, the capsule takes the transmission data and
// is sent, and the receipt and the TRANSMISSAO row are written; states of the RUX mechanism go to
// TTransmissaoRUX. Once a server has accepted a capsule, what must be recorded goes first to a
// journal in the data folder ("Transmissoes/<generation>.diario"), so that a failure or a kill
// before the database has it is completed by the next run without sending the capsule again.

#include <QString>

#include <functional>
#include <memory>

namespace tavir {

class TConfiguracaoUF;
class TDM;
class TDMConsultasPesquisa;
class TDocumentoTransmissao;
class TClientDataSet;
class TTransmissaoRUX;

class TTransmissao
{
public:
    //! Over the main and the query data modules (not owned).
    TTransmissao(TDM &pDM, TDMConsultasPesquisa &pConsultas);
    ~TTransmissao();
    TTransmissao(const TTransmissao &) = delete;
    TTransmissao &operator=(const TTransmissao &) = delete;

    //! The progress texts (the transmit form's status bar).
    std::function<void(const QString &pTexto)> OnStatus;
    //! The login dialog for a state: fills login and password and returns the modal result
    //! (1 "Ok", 2 "Cancelar"). Without it the dialog counts as cancelled.
    std::function<int(QString &pLogin, QString &pSenha, const QString &pUF)> OnInformaLogin;
    //! Hides (false) or shows again (true, with the text) the wait message.
    std::function<void(bool pMostrar, const QString &pTexto)> OnMensagemEspera;
    //! The RUX transmission of the states of mechanism "T" (not owned); none: those states are
    //! left as they are.
    TTransmissaoRUX *TransmissaoRUX = nullptr;

    //! Runs every state of the period's transmission list (cdsTransmissao of the query module,
    //! open with the period). An origin-state failure is raised after its row was marked.
    void RealizarTransmissao(int pCodigoMovimento);
    //! True when the generation has a TRANSMISSAO row.
    static bool VerificaCapsulaTransmitida(TDM &pDM, int CodigoGeracao);

    //! Records the deliveries of journals a former run left behind (nothing is sent); a journal
    //! whose generation is gone is kept. RealizarTransmissao calls it first.
    static void CompletaDiarios(TDM &pDM);
    //! The journals' folder.
    static QString pastaDiarios(const TDM &pDM);

    //! What the database must get of an accepted delivery.
    struct TEntrega
    {
        int geracao = 0;
        //! "TAVIR" or "RUX".
        QString entrega;
        QString protocolo;
        //! The transmission time, and its texts for the receipt.
        double dataHora = 0;
        QString data;
        QString hora;
        //! The CRC-32 of the capsule (or media) as sent.
        QString crc;
    };
    //! Rewrites the generation's receipt and CRC and inserts its TRANSMISSAO row, in one
    //! transaction; false when the generation row is gone (nothing written). A database failure
    //! is raised and leaves nothing.
    static bool GravaEntrega(TDM &pDM, const TEntrega &pEntrega);

private:
    struct Estado;
    void situacao(const QString &pSituacao, const QString &pObservacao);
    void observacao(const QString &pObservacao);
    void status(const QString &pTexto);
    void espera(bool pMostrar, const QString &pTexto = {});
    void preparaRequisicao(TDocumentoTransmissao &pDoc, const TConfiguracaoUF &pConfig);
    void enviaAutorizacao(TDocumentoTransmissao &pDoc, const TConfiguracaoUF &pConfig, const QString &pUFDestino);
    void autorizaOrigem(TDocumentoTransmissao &pDoc, const TConfiguracaoUF &pConfig, const QString &pUF);
    bool autorizaSubstituta(TDocumentoTransmissao &pDoc, const TConfiguracaoUF &pConfig, const QString &pUFOrigem);
    void transmite(TDocumentoTransmissao &pDoc, const TConfiguracaoUF &pConfig, bool pOrigem);
    void pedeLogin(TDocumentoTransmissao &pDoc, const QString &pUF);
    void gravaLogin();

    TDM &m_dm;
    TDMConsultasPesquisa &m_consultas;
    TClientDataSet &m_lista;
    //! The login of the current substitute state was typed.
    bool m_loginDigitado = false;
    QString m_loginDigitadoUsuario;
    QString m_loginDigitadoSenha;
};

} // namespace tavir
