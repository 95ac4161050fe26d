// The carry-over of registries from another period of the same taxpayer into the open period:
// items, participants, fiscal benefits with their children, and pumps, one transaction per run.

#include "periods/ui/frm_atualizar_movimento.h"

#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/tabela_auto_incremento.h"
#include "forms/framework/frm_processa_backup.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/mostra_acao.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QScopeGuard>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavir {

namespace {

// The common end of the questions about participants and pumps. The caller puts the record's name
// and a line break before it.
const QString amKPergunta = QStringLiteral("já está cadastrado para este período. Deseja atualizá-lo com os dados do período selecionado?");

// A text key that tells a null from any text, case ignored.
void amChave(QString &pSaida, const FbRow &pLinha, int pColuna)
{
    // A null adds the character 1, a text adds itself in upper case, and the character 2 closes
    // either. A null and an empty text therefore differ, and the closing mark keeps "AB" with "C"
    // apart from "A" with "BC".
    if (pLinha.isNull(pColuna))
        pSaida += QChar(0x1);
    else
        pSaida += pLinha.asText(pColuna).toUpper();
    pSaida += QChar(0x2);
}

// The columns of a table the database has, upper-cased.
QSet<QString> amColunasDe(FbTransaction &tr, const QString &pTabela)
{
    // The catalogue holds unquoted names in upper case and padded with blanks, hence the
    // conversion of the parameter and the trim. A table that does not exist gives an empty set.
    FbStatement s(tr, QStringLiteral("select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = :T"));
    s.setParameter(QStringLiteral("T"), FbValue(pTabela.toUpper()));
    FbResultSet rs = s.openCursor(tr);
    QSet<QString> out;
    while (rs.next())
        out.insert(rs.asText(0).trimmed().toUpper());
    return out;
}

// The listed columns the table has, in the listed order.
QStringList amExistentes(const QSet<QString> &pTem, std::initializer_list<const char *> pLista)
{
    // The order matters to the callers: the list builds the select, and position c in it is then
    // used for column c of the row read. Columns an older layout lacks drop out of both.
    QStringList out;
    for (const char *c : pLista)
        if (pTem.contains(QLatin1String(c)))
            out.append(QLatin1String(c));
    return out;
}

// Turns A and B into ":A, :B". Each parameter carries the name of its column, so one list serves
// to build a statement and to fill it.
QString amListaParametros(const QStringList &pColunas)
{
    QStringList p;
    for (const QString &c : pColunas)
        p.append(QLatin1Char(':') + c);
    return p.join(QStringLiteral(", "));
}

// Turns A and B into "A = :A, B = :B", for the set clause of an update.
QString amAtribuicoes(const QStringList &pColunas)
{
    QStringList p;
    for (const QString &c : pColunas)
        p.append(c + QStringLiteral(" = :") + c);
    return p.join(QStringLiteral(", "));
}

// The period's counter of a table under the name every writer of that table uses: the layout's
// own spelling when the layout has the table.
QString amNomeContador(const TDM &pDM, int pMovimento, const QString &pTabela)
{
    if (const TContextoZET *ctx = pDM.Contexto()) {
        const TTabelas &tabelas = ctx->Tabelas();
        // The comparison ignores case but the name returned is built from the layout's table, so a
        // different spelling in pTabela does not start a second counter.
        for (int i = 0; i < tabelas.Count(); ++i)
            if (tabelas.getItem(i)->NomeCompleto().compare(pTabela, Qt::CaseInsensitive) == 0)
                return leiaute::contadorPeriodo(pMovimento, *tabelas.getItem(i));
    }
    // Without a layout context, or for a table the layout lacks, the name uses pTabela exactly as
    // the caller spelled it.
    return trabalho::p7(pMovimento) + pTabela;
}

// Returns the first column of the first row, or 0 when there is no row or the value is null. A max
// over no rows gives null, so numbering in an empty period starts from 0. It serves for counts
// too; the SQL must name the parameter :M.
int amMaiorValor(FbTransaction &tr, const QString &pSql, int pMovimento)
{
    FbStatement s(tr, pSql);
    s.setParameter(QStringLiteral("M"), FbValue(pMovimento));
    FbResultSet rs = s.openCursor(tr);
    return rs.next() && !rs.isNull(0) ? int(rs.asInt64(0)) : 0;
}

} // namespace

TfrmAtualizarMovimento::TfrmAtualizarMovimento(TDM &pDM, QWidget *pPai) : TFrmGenFormManEdit(pPai), m_dm(pDM)
{
    setObjectName(QStringLiteral("frmAtualizarMovimento"));
    setWindowTitle(QStringLiteral("Atualizar Tabelas"));
    // Adds to the layout the inherited page already has, since a widget cannot take a second one.
    auto *l = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);
    auto *grpOpcoes = new QGroupBox(QStringLiteral("Tabelas"), TshDados);
    auto *lo = new QVBoxLayout(grpOpcoes);
    const auto opcao = [&](const char *nome, const QString &texto) {
        auto *c = new QCheckBox(texto, grpOpcoes);
        c->setObjectName(QLatin1String(nome));
        lo->addWidget(c);
        return c;
    };
    cbItens = opcao("cbItens", QStringLiteral("Tabela de Itens de Documentos"));
    cbParticipantes = opcao("cbParticipantes", QStringLiteral("Tabela de Cadastro de Participantes"));
    cbBeneficios = opcao("cbBeneficios", QStringLiteral("Benefícios Fiscais"));
    cbBombas = opcao("cbBombas", QStringLiteral("Bombas"));
    // These two stay hidden until FormPaint shows them; the other two are decided by FormShow from
    // the kind of the open period.
    cbItens->setVisible(false);
    cbParticipantes->setVisible(false);
    connect(cbBombas, &QCheckBox::toggled, this, [this] { cbBombasClick(); });
    l->addWidget(grpOpcoes);

    auto *grpOrigem = new QGroupBox(QStringLiteral("Período de origem"), TshDados);
    auto *lg = new QVBoxLayout(grpOrigem);
    grdOrigem = new QTableView(grpOrigem);
    grdOrigem->setObjectName(QStringLiteral("grdOrigem"));
    grdOrigem->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdOrigem->setSelectionMode(QAbstractItemView::SingleSelection);
    grdOrigem->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DtsOrigem.setDataSet(&m_dm.AtualizarTabelas.cds);
    m_modelo = new TDataSetTableModel(&DtsOrigem, grdOrigem);
    grdOrigem->setModel(m_modelo);
    // The grid counts rows from 0 and the dataset from 1, so grid row 0 is record 1. The run takes
    // its source from the dataset's current record, so without this link the selected row would
    // not be the period copied. The comparison avoids moving a cursor that is already there.
    connect(grdOrigem->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &i) {
        TClientDataSet &cds = m_dm.AtualizarTabelas.cds;
        if (i.isValid() && cds.Active() && i.row() + 1 != cds.RecNo())
            cds.setRecNo(i.row() + 1);
    });
    lg->addWidget(grdOrigem);
    l->addWidget(grpOrigem, 1);

    NavItemAtualizarTabelas = new QAction(QStringLiteral("Atuali&zar Tabelas"), this);
    NavItemAtualizarTabelas->setObjectName(QStringLiteral("NavItemAtualizarTabelas"));
    connect(NavItemAtualizarTabelas, &QAction::triggered, this, [this] { NavItemAtualizarTabelasClick(); });
    auto *barra = new QHBoxLayout;
    auto *b = new QToolButton(TshDados);
    b->setDefaultAction(NavItemAtualizarTabelas);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    barra->addWidget(b);
    barra->addStretch(1);
    l->insertLayout(0, barra);

    // The inherited editing and navigation controls are hidden because this form edits no record;
    // its one command is the action created above.
    for (QToolButton *g : {GrpEdicao, GrpOrdemFiltro})
        if (g) {
            g->setChecked(false);
            g->hide();
        }
    for (QAction *a : {NavItemNovo, NavItemAlterar, NavItemExcluir, NavItemConfirmar, NavItemCancelar, NavItemRefresh, NavItemPesquisar,
                       NavItemSelecionar, NavItemRetornar, NavItemCopiarChave, NavPrimeiro, NavAnterior, NavProximo, NavUltimo})
        mostraAcao(a, false);
    PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), false);
    if (Edicao.TshErrosValidacao)
        PgcPage->setTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao), false);
    PgcPage->setTabText(PgcPage->indexOf(TshDados), QStringLiteral("Atualizar Tabelas"));
    PgcPage->setCurrentWidget(TshDados);

    // The inherited form is given a small in-memory dataset, so that it has one to work with
    // although no table is edited here.
    m_semTabela.FieldDefs().Add(QStringLiteral("MOVIMENTO"), TFieldType::ftInteger);
    m_semTabela.CreateDataSet();
    ligaDataSet(&m_semTabela);

    // FormCreate: the progress dialog lives with the form.
    frmProcessa = std::make_unique<TfrmProcessaBackup>(this);
    // Year 0 means that the destination's date has not been read; atualizaTabelas tests for it.
    FAno = FMes = FDia = 0;
}

// Defined here, where the progress dialog's type is complete, as its unique_ptr needs in order to
// delete it.
TfrmAtualizarMovimento::~TfrmAtualizarMovimento() = default;

// Blanks and case in the letter are ignored, and an unknown letter gives an empty string. The
// letters must agree with those that preparaListaOrigem puts in its query.
QString TfrmAtualizarMovimento::descricaoObrigatoriedade(const QString &pLetra)
{
    static const QHash<QString, QString> kDescricoes = {
        {QStringLiteral("A"), QStringLiteral("Documentos digitais")},
        {QStringLiteral("B"), QStringLiteral("Apuração do ISS")},
        {QStringLiteral("D"), QStringLiteral("Apuração do ICMS/IPI")},
        {QStringLiteral("E"), QStringLiteral("Guia de Informação e Apuração ICMS")},
        {QStringLiteral("G"), QStringLiteral("Operações do ISS no SN")},
        {QStringLiteral("I"), QStringLiteral("Operações do ICMS/IPI no SN")},
        {QStringLiteral("K"), QStringLiteral("Lançamentos contábeis")},
        {QStringLiteral("L"), QStringLiteral("Movimentacao Financeira Mensal")},
        {QStringLiteral("M"), QStringLiteral("Livro de controle - combustíveis")},
        {QStringLiteral("N"), QStringLiteral("Livro de controle - veículos")},
        {QStringLiteral("O"), QStringLiteral("Livro de controle - gráficas")},
        {QStringLiteral("P"), QStringLiteral("Livro de controle - inventário")},
    };
    return kDescricoes.value(pLetra.trimmed().toUpper());
}

// Loads the candidate source periods into the shared dataset and returns how many there are. The
// source must have the state registration found in the open period's identification and a
// different fiscal period, so the open period never lists itself. Without that identification the
// comparison is with null and the list is empty.
int TfrmAtualizarMovimento::preparaListaOrigem(TDM &pDM)
{
    TClientDataSet &cds = pDM.AtualizarTabelas.cds;
    // The dataset and its query are closed before the command text is replaced.
    cds.Close();
    pDM.AtualizarTabelas.sqlds.Close();
    // The grid's columns in order: inscription, CNPJ, CPF, document, fiscal period, taxpayer.
    QString sql = QStringLiteral("select c.IE, c.CNPJ, c.CPF, case trim(m.OBRIGATORIEDADE)");
    // Each letter adds one branch and one parameter: A gives "when 'A' then cast(:DA as
    // varchar(60))". The cast gives the parameter a type, which the engine cannot infer from its
    // place in the result. A letter outside this list yields a null description.
    const QString letras = QStringLiteral("ABDEGIKLMNOP");
    for (QChar c : letras)
        sql += QStringLiteral(" when '%1' then cast(:D%1 as varchar(60))").arg(c);
    sql += QStringLiteral(" end as DESC_OBRIGATORIEDADE, m.PERIODO_FISCAL, c.NOME_EMPR, m.DATA_INICIAL, m.MOVIMENTO, m.OBRIGATORIEDADE "
                          "from MOVIMENTO m join CONTRIBUINTE c on c.CONTRIBUINTE = m.CONTRIBUINTE "
                          "where c.IE = (select i.T101_IE from T101_IDENTIFICACAO i where i.T000_MOVIMENTO = :M) "
                          "and m.PERIODO_FISCAL <> (select a.PERIODO_FISCAL from MOVIMENTO a where a.MOVIMENTO = :M) "
                          "order by m.DATA_INICIAL desc, m.MOVIMENTO");
    cds.setCommandText(sql);
    for (QChar c : letras)
        cds.ParamByName(QStringLiteral("D") + c).setValue(FbValue(descricaoObrigatoriedade(QString(c))));
    // The parameter M appears twice in the text and is set once by name.
    cds.ParamByName(QStringLiteral("M")).setValue(FbValue(pDM.MovimentoAberto()));
    cds.Open();
    // A field that is absent from the result is passed over.
    const auto rotulo = [&cds](const char *campo, const QString &texto) {
        if (TField *f = cds.FindField(QLatin1String(campo)))
            f->setDisplayLabel(texto);
    };
    rotulo("IE", QStringLiteral("Inscrição Estadual"));
    rotulo("DESC_OBRIGATORIEDADE", QStringLiteral("Documento"));
    rotulo("PERIODO_FISCAL", QStringLiteral("Período Fiscal"));
    rotulo("NOME_EMPR", QStringLiteral("Contribuinte"));
    // Hidden but needed: the run reads MOVIMENTO to know its source, and the pump filter tests
    // OBRIGATORIEDADE.
    for (const char *oculto : {"DATA_INICIAL", "MOVIMENTO", "OBRIGATORIEDADE"})
        if (TField *f = cds.FindField(QLatin1String(oculto)))
            f->setVisible(false);
    return cds.RecordCount();
}

// Reads the start date of the open period into FAno, FMes and FDia. With no identification row, or
// with a null date, all three become 0.
void TfrmAtualizarMovimento::dataDestino()
{
    trabalho::TTransacao t(m_dm.sqlCon);
    FbTransaction &tr = m_dm.sqlCon.currentTransaction();
    FbStatement s(tr, QStringLiteral("select T101_DT_INI from T101_IDENTIFICACAO where T000_MOVIMENTO = :M"));
    s.setParameter(QStringLiteral("M"), FbValue(m_dm.MovimentoAberto()));
    FbResultSet rs = s.openCursor(tr);
    QDate d;
    if (rs.next() && !rs.isNull(0))
        d = rs.asDate(0);
    // The cursor is closed before its transaction is confirmed.
    rs.close();
    t.confirma();
    FAno = d.isValid() ? d.year() : 0;
    FMes = d.isValid() ? d.month() : 0;
    FDia = d.isValid() ? d.day() : 0;
}

void TfrmAtualizarMovimento::FormPaint()
{
    if (m_pintado)
        return;
    // Set before the work, because the message box below turns the event loop and a repaint would
    // otherwise enter here again.
    m_pintado = true;
    cbItens->setVisible(true);
    cbParticipantes->setVisible(true);
    setWindowTitle(QStringLiteral("Atualizar Tabelas"));
    try {
        dataDestino();
    } catch (const TavirError &e) {
        MessageBox(this, QStringLiteral("Erro: ") + e.message(), QStringLiteral("Erro"), TIconeMensagem::Erro);
    }
}

// Offers benefits for a period of kind D and pumps for one of kind M. If the kind cannot be read,
// the text stays empty and both options stay hidden, without a message.
void TfrmAtualizarMovimento::FormShow()
{
    QString obrigatoriedade;
    {
        try {
            trabalho::TTransacao t(m_dm.sqlCon);
            FbTransaction &tr = m_dm.sqlCon.currentTransaction();
            FbStatement s(tr, QStringLiteral("select OBRIGATORIEDADE from MOVIMENTO where MOVIMENTO = :M"));
            s.setParameter(QStringLiteral("M"), FbValue(m_dm.MovimentoAberto()));
            FbResultSet rs = s.openCursor(tr);
            if (rs.next())
                obrigatoriedade = rs.asText(0).trimmed();
            rs.close();
            t.confirma();
        } catch (const TavirError &) {
        }
    }
    cbBeneficios->setVisible(obrigatoriedade == QLatin1String("D"));
    cbBombas->setVisible(obrigatoriedade == QLatin1String("M"));
    // A hidden option is also unchecked, so a choice made earlier cannot remain in force unseen.
    if (!cbBeneficios->isVisible())
        cbBeneficios->setChecked(false);
    if (!cbBombas->isVisible())
        cbBombas->setChecked(false);
    TClientDataSet &cds = m_dm.AtualizarTabelas.cds;
    // Starts from the full list of source periods, whatever filter was left on the shared dataset.
    cds.setFiltered(false);
    cds.setFilter(QString());
}

void TfrmAtualizarMovimento::showEvent(QShowEvent *e)
{
    // A dynamic property marks the first showing, so showing the window again does not load the
    // list or reset the options.
    const bool primeira = !property("mostrado").toBool();
    TFrmGenFormManEdit::showEvent(e);
    if (!primeira)
        return;
    setProperty("mostrado", true);
    // Opened without the main window's list: the list of the open period, so its grid has its columns.
    if (!m_dm.AtualizarTabelas.cds.Active() && m_dm.MovimentoAberto() > 0) {
        try {
            preparaListaOrigem(m_dm);
            // The grid reads the list's columns again, its hidden keys now hidden.
            DtsOrigem.setDataSet(nullptr);
            DtsOrigem.setDataSet(&m_dm.AtualizarTabelas.cds);
        } catch (const TavirError &) {
            // Without the list the grid stays empty, as the main window would have refused.
        }
    }
    // Called directly so that the options and the date are ready before the first paint; the later
    // call from paintEvent then returns at once. FormShow comes after the base class has shown the
    // window because it asks isVisible, which is false while a parent is hidden.
    FormPaint();
    FormShow();
    PgcPage->setCurrentWidget(TshDados);
}

void TfrmAtualizarMovimento::paintEvent(QPaintEvent *e)
{
    TFrmGenFormManEdit::paintEvent(e);
    FormPaint();
}

void TfrmAtualizarMovimento::closeEvent(QCloseEvent *e)
{
    // The run processes events while it writes, so a request to close can arrive in the middle of
    // it. Accepting it would tear down the form the run is still using.
    if (m_emExecucao) {
        e->ignore();
        return;
    }
    if (frmProcessa)
        frmProcessa->hide();
    TClientDataSet &cds = m_dm.AtualizarTabelas.cds;
    // The dataset belongs to the data module and outlives this form, so the pump filter must not
    // stay on.
    cds.setFiltered(false);
    TFrmGenFormManEdit::closeEvent(e);
}

// With pumps chosen, the list of sources is narrowed to periods of kind M. Unchecking the option
// brings the whole list back.
void TfrmAtualizarMovimento::cbBombasClick()
{
    TClientDataSet &cds = m_dm.AtualizarTabelas.cds;
    if (!cds.Active())
        return;
    if (cbBombas->isChecked() && !cds.IsEmpty()) {
        cds.setFilter(QStringLiteral("obrigatoriedade = 'M'"));
        cds.setFiltered(true);
    } else {
        cds.setFiltered(false);
        cds.setFilter(QString());
    }
}

// Benefits and pumps count when they are visible as well as checked, the same test the click
// handler uses for its arguments.
bool TfrmAtualizarMovimento::possuiOpcaoSelecionada() const
{
    return cbItens->isChecked() || cbParticipantes->isChecked() || (cbBeneficios->isVisible() && cbBeneficios->isChecked())
           || (cbBombas->isVisible() && cbBombas->isChecked());
}

void TfrmAtualizarMovimento::NavItemAtualizarTabelasClick()
{
    if (!possuiOpcaoSelecionada()) {
        MessageBox(this, QStringLiteral("Favor selecionar uma opção de atualização."), QStringLiteral("Informação"),
                   TIconeMensagem::Informacao, TBotoesMensagem::Ok);
        return;
    }
    // The run turns the event loop while it writes: nothing that starts it again, changes its
    // options or its source, or closes the form is accepted until it ends.
    if (m_emExecucao)
        return;
    m_emExecucao = true;
    const QList<QWidget *> bloqueados{cbItens, cbParticipantes, cbBeneficios, cbBombas, grdOrigem};
    NavItemAtualizarTabelas->setEnabled(false);
    for (QWidget *w : bloqueados)
        w->setEnabled(false);
    // The guard runs on a normal end and on an exception alike, so the controls and the running
    // flag are restored either way. It keeps its own copy of the list.
    const auto libera = qScopeGuard([this, bloqueados] {
        for (QWidget *w : bloqueados)
            w->setEnabled(true);
        NavItemAtualizarTabelas->setEnabled(true);
        m_emExecucao = false;
    });
    try {
        // The four arguments are plain booleans and pumps come before benefits, so a swapped pair
        // would compile without a warning.
        atualizaTabelas(cbItens->isChecked(), cbParticipantes->isChecked(), cbBombas->isVisible() && cbBombas->isChecked(),
                        cbBeneficios->isVisible() && cbBeneficios->isChecked());
    } catch (const TavirError &e) {
        // After an error the run never reaches its closing modal dialog, so the progress window is
        // hidden here before the message.
        frmProcessa->hide();
        MessageBox(this, QStringLiteral("Erro: ") + e.message(), QStringLiteral("Erro"), TIconeMensagem::Erro);
    } catch (const std::exception &e) {
        frmProcessa->hide();
        MessageBox(this, QStringLiteral("Erro: ") + QString::fromLocal8Bit(e.what()), QStringLiteral("Erro"), TIconeMensagem::Erro);
    }
}

// Copies the chosen registries from the selected source into the open period. Records are matched
// by natural keys, not by sequence number, and inserted ones get new numbers after the
// destination's highest. Changes are confirmed together near the end, so an exception on the way
// leaves before the confirmation.
void TfrmAtualizarMovimento::atualizaTabelas(bool pItens, bool pParticipantes, bool pBombas, bool pBeneficios)
{
    TClientDataSet &lista = m_dm.AtualizarTabelas.cds;
    if (!lista.Active() || lista.IsEmpty())
        throw EDatabaseError(QStringLiteral("Nenhum período de origem selecionado."));
    const int origem = lista.FieldByName(QStringLiteral("MOVIMENTO")).AsInteger();
    const int destino = m_dm.MovimentoAberto();
    // The date may not have been loaded when the form was painted, so it is tried once more before
    // the run is refused.
    if (FAno == 0)
        dataDestino();
    if (FAno == 0)
        throw EDatabaseError(QStringLiteral("O período aberto não tem identificação."));
    const QDate inicioMes(FAno, FMes, 1);
    // For a period that starts in February 2024 this is 29, and the copied items become valid from
    // 2024-02-01 to 2024-02-29.
    FDiasMes = inicioMes.daysInMonth();
    const QDate fimMes(FAno, FMes, FDiasMes);
    m_resumo = {};
    TfrmProcessaBackup &p = *frmProcessa;
    p.setCaption(QStringLiteral("Atualização dos dados"));
    p.setPosicao(0);
    p.setStatus(QStringLiteral("Inicializando atualização..."));
    p.mostraProgresso();

    // The window keeps repainting while the rows go, without a turn of the event loop per row.
    QElapsedTimer relogio;
    relogio.start();
    const auto passo = [&p, &relogio] {
        p.avanca();
        // The position advances with each call, but events are processed at most once in 50
        // milliseconds, about twenty times a second.
        if (relogio.elapsed() >= 50) {
            QApplication::processEvents();
            relogio.restart();
        }
    };
    int linha = 0;
    // The hook is told the table and a row number that goes on counting across all registries of
    // the run. It is called before the write, so an exception from it stops the run ahead of that
    // row.
    const auto antes = [this, &linha](const QString &tabela) {
        ++linha;
        if (AntesDeGravar)
            AntesDeGravar(tabela, linha);
    };
    // An answer "for all" is kept in the two flags and spares the later questions. Each registry
    // that asks clears both flags first, so an answer about participants does not decide about
    // pumps. Closing the question without a choice counts as no.
    const auto pergunta = [this](const QString &texto) {
        if (fSimTodos)
            return true;
        if (fNaoTodos)
            return false;
        switch (MessageBox(this, texto, QString(), TIconeMensagem::Pergunta, TBotoesMensagem::SimNaoParaTodos)) {
        case TRespostaMensagem::Sim: return true;
        case TRespostaMensagem::SimParaTodos: fSimTodos = true; return true;
        case TRespostaMensagem::NaoParaTodos: fNaoTodos = true; return false;
        default: return false;
        }
    };

    trabalho::TTransacao transacao(m_dm.sqlCon);
    FbTransaction &tr = m_dm.sqlCon.currentTransaction();
    TTabelaAutoIncremento &gerador = m_dm.GeradorChaves();
    const FbValue mOrigem(origem), mDestino(destino);

    // 2: items.
    if (pItens) {
        p.setStatus(QStringLiteral("Atualizando cadastro de item..."));
        const QSet<QString> tem = amColunasDe(tr, QStringLiteral("T112_PRODUTO"));
        const QStringList copiadas = amExistentes(tem, {"T112_COD_ITEM", "T112_DESCR_ITEM", "T112_COD_ITEM_ANP", "T112_COD_GEN", "T112_COD_LST"});
        // The item code is left out because it is what the update searches by.
        const QStringList atualizadas = amExistentes(tem, {"T112_DESCR_ITEM", "T112_COD_GEN", "T112_COD_LST", "T112_COD_ITEM_ANP"});
        p.setMaximo(amMaiorValor(tr, QStringLiteral("select count(*) from T112_PRODUTO where T000_MOVIMENTO = :M"), origem));
        // New items continue from the destination's highest sequence: if it is 40, the first one
        // inserted gets 41.
        m_ultimoItem = amMaiorValor(tr, QStringLiteral("select max(T001_SEQUENCIAL) from T112_PRODUTO where T000_MOVIMENTO = :M"), destino);
        QHash<QString, bool> codigos;
        {
            FbStatement s(tr, QStringLiteral("select T112_COD_ITEM from T112_PRODUTO where T000_MOVIMENTO = :M"));
            s.setParameter(QStringLiteral("M"), mDestino);
            FbResultSet rs = s.openCursor(tr);
            while (rs.next())
                codigos.insert(rs.asText(0), true);
        }
        FbStatement ler(tr, QStringLiteral("select %1 from T112_PRODUTO where T000_MOVIMENTO = :M order by T001_SEQUENCIAL")
                                .arg(copiadas.join(QStringLiteral(", "))));
        ler.setParameter(QStringLiteral("M"), mOrigem);
        // The validity dates do not come from the source: they are set to the first and last day
        // of the destination's month.
        FbStatement inserir(tr, QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_DT_INI, T112_DT_FIN, %1) "
                                               "values (:T000_MOVIMENTO, :T001_SEQUENCIAL, :T112_DT_INI, :T112_DT_FIN, %2)")
                                    .arg(copiadas.join(QStringLiteral(", ")), amListaParametros(copiadas)));
        FbStatement atualizar(tr, QStringLiteral("update T112_PRODUTO set T112_DT_INI = :T112_DT_INI, T112_DT_FIN = :T112_DT_FIN, %1 "
                                                 "where T000_MOVIMENTO = :T000_MOVIMENTO and T112_COD_ITEM = :T112_COD_ITEM")
                                      .arg(amAtribuicoes(atualizadas)));
        const FbValue ini(inicioMes), fim(fimMes);
        bool algum = false;
        FbResultSet rs = ler.openCursor(tr);
        const int iCodigo = rs.columnIndex(QStringLiteral("T112_COD_ITEM"));
        while (rs.next()) {
            algum = true;
            antes(QStringLiteral("T112_PRODUTO"));
            const QString codigo = rs.asText(iCodigo);
            // An item code the destination has is found by its key before any insert.
            FbStatement &s = codigos.contains(codigo) ? atualizar : inserir;
            // The update has no parameter for a column outside its own list, so those are skipped.
            // The code is passed in both cases: the insert stores it and the update uses it in its
            // where clause.
            for (int c = 0; c < rs.columnCount(); ++c)
                if (&s == &inserir || c == iCodigo || atualizadas.contains(copiadas[c]))
                    s.setParameter(copiadas[c], rs.value(c));
            s.setParameter(QStringLiteral("T000_MOVIMENTO"), mDestino);
            s.setParameter(QStringLiteral("T112_DT_INI"), ini);
            s.setParameter(QStringLiteral("T112_DT_FIN"), fim);
            if (&s == &inserir) {
                s.setParameter(QStringLiteral("T001_SEQUENCIAL"), FbValue(++m_ultimoItem));
                // A code repeated in the source is thus inserted once and updated the next time.
                codigos.insert(codigo, true);
                ++m_resumo.itensInseridos;
            } else {
                ++m_resumo.itensAtualizados;
            }
            s.execute(tr);
            passo();
        }
        rs.close();
        // With no source row nothing was numbered, and the counter is left as it was.
        if (algum) {
            const QString contador = amNomeContador(m_dm, destino, QStringLiteral("T112_Produto"));
            // The larger value is written, so a counter already ahead of the rows is never moved
            // back.
            gerador.AtualizaID(contador, QStringLiteral("T001_SEQUENCIAL"),
                               qMax(m_ultimoItem, gerador.getID(contador, QStringLiteral("T001_SEQUENCIAL"))));
        }
    }

    // 3: participants.
    if (pParticipantes) {
        p.setStatus(QStringLiteral("Atualizando cadastro de empresa..."));
        p.setPosicao(0);
        p.setMaximo(amMaiorValor(tr, QStringLiteral("select count(*) from T110_PARTICIPANTE where T000_MOVIMENTO = :M"), origem));
        const QSet<QString> tem = amColunasDe(tr, QStringLiteral("T110_PARTICIPANTE"));
        // The participant's code is not copied: an inserted one gets a new code in the
        // destination, and an updated one keeps its own.
        const QStringList copiadas = amExistentes(tem, {"T110_NOME", "T110_CNPJ", "T110_CPF", "T110_VAZIO", "T110_UF", "T110_IE", "T110_IE_ST",
                                                      "T110_IM", "T110_SUFRAMA", "T110_END", "T110_NUM", "T110_COMPL", "T110_BAIRRO",
                                                      "T110_FONE", "T110_FAX", "T110_COD_PAIS", "T110_COD_MUN", "T110_CEP", "T110_CEP_CP",
                                                      "T110_CP"});
        // The destination's participants by CNPJ, IE and CPF, case ignored, a null matching a null.
        struct Destino
        {
            int sequencial;
            QString nome;
        };
        QHash<QString, Destino> existentesDestino;
        QSet<QString> codigosDestino;
        int maiorSequencial = 0;
        {
            FbStatement s(tr, QStringLiteral("select T110_CNPJ, T110_IE, T110_CPF, T001_SEQUENCIAL, T110_NOME, T110_COD_PART "
                                             "from T110_PARTICIPANTE where T000_MOVIMENTO = :M order by T001_SEQUENCIAL"));
            s.setParameter(QStringLiteral("M"), mDestino);
            FbResultSet rs = s.openCursor(tr);
            while (rs.next()) {
                QString k;
                amChave(k, rs, 0);
                amChave(k, rs, 1);
                amChave(k, rs, 2);
                const int seq = rs.asInteger(3);
                maiorSequencial = qMax(maiorSequencial, seq);
                // When several destination rows share a key, the one with the lowest sequence is
                // kept, because the rows come in that order.
                if (!existentesDestino.contains(k))
                    existentesDestino.insert(k, Destino{seq, rs.asText(4)});
                // These codes are remembered because some may have been typed by hand, without
                // passing through the counter.
                codigosDestino.insert(rs.asText(5).trimmed());
            }
        }
        // Participants use two counters under different names, one for the row sequence and one
        // for the code.
        const QString cSeq = amNomeContador(m_dm, destino, QStringLiteral("T110_Participante"));
        const QString cCod = trabalho::p7(destino) + QStringLiteral("_T110_PARTICIPANTE");
        // Starts from whichever is ahead: with rows up to 8 and a counter at 5 the next row gets
        // 9, and with the counter at 12 it gets 13.
        int proxSeq = qMax(maiorSequencial, gerador.getID(cSeq, QStringLiteral("T001_SEQUENCIAL")));
        int proxCod = gerador.getID(cCod, QStringLiteral("T110_COD_PART"));
        FbStatement ler(tr, QStringLiteral("select %1 from T110_PARTICIPANTE where T000_MOVIMENTO = :M order by T001_SEQUENCIAL")
                                .arg(copiadas.join(QStringLiteral(", "))));
        ler.setParameter(QStringLiteral("M"), mOrigem);
        FbStatement inserir(tr, QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, %1) "
                                               "values (:T000_MOVIMENTO, :T001_SEQUENCIAL, :T110_COD_PART, %2)")
                                    .arg(copiadas.join(QStringLiteral(", ")), amListaParametros(copiadas)));
        FbStatement atualizar(tr, QStringLiteral("update T110_PARTICIPANTE set %1 where T000_MOVIMENTO = :T000_MOVIMENTO and "
                                                 "T001_SEQUENCIAL = :T001_SEQUENCIAL")
                                      .arg(amAtribuicoes(copiadas)));
        // The key must be built in the order CNPJ, IE, CPF, as it was for the destination; another
        // order would match nothing or the wrong record.
        const int iCNPJ = int(copiadas.indexOf(QStringLiteral("T110_CNPJ"))), iIE = int(copiadas.indexOf(QStringLiteral("T110_IE"))),
                  iCPF = int(copiadas.indexOf(QStringLiteral("T110_CPF")));
        fSimTodos = fNaoTodos = false;
        bool inseriu = false;
        FbResultSet rs = ler.openCursor(tr);
        QString k;
        while (rs.next()) {
            k.clear();
            amChave(k, rs, iCNPJ);
            amChave(k, rs, iIE);
            amChave(k, rs, iCPF);
            const auto achado = existentesDestino.constFind(k);
            if (achado != existentesDestino.constEnd()) {
                const QString texto = QStringLiteral("O Participante: \"") + achado->nome.trimmed() + QStringLiteral("\",\r") + amKPergunta;
                if (pergunta(texto)) {
                    antes(QStringLiteral("T110_PARTICIPANTE"));
                    // Every copied column is overwritten, so a null in the source clears the value
                    // the destination had.
                    for (int c = 0; c < rs.columnCount(); ++c)
                        atualizar.setParameter(copiadas[c], rs.value(c));
                    atualizar.setParameter(QStringLiteral("T000_MOVIMENTO"), mDestino);
                    // The row is addressed by the sequence found through the key, so when
                    // duplicates exist just that one changes.
                    atualizar.setParameter(QStringLiteral("T001_SEQUENCIAL"), FbValue(achado->sequencial));
                    atualizar.execute(tr);
                    ++m_resumo.participantesAtualizados;
                }
            } else {
                antes(QStringLiteral("T110_PARTICIPANTE"));
                for (int c = 0; c < rs.columnCount(); ++c)
                    inserir.setParameter(copiadas[c], rs.value(c));
                // A code already typed in the destination is passed over.
                QString codigo;
                // If the counter stands at 4 and the codes 5 and 6 are in use, the new participant
                // gets 7. The counter saved later includes the numbers passed over.
                do
                    codigo = QString::number(++proxCod);
                while (codigosDestino.contains(codigo));
                inserir.setParameter(QStringLiteral("T000_MOVIMENTO"), mDestino);
                inserir.setParameter(QStringLiteral("T001_SEQUENCIAL"), FbValue(++proxSeq));
                inserir.setParameter(QStringLiteral("T110_COD_PART"), FbValue(codigo));
                inserir.execute(tr);
                inseriu = true;
                ++m_resumo.participantesInseridos;
            }
            // A declined row advances the progress as well, since the maximum counts the source
            // rows.
            passo();
        }
        rs.close();
        // Updates draw no numbers, so the counters are written just when something was inserted.
        if (inseriu) {
            gerador.AtualizaID(cSeq, QStringLiteral("T001_SEQUENCIAL"), proxSeq);
            gerador.AtualizaID(cCod, QStringLiteral("T110_COD_PART"), proxCod);
        }
    }

    // 4: fiscal benefits with their adjustments, sub-apurações and incentivised items.
    if (pBeneficios) {
        p.setStatus(QStringLiteral("Atualizando benefícios fiscais..."));
        // Benefits are numbered by T002_1_INCREMENTO under the period's row of sequence 1, so the
        // highest number there is where the new ones continue.
        int ultimo = amMaiorValor(tr, QStringLiteral("select max(T002_1_INCREMENTO) from T831_QAFBENEFICIOFISCAL where T000_MOVIMENTO = :M "
                                                   "and T001_SEQUENCIAL = 1"),
                                destino);
        p.setMaximo(amMaiorValor(tr, QStringLiteral("select count(*) from T831_QAFBENEFICIOFISCAL where T000_MOVIMENTO = :M and "
                                                  "T001_SEQUENCIAL = 1"),
                               origem));
        QSet<QString> chavesDestino;
        {
            FbStatement s(tr, QStringLiteral("select T831_IND_BF, T831_DE_BF, T831_IND_NAT from T831_QAFBENEFICIOFISCAL "
                                             "where T000_MOVIMENTO = :M"));
            s.setParameter(QStringLiteral("M"), mDestino);
            FbResultSet rs = s.openCursor(tr);
            while (rs.next()) {
                QString k;
                amChave(k, rs, 0);
                amChave(k, rs, 1);
                amChave(k, rs, 2);
                chavesDestino.insert(k);
            }
        }
        // Copies the rows of a child table that belong to one source benefit, giving them the
        // destination period and the new benefit number. The extra filter and its parameters
        // narrow the rows further. The callback, when there is one, receives each source row after
        // its copy is written.
        const auto copiaFilhos = [&](const QString &tabela, std::initializer_list<const char *> colunas, const QString &filtroExtra,
                                     const std::vector<std::pair<QString, FbValue>> &extras, int novoIncremento,
                                     const std::function<void(const FbRow &)> &depois) {
            const QStringList cols = amExistentes(amColunasDe(tr, tabela), colunas);
            // The select names :I, so the extras passed in must always include the source
            // benefit's number under that name.
            FbStatement ler(tr, QStringLiteral("select %1 from %2 where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 1 and "
                                               "T002_1_INCREMENTO = :I%3 order by T002_2_INCREMENTO")
                                    .arg(cols.join(QStringLiteral(", ")), tabela, filtroExtra));
            ler.setParameter(QStringLiteral("M"), mOrigem);
            for (const auto &[n, v] : extras)
                ler.setParameter(n, v);
            // The deeper increments are among the copied columns and keep their values; just the
            // period and the benefit number change. They cannot collide, because the benefit they
            // hang from is new.
            FbStatement ins(tr, QStringLiteral("insert into %1 (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, %2) values "
                                               "(:T000_MOVIMENTO, 1, :T002_1_INCREMENTO, %3)")
                                    .arg(tabela, cols.join(QStringLiteral(", ")), amListaParametros(cols)));
            FbResultSet rs = ler.openCursor(tr);
            while (rs.next()) {
                antes(tabela);
                for (int c = 0; c < rs.columnCount(); ++c)
                    ins.setParameter(cols[c], rs.value(c));
                ins.setParameter(QStringLiteral("T000_MOVIMENTO"), mDestino);
                ins.setParameter(QStringLiteral("T002_1_INCREMENTO"), FbValue(novoIncremento));
                ins.execute(tr);
                if (depois)
                    depois(rs);
            }
        };
        const QStringList colsBeneficio = amExistentes(amColunasDe(tr, QStringLiteral("T831_QAFBENEFICIOFISCAL")),
                                                     {"T831_IND_BF", "T831_DE_BF", "T831_IND_NAT", "T831_IND_ICMS_MIN", "T831_DT_BF"});
        // Read whole before writing: the children are read per benefit on the same transaction.
        struct Beneficio
        {
            int incremento;
            std::vector<FbValue> valores;
            // The key is built here in the same column order as the keys of the destination, and
            // the values follow the order of colsBeneficio.
            QString chave;
            bool completo;
        };
        std::vector<Beneficio> beneficios;
        {
            FbStatement ler(tr, QStringLiteral("select T002_1_INCREMENTO, %1 from T831_QAFBENEFICIOFISCAL where T000_MOVIMENTO = :M "
                                               "and T001_SEQUENCIAL = 1 order by T002_1_INCREMENTO")
                                    .arg(colsBeneficio.join(QStringLiteral(", "))));
            ler.setParameter(QStringLiteral("M"), mOrigem);
            FbResultSet rs = ler.openCursor(tr);
            while (rs.next()) {
                Beneficio b;
                b.incremento = rs.asInteger(0);
                // Column 0 is the source's benefit number, so the values to copy start at 1.
                for (int c = 1; c < rs.columnCount(); ++c)
                    b.valores.push_back(rs.value(c));
                amChave(b.chave, rs, 1);
                amChave(b.chave, rs, 2);
                amChave(b.chave, rs, 3);
                // Columns 1 and 2 are T831_IND_BF and T831_DE_BF. A null T831_IND_NAT does not
                // make the benefit incomplete.
                b.completo = !rs.isNull(1) && !rs.isNull(2);
                beneficios.push_back(std::move(b));
            }
        }
        FbStatement insBeneficio(tr, QStringLiteral("insert into T831_QAFBENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, "
                                                    "T002_1_INCREMENTO, %1) values (:T000_MOVIMENTO, 1, :T002_1_INCREMENTO, %2)")
                                         .arg(colsBeneficio.join(QStringLiteral(", ")), amListaParametros(colsBeneficio)));
        for (const Beneficio &b : beneficios) {
            // A benefit without indicator or code is not copied; one the destination has is left alone.
            if (!b.completo || chavesDestino.contains(b.chave))
                continue;
            antes(QStringLiteral("T831_QAFBENEFICIOFISCAL"));
            // If the destination's highest benefit is 3, source benefit 7 becomes 4, and its
            // children are read by 7 and written under 4.
            ++ultimo;
            for (int c = 0; c < int(colsBeneficio.size()); ++c)
                insBeneficio.setParameter(colsBeneficio[c], b.valores[std::size_t(c)]);
            insBeneficio.setParameter(QStringLiteral("T000_MOVIMENTO"), mDestino);
            insBeneficio.setParameter(QStringLiteral("T002_1_INCREMENTO"), FbValue(ultimo));
            insBeneficio.execute(tr);
            // A later source benefit with the same key is then skipped along with its children.
            chavesDestino.insert(b.chave);
            ++m_resumo.beneficiosInseridos;
            const std::vector<std::pair<QString, FbValue>> doBeneficio{{QStringLiteral("I"), FbValue(b.incremento)}};
            copiaFilhos(QStringLiteral("T828_QAFAJUSTEBENEFICIO"), {"T002_2_INCREMENTO", "T828_DE_BF_AJ", "T828_IND_NAT_AJ", "T828_DT_BF_AJ"},
                        QString(), doBeneficio, ultimo, {});
            // The numbers of the sub-apurações are gathered first and their items copied
            // afterwards, so the parents are all written and their cursor is finished before the
            // items are read.
            std::vector<int> subs;
            // The callback takes column 0 of the source row, which is T002_2_INCREMENTO because it
            // is listed first.
            copiaFilhos(QStringLiteral("T832_QAFSUBAPURACAOBENEFICIO"), {"T002_2_INCREMENTO", "T832_IND_AP", "T832_PCT_BF"}, QString(),
                        doBeneficio, ultimo, [&subs](const FbRow &r) { subs.push_back(r.asInteger(0)); });
            // Items are linked to a sub-apuração by its T002_2_INCREMENTO. That number was copied
            // unchanged, so the same value is right on both sides.
            for (const int sub : subs)
                copiaFilhos(QStringLiteral("T829_QAFITEMINCENTIVADO"),
                            {"T002_2_INCREMENTO", "T002_3_INCREMENTO", "T829_NBMSH", "T829_PRZ_BF", "T829_COD_ITEM", "T829_DESCR_ITEM",
                             "T829_UNID", "T829_PCT_BF"},
                            QStringLiteral(" and T002_2_INCREMENTO = :S"), {{QStringLiteral("I"), FbValue(b.incremento)}, {QStringLiteral("S"), FbValue(sub)}},
                            ultimo, {});
        }
    }

    // 5: pumps.
    if (pBombas) {
        p.setStatus(QStringLiteral("Atualizando cadastro de Bombas..."));
        p.setPosicao(0);
        p.setMaximo(amMaiorValor(tr, QStringLiteral("select count(*) from T405_CADASTROBOMBA where T000_MOVIMENTO = :M"), origem));
        const QStringList copiadas = amExistentes(amColunasDe(tr, QStringLiteral("T405_CADASTROBOMBA")),
                                                {"T405_BOMBA", "T405_EQP_FAB", "T405_EQP_CNPJ", "T405_EQP_MOD", "T405_IND_BOMB"});
        struct Destino
        {
            int sequencial;
            QString bomba;
        };
        // A pump is matched by T405_BOMBA alone, ignoring case. Where the destination repeats one,
        // the row with the lowest sequence is kept.
        QHash<QString, Destino> existentesDestino;
        int maiorSequencial = 0;
        {
            FbStatement s(tr, QStringLiteral("select T405_BOMBA, T001_SEQUENCIAL from T405_CADASTROBOMBA where T000_MOVIMENTO = :M "
                                             "order by T001_SEQUENCIAL"));
            s.setParameter(QStringLiteral("M"), mDestino);
            FbResultSet rs = s.openCursor(tr);
            while (rs.next()) {
                QString k;
                amChave(k, rs, 0);
                maiorSequencial = qMax(maiorSequencial, rs.asInteger(1));
                if (!existentesDestino.contains(k))
                    existentesDestino.insert(k, Destino{rs.asInteger(1), rs.asText(0)});
            }
        }
        const QString cSeq = amNomeContador(m_dm, destino, QStringLiteral("T405_CadastroBomba"));
        // As with participants, numbering starts after the larger of the stored rows and the
        // counter.
        int proxSeq = qMax(maiorSequencial, gerador.getID(cSeq, QStringLiteral("T001_SEQUENCIAL")));
        FbStatement ler(tr, QStringLiteral("select %1 from T405_CADASTROBOMBA where T000_MOVIMENTO = :M order by T001_SEQUENCIAL")
                                .arg(copiadas.join(QStringLiteral(", "))));
        ler.setParameter(QStringLiteral("M"), mOrigem);
        FbStatement inserir(tr, QStringLiteral("insert into T405_CADASTROBOMBA (T000_MOVIMENTO, T001_SEQUENCIAL, %1) values "
                                               "(:T000_MOVIMENTO, :T001_SEQUENCIAL, %2)")
                                    .arg(copiadas.join(QStringLiteral(", ")), amListaParametros(copiadas)));
        FbStatement atualizar(tr, QStringLiteral("update T405_CADASTROBOMBA set %1 where T000_MOVIMENTO = :T000_MOVIMENTO and "
                                                 "T001_SEQUENCIAL = :T001_SEQUENCIAL")
                                      .arg(amAtribuicoes(copiadas)));
        // Forgets an answer "for all" given about participants in this run or in an earlier one.
        fSimTodos = fNaoTodos = false;
        bool inseriu = false;
        FbResultSet rs = ler.openCursor(tr);
        while (rs.next()) {
            QString k;
            // Column 0 is T405_BOMBA, the first in the list of copied columns.
            amChave(k, rs, 0);
            const auto achado = existentesDestino.constFind(k);
            if (achado != existentesDestino.constEnd()) {
                if (pergunta(QStringLiteral("A bomba: \"") + achado->bomba.trimmed() + QStringLiteral("\",\r") + amKPergunta)) {
                    antes(QStringLiteral("T405_CADASTROBOMBA"));
                    // The pump's own identification is overwritten too, so it takes the source's
                    // upper and lower case.
                    for (int c = 0; c < rs.columnCount(); ++c)
                        atualizar.setParameter(copiadas[c], rs.value(c));
                    atualizar.setParameter(QStringLiteral("T000_MOVIMENTO"), mDestino);
                    atualizar.setParameter(QStringLiteral("T001_SEQUENCIAL"), FbValue(achado->sequencial));
                    atualizar.execute(tr);
                    ++m_resumo.bombasAtualizadas;
                }
            } else {
                antes(QStringLiteral("T405_CADASTROBOMBA"));
                for (int c = 0; c < rs.columnCount(); ++c)
                    inserir.setParameter(copiadas[c], rs.value(c));
                inserir.setParameter(QStringLiteral("T000_MOVIMENTO"), mDestino);
                inserir.setParameter(QStringLiteral("T001_SEQUENCIAL"), FbValue(++proxSeq));
                inserir.execute(tr);
                // A pump repeated in the source then finds the row just inserted and is asked
                // about instead of being inserted twice.
                existentesDestino.insert(k, Destino{proxSeq, rs.asText(0)});
                inseriu = true;
                ++m_resumo.bombasInseridas;
            }
            passo();
        }
        rs.close();
        if (inseriu)
            gerador.AtualizaID(cSeq, QStringLiteral("T001_SEQUENCIAL"), proxSeq);
    }

    // The counters were brought up to date above, before the confirmation. What follows just
    // reloads and informs, and a failure there no longer undoes the copy.
    transacao.confirma();

    // 6: the shared datasets read the copied rows; the dialog says the run is over.
    p.setStatus(QStringLiteral("Salvando e carregando os dados..."));
    p.setPosicao(0);
    // All four datasets are tried whatever was chosen. One that does not exist or is closed is
    // passed over, as it will read the new rows when it is opened.
    for (const char *tabela : {"T112_PRODUTO", "T110_PARTICIPANTE", "T831_QAFBENEFICIOFISCAL", "T405_CADASTROBOMBA"}) {
        TClientDataSet *cds = m_dm.FindClientDataSet(QStringLiteral("cds") + QLatin1String(tabela));
        if (cds && cds->Active()) {
            try {
                cds->Close();
                cds->Open();
            } catch (const TavirError &) {
                // The rows are saved; a list that fails to reload is read again when next opened.
            }
        }
    }
    p.mostraMensagem(QStringLiteral("Atualização Concluída!"));
    // The modal dialog holds the run here until it is dismissed, so the form's controls stay
    // blocked until then.
    p.exibeModal();
}

} // namespace tavir
