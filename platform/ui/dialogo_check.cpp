/*
 * Shows a message with buttons and an optional check box, and returns the modal result of the
 * button pressed. A call is answered by the first that is set of the responder for these dialogs
 * and the one for the plain message boxes; with neither, a box opens and waits for the user. One
 * table ties each button flag to its caption, role and result, and both the building of the box
 * and the reading of the answer rest on it.
 */
#include "platform/ui/dialogo_check.h"

#include "platform/ui/dialogos.h"
#include "platform/ui/traduz_recursos.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace tavir {

namespace {

// Created at first use, so it can be set at any point of the program's start; the reference lets
// the setter replace it.
TRespondedorDialogoCheck &respondedorCheck()
{
    static TRespondedorDialogoCheck r;
    return r;
}

struct BotaoCheck
{
    TBotaoDialogo botao;
    const char *texto;
    QMessageBox::ButtonRole papel;
    int resultado;
};

// In the order the dialog shows them; a caption the translation table has comes from it.
const BotaoCheck kBotoes[] = {
    {mbYes, "&Yes", QMessageBox::YesRole, mrYes},
    {mbNo, "&No", QMessageBox::NoRole, mrNo},
    {mbOK, "OK", QMessageBox::AcceptRole, mrOk},
    {mbCancel, "Cancelar", QMessageBox::RejectRole, mrCancel},
    {mbAbort, "&Abortar", QMessageBox::RejectRole, mrAbort},
    {mbRetry, "&Repetir", QMessageBox::AcceptRole, mrRetry},
    {mbIgnore, "&Ignorar", QMessageBox::AcceptRole, mrIgnore},
    {mbAll, "&All", QMessageBox::AcceptRole, mrAll},
    {mbNoToAll, "N&o to All", QMessageBox::NoRole, mrNoToAll},
    {mbYesToAll, "Yes to &All", QMessageBox::YesRole, mrYesToAll},
    {mbHelp, "A&juda", QMessageBox::HelpRole, mrHelp},
};

QMessageBox::Icon icone(TTipoDialogo tipo)
{
    switch (tipo) {
    case TTipoDialogo::mtWarning:
        return QMessageBox::Warning;
    case TTipoDialogo::mtError:
        return QMessageBox::Critical;
    case TTipoDialogo::mtInformation:
        return QMessageBox::Information;
    case TTipoDialogo::mtConfirmation:
        return QMessageBox::Question;
    case TTipoDialogo::mtCustom:
        // A custom dialog has no icon, and in titulo() no caption.
        break;
    }
    return QMessageBox::NoIcon;
}

QString titulo(TTipoDialogo tipo)
{
    switch (tipo) {
    case TTipoDialogo::mtWarning:
        return textoRecurso(QStringLiteral("Warning"));
    case TTipoDialogo::mtError:
        return textoRecurso(QStringLiteral("Error"));
    case TTipoDialogo::mtInformation:
        return textoRecurso(QStringLiteral("Information"));
    case TTipoDialogo::mtConfirmation:
        return textoRecurso(QStringLiteral("Confirm"));
    case TTipoDialogo::mtCustom:
        break;
    }
    return QString();
}

// An unattended run's answer through the message boxes' responder, the check box left clear.
int respostaAutomatica(const TRespondedorMensagens &r, const TPedidoDialogoCheck &p)
{
    // Either button makes it a question. Yes, No and Cancel together are asked as a plain yes or
    // no, so mrCancel does not come back from here.
    const bool pergunta = (p.botoes & (mbYes | mbNo)) != 0;
    const TRespostaMensagem resposta =
        r(TPedidoMensagem{titulo(p.tipo), p.mensagem, pergunta ? TIconeMensagem::Pergunta : TIconeMensagem::Informacao,
                          pergunta ? TBotoesMensagem::SimNao : TBotoesMensagem::Ok});
    // With no yes or no to ask, the responder's answer is not used: the result is OK if offered,
    // else the default button. Retry and Cancel with mrRetry as default give mrRetry; with no
    // default set, mrNone.
    if (!pergunta)
        return (p.botoes & mbOK) ? mrOk : p.botaoPadrao;
    // An answer other than Sim counts as No.
    return resposta == TRespostaMensagem::Sim ? mrYes : mrNo;
}

} // namespace

TRespondedorDialogoCheck setRespondedorDialogoCheck(TRespondedorDialogoCheck pRespondedor)
{
    // Hands back the former responder, so that a caller can restore it later.
    return std::exchange(respondedorCheck(), std::move(pRespondedor));
}

int MessageDlgCheck(QWidget *pPai, const TPedidoDialogoCheck &pPedido, bool &marcado)
{
    // Cleared first, so the caller gets a defined value on the paths that show no check box.
    marcado = false;
    if (TRespondedorDialogoCheck r = respondedorCheck())
        return r(pPedido, marcado);
    {
        // The message boxes' responder is read by putting it back at once.
        TRespondedorMensagens geral = setRespondedorMensagens(nullptr);
        // Passed as a copy, not moved, because geral is still tested and called below.
        setRespondedorMensagens(geral);
        if (geral)
            return respostaAutomatica(geral, pPedido);
    }

    QString texto = pPedido.mensagem;
    // The pair is replaced first: "a\r\nb" must become one line break, and the other order would
    // make two.
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox caixa(icone(pPedido.tipo), titulo(pPedido.tipo), texto, QMessageBox::NoButton, pPai);
    caixa.setProperty("indiceAjuda", pPedido.indiceAjuda);
    std::vector<std::pair<QPushButton *, int>> botoes;
    for (const BotaoCheck &b : kBotoes) {
        if (!(pPedido.botoes & b.botao))
            continue;
        QPushButton *botao = caixa.addButton(textoRecurso(QString::fromUtf8(b.texto)), b.papel);
        botoes.emplace_back(botao, b.resultado);
        // botaoPadrao holds a modal result, not a button flag: Yes is 6 here and 1 in botoes.
        if (b.resultado == pPedido.botaoPadrao)
            caixa.setDefaultButton(botao);
    }
    // A request naming none of the table's buttons still gets an OK, so the box can be answered.
    if (botoes.empty())
        botoes.emplace_back(caixa.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole), int(mrOk));
    QCheckBox *check = nullptr;
    if (pPedido.mostraCheck) {
        // Needs no parent: the message box takes ownership in setCheckBox.
        check = new QCheckBox(pPedido.textoCheck);
        caixa.setCheckBox(check);
    }
    caixa.exec();
    // Must be read while the box is alive, since the check box is destroyed with it. Without a
    // check box the result is false.
    marcado = check && check->isChecked();
    // Finds the result by the button's address; a box closed without one of these buttons gives
    // mrNone.
    for (const auto &[botao, resultado] : botoes)
        if (caixa.clickedButton() == botao)
            return resultado;
    return mrNone;
}

} // namespace tavir
