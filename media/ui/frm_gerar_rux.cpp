/*
 * Runs one RUX generation from a modal window and reports it live. Showing the window starts
 * Timer1, whose tick builds a TGeracaoMidiaRUX over the data module and m_ambiente and calls
 * executa() on the window's own thread. The run reports back through the callbacks the constructor
 * puts in m_ambiente. One of them processes pending events, so keys and close requests can arrive
 * in mid-run; m_executando therefore blocks a second start and makes closeEvent postpone the close
 * through m_fecharAoTerminar.
 */
#include "media/ui/frm_gerar_rux.h"

#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tavir {

const QString TFrmGerarRUX::kMsgSemBiblioteca =
    QStringLiteral("Não é possível gerar mídias RUX nesta instalação: a biblioteca de mídias RUX não está instalada.");

namespace {

// Mensagem falls out of the switch to no icon, and Confirmacao shares the information icon.
TIconeMensagem icone(TTipoMensagem pTipo)
{
    switch (pTipo) {
    case TTipoMensagem::Erro:
        return TIconeMensagem::Erro;
    case TTipoMensagem::Aviso:
        return TIconeMensagem::Aviso;
    case TTipoMensagem::Informacao:
    case TTipoMensagem::Confirmacao:
        return TIconeMensagem::Informacao;
    case TTipoMensagem::Mensagem:
        break;
    }
    return TIconeMensagem::Nenhum;
}

} // namespace

TFrmGerarRUX::TFrmGerarRUX(TDM &pDM, TAmbienteGeracaoRUX pAmbiente, QWidget *pParent)
    : QDialog(pParent), m_dm(pDM), m_ambiente(std::move(pAmbiente))
{
    setObjectName(QStringLiteral("FrmGerarRUX"));
    setWindowTitle(QStringLiteral("Gerando RUX..."));
    setMinimumSize(580, 330);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    MemoStatus = new QPlainTextEdit(this);
    MemoStatus->setObjectName(QStringLiteral("MemoStatus"));
    MemoStatus->setReadOnly(true);
    MemoStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoStatus->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(MemoStatus, 1);
    cxProgressBar1 = new QProgressBar(this);
    cxProgressBar1->setObjectName(QStringLiteral("cxProgressBar1"));
    // A range of 0 to 0 makes Qt draw a busy bar until the first progress call brings a real
    // maximum.
    cxProgressBar1->setRange(0, 0);
    cxProgressBar1->setValue(0);
    layout->addWidget(cxProgressBar1);
    lblProgresso = new QLabel(QStringLiteral("..."), this);
    lblProgresso->setObjectName(QStringLiteral("lblProgresso"));
    layout->addWidget(lblProgresso);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kEsperaMs);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    m_ambiente.Memo = [this](const QString &l) { MemoStatus->appendPlainText(l); };
    m_ambiente.Progresso = [this](int pos, int max) {
        // The maximum goes first because QProgressBar ignores a value outside its range. Position
        // 3 of 10 reads "3 de 10"; a maximum of 0 brings back the busy bar and "...".
        cxProgressBar1->setMaximum(max);
        cxProgressBar1->setValue(pos);
        lblProgresso->setText(max > 0 ? QStringLiteral("%1 de %2").arg(pos).arg(max) : QStringLiteral("..."));
    };
    m_ambiente.ProcessaEventos = [] { QApplication::processEvents(); };
    if (!m_ambiente.Mensagem)
        m_ambiente.Mensagem = [this](TTipoMensagem t, const QString &texto) {
            MessageBox(this, texto, QString(), icone(t));
        };
}

TFrmGerarRUX::~TFrmGerarRUX() = default;

void TFrmGerarRUX::showEvent(QShowEvent *pEvent)
{
    QDialog::showEvent(pEvent);
    // Once m_fim is set, showing the window again starts nothing.
    if (!m_fim && !m_executando && !Timer1->isActive())
        Timer1->start();
}

void TFrmGerarRUX::Timer1Timer()
{
    // A QTimer repeats by default, and the events processed during the run would deliver further
    // ticks.
    Timer1->stop();
    if (m_fim || m_executando)
        return;
    m_executando = true;
    try {
        TGeracaoMidiaRUX run(m_dm, m_ambiente);
        m_fim = run.executa();
    } catch (const TavirError &e) {
        // The run ends; the window shows what stopped it, as the program's error handler would.
        MemoStatus->appendPlainText(e.message());
        m_ambiente.Mensagem(TTipoMensagem::Erro, e.message());
    }
    // Cleared before close(), because closeEvent ignores the request while it is set.
    m_executando = false;
    if (m_fecharAoTerminar)
        close();
}

void TFrmGerarRUX::keyPressEvent(QKeyEvent *pEvent)
{
    if (pEvent->key() == Qt::Key_Escape) {
        // Goes through close() so that closeEvent decides, also during a run.
        close();
        return;
    }
    QDialog::keyPressEvent(pEvent);
}

void TFrmGerarRUX::closeEvent(QCloseEvent *pEvent)
{
    // A running run goes on to its end; the window closes then.
    if (m_executando) {
        m_fecharAoTerminar = true;
        pEvent->ignore();
        return;
    }
    QDialog::closeEvent(pEvent);
}

} // namespace tavir
