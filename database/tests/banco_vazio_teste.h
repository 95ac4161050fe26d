#pragma once

// The empty database of a layout, made once and copied for every test that needs one. Making it
// runs the whole creation script (20–40 s); a copy of the file takes a moment. The copies are kept
// in the folder TAVIR_CACHE_BANCOS names (the build's own), under the build of the database
// library and a digest of the script, so a rebuilt library or a changed layout makes a new one.
// Without that variable every call makes its database anew.

#include "database/database_schema.h"
#include "database/layout_tables.h"
#include "platform/firebird/fb_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <vector>

namespace tavir::test {

inline void criaBancoVazio(const QString &arquivo, const std::vector<LayoutTable> &layout)
{
    const QString cache = qEnvironmentVariable("TAVIR_CACHE_BANCOS");
    if (cache.isEmpty()) {
        DatabaseSchema::createEmptyDatabase(arquivo, layout);
        return;
    }
    if (QFileInfo::exists(arquivo))
        throw EDatabaseError(QStringLiteral("A base de dados vazia \"%1\" já existe.").arg(arquivo),
                             QStringLiteral("base de dados vazia"));
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(QByteArray::number(DatabaseSchema::Versao) + '.' + QByteArray::number(DatabaseSchema::ReleaseVersao));
    for (const QString &comando : DatabaseSchema::creationScript(layout)) {
        digest.addData(comando.toUtf8());
        digest.addData(QByteArrayView("\n;\n"));
    }
    const QString construcao =
        QString::number(QFileInfo(QStringLiteral(TAVIR_BIBLIOTECA_BANCO)).lastModified().toMSecsSinceEpoch());
    const QString nome = construcao + QLatin1Char('_') + QString::fromLatin1(digest.result().toHex().left(24)) +
                         QStringLiteral(".fdb");
    QDir().mkpath(cache);
    const QString modelo = cache + QLatin1Char('/') + nome;
    {
        QLockFile trava(modelo + QStringLiteral(".lock"));
        // A lock left by a test that died is taken over; making the database never takes this long.
        trava.setStaleLockTime(10 * 60 * 1000);
        if (!trava.lock())
            throw EDatabaseError(QStringLiteral("Não foi possível travar \"%1\".").arg(modelo),
                                 QStringLiteral("base de dados vazia"));
        if (!QFileInfo::exists(modelo)) {
            // Copies of an earlier build of the library are of no further use.
            const QDir pasta(cache);
            for (const QString &velho : pasta.entryList({QStringLiteral("*.fdb")}, QDir::Files))
                if (!velho.startsWith(QStringLiteral("provisorio_")) && !velho.startsWith(construcao + QLatin1Char('_')))
                    QFile::remove(pasta.filePath(velho));
            const QString provisorio = cache + QStringLiteral("/provisorio_") + nome;
            QFile::remove(provisorio);
            DatabaseSchema::createEmptyDatabase(provisorio, layout);
            if (!QFile::rename(provisorio, modelo))
                throw EDatabaseError(QStringLiteral("Não foi possível guardar \"%1\".").arg(modelo),
                                     QStringLiteral("base de dados vazia"));
        }
    }
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    if (!QFile::copy(modelo, arquivo))
        throw EDatabaseError(QStringLiteral("Não foi possível copiar \"%1\" para \"%2\".").arg(modelo, arquivo),
                             QStringLiteral("base de dados vazia"));
    QFile::setPermissions(arquivo, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                       QFileDevice::WriteGroup);
}

} // namespace tavir::test
