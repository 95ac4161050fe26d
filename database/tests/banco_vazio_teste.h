#pragma once

// Test databases made once and copied for every test that needs the same one. Making one runs a
// whole creation script (20–40 s); a copy of the file takes a moment. The copies are kept in the
// folder TAVIR_CACHE_BANCOS names (the build's own), under the build of the database library and
// a digest of the script, so a rebuilt library or a changed layout makes a new one. Without that
// variable every call makes its database anew.

#include "database/database_schema.h"
#include "database/layout_schema.h"
#include "database/layout_tables.h"
#include "database/schema.h"
#include "layout/contexto_zet.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <functional>
#include <vector>

namespace tavir::test {

//! The build of the database library, which the names of the cached databases begin with.
inline QString construcaoBancoGuardado()
{
    return QString::number(QFileInfo(QStringLiteral(TAVIR_BIBLIOTECA_BANCO)).lastModified().toMSecsSinceEpoch());
}

//! The name in the cache of the database made from `script`: the build of the database library
//! and a digest of the script.
inline QString nomeBancoGuardado(const QString &tipo, const QStringList &script)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(tipo.toUtf8());
    digest.addData(QByteArray::number(DatabaseSchema::Versao) + '.' + QByteArray::number(DatabaseSchema::ReleaseVersao));
    for (const QString &comando : script) {
        digest.addData(comando.toUtf8());
        digest.addData(QByteArrayView("\n;\n"));
    }
    return construcaoBancoGuardado() + QLatin1Char('_') + QString::fromLatin1(digest.result().toHex().left(24)) + QStringLiteral(".fdb");
}

//! Puts at `arquivo` a copy of the cached database `nome` (see nomeBancoGuardado), which `faz`
//! makes (it is given the path to make it at) when no build of this library has made it yet.
inline void copiaBancoGuardadoNomeado(const QString &arquivo, const QString &tipo, const QString &nome,
                                      const std::function<void(const QString &)> &faz)
{
    const QString cache = qEnvironmentVariable("TAVIR_CACHE_BANCOS");
    if (QFileInfo::exists(arquivo))
        throw EDatabaseError(QStringLiteral("A base de dados \"%1\" já existe.").arg(arquivo), tipo);
    const QString construcao = construcaoBancoGuardado();
    QDir().mkpath(cache);
    const QString modelo = cache + QLatin1Char('/') + nome;
    {
        QLockFile trava(modelo + QStringLiteral(".lock"));
        // The tests that need the same database wait here while the first of them makes it. A
        // lock left by a test that died is taken over; making a database never takes this long.
        trava.setStaleLockTime(10 * 60 * 1000);
        if (!trava.lock())
            throw EDatabaseError(QStringLiteral("Não foi possível travar \"%1\".").arg(modelo), tipo);
        if (!QFileInfo::exists(modelo)) {
            // Copies of an earlier build of the library are of no further use.
            const QDir pasta(cache);
            for (const QString &velho : pasta.entryList({QStringLiteral("*.fdb")}, QDir::Files))
                if (!velho.startsWith(QStringLiteral("provisorio_")) && !velho.startsWith(construcao + QLatin1Char('_')))
                    QFile::remove(pasta.filePath(velho));
            const QString provisorio = cache + QStringLiteral("/provisorio_") + nome;
            QFile::remove(provisorio);
            faz(provisorio);
            if (!QFile::rename(provisorio, modelo))
                throw EDatabaseError(QStringLiteral("Não foi possível guardar \"%1\".").arg(modelo), tipo);
        }
    }
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    if (!QFile::copy(modelo, arquivo))
        throw EDatabaseError(QStringLiteral("Não foi possível copiar \"%1\" para \"%2\".").arg(modelo, arquivo), tipo);
    QFile::setPermissions(arquivo, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                       QFileDevice::WriteGroup);
}

//! Puts at `arquivo` a copy of the database `faz` makes from `script` (`faz` is given the path to
//! make it at), making it only when no build of this library has made it yet.
inline void copiaBancoGuardado(const QString &arquivo, const QString &tipo, const QStringList &script,
                               const std::function<void(const QString &)> &faz)
{
    if (qEnvironmentVariableIsEmpty("TAVIR_CACHE_BANCOS")) {
        faz(arquivo);
        return;
    }
    copiaBancoGuardadoNomeado(arquivo, tipo, nomeBancoGuardado(tipo, script), faz);
}

//! The program's empty database of a layout, as the installation's template holds it.
inline void criaBancoVazio(const QString &arquivo, const std::vector<LayoutTable> &layout)
{
    copiaBancoGuardado(arquivo, QStringLiteral("base de dados vazia"), DatabaseSchema::creationScript(layout),
                       [&](const QString &destino) { DatabaseSchema::createEmptyDatabase(destino, layout); });
}

//! The program's empty database of the layout of the rules installed in `pastaRegras`. Which
//! cached database those rules make is noted per build of this test program, so the rules are
//! read only by the first test that needs them: reading them takes longer than the copy.
inline void criaBancoVazioDasRegras(const QString &arquivo, const QString &pastaRegras)
{
    const auto layout = [&pastaRegras] {
        TContextoZET ctx;
        if (!ctx.carregarContextoTxt(pastaRegras))
            throw EDatabaseError(QStringLiteral("As regras de \"%1\" não carregam.").arg(pastaRegras), QString());
        return layoutTables(ctx.Tabelas());
    };
    const QString cache = qEnvironmentVariable("TAVIR_CACHE_BANCOS");
    if (cache.isEmpty()) {
        criaBancoVazio(arquivo, layout());
        return;
    }
    const QString tipo = QStringLiteral("base de dados vazia");
    QFile regras(TContextoZET::arquivoContexto(pastaRegras));
    if (!regras.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Não foi possível ler \"%1\".").arg(regras.fileName()), tipo);
    const QFileInfo programa(QCoreApplication::applicationFilePath());
    const QByteArray construcao = QByteArray::number(programa.lastModified().toMSecsSinceEpoch()) + ' ' + QByteArray::number(programa.size())
                                  + ' ' + construcaoBancoGuardado().toLatin1();
    const QString pastaNotas = cache + QStringLiteral("/esquemas");
    QDir().mkpath(pastaNotas);
    const QString nota = pastaNotas + QLatin1Char('/') + programa.fileName() + QLatin1Char('_') +
                         QString::fromLatin1(QCryptographicHash::hash(regras.readAll(), QCryptographicHash::Sha256).toHex().left(24));
    QString nome;
    {
        QFile f(nota);
        if (f.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> linhas = f.readAll().split('\n');
            if (linhas.size() >= 2 && linhas[0] == construcao)
                nome = QString::fromUtf8(linhas[1]);
        }
    }
    if (nome.isEmpty()) {
        const std::vector<LayoutTable> tabelas = layout();
        nome = nomeBancoGuardado(tipo, DatabaseSchema::creationScript(tabelas));
        // Written whole under another name and renamed, so a reader never sees half of it.
        QFile f(nota + QStringLiteral(".") + QString::number(QCoreApplication::applicationPid()));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(construcao + '\n' + nome.toUtf8() + '\n');
            f.close();
            QFile::remove(nota);
            f.rename(nota);
        }
    }
    copiaBancoGuardadoNomeado(arquivo, tipo, nome, [&](const QString &destino) { DatabaseSchema::createEmptyDatabase(destino, layout()); });
}

//! A database holding only the layout's tables (no fixed tables, no version rows).
inline void criaBancoDasTabelas(const FbConnectParams &params, const std::vector<LayoutTable> &layout)
{
    const QStringList script = schemaScript(layoutSchema(layout));
    copiaBancoGuardado(params.database, QStringLiteral("tabelas do leiaute"), script, [&](const QString &destino) {
        FbConnectParams p = params;
        p.database = destino;
        FbAttachment::createDatabase(p);
        FbAttachment conexao;
        conexao.attach(p);
        // The script's commands without their terminators, as the engine takes them one by one.
        for (QString sql : script) {
            if (sql.startsWith(QLatin1String("SET TERM")))
                continue;
            sql.chop(1);
            conexao.executeImmediate(sql);
        }
        conexao.detach();
    });
}

} // namespace tavir::test
