#pragma once

#include "forms/entry/calculos/calculos_registros.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit.h"

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;

//! What the observation forms with a UF and a municipality share: the municipality list follows
//! the UF when the UF is left, and a UF changed while editing empties the municipality.
class TFrmObservacaoComUF : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TFrmObservacaoComUF(TDM &pDM, TDMCombos *pCombos, const char *pPrefixo, registros::TUFVazia pVazia, QWidget *pPai = nullptr);
    ~TFrmObservacaoComUF() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeUF = nullptr, *dbeCOD_MUN = nullptr;
    TDBLookupComboBox *dlcUF = nullptr, *dlcCOD_MUN = nullptr;
    QList<TDBEdit *> Campos;
    //! The UF the row had when its edit began, or when the municipality was last cleared.
    QString UFAnt;

    //! Leaving the UF: the municipality list of the UF typed, and the municipality checked.
    void UFExit();
    void dtsGenericoStateChange() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    //! Places the UF and municipality editors at row pLinha of the data page.
    void poeUFMunicipio(int pLinha, const QString &pRotuloUF);
    QString campo(const char *pSufixo) const { return m_prefixo + QLatin1String(pSufixo); }
    bool m_mostrado = false;

private:
    QString m_prefixo;
    registros::TUFVazia m_vazia;
};

//! A collection document an observation refers to (record 0460): an empty UF offers every
//! municipality.
class TFrmObservacaoDocArrecadacao : public TFrmObservacaoComUF
{
    Q_OBJECT
public:
    TFrmObservacaoDocArrecadacao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    TDBEdit *dbeIND_DA;
    TDBLookupComboBox *dlcIND_DA;
};

//! A fiscal document an observation refers to (record 0465): an empty UF offers no
//! municipality, and a blank CNPJ or CPF is saved as null.
class TFrmObservacaoDocFiscal : public TFrmObservacaoComUF
{
    Q_OBJECT
public:
    TFrmObservacaoDocFiscal(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    TDBLookupComboBox *dlcIND_OPER, *dlcIND_EMIT, *dlcCOD_MOD, *dlcCOD_SIT;
    void NavItemConfirmarClick() override;

protected:
    void showEvent(QShowEvent *e) override;
};

//! A fiscal coupon an observation refers to (record 0470): entry 23.04 offers model "2D" only.
class TFrmObservacaoCupomFiscal : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TFrmObservacaoCupomFiscal(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TFrmObservacaoCupomFiscal() override;
    TPadraoLancamento Padrao;
    TDBLookupComboBox *dlcCOD_MOD;
    QList<TDBEdit *> Campos;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool m_mostrado = false;
};

} // namespace tavir
