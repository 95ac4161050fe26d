/*
 * Presents a period's ICMS or IPI settlement as read-only values above tabs of filtered
 * adjustments. The base class reopens the period dataset on the first show, runs the automatic
 * calculations on the first paint and closes the form if they fail. The two derived forms supply
 * the datasets, the filter for each tab and the numbered values of the header. A tab change and
 * the first show both end in PgcFilhosPageChanging, which puts the current tab's filter on the
 * adjustments dataset. The navigation actions are locked again after each state change and each
 * paint, once the inherited handling has run.
 */
#include "forms/entry/frm_apuracao_visoes.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/calculos/calculos_apuracao.h"
#include "forms/entry/editores_lancamento.h"
#include "forms/framework/colecao_forms.h"

#include <QAction>
#include <QGroupBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tavir {

// The pure virtuals belong to the derived class and cannot be called while this constructor runs.
// They are reached later, through the signal connected here and through showEvent.
TfrmApuracaoVisao::TfrmApuracaoVisao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    // The cast is unchecked: a layout already on TshDados must be a QBoxLayout, here and in
    // grupos, which relies on insertWidget.
    auto *caixa = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);
    auto *pnl = new QWidget(TshDados);
    pnl->setObjectName(QStringLiteral("pnlFilhos"));
    // The stretch of 1 gives the child panel the remaining height; grupos later inserts its boxes
    // before it.
    caixa->addWidget(pnl, 1);
    connect(Itens.PgcFilhos, &QTabWidget::currentChanged, this, [this] { PgcFilhosPageChanging(); });
}

void TfrmApuracaoVisao::showEvent(QShowEvent *e)
{
    // Reopened before the inherited showEvent, so that the first display works on freshly read
    // rows. Later shows keep the dataset as it is.
    if (!m_mostrado)
        if (TDataSet *p = periodoApuracao()) {
            p->Close();
            p->Open();
        }
    TFrmGenFormManEditOBS::showEvent(e);
    if (m_mostrado)
        return;
    // The tab that is already current sends no currentChanged, so its filter has to be applied by
    // hand once.
    m_mostrado = true;
    PgcFilhosPageChanging();
}

void TfrmApuracaoVisao::paintEvent(QPaintEvent *e)
{
    // The flag falls before the calculations start, so a repaint that comes while they run cannot
    // start them a second time.
    if (m_primPaint) {
        m_primPaint = false;
        if (!TPadraoLancamento::calculosAutomaticosOk(Configuracoes())) {
            m_falhou = true;
            // The close is queued so that it happens after this paint event has returned, not in
            // the middle of painting. m_falhou is already set by then, and CalculosFalharam can
            // tell this close from an ordinary one.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        } else {
            TPadraoLancamento::reabreDepoisDosCalculos(*this);
        }
    }
    TFrmGenFormManEditOBS::paintEvent(e);
    travaNavegacao();
}

void TfrmApuracaoVisao::travaNavegacao()
{
    // This runs on each paint, so an action that is already disabled is left untouched; null
    // entries are skipped.
    for (QAction *a : {NavItemNovo, NavItemAlterar, NavItemExcluir, NavItemPesquisar})
        if (a && a->isEnabled())
            a->setEnabled(false);
}

// Boxes go in at positions 0, 1, 2 and so on, which keeps them in list order above the child
// panel. The lists and pCampo are used only during the call, so the temporaries passed by the
// constructors live long enough.
void TfrmApuracaoVisao::grupos(std::initializer_list<TGrupoValores> pGrupos, const std::function<QString(int)> &pCampo)
{
    auto *caixa = static_cast<QBoxLayout *>(TshDados->layout());
    int posicao = 0;
    for (const TGrupoValores &g : pGrupos) {
        auto *grupo = new QGroupBox(QString::fromUtf8(g.titulo), TshDados);
        grupo->setObjectName(QLatin1String(g.nome));
        caixa->insertWidget(posicao++, grupo);
        // A value shown in two groups takes the group's name in its second editor.
        const bool copia = posicao > 1 && QLatin1String(g.nome) == QLatin1String("grpObrigacoes");
        int n = 0;
        for (const auto &[campo, rotulo] : g.campos) {
            // Value 16 shows the naming: it becomes dbeVL_16 in grpSaldo and dbeVL_16_OR in
            // grpObrigacoes, so the two object names stay distinct. Value 1 is padded to dbeVL_01.
            // The suffix goes to each editor of grpObrigacoes, not just to the repeated one.
            const QString nome = QStringLiteral("dbeVL_%1%2").arg(campo, 2, 10, QLatin1Char('0')).arg(copia ? QStringLiteral("_OR") : QString());
            // Four editors fill a line: the sixth value has n = 5 and lands on row 1, column 1.
            entrada::editor(grupo, &DtsGenerico, entrada::TPosicao{n / 4, n % 4}, QString::fromUtf8(rotulo), nome, pCampo(campo));
            ++n;
        }
        // Disabling the box disables the editors inside it, which is what makes the header read
        // only.
        grupo->setEnabled(false);
    }
}

// The inherited handler must come first, otherwise it could enable the actions again after the
// lock.
void TfrmApuracaoVisao::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    travaNavegacao();
}

void TfrmApuracaoVisao::PgcFilhosPageChanging()
{
    TDataSet *ds = ajustes();
    if (!ds)
        return;
    const QString filtro = filtroDaAba(Itens.PgcFilhos->currentIndex());
    // Filtering is off while the text changes, so the rows are filtered once, with the new text.
    // An empty text, as for an index with no case of its own, leaves the dataset unfiltered.
    ds->setFiltered(false);
    ds->setFilter(filtro);
    ds->setFiltered(!filtro.isEmpty());
}

// --- ICMS --------------------------------------------------------------------------------------

TfrmICMSApuracao::TfrmICMSApuracao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TfrmApuracaoVisao(pDM, pCombos, pPai)
{
    setObjectName(QStringLiteral("frmICMSApuracao"));
    setWindowTitle(QStringLiteral("Saldos Apurado do ICMS"));
    resize(980, 680);
    // The apuração's values above the item tabs, read only: credits, debits, balance, obligations.
    grupos({{"grpCredito", "Crédito",
             {{1, "ICMS crédito"}, {2, "ICMS-ST entrada"}, {3, "ICMS-ST fonte"}, {4, "ICMS-AT entrada"}, {5, "Out. créditos"},
              {6, "Est. débito"}, {7, "Saldo anterior"}, {8, "Vl. créditos"}}},
            {"grpDebito", "Débito", {{9, "ICMS débito"}, {10, "Out. débitos"}, {11, "Est. crédito"}, {12, "Vl. débitos"}}},
            {"grpSaldo", "Saldo", {{13, "Saldo credor"}, {14, "Saldo devedor"}, {15, "Deduções"}, {16, "ICMS normal"}}},
            {"grpObrigacoes", "Obrigações",
             {{16, "ICMS normal"}, {17, "ICMS-ST recolh. (entr.)"}, {18, "ICMS-AT recolh. (entr.)"}, {19, "ICMS-ST recolh. (saídas/DV)"},
              {20, "ICMS recolh. (import.)"}, {21, "ICMS recolh. (outras)"}, {22, "ICMS total para DV"}, {99, "ICMS-ST para UFs"}}}},
           [](int pCampo) { return apuracao::campoApuracaoICMS(pCampo); });
}

void TfrmICMSApuracao::showEvent(QShowEvent *e)
{
    // Any filter left on the obligations is dropped at each show, not just the first.
    if (TDataSet *o = dataSetDoModulo(QStringLiteral("cdsICMSObrigacaoRecolher")))
        o->setFiltered(false);
    // The base class keeps its own first-show flag private, so this class needs another to set up
    // the columns once.
    const bool primeira = !m_colunas;
    TfrmApuracaoVisao::showEvent(e);
    if (!primeira)
        return;
    m_colunas = true;
    // Adjustments in the first three tabs, obligations in the fourth; codes with their meaning.
    for (size_t i = 0; i < 4; ++i)
        Padrao.colunasComSignificado(Itens.DbgTableItensView[i],
                                     i < 3 ? TPadraoLancamento::colunasAjustesICMS() : TPadraoLancamento::colunasObrigacoesICMS());
}

// The three filters do not overlap: 603 belongs to the first tab, 601 to the second and 550 to the
// third. Codes in the gaps, such as 45 or 700, match none of them.
QString TfrmICMSApuracao::filtroDaAba(int pIndice) const
{
    switch (pIndice) {
    case 0:
        return QStringLiteral("(T386_COD_AJ >= 0 AND T386_COD_AJ <= 41) OR (T386_COD_AJ >= 100 AND T386_COD_AJ <= 299) OR "
                              "T386_COD_AJ = 600 OR T386_COD_AJ = 602 OR T386_COD_AJ = 603 OR T386_COD_AJ = 605");
    case 1:
        return QStringLiteral("(T386_COD_AJ >= 50 AND T386_COD_AJ <= 61) OR (T386_COD_AJ >= 300 AND T386_COD_AJ <= 499) OR "
                              "T386_COD_AJ = 601 OR T386_COD_AJ = 604");
    case 2:
        return QStringLiteral("(T386_COD_AJ >= 500 AND T386_COD_AJ <= 599) OR (T386_COD_AJ >= 750 AND T386_COD_AJ <= 799)");
    default:
        return {};
    }
}

// Looked up by name at each call; the callers test the result for null before using it.
TDataSet *TfrmICMSApuracao::ajustes() const { return dataSetDoModulo(QStringLiteral("cdsICMSAjusteApuracao")); }

TDataSet *TfrmICMSApuracao::periodoApuracao() const { return dataSetDoModulo(QStringLiteral("cdsIcmsPeriodoApuracao")); }

// Items count from 1 here, while filtroDaAba counts from 0: items 1 to 4 get false and item 5 gets
// true.
void TfrmICMSApuracao::AtivaModoGrade(int pItem, QTableView *pView)
{
    // The first four grids load every row, so they can group and total them.
    if (pView)
        pView->setProperty("ModoGrade", pItem > 4);
}

// --- IPI ---------------------------------------------------------------------------------------

TfrmIPIApuracao::TfrmIPIApuracao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TfrmApuracaoVisao(pDM, pCombos, pPai)
{
    setObjectName(QStringLiteral("frmIPIApuracao"));
    setWindowTitle(QStringLiteral("Apuração do IPI"));
    resize(980, 680);
    // Numbers are padded to three digits to form the field name: 1 reads T396_VL_001 and 16 reads
    // T396_VL_016. They need not be consecutive; the last group starts at 16 after 13.
    grupos({{"grpValores", "Crédito",
             {{1, "IPI créd. interno"}, {2, "IPI créd. externo"}, {3, "IPI créd. export."}, {4, "Est. débito"}, {5, "Out. créditos"},
              {6, "Vl. subtotal"}, {7, "Saldo anterior"}, {8, "Vl. créditos"}}},
            {"grpDebito", "Débito",
             {{9, "Déb. Saídas Mercado Nac."}, {10, "Estornos de Créditos"}, {11, "Ressarcimentos de Créditos"}, {12, "Outros Débitos"},
              {13, "Débito Total"}}},
            {"grpSaldo", "Saldo", {{16, "Saldo Devedor"}, {17, "Saldo Credor"}}}},
           [](int pCampo) { return QStringLiteral("T396_VL_%1").arg(pCampo, 3, 10, QLatin1Char('0')); });
}

// Codes are listed one by one instead of by range, so a code in neither list, such as 014, appears
// under neither filter.
QString TfrmIPIApuracao::filtroDaAba(int pIndice) const
{
    switch (pIndice) {
    case 0:
        return QStringLiteral(" (T394_COD_AJ = 001 or T394_COD_AJ = 002 OR T394_COD_AJ = 010 OR T394_COD_AJ = 011 OR T394_COD_AJ = 012 OR "
                              "T394_COD_AJ = 013 OR T394_COD_AJ = 019 OR T394_COD_AJ = 098 OR T394_COD_AJ = 099)");
    case 1:
        return QStringLiteral(" (T394_COD_AJ = 101 OR T394_COD_AJ = 102 or T394_COD_AJ = 103 or T394_COD_AJ = 199 ) ");
    default:
        return {};
    }
}

TDataSet *TfrmIPIApuracao::ajustes() const { return dataSetDoModulo(QStringLiteral("cdsIPIApuracaoAjuste")); }

TDataSet *TfrmIPIApuracao::periodoApuracao() const { return dataSetDoModulo(QStringLiteral("cdsIPIPeriodoApuracao")); }

} // namespace tavir
