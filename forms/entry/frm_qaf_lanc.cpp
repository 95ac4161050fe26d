/*
 * Shows a period's entries that have items on four pages, one per kind of benefit, with their
 * items and partial values below, and builds the two small forms that edit an item and a partial
 * value. All pages share the same queries: a page, an operation tab and a sub-apuração only change
 * the filter on the entries, and the current entry then filters the two child lists. One child
 * panel moves from page to page. m_ligado shuts the event handlers off while queries are loaded,
 * filtered or painted, so code that changes a filter must keep it in step.
 */
#include "forms/entry/frm_qaf_lanc.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/editores_lancamento.h"
#include "forms/entry/grade_filho_agrupada.h"
#include "forms/framework/colecao_forms.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/dataset/field.h"
#include "platform/ui/editores_dados.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>

namespace tavir {

namespace {

// Indexed by page, in the order of Paginas and kTiposBeneficioPagina. The three must change
// together.
const char *const kTitulosPaginasLanc[TfrmQAFLanc::kPaginas] = {"Lançamentos sem incentivo", "Indústria (crédito presumido)",
                                                            "Importação (diferimento e crédito presumido)",
                                                            "Central de distribuição (entradas e saídas)"};
// The value of T831_IND_BF each page filters by. It is not the page number: page 2 asks for 3 and
// page 3 for 4.
const int kTiposBeneficioPagina[TfrmQAFLanc::kPaginas] = {0, 1, 3, 4};

// One row per sub-apuração of a benefit. T831_IND_BF comes in with b.*, and the pages filter on it
// locally instead of running the query again.
const QString kSqlSubApuracoes = QStringLiteral(
    "select b.*, s.T002_2_INCREMENTO, s.T832_IND_AP from T831_QAFBENEFICIOFISCAL b "
    "inner join T832_QAFSUBAPURACAOBENEFICIO s on s.T000_MOVIMENTO = b.T000_MOVIMENTO and s.T001_SEQUENCIAL = b.T001_SEQUENCIAL "
    "and s.T002_1_INCREMENTO = b.T002_1_INCREMENTO where b.T000_MOVIMENTO = :MOVIMENTO order by s.T832_IND_AP");
// One row per entry and sub-apuração of its items; the participant's code again under the names
// of the columns that show its name, CNPJ, inscription and state.
const QString kSqlLancamentos = QStringLiteral(
    "select distinct q.*, i.T814_IND_AP, q.T812_COD_PART as T812_NOME_PART, q.T812_COD_PART as T812_CNPJ_PART, "
    "q.T812_COD_PART as T812_IE_PART, q.T812_COD_PART as T812_UF_PART from T814_QAFLANCITEM i "
    "inner join T812_QAFLANC q on q.T000_MOVIMENTO = i.T000_MOVIMENTO and q.T001_SEQUENCIAL = i.T001_SEQUENCIAL "
    "and q.T002_1_INCREMENTO = i.T002_1_INCREMENTO where q.T000_MOVIMENTO = :MOVIMENTO");
// The description of the registry of incentivised items: one per item even when its code is
// registered under more than one benefit.
const QString kSqlItens = QStringLiteral(
    "select i.*, (select first 1 p.T829_DESCR_ITEM from T829_QAFITEMINCENTIVADO p where p.T000_MOVIMENTO = i.T000_MOVIMENTO "
    "and p.T829_COD_ITEM = i.T814_COD_ITEM) as T112_DESCR_ITEM, "
    "case i.T814_IND_ESP when 1 then '1- Item sem incentivo' when 2 then '2- Item com incentivo' "
    "else cast(i.T814_IND_ESP as varchar(6)) end as T814_IND_ESP_DESC, i.T814_CFOP as T814_CFOP_DESC "
    "from T814_QAFLANCITEM i where i.T000_MOVIMENTO = :MOVIMENTO");
// The CFOP is selected twice so that one column can show the code and the other, through a lookup,
// its description.
const QString kSqlValoresParciais = QStringLiteral(
    "select v.*, case v.T813_IND_ESP when 1 then '1- Item sem incentivo' when 2 then '2- Item com incentivo' "
    "else cast(v.T813_IND_ESP as varchar(6)) end as T813_IND_ESP_DESC, v.T813_CFOP as T813_CFOP_DESC "
    "from T813_QAFLANCVALORPARCIAL v where v.T000_MOVIMENTO = :MOVIMENTO");
// Both selected columns are constant under this condition, so distinct leaves one row, or none
// when the period has no item in sub-apuração 1. The cast gives the parameter in the select list a
// type and a width, which kTextoSemIncentivo has to fit.
const QString kSqlItensSemIncentivo = QStringLiteral(
    "select distinct T814_IND_AP, cast(:DESCRICAO as varchar(60)) as DESCRICAO from T814_QAFLANCITEM "
    "where T000_MOVIMENTO = :MOVIMENTO and T814_IND_AP = 1");
const QString kTextoSemIncentivo = QStringLiteral("item não incentivado (sub-apuração 1)");

// The order here is the order on screen. The name, CNPJ, inscription and state columns all carry
// the participant's code until ligaGradeLancamentos gives each its lookup.
const QList<TColunaGrade> kColunasLancamentos{
    {QStringLiteral("T812_IND_EMIT"), QStringLiteral("Emissão")},
    {QStringLiteral("T812_COD_MOD"), QStringLiteral("Espécie")},
    {QStringLiteral("T812_DT_DOC"), QStringLiteral("Dt. operação")},
    {QStringLiteral("T812_NUM_DOC"), QStringLiteral("Núm. Doc.")},
    {QStringLiteral("T812_SER"), QStringLiteral("Série")},
    {QStringLiteral("T812_NOME_PART"), QStringLiteral("Nome Empresarial")},
    {QStringLiteral("T812_CNPJ_PART"), QStringLiteral("CNPJ")},
    {QStringLiteral("T812_IE_PART"), QStringLiteral("Insc. Estadual")},
    {QStringLiteral("T812_UF_PART"), QStringLiteral("UF")},
    {QStringLiteral("T812_VL_CONT"), QStringLiteral("Valor Contábil")},
    {QStringLiteral("T812_VL_BC_ICMS"), QStringLiteral("ICMS base cálc.")},
    {QStringLiteral("T812_VL_ICMS"), QStringLiteral("ICMS")},
    {QStringLiteral("T812_VL_OP_ISS"), QStringLiteral("Vl. oper. ISS")},
    {QStringLiteral("T812_VL_ICMS_ST"), QStringLiteral("ICMS-ST")},
};
// T814_CFOP_DESC holds the same code as T814_CFOP, and T814_IND_AP holds a number; carrega
// attaches the lists that turn them into text.
const QList<TColunaGrade> kColunasItens{
    {QStringLiteral("T814_NUM_ITEM"), QStringLiteral("Núm. Item")},
    {QStringLiteral("T814_COD_ITEM"), QStringLiteral("Cód. Item")},
    {QStringLiteral("T112_DESCR_ITEM"), QStringLiteral("Desc. Item")},
    {QStringLiteral("T814_CFOP"), QStringLiteral("CFOP")},
    {QStringLiteral("T814_CFOP_DESC"), QStringLiteral("Descrição CFOP")},
    {QStringLiteral("T814_VL_BC_ICMS_I"), QStringLiteral("ICMS base cálc.")},
    {QStringLiteral("T814_ALIQ_ICMS"), QStringLiteral("ICMS (alíq. %)")},
    {QStringLiteral("T814_VL_ICMS_I"), QStringLiteral("ICMS")},
    {QStringLiteral("T814_IND_AP"), QStringLiteral("Sub-apuração")},
    {QStringLiteral("T814_IND_ESP_DESC"), QStringLiteral("Incentivo E/S")},
};
// The T813 counterpart of the item columns, with the same two lookups on T813_CFOP_DESC and
// T813_IND_AP.
const QList<TColunaGrade> kColunasValoresParciais{
    {QStringLiteral("T813_CFOP"), QStringLiteral("CFOP")},
    {QStringLiteral("T813_CFOP_DESC"), QStringLiteral("Desc. CFOP")},
    {QStringLiteral("T813_VL_CONT_P"), QStringLiteral("Valor Contábil")},
    {QStringLiteral("T813_VL_BC_ICMS_P"), QStringLiteral("ICMS base cálc.")},
    {QStringLiteral("T813_ALIQ_ICMS"), QStringLiteral("ICMS (alíq. %)")},
    {QStringLiteral("T813_VL_ICMS_P"), QStringLiteral("ICMS")},
    {QStringLiteral("T813_IND_AP"), QStringLiteral("Sub-apuração")},
    {QStringLiteral("T813_IND_ESP_DESC"), QStringLiteral("Incentivo E/S")},
    {QStringLiteral("T813_VL_OP_ISS_P"), QStringLiteral("Vl. oper. ISS")},
    {QStringLiteral("T813_VL_ICMS_ST_P"), QStringLiteral("ICMS-ST")},
};

//! The grid shows only those columns, in that order, under those captions.
void colunasDaGrade(TGradeAgrupada &pGrade, const QList<TColunaGrade> &pColunas)
{
    // A grid over another kind of model is left as it is.
    auto *dados = qobject_cast<TDataSetTableModel *>(pGrade.fonte());
    if (!dados)
        return;
    QStringList campos;
    for (const TColunaGrade &c : pColunas) {
        dados->setFieldCaption(c.campo, c.rotulo);
        campos << c.campo;
    }
    // A column without a field is hidden too. Field names are compared without regard to case.
    for (int c = 0; c < dados->columnCount(); ++c) {
        const TField *f = dados->fieldAt(c);
        pGrade.Arvore->setColumnHidden(c, !f || !campos.contains(f->FieldName(), Qt::CaseInsensitive));
    }
    // Sections are placed from left to right, so a move never disturbs those already placed. With
    // A, B, C in the model and C, A wanted, C goes from position 2 to 0, giving C, A, B, and A
    // then stays at 1. A name the grid does not have uses up no position.
    QHeaderView *h = pGrade.Arvore->header();
    int destino = 0;
    for (const QString &n : campos)
        if (const int c = pGrade.colunaDoCampo(n); c >= 0)
            h->moveSection(h->visualIndex(c), destino++);
}

//! The text a list shows in column pExibido for the key in a cell; the cell's own text when the
//! list does not have it.
void lookupDaLista(TGradeAgrupada &pGrade, const QString &pCampo, TMemData *pLista, const QString &pChave, const QString &pExibido)
{
    // A missing list leaves the column showing its raw value, so callers can pass the result of a
    // failed search for a list.
    if (!pLista)
        return;
    if (!pLista->Active())
        pLista->Open();
    const TField *chave = pLista->FindField(pChave), *exibido = pLista->FindField(pExibido);
    if (!chave || !exibido)
        return;
    // The texts are copied once and shared with the lookup function, which therefore does not
    // touch the list again. Later changes to the list show only after another call. When a key is
    // repeated, the last row wins.
    auto textos = std::make_shared<QHash<QString, QString>>();
    for (int r = 0; r < pLista->viewRowCount(); ++r)
        textos->insert(pLista->valueAt(r, *chave).toText().trimmed(), pLista->valueAt(r, *exibido).toText().trimmed());
    // The raw value is preferred to the displayed text as the key, since formatting could change
    // the latter. Both sides are trimmed, so padding in a code does not spoil the match.
    pGrade.setLookupCampo(pCampo, [textos](const QVariant &pValor, const QString &pTexto) {
        const QString k = pValor.isValid() ? pValor.toString().trimmed() : pTexto.trimmed();
        const auto t = textos->constFind(k);
        return t == textos->constEnd() ? pTexto : *t;
    });
}

// Tells the columns that take the two-decimal format. Both the type and the name must agree: a
// floating or decimal T814_VL_ICMS_I or T814_ALIQ_ICMS passes, while T814_NUM_ITEM does not,
// whatever its type.
bool ehValorOuAliquota(const TField &f)
{
    const QString n = f.FieldName().toUpper();
    const bool numero = f.DataType() == TFieldType::ftFloat || f.DataType() == TFieldType::ftBCD || f.DataType() == TFieldType::ftFMTBcd ||
                        f.DataType() == TFieldType::ftCurrency;
    return numero && (n.contains(QStringLiteral("_VL_")) || n.contains(QStringLiteral("_ALIQ_")));
}

} // namespace

// --- Entries view ---------------------------------------------------------------------------------

TfrmQAFLanc::TfrmQAFLanc(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TfrmTotalizacao(pDM, pCombos, true, pPai)
{
    setObjectName(QStringLiteral("frmQAFLanc"));
    setWindowTitle(QStringLiteral("Lançamento com Item Incentivado"));
    resize(1100, 720);
    // The first page is the form's own data tab and the others are tabs of Edicao. The page number
    // used throughout is the index in this array, not the index in PgcPage, which also holds other
    // tabs.
    Paginas = {TshDados, Edicao.TshDadosN[0], Edicao.TshDadosN[1], Edicao.TshDadosN[2]};
    for (int p = 0; p < kPaginas; ++p) {
        QWidget *pg = Paginas[size_t(p)];
        PgcPage->setTabText(PgcPage->indexOf(pg), QString::fromUtf8(kTitulosPaginasLanc[p]));
        PgcPage->setTabVisible(PgcPage->indexOf(pg), true);
        // An existing layout is taken to be a box layout without a check; a page given a grid or
        // form layout would break this cast.
        auto *caixa = pg->layout() ? static_cast<QBoxLayout *>(pg->layout()) : new QVBoxLayout(pg);
        auto *abas = new QTabBar(pg);
        abas->setObjectName(QStringLiteral("tabOperacao%1").arg(p));
        // The tab's index is used directly as the value of T812_IND_OPER, so Entrada must stay at
        // 0 and Saída at 1.
        abas->addTab(QStringLiteral("Entrada"));
        abas->addTab(QStringLiteral("Saída"));
        caixa->addWidget(abas);
        AbasOperacao[size_t(p)] = abas;
        auto *linha = new QHBoxLayout;
        caixa->addLayout(linha, 1);
        auto *sub = new QTableView(pg);
        sub->setObjectName(QStringLiteral("DbgSubApuracao%1").arg(p));
        sub->setEditTriggers(QAbstractItemView::NoEditTriggers);
        sub->setSelectionBehavior(QAbstractItemView::SelectRows);
        sub->setSelectionMode(QAbstractItemView::SingleSelection);
        sub->verticalHeader()->hide();
        sub->horizontalHeader()->setStretchLastSection(true);
        sub->setMaximumWidth(240);
        linha->addWidget(sub);
        GrdSubApuracoes[size_t(p)] = sub;
        auto *grades = new QWidget(pg);
        new QVBoxLayout(grades);
        grades->layout()->setContentsMargins(0, 0, 0, 0);
        linha->addWidget(grades, 1);
        m_conteineres[size_t(p)] = grades;
        // The null pointer also tells showEvent that the form has not loaded yet; carrega replaces
        // it.
        GrdLancamentos[size_t(p)] = nullptr;
        // The child panel comes here when the page is shown.
        auto *pnl = new QWidget(pg);
        pnl->setObjectName(QStringLiteral("pnlFilhosPagina%1").arg(p));
        new QVBoxLayout(pnl);
        pnl->layout()->setContentsMargins(0, 0, 0, 0);
        caixa->addWidget(pnl, 1);
        m_paineisFilhos[size_t(p)] = pnl;
        // Connected after the tabs are added, because adding the first one already changes the
        // current tab. The page test keeps a hidden page from refiltering the entries, which all
        // pages share.
        connect(abas, &QTabBar::currentChanged, this, [this, p](int pAba) {
            if (m_ligado && PaginaAtiva() == p)
                AplicaFiltroLancamentos(p, pAba);
        });
        connect(sub, &QTableView::doubleClicked, this, [this] { DbgSubApuracaoDblClick(); });
    }
    // Index 0 is the items tab of the child panel and 1 the partial values. carrega relies on the
    // same numbers when it gives the tabs their queries.
    GrdItens = new TGradeFilhoAgrupada(Itens, 0, {}, kColunasItens);
    GrdItens->setObjectName(QStringLiteral("GrdItens"));
    GrdValoresParciais = new TGradeFilhoAgrupada(Itens, 1, {}, kColunasValoresParciais);
    GrdValoresParciais->setObjectName(QStringLiteral("GrdValoresParciais"));
    // Only notices without a field are followed; one that names a field concerns a value, not the
    // choice of row.
    m_fonteSub.OnDataChange = [this](TDataSource &, TField *pCampo) {
        if (!pCampo)
            SubApuracaoAlterada();
    };
    m_fonteSemIncentivo.OnDataChange = [this](TDataSource &, TField *pCampo) {
        if (!pCampo)
            ItensSemIncentivoAlterado();
    };
    // Until the first load ends m_ligado is false, so tab changes made while the form is being set
    // up pass through without effect.
    connect(PgcPage, &QTabWidget::currentChanged, this, [this](int i) { PgcPageChange(i); });
}

// Callbacks go first, then the links to the queries, so that letting go of a dataset cannot call
// back into a form being destroyed.
TfrmQAFLanc::~TfrmQAFLanc()
{
    m_ligado = false;
    cdsLancamentos.cds.AfterScroll = nullptr;
    m_fonteSub.OnDataChange = nullptr;
    m_fonteSemIncentivo.OnDataChange = nullptr;
    m_fonteSub.setDataSet(nullptr);
    m_fonteSemIncentivo.setDataSet(nullptr);
    // The views lose their models before the sources behind those models lose their datasets.
    for (QTableView *g : GrdSubApuracoes)
        g->setModel(nullptr);
    for (TDataSource &f : m_fontesSub)
        f.setDataSet(nullptr);
    // The child tabs let go of the form's queries before they go.
    for (TDataSource &d : Itens.dtsItem)
        if (d.DataSet() == &cdsItens.cds || d.DataSet() == &cdsValoresParciais.cds)
            d.setDataSet(nullptr);
}

// An index outside the pages gives 0, the same type as page 0: 2 gives 3, while -1 and 4 give 0.
int TfrmQAFLanc::TipoBeneficio(int pPagina) { return pPagina >= 0 && pPagina < kPaginas ? kTiposBeneficioPagina[pPagina] : 0; }

// Gives -1 when the current tab is not one of the four pages, such as the errors tab. Callers must
// test for it before indexing an array.
int TfrmQAFLanc::PaginaAtiva() const
{
    QWidget *w = PgcPage->currentWidget();
    for (int p = 0; p < kPaginas; ++p)
        if (Paginas[size_t(p)] == w)
            return p;
    return -1;
}

// The page that holds the child panel now, which stays known while another tab is in front. It is
// -1 until moveFilhos has placed the panel on a page.
int TfrmQAFLanc::PaginaDoPainelFilhos() const
{
    for (int p = 0; p < kPaginas; ++p)
        if (Itens.PnlEdicaoFilhos->parentWidget() == m_paineisFilhos[size_t(p)])
            return p;
    return -1;
}

// The code comes as text because it is joined into filter expressions. An empty or closed list and
// a null code give "0", so the expression stays complete even with nothing selected.
QString TfrmQAFLanc::codigoSubApuracao() const
{
    const TClientDataSet &s = cdsSubApuracoes.cds;
    if (!s.Active() || s.IsEmpty())
        return QStringLiteral("0");
    const TField *f = s.FindField(QStringLiteral("T832_IND_AP"));
    return f && !f->IsNull() ? QString::number(f->AsInteger()) : QStringLiteral("0");
}

void TfrmQAFLanc::showEvent(QShowEvent *e)
{
    // Read before the base class runs, since the grids are created by the load and the test would
    // then fail.
    const bool primeira = GrdLancamentos[0] == nullptr;
    if (primeira) {
        m_ligado = false;
        // Brought up to date before the load, because the grids copy the participants' texts when
        // they are linked and would keep old ones.
        if (TDMCombos *c = Padrao.combos())
            c->atualizaComboParticipante();
        if (TDataSet *qaf = dataSetDoModulo(QStringLiteral("cdsQAF")); qaf && !qaf->Active())
            qaf->Open();
        // Closed and opened again so that the first show starts from freshly read rows.
        if (TDataSet *lanc = DataSetEditado()) {
            lanc->Close();
            lanc->Open();
        }
    }
    TfrmTotalizacao::showEvent(e);
    // From here on the user's moves reach the handlers; during the load they would have filtered
    // queries not yet open.
    if (primeira)
        m_ligado = true;
}

void TfrmQAFLanc::carrega()
{
    // Differs from the "0" of an empty list, so the first comparison in SubApuracaoAlterada does
    // not take an empty list for one already applied.
    m_codigoSubApuracao = -1;
    const int m = movimento();
    TSQLConnection &con = conexao();
    cdsSubApuracoes.abre(con, kSqlSubApuracoes, m);
    // Starts on the type of page 0. The other pages replace this filter when they are entered.
    filtra(&cdsSubApuracoes.cds, QStringLiteral("T831_IND_BF = 0"));
    {
        // Set up by hand because this query has a second parameter, DESCRICAO, besides the period.
        // Both need their values before Open.
        TConsultaPeriodo &q = cdsItensSemIncentivo;
        q.cds.Close();
        q.sqlds.setSQLConnection(&con);
        q.sqlds.setCommandText(kSqlItensSemIncentivo);
        q.cds.setCommandText(kSqlItensSemIncentivo);
        q.cds.ParamByName(QStringLiteral("MOVIMENTO")).setAsInteger(m);
        q.cds.ParamByName(QStringLiteral("DESCRICAO")).setAsString(kTextoSemIncentivo);
        q.cds.Open();
    }
    // Taken off before the entries reopen: the hook would filter the children by an entry of the
    // new load while they still hold the old one. It returns at the end, when all queries are
    // open.
    cdsLancamentos.cds.AfterScroll = nullptr;
    cdsLancamentos.abre(con, kSqlLancamentos, m);
    cdsItens.abre(con, kSqlItens, m);
    cdsValoresParciais.abre(con, kSqlValoresParciais, m);
    // Done before the grids are created, so they start with the formatted values.
    aplicaFormatos();

    // The entry grids, one per page, over the same entries.
    for (int p = 0; p < kPaginas; ++p) {
        // All four grids look at one dataset, so the filter set for a page applies to the hidden
        // ones as well. That is why each page change has to set it again.
        TGradeAgrupada *g = criaGrade(m_conteineres[size_t(p)], &cdsLancamentos.cds, {});
        g->setObjectName(QStringLiteral("GrdLancamentos%1").arg(p));
        g->Rodape->hide();
        g->Arvore->setRootIsDecorated(false);
        g->Arvore->header()->setMinimumSectionSize(70);
        g->Arvore->setAutoScroll(false);
        GrdLancamentos[size_t(p)] = g;
        ligaGradeLancamentos(p);
    }
    // The sub-apuração lists: the items without incentive on page 0, the benefit's on the others.
    for (int p = 0; p < kPaginas; ++p) {
        // Pages 1 to 3 share one dataset too; its filter on the benefit type decides which
        // sub-apurações they list.
        TDataSet *ds = p == 0 ? static_cast<TDataSet *>(&cdsItensSemIncentivo.cds) : &cdsSubApuracoes.cds;
        m_fontesSub[size_t(p)].setDataSet(ds);
        // A row reaches the view through the source, the table model and the lookup model, in that
        // order. Row numbers of the view must be mapped back before they are used on the dataset.
        auto *dados = new TDataSetTableModel(&m_fontesSub[size_t(p)], GrdSubApuracoes[size_t(p)]);
        auto *lookup = new TModeloLookupGrade(GrdSubApuracoes[size_t(p)]);
        lookup->setSourceModel(dados);
        QTableView *v = GrdSubApuracoes[size_t(p)];
        v->setModel(lookup);
        const QString campo = p == 0 ? QStringLiteral("DESCRICAO") : QStringLiteral("T832_IND_AP");
        dados->setFieldCaption(campo, QStringLiteral("Sub-apuração (tipo)"));
        for (int c = 0; c < dados->columnCount(); ++c) {
            const TField *f = dados->fieldAt(c);
            const bool mostra = f && f->FieldName().compare(campo, Qt::CaseInsensitive) == 0;
            v->setColumnHidden(c, !mostra);
            if (mostra && p > 0)
                if (TMemData *l = Padrao.lista(QStringLiteral("mdtInd_ApuracaoParcial_sem_filtro"))) {
                    // A copy of the list's texts, shared with the lookup function; a code not
                    // found there shows its own text. Page 0 needs none, as its query already
                    // brings the description.
                    auto textos = std::make_shared<QHash<QString, QString>>();
                    const TField *k = l->FindField(QStringLiteral("CODIGO")), *d = l->FindField(QStringLiteral("DESCRICAO"));
                    for (int r = 0; k && d && r < l->viewRowCount(); ++r)
                        textos->insert(l->valueAt(r, *k).toText().trimmed(), l->valueAt(r, *d).toText());
                    lookup->setLookup(c, [textos](const QVariant &pValor, const QString &pTexto) {
                        const auto t = textos->constFind(pValor.isValid() ? pValor.toString().trimmed() : pTexto.trimmed());
                        return t == textos->constEnd() ? pTexto : *t;
                    });
                }
        }
        // Connected after setModel, which gives the view a new selection model. Moving the
        // dataset's row makes the sources report the change, and SubApuracaoAlterada then
        // refilters the entries.
        connect(v->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [dados, lookup](const QModelIndex &pAtual) {
            if (pAtual.isValid())
                dados->setCurrentRow(lookup->mapToSource(pAtual).row());
        });
    }
    m_fonteSub.setDataSet(&cdsSubApuracoes.cds);
    m_fonteSemIncentivo.setDataSet(&cdsItensSemIncentivo.cds);

    // The child tabs show the form's items and partial values.
    Itens.dtsItem[0].setDataSet(&cdsItens.cds);
    // The panel's tabs now follow the period-wide queries of this form, which AplicaFiltrosFilhos
    // narrows to the current entry. The destructor undoes these links.
    Itens.dtsItem[1].setDataSet(&cdsValoresParciais.cds);
    for (TGradeFilhoAgrupada *g : {GrdItens, GrdValoresParciais}) {
        // The fields differ by table, T814 for items and T813 for partial values, but the lists
        // are the same.
        lookupDaLista(*g, g == GrdItens ? QStringLiteral("T814_CFOP_DESC") : QStringLiteral("T813_CFOP_DESC"), Padrao.lista(QStringLiteral("mdtCFOP")),
                      QStringLiteral("CFOP"), QStringLiteral("DESCRICAO"));
        lookupDaLista(*g, g == GrdItens ? QStringLiteral("T814_IND_AP") : QStringLiteral("T813_IND_AP"),
                      Padrao.lista(QStringLiteral("mdtInd_ApuracaoParcial_sem_filtro")), QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"));
    }
    for (TGradeAgrupada *g : {static_cast<TGradeAgrupada *>(GrdItens), static_cast<TGradeAgrupada *>(GrdValoresParciais)}) {
        // Flat lists: no tree decoration, and the first column as wide as its caption.
        g->Arvore->setRootIsDecorated(false);
        g->Arvore->header()->setMinimumSectionSize(70);
        // Following the dataset's row selects the row's first (hidden) key column: no scroll to it.
        g->Arvore->setAutoScroll(false);
    }
    for (int i = 0; i < 2; ++i) {
        Itens.PgcFilhos->setTabVisible(i, true);
        Itens.TshItem[size_t(i)]->setVisible(true);
    }
    // Put in place only now that the entries and both child queries are open. The flag test lets
    // callers that filter the entries in several steps refresh the children once, by themselves.
    cdsLancamentos.cds.AfterScroll = [this](TDataSet &) {
        if (m_ligado)
            AplicaFiltrosFilhos();
    };
    // With m_ligado false, as on the first show, changing the tab does not run PgcPageChange, so
    // its work is done here: the panel is moved and the entries of page 0 are filtered by the
    // current operation.
    m_paginaAnterior = 0;
    PgcPage->setCurrentWidget(Paginas[0]);
    moveFilhos(0);
    AplicaFiltroLancamentos(0, AbasOperacao[0]->currentIndex());
}

void TfrmQAFLanc::ligaGradeLancamentos(int pPagina)
{
    TGradeAgrupada *g = GrdLancamentos[size_t(pPagina)];
    colunasDaGrade(*g, kColunasLancamentos);
    // A rebuilt model has to get its columns hidden and ordered again. The grid is the
    // connection's context, so the connection ends with it.
    connect(g->Modelo, &TModeloAgrupado::reconstruido, g, [g] { colunasDaGrade(*g, kColunasLancamentos); });
    TDMCombos *c = Padrao.combos();
    lookupNaGrade(g, QStringLiteral("T812_IND_EMIT"), QStringLiteral("LookUpIndEmitente"));
    lookupNaGrade(g, QStringLiteral("T812_COD_MOD"), QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
    // Null without the combos, in which case the four columns keep showing the participant's code.
    TMemData *part = c ? c->Lista(QStringLiteral("mdtParticipante")) : nullptr;
    // The same code is looked up four times, each time for another column of the participants'
    // list.
    lookupDaLista(*g, QStringLiteral("T812_NOME_PART"), part, QStringLiteral("CODIGOALFA"), QStringLiteral("nome"));
    lookupDaLista(*g, QStringLiteral("T812_CNPJ_PART"), part, QStringLiteral("CODIGOALFA"), QStringLiteral("cnpj"));
    lookupDaLista(*g, QStringLiteral("T812_IE_PART"), part, QStringLiteral("CODIGOALFA"), QStringLiteral("ie"));
    lookupDaLista(*g, QStringLiteral("T812_UF_PART"), part, QStringLiteral("CODIGOALFA"), QStringLiteral("uf"));
    auto *dados = qobject_cast<TDataSetTableModel *>(g->fonte());
    // Picking an entry moves the entries to it; the children follow.
    connect(g->Arvore->selectionModel(), &QItemSelectionModel::currentChanged, this, [g, dados](const QModelIndex &pAtual) {
        // Group rows stand for no entry and must not move the dataset.
        if (!dados || !pAtual.isValid() || g->Modelo->ehGrupo(pAtual))
            return;
        // The tree's row is first a row of the filter, then of the lookups, then of the dataset.
        // If column filters leave only dataset rows 2 and 5, the second row shown has linha 1 and
        // maps to 5; using 1 directly would pick the wrong entry.
        const int linha = g->Modelo->linhaFonte(pAtual);
        if (linha < 0)
            return;
        const QModelIndex origem = g->Lookups->mapToSource(g->Filtro->mapToSource(g->Filtro->index(linha, 0)));
        // No move when the dataset is already there, which stops the grid and the dataset from
        // answering each other when the grid follows a move.
        if (origem.isValid() && origem.row() != dados->currentRow())
            dados->setCurrentRow(origem.row());
    });
    connect(g->Arvore, &QTreeView::doubleClicked, this, [this](const QModelIndex &pIndice) {
        if (pIndice.isValid())
            DbgLancamentosDblClick();
    });
}

void TfrmQAFLanc::aplicaFormatos()
{
    for (TDataSet *ds : {static_cast<TDataSet *>(&cdsLancamentos.cds), static_cast<TDataSet *>(&cdsItens.cds),
                         static_cast<TDataSet *>(&cdsValoresParciais.cds)}) {
        if (!ds->Active())
            continue;
        // The format is compared before it is set because this also runs on every paint; unchanged
        // fields are then left alone. The format gives two decimals and grouped thousands.
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (TField &f = ds->Fields(i); ehValorOuAliquota(f) && f.DisplayFormat() != u"#,##0.00")
                f.setDisplayFormat(QStringLiteral("#,##0.00"));
    }
}

void TfrmQAFLanc::paintEvent(QPaintEvent *e)
{
    // Events raised while the base class paints must not refilter the lists. The earlier state is
    // put back afterwards, so painting never turns on handlers that were off, and failed
    // calculations leave them off.
    const bool ligado = m_ligado;
    m_ligado = false;
    TfrmTotalizacao::paintEvent(e);
    aplicaFormatos();
    m_ligado = ligado && !CalculosFalharam();
}

void TfrmQAFLanc::closeEvent(QCloseEvent *e)
{
    // The flag and the hook go before the base class closes the form, so datasets that move or
    // close meanwhile do not start new filtering.
    m_ligado = false;
    cdsLancamentos.cds.AfterScroll = nullptr;
    TfrmTotalizacao::closeEvent(e);
}

// There is one child panel for all pages, so entering a page means taking it from the previous
// one. An unknown page or one that already has it changes nothing.
void TfrmQAFLanc::moveFilhos(int pPagina)
{
    if (pPagina < 0 || pPagina >= kPaginas)
        return;
    QWidget *pnl = m_paineisFilhos[size_t(pPagina)];
    if (Itens.PnlEdicaoFilhos->parentWidget() == pnl)
        return;
    Itens.PnlEdicaoFilhos->setParent(pnl);
    pnl->layout()->addWidget(Itens.PnlEdicaoFilhos);
    // Needed because Qt hides a widget when its parent changes.
    Itens.PnlEdicaoFilhos->show();
}

// Filters the entries by sub-apuração and operation, goes to the first one and refilters the
// children. The column filters the user set on that page's grid are dropped.
void TfrmQAFLanc::AplicaFiltroLancamentos(int pPagina, int pAba)
{
    TClientDataSet &lanc = cdsLancamentos.cds;
    if (!lanc.Active() || !cdsSubApuracoes.cds.Active() || pPagina < 0 || pPagina >= kPaginas)
        return;
    // The query gives an entry one row per sub-apuração of its items, so an entry with items in 1
    // and 3 appears once on each side of this filter. On page 2 with sub-apuração 3 and the Saída
    // tab the result is " t814_ind_ap =3 and T812_IND_OPER =1".
    QString filtro = pPagina == 0 ? QStringLiteral(" t814_ind_ap =1") : QStringLiteral(" t814_ind_ap =") + codigoSubApuracao();
    filtro += QStringLiteral(" and T812_IND_OPER =") + QString::number(pAba < 0 ? 0 : pAba);
    lanc.setFilter(filtro);
    lanc.setFiltered(true);
    lanc.First();
    // Called directly because AfterScroll does nothing while m_ligado is false, as during a page
    // change, and the children would keep the previous entry's rows.
    AplicaFiltrosFilhos();
    if (TGradeAgrupada *g = GrdLancamentos[size_t(pPagina)])
        g->Filtro->limpaFiltros();
}

// Narrows items and partial values to the current entry and to the sub-apuração of the page. It
// must run after the entries and sub-apurações are filtered, since it reads the current row of
// both.
void TfrmQAFLanc::AplicaFiltrosFilhos()
{
    TClientDataSet &lanc = cdsLancamentos.cds, &itens = cdsItens.cds, &parciais = cdsValoresParciais.cds;
    // Without an entry there is no key to filter by. The key -1 empties both lists instead of
    // leaving the rows of the last entry on screen.
    if (!lanc.Active() || lanc.IsEmpty()) {
        for (TClientDataSet *ds : {&itens, &parciais}) {
            ds->setFilter(QStringLiteral("t001_sequencial =-1"));
            ds->setFiltered(true);
        }
        return;
    }
    // With the errors tab in front the active page is -1 and the page holding the panel decides:
    // -1 and 2 give 2, so the children keep their sub-apuração. If neither is known, sub-apuração
    // 1 is used as on page 0.
    const int pagina = std::max(PaginaAtiva(), PaginaDoPainelFilhos());
    const QString codigo = pagina <= 0 ? QStringLiteral("1") : codigoSubApuracao();
    // Two columns identify the entry here; the period is not repeated, because each query was
    // already limited to one.
    const QString chave = QStringLiteral(" t001_sequencial =") + QString::number(lanc.FieldByName(QStringLiteral("t001_sequencial")).AsInteger()) +
                          QStringLiteral(" and t002_1_incremento =") +
                          QString::number(lanc.FieldByName(QStringLiteral("t002_1_incremento")).AsInteger());
    const auto filtra = [&](TClientDataSet &ds, const QString &pCampo) {
        if (!ds.Active())
            ds.Open();
        // For entry 12, increment 1, in sub-apuração 3 the items get " t001_sequencial =12 and
        // t002_1_incremento =1 and T814_IND_AP =3".
        ds.setFilter(chave + (pagina <= 0 ? QStringLiteral(" and ") + pCampo + QStringLiteral(" = 1")
                                          : QStringLiteral(" and ") + pCampo + QStringLiteral(" =") + codigo));
        ds.setFiltered(true);
    };
    filtra(itens, QStringLiteral("T814_IND_AP"));
    filtra(parciais, QStringLiteral("T813_IND_AP"));
}

// Makes the shared queries and panel serve the page just opened. The sub-apurações must be
// filtered before the entries, whose filter reads the code selected there.
void TfrmQAFLanc::PgcPageChange(int pIndice)
{
    if (!m_ligado)
        return;
    QWidget *w = PgcPage->widget(pIndice);
    int pagina = -1;
    for (int p = 0; p < kPaginas; ++p)
        if (Paginas[size_t(p)] == w)
            pagina = p;
    // The errors tab and the others leave the filters as they are.
    if (pagina < 0)
        return;
    // Filtering and moving the sub-apurações would otherwise start SubApuracaoAlterada with the
    // page only half changed. Any return added below this line must turn the flag on again.
    m_ligado = false;
    // The column filters belong to the grid of the page being left; they are cleared so that they
    // are not found there on coming back.
    if (m_paginaAnterior != pagina)
        if (TGradeAgrupada *g = GrdLancamentos[size_t(m_paginaAnterior)])
            g->Filtro->limpaFiltros();
    moveFilhos(pagina);
    filtra(&cdsSubApuracoes.cds, QStringLiteral("T831_IND_BF = %1").arg(TipoBeneficio(pagina)));
    cdsSubApuracoes.cds.First();
    // Remembered so that a later notice about this same row is not taken for a new choice.
    m_codigoSubApuracao = codigoSubApuracao().toInt();
    AplicaFiltroLancamentos(pagina, AbasOperacao[size_t(pagina)]->currentIndex());
    m_paginaAnterior = pagina;
    m_ligado = true;
}

void TfrmQAFLanc::SubApuracaoAlterada()
{
    if (!m_ligado)
        return;
    const int pagina = PaginaAtiva();
    // Page 0 has its own list and handler, and other tabs have no sub-apuração to follow.
    if (pagina < 1)
        return;
    const int codigo = codigoSubApuracao().toInt();
    // The source also reports changes that keep the row. Refiltering then would send the user back
    // to the first entry and drop the column filters.
    if (codigo == m_codigoSubApuracao)
        return;
    m_codigoSubApuracao = codigo;
    AplicaFiltroLancamentos(pagina, AbasOperacao[size_t(pagina)]->currentIndex());
}

// The page 0 side of SubApuracaoAlterada. No code is compared, since that page filters by
// sub-apuração 1 whatever the row.
void TfrmQAFLanc::ItensSemIncentivoAlterado()
{
    if (m_ligado && PaginaAtiva() == 0)
        AplicaFiltroLancamentos(0, AbasOperacao[0]->currentIndex());
}

// Copies the key when the configuration offers that button; otherwise, also without a
// configuration, the entry is selected.
void TfrmQAFLanc::DbgLancamentosDblClick()
{
    const TConfigForm *cfg = Configuracoes();
    if (cfg && cfg->MostrarBotaoCopiarChave)
        NavItemCopiarChaveClick();
    else
        NavItemSelecionarClick();
}

// Acts as a click on the edit button of the child tab in front. A disabled button is respected,
// and the index is checked because it is -1 when there is no tab.
void TfrmQAFLanc::DbgSubApuracaoDblClick()
{
    const int k = Itens.PgcFilhos->currentIndex();
    if (k >= 0 && k < TRecursosItensObs::kItens && Itens.BtnAlterar[size_t(k)]->isEnabled())
        Itens.BtnAlterar[size_t(k)]->click();
}

// --- Item form --------------------------------------------------------------------------------------

TfrmQAFLancItem::TfrmQAFLancItem(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmQAFLancItem"));
    setWindowTitle(QStringLiteral("Itens Incentivados"));
    resize(820, 480);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // Shortens the calls below, which give row, column, caption, object name and field. Captions
    // have accents and are read as UTF-8; the names are plain ASCII.
    const auto ed = [&](int l, int c, const char *r, const char *nome, const char *campo) {
        return entrada::editor(p, f, TPosicao{l, c}, QString::fromUtf8(r), QLatin1String(nome), QLatin1String(campo));
    };
    dbeNUM_ITEM = ed(0, 0, "Número do Item", "dbeNUM_ITEM", "T814_NUM_ITEM");
    dbeCOD_ITEM = ed(0, 1, "Código do Item", "dbeCOD_ITEM", "T814_COD_ITEM");
    // The code comes from the registry only.
    dbeCOD_ITEM->setReadOnly(true);
    dbeCFOP = ed(1, 0, "CFOP", "dbeCFOP", "T814_CFOP");
    // The editor and the list are bound to the same field, so the code can be typed or chosen. The
    // same pairing is used for T814_IND_AP and T814_IND_ESP.
    dlcCFOP = entrada::lookup(p, f, TPosicao{1, 1}, QString(), QStringLiteral("dlcCFOP"), QStringLiteral("T814_CFOP"), 2);
    dbeVL_BC_ICMS_I = ed(2, 0, "Base de Cálculo", "dbeVL_BC_ICMS_I", "T814_VL_BC_ICMS_I");
    dbeALIQ_ICMS = ed(2, 1, "Alíquota ICMS", "dbeALIQ_ICMS", "T814_ALIQ_ICMS");
    dbeVL_ICMS_I = ed(2, 2, "Valor ICMS", "dbeVL_ICMS_I", "T814_VL_ICMS_I");
    dbeIND_AP = ed(3, 0, "Indicador Apuração Parcial", "dbeIND_AP", "T814_IND_AP");
    dlcIND_AP = entrada::lookup(p, f, TPosicao{3, 1}, QString(), QStringLiteral("dlcIND_AP"), QStringLiteral("T814_IND_AP"), 2);
    dbeIND_ESP = ed(4, 0, "Indicador especial de incentivo (entrada / saída)", "dbeIND_ESP", "T814_IND_ESP");
    dlcIND_ESP = entrada::lookup(p, f, TPosicao{4, 1}, QString(), QStringLiteral("dlcIND_ESP"), QStringLiteral("T814_IND_ESP"), 2);
    // Takes up the spare height so that the editors stay together at the top.
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);
    Padrao.ligaLookup(dlcCFOP, QStringLiteral("LookUpCFOP"));
    Padrao.ligaLookup(dlcIND_AP, QStringLiteral("LookUpInd_ApuracaoParcial"));
    Padrao.ligaLookup(dlcIND_ESP, QStringLiteral("LookUpInd_Especial"));
    // As typing is blocked, this selector is how a code gets in. It is given T112_COD_ITEM, while
    // the editor is bound to T814_COD_ITEM.
    Padrao.ligaSeletor(dbeCOD_ITEM, 21, 2, QStringLiteral("T112_COD_ITEM"));
    Padrao.ligaTeclaDelete(dbeCOD_ITEM, {});
}

// Does what a click on the editor's button does, by finding that action under the editor through
// its object name. Without such an action nothing happens, so a change of that name would silently
// disable this call.
void TfrmQAFLancItem::dbeCOD_ITEMPropertiesButtonClick()
{
    if (QAction *botao = dbeCOD_ITEM->findChild<QAction *>(QStringLiteral("dbeCOD_ITEMBotao")))
        botao->trigger();
}

void TfrmQAFLancItem::showEvent(QShowEvent *e)
{
    TFrmGenFormManEditOBS::showEvent(e);
}

// --- Partial value form ------------------------------------------------------------------------------

TfrmQAFLancValorParcial::TfrmQAFLancValorParcial(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmQAFLancValorParcial"));
    setWindowTitle(QStringLiteral("Valores Parciais"));
    resize(760, 420);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // The same helper as in the item form. The editors it returns are not kept: each works through
    // its binding to a field.
    const auto ed = [&](int l, int c, const char *r, const char *nome, const char *campo) {
        return entrada::editor(p, f, TPosicao{l, c}, QString::fromUtf8(r), QLatin1String(nome), QLatin1String(campo));
    };
    ed(0, 0, "CFOP", "dbeCFOP", "T813_CFOP");
    // The three lists are kept in variables only until they are linked to their contents at the
    // end of the constructor.
    auto *cfop = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcCFOP"), QStringLiteral("T813_CFOP"), 2);
    ed(1, 0, "Valor Contábil", "dbeVL_CONT_P", "T813_VL_CONT_P");
    ed(1, 1, "ICMS base cálc.", "dbeVL_BC_ICMS_P", "T813_VL_BC_ICMS_P");
    ed(1, 2, "ICMS (alíq. %)", "dbeALIQ_ICMS", "T813_ALIQ_ICMS");
    ed(2, 0, "ICMS", "dbeVL_ICMS_P", "T813_VL_ICMS_P");
    ed(2, 1, "Vl. oper. ISS", "dbeVL_OP_ISS_P", "T813_VL_OP_ISS_P");
    ed(2, 2, "ICMS-ST", "dbeVL_ICMS_ST_P", "T813_VL_ICMS_ST_P");
    ed(3, 0, "Indicador da Operação Parcial", "dbeIND_AP", "T813_IND_AP");
    auto *ap = entrada::lookup(p, f, TPosicao{3, 1}, QString(), QStringLiteral("dlcIND_AP"), QStringLiteral("T813_IND_AP"), 2);
    ed(4, 0, "Indicador Especial (central de distribuição)", "dbeIND_ESP", "T813_IND_ESP");
    auto *esp = entrada::lookup(p, f, TPosicao{4, 1}, QString(), QStringLiteral("dlcIND_ESP"), QStringLiteral("T813_IND_ESP"), 2);
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);
    // The same three lookups as in the item form, so codes get the same descriptions in both.
    Padrao.ligaLookup(cfop, QStringLiteral("LookUpCFOP"));
    Padrao.ligaLookup(ap, QStringLiteral("LookUpInd_ApuracaoParcial"));
    Padrao.ligaLookup(esp, QStringLiteral("LookUpInd_Especial"));
}

} // namespace tavir
