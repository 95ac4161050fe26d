#include "updater/ui/frm_atualiza_tavir.h"

#include "platform/ui/dialogos.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace tavir {

TFrmAtualizaTAVIR::TFrmAtualizaTAVIR(TOpcoesAtualizacao pOpcoes, QWidget *pPai)
    : QWidget(pPai, Qt::Window | Qt::FramelessWindowHint), fOpcoes(std::move(pOpcoes))
{
    setWindowTitle(QString::fromUtf16(kTituloAtualizacao));
    setFont(QFont(QStringLiteral("Tahoma")));
    setFixedSize(288, 57);
    if (const QScreen *tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1);

    Label1 = new QLabel(QString::fromUtf16(kTituloAtualizacao), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    auto *layoutPainel = new QVBoxLayout(Panel1);
    layoutPainel->setContentsMargins(4, 0, 4, 0);
    layoutPainel->addWidget(Label1);
    // 32 pixels of Arial Narrow; where it is not installed a condensed face stands in, smaller
    // when needed so that the whole caption shows.
    QFont fonte;
    fonte.setFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"),
                       QStringLiteral("DejaVu Sans Condensed")});
    const int largura = width() - 8 - 2 * Panel1->frameWidth();
    for (int tamanho = 32; tamanho >= 12; --tamanho) {
        fonte.setPixelSize(tamanho);
        if (QFontMetrics(fonte).horizontalAdvance(Label1->text()) <= largura)
            break;
    }
    Label1->setFont(fonte);

    // The waits keep the window painted; a message goes to a box unless the caller takes it.
    if (!fOpcoes.espera.esperar)
        fOpcoes.espera.esperar = [](int ms) {
            QEventLoop laco;
            QTimer::singleShot(ms, &laco, &QEventLoop::quit);
            laco.exec();
        };
    if (!fOpcoes.mensagem)
        fOpcoes.mensagem = [this](const QString &texto) { MessageBox(this, texto, QString(), TIconeMensagem::Erro); };
    // Which program it waits for goes to the error output and to the window's tip.
    if (!fOpcoes.aviso)
        fOpcoes.aviso = [this](const QString &texto) {
            std::fprintf(stderr, "%s\n", texto.toLocal8Bit().constData());
            Label1->setToolTip(texto);
        };

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TFrmAtualizaTAVIR::Timer1Timer);
    Timer1->start();
}

void TFrmAtualizaTAVIR::FormShow()
{
}

void TFrmAtualizaTAVIR::showEvent(QShowEvent *pEvento)
{
    QWidget::showEvent(pEvento);
    FormShow();
}

void TFrmAtualizaTAVIR::Timer1Timer()
{
    Timer1->stop();
    fResultado = TAtualizacaoTAVIR(fOpcoes).executa();
    QCoreApplication::quit();
}

} // namespace tavir
