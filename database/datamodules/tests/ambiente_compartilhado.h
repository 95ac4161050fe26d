#pragma once

// An environment made once per test binary, the first time a suite asks for it, and ended with
// the binary after every suite that used it. A has prepara() and encerra().

#include <gtest/gtest.h>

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
            instancia()->prepara();
        }
        return instancia();
    }

private:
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
