#pragma once

// What the GNRE guide form does over the open period, apart from its windows: the states to which
// a guide can go and their values, the batch made of the chosen states, the send and consultation
// passes, the guide PDF fetched from the GNRE download address, the removal of a batch, the edit
// of a guide's value and the rejection reasons of a guide.

#include "platform/outside/https_client.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tavir {

class TConfiguracaoUF;
class TDM;
class TDMConsultasPesquisa;

//! Which of the form's commands can run.
struct TBotoesGNRE
{
    bool gerar = false, transmitir = false, baixar = false, excluir = false;
};

//! The outcome of a download.
struct TDownloadGNRE
{
    enum class Situacao { Indisponivel, Baixado, JaExistia, Falha };
    Situacao situacao = Situacao::Falha;
    //! The PDF's path (also when it failed: where it would have been).
    QString arquivo;
    //! The message of a failure or of an unavailable batch.
    QString mensagem;
};

//! A rejection reason as the reasons' window lists it.
struct TMotivoGNRE
{
    QString nomeContribuinte, codigoLote, uf, campo, motivo;
};

class TGuiasGNRE
{
public:
    TGuiasGNRE(TDM &pDM, TDMConsultasPesquisa &pConsultas);
    ~TGuiasGNRE();

    //! The settings of a state; by default config_uf.ini (TConfiguracaoUF::ObterConfiguracaoUf).
    std::function<std::unique_ptr<TConfiguracaoUF>(const QString &pUF)> Configuracao;

    //! The 27 state codes in the order the form walks them.
    static const QStringList &listaUFs();
    //! "Os Estados do A, B e C utilizam ..."; empty without states.
    static QString mensagemUFsDesabilitadas(const QStringList &pUFs);
    //! The download's refusal when the state settings give no download address.
    static const QString kSemEnderecoDownloadGNRE;
    //! The states whose GNRE mechanism is "N" (a state whose settings cannot be read is left out).
    QStringList ufsDesabilitadas();

    //! True when the period's identification has no CNPJ.
    bool semCNPJ();
    //! The warning shown then.
    static QString avisoSemCNPJ();

    //! Reloads the states (cdsMovimentoSubstitutoGNRE, in edit state when it has rows), the
    //! period's batches (cdsLote) and guides (cdsGuia). Raises.
    void carrega();
    TBotoesGNRE botoes();

    //! Toggles the selection of the states grid's current row.
    void alternaSelecao();
    //! The states selected, in grid order.
    QStringList ufsSelecionadas();

    //! The value of a state's guide: for the own state the period's DA total plus its ST total of
    //! the state, nulls read as 0; for another state its ST total.
    double valorUF(const QString &pUF, bool pOrigem);

    //! Empty when the typed payment date ("dd/mm/yyyy", blanks for the mask's empty places) is
    //! usable on pHoje, else the message.
    static QString validaDataPagamento(const QString &pTexto, const QDate &pHoje);

    //! Writes a batch at 888 with one guide in 8 per selected state, all in one transaction;
    //! returns the batch code. Raises (nothing written) on any failure.
    int geraLote(const QDate &pPagamento);

    //! True when a batch of the period waits at reception code 100.
    bool loteEmProcessamento();

    //! Downloads the PDF of the batch into Dados/GuiasGNRE (kept only when the body is a PDF).
    TDownloadGNRE baixa(int pLote);
    //! The file of a batch's PDF ("" when the batch has no receipt).
    QString arquivoGuia(int pLote);
    //! The status text of a failed download.
    static QString textoStatusHttp(long pStatus);

    //! Removes a batch with its guides and reasons in a transaction of its own. Raises.
    void excluiLote(int pLote);

    //! True when the state's settings allow editing the guide's value.
    bool podeEditarValor(const QString &pUF);
    //! Reads a value typed as "\d{1,10},\d{0,2}"; false when it is not one.
    static bool leValor(const QString &pTexto, qint64 &pCentavos);
    //! Stores a guide's new value. Raises EConvertError for an unreadable value.
    void gravaValor(int pGuia, const QString &pTexto);

    //! The rejection reasons of a guide.
    std::vector<TMotivoGNRE> motivos(int pLote, int pGuia);
    //! The CSV of the reasons: the header and one line per reason, each value followed by ";".
    static QByteArray csvMotivos(const std::vector<TMotivoGNRE> &pMotivos);

    //! The portal link of SP or RJ from the settings (section GNRE, keys PORTAL_SP and PORTAL_RJ);
    //! empty when not set or not https.
    static QString enderecoPortal(const QString &pUF);

private:
    std::unique_ptr<TConfiguracaoUF> configuracao(const QString &pUF);

    TDM &m_dm;
    TDMConsultasPesquisa &m_consultas;
};

} // namespace tavir
