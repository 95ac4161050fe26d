// A stand-in of TAVIR for tests: "--versao" prints the version it was built with; otherwise it
// notes its start, says "pronto" and waits for a signal.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

#ifndef TAVIR_FALSO_IGNORA_TERM
void aoTerminar(int)
{
    _exit(0);
}
#endif

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--versao") == 0) {
#ifdef TAVIR_FALSO_VERSAO_FALHA
        std::fprintf(stderr, "falha\n");
        return 3;
#else
        std::printf("%s\n", TAVIR_FALSO_VERSAO);
        return 0;
#endif
    }
#ifdef TAVIR_FALSO_IGNORA_TERM
    std::signal(SIGTERM, SIG_IGN);
#else
    std::signal(SIGTERM, aoTerminar);
#endif
    if (const char *registro = std::getenv("TAVIR_FALSO_REGISTRO")) {
        if (FILE *f = std::fopen(registro, "a")) {
            std::fprintf(f, "%s %d\n", TAVIR_FALSO_VERSAO, int(getpid()));
            std::fclose(f);
        }
    }
    std::printf("pronto\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
