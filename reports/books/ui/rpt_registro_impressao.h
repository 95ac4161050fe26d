#pragma once

#include "forms/framework/frm_gen_relatorio.h"
#include "reports/books/registro_impressao.h"

class QLabel;
class QProgressBar;

namespace tavir {

class TColecaoForms;
class TDM;
class TDMCombos;

//! The window of the register of printing of fiscal documents: the register is prepared at the
//! first show, then Visualizar previews and Imprimir prints opening term + register + closing
//! term once, and the window closes. A period whose transmission data are corrupt is refused
//! before any page, with Visualizar and Imprimir left disabled.
class TrptRegistroImpressaoDocFiscais : public TfrmGenRelatorioQR
{
    Q_OBJECT
public:
    TrptRegistroImpressaoDocFiscais(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TrptRegistroImpressaoDocFiscais() override;


    TRegistroImpressaoDocFiscais &Registro() noexcept { return m_registro; }
    //! The preparation (at the first show); a failure shows its message and leaves the
    //! navigation disabled.
    void GeraDadosRelatorio();
    bool Preparado() const noexcept { return m_registro.Preparado(); }

protected:
    void showEvent(QShowEvent *e) override;

private:
    TRegistroImpressaoDocFiscais m_registro;
    bool m_gerou = false;
};

//! Makes the register's window available to the catalogue (entry 88).
void registraRegistroImpressao(TColecaoForms &pColecao);

} // namespace tavir
