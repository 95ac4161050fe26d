#pragma once

#include "forms/entry/calculos/calculos_apuracao.h"
#include "forms/entry/eventos_emprestados.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <array>

class QGroupBox;

namespace tavir {

class TDBEdit;
class TDM;
class TDMCombos;

//! The period's IPI apuração (record E540) with its adjustments (E550) in five tabs and its
//! obligations (E560) in a sixth: the menu code picks the tabs and groups, and every adjustment
//! saved or deleted puts the tab's total into the header and recomputes credits, debits and the
//! balance.
class TfrmIPIApuracaoMan : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmIPIApuracaoMan(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmIPIApuracaoMan() override;

    TPadraoLancamento Padrao;
    QGroupBox *grpValores, *grpDebito, *grpObservacoes, *grpSaldo, *grpStaBackGround;
    //! VL_001 to VL_017 (index = number; 14 and 15 unused).
    std::array<TDBEdit *, 18> dbeVL{};

    //! The menu code the form serves: the locate key's, else the entry's auxiliary code, else its own.
    int MenuCodigo() const;
    //! The active item tab, 1 to 6; 0 without one.
    int abaAtiva() const;
    TDataSet *ajustes() const;
    TDataSet *periodoApuracao() const;
    bool CalculosFalharam() const noexcept { return m_falhou; }

    void TravaCabecalho();
    void VisibilidadeAbas();
    void PgcFilhosChange();
    void AtualizaTotalAba();

    void NavItemAlterarClick() override;
    void NavItemCancelarClick() override;
    void NavItemConfirmarClick() override;
    bool ConfirmaRegistro() override;
    void dtsGenericoStateChange() override;

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    apuracao::TApuracaoIPI leCabecalho() const;
    void gravaCabecalho(const apuracao::TApuracaoIPI &pAp);
    void instalaEventos();
    void devolveEventos();
    TDataSet *m_ajustes = nullptr;
    TEventosEmprestados m_eventos;
    bool m_primPaint = true;
    bool m_falhou = false;
    int m_menuLocalizado = 0;
};

} // namespace tavir
