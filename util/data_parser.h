#pragma once

#include "util/gerente_caracteres_especiais.h"

#include <QChar>
#include <QString>

#include <memory>

// Brings a text down to the 51 characters of the barcode codec's virtual alphabet (blank, line
// breaks, a few signs, digits, "@", capitals and three markers) and back. With the text kept,
// repetitions, case and special characters survive by means of the markers; without it, they
// are replaced by their nearest plain character.

namespace tavir {

class TDataParser
{
public:
    TDataParser();

    //! The group marker (virtual character 48).
    QChar CharEstadoAcentuar() const { return QChar(0x2020); }
    //! The case marker (virtual character 49).
    QChar CharEstadoCapitalizar() const { return QChar(0x2021); }
    //! The repetition marker (virtual character 50).
    QChar CharEstadoRepetir() const { return QChar(0x0160); }
    //! What takes the place of markers found in the input and of characters with no place.
    QChar CharSubstituicao() const { return QChar(u' '); }
    //! The special character groups.
    const TGerenteCaracteresEspeciais &GerenteCaracEspec() const { return *m_gerente; }

    //! The text in virtual-alphabet characters; with `preservarTexto` in a form Unparse restores.
    QString Parse(const QString &input, bool preservarTexto) const;
    //! The text that Parse (with the text kept) was given.
    QString Unparse(const QString &input) const;
    //! The virtual character of an index; U+0001 for an index outside 0 to 50.
    static QChar CharAsciiVirtual(int orderOfTheChar);
    //! The index of a virtual character; -1 when it is not one.
    static int OrdAsciiVirtual(QChar charToGetOrder);

private:
    QString replaceRepetitions(const QString &text) const;
    QString markCase(const QString &text) const;
    QString encodeGroups(const QString &text) const;
    QString plainCharacters(const QString &text, bool keepMarkers) const;
    QString decodeGroups(const QString &text) const;
    QString restoreCase(const QString &text) const;
    QString expandRepetitions(const QString &text) const;

    std::unique_ptr<TGerenteCaracteresEspeciais> m_gerente;
};

} // namespace tavir
