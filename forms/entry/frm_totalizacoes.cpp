/*
 * Shows the ICMS and IPI totals of the open movement in tabbed, grouped grids, with the new,
 * change, delete and search actions kept off. On the first show, the shared base form calls the
 * subclass's carrega, which opens its queries through TConsultaPeriodo, copies display formats,
 * filters entries from exits and builds the grids. Formats and filters must be in place before
 * criaGrade, which reads the fields to choose sums, hidden columns and lookups. Filters are
 * remembered when first set and put back once the window's close is accepted. The exports write
 * the grid of the current tab, and the last function registers the windows by class name.
 */
#include "forms/entry/frm_totalizacoes.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/framework/colecao_forms.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/dataset/dataset_routines.h"
#include "platform/errors/errors.h"
#include "platform/text/win1252.h"
#include "platform/ui/cursor_sobreposto.h"

#include <xlsxwriter.h>

#include <QFile>

#include <QAction>
#include <QBoxLayout>
#include <QGroupBox>
#include <QTabWidget>
#include <QTreeView>

namespace tavir {

// --- Period query --------------------------------------------------------------------------------

TConsultaPeriodo::TConsultaPeriodo(const QString &pNome) : sqlds(QStringLiteral("sql") + pNome), dsp(QStringLiteral("dsp") + pNome), cds(pNome)
{
    // The three components form a chain: sqlds runs the SQL, dsp serves its rows and cds holds
    // them for the grids. poAllowCommandText is there because abre also hands the SQL to cds,
    // whose command text has to be accepted by the provider.
    dsp.setDataSet(&sqlds);
    dsp.Options = poAllowCommandText;
    cds.setProvider(&dsp);
}

// Can be called again with another query, since cds is closed before connection and text change.
// The SQL must contain a :MOVIMENTO parameter, because it is set on every call, and it is set
// after the command text it belongs to.
void TConsultaPeriodo::abre(TSQLConnection &pConexao, const QString &pSql, int pMovimento)
{
    cds.Close();
    sqlds.setSQLConnection(&pConexao);
    sqlds.setCommandText(pSql);
    cds.setCommandText(pSql);
    cds.ParamByName(QStringLiteral("MOVIMENTO")).setAsInteger(pMovimento);
    cds.Open();
}

namespace {

//! The column of a field shows the meaning its code has; a code without one shows as it is.
void significadoNaGrade(TGradeAgrupada &pGrade, const QString &pCampo, std::function<QString(const QString &)> pTexto)
{
    // The raw value is preferred over the cell's text and is trimmed, so a padded "01 " is looked
    // up as "01". An empty code is not looked up at all. When the meaning is empty or equals the
    // code, the cell keeps the text it already had, including its formatting.
    pGrade.setLookupCampo(pCampo, [texto = std::move(pTexto)](const QVariant &pValor, const QString &pCelula) {
        const QString k = pValor.isValid() ? pValor.toString().trimmed() : pCelula.trimmed();
        const QString t = k.isEmpty() ? QString() : texto(k);
        return t.isEmpty() || t == k ? pCelula : t;
    });
}

} // namespace

// --- Shared steps -------------------------------------------------------------------------------

TfrmTotalizacao::TfrmTotalizacao(TDM &pDM, TDMCombos *pCombos, bool pCalculaNoPrimeiroPaint, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos), m_calcula(pCalculaNoPrimeiroPaint)
{
    flgNovo = flgAlterar = flgExcluir = flgPesquisar = false;
}

// The grids are child widgets, so Qt deletes them in the base class destructor, after this class's
// own members are gone. m_fontes and m_modelos are such members; without the detach, living grids
// would still point at deleted models.
TfrmTotalizacao::~TfrmTotalizacao()
{
    // The grids let go of their models before the models go.
    for (TGradeAgrupada *g : m_grades)
        g->setFonte(nullptr);
}

int TfrmTotalizacao::movimento() const { return Padrao.dm().MovimentoAberto(); }

TSQLConnection &TfrmTotalizacao::conexao() const { return Padrao.dm().sqlCon; }

// The pages follow the order of pTitulos, and callers fetch them by that index. A layout already
// on pPai must be a QBoxLayout, because it is cast without a check. Every page gets its own
// vertical layout, which the code that later adds grids or group boxes to a page relies on.
QTabWidget *TfrmTotalizacao::criaAbas(QWidget *pPai, const QStringList &pTitulos)
{
    auto *caixa = pPai->layout() ? static_cast<QBoxLayout *>(pPai->layout()) : new QVBoxLayout(pPai);
    auto *abas = new QTabWidget(pPai);
    for (const QString &t : pTitulos) {
        auto *p = new QWidget(abas);
        new QVBoxLayout(p);
        abas->addTab(p, t);
    }
    caixa->addWidget(abas, 1);
    return abas;
}

// Builds the chain dataset, source, model, grid, then decides from the dataset's fields what to
// sum and hide. The dataset should be open by then, as the loop sees only the fields that exist at
// this moment. The grid belongs to its Qt parent; the source and the model belong to this form. A
// null dataset gives a grid without sums or lookups.
TGradeAgrupada *TfrmTotalizacao::criaGrade(QWidget *pPai, TDataSet *pDataSet, const QStringList &pGrupos,
                                          TGradeAgrupada::TAoFiltrar pAoFiltrar)
{
    auto fonte = std::make_unique<TDataSource>();
    fonte->setDataSet(pDataSet);
    auto modelo = std::make_unique<TDataSetTableModel>(fonte.get());
    auto *g = new TGradeAgrupada(pPai);
    if (pPai) {
        if (!pPai->layout())
            new QVBoxLayout(pPai);
        pPai->layout()->addWidget(g);
    }
    g->setFonte(modelo.get());
    g->setAoFiltrar(pAoFiltrar);
    g->agrupaPor(pGrupos);
    QStringList somas;
    if (pDataSet)
        for (int i = 0; i < pDataSet->FieldCount(); ++i) {
            TField *f = &pDataSet->Fields(i);
            const QString n = f->FieldName().toUpper();
            const bool numero = f->DataType() == TFieldType::ftFloat || f->DataType() == TFieldType::ftBCD ||
                                f->DataType() == TFieldType::ftFMTBcd || f->DataType() == TFieldType::ftCurrency ||
                                f->DataType() == TFieldType::ftInteger || f->DataType() == TFieldType::ftSmallint ||
                                f->DataType() == TFieldType::ftLargeint;
            // Both tests are needed: the name marks an amount or a quantity and the type proves it
            // can be added. A numeric T383_VL_AT is summed, while a code such as T384_CFOP is not,
            // even if it is stored as an integer.
            if (numero && (n.contains(QStringLiteral("_VL_")) || n.contains(QStringLiteral("_QTD_"))))
                somas << f->FieldName();
            // Key columns are only hidden in the grid; the fields stay in the dataset.
            if (n == QStringLiteral("T000_MOVIMENTO") || n == QStringLiteral("T001_SEQUENCIAL") || n.startsWith(QStringLiteral("T002_")))
                g->mostraCampo(f->FieldName(), false);
        }
    g->somaCampos(somas);
    if (pDataSet)
        leiauteNaGrade(*g, *pDataSet);
    // Moving a unique_ptr does not move the object it owns, so the plain pointers given to the
    // model and the grid above stay valid. The order of m_grades matters too: gradeAtiva takes the
    // first visible one.
    m_fontes.push_back(std::move(fonte));
    m_modelos.push_back(std::move(modelo));
    m_grades.push_back(g);
    return g;
}

// Runs once for each grid, from criaGrade, and fills only gaps: a display format already on the
// field and a lookup already on the column are both kept. Without pCombos on the form, amounts
// still get their format but codes stay as they are.
void TfrmTotalizacao::leiauteNaGrade(TGradeAgrupada &pGrade, TDataSet &pDataSet)
{
    TDMCombos *combos = Padrao.combos();
    for (int i = 0; i < pDataSet.FieldCount(); ++i) {
        TField &f = pDataSet.Fields(i);
        const QString nome = f.FieldName().toUpper();
        // An amount of a query the form's dataset gave no format reads as the layout writes it: "1.234,50".
        const TFieldType tipo = f.DataType();
        // With two decimals in the layout the format becomes ",0.00", with three ",0.000". Integer
        // fields, fields the layout does not know and those with no decimals there are left alone.
        if ((tipo == TFieldType::ftFMTBcd || tipo == TFieldType::ftBCD || tipo == TFieldType::ftFloat || tipo == TFieldType::ftCurrency) &&
            f.DisplayFormat().isEmpty())
            if (const TDM::TCampoColuna *c = Padrao.dm().campoDoLeiaute(f.FieldName()); c && c->Tipo == QLatin1Char('N') && c->Decimal > 0)
                f.setDisplayFormat(QStringLiteral(",0.") + QString(c->Decimal, QLatin1Char('0')));
        // A code a standard list knows reads with its meaning, as in the search grids.
        if (!combos || pGrade.Lookups->temLookup(pGrade.colunaDoCampo(f.FieldName())))
            continue;
        // A field matches by its whole name or by its ending after an underscore: T370_COD_MOD
        // would match a list entry COD_MOD. The underscore keeps a longer word that merely ends in
        // the same letters from matching. The comparison is case-sensitive on an upper-case name,
        // and the first match wins, so the order of the list counts.
        for (const TLookupCampo &l : TFrmGenFormMan::LookupsPadrao())
            if (nome == l.Campo || nome.endsWith(QLatin1Char('_') + l.Campo)) {
                significadoNaGrade(pGrade, f.FieldName(), Padrao.significado(l.Lista, l.CampoChave, l.CampoExibido));
                break;
            }
    }
}

// Meant for use after criaGrade, for columns that need a particular list rather than the one found
// by field name. An unknown lookup, a closed list or a missing key or display field leaves the
// column unchanged, without an error.
void TfrmTotalizacao::lookupNaGrade(TGradeAgrupada *pGrade, const QString &pCampo, const QString &pLookup)
{
    TDMCombos *combos = Padrao.combos();
    const TDefinicaoLookup *d = combos ? combos->LookUp(pLookup) : nullptr;
    TMemData *lista = d ? combos->Lista(d->Lista) : nullptr;
    if (!pGrade || !lista || !lista->Active() || !lista->FindField(d->CampoChave) || !lista->FindField(d->CampoExibido))
        return;
    // The list's text for the cell's code; a class outside a side's list reads as every class gives it.
    significadoNaGrade(*pGrade, pCampo, Padrao.significado(d->Lista, d->CampoChave, d->CampoExibido));
}

// Replaces the filter of a dataset and remembers the earlier one for closeEvent. A null dataset is
// ignored, so callers can pass DataSetEditado() unchecked; an empty pFiltro switches filtering
// off. The dataset must still exist when the form closes, because only its pointer is stored.
void TfrmTotalizacao::filtra(TDataSet *pDataSet, const QString &pFiltro)
{
    if (!pDataSet)
        return;
    // Only the first call for a dataset stores its state. If a second filter were stored as well,
    // the form's own filter would pass for the original one.
    const bool guardado =
        std::any_of(m_filtros.begin(), m_filtros.end(), [pDataSet](const TFiltroGuardado &f) { return f.dataSet == pDataSet; });
    if (!guardado)
        m_filtros.push_back({pDataSet, pDataSet->Filter(), pDataSet->Filtered()});
    // The text changes while filtering is off, so rows are never tested against the old text with
    // the new state; the last line then applies the new filter in one step.
    pDataSet->setFiltered(false);
    pDataSet->setFilter(pFiltro);
    pDataSet->setFiltered(!pFiltro.isEmpty());
}

void TfrmTotalizacao::expandeTudo()
{
    for (TGradeAgrupada *g : m_grades)
        g->expandeTudo();
}

// Loading waits for the first show because carrega is virtual and the subclass must be fully
// constructed. Later shows, such as after minimising, return early and keep the grids and their
// data.
void TfrmTotalizacao::showEvent(QShowEvent *e)
{
    TFrmGenFormManEditOBS::showEvent(e);
    if (m_carregado)
        return;
    // Set before carrega, so that a show event arriving during the load cannot build the grids a
    // second time.
    m_carregado = true;
    TCursorSobreposto ampulheta(Qt::WaitCursor);
    carrega();
    expandeTudo();
}

void TfrmTotalizacao::paintEvent(QPaintEvent *e)
{
    if (m_primPaint) {
        // Cleared before the check, because anything the check displays may cause another paint,
        // which would otherwise start it again.
        m_primPaint = false;
        if (m_calcula && !TPadraoLancamento::calculosAutomaticosOk(Configuracoes())) {
            m_falhou = true;
            // The close is queued so that it runs from the event loop after this paint has
            // returned, not in the middle of painting the widget being closed.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
    }
    TFrmGenFormManEditOBS::paintEvent(e);
    // Comes after the base class's painting, so actions enabled again since the last paint are
    // switched off here.
    travaNavegacao();
}

// The base class decides first whether the window may close. A refused close leaves the filters
// on, since the grids remain in use; an accepted one gives each dataset back its earlier text and
// state.
void TfrmTotalizacao::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEditOBS::closeEvent(e);
    if (!e->isAccepted())
        return;
    for (auto it = m_filtros.rbegin(); it != m_filtros.rend(); ++it) {
        it->dataSet->setFiltered(false);
        it->dataSet->setFilter(it->filtro);
        it->dataSet->setFiltered(it->filtrado);
    }
    // Emptied so that a second close event does not write old filters over a dataset that has
    // since been given another one.
    m_filtros.clear();
}

// Runs on every paint, so it touches an action only if it is enabled: a change to an action
// notifies the widgets showing it. Actions that do not exist are skipped.
void TfrmTotalizacao::travaNavegacao()
{
    for (QAction *a : {NavItemNovo, NavItemAlterar, NavItemExcluir, NavItemPesquisar})
        if (a && a->isEnabled())
            a->setEnabled(false);
}

// The base class reacts first and may set the actions by dataset state; the lock has to come last
// to win.
void TfrmTotalizacao::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    travaNavegacao();
}

// Pages of unselected tabs are hidden, so the test against this form finds a grid on the current
// tab. Where a tab holds two grids, the one created first is returned, which makes the order of
// the criaGrade calls decide what is exported. If none is visible the first grid serves, and
// before loading the result is null.
TGradeAgrupada *TfrmTotalizacao::gradeAtiva() const
{
    for (TGradeAgrupada *g : m_grades)
        if (g->isVisibleTo(const_cast<TfrmTotalizacao *>(this)))
            return g;
    return m_grades.empty() ? nullptr : m_grades.front();
}

namespace {

QString campoCsvGrade(const QString &t)
{
    // A text that holds the separator, a quote or a line break is quoted so the columns stay.
    if (!t.contains(QLatin1Char(';')) && !t.contains(QLatin1Char('"')) && !t.contains(QLatin1Char('\n')) &&
        !t.contains(QLatin1Char('\r')))
        return t;
    QString q = t;
    // Quotes inside the text are doubled before the outer pair is added: a "b"; c becomes "a
    // ""b""; c".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

// Writes the headings and then the rows of the active grid, replacing any existing file. A form
// without grids falls back to the base class's export. Failure to create or write the file is
// raised as EInOutError.
void TfrmTotalizacao::exportaCSV(const QString &pArquivo)
{
    TGradeAgrupada *g = gradeAtiva();
    if (!g) {
        TFrmGenFormManEditOBS::exportaCSV(pArquivo);
        return;
    }
    QFile f(pArquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(pArquivo, f.errorString()));
    // The separator follows each field, the last one included, so two fields A and B give the line
    // A;B; ended by CR and LF.
    const auto escreve = [&](const QStringList &pCampos) {
        QString linha;
        for (const QString &c : pCampos)
            linha += campoCsvGrade(c) + QLatin1Char(';');
        f.write(text::toWin1252(linha) + "\r\n");
    };
    escreve(g->cabecalhos());
    for (const QStringList &l : g->linhasExportacao())
        escreve(l);
    // QFile buffers what is written, so a full disk may only show when the buffer is flushed; the
    // error state is therefore read after the flush.
    if (!f.flush() || f.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Erro ao gravar o arquivo %1: %2").arg(pArquivo, f.errorString()));
}

// Writes the same headings and rows as the CSV export, but every cell goes in as a string: amounts
// keep the grid's formatting and are text, not numbers, in the sheet.
void TfrmTotalizacao::exportaXlsx(const QString &pArquivo)
{
    TGradeAgrupada *g = gradeAtiva();
    if (!g) {
        TFrmGenFormManEditOBS::exportaXlsx(pArquivo);
        return;
    }
    lxw_workbook *wb = workbook_new(QFile::encodeName(pArquivo).constData());
    // A null here means the workbook object could not be made. The library writes the file itself
    // in workbook_close, so a bad path or a full disk is reported there.
    if (!wb)
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo %1").arg(pArquivo));
    const QStringList cab = g->cabecalhos();
    // Each sheet starts with its own heading row 0, so a continued sheet can be read alone. The
    // null name lets the library number the sheets.
    const auto folha = [&] {
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        for (int i = 0; i < cab.size(); ++i)
            worksheet_write_string(ws, 0, lxw_col_t(i), cab[i].toUtf8().constData(), nullptr);
        return ws;
    };
    lxw_worksheet *ws = folha();
    int linha = 0;
    for (const QStringList &l : g->linhasExportacao()) {
        // Data fills rows 1 to 65000 under the heading. Row 65001 of the data opens a new sheet
        // and lands on its row 1, so 130001 rows make three sheets, the last with one row.
        if (++linha > 65000) {
            ws = folha();
            linha = 1;
        }
        for (int i = 0; i < l.size(); ++i)
            if (!l[i].isEmpty())
                worksheet_write_string(ws, lxw_row_t(linha), lxw_col_t(i), l[i].toUtf8().constData(), nullptr);
    }
    // Closing also frees the workbook, whether or not the write succeeds, so wb must not be used
    // after this line.
    if (workbook_close(wb) != LXW_NO_ERROR)
        throw EInOutError(QStringLiteral("Erro ao gravar o arquivo %1").arg(pArquivo));
}

// --- Summary map ---------------------------------------------------------------------------------

TfrmICMSMapaResumo::TfrmICMSMapaResumo(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TfrmTotalizacao(pDM, pCombos, true, pPai)
{
    setObjectName(QStringLiteral("frmICMSMapaResumo"));
    setWindowTitle(QStringLiteral("MAPA-RESUMO DE OPERAÇÕES"));
    resize(980, 640);
    // Page 0 holds the entries and page 1 the exits; carrega addresses them by these numbers.
    Abas = criaAbas(TshDados, {QStringLiteral("Entradas"), QStringLiteral("Saídas")});
}

void TfrmICMSMapaResumo::showEvent(QShowEvent *e)
{
    // No grids yet means the first show. The period's dataset is then reopened to read current
    // rows, and this has to happen before the base class's showEvent, which runs carrega.
    if (!grades().size())
        if (TDataSet *p = dataSetDoModulo(QStringLiteral("cdsIcmsPeriodoApuracao"))) {
            p->Close();
            p->Open();
        }
    TfrmTotalizacao::showEvent(e);
}

// One table feeds both tabs. A dataset can carry only one filter at a time, so the entries get a
// query of their own while the exits use the form's dataset.
void TfrmICMSMapaResumo::carrega()
{
    cdsEntradas.abre(conexao(), QStringLiteral("select * from t383_icmsmaparesumo where T000_movimento = :MOVIMENTO"), movimento());
    // The private query starts without the form's display formats. They are copied before
    // criaGrade, whose layout step fills in only formats that are still empty.
    if (TDataSet *ds = DataSetEditado())
        copiaFormatosCampos(*ds, cdsEntradas.cds);
    filtra(&cdsEntradas.cds, QStringLiteral("T383_IND_OPER = 0"));
    filtra(DataSetEditado(), QStringLiteral("T383_IND_OPER = 1"));
    const QStringList grupos{QStringLiteral("T383_IND_OPER"), QStringLiteral("T383_IND_MRO")};
    GrdEntradas = criaGrade(Abas->widget(0), &cdsEntradas.cds, grupos);
    GrdEntradas->setObjectName(QStringLiteral("grdEntradas"));
    GrdSaidas = criaGrade(Abas->widget(1), DataSetEditado(), grupos);
    GrdSaidas->setObjectName(QStringLiteral("grdSaidas"));
    // Fields of one side only.
    for (const char *c : {"T383_VL_ST_FNT", "T383_VL_ST_ENT", "T383_VL_AT"})
        GrdSaidas->mostraCampo(QLatin1String(c), false);
    for (const char *c : {"T383_VL_ST_UF", "T383_VL_ST_OE"})
        GrdEntradas->mostraCampo(QLatin1String(c), false);
}

// --- Values by CFOP --------------------------------------------------------------------------------

TfrmValorCFOP::TfrmValorCFOP(TDM &pDM, TDMCombos *pCombos, bool pIPI, QWidget *pPai)
    : TfrmTotalizacao(pDM, pCombos, true, pPai), m_ipi(pIPI)
{
    resize(980, 640);
    // The subclass's flag picks the captions here and, in the methods below, the tables, field
    // names and period dataset, so both taxes share one flow.
    Abas = criaAbas(TshDados, m_ipi ? QStringList{QStringLiteral("Entradas"), QStringLiteral("Saídas")}
                                    : QStringList{QStringLiteral("Entradas e Aquisições"), QStringLiteral("Saídas e Prestações")});
}

void TfrmValorCFOP::showEvent(QShowEvent *e)
{
    // As in the summary map, the reopening belongs to the first show only and comes before the
    // load.
    if (!grades().size())
        if (TDataSet *p = dataSetDoModulo(m_ipi ? QStringLiteral("cdsIPIPeriodoApuracao") : QStringLiteral("cdsIcmsPeriodoApuracao"))) {
            p->Close();
            p->Open();
        }
    TfrmTotalizacao::showEvent(e);
}

// Fills each tab with a grid of totals above a grid by CFOP. Entries and exits come from the same
// SQL but are opened as separate datasets, since each grid needs its own filter.
void TfrmValorCFOP::carrega()
{
    const QString cfop = m_ipi ? QStringLiteral("T392_CFOP") : QStringLiteral("T384_CFOP");
    const QString tot = m_ipi ? QStringLiteral("T393_IND_TOT") : QStringLiteral("T385_IND_TOT");
    const QString sqlCFOP = m_ipi ? QStringLiteral("select * from t392_IPIValorCFOP where T000_movimento = :MOVIMENTO")
                                  : QStringLiteral("select * from t384_ICMSValorCFOP where T000_movimento = :MOVIMENTO");
    const QString sqlTOT = m_ipi ? QStringLiteral("select * from t393_IPITotalEntradaSaida where T000_movimento = :MOVIMENTO")
                                 : QStringLiteral("select * from t385_ICMSValorEntradaSaida where T000_movimento = :MOVIMENTO");
    cdsEntradasCFOP.abre(conexao(), sqlCFOP, movimento());
    cdsEntradasTOT.abre(conexao(), sqlTOT, movimento());
    cdsSaidasTOT.abre(conexao(), sqlTOT, movimento());
    if (TDataSet *ds = DataSetEditado())
        copiaFormatosCampos(*ds, cdsEntradasCFOP.cds);
    if (TDataSet *ds = dataSetDoModulo(m_ipi ? QStringLiteral("cdsIPITotalEntradaSaida") : QStringLiteral("cdsICMSValorEntradaSaida")))
        copiaFormatosCampos(*ds, cdsEntradasTOT.cds);
    // Must follow the copy into cdsEntradasTOT, which is the source here.
    copiaFormatosCampos(cdsEntradasTOT.cds, cdsSaidasTOT.cds);
    // Opened on the totals, the form reads its exits by CFOP as it reads the entries.
    TDataSet *saidasCFOP = DataSetEditado();
    // The form's dataset serves the exits only if it has the CFOP field; otherwise a third use of
    // the CFOP query takes its place. A null dataset passes through, and its grid is created
    // without data.
    if (saidasCFOP && !saidasCFOP->FindField(cfop)) {
        cdsSaidasCFOP.abre(conexao(), sqlCFOP, movimento());
        copiaFormatosCampos(cdsEntradasCFOP.cds, cdsSaidasCFOP.cds);
        saidasCFOP = &cdsSaidasCFOP.cds;
    }
    // The bounds split each set without overlap for whole-number codes: totals 1 to 4 fall to the
    // entries and 5 upwards to the exits, CFOP 1102 to the entries and 5102 to the exits. Code
    // 5000 itself would count as an exit.
    filtra(&cdsEntradasTOT.cds, tot + QStringLiteral(" < 5"));
    filtra(&cdsEntradasCFOP.cds, cfop + QStringLiteral(" < 5000"));
    filtra(&cdsSaidasTOT.cds, tot + QStringLiteral(" > 4"));
    filtra(saidasCFOP, cfop + QStringLiteral(" >= 5000"));
    // The ICMS grids collapse on a filter change; the IPI grids expand.
    const auto aoFiltrar = m_ipi ? TGradeAgrupada::TAoFiltrar::Expandir : TGradeAgrupada::TAoFiltrar::Recolher;
    // Needs the layout criaAbas gave the page. The box gets a layout too, into which criaGrade
    // then places the grid.
    const auto grupo = [&](QWidget *pAba, const QString &pTitulo) {
        auto *g = new QGroupBox(pTitulo, pAba);
        new QVBoxLayout(g);
        pAba->layout()->addWidget(g);
        return g;
    };
    QWidget *ent = Abas->widget(0), *sai = Abas->widget(1);
    // On both tabs the totals grid is created before the CFOP grid, so it is the one gradeAtiva
    // returns for export.
    GrdEntradasTOT = criaGrade(grupo(ent, m_ipi ? QStringLiteral(" Entradas por origem ") : QStringLiteral(" Entradas e aquisições por origem ")),
                               &cdsEntradasTOT.cds, {tot}, aoFiltrar);
    GrdEntradasCFOP = criaGrade(grupo(ent, m_ipi ? QStringLiteral(" Entradas por CFOP ") : QStringLiteral(" Entradas e aquisições por CFOP ")),
                                &cdsEntradasCFOP.cds, {cfop}, aoFiltrar);
    GrdSaidasTOT = criaGrade(grupo(sai, m_ipi ? QStringLiteral(" Saídas por destino ") : QStringLiteral(" Saídas e prestações por destino ")),
                             &cdsSaidasTOT.cds, {tot}, aoFiltrar);
    GrdSaidasCFOP = criaGrade(grupo(sai, m_ipi ? QStringLiteral(" Saídas por CFOP ") : QStringLiteral(" Saídas e prestações por CFOP ")),
                              saidasCFOP, {cfop}, aoFiltrar);
    // These column names exist only in the ICMS totals table, so the IPI window skips the step.
    if (!m_ipi) {
        for (TGradeAgrupada *g : {GrdEntradasTOT, GrdSaidasTOT})
            for (const char *c : {"T385_VL_ST_UF", "T385_VL_ST_OE"})
                g->mostraCampo(QLatin1String(c), false);
        // The CFOPs by name, from the whole list.
        for (TGradeAgrupada *g : {GrdEntradasCFOP, GrdSaidasCFOP})
            lookupNaGrade(g, cfop, QStringLiteral("LookUpCFOP"));
    }
}

TfrmICMSValorCFOP::TfrmICMSValorCFOP(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TfrmValorCFOP(pDM, pCombos, false, pPai)
{
    setObjectName(QStringLiteral("frmICMSValorCFOP"));
    setWindowTitle(QStringLiteral("Operações do ICMS"));
}

TfrmIPIValorCFOP::TfrmIPIValorCFOP(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TfrmValorCFOP(pDM, pCombos, true, pPai)
{
    setObjectName(QStringLiteral("frmIPIValorCFOP"));
    setWindowTitle(QStringLiteral("Operações do IPI"));
}

// --- Entry and exit lists ----------------------------------------------------------------------------

namespace {

// A text column of every branch of the lists, so that the branches agree on its kind.
QString texto(const QString &pExpressao, const char *pNome, int pTamanho = 60)
{
    // The arguments are filled in one after another, so pExpressao must not contain a marker such
    // as %2 itself. For '0' and T370_SUB the result is cast('0' as varchar(60)) as T370_SUB.
    return QStringLiteral("cast(%1 as varchar(%2)) as %3").arg(pExpressao).arg(pTamanho).arg(QLatin1String(pNome));
}

QString numero(const QString &pExpressao, const char *pNome)
{
    return QStringLiteral("cast(%1 as numeric(18,2)) as %2").arg(pExpressao, QLatin1String(pNome));
}

// Fills an amount column that a branch's table does not supply, with the same type as the real
// amounts in the other branches.
QString zero(const char *pNome) { return numero(QStringLiteral("0"), pNome); }

// A left join, so a document without a matching participant still appears, with empty participant
// columns. The movement is part of the match, so the code is looked up within the same period. The
// text relies on the alias d and ends in a space because "where" follows directly.
QString participante(const QString &pTabela)
{
    return QStringLiteral(" left join T110_PARTICIPANTE p on p.T000_MOVIMENTO = d.T000_MOVIMENTO and p.T110_COD_PART = d.%1_COD_PART ")
        .arg(pTabela);
}

// Both constants start with a comma, as they are appended to a column list, and give the same four
// columns in the same order and types. That lets branches with and without a participant stand in
// one union.
const QString kSemParticipante = QStringLiteral(", cast(null as varchar(20)) as T110_CNPJ, cast(null as varchar(20)) as T110_CPF, "
                                                "cast(null as varchar(20)) as T110_IE, cast('DV' as varchar(2)) as T110_UF");
const QString kParticipante = QStringLiteral(", cast(p.T110_CNPJ as varchar(20)) as T110_CNPJ, cast(p.T110_CPF as varchar(20)) as T110_CPF, "
                                             "cast(p.T110_IE as varchar(20)) as T110_IE, cast(p.T110_UF as varchar(2)) as T110_UF");

} // namespace

// Joins three tables into one list with union all. Every branch names its columns after T370,
// whatever its table, so one set of grid columns and lookups fits all rows.
QString TfrmLancamentoICMSIPI::sqlEntradas()
{
    // Every document counts, even one whose listed values repeat another's.
    const auto ramo = [](const QString &t, bool pIPI, bool pISS) {
        // A union pairs columns by position, not by name. A column added, removed or moved here
        // shifts in all three branches at once, which is why they are built by one function and
        // missing values are filled with '0' or zero.
        QStringList c{texto(QStringLiteral("d.%1_COD_SIT").arg(t), "T370_COD_SIT"),
                      texto(QStringLiteral("d.%1_IND_EMIT").arg(t), "T370_IND_EMIT"),
                      texto(QStringLiteral("d.%1_COD_MOD").arg(t), "T370_COD_MOD"),
                      QStringLiteral("d.%1_DT_EMIS as T370_DT_EMIS").arg(t),
                      texto(QStringLiteral("d.%1_SER").arg(t), "T370_SER"),
                      texto(t == QStringLiteral("T370") ? QStringLiteral("'0'") : QStringLiteral("d.%1_SUB").arg(t), "T370_SUB"),
                      texto(QStringLiteral("d.%1_NUM_DOC").arg(t), "T370_NUM_DOC"),
                      QStringLiteral("d.%1_DT_DOC as T370_DT_DOC").arg(t),
                      texto(QStringLiteral("d.%1_COP").arg(t), "T370_COP"),
                      numero(QStringLiteral("d.%1_VL_CONT").arg(t), "T370_VL_CONT"),
                      pISS ? numero(QStringLiteral("d.%1_VL_OP_ISS").arg(t), "T370_VL_OP_ISS") : zero("T370_VL_OP_ISS"),
                      numero(QStringLiteral("d.%1_VL_BC_ICMS").arg(t), "T370_VL_BC_ICMS"),
                      numero(QStringLiteral("d.%1_VL_ICMS").arg(t), "T370_VL_ICMS"),
                      numero(QStringLiteral("d.%1_VL_ICMS_ST").arg(t), "T370_VL_ICMS_ST"),
                      pIPI ? numero(QStringLiteral("d.T370_VL_ST_E"), "T370_VL_ST_E") : zero("T370_VL_ST_E"),
                      pIPI ? numero(QStringLiteral("d.T370_VL_AT"), "T370_VL_AT") : zero("T370_VL_AT"),
                      numero(QStringLiteral("d.%1_VL_ISNT_ICMS").arg(t), "T370_VL_ISNT_ICMS"),
                      numero(QStringLiteral("d.%1_VL_OUT_ICMS").arg(t), "T370_VL_OUT_ICMS")};
        for (const char *v : {"VL_BC_IPI", "VL_IPI", "VL_ISNT_IPI", "VL_OUT_IPI"}) {
            // The byte array is kept in a variable because numero and zero take a plain pointer
            // into it.
            const QByteArray nome = QByteArray("T370_") + v;
            // The fixed T370 prefix on the source is right only because the T370 branch alone is
            // called with pIPI set; the other two get zeros.
            c << (pIPI ? numero(QStringLiteral("d.T370_") + QLatin1String(v), nome.constData()) : zero(nome.constData()));
        }
        c << texto(QStringLiteral("d.%1_COD_INF_OBS").arg(t), "T370_COD_INF_OBS");
        return QStringLiteral("select ") + c.join(QStringLiteral(", ")) + kParticipante + QStringLiteral(" from ") +
               (t == QStringLiteral("T370")   ? QStringLiteral("T370_LANCNF")
                : t == QStringLiteral("T378") ? QStringLiteral("T378_LANCNFFORNECIMENTO")
                                              : QStringLiteral("T380_LANCSERVTRANSP")) +
               QStringLiteral(" d") + participante(t) +
               QStringLiteral("where d.T000_MOVIMENTO = :MOVIMENTO and d.%1_IND_OPER = 0").arg(t);
    };
    // The flags say what each table supplies: T370 has IPI and ISS amounts, T378 only ISS, and
    // T380 neither.
    return ramo(QStringLiteral("T370"), true, true) + QStringLiteral(" union all ") + ramo(QStringLiteral("T378"), false, true) +
           QStringLiteral(" union all ") + ramo(QStringLiteral("T380"), false, false);
}

// Same idea as sqlEntradas, but the six source tables differ more, so each one is described by a
// row of SQL expressions instead of flags.
QString TfrmLancamentoICMSIPI::sqlSaidas()
{
    // The rows below are filled by position, so the order of these members must match them. Many
    // neighbours are strings, and two swapped values would compile and simply land in the wrong
    // column.
    struct TRamo
    {
        const char *tabela, *alias;
        bool comParticipante;
        // Ready SQL expressions: a column such as d.T372_SER, or a constant where the table has
        // none. filtro is added straight after the movement condition and so must be empty or
        // begin with " and ".
        QString sit, emitente, ser, sub, num, numFin, cop, iss, st, stS, out, obs, filtro;
        bool ipi;
    };
    const QString nada = QStringLiteral("null");
    const auto lista = [&](const TRamo &r) {
        const QString t = QLatin1String(r.alias);
        // Position decides here too: each of the six branches passes through this one list and so
        // agrees with the others in number and order of columns.
        QStringList c{texto(r.sit, "T370_COD_SIT"),
                      texto(r.emitente, "T370_IND_EMIT"),
                      texto(QStringLiteral("d.%1_COD_MOD").arg(t), "T370_COD_MOD"),
                      texto(r.numFin, "T370_NUM_DOC_FIN"),
                      texto(r.ser, "T370_SER"),
                      texto(r.sub, "T370_SUB"),
                      texto(r.num, "T370_NUM_DOC"),
                      QStringLiteral("d.%1_DT_DOC as T370_DT_DOC").arg(t),
                      texto(r.cop, "T370_COP"),
                      numero(QStringLiteral("d.%1_VL_CONT").arg(t), "T370_VL_CONT"),
                      numero(r.iss, "T370_VL_OP_ISS"),
                      numero(QStringLiteral("d.%1_VL_BC_ICMS").arg(t), "T370_VL_BC_ICMS"),
                      numero(QStringLiteral("d.%1_VL_ICMS").arg(t), "T370_VL_ICMS"),
                      numero(r.st, "T370_VL_ICMS_ST"),
                      numero(r.stS, "T370_VL_ST_S"),
                      numero(QStringLiteral("d.%1_VL_ISNT_ICMS").arg(t), "T370_VL_ISNT_ICMS"),
                      numero(r.out, "T370_VL_OUT_ICMS")};
        for (const char *v : {"VL_BC_IPI", "VL_IPI", "VL_ISNT_IPI", "VL_OUT_IPI"}) {
            const QByteArray nome = QByteArray("T370_") + v;
            c << (r.ipi ? numero(QStringLiteral("d.T370_") + QLatin1String(v), nome.constData()) : zero(nome.constData()));
        }
        c << texto(r.obs, "T370_COD_INF_OBS");
        return QStringLiteral("select ") + c.join(QStringLiteral(", ")) + (r.comParticipante ? kParticipante : kSemParticipante) +
               QStringLiteral(" from %1 d").arg(QLatin1String(r.tabela)) + (r.comParticipante ? participante(t) : QStringLiteral(" ")) +
               QStringLiteral("where d.T000_MOVIMENTO = :MOVIMENTO") + r.filtro;
    };
    const auto d = [](const char *t, const char *c) { return QStringLiteral("d.%1_%2").arg(QLatin1String(t), QLatin1String(c)); };
    const QString z = QStringLiteral("0");
    const QString vazio = QStringLiteral("''");
    // Tables holding both directions are limited to exits by their IND_OPER = 1, and T376 to rows
    // with IND_TOT = 0; T372 and T381 are taken whole. Those two store a range of documents, so
    // the first number goes to T370_NUM_DOC and the last to T370_NUM_DOC_FIN, which is null in the
    // other branches.
    const TRamo ramos[] = {
        {"T370_LANCNF", "T370", true, d("T370", "COD_SIT"), d("T370", "IND_EMIT"), d("T370", "SER"), QStringLiteral("'0'"),
         d("T370", "NUM_DOC"), nada, d("T370", "COP"), d("T370", "VL_OP_ISS"), d("T370", "VL_ICMS_ST"), d("T370", "VL_ST_S"),
         d("T370", "VL_OUT_ICMS"), d("T370", "COD_INF_OBS"), QStringLiteral(" and d.T370_IND_OPER = 1"), true},
        {"T372_LANCNFVC", "T372", false, vazio, z, d("T372", "SER"), d("T372", "SUB"), d("T372", "NUM_DOC_INI"), d("T372", "NUM_DOC_FIN"),
         d("T372", "COP"), z, z, z, d("T372", "VL_OUT_ICMS"), d("T372", "COD_INF_OBS"), QString(), false},
        {"T376_LANCMR", "T376", false, vazio, z, vazio, vazio, d("T376", "NUM_MR"), nada, d("T376", "COP"), d("T376", "VL_OP_ISS"), z, z,
         d("T376", "VL_ST"), d("T376", "IND_OBS"), QStringLiteral(" and d.T376_IND_TOT = 0"), false},
        {"T378_LANCNFFORNECIMENTO", "T378", true, d("T378", "COD_SIT"), d("T378", "IND_EMIT"), d("T378", "SER"), d("T378", "SUB"),
         d("T378", "NUM_DOC"), nada, d("T378", "COP"), d("T378", "VL_OP_ISS"), d("T378", "VL_ICMS_ST"), z, d("T378", "VL_OUT_ICMS"),
         d("T378", "COD_INF_OBS"), QStringLiteral(" and d.T378_IND_OPER = 1"), false},
        {"T380_LANCSERVTRANSP", "T380", true, d("T380", "COD_SIT"), d("T380", "IND_EMIT"), d("T380", "SER"), d("T380", "SUB"),
         d("T380", "NUM_DOC"), nada, d("T380", "COP"), z, d("T380", "VL_ICMS_ST"), z, d("T380", "VL_OUT_ICMS"), d("T380", "COD_INF_OBS"),
         QStringLiteral(" and d.T380_IND_OPER = 1"), false},
        {"T381_LANCBILHETE", "T381", false, vazio, z, d("T381", "SER"), d("T381", "SUB"), d("T381", "NUM_DOC_INI"), d("T381", "NUM_DOC_FIN"),
         d("T381", "COP"), z, z, z, d("T381", "VL_OUT_ICMS"), d("T381", "COD_INF_OBS"), QString(), false},
    };
    QStringList r;
    for (const TRamo &x : ramos)
        r << lista(x);
    return r.join(QStringLiteral(" union all "));
}

// These rows have columns of their own, such as T374_GT_INI and T374_GT_FIN, that do not fit the
// union, so they get a separate query and grid.
QString TfrmLancamentoICMSIPI::sqlReducaoZ()
{
    return QStringLiteral("select T374_COD_MOD, T374_ECF_CX, T374_ECF_FAB, T374_CRO, T374_CRZ, T374_DT_DOC, T374_NUM_DOC_INI, "
                          "T374_NUM_DOC_FIN, T374_GT_INI, T374_GT_FIN, T374_VL_BRT, T374_VL_CANC_ICMS, T374_VL_DESC_ICMS, "
                          "T374_VL_ACMO_ICMS, T374_VL_OP_ISS, T374_VL_LIQ, T374_VL_BC_ICMS, T374_VL_ICMS, T374_VL_ISN, T374_VL_NT, "
                          "T374_VL_ST, T374_COD_INF_OBS from T374_LANCCFREDUCAOZ where T000_MOVIMENTO = :MOVIMENTO");
}

// Passes false for the calculation on first paint, unlike the other windows here, so it opens
// without that check.
TfrmLancamentoICMSIPI::TfrmLancamentoICMSIPI(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TfrmTotalizacao(pDM, pCombos, false, pPai)
{
    setObjectName(QStringLiteral("frmLancamentoICMSIPI"));
    setWindowTitle(QStringLiteral("Totalizações do ICMS"));
    resize(980, 640);
    Abas = criaAbas(TshDados, {QStringLiteral("Entradas e aquisições"), QStringLiteral("Saídas e prestações")});
}

void TfrmLancamentoICMSIPI::carrega()
{
    cdsEntradas.abre(conexao(), sqlEntradas(), movimento());
    cdsSaidas.abre(conexao(), sqlSaidas(), movimento());
    cdsReducaoZ.abre(conexao(), sqlReducaoZ(), movimento());
    if (TDataSet *ds = DataSetEditado())
        copiaFormatosCampos(*ds, cdsEntradas.cds);
    if (TDataSet *ds = dataSetDoModulo(QStringLiteral("cdsICMSValorEntradaSaida")))
        copiaFormatosCampos(*ds, cdsEntradas.cds);
    // Comes after both copies into cdsEntradas, so that the exits receive the formats gathered
    // from the two sources.
    copiaFormatosCampos(cdsEntradas.cds, cdsSaidas.cds);
    // Sets two decimals on every BCD amount of these two datasets, over any format copied before.
    // It has to precede criaGrade, which then leaves the format as it finds it.
    for (TClientDataSet *c : {&cdsReducaoZ.cds, &cdsSaidas.cds})
        for (int i = 0; i < c->FieldCount(); ++i)
            if (TField *f = &c->Fields(i); f->DataType() == TFieldType::ftFMTBcd || f->DataType() == TFieldType::ftBCD)
                f->setDisplayFormat(QStringLiteral(",0.00"));
    GrdEntradas = criaGrade(Abas->widget(0), &cdsEntradas.cds, {});
    GrdEntradas->setObjectName(QStringLiteral("grdEntradas"));
    // Two grids share page 1. GrdSaidas is created first, so it stands on top and is the one
    // exported from this tab. The empty group list leaves all three grids ungrouped.
    GrdSaidas = criaGrade(Abas->widget(1), &cdsSaidas.cds, {});
    GrdSaidas->setObjectName(QStringLiteral("grdSaidas"));
    GrdReducaoZ = criaGrade(Abas->widget(1), &cdsReducaoZ.cds, {});
    GrdReducaoZ->setObjectName(QStringLiteral("grdReducaoZ"));
    // GrdReducaoZ is left out because its fields begin with T374 and it has none of these T370
    // columns.
    for (TGradeAgrupada *g : {GrdEntradas, GrdSaidas}) {
        lookupNaGrade(g, QStringLiteral("T370_COD_MOD"), QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
        lookupNaGrade(g, QStringLiteral("T370_IND_EMIT"), QStringLiteral("LookUpIndEmitente"));
        lookupNaGrade(g, QStringLiteral("T370_COD_SIT"), QStringLiteral("LookUpSituacaoDocumento"));
    }
    // The same column uses a different list on each side, so this cannot be part of the loop
    // above.
    lookupNaGrade(GrdEntradas, QStringLiteral("T370_COP"), QStringLiteral("LookUpNOPICMSCFOPEntradas"));
    lookupNaGrade(GrdSaidas, QStringLiteral("T370_COP"), QStringLiteral("LookUpNOPICMSCFOPSaidas"));
}

// --- Catalogue ---------------------------------------------------------------------------------------

void registraFormsTotalizacao(TColecaoForms &pColecao)
{
    using TFabrica = QWidget *(*)(TDM &, TDMCombos *);
    // The lambdas capture nothing, which is what lets them convert to the plain function pointers
    // of TFabrica. A window is built only when its factory is called, and it is created without a
    // parent. The text on the left is the key the window is registered under, so renaming it
    // changes how the window is found.
    const std::pair<const char *, TFabrica> formas[] = {
        {"TfrmICMSMapaResumo", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmICMSMapaResumo(d, c); }},
        {"TfrmICMSValorCFOP", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmICMSValorCFOP(d, c); }},
        {"TfrmIPIValorCFOP", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmIPIValorCFOP(d, c); }},
        {"TfrmLancamentoICMSIPI", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancamentoICMSIPI(d, c); }},
    };
    for (const auto &[classe, fabrica] : formas)
        pColecao.registraClasseDM(QLatin1String(classe), fabrica);
}

} // namespace tavir
