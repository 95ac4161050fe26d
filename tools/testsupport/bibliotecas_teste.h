#pragma once

// The outside libraries of a test installation folder: links to the libraries the build made
// (their version notes are what the start-up checks), or copies whose version note a test sets.
// The including target gets TAVIR_BIBLIOTECA_WS and TAVIR_BIBLIOTECA_GNRE from the build.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

namespace tavir::test {

//! The two libraries the build made, by their file names.
inline QStringList bibliotecasConstruidas()
{
    return {QString::fromLocal8Bit(TAVIR_BIBLIOTECA_WS), QString::fromLocal8Bit(TAVIR_BIBLIOTECA_GNRE)};
}

//! Puts both libraries of the build into the folder as links; false when one cannot be made.
inline bool instalaBibliotecas(const QString &pPasta)
{
    for (const QString &b : bibliotecasConstruidas()) {
        const QString destino = pPasta + QLatin1Char('/') + QFileInfo(b).fileName();
        QFile::remove(destino);
        if (!QFile::link(b, destino))
            return false;
    }
    return true;
}

//! Writes to `pDestino` a copy of the library `pOrigem` whose version note says `pVersao`, or
//! without a version note when it is empty (objcopy of Debian binutils rewrites the note); false
//! when it cannot.
inline bool bibliotecaComVersao(const QString &pOrigem, const QString &pDestino, const QString &pVersao)
{
    QFile::remove(pDestino);
    if (!QFile::copy(pOrigem, pDestino))
        return false;
    QFile::setPermissions(pDestino, QFile::permissions(pDestino) | QFileDevice::WriteOwner);
    if (pVersao.isEmpty()) {
        QProcess objcopy;
        objcopy.start(QStringLiteral("objcopy"), {QStringLiteral("--remove-section"), QStringLiteral(".note.tavir.versao"), pDestino});
        return objcopy.waitForFinished(30000) && objcopy.exitStatus() == QProcess::NormalExit && objcopy.exitCode() == 0;
    }
    const QByteArray texto = "FileVersion=" + pVersao.toUtf8() + "\nFileFunction=DLL\nProductName=TAVIR\n";
    QByteArray nota;
    const auto u32 = [&nota](quint32 v) {
        for (int i = 0; i < 4; ++i)
            nota.append(char((v >> (8 * i)) & 0xff));
    };
    u32(6);
    u32(quint32(texto.size()));
    u32(1);
    nota.append("TAVIR\0\0\0", 8);
    nota.append(texto);
    while (nota.size() % 4)
        nota.append('\0');
    const QString arquivoNota = pDestino + QStringLiteral(".nota");
    QFile f(arquivoNota);
    if (!f.open(QIODevice::WriteOnly) || f.write(nota) != nota.size())
        return false;
    f.close();
    QProcess objcopy;
    objcopy.start(QStringLiteral("objcopy"),
                  {QStringLiteral("--update-section"), QStringLiteral(".note.tavir.versao=") + arquivoNota, pDestino});
    const bool ok = objcopy.waitForFinished(30000) && objcopy.exitStatus() == QProcess::NormalExit && objcopy.exitCode() == 0;
    QFile::remove(arquivoNota);
    return ok;
}

} // namespace tavir::test
