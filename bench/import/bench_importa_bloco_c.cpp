// Rows per second that the block C importer writes from record lines (notes C020 with ten items
// C300 each, every item with its complements C305 and C310 filled into the waiting row and
// written when the next item or note arrives, document headers counted by the import
// transaction control), against the same item rows inserted directly through the engine's
// interfaces with keys from a plain counter. Each writes into a database file of its own and
// commits every 15000 documents or rows. Prints both rates and their ratio at the end.

#include "bench/comum/insert_api.h"
#include "bench/comum/relatorio_taxas.h"
#include "database/database_schema.h"
#include "database/datamodules/datasets_leiaute.h"
#include "database/layout_tables.h"
#include "database/tabela_auto_incremento.h"
#include "import/controle_transacao.h"
#include "import/importa_bloco_c.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/sql_connection.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_environment.h"
#include "platform/firebird/fb_statement.h"
#include "rules/interface_registro.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace tavir;
using tavir::bench::ColunaApi;

namespace {

constexpr int kMovimento = 1;
// Also sets the amounts counted per pass of the timed loop: with 10 items a note gives 1 + 10 = 11
// rows and 1 + 3 * 10 = 31 record lines.
constexpr int kItensPorNota = 10;
// The item number is a small integer: the bare inserts spread their items over notes stored first.
constexpr int kItensPorNotaApi = 30000;
// Together with kItensPorNotaApi this bounds the bare run: 1000 * 30000 = 30,000,000 item rows
// find a stored note, and the next row would ask for note 1001.
constexpr int kNotasApi = 1000;

using Campos = std::vector<std::pair<const char *, const char *>>;

// Values are text as a record line carries them: dates as day, month, year without separators,
// decimals with a comma. NUM_DOC is left out because the timed loop sets it for every note.
const Campos kNota = {{"IND_OPER", "0"}, {"IND_EMIT", "1"},      {"COD_PART", "PART0001"}, {"COD_MOD", "01"},
                      {"COD_SIT", "00"}, {"SER", "1"},           {"DT_DOC", "05032024"},   {"VL_DOC", "1234,56"},
                      {"VL_MERC", "1234,56"}, {"VL_BC_ICMS", "1234,56"}, {"VL_ICMS", "222,22"}};
// Feeds both benchmarks, so a field added here changes both sides. NUM_ITEM is left out because
// each side numbers its own items.
const Campos kItem = {{"COD_ITEM", "PROD0001"}, {"UNID", "UN"},         {"VL_UNIT", "12,345"}, {"QTD", "10,000"},
                      {"VL_ITEM", "123,45"},    {"CST", "000"},         {"CFOP", "1102"},      {"VL_BC_ICMS_I", "123,45"},
                      {"ALIQ_ICMS", "18,00"},   {"VL_ICMS_I", "22,22"}};
const Campos kC305 = {{"DESCR_COMPL", "Complemento do item"}};
const Campos kC310 = {{"VL_BC_ISS_I", "10,00"}, {"ALIQ_ISS", "5,00"}, {"VL_ISS_I", "0,50"}};

struct Ambiente
{
    QTemporaryDir dir;
    TContextoZET contexto;
    FbConnectParams params;
    FbConnectParams paramsApi;
    QString insertItem;

    Ambiente()
    {
        const QByteArray path = QFile::encodeName(dir.path());
        setenv("TMPDIR", path.constData(), 1);
        setenv("TAVIR_HOME", path.constData(), 1);
        if (!contexto.carregarContextoTxt(QStringLiteral(TAVIR_CONTEXTO_RGV_PLANO))) {
            std::fprintf(stderr, "contexto.rgv do leiaute de teste não carregou\n");
            std::exit(1);
        }
        // Has to come before the calls to layoutTables, which read the same tables to create both
        // databases.
        leiaute::completaCamposControle(contexto.Tabelas());
        params.database = dir.path() + QStringLiteral("/bench_bloco_c.fdb");
        params.userName = QStringLiteral("SYSDBA");
        DatabaseSchema::createEmptyDatabase(params.database, layoutTables(contexto.Tabelas()));
        // Copied after the user name is set, so that only the database path differs between the
        // two sides.
        paramsApi = params;
        paramsApi.database = dir.path() + QStringLiteral("/bench_bloco_c_api.fdb");
        DatabaseSchema::createEmptyDatabase(paramsApi.database, layoutTables(contexto.Tabelas()));
        {
            // The notes the bare items belong to, kItensPorNotaApi items each.
            FbAttachment att;
            // The notes get the keys 1 to kNotasApi, the same numbers that BM_InsertItensApi
            // computes for T001_SEQUENCIAL. One block run by the engine stores them all, and the
            // attachment lives only in this scope.
            att.attach(paramsApi);
            att.executeImmediate(QStringLiteral(
                "execute block as declare n integer = 1; begin while (n <= %1) do begin "
                "insert into T301_DOCNF (T001_SEQUENCIAL, T000_MOVIMENTO, T301_IND_OPER, T301_IND_EMIT, T301_COD_PART, "
                "T301_COD_MOD, T301_COD_SIT, T301_SER, T301_NUM_DOC, T301_DT_DOC) values (:n, 1, '0', '1', 'PART0001', "
                "'01', '00', '1', :n, '2024-03-05'); n = n + 1; end end")
                                     .arg(kNotasApi));
        }
        // The importer is prepared here without a connection, since only the text of its item
        // insert is wanted. Taking the text from it keeps the bare insert on the importer's own
        // column list when the layout changes.
        TInterfaceRegistro linha(&contexto);
        linha.setIdRegistro(QStringLiteral("C001"));
        TImportaBlocoC importador;
        importador.PreparaTabelasImportacao(linha);
        insertItem = importador.Entrada(*contexto.Tabelas().getTabelaByName(QStringLiteral("DOCNFITEM"))).Sql();
    }
};

Ambiente &ambiente()
{
    // Built at the first call and shared by both benchmarks. main makes that call before running
    // them, so that creating the databases stays out of the measured time.
    static Ambiente a;
    return a;
}

// The parsed lines of one note, held as a reading workflow holds them: one line per record id,
// its values written once.
struct Linhas
{
    explicit Linhas(TContextoZET &contexto)
    {
        // The record id is set before the values, because FieldByName looks the names up in the
        // line's current record. A null list leaves the line with its id alone, as for C001 and
        // C990.
        auto cria = [&](const char *id, const Campos *campos) {
            auto l = std::make_unique<TInterfaceRegistro>(&contexto);
            l->setIdRegistro(QString::fromLatin1(id));
            if (campos)
                for (const auto &[nome, valor] : *campos)
                    l->FieldByName(QString::fromLatin1(nome))->setAsString(QString::fromLatin1(valor));
            return l;
        };
        nota = cria("C020", &kNota);
        item = cria("C300", &kItem);
        c305 = cria("C305", &kC305);
        c310 = cria("C310", &kC310);
        abertura = cria("C001", nullptr);
        fim = cria("C990", nullptr);
        // Kept so that the timed loop changes the numbers without a search by name. Both pointers
        // lead into lines owned by this object and must not be used after it is gone.
        numDoc = nota->FieldByName(QStringLiteral("NUM_DOC"));
        numItem = item->FieldByName(QStringLiteral("NUM_ITEM"));
    }
    std::unique_ptr<TInterfaceRegistro> nota, item, c305, c310, abertura, fim;
    TCampoZET *numDoc = nullptr;
    TCampoZET *numItem = nullptr;
};

void BM_ImportaBlocoC(benchmark::State &state)
{
    Ambiente &a = ambiente();
    // The connection is opened before its attachment goes to the key generator, and it is declared
    // first so that it outlives the generator, the transaction control and the importer.
    TSQLConnection conexao;
    conexao.Params = a.params;
    conexao.Open();
    TTabelaAutoIncremento gerador;
    gerador.setConexao(&conexao.attachment());
    Linhas linhas(a.contexto);
    qint64 linhasLidas = 0;
    {
        TControleTransacao transacao(conexao);
        TImportaBlocoC importador;
        importador.setConexao(&conexao);
        importador.setGeradorChaves(&gerador);
        importador.setMovimento(kMovimento);
        // This function starts and commits nothing itself: the importer receives the transaction
        // control and works with it while it handles the lines.
        importador.setControleTransacao(&transacao);
        importador.TrataRegBlocoC(*linhas.abertura);
        // Static because the library calls this function again with larger iteration counts on the
        // same database; restarting at 1 would repeat document numbers already stored.
        static qint64 n = 0;
        for (auto _ : state) {
            linhas.numDoc->setAsInteger(++n);
            importador.TrataRegBlocoC(*linhas.nota);
            // The order matters: C305 and C310 carry no item number here, so they must follow the
            // C300 they complete.
            for (int i = 1; i <= kItensPorNota; ++i) {
                linhas.numItem->setAsInteger(i);
                importador.TrataRegBlocoC(*linhas.item);
                importador.TrataRegBlocoC(*linhas.c305);
                importador.TrataRegBlocoC(*linhas.c310);
            }
            linhasLidas += 1 + 3 * kItensPorNota;
        }
        // The closing line and the release of the keys come after the loop, where the timer has
        // already stopped.
        importador.TrataRegBlocoC(*linhas.fim);
        importador.EncerraChaves();
    }
    // A note and its items: the rows written.
    state.SetItemsProcessed(state.iterations() * (1 + kItensPorNota));
    // kIsRate divides the count by the elapsed time. For 100 notes the counter holds 3100 lines,
    // while the items processed are 1100 rows.
    state.counters["linhas_por_segundo"] = benchmark::Counter(double(linhasLidas), benchmark::Counter::kIsRate);
}

void BM_InsertItensApi(benchmark::State &state)
{
    Ambiente &a = ambiente();
    ColunaApi *incremento = nullptr;
    ColunaApi *num = nullptr;
    ColunaApi *nota = nullptr;
    static qint64 seq = 0;
    // The first callback runs over the columns to set the fixed values and to keep pointers to the
    // three that vary; the second changes only those for each row. The pointers lead into the
    // vector's elements, so the insert must have these columns and the vector must not be resized
    // in between.
    bench::executaInsertApi(
        state, a.paramsApi.database, a.insertItem, TControleTransacao::kLimiteComandos + 1,
        [&](std::vector<ColunaApi> &colunas) {
            // The complements are columns of the item's own row, so the three lists become one set
            // of values.
            Campos valores = kItem;
            valores.insert(valores.end(), kC305.begin(), kC305.end());
            valores.insert(valores.end(), kC310.begin(), kC310.end());
            for (ColunaApi &c : colunas) {
                if (c.nome == QLatin1String("T002_1_INCREMENTO"))
                    incremento = &c;
                if (c.nome == QLatin1String("T309_NUM_ITEM"))
                    num = &c;
                if (c.nome == QLatin1String("T001_SEQUENCIAL"))
                    nota = &c;
                // The note key gets 1 only as a starting value; the row callback overwrites it.
                if (c.nome == QLatin1String("T000_MOVIMENTO") || c.nome == QLatin1String("T001_SEQUENCIAL"))
                    c.defineInteiro(1);
                for (const auto &[campo, valor] : valores)
                    if (c.nome == QStringLiteral("T309_") + QLatin1String(campo))
                        c.defineTexto(QString::fromLatin1(valor));
            }
        },
        [&](std::vector<ColunaApi> &) {
            ++seq;
            incremento->defineInteiro(seq);
            // Subtracting 1 first makes both numbers start at 1: row 30000 gives note 1, item
            // 30000, and row 30001 gives note 2, item 1.
            nota->defineInteiro((seq - 1) / kItensPorNotaApi + 1);
            num->defineInteiro((seq - 1) % kItensPorNotaApi + 1);
        });
}

// Real time makes the rates count the waits for the database, which processor time would leave
// out.
BENCHMARK(BM_InsertItensApi)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ImportaBlocoC)->MinTime(3.0)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ambiente();
    bench::TRelatorioTaxas relatorio;
    benchmark::RunSpecifiedBenchmarks(&relatorio);
    const double bloco = relatorio.taxa("BM_ImportaBlocoC");
    const double api = relatorio.taxa("BM_InsertItensApi");
    // Without both rates, as when a filter leaves one benchmark out, there is no ratio to print,
    // and the test also keeps the divisor above zero. Rates of 50000 and 100000 would print 0.500.
    if (bloco > 0 && api > 0)
        std::printf("\nImportação do bloco C: importador %.0f linhas/s, API direta %.0f linhas/s, razão importador/API = %.3f\n",
                    bloco, api, bloco / api);
    benchmark::Shutdown();
    return 0;
}
