// Writes 10,000 NF-e files of 20 items into a temporary folder, then reads them one after the
// other the way a loading run does (one tree and one model reused): files and MB per second on
// one core, and the resident memory after the first 1,000 files and after all of them. Then loads
// the same files, as "&Adicionar" does, into a period of the test layout: files per second.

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

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {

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
    QTemporaryDir pasta;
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
    for (int i = 0; i < 20; ++i) {
        tavir::test::ItemNFeTeste it;
        it.codigo = QStringLiteral("P%1").arg(i);
        it.ipi = i % 2 ? tavir::test::ItemNFeTeste::Ipi::Trib : tavir::test::ItemNFeTeste::Ipi::Nenhum;
        nota.itens.push_back(it);
    }
    qint64 bytes = 0;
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
    long apos1000 = 0;
    int erros = 0;
    QElapsedTimer relogio;
    relogio.start();
    for (int n = 0; n < kArquivos; ++n) {
        QFile f(pasta.filePath(QStringLiteral("nfe_%1.xml").arg(n, 5, 10, QChar(u'0'))));
        if (!f.open(QIODevice::ReadOnly) || !xml.carregar(f.readAll())) {
            ++erros;
            continue;
        }
        novos.clear();
        if (!tavir::documents::verificaAceitacao(xml, contribuinte).isEmpty()
            || !tavir::documents::lerArquivoNFe(xml, doc, produtos, novos).isEmpty())
            ++erros;
        benchmark::DoNotOptimize(doc.H_colecao.size());
        if (n == 999)
            apos1000 = residenteKb();
    }
    const double segundos = relogio.nsecsElapsed() / 1e9;
    const long apos10000 = residenteKb();
    std::printf("arquivos lidos: %d (erros %d), %.0f arquivos/s, %.1f MB/s\n", kArquivos, erros, kArquivos / segundos,
                bytes / 1048576.0 / segundos);
    std::printf("memória residente: %ld kB após 1.000 arquivos, %ld kB após 10.000 (diferença %ld kB)\n", apos1000, apos10000,
                apos10000 - apos1000);
    std::printf("metas de leitura: 1.000 arquivos/s (%s), memória após 10.000 até 5 MB acima da de 1.000 (%s)\n",
                kArquivos / segundos >= 1000 ? "atingida" : "não atingida",
                apos10000 - apos1000 <= 5 * 1024 ? "atingida" : "não atingida");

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
        combos.CarregarTabelasAuxiliares();
        tavir::documents::TCargaNFe carga(fx->dm(), &combos);
        QString erroFinal;
        relogio.restart();
        const QString fim = carga.Executa(linhas, erroFinal);
        segundosCarga = relogio.nsecsElapsed() / 1e9;
        for (const tavir::documents::ArquivoCarga &l : linhas)
            if (l.situacao == tavir::documents::kMsgAdicionado)
                ++carregados;
            else if (carregados == 0)
                std::fprintf(stderr, "%s: %s\n", qPrintable(l.caminho), qPrintable(l.situacao));
        tavir::trabalho::TComando cmd(fx->dm().sqlCon);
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
    return erros == 0 && carregados == kArquivos ? 0 : 2;
}
