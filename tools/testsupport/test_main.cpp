/*
 * Takes GoogleTest's flags out of the arguments, then hands over to the shared runner.
 */
#include "tools/testsupport/test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return tavir::test::executaTestes();
}
