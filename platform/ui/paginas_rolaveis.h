#pragma once

class QTabWidget;
class QWidget;

namespace tavir {

//! Puts the contents of a page into a frameless scroll area that fills it, so that a page shorter
//! than its editors scrolls instead of squeezing each editor below a line of its font. A page
//! whose only content already scrolls (a grid), without a layout, or with children placed
//! outside its layout is left as it is; a page is wrapped once.
void tornaPaginaRolavel(QWidget &pPagina);
//! The widget that holds the page's own widgets: the scrolled content of a wrapped page, else
//! the page itself.
QWidget &conteudoDaPagina(QWidget &pPagina);
//! The same for every page of the tab widget.
void tornaPaginasRolaveis(QTabWidget &pAbas);

} // namespace tavir
