#pragma once

#include "forms/entry/grade_filho_agrupada.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

class QLineEdit;

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;

//! The municipality picker over the shared list of municipalities: every UF is listed, the list
//! stays open for the other forms' lookups when it closes, and "Seleciona&r" hands the code as
//! shown back to the calling key editor.
class TfrmUFsMunicipios : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmUFsMunicipios(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmUFsMunicipios() override;

    TPadraoLancamento Padrao;

    void NavItemCopiarChaveClick() override;
    void NavItemRetornarClick() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_mostrado = false;
};

//! The NCM picker over the shared NCM list, which it cannot change: it opens on the code the
//! caller handed it, or on its first row.
class TfrmNCM : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmNCM(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmNCM() override;

    TPadraoLancamento Padrao;

    //! The code to show first, set by the caller before it opens the picker.
    static QString &CodigoInicial();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_mostrado = false;
};

//! The file profile and markers of the identification row, which is edited here but never
//! added or deleted, with its fiscal benefits.
class TFrmIdentificacaoPerfil : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TFrmIdentificacaoPerfil(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TFrmIdentificacaoPerfil() override;

    TPadraoLancamento Padrao;

    void dtsGenericoStateChange() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void travaNovoExcluir();
};

//! The taxpayer's registration profiles, read only.
class TFrmPerfilContribuinte : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TFrmPerfilContribuinte(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TFrmPerfilContribuinte() override;

    TPadraoLancamento Padrao;
    QLineEdit *txtCNPJ, *txtIE, *txtCPF, *txtNOME_EMPR;

    void dtsGenericoStateChange() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void mostraContribuinte();
    bool m_cancelando = false;
};

} // namespace tavir
