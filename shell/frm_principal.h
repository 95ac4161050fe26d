#pragma once

#include "forms/framework/colecao_forms.h"
#include "forms/framework/frm_gen_form.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class QDialog;
class QLabel;
class QPrinter;
class QTimer;

namespace tavir {

class TAcao;
struct TServicosAtualizacao;
struct TDadosCadastraisBaixados;
class TAppKeyEvent;
class TAvisoFecharComFormAberto;
class TBarraStatus;
class TDM;
class TInterfaceRegistro;
class TRibbon;
class TRibbonAba;
class TRibbonBotao;
class TRibbonGrupo;

//! The main window: the ribbon with every command as a menu code, the status bar, the panel
//! where menu screens dock, the first-show steps of the start-up, the question before the program
//! ends and the program-wide error handler.
class TFrmPrincipal : public QMainWindow
{
    Q_OBJECT
public:
    //! Over the main data module, already started. Without a catalogue the window registers its
    //! own. Runs FormCreate.
    explicit TFrmPrincipal(TDM &pDM, std::unique_ptr<TColecaoForms> pCatalogo = nullptr, QWidget *pPai = nullptr);
    ~TFrmPrincipal() override;

    //! Sets the process-wide formats, builds the catalogue and makes "Iniciar" the active tab.
    void FormCreate();
    //! The first show: open periods closed, settings read, caption, button states.
    void FormShow();
    //! Asks before the program ends; true when the window may close.
    bool FormCloseQuery();
    //! The close the system asks for (SIGTERM, an update): no question; the open period is
    //! closed as on a confirmed close. True when the window closed.
    bool fecharSemPerguntas();
    //! The program-wide error handler.
    void ApplicationEvents1Exception(QObject *Sender, const std::exception &E);
    //! The one-shot timer, about half a second after creation: the update question.
    void TimerAplicarCorTimer();
    //! Reloads the layout from the rules folder and rebuilds the caption; false when it does not
    //! load.
    bool AtualizarRegras();

    //! The handler of every coded button, action and menu-screen list item.
    void MenuClick(QObject *Sender);
    //! Shows the ribbon buttons the held period's obligation admits.
    void visibilidadeBotaoMenu();
    //! Closes the held period and puts the window in its no-period state; false when no period
    //! was held or its row is not found (no period is held afterwards all the same).
    bool FecharMovimento();
    //! Enables the ribbon for the open period (pMovAberto) or for none. A button that runs an
    //! action follows the action: the state goes to the action.
    void AtualizarMenuPeloMovimento(bool pMovAberto);
    //! The ribbon from the period engine's state for the period open now, with the buttons the
    //! period's obligation admits: what runs whenever the open period changes.
    void atualizaFitaPeloMovimento();
    //! The catalogue's add handler: obligations and profiles of an entry from its first record.
    void AddForm(TColecaoForms &pColecaoForms, TConfigForm &pConfigForm);
    //! Whether the entry is the right one to edit the record: reads its fields by name.
    void FiltroResgataForm(const TConfigForm &pForm, TInterfaceRegistro &pInterfaceRegistro, bool &pMatch);
    //! The same over a reader of the record's fields as text.
    void FiltroResgataForm(const TConfigForm &pForm, const std::function<QString(const QString &)> &pCampo, bool &pMatch);

    //! "Voltar": takes the top menu panel away.
    void qkbVoltarClick();
    //! Another tab: every menu panel taken away.
    void dxRibbonTabChanged();
    //! The three status panels' widths.
    void StatusBarPrincipalResize();
    //! Shows the printer setup; the printer chosen becomes the program's printer.
    void btnConfigurarImpressoraClick();
    //! Fetches a taxpayer's registration data and opens the taxpayer registry with it.
    void btnBaixarDadosCadastraisClick();
    //! "Gerar Midia RUX": the RUX media window, or the message that the installation has no RUX
    //! library.
    void btnGerarRUXClick();
    //! Opens the update form.
    void btnVerificarAtualizacaoClick();
    //! What the update check uses of this program (the database, the settings, the context).
    TServicosAtualizacao servicosAtualizacao();
    //! The taxpayer and accountant parts of a registration-data reply by the register's columns
    //! (blank values left out); the taxpayer's state is pUF unless the reply names one.
    static TDadosCadastraisBaixados dadosBaixados(const QString &pRetornoXML, const QString &pUF);
    //! "Atualizar tabelas": refused without an open period and for a period generated or
    //! transmitted for the taxpayer's UF; otherwise the list of other periods to copy from and
    //! the carry-over form, or a message when there is none.
    void btnAtualizarTabelasClick(QObject *Sender = nullptr);
    //! The about box.
    void actSobreExecute();
    //! Closes the window (which asks first).
    void actSairExecute();
    //! Puts the named menu screens on top of other windows, or back to normal windows.
    void AtivarStayOnTopFormsMenu();
    void DesativarStayOnTopFormsMenu();

    //! The caption: product name, file version, " - rgv " and the rules' version, " - ruf " and
    //! the state settings' version.
    QString textoCaption() const;
    //! The state-settings version as shown: a version without "." gets one after its first
    //! character ("15" is "1.5").
    static QString formataRuf(const QString &pVersao);
    //! The obligation of a period's letter: "A" to "S" and "X" stand for themselves, any other
    //! letter counts as ICMS ("D").
    static QChar obrigatoriedadeDaLetra(QChar pLetra);
    //! Sets every period stored as open ("A") to closed ("F").
    void fecharMovimentosAbertos();

    //! The main data module.
    TDM &dm() const noexcept { return m_dm; }
    //! The catalogue.
    TColecaoForms &ColecaoFormularios() const noexcept { return *m_catalogo; }
    TRibbon *dxRibbon;
    TBarraStatus *StatusBarPrincipal;
    //! The area of the data-entry forms; holds the menu panel.
    QWidget *pnlGenerico;
    QWidget *pnlExibirMenu;
    QLabel *Image1;
    //! The terminal keyboard of every window of the program, on while the window exists; the
    //! forms read the last key from it.
    TAppKeyEvent *AppKeyEvent;
    QTimer *TimerAplicarCor;

    //! The ribbon's buttons, by name.
    TRibbonBotao *botao(const QString &pNome) const;
    //! An action, by name.
    TAcao *acao(const QString &pNome) const;
    //! The ribbon's large buttons and the buttons kept off it, in creation order.
    const std::vector<TRibbonBotao *> &Botoes() const noexcept { return m_botoes; }
    //! The printer chosen in the printer setup.
    QPrinter &Impressora();

    //! Which placement rectangle AjustaForm computes.
    enum class TTipoForm { tfFormMenu = 0, tfFormDados = 1 };
    //! tfFormDados: stores pnlGenerico's bounds in screen coordinates, the right edge 10 pixels to
    //! the left, as the data-form rectangle the maintenance forms keep to. Answers the area they
    //! take. No form is placed on the menu rectangle, so tfFormMenu stores nothing.
    TAreaFormDados AjustaForm(TTipoForm tipoForm);
    //! The menu path of a menu code: the active tab, the menu screen's title, the group and the
    //! item, as the first open menu screen listing the code has them; empty when none lists it.
    QString obterCaminhoMenu(double idForm) const;

    //! Docks a menu screen's content panel on top of the menu panel stack.
    void acoplaPainelMenu(QWidget *pPainel);
    //! The content panels on the stack, bottom first.
    QList<QWidget *> PaineisMenu() const;

signals:
    //! The first show is over.
    void primeiraExibicaoConcluida();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    //! Shows a modal dialog; answers its result.
    virtual int executaModal(QDialog &pDialogo);
    //! The screen's size in pixels.
    virtual QSize tamanhoTela() const;

private:
    void constroiRibbon();
    void constroiBotoesForaRibbon();
    TRibbonBotao *novoBotao(TRibbonGrupo *pGrupo, const QString &pNome, const QString &pCaption, double pTag,
                            bool pGrande = true);
    TAcao *novaAcao(const QString &pNome, const QString &pCaption, double pTag);
    void conectaMenu(TRibbonBotao *pBotao);
    //! The button runs the action and takes its enabled state, now and whenever it changes.
    void ligaBotaoAcao(TRibbonBotao *pBotao, QAction *pAcao);
    void retiraPaineisMenu();
    bool verificaContribuinte(double pCodigo);
    void exibeRecibos(double pCodigo);
    void estadoStayOnTop(const QStringList &pNomes, bool pNoTopo);
    QString iniPrograma() const;

    TDM &m_dm;
    std::unique_ptr<TColecaoForms> m_catalogo;
    //! Tells why the close button waits while a form is open over the window.
    std::unique_ptr<TAvisoFecharComFormAberto> m_avisoFechar;
    std::unique_ptr<QPrinter> m_impressora;
    std::vector<TRibbonBotao *> m_botoes;
    std::vector<TAcao *> m_acoes;
    //! The docked panels, bottom first; a panel freed while docked drops out.
    QList<QPointer<QWidget>> m_paineis;
    //! Drops the panels freed while docked.
    void limpaPaineis();
    QAction *m_qkbVoltar = nullptr;
    bool m_mostrada = false;
    bool m_semPerguntas = false;
    //! Set by the period form's closing: a period without data hides the entries' group and
    //! "DeSTDA"; a DeSTDA period keeps "DeSTDA" shown whatever the entries' obligations.
    bool m_semLancamentos = false, m_stdaSempreVisivel = false;
    //! The main window's part of closing the period form, for the content of its row.
    void formMovimentoFechado(const QString &pConteudo);
    //! A refresh of the ribbon is queued (changes that come together refresh it once).
    std::shared_ptr<std::atomic<bool>> m_fitaPendente = std::make_shared<std::atomic<bool>>(false);
};

//! The application's title.
inline constexpr char16_t kTituloAplicacao[] = u"TAVIR - TAVIR";

} // namespace tavir
