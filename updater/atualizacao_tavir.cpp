/*
 * Takes one update from waiting package to started program. executa() goes in a fixed order:
 * package present, running copies ended, folder writable, manifest and digest checked, versions
 * compared, then the copy and the renames. Once a package is found, refusals and caught errors
 * leave through falha(), which deletes it, so the next run does not try it again. Progress is kept
 * only on the disk: an interrupted run leaves the package in place, and the next one compares
 * hashes to see what remains. New bytes reach the program's name by a rename inside the
 * installation folder, not by writing into it.
 */
#include "updater/atualizacao_tavir.h"

#include "platform/errors/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tavir {

namespace {

constexpr unsigned kModoExecutavel = 0755;

// Whether this user can create files in the folder; the reason when not.
bool pastaGravavel(const QString &pasta, QString &motivo)
{
    const QString teste = pasta + QStringLiteral("/.atualizacao_teste");
    const QByteArray nome = QFile::encodeName(teste);
    // Creating a real file lets the kernel decide, so a read-only mount counts as much as the mode
    // bits. Without O_EXCL, a probe file left by an interrupted run does not make the test fail.
    const int fd = ::open(nome.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        motivo = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::close(fd);
    ::unlink(nome.constData());
    return true;
}

} // namespace

TAtualizacaoTAVIR::TAtualizacaoTAVIR(TOpcoesAtualizacao opcoes) : m_opcoes(std::move(opcoes))
{
    m_opcoes.pastaInstalacao = QDir::cleanPath(m_opcoes.pastaInstalacao);
    m_opcoes.pastaDados = QDir::cleanPath(m_opcoes.pastaDados);
}

QString TAtualizacaoTAVIR::executavel() const
{
    return m_opcoes.pastaInstalacao + QLatin1Char('/') + m_opcoes.programa;
}

QString TAtualizacaoTAVIR::anterior() const
{
    return executavel() + QStringLiteral(".anterior");
}

QString TAtualizacaoTAVIR::temporario() const
{
    // Must stay in the installation folder, since rename() cannot cross file systems. "TAVIR"
    // gives ".TAVIR.novo".
    return m_opcoes.pastaInstalacao + QStringLiteral("/.") + m_opcoes.programa + QStringLiteral(".novo");
}

QString TAtualizacaoTAVIR::versaoDe(const QString &programa) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(programa, {QStringLiteral("--versao")});
    // Start, finish and the wait after a kill each have the full limit: with 10000 ms, a program
    // that hangs can hold the updater for more than 10 seconds.
    if (!p.waitForStarted(m_opcoes.limiteVersaoMs))
        return {};
    if (!p.waitForFinished(m_opcoes.limiteVersaoMs)) {
        p.kill();
        p.waitForFinished(m_opcoes.limiteVersaoMs);
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    // Standard error is kept on its own channel, so a warning there does not spoil the version.
    // "2.0.0\n" becomes "2.0.0"; other text gives an empty string, which executa() treats as a
    // failure.
    const QString versao = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return versaoValida(versao) ? versao : QString();
}

QString TAtualizacaoTAVIR::textoAguardando(const std::vector<TProcessoEncontrado> &processos)
{
    QStringList quais;
    for (const TProcessoEncontrado &p : processos)
        quais << QStringLiteral("%1 (processo %2)").arg(p.executavel).arg(p.pid);
    return QStringLiteral("Aguardando o encerramento do TAVIR em execução: %1").arg(quais.join(QStringLiteral(", ")));
}

QString TAtualizacaoTAVIR::guardaAnterior() const
{
    return m_opcoes.pastaInstalacao + QStringLiteral("/.") + m_opcoes.programa + QStringLiteral(".anterior");
}

void TAtualizacaoTAVIR::limpaTemporarios() const
{
    QFile::remove(temporario());
    QFile::remove(guardaAnterior());
}

void TAtualizacaoTAVIR::passo(const char *nome) const
{
    if (m_opcoes.aoPasso)
        m_opcoes.aoPasso(nome);
}

void TAtualizacaoTAVIR::removePacote() const
{
    QFile::remove(arquivoManifesto(m_opcoes.pastaDados, m_opcoes.programa));
    QFile::remove(arquivoPacote(m_opcoes.pastaDados, m_opcoes.programa));
}

bool TAtualizacaoTAVIR::inicia(const QString &programa) const
{
    if (!QFileInfo::exists(programa))
        return false;
    QProcess p;
    p.setProgram(programa);
    p.setWorkingDirectory(m_opcoes.pastaInstalacao);
    // Detached, so the program outlives the updater. True means only that it was started, not that
    // it stays up.
    return p.startDetached();
}

TResultadoAtualizacao TAtualizacaoTAVIR::falha(const QString &mensagem)
{
    // The old program is put back when the new one already took its name.
    if (!QFileInfo::exists(executavel()) && QFileInfo::exists(anterior())) {
        try {
            // Copied, not renamed, so that the kept old program stays available. An error here is
            // swallowed because the cleanup and the message below must still happen.
            copiaComSincronizacao(anterior(), temporario(), kModoExecutavel);
            renomeiaComSincronizacao(temporario(), executavel());
        } catch (const TavirError &) {
        }
    }
    // Only after the attempt above, which uses the same temporary name.
    limpaTemporarios();
    removePacote();
    if (m_opcoes.mensagem)
        m_opcoes.mensagem(mensagem);
    // A copy still running (one that could not be stopped) is not started twice.
    if (processosDoExecutavel(executavel()).empty())
        inicia(executavel());
    return TResultadoAtualizacao::Falhou;
}

TResultadoAtualizacao TAtualizacaoTAVIR::executa()
{
    const QString mensagemFalha = QString::fromUtf16(kMensagemFalhaAtualizacao);
    const QString pacote = arquivoPacote(m_opcoes.pastaDados, m_opcoes.programa);
    if (!QFileInfo::exists(pacote))
        return TResultadoAtualizacao::Nada;
    try {
        // A local copy of the options: the notice is added for this run only, and a caller's own
        // aoAguardar is left as it is.
        TEsperaEncerramento espera = m_opcoes.espera;
        if (m_opcoes.aviso && !espera.aoAguardar)
            espera.aoAguardar = [this](const std::vector<TProcessoEncontrado> &processos) {
                m_opcoes.aviso(textoAguardando(processos));
            };
        if (!encerraComEspera(executavel(), espera))
            return falha(mensagemFalha);

        QString motivo;
        if (!pastaGravavel(m_opcoes.pastaInstalacao, motivo))
            return falha(QStringLiteral("O TAVIR não pode ser atualizado por este usuário: a pasta de instalação %1 não "
                                        "permite gravação (%2). Uma instalação do sistema é atualizada pelo seu "
                                        "gerenciador de pacotes.")
                             .arg(m_opcoes.pastaInstalacao, motivo));

        QFile arquivoM(arquivoManifesto(m_opcoes.pastaDados, m_opcoes.programa));
        if (!arquivoM.open(QIODevice::ReadOnly))
            return falha(mensagemFalha);
        const std::optional<TManifestoAtualizacao> manifesto = leManifesto(arquivoM.read(4096));
        arquivoM.close();
        // The order matters: the manifest must exist before it is dereferenced, and the hash,
        // which reads the whole package, comes last.
        if (!manifesto || manifesto->programa != m_opcoes.programa || sha256Arquivo(pacote) != manifesto->sha256)
            return falha(mensagemFalha);

        // False for an empty installation folder: the version comparison and the keeping of an old
        // program are then skipped.
        const bool instalado = QFileInfo::exists(executavel());
        // A run cut short after the rename left the new program in place: it only has to start.
        if (instalado && sha256Arquivo(executavel()) == manifesto->sha256) {
            // Without this branch, a second run would compare 2.0.0 with 2.0.0 below and refuse
            // its own finished work.
            limpaTemporarios();
            passo("antes_de_iniciar");
            if (!inicia(executavel()))
                return falha(mensagemFalha);
            removePacote();
            return TResultadoAtualizacao::Atualizada;
        }
        if (instalado) {
            const QString versaoInstalada = versaoDe(executavel());
            if (versaoInstalada.isEmpty() || comparaVersoes(manifesto->versao, versaoInstalada) <= 0)
                return falha(mensagemFalha);
        }

        copiaComSincronizacao(pacote, temporario(), kModoExecutavel);
        if (sha256Arquivo(temporario()) != manifesto->sha256)
            return falha(mensagemFalha);
        passo("copiado");
        // The copy runs once before it takes the program's place.
        if (versaoDe(temporario()) != manifesto->versao)
            return falha(mensagemFalha);

        if (instalado) {
            // Two steps, so that a cut during the copy leaves the earlier "<program>.anterior"
            // whole, and the program's own name is not empty meanwhile.
            copiaComSincronizacao(executavel(), guardaAnterior(), kModoExecutavel);
            renomeiaComSincronizacao(guardaAnterior(), anterior());
            passo("anterior_guardado");
        }
        renomeiaComSincronizacao(temporario(), executavel());
        passo("renomeado");

        passo("antes_de_iniciar");
        if (!inicia(executavel())) {
            // The new program does not start: the old one takes its name back.
            if (instalado) {
                // Done here because falha() restores only when no file has the program's name, and
                // now the new program has it.
                copiaComSincronizacao(anterior(), temporario(), kModoExecutavel);
                renomeiaComSincronizacao(temporario(), executavel());
            }
            return falha(mensagemFalha);
        }
        limpaTemporarios();
        removePacote();
        return TResultadoAtualizacao::Atualizada;
    } catch (const TavirError &) {
        return falha(mensagemFalha);
    }
}

} // namespace tavir
