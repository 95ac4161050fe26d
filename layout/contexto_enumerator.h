#pragma once

#include <QChar>
#include <QString>

namespace tavir {

//! The token stream of the layout file contexto.rgv. A token runs up to the next separator
//! U+00FF; line breaks are no tokens: writers put CR LF at fixed places and readers skip them at
//! the same places. Every section reader and writer of the layout goes through it.
class TContextoEnumerator
{
public:
    //! Turns the raw text of an enciphered layout file into its plain text.
    using Decifrador = QString (*)(const QString &cifrado);

    TContextoEnumerator() = default;

    //! The whole text, as read or as built by the add operations.
    const QString &Text() const { return m_text; }
    //! The last token read.
    const QString &Token() const { return m_token; }
    //! True once the last token of the text was read.
    bool Eof() const { return m_eof; }
    //! The token separator, U+00FF (byte FF of Windows-1252).
    static QChar Separator() { return QChar(0x00FF); }
    //! The 1-based read position.
    qsizetype Posicao() const { return m_pos; }
    //! True once a token was asked for after the text had ended (a file cut short).
    bool LeuAlemDoFim() const { return m_leuAlemDoFim; }

    //! Reads the layout file: plain text when it begins with "configuração", else enciphered,
    //! deciphered whole. Raises EInOutError naming the file when it cannot be read.
    void loadFromFile(const QString &pFileName);
    //! Takes a text already in memory as it stands (no line-break handling, no deciphering).
    void loadFromText(const QString &pText);
    //! Writes the text and a final CR LF in Windows-1252, without byte-order mark.
    void saveToFile(const QString &pFileName) const;

    //! Back to the first token.
    void First();
    //! Reads the next token into pToken (and Token); at the end it returns the last token again.
    void Next(QString &pToken);
    //! The next token as a whole.
    QString Next();
    //! The next token as an integer; raises EConvertError for a text that is not one.
    int NextInteger();
    //! Skips two characters (the CR LF of addNewLine) without looking at them.
    void skipNewLine();

    //! Appends a value and a separator; raises ELayoutError for a value holding the separator,
    //! which the stream could not read back.
    void add(const QString &pValor);
    //! As add.
    void addData(const QString &pValor) { add(pValor); }
    //! Appends the decimal text of the integer and a separator.
    void addInteger(int pValor);
    //! Appends CR LF (no separator).
    void addNewLine();
    //! Writes the tokens as a source unit whose function returns the whole stream.
    void saveToMemo(const QString &pFileName);

    //! Installs the decipher of enciphered layout files; returns the previous one.
    static Decifrador setDecifrador(Decifrador pDecifrador);

private:
    QString m_text;
    QString m_token;
    qsizetype m_pos = 1;
    bool m_eof = false;
    bool m_leuAlemDoFim = false;
};

} // namespace tavir
