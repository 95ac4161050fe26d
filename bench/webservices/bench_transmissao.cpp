// Sends a generated capsule of 100 MB to the loopback test server as the transmission does (the
// transmission body in Base64 with its MD5, through our transmission library over HTTPS) and
// reports the time, the rate and the peak resident memory above what the process held before.
// Target: the peak at most four times the capsule's size above that baseline.

#include "bench/comum/memoria.h"
#include "media/arquivo_gerado.h"
#include "platform/errors/errors.h"
#include "tools/testsupport/servidor_ws.h"
#include "tools/testsupport/test_support.h"
#include "util/string_cipher.h"
#include "webservices/configuracao_uf.h"
#include "webservices/documento_transmissao.h"
#include "webservices/interface_transmissor.h"
#include "webservices/mensagens_webservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Replaces the whole file with the given bytes; a failed open or a short write throws EInOutError,
// so the run does not go on with a missing configuration.
void grava(const QString &arquivo, const QByteArray &texto)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(texto) != texto.size())
        throw tavir::EInOutError(QStringLiteral("Não foi possível gravar %1").arg(arquivo));
}

//! A capsule-sized file of bytes that do not compress.
void geraCapsula(const QString &arquivo, qint64 bytes)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw tavir::EInOutError(QStringLiteral("Não foi possível gravar %1").arg(arquivo));
    // The fixed seed yields the same bytes on each run, which keeps the measurements of different
    // runs comparable.
    QRandomGenerator g(72);
    QByteArray bloco(1 << 20, Qt::Uninitialized);
    // The last block is trimmed to what is left: 2.5 MB would be written as 1, 1 and 0.5 MB, and
    // the 100 MB used here takes exactly 100 full blocks.
    for (qint64 feito = 0; feito < bytes; feito += bloco.size()) {
        g.fillRange(reinterpret_cast<quint32 *>(bloco.data()), bloco.size() / 4);
        f.write(bloco.constData(), qMin<qint64>(bloco.size(), bytes - feito));
    }
}

// Returns 0 when the peak is within the target, 3 when it is above it, and 1 when the server does
// not start or the transmission is refused.
int executa()
{
    using namespace tavir;
    // Declared before the server, so it is destroyed after it: the folder is removed only once the
    // server is gone.
    QTemporaryDir dir;
    // The server's folder and its record of the request go with the rest.
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    // Set before any configuration is looked up, because the files written below are placed in
    // this folder.
    qputenv("TAVIR_HOME", QFile::encodeName(home));

    test::ServidorWsTeste servidor;
    if (servidor.porta() == 0) {
        std::fprintf(stderr, "o servidor de teste não iniciou\n");
        return 1;
    }
    // The canned reply carries cod 0, the value tested after the transmission to tell success from
    // refusal.
    servidor.cenario(QStringLiteral("/ws/DV@transmitirDocumento"), QStringLiteral("operacao=transmitirDocumento"),
                     "<corpo><retorno><cod>0</cod><msg>Recebido</msg></retorno><dataInicio>2024-04-05T08:10:11</dataInicio></corpo>");
    const QString configUf = home + QStringLiteral("/config_uf.ini");
    grava(configUf, "[DV]\r\nWEBSERVICE_WSDL=desc\r\nWEBSERVICE_URL=" + servidor.url(QStringLiteral("/ws/DV")).toUtf8() +
                        "\r\nWEBSERVICE_SOAPACTION=urn:tavir\r\n");
    // The text is written in plain form first and ciphered in place, before ObterConfiguracaoUf
    // asks for the DV entry.
    cifraArquivo(configUf);
    const QString servicos = home + QStringLiteral("/ServicosExternos.ini");
    grava(servicos, "[Conexao]\nArquivoCA=" + test::certificadosTeste().ca.toUtf8() + "\nTempoTotal=600\n");
    QFile::setPermissions(servicos, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::copy(QStringLiteral(TAVIR_KESTREL_WS), home + QStringLiteral("/libKestrelWS.so"));

    constexpr qint64 kTamanho = qint64(100) << 20;
    const QString pasta = dir.filePath(QStringLiteral("midia/"));
    QDir().mkpath(pasta);
    geraCapsula(pasta + QStringLiteral("capsula.zip"), kTamanho);

    // The peak is reset only after the server, the configuration and the capsule are ready. What
    // they left in memory belongs to the baseline, and generating the capsule does not count as
    // cost of the transmission.
    bench::zeraPico();
    const long antes = bench::picoKb();
    QElapsedTimer t;
    t.start();
    TDocumentoTransmissao doc;
    doc.ArquivoGerado->setLocalGeracao(pasta);
    doc.ArquivoGerado->setNomeCapsula(QStringLiteral("capsula.zip"));
    doc.CabecalhoXML->versao = QStringLiteral("1.0");
    doc.RetornoAutorizacaoXML->protTransmissao = QStringLiteral("P20240405000012345678");
    const auto config = TConfiguracaoUF::ObterConfiguracaoUf(QStringLiteral("DV"));
    QString resposta;
    {
        // The inner block frees the interface and the body before the reply is parsed. Their
        // memory still counts, because the peak is a high-water mark and does not fall when they
        // go.
        const auto interface = TConfiguracaoUF::ObterConfigIntefaceTransmisssao(*config);
        const QString corpo = doc.GeraXMLDocumentoEnvio();
        std::printf("corpo da transmissão montado: pico %.1f MB\n", double(bench::picoKb()) / 1024.0);
        resposta = interface->transmitirDocumento(QStringLiteral("DV"), doc.CabecalhoXML->geraXML(), corpo);
    }
    doc.RetornoTransmissaoXML->carregaXML(resposta);
    // The time covers building the body, sending it and parsing the reply.
    const double s = double(t.nsecsElapsed()) / 1e9;
    const long pico = bench::picoKb();
    if (doc.RetornoTransmissaoXML->retorno->cod != 0) {
        std::fprintf(stderr, "transmissão recusada: %d %s\n", doc.RetornoTransmissaoXML->retorno->cod,
                     qPrintable(doc.RetornoTransmissaoXML->retorno->msg));
        return 1;
    }
    const double mb = double(kTamanho) / (1024.0 * 1024.0);
    // The peaks are in kB, so dividing by 1024 gives MB: a baseline of 51200 kB and a peak of
    // 358400 kB leave 300 MB above, or 3.00x the capsule.
    const double acima = double(pico - antes) / 1024.0;
    std::printf("cápsula %.0f MB  %.2f s  %.1f MB/s  pico %.1f MB (antes %.1f MB, acima %.1f MB = %.2fx a cápsula; meta <= 4x)\n", mb,
                s, mb / s, double(pico) / 1024.0, double(antes) / 1024.0, acima, acima / mb);
    // The limit is inclusive: for 100 MB, exactly 400 MB above the baseline still returns 0.
    return acima <= 4 * mb ? 0 : 3;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        return executa();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
