#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tavir {

//! The icon of a message box.
enum class TIconeMensagem {
    Nenhum,     //!< a plain message box
    Informacao, //!< information
    Aviso,      //!< warning
    Erro,       //!< error
    Pergunta,   //!< question
};

//! The buttons of a message box.
enum class TBotoesMensagem {
    Ok,     //!< "OK"
    SimNao, //!< "Sim" and "Não"
    SimNaoCancelar, //!< "Sim", "Não" and "Cancelar"
};

//! The button the user pressed.
enum class TRespostaMensagem {
    Ok,
    Sim,
    Nao,
    Cancelar,
};

//! One message box as asked for: caption, text, icon and buttons.
struct TPedidoMensagem
{
    QString titulo;
    QString texto;
    TIconeMensagem icone = TIconeMensagem::Nenhum;
    TBotoesMensagem botoes = TBotoesMensagem::Ok;
};

//! Answers message boxes in place of a user (automatic runs and tests); it receives each box
//! and returns the button pressed.
using TRespondedorMensagens = std::function<TRespostaMensagem(const TPedidoMensagem &)>;

//! Shows a modal message box; with a responder set the responder answers instead. A text with
//! carriage returns is shown with line breaks.
TRespostaMensagem MessageBox(QWidget *pPai, const QString &pTexto, const QString &pTitulo, TIconeMensagem pIcone,
                             TBotoesMensagem pBotoes = TBotoesMensagem::Ok);
//! A Yes/No question with the question icon; true for "Sim".
bool Pergunta(QWidget *pPai, const QString &pTexto, const QString &pTitulo);
//! A plain message box whose caption is the application's title.
void ShowMessage(const QString &pTexto);

//! Sets the responder (none: the boxes are shown to the user); returns the one replaced.
TRespondedorMensagens setRespondedorMensagens(TRespondedorMensagens pRespondedor);

} // namespace tavir
