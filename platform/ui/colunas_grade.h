#pragma once

class QTableView;

namespace tavir {

//! Keeps every visible column of the grid at least as wide as its header and the values it
//! shows; the spare width of the view, when there is any, is shared among the columns so that
//! they fill it. Wider than the view, the grid scrolls sideways. The user may still resize a
//! column; the fit is made again when the model or its captions change.
void ajustaColunasAoConteudo(QTableView &pGrade);
//! Keeps every visible column at least as wide as its header and values, widening only: the
//! widths a window gives its columns stay when they suffice. The program's application object
//! applies it to every grid it shows.
void garanteColunasLegiveis(QTableView &pGrade);

} // namespace tavir
