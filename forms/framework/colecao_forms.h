#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tavir {

class TColecaoForms;
class TDM;
class TDMCombos;
class TDataSet;
class TInterfaceRegistro;
class TfrmGenForm;

//! The taxpayer profiles an entry belongs to.
enum class TPerfilContribuinte {
    pcAll, pcICMS_Integral, pcICMS_Intermediario, pcSN, pcISS, pc1aV_Ent, pc1aV_Sai,
    pcCap_Ent, pcCap_Sai, pcImg_Ent, pcImg_Sai, pc2aV_Ent, pc2aV_Sai
};

//! A set of profiles, one bit per member.
class TPerfisContribuinte
{
public:
    TPerfisContribuinte() = default;
    TPerfisContribuinte(std::initializer_list<TPerfilContribuinte> pPerfis)
    {
        for (TPerfilContribuinte p : pPerfis)
            inclui(p);
    }
    void inclui(TPerfilContribuinte p) { m_bits |= 1u << static_cast<unsigned>(p); }
    bool contem(TPerfilContribuinte p) const { return (m_bits >> static_cast<unsigned>(p)) & 1u; }
    bool vazio() const { return m_bits == 0; }
    bool operator==(const TPerfisContribuinte &) const = default;

private:
    unsigned m_bits = 0;
};

enum class TEntradaSaida { esEntrada, esSaida, esAmbos };

//! The row a maintenance form locates when it shows.
struct TChaveBusca
{
    QString Campos;        //!< field names separated by ";"
    QVariantList Valores;  //!< one value per field
};

//! One tab of a parent entry.
struct TConfigFilhos
{
    int Sequencial = 0;
    double NumeroFormFilho = 0;
    QString NomeCdsFilho;
    QString TituloAba;
    //! "1" for a tab of at most one row, else the occurrence code of the child's record type.
    QString Cardinalidade;
};

//! One catalogue entry: which form opens, on which dataset, in which state and when.
class TConfigForm
{
public:
    explicit TConfigForm(TColecaoForms *AOwner);
    TConfigForm(TColecaoForms *AOwner, double NumItem);

    TColecaoForms *ColecaoForms() const noexcept { return m_owner; }

    double IDFormulario = 0;
    double IDFormularioAux = 0;
    QString TituloForm;
    //! The name of the form class the entry creates.
    QString FormClass;
    QPointer<QWidget> Form;
    QString NomeCDS;
    TDataSet *ClientCDS = nullptr;
    int EstadoCDS = 0;
    QStringList TiposRegistro;
    bool MostrarObs = false;
    bool AbrirSobDemanda = true;
    bool ExecutarLocate = false;
    TChaveBusca ChaveBusca;
    bool TemFiltro = false;
    QString Filtros;
    bool EhFormFilho = false;
    QString NomeCDSPai;
    QStringList CamposRelacao;
    int QtdFilhos = 0;
    std::vector<TConfigFilhos> Filhos;
    bool ExigeMovimentoAberto = true;
    bool ExigeMovimentoDesbloqueado = false;
    bool CriticaMovimentoBloqueado = true;
    bool ExecCalculosAutomaticosAntesAbrir = false;
    //! The obligations under which the entry is offered, one letter each; "*" stands for all.
    QString Obrigatoriedades;
    TPerfisContribuinte Perfil;
    TEntradaSaida EhEntradaOuSaida = TEntradaSaida::esAmbos;
    //! The names of the main window's actions that call the entry.
    QStringList ItensChamadas;
    bool EhFormMenu = false;
    QString itemCaption;
    int itemImageIndex = 0;
    int itemExibeIndexAba = -1;
    bool MostrarBotaoCopiarChave = false;
    QVariant ValorChaveCopiada;
    QString NomeCampoChaveCopiar;
    bool ControlaFiltrosMemData = true;

    //! QtdFilhos := NumFilhos and Filhos resized to that many records.
    void PrepareFilhos(int NumFilhos);
    //! True when the obligation letter (or "*", every obligation) is in the set.
    bool admite(QChar pObrigatoriedade) const { return Obrigatoriedades.contains(pObrigatoriedade); }

private:
    TColecaoForms *m_owner;
};

//! The catalogue of every form of the program, by menu code, in registration order.
class TColecaoForms
{
public:
    using TOnAddForm = std::function<void(TColecaoForms &, TConfigForm &)>;
    using TOnFilterResgataForm = std::function<void(const TConfigForm &, TInterfaceRegistro &, bool &)>;
    using TFabricaForm = std::function<QWidget *(TConfigForm &)>;
    //! A form built over the catalogue's data module and filter combos.
    using TFabricaFormDM = std::function<QWidget *(TDM &, TDMCombos *)>;

    TColecaoForms();
    virtual ~TColecaoForms();
    TColecaoForms(const TColecaoForms &) = delete;
    TColecaoForms &operator=(const TColecaoForms &) = delete;

    //! The ids allowed for the open period, as whole-number texts.
    QStringList IdsFormulariosPerfil;

    void SetDM(TDM *Value) noexcept { m_dm = Value; }
    TDM *GetDM() const noexcept { return m_dm; }
    //! The lookup module whose list filters the maintenance forms keep (not owned), or null.
    void SetDMFiltro(TDMCombos *Value) noexcept { m_dmFiltro = Value; }
    TDMCombos *DMFiltro() const noexcept { return m_dmFiltro; }

    TOnAddForm OnAddForm;
    TOnFilterResgataForm OnFilterResgataForm;
    //! Docks a menu screen's panel into the main window.
    std::function<void(QWidget *)> AcoplaMenu;
    //! Runs a menu code as the main window's menu handler does.
    std::function<void(QObject *)> MenuClick;
    //! The ribbon's tab groups: hidden while a data form opens, then given back.
    std::function<bool()> GruposRibbonVisiveis;
    std::function<void(bool)> setGruposRibbonVisiveis;
    //! The menu path of a catalogue code, as the main window shows it; empty without a main window.
    std::function<QString(double)> ObterCaminhoMenu;
    //! The title chain of the open forms: the main window's caption first, then one entry per
    //! maintenance form shown with a title.
    QStringList ControleTitulos;
    //! Runs the pending automatic calculations; false keeps the form from showing.
    std::function<bool()> ExecutaCalculosAutomaticos;
    //! Runs the automatic calculations whatever the period's flag says.
    std::function<bool()> ExecutaCalculosAutomaticosForcados;

    //! Makes the form class named pClasse available to the entries that name it.
    void registraClasse(const QString &pClasse, TFabricaForm pFabrica);
    //! As registraClasse, the form built over the data module and filter combos of the entry's
    //! catalogue; no form when that catalogue has no data module.
    void registraClasseDM(const QString &pClasse, TFabricaFormDM pFabrica);
    bool classeRegistrada(const QString &pClasse) const { return m_fabricas.count(pClasse) != 0; }

    //! Appends the entry, then runs OnAddForm; answers the entry.
    TConfigForm &AdicionarForm(std::unique_ptr<TConfigForm> Form);
    //! The first entry with that id, or null.
    TConfigForm *ResgataForm(double NumItem) const;
    //! The first entry that edits the record (refined by OnFilterResgataForm), or null.
    TConfigForm *ResgataForm(TInterfaceRegistro &pInterfaceRegistro) const;
    TConfigForm *ResgataFormPorCds(const QString &NomeCds) const;
    QStringList ResgataControlesMenu(const QString &pPerfil, const QString &pObrigatoriedade) const;
    int ResgataIndice(double NumItem) const;
    void DeletaForm(double NumItem);
    //! Closes and frees the form of entry NumItem.
    virtual void DestroiFormulario(double NumItem);
    void SetaEstadoDataSet(int Indice, int Estado);
    const std::vector<std::unique_ptr<TConfigForm>> &Entradas() const noexcept { return m_lista; }

    //! Checks and binds the entry and makes sure its form exists; null when opening must stop.
    TConfigForm *PreparaAbrirForm(double NumItem, QObject *Sender);
    //! Opens entry NumItem; NumItemAux tells forms serving several codes which one opened them.
    virtual void AbrirForm(double NumItem, double NumItemAux, QObject *Sender, QWidget *Owner);
    //! Key picker: true when the user picked a value, which is then in ValorCampoChave.
    bool AbrirFormCopiaChave(double NumItem, QObject *Sender, const QString &NomeCampoChave, QVariant &ValorCampoChave,
                             int TipoOp, QStringList *ListaFiltro = nullptr);

    static TPerfilContribuinte ConverteStringToPerfil(const QString &pPerfil);
    static TEntradaSaida EhEntradaOuSaida(const QString &pPerfil);
    //! The obligation of a letter; an unknown letter is the ICMS obligation "D".
    static QChar ConverteStringToObrigatoriedade(const QString &pObrigatoriedade);
    //! The profile test of an entry.
    static bool PassaPerfil(const TConfigForm &pForm, const QString &pPerfil, const QString &pObrigatoriedade);
    void ControiListaIdsFormulariosPerfil(const QString &pPerfil, const QString &pObrigatoriedade);
    //! Shows or hides the menu items of a window by IdsFormulariosPerfil.
    void AtualizaControlesPerfil(QWidget *pFormulario);

    //! The open period's number (0 or less: none) and whether it is blocked.
    int movimentoAberto() const;
    bool movimentoBloqueado() const;

protected:
    //! Shows a form modally; answers its result.
    virtual int executa(QWidget &pForm);

private:
    QWidget *criaForm(TConfigForm &pEntrada);

    TDM *m_dm = nullptr;
    TDMCombos *m_dmFiltro = nullptr;
    std::vector<std::unique_ptr<TConfigForm>> m_lista;
    std::map<QString, TFabricaForm> m_fabricas;
};

} // namespace tavir
