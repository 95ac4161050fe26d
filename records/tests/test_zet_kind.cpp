/*
 * Checks the mapping between kind texts and TZetKind values, and how a TZetReg keeps both in step.
 * The first test drives the text lookup through the setter and the constructor, the second pins
 * the numbering of the table and the round trip from value to text and back, and the third covers
 * the content record and the length limit of TKey. They work through Registro, a minimal concrete
 * record.
 */
#include "records/base/zet_reg.h"

#include "tools/testsupport/print_qt.h"

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// Stubs out the two overrides so that a TZetReg can be instantiated; the inherited constructors
// allow both an empty record and one built from a text.
class Registro : public TZetReg
{
public:
    using TZetReg::TZetReg;
    QString Key() const override { return {}; }
    void ResgataDataSet(TDataSet &) override {}
};

struct CasoKind
{
    const char *nome;
    const char16_t *texto;
    TZetKind kind;
    const char16_t *textoGuardado;
};

} // namespace

TEST(ZetKind, KindTextIsLookedUpUpperCasedAndWithoutBlanksAndStoredAsTheTableHasIt)
{
    // Unknown text is not kept: "Nota" is stored as "Indefinido". Surrounding blanks are ignored,
    // but a leading tab makes the lookup miss.
    const CasoKind casos[] = {
        {"exato", u"Lin0450", skLin0450, u"Lin0450"},
        {"minusculas_e_brancos", u" lin0450 ", skLin0450, u"Lin0450"},
        {"primeiro", u"Lin0000", skLin0000, u"Lin0000"},
        {"ultimo", u"LIN9040", skLin9040, u"Lin9040"},
        {"B455_depois_de_B465", u"LinB455", skLinB455, u"LinB455"},
        {"8300_depois_de_8595", u"Lin8300", skLin8300, u"Lin8300"},
        {"0002_sem_valor", u"Lin0002", skIndefinido, u"Indefinido"},
        {"G600_sem_valor", u"LinG600", skIndefinido, u"Indefinido"},
        {"desconhecido", u"Nota", skIndefinido, u"Indefinido"},
        {"tab_nao_e_branco", u"\tLin0450", skIndefinido, u"Indefinido"},
        {"vazio", u"", skIndefinido, u"Indefinido"},
    };
    for (const CasoKind &c : casos) {
        SCOPED_TRACE(c.nome);
        Registro r;
        r.setKind(QString::fromUtf16(c.texto));
        EXPECT_EQ(r.ZetKind(), c.kind);
        EXPECT_EQ(r.Kind(), QString::fromUtf16(c.textoGuardado));
        Registro criado{QString::fromUtf16(c.texto)};
        EXPECT_EQ(criado.ZetKind(), c.kind);
        EXPECT_EQ(criado.Kind(), QString::fromUtf16(c.textoGuardado));
    }
}

TEST(ZetKind, TableHas230ValuesInTheirOrderAndZetKindSetsTheText)
{
    // The last value is 229 and the count 230, so numbering starts at zero and the loop below
    // covers the rest.
    EXPECT_EQ(kQuantidadeZetKind, 230);
    EXPECT_EQ(int(skLin0000), 1);
    EXPECT_EQ(int(skLin9040), 229);
    EXPECT_EQ(int(skLinB455), int(skLinB465) + 1);
    EXPECT_EQ(int(skLin8300), int(skLin8595) + 1);
    EXPECT_EQ(textoZetKind(skIndefinido), QStringLiteral("Indefinido"));
    for (int i = 1; i < kQuantidadeZetKind; ++i)
        EXPECT_EQ(zetKindDoTexto(textoZetKind(TZetKind(i))), TZetKind(i)) << i;

    Registro r;
    EXPECT_EQ(r.ZetKind(), skIndefinido);
    EXPECT_EQ(r.Kind(), QStringLiteral("Indefinido"));
    r.setZetKind(skLinC020);
    EXPECT_EQ(r.Kind(), QStringLiteral("LinC020"));
    r.setKind(QStringLiteral("LinB455"));
    // The id is four characters taken after the first three, whatever the text: "Indefinido" gives
    // "efin".
    EXPECT_EQ(r.IdZetReg(), QStringLiteral("B455"));
    r.setKind(QStringLiteral("Indefinido"));
    EXPECT_EQ(r.IdZetReg(), QStringLiteral("efin"));
}

TEST(ZetKind, ContentRecordIsEmptyWhateverTheArgument)
{
    Registro r{QStringLiteral("Lin0450")};
    for (int arg : {0, 1, -7}) {
        const TContentRecord c = r.ToContentRecord(arg);
        EXPECT_EQ(c.Key.texto(), QString());
        EXPECT_EQ(c.Right, 0);
        EXPECT_EQ(c.Valor.texto(), QString());
    }
    // A key holds at most 60 characters; the 70 given here are cut.
    EXPECT_EQ(TKey(QString(70, QLatin1Char('x'))).texto().size(), 60);
}
