#pragma once

#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

class QLineEdit;

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;

//! The vehicle movements (record F255): the vehicle with its UF and municipality, the movement,
//! and the participants of the entry and of the exit, each with its read-only boxes.
class TfrmVeiculoMovimentacao : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmVeiculoMovimentacao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmVeiculoMovimentacao() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeUF, *dbeCOD_MUN, *dbeCOD_PART_ENT, *dbeCOD_PART_SAI;
    TDBLookupComboBox *dlcUF, *dlcCOD_MUN, *dlcIND_PROP, *dlcIND_NEG;
    QLineEdit *txtNome, *txtCNPJ, *txtCPF, *txtNomeSai, *txtCNPJSai, *txtCPFSai;
    QList<TDBEdit *> Campos;
    //! The UF the row had when its edit began, or when the municipality was last cleared.
    QString UFAnt;

    //! Leaving the UF: the municipality list of the UF typed (every one for an empty UF), and a
    //! UF changed while editing empties the municipality.
    void dlcUFExit();
    //! Leaving the municipality: the same restriction, nothing cleared.
    void dlcCOD_MUNExit();
    //! Both participant sides from the code editors' trimmed texts.
    void atualizaParticipantes();

    void dtsGenericoStateChange() override;
    void dtsGenericoDataChange(TField *Field) override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool m_mostrado = false;
};

} // namespace tavir
