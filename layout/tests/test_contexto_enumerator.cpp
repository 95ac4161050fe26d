/*
 * Checks the token stream that layout texts are written to and read from: values closed by the
 * character U+00FF, with line breaks that the reader has to skip explicitly. Reading moves a
 * position that starts at 1, and First takes it back there. Files hold Windows-1252 bytes or UTF-8
 * with a byte-order mark, and loading either parses them as plain text or deciphers them,
 * depending on how they begin. In the fixtures passed through fluxo, '|' stands for the separator
 * and '~' for CR LF.
 */
#include "layout/contexto_enumerator.h"

#include "layout/layout_error.h"
#include "layout/tests/layout_exemplo.h"
#include "platform/errors/errors.h"
#include "platform/text/win1252.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"
#include "util/file_routines.h"
#include "util/string_cipher.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tavir;
using tavir::test::fluxo;
using tavir::test::sep;

namespace {

// ASSERT_ macros return from the function on failure, so they compile only where the return type
// is void; leBytes returns a value and uses EXPECT_ instead. A failure here ends this helper, not
// the calling test. Opening with WriteOnly truncates an older file, and the destructor of f closes
// it before the test reads it back.
void gravaBytes(const QString &arquivo, const QByteArray &bytes)
{
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray leBytes(const QString &arquivo)
{
    QFile f(arquivo);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// A stand-in cipher for the tests, over the Windows-1252 bytes as the real one works: every byte
// is XORed with 5A, so enciphering and deciphering are the same step.
QString cifraXor(const QString &texto)
{
    QByteArray bytes = text::toWin1252(texto);
    for (char &b : bytes)
        b = static_cast<char>(b ^ 0x5A);
    return text::fromWin1252(bytes);
}

// The decipherer is a static setting shared by all streams. The constructor installs the XOR one
// and keeps the previous one, which the destructor puts back even when a failed ASSERT_ leaves the
// test early. Without that, later tests would read files with the wrong cipher.
class DecifradorDeTeste
{
public:
    DecifradorDeTeste() : m_anterior(TContextoEnumerator::setDecifrador(&cifraXor)) {}
    ~DecifradorDeTeste() { TContextoEnumerator::setDecifrador(m_anterior); }

private:
    TContextoEnumerator::Decifrador m_anterior;
};

} // namespace

TEST(ContextoEnumerator, CreatedAtTheStartWithNothingRead)
{
    TContextoEnumerator e;
    EXPECT_EQ(e.Posicao(), 1);
    // Even with an empty text Eof is false until something has been read.
    EXPECT_FALSE(e.Eof());
    EXPECT_TRUE(e.Text().isEmpty());
    EXPECT_TRUE(e.Token().isEmpty());
    EXPECT_EQ(TContextoEnumerator::Separator(), QChar(0x00FF));
}

TEST(ContextoEnumerator, TokensRunUpToTheSeparator)
{
    struct Row
    {
        const char *name, *texto;
        QStringList tokens; // read until Eof
    };
    // A separator closes a token rather than standing between two, so "a|bc|d|" gives three tokens
    // and no empty fourth, while "||x|" gives two empty ones before "x".
    const Row rows[] = {
        {"three tokens", "a|bc|d|", {s("a"), s("bc"), s("d")}},
        {"last token without separator is whole", "a|bc", {s("a"), s("bc")}},
        {"empty tokens", "||x|", {QString(), QString(), s("x")}},
        {"a single separator", "|", {QString()}},
        {"line break not skipped starts the next token", "a|~b|", {s("a"), s("\r\nb")}},
        {"accents and symbols", "configuração|R$ 1.234,56|", {s("configuração"), s("R$ 1.234,56")}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TContextoEnumerator e;
        e.loadFromText(fluxo(r.texto));
        QStringList lidos;
        // The limit of 10 ends the loop if Eof never becomes true, so a broken reader fails the
        // comparison instead of hanging the run.
        while (!e.Eof() && lidos.size() < 10)
            lidos << e.Next();
        EXPECT_EQ(lidos, r.tokens);
    }
}

TEST(ContextoEnumerator, NextAtTheEndRepeatsTheLastTokenAndStaysAtTheEnd)
{
    TContextoEnumerator e;
    e.loadFromText(fluxo("1|fim|"));
    EXPECT_EQ(e.Next(), s("1"));
    EXPECT_FALSE(e.Eof());
    EXPECT_EQ(e.Next(), s("fim"));
    EXPECT_TRUE(e.Eof());
    // Reading past the end raises nothing, so a loop that does not test Eof would keep receiving
    // "fim".
    for (int i = 0; i < 3; ++i) {
        QString t;
        e.Next(t);
        EXPECT_EQ(t, s("fim"));
        EXPECT_EQ(e.Token(), s("fim"));
        EXPECT_TRUE(e.Eof());
    }
    // An empty text: the first Next ends the stream with the empty token.
    TContextoEnumerator vazio;
    EXPECT_EQ(vazio.Next(), QString());
    EXPECT_TRUE(vazio.Eof());
}

TEST(ContextoEnumerator, FirstStartsAgain)
{
    TContextoEnumerator e;
    e.loadFromText(fluxo("a|b|"));
    e.Next();
    e.Next();
    ASSERT_TRUE(e.Eof());
    // First clears the current token as well as moving the position.
    e.First();
    EXPECT_FALSE(e.Eof());
    EXPECT_TRUE(e.Token().isEmpty());
    EXPECT_EQ(e.Next(), s("a"));
}

TEST(ContextoEnumerator, SkipNewLineSkipsTwoCharactersWhateverTheyAre)
{
    TContextoEnumerator e;
    e.loadFromText(fluxo("~12|xy34|ab"));
    e.skipNewLine();
    EXPECT_EQ(e.NextInteger(), 12);
    e.skipNewLine(); // "xy", not a line break
    EXPECT_EQ(e.NextInteger(), 34);
    // Counting from 1, CR LF takes 1 and 2, "12" with its separator 3 to 5, "xy" 6 and 7, and "34"
    // with its separator 8 to 10, so the next character is at 11.
    EXPECT_EQ(e.Posicao(), 11);
    e.skipNewLine(); // "ab": the position passes the end
    EXPECT_TRUE(e.Eof());
    // The skip went from 11 to 13 in a text of 12 characters. Next finds nothing there and repeats
    // the last token.
    EXPECT_EQ(e.Next(), s("34"));

    TContextoEnumerator umCaractere;
    umCaractere.loadFromText(s("x"));
    umCaractere.skipNewLine();
    EXPECT_TRUE(umCaractere.Eof());
}

TEST(ContextoEnumerator, NextIntegerRaisesForATokenThatIsNoInteger)
{
    TContextoEnumerator e;
    e.loadFromText(fluxo("12|-3|1,5|||"));
    EXPECT_EQ(e.NextInteger(), 12);
    EXPECT_EQ(e.NextInteger(), -3);
    try {
        e.NextInteger();
        FAIL() << "1,5 is no integer";
    } catch (const EConvertError &err) {
        // The reported position counts from 1 within the token, not within the stream: in "1,5"
        // the comma is the second character.
        EXPECT_EQ(err.message(), s("Erro de conversão na posição 2 de \"1,5\""));
    }
    EXPECT_THROW(e.NextInteger(), EConvertError); // the empty token
}

TEST(ContextoEnumerator, WritersAppendValuesSeparatorsAndLineBreaks)
{
    TContextoEnumerator e;
    e.add(s("registro"));
    // add closes its value with a separator, but addNewLine appends only CR LF. The break
    // therefore sits at the front of the next token, "-12", and the reader must call skipNewLine
    // before NextInteger or the conversion would be given the break too.
    e.addNewLine();
    e.addInteger(-12);
    e.addData(s("01/02/2024"));
    // An empty value still writes its separator, which gives the double "||" at the end and reads
    // back as an empty token.
    e.add(QString());
    EXPECT_EQ(e.Text(), fluxo("registro|~-12|01/02/2024||"));

    e.First();
    EXPECT_EQ(e.Next(), s("registro"));
    e.skipNewLine();
    EXPECT_EQ(e.NextInteger(), -12);
    EXPECT_EQ(e.Next(), s("01/02/2024"));
    EXPECT_EQ(e.Next(), QString());
    EXPECT_TRUE(e.Eof());
}

TEST(ContextoEnumerator, AValueHoldingTheSeparatorIsRefused)
{
    TContextoEnumerator e;
    try {
        e.add(s("valor ") + sep() + s(" partido"));
        FAIL() << "the value would read back as two tokens";
    } catch (const ELayoutError &err) {
        EXPECT_TRUE(err.message().contains(s("caractere separador")));
    }
    // The value is refused before anything is appended, so a caller that catches the error still
    // has the text it had before.
    EXPECT_TRUE(e.Text().isEmpty());
}

TEST(ContextoEnumerator, SaveToFileWritesWindows1252WithAFinalLineBreak)
{
    const QString arquivo = test::tempDir() + s("/contexto.rgv");
    TContextoEnumerator e;
    e.add(s("configuração"));
    e.addNewLine();
    e.add(s("Ação"));
    e.saveToFile(arquivo);
    // In Windows-1252 the separator is the single byte FF. The last CR LF comes from saveToFile,
    // since no addNewLine followed the second value.
    const QByteArray esperado = text::toWin1252(s("configuração")) + "\xFF\r\n" + text::toWin1252(s("Ação")) +
                                "\xFF\r\n";
    EXPECT_EQ(leBytes(arquivo), esperado);

    TContextoEnumerator lido;
    lido.loadFromFile(arquivo);
    // The final break added on saving stays in the text on loading, so the loaded text is two
    // characters longer than the one saved.
    EXPECT_EQ(lido.Text(), e.Text() + s("\r\n"));
    EXPECT_EQ(lido.Next(), s("configuração"));
    lido.skipNewLine();
    EXPECT_EQ(lido.Next(), s("Ação"));
}

TEST(ContextoEnumerator, LoadFromFileJoinsLinesWithCrLf)
{
    struct Row
    {
        const char *name;
        QByteArray bytes;
        const char *texto;
    };
    const QByteArray inicio = text::toWin1252(s("configuração"));
    // Each row begins with the start word, so the plain-text path is taken. CR LF, a lone LF and a
    // lone CR each count as one break and come out as CR LF, and a last line without a break gains
    // one. In the byte-order mark row the separator is the UTF-8 pair C3 BF.
    const Row rows[] = {
        {"crlf kept", inicio + "\xFF\r\nA\xFF\r\n", "configuração|~A|~"},
        {"lone lf", inicio + "\xFF\nA\xFF\n", "configuração|~A|~"},
        {"lone cr", inicio + "\xFF\rA\xFF\r", "configuração|~A|~"},
        {"no break after the last line", inicio + "\xFF\r\nA\xFF", "configuração|~A|~"},
        {"empty line kept", inicio + "\xFF\r\n\r\nA", "configuração|~~A~"},
        {"cr before crlf is two breaks", inicio + "\xFF\r\r\nA", "configuração|~~A~"},
        {"utf-8 byte-order mark", QByteArray("\xEF\xBB\xBF") + s("configuração").toUtf8() + "\xC3\xBF\r\n",
         "configuração|~"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const QString arquivo = test::tempDir() + s("/linhas.rgv");
        gravaBytes(arquivo, r.bytes);
        TContextoEnumerator e;
        e.loadFromFile(arquivo);
        EXPECT_EQ(e.Text(), fluxo(r.texto));
        // Loading leaves the stream at its start, so reading can begin without First.
        EXPECT_EQ(e.Posicao(), 1);
        EXPECT_FALSE(e.Eof());
    }
}

TEST(ContextoEnumerator, OnlyTheExactStartWordMeansPlainText)
{
    // It needs a name: an unnamed temporary would be destroyed at the end of this statement and
    // restore the previous decipherer before any file is loaded.
    DecifradorDeTeste decifrador;
    // Plain: parsed as it stands.
    const QString arquivo = test::tempDir() + s("/contexto.rgv");
    gravaBytes(arquivo, text::toWin1252(s("configuração")) + "\xFF\r\n2.0\xFF");
    TContextoEnumerator plano;
    plano.loadFromFile(arquivo);
    EXPECT_EQ(plano.Text(), fluxo("configuração|~2.0|~"));

    // Anything else is deciphered whole: raw bytes, line breaks as they are.
    const QString plain = fluxo("configuração|~2.0|\n");
    gravaBytes(arquivo, text::toWin1252(cifraXor(plain)));
    TContextoEnumerator cifrado;
    cifrado.loadFromFile(arquivo);
    EXPECT_EQ(cifrado.Text(), plain);
    EXPECT_EQ(cifrado.Next(), s("configuração"));
    cifrado.skipNewLine();
    EXPECT_EQ(cifrado.Next(), s("2.0"));

    // "Configuração" is not the start word: deciphered, and the result is not tested further.
    const QString maiuscula = fluxo("Configuração|~2.0|~");
    gravaBytes(arquivo, text::toWin1252(maiuscula));
    TContextoEnumerator outro;
    outro.loadFromFile(arquivo);
    EXPECT_EQ(outro.Text(), cifraXor(maiuscula));
}

TEST(ContextoEnumerator, AMissingFileRaisesNamingIt)
{
    const QString arquivo = test::tempDir() + s("/nao/existe/contexto.rgv");
    TContextoEnumerator e;
    try {
        e.loadFromFile(arquivo);
        FAIL();
    } catch (const EInOutError &err) {
        // The message has to carry the full path, so that a user can tell which file could not be
        // opened.
        EXPECT_TRUE(err.message().contains(arquivo));
    }
}

TEST(ContextoEnumerator, AnEncipheredFileIsReadWithTheProgramsCipher)
{
    // The file as the publisher ships it: the whole plain text through the string cipher.
    const QString plain = fluxo("configuração|~2.0|~");
    const QString arquivo = test::tempDir() + s("/contexto.rgv");
    // No DecifradorDeTeste is created here, so loading uses the decipherer in place by default,
    // which has to undo cifraTexto.
    gravaArquivoTexto(cifraTexto(plain), arquivo);
    // Makes sure the file really is enciphered. If it began with the start word, loading would
    // take the plain path and the checks below would prove nothing about the cipher.
    ASSERT_FALSE(lerArquivoTexto(arquivo).startsWith(s("configuração")));

    TContextoEnumerator e;
    e.loadFromFile(arquivo);
    EXPECT_EQ(e.Text(), plain);
    EXPECT_EQ(e.Next(), s("configuração"));
    e.skipNewLine();
    EXPECT_EQ(e.Next(), s("2.0"));
}
