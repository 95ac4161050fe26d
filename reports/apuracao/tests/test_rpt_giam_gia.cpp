// The interstate operations sheet over a real period: the 52 fixed lines, the entry sums and the
// exit columns, dropped and replaced records, and the symbol of the printed lines.

#include "reports/apuracao/rpt_giam_gia.h"
#include "reports/apuracao/tests/giam_teste.h"

#include <QRegularExpression>

namespace tavir::test {
namespace {

using C = TLinhaGiamGia::TCampo;

//! The warnings the sheets write to the program's log while it lives.
class TLogGiam
{
public:
    // Qt takes a plain function as message handler, so the lambda cannot capture anything and has
    // to collect into a static list. That list is emptied here to drop lines of an earlier
    // instance. Messages of another type or category are not kept or passed on while the object
    // lives.
    TLogGiam()
    {
        s_linhas.clear();
        m_anterior = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext &c, const QString &m) {
            if (t == QtWarningMsg && c.category && QLatin1String(c.category) == QLatin1String("tavir.reports_apuracao"))
                s_linhas << m;
        });
    }
    // Puts back the handler found at construction, so the capture ends with the scope even when a
    // failed assertion leaves the test early.
    ~TLogGiam() { qInstallMessageHandler(m_anterior); }
    // Shared by all instances, so only one should be alive at a time.
    static inline QStringList s_linhas;

private:
    QtMessageHandler m_anterior;
};

// Fixture for records on two levels: a header says whether its units are entries (0) or exits (1),
// and the units carry the amounts. A test writes a header first and then its units with the same
// number.
class GiaGiam : public SheetGiam
{
protected:
    //! A header record numbered pInc (its units hang from it by that number).
    void cabecalho(int pInc, int pIndOper)
    {
        insere(QStringLiteral("T520_GIEFICMSINTERESTADUALES"),
               {{QStringLiteral("T002_1_INCREMENTO"), FbValue(pInc)}, {QStringLiteral("T520_IND_OPER"), FbValue(pIndOper)}});
    }
    //! A unit's amounts: contributor and non-contributor book value and base, others, petroleum,
    //! energy, other-products and exit substitution.
    void uf(int pInc, const QString &pUF, std::array<qint64, 9> v)
    {
        // The order of these names is the order of the nine amounts in `v`; moving one without the
        // other shifts values between columns without any error.
        const char *c[] = {"T521_VL_CONT_C_UF", "T521_VL_CONT_NC_UF", "T521_VL_BC_ICMS_C_UF", "T521_VL_BC_ICMS_NC_UF", "T521_VL_OUT_ICMS_UF",
                           "T521_VL_ICMS_PETR_UF", "T521_VL_ICMS_EEL_UF", "T521_VL_ICMS_ST_OUT_UF", "T521_VL_ICMS_ST_UF"};
        TValores x{{QStringLiteral("T002_1_INCREMENTO"), FbValue(pInc)}, {QStringLiteral("T521_UF"), FbValue(pUF)}};
        for (int i = 0; i < 9; ++i)
            x.emplace_back(QLatin1String(c[i]), centavos(v[size_t(i)]));
        insere(QStringLiteral("T521_GIEFICMSINTERESTADUALUF"), std::move(x));
    }
    static const TLinhaGiamGia &linha(const TrptGiamGia &g, int pOper, const char *pUF)
    {
        // Entries fill positions 0 to 25 and exits 26 to 51, both in the order of `UFs()`. pUF
        // must be in that list, as `indexOf` would otherwise give -1 and point to a wrong line.
        return g.cdsRelGiamGia[size_t(pOper * 26 + TrptGiamGia::UFs().indexOf(QLatin1String(pUF)))];
    }
};

// The 52 lines exist before any record is read, so a missing unit prints zeros and is not left
// out.
TEST_F(GiaGiam, WithoutRecordsBothTablesListTheTwentySixUnitsWithZeros)
{
    TrptGiamGia g(dm(), execucao);
    g.Geracao();
    ASSERT_EQ(g.cdsRelGiamGia.size(), 52u);
    EXPECT_EQ(TrptGiamGia::UFs().size(), 26);
    EXPECT_FALSE(TrptGiamGia::UFs().contains(QStringLiteral("DV")));
    // The numbering runs on across both tables while the units start again: index 26 has number
    // 27, operation 1 and the first unit.
    for (size_t i = 0; i < 52; ++i) {
        const TLinhaGiamGia &l = g.cdsRelGiamGia[i];
        EXPECT_EQ(l.Sequencial, int(i) + 1);
        EXPECT_EQ(l.Ind_Oper, i < 26 ? 0 : 1);
        EXPECT_EQ(l.UF, TrptGiamGia::UFs()[qsizetype(i % 26)]);
        for (qint64 v : l.Valores)
            EXPECT_EQ(v, 0);
    }
    EXPECT_TRUE(execucao.FlagRelatorioVazio);
    const QString pdf = imprime(g, QStringLiteral("gia_vazia.pdf"));
    const QString texto = textoPdf(pdf);
    int linhas = 0;
    for (const QString &l : texto.split(QLatin1Char('\n'))) {
        const QString t = l.simplified();
        // Entry lines print five amounts and exit lines six, so one pattern accepts both and the
        // total must reach 52.
        if (QRegularExpression(QStringLiteral("^[A-Z]{2}( 0,00){5,6}$")).match(t).hasMatch())
            ++linhas;
        EXPECT_FALSE(t.startsWith(QStringLiteral("DV "))) << t.toStdString();
    }
    EXPECT_EQ(linhas, 52);
    EXPECT_TRUE(texto.contains(QStringLiteral("4/4")));
    EXPECT_TRUE(texto.contains(QStringLiteral("SAÍDAS E PRESTAÇÕES INTERESTADUAIS")));
}

// The same first eight amounts are given to an entry and to an exit, which shows how each table
// treats them. Amounts without a column in that table are ignored.
TEST_F(GiaGiam, EntriesAddTheAmountsAndExitsKeepThemApart)
{
    cabecalho(1, 0);
    uf(1, QStringLiteral("SP"), {100'00, 20'00, 80'00, 10'00, 5'00, 3'00, 4'00, 6'00, 99'00});
    cabecalho(2, 1);
    uf(2, QStringLiteral("SP"), {100'00, 20'00, 80'00, 10'00, 5'00, 3'00, 4'00, 6'00, 7'00});
    TrptGiamGia g(dm(), execucao);
    g.Geracao();
    EXPECT_FALSE(execucao.FlagRelatorioVazio);
    const TLinhaGiamGia &e = linha(g, 0, "SP");
    // Contributor and non-contributor amounts are added: 100.00 + 20.00 for the book value and
    // 80.00 + 10.00 for the base. Petroleum and energy are joined too, 3.00 + 4.00.
    EXPECT_EQ(e.Valores[C::ValorContabil], 120'00);
    EXPECT_EQ(e.Valores[C::BaseCalculo], 90'00);
    EXPECT_EQ(e.Valores[C::Outras], 5'00);
    EXPECT_EQ(e.Valores[C::SubstPetroEner], 7'00);
    EXPECT_EQ(e.Valores[C::SubstOutrosProd], 6'00);
    // The record carries 99.00 here, but entries have no such column, so it must not appear.
    EXPECT_EQ(e.Valores[C::Substituicao], 0);
    const TLinhaGiamGia &s = linha(g, 1, "SP");
    EXPECT_EQ(s.Valores[C::ValorContabilNContrib], 20'00);
    EXPECT_EQ(s.Valores[C::ValorContabilContrib], 100'00);
    EXPECT_EQ(s.Valores[C::BaseCalculoNContrib], 10'00);
    EXPECT_EQ(s.Valores[C::BaseCalculoContrib], 80'00);
    EXPECT_EQ(s.Valores[C::OutrasSaidas], 5'00);
    EXPECT_EQ(s.Valores[C::Substituicao], 7'00);
    // Exits use the separate contributor columns, so the joint book value of the entries stays at
    // zero.
    EXPECT_EQ(s.Valores[C::ValorContabil], 0);
    const QString texto = textoPdf(imprime(g, QStringLiteral("gia_sp.pdf")));
    EXPECT_TRUE(texto.contains(QRegularExpression(QStringLiteral("SP\\s+120,00\\s+90,00\\s+5,00\\s+7,00\\s+6,00")))) << texto.toStdString();
    // The non-contributor amount is printed before the contributor one, the reverse of the order
    // in which `uf` receives them.
    EXPECT_TRUE(texto.contains(QRegularExpression(QStringLiteral("SP\\s+20,00\\s+100,00\\s+10,00\\s+80,00\\s+5,00\\s+7,00")))) << texto.toStdString();
}

// Three things get logged: a unit that has no line, a unit in lower case, and a unit given twice
// for the same operation. The first two are dropped, and the third replaces the earlier amounts.
TEST_F(GiaGiam, DroppedAndReplacedRecordsAreLogged)
{
    cabecalho(1, 0);
    uf(1, QStringLiteral("RJ"), {1'00, 0, 0, 0, 0, 0, 0, 0, 0});
    uf(1, QStringLiteral("DV"), {555'55, 0, 0, 0, 0, 0, 0, 0, 0});
    // Units are compared by exact case, so "mg" is not taken as MG and that line stays at zero.
    uf(1, QStringLiteral("mg"), {444'44, 0, 0, 0, 0, 0, 0, 0, 0});
    // A second header for entries follows, repeating the operation of the first.
    const TChaveSuspensa chave(*this, QStringLiteral("AK_T520"));
    cabecalho(2, 0);
    uf(2, QStringLiteral("RJ"), {2'00, 0, 0, 0, 0, 0, 0, 0, 0});
    // Created after the inserts and before the filling, so the list holds only what `Geracao`
    // writes. It must then equal `Descartes()` line by line.
    TLogGiam log;
    TrptGiamGia g(dm(), execucao);
    g.Geracao();
    EXPECT_EQ(TLogGiam::s_linhas, g.Descartes());
    // 2.00 is the later record alone, not the sum of 3.00.
    EXPECT_EQ(linha(g, 0, "RJ").Valores[C::ValorContabil], 2'00);
    EXPECT_EQ(linha(g, 0, "MG").Valores[C::ValorContabil], 0);
    for (const TLinhaGiamGia &l : g.cdsRelGiamGia)
        EXPECT_NE(l.Valores[C::ValorContabil], 555'55);
    const QString texto = g.Descartes().join(QLatin1Char('\n'));
    EXPECT_EQ(g.Descartes().size(), 3) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("\"DV\"")) && texto.contains(QStringLiteral("\"mg\"")) && texto.contains(QStringLiteral("\"RJ\" substituída")))
        << texto.toStdString();
}

// The symbol's text is gathered from the printed lines, so a second printing must start it anew
// instead of appending the lines again.
TEST_F(GiaGiam, TheSymbolHoldsEveryPrintedLineOnceEvenWhenDrawnTwice)
{
    gera(false);
    cabecalho(1, 0);
    uf(1, QStringLiteral("AC"), {1'000'00, 500'00, 2'000'00, 0, 0, 0, 0, 0, 0});
    cabecalho(2, 1);
    // This exit amount is above the limit and forces the division of both tables, including the
    // small entry amounts of AC.
    uf(2, QStringLiteral("TO"), {0, 0, 0, 0, 0, 0, 0, 0, 150'000'000'00});
    TrptGiamGia g(dm(), execucao);
    g.Geracao();
    EXPECT_TRUE(execucao.FlagDividirGIAM);
    g.divideMil();
    // AC's book value is 1,000.00 + 500.00, divided to 1.50, and its base 2,000.00 becomes 2.00.
    // The text drops ending zeros and puts nothing between amounts, so "1,5" and "2" read "1,52",
    // followed by a single 0 for each of the three empty columns.
    QString esperado = QStringLiteral("AC1,52") + QString(3, QLatin1Char('0'));
    for (int i = 1; i < 26; ++i)
        esperado += TrptGiamGia::UFs()[i] + QString(5, QLatin1Char('0'));
    // Exits have six amounts per unit against five for entries. The loop stops before the last
    // unit, TO, which is added by hand with five zeros and 150,000,000.00 divided to 150000.
    for (int i = 0; i < 25; ++i)
        esperado += TrptGiamGia::UFs()[i] + QString(6, QLatin1Char('0'));
    esperado += QStringLiteral("TO") + QString(5, QLatin1Char('0')) + QStringLiteral("150000");

    const QString primeiro = imprime(g, QStringLiteral("gia_1.pdf"));
    EXPECT_EQ(g.TextoParaCodigoBarras(), esperado);
    const QString segundo = imprime(g, QStringLiteral("gia_2.pdf"));
    EXPECT_EQ(g.TextoParaCodigoBarras(), esperado);
    for (const QString &pdf : {primeiro, segundo}) {
        SCOPED_TRACE(pdf.toStdString());
        const int n = paginasPdf(pdf);
        // Entries and exits need at least a page each; with one page only, the check for a first
        // page without symbol would contradict the one on the last page.
        ASSERT_GE(n, 2);
        // The symbol is under the exits only.
        EXPECT_TRUE(simbolosDaPagina(pdf, 1).empty());
        const std::vector<QByteArray> s = simbolosDaPagina(pdf, n);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(QString::fromLatin1(s[0]), filtrado(esperado));
        EXPECT_TRUE(textoPdf(pdf, n).contains(QStringLiteral("150.000,00")));
    }
}

} // namespace
} // namespace tavir::test
