#pragma once

#include <QString>

#include <optional>

// Secrets the program keeps for the user (the passwords of stored connections) are written
// protected by a key of this user: a random key made on first use in the user's data folder,
// readable by the user alone (mode 0600), and authenticated encryption (AES-256-GCM). A protected
// text reads "PROT1:" and the base-64 of the nonce, the cipher text and the tag.

namespace tavir::protecao {

//! The protected form of a text; raises EInOutError when the user's key cannot be made or read.
QString protege(const QString &pTexto);
//! True when the text has the protected form (it may still belong to another user's key).
bool protegido(const QString &pTexto);
//! The clear text of a protected text. A text not in the protected form is given back as it is
//! (an older store kept it in the clear); a protected text that this user's key does not open
//! (another user's, or damaged) gives nothing.
std::optional<QString> desprotege(const QString &pTexto);
//! The file of the user's key.
QString arquivoChave();

} // namespace tavir::protecao
