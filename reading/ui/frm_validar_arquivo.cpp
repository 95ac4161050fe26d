/*
 * Lets the user choose a text file, shows the identification read from it and then imports or only
 * validates it, the mode following the form's configuration. Choosing a file runs
 * edtArquivoChange, which reads the header, settles the taxpayer's profile and enables the action.
 * The action repeats that reading, checks its preconditions, locks the form and hands the work to
 * TImportacaoArquivo through a set of callbacks. Those callbacks pump window events during the
 * run, so fEmExecucao guards the handlers that must not run meanwhile. The outcome in fResultado
 * decides between the critique tab, a message, an offer of transmission and closing the form.
 */
#include "reading/ui/frm_validar_arquivo.h"

#include "platform/ui/aviso_fechar.h"

#include "reading/ui/painel_criticas.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/framework/colecao_forms.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/framework/frm_configuracao_ambiente.h"
#include "generation/formata_nome_capsula.h"
#include "media/arquivo_gerado.h"
#include "periods/matriz_obrigatoriedade.h"
#include "periods/perfis_contribuinte.h"
#include "platform/errors/errors.h"
#include "platform/processes/sinal_encerramento.h"
#include "platform/ui/dialogo_check.h"
#include "platform/ui/dialogos.h"
#include "rules/criticas_zet.h"
#include "util/ini_file.h"

#include <QScopeGuard>
#include <QScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QTableView>
#include <QTabWidget>
#include <QTextEdit>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <limits>

namespace tavir {

namespace {

// Shown for a file whose extension is not TXT, both when it is chosen and when the run is started.
const QString kMidiaInvalida = QStringLiteral("Mídia inválida para este processamento");
// Shown when contexto.rgv is not in the rules folder; that one file stands for the presence of the
// whole set.
const QString kRegrasAusentes = QStringLiteral("Os arquivos de validação XML não estão no diretório informado");
// The profile elements of the reply document, in their order.
constexpr const char *kPerfis[] = {"ICMSMais", "ICMSMenos", "SN", "ISS", "BF_ICMS", "RIDF", "LMC", "RV", "RUDF", "RI", "EXTRATO"};

// Judges by the text after the last dot, in either case: "a.b.txt" passes and "a.txt.zip" does
// not. The content is not looked at.
bool extensaoTxt(const QString &pArquivo) { return QFileInfo(pArquivo).suffix().toUpper() == QLatin1String("TXT"); }

// Pumps the window's events so that it repaints and takes input during a run.
void bombeia()
{
    // Input handled here can reach the form's own slots in the middle of a run, which is why they
    // test fEmExecucao first.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// The box layout that holds the widget, searched from the form's layout down.
QBoxLayout *layoutDe(QLayout *pLayout, QWidget *pWidget)
{
    // The recursion ends here for items that are plain widgets or spacers, whose layout() is null.
    if (!pLayout)
        return nullptr;
    // indexOf sees direct items only, so deeper ones are found by the recursion below. A widget
    // held by a layout that is not a box gives null, and the caller then skips its insertion.
    if (pLayout->indexOf(pWidget) >= 0)
        return qobject_cast<QBoxLayout *>(pLayout);
    for (int i = 0; i < pLayout->count(); ++i)
        if (QBoxLayout *l = layoutDe(pLayout->itemAt(i)->layout(), pWidget))
            return l;
    return nullptr;
}

} // namespace

// --- construction ------------------------------------------------------------------------------------

TFrmValidarArquivo::TFrmValidarArquivo(QWidget *pPai) : TFrmGenFormManEdit(pPai)
{
    setObjectName(QStringLiteral("FrmValidarArquivo"));
    setWindowTitle(QStringLiteral("Validar arquivo"));

    auto *dados = new QVBoxLayout(TshDados);
    grbArquivo = new QGroupBox(QStringLiteral("Arquivo a ser importado"), TshDados);
    grbArquivo->setObjectName(QStringLiteral("grbArquivo"));
    auto *la = new QFormLayout(grbArquivo);
    const auto edit = [](QWidget *pai, const char *nome, bool somenteLeitura) {
        auto *e = new QLineEdit(pai);
        e->setObjectName(QLatin1String(nome));
        e->setReadOnly(somenteLeitura);
        return e;
    };
    edtArquivo = edit(grbArquivo, "edtArquivo", false);
    // Double clicks on the edit reach eventFilter through this; QLineEdit has no signal for them.
    edtArquivo->installEventFilter(this);
    auto *linhaArquivo = new QHBoxLayout;
    linhaArquivo->addWidget(edtArquivo, 1);
    auto *btnArquivo = new QToolButton(grbArquivo);
    btnArquivo->setText(QStringLiteral("..."));
    connect(btnArquivo, &QToolButton::clicked, this, &TFrmValidarArquivo::edtArquivoDblClick);
    linhaArquivo->addWidget(btnArquivo);
    la->addRow(QStringLiteral("Arquivo"), linhaArquivo);
    edtDiretorioXML = edit(grbArquivo, "edtDiretorioXML", false);
    la->addRow(QStringLiteral("Regras de validação"), edtDiretorioXML);
    // A name typed and left: read once per name (leaving the edit again changes nothing).
    connect(edtArquivo, &QLineEdit::editingFinished, this, [this] {
        if (edtArquivo->text().trimmed() != fNomeLido)
            edtArquivoChange(edtArquivo);
    });
    connect(edtDiretorioXML, &QLineEdit::editingFinished, this, &TFrmValidarArquivo::edtDiretorioXMLExit);
    dados->addWidget(grbArquivo);

    grbIdentificacao = new QGroupBox(QStringLiteral(" Informações de identificação "), TshDados);
    grbIdentificacao->setObjectName(QStringLiteral("grbIdentificacao"));
    auto *li = new QFormLayout(grbIdentificacao);
    LblCnpj = new QLabel(QStringLiteral("CNPJ/MF"), grbIdentificacao);
    LblCnpj->setObjectName(QStringLiteral("LblCnpj"));
    edtCNPJ = edit(grbIdentificacao, "edtCNPJ", true);
    li->addRow(LblCnpj, edtCNPJ);
    edtInscEstadual = edit(grbIdentificacao, "edtInscEstadual", true);
    li->addRow(QStringLiteral("Inscrição estadual"), edtInscEstadual);
    edtContib = edit(grbIdentificacao, "edtContib", true);
    li->addRow(QStringLiteral("Contribuinte"), edtContib);
    edtInscMun = edit(grbIdentificacao, "edtInscMun", true);
    li->addRow(QStringLiteral("Inscrição municipal"), edtInscMun);
    edtMuni = edit(grbIdentificacao, "edtMuni", true);
    li->addRow(QStringLiteral("Município"), edtMuni);
    edtUF = edit(grbIdentificacao, "edtUF", true);
    li->addRow(QStringLiteral("UF"), edtUF);
    edtDataIni = edit(grbIdentificacao, "edtDataIni", true);
    li->addRow(QStringLiteral("Data inicial"), edtDataIni);
    edtDataFim = edit(grbIdentificacao, "edtDataFim", true);
    li->addRow(QStringLiteral("Data final"), edtDataFim);
    // Used for the three combos filled in from the header of the file.
    const auto combo = [](QWidget *pai, const char *nome) {
        auto *c = new QComboBox(pai);
        c->setObjectName(QLatin1String(nome));
        // Set from the file only: the user chooses none of them.
        c->setEnabled(false);
        return c;
    };
    // Its items are fixed here, and leIdentificacao picks the first for a file it could read. The
    // other two combos get theirs from the shared lists in carregaCombos.
    cbConv = combo(grbIdentificacao, "cbConv");
    cbConv->addItems({QStringLiteral("LFPD VERSÃO 2.000"), QStringLiteral("ECF 01/01"), QStringLiteral("ICMS 69/02 E ALTERAÇÕES POSTERIORES")});
    li->addRow(QStringLiteral("Leiaute"), cbConv);
    cbOperacao = combo(grbIdentificacao, "cbOperacao");
    li->addRow(QStringLiteral("Conteúdo"), cbOperacao);
    cbArquivo = combo(grbIdentificacao, "cbArquivo");
    li->addRow(QStringLiteral("Finalidade"), cbArquivo);
    dados->addWidget(grbIdentificacao);

    grbObrigatoriedade = new QGroupBox(QStringLiteral(" Documentos"), TshDados);
    grbObrigatoriedade->setObjectName(QStringLiteral("grbObrigatoriedade"));
    auto *lo = new QVBoxLayout(grbObrigatoriedade);
    edtObrigatoriedade = new QComboBox(grbObrigatoriedade);
    edtObrigatoriedade->setObjectName(QStringLiteral("edtObrigatoriedade"));
    lo->addWidget(edtObrigatoriedade);
    // Stays hidden until a file has been identified and ValidarContribuinte has filled the combo.
    grbObrigatoriedade->hide();
    dados->addWidget(grbObrigatoriedade);

    GrpSituacao = new QGroupBox(QStringLiteral("Situação"), TshDados);
    GrpSituacao->setObjectName(QStringLiteral("GrpSituacao"));
    auto *ls = new QVBoxLayout(GrpSituacao);
    pbSituacao = new QProgressBar(GrpSituacao);
    pbSituacao->setObjectName(QStringLiteral("pbSituacao"));
    // Empty until a run starts: a range of zero would draw the busy bar.
    pbSituacao->setRange(0, 100);
    pbSituacao->setValue(0);
    lblProcessando = new QLabel(GrpSituacao);
    lblProcessando->setObjectName(QStringLiteral("lblProcessando"));
    ls->addWidget(pbSituacao);
    ls->addWidget(lblProcessando);
    auto *lt = new QHBoxLayout;
    edtTempoInicio = edit(GrpSituacao, "edtTempoInicio", true);
    edtTempoFim = edit(GrpSituacao, "edtTempoFim", true);
    edtTempoGasto = edit(GrpSituacao, "edtTempoGasto", true);
    lt->addWidget(new QLabel(QStringLiteral("Início"), GrpSituacao));
    lt->addWidget(edtTempoInicio);
    lt->addWidget(new QLabel(QStringLiteral("Fim"), GrpSituacao));
    lt->addWidget(edtTempoFim);
    lt->addWidget(new QLabel(QStringLiteral("Tempo gasto"), GrpSituacao));
    lt->addWidget(edtTempoGasto);
    ls->addLayout(lt);
    dados->addWidget(GrpSituacao);
    dados->addStretch(1);

    // The critique panel heads the critique tab.
    PainelCriticas = new TPainelCriticas(Edicao.TshErrosValidacao);
    PainelCriticas->setObjectName(QStringLiteral("PainelCriticas"));
    GrpCriticas = PainelCriticas->GrpCriticas;
    GrpCriticas->setTitle(QStringLiteral("Nenhum arquivo está aberto!"));
    // Position 0 with a stretch of 1 puts the panel on top and gives it the spare height. It
    // happens only if the tab's layout is a box layout.
    if (auto *l = qobject_cast<QBoxLayout *>(Edicao.TshErrosValidacao->layout()))
        l->insertWidget(0, PainelCriticas, 1);
    // The panel has its own grid and detail in place of the edit form's.
    Edicao.cxGridCriticas->hide();
    Edicao.memDetalhes->hide();

    // The action and the print item lead the navigation; the editing and search items have no
    // use here.
    GrpAcao = new QGroupBox(QStringLiteral("Ações"), this);
    GrpAcao->setObjectName(QStringLiteral("GrpAcao"));
    auto *lg = new QVBoxLayout(GrpAcao);
    // Builds an action and its button around a member function. Exceptions are turned into message
    // boxes here because Qt does not support one leaving a slot; NavItemValidarClick counts on
    // this when it rethrows a failed run.
    const auto item = [this, lg](const char *nome, const QString &texto, void (TFrmValidarArquivo::*h)()) {
        auto *a = new QAction(texto, this);
        a->setObjectName(QLatin1String(nome));
        connect(a, &QAction::triggered, this, [this, h] {
            try {
                (this->*h)();
            } catch (const TavirError &e) {
                MessageBox(this, e.message(), QStringLiteral("Erro"), TIconeMensagem::Erro);
            } catch (const std::exception &e) {
                MessageBox(this, QString::fromLocal8Bit(e.what()), QStringLiteral("Erro"), TIconeMensagem::Erro);
            }
        });
        auto *b = new QToolButton(GrpAcao);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(140);
        lg->addWidget(b);
        return a;
    };
    NavItemValidar = item("NavItemValidar", QStringLiteral("&Importar"), &TFrmValidarArquivo::NavItemValidarClick);
    // There is nothing to run until a file has been identified; preencheIdentificacao and
    // edtArquivoChange enable it.
    NavItemValidar->setEnabled(false);
    // Inserting at the index of GrpEdicao places the new group just before it, whatever nested
    // layout holds it.
    if (QBoxLayout *l = layoutDe(layout(), GrpEdicao))
        l->insertWidget(l->indexOf(GrpEdicao), GrpAcao);
    for (QToolButton *g : {GrpEdicao, GrpOrdemFiltro})
        if (g) {
            g->setChecked(false);
            g->hide();
        }
    for (QAction *a : {NavItemNovo, NavItemAlterar, NavItemExcluir, NavItemConfirmar, NavItemCancelar, NavItemRefresh, NavItemPesquisar,
                       NavItemSelecionar, NavItemRetornar, NavItemCopiarChave, NavItemExportarExcell, NavItemExportarCSV, NavPrimeiro,
                       NavAnterior, NavProximo, NavUltimo})
        a->setVisible(false);
    PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), false);
    PgcPage->setCurrentWidget(TshDados);
    // The action belongs to the file tab: its button goes with it (a tool button only greys out
    // for an action that is not visible).
    connect(PgcPage, &QTabWidget::currentChanged, this, [this](int) {
        const bool naAbaDoArquivo = PgcPage->currentWidget() == TshDados;
        NavItemValidar->setVisible(naAbaDoArquivo);
        // The buttons are found through the action itself, so a further button given the same
        // action would follow the tab as well.
        for (QObject *o : NavItemValidar->associatedObjects())
            if (auto *b = qobject_cast<QToolButton *>(o))
                b->setVisible(naAbaDoArquivo);
    });
}

// The body runs before the base classes destroy the child widgets, so the edits still exist here.
// A null signal and a null slot remove every connection from the edit to this form, the lambda
// included, since it was connected with the form as its context.
TFrmValidarArquivo::~TFrmValidarArquivo()
{
    // The edits lose the focus while the dialog goes: their handlers must not run on it then.
    QObject::disconnect(edtArquivo, nullptr, this, nullptr);
    QObject::disconnect(edtDiretorioXML, nullptr, this, nullptr);
}

// One reader serves all instances of the form and keeps its state between calls.
// ValidarContribuinte takes RegPerfil from this same object, so the header has to be read before
// the profile is asked for.
TLeitorIdentificacao &TFrmValidarArquivo::LeitorIdentificacao()
{
    static TLeitorIdentificacao leitor;
    return leitor;
}

// Returns a reference to the stored function, so a caller can replace where the setting comes
// from, for all instances at once. An empty function counts as false in ValidarContribuinte.
std::function<bool()> &TFrmValidarArquivo::IgnorarPerfilBaseLocal()
{
    static std::function<bool()> f = [] { return TfrmConfiguracaoAmbiente::IgnorarPerfilBaseLocal(); };
    return f;
}

// Replaceable in the same way as IgnorarPerfilBaseLocal; an empty function counts as an
// environment without a profile.
std::function<QString()> &TFrmValidarArquivo::PerfilAmbiente()
{
    static std::function<QString()> f = [] { return TfrmConfiguracaoAmbiente::PerfilContribuinte(); };
    return f;
}

// Form ID 16 is the validating mode. Any other ID, and a form without a configuration, means
// import.
bool TFrmValidarArquivo::ModoImportacao() const
{
    return !Configuracoes() || Configuracoes()->IDFormulario != 16;
}

// Called from the first show rather than from the constructor, because the mode depends on
// Configuracoes() and a missing configuration would count as import. fOperacao, set here, goes
// into the texts of the run and into the critique panel.
void TFrmValidarArquivo::defineModo()
{
    const bool importa = ModoImportacao();
    NavItemValidar->setText(importa ? QStringLiteral("&Importar") : QStringLiteral("&Validar"));
    fOperacao = importa ? QStringLiteral("Importação") : QStringLiteral("Validação");
    grbArquivo->setTitle(importa ? QStringLiteral("Arquivo a ser importado") : QStringLiteral("Arquivo a ser validado"));
    // When validating, the group keeps the title given in the constructor.
    if (importa)
        GrpAcao->setTitle(fOperacao);
    lblProcessando->setText(QStringLiteral("Progresso da ") + fOperacao.toLower());
    NavItemExportarExcell->setVisible(false);
    NavItemExportarCSV->setVisible(false);
    LimpaCampos();
    LimpaDadosGeracao();
    // From now on showEvent leaves the form alone, so hiding and showing it again does not wipe a
    // file already identified.
    fModoDefinido = true;
}

void TFrmValidarArquivo::showEvent(QShowEvent *e)
{
    TFrmGenFormManEdit::showEvent(e);
    if (fModoDefinido)
        return;
    // The configured rules folder is only a default: a text already in the edit stays, and a
    // folder that does not exist is not offered.
    if (TDM *d = dm(); d && edtDiretorioXML->text().isEmpty() && QDir(d->DiretorioRegras).exists())
        edtDiretorioXML->setText(d->DiretorioRegras);
    // Has to come before defineModo. A combo selects its first item when it is filled, and the
    // LimpaCampos call inside defineModo takes that selection away again.
    carregaCombos();
    defineModo();
    PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), false);
    PgcPage->setCurrentWidget(TshDados);
}

void TFrmValidarArquivo::closeEvent(QCloseEvent *e)
{
    // No window closes under a run.
    if (fEmExecucao) {
        e->ignore();
        return;
    }
    // Nothing beside the chosen file is touched: the form writes no scratch file there.
    TFrmGenFormManEdit::closeEvent(e);
}

// Escape ends a dialog through reject() and done() without a close event, so the check in
// closeEvent alone would not hold the form open during a run.
void TFrmValidarArquivo::done(int r)
{
    if (!fEmExecucao)
        TFrmGenFormManEdit::done(r);
}

bool TFrmValidarArquivo::eventFilter(QObject *o, QEvent *e)
{
    if (o == edtArquivo && e->type() == QEvent::MouseButtonDblClick) {
        edtArquivoDblClick();
        // Reporting the event as handled keeps the edit from also selecting the word under the
        // pointer.
        return true;
    }
    return TFrmGenFormManEdit::eventFilter(o, e);
}

// --- fields -------------------------------------------------------------------------------------------

void TFrmValidarArquivo::carregaCombos()
{
    // A second pass would append the same items again.
    if (fCombosCarregados)
        return;
    TConfigForm *cfg = Configuracoes();
    TDMCombos *combos = cfg && cfg->ColecaoForms() ? cfg->ColecaoForms()->DMFiltro() : nullptr;
    if (!combos)
        return;
    // Set only once the lists' source has been found, so a call made without a configuration does
    // not count as loaded.
    fCombosCarregados = true;
    const auto carrega = [combos](QComboBox *pCombo, const char *pLista, bool pSoOriginalESubstituto) {
        TMemData *lista = combos->Lista(QLatin1String(pLista));
        if (!lista || !lista->Active())
            return;
        // The list belongs to the shared filter module and the loop moves its cursor, so the
        // position is noted here and restored afterwards.
        const TBookmark marca = lista->GetBookmark();
        for (lista->First(); !lista->Eof(); lista->Next()) {
            const TField &codigo = lista->FieldByName(QStringLiteral("CODIGONUMERICO"));
            // For the finality combo only codes 0 and 1 pass; a null code or a 2 is skipped. A
            // file with another finality therefore finds no item in leIdentificacao and leaves the
            // combo blank.
            if (pSoOriginalESubstituto && (codigo.IsNull() || (codigo.AsInteger() != 0 && codigo.AsInteger() != 1)))
                continue;
            // An item with a null code is listed without data, so a search by number does not
            // select it.
            pCombo->addItem(lista->FieldByName(QStringLiteral("DESCRICAO")).AsString(), codigo.IsNull() ? QVariant() : QVariant(codigo.AsInteger()));
        }
        lista->GotoBookmark(marca);
    };
    carrega(cbArquivo, "mdtFinalidade", true);
    carrega(cbOperacao, "mdtConteudoArquivo", false);
}

// Empties what was shown of the previous file. The obligation combo loses its items too, whereas
// LimpaDadosGeracao only deselects them.
void TFrmValidarArquivo::LimpaCampos()
{
    for (QLineEdit *e : {edtCNPJ, edtInscEstadual, edtContib, edtInscMun, edtMuni, edtUF, edtDataIni, edtDataFim})
        e->clear();
    for (QComboBox *c : {cbConv, cbOperacao, cbArquivo})
        c->setCurrentIndex(-1);
    // A mask left on the edit would filter the next document number as it is set.
    edtCNPJ->setInputMask(QString());
    edtObrigatoriedade->clear();
    edtObrigatoriedade->setCurrentIndex(-1);
}

// Forgets the obligation taken from the file. While fObrigatoriedade is blank NavItemValidarClick
// does not start a run, and the next successful header read fills it again.
void TFrmValidarArquivo::LimpaDadosGeracao()
{
    edtObrigatoriedade->setCurrentIndex(-1);
    fObrigatoriedade.clear();
}

// Cuts year and month out of a dd/mm/yyyy text: "01/03/2024" gives "2024" + "03" = "202403". An
// empty date gives an empty period, as mid() past the end returns nothing.
QString TFrmValidarArquivo::PeriodoArquivo() const
{
    const QString d = edtDataIni->text();
    return d.mid(6, 4) + d.mid(3, 2);
}

void TFrmValidarArquivo::preencheIdentificacao(const TIdentificacaoArquivo &pIdent)
{
    // A non-empty fArquivo is what leIdentificacao reports as success. The run works on this path,
    // not on the text of the edit.
    fArquivo = pIdent.Arquivo;
    // Without a label in the header, the one already shown stays.
    if (!pIdent.RotuloDocumento.isEmpty())
        LblCnpj->setText(pIdent.RotuloDocumento);
    edtCNPJ->setText(pIdent.Documento);
    edtInscEstadual->setText(pIdent.InscEstadual);
    edtContib->setText(pIdent.Contribuinte);
    // The municipality by its code and name.
    TConfigForm *cfg = Configuracoes();
    TDMCombos *combos = cfg && cfg->ColecaoForms() ? cfg->ColecaoForms()->DMFiltro() : nullptr;
    // Without the shared lists the bare code is shown.
    edtMuni->setText(combos ? combos->CodigoComTexto(QStringLiteral("mdtMunicipio"), QStringLiteral("CODMUNICIPIO"), pIdent.Municipio,
                                                     QStringLiteral("DESCRICAO"))
                            : pIdent.Municipio);
    edtUF->setText(pIdent.UF);
    edtInscMun->setText(pIdent.InscMunicipal);
    edtDataIni->setText(pIdent.DataIni);
    edtDataFim->setText(pIdent.DataFim);
    // The dates are kept as dates beside the displayed texts, because the profile search and the
    // obligation query need real values.
    fDataIniPeriodo = pIdent.DataIniPeriodo;
    fDataFimPeriodo = pIdent.DataFimPeriodo;
    fObrigatoriedade = pIdent.Obrigatoriedade;
    fCodigoFinalidade = pIdent.CodigoFinalidade;
    edtObrigatoriedade->setEnabled(false);
    GrpCriticas->setTitle(QStringLiteral("Nenhum arquivo está aberto!"));
    // Provisional: edtArquivoChange sets the action again from the result of ValidarContribuinte.
    NavItemValidar->setEnabled(true);
}

bool TFrmValidarArquivo::leIdentificacao(bool pAltArq)
{
    // Cleared before the reading, so that a failure cannot pass off the previous file as the
    // current one.
    fArquivo.clear();
    LimpaCampos();
    try {
        const TIdentificacaoArquivo ident = LeitorIdentificacao().LeIdentificacaoArquivo(edtArquivo->text().trimmed());
        preencheIdentificacao(ident);
        // The combos take the items of the header's codes; a code the list lacks leaves none.
        const auto escolhe = [](QComboBox *pCombo, const QString &pCodigo) {
            // A blank or non-numeric code selects nothing, and so does a number missing from the
            // list, since findData then returns -1. For example " 1 " selects the item with code
            // 1, while "" and "x" select none.
            bool ok = false;
            const int codigo = pCodigo.trimmed().toInt(&ok);
            pCombo->setCurrentIndex(ok ? pCombo->findData(codigo) : -1);
        };
        cbConv->setCurrentIndex(0);
        // Without pAltArq the finality combo stays blank after LimpaCampos; the code itself is
        // still kept in fCodigoFinalidade. NavItemValidarClick tests the combo before it reads the
        // file in this way.
        if (pAltArq)
            escolhe(cbArquivo, ident.CodigoFinalidade);
        escolhe(cbOperacao, ident.CodigoConteudo);
    } catch (const TavirError &e) {
        edtArquivo->setFocus();
        MessageBox(this, e.message(), QStringLiteral("Erro"), TIconeMensagem::Erro);
        return false;
    }
    return !fArquivo.isEmpty();
}

// The box comes before the edit is cleared. Opening it takes the focus and can emit
// editingFinished, and the name still in the edit then equals fNomeLido, so the refused file is
// not read a second time. Only the file edit is emptied; other widgets just get the focus.
void TFrmValidarArquivo::erro(QWidget *pFoco, const QString &pTexto)
{
    MessageBox(this, pTexto, QStringLiteral("Erro"), TIconeMensagem::Erro);
    if (pFoco == edtArquivo)
        edtArquivo->clear();
    if (pFoco)
        pFoco->setFocus();
}

void TFrmValidarArquivo::edtArquivoChange(QObject *pSender)
{
    if (fEmExecucao)
        return;
    // Noted before any message can appear: a box takes the focus from the edit, and its
    // editingFinished handler would otherwise start the same reading again.
    fNomeLido = edtArquivo->text().trimmed();
    // A blank profile is what makes ValidarContribuinte search again; the one kept would belong to
    // the previous file.
    fPerfilContribuinte.clear();
    LimpaCampos();
    const QString nome = edtArquivo->text().trimmed();
    if (pSender == NavItemFechar)
        return;
    if (nome.isEmpty()) {
        NavItemValidar->setEnabled(false);
        return;
    }
    // A relative or missing path only disables the action, without a message; ValidacaoCaminhoArq
    // is the place that reports a file not found.
    if (!QFileInfo(nome).isAbsolute() || !QFileInfo::exists(nome)) {
        NavItemValidar->setEnabled(false);
        return;
    }
    // Must precede leIdentificacao, which stores the new file's obligation in the field cleared
    // here.
    LimpaDadosGeracao();
    if (!extensaoTxt(nome)) {
        erro(edtArquivo, kMidiaInvalida);
        NavItemValidar->setEnabled(false);
        return;
    }
    if (!leIdentificacao(true))
        return;
    // False only when the user cancels the profile message; a period without obligations still
    // gives true.
    const bool perfil = ValidarContribuinte();
    grbObrigatoriedade->show();
    // Has the last word on the action, which ValidarContribuinte disables during its search and
    // leaves that way.
    NavItemValidar->setEnabled(perfil);
}

// Second reading, made just before the run. Unlike edtArquivoChange it keeps the profile already
// found, so ValidarContribuinte skips the search and the user is not asked again. It also names a
// missing file in a message. An exception derived from std::exception ends in the same clearing
// and false as a refusal.
bool TFrmValidarArquivo::ValidacaoCaminhoArq(QObject *pSender, bool bAltArq)
{
    const QString nome = edtArquivo->text().trimmed();
    if (pSender == NavItemFechar || nome.isEmpty())
        return false;
    try {
        if (QFileInfo::exists(nome) && extensaoTxt(nome)) {
            if (!leIdentificacao(bAltArq))
                return false;
            const bool perfil = ValidarContribuinte();
            grbObrigatoriedade->show();
            return perfil;
        }
        if (QFileInfo::exists(nome))
            erro(edtArquivo, kMidiaInvalida);
        else
            erro(edtArquivo, QStringLiteral("Arquivo \"") + nome + QStringLiteral("\" não encontrado.\r\n Selecione um arquivo válido"));
    } catch (const std::exception &) {
    }
    LimpaDadosGeracao();
    return false;
}

void TFrmValidarArquivo::edtDiretorioXMLExit()
{
    // Only warns: the text stays as typed, and NavItemValidarClick repeats the check and refuses
    // the run.
    if (!QFileInfo::exists(QDir(edtDiretorioXML->text()).filePath(QStringLiteral("contexto.rgv"))))
        MessageBox(this, kRegrasAusentes, QStringLiteral("Erro"), TIconeMensagem::Erro);
}

void TFrmValidarArquivo::edtArquivoDblClick()
{
    if (fEmExecucao)
        return;
    const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Selecione um arquivo a ser validado"), edtArquivo->text(),
                                                   QStringLiteral("Arquivo texto (*.txt *.TXT);;Todos (*)"));
    // An empty name means the dialog was cancelled; the current file stays.
    if (f.isEmpty())
        return;
    edtArquivo->setText(QDir::toNativeSeparators(f));
    // Called directly because setText does not emit editingFinished. The name noted in there
    // prevents another reading when the edit loses the focus.
    edtArquivoChange(edtArquivo);
}

// --- the taxpayer's profile ------------------------------------------------------------------------------

QString TFrmValidarArquivo::documentoPerfil(const TRegPerfil &r)
{
    // Paired with kPerfis by position alone, so the two lists must have the same order and length.
    // A field added to one only would shift the values or read past the end of this array.
    const QString *valores[] = {&r.ICMSMais, &r.ICMSMenos, &r.SN, &r.ISS, &r.BF_ICMS, &r.RIDF, &r.LMC, &r.RV, &r.RUDF, &r.RI, &r.EXTRATO};
    QString xml;
    QXmlStreamWriter w(&xml);
    // The encoding is text only: the document is built in a QString and is read from one again.
    w.writeProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"ISO-8859-1\""));
    w.writeStartElement(QStringLiteral("retorno"));
    w.writeAttribute(QStringLiteral("versao"), QStringLiteral("1.00"));
    w.writeTextElement(QStringLiteral("cdretorno"), QStringLiteral("0"));
    w.writeTextElement(QStringLiteral("txretorno"), QStringLiteral("Ok"));
    w.writeStartElement(QStringLiteral("perfis"));
    for (size_t i = 0; i < std::size(kPerfis); ++i)
        w.writeTextElement(QLatin1String(kPerfis[i]), *valores[i]);
    w.writeEndElement();
    w.writeEndElement();
    return xml;
}

// Reads the document written by documentoPerfil, or one of the same shape. The flags in f are
// replaced only after the whole text has parsed and cdretorno was 0; otherwise the caller's values
// stand.
bool TFrmValidarArquivo::lePerfilDoDocumento(const QString &pXML, TFlagsPerfilArquivo &f)
{
    QXmlStreamReader r(pXML);
    QHash<QString, bool> valores;
    bool ok = false, emPerfis = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            // A reply without cdretorno leaves ok false and is refused like one with another code.
            if (r.name() == QLatin1String("cdretorno"))
                ok = r.readElementText().trimmed() == QLatin1String("0");
            else if (r.name() == QLatin1String("perfis"))
                emPerfis = true;
            else if (emPerfis)
                valores.insert(r.name().toString(), r.readElementText().trimmed().toUpper() == QLatin1String("S"));
        } else if (r.isEndElement() && r.name() == QLatin1String("perfis")) {
            // Elements after the closing tag are no longer taken for profile flags.
            emPerfis = false;
        }
    }
    if (r.hasError() || !ok)
        return false;
    // A flag missing from the document comes out false, as QHash::value gives the default for an
    // unknown key. The element names must match exactly, but the value may be "s" or "S".
    f = TFlagsPerfilArquivo{};
    f.IcmsMais = valores.value(QStringLiteral("ICMSMais"));
    f.IcmsMenos = valores.value(QStringLiteral("ICMSMenos"));
    f.SimplesNacional = valores.value(QStringLiteral("SN"));
    f.Iss = valores.value(QStringLiteral("ISS"));
    f.CodBfIcms = valores.value(QStringLiteral("BF_ICMS"));
    f.IndRidf = valores.value(QStringLiteral("RIDF"));
    f.IndLMC = valores.value(QStringLiteral("LMC"));
    f.IndRV = valores.value(QStringLiteral("RV"));
    f.IndRUDF = valores.value(QStringLiteral("RUDF"));
    f.IndRI = valores.value(QStringLiteral("RI"));
    f.Extrato = valores.value(QStringLiteral("EXTRATO"));
    // Four of the flags also become letters, in the fixed order f, g, h, i: ICMSMais and ISS set
    // to "S" give "fi". The others stay plain flags.
    if (f.IcmsMais)
        f.Letras += QLatin1Char('f');
    if (f.IcmsMenos)
        f.Letras += QLatin1Char('g');
    if (f.SimplesNacional)
        f.Letras += QLatin1Char('h');
    if (f.Iss)
        f.Letras += QLatin1Char('i');
    return true;
}

// The first profile that is not blank wins: the one found, then the environment's, then "h". With
// "fi" found and "g" in the environment the result is "fi", or "g" when the local one is to be
// ignored. The result is therefore never blank, which lets ValidarContribuinte take a filled
// profile as already settled.
QString TFrmValidarArquivo::perfilDoAmbiente(const QString &pPerfil, bool pIgnorarPerfilBaseLocal, const QString &pPerfilAmbiente)
{
    QString p = pIgnorarPerfilBaseLocal ? QString() : pPerfil;
    if (p.trimmed().isEmpty())
        p = pPerfilAmbiente;
    if (p.trimmed().isEmpty())
        p = QStringLiteral("h");
    return p;
}

int TFrmValidarArquivo::contribuinteDoArquivo() const
{
    TDM *d = dm();
    if (!d)
        return 0;
    trabalho::TComando c(d->sqlCon);
    // Compares without regard to case, and if several taxpayers share the inscription takes the
    // lowest number. 0 stands for no match and for no data module.
    const FbValue v = c.valor(QStringLiteral("select first 1 CONTRIBUINTE from CONTRIBUINTE where upper(IE) = upper(:IE) order by CONTRIBUINTE"),
                              {{"IE", edtInscEstadual->text()}});
    return v.isNull() ? 0 : v.toInt();
}

// The message counts as switched off ("N") without a data module, under another active system,
// when the key is absent and when reading the settings raises a TavirError.
QString TFrmValidarArquivo::MensagemPerfil(TDM *d)
{
    if (!d || SistemaAtivo().trimmed() != QLatin1String("TAVIR"))
        return QStringLiteral("N");
    try {
        return TIniFile(d->arquivoIni()).ReadString(QStringLiteral("Parametros"), QStringLiteral("MensagemPerfil"), QStringLiteral("N"));
    } catch (const TavirError &) {
        return QStringLiteral("N");
    }
}

// Writes under the same conditions in which MensagemPerfil reads, so other systems' settings are
// left untouched.
void TFrmValidarArquivo::NaoMostrarMensagemPerfil(TDM *d)
{
    if (!d || SistemaAtivo().trimmed() != QLatin1String("TAVIR"))
        return;
    TIniFile ini(d->arquivoIni());
    ini.WriteString(QStringLiteral("Parametros"), QStringLiteral("MensagemPerfil"), QStringLiteral("N"));
}

QString TFrmValidarArquivo::lerMensagemPerfil() const { return MensagemPerfil(dm()); }

// Only a ticked box is stored; an unticked one leaves the setting as it is.
void TFrmValidarArquivo::NaoMostrarMensagemPerfil(bool pMarcado)
{
    if (pMarcado)
        NaoMostrarMensagemPerfil(dm());
}

bool TFrmValidarArquivo::ValidarContribuinte()
{
    TDM *d = dm();
    // Skipped when a profile is already settled, as on the second reading before a run.
    // edtArquivoChange clears the field to force a new search.
    if (fPerfilContribuinte.trimmed().isEmpty() && d) {
        const QString ie = edtInscEstadual->text();
        if (TOperacoesPerfil::IEFake(ie, edtUF->text())) {
            // A placeholder inscription: the profile the file declares.
            processando(QStringLiteral("Carregando o perfil do contribuinte armazenado no arquivo informado..."));
            TFlagsPerfilArquivo f;
            // The profile goes through the same XML form as a reply document, so one parser yields
            // both the flags and the letters. If it fails, the profile stays blank and the
            // fallback below decides.
            if (lePerfilDoDocumento(documentoPerfil(LeitorIdentificacao().RegPerfil), f)) {
                fFlags = f;
                fPerfilContribuinte = f.Letras;
            }
        } else {
            processando(QStringLiteral("Obtendo perfil do contribuinte no site da Vesmarque. Aguarde..."));
            // Only an exact "S" shows the message.
            const bool mostra = lerMensagemPerfil() == QLatin1String("S");
            TOperacoesPerfil perfis(*d);
            const std::optional<int> chave = perfis.localizaRegistroPerfilContribuinte(ie, fDataIniPeriodo, fDataFimPeriodo, true);
            if (!chave && mostra) {
                TPedidoDialogoCheck p;
                p.mensagem = QStringLiteral(
                    "O ZET irá buscar o perfil cadastral do contribuinte no sítio da Vesmarque.\rÉ necessário uma conexão ativa com a "
                    "internet. Click OK para prosseguir ou Cancela caso\rnão tenha uma conexão nesse momento.");
                p.tipo = TTipoDialogo::mtConfirmation;
                p.botoes = mbOK | mbCancel;
                p.textoCheck = QStringLiteral("Não mostrar esta mensagem novamente.");
                p.botaoPadrao = mrOk;
                bool marcado = false;
                const int r = MessageDlgCheck(this, p, marcado);
                // Stored before the answer is looked at, so the choice holds even if the user then
                // cancels.
                if (marcado)
                    NaoMostrarMensagemPerfil(true);
                if (r != mrOk) {
                    NavItemValidar->setEnabled(false);
                    // The one way to a false result: the profile stays blank and the obligations
                    // are not loaded.
                    return false;
                }
            }
            NavItemValidar->setEnabled(false);
            // No portal is asked: the stored profile stands, or none.
            if (chave) {
                trabalho::TComando c(d->sqlCon);
                const FbValue v = c.valor(QStringLiteral("select PERFIL from PERFIL where CODIGO_PERFIL = :K"), {{"K", *chave}});
                fPerfilContribuinte = v.isNull() ? QString() : v.toText().trimmed();
            }
        }
    }
    // Each setting is tested before it is called, since calling an empty std::function throws.
    fPerfilContribuinte = perfilDoAmbiente(fPerfilContribuinte, IgnorarPerfilBaseLocal() && IgnorarPerfilBaseLocal()(),
                                           PerfilAmbiente() ? PerfilAmbiente()() : QString());

    // The obligations the profile admits for the period.
    edtObrigatoriedade->clear();
    // Emptied first, so that without a data module, or after a failed query, no obligations of an
    // earlier file remain on offer.
    fObrigatoriedades.clear();
    if (d) {
        try {
            // The period is passed as month and year: 1 March 2024 becomes "032024".
            fObrigatoriedades = TOperacoesMovimento(*d).carregaObrigatoriedades(fPerfilContribuinte, true, fDataIniPeriodo.toString(QStringLiteral("MMyyyy")),
                                                                              contribuinteDoArquivo());
        } catch (const TavirError &) {
            fObrigatoriedades.clear();
        }
    }
    for (const TObrigatoriedadeOferecida &o : fObrigatoriedades)
        edtObrigatoriedade->addItem(o.descricao, o.codigo);
    // If the file's own obligation is not among those offered, findData gives -1 and the combo
    // shows none; fObrigatoriedade keeps the file's value all the same.
    edtObrigatoriedade->setCurrentIndex(edtObrigatoriedade->findData(fObrigatoriedade));
    // Informs without refusing: the result below is still true and the action stays available.
    if (fObrigatoriedades.empty())
        MessageBox(this, QStringLiteral("O NETROVA informa que não existe obrigatoriedade deste documento para este período fiscal."),
                   QStringLiteral("Erro"), TIconeMensagem::Erro);
    // The caption as the user reads it, without its mnemonic mark.
    processando(QStringLiteral("Clique em \"") + QString(NavItemValidar->text()).remove(QLatin1Char('&')) +
                QStringLiteral("\" para iniciar o processo."));
    return true;
}

// --- the run ------------------------------------------------------------------------------------------------

QString TFrmValidarArquivo::tempoDecorrido(qint64 pMs)
{
    // Negative durations count as zero. Hours do not wrap at a day. Example: 3725042 ms is 1 hour,
    // 2 minutes, 5 seconds and 42 ms, shown as "01:02:05:042".
    const qint64 ms = std::max<qint64>(pMs, 0);
    return QStringLiteral("%1:%2:%3:%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

void TFrmValidarArquivo::processando(const QString &pTexto)
{
    lblProcessando->setText(pTexto);
}

void TFrmValidarArquivo::progressoLeitura(const TProgressoLeitura &p)
{
    // With no known size there is nothing to measure against; a range of 0 to 0 turns the bar into
    // the busy indicator.
    if (p.Tamanho <= 0) {
        processando(QStringLiteral(" Aguardando processamento"));
        pbSituacao->setRange(0, 0);
        bombeia();
        return;
    }
    // The report with zero bytes opens a pass and fixes the scale for the reports after it, so it
    // has to arrive first.
    if (p.BytesLidos == 0) {
        fEscalaProgresso = 0;
        // QProgressBar counts in int, so larger sizes are halved until they fit. For 5000000000
        // bytes one shift leaves 2500000000, still above 2147483647; the second leaves 1250000000,
        // so the scale is 2.
        while ((p.Tamanho >> fEscalaProgresso) > std::numeric_limits<int>::max())
            ++fEscalaProgresso;
        pbSituacao->setRange(0, int(p.Tamanho >> fEscalaProgresso));
        pbSituacao->setValue(0);
    }
    // The count is limited to the size and then shifted like the maximum, so the bar cannot pass
    // its end.
    pbSituacao->setValue(int(std::min(p.BytesLidos, p.Tamanho) >> fEscalaProgresso));
    const bool lendo = p.Passo == TProgressoLeitura::TPasso::Validacao;
    processando(QStringLiteral(" ") + (lendo ? QStringLiteral("Lendo") : QStringLiteral("Importando")) + QStringLiteral(":  linha: ")
                + QString::number(p.Linha) + QStringLiteral(" Ident. do Registro: ") + p.IdRegistro);
    if (fRelogio.isValid())
        edtTempoGasto->setText(tempoDecorrido(fRelogio.elapsed() - fEsperaUsuario));
    // Replaces the line count, because the work after the last byte sends no further line numbers.
    if (p.BytesLidos >= p.Tamanho)
        processando(QStringLiteral("Armazenando informações. Aguarde..."));
    bombeia();
}

// Locks or releases the whole form. The lock is needed because events are pumped during the run:
// without it the user could change the file, leave the tab or start a second run. Releasing
// enables the action whatever its state was before.
void TFrmValidarArquivo::ocupado(bool pOcupado)
{
    fEmExecucao = pOcupado;
    NavItemValidar->setEnabled(!pOcupado);
    NavItemFechar->setEnabled(!pOcupado);
    PgcPage->tabBar()->setEnabled(!pOcupado);
    edtArquivo->setReadOnly(pOcupado);
    edtDiretorioXML->setReadOnly(pOcupado);
}

bool TFrmValidarArquivo::perguntaImportacao(const QString &pPergunta)
{
    processando(QStringLiteral("Aguardando resposta."));
    // The kind of question is recognised by the start of its text, so this prefix has to stay
    // identical to the wording used by the import. A text that does not match would get the plain
    // yes/no box.
    if (pPergunta.startsWith(QStringLiteral("A T E N Ç Ã O"))) {
        // The replacement warning: OK replaces, Cancel keeps the period.
        TPedidoDialogoCheck p;
        p.mensagem = pPergunta;
        p.tipo = TTipoDialogo::mtWarning;
        p.botoes = mbOK | mbCancel;
        p.mostraCheck = false;
        // Pressing Enter without reading must not replace a stored period.
        p.botaoPadrao = mrCancel;
        bool marcado = false;
        const bool ok = MessageDlgCheck(this, p, marcado) == mrOk;
        if (ok)
            processando(QStringLiteral("Excluindo Movimento..."));
        return ok;
    }
    return MessageBox(this, pPergunta, QStringLiteral("Confirmação"), TIconeMensagem::Pergunta, TBotoesMensagem::SimNao)
           == TRespostaMensagem::Sim;
}

void TFrmValidarArquivo::NavItemValidarClick()
{
    if (fEmExecucao || !NavItemValidar->isEnabled())
        return;
    // The file may have changed on disk since it was chosen, so header, profile and obligations
    // are taken anew.
    edtArquivoChange(NavItemValidar);
    // A file the fresh read refused, or a profile warning cancelled, leaves the action disabled.
    if (!NavItemValidar->isEnabled())
        return;
    pbSituacao->setRange(0, 100);
    pbSituacao->setValue(0);
    bombeia();
    if (!QFileInfo::exists(QDir(edtDiretorioXML->text()).filePath(QStringLiteral("contexto.rgv")))) {
        erro(edtDiretorioXML, kRegrasAusentes);
        LimpaDadosGeracao();
        return;
    }
    // The combo is blank when the header's finality code matched none of its items.
    if (cbArquivo->isVisible() && cbArquivo->currentText().trimmed().isEmpty()) {
        erro(cbArquivo, QStringLiteral("Finalidade do arquivo não informada."));
        LimpaDadosGeracao();
        return;
    }
    const QString nome = edtArquivo->text().trimmed();
    // erro also empties the file edit, so after a refusal the user has to choose a file again.
    const auto recusa = [&](const QString &t) {
        erro(edtArquivo, t);
        LimpaDadosGeracao();
    };
    if (nome.isEmpty())
        return recusa(QStringLiteral("Nenhum arquivo foi selecionado. Selecione um arquivo para importação"));
    if (!QFileInfo::exists(nome))
        return recusa(QStringLiteral("O arquivo selecionado não existe. Selecione um arquivo válido"));
    if (!extensaoTxt(nome))
        return recusa(kMidiaInvalida);
    TDM *d = dm();
    if (!d)
        return;
    // An open period has to be closed before the run. If the user declines, nothing is closed, and
    // the next click reads the file again.
    if (d->MovimentoAberto() >= 1) {
        if (MessageBox(this, QStringLiteral("O movimento atual será fechado. Deseja continuar?"), QStringLiteral("Confirmação"),
                       TIconeMensagem::Pergunta, TBotoesMensagem::SimNao)
            != TRespostaMensagem::Sim) {
            NavItemValidar->setEnabled(true);
            LimpaDadosGeracao();
            return;
        }
        TOperacoesMovimento(*d).FecharMovimento();
    }
    // Restores fArquivo and fObrigatoriedade from the file as it is now, the last reading before
    // the import.
    if (!ValidacaoCaminhoArq(edtArquivo, false))
        return;
    if (fObrigatoriedade.trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("Não foi possível identificar o tipo de documento."));
        return;
    }
    ocupado(true);
    // Counts the runs started, including those that fail or are cancelled.
    ++fExecucoes;
    try {
        executa();
    } catch (...) {
        // The lock must go before the exception moves on to the action's handler; otherwise the
        // form could neither be closed nor used after the error box.
        ocupado(false);
        throw;
    }
    ocupado(false);
    // Comes after the release, as closeEvent and done refuse while a run is marked. The form stays
    // open after critiques, an error or a cancellation, so that the user can read the outcome.
    if (fResultado.Valido && !fResultado.Cancelado && fResultado.Erro.isEmpty() && PgcPage->currentWidget() != Edicao.TshErrosValidacao)
        close();
}

void TFrmValidarArquivo::executa()
{
    TDM &d = *dm();
    // The results of the previous run are dropped first; an outcome that returns early leaves the
    // period at 0.
    fMovimento = 0;
    fResultado = TResultadoImportacaoArquivo{};
    fInicio = QDateTime::currentDateTime();
    fRelogio.start();
    fEsperaUsuario = 0;
    edtTempoInicio->setText(fInicio.toString(QStringLiteral("hh:mm:ss")));
    edtTempoFim->clear();
    edtTempoGasto->clear();
    const QString tituloSituacao = QStringLiteral("Situação");
    GrpSituacao->setTitle(tituloSituacao);
    processando(QStringLiteral("Aguardando inicio do processamento."));
    // The progress where the user sees it: a page shorter than the form scrolls to it.
    for (QWidget *w = GrpSituacao->parentWidget(); w; w = w->parentWidget())
        if (auto *rolagem = qobject_cast<QScrollArea *>(w)) {
            rolagem->ensureWidgetVisible(GrpSituacao, 0, 0);
            break;
        }

    // The file a validation may hand to the transmission, under its capsule's name.
    fArquivosGerados = std::make_unique<TArquivosGerados>();
    if (!ModoImportacao()) {
        const QString letra = fObrigatoriedade.trimmed();
        fArquivosGerados->addArquivoGerado(std::make_unique<TArquivoGerado>(
            TFormataNomeCapsula::getNomeCapsula_zet(edtUF->text(), edtCNPJ->text(), edtInscEstadual->text(), PeriodoArquivo(),
                                                   fCodigoFinalidade, letra),
            d.ExtensaoCapsula, fArquivo, QString(), QString(), TMatrizObrigatoriedade::ConverteStringToObrigatoriedade(letra)));
    }

    // What the import gets from the form: the file, the rules and the profile as values,
    // everything else as callbacks. The callbacks use this form, which the lock keeps open until
    // Executa returns.
    TOpcoesImportacaoArquivo o;
    o.Arquivo = fArquivo;
    o.PastaRegras = edtDiretorioXML->text();
    o.Obrigatoriedade = fObrigatoriedade.trimmed();
    o.PerfilContribuinte = fPerfilContribuinte;
    o.SoValidar = !ModoImportacao();
    // The time spent answering questions is the user's, not the work's.
    o.Pergunta = [this](const QString &p) {
        QElapsedTimer espera;
        espera.start();
        const bool sim = perguntaImportacao(p);
        fEsperaUsuario += espera.elapsed();
        return sim;
    };
    // Asked by the system to end: the import stops at its next record and is undone; the window
    // closes once it has.
    o.CedeVez = [] {
        bombeia();
        if (encerramentoPedido())
            throw EImportacaoInterrompida(QStringLiteral("A importação foi interrompida: o sistema pediu o encerramento do TAVIR."));
    };
    o.Progresso = [this](const QString &t) {
        processando(t);
        bombeia();
    };
    // Both passes give the start of the run as their first time, so a finished reading may appear
    // as "Situação - Lendo [10:00:00][10:02:15]".
    o.ProgressoLeitura = [this](const TProgressoLeitura &p) {
        progressoLeitura(p);
        // The end of each pass is noted in the caption.
        if (p.BytesLidos >= p.Tamanho && p.Tamanho > 0)
            GrpSituacao->setTitle(GrpSituacao->title() + QStringLiteral(" - ")
                                  + (p.Passo == TProgressoLeitura::TPasso::Validacao ? QStringLiteral("Lendo") : QStringLiteral("Importando"))
                                  + QStringLiteral(" [") + fInicio.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("][")
                                  + QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("]"));
    };
    // Time spent on a message is waiting time too, just as with the questions.
    o.Ambiente.Mensagem = [this](TTipoMensagem, const QString &t) {
        QElapsedTimer espera;
        espera.start();
        MessageBox(this, t, QString(), TIconeMensagem::Informacao);
        fEsperaUsuario += espera.elapsed();
    };
    o.Ambiente.Pergunta = [this](const QString &t) {
        QElapsedTimer espera;
        espera.start();
        const bool sim =
            MessageBox(this, t, QStringLiteral("Confirmação"), TIconeMensagem::Pergunta, TBotoesMensagem::SimNao) == TRespostaMensagem::Sim;
        fEsperaUsuario += espera.elapsed();
        return sim;
    };
    // The figures are not used; the call serves to keep the window responding.
    o.Ambiente.Progresso = [](int, int, const QString &) { bombeia(); };

    // The main window's close button names the work while it runs.
    QWidget *janela = window();
    janela->setProperty(TAvisoFecharComFormAberto::kTrabalhoEmAndamento,
                        (ModoImportacao() ? QStringLiteral("importação do arquivo ") : QStringLiteral("validação do arquivo "))
                            + QFileInfo(fArquivo).fileName());
    // Clears the property on every way out, the early returns and exceptions included; otherwise
    // the main window would go on naming work that has ended.
    const auto limpa = qScopeGuard([janela] { janela->setProperty(TAvisoFecharComFormAberto::kTrabalhoEmAndamento, QVariant()); });
    {
        // The inner block ends this object's life with the import itself, before the message boxes
        // below are shown.
        const TTrabalhoEmCurso trabalho;
        fResultado = TImportacaoArquivo(d).Executa(o);
    }
    const TResultadoImportacaoArquivo &r = fResultado;
    if (r.Interrompido) {
        // The program is ending: no box to hold it up.
        processando(r.Erro);
        return;
    }
    // "Início", "Fim" and "Tempo gasto" count the work only: the time the user took to answer
    // the questions moves neither the end nor the time spent.
    const auto fim = [&] {
        // Example: started at 10:00:00 with 90 s elapsed, 30 s of them spent on answers, gives an
        // end of 10:01:00 and a duration of "00:01:00:000".
        const qint64 trabalho = fRelogio.elapsed() - fEsperaUsuario;
        edtTempoFim->setText(fInicio.addMSecs(trabalho).toString(QStringLiteral("hh:mm:ss")));
        edtTempoGasto->setText(tempoDecorrido(trabalho));
    };
    const QString operacao = fOperacao.toLower();

    // The outcomes are tested in a fixed order: not valid, cancelled, failed while storing, done.
    // Each of the first three returns, so the code at the end can rely on a stored or validated
    // file.
    if (!r.Valido) {
        fim();
        if (r.CriticasValidador && r.CriticasValidador->Count() > 0) {
            // The file was read: what stops it are the critiques listed on their tab.
            processando(QStringLiteral("Processamento Finalizado: o arquivo tem %1 crítica(s) de validação.").arg(r.CriticasValidador->Count()));
            pbSituacao->setValue(pbSituacao->maximum());
            MessageBox(this, QStringLiteral("Leitura do arquivo concluída com erros. ") + fOperacao + QStringLiteral(" não efetuada!"),
                       QStringLiteral("Aviso"), TIconeMensagem::Aviso);
            // The form keeps its own hold on the list, because fResultado is replaced when the
            // next run starts while the panel may still show these critiques.
            fCriticasMostradas = r.CriticasValidador;
            mostraCriticas(*fCriticasMostradas, fArquivo);
            Edicao.TshErrosValidacao->show();
            PgcPage->setTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao), true);
            PgcPage->setCurrentWidget(Edicao.TshErrosValidacao);
            GrpAcao->setVisible(true);
        } else if (!r.Erro.isEmpty()) {
            processando(r.Erro);
            MessageBox(this, r.Erro, QStringLiteral("Erro"), TIconeMensagem::Erro);
        }
        return;
    }
    if (r.Cancelado) {
        processando(QStringLiteral("Arquivo cancelado"));
        MessageBox(this, QStringLiteral("Processo de ") + operacao + QStringLiteral(" cancelado pelo usuário"), QStringLiteral("Aviso"),
                   TIconeMensagem::Aviso);
        return;
    }
    // Set before the error test, so a run that fails while storing also shows its end and
    // duration.
    fim();
    if (!r.Erro.isEmpty()) {
        processando(QStringLiteral("Erro na gravação das informações."));
        pbSituacao->setValue(pbSituacao->maximum());
        ShowMessage(r.Erro);
        return;
    }
    // A notice only: the run still counts as done and continues below.
    if (!r.RegistrosNaoIncorporados.trimmed().isEmpty())
        MessageBox(this, QStringLiteral("Não foram incorporados porque não pertence a esse tipo de Documento: ") + r.RegistrosNaoIncorporados,
                   QStringLiteral("Atenção"), TIconeMensagem::Aviso);
    fMovimento = r.Movimento;
    // The profile reported by the run replaces the one settled beforehand, and ofereceTransmissao
    // passes it on.
    if (!r.PerfilPeriodo.isEmpty())
        fPerfilContribuinte = r.PerfilPeriodo;
    d.ArquivoValidar = fArquivo;
    processando(QStringLiteral("Arquivo processado"));
    if (PgcPage->currentWidget() != Edicao.TshErrosValidacao)
        MessageBox(this, QStringLiteral("Processo de ") + operacao + QStringLiteral(" concluído"), QStringLiteral("Informação"),
                   TIconeMensagem::Informacao);
    if (!ModoImportacao())
        ofereceTransmissao();
}

// Starts out empty and is shared by all instances. Until a function is assigned, a "yes" to the
// offer transmits nothing.
TFrmValidarArquivo::TTransmissaoValidada &TFrmValidarArquivo::TransmitirArquivoValidado()
{
    static TTransmissaoValidada f;
    return f;
}

void TFrmValidarArquivo::ofereceTransmissao()
{
    const bool sim = MessageBox(this, QStringLiteral("Deseja gerar o Arquivo ") + Sigla + QStringLiteral(" e transmiti-lo agora?"),
                                QStringLiteral("Confirmação"), TIconeMensagem::Pergunta, TBotoesMensagem::SimNao)
                     == TRespostaMensagem::Sim;
    if (sim && TransmitirArquivoValidado()) {
        // The transmission takes the period as mm/yyyy: "01/03/2024" gives "03/2024".
        const QString inicio = edtDataIni->text();
        const QString perfilResultante = TOperacoesMovimento::calculaPerfilResultante(fPerfilContribuinte, fObrigatoriedade.trimmed()).left(1);
        // The receiver gets a bare pointer while the form remains the owner. The files listed are
        // deleted right after the call, so it has to be finished with them when it returns.
        TransmitirArquivoValidado()(fArquivosGerados.get(), edtUF->text(), edtCNPJ->text(), edtInscEstadual->text(), inicio.mid(3, 7),
                                    edtContib->text(), fResultado.Caldrim, fResultado.ItemEntrada, fResultado.ItemSaida,
                                    fPerfilContribuinte, perfilResultante, fObrigatoriedade.trimmed(), QStringLiteral("1"));
    }
    // Whatever the run wrote besides the chosen file goes.
    for (int i = 0; i < fArquivosGerados->Count(); ++i) {
        const QString txt = fArquivosGerados->getItem(i)->NomeArqTxt();
        // Full paths are compared without regard to case, so that another spelling of the chosen
        // file's own path does not get the user's file deleted. The clean-up runs for a "no" as
        // well.
        if (!txt.isEmpty() && QString::compare(QFileInfo(txt).absoluteFilePath(), QFileInfo(fArquivo).absoluteFilePath(), Qt::CaseInsensitive) != 0)
            QFile::remove(txt);
    }
}

void TFrmValidarArquivo::mostraCriticas(const TCriticasZET &pCriticas, const QString &pArquivo)
{
    // Filled before the panel is asked to show the list. The values come from the edits, so they
    // must still hold the header of the file just read.
    TIdentificacaoCriticas &id = PainelCriticas->Identificacao;
    id.NomeEmpresa = edtContib->text();
    id.CnpjCpf = edtCNPJ->text();
    id.IE = edtInscEstadual->text();
    id.DataInicial = edtDataIni->text();
    id.DataFinal = edtDataFim->text();
    id.Sigla = Sigla;
    id.Operacao = fOperacao.toLower();
    PainelCriticas->MostraCriticasValidador(pCriticas, pArquivo);
}

} // namespace tavir
