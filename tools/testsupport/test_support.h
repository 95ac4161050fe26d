#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "platform/ui/pausa_janela.h"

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

//! While it lives, the self-starting windows keep their shipped pause (executaTestes shortens it):
//! for the tests of the pause itself and of what happens during it.
class PausaDasJanelasComoEnviada
{
public:
    PausaDasJanelasComoEnviada() : m_anterior(pausaJanelaTesteMs()) { pausaJanelaTesteMs() = -1; }
    ~PausaDasJanelasComoEnviada() { pausaJanelaTesteMs() = m_anterior; }
    PausaDasJanelasComoEnviada(const PausaDasJanelasComoEnviada &) = delete;
    PausaDasJanelasComoEnviada &operator=(const PausaDasJanelasComoEnviada &) = delete;

private:
    int m_anterior;
};

} // namespace tavir::test
