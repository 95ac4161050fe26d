// Carries 100,000 items and 20,000 participants of one period into an empty period, and inserts
// the same rows through the bare engine API: rows per second of each and their ratio.

#include "bench/comum/insert_api.h"
#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "platform/firebird/fb_attachment.h"
#include "forms/framework/frm_processa_backup.h"
#include "periods/ui/frm_atualizar_movimento.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace tavir {
namespace {

constexpr int kItens = 100000;
constexpr int kParticipantes = 20000;
// Three periods in the same tables: rows are carried from 1 to 2, and the bare inserts go into 3,
// so neither measurement meets the keys of the other.
constexpr int kOrigem = 1, kDestino = 2, kDestinoApi = 3;

// Global because the benchmark functions receive nothing but their state. main fills it before
// they run and empties it before returning.
std::unique_ptr<fixture::TAmbienteImportacao> g_amb;
// Seconds left by the benchmarks for main, which works out the final ratio after all of them have
// run.
double g_segundosAtualizacao = 0, g_segundosApiItens = 0, g_segundosApiParticipantes = 0;

// Runs one statement in a transaction of its own and commits at once, so the row is there for the
// statements that follow.
void executa(FbAttachment &a, const QString &sql)
{
    FbTransaction tr(a, FbTransaction::Scope::Autonomous);
    FbStatement(tr, sql).execute(tr);
    tr.commit();
}

// The taxpayer, the two periods with their identification, and the source's rows.
void prepara()
{
    FbAttachment a;
    FbConnectParams p;
    p.database = g_amb->banco();
    p.userName = QStringLiteral("SYSDBA");
    a.attach(p);
    executa(a, QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, CNPJ, IE, UF) values (1, 'Atacado Sol', '11222333000181', "
                              "'123456789', 'DV')"));
    // Only the source and the destination get a period and an identification; period 3 appears
    // just as a number in the rows of the bare inserts.
    for (const auto &[m, periodo, inicio] : {std::tuple{kOrigem, "022024", "2024-02-01"}, std::tuple{kDestino, "032024", "2024-03-01"}}) {
        executa(a, QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS, MOVIMENTO_BLOQUEADO, PERIODO_FISCAL, OBRIGATORIEDADE) "
                                  "values (%1, 1, 'F', 'N', '%2', 'D')")
                           .arg(m)
                           .arg(QLatin1String(periodo)));
        executa(a, QStringLiteral("insert into T101_IDENTIFICACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T101_IE, T101_DT_INI) values (%1, 1, "
                                  "'123456789', '%2')")
                           .arg(m)
                           .arg(QLatin1String(inicio)));
    }
    // All 120,000 source rows go in under one transaction. They must be committed before this
    // function ends, because the form reads them later.
    FbTransaction tr(a, FbTransaction::Scope::Autonomous);
    FbStatement item(tr, QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM, "
                                        "T112_COD_GEN, T112_DT_INI, T112_DT_FIN) values (:M, :S, :C, :D, 22, '2024-02-01', '2024-02-29')"));
    for (int i = 1; i <= kItens; ++i) {
        item.setParameter(QStringLiteral("M"), FbValue(kOrigem));
        item.setParameter(QStringLiteral("S"), FbValue(i));
        // Padded to seven digits, as in IT0000001. The bare inserts build the same codes, so both
        // sides write text of the same length.
        item.setParameter(QStringLiteral("C"), FbValue(QStringLiteral("IT%1").arg(i, 7, 10, QLatin1Char('0'))));
        item.setParameter(QStringLiteral("D"), FbValue(QStringLiteral("Produto de teste número %1").arg(i)));
        item.execute(tr);
    }
    FbStatement part(tr, QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ, "
                                        "T110_IE, T110_UF, T110_COD_MUN, T110_END, T110_NUM, T110_BAIRRO) values (:M, :S, :C, :N, :J, :I, 'DV', "
                                        "2611606, 'Rua da Aurora', '100', 'Boa Vista')"));
    for (int i = 1; i <= kParticipantes; ++i) {
        part.setParameter(QStringLiteral("M"), FbValue(kOrigem));
        part.setParameter(QStringLiteral("S"), FbValue(i));
        part.setParameter(QStringLiteral("C"), FbValue(QString::number(i)));
        part.setParameter(QStringLiteral("N"), FbValue(QStringLiteral("Participante %1 Ltda").arg(i)));
        // Adding i to these bases keeps 14 digits here and 9 in the registration below, with no
        // two participants alike.
        part.setParameter(QStringLiteral("J"), FbValue(QStringLiteral("%1").arg(10000000000000LL + i)));
        part.setParameter(QStringLiteral("I"), FbValue(QStringLiteral("%1").arg(100000000 + i)));
        part.execute(tr);
    }
    tr.commit();
    // Makes the empty period the current one. The form is given only the data module, so this has
    // to be set before the first benchmark creates it.
    g_amb->dm().ContextoAplicacao()->DadosMovimento().Movimento = kDestino;
}

void BM_AtualizarTabelas(benchmark::State &state)
{
    for (auto _ : state) {
        // The list of source periods is prepared before the form is built, and both stay outside
        // the inner timer, which covers only the carrying of the rows.
        TfrmAtualizarMovimento::preparaListaOrigem(g_amb->dm());
        TfrmAtualizarMovimento form(g_amb->dm());
        QElapsedTimer t;
        t.start();
        form.atualizaTabelas(true, true, false, false);
        g_segundosAtualizacao = double(t.nsecsElapsed()) / 1e9;
        const TResumoAtualizacao &r = form.Resumo();
        // A run that copied fewer rows would look faster than it is, so the benchmark is marked as
        // failed instead.
        if (r.itensInseridos != kItens || r.participantesInseridos != kParticipantes)
            state.SkipWithError("the carry-over did not copy every row");
    }
    // Uses the inner time rather than the benchmark's own, which also includes building the form.
    state.counters["linhas/s"] = double(kItens + kParticipantes) / g_segundosAtualizacao;
}

void BM_InsercoesDiretasItens(benchmark::State &state)
{
    QElapsedTimer t;
    // Started before the helper is called, so the time covers all that the helper does, not just
    // the rows.
    t.start();
    // Set by the first callback and used by the second. They point into the helper's vector of
    // columns, which must not be resized between the two calls.
    bench::ColunaApi *seq = nullptr, *codigo = nullptr, *descricao = nullptr;
    int n = 0;
    bench::executaInsertApi(
        state, g_amb->banco(),
        QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM, T112_COD_GEN, T112_DT_INI, "
                       "T112_DT_FIN) values (:T000_MOVIMENTO, :T001_SEQUENCIAL, :T112_COD_ITEM, :T112_DESCR_ITEM, :T112_COD_GEN, :T112_DT_INI, "
                       ":T112_DT_FIN)"),
        kItens + 1,
        [&](std::vector<bench::ColunaApi> &colunas) {
            // Values equal in all the rows are set once here and stay in place; the columns that
            // change are only remembered. Matching goes by parameter name, so a name changed in
            // the SQL must change here as well, or its pointer stays null and the row callback
            // fails.
            for (bench::ColunaApi &c : colunas) {
                if (c.nome == QLatin1String("T000_MOVIMENTO"))
                    c.defineInteiro(kDestinoApi);
                else if (c.nome == QLatin1String("T001_SEQUENCIAL"))
                    seq = &c;
                else if (c.nome == QLatin1String("T112_COD_ITEM"))
                    codigo = &c;
                else if (c.nome == QLatin1String("T112_DESCR_ITEM"))
                    descricao = &c;
                else if (c.nome == QLatin1String("T112_COD_GEN"))
                    c.defineTexto(QStringLiteral("22"));
                else if (c.nome == QLatin1String("T112_DT_INI"))
                    c.defineTexto(QStringLiteral("01032024"));
                else if (c.nome == QLatin1String("T112_DT_FIN"))
                    c.defineTexto(QStringLiteral("31032024"));
            }
        },
        [&](std::vector<bench::ColunaApi> &) {
            // Raised before use, so rows are numbered from 1, as in the source period.
            ++n;
            seq->defineInteiro(n);
            codigo->defineTexto(QStringLiteral("IT%1").arg(n, 7, 10, QLatin1Char('0')));
            descricao->defineTexto(QStringLiteral("Produto de teste número %1").arg(n));
        });
    // Stored after the helper returns. main adds it to the participants' time.
    g_segundosApiItens = double(t.nsecsElapsed()) / 1e9;
}

void BM_InsercoesDiretasParticipantes(benchmark::State &state)
{
    QElapsedTimer t;
    t.start();
    // Five columns change from row to row here, against three for the items; the other six are set
    // once by the first callback.
    bench::ColunaApi *seq = nullptr, *codigo = nullptr, *nome = nullptr, *cnpj = nullptr, *ie = nullptr;
    int n = 0;
    bench::executaInsertApi(
        state, g_amb->banco(),
        QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ, T110_IE, T110_UF, "
                       "T110_COD_MUN, T110_END, T110_NUM, T110_BAIRRO) values (:T000_MOVIMENTO, :T001_SEQUENCIAL, :T110_COD_PART, :T110_NOME, "
                       ":T110_CNPJ, :T110_IE, :T110_UF, :T110_COD_MUN, :T110_END, :T110_NUM, :T110_BAIRRO)"),
        kParticipantes + 1,
        [&](std::vector<bench::ColunaApi> &colunas) {
            for (bench::ColunaApi &c : colunas) {
                if (c.nome == QLatin1String("T000_MOVIMENTO"))
                    c.defineInteiro(kDestinoApi);
                else if (c.nome == QLatin1String("T001_SEQUENCIAL"))
                    seq = &c;
                else if (c.nome == QLatin1String("T110_COD_PART"))
                    codigo = &c;
                else if (c.nome == QLatin1String("T110_NOME"))
                    nome = &c;
                else if (c.nome == QLatin1String("T110_CNPJ"))
                    cnpj = &c;
                else if (c.nome == QLatin1String("T110_IE"))
                    ie = &c;
                else if (c.nome == QLatin1String("T110_UF"))
                    c.defineTexto(QStringLiteral("DV"));
                else if (c.nome == QLatin1String("T110_COD_MUN"))
                    c.defineTexto(QStringLiteral("2611606"));
                else if (c.nome == QLatin1String("T110_END"))
                    c.defineTexto(QStringLiteral("Rua da Aurora"));
                else if (c.nome == QLatin1String("T110_NUM"))
                    c.defineTexto(QStringLiteral("100"));
                else if (c.nome == QLatin1String("T110_BAIRRO"))
                    c.defineTexto(QStringLiteral("Boa Vista"));
            }
        },
        [&](std::vector<bench::ColunaApi> &) {
            // The same formulas as the source rows, so both paths write equal participants under
            // different periods.
            ++n;
            seq->defineInteiro(n);
            codigo->defineTexto(QString::number(n));
            nome->defineTexto(QStringLiteral("Participante %1 Ltda").arg(n));
            cnpj->defineTexto(QString::number(10000000000000LL + n));
            ie->defineTexto(QString::number(100000000 + n));
        });
    g_segundosApiParticipantes = double(t.nsecsElapsed()) / 1e9;
}

// One iteration only: the destination is empty just once, and a second pass would not insert every
// row again. Wall-clock time is used because processor time leaves out waits on the disk.
BENCHMARK(BM_AtualizarTabelas)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// The iteration count is fixed at the number of rows, so the library neither chooses its own nor
// calls the function again to calibrate it.
BENCHMARK(BM_InsercoesDiretasItens)->Iterations(kItens)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_InsercoesDiretasParticipantes)->Iterations(kParticipantes)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace tavir

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when it is constructed. The
    // offscreen one lets the forms be created on a machine with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared before the environment is created and removed when main returns, so the folder
    // outlasts the database kept in it.
    QTemporaryDir raiz;
    try {
        tavir::g_amb = std::make_unique<tavir::fixture::TAmbienteImportacao>(raiz.path(), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
        tavir::prepara();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // Replaces the modal display of the progress form with a function that returns at once; a real
    // modal window would wait for a user who is not there.
    tavir::TfrmProcessaBackup::ExibeModal() = [](tavir::TfrmProcessaBackup &) {};
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double linhas = tavir::kItens + tavir::kParticipantes;
    const double taxa = linhas / tavir::g_segundosAtualizacao;
    // The two bare times are added, since together they write the same 120,000 rows as the single
    // carry-over.
    const double taxaApi = linhas / (tavir::g_segundosApiItens + tavir::g_segundosApiParticipantes);
    std::printf("atualização de tabelas: %.0f itens + %.0f participantes em %.2f s, %.0f linhas/s\n", double(tavir::kItens),
                double(tavir::kParticipantes), tavir::g_segundosAtualizacao, taxa);
    std::printf("inserções diretas das mesmas linhas: %.2f s, %.0f linhas/s\n",
                tavir::g_segundosApiItens + tavir::g_segundosApiParticipantes, taxaApi);
    // Above 1 the carry-over is the faster one. For example, 4 s against 3 s gives 30,000 over
    // 40,000 rows per second, or 0.750.
    std::printf("razão atualização/inserções diretas: %.3f\n", taxa / taxaApi);
    // Released by hand while the application object and the folder still exist; left to itself, a
    // global is destroyed only after main has ended and both are gone.
    tavir::g_amb.reset();
    return 0;
}
