#pragma once

#include <QString>

namespace tavir::test {

//! The private temporary folder of this test process; removed when the process ends.
QString tempDir();

//! The folder of shared fixtures (testdata/ at the repository root).
QString testDataDir();

//! A path inside testdata/.
QString testData(const QString &relative);

} // namespace tavir::test
