#pragma once

// The critique list of a validation as text, for the recorded lists under testdata/golden that
// the validator's results are compared with: one line per critique in list order (line number,
// offset, record, field, field content, message, rule text), after a line with the result.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace tavir {
class TCriticasZET;
class TContextoZET;
} // namespace tavir

namespace tavir::test {

//! The result line and one line per critique; tabs, line breaks and backslashes escaped.
QString serializaCriticas(bool pValido, qint64 pQtdErros, const TCriticasZET &pCriticas);

//! SHA-256 (hex) of the UTF-8 text.
QByteArray hashTexto(const QString &pTexto);

//! The deterministic damage of seed pSemente applied pQtd times to valid lines: fields replaced
//! by junk, emptied, lengthened; lines removed, repeated, swapped, cut, without a bar, of an
//! unknown record or with a field more or less; pSoNumeros keeps the junk to digits and commas.
//! Returns a line per change made, for the record.
QStringList danificaLinhas(QStringList &pLinhas, quint64 pSemente, int pQtd, bool pSoNumeros = false);

//! The test layout's contexto.rgv loaded (std::runtime_error when it does not load), validating
//! as the recorded lists do: validation 'V', obligation 'D', profile 'A'.
std::unique_ptr<TContextoZET> contextoDoLeiauteDeTeste();

//! The folder of the recorded lists (testdata/golden/validador).
QString pastaGolden();

//! The recorded text, or a null text when the file is missing.
QString leGolden(const QString &pNome);

//! Writes the text as the recorded list (used when TAVIR_GRAVA_GOLDEN is set).
void gravaGolden(const QString &pNome, const QString &pTexto);

//! TAVIR_GRAVA_GOLDEN is set: the tests write the lists instead of comparing.
bool gravandoGolden();

} // namespace tavir::test
