#include "tools/testsupport/test_support.h"

#include "platform/firebird/fb_environment.h"
#include "platform/paths/app_paths.h"
#include "platform/ui/pausa_janela.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <unistd.h>

namespace tavir::test {

namespace internal {
QTemporaryDir *privateTempDir = nullptr;
}

QString tempDir()
{
    return internal::privateTempDir ? internal::privateTempDir->path() : QDir::tempPath();
}

QString testDataDir()
{
    const char *dir = std::getenv("TAVIR_TESTDATA_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QStringLiteral("testdata");
}

QString testData(const QString &relative)
{
    return testDataDir() + QLatin1Char('/') + relative;
}

void copiaArvore(const QString &de, const QString &para)
{
    QDir().mkpath(para);
    QDirIterator it(de, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString origem = it.next();
        const QString alvo = para + origem.mid(de.size());
        const bool ok = it.fileInfo().isDir() ? QDir().mkpath(alvo) : (QFile::remove(alvo), QFile::copy(origem, alvo));
        if (!ok)
            throw std::runtime_error("não foi possível copiar " + origem.toStdString() + " para " + alvo.toStdString());
    }
}

void copiaPastaGuardada(const QString &familia, const QString &versao, const QString &destino,
                        const std::function<void(const QString &)> &faz)
{
    QDir().mkpath(destino);
    const QString cache = qEnvironmentVariable("TAVIR_CACHE_BANCOS");
    if (cache.isEmpty()) {
        faz(destino);
        return;
    }
    const QString pastaFamilia = cache + QStringLiteral("/pastas/") + familia;
    const QString guardada = pastaFamilia + QLatin1Char('/') + versao;
    QDir().mkpath(pastaFamilia);
    // The tests that need it wait here while the first of them makes it; the copy is made under
    // the lock too, so a newer version never removes a folder while it is being copied. A lock
    // left by a test that died is taken over.
    QLockFile trava(pastaFamilia + QStringLiteral(".lock"));
    trava.setStaleLockTime(10 * 60 * 1000);
    if (!trava.lock())
        throw std::runtime_error("não foi possível travar " + pastaFamilia.toStdString());
    if (!QFileInfo::exists(guardada)) {
        // Older versions (and a folder left half made) are of no further use.
        for (const QString &velha : QDir(pastaFamilia).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(pastaFamilia + QLatin1Char('/') + velha).removeRecursively();
        const QString provisoria = pastaFamilia + QStringLiteral("/provisoria_") + versao;
        QDir().mkpath(provisoria);
        faz(provisoria);
        if (!QDir().rename(provisoria, guardada))
            throw std::runtime_error("não foi possível guardar " + guardada.toStdString());
    }
    copiaArvore(guardada, destino);
}

QString versaoDoDia(const QByteArray &receita)
{
    return QDateTime::currentDateTimeUtc().date().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') +
           QString::fromLatin1(QCryptographicHash::hash(receita, QCryptographicHash::Sha256).toHex().left(16));
}

void trocaPastaNasConfiguracoes(const QString &pasta, const QByteArray &de, const QByteArray &para)
{
    if (de.isEmpty() || de == para)
        return;
    QDirIterator ini(pasta, {QStringLiteral("*.ini")}, QDir::Files, QDirIterator::Subdirectories);
    while (ini.hasNext()) {
        QFile f(ini.next());
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("não foi possível ler " + f.fileName().toStdString());
        QByteArray texto = f.readAll();
        f.close();
        if (!texto.contains(de))
            continue;
        texto.replace(de, para);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(texto) != texto.size())
            throw std::runtime_error("não foi possível gravar " + f.fileName().toStdString());
    }
}

void compilaContextoGuardado(const QString &familia, const QString &base, const QString &ferramenta,
                             bool familiaPorDigesto)
{
    // What the compiler compiles and the compiler itself name the output.
    QCryptographicHash entradas(QCryptographicHash::Sha256);
    const QFileInfo programa(ferramenta);
    entradas.addData(QByteArray::number(programa.lastModified().toMSecsSinceEpoch()) + ' ' + QByteArray::number(programa.size()));
    const QString xml = base + QStringLiteral("/xml");
    for (const QString &nome : QDir(xml).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        QFile x(xml + QLatin1Char('/') + nome);
        if (!x.open(QIODevice::ReadOnly))
            throw std::runtime_error("não foi possível ler " + x.fileName().toStdString());
        entradas.addData(nome.toUtf8() + '\0');
        entradas.addData(x.readAll());
    }
    const QString digesto = QString::fromLatin1(entradas.result().toHex().left(24));
    copiaPastaGuardada(familiaPorDigesto ? familia + digesto : familia, digesto, base,
                       [&xml, &ferramenta](const QString &destino) {
                           QDir().mkpath(destino + QStringLiteral("/plano"));
                           QDir().mkpath(destino + QStringLiteral("/cifrado"));
                           QProcess gera;
                           QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                           env.insert(QStringLiteral("TAVIR_HOME"), QFileInfo(ferramenta).absolutePath());
                           gera.setProcessEnvironment(env);
                           gera.start(ferramenta, {xml, destino + QStringLiteral("/plano"), destino + QStringLiteral("/cifrado")});
                           if (!gera.waitForFinished(120000) || gera.exitStatus() != QProcess::NormalExit || gera.exitCode() != 0)
                               throw std::runtime_error("gera_contexto: " + gera.readAllStandardError().toStdString());
                       });
}

namespace {

// The system's shared memory, where the test folders go when it has room for them.
const char kMemoria[] = "/dev/shm";
const char kPrefixoMemoria[] = "tavir-teste-";
constexpr qint64 kMemoriaMinima = 2LL * 1024 * 1024 * 1024;

// The folders in memory of test processes that died without removing theirs (killed at their
// time limit): the process is gone and the folder has not changed for an hour.
void removeSobrasNaMemoria()
{
    const QDir memoria(QString::fromLatin1(kMemoria));
    const QDateTime limite = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (const QFileInfo &i : memoria.entryInfoList({QLatin1String(kPrefixoMemoria) + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = i.fileName().mid(int(sizeof(kPrefixoMemoria)) - 1).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        if (!ok || pid <= 0 || i.isSymLink() || i.ownerId() != getuid() || i.lastModified().toUTC() > limite)
            continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QDir(i.filePath()).removeRecursively();
    }
}

// Where the private folders of the tests are made: a TMPDIR the caller gave; else the system's
// shared memory when it has room (a test's databases and the engine's mapped files are thrown
// away with its folder, and a disk's journal and block allocation took much of the tests' time);
// else the system's temporary folder.
QString modeloPastaTemporaria()
{
    const QString nome = QCoreApplication::applicationName();
    if (qEnvironmentVariableIsEmpty("TMPDIR")) {
        const QString memoria = QString::fromLatin1(kMemoria);
        if (AppPaths::emMemoria(memoria) && QFileInfo(memoria).isWritable() && QStorageInfo(memoria).bytesAvailable() >= kMemoriaMinima) {
            removeSobrasNaMemoria();
            return memoria + QLatin1Char('/') + QLatin1String(kPrefixoMemoria) + QString::number(getpid()) + QLatin1Char('-') + nome +
                   QStringLiteral("-XXXXXX");
        }
    }
    return QDir::tempPath() + QLatin1Char('/') + nome + QStringLiteral("-XXXXXX");
}

int executaNaPastaTemporaria()
{
    QTemporaryDir dir(modeloPastaTemporaria());
    if (!dir.isValid())
        return 2;
    internal::privateTempDir = &dir;
    const QByteArray path = QFile::encodeName(dir.path());
    setenv("TMPDIR", path.constData(), 1);
    setenv("TAVIR_HOME", path.constData(), 1);
    // The engine's lock folders of the test's data folders go with the test's folder.
    const QByteArray execucao = path + "/execucao";
    QDir().mkpath(QFile::decodeName(execucao));
    QFile::setPermissions(QFile::decodeName(execucao), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", execucao.constData(), 1);
    // A test's databases are thrown away with its folder: no page needs to reach the disk, in
    // this process or in the programs it starts.
    setenv("TAVIR_ESCRITA_FORCADA", "0", 1);
    // The self-starting windows begin their work at once instead of after their shipped pause
    // (platform/ui/pausa_janela.h); a test of the pause itself clears it.
    tavir::pausaJanelaTesteMs() = 10;
    FbEnvironment::setForcedWrites(false);

    const int rc = RUN_ALL_TESTS();
    internal::privateTempDir = nullptr;
    return rc;
}

} // namespace

int executaTestes()
{
    const int rc = executaNaPastaTemporaria();
    // The engine's own shutdown, run from the exit handlers, can wait forever on one of its threads
    // on a loaded machine. Every result is written and the temporary folder is gone by now, so the
    // program ends here without it.
    std::fflush(nullptr);
    std::_Exit(rc);
}

} // namespace tavir::test
