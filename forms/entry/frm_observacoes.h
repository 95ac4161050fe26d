#pragma once

#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

namespace tavir {

class TDBMemo;
class TDM;
class TDMCombos;

//! The observations of the open period (record 0450): opened from a document it edits the
//! document's one observation (starting it when there is none), hands its code back and closes;
//! opened from the menu it browses them, read-only until "Alterar".
class TFrmObservacoes : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TFrmObservacoes(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);

    TPadraoLancamento Padrao;
    TDBMemo *DbmTextoObs;

    //! True when a document form opened the editor for its observation.
    bool ChamadoPorDocumento() const noexcept { return m_chamado; }
    //! A new observation whose row key a row of the period already has takes the key after the
    //! period's largest.
    void CorrigirSequencialObservacao();

    void NavItemNovoClick() override;
    void NavItemAlterarClick() override;
    void NavItemConfirmarClick() override;
    void NavItemCancelarClick() override;
    void dtsGenericoStateChange() override;

protected:
    void showEvent(QShowEvent *e) override;
    bool event(QEvent *e) override;

private:
    bool errosVisiveis() const;
    void fechaSeChamado();
    bool m_chamado = false;
    bool m_mostrado = false;
};

} // namespace tavir
