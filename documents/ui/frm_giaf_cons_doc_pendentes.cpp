/*
 * Runs two queries over the open period, one for documents and one for items, and shows them on an
 * entries page and an exits page. Both pages read the same two client datasets: changing page only
 * changes the document filter, and moving to another document only changes the item filter, so no
 * SQL runs after the first show. A row chosen in a grid moves the dataset cursor, whose scroll
 * event refilters the items. The m_seguir flag mutes that event while a method moves the documents
 * itself and then filters the items once.
 */
#include "documents/ui/frm_giaf_cons_doc_pendentes.h"

#include "platform/ui/legenda_titulo.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/colecao_forms.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/dataset/field.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QSet>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <span>

namespace tavir {

namespace {

// The columns of a table as the database has them.
QSet<QString> colunasDe(TSQLConnection &pConexao, const QString &pTabela)
{
    QSet<QString> out;
    trabalho::TComando cmd(pConexao);
    // Firebird pads system names with blanks and stores unquoted ones in upper case, so the names
    // are trimmed here and pTabela must come in upper case. An unknown table gives an empty set.
    cmd.linhas(QStringLiteral("select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :T"),
               {{"T", FbValue(pTabela)}}, [&](const TDataSet &ds) { out.insert(ds.Fields(0).AsString().trimmed()); });
    return out;
}

// The columns of the list that the table has, prefixed; a missing one is read as null.
QString colunas(const QSet<QString> &pExistentes, const QString &pPrefixo, std::initializer_list<const char *> pNomes)
{
    QStringList out;
    for (const char *n : pNomes) {
        const QString nome = QLatin1String(n);
        // With prefix "i.", T309_UNID becomes "i.T309_UNID" when the table has it, else "cast(null
        // as varchar(1)) as T309_UNID". The result set thus has the same field names either way,
        // and code that looks fields up by name needs no special case.
        out << (pExistentes.contains(nome) ? pPrefixo + nome : QStringLiteral("cast(null as varchar(1)) as ") + nome);
    }
    return out.join(QStringLiteral(", "));
}

// Both pointers refer to string literals, so a Coluna can be copied freely and owns nothing.
struct Coluna
{
    const char *campo;
    const char16_t *titulo;
};

// The order here is the order on screen. Each name must match a field of the documents query in
// abreConsultas; one that matches no field is skipped.
constexpr Coluna kColunasDocumentos[] = {
    {"T301_COD_MOD", u"Cód."},       {"T301_DESCR_MOD", u"Documento"}, {"T301_COD_SIT", u"Situação"},   {"T301_DT_DOC", u"Dt. operação"},
    {"T301_COD_NAT", u"Cód. nat."},  {"T115_DESCR_NAT", u"Natureza"}, {"T301_IND_PGTO", u"Pagamento (tipo)"},
    {"T301_SER", u"SER"},            {"T301_NUM_DOC", u"Núm. doc."},  {"T301_VL_DOC", u"Vl. operação"},
    {"T301_VL_MERC", u"Vl. mercadoria"}, {"T301_NOME", u"Nome"},
};

// Order matters twice: it is the order on screen, and rotulaColunas inserts an extra entry at
// index 10, which is T309_CST here.
constexpr Coluna kColunasItens[] = {
    {"T309_NUM_ITEM", u"Núm."},          {"T309_COD_ITEM", u"Item"},        {"T309_DESCR_ITEM", u"Descrição"},
    {"T309_UNID", u"Unid."},             {"T309_VL_UNIT", u"Vl. unitário"}, {"T309_QTD", u"Qtde."},
    {"T309_VL_ACMO_I", u"Vl. acrsmo."},  {"T309_VL_DESC_I", u"Vl. descto."}, {"T309_VL_ITEM", u"Vl. item"},
    {"T309_COD_NCM", u"NCM"},            {"T309_CST", u"CST(+)Descrição"},  {"T309_CFOP", u"CFOP(+)Descrição"},
    {"T309_VL_BC_ICMS_I", u"ICMS base cálc."}, {"T309_ALIQ_ICMS", u"ICMS (%)"}, {"T309_VL_ICMS_I", u"ICMS"},
    {"T309_VL_BC_ST_I", u"ICMS-ST base cálc."}, {"T309_ALIQ_ST", u"ICMS-ST (%)"}, {"T309_VL_ICMS_ST_I", u"ICMS-ST"},
    {"T309_VL_BC_IPI", u"IPI base cálc."}, {"T309_ALIQ_IPI", u"IPI (%)"},   {"T309_VL_IPI_I", u"IPI"},
    {"T309_IND_ESP", u"Incentivo E/S"},  {"T309_IND_AP", u"Sub-apuração"},
};

// Shows the listed columns in that order with their captions and hides the others.
void arrumaColunas(QTableView *pGrade, TDataSetTableModel *pModelo, std::span<const Coluna> pColunas)
{
    for (const Coluna &c : pColunas)
        pModelo->setFieldCaption(QLatin1String(c.campo), QString::fromUtf16(c.titulo));
    QHeaderView *h = pGrade->horizontalHeader();
    // Everything is hidden first, so fields that the query carries for filters and links, such as
    // T001_SEQUENCIAL, stay out of sight.
    for (int i = 0; i < pModelo->columnCount(); ++i)
        pGrade->setColumnHidden(i, true);
    // Counts only the columns found, so a listed name without a field leaves no gap.
    int visual = 0;
    for (const Coluna &c : pColunas)
        for (int i = 0; i < pModelo->columnCount(); ++i)
            if (const TField *f = pModelo->fieldAt(i); f && f->FieldName().compare(QLatin1String(c.campo), Qt::CaseInsensitive) == 0) {
                pGrade->setColumnHidden(i, false);
                // The visual index is looked up at each move because earlier moves shift the
                // sections. With fields A, B, C and the list C, A: C goes from 2 to 0, giving C,
                // A, B; A is now at 1 and stays there.
                h->moveSection(h->visualIndex(i), visual++);
            }
}

// Builds a read-only grid inside a titled group and adds it to the layout of pPai, which must
// already have one. The view does not take ownership of the model.
QTableView *grade(QWidget *pPai, const QString &pGrupo, TDataSetTableModel *pModelo)
{
    auto *g = new QGroupBox(pGrupo, pPai);
    auto *l = new QVBoxLayout(g);
    auto *v = new QTableView(g);
    v->setModel(pModelo);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    l->addWidget(v);
    pPai->layout()->addWidget(g);
    return v;
}

} // namespace

TfrmGIAFConsDocPendentes::Consulta::Consulta(const QString &pNome) : sqlds(QStringLiteral("sql") + pNome), dsp(QStringLiteral("dsp") + pNome)
{
    // The provider keeps a pointer to sqlds, which is declared before it and so is destroyed after
    // it. Command text is allowed because abreConsultas also sets the SQL on the client dataset.
    dsp.setDataSet(&sqlds);
    dsp.Options = poAllowCommandText;
}

TfrmGIAFConsDocPendentes::TfrmGIAFConsDocPendentes(QWidget *pPai) : TFrmGenFormManEdit(pPai)
{
    setObjectName(QStringLiteral("frmGIAFConsDocPendentes"));
    setWindowTitle(QStringLiteral("Consulta de documentos pendentes"));
    // A consultation: nothing is added, changed, deleted or searched.
    flgNovo = flgAlterar = flgExcluir = flgPesquisar = false;
    cdsEntradasSaidas.setProvider(&m_docs.dsp);
    cdsItens.setProvider(&m_itens.dsp);
    dtsEntradasSaidas.setDataSet(&cdsEntradasSaidas);
    dtsItens.setDataSet(&cdsItens);
    registraDataSet(cdsEntradasSaidas);
    registraDataSet(cdsItens);
    // Until showEvent has loaded the data m_seguir is false, so scrolls caused by opening the
    // documents do nothing here.
    cdsEntradasSaidas.AfterScroll = [this](TDataSet &) { cdsEntradasSaidasAfterScroll(); };

    QLayout *dados = TshDados->layout();
    if (!dados)
        dados = new QVBoxLayout(TshDados);
    PgcDocumentos = new QTabWidget(TshDados);
    PgcDocumentos->setObjectName(QStringLiteral("PgcDocumentos"));
    dados->addWidget(PgcDocumentos);
    const QString titulos[] = {QStringLiteral("Entradas"), QStringLiteral("Saídas")};
    // Each page gets its own pair of models, but both pairs sit on the same two data sources. A
    // filter set for one page therefore also changes what the hidden page holds.
    for (int p = 0; p < 2; ++p) {
        auto *pagina = new QWidget(PgcDocumentos);
        // grade adds its group to this layout, so it must exist before the calls below.
        new QVBoxLayout(pagina);
        PgcDocumentos->addTab(pagina, titulos[p]);
        (p == 0 ? TshEntradas : TshSaidas) = pagina;
        auto *docs = new TDataSetTableModel(&dtsEntradasSaidas, pagina);
        auto *itens = new TDataSetTableModel(&dtsItens, pagina);
        m_modelos[static_cast<size_t>(p)] = itens;
        DbgDocumentos[static_cast<size_t>(p)] = grade(pagina, QStringLiteral("Documentos - Nota fiscal"), docs);
        DbgItens[static_cast<size_t>(p)] = grade(pagina, QStringLiteral("Itens"), itens);
        // The selection model comes into being with setModel inside grade, so this connection must
        // follow it. Moving the dataset to the chosen row fires AfterScroll, which brings in that
        // document's items.
        connect(DbgDocumentos[static_cast<size_t>(p)]->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [docs](const QModelIndex &pAtual) {
                    if (pAtual.isValid())
                        docs->setCurrentRow(pAtual.row());
                });
        // A model reset makes the view rebuild its header, so captions, hidden columns and order
        // are applied again.
        for (QAbstractItemModel *modelo : {static_cast<QAbstractItemModel *>(docs), static_cast<QAbstractItemModel *>(itens)})
            connect(modelo, &QAbstractItemModel::modelReset, this, [this] { rotulaColunas(); });
    }
    // Connected after the tabs are added, because adding the first tab already emits
    // currentChanged.
    connect(PgcDocumentos, &QTabWidget::currentChanged, this, [this](int pPagina) {
        if (pPagina == 0)
            TshDadosShow();
        else
            TshDados01Show();
    });
}

TfrmGIAFConsDocPendentes::~TfrmGIAFConsDocPendentes()
{
    // The datasets are members and die before the child widgets, which the base class destroys
    // later. Dropping the handler and detaching the views keeps a late scroll or repaint from
    // reaching datasets that are gone.
    cdsEntradasSaidas.AfterScroll = nullptr;
    for (QTableView *v : DbgDocumentos)
        v->setModel(nullptr);
    for (QTableView *v : DbgItens)
        v->setModel(nullptr);
}

void TfrmGIAFConsDocPendentes::rotulaColunas()
{
    for (size_t p = 0; p < 2; ++p) {
        if (auto *docs = qobject_cast<TDataSetTableModel *>(DbgDocumentos[p]->model()))
            arrumaColunas(DbgDocumentos[p], docs, kColunasDocumentos);
        // A copy, since the entries page needs one more column. Index 10 puts T309_CST_SIT between
        // T309_COD_NCM and T309_CST; on the exits page it is not listed and so stays hidden.
        // Reordering kColunasItens means adjusting this index.
        std::vector<Coluna> itens(std::begin(kColunasItens), std::end(kColunasItens));
        // The entries page also shows the situation of the tax before its code.
        if (p == 0)
            itens.insert(itens.begin() + 10, Coluna{"T309_CST_SIT", u"Situação"});
        arrumaColunas(DbgItens[p], m_modelos[p], itens);
    }
}

// Only prepares the two queries; showEvent and filtraItens open them. Without a data module the
// command texts stay empty, and filtraItens then leaves the items closed.
void TfrmGIAFConsDocPendentes::abreConsultas()
{
    TDM *d = dm();
    if (!d)
        return;
    TSQLConnection &con = d->sqlCon;
    trabalho::TComando cmd(con);
    // The loaded participants enter the SQL only when this check finds the name, since a statement
    // that mentions an absent table or column would fail as a whole.
    const bool carregados = !trabalho::nomeConferido(cmd, QStringLiteral("TA02_PARTICIPANTE_PRUMO"), QStringLiteral("TA02_NOME")).isEmpty();
    // The participant's name from the period's registry, else from the loaded participants.
    const QString nome = QStringLiteral("(select first 1 p.T110_NOME from T110_PARTICIPANTE p where p.T000_MOVIMENTO = d.T000_MOVIMENTO "
                                        "and p.T110_COD_PART = d.T301_COD_PART order by p.T001_SEQUENCIAL)");
    const QString nomeCarregado = QStringLiteral("(select first 1 a.TA02_NOME from TA02_PARTICIPANTE_PRUMO a where a.T000_MOVIMENTO = "
                                                 "d.T000_MOVIMENTO and a.TA02_COD_PART = d.T301_COD_PART order by a.T001_SEQUENCIAL)");
    // Entries and exits come together and are told apart later by a filter on T301_IND_OPER.
    // T301_COD_MOD is selected twice so that one column can show the code and T301_DESCR_MOD its
    // description. Each subquery takes "first 1" because a scalar subquery that returns several
    // rows is an error.
    const QString sqlDocs =
        QStringLiteral("select d.T301_COD_PART, %1 as T301_NOME, d.T000_MOVIMENTO, d.T001_SEQUENCIAL, d.T301_IND_OPER, d.T301_COD_SIT, "
                       "d.T301_DT_DOC, d.T301_COD_NAT, (select first 1 n.T115_DESCR_NAT from T115_NATUREZAOPERACAO n where "
                       "n.T000_MOVIMENTO = d.T000_MOVIMENTO and n.T115_COD_NAT = d.T301_COD_NAT) as T115_DESCR_NAT, d.T301_IND_PGTO, "
                       "d.T301_COD_MOD, d.T301_COD_MOD as T301_DESCR_MOD, d.T301_SER, d.T301_NUM_DOC, d.T301_VL_DOC, d.T301_VL_MERC from T301_DOCNF d "
                       "where d.T000_MOVIMENTO = :MOVIMENTO order by d.T001_SEQUENCIAL")
            .arg(carregados ? QStringLiteral("coalesce(%1, %2)").arg(nome, nomeCarregado) : nome);
    const QSet<QString> campos = colunasDe(con, QStringLiteral("T309_DOCNFITEM"));
    // The item description comes from T829_QAFITEMINCENTIVADO, and from T112_PRODUTO when that
    // gives null. T309_CST_SIT repeats T309_CST under its own name, so it keeps the bare code
    // while descreveCodigos changes the text of T309_CST.
    const QString sqlItens =
        QStringLiteral("select i.T000_MOVIMENTO, i.T001_SEQUENCIAL, i.T309_NUM_ITEM, i.T309_COD_ITEM, coalesce((select first 1 "
                       "q.T829_DESCR_ITEM from T829_QAFITEMINCENTIVADO q where q.T000_MOVIMENTO = i.T000_MOVIMENTO and "
                       "q.T829_COD_ITEM = i.T309_COD_ITEM), (select first 1 r.T112_DESCR_ITEM from T112_PRODUTO r where "
                       "r.T000_MOVIMENTO = i.T000_MOVIMENTO and r.T112_COD_ITEM = i.T309_COD_ITEM)) as T309_DESCR_ITEM, "
                       "i.T309_IND_AP, i.T309_IND_ESP, %1, i.T309_CST as T309_CST_SIT from T309_DOCNFITEM i "
                       "where i.T000_MOVIMENTO = :MOVIMENTO order by i.T001_SEQUENCIAL, i.T002_1_INCREMENTO")
            .arg(colunas(campos, QStringLiteral("i."),
                         {"T309_UNID", "T309_VL_UNIT", "T309_QTD", "T309_VL_DESC_I", "T309_VL_ACMO_I", "T309_VL_ITEM", "T309_COD_NCM",
                          "T309_CST", "T309_CFOP", "T309_VL_BC_ICMS_I", "T309_ALIQ_ICMS", "T309_VL_ICMS_I", "T309_VL_BC_ST_I",
                          "T309_ALIQ_ST", "T309_VL_ICMS_ST_I", "T309_VL_BC_IPI", "T309_ALIQ_IPI", "T309_VL_IPI_I",
                          "T309_DESCR_COMPL"}));
    for (auto [consulta, cds, sql] : {std::tuple{&m_docs, &cdsEntradasSaidas, sqlDocs}, std::tuple{&m_itens, &cdsItens, sqlItens}}) {
        // Closed before its text changes. The parameter is set last, as :MOVIMENTO belongs to the
        // text just assigned.
        cds->Close();
        consulta->sqlds.setSQLConnection(&con);
        consulta->sqlds.setCommandText(sql);
        cds->setCommandText(sql);
        cds->ParamByName(QStringLiteral("MOVIMENTO")).setAsInteger(d->MovimentoAberto());
    }
}

void TfrmGIAFConsDocPendentes::showEvent(QShowEvent *e)
{
    // Read before the base handler runs, so the test below sees the value as it was on entry. Only
    // the first show loads the data; later ones keep the filters and the cursor.
    const bool primeira = FFirstPaint;
    TFrmGenFormManEdit::showEvent(e);
    if (!primeira || EstadoDataSet() == 9)
        return;
    // Opening and First both scroll the documents; with the flag down the items are filtered once,
    // by the explicit call below.
    m_seguir = false;
    abreConsultas();
    cdsEntradasSaidas.setFilter(QStringLiteral("T301_IND_OPER = 0"));
    cdsEntradasSaidas.setFiltered(true);
    cdsEntradasSaidas.Open();
    cdsEntradasSaidas.First();
    // This call also opens the items, which the masks and code texts below need, since they skip a
    // closed dataset.
    filtraItens();
    AtribuiMascaraDataSet(cdsEntradasSaidas);
    AtribuiMascaraDataSet(cdsItens);
    descreveCodigos();
    // Quantities and unit values with more decimals in the layout show them all.
    if (TDM *d = dm(); d && cdsItens.Active())
        d->aplicaLeiauteCampos(cdsItens);
    m_seguir = true;
    rotulaColunas();
}

void TfrmGIAFConsDocPendentes::filtraItens()
{
    // Items carry the T001_SEQUENCIAL of their document. A current document with 57 gives the
    // filter "T001_SEQUENCIAL = 57"; no document, or a null number, gives -1.
    const TField *seq = cdsEntradasSaidas.Active() && !cdsEntradasSaidas.IsEmpty()
                            ? cdsEntradasSaidas.FindField(QStringLiteral("T001_SEQUENCIAL"))
                            : nullptr;
    // Without a document the items stay open and show none: their grid keeps its columns.
    cdsItens.setFilter(QStringLiteral("T001_SEQUENCIAL = ") + (!seq || seq->IsNull() ? QStringLiteral("-1") : QString::number(seq->AsInteger())));
    cdsItens.setFiltered(true);
    // Opens the items on first use, with the filter already in place. Formats and text handlers
    // hang on the fields, so they are set after Open.
    if (!cdsItens.Active() && !cdsItens.CommandText().isEmpty()) {
        cdsItens.Open();
        AtribuiMascaraDataSet(cdsItens);
        descreveCodigos();
        if (TDM *d = dm())
            d->aplicaLeiauteCampos(cdsItens);
    }
    if (cdsItens.Active())
        cdsItens.First();
}

void TfrmGIAFConsDocPendentes::mostraOperacao(int pIndOper)
{
    // Pages can change before the first show has opened anything; showEvent then sets the filter
    // itself.
    if (!cdsEntradasSaidas.Active())
        return;
    // Setting the filter and calling First can each fire AfterScroll, so the items wait for the
    // single filtraItens below.
    m_seguir = false;
    cdsEntradasSaidas.setFilter(QStringLiteral("T301_IND_OPER = ") + QString::number(pIndOper));
    cdsEntradasSaidas.setFiltered(true);
    cdsEntradasSaidas.First();
    filtraItens();
    m_seguir = true;
}

void TfrmGIAFConsDocPendentes::TshDadosShow() { mostraOperacao(0); }

void TfrmGIAFConsDocPendentes::TshDados01Show() { mostraOperacao(1); }

void TfrmGIAFConsDocPendentes::cdsEntradasSaidasAfterScroll()
{
    if (m_seguir)
        filtraItens();
}

void TfrmGIAFConsDocPendentes::descreveCodigos()
{
    TConfigForm *cfg = Configuracoes();
    TDMCombos *combos = cfg && cfg->ColecaoForms() ? cfg->ColecaoForms()->DMFiltro() : nullptr;
    // Without the lookup lists no handler is set and the grids show the plain codes.
    if (!combos)
        return;
    // This method runs again whenever the items are opened, so these four lookups are built once
    // and kept. The handlers are set anew each time.
    if (!m_descricoes) {
        const auto texto = [combos](const char *pLista, const char *pChave, const char *pExibido) {
            return TPadraoLancamento::textoDaLista(combos->Lista(QLatin1String(pLista)), QLatin1String(pChave), QLatin1String(pExibido));
        };
        // The values fill TDescricoes by position: modelo, cst, cfop, situacao. Swapping two of
        // them would still compile, as all have the same type.
        m_descricoes = std::make_unique<TDescricoes>(TDescricoes{texto("mdtEspeciesDocumentosFiscaisIcms", "CODIGOALFA", "DESCRICAO"),
                                                                 texto("mdtCST", "CODIGO", "CODDESCRICAO"),
                                                                 texto("mdtCFOP", "CFOP", "CODDESCRICAO"),
                                                                 // The situation's code with its meaning, as the notes' lists read it.
                                                                 [t = texto("mdtSituacaoDocumento", "CODIGONUMERICO", "DESCRICAO")](const QVariant &c) {
                                                                     const QString d = t(c);
                                                                     // Code "02" with description "X" reads "02 - X". An
                                                                     // unknown code returns empty, which makes descreve
                                                                     // fall back to the code.
                                                                     return d.isEmpty() ? d : c.toString().trimmed() + QStringLiteral(" - ") + d;
                                                                 }});
    }
    // The shown text only: the value, its filters and its edit text stay the code. pSoDescricao:
    // the description alone, else the list's code with its description (the code when unknown).
    const auto descreve = [](TDataSet &pDs, const char *pCampo, const std::function<QString(const QVariant &)> &pTexto, bool pSoDescricao) {
        TField *f = pDs.Active() ? pDs.FindField(QLatin1String(pCampo)) : nullptr;
        if (!f)
            return;
        // The handler outlives this call, so it captures the lookup and the flag by value.
        f->OnGetText = [pTexto, pSoDescricao](TField &pSender, QString &pTextoCampo, bool pExibicao) {
            const QString codigo = pSender.IsNull() ? QString() : pSender.AsString();
            if (!pExibicao || codigo.trimmed().isEmpty()) {
                pTextoCampo = codigo;
                return;
            }
            const QString d = pTexto(QVariant(codigo));
            // An unknown code shows blank when only the description is wanted, and shows itself
            // otherwise.
            pTextoCampo = pSoDescricao || !d.isEmpty() ? d : codigo;
        };
    };
    descreve(cdsEntradasSaidas, "T301_DESCR_MOD", m_descricoes->modelo, true);
    descreve(cdsEntradasSaidas, "T301_COD_SIT", m_descricoes->situacao, false);
    // The payment type with its meaning: its list's, else its layout field's legend ("0 - à vista").
    descreve(cdsEntradasSaidas, "T301_IND_PGTO",
             [t = TPadraoLancamento::textoDaLista(combos->Lista(QStringLiteral("mdtIndPag")), QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO")),
              l = legendaDoLeiaute(QStringLiteral("T301_IND_PGTO"))](const QVariant &c) {
                 const QString d = t(c);
                 // When the list does not know the code, the legend's text is used as it stands;
                 // if that is empty too, descreve shows the code.
                 return d.isEmpty() ? l.texto(c.toString()) : c.toString().trimmed() + QStringLiteral(" - ") + d;
             },
             false);
    descreve(cdsItens, "T309_CST", m_descricoes->cst, false);
    descreve(cdsItens, "T309_CFOP", m_descricoes->cfop, false);
}

void TfrmGIAFConsDocPendentes::AtribuiMascaraDataSet(TDataSet &pDataSet)
{
    if (!pDataSet.Active())
        return;
    for (int i = 0; i < pDataSet.FieldCount(); ++i)
        if (TField &f = pDataSet.Fields(i); f.DataType() == TFieldType::ftBCD || f.DataType() == TFieldType::ftFMTBcd)
            f.setDisplayFormat(QStringLiteral(",0.00"));
}

void TfrmGIAFConsDocPendentes::dtsGenericoStateChange()
{
    // The item grids are set back to read-only on each state change, before the base class handles
    // it; dtsGenericoDataChange does the same for data changes.
    for (QTableView *v : DbgItens)
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TFrmGenFormManEdit::dtsGenericoStateChange();
}

void TfrmGIAFConsDocPendentes::dtsGenericoDataChange(TField *Field)
{
    for (QTableView *v : DbgItens)
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TFrmGenFormManEdit::dtsGenericoDataChange(Field);
}

} // namespace tavir
