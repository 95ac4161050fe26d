/*
 * Maintains the rows of the Mascara table, which hold the formats, masks and sizes of dataset
 * fields, and rebuilds them from the data module's datasets. The constructor only builds controls;
 * the first show sets the starting filter, fills the dataset list and opens the grid over a query
 * of its own, apart from the dataset being edited. Changes to the filter controls just mark the
 * filter as pending until NavFiltrarClick applies it. Both refresh actions end in inicializa,
 * which works in one transaction, reopens the data and shows a report of column lengths.
 */
#include "forms/entry/frm_mascara.h"

#include "database/datamodules/regras_mascara.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/editores_dados.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavir {

namespace {

// The work and tree datasets and the dictionary itself are never refreshed.
const QStringList &foraDaInicializacao()
{
    static const QStringList nomes{QStringLiteral("cdsWork2"),         QStringLiteral("cdsWork1"),
                                   QStringLiteral("cdsWork"),          QStringLiteral("cdsPrimeiroNivel"),
                                   QStringLiteral("cdsSegundoNivel"),  QStringLiteral("cdsTerceiroNivel"),
                                   QStringLiteral("cdsQuartoNivel"),   QStringLiteral("cdsQuintoNivel"),
                                   QStringLiteral("cdsAtualizarTabelas"), QStringLiteral("cdsMascara")};
    return nomes;
}

// The dictionary's columns in the order of its dataset; the numeric ones report 0.
constexpr std::pair<const char *, bool> kColunas[] = {
    {"ATUAL", true},          {"CADMANUAL", true}, {"CAMPO", true},     {"CLASSTYPE", true},
    {"DISPLAYFORMAT", true},  {"EDITFORMAT", true}, {"EDITMASK", true}, {"ESPECIAL", true},
    {"ORDEM", false},         {"PRECISAO", false}, {"TABELA", true},    {"TAMANHO", false}};

} // namespace

// Needs no data module: datasets are touched from showEvent on. The signals are connected last, so
// filling in the controls here sets off none of the handlers.
TfrmMascara::TfrmMascara(QWidget *pPai) : TFrmGenFormManEdit(pPai)
{
    setObjectName(QStringLiteral("frmMascara"));
    setWindowTitle(QStringLiteral("Cadastro de máscarar de edição / exibição"));

    // The edit base's data page has its layout already.
    auto *dados = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);
    auto *grpMascara = new QGroupBox(QStringLiteral(" Mascara "), TshDados);
    auto *campos = new QFormLayout(grpMascara);
    const std::pair<const char *, const char *> editores[] = {
        {"Tabela", "TABELA"},         {"Campo", "CAMPO"},           {"Ordem", "ORDEM"},
        {"ClassType", "CLASSTYPE"},   {"Size", "TAMANHO"},          {"Precisão", "PRECISAO"},
        {"Especial ?", "ESPECIAL"},   {"DisplayFormat", "DISPLAYFORMAT"}, {"EditFormat", "EDITFORMAT"},
        {"EditMask", "EDITMASK"},     {"Ajuste manual ?", "CADMANUAL"}};
    // The field name serves twice, as binding and as object name: TABELA gives edtTABELA. The
    // captions go through fromUtf8 because some, such as "Precisão", are not plain ASCII.
    for (const auto &[rotulo, campo] : editores) {
        auto *e = new TDBEdit(TTipoEditor::texto, grpMascara);
        e->setObjectName(QStringLiteral("edt") + QLatin1String(campo));
        e->vincula(&DtsGenerico, QLatin1String(campo));
        campos->addRow(QString::fromUtf8(rotulo), e);
    }
    dados->addWidget(grpMascara);

    auto *grpFiltro = new QGroupBox(QStringLiteral(" Dataset do filtro "), TshDados);
    auto *filtro = new QVBoxLayout(grpFiltro);
    ckbTodos = new QCheckBox(QStringLiteral("Marca todos"), grpFiltro);
    ckbTodos->setObjectName(QStringLiteral("ckbTodos"));
    clbDataSet = new QListWidget(grpFiltro);
    clbDataSet->setObjectName(QStringLiteral("clbDataSet"));
    auto *linhaCampo = new QHBoxLayout;
    linhaCampo->addWidget(new QLabel(QStringLiteral("Campo"), grpFiltro));
    edtCampo = new QLineEdit(grpFiltro);
    // Differs only in case from edtCAMPO, the name the loop above gives the editor of the CAMPO
    // field. Object names are case sensitive, so a lookup must spell it exactly.
    edtCampo->setObjectName(QStringLiteral("edtCampo"));
    linhaCampo->addWidget(edtCampo, 1);
    ckbEspecial = new QCheckBox(QStringLiteral("Só exibe especial ?"), grpFiltro);
    ckbEspecial->setObjectName(QStringLiteral("ckbEspecial"));
    ckbManual = new QCheckBox(QStringLiteral("Só exibe manual ?"), grpFiltro);
    ckbManual->setObjectName(QStringLiteral("ckbManual"));
    filtro->addWidget(ckbTodos);
    filtro->addWidget(clbDataSet, 1);
    filtro->addLayout(linhaCampo);
    filtro->addWidget(ckbEspecial);
    filtro->addWidget(ckbManual);
    dados->addWidget(grpFiltro, 1);

    dbgMascaras = new QTableView(TshDados);
    dbgMascaras->setObjectName(QStringLiteral("dbgMascaras"));
    dbgMascaras->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgMascaras->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgMascaras->setMinimumHeight(180);
    m_modeloGrade = new TDataSetTableModel(&m_fonteGrade, this);
    // The dictionary's columns under the captions of the row's editors.
    const std::pair<const char *, const char *> titulos[] = {
        {"TABELA", "Tabela"}, {"CAMPO", "Campo"}, {"ORDEM", "Ordem"}, {"CLASSTYPE", "ClassType"}, {"TAMANHO", "Size"},
        {"PRECISAO", "Precisão"}, {"ESPECIAL", "Especial ?"}, {"DISPLAYFORMAT", "DisplayFormat"}, {"EDITFORMAT", "EditFormat"},
        {"EDITMASK", "EditMask"}, {"CADMANUAL", "Ajuste manual ?"}, {"ATUAL", "Atualizado"}};
    for (const auto &[campo, titulo] : titulos)
        m_modeloGrade->setFieldCaption(QLatin1String(campo), QString::fromUtf8(titulo));
    dbgMascaras->setModel(m_modeloGrade);
    dados->addWidget(dbgMascaras, 2);
    lblStatus = new QLabel(TshDados);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    pgbProgresso = new QProgressBar(TshDados);
    pgbProgresso->setObjectName(QStringLiteral("pgbProgresso"));
    pgbProgresso->setValue(0);
    dados->addWidget(lblStatus);
    dados->addWidget(pgbProgresso);

    // The refreshes and the filter sit with the edit items; rows come from the refresh only.
    QLayout *grupo = nullptr;
    // The layout that receives the new buttons is found through the button whose default action is
    // NavItemAlterar. If there is none, grupo stays null and the buttons below are created but
    // placed in no layout.
    for (QToolButton *b : findChildren<QToolButton *>())
        if (b->defaultAction() == NavItemAlterar)
            grupo = b->parentWidget()->layout();
    const auto item = [this, grupo](const char *nome, const QString &texto, void (TfrmMascara::*h)()) {
        auto *a = new QAction(texto, this);
        a->setObjectName(QLatin1String(nome));
        connect(a, &QAction::triggered, this, [this, h] { (this->*h)(); });
        auto *b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(140);
        // Each button goes in at position 0, so they appear in reverse order of creation:
        // Inicializar Máscaras, Inicializar Dataset Corrente, Filtrar, then those already there.
        if (auto *l = qobject_cast<QBoxLayout *>(grupo))
            l->insertWidget(0, b);
        return a;
    };
    NavFiltrar = item("NavFiltrar", QStringLiteral("&Filtrar"), &TfrmMascara::NavFiltrarClick);
    NavDatasetCorrente = item("NavDatasetCorrente", QStringLiteral("Inicializar Dataset Corrente"), &TfrmMascara::NavDatasetCorrenteClick);
    NavInicializarTodos = item("NavInicializarTodos", QStringLiteral("&Inicializar Máscaras"), &TfrmMascara::NavInicializarTodosClick);
    NavItemNovo->setVisible(false);
    NavItemRefresh->setVisible(false);
    flgNovo = false;
    GrpOrdemFiltro->setVisible(false);
    GrpOrdemFiltro->setChecked(false);
    for (QAction *a : {NavItemPesquisar, NavItemSelecionar, NavItemRetornar, NavItemExportarCSV})
        a->setVisible(false);
    flgPesquisar = flgSelecionar = flgVoltar = false;
    PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), false);

    // clicked is raised by the user only, not by setChecked, so code that ticks ckbTodos must call
    // ckbTodosClick itself. itemChanged, in contrast, also fires on changes made by code, hence
    // the signal blockers wherever the list is filled or ticked.
    connect(ckbTodos, &QCheckBox::clicked, this, [this] { ckbTodosClick(); });
    connect(clbDataSet, &QListWidget::itemChanged, this, [this] { alterouFiltro(); });
    connect(edtCampo, &QLineEdit::editingFinished, this, [this] { alterouFiltro(); });
    connect(ckbEspecial, &QCheckBox::clicked, this, [this] { alterouFiltro(); });
    connect(ckbManual, &QCheckBox::clicked, this, [this] { alterouFiltro(); });
}

TfrmMascara::~TfrmMascara()
{
    // The model is a child of the form and is deleted by the base destructor, after the members of
    // this class, m_fonteGrade among them, are gone. Detaching it here keeps it from reaching a
    // destroyed source.
    m_modeloGrade->setDataSource(nullptr);
}

void TfrmMascara::showEvent(QShowEvent *e)
{
    // The setup runs on the first show only; later shows go just to the base class and keep the
    // filter and ticks as they were left.
    const bool primeira = m_primeiraVez;
    m_primeiraVez = false;
    TDM *modulo = primeira ? dm() : nullptr;
    if (modulo) {
        // The form it was opened from names the table shown.
        const TConfigForm *origem = ConfigFormMascara();
        FNomeCDS = origem ? origem->NomeCDS.trimmed() : QString();
        // A filter left by an earlier opening does not carry over to one without a table.
        modulo->Mascara.cds.setFiltered(false);
        if (!FNomeCDS.isEmpty()) {
            // Quotes are doubled because the name goes into a filter literal: a table A'B becomes
            // 'A''B'. The filter is in place before the base class handles the show.
            QString tabela = tabelaMascaraDoDataSet(FNomeCDS);
            modulo->Mascara.cds.setFilter(QStringLiteral("TABELA = '") + tabela.replace(QLatin1Char('\''), QStringLiteral("''")) +
                                         QLatin1Char('\''));
            modulo->Mascara.cds.setFiltered(true);
        }
        lblStatus->clear();
        // Adding items and setting their check state would raise itemChanged and mark the filter
        // as changed by the user.
        const QSignalBlocker bloqueio(clbDataSet);
        clbDataSet->clear();
        for (TDataSet *ds : modulo->Componentes())
            if (dynamic_cast<TClientDataSet *>(ds)) {
                auto *i = new QListWidgetItem(ds->Name(), clbDataSet);
                i->setFlags(i->flags() | Qt::ItemIsUserCheckable);
                i->setCheckState(Qt::Unchecked);
            }
    }
    TFrmGenFormManEdit::showEvent(e);
    if (!modulo)
        return;
    // The grid has its own chain of connection, query, provider and client dataset, so the filter
    // put on the edited dataset does not narrow it. poAllowCommandText is what lets the client
    // dataset hand its select to the provider.
    m_grade.sqlds.setSQLConnection(&modulo->sqlCon);
    m_grade.dsp.setDataSet(&m_grade.sqlds);
    m_grade.dsp.Options = poAllowCommandText;
    m_grade.cds.setProvider(&m_grade.dsp);
    m_grade.cds.setCommandText(QStringLiteral(" Select * from Mascara "));
    m_grade.cds.Close();
    m_grade.cds.Open();
    m_fonteGrade.setDataSet(&m_grade.cds);

    TDataSet *ds = DataSetEditado();
    // An active filter that finds rows means the form was opened for one table: only that table's
    // datasets are ticked. Without a filter, or with one that finds nothing, everything is ticked.
    if (ds && ds->Active() && ds->Filtered() && !ds->IsEmpty()) {
        m_tabela = ds->FieldByName(QStringLiteral("TABELA")).AsString().trimmed();
        marcaSoCorrente();
    } else {
        ckbTodos->setChecked(true);
        ckbTodosClick();
    }
    // ckbTodosClick above has just flagged a change, though the user made none, so the pending
    // state is reset after it.
    NavFiltrar->setEnabled(false);
    m_alterouFiltro = false;
}

void TfrmMascara::marcaSoCorrente()
{
    const QSignalBlocker bloqueio(clbDataSet);
    for (int i = 0; i < clbDataSet->count(); ++i) {
        QListWidgetItem *item = clbDataSet->item(i);
        // Tables are compared, not dataset names, so two datasets over the same table are both
        // ticked. With an empty m_tabela none is, even if a dataset maps to an empty table name.
        item->setCheckState(tabelaMascaraDoDataSet(item->text()) == m_tabela && !m_tabela.isEmpty() ? Qt::Checked : Qt::Unchecked);
    }
}

void TfrmMascara::ckbTodosClick()
{
    // While all are ticked the list is locked, so single ticks cannot contradict the box.
    // Unticking the box falls back to the datasets of m_tabela.
    clbDataSet->setEnabled(!ckbTodos->isChecked());
    if (ckbTodos->isChecked()) {
        const QSignalBlocker bloqueio(clbDataSet);
        for (int i = 0; i < clbDataSet->count(); ++i)
            clbDataSet->item(i)->setCheckState(Qt::Checked);
    } else {
        marcaSoCorrente();
    }
    alterouFiltro();
}

void TfrmMascara::alterouFiltro()
{
    // The flag is kept beside the button's state because inicializa disables every enabled action
    // and afterwards restores NavFiltrar from this flag.
    m_alterouFiltro = true;
    NavFiltrar->setEnabled(true);
}

void TfrmMascara::NavFiltrarClick()
{
    TDataSet *ds = DataSetEditado();
    if (!ds)
        return;
    // Holds one entry per ticked dataset, so two datasets over the same table put its name in
    // twice.
    QStringList tabelas;
    for (int i = 0; i < clbDataSet->count(); ++i)
        if (clbDataSet->item(i)->checkState() == Qt::Checked)
            tabelas << tabelaMascaraDoDataSet(clbDataSet->item(i)->text());
    const QString filtro = filtroMascaras(tabelas, ckbTodos->isChecked(), edtCampo->text(), ckbEspecial->isChecked(),
                                          ckbManual->isChecked());
    // The old filter is switched off first, and stays off when the new expression is empty, which
    // shows all rows.
    ds->setFiltered(false);
    if (!filtro.isEmpty()) {
        ds->setFilter(filtro);
        ds->setFiltered(true);
    }
    m_alterouFiltro = false;
    NavFiltrar->setEnabled(false);
}

void TfrmMascara::NavItemConfirmarClick()
{
    // A row saved by hand is marked with CADMANUAL = S before the base class saves, so the mark
    // goes in with the same record. Outside edit and insert the field is left alone, as it cannot
    // be assigned then.
    if (TDataSet *ds = DataSetEditado(); ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert))
        ds->FieldByName(QStringLiteral("CADMANUAL")).setAsString(QStringLiteral("S"));
    TFrmGenFormManEdit::NavItemConfirmarClick();
}

void TfrmMascara::NavInicializarTodosClick() { inicializa(true); }

void TfrmMascara::NavDatasetCorrenteClick()
{
    if (FNomeCDS.isEmpty()) {
        MessageBox(this, QStringLiteral("Dataset Corrente não definido"), QApplication::applicationDisplayName(),
                   TIconeMensagem::Informacao);
        return;
    }
    inicializa(false);
}

void TfrmMascara::status(const QString &pTexto)
{
    lblStatus->setText(pTexto);
    // Lets the label repaint during the long loop in inicializa, but it also delivers waiting user
    // input. That is why inicializa disables the actions before its first call to this method.
    QApplication::processEvents();
}

// Mark and sweep: the rows in scope get ATUAL = N, each target dataset is refreshed, and rows
// still at N are deleted. With pTodos the scope is the whole table, otherwise the rows of the
// current dataset's table.
void TfrmMascara::inicializa(bool pTodos)
{
    TDM *modulo = dm();
    TDataSet *mascara = DataSetEditado();
    if (!modulo || !mascara)
        return;
    const QString tabela = tabelaMascaraDoDataSet(FNomeCDS);
    TDataSet *corrente = pTodos ? nullptr : modulo->FindComponent(FNomeCDS);
    if (!pTodos && !corrente) {
        MessageBox(this, QStringLiteral("Dataset Corrente não definido"), QApplication::applicationDisplayName(),
                   TIconeMensagem::Informacao);
        return;
    }
    // Remembers only the actions that were enabled, so those already disabled do not come back
    // enabled at the end.
    std::vector<QAction *> navegador;
    for (QAction *a : findChildren<QAction *>())
        if (a->isEnabled()) {
            navegador.push_back(a);
            a->setEnabled(false);
        }
    if (pTodos) {
        status(QStringLiteral("Retirando o filtro..."));
        mascara->setFiltered(false);
    } else {
        status(QStringLiteral("Aplicando o filtro..."));
        // replace changes the string in place, so the quotes are doubled in a copy. tabela itself
        // must stay as it is, since it is bound as a parameter in the update below.
        QString t = tabela;
        mascara->setFiltered(false);
        mascara->setFilter(QStringLiteral("TABELA = '") + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''));
        mascara->setFiltered(true);
    }
    // The grid is detached and the bound controls are frozen while the rows change; both are
    // restored after the reopening below, on success and on failure alike.
    m_fonteGrade.setDataSet(nullptr);
    mascara->DisableControls();
    QString relato;
    try {
        // Declared inside the try block so that an exception destroys it before the handler runs.
        // Without reaching confirma, nothing of the marking, refreshing or deleting is kept.
        trabalho::TTransacao transacao(modulo->sqlCon);
        trabalho::TComando comando(modulo->sqlCon);
        status(QStringLiteral("Marcando as mascaras como desatualizadas..."));
        if (pTodos)
            comando.executa(QStringLiteral(" Update Mascara set ATUAL = :ATUAL "), {{"ATUAL", QStringLiteral("N")}});
        else
            comando.executa(QStringLiteral(" Update Mascara set ATUAL = :ATUAL  Where Tabela = :TABELA"),
                            {{"ATUAL", QStringLiteral("N")}, {"TABELA", tabela}});
        std::vector<TDataSet *> alvos;
        if (pTodos) {
            for (TDataSet *ds : modulo->Componentes()) {
                auto *cds = dynamic_cast<TClientDataSet *>(ds);
                // Work datasets given a query only when used have no fields to describe.
                if (cds && !foraDaInicializacao().contains(ds->Name()) && (cds->Active() || !cds->CommandText().trimmed().isEmpty()))
                    alvos.push_back(ds);
            }
        } else {
            alvos.push_back(corrente);
        }
        // The scale for all datasets is a fixed 200, not the real number: 30 targets end at 30 of
        // 200, and from the 200th on the std::min below holds the bar at its maximum.
        pgbProgresso->setMaximum(pTodos ? 200 : 1);
        pgbProgresso->setValue(0);
        for (TDataSet *ds : alvos) {
            status(QStringLiteral("Inicializando mascaras de ") + ds->Name() + QStringLiteral("..."));
            AtualizarMascarasDataSet(modulo->sqlCon, *ds);
            pgbProgresso->setValue(std::min(pgbProgresso->maximum(), pgbProgresso->value() + 1));
        }
        status(QStringLiteral("Removendo registros desatualizados..."));
        comando.executa(QStringLiteral(" Delete from Mascara Where ATUAL = :ATUAL "), {{"ATUAL", QStringLiteral("N")}});
        // Runs before confirma, so a failure in the report undoes the whole refresh too.
        relato = relatorio();
        transacao.confirma();
    } catch (const std::exception &e) {
        // The transaction is rolled back by now: the dictionary holds the rows it held before.
        const auto *t = dynamic_cast<const TavirError *>(&e);
        MessageBox(this, t ? t->message() : QString::fromLocal8Bit(e.what()), QApplication::applicationDisplayName(),
                   TIconeMensagem::Erro);
        // The closing report comes in every case, here over the rows as they were.
        try {
            relato = relatorio();
        } catch (const std::exception &) {
            // An empty text suppresses the closing message, so a second failure adds no further
            // dialog.
            relato.clear();
        }
    }
    // The dictionary's rows changed: show them as they are now.
    mascara->Close();
    mascara->Open();
    if (pTodos) {
        m_grade.cds.Close();
        m_grade.cds.Open();
    }
    mascara->EnableControls();
    m_fonteGrade.setDataSet(&m_grade.cds);
    for (QAction *a : navegador)
        a->setEnabled(true);
    // Set after the general restore: input handled during the status calls may have changed the
    // filter, and the flag knows the latest state.
    NavFiltrar->setEnabled(m_alterouFiltro);
    dtsGenericoStateChange();
    lblStatus->clear();
    pgbProgresso->setValue(0);
    // Shown last because the dialog waits for an answer, and by now the grid and actions are back
    // in place.
    if (!relato.isEmpty())
        MessageBox(this, relato, QApplication::applicationDisplayName(), TIconeMensagem::Informacao);
}

// Gives one entry per column with its longest text in characters: CAMPO values ID and DESCRICAO
// give "CAMPO - 9". Numeric columns are not queried and report 0. "is distinct from" also counts
// rows whose ATUAL is null, which a plain <> would drop.
QString TfrmMascara::relatorio() const
{
    TDM *modulo = dm();
    trabalho::TComando comando(modulo->sqlCon);
    QString texto;
    for (const auto &[coluna, ehTexto] : kColunas) {
        qint64 maior = 0;
        if (ehTexto) {
            // The column names are the fixed ones above.
            const FbValue v = comando.valor(QStringLiteral("select max(char_length(%1)) from MASCARA where ATUAL is distinct from 'N'")
                                                .arg(QLatin1String(coluna)));
            // max over no rows, or over nulls only, is null and is reported as 0.
            maior = v.isNull() ? 0 : v.toInt64();
        }
        texto += QLatin1String(coluna) + QStringLiteral(" - ") + QString::number(maior) + QLatin1Char('\r');
    }
    return texto;
}

} // namespace tavir
