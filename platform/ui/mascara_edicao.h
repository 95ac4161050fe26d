#pragma once

#include <QChar>
#include <QRegularExpressionValidator>
#include <QString>

#include <functional>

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

//! A mask of the regular-expression kind: the text typed must stay a beginning of a text the whole
//! expression matches ("[0-9]{0,13},[0-9]{0,2}": up to 13 digits, a comma, up to 2 digits); a
//! text left unfinished when the editor is left goes through the completion given, if any.
class TMascaraRegular : public QRegularExpressionValidator
{
public:
    explicit TMascaraRegular(const QString &pExpressao, std::function<QString(const QString &)> pCompleta = {},
                             QObject *pPai = nullptr);
    const QString &expressao() const noexcept { return m_expressao; }
    void fixup(QString &pTexto) const override;

private:
    QString m_expressao;
    std::function<QString(const QString &)> m_completa;
};

} // namespace tavir
