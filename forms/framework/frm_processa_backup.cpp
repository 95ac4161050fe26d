// The shared progress dialog of long copies.

#include "forms/framework/frm_processa_backup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace tavir {

// Builds and drives a two-page window for long work: a progress page with a status text, bar and
// blinking hourglass, and a message page for the closing text. The caller runs the work itself and
// pushes updates through the setters; nothing here starts or measures it. The usual path is
// mostraProgresso, then setMaximo with setPosicao or avanca, then mostraMensagem and exibeModal to
// wait for the user. The visible page decides whether the close button is enabled, and the
// button's handler puts the progress page back for the next run.
TfrmProcessaBackup::TfrmProcessaBackup(QWidget *pPai) : QDialog(pPai)
{
    setObjectName(QStringLiteral("frmProcessaBackup"));
    setWindowTitle(QStringLiteral("Compactar / Descompactar Dados"));
    // Fixed border with the system menu only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setFixedSize(508, 214);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);

    // The pages change from the code only: no tabs.
    pcGeral = new QStackedWidget(this);
    pcGeral->setObjectName(QStringLiteral("pcGeral"));
    tsPrincipal = new QWidget(pcGeral);
    tsPrincipal->setObjectName(QStringLiteral("tsPrincipal"));
    auto *lp = new QVBoxLayout(tsPrincipal);
    auto *topo = new QHBoxLayout;
    auto *textos = new QVBoxLayout;
    lblAguarde = new QLabel(QStringLiteral("Aguarde processando..."), tsPrincipal);
    lblAguarde->setObjectName(QStringLiteral("lblAguarde"));
    QFont grande = lblAguarde->font();
    grande.setPointSizeF(grande.pointSizeF() * 1.6);
    grande.setBold(true);
    lblAguarde->setFont(grande);
    lblDataSet = new QLabel(QStringLiteral("DataSet"), tsPrincipal);
    lblDataSet->setObjectName(QStringLiteral("lblDataSet"));
    textos->addWidget(lblAguarde);
    textos->addWidget(lblDataSet);
    topo->addLayout(textos, 1);
    AnimateGlass = new QLabel(tsPrincipal);
    AnimateGlass->setObjectName(QStringLiteral("AnimateGlass"));
    AnimateGlass->setFixedSize(32, 32);
    AnimateGlass->setAlignment(Qt::AlignCenter);
    QFont ampulheta = AnimateGlass->font();
    ampulheta.setPixelSize(24);
    AnimateGlass->setFont(ampulheta);
    AnimateGlass->setVisible(false);
    topo->addWidget(AnimateGlass, 0, Qt::AlignTop);
    lp->addLayout(topo);
    lp->addStretch();
    prbResgate = new QProgressBar(tsPrincipal);
    prbResgate->setObjectName(QStringLiteral("prbResgate"));
    // A range of 0 to 0 makes QProgressBar show a busy indicator, which stays until setMaximo
    // gives a positive total.
    prbResgate->setRange(0, 0);
    prbResgate->setValue(0);
    lp->addWidget(prbResgate);

    tsMensagem = new QWidget(pcGeral);
    tsMensagem->setObjectName(QStringLiteral("tsMensagem"));
    auto *lm = new QVBoxLayout(tsMensagem);
    reMensagem = new QTextEdit(tsMensagem);
    reMensagem->setObjectName(QStringLiteral("reMensagem"));
    reMensagem->setReadOnly(true);
    lm->addWidget(reMensagem);
    pcGeral->addWidget(tsPrincipal);
    pcGeral->addWidget(tsMensagem);
    l->addWidget(pcGeral, 1);

    auto *painel = new QWidget(this);
    painel->setObjectName(QStringLiteral("pnlBotoes"));
    auto *lb = new QHBoxLayout(painel);
    lb->addStretch();
    btnOK = new QPushButton(QStringLiteral("&Fechar"), painel);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    lb->addWidget(btnOK);
    l->addWidget(painel);
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    l->addWidget(StatusBar);

    m_ampulheta = new QTimer(this);
    m_ampulheta->setInterval(250);
    connect(m_ampulheta, &QTimer::timeout, this, [this] {
        static const QString quadros[] = {QStringLiteral("\u231B"), QStringLiteral("\u23F3")};
        // The index alternates 0, 1, 0, so at 250 ms a tick one full cycle takes half a second.
        m_quadro = (m_quadro + 1) % 2;
        AnimateGlass->setText(quadros[m_quadro]);
    });
    // Connected only now because adding the first page already emits currentChanged, and
    // pcGeralChange needs btnOK to exist.
    connect(pcGeral, &QStackedWidget::currentChanged, this, [this] { pcGeralChange(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });

    // Centred on the screen.
    if (const QScreen *tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
    // Must come last: it uses the text box, the pages, the button and the timer created above.
    FormCreate();
}

void TfrmProcessaBackup::FormCreate()
{
    reMensagem->clear();
    pcGeral->setCurrentWidget(tsPrincipal);
    // Set by hand because the progress page is already current here, so no page change signal
    // arrives to do it.
    btnOK->setEnabled(false);
    setLigarAmpulheta(false);
}

void TfrmProcessaBackup::setLigarAmpulheta(bool pLigar)
{
    FLigarAmpulheta = pLigar;
    if (pLigar) {
        // The first timeout comes 250 ms after the start, so the glyph is set now to avoid an
        // empty label.
        AnimateGlass->setText(QStringLiteral("\u231B"));
        m_ampulheta->start();
    } else {
        m_ampulheta->stop();
    }
    AnimateGlass->setVisible(pLigar);
}

void TfrmProcessaBackup::pcGeralChange() { btnOK->setEnabled(pcGeral->currentWidget() == tsMensagem); }

void TfrmProcessaBackup::setCaption(const QString &pCaption) { setWindowTitle(pCaption); }

void TfrmProcessaBackup::setStatus(const QString &pTexto)
{
    lblDataSet->setText(pTexto);
    // Lets the label repaint while the caller's loop holds the thread. Other pending events,
    // clicks and timers included, also run inside this call, so callers must tolerate re-entry.
    QApplication::processEvents();
}

QString TfrmProcessaBackup::status() const { return lblDataSet->text(); }

// A negative total becomes 0, which brings the busy indicator back.
void TfrmProcessaBackup::setMaximo(int pMaximo) { prbResgate->setRange(0, qMax(0, pMaximo)); }

void TfrmProcessaBackup::setPosicao(int pPosicao) { prbResgate->setValue(pPosicao); }

// Stops at the maximum: with a total of 3 and the bar at 0, calls give 1, 2, 3 and then change
// nothing. In the busy state, 0 of 0, it does nothing.
void TfrmProcessaBackup::avanca()
{
    if (prbResgate->value() < prbResgate->maximum())
        prbResgate->setValue(prbResgate->value() + 1);
}

void TfrmProcessaBackup::mostraProgresso()
{
    pcGeral->setCurrentWidget(tsPrincipal);
    // Called directly since currentChanged is silent when the page was already current; running it
    // twice is harmless.
    pcGeralChange();
    setModal(false);
    show();
    QApplication::processEvents();
}

// Only prepares the page and enables the button. It neither shows the dialog nor waits, which is
// left to exibeModal.
void TfrmProcessaBackup::mostraMensagem(const QString &pTexto)
{
    StatusBar->clearMessage();
    pcGeral->setCurrentWidget(tsMensagem);
    pcGeralChange();
    prbResgate->setValue(0);
    reMensagem->setPlainText(pTexto);
}

// One hook shared by all instances, returned by reference so that callers can assign it. While it
// is empty, exibeModal runs the real modal loop.
std::function<void(TfrmProcessaBackup &)> &TfrmProcessaBackup::ExibeModal()
{
    static std::function<void(TfrmProcessaBackup &)> f;
    return f;
}

void TfrmProcessaBackup::exibeModal()
{
    if (ExibeModal()) {
        ExibeModal()(*this);
        return;
    }
    // Qt applies a change of modality only when a window is shown, so the modeless progress window
    // is hidden before exec shows it again.
    hide();
    exec();
}

void TfrmProcessaBackup::btnOKClick()
{
    // A modal dialog closes with OK; a dialog shown without a loop just hides.
    if (isModal() && isVisible())
        accept();
    else
        setResult(QDialog::Accepted);
    // Runs after accept has hidden the dialog, so the switch isn't seen. The modal loop ends only
    // once this handler returns, so exibeModal's caller finds the progress page already restored.
    pcGeral->setCurrentWidget(tsPrincipal);
    pcGeralChange();
    hide();
}

// Both accept and reject end here, so the hourglass timer stops whichever way the dialog finishes.
void TfrmProcessaBackup::done(int pResultado)
{
    setLigarAmpulheta(false);
    QDialog::done(pResultado);
}

void TfrmProcessaBackup::closeEvent(QCloseEvent *e)
{
    setLigarAmpulheta(false);
    QDialog::closeEvent(e);
}

} // namespace tavir
