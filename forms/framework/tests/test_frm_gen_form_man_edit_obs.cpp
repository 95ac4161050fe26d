/*
 * Exercises the edit form that carries child item tabs and an observation page, using in-memory
 * datasets for records and items and a test database for T116_OBSERVACAO. FormItensTeste hands the
 * form these datasets by name, while ConexaoPropria and MovimentoProprio give it the connection
 * and period to query. Tests that display the form give it the catalogue entry first, then the
 * record dataset, then show it and run pending events before checking the tabs. Results are read
 * from two sides: dataset states and row counts in memory, and the codes left in the table.
 */
#include "banco_formularios.h"

#include "forms/framework/colecao_forms.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"
#include "forms/framework/tests/caixas_teste.h"
#include "platform/dataset/data_set_provider.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace tavir {
namespace {

using test::Caixas;

// Rows are numbered from 1, so the count passed in is also the last T002_1_INCREMENTO; zero gives
// an open, empty dataset. The caller owns the returned pointer, and the tests wrap it in a
// unique_ptr at once.
TClientDataSet *itens(const QString &nome, int linhas)
{
    auto *ds = new TClientDataSet(nome);
    ds->FieldDefs().Add(QStringLiteral("T002_1_INCREMENTO"), TFieldType::ftInteger);
    ds->FieldDefs().Add(QStringLiteral("DESCRICAO"), TFieldType::ftString, 20);
    ds->CreateDataSet();
    for (int i = 1; i <= linhas; ++i) {
        ds->Append();
        ds->FieldByName(QStringLiteral("T002_1_INCREMENTO")).setAsInteger(i);
        ds->FieldByName(QStringLiteral("DESCRICAO")).setAsString(QStringLiteral("item %1").arg(i));
        ds->Post();
    }
    return ds;
}

// The form with items over datasets of its own in place of the data module's.
class FormItensTeste : public TFrmGenFormManEditOBS
{
public:
    // Borrowed pointers: the test must keep the datasets alive for as long as the form may look
    // them up.
    std::map<QString, TDataSet *> modulo;

protected:
    // Answers the form's lookups by name from the map. A name that was not registered gives null,
    // which is how a test presents a data module lacking that dataset.
    TDataSet *dataSetDoModulo(const QString &pNome) const override
    {
        const auto i = modulo.find(pNome);
        return i == modulo.end() ? nullptr : i->second;
    }
};

// The next code is the greatest number found among the period's codes plus one. Letters are passed
// over and leading zeros dropped: 7, A12 and 0000010 read as 7, 12 and 10, so the answer is 13. A
// period with no rows, or with codes that hold no digits, starts at 1, and 999999 grows to the
// seven digits of 1000000.
TEST(FormItens, CodigoDaProximaObservacao)
{
    test::BancoFormularios banco(QStringLiteral("observacoes"));
    struct Caso
    {
        int movimento;
        QStringList codigos;
        const char *esperado;
    };
    const Caso casos[] = {
        {1, {}, "1"},
        {2, {QStringLiteral("7"), QStringLiteral("A12"), QStringLiteral("0000010")}, "13"},
        {3, {QStringLiteral("000042")}, "43"},
        {4, {QStringLiteral("ABC"), QStringLiteral("X")}, "1"},
        {5, {QStringLiteral("999999"), QStringLiteral("12")}, "1000000"},
    };
    // One counter runs across all the periods, so every inserted row has its own second column
    // whatever its period.
    int seq = 0;
    for (const Caso &c : casos)
        for (const QString &codigo : c.codigos)
            banco.ddl(QStringLiteral("insert into T116_OBSERVACAO values (%1, %2, '%3', 'texto')").arg(c.movimento).arg(++seq).arg(codigo));
    // Another period's codes never count.
    banco.ddl(QStringLiteral("insert into T116_OBSERVACAO values (9, %1, '99999', 'outro')").arg(++seq));
    FormItensTeste form;
    // A single form serves all the cases; only MovimentoProprio changes between calls, so each
    // answer has to come from a fresh look at the period and not from the previous case.
    form.Itens.ConexaoPropria = &banco.con;
    for (const Caso &c : casos) {
        form.Itens.MovimentoProprio = c.movimento;
        EXPECT_EQ(form.Itens.AutoIncrementoCodInfObs(), QString::fromLatin1(c.esperado)) << c.movimento;
    }
}

// Cancelling a new record must also empty its item datasets and delete its observation from the
// table, while cancelling a change must touch neither. The same setup runs once for each, and the
// expected counts differ only by that flag.
TEST(FormItens, CancelarInclusaoEsvaziaTodosOsItens)
{
    test::BancoFormularios banco(QStringLiteral("cancelar"));
    // Code 8 will belong to the record being included and code 9 to the one already stored, so the
    // rows left in the table tell which observation was deleted.
    banco.ddl(QStringLiteral("insert into T116_OBSERVACAO values (5, 1, '8', 'a do novo registro')"));
    banco.ddl(QStringLiteral("insert into T116_OBSERVACAO values (5, 2, '9', 'de outro registro')"));
    TSQLDataSet sqlObs(QStringLiteral("sqldsObservacao"));
    TDataSetProvider dspObs(QStringLiteral("dspObservacao"));
    TClientDataSet obs(QStringLiteral("CdsObservacao"));
    sqlObs.setSQLConnection(&banco.con);
    sqlObs.setCommandText(QStringLiteral("select * from T116_OBSERVACAO"));
    dspObs.setDataSet(&sqlObs);
    // With this option the provider accepts command text sent by the client dataset, so the form
    // can put its own query in place of the one set here. The last check of the test expects this
    // original text again.
    dspObs.Options = poAllowCommandText;
    obs.setProvider(&dspObs);
    obs.setCommandText(QStringLiteral("select * from T116_OBSERVACAO"));

    for (const bool inclusao : {true, false}) {
        SCOPED_TRACE(inclusao ? "inclusão" : "alteração");
        Caixas caixas(TRespostaMensagem::Sim);
        TClientDataSet nota(QStringLiteral("cdsNota"));
        nota.FieldDefs().Add(QStringLiteral("T000_MOVIMENTO"), TFieldType::ftInteger);
        nota.FieldDefs().Add(QStringLiteral("T001_SEQUENCIAL"), TFieldType::ftInteger);
        nota.FieldDefs().Add(QStringLiteral("T386_COD_INF_OBS"), TFieldType::ftString, 6);
        nota.CreateDataSet();
        nota.Append();
        nota.FieldByName(QStringLiteral("T000_MOVIMENTO")).setAsInteger(5);
        nota.FieldByName(QStringLiteral("T001_SEQUENCIAL")).setAsInteger(1);
        nota.FieldByName(QStringLiteral("T386_COD_INF_OBS")).setAsString(QStringLiteral("9"));
        nota.Post();
        // The item datasets hold 2, 1 and 3 rows, different counts so that a mix-up between tabs
        // would show. They are declared before the form and therefore outlive it.
        std::unique_ptr<TClientDataSet> a(itens(QStringLiteral("cdsItemA"), 2)), b(itens(QStringLiteral("cdsItemB"), 1)),
            c(itens(QStringLiteral("cdsItemC"), 3));
        TColecaoForms colecao;
        TConfigForm entrada(&colecao);
        entrada.NomeCDS = QStringLiteral("cdsNota");
        entrada.MostrarObs = true;
        // The child entries have to exist before the loop below indexes them.
        entrada.PrepareFilhos(3);
        const char16_t *nomes[] = {u"cdsItemA", u"cdsItemB", u"cdsItemC"};
        for (int i = 0; i < 3; ++i) {
            // Sequencial counts from 1 and the data sources from 0, so child 1 feeds dtsItem[0]
            // and child 3 feeds dtsItem[2].
            entrada.Filhos[size_t(i)].Sequencial = i + 1;
            entrada.Filhos[size_t(i)].NomeCdsFilho = QString::fromUtf16(nomes[i]);
            entrada.Filhos[size_t(i)].TituloAba = QStringLiteral("Aba %1").arg(i + 1);
        }
        FormItensTeste form;
        form.modulo = {{QStringLiteral("cdsItemA"), a.get()}, {QStringLiteral("cdsItemB"), b.get()},
                       {QStringLiteral("cdsItemC"), c.get()}, {QStringLiteral("CdsObservacao"), &obs}};
        form.Itens.ConexaoPropria = &banco.con;
        form.Itens.MovimentoProprio = 5;
        form.setConfiguracoes(&entrada);
        form.ligaDataSet(&nota);
        form.show();
        QApplication::processEvents();
        // Later checks mean nothing unless the tabs are bound to these datasets, hence the
        // assertions that stop the test here.
        ASSERT_EQ(form.Itens.dtsItem[0].DataSet(), a.get());
        ASSERT_EQ(form.Itens.dtsItem[2].DataSet(), c.get());
        if (inclusao) {
            form.NavItemNovoClick();
            // The new row gets the period and code of the first observation, 5 and 8, which tie it
            // to the table row that must go when the inclusion is cancelled.
            nota.FieldByName(QStringLiteral("T000_MOVIMENTO")).setAsInteger(5);
            nota.FieldByName(QStringLiteral("T386_COD_INF_OBS")).setAsString(QStringLiteral("8"));
        } else {
            form.NavItemAlterarClick();
        }
        // A child row being typed on the third tab when the record is cancelled.
        c->Append();
        // Leaves a fourth row unposted in the third dataset, so the cancel meets an item dataset
        // in insert state and not only posted rows.
        c->FieldByName(QStringLiteral("T002_1_INCREMENTO")).setAsInteger(4);
        form.NavItemCancelarClick();
        EXPECT_EQ(nota.State(), TDataSetState::dsBrowse);
        // One record remains either way: a cancelled inclusion drops the new row, and a cancelled
        // change keeps the stored one.
        EXPECT_EQ(nota.RecordCount(), 1);
        if (!inclusao) {
            // Cancelling a change leaves the child rows alone, the one being typed too.
            EXPECT_EQ(c->State(), TDataSetState::dsInsert);
            c->Cancel();
        }
        EXPECT_EQ(c->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(a->RecordCount(), inclusao ? 0 : 2);
        EXPECT_EQ(b->RecordCount(), inclusao ? 0 : 1);
        EXPECT_EQ(c->RecordCount(), inclusao ? 0 : 3);
        // The observation typed for the new record goes with it; another record's stays.
        const QStringList restantes = inclusao ? QStringList{QStringLiteral("9")} : QStringList{QStringLiteral("8"), QStringLiteral("9")};
        EXPECT_EQ(banco.coluna(QStringLiteral("select T116_COD_INF_OBS from T116_OBSERVACAO order by 1")), restantes);
        form.close();
        // The entry is local to this pass, so the form lets go of it before the pass ends.
        form.setConfiguracoes(nullptr);
        // The inclusion pass deleted observation 8; it is put back so that the change pass starts
        // from the same two rows.
        if (inclusao)
            banco.ddl(QStringLiteral("insert into T116_OBSERVACAO values (5, 1, '8', 'a do novo registro')"));
    }
    // The observation dataset got its command back when the form closed.
    EXPECT_EQ(obs.CommandText(), QStringLiteral("select * from T116_OBSERVACAO"));
}

// Covers how child entries are dealt out to tabs, and the messages of the new, change and delete
// buttons. The item datasets hold 1, 0 and 2 rows, which gives one tab without rows and one that
// is already past the single-row limit.
TEST(FormItens, AbasPeloSequencialEPeloPerfil)
{
    Caixas caixas(TRespostaMensagem::Sim);
    std::unique_ptr<TClientDataSet> a(itens(QStringLiteral("cdsItemA"), 1)), b(itens(QStringLiteral("cdsItemB"), 0)),
        c(itens(QStringLiteral("cdsItemC"), 2));
    TClientDataSet nota(QStringLiteral("cdsNota"));
    nota.FieldDefs().Add(QStringLiteral("T001_SEQUENCIAL"), TFieldType::ftInteger);
    nota.CreateDataSet();
    TColecaoForms colecao;
    TConfigForm entrada(&colecao);
    entrada.NomeCDS = QStringLiteral("cdsNota");
    entrada.PrepareFilhos(4);
    // Two children share Sequencial 1, so the later one, Ajustes, takes the tab from Itens. The
    // last has Sequencial 0 and gets no tab, even though its dataset is also used by Parcelas.
    const struct
    {
        int seq;
        const char16_t *cds, *titulo;
    } filhos[] = {{1, u"cdsItemA", u"Itens"}, {1, u"cdsItemB", u"Ajustes"}, {2, u"cdsItemC", u"Parcelas"}, {0, u"cdsItemC", u"Nenhuma"}};
    for (size_t i = 0; i < 4; ++i) {
        entrada.Filhos[i].Sequencial = filhos[i].seq;
        entrada.Filhos[i].NomeCdsFilho = QString::fromUtf16(filhos[i].cds);
        entrada.Filhos[i].TituloAba = QString::fromUtf16(filhos[i].titulo);
        // A cardinality of 1 limits the child to a single row, which is what makes the new button
        // refuse below.
        entrada.Filhos[i].Cardinalidade = QStringLiteral("1");
    }
    FormItensTeste form;
    form.modulo = {{QStringLiteral("cdsItemA"), a.get()}, {QStringLiteral("cdsItemB"), b.get()}, {QStringLiteral("cdsItemC"), c.get()}};
    form.setConfiguracoes(&entrada);
    form.ligaDataSet(&nota);
    form.show();
    QApplication::processEvents();
    QTabWidget *abas = form.Itens.PgcFilhos;
    // With 1, 1, 2: tab 1 shows the second child, tab 2 the third; a child with 0 gets no tab.
    EXPECT_EQ(abas->tabText(0), QStringLiteral("Ajustes"));
    EXPECT_EQ(form.Itens.dtsItem[0].DataSet(), b.get());
    EXPECT_EQ(abas->tabText(1), QStringLiteral("Parcelas"));
    EXPECT_EQ(form.Itens.dtsItem[1].DataSet(), c.get());
    EXPECT_TRUE(abas->isTabVisible(0));
    EXPECT_TRUE(abas->isTabVisible(1));
    // Tabs exist for kItens children whatever the entry asks for; those beyond the two in use are
    // hidden, not removed, so the indexes stay valid.
    for (int i = 2; i < TRecursosItensObs::kItens; ++i)
        EXPECT_FALSE(abas->isTabVisible(i)) << i;
    EXPECT_FALSE(abas->isTabVisible(abas->indexOf(form.Itens.TshObs)));
    EXPECT_EQ(abas->currentIndex(), 0);
    // A child of a single row that already has it takes no more.
    abas->setCurrentIndex(1);
    // The current tab is bound to the dataset with 2 rows, so the click has to end in the refusal
    // message and not in an insert.
    form.Itens.BtnNovo01Click(form.Itens.BtnNovo[1]);
    ASSERT_EQ(caixas.textos.size(), 1);
    EXPECT_EQ(caixas.textos.at(0),
              QStringLiteral("Não é possível inserir mais itens. Esta tela só aceita uma única ocorrência de ") + QStringLiteral("Ajustes"));
    // Changing an empty tab's row: there is none to change.
    abas->setCurrentIndex(0);
    form.Itens.dtsItem[0].setDataSet(b.get());
    form.Itens.BtnAlterar01Click(form.Itens.BtnAlterar[0]);
    ASSERT_EQ(caixas.textos.size(), 2);
    EXPECT_EQ(caixas.textos.at(1), QStringLiteral("Não há informações de ítens para serem alteradas."));
    // Deleting the selected child row asks first.
    abas->setCurrentIndex(1);
    // The message box is answered Sim, so the deletion goes ahead and the third dataset falls from
    // 2 rows to 1.
    form.Itens.BtnExcluir01Click();
    EXPECT_EQ(caixas.textos.at(2), QStringLiteral("Tem certeza que deseja excluir este item ?"));
    EXPECT_EQ(c->RecordCount(), 1);
    form.close();
    form.setConfiguracoes(nullptr);
}

// A child entry shows only if both its profile letter fits the taxpayer profiles and its
// obligation letter is among those accepted. With pcSN and letter h, obligation B is refused when
// only D is accepted and admitted when the list is *. With pcICMS_Integral, f passes while g and z
// do not, although D is accepted in all three.
TEST(FormItens, EntradaFilhaPeloPerfilEObrigatoriedade)
{
    TColecaoForms colecao;
    struct Caso
    {
        // The array behind each list lives as long as casos itself, so the lists can still be read
        // in the loop.
        std::initializer_list<TPerfilContribuinte> perfis;
        const char *obrigatoriedades, *perfil, *obrigatoriedade;
        bool mostra;
    };
    const Caso casos[] = {
        {{TPerfilContribuinte::pcICMS_Integral}, "D", "f", "D", true},
        {{TPerfilContribuinte::pcICMS_Integral}, "D", "g", "D", false},
        {{TPerfilContribuinte::pcAll}, "D", "h", "D", true},
        {{TPerfilContribuinte::pcSN}, "D", "h", "B", false},
        {{TPerfilContribuinte::pcSN}, "*", "h", "B", true},
        {{TPerfilContribuinte::pcISS, TPerfilContribuinte::pcSN}, "BD", "i", "B", true},
        {{TPerfilContribuinte::pcICMS_Integral}, "D", "z", "D", false},
    };
    for (const Caso &c : casos) {
        TConfigForm e(&colecao);
        e.Perfil = TPerfisContribuinte(c.perfis);
        e.Obrigatoriedades = QString::fromLatin1(c.obrigatoriedades);
        EXPECT_EQ(TRecursosItensObs::entradaAdmite(e, QString::fromLatin1(c.perfil), QString::fromLatin1(c.obrigatoriedade)), c.mostra)
            << c.perfil << " " << c.obrigatoriedade << " " << c.obrigatoriedades;
    }
    // Without the period list in the data module every child tab shows.
    FormItensTeste form;
    TClientDataSet ds(QStringLiteral("cdsQualquer"));
    // The map of this form was left empty, so its lookups in the data module give null; the answer
    // must then be to show the tab.
    EXPECT_TRUE(form.Itens.ExibirGuiaFilhoPeloPerfil(&ds));
}

} // namespace
} // namespace tavir

namespace tavir {
namespace {

// Confirming a new observation fills in its code only when the form's object name is
// FrmObservacoes. The same steps run under a second name, where the code has to stay empty.
TEST(FormItens, RegistroDeObservacaoNumeraANova)
{
    test::BancoFormularios banco(QStringLiteral("registro_obs"));
    int seq = 0;
    for (const char *codigo : {"7", "A12", "0000010"})
        banco.ddl(QStringLiteral("insert into T116_OBSERVACAO values (2, %1, '%2', 'texto')").arg(++seq).arg(QLatin1String(codigo)));
    // This dataset has no provider: the confirmed rows stay in memory, while the next code is
    // worked out from the table through ConexaoPropria. The row added in the first pass therefore
    // does not alter the table for the second.
    TClientDataSet obs(QStringLiteral("CdsObservacao"));
    obs.FieldDefs().Add(QStringLiteral("T000_MOVIMENTO"), TFieldType::ftInteger);
    obs.FieldDefs().Add(QStringLiteral("T116_COD_INF_OBS"), TFieldType::ftString, 10);
    obs.FieldDefs().Add(QStringLiteral("T116_TXT"), TFieldType::ftString, 255);
    obs.CreateDataSet();
    for (const char *nome : {"FrmObservacoes", "FrmOutroCadastro"}) {
        SCOPED_TRACE(nome);
        FormItensTeste form;
        form.setObjectName(QLatin1String(nome));
        form.Itens.ConexaoPropria = &banco.con;
        form.Itens.MovimentoProprio = 2;
        form.ligaDataSet(&obs);
        // The code field is deliberately left unset, so whatever it holds after confirming was put
        // there by the form.
        obs.Append();
        obs.FieldByName(QStringLiteral("T000_MOVIMENTO")).setAsInteger(2);
        obs.FieldByName(QStringLiteral("T116_TXT")).setAsString(QStringLiteral("Operação com diferimento"));
        form.NavItemConfirmarClick();
        EXPECT_EQ(obs.State(), TDataSetState::dsBrowse);
        // Only the observation register numbers a new observation: the period's greatest code plus one.
        EXPECT_EQ(obs.FieldByName(QStringLiteral("T116_COD_INF_OBS")).AsString(),
                  form.objectName() == QLatin1String("FrmObservacoes") ? QStringLiteral("13") : QString());
        // The dataset outlives the form, which is unlinked from it before being destroyed at the
        // end of the pass.
        form.ligaDataSet(nullptr);
    }
}

// Deleting a record must take its own observation out of the table and leave the others, and
// answering no must leave both record and observation in place.
TEST(FormItens, ExcluirRegistroLevaSuaObservacao)
{
    test::BancoFormularios banco(QStringLiteral("excluir_obs"));
    banco.ddl(QStringLiteral("insert into T116_OBSERVACAO values (5, 1, '9', 'do registro')"));
    banco.ddl(QStringLiteral("insert into T116_OBSERVACAO values (5, 2, '10', 'de outro registro')"));
    TSQLDataSet sqlObs(QStringLiteral("sqldsObservacao"));
    TDataSetProvider dspObs(QStringLiteral("dspObservacao"));
    TClientDataSet obs(QStringLiteral("CdsObservacao"));
    sqlObs.setSQLConnection(&banco.con);
    dspObs.setDataSet(&sqlObs);
    dspObs.Options = poAllowCommandText;
    obs.setProvider(&dspObs);
    // The refusal comes first because it changes nothing, so the confirmed pass still finds both
    // observations.
    for (const bool confirma : {false, true}) {
        SCOPED_TRACE(confirma ? "Sim" : "Não");
        QStringList perguntas;
        // Boxes with only an Ok button get Ok, and the rest get this pass's answer. The lambda
        // holds references to locals of the pass, so the previous responder is put back before the
        // pass ends.
        auto anterior = setRespondedorMensagens([&](const TPedidoMensagem &p) {
            perguntas << p.texto;
            if (p.botoes == TBotoesMensagem::Ok)
                return TRespostaMensagem::Ok;
            return confirma ? TRespostaMensagem::Sim : TRespostaMensagem::Nao;
        });
        TClientDataSet nota(QStringLiteral("cdsNota"));
        nota.FieldDefs().Add(QStringLiteral("T000_MOVIMENTO"), TFieldType::ftInteger);
        nota.FieldDefs().Add(QStringLiteral("T001_SEQUENCIAL"), TFieldType::ftInteger);
        nota.FieldDefs().Add(QStringLiteral("T386_COD_INF_OBS"), TFieldType::ftString, 6);
        nota.CreateDataSet();
        for (int i = 1; i <= 2; ++i) {
            nota.Append();
            nota.FieldByName(QStringLiteral("T000_MOVIMENTO")).setAsInteger(5);
            nota.FieldByName(QStringLiteral("T001_SEQUENCIAL")).setAsInteger(i);
            nota.FieldByName(QStringLiteral("T386_COD_INF_OBS")).setAsString(i == 1 ? QStringLiteral("9") : QStringLiteral("10"));
            nota.Post();
        }
        // Returns to the record with code 9, since the loop left the dataset on the one with code
        // 10.
        nota.First();
        TColecaoForms colecao;
        TConfigForm entrada(&colecao);
        entrada.NomeCDS = QStringLiteral("cdsNota");
        entrada.MostrarObs = true;
        FormItensTeste form;
        form.modulo = {{QStringLiteral("CdsObservacao"), &obs}};
        form.Itens.ConexaoPropria = &banco.con;
        form.Itens.MovimentoProprio = 5;
        form.setConfiguracoes(&entrada);
        form.ligaDataSet(&nota);
        form.show();
        QApplication::processEvents();
        // The observation grid shows the current record's observation.
        ASSERT_TRUE(obs.Active());
        // The table has two observations, so a count of one shows that the form narrowed the query
        // to the current record; no command text was set in this test.
        ASSERT_EQ(obs.RecordCount(), 1);
        EXPECT_EQ(obs.FieldByName(QStringLiteral("T116_TXT")).AsString(), QStringLiteral("do registro"));
        form.NavItemExcluirClick();
        EXPECT_TRUE(perguntas.contains(QStringLiteral("Confirma exclusão deste registro?")));
        EXPECT_EQ(nota.RecordCount(), confirma ? 1 : 2);
        // The codes are compared in text order, which puts 10 before 9.
        const QStringList restantes = confirma ? QStringList{QStringLiteral("10")} : QStringList{QStringLiteral("10"), QStringLiteral("9")};
        EXPECT_EQ(banco.coluna(QStringLiteral("select T116_COD_INF_OBS from T116_OBSERVACAO order by 1")), restantes);
        form.close();
        form.setConfiguracoes(nullptr);
        setRespondedorMensagens(anterior);
    }
}

} // namespace
} // namespace tavir
