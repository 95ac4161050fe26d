#pragma once

#include "forms/framework/frm_gen_form_man_edit.h"
#include "forms/framework/frm_pad_form_man_edit.h"

#include <QStringList>

#include <array>
#include <functional>

class QPushButton;
class QTableView;

namespace tavir {

class TSQLConnection;

//! The child area of an edit form with items and observations, shared by the plain and the paged
//! forms: up to eleven item tabs over the data module's child datasets, each opening its child's
//! catalogue entry, and the observation tab over the record's row of T116_OBSERVACAO.
class TRecursosItensObs
{
public:
    static constexpr int kItens = 11;
    //! pDataSet finds a dataset of the data module the form's datasets come from.
    TRecursosItensObs(TFrmGenFormMan &pForm, std::function<TDataSet *(const QString &)> pDataSet);
    ~TRecursosItensObs();
    TRecursosItensObs(const TRecursosItensObs &) = delete;
    TRecursosItensObs &operator=(const TRecursosItensObs &) = delete;

    QWidget *TshFilhos = nullptr;
    QWidget *PnlEdicaoFilhos = nullptr;
    QTabWidget *PgcFilhos = nullptr;
    std::array<QWidget *, kItens> TshItem{};
    QWidget *TshObs = nullptr;
    std::array<QTableView *, kItens> DbgTableItensView{};
    std::array<TDataSource, kItens> dtsItem;
    std::array<QPushButton *, kItens> BtnNovo{}, BtnAlterar{}, BtnExcluir{};
    //! The detail buttons of the item tabs, then the observation tab's.
    std::array<QPushButton *, kItens + 1> BtnDetalha{};
    QTableView *DbgTableItensObs = nullptr;
    TDataSource DtsObservacao;
    QPushButton *BtnNovoObs = nullptr, *BtnExcluirObs = nullptr;
    //! The query of the period's last observation code (parameter Movimento, column ULTIMO).
    QStringList memoSqlMaxCodObs;
    //! The observation dataset's command when the form was created.
    QString SqlDefaultObs;

    //! The first field whose upper-cased name contains "COD_INF_OBS"; empty without one.
    static QString RecuperaNomeCampoObs(const TDataSet *pDataSet);
    //! Whether an entry is offered to a profile letter and an obligation letter.
    static bool entradaAdmite(const TConfigForm &pEntrada, const QString &pPerfil, const QString &pObrigatoriedade);
    //! The next observation code of a period: the greatest code read as a number (left-padded to
    //! nine characters, every character that is not a digit read as "0") plus one; "1" for none.
    static QString proximoCodigoObs(TSQLConnection &pConexao, const QStringList &pSql, int pMovimento);
    //! The standard query of proximoCodigoObs.
    static QStringList sqlMaxCodObs();

    //! Whether the item tab of a child dataset shows for the open period's profile and obligation,
    //! judged by the child entry the tab opens (pFormFilho) when that entry edits this dataset,
    //! else by the first entry of the dataset: two entries sharing a dataset (109.01 and 110.01)
    //! each show their tab to their own obligations.
    bool ExibirGuiaFilhoPeloPerfil(TDataSet *pDataSet, double pFormFilho = 0) const;
    void FormCreate();
    void FormShow();
    void FormPaint();
    void FormClose();
    void PgcPagePageChanging();
    void dtsGenericoStateChange();
    void dtsItemStateChange(int pItem);
    void BtnNovo01Click(QPushButton *Sender);
    void BtnAlterar01Click(QPushButton *Sender);
    void BtnExcluir01Click();
    void AbrirCdsObservacao();
    void ConfiguraGridOBS(const std::function<void()> &pConfirma);
    void BtnNovoObsClick();
    void BtnExcluirObsClick();
    //! The observation register's numbering and the hand-back of the code to the calling record.
    void NavItemConfirmarClick(const std::function<void()> &pInherited);
    QString AutoIncrementoCodInfObs();
    void NavItemExcluirClick(const std::function<void()> &pInherited);
    //! Cancelling a new record drops the rows of every item dataset and its typed observation.
    void NavItemCancelarClick(const std::function<void()> &pInherited);
    void RestauraCdsObs();

    //! The observation dataset of the data module, or null.
    TClientDataSet *CdsObservacao() const;
    //! The connection of the observation statements (the main data module's unless set).
    TSQLConnection *conexao() const;
    TSQLConnection *ConexaoPropria = nullptr;
    //! The open period (the main data module's unless set).
    int movimento() const;
    int MovimentoProprio = -1;

private:
    //! The observation grid's columns follow each reload once connected.
    bool m_colunasObsLigadas = false;
    TDM *dm() const;
    bool editando() const;
    bool mostraObs() const;
    TField *campoObs() const;
    int itemAtivo() const;
    void abreFilho(const TConfigFilhos &pFilho, int pEstado, QPushButton *Sender);
    void excluiObservacao(const FbValue &pMovimento, const QString &pCodigo);
    TFrmGenFormMan &m_form;
    std::function<TDataSet *(const QString &)> m_dataSet;
    bool m_sqlGuardado = false;
};

//! The edit form of records that own item rows and an observation.
class TFrmGenFormManEditOBS : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    explicit TFrmGenFormManEditOBS(QWidget *pPai = nullptr);
    ~TFrmGenFormManEditOBS() override;

    TRecursosItensObs Itens;

    //! The data mode of item view pItem (1 to 9): grid mode unless a descendant says otherwise.
    virtual void AtivaModoGrade(int pItem, QTableView *pView);

    void NavItemExcluirClick() override;
    void NavItemConfirmarClick() override;
    void NavItemCancelarClick() override;
    void dtsGenericoStateChange() override;
    void dtsGenericoDataChange(TField *Field) override;
    void AplicaConfiguracoes() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
};

//! The paged edit form of records that own item rows and an observation; its child datasets and
//! observations come from the maintenance data module.
class TFrmPadFormManEditOBS : public TFrmPadFormManEdit
{
    Q_OBJECT
public:
    explicit TFrmPadFormManEditOBS(QWidget *pPai = nullptr);
    ~TFrmPadFormManEditOBS() override;

    TRecursosItensObs Itens;

    virtual void AtivaModoGrade(int pItem, QTableView *pView);

    void NavItemExcluirClick() override;
    void NavItemConfirmarClick() override;
    void NavItemCancelarClick() override;
    void dtsGenericoStateChange() override;
    void AplicaConfiguracoes() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
};

} // namespace tavir
