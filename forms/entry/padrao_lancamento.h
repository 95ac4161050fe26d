#pragma once

// What every ledger entry form does the same way: the registry data shown beside a key, the
// operation of a CFOP, the key pickers of the registries, the Delete key and the typed keys of
// the key editors, the choice by menu code and the shared lookup lists it restricts and puts
// back as it found them.

#include "forms/entry/calculos/calculos_lancamento.h"

#include "forms/framework/frm_gen_form_man.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLineEdit;
class QTableView;
class QWidget;

namespace tavir {

class TDataSet;
class TDBEdit;
class TConfigForm;
class TDBLookupComboBox;
class TDM;
class TDMCombos;
class TField;
class TFrmGenFormMan;
class TMemData;

//! The read-only boxes of a document's participant.
struct TCaixasParticipante
{
    QLineEdit *txtNome = nullptr, *txtCNPJ = nullptr, *txtCPF = nullptr, *txtIE = nullptr, *txtUF = nullptr;
};

//! The shared steps of an entry form, over the form, the main data module and the lookup lists.
class TFrmGenFormManEditOBS;

class TPadraoLancamento
{
public:
    //! The CPF box's format and the IE box's mask for the home state.
    static inline const QString kMascaraCPF = QStringLiteral("999.999.999\\-99;0");
    static inline const QString kMascaraIEDV = QStringLiteral("9999999-99;0; ");

    TPadraoLancamento(TFrmGenFormMan &pForm, TDM &pDM, TDMCombos *pCombos);
    ~TPadraoLancamento();
    TPadraoLancamento(const TPadraoLancamento &) = delete;
    TPadraoLancamento &operator=(const TPadraoLancamento &) = delete;

    TDM &dm() const noexcept { return m_dm; }
    TDMCombos *combos() const noexcept { return m_combos; }
    //! A lookup list by name, or null: the form's own view of a list it restricts (registraLista);
    //! else the view of the nearest form under it that restricts it (a form opened from another,
    //! an item form or a dialog, sees the lists as the form that opened it restricted them);
    //! else the shared list.
    TMemData *lista(const QString &pNome) const;
    //! Binds a lookup combo to its editor definition ("LookUpCFOP"); false when there is none.
    bool ligaLookup(TDBLookupComboBox *pCombo, const QString &pDefinicao) const;
    //! Lifts the filter a form put on a list and binds the combo to its definition again (after
    //! Cancelar); nothing without the list or the lookups.
    void liberaLista(const QString &pLista, TDBLookupComboBox *pCombo, const QString &pDefinicao) const;

    // --- Shared lists ----------------------------------------------------------------------------
    //! A list the form will restrict: from now on the form reads, binds and restricts its own
    //! view of it (every row of the shared list), the shared list staying whole for the other
    //! forms; a form opened from one that has a view of the list works on that view. The view's
    //! state now is recorded.
    void registraLista(const QString &pNome);
    //! Puts the form's views back as they were when registered (when the form goes).
    void restauraListas() { m_restricoes.restaura(); }

    // --- Menu code -------------------------------------------------------------------------------
    //! The menu code the form was opened with; 0 without an entry.
    double codigoMenu() const;
    //! True when the form was opened with that whole code.
    bool codigo(int pCodigo) const;
    //! True when the form was opened with that child code (within 0.0001).
    bool codigoFilho(double pCodigo) const;

    // --- Companion display fields ----------------------------------------------------------------
    //! Fills the five boxes with the participant of the open period; a code empty or "0" empties
    //! them without asking the database.
    void AtualizarDadosParticipantes(const QString &pCodigo, const TCaixasParticipante &pCaixas);
    //! Fills the box with the description of the nature of operation of the open period.
    void AtualizarDescricaoNatureza(const QString &pCodigo, QLineEdit *pCaixa);
    //! Fills the box with the municipality's description from the municipality list.
    void AtualizarDescricaoMunicipio(const QString &pCodigo, QLineEdit *pCaixa, const QString &pLista = QStringLiteral("mdtMunicipio1"));
    //! The registry queries run so far (participants and natures).
    int ConsultasCadastro() const noexcept { return m_consultas; }
    //! The boxes read like the locked fields: the disabled text and background of pModelo.
    static void pintaCaixas(std::initializer_list<QLineEdit *> pCaixas, const QWidget *pModelo);
    //! The grid shows only the named fields, in that order; kept when its rows are reloaded.
    static void mostraColunas(QTableView *pGrade, const QStringList &pCampos);
    //! The grid's caption for a field's column, whether or not its dataset is open.
    static void tituloColuna(QTableView *pGrade, const QString &pCampo, const QString &pTitulo);
    //! The text a lookup list shows for a key, read from the whole list whatever its filter (a
    //! key it did not have is looked for again once, the list may have been filled since); empty
    //! for an unknown key.
    static std::function<QString(const QVariant &)> textoDaLista(TMemData *pLista, const QString &pChave, const QString &pExibido);
    //! A read-only column named pNome, captioned pTitulo, beside the grid's fields: the text of
    //! the field pCampo of each row through pTexto. mostraColunas places it by its name.
    static void colunaCalculada(QTableView *pGrade, const QString &pNome, const QString &pTitulo, const QString &pCampo,
                                std::function<QString(const QVariant &)> pTexto);

    //! A column of a grid: its field, its caption and, for a code, the lookup list and key column
    //! that give its meaning.
    struct TColunaCodigo
    {
        QString campo, titulo, lista, chave;
    };
    //! The grid shows those columns in that order under their captions; a code with a list reads
    //! "code - meaning" (the code alone when the list does not know it).
    void colunasComSignificado(QTableView *pGrade, const QList<TColunaCodigo> &pColunas) const;
    //! The columns of the ICMS apuração's adjustments (T386) and obligations (T387).
    static const QList<TColunaCodigo> &colunasAjustesICMS();
    static const QList<TColunaCodigo> &colunasObrigacoesICMS();

    //! The model's short name ("NF", "CT-e") of a model code, from the models' list; the code
    //! itself when the list does not know it.
    QString siglaModelo(const QString &pCodigo) const;
    //! The meaning of a code in a lookup list, read from the whole list; the code itself when the
    //! list does not know it.
    std::function<QString(const QString &)> significado(const QString &pLista, const QString &pChave,
                                                        const QString &pExibido = QStringLiteral("DESCRICAO")) const;
    //! The open period's participant of a code: 0 name, 1 CNPJ, 2 IE, 3 UF; read once until
    //! esqueceParticipantes.
    QString participante(const QString &pCodigo, int pQual) const;
    void esqueceParticipantes() const { m_participantesLidos = false; }
    //! The search grid's columns of a document: the model's short name, pAntes, the
    //! participant's name, CNPJ, IE and UF, pDepois (the participant read again when the grid is).
    void colunasPesquisaDocumento(const QString &pCampoModelo, const QStringList &pAntes, const QString &pCampoParticipante,
                                  const QList<TFrmGenFormMan::TColunaPesquisa> &pDepois);

    // --- Operation --------------------------------------------------------------------------------
    //! The document's operation from its first child row's CFOP, looked up in the whole CFOP
    //! list; none when the document has no child row or the list does not know the CFOP; a
    //! changed operation empties the nature. Only while the document is edited.
    void AtualizarCOP(TDataSet &pDocumento, TDataSet *pFilhos, const QString &pCampoCOP, const QString &pCampoNatureza,
                      const QString &pCampoCFOP);

    // --- Period ---------------------------------------------------------------------------------
    //! The open period's first day; invalid without an open period.
    QDate inicioPeriodo() const;
    //! The open period's fuel indicator (IND_PETR of its row); none when it has none.
    std::optional<int> indPetrPeriodo() const;

    //! The daily CFOP (column of the menu code, lancamento::colunaCFOPDiario) of pData into the
    //! edited dataset's field pCampo, the daily table read again; with pPrimeiroDia valid a date
    //! without row takes that day's. A date without CFOP leaves the field as it was; false then.
    bool aplicaCFOPDiario(const QDate &pData, const QString &pCampo, const QDate &pPrimeiroDia = {});

    // --- Save -------------------------------------------------------------------------------------
    //! The question of a document saved without partial value; true when the user answers Yes
    //! (the form then shows its first tab and starts a partial value).
    bool perguntaSemValoresParciais();

    // --- Apurações ---------------------------------------------------------------------------------
    //! The automatic calculations of pConfig's catalogue, run on an apuração form's first paint;
    //! A screen's title under its menu path ("path \\ screen"); the screen alone when the path is
    //! not known (the entry opened from the ribbon, no menu screen open).
    static QString tituloNoCaminho(const QString &pCaminho, const QString &pTela);
    //! false when they ran and gave up (the form then closes). True without a catalogue or hook.
    static bool calculosAutomaticosOk(const TConfigForm *pConfig);
    //! After the calculations, which close the module's datasets: the form's dataset and those of
    //! its item tabs open again, so what they wrote shows.
    static void reabreDepoisDosCalculos(TFrmGenFormManEditOBS &pForm);
    //! The save of an apuração as one write: pConfirma (the form's own save of its header), the
    //! period-apuração row pPeriodo when edited, the incentive marks and the calculation flag. A
    //! refused step rolls back what the transaction it opened holds.
    bool confirmaApuracao(TDataSet *pPeriodo, const std::function<bool()> &pConfirma);

    // --- Key editors ------------------------------------------------------------------------------
    //! Opens registry pRegistro as a key picker; true (the key in pValor) when one was picked.
    bool escolheChave(double pRegistro, int pTipoOp, const QString &pCampoChave, QString &pValor, QStringList *pFiltro = nullptr);
    //! Gives a key editor its picker button: the key picked is stored in the editor's field (the
    //! dataset being edited), then pDepois runs. pFiltro gives the filter list when set.
    void ligaSeletor(TDBEdit *pEditor, double pRegistro, int pTipoOp, const QString &pCampoChave,
                     std::function<QStringList()> pFiltro = {}, std::function<void()> pDepois = {});
    //! Delete in a key editor empties its field (when edited), then pDepois empties the boxes.
    void ligaTeclaDelete(TDBEdit *pEditor, std::function<void()> pDepois);
    //! A typed key is stored trimmed when the editor is left; a key the picker just stored is
    //! left as it came.
    void ligaChaveDigitada(TDBEdit *pEditor);

    //! The field of the edited dataset, or null.
    TField *campo(const QString &pNome) const;
    //! The trimmed text of a field of the edited dataset; empty when it is null or missing.
    QString texto(const QString &pNome) const;
    //! The edited dataset is in edit or insert state.
    bool editando() const;

private:
    //! The view of the list this form or the nearest form under it works on; null when none.
    TMemData *vista(const QString &pNome) const;

    TFrmGenFormMan &m_form;
    TDM &m_dm;
    TDMCombos *m_combos;
    //! The form's own views of the lists it restricts, by name; they live as long as the form.
    std::map<QString, std::unique_ptr<TMemData>> m_vistas;
    lancamento::TRestricoesListas m_restricoes;
    int m_consultas = 0;
    mutable QHash<QString, QStringList> m_participantes;
    mutable bool m_participantesLidos = false;
};

//! After a failed save whose posts wrote their rows as they went and whose transaction was rolled
//! back: the edits and cached changes of pDesfeitos are dropped, then pRelidos, in that order, read
//! again what the database holds (pAposReler is told of each, to find its row again). The caller
//! leaves edit mode and shows the error.
void devolveGravados(const QList<TDataSet *> &pDesfeitos, const QList<TDataSet *> &pRelidos,
                     const std::function<void(TDataSet &)> &pAposReler = {});

} // namespace tavir
