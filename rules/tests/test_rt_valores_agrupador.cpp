/*
 * Checks named accumulators that add up numbers or keep the latest text per key. The parameterised
 * suite runs its tests twice, with values in memory and with values in files, through the list
 * that a run-time context owns. Values go in through that list by accumulator name and key, and
 * the accumulator found with getItem then answers by exact key, by key slice, by largest or
 * smallest group under a prefix, or by a walk. A separate test fills both modes with the same data
 * and compares them. The last one checks that a reference remembering an accumulator never answers
 * from a stale state.
 */
#include "rules/rt_valores_agrupador.h"

#include "layout/contexto_zet.h"
#include "platform/errors/errors.h"
#include "platform/text/win1252.h"
#include "rules/rt_contexto.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QFile>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// Joins the levels of a composite key. A group search takes its prefix with this character at the
// end, so that "5102" does not also match "51020".
const QString o = QString(QChar(kSeparadorChaveAgrupador));

// Decodes the bytes as Windows-1252, the encoding the dump is compared in. A failed open is
// recorded as a test failure, so a missing file cannot pass for an empty one.
QString leArquivo(const QString &caminho)
{
    QFile f(caminho);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return text::fromWin1252(f.readAll());
}

// The accumulators of a run-time context in memory or in files, as a validation builds them.
class Agrupadores : public ::testing::TestWithParam<bool>
{
protected:
    // The mode goes in before the clearing, and SumsAndTextsPerKey checks that accumulators made
    // afterwards have taken it.
    void SetUp() override
    {
        ctx.ValidacaoEmMemoria = GetParam();
        ctx.limpaValoresUltimaValidacao();
    }

    // Goes through the context at each call, so no test keeps a reference to the list from before
    // SetUp cleared it.
    TrtListaValoresAgrupador &lista() { return ctx.ContextoRunTime().ListaValoresAgrupador(); }

    TContextoZET ctx;
};

} // namespace

TEST_P(Agrupadores, SumsAndTextsPerKey)
{
    // Names match whatever their case, so 2.5 and 3 land in one accumulator and give 5.5. Its name
    // keeps the first spelling, behind the prefix agrp_.
    lista().addValor(s("Total_Cfop"), s("5102"), 2.5);
    lista().addValor(s("TOTAL_CFOP"), s("5102"), 3);
    TrtValoresAgrupador *total = lista().getItem(s("total_cfop"));
    // Stops the test here on null, because the pointer is dereferenced from the next line on.
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->Nome(), s("agrp_Total_Cfop"));
    EXPECT_EQ(total->ListValores().Memoria(), GetParam());
    const TValor v = total->getValor(s("5102"));
    EXPECT_EQ(v.Tipo, QLatin1Char('N'));
    EXPECT_EQ(v.ValueN, 5.5);
    EXPECT_EQ(v.ValueS, s("5,50"));
    // An absent key reads as type C with empty text and 0. The type is what tells it from a
    // numeric key whose sum is 0, which reads as N.
    const TValor ausente = total->getValor(s("6102"));
    EXPECT_EQ(ausente.Tipo, QLatin1Char('C'));
    EXPECT_EQ(ausente.ValueS, QString());
    EXPECT_EQ(ausente.ValueN, 0);
    // A key whose sum is -1 exists.
    total->add(s("1102"), -1);
    EXPECT_EQ(total->getValor(s("1102")).Tipo, QLatin1Char('N'));
    EXPECT_EQ(total->getValor(s("1102")).ValueS, s("-1,00"));
    // Still 5102 and 1102: asking for the absent 6102 did not create it.
    EXPECT_EQ(total->Count(), 2);

    // Texts are replaced, not joined or summed: A goes from "12,5" to "7". The number is read from
    // the text with a decimal comma, and a text that is no number, such as "abc", gives 0.
    lista().addValorString(s("ULTIMO"), s("A"), s("12,5"));
    lista().addValorString(s("ULTIMO"), s("B"), s("abc"));
    lista().addValorString(s("ULTIMO"), s("A"), s("7"));
    TrtValoresAgrupador *ultimo = lista().getItem(s("ULTIMO"));
    EXPECT_EQ(ultimo->Tipo(), tvString);
    EXPECT_EQ(ultimo->getValor(s("A")).ValueS, s("7"));
    EXPECT_EQ(ultimo->getValor(s("A")).ValueN, 7);
    EXPECT_EQ(ultimo->getValor(s("B")).ValueN, 0);
    lista().addValorString(s("ULTIMO"), s("C"), s("12,5"));
    EXPECT_EQ(ultimo->getValor(s("C")).ValueN, 12.5);
    EXPECT_EQ(ultimo->getValor(s("Z")).Tipo, QLatin1Char('C'));
    // A, B and C. The second text for A took the place of the first, and looking up Z added
    // nothing.
    EXPECT_EQ(ultimo->Count(), 3);

    EXPECT_EQ(lista().getItem(s("nenhum")), nullptr);
    // The first value fixes an accumulator's kind. "ultimo" finds the text accumulator ULTIMO, so
    // a number is refused with an exception instead of starting a second accumulator under that
    // name.
    EXPECT_THROW(lista().addValor(s("ultimo"), s("A"), 1), ERangeError);
    EXPECT_THROW(lista().addValorString(s("TOTAL_CFOP"), s("A"), s("x")), ERangeError);
}

TEST_P(Agrupadores, LargestAndSmallestGroupUnderAKey)
{
    TrtValoresAgrupador *a = nullptr;
    lista().addValor(s("G"), s("5102") + o + s("000"), 5);
    lista().addValor(s("G"), s("5102") + o + s("060"), 7);
    lista().addValor(s("G"), s("5102") + o + s("020"), 7);
    lista().addValor(s("G"), s("6102") + o + s("000"), 100);
    lista().addValor(s("G"), s("51020") + o + s("090"), 1000); // another key with the same start
    a = lista().getItem(s("G"));
    // Here 060 and 020 both hold 7. Later means added later, not sorted later: 020 sorts before
    // 060 and still wins.
    EXPECT_EQ(a->getGrupoMaior(s("5102") + o), s("020")); // a tie goes to the later key
    EXPECT_EQ(a->getGrupoMenor(s("5102") + o), s("000"));
    // With no key under the prefix there is no group to name, and the answer is an empty text.
    EXPECT_EQ(a->getGrupoMaior(s("9999") + o), QString());
    EXPECT_EQ(a->getGrupoMenor(s("9999") + o), QString());

    // All sums below zero still have a largest one, and a first sum of -1 a smaller one.
    lista().addValor(s("N"), s("K") + o + s("P1"), -5);
    lista().addValor(s("N"), s("K") + o + s("P2"), -2);
    lista().addValor(s("M"), s("K") + o + s("P1"), -1);
    lista().addValor(s("M"), s("K") + o + s("P2"), 4);
    lista().addValor(s("M"), s("K") + o + s("P3"), -3);
    // A search for the largest that began at 0 would pass over both -5 and -2 and name no group.
    EXPECT_EQ(lista().getItem(s("N"))->getGrupoMaior(s("K") + o), s("P2"));
    EXPECT_EQ(lista().getItem(s("M"))->getGrupoMenor(s("K") + o), s("P3"));
    EXPECT_EQ(lista().getItem(s("M"))->getGrupoMaior(s("K") + o), s("P2"));

    // Text accumulators rank their groups by the stored text. By character code "B" is 66, "a" 97
    // and "b" 98, so a comparison that ignored case or followed a locale would give other answers.
    lista().addValorString(s("T"), s("K") + o + s("P1"), s("b"));
    lista().addValorString(s("T"), s("K") + o + s("P2"), s("a"));
    lista().addValorString(s("T"), s("K") + o + s("P3"), s("B"));
    EXPECT_EQ(lista().getItem(s("T"))->getGrupoMaior(s("K") + o), s("P1")); // ordinal: "b" > "a" > "B"
    EXPECT_EQ(lista().getItem(s("T"))->getGrupoMenor(s("K") + o), s("P3"));

    // A group name of 150 characters comes back cut to its first 100.
    const QString longa(150, QLatin1Char('x'));
    lista().addValor(s("L"), s("K") + o + longa, 1);
    EXPECT_EQ(lista().getItem(s("L"))->getGrupoMaior(s("K") + o), QString(100, QLatin1Char('x')));
}

TEST_P(Agrupadores, ValueOfAKeySlice)
{
    // The slice form of getValor compares part of each key with the text asked for and adds up the
    // keys that match.
    lista().addValor(s("G"), s("AB1"), 2);
    lista().addValor(s("G"), s("AB2"), 3);
    lista().addValor(s("G"), s("XB3"), 10);
    lista().addValor(s("G"), s("CD1"), 2);
    lista().addValor(s("G"), s("CD2"), -2);
    TrtValoresAgrupador *g = lista().getItem(s("G"));
    struct Caso
    {
        const char *chave;
        // The position counts from 1, so position 2 with length 1 looks at the B of "AB1".
        int posicao, qtd;
        // N as soon as one key is selected, C when none is.
        char tipo;
        const char *texto;
    };
    // "B" at position 2 selects AB1, AB2 and XB3: 2 + 3 + 10 = 15. "1" at position 3 selects AB1
    // and CD1: 2 + 2 = 4.
    const Caso casos[] = {
        {"AB", 1, 2, 'N', "5,00"}, {"B", 2, 1, 'N', "15,00"}, {"1", 3, 1, 'N', "4,00"},
        {"ZZ", 1, 2, 'C', ""},
        // Keys that are selected but sum to zero still read as the number 0.
        {"CD", 1, 2, 'N', "0,00"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.chave);
        const TValor v = g->getValor(s(c.chave), c.posicao, c.qtd);
        EXPECT_EQ(v.Tipo, QLatin1Char(c.tipo));
        EXPECT_EQ(v.ValueS, s(c.texto));
    }
    // Texts cannot be summed, so one selected key has to supply the answer. CD1 arrives after AB2
    // but its slice does not match, so it must not win.
    lista().addValorString(s("T"), s("AB1"), s("primeiro"));
    lista().addValorString(s("T"), s("AB2"), s("2,5"));
    lista().addValorString(s("T"), s("CD1"), s("outro"));
    const TValor t = lista().getItem(s("T"))->getValor(s("AB"), 1, 2);
    EXPECT_EQ(t.Tipo, QLatin1Char('C'));
    EXPECT_EQ(t.ValueS, s("2,5")); // the last selected key in arrival order
    EXPECT_EQ(t.ValueN, 2.5);
}

TEST_P(Agrupadores, WalksCountAndNest)
{
    // Three rounds leave A at 3 and B at 6 in two keys, since adding to a present key does not add
    // an entry.
    for (int i = 0; i < 3; ++i) {
        lista().addValor(s("G"), s("A"), 1);
        lista().addValor(s("G"), s("B"), 2);
    }
    TrtValoresAgrupador *g = lista().getItem(s("G"));
    EXPECT_EQ(g->Count(), 2);
    QStringList visitas;
    // For a numeric accumulator the callback gets an empty text and the sum, hence "A=/3".
    g->processarOcorrenciasAgrupador([&](const QString &k, const QString &vs, long double vn, bool &) {
        visitas << k + QLatin1Char('=') + vs + QLatin1Char('/') + QString::number(static_cast<double>(vn));
        // A walk inside the walk sees the whole accumulator.
        int internas = 0;
        // Were the position shared between walks, the inner one would use up the keys and the
        // outer one would end after A.
        g->processarOcorrenciasAgrupador([&](const QString &, const QString &, long double, bool &) { ++internas; });
        EXPECT_EQ(internas, 2);
    });
    EXPECT_EQ(visitas, QStringList({s("A=/3"), s("B=/6")}));
    lista().addValorString(s("T"), s("A"), s("x"));
    QStringList textos;
    // The other way round for a text accumulator: the callback gets the text, and -1 in place of a
    // number.
    lista().getItem(s("T"))->processarOcorrenciasAgrupador(
        [&](const QString &k, const QString &vs, long double vn, bool &pare) {
            textos << k + vs + QString::number(static_cast<double>(vn));
            pare = true;
        });
    EXPECT_EQ(textos, QStringList({s("Ax-1")}));

    int nivel = 0;
    // A std::function, because the lambda has to call itself. Each callback opens another walk on
    // the same accumulator, so the depth grows until a walk is refused.
    std::function<void()> desce = [&] {
        g->processarOcorrenciasAgrupador([&](const QString &, const QString &, long double, bool &pare) {
            pare = true;
            ++nivel;
            desce();
        });
    };
    // The walk past the limit throws before it reaches its callback, so nivel stops exactly at the
    // limit.
    EXPECT_THROW(desce(), ERangeError);
    EXPECT_EQ(nivel, TAbstractTabelaVirtual::kMaxIteracoesAninhadas);
}

TEST_P(Agrupadores, DumpAssignAndClear)
{
    const QString arquivo = test::tempDir() + QStringLiteral("/agrupadores.txt");
    // An empty list still creates the file, with nothing in it.
    lista().imprimeAgrupadores(arquivo);
    EXPECT_EQ(leArquivo(arquivo), QString());
    lista().addValor(s("total"), s("5102") + o + s("000"), 1500.5);
    lista().addValorString(s("Ação"), s("K"), s("texto"));
    lista().addValorString(s("Ação"), s("V"), QString());
    lista().addValor(s("Base"), s("X"), -2);
    lista().imprimeAgrupadores(arquivo);
    // Accumulators come out ordered by name, though total was added first, and without the prefix
    // agrp_. Numbers get two decimals, an empty text leaves nothing after the equals sign, and the
    // level separator appears as it stands in the key.
    EXPECT_EQ(leArquivo(arquivo), s("Agrupador: Ação\r\n           K=texto\r\n           V=\r\n"
                                    "Agrupador: Base\r\n           X=-2,00\r\n"
                                    "Agrupador: total\r\n           5102ø000=1500,50\r\n"));

    TrtListaValoresAgrupador copia(nullptr);
    copia.addValor(s("velho"), s("x"), 1);
    // Replaces what the copy held and takes over names and kinds but not values: velho is gone and
    // total has no keys.
    copia.assign(lista());
    EXPECT_EQ(copia.Count(), 3);
    EXPECT_EQ(copia.getItem(s("velho")), nullptr);
    // Ignoring case covers accented letters too.
    EXPECT_EQ(copia.getItem(s("AÇÃO"))->Tipo(), tvString);
    EXPECT_EQ(copia.getItem(s("total"))->Count(), 0);
    // Clearing an accumulator drops its keys and leaves it in the list; clearing the list drops
    // the accumulators themselves.
    lista().getItem(s("total"))->Clear();
    EXPECT_EQ(lista().getItem(s("total"))->Count(), 0);
    lista().Clear();
    EXPECT_EQ(lista().Count(), 0);
}

// Groups of several levels, keyed as the validator keys them, past the keys a file table keeps
// in memory: both modes give the same answers.
TEST(AgrupadoresModos, ManyGroupsAnswerTheSameInMemoryAndInFiles)
{
    TContextoZET memoria, arquivo;
    // As in SetUp, the mode must be set before the clearing. The other context is left as it was
    // built and serves as the reference.
    arquivo.ValidacaoEmMemoria = false;
    arquivo.limpaValoresUltimaValidacao();
    const QStringList csts = {s("000"), s("020"), s("060")};
    for (TContextoZET *ctx : {&memoria, &arquivo}) {
        TrtListaValoresAgrupador &l = ctx->ContextoRunTime().ListaValoresAgrupador();
        // 6000 documents with 3 groups make 18000 keys.
        for (int doc = 0; doc < 6000; ++doc)
            for (int item = 0; item < 3; ++item) {
                const QString cfop = QStringLiteral("%1").arg(5000 + doc);
                // When doc % 3 is 0 the three groups of a document tie, so the tie rule is
                // compared between the modes as well. The second add then updates a key that
                // already exists.
                l.addValor(s("TOTAL"), cfop + o + csts[item], doc % 7 + item * (doc % 3));
                l.addValor(s("TOTAL"), cfop + o + csts[item], 0.25);
                l.addValorString(s("ULTIMO"), cfop, csts[item]);
            }
    }
    TrtValoresAgrupador *m = memoria.ContextoRunTime().ListaValoresAgrupador().getItem(s("TOTAL"));
    TrtValoresAgrupador *f = arquivo.ContextoRunTime().ListaValoresAgrupador().getItem(s("TOTAL"));
    ASSERT_EQ(f->Count(), 18000);
    // Proves that keys did reach the files; otherwise the comparison below would test memory
    // against memory.
    EXPECT_GT(f->ListValores().ChavesEmArquivo(), 0u);
    int diferencas = 0;
    // Steps of 7 ask about 858 documents. Their doc % 7 is 0 while doc % 3 keeps changing, so both
    // tied and rising groups are met.
    for (int doc = 0; doc < 6000; doc += 7) {
        const QString cfop = QStringLiteral("%1").arg(5000 + doc);
        // Mismatches are counted, so a broad failure gives one message instead of thousands.
        diferencas += m->getGrupoMaior(cfop + o) != f->getGrupoMaior(cfop + o);
        diferencas += m->getGrupoMenor(cfop + o) != f->getGrupoMenor(cfop + o);
        diferencas += m->getValor(cfop + o + s("020")).ValueS != f->getValor(cfop + o + s("020")).ValueS;
    }
    EXPECT_EQ(diferencas, 0);
    EXPECT_EQ(f->getGrupoMaior(s("5005") + o), s("060")); // 5 + 2·2 beats 5 + 0 and 5 + 2
    EXPECT_EQ(f->getGrupoMenor(s("5005") + o), s("000"));
    // Selects the codes 5000 to 5999, 3000 keys in all, and compares their sums.
    EXPECT_EQ(f->getValor(s("5"), 1, 1).ValueS, m->getValor(s("5"), 1, 1).ValueS);
    // 10999 is the last document, 5000 + 5999, and 060 the last text written to it.
    EXPECT_EQ(arquivo.ContextoRunTime().ListaValoresAgrupador().getItem(s("ULTIMO"))->getValor(s("10999")).ValueS,
              s("060"));
}

// The generator names each run after its mode, so a failure shows which one broke.
INSTANTIATE_TEST_SUITE_P(Modos, Agrupadores, ::testing::Values(true, false),
                         [](const auto &caso) { return std::string(caso.param ? "memoria" : "arquivo"); });

// An accumulator found once by name answers as a look-up by name would after every change of
// the list or of the name: accumulators added, the list cleared or refilled, a list built where
// a freed one was, the name replaced or changed in place.
TEST(RefAgrupador, AnswersAsTheLookUpByNameAfterEveryChange)
{
    // Held in an optional so that a step can destroy the list and build another in the same
    // storage. A reference that recognised its list by address alone would then return a freed
    // accumulator.
    std::optional<TrtListaValoresAgrupador> lista(std::in_place, nullptr);
    // Source for the copying step. It has A and C but no B, so the later change of name to B asks
    // for something absent.
    TrtListaValoresAgrupador outra(nullptr);
    outra.addValor(s("A"), s("k"), 1);
    outra.addValor(s("C"), s("k"), 1);
    QString nome = s("a");
    // Both references live through all the steps, so whatever they kept from an earlier one is put
    // to the test. The first just looks up, the second also creates.
    TRefAgrupador ref;
    TRefAgrupador refCria;
    // The steps run in order on the same list and name, each starting from what the one before
    // left.
    const struct
    {
        const char *passo;
        std::function<void()> faz;
    } passos[] = {
        {"lista vazia", [] {}},
        {"outro acumulador criado", [&] { lista->addValor(s("B"), s("k"), 1); }},
        {"o acumulador do nome criado", [&] { lista->addValor(s("A"), s("k"), 1); }},
        {"valores do acumulador apagados", [&] { lista->getItem(s("A"))->Clear(); }},
        {"lista esvaziada", [&] { lista->Clear(); }},
        {"lista copiada de outra", [&] { lista->assign(outra); }},
        {"outro nome", [&] { nome = s("B"); }},
        {"nome mudado no lugar", [&] { nome[0] = QLatin1Char('c'); }},
        {"lista refeita no mesmo lugar", [&] {
             lista.reset();
             lista.emplace(nullptr);
             lista->addValorString(s("C"), s("k"), s("x"));
         }},
        {"lista refeita sem o nome", [&] {
             lista.reset();
             lista.emplace(nullptr);
         }},
    };
    for (const auto &p : passos) {
        SCOPED_TRACE(p.passo);
        p.faz();
        EXPECT_EQ(ref.procura(*lista, nome), lista->getItem(nome));
        // Asked twice with nothing changed in between, the same answer.
        EXPECT_EQ(ref.procura(*lista, nome), lista->getItem(nome));
        // Taken before obtem runs, since obtem creates the accumulator when the name is absent.
        const bool existia = lista->getItem(nome) != nullptr;
        const TTipoValor tipo = existia ? lista->getItem(nome)->Tipo() : tvExtended;
        // The kind passed in counts for a new accumulator alone. In the step that rebuilds the
        // list with a text C, the existing one must come back still as text.
        TrtValoresAgrupador &criado = refCria.obtem(*lista, nome, tvExtended);
        EXPECT_EQ(&criado, lista->getItem(nome));
        EXPECT_EQ(criado.Tipo(), tipo);
        // The accumulator created here is seen by the other reference too.
        EXPECT_EQ(ref.procura(*lista, nome), &criado);
    }
}
