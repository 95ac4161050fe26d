#pragma once

// Starting the stand-ins of TAVIR (tools/tavir_falso) in tests: a copy under a given name in a
// folder, run until the test ends.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace tavir::test {

//! Copies the stand-in `programa` to `destino`, executable; false when the copy failed.
inline bool copiaFalso(const QString &programa, const QString &destino)
{
    QFile::remove(destino);
    if (!QFile::copy(programa, destino))
        return false;
    return QFile::setPermissions(destino, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

//! The prefix that runs a program as another user (nobody) through setpriv; empty when this
//! process cannot do that (it is not root, or setpriv is missing).
inline QStringList comoOutroUsuario()
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (::getuid() != 0 || setpriv.isEmpty())
        return {};
    return {setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
}

//! A new folder under /tmp that another user can enter (mode 0755); removed with what it holds
//! when it goes out of scope.
class PastaCompartilhada
{
public:
    PastaCompartilhada()
    {
        QByteArray modelo("/tmp/tavir_teste_XXXXXX");
        if (::mkdtemp(modelo.data()) && ::chmod(modelo.constData(), 0755) == 0)
            m_caminho = QFile::decodeName(modelo);
    }
    ~PastaCompartilhada()
    {
        if (!m_caminho.isEmpty())
            QDir(m_caminho).removeRecursively();
    }
    PastaCompartilhada(const PastaCompartilhada &) = delete;
    PastaCompartilhada &operator=(const PastaCompartilhada &) = delete;
    //! Its path; empty when it could not be made.
    const QString &caminho() const { return m_caminho; }

private:
    QString m_caminho;
};

//! A running stand-in: started from `executavel` (through `prefixo`, such as setpriv, when
//! given), ready once it said "pronto"; killed when it goes out of scope.
class FalsoEmExecucao
{
public:
    explicit FalsoEmExecucao(const QString &executavel, const QStringList &prefixo = {})
    {
        QStringList argumentos = prefixo;
        argumentos << executavel;
        const QString programa = argumentos.takeFirst();
        m_processo.start(programa, argumentos);
        if (m_processo.waitForStarted(10000) && m_processo.waitForReadyRead(10000))
            m_pronto = m_processo.readLine().trimmed() == "pronto";
    }
    ~FalsoEmExecucao()
    {
        if (m_processo.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_processo.processId()), SIGKILL);
            m_processo.waitForFinished(10000);
        }
    }
    bool pronto() const { return m_pronto; }
    pid_t pid() const { return pid_t(m_processo.processId()); }
    //! Waits for its end; true when it ended within `ms`.
    bool terminou(int ms) { return m_processo.state() == QProcess::NotRunning || m_processo.waitForFinished(ms); }
    //! True when it ended by itself with code 0, false when a signal ended it.
    bool terminouNormalmente() const { return m_processo.exitStatus() == QProcess::NormalExit && m_processo.exitCode() == 0; }
    bool rodando() const { return m_processo.state() != QProcess::NotRunning; }

private:
    QProcess m_processo;
    bool m_pronto = false;
};

} // namespace tavir::test
