// The main window's close button while a form is open over it, on the X platform (under xvfb-run
// with a window manager): the request the window manager sends is answered with a box that says
// why the program waits, over the form, which comes to the front. A picture of it goes to
// TAVIR_CAPTURAS.

#include "platform/ui/aviso_fechar.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace tavir {
namespace {

void espera(int pMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < pMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

xcb_atom_t atomo(xcb_connection_t *c, const char *nome)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(nome)), nome), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// What the window manager sends when the user clicks a window's close button.
void pedeFechar(QWidget &pJanela)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t *c = x11->connection();
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = xcb_window_t(pJanela.winId());
    e.type = atomo(c, "WM_PROTOCOLS");
    e.data.data32[0] = atomo(c, "WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, e.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&e));
    xcb_flush(c);
}

// The notice names the work a form runs, while it runs; otherwise the form by its title.
TEST(TextoAvisoFechar, NomeiaOTrabalhoEmAndamento)
{
    QWidget form;
    form.setWindowTitle(QStringLiteral("TAVIR"));
    EXPECT_EQ(TAvisoFecharComFormAberto::textoDoForm(form), TAvisoFecharComFormAberto::texto(QStringLiteral("TAVIR")));
    form.setProperty(TAvisoFecharComFormAberto::kTrabalhoEmAndamento, QStringLiteral("importação do arquivo dados.txt"));
    EXPECT_EQ(TAvisoFecharComFormAberto::textoDoForm(form),
              QStringLiteral("O TAVIR está executando: importação do arquivo dados.txt. Aguarde o seu fim antes de sair do TAVIR."));
    form.setProperty(TAvisoFecharComFormAberto::kTrabalhoEmAndamento, QVariant());
    EXPECT_EQ(TAvisoFecharComFormAberto::textoDoForm(form), TAvisoFecharComFormAberto::texto(QStringLiteral("TAVIR")));
}

TEST(AvisoFechar, BotaoFecharComFormAbertoDizPorQueEspera)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs under xvfb-run on the X platform, with TAVIR_CAPTURAS set";
    QMainWindow principal;
    principal.setWindowTitle(QStringLiteral("TAVIR"));
    principal.setCentralWidget(new QLabel(QStringLiteral("Janela principal"), &principal));
    principal.resize(1000, 700);
    TAvisoFecharComFormAberto aviso(&principal);
    principal.show();
    espera(500);
    QDialog form(&principal);
    form.setWindowTitle(QStringLiteral("Geração de Arquivo ZET"));
    auto *l = new QVBoxLayout(&form);
    l->addWidget(new QLabel(QStringLiteral("Um formulário aberto"), &form));
    form.resize(500, 300);
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    espera(500);

    // The box is modal: it is read, pictured and answered from a timer, as the user would.
    QString texto;
    bool principalVisivel = false;
    QTimer olha;
    olha.setInterval(50);
    QObject::connect(&olha, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<QMessageBox *>(w); m && m->isVisible() && texto.isEmpty()) {
                texto = m->text();
                principalVisivel = principal.isVisible();
                espera(500);
                EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
                    QDir(QString::fromLocal8Bit(pasta)).filePath(QStringLiteral("aviso_fechar_com_form_aberto.png"))));
                m->accept();
            }
    });
    olha.start();
    pedeFechar(principal);
    QElapsedTimer t;
    t.start();
    while (texto.isEmpty() && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    espera(300);
    olha.stop();
    EXPECT_EQ(texto, TAvisoFecharComFormAberto::texto(QStringLiteral("Geração de Arquivo ZET"))) << "the close button says why the program waits";
    EXPECT_TRUE(principalVisivel) << "the program stays while the form is open";
    EXPECT_TRUE(form.isVisible());
    form.close();
}

} // namespace
} // namespace tavir
