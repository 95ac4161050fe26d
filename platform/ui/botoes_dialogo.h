#pragma once

#include <QString>

// The kinds, buttons and results of the message dialogs that say which button closed them. Plain
// values only: the libraries without widgets name them in their hooks, platform/ui draws them.

namespace tavir {

//! The kind of a message dialog (its icon and caption).
enum class TTipoDialogo { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

//! The buttons of a message dialog, combined with "|".
enum TBotaoDialogo : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
};
using TBotoesDialogo = unsigned;

//! The button that closed a dialog (mrNone: closed otherwise).
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
    mrHelp = 11,
};

//! One dialog with a check box, as asked for.
struct TPedidoDialogoCheck
{
    QString mensagem;
    TTipoDialogo tipo = TTipoDialogo::mtConfirmation;
    TBotoesDialogo botoes = mbOK;
    QString textoCheck;
    bool mostraCheck = true;
    //! The modal result of the button that starts active.
    int botaoPadrao = mrNone;
    int indiceAjuda = 0;
};

} // namespace tavir
