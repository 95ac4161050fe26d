/*
 * Runs the edit form for one period's IPI apuração, in which a single adjustment dataset feeds the
 * first five tabs and only the filter tells them apart. The first show fetches that dataset,
 * borrows its events, settles the menu code and from it picks the groups, title and tab. Changing
 * the tab refilters both the adjustments and the pick list of adjustment codes. The borrowed
 * events then sum the filtered rows and carry the result into the header, as optional amounts in
 * centavos. Locks on buttons and editors are applied again after the base class has acted, because
 * its own handling may change them.
 */
#include "forms/entry/frm_ipi_apuracao_man.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/editores_lancamento.h"
#include "forms/framework/colecao_forms.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/field.h"
#include "platform/dataset/sql_connection.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tavir {

using namespace apuracao;

namespace {

const QString kIpiAjustes = QStringLiteral("cdsIPIApuracaoAjuste");
const QString kIpiPeriodo = QStringLiteral("cdsIPIPeriodoApuracao");
const QString kIpiListaAjustes = QStringLiteral("mdtInd_AjusteApuracaoIPI");
// Indexed by tab number minus one, and used only for tabs that have no text yet.
const char *const kIpiTitulosAbas[] = {"Estornos de débito", "Outros créditos", "Estornos de crédito", "Ressarcimentos de crédito",
                                       "Outros débitos",     "Obrigações"};

// Pads the number to three digits, so 8 gives T396_VL_008 and 16 gives T396_VL_016.
QString campoIPI(int pCampo) { return QStringLiteral("T396_VL_%1").arg(pCampo, 3, 10, QLatin1Char('0')); }

} // namespace

TfrmIPIApuracaoMan::TfrmIPIApuracaoMan(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    setObjectName(QStringLiteral("frmIPIApuracaoMan"));
    setWindowTitle(QStringLiteral("Apuração do IPI"));
    resize(980, 700);
    // A layout already on the page is reused, and the unchecked cast requires it to be a box
    // layout.
    auto *caixa = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);
    const auto grupo = [&](const char *pNome, const QString &pTitulo) {
        auto *g = new QGroupBox(pTitulo, TshDados);
        g->setObjectName(QLatin1String(pNome));
        caixa->addWidget(g);
        return g;
    };
    grpValores = grupo("grpValores", QStringLiteral(" Crédito"));
    grpDebito = grupo("grpDebito", QStringLiteral("Débito"));
    grpSaldo = grupo("grpSaldo", QStringLiteral("Saldo"));
    grpObservacoes = grupo("grpObservacoes", QStringLiteral("Obrigações"));
    grpStaBackGround = grupo("grpStaBackGround", QString());
    // Stays hidden until VisibilidadeAbas finds that the menu code shows no tab at all.
    grpStaBackGround->setVisible(false);
    const struct
    {
        QGroupBox *g;
        int campo;
        const char *rotulo;
    } campos[] = {{grpValores, 1, "IPI créd. interno"}, {grpValores, 2, "IPI créd. externo"}, {grpValores, 3, "IPI créd. export."},
                  {grpValores, 4, "Est. débito"},       {grpValores, 5, "Out. créditos"},     {grpValores, 6, "Vl. subtotal"},
                  {grpValores, 7, "Saldo anterior"},    {grpValores, 8, "Vl. créditos"},      {grpDebito, 9, "Déb. Saídas Mercado Nac."},
                  {grpDebito, 10, "Estornos de Créditos"}, {grpDebito, 11, "Ressarcimentos de Créditos"}, {grpDebito, 12, "Outros Débitos"},
                  {grpDebito, 13, "Débito Total"},      {grpSaldo, 16, "Saldo Devedor"},      {grpSaldo, 17, "Saldo Credor"}};
    QHash<QGroupBox *, int> n;
    for (const auto &c : campos) {
        // A group's counter starts at zero on first use, so numbering restarts per group with four
        // editors to a row. Field 7 is the seventh of its group, so i is 6 and it lands at row 1,
        // column 2.
        const int i = n[c.g]++;
        const QString nome = c.campo == 16 ? QStringLiteral("dbeVL_016_SALDO") : QStringLiteral("dbeVL_%1").arg(c.campo, 3, 10, QLatin1Char('0'));
        // Stored under the field number, not the loop position, so entries 0, 14 and 15 stay null.
        dbeVL[size_t(c.campo)] = entrada::editor(c.g, &DtsGenerico, entrada::TPosicao{i / 4, i % 4}, QString::fromUtf8(c.rotulo), nome,
                                                 campoIPI(c.campo));
    }
    auto *pnl = new QWidget(TshDados);
    pnl->setObjectName(QStringLiteral("pnlFilhos"));
    caixa->addWidget(pnl, 1);
    Padrao.registraLista(kIpiListaAjustes);
    connect(Itens.PgcFilhos, &QTabWidget::currentChanged, this, [this] { PgcFilhosChange(); });
}

TfrmIPIApuracaoMan::~TfrmIPIApuracaoMan()
{
    // Also covers a form that is destroyed without ever getting a close event.
    devolveEventos();
    Padrao.restauraListas();
}

int TfrmIPIApuracaoMan::MenuCodigo() const
{
    if (m_menuLocalizado > 0)
        return m_menuLocalizado;
    const TConfigForm *cfg = Configuracoes();
    if (!cfg)
        return 0;
    return int(cfg->IDFormularioAux > 0 ? cfg->IDFormularioAux : cfg->IDFormulario);
}

int TfrmIPIApuracaoMan::abaAtiva() const
{
    const int i = Itens.PgcFilhos->currentIndex();
    // Turns Qt's zero-based index into the tab number used everywhere else here: index 0 gives 1,
    // and index -1 (no current tab) gives 0.
    return i >= 0 && i < 6 ? i + 1 : 0;
}

TDataSet *TfrmIPIApuracaoMan::ajustes() const { return dataSetDoModulo(kIpiAjustes); }

TDataSet *TfrmIPIApuracaoMan::periodoApuracao() const { return dataSetDoModulo(kIpiPeriodo); }

void TfrmIPIApuracaoMan::instalaEventos()
{
    m_eventos.empresta(m_ajustes, [this] { AtualizaTotalAba(); });
}

void TfrmIPIApuracaoMan::devolveEventos() { m_eventos.devolve(); }

void TfrmIPIApuracaoMan::showEvent(QShowEvent *e)
{
    // A null m_ajustes marks the first show; once it is set, later shows run only the base class
    // part.
    const bool primeira = !m_ajustes;
    if (primeira) {
        m_ajustes = ajustes();
        instalaEventos();
        if (TDataSet *p = periodoApuracao()) {
            p->Close();
            p->Open();
        }
        // A critique's key names the slice to open by its first value.
        if (TConfigForm *cfg = Configuracoes(); cfg && cfg->ExecutarLocate && !cfg->ChaveBusca.Valores.isEmpty()) {
            // The request is used up here so that it acts once. A key that matches no slice gives
            // 0, which MenuCodigo reads as no override.
            cfg->ExecutarLocate = false;
            m_menuLocalizado = menuLocalizaIPI(cfg->ChaveBusca.Valores.first().toString()).value_or(0);
        }
        // Set ahead of the base class's show, so the flag is already in place when that runs.
        if (MenuCodigo() == 255)
            flgAlterar = false;
    }
    TFrmGenFormManEditOBS::showEvent(e);
    if (!primeira)
        return;
    for (QGroupBox *g : {grpValores, grpDebito, grpObservacoes, grpSaldo})
        g->setEnabled(false);
    QString titulo;
    // The path of menu 251 is the starting text for every title below, whichever code opened the
    // form.
    if (TConfigForm *cfg = Configuracoes(); cfg && cfg->ColecaoForms() && cfg->ColecaoForms()->ObterCaminhoMenu)
        titulo = cfg->ColecaoForms()->ObterCaminhoMenu(251);
    int aba = 0;
    // Each case hides the groups that are not its own and names a tab counted from 1; any other
    // code hides no group and leaves the tab at 0, meaning no preference.
    switch (MenuCodigo()) {
    case 251:
        aba = 1;
        titulo = TPadraoLancamento::tituloNoCaminho(titulo, QStringLiteral("Créditos do IPI"));
        for (QGroupBox *g : {grpDebito, grpObservacoes, grpSaldo})
            g->setVisible(false);
        break;
    case 253:
        aba = 3;
        titulo = TPadraoLancamento::tituloNoCaminho(titulo, QStringLiteral("Débitos do IPI"));
        for (QGroupBox *g : {grpValores, grpObservacoes, grpSaldo})
            g->setVisible(false);
        break;
    case 255:
        aba = 5;
        titulo = TPadraoLancamento::tituloNoCaminho(titulo, QStringLiteral("Saldos do IPI"));
        for (QGroupBox *g : {grpValores, grpDebito, grpObservacoes})
            g->setVisible(false);
        NavItemAlterar->setEnabled(false);
        break;
    case 256:
        aba = 6;
        titulo = TPadraoLancamento::tituloNoCaminho(titulo, QStringLiteral("Obrigações do IPI"));
        for (QGroupBox *g : {grpValores, grpDebito, grpSaldo})
            g->setVisible(false);
        break;
    default:
        break;
    }
    // After a locate, tab 1 is wanted whatever the code chose, but the visibility test below drops
    // that wish when the slice does not show it.
    if (m_menuLocalizado > 0)
        aba = 1;
    if (lblTitulo && !titulo.isEmpty())
        lblTitulo->setText(titulo);
    // Has to come before the tab is selected, since the next test asks which tabs are visible.
    VisibilidadeAbas();
    if (aba > 0 && Itens.PgcFilhos->isTabVisible(aba - 1))
        Itens.PgcFilhos->setCurrentIndex(aba - 1);
    // Called directly because Qt signals only a real change of tab; if the wanted tab was already
    // current, no filter would be set.
    PgcFilhosChange();
}

void TfrmIPIApuracaoMan::paintEvent(QPaintEvent *e)
{
    if (m_primPaint) {
        // Cleared before the calculations start, so a repaint during them cannot start them a
        // second time.
        m_primPaint = false;
        // A form opened by a locate skips this check through the short circuit and goes straight
        // to the reopening.
        if (m_menuLocalizado == 0 && !TPadraoLancamento::calculosAutomaticosOk(Configuracoes())) {
            m_falhou = true;
            // Queued so that the form closes after this paint event has returned, not in the
            // middle of it.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        } else {
            TPadraoLancamento::reabreDepoisDosCalculos(*this);
        }
    }
    TFrmGenFormManEditOBS::paintEvent(e);
    TravaCabecalho();
    VisibilidadeAbas();
}

void TfrmIPIApuracaoMan::closeEvent(QCloseEvent *e)
{
    devolveEventos();
    TFrmGenFormManEditOBS::closeEvent(e);
}

void TfrmIPIApuracaoMan::TravaCabecalho()
{
    // Only enabled actions are touched, because this runs on every paint and needless changes
    // would ask for more painting.
    for (QAction *a : {NavItemNovo, NavItemExcluir, NavItemPesquisar})
        if (a && a->isEnabled())
            a->setEnabled(false);
    // The header values are calculated or follow from the tabs: never typed here.
    for (TDBEdit *ed : findChildren<TDBEdit *>())
        if (!ed->property("travado").toBool()) {
            ed->setStyleSheet(QStringLiteral("background-color: #F3F3F3;"));
            ed->setReadOnly(true);
            // The mark limits the styling to once per editor, so a style given later is not
            // overwritten by the next paint.
            ed->setProperty("travado", true);
        }
    if (MenuCodigo() == 255 && NavItemAlterar->isEnabled())
        NavItemAlterar->setEnabled(false);
}

void TfrmIPIApuracaoMan::dtsGenericoStateChange()
{
    // The base class goes first so that the lock has the last word on the buttons.
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    TravaCabecalho();
}

void TfrmIPIApuracaoMan::VisibilidadeAbas()
{
    const QList<int> visiveis = abasVisiveisIPI(MenuCodigo());
    for (int i = 0; i < 6 && i < Itens.PgcFilhos->count(); ++i) {
        if (Itens.PgcFilhos->tabText(i).isEmpty())
            Itens.PgcFilhos->setTabText(i, QString::fromUtf8(kIpiTitulosAbas[i]));
        // All five adjustment tabs share one dataset; PgcFilhosChange sets the filter that makes
        // its rows belong to the active tab.
        if (i < 5 && m_ajustes && Itens.dtsItem[size_t(i)].DataSet() != m_ajustes)
            Itens.dtsItem[size_t(i)].setDataSet(m_ajustes);
        // The obligations' tab of an entry whose catalogue row names no tab (256) lists them too.
        if (i == 5 && !Itens.dtsItem[5].DataSet())
            if (TDataSet *o = dataSetDoModulo(QStringLiteral("cdsIPIObrigacoesRecolher")))
                Itens.dtsItem[5].setDataSet(o);
        const bool v = visiveis.contains(i + 1);
        // Compared before setting, since this is also called from paintEvent and must settle
        // instead of causing new paints.
        if (Itens.PgcFilhos->isTabVisible(i) != v)
            Itens.PgcFilhos->setTabVisible(i, v);
    }
    const bool nenhuma = visiveis.isEmpty();
    // isHidden reports the widget's own flag, while isVisible would also be false whenever a
    // parent is not shown.
    if (Itens.PgcFilhos->isHidden() != nenhuma)
        Itens.PgcFilhos->setVisible(!nenhuma);
    if (grpStaBackGround->isHidden() == nenhuma)
        grpStaBackGround->setVisible(nenhuma);
}

void TfrmIPIApuracaoMan::PgcFilhosChange()
{
    TDataSet *ds = m_ajustes ? m_ajustes : ajustes();
    if (!ds)
        return;
    const int aba = abaAtiva();
    TMemData *l = Padrao.lista(kIpiListaAjustes);
    if (aba >= 1 && aba <= 5) {
        // The table counts from zero, so tab 3 uses entry 2.
        const TAbaAjusteIPI &a = abasAjusteIPI()[size_t(aba - 1)];
        TConfigDialogoAjusteIPI::instancia().TituloAjuste = a.TituloAjuste;
        if (l && l->Active()) {
            // Ids admitted for the previous tab are dropped first; then each row whose code
            // belongs to this tab is admitted, and the filter is switched on after the loop.
            // Controls are disabled meanwhile so they do not follow the moving cursor.
            l->LimparFiltroProgramado();
            l->setProgramado(true);
            l->DisableControls();
            for (l->First(); !l->Eof(); l->Next())
                if (a.Codigos.contains(l->FieldByName(QStringLiteral("CODIGONUMERICO")).AsInteger()))
                    l->AdicionaRegistro(l->RecIdCorrente());
            l->setFiltered(true);
            l->First();
            l->EnableControls();
        }
        ds->setFilter(a.Filtro);
    } else {
        ds->setFilter(QString());
    }
    ds->setFiltered(true);
    dtsGenericoStateChange();
}

TApuracaoIPI TfrmIPIApuracaoMan::leCabecalho() const
{
    TApuracaoIPI ap;
    TDataSet *ds = DataSetEditado();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return ap;
    // A NULL field leaves its value unset, which keeps "no value" distinct from zero. Numbers
    // without a field are passed over.
    for (int i = 1; i <= 17; ++i)
        if (TField *f = ds->FindField(campoIPI(i)); f && !f->IsNull())
            ap.VL[size_t(i)] = centavosDoCampo(*f);
    return ap;
}

void TfrmIPIApuracaoMan::gravaCabecalho(const TApuracaoIPI &pAp)
{
    TDataSet *ds = DataSetEditado();
    // Outside edit or insert nothing is written, and the caller is not told.
    if (!ds || (ds->State() != TDataSetState::dsEdit && ds->State() != TDataSetState::dsInsert))
        return;
    const TApuracaoIPI antes = leCabecalho();
    for (int i = 1; i <= 17; ++i) {
        // Unchanged fields are left alone, so only real differences are assigned.
        if (antes.VL[size_t(i)] == pAp.VL[size_t(i)])
            continue;
        TField *f = ds->FindField(campoIPI(i));
        if (!f)
            continue;
        // Tests whether a value is present, so a zero is written and only a missing one clears the
        // field. The scale of 2 turns 12345 centavos into 123.45.
        if (const Valor v = pAp.VL[size_t(i)])
            f->setValue(FbValue::numeric(*v, 2));
        else
            f->Clear();
    }
}

void TfrmIPIApuracaoMan::AtualizaTotalAba()
{
    // Walking the rows moves the cursor, so this waits until no adjustment is being edited or
    // inserted.
    if (!m_ajustes || m_ajustes->State() != TDataSetState::dsBrowse)
        return;
    const int aba = abaAtiva();
    if (aba < 1 || aba > 5)
        return;
    QList<Centavos> valores;
    const TBookmark marca = m_ajustes->GetBookmark();
    m_ajustes->DisableControls();
    // The active filter limits the walk to the current tab's rows: adjustments of 10.00 and 2.50
    // give the list 1000 and 250.
    for (m_ajustes->First(); !m_ajustes->Eof(); m_ajustes->Next())
        valores.append(centavosDoCampo(m_ajustes->FieldByName(QStringLiteral("T394_VL_AJ"))));
    // The marked row may be gone, for instance after a delete, so the return is made only if the
    // bookmark still holds.
    if (m_ajustes->BookmarkValid(marca))
        m_ajustes->GotoBookmark(marca);
    m_ajustes->EnableControls();
    TApuracaoIPI ap = leCabecalho();
    atualizaTotalAbaIPI(ap, aba, valores);
    gravaCabecalho(ap);
}

void TfrmIPIApuracaoMan::NavItemAlterarClick()
{
    if (MenuCodigo() == 255)
        return;
    TFrmGenFormManEditOBS::NavItemAlterarClick();
    instalaEventos();
    TravaCabecalho();
    // The period row enters edit beside the header, because ConfirmaRegistro hands both over to be
    // written together.
    if (TDataSet *p = periodoApuracao(); p && p->Active() && p->State() == TDataSetState::dsBrowse) {
        p->Edit();
        // The totals the tabs change stand out while the apuração is edited.
        for (TDBEdit *ed : {dbeVL[8], dbeVL[16], dbeVL[17]})
            if (ed && ed->isEnabled())
                ed->setStyleSheet(QStringLiteral("background-color: palette(base);"));
    }
}

void TfrmIPIApuracaoMan::NavItemCancelarClick()
{
    TFrmGenFormManEditOBS::NavItemCancelarClick();
    TravaCabecalho();
    // Undoes the edit that NavItemAlterarClick opened on the period row; a row that is not being
    // changed is left alone.
    if (TDataSet *p = periodoApuracao(); p && (p->State() == TDataSetState::dsEdit || p->State() == TDataSetState::dsInsert))
        p->Cancel();
}

void TfrmIPIApuracaoMan::NavItemConfirmarClick()
{
    TFrmGenFormManEditOBS::NavItemConfirmarClick();
    TravaCabecalho();
}

bool TfrmIPIApuracaoMan::ConfirmaRegistro()
{
    // The header, the period-apuração row, the incentive marks and the calculation flag are one
    // write: a refused step leaves the database as it was and the form in edit.
    return Padrao.confirmaApuracao(periodoApuracao(), [this] { return TFrmGenFormManEditOBS::ConfirmaRegistro(); });
}

} // namespace tavir
