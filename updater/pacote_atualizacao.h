#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavir {

//! The name of the program an update replaces.
inline constexpr char16_t kProgramaAtualizado[] = u"TAVIR";

//! The update package a program leaves in its data folder for the updater: the new executable
//! "NEW_<program>" and beside it its manifest "NEW_<program>.manifesto", UTF-8 lines
//! "programa=<program>", "versao=<n.n...>" and "sha256=<64 lower-case hex digits>".
struct TManifestoAtualizacao
{
    QString programa;
    QString versao;
    //! The SHA-256 of the executable, 64 lower-case hex digits.
    QByteArray sha256;
};

//! "NEW_<program>": the new executable in the data folder.
QString arquivoPacote(const QString &pastaDados, const QString &programa = QString::fromUtf16(kProgramaAtualizado));
//! "NEW_<program>.manifesto": its manifest beside it.
QString arquivoManifesto(const QString &pastaDados, const QString &programa = QString::fromUtf16(kProgramaAtualizado));

//! The text of a manifest.
QByteArray textoManifesto(const TManifestoAtualizacao &m);
//! Reads a manifest's text; nothing when a line is missing or malformed.
std::optional<TManifestoAtualizacao> leManifesto(const QByteArray &texto);

//! The SHA-256 of a file in lower-case hex; raises EInOutError when it cannot be read.
QByteArray sha256Arquivo(const QString &arquivo);

//! True when `versao` is numbers separated by "." (2, 1.4, 3.2.0.17).
bool versaoValida(const QString &versao);
//! Compares two valid versions part by part, missing parts being 0: <0, 0 or >0.
int comparaVersoes(const QString &a, const QString &b);

//! Copies `origem` to `destino` with the permissions `modo`, and forces it to the disk before
//! returning; raises EInOutError (the destination is removed) when that fails.
void copiaComSincronizacao(const QString &origem, const QString &destino, unsigned modo);
//! Renames `origem` over `destino` in one step and forces the folder's entry to the disk; raises
//! EInOutError when the rename fails.
void renomeiaComSincronizacao(const QString &origem, const QString &destino);

//! TAVIR's side of the hand-off, once the update check has the download: checks the download
//! against the digest of the version list, puts it as the package in `pastaDados` and its
//! manifest beside it, each written under a temporary name and renamed, the manifest last (a
//! package without a manifest is refused by the updater). Raises TavirError when the download
//! does not match the digest, EInOutError when a file cannot be written.
void gravaPacoteAtualizacao(const QString &pastaDados, const QString &arquivoBaixado, const QString &versao,
                            const QByteArray &sha256Esperado,
                            const QString &programa = QString::fromUtf16(kProgramaAtualizado));

} // namespace tavir
