#pragma once

// Runs a program under test as a user starts it, on a data folder (TAVIR_HOME) and, when given, a
// temporary folder (TMPDIR) of its own, and gathers how it ended: exit code, standard output and
// standard error. A program that does not start or does not end in ten minutes is killed.

#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace tavir::test {

struct Saida
{
    int codigo = -1;
    //! The program ended by itself, not by a signal.
    bool normal = false;
    QString saida, erros;
};

//! The environment with the data folder, the temporary folder (made if missing; inherited when
//! empty) and, for a program with a window, the offscreen platform.
inline QProcessEnvironment ambientePrograma(const QString &dados, const QString &temporaria = {}, bool janela = false)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVIR_HOME"), dados);
    if (!temporaria.isEmpty()) {
        QDir().mkpath(temporaria);
        env.insert(QStringLiteral("TMPDIR"), temporaria);
    }
    if (janela)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

//! Waits for a started process to end and collects what it left; kills it when it hangs.
inline Saida esperaPrograma(QProcess &p, const QString &programa)
{
    Saida r;
    if (!p.waitForStarted(30000) || !p.waitForFinished(600000)) {
        p.kill();
        p.waitForFinished();
        r.erros = QStringLiteral("o programa não terminou: ") + programa;
        return r;
    }
    r.normal = p.exitStatus() == QProcess::NormalExit;
    r.codigo = r.normal ? p.exitCode() : -1;
    r.saida = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.erros = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

inline Saida executaPrograma(const QString &programa, const QStringList &argumentos, const QProcessEnvironment &ambiente)
{
    QProcess p;
    p.setProcessEnvironment(ambiente);
    p.start(programa, argumentos);
    return esperaPrograma(p, programa);
}

//! Leaves in `dados` (emptied first) the data folder that `faz`, the program's runs over the
//! folder it is given, leaves: they run once per test process for the same `nome`, in a folder of
//! their own, and each call gets a copy whose settings name its own folder. For the folders a case
//! only starts from (a first start, an import), never for the runs a case is about.
inline void pastaDeDadosCopiada(const QString &nome, const QString &dados, const std::function<void(const QString &)> &faz)
{
    static QSet<QString> feitas;
    const QString modelo = tempDir() + QStringLiteral("/modelo_") + nome;
    if (!feitas.contains(nome)) {
        QDir(modelo).removeRecursively();
        faz(modelo);
        if (::testing::Test::HasFatalFailure())
            return;
        feitas.insert(nome);
    }
    QDir(dados).removeRecursively();
    copiaArvore(modelo, dados);
    trocaPastaNasConfiguracoes(dados, modelo.toUtf8(), dados.toUtf8());
}

} // namespace tavir::test
