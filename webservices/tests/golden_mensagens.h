#pragma once

// The recorded messages under testdata/golden/webservices, compared byte for byte (CR LF
// included) with what the messages write.

#include "tools/testsupport/texto_teste.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace tavir::test {

//! Compares the text's UTF-8 bytes with the recorded file; with TAVIR_GRAVA_GOLDEN set it
//! records them instead.
::testing::AssertionResult igualAoGolden(const QString &pNome, const QString &pTexto);

} // namespace tavir::test
