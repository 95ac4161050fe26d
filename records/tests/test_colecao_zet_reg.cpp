/*
 * Checks the list that holds records in ascending key order and refuses a second record with the
 * same key. The list's own mechanics (positions, refusals, deletes, empty keys) are tried with a
 * stub whose key is any text. Keys of several parts need real declared records, so a small
 * catalogue describes three classes and their objects are built from one-row datasets. Add takes
 * its object by reference: on success the list owns it and the caller's pointer is null, and when
 * Add throws the caller still owns it.
 */
#include "records/base/colecao_zet_reg.h"

#include "layout/tabela.h"
#include "platform/dataset/client_data_set.h"
#include "records/base/classe_registro.h"
#include "records/base/registro_declarado.h"
#include "records/base/zet_reg.h"
#include "tools/testsupport/print_qt.h"

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// A record reduced to its key, so that a test sets the order and the duplicates directly. It holds
// no fields, hence the empty dataset writer, and the kind is the same for each object.
class Chave : public TZetReg
{
public:
    explicit Chave(const QString &chave) : TZetReg(QStringLiteral("Lin0450")), m_chave(chave) {}
    QString Key() const override { return m_chave; }
    void ResgataDataSet(TDataSet &) override {}

private:
    QString m_chave;
};

std::unique_ptr<Chave> chave(const char *c) { return std::make_unique<Chave>(QString::fromUtf8(c)); }

QStringList chaves(const TColecaoZetReg &l)
{
    QStringList out;
    for (int i = 0; i < l.Count(); ++i)
        out << l.getItem(i)->Key();
    return out;
}

// The bills and instalments of an invoice and the vehicles of a transport, as their class
// rows give them; objects are built from dataset rows, so no layout is needed.
const std::vector<TDefinicaoClasse> &classesTeste()
{
    // Static because catalogo() hands over this vector's address. The order of the parts in chave
    // matters: it is the order in which they are joined into the key text and compared.
    static const std::vector<TDefinicaoClasse> t{
        {.nome = u"TDocNFFatura",
         .mapas = {{u"C030", {{u"IND_TIT", u"IndicadorTituloCredito", TTipoAtributo::Inteiro},
                              {u"NUM_TIT", u"Numero", TTipoAtributo::Texto}}}},
         .tabela = u"DOCNFFATURA",
         .prefixo = u"T302",
         .dataset = u"CDSDOCNFFATURA",
         .chave = {{u"IND_TIT"}, {u"NUM_TIT"}}},
        {.nome = u"TDocNFTransporteVeiculo",
         .mapas = {{u"C260", {{u"ID_VEIC", u"IdVeiculo", TTipoAtributo::Texto},
                              {u"UF_VEIC", u"UFVeiculo", TTipoAtributo::Texto}}}},
         .tabela = u"DOCNFTRANSPORTEVEICULO",
         .prefixo = u"T308",
         .dataset = u"CDSDOCNFTRANSPORTEVEICULO",
         .chave = {{u"ID_VEIC"}, {u"UF_VEIC"}}},
        {.nome = u"TDocNFFaturaParcela",
         .mapas = {{u"C035", {{u"NUM_PARC", u"NumeroParcela", TTipoAtributo::Inteiro}}}},
         .tabela = u"DOCNFFATURAPARCELA",
         .prefixo = u"T303",
         .dataset = u"CDSDOCNFFATURAPARCELA",
         .chave = {{u"NUM_PARC"}}},
    };
    return t;
}

// A catalogue of its own, not the shared instance, so the tests depend on the three rows above and
// on nothing else.
const TCatalogoClasses &catalogo()
{
    static const TCatalogoClasses c({&classesTeste()});
    return c;
}

// One object of the class from a one-row dataset of the given column values.
std::unique_ptr<TZetReg> objeto(const char16_t *classe, std::initializer_list<std::pair<const char *, FbValue>> valores)
{
    const TClasseRegistro &c = *catalogo().porNome(classe);
    // The dataset must bear the class's dataset name: an object built from a row of another name
    // stays empty and would fail the Completo check below.
    TClientDataSet ds(c.DataSet);
    // Columns must be defined before CreateDataSet. The type follows the value: an integer gives
    // an integer column, anything else a text column, so dates and decimals would need a case of
    // their own here.
    for (const auto &[nome, v] : valores)
        ds.FieldDefs().Add(QString::fromUtf8(nome), v.type() == FbValue::Type::Integer ? TFieldType::ftInteger
                                                                                       : TFieldType::ftString, 60);
    ds.CreateDataSet();
    ds.Append();
    for (const auto &[nome, v] : valores)
        ds.FieldByName(QString::fromUtf8(nome)).setValue(v);
    ds.Post();
    auto o = criaRegistroDoDataSet(c, nullptr, ds);
    EXPECT_TRUE(static_cast<TRegistroDeclarado &>(*o).Completo());
    return o;
}

} // namespace

TEST(ColecaoZetReg, AddKeepsAscendingKeyOrderAndReturnsThePosition)
{
    TColecaoZetReg l;
    auto b = chave("B"), a = chave("A"), c = chave("C");
    EXPECT_EQ(l.Add(b), 0);
    EXPECT_EQ(b, nullptr);
    // A goes in front of B and so also lands at 0; C then goes to the end, at 2.
    EXPECT_EQ(l.Add(a), 0);
    EXPECT_EQ(l.Add(c), 2);
    EXPECT_EQ(chaves(l), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(l.getItem(-1), nullptr);
    EXPECT_EQ(l.getItem(3), nullptr);
}

TEST(ColecaoZetReg, DuplicateKeyIsRefusedWithItsMessageAndTheObjectStaysWithTheCaller)
{
    TColecaoZetReg l;
    auto a = chave("A"), b = chave("B");
    l.Add(a);
    l.Add(b);
    auto outro = chave("A");
    // The address is kept to show that after the throw outro still holds the very same object,
    // neither moved nor replaced.
    Chave *bruto = outro.get();
    try {
        l.Add(outro);
        FAIL() << "a second key A was accepted";
    } catch (const EOperacaoInvalida &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Não é possível adicionar este item, pois existe outro registro com a mesma chave (A)."));
    }
    EXPECT_EQ(outro.get(), bruto);
    EXPECT_EQ(l.Count(), 2);
    // Find goes by key, not by identity: outro was refused, yet it finds the A already held at 0.
    EXPECT_EQ(l.Find(*outro), 0);
    EXPECT_EQ(l.Find(*chave("Z")), -1);
}

TEST(ColecaoZetReg, EmptyKeysAreNeverDuplicatesAndStandBeforeTheKeyedOnes)
{
    TColecaoZetReg l;
    auto a = chave("A"), v1 = chave(""), v2 = chave("");
    Chave *primeiroVazio = v1.get();
    EXPECT_EQ(l.Add(a), 0);
    EXPECT_EQ(l.Add(v1), 0);
    // Among empty keys the newcomer goes after those already there, so arrival order is kept and
    // v2 lands at 1.
    EXPECT_EQ(l.Add(v2), 1);
    EXPECT_EQ(l.getItem(0), primeiroVazio);
    EXPECT_EQ(chaves(l), (QStringList{QString(), QString(), QStringLiteral("A")}));
}

TEST(ColecaoZetReg, DelOutsideTheListChangesNothing)
{
    TColecaoZetReg l;
    for (const char *k : {"A", "B", "C"}) {
        auto o = chave(k);
        l.Add(o);
    }
    // Del returns the number of objects left, so an index out of range gives the unchanged 3.
    EXPECT_EQ(l.Del(-1), 3);
    EXPECT_EQ(l.Del(3), 3);
    EXPECT_EQ(l.Del(1), 2);
    EXPECT_EQ(chaves(l), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
}

TEST(ColecaoZetReg, ManyObjectsStayInOrderAcrossRunsAndDeletes)
{
    // Enough objects for many runs of the list, added in a scrambled order.
    TColecaoZetReg l;
    QStringList esperadas;
    for (int i = 0; i < 3000; ++i) {
        // 7919 and 3000 have no common factor, so n takes each value from 0 to 2999 exactly once
        // and no Add meets a duplicate. A multiplier sharing a factor with 3000 would repeat keys
        // and throw.
        const int n = (i * 7919) % 3000;
        auto o = std::make_unique<Chave>(QString::number(n));
        esperadas << QString::number(n);
        l.Add(o);
    }
    esperadas.sort();
    ASSERT_EQ(chaves(l), esperadas);
    // Goes from the back so that a removal does not shift the indices still to come. Positions
    // 2999, 2996 and so on down to 2 go, leaving 2000 of the 3000.
    for (int i = 2999; i >= 0; i -= 3) {
        l.Del(i);
        esperadas.removeAt(i);
    }
    EXPECT_EQ(chaves(l), esperadas);
    auto dup = std::make_unique<Chave>(esperadas[500]);
    EXPECT_THROW(l.Add(dup), EOperacaoInvalida);
    EXPECT_EQ(l.Find(*dup), 500);
}

// Keys whose parts ran together without a separator made different records equal.
TEST(ColecaoZetReg, KeyPartsThatRunTogetherAreDifferentKeys)
{
    {
        TColecaoZetReg faturas;
        auto f1 = objeto(u"TDocNFFatura", {{"T302_IND_TIT", FbValue(1)}, {"T302_NUM_TIT", FbValue(u"23")}});
        auto f2 = objeto(u"TDocNFFatura", {{"T302_IND_TIT", FbValue(12)}, {"T302_NUM_TIT", FbValue(u"3")}});
        EXPECT_EQ(f1->Key(), QStringLiteral("123"));
        EXPECT_EQ(f2->Key(), QStringLiteral("123"));
        // 1 with 23 and 12 with 3 both read 123, but Equal looks at the parts, and so does Add
        // below.
        EXPECT_FALSE(f1->Equal(*f2));
        faturas.Add(f1);
        EXPECT_NO_THROW(faturas.Add(f2));
        EXPECT_EQ(faturas.Count(), 2);
        auto repetida = objeto(u"TDocNFFatura", {{"T302_IND_TIT", FbValue(12)}, {"T302_NUM_TIT", FbValue(u"3")}});
        try {
            faturas.Add(repetida);
            FAIL() << "the same bill was accepted twice";
        } catch (const EOperacaoInvalida &e) {
            // The message shows the key as the record builds it.
            EXPECT_TRUE(e.message().endsWith(QStringLiteral("(123)."))) << e.message().toStdString();
        }
        // Keys compare part by part: bill 10 comes after bill 1 whatever the numbers that follow.
        auto f3 = objeto(u"TDocNFFatura", {{"T302_IND_TIT", FbValue(10)}, {"T302_NUM_TIT", FbValue(u"3")}});
        auto f4 = objeto(u"TDocNFFatura", {{"T302_IND_TIT", FbValue(1)}, {"T302_NUM_TIT", FbValue(u"5")}});
        faturas.Add(f3);
        faturas.Add(f4);
        // The order follows the parts 1/23, 1/5, 10/3 and 12/3. Joined texts would have put 103
        // first.
        EXPECT_EQ(chaves(faturas), (QStringList{QStringLiteral("123"), QStringLiteral("15"), QStringLiteral("103"),
                                                QStringLiteral("123")}));
    }
    {
        TColecaoZetReg veiculos;
        // ABC1234 with SP and ABC123 with 4SP both read ABC1234SP: two text parts can run together
        // just as a number and a text can.
        auto v1 = objeto(u"TDocNFTransporteVeiculo", {{"T308_ID_VEIC", FbValue(u"ABC1234")}, {"T308_UF_VEIC", FbValue(u"SP")}});
        auto v2 = objeto(u"TDocNFTransporteVeiculo", {{"T308_ID_VEIC", FbValue(u"ABC123")}, {"T308_UF_VEIC", FbValue(u"4SP")}});
        veiculos.Add(v1);
        EXPECT_NO_THROW(veiculos.Add(v2));
        EXPECT_EQ(veiculos.Count(), 2);
    }
}

TEST(ColecaoZetReg, IntegerKeysCompareAsTexts)
{
    TColecaoZetReg parcelas;
    // The column and the attribute are integers, yet 10 stands before 2.
    for (int n : {2, 10, 1}) {
        auto p = objeto(u"TDocNFFaturaParcela", {{"T303_NUM_PARC", FbValue(n)}});
        parcelas.Add(p);
    }
    EXPECT_EQ(chaves(parcelas), (QStringList{QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("2")}));
}
