// The state login dialog, answered as a user would, offscreen.

#include "webservices/ui/frm_identificacao_contribuinte.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// Types into the dialog once it shows and presses the button; what the dialog showed.
struct Resposta
{
    QString titulo, uf;
    bool mascarada = false;
    int largura = 0;
};

void responde(Resposta &r, const QString &login, const QString &senha, bool ok)
{
    QTimer::singleShot(0, [&r, login, senha, ok] {
        auto *f = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(f, nullptr);
        r.titulo = f->windowTitle();
        r.largura = f->width();
        r.uf = f->findChild<QLabel *>(QStringLiteral("lblUF"))->text();
        auto *edtSenha = f->findChild<QLineEdit *>(QStringLiteral("edtSenha"));
        r.mascarada = edtSenha->echoMode() == QLineEdit::Password;
        f->findChild<QLineEdit *>(QStringLiteral("edtLogin"))->setText(login);
        edtSenha->setText(senha);
        for (QPushButton *b : f->findChildren<QPushButton *>())
            if (b->text() == (ok ? QStringLiteral("Ok") : QStringLiteral("Cancelar")))
                b->click();
    });
}

TEST(FrmIdentificacaoContribuinte, OkDevolveOsTextosCancelarNao)
{
    QString login = QStringLiteral("anterior"), senha = QStringLiteral("anterior");
    // The answer is queued before the dialog runs its loop.
    Resposta r;
    responde(r, QStringLiteral("contador.ba"), QStringLiteral("s3nh@"), true);
    EXPECT_EQ(TFrmIdentificacaoContribuinte::InformaLogin(login, senha, QStringLiteral("BA")), 1);
    EXPECT_EQ(login, QStringLiteral("contador.ba"));
    EXPECT_EQ(senha, QStringLiteral("s3nh@"));
    EXPECT_EQ(r.titulo, QStringLiteral("Identificação do contribuinte "));
    // The window is wide enough for its whole title beside a window manager's buttons.
    EXPECT_GE(r.largura, QFontMetrics(QApplication::font()).horizontalAdvance(r.titulo) + 150) << r.largura;
    EXPECT_EQ(r.uf, QStringLiteral("Bahia"));
    EXPECT_TRUE(r.mascarada);

    Resposta c;
    responde(c, QStringLiteral("outro"), QStringLiteral("outra"), false);
    EXPECT_EQ(TFrmIdentificacaoContribuinte::InformaLogin(login, senha, QStringLiteral("SE")), 2);
    EXPECT_EQ(login, QStringLiteral("contador.ba"));
    EXPECT_EQ(senha, QStringLiteral("s3nh@"));
    EXPECT_EQ(c.uf, QStringLiteral("Sergipe"));
}

} // namespace
