/*
 * Shows the ICMS settlement totals as a locked header above seven tabs of adjustments, which share
 * one dataset filtered anew for the current tab. The first showEvent borrows that dataset's
 * events, so that AtualizaTotalAba can add up the tab's rows and write the totals back to the
 * header. The menu code selects the header group and tabs on view, and PgcFilhosChange keeps
 * filter, code lists and dialog limits in step with the tab. The item buttons check a row or
 * balance first, leave a ceiling in the shared TConfigDialogoAjuste and then open the dialog.
 * Borrowed events must be given back before the form goes away.
 */
#include "forms/entry/frm_icms_apuracao_man.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/editores_lancamento.h"
#include "forms/framework/colecao_forms.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_value.h"
#include "platform/ui/dialogos.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace tavir {

using namespace apuracao;

namespace {

// The first two names are looked up with dataSetDoModulo. The mdt ones are lists registered with
// Padrao, which this form filters and the destructor restores.
const QString kAjustes = QStringLiteral("cdsICMSAjusteApuracao");
const QString kPeriodoApuracao = QStringLiteral("cdsIcmsPeriodoApuracao");
const QString kListaAjustes = QStringLiteral("mdtAjusteApuracaoICMS");
const QString kListaUF = QStringLiteral("mdtUF");
const QString kListaObrigacoes = QStringLiteral("mdtObrigacaoRecolher");
//! The item tabs, the same seven under every menu code.
const char *const kTitulosAbas[] = {"Outros Créditos",     "Estornos de Débito",  "Outros Débitos",           "Estornos de Crédito",
                                    "Deduções",            "ICMS-ST p/ o Estado", "ICMS-ST p/ outros estados"};

QString campoVL(int pCampo) { return campoApuracaoICMS(pCampo); }

//! The UF and the adjustment code of a critique's key: by their field names, else the first two
//! values in that order.
std::optional<TLocalizacaoAjuste> localizaChave(const TChaveBusca &pChave)
{
    // Names and values run in parallel, and the loop stops at the shorter list. With
    // "T386_COD_AJ;T386_UF_AJ" and the values 12 and "SP", the code becomes 12 and the UF "SP",
    // whatever their order.
    const QStringList nomes = pChave.Campos.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QVariant uf, codigo;
    for (int i = 0; i < nomes.size() && i < pChave.Valores.size(); ++i) {
        const QString n = nomes.at(i).trimmed().toUpper();
        if (n == u"T386_UF_AJ")
            uf = pChave.Valores.at(i);
        else if (n == u"T386_COD_AJ")
            codigo = pChave.Valores.at(i);
    }
    // Position is used when neither name was recognised. If just one was, the other stays invalid:
    // a missing code ends in nullopt below, while a missing UF is passed on as empty text.
    if (!uf.isValid() && !codigo.isValid() && pChave.Valores.size() >= 2) {
        uf = pChave.Valores.at(0);
        codigo = pChave.Valores.at(1);
    }
    bool ok = false;
    const int c = codigo.toString().trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return localizaAjusteICMS(c, uf.toString().trimmed().toUpper());
}

//! A key value as the field compares it: whole numbers for the integer columns.
FbValue valorDaChave(const TField &pCampo, const QVariant &pValor)
{
    // An absent value becomes a null key value instead of an empty string or a zero.
    if (pValor.isNull() || !pValor.isValid())
        return FbValue();
    switch (pCampo.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: {
        // Goes through text so that a number and its written form give the same key: " 12 "
        // becomes 12, while "12a" throws. LocalizarFilho catches that error and shows it.
        bool ok = false;
        const qlonglong n = pValor.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw TavirError(QStringLiteral("'%1' não é um número inteiro válido.").arg(pValor.toString()));
        return FbValue(n);
    }
    default: return FbValue(pValor.toString());
    }
}

Centavos centavos(const TField &pCampo) { return centavosDoCampo(pCampo); }

} // namespace

TfrmICMSApuracaoMan::TfrmICMSApuracaoMan(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    setObjectName(QStringLiteral("frmICMSApuracaoMan"));
    setWindowTitle(QStringLiteral("Apuração do ICMS"));
    resize(980, 720);
    // If the sheet already has a layout, it must be a box layout, because the static_cast does not
    // check it.
    auto *caixa = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);
    // Appends at the end of the layout, so the groups appear in the order of the calls below.
    const auto grupo = [&](const char *pNome, const QString &pTitulo) {
        auto *g = new QGroupBox(pTitulo, TshDados);
        g->setObjectName(QLatin1String(pNome));
        caixa->insertWidget(caixa->count(), g);
        return g;
    };
    grpCredito = grupo("grpCredito", QStringLiteral("Crédito"));
    grpDebito = grupo("grpDebito", QStringLiteral("Débito"));
    grpSaldoApuracao = grupo("grpSaldoApuracao", QStringLiteral("Saldo Apurado"));
    grpSaldoApuradoICMS_ST = grupo("grpSaldoApuradoICMS_ST", QStringLiteral("Saldos do ICMS-ST"));
    // Pads the number to two digits, so field 1 gives dbeVL_01 and field 16 gives dbeVL_16. The
    // array is indexed by the field number itself, not by number minus one; 99 is kept in a member
    // of its own.
    const auto ed = [&](QGroupBox *g, int pCampo, int l, int c, const QString &pRotulo) {
        const QString nome = pCampo == 99 ? QStringLiteral("dbeVL_99") : QStringLiteral("dbeVL_%1").arg(pCampo, 2, 10, QLatin1Char('0'));
        TDBEdit *e = entrada::editor(g, &DtsGenerico, entrada::TPosicao{l, c}, pRotulo, nome, campoVL(pCampo));
        if (pCampo == 99)
            dbeVL_99 = e;
        else
            dbeVL[size_t(pCampo)] = e;
    };
    ed(grpCredito, 1, 0, 0, QStringLiteral("ICMS crédito"));
    ed(grpCredito, 2, 0, 1, QStringLiteral("ICMS-ST entrada"));
    ed(grpCredito, 3, 0, 2, QStringLiteral("ICMS-ST fonte"));
    ed(grpCredito, 4, 0, 3, QStringLiteral("ICMS-AT entrada"));
    ed(grpCredito, 5, 1, 0, QStringLiteral("Out. créditos"));
    ed(grpCredito, 6, 1, 1, QStringLiteral("Est. débito"));
    ed(grpCredito, 7, 1, 2, QStringLiteral("Saldo anterior"));
    ed(grpCredito, 8, 1, 3, QStringLiteral("Vl. créditos"));
    ed(grpDebito, 9, 0, 0, QStringLiteral("ICMS débito"));
    ed(grpDebito, 10, 0, 1, QStringLiteral("Out. débitos"));
    ed(grpDebito, 11, 0, 2, QStringLiteral("Est. crédito"));
    ed(grpDebito, 12, 0, 3, QStringLiteral("Vl. débitos"));
    ed(grpSaldoApuracao, 13, 0, 0, QStringLiteral("Saldo credor"));
    ed(grpSaldoApuracao, 14, 0, 1, QStringLiteral("Saldo devedor"));
    ed(grpSaldoApuracao, 15, 0, 2, QStringLiteral("Deduções"));
    ed(grpSaldoApuracao, 16, 0, 3, QStringLiteral("ICMS normal"));
    // Numbers 17 and 18 get no editor here, so code that walks dbeVL must expect slots this
    // constructor does not fill.
    ed(grpSaldoApuradoICMS_ST, 19, 0, 0, QStringLiteral("Saldo ICMS-ST (saídas/DV)"));
    ed(grpSaldoApuradoICMS_ST, 99, 0, 1, QStringLiteral("Saldo ICMS-ST (saídas/UFs)"));
    // The stretch of 1 gives the spare height to this panel; the groups above are added with none.
    auto *pnl = new QWidget(TshDados);
    pnl->setObjectName(QStringLiteral("pnlFilhos"));
    caixa->addWidget(pnl, 1);
    Padrao.registraLista(kListaAjustes);
    Padrao.registraLista(kListaUF);
    Padrao.registraLista(kListaObrigacoes);
    // The null slot in disconnect removes whatever clicked connections these buttons already have
    // to this form. Otherwise an earlier handler would run beside the form's own, and one click
    // would act twice.
    for (size_t i = 0; i < 7; ++i) {
        for (QPushButton *b : {Itens.BtnNovo[i], Itens.BtnAlterar[i], Itens.BtnExcluir[i]})
            disconnect(b, &QPushButton::clicked, this, nullptr);
        connect(Itens.BtnNovo[i], &QPushButton::clicked, this, [this] { BtnNovo01Click(); });
        connect(Itens.BtnAlterar[i], &QPushButton::clicked, this, [this] { BtnAlterar01Click(); });
        connect(Itens.BtnExcluir[i], &QPushButton::clicked, this, [this] { BtnExcluir01Click(); });
    }
    connect(Itens.PgcFilhos, &QTabWidget::currentChanged, this, [this] { PgcFilhosChange(); });
}

TfrmICMSApuracaoMan::~TfrmICMSApuracaoMan()
{
    // The borrowed callback captures this, so it has to be removed while the form still exists.
    devolveEventos();
    Padrao.restauraListas();
}

int TfrmICMSApuracaoMan::MenuCodigo() const
{
    const TConfigForm *cfg = Configuracoes();
    if (!cfg)
        return 0;
    // The auxiliary code wins when it is set. showEvent relies on this: it stores the menu code of
    // a located adjustment there, and groups, title and tabs then follow it.
    return int(cfg->IDFormularioAux > 0 ? cfg->IDFormularioAux : cfg->IDFormulario);
}

// Tabs are numbered from 1, so page index 5 is tab 6, and 0 means no usable page. Callers subtract
// 1 before indexing the button and tab arrays and must rule out 0 first.
int TfrmICMSApuracaoMan::abaAtiva() const
{
    const int i = Itens.PgcFilhos->currentIndex();
    return i >= 0 && i < 7 ? i + 1 : 0;
}

TDataSet *TfrmICMSApuracaoMan::ajustes() const { return dataSetDoModulo(kAjustes); }

TDataSet *TfrmICMSApuracaoMan::periodoApuracao() const { return dataSetDoModulo(kPeriodoApuracao); }

// Called on the first showing and again when editing starts.
void TfrmICMSApuracaoMan::instalaEventos()
{
    m_eventos.empresta(m_ajustes, [this] { AtualizaTotalAba(); });
}

void TfrmICMSApuracaoMan::devolveEventos() { m_eventos.devolve(); }

void TfrmICMSApuracaoMan::showEvent(QShowEvent *e)
{
    // The unset pointer marks the first showing. Later showings pass to the base class and stop
    // there, so tab, title and events are not set up again.
    const bool primeira = !m_ajustes;
    std::optional<TLocalizacaoAjuste> localizacao;
    if (primeira) {
        m_ajustes = ajustes();
        instalaEventos();
        // Closed and opened again so that the period row is read afresh for this showing.
        if (TDataSet *p = periodoApuracao()) {
            p->Close();
            p->Open();
        }
        // A critique's key names an adjustment row (its UF and code): the form locates it among
        // its tab's rows, not among the headers.
        if (TConfigForm *cfg = Configuracoes(); cfg && cfg->ExecutarLocate) {
            // Cleared before the base showEvent runs, because the key names columns of the
            // adjustments and means nothing to the header dataset. A key that localizaChave cannot
            // read still sets m_localizarFilho, but leads to no tab.
            cfg->ExecutarLocate = false;
            m_localizarFilho = true;
            m_chaveFilho = cfg->ChaveBusca;
            localizacao = localizaChave(m_chaveFilho);
            if (localizacao)
                cfg->IDFormularioAux = localizacao->MenuCodigo;
        }
    }
    TFrmGenFormManEditOBS::showEvent(e);
    if (!primeira)
        return;
    // The header holds totals worked out from the adjustments, so its groups take no input.
    for (QGroupBox *g : {grpCredito, grpDebito, grpSaldoApuracao})
        g->setEnabled(false);
    grpSaldoApuradoICMS_ST->setEnabled(false);
    QString titulo;
    if (TConfigForm *cfg = Configuracoes(); cfg && cfg->ColecaoForms() && cfg->ColecaoForms()->ObterCaminhoMenu)
        titulo = cfg->ColecaoForms()->ObterCaminhoMenu(257);
    int primeiraAba = 0;
    // Each menu code keeps one header group and starts on one tab: 257 on 1, 259 on 3, 261 on 5
    // and 278 on 6. Other codes leave the groups as they are and choose no tab. The title starts
    // from the menu path of 257 in each case.
    switch (MenuCodigo()) {
    case 257:
        primeiraAba = 1;
        titulo = TPadraoLancamento::tituloNoCaminho(titulo, QStringLiteral("Créditos do ICMS normal"));
        for (QGroupBox *g : {grpDebito, grpSaldoApuracao, grpSaldoApuradoICMS_ST})
            g->setVisible(false);
        break;
    case 259:
        primeiraAba = 3;
        titulo = TPadraoLancamento::tituloNoCaminho(titulo, QStringLiteral("Débitos do ICMS normal"));
        for (QGroupBox *g : {grpCredito, grpSaldoApuracao, grpSaldoApuradoICMS_ST})
            g->setVisible(false);
        break;
    case 261:
        primeiraAba = 5;
        titulo = TPadraoLancamento::tituloNoCaminho(titulo, QStringLiteral("Saldos do ICMS normal"));
        for (QGroupBox *g : {grpDebito, grpCredito, grpSaldoApuradoICMS_ST})
            g->setVisible(false);
        break;
    case 278:
        primeiraAba = 6;
        titulo = TPadraoLancamento::tituloNoCaminho(titulo, QStringLiteral("Saldos do ICMS-ST"));
        for (QGroupBox *g : {grpDebito, grpCredito, grpSaldoApuracao})
            g->setVisible(false);
        grpSaldoApuradoICMS_ST->setVisible(true);
        break;
    default:
        break;
    }
    if (!titulo.isEmpty() && lblTitulo)
        lblTitulo->setText(titulo);
    // The tab of a located adjustment takes precedence over the default of the menu code.
    if (localizacao)
        primeiraAba = localizacao->Aba;
    // Visibility comes first because it may itself move the current page; the wanted tab is
    // selected after that.
    VisibilidadeAbas();
    if (primeiraAba > 0)
        Itens.PgcFilhos->setCurrentIndex(primeiraAba - 1);
    // Called directly as well, since selecting the page that is already current emits no signal
    // and the dataset would stay without the tab's filter.
    PgcFilhosChange();
    if (!m_localizarFilho)
        return;
    // The row's dialog opens once the form is on screen.
    const int aba = localizacao ? localizacao->Aba : 0;
    // The tab is captured by value, as localizacao is gone by the time the queued call runs. With
    // this as context, the call is dropped if the form is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, aba] {
            if (aba > 0)
                LocalizarFilho(m_ajustes, Itens.BtnAlterar[size_t(aba - 1)]);
            // Then the state the entry asks for, as any maintenance form takes it.
            TConfigForm *cfg = Configuracoes();
            // LocalizarFilho may already have put the header in edit, and the requested state must
            // not be applied on top of that. Here 2 means edit, 1 new and 4 search; other values
            // do nothing.
            const TDataSetState estado = DtsGenerico.State();
            if (cfg && estado != TDataSetState::dsEdit && estado != TDataSetState::dsInsert) {
                if (cfg->EstadoCDS == 2)
                    NavItemAlterarClick();
                else if (cfg->EstadoCDS == 1)
                    NavItemNovoClick();
                else if (cfg->EstadoCDS == 4)
                    NavItemPesquisarClick();
            }
        },
        Qt::QueuedConnection);
}

// Returns true when the row was found and its dialog ran without a TavirError. The inner try
// reports errors from editing with their own message; the outer one reports a key that could not
// be converted or searched, along with the dataset and field names.
bool TfrmICMSApuracaoMan::LocalizarFilho(TDataSet *pDataSet, QPushButton *pBotaoAlterar)
{
    if (!pDataSet || !pDataSet->Active())
        return false;
    const TChaveBusca &chave = m_chaveFilho;
    try {
        const QStringList nomes = chave.Campos.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // Names and values must pair up exactly. A mismatch, like an unknown field or a row that
        // is not found, returns false without a message.
        if (nomes.isEmpty() || nomes.size() != chave.Valores.size())
            return false;
        TVariantArray valores;
        for (int i = 0; i < nomes.size(); ++i) {
            const TField *f = pDataSet->FindField(nomes.at(i).trimmed());
            if (!f)
                return false;
            valores.push_back(valorDaChave(*f, chave.Valores.at(i)));
        }
        if (!pDataSet->Locate(chave.Campos, valores, loCaseInsensitive))
            return false;
        try {
            // The header enters edit before the item dialog opens. The button is preferred because
            // a click follows the same path as the user's; if it is missing or disabled, the
            // handler is called directly.
            NavItemAlterarClick();
            if (pBotaoAlterar && pBotaoAlterar->isEnabled())
                pBotaoAlterar->click();
            else
                BtnAlterar01Click();
        } catch (const TavirError &e) {
            MessageBox(this, e.message(), QApplication::applicationDisplayName(), TIconeMensagem::Nenhum);
            return false;
        }
        return true;
    } catch (const TavirError &e) {
        MessageBox(this,
                   QStringLiteral("Não foi possível localizar o registro referente a está crítica.\r\rDataSet - ") + pDataSet->Name() +
                       QStringLiteral(" (") + chave.Campos + QStringLiteral(").") + QStringLiteral("\r\r") + e.message(),
                   QApplication::applicationDisplayName(), TIconeMensagem::Nenhum);
        return false;
    }
}

void TfrmICMSApuracaoMan::paintEvent(QPaintEvent *e)
{
    if (m_primPaint) {
        // Cleared before the check, so that a repaint during the calculations does not start them
        // a second time.
        m_primPaint = false;
        const TConfigForm *cfg = Configuracoes();
        // A form opened to locate an adjustment skips the calculation check altogether and goes
        // straight to the reopening.
        if (!m_localizarFilho && !TPadraoLancamento::calculosAutomaticosOk(cfg)) {
            m_falhou = true;
            // Queued because closing the widget from inside its own paint event would pull it away
            // while it is being drawn.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        } else {
            TPadraoLancamento::reabreDepoisDosCalculos(*this);
        }
    }
    TFrmGenFormManEditOBS::paintEvent(e);
    // Repeated on every paint, so that actions or tabs switched on elsewhere are locked again.
    // Both methods change just what differs from the wanted state; without those guards each paint
    // could cause another.
    TravaCabecalho();
    VisibilidadeAbas();
}

void TfrmICMSApuracaoMan::closeEvent(QCloseEvent *e)
{
    // Given back before the base class closes, so that changes to the dataset during closing do
    // not reach this form.
    devolveEventos();
    TFrmGenFormManEditOBS::closeEvent(e);
}

void TfrmICMSApuracaoMan::VisibilidadeAbas()
{
    // The entries of the slices name no tabs of their own: every code shows the same seven over
    // the adjustments dataset.
    for (int i = 0; i < 7 && i < Itens.PgcFilhos->count(); ++i) {
        if (Itens.PgcFilhos->tabText(i).isEmpty())
            Itens.PgcFilhos->setTabText(i, QString::fromUtf8(kTitulosAbas[i]));
        if (m_ajustes && Itens.dtsItem[size_t(i)].DataSet() != m_ajustes)
            Itens.dtsItem[size_t(i)].setDataSet(m_ajustes);
    }
    // The list holds tab numbers counted from 1, hence the i + 1 below.
    const QList<int> visiveis = abasVisiveisICMS(MenuCodigo());
    for (int i = 0; i < 7 && i < Itens.PgcFilhos->count(); ++i) {
        const bool v = visiveis.contains(i + 1);
        if (Itens.PgcFilhos->isTabVisible(i) != v)
            Itens.PgcFilhos->setTabVisible(i, v);
    }
    // If the current tab is not among the visible ones, the first visible one takes over; a list
    // that starts with 6 selects index 5. An empty list hides the tabs and leaves the selection
    // alone.
    if (!visiveis.isEmpty() && !visiveis.contains(abaAtiva()))
        Itens.PgcFilhos->setCurrentIndex(visiveis.first() - 1);
}

void TfrmICMSApuracaoMan::TravaCabecalho()
{
    for (QAction *a : {NavItemNovo, NavItemExcluir, NavItemPesquisar})
        if (a && a->isEnabled())
            a->setEnabled(false);
    // The search is recursive and covers the editors at whatever depth. An editor without the
    // property reads as false, so it is styled once and then skipped on later paints.
    for (TDBEdit *ed : findChildren<TDBEdit *>())
        if (ed->property("travado").toBool() == false) {
            ed->setStyleSheet(QStringLiteral("background-color: #F3F3F3;"));
            ed->setReadOnly(true);
            ed->setProperty("travado", true);
        }
}

// Limits the code list to the given codes by marking the records to keep. Old marks are cleared
// first, otherwise codes of the previous tab would stay in the list.
void TfrmICMSApuracaoMan::restringeCodigos(const QList<int> &pCodigos)
{
    TMemData *l = Padrao.lista(kListaAjustes);
    if (!l || !l->Active())
        return;
    l->LimparFiltroProgramado();
    l->setProgramado(true);
    l->DisableControls();
    for (l->First(); !l->Eof(); l->Next())
        if (pCodigos.contains(l->FieldByName(QStringLiteral("CODIGONUMERICO")).AsInteger()))
            l->AdicionaRegistro(l->RecIdCorrente());
    l->setFiltered(true);
    l->First();
    l->EnableControls();
}

void TfrmICMSApuracaoMan::restringeUFs(bool pSemDV)
{
    TMemData *l = Padrao.lista(kListaUF);
    if (!l || !l->Active())
        return;
    l->LimparFiltroProgramado();
    l->setProgramado(true);
    l->DisableControls();
    // One comparison serves both modes. With pSemDV true, "SP" gives false != true and is kept,
    // while "DV" gives true != true and is dropped. With false, "DV" alone is kept.
    for (l->First(); !l->Eof(); l->Next())
        if ((l->FieldByName(QStringLiteral("CODIGOALFA")).AsString() == u"DV") != pSemDV)
            l->AdicionaRegistro(l->RecIdCorrente());
    l->setFiltered(true);
    l->First();
    l->EnableControls();
}

void TfrmICMSApuracaoMan::liberaCodigos()
{
    if (TMemData *l = Padrao.lista(kListaAjustes))
        l->LimparFiltroProgramado();
}

void TfrmICMSApuracaoMan::PgcFilhosChange()
{
    TConfigDialogoAjuste &cfg = TConfigDialogoAjuste::instancia();
    // Reset before the early return, so that a limit from the previous tab does not outlive it.
    cfg.LimitarValor = false;
    // The tab signal can arrive before the first showing has set m_ajustes, so the dataset is
    // looked up in that case.
    TDataSet *ds = m_ajustes ? m_ajustes : ajustes();
    const int aba = abaAtiva();
    if (!ds || aba < 1)
        return;
    const TAbaAjusteICMS &a = abasAjusteICMS()[size_t(aba - 1)];
    cfg.TituloAjuste = a.TituloAjuste;
    cfg.LimitarValor = a.LimitarValor;
    restringeCodigos(a.Codigos);
    restringeUFs(a.UFsSemDV);
    ds->setFilter(a.Filtro);
    ds->setFiltered(true);
    // Tabs 6 and 7 work by state: the values per UF are loaded from the rows just filtered, and
    // the rows are then ordered by UF and code.
    if (aba >= 6) {
        TValoresUF::instancia().carregaLista(*ds);
        if (auto *cds = dynamic_cast<TClientDataSet *>(ds))
            cds->setIndexFieldNames(QStringLiteral("T386_UF_AJ;T386_COD_AJ"));
        ds->First();
    }
    dtsGenericoStateChange();
}

// Reads the current tab's rows, and no others, because the dataset still carries the filter set by
// PgcFilhosChange. Callers therefore have to switch tabs before asking for the lines.
QList<TLinhaAjuste> TfrmICMSApuracaoMan::linhasDaAba() const
{
    QList<TLinhaAjuste> out;
    TDataSet *ds = m_ajustes;
    if (!ds || !ds->Active())
        return out;
    // The walk moves the shared cursor, so the position is kept and restored, and the controls are
    // disabled to stop the grid from scrolling along.
    const TBookmark marca = ds->GetBookmark();
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next())
        out.append({ds->FieldByName(QStringLiteral("T386_COD_AJ")).AsInteger(), centavos(ds->FieldByName(QStringLiteral("T386_VL_AJ"))),
                    ds->FieldByName(QStringLiteral("T386_UF_AJ")).AsString()});
    if (ds->BookmarkValid(marca))
        ds->GotoBookmark(marca);
    ds->EnableControls();
    return out;
}

TApuracaoICMS TfrmICMSApuracaoMan::leCabecalho() const
{
    TDataSet *ds = DataSetEditado();
    return ds ? leApuracaoICMS(*ds) : TApuracaoICMS{};
}

void TfrmICMSApuracaoMan::gravaCabecalho(const TApuracaoICMS &pAp)
{
    if (TDataSet *ds = DataSetEditado())
        gravaApuracaoICMS(*ds, pAp);
}

void TfrmICMSApuracaoMan::AtualizaTotalAba()
{
    if (TMemData *l = Padrao.lista(kListaObrigacoes))
        l->LimparFiltroProgramado();
    // Sums in browse state alone: while a row is being edited or inserted its amount is not final,
    // and walking the dataset would move off that row. The obligations list is released before
    // this check, so that happens in every state.
    if (!m_ajustes || m_ajustes->State() != TDataSetState::dsBrowse)
        return;
    const int aba = abaAtiva();
    if (aba < 1)
        return;
    const QList<TLinhaAjuste> linhas = linhasDaAba();
    // The header is read, updated for this tab and written back as a whole, so the totals that
    // come from other tabs are carried into the new calculation.
    TApuracaoICMS ap = leCabecalho();
    atualizaTotalAba(ap, aba, linhas);
    gravaCabecalho(ap);
    // Tab 7 also refreshes the values per UF, which would otherwise still reflect the rows before
    // the change.
    if (aba == 7)
        TValoresUF::instancia().carregaLista(*m_ajustes);
}

void TfrmICMSApuracaoMan::abreItem(bool pNovo)
{
    const int aba = abaAtiva();
    if (aba < 1)
        return;
    const TAbaAjusteICMS &a = abasAjusteICMS()[size_t(aba - 1)];
    // The dialog gets its own choice of codes, which may differ between a new row and an existing
    // one.
    restringeCodigos(pNovo ? a.CodigosNovo : a.CodigosAlterar);
    QPushButton *botao = pNovo ? Itens.BtnNovo[size_t(aba - 1)] : Itens.BtnAlterar[size_t(aba - 1)];
    if (pNovo)
        Itens.BtnNovo01Click(botao);
    else
        Itens.BtnAlterar01Click(botao);
    // The code list shows the tab's codes again once the dialog is gone.
    restringeCodigos(a.Codigos);
}

void TfrmICMSApuracaoMan::BtnAlterar01Click()
{
    TDataSet *ds = m_ajustes;
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    // The second argument tells the rule what is being attempted: false here for a change, true in
    // BtnExcluir01Click for a deletion. A refusal ends the action before a dialog opens.
    if (const auto r = recusaItemAjuste(ds->FieldByName(QStringLiteral("T386_COD_AJ")).AsInteger(), false)) {
        MessageBox(this, r->Mensagem, tituloPadrao(TIconeMensagem::Erro), TIconeMensagem::Erro, TBotoesMensagem::Ok);
        return;
    }
    // The limit for a change is the total of the tab's rows as they stand, including the row being
    // changed. It must be set before abreItem, since the dialog runs inside that call.
    TConfigDialogoAjuste::instancia().ValorMaximo = totalAba(linhasDaAba());
    abreItem(false);
}

void TfrmICMSApuracaoMan::BtnExcluir01Click()
{
    TDataSet *ds = m_ajustes;
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    if (const auto r = recusaItemAjuste(ds->FieldByName(QStringLiteral("T386_COD_AJ")).AsInteger(), true)) {
        MessageBox(this, r->Mensagem, tituloPadrao(TIconeMensagem::Erro), TIconeMensagem::Erro, TBotoesMensagem::Ok);
        return;
    }
    Itens.BtnExcluir01Click();
}

void TfrmICMSApuracaoMan::BtnNovo01Click()
{
    TConfigDialogoAjuste &cfg = TConfigDialogoAjuste::instancia();
    // Set to zero first, so that a refused insertion leaves no limit from an earlier dialog
    // behind.
    cfg.ValorMaximo = 0;
    const int aba = abaAtiva();
    Centavos debito = 0;
    // Tab 6 looks up the amount of adjustment code 60 and tab 7 that of code 61. On the other tabs
    // novoAjuste receives zero.
    if (aba == 6 || aba == 7)
        debito = obtemValorAjusteCodAj(Padrao.dm(), aba == 6 ? 60 : 61);
    const TNovoAjuste n = novoAjuste(aba, leCabecalho(), debito);
    if (n.Recusa) {
        MessageBox(this, n.Recusa->Mensagem, tituloPadrao(TIconeMensagem::Informacao), TIconeMensagem::Informacao, TBotoesMensagem::Ok);
        return;
    }
    cfg.ValorMaximo = n.ValorMaximo;
    abreItem(true);
}

void TfrmICMSApuracaoMan::NavItemAlterarClick()
{
    TFrmGenFormManEditOBS::NavItemAlterarClick();
    // Installed again after the base method has started the edit, so that item changes from here
    // on update the totals.
    instalaEventos();
    TravaCabecalho();
    // The period row is edited together with the header, because ConfirmaRegistro passes both on
    // as one write. A row already in edit is left as it is.
    if (TDataSet *p = periodoApuracao(); p && p->Active() && p->State() == TDataSetState::dsBrowse)
        p->Edit();
}

void TfrmICMSApuracaoMan::NavItemCancelarClick()
{
    TFrmGenFormManEditOBS::NavItemCancelarClick();
    TravaCabecalho();
    // The period row was put in edit alongside the header, so it has to be cancelled with it. One
    // that is closed or browsing has nothing to undo.
    if (TDataSet *p = periodoApuracao(); p && (p->State() == TDataSetState::dsEdit || p->State() == TDataSetState::dsInsert))
        p->Cancel();
}

void TfrmICMSApuracaoMan::NavItemConfirmarClick()
{
    TFrmGenFormManEditOBS::NavItemConfirmarClick();
    // The lock is applied again once the base method has finished, in case it enabled the
    // navigation actions.
    TravaCabecalho();
}

bool TfrmICMSApuracaoMan::ConfirmaRegistro()
{
    // The header, the period-apuração row, the incentive marks and the calculation flag are one
    // write: a refused step leaves the database as it was and the form in edit.
    return Padrao.confirmaApuracao(periodoApuracao(), [this] { return TFrmGenFormManEditOBS::ConfirmaRegistro(); });
}

} // namespace tavir
