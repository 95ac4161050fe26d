/*
 * Edits the fuel movement book at its successive levels: pumps, fuel items, an item's movement by
 * date, the tanks in that movement, and each tank's entries and meter readings. Editors are bound
 * to DtsGenerico, while the disabled text boxes are not bound and must be refilled by code. The
 * item and meter forms do this with a query on the open MOVIMENTO, run after a pick, a state
 * change, a data change and the first show. The search grids instead translate codes through lists
 * held in memory, which avoids a query for each cell. Grid columns are chosen once, on the first
 * show that finds the dataset ready.
 */
#include "forms/entry/frm_combustivel.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/entry/editores_lancamento.h"

#include <QCloseEvent>
#include <QTableView>

namespace tavir {

namespace {

// The closing stretch pushes the editors to the top of the page. It needs the page to have its
// QBoxLayout already, so it is called after the editors are placed.
void fechaPaginaCombustivel(QWidget *pPagina) { static_cast<QBoxLayout *>(pPagina->layout())->addStretch(1); }

// Joins table prefix and suffix with an underscore: "T411" and "UF" give T411_UF.
QString campoDe(const char *pPrefixo, const char *pSufixo) { return QLatin1String(pPrefixo) + QLatin1Char('_') + QLatin1String(pSufixo); }

const QString kCombustiveis = QStringLiteral("mdtCombustiveisSolventes");
const QString kModelosEntrada = QStringLiteral("mdtEspeciesDocumentosFiscaisIcms");

//! A read-only key editor with its picker button: the key enters only through the picker.
TDBEdit *editorChave(QWidget *pPagina, TDataSource *pFonte, int pLinha, const QString &pRotulo, const QString &pNome, const QString &pCampo)
{
    TDBEdit *e = entrada::editor(pPagina, pFonte, entrada::TPosicao{pLinha, 0}, pRotulo, pNome, pCampo, TTipoEditor::botao);
    // Read only stops typing but not changes made by code, so the picker and the Delete handler
    // still work on the editor.
    e->setReadOnly(true);
    return e;
}

QLineEdit *caixaDesabilitada(QWidget *pPagina, const entrada::TPosicao &p, const QString &pRotulo, const QString &pNome, int pColunas = 1)
{
    QLineEdit *c = entrada::caixa(pPagina, p, pRotulo, pNome, pColunas);
    // These boxes only show text derived from a key, so the user must not be able to type in them.
    c->setEnabled(false);
    return c;
}

//! The text a lookup shows for a code in an open list, read without moving the list; the
//! fallback for an empty code, a code the list does not hold or a row without text.
QString textoNaLista(const TDataSet &pLista, const TDefinicaoLookup &pLookup, const QString &pCodigo, const QString &pSemTexto)
{
    // A closed list, an empty code and a missing key field all leave chave null, which in turn
    // leaves exibido null. The single test below then covers these cases and a missing display
    // field.
    const TField *chave = pLista.Active() && !pCodigo.isEmpty() ? pLista.FindField(pLookup.CampoChave) : nullptr;
    const TField *exibido = chave ? pLista.FindField(pLookup.CampoExibido) : nullptr;
    if (!exibido)
        return pSemTexto;
    // Rows are read by their index, so the cursor that other controls may follow does not move.
    // The comparison is exact, with no trimming, and the first match ends the search even when its
    // text is null.
    for (int r = 0, n = pLista.viewRowCount(); r < n; ++r)
        if (pLista.valueAt(r, *chave).toText() == pCodigo) {
            const FbValue v = pLista.valueAt(r, *exibido);
            return v.isNull() ? pSemTexto : v.toText();
        }
    return pSemTexto;
}

//! What a lookup over the period's products shows for an item code: the lookup's field in the
//! product's row; empty for an empty code or one the list does not hold.
QString textoProduto(TDMCombos *pCombos, const QString &pLookup, const QString &pCodigo)
{
    // Unlike textoLookup, this does not open the list: a closed product list gives an empty text.
    // TFrmCombustivel::showEvent refreshes the products for that reason.
    const TDefinicaoLookup *d = pCombos ? pCombos->LookUp(pLookup) : nullptr;
    return d ? textoNaLista(pCombos->cdsProdutos(), *d, pCodigo, QString()) : QString();
}

//! The text a lookup list shows for a code; the code itself when the list has no text for it.
QString textoLookup(TDMCombos *pCombos, const QString &pLookup, const QString &pCodigo)
{
    // An unknown lookup or list returns the code itself, as a code without text does, so a grid
    // cell is not left blank when the row has a code.
    const TDefinicaoLookup *d = pCombos ? pCombos->LookUp(pLookup) : nullptr;
    TMemData *lista = d ? pCombos->Lista(d->Lista) : nullptr;
    if (!lista || pCodigo.isEmpty())
        return pCodigo;
    // The list is opened on first use, because a grid may ask for a text before any lookup control
    // has needed the list.
    if (!lista->Active())
        lista->abre();
    return textoNaLista(*lista, *d, pCodigo, pCodigo);
}

} // namespace

// Works on the code as given, so callers trim it first. A null or closed list yields an empty
// text; the list is not opened here.
QString descricaoCombustivel(TMemData *pLista, const QString &pCodigo)
{
    if (pCodigo.isEmpty() || !pLista || !pLista->Active())
        return {};
    // The search ignores any filter on the list, so a restricted view cannot hide a description.
    // No matching row and a row with a null DESCRICAO are distinct results, but both return an
    // empty text.
    const std::optional<FbValue> d = pLista->ProcuraSemFiltro(QStringLiteral("CODIGOALFA"), pCodigo, QStringLiteral("DESCRICAO"));
    return d && !d->isNull() ? d->toText() : QString();
}

// --- Pump registry ------------------------------------------------------------------------------

TFrmCadastroBomba::TFrmCadastroBomba(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("FrmCadastroBomba"));
    setWindowTitle(QStringLiteral("Bomba"));
    resize(760, 360);
    QWidget *p = TshDados;
    // This editor and the lookup beside it are bound to the same field: one handles the code, the
    // other shows its name.
    dbeIND_BOMB = entrada::editor(p, &DtsGenerico, TPosicao{0, 0}, QStringLiteral("Identificador do tipo de bomba"),
                                  QStringLiteral("dbeIND_BOMB"), QStringLiteral("T405_IND_BOMB"));
    dlcIND_BOMB = entrada::lookup(p, &DtsGenerico, TPosicao{0, 1}, QString(), QStringLiteral("dlcIND_BOMB"), QStringLiteral("T405_IND_BOMB"));
    Campos = entrada::editores(p, &DtsGenerico,
                               {{"T405_BOMBA", "Ident. da bomba"},
                                {"T405_EQP_FAB", "Nº série de fab. do equip."},
                                {"T405_EQP_CNPJ", "CNPJ do fabricante"},
                                {"T405_EQP_MOD", "Modelo do equipamento"}},
                               1, 2);
    fechaPaginaCombustivel(p);
    Padrao.ligaLookup(dlcIND_BOMB, QStringLiteral("LookUpInd_TipoBomba"));
    // The pump kind is listed by its name; a code the list lacks shows as it is.
    AdicionaColunaPesquisa(QStringLiteral("T405_IND_BOMB"), QStringLiteral("Id. Tipo Bomba"),
                           [this](const QString &t) { return textoLookup(Padrao.combos(), QStringLiteral("LookUpInd_TipoBomba"), t); });
}

TFrmCadastroBomba::~TFrmCadastroBomba() = default;

void TFrmCadastroBomba::showEvent(QShowEvent *e)
{
    TFrmGenFormManEdit::showEvent(e);
    // While EstadoDataSet() is 9 the flag stays false, so the columns are set at a later show.
    // Once they are set, further shows leave the grid alone.
    if (m_mostrado || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    TPadraoLancamento::mostraColunas(DbgPesquisa, {QStringLiteral("T405_BOMBA"), QStringLiteral("T405_EQP_FAB"), QStringLiteral("T405_EQP_MOD"),
                                                   QStringLiteral("T405_EQP_CNPJ")});
}

// --- Fuel item ----------------------------------------------------------------------------------

TFrmCombustivel::TFrmCombustivel(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("FrmCombustivel"));
    setWindowTitle(QStringLiteral("Combustível"));
    resize(900, 560);
    QWidget *p = TshDados;
    dbeCOD_ITEM = editorChave(p, &DtsGenerico, 0, QStringLiteral("Item"), QStringLiteral("dbeCOD_ITEM"), QStringLiteral("T406_COD_ITEM"));
    // This box and the two ANP boxes have no field behind them; AtualizarDadosProduto is what
    // fills them.
    txtNome = caixaDesabilitada(p, TPosicao{0, 1}, QString(), QStringLiteral("txtNome"), 3);
    edtANP = caixaDesabilitada(p, TPosicao{1, 0}, QStringLiteral("Código ANP"), QStringLiteral("edtANP"));
    edtANPDesc = caixaDesabilitada(p, TPosicao{1, 1}, QStringLiteral("Descrição"), QStringLiteral("edtANPDesc"), 3);
    entrada::painelFilhos(p);
    // The item is picked from the item registry and leaves the row through Delete only.
    Padrao.ligaSeletor(dbeCOD_ITEM, 69, 2, QStringLiteral("T112_COD_ITEM"), {}, [this] { AtualizarDadosProduto(dbeCOD_ITEM->text()); });
    // The boxes are not bound to the row, so without this they would go on showing the product
    // that was just removed.
    Padrao.ligaTeclaDelete(dbeCOD_ITEM, [this] {
        for (QLineEdit *c : {txtNome, edtANP, edtANPDesc})
            c->clear();
    });
    // The search grid shows the item four ways: its code (the field's own column), its
    // description, its ANP code and that code's description.
    TPadraoLancamento::tituloColuna(DbgPesquisa, QStringLiteral("T406_COD_ITEM"), QStringLiteral("Item"));
    // This column and the two after it all read T406_COD_ITEM; each differs only in how it turns
    // the item code into text.
    AdicionaColunaPesquisa(QStringLiteral("T406_COD_ITEM"), QStringLiteral("Item Produto"),
                           [this](const QString &t) { return textoProduto(Padrao.combos(), QStringLiteral("LookUpProduto"), t); });
    AdicionaColunaPesquisa(QStringLiteral("T406_COD_ITEM"), QStringLiteral("Código ANP"),
                           [this](const QString &t) { return textoProduto(Padrao.combos(), QStringLiteral("LookUpCodAnpProd"), t); });
    // Takes two steps: the item code gives the product's ANP code, and that code gives its
    // description in the fuel list.
    AdicionaColunaPesquisa(QStringLiteral("T406_COD_ITEM"), QStringLiteral("Descrição"), [this](const QString &t) {
        return DbgTableViewColumn3GetDisplayText(textoProduto(Padrao.combos(), QStringLiteral("LookUpCodAnpProd"), t));
    });
}

TFrmCombustivel::~TFrmCombustivel() = default;

// Refills the three boxes from an item code. Both texts start empty and are written on each path,
// so an empty code or a product that is not found clears what the previous row had left.
void TFrmCombustivel::AtualizarDadosProduto(const QString &pCodigo)
{
    QString descricao, anp;
    const QString aparado = pCodigo.trimmed();
    // A blank code or "0" counts as no item and costs no query.
    if (!aparado.isEmpty() && aparado != QLatin1String("0")) {
        // Counts the queries actually issued; calls stopped by the test above are not included.
        ++Consultas;
        trabalho::TComando cmd(Padrao.dm().sqlCon);
        // The item code alone is not enough: products are stored per MOVIMENTO, so the open one is
        // part of the key.
        cmd.linhas(QStringLiteral("SELECT T112_DESCR_ITEM, T112_COD_ITEM_ANP FROM T112_PRODUTO "
                                  "WHERE T112_COD_ITEM = :COD_ITEM AND T000_MOVIMENTO = :MOVIMENTO"),
                   {{"COD_ITEM", FbValue(pCodigo)}, {"MOVIMENTO", FbValue(Padrao.dm().MovimentoAberto())}}, [&](const TDataSet &ds) {
                       const TField &d = ds.FieldByName(QStringLiteral("T112_DESCR_ITEM"));
                       const TField &a = ds.FieldByName(QStringLiteral("T112_COD_ITEM_ANP"));
                       descricao = d.IsNull() ? QString() : d.AsString();
                       anp = a.IsNull() ? QString() : a.AsString();
                   });
    }
    txtNome->setText(descricao);
    edtANP->setText(anp);
    // The box above shows the ANP code as stored; only the search in the fuel list uses it
    // trimmed.
    edtANPDesc->setText(descricaoCombustivel(Padrao.lista(kCombustiveis), anp.trimmed()));
    TPadraoLancamento::pintaCaixas({txtNome}, dbeCOD_ITEM);
}

// AText is already the ANP code, not the item code. A code the fuel list lacks gives an empty
// cell, whereas the pump kind column falls back to the code.
QString TFrmCombustivel::DbgTableViewColumn3GetDisplayText(const QString &AText) const
{
    return AText.isEmpty() ? QString() : descricaoCombustivel(Padrao.lista(kCombustiveis), AText.trimmed());
}

void TFrmCombustivel::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    // Moving between states can change the row in view without a pick, so the boxes are read again
    // from the editor's current text.
    AtualizarDadosProduto(dbeCOD_ITEM->text());
}

// Field is not examined: a change in any column refreshes the boxes, at the cost of one query
// while the item is filled. The inherited handler goes first.
void TFrmCombustivel::dtsGenericoDataChange(TField *Field)
{
    TFrmGenFormManEditOBS::dtsGenericoDataChange(Field);
    AtualizarDadosProduto(dbeCOD_ITEM->text());
}

void TFrmCombustivel::showEvent(QShowEvent *e)
{
    TFrmGenFormManEditOBS::showEvent(e);
    if (m_mostrado || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    // The search grid's extra columns take their texts from the product list, so it is brought up
    // to date before the grid's columns are chosen.
    if (Padrao.combos())
        Padrao.combos()->atualizaComboProduto();
    TPadraoLancamento::mostraColunas(DbgPesquisa, {QStringLiteral("T406_COD_ITEM")});
    // The first child grid lists the item's movements, hence the T410 columns under a T406 form.
    TPadraoLancamento::mostraColunas(Itens.DbgTableItensView[0],
                                     {QStringLiteral("T410_DT_MOV"), QStringLiteral("T410_ESTQ_INI"), QStringLiteral("T410_ESTQ_FIN"),
                                      QStringLiteral("T410_ENTRADAS"), QStringLiteral("T410_SAIDAS")});
    // Fills the boxes for the row that is already current when the form opens.
    AtualizarDadosProduto(dbeCOD_ITEM->text());
}

// --- Item movement ------------------------------------------------------------------------------

TFrmCombustivelMovimentacao::TFrmCombustivelMovimentacao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("FrmCombustivelMovimentacao"));
    setWindowTitle(QStringLiteral("Combustível/Movimentação"));
    resize(900, 560);
    QWidget *p = TshDados;
    // The totalling code and its lookup share T410_IND_TOT, so a choice in one is a change to the
    // other's field.
    dbeIND_TOT = entrada::editor(p, &DtsGenerico, TPosicao{0, 0}, QStringLiteral("Totalização (tipo)"), QStringLiteral("dbeIND_TOT"),
                                 QStringLiteral("T410_IND_TOT"));
    dlcIND_TOT = entrada::lookup(p, &DtsGenerico, TPosicao{0, 1}, QString(), QStringLiteral("dlcIND_TOT"), QStringLiteral("T410_IND_TOT"));
    // The date is added apart from the list below because it needs a date editor and sits on row
    // 0, beside the lookup. It therefore comes before those nine editors in Campos.
    Campos << entrada::editor(p, &DtsGenerico, TPosicao{0, 2}, QStringLiteral("Dt. mov."), QStringLiteral("dbeDT_MOV"),
                              QStringLiteral("T410_DT_MOV"), TTipoEditor::data);
    Campos += entrada::editores(p, &DtsGenerico,
                                {{"T410_ESTQ_INI", "Estq. inicial"},
                                 {"T410_ENTRADAS", "Entradas"},
                                 {"T410_SAIDAS", "Saídas"},
                                 {"T410_ESTQ_FIN", "Estq. final"},
                                 {"T410_ESTQ_FECH", "Fechamento"},
                                 {"T410_PERDAS", "Perdas"},
                                 {"T410_SOBRAS", "Sobras"},
                                 {"T410_VL_UNIT", "Vl. unitário"},
                                 {"T410_VL_SAID", "Vendas"}},
                                1, 3);
    entrada::painelFilhos(p);
    Padrao.ligaLookup(dlcIND_TOT, QStringLiteral("LookUpInd_Tot_DiaMes"));
}

TFrmCombustivelMovimentacao::~TFrmCombustivelMovimentacao() = default;

void TFrmCombustivelMovimentacao::showEvent(QShowEvent *e)
{
    TFrmGenFormManEditOBS::showEvent(e);
    if (m_mostrado || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    TPadraoLancamento::mostraColunas(DbgPesquisa, {QStringLiteral("T410_DT_MOV"), QStringLiteral("T410_ESTQ_INI"), QStringLiteral("T410_ESTQ_FIN"),
                                                   QStringLiteral("T410_ENTRADAS"), QStringLiteral("T410_SAIDAS")});
    // One level down, the child grid lists the tanks of the selected movement, with their T407
    // volumes.
    TPadraoLancamento::mostraColunas(Itens.DbgTableItensView[0],
                                     {QStringLiteral("T407_TANQUE"), QStringLiteral("T407_VOL_INI"), QStringLiteral("T407_VOL_ENTR"),
                                      QStringLiteral("T407_VOL_SAID")});
}

// --- Tank movement ------------------------------------------------------------------------------

TFrmTanqueMovimentacao::TFrmTanqueMovimentacao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    setObjectName(QStringLiteral("FrmTanqueMovimentacao"));
    setWindowTitle(QStringLiteral("Tanque/Movimentação"));
    resize(900, 560);
    // There is no code and lookup pair above these editors, so they begin at row 0, not at row 1
    // as in the movement form.
    Campos = entrada::editores(TshDados, &DtsGenerico,
                               {{"T407_TANQUE", "Tanque"},
                                {"T407_VOL_INI", "Estq. inicial (tq)"},
                                {"T407_VOL_ENTR", "Entradas (tq)"},
                                {"T407_VOL_SAID", "Saídas (tq)"},
                                {"T407_VOL_PRD", "Perdas (tq)"},
                                {"T407_VOL_SBR", "Sobras (tq)"},
                                {"T407_VOL_FECH", "Fechamento (tq)"}},
                               0, 3);
    entrada::painelFilhos(TshDados);
}

TFrmTanqueMovimentacao::~TFrmTanqueMovimentacao() = default;

void TFrmTanqueMovimentacao::showEvent(QShowEvent *e)
{
    TFrmGenFormManEditOBS::showEvent(e);
    // The same guard as in the other forms: a show in state 9 does not use up the one-time setup.
    if (m_mostrado || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    TPadraoLancamento::mostraColunas(DbgPesquisa, {QStringLiteral("T407_TANQUE"), QStringLiteral("T407_VOL_INI")});
    // The index must follow the order of the child tabs: 0 holds the entries (T411) and 1 the
    // meter readings (T408). With the indexes swapped, each grid would be asked for the other's
    // columns.
    TPadraoLancamento::mostraColunas(Itens.DbgTableItensView[0],
                                     {QStringLiteral("T411_IND_OPER"), QStringLiteral("T411_IND_EMIT"), QStringLiteral("T411_CNPJ"),
                                      QStringLiteral("T411_UF"), QStringLiteral("T411_IE"), QStringLiteral("T411_NUM_DOC"),
                                      QStringLiteral("T411_COD_MOD"), QStringLiteral("T411_VOL")});
    TPadraoLancamento::mostraColunas(Itens.DbgTableItensView[1],
                                     {QStringLiteral("T408_BOMBA"), QStringLiteral("T408_BICO"), QStringLiteral("T408_ENC_INI"),
                                      QStringLiteral("T408_ENC_FIN")});
}

// --- Tank entry ---------------------------------------------------------------------------------

TFrmTanqueEntrada::TFrmTanqueEntrada(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("FrmTanqueEntrada"));
    setWindowTitle(QStringLiteral("Tanque/Entrada"));
    resize(900, 560);
    QWidget *p = TshDados;
    TDataSource *f = &DtsGenerico;
    // Builds a code editor and its lookup on one row, both bound to the same field, and stores
    // them in the members passed by reference. The call for row 3 with suffix UF creates dbeUF and
    // dlcUF on T411_UF, in columns 0 and 1.
    const auto par = [&](int l, const char *rotulo, const char *sufixo, TDBEdit *&ed, TDBLookupComboBox *&lc) {
        ed = entrada::editor(p, f, TPosicao{l, 0}, QString::fromUtf8(rotulo), QStringLiteral("dbe") + QLatin1String(sufixo), campoDe("T411", sufixo));
        lc = entrada::lookup(p, f, TPosicao{l, 1}, QString(), QStringLiteral("dlc") + QLatin1String(sufixo), campoDe("T411", sufixo), 3);
    };
    // Dados da Nota
    par(0, "Operação", "IND_OPER", dbeIND_OPER, dlcIND_OPER);
    par(1, "RV", "IND_EMIT", dbeIND_EMIT, dlcIND_EMIT);
    // Rows are numbered by hand: the pairs take 0, 1, 3 and 5, the single editors 2 and 4, and the
    // document data 6. A new line means renumbering those below it.
    Campos = entrada::editores(p, f, {{"T411_CNPJ", "CNPJ"}}, 2, 4);
    par(3, "UF", "UF", dbeUF, dlcUF);
    // State abbreviations have two letters, so longer input is cut off at the editor.
    dbeUF->setMaxLength(2);
    Campos += entrada::editores(p, f, {{"T411_IE", "Insc. estadual"}}, 4, 4);
    par(5, "Documento", "COD_MOD", dbeCOD_MOD, dlcCOD_MOD);
    Campos << entrada::editor(p, f, TPosicao{6, 0}, QStringLiteral("Série"), QStringLiteral("dbeSER"), QStringLiteral("T411_SER"))
           << entrada::editor(p, f, TPosicao{6, 1}, QStringLiteral("Núm. doc."), QStringLiteral("dbeNUM_DOC"), QStringLiteral("T411_NUM_DOC"))
           << entrada::editor(p, f, TPosicao{6, 2}, QStringLiteral("Dt. operação"), QStringLiteral("dbeDT_DOC"), QStringLiteral("T411_DT_DOC"),
                              TTipoEditor::data);
    entrada::painelFilhos(p);
    // Valores da Nota, on a page of their own.
    QWidget *valores = Edicao.TshDadosN[0];
    Valores = entrada::editores(valores, f,
                                {{"T411_VL_DOC", "Vl. operação"}, {"T411_VL_ICMS", "ICMS"}, {"T411_VL_ICMS_ST", "ICMS-ST"}, {"T411_VOL", "Entradas (NF)"}},
                                0, 2);
    fechaPaginaCombustivel(valores);
    // The tab is found from its page, so the caption does not depend on the page's position. The
    // ampersand makes V the shortcut letter.
    PgcPage->setTabText(PgcPage->indexOf(valores), QStringLiteral("&Valores"));
    PgcPage->setTabVisible(PgcPage->indexOf(valores), true);
    Padrao.ligaLookup(dlcIND_OPER, QStringLiteral("LookUpInd_Oper_ES"));
    Padrao.ligaLookup(dlcIND_EMIT, QStringLiteral("LookUpIndEmitente"));
    Padrao.ligaLookup(dlcUF, QStringLiteral("LookUpUF"));
    // First binding of the model lookup; showEvent may bind it again after restricting the list.
    Padrao.ligaLookup(dlcCOD_MOD, QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
    // The models are restricted on the form's own view of the list.
    Padrao.registraLista(kModelosEntrada);
}

TFrmTanqueEntrada::~TFrmTanqueEntrada() = default;

void TFrmTanqueEntrada::showEvent(QShowEvent *e)
{
    TFrmGenFormManEditOBS::showEvent(e);
    if (m_mostrado || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    TPadraoLancamento::mostraColunas(DbgPesquisa, {QStringLiteral("T411_VOL")});
    // Only when codigoFilho accepts 214.0111, and the combos module and the list are available,
    // are the models cut to 01 and 55. Otherwise the lookup keeps offering the list as it was
    // bound in the constructor.
    if (Padrao.codigoFilho(214.0111) && Padrao.combos())
        if (TMemData *modelos = Padrao.lista(kModelosEntrada)) {
            Padrao.combos()->FiltrarCodigoAlfaMDataSet(*modelos, QStringLiteral("01,55"));
            // Bound again after the filter, so that the lookup works from the restricted list and
            // not from the one it was given earlier.
            Padrao.ligaLookup(dlcCOD_MOD, QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
        }
}

// --- Meter reading ------------------------------------------------------------------------------

TfrmEncerrante::TfrmEncerrante(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmEncerrante"));
    setWindowTitle(QStringLiteral("Encerrante"));
    resize(760, 400);
    QWidget *p = TshDados;
    // Dados do Encerrante
    dbeBOMBA = editorChave(p, &DtsGenerico, 0, QStringLiteral("Bomba"), QStringLiteral("dbeBOMBA"), QStringLiteral("T408_BOMBA"));
    // Shows the pump's model next to its key; the value comes from the pump registry, not from
    // this row.
    txtNome = caixaDesabilitada(p, TPosicao{0, 1}, QString(), QStringLiteral("txtNome"), 3);
    Campos = entrada::editores(p, &DtsGenerico,
                               {{"T408_BICO", "Bico"},
                                {"T408_ENC_INI", "Vol Encerrante Abertura"},
                                {"T408_ENC_FIN", "Vol Encerrante Fechamento"},
                                {"T408_VOL_AFER", "Aferição"}},
                               1, 2);
    fechaPaginaCombustivel(p);
    // The picker brings T405_BOMBA from the pump registry into this row's T408_BOMBA, and the
    // callback then looks up the model for the new key.
    Padrao.ligaSeletor(dbeBOMBA, 213, 2, QStringLiteral("T405_BOMBA"), {}, [this] { AtualizaDadosBomba(dbeBOMBA->text()); });
    // Both the key editor and the unbound model box are emptied, so no model remains beside an
    // empty pump.
    Padrao.ligaTeclaDelete(dbeBOMBA, [this] {
        dbeBOMBA->clear();
        txtNome->clear();
    });
}

TfrmEncerrante::~TfrmEncerrante() = default;

// The counterpart of AtualizarDadosProduto for a pump, but reading a single value. An empty key,
// "0" or a null model all end with an empty box, since modelo is written on each path.
void TfrmEncerrante::AtualizaDadosBomba(const QString &pCodigo)
{
    QString modelo;
    const QString aparado = pCodigo.trimmed();
    if (!aparado.isEmpty() && aparado != QLatin1String("0")) {
        ++Consultas;
        trabalho::TComando cmd(Padrao.dm().sqlCon);
        // Like the products, pumps are registered per MOVIMENTO, so the pump code is matched
        // together with the open one.
        const FbValue v = cmd.valor(QStringLiteral("SELECT T405_EQP_MOD FROM T405_CADASTROBOMBA "
                                                   "WHERE T405_BOMBA = :BOMBA AND T000_MOVIMENTO = :MOVIMENTO"),
                                    {{"BOMBA", FbValue(pCodigo)}, {"MOVIMENTO", FbValue(Padrao.dm().MovimentoAberto())}});
        modelo = v.isNull() ? QString() : v.toText();
    }
    txtNome->setText(modelo);
    TPadraoLancamento::pintaCaixas({txtNome}, dbeBOMBA);
}

// Runs the inherited handling first, then reads the pump again, because the row in view may have
// changed with the state.
void TfrmEncerrante::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    AtualizaDadosBomba(dbeBOMBA->text());
}

// Any field's change triggers the refresh, so editing a volume also repeats the pump query while
// the key is filled.
void TfrmEncerrante::dtsGenericoDataChange(TField *Field)
{
    TFrmGenFormManEditOBS::dtsGenericoDataChange(Field);
    AtualizaDadosBomba(dbeBOMBA->text());
}

void TfrmEncerrante::showEvent(QShowEvent *e)
{
    TFrmGenFormManEditOBS::showEvent(e);
    if (m_mostrado || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    TPadraoLancamento::mostraColunas(DbgPesquisa, {QStringLiteral("T408_BOMBA"), QStringLiteral("T408_BICO")});
    // Later changes are covered by the two handlers above; this call serves the row already loaded
    // at the first show.
    AtualizaDadosBomba(dbeBOMBA->text());
}

} // namespace tavir
