#pragma once

#include "forms/framework/frm_gen_relatorio.h"
#include "platform/dataset/client_data_set.h"

#include <QString>

#include <functional>

class QLabel;
class QProgressBar;

namespace tavir {

class TContextoZET;
class TCriticasZET;
class TValidadorZET;

//! The version line of the critique reports: "v" + the program's version + " - rgv " + the
//! layout's version + " - ruf " + the state settings' version.
QString linhaVersaoCriticas(const QString &pVersaoRegras);
//! The font of the critique reports' pages.
TFonte fonteCriticas(double pPontos, bool pNegrito = false);

//! The critique report of a validation: the critiques copied into a print dataset (in memory,
//! never written beside the program), ordered by line, and
//! printed on A4 landscape pages under the header texts the caller gives.
class TrptCriticas : public TfrmGenRelatorioQR
{
    Q_OBJECT
public:
    explicit TrptCriticas(QWidget *pPai = nullptr);
    ~TrptCriticas() override;

    //! Shows the report over the validator's critiques and last validated file, modally; a
    //! screen title that is not blank becomes the window's caption and the report's title.
    static void apresentaCriticas(TValidadorZET *pValidador, const QString &pModulo, const QString &pPeridoFiscal,
                                  const QString &pTitulo, const QString &pContribuinte, const QString &pRazao,
                                  const QString &pIE, const QString &pTituloTela);
    //! The same over a critique list (its validator gives the file and the layout's version).
    static void apresentaCriticas(const TCriticasZET &pCriticas, const QString &pModulo, const QString &pPeridoFiscal,
                                  const QString &pTitulo, const QString &pContribuinte, const QString &pRazao,
                                  const QString &pIE, const QString &pTituloTela);
    //! Shows the window modally; tests replace it.
    static std::function<void(TrptCriticas &)> &Executa();
    //! Where a print file left in the program folder would be; one found there goes at closing.
    static QString arquivoDados();

    const TCriticasZET *fCriticas = nullptr;
    TContextoZET *fContexto = nullptr;
    QString PeriodoFiscal, Modulo, Arquivo, Titulo, Contribuinte, Razao, IE;
    int TipoCritica = 0;

    QLabel *lblMensagem = nullptr, *lblCriticas = nullptr;
    QProgressBar *pbProgresso = nullptr;
    //! The critiques as they are copied: TipoCritica, NumLinha, MensagemErro, TipoReg, Campo, Conteudo.
    TClientDataSet cdsCriticas{QStringLiteral("cdsCriticas")};
    //! The report's rows, read back from the file and ordered by NumLinha.
    TClientDataSet cdsRelatorio{QStringLiteral("cdsRelatorio")};

    //! Builds the print data (once, at the first paint); an error is shown as "Erro: " + message.
    void FormPaint();
    //! True once the print data is ready.
    bool Preparado() const noexcept { return m_preparado; }
    //! "v" + the program's version + " - rgv " + the layout's version + " - ruf " + the state
    //! settings' version.
    QString linhaVersao() const;
    //! Closes the datasets and deletes the print file; false (and a message) when it cannot.
    bool FormClose();

protected:
    void paintEvent(QPaintEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void montaRelatorio();
    bool m_pintado = false;
    bool m_preparado = false;
    //! While the rows are copied the window does not close.
    bool m_construindo = false;
};

} // namespace tavir
