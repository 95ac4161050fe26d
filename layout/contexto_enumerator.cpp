/*
 * Keeps a cursor over one text whose tokens each end with U+00FF, and uses the same text both for
 * reading and for building the stream. Loading a file evens out its line breaks and tests for the
 * opening word; when the test fails, the raw text goes to the installed decipher instead. Reading
 * moves a 1-based position forward and maintains two flags, one for the end and one for a read
 * beyond it. Writing appends to the text, and a CR LF put there by addNewLine must be passed with
 * skipNewLine at the same place, or it becomes part of the next token.
 */
#include "layout/contexto_enumerator.h"

#include "layout/layout_error.h"
#include "platform/text/win1252.h"
#include "rules/validator_utils.h"
#include "util/file_routines.h"
#include "util/string_cipher.h"

#include <QStringDecoder>
#include <QStringList>

namespace tavir {

namespace {

// An enciphered layout file is read with the program's string cipher.
TContextoEnumerator::Decifrador g_decifrador = &decifraTexto;

const QString &palavraInicial()
{
    static const QString palavra = QStringLiteral("configuração");
    return palavra;
}

// A byte-order mark chooses the encoding of a plain file; without one it is Windows-1252.
QString decodificaComMarca(const QString &bruto)
{
    // The marks are compared as characters because the raw text carries each byte as one
    // character: a UTF-8 mark appears as EF BB BF, a UTF-16 one as FF FE or FE FF.
    QStringDecoder::Encoding codificacao;
    if (bruto.startsWith(QStringLiteral("\u00EF\u00BB\u00BF")))
        codificacao = QStringDecoder::Utf8;
    else if (bruto.startsWith(QStringLiteral("\u00FF\u00FE")))
        codificacao = QStringDecoder::Utf16LE;
    else if (bruto.startsWith(QStringLiteral("\u00FE\u00FF")))
        codificacao = QStringDecoder::Utf16BE;
    else
        return bruto;
    QStringDecoder decoder(codificacao, QStringDecoder::Flag::Stateless);
    // The decoder works on bytes, so the characters are first turned back into the bytes they were
    // read from. A mark left in front afterwards would defeat the opening-word test in
    // loadFromFile.
    QString texto = decoder.decode(text::toWin1252(bruto));
    if (texto.startsWith(QChar(0xFEFF)))
        texto.remove(0, 1);
    return texto;
}

// The text as a list of lines joined by CR LF, with CR LF after the last line too: every CR LF,
// lone CR and lone LF becomes CR LF.
QString juntaLinhas(const QString &texto)
{
    QString saida;
    saida.reserve(texto.size() + texto.size() / 16 + 2);
    const qsizetype n = texto.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = texto[i];
        if (c == QLatin1Char('\r')) {
            saida += QStringLiteral("\r\n");
            // The LF of a pair is consumed together with its CR, so CR LF gives one break, while
            // CR CR LF gives two.
            if (i + 1 < n && texto[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            saida += QStringLiteral("\r\n");
        } else {
            saida += c;
        }
    }
    // An empty text stays empty, while "a" becomes "a" plus CR LF.
    if (!saida.isEmpty() && !saida.endsWith(QStringLiteral("\r\n")))
        saida += QStringLiteral("\r\n");
    return saida;
}

} // namespace

TContextoEnumerator::Decifrador TContextoEnumerator::setDecifrador(Decifrador pDecifrador)
{
    const Decifrador anterior = g_decifrador;
    // The decipher is shared by all enumerators, and a null argument brings back the built-in one.
    g_decifrador = pDecifrador ? pDecifrador : &decifraTexto;
    return anterior;
}

void TContextoEnumerator::loadFromFile(const QString &pFileName)
{
    const QString bruto = lerArquivoTexto(pFileName);
    QString texto = juntaLinhas(decodificaComMarca(bruto));
    // The decipher gets the text as it was read and not the copy with changed line breaks, since
    // those changes would alter enciphered characters.
    if (!texto.startsWith(palavraInicial()))
        texto = g_decifrador(bruto);
    m_text = texto;
    First();
}

void TContextoEnumerator::loadFromText(const QString &pText)
{
    m_text = pText;
    First();
}

void TContextoEnumerator::saveToFile(const QString &pFileName) const
{
    gravaArquivoTexto(m_text + QStringLiteral("\r\n"), pFileName);
}

void TContextoEnumerator::First()
{
    // An empty text is not yet at its end after this; the first Next finds that out.
    m_pos = 1;
    m_eof = false;
    m_leuAlemDoFim = false;
    m_token.clear();
}

void TContextoEnumerator::Next(QString &pToken)
{
    // For the text "aÿbÿ" (n = 4) the first call finds the separator at index 1, returns "a" and
    // moves to position 3. The second returns "b", moves to 5 and sets m_eof because 5 > 4. A
    // third returns "b" again and sets m_leuAlemDoFim.
    const qsizetype n = m_text.size();
    if (m_eof) {
        m_leuAlemDoFim = true;
    } else {
        if (m_pos > n) {
            m_eof = true;
            m_leuAlemDoFim = true;
        } else {
            const qsizetype inicio = m_pos - 1;
            const qsizetype sep = m_text.indexOf(Separator(), inicio);
            // A last token without a closing separator runs to the end of the text.
            if (sep < 0) {
                m_token = m_text.mid(inicio);
                m_pos = n + 1;
            } else {
                m_token = m_text.mid(inicio, sep - inicio);
                // The index sep counts from 0 and m_pos from 1, so the character after the
                // separator is at sep + 2.
                m_pos = sep + 2;
            }
            if (m_pos > n)
                m_eof = true;
        }
    }
    pToken = m_token;
}

QString TContextoEnumerator::Next()
{
    QString token;
    Next(token);
    return token;
}

int TContextoEnumerator::NextInteger()
{
    return textoParaInteiro(Next());
}

void TContextoEnumerator::skipNewLine()
{
    // Skipping at the end does not count as reading past it, so LeuAlemDoFim stays as it was.
    if (m_eof)
        return;
    m_pos += 2;
    if (m_pos > m_text.size())
        m_eof = true;
}

void TContextoEnumerator::add(const QString &pValor)
{
    if (pValor.contains(Separator()))
        throw ELayoutError(QStringLiteral("O valor \"%1\" contém o caractere separador do arquivo de contexto (ÿ) "
                                          "e não pode ser gravado.")
                               .arg(pValor));
    m_text += pValor;
    m_text += Separator();
}

void TContextoEnumerator::addInteger(int pValor)
{
    m_text += QString::number(pValor);
    m_text += Separator();
}

void TContextoEnumerator::addNewLine()
{
    m_text += QStringLiteral("\r\n");
}

void TContextoEnumerator::saveToMemo(const QString &pFileName)
{
    QStringList linhas = {QStringLiteral("unit contexto_memo;"),
                          QStringLiteral("interface"),
                          QStringLiteral("uses Classes, Windows, SysUtils;"),
                          QStringLiteral("function getContextoTxt: string;"),
                          QStringLiteral("implementation"),
                          QStringLiteral("function getContextoTxt: string;"),
                          QStringLiteral("begin"),
                          QStringLiteral("result := '';")};
    First();
    // The position test matters for an empty text, where m_eof is still false after First.
    while (!m_eof && m_pos <= m_text.size())
        linhas << QStringLiteral("result := result + '") + Next() + QStringLiteral("';");
    linhas << QStringLiteral("end;") << QStringLiteral("end.");
    gravaArquivoTexto(linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), pFileName);
    // The caller's read position is not restored; the cursor is left at the first token.
    First();
}

} // namespace tavir
