/*
 * Builds the entry pages for the accounting books: closing term, signatories, chart of accounts,
 * referential chart and standard histories. Each form binds its editors to the framework's data
 * source in its constructor and leaves saving to the framework. The chart of accounts and the
 * standard histories also reopen their dataset before being shown and choose the opening action
 * from whether it has rows. That choice must be made before the framework's show, which reads it.
 */
#include "forms/entry/frm_escrita_contabil.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/editores_lancamento.h"

namespace tavir {

namespace {

// Adds the stretch that keeps the editors at the top of the page. Call it after the editors, so
// that the stretch comes last. The cast is unchecked: the page must already have a box layout. The
// two pages here that carry a child panel call painelFilhos instead.
void fecha(QWidget *pPagina) { static_cast<QBoxLayout *>(pPagina->layout())->addStretch(1); }

} // namespace

// --- Closing term -------------------------------------------------------------------------------

TfrmTermoEncerramentoContabil::TfrmTermoEncerramentoContabil(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    setObjectName(QStringLiteral("frmTermoEncerramentoContabil"));
    setWindowTitle(QStringLiteral(" Termo de Encerramento "));
    resize(860, 520);
    // Six editors in two columns from row 0 fill rows 0 to 2, in the order listed.
    Campos = entrada::editores(TshDados, &DtsGenerico,
                               {{"T644_DT_INI_ESCR", "Data Inicial"},
                                {"T644_DT_FIN_ESCR", "Data Final"},
                                {"T644_NOME", "Nome Empresarial"},
                                {"T644_NUM_ORD", "Nº do Instrumento de Escrituração"},
                                {"T644_NAT_LIVRO", "Natureza do Livro"},
                                {"T644_QTD_LIN", "Linhas do Arquivo"}},
                               0, 2);
    entrada::painelFilhos(TshDados);
}

TfrmTermoEncerramentoContabil::~TfrmTermoEncerramentoContabil() = default;

void TfrmTermoEncerramentoContabil::NavItemNovoClick()
{
    // The framework goes first because it is what starts the new record. The title text is filled
    // in only if the dataset really is inserting, so a refused or cancelled insertion leaves the
    // current row untouched. The field has no editor on this form.
    TFrmGenFormManEditOBS::NavItemNovoClick();
    TDataSet *ds = DataSetEditado();
    if (ds && ds->State() == TDataSetState::dsInsert)
        if (TField *f = ds->FindField(QStringLiteral("T644_DNRC_ENCER")))
            f->setAsString(QStringLiteral("TERMO DE ENCERRAMENTO"));
}

TfrmSignatarioEscrituracao::TfrmSignatarioEscrituracao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    setObjectName(QStringLiteral("frmSignatarioEscrituracao"));
    setWindowTitle(QStringLiteral("Identificação dos Signatários da Escrituração"));
    resize(640, 300);
    Campos = entrada::editores(TshDados, &DtsGenerico, {{"T645_IDENT_CPF", "CPF"}, {"T645_IDENT_NOM", "Nome do Signatário"}}, 0, 1);
    fecha(TshDados);
}

TfrmSignatarioEscrituracao::~TfrmSignatarioEscrituracao() = default;

// --- Chart of accounts and standard histories ----------------------------------------------------

void escolheAcaoAbertura(TFrmGenFormMan &pForm, TDM &pDM, const QString &pDataSet)
{
    // Sets the opening action of a form from the state of its dataset: 0 when it is empty, 4 when
    // it has rows. If the form has no configuration entry or the dataset is not found, the entry
    // keeps the action it had.
    TConfigForm *cfg = pForm.Configuracoes();
    TClientDataSet *ds = pDM.FindClientDataSet(pDataSet);
    if (!cfg || !ds)
        return;
    // Closed and opened again so that emptiness is judged on rows just read, not on those left
    // from an earlier opening. Any position in the dataset is lost.
    ds->Close();
    ds->Open();
    // Written into the entry: the first paint applies it to this opening.
    cfg->EstadoCDS = ds->IsEmpty() ? 0 : 4;
}

TfrmPlanoContas::TfrmPlanoContas(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmPlanoContas"));
    setWindowTitle(QStringLiteral("Plano de Contas"));
    resize(860, 560);
    QWidget *p = TshDados;
    TDataSource *f = &DtsGenerico;
    Campos = entrada::editores(p, f, {{"T606_DT_ALT", "Data Inc/Alt"}}, 0, 1);
    dbeCOD_NAT = entrada::editor(p, f, TPosicao{1, 0}, QStringLiteral("Natureza da Conta/Grupo de Contas"), QStringLiteral("dbeCOD_NAT"),
                                 QStringLiteral("T606_COD_NAT"));
    // Spans the three columns beside the one-column code box, and is bound to the same field as
    // that box.
    dlcCOD_NAT = entrada::lookup(p, f, TPosicao{1, 1}, QString(), QStringLiteral("dlcCOD_NAT"), QStringLiteral("T606_COD_NAT"), 3);
    dbeIND_CTA = entrada::editor(p, f, TPosicao{2, 0}, QStringLiteral("Tipo de Conta"), QStringLiteral("dbeIND_CTA"),
                                 QStringLiteral("T606_IND_CTA"));
    dlcIND_CTA = entrada::lookup(p, f, TPosicao{2, 1}, QString(), QStringLiteral("dlcIND_CTA"), QStringLiteral("T606_IND_CTA"), 3);
    // Starts on row 3 because the date and the two code and list pairs take rows 0 to 2. Four
    // editors in two columns then fill rows 3 and 4.
    Campos += entrada::editores(p, f,
                                {{"T606_NIVEL", "Nível Conta/Grupo"},
                                 {"T606_COD_CTA", "Conta Analítica"},
                                 {"T606_COD_CTA_SUP", "Conta Sintética"},
                                 {"T606_CTA", "Nome da Conta/Grupo"}},
                                3, 2);
    entrada::painelFilhos(p);
    // The lists get their entries here, by lookup name; the bound field alone supplies just the
    // code.
    Padrao.ligaLookup(dlcCOD_NAT, QStringLiteral("LookUpNaturezaContas"));
    Padrao.ligaLookup(dlcIND_CTA, QStringLiteral("LookUpInd_TipoConta"));
}

TfrmPlanoContas::~TfrmPlanoContas() = default;

void TfrmPlanoContas::showEvent(QShowEvent *e)
{
    // Chosen before the framework's show, which applies the entry's opening action.
    const bool primeira = FFirstPaint;
    // Runs on every show, not just the first, so showing the form again rereads the accounts. The
    // first-paint flag is copied beforehand because the framework's show may change it, and the
    // return to the search page below depends on its earlier value.
    escolheAcaoAbertura(*this, Padrao.dm(), QStringLiteral("CdsPlanoContas"));
    TFrmGenFormManEditOBS::showEvent(e);
    // The item area's first show puts the data page in front: the search page goes back on top.
    if (primeira && EstadoDataSet() != 9 && Configuracoes() && Configuracoes()->EstadoCDS == 4 && PgcPage->currentWidget() != TshPesquisa)
        NavItemPesquisarClick();
}

TfrmPlanoContasReferencial::TfrmPlanoContasReferencial(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    setObjectName(QStringLiteral("frmPlanoContasReferencial"));
    setWindowTitle(QStringLiteral("Plano de Contas Referencial"));
    resize(640, 320);
    // A single column here, one field to a row, closed by the stretch because this page has no
    // child panel.
    Campos = entrada::editores(TshDados, &DtsGenerico,
                               {{"T607_COD_ENT_REF", "Instituição Responsável"},
                                {"T607_COD_CCUS", "Centro de Custo"},
                                {"T607_COD_CTA_REF", "Plano de Contas Referencial"}},
                               0, 1);
    fecha(TshDados);
}

TfrmPlanoContasReferencial::~TfrmPlanoContasReferencial() = default;

TfrmHistoricoPadronizado::TfrmHistoricoPadronizado(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    setObjectName(QStringLiteral("frmHistoricoPadronizado"));
    setWindowTitle(QStringLiteral("Histórico padrão"));
    resize(640, 320);
    Campos = entrada::editores(TshDados, &DtsGenerico, {{"T609_COD_HIST", "Código"}, {"T609_DESCR_HIST", "Descrição"}}, 0, 1);
    fecha(TshDados);
}

TfrmHistoricoPadronizado::~TfrmHistoricoPadronizado() = default;

void TfrmHistoricoPadronizado::showEvent(QShowEvent *e)
{
    // Must precede the framework's show, as in the chart of accounts. No return to the search page
    // follows: this form has no item area that would bring the data page to the front.
    escolheAcaoAbertura(*this, Padrao.dm(), QStringLiteral("CdsHistoricoPadronizado"));
    TFrmGenFormManEdit::showEvent(e);
}

} // namespace tavir
