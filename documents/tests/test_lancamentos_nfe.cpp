// The rows a pending document becomes, in both modes: the apportionment of its value over the
// CFOP and rate groups and over the incentive items with the residue at the last one, the
// entry's mapping, the incentive rows of a benefit period and the OP-ISS shares.

#include "documents/lancamentos_nfe.h"

#include <gtest/gtest.h>

#include <map>

namespace tavir::test {
namespace {

using namespace tavir::documents;

// Parses a test literal into a TValor. A failed parse is recorded as a non-fatal failure naming
// the text, and the test then goes on with zero, so a typo in a literal can bring further
// mismatches after the first message.
TValor v(const char *t)
{
    const TValorOpc r = valorDeTexto(QString::fromLatin1(t));
    EXPECT_TRUE(r.has_value()) << t;
    return r.value_or(0);
}

// Keeps null apart from zero: a null pointer gives an empty optional, while "0" gives a present
// zero. Many cases below depend on that difference, so pass nullptr for an absent value.
TValorOpc vo(const char *t)
{
    return t ? TValorOpc(v(t)) : TValorOpc();
}

// Builds an item with just the fields the apportionment needs. The base, ICMS and IPI amounts are
// left for the test to set, and omitting the rate makes it null rather than zero.
TItemPendente item(int num, int cfop, const char *valor, const char *aliq = nullptr)
{
    TItemPendente i;
    i.NumItem = num;
    i.CodItem = QStringLiteral("P%1").arg(num);
    i.CFOP = cfop;
    i.VlItem = vo(valor);
    i.AliqIcms = vo(aliq);
    return i;
}

// The base document is an entry (IndOper 0) with IndEmit 1. Its emission and document dates differ
// by a day so that swapping them would show, and the series carries blanks that the built rows are
// expected to lose.
TDocumentoPendente documento(const char *merc, const char *doc)
{
    TDocumentoPendente d;
    d.Sequencial = 77;
    d.IndOper = 0;
    d.IndEmit = 1;
    d.CodPart = QStringLiteral("PART1");
    d.CodMod = QStringLiteral("55");
    d.CodSit = 0;
    d.Ser = QStringLiteral(" 1 ");
    d.NumDoc = 123;
    d.DtEmis = QDate(2026, 3, 2);
    d.DtDoc = QDate(2026, 3, 3);
    d.VlMerc = vo(merc);
    d.VlDoc = vo(doc);
    return d;
}

// The indicators are set so that an entry gets its payment indicator, its IPI and a fuel
// indicator. IND_QAF "2" is needed for incentive rows but is not enough: the beneficio flag must
// be true as well.
TContextoLancamentos contexto(bool mantem, bool beneficio = false)
{
    TContextoLancamentos c;
    c.Movimento = 12;
    c.SequencialQAF = 5;
    c.Beneficio = beneficio;
    c.MantemEscrita = mantem;
    c.PRF_ICMS = QStringLiteral("0");
    c.IND_IPI = QStringLiteral("0");
    c.IND_QAF = QStringLiteral("2");
    c.IND_PETR = QStringLiteral(" 1 ");
    return c;
}

// A key generator counting per table, recording what was asked.
struct Chaves
{
    // Last key handed out per table name. A name not seen before starts at zero, so its first key
    // is 1.
    std::map<QString, int> proximas;
    // Table names in the order the keys were requested, repeats included, so a test can check the
    // sequence and not just the totals.
    std::vector<QString> pedidas;
    // The returned function captures this, so the Chaves object must outlive every use of it and
    // must not be moved or copied in between. The second argument of the request is ignored.
    TProximaChave gerador()
    {
        return [this](const QString &t, const QString &) {
            pedidas.push_back(t);
            return ++proximas[t];
        };
    }
};

TCOPDoCFOP cops()
{
    return [](const QString &cfop) -> std::optional<QString> {
        if (cfop == QLatin1String("5102"))
            return QStringLiteral("VE");
        if (cfop == QLatin1String("1102"))
            return QStringLiteral("CO");
        return std::nullopt;
    };
}

// Builds with a fresh key counter on each call, so keys start at 1 again and results of separate
// calls do not influence each other. Tests that check the requests themselves call
// MontaLancamentos directly with their own Chaves.
TLancamentosDocumento monta(const TDocumentoPendente &d, const std::vector<TItemPendente> &itens,
                            const TContextoLancamentos &c)
{
    Chaves k;
    return MontaLancamentos(d, itens, c, k.gerador(), cops());
}

// Collects the accounting value of each partial row in row order. The optionals are kept as they
// are, so a comparison also tells a null share from a zero one.
std::vector<TValorOpc> partes(const TLancamentosDocumento &r)
{
    std::vector<TValorOpc> p;
    for (const TValorParcialE025 &x : r.Parciais)
        p.push_back(x.VlContP);
    return p;
}

std::vector<TValorOpc> opc(std::initializer_list<const char *> l)
{
    std::vector<TValorOpc> p;
    for (const char *t : l)
        p.push_back(vo(t));
    return p;
}

TEST(LancamentosNFe, ArredondamentoMeioParaLongeDoZero)
{
    EXPECT_EQ(arredonda2(v("2.005")), v("2.01"));
    EXPECT_EQ(arredonda2(v("-2.005")), v("-2.01"));
    // Rounding has to happen in one step: going through three decimals would turn 2.004999 into
    // 2.005 and then into 2.01.
    EXPECT_EQ(arredonda2(v("2.004999")), v("2.00"));
    EXPECT_EQ(arredonda4(v("17.00005")), v("17.0001"));
    // The parser takes a point as the decimal separator; a comma makes it fail instead of being
    // read as 1 or 15.
    EXPECT_FALSE(valorDeTexto(QStringLiteral("1,5")).has_value());
    EXPECT_FALSE(valorDeTexto(QStringLiteral("")).has_value());
}

TEST(LancamentosNFe, CalculaCampoRateio)
{
    struct Caso
    {
        const char *nome;
        int qtd;
        const char *doc, *merc, *item, *desc, *esperado;
    };
    // With merchandise present the share is (item + discount) * document / merchandise: 50 * 110 /
    // 100 = 55, and (40 + 10) * 110 / 100 gives the same. With merchandise null the document value
    // is split evenly by the item count, 10 / 3 = 3.333333, whatever the item's own value. The
    // lower-case name in the second row shows that the field name is matched without regard to
    // case.
    const Caso casos[] = {
        {"VL_CONT", 2, "110", "100", "50", nullptr, "55"},
        {"vl_cont", 2, "110", "100", "40", "10", "55"},      // the discount goes back into the share
        {"VL_CONT", 3, "10", nullptr, "4", nullptr, "3.333333"},
        {"VL_CONT", 3, "0", nullptr, "4", nullptr, "4"},       // no document value: the item's own
        {"VL_CONT", 0, "10", nullptr, "4", nullptr, "4"},      // no items counted: the item's own
        {"VL_CONT", 3, nullptr, nullptr, nullptr, nullptr, "0"},
        {"VL_BC_ICMS", 2, "110", "100", "50", nullptr, "0"},   // only the accounting value is shared
    };
    for (const Caso &c : casos) {
        EXPECT_EQ(CalculaCampoRateio(QString::fromLatin1(c.nome), c.qtd, vo(c.doc), vo(c.merc), vo(c.item), vo(c.desc)),
                  v(c.esperado))
            << c.nome << " " << c.qtd << " " << (c.item ? c.item : "null");
    }
    EXPECT_EQ(RateioArredondado(3, vo("10"), {}, vo("4"), {}), v("3.33"));
    // Rounded once from the exact share, not through the six-decimal one.
    EXPECT_EQ(RateioArredondado(1, vo("1"), vo("3"), vo("0.014999"), {}), 0);
    // The exact share is 0.014999 / 3 = 0.00499966..., which rounds to 0.00. CalculaCampoRateio
    // first brings it to 0.005000, and rounding that gives 0.01. The two checks together pin this
    // one-cent difference, so the functions cannot be swapped for each other.
    EXPECT_EQ(arredonda2(CalculaCampoRateio(QStringLiteral("VL_CONT"), 1, vo("1"), vo("3"), vo("0.014999"), {})), v("0.01"));
}

// The accounting value of the groups in both modes: the parts add up to the base.
TEST(LancamentosNFe, RateioPorGrupoNosDoisModos)
{
    struct Caso
    {
        const char *nome;
        const char *merc, *doc;
        std::vector<TItemPendente> itens;
        // Expected base of the apportionment, the same in both modes: the merchandise value when
        // there is one, otherwise the sum of the item values, as in 4 + 4 + 4 = 12.
        const char *vlCont;
        // The modes differ in two ways. A zero share is stored as null when keeping and as 0 when
        // overwriting, and a share larger than what is left is capped only when overwriting.
        std::vector<TValorOpc> mantendo, sobrescrevendo;
    };
    // In the first case each item's share is 55, but the base is 100, so the last group gets the
    // remaining 45. In the last case the factor is 90 / 60 = 1.5, giving 45, 30 and 15 for the
    // groups 5102 at 7, 5102 at 18 and 6102 at 12. Keeping writes 45 and 30 and leaves 60 - 75 =
    // -15 to the last group; overwriting caps the second at 60 - 45 = 15 and leaves 0.
    const Caso casos[] = {
        {"merc 100, doc 110, two CFOPs", "100", "110", {item(1, 5102, "50"), item(2, 6102, "50")}, "100",
         opc({"55", "45"}), opc({"55", "45"})},
        {"merc null, doc 10, three of 4", nullptr, "10", {item(1, 5102, "4", "18"), item(2, 5102, "4", "18"), item(3, 5102, "4", "18")},
         "12", opc({"12"}), opc({"12"})},
        {"merc null, doc 0", nullptr, "0", {item(1, 5102, "7.5"), item(2, 6102, "2.25")}, "9.75", opc({"7.5", "2.25"}),
         opc({"7.5", "2.25"})},
        {"null and zero rate, one group", "30", "30", {item(1, 5102, "10", nullptr), item(2, 5102, "20", "0")}, "30", opc({"30"}),
         opc({"30"})},
        {"zero share", nullptr, "0", {item(1, 5102, "0"), item(2, 6102, "5")}, "5", opc({nullptr, "5"}), opc({"0", "5"})},
        {"groups by rate in CFOP order", "60", "90",
         {item(1, 6102, "10", "12"), item(2, 5102, "20", "18"), item(3, 5102, "30", "7")}, "60",
         opc({"45", "30", "-15"}), opc({"45", "15", "0"})},
    };
    for (const Caso &c : casos) {
        for (const bool mantem : {true, false}) {
            const TLancamentosDocumento r = monta(documento(c.merc, c.doc), c.itens, contexto(mantem));
            EXPECT_EQ(r.Lancamento.VlCont, vo(c.vlCont)) << c.nome;
            EXPECT_EQ(partes(r), mantem ? c.mantendo : c.sobrescrevendo) << c.nome << (mantem ? " keep" : " overwrite");
        }
    }
}

// Groups come out by CFOP and then by rate, not in item order: the item with CFOP 6102 is given
// first and ends last, and within 5102 the rate 7 precedes 18.12345.
TEST(LancamentosNFe, GruposOrdenadosComSuasAliquotas)
{
    const TLancamentosDocumento r =
        monta(documento("60", "90"), {item(1, 6102, "10", "12"), item(2, 5102, "20", "18.12345"), item(3, 5102, "30", "7")},
              contexto(true));
    // A fatal check, because the lines below index the vector and would read past its end if a
    // group were missing. The same pattern is used before other indexed checks.
    ASSERT_EQ(r.Parciais.size(), 3u);
    EXPECT_EQ(r.Parciais[0].CFOP, 5102);
    EXPECT_EQ(r.Parciais[0].AliqIcms, vo("7"));
    EXPECT_EQ(r.Parciais[1].AliqIcms, vo("18.1235"));   // keep mode: four decimals
    EXPECT_EQ(r.Parciais[2].CFOP, 6102);
    const TLancamentosDocumento s =
        monta(documento("60", "90"), {item(1, 6102, "10", "12"), item(2, 5102, "20", "18.12345"), item(3, 5102, "30", "7")},
              contexto(false));
    EXPECT_EQ(s.Parciais[1].AliqIcms, vo("18.12"));     // overwrite mode: two
    // A null rate and a zero rate leave the rate null.
    const TLancamentosDocumento z = monta(documento("30", "30"), {item(1, 5102, "10"), item(2, 5102, "20", "0")}, contexto(true));
    ASSERT_EQ(z.Parciais.size(), 1u);
    EXPECT_FALSE(z.Parciais[0].AliqIcms.has_value());
}

TEST(LancamentosNFe, MapeamentoDoLancamento)
{
    TDocumentoPendente entrada = documento("100", "100");
    entrada.VlIcmsSt = vo("7");
    entrada.IndEmit = 0;
    entrada.IndPgto = 1;
    entrada.VlIpi = vo("3");
    // Both items share CFOP and rate, so they form one group whose amounts are the sums over the
    // two.
    std::vector<TItemPendente> itens = {item(1, 1102, "60", "18"), item(2, 1102, "40", "18")};
    // Only the first item gets tax amounts. Sums skip nulls, so 60 plus null is 60 and not null; a
    // sum becomes null when no item has a value.
    itens[0].VlBcIcmsI = vo("60");
    itens[0].VlIcmsI = vo("10.8");
    itens[0].VlIpiI = vo("1.5");
    const TLancamentosDocumento r = monta(entrada, itens, contexto(true));
    const TLancamentoE020 &e = r.Lancamento;
    EXPECT_EQ(e.Movimento, 12);
    EXPECT_EQ(e.Ser, QStringLiteral("1"));
    EXPECT_EQ(e.DtEmis, QDate(2026, 3, 2));
    EXPECT_EQ(e.COP, QStringLiteral("CO"));
    // For an entry the document's ST goes to the entry-side field and the exit-side field stays
    // null, even though IndEmit is 0 here.
    EXPECT_EQ(e.VlStE, vo("7"));
    EXPECT_FALSE(e.VlStS.has_value());
    EXPECT_EQ(e.IndPgto, 1);
    // The entry's IPI is the document's 3, while the partial row further down carries the item sum
    // 1.5. The two come from different sources and need not agree.
    EXPECT_EQ(e.VlIpi, vo("3"));
    EXPECT_EQ(e.VlBcIcms, vo("60"));
    EXPECT_EQ(e.VlIcms, vo("10.8"));
    EXPECT_FALSE(e.VlBcIpi.has_value());   // every item's value null: the sum is null
    // The document's own Sequencial is carried over for this entry built in keep mode; the exits
    // built in overwrite mode below expect 0.
    EXPECT_EQ(e.SeqOrigem, 77);
    ASSERT_EQ(r.Parciais.size(), 1u);
    EXPECT_EQ(r.Parciais[0].IndPetr, 1);
    EXPECT_EQ(r.Parciais[0].VlIpiP, vo("1.5"));
    EXPECT_EQ(r.Parciais[0].VlIcmsP, vo("10.8"));
    EXPECT_FALSE(r.Parciais[0].VlBcStP.has_value());

    // Exits: no emission date, no fuel indicator; the exit ST only for own issue with ST.
    struct Caso
    {
        int indEmit;
        const char *st;
        bool vlStS;
    };
    // The first row is the one that meets both conditions. Each of the others breaks a single one:
    // another issuer, a zero ST, a null ST.
    for (const Caso c : {Caso{0, "7", true}, Caso{1, "7", false}, Caso{0, "0", false}, Caso{0, nullptr, false}}) {
        TDocumentoPendente saida = documento("100", "100");
        saida.IndOper = 1;
        saida.IndEmit = c.indEmit;
        saida.VlIcmsSt = vo(c.st);
        const TLancamentosDocumento s = monta(saida, {item(1, 5102, "100")}, contexto(false));
        EXPECT_FALSE(s.Lancamento.DtEmis.has_value());
        EXPECT_FALSE(s.Lancamento.VlStE.has_value());
        EXPECT_EQ(s.Lancamento.VlStS.has_value(), c.vlStS) << c.indEmit << " " << (c.st ? c.st : "null");
        EXPECT_FALSE(s.Parciais[0].IndPetr.has_value());
        EXPECT_EQ(s.Lancamento.SeqOrigem, 0);
        EXPECT_EQ(s.Lancamento.COP, QStringLiteral("VE"));
    }

    // Other taxpayer indicators leave the payment and the IPI out; a CFOP the list lacks gives "0".
    TContextoLancamentos c = contexto(false);
    c.PRF_ICMS = QStringLiteral("1");
    c.IND_IPI = QStringLiteral("1");
    // The document still has IndPgto 1 and VlIpi 3 from above, so their absence in the result
    // comes from the changed context and not from missing input.
    const TLancamentosDocumento o = monta(entrada, {item(1, 1999, "100")}, c);
    EXPECT_FALSE(o.Lancamento.IndPgto.has_value());
    EXPECT_FALSE(o.Lancamento.VlIpi.has_value());
    EXPECT_EQ(o.Lancamento.COP, QStringLiteral("0"));
    EXPECT_FALSE(o.Parciais[0].VlIpiP.has_value());
}

TEST(LancamentosNFe, LinhasDeIncentivo)
{
    struct Caso
    {
        const char *nome;
        bool beneficio;
        const char *indQaf;
        int codSit;
        const char *vlDoc;
        // Whether the incentive entry and its items are produced. It takes the benefit flag,
        // IND_QAF "2", a document value and a situation other than the two listed.
        bool linhas;
        // Whether an incentive key is drawn. It depends on the benefit flag and IND_QAF alone, so
        // a document excluded by its situation or by a missing value still uses up a key without
        // producing rows.
        bool chave;
    };
    const Caso casos[] = {
        {"benefit period", true, "2", 0, "10", true, true},
        {"situation 90", true, "2", 90, "10", false, true},
        {"situation 81", true, "2", 81, "10", false, true},
        {"no document value", true, "2", 0, nullptr, false, true},
        {"no benefit row", false, "2", 0, "10", false, false},
        {"taxpayer outside the quadro", true, "1", 0, "10", false, false},
    };
    for (const Caso &c : casos) {
        TDocumentoPendente d = documento(nullptr, c.vlDoc);
        d.CodSit = c.codSit;
        TContextoLancamentos ctx = contexto(true, c.beneficio);
        ctx.IND_QAF = QString::fromLatin1(c.indQaf);
        const std::vector<TItemPendente> itens = {item(1, 5102, "4", "18"), item(2, 5102, "4", "18"), item(3, 5102, "4", "18")};
        const TLancamentosDocumento r = monta(d, itens, ctx);
        EXPECT_EQ(r.LancamentoQAF.has_value(), c.linhas) << c.nome;
        EXPECT_EQ(r.ItensQAF.size(), c.linhas ? 3u : 0u) << c.nome;
        EXPECT_EQ(r.IncrementoQAF.has_value(), c.chave) << c.nome;
        // The partial rows do not depend on the incentive conditions: the three items share CFOP
        // and rate and give one row in every case.
        EXPECT_EQ(r.Parciais.size(), 1u) << c.nome;
    }

    // The items' shares with the residue at the last; the entry from the document.
    for (const bool mantem : {true, false}) {
        TDocumentoPendente d = documento(nullptr, "10");
        d.DtDoc.reset();
        // Document totals are chosen to differ from the item sums (99 against 4, 9 against 0.72),
        // so the checks show which source each mode reads.
        d.VlBcIcms = vo("99");
        d.VlIcms = vo("9");
        std::vector<TItemPendente> itens = {item(1, 5102, "4", "18"), item(2, 5102, "4", "18"), item(3, 5102, "4", "18")};
        itens[0].VlBcIcmsI = vo("4");
        itens[0].VlIcmsI = vo("0.72");
        const TLancamentosDocumento r = monta(d, itens, contexto(mantem, true));
        ASSERT_EQ(r.ItensQAF.size(), 3u);
        EXPECT_EQ(r.ItensQAF[0].VlContI, v("3.33"));
        EXPECT_EQ(r.ItensQAF[1].VlContI, v("3.33"));
        // Each item's share is 10 / 3, rounded to 3.33, but the base is the item sum 12, so the
        // last item takes 12 - 3.33 - 3.33 = 5.34.
        EXPECT_EQ(r.ItensQAF[2].VlContI, v("5.34"));
        for (const TItemQAF &q : r.ItensQAF) {
            EXPECT_EQ(q.Sequencial, 5);
            EXPECT_EQ(q.Incremento, *r.IncrementoQAF);
        }
        const TLancamentoQAF &q = *r.LancamentoQAF;
        // The incentive entry takes the merchandise value directly and turns null into 0. It does
        // not fall back to the item sum 12 that the item shares add up to.
        EXPECT_EQ(q.VlCont, 0);                        // merchandise null
        EXPECT_FALSE(q.DtDoc.has_value());             // no date stays no date
        EXPECT_EQ(q.Ser, QStringLiteral("1"));
        // Keep mode copies the document's totals; overwrite mode sums the items, where the two
        // null amounts are skipped.
        EXPECT_EQ(q.VlBcIcms, mantem ? vo("99") : vo("4"));
        EXPECT_EQ(q.VlIcms, mantem ? vo("9") : vo("0.72"));
    }

    // An item share above what is left is capped; the items add up to the base.
    const TLancamentosDocumento c =
        monta(documento("100", "110"), {item(1, 5102, "50"), item(2, 6102, "50")}, contexto(true, true));
    ASSERT_EQ(c.ItensQAF.size(), 2u);
    EXPECT_EQ(c.ItensQAF[0].VlContI, v("55"));
    EXPECT_EQ(c.ItensQAF[1].VlContI, v("45"));
    EXPECT_EQ(c.LancamentoQAF->VlCont, v("100"));
}

TEST(LancamentosNFe, OpIssRepartido)
{
    TDocumentoPendente d = documento("100", "100");
    d.VlOpIss = vo("10");
    const std::vector<TItemPendente> itens = {item(1, 5102, "33.33"), item(2, 5933, "33.33"), item(3, 6102, "33.34")};
    TLancamentosDocumento r = monta(d, itens, contexto(false));
    ASSERT_EQ(r.Parciais.size(), 3u);
    EXPECT_EQ(r.Parciais[0].VlOpIssP, vo("3.33"));
    EXPECT_EQ(r.Parciais[1].VlOpIssP, vo("3.33"));
    EXPECT_EQ(r.Parciais[2].VlOpIssP, vo("3.34"));
    for (const TValorParcialE025 &p : r.Parciais) {
        EXPECT_FALSE(p.VlIsntIcmsP.has_value());
        EXPECT_FALSE(p.VlOutIpiP.has_value());
    }
    // No OP-ISS: null everywhere; a blocked period: not shared.
    d.VlOpIss.reset();
    r = monta(d, itens, contexto(false));
    for (const TValorParcialE025 &p : r.Parciais)
        EXPECT_FALSE(p.VlOpIssP.has_value());
    // The value is put back so that the blocked period alone accounts for the missing shares.
    d.VlOpIss = vo("10");
    TContextoLancamentos b = contexto(false);
    b.MovimentoBloqueado = true;
    r = monta(d, itens, b);
    for (const TValorParcialE025 &p : r.Parciais)
        EXPECT_FALSE(p.VlOpIssP.has_value());
}

TEST(LancamentosNFe, ChavesEFalhas)
{
    Chaves k;
    const TLancamentosDocumento r = MontaLancamentos(documento("10", "10"), {item(1, 5102, "4"), item(2, 6102, "6")},
                                                     contexto(true, true), k.gerador(), cops());
    // The prefix is the movement number 12 padded to seven digits. The two header keys come first,
    // then for each item its incentive key followed by its partial key, because each item here is
    // a group of its own. Changing the order of the requests in the builder breaks this list.
    const std::vector<QString> esperadas = {
        QStringLiteral("0000012T370_LancNF"),      QStringLiteral("0000012T812_QAFLanc"),
        QStringLiteral("0000012T814_QAFLancItem"), QStringLiteral("0000012T371_LancNFValorParcial"),
        QStringLiteral("0000012T814_QAFLancItem"), QStringLiteral("0000012T371_LancNFValorParcial"),
    };
    EXPECT_EQ(k.pedidas, esperadas);
    // Keys count per table, so the second partial row and the second incentive item both get 2
    // although other requests lie between them.
    EXPECT_EQ(r.Parciais[1].Incremento, 2);
    EXPECT_EQ(r.ItensQAF[1].Incremento2, 2);

    // A key the generator cannot give ends the building.
    const TProximaChave semChave = [](const QString &t, const QString &) {
        // Just the partial-value table is refused. The header key succeeds, so the failure arises
        // after building has begun, and -1 must be taken as an error and not stored as a key.
        return t.endsWith(QLatin1String("T371_LancNFValorParcial")) ? -1 : 1;
    };
    EXPECT_THROW(MontaLancamentos(documento("10", "10"), {item(1, 5102, "10")}, contexto(false), semChave, cops()),
                 TErroLancamento);
    // A fuel indicator that is no digit ends it too (entries only).
    TContextoLancamentos c = contexto(false);
    c.IND_PETR = QStringLiteral("X");
    EXPECT_THROW(monta(documento("10", "10"), {item(1, 5102, "10")}, c), TErroLancamento);
    TDocumentoPendente saida = documento("10", "10");
    saida.IndOper = 1;
    // The same invalid indicator does no harm on an exit, whose partial rows carry no fuel
    // indicator.
    EXPECT_NO_THROW(monta(saida, {item(1, 5102, "10")}, c));
}

// The comparison is on CFOP and rate pairs regardless of order, with equal counts required. Two
// null rates count as equal. The last case has one element on each side, so the mismatch there
// comes from the empty pair and not from the count.
TEST(LancamentosNFe, ParciaisCoincidentes)
{
    const auto novos = [](std::initializer_list<std::pair<int, const char *>> l) {
        std::vector<TValorParcialE025> p;
        for (const auto &[cfop, aliq] : l) {
            TValorParcialE025 x;
            x.CFOP = cfop;
            x.AliqIcms = vo(aliq);
            p.push_back(x);
        }
        return p;
    };
    const auto existentes = [](std::initializer_list<std::pair<int, const char *>> l) {
        std::vector<TParcialExistente> p;
        for (const auto &[cfop, aliq] : l)
            p.push_back({cfop, vo(aliq)});
        return p;
    };
    struct Caso
    {
        const char *nome;
        std::vector<TValorParcialE025> novos;
        std::vector<TParcialExistente> existentes;
        bool coincidem;
    };
    const Caso casos[] = {
        {"same pairs in another order", novos({{5102, "18"}, {6102, "12"}}), existentes({{6102, "12"}, {5102, "18"}}), true},
        {"one against two", novos({{5102, "18"}, {6102, "12"}}), existentes({{5102, "18"}}), false},
        {"other rate", novos({{5102, "18"}}), existentes({{5102, "17"}}), false},
        {"other CFOP", novos({{5102, "18"}}), existentes({{5405, "18"}}), false},
        {"no rate on both sides", novos({{5102, nullptr}}), existentes({{5102, nullptr}}), true},
        {"entry without partial values", novos({{5102, "18"}}), {TParcialExistente{}}, false},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(ParciaisCoincidem(c.novos, c.existentes), c.coincidem) << c.nome;
}

TEST(LancamentosNFe, BlocoDeDivergencia)
{
    // The participant has a CNPJ but no state registration, so the registration line is still
    // printed, with "Não cadastrado" as its value.
    TDivergencia d;
    d.NumDoc = 123;
    d.DtDoc = QDate(2026, 3, 3);
    d.Nome = QStringLiteral("Comercial Alfa");
    d.CNPJ = QStringLiteral("11222333000181");
    d.Documento = {{5102, vo("18")}, {6102, vo("12.5")}};
    d.Lancamento = {{5102, vo("18")}};
    // The expected text is exact, including the blank lines, the accents and the space in "ZET :".
    // Rates print with a decimal comma and without trailing zeros: 12.5 becomes 12,5 and 18 stays
    // 18.
    const QStringList esperado = {
        QStringLiteral("Inconsistência na nota fiscal. O registro será ignorado!"),
        QStringLiteral("Motivo: Houve divergências entre CFOP(s) e (ou) alíquotas informados no Prumo e no ZET, conforme descrito abaixo."),
        QStringLiteral("Documento nº: 123"),
        QStringLiteral("Data: 03/03/2026"),
        QStringLiteral("NOME: Comercial Alfa"),
        QStringLiteral("CNPJ: 11222333000181"),
        QStringLiteral("Inscrição Estadual: Não cadastrado"),
        QString(),
        QStringLiteral("Prumo: CFOP do documento: 5102 Alíquota do documento: 18"),
        QStringLiteral("Prumo: CFOP do documento: 6102 Alíquota do documento: 12,5"),
        QString(),
        QStringLiteral("ZET : CFOP do lançamento: 5102 Alíquota do lançamento: 18"),
        QString(),
        QStringLiteral("---"),
        QString(),
    };
    EXPECT_EQ(BlocoDivergencia(d), esperado);

    // A participant with CPF: no IE line; blanks are "NULO" and "NULA"; no name.
    TDivergencia p;
    p.NumDoc = 9;
    p.CPF = QStringLiteral("12345678909");
    // IE is filled in on purpose: with a CPF present its line is left out even though there is a
    // value to print.
    p.IE = QStringLiteral("ISENTO");
    p.Documento = {{std::nullopt, std::nullopt}};
    p.Lancamento = {{5102, std::nullopt}};
    const QStringList b = BlocoDivergencia(p);
    // Skips the two fixed opening lines and compares the next eight. A null date leaves the text
    // after "Data: " empty, and without a name the label is T110_NOME instead of NOME.
    EXPECT_EQ(b.mid(2, 8), (QStringList{QStringLiteral("Documento nº: 9"), QStringLiteral("Data: "),
                                       QStringLiteral("T110_NOME: Não cadastrado"), QStringLiteral("CPF: 12345678909"), QString(),
                                       QStringLiteral("Prumo: CFOP do documento: NULO Alíquota do documento: NULA"), QString(),
                                       QStringLiteral("ZET : CFOP do lançamento: 5102 Alíquota do lançamento: NULA")}));
    // Two lines fewer than the 15 of the first block: no registration line, and one document pair
    // instead of two.
    EXPECT_EQ(b.size(), 13);
}

TEST(LancamentosNFe, IncentivoReconstruidoDoLancamentoExistente)
{
    TLancamentoE020 existente;
    existente.IndOper = 0;
    existente.IndEmit = 1;
    existente.CodPart = QStringLiteral("PART1");
    existente.CodMod = QStringLiteral("55");
    existente.Ser = QStringLiteral(" 1");
    existente.NumDoc = 123;
    existente.DtDoc = QDate(2026, 3, 3);
    // The existing entry's amounts differ from those of the document and its items, so the checks
    // show that the rebuilt incentive follows the entry already recorded.
    existente.VlCont = vo("10");
    existente.VlBcIcms = vo("7");
    existente.VlOpIss = vo("1");
    TDocumentoPendente d = documento(nullptr, "10");
    std::vector<TItemPendente> itens = {item(3, 5102, "4", "18"), item(1, 5102, "4", "18"), item(2, 5102, "4", "18")};
    for (TItemPendente &i : itens)
        i.VlBcIcmsI = vo("4");
    // Totals over the selected items, in the order item value, ICMS base, ICMS. They are the
    // denominators of the proportions: 4 + 4 + 4 = 12 for the first two.
    const TTotaisSelecao totais{vo("12"), vo("12"), vo("1")};
    Chaves k;
    const TIncentivoReconstruido r = ReconstroiIncentivo(existente, d, totais, itens, contexto(true, true), k.gerador());
    const TLancamentoQAF &q = r.Lancamento;
    EXPECT_EQ(q.Sequencial, 5);
    EXPECT_EQ(q.Incremento, 1);
    EXPECT_EQ(q.Ser, QStringLiteral("1"));
    // The document's merchandise is null here, which would give 0 in a normal build; the 10 comes
    // from the existing entry.
    EXPECT_EQ(q.VlCont, v("10"));
    EXPECT_EQ(q.VlBcIcms, vo("7"));
    EXPECT_FALSE(q.VlIcms.has_value());
    EXPECT_EQ(q.VlOpIss, vo("1"));
    ASSERT_EQ(r.Itens.size(), 3u);
    const std::vector<TValorOpc> cont = {r.Itens[0].VlContI, r.Itens[1].VlContI, r.Itens[2].VlContI};
    const std::vector<TValorOpc> bc = {r.Itens[0].VlBcIcmsI, r.Itens[1].VlBcIcmsI, r.Itens[2].VlBcIcmsI};
    // Each share is 4 / 12 of the entry's 10, rounded to 3.33, and the last item takes the
    // remaining 3.34. The base of 7 is split likewise into 2.33, 2.33 and 2.34.
    EXPECT_EQ(cont, opc({"3.33", "3.33", "3.34"}));
    EXPECT_EQ(bc, opc({"2.33", "2.33", "2.34"}));
    for (const TItemQAF &i : r.Itens) {
        EXPECT_FALSE(i.VlIcmsI.has_value());   // the existing entry has no ICMS
        EXPECT_EQ(i.Incremento, 1);
    }

    // The proportions follow the items; an item without value has no share, and a remainder
    // already spent leaves the next share null.
    existente.VlCont = vo("90");
    existente.VlBcIcms = vo("80");
    existente.VlIcms = vo("12.35");
    // The third item has zero value and comes last, where the residue goes. The first two already
    // use up the totals, so nothing is left for it.
    std::vector<TItemPendente> dois = {item(1, 5102, "60", "18"), item(2, 6102, "40", "12"), item(3, 6102, "0", "12")};
    dois[0].VlBcIcmsI = vo("60");
    dois[0].VlIcmsI = vo("10.8");
    dois[1].VlBcIcmsI = vo("40");
    dois[1].VlIcmsI = vo("4.8");
    dois[2].VlBcIcmsI = vo("0");
    const TIncentivoReconstruido s =
        ReconstroiIncentivo(existente, documento("100", "100"), {vo("100"), vo("100"), vo("15.6")}, dois, contexto(true, true), k.gerador());
    ASSERT_EQ(s.Itens.size(), 3u);
    EXPECT_EQ(s.Itens[0].VlContI, vo("54"));
    EXPECT_EQ(s.Itens[0].VlBcIcmsI, vo("48"));
    // Each amount follows its own proportion: 60 / 100 of 90 is 54, 60 / 100 of 80 is 48, and 10.8
    // / 15.6 of 12.35 is 8.55, which leaves 3.8 for the second item.
    EXPECT_EQ(s.Itens[0].VlIcmsI, vo("8.55"));
    EXPECT_EQ(s.Itens[1].VlContI, vo("36"));
    EXPECT_EQ(s.Itens[1].VlBcIcmsI, vo("32"));
    EXPECT_EQ(s.Itens[1].VlIcmsI, vo("3.8"));
    // 90 - 54 - 36 leaves 0, and the rebuilt row holds null rather than a zero share.
    EXPECT_FALSE(s.Itens[2].VlContI.has_value());
    EXPECT_FALSE(s.Itens[2].VlBcIcmsI.has_value());
    EXPECT_FALSE(s.Itens[2].VlIcmsI.has_value());
}

} // namespace
} // namespace tavir::test
