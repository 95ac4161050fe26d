// Rows per second imported through the generic block importer (documents of the test layout's
// table T301_DOCNF: the record's fields bound to the table's prepared statement, the row key
// reserved in blocks from the key counters, the stored key read back for the children, the
// statements counted by the import transaction control), against the same inserts written
// directly against the engine's interfaces with keys from a plain counter. Both commit every
// 15000 rows, each in a database file of its own. Prints the rates and their ratio at the end.

#include "bench/comum/insert_api.h"
#include "bench/comum/relatorio_taxas.h"
#include "database/database_schema.h"
#include "database/layout_tables.h"
#include "database/tabela_auto_incremento.h"
#include "import/controle_transacao.h"
#include "import/importa_bloco_generico.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/sql_connection.h"
#include "platform/firebird/fb_environment.h"
#include "platform/firebird/fb_statement.h"
#include "rules/interface_registro.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tavir;
using tavir::bench::ColunaApi;

namespace {

constexpr int kMovimento = 1;
constexpr int kMovimentoApi = 1;

// The document's fields as a record line gives them; NUM_DOC changes with every row.
const std::vector<std::pair<const char *, const char *>> kCampos = {
    {"IND_OPER", "0"},     {"IND_EMIT", "1"},          {"COD_PART", "PART0001"},  {"COD_MOD", "01"},
    {"COD_SIT", "00"},     {"SER", "1"},               {"DT_EMIS", "02032024"},   {"DT_DOC", "05032024"},
    {"IND_PGTO", "0"},     {"VL_DOC", "1234,56"},      {"VL_DESC", "0,00"},       {"VL_MERC", "1234,56"},
    {"VL_BC_ICMS", "1234,56"}, {"VL_ICMS", "222,22"},  {"COD_NAT", "5102"},
};

struct Ambiente
{
    QTemporaryDir dir;
    TContextoZET contexto;
    // One database file each, so that neither runs on the other's rows.
    FbConnectParams params;
    FbConnectParams paramsApi;

    Ambiente()
    {
        const QByteArray path = QFile::encodeName(dir.path());
        setenv("TMPDIR", path.constData(), 1);
        setenv("TAVIR_HOME", path.constData(), 1);
        if (!contexto.carregarContextoTxt(QStringLiteral(TAVIR_CONTEXTO_RGV_PLANO))) {
            std::fprintf(stderr, "contexto.rgv do leiaute de teste não carregou\n");
            std::exit(1);
        }
        params.database = dir.path() + QStringLiteral("/bench_import.fdb");
        params.userName = QStringLiteral("SYSDBA");
        DatabaseSchema::createEmptyDatabase(params.database, layoutTables(contexto.Tabelas()));
        paramsApi = params;
        paramsApi.database = dir.path() + QStringLiteral("/bench_api.fdb");
        DatabaseSchema::createEmptyDatabase(paramsApi.database, layoutTables(contexto.Tabelas()));
        // The text of the document's insert, as the importer builds it, for the bare API.
        TInterfaceRegistro linha(&contexto);
        linha.setIdRegistro(QStringLiteral("C020"));
        TImportaBlocoGenerico importador;
        importador.PreparaTabelasImportacao(linha);
        insert = importador.Entrada(*contexto.Tabelas().getTabelaByName(QStringLiteral("DOCNF"))).Sql();
    }

    QString insert;
};

Ambiente &ambiente()
{
    static Ambiente a;
    return a;
}

void BM_ImportaMotor(benchmark::State &state)
{
    Ambiente &a = ambiente();
    TSQLConnection conexao;
    conexao.Params = a.params;
    conexao.Open();
    TTabelaAutoIncremento gerador;
    gerador.setConexao(&conexao.attachment());
    TInterfaceRegistro linha(&a.contexto);
    linha.setIdRegistro(QStringLiteral("C020"));
    for (const auto &[nome, valor] : kCampos)
        linha.FieldByName(QString::fromLatin1(nome))->setAsString(QString::fromLatin1(valor));
    TCampoZET *numDoc = linha.FieldByName(QStringLiteral("NUM_DOC"));
    {
        TControleTransacao transacao(conexao);
        TImportaBlocoGenerico importador;
        importador.setConexao(&conexao);
        importador.setGeradorChaves(&gerador);
        importador.setMovimento(kMovimento);
        importador.PreparaTabelasImportacao(linha);
        transacao.startTransaction();
        // Google Benchmark runs the loop several times: the documents go on numbering.
        static qint64 n = 0;
        for (auto _ : state) {
            numDoc->setAsInteger(++n);
            transacao.executeTransaction();
            importador.ProcessaRegistro(linha);
        }
        transacao.commitTransaction();
        importador.EncerraChaves();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_InsertApi(benchmark::State &state)
{
    Ambiente &a = ambiente();
    ColunaApi *seq = nullptr;
    ColunaApi *num = nullptr;
    // Google Benchmark runs the loop several times: the rows go on numbering.
    static qint64 n = 0;
    bench::executaInsertApi(
        state, a.paramsApi.database, a.insert, TControleTransacao::kLimiteComandos + 1,
        [&](std::vector<ColunaApi> &colunas) {
            for (ColunaApi &c : colunas) {
                if (c.nome == QLatin1String("T001_SEQUENCIAL"))
                    seq = &c;
                if (c.nome == QLatin1String("T301_NUM_DOC"))
                    num = &c;
                if (c.nome == QLatin1String("T000_MOVIMENTO"))
                    c.defineInteiro(kMovimentoApi);
                for (const auto &[campo, valor] : kCampos)
                    if (c.nome == QStringLiteral("T301_") + QLatin1String(campo))
                        c.defineTexto(QString::fromLatin1(valor));
            }
        },
        [&](std::vector<ColunaApi> &) {
            ++n;
            seq->defineInteiro(n);
            num->defineInteiro(n);
        });
}

BENCHMARK(BM_InsertApi)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ImportaMotor)->MinTime(3.0)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ambiente();
    bench::TRelatorioTaxas relatorio;
    benchmark::RunSpecifiedBenchmarks(&relatorio);
    const double motor = relatorio.taxa("BM_ImportaMotor");
    const double api = relatorio.taxa("BM_InsertApi");
    if (motor > 0 && api > 0)
        std::printf("\nImportação de T301_DOCNF: motor %.0f linhas/s, API direta %.0f linhas/s, razão motor/API = %.3f\n", motor,
                    api, motor / api);
    benchmark::Shutdown();
    return 0;
}
