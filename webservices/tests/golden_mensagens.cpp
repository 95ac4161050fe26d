/*
 * Turns the text into UTF-8 bytes, then either records them as the expected file or compares them
 * with the recorded one, reporting each failure as an assertion result.
 */
#include "webservices/tests/golden_mensagens.h"

#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>

namespace tavir::test {

::testing::AssertionResult igualAoGolden(const QString &pNome, const QString &pTexto)
{
    const QString caminho = testData(QStringLiteral("golden/webservices/") + pNome);
    const QByteArray bytes = pTexto.toUtf8();
    // Presence alone counts: set to "0" or to nothing, the variable still records.
    if (qEnvironmentVariableIsSet("TAVIR_GRAVA_GOLDEN")) {
        QDir().mkpath(QFileInfo(caminho).absolutePath());
        QFile f(caminho);
        // WriteOnly truncates, so a longer earlier recording leaves no tail; a short write fails
        // too.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return ::testing::AssertionFailure() << "cannot write " << caminho.toStdString();
        return ::testing::AssertionSuccess();
    }
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure()
               << "missing " << caminho.toStdString()
               << "; record it with: TAVIR_GRAVA_GOLDEN=1 ctest --test-dir build -L webservices";
    const QByteArray gravado = f.readAll();
    // Opened without text translation, so line ends must match.
    if (gravado != bytes)
        return ::testing::AssertionFailure() << pNome.toStdString() << " differs:\nrecorded: "
                                             << gravado.toStdString() << "\nwritten:  " << bytes.toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace tavir::test
