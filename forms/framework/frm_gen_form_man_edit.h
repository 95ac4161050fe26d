#pragma once

#include "forms/framework/frm_gen_form_man.h"
#include "platform/dataset/client_data_set.h"

#include <QStringList>

#include <array>
#include <memory>

class QGroupBox;
class QTableView;
class QTextEdit;

namespace tavir {

class TCondicao;
class TGenericContextoValidacao;
class TRegistroZET;
class TRegra;
class TValidadorZET;
struct TValor;

//! The operations of the edit forms that descendants override (the chain's own slots).
class TInterfaceEdicao
{
public:
    virtual ~TInterfaceEdicao() = default;
    virtual QString ResgataValor(QObject *Sender, TField *Field, TStructEDMascara &EDMascara) = 0;
    virtual bool CarregaCriticas() = 0;
    //! The record id and short description of a field of the entry's table; raises for a field
    //! the layout does not have.
    virtual void RecuperaDadosCampo(const QString &pNomeCampo, QString &pIdRegistro, QString &pDescricao) = 0;
    virtual bool ValidaRegistroEmEdicao() = 0;
    virtual void AdicionaCritica(const QString &pDescricaoCampo, const QString &pMensagem) = 0;
};

//! What an edit form adds to a maintenance form, shared by the plain and the paged edit forms:
//! the further data pages and their Alt keys, the validation of the edited record with its page
//! of critiques, the profile and marker tags of the controls, the record label and the
//! key-existence query.
class TRecursosEdicao
{
public:
    TRecursosEdicao(TFrmGenFormMan &pForm, TInterfaceEdicao &pEdicao);
    ~TRecursosEdicao();
    TRecursosEdicao(const TRecursosEdicao &) = delete;
    TRecursosEdicao &operator=(const TRecursosEdicao &) = delete;

    //! The further data pages "Dados&1" ... "Dados&7", tabs hidden until a descendant fills them.
    std::array<QWidget *, 7> TshDadosN{};
    QWidget *TshErrosValidacao = nullptr;
    QTableView *cxGridCriticas = nullptr;
    QTextEdit *memDetalhes = nullptr;
    QLabel *TcxLabelRecno = nullptr;
    //! The critiques shown: linha, mensagem, registro, campo, indiceCritica.
    TClientDataSet dmCriticas{QStringLiteral("dmCriticas")};
    TDataSource dsCriticas;
    std::unique_ptr<TValidadorZET> ValidadorZET;

    //! One entry per page: its accelerator in upper case, or a blank.
    QStringList PageCtrlKey;
    QString FiltroOriginal;
    bool TemFiltroOriginal = false;
    //! The open period's profile bit for the entry's direction, and its marker bits.
    int Perfil = 0;
    int Marcador = 0;
    //! The record label is kept by the paging steps (the paged form), not by the record moves.
    bool RotuloPelaPaginacao = false;

    //! The profile mask of a control's tag (remainder by 2^18, with the tag's sign).
    static int mascaraPerfil(int pTag) noexcept { return pTag % 262144; }
    //! The marker mask of a tag (quotient by 2^18, toward zero).
    static int mascaraMarcador(int pTag) noexcept { return pTag / 262144; }
    //! The trimmed description; after a leading "#" at most 100 characters; cut before the first "|".
    static QString LimpaDescricaoCampo(const QString &pTexto);
    //! Whether a critique of that line belongs to the edited document's lines.
    static bool criticaNoDocumento(qint64 pLinha, qint64 pInicio, qint64 pFim) noexcept;

    void FormCreate();
    //! The first steps of the form's show (move to the first row, data page, profile).
    void FormShow();
    //! The first paint: the dataset's filter is remembered, the profile configured.
    void FormPaint();
    //! Puts back the filter the dataset had at the first paint.
    void FormClose();
    //! The Alt keys of the pages and the diagnostic keys; true when the key was consumed.
    bool FormKeyDown(QKeyEvent *e);
    //! Leaving the last editor of a page with Tab or Enter moves to the next visible page.
    void OnExitNextPage(int pUltimaTecla);
    //! The record label of the search page.
    void dtsGenericoDataChange();
    //! The entry and the editing state: the data page, the profile.
    void antesStateChange();
    void depoisStateChange();

    //! The standard validation of the edited record.
    bool ValidaRegistroEmEdicaoPadrao(const std::function<bool()> &pVerificaCds = {},
                                      const std::function<void(TGenericContextoValidacao &, const QString &)> &pPrepara = {});
    bool CarregaCriticasPadrao();
    void AdicionaCriticaPadrao(const QString &pDescricaoCampo, const QString &pMensagem);
    void RecuperaDadosCampoPadrao(const QString &pNomeCampo, QString &pIdRegistro, QString &pDescricao);
    QString ResgataValorPadrao(QObject *Sender, TField *Field, TStructEDMascara &EDMascara);
    //! Empties the critiques without refreshing the details.
    void ReabreCriticas();
    //! Empty lookup combos over a required field or one that holds a value become critiques.
    bool ValidaListasValores();
    void dmCriticasAfterScroll();
    //! Shows the warning and the page of critiques when there are any; false then. An empty
    //! pAviso shows the standard warning.
    bool mostraCriticas(const QString &pAviso = {});

    void ConfiguraPerfil();
    bool ConfiguraVisibilidadeAba(QWidget *Aba);
    bool ConfiguraVisibilidadeGrupo(QGroupBox *Grupo);

    //! True when table pTabela has a row of period pMovimento whose pCampo is pCodigo; table and
    //! column are the calling form's, checked against the database before they enter the query.
    bool ExisteRegistro(const QString &pTabela, const QString &pCampo, const QString &pCodigo, const QString &pMovimento);
    //! The support text of the entry (Ctrl+Shift+End).
    QString mensagemDiagnostico() const;

    //! Validator hooks.
    void ValidadorZETExecutaRegraValidacao(TRegistroZET *pRegistro, TCampoZET *pCampo, TCondicao *pCondicao,
                                           TRegra *pRegra, bool &pExecutaRegra);
    void ValidadorZETRecuperaDadosAplicacao(const QString &pNomeDados, const QString &pParametros, TValor &pValor);

    //! The validation context of the main data module (tests set their own), or null.
    TGenericContextoValidacao *contextoValidacao() const;
    TGenericContextoValidacao *ContextoValidacaoProprio = nullptr;
    //! The layout context the validation runs over (the main data module's unless set).
    TContextoZET *contextoLeiaute() const;
    TContextoZET *ContextoLeiauteProprio = nullptr;

private:
    bool editando() const;
    void lePageCtrlKey();
    TFrmGenFormMan &m_form;
    TInterfaceEdicao &m_edicao;
};

//! The edit form of one record of a layout table: further data pages, validation of the record
//! before it is confirmed (only the findings of the document's own lines are listed), controls
//! enabled by the period's profile and markers.
class TFrmGenFormManEdit : public TFrmGenFormMan, public TInterfaceEdicao
{
    Q_OBJECT
public:
    explicit TFrmGenFormManEdit(QWidget *pPai = nullptr);
    ~TFrmGenFormManEdit() override;

    TRecursosEdicao Edicao;

    QString ResgataValor(QObject *Sender, TField *Field, TStructEDMascara &EDMascara) override;
    bool CarregaCriticas() override;
    void RecuperaDadosCampo(const QString &pNomeCampo, QString &pIdRegistro, QString &pDescricao) override;
    bool ValidaRegistroEmEdicao() override;
    void AdicionaCritica(const QString &pDescricaoCampo, const QString &pMensagem) override;

    bool ConfirmaRegistro() override;
    void NavItemCancelarClick() override;
    void NavItemPesquisarClick() override;
    void dtsGenericoStateChange() override;
    virtual void dtsGenericoDataChange(TField *Field);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
};

//! The confirmation of an edit form: validation first, then the base's post; an error becomes a
//! message and a record that was not posted.
bool confirmaComValidacao(TFrmGenFormMan &pForm, TRecursosEdicao &pEdicao, TInterfaceEdicao &pInterface,
                          const std::function<bool()> &pConfirmaBase);

} // namespace tavir
