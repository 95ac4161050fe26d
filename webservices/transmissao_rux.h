#pragma once

// The delivery of one state's capsule through the tax authority's RUX program: the RUX media is
// built from the signed capsule by the outside media library, the RUX program sends it and leaves
// a result file and a receipt, the transmission data goes into the capsule, the media is built
// again from it, and the receipt and the TRANSMISSAO row are written.

#include <QDateTime>
#include <QString>

#include <functional>

namespace tavir {

class TClientDataSet;
class TDM;
class TDMConsultasPesquisa;

class TTransmissaoRUX
{
public:
    //! Over the main and the query data modules (not owned); the rows written are the current
    //! row of the query module's transmission list.
    TTransmissaoRUX(TDM &pDM, TDMConsultasPesquisa &pConsultas);

    //! True after a call that failed on one of its rows.
    bool ErroRUX = false;

    //! The moment a media is built (the current time unless set).
    std::function<QDateTime()> Relogio;
    //! Hides (false) or shows again (true) the wait message.
    std::function<void(bool pMostrar)> OnMensagemEspera;
    //! An information box.
    std::function<void(const QString &pTexto)> OnInformacao;

    //! Delivers state pUF of the open period; OriginalRUX for the taxpayer's own state.
    void TransmissaoRUX(const QString &pUF, bool OriginalRUX);

    //! The media file's name: "DeSTDA" + UF + MMYYYY + the registration in 14 digits + "-" +
    //! the moment as dd-mm-yyyy_hh-mm-ss + ".RUX".
    static QString nomeMidia(const QString &pUF, const QString &pMesAno, const QString &pIE, const QDateTime &pMomento);
    //! The folder of the RUX media: data folder + "/Dados/MidiaRUX/".
    static QString pastaMidias(const TDM &pDM);
    //! Where "molvanet.ini" is looked for: TAVIR.ini [Parametros] "PastaMolvanet", by default
    //! the user's configuration folder.
    static QString pastaMolvanet(const TDM &pDM);
    //! The media library: "RUX/libGerarMidiaRUX.so" of the installation folder.
    static QString bibliotecaMidia(const TDM &pDM);
    //! The lowest RUX program version taken.
    static constexpr const char *kVersaoMinima = "5.4.0.0";

    //! Runs the RUX program on the media: true with the receipt's path, or false with the reason.
    bool executaRUX(const QString &pMidia, QString &pMensagem, QString &pRecibo) const;

private:
    void situacao(const QString &pSituacao, const QString &pObservacao);
    void espera(bool pMostrar);
    //! Builds the media through the library; false with its message.
    bool geraMidia(const QString &pCapsula, const QString &pMidia, const QString &pUF, QString &pMensagem) const;
    void processaRecibo(const QString &pRecibo, const QString &pMidia, const QString &pUF, int pGeracao);

    TDM &m_dm;
    TDMConsultasPesquisa &m_consultas;
    TClientDataSet &m_lista;
};

} // namespace tavir
