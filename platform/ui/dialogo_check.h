#pragma once

#include "platform/ui/botoes_dialogo.h"

#include <functional>

class QWidget;

// The message dialog with a check box under its text ("Não mostrar esta mensagem novamente.").

namespace tavir {

//! Answers a check-box dialog in place of a user: the button's modal result, and `marcado` when
//! the box is ticked.
using TRespondedorDialogoCheck = std::function<int(const TPedidoDialogoCheck &pPedido, bool &marcado)>;

//! Shows the dialog modally and returns the modal result of the button pressed; `marcado` says
//! whether the check box was ticked. With a responder set the responder answers; otherwise, when
//! the message boxes' responder is set (unattended runs), it answers as for any box, the check box
//! left clear.
int MessageDlgCheck(QWidget *pPai, const TPedidoDialogoCheck &pPedido, bool &marcado);

//! Sets the responder (none: the dialog is shown); returns the one replaced.
TRespondedorDialogoCheck setRespondedorDialogoCheck(TRespondedorDialogoCheck pRespondedor);

} // namespace tavir
