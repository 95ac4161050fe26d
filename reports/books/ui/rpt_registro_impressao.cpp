/*
 * Runs the register's preparation once, on the first show, and keeps Visualizar and Imprimir off
 * until it has succeeded. The register reports errors and progress through callbacks set in the
 * constructor, and adds its pages when the composite report asks for them, so preparation has to
 * come before either button.
 */
#include "reports/books/ui/rpt_registro_impressao.h"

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

TrptRegistroImpressaoDocFiscais::TrptRegistroImpressaoDocFiscais(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TfrmGenRelatorioQR(pPai), m_registro(pDM, pCombos)
{
    setWindowTitle(TRegistroImpressaoDocFiscais::kTitulo);
    criaPainelAguarde();
    NavItemVisualizar->setEnabled(false);
    NavItemImprimir->setEnabled(false);
    m_registro.OnErro = [this](const QString &pTexto) {
        MessageBox(this, pTexto, QApplication::applicationDisplayName(), TIconeMensagem::Erro);
    };
    m_registro.OnAndamento = [this](const QString &pEtapa, const QString &pStatus, int pFeitas, int pTotal) {
        mostraAndamento(pEtapa, pStatus, pFeitas, pTotal);
    };
    qrcRelatorio.OnAddReports = [this](TRelatorioComposto &c) { m_registro.compoe(c, qrpRelatorio); };
}

// The callback uses m_registro, which is destroyed before the base part of the window, so it is
// cleared first.
TrptRegistroImpressaoDocFiscais::~TrptRegistroImpressaoDocFiscais() { qrcRelatorio.OnAddReports = nullptr; }

void TrptRegistroImpressaoDocFiscais::showEvent(QShowEvent *e)
{
    TfrmGenRelatorioQR::showEvent(e);
    // The timer lets the show event finish before the work starts; with this as its context, it is
    // dropped if the window is destroyed first.
    if (!m_gerou)
        QTimer::singleShot(0, this, [this] { GeraDadosRelatorio(); });
}

void TrptRegistroImpressaoDocFiscais::GeraDadosRelatorio()
{
    if (m_gerou)
        return;
    // Set before the work, so a preparation that fails is not tried again on the next show.
    m_gerou = true;
    try {
        m_registro.Prepara();
        m_registro.montaRelatorio(qrpRelatorio);
        lblAguarde->setText(QStringLiteral("Processamento realizado com sucesso"));
        lblDataSet->setText(QStringLiteral("Selecione a opção desejada"));
        StatusBar->showMessage(QStringLiteral("Visualizar ou Imprimir ?"));
        prbResgate->setRange(0, 1);
        prbResgate->setValue(1);
        NavItemVisualizar->setEnabled(true);
        NavItemImprimir->setEnabled(true);
    } catch (const EAbort &) {
        // The user has been told why the period cannot be printed.
    } catch (const TavirError &e) {
        MessageBox(this, e.message(), QApplication::applicationDisplayName(), TIconeMensagem::Erro);
    }
}

void registraRegistroImpressao(TColecaoForms &pColecao)
{
    pColecao.registraClasse(QStringLiteral("TrptRegistroImpressaoDocFiscais"), [&pColecao](TConfigForm &) -> QWidget * {
        TDM *dm = pColecao.GetDM();
        // The window takes the data module by reference, so without one no window is made.
        return dm ? new TrptRegistroImpressaoDocFiscais(*dm, pColecao.DMFiltro()) : nullptr;
    });
}

} // namespace tavir
