#pragma once

#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

class QGroupBox;
class QLineEdit;

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;

//! A printing authorisation of fiscal-document forms (record F025): the municipality and the
//! UF of the tax office, the print shop's participant, and the taxpayer's own print-shop data,
//! shown read-only. The UF list offers neither "EX" nor "BR"; leaving a changed UF empties the
//! municipality.
class TFrmSolicitacaoImpressao : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TFrmSolicitacaoImpressao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TFrmSolicitacaoImpressao() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeCOD_MUN, *dbeUF_SF, *dbeCOD_PART, *dbeCRED, *dbeUF_GR;
    TDBLookupComboBox *dlcCOD_MUN, *dlcUF_SF, *dlcUF_GR;
    QLineEdit *txtNome, *txtCNPJ, *txtCPF, *txtIE, *txtUF;
    QGroupBox *grpGrafica;
    QList<TDBEdit *> Campos;
    //! The taxpayer's identification row, read only here.
    TDataSource dsAux;
    //! The UF last seen for the row, to tell whether the user changed it.
    QString UFAnt;

    //! Leaving either UF editor: the municipality list of the UF typed, and a UF changed while
    //! editing empties the municipality.
    void dlcUF_SFExit();
    //! The five participant boxes from the participant code.
    void AtualizarDadosParticipantes(const QString &pCodigo);

    void NavItemConfirmarClick() override;
    void dtsGenericoStateChange() override;
    void dtsGenericoDataChange(TField *Field) override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool m_mostrado = false;
};

//! A document requested under an authorisation (record F030).
class TfrmDocumentoSolicitado : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmDocumentoSolicitado(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmDocumentoSolicitado() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeIND_DOC, *dbeCOD_MOD;
    TDBLookupComboBox *dlcIND_DOC, *dlcCOD_MOD;
    QList<TDBEdit *> Campos;

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_mostrado = false;
};

//! A batch of documents released under a requested document (record F035).
class TfrmDocumentoLiberado : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmDocumentoLiberado(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmDocumentoLiberado() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeCOD_MOD;
    TDBLookupComboBox *dlcCOD_MOD;
    QList<TDBEdit *> Campos;

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_mostrado = false;
};

} // namespace tavir
