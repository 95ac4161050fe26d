/*
 * Builds and drives the child-item and observation tabs that two edit forms, a plain one and a
 * paged one, add to a record. A helper object holds the grids, buttons and data sources; each form
 * owns one, forwards its events to it and passes its base step in as a callback, so the helper
 * settles what runs before and after that step. Datasets are found by name through a function the
 * form supplies. On the first show they are bound before the tabs are shown or hidden by the
 * period's profile; an accepted close gives the observation dataset its remembered SQL back.
 */
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_manutencao.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/framework/colecao_forms.h"
#include "periods/matriz_obrigatoriedade.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/errors/errors.h"
#include "platform/ui/colunas_grade.h"
#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tavir {

namespace {

// Stands in for the observation dataset's own command while a form is using it, so the grid lists
// just the observation whose code the edited row holds.
const QString kSqlObservacao = QStringLiteral(
    "SELECT * FROM T116_OBSERVACAO WHERE T000_MOVIMENTO = :T000_MOVIMENTO AND T116_COD_INF_OBS = :T116_COD_INF_OBS");

// Pads to two digits for the widget names: 1 gives "01", 11 stays "11".
QString dois(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

// The inner tab control gets the kItens item tabs first and the observation tab last, so item i
// sits at tab index i. FormShow, FormPaint and itemAtivo use the tab index as the item index; a
// tab inserted before or between them would break all three.
TRecursosItensObs::TRecursosItensObs(TFrmGenFormMan &pForm, std::function<TDataSet *(const QString &)> pDataSet)
    : memoSqlMaxCodObs(sqlMaxCodObs()), m_form(pForm), m_dataSet(std::move(pDataSet))
{
    QTabWidget *pgc = m_form.PgcPage;
    TshFilhos = new QWidget(pgc);
    TshFilhos->setObjectName(QStringLiteral("TshFilhos"));
    pgc->addTab(TshFilhos, QStringLiteral("Filhos"));
    // The outer page starts hidden. FormShow moves the panel out of it when the form has a widget
    // named pnlFilhos.
    pgc->setTabVisible(pgc->indexOf(TshFilhos), false);
    PnlEdicaoFilhos = new QWidget(TshFilhos);
    PnlEdicaoFilhos->setObjectName(QStringLiteral("PnlEdicaoFilhos"));
    (new QVBoxLayout(TshFilhos))->addWidget(PnlEdicaoFilhos);
    auto *lp = new QVBoxLayout(PnlEdicaoFilhos);
    PgcFilhos = new QTabWidget(PnlEdicaoFilhos);
    PgcFilhos->setObjectName(QStringLiteral("PgcFilhos"));
    lp->addWidget(PgcFilhos);

    // The model is tied to the data source and not to a dataset, because the datasets are bound
    // only later, in FormShow and FormPaint. The view is the model's parent and destroys it.
    const auto grade = [](QWidget *pai, const QString &nome, TDataSource *fonte) {
        auto *v = new QTableView(pai);
        v->setObjectName(nome);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setModel(new TDataSetTableModel(fonte, v));
        return v;
    };
    const auto botao = [](QWidget *pai, QHBoxLayout *l, const QString &nome, const QString &texto) {
        auto *b = new QPushButton(texto, pai);
        b->setObjectName(nome);
        l->addWidget(b);
        return b;
    };
    // The arrays count from 0, the widget names and dtsItemStateChange from 1: i = 0 builds
    // TshItem01 and reports changes as item 1.
    for (int i = 0; i < kItens; ++i) {
        const QString nn = dois(i + 1);
        auto *aba = new QWidget(PgcFilhos);
        aba->setObjectName(QStringLiteral("TshItem") + nn);
        auto *la = new QVBoxLayout(aba);
        dtsItem[size_t(i)].Name = QStringLiteral("dtsItem") + nn;
        DbgTableItensView[size_t(i)] = grade(aba, QStringLiteral("DbgTableItens%1View").arg(nn), &dtsItem[size_t(i)]);
        if (i == 0)
            ajustaColunasAoConteudo(*DbgTableItensView[0]);
        la->addWidget(DbgTableItensView[size_t(i)], 1);
        auto *lb = new QHBoxLayout;
        la->addLayout(lb);
        lb->addStretch(1);
        BtnNovo[size_t(i)] = botao(aba, lb, QStringLiteral("BtnNovo") + nn, QStringLiteral("&Novo"));
        BtnAlterar[size_t(i)] = botao(aba, lb, QStringLiteral("BtnAlterar") + nn, QStringLiteral("&Alterar"));
        BtnExcluir[size_t(i)] = botao(aba, lb, QStringLiteral("BtnExcluir") + nn, QStringLiteral("&Excluir"));
        BtnDetalha[size_t(i)] = botao(aba, lb, QStringLiteral("BtnDetalha") + nn, QStringLiteral("&Detalhar"));
        PgcFilhos->addTab(aba, QString());
        TshItem[size_t(i)] = aba;
        // Local pointers let each lambda capture its own button by value. The button is only
        // passed on as the sender; which item is meant comes from the current tab, through
        // itemAtivo.
        QPushButton *novo = BtnNovo[size_t(i)], *alterar = BtnAlterar[size_t(i)], *detalha = BtnDetalha[size_t(i)];
        QObject::connect(novo, &QPushButton::clicked, &m_form, [this, novo] { BtnNovo01Click(novo); });
        QObject::connect(alterar, &QPushButton::clicked, &m_form, [this, alterar] { BtnAlterar01Click(alterar); });
        // Detail shares the handler of Change, which picks the state to open the child form in
        // from whether the period is blocked.
        QObject::connect(detalha, &QPushButton::clicked, &m_form, [this, detalha] { BtnAlterar01Click(detalha); });
        QObject::connect(BtnExcluir[size_t(i)], &QPushButton::clicked, &m_form, [this] { BtnExcluir01Click(); });
        QObject::connect(DbgTableItensView[size_t(i)], &QTableView::doubleClicked, &m_form, [alterar] {
            if (alterar->isEnabled())
                alterar->click();
        });
        // Data changes are followed as well as state changes, because a dataset can gain its first
        // row or lose its last one without its buttons hearing of it otherwise.
        dtsItem[size_t(i)].OnStateChange = [this, i](TDataSource &) { dtsItemStateChange(i + 1); };
        dtsItem[size_t(i)].OnDataChange = [this, i](TDataSource &, TField *) { dtsItemStateChange(i + 1); };
    }
    TshObs = new QWidget(PgcFilhos);
    TshObs->setObjectName(QStringLiteral("TshObs"));
    auto *lo = new QVBoxLayout(TshObs);
    DtsObservacao.Name = QStringLiteral("DtsObservacao");
    DbgTableItensObs = grade(TshObs, QStringLiteral("DbgTableItensObs"), &DtsObservacao);
    lo->addWidget(DbgTableItensObs, 1);
    auto *lb = new QHBoxLayout;
    lo->addLayout(lb);
    lb->addStretch(1);
    BtnNovoObs = botao(TshObs, lb, QStringLiteral("BtnNovoObs"), QStringLiteral("E&ditar Observação"));
    BtnExcluirObs = botao(TshObs, lb, QStringLiteral("BtnExcluirObs"), QStringLiteral("&Excluir Observação"));
    // The observation's detail button takes the slot after the item buttons, so the loop in
    // FormShow that shows or hides BtnDetalha covers it too.
    BtnDetalha[kItens] = botao(TshObs, lb, QStringLiteral("BtnDetalha12"), QStringLiteral("&Detalhar"));
    PgcFilhos->addTab(TshObs, QStringLiteral("Observação"));
    QObject::connect(BtnNovoObs, &QPushButton::clicked, &m_form, [this] { BtnNovoObsClick(); });
    QObject::connect(BtnDetalha[kItens], &QPushButton::clicked, &m_form, [this] { BtnNovoObsClick(); });
    QObject::connect(BtnExcluirObs, &QPushButton::clicked, &m_form, [this] { BtnExcluirObsClick(); });
    QObject::connect(DbgTableItensObs, &QTableView::doubleClicked, &m_form, [this] {
        if (BtnNovoObs->isEnabled())
            BtnNovoObs->click();
    });
    // Each change of the outer page brings the first visible child tab to the front.
    QObject::connect(pgc, &QTabWidget::currentChanged, &m_form, [this](int) { PgcPagePageChanging(); });
}

// The handlers capture this object, so they are cleared before the datasets are detached; a change
// reported by the detaching would otherwise run code on an object being destroyed.
TRecursosItensObs::~TRecursosItensObs()
{
    for (TDataSource &d : dtsItem) {
        d.OnStateChange = nullptr;
        d.OnDataChange = nullptr;
        d.setDataSet(nullptr);
    }
    DtsObservacao.setDataSet(nullptr);
}

// Builds the query for the highest observation code of a period, one string per line of SQL.
// Replacing the non-digits lets codes with letters take part in the maximum, where a plain cast
// would fail: "A12" is padded to "000000A12", read as 000000012 and counts as 12.
QStringList TRecursosItensObs::sqlMaxCodObs()
{
    // Each of the nine characters of the padded code counts as its digit, or as 0.
    QString digitos;
    for (int i = 1; i <= 9; ++i) {
        if (i > 1)
            digitos += QStringLiteral(" ||\n       ");
        digitos += QStringLiteral("IIF(SUBSTRING(C FROM %1 FOR 1) BETWEEN '0' AND '9', SUBSTRING(C FROM %1 FOR 1), '0')").arg(i);
    }
    return {QStringLiteral("SELECT MAX(CAST("), QStringLiteral("       ") + digitos, QStringLiteral("       AS NUMERIC(18, 0))) AS ULTIMO"),
            QStringLiteral("FROM (SELECT LPAD(T116_COD_INF_OBS, 9, '0') AS C FROM T116_OBSERVACAO"),
            QStringLiteral("      WHERE T000_MOVIMENTO = :Movimento)")};
}

// Gives the highest code of the period plus one, without leading zeros: 12 leads to "13". The
// maximum is null when the period has no observation, and numbering then starts at "1".
QString TRecursosItensObs::proximoCodigoObs(TSQLConnection &pConexao, const QStringList &pSql, int pMovimento)
{
    trabalho::TComando cmd(pConexao);
    const FbValue ultimo = cmd.valor(pSql.join(u'\n'), {{"Movimento", FbValue(pMovimento)}});
    if (ultimo.isNull())
        return QStringLiteral("1");
    // The text of the number may carry a decimal part, which toLongLong would reject and turn into
    // 0. Cutting at the point makes "12.00" into 12.
    QString t = ultimo.toText().trimmed();
    const qsizetype ponto = t.indexOf(u'.');
    if (ponto >= 0)
        t = t.left(ponto);
    return QString::number(t.toLongLong() + 1);
}

// Matches on part of the name, ignoring case, because the full name differs from table to table;
// the first match wins. An empty result means there is no dataset or no such field, and callers
// read it as a record without an observation.
QString TRecursosItensObs::RecuperaNomeCampoObs(const TDataSet *pDataSet)
{
    if (!pDataSet)
        return {};
    for (int i = 0; i < pDataSet->FieldCount(); ++i)
        if (pDataSet->Fields(i).FieldName().toUpper().contains(QLatin1String("COD_INF_OBS")))
            return pDataSet->Fields(i).FieldName();
    return {};
}

// An entry must admit both the profile and the obligation letter. pcAll admits every profile and
// "*" every obligation; an obligation that converts to no letter is admitted only through "*".
bool TRecursosItensObs::entradaAdmite(const TConfigForm &pEntrada, const QString &pPerfil, const QString &pObrigatoriedade)
{
    const TPerfilContribuinte p = TColecaoForms::ConverteStringToPerfil(pPerfil);
    const bool perfil = pEntrada.Perfil.contem(p) || pEntrada.Perfil.contem(TPerfilContribuinte::pcAll);
    const TObrigatoriedadeValidacao o = TMatrizObrigatoriedade::ConverteStringToObrigatoriedade(pObrigatoriedade);
    const QString letra = TMatrizObrigatoriedade::ConverteObrigatoriedadeToString(o);
    const bool obrigacao = pEntrada.Obrigatoriedades.contains(u'*') || (!letra.isEmpty() && pEntrada.admite(letra.at(0)));
    return perfil && obrigacao;
}

// Null when the form has no configuration or the configuration belongs to no collection, so each
// caller has to test it.
TDM *TRecursosItensObs::dm() const
{
    TConfigForm *cfg = m_form.Configuracoes();
    return cfg && cfg->ColecaoForms() ? cfg->ColecaoForms()->GetDM() : nullptr;
}

// A connection set on this object goes before the data module's. The result is null when there is
// neither.
TSQLConnection *TRecursosItensObs::conexao() const
{
    if (ConexaoPropria)
        return ConexaoPropria;
    return dm() ? &dm()->sqlCon : nullptr;
}

// A negative MovimentoProprio counts as not set. The result is -1 when there is no data module
// either, and NavItemExcluirClick then leaves the observation alone.
int TRecursosItensObs::movimento() const
{
    if (MovimentoProprio >= 0)
        return MovimentoProprio;
    return dm() ? dm()->MovimentoAberto() : -1;
}

bool TRecursosItensObs::editando() const
{
    const TDataSetState s = m_form.DtsGenerico.State();
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

bool TRecursosItensObs::mostraObs() const
{
    TConfigForm *cfg = m_form.Configuracoes();
    return cfg && cfg->MostrarObs;
}

// The name is empty when there is no dataset, so ds is dereferenced only when it exists.
TField *TRecursosItensObs::campoObs() const
{
    TDataSet *ds = m_form.DataSetEditado();
    const QString nome = RecuperaNomeCampoObs(ds);
    return nome.isEmpty() ? nullptr : ds->FindField(nome);
}

// Looked up on every call and not kept. Null when the form's function finds no dataset or one of
// another type, so callers test it before use.
TClientDataSet *TRecursosItensObs::CdsObservacao() const
{
    return dynamic_cast<TClientDataSet *>(m_dataSet(QStringLiteral("CdsObservacao")));
}

// Decides whether a child tab is shown. Without a data module or its cdsMovimento there is no
// profile to judge by, and the tab is shown; once there is one, a missing dataset or configuration
// entry hides it.
bool TRecursosItensObs::ExibirGuiaFilhoPeloPerfil(TDataSet *pDataSet, double pFormFilho) const
{
    TDM *d = dm();
    if (!d || !d->FindComponent(QStringLiteral("cdsMovimento")))
        return true;
    if (!pDataSet)
        return false;
    TConfigForm *cfg = m_form.Configuracoes();
    TColecaoForms *colecao = cfg ? cfg->ColecaoForms() : nullptr;
    // The entry is sought by form number first. If that entry works on another dataset it is
    // dropped and the search goes by dataset name, so the profile tested belongs to the rows the
    // tab lists.
    TConfigForm *filho = colecao && pFormFilho > 0 ? colecao->ResgataForm(pFormFilho) : nullptr;
    if (filho && filho->NomeCDS.trimmed().compare(pDataSet->Name().trimmed(), Qt::CaseInsensitive) != 0)
        filho = nullptr;
    if (!filho && colecao)
        filho = colecao->ResgataFormPorCds(pDataSet->Name());
    if (!filho || !d->ContextoAplicacao())
        return false;
    const TDadosMovimento &m = d->ContextoAplicacao()->DadosMovimento();
    return entradaAdmite(*filho, QString(m.PerfilValidacao), QString(m.Obrigatoriedade));
}

// Hides every child tab; FormPaint and ConfiguraGridOBS later show the ones that apply.
void TRecursosItensObs::FormCreate()
{
    for (QWidget *t : TshItem)
        PgcFilhos->setTabVisible(PgcFilhos->indexOf(t), false);
    PgcFilhos->setTabVisible(PgcFilhos->indexOf(TshObs), false);
    BtnNovoObs->setEnabled(false);
    BtnExcluirObs->setEnabled(false);
    // The command is remembered before AbrirCdsObservacao can replace it, and the flag keeps a
    // later call from storing the replacement as the original. If the dataset is not there yet,
    // AbrirCdsObservacao does this on its first use.
    if (TClientDataSet *obs = CdsObservacao()) {
        SqlDefaultObs = obs->CommandText();
        m_sqlGuardado = true;
    }
}

// Must run before FormPaint, which sets titles and visibility. The forms call it once, from their
// first show event.
void TRecursosItensObs::FormShow()
{
    // Qt hides a widget when its parent changes, so the panel has to be shown again after the
    // move.
    if (auto *pnl = m_form.findChild<QWidget *>(QStringLiteral("pnlFilhos"))) {
        PnlEdicaoFilhos->setParent(pnl);
        if (!pnl->layout())
            new QVBoxLayout(pnl);
        pnl->layout()->addWidget(PnlEdicaoFilhos);
        PnlEdicaoFilhos->show();
    }
    TConfigForm *cfg = m_form.Configuracoes();
    if (cfg) {
        // Takes the smallest of the declared count, the entries there are and the tabs there are,
        // so neither list is read past its end. Sources are filled here by list position;
        // FormPaint binds them again by Sequencial.
        const int n = std::min<int>({cfg->QtdFilhos, int(cfg->Filhos.size()), kItens});
        for (int i = 0; i < n; ++i)
            dtsItem[size_t(i)].setDataSet(m_dataSet(cfg->Filhos[size_t(i)].NomeCdsFilho));
    }
    AbrirCdsObservacao();
    if (mostraObs())
        ConfiguraGridOBS({});
    // Sequencial counts from 1 and tabs from 0, so 1 selects tab 0. Values outside the tabs leave
    // the selection as it is.
    if (cfg && !cfg->Filhos.empty()) {
        const int s = cfg->Filhos.front().Sequencial - 1;
        if (s >= 0 && s < PgcFilhos->count())
            PgcFilhos->setCurrentIndex(s);
    }
    PgcFilhos->setTabText(PgcFilhos->indexOf(TshObs), QStringLiteral("Informações Complementares"));
    // The detail buttons appear only in a blocked period, where records can be looked at but not
    // changed.
    const bool bloqueado = cfg && cfg->ColecaoForms() && cfg->ColecaoForms()->movimentoBloqueado();
    for (QPushButton *b : BtnDetalha)
        b->setVisible(bloqueado);
}

// Gives each configured child its title, dataset and visibility, addressing the tab by Sequencial.
// The button handlers index Filhos by tab position, so the list has to be in Sequencial order for
// tab and entry to match.
void TRecursosItensObs::FormPaint()
{
    TConfigForm *cfg = m_form.Configuracoes();
    if (!cfg)
        return;
    for (const TConfigFilhos &f : cfg->Filhos) {
        // Item tabs are 1 to kItens. A higher number would reach the observation tab or run past
        // the arrays.
        if (f.Sequencial < 1 || f.Sequencial > kItens)
            continue;
        const size_t n = size_t(f.Sequencial - 1);
        PgcFilhos->setTabText(int(n), f.TituloAba);
        TDataSet *ds = m_dataSet(f.NomeCdsFilho);
        dtsItem[n].setDataSet(ds);
        const bool visivel = ExibirGuiaFilhoPeloPerfil(ds, f.NumeroFormFilho);
        TshItem[n]->setVisible(visivel);
        PgcFilhos->setTabVisible(int(n), visivel);
    }
    // A frame whose every tab the period's profile hides is not shown empty.
    bool algumaAba = false;
    for (int i = 0; i < PgcFilhos->count() && !algumaAba; ++i)
        algumaAba = PgcFilhos->isTabVisible(i);
    // isVisibleTo tells whether the control would show once its panel does, even while the page
    // around it is hidden, so setVisible is called only for a real change.
    if (PgcFilhos->isVisibleTo(PnlEdicaoFilhos) != algumaAba)
        PgcFilhos->setVisible(algumaAba);
    PgcPagePageChanging();
}

// Called only after the close was accepted. Forms that show no observations leave the dataset as
// it is.
void TRecursosItensObs::FormClose()
{
    if (mostraObs())
        RestauraCdsObs();
}

// Selects the first visible child tab and does nothing when there is none. FormPaint ends with
// this step, so it prevails over the tab FormShow picked.
void TRecursosItensObs::PgcPagePageChanging()
{
    for (int i = 0; i < PgcFilhos->count(); ++i)
        if (PgcFilhos->isTabVisible(i)) {
            PgcFilhos->setCurrentIndex(i);
            return;
        }
}

// New needs only a record being edited, while Change and Delete also need a row in the item's
// dataset. dsSetKey counts as editing here, though not in editando().
void TRecursosItensObs::dtsGenericoStateChange()
{
    const TDataSetState s = m_form.DtsGenerico.State();
    const bool edicao = s == TDataSetState::dsEdit || s == TDataSetState::dsInsert || s == TDataSetState::dsSetKey;
    BtnNovoObs->setEnabled(edicao);
    BtnExcluirObs->setEnabled(edicao);
    for (int i = 0; i < kItens; ++i) {
        TDataSet *ds = dtsItem[size_t(i)].DataSet();
        const bool linha = ds && ds->Active() && !ds->IsEmpty();
        BtnNovo[size_t(i)]->setEnabled(edicao);
        BtnAlterar[size_t(i)]->setEnabled(edicao && linha);
        BtnExcluir[size_t(i)]->setEnabled(edicao && linha);
    }
}

// Refreshes Change and Delete of one item when its dataset changes. New does not depend on the
// rows and is left to dtsGenericoStateChange. pItem counts from 1.
void TRecursosItensObs::dtsItemStateChange(int pItem)
{
    if (pItem < 1 || pItem > kItens)
        return;
    TDataSet *ds = dtsItem[size_t(pItem - 1)].DataSet();
    const bool ativo = ds && ds->Active() && !ds->IsEmpty() && m_form.DtsGenerico.State() != TDataSetState::dsBrowse;
    BtnAlterar[size_t(pItem - 1)]->setEnabled(ativo);
    BtnExcluir[size_t(pItem - 1)]->setEnabled(ativo);
}

// Gives -1 for the observation tab, whose index is kItens, and when no tab is current, so callers
// can use any other result as an array index.
int TRecursosItensObs::itemAtivo() const
{
    const int k = PgcFilhos->currentIndex();
    return k >= 0 && k < kItens ? k : -1;
}

// The state goes into the child's configuration before AbrirForm, so it is there when the form
// opens. Callers pass 1 for a new row, 2 for a change and 0 when the period is blocked. An unknown
// form number does nothing.
void TRecursosItensObs::abreFilho(const TConfigFilhos &pFilho, int pEstado, QPushButton *Sender)
{
    TConfigForm *cfg = m_form.Configuracoes();
    TColecaoForms *col = cfg ? cfg->ColecaoForms() : nullptr;
    TConfigForm *filho = col ? col->ResgataForm(pFilho.NumeroFormFilho) : nullptr;
    if (!filho)
        return;
    filho->EstadoCDS = pEstado;
    col->AbrirForm(pFilho.NumeroFormFilho, 0, Sender, m_form.parentWidget());
    // A child form of this same kind shares the observation dataset and closes it in
    // RestauraCdsObs, so it is opened again if it was left closed.
    if (mostraObs() && campoObs())
        if (TClientDataSet *obs = CdsObservacao(); obs && !obs->Active())
            obs->Open();
}

void TRecursosItensObs::BtnNovo01Click(QPushButton *Sender)
{
    if (m_form.VerificaMovimentoBloqueado())
        return;
    TConfigForm *cfg = m_form.Configuracoes();
    const int k = itemAtivo();
    if (!cfg || k < 0 || k >= int(cfg->Filhos.size()))
        return;
    const TConfigFilhos &f = cfg->Filhos[size_t(k)];
    TDataSet *ds = dtsItem[size_t(k)].DataSet();
    // Cardinality "1" allows a single row: with one present the user gets a message and no form
    // opens. With any other value the row count is not looked at.
    if (f.Cardinalidade == QLatin1String("1") && ds && ds->Active() && !ds->IsEmpty()) {
        MessageBox(&m_form, QStringLiteral("Não é possível inserir mais itens. Esta tela só aceita uma única ocorrência de ") + f.TituloAba,
                   QApplication::applicationDisplayName(), TIconeMensagem::Informacao);
        return;
    }
    abreFilho(f, 1, Sender);
}

// A blocked period does not stop this handler as it stops New and Delete: the child form is opened
// with state 0 in place of 2, and the message for an empty list speaks of showing and not of
// changing.
void TRecursosItensObs::BtnAlterar01Click(QPushButton *Sender)
{
    const int k = itemAtivo();
    if (k < 0)
        return;
    TConfigForm *cfg = m_form.Configuracoes();
    TDataSet *ds = dtsItem[size_t(k)].DataSet();
    const bool bloqueado = cfg && cfg->ColecaoForms() && cfg->ColecaoForms()->movimentoBloqueado();
    if (!ds || !ds->Active() || ds->IsEmpty()) {
        MessageBox(&m_form,
                   QStringLiteral("Não há informações de ítens para serem ") + (bloqueado ? QStringLiteral("exibidas.") : QStringLiteral("alteradas.")),
                   QApplication::applicationDisplayName(), TIconeMensagem::Informacao);
        return;
    }
    if (!cfg || k >= int(cfg->Filhos.size()))
        return;
    abreFilho(cfg->Filhos[size_t(k)], bloqueado ? 0 : 2, Sender);
}

// Deletes the current row of the active tab's dataset, after a Yes. On the observation tab
// itemAtivo gives -1, which ends in the message about missing items.
void TRecursosItensObs::BtnExcluir01Click()
{
    if (m_form.VerificaMovimentoBloqueado())
        return;
    const int k = itemAtivo();
    TDataSet *ds = k >= 0 ? dtsItem[size_t(k)].DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty()) {
        MessageBox(&m_form, QStringLiteral("Não há informações de ítens para serem excluídas."), QApplication::applicationDisplayName(),
                   TIconeMensagem::Informacao);
        return;
    }
    if (MessageBox(&m_form, QStringLiteral("Tem certeza que deseja excluir este item ?"), QApplication::applicationDisplayName(),
                   TIconeMensagem::Pergunta, TBotoesMensagem::SimNao) == TRespostaMensagem::Sim)
        ds->Delete();
}

// Reopens the observation list for the current row. It may be called at any time and as often as
// needed, as it always closes the dataset and starts over.
void TRecursosItensObs::AbrirCdsObservacao()
{
    TClientDataSet *obs = CdsObservacao();
    TField *campo = campoObs();
    TDataSet *ds = m_form.DataSetEditado();
    // Without a row's observation field the list opens empty: its grid keeps its columns.
    if (!mostraObs() || !obs || !ds)
        return;
    // The data module's own command, kept before this form first replaces it.
    if (!m_sqlGuardado) {
        SqlDefaultObs = obs->CommandText();
        m_sqlGuardado = true;
    }
    // The order matters: the command is replaced while the dataset is closed, and the parameters
    // are set after it because they belong to the new command.
    obs->Close();
    obs->setCommandText(kSqlObservacao);
    const TField *mov = ds->FindField(QStringLiteral("T000_MOVIMENTO"));
    // Both parameters always get a value. A missing or null period becomes 0, and a record without
    // an observation field searches with an empty code.
    obs->ParamByName(QStringLiteral("T000_MOVIMENTO")).setValue(FbValue(mov && !mov->IsNull() ? mov->AsInteger() : 0));
    obs->ParamByName(QStringLiteral("T116_COD_INF_OBS")).setValue(FbValue(campo ? campo->AsString() : QString()));
    obs->Open();
}

// Shows the observation tab and binds its grid. If the dataset is still closed after the first
// try, pConfirma runs and the opening is tried once more; FormShow passes an empty function, which
// skips that second try.
void TRecursosItensObs::ConfiguraGridOBS(const std::function<void()> &pConfirma)
{
    AbrirCdsObservacao();
    TClientDataSet *obs = CdsObservacao();
    if (obs && !obs->Active() && pConfirma) {
        pConfirma();
        AbrirCdsObservacao();
    }
    PgcFilhos->setTabVisible(PgcFilhos->indexOf(TshObs), true);
    PgcFilhos->show();
    DtsObservacao.setDataSet(obs);
    // The code and the text of the observation, captioned; the keys stay out of sight.
    auto *m = qobject_cast<TDataSetTableModel *>(DbgTableItensObs->model());
    if (!m)
        return;
    m->setFieldCaption(QStringLiteral("T116_COD_INF_OBS"), QStringLiteral("Cód. Obs."));
    m->setFieldCaption(QStringLiteral("T116_TXT"), QStringLiteral("Descrição da Observação"));
    // Columns are found by field name and not by position. This has to run again after every model
    // reset, since the columns may then be different ones.
    const auto colunas = [this, m] {
        for (int c = 0; c < m->columnCount(); ++c) {
            const TField *f = m->fieldAt(c);
            const QString nome = f ? f->FieldName().toUpper() : QString();
            DbgTableItensObs->setColumnHidden(c, nome != QLatin1String("T116_COD_INF_OBS") && nome != QLatin1String("T116_TXT"));
            if (nome == QLatin1String("T116_COD_INF_OBS"))
                DbgTableItensObs->setColumnWidth(c, 250);
            else if (nome == QLatin1String("T116_TXT"))
                DbgTableItensObs->setColumnWidth(c, 450);
        }
    };
    colunas();
    // This method can run more than once; the flag keeps the reset signal from being connected
    // again each time.
    if (!m_colunasObsLigadas) {
        m_colunasObsLigadas = true;
        QObject::connect(m, &QAbstractItemModel::modelReset, DbgTableItensObs, colunas);
    }
}

// Passes the edited dataset to the form opened here through CdsAuxRuntime. The confirm and delete
// handlers of this class look there for the record whose observation code they must set or clear.
// Afterwards the list is read again, as the code may have changed.
void TRecursosItensObs::BtnNovoObsClick()
{
    TDM *d = dm();
    TConfigForm *cfg = m_form.Configuracoes();
    if (!d || !cfg || !cfg->ColecaoForms())
        return;
    // Null when the edited dataset is not a TClientDataSet; nothing is then written back to it.
    d->CdsAuxRuntime = dynamic_cast<TClientDataSet *>(m_form.DataSetEditado());
    // Clears the pointer on every way out, an exception included. Left in place, it would make a
    // later confirm or delete on another form write into this record.
    struct Limpa
    {
        TDM *d;
        ~Limpa() { d->CdsAuxRuntime = nullptr; }
    } limpa{d};
    cfg->ColecaoForms()->AbrirForm(23, 0, &m_form, m_form.parentWidget());
    AbrirCdsObservacao();
    m_form.atualizaBotoesNavegador();
}

// Deletes the listed observation only while its dataset is open, in browse and not empty. The code
// in the record is cleared only during editing, because a field cannot be assigned in browse.
void TRecursosItensObs::BtnExcluirObsClick()
{
    TClientDataSet *obs = CdsObservacao();
    TField *campo = campoObs();
    if (!obs || !campo)
        return;
    if (obs->Active() && obs->State() == TDataSetState::dsBrowse && !obs->IsEmpty())
        obs->Delete();
    if (editando())
        campo->setAsString(QString());
}

QString TRecursosItensObs::AutoIncrementoCodInfObs()
{
    TSQLConnection *con = conexao();
    return con ? proximoCodigoObs(*con, memoSqlMaxCodObs, movimento()) : QString();
}

// Only the form named FrmObservacoes does the extra work, compared without regard to case; every
// other form goes straight to its base step.
void TRecursosItensObs::NavItemConfirmarClick(const std::function<void()> &pInherited)
{
    if (m_form.objectName().toUpper() != QLatin1String("FRMOBSERVACOES")) {
        pInherited();
        return;
    }
    TDataSet *ds = m_form.DataSetEditado();
    TField *codigo = ds ? ds->FindField(QStringLiteral("T116_COD_INF_OBS")) : nullptr;
    // The number is drawn right before the base step and only for a new row. An observation being
    // edited keeps its code.
    if (codigo && ds->State() == TDataSetState::dsInsert)
        codigo->setAsString(AutoIncrementoCodInfObs());
    // Read before the base step, after which the dataset may stand on another row.
    const QString lembrado = codigo ? codigo->AsString() : QString();
    pInherited();
    TDM *d = dm();
    if (TClientDataSet *chamador = d ? d->CdsAuxRuntime : nullptr) {
        const QString nome = RecuperaNomeCampoObs(chamador);
        if (nome.isEmpty())
            return;
        // The calling record is put into edit first when it is not already being edited, since its
        // field could not be assigned otherwise.
        if (chamador->State() != TDataSetState::dsEdit && chamador->State() != TDataSetState::dsInsert)
            chamador->Edit();
        chamador->FieldByName(nome).setAsString(lembrado);
    }
}

// Deletes by SQL in a transaction of its own, so it does not depend on what CdsObservacao holds or
// whether it is open. Without a connection nothing happens.
void TRecursosItensObs::excluiObservacao(const FbValue &pMovimento, const QString &pCodigo)
{
    TSQLConnection *con = conexao();
    if (!con)
        return;
    trabalho::TTransacao tr(*con);
    trabalho::TComando cmd(*con);
    cmd.executa(QStringLiteral("DELETE FROM T116_OBSERVACAO WHERE T000_MOVIMENTO = :MOVIMENTO AND T116_COD_INF_OBS = :CODIGO"),
                {{"MOVIMENTO", pMovimento}, {"CODIGO", FbValue(pCodigo)}});
    tr.confirma();
}

// Whatever the work after the deletion needs, the observation code, the row count and a bookmark,
// is read before the base step, because the row is gone afterwards.
void TRecursosItensObs::NavItemExcluirClick(const std::function<void()> &pInherited)
{
    TDataSet *ds = m_form.DataSetEditado();
    bool comObs = false;
    QString codigo;
    TClientDataSet *obs = CdsObservacao();
    if (mostraObs() && movimento() != -1) {
        if (TField *c = campoObs()) {
            codigo = c->AsString();
            comObs = obs && obs->Active() && !obs->IsEmpty();
        }
    }
    // Two marks to tell a real deletion by: 5 rows before and 4 after prove it, and so does a
    // bookmark that no longer holds when the count has not dropped.
    const int antes = ds && ds->Active() ? ds->RecordCount() : 0;
    const TBookmark marca = ds && ds->Active() ? ds->GetBookmark() : TBookmark();
    pInherited();
    // Deleted only when the row is gone: a declined question, a blocked period or an error keep it.
    const bool excluido = ds && ds->Active() && (ds->RecordCount() < antes || !ds->BookmarkValid(marca));
    if (!excluido)
        return;
    // The counterpart of confirming: the record that opened this form loses the code it held.
    TDM *d = dm();
    if (TClientDataSet *chamador = d ? d->CdsAuxRuntime : nullptr) {
        const QString nome = RecuperaNomeCampoObs(chamador);
        if (!nome.isEmpty()) {
            if (chamador->State() != TDataSetState::dsEdit && chamador->State() != TDataSetState::dsInsert)
                chamador->Edit();
            chamador->FieldByName(nome).setAsString(QString());
        }
    }
    // Comes last, so the observation goes only once its record is gone; deleted earlier, it would
    // be lost when the user declines.
    if (comObs)
        excluiObservacao(FbValue(movimento()), codigo);
}

// Cancelling an insertion also removes what was already entered under the new record: its items
// and its observation. Cancelling a change to an existing record leaves both and only runs the
// base step.
void TRecursosItensObs::NavItemCancelarClick(const std::function<void()> &pInherited)
{
    TDataSet *ds = m_form.DataSetEditado();
    const bool inserindo = ds && ds->State() == TDataSetState::dsInsert;
    if (inserindo) {
        // Every item dataset, not only the first tab's: rows left behind would belong to no record.
        std::vector<TDataSet *> vistos;
        for (TDataSource &fonte : dtsItem) {
            TDataSet *item = fonte.DataSet();
            // Several sources can share one dataset; vistos makes sure each is emptied once.
            if (!item || !item->Active() || std::find(vistos.begin(), vistos.end(), item) != vistos.end())
                continue;
            vistos.push_back(item);
            // A pending edit is dropped first, then rows are deleted from the last one until none
            // is left. The loop counts on each Delete removing a row.
            if (item->State() == TDataSetState::dsEdit || item->State() == TDataSetState::dsInsert)
                item->Cancel();
            item->Last();
            while (!item->IsEmpty())
                item->Delete();
        }
    }
    // The code and the period are read from the record before the base step cancels it, because
    // the inserted row disappears with the cancel.
    TField *campo = campoObs();
    if (inserindo && mostraObs() && CdsObservacao() && campo && !campo->AsString().isEmpty()) {
        const TField *mov = ds->FindField(QStringLiteral("T000_MOVIMENTO"));
        excluiObservacao(mov && !mov->IsNull() ? FbValue(mov->AsInteger()) : FbValue(), campo->AsString());
    }
    pInherited();
}

// Leaves the dataset closed with its own command back in place, so its next user does not inherit
// this form's query. Does nothing if no command was remembered.
void TRecursosItensObs::RestauraCdsObs()
{
    TClientDataSet *obs = CdsObservacao();
    if (!obs || !m_sqlGuardado)
        return;
    obs->Close();
    obs->setCommandText(SqlDefaultObs);
}

// --- The plain form ----------------------------------------------------------------------------

TFrmGenFormManEditOBS::TFrmGenFormManEditOBS(QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Itens(*this, [this](const QString &n) { return dataSetDoModulo(n); })
{
    setWindowTitle(QStringLiteral("GenFormManEditOBS"));
    setWindowFlags(windowFlags() & ~(Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint));
    for (int n = 1; n <= 9; ++n)
        AtivaModoGrade(n, Itens.DbgTableItensView[size_t(n - 1)]);
    Itens.FormCreate();
}

TFrmGenFormManEditOBS::~TFrmGenFormManEditOBS() = default;

// The number is not used. The mark is a dynamic Qt property, so setting it again on every state
// change just repeats the same value.
void TFrmGenFormManEditOBS::AtivaModoGrade(int, QTableView *pView)
{
    if (pView)
        pView->setProperty("ModoGrade", true);
}

// The lambda names the base class explicitly. A plain virtual call would come back to this
// override and recurse without end.
void TFrmGenFormManEditOBS::NavItemExcluirClick()
{
    Itens.NavItemExcluirClick([this] { TFrmGenFormManEdit::NavItemExcluirClick(); });
}

void TFrmGenFormManEditOBS::NavItemConfirmarClick()
{
    Itens.NavItemConfirmarClick([this] { TFrmGenFormManEdit::NavItemConfirmarClick(); });
}

void TFrmGenFormManEditOBS::NavItemCancelarClick()
{
    Itens.NavItemCancelarClick([this] { TFrmGenFormManEdit::NavItemCancelarClick(); });
}

// The base goes first, so the item buttons are set from the state it leaves behind.
void TFrmGenFormManEditOBS::dtsGenericoStateChange()
{
    TFrmGenFormManEdit::dtsGenericoStateChange();
    for (int n = 1; n <= 9; ++n)
        AtivaModoGrade(n, Itens.DbgTableItensView[size_t(n - 1)]);
    Itens.dtsGenericoStateChange();
}

void TFrmGenFormManEditOBS::dtsGenericoDataChange(TField *Field)
{
    TFrmGenFormManEdit::dtsGenericoDataChange(Field);
    // Without a field the change concerns the whole row. Leaving out single-field changes and the
    // editing states avoids a new query for every value typed.
    if (!Field && DtsGenerico.State() == TDataSetState::dsBrowse)
        Itens.AbrirCdsObservacao();
}

void TFrmGenFormManEditOBS::AplicaConfiguracoes()
{
    TFrmGenFormManEdit::AplicaConfiguracoes();
    // mostraObs reads the configuration, so the list is opened only after the base has applied it.
    Itens.AbrirCdsObservacao();
}

void TFrmGenFormManEditOBS::showEvent(QShowEvent *e)
{
    // Read before the base's show event, which may clear the flag. The items are set up only on
    // the first show, and not at all in state 9.
    const bool primeira = FFirstPaint;
    TFrmGenFormManEdit::showEvent(e);
    if (!primeira || EstadoDataSet() == 9)
        return;
    Itens.FormShow();
    PgcPage->setCurrentWidget(TshDados);
    Itens.FormPaint();
}

void TFrmGenFormManEditOBS::closeEvent(QCloseEvent *e)
{
    // The base may refuse the close. The form then stays in use and still needs its own
    // observation query.
    TFrmGenFormManEdit::closeEvent(e);
    if (e->isAccepted())
        Itens.FormClose();
}

// --- The paged form ----------------------------------------------------------------------------

TFrmPadFormManEditOBS::TFrmPadFormManEditOBS(QWidget *pPai)
    : TFrmPadFormManEdit(pPai), Itens(*this, [this](const QString &n) { return dataSetDoModulo(n); })
{
    setWindowTitle(QStringLiteral("PadFormManEditOBS"));
    setWindowFlags(windowFlags() & ~(Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint));
    for (int n = 1; n <= 9; ++n)
        AtivaModoGrade(n, Itens.DbgTableItensView[size_t(n - 1)]);
    Itens.FormCreate();
    // This class has no dtsGenericoDataChange override to hook into, so the list follows row
    // changes through the data source's own handler.
    DtsGenerico.OnDataChange = [this](TDataSource &, TField *f) {
        if (!f && DtsGenerico.State() == TDataSetState::dsBrowse)
            Itens.AbrirCdsObservacao();
    };
}

TFrmPadFormManEditOBS::~TFrmPadFormManEditOBS()
{
    // The handler uses Itens, which is destroyed before the base class and its DtsGenerico.
    // Clearing it here keeps a late change from reaching an object that is gone.
    DtsGenerico.OnDataChange = nullptr;
}

void TFrmPadFormManEditOBS::AtivaModoGrade(int, QTableView *pView)
{
    if (pView)
        pView->setProperty("ModoGrade", true);
}

void TFrmPadFormManEditOBS::NavItemExcluirClick()
{
    Itens.NavItemExcluirClick([this] { TFrmPadFormManEdit::NavItemExcluirClick(); });
}

void TFrmPadFormManEditOBS::NavItemConfirmarClick()
{
    Itens.NavItemConfirmarClick([this] { TFrmPadFormManEdit::NavItemConfirmarClick(); });
}

void TFrmPadFormManEditOBS::NavItemCancelarClick()
{
    Itens.NavItemCancelarClick([this] { TFrmPadFormManEdit::NavItemCancelarClick(); });
}

void TFrmPadFormManEditOBS::dtsGenericoStateChange()
{
    // As in the plain form, the base runs before the item buttons are set.
    TFrmPadFormManEdit::dtsGenericoStateChange();
    for (int n = 1; n <= 9; ++n)
        AtivaModoGrade(n, Itens.DbgTableItensView[size_t(n - 1)]);
    Itens.dtsGenericoStateChange();
}

void TFrmPadFormManEditOBS::AplicaConfiguracoes()
{
    TFrmPadFormManEdit::AplicaConfiguracoes();
    Itens.AbrirCdsObservacao();
}

void TFrmPadFormManEditOBS::showEvent(QShowEvent *e)
{
    // The same order as in the plain form: the flag is read first, then FormShow binds the
    // datasets and FormPaint decides which tabs are seen.
    const bool primeira = FFirstPaint;
    TFrmPadFormManEdit::showEvent(e);
    if (!primeira || EstadoDataSet() == 9)
        return;
    Itens.FormShow();
    PgcPage->setCurrentWidget(TshDados);
    Itens.FormPaint();
}

void TFrmPadFormManEditOBS::closeEvent(QCloseEvent *e)
{
    TFrmPadFormManEdit::closeEvent(e);
    // A refused close keeps the observation query in place.
    if (e->isAccepted())
        Itens.FormClose();
}

} // namespace tavir
