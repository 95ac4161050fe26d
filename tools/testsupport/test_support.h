#pragma once

#include <QString>

namespace tavir::test {

//! The private temporary folder of this test process; removed when the process ends.
QString tempDir();

//! The folder of shared fixtures (testdata/ at the repository root).
QString testDataDir();

//! A path inside testdata/.
QString testData(const QString &relative);

//! Runs every test inside a private temporary folder (also the process's TMPDIR and TAVIR_HOME);
//! the caller has made its application object. Ends the program with the tests' exit code (2 without
//! a folder), without the exit handlers.
[[noreturn]] int executaTestes();

} // namespace tavir::test
