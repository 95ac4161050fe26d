#pragma once

#include "platform/format/date_time.h"
#include "util/data_parser.h"

#include <QChar>
#include <QObject>
#include <QString>

#include <memory>

// Packs a text into a shorter string of 8-bit symbols (codes 0 to 255) for a two-dimensional
// barcode, and back: runs of digits go seven digits into three symbols, other runs are brought to
// the 51-character virtual alphabet (TDataParser) and go seven characters into five symbols.

namespace tavir {

class TCompactador : public QObject
{
    Q_OBJECT
public:
    explicit TCompactador(QObject *owner = nullptr);
    ~TCompactador() override;

    //! Characters of a text run packed together.
    int TextoBlocoEntrada() const { return 7; }
    //! Symbols per packed text block.
    int TextoBlocoSaida() const { return 5; }
    //! Base of the text digits (the virtual alphabet).
    int TextoBaseOrigem() const { return 51; }
    //! Base of the output symbols.
    int TextoBaseDestino() const { return 250; }
    //! Digits of a numeric run packed together.
    int NumBlocoEntrada() const { return 7; }
    //! Symbols per full numeric block.
    int NumBlocoSaida() const { return 3; }
    //! Base of the numeric runs.
    int NumBaseOrigem() const { return 10; }
    //! Base of the output symbols.
    int NumBaseDestino() const { return 250; }
    //! Filler of short text blocks; marker of the leading zeros of a numeric run.
    QChar CharPad() const { return QChar(0x00FF); }
    //! Opens a text segment.
    QChar CharModoTexto() const { return QChar(0x00FE); }
    //! Opens a numeric segment.
    QChar CharModoNum() const { return QChar(0x00FD); }
    //! Characters examined at a time when the input is split into runs.
    int BlocoAvaliacao() const { return 1; }
    //! The data parser.
    const TDataParser &Parser() const { return *m_parser; }

    //! "S" (text kept) or "N", then the packed segments of the text.
    QString Compactar(const QString &conteudo, bool preservarTexto) const;
    //! The text Compactar packed; shows "Arquivo inválido!" and gives the empty text when the
    //! packed text does not start with "S" or "N".
    QString Descompactar(const QString &conteudoCompactado) const;

    //! The text padded with blanks or cut to `posicoes`; blanks become "0" when asked.
    static QString FormataValor(const QString &valor, int posicoes, bool substuirEspacosPorZero);
    //! The number right-aligned in `posicoes`, filled with "0".
    static QString FormataValor(qint64 valor, int posicoes);
    //! The number with `precisao` decimals, its digits right-aligned in `posicoes`, filled with "0".
    static QString FormataValor(long double valor, int posicoes, int precisao);
    //! DDMMYYYY.
    static QString FormataValor(format::TDateTime valor);

private:
    QString packText(const QString &parsed) const;
    QString packDigits(QStringView digits) const;
    QString unpackText(QStringView symbols) const;
    QString unpackDigits(QStringView symbols) const;

    std::unique_ptr<TDataParser> m_parser;
};

} // namespace tavir
