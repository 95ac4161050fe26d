/*
 * Builds a three-part document for the engine's tests: an opening term, a book on facing pages and
 * a closing term, joined by one composite so that sheets and pages are numbered across them. The
 * bands are callbacks, stored here and run later. Each payload is asked of Carga at the moment of
 * the call, so a test can replace Carga after construction. The callbacks point into the document
 * itself, which has to stay at its address while they are in use.
 */
#include "reports/engine/tests/demo_relatorio.h"

namespace tavir::test {

namespace {

const TFonte kCorpo{TFace::Fixa, 8, false};
const TFonte kNegrito{TFace::Fixa, 8, true};

// A term fills the page: title band 1047 x 738 pixels, margins of 10 mm.
void termo(TRelatorio &r, const QString &pTitulo, const QString &pLinha)
{
    r.Titulo = pTitulo;
    r.Orientacao = QPageLayout::Landscape;
    r.Unidade = TUnidade::Pixel;
    r.MargensMm = QMarginsF(10, 10, 10, 10);
    // The frame spans 600 to 710 of the band's 738 pixels and the symbol's box 622 to 684, inside
    // it. pLinha is captured by value because the callback runs after termo has returned.
    r.CabecalhoPrimeiraPagina = {738, [pLinha](TDesenhoBanda &d, int) {
                                     d.texto(0, 121, d.largura(), 20, QStringLiteral("ESTADO DE DRAVONIA"), Qt::AlignCenter, TFonte{TFace::Proporcional, 10, true});
                                     d.texto(0, 177, d.largura(), 20, pLinha, Qt::AlignCenter, TFonte{TFace::Proporcional, 10, true});
                                     d.retangulo(40, 600, 967, 110, 8);
                                     d.texto(50, 615, 200, 16, QStringLiteral("FOLHA    : {folha}/{folhas}"), Qt::AlignLeft | Qt::AlignVCenter,
                                             TFonte{TFace::Proporcional, 8, false});
                                     d.texto(1000, 300, 30, 200, QStringLiteral("VERTICAL"), Qt::AlignCenter, TFonte{}, TEstiloTexto{false, true, 90});
                                     d.simbolo(240, 622, 561, 62);
                                 }};
}

} // namespace

QByteArray cargaDemo(int pPagina, int pDigitos, int pLetras)
{
    QByteArray b;
    b.reserve(pDigitos + pLetras);
    // The page number alters the starting state, so each page starts its own sequence and repeats
    // it on every call. Unsigned arithmetic simply wraps at 32 bits.
    quint32 x = 2166136261u ^ quint32(pPagina);
    for (int i = 0; i < pDigitos; ++i) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat in short cycles; a
        // top byte of 200 gives 200 % 10 = 0, the character '0'.
        b.append(char('0' + (x >> 24) % 10));
    }
    for (int i = 0; i < pLetras; ++i) {
        x = x * 1664525u + 1013904223u;
        b.append(char('A' + (x >> 24) % 26));
    }
    return b;
}

TDocumentoDemo::TDocumentoDemo(int pLinhas)
{
    termo(Abertura, QStringLiteral("Termo de Abertura"), QStringLiteral("TERMO DE ABERTURA DE LIVRO FISCAL"));
    termo(Encerramento, QStringLiteral("Termo de Encerramento"), QStringLiteral("TERMO DE ENCERRAMENTO DE LIVRO FISCAL"));
    Livro.Titulo = QStringLiteral("Livro de demonstração");
    Livro.Orientacao = QPageLayout::Landscape;
    Livro.Unidade = TUnidade::Pixel;
    Livro.MargensMm = QMarginsF(20, 18, 25, 17);
    Livro.Paginacao = TRelatorio::TPaginacao::LinhasFixas;
    // 29 rows of 17 with the header's 84 and the footer's 83 take 660 pixels of the 661 between
    // the margins, so one more row would not fit.
    Livro.LinhasPorPagina = 29;
    Livro.PaginasEspelhadas = true;
    Livro.QuantidadeLinhas = pLinhas;
    Livro.CabecalhoPagina = {84, [](TDesenhoBanda &d, int) {
                                 d.retangulo(0, 0, d.largura(), 80, 6);
                                 d.texto(10, 4, 400, 16, QStringLiteral("LIVRO REGISTRO - PÁGINA ESQUERDA"), Qt::AlignLeft | Qt::AlignVCenter, kNegrito);
                                 d.linha(0, 82, d.largura(), 82);
                             }};
    Livro.CabecalhoDireito = {84, [](TDesenhoBanda &d, int) {
                                  d.retangulo(0, 0, d.largura(), 80, 6);
                                  d.texto(10, 4, 400, 16, QStringLiteral("LIVRO REGISTRO - PÁGINA DIREITA"), Qt::AlignLeft | Qt::AlignVCenter, kNegrito);
                                  d.linha(0, 82, d.largura(), 82);
                              }};
    Livro.Detalhe = {17, [](TDesenhoBanda &d, int i) {
                         // Rows are counted from 0: index 29 prints "DOC 0030" here and "VALOR
                         // 300,00" on the facing page.
                         d.texto(4, 0, 300, 17, QStringLiteral("DOC %1").arg(i + 1, 4, 10, QLatin1Char('0')), Qt::AlignLeft | Qt::AlignVCenter, kCorpo);
                     }};
    Livro.DetalheDireito = {17, [](TDesenhoBanda &d, int i) {
                                d.texto(4, 0, 300, 17, QStringLiteral("VALOR %1,00").arg((i + 1) * 10), Qt::AlignRight | Qt::AlignVCenter, kCorpo);
                            }};
    Livro.RodapePagina = {83, [](TDesenhoBanda &d, int) {
                              d.retangulo(0, 0, d.largura(), 81, 6);
                              // Both pages of a facing pair show the same {folha}, while {pagina}
                              // counts each of them.
                              d.texto(5, 63, 180, 14, QStringLiteral("FOLHA   : {folha}/{folhas}"), Qt::AlignLeft | Qt::AlignVCenter, kCorpo);
                              d.simbolo(188, 7, 561, 62);
                              d.texto(760, 2, 170, 14, QStringLiteral("pág {pagina} de {paginas}"), Qt::AlignRight | Qt::AlignVCenter,
                                      TFonte{TFace::Fixa, 7, true});
                          }};
    Carga = [](int p) { return cargaDemo(p, 300, 40); };
    for (TRelatorio *r : {&Abertura, &Livro, &Encerramento}) {
        // An unset Carga gives an empty payload; calling the empty std::function would throw.
        r->Simbolo = [this](int p) { return Carga ? Carga(p) : QByteArray(); };
        r->Composto = &Composto;
    }
    Composto.Titulo = Livro.Titulo;
    Composto.OnAddReports = [this](TRelatorioComposto &c) { c.Relatorios = {&Abertura, &Livro, &Encerramento}; };
}

void registraDemo()
{
    registraRelatorio(kMenuDemo, QStringLiteral("demo"), [](TProgressoRelatorio *p) {
        // 60 rows split into 29, 29 and 2, three facing pairs, which with the two terms make eight
        // pages.
        TDocumentoDemo d(60);
        return d.prepara(p);
    });
}

} // namespace tavir::test
