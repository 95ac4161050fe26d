/*
 * Checks how localizaNoXML and obtemValorXML follow a path through a parsed document, how amounts
 * are rewritten, and how two encoders escape text for HTML. The path tests parse the same literal
 * document and install a CapturedMessages before the first lookup, so what would be told to the
 * user lands in a list they can check. The amount test builds a one-element document for each row
 * instead.
 */
#include "util/xml_routines.h"

#include "util/messages.h"

#include <QDomDocument>
#include <QStringList>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// A failed parse is recorded but does not stop the test, which goes on with whatever setContent
// left in the document.
QDomDocument load(const char *xml)
{
    QDomDocument doc;
    EXPECT_TRUE(doc.setContent(QByteArray(xml)));
    return doc;
}

const char *kIndex = R"(<?xml version="1.0" encoding="UTF-8"?>
<Indice>
  <Body>
    <Arquivos>
      <Arquivo><Nome>a.txt</Nome><Protocolo>111</Protocolo></Arquivo>
      <Outro><Protocolo>222</Protocolo></Outro>
    </Arquivos>
    <Valores>
      <Valor tipo="total">1234.56</Valor>
      <Valor tipo="icms">10</Valor>
      <Valor tipo="total">99.90</Valor>
      <Valor>sem tipo</Valor>
    </Valores>
  </Body>
</Indice>)";

// Collects messages for as long as it lives; the destructor puts the previous handler back, also
// when an ASSERT leaves the test early. The handler captures this, so the object must not be
// copied or moved.
struct CapturedMessages
{
    QStringList messages;
    MessageHandler previous;
    CapturedMessages() { previous = setMessageHandler([this](const QString &m) { messages << m; }); }
    ~CapturedMessages() { setMessageHandler(previous); }
};

} // namespace

TEST(XmlRoutines, PathStepsByNameIndexAndType)
{
    const QDomDocument doc = load(kIndex);
    CapturedMessages captured;
    EXPECT_EQ(obtemValorXML(QStringLiteral("Indice.Body.Arquivos.Arquivo[0].Protocolo"), doc, 1), QStringLiteral("111"));
    // The index counts over all children whatever their names.
    EXPECT_EQ(obtemValorXML(QStringLiteral("Indice.Body.Arquivos.Arquivo[1].Protocolo"), doc, 1), QStringLiteral("222"));
    // Commas separate steps as dots do, names match in any case, and the name before an index is
    // not compared: x[0] still reaches Arquivo.
    EXPECT_EQ(obtemValorXML(QStringLiteral("indice,body,ARQUIVOS,x[0],nome"), doc, 1), QStringLiteral("a.txt"));
    // Of two children with the same type the last one is taken; a child without one never matches.
    EXPECT_EQ(obtemValorXML(QStringLiteral("Indice.Body.Valores.Valor(total)"), doc, 1), QStringLiteral("99.90"));
    EXPECT_TRUE(localizaNoXML(QStringLiteral("Indice.Body.Valores.Valor(nada)"), doc).isNull());
    EXPECT_EQ(localizaNoXML(QStringLiteral("Indice"), doc).nodeName(), QStringLiteral("Indice"));
    // An element's text is that of all its descendants.
    EXPECT_EQ(obtemValorXML(QStringLiteral("Indice.Body.Arquivos.Arquivo[0]"), doc, 1), QStringLiteral("a.txt111"));
    EXPECT_TRUE(captured.messages.isEmpty());
}

TEST(XmlRoutines, MissingStepsGiveNothing)
{
    const QDomDocument doc = load(kIndex);
    CapturedMessages captured;
    EXPECT_TRUE(localizaNoXML(QStringLiteral("Indice.Corpo.Arquivos"), doc).isNull());
    EXPECT_EQ(obtemValorXML(QStringLiteral("Indice.Body.Arquivos.Arquivo[5]"), doc, 1), QString());
    EXPECT_TRUE(captured.messages.isEmpty());

    // Only a wrong root is told to the user.
    EXPECT_EQ(obtemValorXML(QStringLiteral("Recibo.Body"), doc, 1), QString());
    // ASSERT rather than EXPECT, because messages[0] may be read only when the list holds an
    // entry.
    ASSERT_EQ(captured.messages.size(), 1);
    EXPECT_TRUE(captured.messages[0].startsWith(QStringLiteral("Este XML não representa um recibo válido.\n")));
}

TEST(XmlRoutines, AmountsInTheProgramsForm)
{
    struct Row { const char *text; const char *want; };
    // Under 7 the short texts 12, 0.5 and abc come back unchanged, while 1234 gains decimals and
    // 0.50 gets a comma; under 1 each text must come back as written.
    const Row rows[] = {{"1234.56", "1.234,56"}, {"1234", "1.234,00"}, {"1,234.56", "1.234,56"}, {"12", "12"},
                        {"0.50", "0,50"}, {"0.5", "0.5"}, {"abc", "abc"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        const QDomDocument doc = load((QByteArray("<V>") + r.text + "</V>").constData());
        EXPECT_EQ(obtemValorXML(QStringLiteral("V"), doc, 7), QString::fromUtf8(r.want));
        EXPECT_EQ(obtemValorXML(QStringLiteral("V"), doc, 1), QString::fromUtf8(r.text));
    }
}

TEST(XmlRoutines, Escaping)
{
    EXPECT_EQ(codificaHTML(QStringLiteral("a<b & \"c\"")), QStringLiteral("a&lt;b &amp; &quot;c&quot;"));
    // An entity already in the text is escaped again, so encoding twice is not the same as
    // encoding once.
    EXPECT_EQ(codificaHTML(QStringLiteral("&lt;")), QStringLiteral("&amp;lt;"));
    // The character U+0096 becomes a plain hyphen, and the apostrophe is left alone.
    EXPECT_EQ(codificaHTML(QStringLiteral("d'a") + QChar(0x96) + QStringLiteral("b>")), QStringLiteral("d'a-b&gt;"));
    EXPECT_EQ(codificaAcentosHTML(QStringLiteral("Ação © ß x")), QStringLiteral("A&ccedil;&atilde;o &copy; &szlig; x"));
    EXPECT_EQ(codificaAcentosHTML(QStringLiteral("ÉÑÞ")), QStringLiteral("&Eacute;&Ntilde;&THORN;"));
}
