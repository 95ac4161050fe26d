// The shared query module and the lookup module's product datasets over a real database file.

#include "database/datamodules/dm_combos.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "database/datamodules/tests/inicio_teste.h"
#include "platform/dataset/client_data_set.h"

using namespace tavir;
using namespace tavir::test;

namespace {

// Rows are keyed by period and sequence number, so different periods may both use sequence 1, as
// periodo() does. CONTRIBUINTE, MOVIMENTO, GERACAO and INSCRICOESSUBSTITUTAS are also written by
// the tests but not created by this list, so they must already exist by then.
const QStringList kTabelas = {
    QStringLiteral("create table T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                   "T121_UF varchar(2), T121_IE_ST varchar(14), primary key (T000_MOVIMENTO, T001_SEQUENCIAL))"),
    QStringLiteral("create table T101_IDENTIFICACAO (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                   "T101_UF varchar(2), T101_IE varchar(14), T101_NOME_EMPR varchar(100), T101_CNPJ varchar(14), "
                   "T101_CPF varchar(11), T101_IND_ED integer, primary key (T000_MOVIMENTO, T001_SEQUENCIAL))"),
    QStringLiteral("create table T112_PRODUTO (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                   "T112_COD_ITEM varchar(28), T112_DESCR_ITEM varchar(80), T112_COD_ITEM_ANP varchar(9), "
                   "primary key (T000_MOVIMENTO, T001_SEQUENCIAL))"),
};

// Each test gets its own database start, the extra tables and a query module built on top. The
// tests then insert periods, choose one with abre() and open the datasets.
class ConsultasPesquisa : public Inicio
{
protected:
    void SetUp() override
    {
        Inicio::SetUp();
        // A failure here leaves SetUp at once, and consultas stays null; TearDown still runs and
        // copes, as resetting an empty unique_ptr does nothing.
        ASSERT_TRUE(inicia());
        completaEsquema(kTabelas);
        // Built last because it takes *dm, which must be started and have its schema by the time a
        // query runs.
        consultas = std::make_unique<TDMConsultasPesquisa>(*dm);
    }
    void TearDown() override
    {
        // Released before the base class tears down, since the module was built over *dm and would
        // otherwise live on until the fixture itself is destroyed.
        consultas.reset();
        Inicio::TearDown();
    }

    //! A period of the taxpayer in its state; "0" with data, "1" without.
    void periodo(int m, const QString &uf, const QString &comMovimento = QStringLiteral("0"))
    {
        // The number m serves as both taxpayer and period key, and ends the state registration: 12
        // gives 1111111112. Each m can be used once per test, because the identification row
        // always has sequence 1 and a second one would break its primary key.
        executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, UF) values (%1, 'Empresa %1', '%2')").arg(m).arg(uf),
                 QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, PERIODO_FISCAL, COMMOVIMENTO, OBRIGATORIEDADE, "
                                "DOCUMENTO_SUBSTITUTO) values (%1, %1, '032015', '%2', 'D', '1')")
                     .arg(m)
                     .arg(comMovimento),
                 QStringLiteral("insert into T101_IDENTIFICACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T101_UF, T101_IE, T101_NOME_EMPR, "
                                "T101_IND_ED) values (%1, 1, '%2', '11111111%1', 'Empresa %1', 1)")
                     .arg(m)
                     .arg(uf)});
    }
    void substituta(int m, int seq, const QString &uf)
    {
        // The registration is 99 followed by the sequence, so sequence 2 gives 992. The test of
        // the transmission list registers that same value for BA.
        executa({QStringLiteral("insert into T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO, T001_SEQUENCIAL, T121_UF, T121_IE_ST) "
                                "values (%1, %2, '%3', '99%2')")
                     .arg(m)
                     .arg(seq)
                     .arg(uf)});
    }
    // Only sets the current period in the application context; datasets already open are not read
    // again by this.
    void abre(int m) { dm->ContextoAplicacao()->DadosMovimento().Movimento = m; }

    std::unique_ptr<TDMConsultasPesquisa> consultas;
};

TEST_F(ConsultasPesquisa, GuiasGNRESoComDadosEEstadoQueEmite)
{
    periodo(12, QStringLiteral("AL"));
    periodo(13, QStringLiteral("AL"), QStringLiteral("1"));
    abre(12);
    EXPECT_FALSE(consultas->HabilitaGerarGNRE()); // no substitute registration
    substituta(12, 1, QStringLiteral("BA"));
    EXPECT_TRUE(consultas->HabilitaGerarGNRE());
    EXPECT_TRUE(consultas->UFsNaoGNRE.isEmpty());

    // A state whose settings issue no guide is left out; the own state is listed first.
    QString semGuia = QStringLiteral("BA");
    // The lambda holds semGuia by reference, so the later assignment changes the answers without
    // setting the callback again, and the variable must outlive every call made through it. The
    // test is for a substring, which lets "BA AL" stand for two states.
    consultas->MecanismoGNREUF = [&semGuia](const QString &uf) { return semGuia.contains(uf) ? QStringLiteral("N") : QStringLiteral("S"); };
    // BA is the only substitute state so far; once it issues no guide, nothing is left to
    // generate.
    EXPECT_FALSE(consultas->HabilitaGerarGNRE());
    // The states come quoted and separated by commas, and the tests compare that exact text.
    EXPECT_EQ(consultas->UFsNaoGNRE, QStringLiteral("'BA'"));
    substituta(12, 2, QStringLiteral("SE"));
    semGuia = QStringLiteral("BA AL");
    // SE still issues guides, and one such substitute state is enough, even though the taxpayer's
    // own state is among those that do not.
    EXPECT_TRUE(consultas->HabilitaGerarGNRE());
    EXPECT_EQ(consultas->UFsNaoGNRE, QStringLiteral("'AL','BA'"));
    // Reading the states again must give the same text: the list is rebuilt, not extended, or 'AL'
    // and 'BA' would appear twice.
    consultas->ResgataUFNaoGeraGNRE();
    EXPECT_EQ(consultas->UFsNaoGNRE, QStringLiteral("'AL','BA'"));

    // A period "Sem dados informados" issues none.
    substituta(13, 1, QStringLiteral("SE"));
    abre(13);
    // SE is a substitute state and issues guides under the callback still in place, so the refusal
    // comes from the period's COMMOVIMENTO of 1.
    EXPECT_FALSE(consultas->HabilitaGerarGNRE());
}

TEST_F(ConsultasPesquisa, PeriodosSubstitutasETransmissao)
{
    periodo(12, QStringLiteral("AL"));
    substituta(12, 1, QStringLiteral("SE"));
    substituta(12, 2, QStringLiteral("BA"));
    // Three cases for the lists below: AL, the own state, generated on 2 April; BA, registered and
    // generated on 5 April; SE, present in the period but neither registered nor generated.
    executa({QStringLiteral("insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST, LOGIN_UF) values (12, 'BA', '992', 'login')"),
             QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, DATAHORA_GERACAO) values (1, 12, 'AL', '2015-04-02 10:00:00')"),
             QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, DATAHORA_GERACAO) values (2, 12, 'BA', '2015-04-05 10:00:00')")});

    TClientDataSet &mov = consultas->cdsMovimento;
    mov.Open();
    // One row although the period has two generations: they must not multiply it.
    ASSERT_EQ(mov.RecordCount(), 1);
    EXPECT_EQ(mov.FieldByName(QStringLiteral("DESC_OBRIGATORIEDADE")).AsString(), QStringLiteral("Apuração do ICMS/IPI"));
    EXPECT_EQ(mov.FieldByName(QStringLiteral("DESC_DOCUMENTO_SUBSTITUTO")).AsString(), QStringLiteral("Substituto"));
    EXPECT_EQ(mov.FieldByName(QStringLiteral("DESC_COMMOVIMENTO")).AsString(), QStringLiteral("Com dados informados"));
    // periodo() gives no value for INDICADOR_ENTRADA, so this is the text shown for a row inserted
    // without one.
    EXPECT_EQ(mov.FieldByName(QStringLiteral("INDICADOR_ENTRADA")).AsString(), QStringLiteral("Importação de arquivo-texto"));
    // In C++ source the doubled backslash is a single one, which makes the slash a literal of the
    // mask. The 0 says literals are not stored: the field holds 032015 and is shown as 03/2015.
    EXPECT_EQ(mov.FieldByName(QStringLiteral("PERIODO_FISCAL")).EditMask(), QStringLiteral("99\\/9999;0; "));
    // Not a substitute in other states: only the identification state's generation counts.
    const auto geracaoAL = mov.FieldByName(QStringLiteral("DATAHORA_GERACAO")).AsDateTime();
    // The dataset has to be closed and opened again for the update below to show in its rows; the
    // earlier date was copied out beforehand for the comparison.
    mov.Close();
    executa({QStringLiteral("update MOVIMENTO set CONTRIBUINTE_SUBSTITUTO_NA_UF = 'S'")});
    mov.Open();
    // As a substitute in other states, the taxpayer's latest generation of any state counts: BA on
    // 5 April instead of AL on 2 April.
    EXPECT_GT(mov.FieldByName(QStringLiteral("DATAHORA_GERACAO")).AsDateTime(), geracaoAL);
    mov.Close();

    abre(12);
    // The states list as the conclusion form opens it; the GNRE states' reading leaves it alone.
    consultas->ResgataUFNaoGeraGNRE();
    TClientDataSet &sub = consultas->cdsMovimentoSubstituto;
    EXPECT_FALSE(sub.Active());
    // One value fits all parameters because periodo() gives taxpayer and period the same number.
    for (int i = 0; i < sub.Params().Count(); ++i)
        sub.Params().Items(i).setValue(FbValue(12));
    sub.Open();
    QStringList linhas;
    for (sub.First(); !sub.Eof(); sub.Next())
        linhas << sub.FieldByName(QStringLiteral("T121_UF")).AsString() + QLatin1Char(' ') +
                      sub.FieldByName(QStringLiteral("UFORIGEM")).AsString() +
                      (sub.FieldByName(QStringLiteral("DATAHORA_GERACAO")).IsNull() ? QStringLiteral(" -") : QStringLiteral(" g"));
    // Each row with its state's last generation, the own state's too.
    EXPECT_EQ(linhas, (QStringList{QStringLiteral("AL S g"), QStringLiteral("BA N g"), QStringLiteral("SE N -")}));

    // The transmission list: the own state and the substitute states registered for the taxpayer.
    TClientDataSet &tr = consultas->cdsTransmissao;
    for (int i = 0; i < tr.Params().Count(); ++i)
        tr.Params().Items(i).setValue(FbValue(12));
    tr.Open();
    linhas.clear();
    // SE is missing because only BA was entered in INSCRICOESSUBSTITUTAS. Both remaining states
    // are pending although each has a generation, so generating alone does not change SITUACAO.
    // The text is trimmed, so padding would not matter.
    for (tr.First(); !tr.Eof(); tr.Next())
        linhas << tr.FieldByName(QStringLiteral("UF")).AsString() + QLatin1Char(' ') +
                      tr.FieldByName(QStringLiteral("SITUACAO")).AsString().trimmed();
    EXPECT_EQ(linhas, (QStringList{QStringLiteral("AL PENDENTE"), QStringLiteral("BA PENDENTE")}));
    // Label and visibility belong to the field, not to a row, so they can be read with the cursor
    // at Eof.
    EXPECT_EQ(tr.FieldByName(QStringLiteral("IE_ST")).DisplayLabel(), QStringLiteral("IE Substituta"));
    EXPECT_FALSE(tr.FieldByName(QStringLiteral("CONTRIBUINTE")).Visible());
    EXPECT_EQ(consultas->FindClientDataSet(QStringLiteral("cdsWorkPesquisa2")), &consultas->cdsWorkPesquisa2);
}

TEST_F(ConsultasPesquisa, ProdutosDoPeriodoAberto)
{
    periodo(12, QStringLiteral("AL"));
    periodo(13, QStringLiteral("AL"));
    executa({QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM, T112_COD_ITEM_ANP) "
                            "values (12, 1, 'P1', 'Parafuso', '123')"),
             QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM) "
                            "values (13, 1, 'Q9', 'Porca')")});
    // Built with the data module, unlike a TDMCombos used only for its stored lists, because the
    // product datasets query the database. It is local and so is destroyed before TearDown
    // releases the rest.
    TDMCombos combos(dm.get());
    abre(12);
    // Leaves cdsProdutos open on the products of the current period, so only P1 is there, shown as
    // description, bar and code. The ANP dataset below is opened by the test itself.
    combos.atualizaComboProduto();
    ASSERT_EQ(combos.cdsProdutos().RecordCount(), 1);
    EXPECT_EQ(combos.cdsProdutos().FieldByName(QStringLiteral("Descricao")).AsString(), QStringLiteral("Parafuso | P1"));
    combos.cdsCodANPProd().Open();
    EXPECT_EQ(combos.cdsCodANPProd().FieldByName(QStringLiteral("T112_COD_ITEM_ANP")).AsString(), QStringLiteral("123"));
    abre(13);
    // Needed after each change of period: abre() only changes the number, and this call reads the
    // products again, replacing P1 with Q9.
    combos.atualizaComboProduto();
    ASSERT_EQ(combos.cdsProdutos().RecordCount(), 1);
    EXPECT_EQ(combos.cdsProdutos().FieldByName(QStringLiteral("T112_COD_ITEM")).AsString(), QStringLiteral("Q9"));
    // First opened after the switch to period 13, so it shows that period's product.
    combos.mdtDescProd().Open();
    EXPECT_EQ(combos.mdtDescProd().FieldByName(QStringLiteral("Descricao")).AsString(), QStringLiteral("Porca | Q9"));
    EXPECT_EQ(combos.LookUp(QStringLiteral("LookUpProduto"))->Lista, QStringLiteral("cdsProdutos"));
}

} // namespace
