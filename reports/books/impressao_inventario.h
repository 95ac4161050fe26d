#pragma once

#include "reports/books/base_livro.h"
#include "reports/books/livro_inventario.h"

#include <QString>

#include <array>
#include <memory>
#include <utility>

// The printed inventory book (model 7): the opening term, the stock by date, the stock by owner
// and holder, one analytic section per item type on facing pages (the last one ending with the
// totals block) and the closing term, in one composite whose sheets the page plan numbers. The
// book writes no page payloads, so the symbol area of its pages stays empty.

namespace tavir {

class TDM;
class TDMCombos;

//! The taxpayer as the inventory book's headers show it.
struct TIdentificacaoInventario
{
    QString Nome;
    //! The registration through "9999999-99;0; ".
    QString IE;
    //! The CNPJ through its mask (empty for a taxpayer by CPF): what the two first sections show.
    QString CNPJ;
    //! "CNPJ:" and the CNPJ, or "CPF:" and the CPF when there is no CNPJ: the analytic sections.
    QString RotuloDocumento = QStringLiteral("CNPJ:"), Documento;
    //! "Simples Nacional" for the obligation code 'I', else "ICMS/IPI".
    QString TipoImposto;
};

//! What the pages of the book share: the taxpayer, the period's footer and the values notice.
struct TPaginasInventario
{
    const TLivroInventario *Dados = nullptr;
    const TIdentificacaoInventario *Identificacao = nullptr;
    const TRodapeRelatorio *Rodape = nullptr;
    //! "Valores divididos por mil" in thousand mode, else empty.
    QString Aviso;
    //! The footer of a page: its sheet and the book's sheets from the plan.
    void rodape(TDesenhoBanda &d, const QString &pRotuloLivro) const;
    //! The two first lines of every header: title, tax label and name; the section, the
    //! registration and the document.
    void cabecalho(TDesenhoBanda &d, const QString &pSecao, const QString &pRotuloDocumento, const QString &pDocumento) const;
};

//! The section "ESTOQUE POR DATA": the inventory headers by date indicator, each group on pages
//! of its own with the group header on every page.
class TrptLivroInventario_Ind_DT
{
public:
    explicit TrptLivroInventario_Ind_DT(const TPaginasInventario &pPaginas);
    TRelatorio qrpRelatorio;

private:
    void cabecalho(TDesenhoBanda &d) const;
    void detalhe(TDesenhoBanda &d, int pLinha) const;
    TPaginasInventario m_paginas;
};

//! The section "ESTOQUE POR PROPRIETÁRIO x POSSUIDOR": the stock value per participant by
//! possession indicator, a group line when the indicator changes, the "TOTAL EM" line and the
//! fillers.
class TrptLivroInventario_Ind_Posse
{
public:
    explicit TrptLivroInventario_Ind_Posse(const TPaginasInventario &pPaginas);
    TRelatorio qrpRelatorio;

    //! A printed line: a group line above row Linha, or the row itself.
    struct TLinhaImpressa
    {
        int Linha = 0;
        bool Grupo = false;
    };
    const std::vector<TLinhaImpressa> &Linhas() const noexcept { return m_linhas; }

private:
    void cabecalho(TDesenhoBanda &d) const;
    void detalhe(TDesenhoBanda &d, int pLinha) const;
    TPaginasInventario m_paginas;
    std::vector<TLinhaImpressa> m_linhas;
};

//! What the inventory book adds to the book base; the book (with or without its window) holds
//! one and forwards its generation, report and composition to it.
class TImpressaoInventario
{
public:
    explicit TImpressaoInventario(TBaseLivro &pLivro);

    //! Reads the book of the open period and makes the shared counters of pDM the state of this
    //! run: the book's sheets (RelTotPag), none printed yet (RelPaginaAtual) and the thousand mode
    //! (FlagDividirRel). Raises ESemDadosLivro ("Não existem dados para impressão.") without items.
    void Geracao(TDM &pDM, TDMCombos *pCombos);
    //! Lays out the two first sections and every analytic section with items (after the
    //! preparation); the book is then ready to print (FlagRelatorioCriado).
    void montaRelatorios();
    //! Opening term, the two first sections, the analytic sections, closing term.
    void compoe(TRelatorioComposto &pComposto);
    //! The shared counters back to no book (the window closes).
    static void encerra(TDM *pDM);

    TLivroInventario Dados;
    TIdentificacaoInventario Identificacao;
    const QString &Aviso() const noexcept { return m_paginas.Aviso; }
    TrptLivroInventario_Ind_DT *rptData() const noexcept { return m_data.get(); }
    TrptLivroInventario_Ind_Posse *rptPosse() const noexcept { return m_posse.get(); }
    //! The analytic section of an item-type index (laid out only when it has items).
    const TRelatorio &Secao(int pIndice) const { return m_secoes[size_t(pIndice)]; }

private:
    void identificacao(TDM &pDM);
    void montaSecao(int pIndice);
    void cabecalhoSecao(TDesenhoBanda &d, int pIndice, bool pDireito) const;
    void detalheSecao(TDesenhoBanda &d, int pIndice, int pLinha, bool pDireito) const;

    TBaseLivro &m_livro;
    TDM *m_dm = nullptr;
    TPaginasInventario m_paginas;
    std::unique_ptr<TrptLivroInventario_Ind_DT> m_data;
    std::unique_ptr<TrptLivroInventario_Ind_Posse> m_posse;
    std::array<TRelatorio, TLivroInventario::kTipos> m_secoes;
};

//! An inventory book over a book base (TBaseLivro, or the book window).
template <class TBase>
class TComLivroInventario : public TBase
{
public:
    template <class... A>
    explicit TComLivroInventario(A &&...pArgs) : TBase(std::forward<A>(pArgs)...), m_inventario(*this)
    {
    }
    TImpressaoInventario &Inventario() noexcept { return m_inventario; }
    void Geracao(QString &Campo, QString &Valor, QString &Indice) override
    {
        if (!this->m_dm)
            throw ERelatorio(QStringLiteral("O livro de inventário precisa do período aberto."));
        m_inventario.Geracao(*this->m_dm, this->m_combos);
        Campo.clear();
        Valor.clear();
        Indice.clear();
    }
    //! No page payloads.
    void GeracaoCdgBarra() override {}
    //! The book's own reports; the one given stays empty.
    void montaRelatorio(TRelatorio &) override { m_inventario.montaRelatorios(); }
    void compoe(TRelatorioComposto &pComposto, TRelatorio &) override { m_inventario.compoe(pComposto); }

private:
    TImpressaoInventario m_inventario;
};

//! The inventory book without a window (headless printing, tests).
using TLivroInventarioSemJanela = TComLivroInventario<TBaseLivro>;

} // namespace tavir
