// The registry forms of the open period: natures of operation, accountant, centralised
// bookkeeping, fiscal benefits, items with their previous codes and components.

#include "periods/ui/frm_registros_periodo.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm_combos.h"
#include "database/tabela_auto_incremento.h"
#include "forms/framework/colecao_forms.h"
#include "periods/ui/frm_participante.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/editores_dados.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tavir {

namespace {

// Builds the small maintenance forms of the open period's registers over a generic form that
// inserts, posts and deletes, and registers a factory for each with the form catalogue. The
// helpers lay out dataset-bound editors in one panel per tab page. The nature and item forms
// remember a row's code when its edit starts, refuse to change it on confirming while documents
// refer to it, and check deletions in the same way. TApoioRegistro supplies shared lookup lists
// and private views; a form that narrows a list uses a private view. Focus events drive the
// remaining checks, such as a valid CRC prefix or an ordered date range.
bool emEdicao(const TDataSet *ds)
{
    return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}

// No dataset, a closed one, an unknown column and a null value all give an empty text. For the
// remembered codes, empty means that there is nothing to compare.
QString textoCampo(const TDataSet *ds, const QString &pCampo)
{
    const TField *f = ds && ds->Active() ? ds->FindField(pCampo) : nullptr;
    return f && !f->IsNull() ? f->AsString().trimmed() : QString();
}

// The data page's form layout, created on first use.
QFormLayout *formulario(QWidget *pPagina)
{
    // The layout belongs to its panel, the page's child: one panel per page, editors in order.
    if (auto *painel = pPagina->findChild<QWidget *>(QStringLiteral("pnlFormulario"), Qt::FindDirectChildrenOnly))
        if (auto *f = qobject_cast<QFormLayout *>(painel->layout()))
            return f;
    // The page must have no layout or a box layout, since the cast is unchecked.
    auto *caixa = pPagina->layout() ? static_cast<QBoxLayout *>(pPagina->layout()) : new QVBoxLayout(pPagina);
    auto *painel = new QWidget(pPagina);
    // The search at the top of this function finds the panel by this name. If the two differed,
    // each editor would get a panel of its own.
    painel->setObjectName(QStringLiteral("pnlFormulario"));
    auto *f = new QFormLayout(painel);
    f->setObjectName(QStringLiteral("formulario"));
    caixa->insertWidget(0, painel);
    return f;
}

// Each call adds a row at the end of the page's form, so the order of calls in a constructor is
// the order on screen. A lookup without a caption relies on it too, because it joins the row added
// just before.
TDBEdit *editor(QWidget *pPagina, TDataSource *pFonte, const QString &pRotulo, const char *pCampo,
                TTipoEditor pTipo = TTipoEditor::texto)
{
    auto *e = new TDBEdit(pTipo, pPagina);
    e->setObjectName(QStringLiteral("dbe") + QLatin1String(pCampo));
    e->vincula(pFonte, QLatin1String(pCampo));
    formulario(pPagina)->addRow(pRotulo, e);
    return e;
}

// With a caption, the list gets a row of its own. Without one, it shares the row of the code
// editor above: dbeUF followed by a captionless UF list gives one row, "UF", with the code on the
// left and the list on the right.
TDBLookupComboBox *lookup(QWidget *pPagina, TDataSource *pFonte, const QString &pRotulo, const char *pCampo)
{
    auto *c = new TDBLookupComboBox(pPagina);
    c->setObjectName(QStringLiteral("dlc") + QLatin1String(pCampo));
    c->vincula(pFonte, QLatin1String(pCampo));
    QFormLayout *f = formulario(pPagina);
    // Without a caption of its own the list sits beside the code editor above it, under its caption.
    QLayoutItem *acima = pRotulo.isEmpty() && f->rowCount() > 0 ? f->itemAt(f->rowCount() - 1, QFormLayout::FieldRole) : nullptr;
    // Only a code editor can be joined. If the last row holds something else, such as a pair
    // already joined, the list falls through to a row of its own.
    if (QWidget *codigo = acima ? acima->widget() : nullptr; codigo && qobject_cast<TDBEdit *>(codigo)) {
        auto *linha = new QWidget(codigo->parentWidget());
        auto *l = new QHBoxLayout(linha);
        l->setContentsMargins(0, 0, 0, 0);
        // replaceWidget hands the old layout item to the caller, hence the delete. The editor
        // itself is not destroyed and moves into the new row widget below.
        delete f->replaceWidget(codigo, linha);
        codigo->setParent(linha);
        l->addWidget(codigo);
        l->addWidget(c, 1);
        // Changing a widget's parent hides it, so the editor has to be shown again.
        codigo->show();
        // The code takes the width of ten zeros plus 16 pixels, and the list, with stretch 1,
        // takes the rest of the row.
        codigo->setMaximumWidth(codigo->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 16);
        return c;
    }
    f->addRow(pRotulo, c);
    return c;
}

QWidget *novaPagina(QTabWidget *pAbas, const QString &pTitulo, const char *pNome)
{
    auto *p = new QWidget(pAbas);
    p->setObjectName(QLatin1String(pNome));
    pAbas->addTab(p, pTitulo);
    return p;
}

// Makes a quoted literal for a dataset filter, doubling inner quotes: D'A becomes 'D''A'. It works
// on a copy because replace changes the text in place.
QString aspas(const QString &t) { return QLatin1Char('\'') + QString(t).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

} // namespace

// Hands out the lookup module's own list, or null without the module. A filter set on it would
// also show in other forms using that list; narrowing needs vista.
TMemData *TApoioRegistro::lista(const char *pNome) const { return combos ? combos->Lista(QLatin1String(pNome)) : nullptr; }

// The form's own view of a list, created at the first request and reused afterwards, so a filter
// set on it is still there at the next call. It is null when there is no lookup module, so a
// non-null result also means that combos can be used.
TMemData *TApoioRegistro::vista(const char *pNome)
{
    const QString nome = QLatin1String(pNome);
    std::unique_ptr<TMemData> &v = vistas[nome];
    if (!v && combos)
        v = combos->VistaPropria(nome);
    return v.get();
}

// A result of 0 or more means that a referring row was found in the open period; a negative one
// means none.
bool TApoioRegistro::referenciado(std::span<const registros::TReferencia> pPares, const QString &pCodigo) const
{
    return registros::primeiraReferencia(dm.sqlCon, pPares, pCodigo, dm.MovimentoAberto()) >= 0;
}

// --- Natures of operation -------------------------------------------------------------------------

TfrmNaturezaOperacao::TfrmNaturezaOperacao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), m_apoio{pDM, pCombos}
{
    setObjectName(QStringLiteral("frmNaturezaOperacao"));
    setWindowTitle(QStringLiteral("Natureza Operação"));
    dbeCodigo = editor(TshDados, &DtsGenerico, QStringLiteral("Código Próprio"), "T115_COD_NAT");
    dbeDescricao = editor(TshDados, &DtsGenerico, QStringLiteral("Descrição da Natureza"), "T115_DESCR_NAT");
    // The list itself is assigned in showEvent, because it depends on how the form was opened.
    dlcClasse = lookup(TshDados, &DtsGenerico, QStringLiteral("Classe da Operação"), "T115_COP");
}

void TfrmNaturezaOperacao::atualizaIncrementoNatureza(TDM &pDM, int pCodigo)
{
    registros::atualizaIncrementoNatureza(pDM.sqlCon, pDM.GeradorChaves(), pDM.MovimentoAberto(), pCodigo);
}

void TfrmNaturezaOperacao::showEvent(QShowEvent *e)
{
    TFrmGenFormManEdit::showEvent(e);
    // Opened to pick a code, the form shows the natures of the caller's direction only.
    const int tag = property("Tag").toInt();
    // Tag 1 picks the list of exits and 2 that of entries. Other values, including an unset
    // property, which reads as 0, pick the full list.
    TMemData *classes = m_apoio.vista(tag == 1 ? "mdtNOPICMSCFOPSaidas" : tag == 2 ? "mdtNOPICMSCFOPEntradas" : "mdtNOPICMSCFOPall");
    TDataSet *ds = DataSetEditado();
    QString filtro;
    if (tag == 1)
        filtro = QStringLiteral("T115_COP like ") + aspas(QStringLiteral("S%"));
    else if (tag == 2)
        filtro = QStringLiteral("T115_COP like ") + aspas(QStringLiteral("E%"));
    else if (ListaFiltro() && !ListaFiltro()->isEmpty()) {
        // Only the first value of the caller's filter is used, and it narrows both the class list
        // and the rows: a value S01 gives T115_COP = 'S01'. Tags 1 and 2 take precedence over it.
        const QString valor = ListaFiltro()->first();
        if (classes && m_apoio.combos)
            m_apoio.combos->FiltrarCodigoMDataSet(*classes, QStringLiteral("CODIGOALFA"), valor);
        filtro = QStringLiteral("T115_COP = ") + aspas(valor);
    }
    if (classes)
        dlcClasse->setLista(classes, QStringLiteral("CODIGOALFA"), QStringLiteral("DESCRICAO"));
    if (!ds)
        return;
    if (!filtro.isEmpty()) {
        // The dataset is shared, so its filter is saved before being replaced and put back by
        // closeEvent. When no filter is needed, m_filtrou is not set here and closing has nothing
        // to restore.
        m_filtroAnterior = ds->Filter();
        m_filtradoAnterior = ds->Filtered();
        m_filtrou = true;
        ds->setFilter(filtro);
        ds->setFiltered(true);
    }
    // Reopened whether or not a filter was set, so the form starts from freshly opened rows.
    ds->Close();
    ds->Open();
}

void TfrmNaturezaOperacao::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEdit::closeEvent(e);
    // A refused close leaves the form in use, and its filter must stay.
    if (!e->isAccepted())
        return;
    // The shared dataset is left as the other forms expect it (the class list is the form's own).
    if (TDataSet *ds = DataSetEditado(); ds && m_filtrou) {
        ds->setFilter(m_filtroAnterior);
        ds->setFiltered(m_filtradoAnterior);
        // Cleared so that another close does not restore the saved filter a second time.
        m_filtrou = false;
    }
}

void TfrmNaturezaOperacao::NavItemNovoClick()
{
    TFrmGenFormManEdit::NavItemNovoClick();
    // A new row has no earlier code; the empty text switches off the code-change check on
    // confirming.
    m_codigoAnterior.clear();
    TDataSet *ds = DataSetEditado();
    if (!ds || ds->State() != TDataSetState::dsInsert)
        return;
    const int m = m_apoio.dm.MovimentoAberto();
    // The code is drawn from the period's own counter when the insertion starts, not when it is
    // confirmed. It is only a proposal while the editor is enabled, as the user can type over it.
    const int codigo = m_apoio.dm.GeradorChaves().NextID(registros::contadorNatureza(m), registros::kCampoNatureza);
    ds->FieldByName(registros::kCampoNatureza).setAsString(QString::number(codigo));
    if (dbeCodigo->isEnabled())
        dbeCodigo->setFocus();
}

void TfrmNaturezaOperacao::NavItemAlterarClick()
{
    TFrmGenFormManEdit::NavItemAlterarClick();
    // Read as the edit starts, before the user can type; after that, the field no longer holds the
    // code that documents refer to.
    m_codigoAnterior = textoCampo(DataSetEditado(), registros::kCampoNatureza);
    if (dbeCodigo->isEnabled())
        dbeCodigo->setFocus();
}

void TfrmNaturezaOperacao::NavItemConfirmarClick()
{
    const QString atual = textoCampo(DataSetEditado(), registros::kCampoNatureza);
    // The old code is looked up, not the new one: changing 12 to 15 is refused while a document
    // refers to 12. New rows have no old code and pass. On refusal the edit stays open, so the
    // code can be restored.
    if (!m_codigoAnterior.isEmpty() && m_codigoAnterior != atual &&
        m_apoio.referenciado(registros::referenciasNatureza(), m_codigoAnterior)) {
        MessageBox(this,
                   QStringLiteral("Existem documentos fazendo referência a esta Natureza de Operação. Não é permitido alterar o "
                                  "código da Natureza."),
                   QStringLiteral("Alteração não permitida"), TIconeMensagem::Erro);
        return;
    }
    TFrmGenFormManEdit::NavItemConfirmarClick();
    // When the base left the row in editing, the old code is kept for the next attempt.
    if (!emEdicao(DataSetEditado()))
        m_codigoAnterior.clear();
}

void TfrmNaturezaOperacao::NavItemExcluirClick()
{
    const QString codigo = textoCampo(DataSetEditado(), registros::kCampoNatureza);
    // Has to come before the base call, which does the deletion.
    if (m_apoio.referenciado(registros::referenciasNatureza(), codigo)) {
        MessageBox(this, QStringLiteral("Existem documentos fazendo referência a esta Natureza de Operação"),
                   QStringLiteral("Exclusão não permitida"), TIconeMensagem::Erro);
        return;
    }
    TFrmGenFormManEdit::NavItemExcluirClick();
}

// --- Accountant -----------------------------------------------------------------------------------

TfrmContabilista::TfrmContabilista(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), m_apoio{pDM, pCombos}
{
    setObjectName(QStringLiteral("frmContabilista"));
    setWindowTitle(QStringLiteral("Identificação do Contador"));
    TDataSource *f = &DtsGenerico;
    dbeNome = editor(TshDados, f, QStringLiteral("Nome"), "T108_NOME");
    dlcCodAssin = lookup(TshDados, f, QStringLiteral("Código do Assinante (Função)"), "T108_COD_ASSIN");
    dbeCNPJ = editor(TshDados, f, QStringLiteral("CNPJ"), "T108_CNPJ");
    dbeCPF = editor(TshDados, f, QStringLiteral("CPF"), "T108_CPF");
    dbeCRC = editor(TshDados, f, QStringLiteral("CRC"), "T108_CRC");
    dbeEmail = editor(TshDados, f, QStringLiteral("E-mail"), "T108_EMAIL");
    // The address page must exist before its editors, which are laid out in a panel of their own
    // on it.
    TshEndereco = novaPagina(PgcPage, QStringLiteral("Endereço"), "TshEndereco");
    dbeEnd = editor(TshEndereco, f, QStringLiteral("Endereço"), "T108_END");
    dbeNum = editor(TshEndereco, f, QStringLiteral("Número"), "T108_NUM");
    dbeCompl = editor(TshEndereco, f, QStringLiteral("Complemento"), "T108_COMPL");
    dbeBairro = editor(TshEndereco, f, QStringLiteral("Bairro"), "T108_BAIRRO");
    dbeCEP = editor(TshEndereco, f, QStringLiteral("CEP"), "T108_CEP");
    dbeCEPCP = editor(TshEndereco, f, QStringLiteral("CEP Caixa Postal"), "T108_CEP_CP");
    dbeCEP->setMaxLength(8);
    dbeCEPCP->setMaxLength(8);
    dbeCP = editor(TshEndereco, f, QStringLiteral("Caixa Postal"), "T108_CP");
    dbeFone = editor(TshEndereco, f, QStringLiteral("Telefone"), "T108_FONE");
    dbeFax = editor(TshEndereco, f, QStringLiteral("Fax"), "T108_FAX");
    dlcUF = lookup(TshEndereco, f, QStringLiteral("UF"), "T108_UF");
    dbeCodMun = editor(TshEndereco, f, QStringLiteral("Município"), "T108_COD_MUN");
    // Every UF while the form lives.
    if (TMemData *uf = m_apoio.lista("mdtUF"))
        dlcUF->setLista(uf, QStringLiteral("CODIGOALFA"), QStringLiteral("DESCRICAO"));
    // Both lists here are the shared ones, used whole, so the form sets no filter on them.
    if (TMemData *funcoes = m_apoio.lista("mdtDescricao_Funcao"))
        dlcCodAssin->setLista(funcoes, QStringLiteral("CODIGONUMERICO"), QStringLiteral("DESCRICAO"));
    // The CRC is watched for its check on leaving; the e-mail and fax editors are watched to
    // report how the focus left them.
    dbeCRC->installEventFilter(this);
    dbeEmail->installEventFilter(this);
    dbeFax->installEventFilter(this);
}

void TfrmContabilista::NavItemNovoClick()
{
    TFrmGenFormManEdit::NavItemNovoClick();
    // The default is written only if the base really started an insertion; otherwise the dataset
    // would not be open for writing.
    TDataSet *ds = DataSetEditado();
    if (ds && ds->State() == TDataSetState::dsInsert)
        ds->FieldByName(QStringLiteral("T108_COD_ASSIN")).setAsInteger(900);
}

// Accepts an empty CRC, or one whose first two characters are a UF of the list other than "EX":
// "SP123456" passes and "EX123456" does not. The comparison is exact, so upper and lower case
// differ, and a leading space counts as the first character.
bool TfrmContabilista::dbeCRCExit()
{
    const QString crc = dbeCRC->text();
    if (crc.trimmed().isEmpty())
        return true;
    const QString uf = crc.left(2);
    bool conhecida = false;
    // Without an active list no UF is known, and a filled CRC is refused. The walk moves the
    // current row of the shared list and stops soon after a match.
    if (TMemData *lista = m_apoio.lista("mdtUF"); lista && lista->Active())
        for (lista->First(); !lista->Eof() && !conhecida; lista->Next())
            conhecida = lista->FieldByName(QStringLiteral("CODIGOALFA")).AsString().trimmed() == uf;
    // "EX" is refused even when the list contains it.
    if (uf != QLatin1String("EX") && conhecida)
        return true;
    MessageBox(this, QStringLiteral("CRC inválido!"), QStringLiteral("Erro"), TIconeMensagem::Erro);
    // The focus goes back to the CRC, since eventFilter ignores the returned value.
    dbeCRC->setFocus();
    return false;
}

bool TfrmContabilista::eventFilter(QObject *o, QEvent *e)
{
    // Leaving the e-mail or fax with Tab passes 9, the code of the Tab character; a mouse click or
    // Shift+Tab passes 0. The cast is valid because a FocusOut event is a QFocusEvent.
    if (e->type() == QEvent::FocusOut) {
        if (o == dbeCRC)
            dbeCRCExit();
        else if (o == dbeEmail || o == dbeFax)
            Edicao.OnExitNextPage(static_cast<QFocusEvent *>(e)->reason() == Qt::TabFocusReason ? 9 : 0);
    }
    return TFrmGenFormManEdit::eventFilter(o, e);
}

// --- Centralised bookkeeping -------------------------------------------------------------------------

TfrmEscrituracaoCentralizada::TfrmEscrituracaoCentralizada(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), m_apoio{pDM, pCombos}
{
    setObjectName(QStringLiteral("frmEscrituracaoCentralizada"));
    setWindowTitle(QStringLiteral("Escrituração Centralizada"));
    TDataSource *f = &DtsGenerico;
    dbeIndCentr = editor(TshDados, f, QStringLiteral("Centralização de Escrituração"), "T106_IND_CENTR");
    dbeCNPJ = editor(TshDados, f, QStringLiteral("CNPJ"), "T106_CNPJ");
    dbeUF = editor(TshDados, f, QStringLiteral("UF"), "T106_UF");
    dlcUF = lookup(TshDados, f, QString(), "T106_UF");
    // Replaces the name made from the column, which would be "dlcT106_UF".
    dlcUF->setObjectName(QStringLiteral("dlcUF"));
    dbeIE = editor(TshDados, f, QStringLiteral("IE"), "T106_IE");
    dlcMunicipio = lookup(TshDados, f, QStringLiteral("Município"), "T106_COD_MUN");
    dbeIM = editor(TshDados, f, QStringLiteral("IM"), "T106_IM");
    dbeNIRE = editor(TshDados, f, QStringLiteral("Identificação na Junta Comercial"), "T106_NIRE");
    if (TMemData *uf = m_apoio.lista("mdtUF"))
        dlcUF->setLista(uf, QStringLiteral("CODIGOALFA"), QStringLiteral("DESCRICAO"));
    // A private view, because dbeUFExit narrows it by UF; the UF list above stays whole and can be
    // the shared one.
    if (TMemData *mun = m_apoio.vista("mdtMunicipio"))
        dlcMunicipio->setLista(mun, QStringLiteral("CODMUNICIPIO"), QStringLiteral("DESCRICAO"));
    // Both are watched because the UF can be changed through either the code or the list.
    dbeUF->installEventFilter(this);
    dlcUF->installEventFilter(this);
}

void TfrmEscrituracaoCentralizada::dbeUFExit()
{
    // The UF is read from the code editor even when the list was the one left, since both are
    // bound to T106_UF. Only the choices are narrowed: the municipality already stored in the row
    // is not changed here. A non-null view also guarantees that combos is set.
    TMemData *mun = m_apoio.vista("mdtMunicipio");
    if (!mun)
        return;
    m_apoio.combos->FiltrarCodigoMDataSet(*mun, QStringLiteral("UF"), dbeUF->text().trimmed());
    dlcMunicipio->setLista(mun, QStringLiteral("CODMUNICIPIO"), QStringLiteral("DESCRICAO"));
}

bool TfrmEscrituracaoCentralizada::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::FocusOut && (o == dbeUF || o == dlcUF))
        dbeUFExit();
    return TFrmGenFormManEdit::eventFilter(o, e);
}

// --- Fiscal benefits ---------------------------------------------------------------------------------

TfrmBeneficioFiscal::TfrmBeneficioFiscal(TDM &, TDMCombos *, QWidget *pPai) : TFrmGenFormManEdit(pPai)
{
    setObjectName(QStringLiteral("frmBeneficioFiscal"));
    setWindowTitle(QStringLiteral("Benefício Fiscal"));
    // Both codes are plain text without a lookup or a reference check, so the constructor does not
    // name its data module and list parameters. It accepts them to fit the same factory signature
    // as the other forms.
    dbeCodBfICMS = editor(TshDados, &DtsGenerico, QStringLiteral("Benefício Fiscal ICMS"), "T107_COD_BF_ICMS");
    dbeCodBfISS = editor(TshDados, &DtsGenerico, QStringLiteral("Benefício Fiscal ISS"), "T107_COD_BF_ISS");
}

// --- Items ---------------------------------------------------------------------------------------------

TfrmProduto::TfrmProduto(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEditOBS(pPai), m_apoio{pDM, pCombos}
{
    setObjectName(QStringLiteral("frmProduto"));
    setWindowTitle(QStringLiteral("Identificação de Item"));
    TDataSource *f = &DtsGenerico;
    dbeCodItem = editor(TshDados, f, QStringLiteral("Cód. item"), "T112_COD_ITEM");
    dbeDescrItem = editor(TshDados, f, QStringLiteral("Item"), "T112_DESCR_ITEM");
    dbeCodGen = editor(TshDados, f, QStringLiteral("Cód. gen."), "T112_COD_GEN");
    dbeCodGen->setMaxLength(2);
    // Has no caption, so it sits beside the genre code. Its entries are assigned in showEvent,
    // because they depend on the catalogue entry the form was opened from.
    dlcCodGen = lookup(TshDados, f, QString(), "T112_COD_GEN");
    dlcCodGen->setObjectName(QStringLiteral("dlcCodGen"));
    dbeCodLst = editor(TshDados, f, QStringLiteral("Cód. serv."), "T112_COD_LST");
    dlcCodLst = lookup(TshDados, f, QString(), "T112_COD_LST");
    dlcCodLst->setObjectName(QStringLiteral("dlcCodLst"));
    TshANP = novaPagina(PgcPage, QStringLiteral("Correlação com a ANP"), "TshANP");
    dbeCodItemANP = editor(TshANP, f, QStringLiteral("Código ANP"), "T112_COD_ITEM_ANP");
    dbeDtIni = editor(TshANP, f, QStringLiteral("Data inicial"), "T112_DT_INI", TTipoEditor::data);
    dbeDtFin = editor(TshANP, f, QStringLiteral("Data final"), "T112_DT_FIN", TTipoEditor::data);
    if (TMemData *servicos = m_apoio.lista("mdtCodigoServico"))
        dlcCodLst->setLista(servicos, QStringLiteral("CODIGONUMERICO"), QStringLiteral("DESCRICAO"));
    // textChanged also fires when another row is shown, so the service editors follow the
    // displayed row and not only typing.
    connect(dbeCodGen, &QLineEdit::textChanged, this, [this] { dbeCodGenChange(); });
}

void TfrmProduto::showEvent(QShowEvent *e)
{
    // Fuels (entry 69) are of genres 22 and 27 only.
    if (TMemData *generos = m_apoio.vista("mdtGeneroItemMercadoriaServico")) {
        // Entry 69 gets a filter made of single rows: old marks are dropped, the list is walked,
        // rows with genre 22 or 27 are marked, and the filter is switched on at the end. Genre 21,
        // for example, is never marked and disappears. Other entries show the whole list.
        if (Configuracoes() && Configuracoes()->IDFormulario == 69) {
            generos->LimparFiltroProgramado();
            generos->setProgramado(true);
            for (generos->First(); !generos->Eof(); generos->Next()) {
                const int g = generos->FieldByName(QStringLiteral("CODIGONUMERICO")).AsInteger();
                if (g == 22 || g == 27)
                    generos->AdicionaRegistro(generos->RecIdCorrente());
            }
            generos->setFiltered(true);
        } else
            m_apoio.combos->RetirarFiltroMDataSet(*generos);
        // The combo gets the list after the filter is settled and before the base shows the form.
        dlcCodGen->setLista(generos, QStringLiteral("CODIGONUMERICO"), QStringLiteral("DESCRICAO"));
    }
    TFrmGenFormManEditOBS::showEvent(e);
    const TDadosMovimento *mov = m_apoio.dm.ContextoAplicacao() ? &m_apoio.dm.ContextoAplicacao()->DadosMovimento() : nullptr;
    // The ANP page appears only for a period whose Obrigatoriedade is 'M'; without an application
    // context it stays hidden.
    PgcPage->setTabVisible(PgcPage->indexOf(TshANP), mov && mov->Obrigatoriedade == QLatin1Char('M'));
    if (TDataSet *ds = DataSetEditado()) {
        ds->Close();
        ds->Open();
    }
}

void TfrmProduto::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEditOBS::closeEvent(e);
    // Waits for an accepted close, so the item list is refreshed once on leaving and not after
    // each confirmed row.
    if (!e->isAccepted() || !m_apoio.combos)
        return;
    m_apoio.combos->atualizaComboProduto();
}

void TfrmProduto::dbeCodGenChange()
{
    // Only the exact text "0" opens the service code. Typing "05" opens it at the first digit and,
    // at the second, closes it again and empties it. An empty genre also keeps it closed.
    const bool servico = dbeCodGen->text().trimmed() == QLatin1String("0");
    if (!servico) {
        TDataSet *ds = DataSetEditado();
        // The column is emptied only in editing, because this also runs when a row is merely
        // displayed; the two editors below are emptied in both cases.
        if (emEdicao(ds) && ds->FindField(QStringLiteral("T112_COD_LST")))
            ds->FieldByName(QStringLiteral("T112_COD_LST")).Clear();
        dbeCodLst->clear();
        dlcCodLst->setCurrentIndex(-1);
    }
    dbeCodLst->setEnabled(servico);
    dlcCodLst->setEnabled(servico);
}

void TfrmProduto::NavItemNovoClick()
{
    TFrmGenFormManEditOBS::NavItemNovoClick();
    // Set directly because textChanged does not fire when the genre text was already empty, and
    // the service editors could then keep the state of the previous row.
    dbeCodLst->setEnabled(false);
    dlcCodLst->setEnabled(false);
    m_codigoAnterior.clear();
}

void TfrmProduto::NavItemAlterarClick()
{
    TFrmGenFormManEditOBS::NavItemAlterarClick();
    m_codigoAnterior = textoCampo(DataSetEditado(), QStringLiteral("T112_COD_ITEM"));
}

void TfrmProduto::NavItemConfirmarClick()
{
    const QString atual = textoCampo(DataSetEditado(), QStringLiteral("T112_COD_ITEM"));
    // As with natures, the old code is the one looked up, and a refusal leaves the edit open. Rows
    // keeping their code, and new rows, skip the search.
    if (!m_codigoAnterior.isEmpty() && m_codigoAnterior != atual &&
        m_apoio.referenciado(registros::referenciasProduto(), m_codigoAnterior)) {
        MessageBox(this,
                   QStringLiteral("Existem documentos fazendo referência a este produto. Não é permitido alterar o código do "
                                  "produto."),
                   QStringLiteral("Alteração não permitida"), TIconeMensagem::Erro);
        return;
    }
    TFrmGenFormManEditOBS::NavItemConfirmarClick();
    // Still in editing means that the row was not confirmed, so the old code is kept and the ANP
    // lookup is left alone.
    if (emEdicao(DataSetEditado()))
        return;
    m_codigoAnterior.clear();
    // The item/ANP-code lookup follows the confirmed row.
    if (m_apoio.combos) {
        TClientDataSet &anp = m_apoio.combos->cdsCodANPProd();
        anp.Close();
        anp.Open();
    }
}

void TfrmProduto::NavItemExcluirClick()
{
    const QString codigo = textoCampo(DataSetEditado(), QStringLiteral("T112_COD_ITEM"));
    // Checked before the base call, which does the deletion.
    if (m_apoio.referenciado(registros::referenciasProduto(), codigo)) {
        MessageBox(this, QStringLiteral("Existem documentos fazendo referência a este produto"),
                   QStringLiteral("Exclusão não permitida"), TIconeMensagem::Erro);
        return;
    }
    TFrmGenFormManEditOBS::NavItemExcluirClick();
}

// --- Previous codes and components ----------------------------------------------------------------------

TFrmPeriodoDatas::TFrmPeriodoDatas(QWidget *pPai) : TFrmGenFormManEdit(pPai) {}

// Refuses only a complete range in the wrong order: an empty or incomplete date on either side
// passes, and so do equal dates.
bool TFrmPeriodoDatas::dbeDataFinalExit()
{
    // A null editor, or a text not in the form dd/MM/yyyy, gives an invalid date. The values are
    // compared as dates, not as text: 31/01/2024 to 01/02/2024 is in order, although "01" sorts
    // before "31".
    const auto data = [](const TDBEdit *e) {
        const QString t = e ? e->text().trimmed() : QString();
        return QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    };
    const QDate inicio = data(dbeDataInicial), fim = data(dbeDataFinal);
    if (!inicio.isValid() || !fim.isValid() || inicio <= fim)
        return true;
    MessageBox(this, QStringLiteral("Data final menor doque a inicial!"), QStringLiteral("Erro"), TIconeMensagem::Erro);
    dbeDataFinal->setFocus();
    return false;
}

bool TFrmPeriodoDatas::eventFilter(QObject *o, QEvent *e)
{
    // This class creates no editors itself. The pointer is set by the derived constructors, and
    // the test covers a form that has none.
    if (e->type() == QEvent::FocusOut && o == dbeDataFinal && dbeDataFinal)
        dbeDataFinalExit();
    return TFrmGenFormManEdit::eventFilter(o, e);
}

TFrmProdutoAnterior::TFrmProdutoAnterior(QWidget *pPai) : TFrmPeriodoDatas(pPai)
{
    setObjectName(QStringLiteral("FrmProdutoAnterior"));
    setWindowTitle(QStringLiteral("Código Anterior do Item"));
    TDataSource *f = &DtsGenerico;
    dbeCodItemAnt = editor(TshDados, f, QStringLiteral("Cód. ant."), "T113_COD_ITEM_ANT");
    dbeDescrItemAnt = editor(TshDados, f, QStringLiteral("Item anterior"), "T113_DESCR_ITEM_ANT");
    // These two assign the editors inherited from TFrmPeriodoDatas, which the range check reads.
    dbeDataInicial = editor(TshDados, f, QStringLiteral("Data inicial"), "T113_DT_INI", TTipoEditor::data);
    dbeDataFinal = editor(TshDados, f, QStringLiteral("Data final"), "T113_DT_FIN", TTipoEditor::data);
    // Has to be installed here, since the base constructor runs before this editor exists.
    dbeDataFinal->installEventFilter(this);
}

TFrmProdutoComponente::TFrmProdutoComponente(QWidget *pPai) : TFrmPeriodoDatas(pPai)
{
    setObjectName(QStringLiteral("FrmProdutoComponente"));
    setWindowTitle(QStringLiteral(" Item Composto - Relação Insumo/Produto"));
    TDataSource *f = &DtsGenerico;
    dbeCodItemComp = editor(TshDados, f, QStringLiteral("Cód. item componente"), "T114_COD_ITEM_COMP");
    dbeQtdComp = editor(TshDados, f, QStringLiteral("Quantidade"), "T114_QTD_COMP");
    dbeUnidItem = editor(TshDados, f, QStringLiteral("Unidade do item"), "T114_UNID_ITEM");
    dbeUnidComp = editor(TshDados, f, QStringLiteral("Unidade do componente"), "T114_UNID_COMP");
    dbeIndAlt = editor(TshDados, f, QStringLiteral("Alteração (tipo)"), "T114_IND_ALT");
    dbeTxAlt = editor(TshDados, f, QStringLiteral("Taxa (alíq. %)"), "T114_TX_ALT");
    // The validity columns of the component go into the same inherited pair, so this form gets the
    // range check without code of its own.
    dbeDataInicial = editor(TshDados, f, QStringLiteral("Data inicial"), "T114_DT_INI_COMP", TTipoEditor::data);
    dbeDataFinal = editor(TshDados, f, QStringLiteral("Data final"), "T114_DT_FIN_COMP", TTipoEditor::data);
    dbeDataFinal->installEventFilter(this);
}

// --- Catalogue ---------------------------------------------------------------------------------------------

void registraFormsRegistrosPeriodo(TColecaoForms &pColecao)
{
    using TFabrica = std::function<QWidget *(TDM &, TDMCombos *)>;
    // The text is the key under which the catalogue knows the class. All factories share one
    // signature; the two forms without lists or reference checks ignore the arguments. The widgets
    // are created without a parent, so whoever calls a factory has to take ownership. The
    // participant form gets no maintenance module here and creates its own.
    const std::pair<const char *, TFabrica> formas[] = {
        {"TfrmNaturezaOperacao", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmNaturezaOperacao(d, c); }},
        {"TfrmContabilista", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmContabilista(d, c); }},
        {"TfrmEscrituracaoCentralizada", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmEscrituracaoCentralizada(d, c); }},
        {"TfrmBeneficioFiscal", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmBeneficioFiscal(d, c); }},
        {"TfrmProduto", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmProduto(d, c); }},
        {"TFrmProdutoAnterior", [](TDM &, TDMCombos *) -> QWidget * { return new TFrmProdutoAnterior; }},
        {"TFrmProdutoComponente", [](TDM &, TDMCombos *) -> QWidget * { return new TFrmProdutoComponente; }},
        {"TFrmParticipante", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmParticipante(d, c); }},
    };
    for (const auto &[classe, fabrica] : formas)
        pColecao.registraClasseDM(QLatin1String(classe), fabrica);
}

} // namespace tavir
