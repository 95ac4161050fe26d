// Fuzz target of the layout file loader, in the libFuzzer form. Each input is loaded twice: from
// memory, and as a contexto.rgv file (so the enciphered form, line breaks and byte-order marks go
// through the file reader). A load may fail, never crash; a failed load leaves a critique, and a
// loaded context writes a file that loads back to the same text.

#include "layout/contexto_zet.h"
#include "layout/criticas_contexto.h"
#include "platform/errors/errors.h"
#include "platform/text/win1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

[[noreturn]] void falha(const char *porque, const tavir::TContextoZET &ctx)
{
    std::fprintf(stderr, "fuzz_carregar_contexto: %s\n", porque);
    QStringList criticas;
    ctx.Erros().recuperaCriticas(criticas);
    for (const QString &c : criticas)
        std::fprintf(stderr, "  %s\n", c.toLocal8Bit().constData());
    std::abort();
}

// What every load must keep to, whatever the input.
void confere(tavir::TContextoZET &ctx, bool carregado)
{
    if (!carregado) {
        if (ctx.Erros().Count() == 0)
            falha("carga recusada sem crítica", ctx);
        return;
    }
    if (ctx.Erros().Count() != 0)
        falha("carga aceita com críticas", ctx);
    QString texto;
    try {
        texto = ctx.textoContextoTxt();
    } catch (const tavir::TavirError &e) {
        falha(e.message().toLocal8Bit().constData(), ctx);
    }
    tavir::TContextoZET relido;
    if (!relido.carregarContextoDeTextoTxt(texto))
        falha("o contexto gravado não carrega de novo", relido);
    if (relido.textoContextoTxt() != texto)
        falha("o contexto gravado muda ao ser carregado de novo", relido);
    auto copia = std::make_unique<tavir::TContextoZET>();
    copia->Assign(ctx);
    copia->checksumContexto();
}

QString pastaDeTrabalho()
{
    static QTemporaryDir pasta;
    return pasta.path();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    (void)app;
    // The cipher key comes from the program folder's settings; keep it the built-in one.
    qputenv("TAVIR_HOME", QFile::encodeName(pastaDeTrabalho()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    tavir::TContextoZET naMemoria;
    confere(naMemoria, naMemoria.carregarContextoDeTextoTxt(tavir::text::fromWin1252(bytes)));

    const QString pasta = pastaDeTrabalho();
    QFile arquivo(tavir::TContextoZET::arquivoContexto(pasta));
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate) || arquivo.write(bytes) != bytes.size())
        std::abort();
    arquivo.close();
    tavir::TContextoZET doArquivo;
    confere(doArquivo, doArquivo.carregarContextoTxt(pasta));
    return 0;
}
