#pragma once

#include "platform/dataset/client_data_set.h"
#include "reports/engine/relatorio.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QPrinter;
class QProgressBar;
class QStatusBar;
class QTabWidget;

namespace tavir {

//! The base of the report parameter windows: the actions on the left (preview, print, the
//! exports descendants show, close) and a page where a descendant puts its parameters.
class TfrmGenRelatorio : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGenRelatorio(QWidget *pPai = nullptr);

    QAction *NavItemVisualizar, *NavItemImprimir, *NavItemGerarPDF, *NavItemGerarXLS, *NavItemGerarTXT, *NavItemFechar;
    QTabWidget *PgcPage = nullptr;
    QWidget *TshDados = nullptr;
    QStatusBar *StatusBar = nullptr;
    //! Work datasets for descendants.
    TClientDataSet CdsWork{QStringLiteral("CdsWork")};

    virtual void NavItemFecharClick();
    //! Base: the program's printer gets A4 paper.
    virtual void NavItemVisualizarClick(QObject *Sender);
    //! Sets the paper of the program's printer: size 9 is A4, 256 a paper of the width and
    //! length given in tenths of a millimetre; other sizes keep the printer's paper.
    static void ConfiguraPapelImpressora(int pTamanho, int pLargura, int pComprimento);
    //! The program's printer (the one chosen in the printer setup).
    static std::function<QPrinter &()> &ImpressoraPrograma();
};

//! A report window with its banded report and the composite holding it: preview and print.
class TfrmGenRelatorioQR : public TfrmGenRelatorio
{
    Q_OBJECT
public:
    explicit TfrmGenRelatorioQR(QWidget *pPai = nullptr);
    ~TfrmGenRelatorioQR() override;

    TRelatorio qrpRelatorio;
    TRelatorioComposto qrcRelatorio;
    //! The report parameters: DIRETORIODADOS, DIRETORIOBACKUP, Ordem.
    TClientDataSet cdsParametros{QStringLiteral("cdsParametros")};
    TClientDataSet cdsCodBarDados{QStringLiteral("cdsCodBarDados")};

    //! The wait panel of the windows that prepare their report as they show: "Aguarde
    //! processando:", the step and the bar (null until criaPainelAguarde).
    QLabel *lblAguarde = nullptr, *lblDataSet = nullptr;
    QProgressBar *prbResgate = nullptr;

    //! The composite's list becomes exactly qrpRelatorio.
    void qrcRelatorioAddReports(TRelatorioComposto &pComposto);
    //! Previews (NavItemVisualizar) or prints (NavItemImprimir) the composite, then closes.
    void NavItemVisualizarClick(QObject *Sender) override;
    //! Prints a prepared report on the program's printer, with the window's progress and cancel;
    //! tests replace it.
    static std::function<void(const TPlanoRelatorio &, TProgressoRelatorio *)> &Imprime();

protected:
    //! Puts the wait panel at the top of the data page, its bar turning until mostraAndamento.
    void criaPainelAguarde();
    //! The preparation's progress in the wait panel and the status bar; the events turn.
    void mostraAndamento(const QString &pEtapa, const QString &pStatus, int pFeitas, int pTotal);

    //! Closing while a report is prepared or printed cancels it; the window closes when it stops.
    void closeEvent(QCloseEvent *e) override;

private:
    //! The preparation or printing under way, or null.
    std::unique_ptr<TProgressoRelatorio> m_progresso;
};

} // namespace tavir
