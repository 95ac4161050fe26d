// Writes 10,000 NF-e files of 20 items into a temporary folder, then reads them one after the
// other the way a loading run does (one tree and one model reused): files and MB per second on
// one core, and the resident memory after the first 1,000 files and after all of them. Then loads
// the same files, as "&Adicionar" does, into a period of the test layout: files per second.

#include "../comum/contagem_alocacoes.h"
#include "../comum/controle_perf.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "documents/carga_nfe.h"
#include "documents/gravador_nfe.h"
#include "documents/leitor_nfe.h"
#include "platform/dataset/field.h"
#include "platform/firebird/fb_environment.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/testsupport/nfe_teste.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Opened only by --perf, though the passes send their enable and disable commands either way.
tavir::bench::TControlePerf g_perf;
using tavir::bench::cargaMaquina;

// Reads the VmRSS line, the memory resident at this moment, which can fall as well as rise, so two
// readings can be subtracted. Gives -1 when the file cannot be opened or has no such line.
long residenteKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &linha : f.readAll().split('\n'))
        if (linha.startsWith("VmRSS:"))
            return linha.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kArquivos = 10000;
    bool soLeitura = false;
    int repeticoes = 3;
    // An option that lacks its values falls through to the usage message and exit code 2, like an
    // unknown one. For --repeticoes, text that is not a number becomes 0 and is raised to 1.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--so-leitura") == 0)
            soLeitura = true;
        else if (std::strcmp(argv[i], "--repeticoes") == 0 && i + 1 < argc)
            repeticoes = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--perf") == 0 && i + 2 < argc) {
            if (!g_perf.abre(argv[i + 1], argv[i + 2])) {
                std::fprintf(stderr, "the perf control pipes cannot be opened\n");
                return 1;
            }
            i += 2;
        } else {
            std::fprintf(stderr, "uso: bench_leitura_nfe [--so-leitura] [--repeticoes N] [--perf CTL ACK]\n");
            return 2;
        }
    }
    QTemporaryDir pasta;
    // Declared before fx, so the folder outlives the database that fx keeps in it.
    QTemporaryDir banco;
    // The period the files are loaded into; its taxpayer issues every note.
    std::unique_ptr<tavir::fixture::TFixtureRelatorios> fx;
    int movimento = 0;
    QString cnpjContribuinte, ieContribuinte;
    try {
        fx = std::make_unique<tavir::fixture::TFixtureRelatorios>(banco.path() + QStringLiteral("/dados"),
                                                                   QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
        QDir().mkpath(banco.path() + QStringLiteral("/arquivo"));
        movimento = fx->importaGerado(banco.path() + QStringLiteral("/arquivo"), 60);
        fx->abre(movimento);
        tavir::trabalho::TComando cmd(fx->dm().sqlCon);
        // The taxpayer's numbers come from the imported period and go into both the notes' issuer
        // and contribuinte, so the two sides that verificaAceitacao receives agree.
        cmd.linhas(QStringLiteral("SELECT T101_CNPJ, T101_IE FROM T101_IDENTIFICACAO WHERE T000_MOVIMENTO = :M"),
                   {{"M", tavir::FbValue(movimento)}}, [&](const tavir::TDataSet &ds) {
                       cnpjContribuinte = ds.FieldByName(QStringLiteral("T101_CNPJ")).AsString();
                       ieContribuinte = ds.FieldByName(QStringLiteral("T101_IE")).AsString();
                   });
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    tavir::test::NFeTeste nota;
    nota.emitente.cnpj = cnpjContribuinte;
    nota.emitente.ie = ieContribuinte;
    nota.destinatario.cnpj = tavir::test::cnpjTeste(QStringLiteral("071234560001"));
    nota.destinatario.ie = tavir::test::ieTeste(QStringLiteral("0798765"));
    nota.itens.clear();
    // Twenty items, P0 to P19: the odd ones carry IPI and the even ones do not, ten of each.
    for (int i = 0; i < 20; ++i) {
        tavir::test::ItemNFeTeste it;
        it.codigo = QStringLiteral("P%1").arg(i);
        it.ipi = i % 2 ? tavir::test::ItemNFeTeste::Ipi::Trib : tavir::test::ItemNFeTeste::Ipi::Nenhum;
        nota.itens.push_back(it);
    }
    qint64 bytes = 0;
    // Only the note's number changes from file to file: n = 0 writes note 1 to nfe_00000.xml and n
    // = 9999 writes note 10000 to nfe_09999.xml. The lambda caminho and the loading list build the
    // same names, so the three patterns must stay alike.
    for (int n = 0; n < kArquivos; ++n) {
        nota.nNF = n + 1;
        QFile f(pasta.filePath(QStringLiteral("nfe_%1.xml").arg(n, 5, 10, QChar(u'0'))));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        bytes += f.write(tavir::test::escreveNFeTeste(nota));
    }
    QSet<QString> produtos;
    for (int i = 0; i < 20; ++i)
        produtos.insert(QStringLiteral("P%1").arg(i));
    tavir::documents::ArvoreXml xml;
    tavir::documents::TA_ArquivoNFe doc;
    std::vector<tavir::documents::ProdutoNovo> novos;
    const tavir::documents::IdentificacaoContribuinte contribuinte{nota.emitente.cnpj, QString(), nota.emitente.ie};
    auto caminho = [&](int n) { return pasta.filePath(QStringLiteral("nfe_%1.xml").arg(n, 5, 10, QChar(u'0'))); };
    // Built ahead, so that formatting the names counts neither in the time nor in the allocations
    // of a pass.
    std::vector<QString> caminhos;
    for (int n = 0; n < kArquivos; ++n)
        caminhos.push_back(caminho(n));

    // Each pass reads every file from disk the same way; the reference builds libxml2's own tree of
    // each file and frees it, as `xmllint --noout` does, the reading builds the tree and the model.
    struct Passo
    {
        double segundos = 0;
        unsigned long long alocacoes = 0;
        int erros = 0;
    };
    // Allocations are the growth of a running counter over the pass, and they include reading the
    // file. A file that cannot be opened is counted as an error and skipped.
    auto referencia = [&] {
        Passo p;
        const unsigned long long antes = tavir::bench::alocacoes();
        QElapsedTimer t;
        t.start();
        for (const QString &c : caminhos) {
            QFile f(c);
            if (!f.open(QIODevice::ReadOnly)) {
                ++p.erros;
                continue;
            }
            const QByteArray conteudo = f.readAll();
            // The parser may not reach the network. It returns null for a document it cannot
            // parse, and xmlFreeDoc accepts null, so the failed case needs no branch of its own.
            xmlDocPtr d = xmlReadMemory(conteudo.constData(), static_cast<int>(conteudo.size()), nullptr, nullptr, XML_PARSE_NONET);
            if (!d)
                ++p.erros;
            xmlFreeDoc(d);
        }
        p.segundos = t.nsecsElapsed() / 1e9;
        p.alocacoes = tavir::bench::alocacoes() - antes;
        return p;
    };
    // Taken once, after the file with index 999 in the first pass that loads it; the test for 0
    // keeps later passes from replacing it.
    long apos1000 = 0;
    auto leitura = [&] {
        Passo p;
        const unsigned long long antes = tavir::bench::alocacoes();
        QElapsedTimer t;
        t.start();
        for (int n = 0; n < kArquivos; ++n) {
            QFile f(caminhos[n]);
            if (!f.open(QIODevice::ReadOnly) || !xml.carregar(f.readAll())) {
                ++p.erros;
                continue;
            }
            novos.clear();
            // Both checks return a text that is empty on success. The acceptance check comes
            // first, so a refused file is counted once and never reaches lerArquivoNFe.
            if (!tavir::documents::verificaAceitacao(xml, contribuinte).isEmpty()
                || !tavir::documents::lerArquivoNFe(xml, doc, produtos, novos).isEmpty())
                ++p.erros;
            // Makes the compiler treat the model as used, so it cannot drop the work that built
            // it.
            benchmark::DoNotOptimize(doc.H_colecao.size());
            if (n == 999 && apos1000 == 0)
                apos1000 = residenteKb();
        }
        p.segundos = t.nsecsElapsed() / 1e9;
        p.alocacoes = tavir::bench::alocacoes() - antes;
        return p;
    };
    g_perf.envia("disable\n");
    Passo melhorRef, melhorLeitura;
    // The reference and the reading alternate, so a change in the machine's load tends to touch
    // both, and sampling is on only during the reading. The fastest pass of each kind is kept
    // separately, and the two may come from different repetitions.
    for (int r = 0; r < repeticoes; ++r) {
        const Passo a = referencia();
        g_perf.envia("enable\n");
        const Passo b = leitura();
        g_perf.envia("disable\n");
        // The first repetition is taken without comparing, because the initial 0 seconds could not
        // be beaten.
        if (r == 0 || a.segundos < melhorRef.segundos)
            melhorRef = a;
        if (r == 0 || b.segundos < melhorLeitura.segundos)
            melhorLeitura = b;
        std::printf("passo %d: referência libxml2 %.3f s, leitura %.3f s (%.2f×)\n", r + 1, a.segundos, b.segundos,
                    a.segundos / b.segundos);
    }
    // Read after all the passes, so growth over the repetitions shows in the difference.
    const long apos10000 = residenteKb();
    const int erros = melhorLeitura.erros + melhorRef.erros;
    const double segundos = melhorLeitura.segundos;
    std::printf("carga da máquina: %.2f (1 min), %d processadores\n", cargaMaquina(), std::thread::hardware_concurrency() ? int(std::thread::hardware_concurrency()) : 0);
    std::printf("arquivos lidos: %d (erros %d), %.0f arquivos/s, %.1f MB/s, %.1f alocações por arquivo\n", kArquivos, erros,
                kArquivos / segundos, bytes / 1048576.0 / segundos, double(melhorLeitura.alocacoes) / kArquivos);
    std::printf("referência (árvore libxml2 de cada arquivo, como xmllint --noout): %.0f arquivos/s, %.1f alocações por arquivo\n",
                kArquivos / melhorRef.segundos, double(melhorRef.alocacoes) / kArquivos);
    // Both passes go over the same files, so the ratio of times is the ratio of rates: 2 s for the
    // reference and 4 s for the reading give 0.50, which just meets the goal.
    const double razao = melhorRef.segundos / segundos;
    std::printf("leitura / referência: %.2f× a taxa da referência (meta ≥ 0,50: %s)\n", razao, razao >= 0.5 ? "atingida" : "não atingida");
    std::printf("memória residente: %ld kB após 1.000 arquivos, %ld kB após %d leituras de 10.000 (diferença %ld kB)\n", apos1000,
                apos10000, repeticoes, apos10000 - apos1000);
    std::printf("metas de leitura: 1.000 arquivos/s (%s), memória após 10.000 até 5 MB acima da de 1.000 (%s)\n",
                kArquivos / segundos >= 1000 ? "atingida" : "não atingida",
                apos10000 - apos1000 <= 5 * 1024 ? "atingida" : "não atingida");
    std::printf("perfil da leitura: perf record -g -D -1 --control=fifo:ctl,ack -- bench_leitura_nfe --so-leitura --perf ctl ack\n");
    // The reading alone still needs the database prepared above, since the issuer's numbers come
    // from it.
    if (soLeitura)
        return erros == 0 ? 0 : 2;

    // The same files loaded into the period, as the form loads them: groups of documents in one
    // transaction, each document a savepoint of it.
    std::vector<tavir::documents::ArquivoCarga> linhas;
    linhas.reserve(kArquivos);
    for (int n = 0; n < kArquivos; ++n)
        linhas.push_back({pasta.filePath(QStringLiteral("nfe_%1.xml").arg(n, 5, 10, QChar(u'0')))});
    int carregados = 0;
    double segundosCarga = 0;
    try {
        tavir::TDMCombos combos(&fx->dm());
        // The auxiliary tables are loaded before the clock starts and are not part of the rate.
        combos.CarregarTabelasAuxiliares();
        tavir::documents::TCargaNFe carga(fx->dm(), &combos);
        QString erroFinal;
        QElapsedTimer relogio;
        relogio.start();
        const QString fim = carga.Executa(linhas, erroFinal);
        segundosCarga = relogio.nsecsElapsed() / 1e9;
        // Executa leaves each file's outcome in situacao. Messages are printed only until the
        // first file counted as loaded: if the first fails, the second loads and the third fails,
        // just the first is reported.
        for (const tavir::documents::ArquivoCarga &l : linhas)
            if (l.situacao == tavir::documents::kMsgAdicionado)
                ++carregados;
            else if (carregados == 0)
                std::fprintf(stderr, "%s: %s\n", qPrintable(l.caminho), qPrintable(l.situacao));
        tavir::trabalho::TComando cmd(fx->dm().sqlCon);
        // These counts come from the tables and cover the whole period, a check apart from the
        // texts in linhas.
        const int documentos = cmd.valor(QStringLiteral("SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M"),
                                         {{"M", tavir::FbValue(movimento)}}).toInt();
        const int itens = cmd.valor(QStringLiteral("SELECT COUNT(*) FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = :M"),
                                    {{"M", tavir::FbValue(movimento)}}).toInt();
        std::printf("arquivos carregados: %d de %d, %.0f arquivos/s (%.1f s); no período %d documentos e %d itens; %s%s\n",
                    carregados, kArquivos, kArquivos / segundosCarga, segundosCarga, documentos, itens, qPrintable(fim),
                    qPrintable(erroFinal));
        // With forced writes every commit waits for the disk: once per group of documents.
        std::printf("meta de carga: 100 arquivos/s (%s), escrita forçada %s (TAVIR_ESCRITA_FORCADA)\n",
                    kArquivos / segundosCarga >= 100 ? "atingida" : "não atingida",
                    tavir::FbEnvironment::forcedWrites() ? "ligada" : "desligada");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    // The goals printed above do not affect the exit code: 0 needs a kept pass of each kind
    // without errors and all 10,000 files loaded.
    return erros == 0 && carregados == kArquivos ? 0 : 2;
}
