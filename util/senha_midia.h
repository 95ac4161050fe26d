#pragma once

#include <QString>

// The code that carries the two passwords of the transmission media reader: 20 letters (A to Z,
// a to z). Letters 1 to 8 and 11 to 18 are the two halves that carry the passwords, letter 9 sets
// where the decoding starts, letter 10 is not used, letters 19 and 20 check the halves.

namespace tavir {

//! Trims pSenha in place and checks its form; false with the reason in pMensagem. An empty code
//! is valid.
bool validaSenhaMidia(QString &pSenha, QString &pMensagem);
//! The two check letters of a code (from its two halves).
QString digitosSenhaMidia(const QString &pSenha);
//! Checks the code and derives its two passwords; false with the reason in pMensagem, the
//! passwords then untouched. An empty code gives two empty passwords.
bool extraiSenhasMidia(QString &pSenha1, QString &pSenha2, QString pSenha, QString &pMensagem);

} // namespace tavir
