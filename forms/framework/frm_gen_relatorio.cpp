/*
 * Builds a dialog with a column of actions beside a data page, and runs the preview or printing of
 * the report it holds. The base class wires close and preview and sets the paper of a printer
 * shared through a replaceable function. The derived class overrides the preview handler and uses
 * it for printing too: paper first, then either the preview window or prepare and print, and
 * finally its own close. While printing, a progress object links the two ends: its callback turns
 * the events, and a close request arriving there only marks it cancelled.
 */
#include "forms/framework/frm_gen_relatorio.h"

#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSize>
#include <QPrinter>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavir {

TfrmGenRelatorio::TfrmGenRelatorio(QWidget *pPai) : QDialog(pPai)
{
    setWindowTitle(QStringLiteral("Relatório genérico"));
    auto *raiz = new QHBoxLayout(this);
    auto *barra = new QVBoxLayout;
    raiz->addLayout(barra);
    // Makes the action and its button together and returns just the action, since enabling, text
    // and triggering all go through it.
    const auto item = [this, barra](const QString &texto) {
        auto *a = new QAction(texto, this);
        auto *b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(120);
        barra->addWidget(b);
        return a;
    };
    barra->addWidget(new QLabel(QStringLiteral("Impressão"), this));
    NavItemVisualizar = item(QStringLiteral("&Visualizar"));
    NavItemImprimir = item(QStringLiteral("&Imprimir"));
    barra->addWidget(new QLabel(QStringLiteral("Exportar"), this));
    NavItemGerarPDF = item(QStringLiteral("Gerar &PDF"));
    NavItemGerarXLS = item(QStringLiteral("Gerar &XLS"));
    NavItemGerarTXT = item(QStringLiteral("Gerar &TXT"));
    for (QAction *a : {NavItemGerarPDF, NavItemGerarXLS, NavItemGerarTXT})
        a->setVisible(false);
    barra->addStretch(1);
    barra->addWidget(new QLabel(QStringLiteral("Sair"), this));
    NavItemFechar = item(QStringLiteral("&Fechar"));
    PgcPage = new QTabWidget(this);
    TshDados = new QWidget;
    PgcPage->addTab(TshDados, QStringLiteral("Dados"));
    PgcPage->tabBar()->hide();
    auto *ld = new QVBoxLayout(TshDados);
    ld->addStretch(1);
    StatusBar = new QStatusBar(TshDados);
    ld->addWidget(StatusBar);
    raiz->addWidget(PgcPage, 1);
    connect(NavItemFechar, &QAction::triggered, this, [this] { NavItemFecharClick(); });
    // The call is virtual, so a descendant's override runs from this same connection.
    connect(NavItemVisualizar, &QAction::triggered, this, [this] { NavItemVisualizarClick(NavItemVisualizar); });
}

// Returns a reference to the stored function, so assigning to the result replaces the printer for
// later callers. The default printer is created on the first call and kept, so paper set on it
// stays set for the next report.
std::function<QPrinter &()> &TfrmGenRelatorio::ImpressoraPrograma()
{
    static std::function<QPrinter &()> f = []() -> QPrinter & {
        static QPrinter p(QPrinter::HighResolution);
        return p;
    };
    return f;
}

void TfrmGenRelatorio::ConfiguraPapelImpressora(int pTamanho, int pLargura, int pComprimento)
{
    QPrinter &p = ImpressoraPrograma()();
    // Width and length count only for size 256: 2100 by 2970 becomes 210.0 by 297.0 mm. Dividing
    // by 10.0 keeps the tenths, so 2159 gives 215.9. A 256 with a zero or negative measure leaves
    // the paper as it was.
    if (pTamanho == 9)
        p.setPageSize(QPageSize(QPageSize::A4));
    else if (pTamanho == 256 && pLargura > 0 && pComprimento > 0)
        p.setPageSize(QPageSize(QSizeF(pLargura / 10.0, pComprimento / 10.0), QPageSize::Millimeter));
}

void TfrmGenRelatorio::NavItemFecharClick() { close(); }

void TfrmGenRelatorio::NavItemVisualizarClick(QObject *) { ConfiguraPapelImpressora(9, 0, 0); }

// ------------------------------------------------------------------------------------------------

TfrmGenRelatorioQR::TfrmGenRelatorioQR(QWidget *pPai) : TfrmGenRelatorio(pPai)
{
    setWindowTitle(QStringLiteral("Relatório genérico com Quick Report"));
    qrpRelatorio.Orientacao = QPageLayout::Portrait;
    qrpRelatorio.MargensMm = QMarginsF(10, 10, 10, 10);
    qrpRelatorio.Composto = &qrcRelatorio;
    qrcRelatorio.OnAddReports = [this](TRelatorioComposto &c) { qrcRelatorioAddReports(c); };
    cdsParametros.FieldDefs().Add(QStringLiteral("DIRETORIODADOS"), TFieldType::ftString, 200);
    cdsParametros.FieldDefs().Add(QStringLiteral("DIRETORIOBACKUP"), TFieldType::ftString, 200);
    cdsParametros.FieldDefs().Add(QStringLiteral("Ordem"), TFieldType::ftString, 20);
    disconnect(NavItemImprimir, nullptr, this, nullptr);
    connect(NavItemImprimir, &QAction::triggered, this, [this] { NavItemVisualizarClick(NavItemImprimir); });
}

// The callback captures this window, so it is dropped before the members start to be destroyed.
TfrmGenRelatorioQR::~TfrmGenRelatorioQR() { qrcRelatorio.OnAddReports = nullptr; }

// Inserts at positions 0 to 2, above the stretch and the status bar the base put in the page. Each
// call creates new widgets, so it is meant to be called once per window.
void TfrmGenRelatorioQR::criaPainelAguarde()
{
    lblAguarde = new QLabel(QStringLiteral("Aguarde processando:"), TshDados);
    lblDataSet = new QLabel(TshDados);
    prbResgate = new QProgressBar(TshDados);
    // An equal minimum and maximum make the bar show activity without a percentage.
    prbResgate->setRange(0, 0);
    if (auto *l = qobject_cast<QVBoxLayout *>(TshDados->layout())) {
        l->insertWidget(0, lblAguarde);
        l->insertWidget(1, lblDataSet);
        l->insertWidget(2, prbResgate);
    }
}

// Works without the wait panel too: then only the status bar changes.
void TfrmGenRelatorioQR::mostraAndamento(const QString &pEtapa, const QString &pStatus, int pFeitas, int pTotal)
{
    if (lblDataSet)
        lblDataSet->setText(pEtapa);
    StatusBar->showMessage(pStatus);
    if (prbResgate) {
        prbResgate->setRange(0, std::max(0, pTotal));
        // QProgressBar ignores a value outside its range, so the count is capped: 12 done of 10
        // shows 10. A total of zero or less gives the range 0 to 0, the busy bar.
        prbResgate->setValue(std::min(pFeitas, std::max(0, pTotal)));
    }
    // Repaints in the middle of the caller's work, but also delivers clicks and close requests, so
    // handlers can run before this returns.
    QApplication::processEvents();
}

std::function<void(const TPlanoRelatorio &, TProgressoRelatorio *)> &TfrmGenRelatorioQR::Imprime()
{
    // The printer is looked up at each printing, so a replacement made meanwhile is used.
    static std::function<void(const TPlanoRelatorio &, TProgressoRelatorio *)> f = [](const TPlanoRelatorio &p, TProgressoRelatorio *pProgresso) {
        renderizaImpressora(p, ImpressoraPrograma()(), pProgresso);
    };
    return f;
}

// Assigns the list instead of appending, so preparing again does not repeat the report.
void TfrmGenRelatorioQR::qrcRelatorioAddReports(TRelatorioComposto &pComposto) { pComposto.Relatorios = {&qrpRelatorio}; }

void TfrmGenRelatorioQR::NavItemVisualizarClick(QObject *Sender)
{
    TfrmGenRelatorio::NavItemVisualizarClick(Sender);
    // Events are processed during the work; with the items enabled, a second click could start
    // another run inside this one and replace m_progresso while it is in use.
    NavItemVisualizar->setEnabled(false);
    NavItemImprimir->setEnabled(false);
    // Whatever happens, the items come back and the window closes.
    struct Fim
    {
        TfrmGenRelatorioQR &f;
        ~Fim()
        {
            f.NavItemVisualizar->setEnabled(true);
            f.NavItemImprimir->setEnabled(true);
            // Override cursors form a stack, so one restore might leave a wait cursor set further
            // down.
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
            f.StatusBar->clearMessage();
            // Must come before close(): while m_progresso exists, closeEvent refuses to close and
            // only cancels.
            f.m_progresso.reset();
            f.close();
        }
    } fim{*this};
    try {
        // Any sender other than the print item, null included, leads to the preview.
        if (Sender == NavItemImprimir) {
            // The window repaints and can be closed between pages (at most ten times a second).
            m_progresso = std::make_unique<TProgressoRelatorio>();
            m_progresso->Informa = [this](int pFeitas, int pTotal) {
                // pFeitas counts finished pages, so the one in course is the next: 2 done of 5
                // shows page 3, and 5 of 5 stays at 5. Without a total, the count itself is shown.
                StatusBar->showMessage(pTotal > 0 ? QStringLiteral("Processando página %1 de %2").arg(std::min(pFeitas + 1, pTotal)).arg(pTotal)
                                                  : QStringLiteral("Preparando página %1").arg(pFeitas));
                QApplication::processEvents();
            };
            const TPlanoRelatorio plano = qrcRelatorio.prepara(m_progresso.get());
            Imprime()(plano, m_progresso.get());
        } else {
            TfrmGenFormPDFPrev::ShowQRPreview(qrcRelatorio);
        }
    } catch (const ERelatorioCancelado &) {
        // Closed by the user: nothing printed, nothing to say.
    } catch (const TavirError &e) {
        // Shown while fim is still alive, so the window closes only after the message is
        // dismissed.
        MessageBox(this, e.message(), QApplication::applicationDisplayName(), TIconeMensagem::Erro);
    }
}

void TfrmGenRelatorioQR::closeEvent(QCloseEvent *e)
{
    if (m_progresso) {
        m_progresso->Cancelado = true;
        // The window has to stay open while NavItemVisualizarClick is still running on it; that
        // handler closes it again once the work has unwound.
        e->ignore();
        return;
    }
    // A parameter row being edited is discarded.
    if (cdsParametros.State() == TDataSetState::dsEdit || cdsParametros.State() == TDataSetState::dsInsert) {
        cdsParametros.Cancel();
        cdsParametros.Close();
    }
    TfrmGenRelatorio::closeEvent(e);
}

} // namespace tavir
