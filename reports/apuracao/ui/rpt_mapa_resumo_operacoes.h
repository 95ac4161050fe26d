#pragma once

#include "forms/framework/frm_gen_relatorio.h"
#include "reports/apuracao/mapa_resumo_operacoes.h"

class QLabel;
class QProgressBar;

namespace tavir {

class TDM;
class TDMCombos;

//! The window of the summary map of operations: the six parts are prepared in one pass at the
//! first show (after the period's automatic calculations), then Visualizar previews and Imprimir
//! prints the document once, and the window closes. Closing while parts are prepared stops the
//! preparation and prints nothing.
class TrptMapaResumoOperacoes : public TfrmGenRelatorioQR
{
    Q_OBJECT
public:
    TrptMapaResumoOperacoes(TDM *pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TrptMapaResumoOperacoes() override;

    TMapaResumoOperacoes Mapa;

    //! The preparation, at the first show only.
    void FormPaint();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool m_pintou = false;
    bool m_preparando = false;
    bool m_cancelar = false;
};

} // namespace tavir
