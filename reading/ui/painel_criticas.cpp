/*
 * Fills a grid with the critiques of a validation and shows the selected one in detail.
 * MostraCriticasValidador copies the list into an in-memory dataset, one row per critique with its
 * index in the list. Moving the dataset's current row calls dmCriticasAfterScroll, which goes back
 * by that index to the critique, builds its paragraphs as HTML and shows the file line it refers
 * to. The filter edit narrows the same dataset, so grid, caption and detail follow it. The panel
 * keeps only pointers to the critique list and the context, so both must outlive their display.
 */
#include "reading/ui/painel_criticas.h"

#include "forms/framework/frm_gen_form_man_edit.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "platform/dataset/data_set_table_model.h"
#include "reports/criticas/frm_validador_criticas.h"
#include "reports/criticas/rpt_criticas.h"
#include "rules/criticas_zet.h"
#include "rules/fonte_contexto_validacao.h"

#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavir {

namespace {

// The order matters: the filter searches entries 0 to 3, and the grid hides column 4 by number.
// Entry 4 holds the critique's index in the list, not its row.
const QString kCampos[] = {QStringLiteral("linha"), QStringLiteral("mensagem"), QStringLiteral("registro"),
                           QStringLiteral("campo"), QStringLiteral("indiceCritica")};

// The flags are title, then underline; html() turns the first into blue bold type and the second
// into an underline.
TTrechoDetalhe titulo(const QString &t) { return {t, true, false}; }
TTrechoDetalhe texto(const QString &t) { return {t, false, false}; }

// Text lines split at CR LF, as paragraphs.
QStringList paragrafos(const QString &pTexto) { return pTexto.split(QStringLiteral("\r\n")); }

// The rule text's lines as paragraphs, the first of each of the words underlined.
std::vector<std::vector<TTrechoDetalhe>> paragrafosRegra(const QString &pRegra)
{
    // Where each word's first occurrence lies in the text.
    std::vector<std::pair<qsizetype, qsizetype>> marcas;
    // The search is case sensitive and takes only the first occurrence of each word; later ones
    // stay plain text.
    for (const QString &palavra : {QStringLiteral("Caso:"), QStringLiteral("então:"), QStringLiteral("Condição:"),
                                   QStringLiteral("Registro Requerido:")}) {
        const qsizetype p = pRegra.indexOf(palavra);
        if (p >= 0)
            marcas.emplace_back(p, p + palavra.size());
    }
    // The words may stand in any order in the text, while the cutting below runs from left to
    // right.
    std::sort(marcas.begin(), marcas.end());
    // One paragraph is open from the start and holds the title, so the first line of the rule
    // continues on the title's line.
    std::vector<std::vector<TTrechoDetalhe>> saida(1);
    saida.back().push_back(titulo(QStringLiteral("Regra: ")));
    qsizetype inicio = 0;
    // The first part continues the open paragraph and each further part opens a new one. An empty
    // part adds no run, so a blank line survives as an empty paragraph.
    const auto acrescenta = [&saida](const QString &t, bool sublinhado) {
        const QStringList partes = paragrafos(t);
        for (qsizetype i = 0; i < partes.size(); ++i) {
            if (i > 0)
                saida.emplace_back();
            if (!partes[i].isEmpty())
                saida.back().push_back({partes[i], false, sublinhado});
        }
    };
    // For "Caso: x\r\nentão: y" the marks are (0,5) and (9,15). The pieces "Caso:", " x\r\n",
    // "então:" and " y" give two paragraphs, "Regra: Caso: x" and "então: y", with both words
    // underlined.
    for (const auto &[de, ate] : marcas) {
        // A mark starting inside text already written is dropped; its text would otherwise repeat
        // and the length passed to mid would be negative.
        if (de < inicio)
            continue;
        acrescenta(pRegra.mid(inicio, de - inicio), false);
        acrescenta(pRegra.mid(de, ate - de), true);
        inicio = ate;
    }
    // The tail after the last mark, or the whole text when no word was found.
    acrescenta(pRegra.mid(inicio), false);
    return saida;
}

} // namespace

// Gives other units access to the splitting, which itself is local to this one.
std::vector<std::vector<TTrechoDetalhe>> paragrafosRegraCritica(const QString &pRegra) { return paragrafosRegra(pRegra); }

// Selection is one whole row at a time, to match the dataset's single current record. The parent
// passed in owns the view.
QTableView *criaGradeCriticas(QWidget *pPai)
{
    auto *g = new QTableView(pPai);
    g->setObjectName(QStringLiteral("tvGridCriticas"));
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->horizontalHeader()->setStretchLastSection(true);
    g->verticalHeader()->setDefaultSectionSize(20);
    g->verticalHeader()->hide();
    return g;
}

// Joins the runs of each paragraph into one plain line, dropping title and underline marks; an
// empty paragraph gives an empty string.
QStringList TDetalheCritica::linhas() const
{
    QStringList l;
    for (const auto &p : Paragrafos) {
        QString t;
        for (const TTrechoDetalhe &r : p)
            t += r.Texto;
        l << t;
    }
    return l;
}

// The underlined runs in reading order, without saying which paragraph each came from.
QStringList TDetalheCritica::sublinhados() const
{
    QStringList l;
    for (const auto &p : Paragrafos)
        for (const TTrechoDetalhe &r : p)
            if (r.Sublinhado)
                l << r.Texto;
    return l;
}

QString TDetalheCritica::html() const
{
    QString h = QStringLiteral("<html><body style=\"font-family:'Courier New','Liberation Mono',monospace; font-size:9pt;\">");
    for (const auto &p : Paragrafos) {
        // The pre-wrap style keeps runs of blanks in the messages, which HTML would otherwise
        // collapse into one.
        h += QStringLiteral("<p style=\"margin:0; white-space:pre-wrap;\">");
        for (const TTrechoDetalhe &r : p) {
            // Escaping comes before the tags are added: a "<" in a message must show as text,
            // while the tags added below must stay markup.
            QString t = r.Texto.toHtmlEscaped();
            if (r.Sublinhado)
                t = QStringLiteral("<u>") + t + QStringLiteral("</u>");
            if (r.Titulo)
                t = QStringLiteral("<span style=\"color:#2817c0; font-weight:bold; font-size:10pt;\">") + t +
                    QStringLiteral("</span>");
            h += t;
        }
        h += QStringLiteral("</p>");
    }
    return h + QStringLiteral("</body></html>");
}

// Builds the paragraphs in a fixed order: file and taxpayer, line and position, message, rule. The
// record and field descriptions come from the context when there is one, otherwise from the
// critique's own pointers.
TDetalheCritica montaDetalheCritica(const TCritica &pCritica, const QString &pArquivo, const TIdentificacaoCriticas &pId,
                                    TContextoZET *pContexto)
{
    TDetalheCritica d;
    d.Paragrafos.push_back({titulo(QStringLiteral("Arquivo: ")),
                            texto(QFileInfo(pArquivo).fileName() + QStringLiteral("; ") + pId.NomeEmpresa +
                                  QStringLiteral("; ") + pId.CnpjCpf + QStringLiteral("; ") + pId.IE + QStringLiteral("; ") +
                                  pId.DataInicial + QStringLiteral("; ") + pId.DataFinal)});

    const TRegistroZET *registro =
        pContexto ? pContexto->Registros().getByIdRegistro(pCritica.IdRegistro()) : pCritica.Registro();
    const TCampoZET *campo = nullptr;
    // With a context, the field is looked up only when the record is known and the critique names
    // a field; otherwise it stays null and the text below describes the record alone.
    if (pContexto && registro && !pCritica.NomeCampo().isEmpty())
        campo = pContexto->Campos().getCampoByName(pCritica.IdRegistro(), pCritica.NomeCampo());
    else if (!pContexto)
        campo = pCritica.Campo();
    QString posicao = QString::number(pCritica.NumLinhaArquivo()) + QLatin1Char(':');
    if (campo) {
        posicao += QStringLiteral(" Campo ") + QStringLiteral("%1").arg(campo->Id(), 2, 10, QLatin1Char('0')) +
                   QStringLiteral(" (") + campo->Nome() + QLatin1Char(')') + QStringLiteral(", características (") +
                   campo->Tipo + QLatin1Char(',') + (campo->Tamanho == 0 ? QStringLiteral("-") : QString::number(campo->Tamanho)) +
                   QLatin1Char(',') + (campo->Obrigatorio ? QStringLiteral("O") : QStringLiteral("-")) + QLatin1Char(')') +
                   QStringLiteral(", da linha '") + pCritica.IdRegistro() + QLatin1Char('\'') + QLatin1Char('(') +
                   (registro ? registro->DescricaoResumida : QString()) + QLatin1Char(')');
    } else if (registro) {
        posicao += QStringLiteral(" Registro '") + pCritica.IdRegistro() + QStringLiteral("' ") + QLatin1Char('(') +
                   registro->DescricaoResumida + QLatin1Char(')');
    }
    // The number is the file's line: labelled as such.
    d.Paragrafos.push_back({titulo(QStringLiteral("Linha ")), texto(posicao)});

    // Splitting an empty message still yields one empty part, so the "Mensagem: " title appears
    // even then.
    const QStringList mensagem = paragrafos(pCritica.MensagemErro());
    for (qsizetype i = 0; i < mensagem.size(); ++i) {
        d.Paragrafos.emplace_back();
        if (i == 0)
            d.Paragrafos.back().push_back(titulo(QStringLiteral("Mensagem: ")));
        if (!mensagem[i].isEmpty())
            d.Paragrafos.back().push_back(texto(mensagem[i]));
    }
    // A blank rule is left out together with its title.
    if (!pCritica.RegraErro().trimmed().isEmpty())
        for (auto &p : paragrafosRegra(pCritica.RegraErro()))
            d.Paragrafos.push_back(std::move(p));
    return d;
}

// ------------------------------------------------------------------------------------------------

TPainelCriticas::TPainelCriticas(QWidget *pPai) : QWidget(pPai)
{
    setObjectName(QStringLiteral("TPainelCriticas"));
    auto *raiz = new QVBoxLayout(this);

    GrpCriticas = new QGroupBox(QStringLiteral("Relatório de críticas. (0)"), this);
    GrpCriticas->setObjectName(QStringLiteral("GrpCriticas"));
    auto *lg = new QVBoxLayout(GrpCriticas);
    auto *barra = new QHBoxLayout;
    barra->addWidget(new QLabel(QStringLiteral("Filtro:"), GrpCriticas));
    edtFiltroCriticas = new QLineEdit(GrpCriticas);
    edtFiltroCriticas->setObjectName(QStringLiteral("edtFiltroCriticas"));
    edtFiltroCriticas->setClearButtonEnabled(true);
    barra->addWidget(edtFiltroCriticas, 1);
    NavItemImprimir = new QAction(QStringLiteral("Imprimir"), this);
    NavItemImprimir->setObjectName(QStringLiteral("NavItemImprimir"));
    btnImprimir = new QToolButton(GrpCriticas);
    btnImprimir->setObjectName(QStringLiteral("btnImprimir"));
    btnImprimir->setDefaultAction(NavItemImprimir);
    btnImprimir->setToolButtonStyle(Qt::ToolButtonTextOnly);
    barra->addWidget(btnImprimir);
    // The layout takes over the bar, which was created without a parent.
    lg->addLayout(barra);
    tvGridCriticas = criaGradeCriticas(GrpCriticas);
    lg->addWidget(tvGridCriticas, 1);
    raiz->addWidget(GrpCriticas, 3);

    GrpDetalhes = new QGroupBox(QStringLiteral("Detalhes da Crítica"), this);
    GrpDetalhes->setObjectName(QStringLiteral("GrpDetalhes"));
    auto *ld = new QVBoxLayout(GrpDetalhes);
    memDetalhes = new QTextEdit(GrpDetalhes);
    memDetalhes->setObjectName(QStringLiteral("memDetalhes"));
    memDetalhes->setReadOnly(true);
    ld->addWidget(memDetalhes);
    raiz->addWidget(GrpDetalhes, 2);

    reLinhaArquivo = new QTextEdit(this);
    reLinhaArquivo->setObjectName(QStringLiteral("reLinhaArquivo"));
    reLinhaArquivo->setReadOnly(true);
    // The file line stays on a single row and is scrolled sideways, so its columns are not broken
    // up by wrapping.
    reLinhaArquivo->setLineWrapMode(QTextEdit::NoWrap);
    reLinhaArquivo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reLinhaArquivo->setFixedHeight(reLinhaArquivo->fontMetrics().height() * 2 + 12);
    raiz->addWidget(reLinhaArquivo);

    // The sizes 10 and 150 are the lengths MostraCriticasValidador cuts the record and field names
    // to; keep both places in step. The message is a memo, so it is stored uncut.
    dmCriticas.FieldDefs().Add(kCampos[0], TFieldType::ftInteger);
    dmCriticas.FieldDefs().Add(kCampos[1], TFieldType::ftMemo);
    dmCriticas.FieldDefs().Add(kCampos[2], TFieldType::ftString, 10);
    dmCriticas.FieldDefs().Add(kCampos[3], TFieldType::ftString, 150);
    dmCriticas.FieldDefs().Add(kCampos[4], TFieldType::ftInteger);
    // The fields must exist before configuraCampos looks them up by name.
    dmCriticas.CreateDataSet();
    configuraCampos();
    dmCriticas.AfterScroll = [this](TDataSet &) { dmCriticasAfterScroll(); };
    dmCriticas.OnFilterRecord = [this](TDataSet &ds, bool &aceita) {
        aceita = false;
        for (int i = 0; i < 4 && !aceita; ++i)
            aceita = ds.FieldByName(kCampos[i]).AsString().contains(m_filtro, Qt::CaseInsensitive);
    };
    dsCriticas.setDataSet(&dmCriticas);
    m_modelo = new TDataSetTableModel(&dsCriticas, this);
    tvGridCriticas->setModel(m_modelo);
    tvGridCriticas->setColumnHidden(4, true);
    tvGridCriticas->setColumnWidth(0, 60);
    tvGridCriticas->setColumnWidth(1, 520);
    tvGridCriticas->setColumnWidth(2, 70);
    tvGridCriticas->setColumnWidth(3, 160);

    // The grid's current row and the dataset's follow each other.
    connect(tvGridCriticas->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &atual) {
                // Acting only when the rows differ stops the two connections from calling each
                // other without end.
                if (atual.isValid() && atual.row() != m_modelo->currentRow())
                    m_modelo->setCurrentRow(atual.row());
            });
    connect(m_modelo, &TDataSetTableModel::currentRowChanged, this, [this](int linha) {
        if (linha >= 0 && tvGridCriticas->currentIndex().row() != linha)
            tvGridCriticas->setCurrentIndex(m_modelo->index(linha, 0));
    });
    // Each change of the text filters at once, including the edit's clear button.
    connect(edtFiltroCriticas, &QLineEdit::textChanged, this, [this](const QString &t) { filtraCriticas(t); });
    connect(NavItemImprimir, &QAction::triggered, this, [this] { NavItemImprimirClick(); });
}

TPainelCriticas::~TPainelCriticas()
{
    // The dataset and its source are members, destroyed before the child widgets and the model.
    // The handler, which writes to those widgets, is removed first, and the source is then
    // detached from the dataset.
    dmCriticas.AfterScroll = nullptr;
    dsCriticas.setDataSet(nullptr);
}

// Needs the dataset already created, as it works on its fields.
void TPainelCriticas::configuraCampos()
{
    // The grid's column titles.
    dmCriticas.FieldByName(kCampos[0]).setDisplayLabel(QStringLiteral("Linha"));
    dmCriticas.FieldByName(kCampos[1]).setDisplayLabel(QStringLiteral("Mensagem"));
    dmCriticas.FieldByName(kCampos[2]).setDisplayLabel(QStringLiteral("Registro"));
    dmCriticas.FieldByName(kCampos[3]).setDisplayLabel(QStringLiteral("Campo"));
    dmCriticas.FieldByName(kCampos[4]).setVisible(false);
}

// Replaces the critiques shown. The list and the context are kept by address, not copied, so the
// caller must keep them alive until others replace them.
void TPainelCriticas::MostraCriticasValidador(const TCriticasZET &pCriticas, const QString &pArquivo, TContextoZET *pContexto)
{
    m_criticas = &pCriticas;
    m_arquivo = pArquivo;
    m_contexto = pContexto;
    // The last index to load, not a count: 3 critiques give 2, and an empty list gives -1 and no
    // rows. At most kMaxCriticas rows go in.
    const int n = std::min(pCriticas.Count() - 1, kMaxCriticas - 1);

    {
        // Clearing the edit would otherwise run filtraCriticas on the old rows, so its signal is
        // held back and m_filtro is emptied by hand.
        const QSignalBlocker semFiltro(edtFiltroCriticas);
        edtFiltroCriticas->clear();
        m_filtro.clear();
    }
    // Rows go in without a detail per row and without redrawing the grid; whatever happens the
    // grid and the scroll event come back.
    {
        // The handler is saved here before the next statement clears it. On leaving the block,
        // also by an exception, the controls are enabled first and the handler returns last, so
        // enabling them builds no detail.
        struct Restaura
        {
            TClientDataSet &ds;
            TDataSet::TDataSetNotifyEvent evento;
            ~Restaura()
            {
                ds.EnableControls();
                ds.AfterScroll = evento;
            }
        } restaura{dmCriticas, dmCriticas.AfterScroll};
        dmCriticas.AfterScroll = nullptr;
        dmCriticas.DisableControls();
        dmCriticas.setFiltered(false);
        dmCriticas.EmptyDataSet();
        // The fields are looked up once, not again for each row.
        TField &linha = dmCriticas.FieldByName(kCampos[0]);
        TField &mensagem = dmCriticas.FieldByName(kCampos[1]);
        TField &registro = dmCriticas.FieldByName(kCampos[2]);
        TField &campo = dmCriticas.FieldByName(kCampos[3]);
        TField &indice = dmCriticas.FieldByName(kCampos[4]);
        for (int i = 0; i <= n; ++i) {
            const TCritica &c = *pCriticas.getItem(i);
            dmCriticas.Append();
            linha.setAsInteger(static_cast<int>(c.NumLinhaArquivo()));
            mensagem.setAsString(c.MensagemErro());
            registro.setAsString(c.IdRegistro().left(10));
            campo.setAsString(TRecursosEdicao::LimpaDescricaoCampo(c.NomeCampo()).left(150));
            // Filtering changes a row's position, so the row carries the critique's index to find
            // it again.
            indice.setAsInteger(i);
            dmCriticas.Post();
        }
        dmCriticas.First();
    }
    // The handler was off during the load, so it is called once here for the first row. With no
    // rows it still clears the old detail.
    if (dmCriticas.AfterScroll)
        dmCriticas.AfterScroll(dmCriticas);
    if (dmCriticas.RecordCount() > 0)
        tvGridCriticas->setCurrentIndex(m_modelo->index(0, 0));
    tvGridCriticasDataControllerFilterChanged();
    // Reports the rows loaded, which can be fewer than the list holds because of the limit.
    emit CriticasMostradas(dmCriticas.RecordCount());
}

void TPainelCriticas::dmCriticasAfterScroll()
{
    // Cleared before any check, so an early return cannot leave the previous critique's text on
    // screen.
    memDetalhes->clear();
    reLinhaArquivo->clear();
    m_detalhe = {};
    if (!m_criticas || !dmCriticas.Active() || dmCriticas.IsEmpty())
        return;
    const int i = dmCriticas.FieldByName(kCampos[4]).AsInteger();
    const TCritica *c = m_criticas->getItem(i);
    if (i < 0 || !c)
        return;
    // The detail and the file line have separate try blocks, so a failure in one does not keep the
    // other from showing.
    try {
        m_detalhe = montaDetalheCritica(*c, m_arquivo, Identificacao, m_contexto);
        memDetalhes->setHtml(m_detalhe.html());
    } catch (const std::exception &) {
        // A detail that cannot be built leaves the pane empty.
        m_detalhe = {};
        memDetalhes->clear();
    }
    try {
        int offset = -1, tamanho = -1;
        TContextoZET *contexto = m_contexto;
        // Without a context of its own the panel reads the file line through that of the list's
        // owner. The detail above gets m_contexto as it is and, when null, uses the critique's own
        // record and field.
        if (!contexto && m_criticas->Owner())
            contexto = m_criticas->Owner()->Contexto();
        reLinhaArquivo->setHtml(linhaArquivoCriticaHtml(*c, contexto, offset, tamanho));
    } catch (const std::exception &) {
        // Nor is a file line that cannot be read reported.
        reLinhaArquivo->clear();
    }
    // The grid takes the focus, unless the user is typing a filter.
    if (!edtFiltroCriticas->hasFocus())
        tvGridCriticas->setFocus();
}

// The match is exact and in lower case: "validação" with the acronym "TAVIR" gives "TAVIR -
// VALIDAÇÃO DE ARQUIVO". Another operation word adds nothing between the dash and "DE ARQUIVO".
QString TPainelCriticas::moduloRelatorio() const
{
    QString operacao;
    if (Identificacao.Operacao == QStringLiteral("importação"))
        operacao = QStringLiteral("IMPORTAÇÃO");
    else if (Identificacao.Operacao == QStringLiteral("validação"))
        operacao = QStringLiteral("VALIDAÇÃO");
    else if (Identificacao.Operacao == QStringLiteral("adição"))
        operacao = QStringLiteral("ADIÇÃO");
    return Identificacao.Sigla + QStringLiteral(" - ") + operacao + QStringLiteral(" DE ARQUIVO");
}

void TPainelCriticas::NavItemImprimirClick()
{
    if (!m_criticas)
        return;
    // The report receives the critique list itself, so the filter typed in the panel does not
    // narrow it.
    TrptCriticas::apresentaCriticas(*m_criticas, moduloRelatorio(),
                                    QStringLiteral("PERÍODO: ") + Identificacao.DataInicial + QStringLiteral(" a ") +
                                        Identificacao.DataFinal,
                                    QStringLiteral("RELATÓRIO DE CRÍTICAS"), Identificacao.CnpjCpf, Identificacao.NomeEmpresa,
                                    Identificacao.IE, QStringLiteral("Críticas da Importação "));
}

void TPainelCriticas::filtraCriticas(const QString &pTexto)
{
    // Surrounding blanks are dropped, so a text of blanks alone shows all rows again.
    m_filtro = pTexto.trimmed();
    // Switching the filter off and on again makes the dataset test its rows against the new text.
    dmCriticas.setFiltered(false);
    if (!m_filtro.isEmpty())
        dmCriticas.setFiltered(true);
    dmCriticas.First();
    if (dmCriticas.RecordCount() > 0)
        tvGridCriticas->setCurrentIndex(m_modelo->index(0, 0));
    tvGridCriticasDataControllerFilterChanged();
}

// Called after a load and after each filter change, as the caption counts the rows shown and not
// the whole list.
void TPainelCriticas::tvGridCriticasDataControllerFilterChanged()
{
    GrpCriticas->setTitle(QStringLiteral("Relatório de críticas. (") + QString::number(dmCriticas.RecordCount()) +
                          QLatin1Char(')'));
}

} // namespace tavir
