// Migration runs over older data folders the fixture writer builds and real temporary databases:
// the lists, the checks before a run, the rows of the first steps, the participants, the log and
// its report, what a cancelled or failed run leaves behind, and the exported files read back: a
// whole period added to a period of a fresh database, an inventory-only file refused by the
// whole-file import.

#include "maintenance/migracao_zet.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/dm_consulta.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/layout_tables.h"
#include "database/restricoes_periodo.h"
#include "database/tests/banco_vazio_teste.h"
#include "database/tests/linhas_banco.h"
#include "generation/exportacao_arquivo.h"
#include "generation/formata_nome_capsula.h"
#include "generation/util_validacao.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "maintenance/conversoes_migracao.h"
#include "periods/matriz_obrigatoriedade.h"
#include "periods/operacoes_movimento.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "reading/adicao_documentos.h"
#include "reading/importacao_arquivo.h"
#include "rules/criticas_zet.h"
#include "rules/validador_zet.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/gera_dados_zet1/gera_dados_zet1.h"
#include "maintenance/tests/leiaute_teste.h"
#include "tools/testsupport/bibliotecas_teste.h"
#include "tools/testsupport/pedido_encerramento.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

using zet1::LinhaNomeada;
using zet1::TPastaZET1;

const TContextoZET &contexto() { return contextoLeiauteTeste(); }

const std::vector<LayoutTable> &tabelasDoLeiaute() { return tabelasLeiauteTeste(); }

//! Every row of a query as texts ("∅" for null), a row a line, over an attachment already open.
QStringList linhas(FbAttachment &a, const QString &sql)
{
    // Each query runs in a transaction of its own, committed once the result set is closed, so a
    // check leaves nothing open on the attachment that could hold back a later run or a later
    // check.
    FbTransaction tr(a, FbTransaction::Scope::Autonomous);
    FbStatement st(tr, sql);
    FbResultSet rs = st.openCursor(tr);
    QStringList out;
    while (rs.next()) {
        QStringList l;
        // A null column becomes a visible mark, while an empty text leaves nothing between the
        // bars. The expected rows depend on this difference: "a||b" is an empty text and "a|∅|b"
        // is a null, and the two are not interchangeable in the checks below.
        for (int i = 0; i < rs.columnCount(); ++i)
            l.append(rs.isNull(i) ? s("∅") : rs.value(i).toText());
        out.append(l.join(QLatin1Char('|')));
    }
    rs.close();
    tr.commit();
    return out;
}

// Fills in only the file path and the user name, leaving the other connection parameters at their
// defaults. The reading helpers share it, so what they see does not depend on the connection the
// migration itself uses.
void abre(FbAttachment &a, const QString &arquivo)
{
    FbConnectParams p;
    p.database = arquivo;
    p.userName = QStringLiteral("SYSDBA");
    a.attach(p);
}

//! Every row of a query on a database file, as texts ("∅" for null), a row a line.
QStringList linhas(const QString &arquivo, const QString &sql)
{
    // The attachment belongs to this one call. Firebird shows a separate connection only committed
    // data, so a row found this way was really committed by the run and is not merely pending in
    // its transaction. This is why tests can look at the kept database after a cancelled or failed
    // run.
    FbAttachment a;
    abre(a, arquivo);
    return linhas(a, sql);
}

//! Every row of every table of a database, table by table, over one attachment.
QStringList todasAsLinhas(const QString &arquivo)
{
    FbAttachment a;
    abre(a, arquivo);
    QStringList out;
    // System tables are left out by their flag and views by their stored definition, so only the
    // tables holding data are read. The catalogue pads names with blanks, hence the trim, and the
    // ordering puts the tables in the same sequence on each call, which lets two snapshots be
    // compared as plain lists.
    for (const QString &t : linhas(a, s("select trim(rdb$relation_name) from rdb$relations where "
                                        "coalesce(rdb$system_flag, 0) = 0 and rdb$view_blr is null order by 1")))
        out << s("== ") + t << linhas(a, s("select * from ") + t);
    return out;
}

const QString kIE = s("07300100012345");   // older DV registration, municipality "001"
const QString kCNPJ = s("11222333000181");

// Shared ground of the migration tests. SetUp creates the empty databases, the municipality packet
// and a migration whose windows are replaced by callbacks that record what was shown and answer
// from the fields below. A test writes an older folder with escrevePasta, replaces single tables
// with periodo, runs the migration, usually through migraMantendo, and queries the kept database
// at temporario().
class MigracaoZET : public ::testing::Test
{
protected:
    // Writes the whole packet again, replacing the one before. A test can therefore swap the table
    // after SetUp, for example to leave municipality "001" out and see what the run does with it.
    void escreveMunicipios(const std::vector<std::vector<FbValue>> &pLinhas)
    {
        zet1::gravaPacote(pastas.instalacao + s("/Dados/MunicipioZET1.cds"), {zet1::texto(s("CODMUNICIPIO"), 3), zet1::inteiro(s("CODMUNICIPIO2"))},
                          zet1::registros(pLinhas));
    }
    void SetUp() override
    {
        // Gives the test its root folder and fills in the program's folders. Every path below is
        // built from them, so this has to come first.
        raiz = pastaDoTeste(pastas);
        ASSERT_TRUE(QDir().mkpath(pastas.instalacao + s("/Dados")));
        ASSERT_TRUE(QDir().mkpath(pastas.dados));
        // The empty database goes under the installation folder and the user's one under the data
        // folder, both with the layout's tables. Runs are expected to write to neither;
        // todasAsLinhas taken before and after proves it for the user's.
        criaBancoVazio(pastas.instalacao + s("/Dados/Banco_Vazio.fdb"), tabelasDoLeiaute());
        // The user's own database, which no run may touch.
        criaBancoVazio(pastas.dados + s("/TAVIR.fdb"), tabelasDoLeiaute());
        // The older system's municipality table, in its data-packet format.
        escreveMunicipios({{FbValue(s("001")), FbValue(5300117)}});
        zet = std::make_unique<TPastaZET1>(raiz + s("/ZET1"));
        // The function passed in receives a path and builds an empty database there from the same
        // layout tables, so the migration does not depend on anything installed outside the test's
        // folder.
        migracao = std::make_unique<TMigracaoZET>(pastas, [](const QString &a) { criaBancoVazio(a, tabelasDoLeiaute()); });
        auto &amb = migracao->Ambiente;
        amb.Mensagem = [this](const QString &m) { mensagens.append(m); };
        // The answer is read from the field when the question is asked, not when the callback is
        // installed. A test can thus refuse a first run and accept a second by changing resposta
        // between them.
        amb.Pergunta = [this](const QString &p, const QString &) {
            perguntas.append(p);
            return resposta;
        };
        // Counts the calls as well as answering. A test can then show that the choice was never
        // offered, which the answer alone could not tell.
        amb.MensagemEscolha = [this](const QString &, const QString &, const QString &, const QString &) {
            ++escolhas;
            return escolha;
        };
        // By default the older program counts as not running, so its question does not appear in
        // runs that are about something else. The test of that question empties this callback to
        // reach the real search through the processes.
        amb.ProcessoEmExecucao = [](const QString &) { return false; };
        amb.MovimentoAberto = [this] { return aberto; };
        // Closing sets the open period to 0 and reports success. A test that finds aberto
        // unchanged therefore knows that the migration never asked for the period to be closed.
        amb.FecharMovimento = [this] {
            aberto = 0;
            return true;
        };
        // Stands in for the report window: only the file name and the log lines are kept. An empty
        // relatorios after a run means that no report was shown.
        amb.Relatorio = [this](const QStringList &log, const QString &arquivo) {
            relatorios.append(arquivo);
            logRelatorio = log;
        };
    }

    //! An older folder with one DV taxpayer and its period (March 2005), a second taxpayer without
    //! a period, and the period's tables.
    void escrevePasta(const LinhaNomeada &extraContribuinte = {}, const LinhaNomeada &extraMovimento = {},
                      const std::vector<LinhaNomeada> &identificacao = {})
    {
        // The values are chosen to show conversions. The complement is longer than the target
        // column takes, the telephones carry an area code, and the taxpayer's name differs from
        // the identification's, which ends in "Ltda", so a result tells which of the two tables a
        // name came from.
        LinhaNomeada c = {{s("Insc_Estadual"), kIE},
                          {s("CNPJ_MF"), kCNPJ},
                          {s("Nome_Contribuinte"), s("Padaria Pão Quente")},
                          {s("Municipio"), s("Brasília")},
                          {s("UF"), s("DV")},
                          {s("Nome_Responsavel"), s("Maria Souza")},
                          {s("CPF_Responsavel"), s("12345678909")},
                          {s("CEP"), s("70000000")},
                          {s("Logradouro"), s("Quadra 1")},
                          {s("Numero"), s("10")},
                          {s("Complemento"), s("Bloco A sala 101 fundos")},
                          {s("Bairro"), s("Asa Sul")},
                          {s("CaixaPostal"), s("123")},
                          {s("Telefone"), s("6133334444")},
                          {s("Fax"), s("6133335555")},
                          {s("Email_Responsavel"), s("maria@padaria.com")},
                          {s("Caldrim"), s("S")},
                          {s("CFOP_PREP_ECF"), s("5929")}};
        // An extra only replaces the value of a field already in the row, matched by its exact
        // name; a name the row lacks is dropped without a word. {"UF", "GO"} changes the state,
        // while a new field has to be added to the row above. The same holds for the period's
        // extras below.
        for (const auto &e : extraContribuinte)
            for (auto &v : c)
                if (v.first == e.first)
                    v.second = e.second;
        // The second taxpayer has no row in Movimento, so the list has an entry without any period
        // to migrate.
        zet->gravaTabela(s("Contribuintes"), {c, {{s("Insc_Estadual"), s("07399900000001")},
                                                  {s("Nome_Contribuinte"), s("Outro")}}});
        LinhaNomeada m = {{s("INSCRICAOESTADUAL"), kIE},
                          {s("DATA_INICIAL"), FbValue(QDate(2005, 3, 1))},
                          {s("DATA_FINAL"), FbValue(QDate(2005, 3, 31))},
                          {s("Periodo_Fiscal"), s("032005")},
                          {s("ARQUIVOMAG"), s("N")},
                          {s("DOCUMENTOSUBSTITUTO"), s("N")},
                          {s("COMMOVIMENTO"), s("S")},
                          {s("CNPJ_MF"), kCNPJ},
                          {s("SALDO_CREDOR_ANTERIOR"), FbValue::numeric(15075, 2)},
                          {s("PERIODO_FISCAL_ANTERIOR"), s("022005")}};
        for (const auto &e : extraMovimento)
            for (auto &v : m)
                if (v.first == e.first)
                    v.second = e.second;
        zet->gravaTabela(s("Movimento"), {m});
        // A given identification replaces the default row as a whole instead of being merged into
        // it, so fields a test leaves out are null. An empty list means the default row, not an
        // empty table: a test that wants the table empty has to write it again with periodo
        // afterwards.
        const std::vector<LinhaNomeada> ident =
            !identificacao.empty()
                ? identificacao
                : std::vector<LinhaNomeada>{{{s("NOME_CONTRIBUINTE"), s("Padaria Pão Quente Ltda")},
                                             {s("CNPJ_MF"), kCNPJ},
                                             {s("UF"), s("DV")},
                                             {s("INSC_ESTADUAL"), kIE},
                                             {s("DATA_INICIAL"), FbValue(QDate(2005, 3, 1))},
                                             {s("DATA_FINAL"), FbValue(QDate(2005, 3, 31))},
                                             {s("DOCUMENTO_SUBSTITUTO"), s("N")},
                                             {s("NOME_RESP"), s("Maria Souza")},
                                             {s("CPF_RESP"), s("12345678909")},
                                             {s("CEP"), s("70000000")},
                                             {s("LOGRADOURO"), s("Quadra 1")},
                                             {s("NUMERO"), s("10")},
                                             {s("COMPLEMENTO"), s("Bloco A sala 101 fundos")},
                                             {s("BAIRRO"), s("Asa Sul")},
                                             {s("CAIXA_POSTAL"), s("123")},
                                             {s("TELEFONE"), s("6133334444")},
                                             {s("FAX"), s("6133335555")},
                                             {s("E_MAIL_RESP"), s("maria@padaria.com")},
                                             {s("NOME_CONT"), s("João Contador")},
                                             {s("CPF_CONT"), s("98765432100")},
                                             {s("CRC_CONTADOR"), s("DF-12345")},
                                             {s("CAIXA_POSTAL_CONT"), s("456")},
                                             {s("TELEFONE1"), s("6132221111")},
                                             {s("FAX_CONT"), s("6132222222")},
                                             {s("E_MAIL_CONT"), s("joao@contas.com")},
                                             {s("Dt_Exercicio_Financeiro"), FbValue(QDate(2004, 12, 31))}}};
        periodo(s("Identificacao"), ident);
        // Three counterparts for three cases: a DV company with a bar in its name, which the
        // migrated name must not keep, the taxpayer itself under a name that must not be used, and
        // a company of another state whose registration is not converted.
        periodo(s("Empresa"), {{{s("CNPJ"), s("99888777000166")}, {s("INSC_ESTADUAL"), s("07300100099999")},
                                {s("Razao_Social"), s("Moinho | Central")}, {s("UF"), s("DV")}},
                               {{s("CNPJ"), kCNPJ}, {s("INSC_ESTADUAL"), kIE}, {s("Razao_Social"), s("Nome do cadastro")},
                                {s("UF"), s("DV")}},
                               {{s("CNPJ"), s("55444333000122")}, {s("INSC_ESTADUAL"), s("1234567")},
                                {s("Razao_Social"), s("Fornecedor SP")}, {s("UF"), s("SP")}}});
        // Taken from the field at the moment of the call. A test has to fill inventario before
        // calling escrevePasta, otherwise the folder is written without items and the run takes
        // the path of the documents.
        periodo(s("Inventario"), inventario);
        // The tables are written even when they have no rows. A missing file is not the same as an
        // empty one: ReducoesZSemTabelaDeTotalizadoresFalham and ApuracaoCanceladaOuSemTabela
        // remove one and expect the run to fail.
        periodo(s("Produto"), {});
        periodo(s("Entrada"), {});
        periodo(s("Saida"), {});
        periodo(s("CupomFiscal"), {});
        for (const char *t : {"ItemEntrada", "ServicoTransporte", "ItemSaida", "ServicoTransporteSai", "Observacao", "Aliquota", "CFOPDiario",
                              "TelCom", "Bilhete", "ItemBilhete"})
            periodo(s(t), {});
        for (const char *t : {"EntradasInternas", "EntradasInterestaduais", "EntradasExterior", "EntradasTotais", "SaidasInternas",
                              "SaidasInterestaduais", "SaidasExterior", "SaidasTotais", "ApuracaoCreditoImposto",
                              "ApuracaoDebitoImposto", "ApuracaoDosSaldos", "ApuracaoObrigacoesRecolher", "AjustesApuracao",
                              "ObrigacoesRecolher", "InventarioTotal"})
            periodo(s(t), {});
    }

    // Always writes to the folder of kIE and March 2005, the one period escrevePasta registers.
    // Tests call it after escrevePasta to put their own rows in place of the defaults; called
    // before, the rows would be overwritten.
    void periodo(const QString &tabela, const std::vector<LinhaNomeada> &linhas)
    {
        zet->gravaTabelaDoPeriodo(kIE, s("200503"), tabela, linhas);
    }

    QString temporario() const { return pastas.dados + s("/Migracao/ZET2_temp.FDB"); }

    //! Runs over the kept temporary database and returns it.
    bool migraMantendo()
    {
        // The flag must be set before the run, since it decides whether the temporary database
        // survives it, and it stays on afterwards. A test that later wants to see the file removed
        // has to turn it off itself. The data are loaded again each time, so the same migration
        // object can run repeatedly over a changed folder.
        migracao->ManterBancoTemporario = true;
        EXPECT_TRUE(migracao->CarregaDados(zet->pasta()));
        // The result is returned and not asserted, because cancelled and failed runs are made
        // through this helper too and their database inspected just the same.
        return migracao->Migrar();
    }

    QString raiz;
    TPastasPrograma pastas;
    std::unique_ptr<TPastaZET1> zet;
    std::unique_ptr<TMigracaoZET> migracao;
    // These lists grow over all runs of a test. A test making several runs clears the ones it
    // compares before each of them, or it would find the earlier texts again.
    QStringList mensagens, perguntas, relatorios, logRelatorio;
    // Yes unless a test says otherwise, so questions do not stop an ordinary run.
    bool resposta = true;
    int escolhas = 0;
    // The default declines, but it only matters when the folder has an inventory; without one the
    // choice is not offered at all.
    TEscolhaMigracao escolha = TEscolhaMigracao::Nao;
    // Number of the period open in the program, 0 for none. With 0 the migration has nothing to
    // close and does not ask about it.
    int aberto = 0;
    std::vector<LinhaNomeada> inventario;
};

// An empty folder, a folder that does not exist and a path of blanks are treated alike: the load
// returns false, shows no message and leaves both the taxpayer list closed and the working folder
// unset.
TEST_F(MigracaoZET, CarregarDadosSemContribuintesNadaFazENadaDiz)
{
    ASSERT_TRUE(QDir().mkpath(raiz + s("/vazia")));
    EXPECT_FALSE(migracao->CarregaDados(raiz + s("/vazia")));
    EXPECT_FALSE(migracao->CarregaDados(raiz + s("/nao_existe")));
    EXPECT_FALSE(migracao->CarregaDados(s("  ")));
    EXPECT_TRUE(mensagens.isEmpty());
    EXPECT_FALSE(migracao->cdsContribuintes.Active());
    EXPECT_TRUE(migracao->DiretorioDeTrabalho.isEmpty());
    // No load has succeeded yet in this test, so the remembered folder is the user's home. The
    // next test shows the other side: after a successful load it is the folder loaded.
    EXPECT_EQ(migracao->DiretorioGravado(), QDir::homePath());
}

TEST_F(MigracaoZET, ListasSeguemOContribuinteELimparSoComPeriodo)
{
    // The first taxpayer without a period: an empty grid, "&Limpar" disabled.
    zet->gravaTabela(s("Contribuintes"), {{{s("Insc_Estadual"), s("07399900000001")}, {s("Nome_Contribuinte"), s("Sem período")}},
                                          {{s("Insc_Estadual"), kIE}, {s("Nome_Contribuinte"), s("Com período")}}});
    // The second row belongs to neither taxpayer and its registration contains quotes. It has to
    // load as plain text and stay out of the other taxpayer's list, which further down must hold
    // exactly one period.
    zet->gravaTabela(s("Movimento"), {{{s("INSCRICAOESTADUAL"), kIE}, {s("Periodo_Fiscal"), s("032005")}},
                                      {{s("INSCRICAOESTADUAL"), s("0730' or '1'='1")}, {s("Periodo_Fiscal"), s("042005")}}});
    ASSERT_TRUE(migracao->CarregaDados(zet->pasta()));
    EXPECT_TRUE(migracao->cdsMovimentos.IsEmpty());
    EXPECT_FALSE(migracao->PodeLimpar());
    EXPECT_EQ(migracao->DiretorioGravado(), zet->pasta());
    // The selected taxpayer has no period, so the run is refused with a single message before
    // anything else is checked.
    EXPECT_FALSE(migracao->Migrar());
    EXPECT_EQ(mensagens, QStringList{s("Não existe movimento para este contribuinte!")});

    // Moving the taxpayer list does not refresh the periods by itself. The call after it makes the
    // period list follow, as the window does when another row is selected.
    migracao->cdsContribuintes.Next();
    migracao->SegueContribuinte();
    EXPECT_EQ(migracao->cdsMovimentos.RecordCount(), 1);
    EXPECT_TRUE(migracao->PodeLimpar());

    // Clearing closes the taxpayer list and forgets the working folder, which in turn disables the
    // clear command again.
    migracao->Limpar();
    EXPECT_FALSE(migracao->cdsContribuintes.Active());
    EXPECT_FALSE(migracao->PodeLimpar());
    EXPECT_TRUE(migracao->DiretorioDeTrabalho.isEmpty());
}

// The missing identification must be noticed before the question about the open period and before
// the folder for the temporary database is created. Each of those effects is checked, since a
// later refusal could already have closed the user's period.
TEST_F(MigracaoZET, IdentificacaoVaziaRecusadaAntesDeQualquerBancoOuArquivo)
{
    // The empty third argument still writes the default identification, so the table is emptied by
    // the call that follows.
    escrevePasta({}, {}, {});
    periodo(s("Identificacao"), {});
    ASSERT_TRUE(migracao->CarregaDados(zet->pasta()));
    // A period counts as open here. That it is still 7 afterwards, with no question recorded,
    // shows that the refusal came first.
    aberto = 7;
    const QStringList antes = todasAsLinhas(pastas.dados + s("/TAVIR.fdb"));
    EXPECT_FALSE(migracao->Migrar());
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_TRUE(mensagens[0].startsWith(s("O procedimento de migração não será realizado porque está faltando informações de identificação\r\n")));
    EXPECT_TRUE(perguntas.isEmpty()) << "asked before the refusal";
    EXPECT_EQ(aberto, 7);
    EXPECT_FALSE(QFileInfo::exists(pastas.dados + s("/Migracao")));
    EXPECT_EQ(todasAsLinhas(pastas.dados + s("/TAVIR.fdb")), antes);
}

// The run uses the program's own CFOP list, which another form may have left filtered. Left as it
// is, a CFOP hidden by the filter would look unknown and its document would get a wrong operation
// code, so the filters go before the first check.
TEST_F(MigracaoZET, FiltroDaListaDeCFOPRetiradoNoInicioDaExecucao)
{
    // A form left the list with a programmed filter and a filter text.
    TMemData cfop(s("mdtCFOP"));
    for (const auto &[nome, tipo, tamanho] : {std::tuple{"CFOP", TFieldType::ftInteger, 0}, std::tuple{"COP", TFieldType::ftString, 4}}) {
        TFieldDef d;
        d.Name = s(nome);
        d.DataType = tipo;
        d.Size = tamanho;
        cfop.addField(d);
    }
    cfop.abre();
    for (const auto &[codigo, cop] : {std::pair{1102, "E102"}, std::pair{5102, "S102"}, std::pair{6102, "S102"}})
        cfop.adiciona({{&cfop.FieldByName(s("CFOP")), FbValue(codigo)}, {&cfop.FieldByName(s("COP")), FbValue(s(cop))}});
    // Both kinds of filter are switched on: the one that admits rows by their index and the one by
    // an expression. Together they leave one of the three rows visible, and 6102, looked up at the
    // end, is not among those either of them admits.
    cfop.setProgramado(true);
    cfop.AdicionaRegistro(1);
    cfop.setFilter(s("COP = 'E102'"));
    cfop.setFiltered(true);
    ASSERT_EQ(cfop.RecordCount(), 1);
    migracao->mdtCFOP = &cfop;

    // Even a run refused at its first check sees every row afterwards.
    escrevePasta();
    periodo(s("Identificacao"), {});
    ASSERT_TRUE(migracao->CarregaDados(zet->pasta()));
    EXPECT_FALSE(migracao->Migrar());
    EXPECT_FALSE(cfop.Filtered());
    EXPECT_FALSE(cfop.Programado());
    EXPECT_TRUE(cfop.Filter().isEmpty());
    EXPECT_EQ(cfop.RecordCount(), 3);
    EXPECT_EQ(ObtemCOP(s("6102"), 0, cfop), s("S102"));
    // The migration only points to the list and does not own it. The list is local to this test
    // while the migration lives in the fixture, so the pointer is cleared before the list goes.
    migracao->mdtCFOP = nullptr;
}

// Refusing to close the open period ends the run silently: the period stays open, no message is
// shown and the temporary database is not even created.
TEST_F(MigracaoZET, MovimentoAbertoERespostaNaoDeixaOAberto)
{
    escrevePasta();
    ASSERT_TRUE(migracao->CarregaDados(zet->pasta()));
    aberto = 5;
    resposta = false;
    EXPECT_FALSE(migracao->Migrar());
    EXPECT_EQ(perguntas, QStringList{s("O movimento atual será fechado. Deseja continuar ?")});
    EXPECT_EQ(aberto, 5);
    EXPECT_TRUE(mensagens.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(temporario()));

    // Yes closes it and the run goes on.
    resposta = true;
    perguntas.clear();
    // The folder is loaded again and the run repeated with the other answer. The period number
    // then drops to 0, which only the closing callback does.
    EXPECT_TRUE(migracao->CarregaDados(zet->pasta()));
    EXPECT_TRUE(migracao->Migrar());
    EXPECT_EQ(aberto, 0);
}

TEST_F(MigracaoZET, ProgramaAntigoEmExecucaoEmOutraCaixaPergunta)
{
    // A copy of a harmless program under the older program's name in other letters.
    const QString falso = raiz + s("/bin/zet.EXE");
    ASSERT_TRUE(QDir().mkpath(raiz + s("/bin")));
    // The system's sleep program is copied under another name, so a process with the wanted name
    // exists without the older program. The search is then made with a different mix of capitals,
    // to show that case is ignored.
    ASSERT_TRUE(QFile::copy(s("/bin/sleep"), falso));
    QProcess p;
    p.start(falso, {s("30")});
    ASSERT_TRUE(p.waitForStarted());
    EXPECT_TRUE(ProcessoEmExecucao(s("ZET.exe")));

    escrevePasta();
    // With the callback emptied, the run falls back on the real search through the processes and
    // finds the copy started above.
    migracao->Ambiente.ProcessoEmExecucao = {};
    ASSERT_TRUE(migracao->CarregaDados(zet->pasta()));
    resposta = false;
    EXPECT_FALSE(migracao->Migrar());
    // The recommendation and the confirmation with the taxpayer's name come in one question, so a
    // single refusal is enough to stop the run.
    ASSERT_EQ(perguntas.size(), 1);
    EXPECT_TRUE(perguntas[0].startsWith(s("Para o perfeito funcionamento da migração, recomenda-se que o movimento \n\rdo ZET v.1")));
    EXPECT_TRUE(perguntas[0].endsWith(s("Confirma a migração dos registros para Padaria Pão Quente?")));
    EXPECT_TRUE(mensagens.isEmpty());
    p.kill();
    // Waiting here removes the ended process from the system's table. Without it the check that
    // the program is no longer found could still see the one just killed.
    p.waitForFinished();

    // Under a compatibility layer the older program is named by the arguments, with Windows
    // separators.
    EXPECT_FALSE(ProcessoEmExecucao(s("Zet.exe")));
    QProcess q;
    // The shell replaces itself with sleep but passes a Windows path as the first argument. The
    // executable file is then plainly sleep, and only the arguments lead to the name being looked
    // for.
    q.start(s("/bin/bash"), {s("-c"), s("exec -a 'C:\\ZET\\Zet.Exe' sleep 30")});
    ASSERT_TRUE(q.waitForStarted());
    bool achou = false;
    // The process counts as started as soon as the shell runs, which is before it has replaced
    // itself. The search is therefore repeated up to 40 times with 50 ms between, about two
    // seconds, before the test gives up.
    for (int i = 0; i < 40 && !achou; ++i) {
        achou = ProcessoEmExecucao(s("ZET.exe"));
        if (!achou)
            QThread::msleep(50);
    }
    EXPECT_TRUE(achou);
    q.kill();
    q.waitForFinished();
}

// Follows one taxpayer and one period through the first steps, table by table. The expected rows
// are spelled out in full so that a change in any column, including a null turning into an empty
// text, shows up.
TEST_F(MigracaoZET, PrimeirosPassosGravamAsLinhasEsperadas)
{
    escrevePasta();
    ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
    const QString t = temporario();
    // The converted registration is computed with the same function the migration uses. The checks
    // below show that the conversion is applied where it should be, and say nothing about its
    // digits.
    const QString ie = ConverteInscricaoEstadual(kIE);
    // The complement "Bloco A sala 101 fundos" is cut to its first 15 characters, "Bloco A sala
    // 10", and the telephone 6133334444 loses its area code and becomes 33334444. The municipality
    // is 5300117, the value the packet written in SetUp gives for "001".
    EXPECT_EQ(linhas(t, s("select CONTRIBUINTE, NOME_EMPR, CNPJ, UF, IE, PAIS, NOME_RESP, CPF_RESP, CEP, ENDE, NUM, COMPL, "
                          "BAIRRO, CP, FONE, FAX, EMAIL, COD_MUN from CONTRIBUINTE")),
              QStringList{s("1|Padaria Pão Quente|11222333000181|DV|") + ie +
                          s("|Brasil|Maria Souza|12345678909|70000000|Quadra 1|10|Bloco A sala 10|Asa Sul|123|33334444|"
                            "33335555|maria@padaria.com|5300117")});
    // This row keeps the accountant's telephone with all ten digits, while the row of
    // T108_CONTABILISTA further down holds the last eight. The postal box also fills the column of
    // its postal code.
    EXPECT_EQ(linhas(t, s("select CONTRIBUINTE, NOME, COD_ASSIN, CPF, CRC, UF, COMPL, CEP_CP, CP, FONE, FAX, EMAIL from CONTADOR")),
              QStringList{s("1|João Contador|900|98765432100|DF-12345|DV| |456|456|6132221111|6132222222|joao@contas.com")});
    // The older COMMOVIMENTO "S" becomes 0; VariantesDoContribuinteEDoPeriodo shows that another
    // value becomes 1. The carried credit, written by the fixture as 15075 with two decimals,
    // reads 150.750000 because this column has six.
    EXPECT_EQ(linhas(t, s("select MOVIMENTO, CONTRIBUINTE, DATA_INICIAL, DATA_FINAL, PERIODO_FISCAL, ARQUIVO_MAG, STATUS, "
                          "DOCUMENTO_SUBSTITUTO, COMMOVIMENTO, CNPJ_MF, SALDO_CREDOR_ANTERIOR, PERIODO_FISCAL_ANTERIOR, "
                          "PERFIL_ORIGINAL, PERFIL_RESULTANTE, OBRIGATORIEDADE from MOVIMENTO")),
              QStringList{s("1|1|2005-03-01|2005-03-31|032005|N|F|N|0|11222333000181|150.750000|022005|A|A|D")});
    // The name comes from the period's identification, in capitals and with "LTDA", not from the
    // taxpayer list. A CNPJ of 14 characters leaves the CPF empty, and T101_IND_RI stays null
    // because the folder has no inventory.
    EXPECT_EQ(linhas(t, s("select T000_MOVIMENTO, T001_SEQUENCIAL, T101_LFPD, T101_DT_INI, T101_DT_FIN, T101_NOME_EMPR, "
                          "T101_CNPJ, T101_CPF, T101_UF, T101_IE, T101_COD_MUN, T101_COD_VER, T101_COD_FIN, T101_COD_CTD, "
                          "T101_CEP, T101_CP, T101_COMPL, T101_FONE, T101_FAX, T101_IND_ARQ, T101_PRF_ISS, T101_PRF_ICMS, "
                          "T101_IND_ISS, T101_IND_ICMS, T101_IND_IPI, T101_PRF_RI, T101_IND_RI, T101_IND_GEF, "
                          "T101_COD_VER_LC from T101_IDENTIFICACAO")),
              QStringList{s("1|1|LFPD|2005-03-01|2005-03-31|PADARIA PÃO QUENTE LTDA|11222333000181||DV|") + ie +
                          s("|5300117|2000|0|20|70000000|123|Bloco A sala 10|33334444|33335555|5|9|2|1|0|1|0|∅|1|1.00")});
    // The taxpayer of this folder has Caldrim "S". VariantesDoContribuinteEDoPeriodo, with "N" and
    // another state, expects no row in this table.
    EXPECT_EQ(linhas(t, s("select T000_MOVIMENTO, T001_SEQUENCIAL, T107_COD_BF_ICMS from T107_BENEFICIOFISCAL")),
              QStringList{s("1|1|DV001")});
    EXPECT_EQ(linhas(t, s("select T000_MOVIMENTO, T001_SEQUENCIAL, T108_NOME, T108_COD_ASSIN, T108_CPF, T108_CRC, T108_UF, "
                          "T108_CP, T108_FONE, T108_FAX, T108_EMAIL from T108_CONTABILISTA")),
              QStringList{s("1|1|João Contador|900|98765432100|DF-12345|DV|456|32221111|32222222|joao@contas.com")});
    // The four generic participants take the sequence numbers and codes 0 to 3. The first
    // counterpart created from a document therefore gets 4, which the tests of the participants
    // and documents count on. Only the one for cancelled operations carries the taxpayer's
    // municipality.
    EXPECT_EQ(linhas(t, s("select T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_COD_PAIS, T110_CNPJ, T110_CPF, T110_UF, "
                          "T110_IE, T110_COD_MUN from T110_PARTICIPANTE order by T001_SEQUENCIAL")),
              (QStringList{s("0|0|PARTICIPANTE (OPERACÕES PARA O ESTADO)|1058|||DV||9999999"),
                           s("1|1|PARTICIPANTE (OPERACÕES PARA OUTRO ESTADO)|1058|||DF||9999999"),
                           s("2|2|PARTICIPANTE (OPERACÕES DO EXTERIOR)|0|||EX||9999999"),
                           s("3|3|PARTICIPANTE (OPERAÇÃO CANCELADA)|1058|||DV||5300117")}));
    // The fixture installs no export, so the run ends well but has no file to name.
    EXPECT_EQ(migracao->MensagemFinal(), s("Migração concluída com sucesso.\r\nNenhum arquivo foi mantido."));
}

// As installed, without the older system's municipality table: every municipality converts to 0
// and the log names each of them once per record, with the registration; with the table, none.
TEST_F(MigracaoZET, MunicipioSemTabelaViraZeroENoLog)
{
    const QString motivo = s("Motivo : O município de código \"001\" do ZET1 não tem correspondente (a tabela MunicipioZET1.cds "
                             "não acompanha o programa).");
    escrevePasta();
    ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
    EXPECT_FALSE(migracao->strProblemas.contains(motivo));
    // The same migration object runs again after the file is gone. That the result changes shows
    // the table is read anew for each run and not kept from the one before.
    ASSERT_TRUE(QFile::remove(pastas.instalacao + s("/Dados/MunicipioZET1.cds")));
    escrevePasta();
    ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
    const QString t = temporario();
    EXPECT_EQ(linhas(t, s("select T101_COD_MUN from T101_IDENTIFICACAO")), QStringList{s("0")});
    const QStringList &log = migracao->strProblemas;
    QStringList registros;
    // Walks through every occurrence of the reason. Each one stands second in its block: the
    // heading is just before it, the record's name just after it and the registration after that.
    for (qsizetype i = log.indexOf(motivo); i >= 0; i = log.indexOf(motivo, i + 1)) {
        ASSERT_GE(i, 1);
        ASSERT_LT(i + 2, log.size());
        EXPECT_EQ(log[i - 1], s("Inconsistência no município - O código do município será gravado como 0!"));
        EXPECT_EQ(log[i + 2], s("Inscrição Estadual : ") + kIE);
        registros << log[i + 1];
    }
    // The same municipality is converted for three records and logged once for each, in the order
    // in which the steps write them.
    EXPECT_EQ(registros, (QStringList{s("Registro : Contribuinte"), s("Registro : Identificação do período"),
                                      s("Registro : Participantes genéricos")}));
}

// The table installed without the registration's municipality: 0, and the log says the code is
// not in the table (not that the table is missing).
TEST_F(MigracaoZET, MunicipioForaDaTabelaInstaladaViraZeroENoLog)
{
    // Replaces the table from SetUp by one that knows only "002". The file is there but the lookup
    // of "001" finds nothing, which needs a different explanation in the log than a missing file.
    escreveMunicipios({{FbValue(s("002")), FbValue(5300108)}});
    escrevePasta();
    ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
    EXPECT_EQ(linhas(temporario(), s("select T101_COD_MUN from T101_IDENTIFICACAO")), QStringList{s("0")});
    const QStringList &log = migracao->strProblemas;
    EXPECT_TRUE(log.contains(s("Motivo : O município de código \"001\" do ZET1 não tem correspondente (não consta da tabela "
                               "MunicipioZET1.cds).")))
        << log.join(QLatin1Char('\n')).toStdString();
    // Makes sure that the other explanation, the one for an absent table, did not slip into the
    // log.
    EXPECT_TRUE(log.filter(s("não acompanha o programa")).isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MigracaoZET, VariantesDoContribuinteEDoPeriodo)
{
    // Another state, an 11-character CNPJ, no incentive, COMMOVIMENTO other than "S", zero dates.
    escrevePasta({{s("UF"), s("GO")}, {s("Caldrim"), s("N")}},
                 {{s("COMMOVIMENTO"), s("N")}, {s("DATA_INICIAL"), FbValue(QDate(1899, 12, 30))}},
                 {{{s("CNPJ_MF"), s("12345678909")}, {s("UF"), s("GO")}, {s("INSC_ESTADUAL"), s(" 1234567 ")},
                   {s("DATA_INICIAL"), FbValue(QDate(1899, 12, 30))}, {s("DATA_FINAL"), FbValue(QDate(2005, 3, 31))},
                   {s("TELEFONE"), s("6")}}});
    ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
    // The eleven-character number of the identification is stored as a CPF and the CNPJ is left
    // empty. The date 30/12/1899, the zero of the older date type, becomes null, the registration
    // loses its outer blanks, and a telephone of one digit ends up empty.
    const QString t = temporario();
    // For a taxpayer of another state the registration is carried over as it stands, without the
    // conversion a DV one gets.
    EXPECT_EQ(linhas(t, s("select UF, IE from CONTRIBUINTE")), QStringList{s("GO|") + kIE});
    EXPECT_EQ(linhas(t, s("select DATA_INICIAL, COMMOVIMENTO from MOVIMENTO")), QStringList{s("∅|1")});
    EXPECT_EQ(linhas(t, s("select T101_DT_INI, T101_CNPJ, T101_CPF, T101_IE, T101_FONE from T101_IDENTIFICACAO")),
              QStringList{s("∅||12345678909|1234567|")});
    EXPECT_TRUE(linhas(t, s("select * from T107_BENEFICIOFISCAL")).isEmpty());
    EXPECT_EQ(escolhas, 0) << "no inventory, no question";
}

TEST_F(MigracaoZET, CaminhoDoInventario)
{
    struct Caso
    {
        QDate data;
        const char *indRI;
    };
    // The first date is also the fiscal-year closing of the default identification, 31/12/2004,
    // and the second is not. T101_IND_RI is 1 for the first and 0 for the second; the other
    // columns checked are the same for both.
    for (const Caso &c : {Caso{QDate(2004, 12, 31), "1"}, Caso{QDate(2005, 3, 31), "0"}}) {
        SCOPED_TRACE(c.data.toString().toStdString());
        inventario = {{{s("DATA_INVENTARIO"), FbValue(c.data)},
                       {s("COD_POSSE_MERCADORIAS"), 1},
                       {s("CODIGOPRODSERVICO"), s("P1")},
                       {s("COD_IDENTIFICA_TIPO_ITENS"), 1},
                       {s("VALOR_PRODUTO"), 10.0}}};
        escrevePasta();
        // Accepting the offered choice is what sends the run down the inventory path. With the
        // fixture's default answer it would not be taken.
        escolha = TEscolhaMigracao::Sim;
        ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
        const QString t = temporario();
        const QString d = c.data.toString(s("yyyy-MM-dd"));
        // The period no longer runs from 1 to 31 March: both its dates become the inventory's
        // date, and its obligation is "P" instead of the "D" of a run with documents.
        EXPECT_EQ(linhas(t, s("select DATA_INICIAL, DATA_FINAL, OBRIGATORIEDADE from MOVIMENTO")),
                  QStringList{d + QLatin1Char('|') + d + s("|P")});
        EXPECT_EQ(linhas(t, s("select T101_DT_INI, T101_DT_FIN, T101_IND_RI, T101_IND_ARQ, T101_IND_GEF, T101_COD_CTD from "
                              "T101_IDENTIFICACAO")),
                  QStringList{d + QLatin1Char('|') + d + QLatin1Char('|') + s(c.indRI) + s("|6|9|21")});
        EXPECT_TRUE(migracao->EstaMigrandoInventario);
    }
    // "Cancelar" in the choice: a cancelled run, no final message, no temporary file.
    escolha = TEscolhaMigracao::Cancelar;
    mensagens.clear();
    // migraMantendo left the flag on. It has to be off here, or the temporary database would be
    // kept on purpose and its absence below would prove nothing.
    migracao->ManterBancoTemporario = false;
    ASSERT_TRUE(migracao->CarregaDados(zet->pasta()));
    EXPECT_FALSE(migracao->Migrar());
    EXPECT_TRUE(mensagens.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(temporario()));
}

// Calls the participant lookup directly, one counterpart at a time, over a database a complete run
// has prepared. That gives control over registration, CFOP, situation and state without writing a
// document for each case.
TEST_F(MigracaoZET, Participantes)
{
    escrevePasta();
    // This run creates the database, the period and the four generic participants that the lookups
    // below build on.
    ASSERT_TRUE(migraMantendo());
    // The steps' own connection over the kept database, as during a run.
    TMigracaoZET &m = *migracao;
    ASSERT_TRUE(m.CarregaDados(zet->pasta()));
    // The folder of the period is derived from this value, so it must be set before the two tables
    // are loaded from that folder.
    m.PeriodoFiscal = s("200503");
    m.cdsIdentificacao.LoadFromDataPacketFile(m.PastaDoPeriodo() + s("/Identificacao.cds"));
    m.cdsEmpresa.LoadFromDataPacketFile(m.PastaDoPeriodo() + s("/Empresa.cds"));
    m.SQLConnection.Params.database = temporario();
    m.SQLConnection.Params.userName = s("SYSDBA");
    m.SQLConnection.Open();
    // The number of the only period in the database. The participants found and created below
    // belong to it.
    m.Movimento = 1;
    // The log is emptied so that the blocks counted below come from these calls alone.
    m.strProblemas.clear();
    // Everything that describes the document stays the same in all calls: model, number, date and
    // direction. Differences in the result are therefore due to the five values passed in.
    const auto codigo = [&](const char *ie, const char *cnpj, const char *cfop, const char *sit, const char *uf) {
        return m.ObtemCodigoParticipante(s(ie), s(cnpj), s(cfop), s("NF"), s("Entrada"), s("01/03/2005"), s("12"), s(sit), s(uf));
    };
    struct Caso
    {
        const char *ie, *cnpj, *cfop, *sit, *uf, *codigo;
        int blocos;
    };
    const Caso casos[] = {
        {"ISENTO", "00000000000000", "5102", "N", "DV", "0", 0},   // no search, no log
        {"ISENTO", "00000000000000", "6102", "N", "DV", "1", 0},
        {"00000000", "77777777000177", "9999", "S", "DV", "3", 0}, // cancelled, unregistered
        {"00000000", "77777777000177", "1102", "X", "DV", "0", 0},
        {"1234567", "55444333000122", "1102", "N", "EX", "4", 0},  // registered: EX only for generics
        {"00000001", "66666666000166", "1102", "N", "EX", "2", 1}, // unregistered, EX
        {"00000001", "66666666000166", "3102", "N", "SP", "2", 1}, // one block per document
    };
    int blocos = 0;
    // The count expected is a running total: it stays 0 up to the fifth case, is 1 after the sixth
    // and 2 after the seventh. A lookup that logged without need would be caught at once, in its
    // own case.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.cnpj);
        EXPECT_EQ(codigo(c.ie, c.cnpj, c.cfop, c.sit, c.uf), s(c.codigo));
        blocos += c.blocos;
        EXPECT_EQ(m.strProblemas.count(s("Motivo : Participante não localizado na base de dados do ZET1.")), blocos);
    }
    // One complete block with its closing empty line. The eighth line writes the registration with
    // a colon, unlike the dash used by the document steps, and the next part of the test depends
    // on that difference.
    EXPECT_EQ(m.strProblemas.mid(0, 9),
              (QStringList{s("Inconsistência no cadastro de participante - O registro será ignorado!"),
                           s("Motivo : Participante não localizado na base de dados do ZET1."), s("Documento de Entrada"),
                           s("Modelo : NF"), s("Nota Fiscal nº : 12"), s("Data : 01/03/2005"), s("CNPJ : 66666666000166"),
                           s("Inscrição Estadual : 00000001"), QString()}));
    // A document step already wrote that registration: no block.
    m.strProblemas << s("Inscrição Estadual - 00000001");
    const int antes = int(m.strProblemas.size());
    // The line added by hand looks like what a document step writes when it leaves a document out.
    // The lookup finds it, still returns generic participant 1 for a CFOP of another state, and
    // adds nothing to the log.
    EXPECT_EQ(codigo("00000001", "66666666000166", "2102", "N", "SP"), s("1"));
    EXPECT_EQ(int(m.strProblemas.size()), antes);

    // The second call finds the participant of the first; a DV counterpart's IE converted, its
    // municipality from the unconverted IE; the name without bars.
    EXPECT_EQ(codigo("07300100099999", "99888777000166", "1102", "N", "DV"), s("5"));
    // The same counterpart is asked for under an exit CFOP and must get the same code, 5. A second
    // row for it would be a duplicate participant in the exported file.
    EXPECT_EQ(codigo("07300100099999", "99888777000166", "5102", "N", "DV"), s("5"));
    // The taxpayer as its own counterpart: the identification's name.
    EXPECT_EQ(codigo(kIE.toLatin1().constData(), "11222333000181", "5102", "N", "DV"), s("6"));
    // Unregistered with a CFOP of no generic: only the caller's data.
    EXPECT_EQ(codigo("9876543", "12345678909", "", "N", "GO"), s("7"));
    m.SQLConnection.Close();
    // Code 5 had the name "Moinho | Central": only the bar is taken out, so two blanks remain.
    // Code 6 has the identification's name and code 7 the shorter one of the taxpayer list. The
    // number of 7 has eleven characters and goes to the CPF column, and outside DV the
    // municipality is null.
    EXPECT_EQ(linhas(temporario(), s("select T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_COD_PAIS, T110_CNPJ, T110_CPF, "
                                     "T110_UF, T110_IE, T110_COD_MUN from T110_PARTICIPANTE where T001_SEQUENCIAL > 3 "
                                     "order by T001_SEQUENCIAL")),
              (QStringList{s("4|4|FORNECEDOR SP|1058|55444333000122||SP|1234567|∅"),
                           s("5|5|MOINHO  CENTRAL|1058|99888777000166||DV|") + ConverteInscricaoEstadual(s("07300100099999"))
                               + s("|5300117"),
                           s("6|6|PADARIA PÃO QUENTE LTDA|1058|11222333000181||DV|") + ConverteInscricaoEstadual(kIE)
                               + s("|5300117"),
                           s("7|7|PADARIA PÃO QUENTE|1058||12345678909|GO|9876543|∅")}));
}

namespace {
//! A document of the older entry or exit table; the fields not given are null.
LinhaNomeada documento(int seq, const char *modelo, int numero, LinhaNomeada extra = {})
{
    // A document that passes the checks once it gets values and an item: not cancelled, issued by
    // a third party and with a counterpart found in the register. The series is padded with
    // blanks, which must be gone in the migrated row.
    LinhaNomeada d = {{s("Sequencial"), seq},
                      {s("EMITENTE"), s("T")},
                      {s("SITUACAO"), s("N")},
                      {s("MODELO"), s(modelo)},
                      {s("SERIE"), s("1  ")},
                      {s("UF"), s("DV")},
                      {s("CNPJ"), s("99888777000166")},
                      {s("INSC_ESTADUAL"), s("07300100099999")},
                      {s("NUMERO_LANC_CONTAB"), s("L1")},
                      {s("NUMERO"), numero},
                      {s("OBSERVACAO"), 0},
                      {s("DATA"), FbValue(QDate(2005, 3, 10))}};
    // Unlike the extras of escrevePasta, a field the base row lacks is added here and not dropped.
    // Values such as VALOR_TOTAL_NOTA, which the base row does not have, get in this way.
    for (auto &e : extra) {
        bool achou = false;
        for (auto &v : d)
            if (v.first == e.first) {
                v.second = e.second;
                achou = true;
            }
        if (!achou)
            d.push_back(e);
    }
    return d;
}

// The three amounts come in the order rate, accounting value, ICMS base. The extras are only
// appended, so they must not name a field already given here, or the row would hold it twice.
LinhaNomeada item(int seq, int numero, const char *cfop, double aliquota, double contabil, double base, LinhaNomeada extra = {})
{
    LinhaNomeada i = {{s("SEQUENCIAL"), seq},       {s("NUMERO_ITEM"), numero},        {s("CFOP"), s(cfop)},
                      {s("ALIQUOTA_ICMS"), aliquota}, {s("VALOR_CONTABIL"), contabil}, {s("BASE_CALCULO_ICMS"), base}};
    i.insert(i.end(), extra.begin(), extra.end());
    return i;
}

//! A CFOP lookup list of these CFOPs with their operation codes.
std::unique_ptr<TMemData> listaCFOPCom(std::initializer_list<std::pair<int, const char *>> pCodigos)
{
    // The list belongs to the caller, and the migration receives only a pointer to it. It has to
    // stay alive for the whole run and the pointer be cleared before it goes.
    auto cfop = std::make_unique<TMemData>(s("mdtCFOP"));
    for (const auto &[nome, tipo, tamanho] : {std::tuple{"CFOP", TFieldType::ftInteger, 0}, std::tuple{"COP", TFieldType::ftString, 4}}) {
        TFieldDef d;
        d.Name = s(nome);
        d.DataType = tipo;
        d.Size = tamanho;
        cfop->addField(d);
    }
    cfop->abre();
    for (const auto &[codigo, cop] : pCodigos)
        cfop->adiciona({{&cfop->FieldByName(s("CFOP")), FbValue(codigo)}, {&cfop->FieldByName(s("COP")), FbValue(s(cop))}});
    return cfop;
}

//! The CFOP lookup list of the document tests.
std::unique_ptr<TMemData> listaCFOP()
{
    // CFOPs left out on purpose matter as much as those present: 5102 and 3102 are not here, and
    // the documents that use them come out with the operation code OP00. 1101 has a code ending in
    // 99, which gives way to another one in the same document.
    return listaCFOPCom({{1101, "OP99"}, {1102, "E102"}, {2102, "E202"}, {1253, "E253"}, {2352, "E352"}, {5101, "S101"},
                         {5405, "SP10"}});
}

//! The two document steps over a kept temporary database, on the steps' own connection, as
//! during a run; `pAntes` runs between them.
void passosDeDocumentos(TMigracaoZET &m, const QString &pasta, const QString &banco, const std::function<void()> &pAntes = {})
{
    // Declared here so that the list lives until both steps are done. The pointer in the migration
    // is cleared at the end of this function, just before the list is destroyed.
    const auto cfop = listaCFOP();
    // In a helper, a failed assertion only returns from the helper. The calling test goes on to
    // its own checks, which then report missing rows in addition.
    ASSERT_TRUE(m.CarregaDados(pasta));
    m.mdtCFOP = cfop.get();
    m.PeriodoFiscal = s("200503");
    m.cdsIdentificacao.LoadFromDataPacketFile(m.PastaDoPeriodo() + s("/Identificacao.cds"));
    m.cdsEmpresa.LoadFromDataPacketFile(m.PastaDoPeriodo() + s("/Empresa.cds"));
    m.SQLConnection.Params.database = banco;
    m.SQLConnection.Params.userName = s("SYSDBA");
    m.SQLConnection.Open();
    m.Movimento = 1;
    m.strProblemas.clear();
    // The entries have to come first: the exits continue the numbering found in the tables, so the
    // order of the two steps decides the sequence numbers the tests expect.
    m.MigraEntradas();
    if (pAntes)
        pAntes();
    m.MigraSaidas();
    m.SQLConnection.Close();
    m.mdtCFOP = nullptr;
}
} // namespace

// Runs both document steps over a mixture of good and bad documents and checks all they produce:
// the rows, the partial values per CFOP and rate, the supply documents and the reason given for
// every document left out.
TEST_F(MigracaoZET, DocumentosDeEntradaESaida)
{
    escrevePasta();
    ASSERT_TRUE(migraMantendo());
    const auto valores = [](double total, double iss, double base, double icms) {
        return LinhaNomeada{{s("VALOR_TOTAL_NOTA"), total},
                            {s("SERV_NAO_TRIBUTADOS"), iss},
                            {s("BASE_CALCULO_ICMS_NOTA"), base},
                            {s("VALOR_ICMS_NOTA"), icms}};
    };
    // Puts the fields of two lists into one. Since documento applies its extras in order, a field
    // named in both ends with the value of the second.
    auto com = [](LinhaNomeada a, const LinhaNomeada &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Only documents 1, 3 and 7 reach T370, as 1, 3 and 4. Document 2 repeats the first and uses
    // up number 2 before it is refused, which leaves the gap. Documents 4, 5 and 6 fail their
    // checks earlier and take no number, so the next good one is 4.
    periodo(s("Entrada"),
            {// Three groups of 33.33, 33.33 and 33.34: two rates of CFOP 1102, then 2102.
             documento(1, "NF", 101, com(valores(100, 10, 100, 17), {{s("ISENTA_NAOTRIBUTADA_NOTA"), 5.0}})),
             // The same nota fiscal again.
             documento(2, "NF", 101, valores(100, 10, 100, 17)),
             // Cancelled, no issuer, an empty CFOP; the emission date is the zero date.
             documento(3, "NF", 103, com(valores(50, 0, 0, 0), {{s("EMITENTE"), s("")}, {s("SITUACAO"), s("S")},
                                                                 {s("CNPJ"), s("77777777000177")}, {s("INSC_ESTADUAL"), s("00000000")},
                                                                 {s("DATA_EMISSAO_ENTRADA"), FbValue(QDate(1899, 12, 30))}})),
             documento(4, "NF", 104, com(valores(10, 0, 10, 0), {{s("EMITENTE"), s(" ")}})),
             documento(5, "NF", 105, valores(10, 0, 10, 0)),
             // No document base: left out even though the items have none either.
             documento(6, "NF", 106, {{s("VALOR_TOTAL_NOTA"), 10.0}}),
             // A counterpart the register does not know is logged and still migrated.
             documento(7, "NFE", 107, com(valores(20, 0, 20, 3.4), {{s("CNPJ"), s("66666666000166")},
                                                                    {s("INSC_ESTADUAL"), s("00000001")},
                                                                    {s("DATA_EMISSAO_ENTRADA"), FbValue(QDate(2005, 3, 8))}})),
             // A supply species without a model code of the layout, and one passed over in silence.
             documento(8, "NFST", 108, valores(10, 0, 10, 0)),
             documento(9, "CTRC", 109, valores(10, 0, 10, 0)),
             documento(10, "NFEE", 110, com(valores(30, 0, 30, 5.1), {{s("SUBSERIE"), s("N")}, {s("OBSERVACAO"), 7}})),
             // The same supply document again: it collides with the first.
             documento(11, "NFEE", 110, com(valores(30, 0, 30, 5.1), {{s("SUBSERIE"), s("N")}, {s("OBSERVACAO"), 7}}))});
    // Document 1 has its items in reverse order. The ICMS of 17.00 over 33.33, 33.33 and 33.34 of
    // 100 gives 5.66, 5.66 and the rest, 5.68; the ISS of 10.00 gives 3.33, 3.33 and 3.34. Of the
    // exempt 5.00 the items explain 1.00, which stays with the group of that item, and the
    // remaining 4.00 goes to the last group.
    periodo(s("ItemEntrada"),
            {item(1, 3, "2102", 17, 33.34, 33.34), item(1, 2, "1102", 17, 33.33, 33.33, {{s("ISENTA_NAOTRIBUTADA"), 1.0}}),
             item(1, 1, "1102", 12, 33.33, 33.33), item(2, 1, "1102", 17, 100, 100), item(3, 1, "", 0, 50, 0),
             item(4, 1, "1102", 17, 10, 10), item(6, 1, "1102", 0, 10, 0), item(7, 1, "1102", 17, 20, 20),
             item(8, 1, "1253", 17, 10, 10), item(9, 1, "1353", 17, 10, 10), item(10, 1, "1253", 17, 30, 30),
             item(11, 1, "1253", 17, 30, 30)});
    // The energy bill on the exit side is refused, since that model is migrated for entries only.
    // The third document has class 10 and three consumers: it is stored with 40 both as its class
    // and as its number, and with 3 as the quantity of documents.
    periodo(s("Saida"),
            {documento(1, "NF", 201, com(valores(40, 0, 40, 4.8), {{s("EMITENTE"), s("P")}})),
             documento(2, "NFEE", 202, com(valores(10, 0, 10, 0), {{s("EMITENTE"), s("P")}})),
             documento(3, "NFSC", 203, com(valores(10, 0, 10, 0), {{s("EMITENTE"), s("P")}, {s("COD_CLASSE_CONS_ENERGIAELETRICA"), 10},
                                                                   {s("NUM_CONSUMIDORES"), s("3")}}))});
    // The first item has "0" for its CFOP and takes 5101, the default of the exits; on the entry
    // side an empty CFOP takes 1101. The default decides the operation code as well, S101 here.
    periodo(s("ItemSaida"), {item(1, 1, "0", 12, 40, 40), item(2, 1, "5253", 0, 10, 10), item(3, 1, "5303", 0, 10, 10)});

    TMigracaoZET &m = *migracao;
    passosDeDocumentos(m, zet->pasta(), temporario());
    // The numbering runs through the entries and the exits; the repeated nota fiscal leaves its gap.
    EXPECT_EQ(linhas(temporario(), s("select T001_SEQUENCIAL, T370_IND_OPER, T370_IND_EMIT, T370_COD_PART, T370_COD_MOD, "
                                     "T370_COD_SIT, T370_SER, T370_NUM_DOC, T370_DT_EMIS, T370_DT_DOC, T370_COP, T370_VL_CONT, "
                                     "T370_VL_OP_ISS, T370_VL_BC_ICMS, T370_VL_ICMS, T370_VL_ICMS_ST, T370_VL_ISNT_ICMS "
                                     "from T370_LANCNF order by 1")),
              (QStringList{s("1|0|1|4|01|0|1|101|2005-03-10|2005-03-10|E102|100.00|10.00|100.00|17.00|∅|5.00"),
                           s("3|0|0|3|01|90|1|103|2005-03-10|2005-03-10|OP00|50.00|0.00|0.00|0.00|∅|0.00"),
                           s("4|0|1|0|55|0|1|107|2005-03-08|2005-03-10|E102|20.00|0.00|20.00|3.40|∅|0.00"),
                           s("5|1|0|4|01|0|1|201|∅|2005-03-10|S101|40.00|0.00|40.00|4.80|∅|0.00")}));
    // Groups by CFOP and rate in that order; ISS and ICMS cut to cents with the remainder on the
    // last group; without substitution tax every group but the last is null; the exempt amount
    // the items do not explain goes to the last group; CFOPs "" and "0" take the defaults.
    EXPECT_EQ(linhas(temporario(), s("select T001_SEQUENCIAL, T002_1_INCREMENTO, T371_VL_CONT_P, T371_VL_OP_ISS_P, T371_CFOP, "
                                     "T371_VL_BC_ICMS_P, T371_ALIQ_ICMS, T371_VL_ICMS_P, T371_VL_ICMS_ST_P, "
                                     "T371_VL_ISNT_ICMS_P, T371_VL_IPI_P from T371_LANCNFVALORPARCIAL order by 1, 2")),
              (QStringList{s("1|1|33.33|3.33|1102|33.33|12.00|5.66|∅|0.00|∅"), s("1|2|33.33|3.33|1102|33.33|17.00|5.66|∅|1.00|∅"),
                           s("1|3|33.34|3.34|2102|33.34|17.00|5.68|0.00|4.00|∅"), s("3|1|50.00|0.00|1101|0.00|∅|0.00|0.00|0.00|∅"),
                           s("4|1|20.00|0.00|1102|20.00|17.00|3.40|0.00|0.00|∅"),
                           s("5|1|40.00|0.00|5101|40.00|12.00|4.80|0.00|0.00|∅")}));
    // Supply documents: the entries numbered from 1, the exits after the highest one stored; the
    // energy class of
    // an exit gives its number and class and, after the closing updates, no participant; the
    // subseries placeholder is null again; the colliding second document kept out, its number
    // unchanged.
    EXPECT_EQ(linhas(temporario(), s("select T001_SEQUENCIAL, T378_IND_OPER, T378_IND_EMIT, T378_COD_PART, T378_COD_MOD, "
                                     "T378_SER, T378_SUB, T378_COD_CONS, T378_NUM_DOC, T378_QTD_DOC, T378_DT_EMIS, T378_COP, "
                                     "T378_VL_CONT, T378_VL_ICMS, T378_COD_INF_OBS from T378_LANCNFFORNECIMENTO order by 1")),
              (QStringList{s("1|0|1|4|06|1|∅|∅|110|1|∅|E253|30.00|5.10|7"), s("2|1|0|∅|21|1|∅|40|40|3|∅|OP00|10.00|0.00|")}));
    // The partial values carry the number of the supply document they belong to. A rate of zero is
    // stored as null, as the second row shows.
    EXPECT_EQ(linhas(temporario(), s("select T001_SEQUENCIAL, T002_1_INCREMENTO, T379_VL_CONT_P, T379_CFOP, T379_ALIQ_ICMS, "
                                     "T379_VL_ICMS_P, T379_VL_ICMS_ST_P from T379_LANCNFFORNECIMENTOVLPARC order by 1, 2")),
              (QStringList{s("1|1|30.00|1253|17.00|5.10|0.00"), s("2|1|10.00|5303|∅|0.00|0.00")}));

    // The log: one block per document left out, in the order of the documents, and the
    // participant's own block for the unregistered counterpart that was migrated.
    QStringList motivos;
    // Keeps only the reasons, in the order of the log. That makes one list in which a missing,
    // additional or misplaced block is visible at a glance.
    for (const QString &l : m.strProblemas)
        if (l.startsWith(s("Motivo : ")))
            motivos << l;
    EXPECT_EQ(motivos, (QStringList{s("Motivo : Nota Fiscal duplicada."),
                                    s("Motivo : Não foi possível determinar se a Nota Fiscal é própria ou de terceiro."),
                                    s("Motivo : Nota não possui item."),
                                    s("Motivo : Soma da Base de Cálculo do ICMS dos itens diferente do valor da Base de Cálculo da Nota."),
                                    s("Motivo : Participante não localizado na base de dados do ZET1."),
                                    s("Motivo : A espécie de documento \"NFST\" não tem modelo correspondente."),
                                    s("Motivo : Nota Fiscal duplicada."),
                                    s("Motivo : Na migração do modelo 06 para o E100 só são migrados os documentos de entrada.")}));
    // The whole block of the repeated document, up to its empty closing line. Its date is blank
    // although DATA is filled: the document has no DATA_EMISSAO_ENTRADA.
    EXPECT_EQ(m.strProblemas.mid(0, 9),
              (QStringList{s("Inconsistência na nota fiscal - O registro será ignorado!"), s("Motivo : Nota Fiscal duplicada."),
                           s("Documento de Entrada"), s("Modelo : NF"), s("Nota Fiscal nº 101"), s("Data - "),
                           s("CNPJ - 99888777000166"), s("Inscrição Estadual - 07300100099999"), QString()}));
    EXPECT_TRUE(m.strProblemas.contains(s("Documento de Saída")));

    // The whole run carries the documents over too.
    ASSERT_TRUE(migraMantendo());
    // The complete run must give the same numbers as the two steps called alone, 4 notas fiscais
    // and 2 supply documents. This ties the results above to what a user's run does.
    EXPECT_EQ(linhas(temporario(), s("select count(*) from T370_LANCNF")), QStringList{s("4")});
    EXPECT_EQ(linhas(temporario(), s("select count(*) from T378_LANCNFFORNECIMENTO")), QStringList{s("2")});
}

// Covers the choices the previous test leaves out: which operation code a document gets when its
// items disagree, who counts as its issuer, how the bases of items and document are compared, and
// the transport documents on both sides.
TEST_F(MigracaoZET, DocumentosCOPEmitenteBaseETransporte)
{
    escrevePasta();
    ASSERT_TRUE(migraMantendo());
    const auto valores = [](double total, double base) {
        return LinhaNomeada{{s("VALOR_TOTAL_NOTA"), total}, {s("BASE_CALCULO_ICMS_NOTA"), base}};
    };
    auto com = [](LinhaNomeada a, const LinhaNomeada &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const LinhaNomeada exterior = {{s("UF"), s("EX")}, {s("CNPJ"), s("55444333000122")}, {s("INSC_ESTADUAL"), s("1234567")}};
    periodo(s("Entrada"),
            {documento(1, "NF", 301, valores(20, 20)), documento(2, "NF", 302, valores(10, 10)),
             documento(3, "NF", 303, com(com(valores(10, 10), exterior), {{s("EMITENTE"), s("P")}})),
             documento(4, "NF", 304, com(valores(10, 10), exterior)),
             documento(5, "NF", 305, com(valores(10, 10), {{s("CNPJ"), kCNPJ}, {s("INSC_ESTADUAL"), kIE}})),
             // Item bases whose binary sum is not 0.3 but agrees with it to 15 digits.
             documento(6, "NF", 306, valores(0.3, 0.3))});
    // Document 1 has items of 1102 and 1101 in that order. Its partial values are sorted by CFOP,
    // so 1101 comes first, but its code OP99 is passed over and the document gets E102. Document 2
    // has only 1101 and therefore keeps OP99.
    periodo(s("ItemEntrada"),
            {item(1, 1, "1102", 17, 10, 10), item(1, 2, "1101", 17, 10, 10), item(2, 1, "1101", 17, 10, 10),
             item(3, 1, "3102", 0, 10, 10), item(4, 1, "3102", 0, 10, 10), item(5, 1, "1102", 0, 10, 10),
             item(6, 1, "1102", 0, 0.1, 0.1), item(6, 2, "1102", 0, 0.2, 0.2)});
    const auto transporte = [](const char *numero, LinhaNomeada extra) {
        LinhaNomeada t = {{s("SITUACAO"), s("N")},    {s("MODELO"), s("CTRC")},        {s("SERIE"), s("U")},
                          {s("SUBSERIE"), s("")},     {s("CFOP"), s("1352")},          {s("UF"), s("DV")},
                          {s("CNPJ"), kCNPJ},         {s("INSC_ESTADUAL"), kIE},       {s("NUMERO"), s(numero)},
                          {s("NUMERO_LANC_CONTAB"), s("L9")}, {s("OBSERVACAO"), s("0")}, {s("DATA"), FbValue(QDate(2005, 3, 11))},
                          {s("VALOR_TOTAL"), 80.0},   {s("BASE_CALCULO_ICMS"), 80.0},  {s("ALIQUOTA_ICMS"), 12.0},
                          {s("VALOR_ICMS"), 9.6}};
        for (auto &e : extra)
            for (auto &v : t)
                if (v.first == e.first)
                    v.second = e.second;
        // All extras are appended, including those the loops have just put into place, so a
        // replaced field appears twice with the same value. A field the base row lacks, such as
        // DATA_EMISSAO_ENTRADA, gets in only through this step.
        t.insert(t.end(), extra.begin(), extra.end());
        return t;
    };
    // The first document has the taxpayer's own CNPJ and counts as issued by the taxpayer; the
    // second has another counterpart and does not. The second also has a rate of zero, stored as
    // null, and keeps its real subseries, while the empty one of the first becomes null.
    periodo(s("ServicoTransporte"),
            {transporte("501", {{s("DATA_EMISSAO_ENTRADA"), FbValue(QDate(2005, 3, 9))}}),
             transporte("502", {{s("SUBSERIE"), s("2")}, {s("OBSERVACAO"), s("5")}, {s("ALIQUOTA_ICMS"), 0.0},
                                {s("CNPJ"), s("99888777000166")}, {s("INSC_ESTADUAL"), s("07300100099999")}})});
    // Two identical exit documents: the first is stored as number 3, after the two entries, and
    // the second is refused and logged.
    periodo(s("ServicoTransporteSai"), {transporte("601", {{s("SUBSERIE"), s("N")}, {s("CFOP"), s("5352")}}),
                                        transporte("601", {{s("SUBSERIE"), s("N")}, {s("CFOP"), s("5352")}})});
    TMigracaoZET &m = *migracao;
    passosDeDocumentos(m, zet->pasta(), temporario());
    // The first COP without "99" wins; a document with no other keeps it; a foreign document is
    // own-issued only when its issuer says so; the taxpayer's own document is own-issued.
    EXPECT_EQ(linhas(temporario(), s("select T001_SEQUENCIAL, T370_NUM_DOC, T370_IND_EMIT, T370_COP, T370_VL_BC_ICMS from "
                                     "T370_LANCNF order by 1")),
              (QStringList{s("1|301|1|E102|20.00"), s("2|302|1|OP99|10.00"), s("3|303|0|OP00|10.00"), s("4|304|1|OP00|10.00"),
                           s("5|305|0|E102|10.00"), s("6|306|1|E102|0.30")}));
    // Document 6 has two items of the same CFOP and rate, which become one partial value of 0.30.
    // Document 1 has two CFOPs and keeps two.
    EXPECT_EQ(linhas(temporario(), s("select T001_SEQUENCIAL, T002_1_INCREMENTO, T371_CFOP, T371_VL_CONT_P from "
                                     "T371_LANCNFVALORPARCIAL where T001_SEQUENCIAL in (1, 6) order by 1, 2")),
              (QStringList{s("1|1|1101|10.00"), s("1|2|1102|10.00"), s("6|1|1102|0.30")}));
    // Transport documents: numbered from 1 in the entries and after them in the exits; the
    // subseries placeholders null again; the emission date falls back to the document's date;
    // the colliding exit document logged and left out with its number unchanged.
    EXPECT_EQ(linhas(temporario(), s("select T001_SEQUENCIAL, T380_IND_OPER, T380_IND_EMIT, T380_COD_MOD, T380_SER, T380_SUB, "
                                     "T380_NUM_DOC, T380_DT_EMIS, T380_DT_DOC, T380_CFOP, T380_ALIQ_ICMS, T380_VL_ICMS, "
                                     "T380_COD_INF_OBS from T380_LANCSERVTRANSP order by 1")),
              (QStringList{s("1|0|0|08|U|∅|501|2005-03-09|2005-03-11|1352|12.00|9.60|"),
                           s("2|0|1|08|U|2|502|2005-03-11|2005-03-11|1352|∅|9.60|5"),
                           s("3|1|0|08|U|∅|601|∅|2005-03-11|5352|12.00|9.60|")}));
    EXPECT_EQ(m.strProblemas.count(s("Motivo : Nota Fiscal duplicada.")), 1);
    EXPECT_TRUE(m.strProblemas.contains(s("Nota Fiscal nº 601")));

    // A run cancelled during the entries (the kept database shows what it wrote): nothing after
    // the first document, no transport rows.
    migracao->Ambiente.Progresso = [&](const QString &pTexto, int pPosicao, int) {
        // The position is 1 once the first document is done. Asking for the cancel there lets that
        // document stand and stops the loop before the second.
        if (pTexto == s("Inserindo em T370_LANCNF(Entrada)...") && pPosicao >= 1)
            m.Cancelar();
    };
    EXPECT_FALSE(migraMantendo());
    migracao->Ambiente.Progresso = {};
    EXPECT_EQ(linhas(temporario(), s("select T001_SEQUENCIAL from T370_LANCNF")), QStringList{s("1")});
    // The transport documents belong to the same step as the entries, yet none is written: a
    // cancel ends the parts still to come as well as the loop in progress.
    EXPECT_EQ(linhas(temporario(), s("select count(*) from T380_LANCSERVTRANSP")), QStringList{s("0")});
}

// Before the export the generic participants no row refers to go; one a document refers to
// stays, and so does every other participant.
TEST_F(MigracaoZET, ParticipantesGenericosSemUsoRetirados)
{
    escrevePasta();
    // Cancelled, of a counterpart the register lacks: the generic participant of cancelled documents.
    periodo(s("Entrada"), {documento(1, "NF", 101, {{s("SITUACAO"), s("S")}, {s("CNPJ"), s("12312312000110")},
                                                    {s("INSC_ESTADUAL"), s("07300100088888")}, {s("VALOR_TOTAL_NOTA"), 10.0},
                                                    {s("BASE_CALCULO_ICMS_NOTA"), 10.0}}),
                           documento(2, "NF", 102, {{s("VALOR_TOTAL_NOTA"), 10.0}, {s("BASE_CALCULO_ICMS_NOTA"), 10.0}})});
    // The item of the cancelled document has no CFOP, so only the document's situation can lead to
    // generic participant 3. The second document has a registered counterpart, which becomes
    // participant 4.
    periodo(s("ItemEntrada"), {item(1, 1, "", 0, 10, 10), item(2, 1, "1102", 17, 10, 10)});
    ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
    const QString consulta = s("select T110_COD_PART from T110_PARTICIPANTE order by T001_SEQUENCIAL");
    // After a run without an export all four generic participants are still there, and the real
    // one follows them. That is the state the removal starts from.
    ASSERT_EQ(linhas(temporario(), consulta), (QStringList{s("0"), s("1"), s("2"), s("3"), s("4")}));
    TMigracaoZET &m = *migracao;
    m.SQLConnection.Params.database = temporario();
    m.SQLConnection.Params.userName = s("SYSDBA");
    m.SQLConnection.Open();
    // The step has to know which period it works on. It is called here on its own, so the number
    // and the connection are set by hand.
    m.Movimento = 1;
    m.RetiraParticipantesGenericosSemUso();
    m.SQLConnection.Close();
    EXPECT_EQ(linhas(temporario(), consulta), (QStringList{s("3"), s("4")}));
    // The remaining participants keep their codes 3 and 4 although the lower ones are gone.
    // Numbering them anew would break the references the documents hold.
    EXPECT_EQ(linhas(temporario(), s("select T370_COD_PART from T370_LANCNF order by 1")), (QStringList{s("3"), s("4")}));
}

// The older observation has separate fields for the registration, the act and the document
// referred to; the new one has a single text. The test checks how the parts are put together, both
// by the document step and by the variant used for the inventory.
TEST_F(MigracaoZET, ObservacoesComTextosCompostos)
{
    escrevePasta();
    const QDate dia(2012, 3, 15);
    // The first row has "isento " in small letters with a blank, which still means no
    // registration, so the text has no "IE:" part. The second has an unknown model, giving 00, and
    // no date. The third has a bar to be removed and a zero date. Where there is no real date the
    // start of the period, 01/03/2005, is used.
    periodo(s("Observacao"),
            {{{s("SEQUENCIAL"), 1}, {s("TEXTO_LIVRE"), s(" Ver nota ")}, {s("INSCR_ESTADUAL_REFERENCIA"), s("isento ")},
              {s("MODELO_DOC_FISCAL"), s("NF")}, {s("NUMERO_DOC_FISCAL"), s("123")}, {s("DATA_DOC_FISCAL"), FbValue(dia)}},
             {{s("SEQUENCIAL"), 2}, {s("TEXTO_LIVRE"), s("Ver nota")}, {s("INSCR_ESTADUAL_REFERENCIA"), s("0123456789")},
              {s("MODELO_DOC_FISCAL"), s("XX")}},
             {{s("SEQUENCIAL"), 3}, {s("TEXTO_LIVRE"), s("A|B")}, {s("INSCR_ESTADUAL_REFERENCIA"), s("ISENTO")},
              {s("ATO_NORMATIVO"), s("Decreto")}, {s("NUMERO_ATO_NORMATIVO"), 15}, {s("ANO_ATO_NORMATIVO"), 2010},
              {s("CAPITULACAO"), s("art. 5")}, {s("MODELO_DOC_FISCAL"), s("NFE ")}, {s("DATA_DOC_FISCAL"), FbValue(QDate(1899, 12, 30))}}});
    // The run's own step: the period starts on 01/03/2005.
    ASSERT_TRUE(migraMantendo());
    const QString consulta = s("select T001_SEQUENCIAL, T116_COD_INF_OBS, T116_TXT from T116_OBSERVACAO order by 1");
    EXPECT_EQ(linhas(temporario(), consulta),
              (QStringList{s("1|1|Ver nota;Modelo doc: 01;Data doc :15/03/2012"),
                           s("2|2|Ver nota;IE: 0123456789;Modelo doc: 00;Data doc: 01/03/2005"),
                           s("3|3|AB;Ato Normativo : Decreto;Número : 15;Ano : 2010;Capitulação : art. 5;Modelo doc: 55;Data doc: 01/03/2005")}));

    // The inventory's operation, over an empty table: its own texts, the bar removed as well,
    // each number once however many items share it, nothing for a number the file lacks.
    {
        FbAttachment a;
        FbConnectParams p;
        p.database = temporario();
        p.userName = s("SYSDBA");
        a.attach(p);
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        // The rows of the run are deleted and the deletion committed before the migration's
        // connection opens. The inventory's operation then starts from an empty table, and
        // whatever is read at the end was written by it.
        FbStatement st(tr, s("delete from T116_OBSERVACAO"));
        st.execute(tr);
        tr.commit();
    }
    TMigracaoZET &m = *migracao;
    // The operation looks up each number in this table, so it has to be loaded beforehand. In a
    // run the inventory step takes care of that; here the test does.
    m.cdsObservacao.LoadFromDataPacketFile(zet->pastaDoPeriodo(kIE, s("200503")) + s("/Observacao.cds"));
    m.SQLConnection.Params.database = temporario();
    m.SQLConnection.Params.userName = s("SYSDBA");
    m.SQLConnection.Open();
    m.Movimento = 1;
    // Gives the text used in place of a missing document date. It is passed as text in the form in
    // which it appears in the observation.
    m.DataInicial = s("01/03/2005");
    // The second 1 stands for two items sharing an observation and must not write it twice. 9 is
    // not in the table and must simply be passed over.
    for (const int codigo : {1, 3, 1, 9})
        m.MigraObservacaoInventario(codigo);
    m.SQLConnection.Close();
    m.cdsObservacao.Close();
    EXPECT_EQ(linhas(temporario(), consulta),
              (QStringList{s("1|1|Ver nota;Modelo doc: 01;Numero doc: 123;Data doc:15/03/2012"),
                           s("3|3|AB;Ato Normativo : Decreto;Número : 15;Ano : 2010;Capitulação : art. 5;Modelo doc: 55;"
                             "Numero doc: ;Data doc:01/03/2005")}));
}

// A Z reduction is split into partial values by CFOP and rate, using up to three sources: the
// reduction itself, the totalisers of its rates and the day's CFOP. The rows are chosen so that
// each source decides at least once.
TEST_F(MigracaoZET, ReducoesZComValoresParciais)
{
    escrevePasta();
    // The time is part of the value, while the rows of CFOPDiario have dates only. The match
    // between the two has to be made by day, or no reduction would find its CFOP.
    const auto quando = [](int dia) { return FbValue(QDateTime(QDate(2005, 3, dia), QTime(18, 30), QTimeZone::utc())); };
    // The order of the members is that of the columns in the list below: gross sale,
    // cancellations, discounts, ISS, not taxed, exempt, substitution and net sale. The values
    // there have no names, so a member moved here would silently shift them.
    struct Reducao
    {
        int dia, crz;
        const char *modelo, *serie;
        double bruta, canc, desc, iss, nt, isento, st, liquida;
        int obs;
    };
    // The base is the gross sale less every other amount. The first row gives 1000 - 10 - 5 - 20 -
    // 30 - 100 = 835; the second gives 100 - 7 - 100 = -7, which is stored as a negative base.
    // Serial numbers are brought to 20 characters: 25 letters keep their last 20 and shorter ones
    // are filled with blanks on the left.
    const Reducao reducoes[] = {
        // Substitution with exempt amounts on a day of CFOP 5405: 5405, then 5102.
        {1, 11, "CF", "ABCDEFGHIJKLMNOPQRSTUVWXY", 1000, 10, 5, 0, 20, 30, 100, 835, 0},
        // Substitution only, with ISS.
        {2, 12, "CF", "0123456789", 100, 0, 0, 7, 0, 0, 100, 93, 12},
        // The extinct species: logged, not inserted.
        {2, 13, "CFMR", "X", 10, 0, 0, 0, 0, 0, 0, 10, 0},
        // Nothing: CFOP 0; a net sale without a day row: the taxpayer's CFOP.
        {3, 14, "CF", "S3", 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {4, 15, "CF", "S4", 50, 0, 0, 0, 0, 0, 0, 50, 0},
        // Totalisers: runs of one rate.
        {5, 16, "CF", "S5", 1780, 0, 0, 0, 0, 0, 0, 1780, 0},
        {5, 17, "CF", "S5", 333.33, 0, 0, 0, 0, 0, 0, 333.33, 0},
    };
    std::vector<LinhaNomeada> cupons;
    for (const Reducao &r : reducoes)
        cupons.push_back({{s("MODELO_DOC_FISCAL"), s(r.modelo)}, {s("SERIE_FABRICACAO"), s(r.serie)},
                          {s("NUM_SEQ_EQUIPAMENTO"), 3}, {s("NUM_CONT_REINICIO_OPERACAO"), 2}, {s("NUM_CONT_REDUCAO_Z"), r.crz},
                          {s("NUM_CONT_INICIO_DIA"), 100}, {s("NUM_CONT_FINAL_DIA"), 150}, {s("OBSERVACAO"), r.obs},
                          {s("DATA_EMISSAO"), quando(r.dia)}, {s("GRANDE_TOTAL_INICIAL"), 5000.0},
                          {s("VALOR_TOTALIZADOR_GERAL"), 6000.0}, {s("VALOR_VENDA_BRUTA"), r.bruta}, {s("CANCELAMENTOS"), r.canc},
                          {s("DESCONTOS"), r.desc}, {s("ISSQN"), r.iss}, {s("VENDA_LIQUIDA"), r.liquida},
                          {s("ICMS_DEBITADO"), 1.5}, {s("ISENTO"), r.isento}, {s("NAOINCIDENCIA"), r.nt},
                          {s("SUBSTTRIBUTARIA"), r.st}});
    periodo(s("CupomFiscal"), cupons);
    // A totaliser belongs to the reduction with the same day, serial number, equipment, model and
    // reduction counter. The two reductions of day 5 differ only in the counter, 16 or 17, which
    // shows that it takes part in the match.
    const auto totalizador = [&](int crz, double aliquota, double valor, const char *sit) {
        return LinhaNomeada{{s("DATA_EMISSAO"), quando(5)}, {s("SERIE_FABRICACAO"), s("S5")}, {s("NUM_SEQ_EQUIPAMENTO"), 3},
                            {s("MODELO_DOC_FISCAL"), s("CF")}, {s("NUM_CONT_REDUCAO_Z"), crz}, {s("ALIQUOTA"), aliquota},
                            {s("VALOR_ACUM_TOTAL_PARCIAL"), valor}, {s("SIT_TRIB_ALIQUOTA"), s(sit)}};
    };
    // The totalisers of the two reductions are interleaved. For 16, the two at 17 percent join:
    // 1000 and 500 give a base of 1500 and an ICMS of 170 + 85 = 255. The one at 12 percent gives
    // 24, and the untaxed one a row of zeros. For 17, 333.33 at 17 percent is 56.6661, cut to
    // 56.66.
    periodo(s("Aliquota"), {totalizador(16, 17, 1000, "T"), totalizador(17, 17, 333.33, "T"), totalizador(16, 17, 500, "T"),
                            totalizador(16, 12, 200, "T"), totalizador(16, 0, 80, "F")});
    // Day 4 has no row, so its sale takes 5929 from the taxpayer's CFOP_PREP_ECF. Day 2 has none
    // either, but its substitution amount alone is enough to lead to 5405.
    periodo(s("CFOPDiario"), {{{s("Data"), FbValue(QDate(2005, 3, 1))}, {s("CFOP_ECF"), 5405}},
                              {{s("Data"), FbValue(QDate(2005, 3, 5))}, {s("CFOP_ECF"), 5102}}});
    // The bar counts the reductions inserted: the extinct one does not move it.
    std::vector<std::pair<int, int>> barra;
    migracao->Ambiente.Progresso = [&barra](const QString &texto, int posicao, int maximo) {
        if (texto == s("Inserindo em T374_LANCCFREDUCAOZ..."))
            barra.emplace_back(posicao, maximo);
    };
    ASSERT_TRUE(migraMantendo());
    // The maximum counts all seven reductions of the table, but the position ends at 6 because the
    // extinct one is not inserted.
    EXPECT_EQ(barra, (std::vector<std::pair<int, int>>{{0, 7}, {1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7}}));

    EXPECT_EQ(linhas(temporario(), s("select T001_SEQUENCIAL, T374_COD_MOD, T374_ECF_CX, '[' || T374_ECF_FAB || ']', T374_CRO, "
                                     "T374_CRZ, T374_NUM_DOC_INI, T374_NUM_DOC_FIN, T374_GT_INI, T374_GT_FIN, T374_VL_BRT, "
                                     "T374_VL_CANC_ICMS, T374_VL_DESC_ICMS, T374_VL_OP_ISS, T374_VL_LIQ, T374_VL_BC_ICMS, "
                                     "T374_VL_ICMS, T374_VL_ISN, T374_VL_NT, T374_VL_ST, T374_COD_INF_OBS "
                                     "from T374_LANCCFREDUCAOZ order by 1")),
              (QStringList{s("1|2D|3|[FGHIJKLMNOPQRSTUVWXY]|2|11|100|150|5000.00|6000.00|1000.00|10.00|5.00|∅|835.00|835.00|1.50|30.00|20.00|100.00|"),
                           s("2|2D|3|[          0123456789]|2|12|100|150|5000.00|6000.00|100.00|0.00|0.00|7.00|93.00|-7.00|1.50|0.00|0.00|100.00|12"),
                           s("3|2D|3|[                  S3]|2|14|100|150|5000.00|6000.00|0.00|0.00|0.00|∅|0.00|0.00|1.50|0.00|0.00|0.00|"),
                           s("4|2D|3|[                  S4]|2|15|100|150|5000.00|6000.00|50.00|0.00|0.00|∅|50.00|50.00|1.50|0.00|0.00|0.00|"),
                           s("5|2D|3|[                  S5]|2|16|100|150|5000.00|6000.00|1780.00|0.00|0.00|∅|1780.00|1780.00|1.50|0.00|0.00|0.00|"),
                           s("6|2D|3|[                  S5]|2|17|100|150|5000.00|6000.00|333.33|0.00|0.00|∅|333.33|333.33|1.50|0.00|0.00|0.00|")}));
    // Base and ICMS summed over a run's taxed totalisers (each product cut to cents), the run's
    // rate; a run without a taxed totaliser is a zero row.
    EXPECT_EQ(linhas(temporario(), s("select T001_SEQUENCIAL, T002_1_INCREMENTO, T375_CFOP, T375_VL_BC_ICMS_P, T375_ALIQ_ICMS, "
                                     "T375_VL_ICMS_P from T375_LANCCFREDUCAOZVLPARCIAL order by 1, 2")),
              (QStringList{s("1|1|5405|100.00|0.00|0.00"), s("1|2|5102|0.00|0.00|0.00"), s("2|1|5405|100.00|0.00|0.00"),
                           s("3|1|0|0.00|0.00|0.00"), s("4|1|5929|0.00|0.00|0.00"), s("5|1|5102|1500.00|17.00|255.00"),
                           s("5|2|5102|200.00|12.00|24.00"), s("5|3|5102|0.00|0.00|0.00"), s("6|1|5102|333.33|17.00|56.66")}));
    // The extinct species: its block, and no row.
    const QStringList bloco = {s("Inconsistência no Lançamento (Redução Z/ICMS) - O registro será ignorado!"),
                               s("Motivo : O Modelo foi extinto e não deveria mais constar do ZET."), s("Modelo : CFMR"),
                               s("Número do Caixa : 3"), s("Posição do Contador de Reinício de Operação : 2"),
                               s("Posição do Contador de Redução Z : 13"),
                               s("Número do último cupom fiscal emitido no dia : 150"), QString()};
    // The block is located by its heading and then compared as a whole, so the test does not
    // depend on what other steps have logged before it.
    const qsizetype i = migracao->strProblemas.indexOf(bloco.front());
    ASSERT_GE(i, 0) << qPrintable(migracao->strProblemas.join(QLatin1Char('\n')));
    EXPECT_EQ(migracao->strProblemas.mid(i, 8), bloco);
    EXPECT_EQ(migracao->strProblemas.count(bloco.front()), 1);
}

TEST_F(MigracaoZET, ReducoesZSemTabelaDeTotalizadoresFalham)
{
    escrevePasta();
    // Removes the file itself; an empty table would simply mean that there are no totalisers and
    // the run would go on.
    ASSERT_TRUE(QFile::remove(zet->pastaDoPeriodo(kIE, s("200503")) + s("/Aliquota.cds")));
    EXPECT_FALSE(migraMantendo());
    EXPECT_TRUE(mensagens.contains(s("Erro ao carregar tabela de Saída!"))) << qPrintable(mensagens.join(QLatin1Char('\n')));
}

namespace {
//! A row of the older ticket table (tickets and consumer invoices); the fields not given are null.
LinhaNomeada bilhete(int seq, const char *modelo, int inicial, int final, LinhaNomeada extra = {})
{
    // Stands for both kinds of rows the older table mixes, tickets and consumer invoices, told
    // apart by the model. Two different steps read the table, and each must pass over the rows of
    // the other.
    LinhaNomeada b = {{s("Sequencial"), seq},
                      {s("MODELO"), s(modelo)},
                      {s("SERIE"), s("D")},
                      {s("SUBSERIE"), s("")},
                      {s("CFOP"), s("5102")},
                      {s("NUM_LANC_CONTABIL"), s("")},
                      {s("NUM_INICIAL_ORDEM"), inicial},
                      {s("NUM_FINAL_ORDEM"), final},
                      {s("OBSERVACAO"), 0},
                      {s("DATA_EMISSAO"), FbValue(QDateTime(QDate(2005, 3, 5), QTime(9, 0), QTimeZone::utc()))},
                      {s("VALOR_TOTAL"), 10.0},
                      {s("BASE_CALCULO_ICMS"), 10.0},
                      {s("ALIQUOTA_ICMS"), 17.0},
                      {s("VALOR_ICMS"), 1.7},
                      {s("ISENTA_NAOTRIBUTADA"), 0.0},
                      {s("OUTRAS"), 0.0}};
    // Extras only replace fields the row already has. One with another name is ignored, unlike in
    // documento.
    for (auto &e : extra)
        for (auto &v : b)
            if (v.first == e.first)
                v.second = e.second;
    return b;
}

// The first number is the Sequencial of the row the item belongs to. The items of several rows can
// therefore be given in any order.
LinhaNomeada itemBilhete(int seq, double produto, double base, double aliquota, double icms)
{
    return {{s("Sequencial"), seq}, {s("VALOR_PRODUTO"), produto}, {s("BASE_CALCULO_ICMS"), base},
            {s("ALIQUOTA_ICMS_PRODUTO"), aliquota}, {s("VALOR_ICMS"), icms}};
}
} // namespace

// Telecommunication documents cannot be carried over and must all be logged; tickets are carried
// over except for the daily summary. Both steps show their progress, and the test checks that too,
// because the two count differently.
TEST_F(MigracaoZET, TelecomunicacaoEBilhetes)
{
    escrevePasta();
    const auto telcom = [](int numero, const char *ie) {
        return LinhaNomeada{{s("MODELO"), s("NFSC")}, {s("DATA"), FbValue(QDate(2005, 3, 7))},
                            {s("CNPJ_CPF_TOMADOR"), s("99888777000166")}, {s("INSC_ESTADUAL_TOMADOR"), s(ie)},
                            {s("NUMERO"), numero}};
    };
    // Three documents with three kinds of registration: a number, the word for exempt and "0".
    // None of them is looked up or converted, and the log shows each as it is in the file.
    periodo(s("TelCom"), {telcom(801, "07300100099999"), telcom(802, "ISENTO"), telcom(803, "0")});
    // Letters of the subseries move to the series and digits stay. With series "D", "U1" gives DU
    // and 1, "N" gives DN and null, an empty one leaves D and null, and "A" gives DA and 0. The
    // rows left out take no number, so the four tickets are 1 to 4.
    periodo(s("Bilhete"),
            {// Series and subseries: the subseries' letters join the series.
             bilhete(1, "BPR", 1, 50, {{s("SUBSERIE"), s("U1")}, {s("NUM_LANC_CONTABIL"), s("L7")}, {s("OBSERVACAO"), 4}}),
             bilhete(2, "BPR", 51, 60, {{s("SUBSERIE"), s("N")}, {s("ALIQUOTA_ICMS"), 0.0}, {s("CFOP"), s("5101")}}),
             // A consumer invoice is not a ticket.
             bilhete(3, "NFVC", 1, 9),
             bilhete(4, "BPR", 61, 70),
             // The daily movement summary: logged, not inserted.
             bilhete(5, "RMD", 71, 80),
             bilhete(6, "BPR", 81, 90, {{s("SUBSERIE"), s("A")}, {s("ISENTA_NAOTRIBUTADA"), 2.5}, {s("OUTRAS"), 1.25}})});
    std::vector<std::pair<int, int>> barra;
    int telecomunicacao = 0;
    migracao->Ambiente.Progresso = [&](const QString &texto, int posicao, int maximo) {
        if (texto == s("Inserindo em T381_LANCBILHETE..."))
            barra.emplace_back(posicao, maximo);
        if (texto == s("Inserindo em T378_LANCNFFORNECIMENTO...")) {
            ++telecomunicacao;
            // The position does not advance for these documents, since none is inserted. The text
            // is still shown for each of the three.
            EXPECT_EQ(posicao, 0);
        }
    };
    const auto cfop = listaCFOP();
    migracao->mdtCFOP = cfop.get();
    ASSERT_TRUE(migraMantendo());
    migracao->mdtCFOP = nullptr;
    // The bar counts every ticket row, the summary too.
    EXPECT_EQ(barra, (std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
    EXPECT_GE(telecomunicacao, 3);

    EXPECT_EQ(linhas(temporario(), s("select T001_SEQUENCIAL, T381_COD_MUN_SERV, T381_COD_MOD, T381_SER, T381_SUB, "
                                     "T381_NUM_DOC_INI, T381_NUM_DOC_FIN, T381_DT_DOC, T381_COP, T381_NUM_LCTO, T381_VL_CONT, "
                                     "T381_CFOP, T381_VL_BC_ICMS, T381_ALIQ_ICMS, T381_VL_ICMS, T381_VL_ISNT_ICMS, "
                                     "T381_VL_OUT_ICMS, T381_COD_INF_OBS from T381_LANCBILHETE order by 1")),
              (QStringList{s("1|0|13|DU|1|1|50|2005-03-05|OP00|L7|10.00|5102|10.00|17.00|1.70|∅|∅|4"),
                           s("2|0|13|DN|∅|51|60|2005-03-05|S101||10.00|5101|10.00|∅|1.70|∅|∅|"),
                           s("3|0|13|D|∅|61|70|2005-03-05|OP00||10.00|5102|10.00|17.00|1.70|∅|∅|"),
                           s("4|0|13|DA|0|81|90|2005-03-05|OP00||10.00|5102|10.00|17.00|1.70|2.50|1.25|")}));
    // The step shows the name of this table in its progress text, yet writes nothing to it.
    EXPECT_EQ(linhas(temporario(), s("select count(*) from T378_LANCNFFORNECIMENTO")), QStringList{s("0")});

    // Each telecommunication document: its nine lines, in the order of the file.
    const QStringList &log = migracao->strProblemas;
    // The text searched for is the third line of a block, so the block starts two lines earlier.
    // From there three blocks of nine lines, 27 in all, must follow one another with nothing
    // between them.
    const qsizetype i = log.indexOf(s("Documento de Telecomunicação"));
    ASSERT_GE(i, 2) << qPrintable(log.join(QLatin1Char('\n')));
    EXPECT_EQ(log.mid(i - 2, 27),
              (QStringList{s("Inconsistência na nota fiscal - O registro será ignorado!"),
                           s("Motivo : Incompatibilidade no Código da Consolidação por Classe de Consumo entre ZET1 e ZET2."),
                           s("Documento de Telecomunicação"), s("Modelo : NFSC"), s("Nota Fiscal nº 801"), s("Data - 07/03/2005"),
                           s("CNPJ - 99888777000166"), s("Inscrição Estadual - 07300100099999"), QString(),
                           s("Inconsistência na nota fiscal - O registro será ignorado!"),
                           s("Motivo : Incompatibilidade no Código da Consolidação por Classe de Consumo entre ZET1 e ZET2."),
                           s("Documento de Telecomunicação"), s("Modelo : NFSC"), s("Nota Fiscal nº 802"), s("Data - 07/03/2005"),
                           s("CNPJ - 99888777000166"), s("Inscrição Estadual - ISENTO"), QString(),
                           s("Inconsistência na nota fiscal - O registro será ignorado!"),
                           s("Motivo : Incompatibilidade no Código da Consolidação por Classe de Consumo entre ZET1 e ZET2."),
                           s("Documento de Telecomunicação"), s("Modelo : NFSC"), s("Nota Fiscal nº 803"), s("Data - 07/03/2005"),
                           s("CNPJ - 99888777000166"), s("Inscrição Estadual - 0"), QString()}));
    EXPECT_EQ(log.count(s("Documento de Telecomunicação")), 3);
    // The summary: eight lines.
    const qsizetype j = log.indexOf(s("Inconsistência no Lançamento (Resumo de Movimento Diário) - O registro será ignorado!"));
    ASSERT_GE(j, 0);
    EXPECT_EQ(log.mid(j, 6),
              (QStringList{s("Inconsistência no Lançamento (Resumo de Movimento Diário) - O registro será ignorado!"),
                           s("Motivo: O Resumo de Movimento Diário modelo 18 está indevidamente representado no ZET v.1, a "
                             "migração deste modelo de documento não será possível."),
                           s("Documento de Bilhete"), s("Modelo : RMD"), s("Número inicial: 71"), s("Número final: 80")}));
    // Only the beginning is compared, because the older column holds a time as well and the text
    // may go on after the date.
    EXPECT_TRUE(log.at(j + 6).startsWith(s("Data - 05/03/2005"))) << qPrintable(log.at(j + 6));
    EXPECT_EQ(log.at(j + 7), QString());
}

// A consumer invoice may be spread over several rows of the older table. The test checks that rows
// of the same document are brought together even when others stand between them, that their items
// are merged by rate, and that a cancel takes the whole step back.
TEST_F(MigracaoZET, NotasDeVendaAConsumidor)
{
    escrevePasta();
    const auto as = [](int hora) { return FbValue(QDateTime(QDate(2005, 3, 5), QTime(hora, 0), QTimeZone::utc())); };
    // Rows 1 and 4 are one document, as are 2 and 6; row 7 has its own subseries and stays apart.
    // Row 2 has no value, which counts as one cancelled invoice, and row 6 adds 7.00 to the same
    // document later. The accounting value of the first document is 100 + 50 = 150 and its exempt
    // amount 10 + 2 = 12.
    periodo(s("Bilhete"),
            {bilhete(1, "NFVC", 1, 10, {{s("VALOR_TOTAL"), 100.0}, {s("BASE_CALCULO_ICMS"), 100.0}, {s("VALOR_ICMS"), 17.0},
                                        {s("ISENTA_NAOTRIBUTADA"), 10.0}, {s("OUTRAS"), 5.0}, {s("OBSERVACAO"), 3},
                                        {s("NUM_LANC_CONTABIL"), s("L1")}}),
             // Another document between the two rows of the first; nothing sold: one cancelled.
             bilhete(2, "NFVC", 11, 20, {{s("VALOR_TOTAL"), 0.0}, {s("BASE_CALCULO_ICMS"), 0.0}, {s("VALOR_ICMS"), 0.0},
                                         {s("ALIQUOTA_ICMS"), 0.0}}),
             // A ticket between them is not read here.
             bilhete(3, "BPR", 1, 10),
             // The first document again, later that day, with items of its own.
             bilhete(4, "NFVC", 1, 10, {{s("VALOR_TOTAL"), 50.0}, {s("BASE_CALCULO_ICMS"), 50.0}, {s("VALOR_ICMS"), 8.5},
                                        {s("ISENTA_NAOTRIBUTADA"), 2.0}, {s("DATA_EMISSAO"), as(17)}}),
             // Another operation: logged and left out.
             bilhete(5, "NFVC", 21, 30, {{s("CFOP"), s("5101")}}),
             // The second document again, without items: its own partial value.
             bilhete(6, "NFVC", 11, 20, {{s("VALOR_TOTAL"), 7.0}, {s("BASE_CALCULO_ICMS"), 7.0}, {s("VALOR_ICMS"), 1.19},
                                         {s("OUTRAS"), 0.5}}),
             // Another subseries is another document.
             bilhete(7, "NFVC", 1, 10, {{s("SUBSERIE"), s("2")}, {s("CFOP"), s("5405")}})});
    // For document 1, the items of 33.33 and 25 at 17 percent join into 58.33, with an ICMS of
    // 5.66 + 4.25 = 9.91. The exempt 10.00 of row 1 is shared as 3.33, 3.33 and 3.34 and the 2.00
    // of row 4 as 1.00 each, which gives 4.33 for the joined rate. The item of 99 belongs to a
    // ticket and is not used.
    periodo(s("ItemBilhete"),
            {itemBilhete(1, 33.33, 33.33, 17, 5.66), itemBilhete(4, 25, 25, 17, 4.25), itemBilhete(1, 33.33, 33.33, 12, 3.99),
             itemBilhete(1, 33.34, 33.34, 0, 0), itemBilhete(4, 25, 25, 7, 1.75), itemBilhete(7, 10, 10, 17, 1.7),
             itemBilhete(3, 99, 99, 17, 1)});
    const auto cfop = listaCFOP();
    migracao->mdtCFOP = cfop.get();
    ASSERT_TRUE(migraMantendo()) << qPrintable(mensagens.join(QLatin1Char('\n')));
    migracao->mdtCFOP = nullptr;

    // One row per document, the amounts of its rows summed.
    EXPECT_EQ(linhas(temporario(), s("select T001_SEQUENCIAL, T372_COD_MOD, T372_QTD_CANC, T372_SER, T372_SUB, T372_NUM_DOC_INI, "
                                     "T372_NUM_DOC_FIN, T372_DT_DOC, T372_COP, T372_NUM_LCTO, T372_VL_CONT, T372_VL_BC_ICMS, "
                                     "T372_VL_ICMS, T372_VL_ISNT_ICMS, T372_VL_OUT_ICMS, T372_COD_INF_OBS "
                                     "from T372_LANCNFVC order by 1")),
              (QStringList{s("1|02|∅|D|∅|1|10|2005-03-05|OP00|L1|150.00|150.00|25.50|12.00|5.00|3"),
                           s("2|02|1|D|∅|11|20|2005-03-05|OP00||7.00|7.00|1.19|∅|0.50|"),
                           s("3|02|∅|D|2|1|10|2005-03-05|SP10||10.00|10.00|1.70|∅|∅|")}));
    // The items of both rows of the first document under it, one partial value per rate (an
    // item of a rate the row has joins it, a new rate is numbered on); the exempt and other
    // amounts of each row shared by its items; a row without items gives its totals, and its
    // second row joins them. Zero amounts are null after the run's clean-up.
    EXPECT_EQ(linhas(temporario(), s("select T001_SEQUENCIAL, T002_1_INCREMENTO, T373_VL_CONT_P, T373_CFOP, T373_VL_BC_ICMS_P, "
                                     "T373_ALIQ_ICMS, T373_VL_ICMS_P, T373_VL_ISNT_ICMS_P, T373_VL_OUT_ICMS_P "
                                     "from T373_LANCNFVCVALORPARCIAL order by 1, 2")),
              (QStringList{s("1|1|58.33|5102|58.33|17.00|9.91|4.33|1.66"), s("1|2|33.33|5102|33.33|12.00|3.99|3.33|1.66"),
                           s("1|3|33.34|5102|33.34|∅|∅|3.34|1.68"), s("1|4|25.00|5102|25.00|7.00|1.75|1.00|∅"),
                           s("2|1|7.00|5102|7.00|∅|1.19|∅|0.50"), s("3|1|10.00|5405|10.00|17.00|1.70|∅|∅")}));
    // The other operation: its block, and the final message says records were left out.
    const QStringList &log = migracao->strProblemas;
    const qsizetype i = log.indexOf(s("Inconsistência no Lançamento (Nota Fiscal de Venda a Consumidor) - O registro será ignorado!"));
    ASSERT_GE(i, 0) << qPrintable(log.join(QLatin1Char('\n')));
    EXPECT_EQ(log.mid(i, 6), (QStringList{s("Inconsistência no Lançamento (Nota Fiscal de Venda a Consumidor) - O registro será ignorado!"),
                                          s("Motivo : A operação informada não é compatível com o documento."),
                                          s("Documento de Nota Fiscal de Venda a Consumidor"), s("Modelo : NFVC"),
                                          s("CFOP : 5101"), s("Número inicial: 21")}));
    // One row has the unsuitable operation, so its heading may appear only once.
    EXPECT_EQ(log.count(log.at(i)), 1);
    // This flag is what makes the final message mention the records left out, as the next check
    // shows.
    EXPECT_TRUE(migracao->possueOperacaoInvalida);
    EXPECT_TRUE(migracao->MensagemFinal().endsWith(s("\r\nExistem alguns registros que foram ignorados porque a operação "
                                                     "informada não é compatível com o documento\r\n")))
        << qPrintable(migracao->MensagemFinal());

    // A cancel inside the step leaves nothing of it, the tickets of the step before stay.
    migracao->Ambiente.Progresso = [&](const QString &texto, int posicao, int) {
        // The position is past several rows when the cancel is asked for, so documents have
        // already been written by then. Finding both tables empty afterwards shows that they were
        // taken back.
        if (texto == s("Inserindo em T372_LANCNFVC...") && posicao >= 4)
            migracao->Cancelar();
    };
    EXPECT_FALSE(migraMantendo());
    EXPECT_TRUE(migracao->MensagemFinal().isEmpty());
    EXPECT_EQ(linhas(temporario(), s("select count(*) from T372_LANCNFVC")), QStringList{s("0")});
    EXPECT_EQ(linhas(temporario(), s("select count(*) from T373_LANCNFVCVALORPARCIAL")), QStringList{s("0")});
    // The step of the tickets had finished before and its single row stays. Taking back is limited
    // to the step that was cancelled.
    EXPECT_EQ(linhas(temporario(), s("select count(*) from T381_LANCBILHETE")), QStringList{s("1")});
}

// Cancels at three different points of the run and looks at what the kept database holds each
// time. From that can be read which steps had run, what a started one leaves behind and that
// nothing after it was begun.
TEST_F(MigracaoZET, CancelarNasSaidasENasReducoesZ)
{
    escrevePasta();
    const LinhaNomeada valores = {{s("VALOR_TOTAL_NOTA"), 10.0}, {s("BASE_CALCULO_ICMS_NOTA"), 10.0}, {s("EMITENTE"), s("P")}};
    periodo(s("Saida"), {documento(1, "NF", 201, valores), documento(2, "NF", 202, valores), documento(3, "NF", 203, valores)});
    periodo(s("ItemSaida"), {item(1, 1, "5102", 17, 10, 10), item(2, 1, "5102", 17, 10, 10), item(3, 1, "5102", 17, 10, 10)});
    const auto transporte = [](const char *numero) {
        return LinhaNomeada{{s("SITUACAO"), s("N")},   {s("MODELO"), s("CTRC")}, {s("SERIE"), s("U")},
                            {s("SUBSERIE"), s("")},    {s("CFOP"), s("5352")},   {s("UF"), s("DV")},
                            {s("CNPJ"), kCNPJ},        {s("INSC_ESTADUAL"), kIE}, {s("NUMERO"), s(numero)},
                            {s("DATA"), FbValue(QDate(2005, 3, 11))}, {s("VALOR_TOTAL"), 80.0}};
    };
    periodo(s("ServicoTransporteSai"), {transporte("601"), transporte("602")});
    // The counter is used as the day of the month too, so each reduction has a date of its own.
    const auto reducao = [](int crz) {
        return LinhaNomeada{{s("MODELO_DOC_FISCAL"), s("CF")}, {s("SERIE_FABRICACAO"), s("S1")}, {s("NUM_SEQ_EQUIPAMENTO"), 1},
                            {s("NUM_CONT_REDUCAO_Z"), crz},
                            {s("DATA_EMISSAO"), FbValue(QDateTime(QDate(2005, 3, crz), QTime(18, 0), QTimeZone::utc()))},
                            {s("VALOR_VENDA_BRUTA"), 10.0}, {s("VENDA_LIQUIDA"), 10.0}};
    };
    periodo(s("CupomFiscal"), {reducao(1), reducao(2), reducao(3)});
    periodo(s("Observacao"), {{{s("SEQUENCIAL"), 1}, {s("TEXTO_LIVRE"), s("Nota")}, {s("INSCR_ESTADUAL_REFERENCIA"), s("ISENTO")}}});
    // One ticket is enough to tell whether the step of the tickets ran before the cancel.
    periodo(s("Bilhete"), {bilhete(1, "BPR", 1, 10)});

    // One row per point of cancellation. The texts are compared with the whole progress text, so a
    // change in the wording of a step would leave the cancel unasked, and the expected failure of
    // the run would reveal it.
    struct Caso
    {
        const char *nome, *texto;
        // What the kept database shows: the exits, their transport documents with the
        // subseries placeholder, the reductions, then the steps after them.
        QStringList notas, transportes;
        const char *reducoes, *bilhetes, *observacoes;
    };
    const Caso casos[] = {
        {"during the exit documents", "Inserindo em T370_LANCNF(Saída)...", {s("1")}, {}, "0", "0", "0"},
        // The closing updates did not run: the placeholder is still there.
        {"during the exit transport documents", "Inserindo em T380_LANCSERVTRANSP...", {s("1"), s("2"), s("3")},
         {s("1|-1")}, "0", "0", "0"},
        {"during the Z reductions", "Inserindo em T374_LANCCFREDUCAOZ...", {s("1"), s("2"), s("3")}, {s("1|∅"), s("2|∅")}, "1",
         "1", "0"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        migracao->Ambiente.Progresso = [&](const QString &texto, int posicao, int) {
            // Position 0 announces the start of a loop. Waiting for 1 means that exactly one row
            // has been handled when the cancel is asked for.
            if (texto == s(c.texto) && posicao >= 1)
                migracao->Cancelar();
        };
        EXPECT_FALSE(migraMantendo());
        EXPECT_TRUE(migracao->MensagemFinal().isEmpty());
        EXPECT_EQ(linhas(temporario(), s("select T001_SEQUENCIAL from T370_LANCNF order by 1")), c.notas);
        // The subseries column shows whether the closing updates were reached: -1 stands there
        // until they replace it by null.
        EXPECT_EQ(linhas(temporario(), s("select T001_SEQUENCIAL, T380_SUB from T380_LANCSERVTRANSP order by 1")), c.transportes);
        EXPECT_EQ(linhas(temporario(), s("select count(*) from T374_LANCCFREDUCAOZ")), QStringList{s(c.reducoes)});
        // Tickets are migrated before the Z reductions and after the exits. The one ticket is
        // therefore there in the third case only.
        EXPECT_EQ(linhas(temporario(), s("select count(*) from T381_LANCBILHETE")), QStringList{s(c.bilhetes)});
        EXPECT_EQ(linhas(temporario(), s("select count(*) from T116_OBSERVACAO")), QStringList{s(c.observacoes)});
    }
    migracao->Ambiente.Progresso = {};
}

// Checks the conversion functions by themselves, with no folder and no database. What the older
// codes turn into is fixed here; how the results are used is left to the tests of the apuração and
// the inventory.
TEST(MigracaoZETConversoes, CodigosDeAjusteEObrigacaoETamanhoLimitado)
{
    struct Ajuste
    {
        const char *codigo;
        int esperado;
    };
    // The code is matched exactly, so "13b" is unknown although "13B" is not. Whatever is not in
    // the table, including an empty code or one without its letter, becomes 999.
    for (const Ajuste &c : {Ajuste{"06A", 100}, Ajuste{"06J", 114}, Ajuste{"07C", 210}, Ajuste{"02A", 606}, Ajuste{"03E", 604},
                            Ajuste{"13B", 501}, Ajuste{"13D", 580}, Ajuste{"13Z", 599}, Ajuste{"13b", 999}, Ajuste{"", 999},
                            Ajuste{"06", 999}, Ajuste{"99X", 999}}) {
        SCOPED_TRACE(c.codigo);
        EXPECT_EQ(TMigracaoZET::ConverteCodigoAjuste(s(c.codigo)), c.esperado);
    }

    struct Obrigacao
    {
        const char *receita;
        int mesmo, outro;
    };
    for (const Obrigacao &c : {Obrigacao{"0051", 800, 810}, Obrigacao{"0094", 801, 811}, Obrigacao{"0728", 801, 811},
                               Obrigacao{"0086", 802, 879}, Obrigacao{"0906", 802, 879}, Obrigacao{"1006", 802, 879},
                               Obrigacao{"0574", 802, 879}, Obrigacao{"0582", 802, 879}, Obrigacao{"0116", 803, 813},
                               Obrigacao{"0175", 804, 879}, Obrigacao{"0612", 820, 820}, Obrigacao{"1073", 820, 820},
                               Obrigacao{"0434", 879, 879}, Obrigacao{"1081", 879, 879}, Obrigacao{"0973", 879, 879},
                               Obrigacao{"3456", 999, 999}, Obrigacao{"51", 999, 999}}) {
        SCOPED_TRACE(c.receita);
        // An adjustment with the code 580 in the same period changes nothing for these revenue
        // codes. Only 0990 depends on it, and it is checked separately below.
        for (const bool houve580 : {false, true}) {
            EXPECT_EQ(TMigracaoZET::ObtemCodigoObrigacao(s("032005"), s("032005"), houve580, s(c.receita)), c.mesmo);
            EXPECT_EQ(TMigracaoZET::ObtemCodigoObrigacao(s("022005"), s("032005"), houve580, s(c.receita)), c.outro);
        }
    }
    // 0990 has three outcomes: 850 in the period itself, 851 there when an adjustment 580 exists,
    // and 879 for any other period, with or without such an adjustment.
    EXPECT_EQ(TMigracaoZET::ObtemCodigoObrigacao(s("032005"), s("032005"), false, s("0990")), 850);
    EXPECT_EQ(TMigracaoZET::ObtemCodigoObrigacao(s("032005"), s("032005"), true, s("0990")), 851);
    EXPECT_EQ(TMigracaoZET::ObtemCodigoObrigacao(s("022005"), s("032005"), true, s("0990")), 879);
    // The comparison is of the texts as given.
    EXPECT_EQ(TMigracaoZET::ObtemCodigoObrigacao(s("32005"), s("032005"), false, s("0990")), 879);

    const QString trinta = s("123456789012345678901234567890");
    struct Tamanho
    {
        QString texto, esperado;
    };
    // A text that fits is returned as it is, blanks included. A longer one is trimmed and, if
    // still too long, keeps its end: the first case has 35 characters, 31 after trimming, and
    // loses its first letter "A". The third has 34 and fits exactly once trimmed.
    for (const Tamanho &c : {Tamanho{s("  ") + s("ABCDE") + trinta.left(26) + s("  "), s("BCDE") + trinta.left(26)},
                             Tamanho{s(" ") + trinta.left(29), s(" ") + trinta.left(29)},
                             Tamanho{s("  ") + trinta + s("  "), trinta},
                             Tamanho{s("   abc   "), s("   abc   ")},
                             Tamanho{QString(), QString()}}) {
        SCOPED_TRACE(c.texto.toStdString());
        EXPECT_EQ(TMigracaoZET::LimitaTamanho(c.texto, 30), c.esperado);
    }
    // Seven characters become five by trimming alone. In the next case seven digits remain after
    // trimming and the last five are kept.
    EXPECT_EQ(TMigracaoZET::LimitaTamanho(s(" 12345 "), 5), s("12345"));
    EXPECT_EQ(TMigracaoZET::LimitaTamanho(s(" 1234567 "), 5), s("34567"));

    // Several older kinds of possession share a new one: 2, 4 and 5 all become 1. The conversion
    // can therefore not be undone from the migrated data.
    for (const auto &[antigo, novo] : {std::pair{1, 0}, std::pair{2, 1}, std::pair{3, 2}, std::pair{4, 1}, std::pair{5, 1}})
        EXPECT_EQ(TMigracaoZET::CorrigePosse(antigo), novo) << antigo;
    // Most item types move down by one, but 4 and 5 change places, 6 becomes 3, and 8 and 9 stay.
    // A simple subtraction would be wrong from 4 on.
    for (const auto &[antigo, novo] : {std::pair{1, 0}, std::pair{2, 1}, std::pair{3, 2}, std::pair{4, 5}, std::pair{5, 4},
                                       std::pair{6, 3}, std::pair{8, 8}, std::pair{9, 9}})
        EXPECT_EQ(TMigracaoZET::CorrigeIndice(antigo), novo) << antigo;
}

//! A per-CFOP, subtotal or totals row of the older apuração.
LinhaNomeada linhaApuracao(int qualifica, int ordem, const char *cfop, double contabil, std::vector<std::pair<const char *, double>> outros = {})
{
    // Qualifica, ORDEM and CFOP must remain the first three fields, because semQualifica removes
    // them by position and not by name.
    LinhaNomeada l = {{s("Qualifica"), qualifica}, {s("ORDEM"), ordem}, {s("CFOP"), s(cfop)}, {s("VALOR_CONTABIL"), contabil}};
    for (const auto &[campo, valor] : outros)
        l.emplace_back(s(campo), valor);
    return l;
}

// The tables of totals have neither an order nor a CFOP. Their rows are built like the others and
// lose the three leading fields here.
LinhaNomeada semQualifica(LinhaNomeada l)
{
    l.erase(l.begin(), l.begin() + 3);
    return l;
}

// Goes through the whole ICMS apuração: values per CFOP, subtotals and totals, the balance, the
// adjustments and the obligations. Later parts run again with other tables, because some results
// depend on whether certain adjustments exist.
TEST_F(MigracaoZET, ApuracaoDoICMS)
{
    escrevePasta();
    // The rows are given out of order and are expected sorted by ORDEM. The substitution value is
    // the sum of two columns and is stored only if positive: 3 + 0 gives 3.00 for 1101, while 5 -
    // 5 gives null for 1102. The subtotal has 8 - 5 = 3.00 and keeps its two parts as they are.
    periodo(s("EntradasInternas"),
            {linhaApuracao(0, 2, "1102", 50, {{"BASE_CALCULO", 40}, {"ICMS_NORMAL", 4.8}, {"CS_FONTE", 5}, {"CS_ENTRADA", -5}}),
             linhaApuracao(0, 1, "1101", 100, {{"BASE_CALCULO", 80}, {"ICMS_NORMAL", 9.6}, {"CS_FONTE", 3}, {"CS_ENTRADA", 0},
                                               {"ISENTAS_NAO_TRIBUTADAS", 10}, {"OUTRAS", 10}}),
             linhaApuracao(1, 9, "", 150, {{"CS_FONTE", 8}, {"CS_ENTRADA", -5}})});
    // Only a subtotal: no CFOP rows. (The layout keeps one subtotal and one totals row per
    // indicator.)
    periodo(s("EntradasInterestaduais"), {linhaApuracao(1, 1, "", 70, {{"CS_ENTRADA", 2}})});
    // A CFOP with a letter is not a number and is stored as 0, with its amount kept.
    periodo(s("EntradasExterior"), {linhaApuracao(0, 1, "3A01", 20)});
    periodo(s("EntradasTotais"), {semQualifica(linhaApuracao(0, 0, "", 270, {{"CS_FONTE", 4}, {"CS_ENTRADA", 10}}))});
    // In the exits the substitution value comes from CS_ESTADO and CS_OUTROS_ESTADOS, 2 + 1 = 3.
    // The 50 in CS_FONTE belongs to the entries' way of computing it and must not appear anywhere.
    periodo(s("SaidasInternas"),
            {linhaApuracao(0, 1, "5102", 300, {{"CS_ESTADO", 2}, {"CS_OUTROS_ESTADOS", 1}, {"CS_FONTE", 50}}),
             linhaApuracao(1, 2, "", 300, {{"CS_ESTADO", 2}, {"CS_OUTROS_ESTADOS", 1}})});
    periodo(s("SaidasTotais"), {semQualifica(linhaApuracao(0, 0, "", 300, {{"CS_ESTADO", -2}, {"CS_OUTROS_ESTADOS", 1}}))});
    // Only the first row counts: the 999 of the second must not show up. From the 100 of the
    // entries the 4 and 10 of substitution in the totals are taken out, which leaves 86.00 in
    // T388_VL_01 and the two parts in the columns after it.
    periodo(s("ApuracaoCreditoImposto"), {{{s("ENTRADAS_AQUIS_CREDITOIMPOSTO"), 100.0}, {s("OUTROS_CREDITOS"), 5.0},
                                           {s("ESTORNO_DEBITOS"), 6.0}, {s("SALDO_CREDOR_PF_ANTERIOR"), 7.0},
                                           {s("TOTAL_CREDITOS"), 118.0}},
                                          {{s("ENTRADAS_AQUIS_CREDITOIMPOSTO"), 999.0}}});
    periodo(s("ApuracaoDebitoImposto"), {{{s("SAIDAS_PREST_DEBITOIMPOSTO"), 200.0}, {s("OUTROS_DEBITOS"), 9.0},
                                          {s("ESTORNO_CREDITOS"), 11.0}, {s("TOTAL_DEBITOS"), 220.0}}});
    periodo(s("ApuracaoDosSaldos"), {{{s("SALDO_CRED_TRANSP_PER_SEG"), 0.0}, {s("SALDO_DEVEDOR"), 102.0}, {s("DEDUCOES"), 2.0}}});
    periodo(s("ApuracaoObrigacoesRecolher"),
            {{{s("ICMS_RECOLHER"), 100.0}, {s("ICMS_SUBST_ENTRADAS"), 1.0}, {s("ICMS_DIFERENCA_ALIQUOTAS"), 2.0},
              {s("ICMS_SUBST_SAIDAS_ESTADO"), 3.0}, {s("ICMS_IMPORTACAO"), 4.0}, {s("OUTRAS_OBRIGACOES"), 5.0},
              {s("TOTAL_OBRIG_RECOLHER"), 115.0}}});
    // Two process numbers around the limit of 30 characters. The first has 35 and is trimmed and
    // cut to its last 30; the second has exactly 30 with its leading blank and has to come through
    // unchanged.
    const QString processo35 = s("  P") + s("123456789012345678901234567890") + s("  ");
    const QString processo30 = s(" 23456789012345678901234567890");
    const auto ajuste = [](const char *codigo, double valor, const QString &processo, int origem, int obs) {
        return LinhaNomeada{{s("DESCRICAO"), s(codigo)},   {s("VALOR"), valor},          {s("NUMERO_PROCESSO"), processo},
                            {s("ORIGEM_PROCESSO"), origem}, {s("OBSERVACAO"), obs}, {s("CODIGO_APURACAO"), 2}};
    };
    // The code is in DESCRICAO and may have blanks around it, as " 07C " does. 13B produces
    // neither a row nor a log entry, so the three rows are numbered 1 to 3; 13D becomes 580, which
    // later decides how the obligation 0990 is converted.
    const std::vector<LinhaNomeada> ajustes = {ajuste("13B", 1, QString(), 1, 0), ajuste(" 07C ", 2, processo35, 3, 4),
                                               ajuste("13D", 3, processo30, 0, 0), ajuste("99X", 4, s("12"), 9, 0)};
    const auto obrigacao = [](int receita, const char *referencia, double valor) {
        return LinhaNomeada{{s("CODIGO_RECEITA_DAE"), receita}, {s("PERIODO_FISCAL_REFERENCIA"), s(referencia)},
                            {s("VALOR_DAE"), valor}, {s("VENCIMENTO_OBRIGACAO"), FbValue(QDate(2005, 4, 10))},
                            {s("OBSERVACAO"), receita == 51 ? 7 : 0}};
    };
    periodo(s("AjustesApuracao"), ajustes);
    // The revenue code is brought to four digits: 51 is filled to 0051 and 123456 keeps 3456,
    // which is then unknown and becomes 999. The blank after the first reference period must not
    // keep it from being recognised as the current one.
    periodo(s("ObrigacoesRecolher"), {obrigacao(990, "032005 ", 50), obrigacao(51, "022005", 10), obrigacao(123456, "032005", 5)});
    ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
    const QString t = temporario();

    EXPECT_EQ(linhas(t, s("select T000_MOVIMENTO, T001_SEQUENCIAL, T382_DT_INI, T382_DT_FIN from T382_ICMSPERIODOAPURACAO")),
              QStringList{s("1|1|2005-03-01|2005-03-31")});
    // CFOP lines by order then CFOP; the exits continue the numbering of the entries.
    EXPECT_EQ(linhas(t, s("select T001_SEQUENCIAL, T002_1_INCREMENTO, T384_CFOP, T384_VL_CONT, T384_VL_BC_ICMS, T384_VL_ICMS_ST, "
                          "T384_VL_ISNT_ICMS from T384_ICMSVALORCFOP order by 2")),
              (QStringList{s("1|1|1101|100.00|80.00|3.00|10.00"), s("1|2|1102|50.00|40.00|∅|∅"), s("1|3|0|20.00|∅|∅|∅"),
                           s("1|4|5102|300.00|∅|3.00|∅")}));
    EXPECT_EQ(linhas(t, s("select T002_1_INCREMENTO, T385_IND_TOT, T385_VL_CONT, T385_VL_ICMS_ST, T385_VL_ST_FNT, T385_VL_ST_ENT, "
                          "T385_VL_ST_UF, T385_VL_ST_OE from T385_ICMSVALORENTRADASAIDA order by 1")),
              (QStringList{s("1|1|150.00|3.00|8.00|-5.00|∅|∅"), s("2|2|70.00|2.00|∅|2.00|∅|∅"),
                           s("3|4|270.00|14.00|4.00|10.00|∅|∅"), s("4|5|300.00|3.00|∅|∅|2.00|1.00"),
                           s("5|8|300.00|∅|∅|∅|-2.00|1.00")}));
    EXPECT_EQ(linhas(t, s("select T001_SEQUENCIAL, T388_VL_01, T388_VL_02, T388_VL_03, T388_VL_04, T388_VL_05, T388_VL_08, "
                          "T388_VL_09, T388_VL_12, T388_VL_13, T388_VL_14, T388_VL_15, T388_VL_16, T388_VL_20, T388_VL_22, "
                          "T388_VL_99 from T388_ICMSAPURACAO")),
              QStringList{s("1|86.00|4.00|10.00|∅|5.00|118.00|200.00|220.00|∅|102.00|2.00|100.00|4.00|115.00|∅")});
    // 13B leaves no row and no number; 07C has no state; an unknown code becomes 999.
    EXPECT_EQ(linhas(t, s("select T002_2_INCREMENTO, T386_UF_AJ, T386_COD_AJ, T386_VL_AJ, '[' || T386_NUM_DA || ']', "
                          "'[' || T386_NUM_PROC || ']', T386_IND_PROC, '[' || T386_DESCR_PROC || ']', '[' || T386_COD_INF_OBS || ']', "
                          "T386_IND_AP from T386_ICMSAJUSTEAPURACAO order by 1")),
              (QStringList{s("1|∅|210|2.00|[]|[123456789012345678901234567890]|1|[]|[4]|2"),
                           s("2|DV|580|3.00|[]|[") + processo30 + s("]|∅|[]|[]|2"), s("3|DV|999|4.00|[]|[12]|9|[]|[]|2")}));
    // After an adjustment 580, 0990 of the period is 851; 51 is padded; 123456 keeps its last four.
    EXPECT_EQ(linhas(t, s("select T002_2_INCREMENTO, T387_UF_OR, T387_COD_OR, T387_PER_REF, T387_COD_REC, T387_VL_ICMS_REC, "
                          "T387_DT_VCTO, '[' || T387_COD_INF_OBS || ']' from T387_ICMSOBRIGACAORECOLHER order by 1")),
              (QStringList{s("1|DV|851|32005|0990|50.00|2005-04-10|[]"), s("2|DV|810|22005|0051|10.00|2005-04-10|[7]"),
                           s("3|DV|999|32005|3456|5.00|2005-04-10|[]")}));
    // The complete log is compared, so nothing else may have been noted. 123456 causes two blocks,
    // one for the shortened code and one for the conversion that finds nothing.
    EXPECT_EQ(migracao->strProblemas,
              (QStringList{s("Inconsistência no ajuste da apuração do ICMS - O código do ajuste será gravado como 999!"),
                           s("Motivo : Código de ajuste não encontrado na tabela de conversão."), s("Código do ajuste : 99X"),
                           s("Valor : 4.00"), QString(),
                           s("Inconsistência na obrigação a recolher - O código de receita será gravado truncado!"),
                           s("Motivo : Código de receita com mais de quatro dígitos; ficam os quatro últimos."),
                           s("Código de receita : 123456"), s("Código gravado : 3456"), QString(),
                           s("Inconsistência na obrigação a recolher - O código da obrigação será gravado como 999!"),
                           s("Motivo : Código de receita não encontrado na tabela de conversão."), s("Código de receita : 3456"),
                           s("Período de referência : 032005"), QString()}));

    // Without adjustments 0990 is 850 in the period and 879 for another; without Caldrim no
    // apuração indicator.
    periodo(s("AjustesApuracao"), {});
    // The same revenue code is given for the current and for the previous period. With the
    // adjustments gone it has to become 850 and 879.
    periodo(s("ObrigacoesRecolher"), {obrigacao(990, "032005", 50), obrigacao(990, "022005", 10)});
    ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
    EXPECT_EQ(linhas(t, s("select T002_2_INCREMENTO, T387_COD_OR from T387_ICMSOBRIGACAORECOLHER order by 1")),
              (QStringList{s("1|850"), s("2|879")}));
    EXPECT_TRUE(linhas(t, s("select * from T386_ICMSAJUSTEAPURACAO")).isEmpty());
    // The log was not empty after the run before, so this also shows that each run begins with a
    // fresh one.
    EXPECT_TRUE(migracao->strProblemas.isEmpty());
    // Writing the folder again empties the tables of the apuração as well; the adjustment added
    // next is the only row the third run finds there.
    escrevePasta({{s("Caldrim"), s("N")}});
    periodo(s("AjustesApuracao"), {ajuste("07C", 2, QString(), 2, 0)});
    ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
    // The indicator is null without the taxpayer's incentive. It is turned into -1 here only to
    // make it visible next to the other values.
    EXPECT_EQ(linhas(t, s("select T386_COD_AJ, T386_IND_PROC, coalesce(T386_IND_AP, -1) from T386_ICMSAJUSTEAPURACAO")),
              QStringList{s("210|2|-1")});
}

// Older lines of the same key (two subtotals of one table, two totals rows, a CFOP twice, a CFOP
// that is not a number on both sides) are added into one row each: the run goes on and the
// apuração values sum every totals row.
TEST_F(MigracaoZET, ApuracaoComLinhasDaMesmaChaveSomadas)
{
    escrevePasta();
    // The two lines of 1102 become one of 150.00 with a base of 120.00. Its substitution value is
    // formed from the sums, 5 - 5 + 8 = 8.00; looked at alone, the first line would have had none.
    periodo(s("EntradasInternas"),
            {linhaApuracao(0, 1, "1102", 100, {{"BASE_CALCULO", 80}, {"CS_FONTE", 5}, {"CS_ENTRADA", -5}}),
             linhaApuracao(0, 2, "1102", 50, {{"BASE_CALCULO", 40}, {"CS_FONTE", 8}}), linhaApuracao(0, 3, "", 10),
             linhaApuracao(1, 8, "", 100, {{"CS_FONTE", 5}}), linhaApuracao(1, 9, "", 50, {{"CS_FONTE", 8}, {"CS_ENTRADA", -5}})});
    periodo(s("EntradasTotais"), {semQualifica(linhaApuracao(0, 0, "", 150, {{"CS_FONTE", 4}, {"CS_ENTRADA", 6}})),
                                  semQualifica(linhaApuracao(0, 0, "", 10, {{"CS_ENTRADA", 4}}))});
    // The line without a CFOP meets the row the entries have already written for CFOP 0, so 10.00
    // and 20.00 become 30.00 under its number 2. 5102 then gets 3, with no gap.
    periodo(s("SaidasInternas"), {linhaApuracao(0, 1, "", 20), linhaApuracao(0, 2, "5102", 30)});
    periodo(s("SaidasTotais"), {semQualifica(linhaApuracao(0, 0, "", 20)), semQualifica(linhaApuracao(0, 0, "", 30))});
    periodo(s("ApuracaoCreditoImposto"), {{{s("ENTRADAS_AQUIS_CREDITOIMPOSTO"), 100.0}}});
    ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
    const QString t = temporario();
    // Numbers stay dense; the ST of the sum, null only when the sum is not positive.
    EXPECT_EQ(linhas(t, s("select T002_1_INCREMENTO, T384_CFOP, T384_VL_CONT, T384_VL_BC_ICMS, T384_VL_ICMS_ST "
                          "from T384_ICMSVALORCFOP order by 1")),
              (QStringList{s("1|1102|150.00|120.00|8.00"), s("2|0|30.00|∅|∅"), s("3|5102|30.00|∅|∅")}));
    EXPECT_EQ(linhas(t, s("select T002_1_INCREMENTO, T385_IND_TOT, T385_VL_CONT, T385_VL_ICMS_ST, T385_VL_ST_FNT, T385_VL_ST_ENT "
                          "from T385_ICMSVALORENTRADASAIDA order by 1")),
              (QStringList{s("1|1|150.00|8.00|13.00|-5.00"), s("2|4|160.00|14.00|4.00|10.00"), s("3|8|50.00|∅|∅|∅")}));
    // The credit of 100 is reduced by the substitution of both totals rows: 4 from the first, and
    // 6 + 4 from the two together, leaving 86.00.
    EXPECT_EQ(linhas(t, s("select T388_VL_01, T388_VL_02, T388_VL_03 from T388_ICMSAPURACAO")), QStringList{s("86.00|4.00|10.00")});
    // Each sum told in the inconsistency log, in the order of the steps: the line and the row's new value.
    const QStringList esperados[] = {
        {s("Inconsistência na apuração do ICMS - Linhas do mesmo CFOP somadas"),
         s("Motivo : O arquivo gerado tem uma só linha por CFOP; os valores da linha foram somados aos da anterior."),
         s("Entradas"), s("CFOP : 1102"), s("Valor contábil da linha : 50.00"), s("Valor contábil somado : 150.00"), QString()},
        {s("Inconsistência na apuração do ICMS - Linhas do mesmo indicador somadas"),
         s("Motivo : O arquivo gerado tem uma só linha por indicador de totalização; os valores da linha foram somados aos da anterior."),
         s("Entradas"), s("Indicador de totalização : 1"), s("Valor contábil da linha : 50.00"), s("Valor contábil somado : 150.00"), QString()},
        {s("Inconsistência na apuração do ICMS - Linhas do mesmo indicador somadas"),
         s("Motivo : O arquivo gerado tem uma só linha por indicador de totalização; os valores da linha foram somados aos da anterior."),
         s("Entradas"), s("Indicador de totalização : 4"), s("Valor contábil da linha : 10.00"), s("Valor contábil somado : 160.00"), QString()},
        {s("Inconsistência na apuração do ICMS - Linhas do mesmo CFOP somadas"),
         s("Motivo : O arquivo gerado tem uma só linha por CFOP; os valores da linha foram somados aos da anterior."),
         s("Saídas"), s("CFOP : 0"), s("Valor contábil da linha : 20.00"), s("Valor contábil somado : 30.00"), QString()},
        {s("Inconsistência na apuração do ICMS - Linhas do mesmo indicador somadas"),
         s("Motivo : O arquivo gerado tem uma só linha por indicador de totalização; os valores da linha foram somados aos da anterior."),
         s("Saídas"), s("Indicador de totalização : 8"), s("Valor contábil da linha : 30.00"), s("Valor contábil somado : 50.00"), QString()},
    };
    const QStringList &log = migracao->strProblemas;
    // Each search starts where the block before ended. A block in the wrong place is then not
    // found, so the order is checked along with the contents.
    qsizetype de = 0;
    for (const QStringList &bloco : esperados) {
        de = log.indexOf(bloco.front(), de);
        ASSERT_GE(de, 0) << qPrintable(log.join(QLatin1Char('\n')));
        EXPECT_EQ(log.mid(de, bloco.size()), bloco);
        de += bloco.size();
    }
    // Counting the headings of both kinds makes sure that there are no blocks besides the five
    // expected.
    EXPECT_EQ(log.count(s("Inconsistência na apuração do ICMS - Linhas do mesmo CFOP somadas"))
                  + log.count(s("Inconsistência na apuração do ICMS - Linhas do mesmo indicador somadas")),
              std::size(esperados));
}

// The sums are exact: a hundred lines of a large amount come to a hundred times it, where adding
// them as doubles would be off by cents (123456789012345.20).
TEST_F(MigracaoZET, ApuracaoSomaLinhasSemErroDeArredondamento)
{
    escrevePasta();
    std::vector<LinhaNomeada> linhasEntrada;
    // Each turn adds a line of one CFOP and a subtotal, and the amounts 0.1 and 0.2 have no exact
    // binary form. A hundred of them must give exactly 10.00 and 20.00, and the subtotal's
    // substitution value exactly 30.00.
    for (int i = 1; i <= 100; ++i) {
        linhasEntrada.push_back(linhaApuracao(0, i, "1102", 1234567890123.45, {{"BASE_CALCULO", 0.1}, {"CS_FONTE", 0.2}}));
        linhasEntrada.push_back(linhaApuracao(1, 100 + i, "", 1234567890123.45, {{"CS_FONTE", 0.1}, {"CS_ENTRADA", 0.2}}));
    }
    periodo(s("EntradasInternas"), linhasEntrada);
    ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
    const QString t = temporario();
    EXPECT_EQ(linhas(t, s("select T384_CFOP, T384_VL_CONT, T384_VL_BC_ICMS, T384_VL_ICMS_ST from T384_ICMSVALORCFOP")),
              QStringList{s("1102|123456789012345.00|10.00|20.00")});
    EXPECT_EQ(linhas(t, s("select T385_IND_TOT, T385_VL_CONT, T385_VL_ICMS_ST, T385_VL_ST_FNT, T385_VL_ST_ENT "
                          "from T385_ICMSVALORENTRADASAIDA")),
              QStringList{s("1|123456789012345.00|30.00|10.00|20.00")});
    // The log shows the sum reached after each line. The final one appears twice: once for the
    // CFOP and once for the indicator.
    EXPECT_EQ(migracao->strProblemas.count(s("Valor contábil somado : 123456789012345.00")), 2);
}

// Stops the apuração in two of its loops and then runs it with a table missing. In each case the
// test looks at how far the database was filled and that later steps were not reached.
TEST_F(MigracaoZET, ApuracaoCanceladaOuSemTabela)
{
    escrevePasta();
    periodo(s("EntradasInternas"), {linhaApuracao(0, 1, "1101", 10), linhaApuracao(0, 2, "1102", 20), linhaApuracao(1, 3, "", 30)});
    const auto ajuste = [](const char *codigo) {
        return LinhaNomeada{{s("DESCRICAO"), s(codigo)}, {s("VALOR"), 1.0}, {s("ORIGEM_PROCESSO"), 1}};
    };
    periodo(s("AjustesApuracao"), {ajuste("13B"), ajuste("07C"), ajuste("13D")});
    periodo(s("ObrigacoesRecolher"), {{{s("CODIGO_RECEITA_DAE"), 51}, {s("PERIODO_FISCAL_REFERENCIA"), s("032005")}}});
    bool exportou = false;
    // Only notes that it was called. A cancelled run must not get as far as writing a file.
    migracao->Ambiente.Exportacao = [&](TSQLConnection &, int) {
        exportou = true;
        return QString();
    };
    struct Caso
    {
        const char *texto;
        int posicao;
        const char *tabela;
        int linhasEsperadas;
    };
    // Each loop stops after the row in progress; no later pass or step runs.
    for (const Caso &c : {Caso{"Inserindo em T384_ICMSVALORCFOP (cdsEntradasInternas)...", 1, "T384_ICMSVALORCFOP", 1},
                          Caso{"Inserindo em T386_ICMSAJUSTEAPURACAO...", 2, "T386_ICMSAJUSTEAPURACAO", 1}}) {
        // For the adjustments the cancel comes at position 2. The first one, 13B, leaves no row,
        // so only the second, 07C, is in the table although two have been handled.
        SCOPED_TRACE(c.texto);
        migracao->Ambiente.Progresso = [&](const QString &texto, int posicao, int) {
            if (texto == s(c.texto) && posicao == c.posicao)
                migracao->Cancelar();
        };
        EXPECT_FALSE(migraMantendo());
        EXPECT_FALSE(exportou);
        EXPECT_EQ(linhas(temporario(), s("select count(*) from ") + s(c.tabela)), QStringList{QString::number(c.linhasEsperadas)});
        EXPECT_EQ(linhas(temporario(), s("select count(*) from T387_ICMSOBRIGACAORECOLHER")), QStringList{s("0")});
        EXPECT_EQ(linhas(temporario(), s("select count(*) from T116_OBSERVACAO")), QStringList{s("0")});
    }
    // This is the database of the second case. The step of the values per CFOP had finished there,
    // and its subtotal had been written.
    EXPECT_EQ(linhas(temporario(), s("select count(*) from T385_ICMSVALORENTRADASAIDA")), QStringList{s("1")});
    migracao->Ambiente.Progresso = {};

    // A table that does not load: the step's message, then the run fails at its first use.
    QFile::remove(zet->pastaDoPeriodo(kIE, s("200503")) + s("/SaidasExterior.cds"));
    mensagens.clear();
    EXPECT_FALSE(migraMantendo());
    // Two messages, in this order: the one of the step that could not load its table and the
    // general one of the failed run.
    ASSERT_EQ(mensagens.size(), 2);
    EXPECT_TRUE(mensagens[0].startsWith(s("Erro ao carregar tabela de Saídas!\r\n"))) << mensagens[0].toStdString();
    EXPECT_TRUE(mensagens[1].startsWith(s("Ocorreu um problema no processo de migração dos dados."))) << mensagens[1].toStdString();
    // The entries side was written before.
    EXPECT_EQ(linhas(temporario(), s("select count(*) from T387_ICMSOBRIGACAORECOLHER")), QStringList{s("1")});
}

// Other tests check results; this one checks which steps run and in which order, for a run with
// documents and for one with an inventory.
TEST_F(MigracaoZET, PassosDaApuracaoEDoInventarioNaSuaOrdem)
{
    QStringList passos;
    // Called with the name of each step just before it starts. The list therefore shows the real
    // order of the run.
    migracao->Ambiente.AntesDoPasso = [&](const QString &p) { passos << p; };
    escrevePasta();
    ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
    const auto antes = [&](const char *a, const char *b) {
        // Both names must be present before their places are compared. An absent step has the
        // place -1 and would otherwise pass as coming before any other.
        EXPECT_TRUE(passos.contains(s(a)) && passos.contains(s(b)) && passos.indexOf(s(a)) < passos.indexOf(s(b)))
            << a << " / " << b << ": " << passos.join(s(", ")).toStdString();
    };
    antes("MigraSaidas", "MigraApuracaoICMS");
    antes("MigraReducaoZ", "MigraApuracaoICMS");
    antes("MigraApuracaoICMS", "MigraApuracaoICMSSaidas");
    antes("MigraApuracaoICMSSaidas", "MigraObservacao");
    EXPECT_FALSE(passos.contains(s("MigraInventario")));

    // The inventory instead of every document and apuração step.
    passos.clear();
    inventario = {{{s("DATA_INVENTARIO"), FbValue(QDate(2004, 12, 31))}, {s("COD_POSSE_MERCADORIAS"), 1},
                   {s("COD_IDENTIFICA_TIPO_ITENS"), 1}, {s("CODIGOPRODSERVICO"), s("P1")}}};
    escrevePasta();
    escolha = TEscolhaMigracao::Sim;
    ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
    antes("InsereParticipantesGenericos", "MigraInventario");
    antes("MigraInventario", "AtualizacoesFinais");
    for (const char *p : {"MigraEntradas", "MigraSaidas", "MigraReducaoZ", "MigraApuracaoICMS", "MigraApuracaoICMSSaidas", "MigraObservacao"})
        EXPECT_FALSE(passos.contains(s(p))) << p;
    EXPECT_EQ(linhas(temporario(), s("select count(*) from T382_ICMSPERIODOAPURACAO")), QStringList{s("0")});
}

//! The NCM lookup list, left by a form with a programmed filter that hides the first code.
std::unique_ptr<TMemData> listaNCM()
{
    // The second code is written with a small letter, so that a search for "2203000A" shows
    // whether case is ignored. The programmed filter admits only the second row, so the first code
    // can be found only once the filter has been taken off.
    auto ncm = std::make_unique<TMemData>(s("mdtNCM"));
    TFieldDef d;
    d.Name = s("CODIGOALFA");
    d.DataType = TFieldType::ftString;
    d.Size = 10;
    ncm->addField(d);
    ncm->abre();
    for (const char *codigo : {"84715010", "2203000a"})
        ncm->adiciona({{&ncm->FieldByName(s("CODIGOALFA")), FbValue(s(codigo))}});
    ncm->setProgramado(true);
    ncm->AdicionaRegistro(1);
    return ncm;
}

//! An inventory item of 31/12/2004.
LinhaNomeada itemInventario(int posse, const char *produto, int tipo, double valor, int obs = 0, QDate dia = QDate(2004, 12, 31))
{
    // Unit value and quantity are the same for every item and have no connection with the value
    // passed in. The totals of the inventory must come from VALOR_PRODUTO, not from a
    // multiplication.
    LinhaNomeada l = {{s("DATA_INVENTARIO"), FbValue(dia)},
                      {s("COD_POSSE_MERCADORIAS"), posse},
                      {s("CODIGOPRODSERVICO"), s(produto)},
                      {s("COD_IDENTIFICA_TIPO_ITENS"), tipo},
                      {s("VALOR_UNITARIO"), 2.5},
                      {s("QUANTIDADE"), 4.0},
                      {s("VALOR_PRODUTO"), valor},
                      {s("OBSERVACAO"), obs}};
    // Possession 2 names a possessor of DV and 3 one of another state, both found in the register.
    // All others name one that the register lacks; if the step asked for it, a participant or a
    // log entry too many would give it away.
    if (posse == 2) {
        l.emplace_back(s("CNPJ_POSSUIDOR_PROP"), s("99888777000166"));
        l.emplace_back(s("INSC_ESTADUAL_POSSUIDOR_PROP"), s("07300100099999"));
        l.emplace_back(s("UF_POSSUIDOR_PROP"), s("DV"));
    } else if (posse == 3) {
        l.emplace_back(s("CNPJ_POSSUIDOR_PROP"), s("55444333000122"));
        l.emplace_back(s("INSC_ESTADUAL_POSSUIDOR_PROP"), s("1234567"));
        l.emplace_back(s("UF_POSSUIDOR_PROP"), s("SP"));
    } else {
        // A possessor the own goods never ask for.
        l.emplace_back(s("CNPJ_POSSUIDOR_PROP"), s("12312312000112"));
        l.emplace_back(s("INSC_ESTADUAL_POSSUIDOR_PROP"), s("999"));
        l.emplace_back(s("UF_POSSUIDOR_PROP"), s("GO"));
    }
    return l;
}

LinhaNomeada produto(const char *codigo, const char *ncm, const char *descricao)
{
    return {{s("CodigoProdServico"), s(codigo)}, {s("CodigoNCM"), s(ncm)}, {s("DESCRICAO"), s(descricao)},
            {s("DATA_INICIAL"), FbValue(QDate(2004, 1, 1))}, {s("DATA_FINAL"), FbValue(QDate(2004, 12, 31))}};
}

// Joined with the participants to show who an item is attributed to, whatever code that
// participant got. The outer join keeps an item in the list even if its participant is missing, so
// it appears with nulls and does not vanish.
const char *const kDetalhes = "select d.T002_1_INCREMENTO, d.T552_IND_POSSE, p.T110_CNPJ, p.T110_UF, d.T552_IND_ITEM, d.T552_COD_NCM, "
                              "d.T552_COD_ITEM, d.T552_VL_ITEM, d.T552_VL_TRIB_NC_I, d.T552_COD_INF_OBS from "
                              "T552_INVENTARIODETALHE d left join T110_PARTICIPANTE p on p.T000_MOVIMENTO = d.T000_MOVIMENTO and "
                              "p.T110_COD_PART = d.T552_COD_PART order by 1";

// One item for each kind of possession, with different item types, known and unknown products and
// a shared observation. From these five the test follows the inventory's total, its details, the
// products, the participants and the observations.
TEST_F(MigracaoZET, InventarioItensProdutosETotais)
{
    // The values add up to 300.50. " P3 " has blanks around it: the product is found without them,
    // while the detail row keeps the code as it was given. P9 is not a known product, so its item
    // has no NCM and no product row.
    inventario = {itemInventario(1, "P1", 1, 100.50, 1), itemInventario(2, "P1", 4, 200),
                  itemInventario(3, "P9", 6, 0),         itemInventario(4, "P2", 8, 0),
                  itemInventario(5, " P3 ", 9, 0, 1)};
    escrevePasta();
    // P0 has a valid code but no item uses it, so it must not be written. P2 has a code the list
    // does not hold, and is written while its item has no NCM.
    periodo(s("Produto"), {produto("P0", "2203000A", "Sem uso"), produto("P1", "84715010", "Parafuso"),
                           produto("P2", "99999999", "Porca"), produto("P3", "", "Arruela")});
    periodo(s("Observacao"), {{{s("SEQUENCIAL"), 1}, {s("TEXTO_LIVRE"), s("Em consignação")}, {s("INSCR_ESTADUAL_REFERENCIA"), s("ISENTO")}}});
    const auto ncm = listaNCM();
    // The list arrives with a filter that hides 84715010. That P1 gets this code shows that the
    // lookup does not stop at the visible rows.
    migracao->mdtNCM = ncm.get();
    escolha = TEscolhaMigracao::Sim;
    ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
    migracao->mdtNCM = nullptr;
    const QString t = temporario();
    EXPECT_EQ(linhas(t, s("select T000_MOVIMENTO, T001_SEQUENCIAL, T551_IND_DT, T551_DT_INV, T551_VL_ESTQ, T551_VL_ESTQ_NC from T551_INVENTARIO")),
              QStringList{s("1|1|0|2004-12-31|300.50|300.50")});
    // Possession 1, 4 and 5 ask with the taxpayer's data, 2 and 3 with the possessor's; the NCM
    // only for a product found whose code the list holds.
    EXPECT_EQ(linhas(t, s(kDetalhes)),
              (QStringList{s("1|0|11222333000181|DV|0|84715010|P1|100.50|100.50|1"),
                           s("2|1|99888777000166|DV|5|84715010|P1|200.00|200.00|∅"),
                           s("3|2|55444333000122|SP|3|∅|P9|0.00|0.00|∅"),
                           s("4|1|11222333000181|DV|8|∅|P2|0.00|0.00|∅"),
                           s("5|1|11222333000181|DV|9|∅| P3 |0.00|0.00|1")}));
    // Unit value and quantity of the first item, stored with six and three decimals.
    EXPECT_EQ(linhas(t, s("select T001_SEQUENCIAL, T002_1_INCREMENTO, T552_VL_UNIT, T552_QTD from T552_INVENTARIODETALHE where T002_1_INCREMENTO = 1")),
              QStringList{s("1|1|2.500000|4.000")});
    // One product row per product at its first use; an unknown code and an unused product none.
    EXPECT_EQ(linhas(t, s("select T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM, T112_COD_ITEM_ANP, T112_DT_INI, T112_DT_FIN "
                          "from T112_PRODUTO order by 1")),
              (QStringList{s("1|P1|Parafuso|0|2004-01-01|2004-12-31"), s("2|P2|Porca|0|2004-01-01|2004-12-31"),
                           s("3|P3|Arruela|0|2004-01-01|2004-12-31")}));
    EXPECT_EQ(linhas(t, s("select T001_SEQUENCIAL, T116_TXT from T116_OBSERVACAO")),
              QStringList{s("1|Em consignação;Modelo doc: 00;Numero doc: ;Data doc:01/03/2005")});
    // The possessors' participants were found in the register; no other was asked for.
    EXPECT_EQ(linhas(t, s("select T110_CNPJ from T110_PARTICIPANTE where T001_SEQUENCIAL > 3 order by T001_SEQUENCIAL")),
              (QStringList{s("11222333000181"), s("99888777000166"), s("55444333000122")}));
    EXPECT_TRUE(migracao->strProblemas.isEmpty()) << migracao->strProblemas.join(s("\n")).toStdString();

    // The code as given, case ignored; a blank one never.
    migracao->mdtNCM = ncm.get();
    // The filter is set again, this time admitting the other row, so the code asked for next is
    // hidden once more. After the search the filter must be off.
    ncm->setProgramado(true);
    ncm->AdicionaRegistro(0);
    EXPECT_TRUE(migracao->NCMValido(s("2203000A")));
    EXPECT_FALSE(ncm->Programado());
    EXPECT_TRUE(migracao->NCMValido(s("84715010")));
    EXPECT_FALSE(migracao->NCMValido(s("84715010 ")));
    EXPECT_FALSE(migracao->NCMValido(s("  ")));
    EXPECT_FALSE(migracao->NCMValido(QString()));
    migracao->mdtNCM = nullptr;
    // Without a list no code can be confirmed, so every one counts as unknown and none is accepted
    // unchecked.
    EXPECT_FALSE(migracao->NCMValido(s("84715010")));

    // Without the list, no item has an NCM.
    ASSERT_TRUE(migraMantendo());
    EXPECT_EQ(linhas(t, s("select count(*) from T552_INVENTARIODETALHE where T552_COD_NCM is not null")), QStringList{s("0")});
}

// The indicator depends on two questions: whether the inventory is of 31 December and whether it
// is of the day on which the fiscal year closes. The cases go through the combinations, and the
// last one shows that no closing date counts like a different one.
TEST_F(MigracaoZET, InventarioIndicadorDaData)
{
    struct Caso
    {
        QDate inventario, exercicio;
        const char *indicador;
    };
    for (const Caso &c : {Caso{QDate(2015, 12, 31), QDate(2015, 12, 31), "0"}, Caso{QDate(2015, 12, 31), QDate(2015, 6, 30), "1"},
                          Caso{QDate(2015, 6, 30), QDate(2015, 6, 30), "2"}, Caso{QDate(2015, 6, 30), QDate(2015, 12, 31), "3"},
                          Caso{QDate(2015, 6, 30), QDate(), "3"}}) {
        SCOPED_TRACE(c.inventario.toString().toStdString() + " " + c.exercicio.toString().toStdString());
        inventario = {itemInventario(1, "P1", 1, 10, 0, c.inventario)};
        escrevePasta();
        // The identification of the period with that fiscal-year closing.
        migracao->cdsIdentificacao.LoadFromDataPacketFile(zet->pastaDoPeriodo(kIE, s("200503")) + s("/Identificacao.cds"));
        // The row the fixture wrote is read back and copied with all its fields. Only the closing
        // date is changed, so the rest of the run sees an ordinary identification.
        migracao->cdsIdentificacao.First();
        LinhaNomeada ident;
        for (int i = 0; i < migracao->cdsIdentificacao.FieldCount(); ++i) {
            const TField &f = migracao->cdsIdentificacao.Fields(i);
            ident.emplace_back(f.FieldName(), f.Value());
        }
        // Closed before the same table is written again with the changed row.
        migracao->cdsIdentificacao.Close();
        for (auto &[nome, valor] : ident)
            if (nome == s("Dt_Exercicio_Financeiro"))
                valor = c.exercicio.isValid() ? FbValue(c.exercicio) : FbValue();
        periodo(s("Identificacao"), {ident});
        escolha = TEscolhaMigracao::Sim;
        ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
        EXPECT_EQ(linhas(temporario(), s("select T551_IND_DT, T551_DT_INV from T551_INVENTARIO")),
                  QStringList{s(c.indicador) + QLatin1Char('|') + c.inventario.toString(s("yyyy-MM-dd"))});
    }
}

// Two items are in order before the third has a type the conversion does not know, and a valuable
// fourth comes after it. The total must stop at the first two: 100.50 + 200 = 300.50, without the
// 1000.
TEST_F(MigracaoZET, InventarioComTipoDeItemDesconhecidoParaAMigracao)
{
    inventario = {itemInventario(1, "P1", 1, 100.50), itemInventario(1, "P2", 2, 200), itemInventario(1, "P3", 7, 50),
                  itemInventario(1, "P4", 1, 1000)};
    escrevePasta();
    periodo(s("Produto"), {produto("P1", "", "Um"), produto("P2", "", "Dois"), produto("P3", "", "Três")});
    bool exportou = false;
    migracao->Ambiente.Exportacao = [&](TSQLConnection &, int) {
        exportou = true;
        return QString();
    };
    escolha = TEscolhaMigracao::Sim;
    EXPECT_FALSE(migraMantendo());
    // An unknown type stops the run the way a cancel does, but with a message telling what has to
    // be corrected.
    EXPECT_TRUE(migracao->CancelarMigracao);
    EXPECT_FALSE(exportou);
    EXPECT_TRUE(migracao->MensagemFinal().isEmpty());
    EXPECT_EQ(mensagens, QStringList{s("Foram encontradas inconsistências na processo de migração dos dados. O arquivo não foi "
                                       "gerado!\r\nO campo Tipo do Produto no item do inventário deve ser informado.\r\nSerá "
                                       "necessário ajustar estes dados antes de prosseguir com a migração.")});
    const QString t = temporario();
    EXPECT_EQ(linhas(t, s("select T002_1_INCREMENTO, T552_COD_ITEM from T552_INVENTARIODETALHE order by 1")),
              (QStringList{s("1|P1"), s("2|P2")}));
    // The total is written even though the run ends without a file. It matches the items actually
    // stored.
    EXPECT_EQ(linhas(t, s("select T551_VL_ESTQ, T551_VL_ESTQ_NC from T551_INVENTARIO")), QStringList{s("300.50|300.50")});
    // Only the products of the items stored are there. P3, whose item was refused, has no row
    // although the product is known.
    EXPECT_EQ(linhas(t, s("select T112_COD_ITEM from T112_PRODUTO order by T001_SEQUENCIAL")), (QStringList{s("P1"), s("P2")}));

    // "Cance&lar" after the first item: the totals of what was written, no file.
    migracao->Ambiente.Progresso = [&](const QString &texto, int posicao, int) {
        // Here the user cancels after the first item. There is no message, in contrast to the
        // unknown type, and the total is that of the one item written.
        if (texto == s("Inserindo em T552_INVENTARIODETALHE...") && posicao == 1)
            migracao->Cancelar();
    };
    mensagens.clear();
    EXPECT_FALSE(migraMantendo());
    EXPECT_FALSE(exportou);
    EXPECT_TRUE(mensagens.isEmpty());
    EXPECT_EQ(linhas(t, s("select count(*) from T552_INVENTARIODETALHE")), QStringList{s("1")});
    EXPECT_EQ(linhas(t, s("select T551_VL_ESTQ, T551_VL_ESTQ_NC from T551_INVENTARIO")), QStringList{s("100.50|100.50")});
}

// Calls the inventory step directly, first with no items and then with one of the taxpayer's own.
// The register of this folder lacks the taxpayer, so the step has to supply it for its own
// lookups.
TEST_F(MigracaoZET, InventarioVazioEContribuinteSoDuranteOPasso)
{
    escrevePasta();
    // The register without the taxpayer.
    periodo(s("Empresa"), {{{s("CNPJ"), s("99888777000166")}, {s("INSC_ESTADUAL"), s("07300100099999")},
                            {s("Razao_Social"), s("Moinho")}, {s("UF"), s("DV")}}});
    ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
    const QString t = temporario();
    TMigracaoZET &m = *migracao;
    const QString pasta = zet->pastaDoPeriodo(kIE, s("200503"));
    m.cdsIdentificacao.LoadFromDataPacketFile(pasta + s("/Identificacao.cds"));
    m.cdsIdentificacao.First();
    m.cdsEmpresa.LoadFromDataPacketFile(pasta + s("/Empresa.cds"));
    m.SQLConnection.Params.database = t;
    m.SQLConnection.Params.userName = s("SYSDBA");
    m.SQLConnection.Open();
    m.Movimento = 1;
    m.CancelarMigracao = false;
    // Reads four counts in a single row, using the system table that always has exactly one.
    // Comparing it before and after shows at once whether the step wrote anything.
    const auto doPasso = [&] {
        return linhas(t, s("select (select count(*) from T551_INVENTARIO), (select count(*) from T552_INVENTARIODETALHE), "
                           "(select count(*) from T112_PRODUTO), (select count(*) from T110_PARTICIPANTE) from RDB$DATABASE"));
    };
    const QStringList antes = doPasso();
    m.MigraInventario();
    EXPECT_EQ(doPasso(), antes) << "an empty inventory writes nothing";
    EXPECT_EQ(m.cdsEmpresa.RecordCount(), 1);

    // An own item: the taxpayer is found in the register, under the taxpayer list's name, and
    // leaves the register afterwards.
    periodo(s("Inventario"), {itemInventario(4, "P1", 1, 10)});
    // Only the file was changed since the first call. The step loads the inventory from the folder
    // itself, so it finds the new item.
    m.MigraInventario();
    EXPECT_EQ(linhas(t, s("select T110_CNPJ, T110_NOME from T110_PARTICIPANTE where T001_SEQUENCIAL > 3")),
              QStringList{s("11222333000181|PADARIA PÃO QUENTE")});
    EXPECT_TRUE(m.strProblemas.isEmpty()) << m.strProblemas.join(s("\n")).toStdString();
    // The taxpayer was in the register only while the step ran. If it stayed, later lookups of the
    // same run would find a counterpart the older data do not have.
    EXPECT_EQ(m.cdsEmpresa.RecordCount(), 1);
    EXPECT_FALSE(m.cdsEmpresa.Locate(s("CNPJ"), FbValue(kCNPJ)));
    m.SQLConnection.Close();
}

// Interrupts the run before an early step, two in the middle and the last one, once by a cancel
// and once by an error. Either way nothing may remain: no file, no temporary database, no
// connection and no change in the user's data.
TEST_F(MigracaoZET, CancelamentoEFalhaNumPassoNaoDeixamNada)
{
    escrevePasta();
    const QString usuario = pastas.dados + s("/TAVIR.fdb");
    const QStringList antes = todasAsLinhas(usuario);
    bool exportou = false;
    migracao->Ambiente.Exportacao = [&](TSQLConnection &, int) {
        exportou = true;
        return QString();
    };
    for (const char *passo : {"MigraContribuinte", "MigraIdentificacao", "InsereParticipantesGenericos", "AtualizacoesFinais"}) {
        for (const bool falha : {false, true}) {
            SCOPED_TRACE(std::string(passo) + (falha ? " falha" : " cancela"));
            mensagens.clear();
            exportou = false;
            // The step's name and the kind of interruption are copied into the callback, which
            // outlives this turn of the loop and would otherwise refer to variables already gone.
            migracao->Ambiente.AntesDoPasso = [&, passo, falha](const QString &p) {
                if (p != s(passo))
                    return;
                // Thrown from inside the run, so it takes the way an error of the step itself
                // would take, up to the message with the error's text at its end.
                if (falha)
                    throw EDatabaseError(s("falha provocada"));
                migracao->Cancelar();
            };
            ASSERT_TRUE(migracao->CarregaDados(zet->pasta()));
            EXPECT_FALSE(migracao->Migrar());
            EXPECT_FALSE(exportou);
            EXPECT_TRUE(migracao->ArquivoTextoGerado.isEmpty());
            EXPECT_TRUE(migracao->MensagemFinal().isEmpty());
            if (falha)
                EXPECT_EQ(mensagens, QStringList{s("Ocorreu um problema no processo de migração dos dados. O arquivo não foi "
                                                   "gerado!\r\n\r\nA mensagem retornada foi a seguinte: \r\nfalha provocada")});
            else
                EXPECT_TRUE(mensagens.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(temporario()));
            EXPECT_FALSE(migracao->SQLConnection.Connected());
            EXPECT_EQ(todasAsLinhas(usuario), antes);
        }
    }

    // "Cance&lar" pressed while the export writes its file: the file goes as well.
    const QString gerado = pastas.dados + s("/Migracao/cancelado.txt");
    migracao->Ambiente.AntesDoPasso = {};
    migracao->Ambiente.Exportacao = [&](TSQLConnection &, int) {
        // The file exists and is closed when the cancel is asked for, and its path is still
        // returned. The run has to notice the cancel after the export and remove the file by that
        // path.
        QFile f(gerado);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("|0000|\r\n");
        f.close();
        migracao->Cancelar();
        return gerado;
    };
    mensagens.clear();
    ASSERT_TRUE(migracao->CarregaDados(zet->pasta()));
    EXPECT_FALSE(migracao->Migrar());
    EXPECT_FALSE(QFileInfo::exists(gerado));
    EXPECT_TRUE(migracao->ArquivoTextoGerado.isEmpty());
    EXPECT_TRUE(migracao->MensagemFinal().isEmpty());
    EXPECT_TRUE(mensagens.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(temporario()));
    EXPECT_EQ(todasAsLinhas(usuario), antes);
}

// The report appears only when there is a log of at least two lines and a file to go with it.
// Three runs show each condition: one line, two lines, and two lines without a file.
TEST_F(MigracaoZET, RelatorioSoComDuasLinhasEChavesRecomecam)
{
    escrevePasta();
    const QString gerado = pastas.dados + s("/Migracao/DV001000000_D200503ND_20260101-1200.txt");
    // The path the replaced export returns. An empty one stands for an export that has kept no
    // file.
    QString manter = gerado;
    migracao->Ambiente.Exportacao = [&](TSQLConnection &, int movimento) {
        EXPECT_EQ(movimento, 1);
        if (manter.isEmpty())
            return QString();
        QFile f(manter);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("|0000|\r\n");
        return manter;
    };
    // One line: no report.
    migracao->Ambiente.AntesDoPasso = [&](const QString &p) {
        // The log is replaced just before the last step, so its length at the end of the run does
        // not depend on what the earlier steps have noted.
        if (p == s("AtualizacoesFinais"))
            migracao->strProblemas = QStringList{s("uma linha")};
    };
    ASSERT_TRUE(migracao->CarregaDados(zet->pasta()));
    EXPECT_TRUE(migracao->Migrar());
    EXPECT_TRUE(relatorios.isEmpty());
    EXPECT_EQ(migracao->MensagemFinal(), s("Migração concluída com sucesso.\r\nO arquivo gerado foi ") + gerado);

    // Two lines: the report and its file.
    migracao->Ambiente.AntesDoPasso = [&](const QString &p) {
        if (p == s("AtualizacoesFinais"))
            migracao->strProblemas = QStringList{s("Inscrição Estadual - 1"), QString()};
    };
    ASSERT_TRUE(migracao->CarregaDados(zet->pasta()));
    EXPECT_TRUE(migracao->Migrar());
    // The report takes the name of the exported file with an addition before the extension, so the
    // two stay side by side in the folder.
    const QString arquivo = pastas.dados + s("/Migracao/DV001000000_D200503ND_20260101-1200-Inconsistências.txt");
    EXPECT_EQ(relatorios, QStringList{arquivo});
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The text is written in Latin-1, one byte for each accented letter, and every line ends with
    // carriage return and line feed, the empty one too.
    EXPECT_EQ(f.readAll(), QByteArray("Inscri\xe7\xe3o Estadual - 1\r\n\r\n"));
    // The third run would have higher numbers if the database were reused. Both start at 1 because
    // each run gets a new copy.
    EXPECT_EQ(migracao->Movimento, 1);
    EXPECT_EQ(migracao->Contribuinte, 1) << "a fresh temporary database each run";

    // The export discarded its file: no report and the final message says so.
    relatorios.clear();
    manter.clear();
    ASSERT_TRUE(migracao->CarregaDados(zet->pasta()));
    EXPECT_TRUE(migracao->Migrar());
    EXPECT_TRUE(relatorios.isEmpty());
    EXPECT_EQ(migracao->MensagemFinal(), s("Migração concluída com sucesso.\r\nNenhum arquivo foi mantido."));
}

TEST_F(MigracaoZET, ExportacaoLeOsRegistrosDaGIAMComoICMSEAsListasVoltam)
{
    using O = TObrigatoriedadeValidacao;
    // There is a single matrix for the whole program. What the run changes in it would stay for
    // later tests, which is why its return to the original state is part of the check.
    TMatrizObrigatoriedade &matriz = TMatrizObrigatoriedade::obtemInstancia();
    escrevePasta();
    migracao->Contexto = &contexto();
    for (const bool falha : {false, true}) {
        SCOPED_TRACE(falha ? "export raises" : "export ends");
        // A record of GIAM alone, which the layout does not have.
        matriz.carregaRegistrosObrigatoriedade({{s("0000"), s("DE")}, {s("W001"), s("E")}});
        // Confirms the starting point: the record is not valid for ICMS yet. Without this the
        // check inside the export would prove nothing.
        ASSERT_FALSE(matriz.RegistroValido(O::ovICMS, s("W001")));
        bool exportou = false;
        // The checks are made inside the export because the widened lists and the two global flags
        // apply only while it runs.
        migracao->Ambiente.Exportacao = [&](TSQLConnection &, int) -> QString {
            exportou = true;
            EXPECT_TRUE(matriz.RegistroValido(O::ovICMS, s("W001")));
            EXPECT_TRUE(matriz.BlocoValido(O::ovICMS, QLatin1Char('W')));
            EXPECT_TRUE(matriz.RegistroValido(O::ovICMS, s("0000")));
            EXPECT_FALSE(matriz.RegistroValido(O::ovGIAM, s("C100"))) << "GIAM itself unchanged";
            EXPECT_TRUE(migracaoEmCurso);
            EXPECT_TRUE(usarArquivoMigrado);
            // An error leaves the export by another way than a normal end. The restoring has to
            // happen on both, so the checks after the run are the same.
            if (falha)
                throw EDatabaseError(s("falha na exportação"));
            return QString();
        };
        ASSERT_TRUE(migracao->CarregaDados(zet->pasta()));
        EXPECT_EQ(migracao->Migrar(), !falha);
        EXPECT_TRUE(exportou);
        EXPECT_FALSE(migracaoEmCurso);
        // Rebuilt from the program's layout.
        EXPECT_FALSE(matriz.RegistroValido(O::ovICMS, s("W001")));
        EXPECT_FALSE(matriz.RegistroValido(O::ovGIAM, s("W001")));
        EXPECT_TRUE(matriz.RegistroValido(O::ovICMS, s("0000")));
    }
    // The fixture's migration goes on existing after this test's body, so it is left without a
    // reference to the context.
    migracao->Contexto = nullptr;
}

//! The program's own module over the user's database, as it stands while the migration window
//! is shown: the rules and libraries installed, no period open.
class MigracaoZETComPrograma : public MigracaoZET
{
protected:
    void SetUp() override
    {
        // The databases and the migration of the base fixture must be there first, since the
        // program opens the user's database among them.
        MigracaoZET::SetUp();
        // The program needs a folder for its lock files, given here inside the test's own root so
        // that tests do not get in each other's way.
        pastas.pastaTrava = raiz + s("/trava");
        ASSERT_TRUE(QDir().mkpath(pastas.pastaTrava));
        ASSERT_TRUE(QDir().mkpath(pastas.instalacao + s("/RegrasValidacao")));
        ASSERT_TRUE(QFile::copy(s(TAVIR_CONTEXTO_RGV_CIFRADO) + s("/contexto.rgv"),
                                pastas.instalacao + s("/RegrasValidacao/contexto.rgv")));
        ASSERT_TRUE(test::instalaBibliotecas(pastas.instalacao));
        programa = std::make_unique<TDM>(controle, pastas);
        // The program's own questions at its start are answered with yes, so nothing waits for a
        // user.
        programa->OnPergunta = [](const QString &) { return true; };
        ASSERT_TRUE(programa->DataModuleCreate());
        // As the program's validation context does at its start.
        TUtilValidacao::RegistrarContextoAplicacao(programa->ContextoAplicacao());
        TMatrizObrigatoriedade::obtemInstancia().carregaRegistrosObrigatoriedade(*programa->Contexto());
        // The name of an exported file includes the time of the export. With a fixed clock it
        // always ends in 20160215-1432 and can be compared in full.
        TFormataNomeCapsula::obtemInstancia(programa.get(), programa->Contexto()).Relogio = [] {
            return QDateTime(QDate(2016, 2, 15), QTime(14, 32, 10));
        };
        migracao->Contexto = programa->Contexto();
        // Uses the real export in place of a substitute. It runs on the migration's temporary
        // database, while the program's module stays on the user's.
        migracao->Ambiente.Exportacao = [this](TSQLConnection &, int) { return migracao->ExportaPeriodo(); };
    }
    void TearDown() override
    {
        // The clock and the registered context are global and must be put back while the program
        // still exists. After that the migration goes before the program, because it holds a
        // pointer to the program's context.
        TFormataNomeCapsula::obtemInstancia(programa.get(), programa->Contexto()).Relogio = {};
        TUtilValidacao::RegistrarContextoAplicacao(nullptr);
        migracao.reset();
        programa.reset();
    }

    //! The critiques of a record file under the installed rules, as the export validates a
    //! migrated file.
    struct Critica
    {
        QString registro, campo, mensagem;
    };
    std::vector<Critica> criticas(const QString &arquivo, QChar pObrigatoriedade = QLatin1Char('D'),
                                  const QString &pPeriodo = QStringLiteral("200503"))
    {
        // A context of its own, loaded from the installed rules. The one of the program stays
        // untouched, so the validation here cannot hide a change the run should not have made.
        TContextoZET ctx;
        EXPECT_TRUE(ctx.carregarContextoTxt(pastas.instalacao + s("/RegrasValidacao")));
        ctx.DadosAplicacao().TipoValidacao = QLatin1Char('I');
        ctx.DadosAplicacao().PerfilValidacao = QLatin1Char('A');
        ctx.DadosAplicacao().Obrigatoriedade = pObrigatoriedade;
        ctx.DadosAplicacao().ExecutandoMigracao = true;
        TValidadorZET v;
        // The validator asks for the fiscal period by name and may use it as text or as a number,
        // so both forms are supplied. Other names are left unanswered.
        v.OnRecuperaDadosAplicacao = [pPeriodo](const QString &nome, const QString &, TValor &valor) {
            if (nome == QLatin1String("periodoFiscal")) {
                valor.ValueS = pPeriodo;
                valor.ValueN = pPeriodo.toInt();
            }
        };
        v.validarArquivo(&ctx, arquivo, false);
        std::vector<Critica> out;
        for (int i = 0; i < v.Criticas()->Count(); ++i) {
            const TCritica &c = *v.Criticas()->getItem(i);
            // The values are copied into plain records, because the list belongs to the validator,
            // which ends with this function.
            out.push_back({c.IdRegistro(), c.NomeCampo(), c.MensagemErro()});
        }
        return out;
    }

    //! The block 0 lines of a record file equal, byte for byte, the reference in
    //! testdata/golden/maintenance (TAVIR_GRAVA_REFERENCIAS=1 writes it anew).
    static void confereBloco0(const QString &arquivo)
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bloco0;
        while (!f.atEnd()) {
            const QByteArray linha = f.readLine();
            // Only the records of block 0 are compared. The others depend on the documents of the
            // test and are not part of this reference.
            if (linha.startsWith("|0"))
                bloco0 += linha;
        }
        const QString referencia = testData(s("golden/maintenance/migracao_bloco0.txt"));
        if (qEnvironmentVariableIsSet("TAVIR_GRAVA_REFERENCIAS")) {
            QDir().mkpath(QFileInfo(referencia).absolutePath());
            QFile r(referencia);
            ASSERT_TRUE(r.open(QIODevice::WriteOnly | QIODevice::Truncate));
            r.write(bloco0);
            // When the reference is being written there is nothing to compare it with, so the
            // function ends here and the test passes. The new file has to be looked at before it
            // is kept.
            return;
        }
        QFile r(referencia);
        ASSERT_TRUE(r.open(QIODevice::ReadOnly)) << "reference missing: " << referencia.toStdString();
        // Compared as Latin-1 text, which maps each byte to one character. Nothing is lost, and a
        // difference is printed in readable form.
        EXPECT_EQ(QString::fromLatin1(bloco0), QString::fromLatin1(r.readAll())) << "exported: " << arquivo.toStdString();
    }

    //! The program's connection answers from the user's database.
    QString bancoDoPrograma()
    {
        // Asks the server which file the connection is using and does not rely on the parameters
        // it was opened with. A connection left on the temporary database would be noticed.
        return linhas_banco::primeiroTexto(programa->sqlCon.attachment(), s("select trim(mon$database_name) from mon$database"));
    }

    TDMControleBaseDados controle;
    std::unique_ptr<TDM> programa;
};

// The export needs a data module of its own over the temporary database while the program's is
// already there. The test makes such a run, keeping the file and discarding it, and then checks
// that the program's module, connection and global objects are the ones from before.
TEST_F(MigracaoZETComPrograma, PeriodoMigradoExportadoNumModuloProprio)
{
    escrevePasta();
    // A nota fiscal of the counterpart whose register CNPJ has wrong check digits.
    periodo(s("Entrada"), {documento(1, "NF", 101, {{s("VALOR_TOTAL_NOTA"), 10.0}, {s("BASE_CALCULO_ICMS_NOTA"), 10.0}})});
    periodo(s("ItemEntrada"), {item(1, 1, "1102", 17, 10, 10)});
    const QString usuario = pastas.dados + s("/TAVIR.fdb");
    const QStringList antes = todasAsLinhas(usuario);
    for (const bool manter : {true, false}) {
        SCOPED_TRACE(manter ? "file kept" : "file discarded");
        // The only question in this run is whether to keep a file with critiques, so the answer
        // decides which of the two branches below applies.
        resposta = manter;
        perguntas.clear();
        mensagens.clear();
        ASSERT_TRUE(migracao->CarregaDados(zet->pasta()));
        ASSERT_TRUE(migracao->Migrar()) << mensagens.join(s(" / ")).toStdString();
        // The wrong CNPJ leaves a critique: the user is asked whether to keep the file.
        ASSERT_EQ(perguntas.size(), 1);
        EXPECT_TRUE(perguntas[0].startsWith(s("O arquivo gerado no processo de migração possui críticas em sua formatação.")));
        const QString arquivo = migracao->ArquivoTextoGerado;
        if (manter) {
            ASSERT_FALSE(arquivo.isEmpty()) << mensagens.join(s(" / ")).toStdString();
            EXPECT_EQ(QFileInfo(arquivo).absolutePath(), pastas.dados + s("/Migracao"));
            EXPECT_EQ(QFileInfo(arquivo).fileName(), s("DV000123439_E200503O_DLA20160215-1432.txt"));
            EXPECT_EQ(migracao->MensagemFinal(), s("Migração concluída com sucesso.\r\nO arquivo gerado foi ") + arquivo);
            // The validator reads every record of block 0 where it stands: what it says of them is
            // about the values of single fields.
            QStringList deRegistro;
            // The file is validated again, independently of the run. It must have critiques, since
            // the wrong CNPJ is in it, but none that concerns the structure of a record.
            const std::vector<Critica> lidas = criticas(arquivo);
            EXPECT_FALSE(lidas.empty()) << "the older data carry critiques";
            // The taxpayer's state, municipality and country, and the participants' states (the
            // exterior's "EX" included), are values of the layout's tables; the benefit record
            // carries the ICMS benefit alone.
            for (const Critica &c : lidas)
                EXPECT_FALSE((c.registro == QLatin1String("0000") &&
                              (c.campo == QLatin1String("UF") || c.campo == QLatin1String("PAIS") ||
                               c.campo == QLatin1String("COD_MUN"))) ||
                             (c.registro == QLatin1String("0150") && c.campo == QLatin1String("UF")) ||
                             c.registro == QLatin1String("0025"))
                    << c.registro.toStdString() << " " << c.campo.toStdString() << ": " << c.mensagem.toStdString();
            for (const Critica &c : lidas)
                if (c.registro.startsWith(QLatin1Char('0')) && c.campo.isEmpty())
                    deRegistro << c.registro + s(": ") + c.mensagem;
            EXPECT_TRUE(deRegistro.isEmpty()) << deRegistro.join(s("\n")).toStdString();
            confereBloco0(arquivo);
        } else {
            EXPECT_TRUE(arquivo.isEmpty());
            // A discarded file must really be gone. The folder itself may stay, but without any
            // file in it.
            EXPECT_TRUE(QDir(pastas.dados + s("/Migracao")).entryList(QDir::Files).isEmpty());
            EXPECT_EQ(migracao->MensagemFinal(), s("Migração concluída com sucesso.\r\nNenhum arquivo foi mantido."));
        }

        // The program's module, database and globals as they were; nothing of the run stays.
        EXPECT_EQ(todasAsLinhas(usuario), antes);
        EXPECT_EQ(DM, programa.get());
        EXPECT_EQ(bancoDoPrograma(), usuario);
        EXPECT_EQ(TUtilValidacao::ContextoAplicacao(), programa->ContextoAplicacao());
        EXPECT_EQ(TUtilValidacao::Consulta(), DMConsulta);
        EXPECT_LE(programa->MovimentoAberto(), 0);
        EXPECT_FALSE(migracaoEmCurso);
        EXPECT_FALSE(QFileInfo::exists(temporario()));
        // The export also works in a folder for temporary files, which has to be removed along
        // with the database.
        EXPECT_FALSE(QFileInfo::exists(migracao->PastaTemporaria()));
        // The clock is fixed, so another run would give its file the same name. It is removed to
        // leave the folder empty for the next turn.
        if (!arquivo.isEmpty())
            QFile::remove(arquivo);
    }
}

// The system asks the program to end while the migrated period is exported, as the file is written
// and as the written file is validated: the export stops, and the run with it, as a failure would,
// with no question, no final message, no record file and the program's database as before.
TEST_F(MigracaoZETComPrograma, PedidoDeEncerramentoNaExportacaoParaAMigracaoSemNadaDeixar)
{
    escrevePasta();
    periodo(s("Entrada"), {documento(1, "NF", 101, {{s("VALOR_TOTAL_NOTA"), 10.0}, {s("BASE_CALCULO_ICMS_NOTA"), 10.0}})});
    periodo(s("ItemEntrada"), {item(1, 1, "1102", 17, 10, 10)});
    const QString usuario = pastas.dados + s("/TAVIR.fdb");
    const QStringList antes = todasAsLinhas(usuario);
    // The beginning of the progress text tells the two stages apart, writing the file and checking
    // it. In the second, a finished file already exists and has to be removed.
    for (const char *etapa : {"Processando", "Validando o arquivo gravado"}) {
        SCOPED_TRACE(etapa);
        // Created anew in each turn, so a request made in the first stage does not stop the run of
        // the second before it gets there.
        TPedidoEncerramentoTeste pedido;
        migracao->Ambiente.Progresso = [&](const QString &texto, int, int) {
            if (texto.startsWith(s(etapa)))
                pedido.pede();
        };
        perguntas.clear();
        mensagens.clear();
        ASSERT_TRUE(migracao->CarregaDados(zet->pasta()));
        EXPECT_FALSE(migracao->Migrar());
        migracao->Ambiente.Progresso = {};
        // Makes sure that the stage was reached and the request made. Without this a run that
        // failed for another reason would look like a success.
        ASSERT_TRUE(pedido.pedido());
        EXPECT_TRUE(migracao->Interrompida());
        EXPECT_TRUE(perguntas.isEmpty()) << perguntas.join(s(" / ")).toStdString();
        EXPECT_TRUE(migracao->MensagemFinal().isEmpty());
        EXPECT_TRUE(migracao->ArquivoTextoGerado.isEmpty());
        EXPECT_TRUE(migracao->ArquivoInconsistencias().isEmpty());
        // Hidden entries and folders are included in the search, so neither a temporary file nor
        // an auxiliary one of the database can go unnoticed.
        EXPECT_EQ(QDir(pastas.dados + s("/Migracao")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
        EXPECT_EQ(todasAsLinhas(usuario), antes);
        EXPECT_FALSE(migracaoEmCurso);
    }
}

TEST_F(MigracaoZET, TemporarioDeixadoPorOutraExecucaoESubstituido)
{
    escrevePasta();
    ASSERT_TRUE(QDir().mkpath(pastas.dados + s("/Migracao")));
    {
        QFile f(temporario());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The contents are not a database at all. A run that tried to open or reuse the file would
        // fail, so its success shows that the file was replaced.
        f.write("restos de uma execução interrompida");
    }
    ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
    EXPECT_EQ(linhas(temporario(), s("select count(*) from MOVIMENTO")), QStringList{s("1")});
}

// Uses a separate process, because only a killed one leaves things as a crash would: no destructor
// runs and no file is removed.
TEST_F(MigracaoZET, KillNoMeioDaExecucaoNaoTocaOBancoDoUsuario)
{
    escrevePasta();
    const QString usuario = pastas.dados + s("/TAVIR.fdb");
    const QStringList antes = todasAsLinhas(usuario);
    const QString marca = raiz + s("/parado");
    QProcess p;
    // The helper program gets the same folders as this test and a path for a mark. It creates the
    // mark when it has reached the middle of a run, and waits there.
    p.start(s(TAVIR_MIGRACAO_INTERROMPIDA), {pastas.instalacao, pastas.dados, zet->pasta(), marca});
    ASSERT_TRUE(p.waitForStarted());
    // Looks for the mark every 50 ms, up to 600 times, about 30 seconds. It also ends when the
    // process is no longer running, so a helper that fails early does not cost the whole time.
    for (int i = 0; i < 600 && !QFileInfo::exists(marca) && p.state() == QProcess::Running; ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(marca)) << p.readAllStandardError().toStdString();
    p.kill(); // SIGKILL: no clean-up of any kind
    p.waitForFinished();
    // The leftover database is expected here: nobody was left to remove it. It can be opened and
    // holds the period committed before the kill, which shows that the run was really under way.
    ASSERT_TRUE(QFileInfo::exists(temporario()));
    EXPECT_EQ(linhas(temporario(), s("select count(*) from MOVIMENTO")), QStringList{s("1")});
    EXPECT_EQ(todasAsLinhas(usuario), antes);

    // The next run starts from a fresh copy in its place.
    ASSERT_TRUE(migraMantendo()) << mensagens.join(s(" / ")).toStdString();
    EXPECT_EQ(linhas(temporario(), s("select MOVIMENTO, CONTRIBUINTE from MOVIMENTO")), QStringList{s("1|1")});
    EXPECT_EQ(todasAsLinhas(usuario), antes);
}


namespace {

// Differ from the CNPJs of the default register in their last two digits only. Those would cause
// critiques, and the files exported from the complete folders must have none.
const QString kFornecedorDV = s("99888777000100");
const QString kFornecedorSP = s("55444333000100");

//! The CFOP list of a whole period: each CFOP of its documents with its operation code.
std::unique_ptr<TMemData> listaCFOPDoPeriodo()
{
    // Covers the CFOPs used by the documents of the complete period, so no document falls back on
    // a default operation code.
    return listaCFOPCom({{1102, "E102"}, {2102, "E202"}, {1253, "E253"}, {2352, "E352"}, {5102, "S102"}, {5405, "SP10"}});
}

} // namespace

//! A whole older period, as the older system keeps one: the register of the counterparts, notas
//! fiscais in and out, an energy bill, transport documents, tickets, a consumer invoice, a
//! telecommunication document, a Z reduction, observations and the ICMS apuração with its
//! adjustments and obligations; or, for the inventory-only run, the stock inventory with its
//! products.
class MigracaoZETDePonta : public MigracaoZETComPrograma
{
protected:
    // The figures belong together: the apuração is that of the documents written here. This
    // matters because the exported file is validated as a whole and must come through without any
    // critique. A changed amount has to be followed through to the totals at the end.
    void escrevePastaCompleta()
    {
        escrevePasta();
        periodo(s("Empresa"), {{{s("CNPJ"), kFornecedorDV}, {s("INSC_ESTADUAL"), s("07300100099999")},
                                {s("Razao_Social"), s("Moinho Central Ltda")}, {s("UF"), s("DV")}},
                               {{s("CNPJ"), kCNPJ}, {s("INSC_ESTADUAL"), kIE}, {s("Razao_Social"), s("Padaria Pão Quente Ltda")},
                                {s("UF"), s("DV")}},
                               {{s("CNPJ"), kFornecedorSP}, {s("INSC_ESTADUAL"), s("110042490114")},
                                {s("Razao_Social"), s("Fornecedor Paulista S.A.")}, {s("UF"), s("SP")}}});
        const auto nota = [](double total, double base, double icms) {
            return LinhaNomeada{{s("VALOR_TOTAL_NOTA"), total}, {s("BASE_CALCULO_ICMS_NOTA"), base}, {s("VALOR_ICMS_NOTA"), icms}};
        };
        const auto com = [](LinhaNomeada a, const LinhaNomeada &b) {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        const LinhaNomeada deDV = {{s("CNPJ"), kFornecedorDV}, {s("INSC_ESTADUAL"), s("07300100099999")}};
        const LinhaNomeada deSP = {{s("UF"), s("SP")}, {s("CNPJ"), kFornecedorSP}, {s("INSC_ESTADUAL"), s("110042490114")}};
        // The first entry refers to observation 1, the ticket below to 2 and the adjustment to 3,
        // so each of the three observations is used.
        periodo(s("Entrada"), {documento(1, "NF", 1001, com(com(nota(1000, 1000, 170), deDV), {{s("OBSERVACAO"), 1}})),
                               documento(2, "NFE", 1002, com(com(nota(500, 500, 60), deSP),
                                                             {{s("DATA_EMISSAO_ENTRADA"), FbValue(QDate(2005, 3, 8))}})),
                               documento(3, "NFEE", 1003, com(nota(300, 300, 51), deDV))});
        periodo(s("ItemEntrada"), {item(1, 1, "1102", 17, 1000, 1000), item(2, 1, "2102", 12, 500, 500),
                                   item(3, 1, "1253", 17, 300, 300)});
        // The goods from São Paulo came with the supplier's own freight.
        periodo(s("ServicoTransporte"), {{{s("SITUACAO"), s("N")}, {s("MODELO"), s("CTRC")}, {s("SERIE"), s("U")},
                                          {s("SUBSERIE"), s("")}, {s("CFOP"), s("2352")}, {s("UF"), s("SP")},
                                          {s("CNPJ"), kFornecedorSP}, {s("INSC_ESTADUAL"), s("110042490114")},
                                          {s("NUMERO"), s("501")}, {s("NUMERO_LANC_CONTAB"), s("L9")}, {s("OBSERVACAO"), s("0")},
                                          {s("DATA"), FbValue(QDate(2005, 3, 11))}, {s("DATA_EMISSAO_ENTRADA"), FbValue(QDate(2005, 3, 9))},
                                          {s("VALOR_TOTAL"), 80.0}, {s("BASE_CALCULO_ICMS"), 80.0}, {s("ALIQUOTA_ICMS"), 12.0},
                                          {s("VALOR_ICMS"), 9.6}}});
        periodo(s("Saida"), {documento(1, "NF", 2001, com(com(nota(2000, 2000, 340), deDV), {{s("EMITENTE"), s("P")}}))});
        periodo(s("ItemSaida"), {item(1, 1, "5102", 17, 2000, 2000)});
        // Cannot be migrated and ends up in the log only. It has no part in the apuração below,
        // which must agree with the documents in the file.
        periodo(s("TelCom"), {{{s("MODELO"), s("NFSC")}, {s("DATA"), FbValue(QDate(2005, 3, 7))},
                               {s("CNPJ_CPF_TOMADOR"), kFornecedorDV}, {s("INSC_ESTADUAL_TOMADOR"), s("07300100099999")},
                               {s("NUMERO"), 801}}});
        periodo(s("Bilhete"), {bilhete(1, "BPR", 1, 50, {{s("OBSERVACAO"), 2}}),
                               bilhete(2, "NFVC", 1, 10, {{s("CFOP"), s("5405")}, {s("VALOR_TOTAL"), 100.0},
                                                          {s("BASE_CALCULO_ICMS"), 100.0}, {s("VALOR_ICMS"), 17.0}})});
        periodo(s("ItemBilhete"), {itemBilhete(2, 100, 100, 17, 17)});
        periodo(s("CupomFiscal"),
                {{{s("MODELO_DOC_FISCAL"), s("CF")}, {s("SERIE_FABRICACAO"), s("BE0123456789")}, {s("NUM_SEQ_EQUIPAMENTO"), 1},
                  {s("NUM_CONT_REINICIO_OPERACAO"), 2}, {s("NUM_CONT_REDUCAO_Z"), 31}, {s("NUM_CONT_INICIO_DIA"), 100},
                  {s("NUM_CONT_FINAL_DIA"), 150}, {s("OBSERVACAO"), 0},
                  {s("DATA_EMISSAO"), FbValue(QDateTime(QDate(2005, 3, 15), QTime(18, 30), QTimeZone::utc()))},
                  {s("GRANDE_TOTAL_INICIAL"), 5000.0}, {s("VALOR_TOTALIZADOR_GERAL"), 5600.0}, {s("VALOR_VENDA_BRUTA"), 600.0},
                  {s("CANCELAMENTOS"), 0.0}, {s("DESCONTOS"), 0.0}, {s("ISSQN"), 0.0}, {s("VENDA_LIQUIDA"), 600.0},
                  {s("ICMS_DEBITADO"), 102.0}, {s("ISENTO"), 0.0}, {s("NAOINCIDENCIA"), 0.0}, {s("SUBSTTRIBUTARIA"), 0.0}}});
        periodo(s("Aliquota"), {{{s("DATA_EMISSAO"), FbValue(QDateTime(QDate(2005, 3, 15), QTime(18, 30), QTimeZone::utc()))},
                                 {s("SERIE_FABRICACAO"), s("BE0123456789")}, {s("NUM_SEQ_EQUIPAMENTO"), 1},
                                 {s("MODELO_DOC_FISCAL"), s("CF")}, {s("NUM_CONT_REDUCAO_Z"), 31}, {s("ALIQUOTA"), 17.0},
                                 {s("VALOR_ACUM_TOTAL_PARCIAL"), 600.0}, {s("SIT_TRIB_ALIQUOTA"), s("T")}}});
        periodo(s("CFOPDiario"), {{{s("Data"), FbValue(QDate(2005, 3, 15))}, {s("CFOP_ECF"), 5102}}});
        periodo(s("Observacao"), {{{s("SEQUENCIAL"), 1}, {s("TEXTO_LIVRE"), s("Mercadoria recebida em devolução")},
                                   {s("INSCR_ESTADUAL_REFERENCIA"), s("ISENTO")}, {s("MODELO_DOC_FISCAL"), s("NF")},
                                   {s("NUMERO_DOC_FISCAL"), s("1001")}, {s("DATA_DOC_FISCAL"), FbValue(QDate(2005, 3, 10))}},
                                  {{s("SEQUENCIAL"), 2}, {s("TEXTO_LIVRE"), s("Bilhetes de passagem da linha 12")},
                                   {s("INSCR_ESTADUAL_REFERENCIA"), s("ISENTO")}},
                                  {{s("SEQUENCIAL"), 3}, {s("TEXTO_LIVRE"), s("Estorno de crédito de energia")},
                                   {s("INSCR_ESTADUAL_REFERENCIA"), s("ISENTO")}, {s("ATO_NORMATIVO"), s("Decreto")},
                                   {s("NUMERO_ATO_NORMATIVO"), 18955}, {s("ANO_ATO_NORMATIVO"), 1997},
                                   {s("CAPITULACAO"), s("art. 47")}}});
        // The apuração of the same documents.
        periodo(s("EntradasInternas"),
                {linhaApuracao(0, 1, "1102", 1000, {{"BASE_CALCULO", 1000}, {"ICMS_NORMAL", 170}}),
                 linhaApuracao(0, 2, "1253", 300, {{"BASE_CALCULO", 300}, {"ICMS_NORMAL", 51}}),
                 linhaApuracao(1, 9, "", 1300, {{"BASE_CALCULO", 1300}, {"ICMS_NORMAL", 221}})});
        periodo(s("EntradasInterestaduais"), {linhaApuracao(0, 1, "2102", 500, {{"BASE_CALCULO", 500}, {"ICMS_NORMAL", 60}}),
                                              linhaApuracao(0, 2, "2352", 80, {{"BASE_CALCULO", 80}, {"ICMS_NORMAL", 9.6}}),
                                              linhaApuracao(1, 9, "", 580, {{"BASE_CALCULO", 580}, {"ICMS_NORMAL", 69.6}})});
        periodo(s("EntradasTotais"), {semQualifica(linhaApuracao(0, 0, "", 1880, {{"BASE_CALCULO", 1880}, {"ICMS_NORMAL", 290.6}}))});
        // The 2610 of CFOP 5102 is made up of the nota fiscal of 2000, the tickets of 10 and the Z
        // reduction of 600. Its ICMS is 340 + 1.70 + 102 = 443.70. The consumer invoice of 100 is
        // the line of 5405.
        periodo(s("SaidasInternas"), {linhaApuracao(0, 1, "5102", 2610, {{"BASE_CALCULO", 2610}, {"ICMS_NORMAL", 443.7}}),
                                      linhaApuracao(0, 2, "5405", 100, {{"BASE_CALCULO", 100}, {"ICMS_NORMAL", 17}}),
                                      linhaApuracao(1, 9, "", 2710, {{"BASE_CALCULO", 2710}, {"ICMS_NORMAL", 460.7}})});
        periodo(s("SaidasTotais"), {semQualifica(linhaApuracao(0, 0, "", 2710, {{"BASE_CALCULO", 2710}, {"ICMS_NORMAL", 460.7}}))});
        // The entries give 290.60 and the credit carried over is 150.75, together 441.35. The
        // debit side has 460.70 plus the reversal of 10, which makes 470.70. The difference,
        // 29.35, is the balance due that the following tables repeat down to the obligation.
        periodo(s("ApuracaoCreditoImposto"), {{{s("ENTRADAS_AQUIS_CREDITOIMPOSTO"), 290.6}, {s("OUTROS_CREDITOS"), 0.0},
                                               {s("ESTORNO_DEBITOS"), 0.0}, {s("SALDO_CREDOR_PF_ANTERIOR"), 150.75},
                                               {s("TOTAL_CREDITOS"), 441.35}}});
        periodo(s("ApuracaoDebitoImposto"), {{{s("SAIDAS_PREST_DEBITOIMPOSTO"), 460.7}, {s("OUTROS_DEBITOS"), 0.0},
                                              {s("ESTORNO_CREDITOS"), 10.0}, {s("TOTAL_DEBITOS"), 470.7}}});
        periodo(s("ApuracaoDosSaldos"), {{{s("SALDO_CRED_TRANSP_PER_SEG"), 0.0}, {s("SALDO_DEVEDOR"), 29.35}, {s("DEDUCOES"), 0.0}}});
        periodo(s("ApuracaoObrigacoesRecolher"),
                {{{s("ICMS_RECOLHER"), 29.35}, {s("ICMS_SUBST_ENTRADAS"), 0.0}, {s("ICMS_DIFERENCA_ALIQUOTAS"), 0.0},
                  {s("ICMS_SUBST_SAIDAS_ESTADO"), 0.0}, {s("ICMS_IMPORTACAO"), 0.0}, {s("OUTRAS_OBRIGACOES"), 0.0},
                  {s("TOTAL_OBRIG_RECOLHER"), 29.35}}});
        // This adjustment is the reversal of 10 in the debits above. It is converted to 210 and
        // not to 580, so the obligation 0990 of the same period stays 850.
        periodo(s("AjustesApuracao"), {{{s("DESCRICAO"), s("07C")}, {s("VALOR"), 10.0}, {s("NUMERO_PROCESSO"), s("")},
                                        {s("ORIGEM_PROCESSO"), 0}, {s("OBSERVACAO"), 3}, {s("CODIGO_APURACAO"), 1}}});
        periodo(s("ObrigacoesRecolher"), {{{s("CODIGO_RECEITA_DAE"), 990}, {s("PERIODO_FISCAL_REFERENCIA"), s("032005")},
                                           {s("VALOR_DAE"), 29.35}, {s("VENCIMENTO_OBRIGACAO"), FbValue(QDate(2005, 4, 10))},
                                           {s("OBSERVACAO"), 0}}});
    }

    // The folder is first written with the usual items. Afterwards the possessors get numbers that
    // pass validation, and the inventory, the register and the products are written again over the
    // first ones.
    void escrevePastaDoInventario()
    {
        inventario = {itemInventario(1, "P1", 1, 100.50), itemInventario(2, "P1", 1, 200), itemInventario(3, "P2", 2, 40)};
        escrevePasta();
        for (auto &l : inventario)
            for (auto &[campo, valor] : l)
                if (campo == QLatin1String("CNPJ_POSSUIDOR_PROP") && valor.toText() == QLatin1String("99888777000166"))
                    valor = FbValue(kFornecedorDV);
                else if (campo == QLatin1String("CNPJ_POSSUIDOR_PROP") && valor.toText() == QLatin1String("55444333000122"))
                    valor = FbValue(kFornecedorSP);
                else if (campo == QLatin1String("INSC_ESTADUAL_POSSUIDOR_PROP") && valor.toText() == QLatin1String("1234567"))
                    valor = FbValue(s("110042490114"));
        // The change above was made in the list only. Without this second writing the folder would
        // keep the items with the old numbers.
        periodo(s("Inventario"), inventario);
        periodo(s("Empresa"), {{{s("CNPJ"), kFornecedorDV}, {s("INSC_ESTADUAL"), s("07300100099999")},
                                {s("Razao_Social"), s("Moinho Central Ltda")}, {s("UF"), s("DV")}},
                               {{s("CNPJ"), kFornecedorSP}, {s("INSC_ESTADUAL"), s("110042490114")},
                                {s("Razao_Social"), s("Fornecedor Paulista S.A.")}, {s("UF"), s("SP")}}});
        periodo(s("Produto"), {produto("P1", "84715010", "Parafuso sextavado"), produto("P2", "2203000a", "Cerveja de malte")});
    }

    //! Migrates the folder and checks the file against the layout (no critique, no question) and
    //! its reference; the file is kept in pArquivo when given, else removed.
    void migraEValida(const QString &pReferencia, QChar pObrigatoriedade, const QString &pPeriodo, QString *pArquivo = nullptr)
    {
        const auto cfop = listaCFOPDoPeriodo();
        const auto ncm = listaNCM();
        migracao->mdtCFOP = cfop.get();
        migracao->mdtNCM = ncm.get();
        perguntas.clear();
        mensagens.clear();
        ASSERT_TRUE(migracao->CarregaDados(zet->pasta()));
        // The result is held back until the two lists have been detached. An assertion that failed
        // before that would leave the function at once and the migration with pointers to lists
        // already destroyed.
        const bool migrou = migracao->Migrar();
        migracao->mdtCFOP = nullptr;
        migracao->mdtNCM = nullptr;
        ASSERT_TRUE(migrou) << mensagens.join(s(" / ")).toStdString();
        const QString arquivo = migracao->ArquivoTextoGerado;
        ASSERT_FALSE(arquivo.isEmpty()) << mensagens.join(s(" / ")).toStdString();
        QStringList vistas;
        for (const Critica &c : criticas(arquivo, pObrigatoriedade, pPeriodo))
            vistas << c.registro + QLatin1Char(' ') + c.campo + s(": ") + c.mensagem;
        EXPECT_TRUE(vistas.isEmpty()) << vistas.join(s("\n")).toStdString();
        // The run asks only when its own validation finds something. No question therefore
        // confirms, from the side of the run, what the separate validation has just shown.
        EXPECT_TRUE(perguntas.isEmpty()) << perguntas.join(s(" / ")).toStdString();
        // Comes after the validation on purpose: if both fail, the critiques are reported first
        // and explain more than a difference between two files.
        confereArquivo(arquivo, pReferencia);
        if (pArquivo)
            *pArquivo = arquivo;
        else
            QFile::remove(arquivo);
    }

    //! A fresh installation and database of their own under the test's folder, started with the
    //! rules the run validated under; its data module is the program's while it lives.
    std::unique_ptr<fixture::TAmbienteImportacao> baseNova()
    {
        // The rules are those of the folder the migration was validated with, so a file accepted
        // there is not refused here merely because of other rules.
        return std::make_unique<fixture::TAmbienteImportacao>(raiz + s("/base_nova"), pastas.instalacao + s("/RegrasValidacao"));
    }

    //! The file's lines per record id.
    static QMap<QString, int> linhasPorRegistro(const QString &arquivo)
    {
        QMap<QString, int> out;
        QFile f(arquivo);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // Every line starts with a bar, so the first part is empty and the record id is the second
        // one.
        while (!f.atEnd())
            ++out[QString::fromLatin1(f.readLine()).section(QLatin1Char('|'), 1, 1)];
        return out;
    }

    //! The migrated LA-ICMS file added, as the add-documents form adds a text file, to a period of
    //! its month in a fresh database: the taxpayer of its header registered, the period created
    //! and opened, the add without critique; each layout table then holds the rows the file's
    //! records give it.
    void adicionaNumaBaseNova(const QString &arquivo)
    {
        const auto base = baseNova();
        TDM &dm = base->dm();
        // The same checks the form makes before it adds a file: the extension, then the contents
        // read from the header. They have to pass before anything is prepared in the new database.
        ASSERT_EQ(ConfereExtensaoAdicao(modo_adicao::ArquivoTexto, arquivo), QString());
        const TIdentificacaoAdicao id = LeIdentificacaoAdicao(arquivo, modo_adicao::ArquivoTexto);
        ASSERT_EQ(ConfereConteudoAdicao(modo_adicao::ArquivoTexto, id), QString());
        ASSERT_EQ(id.Obrigatoriedade, s("D"));
        {
            // Confirmed and ended within this block, so the taxpayer is there when the period is
            // created for it.
            trabalho::TTransacao tr(dm.sqlCon);
            trabalho::TComando(dm.sqlCon)
                .executa(s("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, CNPJ, IE, UF, COD_MUN) values (1, :N, :C, :IE, :UF, :M)"),
                         {{"N", FbValue(id.Contribuinte)},
                          {"C", FbValue(id.CNPJ)},
                          {"IE", FbValue(id.InscEstadual)},
                          {"UF", FbValue(id.UF)},
                          {"M", FbValue(id.Municipio.toInt())}});
            tr.confirma();
        }
        QStringList avisos;
        TAmbienteMovimento amb;
        amb.Mensagem = [&](TTipoMensagem, const QString &texto) { avisos << texto; };
        // A question is noted together with the messages and answered with yes. If one of the next
        // steps fails, its output then shows everything that was said.
        amb.Pergunta = [&](const QString &p) {
            avisos << p;
            return true;
        };
        TOperacoesMovimento motor(dm, amb);
        TNovoMovimento novo;
        novo.Contribuinte = 1;
        novo.PeriodoFiscal = id.DataIniPeriodo.toString(s("MMyyyy"));
        novo.Obrigatoriedade = id.Obrigatoriedade;
        novo.PerfilOriginal = s("f");
        const int m = motor.criarMovimento(novo);
        ASSERT_GT(m, 0) << avisos.join(s(" / ")).toStdString();
        ASSERT_TRUE(motor.AbrirMovimento(m)) << avisos.join(s(" / ")).toStdString();
        ASSERT_EQ(dm.MovimentoAberto(), m);

        // Counts the rows of the period in every table of the layout. Asking the layout for the
        // tables means that a table nobody thought of is compared too.
        const auto contagem = [&] {
            QMap<QString, int> out;
            TTabelas &tabelas = contexto().Tabelas();
            for (int i = 0; i < tabelas.Count(); ++i) {
                const QString nome = tabelas.getItem(i)->NomeCompleto();
                out[nome] = linhas(base->banco(), s("select count(*) from %1 where T000_MOVIMENTO = %2").arg(nome).arg(m)).value(0).toInt();
            }
            return out;
        };
        // A new period is not empty: creating it already writes rows. They have to be known in
        // order to tell which ones the file has added.
        const QMap<QString, int> antes = contagem();

        TAdicaoDocumentos adicao(dm);
        adicao.PastaTemporaria = raiz + s("/temp_adicao");
        TOpcoesAdicao o;
        o.Menu = modo_adicao::ArquivoTexto;
        o.Arquivo = arquivo;
        o.PastaRegras = base->pastaRegras();
        o.Obrigatoriedade = id.Obrigatoriedade;
        const TResultadoAdicao r = adicao.ValidaEAdiciona(o);
        QStringList criticasDaAdicao;
        for (const TCriticaAdicao &c : r.Criticas)
            criticasDaAdicao << s("%1 %2 %3: %4").arg(c.linha).arg(c.registro, c.campo, c.mensagem);
        EXPECT_TRUE(r.Erro.isEmpty()) << r.Erro.toStdString();
        EXPECT_TRUE(criticasDaAdicao.isEmpty()) << criticasDaAdicao.join(s("\n")).toStdString();
        ASSERT_TRUE(r.Adicionado);
        const QMap<QString, int> depois = contagem();

        // A line makes a row where its record is the first its table stores; the others fill that
        // row (0005, 0030 and G020 the identification's, 0175 its participant's).
        QMap<QString, int> doArquivo;
        QStringList foraDaAdicao;
        const QMap<QString, int> registros = linhasPorRegistro(arquivo);
        for (auto it = registros.begin(); it != registros.end(); ++it) {
            // Several records can share a table, and only the first of them stands for a row. The
            // others fill columns of that row and would be counted twice if they were not passed
            // over.
            const TTabela *t = contexto().Tabelas().getTabelaByIdReg(it.key());
            if (!t || !t->getRegistro(0) || t->getRegistro(0)->Id() != it.key())
                continue;
            // Records of the blocks C, G and H are not taken over in this mode. They are collected
            // separately, so that a file containing them fails with a clear statement and not with
            // a wrong count.
            if (QStringLiteral("CGH").contains(it.key().front()))
                foraDaAdicao << it.key();
            else
                doArquivo[t->NomeCompleto()] += it.value();
        }
        EXPECT_TRUE(foraDaAdicao.isEmpty()) << "rows in blocks the text file mode does not add: " << foraDaAdicao.join(s(", ")).toStdString();
        // The identification of block 0 (the taxpayer's data, its benefits and accountant) is the
        // period's own registration, which an add leaves as it is; the layout does not tell it from
        // the registries, which are added. These are the records the identification holds.
        const QStringList identificacao{s("0000"), s("0002"), s("0005"), s("0007"), s("0020"), s("0025"),
                                        s("0030"), s("0035"), s("0040"), s("0045"), s("0100")};
        QStringList daIdentificacao;
        for (const QString &idReg : identificacao)
            if (const TTabela *t = contexto().Tabelas().getTabelaByIdReg(idReg))
                daIdentificacao << t->NomeCompleto();
        QStringList esperadas, vistas;
        for (auto it = depois.begin(); it != depois.end(); ++it) {
            const QString &t = it.key();
            // Normally the rows of the file are added to those of the period. For the
            // identification the period's own stay as they are, and a table with one row per
            // period has no more than the file or the period gives it, as the row is rewritten and
            // not added.
            const int periodo = antes.value(t);
            int esperada = periodo + doArquivo.value(t);
            if (daIdentificacao.contains(t))
                esperada = periodo;
            // The period's one row of such a table is the one the file's record rewrites.
            else if (tabelasUmaLinhaPorPeriodo().contains(t))
                esperada = std::max(periodo, doArquivo.value(t));
            // Tables without rows on either side are left out, so that a failure shows a short
            // list. A table with unexpected rows still appears, with 0 as its expected number.
            if (esperada || it.value()) {
                esperadas << s("%1:%2").arg(t).arg(esperada);
                vistas << s("%1:%2").arg(t).arg(it.value());
            }
        }
        EXPECT_EQ(vistas, esperadas);
        // The file's apuração is in the period's own rows: its carried credit, and its values per
        // CFOP under the period's apuração period.
        EXPECT_EQ(linhas(base->banco(), s("select T388_VL_07 from T388_ICMSAPURACAO where T000_MOVIMENTO = %1").arg(m)),
                  QStringList{s("150.75")});
        // The rows must hang on the apuração of 1 to 31 March. If the file had brought a second
        // one along, the values would be found under other dates or twice, and the number would
        // not agree with the E310 records.
        EXPECT_EQ(linhas(base->banco(), s("select count(*) from T384_ICMSVALORCFOP v join T382_ICMSPERIODOAPURACAO p on "
                                           "p.T000_MOVIMENTO = v.T000_MOVIMENTO and p.T001_SEQUENCIAL = v.T001_SEQUENCIAL where "
                                           "p.T000_MOVIMENTO = %1 and p.T382_DT_INI = '2005-03-01' and p.T382_DT_FIN = '2005-03-31'")
                                            .arg(m)),
                  QStringList{QString::number(registros.value(s("E310")))});
    }

    //! The whole record file equals, byte for byte, its reference in testdata/golden/maintenance
    //! (TAVIR_GRAVA_REFERENCIAS=1 writes it anew).
    static void confereArquivo(const QString &arquivo, const QString &nome)
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Read as a whole, unlike in confereBloco0, so the order of the records and the totals at
        // the end of the file are compared as well.
        const QByteArray conteudo = f.readAll();
        const QString referencia = testData(s("golden/maintenance/") + nome);
        if (qEnvironmentVariableIsSet("TAVIR_GRAVA_REFERENCIAS")) {
            QDir().mkpath(QFileInfo(referencia).absolutePath());
            QFile r(referencia);
            ASSERT_TRUE(r.open(QIODevice::WriteOnly | QIODevice::Truncate));
            r.write(conteudo);
            return;
        }
        QFile r(referencia);
        ASSERT_TRUE(r.open(QIODevice::ReadOnly)) << "reference missing: " << referencia.toStdString();
        EXPECT_EQ(QString::fromLatin1(conteudo), QString::fromLatin1(r.readAll())) << "exported: " << arquivo.toStdString();
    }
};

// The complete way of a period: migrated, exported, validated, compared with its reference and
// finally added to a database that has never seen the older data.
TEST_F(MigracaoZETDePonta, PeriodoCompletoSemCriticasIgualAReferencia)
{
    escrevePastaCompleta();
    QString arquivo;
    migraEValida(s("migracao_periodo_completo.txt"), QLatin1Char('D'), s("200503"), &arquivo);
    // A failed assertion in the helper ends only the helper. Without this check the test would go
    // on with a file that may not exist.
    if (HasFatalFailure())
        return;
    adicionaNumaBaseNova(arquivo);
}

TEST_F(MigracaoZETDePonta, InventarioSemCriticasIgualAReferencia)
{
    escrevePastaDoInventario();
    escolha = TEscolhaMigracao::Sim;
    QString arquivo;
    // The period is that of the inventory, December 2004, and not March 2005, the folder from
    // which it was read.
    migraEValida(s("migracao_inventario.txt"), QLatin1Char('P'), s("200412"), &arquivo);
    if (HasFatalFailure())
        return;
    // An inventory-only file (content 21) is no whole period: the whole-file import refuses it.
    const auto base = baseNova();
    TOpcoesImportacaoArquivo o;
    o.Arquivo = arquivo;
    o.PastaRegras = base->pastaRegras();
    const TResultadoImportacaoArquivo r = TImportacaoArquivo(base->dm()).Executa(o);
    // The refusal must come with a reason, and nothing may be imported. The file itself is
    // correct, as the validation before has shown; only its content is not that of a whole period.
    EXPECT_FALSE(r.Importado);
    EXPECT_EQ(r.Erro, s("Erro na abertura do arquivo.\r\nMensagem: Conteúdo desconhecido. Verifique arquivo informado."));
}

} // namespace
} // namespace tavir::test
