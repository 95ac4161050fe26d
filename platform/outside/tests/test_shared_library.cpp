#include "platform/outside/shared_library.h"

#include "tools/testsupport/print_qt.h"

#include <QDir>

#include <gtest/gtest.h>

using tavir::SharedLibrary;

TEST(BibliotecaExterna, CarregaSoPorCaminhoAbsoluto)
{
    SharedLibrary lib;
    // A bare name or a relative path would be looked up along the search path: refused.
    for (const char *nome : {"libKestrelWS.so", "./libKestrelWS.so", "libc.so.6", ""}) {
        EXPECT_FALSE(lib.load(QString::fromLatin1(nome))) << nome;
        EXPECT_FALSE(lib.isLoaded());
        EXPECT_FALSE(lib.error().isEmpty());
    }
    EXPECT_FALSE(lib.load(QDir::tempPath() + QStringLiteral("/nao_existe.so")));

    ASSERT_TRUE(lib.load(QStringLiteral(TAVIR_KESTREL_WS))) << lib.error().toStdString();
    // The seven operations are exported; nothing of the library's insides is.
    for (const char *nome : {"_autorizarTransmissaoDocumento", "_transmitirDocumento", "_consultarDadosCadastrais",
                             "_obterVersoesTAVIR", "_identificar", "_obterPerfil", "_confirmarRecepcaoDocumento"})
        EXPECT_NE(lib.symbol(nome), nullptr) << nome;
    EXPECT_EQ(lib.symbol("_inexistente"), nullptr);
    EXPECT_EQ(lib.symbol("_ZN5tavir9postHttpsERKNS_12HttpsRequestE"), nullptr);
    lib.unload();
    EXPECT_FALSE(lib.isLoaded());
    EXPECT_EQ(lib.symbol("_transmitirDocumento"), nullptr);
}
