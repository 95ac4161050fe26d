/*
 * Runs the export of the open period to text files from a window and shows the critiques it
 * raises. A run, started by the button, by the first paint or by gerarArquivoParte1, goes through
 * NavItemExportarClick, which fills the options and callbacks and hands them to the form's one
 * TExportacaoArquivo. During the run the callbacks move the progress bar, change the substitute
 * pictures and pass the validator to carregaCriticas. The critique rows, their grid model and the
 * validator pointer must change together, since each row holds an index into that validator's
 * list. The static methods keep one automatic form at a time, which can lend its boxes to a
 * caller's window.
 */
#include "generation/ui/frm_gerar_arq_txt.h"

#include "platform/paths/app_paths.h"
#include "platform/processes/sinal_encerramento.h"

#include "database/datamodules/dm.h"
#include "forms/framework/colecao_forms.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"
#include "reading/ui/painel_criticas.h"
#include "reports/criticas/frm_validador_criticas.h"
#include "reports/criticas/rpt_criticas_exportacao.h"
#include "rules/criticas_zet.h"
#include "rules/validador_zet.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QToolButton>

#include <xlsxwriter.h>

namespace tavir {

//! The critique rows as the grid shows them: "Linha", "Campo", "Conteúdo lido", "Mensagem",
//! "Chave do Documento".
class TModeloCriticasExportacao : public QAbstractTableModel
{
public:
    // Keeps a reference to the form's vector, not a copy, so the vector must outlive its use here
    // and every change to it must be followed by recarrega.
    explicit TModeloCriticasExportacao(const std::vector<TLinhaCriticaExportacao> &pLinhas, QObject *pPai)
        : QAbstractTableModel(pPai), m_linhas(pLinhas)
    {
    }
    // A table model has no children, so a valid parent must answer zero rows; otherwise Qt would
    // take each cell for a branch.
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(m_linhas.size()); }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (!i.isValid() || role != Qt::DisplayRole)
            return {};
        // The row is not checked against the vector. A view still holding indexes from before the
        // vector shrank would read past its end, which is why recarrega follows at once.
        const TLinhaCriticaExportacao &l = m_linhas[std::size_t(i.row())];
        switch (i.column()) {
        case 0: return QString::number(l.linha);
        case 1: return l.campo;
        case 2: return l.ConteudoCampo;
        case 3: return l.mensagem;
        // Column 4, the document key, lands here; the grid hides it except in a migration run, but
        // the model supplies it either way.
        default: return l.chave;
        }
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char *const nomes[] = {"Linha", "Campo", "Conteúdo lido", "Mensagem", "Chave do Documento"};
        return s >= 0 && s < 5 ? QString::fromUtf8(nomes[s]) : QVariant();
    }
    // Call it after the vector has changed. The reset makes the view forget its current row, so
    // the caller has to select one again if it wants a detail shown.
    void recarrega()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const std::vector<TLinhaCriticaExportacao> &m_linhas;
};

namespace {

TTrechoDetalhe rotulo(const QString &t) { return {t, true, false}; }
TTrechoDetalhe texto(const QString &t) { return {t, false, false}; }

// The pictures of a substitute row: pending, failed and exported.
QPixmap imagemEstado(QChar pEstado)
{
    QPixmap p(14, 14);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // Only 'F' (red) and 'E' (green) have a colour of their own; any other letter, such as the 'P'
    // set by preparaUFsSubstitutas, comes out amber.
    const QColor cor = pEstado == QLatin1Char('F') ? QColor(200, 30, 30) : pEstado == QLatin1Char('E') ? QColor(30, 150, 60) : QColor(200, 160, 20);
    g.setBrush(cor);
    g.setPen(cor.darker());
    g.drawEllipse(1, 1, 12, 12);
    return p;
}

// The single automatic form, set by gerarArquivoParte1 and released by gerarArquivoParte2 or by
// the next part 1. The destructor also clears it, so it does not point at a deleted form.
TFrmGerarArqTXT *g_formAutomatico = nullptr;

// An item and its buttons shown or hidden together (a button only greys out for a hidden item).
void mostraItem(QAction *pItem, bool pVisivel)
{
    pItem->setVisible(pVisivel);
    for (QObject *o : pItem->associatedObjects())
        if (auto *b = qobject_cast<QToolButton *>(o))
            b->setVisible(pVisivel);
}

} // namespace

// Builds the paragraphs of the detail box: record, message and, when the critique has one, the
// rule. With a context, the record and field are looked up in it by id and name; without one, the
// critique's own pointers are used. Either may be null: a missing record falls back to the
// critique's short description and a missing field drops its part.
TDetalheCritica detalheCriticaExportacao(const TCritica &pCritica, TContextoZET *pContexto)
{
    TDetalheCritica d;
    TRegistroZET *registro = pContexto ? pContexto->Registros().getByIdRegistro(pCritica.IdRegistro()) : pCritica.Registro();
    const TCampoZET *campo = nullptr;
    if (!pCritica.NomeCampo().isEmpty())
        campo = pContexto ? pContexto->Campos().getCampoByName(pCritica.IdRegistro(), pCritica.NomeCampo()) : pCritica.Campo();
    QString t = QStringLiteral(" ") + (registro ? registro->DescricaoResumida : pCritica.DescricaoResumida()) + QStringLiteral(" ");
    // Field 3 named X, of type N, with size 0 and mandatory, reads " Campo 03 (X), caracteristicas
    // (N,-,O)": the number is padded to two digits, and a dash stands for no size or for an
    // optional field.
    if (campo)
        t += QStringLiteral(" Campo ") + QStringLiteral("%1").arg(campo->Id(), 2, 10, QLatin1Char('0')) + QStringLiteral(" (") +
             campo->Nome() + QLatin1Char(')') + QStringLiteral(", caracteristicas (") + campo->Tipo + QLatin1Char(',') +
             (campo->Tamanho > 0 ? QString::number(campo->Tamanho) : QStringLiteral("-")) + QLatin1Char(',') +
             (campo->Obrigatorio ? QStringLiteral("O") : QStringLiteral("-")) + QLatin1Char(')');
    d.Paragrafos.push_back({rotulo(QStringLiteral("Registro '") + pCritica.IdRegistro() + QStringLiteral("':")), texto(t)});
    d.Paragrafos.push_back({rotulo(QStringLiteral("Mensagem: ")), texto(pCritica.MensagemErro())});
    if (!pCritica.RegraErro().trimmed().isEmpty())
        for (auto &p : paragrafosRegraCritica(pCritica.RegraErro()))
            d.Paragrafos.push_back(std::move(p));
    return d;
}

// Writes every cell as bordered text, numbers included, the first row of the table being row 0 of
// the sheet. Failure to create or to write raises EInOutError with the path.
void exportaXlsxCriticas(const QString &pArquivo, const std::vector<QStringList> &pTabela)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(pArquivo).constData());
    if (!wb)
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo %1").arg(pArquivo), pArquivo);
    lxw_format *borda = workbook_add_format(wb);
    format_set_border(borda, LXW_BORDER_THIN);
    format_set_border_color(borda, 0x808080);
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    lxw_error erro = LXW_NO_ERROR;
    // Both loops test the error, so the first cell that fails ends the writing and its code is the
    // one reported.
    for (std::size_t r = 0; r < pTabela.size() && erro == LXW_NO_ERROR; ++r)
        for (int c = 0; c < pTabela[r].size() && erro == LXW_NO_ERROR; ++c)
            erro = worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), pTabela[r][c].toUtf8().constData(), borda);
    // Closing is what writes the file and frees the workbook, so it comes before the error test,
    // even after a failed cell. A cell's error takes precedence over the closing one in the
    // message.
    const lxw_error fim = workbook_close(wb);
    if (erro != LXW_NO_ERROR || fim != LXW_NO_ERROR)
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                              .arg(pArquivo, QString::fromUtf8(lxw_strerror(erro != LXW_NO_ERROR ? erro : fim))),
                          pArquivo);
}

TFrmGerarArqTXT::TFrmGerarArqTXT(QWidget *pPai) : TFrmGenFormManEdit(pPai)
{
    setObjectName(QStringLiteral("FrmGerarArqTXT"));
    setWindowTitle(QStringLiteral("Exportar dados "));

    auto *dados = new QVBoxLayout(TshDados);
    auto *grpArquivo = new QGroupBox(QStringLiteral("Arquivo"), TshDados);
    auto *la = new QHBoxLayout(grpArquivo);
    EdtArquivo = new QLineEdit(grpArquivo);
    EdtArquivo->setObjectName(QStringLiteral("EdtArquivo"));
    la->addWidget(EdtArquivo);
    // Disabling the box or hiding the form can take its focus and make it emit editingFinished.
    // The test keeps such signals from rewriting the file name in the middle of a run.
    connect(EdtArquivo, &QLineEdit::editingFinished, this, [this] {
        if (EdtArquivo->isEnabled() && isVisible())
            EdtArquivoExit();
    });
    dados->addWidget(grpArquivo);

    GrpSituacao = new QGroupBox(QStringLiteral("Progresso da Geração"), TshDados);
    GrpSituacao->setObjectName(QStringLiteral("GrpSituacao"));
    auto *ls = new QVBoxLayout(GrpSituacao);
    pbSituacao = new QProgressBar(GrpSituacao);
    pbSituacao->setObjectName(QStringLiteral("pbSituacao"));
    pbSituacao->setRange(0, 100);
    pbSituacao->setValue(0);
    lblProcessando = new QLabel(GrpSituacao);
    lblProcessando->setObjectName(QStringLiteral("lblProcessando"));
    ls->addWidget(pbSituacao);
    ls->addWidget(lblProcessando);
    dados->addWidget(GrpSituacao);

    auto *grpUFs = new QGroupBox(QStringLiteral("Inscrições substitutas"), TshDados);
    auto *rolagem = new QScrollArea(grpUFs);
    rolagem->setWidgetResizable(true);
    auto *linhas = new QWidget;
    auto *grade = new QGridLayout(linhas);
    // All kQtdUFs rows are created once and hidden; preparaUFsSubstitutas only shows and fills as
    // many as the period needs. Object names count from 1 while the arrays count from 0, so index
    // 0 is "img1".
    for (int n = 0; n < kQtdUFs; ++n) {
        const QString sufixo = QString::number(n + 1);
        img[std::size_t(n)] = new QLabel(linhas);
        img[std::size_t(n)]->setObjectName(QStringLiteral("img") + sufixo);
        lblUF[std::size_t(n)] = new QLabel(linhas);
        lblUF[std::size_t(n)]->setObjectName(QStringLiteral("lblUF") + sufixo);
        lblDir[std::size_t(n)] = new QLabel(linhas);
        lblDir[std::size_t(n)]->setObjectName(QStringLiteral("lblDir") + sufixo);
        grade->addWidget(img[std::size_t(n)], n, 0);
        grade->addWidget(lblUF[std::size_t(n)], n, 1);
        grade->addWidget(lblDir[std::size_t(n)], n, 2);
        for (QLabel *l : {img[std::size_t(n)], lblUF[std::size_t(n)], lblDir[std::size_t(n)]})
            l->hide();
    }
    grade->setColumnStretch(2, 1);
    // The empty row after the last one takes the spare height and keeps the visible rows together
    // at the top.
    grade->setRowStretch(kQtdUFs, 1);
    rolagem->setWidget(linhas);
    auto *lu = new QVBoxLayout(grpUFs);
    lu->addWidget(rolagem);
    dados->addWidget(grpUFs, 1);
    PgcPage->setTabText(PgcPage->indexOf(TshDados), QStringLiteral("Arquivo Texto"));

    // The critique tab: the grid over the rows and the detail of the current one.
    GrpCriticas = new QGroupBox(QStringLiteral("Relatório de Críticas"), Edicao.TshErrosValidacao);
    GrpCriticas->setObjectName(QStringLiteral("GrpCriticas"));
    auto *lc = new QVBoxLayout(GrpCriticas);
    tvGridCriticas = criaGradeCriticas(GrpCriticas);
    m_modelo = new TModeloCriticasExportacao(m_criticas, this);
    tvGridCriticas->setModel(m_modelo);
    tvGridCriticas->setColumnWidth(0, 70);
    tvGridCriticas->setColumnWidth(1, 150);
    tvGridCriticas->setColumnWidth(2, 150);
    tvGridCriticas->setColumnWidth(3, 400);
    tvGridCriticas->setColumnHidden(4, true);
    connect(tvGridCriticas->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { dmCriticasAfterScroll(); });
    connect(tvGridCriticas, &QTableView::doubleClicked, this, [this](const QModelIndex &i) { tvGridCriticasDblClick(i.row()); });
    lc->addWidget(tvGridCriticas, 3);
    memDetalhes = new QTextBrowser(GrpCriticas);
    memDetalhes->setObjectName(QStringLiteral("memDetalhes"));
    lc->addWidget(memDetalhes, 1);
    // The panel goes above what the framework put on the page and takes the stretch. The
    // framework's own grid and detail box are hidden below, as this form fills its own.
    if (auto *l = qobject_cast<QBoxLayout *>(Edicao.TshErrosValidacao->layout()))
        l->insertWidget(0, GrpCriticas, 1);
    Edicao.cxGridCriticas->hide();
    Edicao.memDetalhes->hide();
    PgcPage->setTabText(PgcPage->indexOf(Edicao.TshErrosValidacao), QStringLiteral("Erros Validação"));

    // The export's items; the editing and search items have no use here.
    const auto item = [this](const char *nome, const QString &t, const std::function<void()> &h, QBoxLayout *pLayout) {
        auto *a = new QAction(t, this);
        a->setObjectName(QLatin1String(nome));
        // An exception must not leave a slot into Qt's event loop, so a click ends in an error
        // box. Direct calls of the handlers do not pass here: one made by gerarArquivoParte1 lets
        // the exception reach the caller.
        connect(a, &QAction::triggered, this, [this, h] {
            try {
                h();
            } catch (const TavirError &e) {
                MessageBox(this, e.message(), QStringLiteral("Erro"), TIconeMensagem::Erro);
            } catch (const std::exception &e) {
                MessageBox(this, QString::fromLocal8Bit(e.what()), QStringLiteral("Erro"), TIconeMensagem::Erro);
            }
        });
        auto *b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        pLayout->addWidget(b);
        return a;
    };
    NavItemExportar = item("NavItemExportar", QStringLiteral("Exportar"), [this] { NavItemExportarClick(); }, la);
    auto *barraCriticas = new QHBoxLayout;
    lc->insertLayout(0, barraCriticas);
    NavItemImprimirCriticas = item("NavItemImprimirCriticas", QStringLiteral("Imprimir Críticas"),
                                   [this] { NavItemImprimirCriticasClick(sender()); }, barraCriticas);
    barraCriticas->addStretch(1);
    NavItemExportarExcell->setText(QStringLiteral("E&xportar Críticas"));
    NavItemExportarCSV->setText(QStringLiteral("Ex&portar CSV"));
    // The two exports of the list sit beside its print.
    for (QAction *a : {NavItemExportarExcell, NavItemExportarCSV}) {
        auto *b = new QToolButton(GrpCriticas);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Inserting at count - 1 keeps the stretch last. The bar holds the print button and the
        // stretch (2), so the spreadsheet button goes to 1; with 3 entries the CSV button goes to
        // 2.
        barraCriticas->insertWidget(barraCriticas->count() - 1, b);
    }
    for (QToolButton *g : {GrpEdicao, GrpOrdemFiltro})
        if (g) {
            g->setChecked(false);
            g->hide();
        }
    for (QAction *a : {NavItemNovo, NavItemAlterar, NavItemExcluir, NavItemConfirmar, NavItemCancelar, NavItemRefresh, NavItemPesquisar,
                       NavItemSelecionar, NavItemRetornar, NavItemCopiarChave, NavPrimeiro, NavAnterior, NavProximo, NavUltimo})
        mostraItem(a, false);
    PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), false);
    PgcPage->setCurrentWidget(TshDados);
    connect(PgcPage, &QTabWidget::currentChanged, this, [this](int) { PgcPageChange(); });

    // The base form is given a dataset to work on, but an export edits no table; an in-memory one
    // with a single field takes that place. It is a member, so it lives as long as the form.
    m_semTabela.FieldDefs().Add(QStringLiteral("ARQUIVO"), TFieldType::ftString, 255);
    m_semTabela.CreateDataSet();
    ligaDataSet(&m_semTabela);
    // Only a folder at this point; FormShow, EdtArquivoExit or gerarArquivoParte1 turn it into a
    // file name through nomeArquivoPrincipal.
    EdtArquivo->setText(QDir::cleanPath(dm().Pastas().dados + QStringLiteral("/Dados/Txt")));
    PgcPageChange();
}

TFrmGerarArqTXT::~TFrmGerarArqTXT()
{
    // The line edit can lose focus while the widgets are torn down and emit editingFinished;
    // disconnected, it cannot call a handler of a form already half destroyed.
    QObject::disconnect(EdtArquivo, nullptr, this, nullptr);
    // The boxes a hosted run moved into the caller's controls go with the form.
    for (const QPointer<QWidget> &w : m_hospedados)
        if (w && !isAncestorOf(w))
            delete w.data();
    if (g_formAutomatico == this)
        g_formAutomatico = nullptr;
}

// Prefers the data module of the catalogue that opened the form and falls back to the global one.
// It raises when there is neither, so callers may use the reference without a test.
TDM &TFrmGerarArqTXT::dm() const
{
    TColecaoForms *c = Configuracoes() ? Configuracoes()->ColecaoForms() : nullptr;
    TDM *d = c && c->GetDM() ? c->GetDM() : DM;
    if (!d)
        throw TavirError(QStringLiteral("Módulo de dados não iniciado."));
    return *d;
}

TFrmGerarArqTXT *TFrmGerarArqTXT::FormAutomatico() { return g_formAutomatico; }

void TFrmGerarArqTXT::showEvent(QShowEvent *e)
{
    TFrmGenFormManEdit::showEvent(e);
    // Show events come again after a hide; the preparation must run once, or it would work out the
    // file name afresh each time.
    if (!m_mostrado) {
        m_mostrado = true;
        FormShow();
    }
}

void TFrmGerarArqTXT::paintEvent(QPaintEvent *e)
{
    TFrmGenFormManEdit::paintEvent(e);
    // An automatic run shown with exec starts by itself at the first paint, once the window is
    // visible. It is queued because the export processes events and opens message boxes, which
    // must not happen inside a paint event. The flag is dropped first so later paints do not start
    // a second run, and the window closes only on success, leaving a failure on screen.
    if (fPrimeiroPaint && (fGerandoCapsulaZET || fExecutandoMigracao)) {
        fPrimeiroPaint = false;
        QMetaObject::invokeMethod(this, [this] {
            NavItemExportarClick();
            if (fResultadoExportacao)
                close();
        }, Qt::QueuedConnection);
    }
}

void TFrmGerarArqTXT::FormShow()
{
    // Created on first need rather than in the constructor, because dm() depends on the
    // configuration the catalogue attaches later. The same object then serves later runs, and the
    // printed report reads its context.
    if (!m_exportacao)
        m_exportacao = std::make_unique<TExportacaoArquivo>(dm());
    lblProcessando->clear();
    // Without an open period there is no file to name (the catalogue opens the entry only with one).
    if (dm().MovimentoAberto() < 0)
        return;
    // Automatic runs keep the path gerarArquivoParte1 put in the box.
    if (!fGerandoCapsulaZET && !fExecutandoMigracao)
        EdtArquivo->setText(m_exportacao->nomeArquivoPrincipal(EdtArquivo->text()));
    tvGridCriticas->setColumnHidden(4, !fExecutandoMigracao);
    arquivoExportado = EdtArquivo->text();
    EhUmaExportacao = Configuracoes() && Configuracoes()->IDFormulario == 125;
    if (EhUmaExportacao)
        GrpSituacao->setTitle(QStringLiteral("Progresso da exportação"));
    preparaUFsSubstitutas();
}

// Settles the destination from what was typed. An existing file is taken as it is; otherwise only
// a folder is kept and the file name is worked out again. With an existing folder /dados/Txt,
// typing "/dados/Txt" keeps that folder, and typing "/dados/Txt/novo.txt", not yet there, also
// gives "/dados/Txt" and drops "novo.txt".
void TFrmGerarArqTXT::EdtArquivoExit()
{
    if (!m_exportacao)
        m_exportacao = std::make_unique<TExportacaoArquivo>(dm());
    QString nome = QDir::fromNativeSeparators(EdtArquivo->text().trimmed());
    if (QFileInfo(nome).isFile()) {
        arquivoExportado = nome;
        return;
    }
    // Leaves at most one slash at the end: "/dados/Txt///" is chopped twice and stops at
    // "/dados/Txt/".
    while (nome.endsWith(QStringLiteral("//")))
        nome.chop(1);
    const QString pasta = QFileInfo(nome + QLatin1Char('/')).isDir() && !nome.endsWith(QLatin1Char('/')) ? nome
                          : nome.endsWith(QLatin1Char('/'))                                          ? nome
                                                                                                     : QFileInfo(nome).path();
    EdtArquivo->setText(m_exportacao->nomeArquivoPrincipal(pasta));
    arquivoExportado = EdtArquivo->text();
}

// Runs on show and again before each export, so the paths follow the chosen folder and the
// pictures of an earlier run go back to pending. Capsule runs use the Temp folder and the caller's
// filter; the others use the folder of the main file and no filter.
void TFrmGerarArqTXT::preparaUFsSubstitutas()
{
    if (!m_exportacao)
        m_exportacao = std::make_unique<TExportacaoArquivo>(dm());
    const QString pasta = fGerandoCapsulaZET ? dm().Pastas().dados + QStringLiteral("/Temp") : QFileInfo(EdtArquivo->text()).path();
    const std::vector<TUFSubstitutaExportacao> ufs =
        m_exportacao->ufsSubstitutas(fGerandoCapsulaZET ? ufsSubstitutasFiltro : QString(), pasta);
    for (int n = 0; n < kQtdUFs; ++n) {
        // Entries beyond kQtdUFs get no row on screen, and estadoUF ignores an index outside the
        // rows.
        const bool ha = n < int(ufs.size());
        for (QLabel *l : {img[std::size_t(n)], lblUF[std::size_t(n)], lblDir[std::size_t(n)]})
            l->setVisible(ha);
        if (!ha)
            continue;
        img[std::size_t(n)]->setPixmap(imagemEstado(QLatin1Char('P')));
        lblUF[std::size_t(n)]->setText(ufs[std::size_t(n)].UF + QLatin1Char(':'));
        lblDir[std::size_t(n)]->setText(ufs[std::size_t(n)].Arquivo);
    }
}

void TFrmGerarArqTXT::estadoUF(int pIndice, QChar pEstado)
{
    if (pIndice >= 0 && pIndice < kQtdUFs)
        img[std::size_t(pIndice)]->setPixmap(imagemEstado(pEstado));
}

// Enabling is separate from the showing done by mostraItem: an item may be enabled and still
// hidden by the current tab. The close item is included, so it is greyed out while a run is going
// on.
void TFrmGerarArqTXT::habilitaItens(bool pHabilita)
{
    for (QAction *a : {NavItemExportar, NavItemImprimirCriticas, NavItemExportarExcell, NavItemExportarCSV, NavItemFechar})
        a->setEnabled(pHabilita);
}

// One whole run: settle the path, drop the old critiques, fill the options, execute with the
// controls disabled, then publish the result in fResultadoExportacao, which paintEvent and
// gerarArquivoParte1 read.
void TFrmGerarArqTXT::NavItemExportarClick()
{
    if (!m_exportacao)
        m_exportacao = std::make_unique<TExportacaoArquivo>(dm());
    if (!fGerandoCapsulaZET && !fExecutandoMigracao)
        EdtArquivoExit();
    preparaUFsSubstitutas();
    // Rows and validator pointer are dropped together, as the rows' indices mean nothing without
    // that validator's list; the model is reset right after, before the view can ask for a row
    // that is gone.
    m_criticas.clear();
    m_validadorCriticas = nullptr;
    m_modelo->recarrega();
    memDetalhes->clear();
    TOpcoesExportacao o;
    o.Arquivo = EdtArquivo->text();
    // Outside a capsule run the folder stays empty and no list of generated files is passed on.
    o.PastaUFs = fGerandoCapsulaZET ? dm().Pastas().dados + QStringLiteral("/Temp") : QString();
    o.ArquivosGerados = fGerandoCapsulaZET ? fArquivosGerados : nullptr;
    o.ExecutandoMigracao = fExecutandoMigracao;
    o.FiltroUFs = ufsSubstitutasFiltro;
    o.GerarApenasOrigem = GerarApenasOrigem;
    o.EhUmaExportacao = EhUmaExportacao;
    o.ExtensaoCapsula = dm().ExtensaoCapsula;
    o.Progresso = [this](int p, const QString &t) {
        pbSituacao->setValue(p);
        lblProcessando->setText(t);
        // Lets the window repaint during the run, which holds this thread. Clicks and keys are
        // left out so that they cannot start another action in the middle of the export.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    o.Mensagem = [this](const QString &t, const QString &ti) {
        MessageBox(this, t, ti.isEmpty() ? QApplication::applicationDisplayName() : ti, TIconeMensagem::Aviso);
    };
    o.MensagemSucesso = [this](const QString &t, const QString &ti) {
        MessageBox(this, t, ti.isEmpty() ? QApplication::applicationDisplayName() : ti, TIconeMensagem::Informacao);
    };
    o.Pergunta = [this](const QString &p) { return Pergunta(this, p, QApplication::applicationDisplayName()); };
    o.OnCriticas = [this](TValidadorZET &v, const QString &a) { carregaCriticas(v, a); };
    o.OnErrosContexto = [](TContextoZET &c) { TfrmValidadorCriticas::mostraCriticasContexto(&c); };
    o.OnEstadoUF = [this](int i, QChar e) { estadoUF(i, e); };
    EdtArquivo->setEnabled(false);
    habilitaItens(false);
    TResultadoExportacao r;
    {
        // A request to end waits for the run to stop at its next safe point and leave nothing.
        const TTrabalhoEmCurso trabalho;
        r = m_exportacao->Executa(o);
    }
    // The reason of an interrupted run replaces the last progress text, which would otherwise
    // suggest work still going on.
    if (r.Interrompido)
        lblProcessando->setText(r.Erro);
    habilitaItens(true);
    EdtArquivo->setEnabled(true);
    fResultadoExportacao = r.Sucesso;
    pbSituacao->setValue(0);
    // The tab may not have changed during the run although the rows did, so the items are worked
    // out again here.
    PgcPageChange();
}

// Called back by the export with the validator that found the critiques. The form keeps only a
// pointer to it, which dmCriticasAfterScroll and the double click use later to reach the full
// critique of a row.
void TFrmGerarArqTXT::carregaCriticas(TValidadorZET &pValidador, const QString &pArquivo)
{
    m_arquivoCriticas = pArquivo;
    m_validadorCriticas = &pValidador;
    // Reloading and selecting the first row would each risk a detail refresh halfway through; the
    // selection's signals are held and the detail is built once, at the end.
    const QSignalBlocker bloqueio(tvGridCriticas->selectionModel());
    m_criticas = linhasCriticasExportacao(pValidador, pArquivo, kMaxCriticas);
    m_modelo->recarrega();
    // The number is that of the rows loaded, a list built with kMaxCriticas as its bound, and not
    // a count taken from the validator.
    GrpCriticas->setTitle(QStringLiteral("Relatório de críticas. (") + QString::number(m_criticas.size()) + QLatin1Char(')'));
    PgcPage->setTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao), true);
    PgcPage->setCurrentWidget(Edicao.TshErrosValidacao);
    if (!m_criticas.empty())
        tvGridCriticas->setCurrentIndex(m_modelo->index(0, 0));
    dmCriticasAfterScroll();
    habilitaItens(true);
}

// Shows the detail of the current row. The box and m_detalhe are emptied first, so having no row,
// no validator or no critique leaves nothing of the previous one.
void TFrmGerarArqTXT::dmCriticasAfterScroll()
{
    memDetalhes->clear();
    m_detalhe = {};
    const int r = tvGridCriticas->currentIndex().row();
    if (r < 0 || r >= int(m_criticas.size()) || !m_validadorCriticas)
        return;
    // The critique is found by the index stored in the row, which need not equal the row's
    // position in the grid.
    const TCritica *c = m_validadorCriticas->Criticas()->getItem(m_criticas[std::size_t(r)].indiceCritica);
    if (!c)
        return;
    try {
        m_detalhe = detalheCriticaExportacao(*c, m_validadorCriticas->Contexto());
        memDetalhes->setHtml(m_detalhe.html());
    } catch (const std::exception &) {
        // A detail that cannot be built leaves the box empty.
        memDetalhes->clear();
    }
}

// Opens the document a critique refers to, placed on its key. Nothing happens in a migration run,
// for a critique whose object is not a document, or when the catalogue lacks the entry.
void TFrmGerarArqTXT::tvGridCriticasDblClick(int pLinha)
{
    if (fExecutandoMigracao || pLinha < 0 || pLinha >= int(m_criticas.size()) || !m_validadorCriticas)
        return;
    const TCritica *c = m_validadorCriticas->Criticas()->getItem(m_criticas[std::size_t(pLinha)].indiceCritica);
    const auto *doc = c ? dynamic_cast<const TObjetoCriticaDocumento *>(c->Objeto()) : nullptr;
    TColecaoForms *colecao = Configuracoes() ? Configuracoes()->ColecaoForms() : nullptr;
    if (!doc || !colecao)
        return;
    TConfigForm *entrada = colecao->ResgataForm(doc->EntradaCatalogo);
    if (!entrada)
        return;
    // The entry belongs to the catalogue and is used by other openings too, so its key and locate
    // flag are saved, replaced for this one opening and put back. Swallowing the exception below
    // is also what guarantees that the restoring lines run.
    const TChaveBusca chave = entrada->ChaveBusca;
    const bool locate = entrada->ExecutarLocate;
    entrada->ChaveBusca.Campos = doc->CamposChave;
    entrada->ChaveBusca.Valores.clear();
    for (const QString &v : doc->ValoresChave)
        entrada->ChaveBusca.Valores << v;
    entrada->ExecutarLocate = true;
    try {
        colecao->AbrirForm(doc->EntradaCatalogo, 0, this, parentWidget());
    } catch (...) {
        // A document that cannot be opened is left alone.
    }
    entrada->ChaveBusca = chave;
    entrada->ExecutarLocate = locate;
}

// The critique items show only on the critique tab and only when there are rows; the export item
// only on the data tab.
void TFrmGerarArqTXT::PgcPageChange()
{
    const bool criticas = PgcPage->currentWidget() == Edicao.TshErrosValidacao;
    const bool temLinhas = !m_criticas.empty();
    for (QAction *a : {NavItemImprimirCriticas, NavItemExportarExcell, NavItemExportarCSV})
        mostraItem(a, criticas && temLinhas);
    mostraItem(NavItemExportar, PgcPage->currentWidget() == TshDados);
}

// Shared by both exports so the spreadsheet and the CSV carry the same cells; the migration flag
// goes along, as it does for the grid's key column.
std::vector<QStringList> TFrmGerarArqTXT::tabelaCriticas() const { return tabelaCsvCriticas(m_criticas, fExecutandoMigracao); }

void TFrmGerarArqTXT::exportaXlsx(const QString &pArquivo) { exportaXlsxCriticas(pArquivo, tabelaCriticas()); }

// Opened afterwards with the desktop's program for the file (the framework's), not a program named here.
void TFrmGerarArqTXT::exportaCSV(const QString &pArquivo) { gravaCsv(pArquivo, tabelaCriticas()); }

void TFrmGerarArqTXT::NavItemImprimirCriticasClick(QObject *pSender)
{
    TDadosMovimento &mov = dm().ContextoAplicacao()->DadosMovimento();
    TrptCriticasExportacao rel;
    rel.DtIni = mov.Data_Inicial;
    rel.DtFin = mov.Data_Final;
    rel.CnpjMf = mov.CNPJ_MF;
    rel.Arquivo = EdtArquivo->text();
    rel.Movimento = mov.Movimento;
    rel.fConexao = &dm().sqlCon.attachment();
    // The same handler serves a sender of this name, which changes only the title; any other
    // sender, or none, keeps the report's default.
    if (pSender && pSender->objectName() == QLatin1String("NavItemImprimirCriticasTrans"))
        rel.TituloModulo = QStringLiteral("TAVIR - VALIDAÇÃO DE ARQUIVO");
    std::vector<TLinhaRelatorioCriticasExportacao> linhas;
    linhas.reserve(m_criticas.size());
    // The report receives its own rows, with the line number as text, so it does not depend on the
    // grid's vector while it is open.
    for (const TLinhaCriticaExportacao &l : m_criticas)
        linhas.push_back({QString::number(l.linha), l.mensagem, l.registro, l.campo, l.ConteudoCampo});
    rel.carrega(std::move(linhas));
    rel.VersaoRegras = m_exportacao && m_exportacao->Contexto() ? m_exportacao->Contexto()->VersaoXML : QString();
    // Greyed out while the report runs, so a second print or export cannot start over it.
    for (QAction *a : {NavItemImprimirCriticas, NavItemExportarExcell, NavItemExportarCSV})
        a->setEnabled(false);
    TrptCriticasExportacao::Executa()(rel);
    for (QAction *a : {NavItemImprimirCriticas, NavItemExportarExcell, NavItemExportarCSV})
        a->setEnabled(true);
}

// Starts an automatic run and leaves its form alive, so that the caller can still use the
// critiques until gerarArquivoParte2. Without a group box the form runs as a dialog and starts
// from paintEvent; with one it is never shown, and the export is called directly. Returns whether
// the export succeeded.
bool TFrmGerarArqTXT::gerarArquivoParte1(TArquivosGerados *pArquivosGerados, bool pGerarCalculoAutomatico, bool pGIAM,
                                         const QString &pPasta, QGroupBox *pGroupBoxGeracao, QWidget *pTabSheetGeracao,
                                         bool pGerarApenasOrigem, const QString &pFiltro)
{
    Q_UNUSED(pGIAM);
    // A form left from an earlier part 1 goes first, together with the boxes it lent; its
    // destructor clears the pointer.
    delete g_formAutomatico;
    // A hosted run belongs to the caller's window: the active one may be a passing wait message,
    // whose closing would take the export's critiques with it.
    auto *f = new TFrmGerarArqTXT(pGroupBoxGeracao ? pGroupBoxGeracao->window() : QApplication::activeWindow());
    g_formAutomatico = f;
    f->fGerarCalculoAutomatico = pGerarCalculoAutomatico;
    // A run is a migration only when no automatic calculation is asked for and the folder is
    // exactly "Migracao"; anything else is a capsule run. One of the two flags is therefore always
    // set, which is what makes paintEvent start the run and keeps the path from being recomputed
    // from the box.
    f->fExecutandoMigracao = !pGerarCalculoAutomatico && pPasta == QLatin1String("Migracao");
    f->EdtArquivo->setEnabled(!migracaoEmCurso);
    f->habilitaItens(false);
    f->fGerandoCapsulaZET = !f->fExecutandoMigracao;
    f->fArquivosGerados = pArquivosGerados;
    // An empty folder name means Temp: "" gives <dados>/Temp and "Migracao" gives
    // <dados>/Migracao.
    const QString pasta = f->dm().Pastas().dados + QLatin1Char('/') + (pPasta.isEmpty() ? QStringLiteral("Temp") : pPasta);
    // The period's files pass through it: the user's alone.
    AppPaths::ensurePrivateDir(pasta);
    f->EdtArquivo->setText(pasta);
    f->m_exportacao = std::make_unique<TExportacaoArquivo>(f->dm());
    if (!pGroupBoxGeracao) {
        f->exec();
        return f->fResultadoExportacao;
    }
    // Hosted: the progress box and the critique panel move into the caller's controls.
    if (auto *l = pGroupBoxGeracao->layout() ? pGroupBoxGeracao->layout() : new QVBoxLayout(pGroupBoxGeracao))
        l->addWidget(f->GrpSituacao);
    // Adding a box to the caller's layout makes it a child of the caller's widget, so it is noted
    // here for the destructor, which would otherwise leave it behind in that window.
    f->m_hospedados[0] = f->GrpSituacao;
    if (pTabSheetGeracao) {
        auto *l = pTabSheetGeracao->layout() ? pTabSheetGeracao->layout() : new QVBoxLayout(pTabSheetGeracao);
        l->addWidget(f->GrpCriticas);
        f->m_hospedados[1] = f->GrpCriticas;
    }
    // The hosted form gets no show event, so the file name that FormShow would settle is settled
    // here, before the export reads it.
    f->EdtArquivo->setText(f->m_exportacao->nomeArquivoPrincipal(pasta));
    arquivoExportado = f->EdtArquivo->text();
    f->ufsSubstitutasFiltro = pFiltro;
    f->GerarApenasOrigem = pGerarApenasOrigem;
    f->NavItemExportarClick();
    return f->fResultadoExportacao;
}

// Ends what part 1 began; without an automatic form it does nothing, so it may be called after a
// failure or twice. The boxes lent to the caller's window disappear with the form.
void TFrmGerarArqTXT::gerarArquivoParte2()
{
    if (!g_formAutomatico)
        return;
    TFrmGerarArqTXT *f = g_formAutomatico;
    f->habilitaItens(true);
    f->fArquivosGerados = nullptr;
    // Cleared before the delete, so FormAutomatico cannot return a form that is being destroyed.
    g_formAutomatico = nullptr;
    delete f;
}

// Both parts in one call, for a caller that needs only the result: the hosted critiques are gone
// when it returns. To keep them on screen, call the two parts separately.
bool TFrmGerarArqTXT::gerarArquivoAutomatico(TArquivosGerados *pArquivosGerados, bool pGerarCalculoAutomatico, bool pGIAM,
                                             const QString &pPasta, QGroupBox *pGroupBoxGeracao, QWidget *pTabSheetGeracao,
                                             const QString &pFiltro)
{
    bool r = false;
    try {
        r = gerarArquivoParte1(pArquivosGerados, pGerarCalculoAutomatico, pGIAM, pPasta, pGroupBoxGeracao, pTabSheetGeracao, false,
                               pFiltro);
    } catch (...) {
        // The form is released on failure too, and the exception goes on to the caller.
        gerarArquivoParte2();
        throw;
    }
    gerarArquivoParte2();
    return r;
}

} // namespace tavir
