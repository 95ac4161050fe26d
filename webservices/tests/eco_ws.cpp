// A stand-in transmission library for the tests of the program's side of the call: each export
// answers its own name and the thirteen texts it got, one per line ("n=text"). It lacks
// "_obterPerfil" on purpose.

#include <string>

namespace {

// Not thread_local, which would keep the library loaded once released.
std::u16string resposta;

const char16_t *eco(const char16_t *operacao, const char16_t *const *args)
{
    resposta = u"op=";
    resposta += operacao;
    for (int i = 0; i < 13; ++i) {
        resposta += u"\n";
        resposta += std::u16string(1, char16_t(u'a' + i));
        resposta += u"=";
        resposta += args[i] ? args[i] : u"(nulo)";
    }
    return resposta.c_str();
}

} // namespace

#define ECO(nome)                                                                                                      \
    extern "C" __attribute__((visibility("default"))) const char16_t *_##nome(                                        \
        const char16_t *a1, const char16_t *a2, const char16_t *a3, const char16_t *a4, const char16_t *a5,           \
        const char16_t *a6, const char16_t *a7, const char16_t *a8, const char16_t *a9, const char16_t *a10,          \
        const char16_t *a11, const char16_t *a12, const char16_t *a13)                                                \
    {                                                                                                                  \
        const char16_t *const args[] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13};                      \
        return eco(u## #nome, args);                                                                                   \
    }

ECO(autorizarTransmissaoDocumento)
ECO(transmitirDocumento)
ECO(consultarDadosCadastrais)
ECO(obterVersoesTAVIR)
ECO(identificar)
ECO(confirmarRecepcaoDocumento)
