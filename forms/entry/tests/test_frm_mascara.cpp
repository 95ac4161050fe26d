// The mask dictionary's form over a started data module: opened for the table of the form it came
// from, its refreshes, a row saved by hand and the filter of its settings.

#include "database/datamodules/tests/inicio_teste.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/entry/frm_mascara.h"
#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTableView>

namespace tavir::test {
namespace {

// Starts the data module, registers the mask form in a catalogue and names cdsContribuinte as the
// dataset of the form it came from. Tests then show the form, press its refresh or filter actions
// and read the MASCARA table with separate commands, so they see what was stored and not what the
// form's dataset holds. Message boxes are answered by a function that keeps their text in caixas.
// The origin lives in a setting shared by all forms, so it must be set before mostra() and cleared
// at the end.
class FormMascara : public Inicio
{
protected:
    void SetUp() override
    {
        Inicio::SetUp();
        ASSERT_TRUE(inicia());
        // The previous answerer is returned here and put back in TearDown. Boxes with only an Ok
        // button get Ok and the others get yes, so no test waits for a user.
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok : TRespostaMensagem::Sim;
        });
        catalogo.SetDM(dm.get());
        // The catalogue takes ownership of the configuration; entrada only points into it and is
        // valid while the catalogue lives.
        entrada = &catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, 126));
        entrada->TituloForm = QStringLiteral("Manutenção de Máscara");
        entrada->NomeCDS = QStringLiteral("CdsMascara");
        entrada->CriticaMovimentoBloqueado = false;
        origem = std::make_unique<TConfigForm>(&catalogo, 1);
        origem->NomeCDS = QStringLiteral("cdsContribuinte");
        // ConfigFormMascara() gives a reference to a shared pointer variable, so this assignment
        // changes it for every form opened later.
        TFrmGenFormMan::ConfigFormMascara() = origem.get();
        // A field the dataset no longer has, and another table's row.
        executa({QStringLiteral("insert into MASCARA (TABELA, CAMPO, ORDEM, CLASSTYPE, TAMANHO, PRECISAO, ESPECIAL, CADMANUAL, ATUAL) "
                                "values ('CONTRIBUINTE', 'SUMIU', 99, 'TStringField', 5, 0, 'N', 'N', 'S')"),
                 QStringLiteral("insert into MASCARA (TABELA, CAMPO, ORDEM, CLASSTYPE, TAMANHO, PRECISAO, ESPECIAL, CADMANUAL, ATUAL) "
                                "values ('OUTRA', 'X', 0, 'TStringField', 5, 0, 'N', 'N', 'S')")});
    }
    void TearDown() override
    {
        // The form goes first, while the module, its configuration and the answerer it may call
        // are still there. The shared pointer is cleared next, before origem is destroyed with the
        // fixture.
        form.reset();
        TFrmGenFormMan::ConfigFormMascara() = nullptr;
        setRespondedorMensagens(anterior);
        Inicio::TearDown();
    }
    // The configuration has to be set before show(), which relies on it. A second call would
    // replace the earlier form.
    TfrmMascara &mostra()
    {
        form = std::make_unique<TfrmMascara>();
        form->setConfiguracoes(entrada);
        form->show();
        QApplication::processEvents();
        return *form;
    }
    //! A column of the stored row, "-" when there is none.
    QString coluna(const char *tabela, const char *campo, const char *nome)
    {
        // The column name is pasted into the statement because it cannot be a parameter, while the
        // table and field are bound. A null in an existing row also gives "-".
        trabalho::TComando c(dm->sqlCon);
        const FbValue v = c.valor(QStringLiteral("select %1 from MASCARA where TABELA = :T and CAMPO = :C").arg(QLatin1String(nome)),
                                  {{"T", QLatin1String(tabela)}, {"C", QLatin1String(campo)}});
        return v.isNull() ? QStringLiteral("-") : v.toText().trimmed();
    }
    QStringList colunaSql(const QString &pSql)
    {
        QStringList out;
        trabalho::TComando c(dm->sqlCon);
        c.linhas(pSql, {}, [&out](const TDataSet &ds) { out << ds.Fields(0).AsString(); });
        return out;
    }
    int linhas(const char *tabela)
    {
        trabalho::TComando c(dm->sqlCon);
        return int(c.valor(QStringLiteral("select count(*) from MASCARA where TABELA = :T"), {{"T", QLatin1String(tabela)}}).toInt64());
    }

    // Members are destroyed from the last to the first, so the form and origem go before the
    // catalogue they refer to.
    TColecaoForms catalogo;
    TConfigForm *entrada = nullptr;
    std::unique_ptr<TConfigForm> origem;
    std::unique_ptr<TfrmMascara> form;
    QStringList caixas;
    TRespondedorMensagens anterior;
};

// Covers the opening filtered by the origin's table and then the refresh of that table alone,
// which must leave the row of OUTRA in place.
TEST_F(FormMascara, AbreNaTabelaDoFormDeOrigemEAtualizaSoEla)
{
    TfrmMascara &f = mostra();
    TDataSet &mascara = dm->Mascara.cds;
    ASSERT_EQ(f.DataSetEditado(), &mascara);
    EXPECT_TRUE(mascara.Filtered());
    EXPECT_EQ(mascara.Filter(), QStringLiteral("TABELA = 'CONTRIBUINTE'"));
    EXPECT_EQ(f.TabelaCorrente(), QStringLiteral("CONTRIBUINTE"));
    EXPECT_FALSE(f.ckbTodos->isChecked());
    // Counts the ticked items, since checking the name alone would also pass with none ticked.
    int marcados = 0;
    for (int i = 0; i < f.clbDataSet->count(); ++i)
        if (f.clbDataSet->item(i)->checkState() == Qt::Checked) {
            ++marcados;
            EXPECT_EQ(f.clbDataSet->item(i)->text(), QStringLiteral("cdsContribuinte"));
        }
    EXPECT_EQ(marcados, 1);
    EXPECT_FALSE(f.NavFiltrar->isEnabled());
    EXPECT_FALSE(f.NavItemNovo->isVisible());
    // The grid reads a dataset of its own, so the filter on the edited one does not shorten it.
    EXPECT_GT(f.cdsGrade().RecordCount(), 1) << "the grid shows every row";

    f.NavDatasetCorrenteClick();
    // The module's own dataset sets the number expected, so the test keeps up with changes to the
    // table's fields.
    const int campos = dm->cdsContribuinte.FieldCount();
    ASSERT_GT(campos, 3);
    EXPECT_EQ(linhas("CONTRIBUINTE"), campos) << "one row per field, the removed field's row gone";
    EXPECT_EQ(coluna("CONTRIBUINTE", "SUMIU", "CAMPO"), QStringLiteral("-"));
    EXPECT_EQ(coluna("OUTRA", "X", "CAMPO"), QStringLiteral("X")) << "other tables are left alone";
    EXPECT_EQ(coluna("CONTRIBUINTE", "CONTRIBUINTE", "CLASSTYPE"), QStringLiteral("TIntegerField"));
    // The doubled backslash is C++ escaping; the stored mask has a single one before the slash.
    EXPECT_EQ(coluna("CONTRIBUINTE", "CNPJ", "EDITMASK"), QStringLiteral("99.999.999\\/9999-99;0;"));
    EXPECT_EQ(coluna("CONTRIBUINTE", "CNPJ", "ESPECIAL"), QStringLiteral("S"));
    ASSERT_FALSE(caixas.isEmpty());
    // The report gives a number for each column of the dictionary. The one-letter flags show 1,
    // the numeric ORDEM shows 0, and TABELA shows 12, which is the length of CONTRIBUINTE.
    EXPECT_TRUE(caixas.last().startsWith(QStringLiteral("ATUAL - 1\rCADMANUAL - 1\r"))) << caixas.last().toStdString();
    EXPECT_TRUE(caixas.last().contains(QStringLiteral("\rORDEM - 0\r")));
    EXPECT_TRUE(caixas.last().contains(QStringLiteral("\rTABELA - 12\r")));
    EXPECT_TRUE(f.lblStatus->text().isEmpty());
    EXPECT_EQ(mascara.RecordCount(), campos) << "the dictionary shows the table's rows again";
}

// A row saved through the form is marked CADMANUAL = 'S', and from then on a refresh keeps its
// mask but still renews its position.
TEST_F(FormMascara, LinhaGravadaAquiEhManualEFicaNasAtualizacoes)
{
    TfrmMascara &f = mostra();
    // The dictionary is filled first, so that there is a CNPJ row to find and change.
    f.NavDatasetCorrenteClick();
    TDataSet &mascara = *f.DataSetEditado();
    ASSERT_TRUE(mascara.Locate(QStringLiteral("CAMPO"), QStringLiteral("CNPJ"), {}));
    f.NavItemAlterarClick();
    ASSERT_EQ(mascara.State(), TDataSetState::dsEdit);
    mascara.FieldByName(QStringLiteral("EDITMASK")).setAsString(QStringLiteral("00000000000000;0;_"));
    f.NavItemConfirmarClick();
    EXPECT_EQ(mascara.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(coluna("CONTRIBUINTE", "CNPJ", "CADMANUAL"), QStringLiteral("S"));

    // A position no refresh would give, written directly to the table, so the change below proves
    // that the row was visited.
    executa({QStringLiteral("update MASCARA set ORDEM = 77 where CAMPO = 'CNPJ'")});
    caixas.clear();
    f.NavInicializarTodosClick();
    // One box means the report alone, with no error before it.
    ASSERT_EQ(caixas.size(), 1) << caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(caixas[0].startsWith(QStringLiteral("ATUAL - "))) << caixas[0].toStdString();
    EXPECT_EQ(coluna("CONTRIBUINTE", "CNPJ", "EDITMASK"), QStringLiteral("00000000000000;0;_"));
    EXPECT_NE(coluna("CONTRIBUINTE", "CNPJ", "ORDEM"), QStringLiteral("77")) << "the position is refreshed all the same";
    EXPECT_EQ(coluna("OUTRA", "X", "CAMPO"), QStringLiteral("-")) << "a table no dataset has loses its rows";
    // Refreshing everything also removes the filter by table the form opened with.
    EXPECT_FALSE(mascara.Filtered());
}

// Without an origin the form has to start unfiltered and refuse the refresh of the current
// dataset. The second half builds a filter from the choices on the screen.
TEST_F(FormMascara, SemDatasetCorrenteEFiltroDasEscolhas)
{
    // Undoes what SetUp prepared, before the form is created and reads it.
    TFrmGenFormMan::ConfigFormMascara() = nullptr;
    // An earlier opening's table filter.
    dm->Mascara.cds.setFilter(QStringLiteral("TABELA = 'OUTRA'"));
    // The dataset belongs to the module and outlives the form, so a filter left on it would
    // otherwise hide rows in this opening.
    dm->Mascara.cds.setFiltered(true);
    TfrmMascara &f = mostra();
    EXPECT_FALSE(f.DataSetEditado()->Filtered());
    EXPECT_TRUE(f.ckbTodos->isChecked());
    EXPECT_FALSE(f.clbDataSet->isEnabled());
    f.NavDatasetCorrenteClick();
    EXPECT_EQ(caixas, QStringList{QStringLiteral("Dataset Corrente não definido")});
    EXPECT_EQ(coluna("CONTRIBUINTE", "SUMIU", "CAMPO"), QStringLiteral("SUMIU")) << "nothing was refreshed";

    // Two tables, a field typed in lower case and the by-hand condition.
    f.ckbTodos->click();
    EXPECT_TRUE(f.clbDataSet->isEnabled());
    EXPECT_TRUE(f.NavFiltrar->isEnabled());
    for (int i = 0; i < f.clbDataSet->count(); ++i) {
        const QString nome = f.clbDataSet->item(i)->text();
        if (nome == QLatin1String("cdsContribuinte") || nome == QLatin1String("cdsMovimento"))
            f.clbDataSet->item(i)->setCheckState(Qt::Checked);
    }
    f.edtCampo->setText(QStringLiteral("cnpj"));
    f.ckbManual->click();
    f.NavFiltrar->trigger();
    const QString filtro = f.DataSetEditado()->Filter();
    // The tables come in the order of the list, which the test does not fix, so both orders are
    // accepted. The field typed as "cnpj" has to arrive in capitals, and the spaces count because
    // the whole text is compared.
    EXPECT_TRUE(filtro == QStringLiteral("(TABELA = 'CONTRIBUINTE' OR TABELA = 'MOVIMENTO')  AND ( CAMPO = 'CNPJ' AND  CADMANUAL = 'S') ") ||
                filtro == QStringLiteral("(TABELA = 'MOVIMENTO' OR TABELA = 'CONTRIBUINTE')  AND ( CAMPO = 'CNPJ' AND  CADMANUAL = 'S') "))
        << filtro.toStdString();
    EXPECT_TRUE(f.DataSetEditado()->Filtered());
    // Once applied, the action stays off until a choice changes it again.
    EXPECT_FALSE(f.NavFiltrar->isEnabled());
}

// One dataset with a broken query must undo the whole refresh, not just its own table's part, and
// the form has to be usable again afterwards.
TEST_F(FormMascara, DatasetQueNaoAbreMostraOErroEDeixaODicionarioComoEstava)
{
    TfrmMascara &f = mostra();
    f.NavDatasetCorrenteClick();
    // A dataset of the module whose query names a table the database does not have.
    TClientDataSet *quebrado = nullptr;
    // Takes the last closed dataset with a query, since the loop does not stop at the first. A
    // closed one is needed because the refresh has to open it, and that is where the query fails.
    for (TDataSet *ds : dm->Componentes())
        if (auto *c = dynamic_cast<TClientDataSet *>(ds); c && !c->Active() && !c->CommandText().trimmed().isEmpty() &&
                                                        c->Name() != QLatin1String("cdsContribuinte") && c->Name() != QLatin1String("cdsMascara"))
            quebrado = c;
    ASSERT_NE(quebrado, nullptr);
    const QString comando = quebrado->CommandText();
    quebrado->setCommandText(QStringLiteral("select * from TABELA_QUE_NAO_EXISTE"));
    // Holds the whole dictionary in a fixed order; the coalesce keeps a row without a mask from
    // turning into a null line.
    const QStringList antes = colunaSql(QStringLiteral("select TABELA || '.' || CAMPO || '.' || ATUAL || '.' || coalesce(EDITMASK, '') "
                                                       "from MASCARA order by TABELA, CAMPO"));
    ASSERT_FALSE(antes.isEmpty());
    const int linhasGrade = f.dbgMascaras->model()->rowCount();
    ASSERT_GT(linhasGrade, 0);
    caixas.clear();
    f.NavInicializarTodosClick();
    // Put back before any assertion can leave the test with the module's dataset still broken.
    quebrado->setCommandText(comando);
    // Two boxes in order: the error naming the table, then the usual report.
    ASSERT_EQ(caixas.size(), 2) << caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(caixas[0].contains(QStringLiteral("TABELA_QUE_NAO_EXISTE"), Qt::CaseInsensitive)) << caixas[0].toStdString();
    EXPECT_TRUE(caixas[1].startsWith(QStringLiteral("ATUAL - 1\rCADMANUAL - 1\r"))) << "the report comes all the same: "
                                                                                     << caixas[1].toStdString();
    EXPECT_EQ(colunaSql(QStringLiteral("select TABELA || '.' || CAMPO || '.' || ATUAL || '.' || coalesce(EDITMASK, '') "
                                       "from MASCARA order by TABELA, CAMPO")),
              antes)
        << "the dictionary holds exactly the rows it held";
    // Grid, events and navigator are back.
    EXPECT_EQ(f.dbgMascaras->model()->rowCount(), antes.size()) << "the grid shows the rows again";
    EXPECT_FALSE(f.DataSetEditado()->ControlsDisabled());
    EXPECT_TRUE(f.NavInicializarTodos->isEnabled());
    EXPECT_TRUE(f.NavDatasetCorrente->isEnabled());
    EXPECT_TRUE(f.NavItemAlterar->isEnabled());
    EXPECT_TRUE(f.lblStatus->text().isEmpty());
    EXPECT_EQ(f.pgbProgresso->value(), 0);
}

// The same kind of failure for the refresh of the current dataset only, where the table's old rows
// must not be lost.
TEST_F(FormMascara, AtualizacaoDoDatasetCorrenteQueFalhaDeixaSuasLinhas)
{
    TfrmMascara &f = mostra();
    f.NavDatasetCorrenteClick();
    const int antes = linhas("CONTRIBUINTE");
    ASSERT_GT(antes, 3);
    const QString comando = dm->cdsContribuinte.CommandText();
    // Closed first, so the refresh has to open it with the broken query instead of using the
    // fields it already has.
    dm->cdsContribuinte.Close();
    dm->cdsContribuinte.setCommandText(QStringLiteral("select * from TABELA_QUE_NAO_EXISTE"));
    // Marks the stored rows with 55, a value that survives only if nothing of the failed refresh
    // is kept.
    executa({QStringLiteral("update MASCARA set ORDEM = 55 where TABELA = 'CONTRIBUINTE'")});
    caixas.clear();
    f.NavDatasetCorrenteClick();
    // Restored at once, ahead of the assertions, so that a failure there does not leave the query
    // broken.
    dm->cdsContribuinte.setCommandText(comando);
    ASSERT_GE(caixas.size(), 1);
    EXPECT_TRUE(caixas[0].contains(QStringLiteral("TABELA_QUE_NAO_EXISTE"), Qt::CaseInsensitive)) << caixas[0].toStdString();
    EXPECT_EQ(linhas("CONTRIBUINTE"), antes);
    EXPECT_EQ(coluna("CONTRIBUINTE", "CNPJ", "ORDEM"), QStringLiteral("55")) << "nothing of the refresh stays";
    EXPECT_TRUE(f.NavDatasetCorrente->isEnabled());
    EXPECT_FALSE(f.DataSetEditado()->ControlsDisabled());
}

} // namespace
} // namespace tavir::test
