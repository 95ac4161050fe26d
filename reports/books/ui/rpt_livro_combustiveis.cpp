/*
 * Shows the fuel movement book in a report window that prepares itself once, after its first show.
 * The window owns the book and hands it two callbacks, one for errors and one for progress, so the
 * book can report without knowing the window. Preparation ends either with Visualizar and Imprimir
 * enabled or with both still disabled.
 */
#include "reports/books/ui/rpt_livro_combustiveis.h"

#include "forms/framework/colecao_forms.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tavir {

TrptLivroMovimentacaoCombustiveis::TrptLivroMovimentacaoCombustiveis(TDM &pDM, QWidget *pPai)
    : TfrmGenRelatorioQR(pPai), m_livro(pDM)
{
    setWindowTitle(TLivroMovimentacaoCombustiveis::kTitulo);
    criaPainelAguarde();
    NavItemVisualizar->setEnabled(false);
    NavItemImprimir->setEnabled(false);
    // Both callbacks capture this window, which holds the book as a member.
    m_livro.OnErro = [this](const QString &pTexto) {
        MessageBox(this, pTexto, QApplication::applicationDisplayName(), TIconeMensagem::Erro);
    };
    m_livro.OnAndamento = [this](const QString &pEtapa, const QString &pStatus, int pFeitas, int pTotal) {
        mostraAndamento(pEtapa, pStatus, pFeitas, pTotal);
    };
}

TrptLivroMovimentacaoCombustiveis::~TrptLivroMovimentacaoCombustiveis() = default;

void TrptLivroMovimentacaoCombustiveis::showEvent(QShowEvent *e)
{
    // The zero timer runs the preparation from the event loop, after this event has returned.
    // Being tied to this window, it is dropped if the window is destroyed first.
    TfrmGenRelatorioQR::showEvent(e);
    if (!m_gerou)
        QTimer::singleShot(0, this, [this] { GeraDadosRelatorio(); });
}

void TrptLivroMovimentacaoCombustiveis::GeraDadosRelatorio()
{
    if (m_gerou)
        return;
    // Set before the work starts, so neither a second queued call nor a show after a failure
    // prepares again.
    m_gerou = true;
    try {
        m_livro.Prepara();
        m_livro.montaRelatorio(qrpRelatorio);
        lblAguarde->setText(QStringLiteral("Processamento realizado com sucesso"));
        lblDataSet->setText(QStringLiteral("Selecione a opção desejada"));
        StatusBar->showMessage(QStringLiteral("Visualizar ou Imprimir ?"));
        prbResgate->setRange(0, 1);
        prbResgate->setValue(1);
        // The days that did not fit their form, named for the user.
        if (!m_livro.Continuacoes().isEmpty())
            lblAguarde->setText(QStringLiteral("Processamento realizado com sucesso\n") + m_livro.Continuacoes().join(QLatin1Char('\n')));
        // Enabled last: an exception from either step above skips these lines.
        NavItemVisualizar->setEnabled(true);
        NavItemImprimir->setEnabled(true);
    } catch (const EAbort &) {
        // The user has been told why the period cannot be printed.
    } catch (const TavirError &e) {
        MessageBox(this, e.message(), QApplication::applicationDisplayName(), TIconeMensagem::Erro);
    }
}

void registraLivroCombustiveis(TColecaoForms &pColecao)
{
    pColecao.registraClasse(QStringLiteral("TrptLivroMovimentacaoCombustiveis"), [&pColecao](TConfigForm &) -> QWidget * {
        // The window takes the data module by reference, so without one no window is created.
        TDM *dm = pColecao.GetDM();
        return dm ? new TrptLivroMovimentacaoCombustiveis(*dm) : nullptr;
    });
}

} // namespace tavir
