// The identification of the open period: its pages, the accountant edited with it, the editor
// rules, the confirmation (an accountant whose fields were all cleared is removed) and the
// read-only page of substitute inscriptions.

#include "periods/ui/frm_identificacao.h"

#include "database/datamodules/dm_combos.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/data_set_provider.h"
#include "platform/dataset/dataset_routines.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/editores_dados.h"
#include "util/fiscal_codes.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavir {

namespace {

const QString kDados = QStringLiteral("&Dados cadastrais");
const QString kResponsavel = QStringLiteral("Responsável");
const QString kContabilista = QStringLiteral("Contabilista");
const QString kInscricoes = QStringLiteral("Inscrições Estaduais em outras UFs");

// Edit and insert both count as editing, because the form opens an existing row with Edit and
// starts one on an empty dataset with Append.
bool identEmEdicao(const TDataSet &ds) { return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert; }

// Chains one dataset: the SQL dataset reads through the connection, the provider serves it, and
// the client dataset is what the form edits. Nothing is opened here; reabre gives the :M parameter
// its value and opens the chain.
void identConfigura(TTrioDataSet &t, TSQLConnection &c, const QString &sql)
{
    t.sqlds.setSQLConnection(&c);
    t.dsp.setDataSet(&t.sqlds);
    t.dsp.UpdateMode = TUpdateMode::upWhereKeyOnly;
    t.dsp.Options = poAllowCommandText | poUseQuoteChar;
    t.cds.setProvider(&t.dsp);
    // The select is set on the client dataset and not on the SQL dataset, which is why
    // poAllowCommandText is among the provider's options above.
    t.cds.setCommandText(sql);
}

// The 27 federative units in the order of their names.
const QStringList &identUfs()
{
    // Built once, at the first call. criaPaginaInscricoes lays out the blocks in this order, so
    // moving an entry moves its block on the page.
    static const QStringList k = {
        QStringLiteral("AC"), QStringLiteral("AL"), QStringLiteral("AP"), QStringLiteral("AM"), QStringLiteral("BA"), QStringLiteral("CE"),
        QStringLiteral("DF"), QStringLiteral("ES"), QStringLiteral("GO"), QStringLiteral("MA"), QStringLiteral("MT"), QStringLiteral("MS"),
        QStringLiteral("MG"), QStringLiteral("PA"), QStringLiteral("PB"), QStringLiteral("PR"), QStringLiteral("DV"), QStringLiteral("PI"),
        QStringLiteral("RJ"), QStringLiteral("RN"), QStringLiteral("RS"), QStringLiteral("RO"), QStringLiteral("RR"), QStringLiteral("SC"),
        QStringLiteral("SP"), QStringLiteral("SE"), QStringLiteral("TO")};
    return k;
}

} // namespace

// The %ALIQ_RS% mark is part of the stored text: cdsGenericoNewRecord writes the constant
// unchanged into T101_TXT_RS of a new row.
const QString TfrmIdentificacao::kTextoRS = QStringLiteral(
    "ISS retido pelo tomador, nos termos do art. 21 da LC 123/06, correspondente à aplicação da alíquota de %ALIQ_RS% %  sobre a "
    "base de cálculo destacada.");
const QString TfrmIdentificacao::kTextoSN = QStringLiteral("Documento emitido por ME/EPP optante pelo Simples Nacional.");

// Returns a reference to a single function object shared by every instance of the form, so a
// caller installs its handler by assigning to the result. It is empty until then, and calling an
// empty std::function throws, hence the test in NavItemConfirmarClick.
std::function<void(const QString &)> &TfrmIdentificacao::BarraStatus()
{
    static std::function<void(const QString &)> f;
    return f;
}

// Prepares the three datasets, their handlers and the pages, but reads no data; that waits for the
// first showEvent. criaPaginas must run before criaPaginaInscricoes, which places its tab next to
// the accountant's. The tab signal is connected last so that inserting tabs does not already run
// PgcPageChange.
TfrmIdentificacao::TfrmIdentificacao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), m_dm(pDM), m_combos(pCombos)
{
    setObjectName(QStringLiteral("frmIdentificacao"));
    setWindowTitle(QStringLiteral("Identificação do contribuinte"));
    identConfigura(m_ident, m_dm.sqlCon, QStringLiteral("select * from T101_IDENTIFICACAO where T000_MOVIMENTO = :M"));
    identConfigura(m_cont, m_dm.sqlCon, QStringLiteral("select * from T108_CONTABILISTA where T000_MOVIMENTO = :M order by T001_SEQUENCIAL"));
    identConfigura(m_insc, m_dm.sqlCon, QStringLiteral("select * from T121_INSCRICOESSUBSTITUTAS where T000_MOVIMENTO = :M order by T121_UF"));
    for (TTrioDataSet *t : {&m_ident, &m_cont, &m_insc})
        registraDataSet(t->cds);
    m_ident.cds.OnNewRecord = [this](TDataSet &d) { cdsGenericoNewRecord(d); };
    // Gives a new accountant row its key: the open period and sequence 1. The fixed 1 relies on
    // the callers, which append only when the period has no accountant row; a second append in the
    // same period would repeat the key.
    m_cont.cds.OnNewRecord = [this](TDataSet &d) {
        d.FieldByName(QStringLiteral("T000_MOVIMENTO")).setAsInteger(m_dm.MovimentoAberto());
        d.FieldByName(QStringLiteral("T001_SEQUENCIAL")).setAsInteger(1);
    };
    ligaDataSet(&m_ident.cds);
    DtsContabilista.setDataSet(&m_cont.cds);
    DtsInscricoes.setDataSet(&m_insc.cds);
    DtsContabilista.OnStateChange = [this](TDataSource &) { dtsContabilistaStateChange(); };
    criaPaginas();
    criaPaginaInscricoes();
    connect(PgcPage, &QTabWidget::currentChanged, this, [this] { PgcPageChange(); });
}

TfrmIdentificacao::~TfrmIdentificacao() = default;

// Creates the pages and binds the editors to their columns by name, identification columns through
// DtsGenerico and accountant columns through DtsContabilista. The four postal-code editors are the
// exception: they are plain line edits, filled by mostraCEPs and stored by gravaCEPs. The parent
// passed to each widget owns it.
void TfrmIdentificacao::criaPaginas()
{
    // The object name is built from the column, so T101_CNPJ gives edtT101_CNPJ. Renaming a column
    // here therefore also renames the widget for whoever looks it up by name.
    const auto editor = [](QWidget *pai, TDataSource *fonte, const char *campo) {
        auto *e = new TDBEdit(TTipoEditor::texto, pai);
        e->setObjectName(QStringLiteral("edt") + QLatin1String(campo));
        e->vincula(fonte, QLatin1String(campo));
        return e;
    };
    // Unlike the text editors, a combo gets its object name separately from its column: cmbContUF
    // is bound to T108_UF. Its list comes later, from showEvent, PgcPageChange or the municipality
    // filters.
    const auto combo = [](QWidget *pai, TDataSource *fonte, const char *nome, const char *campo) {
        auto *c = new TDBLookupComboBox(pai);
        c->setObjectName(QLatin1String(nome));
        c->vincula(fonte, QLatin1String(campo));
        return c;
    };
    TDataSource *i = &DtsGenerico, *k = &DtsContabilista;

    // The navigation group "Atualização".
    auto *ld = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);
    auto *barra = new QHBoxLayout;
    NavItemImportDadosContrib = new QAction(QStringLiteral("Importar dados do contribuinte"), this);
    NavItemImportDadosContrib->setObjectName(QStringLiteral("NavItemImportDadosContrib"));
    NavItemExportParaContrib = new QAction(QStringLiteral("Exportar dados para o contribuinte "), this);
    NavItemExportParaContrib->setObjectName(QStringLiteral("NavItemExportParaContrib"));
    for (QAction *a : {NavItemImportDadosContrib, NavItemExportParaContrib}) {
        auto *b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        barra->addWidget(b);
    }
    barra->addStretch(1);
    connect(NavItemImportDadosContrib, &QAction::triggered, this, [this] { NavItemImportDadosContribClick(); });
    connect(NavItemExportParaContrib, &QAction::triggered, this, [this] { NavItemExportParaContribClick(); });

    // "&Dados cadastrais".
    PgcPage->setTabText(PgcPage->indexOf(TshDados), kDados);
    auto *painel = new QWidget(TshDados);
    auto *fd = new QFormLayout(painel);
    fd->addRow(QStringLiteral("Nome Empresarial"), edtNOME_EMPR = editor(painel, i, "T101_NOME_EMPR"));
    fd->addRow(QStringLiteral("Fantasia"), edtFANTASIA = editor(painel, i, "T101_FANTASIA"));
    fd->addRow(QStringLiteral("CNPJ"), edtCNPJ = editor(painel, i, "T101_CNPJ"));
    fd->addRow(QStringLiteral("CPF"), edtCPF = editor(painel, i, "T101_CPF"));
    fd->addRow(QStringLiteral("Insc. Estadual"), edtIE = editor(painel, i, "T101_IE"));
    fd->addRow(QStringLiteral("Insc. Municipal"), edtIM = editor(painel, i, "T101_IM"));
    fd->addRow(QStringLiteral("NIRE"), edtNIRE = editor(painel, i, "T101_NIRE"));
    fd->addRow(QStringLiteral("SUFRAMA"), edtSUFRAMA = editor(painel, i, "T101_SUFRAMA"));
    fd->addRow(QStringLiteral("País"), edtPAIS = editor(painel, i, "T101_PAIS"));
    fd->addRow(QStringLiteral("UF"), cmbUF = combo(painel, i, "cmbUF", "T101_UF"));
    fd->addRow(QStringLiteral("Município"), cmbCOD_MUN = combo(painel, i, "cmbCOD_MUN", "T101_COD_MUN"));
    fd->addRow(QStringLiteral("Endereço"), edtEND = editor(painel, i, "T101_END"));
    fd->addRow(QStringLiteral("Número"), edtNUM = editor(painel, i, "T101_NUM"));
    fd->addRow(QStringLiteral("Complemento"), edtCOMPL = editor(painel, i, "T101_COMPL"));
    fd->addRow(QStringLiteral("Bairro"), edtBAIRRO = editor(painel, i, "T101_BAIRRO"));
    // Not bound to a field, so nothing moves its text to or from the dataset by itself. Any new
    // path that changes the row or saves it has to go through mostraCEPs or gravaCEPs.
    edtCEP = new QLineEdit(painel);
    edtCEP->setObjectName(QStringLiteral("edtT101_CEP"));
    edtCEP_CP = new QLineEdit(painel);
    edtCEP_CP->setObjectName(QStringLiteral("edtT101_CEP_CP"));
    fd->addRow(QStringLiteral("CEP"), edtCEP);
    fd->addRow(QStringLiteral("Caixa Postal"), edtCP = editor(painel, i, "T101_CP"));
    fd->addRow(QStringLiteral("CEP Caixa Postal"), edtCEP_CP);
    fd->addRow(QStringLiteral("Telefone"), edtFONE = editor(painel, i, "T101_FONE"));
    fd->addRow(QStringLiteral("Fax"), edtFAX = editor(painel, i, "T101_FAX"));
    // Index 0 puts the button bar above whatever the page already holds. This needs a box layout:
    // the cast above takes an existing layout of TshDados as one without checking, so that page
    // must not be given a form or grid layout.
    ld->insertLayout(0, barra);
    ld->addWidget(painel);
    edtCP->setMaxLength(5);
    edtPAIS->setReadOnly(true);

    // "Responsável".
    TshResponsavel = new QWidget(PgcPage);
    TshResponsavel->setObjectName(QStringLiteral("TshResponsavel"));
    auto *fr = new QFormLayout(TshResponsavel);
    fr->addRow(QStringLiteral("Nome"), edtNOME_RESP = editor(TshResponsavel, i, "T101_NOME_RESP"));
    fr->addRow(QStringLiteral("CPF do Responsável"), edtCPF_RESP = editor(TshResponsavel, i, "T101_CPF_RESP"));
    fr->addRow(QStringLiteral("Código do Assinante (Função)"), cmbCOD_ASSIN = combo(TshResponsavel, i, "cmbCOD_ASSIN", "T101_COD_ASSIN"));
    fr->addRow(QStringLiteral("E-mail"), edtEMAIL = editor(TshResponsavel, i, "T101_EMAIL"));

    // "Contabilista": the accountant child's page, moved into the main pages.
    TshContabilista = new QWidget(PgcPage);
    TshContabilista->setObjectName(QStringLiteral("TshContabilista"));
    auto *fc = new QFormLayout(TshContabilista);
    fc->addRow(QStringLiteral("Nome"), edtContNOME = editor(TshContabilista, k, "T108_NOME"));
    fc->addRow(QStringLiteral("Código do Assinante (Função)"),
               cmbContCOD_ASSIN = combo(TshContabilista, k, "cmbContCOD_ASSIN", "T108_COD_ASSIN"));
    fc->addRow(QStringLiteral("CPF"), edtContCPF = editor(TshContabilista, k, "T108_CPF"));
    fc->addRow(QStringLiteral("CNPJ"), edtContCNPJ = editor(TshContabilista, k, "T108_CNPJ"));
    fc->addRow(QStringLiteral("CRC"), edtContCRC = editor(TshContabilista, k, "T108_CRC"));
    fc->addRow(QStringLiteral("E-Mail"), edtContEMAIL = editor(TshContabilista, k, "T108_EMAIL"));
    fc->addRow(QStringLiteral("Endereço"), edtContEND = editor(TshContabilista, k, "T108_END"));
    fc->addRow(QStringLiteral("Número"), edtContNUM = editor(TshContabilista, k, "T108_NUM"));
    fc->addRow(QStringLiteral("Complemento"), edtContCOMPL = editor(TshContabilista, k, "T108_COMPL"));
    fc->addRow(QStringLiteral("Bairro"), edtContBAIRRO = editor(TshContabilista, k, "T108_BAIRRO"));
    edtContCEP = new QLineEdit(TshContabilista);
    edtContCEP->setObjectName(QStringLiteral("edtT108_CEP"));
    edtContCEP_CP = new QLineEdit(TshContabilista);
    edtContCEP_CP->setObjectName(QStringLiteral("edtT108_CEP_CP"));
    fc->addRow(QStringLiteral("CEP"), edtContCEP);
    fc->addRow(QStringLiteral("Caixa Postal"), edtContCP = editor(TshContabilista, k, "T108_CP"));
    fc->addRow(QStringLiteral("CEP Caixa Postal"), edtContCEP_CP);
    fc->addRow(QStringLiteral("Fone"), edtContFONE = editor(TshContabilista, k, "T108_FONE"));
    fc->addRow(QStringLiteral("Fax"), edtContFAX = editor(TshContabilista, k, "T108_FAX"));
    fc->addRow(QStringLiteral("UF"), cmbContUF = combo(TshContabilista, k, "cmbContUF", "T108_UF"));
    fc->addRow(QStringLiteral("Município"), cmbContCOD_MUN = combo(TshContabilista, k, "cmbContCOD_MUN", "T108_COD_MUN"));
    // Only the identification's two editors get the limit here; showEvent copies it to the
    // accountant's, so 8 is changed in this one place. The same goes for the 5 of edtCP.
    for (QLineEdit *e : {edtCEP, edtCEP_CP})
        e->setMaxLength(8);
    edtNOME_EMPR->setFocus();
    // Lets eventFilter see the double click that puts the accountant row in edit.
    edtContNOME->installEventFilter(this);

    PgcPage->insertTab(PgcPage->indexOf(TshDados) + 1, TshResponsavel, kResponsavel);
    // The accountant's page at index 2.
    PgcPage->insertTab(2, TshContabilista, kContabilista);

    // The pages of the further columns, never shown.
    for (const char *t : {"&Substituição Simplificada", "C&rédito Simplificado", "&Identificação Contabíl", "&Livros e Mapas",
                          "&Retenção Simplificada"}) {
        auto *p = new QWidget(PgcPage);
        PgcPage->addTab(p, QString::fromUtf8(t));
        PgcPage->setTabVisible(PgcPage->indexOf(p), false);
        // Remembered so that showEvent can hide these tabs again.
        PaginasOcultas.push_back(p);
    }
    if (Itens.TshFilhos)
        PgcPage->setTabVisible(PgcPage->indexOf(Itens.TshFilhos), false);

    // Leaving an editor stores what it holds.
    for (QLineEdit *e : {edtCEP, edtCEP_CP, edtContCEP, edtContCEP_CP})
        connect(e, &QLineEdit::editingFinished, this, [this] { gravaCEPs(); });
    connect(edtNIRE, &QLineEdit::editingFinished, this, [this] { edtNIREExit(); });
    connect(cmbContUF, &TDBLookupComboBox::valorAlterado, this, [this] { edtContUFExit(); });
    connect(cmbUF, &TDBLookupComboBox::valorAlterado, this, [this] { filtraMunicipiosPorUF(QStringLiteral("DV")); });
    // Leaving one of these three editors blank stores null instead of an empty or blank string,
    // for example when "   " was typed. It acts only while the accountant row is being edited,
    // since a field cannot be changed in a browsed row. The editor is captured by value, so each
    // connection keeps its own.
    for (QLineEdit *e : {static_cast<QLineEdit *>(edtContCNPJ), static_cast<QLineEdit *>(edtContCPF), static_cast<QLineEdit *>(edtContCRC)})
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            if (contadorEditando() && e->text().trimmed().isEmpty())
                if (TField *f = static_cast<TDBEdit *>(e)->CampoVinculado())
                    f->Clear();
        });
    // Keeps the handler already installed and runs it first; replacing it outright would lose what
    // it does. A null field means that the row as a whole changed, and only then are the postal
    // codes shown again. Refreshing on single fields would let gravaCEPs, while storing the first
    // code, overwrite the other editors' texts before it has read them.
    DtsGenerico.OnDataChange = [this, anterior = DtsGenerico.OnDataChange](TDataSource &s, TField *f) {
        if (anterior)
            anterior(s, f);
        if (!f)
            mostraCEPs();
    };
    // Same rule for the accountant's row. mostraCEPs refreshes all four editors whichever of the
    // two sources changed.
    DtsContabilista.OnDataChange = [this](TDataSource &, TField *f) {
        if (!f)
            mostraCEPs();
    };
}

// Builds one block for each unit, with a check box and an inscription editor, inside a scroll
// area. The blocks are only a display: the editors are read-only, and carregaInscricoesSubstitutas
// sets their contents.
void TfrmIdentificacao::criaPaginaInscricoes()
{
    TshInscricoes = new QWidget(PgcPage);
    TshInscricoes->setObjectName(QStringLiteral("TshInscricoes"));
    auto *l = new QVBoxLayout(TshInscricoes);
    auto *rolagem = new QScrollArea(TshInscricoes);
    rolagem->setWidgetResizable(true);
    grpInscricoes = new QGroupBox(rolagem);
    grpInscricoes->setObjectName(QStringLiteral("grpInscricoes"));
    auto *grade = new QGridLayout(grpInscricoes);
    int n = 0;
    for (const QString &uf : identUfs()) {
        TLinhaUF r;
        r.uf = uf;
        r.grp = new QGroupBox(grpInscricoes);
        r.grp->setObjectName(QStringLiteral("grp") + uf);
        auto *lr = new QHBoxLayout(r.grp);
        r.chk = new QCheckBox(nomeEstado(uf), r.grp);
        r.chk->setObjectName(QStringLiteral("chk") + uf);
        r.dbEdt = new QLineEdit(r.grp);
        r.dbEdt->setObjectName(QStringLiteral("dbEdt") + uf);
        r.dbEdt->setMaxLength(14);
        r.dbEdt->setReadOnly(true);
        lr->addWidget(r.chk, 1);
        lr->addWidget(r.dbEdt, 1);
        // Fills downwards, 14 blocks to a column: n = 13 goes to row 13 of column 0, n = 14 to row
        // 0 of column 1, and the last, n = 26, to row 12 of column 1.
        grade->addWidget(r.grp, n % 14, n / 14);
        ++n;
        // The entry holds only pointers; the widgets belong to their Qt parents, so copying or
        // dropping an entry does not delete them.
        LinhasUF.push_back(r);
    }
    rolagem->setWidget(grpInscricoes);
    l->addWidget(rolagem);
    // Relies on the accountant's tab being in place. Were it missing, indexOf would give -1 and
    // this tab would land at index 0.
    PgcPage->insertTab(PgcPage->indexOf(TshContabilista) + 1, TshInscricoes, kInscricoes);
}

// Compares the code exactly, so it must come trimmed and in upper case. Returns null for an
// unknown unit; otherwise the pointer leads into LinhasUF itself and would not survive the list
// growing.
TLinhaUF *TfrmIdentificacao::linhaUF(const QString &pUF)
{
    for (TLinhaUF &r : LinhasUF)
        if (r.uf == pUF)
            return &r;
    return nullptr;
}

// The form counts as being edited when the identification row is. The accountant's state is tested
// apart, because its row is posted, cancelled or deleted before the identification's and the two
// can differ for a while.
bool TfrmIdentificacao::editando() const { return identEmEdicao(m_ident.cds); }
bool TfrmIdentificacao::contadorEditando() const { return m_cont.cds.Active() && identEmEdicao(m_cont.cds); }

// Without an application context the period counts as not blocked.
bool TfrmIdentificacao::bloqueado() const
{
    const TContextoAplicacao *ctx = m_dm.ContextoAplicacao();
    return ctx && ctx->DadosMovimento().MovimentoBloqueado;
}

// Reads the three datasets again for the open period, then refreshes what depends on them: postal
// codes, both municipality lists and the other-state blocks. Each chain is closed before its
// parameter changes, so that the next Open runs the select with the new period.
void TfrmIdentificacao::reabre()
{
    // While this is set, dtsContabilistaStateChange and edtContUFExit return at once. Closing and
    // opening the datasets would otherwise trigger them halfway through, when one dataset already
    // holds the new period and another is still closed or old.
    m_carregando = true;
    const FbValue m(m_dm.MovimentoAberto());
    for (TTrioDataSet *t : {&m_ident, &m_cont, &m_insc}) {
        t->cds.Close();
        t->sqlds.Close();
        t->cds.ParamByName(QStringLiteral("M")).setValue(m);
        t->cds.Open();
    }
    m_carregando = false;
    mostraCEPs();
    if (!m_ident.cds.IsEmpty())
        filtraMunicipiosPorUF(m_ident.cds.FieldByName(QStringLiteral("T101_UF")).AsString().trimmed());
    if (!m_cont.cds.IsEmpty())
        filtraMunicipiosContadorPorUF(m_cont.cds.FieldByName(QStringLiteral("T108_UF")).AsString().trimmed());
    carregaInscricoesSubstitutas();
}

// The setup below runs at the first show only. The mark is a dynamic property: while it has not
// been set, property() gives an invalid value that reads as false. Later shows run just the base
// class, so the rows are not read again and an edit in progress is kept.
void TfrmIdentificacao::showEvent(QShowEvent *e)
{
    const bool primeira = !property("mostrado").toBool();
    TFrmGenFormManEditOBS::showEvent(e);
    if (!primeira)
        return;
    // Set before the setup starts, so that a show event arriving during it does not run the setup
    // twice.
    setProperty("mostrado", true);
    // 1: the lists.
    if (m_combos) {
        if (TMemData *l = m_combos->Lista(QStringLiteral("mdtUF")))
            cmbUF->setLista(l, QStringLiteral("CODIGOALFA"), QStringLiteral("DESCRICAO"));
        if (TMemData *l = m_combos->Lista(QStringLiteral("mdtUF1")))
            cmbContUF->setLista(l, QStringLiteral("CODIGOALFA"), QStringLiteral("DESCRICAO"));
        // The country by its name, as the register shows it.
        ligaLookups(*m_combos, {{QStringLiteral("T101_PAIS"), QStringLiteral("mdtPais"), QStringLiteral("CODIGONUMERICO"),
                                 QStringLiteral("DESCRICAO"), &DtsGenerico, {}, {}, {}, false}});
    }
    // Comes after the UF lists are in their combos and before a page is chosen, so the first page
    // shown already has its rows.
    reabre();
    // The search reads the identification by the form's captions, not the record's every field.
    colunasPesquisa({{QStringLiteral("T101_NOME_EMPR"), QStringLiteral("Nome Empresarial"), {}},
                     {QStringLiteral("T101_FANTASIA"), QStringLiteral("Fantasia"), {}},
                     {QStringLiteral("T101_CNPJ"), QStringLiteral("CNPJ"), {}},
                     {QStringLiteral("T101_CPF"), QStringLiteral("CPF"), {}},
                     {QStringLiteral("T101_IE"), QStringLiteral("Insc. Estadual"), {}},
                     {QStringLiteral("T101_IM"), QStringLiteral("Insc. Municipal"), {}},
                     {QStringLiteral("T101_NIRE"), QStringLiteral("NIRE"), {}},
                     {QStringLiteral("T101_SUFRAMA"), QStringLiteral("SUFRAMA"), {}},
                     {QStringLiteral("T101_PAIS"), QStringLiteral("País"), {}},
                     {QStringLiteral("T101_UF"), QStringLiteral("UF"), {}},
                     {QStringLiteral("T101_COD_MUN"), QStringLiteral("Município"), {}},
                     {QStringLiteral("T101_END"), QStringLiteral("Endereço"), {}},
                     {QStringLiteral("T101_NUM"), QStringLiteral("Número"), {}},
                     {QStringLiteral("T101_COMPL"), QStringLiteral("Complemento"), {}},
                     {QStringLiteral("T101_BAIRRO"), QStringLiteral("Bairro"), {}},
                     {QStringLiteral("T101_CEP"), QStringLiteral("CEP"), {}},
                     {QStringLiteral("T101_CEP_CP"), QStringLiteral("CEP Caixa Postal"), {}},
                     {QStringLiteral("T101_CP"), QStringLiteral("Caixa Postal"), {}},
                     {QStringLiteral("T101_FONE"), QStringLiteral("Telefone"), {}},
                     {QStringLiteral("T101_FAX"), QStringLiteral("Fax"), {}},
                     {QStringLiteral("T101_NOME_RESP"), QStringLiteral("Nome do Responsável"), {}},
                     {QStringLiteral("T101_CPF_RESP"), QStringLiteral("CPF do Responsável"), {}},
                     {QStringLiteral("T101_COD_ASSIN"), QStringLiteral("Código do Assinante (Função)"), {}},
                     {QStringLiteral("T101_EMAIL"), QStringLiteral("E-mail"), {}}});
    // 2: no "Novo" and no "Excluir".
    flgNovo = flgExcluir = false;
    // The buttons are switched off here for the first display; dtsGenericoStateChange repeats it
    // after every state change, once the base class has set the buttons its own way.
    NavItemNovo->setEnabled(false);
    NavItemExcluir->setEnabled(false);
    ReabreCdsMovimento(0);
    // 3
    if (Itens.TshFilhos)
        PgcPage->setTabVisible(PgcPage->indexOf(Itens.TshFilhos), false);
    for (QWidget *p : PaginasOcultas)
        PgcPage->setTabVisible(PgcPage->indexOf(p), false);
    if (Edicao.TshErrosValidacao) {
        // Moves the validation errors to the last position, then hides the tab. The index is
        // looked up again for the second call because the move has changed it.
        PgcPage->tabBar()->moveTab(PgcPage->indexOf(Edicao.TshErrosValidacao), PgcPage->count() - 1);
        PgcPage->setTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao), false);
    }
    PgcPage->setTabVisible(PgcPage->indexOf(TshContabilista), true);
    if (TConfigForm *cfg = Configuracoes())
        aplicaCodigoMenu(int(cfg->IDFormularioAux));
    // 4
    edtContCEP->setMaxLength(edtCEP->maxLength());
    // By now the identification's editors have the limits set in criaPaginas, so the accountant
    // gets 8 characters for each postal code and 5 for the post-office box.
    edtContCEP_CP->setMaxLength(edtCEP_CP->maxLength());
    edtContCP->setMaxLength(edtCP->maxLength());
    edtCPF->setEnabled(false);
    // 6
    habilitaImportacao();
    // The group with the blocks is disabled but the page around it is not, so the scroll area
    // still works while nothing in it can be changed.
    grpInscricoes->setEnabled(false);
    TshInscricoes->setEnabled(true);
}

// Codes 221, 223 and 224 open their own page; every other value, 0 and 222 included, opens the
// registration data.
void TfrmIdentificacao::aplicaCodigoMenu(int pCodigo)
{
    switch (pCodigo) {
    case 221: PgcPage->setCurrentWidget(TshInscricoes); break;
    case 223: PgcPage->setCurrentWidget(TshResponsavel); break;
    case 224: PgcPage->setCurrentWidget(TshContabilista); break;
    default: PgcPage->setCurrentWidget(TshDados); break;
    }
}

// Both actions are off while the identification is being edited. A blocked period stops only the
// import; the export stays available. The state is worked out afresh at each call, so this has to
// be called after anything that changes it, as the action handlers do at their end.
void TfrmIdentificacao::habilitaImportacao()
{
    NavItemImportDadosContrib->setEnabled(!editando() && !bloqueado());
    NavItemExportParaContrib->setEnabled(!editando());
}

// Fills the role combo of the tab being entered. Each list view is made at the first visit and
// kept in a member for later ones; without lookup lists, or when no view can be had, the combo
// stays as it was.
void TfrmIdentificacao::PgcPageChange()
{
    // Each tab's functions on its own view of the list: every one but the accountant's, his only.
    if (m_combos) {
        const auto vista = [this](std::unique_ptr<TMemData> &v) {
            if (!v)
                v = m_combos->VistaPropria(QStringLiteral("mdtDescricao_Funcao"));
            return v.get();
        };
        if (PgcPage->currentWidget() == TshResponsavel) {
            if (TMemData *l = vista(m_funcoes)) {
                // The two tabs split one list by code 900: here it is taken out, and for the
                // accountant below it is the only one kept. Filtering one shared view would empty
                // or change the other tab's choices, so each tab has its own.
                m_combos->RetirarCodigoMDataSet(*l, QStringLiteral("CODIGONUMERICO"), QStringLiteral("900"));
                cmbCOD_ASSIN->setLista(l, QStringLiteral("CODIGONUMERICO"), QStringLiteral("DESCRICAO"));
            }
        } else if (PgcPage->currentWidget() == TshContabilista) {
            if (TMemData *l = vista(m_funcoesContador)) {
                m_combos->FiltrarCodigoMDataSet(*l, QStringLiteral("CODIGONUMERICO"), QStringLiteral("900"));
                cmbContCOD_ASSIN->setLista(l, QStringLiteral("CODIGONUMERICO"), QStringLiteral("DESCRICAO"));
            }
        }
    }
    // Coming back to this page during an edit locks the key fields again.
    if (PgcPage->currentWidget() == TshDados && editando())
        desabilitaCamposChaves();
}

// Narrows the municipality combo to one unit. The view is created at the first call and reused,
// each call replacing the filter, and the list is then handed to the combo again. It is separate
// from the accountant's view, so the two combos can show different states at once.
void TfrmIdentificacao::filtraMunicipiosPorUF(const QString &pUF)
{
    if (!m_combos)
        return;
    if (!m_municipios)
        m_municipios = m_combos->VistaPropria(QStringLiteral("mdtMunicipio"));
    if (TMemData *l = m_municipios.get()) {
        m_combos->FiltrarCodigoMDataSet(*l, QStringLiteral("UF"), pUF);
        cmbCOD_MUN->setLista(l, QStringLiteral("CODMUNICIPIO"), QStringLiteral("DESCRICAO"));
    }
}

// An empty unit changes nothing, unlike in filtraMunicipiosPorUF, which passes it on to the
// filter. After "SP" and then an empty unit, the accountant's combo still lists the municipalities
// of SP.
void TfrmIdentificacao::filtraMunicipiosContadorPorUF(const QString &pUF)
{
    if (!m_combos || pUF.isEmpty())
        return;
    if (!m_municipiosContador)
        m_municipiosContador = m_combos->VistaPropria(QStringLiteral("mdtMunicipio1"));
    if (TMemData *l = m_municipiosContador.get()) {
        m_combos->FiltrarCodigoMDataSet(*l, QStringLiteral("UF"), pUF);
        cmbContCOD_MUN->setLista(l, QStringLiteral("CODMUNICIPIO"), QStringLiteral("DESCRICAO"));
    }
}

// Hides the block of the taxpayer's own unit, since the page is about the other ones. With no
// identification row the own unit is empty, matches no block, and all of them are visible.
void TfrmIdentificacao::ocultaUFPropria()
{
    const QString propria = m_ident.cds.Active() && !m_ident.cds.IsEmpty()
                                ? m_ident.cds.FieldByName(QStringLiteral("T101_UF")).AsString().trimmed().toUpper()
                                : QString();
    for (TLinhaUF &r : LinhasUF) {
        r.grp->setVisible(r.uf != propria);
        r.grp->setEnabled(false);
    }
}

// Matches the stored rows to the blocks, searching the whole dataset once per unit. The own unit
// has to be hidden first, because the loop goes by that. The dataset's cursor is left wherever the
// last search ended.
void TfrmIdentificacao::carregaInscricoesSubstitutas()
{
    ocultaUFPropria();
    for (TLinhaUF &r : LinhasUF) {
        // isHidden tells whether the block itself was hidden. isVisible would not do: it is also
        // false for every block while the page or the form is not on screen, and then nothing
        // would be loaded.
        if (r.grp->isHidden()) {
            r.chk->setChecked(false);
            r.dbEdt->clear();
            continue;
        }
        QString ie;
        bool achou = false;
        if (m_insc.cds.Active())
            for (m_insc.cds.First(); !m_insc.cds.Eof(); m_insc.cds.Next())
                if (m_insc.cds.FieldByName(QStringLiteral("T121_UF")).AsString().trimmed().toUpper() == r.uf) {
                    achou = true;
                    ie = m_insc.cds.FieldByName(QStringLiteral("T121_IE_ST")).AsString().trimmed();
                    break;
                }
        // The check box follows the existence of a row, not its number: a row with a blank
        // inscription gives a checked box beside an empty editor.
        r.chk->setChecked(achou);
        r.dbEdt->setText(ie);
    }
}

// Called after the form has entered edit, so that it has the last word over whatever enabled the
// editors. The casts only give the list a common type.
void TfrmIdentificacao::desabilitaCamposChaves()
{
    for (QWidget *w : {static_cast<QWidget *>(edtCNPJ), static_cast<QWidget *>(edtPAIS), static_cast<QWidget *>(edtIE)})
        w->setEnabled(false);
}

// Copies the four postal codes from the fields to their editors. Null, a closed dataset and an
// empty one all show as blank. setText does not emit editingFinished, so showing a value does not
// store it back through gravaCEPs.
void TfrmIdentificacao::mostraCEPs()
{
    const auto mostra = [](QLineEdit *e, const TDataSet &ds, const char *campo) {
        const TField *f = ds.Active() && !ds.IsEmpty() ? ds.FindField(QLatin1String(campo)) : nullptr;
        // A row still being inserted may not count in IsEmpty; its field is read all the same, so
        // that the values of a row under insertion are shown too.
        if (ds.Active() && identEmEdicao(ds) && !f)
            f = ds.FindField(QLatin1String(campo));
        e->setText(f && !f->IsNull() ? f->AsString() : QString());
    };
    mostra(edtCEP, m_ident.cds, "T101_CEP");
    mostra(edtCEP_CP, m_ident.cds, "T101_CEP_CP");
    mostra(edtContCEP, m_cont.cds, "T108_CEP");
    mostra(edtContCEP_CP, m_cont.cds, "T108_CEP_CP");
}

// Stores the editors' texts as whole numbers: "80010000" becomes 80010000, while an empty text or
// one that does not parse, such as "8001-000", sets the field to null. Each dataset is written
// only if it is itself in edit, and the accountant's codes need the identification in edit as
// well.
void TfrmIdentificacao::gravaCEPs()
{
    const auto grava = [](QLineEdit *e, TDataSet &ds, const char *campo) {
        if (!ds.Active() || !identEmEdicao(ds))
            return;
        TField &f = ds.FieldByName(QLatin1String(campo));
        const QString t = e->text().trimmed();
        bool ok = false;
        const qint64 n = t.toLongLong(&ok);
        if (t.isEmpty() || !ok)
            f.Clear();
        else
            f.setValue(FbValue(n));
    };
    if (!editando())
        return;
    grava(edtCEP, m_ident.cds, "T101_CEP");
    grava(edtCEP_CP, m_ident.cds, "T101_CEP_CP");
    grava(edtContCEP, m_cont.cds, "T108_CEP");
    grava(edtContCEP_CP, m_cont.cds, "T108_CEP_CP");
}

// Removes the spaces, so "35 2 123" becomes "352123". The editor and the field are cleaned
// separately, as the field may already hold the text with its blanks. A null field is left alone;
// otherwise passing through the empty editor would turn null into an empty string.
void TfrmIdentificacao::edtNIREExit()
{
    QString t = edtNIRE->text();
    t.remove(QLatin1Char(' '));
    edtNIRE->setText(t);
    if (editando()) {
        TField &f = m_ident.cds.FieldByName(QStringLiteral("T101_NIRE"));
        QString v = f.AsString();
        v.remove(QLatin1Char(' '));
        if (!f.IsNull())
            f.setAsString(v);
    }
}

// Runs when the accountant's UF combo changes: narrows the municipality list, and clears the
// stored municipality if the unit is a different one.
void TfrmIdentificacao::edtContUFExit()
{
    if (m_carregando || !m_cont.cds.Active())
        return;
    const QString uf = m_cont.cds.IsEmpty() && !contadorEditando() ? QString()
                                                                   : m_cont.cds.FieldByName(QStringLiteral("T108_UF")).AsString().trimmed();
    if (!uf.isEmpty())
        filtraMunicipiosContadorPorUF(uf);
    // UFAnt holds the unit from when the edit began or from the last change. With "PR" remembered,
    // choosing "SP" clears the municipality and remembers "SP"; choosing "SP" once more keeps the
    // municipality picked since.
    if (contadorEditando() && uf != UFAnt) {
        m_cont.cds.FieldByName(QStringLiteral("T108_COD_MUN")).Clear();
        UFAnt = uf;
    }
}

// On entering edit, remembers the accountant's unit as the starting point for the comparison in
// edtContUFExit. In every state it filters both municipality lists again by the units stored in
// the rows.
void TfrmIdentificacao::dtsContabilistaStateChange()
{
    if (m_carregando || !m_cont.cds.Active())
        return;
    if (contadorEditando())
        UFAnt = m_cont.cds.FieldByName(QStringLiteral("T108_UF")).AsString().trimmed();
    if (!m_ident.cds.IsEmpty())
        filtraMunicipiosPorUF(m_ident.cds.FieldByName(QStringLiteral("T101_UF")).AsString().trimmed());
    if (contadorEditando() || !m_cont.cds.IsEmpty())
        filtraMunicipiosContadorPorUF(m_cont.cds.FieldByName(QStringLiteral("T108_UF")).AsString().trimmed());
}

void TfrmIdentificacao::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    // The two actions exist only once criaPaginas has run; a state change raised earlier, while
    // the constructor links the dataset, has to pass over them.
    if (NavItemImportDadosContrib)
        habilitaImportacao();
    // "Novo" and "Excluir" stay off in every state.
    NavItemNovo->setEnabled(false);
    NavItemExcluir->setEnabled(false);
}

// Fills a new identification row with its key and defaults. The period's dates are copied from the
// period dataset, which is reopened first; when that has no row the two dates stay unset.
void TfrmIdentificacao::cdsGenericoNewRecord(TDataSet &DataSet)
{
    ReabreCdsMovimento(0);
    TClientDataSet &mov = m_dm.cdsMovimento;
    const auto f = [&DataSet](const char *n) -> TField & { return DataSet.FieldByName(QLatin1String(n)); };
    f("T000_MOVIMENTO").setAsInteger(m_dm.MovimentoAberto());
    f("T001_SEQUENCIAL").setAsInteger(1);
    f("T101_LFPD").setAsString(QStringLiteral("LFPD"));
    if (mov.Active() && !mov.IsEmpty()) {
        f("T101_DT_INI").setValue(mov.FieldByName(QStringLiteral("DATA_INICIAL")).Value());
        f("T101_DT_FIN").setValue(mov.FieldByName(QStringLiteral("DATA_FINAL")).Value());
    }
    f("T101_COD_VER").setAsInteger(1);
    f("T101_COD_FIN").setAsInteger(1);
    f("T101_PAIS").setAsString(QStringLiteral("Brasil"));
    // These indicators start as null, leaving them unanswered instead of guessing a value. They
    // are looked up with FindField and skipped when the column does not exist.
    for (const char *n : {"T101_IND_ISS", "T101_IND_IPI", "T101_IND_ICMS", "T101_IND_EC"})
        if (TField *c = DataSet.FindField(QLatin1String(n)))
            c->Clear();
    f("T101_IND_ARQ").setAsString(QStringLiteral("1"));
    f("T101_TXT_RS").setAsString(kTextoRS);
    f("T101_TXT_SN").setAsString(kTextoSN);
}

// Returns to the page the user was on before an action of the base class, which may have switched
// it. Only the responsible person's and the accountant's pages are restored; from any other, such
// as the inscriptions, the form goes to the registration data.
void TfrmIdentificacao::voltaPagina(QWidget *pPagina)
{
    PgcPage->setCurrentWidget(pPagina == TshResponsavel || pPagina == TshContabilista ? pPagina : TshDados);
}

// Puts the identification and its accountant in edit together. The current page is noted first,
// because the steps in between may change it.
void TfrmIdentificacao::NavItemAlterarClick()
{
    QWidget *pagina = PgcPage->currentWidget();
    if (VerificaMovimentoBloqueado())
        return;
    // With no identification row there is nothing to edit and "Novo" is off, so this action also
    // creates the row; cdsGenericoNewRecord fills it. Search mode has to be left before the
    // append.
    if (m_ident.cds.IsEmpty()) {
        if (EmPesquisa)
            saiDaPesquisa();
        m_ident.cds.Append();
    } else {
        TFrmGenFormManEditOBS::NavItemAlterarClick();
    }
    // The base class may not have entered edit. The accountant must then stay as it is, or it
    // would be in edit alone.
    if (!editando())
        return;
    // A period without an accountant gets a blank row to type into. If it is still blank at
    // confirmation, NavItemConfirmarClick cancels it, so no empty accountant is saved.
    if (m_cont.cds.IsEmpty())
        m_cont.cds.Append();
    else
        m_cont.cds.Edit();
    UFAnt = m_cont.cds.FieldByName(QStringLiteral("T108_UF")).AsString().trimmed();
    voltaPagina(pagina);
    desabilitaCamposChaves();
    // The taxpayer's unit cannot be changed here, while the accountant's can.
    cmbUF->setEnabled(false);
    cmbContUF->setEnabled(true);
    edtCPF->setEnabled(false);
    habilitaImportacao();
}

// Tells whether the accountant row holds anything worth saving. The period and sequence are left
// out of the test, since a new row always has them and would never look blank. It is also false
// when the row is not in edit, and the confirmation then deletes an existing accountant, so the
// accountant must be in edit whenever the identification is.
bool TfrmIdentificacao::contadorFoiPreenchido()
{
    if (!contadorEditando())
        return false;
    TDataSet &k = m_cont.cds;
    // A blank unit becomes null, so that spaces are not saved as a unit.
    TField &uf = k.FieldByName(QStringLiteral("T108_UF"));
    if (!uf.IsNull() && uf.AsString().trimmed().isEmpty())
        uf.Clear();
    // In these columns any value other than null counts, even 0. In the text columns below, a
    // value made only of spaces counts as blank.
    for (const char *n : {"T108_COD_ASSIN", "T108_COD_MUN", "T108_CEP", "T108_CEP_CP", "T108_CP"})
        if (!k.FieldByName(QLatin1String(n)).IsNull())
            return true;
    for (const char *n : {"T108_NOME", "T108_CNPJ", "T108_CPF", "T108_CRC", "T108_UF", "T108_END", "T108_NUM", "T108_COMPL", "T108_BAIRRO",
                          "T108_FONE", "T108_FAX", "T108_EMAIL"})
        if (!k.FieldByName(QLatin1String(n)).AsString().trimmed().isEmpty())
            return true;
    return false;
}

// Saves in stages: pending texts go to the fields, the row is validated, the accountant is posted
// or removed, the identification is posted, and both go to the database together. Each failure
// leaves by its own return and brings the rows back to edit, so the user can correct and confirm
// again.
void TfrmIdentificacao::NavItemConfirmarClick()
{
    if (!editando())
        return;
    TClientDataSet &k = m_cont.cds;
    bool preenchido = false;
    try {
        // 1: what is still being typed.
        for (const char *n : {"T101_CNPJ", "T101_CPF"}) {
            TField &f = m_ident.cds.FieldByName(QLatin1String(n));
            if (!f.IsNull())
                f.setAsString(f.AsString().trimmed());
        }
        // A shortcut such as Alt+C confirms without the focus leaving the editor, so
        // editingFinished has not fired and the last text typed would be missed.
        gravaCEPs();
        edtNIREExit();
        // 2
        preenchido = contadorFoiPreenchido();
        // Checked before the accountant is touched: on refusal both rows are still in edit, with
        // nothing to undo.
        if (!ValidaRegistroEmEdicao())
            return;
        // 3: an accountant whose fields were all cleared is removed from the period.
        if (preenchido) {
            k.Post();
        } else {
            // Cancel comes first in both cases. A blank appended row vanishes with it and leaves
            // nothing to delete; an existing row that was emptied returns to its stored values and
            // is then deleted. The deletion reaches the database only with gravaDataSetsVetor
            // below.
            if (identEmEdicao(k))
                k.Cancel();
            if (!k.IsEmpty())
                k.Delete();
        }
    } catch (const TavirError &) {
        MessageBox(this, QStringLiteral("Ocorreu um erro em Contabilista. Confira os dados antes de salvar o registro"),
                   QStringLiteral("Erro em contabilista"), TIconeMensagem::Erro);
        // Drops the accountant's unsaved changes, then opens the row again, or a blank one if none
        // is left. The identification has not been posted yet and stays in edit with what was
        // typed.
        k.CancelUpdates();
        PgcPage->setCurrentWidget(TshContabilista);
        if (k.IsEmpty())
            k.Append();
        else
            k.Edit();
        return;
    }
    // 6: the identification row posted, then both saved in one transaction.
    if (!ConfirmaRegistro()) {
        // The accountant was already posted or deleted above while the identification was refused.
        // Reopening it, as a blank row if it was deleted, keeps the two in edit together for the
        // next attempt.
        if (!identEmEdicao(k))
            k.IsEmpty() ? k.Append() : k.Edit();
        return;
    }
    try {
        gravaDataSetsVetor(m_dm.sqlCon, {&m_ident.cds, &k}, false, QStringList());
    } catch (const TavirError &) {
        MessageBox(this, QStringLiteral("Ocorreu um erro em Contabilista. Confira os dados antes de salvar o registro"),
                   QStringLiteral("Erro em contabilista"), TIconeMensagem::Erro);
        // Nothing was written: the rows keep what was typed and go back to edit, the accountant on its page.
        try {
            // An error while reopening is dropped on purpose: the user has just been told of the
            // failed save, and the accountant's page is still shown afterwards.
            m_ident.cds.Edit();
            k.IsEmpty() ? k.Append() : k.Edit();
        } catch (const TavirError &) {
        }
        PgcPage->setCurrentWidget(TshContabilista);
        return;
    }
    restauraFiltros();
    // 7
    if (fManutencaoValida && BarraStatus())
        BarraStatus()(textoBarraStatus(m_dm, m_dm.MovimentoAberto()));
    habilitaImportacao();
}

// The accountant is cancelled before the base class cancels the identification. The postal codes
// are then shown again explicitly, because their unbound editors would keep the discarded text.
void TfrmIdentificacao::NavItemCancelarClick()
{
    QWidget *pagina = PgcPage->currentWidget();
    if (m_cont.cds.Active() && identEmEdicao(m_cont.cds))
        m_cont.cds.Cancel();
    TFrmGenFormManEditOBS::NavItemCancelarClick();
    mostraCEPs();
    voltaPagina(pagina);
    habilitaImportacao();
}

// The search columns set in showEvent all belong to the identification, so the accountant's tab is
// hidden meanwhile. Both ways out, selecting a record and returning, show it again.
void TfrmIdentificacao::NavItemPesquisarClick()
{
    TFrmGenFormManEditOBS::NavItemPesquisarClick();
    PgcPage->setTabVisible(PgcPage->indexOf(TshContabilista), false);
}

void TfrmIdentificacao::NavItemSelecionarClick()
{
    TFrmGenFormManEditOBS::NavItemSelecionarClick();
    PgcPage->setTabVisible(PgcPage->indexOf(TshContabilista), true);
}

void TfrmIdentificacao::NavItemRetornarClick()
{
    TFrmGenFormManEditOBS::NavItemRetornarClick();
    PgcPage->setTabVisible(PgcPage->indexOf(TshContabilista), true);
}

// Finds the record number and caption of a column for messages, choosing the layout table by the
// code inside the column name: T108_CRC leads to record 0100, a T106 column to 0020, and the rest
// go to the base class.
void TfrmIdentificacao::RecuperaDadosCampo(const QString &pNomeCampo, QString &pIdRegistro, QString &pDescricao)
{
    const auto doContexto = [&](const QString &registro, const QString &tabela) {
        pIdRegistro = registro;
        // Starts with the "not found" text, which stays if there is no context, no such table or
        // no such field. When the field is found, its short description is preferred and the full
        // one used only if the short one is empty.
        pDescricao = QStringLiteral("Campo ") + pNomeCampo + QStringLiteral(" não localizado no contexto");
        if (const TContextoZET *ctx = m_dm.Contexto()) {
            const TTabelas &ts = ctx->Tabelas();
            for (int i = 0; i < ts.Count(); ++i) {
                const TTabela *t = ts.getItem(i);
                if (t->Nome.compare(tabela, Qt::CaseInsensitive) != 0)
                    continue;
                if (const TCampoZET *c = t->getCampoByName(pNomeCampo))
                    pDescricao = c->DescricaoResumida.isEmpty() ? c->Descricao : c->DescricaoResumida;
            }
        }
    };
    if (pNomeCampo.contains(QLatin1String("T108")))
        doContexto(QStringLiteral("0100"), QStringLiteral("Contabilista"));
    else if (pNomeCampo.contains(QLatin1String("T106")))
        doContexto(QStringLiteral("0020"), QStringLiteral("EscrituracaoCentralizada"));
    else
        TFrmGenFormManEditOBS::RecuperaDadosCampo(pNomeCampo, pIdRegistro, pDescricao);
}

// Keeps the result of the last check, which NavItemConfirmarClick reads at its end to decide
// whether to refresh the status bar.
bool TfrmIdentificacao::ValidaRegistroEmEdicao()
{
    fManutencaoValida = TFrmGenFormManEditOBS::ValidaRegistroEmEdicao();
    return fManutencaoValida;
}

// Works only while the identification is in edit and the accountant is not, so it cannot start an
// edit by itself. The event is not consumed: the base class still gets it, and the editor handles
// the double click as usual.
bool TfrmIdentificacao::eventFilter(QObject *o, QEvent *e)
{
    // A double click on the accountant's name puts the accountant row in edit.
    if (o == edtContNOME && e->type() == QEvent::MouseButtonDblClick && m_cont.cds.Active() && !contadorEditando() && editando()) {
        m_cont.cds.IsEmpty() ? m_cont.cds.Append() : m_cont.cds.Edit();
    }
    return TFrmGenFormManEditOBS::eventFilter(o, e);
}

// Handles Alt with A, C and L as edit, confirm and cancel, each only in the state where it makes
// sense. Alt must be the only modifier, so Ctrl+Alt+A goes to the base class. The handled keys are
// swallowed even when they do nothing, which keeps the base class from acting on them.
void TfrmIdentificacao::keyPressEvent(QKeyEvent *e)
{
    if (e->modifiers() == Qt::AltModifier) {
        switch (e->key()) {
        case Qt::Key_A:
            if (!editando())
                NavItemAlterarClick();
            return;
        case Qt::Key_C:
            if (editando())
                NavItemConfirmarClick();
            return;
        case Qt::Key_L:
            if (editando())
                NavItemCancelarClick();
            return;
        // Swallowed without any action.
        case Qt::Key_T: return;
        default: break;
        }
    }
    TFrmGenFormManEditOBS::keyPressEvent(e);
}

} // namespace tavir
