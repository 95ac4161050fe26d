#pragma once

#include "platform/errors/errors.h"

#include <QString>

namespace tavir {

//! A certificate, key or store that cannot be read, opened or used.
class ECertStoreError : public TavirError
{
public:
    using TavirError::TavirError;
};

//! A wrong password of an A1 file or a wrong PIN of a token: the user may type it again.
class ESenhaIncorretaError : public ECertStoreError
{
public:
    using ECertStoreError::ECertStoreError;
};

//! Loads OpenSSL's default and legacy providers once per process, so PKCS#12 files made with
//! older ciphers (RC2-40, 3DES) open beside the current ones. Raises ECertStoreError when the
//! default provider cannot be loaded; a missing legacy provider only costs those older files.
void ensureOpenSslProviders();

//! The text of OpenSSL's last errors (for logs and technical detail), emptying its queue.
QString takeOpenSslErrors();

} // namespace tavir
