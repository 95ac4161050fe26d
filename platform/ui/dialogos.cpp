/*
 * Shows the program's message boxes, or lets an installed function answer them instead. MessageBox
 * fills in a missing caption, asks the responder when one is set, and otherwise runs the
 * QMessageBox built by criaMessageBox; Pergunta, ShowMessage and the failure branch of
 * abreArquivoGerado go through it. The table in botoes supplies texts, roles and answers, so the
 * box and textosBotoes agree. The answer travels as an int in a property of the button pressed.
 */
#include "platform/ui/dialogos.h"

#include "platform/ui/traduz_recursos.h"

#include <QApplication>
#include <QUrl>
#include <QDir>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <utility>
#include <vector>

namespace tavir {

namespace {

// Holds the one responder of the process; a function-local static exists from its first use, so it
// can be set while other static objects are still being built.
TRespondedorMensagens &respondedor()
{
    static TRespondedorMensagens r;
    return r;
}

QMessageBox::Icon iconeQt(TIconeMensagem icone)
{
    switch (icone) {
    case TIconeMensagem::Informacao:
        return QMessageBox::Information;
    case TIconeMensagem::Aviso:
        return QMessageBox::Warning;
    case TIconeMensagem::Erro:
        return QMessageBox::Critical;
    case TIconeMensagem::Pergunta:
        return QMessageBox::Question;
    case TIconeMensagem::Nenhum:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QString tituloPadrao(TIconeMensagem pIcone)
{
    switch (pIcone) {
    case TIconeMensagem::Informacao: return textoRecurso(QStringLiteral("Information"));
    case TIconeMensagem::Aviso: return textoRecurso(QStringLiteral("Warning"));
    case TIconeMensagem::Erro: return textoRecurso(QStringLiteral("Error"));
    case TIconeMensagem::Pergunta: return textoRecurso(QStringLiteral("Confirm"));
    case TIconeMensagem::Nenhum: break;
    }
    // A box without an icon has no kind to name, so it carries the application's title.
    return QApplication::applicationDisplayName();
}

namespace {

// A button before Qt knows it: `papel` steers where Qt places it, `resposta` is what the caller
// gets back.
struct Botao
{
    QString texto;
    QMessageBox::ButtonRole papel;
    TRespostaMensagem resposta;
};

// criaMessageBox makes the first entry the default button, so Sim or OK has to stay in front in
// these lists.
std::vector<Botao> botoes(TBotoesMensagem pBotoes)
{
    const Botao sim{textoRecurso(QStringLiteral("&Yes")), QMessageBox::YesRole, TRespostaMensagem::Sim};
    const Botao nao{textoRecurso(QStringLiteral("&No")), QMessageBox::NoRole, TRespostaMensagem::Nao};
    switch (pBotoes) {
    case TBotoesMensagem::SimNao: return {sim, nao};
    case TBotoesMensagem::SimNaoCancelar:
        return {sim, nao, {QStringLiteral("Cancelar"), QMessageBox::RejectRole, TRespostaMensagem::Cancelar}};
    case TBotoesMensagem::SimNaoTodos:
        return {sim, nao, {textoRecurso(QStringLiteral("&All")), QMessageBox::YesRole, TRespostaMensagem::Todos},
                {textoRecurso(QStringLiteral("N&o to All")), QMessageBox::NoRole, TRespostaMensagem::NaoParaTodos},
                {textoRecurso(QStringLiteral("Yes to &All")), QMessageBox::YesRole, TRespostaMensagem::SimParaTodos}};
    case TBotoesMensagem::SimNaoParaTodos:
        return {sim, nao, {textoRecurso(QStringLiteral("N&o to All")), QMessageBox::NoRole, TRespostaMensagem::NaoParaTodos},
                {textoRecurso(QStringLiteral("Yes to &All")), QMessageBox::YesRole, TRespostaMensagem::SimParaTodos}};
    case TBotoesMensagem::OkCancelar:
        return {{QStringLiteral("OK"), QMessageBox::AcceptRole, TRespostaMensagem::Ok},
                {QStringLiteral("Cancelar"), QMessageBox::RejectRole, TRespostaMensagem::Cancelar}};
    case TBotoesMensagem::Ok: break;
    }
    return {{QStringLiteral("OK"), QMessageBox::AcceptRole, TRespostaMensagem::Ok}};
}

} // namespace

QStringList textosBotoes(TBotoesMensagem pBotoes)
{
    QStringList r;
    for (const Botao &b : botoes(pBotoes))
        r << b.texto;
    return r;
}

std::unique_ptr<QMessageBox> criaMessageBox(QWidget *pPai, const TPedidoMensagem &pPedido)
{
    QString texto = pPedido.texto;
    // The pair goes first; the other way round, one CR LF would become two line breaks.
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    auto caixa = std::make_unique<QMessageBox>(iconeQt(pPedido.icone), pPedido.titulo, texto, QMessageBox::NoButton, pPai);
    const std::vector<Botao> bs = botoes(pPedido.botoes);
    QPushButton *escape = nullptr;
    for (const Botao &b : bs) {
        QPushButton *p = caixa->addButton(b.texto, b.papel);
        p->setProperty("resposta", int(b.resposta));
        // True for the first button alone; later ones find a default already set.
        if (!caixa->defaultButton())
            caixa->setDefaultButton(p);
        // Esc: Cancel when there is one, else No, else the only button.
        if (b.resposta == TRespostaMensagem::Cancelar || (b.resposta == TRespostaMensagem::Nao && !escape) || bs.size() == 1)
            escape = p;
    }
    // With SimNaoCancelar, Nao is taken first and Cancelar then replaces it. With SimNaoTodos, Nao
    // stays, because NaoParaTodos meets none of the tests.
    caixa->setEscapeButton(escape);
    return caixa;
}

TRespostaMensagem MessageBox(QWidget *pPai, const QString &pTexto, const QString &pTitulo, TIconeMensagem pIcone,
                             TBotoesMensagem pBotoes)
{
    const TPedidoMensagem pedido{pTitulo.isEmpty() ? tituloPadrao(pIcone) : pTitulo, pTexto, pIcone, pBotoes};
    // A copy: the responder may replace itself while it answers.
    if (TRespondedorMensagens r = respondedor())
        return r(pedido);
    const std::unique_ptr<QMessageBox> caixa = criaMessageBox(pPai, pedido);
    caixa->exec();
    // When no click was recorded, the escape button's answer counts. The button sets in botoes all
    // yield an escape button, so b is not null here.
    QAbstractButton *b = caixa->clickedButton() ? caixa->clickedButton() : caixa->escapeButton();
    return TRespostaMensagem(b->property("resposta").toInt());
}

bool Pergunta(QWidget *pPai, const QString &pTexto, const QString &pTitulo)
{
    // Esc maps to Nao in this button set, so dismissing the question counts as false.
    return MessageBox(pPai, pTexto, pTitulo, TIconeMensagem::Pergunta, TBotoesMensagem::SimNao) == TRespostaMensagem::Sim;
}

void ShowMessage(const QString &pTexto)
{
    MessageBox(QApplication::activeWindow(), pTexto, QApplication::applicationDisplayName(), TIconeMensagem::Nenhum);
}

QString textoSemVisualizador(const QString &pArquivo)
{
    return QStringLiteral("O arquivo %1 foi gravado, mas não foi encontrado um programa para visualizá-lo neste computador.")
        .arg(QDir::toNativeSeparators(pArquivo));
}

bool abreArquivoGerado(QWidget *pPai, const QString &pArquivo)
{
    // fromLocalFile keeps characters such as # as part of the file name, where a plain URL string
    // would read them as syntax.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(pArquivo)))
        return true;
    MessageBox(pPai, textoSemVisualizador(pArquivo), QApplication::applicationDisplayName(), TIconeMensagem::Aviso);
    return false;
}

TRespondedorMensagens setRespondedorMensagens(TRespondedorMensagens pRespondedor)
{
    // The caller receives the previous responder and can put it back with a second call.
    return std::exchange(respondedor(), std::move(pRespondedor));
}

} // namespace tavir
