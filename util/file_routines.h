#pragma once

#include <QString>
#include <QStringList>

// Files and folders. Text files are Windows-1252 on disk (platform/text). Paths use "/"; the
// folders the program keeps beside itself come from AppPaths. None of these routines changes
// the process's current directory.

namespace tavir {

//! The program folder (AppPaths::programDir) with a trailing "/".
QString diretorioAplicacao();
//! The system-wide folder where installed programs keep their settings files ("/etc/").
QString diretorioWindows();

//! Creates every missing folder of the path; true. Raises EInOutError naming the folder that
//! cannot be created.
bool criaDiretorio(const QString &path);
//! Deletes the folder with all its files and subfolders, as far as it can; links are removed,
//! never followed. Raises EInOutError for an empty path, the root, the user's home or a folder
//! holding it.
void apagaDiretorio(const QString &folder);
//! When the folder exists, deletes its files and subfolders (as far as it can) and keeps the
//! folder; refuses the same paths as apagaDiretorio.
void esvaziaDiretorio(const QString &folder);
//! Deletes a folder tree; a missing folder is no error; a tree that cannot be removed whole
//! raises EInOutError "Erro no DelTree dodiretório: " + folder. Refuses as apagaDiretorio.
void DelTree(const QString &folder);
//! Adds to `list` the names (without folder) of the entries of folder + mask that are not
//! folders, in name order; the mask starts with its separator ("\*.xml" or "/*.xml") and matches
//! without regard to case. A missing folder adds nothing; an unreadable one raises EInOutError.
void listaArquivos(const QString &folder, QStringList &list, const QString &mask);

//! The whole file as text; raises EInOutError naming the file when it cannot be read.
QString lerArquivoTexto(const QString &fileName);
//! Writes the text as the whole file, creating or replacing it; the old file stays whole until
//! the new one is complete. Raises EInOutError naming the file when it cannot be written.
void gravaArquivoTexto(const QString &text, const QString &fileName);
//! The CRC-32 (zip, PNG) of the file's bytes as 8 upper-case hexadecimal digits ("00000000" for an
//! empty file). Raises EInOutError naming the file when it cannot be opened or read, so that two
//! unreadable files never give equal fingerprints.
QString calculaCRCArquivo(const QString &fileName);
//! Copies the file's bytes to the target, which is replaced only when the copy is complete.
//! Raises EInOutError "Arquivo <source> não pode ser aberto" or "Arquivo <target> não pode ser
//! criado", and EInOutError naming the source for a read error; false when the target cannot be
//! written whole (it is then left as it was).
bool copiaArquivo(const QString &source, const QString &target);
//! The size in kilobytes with thousands separator and 2 decimals, at most 6 significant digits
//! ('1.234,57'); raises EInOutError naming the file when it cannot be opened.
QString tamanhoArquivoKB(const QString &fileName);

} // namespace tavir
