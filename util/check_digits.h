#pragma once

#include <QString>

// Modulo-11 check digits of CPF, CNPJ and the 9-digit state registration, as the registration
// forms use them. The digit routines read each character with the standard integer conversion,
// so a text with punctuation raises EConvertError: callers strip it first (limpaNumero).

namespace tavir {

//! One modulo-11 digit: weights 2, 3, ... from the rightmost digit, back to 2 after
//! `maxWeight` (0 = no limit); the digit is (sum x 10 mod 11) mod 10.
QString calculaDigitoModulo11(const QString &digits, int maxWeight);
//! The two check digits of a 12-digit CNPJ base.
QString digitosCNPJ(const QString &base);
//! True when the last two characters are digitosCNPJ of the rest (the length is not tested).
bool validaCNPJ(const QString &text);
//! The two check digits of a 9-digit CPF base.
QString digitosCPF(const QString &base);
//! As validaCNPJ for CPF; runs of one repeated digit are refused.
bool validaCPF(const QString &text);
//! A CNPJ cut or filled with "0" on the right to 14 characters; the empty text passes.
bool validaCNPJ14(const QString &text);
//! A 9-digit state registration, "ISENTO", or nine equal digits.
bool validaIENoveDigitos(const QString &text);
//! Appends `count` modulo-11 digits to the text and returns them.
QString calculaDigitosModulo11(const QString &digits, int count);

} // namespace tavir
