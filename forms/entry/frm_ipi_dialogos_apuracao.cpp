/*
 * Lays out two record dialogs in their constructors, binding editors by field name to the form's
 * own data source: T394_ fields for an adjustment, T395_ fields for an obligation. Work that
 * depends on how the dialog was opened waits for the first showEvent, guarded by m_mostrado. There
 * the adjustment dialog takes its label text from a shared configuration object, and the
 * obligation dialog finds the dataset holding the debit balance. That balance is bound to a
 * separate source, m_fonteSaldo, and is disabled again at several points because it is for
 * reference only.
 */
#include "forms/entry/frm_ipi_dialogos_apuracao.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/editores_lancamento.h"
#include "forms/entry/frm_ipi_apuracao_man.h"
#include "platform/dataset/field.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>

namespace tavir {

using namespace apuracao;

// --- Adjustment dialog -------------------------------------------------------------------------

TFrmIPIApuracaoAjuste::TFrmIPIApuracaoAjuste(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("FrmIPIApuracaoAjuste"));
    setWindowTitle(QStringLiteral("Ajuste da Apuração"));
    resize(720, 340);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // Takes a cell, a label, a field name without its prefix and an object name: "VL_AJ" binds
    // T394_VL_AJ. Labels go through fromUtf8 because they carry accents; the other names are plain
    // ASCII.
    const auto ed = [&](int l, int c, const char *rotulo, const char *campo, const char *nome, int colunas = 1) {
        return entrada::editor(p, f, TPosicao{l, c}, QString::fromUtf8(rotulo), QLatin1String(nome), QStringLiteral("T394_") + QLatin1String(campo),
                               TTipoEditor::mascara, colunas);
    };
    dbeCOD_AJ = ed(0, 0, "Ajuste", "COD_AJ", "dbeCOD_AJ");
    dlcCOD_AJ = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcCOD_AJ"), QStringLiteral("T394_COD_AJ"), 3);
    dbeVL_AJ = ed(1, 0, "Valor", "VL_AJ", "dbeVL_AJ");
    dlcIND_DOC = entrada::lookup(p, f, TPosicao{2, 0}, QStringLiteral("Origem do processo"), QStringLiteral("dlcIND_DOC"),
                                 QStringLiteral("T394_IND_DOC"), 2);
    dbeNUM_DOC = ed(2, 2, "Processo", "NUM_DOC", "dbeNUM_DOC");
    dbeDESCR_AJ = ed(3, 0, "Descrição", "DESCR_AJ", "dbeDESCR_AJ", 4);
    // The editor's label is created inside entrada::editor, so it is found again through its
    // buddy. If no label has dbeCOD_AJ as buddy, lblAjuste stays null and showEvent leaves the
    // caption alone.
    for (QLabel *r : TshDados->findChildren<QLabel *>())
        if (r->buddy() == dbeCOD_AJ)
            lblAjuste = r;
    Padrao.ligaLookup(dlcCOD_AJ, QStringLiteral("LookUpInd_AjusteApuracaoIPI"));
}

TFrmIPIApuracaoAjuste::~TFrmIPIApuracaoAjuste() = default;

void TFrmIPIApuracaoAjuste::showEvent(QShowEvent *e)
{
    TFrmGenFormManEdit::showEvent(e);
    if (m_mostrado)
        return;
    m_mostrado = true;
    // Read at the first show, so a title set after construction still counts. A blank one keeps
    // the caption "Ajuste".
    const QString titulo = TConfigDialogoAjusteIPI::instancia().TituloAjuste;
    if (lblAjuste && !titulo.trimmed().isEmpty())
        lblAjuste->setText(titulo);
}

// --- Obligation dialog -------------------------------------------------------------------------

TFrmIPIObrigacoesRecolher::TFrmIPIObrigacoesRecolher(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("FrmIPIObrigacoesRecolher"));
    setWindowTitle(QStringLiteral("Obrigações"));
    resize(720, 380);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // The editor type comes before the span, so a wider editor has to name its type too, as
    // DESCR_AJ does.
    const auto ed = [&](int l, int c, const char *rotulo, const char *campo, const char *nome, TTipoEditor t = TTipoEditor::mascara,
                        int colunas = 1) {
        return entrada::editor(p, f, TPosicao{l, c}, QString::fromUtf8(rotulo), QLatin1String(nome), QStringLiteral("T395_") + QLatin1String(campo),
                               t, colunas);
    };
    dbeCOD_OR_IPI = ed(0, 0, "Obrigação", "COD_OR_IPI", "dbeCOD_OR_IPI");
    dbePER_REF = ed(0, 1, "Período", "PER_REF", "dbePER_REF");
    // Reads from m_fonteSaldo instead of DtsGenerico; that source gets its dataset in ligaSaldo.
    dbeVL_016 = entrada::editor(p, &m_fonteSaldo, TPosicao{0, 2}, QStringLiteral("Saldo Devedor"), QStringLiteral("dbeVL_016"),
                                QStringLiteral("T396_VL_016"));
    dbeCOD_REC_IPI = ed(1, 0, "Receita", "COD_REC_IPI", "dbeCOD_REC_IPI");
    dlcCOD_REC_IPI = entrada::lookup(p, f, TPosicao{1, 1}, QString(), QStringLiteral("dlcCOD_REC_IPI"), QStringLiteral("T395_COD_REC_IPI"), 3);
    dbeVL_IPI_REC = ed(2, 0, "Valor", "VL_IPI_REC", "dbeVL_IPI_REC");
    dbdDT_VCTO = ed(2, 1, "Vencimento", "DT_VCTO", "dbdDT_VCTO", TTipoEditor::data);
    dlcIND_DOC = entrada::lookup(p, f, TPosicao{3, 0}, QStringLiteral("Origem do processo"), QStringLiteral("dlcIND_DOC"),
                                 QStringLiteral("T395_IND_DOC"), 2);
    dbeNUM_DOC = ed(3, 2, "Processo", "NUM_DOC", "dbeNUM_DOC");
    dbeDESCR_AJ = ed(4, 0, "Descrição", "DESCR_AJ", "dbeDESCR_AJ", TTipoEditor::mascara, 4);
    // Its own background keeps it out of the editors the edit state enables.
    QPalette cor = dbeVL_016->palette();
    cor.setColor(QPalette::Base, QColor(236, 236, 236));
    dbeVL_016->setPalette(cor);
    dbeVL_016->setReadOnly(true);
    dbeVL_016->setEnabled(false);
    Padrao.ligaLookup(dlcCOD_REC_IPI, QStringLiteral("LookUpReceitaIPI"));
    // focusChanged reports focus moves across the whole application, hence the pointer test.
    // Passing this as context drops the connection when the dialog is destroyed.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *pNovo) {
        if (pNovo == dbeCOD_OR_IPI)
            dbeCOD_OR_IPIEnter();
    });
}

TFrmIPIObrigacoesRecolher::~TFrmIPIObrigacoesRecolher() = default;

void TFrmIPIObrigacoesRecolher::ligaSaldo()
{
    // The dialog opens from the apuração form (its data source) or from the view, whose header is
    // the data module's own dataset.
    TDataSet *cabecalho = nullptr;
    // Climbs the parents first and goes on past an apuração form that has no dataset, since the
    // loop ends only when a dataset is found or the parents run out.
    for (QWidget *w = parentWidget(); w && !cabecalho; w = w->parentWidget())
        if (auto *f = qobject_cast<TfrmIPIApuracaoMan *>(w))
            cabecalho = f->DtsGenerico.DataSet();
    // Hidden forms are skipped here, so the balance comes from a form the user can see.
    if (!cabecalho)
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TfrmIPIApuracaoMan *>(w); f && f->isVisible() && f->DtsGenerico.DataSet()) {
                cabecalho = f->DtsGenerico.DataSet();
                break;
            }
    if (!cabecalho)
        cabecalho = dataSetDoModulo(QStringLiteral("cdsIPIApuracao"));
    m_fonteSaldo.setDataSet(cabecalho);
}

void TFrmIPIObrigacoesRecolher::showEvent(QShowEvent *e)
{
    TFrmGenFormManEdit::showEvent(e);
    if (m_mostrado)
        return;
    m_mostrado = true;
    ligaSaldo();
    // Repeated after the base showEvent, so the balance ends up disabled whatever state that call
    // gave the editors.
    dbeVL_016->setReadOnly(true);
    dbeVL_016->setEnabled(false);
}

void TFrmIPIObrigacoesRecolher::dbeCOD_OR_IPIEnter()
{
    if (dbeVL_016->isEnabled())
        dbeVL_016->setEnabled(false);
}

} // namespace tavir
