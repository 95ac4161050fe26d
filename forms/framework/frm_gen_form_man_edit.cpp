/*
 * Adds to the generic maintenance form further data pages, a record label, page shortcuts, locking
 * of editors by profile, and validation before a row is posted. TRecursosEdicao holds this logic
 * and works on the form it is given, while the form class forwards its events to it. The default
 * steps sit in the Padrao methods, and some call back through TInterfaceEdicao so that a form can
 * replace a step. On confirmation the validator runs first, its critiques are loaded into
 * dmCriticas, blank lookups are added, and the base class posts only when that dataset stays
 * empty. Otherwise the critiques page opens and the row remains unposted.
 */
#include "forms/framework/frm_gen_form_man_edit.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/framework/colecao_forms.h"
#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "periods/matriz_obrigatoriedade.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/paginas_rolaveis.h"
#include "platform/ui/editores_dados.h"
#include "rules/criticas_zet.h"
#include "rules/validador_zet.h"
#include "rules/valor.h"
#include "util/configuracao_ambiente.h"
#include "util/fiscal_codes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tavir {

namespace {

// A widget without a "Tag" property reads as 0, since an invalid QVariant converts to 0. The
// profile code below takes 0 as "no restriction", so untagged widgets are left alone.
int tagDe(const QWidget *w)
{
    return w->property("Tag").toInt();
}

bool ehRotulo(const QWidget *w)
{
    return qobject_cast<const QLabel *>(w) != nullptr;
}

// Goes one level down only; callers that need the contents of a group or a line container call it
// again on that child.
QList<QWidget *> filhosDiretos(QWidget *w)
{
    // A page that scrolls keeps its widgets in the scrolled content.
    return conteudoDaPagina(*w).findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
}

// Keeps the details memo from refreshing once per row while the critiques are filled.
struct CriticasSemRolagem
{
    // The handler is copied in the initializer list, before the body clears it. Reversing that
    // would save an empty handler and lose the real one.
    explicit CriticasSemRolagem(TClientDataSet &ds) : m_ds(ds), m_salvo(ds.AfterScroll)
    {
        m_ds.AfterScroll = nullptr;
        m_ds.DisableControls();
    }
    // Runs on exceptions too, so the grid cannot stay frozen. The handler is called once by hand
    // because the scrolls made meanwhile were silent; that brings the memo in line with the row
    // the cursor ended on.
    ~CriticasSemRolagem()
    {
        m_ds.EnableControls();
        m_ds.AfterScroll = m_salvo;
        if (m_salvo)
            m_salvo(m_ds);
    }
    TClientDataSet &m_ds;
    TDataSet::TDataSetNotifyEvent m_salvo;
};

} // namespace

// --- Shared resources of the edit forms -----------------------------------------------------------

TRecursosEdicao::TRecursosEdicao(TFrmGenFormMan &pForm, TInterfaceEdicao &pEdicao)
    : ValidadorZET(std::make_unique<TValidadorZET>()), m_form(pForm), m_edicao(pEdicao)
{
    // The form must already have PgcPage, TshDados and TshPesquisa when this constructor runs,
    // because the new pages and the label are placed relative to them.
    QTabWidget *pgc = m_form.PgcPage;
    // Page order: the data page, the further data pages, the search page, the critiques.
    for (int i = 0; i < int(TshDadosN.size()); ++i) {
        auto *p = new QWidget(pgc);
        p->setObjectName(QStringLiteral("TshDados%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        // The index is that of TshDados plus 1 plus i, so the pages follow the data page in order.
        // For i = 0 the page is named TshDados01 and captioned "Dados&1", and lePageCtrlKey turns
        // the letter after the ampersand into the Alt+1 shortcut.
        pgc->insertTab(pgc->indexOf(m_form.TshDados) + 1 + i, p, QStringLiteral("Dados&%1").arg(i + 1));
        // The pages start hidden; FormKeyDown and OnExitNextPage skip a page until its tab is made
        // visible.
        pgc->setTabVisible(pgc->indexOf(p), false);
        TshDadosN[size_t(i)] = p;
    }
    TcxLabelRecno = new QLabel(QStringLiteral("Registro #"), m_form.TshPesquisa);
    TcxLabelRecno->setObjectName(QStringLiteral("TcxLabelRecno"));
    TcxLabelRecno->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TcxLabelRecno->setStyleSheet(QStringLiteral("color: navy; font-family: Tahoma;"));
    if (auto *lp = qobject_cast<QVBoxLayout *>(m_form.TshPesquisa->layout()))
        lp->addWidget(TcxLabelRecno);

    TshErrosValidacao = new QWidget(pgc);
    TshErrosValidacao->setObjectName(QStringLiteral("TshErrosValidacao"));
    auto *le = new QVBoxLayout(TshErrosValidacao);
    cxGridCriticas = new QTableView(TshErrosValidacao);
    cxGridCriticas->setObjectName(QStringLiteral("cxGridCriticas"));
    cxGridCriticas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGridCriticas->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGridCriticas->horizontalHeader()->setStretchLastSection(true);
    memDetalhes = new QTextEdit(TshErrosValidacao);
    memDetalhes->setObjectName(QStringLiteral("memDetalhes"));
    memDetalhes->setReadOnly(true);
    memDetalhes->setFixedHeight(73);
    le->addWidget(cxGridCriticas, 1);
    le->addWidget(memDetalhes);
    pgc->addTab(TshErrosValidacao, QStringLiteral("Erros Validação"));
    pgc->setTabVisible(pgc->indexOf(TshErrosValidacao), false);

    // The order of these definitions fixes the column numbers hidden further down, so a field
    // inserted in the middle would change what the grid shows. The sizes 4 and 150 match the cuts
    // made when critiques are written.
    dmCriticas.FieldDefs().Add(QStringLiteral("linha"), TFieldType::ftInteger);
    dmCriticas.FieldDefs().Add(QStringLiteral("mensagem"), TFieldType::ftMemo);
    dmCriticas.FieldDefs().Add(QStringLiteral("registro"), TFieldType::ftString, 4);
    dmCriticas.FieldDefs().Add(QStringLiteral("campo"), TFieldType::ftString, 150);
    dmCriticas.FieldDefs().Add(QStringLiteral("indiceCritica"), TFieldType::ftInteger);
    dmCriticas.CreateDataSet();
    dmCriticas.setIndexFieldNames(QStringLiteral("linha"));
    dmCriticas.AfterScroll = [this](TDataSet &) { dmCriticasAfterScroll(); };
    dsCriticas.setDataSet(&dmCriticas);
    auto *modelo = new TDataSetTableModel(&dsCriticas, TshErrosValidacao);
    cxGridCriticas->setModel(modelo);
    // Only the field and the message show; line, record and index stay hidden.
    for (int c : {0, 2, 4})
        cxGridCriticas->setColumnHidden(c, true);

    // Both callbacks capture this object, so it must stay at the same address for as long as the
    // validator can call them.
    ValidadorZET->OnRecuperaDadosAplicacao = [this](const QString &n, const QString &p, TValor &v) {
        ValidadorZETRecuperaDadosAplicacao(n, p, v);
    };
    ValidadorZET->OnExecutaRegraValidacao = [this](TRegistroZET *r, TCampoZET *c, TCondicao *cd, TRegra *rg, bool &e) {
        ValidadorZETExecutaRegraValidacao(r, c, cd, rg, e);
    };
}

TRecursosEdicao::~TRecursosEdicao()
{
    // Detaches the data source from dmCriticas before the members are destroyed, so neither is
    // notified through the other while it goes away.
    dsCriticas.setDataSet(nullptr);
}

bool TRecursosEdicao::editando() const
{
    const TDataSetState s = m_form.DtsGenerico.State();
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

// Cuts a layout description down to its caption. A leading '#' is dropped and at most 100
// characters after it are kept; then everything from the first '|' goes. "#Valor|VL" becomes
// "Valor", and a text with neither mark is only trimmed.
QString TRecursosEdicao::LimpaDescricaoCampo(const QString &pTexto)
{
    QString t = pTexto.trimmed();
    if (t.startsWith(QLatin1Char('#')))
        t = t.mid(1, 100);
    const qsizetype barra = t.indexOf(QLatin1Char('|'));
    return barra < 0 ? t : t.left(barra);
}

bool TRecursosEdicao::criticaNoDocumento(qint64 pLinha, qint64 pInicio, qint64 pFim) noexcept
{
    if (pFim < 0)
        return false;
    return (pInicio < 0 || pLinha >= pInicio) && pLinha <= pFim;
}

// Keeps one entry per tab, in tab order, because FormKeyDown uses the same index for both. It has
// to run again after tabs are added, moved or renamed.
void TRecursosEdicao::lePageCtrlKey()
{
    PageCtrlKey.clear();
    QTabWidget *pgc = m_form.PgcPage;
    for (int i = 0; i < pgc->count(); ++i) {
        const QString cap = pgc->tabText(i);
        const qsizetype e = cap.indexOf(QLatin1Char('&'));
        if (e >= 0 && e + 1 < cap.size()) {
            const QChar c = cap.at(e + 1);
            // Only a to z are raised to capitals here, to match the capital letters FormKeyDown
            // builds from the key code.
            PageCtrlKey.append(c >= QLatin1Char('a') && c <= QLatin1Char('z') ? c.toUpper() : c);
        } else {
            // The blank keeps the indexes aligned for a tab without a shortcut, and no Alt
            // combination produces it.
            PageCtrlKey.append(QStringLiteral(" "));
        }
    }
}

void TRecursosEdicao::FormCreate()
{
    m_form.PgcPage->setCurrentWidget(m_form.TshDados);
    lePageCtrlKey();
}

void TRecursosEdicao::FormShow()
{
    TConfigForm *cfg = m_form.Configuracoes();
    // Only a form that is not a child goes to the first row; a child form keeps the row its
    // dataset already stands on.
    const bool topo = cfg && !cfg->EhFormFilho;
    // The consultation dataset takes precedence. The edited dataset is moved only when there is no
    // consultation one, and neither is moved in the middle of an edit, as that would leave the row
    // being typed.
    if (TDataSet *c = m_form.DtsGenericoConsulta.DataSet()) {
        if (c->Active() && c->State() == TDataSetState::dsBrowse && topo)
            c->First();
    } else if (TDataSet *d = m_form.DataSetEditado(); d && d->Active() && !editando() && topo) {
        d->First();
    }
    if (!m_form.EmPesquisa)
        m_form.PgcPage->setCurrentWidget(m_form.TshDados);
    ConfiguraPerfil();
}

// Takes the snapshot of the filter that FormClose compares with and puts back. It must run after
// the base class has handled the show, so that a filter set there counts as the original one.
void TRecursosEdicao::FormPaint()
{
    TDataSet *ds = m_form.DataSetEditado();
    TemFiltroOriginal = ds && ds->Filtered();
    FiltroOriginal = TemFiltroOriginal ? ds->Filter() : QString();
    ConfiguraPerfil();
}

void TRecursosEdicao::FormClose()
{
    TDataSet *ds = m_form.DataSetEditado();
    // Nothing is touched when the dataset is unfiltered or its text still equals the snapshot.
    if (!ds || !ds->Filtered() || ds->Filter() == FiltroOriginal)
        return;
    // The filter is switched off before its text changes, and comes back on only if it was on at
    // the snapshot.
    ds->setFiltered(false);
    ds->setFilter(TemFiltroOriginal ? FiltroOriginal : QString());
    if (TemFiltroOriginal)
        ds->setFiltered(true);
}

QString TRecursosEdicao::mensagemDiagnostico() const
{
    TConfigForm *cfg = m_form.Configuracoes();
    if (!cfg)
        return {};
    QString m;
    for (const QString &r : cfg->TiposRegistro)
        m += QStringLiteral("Registro: \"") + r + QStringLiteral("\"\r");
    m += QStringLiteral("Nome Form: \"") + m_form.objectName() + QStringLiteral("\"\r");
    m += QStringLiteral("Tabela: \"") + cfg->NomeCDS + QStringLiteral("\"\r");
    // The form's number is shown with a decimal comma, so 12.5 reads "12,5".
    m += QStringLiteral("ID do Form/Constante: ") + QString::number(cfg->IDFormulario, 'g', 10).replace(QLatin1Char('.'), QLatin1Char(',')) +
         QStringLiteral("\r");
    m += QStringLiteral("Filtro: ") + cfg->Filtros + QStringLiteral("\r");
    m += QStringLiteral("Campos chave: ");
    for (const QString &c : cfg->CamposRelacao)
        m += c + QStringLiteral("\r\n");
    return m;
}

// Returns true when the key was consumed; keyPressEvent hands the others to the base class.
bool TRecursosEdicao::FormKeyDown(QKeyEvent *e)
{
    const Qt::KeyboardModifiers mod = e->modifiers();
    TConfigForm *cfg = m_form.Configuracoes();
    if (e->key() == Qt::Key_End && mod.testFlag(Qt::ControlModifier) && mod.testFlag(Qt::ShiftModifier)) {
        if (cfg && !cfg->TiposRegistro.isEmpty())
            MessageBox(&m_form, mensagemDiagnostico(), QApplication::applicationDisplayName(), TIconeMensagem::Nenhum);
        // The combination is consumed even when there is no catalogue entry or record type to
        // report.
        return true;
    }
    // This test has to come before the general Alt branch, which would answer false for F9 because
    // it accepts only digits and letters.
    if (e->key() == Qt::Key_F9 && mod.testFlag(Qt::ControlModifier) && mod.testFlag(Qt::AltModifier) &&
        mod.testFlag(Qt::ShiftModifier)) {
        // isVisibleTo asks whether the label would show if the search page did. isVisible would be
        // false whenever another page is in front, and the toggle could then never hide the label.
        TcxLabelRecno->setVisible(!TcxLabelRecno->isVisibleTo(m_form.TshPesquisa));
        // The label's text is not updated while it is hidden, so it is refreshed as soon as it may
        // have reappeared.
        dtsGenericoDataChange();
        return true;
    }
    if (mod.testFlag(Qt::AltModifier)) {
        const int k = e->key();
        QChar c;
        // Alt+3 gives '1' + 2 = '3'. The digit 0 is not among the shortcuts, and any other key
        // leaves c null and goes unconsumed.
        if (k >= Qt::Key_1 && k <= Qt::Key_9)
            c = QChar(u'1' + (k - Qt::Key_1));
        else if (k >= Qt::Key_A && k <= Qt::Key_Z)
            c = QChar(u'A' + (k - Qt::Key_A));
        if (c.isNull())
            return false;
        QTabWidget *pgc = m_form.PgcPage;
        // Skipping the current page lets two pages share a letter: each press goes to the other
        // one. The bound on PageCtrlKey guards against tabs added since the shortcuts were read.
        for (int i = 0; i < pgc->count() && i < PageCtrlKey.size(); ++i)
            if (i != pgc->currentIndex() && PageCtrlKey.at(i) == QString(c) && pgc->isTabVisible(i)) {
                pgc->setCurrentIndex(i);
                return true;
            }
    }
    return false;
}

// Moves to the next visible page when the last key was code 9 or 13; leaving an editor in another
// way keeps the page.
void TRecursosEdicao::OnExitNextPage(int pUltimaTecla)
{
    if (pUltimaTecla != 9 && pUltimaTecla != 13)
        return;
    QTabWidget *pgc = m_form.PgcPage;
    // One round at most: with no visible page after the data page nothing moves.
    int i = pgc->currentIndex();
    for (int passo = 0; passo < pgc->count(); ++passo) {
        // Past the last tab the search resumes at 1, so page 0 is not part of the cycle. With five
        // tabs, page 4 is followed by page 1.
        i = i + 1 >= pgc->count() ? 1 : i + 1;
        if (i > 0 && pgc->isTabVisible(i)) {
            pgc->setCurrentIndex(i);
            return;
        }
    }
}

void TRecursosEdicao::dtsGenericoDataChange()
{
    TDataSet *ds = m_form.DtsGenerico.DataSet();
    // RotuloPelaPaginacao means that the label's text is set elsewhere, so it must not be
    // overwritten here.
    if (RotuloPelaPaginacao || !ds || !ds->Active() || !TcxLabelRecno->isVisibleTo(m_form.TshPesquisa))
        return;
    const int n = ds->RecNo();
    // Record 3 of 20 reads "3 / 20 "; without a current record number only the total "20 " is
    // shown.
    TcxLabelRecno->setText(n <= 0 ? QString::number(ds->RecordCount()) + QLatin1Char(' ')
                                  : QStringLiteral("%1 / %2 ").arg(n).arg(ds->RecordCount()));
}

// First half of a state change, run before the base handler. A child form is left out, so the
// focus stays where it was.
void TRecursosEdicao::antesStateChange()
{
    TConfigForm *cfg = m_form.Configuracoes();
    if (editando() && cfg && !cfg->EhFormFilho)
        m_form.TshDados->setFocus();
}

// Second half, run after the base handler. ConfiguraPerfil only takes access away, so whatever the
// base handler enables for editing has to be enabled before it.
void TRecursosEdicao::depoisStateChange()
{
    if (editando())
        ConfiguraPerfil();
}

// --- Profile ---------------------------------------------------------------------------------

void TRecursosEdicao::ConfiguraPerfil()
{
    if (SistemaAtivo() == QLatin1String("Prumo"))
        return;
    TConfigForm *cfg = m_form.Configuracoes();
    TDM *dm = cfg && cfg->ColecaoForms() ? cfg->ColecaoForms()->GetDM() : nullptr;
    // Without an application context, Perfil and Marcador keep their last values and the pages are
    // still checked against them.
    if (cfg && dm && dm->ContextoAplicacao()) {
        // The direction comes from the catalogue entry: 'E' for entries, 'S' for exits and 'A' for
        // an entry that is neither.
        const QChar direcao = cfg->EhEntradaOuSaida == TEntradaSaida::esEntrada ? u'E'
                              : cfg->EhEntradaOuSaida == TEntradaSaida::esSaida ? u'S'
                                                                               : u'A';
        Perfil = obtemBitPerfil(dm->ContextoAplicacao()->DadosMovimento().PerfilValidacao, direcao);
        Marcador = dm->ContextoAplicacao()->DadosIdentificacao().Marcadores;
    }
    QTabWidget *pgc = m_form.PgcPage;
    for (int i = 0; i < pgc->count(); ++i)
        if (ConfiguraVisibilidadeAba(pgc->widget(i)))
            pgc->widget(i)->setEnabled(false);
}

// Disables the children of a page that the profile or the markers exclude, going into group boxes
// through ConfiguraVisibilidadeGrupo. ConfiguraPerfil disables the page itself when the answer is
// true.
bool TRecursosEdicao::ConfiguraVisibilidadeAba(QWidget *Aba)
{
    const QList<QWidget *> filhos = filhosDiretos(Aba);
    int k = 0;
    for (QWidget *c : filhos) {
        if (auto *g = qobject_cast<QGroupBox *>(c); g && ConfiguraVisibilidadeGrupo(g)) {
            c->setEnabled(false);
            ++k;
        }
        const int tag = tagDe(c);
        if (tag == 0)
            continue;
        if ((Perfil & mascaraPerfil(tag)) != Perfil) {
            c->setEnabled(false);
            // A marker bit asked for by the tag but absent from Marcador excludes the widget. With
            // a mask of binary 110 and a Marcador of 010, the remainder is 100, so the widget is
            // disabled.
            ++k;
        } else if ((mascaraMarcador(tag) & ~Marcador) != 0) {
            c->setEnabled(false);
            ++k;
        }
    }
    return k == filhos.size();
}

bool TRecursosEdicao::ConfiguraVisibilidadeGrupo(QGroupBox *Grupo)
{
    const QList<QWidget *> filhos = filhosDiretos(Grupo);
    int k = 0;
    const auto afetado = [this](int tag) {
        return (Perfil & mascaraPerfil(tag)) == 0 || (mascaraMarcador(tag) & ~Marcador) != 0;
    };
    for (QWidget *c : filhos) {
        if (ehRotulo(c))
            ++k;
        // Containers with "Linha" in their name are treated apart: their excluded pieces are
        // hidden, where other widgets of a group are disabled but stay in view.
        if (!ehRotulo(c) && c->objectName().contains(QLatin1String("Linha"))) {
            const QList<QWidget *> itens = filhosDiretos(c);
            int escondidos = 0;
            for (QWidget *g : itens)
                if (tagDe(g) != 0 && afetado(tagDe(g))) {
                    g->setVisible(false);
                    ++escondidos;
                }
            // The container disappears once each of its pieces is excluded; a single untagged
            // piece is enough to keep it.
            if (escondidos >= itens.size()) {
                c->setVisible(false);
                ++k;
            }
            continue;
        }
        if (tagDe(c) != 0 && afetado(tagDe(c))) {
            c->setEnabled(false);
            ++k;
        }
    }
    return k >= filhos.size();
}

// --- Validation ------------------------------------------------------------------------------

TGenericContextoValidacao *TRecursosEdicao::contextoValidacao() const
{
    if (ContextoValidacaoProprio)
        return ContextoValidacaoProprio;
    TConfigForm *cfg = m_form.Configuracoes();
    TDM *dm = cfg && cfg->ColecaoForms() ? cfg->ColecaoForms()->GetDM() : nullptr;
    return dm ? dm->ContextoValidacao : nullptr;
}

TContextoZET *TRecursosEdicao::contextoLeiaute() const
{
    if (ContextoLeiauteProprio)
        return ContextoLeiauteProprio;
    TConfigForm *cfg = m_form.Configuracoes();
    TDM *dm = cfg && cfg->ColecaoForms() ? cfg->ColecaoForms()->GetDM() : nullptr;
    return dm ? dm->Contexto() : nullptr;
}

bool TRecursosEdicao::ValidaRegistroEmEdicaoPadrao(const std::function<bool()> &pVerificaCds,
                                                   const std::function<void(TGenericContextoValidacao &, const QString &)> &pPrepara)
{
    TConfigForm *cfg = m_form.Configuracoes();
    TGenericContextoValidacao *cv = contextoValidacao();
    TContextoZET *ctx = contextoLeiaute();
    // A form without a catalogue entry or contexts is not held back: the answer is true and the
    // row goes on to be posted.
    if (!cfg || !cv || !ctx)
        return true;
    // The validator is told not to clear its critiques by itself, so they are cleared by hand once
    // per confirmation.
    ValidadorZET->setLimpaCriticasCadaValidacao(false);
    ValidadorZET->Criticas()->Clear();
    TMatrizObrigatoriedade &matriz = TMatrizObrigatoriedade::obtemInstancia();
    TDM *dm = cfg->ColecaoForms() ? cfg->ColecaoForms()->GetDM() : nullptr;
    if (dm && dm->ContextoAplicacao())
        matriz.setObrigatoriedadeValidacaoMovimento(QString(dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade));
    const bool icms = matriz.ObrigatoriedadeValidacao() == TObrigatoriedadeValidacao::ovICMS;
    // The GIAM lists join the ICMS ones only for this validation.
    struct RestauraMatriz
    {
        TMatrizObrigatoriedade &m;
        TContextoZET &c;
        bool ativo;
        // The matrix is a single shared instance, so the merged lists would affect other
        // validations if they stayed. Reloading in a destructor covers the early return below and
        // exceptions as well.
        ~RestauraMatriz()
        {
            if (ativo)
                m.carregaRegistrosObrigatoriedade(c);
        }
    } restaura{matriz, *ctx, icms};
    struct LimpaValidador
    {
        TContextoZET &c;
        // The layout context may outlive this form's validator, so its pointer to a validator is
        // cleared on every way out.
        ~LimpaValidador() { c.Validador = nullptr; }
    } limpa{*ctx};
    if (icms)
        matriz.mergeRegistrosObrigatoriedades(TObrigatoriedadeValidacao::ovICMS, TObrigatoriedadeValidacao::ovGIAM);
    // A false answer here stops the confirmation without showing any critique; the two guards
    // above still run.
    if (pVerificaCds && !pVerificaCds())
        return false;
    // Only the lines this validation prepares are checked, never those an earlier form left.
    cv->Registros.clear();
    // These stay at -1 unless the preparation step sets them, and with a negative end
    // criticaNoDocumento lets no critique through.
    cv->NoRegistroInicioDoc = -1;
    cv->NoRegistroFimDoc = -1;
    if (pPrepara)
        pPrepara(*cv, cfg->TiposRegistro.value(0));
    else
        cv->preparaRegistros(cfg->TiposRegistro.value(0));
    if (!cv->Registros.isEmpty()) {
        ctx->DadosAplicacao().TipoValidacao = ambiente::ExecutarRegrasValidacao() ? u'D' : u'X';
        ValidadorZET->validarArquivo(ctx, cv->Registros);
    }
    if (ValidadorZET->Criticas()->Count() == 0) {
        // Removes the rows of an earlier attempt, which would otherwise make mostraCriticas refuse
        // a row that is now correct.
        dmCriticas.EmptyDataSet();
    } else {
        // Goes through the interface and not straight to CarregaCriticasPadrao, so that a form's
        // own version is used.
        m_edicao.CarregaCriticas();
    }
    // Has to follow the loading step, which empties dmCriticas and would discard the rows added
    // here. Its outcome reaches mostraCriticas through that dataset.
    ValidaListasValores();
    return mostraCriticas();
}

bool TRecursosEdicao::mostraCriticas(const QString &pAviso)
{
    if (dmCriticas.IsEmpty())
        return true;
    MessageBox(&m_form,
               pAviso.isEmpty() ? QStringLiteral("Preenchimento incorreto dos campos.\r\nVerifique a guia Erros de Validação.") : pAviso,
               QApplication::applicationDisplayName(), TIconeMensagem::Aviso);
    QTabWidget *pgc = m_form.PgcPage;
    // The tab is hidden until the first refusal, so it is made visible before it becomes the
    // current page.
    pgc->setTabVisible(pgc->indexOf(TshErrosValidacao), true);
    pgc->setCurrentWidget(TshErrosValidacao);
    return false;
}

bool TRecursosEdicao::CarregaCriticasPadrao()
{
    TGenericContextoValidacao *cv = contextoValidacao();
    if (!cv)
        return false;
    TConfigForm *cfg = m_form.Configuracoes();
    const bool filho = cfg && cfg->EhFormFilho;
    {
        // The inner block ends before the return so that the guard restores the handler and
        // refreshes the memo once, after the last row.
        CriticasSemRolagem semRolagem(dmCriticas);
        dmCriticas.EmptyDataSet();
        TCriticasZET &lista = *ValidadorZET->Criticas();
        for (int i = 0; i < lista.Count(); ++i) {
            const TCritica &c = *lista.getItem(i);
            const qint64 linha = qint64(c.NumLinhaArquivo());
            if (!criticaNoDocumento(linha, cv->NoRegistroInicioDoc, cv->NoRegistroFimDoc))
                continue;
            // A child form drops critiques that point to no field.
            if (filho && !c.Campo())
                continue;
            dmCriticas.Append();
            dmCriticas.FieldByName(QStringLiteral("linha")).setAsInteger(int(linha));
            dmCriticas.FieldByName(QStringLiteral("mensagem")).setAsString(c.MensagemErro());
            dmCriticas.FieldByName(QStringLiteral("registro")).setAsString(c.IdRegistro().left(4));
            dmCriticas.FieldByName(QStringLiteral("campo")).setAsString(LimpaDescricaoCampo(c.DescricaoResumida()).left(150));
            // This is the position in the validator's list, not the row number here. If items 0
            // and 2 pass the filters, the rows carry 0 and 2. It stops being meaningful when the
            // list is cleared.
            dmCriticas.FieldByName(QStringLiteral("indiceCritica")).setAsInteger(i);
            dmCriticas.Post();
        }
    }
    return !dmCriticas.IsEmpty();
}

// Adds a critique that belongs to no line, record or list position, so those fields are not set.
// Call it after the critiques are loaded, since loading empties the dataset.
void TRecursosEdicao::AdicionaCriticaPadrao(const QString &pDescricaoCampo, const QString &pMensagem)
{
    dmCriticas.Append();
    dmCriticas.FieldByName(QStringLiteral("mensagem")).setAsString(pMensagem);
    dmCriticas.FieldByName(QStringLiteral("campo")).setAsString(LimpaDescricaoCampo(pDescricaoCampo).left(150));
    dmCriticas.Post();
}

// Empties the critiques without running the scroll handler; the handler is put back but not
// called.
void TRecursosEdicao::ReabreCriticas()
{
    const TDataSet::TDataSetNotifyEvent salvo = dmCriticas.AfterScroll;
    dmCriticas.AfterScroll = nullptr;
    dmCriticas.EmptyDataSet();
    dmCriticas.AfterScroll = salvo;
}

void TRecursosEdicao::dmCriticasAfterScroll()
{
    // Clearing first leaves the memo blank when there is no row or the message is blank. The
    // trimmed text serves only for that test; the message is shown as stored.
    memDetalhes->clear();
    if (!dmCriticas.Active() || dmCriticas.IsEmpty())
        return;
    const QString m = dmCriticas.FieldByName(QStringLiteral("mensagem")).AsString().trimmed();
    if (!m.isEmpty())
        memDetalhes->setPlainText(dmCriticas.FieldByName(QStringLiteral("mensagem")).AsString());
}

// Takes the first layout field with that full name, ignoring case, and among the entry's record
// types when it lists some. Without a layout or a match it throws and leaves both outputs
// untouched; during a confirmation, confirmaComValidacao turns that into a message.
void TRecursosEdicao::RecuperaDadosCampoPadrao(const QString &pNomeCampo, QString &pIdRegistro, QString &pDescricao)
{
    TContextoZET *ctx = contextoLeiaute();
    TConfigForm *cfg = m_form.Configuracoes();
    if (ctx) {
        TCamposZET &campos = ctx->Campos();
        for (int i = 0; i < campos.Count(); ++i) {
            TCampoZET *c = campos.getCampoZET(i);
            if (c->NomeCompleto().compare(pNomeCampo, Qt::CaseInsensitive) == 0 &&
                (!cfg || cfg->TiposRegistro.isEmpty() || cfg->TiposRegistro.contains(c->IdRegistro()))) {
                pIdRegistro = c->IdRegistro();
                pDescricao = c->DescricaoResumida;
                return;
            }
        }
    }
    throw TavirError(QStringLiteral("Campo %1 não encontrado no leiaute.").arg(pNomeCampo));
}

// Gives the field's text laid out by its document mask. The punctuation is removed first so that a
// value already formatted is not given its separators twice.
QString TRecursosEdicao::ResgataValorPadrao(QObject *Sender, TField *Field, TStructEDMascara &EDMascara)
{
    QString t = Field ? Field->DisplayText() : QString();
    for (QChar c : {u'(', u')', u',', u'-', u'.', u'/'})
        t.remove(c);
    QString mascara;
    m_form.MascaraDocumento(Sender, Field, mascara, EDMascara);
    if (mascara.isEmpty())
        return t;
    // The mask's blank positions take the digits in order; literals stay.
    const QString corpo = mascara.section(QLatin1Char(';'), 0, 0);
    QString out;
    int j = 0;
    // With the mask 00.000.000/0000-00, the text 12345678000195 becomes 12.345.678/0001-95. A
    // backslash makes the next mask character a literal, and the marks '!', '>' and '<' are left
    // out. The loop ends with the characters, so a short value gets no trailing separators.
    for (qsizetype i = 0; i < corpo.size() && j < t.size(); ++i) {
        const QChar m = corpo.at(i);
        if (m == u'\\' && i + 1 < corpo.size())
            out += corpo.at(++i);
        else if (QStringLiteral("09#aAcCLl").contains(m))
            out += t.at(j++);
        else if (m != u'!' && m != u'>' && m != u'<')
            out += m;
    }
    // Characters beyond the mask's positions are appended, so a value that is too long is not cut.
    return out + t.mid(j);
}

bool TRecursosEdicao::ValidaListasValores()
{
    QList<TDBLookupComboBox *> combos;
    QTabWidget *pgc = m_form.PgcPage;
    const auto examina = [&](QWidget *c) {
        if (auto *l = qobject_cast<TDBLookupComboBox *>(c); l && c->objectName().contains(QLatin1String("dlc")))
            combos.append(l);
    };
    for (int i = 0; i < pgc->count(); ++i) {
        QWidget *p = pgc->widget(i);
        // Hidden or disabled pages are passed over, so a page locked by the profile cannot hold
        // back the confirmation.
        if (!pgc->isTabVisible(i) || !p->isEnabled())
            continue;
        for (QWidget *c : filhosDiretos(p)) {
            if (auto *g = qobject_cast<QGroupBox *>(c)) {
                for (QWidget *gc : filhosDiretos(g))
                    examina(gc);
            } else {
                examina(c);
            }
        }
    }
    const auto falta = [](TDBLookupComboBox *l) {
        TField *f = l->CampoVinculado();
        // Blank text counts as missing in two cases: the field is required, or it holds a code for
        // which the list shows nothing. An optional field that is null passes.
        return l->isEnabled() && l->currentText().trimmed().isEmpty() && f && (f->Required() || !f->IsNull());
    };
    // A first pass looks for one missing value, so that dmCriticas and the details memo are not
    // disturbed when there is none.
    bool algum = false;
    for (TDBLookupComboBox *l : combos)
        algum = algum || falta(l);
    if (!algum)
        return true;
    CriticasSemRolagem semRolagem(dmCriticas);
    for (TDBLookupComboBox *l : combos) {
        if (!falta(l))
            continue;
        QString registro, descricao;
        // Looked up before Append, so that an exception for a field the layout does not have
        // leaves no half-written row behind.
        m_edicao.RecuperaDadosCampo(l->DataField(), registro, descricao);
        dmCriticas.Append();
        dmCriticas.FieldByName(QStringLiteral("linha")).setAsInteger(0);
        dmCriticas.FieldByName(QStringLiteral("mensagem")).setAsString(QStringLiteral("Valor inexistente na lista de valores possíveis"));
        dmCriticas.FieldByName(QStringLiteral("registro")).setAsString(registro.left(4));
        dmCriticas.FieldByName(QStringLiteral("campo")).setAsString(descricao.left(150));
        dmCriticas.FieldByName(QStringLiteral("indiceCritica")).setAsInteger(0);
        dmCriticas.Post();
    }
    return true;
}

bool TRecursosEdicao::ExisteRegistro(const QString &pTabela, const QString &pCampo, const QString &pCodigo,
                                     const QString &pMovimento)
{
    TConfigForm *cfg = m_form.Configuracoes();
    TDM *dm = cfg && cfg->ColecaoForms() ? cfg->ColecaoForms()->GetDM() : nullptr;
    if (!dm)
        return false;
    trabalho::TComando cmd(dm->sqlCon);
    // Table and column names cannot be bound as SQL parameters, so they are checked by
    // nomeConferido and an empty answer ends the method before any query is built. The period and
    // the code are bound as parameters.
    const QString tabela = trabalho::nomeConferido(cmd, pTabela);
    // The check answers the table's name; the column is the one checked.
    const QString campo = trabalho::nomeConferido(cmd, pTabela, pCampo).isEmpty() ? QString() : pCampo.trimmed().toUpper();
    if (tabela.isEmpty() || campo.isEmpty())
        return false;
    bool ok = false;
    const int movimento = pMovimento.trimmed().toInt(&ok);
    const FbValue n = cmd.valor(QStringLiteral("SELECT COUNT(*) FROM ") + tabela + QStringLiteral(" WHERE T000_MOVIMENTO = :MOVIMENTO AND ") +
                                    campo + QStringLiteral(" = :CODIGO"),
                                {{"MOVIMENTO", ok ? FbValue(movimento) : FbValue()}, {"CODIGO", FbValue(pCodigo)}});
    return n.toText().toLongLong() > 0;
}

// Can only turn on a rule the validator was going to skip. Under an ICMS obligation, when the
// form's first record type is also valid for GIAM, the rule runs if its own list names GIAM. This
// complements the merge made in ValidaRegistroEmEdicaoPadrao.
void TRecursosEdicao::ValidadorZETExecutaRegraValidacao(TRegistroZET *, TCampoZET *, TCondicao *, TRegra *pRegra,
                                                        bool &pExecutaRegra)
{
    TConfigForm *cfg = m_form.Configuracoes();
    if (pExecutaRegra || !cfg || cfg->TiposRegistro.isEmpty() || cfg->TiposRegistro.at(0) == QLatin1String("0000") || !pRegra)
        return;
    const TContextoZET *ctx = ValidadorZET->Contexto();
    if (!ctx)
        return;
    TMatrizObrigatoriedade &matriz = TMatrizObrigatoriedade::obtemInstancia();
    if (TMatrizObrigatoriedade::ConverteStringToObrigatoriedade(QString(ctx->DadosAplicacao().Obrigatoriedade)) ==
            TObrigatoriedadeValidacao::ovICMS &&
        matriz.RegistroValidoSemMerge(TObrigatoriedadeValidacao::ovGIAM, cfg->TiposRegistro.at(0)))
        pExecutaRegra = pRegra->Obrigatoriedade.contains(
            TMatrizObrigatoriedade::ConverteObrigatoriedadeToString(TObrigatoriedadeValidacao::ovGIAM));
}

// Answers only "periodoFiscal", with the year and month of the period's start as six digits. Both
// text and number are filled in; if the text is not a number, ValueN keeps what it had.
void TRecursosEdicao::ValidadorZETRecuperaDadosAplicacao(const QString &pNomeDados, const QString &, TValor &pValor)
{
    if (pNomeDados != QLatin1String("periodoFiscal"))
        return;
    TConfigForm *cfg = m_form.Configuracoes();
    TDM *dm = cfg && cfg->ColecaoForms() ? cfg->ColecaoForms()->GetDM() : nullptr;
    if (!dm || !dm->ContextoAplicacao())
        return;
    const QString t = dm->ContextoAplicacao()->DadosMovimento().Data_Inicial.toString(QStringLiteral("yyyyMM"));
    pValor.ValueS = t;
    bool ok = false;
    const int n = t.toInt(&ok);
    if (ok)
        pValor.ValueN = n;
}

// Validates, then posts, in that order. An exception from either step becomes a message and a
// false result, so the caller sees it as a row not posted.
bool confirmaComValidacao(TFrmGenFormMan &pForm, TRecursosEdicao &pEdicao, TInterfaceEdicao &pInterface,
                          const std::function<bool()> &pConfirmaBase)
{
    try {
        if (!pInterface.ValidaRegistroEmEdicao())
            return false;
        const bool ok = pConfirmaBase();
        // The critiques page is hidden only after a successful post; if the base confirmation
        // refuses, the page stays as it was.
        if (ok)
            pForm.PgcPage->setTabVisible(pForm.PgcPage->indexOf(pEdicao.TshErrosValidacao), false);
        return ok;
    } catch (const TavirError &e) {
        MessageBox(&pForm, e.message(), QApplication::applicationDisplayName(), TIconeMensagem::Nenhum);
    } catch (const std::exception &e) {
        MessageBox(&pForm, QString::fromLocal8Bit(e.what()), QApplication::applicationDisplayName(), TIconeMensagem::Nenhum);
    }
    return false;
}

// --- The edit form ---------------------------------------------------------------------------

TFrmGenFormManEdit::TFrmGenFormManEdit(QWidget *pPai) : TFrmGenFormMan(pPai), Edicao(*this, *this)
{
    setWindowTitle(QStringLiteral("GenFormManEdit"));
    // Shortcuts are read while this constructor runs, so tabs a descendant adds in its own
    // constructor are not included until lePageCtrlKey is called again.
    Edicao.FormCreate();
    DtsGenerico.OnDataChange = [this](TDataSource &, TField *f) { dtsGenericoDataChange(f); };
}

TFrmGenFormManEdit::~TFrmGenFormManEdit() = default;

QString TFrmGenFormManEdit::ResgataValor(QObject *Sender, TField *Field, TStructEDMascara &EDMascara)
{
    return Edicao.ResgataValorPadrao(Sender, Field, EDMascara);
}

bool TFrmGenFormManEdit::CarregaCriticas()
{
    return Edicao.CarregaCriticasPadrao();
}

void TFrmGenFormManEdit::RecuperaDadosCampo(const QString &pNomeCampo, QString &pIdRegistro, QString &pDescricao)
{
    Edicao.RecuperaDadosCampoPadrao(pNomeCampo, pIdRegistro, pDescricao);
}

bool TFrmGenFormManEdit::ValidaRegistroEmEdicao()
{
    return Edicao.ValidaRegistroEmEdicaoPadrao();
}

void TFrmGenFormManEdit::AdicionaCritica(const QString &pDescricaoCampo, const QString &pMensagem)
{
    Edicao.AdicionaCriticaPadrao(pDescricaoCampo, pMensagem);
}

bool TFrmGenFormManEdit::ConfirmaRegistro()
{
    return confirmaComValidacao(*this, Edicao, *this, [this] { return TFrmGenFormMan::ConfirmaRegistro(); });
}

void TFrmGenFormManEdit::NavItemCancelarClick()
{
    // Once the edit is cancelled the critiques no longer describe a pending row, so their page is
    // hidden.
    TFrmGenFormMan::NavItemCancelarClick();
    PgcPage->setTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao), false);
}

void TFrmGenFormManEdit::NavItemPesquisarClick()
{
    TFrmGenFormMan::NavItemPesquisarClick();
    if (flgPesquisar) {
        PgcPage->setCurrentWidget(TshPesquisa);
        DbgPesquisa->setFocus();
    }
}

void TFrmGenFormManEdit::dtsGenericoStateChange()
{
    if (!flgEnabled || !DtsGenerico.DataSet() || !DtsGenerico.DataSet()->Active())
        return;
    // The base handler must stay between these two calls: the focus moves before it, and the
    // profile locks are applied on top of what it did.
    Edicao.antesStateChange();
    TFrmGenFormMan::dtsGenericoStateChange();
    Edicao.depoisStateChange();
}

void TFrmGenFormManEdit::dtsGenericoDataChange(TField *)
{
    Edicao.dtsGenericoDataChange();
}

void TFrmGenFormManEdit::showEvent(QShowEvent *e)
{
    // Read before the base call, which may clear the flag; afterwards the first showing could no
    // longer be told from later ones.
    const bool primeira = FFirstPaint;
    TFrmGenFormMan::showEvent(e);
    if (!primeira || EstadoDataSet() == 9)
        return;
    // FormShow and FormPaint run on the first showing only, so the filter snapshot is not replaced
    // when the form is hidden and shown again.
    Edicao.FormShow();
    Edicao.FormPaint();
}

void TFrmGenFormManEdit::closeEvent(QCloseEvent *e)
{
    TFrmGenFormMan::closeEvent(e);
    // A refused close leaves the form in use, so its filter is given back only once the event is
    // accepted.
    if (e->isAccepted())
        Edicao.FormClose();
}

void TFrmGenFormManEdit::keyPressEvent(QKeyEvent *e)
{
    // The edit form's shortcuts are tried before those of the base class, and a consumed key does
    // not reach it.
    if (Edicao.FormKeyDown(e)) {
        e->accept();
        return;
    }
    TFrmGenFormMan::keyPressEvent(e);
}

} // namespace tavir
