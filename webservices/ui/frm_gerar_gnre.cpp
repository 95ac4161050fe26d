// The GNRE guide window of the open period and its four small windows: the payment date, the
// status lines of a run, the rejection reasons and the value prompt.

#include "webservices/ui/frm_gerar_gnre.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "forms/framework/msg_espera.h"
#include "maintenance/ui/modelo_lista_marcada.h"
#include "platform/dataset/client_data_set.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/mostra_acao.h"
#include "webservices/gnre/controlador_gnre.h"
#include "webservices/ui/frm_transmissao.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace tavir {

namespace {

// Decodes the literals as UTF-8, which keeps the accents of the Portuguese texts whatever the
// system's code page is.
QString gnTxt(const char *p)
{
    return QString::fromUtf8(p);
}

//! The guides grid's columns.
enum ColunaGuia { cgLote, cgUF, cgStatus, cgDataPagamento, cgValor, cgColunas };
//! Where a guide row keeps its keys.
constexpr int kPapelGuia = Qt::UserRole + 1;
// These roles are stored on column cgLote, whatever column the value is displayed in, so readers
// must ask that column too.
constexpr int kPapelSituacao = Qt::UserRole + 2;
// Set on the lot headings as well as on the guide rows, which lets the lot commands work from
// either kind of row.
constexpr int kPapelLote = Qt::UserRole + 3;
// The number itself, kept beside the formatted text so that the edit prompt need not parse the
// cell back.
constexpr int kPapelValor = Qt::UserRole + 4;

//! The value as the grid shows it and the user types it back: "0,00".
QString valorDigitavel(double pValor)
{
    // Two decimals and no thousands separator: 1234.5 becomes "1234,50". That form fits the
    // pattern cliqueGuia gives to the value prompt, so the current value can be offered there as
    // it stands.
    return QString::number(pValor, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

//! The states grid: "Selecionar", "UF", "Valor Principal"; a toggle goes through the form, which
//! applies the selection rule.
class TModeloUFsGNRE : public TModeloListaMarcada<TLinhaUFGNRE>
{
public:
    // The callback receives the row index; the model itself never changes a mark, since the
    // selection lives in the dataset behind the form.
    TModeloUFsGNRE(QObject *pPai, std::function<void(int)> pAlterna)
        : TModeloListaMarcada<TLinhaUFGNRE>(&TLinhaUFGNRE::selecionada, 3, pPai), m_alterna(std::move(pAlterna))
    {
    }

    QVariant data(const QModelIndex &i, int role) const override
    {
        // An index may outlive a reload that left fewer rows, so the row is checked against the
        // present list before it is read.
        if (!i.isValid() || i.row() >= int(Linhas.size()))
            return {};
        const TLinhaUFGNRE &l = Linhas[size_t(i.row())];
        if (i.column() == 0 && role == Qt::CheckStateRole)
            return l.selecionada ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole && i.column() == 1)
            return l.uf;
        if (role == Qt::DisplayRole && i.column() == 2)
            return l.valor;
        if (role == Qt::TextAlignmentRole && i.column() == 2)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }

    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char *const kTitulos[] = {"Selecionar", "UF", "Valor Principal"};
        return s >= 0 && s < 3 ? gnTxt(kTitulos[s]) : QVariant();
    }

    bool setData(const QModelIndex &i, const QVariant &, int role) override
    {
        // The value offered by the view is ignored. The form toggles the record and then copies
        // the resulting mark back into the row, so the box shows what the selection rule left in
        // the record, not what the click asked for.
        if (!i.isValid() || i.column() != 0 || role != Qt::CheckStateRole)
            return false;
        m_alterna(i.row());
        return true;
    }

private:
    std::function<void(int)> m_alterna;
};

// The one rejection window that may exist at a time. ShowMsgDetalhada creates it without a parent
// and HideMsgDetalhada clears this pointer and schedules the deletion, so no other owner frees it.
TfrmMsgEsperaMotivoRejeicao *g_motivos = nullptr;

} // namespace

// --- TfrmPopupNovaGNRE ------------------------------------------------------------------------

TfrmPopupNovaGNRE::TfrmPopupNovaGNRE(QWidget *pPai) : QDialog(pPai)
{
    setObjectName(QStringLiteral("frmPopupNovaGNRE"));
    setWindowTitle(gnTxt("Inserir Data de Pagamento"));
    auto *l = new QVBoxLayout(this);
    edtData = new QLineEdit(this);
    edtData->setObjectName(QStringLiteral("edtData"));
    // Each 9 demands a digit, and the part after the semicolon makes the blank the filler for
    // empty places. An untouched field therefore shows two slashes among blanks instead of an
    // empty text.
    edtData->setInputMask(QStringLiteral("99/99/9999; "));
    l->addWidget(edtData);
    btnConfirmar = new QPushButton(gnTxt("&Confirmar data"), this);
    btnConfirmar->setObjectName(QStringLiteral("btnConfirmar"));
    btnConfirmar->setDefault(true);
    l->addWidget(btnConfirmar);
    connect(btnConfirmar, &QPushButton::clicked, this, &TfrmPopupNovaGNRE::btnConfirmarClick);
}

void TfrmPopupNovaGNRE::btnConfirmarClick()
{
    // The text as shown: the mask's empty places are blanks.
    const QString texto = edtData->displayText();
    // Today's date is passed in, so the rule for the payment date needs no clock of its own. An
    // empty answer means the date was accepted; otherwise the answer is the text to show, and the
    // dialog stays open with the focus back on the field.
    const QString erro = TGuiasGNRE::validaDataPagamento(texto, QDate::currentDate());
    if (!erro.isEmpty()) {
        MessageBox(this, erro, gnTxt("Erro"), TIconeMensagem::Erro);
        edtData->setFocus();
        return;
    }
    // Stored before accept, because pedeData reads this member as soon as exec returns.
    DataPagamento = texto;
    accept();
}

QString TfrmPopupNovaGNRE::pedeData(QWidget *pPai)
{
    // A cancelled dialog gives an empty string, which NavItemGerarArquivoClick treats as a date
    // that was not informed.
    TfrmPopupNovaGNRE d(pPai);
    return d.exec() == QDialog::Accepted ? d.DataPagamento : QString();
}

// --- TFrmStatusLotesEnviadosGNRE --------------------------------------------------------------

TFrmStatusLotesEnviadosGNRE::TFrmStatusLotesEnviadosGNRE(QWidget *pPai) : QDialog(pPai)
{
    setObjectName(QStringLiteral("FrmStatusLotesEnviadosGNRE"));
    setWindowTitle(gnTxt("Situação de Envio GNRE"));
    auto *l = new QVBoxLayout(this);
    mmStatus = new QPlainTextEdit(this);
    mmStatus->setObjectName(QStringLiteral("mmStatus"));
    mmStatus->setReadOnly(true);
    l->addWidget(mmStatus);
    resize(560, 300);
}

void TFrmStatusLotesEnviadosGNRE::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The memo is filled at show time, so StatusLotesEnviados must be assigned before the window
    // is shown; changing the list while it is open does not alter the text.
    mmStatus->setPlainText(StatusLotesEnviados.join(QLatin1Char('\n')));
}

// --- TfrmMsgEsperaMotivoRejeicao --------------------------------------------------------------

TfrmMsgEsperaMotivoRejeicao::TfrmMsgEsperaMotivoRejeicao(TGuiasGNRE &pGuias) : QDialog(nullptr), m_guias(pGuias)
{
    setObjectName(QStringLiteral("frmMsgEsperaMotivoRejeicao"));
    setWindowTitle(gnTxt("Apresentação detalhada dos motivos da rejeição"));
    auto *l = new QVBoxLayout(this);
    grdMotivos = new QTableWidget(0, 5, this);
    grdMotivos->setObjectName(QStringLiteral("grdMotivos"));
    grdMotivos->setHorizontalHeaderLabels({gnTxt("Nome do Contribuinte"), gnTxt("Cód. Lote"), gnTxt("UF"), gnTxt("Campo"),
                                           gnTxt("Motivo da Rejeição")});
    grdMotivos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdMotivos->horizontalHeader()->setStretchLastSection(true);
    l->addWidget(grdMotivos, 1);
    auto *botoes = new QHBoxLayout;
    btnExportar = new QPushButton(gnTxt("&Exportar para CSV"), this);
    btnExportar->setObjectName(QStringLiteral("btnExportar"));
    btnFechar = new QPushButton(gnTxt("&Fechar"), this);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    botoes->addStretch(1);
    botoes->addWidget(btnExportar);
    botoes->addWidget(btnFechar);
    l->addLayout(botoes);
    connect(btnExportar, &QPushButton::clicked, this, &TfrmMsgEsperaMotivoRejeicao::btnExportarClick);
    // The button takes the same path as the window's close event, because hiding the window alone
    // would leave the rest of the program disabled.
    connect(btnFechar, &QPushButton::clicked, this, [] { HideMsgDetalhada(); });
    resize(760, 320);
}

std::function<QString(QWidget *)> &TfrmMsgEsperaMotivoRejeicao::EscolheArquivoCSV()
{
    // A replaceable hook, empty until someone assigns it. While it is empty, btnExportarClick uses
    // the normal file dialog.
    static std::function<QString(QWidget *)> f;
    return f;
}

TfrmMsgEsperaMotivoRejeicao *TfrmMsgEsperaMotivoRejeicao::Instancia()
{
    return g_motivos;
}

void TfrmMsgEsperaMotivoRejeicao::ShowMsgDetalhada(TGuiasGNRE &pGuias, int Cod_Mov, int Cod_Lote, int Cod_Guia)
{
    // The guides object is bound only when the window is created. With the window already open, a
    // further call just changes the keys and reloads the rows.
    if (!g_motivos)
        g_motivos = new TfrmMsgEsperaMotivoRejeicao(pGuias);
    g_motivos->Movimento = Cod_Mov;
    g_motivos->Lote = Cod_Lote;
    g_motivos->Guia = Cod_Guia;
    g_motivos->recarrega();
    // Gives the window a modal effect without exec, so this call returns at once. Visible
    // top-level windows are disabled by hand, which means HideMsgDetalhada has to run afterwards
    // to give them back to the user.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != g_motivos && w->isVisible())
            w->setEnabled(false);
    g_motivos->show();
    g_motivos->raise();
}

void TfrmMsgEsperaMotivoRejeicao::HideMsgDetalhada()
{
    if (!g_motivos)
        return;
    // The global is cleared before anything else, so a close event arriving during the teardown no
    // longer matches it and does not enter here again.
    TfrmMsgEsperaMotivoRejeicao *janela = g_motivos;
    g_motivos = nullptr;
    // The others are enabled before this window is hidden, so that there is an enabled window
    // ready to receive the activation.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != janela)
            w->setEnabled(true);
    janela->hide();
    // The call may come from this window's own button or close event. Deleting it at once would
    // destroy the object whose code is still running; deleteLater waits for the event loop.
    janela->deleteLater();
}

void TfrmMsgEsperaMotivoRejeicao::closeEvent(QCloseEvent *e)
{
    QDialog::closeEvent(e);
    // True when the user closes the window directly. After HideMsgDetalhada has run, the pointer
    // is already null and the test ends the cycle.
    if (g_motivos == this)
        HideMsgDetalhada();
}

void TfrmMsgEsperaMotivoRejeicao::recarrega()
{
    // The rows are kept in the member because the CSV export writes this same list, so the file
    // matches what the grid was filled from without a second query.
    m_motivos = m_guias.motivos(Lote, Guia);
    grdMotivos->setRowCount(int(m_motivos.size()));
    for (int i = 0; i < int(m_motivos.size()); ++i) {
        const TMotivoGNRE &m = m_motivos[size_t(i)];
        int c = 0;
        // The order of these addresses is the order of the header labels set in the constructor; a
        // column added to one must be added to the other. The table takes ownership of each item.
        for (const QString *v : {&m.nomeContribuinte, &m.codigoLote, &m.uf, &m.campo, &m.motivo})
            grdMotivos->setItem(i, c++, new QTableWidgetItem(*v));
    }
    grdMotivos->resizeColumnsToContents();
}

void TfrmMsgEsperaMotivoRejeicao::btnExportarClick()
{
    QString arquivo = EscolheArquivoCSV() ? EscolheArquivoCSV()(this)
                                          : QFileDialog::getSaveFileName(this, gnTxt("Exportar para CSV"), QString(), gnTxt("CSV (*.csv)"));
    // A cancelled dialog or hook returns an empty name, and nothing is written.
    if (arquivo.trimmed().isEmpty())
        return;
    // Replaces just the last extension and keeps the folder: "motivos.txt" becomes "motivos.csv",
    // "lote.7.txt" becomes "lote.7.csv" and a bare "motivos" gains the ending. A name already
    // ending in ".CSV" is left alone, since case is ignored.
    if (!arquivo.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        arquivo = QFileInfo(arquivo).dir().filePath(QFileInfo(arquivo).completeBaseName() + QStringLiteral(".csv"));
    QFile f(arquivo);
    const QByteArray csv = TGuiasGNRE::csvMotivos(m_motivos);
    // The write is tried only after a successful open, and a count below the full size is a
    // failure too, so a partly written file is not announced as generated.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(csv) != csv.size()) {
        MessageBox(this, gnTxt("Erro na geração do arquivo.\r\n") + f.errorString(), QString(), TIconeMensagem::Erro);
        return;
    }
    // Closed before the question, so buffered bytes are on disk when another program opens the
    // file.
    f.close();
    if (Pergunta(this, gnTxt("Deseja visualizar o arquivo gerado?"), QString()))
        TFrmGerarGNRE::AbrirNoDesktop()(arquivo);
}

// --- TfrmDlgInsert ----------------------------------------------------------------------------

TfrmDlgInsert::TfrmDlgInsert(QWidget *pPai) : QDialog(pPai)
{
    setObjectName(QStringLiteral("frmDlgInsert"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *l = new QVBoxLayout(this);
    lblMensagem = new QLabel(this);
    edtValor = new QLineEdit(this);
    edtValor->setObjectName(QStringLiteral("edtValor"));
    btnOk = new QPushButton(gnTxt("Ok"), this);
    btnOk->setDefault(true);
    l->addWidget(lblMensagem);
    l->addWidget(edtValor);
    l->addWidget(btnOk);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

std::function<QString(const QString &, const QString &, const QString &)> &TfrmDlgInsert::Respondedor()
{
    static std::function<QString(const QString &, const QString &, const QString &)> f;
    return f;
}

QString TfrmDlgInsert::RetornarValor(const QString &Mensagem, const QString &valorPadrao, const QString &Mascara)
{
    // The default pattern takes one to ten digits, a comma and up to three decimals: "12,5" and
    // "12," fit it, "12.5" does not. It is resolved before the hook is consulted, so the hook
    // receives the pattern actually in force.
    const QString mascara = Mascara.isEmpty() ? QStringLiteral("\\d{1,10},\\d{0,3}") : Mascara;
    if (Respondedor())
        return Respondedor()(Mensagem, valorPadrao, mascara);
    TfrmDlgInsert d;
    d.lblMensagem->setText(Mensagem.isEmpty() ? gnTxt("Insira o valor") : Mensagem);
    // The validator belongs to the edit field and is destroyed with it when the local dialog goes
    // out of scope.
    d.edtValor->setValidator(new QRegularExpressionValidator(QRegularExpression(mascara), d.edtValor));
    d.edtValor->setText(valorPadrao);
    // Cancelling returns the default value. A caller therefore cannot tell a cancel from an
    // unchanged value, and should treat both as nothing to do.
    return d.exec() == QDialog::Accepted ? d.edtValor->text() : valorPadrao;
}

// --- TFrmGerarGNRE ----------------------------------------------------------------------------

std::function<bool(const QString &)> &TFrmGerarGNRE::AbrirNoDesktop()
{
    static std::function<bool(const QString &)> f = [](const QString &pEndereco) {
        // Takes web addresses and file paths alike: a text holding "://" is used as a URL, while a
        // path such as "C:/guias/7.pdf" lacks that sequence and is turned into a file URL.
        const QUrl url = pEndereco.contains(QStringLiteral("://")) ? QUrl(pEndereco) : QUrl::fromLocalFile(pEndereco);
        return QDesktopServices::openUrl(url);
    };
    return f;
}

TFrmGerarGNRE::TFrmGerarGNRE(TDM &pDM, TDMConsultasPesquisa &pConsultas, QWidget *pPai)
    : TFrmGenFormMan(pPai), m_dm(pDM), m_consultas(pConsultas), m_guias(pDM, pConsultas)
{
    setObjectName(QStringLiteral("FrmGerarGNRE"));
    setWindowTitle(gnTxt("Gerar GNRE"));
    // Reuses the layout the base form may already have put on the page. The static cast relies on
    // that layout being a box layout, as addWidget with a stretch and addLayout are used on it
    // below.
    auto *l = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);

    // The commands.
    const auto acao = [this](const char *nome, const QString &texto, const QKeySequence &atalho) {
        auto *a = new QAction(texto, this);
        a->setObjectName(QLatin1String(nome));
        if (!atalho.isEmpty())
            a->setShortcut(atalho);
        return a;
    };
    NavItemGerarArquivo = acao("NavItemGerarArquivo", gnTxt("&Gerar Arquivo"), {});
    NavItemTransmitir = acao("NavItemTransmitir", gnTxt("&Transmitir Guia(s)"), QKeySequence(Qt::ALT | Qt::Key_I));
    NavItemBaixar = acao("NavItemBaixar", gnTxt("&Baixar Guia(s)"), QKeySequence(Qt::ALT | Qt::Key_C));
    NavItemExcluirLote = acao("NavItemExcluirLote", gnTxt("&Excluir"), {});
    connect(NavItemGerarArquivo, &QAction::triggered, this, [this] { NavItemGerarArquivoClick(); });
    connect(NavItemTransmitir, &QAction::triggered, this, [this] { NavItemTransmitirClick(); });
    connect(NavItemBaixar, &QAction::triggered, this, [this] { NavItemBaixarClick(); });
    connect(NavItemExcluirLote, &QAction::triggered, this, [this] { NavItemExcluirLoteClick(); });
    auto *grupo = new QGroupBox(gnTxt("GNRE"), TshDados);
    grupo->setObjectName(QStringLiteral("GrpGNRE"));
    auto *barra = new QHBoxLayout(grupo);
    for (QAction *a : {NavItemGerarArquivo, NavItemTransmitir, NavItemBaixar, NavItemExcluirLote}) {
        auto *b = new QToolButton(grupo);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        barra->addWidget(b);
    }
    barra->addStretch(1);
    l->addWidget(grupo);

    // The document.
    Documento = std::make_unique<TQuadroDocumento>(TshDados);
    l->addWidget(Documento->grupo);

    // The states and the guides.
    auto *grades = new QHBoxLayout;
    auto *grpUFs = new QGroupBox(gnTxt("UF(s) favorecida(s)"), TshDados);
    auto *lu = new QVBoxLayout(grpUFs);
    grdUFs = new QTableView(grpUFs);
    grdUFs->setObjectName(QStringLiteral("grdUFs"));
    grdUFs->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdUFs->setSelectionMode(QAbstractItemView::SingleSelection);
    grdUFs->verticalHeader()->hide();
    // The model is a child of the grid and reports toggles by row number; alternaSelecao turns
    // that number into a record of the dataset.
    m_modeloUFs = new TModeloUFsGNRE(grdUFs, [this](int linha) { alternaSelecao(linha); });
    grdUFs->setModel(m_modeloUFs);
    // The model draws the box from the row's mark; a click on the "Selecionar" cell toggles it.
    connect(grdUFs, &QTableView::clicked, this, [this](const QModelIndex &i) {
        if (i.column() == 0)
            alternaSelecao(i.row());
    });
    grdUFs->horizontalHeader()->setStretchLastSection(true);
    lu->addWidget(grdUFs);
    grades->addWidget(grpUFs, 1);

    auto *grpGuias = new QGroupBox(gnTxt("Guias GNRE"), TshDados);
    auto *lg = new QVBoxLayout(grpGuias);
    grdGuias = new QTreeWidget(grpGuias);
    grdGuias->setObjectName(QStringLiteral("grdGuias"));
    // cgColunas closes the enum and so equals the number of columns, here five. The labels below
    // follow the enum's order, which is what setText relies on when it fills the rows.
    grdGuias->setColumnCount(cgColunas);
    grdGuias->setHeaderLabels({gnTxt("Lote"), gnTxt("UF"), gnTxt("Status"), gnTxt("Data Pagamento"), gnTxt("Valor da guia")});
    grdGuias->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdGuias->setRootIsDecorated(true);
    grdGuias->setUniformRowHeights(true);
    connect(grdGuias, &QTreeWidget::itemClicked, this, &TFrmGerarGNRE::cliqueGuia);
    connect(grdGuias, &QTreeWidget::itemDoubleClicked, this, &TFrmGerarGNRE::duploCliqueGuia);
    lg->addWidget(grdGuias);
    grades->addWidget(grpGuias, 2);
    l->addLayout(grades, 1);

    // The texts.
    lblUFsDesabilitadas = new QLabel(TshDados);
    lblUFsDesabilitadas->setObjectName(QStringLiteral("lblUFsDesabilitadas"));
    lblUFsDesabilitadas->setWordWrap(true);
    lblUFsDesabilitadas->setStyleSheet(QStringLiteral("color: #b00000;"));
    l->addWidget(lblUFsDesabilitadas);
    lblPassos = new QLabel(gnTxt("O TAVIR vai iniciar a geração da(s) GUIA(s) acima, o que consiste em: \n"
                                 "1 - Montar o XML de cada UF favorecida;\n"
                                 "2 - Enviar o XML ao portal GNRE;\n"
                                 "3 - Obter e apresentar o protocolo;\n"
                                 "4 - Enviar o protocolo para obter o recibo;\n"
                                 "5 - Apresentar o recibo de cada UF;\n"
                                 "6 - Baixar e apresentar o documento de pagamento."),
                           TshDados);
    lblPassos->setObjectName(QStringLiteral("lblPassos"));
    l->addWidget(lblPassos);
    lblAviso = new QLabel(gnTxt("Dúvidas sobre as críticas da transmissão devem ser esclarecidas pelo canal de contato do portal "
                                "GNRE da UF favorecida."),
                          TshDados);
    lblAviso->setObjectName(QStringLiteral("lblAviso"));
    lblAviso->setWordWrap(true);
    l->addWidget(lblAviso);
    const auto link = [&](const char *nome, const char *texto, const QString &uf) {
        auto *rotulo = new QLabel(TshDados);
        rotulo->setObjectName(QLatin1String(nome));
        // Read here just for the visible text. An address that is not configured gives a label
        // without an anchor, so there is nothing to click.
        const QString endereco = TGuiasGNRE::enderecoPortal(uf);
        rotulo->setText(gnTxt(texto) + (endereco.isEmpty() ? gnTxt("(não configurado)")
                                                            : QStringLiteral("<a href=\"%1\">%1</a>").arg(endereco.toHtmlEscaped())));
        rotulo->setTextFormat(Qt::RichText);
        // Kept off so that the label emits linkActivated instead of opening the address itself;
        // the click then passes through the AbrirNoDesktop hook like the files do.
        rotulo->setOpenExternalLinks(false);
        connect(rotulo, &QLabel::linkActivated, this, [uf](const QString &) {
            // Read again: only an https address is opened.
            const QString atual = TGuiasGNRE::enderecoPortal(uf);
            if (!atual.isEmpty())
                AbrirNoDesktop()(atual);
        });
        l->addWidget(rotulo);
        return rotulo;
    };
    lblLinkSP = link("lblLinkSP", "No caso de SP, acesse o endereço ", QStringLiteral("SP"));
    lblLinkRJ = link("lblLinkRJ", "No caso de RJ, acesse o endereço ", QStringLiteral("RJ"));

    // Only the own commands.
    for (QToolButton *g : {GrpEdicao, GrpOrdemFiltro})
        if (g) {
            g->setChecked(false);
            g->hide();
        }
    for (QAction *a : {NavItemNovo, NavItemAlterar, NavItemExcluir, NavItemConfirmar, NavItemCancelar, NavItemRefresh, NavItemPesquisar,
                       NavItemSelecionar, NavItemRetornar, NavItemCopiarChave, NavPrimeiro, NavAnterior, NavProximo, NavUltimo,
                       NavItemExportarExcell, NavItemExportarCSV})
        mostraAcao(a, false);
    // The search page and the record commands come from the base form. They are hidden rather than
    // removed, so the base's pointers to them stay valid.
    PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), false);
    PgcPage->setTabText(PgcPage->indexOf(TshDados), gnTxt("Dados"));

    // Three seconds between queries. The timer is only prepared here; NavItemTransmitirClick
    // starts it when a lot is still being processed after the first query.
    TimerConsultaGNRE.setInterval(3000);
    connect(&TimerConsultaGNRE, &QTimer::timeout, this, [this] { TimerConsultaGNRETimer(); });

    // The base form is linked to a dataset, but this form edits no table. An empty in-memory
    // dataset with a single field takes that place.
    m_semTabela.FieldDefs().Add(QStringLiteral("MOVIMENTO"), TFieldType::ftInteger);
    m_semTabela.CreateDataSet();
    ligaDataSet(&m_semTabela);

    // 1: the states whose guides are made elsewhere.
    if (const QString m = TGuiasGNRE::mensagemUFsDesabilitadas(m_guias.ufsDesabilitadas()); !m.isEmpty())
        lblUFsDesabilitadas->setText(m + gnTxt(" Emita as guias destas UFs no portal da Secretaria da Fazenda de cada uma (endereços abaixo)."));
    else
        lblUFsDesabilitadas->clear();
    resize(1000, 700);
}

TFrmGerarGNRE::~TFrmGerarGNRE()
{
    TimerConsultaGNRE.stop();
    // The rejection window holds a reference to this form's m_guias, so it must be dismissed
    // before the members are destroyed.
    if (TfrmMsgEsperaMotivoRejeicao::Instancia())
        TfrmMsgEsperaMotivoRejeicao::HideMsgDetalhada();
}

void TFrmGerarGNRE::adotaConsultas(std::unique_ptr<TDMConsultasPesquisa> pConsultas)
{
    // Only the ownership moves here. The references used by the form and by m_guias were bound in
    // the constructor and are not changed.
    m_consultasProprias = std::move(pConsultas);
}

void TFrmGerarGNRE::showEvent(QShowEvent *e)
{
    // Taken before the base's handler runs, so that work done there cannot change the answer.
    // Later show events, for instance after the window was hidden, go no further than the base.
    const bool primeira = !m_verificouCNPJ;
    TFrmGenFormMan::showEvent(e);
    if (!primeira)
        return;
    // Set before the check, because its message boxes run an event loop of their own, and another
    // show event in that time must not repeat the check.
    m_verificouCNPJ = true;
    if (!primeiraPintura())
        return;
    FormShow();
}

bool TFrmGerarGNRE::primeiraPintura()
{
    bool semCNPJ = false;
    try {
        semCNPJ = m_guias.semCNPJ();
    } catch (const TavirError &e) {
        MessageBox(this, gnTxt("Erro ao carrega dados na tela. ") + e.message(), QString(), TIconeMensagem::Erro);
        // A failed read is handled like a missing CNPJ: the error is shown, then the notice, and
        // the form closes without loading the guides.
        semCNPJ = true;
    }
    if (!semCNPJ)
        return true;
    MessageBox(this, TGuiasGNRE::avisoSemCNPJ(), QString(), TIconeMensagem::Aviso);
    // Queued because the window is still in the middle of its show event. The rejection runs once
    // control is back in the event loop.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    return false;
}

void TFrmGerarGNRE::closeEvent(QCloseEvent *e)
{
    // Without this a pending tick could query the service and show messages for a window that is
    // already closed.
    TimerConsultaGNRE.stop();
    StatusLotes.reset();
    lStatusLotesEnviados.clear();
    TFrmGenFormMan::closeEvent(e);
}

void TFrmGerarGNRE::FormShow()
{
    lStatusLotesEnviados.clear();
    recarrega();
    // Comes after recarrega; these labels are filled once per opening, whereas recarrega runs
    // again after the commands.
    Documento->preenche(rotulosDocumento(m_dm));
    // The labels are read only: shown as such, not greyed with the edit controls.
    for (auto *g : TshDados->findChildren<QGroupBox *>())
        g->setEnabled(true);
}

void TFrmGerarGNRE::recarrega()
{
    try {
        // An error here does not end the method: the grids are still rebuilt from what the
        // datasets hold, and the buttons are worked out again. The commands call this after
        // failures too, so the screen follows the data and not the attempt.
        m_guias.carrega();
    } catch (const TavirError &e) {
        MessageBox(this, gnTxt("Erro ao carrega dados na tela. ") + e.message(), QString(), TIconeMensagem::Erro);
    }
    preencheUFs();
    preencheGuias();
    regulaBotoes();
}

void TFrmGerarGNRE::preencheUFs()
{
    std::vector<TLinhaUFGNRE> linhas;
    TClientDataSet &ufs = m_consultas.cdsMovimentoSubstitutoGNRE;
    // With the dataset closed the list stays empty, and the grid is emptied along with it.
    if (ufs.Active()) {
        // The dataset normally rests in edit state between calls. The pending record is posted
        // before the cursor moves, and the method puts the dataset back in edit state at the end
        // unless it is empty.
        if (ufs.State() != TDataSetState::dsBrowse)
            ufs.Post();
        const int atual = ufs.RecNo();
        // Walks from the first record to the last, so grid row 0 is record 1, row 1 is record 2
        // and so on; alternaSelecao depends on this match.
        for (ufs.First(); !ufs.Eof(); ufs.Next())
            linhas.push_back({ufs.FieldByName(QStringLiteral("CHECKASSINAR")).AsString().trimmed() == QLatin1String("S"),
                              ufs.FieldByName(QStringLiteral("T121_UF")).AsString().trimmed(),
                              ufs.FieldByName(QStringLiteral("VALOR_PRINCIPAL")).DisplayText()});
        // The walk left the cursor at the end. Record numbers start at 1, so a value of zero means
        // there was no current record to go back to.
        if (atual > 0)
            ufs.setRecNo(atual);
        if (!ufs.IsEmpty())
            ufs.Edit();
    }
    m_modeloUFs->troca(std::move(linhas));
    grdUFs->resizeColumnsToContents();
}

void TFrmGerarGNRE::alternaSelecao(int pLinha)
{
    TClientDataSet &ufs = m_consultas.cdsMovimentoSubstitutoGNRE;
    // A click may refer to a row the dataset no longer has; out of range rows are ignored.
    if (!ufs.Active() || pLinha < 0 || pLinha >= ufs.RecordCount())
        return;
    if (ufs.State() != TDataSetState::dsBrowse)
        ufs.Post();
    // Grid rows count from 0 and records from 1: a click on the third row arrives as 2 and goes to
    // record 3. The cursor must be there first, because the guides' alternaSelecao is given no
    // row.
    ufs.setRecNo(pLinha + 1);
    ufs.Edit();
    m_guias.alternaSelecao();
    ufs.Post();
    ufs.Edit();
    // The mark is read back from the record instead of being inverted, since the selection rule
    // may have left it as it was.
    m_modeloUFs->Linhas[size_t(pLinha)].selecionada =
        ufs.FieldByName(QStringLiteral("CHECKASSINAR")).AsString().trimmed() == QLatin1String("S");
    m_modeloUFs->mudou(pLinha);
}

void TFrmGerarGNRE::preencheGuias()
{
    // Read before the clear, which destroys the items and the current row with them.
    const int loteAntes = loteFocado(), guiaAntes = guiaFocada();
    grdGuias->clear();
    TClientDataSet &lotes = m_dm.cdsLote;
    TClientDataSet &guias = m_dm.cdsGuia;
    // A closed lot dataset leaves the tree empty, and the focus methods then answer 0.
    if (!lotes.Active())
        return;
    const QIcon editar = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    const QColor azul(0xA6, 0xCA, 0xF0);
    QTreeWidgetItem *foco = nullptr;
    // One heading per lot, and for each lot a full pass over the guides that keeps those with its
    // code: three lots and ten guides mean thirty visits. Neither dataset needs to be sorted by
    // lot for this.
    for (lotes.First(); !lotes.Eof(); lotes.Next()) {
        const int lote = lotes.FieldByName(QStringLiteral("CODIGO_LOTE")).AsInteger();
        auto *grupo = new QTreeWidgetItem(grdGuias);
        grupo->setText(cgLote, QString::number(lote) + gnTxt(" Status: ") +
                                   lotes.FieldByName(QStringLiteral("DESCRICAO_SITUACAORECEPCAO")).AsString().trimmed());
        // A heading carries the lot but no guide code. Asking it for kPapelGuia gives 0, which is
        // how the click handlers tell it from a guide.
        grupo->setData(cgLote, kPapelLote, lote);
        // The heading joins the lot number and its status in one text, so it runs across the
        // columns instead of being cut at the first.
        grupo->setFirstColumnSpanned(true);
        QFont negrito = grupo->font(cgLote);
        negrito.setBold(true);
        grupo->setFont(cgLote, negrito);
        if (!guias.Active())
            continue;
        for (guias.First(); !guias.Eof(); guias.Next()) {
            if (guias.FieldByName(QStringLiteral("CODIGO_LOTE")).AsInteger() != lote)
                continue;
            auto *g = new QTreeWidgetItem(grupo);
            const int codigo = guias.FieldByName(QStringLiteral("CODIGO_GUIA")).AsInteger();
            const int situacao = guias.FieldByName(QStringLiteral("CODIGO_SITUACAO")).AsInteger();
            const QString uf = guias.FieldByName(QStringLiteral("UF_FAVORECIDA")).AsString().trimmed();
            const TField &pagamento = guias.FieldByName(QStringLiteral("DATA_PAGAMENTO"));
            const TField &valor = guias.FieldByName(QStringLiteral("VALOR_PRINCIPAL"));
            g->setText(cgLote, QString::number(lote));
            g->setText(cgUF, uf);
            g->setText(cgStatus, guias.FieldByName(QStringLiteral("DESCRICAO_SITUACAO")).AsString().trimmed());
            g->setText(cgDataPagamento, pagamento.IsNull() ? QString() : pagamento.Value().toDate().toString(QStringLiteral("dd/MM/yyyy")));
            // A null amount becomes 0.0 and is displayed as "0,00", whereas a null payment date
            // leaves its cell empty.
            const double v = valor.IsNull() ? 0.0 : valor.AsFloat();
            g->setText(cgValor, valorDigitavel(v));
            g->setData(cgLote, kPapelValor, v);
            g->setTextAlignment(cgValor, Qt::AlignRight | Qt::AlignVCenter);
            g->setData(cgLote, kPapelGuia, codigo);
            g->setData(cgLote, kPapelSituacao, situacao);
            g->setData(cgLote, kPapelLote, lote);
            // The icon marks the states whose amount can be changed; cliqueGuia asks the same
            // question again before it opens the prompt.
            if (m_guias.podeEditarValor(uf))
                g->setIcon(cgValor, editar);
            // Guides in situation 7 stand out with white bold text on blue. Each column is painted
            // separately, because colours and fonts are set per cell.
            if (situacao == 7) {
                QFont f = g->font(0);
                f.setBold(true);
                for (int c = 0; c < cgColunas; ++c) {
                    g->setBackground(c, azul);
                    g->setForeground(c, Qt::white);
                    g->setFont(c, f);
                }
            }
            // Both keys must match for the row to regain the focus it had before the reload.
            if (codigo == guiaAntes && lote == loteAntes)
                foco = g;
        }
    }
    // Expanded before the widths are measured, so that the guide rows count and not just the
    // headings.
    grdGuias->expandAll();
    for (int c = 0; c < cgColunas; ++c)
        grdGuias->resizeColumnToContents(c);
    // Without a match, as on the first load or after a deletion, the focus goes to the first guide
    // of the first lot, or to the heading if that lot has no guides. The lot commands read their
    // lot from this focus.
    if (!foco && grdGuias->topLevelItemCount() > 0) {
        QTreeWidgetItem *primeiro = grdGuias->topLevelItem(0);
        foco = primeiro->childCount() > 0 ? primeiro->child(0) : primeiro;
    }
    if (foco)
        grdGuias->setCurrentItem(foco);
}

void TFrmGerarGNRE::regulaBotoes()
{
    // All are switched off before the state is worked out, so an error in botoes leaves the
    // commands disabled instead of keeping an earlier state.
    for (QAction *a : {NavItemGerarArquivo, NavItemTransmitir, NavItemBaixar, NavItemExcluirLote})
        a->setEnabled(false);
    try {
        const TBotoesGNRE b = m_guias.botoes();
        NavItemGerarArquivo->setEnabled(b.gerar);
        NavItemTransmitir->setEnabled(b.transmitir);
        NavItemBaixar->setEnabled(b.baixar);
        NavItemExcluirLote->setEnabled(b.excluir);
    } catch (const TavirError &e) {
        MessageBox(this, gnTxt("Erro ao regula botões. ") + e.message(), QString(), TIconeMensagem::Erro);
    }
}

int TFrmGerarGNRE::loteFocado() const
{
    const QTreeWidgetItem *i = grdGuias ? grdGuias->currentItem() : nullptr;
    // Zero means no row is focused; the download and delete commands return on it without a
    // message.
    return i ? i->data(cgLote, kPapelLote).toInt() : 0;
}

int TFrmGerarGNRE::guiaFocada() const
{
    const QTreeWidgetItem *i = grdGuias ? grdGuias->currentItem() : nullptr;
    // Zero for a lot heading as well as for no row at all, since the heading has no guide code
    // stored.
    return i ? i->data(cgLote, kPapelGuia).toInt() : 0;
}

void TFrmGerarGNRE::habilita(bool pSim)
{
    TshDados->setEnabled(pSim);
    grdGuias->setEnabled(pSim);
}

void TFrmGerarGNRE::mostraStatus()
{
    // A transmission has already made this window; it is created here only if there is none, for
    // example after a close released it.
    if (!StatusLotes)
        StatusLotes = std::make_unique<TFrmStatusLotesEnviadosGNRE>(this);
    // Copied before the window opens, because its show event is what moves the lines into the
    // memo.
    StatusLotes->StatusLotesEnviados = lStatusLotesEnviados;
    if (MostraStatus)
        MostraStatus(*StatusLotes);
    else
        StatusLotes->exec();
}

void TFrmGerarGNRE::NavItemGerarArquivoClick()
{
    try {
        if (m_guias.ufsSelecionadas().isEmpty()) {
            MessageBox(this, gnTxt("Selecione ao menos uma UF favorecida."), QString(), TIconeMensagem::Informacao);
            return;
        }
        // The hook stands in for the date dialog when it is set. Either way an empty text ends the
        // command, and the two early returns skip the reload since nothing was changed.
        dataPagamento = PedeDataPagamento ? PedeDataPagamento() : TfrmPopupNovaGNRE::pedeData(this);
        if (dataPagamento.trimmed().isEmpty()) {
            MessageBox(this, gnTxt("A data de pagamento não foi informada."), QString(), TIconeMensagem::Informacao);
            return;
        }
        const QDate data = QDate::fromString(dataPagamento.trimmed(), QStringLiteral("dd/MM/yyyy"));
        // The text is parsed again here, because a date from the hook has not passed through the
        // dialog's check. A day that does not exist in the calendar gives an invalid QDate and
        // stops before a lot is generated.
        if (!data.isValid())
            throw EConvertError(gnTxt("A data de pagamento informada é inválida."));
        m_guias.geraLote(data);
    } catch (const TavirError &e) {
        MessageBox(this, gnTxt("Erro ao gerar lote. ") + e.message(), QString(), TIconeMensagem::Erro);
    }
    recarrega();
}

void TFrmGerarGNRE::NavItemTransmitirClick()
{
    TfrmMsgEsperaContextoValidacao::setDM(&m_dm);
    TfrmMsgEsperaContextoValidacao::ShowMsgEspera(gnTxt("Iniciando processamento..."), true);
    // Cleared at the start of the run; a cancel left over from an earlier one would keep the timer
    // below from starting.
    m_dm.CancelarOperacaoGNRE = false;
    lStatusLotesEnviados.clear();
    StatusLotes = std::make_unique<TFrmStatusLotesEnviadosGNRE>(this);
    // The page stays disabled during the calls, so that a second command cannot start while this
    // one is under way. It is enabled again after the catch, on success and on failure alike.
    habilita(false);
    try {
        TControladorGNRE controlador(m_dm);
        TfrmMsgEsperaContextoValidacao::ShowMsgEspera(gnTxt("Iniciando transmissão..."), true);
        // The sending pass comes first and the query pass follows; the lines for the status window
        // are taken from the query.
        controlador.RealizarTransmissaoGNRE(TControladorGNRE::kEnvio);
        TfrmMsgEsperaContextoValidacao::ShowMsgEspera(gnTxt("Consultando o processamento de lote(s)..."), true);
        lStatusLotesEnviados = controlador.RealizarTransmissaoGNRE(TControladorGNRE::kConsulta);
        // Lots still in process are followed by the timer, and this method ends without waiting
        // for them. After a cancel, or with no lot pending, the run finishes here.
        if (m_guias.loteEmProcessamento() && !m_dm.CancelarOperacaoGNRE) {
            TimerConsultaGNRE.start();
            TfrmMsgEsperaContextoValidacao::ShowMsgEspera(gnTxt("Verificando pendências de processamento de lote(s)..."), true);
        } else {
            TfrmMsgEsperaContextoValidacao::ShowMsgEspera(gnTxt("Finalizando processamento de transmissão..."), false);
        }
    } catch (const TavirError &e) {
        // Stopped before the error box, and the tests on isActive below then take the path of a
        // finished run.
        TimerConsultaGNRE.stop();
        TfrmMsgEsperaContextoValidacao::HideMsgEspera();
        MessageBox(this, gnTxt("Falha no processo: ") + e.message(), QString(), TIconeMensagem::Erro);
    }
    recarrega();
    // An active timer means the run goes on, so the wait window is left open for the ticks to
    // close.
    if (!TimerConsultaGNRE.isActive())
        TfrmMsgEsperaContextoValidacao::HideMsgEspera();
    habilita(true);
    if (!lStatusLotesEnviados.isEmpty()) {
        // While the timer runs the lines are only stored. Showing them now would open a modal
        // window in the middle of the polling; the last tick shows them instead.
        StatusLotes->StatusLotesEnviados = lStatusLotesEnviados;
        if (!TimerConsultaGNRE.isActive())
            mostraStatus();
    }
}

void TFrmGerarGNRE::TimerConsultaGNRETimer()
{
    // A whole pass before the next tick; a message box shown meanwhile does not start another.
    TimerConsultaGNRE.stop();
    bool continua = false;
    try {
        TControladorGNRE controlador(m_dm);
        const QStringList linhas = controlador.RealizarTransmissaoGNRE(TControladorGNRE::kConsulta);
        // An empty answer does not erase the lines of an earlier pass, so the final window still
        // has the last known status.
        if (!linhas.isEmpty())
            lStatusLotesEnviados = linhas;
        // The cancel flag is tested first, so after a cancel the state of the lots is not
        // consulted at all.
        continua = !m_dm.CancelarOperacaoGNRE && m_guias.loteEmProcessamento();
        if (!continua) {
            // The wait window goes before the status window opens, as the latter may block until
            // the user closes it.
            TfrmMsgEsperaContextoValidacao::HideMsgEspera();
            if (!lStatusLotesEnviados.isEmpty())
                mostraStatus();
        }
    } catch (const TavirError &e) {
        // Stopped: an error would otherwise come back every tick.
        continua = false;
        TfrmMsgEsperaContextoValidacao::HideMsgEspera();
        MessageBox(this, gnTxt("Falha no processo: ") + e.message(), QString(), TIconeMensagem::Erro);
    }
    recarrega();
    // Restarted only after the query and the reload, so the three seconds count from the end of a
    // pass: one that takes five seconds is followed by the next tick about eight seconds after its
    // start.
    if (continua)
        TimerConsultaGNRE.start();
}

void TFrmGerarGNRE::NavItemBaixarClick()
{
    // The lot is taken from the focused row, which may be its heading or one of its guides.
    const int lote = loteFocado();
    if (lote <= 0)
        return;
    const QString previsto = m_guias.arquivoGuia(lote);
    // Decides only whether the wait window is shown: a guide already on disk, or a lot with no
    // expected path, does not bring it up. The call to baixa is made in all these cases.
    const bool buscar = !previsto.isEmpty() && !QFileInfo::exists(previsto);
    if (buscar)
        TfrmMsgEsperaContextoValidacao::ShowMsgEspera(gnTxt("Iniciando Download..."));
    TDownloadGNRE r;
    try {
        r = m_guias.baixa(lote);
    } catch (const TavirError &e) {
        // An exception is turned into an ordinary failed result, so the switch below reports both
        // kinds of failure in the same way.
        r.situacao = TDownloadGNRE::Situacao::Falha;
        r.mensagem = gnTxt("Falha no processo: ") + e.message();
    }
    // Closed under the same condition that opened it, and before the message boxes of the switch.
    if (buscar)
        TfrmMsgEsperaContextoValidacao::HideMsgEspera();
    switch (r.situacao) {
    case TDownloadGNRE::Situacao::Indisponivel:
        MessageBox(this, r.mensagem, QString(), TIconeMensagem::Informacao);
        break;
    case TDownloadGNRE::Situacao::Falha:
        MessageBox(this, r.mensagem, QString(), TIconeMensagem::Erro);
        break;
    case TDownloadGNRE::Situacao::Baixado:
    // A file found in place is treated like one just downloaded: the user is offered its folder,
    // with the guide preselected, and what is chosen there is opened. Cancelling the choice opens
    // nothing.
    case TDownloadGNRE::Situacao::JaExistia:
        if (MessageBox(this, gnTxt("Processo finalizado com sucesso.\rDeseja abrir o local de destino?"), gnTxt("Guia Baixada"),
                       TIconeMensagem::Pergunta, TBotoesMensagem::SimNao) == TRespostaMensagem::Sim) {
            const QString pasta = QFileInfo(r.arquivo).absolutePath();
            const QString escolhido = EscolhePdf ? EscolhePdf(pasta, r.arquivo)
                                                 : QFileDialog::getOpenFileName(this, QString(), r.arquivo, gnTxt("Acrobat Reader Files (*.pdf)"));
            if (!escolhido.isEmpty())
                AbrirNoDesktop()(escolhido);
        }
        break;
    }
    recarrega();
}

void TFrmGerarGNRE::NavItemExcluirLoteClick()
{
    const int lote = loteFocado();
    if (lote <= 0)
        return;
    if (!Pergunta(this, gnTxt("Confirma exclusão deste registro?"), QString()))
        return;
    try {
        // The deletion covers the whole lot, even when the focus was on a single guide of it. A
        // failure is shown and the list is then reloaded all the same.
        m_guias.excluiLote(lote);
    } catch (const TavirError &e) {
        MessageBox(this, gnTxt("Erro ao excluir lote. ") + e.message(), QString(), TIconeMensagem::Erro);
    }
    recarrega();
}

void TFrmGerarGNRE::cliqueGuia(QTreeWidgetItem *pItem, int pColuna)
{
    // Only the amount cell of a guide row is editable. Lot headings have no guide code, read as 0,
    // and are dropped here.
    if (!pItem || pColuna != cgValor || pItem->data(cgLote, kPapelGuia).toInt() <= 0)
        return;
    if (!m_guias.podeEditarValor(pItem->text(cgUF)))
        return;
    const int guia = pItem->data(cgLote, kPapelGuia).toInt();
    const QString padrao = valorDigitavel(pItem->data(cgLote, kPapelValor).toDouble());
    // Allows two decimals, one less than the prompt's default pattern, to agree with the way the
    // grid displays the amount.
    const QString novo = TfrmDlgInsert::RetornarValor(gnTxt("Valor da guia"), padrao, QStringLiteral("\\d{1,10},\\d{0,2}"));
    // Covers both a cancel and an unchanged value, as the prompt returns the default for either.
    // The comparison is by text: with "10,50" offered, typing "10,5" counts as a change and is
    // written.
    if (novo == padrao)
        return;
    try {
        m_guias.gravaValor(guia, novo);
    } catch (const TavirError &e) {
        MessageBox(this, gnTxt("Erro ao alterar o valor da guia. ") + e.message(), QString(), TIconeMensagem::Erro);
    }
    recarrega();
}

void TFrmGerarGNRE::duploCliqueGuia(QTreeWidgetItem *pItem, int pColuna)
{
    // The amount column is left out because a single click there already opens the value prompt.
    if (!pItem || pColuna == cgValor || pItem->data(cgLote, kPapelGuia).toInt() <= 0)
        return;
    const int situacao = pItem->data(cgLote, kPapelSituacao).toInt();
    // Rejection reasons are offered for situations 1 and 2 alone; a double click on a guide in
    // another situation does nothing.
    if (situacao != 1 && situacao != 2)
        return;
    // Returns while the reasons window is still open, so nothing here may depend on the user
    // having read it.
    TfrmMsgEsperaMotivoRejeicao::ShowMsgDetalhada(m_guias, m_dm.MovimentoAberto(), pItem->data(cgLote, kPapelLote).toInt(),
                                                  pItem->data(cgLote, kPapelGuia).toInt());
}

} // namespace tavir
