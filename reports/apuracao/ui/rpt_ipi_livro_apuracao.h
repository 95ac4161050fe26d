#pragma once

#include "reports/apuracao/livro_apuracao_ipi.h"
#include "reports/books/ui/rpt_gen_livro_rodape.h"

#include <vector>

namespace tavir {

class TColecaoForms;

//! The window of the IPI apuração book (catalogue entry 113): it builds both registers at its
//! first show, then previews or prints the four sheets once and closes.
class TrptIPILivroApuracao final : public TrptGenLivroRodape
{
    Q_OBJECT
public:
    TrptIPILivroApuracao(TDM *pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TrptIPILivroApuracao() override;

    TLivroApuracaoIPI &Livro() noexcept { return m_livro; }

    void Geracao(QString &Campo, QString &Valor, QString &Indice) override { m_livro.Geracao(Campo, Valor, Indice); }
    //! The register pages write their own payloads when they are laid out.
    void GeracaoCdgBarra() override {}
    void montaRelatorio(TRelatorio &pRelatorio) override;
    void compoe(TRelatorioComposto &pComposto, TRelatorio &pLivro) override;
    //! Visualizar previews and Imprimir prints the four sheets; the book closes afterwards.
    void NavItemVisualizarClick(QObject *Sender) override;
    //! Saving from the preview: a name holding ".PDF" (any case) gets the pages asked for (from
    //! 1; none: all) as PDF, one holding ".XLS" the sheets' texts through the spreadsheet export
    //! (an .xlsx workbook, the name's ".xls" ending made ".xlsx"); either sets pTratado. Any
    //! other name is left to the preview. pVisualizar opens the written file. pPlano: the
    //! preview's prepared pages; none: the sheets are prepared for it.
    void SavePreview(const QString &pArquivo, const std::vector<int> &pPaginas, bool pVisualizar, bool &pTratado,
                     const TPlanoRelatorio *pPlano = nullptr);

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    TLivroApuracaoIPI m_livro;
};

//! Catalogue entry 113.
void registraLivroApuracaoIPI(TColecaoForms &pColecao);

} // namespace tavir
