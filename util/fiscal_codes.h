#pragma once

#include <QString>
#include <QStringList>

// Fixed lookups shared by several subsystems: state names, the content code and file kind of a
// record file's header, profile bits, and record lines by record id.

namespace tavir {

//! The name of the state with the two-letter code (any case); empty for an unknown code.
QString nomeEstado(const QString &uf);
//! The content code (COD_CTD) of an obligation letter.
int obtemCodCtd(const QString &obrigacao);
//! The file-kind indicator (IND_ARQ) of an obligation letter.
int obtemIndArq(const QString &obrigacao);
//! The letter A-R of a profile (a-i) and direction ("E" entries, anything else exits).
QChar letraPerfil(QChar perfil, QChar direcao, QChar padrao);
//! The bit of that letter in a profile mask: A is 2^17 ... R is 2^0; 0 when there is none.
int obtemBitPerfil(QChar perfil, QChar direcao);
//! The first line starting "|" + id + "|", or `padrao` when none does.
QString obtemLinhaRegistro(const QStringList &linhas, const QString &idRegistro, const QString &padrao);
//! Replaces the first line starting "|" + id + "|" by `novaLinha`.
void substituiLinhaRegistro(QStringList &linhas, const QString &idRegistro, const QString &novaLinha);

} // namespace tavir
