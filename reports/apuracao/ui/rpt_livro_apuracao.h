#pragma once

#include "reports/apuracao/livro_apuracao.h"
#include "reports/books/ui/rpt_gen_livro_rodape.h"

namespace tavir {

//! The window of the ICMS apuração book: it prepares both sheets' datasets at its first show,
//! then previews or prints the four sheets once and closes.
class TrptLivroApuracao final : public TrptGenLivroRodape
{
    Q_OBJECT
public:
    TrptLivroApuracao(TDM *pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TrptLivroApuracao() override;

    TLivroApuracaoICMS &Livro() noexcept { return m_livro; }

    void Geracao(QString &Campo, QString &Valor, QString &Indice) override { m_livro.Geracao(Campo, Valor, Indice); }
    //! The sheets write their own payloads when they are laid out.
    void GeracaoCdgBarra() override {}
    void montaRelatorio(TRelatorio &pRelatorio) override;
    void compoe(TRelatorioComposto &pComposto, TRelatorio &pLivro) override;

private:
    TLivroApuracaoICMS m_livro;
};

} // namespace tavir
