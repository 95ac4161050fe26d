/*
 * Shows the progress of an update check in a modal window that stays on top. The constructor
 * builds the widgets and completes the service callbacks; the first show event then creates the
 * worker, which receives those widgets and callbacks. The ways out through close, done and the
 * destructor share one routine that cancels the worker and waits for it. The opener reads the
 * outcome from the flags kept in the dialog.
 */
#include "webservices/ui/frm_atualizar_tavir.h"

#include "forms/framework/msg_espera.h"
#include "platform/ui/dialogos.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace tavir {

TFrmAtualizarTAVIR::TFrmAtualizarTAVIR(QWidget *pDono, TServicosAtualizacao pServicos)
    : QDialog(pDono), m_servicos(std::move(pServicos)), m_peloTransmissor(pDono != nullptr)
{
    setObjectName(QStringLiteral("FrmAtualizarTAVIR"));
    setWindowTitle(QStringLiteral("Atualizar TAVIR"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(true);
    resize(560, 380);

    MemoStatus = new QPlainTextEdit(this);
    MemoStatus->setObjectName(QStringLiteral("MemoStatus"));
    MemoStatus->setReadOnly(true);
    MemoStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lblProgresso = new QLabel(QStringLiteral("..."), this);
    lblProgresso->setObjectName(QStringLiteral("lblProgresso"));
    cxProgressBarArquivo = new QProgressBar(this);
    cxProgressBarArquivo->setObjectName(QStringLiteral("cxProgressBarArquivo"));
    cxProgressBarArquivo->setValue(0);
    cxProgressBarLstArquivos = new QProgressBar(this);
    cxProgressBarLstArquivos->setObjectName(QStringLiteral("cxProgressBarLstArquivos"));
    cxProgressBarLstArquivos->setValue(0);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(MemoStatus, 1);
    layout->addWidget(lblProgresso);
    layout->addWidget(cxProgressBarArquivo);
    layout->addWidget(cxProgressBarLstArquivos);

    // A caller may bring its own chooser; the combo dialog fills in just when none was given.
    if (!m_servicos.escolhe)
        m_servicos.escolhe = [](const QString &pTitulo, const QString &pPrompt, const QStringList &pLista) {
            TInputCombo combo;
            combo.FList = pLista;
            return combo.ExecutaTela(pTitulo, pPrompt);
        };
    // The program closes itself once the updater is on its way: the opener reads EncerrarPrograma.
    auto encerra = std::move(m_servicos.encerraPrograma);
    // The caller's callback was moved out first, because the replacement calls it: reading
    // m_servicos.encerraPrograma here instead would make the lambda call itself.
    m_servicos.encerraPrograma = [this, encerra] {
        m_encerrar = true;
        if (encerra)
            encerra();
    };
}

TFrmAtualizarTAVIR::~TFrmAtualizarTAVIR() { encerraVerificacao(); }

bool TFrmAtualizarTAVIR::Terminou() const { return m_atualizar && m_atualizar->isFinished(); }

void TFrmAtualizarTAVIR::mostraMensagem(const QString &pTexto, bool pErro)
{
    MessageBox(this, pTexto, QString(), pErro ? TIconeMensagem::Erro : TIconeMensagem::Informacao);
}

void TFrmAtualizarTAVIR::showEvent(QShowEvent *pEvento)
{
    QDialog::showEvent(pEvento);
    // The worker's existence marks the first show, so a later show event neither recentres the
    // window nor starts a second check.
    if (!m_atualizar) {
        if (QScreen *tela = screen())
            move(tela->availableGeometry().center() - rect().center());
        FormShow();
    }
}

void TFrmAtualizarTAVIR::FormShow()
{
    m_atualizar = TAtualizarTAVIR::Criar(MemoStatus, lblProgresso, cxProgressBarArquivo, cxProgressBarLstArquivos, this,
                                         m_servicos);
}

void TFrmAtualizarTAVIR::encerraVerificacao()
{
    // Null when the window was never shown. Otherwise cancela only asks, and wait blocks until the
    // worker has left the widgets it was given; repeated calls find it finished and do nothing.
    if (!m_atualizar)
        return;
    if (!m_atualizar->isFinished()) {
        m_atualizar->cancela();
        m_atualizar->wait();
    }
}

void TFrmAtualizarTAVIR::closeEvent(QCloseEvent *pEvento)
{
    encerraVerificacao();
    QDialog::closeEvent(pEvento);
}

void TFrmAtualizarTAVIR::done(int pResultado)
{
    // Escape and close() alike: the check stops before the window goes.
    encerraVerificacao();
    QDialog::done(pResultado);
}

} // namespace tavir
