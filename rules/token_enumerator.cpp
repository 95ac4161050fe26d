#include "rules/token_enumerator.h"

#include <QStringView>

#include <algorithm>
#include <iterator>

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

void TTokenEnumerator::indexaSeparadores()
{
    // The copy kept shares the list's storage while the list is unchanged: any change to the list
    // gives it a storage of its own, and the index is made again.
    if (fSeparators.constData() == fSeparadoresIndexados.constData() &&
        fSeparators.size() == fSeparadoresIndexados.size())
        return;
    fSeparadoresIndexados = fSeparators;
    const QStringList &lista = fSeparadoresIndexados;
    std::fill(std::begin(fInicioPrimeiro), std::end(fInicioPrimeiro), quint16(0));
    for (const QString &sep : lista)
        if (!sep.isEmpty() && sep.front().unicode() < 256)
            ++fInicioPrimeiro[sep.front().unicode() + 1];
    for (int u = 0; u < 256; ++u)
        fInicioPrimeiro[u + 1] = quint16(fInicioPrimeiro[u + 1] + fInicioPrimeiro[u]);
    fPorPrimeiro.assign(fInicioPrimeiro[256], 0);
    quint16 proximo[256];
    std::copy(std::begin(fInicioPrimeiro), std::begin(fInicioPrimeiro) + 256, std::begin(proximo));
    for (int i = 0; i < lista.size(); ++i)
        if (!lista.at(i).isEmpty() && lista.at(i).front().unicode() < 256)
            fPorPrimeiro[proximo[lista.at(i).front().unicode()]++] = quint16(i);
}

bool TTokenEnumerator::separadorEm(int pPos) const
{
    const char16_t u = fText.at(pPos - 1).unicode();
    if (u < 256) {
        for (int k = fInicioPrimeiro[u]; k < fInicioPrimeiro[u + 1]; ++k)
            if (comecaCom(pPos, fSeparators.at(fPorPrimeiro[k])))
                return true;
        return false;
    }
    for (const QString &outro : fSeparators)
        if (!outro.isEmpty() && comecaCom(pPos, outro))
            return true;
    return false;
}

bool TTokenEnumerator::casaSeparador()
{
    fIndSeparator = -1;
    // The separator i at the read position, by the list's rules.
    const auto casa = [this](int i) {
        const QString &s = fSeparators.at(i);
        // An empty entry would match everywhere without moving.
        if (s.isEmpty() || !comecaCom(fInd, s))
            return false;
        fTamSeparator = static_cast<int>(s.size());
        if (s.size() > 1) {
            // A keyword only starts a token, and only when another separator follows it.
            if (fInd != fInicioToken)
                return false;
            const int depois = fInd + fTamSeparator;
            if (fTamText >= depois && !separadorEm(depois))
                return false;
        }
        fIndSeparator = i;
        return true;
    };
    // Only the separators that begin with the character at the read position are compared, in
    // the list's order.
    const char16_t u = fText.at(fInd - 1).unicode();
    if (u < 256) {
        for (int k = fInicioPrimeiro[u]; k < fInicioPrimeiro[u + 1]; ++k)
            if (casa(fPorPrimeiro[k]))
                return true;
    } else {
        for (int i = 0; i < fSeparators.size(); ++i)
            if (casa(i))
                return true;
    }
    if (!fSeparators.isEmpty())
        fTamSeparator = static_cast<int>(fSeparators.constLast().size());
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
    indexaSeparadores();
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
