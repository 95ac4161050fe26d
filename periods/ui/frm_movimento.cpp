// The period form: a new period from the taxpayer's profile for the month, the list of every
// period grouped by taxpayer, and the period's open, close, delete and unlock commands over the
// period engine.

#include "periods/ui/frm_movimento.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/framework/colecao_forms.h"
#include "forms/framework/frm_gen_form.h"
#include "forms/framework/msg_espera.h"
#include "periods/matriz_obrigatoriedade.h"
#include "periods/perfis_contribuinte.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/pausa_janela.h"
#include "reading/cfop_diario.h"
#include "util/ao_sair.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tavir {

namespace {

const QString kAtencao = QStringLiteral("Atenção");
const QString kErro = QStringLiteral("Erro");

// Columns of the list: the key (hidden), then what the user sees.
enum Coluna {
    // The values are the column indexes themselves: cPeriodo is 0 and cMovimento is 13, so
    // cColunas is 14 and serves as the column count. The header labels in criaEditores are listed
    // in this same order, so a new column goes before cColunas here and at the same place there.
    cPeriodo,
    cUF,
    cContribuinte,
    cCNPJ,
    cCPF,
    cIE,
    cDocumento,
    cFinalidade,
    cConteudo,
    cOrigem,
    cAssinado,
    cGeracao,
    cTransmitido,
    cMovimento,
    cColunas
};

// NULL, an empty text and a text of blanks all come back as an empty string, so callers can test
// isEmpty() without asking for NULL first.
QString aparado(const TField &f)
{
    return f.IsNull() ? QString() : f.AsString().trimmed();
}

// A NULL value gives an empty string, which leaves the cell or the sentence part blank.
QString dataHora(const FbValue &v, const char *formato)
{
    if (v.isNull())
        return {};
    return v.toDateTime().toString(QLatin1String(formato));
}

// The version through the mask "9.9.9.99;0; ": the digits in its places, blanks where none.
QString versaoMascarada(const QString &pVersao)
{
    QString digitos;
    for (const QChar c : pVersao)
        if (c.isDigit())
            digitos += c;
    const QString mascara = QStringLiteral("9.9.9.99");
    QString out;
    int i = 0;
    for (const QChar c : mascara) {
        if (c == QLatin1Char('9'))
            out += i < digitos.size() ? digitos.at(i++) : QLatin1Char(' ');
        else
            out += c;
    }
    return out;
}

// "012024" is shown as "01/2024"; a text that does not have six characters is returned as it is.
QString periodoExibido(const QString &p)
{
    return p.size() == 6 ? p.left(2) + QLatin1Char('/') + p.mid(2) : p;
}

} // namespace

// One state for the whole process, made at the first call. exibeDadosGeracao rewrites its texts
// for the selected period and atualizaStatus reads them for the status bar, so the order of those
// two calls matters.
TEstadoMovimentoForm &estadoMovimentoForm()
{
    static TEstadoMovimentoForm estado;
    return estado;
}

// --- The deletion window ------------------------------------------------------------------------

TfrmExclusaoMovimento::TfrmExclusaoMovimento(TOperacoesMovimento &pMotor, int pMovimento, QWidget *pPai)
    : QDialog(pPai), m_motor(pMotor), fMovimento(pMovimento)
{
    // Building the window deletes nothing. The deletion waits for the timer, which showEvent
    // starts, or for a direct call of exclui from executar.
    setWindowTitle(QStringLiteral("Exclusao de Movimento"));
    auto *raiz = new QVBoxLayout(this);
    auto *situacao = new QGroupBox(QStringLiteral("Situação"), this);
    auto *ls = new QVBoxLayout(situacao);
    pbSituacao = new QProgressBar(situacao);
    lblProcessando = new QLabel(QStringLiteral("Processando"), situacao);
    ls->addWidget(pbSituacao);
    ls->addWidget(lblProcessando);
    auto *tempo = new QGroupBox(QStringLiteral("Tempo"), this);
    auto *lt = new QFormLayout(tempo);
    edtTempoInicio = new QLabel(QStringLiteral("00:00:00"), tempo);
    edtTempoFim = new QLabel(QStringLiteral("00:00:00"), tempo);
    edtTempoGasto = new QLabel(QStringLiteral("00:00:00:000"), tempo);
    lt->addRow(QStringLiteral("Inicio"), edtTempoInicio);
    lt->addRow(QStringLiteral("Fim"), edtTempoFim);
    lt->addRow(QStringLiteral("Gasto"), edtTempoGasto);
    raiz->addWidget(situacao);
    raiz->addWidget(tempo);
    Timer = new QTimer(this);
    Timer->setInterval(pausaJanela(1000));
    // One shot, because the timeout handler performs the whole deletion and must not be entered a
    // second time.
    Timer->setSingleShot(true);
    connect(Timer, &QTimer::timeout, this, [this] {
        Timer->stop();
        edtTempoInicio->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
        // The deletion runs inside a slot, and an exception must not travel through Qt's event
        // loop. It is kept in m_erro, and executar throws it again once exec() has returned.
        try {
            exclui(pbSituacao, lblProcessando);
        } catch (...) {
            m_erro = std::current_exception();
        }
        edtTempoFim->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
        // Set before close(), since closeEvent refuses to close while this flag is false. It is
        // also set after a failure, or the window would stay open for good.
        flgFechar = true;
        close();
    });
}

// Lends the engine a progress callback that writes to the given bar and label, runs the deletion,
// and gives the engine its former callback back. Both pointers may be null; the callback tests
// them at each step.
void TfrmExclusaoMovimento::exclui(QProgressBar *pBarra, QLabel *pRotulo)
{
    TAmbienteMovimento ambiente;
    ambiente.Progresso = [pBarra, pRotulo](int pPosicao, int pMaximo, const QString &pTexto) {
        if (pBarra) {
            pBarra->setMaximum(pMaximo);
            pBarra->setValue(pPosicao);
        }
        // An empty text moves the bar alone and leaves the last message on the label.
        if (pRotulo && !pTexto.isEmpty())
            pRotulo->setText(pTexto);
        // The deletion occupies the interface thread, so the window repaints only if events are
        // handled here. User events get through as well, which is why closeEvent has to refuse an
        // early close.
        QApplication::processEvents();
    };
    // The window's bar shows the progress while this deletion runs.
    const auto anterior = m_motor.Ambiente().Progresso;
    // The callback holds raw pointers to the bar and the label, and the engine lives longer than
    // this window. The guard is set up before the replacement so that the old callback returns on
    // an exception too.
    AoSair volta([&] { m_motor.Ambiente().Progresso = anterior; });
    m_motor.Ambiente().Progresso = ambiente.Progresso;
    m_motor.excluirMovimento(fMovimento);
}

// There are two ways through. With a bar from the caller, the deletion runs at once on that bar,
// the window is never shown and an exception goes straight up. Without one, the window runs
// modally, the timer does the work and the stored exception is thrown from here. Either way the
// caller sees a failure as an exception.
void TfrmExclusaoMovimento::executar(TOperacoesMovimento &pMotor, int pMovimento, QProgressBar *BarraDeProgresso, QLabel *pProcessando)
{
    TfrmExclusaoMovimento f(pMotor, pMovimento);
    if (BarraDeProgresso) {
        f.exclui(BarraDeProgresso, pProcessando);
        return;
    }
    f.exec();
    if (f.m_erro)
        std::rethrow_exception(f.m_erro);
}

// The timer starts when the window is shown, so the window can appear before the deletion occupies
// the thread.
void TfrmExclusaoMovimento::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    Timer->start();
}

// A close request that arrives during the deletion is ignored; the timer's handler raises
// flgFechar when the work has ended.
void TfrmExclusaoMovimento::closeEvent(QCloseEvent *e)
{
    if (!flgFechar) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// --- The period form ------------------------------------------------------------------------------

std::function<void(const QString &, const QString &, const QString &)> &TfrmMovimento::BarraStatus()
{
    // Returned by reference so that the owner of the status bar can assign the function here. It
    // stays empty until then, and its users test it before calling. The first text is the period's
    // description, the second the signature's.
    static std::function<void(const QString &, const QString &, const QString &)> f;
    return f;
}

std::function<bool(QWidget *, QString &)> &TfrmMovimento::ConfiguracoesAmbiente()
{
    // The function shows the settings and returns true when they were accepted, with the profile
    // written to its second argument. atalhoConfiguracoes does nothing on the period while none is
    // assigned.
    static std::function<bool(QWidget *, QString &)> f;
    return f;
}

TfrmMovimento::TJanelaPrincipal &TfrmMovimento::JanelaPrincipal()
{
    // The hooks to the main window are shared by every instance of the form. Each hook is tested
    // before use, so the form also works with none assigned.
    static TJanelaPrincipal j;
    return j;
}

TfrmMovimento::TfrmMovimento(QWidget *pPai, TDMConsultasPesquisa *pConsultas, TAmbienteMovimento pAmbiente)
    : TFrmGenFormManEdit(pPai), m_consultas(pConsultas ? pConsultas : DMConsultasPesquisa), m_ambiente(std::move(pAmbiente))
{
    // Without a query module from the caller the form takes the global DMConsultasPesquisa. That
    // pointer may be null as well, which is why m_consultas is tested before the list is used.
    setWindowTitle(QStringLiteral("Movimento"));
    // A callback supplied by the caller is kept; a missing one gets a message box with this form
    // as parent. Both defaults are set here, before motor() first hands m_ambiente to the engine.
    if (!m_ambiente.Mensagem)
        m_ambiente.Mensagem = [this](TTipoMensagem t, const QString &texto) {
            const TIconeMensagem icone = t == TTipoMensagem::Erro    ? TIconeMensagem::Erro
                                         : t == TTipoMensagem::Aviso ? TIconeMensagem::Aviso
                                                                     : TIconeMensagem::Informacao;
            MessageBox(this, texto, t == TTipoMensagem::Aviso ? kAtencao : QString(), icone);
        };
    if (!m_ambiente.Pergunta)
        m_ambiente.Pergunta = [this](const QString &texto) {
            // The title is picked by how the question begins. If that sentence is reworded where
            // it is written, the box still works but loses its title.
            const QString titulo = texto.startsWith(QStringLiteral("Este arquivo está sendo excluido")) ? QStringLiteral("Continuar Exclusão")
                                                                                                         : QString();
            return MessageBox(this, texto, titulo, TIconeMensagem::Pergunta, TBotoesMensagem::SimNao) == TRespostaMensagem::Sim;
        };
    criaEditores();
}

TfrmMovimento::~TfrmMovimento() = default;

// Turns a missing data module into a TavirError, which the button handlers show as a message,
// instead of a null dereference. Code that can do without the module tests dm() itself.
TDM &TfrmMovimento::dmRef() const
{
    TDM *d = dm();
    if (!d)
        throw TavirError(QStringLiteral("O formulário de movimento não tem módulo de dados."));
    return *d;
}

// The engine is built at the first use and then kept, so the data module must be in place by that
// time. The reference stays valid for the life of the form.
TOperacoesMovimento &TfrmMovimento::motor()
{
    if (!m_motor)
        m_motor.emplace(dmRef(), m_ambiente);
    return *m_motor;
}

TClientDataSet &TfrmMovimento::consulta() const
{
    if (!m_consultas)
        throw TavirError(QStringLiteral("O formulário de movimento não tem a lista de movimentos."));
    // This dataset feeds the list and, through textoCampoConsulta, the editors. It is not the
    // cdsMovimento of the data module, which is the one being edited; the two have separate
    // cursors, and reposicionaMovimento brings the second to the period selected in the first.
    return m_consultas->cdsMovimento;
}

TDataSet *TfrmMovimento::dataSetDaEntrada(const TConfigForm &)
{
    // Null without a data module; methods that use DataSetEditado() therefore test it before
    // working on the record.
    return dm() ? &dm()->cdsMovimento : nullptr;
}

void TfrmMovimento::criaEditores()
{
    auto *ld = new QVBoxLayout(TshDados);
    auto *grpContribuinte = new QGroupBox(QStringLiteral("Contribuinte / Período Fiscal"), TshDados);
    auto *lc = new QGridLayout(grpContribuinte);
    dlcContribuinte = new QComboBox(grpContribuinte);
    dlcContribuinte->setObjectName(QStringLiteral("dlcContribuinte"));
    lblCNPJ = new QLabel(QStringLiteral("CNPJ:"), grpContribuinte);
    dbeCNPJ = new QLabel(grpContribuinte);
    lblIE = new QLabel(QStringLiteral("IE:"), grpContribuinte);
    dbeIE = new QLabel(grpContribuinte);
    dbePeriodoFiscal = new QLineEdit(grpContribuinte);
    dbePeriodoFiscal->setObjectName(QStringLiteral("dbePeriodoFiscal"));
    // Six characters because the period is typed as month and year without a separator, such as
    // 032024.
    dbePeriodoFiscal->setMaxLength(6);
    btnObterPerfil = new QPushButton(QStringLiteral("Carregar &Período"), grpContribuinte);
    lc->addWidget(new QLabel(QStringLiteral("Contribuinte"), grpContribuinte), 0, 0);
    lc->addWidget(dlcContribuinte, 0, 1, 1, 3);
    lc->addWidget(lblCNPJ, 1, 0);
    lc->addWidget(dbeCNPJ, 1, 1);
    lc->addWidget(lblIE, 1, 2);
    lc->addWidget(dbeIE, 1, 3);
    lc->addWidget(new QLabel(QStringLiteral("Período Fiscal"), grpContribuinte), 2, 0);
    lc->addWidget(dbePeriodoFiscal, 2, 1);
    lc->addWidget(btnObterPerfil, 2, 2);
    ld->addWidget(grpContribuinte);

    auto *grpEscrituracao = new QGroupBox(QStringLiteral("Escrituração"), TshDados);
    auto *le = new QGridLayout(grpEscrituracao);
    dlcObrigatoriedade = new QComboBox(grpEscrituracao);
    dlcObrigatoriedade->setObjectName(QStringLiteral("dlcObrigatoriedade"));
    dbeDocSubstituto = new QLineEdit(grpEscrituracao);
    dbeDocSubstituto->setMaxLength(1);
    dlcDocSubstituto = new QComboBox(grpEscrituracao);
    // Each item carries the stored code as its data, the same code the small editor beside it
    // shows. "0" is the original and "1" the substitute.
    dlcDocSubstituto->addItem(QStringLiteral("Original"), QStringLiteral("0"));
    dlcDocSubstituto->addItem(QStringLiteral("Substituto"), QStringLiteral("1"));
    dbeComMovimento = new QLineEdit(grpEscrituracao);
    dbeComMovimento->setMaxLength(1);
    dlcComMovimento = new QComboBox(grpEscrituracao);
    // Mind the direction of the code: "0" means with data and "1" means without.
    // NavItemConfirmarClick depends on it when a change from "0" to "1" replaces the period.
    dlcComMovimento->addItem(QStringLiteral("Com dados informados"), QStringLiteral("0"));
    dlcComMovimento->addItem(QStringLiteral("Sem dados informados"), QStringLiteral("1"));
    // Qt selects the first item added to an empty list. Going back to -1 avoids showing a choice
    // nobody made.
    for (QComboBox *c : {dlcDocSubstituto, dlcComMovimento})
        c->setCurrentIndex(-1);
    le->addWidget(new QLabel(QStringLiteral("Documento"), grpEscrituracao), 0, 0);
    le->addWidget(dlcObrigatoriedade, 0, 1, 1, 2);
    le->addWidget(new QLabel(QStringLiteral("Finalidade do documento"), grpEscrituracao), 1, 0);
    le->addWidget(dbeDocSubstituto, 1, 1);
    le->addWidget(dlcDocSubstituto, 1, 2);
    le->addWidget(new QLabel(QStringLiteral("Conteúdo do documento"), grpEscrituracao), 2, 0);
    le->addWidget(dbeComMovimento, 2, 1);
    le->addWidget(dlcComMovimento, 2, 2);
    ld->addWidget(grpEscrituracao);

    btnDesbloquear = new QPushButton(QStringLiteral("&Desbloquear movimento para alteração"), TshDados);
    // DtsGenericoDataChange enables it when the selected period is blocked and may be unlocked.
    btnDesbloquear->setEnabled(false);
    ld->addWidget(btnDesbloquear);

    gbrGeracao = new QGroupBox(QStringLiteral("Geração / Transmissão"), TshDados);
    auto *lg = new QVBoxLayout(gbrGeracao);
    // The loop takes the addresses of the members, so each label is both created and stored in its
    // own pointer.
    for (QLabel **l : {&lblDadosSoftware, &lblReciboProtocolo, &lblAssinatura, &lblSerieHash, &lblTransmissao}) {
        *l = new QLabel(gbrGeracao);
        (*l)->setWordWrap(true);
        lg->addWidget(*l);
    }
    // Stays hidden until exibeDadosGeracao finds a generation for the selected period.
    gbrGeracao->setVisible(false);
    ld->addWidget(gbrGeracao);
    ld->addStretch(1);

    // The tab of the generation, its signature and its transmission, as stored.
    TshGeracaoTransmissao = new QWidget;
    TshGeracaoTransmissao->setObjectName(QStringLiteral("TshGeracaoTransmissao"));
    auto *lgt = new QFormLayout(TshGeracaoTransmissao);
    // The first text of each pair is a column name and becomes the key in EditoresGeracao.
    // exibeDadosGeracao looks these names up in the generation row, the transmission row and the
    // signature row, so a new line here needs no further code if one of those rows has the column.
    // The names must match the columns exactly.
    for (const auto &[coluna, rotulo] : std::initializer_list<std::pair<const char *, const char *>>{
             {"NOME_SOFTWARE", "Software"},
             {"VERSAO_GERACAO", "Versão da geração"},
             {"VERSAO_REGRAS_VALIDACAO", "Versão das regras de validação"},
             {"RECIBO_MIDIA", "Recibo da mídia"},
             {"PROTOCOLO_MIDIA", "Protocolo da mídia"},
             {"DATAHORA_GERACAO", "Data e hora da geração"},
             {"NOME_ASSINANTE", "Assinante"},
             {"CPF", "CPF"},
             {"CRC", "CRC"},
             {"SERIE_CERTIFICADO_DIGITAL", "Série do certificado digital"},
             {"HASH_ASSINATURA", "Hash da assinatura"},
             {"DATAHORA_ASSINATURA", "Data e hora da assinatura"},
             {"DATAHORA_TRANSMISSAO", "Data e hora da transmissão"},
             {"PROTOCOLO_TRANSMISSAO", "Protocolo da transmissão"}}) {
        auto *e = new QLineEdit(TshGeracaoTransmissao);
        e->setObjectName(QStringLiteral("edt") + QLatin1String(coluna));
        e->setReadOnly(true);
        lgt->addRow(QString::fromUtf8(rotulo), e);
        EditoresGeracao.insert(QLatin1String(coluna), e);
    }
    // The page was created without a parent; insertTab hands it to the tab widget.
    PgcPage->insertTab(PgcPage->indexOf(TshDados) + 1, TshGeracaoTransmissao, QStringLiteral("Geração/Transmissão"));

    // The list: grouped by taxpayer.
    DbgPesquisa->setVisible(false);
    // This tree takes the place of the framework's grid, which has just been hidden. Its top level
    // holds the taxpayers and the level below holds the periods, so code that wants a period looks
    // for a row without children.
    dbgPeriodos = new QTreeWidget(TshPesquisa);
    dbgPeriodos->setObjectName(QStringLiteral("dbgPeriodos"));
    dbgPeriodos->setColumnCount(cColunas);
    // The key column is kept last and hidden; the group rows span the first one.
    dbgPeriodos->setHeaderLabels({QStringLiteral("Período Fiscal"), QStringLiteral("UF"),
                                  QStringLiteral("Contribuinte"), QStringLiteral("CNPJ"), QStringLiteral("CPF"), QStringLiteral("IE"),
                                  QStringLiteral("Documento"), QStringLiteral("Finalidade do Documento"),
                                  QStringLiteral("Conteúdo do Documento"), QStringLiteral("Origem do Documento"),
                                  QStringLiteral("Assinado"), QStringLiteral("Geração"), QStringLiteral("Transmitido"),
                                  QStringLiteral("MOVIMENTO")});
    // Hidden but necessary: movimentoSelecionado and localizaPeriodo read the period's key back
    // from this column's text.
    dbgPeriodos->setColumnHidden(cMovimento, true);
    // The group row already gives the taxpayer's name.
    dbgPeriodos->setColumnHidden(cContribuinte, true);
    dbgPeriodos->setRootIsDecorated(true);
    dbgPeriodos->setAlternatingRowColors(true);
    dbgPeriodos->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A column without values keeps its caption whole beside the others.
    dbgPeriodos->header()->setMinimumSectionSize(dbgPeriodos->fontMetrics().horizontalAdvance(QStringLiteral("CNPJ")) + 24);
    TshPesquisa->layout()->addWidget(dbgPeriodos);
    // Keeps the query's cursor on the row the user selected, which textoCampoConsulta relies on.
    // Group rows are skipped, and so are the changes recarregaLista causes while it empties and
    // fills the tree.
    connect(dbgPeriodos, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *atual, QTreeWidgetItem *) {
        if (m_carregandoLista || !atual || atual->childCount() > 0 || !m_consultas)
            return;
        consulta().Locate(QStringLiteral("MOVIMENTO"), FbValue(atual->text(cMovimento).toInt()));
        exibeDadosGeracao();
        // The editors follow the selection only in browse. During an insert or an edit this would
        // overwrite what the user has typed.
        if (DataSetEditado() && DataSetEditado()->State() == TDataSetState::dsBrowse)
            vinculaCamposConsulta();
        DtsGenericoDataChange();
    });
    connect(dbgPeriodos, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int) {
        // A double click on a group row keeps its usual meaning of folding. On a period it runs
        // the select command and then binds the editors to that period once more.
        if (item && item->childCount() == 0) {
            NavItemSelecionarClick();
            reposicionaMovimento();
        }
    });

    // The "Documento" items, above the navigator of the left column.
    NavItemFecharMovimento = new QAction(QStringLiteral("&Fechar"), this);
    NavItemFecharMovimento->setToolTip(QStringLiteral("Fechar documento"));
    NavItemAbrirMovimento = new QAction(QStringLiteral("A&brir"), this);
    NavItemAbrirMovimento->setToolTip(QStringLiteral("Abrir Documento"));
    // Wraps a method of the form so that a TavirError ends in a message box and not in Qt's event
    // loop. The returned function holds the form and the method pointer by value, so it stays
    // usable after protegido has gone out of scope.
    const auto protegido = [this](void (TfrmMovimento::*h)()) {
        return [this, h] {
            try {
                (this->*h)();
            } catch (const TavirError &e) {
                MessageBox(this, e.message(), kErro, TIconeMensagem::Erro);
            }
        };
    };
    connect(NavItemFecharMovimento, &QAction::triggered, this, protegido(&TfrmMovimento::NavItemFecharMovimentoClick));
    connect(NavItemAbrirMovimento, &QAction::triggered, this, protegido(&TfrmMovimento::NavItemAbrirMovimentoClick));
    // Finds the left column by its place in the framework's layout: the second item of the root,
    // then the first item within it. If the casts do not match, the group is not added and the two
    // actions have no button here.
    if (auto *raiz = qobject_cast<QVBoxLayout *>(layout()))
        if (QLayoutItem *corpo = raiz->itemAt(1); corpo && corpo->layout())
            if (auto *esquerda = qobject_cast<QVBoxLayout *>(corpo->layout()->itemAt(0)->layout())) {
                auto *cab = new QToolButton(this);
                cab->setObjectName(QStringLiteral("GrpMovimento"));
                cab->setText(QStringLiteral("Documento"));
                cab->setMinimumWidth(140);
                cab->setCheckable(true);
                cab->setChecked(true);
                cab->setToolButtonStyle(Qt::ToolButtonTextOnly);
                GrpMovimento = cab;
                // The group goes just before the button of NavPrimeiro. If that button is not in
                // the column, it goes before the column's last item.
                int pos = esquerda->count() - 1;
                for (int i = 0; i < esquerda->count(); ++i)
                    if (auto *b = qobject_cast<QToolButton *>(esquerda->itemAt(i)->widget()); b && b->defaultAction() == NavPrimeiro) {
                        pos = i;
                        break;
                    }
                // pos advances after each insertion, so the header comes first and its items
                // directly below it.
                esquerda->insertWidget(pos++, cab);
                // The group's items fold with it, as the framework's groups do.
                auto *itens = new QWidget(this);
                auto *li = new QVBoxLayout(itens);
                li->setContentsMargins(0, 0, 0, 0);
                for (QAction *a : {NavItemFecharMovimento, NavItemAbrirMovimento}) {
                    auto *b = new QToolButton(itens);
                    b->setDefaultAction(a);
                    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
                    b->setMinimumWidth(140);
                    li->addWidget(b);
                }
                esquerda->insertWidget(pos++, itens);
                connect(cab, &QToolButton::toggled, itens, &QWidget::setVisible);
                // clicked comes from the user alone, while toggled also follows setChecked.
                // GrpMovimentoExpanded can therefore fold other groups with setChecked, and hide
                // their items, without calling itself again.
                connect(cab, &QToolButton::clicked, this, [this, cab] { GrpMovimentoExpanded(cab); });
                for (QToolButton *g : {GrpEdicao, GrpOrdemFiltro})
                    if (g)
                        connect(g, &QToolButton::clicked, this, [this, g] { GrpMovimentoExpanded(g); });
            }
    // Hidden until DtsGenericoDataChange finds that the selected period is the open one.
    NavItemFecharMovimento->setVisible(false);

    // Editors.
    connect(btnObterPerfil, &QPushButton::clicked, this, [this] {
        try {
            btnObterPerfilClick();
        } catch (const TavirError &e) {
            MessageBox(this, e.message(), kErro, TIconeMensagem::Erro);
        }
    });
    connect(btnDesbloquear, &QPushButton::clicked, this, [this] {
        try {
            btnDesbloquearClick();
        } catch (const TavirError &e) {
            MessageBox(this, e.message(), kErro, TIconeMensagem::Erro);
        }
    });
    // This signal also comes from changes made by code. Methods that fill or bind the list block
    // it, because this slot clears the labels, may move the focus and reloads the generation data.
    connect(dlcContribuinte, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Close-up: the labels follow the chosen taxpayer.
        const bool escolhido = i >= 0;
        for (QWidget *w : {static_cast<QWidget *>(lblCNPJ), static_cast<QWidget *>(dbeCNPJ), static_cast<QWidget *>(lblIE),
                           static_cast<QWidget *>(dbeIE)})
            w->setVisible(escolhido);
        dbeCNPJ->clear();
        dbeIE->clear();
        if (escolhido) {
            // The list stored by preencheContribuintes: index 0 is the CNPJ, 1 the CPF and 2 the
            // IE. A CNPJ has precedence; without one the same label and field show the CPF; with
            // neither, all the values stay blank.
            const QStringList d = dlcContribuinte->itemData(i, Qt::UserRole + 1).toStringList();
            if (!d.value(0).trimmed().isEmpty()) {
                lblCNPJ->setText(QStringLiteral("CNPJ:"));
                dbeCNPJ->setText(d.value(0));
                dbeIE->setText(d.value(2));
                // The user goes on to the period after choosing a taxpayer, but a disabled editor
                // must not be given the focus.
                if (dbePeriodoFiscal->isEnabled())
                    dbePeriodoFiscal->setFocus();
            } else if (!d.value(1).trimmed().isEmpty()) {
                lblCNPJ->setText(QStringLiteral("CPF:"));
                dbeCNPJ->setText(d.value(1));
                dbeIE->setText(d.value(2));
            }
        }
        if (m_consultas && consulta().Active())
            exibeDadosGeracao();
    });
    // textEdited reports typing, not setText. vinculaCamposConsulta can fill the period without
    // turning the load button on again.
    connect(dbePeriodoFiscal, &QLineEdit::textEdited, this, [this] { btnObterPerfil->setEnabled(true); });
    // The code editors and their lists show the same code; a code the list lacks shows none.
    const auto liga = [this](QLineEdit *codigo, QComboBox *lista) {
        connect(lista, &QComboBox::activated, this, [codigo, lista](int i) { codigo->setText(lista->itemData(i).toString()); });
        connect(codigo, &QLineEdit::textChanged, this, [codigo, lista](const QString &t) {
            lista->setCurrentIndex(lista->findData(t.trimmed()));
            (void)codigo;
        });
    };
    liga(dbeDocSubstituto, dlcDocSubstituto);
    liga(dbeComMovimento, dlcComMovimento);
}

void TfrmMovimento::preencheContribuintes()
{
    // Without the blocker, clearing and refilling would run the selection slot for choices the
    // user never made. The blocker also covers the last line, so the labels beside the list do not
    // follow the restored choice.
    const QSignalBlocker bloqueio(dlcContribuinte);
    // The key is remembered, not the position, since the order can change when taxpayers are added
    // or renamed. If the taxpayer no longer exists, the list ends with no choice.
    const QVariant atual = dlcContribuinte->currentData();
    dlcContribuinte->clear();
    trabalho::TComando cmd(dmRef().sqlCon);
    cmd.linhas(QStringLiteral("select CONTRIBUINTE, NOME_EMPR, CNPJ, CPF, IE from CONTRIBUINTE order by NOME_EMPR, CONTRIBUINTE"), {},
               [this](const TDataSet &ds) {
                   dlcContribuinte->addItem(aparado(ds.FieldByName(QStringLiteral("NOME_EMPR"))),
                                            ds.FieldByName(QStringLiteral("CONTRIBUINTE")).AsInteger());
                   // A second role keeps CNPJ, CPF and IE in this order beside the key. The form
                   // reads them back by index when it shows the labels, computes the profile,
                   // looks for an equal period and fills CNPJ_MF, so the order is fixed.
                   dlcContribuinte->setItemData(dlcContribuinte->count() - 1,
                                                QStringList{aparado(ds.FieldByName(QStringLiteral("CNPJ"))),
                                                            aparado(ds.FieldByName(QStringLiteral("CPF"))),
                                                            aparado(ds.FieldByName(QStringLiteral("IE")))},
                                                Qt::UserRole + 1);
               });
    dlcContribuinte->setCurrentIndex(dlcContribuinte->findData(atual));
}

void TfrmMovimento::selecionaContribuinte(int pContribuinte)
{
    // A key the list does not have gives -1, that is, no taxpayer selected. The selection slot
    // runs unless the caller has blocked it.
    dlcContribuinte->setCurrentIndex(dlcContribuinte->findData(pContribuinte));
}

void TfrmMovimento::preencheListaCompleta()
{
    // Every obligation of the matrix, for the descriptions of stored periods.
    const QSignalBlocker bloqueio(dlcObrigatoriedade);
    dlcObrigatoriedade->clear();
    TMemData *completa = nullptr;
    // The memory dataset is optional. When the form collection offers it, it receives the same
    // rows as the list on the screen; otherwise the list alone is filled.
    if (TConfigForm *cfg = Configuracoes(); cfg && cfg->ColecaoForms() && cfg->ColecaoForms()->DMFiltro())
        completa = cfg->ColecaoForms()->DMFiltro()->Lista(QStringLiteral("mdtObrigatoriedadesCompleta"));
    if (completa) {
        if (!completa->Active())
            completa->Open();
        // This method runs at each binding of the editors, so the rows of the last run have to go
        // or they would pile up.
        completa->EmptyDataSet();
    }
    // The order of the letters is the order of the list. A letter without a description is left
    // out.
    for (const QChar letra : QStringLiteral("ABCDEFGHIJKLMNOPQRXS")) {
        const TObrigatoriedadeValidacao o = TMatrizObrigatoriedade::ConverteStringToObrigatoriedade(QString(letra));
        const QString descricao = TMatrizObrigatoriedade::Descricao(o);
        if (descricao.isEmpty())
            continue;
        dlcObrigatoriedade->addItem(descricao, QString(letra));
        if (completa) {
            completa->Append();
            completa->FieldByName(QStringLiteral("codigo")).setAsString(QString(letra));
            completa->FieldByName(QStringLiteral("descricao")).setAsString(descricao);
            completa->FieldByName(QStringLiteral("sigla")).setAsString(TMatrizObrigatoriedade::Sigla(o));
            completa->Post();
        }
    }
    dlcObrigatoriedade->setCurrentIndex(-1);
}

// Unlike preencheListaCompleta, this offers just the obligations the engine accepts for the
// profile, the period typed and the taxpayer chosen. It suits a period being created; a stored
// period needs the complete list, or its own document might not be in it.
void TfrmMovimento::carregaListaDocumentos(const QString &pPerfis)
{
    const QSignalBlocker bloqueio(dlcObrigatoriedade);
    dlcObrigatoriedade->clear();
    for (const TObrigatoriedadeOferecida &o :
         motor().carregaObrigatoriedades(pPerfis, false, dbePeriodoFiscal->text().trimmed(), dlcContribuinte->currentData().toInt()))
        dlcObrigatoriedade->addItem(o.descricao, o.codigo);
    dlcObrigatoriedade->setCurrentIndex(-1);
}

void TfrmMovimento::showEvent(QShowEvent *e)
{
    // The flag is read and cleared first, so the loading below belongs to the first showing and
    // later ones leave early.
    const bool primeira = m_primeiraPintura;
    m_primeiraPintura = false;
    if (primeira && dm())
        motor();
    TFrmGenFormManEdit::showEvent(e);
    if (!primeira || !dm() || !m_consultas)
        return;
    preencheContribuintes();
    preencheListaCompleta();
    if (!consulta().Active())
        consulta().Open();
    // Showing the list always ends with no period open.
    trabalho::TComando cmd(dmRef().sqlCon);
    // A period can be open in two senses: a row with STATUS 'A' in the database, or a period held
    // open by the program. A row can keep 'A' after the program that opened it has ended, so both
    // are checked.
    const qint64 abertos = cmd.valor(QStringLiteral("select count(*) as TotalMovimentoAberto from Movimento where status = 'A'")).toInt64();
    const double entrada = Configuracoes() ? Configuracoes()->IDFormulario : 0;
    if (abertos > 0 || dmRef().MovimentoAberto() > 0) {
        fechaPeriodoAberto();
        NavItemPesquisarClick();
    } else {
        recarregaLista(0);
        if (entrada == 15)
            NavItemPesquisarClick();
    }
    // Entry 13 goes straight to a new period. Entry 15 is for searching: creation is turned off,
    // and DtsGenericoDataChange leaves that button alone for this entry.
    if (entrada == 13) {
        flgNovo = true;
        NavItemNovoClick();
    } else if (entrada == 15) {
        NavItemNovo->setEnabled(false);
        flgNovo = false;
    }
}

void TfrmMovimento::fechaPeriodoAberto()
{
    trabalho::TComando cmd(dmRef().sqlCon);
    // The period open in the program comes first. If there is none, a row still marked 'A' is
    // taken and its key is placed in the application's context, so that FecharMovimento has a
    // period to close.
    int m = dmRef().MovimentoAberto();
    if (m <= 0)
        m = int(cmd.valor(QStringLiteral("select first 1 MOVIMENTO from MOVIMENTO where STATUS = 'A'")).toInt64());
    if (m > 0 && dmRef().MovimentoAberto() <= 0) {
        // A row left open without a period in the program: closed directly.
        if (TContextoAplicacao *ctx = dmRef().ContextoAplicacao())
            ctx->DadosMovimento().Movimento = m;
    }
    motor().FecharMovimento();
    atualizaStatus(0);
    recarregaLista(m);
    // The reload may have changed the selection, so the editors are bound again to the row now
    // selected.
    vinculaCamposConsulta();
}

// Reads the periods again, rebuilds the tree and selects a row: the one asked for, or the one
// selected before, or the first. It ends by refreshing the generation data and the buttons, so
// callers need not do so. A key of 0 means to keep the selection.
void TfrmMovimento::recarregaLista(int pMovimento)
{
    if (!m_consultas)
        return;
    // Has to be read before clear(), which takes the selection away.
    const int alvo = pMovimento > 0 ? pMovimento : movimentoSelecionado();
    TClientDataSet &c = consulta();
    c.Close();
    c.Open();
    m_carregandoLista = true;
    dbgPeriodos->clear();
    // Groups are found by name, so taxpayers with the same name share one group row even if their
    // keys differ.
    QHash<QString, QTreeWidgetItem *> grupos;
    QTreeWidgetItem *selecionar = nullptr, *primeiro = nullptr;
    for (c.First(); !c.Eof(); c.Next()) {
        const QString nome = aparado(c.FieldByName(QStringLiteral("NOME_EMPR")));
        // A reference into the hash: an unknown name inserts a null pointer, and the assignment
        // below fills that same entry. The reference is not kept past this turn, as a later
        // insertion may move the entries.
        QTreeWidgetItem *&grupo = grupos[nome];
        if (!grupo) {
            // Top-level row for the taxpayer. It carries no key, and since each group gets at
            // least one period below it, childCount() tells the two kinds of row apart.
            grupo = new QTreeWidgetItem(dbgPeriodos);
            grupo->setText(cPeriodo, QStringLiteral("Contribuinte : ") + nome);
            grupo->setFirstColumnSpanned(true);
        }
        auto *item = new QTreeWidgetItem(grupo);
        const auto t = [&c](const char *campo) { return aparado(c.FieldByName(QLatin1String(campo))); };
        const int m = c.FieldByName(QStringLiteral("MOVIMENTO")).AsInteger();
        item->setText(cMovimento, QString::number(m));
        item->setText(cPeriodo, periodoExibido(t("PERIODO_FISCAL")));
        item->setText(cUF, t("UF"));
        item->setText(cContribuinte, nome);
        item->setText(cCNPJ, t("CNPJ"));
        item->setText(cCPF, t("CPF"));
        item->setText(cIE, t("IE"));
        item->setText(cDocumento, t("DESC_OBRIGATORIEDADE"));
        item->setText(cFinalidade, t("DESC_DOCUMENTO_SUBSTITUTO"));
        item->setText(cConteudo, t("DESC_COMMOVIMENTO"));
        item->setText(cOrigem, t("INDICADOR_ENTRADA"));
        const auto dh = [&c](const char *campo) {
            return dataHora(c.FieldByName(QLatin1String(campo)).Value(), "dd/MM/yyyy hh:mm");
        };
        item->setText(cAssinado, dh("DATAHORA_ASSINATURA"));
        item->setText(cGeracao, dh("DATAHORA_GERACAO"));
        item->setText(cTransmitido, dh("DATAHORA_TRANSMISSAO"));
        if (!primeiro)
            primeiro = item;
        if (m == alvo)
            selecionar = item;
    }
    dbgPeriodos->expandAll();
    // Released before the row is selected, so that the selection slot does its normal work for the
    // final row.
    m_carregandoLista = false;
    QTreeWidgetItem *item = selecionar ? selecionar : primeiro;
    if (item) {
        dbgPeriodos->setCurrentItem(item);
        // Places the query's cursor on the selected row even if the slot did not run.
        c.Locate(QStringLiteral("MOVIMENTO"), FbValue(item->text(cMovimento).toInt()));
    }
    // Repeated here because an empty list selects nothing, and then no slot would clear the old
    // generation data or update the buttons.
    exibeDadosGeracao();
    DtsGenericoDataChange();
}

// Selects the period's row and moves the query's cursor with it. When the key is not in the list
// it returns false and the selection stays where it was.
bool TfrmMovimento::localizaPeriodo(int pMovimento)
{
    for (QTreeWidgetItemIterator it(dbgPeriodos); *it; ++it)
        if ((*it)->childCount() == 0 && (*it)->text(cMovimento).toInt() == pMovimento) {
            dbgPeriodos->setCurrentItem(*it);
            consulta().Locate(QStringLiteral("MOVIMENTO"), FbValue(pMovimento));
            return true;
        }
    return false;
}

// Returns 0 when nothing is selected or when the selection is a taxpayer's group row. Callers
// treat a value above 0 as a period.
int TfrmMovimento::movimentoSelecionado() const
{
    const QTreeWidgetItem *item = dbgPeriodos->currentItem();
    return item && item->childCount() == 0 ? item->text(cMovimento).toInt() : 0;
}

// Reads the query's current record, not the tree, so it is right only while the cursor follows the
// selection. With no list, no rows or no period selected it returns an empty text, the same as for
// a NULL column.
QString TfrmMovimento::textoCampoConsulta(const char *pCampo) const
{
    if (!m_consultas || !consulta().Active() || consulta().IsEmpty() || movimentoSelecionado() == 0)
        return {};
    return aparado(consulta().FieldByName(QLatin1String(pCampo)));
}

// --- Item and button states ------------------------------------------------------------------------

void TfrmMovimento::DtsGenericoDataChange()
{
    // The counter over the list counts the periods the list shows, at the one selected (the
    // edited dataset behind it holds other rows).
    if (Edicao.TcxLabelRecno) {
        Edicao.RotuloPelaPaginacao = true;
        int total = 0, atual = 0;
        // Only rows that have a parent and no children are periods. With the third of twelve
        // selected the label reads "3 / 12"; with none selected it shows just the total.
        for (QTreeWidgetItemIterator it(dbgPeriodos); *it; ++it)
            if ((*it)->childCount() == 0 && (*it)->parent()) {
                ++total;
                if (*it == dbgPeriodos->currentItem())
                    atual = total;
            }
        Edicao.TcxLabelRecno->setText(atual > 0 ? QStringLiteral("%1 / %2 ").arg(atual).arg(total)
                                                : QString::number(total) + QLatin1Char(' '));
    }
    TDataSet *ds = DataSetEditado();
    if (!ds || !m_consultas)
        return;
    const TDataSetState estado = ds->State();
    const bool browse = estado == TDataSetState::dsBrowse;
    const bool editando = estado == TDataSetState::dsEdit || estado == TDataSetState::dsInsert;
    const bool temLinha = movimentoSelecionado() > 0;
    // Visibility follows the selected row. In browse, a row with STATUS "A" shows Close and hides
    // Open, and another status does the reverse. During an edit with a row selected both are
    // hidden. With no row, Open stays visible.
    const bool abrirVisivel = browse && temLinha && textoCampoConsulta("STATUS") != QLatin1String("A");
    NavItemAbrirMovimento->setVisible(abrirVisivel || !temLinha);
    NavItemFecharMovimento->setVisible(browse && temLinha && !abrirVisivel);
    const bool entrada15 = Configuracoes() && Configuracoes()->IDFormulario == 15;
    if (!entrada15) {
        // A new period is not offered while the selected one is open, since Open is then hidden.
        // flgNovo keeps the same answer for the framework's command.
        NavItemNovo->setEnabled(browse && NavItemAbrirMovimento->isVisible());
        flgNovo = NavItemNovo->isEnabled();
    }
    if (!editando) {
        btnObterPerfil->setEnabled(!browse);
        // A period that has been generated cannot be altered; btnDesbloquearClick is the way back
        // to editing it.
        NavItemAlterar->setEnabled(temLinha && textoCampoConsulta("DATAHORA_GERACAO").isEmpty());
        flgAlterar = NavItemAlterar->isEnabled();
        if (EmPesquisa)
            NavItemSelecionar->setEnabled(temLinha);
    }
    // Unlocking needs a stored period with MOVIMENTO_BLOQUEADO "S" and no edit in progress.
    // Obligation "E" and rows marked as substitute taxpayer in the UF are excluded.
    btnDesbloquear->setEnabled(!NavItemConfirmar->isEnabled() && !editando && temLinha
                               && textoCampoConsulta("MOVIMENTO_BLOQUEADO") == QLatin1String("S")
                               && textoCampoConsulta("OBRIGATORIEDADE") != QLatin1String("E")
                               && textoCampoConsulta("CONTRIBUINTE_SUBSTITUTO_NA_UF") != QLatin1String("S"));
}

void TfrmMovimento::dtsGenericoStateChange()
{
    TFrmGenFormManEdit::dtsGenericoStateChange();
    TDataSet *ds = DtsGenerico.DataSet();
    if (!ds || !dm() || !NavItemAbrirMovimento)
        return;
    trabalho::TComando cmd(dmRef().sqlCon);
    // Whether the actions are enabled depends on any open period in the database, while
    // DtsGenericoDataChange shows or hides them by the selected row. With another period open, a
    // closed row shows Open, but disabled.
    const bool aberto = cmd.existe(QStringLiteral("select m.MOVIMENTO from MOVIMENTO m where m.status = 'A'"));
    const bool browse = ds->State() == TDataSetState::dsBrowse;
    const bool linhas = movimentoSelecionado() > 0 || (ds->Active() && !ds->IsEmpty());
    NavItemAbrirMovimento->setEnabled(!aberto && browse && linhas);
    NavItemFecharMovimento->setEnabled(aberto && browse && linhas);
    const TDataSetState estado = ds->State();
    // An insert starts with taxpayer and period alone. Browse locks all the editors. An edit is
    // left alone here, since NavItemAlterarClick opens its editors afterwards.
    if (estado == TDataSetState::dsInsert) {
        estadoEditoresInsercao();
    } else {
        btnObterPerfil->setEnabled(false);
        if (browse) {
            dlcContribuinte->setEnabled(false);
            dbePeriodoFiscal->setEnabled(false);
            for (QWidget *w : {static_cast<QWidget *>(dlcObrigatoriedade), static_cast<QWidget *>(dbeDocSubstituto),
                               static_cast<QWidget *>(dlcDocSubstituto), static_cast<QWidget *>(dbeComMovimento),
                               static_cast<QWidget *>(dlcComMovimento)})
                w->setEnabled(false);
        }
    }
    // The state of the purpose list stands for "the profile is loaded": carregaPerfilContribuinte
    // enables it. A new period thus cannot be confirmed before its profile has been loaded.
    if (estado == TDataSetState::dsInsert || estado == TDataSetState::dsEdit)
        NavItemConfirmar->setEnabled(dlcDocSubstituto->isEnabled());
    // Comes last because the unlock button's rule reads the state of NavItemConfirmar set just
    // above.
    DtsGenericoDataChange();
}

// First stage of an insert: the user gives the taxpayer and the period and loads the profile.
// carregaPerfilContribuinte then opens the remaining editors. The purpose editors are not touched
// here; NavItemNovoClick turns them off itself.
void TfrmMovimento::estadoEditoresInsercao()
{
    btnObterPerfil->setEnabled(true);
    dlcContribuinte->setEnabled(true);
    dbePeriodoFiscal->setEnabled(true);
    dlcObrigatoriedade->setEnabled(false);
    dbeComMovimento->setEnabled(false);
    dlcComMovimento->setEnabled(false);
    for (QWidget *w : {static_cast<QWidget *>(lblCNPJ), static_cast<QWidget *>(dbeCNPJ), static_cast<QWidget *>(lblIE),
                       static_cast<QWidget *>(dbeIE)})
        w->setVisible(false);
}

// --- Binding ------------------------------------------------------------------------------------------

void TfrmMovimento::vinculaCamposConsulta()
{
    if (!m_consultas)
        return;
    {
        // The selection slot would clear the labels, might take the focus and would reload the
        // generation data; the labels are set from the row below instead.
        const QSignalBlocker b1(dlcContribuinte);
        selecionaContribuinte(textoCampoConsulta("CONTRIBUINTE").toInt());
    }
    const QString cnpj = textoCampoConsulta("CNPJ"), cpf = textoCampoConsulta("CPF");
    // The caption turns to CPF only when the CPF is the one filled. With both empty it stays CNPJ.
    lblCNPJ->setText(!cnpj.isEmpty() || cpf.isEmpty() ? QStringLiteral("CNPJ:") : QStringLiteral("CPF:"));
    dbeCNPJ->setText(!cnpj.isEmpty() ? cnpj : cpf);
    dbeIE->setText(textoCampoConsulta("IE"));
    for (QWidget *w : {static_cast<QWidget *>(lblCNPJ), static_cast<QWidget *>(dbeCNPJ), static_cast<QWidget *>(lblIE),
                       static_cast<QWidget *>(dbeIE)})
        w->setVisible(true);
    dbePeriodoFiscal->setText(textoCampoConsulta("PERIODO_FISCAL"));
    // After an insert the list may still hold just what one profile allows. The complete list is
    // needed so that findData can find the stored obligation.
    preencheListaCompleta();
    dlcObrigatoriedade->setCurrentIndex(dlcObrigatoriedade->findData(textoCampoConsulta("OBRIGATORIEDADE")));
    // Writing the codes is enough: the connections made in criaEditores move the two lists to
    // match.
    dbeDocSubstituto->setText(textoCampoConsulta("DOCUMENTO_SUBSTITUTO"));
    dbeComMovimento->setText(textoCampoConsulta("COMMOVIMENTO"));
    btnObterPerfil->setEnabled(false);
}

// Brings the edited dataset to the period selected in the list and then the editors to the same
// row. Commands that act on the edited record call it first, since moving through the list does
// not move that dataset.
void TfrmMovimento::reposicionaMovimento()
{
    const int m = movimentoSelecionado();
    TDataSet *ds = DataSetEditado();
    if (ds && m > 0) {
        if (!ds->Active())
            ds->Open();
        ds->Locate(QStringLiteral("MOVIMENTO"), FbValue(m));
    }
    vinculaCamposConsulta();
}

// Has to run before the list is reloaded in any other way, because it finds the neighbour in the
// old tree, where the deleted period is still selected.
void TfrmMovimento::reposicionaAposExclusao()
{
    std::vector<QTreeWidgetItem *> linhas;
    for (QTreeWidgetItemIterator it(dbgPeriodos); *it; ++it)
        if ((*it)->childCount() == 0)
            linhas.push_back(*it);
    const int lembrado = movimentoSelecionado();
    int alvo = 0;
    // With rows 10, 11 and 12, deleting 11 leads to 12 and deleting 12 leads to 11. The neighbour
    // may belong to another taxpayer, as group rows are not counted. If the deleted row was the
    // only one, the target stays 0.
    for (size_t i = 0; i < linhas.size(); ++i)
        if (linhas[i]->text(cMovimento).toInt() == lembrado) {
            // The next row, or the previous when there is none.
            if (i + 1 < linhas.size())
                alvo = linhas[i + 1]->text(cMovimento).toInt();
            else if (i > 0)
                alvo = linhas[i - 1]->text(cMovimento).toInt();
        }
    recarregaLista(alvo);
    if (alvo > 0)
        localizaPeriodo(alvo);
    reposicionaMovimento();
}

// --- Creating a period --------------------------------------------------------------------------

void TfrmMovimento::NavItemNovoClick()
{
    PgcPage->setCurrentWidget(TshDados);
    if (dm() && dmRef().MovimentoAberto() > 0) {
        MessageBox(this, QStringLiteral("Existe um arquivo aberto. Feche o arquivo antes de criar um novo."), kAtencao, TIconeMensagem::Aviso);
        return;
    }
    if (!DataSetEditado())
        return;
    // carregaPerfilContribuinte replaces the profile only when the calculation succeeds, so a
    // profile from an earlier period has to be removed here.
    fPerfilContribuinte.clear();
    {
        const QSignalBlocker b1(dlcContribuinte);
        dlcContribuinte->setCurrentIndex(-1);
    }
    dbePeriodoFiscal->clear();
    dbeDocSubstituto->clear();
    dbeComMovimento->clear();
    dlcObrigatoriedade->clear();
    // The flag is raised just for the framework's command and then gets its former value back, as
    // set by DtsGenericoDataChange.
    const bool podia = flgNovo;
    flgNovo = true;
    TFrmGenFormManEdit::NavItemNovoClick();
    flgNovo = podia;
    TDataSet *ds = DataSetEditado();
    // If the framework did not start an insert, the fields below cannot be written.
    if (ds->State() != TDataSetState::dsInsert)
        return;
    // ValidaRegistroEmEdicao requires this field, and the form has no editor for it.
    ds->FieldByName(QStringLiteral("ARQUIVO_MAG")).setAsString(QStringLiteral("1"));
    dbeDocSubstituto->setEnabled(false);
    dlcDocSubstituto->setEnabled(false);
    dlcObrigatoriedade->setEnabled(false);
    dbeCNPJ->clear();
    dbeIE->clear();
    PgcPage->setCurrentWidget(TshDados);
    gbrGeracao->setVisible(false);
    estadoEditoresInsercao();
    // Confirming stays off until ValidaPeriodoFiscal has had the profile loaded.
    NavItemConfirmar->setEnabled(false);
}

bool TfrmMovimento::validaContribuinteSelecionado()
{
    if (dlcContribuinte->currentText().trimmed().isEmpty() || dlcContribuinte->currentIndex() < 0) {
        MessageBox(this, QStringLiteral("Selecione o contribuinte desejado!"), kErro, TIconeMensagem::Erro);
        dlcContribuinte->setFocus();
        return false;
    }
    return true;
}

void TfrmMovimento::btnObterPerfilClick()
{
    if (!validaContribuinteSelecionado())
        return;
    ValidaPeriodoFiscal();
}

// Checks the period typed and, when it passes, also loads the taxpayer's profile and locks the two
// keys. A result of true says the period is acceptable; a failure while loading the profile is
// reported by carregaPerfilContribuinte and does not change it.
bool TfrmMovimento::ValidaPeriodoFiscal()
{
    const QString texto = dbePeriodoFiscal->text().trimmed();
    const auto falha = [this](const QString &msg, const QString &titulo) {
        MessageBox(this, msg, titulo, TIconeMensagem::Erro);
        dbePeriodoFiscal->setFocus();
        return false;
    };
    if (texto.isEmpty())
        return falha(QStringLiteral("O Período Fiscal não foi informado"), kErro);
    bool okMes = false, okAno = false;
    // "032024" gives month 3 and year 2024. A short year such as "0324" reads as 24 and is refused
    // by the limit of 1900.
    const int mes = texto.left(2).toInt(&okMes);
    const int ano = texto.mid(2, 4).toInt(&okAno);
    if (!okMes)
        return falha(QStringLiteral("O Período Fiscal informado é inválido"), kErro);
    if (mes < 1 || mes > 12)
        return falha(QStringLiteral("O Período Fiscal informado é inválido!"), kErro);
    if (!okAno || ano < 1900)
        return falha(QStringLiteral("O Período Fiscal informado é inválido"), kErro);
    // Year and month become one number that sorts by date: 03/2024 is 202403. The lower limit is
    // then 201601, and with a current date in March 2024 the period 202404 is refused as being in
    // the future.
    const int valor = ano * 100 + mes;
    if (valor < 201601)
        return falha(QStringLiteral("O Período Fiscal deve ser igual ou superior a 01/2016."), QStringLiteral("Período Fiscal inválido"));
    const QDate hoje = m_ambiente.Hoje ? m_ambiente.Hoje() : QDate::currentDate();
    if (valor > hoje.year() * 100 + hoje.month())
        return falha(QStringLiteral("O Período Fiscal deve ser igual ou superior a 01/2016 e menor ou igual a %1/%2.")
                         .arg(hoje.month(), 2, 10, QLatin1Char('0'))
                         .arg(hoje.year(), 4, 10, QLatin1Char('0')),
                     QStringLiteral("Período Fiscal inválido"));
    carregaPerfilContribuinte(true);
    // Taxpayer and period are locked once a profile exists, because the documents offered were
    // chosen for that pair.
    if (!fPerfilContribuinte.isEmpty()) {
        dlcContribuinte->setEnabled(false);
        dbePeriodoFiscal->setEnabled(false);
    }
    // The purpose list is enabled by the loading above, so this is where a new period becomes
    // ready to confirm.
    NavItemConfirmar->setEnabled(dlcDocSubstituto->isEnabled());
    return true;
}

void TfrmMovimento::carregaPerfilContribuinte(bool pMostraErro)
{
    if (dlcContribuinte->currentIndex() < 0) {
        if (pMostraErro)
            MessageBox(this, QStringLiteral("Selecione o contribuinte desejado!"), kErro, TIconeMensagem::Erro);
        return;
    }
    try {
        const QString periodo = dbePeriodoFiscal->text().trimmed();
        const auto [inicio, fim] = motor().obtemDatasPeriodoFiscal(periodo);
        const QString ie = dlcContribuinte->currentData(Qt::UserRole + 1).toStringList().value(2);
        // The month's profile is only computed here; it is written when the period is confirmed.
        TOperacoesPerfil perfis(dmRef());
        TFlagsPerfilSTDA flags;
        QString letras;
        // When no profile can be computed, the former value stays; for a new period that is the
        // empty one set by NavItemNovoClick.
        if (perfis.calculaPerfilSTDA(ie, inicio, fim, flags, letras))
            fPerfilContribuinte = letras;
        carregaListaDocumentos(fPerfilContribuinte);
        if (dlcObrigatoriedade->count() == 0)
            MessageBox(this, QStringLiteral("Não foi possível definir nenhum documento com o perfil carregado!"), kErro, TIconeMensagem::Erro);
        // Second stage of the insert: the document, its purpose and its content can now be filled
        // in, and the load button is off until the user types in the period again.
        dlcObrigatoriedade->setEnabled(true);
        dbeComMovimento->setEnabled(true);
        dlcComMovimento->setEnabled(true);
        dbeDocSubstituto->setEnabled(true);
        dlcDocSubstituto->setEnabled(true);
        btnObterPerfil->setEnabled(false);
        dlcObrigatoriedade->setFocus();
    } catch (const TavirError &e) {
        // Handled here, so ValidaPeriodoFiscal goes on and decides by the state of the editors.
        MessageBox(this, e.message(), kErro, TIconeMensagem::Erro);
    }
}

// Moves the text of the editors to the record being inserted or edited; in other states it does
// nothing, as the fields could not be written. The checks and the commands that follow read from
// the record.
void TfrmMovimento::escreveEditoresNoRegistro()
{
    TDataSet *ds = DataSetEditado();
    if (!ds || (ds->State() != TDataSetState::dsInsert && ds->State() != TDataSetState::dsEdit))
        return;
    // A blank editor is stored as NULL, not as an empty text.
    const auto grava = [ds](const char *campo, const QString &valor) {
        TField &f = ds->FieldByName(QLatin1String(campo));
        if (valor.trimmed().isEmpty())
            f.Clear();
        else
            f.setAsString(valor.trimmed());
    };
    // Taxpayer, period and document identify the period, so they are written on insertion only. An
    // edit changes just the purpose and the content.
    if (ds->State() == TDataSetState::dsInsert) {
        TField &c = ds->FieldByName(QStringLiteral("CONTRIBUINTE"));
        if (dlcContribuinte->currentIndex() < 0)
            c.Clear();
        else
            c.setAsInteger(dlcContribuinte->currentData().toInt());
        grava("PERIODO_FISCAL", dbePeriodoFiscal->text());
        grava("OBRIGATORIEDADE", dlcObrigatoriedade->currentIndex() < 0 ? QString() : dlcObrigatoriedade->currentData().toString());
    }
    grava("DOCUMENTO_SUBSTITUTO", dbeDocSubstituto->text());
    grava("COMMOVIMENTO", dbeComMovimento->text());
}

// Gathers all the faults in the error tab before answering, so the user can mend them in one go.
// The editors have to be written to the record first, since most of the checks read it. It also
// fills the two profile columns.
bool TfrmMovimento::ValidaRegistroEmEdicao()
{
    TDataSet *ds = DataSetEditado();
    if (!ds)
        return false;
    Edicao.ReabreCriticas();
    bool falhou = false;
    const auto critica = [&](const QString &campo, const QString &mensagem) {
        AdicionaCritica(campo, mensagem);
        falhou = true;
    };
    const auto vazio = [ds](const char *campo) { return aparado(ds->FieldByName(QLatin1String(campo))).isEmpty(); };
    const int contribuinte = vazio("CONTRIBUINTE") ? 0 : ds->FieldByName(QStringLiteral("CONTRIBUINTE")).AsInteger();
    const QString periodo = aparado(ds->FieldByName(QStringLiteral("PERIODO_FISCAL")));
    if (vazio("CONTRIBUINTE"))
        critica(QStringLiteral("CONTRIBUINTE"), QStringLiteral("O Contibuinte precisa ser preenchido"));
    if (vazio("PERIODO_FISCAL"))
        critica(QStringLiteral("PERIODO_FISCAL"), QStringLiteral("O Período Fiscal precisa ser preenchido"));
    if (vazio("OBRIGATORIEDADE")) {
        critica(QStringLiteral("DOCUMENTO"), QStringLiteral("O Documento precisa ser preenchido"));
    } else {
        // Computed again from the record because an edit does not pass through the load button. If
        // the calculation fails, the profile already held is used.
        if (!periodo.isEmpty()) {
            // The period's profile is computed; it is written once, when the period is confirmed.
            TOperacoesPerfil perfis(dmRef());
            QString letras;
            if (perfis.calculaPerfilSTDA(contribuinte, periodo, letras))
                fPerfilContribuinte = letras;
        }
        const QString obrigatoriedade = aparado(ds->FieldByName(QStringLiteral("OBRIGATORIEDADE")));
        // A document the profile does not allow is removed from both the record and the list, so
        // the user has to choose again.
        if (!motor().validaObrigatoriedade(fPerfilContribuinte, obrigatoriedade, periodo, contribuinte)) {
            ds->FieldByName(QStringLiteral("OBRIGATORIEDADE")).Clear();
            dlcObrigatoriedade->setCurrentIndex(-1);
            critica(QStringLiteral("DOCUMENTO"), QStringLiteral("O Documento é incompatível com o perfil do contribuinte"));
        }
    }
    // The convention, the registration change and the layout code are not written by
    // escreveEditoresNoRegistro, so the row must bring them already filled.
    const std::pair<const char *, const char *> obrigatorios[] = {
        {"CODIGO_CONVENIO", "O Convênio precisa ser preenchido"},
        {"ARQUIVO_MAG", "O Tipo do arquivo precisa ser preenchido"},
        {"DOCUMENTO_SUBSTITUTO", "A Finalidade do arquivo precisa ser preenchida"},
        {"COMMOVIMENTO", "É necessário informar o Conteúdo do arquivo"},
        {"ALTERA_CADASTRO", "É necessário informar se houve Alteração de Cadastro"},
        {"CODIGO_IDENTIFICACAO_PORTARIA", "O Layout TAVIR precisa ser preenchido"},
    };
    for (const auto &[campo, mensagem] : obrigatorios)
        if (vazio(campo))
            critica(QLatin1String(campo), QString::fromUtf8(mensagem));
    // A typed code that the list lacks, such as "7", leaves the list without a choice. Text in the
    // editor together with index -1 therefore means an invalid code; the same holds for the
    // content below.
    if (!dbeDocSubstituto->text().trimmed().isEmpty() && dlcDocSubstituto->currentIndex() < 0)
        critica(QStringLiteral("DOCUMENTO_SUBSTITUTO"),
                QStringLiteral("A Finalidade do arquivo informada é inválida. Selecione um item na lista de opções."));
    if (!dbeComMovimento->text().trimmed().isEmpty() && dlcComMovimento->currentIndex() < 0)
        critica(QStringLiteral("COMMOVIMENTO"),
                QStringLiteral("O Conteúdo do arquivo informado é inválido. Selecione um item na lista de opções."));
    {
        const QString t = dbePeriodoFiscal->text().trimmed();
        bool okMes = false, okAno = false;
        const int mes = t.left(2).toInt(&okMes);
        const int ano = t.mid(2, 4).toInt(&okAno);
        if (!okMes || !okAno || mes < 1 || mes > 12 || ano < 1900)
            critica(QStringLiteral("PERIODO_FISCAL"), QStringLiteral("O Período Fiscal informado é inválido."));
    }
    // Written after the checks because the obligation may have just been cleared, and the
    // resulting profile depends on it.
    ds->FieldByName(QStringLiteral("PERFIL_ORIGINAL")).setAsString(fPerfilContribuinte);
    ds->FieldByName(QStringLiteral("PERFIL_RESULTANTE"))
        .setAsString(TOperacoesMovimento::calculaPerfilResultante(fPerfilContribuinte, aparado(ds->FieldByName(QStringLiteral("OBRIGATORIEDADE")))));
    if (falhou) {
        MessageBox(this, QStringLiteral("Preenchimento incorreto dos campos.\r\nVerifique a guia Erros de Preenchimento."), QString(),
                   TIconeMensagem::Aviso);
        PgcPage->setTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao), true);
        PgcPage->setCurrentWidget(Edicao.TshErrosValidacao);
        return false;
    }
    return true;
}

// Looks for a period with the same month, document and IE. The comparison is by IE and not by the
// taxpayer's key, so two registrations with the same IE count as one taxpayer. Both the month and
// the IE come from the editors.
bool TfrmMovimento::naoExisteMovimentoIgual()
{
    TDataSet *ds = DataSetEditado();
    trabalho::TComando cmd(dmRef().sqlCon);
    return !cmd.existe(QStringLiteral("select m.MOVIMENTO, m.PERIODO_FISCAL, c.IE from MOVIMENTO m join CONTRIBUINTE c on "
                                      "(c.CONTRIBUINTE = m.CONTRIBUINTE) where m.PERIODO_FISCAL = :Periodo and c.IE = :Inscricao "
                                      "and m.OBRIGATORIEDADE = :Obrigatoriedade"),
                       {{"Periodo", FbValue(dbePeriodoFiscal->text().trimmed())},
                        {"Inscricao", FbValue(dlcContribuinte->currentData(Qt::UserRole + 1).toStringList().value(2))},
                        {"Obrigatoriedade", FbValue(aparado(ds->FieldByName(QStringLiteral("OBRIGATORIEDADE"))))}});
}

void TfrmMovimento::NavItemConfirmarClick()
{
    TDataSet *ds = DataSetEditado();
    if (!ds)
        return;
    TDM &d = dmRef();

    // A. From with data to without data: the period is replaced by an empty one.
    if (ds->State() == TDataSetState::dsEdit && aparado(ds->FieldByName(QStringLiteral("COMMOVIMENTO"))) == QLatin1String("0")
        && dbeComMovimento->text().trimmed() == QLatin1String("1")) {
        if (MessageBox(this,
                       QStringLiteral("A T E N Ç Ã O\r\rNa alteração do movimento de “Com dados informados” para “Sem dados informados ”\r"
                                      "o movimento será excluído e todos os dados que tenham sido informados serão perdidos\r"
                                      "de forma definitiva, sendo criado um novo movimento vazio.\rConfirma a alteração? \r"),
                       QString(), TIconeMensagem::Aviso, TBotoesMensagem::OkCancelar)
            != TRespostaMensagem::Ok)
            return;
        if (d.MovimentoAberto() > 0) {
            MessageBox(this, QStringLiteral("Existe um arquivo aberto.  Antes de realizar esta alteração você deve fecha-lo."), kAtencao,
                       TIconeMensagem::Aviso);
            return;
        }
        // Everything the new period needs is copied before the cancel. NavItemCancelarClick binds
        // the editors to the list again, and the purpose typed by the user would be lost.
        const int antigo = ds->FieldByName(QStringLiteral("MOVIMENTO")).AsInteger();
        TNovoMovimento n;
        n.Contribuinte = ds->FieldByName(QStringLiteral("CONTRIBUINTE")).AsInteger();
        n.PeriodoFiscal = aparado(ds->FieldByName(QStringLiteral("PERIODO_FISCAL")));
        n.Obrigatoriedade = aparado(ds->FieldByName(QStringLiteral("OBRIGATORIEDADE")));
        n.DocumentoSubstituto = dbeDocSubstituto->text().trimmed();
        n.ComMovimento = QString::number(dbeComMovimento->text().trimmed().toInt());
        n.PerfilOriginal = aparado(ds->FieldByName(QStringLiteral("PERFIL_ORIGINAL")));
        NavItemCancelarClick();
        // Stays 0 when the engine fails, and the list then goes back to the former period.
        int novo = 0;
        try {
            novo = motor().substituirPorMovimentoVazio(antigo, n);
        } catch (const TavirError &e) {
            MessageBox(this, e.message(), kErro, TIconeMensagem::Erro);
        }
        recarregaLista(novo > 0 ? novo : antigo);
        reposicionaMovimento();
        return;
    }

    // From here on the values come from the record.
    escreveEditoresNoRegistro();
    const bool inseriu = ds->State() == TDataSetState::dsInsert;
    const QDate hoje = m_ambiente.Hoje ? m_ambiente.Hoje() : QDate::currentDate();
    const QString obrigatoriedade = aparado(ds->FieldByName(QStringLiteral("OBRIGATORIEDADE")));
    const QString periodo = aparado(ds->FieldByName(QStringLiteral("PERIODO_FISCAL")));
    bool okMes = false, okAno = false;
    int mes = periodo.left(2).toInt(&okMes), ano = periodo.mid(2, 4).toInt(&okAno);
    // A month or year that cannot be read is replaced by today's so that dates can still be
    // formed. The period itself is not corrected: ValidaRegistroEmEdicao reports it further on.
    if (!okMes)
        mes = hoje.month();
    if (!okAno)
        ano = hoje.year();
    // Document "P" covers a single day, so both dates are equal. With T551_IND_DT at 2 or 3 and an
    // inventory date present, it is that date; otherwise it is the last day of the month.
    const auto datasInventario = [&](QDate ultimo) {
        const TField &indDt = ds->FieldByName(QStringLiteral("T551_IND_DT"));
        const bool peloInventario = !indDt.IsNull() && (indDt.AsInteger() == 2 || indDt.AsInteger() == 3);
        const QDate data = peloInventario && !ds->FieldByName(QStringLiteral("T551_DT_INV")).IsNull()
                               ? ds->FieldByName(QStringLiteral("T551_DT_INV")).Value().toDate()
                               : ultimo;
        ds->FieldByName(QStringLiteral("DATA_INICIAL")).setValue(FbValue(data));
        ds->FieldByName(QStringLiteral("DATA_FINAL")).setValue(FbValue(data));
    };

    // B. Preparing the new row.
    if (inseriu) {
        // The checks run before daysInMonth() is used. The record stays in insertion after the
        // message, so the user can correct the period.
        const QDate primeiro(ano, mes, 1);
        if (ano < 1 || ano > 9999 || mes < 1 || mes > 12 || !primeiro.isValid()) {
            MessageBox(this, QStringLiteral("O Período fiscal informado é inválido."), kErro, TIconeMensagem::Erro);
            return;
        }
        // The month's length takes leap years into account: 022024 ends on 29/02/2024.
        const QDate ultimo(ano, mes, primeiro.daysInMonth());
        // Document "P" takes its dates from the inventory and skips the search for an equal
        // period.
        if (obrigatoriedade == QLatin1String("P")) {
            datasInventario(ultimo);
        } else {
            ds->FieldByName(QStringLiteral("DATA_INICIAL")).setValue(FbValue(primeiro));
            ds->FieldByName(QStringLiteral("DATA_FINAL")).setValue(FbValue(ultimo));
            if (!naoExisteMovimentoIgual()) {
                MessageBox(this, QStringLiteral("Já existe na base do TAVIR um movimento com os mesmos dados fiscais."), QStringLiteral("Aviso"),
                           TIconeMensagem::Erro);
                return;
            }
        }
        const QStringList dados = dlcContribuinte->currentData(Qt::UserRole + 1).toStringList();
        if (!dados.value(0).isEmpty())
            ds->FieldByName(QStringLiteral("CNPJ_MF")).setAsString(dados.value(0));
        if (obrigatoriedade == QLatin1String("D"))
            ds->FieldByName(QStringLiteral("POSSUI_INFO_GIAM")).setAsString(QStringLiteral("S"));
        // A period is stored closed. "A" is the status of an open one.
        ds->FieldByName(QStringLiteral("STATUS")).setAsString(QStringLiteral("F"));
    } else if (obrigatoriedade == QLatin1String("P")) {
        // When editing, the dates are worked out again for document "P" alone, whose day depends
        // on the inventory fields. Other documents keep theirs.
        const QDate primeiro(ano, mes, 1);
        if (primeiro.isValid())
            datasInventario(QDate(ano, mes, primeiro.daysInMonth()));
    }

    // C. The record check, then the command that stores the period.
    ds->FieldByName(QStringLiteral("CONTRIBUINTE_SUBSTITUTO_NA_UF")).setAsString(QStringLiteral("N"));
    if (!ValidaRegistroEmEdicao())
        return;
    int m = 0;
    try {
        if (inseriu) {
            TNovoMovimento n;
            n.Contribuinte = ds->FieldByName(QStringLiteral("CONTRIBUINTE")).AsInteger();
            n.PeriodoFiscal = periodo;
            n.Obrigatoriedade = obrigatoriedade;
            n.DocumentoSubstituto = aparado(ds->FieldByName(QStringLiteral("DOCUMENTO_SUBSTITUTO")));
            n.ComMovimento = aparado(ds->FieldByName(QStringLiteral("COMMOVIMENTO")));
            n.PerfilOriginal = fPerfilContribuinte;
            n.GravarPerfilSTDA = true;
            // Pairs each column with the member that receives it, which keeps the copying in a
            // single loop. It has to happen before the Cancel below, which discards the row the
            // values come from.
            for (const auto &[campo, valor] : {std::pair<const char *, FbValue *>{"SALDO_CREDOR_ANTERIOR", &n.SaldoCredorAnterior},
                                               {"SALDO_CREDOR_ANTERIOR_IPI", &n.SaldoCredorAnteriorIPI},
                                               {"CRED_ACUM_REMAN", &n.CredAcumReman},
                                               {"IND_QAF", &n.IndQaf},
                                               {"T551_IND_DT", &n.Inventario.IND_DT},
                                               {"T551_DT_INV", &n.Inventario.DT_INV},
                                               {"T551_NUM_LCTO", &n.Inventario.NUM_LCTO}})
                *valor = ds->FieldByName(QLatin1String(campo)).Value();
            // The dataset's row served just to gather and check the values. The engine creates the
            // period from n, so the pending insert is dropped first.
            ds->Cancel();
            m = motor().criarMovimento(n);
            // The new period's folder gets the empty report datasets of the installation.
            if (m > 0) {
                trabalho::TComando cmd(dmRef().sqlCon);
                // The last day is read back from the stored row, as PastaDoMovimento takes it
                // together with the key and the period. A NULL date is passed as an invalid QDate.
                const FbValue fim = cmd.valor(QStringLiteral("select DATA_FINAL from MOVIMENTO where MOVIMENTO = :M"), {{"M", FbValue(m)}});
                CopiaCdsLimposMovimento(dmRef().Pastas().instalacao,
                                        dmRef().PastaDoMovimento(m, n.PeriodoFiscal.trimmed(), fim.isNull() ? QDate() : fim.toDate()), false);
            }
        } else {
            m = ds->FieldByName(QStringLiteral("MOVIMENTO")).AsInteger();
            // The inventory values are taken before the record is posted. They go to the engine
            // for document "P" only; other documents pass a null pointer.
            TInventarioMovimento inv{ds->FieldByName(QStringLiteral("T551_IND_DT")).Value(),
                                     ds->FieldByName(QStringLiteral("T551_DT_INV")).Value(),
                                     ds->FieldByName(QStringLiteral("T551_NUM_LCTO")).Value()};
            if (!TFrmGenFormMan::ConfirmaRegistro())
                return;
            motor().confirmarMovimento(m, obrigatoriedade == QLatin1String("P") ? &inv : nullptr);
        }
    } catch (const TavirError &e) {
        // An edit that failed is undone. The method then goes on to the reload below, so the
        // screen shows what is really stored.
        if (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert)
            ds->Cancel();
        MessageBox(this, e.message(), kErro, TIconeMensagem::Erro);
    }
    PgcPage->setTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao), false);

    // D. The list on the period, the editors on the list.
    if (!ds->Active())
        ds->Open();
    // m is 0 when the creation failed, and the list then keeps its former selection or takes the
    // first row.
    recarregaLista(m);
    if (m > 0) {
        localizaPeriodo(m);
        ds->Locate(QStringLiteral("MOVIMENTO"), FbValue(m));
    }
    atualizaStatus(d.MovimentoAberto());
    vinculaCamposConsulta();
    dtsGenericoStateChange();
}

// --- The list's commands ------------------------------------------------------------------------

void TfrmMovimento::NavItemAlterarClick()
{
    // The edit has to start on the period selected in the list, which may not be the dataset's
    // current row.
    reposicionaMovimento();
    const bool podia = flgAlterar;
    flgAlterar = true;
    TFrmGenFormManEdit::NavItemAlterarClick();
    flgAlterar = podia;
    TDataSet *ds = DataSetEditado();
    const bool editando = ds && ds->State() == TDataSetState::dsEdit;
    // The keys of a stored period cannot be changed; escreveEditoresNoRegistro does not write them
    // during an edit either.
    dlcContribuinte->setEnabled(!editando);
    dbePeriodoFiscal->setEnabled(!editando);
    dlcObrigatoriedade->setEnabled(!editando);
    if (editando) {
        for (QWidget *w : {static_cast<QWidget *>(dbeDocSubstituto), static_cast<QWidget *>(dlcDocSubstituto),
                           static_cast<QWidget *>(dbeComMovimento), static_cast<QWidget *>(dlcComMovimento)})
            w->setEnabled(true);
        // Needed here because dtsGenericoStateChange decided on this button when the edit began,
        // before the purpose list was enabled.
        NavItemConfirmar->setEnabled(true);
    }
}

void TfrmMovimento::NavItemCancelarClick()
{
    TFrmGenFormManEdit::NavItemCancelarClick();
    // Discards what was typed by copying the selected row back to the editors, then sets editors
    // and buttons for the state the dataset is now in.
    vinculaCamposConsulta();
    dtsGenericoStateChange();
}

void TfrmMovimento::NavItemPesquisarClick()
{
    const bool podia = flgPesquisar;
    flgPesquisar = true;
    TFrmGenFormManEdit::NavItemPesquisarClick();
    flgPesquisar = podia;
    PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), true);
    PgcPage->setCurrentWidget(TshPesquisa);
    // Set before the reload, which ends in DtsGenericoDataChange, where this flag decides whether
    // the select button is updated.
    EmPesquisa = true;
    recarregaLista(movimentoSelecionado());
}

void TfrmMovimento::NavItemSelecionarClick()
{
    // The framework's selection then works on the period chosen in the tree and not on the row
    // where the dataset happened to be.
    reposicionaMovimento();
    TFrmGenFormManEdit::NavItemSelecionarClick();
    dbgPeriodos->expandAll();
}

void TfrmMovimento::NavItemFecharClick()
{
    // Yes checks and confirms the record, No cancels the edit and goes on to close, and Cancel
    // leaves the form open.
    TDataSet *ds = DataSetEditado();
    if (ds && (ds->State() == TDataSetState::dsInsert || ds->State() == TDataSetState::dsEdit)) {
        const TRespostaMensagem r = MessageBox(this, QStringLiteral("Existe um registro em estado de Inserção/Edição\r\rConfirma gravação deste registro?"),
                                               QString(), TIconeMensagem::Pergunta, TBotoesMensagem::SimNaoCancelar);
        if (r == TRespostaMensagem::Sim) {
            escreveEditoresNoRegistro();
            if (!ValidaRegistroEmEdicao())
                return;
            NavItemConfirmarClick();
            // The confirmation can end without storing, after a refusal or a message. A record
            // still being edited keeps the form open so that nothing typed is lost.
            if (ds->State() == TDataSetState::dsInsert || ds->State() == TDataSetState::dsEdit)
                return;
            close();
            return;
        }
        if (r == TRespostaMensagem::Nao)
            NavItemCancelarClick();
        else
            return;
    }
    TFrmGenFormManEdit::NavItemFecharClick();
}

// Texts of the wait window, in the order NavItemAbrirMovimentoClick shows them. The one about the
// CFOPs appears only when the period has to get them.
const QString TfrmMovimento::kEtapaVerificando = QStringLiteral("Verificando a integridade dos dados do movimento");
const QString TfrmMovimento::kEtapaPerfil = QStringLiteral("Localizando o perfil do contribuinte");
const QString TfrmMovimento::kEtapaAbrindo = QStringLiteral("Abrindo o movimento e carregando os seus dados");
const QString TfrmMovimento::kEtapaCfops = QStringLiteral("Definindo os CFOPs do dia");
const QString TfrmMovimento::kEtapaTelas = QStringLiteral("Preparando as telas do movimento");

// Opens the selected period: it checks the data's integrity, requires a profile for the taxpayer,
// lets the engine open the period, fills the daily CFOPs if needed, then updates the menu and the
// status and closes this form. Each refusal leaves the form on the screen.
void TfrmMovimento::NavItemAbrirMovimentoClick()
{
    // A second click while the first runs does nothing.
    if (m_abrindo)
        return;
    m_abrindo = true;
    // The wait window stays while the period opens; it goes before any box and at the end.
    TfrmMsgEsperaContextoValidacao::ShowMsgEspera(QString());
    // Runs on each way out, exceptions included. Otherwise the wait window would remain and
    // m_abrindo would block later attempts.
    AoSair fim([this] {
        m_abrindo = false;
        TfrmMsgEsperaContextoValidacao::HideMsgEspera();
    });
    TDM &d = dmRef();
    // On the list page the dataset may be on another row, so it is brought to the selected one
    // first.
    if (PgcPage->currentWidget() == TshPesquisa)
        reposicionaMovimento();
    const int m = movimentoSelecionado();
    TDataSet *ds = DataSetEditado();
    if (!ds->Active())
        ds->Open();
    if (m > 0 && ds->Locate(QStringLiteral("MOVIMENTO"), FbValue(m))) {
        // The wait says what a large period's opening is doing at each step.
        TfrmMsgEsperaContextoValidacao::ShowMsgEspera(kEtapaVerificando);
        if (!d.VerificaCheckReg(true)) {
            TfrmMsgEsperaContextoValidacao::HideMsgEspera();
            MessageBox(this,
                       QStringLiteral("ATENÇÃO\r\n\r\nOs dados deste Movimento estão corrompidos, entre em contato com o Administrador do sistema."),
                       kAtencao, TIconeMensagem::Erro);
            return;
        }
        // Located again so that the dates below come from period m, wherever the check may have
        // left the cursor.
        ds->Locate(QStringLiteral("MOVIMENTO"), FbValue(m));
        const QString ie = textoCampoConsulta("IE");
        QDate ini = ds->FieldByName(QStringLiteral("DATA_INICIAL")).IsNull() ? QDate() : ds->FieldByName(QStringLiteral("DATA_INICIAL")).Value().toDate();
        QDate fimPeriodo = ds->FieldByName(QStringLiteral("DATA_FINAL")).IsNull() ? QDate() : ds->FieldByName(QStringLiteral("DATA_FINAL")).Value().toDate();
        trabalho::TComando cmd(d.sqlCon);
        // The IE is read from the taxpayer's own record; the one shown in the list is used only if
        // that is blank.
        const QString ieContribuinte = cmd.valor(QStringLiteral("select c.IE from CONTRIBUINTE c join MOVIMENTO m on (m.CONTRIBUINTE = c.CONTRIBUINTE) "
                                                                "where m.MOVIMENTO = :M"),
                                                 {{"M", FbValue(m)}})
                                           .toText();
        TfrmMsgEsperaContextoValidacao::ShowMsgEspera(kEtapaPerfil);
        TOperacoesPerfil perfis(d);
        // Without a profile covering the dates the documents and menus could not be decided, so
        // the period is not opened.
        if (!perfis.localizaRegistroPerfilContribuinte(ieContribuinte.isEmpty() ? ie : ieContribuinte, ini, fimPeriodo, false)) {
            TfrmMsgEsperaContextoValidacao::HideMsgEspera();
            MessageBox(this,
                       QStringLiteral("O Contribuinte selecionado ainda não está vinculado a um perfil.\r\nAcesse o Cadastro de "
                                      "Contribuintes/Perfil para obter o perfil do mesmo.\r\n\r\nO documento não pode ser aberto!"),
                       QString(), TIconeMensagem::Aviso);
            return;
        }
        TDM::AjustaDataPerfil(ini, fimPeriodo);
        // Remembered so that a real opening can be told apart afterwards: going from 0 to 42
        // counts as opened, while an unchanged value means a refusal or a finished deletion.
        const int antes = d.MovimentoAberto();
        TfrmMsgEsperaContextoValidacao::ShowMsgEspera(kEtapaAbrindo);
        const bool abriu = motor().AbrirMovimento(m);
        if (abriu) {
            const QString obrig = aparado(ds->FieldByName(QStringLiteral("OBRIGATORIEDADE")));
            // A blank document is passed as a null QChar, since front() on an empty text is not
            // allowed.
            d.AtualizarIND_GEF(m, aparado(ds->FieldByName(QStringLiteral("COMMOVIMENTO"))), obrig.isEmpty() ? QChar() : obrig.front());
        }
        if (d.MovimentoAberto() > antes && d.MovimentoAberto() > 0) {
            // The daily CFOPs of a period that has none, from the taxpayer's defaults.
            if (precisaDefinirCFOPs(d, m)) {
                TfrmMsgEsperaContextoValidacao::ShowMsgEspera(kEtapaCfops);
                DefineCFOPs(d, m, m_ambiente.Hoje);
            }
            TfrmMsgEsperaContextoValidacao::ShowMsgEspera(kEtapaTelas);
            // The generation dataset on the opened period's generation for its UF.
            exibeDadosGeracao();
            AtualizarMenuPeloPerfil();
            atualizaStatus(d.MovimentoAberto());
            d.update_autoIncremento(m);
            NavItemAbrirMovimento->setEnabled(false);
            // The form closes before the main window is told, so closeEvent reports through
            // FormFechado first and PeriodoAberto follows.
            close();
            // The main window shows the opened period's tab.
            if (JanelaPrincipal().PeriodoAberto)
                JanelaPrincipal().PeriodoAberto();
            return;
        }
        // A finished deletion or a refusal: the list shows what is left.
        recarregaLista(m);
    }
    NavItemAbrirMovimento->setEnabled(false);
    // Reached when the period was not opened. The state is worked out again, so Open becomes
    // available if the database has no open period.
    dtsGenericoStateChange();
}

void TfrmMovimento::NavItemFecharMovimentoClick()
{
    // When the engine does not close the period, neither the status bar nor the list is touched.
    if (!motor().FecharMovimento())
        return;
    atualizaStatus(0);
    recarregaLista(movimentoSelecionado());
    NavItemAbrirMovimento->setEnabled(true);
}

void TfrmMovimento::NavItemExcluirClick()
{
    reposicionaMovimento();
    btnObterPerfil->setEnabled(false);
    const int m = movimentoSelecionado();
    if (m <= 0)
        return;
    // The open period is refused here, before the question, so the user is not asked to confirm
    // something that cannot be done.
    if (m == dmRef().MovimentoAberto()) {
        MessageBox(this, QStringLiteral("O arquivo selecionado está aberto. Feche o arquivo antes de excluí-lo."), kErro, TIconeMensagem::Erro);
        return;
    }
    if (MessageBox(this, QStringLiteral("Esta operação irá excluir o arquivo e todos os registros associados ao mesmo. Deseja continuar a exclusão?"),
                   QStringLiteral("Continuar Exclusão"), TIconeMensagem::Pergunta, TBotoesMensagem::SimNao)
        != TRespostaMensagem::Sim)
        return;
    TfrmExclusaoMovimento::executar(motor(), m);
    // Follows the deletion at once, as it needs the tree that still holds the deleted row to
    // choose the next one.
    reposicionaAposExclusao();
    TDataSet *ds = DataSetEditado();
    // Reopening drops the deleted period from the edited dataset. The cursor then has to be placed
    // on the selected period again.
    ds->Close();
    ds->Open();
    if (const int atual = movimentoSelecionado(); atual > 0)
        ds->Locate(QStringLiteral("MOVIMENTO"), FbValue(atual));
    MessageBox(this, QStringLiteral("Arquivo excluído com sucesso."), QStringLiteral("TAVIR"), TIconeMensagem::Informacao);
    RegulaBotoes(EmPesquisa ? 3 : 1);
    DtsGenericoDataChange();
}

void TfrmMovimento::btnDesbloquearClick()
{
    TDM &d = dmRef();
    const int m = movimentoSelecionado();
    if (m <= 0)
        return;
    // Another open period prevents the unlocking, but the selected period may itself be the open
    // one.
    if (d.MovimentoAberto() > 0 && d.MovimentoAberto() != m) {
        MessageBox(this, QStringLiteral("Existe um arquivo aberto. Feche o arquivo antes de desbloquear."), kAtencao, TIconeMensagem::Aviso);
        return;
    }
    TDataSet *ds = DataSetEditado();
    // While the record is being edited the unlocking is skipped, and the method just makes sure
    // both datasets are open.
    if (ds->State() != TDataSetState::dsEdit) {
        if (MessageBox(this,
                       QStringLiteral("O desbloqueio para alteração neste movimento irá apagar as\rinformações de Geração e/ou Transmissão do "
                                      "movimento carregado\rno programa TAVIR, no entanto os dados digitados ou importados\rneste movimento "
                                      "não serão apagados com o desbloqueio, e as\rinformações de Geração e/ou Transmissão do arquivo "
                                      "original\rda mídia TAVIR gerada anteriormente não serão afetadas.\r\rVocê deseja desbloquear este "
                                      "movimento?"),
                       QString(), TIconeMensagem::Aviso, TBotoesMensagem::SimNao)
            != TRespostaMensagem::Sim)
            return;
        // An original period may be marked as substitute now.
        bool substituto = false;
        // The question is asked only for a period stored as original, code "0". In other cases the
        // engine is told not to change the purpose.
        if (textoCampoConsulta("DOCUMENTO_SUBSTITUTO") == QLatin1String("0"))
            substituto = MessageBox(this,
                                    QStringLiteral("\r\rVocê está desbloqueando um movimento que está marcado como DEFINITIVO.\rSe você "
                                                   "preferir, o TAVIR pode definir este movimento neste momento como\rSUBSTITUTO. Você "
                                                   "deseja marcar este movimento como SUBSTITUTO agora?\r\r"),
                                    QString(), TIconeMensagem::Aviso, TBotoesMensagem::SimNao)
                         == TRespostaMensagem::Sim;
        motor().desbloquearMovimento(m, substituto);
        recarregaLista(m);
        btnDesbloquear->setEnabled(false);
        // The unlocking removed the generation data, so the labels and the shared texts are
        // emptied too, or the status bar could go on showing the old signature.
        for (QLabel *l : {lblDadosSoftware, lblReciboProtocolo, lblAssinatura, lblSerieHash, lblTransmissao})
            l->clear();
        gbrGeracao->setVisible(false);
        estadoMovimentoForm().textoAssinatura.clear();
        estadoMovimentoForm().textoStatus2.clear();
        if (BarraStatus() && d.MovimentoAberto() > 0)
            BarraStatus()(motor().descricaoMovimento(d.MovimentoAberto()), QString(), QString());
        // The edited dataset is brought back to the unlocked period, so that a following edit
        // starts on it.
        ds = DataSetEditado();
        if (!ds->Active())
            ds->Open();
        ds->Locate(QStringLiteral("MOVIMENTO"), FbValue(m));
        MessageBox(this, QStringLiteral("Movimento liberado com sucesso!"), QString(), TIconeMensagem::Informacao);
    }
    if (m_consultas && !consulta().Active())
        consulta().Open();
    if (!ds->Active())
        ds->Open();
}

// Builds the list of forms allowed by the period's profile and document, then applies it to the
// main window. The list must come first, since AtualizaControlesPerfil works from it. Without a
// form collection nothing is done.
void TfrmMovimento::AtualizarMenuPeloPerfil()
{
    TDataSet *ds = DataSetEditado();
    TConfigForm *cfg = Configuracoes();
    if (!ds || !cfg || !cfg->ColecaoForms())
        return;
    if (!ds->Active())
        ds->Open();
    TColecaoForms &colecao = *cfg->ColecaoForms();
    const QString obrigatoriedade = aparado(ds->FieldByName(QStringLiteral("OBRIGATORIEDADE")));
    QString perfil = aparado(ds->FieldByName(QStringLiteral("PERFIL_RESULTANTE")));
    // A row without a resulting profile gets one computed from the taxpayer's registered profile;
    // the row itself is not changed.
    if (perfil.isEmpty())
        perfil = TOperacoesMovimento::calculaPerfilResultante(perfilDoCadastro(), obrigatoriedade);
    colecao.ControiListaIdsFormulariosPerfil(perfil, obrigatoriedade);
    // The main window's actions follow the list.
    if (JanelaPrincipal().Janela)
        if (QWidget *janela = JanelaPrincipal().Janela())
            colecao.AtualizaControlesPerfil(janela);
    for (const double id : {217.0, 218.0, 204.0, 205.0, 206.0, 207.0, 209.0, 210.0, 208.0})
        colecao.DestroiFormulario(id);
    if (JanelaPrincipal().MostraSair)
        JanelaPrincipal().MostraSair();
}

// Follows the current period to its taxpayer's IE, from the IE and the dates to the key of a
// profile, and from the key to the profile's letters. If any link is missing, the result is an
// empty text.
QString TfrmMovimento::perfilDoCadastro()
{
    TDataSet *ds = DataSetEditado();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return QString();
    TDM &d = dmRef();
    const QDate ini = ds->FieldByName(QStringLiteral("DATA_INICIAL")).IsNull() ? QDate()
                                                                            : ds->FieldByName(QStringLiteral("DATA_INICIAL")).Value().toDate();
    const QDate fim = ds->FieldByName(QStringLiteral("DATA_FINAL")).IsNull() ? QDate()
                                                                          : ds->FieldByName(QStringLiteral("DATA_FINAL")).Value().toDate();
    trabalho::TComando cmd(d.sqlCon);
    const QString ie = cmd.valor(QStringLiteral("select c.IE from CONTRIBUINTE c where c.CONTRIBUINTE = :C"),
                                 {{"C", ds->FieldByName(QStringLiteral("CONTRIBUINTE")).Value()}})
                           .toText()
                           .trimmed();
    // The profile is searched by IE and by dates, so the search is not tried when any of them is
    // missing.
    if (ie.isEmpty() || !ini.isValid() || !fim.isValid())
        return QString();
    const std::optional<int> chave = TOperacoesPerfil(d).localizaRegistroPerfilContribuinte(ie, ini, fim, false);
    if (!chave)
        return QString();
    return cmd.valor(QStringLiteral("select PERFIL from PERFIL where CODIGO_PERFIL = :K"), {{"K", FbValue(*chave)}}).toText().trimmed();
}

void TfrmMovimento::GrpMovimentoExpanded(QToolButton *Sender)
{
    // Groups are folded for one another only when the window is lower than 560 pixels; with more
    // height they can all stay open.
    if (height() >= 560 || !Sender || !GrpMovimento)
        return;
    // Opening the document group folds the other two, and closing it unfolds them. Opening one of
    // the others folds the document group, while closing one changes nothing else.
    if (Sender == GrpMovimento) {
        for (QToolButton *g : {GrpEdicao, GrpOrdemFiltro})
            if (g)
                g->setChecked(!GrpMovimento->isChecked());
    } else if (Sender->isChecked()) {
        GrpMovimento->setChecked(false);
    }
}

void TfrmMovimento::closeEvent(QCloseEvent *e)
{
    TDataSet *ds = DataSetEditado();
    // Read before the framework handles the event, while the dataset is still as the form left it.
    // A closed or empty dataset gives an empty text.
    const QString conteudo = ds && ds->Active() && !ds->IsEmpty() ? aparado(ds->FieldByName(QStringLiteral("COMMOVIMENTO"))) : QString();
    TFrmGenFormManEdit::closeEvent(e);
    // The main window is not told about a close that was refused.
    if (!e->isAccepted())
        return;
    if (JanelaPrincipal().FormFechado)
        JanelaPrincipal().FormFechado(conteudo);
}

// Shows the period's description and signature, or empties the bar when the key is 0. The
// signature text is the one left by the last exibeDadosGeracao, so that method has to run first
// for the same period.
void TfrmMovimento::atualizaStatus(int pMovimento)
{
    if (!BarraStatus())
        return;
    if (pMovimento > 0) {
        const TEstadoMovimentoForm &e = estadoMovimentoForm();
        BarraStatus()(motor().descricaoMovimento(pMovimento), e.textoAssinatura, QString());
    } else {
        BarraStatus()(QString(), QString(), QString());
    }
}

// --- The generation summary ---------------------------------------------------------------------------

void TfrmMovimento::exibeDadosGeracao()
{
    for (QLabel *l : {lblDadosSoftware, lblReciboProtocolo, lblAssinatura, lblSerieHash, lblTransmissao})
        l->clear();
    for (QLineEdit *editor : std::as_const(EditoresGeracao))
        editor->clear();
    // The tab's editors take the columns of a row they name.
    const auto preencheEditores = [this](const TDataSet &pLinha) {
        for (auto it = EditoresGeracao.cbegin(); it != EditoresGeracao.cend(); ++it)
            if (const TField *campo = pLinha.FindField(it.key()))
                it.value()->setText(campo->IsNull() ? QString() : campo->AsString().trimmed());
    };
    TEstadoMovimentoForm &e = estadoMovimentoForm();
    // Cleared before the early returns, so a period without a signature cannot show the previous
    // one's.
    e.textoAssinatura.clear();
    e.textoStatus2.clear();
    if (!dm() || !m_consultas || movimentoSelecionado() <= 0) {
        gbrGeracao->setVisible(false);
        return;
    }
    TDM &d = dmRef();
    const int m = movimentoSelecionado();
    TClientDataSet &gerM = d.cdsGerM;
    // Closed before its parameters change; both are set before it is opened again.
    gerM.Close();
    gerM.ParamByName(QStringLiteral("movimento")).setAsInteger(m);
    trabalho::TComando cmd(d.sqlCon);
    // "N" means the generation is looked up under the list's own UF. Otherwise the UF comes from
    // the period's row of substitute registrations.
    if (textoCampoConsulta("CONTRIBUINTE_SUBSTITUTO_NA_UF") == QLatin1String("N")) {
        e.movimentoDaUFOrigem = true;
        e.ufGeracao = textoCampoConsulta("UF");
    } else {
        e.movimentoDaUFOrigem = false;
        const FbValue uf = cmd.valor(QStringLiteral("SELECT T121_UF AS UF FROM T121_INSCRICOESSUBSTITUTAS WHERE T000_Movimento = :M"),
                                     {{"M", FbValue(m)}});
        if (!uf.isNull())
            e.ufGeracao = uf.toText().trimmed();
    }
    gerM.ParamByName(QStringLiteral("UF")).setAsString(e.ufGeracao);
    gerM.Open();
    const TDataSetState estado = DataSetEditado() ? DataSetEditado()->State() : TDataSetState::dsBrowse;
    // The data is hidden while a record is being inserted or edited, even if the selected period
    // has a generation.
    const bool visivel = !gerM.IsEmpty() && estado != TDataSetState::dsInsert && estado != TDataSetState::dsEdit;
    gbrGeracao->setVisible(visivel);
    if (!visivel)
        return;
    const FbValue geracao = gerM.FieldByName(QStringLiteral("DATAHORA_GERACAO")).Value();
    const QString data = dataHora(geracao, "dd/MM/yyyy"), hora = dataHora(geracao, "hh:mm");
    lblDadosSoftware->setText(QStringLiteral("Movimento gerado pelo TAVIR, versão ") + versaoMascarada(aparado(gerM.FieldByName(QStringLiteral("VERSAO_GERACAO"))))
                              + QStringLiteral(", em ") + data + QStringLiteral(" às ") + hora + QStringLiteral("hs.")
                              + QStringLiteral(" Versão Regras de Validação ") + aparado(gerM.FieldByName(QStringLiteral("VERSAO_REGRAS_VALIDACAO")))
                              + QStringLiteral("."));
    lblReciboProtocolo->setText(QStringLiteral("Recibo do TAVIR gerado com número ") + aparado(gerM.FieldByName(QStringLiteral("RECIBO_MIDIA")))
                                + QStringLiteral(", protocolo ") + aparado(gerM.FieldByName(QStringLiteral("PROTOCOLO_MIDIA"))) + QStringLiteral(", em ")
                                + data + QStringLiteral(" às ") + hora + QStringLiteral("hs."));
    lblReciboProtocolo->setVisible(true);
    preencheEditores(gerM);
    const FbValue codigo = gerM.FieldByName(QStringLiteral("CODIGO_GERACAO")).Value();
    bool transmitido = false;
    cmd.linhas(QStringLiteral(" SELECT * FROM TRANSMISSAO WHERE CODIGO_GERACAO = :C"), {{"C", codigo}}, [&](const TDataSet &t) {
        // The function is called for each row, but the first one is kept and the rest are passed
        // over. The flag then also decides whether the label is shown.
        if (transmitido)
            return;
        transmitido = true;
        preencheEditores(t);
        const FbValue quando = t.FieldByName(QStringLiteral("DATAHORA_TRANSMISSAO")).Value();
        lblTransmissao->setText(QStringLiteral("Protocolo de Transmissão do TAVIR : ") + aparado(t.FieldByName(QStringLiteral("PROTOCOLO_TRANSMISSAO")))
                                + QStringLiteral(", transmitido em: ") + dataHora(quando, "dd/MM/yyyy") + QStringLiteral(" às ")
                                + dataHora(quando, "hh:mm") + QStringLiteral("hs."));
    });
    lblTransmissao->setVisible(transmitido);
    bool assinado = false;
    cmd.linhas(QStringLiteral(" SELECT * FROM ASSINATURA WHERE CODIGO_GERACAO = :C"), {{"C", codigo}}, [&](const TDataSet &a) {
        // As with the transmission, only the first signature row counts.
        if (assinado)
            return;
        assinado = true;
        preencheEditores(a);
        const FbValue quando = a.FieldByName(QStringLiteral("DATAHORA_ASSINATURA")).Value();
        const QString cpf = aparado(a.FieldByName(QStringLiteral("CPF")));
        // When the signature has no CPF of its own, the one in CPF_RESPONSAVEL takes its place in
        // the sentence.
        lblAssinatura->setText(QStringLiteral("Movimento assinado por ") + aparado(a.FieldByName(QStringLiteral("NOME_ASSINANTE")))
                               + QStringLiteral(", CPF ") + (cpf.isEmpty() ? aparado(a.FieldByName(QStringLiteral("CPF_RESPONSAVEL"))) : cpf)
                               + QStringLiteral(", em ") + dataHora(quando, "dd/MM/yyyy") + QStringLiteral(" às ") + dataHora(quando, "hh:mm")
                               + QStringLiteral("hs."));
        lblSerieHash->setText(QStringLiteral("HASH do arquivo do TAVIR : ") + aparado(a.FieldByName(QStringLiteral("HASH_ASSINATURA")))
                              + QStringLiteral(", Série do certificado: ") + aparado(a.FieldByName(QStringLiteral("SERIE_CERTIFICADO_DIGITAL"))));
        // Goes to the status bar through atualizaStatus, here with seconds, which the label leaves
        // out.
        e.textoAssinatura = QStringLiteral("Assinado: ") + dataHora(quando, "dd/MM/yyyy hh:mm:ss");
    });
    lblAssinatura->setVisible(assinado);
    lblSerieHash->setVisible(assinado);
}

void TfrmMovimento::recebeJanelaAssinador(quintptr pJanela)
{
    // The link verified the peer; the signature record takes its window while it exists.
    if (TInfoAssinatura *info = estadoMovimentoForm().InfoAssinatura)
        info->HandleAssinador = pJanela;
}

// Returns true for the key combination even when there was nothing to do, so the two callers treat
// the key as used. False lets the key go on to its normal handling.
bool TfrmMovimento::atalhoConfiguracoes(QKeyEvent *e)
{
    // Ctrl+Shift+Home on a period being edited: the environment settings; otherwise nothing.
    if (e->key() != Qt::Key_Home || e->modifiers() != (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    TDataSet *ds = DataSetEditado();
    if (ds && ds->State() == TDataSetState::dsEdit && ConfiguracoesAmbiente()) {
        QString perfil;
        if (ConfiguracoesAmbiente()(this, perfil)) {
            TDM &d = dmRef();
            TClientDataSet &c = d.cdsContribuinte;
            if (!c.Active())
                c.Open();
            // The profile is stored only if the dataset has that column and the taxpayer of the
            // edited period is found in it.
            if (c.FindField(QStringLiteral("PERFIL"))
                && c.Locate(QStringLiteral("CONTRIBUINTE"), ds->FieldByName(QStringLiteral("CONTRIBUINTE")).Value())) {
                c.Edit();
                c.FieldByName(QStringLiteral("PERFIL")).setAsString(perfil);
                c.Post();
                if (c.ChangeCount() > 0)
                    c.ApplyUpdates(0);
            }
            // The documents are offered again for the new profile, whether or not it could be
            // stored.
            carregaListaDocumentos(perfil);
        }
    }
    return true;
}

// Sees the key before the editor that has the focus, which might use Home itself. The visibility
// test keeps a hidden form from reacting to keys typed elsewhere.
bool TfrmMovimento::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && isVisible() && atalhoConfiguracoes(static_cast<QKeyEvent *>(e)))
        return true;
    return TFrmGenFormManEdit::eventFilter(o, e);
}

// Covers keys that reach the form itself without having been taken by the filter.
void TfrmMovimento::keyPressEvent(QKeyEvent *e)
{
    if (atalhoConfiguracoes(e)) {
        e->accept();
        return;
    }
    TFrmGenFormManEdit::keyPressEvent(e);
}

} // namespace tavir
