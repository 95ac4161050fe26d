#pragma once

#include "platform/certstore/certificate.h"
#include "tools/testsupport/pki_teste.h"
#include "tools/testsupport/print_qt.h"

#include <QFile>

#include <sys/stat.h>

namespace tavir::test {

//! The permission bits of a file or folder (0700, 0600...).
inline unsigned modoArquivo(const QString &caminho)
{
    struct stat st {};
    return ::stat(QFile::encodeName(caminho).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

//! The certificate `nome` of this process's test PKI.
inline CertificateRef certificadoDaPki(const QString &nome)
{
    return Certificate::loadAll(ambientePki().pki->certificado(nome)).first();
}

} // namespace tavir::test
