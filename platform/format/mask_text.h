#pragma once

#include <QString>
#include <QStringView>

namespace tavir::format {

//! A value written through an edit mask ("99.999.999/9999-99;0; "): the picture, then "0" when the
//! value holds only what was typed (literals left out) or "1" when it holds the literals too, then
//! the blank character (a blank when the section is empty or missing).
//! Picture: 0, 9, #, L, l, A, a, C, c take one character of the value each; "\" makes the next
//! character a literal; "!" fills the positions from the right (a short value leaves blanks at the
//! left); ">" and "<" only change typing and write nothing; "_" is a literal blank; any other
//! character is a literal. A short value leaves blank characters in the positions it does not
//! reach, the literals still written; what the positions cannot hold stays at the end (or at the
//! start, filling from the right), so nothing of the value is lost.
QString formatMaskText(QStringView pMascara, QStringView pValor);

//! A state registration as the program shows it everywhere: the home state's ("DV") through
//! "9999999-99;0; ", any other state's as stored (its first 14 characters).
QString inscricaoEstadualExibida(QStringView pUF, QStringView pIE);

} // namespace tavir::format
