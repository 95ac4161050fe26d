/*
 * Watches the raw X events of the application for a request to close the main window while a modal
 * window is active, and then queues a message saying what keeps the program open. The constructor
 * looks up the two atoms the filter compares with and installs the filter; without an X connection
 * nothing is installed and both stay 0. The filter only observes: it returns false on each path,
 * so Qt handles the events as usual.
 */
#include "platform/ui/aviso_fechar.h"

#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace tavir {

namespace {

quint32 atomo(xcb_connection_t *pConexao, const char *pNome)
{
    // The 1 asks for an atom that already exists, without creating one; an unknown name gives 0.
    const xcb_intern_atom_cookie_t pedido = xcb_intern_atom(pConexao, 1, quint16(qstrlen(pNome)), pNome);
    // Waits for the server's answer. The reply is allocated by xcb and must be freed here; a
    // failed request gives null, which also ends as 0.
    xcb_intern_atom_reply_t *resposta = xcb_intern_atom_reply(pConexao, pedido, nullptr);
    const quint32 a = resposta ? resposta->atom : 0;
    std::free(resposta);
    return a;
}

} // namespace

TAvisoFecharComFormAberto::TAvisoFecharComFormAberto(QWidget *pPrincipal) : m_principal(pPrincipal)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_protocolos = atomo(x11->connection(), "WM_PROTOCOLS");
    m_fechar = atomo(x11->connection(), "WM_DELETE_WINDOW");
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TAvisoFecharComFormAberto::~TAvisoFecharComFormAberto()
{
    // The application object may already be gone when this one is destroyed.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

QString TAvisoFecharComFormAberto::texto(const QString &pTituloForm)
{
    return QStringLiteral("Há uma janela aberta (\"%1\"). Feche-a antes de sair do TAVIR.").arg(pTituloForm.trimmed());
}

QString TAvisoFecharComFormAberto::textoDoForm(const QWidget &pForm)
{
    // A property never set reads as an empty text, so the title is used instead.
    const QString trabalho = pForm.property(kTrabalhoEmAndamento).toString().trimmed();
    if (!trabalho.isEmpty())
        return QStringLiteral("O TAVIR está executando: %1. Aguarde o seu fim antes de sair do TAVIR.").arg(trabalho);
    return texto(pForm.windowTitle());
}

bool TAvisoFecharComFormAberto::nativeEventFilter(const QByteArray &pTipo, void *pMensagem, qintptr *)
{
    if (pTipo != "xcb_generic_event_t" || !m_principal || !m_fechar)
        return false;
    const auto *evento = static_cast<const xcb_generic_event_t *>(pMensagem);
    // The top bit marks an event sent by another client, as the window manager's are: 161 (33 +
    // 128) must compare as 33, XCB_CLIENT_MESSAGE.
    if ((evento->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *mensagem = reinterpret_cast<const xcb_client_message_event_t *>(evento);
    // Other protocols share the WM_PROTOCOLS type; the first data word says which one is meant.
    if (mensagem->type != m_protocolos || mensagem->data.data32[0] != m_fechar || mensagem->window != xcb_window_t(m_principal->winId()))
        return false;
    QWidget *form = QApplication::activeModalWidget();
    if (!form || form == m_principal)
        return false;
    // Qt drops the request (the main window is blocked by the form): the user is told why and
    // finds the form in front. Said once the event is handled, outside the native handler.
    const QPointer<QWidget> alvo(form);
    // With the form as context, the call is dropped if the form is destroyed before it runs.
    QTimer::singleShot(0, form, [alvo] {
        if (!alvo)
            return;
        alvo->raise();
        alvo->activateWindow();
        MessageBox(alvo, textoDoForm(*alvo), QStringLiteral("Atenção"), TIconeMensagem::Informacao);
    });
    return false;
}

} // namespace tavir
