#include "rules/token_enumerator.h"

#include <QStringView>

namespace tavir {

TTokenEnumerator::TTokenEnumerator(const QString &pText) : fTamText(static_cast<int>(pText.size())), fText(pText) {}

TTokenEnumerator::~TTokenEnumerator() = default;

QString TTokenEnumerator::Separator() const
{
    if (fIndSeparator >= 0 && fIndSeparator < fSeparators.size())
        return fSeparators.at(fIndSeparator);
    return QString();
}

bool TTokenEnumerator::comecaCom(int pPos, const QString &pSep) const
{
    if (pPos < 1 || pPos > fTamText)
        return false;
    // Most separators differ from the text in their first character: settled without a call.
    const QChar *t = fText.constData() + (pPos - 1);
    const qsizetype n = pSep.size();
    if (n == 0 || *t != pSep.front() || n > fTamText - pPos + 1)
        return n == 0;
    return QStringView(t + 1, n - 1) == QStringView(pSep).mid(1);
}

bool TTokenEnumerator::casaSeparador()
{
    fIndSeparator = -1;
    // Only the separators that begin with the character at the read position are compared.
    const QChar c = fText.at(fInd - 1);
    for (int i = 0; i < fSeparators.size(); ++i) {
        const QString &s = fSeparators.at(i);
        // An empty entry would match everywhere without moving.
        if (s.isEmpty() || s.front() != c || !comecaCom(fInd, s))
            continue;
        fTamSeparator = static_cast<int>(s.size());
        if (s.size() > 1) {
            // A keyword only starts a token, and only when another separator follows it.
            if (fInd != fInicioToken)
                continue;
            const int depois = fInd + fTamSeparator;
            if (fTamText >= depois) {
                bool seguido = false;
                for (const QString &outro : fSeparators) {
                    if (!outro.isEmpty() && comecaCom(depois, outro)) {
                        seguido = true;
                        break;
                    }
                }
                if (!seguido)
                    continue;
            }
        }
        fIndSeparator = i;
        return true;
    }
    if (!fSeparators.isEmpty())
        fTamSeparator = static_cast<int>(fSeparators.back().size());
    return false;
}

QString TTokenEnumerator::Next()
{
    if (fEof)
        return fToken;
    if (fInd > fTamText) {
        fEof = true;
        return fToken;
    }
    // The token is the text from here to the separator that ends it, taken in one piece.
    fInicioToken = fInd;
    int fim = fInd;
    for (;;) {
        if (casaSeparador()) {
            fim = fInd;
            fInd += fTamSeparator;
            fEof = fInd > fTamText;
            break;
        }
        ++fInd;
        if (fInd > fTamText) {
            fim = fInd;
            fEof = true;
            break;
        }
    }
    fToken = QStringView(fText).mid(fInicioToken - 1, fim - fInicioToken).toString();
    return fToken;
}

QString TTokenEnumerator::previewNext(int pqtd) const
{
    if (pqtd <= 0 || fInd > fTamText)
        return QString();
    return fText.mid(fInd - 1, pqtd);
}

void TTokenEnumerator::First()
{
    fEof = false;
    fInd = 1;
    fIndSeparator = -1;
    fToken.clear();
}

} // namespace tavir
