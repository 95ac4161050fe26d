#pragma once

#include <QString>

class QPlainTextEdit;

namespace tavir {

//! Types a key sequence into the focused widget as if the user pressed the keys: each key is a
//! key press and a key release posted to the widget that has the focus when it is delivered.
//! "+", "^" and "%" hold Shift, Ctrl and Alt for the next key (or, before "(", for every key up to
//! ")"); "~" is Enter; a name in braces is a key of the name table ("{DOWN}", "{F12}", "{BKSP}"),
//! a character ("{{}", "{}}") or, with a blank and a number, a key repeated ("{RIGHT 5}"). Errors
//! show a box captioned "SendKeys": "Nome de tecla inválido" for a character no key types,
//! "Tecla inválida" for an unknown name (skipped), "No Close" for a brace without its closing
//! brace (typing stops). False only in the last case.
bool SendKeys(const QString &Keys);

//! The scroll codes of rolaMemo, with the values the forms pass.
enum TCodigoRolagem { SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_TOP = 6, SB_BOTTOM = 7 };

//! Scrolls a memo by one step of the code per line of the memo plus one, repainting it once.
void rolaMemo(QPlainTextEdit *Memo, TCodigoRolagem Codigo);

} // namespace tavir
