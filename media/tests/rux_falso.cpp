// A stand-in RUX media library for the tests. TAVIR_RUX_FALSO holds "UF=result[:message]" pairs
// separated by ";" (a state not listed answers 0); a result other than 1 writes the output file.
// Every call appends its sixteen arguments, one per line and a line "--" after, to the file
// TAVIR_RUX_FALSO_ARGUMENTOS when that is set.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string resultadoDe(const char *uf, std::string &mensagem)
{
    const char *config = std::getenv("TAVIR_RUX_FALSO");
    std::string c = config ? config : "";
    std::size_t de = 0;
    while (de < c.size()) {
        std::size_t ate = c.find(';', de);
        if (ate == std::string::npos)
            ate = c.size();
        const std::string par = c.substr(de, ate - de);
        if (par.compare(0, 3, std::string(uf) + "=") == 0) {
            std::string valor = par.substr(3);
            const std::size_t dois = valor.find(':');
            if (dois != std::string::npos) {
                mensagem = valor.substr(dois + 1);
                valor = valor.substr(0, dois);
            }
            return valor;
        }
        de = ate + 1;
    }
    return "0";
}

} // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t
GerarMidiaRuxEx(const char *a1, const char *a2, const char *a3, const char *a4, const char *a5, const char *a6,
                const char *a7, const char *a8, const char *a9, const char *a10, const char *a11, const char *a12,
                const char *a13, const char *a14, char *mensagem, std::int32_t tamanho)
{
    if (const char *registro = std::getenv("TAVIR_RUX_FALSO_ARGUMENTOS")) {
        if (FILE *f = std::fopen(registro, "ab")) {
            for (const char *a : {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14})
                std::fprintf(f, "%s\n", a);
            std::fprintf(f, "%d\n--\n", int(tamanho));
            std::fclose(f);
        }
    }
    std::string texto;
    const int resultado = std::atoi(resultadoDe(a12, texto).c_str());
    if (resultado == 1) {
        std::snprintf(mensagem, std::size_t(tamanho), "%s", texto.c_str());
        return 1;
    }
    if (FILE *f = std::fopen(a2, "wb")) {
        std::fprintf(f, "RUX FALSO %s", a12);
        std::fclose(f);
    }
    mensagem[0] = '\0';
    return resultado;
}
