#include "platform/processes/processos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <thread>

#include <csignal>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavir {

namespace {

const QString kApagado = QStringLiteral(" (deleted)");

// The executable of a process, or an empty text when /proc does not show it.
QString executavelDe(pid_t pid)
{
    QString alvo = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // A program whose file was replaced while it runs still is that program.
    if (alvo.endsWith(kApagado))
        alvo.chop(kApagado.size());
    return alvo;
}

// The real and effective user of a process from its status, and whether it is a zombie.
bool lerEstado(pid_t pid, uid_t &real, uid_t &efetivo, bool &zumbi)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bool temUid = false;
    zumbi = false;
    const QList<QByteArray> linhas = f.readAll().split('\n');
    for (const QByteArray &linha : linhas) {
        if (linha.startsWith("State:")) {
            zumbi = linha.contains("(zombie)") || linha.mid(6).trimmed().startsWith('Z');
        } else if (linha.startsWith("Uid:")) {
            const QList<QByteArray> campos = linha.mid(4).simplified().split(' ');
            if (campos.size() < 2)
                return false;
            bool ok1 = false, ok2 = false;
            real = campos[0].toUInt(&ok1);
            efetivo = campos[1].toUInt(&ok2);
            temUid = ok1 && ok2;
        }
    }
    return temUid;
}

// Whether the process with this pid is now one of ours, alive, running an executable that passes.
template <typename Criterio>
bool processoCorresponde(pid_t pid, const Criterio &corresponde, QString *executavel)
{
    uid_t real = 0, efetivo = 0;
    bool zumbi = false;
    if (!lerEstado(pid, real, efetivo, zumbi) || zumbi)
        return false;
    const uid_t eu = ::getuid();
    if (real != eu || efetivo != eu)
        return false;
    const QString exe = executavelDe(pid);
    if (exe.isEmpty() || !corresponde(exe))
        return false;
    if (executavel)
        *executavel = exe;
    return true;
}

int pidfdOpen(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSendSignal(int fd, int sinal)
{
    return int(::syscall(SYS_pidfd_send_signal, fd, sinal, nullptr, 0));
}

void dorme(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

template <typename Criterio>
std::vector<TProcessoEncontrado> processosQue(const Criterio &corresponde)
{
    std::vector<TProcessoEncontrado> encontrados;
    const QStringList entradas = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entrada : entradas) {
        bool numero = false;
        const pid_t pid = pid_t(entrada.toInt(&numero));
        if (!numero || pid <= 0)
            continue;
        TProcessoEncontrado p;
        p.pid = pid;
        if (processoCorresponde(pid, corresponde, &p.executavel))
            encontrados.push_back(std::move(p));
    }
    return encontrados;
}

template <typename Criterio>
int sinalizaQue(const Criterio &corresponde, int sinal)
{
    int sinalizados = 0;
    for (const TProcessoEncontrado &p : processosQue(corresponde)) {
        const int fd = pidfdOpen(p.pid);
        if (fd < 0)
            continue;
        // The pid may have gone to another process between the listing and the open: the pidfd
        // now names one process for good, so it is checked once more before the signal, and a
        // signal to a pidfd whose process has ended fails instead of reaching a newcomer.
        if (processoCorresponde(p.pid, corresponde, nullptr) && pidfdSendSignal(fd, sinal) == 0)
            ++sinalizados;
        ::close(fd);
    }
    return sinalizados;
}

// Whether a process's executable is the file of this resolved path.
struct MesmoArquivo
{
    QString caminho;
    bool operator()(const QString &exe) const { return !caminho.isEmpty() && exe == caminho; }
};

} // namespace

bool executavelCorresponde(const QString &executavel, const QString &nome)
{
    if (nome.isEmpty())
        return false;
    const QString arquivo = QFileInfo(executavel).fileName();
    return arquivo.compare(nome, Qt::CaseInsensitive) == 0 || executavel.compare(nome, Qt::CaseInsensitive) == 0;
}

std::vector<TProcessoEncontrado> processosDoUsuario(const QString &nome)
{
    return processosQue([&nome](const QString &exe) { return executavelCorresponde(exe, nome); });
}

QString caminhoResolvido(const QString &arquivo)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(arquivo).absoluteFilePath()));
    const QString real = info.canonicalFilePath();
    if (!real.isEmpty())
        return real;
    const QString pasta = QFileInfo(info.absolutePath()).canonicalFilePath();
    return pasta.isEmpty() ? info.absoluteFilePath() : pasta + QLatin1Char('/') + info.fileName();
}

std::vector<TProcessoEncontrado> processosDoExecutavel(const QString &arquivo)
{
    return processosQue(MesmoArquivo{caminhoResolvido(arquivo)});
}

int sinalizaExecutavel(const QString &arquivo, int sinal)
{
    return sinalizaQue(MesmoArquivo{caminhoResolvido(arquivo)}, sinal);
}

int MatarExecutavel(const QString &arquivo)
{
    return sinalizaExecutavel(arquivo, SIGKILL);
}

bool ExisteProcesso(const QString &nome)
{
    return !processosDoUsuario(nome).empty();
}

int sinalizaProcessos(const QString &nome, int sinal)
{
    return sinalizaQue([&nome](const QString &exe) { return executavelCorresponde(exe, nome); }, sinal);
}

int EncerrarProcessos(const QString &nome)
{
    return sinalizaProcessos(nome, SIGTERM);
}

int MatarProcessos(const QString &nome)
{
    return sinalizaProcessos(nome, SIGKILL);
}

bool encerraComEspera(const QString &arquivo, const TEsperaEncerramento &espera)
{
    const auto esperar = espera.esperar ? espera.esperar : std::function<void(int)>(dorme);
    // Resolved once: the file may be replaced meanwhile, and its running copies keep this path.
    const MesmoArquivo alvo{caminhoResolvido(arquivo)};
    sinalizaQue(alvo, SIGTERM);
    int conta = 0;
    for (auto restantes = processosQue(alvo); !restantes.empty(); restantes = processosQue(alvo)) {
        if (conta >= espera.esperas) {
            // The grace is over: what still runs is killed, and the end of a killed process is
            // waited for a little while.
            sinalizaQue(alvo, SIGKILL);
            for (int i = 0; i < 50 && !processosQue(alvo).empty(); ++i)
                dorme(100);
            return processosQue(alvo).empty();
        }
        if (espera.aoAguardar)
            espera.aoAguardar(restantes);
        esperar(espera.intervaloMs);
        ++conta;
        sinalizaQue(alvo, SIGTERM);
    }
    return true;
}

} // namespace tavir
