#pragma once

#include "database/datamodules/dm.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace tavir {

class TDBEdit;
class TDMCombos;
class TDataSetTableModel;

//! A taxpayer's registration data as downloaded from the registry service: the taxpayer part and
//! the accountant part, by the register's column names.
struct TDadosCadastraisBaixados
{
    std::vector<std::pair<QString, FbValue>> Contribuinte;
    std::vector<std::pair<QString, FbValue>> Contador;
};

//! The block of one federative unit on the page of registrations in other states.
struct TBlocoUF
{
    QString uf;
    QGroupBox *grp = nullptr;
    QCheckBox *chk = nullptr;
    QLineEdit *dbEdt = nullptr;
    QLineEdit *dbEdtLogin = nullptr;
    QLineEdit *dbEdtSenha = nullptr;
    //! The password editor shows the placeholder of a stored password, untouched.
    bool senhaGuardada = false;
};

//! The taxpayer register: taxpayers with their accountant, profiles and registrations in other
//! states, over the shared datasets of the main data module.
class TfrmContribuinte : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    //! Over the started main data module and the lookup lists (may be null: no list checks).
    explicit TfrmContribuinte(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmContribuinte() override;

    //! What the password editor shows while a password is stored.
    static const QString kSenhaGuardada;
    //! The 27 units in the order of their full names (Acre ... Tocantins).
    static const QStringList &UFsPorNome();
    //! The identification mechanism of a unit ("C", "L", "N"); set by the program from the state
    //! settings. Without it every unit is "N".
    static std::function<QString(const QString &pUF)> &MecanismoIdentificacao();
    //! The clear password of a stored SENHA_UF (protected, or clear from an older version); the
    //! one place where it is deciphered, for the transmission.
    static QString senhaUFDecifrada(const QString &pArmazenada);

    // --- Pages and editors -----------------------------------------------------------------------
    QWidget *TshResponsaveis = nullptr, *TshContabilistas = nullptr, *TshInscricoes = nullptr;
    TDataSource DtsContador;
    TDataSource DtsPerfil;
    TDBEdit *edtNOME_EMPR, *edtFANTASIA, *edtCNPJ, *edtCPF, *edtIE, *edtIM, *edtNIRE, *edtSUFRAMA, *edtUF, *edtCOD_MUN,
        *edtPAIS, *edtENDE, *edtNUM, *edtCOMPL, *edtBAIRRO, *edtCP, *edtFONE, *edtFAX, *edtIND_PETR, *edtIND_IMUN;
    TDBEdit *edtNOME_RESP, *edtCPF_RESP, *edtEMAIL, *edtCOD_ASSIN;
    TDBEdit *edtContNOME, *edtContCPF, *edtContCNPJ, *edtContCRC, *edtContCOD_ASSIN, *edtContEMAIL, *edtContENDERECO,
        *edtContNUM, *edtContCOMPL, *edtContBAIRRO, *edtContCP, *edtContFONE, *edtContFAX, *edtContUF, *edtContCOD_MUN;
    //! The postal-code editors: stored on leaving (empty: null), checked by their typed text.
    QLineEdit *edtCEP, *edtCEP_CP, *edtContCEP, *edtContCEP_CP;
    QTableView *grdPerfil = nullptr;
    QPushButton *btnNovoPerfil = nullptr, *btnAtualizarPerfil = nullptr;
    QGroupBox *grpInscricoes = nullptr;
    std::vector<TBlocoUF> Blocos;

    //! The form's own dataset of the current taxpayer's registrations in other states.
    TClientDataSet &cdsINSCRICOESSUBSTITUTAS() noexcept { return m_inscricoes.cds; }
    bool ManutencaoValida() const noexcept { return fManutencaoValida; }
    bool ContadorPreenchido() const noexcept { return m_contadorPreenchido; }
    //! The critiques of the last check, as (field, message).
    std::vector<std::pair<QString, QString>> Criticas() const;
    //! The block of a unit, or null.
    TBlocoUF *bloco(const QString &pUF);

    // --- Actions ---------------------------------------------------------------------------------
    void NavItemNovoClick() override;
    void NavItemAlterarClick() override;
    void NavItemExcluirClick() override;
    void NavItemConfirmarClick() override;
    void NavItemCancelarClick() override;
    void NavItemPesquisarClick() override;
    void NavItemFecharClick() override;
    void dtsGenericoStateChange() override;
    bool ValidaRegistroEmEdicao() override { return true; }

    //! The register's own check of the row being confirmed; false with the critiques listed.
    bool ValidaCadastroContribuinte();
    //! Leaving the UF editor: its unit collapsed on the other-state page, the municipality
    //! cleared when the UF changed.
    void edtUFExit();
    //! Leaving the accountant's UF editor: its municipality cleared when the UF changed.
    void edtContUFExit();
    //! Leaving NIRE: every blank removed.
    void edtNIREExit();
    //! Stores the postal-code editors' texts into their fields (empty: null).
    void gravaCEPs();
    //! "&Novo Perfil": asks the fiscal period and writes the month's STDA profile with the taxpayer.
    void btnNovoPerfilClick();
    //! Starts a new taxpayer filled from downloaded registration data.
    void preencheDadosBaixados(const TDadosCadastraisBaixados &pDados);
    //! Chooses the first page by the menu code that opened the register.
    void aplicaCodigoMenu(int pCodigo);

    // --- Registrations in other states -----------------------------------------------------------
    void chkClick(QCheckBox *Sender);
    void chkClickUF(const QString &uf, bool ForcarFalso);
    void ocultaUFPropria(const QString &uf, bool todas);
    void carregaInscricoesSubstitutas();
    void gravaInscricoesSubstitutas();
    void validaInscricoesSubstitutas();
    //! The IE editors refuse letters.
    static bool teclaAceitaNaIE(QChar pTecla);

    //! Asks the fiscal period of "&Novo Perfil" (MMYYYY, empty when cancelled); tests replace it.
    static std::function<QString(QWidget *)> &PerguntaPeriodoNovoPerfil();
    //! Called before each statement of the deletion (tests make one fail).
    std::function<void(const QString &pTabela)> AntesDeExcluir;
    //! Today's date (tests fix it).
    std::function<QDate()> Hoje;

    // --- Class services ---------------------------------------------------------------------------
    static bool verificarCFOPPreponderante(TDM &pDM, const QString &pInscEstadual);
    static bool verificarDadosGrafica(TDM &pDM, const QString &pInscEstadual);
    static bool carregaGerMidia(TDM &pDM, const QString &pInscricao, const QString &pPeriodo, const QString &pPathPKCS7,
                                QString &pMsgErro);
    static void LimpaIni(const QString &pNomeArquivoIni);
    static void AdicionarCRCIni(const QString &pNomeArquivoIni);
    static bool ChecaCRCArqIni(const QString &pNomeArquivoIni);

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    //! Any new or edited taxpayer is pending: its accountant and profile rows change beside it.
    bool temAlteracaoPendente() const override;
    //! The register's own question before a pending taxpayer would be dropped.
    TRespostaMensagem perguntaRegistroPendente() override;

private:
    void criaPaginas();
    void criaPaginaInscricoes();
    void PgcPageChange();
    void mostraCEPs();
    void critica(const QString &pCampo, const QString &pMensagem);
    bool editando() const;
    bool ufNaLista(const QString &pUF, bool pSo27) const;
    bool municipioNaLista(const QString &pUF, const QString &pCodigo) const;
    bool funcaoNaLista(const QString &pCodigo);
    void reabreInscricoes();
    void reabrePerfil();
    //! The STDA profile of the month starting pInicio, on the covering row of the profile dataset
    //! or on a new one; saved with the taxpayer.
    void perfilSTDADoMes(QDate pInicio);
    //! Saves taxpayer, profiles, accountant and other-state rows in one transaction.
    bool gravaTudo();
    //! Deletes the taxpayer, its "N" periods and everything of theirs in one transaction.
    void excluiComPeriodosNovos(int pContribuinte, const std::vector<int> &pPeriodos);
    QDate hoje() const;

    TDM &m_dm;
    TDMCombos *m_combos;
    TTrioDataSet m_inscricoes{QStringLiteral("INSCRICOESSUBSTITUTAS")};
    TDataSetTableModel *m_modeloPerfil = nullptr;
    bool fManutencaoValida = false;
    bool m_contadorPreenchido = false;
    bool m_ieFake = false;
    QString UFAnt, UFAnt2;
    FbValue m_movimentoAoMostrar;
    int m_codigoMenu = 0;
    bool m_carregando = false;
};

//! The dialog that asks the fiscal period of a new profile.
class TfrmPopupNovoPerfil : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPopupNovoPerfil(QWidget *pPai = nullptr);
    QLineEdit *edtPeriodo = nullptr;
    QPushButton *btnCarregarPerfil = nullptr;
    //! MMYYYY once a valid period was given; empty otherwise.
    QString Periodo;
    //! The check of the button: the message of a refused text, empty when accepted.
    static QString validaPeriodo(const QString &pTexto);
    void btnCarregarPerfilClick();
};

} // namespace tavir
