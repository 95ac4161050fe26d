#pragma once

#include "forms/framework/frm_gen_form_man_edit.h"
#include "periods/operacoes_movimento.h"

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;

namespace tavir {

class TDMConsultasPesquisa;

//! The signer's side of the signing link as the transmission form keeps it.
class TInfoAssinatura
{
public:
    TInfoAssinatura() = default;
    quint32 Msg = 0;
    quintptr Handle = 0;
    qint32 Info = 0;
    qint32 Result = 0;
    //! The signer's window, as announced by the link message.
    quintptr HandleAssinador = 0;
    bool ProcessoFinalizado = false;
    QString IdTransacao;
    QString CertificadoBase64;
    bool AssinaturaOk = false;
    QString MensagemFinal;
};

//! The state the period form shares with the period engine and the main window.
struct TEstadoMovimentoForm
{
    //! "Assinado: " and the signature time of the selected period's generation, or empty.
    QString textoAssinatura;
    //! Shown in status panel 2 when not empty.
    QString textoStatus2;
    //! The UF of the generation shown.
    QString ufGeracao;
    //! True for a period of the taxpayer's own UF.
    bool movimentoDaUFOrigem = false;
    //! The one signature-information record, while the transmission form exists (not owned).
    TInfoAssinatura *InfoAssinatura = nullptr;
};
//! The program's one copy.
TEstadoMovimentoForm &estadoMovimentoForm();

//! The deletion window: deletes one period showing its progress table by table, and cannot be
//! closed while it runs.
class TfrmExclusaoMovimento : public QDialog
{
    Q_OBJECT
public:
    TfrmExclusaoMovimento(TOperacoesMovimento &pMotor, int pMovimento, QWidget *pPai = nullptr);
    //! Deletes the period: in this window (shown modally) when no bar is given, else at once on
    //! the caller's bar and label. The error of the deletion reaches the caller.
    static void executar(TOperacoesMovimento &pMotor, int pMovimento, QProgressBar *BarraDeProgresso = nullptr,
                         QLabel *pProcessando = nullptr);

    QProgressBar *pbSituacao;
    QLabel *lblProcessando, *edtTempoInicio, *edtTempoFim, *edtTempoGasto;

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void exclui(QProgressBar *pBarra, QLabel *pRotulo);

    TOperacoesMovimento &m_motor;
    int fMovimento;
    bool flgFechar = false;
    QTimer *Timer;
    std::exception_ptr m_erro;
};

//! The period form: creating a period, the list of all periods grouped by taxpayer, opening,
//! closing, deleting and unlocking one, and the summary of its last generation.
class TfrmMovimento : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    //! Over the catalogue's data module; the search list is the query module's (the program's
    //! when none is given). The engine's clock and dialogs come from pAmbiente.
    explicit TfrmMovimento(QWidget *pPai = nullptr, TDMConsultasPesquisa *pConsultas = nullptr, TAmbienteMovimento pAmbiente = {});
    ~TfrmMovimento() override;

    // --- Editors of "Contribuinte / Período Fiscal" and "Escrituração" --------------------------
    QComboBox *dlcContribuinte;
    QLabel *lblCNPJ, *dbeCNPJ, *lblIE, *dbeIE;
    QLineEdit *dbePeriodoFiscal;
    QPushButton *btnObterPerfil;
    QComboBox *dlcObrigatoriedade;
    QLineEdit *dbeDocSubstituto;
    QComboBox *dlcDocSubstituto;
    QLineEdit *dbeComMovimento;
    QComboBox *dlcComMovimento;
    QPushButton *btnDesbloquear;
    // --- The generation summary ---------------------------------------------------------------
    QGroupBox *gbrGeracao;
    QLabel *lblDadosSoftware, *lblReciboProtocolo, *lblAssinatura, *lblSerieHash, *lblTransmissao;
    //! Tab "Geração/Transmissão": the selected period's generation, signature and transmission,
    //! one read-only editor per column, named by the column.
    QWidget *TshGeracaoTransmissao;
    QHash<QString, QLineEdit *> EditoresGeracao;
    // --- The list and the "Documento" items ---------------------------------------------------
    QTreeWidget *dbgPeriodos;
    QAction *NavItemFecharMovimento, *NavItemAbrirMovimento;

    //! The taxpayer's profile letters for the typed period.
    QString fPerfilContribuinte;

    // --- Creating a period ----------------------------------------------------------------------
    void NavItemNovoClick() override;
    void btnObterPerfilClick();
    bool validaContribuinteSelecionado();
    //! Checks the typed period; when valid loads the profile and the documents. True when valid.
    bool ValidaPeriodoFiscal();
    void carregaPerfilContribuinte(bool pMostraErro);
    bool ValidaRegistroEmEdicao() override;
    void NavItemConfirmarClick() override;
    bool naoExisteMovimentoIgual();
    //! Selects the taxpayer in the combo (its close-up and change events run).
    void selecionaContribuinte(int pContribuinte);

    // --- The list -------------------------------------------------------------------------------
    void NavItemAlterarClick() override;
    void NavItemCancelarClick() override;
    void NavItemExcluirClick() override;
    void NavItemPesquisarClick() override;
    void NavItemSelecionarClick() override;
    void NavItemFecharClick() override;
    //! What the wait window says at each step of opening a period.
    static const QString kEtapaVerificando, kEtapaPerfil, kEtapaAbrindo, kEtapaCfops, kEtapaTelas;
    void NavItemAbrirMovimentoClick();
    void NavItemFecharMovimentoClick();
    void btnDesbloquearClick();
    void AtualizarMenuPeloPerfil();
    void reposicionaMovimento();
    void reposicionaAposExclusao();
    void vinculaCamposConsulta();
    void exibeDadosGeracao();
    //! Item and button states for the search row.
    void DtsGenericoDataChange();
    void dtsGenericoStateChange() override;
    //! Moves the list to the period; false when it is not listed.
    bool localizaPeriodo(int pMovimento);
    //! The period selected in the list (0: none).
    int movimentoSelecionado() const;
    //! The search list.
    TClientDataSet &consulta() const;
    //! The engine the form runs its commands on.
    TOperacoesMovimento &motor();

    //! The slot the signing link calls with the window of the peer it has verified.
    void recebeJanelaAssinador(quintptr pJanela);

    //! Status panels 0 to 2 of the main window (texts; empty hides 1 and 2). The shell sets it.
    static std::function<void(const QString &, const QString &, const QString &)> &BarraStatus();
    //! The environment settings for Ctrl+Shift+Home: true when applied, with the profile
    //! letters for new taxpayers. The shell sets it.
    static std::function<bool(QWidget *, QString &)> &ConfiguracoesAmbiente();

    //! The main window's part of the period form (the shell sets them): on closing the form,
    //! with the content (COMMOVIMENTO) of the row it was on; after a period was opened, its
    //! ribbon tab; and the exit action shown and enabled when the menus follow a profile.
    struct TJanelaPrincipal
    {
        std::function<void(const QString &pConteudo)> FormFechado;
        std::function<void()> PeriodoAberto;
        std::function<void()> MostraSair;
        //! The main window, whose actions follow the opened period's profile.
        std::function<QWidget *()> Janela;
    };
    static TJanelaPrincipal &JanelaPrincipal();

    //! The profile letters of the taxpayer register's row covering the edited period; empty
    //! when it has none.
    QString perfilDoCadastro();

    //! The navigation group "Documento" (its items below it).
    QToolButton *GrpMovimento = nullptr;
    //! On a window lower than 560 pixels: the group "Documento" expanded or collapsed sets
    //! "Edição" and "Pesquisa" to the opposite state; either of those expanded collapses it.
    void GrpMovimentoExpanded(QToolButton *Sender);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    TDataSet *dataSetDaEntrada(const TConfigForm &pEntrada) override;

private:
    void criaEditores();
    //! Ctrl+Shift+Home: the environment settings while a period is edited; true when it was the key.
    bool atalhoConfiguracoes(QKeyEvent *e);
    void preencheContribuintes();
    void estadoEditoresInsercao();
    void escreveEditoresNoRegistro();
    void carregaListaDocumentos(const QString &pPerfis);
    void preencheListaCompleta();
    void recarregaLista(int pMovimento);
    void fechaPeriodoAberto();
    void atualizaStatus(int pMovimento);
    QString textoCampoConsulta(const char *pCampo) const;
    TDM &dmRef() const;

    TDMConsultasPesquisa *m_consultas;
    TAmbienteMovimento m_ambiente;
    std::optional<TOperacoesMovimento> m_motor;
    bool m_abrindo = false;
    bool m_carregandoLista = false;
    bool m_primeiraPintura = true;
};

} // namespace tavir
