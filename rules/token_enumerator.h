#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace tavir {

//! Cuts a text into tokens at the separators of an ordered list. Each step yields the text that
//! stands before the next separator and remembers which separator ended it. A separator of
//! several characters is a keyword: it is only recognised at the start of a token and only when
//! another separator (or the end of the text) follows it. The list order is the priority.
class TTokenEnumerator
{
public:
    //! An enumerator at the start of pText, with an empty separator list.
    explicit TTokenEnumerator(const QString &pText);
    virtual ~TTokenEnumerator();
    TTokenEnumerator(const TTokenEnumerator &) = delete;
    TTokenEnumerator &operator=(const TTokenEnumerator &) = delete;

    //! The separator that ended the last token; empty when none did.
    virtual QString Separator() const;
    //! The next token; at the end of the text the last token again.
    virtual QString Next();
    //! The pqtd characters from the read position on (fewer at the end), without moving.
    QString previewNext(int pqtd) const;
    //! Back to the start of the text.
    void First();

    //! The end of the text has been reached.
    bool Eof() const { return fEof; }
    //! The last token read.
    const QString &Token() const { return fToken; }
    //! The text being cut.
    const QString &Text() const { return fText; }
    //! The separators, in priority order; entries may be replaced between steps.
    QStringList &Separators() { return fSeparators; }
    const QStringList &Separators() const { return fSeparators; }

protected:
    bool fEof = false;
    //! 1-based read position.
    int fInd = 1;
    //! Index of the separator that ended the last token; -1 when none.
    int fIndSeparator = -1;
    int fTamText = 0;
    //! Length of the separator last compared (of the matched one after a match).
    int fTamSeparator = 0;
    //! 1-based position where the token being read starts.
    int fInicioToken = 1;
    QString fToken;
    QString fText;
    QStringList fSeparators;

private:
    //! True when the text at pPos (1-based) begins with pSep.
    bool comecaCom(int pPos, const QString &pSep) const;
    //! Looks for a separator at the read position; sets fIndSeparator and fTamSeparator.
    bool casaSeparador();
    //! Some separator begins at pPos (1-based, within the text).
    bool separadorEm(int pPos) const;
    //! Makes fPorPrimeiro again when the list changed since it was made.
    void indexaSeparadores();

    //! The list the index below was made from, sharing its storage while it is unchanged.
    QStringList fSeparadoresIndexados;
    //! The positions in the list of the separators that begin with a character below 256, grouped
    //! by that character (in the list's order within a group): those of u are from
    //! fInicioPrimeiro[u] to fInicioPrimeiro[u + 1].
    std::vector<quint16> fPorPrimeiro;
    quint16 fInicioPrimeiro[257] = {};
};

} // namespace tavir
