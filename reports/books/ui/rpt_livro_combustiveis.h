#pragma once

#include "forms/framework/frm_gen_relatorio.h"
#include "reports/books/livro_combustiveis.h"

class QLabel;
class QProgressBar;

namespace tavir {

class TColecaoForms;
class TDM;

//! The window of the fuel movement book: the book is prepared at the first show, then Visualizar
//! previews and Imprimir prints its pages once (no terms), and the window closes. A period whose
//! transmission data are corrupt is refused before any page, with Visualizar and Imprimir left
//! disabled.
class TrptLivroMovimentacaoCombustiveis : public TfrmGenRelatorioQR
{
    Q_OBJECT
public:
    TrptLivroMovimentacaoCombustiveis(TDM &pDM, QWidget *pPai = nullptr);
    ~TrptLivroMovimentacaoCombustiveis() override;


    TLivroMovimentacaoCombustiveis &Livro() noexcept { return m_livro; }
    //! The preparation (at the first show); a failure shows its message and leaves the
    //! navigation disabled.
    void GeraDadosRelatorio();
    bool Preparado() const noexcept { return m_livro.Preparado(); }

protected:
    void showEvent(QShowEvent *e) override;

private:
    TLivroMovimentacaoCombustiveis m_livro;
    bool m_gerou = false;
};

//! Makes the register's window available to the catalogue (entry 117).
void registraLivroCombustiveis(TColecaoForms &pColecao);

} // namespace tavir
