#pragma once

// An environment made once per test binary, the first time a suite asks for it, and ended with
// the binary after every suite that used it. A has prepara() and encerra().
//
// An environment that cannot be made ends the test program with a failure at once: from a
// suite's set-up, GoogleTest would otherwise report its tests as skipped, and CTest counts
// skipped tests as passed.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace tavir::test {

template <class A>
class AmbienteCompartilhado
{
public:
    static A *obtem()
    {
        (void)s_fim;
        if (!instancia()) {
            instancia() = new A();
            try {
                instancia()->prepara();
            } catch (const std::exception &e) {
                falha(e.what());
            } catch (...) {
                falha("exceção desconhecida");
            }
            if (::testing::Test::HasFatalFailure())
                falha("falha fatal ao preparar");
        }
        return instancia();
    }

private:
    [[noreturn]] static void falha(const char *pMotivo)
    {
        std::fprintf(stderr, "[  FAILED  ] O ambiente compartilhado dos testes não pôde ser preparado: %s\n", pMotivo);
        std::fflush(stderr);
        std::fflush(stdout);
        std::_Exit(1);
    }

    static A *&instancia()
    {
        static A *a = nullptr;
        return a;
    }

    class Fim : public ::testing::Environment
    {
    public:
        void TearDown() override
        {
            if (A *a = instancia()) {
                a->encerra();
                delete a;
                instancia() = nullptr;
            }
        }
    };
    // Registered before the tests run, like any global environment.
    inline static ::testing::Environment *const s_fim = ::testing::AddGlobalTestEnvironment(new Fim);
};

} // namespace tavir::test
