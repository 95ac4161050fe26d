/*
 * Shows a prepared report as a PDF in a window with page, zoom, search, print and save controls.
 * ShowQRPreview hands a preparation step to preparaEExibe, which runs it with the window already
 * visible; carrega then writes the plan to a private folder and opens that file. Page moves and
 * zoom changes end in desenha, which renders the current page alone, while UpdateButton and
 * UpdateStatusBar bring the controls into line. The private folder marks whether a document is
 * open: once liberaArquivo drops it, the page count is zero and the drawing and navigation code
 * does nothing.
 */
#include "forms/framework/frm_gen_form_pdf_prev.h"

#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSearchModel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace tavir {

namespace {

// Upper limit of the zoom in percent; setZoom holds every value between 1 and this.
constexpr double kZoomMaximo = 400;

// The status text is shared by the previews and outlives each window, so it can be set before one
// opens.
QString &statusCompartilhado()
{
    static QString s;
    return s;
}

// The pages of a prepared report; the preview reads the plan's size only through here.
int paginasDoPlano(const TPlanoRelatorio &pPlano) { return pPlano.quantidadePaginas(); }

// A private folder for the preview's PDF inside the program's temporary folder: only this user
// may enter it (0700).
std::unique_ptr<QTemporaryDir> criaPastaPrivada()
{
    const QString base = AppPaths::tempDir();
    // mkpath also succeeds when the folder is already there, so false means that it could not be
    // made.
    if (!QDir().mkpath(base))
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta temporária %1.").arg(base));
    // QTemporaryDir replaces the trailing X characters with a random part, so two previews do not
    // share a folder. It removes the folder with its content when the returned pointer is
    // released.
    auto pasta = std::make_unique<QTemporaryDir>(base + QStringLiteral("/previa-XXXXXX"));
    if (!pasta->isValid())
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta temporária em %1: %2").arg(base, pasta->errorString()));
    // mkdtemp makes it 0700 already; set again whatever the umask or the platform did.
    if (!QFile::setPermissions(pasta->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw EInOutError(QStringLiteral("Não foi possível proteger a pasta temporária %1.").arg(pasta->path()));
    return pasta;
}

// Example: 100 becomes 100.00 and then 100, while 62.5 becomes 62.50 and then 62.5.
QString formataZoom(double z)
{
    // "#.##": up to two decimals, none shown when whole.
    QString t = QString::number(z, 'f', 2);
    // The loop runs only while a point is present. Without that test the zeros of the whole part
    // would go too, and 100 would end as 1.
    while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.'))))
        t.chop(1);
    return t;
}

} // namespace

// Lays out the window and connects the controls, without any report yet; that arrives through
// preparaEExibe. The controls that need a document start disabled and are released by carrega and
// UpdateButton.
TfrmGenFormPDFPrev::TfrmGenFormPDFPrev(QWidget *pPai) : QDialog(pPai)
{
    setWindowTitle(QStringLiteral("Visualização do Relatório"));
    // A window of its own that a window manager lets maximize (a plain dialog it keeps at its
    // hint's size, a bar above an empty page); before the manager maximizes it, the screen's
    // free area, so the page shows whole at once.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    // The parent's screen is preferred, so the preview opens where the user is working.
    if (const QScreen *tela = pPai && pPai->screen() ? pPai->screen() : QGuiApplication::primaryScreen())
        setGeometry(tela->availableGeometry());
    setWindowState(Qt::WindowMaximized);
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    auto *barra = new QHBoxLayout;
    raiz->addLayout(barra);
    // Makes a toolbar button in the order of the calls; the hint doubles as the caption when no
    // text is given.
    const auto botao = [this, barra](const QString &dica, const QString &texto = QString()) {
        auto *b = new QToolButton(this);
        b->setToolTip(dica);
        b->setText(texto.isEmpty() ? dica : texto);
        b->setAutoRaise(true);
        barra->addWidget(b);
        return b;
    };
    BtnPrint = botao(QStringLiteral("Imprimir"));
    BtnFitPage = botao(QStringLiteral("Zoom página inteira"));
    BtnActualSize = botao(QStringLiteral("Zoom na tela"));
    btnFitWidth = botao(QStringLiteral("100%"));
    // Checkable, so UpdateButton can show which of the three standard zooms is in force.
    for (QToolButton *b : {BtnFitPage, BtnActualSize, btnFitWidth})
        b->setCheckable(true);
    SearchButton = botao(QStringLiteral("Localizar texto"), QStringLiteral("Localizar"));
    BtnSaveFile = botao(QStringLiteral("Salvar para arquivo"));
    barra->addWidget(new QLabel(QStringLiteral("Vá para página"), this));
    EdtGotoPage = new QLineEdit(this);
    EdtGotoPage->setMaximumWidth(60);
    barra->addWidget(EdtGotoPage);
    Label2 = new QLabel(QStringLiteral(" de "), this);
    barra->addWidget(Label2);
    BtnFirstPage = botao(QStringLiteral("Primeira página"));
    BtnPriorPage = botao(QStringLiteral("Página anterior"));
    BtnNextPage = botao(QStringLiteral("Próxima página"));
    BtnLastPage = botao(QStringLiteral("Última página"));
    BtnZoomIn = botao(QStringLiteral("Menos Zoom"), QStringLiteral("-"));
    edZoom = new QLineEdit(this);
    edZoom->setMaximumWidth(60);
    barra->addWidget(edZoom);
    BtnZoomOut = botao(QStringLiteral("Mais Zoom"), QStringLiteral("+"));
    barra->addStretch(1);
    SpeedButton1 = botao(QStringLiteral("Sair"));

    m_documento = new QPdfDocument(this);
    m_busca = new QPdfSearchModel(this);
    m_busca->setDocument(m_documento);

    auto *meio = new QHBoxLayout;
    raiz->addLayout(meio, 1);
    m_area = new QScrollArea(this);
    m_area->setAlignment(Qt::AlignCenter);
    m_area->setBackgroundRole(QPalette::Dark);
    m_imagem = new QLabel;
    // The scroll area takes ownership of the label and does not stretch it, so desenha has to give
    // it the size of the page image.
    m_area->setWidget(m_imagem);
    meio->addWidget(m_area, 1);
    gtPDFSearchPanel1 = new QWidget(this);
    auto *ls = new QVBoxLayout(gtPDFSearchPanel1);
    edLocalizar = new QLineEdit(gtPDFSearchPanel1);
    ls->addWidget(edLocalizar);
    ls->addStretch(1);
    gtPDFSearchPanel1->setVisible(false);
    meio->addWidget(gtPDFSearchPanel1);

    auto *rodape = new QHBoxLayout;
    raiz->addLayout(rodape);
    pnlBarraStatus = new QLabel(this);
    // A long status does not widen the window.
    pnlBarraStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stPagina = new QLabel(this);
    rodape->addWidget(pnlBarraStatus, 1);
    rodape->addWidget(stPagina);

    // Delays the jump to a typed page number, so that several digits can be entered before the
    // page changes.
    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    Timer1->setSingleShot(true);

    connect(BtnFirstPage, &QToolButton::clicked, this, &TfrmGenFormPDFPrev::BtnFirstPageClick);
    connect(BtnPriorPage, &QToolButton::clicked, this, &TfrmGenFormPDFPrev::BtnPriorPageClick);
    connect(BtnNextPage, &QToolButton::clicked, this, &TfrmGenFormPDFPrev::BtnNextPageClick);
    connect(BtnLastPage, &QToolButton::clicked, this, &TfrmGenFormPDFPrev::BtnLastPageClick);
    connect(BtnFitPage, &QToolButton::clicked, this, &TfrmGenFormPDFPrev::BtnFitPageClick);
    connect(BtnActualSize, &QToolButton::clicked, this, &TfrmGenFormPDFPrev::BtnActualSizeClick);
    connect(btnFitWidth, &QToolButton::clicked, this, &TfrmGenFormPDFPrev::btnFitWidthClick);
    connect(BtnZoomIn, &QToolButton::clicked, this, &TfrmGenFormPDFPrev::BtnZoomInClick);
    connect(BtnZoomOut, &QToolButton::clicked, this, &TfrmGenFormPDFPrev::BtnZoomOutClick);
    connect(SearchButton, &QToolButton::clicked, this, &TfrmGenFormPDFPrev::SearchButtonClick);
    connect(BtnPrint, &QToolButton::clicked, this, &TfrmGenFormPDFPrev::BtnPrintClick);
    connect(BtnSaveFile, &QToolButton::clicked, this, &TfrmGenFormPDFPrev::BtnSaveFileClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &QDialog::close);
    connect(Timer1, &QTimer::timeout, this, &TfrmGenFormPDFPrev::Timer1Timer);
    connect(edLocalizar, &QLineEdit::returnPressed, this, [this] { localiza(edLocalizar->text()); });
    // textEdited fires for the user's typing and not for setText, so the status bar can rewrite
    // the field without coming back here. UpdateStatusBar is left out on purpose: it would
    // reformat the number under the cursor. An empty field gives a zoom of 1.
    connect(edZoom, &QLineEdit::textEdited, this, [this](const QString &) {
        bool vazio = false;
        const double z = valorZoomDigitado(vazio);
        m_padrao = TZoomPadrao::Nenhum;
        setZoom(vazio ? 1 : z);
        UpdateButton();
    });
    // Enter or leaving the field applies the number once more; a field without a readable number
    // leaves the zoom as it is.
    connect(edZoom, &QLineEdit::editingFinished, this, [this] {
        bool vazio = false;
        const double z = valorZoomDigitado(vazio);
        if (!vazio)
            setZoom(z);
    });
    // The filter sees the keys before the two fields do and can keep unsuitable characters out.
    EdtGotoPage->installEventFilter(this);
    edZoom->installEventFilter(this);

    // Nothing to navigate, zoom, print or save until a document is shown.
    SearchButton->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{BtnPrint, BtnSaveFile, BtnFirstPage, BtnPriorPage, BtnNextPage, BtnLastPage,
                                                       BtnFitPage, BtnActualSize, btnFitWidth, BtnZoomIn, BtnZoomOut, EdtGotoPage, edZoom})
        w->setEnabled(false);
}

// The final step of a preview, returned by reference so that it can be exchanged. By default it
// runs the dialog's modal loop until the window closes.
std::function<void(TfrmGenFormPDFPrev &)> &TfrmGenFormPDFPrev::Executa()
{
    static std::function<void(TfrmGenFormPDFPrev &)> f = [](TfrmGenFormPDFPrev &j) { j.exec(); };
    return f;
}

// Empty unless a report sets its own export, so BtnSaveFileClick tests it before the call.
TfrmGenFormPDFPrev::TGravaPrevia &TfrmGenFormPDFPrev::GravaPrevia()
{
    static TGravaPrevia f;
    return f;
}

// Asks for the target file and returns an empty text when the user cancels, which BtnSaveFileClick
// takes as nothing to do.
std::function<QString(QWidget *)> &TfrmGenFormPDFPrev::EscolheArquivo()
{
    static std::function<QString(QWidget *)> f = [](QWidget *pai) {
        QFileDialog d(pai, QString(), QString(), QStringLiteral("PDF (*.pdf)"));
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(QStringLiteral("pdf"));
        // The overwrite question is the preview's own.
        d.setOption(QFileDialog::DontConfirmOverwrite);
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
    return f;
}

std::function<void(const QString &)> &TfrmGenFormPDFPrev::AbreArquivo()
{
    static std::function<void(const QString &)> f = [](const QString &a) { abreArquivoGerado(QApplication::activeWindow(), a); };
    return f;
}

// Gives the first printer of the system's list, or null when there is none. The printer is created
// anew and belongs to the caller.
std::function<QPrinter *()> &TfrmGenFormPDFPrev::Impressora()
{
    static std::function<QPrinter *()> f = []() -> QPrinter * {
        const QList<QPrinterInfo> lista = QPrinterInfo::availablePrinters();
        return lista.isEmpty() ? nullptr : new QPrinter(lista.first(), QPrinter::HighResolution);
    };
    return f;
}

// Changes the shared text alone; an open preview picks it up at its next UpdateStatusBar.
void TfrmGenFormPDFPrev::atualizaBarraStatus(const QString &pTexto) { statusCompartilhado() = pTexto; }

const QString &TfrmGenFormPDFPrev::textoBarraStatus() { return statusCompartilhado(); }

// The document is a Qt child and would be destroyed after the member holding the folder. Releasing
// here closes the PDF before its folder is removed.
TfrmGenFormPDFPrev::~TfrmGenFormPDFPrev() { liberaArquivo(); }

// The dialog lives on the stack for the duration of the call. The step captures it and the report
// by reference, which holds because preparaEExibe runs the step before it returns.
void TfrmGenFormPDFPrev::ShowQRPreview(TRelatorio &pQR)
{
    TfrmGenFormPDFPrev j(QApplication::activeWindow());
    j.setWindowTitle(pQR.Titulo);
    // A report inside a composite previews the whole composite: terms and book in one document.
    j.preparaEExibe([&pQR, &j] {
        TRelatorioComposto *c = pQR.Composto;
        if (!c)
            return pQR.prepara(&j.m_progresso);
        TPlanoRelatorio plano = c->prepara(&j.m_progresso);
        // When the opening term itself was asked for, the window takes the title of the second
        // report, the book; a report with another title keeps its own.
        if (pQR.Titulo == QLatin1String("Termo de Abertura") && c->Relatorios.size() >= 2)
            j.setWindowTitle(c->Relatorios[1]->Titulo);
        return plano;
    });
}

void TfrmGenFormPDFPrev::ShowQRPreview(TRelatorioComposto &pQR)
{
    TfrmGenFormPDFPrev j(QApplication::activeWindow());
    j.preparaEExibe([&pQR, &j] {
        TPlanoRelatorio plano = pQR.prepara(&j.m_progresso);
        // The second report's title (the first is the opening term); a composite of one report
        // takes its title, and one of none keeps the window's own caption.
        if (pQR.Relatorios.size() >= 2)
            j.setWindowTitle(pQR.Relatorios[1]->Titulo);
        else if (!pQR.Relatorios.empty())
            j.setWindowTitle(pQR.Relatorios[0]->Titulo);
        return plano;
    });
}

// Runs the preparation and then the dialog. A cancellation arrives in two ways, as m_cancelado set
// by a close or as ERelatorioCancelado thrown by the work, and both end quietly. Other exceptions
// pass on to the caller.
void TfrmGenFormPDFPrev::preparaEExibe(const std::function<TPlanoRelatorio()> &pPrepara)
{
    // The window is in view while the report is prepared: closing it meanwhile marks the preview
    // cancelled (Cancelado()), and then nothing is written or shown.
    setWindowModality(Qt::ApplicationModal);
    m_preparando = true;
    m_cancelado = false;
    m_progresso.Cancelado = false;
    // The window repaints and can be closed between pages (at most ten times a second).
    m_progresso.Informa = [this](int pFeitas, int pTotal) {
        // With 0 of 12 pages done the text says page 1 of 12, the page in work; min keeps it at 12
        // of 12 after the last one. A total of zero means it is unknown, and then just the
        // finished count is shown.
        pnlBarraStatus->setText(pTotal > 0 ? QStringLiteral("Preparando o relatório... página %1 de %2").arg(std::min(pFeitas + 1, pTotal)).arg(pTotal)
                                           : QStringLiteral("Preparando o relatório... página %1").arg(pFeitas));
        // Lets the window repaint and a click on its close button arrive, which is how a
        // cancellation gets in while the work runs on this same thread.
        QApplication::processEvents();
    };
    pnlBarraStatus->setText(QStringLiteral("Preparando o relatório..."));
    show();
    // Paints the window once before the long work; clicks and keys are held back until later.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Ends the preparing state on every way out of the try block, an exception included, so that a
    // later close is no longer taken for a cancellation.
    struct Fim
    {
        TfrmGenFormPDFPrev &j;
        ~Fim()
        {
            j.m_preparando = false;
            j.m_progresso.Informa = nullptr;
        }
    };
    try {
        // Declared before the plan, so it is undone last and m_preparando still holds while
        // carrega writes the PDF.
        Fim fim{*this};
        TPlanoRelatorio plano = pPrepara();
        if (m_cancelado)
            return;
        // Writing the PDF is part of the preparation: a close meanwhile cancels it too.
        carrega(std::move(plano));
    } catch (const ERelatorioCancelado &) {
        // The cancellation may come while the PDF is being written, when the folder already
        // exists; it is removed here.
        liberaArquivo();
        return;
    }
    // Covers a close that arrived during carrega without the writing being interrupted by an
    // exception; the file was released by the close itself.
    if (m_cancelado)
        return;
    // Shown while it was prepared, the window now opens on the whole page.
    if (isVisible() && QuantidadePaginas() > 0)
        BtnFitPageClick();
    UpdateStatusBar();
    Executa()(*this);
}

// Replaces the shown report by the given plan. The plan is kept in m_plano because printing and
// the status bar's notices use it, not the PDF.
void TfrmGenFormPDFPrev::carrega(TPlanoRelatorio pPlano)
{
    // The old document is closed and its folder removed before new ones are made.
    liberaArquivo();
    m_plano = std::move(pPlano);
    m_pagina = 0;
    // A plan without pages gets no file and leaves m_pagina at 0, the mark for nothing to show
    // used below.
    if (paginasDoPlano(m_plano) > 0) {
        // The report streams to a file of its own; the window shows that file.
        m_pastaTemporaria = criaPastaPrivada();
        const QString arquivo = m_pastaTemporaria->filePath(QStringLiteral("relatorio.pdf"));
        renderizaPDF(m_plano, arquivo, &m_progresso);
        // A PDF that loads but has a different number of pages than the plan is refused too: page
        // numbers on screen and in m_plano must agree.
        if (m_documento->load(arquivo) != QPdfDocument::Error::None || m_documento->pageCount() != paginasDoPlano(m_plano)) {
            liberaArquivo();
            throw EInOutError(QStringLiteral("Não foi possível abrir o relatório gerado em %1.").arg(arquivo));
        }
        m_pagina = 1;
    }
    const bool tem = m_pagina > 0;
    // Save and print are set here because UpdateButton does not touch them.
    BtnSaveFile->setEnabled(tem);
    BtnPrint->setEnabled(tem);
    if (!tem) {
        desenha();
        UpdateButton();
        UpdateStatusBar();
        return;
    }
    m_padrao = TZoomPadrao::TamanhoReal;
    setZoom(100);
    UpdateButton();
    UpdateStatusBar();
    EdtGotoPage->setFocus();
}

QString TfrmGenFormPDFPrev::ArquivoPdf() const
{
    return m_pastaTemporaria ? m_pastaTemporaria->filePath(QStringLiteral("relatorio.pdf")) : QString();
}

// Zero whenever the folder is gone, whatever the document object would say. The other methods use
// this as their test for an open report.
int TfrmGenFormPDFPrev::QuantidadePaginas() const { return m_pastaTemporaria ? m_documento->pageCount() : 0; }

// The search and the document let go of the file before the folder is deleted, since some
// platforms refuse to remove a file that is open. It can run repeatedly: the later calls find
// nothing left to release.
void TfrmGenFormPDFPrev::liberaArquivo()
{
    m_busca->setSearchString(QString());
    m_documento->close();
    m_pastaTemporaria.reset();
    m_imagemPagina = QImage();
    m_imagem->clear();
}

// A close during the preparation sets two flags: m_cancelado is read by preparaEExibe, the one in
// m_progresso is meant for the code doing the work.
void TfrmGenFormPDFPrev::closeEvent(QCloseEvent *e)
{
    // Closed while the report is prepared: the preparation stops and nothing is shown.
    if (m_preparando) {
        m_cancelado = true;
        m_progresso.Cancelado = true;
    }
    QDialog::closeEvent(e);
    // If the base class refuses the close, the window stays and still needs its document.
    if (e->isAccepted())
        liberaArquivo();
}

// Escape ends a dialog through reject, which arrives here, so the cancelling and releasing of
// closeEvent are repeated. When both run, the second release has no effect.
void TfrmGenFormPDFPrev::done(int r)
{
    if (m_preparando) {
        m_cancelado = true;
        m_progresso.Cancelado = true;
    }
    QDialog::done(r);
    liberaArquivo();
}

// Works out the percentage at which the page fits the view. An A4 page at 96 dpi is about 794 by
// 1123 pixels; in a view of 1200 by 800 after the margin, the width gives 151.2 percent and the
// whole page 71.3.
double TfrmGenFormPDFPrev::zoomPadrao(TZoomPadrao p) const
{
    // The page in view in points; an A4 page while nothing is shown.
    const QSizeF pt = QuantidadePaginas() > 0 ? m_documento->pagePointSize(std::max(m_pagina, 1) - 1) : QSizeF(595.28, 841.89);
    // Points are 72 to the inch, so dividing by 72 and multiplying by the dpi gives pixels at 100
    // percent; 96 stands in when the screen reports no dpi.
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const double largura = pt.width() / 72 * dpi, altura = pt.height() / 72 * dpi;
    // Eight pixels are kept free in each direction, so the fitted page does not fill the view to
    // its very edge.
    const QSize vista = m_area->viewport()->size() - QSize(8, 8);
    switch (p) {
    case TZoomPadrao::TamanhoReal: return 100;
    // The smaller of the two ratios lets both sides fit. The lower bound of 1 covers a view too
    // small to give a usable value.
    case TZoomPadrao::PaginaInteira: return std::max(1.0, std::min(vista.width() / largura, vista.height() / altura) * 100);
    case TZoomPadrao::Largura: return std::max(1.0, vista.width() / largura * 100);
    case TZoomPadrao::Nenhum: break;
    }
    return m_zoom;
}

// Stores the zoom within its limits and redraws. Buttons and status are left to the caller, which
// lets the typing handler refresh just the buttons.
void TfrmGenFormPDFPrev::setZoom(double pZoom)
{
    m_zoom = std::clamp(pZoom, 1.0, kZoomMaximo);
    desenha();
}

// Renders the current page afresh at the current zoom. Page 0, or a page past the end after the
// file was released, clears the picture instead.
void TfrmGenFormPDFPrev::desenha()
{
    if (m_pagina < 1 || m_pagina > QuantidadePaginas()) {
        m_imagemPagina = QImage();
        m_imagem->clear();
        return;
    }
    // Only the page in view, at the zoom: white paper, the search's findings marked on it.
    const double escala = (logicalDpiX() > 0 ? logicalDpiX() : 96) * m_zoom / 100.0 / 72.0;
    const QSizeF pt = m_documento->pagePointSize(m_pagina - 1);
    // Both sides are at least one pixel, so a very small page or zoom still yields a valid image.
    // A4 at 96 dpi and 1 percent comes to 8 by 11.
    const QSize tamanho(std::max(1, int(std::lround(pt.width() * escala))), std::max(1, int(std::lround(pt.height() * escala))));
    m_imagemPagina = QImage(tamanho, QImage::Format_RGB32);
    m_imagemPagina.fill(Qt::white);
    {
        // The inner block ends the painter before the image is turned into a pixmap; an image
        // should not be read while it is being painted.
        QPainter p(&m_imagemPagina);
        p.drawImage(0, 0, m_documento->render(m_pagina - 1, tamanho));
        if (!m_busca->searchString().isEmpty()) {
            // The findings are given in page points, so the painter is scaled by the same factor
            // that made the image. The page itself was drawn before, unscaled, as it already has
            // the final size.
            p.scale(escala, escala);
            p.setPen(Qt::NoPen);
            // Translucent, so the text found stays readable under the mark.
            p.setBrush(QColor(255, 220, 0, 110));
            for (const QPdfLink &achado : m_busca->resultsOnPage(m_pagina - 1))
                for (const QRectF &r : achado.rectangles())
                    p.drawRect(r);
        }
    }
    m_imagem->setPixmap(QPixmap::fromImage(m_imagemPagina));
    // The scroll bars follow the label's size, which the scroll area does not adjust by itself.
    m_imagem->resize(tamanho);
}

// The single way to change page. The number is clamped, so going back from page 1 stays there and
// asking for page 99 of 12 shows page 12.
void TfrmGenFormPDFPrev::irParaPagina(int pPagina)
{
    const int n = QuantidadePaginas();
    if (n == 0)
        return;
    m_pagina = std::clamp(pPagina, 1, n);
    desenha();
    UpdateButton();
    UpdateStatusBar();
}

void TfrmGenFormPDFPrev::BtnFirstPageClick() { irParaPagina(1); }
void TfrmGenFormPDFPrev::BtnPriorPageClick() { irParaPagina(m_pagina - 1); }
void TfrmGenFormPDFPrev::BtnNextPageClick() { irParaPagina(m_pagina + 1); }
void TfrmGenFormPDFPrev::BtnLastPageClick() { irParaPagina(QuantidadePaginas()); }

// The mode is remembered besides the percentage, so resizeEvent can fit the page again when the
// window changes size.
void TfrmGenFormPDFPrev::BtnFitPageClick()
{
    m_padrao = TZoomPadrao::PaginaInteira;
    setZoom(zoomPadrao(m_padrao));
    UpdateButton();
    UpdateStatusBar();
}

// This mode is a fixed 100 percent, so resizing the window does not recompute it.
void TfrmGenFormPDFPrev::BtnActualSizeClick()
{
    m_padrao = TZoomPadrao::TamanhoReal;
    setZoom(100);
    UpdateButton();
    UpdateStatusBar();
}

void TfrmGenFormPDFPrev::btnFitWidthClick()
{
    m_padrao = TZoomPadrao::Largura;
    setZoom(zoomPadrao(m_padrao));
    UpdateButton();
    UpdateStatusBar();
}

// Reads the zoom field: "62,5" gives 62.5. Text that is not a number is reported as empty through
// pVazio, and the result is then 0, so callers must look at the flag first.
double TfrmGenFormPDFPrev::valorZoomDigitado(bool &pVazio) const
{
    QString t = edZoom->text().trimmed();
    pVazio = t.isEmpty();
    // A comma typed as the decimal mark reads as the point.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        pVazio = true;
    return ok ? v : 0;
}

// Raises the zoom to the next multiple of 25 above the number in the field: 62.5 gives 75 and 100
// gives 125. An unreadable field starts at 25, and setZoom stops the climb at the maximum.
void TfrmGenFormPDFPrev::BtnZoomOutClick()
{
    bool vazio = false;
    const double z = valorZoomDigitado(vazio);
    m_padrao = TZoomPadrao::Nenhum;
    setZoom(vazio ? 25 : (std::floor(z / 25) + 1) * 25);
    UpdateButton();
    UpdateStatusBar();
}

// Lowers the zoom to the multiple of 25 below, working from m_zoom; the field is read just to
// learn whether it holds a number. From 62.5 it goes to 50, from 100 to 75 and from 25 to 1. An
// unreadable field gives 1.
void TfrmGenFormPDFPrev::BtnZoomInClick()
{
    bool vazio = false;
    valorZoomDigitado(vazio);
    const double z = m_zoom;
    double novo = 1;
    if (!vazio) {
        // Rounded to the two decimals the field shows. A fitted zoom of 75.0000001 would otherwise
        // count as lying above 75, and the click would seem to do nothing.
        const double r = std::round(z * 100) / 100;
        novo = std::fmod(r, 25.0) != 0 ? std::floor(r / 25) * 25 : r - 25;
        if (novo < 1)
            novo = 1;
    }
    m_padrao = TZoomPadrao::Nenhum;
    setZoom(novo);
    UpdateButton();
    UpdateStatusBar();
}

// Jumps to the page typed in the field; text that is not a whole number leads to page 1. The timer
// is no longer running when irParaPagina calls UpdateButton, so the field takes the clamped number
// even while it has the focus.
void TfrmGenFormPDFPrev::Timer1Timer()
{
    Timer1->stop();
    bool ok = false;
    const int n = EdtGotoPage->text().trimmed().toInt(&ok);
    irParaPagina(ok ? n : 1);
}

void TfrmGenFormPDFPrev::SearchButtonClick() { gtPDFSearchPanel1->setVisible(!gtPDFSearchPanel1->isVisible()); }

// Searches from the current page forward, shows the first page with a finding and stops there.
// Empty text, no document or a search already in progress ends it at once.
void TfrmGenFormPDFPrev::localiza(const QString &pTexto)
{
    const int n = QuantidadePaginas();
    if (pTexto.isEmpty() || n == 0 || m_localizando)
        return;
    // Events are processed inside the loop, so Enter could start a second search within the first;
    // this flag turns it away.
    m_localizando = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Clears the flag and restores the cursor on each of the returns below, so neither is left
    // behind after an early exit.
    struct Fim
    {
        bool &b;
        ~Fim()
        {
            b = false;
            QApplication::restoreOverrideCursor();
        }
    } fim{m_localizando};
    m_busca->setSearchString(pTexto);
    // From the page in view on, round to it again; the window keeps repainting and a close stops it.
    const int inicio = m_pagina - 1;
    QElapsedTimer turno;
    turno.start();
    for (int k = 0; k < n; ++k) {
        // Example with 5 pages and page 4 in view: the start index is 3, so the pages are visited
        // in the order 4, 5, 1, 2, 3.
        const int p = (inicio + k) % n;
        if (!m_busca->resultsOnPage(p).isEmpty()) {
            irParaPagina(p + 1);
            return;
        }
        // Events get a turn about ten times a second, enough to keep the window alive without
        // slowing the search at each page.
        if (turno.elapsed() >= 100) {
            QApplication::processEvents();
            turno.restart();
            // A close during that turn releases the document and the count drops to 0; going on
            // would ask for pages that are gone.
            if (QuantidadePaginas() != n)
                return;
        }
    }
    // Nothing was found: the redraw removes the marks of the previous search from the page.
    desenha();
}

void TfrmGenFormPDFPrev::BtnPrintClick()
{
    // The function gives a printer that belongs to the caller, so it is held here and freed on
    // leaving.
    std::unique_ptr<QPrinter> impressora(Impressora()());
    if (!impressora) {
        MessageBox(this, QStringLiteral("Nenhuma impressora instalada."), QApplication::applicationDisplayName(), TIconeMensagem::Aviso);
        return;
    }
    // The pages are drawn again from the plan for the printer, independently of the zoom and the
    // PDF on screen.
    renderizaImpressora(m_plano, *impressora);
}

// Saves the report by its own export if that takes charge, otherwise by copying the PDF being
// shown. The window closes after a completed save; a cancelled choice or a failed copy leaves it
// open, so the user can try again.
void TfrmGenFormPDFPrev::BtnSaveFileClick()
{
    const QString origem = ArquivoPdf();
    if (origem.isEmpty())
        return;
    const QString arq = EscolheArquivo()(this);
    if (arq.isEmpty())
        return;
    if (QFile::exists(arq) &&
        !Pergunta(this, QStringLiteral("Arquivo já existe. Deseja sobrescrever o arquivo?"), QApplication::applicationDisplayName()))
        return;
    // Whether to view the file is asked once it exists.
    const auto perguntaSeAbre = [this] {
        return Pergunta(this, QStringLiteral("Deseja visualizar arquivo gerado?"), QApplication::applicationDisplayName());
    };
    // The report being shown may write the file itself (its own export of the pages shown).
    if (GravaPrevia()) {
        std::vector<int> paginas;
        for (int i = 1; i <= QuantidadePaginas(); ++i)
            paginas.push_back(i);
        // The export sets this to say that it dealt with the request. If it stays false, the
        // ordinary copy below follows.
        bool tratado = false;
        GravaPrevia()(arq, paginas, false, tratado, m_plano);
        if (tratado) {
            // The export may have taken charge without producing a file, so the question about
            // viewing it depends on the file being there.
            if (QFile::exists(arq) && perguntaSeAbre())
                AbreArquivo()(arq);
            close();
            return;
        }
    }
    // The shown PDF is copied beside the target and renamed over it: an old file stays whole
    // until the new one is complete.
    QFile entrada(origem);
    QSaveFile saida(arq);
    bool ok = entrada.open(QIODevice::ReadOnly) && saida.open(QIODevice::WriteOnly);
    // Copied in pieces of 1 << 16, that is 65536 bytes, so a large report does not have to fit in
    // memory.
    QByteArray bloco(1 << 16, Qt::Uninitialized);
    while (ok && !entrada.atEnd()) {
        const qint64 lidos = entrada.read(bloco.data(), bloco.size());
        // A read error gives a negative count and a full disk a short write; both end the loop
        // with ok false.
        ok = lidos >= 0 && saida.write(bloco.constData(), lidos) == lidos;
    }
    // The target is replaced at commit. When ok is already false commit is not called, and the
    // file that was there stays untouched.
    if (!ok || !saida.commit()) {
        // The output's error is reported first; if it has none, the failure lies in reading the
        // source. The text is taken before cancelWriting, which could change the error state.
        const QString motivo = saida.error() != QFileDevice::NoError ? saida.errorString() : entrada.errorString();
        saida.cancelWriting();
        MessageBox(this, QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(QDir::toNativeSeparators(arq), motivo),
                   QApplication::applicationDisplayName(), TIconeMensagem::Erro);
        return;
    }
    if (perguntaSeAbre())
        AbreArquivo()(arq);
    else
        ShowMessage(QStringLiteral("Arquivo gerado."));
    close();
}

// Sets the buttons by page, page count and zoom. It enables the zoom-lowering button whenever
// there is a document; UpdateStatusBar, called afterwards, may switch it off again at the lowest
// zoom.
void TfrmGenFormPDFPrev::UpdateButton()
{
    const int n = QuantidadePaginas();
    const bool tem = n > 0;
    BtnFirstPage->setEnabled(tem && m_pagina > 1);
    BtnPriorPage->setEnabled(tem && m_pagina > 1);
    BtnNextPage->setEnabled(tem && m_pagina < n);
    BtnLastPage->setEnabled(tem && m_pagina < n);
    for (QWidget *w : std::initializer_list<QWidget *>{BtnFitPage, BtnActualSize, btnFitWidth, SearchButton, BtnZoomIn, BtnZoomOut,
                                                       EdtGotoPage, edZoom})
        w->setEnabled(tem);
    const long z = std::lround(m_zoom);
    // Compared in whole percent, so 71.27 and 71.3 count as equal. At most one button is checked:
    // actual size goes before whole page, and that before width, when two of them give the same
    // figure.
    BtnActualSize->setChecked(std::lround(zoomPadrao(TZoomPadrao::TamanhoReal)) == z);
    BtnFitPage->setChecked(!BtnActualSize->isChecked() && std::lround(zoomPadrao(TZoomPadrao::PaginaInteira)) == z);
    btnFitWidth->setChecked(!BtnActualSize->isChecked() && !BtnFitPage->isChecked() &&
                            std::lround(zoomPadrao(TZoomPadrao::Largura)) == z);
    // While a page number is being typed, with the focus in the field and the timer running, the
    // text is left alone so that digits are not lost.
    if (!EdtGotoPage->hasFocus() || !Timer1->isActive())
        EdtGotoPage->setText(QString::number(m_pagina));
    Label2->setText(QStringLiteral(" de ") + QString::number(n));
}

void TfrmGenFormPDFPrev::UpdateStatusBar()
{
    // What the preparation found (a page whose symbol does not encode) stays in view after the
    // period's text.
    QString status = statusCompartilhado();
    // The notices follow the shared text after a dash, or stand alone when that text is empty; the
    // tooltip lists them one per line.
    if (!m_plano.Avisos.isEmpty())
        status += (status.isEmpty() ? QString() : QStringLiteral(" - ")) + m_plano.Avisos.join(QLatin1Char(' '));
    pnlBarraStatus->setText(status);
    pnlBarraStatus->setToolTip(m_plano.Avisos.join(QLatin1Char('\n')));
    stPagina->setText(QStringLiteral("Página %1 de %2").arg(m_pagina).arg(QuantidadePaginas()));
    edZoom->setText(formataZoom(m_zoom));
    // Compared with the text just written, so a zoom that displays as 1 counts as the lowest, and
    // there is nothing left to take away.
    BtnZoomIn->setEnabled(QuantidadePaginas() > 0 && edZoom->text() != QLatin1String("1"));
}

// Restricts the page and zoom fields to digits, plus a decimal mark in the zoom. Returning true
// drops the key; keys without text, such as the arrows, pass through.
bool TfrmGenFormPDFPrev::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && (o == EdtGotoPage || o == edZoom)) {
        auto *k = static_cast<QKeyEvent *>(e);
        const QString t = k->text();
        const bool controle = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Backspace;
        const bool digito = t.size() == 1 && t.at(0).isDigit();
        const bool ponto = o == edZoom && (t == QLatin1String(".") || t == QLatin1String(","));
        // A running timer is not started again, so the jump comes half a second after the first
        // key, with whatever has been typed by then.
        if (o == EdtGotoPage && !Timer1->isActive())
            Timer1->start();
        if (!controle && !digito && !ponto && !t.isEmpty())
            return true;
    }
    return QDialog::eventFilter(o, e);
}

void TfrmGenFormPDFPrev::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_primeiraPintura)
        return;
    // Cleared at the first showing, so restoring the window later does not undo a zoom chosen by
    // the user.
    m_primeiraPintura = false;
    // The window opens with the whole page in view.
    QTimer::singleShot(0, this, [this] {
        // Delayed through the event loop, so the layout has had its turn and the view its real
        // size. If the report is still being prepared there are no pages yet, and preparaEExibe
        // fits the page itself afterwards.
        if (QuantidadePaginas() > 0)
            BtnFitPageClick();
    });
}

// Fits the page again in the two modes that depend on the window's size; at actual size or a typed
// zoom the percentage stays.
void TfrmGenFormPDFPrev::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    if (m_padrao == TZoomPadrao::PaginaInteira || m_padrao == TZoomPadrao::Largura) {
        setZoom(zoomPadrao(m_padrao));
        UpdateStatusBar();
    }
}

} // namespace tavir
