#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace tavir {

namespace {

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

TRespostaMensagem MessageBox(QWidget *pPai, const QString &pTexto, const QString &pTitulo, TIconeMensagem pIcone,
                             TBotoesMensagem pBotoes)
{
    // A copy: the responder may replace itself while it answers.
    if (TRespondedorMensagens r = respondedor())
        return r(TPedidoMensagem{pTitulo, pTexto, pIcone, pBotoes});

    QString texto = pTexto;
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox caixa(iconeQt(pIcone), pTitulo, texto, QMessageBox::NoButton, pPai);
    if (pBotoes == TBotoesMensagem::SimNaoCancelar) {
        QPushButton *sim = caixa.addButton(QStringLiteral("&Sim"), QMessageBox::YesRole);
        QPushButton *nao = caixa.addButton(QStringLiteral("&Não"), QMessageBox::NoRole);
        QPushButton *cancelar = caixa.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
        caixa.setDefaultButton(sim);
        caixa.setEscapeButton(cancelar);
        caixa.exec();
        if (caixa.clickedButton() == sim)
            return TRespostaMensagem::Sim;
        return caixa.clickedButton() == nao ? TRespostaMensagem::Nao : TRespostaMensagem::Cancelar;
    }
    if (pBotoes == TBotoesMensagem::SimNao) {
        QPushButton *sim = caixa.addButton(QStringLiteral("&Sim"), QMessageBox::YesRole);
        QPushButton *nao = caixa.addButton(QStringLiteral("&Não"), QMessageBox::NoRole);
        caixa.setDefaultButton(sim);
        caixa.setEscapeButton(nao);
        caixa.exec();
        return caixa.clickedButton() == sim ? TRespostaMensagem::Sim : TRespostaMensagem::Nao;
    }
    QPushButton *ok = caixa.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    caixa.setDefaultButton(ok);
    caixa.setEscapeButton(ok);
    caixa.exec();
    return TRespostaMensagem::Ok;
}

bool Pergunta(QWidget *pPai, const QString &pTexto, const QString &pTitulo)
{
    return MessageBox(pPai, pTexto, pTitulo, TIconeMensagem::Pergunta, TBotoesMensagem::SimNao) == TRespostaMensagem::Sim;
}

void ShowMessage(const QString &pTexto)
{
    MessageBox(QApplication::activeWindow(), pTexto, QApplication::applicationDisplayName(), TIconeMensagem::Nenhum);
}

TRespondedorMensagens setRespondedorMensagens(TRespondedorMensagens pRespondedor)
{
    return std::exchange(respondedor(), std::move(pRespondedor));
}

} // namespace tavir
