#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMessageBox;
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
    SimNaoTodos,    //!< "Sim", "Não", "&Todos", "Não para todos" and "Sim para todos"
    OkCancelar,     //!< "OK" and "Cancelar"
    SimNaoParaTodos, //!< "Sim", "Não", "Não para todos" and "Sim para todos"
};

//! The button the user pressed.
enum class TRespostaMensagem {
    Ok,
    Sim,
    Nao,
    Cancelar,
    Todos,
    NaoParaTodos,
    SimParaTodos,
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
//! carriage returns is shown with line breaks. The buttons' texts and, when pTitulo is empty,
//! the caption of the icon ("Informação", "Erro", "Confirme"; the title of the application
//! without an icon) are the platform texts in force (traduz_recursos.h).
TRespostaMensagem MessageBox(QWidget *pPai, const QString &pTexto, const QString &pTitulo, TIconeMensagem pIcone,
                             TBotoesMensagem pBotoes = TBotoesMensagem::Ok);
//! The box MessageBox shows, not yet shown (its buttons carry their answer in the property
//! "resposta").
std::unique_ptr<QMessageBox> criaMessageBox(QWidget *pPai, const TPedidoMensagem &pPedido);
//! A Yes/No question with the question icon; true for "Sim".
bool Pergunta(QWidget *pPai, const QString &pTexto, const QString &pTitulo);
//! A plain message box whose caption is the application's title.
void ShowMessage(const QString &pTexto);
//! Opens a file the program wrote in the user's viewer for its kind; when the desktop has none,
//! says so in a box (the file stays where it was written). False when it could not be opened.
bool abreArquivoGerado(QWidget *pPai, const QString &pArquivo);
//! The text of that box.
QString textoSemVisualizador(const QString &pArquivo);

//! The caption of a box without one of its own, by its icon.
QString tituloPadrao(TIconeMensagem pIcone);
//! The buttons' texts of a box, in the order shown.
QStringList textosBotoes(TBotoesMensagem pBotoes);

//! Sets the responder (none: the boxes are shown to the user); returns the one replaced.
TRespondedorMensagens setRespondedorMensagens(TRespondedorMensagens pRespondedor);

} // namespace tavir
