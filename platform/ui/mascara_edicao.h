#pragma once

#include <QChar>
#include <QString>

namespace tavir {

//! An edit mask in the widget kit's form: the input mask of QLineEdit, whether the stored value
//! keeps the literals, and the character shown in the blanks.
struct TMascaraEdicao
{
    QString inputMask;
    bool salvaLiterais = true;
    QChar branco = QLatin1Char('_');
    bool operator==(const TMascaraEdicao &) const = default;
};

//! Converts an edit mask of the masks' dictionary and the fields ("99.999.999/9999-99;0; ":
//! picture, "0" or "1" for keeping the literals, the blank) to the widget kit's. Pictures:
//! 0 digit, 9 optional digit, # digit or sign, L letter, l optional letter, A letter or digit,
//! a optional, C any character, c optional, > upper case, < lower case, <> neither, \ literal,
//! ! leading blanks (dropped); any other character is a literal.
TMascaraEdicao converteMascara(const QString &pMascara);

//! The value a field stores from a masked text: the text itself when the mask keeps literals,
//! else only the characters typed into the mask's positions, trailing blanks removed.
QString valorDaMascara(const QString &pMascara, const QString &pTexto);

} // namespace tavir
