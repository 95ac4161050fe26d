#include "platform/ui/aplicacao.h"
#include "platform/ui/traduz_recursos.h"
#include "tools/testsupport/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tavir::TAplicacao app(argc, argv);
    // As the program starts: the platform's texts in Portuguese.
    tavir::traduzRecursos();
    return tavir::test::executaTestes();
}
