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
    return pPos >= 1 && pPos <= fTamText && QStringView(fText).mid(pPos - 1).startsWith(pSep);
}

bool TTokenEnumerator::casaSeparador()
{
    fIndSeparator = -1;
    for (int i = 0; i < fSeparators.size(); ++i) {
        const QString &s = fSeparators.at(i);
        fTamSeparator = static_cast<int>(s.size());
        // An empty entry would match everywhere without moving.
        if (s.isEmpty() || !comecaCom(fInd, s))
            continue;
        if (s.size() > 1) {
            // A keyword only starts a token, and only when another separator follows it.
            if (!fToken.isEmpty())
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
    fToken.clear();
    for (;;) {
        if (casaSeparador()) {
            fInd += fTamSeparator;
            fEof = fInd > fTamText;
            break;
        }
        fToken += fText.at(fInd - 1);
        ++fInd;
        if (fInd > fTamText) {
            fEof = true;
            break;
        }
    }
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
