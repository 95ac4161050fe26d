#pragma once

#include <QByteArrayView>
#include <QDomNode>
#include <QString>

// The common ground of the layout loaders, the rule language and the validator: strict number
// conversions with their error text, date texts, numbers written with the decimal comma, the
// substring search of value lists, the checksum of the layout file, the check digits that field
// functions name, and the readers of the layout XML files.

namespace tavir {

// --- Conversions ----------------------------------------------------------------------------

//! Digits, optionally one "," or "." and more digits. `position` is 0 when the whole text was
//! read, else the 1-based position of the first character not accepted (1 for the empty text).
long double converteNumero(const QString &text, int &position);
//! converteNumero; pQualquerModo tells that the value is the same in every rounding mode (an
//! integer read exactly).
long double converteNumero(const QString &text, int &position, bool &pQualquerModo);
long double converteNumero(QStringView text, int &position, bool &pQualquerModo);
//! converteNumero of the text that these Windows-1252 bytes decode to, read from the bytes.
long double converteNumeroDosBytes(QByteArrayView pBytes, int &position, bool &pQualquerModo);
//! The same, read in the rounding mode pModo, which is the current one (modoFenvAtual()) and
//! that the caller has already asked for.
long double converteNumeroDosBytes(QByteArrayView pBytes, int &position, bool &pQualquerModo, int pModo);
//! converteNumero, raising EConvertError "Erro de conversão na posição p de "text"".
long double textoParaFloat(const QString &text);
long double textoParaFloatDef(const QString &text, long double def);
bool tentaTextoParaFloat(const QString &text, long double &value);
//! A 32-bit integer (leading blanks and a sign allowed), raising as textoParaFloat.
int textoParaInteiro(const QString &text);
int textoParaInteiroDef(const QString &text, int def);
//! The letters a to z in upper case; every other character (accented letters, the codes of the
//! rule language) as it is.
QString maiusculasAscii(const QString &text);
//! pDestino = pTexto.toUpper(), written into pDestino's own storage when the text is Latin-1
//! letters, digits and signs (the case of a record key), so that nothing is allocated.
void maiusculasEm(QString &pDestino, const QString &pTexto);
//! pDestino += pTexto.toUpper(), without a text of its own for Latin-1 letters, digits and signs.
void acrescentaMaiusculas(QString &pDestino, QStringView pTexto);
//! The sign of QString::compare(a, b, Qt::CaseInsensitive), found without it for ASCII texts.
int comparaSemCaixa(QStringView a, QStringView b);
//! An ASCII capital letter in lower case; any other unit as it is (comparaSemCaixa's folding).
inline char16_t minusculaAscii(char16_t u) { return u >= u'A' && u <= u'Z' ? char16_t(u + 0x20) : u; }
//! Trims, then removes leading zeros (one stays before a ","); zeros only stay as they are.
QString tiraZerosEsquerda(const QString &text);

// --- Dates ----------------------------------------------------------------------------------

//! "YYYYMMDD" of a DDMMYYYY, MMYYYY or YYYYMM text; a text that is no date passes unchanged.
QString normalizaData(const QString &text);
//! textoParaFloat(normalizaData(text)), without building the text when it is 8 or 6 digits.
long double numeroDaData(const QString &text);
//! numeroDaData(floatParaTextoInteiro(pLargura, pNumero)) into pData without writing the text, for
//! an integer whose text is 8 or 6 digits; false for any other number.
bool numeroDaDataDoInteiro(long double pNumero, int pLargura, long double &pData);
//! normalizaData, as a number, of a text of n digits (8 or 6), d[i] the i-th digit.
qint64 dataDosDigitos(const int (&d)[8], qsizetype n);
int diaDaData(const QString &text);
int mesDaData(const QString &text);
int anoDaData(const QString &text);
//! MMYYYY as one integer.
int mesAnoDaData(const QString &text);
//! YYYYMM as one integer.
int anoMesDaData(const QString &text);

// --- Number to text -------------------------------------------------------------------------

//! Every leading blank becomes "0".
QString zerosAEsquerda(const QString &text);
//! The integer right-aligned in `width`, filled with "0" (a negative width: left-aligned,
//! filled with blanks).
QString inteiroComZeros(long long value, int width);
//! inteiroComZeros's text written into pTexto, whatever it held, in its storage when it has room.
void escreveInteiroComZeros(QString &pTexto, long long value, int width);
//! Six decimals with ".", trailing zeros and a trailing "." removed.
QString floatParaTexto(long double value);
//! No decimals, right-aligned in `width`, filled with "0".
QString floatParaTextoInteiro(int width, long double value);

namespace internal {
//! floatParaTextoInteiro(pLargura, pNumero) written into pTexto for an integer below 10^17 in
//! magnitude, by its digits alone; false, and pTexto as it was, for any other number.
bool escreveInteiroComZeros(QString &pTexto, long double pNumero, int pLargura);
} // namespace internal
//! `decimals` decimals with ",", right-aligned in at least intDigits + decimals + 1 characters;
//! the filling stays blank, except with no decimals, where it becomes "0".
QString floatParaTextoDecimal(int intDigits, int decimals, long double value);
//! floatParaTextoDecimal's text written into pTexto, whatever it held, in its storage when it has room.
void escreveTextoDecimal(QString &pTexto, int intDigits, int decimals, long double value);

// --- Search and digest ----------------------------------------------------------------------

//! 1-based position of `sub` in `text` from `offset`; 0 when absent or the arguments don't fit.
int posicaoTexto(const QString &sub, const QString &text, int offset);
//! The CRC-32 text of a text (TChecksum::CRCString).
QString crcTexto(const QString &text);

// --- Check digits (digit strings; nothing is cleaned) ---------------------------------------

bool cpfValido(const QString &text);
bool cnpjValido(const QString &text);
//! An accountant's register: state, six digits, a kind letter and one more digit.
bool crcValido(const QString &text);

// --- Layout XML -----------------------------------------------------------------------------

//! The first child whose name equals `name`, ignoring case; a null node when none.
QDomNode obtemAtributoXML(const QDomNode &node, const QString &name);
QString obtemTextoNoXML(const QDomNode &node);
QString obtemValorAtributoXML(const QDomNode &node, const QString &name);
//! 0 when the text is empty or no integer.
int obtemValorAtributoXMLInteiro(const QDomNode &node, const QString &name);
//! "S", "Y", "V" true; "N", "F", empty false; otherwise the Boolean conversion, false when none.
bool obtemValorAtributoXMLBooleano(const QDomNode &node, const QString &name);
//! Where rule expressions are encoded for the XML files (today: unchanged).
QString formataTextoParaXML(const QString &text);
QString formataTextoDeXML(const QString &text);

} // namespace tavir
