// Writes 10,000 NF-e files of 20 items into a temporary folder, then reads them one after the
// other the way a loading run does (one tree and one model reused): files and MB per second on
// one core, and the resident memory after the first 1,000 files and after all of them.

#include "documents/leitor_nfe.h"
#include "tools/testsupport/nfe_teste.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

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
    tavir::test::NFeTeste nota;
    nota.emitente.cnpj = tavir::test::cnpjTeste(QStringLiteral("041112220001"));
    nota.emitente.ie = tavir::test::ieTeste(QStringLiteral("0412345"));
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
    return erros == 0 ? 0 : 2;
}
