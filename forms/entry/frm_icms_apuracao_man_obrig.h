#pragma once

#include "forms/entry/calculos/calculos_apuracao.h"
#include "forms/entry/eventos_emprestados.h"
#include "forms/entry/grade_filho_agrupada.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <array>

class QGroupBox;

namespace tavir {

class TDBEdit;
class TDM;
class TDMCombos;

//! The obligations to pay (record E360) of the period's ICMS apuração, one item tab per kind
//! under the header's obligation values: rows of the automatic calculations cannot be touched,
//! and every obligation saved or deleted recomputes the obligation totals and the total owed.
class TfrmICMSApuracaoManObrig : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmICMSApuracaoManObrig(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmICMSApuracaoManObrig() override;

    TPadraoLancamento Padrao;
    QGroupBox *grpObrigacoes;
    //! VL_16 to VL_22 (index = number) and VL_99.
    std::array<TDBEdit *, 23> dbeVL{};
    TDBEdit *dbeVL_99 = nullptr;
    //! The grids of the first two kinds ("ICMS normal", "ICMS-ST p/ entradas"): their rows
    //! grouped by obligation, with the amount summed per group, every group expanded.
    std::array<TGradeFilhoAgrupada *, 2> GrdItens{};

    //! The kind of the active tab, 0 to 6; -1 without one.
    int tipoAtivo() const;
    TDataSet *obrigacoes() const;
    TDataSet *periodoApuracao() const;
    bool CalculosFalharam() const noexcept { return m_falhou; }

    //! The kind's filter, settings and lookup lists.
    void PgcFilhosChange();
    //! VL_18, VL_20, VL_21 from every obligation (header in edit only).
    void AtualizaObrigacoes();
    //! VL_22 from VL_16 to VL_21.
    void RecalculaVL22();
    void TravaCabecalho();

    void BtnAlterar01Click();
    void BtnExcluir01Click();
    void BtnNovo01Click();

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
    apuracao::TApuracaoICMS leCabecalho() const;
    void gravaCabecalho(const apuracao::TApuracaoICMS &pAp);
    void depoisDeGravar();
    void instalaEventos();
    void devolveEventos();
    void restringe(const QString &pLista, const QString &pCampo, const QStringList &pCodigos, bool pExceto = false);
    void botoesDosTipos();
    void criaGradesAgrupadas();
    void expandeGrades();
    TDataSet *m_obrigacoes = nullptr;
    TEventosEmprestados m_eventos;
    bool m_primPaint = true;
    bool m_falhou = false;
};

} // namespace tavir
