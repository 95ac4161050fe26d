// The participant registry of the open period.

#include "periods/ui/frm_participante.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/dm_manutencao.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/tabela_auto_incremento.h"
#include "forms/framework/colecao_forms.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "periods/registros_periodo.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/editores_dados.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tavir {

namespace {

// Edits the participants of the open period on top of the generic maintenance form, which does the
// inserting, posting and deleting. Most editors are bound to the edited dataset; the two postal
// codes are plain text editors copied to their fields on losing focus and again on confirming.
// Focus events caught by eventFilter keep country, UF and municipality consistent, with UFAnt and
// PaisAnt holding the values last reconciled. m_codigoAnterior keeps the code a row had when its
// edit began, and confirming compares against it. The narrowed UF and municipality lists are made
// whole again on confirming, cancelling and closing.
constexpr int kBrasil = 1058;
const QString kCodPart = QStringLiteral("T110_COD_PART");

// No dataset, a closed one, an unknown column and a null value all give an empty text, so callers
// can compare or convert without checks of their own. A missing country therefore reads as 0 after
// toInt.
QString campoAparado(const TDataSet *ds, const QString &pCampo)
{
    const TField *f = ds && ds->Active() ? ds->FindField(pCampo) : nullptr;
    return f && !f->IsNull() ? f->AsString().trimmed() : QString();
}

// A null field stays null instead of becoming an empty text. The callers run it while the dataset
// is in edit or insert state, because it writes the value back.
void aparaCampo(TDataSet &ds, const QString &pCampo)
{
    if (TField *f = ds.FindField(pCampo); f && !f->IsNull())
        f->setAsString(f->AsString().trimmed());
}

} // namespace

TFrmParticipante::TFrmParticipante(TDM &pDM, TDMCombos *pCombos, TDMManutencao *pManutencao, QWidget *pPai)
    : TFrmPadFormManEditOBS(pPai), m_dm(pDM), m_combos(pCombos)
{
    setObjectName(QStringLiteral("FrmParticipante"));
    setWindowTitle(QStringLiteral("Identificação do Participante"));
    // With no module given, the form creates one and owns it through m_manutencaoPropria;
    // DMManutencao receives only the plain pointer, so the owner has to live as long as the form.
    if (!pManutencao) {
        m_manutencaoPropria = std::make_unique<TDMManutencao>(pDM);
        m_manutencaoPropria->DataModuleCreate();
        pManutencao = m_manutencaoPropria.get();
    }
    DMManutencao = pManutencao;
    sqldsGenericoConsultaPaginacao.setCommandText(
        QStringLiteral("select T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ, T110_CPF, T110_UF from T110_PARTICIPANTE "
                       "where T000_MOVIMENTO = :MOVIMENTO order by T001_SEQUENCIAL"));

    // The page must have no layout or a box layout: the cast is unchecked, and insertWidget needs
    // a box. Position 0 puts the editors above whatever the page already holds.
    auto *caixa = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);
    auto *painel = new QWidget(TshDados);
    auto *f = new QFormLayout(painel);
    caixa->insertWidget(0, painel);
    // Object names come from the column, not from the member: dbeNome is found as "dbeT110_NOME".
    const auto editor = [&](const QString &pRotulo, const char *pCampo) {
        auto *e = new TDBEdit(TTipoEditor::texto, painel);
        e->setObjectName(QStringLiteral("dbe") + QLatin1String(pCampo));
        e->vincula(&DtsGenerico, QLatin1String(pCampo));
        f->addRow(pRotulo, e);
        return e;
    };
    // The name is passed in because a list can share its column with a code editor: dbeUF and
    // dlcUF are both bound to T110_UF.
    const auto combo = [&](const QString &pRotulo, const char *pCampo, const char *pNome) {
        auto *c = new TDBLookupComboBox(painel);
        c->setObjectName(QLatin1String(pNome));
        c->vincula(&DtsGenerico, QLatin1String(pCampo));
        f->addRow(pRotulo, c);
        return c;
    };
    // These editors are not bound to the dataset. The columns are written as integers, so
    // "01310100" is stored as 1310100, and only the editor still holds the eight characters that
    // validaParticipante counts.
    const auto cep = [&](const QString &pRotulo, const char *pNome) {
        auto *e = new QLineEdit(painel);
        e->setObjectName(QLatin1String(pNome));
        e->setMaxLength(8);
        f->addRow(pRotulo, e);
        return e;
    };
    dbeCodigo = editor(QStringLiteral("Código"), "T110_COD_PART");
    dbeNome = editor(QStringLiteral("Nome"), "T110_NOME");
    dbePais = editor(QStringLiteral("País"), "T110_COD_PAIS");
    dbcPais = combo(QString(), "T110_COD_PAIS", "dbcPais");
    dbeCNPJ = editor(QStringLiteral("CNPJ"), "T110_CNPJ");
    dbeCPF = editor(QStringLiteral("CPF"), "T110_CPF");
    dbeIE = editor(QStringLiteral("Inscrição estadual"), "T110_IE");
    dbeIEST = editor(QStringLiteral("IE substituto tributário"), "T110_IE_ST");
    dbeIM = editor(QStringLiteral("Inscrição municipal"), "T110_IM");
    dbeSuframa = editor(QStringLiteral("SUFRAMA"), "T110_SUFRAMA");
    dbeUF = editor(QStringLiteral("UF"), "T110_UF");
    dlcUF = combo(QString(), "T110_UF", "dlcUF");
    dlcMunicipio = combo(QStringLiteral("Município"), "T110_COD_MUN", "dlcMunicipio");
    dbeEnd = editor(QStringLiteral("Endereço"), "T110_END");
    dbeNum = editor(QStringLiteral("Número"), "T110_NUM");
    dbeCompl = editor(QStringLiteral("Complemento"), "T110_COMPL");
    dbeBairro = editor(QStringLiteral("Bairro"), "T110_BAIRRO");
    dbeCEP = cep(QStringLiteral("CEP"), "dbeCEP");
    dbeCP = editor(QStringLiteral("Caixa Postal"), "T110_CP");
    dbeCEPCP = cep(QStringLiteral("CEP Caixa Postal"), "dbeCEPCP");
    dbeFone = editor(QStringLiteral("Telefone"), "T110_FONE");
    dbeFax = editor(QStringLiteral("Fax"), "T110_FAX");
    dbeCodigo->setMaxLength(60);

    // FormCreate: the shared lists start unfiltered.
    limpaFiltrosListas();
    // The country list is the shared one, while the next two are the form's own views. A list that
    // is not available leaves its combo without entries and the code editors still work.
    if (TMemData *paises = lista("mdtPais"))
        dbcPais->setLista(paises, QStringLiteral("CODIGONUMERICO"), QStringLiteral("DESCRICAO"));
    if (TMemData *ufs = lista("mdtUF"))
        dlcUF->setLista(ufs, QStringLiteral("CODIGOALFA"), QStringLiteral("DESCRICAO"));
    if (TMemData *municipios = lista("mdtMunicipio"))
        dlcMunicipio->setLista(municipios, QStringLiteral("CODMUNICIPIO"), QStringLiteral("DESCRICAO"));

    // An editor that needs a step on gaining or losing focus has to be listed here as well as in
    // eventFilter; the filter sees nothing of the others.
    for (QWidget *w : std::initializer_list<QWidget *>{dbeCodigo, dbePais, dbcPais, dbeUF, dlcUF, dlcMunicipio, dbeCEP, dbeCEPCP})
        w->installEventFilter(this);
    // textChanged also fires when the text is set by the program, so moving between rows updates
    // the pair as typing does, within the states CPF_CNPJ_OnChange accepts.
    connect(dbeCNPJ, &QLineEdit::textChanged, this, [this] { CPF_CNPJ_OnChange(); });
    connect(dbeCPF, &QLineEdit::textChanged, this, [this] { CPF_CNPJ_OnChange(); });
    connect(PgcPage, &QTabWidget::currentChanged, this, [this] {
        if (PgcPage->currentWidget() == TshDados)
            AlteraEstadoCPF_CNPJ();
    });
}

TFrmParticipante::~TFrmParticipante() = default;

// Null without the lookup module. UF and municipality come from private views, created at the
// first request and kept in m_vistas, so the pointer stays valid for the life of the form and can
// be filtered without touching the shared lists. Other names give the shared list, which must not
// be narrowed here.
TMemData *TFrmParticipante::lista(const char *pNome) const
{
    if (!m_combos)
        return nullptr;
    const QString nome = QLatin1String(pNome);
    if (nome != QLatin1String("mdtUF") && nome != QLatin1String("mdtMunicipio"))
        return m_combos->Lista(nome);
    std::unique_ptr<TMemData> &vista = m_vistas[nome];
    if (!vista)
        vista = m_combos->VistaPropria(nome);
    return vista.get();
}

bool TFrmParticipante::editando() const
{
    const TDataSet *ds = DataSetEditado();
    return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}

// Goes through lista, so only the form's own two views are reset; the first call, from the
// constructor, also creates them.
void TFrmParticipante::limpaFiltrosListas()
{
    if (!m_combos)
        return;
    for (const char *n : {"mdtUF", "mdtMunicipio"})
        if (TMemData *l = lista(n))
            m_combos->RetirarFiltroMDataSet(*l);
}

// Static, so it works without an open form: connection, key generator and period all come from
// pDM.
void TFrmParticipante::atualizaIncrementoParticipante(TDM &pDM, int pCodigo)
{
    registros::atualizaIncrementoParticipante(pDM.sqlCon, pDM.GeradorChaves(), pDM.MovimentoAberto(), pCodigo);
}

void TFrmParticipante::showEvent(QShowEvent *e)
{
    TFrmPadFormManEditOBS::showEvent(e);
    // The next opening starts on the search page when the period has participants.
    if (TConfigForm *c = Configuracoes())
        c->EstadoCDS = temLinhas() ? 4 : 0;
}

void TFrmParticipante::closeEvent(QCloseEvent *e)
{
    TFrmPadFormManEditOBS::closeEvent(e);
    // The base may refuse to close. The form then stays in use and keeps its narrowed lists.
    if (e->isAccepted())
        limpaFiltrosListas();
}

QString TFrmParticipante::proximoCodigoParticipante()
{
    return registros::proximoCodigoParticipante(m_dm.sqlCon, m_dm.GeradorChaves(), m_dm.MovimentoAberto());
}

void TFrmParticipante::NavItemNovoClick()
{
    TFrmPadFormManEditOBS::NavItemNovoClick();
    TDataSet *ds = DataSetEditado();
    // The base decides whether an insertion starts; if it did not, the defaults below would be
    // written to a row that is not being inserted.
    if (!ds || ds->State() != TDataSetState::dsInsert)
        return;
    // A new row has no earlier code, and the empty text switches off the code-change check on
    // confirming.
    m_codigoAnterior.clear();
    const TDadosMovimento *mov = m_dm.ContextoAplicacao() ? &m_dm.ContextoAplicacao()->DadosMovimento() : nullptr;
    // A blocked period gets no proposed code. Without an application context the period counts as
    // not blocked.
    if (!mov || !mov->MovimentoBloqueado)
        ds->FieldByName(kCodPart).setAsString(proximoCodigoParticipante());
    ds->FieldByName(QStringLiteral("T110_COD_PAIS")).setAsInteger(kBrasil);
    // Being unbound, these editors would otherwise still show the previous row's postal codes and
    // store them in the new row on confirming.
    dbeCEP->clear();
    dbeCEPCP->clear();
}

// Only new rows are checked here; a changed code on an existing row is handled by the reference
// check on confirming.
bool TFrmParticipante::dbeCodigoExit()
{
    TDataSet *ds = DataSetEditado();
    if (!ds || ds->State() != TDataSetState::dsInsert)
        return true;
    // The search is limited to the open period, so the same code may exist in other periods.
    trabalho::TComando cmd(m_dm.sqlCon);
    const bool existe = cmd.existe(QStringLiteral("select 1 from T110_PARTICIPANTE where T000_MOVIMENTO = :M and T110_COD_PART = :C"),
                                   {{"M", FbValue(m_dm.MovimentoAberto())}, {"C", FbValue(dbeCodigo->text())}});
    if (!existe)
        return true;
    MessageBox(this, QStringLiteral("Este código de participante já está cadastrado.\r\nFavor inserir outro código."),
               QApplication::applicationDisplayName(), TIconeMensagem::Aviso);
    dbeCodigo->setFocus();
    return false;
}

void TFrmParticipante::NavItemAlterarClick()
{
    TFrmPadFormManEditOBS::NavItemAlterarClick();
    if (!editando())
        return;
    AlteraEstadoCPF_CNPJ();
    // Trimmed in the same way as the code compared on confirming, so a difference in surrounding
    // spaces does not count as a change.
    m_codigoAnterior = campoAparado(DataSetEditado(), kCodPart);
    const TDataSet *ds = DataSetEditado();
    // Unbound editors have to be filled by hand. Confirming writes their text back, and an editor
    // left empty would set the stored postal code to null.
    dbeCEP->setText(campoAparado(ds, QStringLiteral("T110_CEP")));
    dbeCEPCP->setText(campoAparado(ds, QStringLiteral("T110_CEP_CP")));
    PgcPage->setCurrentWidget(TshDados);
}

// Takes the starting UF and country whenever the dataset enters editing. The exit handlers compare
// with these, so passing through the fields without a change does not empty the municipality.
void TFrmParticipante::dtsGenericoStateChange()
{
    TFrmPadFormManEditOBS::dtsGenericoStateChange();
    if (!editando())
        return;
    const TDataSet *ds = DataSetEditado();
    UFAnt = campoAparado(ds, QStringLiteral("T110_UF"));
    PaisAnt = campoAparado(ds, QStringLiteral("T110_COD_PAIS")).toInt();
}

void TFrmParticipante::filtraUFsPorPais()
{
    TDataSet *ds = DataSetEditado();
    if (!ds || !ds->Active() || !ds->FindField(QStringLiteral("T110_COD_PAIS")))
        return;
    // An empty country reads as 0 and is treated like a foreign one, leaving only "EX" in the
    // list.
    const int pais = campoAparado(ds, QStringLiteral("T110_COD_PAIS")).toInt();
    if (TMemData *ufs = lista("mdtUF")) {
        if (pais == kBrasil)
            m_combos->RetirarCodigoMDataSet(*ufs, QStringLiteral("CODIGOALFA"), QStringLiteral("EX"));
        else
            m_combos->FiltrarCodigoMDataSet(*ufs, QStringLiteral("CODIGOALFA"), QStringLiteral("EX"));
        dlcUF->setLista(ufs, QStringLiteral("CODIGOALFA"), QStringLiteral("DESCRICAO"));
    }
    // Clears only on a real change during editing. With PaisAnt 1058 and 1600 typed, UF and
    // municipality are emptied and PaisAnt becomes 1600, so the second call, when the UF list
    // gains focus, clears nothing more. UFAnt is emptied to match the emptied UF.
    if (pais != PaisAnt && editando()) {
        ds->FieldByName(QStringLiteral("T110_UF")).Clear();
        ds->FieldByName(QStringLiteral("T110_COD_MUN")).Clear();
        PaisAnt = pais;
        UFAnt.clear();
    }
}

void TFrmParticipante::dbeUFExit()
{
    TDataSet *ds = DataSetEditado();
    if (!editando())
        return;
    const QString uf = campoAparado(ds, QStringLiteral("T110_UF"));
    // Without this return, each pass through the UF would empty the municipality. Changing SP to
    // RJ gets past it: the list is narrowed to RJ and the old municipality, which belonged to SP,
    // is cleared.
    if (uf == UFAnt)
        return;
    if (TMemData *mun = lista("mdtMunicipio")) {
        m_combos->FiltrarCodigoMDataSet(*mun, QStringLiteral("UF"), uf);
        dlcMunicipio->setLista(mun, QStringLiteral("CODMUNICIPIO"), QStringLiteral("DESCRICAO"));
    }
    ds->FieldByName(QStringLiteral("T110_COD_MUN")).Clear();
    UFAnt = uf;
}

// Narrows the list for rows whose UF was not changed, since dbeUFExit returns early for them. It
// works from the displayed UF and needs no edit in progress; an empty UF leaves the list as it is.
void TFrmParticipante::dlcMunicipioEnter()
{
    const QString uf = dbeUF->text().trimmed();
    TMemData *mun = lista("mdtMunicipio");
    if (uf.isEmpty() || !mun)
        return;
    m_combos->FiltrarCodigoMDataSet(*mun, QStringLiteral("UF"), uf);
    dlcMunicipio->setLista(mun, QStringLiteral("CODMUNICIPIO"), QStringLiteral("DESCRICAO"));
}

// Runs while editing and also in the key-search state; in plain browsing the editors keep their
// state. A CNPJ with text closes the CPF and the reverse, and emptying the filled one opens the
// other again.
void TFrmParticipante::CPF_CNPJ_OnChange()
{
    const TDataSet *ds = DataSetEditado();
    if (!ds || (!editando() && ds->State() != TDataSetState::dsSetKey))
        return;
    dbeCPF->setEnabled(dbeCNPJ->text().trimmed().isEmpty());
    dbeCNPJ->setEnabled(dbeCPF->text().trimmed().isEmpty());
}

// Starts with both open and closes at most one, so a row holding both numbers keeps the CNPJ
// editable. There is no state check, because the page change calls it outside editing too.
void TFrmParticipante::AlteraEstadoCPF_CNPJ()
{
    dbeCPF->setEnabled(true);
    dbeCNPJ->setEnabled(true);
    if (!dbeCNPJ->text().trimmed().isEmpty())
        dbeCPF->setEnabled(false);
    else if (!dbeCPF->text().trimmed().isEmpty())
        dbeCNPJ->setEnabled(false);
}

// An empty text, or one that is not a whole number, stores null rather than 0. The null dataset
// needs no test of its own, because editando is false for it.
void TFrmParticipante::gravaCEP(QLineEdit *pEditor, const char *pCampo)
{
    TDataSet *ds = DataSetEditado();
    if (!editando() || !ds->FindField(QLatin1String(pCampo)))
        return;
    TField &f = ds->FieldByName(QLatin1String(pCampo));
    const QString t = pEditor->text().trimmed();
    bool ok = false;
    const int v = t.toInt(&ok);
    if (t.isEmpty() || !ok)
        f.Clear();
    else
        f.setAsInteger(v);
}

void TFrmParticipante::dbeCEPPropertiesValidate() { gravaCEP(dbeCEP, "T110_CEP"); }
void TFrmParticipante::dbeCEPCPPropertiesValidate() { gravaCEP(dbeCEPCP, "T110_CEP_CP"); }

bool TFrmParticipante::validaParticipante()
{
    // The register's name as its dataset is named in the catalogue ("CdsParticipante").
    const TDataSet *ds = DataSetEditado();
    // Drops the three-letter prefix: "CdsParticipante" becomes "Participante", and the critique
    // reads "O CEP do Participante informado é inválido".
    const QString nome = (Configuracoes() && !Configuracoes()->NomeCDS.isEmpty() ? Configuracoes()->NomeCDS
                                                                                  : ds ? ds->Name() : QString())
                             .mid(3);
    bool ok = true;
    // The typed text is checked: a postal code with a leading zero is stored as a shorter integer.
    const auto confere = [&](QLineEdit *pEditor, const QString &pRotulo) {
        // An empty postal code is accepted. As the editor takes at most 8 characters, a filled one
        // must have exactly 8: "1234567" adds a critique. Both codes are checked before returning,
        // so both critiques appear together.
        const QString t = pEditor->text().trimmed();
        if (!t.isEmpty() && t.size() < 8) {
            AdicionaCritica(pRotulo, QStringLiteral("O ") + pRotulo + QStringLiteral(" do ") + nome + QStringLiteral(" informado é inválido"));
            ok = false;
        }
    };
    confere(dbeCEP, QStringLiteral("CEP"));
    confere(dbeCEPCP, QStringLiteral("CEP Caixa Postal"));
    return ok;
}

// A negative result of the search means that no reference was found.
bool TFrmParticipante::verificaReferenciasParticipante(const QString &pCodigo)
{
    return registros::primeiraReferencia(m_dm.sqlCon, registros::referenciasParticipante(), pCodigo, m_dm.MovimentoAberto()) < 0;
}

// Keeps the row number the new row already has when it is free in the period. Otherwise the
// counter is raised to the greatest stored number and the next one is drawn: with rows up to 8 and
// a new row numbered 6, the counter goes to 8 and the row becomes 9.
void TFrmParticipante::corrigeSequencialParticipante()
{
    TDataSet *ds = DataSetEditado();
    if (!ds)
        return;
    const int m = ds->FieldByName(QStringLiteral("T000_MOVIMENTO")).AsInteger();
    const int seq = ds->FieldByName(registros::kCampoSequencial).AsInteger();
    trabalho::TComando cmd(m_dm.sqlCon);
    if (!cmd.existe(QStringLiteral("select 1 from T110_PARTICIPANTE where T000_MOVIMENTO = :M and T001_SEQUENCIAL = :S"),
                    {{"M", FbValue(m)}, {"S", FbValue(seq)}}))
        return;
    const FbValue maior = cmd.valor(QStringLiteral("select max(T001_SEQUENCIAL) from T110_PARTICIPANTE where T000_MOVIMENTO = :M"),
                                    {{"M", FbValue(m)}});
    // The counter the data module draws the table's row numbers from.
    const TTabela *tabela = m_dm.Contexto() ? m_dm.Contexto()->Tabelas().getTabelaByName(QStringLiteral("PARTICIPANTE")) : nullptr;
    // Without the layout's table, the register's own counter name for the period is used.
    const QString contador = tabela ? leiaute::contadorPeriodo(m, *tabela) : registros::contadorSequencialParticipante(m);
    TTabelaAutoIncremento &g = m_dm.GeradorChaves();
    registros::elevaContador(g, contador, registros::kCampoSequencial, maior.isNull() ? 0 : maior.toInt());
    ds->FieldByName(registros::kCampoSequencial).setAsInteger(g.NextID(contador, registros::kCampoSequencial));
}

void TFrmParticipante::NavItemConfirmarClick()
{
    TDataSet *ds = DataSetEditado();
    // Outside editing there is nothing to check, and the base handles the command alone.
    if (!editando()) {
        TFrmPadFormManEditOBS::NavItemConfirmarClick();
        return;
    }
    Edicao.ReabreCriticas();
    // Confirming can be called while a postal-code editor still has the focus, before its exit
    // step has run, so both fields are written here again.
    dbeCEPPropertiesValidate();
    dbeCEPCPPropertiesValidate();
    fManutencaoValida = validaParticipante();
    if (!fManutencaoValida) {
        MessageBox(this, QStringLiteral("Preenchimento incorreto dos campos.\r\nVerifique a guia Erros de Preenchimento."),
                   QApplication::applicationDisplayName(), TIconeMensagem::Aviso);
        if (Edicao.TshErrosValidacao) {
            PgcPage->setTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao), true);
            PgcPage->setCurrentWidget(Edicao.TshErrosValidacao);
        }
        return;
    }
    aparaCampo(*ds, QStringLiteral("T110_IM"));
    const QString atual = campoAparado(ds, kCodPart);
    // The old code is looked up, since that is what existing documents hold. Changing "10" to "12"
    // is refused while a row refers to "10". The return leaves the edit open, so the user can
    // restore the code.
    if (!m_codigoAnterior.isEmpty() && atual != m_codigoAnterior && !verificaReferenciasParticipante(m_codigoAnterior)) {
        MessageBox(this,
                   QStringLiteral("Existem documentos fazendo referência a este participante. Não é permitido alterar o código do "
                                  "participante."),
                   QStringLiteral("Alteração não permitida"), TIconeMensagem::Erro);
        return;
    }
    aparaCampo(*ds, QStringLiteral("T110_CNPJ"));
    aparaCampo(*ds, QStringLiteral("T110_CPF"));
    // Must come before the base call, which posts the row with the number it has by then.
    if (ds->State() == TDataSetState::dsInsert)
        corrigeSequencialParticipante();
    TFrmPadFormManEditOBS::NavItemConfirmarClick();
    // If the base left the row in editing, the old code is kept so that the next attempt is still
    // checked.
    if (!editando())
        m_codigoAnterior.clear();
    limpaFiltrosListas();
}

void TFrmParticipante::NavItemCancelarClick()
{
    TFrmPadFormManEditOBS::NavItemCancelarClick();
    limpaFiltrosListas();
}

void TFrmParticipante::NavItemExcluirClick()
{
    // On the search page the code comes from the search list's current row, elsewhere from the
    // edited dataset. The reference check must come before the base call, which does the deletion.
    const TDataSet *fonte = PgcPage->currentWidget() == TshPesquisa && DtsGenericoConsulta.DataSet() ? DtsGenericoConsulta.DataSet()
                                                                                                     : DataSetEditado();
    const QString codigo = campoAparado(fonte, kCodPart);
    if (!verificaReferenciasParticipante(codigo)) {
        MessageBox(this, QStringLiteral("Existem documentos fazendo referência a este participante"),
                   QStringLiteral("Exclusão não permitida"), TIconeMensagem::Erro);
        return;
    }
    TFrmPadFormManEditOBS::NavItemExcluirClick();
}

bool TFrmParticipante::eventFilter(QObject *o, QEvent *e)
{
    // The results of the checks are not used here; dbeCodigoExit itself returns the focus to the
    // code. The event is not consumed and still reaches the base.
    if (e->type() == QEvent::FocusOut) {
        if (o == dbeCodigo)
            dbeCodigoExit();
        else if (o == dbePais || o == dbcPais)
            filtraUFsPorPais();
        else if (o == dbeUF || o == dlcUF)
            dbeUFExit();
        else if (o == dbeCEP)
            dbeCEPPropertiesValidate();
        else if (o == dbeCEPCP)
            dbeCEPCPPropertiesValidate();
    } else if (e->type() == QEvent::FocusIn) {
        // An empty country is skipped, because filtering by it would leave only "EX" to choose
        // from.
        if (o == dlcUF && !campoAparado(DataSetEditado(), QStringLiteral("T110_COD_PAIS")).isEmpty())
            filtraUFsPorPais();
        else if (o == dlcMunicipio)
            dlcMunicipioEnter();
    }
    return TFrmPadFormManEditOBS::eventFilter(o, e);
}

} // namespace tavir
