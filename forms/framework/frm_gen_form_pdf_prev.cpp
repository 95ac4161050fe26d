#include "forms/framework/frm_gen_form_pdf_prev.h"

#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace tavir {

namespace {

constexpr double kZoomMaximo = 400;

QString &statusCompartilhado()
{
    static QString s;
    return s;
}

QString formataZoom(double z)
{
    // "#.##": up to two decimals, none shown when whole.
    QString t = QString::number(z, 'f', 2);
    while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.'))))
        t.chop(1);
    return t;
}

} // namespace

TfrmGenFormPDFPrev::TfrmGenFormPDFPrev(QWidget *pPai) : QDialog(pPai)
{
    setWindowTitle(QStringLiteral("Visualização do Relatório"));
    setWindowState(Qt::WindowMaximized);
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    auto *barra = new QHBoxLayout;
    raiz->addLayout(barra);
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

    auto *meio = new QHBoxLayout;
    raiz->addLayout(meio, 1);
    m_area = new QScrollArea(this);
    m_area->setAlignment(Qt::AlignCenter);
    m_area->setBackgroundRole(QPalette::Dark);
    m_imagem = new QLabel;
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
    stPagina = new QLabel(this);
    rodape->addWidget(pnlBarraStatus, 1);
    rodape->addWidget(stPagina);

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
    connect(edZoom, &QLineEdit::textEdited, this, [this](const QString &) {
        bool vazio = false;
        const double z = valorZoomDigitado(vazio);
        m_padrao = TZoomPadrao::Nenhum;
        setZoom(vazio ? 1 : z);
        UpdateButton();
    });
    connect(edZoom, &QLineEdit::editingFinished, this, [this] {
        bool vazio = false;
        const double z = valorZoomDigitado(vazio);
        if (!vazio)
            setZoom(z);
    });
    EdtGotoPage->installEventFilter(this);
    edZoom->installEventFilter(this);

    // Nothing to navigate, zoom, print or save until a document is shown.
    SearchButton->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{BtnPrint, BtnSaveFile, BtnFirstPage, BtnPriorPage, BtnNextPage, BtnLastPage,
                                                       BtnFitPage, BtnActualSize, btnFitWidth, BtnZoomIn, BtnZoomOut, EdtGotoPage, edZoom})
        w->setEnabled(false);
}

std::function<void(TfrmGenFormPDFPrev &)> &TfrmGenFormPDFPrev::Executa()
{
    static std::function<void(TfrmGenFormPDFPrev &)> f = [](TfrmGenFormPDFPrev &j) { j.exec(); };
    return f;
}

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
    static std::function<void(const QString &)> f = [](const QString &a) { QDesktopServices::openUrl(QUrl::fromLocalFile(a)); };
    return f;
}

std::function<QPrinter *()> &TfrmGenFormPDFPrev::Impressora()
{
    static std::function<QPrinter *()> f = []() -> QPrinter * {
        const QList<QPrinterInfo> lista = QPrinterInfo::availablePrinters();
        return lista.isEmpty() ? nullptr : new QPrinter(lista.first(), QPrinter::HighResolution);
    };
    return f;
}

void TfrmGenFormPDFPrev::atualizaBarraStatus(const QString &pTexto) { statusCompartilhado() = pTexto; }

const QString &TfrmGenFormPDFPrev::textoBarraStatus() { return statusCompartilhado(); }

void TfrmGenFormPDFPrev::ShowQRPreview(TRelatorio &pQR)
{
    TPlanoRelatorio plano;
    QString titulo = pQR.Titulo;
    if (TRelatorioComposto *c = pQR.Composto) {
        plano = c->prepara();
        if (pQR.Titulo == QLatin1String("Termo de Abertura") && c->Relatorios.size() >= 2)
            titulo = c->Relatorios[1]->Titulo;
    } else {
        plano = pQR.prepara();
    }
    TfrmGenFormPDFPrev j(QApplication::activeWindow());
    j.setWindowTitle(titulo);
    j.carrega(std::move(plano));
    Executa()(j);
}

void TfrmGenFormPDFPrev::ShowQRPreview(TRelatorioComposto &pQR)
{
    TPlanoRelatorio plano = pQR.prepara();
    TfrmGenFormPDFPrev j(QApplication::activeWindow());
    j.setWindowTitle(pQR.Relatorios.size() >= 2 ? pQR.Relatorios[1]->Titulo : QString());
    j.carrega(std::move(plano));
    Executa()(j);
}

void TfrmGenFormPDFPrev::carrega(TPlanoRelatorio pPlano)
{
    m_plano = std::move(pPlano);
    m_pagina = (m_plano.quantidadePaginas() == 0) ? 0 : 1;
    const bool tem = !(m_plano.quantidadePaginas() == 0);
    BtnSaveFile->setEnabled(tem);
    BtnPrint->setEnabled(tem);
    if (!tem)
        return;
    m_padrao = TZoomPadrao::TamanhoReal;
    setZoom(100);
    UpdateButton();
    UpdateStatusBar();
    EdtGotoPage->setFocus();
}

double TfrmGenFormPDFPrev::zoomPadrao(TZoomPadrao p) const
{
    const QSizeF mm = m_plano.tamanhoMm();
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const double largura = mm.width() / 25.4 * dpi, altura = mm.height() / 25.4 * dpi;
    const QSize vista = m_area->viewport()->size() - QSize(8, 8);
    switch (p) {
    case TZoomPadrao::TamanhoReal: return 100;
    case TZoomPadrao::PaginaInteira: return std::max(1.0, std::min(vista.width() / largura, vista.height() / altura) * 100);
    case TZoomPadrao::Largura: return std::max(1.0, vista.width() / largura * 100);
    case TZoomPadrao::Nenhum: break;
    }
    return m_zoom;
}

void TfrmGenFormPDFPrev::setZoom(double pZoom)
{
    m_zoom = std::clamp(pZoom, 1.0, kZoomMaximo);
    desenha();
}

void TfrmGenFormPDFPrev::desenha()
{
    if (m_pagina < 1 || m_pagina > m_plano.quantidadePaginas()) {
        m_imagem->clear();
        return;
    }
    const double dpi = (logicalDpiX() > 0 ? logicalDpiX() : 96) * m_zoom / 100.0;
    const QImage img = renderizaImagem(m_plano, m_pagina - 1, dpi);
    m_imagem->setPixmap(QPixmap::fromImage(img));
    m_imagem->resize(img.size());
}

void TfrmGenFormPDFPrev::irParaPagina(int pPagina)
{
    if ((m_plano.quantidadePaginas() == 0))
        return;
    m_pagina = std::clamp(pPagina, 1, m_plano.quantidadePaginas());
    desenha();
    UpdateButton();
    UpdateStatusBar();
}

void TfrmGenFormPDFPrev::BtnFirstPageClick() { irParaPagina(1); }
void TfrmGenFormPDFPrev::BtnPriorPageClick() { irParaPagina(m_pagina - 1); }
void TfrmGenFormPDFPrev::BtnNextPageClick() { irParaPagina(m_pagina + 1); }
void TfrmGenFormPDFPrev::BtnLastPageClick() { irParaPagina(m_plano.quantidadePaginas()); }

void TfrmGenFormPDFPrev::BtnFitPageClick()
{
    m_padrao = TZoomPadrao::PaginaInteira;
    setZoom(zoomPadrao(m_padrao));
    UpdateButton();
    UpdateStatusBar();
}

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

void TfrmGenFormPDFPrev::BtnZoomOutClick()
{
    bool vazio = false;
    const double z = valorZoomDigitado(vazio);
    m_padrao = TZoomPadrao::Nenhum;
    setZoom(vazio ? 25 : (std::floor(z / 25) + 1) * 25);
    UpdateButton();
    UpdateStatusBar();
}

void TfrmGenFormPDFPrev::BtnZoomInClick()
{
    bool vazio = false;
    valorZoomDigitado(vazio);
    const double z = m_zoom;
    double novo = 1;
    if (!vazio) {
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

void TfrmGenFormPDFPrev::Timer1Timer()
{
    Timer1->stop();
    bool ok = false;
    const int n = EdtGotoPage->text().trimmed().toInt(&ok);
    irParaPagina(ok ? n : 1);
}

void TfrmGenFormPDFPrev::SearchButtonClick() { gtPDFSearchPanel1->setVisible(!gtPDFSearchPanel1->isVisible()); }

void TfrmGenFormPDFPrev::localiza(const QString &pTexto)
{
    if (pTexto.isEmpty() || (m_plano.quantidadePaginas() == 0))
        return;
    const int n = m_plano.quantidadePaginas();
    for (int k = 0; k < n; ++k) {
        const int p = (m_pagina - 1 + k) % n;
        if (m_plano.textoPagina(p).contains(pTexto, Qt::CaseInsensitive)) {
            irParaPagina(p + 1);
            return;
        }
    }
}

void TfrmGenFormPDFPrev::BtnPrintClick()
{
    std::unique_ptr<QPrinter> impressora(Impressora()());
    if (!impressora) {
        MessageBox(this, QStringLiteral("Nenhuma impressora instalada."), QApplication::applicationDisplayName(), TIconeMensagem::Aviso);
        return;
    }
    renderizaImpressora(m_plano, *impressora);
}

void TfrmGenFormPDFPrev::BtnSaveFileClick()
{
    const QString arq = EscolheArquivo()(this);
    if (arq.isEmpty())
        return;
    if (QFile::exists(arq)) {
        if (!Pergunta(this, QStringLiteral("Arquivo já existe. Deseja sobrescrever o arquivo?"), QApplication::applicationDisplayName()))
            return;
        if (!QFile::remove(arq))
            return;
    }
    const bool abrir = Pergunta(this, QStringLiteral("Deseja visualizar arquivo gerado?"), QApplication::applicationDisplayName());
    try {
        renderizaPDF(m_plano, arq);
    } catch (const TavirError &e) {
        MessageBox(this, e.message(), QApplication::applicationDisplayName(), TIconeMensagem::Erro);
        return;
    }
    if (abrir)
        AbreArquivo()(arq);
    else
        ShowMessage(QStringLiteral("Arquivo gerado."));
    close();
}

void TfrmGenFormPDFPrev::UpdateButton()
{
    const bool tem = !(m_plano.quantidadePaginas() == 0);
    const int n = m_plano.quantidadePaginas();
    BtnFirstPage->setEnabled(tem && m_pagina > 1);
    BtnPriorPage->setEnabled(tem && m_pagina > 1);
    BtnNextPage->setEnabled(tem && m_pagina < n);
    BtnLastPage->setEnabled(tem && m_pagina < n);
    for (QWidget *w : std::initializer_list<QWidget *>{BtnFitPage, BtnActualSize, btnFitWidth, SearchButton, BtnZoomIn, BtnZoomOut,
                                                       EdtGotoPage, edZoom})
        w->setEnabled(tem);
    const long z = std::lround(m_zoom);
    BtnActualSize->setChecked(std::lround(zoomPadrao(TZoomPadrao::TamanhoReal)) == z);
    BtnFitPage->setChecked(!BtnActualSize->isChecked() && std::lround(zoomPadrao(TZoomPadrao::PaginaInteira)) == z);
    btnFitWidth->setChecked(!BtnActualSize->isChecked() && !BtnFitPage->isChecked() &&
                            std::lround(zoomPadrao(TZoomPadrao::Largura)) == z);
    if (!EdtGotoPage->hasFocus() || !Timer1->isActive())
        EdtGotoPage->setText(QString::number(m_pagina));
    Label2->setText(QStringLiteral(" de ") + QString::number(n));
}

void TfrmGenFormPDFPrev::UpdateStatusBar()
{
    pnlBarraStatus->setText(statusCompartilhado());
    stPagina->setText(QStringLiteral("Página %1 de %2").arg(m_pagina).arg(m_plano.quantidadePaginas()));
    edZoom->setText(formataZoom(m_zoom));
    BtnZoomIn->setEnabled(!(m_plano.quantidadePaginas() == 0) && edZoom->text() != QLatin1String("1"));
}

bool TfrmGenFormPDFPrev::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && (o == EdtGotoPage || o == edZoom)) {
        auto *k = static_cast<QKeyEvent *>(e);
        const QString t = k->text();
        const bool controle = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Backspace;
        const bool digito = t.size() == 1 && t.at(0).isDigit();
        const bool ponto = o == edZoom && (t == QLatin1String(".") || t == QLatin1String(","));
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
    m_primeiraPintura = false;
    // The window opens with the whole page in view.
    QTimer::singleShot(0, this, [this] {
        if (!(m_plano.quantidadePaginas() == 0))
            BtnFitPageClick();
    });
}

void TfrmGenFormPDFPrev::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    if (m_padrao == TZoomPadrao::PaginaInteira || m_padrao == TZoomPadrao::Largura) {
        setZoom(zoomPadrao(m_padrao));
        UpdateStatusBar();
    }
}

} // namespace tavir
