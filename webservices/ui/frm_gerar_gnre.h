#pragma once

#include "forms/framework/frm_gen_form_man.h"
#include "webservices/gnre/guias_gnre.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tavir {

class TDM;
class TDMConsultasPesquisa;
struct TQuadroDocumento;
template <typename TLinha> class TModeloListaMarcada;

//! A row of the states grid.
struct TLinhaUFGNRE
{
    bool selecionada = false;
    QString uf;
    QString valor;
};

//! "Inserir Data de Pagamento": the payment date of a new batch.
class TfrmPopupNovaGNRE : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPopupNovaGNRE(QWidget *pPai = nullptr);
    QLineEdit *edtData = nullptr;
    QPushButton *btnConfirmar = nullptr;
    //! The date confirmed ("dd/mm/yyyy"); empty when the window was closed another way.
    QString DataPagamento;
    //! Checks the typed date against today; accepts or says why not (title "Erro").
    void btnConfirmarClick();
    //! The date asked modally; empty when none was confirmed.
    static QString pedeData(QWidget *pPai);
};

//! "Situação de Envio GNRE": the status lines of the last run.
class TFrmStatusLotesEnviadosGNRE : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmStatusLotesEnviadosGNRE(QWidget *pPai = nullptr);
    QPlainTextEdit *mmStatus = nullptr;
    QStringList StatusLotesEnviados;

protected:
    void showEvent(QShowEvent *e) override;
};

//! "Apresentação detalhada dos motivos da rejeição": one window at a time, shown without waiting
//! while every other window of the program is disabled.
class TfrmMsgEsperaMotivoRejeicao : public QDialog
{
    Q_OBJECT
public:
    static void ShowMsgDetalhada(TGuiasGNRE &pGuias, int Cod_Mov, int Cod_Lote, int Cod_Guia);
    static void HideMsgDetalhada();
    static TfrmMsgEsperaMotivoRejeicao *Instancia();
    //! The file chosen for the CSV; by default a save dialog.
    static std::function<QString(QWidget *pPai)> &EscolheArquivoCSV();

    QTableWidget *grdMotivos = nullptr;
    QPushButton *btnExportar = nullptr, *btnFechar = nullptr;
    int Movimento = 0, Lote = 0, Guia = 0;

    void btnExportarClick();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    explicit TfrmMsgEsperaMotivoRejeicao(TGuiasGNRE &pGuias);
    void recarrega();
    TGuiasGNRE &m_guias;
    std::vector<TMotivoGNRE> m_motivos;
};

//! A value prompt with a pattern the text must follow.
class TfrmDlgInsert : public QDialog
{
    Q_OBJECT
public:
    //! The typed value on "Ok"; valorPadrao when closed otherwise.
    static QString RetornarValor(const QString &Mensagem, const QString &valorPadrao, const QString &Mascara = QString());
    //! Answers in place of the window (tests and automatic runs); none: the window is shown.
    static std::function<QString(const QString &pMensagem, const QString &pPadrao, const QString &pMascara)> &Respondedor();

    explicit TfrmDlgInsert(QWidget *pPai = nullptr);
    QLabel *lblMensagem = nullptr;
    QLineEdit *edtValor = nullptr;
    QPushButton *btnOk = nullptr;
};

//! "Encerrar \ Gerar GNRE": the states to which ICMS is due, the batches of guides made for them,
//! their transmission, processing, PDF and rejection reasons.
class TFrmGerarGNRE : public TFrmGenFormMan
{
    Q_OBJECT
public:
    TFrmGerarGNRE(TDM &pDM, TDMConsultasPesquisa &pConsultas, QWidget *pPai = nullptr);
    ~TFrmGerarGNRE() override;

    //! Opens a file or address with the desktop's program; by default QDesktopServices.
    static std::function<bool(const QString &pEndereco)> &AbrirNoDesktop();
    //! Asks for the payment date; by default TfrmPopupNovaGNRE.
    std::function<QString()> PedeDataPagamento;
    //! Shows the status window with the lines; by default modally.
    std::function<void(TFrmStatusLotesEnviadosGNRE &pJanela)> MostraStatus;
    //! After a download: the file to open from the folder (empty: none); by default a file dialog.
    std::function<QString(const QString &pPasta, const QString &pArquivo)> EscolhePdf;

    TGuiasGNRE &Guias() noexcept { return m_guias; }
    //! Keeps a query module made for this form (when the program has none) for its lifetime.
    void adotaConsultas(std::unique_ptr<TDMConsultasPesquisa> pConsultas);

    // The window's parts.
    QTableView *grdUFs = nullptr;
    QTreeWidget *grdGuias = nullptr;
    std::unique_ptr<TQuadroDocumento> Documento;
    QLabel *lblUFsDesabilitadas = nullptr, *lblPassos = nullptr, *lblAviso = nullptr, *lblLinkSP = nullptr, *lblLinkRJ = nullptr;
    QAction *NavItemGerarArquivo = nullptr, *NavItemTransmitir = nullptr, *NavItemBaixar = nullptr, *NavItemExcluirLote = nullptr;
    QTimer TimerConsultaGNRE;
    QStringList lStatusLotesEnviados;
    QString dataPagamento;
    std::unique_ptr<TFrmStatusLotesEnviadosGNRE> StatusLotes;

    void FormShow();
    void NavItemGerarArquivoClick();
    void NavItemTransmitirClick();
    void TimerConsultaGNRETimer();
    void NavItemBaixarClick();
    void NavItemExcluirLoteClick();
    //! The check box of the focused state.
    void alternaSelecao(int pLinha);
    //! A click on a guide's cell (the value cell edits when allowed).
    void cliqueGuia(QTreeWidgetItem *pItem, int pColuna);
    //! A double click on a guide (its rejection reasons).
    void duploCliqueGuia(QTreeWidgetItem *pItem, int pColuna);
    //! Loads the screen and sets the buttons.
    void recarrega();
    //! The batch and guide of the focused row (0 when none).
    int loteFocado() const;
    int guiaFocada() const;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void preencheUFs();
    void preencheGuias();
    void regulaBotoes();
    void mostraStatus();
    void habilita(bool pSim);
    //! False (after the warning) when the period has no CNPJ.
    bool primeiraPintura();

    std::unique_ptr<TDMConsultasPesquisa> m_consultasProprias;
    TDM &m_dm;
    TDMConsultasPesquisa &m_consultas;
    TGuiasGNRE m_guias;
    TModeloListaMarcada<TLinhaUFGNRE> *m_modeloUFs = nullptr;
    TClientDataSet m_semTabela{QStringLiteral("cdsFrmGerarGNRE")};
    bool m_verificouCNPJ = false;
};

} // namespace tavir
