#pragma once

#include "reports/engine/relatorio.h"

#include <QByteArray>

#include <memory>

namespace tavir::test {

//! The engine's test document: an opening page, a book of fixed rows on facing pages (29 rows a
//! page, the book base's bands in pixels on A4 landscape) and a closing page, numbered across
//! the document; every page carries "FOLHA: k/n" and its symbol.
struct TDocumentoDemo
{
    explicit TDocumentoDemo(int pLinhas);

    TRelatorio Abertura, Livro, Encerramento;
    TRelatorioComposto Composto;
    //! The payload of every page, from its number.
    std::function<QByteArray(int)> Carga;

    TPlanoRelatorio prepara(TProgressoRelatorio *pProgresso = nullptr) { return Composto.prepara(pProgresso); }
};

//! A payload of digits and capitals of that shape, the same for the same page.
QByteArray cargaDemo(int pPagina, int pDigitos, int pLetras);

//! The demo's menu code.
constexpr int kMenuDemo = 9001;
void registraDemo();

} // namespace tavir::test
