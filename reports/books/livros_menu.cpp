#include "reports/books/livros_menu.h"

#include "reports/books/livro_entrada.h"
#include "reports/books/livro_observacao.h"
#include "reports/books/livro_saida.h"
#include "reports/engine/relatorio.h"

#include <memory>

namespace tavir {

namespace {

//! A book's document: the book, its report and the composite with its terms.
template <class L>
struct TDocumentoLivro
{
    TDocumentoLivro(TDM *pDM, TDMCombos *pCombos) : Livro(pDM, pCombos) {}
    L Livro;
    TRelatorio Relatorio;
    TRelatorioComposto Composto;
};

template <class L>
TFabricaRelatorio fabricaLivro(TDM *pDM, TDMCombos *pCombos, const QString &pTitulo)
{
    return [pDM, pCombos, pTitulo](TProgressoRelatorio *pProgresso) {
        auto doc = std::make_shared<TDocumentoLivro<L>>(pDM, pCombos);
        doc->Livro.Prepara();
        doc->Livro.montaRelatorio(doc->Relatorio);
        doc->Relatorio.Titulo = pTitulo;
        TDocumentoLivro<L> *d = doc.get();
        doc->Composto.OnAddReports = [d](TRelatorioComposto &c) { d->Livro.compoe(c, d->Relatorio); };
        // The prepared pages draw through the book: the plan's copy of the report holds the
        // document; the document's own report lets go of it afterwards, so nothing holds itself.
        const auto simbolo = doc->Relatorio.Simbolo;
        doc->Relatorio.Simbolo = [doc, simbolo](int pPagina) { return simbolo ? simbolo(pPagina) : QByteArray(); };
        try {
            TPlanoRelatorio plano = doc->Composto.prepara(pProgresso);
            d->Relatorio.Simbolo = simbolo;
            return plano;
        } catch (...) {
            d->Relatorio.Simbolo = simbolo;
            throw;
        }
    };
}

} // namespace

void registraLivrosPorCodigoMenu(TDM &pDM, TDMCombos *pCombos)
{
    registraRelatorio(114, QStringLiteral("Livro Registro de Entrada"), fabricaLivro<TLivroEntradaSemJanela>(&pDM, pCombos, QStringLiteral("Livro Registro de Entrada")));
    registraRelatorio(116, QStringLiteral("Livro Registro de Saída"), fabricaLivro<TLivroSaidaSemJanela>(&pDM, pCombos, QStringLiteral("Livro Registro de Saída")));
    registraRelatorio(122, QStringLiteral("Registro de Observações (RO)"),
                      fabricaLivro<TLivroObservacaoSemJanela>(&pDM, pCombos, QStringLiteral("Registro de Observações (RO)")));
}

} // namespace tavir
