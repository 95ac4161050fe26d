#pragma once

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"
#include "periods/registros_periodo.h"

#include <QString>

#include <map>
#include <memory>

class QTabWidget;

namespace tavir {

class TColecaoForms;
class TDBEdit;
class TDBLookupComboBox;
class TDMCombos;
class TMemData;

//! What the registry forms of the open period share: the data module, the lookup lists and the
//! reference test of a code.
struct TApoioRegistro
{
    TDM &dm;
    TDMCombos *combos;
    TMemData *lista(const char *pNome) const;
    //! The form's own view of a shared list (every row of it, made at the first call), which the
    //! form may restrict without the other forms seeing it.
    TMemData *vista(const char *pNome);
    std::map<QString, std::unique_ptr<TMemData>> vistas{};
    //! True when a row of the open period refers to the code through one of the pairs.
    bool referenciado(std::span<const registros::TReferencia> pPares, const QString &pCodigo) const;
};

//! Natures of operation (record 0400): codes from the period's counter, a code a document uses
//! can be neither changed nor deleted.
class TfrmNaturezaOperacao : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    explicit TfrmNaturezaOperacao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);

    TDBEdit *dbeCodigo, *dbeDescricao;
    TDBLookupComboBox *dlcClasse;

    //! Moves the open period's nature counter up to pCodigo (and past the codes it holds).
    static void atualizaIncrementoNatureza(TDM &pDM, int pCodigo);

    void NavItemNovoClick() override;
    void NavItemAlterarClick() override;
    void NavItemConfirmarClick() override;
    void NavItemExcluirClick() override;
    //! The code the row had when editing began (trimmed); empty after Novo.
    const QString &CodigoAnterior() const noexcept { return m_codigoAnterior; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    TApoioRegistro m_apoio;
    QString m_codigoAnterior;
    //! The shared dataset's filter before the form narrowed it to a direction.
    QString m_filtroAnterior;
    bool m_filtradoAnterior = false, m_filtrou = false;
};

//! The period's accountant (record 0100).
class TfrmContabilista : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    explicit TfrmContabilista(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);

    TDBEdit *dbeNome, *dbeCNPJ, *dbeCPF, *dbeCRC, *dbeEmail, *dbeEnd, *dbeNum, *dbeCompl, *dbeBairro, *dbeCEP, *dbeCEPCP,
        *dbeCP, *dbeFone, *dbeFax, *dbeCodMun;
    TDBLookupComboBox *dlcCodAssin, *dlcUF;
    QWidget *TshEndereco = nullptr;

    void NavItemNovoClick() override;
    //! The edit command does nothing on this form.
    void NavItemAlterarClick() override {}
    //! Leaving the CRC editor: a filled CRC must start with the code of a UF other than "EX";
    //! false (after the message, the focus back on the editor) when it does not.
    bool dbeCRCExit();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    TApoioRegistro m_apoio;
};

//! The establishments of centralised bookkeeping (record 0020).
class TfrmEscrituracaoCentralizada : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    explicit TfrmEscrituracaoCentralizada(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);

    TDBEdit *dbeIndCentr, *dbeCNPJ, *dbeUF, *dbeIE, *dbeIM, *dbeNIRE;
    TDBLookupComboBox *dlcUF, *dlcMunicipio;

    //! Leaving the UF: the municipality list keeps the municipalities of the UF typed.
    void dbeUFExit();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    TApoioRegistro m_apoio;
};

//! The fiscal benefits (record 0025).
class TfrmBeneficioFiscal : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    explicit TfrmBeneficioFiscal(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    TDBEdit *dbeCodBfICMS, *dbeCodBfISS;
};

//! The items (records 0200 and 0215) with their previous codes and components on item tabs.
class TfrmProduto : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    explicit TfrmProduto(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);

    TDBEdit *dbeCodItem, *dbeDescrItem, *dbeCodGen, *dbeCodLst, *dbeCodItemANP, *dbeDtIni, *dbeDtFin;
    TDBLookupComboBox *dlcCodGen, *dlcCodLst;
    QWidget *TshANP = nullptr;

    void NavItemNovoClick() override;
    void NavItemAlterarClick() override;
    void NavItemConfirmarClick() override;
    void NavItemExcluirClick() override;
    //! A genre other than "0" (services) clears and disables the service code.
    void dbeCodGenChange();
    const QString &CodigoAnterior() const noexcept { return m_codigoAnterior; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    TApoioRegistro m_apoio;
    QString m_codigoAnterior;
};

//! A form whose end date must not come before its start date.
class TFrmPeriodoDatas : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    explicit TFrmPeriodoDatas(QWidget *pPai = nullptr);
    TDBEdit *dbeDataInicial = nullptr, *dbeDataFinal = nullptr;
    //! Leaving the end date: false (after the message, the focus back on it) when both dates
    //! read and the start comes after the end; an empty or unreadable date passes.
    bool dbeDataFinalExit();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
};

//! The item's previous codes (record 0205).
class TFrmProdutoAnterior : public TFrmPeriodoDatas
{
    Q_OBJECT
public:
    explicit TFrmProdutoAnterior(QWidget *pPai = nullptr);
    TDBEdit *dbeCodItemAnt, *dbeDescrItemAnt;
};

//! The components of a composite item (record 0210).
class TFrmProdutoComponente : public TFrmPeriodoDatas
{
    Q_OBJECT
public:
    explicit TFrmProdutoComponente(QWidget *pPai = nullptr);
    TDBEdit *dbeCodItemComp, *dbeQtdComp, *dbeUnidItem, *dbeUnidComp, *dbeIndAlt, *dbeTxAlt;
};

//! Makes the registry forms of the open period available to their catalogue entries.
void registraFormsRegistrosPeriodo(TColecaoForms &pColecao);

} // namespace tavir
