#pragma once

#include "platform/processes/processos.h"
#include "updater/pacote_atualizacao.h"

#include <QString>

#include <functional>

namespace tavir {

//! The message of a failed update.
inline constexpr char16_t kMensagemFalhaAtualizacao[] =
    u"Não foi possível atualizar o TAVIR, tente novamente ou baixe a nova versão no site da QUIRA.";

//! What a run of the updater did.
enum class TResultadoAtualizacao {
    //! No package: nothing done, nothing started.
    Nada,
    //! The new program is in place and started.
    Atualizada,
    //! Refused or failed: the old program stays (or is put back), the package is deleted.
    Falhou,
};

//! Where and how the updater works; the defaults are the program's.
struct TOpcoesAtualizacao
{
    //! The folder of the executable replaced: the updater's own folder.
    QString pastaInstalacao;
    //! The data folder, where the package waits.
    QString pastaDados;
    //! The executable's name (tests give each run a name of its own).
    QString programa = QString::fromUtf16(kProgramaAtualizado);
    //! The graceful stop of the running copies before they are killed.
    TEsperaEncerramento espera;
    //! How long a "--versao" run may take.
    int limiteVersaoMs = 10000;
    //! Shows a message to the user.
    std::function<void(const QString &)> mensagem;
    //! Says which running program the updater waits for (once before each wait).
    std::function<void(const QString &)> aviso;
    //! Called as each step is done ("copiado", "anterior_guardado", "renomeado", "antes_de_iniciar").
    std::function<void(const char *passo)> aoPasso;
};

//! Replaces the installed program by the package in the data folder: stops this user's copies
//! running that very executable (never a program of the same name from another folder), checks the package (manifest, SHA-256, a newer version), copies it beside the
//! executable under a temporary name, runs the copy once with "--versao", keeps the old one as
//! "<program>.anterior", renames the copy over the program and starts it. After any failure the
//! old program stays or is put back, the package is deleted, the message is shown and the old
//! program is started. A run after an interrupted one finishes it or cleans up.
class TAtualizacaoTAVIR
{
public:
    explicit TAtualizacaoTAVIR(TOpcoesAtualizacao opcoes);

    //! Runs the update once.
    TResultadoAtualizacao executa();

    //! The installed program's path.
    QString executavel() const;
    //! The kept old program: "<program>.anterior".
    QString anterior() const;
    //! The new program while it is copied and checked, beside the installed one.
    QString temporario() const;
    //! The version a program prints for "--versao"; empty when it fails or prints no version.
    QString versaoDe(const QString &programa) const;
    //! What the updater says while it waits for these copies of the program to end.
    static QString textoAguardando(const std::vector<TProcessoEncontrado> &processos);

private:
    TResultadoAtualizacao falha(const QString &mensagem);
    void passo(const char *nome) const;
    void removePacote() const;
    //! The hidden copy of the old program while it becomes "<program>.anterior".
    QString guardaAnterior() const;
    //! Removes the temporary copies a run (or an interrupted one) left beside the program.
    void limpaTemporarios() const;
    bool inicia(const QString &programa) const;

    TOpcoesAtualizacao m_opcoes;
};

} // namespace tavir
