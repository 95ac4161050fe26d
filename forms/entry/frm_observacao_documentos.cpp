/*
 * Builds three entry forms for the documents an observation refers to, placing editors and lookups
 * on the data page and binding them to columns prefixed T118_, T119_ or T120_. The first two share
 * a base that narrows the municipality list to the UF and checks the row's municipality against
 * it. The lookup lists are shared with other forms, so a form registers the ones it changes in its
 * constructor and puts them back on an accepted close and again in its destructor. Work for the
 * first show is guarded by m_mostrado, and the order between that flag and the base's showEvent
 * matters.
 */
#include "forms/entry/frm_observacao_documentos.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/editores_lancamento.h"

#include <QCloseEvent>

namespace tavir {

namespace {

// Both names are used to register a list and later to fetch it, so registering and fetching must
// go on using the same text.
const QString kMunicipios = QStringLiteral("mdtMunicipio");
const QString kModelos = QStringLiteral("mdtEspeciesDocumentosFiscaisIcms");

// The cast is unchecked: the page must already have a box layout. The stretch takes the spare room
// after the editors, which is why the constructors call this once the last editor is placed.
void fechaPagina(QWidget *pPagina) { static_cast<QBoxLayout *>(pPagina->layout())->addStretch(1); }

} // namespace

// --- UF and municipality ------------------------------------------------------------------------

TFrmObservacaoComUF::TFrmObservacaoComUF(TDM &pDM, TDMCombos *pCombos, const char *pPrefixo, registros::TUFVazia pVazia, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos), m_prefixo(QLatin1String(pPrefixo)), m_vazia(pVazia)
{
    // The municipality list goes back, when the form goes, to what it was at its creation.
    Padrao.registraLista(kMunicipios);
}

// Covers a form destroyed without an accepted close. After an accepted close this is a second
// call, so restauraListas must bear being repeated.
TFrmObservacaoComUF::~TFrmObservacaoComUF()
{
    Padrao.restauraListas();
}

// Called from the derived constructors, when the base has already stored the prefix: with "T118_",
// campo("UF") gives "T118_UF". UF and municipality each get a typed editor and a lookup bound to
// the same column, so both controls work on one value.
void TFrmObservacaoComUF::poeUFMunicipio(int pLinha, const QString &pRotuloUF)
{
    using entrada::TPosicao;
    dbeUF = entrada::editor(TshDados, &DtsGenerico, TPosicao{pLinha, 0}, pRotuloUF, QStringLiteral("dbeUF"), campo("UF"));
    dbeUF->setMaxLength(2);
    dlcUF = entrada::lookup(TshDados, &DtsGenerico, TPosicao{pLinha, 1}, QString(), QStringLiteral("dlcUF"), campo("UF"));
    dbeCOD_MUN = entrada::editor(TshDados, &DtsGenerico, TPosicao{pLinha, 2}, QStringLiteral("Município"), QStringLiteral("dbeCOD_MUN"),
                                 campo("COD_MUN"));
    dlcCOD_MUN = entrada::lookup(TshDados, &DtsGenerico, TPosicao{pLinha, 3}, QString(), QStringLiteral("dlcCOD_MUN"), campo("COD_MUN"));
    Padrao.ligaLookup(dlcUF, QStringLiteral("LookUpUF"));
    Padrao.ligaLookup(dlcCOD_MUN, QStringLiteral("LookUpMunicipio"));
    // editingFinished comes on Enter or when the focus leaves; activated comes from a choice by
    // the user and not from a change made in code. Moving to another row therefore does not reach
    // UFExit through the lookup.
    connect(dbeUF, &QLineEdit::editingFinished, this, [this] { UFExit(); });
    connect(dlcUF, &QComboBox::activated, this, [this](int) { UFExit(); });
}

// Narrows the municipality list by the UF, links the lookup to it again and then checks the row's
// municipality. Does nothing without the list or an open dataset, so it can be called from
// showEvent before a row is there.
void TFrmObservacaoComUF::UFExit()
{
    TMemData *municipios = Padrao.lista(kMunicipios);
    TDataSet *ds = DataSetEditado();
    if (!municipios || !ds || !ds->Active())
        return;
    // The UF comes from the editor's text and not from the field. A form that never called
    // poeUFMunicipio has no editor and counts as having an empty UF.
    const QString uf = dbeUF ? dbeUF->text().trimmed() : QString();
    const bool restrita = registros::restringeMunicipios(*municipios, uf, m_vazia);
    // Linked again after the list has changed, whatever restringeMunicipios answered. The
    // municipality check below is skipped when that answer was false.
    Padrao.ligaLookup(dlcCOD_MUN, QStringLiteral("LookUpMunicipio"));
    if (restrita)
        registros::confereMunicipio(*ds, campo("UF"), campo("COD_MUN"), UFAnt);
}

// Notes the row's UF when an edit or insertion begins, giving UFExit the value to compare with.
// Without it, a UF left over from an earlier row could pass for this row's previous one.
void TFrmObservacaoComUF::dtsGenericoStateChange()
{
    TFrmGenFormManEdit::dtsGenericoStateChange();
    if (Padrao.editando())
        UFAnt = Padrao.texto(campo("UF"));
}

void TFrmObservacaoComUF::showEvent(QShowEvent *e)
{
    TFrmGenFormManEdit::showEvent(e);
    // State 9 returns before the flag is set, so a later show still gets its first-time step.
    if (m_mostrado || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    UFExit();
}

// The base decides first whether the form may close. If it refuses, the form stays on screen and
// still needs its narrowed list, so the lists go back only after acceptance.
void TFrmObservacaoComUF::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEdit::closeEvent(e);
    if (e->isAccepted())
        Padrao.restauraListas();
}

// --- Collection document ------------------------------------------------------------------------

TFrmObservacaoDocArrecadacao::TFrmObservacaoDocArrecadacao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmObservacaoComUF(pDM, pCombos, "T118_", registros::TUFVazia::todos, pPai)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("FrmObservacaoDocArrecadacao"));
    setWindowTitle(QStringLiteral("Informações"));
    resize(860, 520);
    dbeIND_DA = entrada::editor(TshDados, &DtsGenerico, TPosicao{0, 0}, QStringLiteral("Arrecadação (tipo)"), QStringLiteral("dbeIND_DA"),
                                campo("IND_DA"));
    dlcIND_DA = entrada::lookup(TshDados, &DtsGenerico, TPosicao{0, 1}, QString(), QStringLiteral("dlcIND_DA"), campo("IND_DA"), 3);
    // This assignment starts Campos and the one below appends to it, so the complement comes
    // before the period and the amounts.
    Campos = entrada::editores(TshDados, &DtsGenerico, {{"T118_DESCR_DA", "Complemento"}}, 1, 1);
    poeUFMunicipio(2, QStringLiteral("UF (destino)"));
    Campos += entrada::editores(TshDados, &DtsGenerico,
                                {{"T118_PER_REF", "Período"},
                                 {"T118_NUM_DA", "Núm. DAE"},
                                 {"T118_VL_DA", "Vl. DAE"},
                                 {"T118_DT_VCTO", "Dt. vcto."},
                                 {"T118_VL_MOR", "Vl. mora"},
                                 {"T118_VL_JRS", "Vl. juros"},
                                 {"T118_VL_MUL", "Vl. multa"},
                                 {"T118_VL_DESC", "Vl. descto."},
                                 {"T118_VL_PGTO", "Vl. pgto."},
                                 {"T118_DT_PGTO", "Dt. pgto."},
                                 {"T118_AUT_BCO", "Aut. banco"}},
                                3, 4);
    fechaPagina(TshDados);
    Padrao.ligaLookup(dlcIND_DA, QStringLiteral("LookUpInd_Doc_Arrecadacao"));
}

// --- Fiscal document ----------------------------------------------------------------------------

TFrmObservacaoDocFiscal::TFrmObservacaoDocFiscal(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmObservacaoComUF(pDM, pCombos, "T119_", registros::TUFVazia::nenhum, pPai)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("FrmObservacaoDocFiscal"));
    setWindowTitle(QStringLiteral("Documento Fiscal Referenciado"));
    resize(900, 560);
    TDataSource *f = &DtsGenerico;
    dlcIND_OPER = entrada::lookup(TshDados, f, TPosicao{0, 0}, QStringLiteral("Operação"), QStringLiteral("dlcIND_OPER"), campo("IND_OPER"));
    dlcIND_EMIT = entrada::lookup(TshDados, f, TPosicao{0, 1}, QStringLiteral("Emitente"), QStringLiteral("dlcIND_EMIT"), campo("IND_EMIT"));
    Campos = entrada::editores(TshDados, f,
                               {{"T119_CNPJ", "CNPJ"}, {"T119_CPF", "CPF"}, {"T119_IE", "Insc. estadual"}, {"T119_IM", "Insc. municipal"}},
                               1, 4);
    poeUFMunicipio(2, QStringLiteral("UF"));
    dlcCOD_MOD = entrada::lookup(TshDados, f, TPosicao{3, 0}, QStringLiteral("Documento"), QStringLiteral("dlcCOD_MOD"), campo("COD_MOD"));
    dlcCOD_SIT = entrada::lookup(TshDados, f, TPosicao{3, 1}, QStringLiteral("Situação"), QStringLiteral("dlcCOD_SIT"), campo("COD_SIT"));
    Campos += entrada::editores(TshDados, f,
                                {{"T119_SER", "Série"},
                                 {"T119_SUB", "Sub-série"},
                                 {"T119_CHV_NFE_CTE", "NF-e/CT-e (chave)"},
                                 {"T119_NUM_DOC", "Núm. doc."},
                                 {"T119_DT_DOC", "Dt. operação"},
                                 {"T119_VL_DOC", "Vl. operação"},
                                 {"T119_VL_ISS", "ISS"},
                                 {"T119_VL_RT", "ISS RT"},
                                 {"T119_VL_ICMS", "ICMS"},
                                 {"T119_VL_AT", "ICMS-AT"},
                                 {"T119_VL_ICMS_ST", "ICMS-ST"},
                                 {"T119_VL_IPI", "IPI"},
                                 {"T119_VOL", "Volume"}},
                                4, 4);
    fechaPagina(TshDados);
    Padrao.ligaLookup(dlcIND_OPER, QStringLiteral("LookUpInd_Oper_ES"));
    Padrao.ligaLookup(dlcIND_EMIT, QStringLiteral("LookUpIndEmitente"));
    Padrao.ligaLookup(dlcCOD_MOD, QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
    Padrao.ligaLookup(dlcCOD_SIT, QStringLiteral("LookUpSituacaoDocumento"));
    // showEvent lifts the filters of these three lists, so they are registered for restauraListas
    // to put back. The municipality list is already registered by the base constructor.
    for (const char *l : {"mdtSituacaoDocumento", "mdtIndEmitente", "mdtEspeciesDocumentosFiscaisIcms"})
        Padrao.registraLista(QLatin1String(l));
}

void TFrmObservacaoDocFiscal::showEvent(QShowEvent *e)
{
    // Must come before the base's showEvent, which sets m_mostrado; after that call the condition
    // would be false on the very first show.
    if (!m_mostrado && Padrao.combos())
        // Every situation, issuer and model, whatever another form left restricted.
        for (const char *l : {"mdtSituacaoDocumento", "mdtIndEmitente", "mdtEspeciesDocumentosFiscaisIcms"})
            if (TMemData *lista = Padrao.lista(QLatin1String(l)))
                Padrao.combos()->RetirarFiltroMDataSet(*lista);
    TFrmObservacaoComUF::showEvent(e);
}

// Turns blank text into null before the base saves the row: a CNPJ of three spaces trims to
// nothing and is cleared. A field that is already null is left untouched, and so is one with any
// other text, whose outer spaces are kept.
void TFrmObservacaoDocFiscal::NavItemConfirmarClick()
{
    TDataSet *ds = DataSetEditado();
    if (ds && ds->Active() && Padrao.editando())
        for (const char *c : {"CNPJ", "CPF"})
            if (TField *f = ds->FindField(campo(c)); f && !f->IsNull() && f->AsString().trimmed().isEmpty())
                f->Clear();
    TFrmObservacaoComUF::NavItemConfirmarClick();
}

// --- Fiscal coupon ------------------------------------------------------------------------------

TFrmObservacaoCupomFiscal::TFrmObservacaoCupomFiscal(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("FrmObservacaoCupomFiscal"));
    setWindowTitle(QStringLiteral("Cupom Fiscal Referenciado"));
    resize(760, 420);
    // This form does not derive from the UF base, so the T120_ prefix is written out in each
    // column name.
    dlcCOD_MOD = entrada::lookup(TshDados, &DtsGenerico, TPosicao{0, 0}, QStringLiteral("Documento"), QStringLiteral("dlcCOD_MOD"),
                                 QStringLiteral("T120_COD_MOD"), 2);
    Campos = entrada::editores(TshDados, &DtsGenerico,
                               {{"T120_ECF_FAB", "Núm. fab. ECF"},
                                {"T120_ECF_CX", "Núm. caixa"},
                                {"T120_CRO", "Reinício"},
                                {"T120_CRZ", "Redução Z"},
                                {"T120_NUM_DOC", "Núm. doc."},
                                {"T120_DT_DOC", "Dt. operação"},
                                {"T120_VL_DOC", "Vl. operação"},
                                {"T120_VL_ISS", "ISS"},
                                {"T120_VL_ICMS", "ICMS"}},
                               1, 3);
    fechaPagina(TshDados);
    Padrao.ligaLookup(dlcCOD_MOD, QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
    // Registered because showEvent may cut this list down to one model, which other forms must not
    // inherit.
    Padrao.registraLista(kModelos);
}

// As in the UF base, this catches a form destroyed without having been closed.
TFrmObservacaoCupomFiscal::~TFrmObservacaoCupomFiscal()
{
    Padrao.restauraListas();
}

void TFrmObservacaoCupomFiscal::showEvent(QShowEvent *e)
{
    // The restriction depends on the entry the form was opened for: under 23.04 the model list is
    // filtered, under another code it stays as it is.
    if (!m_mostrado && Padrao.combos() && Padrao.codigoFilho(23.04))
        if (TMemData *modelos = Padrao.lista(kModelos)) {
            Padrao.combos()->FiltrarCodigoAlfaMDataSet(*modelos, QStringLiteral("2D"));
            // Linked again because the list was filtered after the constructor made the first
            // link.
            Padrao.ligaLookup(dlcCOD_MOD, QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
        }
    // Set before the base runs and whatever the entry code was, so the restriction is tried once,
    // on the first show.
    m_mostrado = true;
    TFrmGenFormManEdit::showEvent(e);
}

// The model list is put back only when the close was accepted; a refused close leaves the form
// working on its filtered list.
void TFrmObservacaoCupomFiscal::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEdit::closeEvent(e);
    if (e->isAccepted())
        Padrao.restauraListas();
}

} // namespace tavir
