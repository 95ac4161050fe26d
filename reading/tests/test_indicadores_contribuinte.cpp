/*
 * Checks how a period's indicators are derived from its database rows, and how they and a TReg0030
 * record then reach the identification, taxpayer and period tables. The tests prepare rows of the
 * period m with the fixture's helpers, run the routine under test in a transaction of its own and
 * read the outcome back with SQL. Rows pile up within a test, so the order of inserts and
 * expectations matters: a later expected value counts on the rows put in before it.
 */
#include "reading/tests/leitura_teste.h"

#include "platform/firebird/fb_attachment.h"
#include "reading/indicadores_contribuinte.h"

using namespace tavir;
using namespace tavir::test;

namespace {

class IndicadoresContribuinte : public Leitura
{
protected:
    // Derives the indicators afresh on each call and keeps nothing between calls, so a test can
    // change one row and ask again to see what that row alone does.
    TIndicadoresPeriodo calcula()
    {
        FbTransaction tr(dm->sqlCon.attachment(), FbTransaction::Scope::Connection);
        const TIndicadoresPeriodo r = calculaIndicadoresPeriodo(tr, m);
        tr.commit();
        return r;
    }

    // An exception from the routine passes the commit by and destroys the transaction on the way
    // out, which the last test relies on. The default ie is the one that finds taxpayer 1; another
    // ie makes the routine find no taxpayer.
    void atualiza(const TReg0030 &r, bool atualizar, const QString &ie = QStringLiteral("123456789"))
    {
        FbTransaction tr(dm->sqlCon.attachment(), FbTransaction::Scope::Connection);
        AtualizaIndicadoresContribuinte(*dm, tr, m, r, atualizar, ie);
        tr.commit();
    }

    //! A sales-note entry with one partial value of each CFOP given.
    void vendaConsumidor(std::initializer_list<int> cfops)
    {
        // The counter lives for the whole run, not for one test, so two sales notes of the same
        // period never share a T001_SEQUENCIAL. Its value depends on the tests run before, and no
        // expectation may name it.
        static int seq = 0;
        ++seq;
        insere(QStringLiteral("T372_LANCNFVC"), {{QStringLiteral("T000_MOVIMENTO"), n(m)}, {QStringLiteral("T001_SEQUENCIAL"), n(seq)}});
        for (const int c : cfops)
            insere(QStringLiteral("T373_LANCNFVCVALORPARCIAL"),
                   {{QStringLiteral("T000_MOVIMENTO"), n(m)}, {QStringLiteral("T001_SEQUENCIAL"), n(seq)}, {QStringLiteral("T373_CFOP"), n(c)}});
    }

    //! A partial value of an invoice entry with its fuel indicator.
    void nota(int seq, int indPetr)
    {
        // The system table lists the columns of each table, so a count of "0" means that the
        // schema in use has no T370_LANCNF. The header row is then left out and the partial value
        // stands alone.
        if (coluna(QStringLiteral("select count(*) from rdb$relation_fields where rdb$relation_name = 'T370_LANCNF'")).value(0) != QLatin1String("0"))
            insere(QStringLiteral("T370_LANCNF"), {{QStringLiteral("T000_MOVIMENTO"), n(m)}, {QStringLiteral("T001_SEQUENCIAL"), n(seq)}});
        insere(QStringLiteral("T371_LANCNFVALORPARCIAL"),
               {{QStringLiteral("T000_MOVIMENTO"), n(m)}, {QStringLiteral("T001_SEQUENCIAL"), n(seq)}, {QStringLiteral("T371_IND_PETR"), n(indPetr)}});
    }

    // The values are mixed on purpose of the comparison: joined in the order of the T101 query
    // they read 120031010, so most swaps of two columns would show.
    static TReg0030 registro()
    {
        TReg0030 r;
        r.PRF_ISS = QStringLiteral("1");
        r.PRF_ICMS = QStringLiteral("2");
        r.PRF_RIDF = QStringLiteral("0");
        r.IND_ED = QStringLiteral("0");
        r.IND_ARQ = QStringLiteral("3");
        r.IND_EC = QStringLiteral("1");
        r.IND_ISS = QStringLiteral("0");
        r.IND_ICMS = QStringLiteral("1");
        r.IND_RI = QStringLiteral("0");
        return r;
    }
};

TEST_F(IndicadoresContribuinte, IndicadoresDerivadosDoPeriodo)
{
    TIndicadoresPeriodo r = calcula();
    EXPECT_EQ(r.IndQaf, 0);
    EXPECT_EQ(r.IndPetr, 0);
    EXPECT_EQ(r.IndImun, 0);
    // The three CFOPs are texts, so the sum joins them: a "0" from each of the three sources gives
    // "000".
    EXPECT_EQ(r.CfopNfvc + r.CfopEcf + r.CfopBilhete, QStringLiteral("000"));

    // QAF: a benefit row, then the incentive table's indicator 1 gives 1 and 0 gives 2.
    // The new period got its incentive row: without a benefit row it says nothing.
    EXPECT_EQ(coluna(QStringLiteral("select T811_IND_GIAF from T811_QAF where T000_MOVIMENTO = %1").arg(m)), QStringList{QStringLiteral("1")});
    EXPECT_EQ(calcula().IndQaf, 0);
    insere(QStringLiteral("T107_BENEFICIOFISCAL"), {{QStringLiteral("T000_MOVIMENTO"), n(m)}, {QStringLiteral("T107_COD_BF_ICMS"), QStringLiteral("'DV001'")}});
    // The other half of the pair: the benefit row is now there but the incentive row is gone, and
    // the indicator still stays 0. Both rows are needed before it says anything.
    executa({QStringLiteral("delete from T811_QAF where T000_MOVIMENTO = %1").arg(m)});
    EXPECT_EQ(calcula().IndQaf, 0);
    executa({QStringLiteral("insert into T811_QAF (T000_MOVIMENTO, T001_SEQUENCIAL, T811_IND_GIAF) values (%1, 1, 1)").arg(m)});
    EXPECT_EQ(calcula().IndQaf, 1);
    executa({QStringLiteral("update T811_QAF set T811_IND_GIAF = 0 where T000_MOVIMENTO = %1").arg(m)});
    EXPECT_EQ(calcula().IndQaf, 2);

    // Fuel: the supply notes speak only when the notes have none; two kinds give 3.
    insere(QStringLiteral("T378_LANCNFFORNECIMENTO"), {{QStringLiteral("T000_MOVIMENTO"), n(m)}, {QStringLiteral("T001_SEQUENCIAL"), QStringLiteral("1")}});
    insere(QStringLiteral("T379_LANCNFFORNECIMENTOVLPARC"),
           {{QStringLiteral("T000_MOVIMENTO"), n(m)}, {QStringLiteral("T001_SEQUENCIAL"), QStringLiteral("1")}, {QStringLiteral("T379_IND_PETR"), QStringLiteral("2")}});
    EXPECT_EQ(calcula().IndPetr, 2);
    // The supply note with 2 is still in the table. The result 1, and not 3, shows that the two
    // sources are not merged once an invoice has an indicator.
    nota(1, 1);
    EXPECT_EQ(calcula().IndPetr, 1);
    nota(2, 2);
    EXPECT_EQ(calcula().IndPetr, 3);

    // The most frequent sales-note CFOP.
    vendaConsumidor({5102, 5405});
    // 5405 now appears twice, over two entries, and 5102 once, so the count runs over the partial
    // values of the whole period and not within one entry.
    vendaConsumidor({5405});
    EXPECT_EQ(calcula().CfopNfvc, QStringLiteral("5405"));
}

TEST_F(IndicadoresContribuinte, RegistroVaiParaIdentificacaoContribuinteEPeriodo)
{
    // The starting state has something to lose in each table: the taxpayer holds an old SE
    // registration that must give way to the period's, PE is new to it, and the period holds a 7
    // that must survive next to two nulls that must be filled.
    executa({QStringLiteral("insert into T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO, T001_SEQUENCIAL, T121_UF, T121_IE_ST) values (%1, 1, 'SE', '271234567')").arg(m),
             QStringLiteral("insert into T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO, T001_SEQUENCIAL, T121_UF, T121_IE_ST) values (%1, 2, 'PE', '0321418-40')").arg(m),
             QStringLiteral("insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST) values (1, 'SE', '000000000')"),
             QStringLiteral("update MOVIMENTO set IND_QAF = 7, IND_PETR = null, IND_IMUN = null where MOVIMENTO = %1").arg(m)});
    vendaConsumidor({5405});
    atualiza(registro(), true);
    EXPECT_EQ(coluna(QStringLiteral("select T101_PRF_ISS || T101_PRF_ICMS || T101_PRF_RIDF || T101_IND_ED || T101_IND_ARQ || T101_IND_EC || "
                                    "T101_IND_ISS || T101_IND_ICMS || T101_IND_RI from T101_IDENTIFICACAO where T000_MOVIMENTO = %1")
                         .arg(m)),
              QStringList{QStringLiteral("120031010")});
    // IND_QAF is 0 here because this period has no benefit row, while the period's own row keeps
    // its 7: the derived value goes to the taxpayer only. No ECF sales were entered, hence the
    // last 0.
    EXPECT_EQ(coluna(QStringLiteral("select IND_EC || '/' || IND_ISS || '/' || IND_ICMS || '/' || IND_RI || '/' || IND_QAF || '/' || "
                                    "CFOP_PREP_NFVC || '/' || CFOP_PREP_ECF from CONTRIBUINTE where CONTRIBUINTE = 1")),
              QStringList{QStringLiteral("1/0/1/0/0/5405/0")});
    // The period keeps its own incentive indicator and takes the others.
    EXPECT_EQ(coluna(QStringLiteral("select IND_QAF || '/' || IND_PETR || '/' || IND_IMUN from MOVIMENTO where MOVIMENTO = %1").arg(m)),
              QStringList{QStringLiteral("7/0/0")});
    // SE shows the period's number in place of the zeros, and appears once, so the old row was
    // replaced and not joined by a second one.
    EXPECT_EQ(coluna(QStringLiteral("select UF || '=' || IE_ST from INSCRICOESSUBSTITUTAS where CONTRIBUINTE = 1 order by UF")),
              (QStringList{QStringLiteral("PE=0321418-40"), QStringLiteral("SE=271234567")}));
    EXPECT_TRUE(checkRegContribuinteConfere(1));
    EXPECT_TRUE(checkRegConfere(m));
}

TEST_F(IndicadoresContribuinte, ContribuinteSoQuandoPedidoOuSemIndicadores)
{
    // Joining with a null gives null for the whole text in SQL, so coalesce turns an empty column
    // into "-". The comparison can then tell an empty indicator from a "0".
    const QString antes = coluna(QStringLiteral("select coalesce(IND_EC, '-') || '/' || coalesce(IND_ISS, '-') || '/' || coalesce(CFOP_PREP_NFVC, '-') from CONTRIBUINTE where CONTRIBUINTE = 1")).value(0);
    // The taxpayer has indicators and no update is asked: it is not touched.
    atualiza(registro(), false);
    EXPECT_EQ(coluna(QStringLiteral("select coalesce(IND_EC, '-') || '/' || coalesce(IND_ISS, '-') || '/' || coalesce(CFOP_PREP_NFVC, '-') from CONTRIBUINTE where CONTRIBUINTE = 1")).value(0), antes);
    // A taxpayer of another IE is not found: no other row is written in its place.
    atualiza(registro(), true, QStringLiteral("999999999"));
    EXPECT_EQ(coluna(QStringLiteral("select coalesce(IND_EC, '-') || '/' || coalesce(IND_ISS, '-') || '/' || coalesce(CFOP_PREP_NFVC, '-') from CONTRIBUINTE where CONTRIBUINTE = 1")).value(0), antes);
    // With every indicator empty the taxpayer takes them without being asked.
    executa({QStringLiteral("update CONTRIBUINTE set IND_PETR = null, IND_IMUN = null, IND_ISS = null, IND_ICMS = null where CONTRIBUINTE = 1")});
    // The same call as the first one of this test, which changed nothing. Only the four nulls set
    // just before make the routine write this time.
    atualiza(registro(), false);
    // The last 0 is the CFOP of a period without sales notes: the taxpayer gets "0" and not a
    // null, which would read "-".
    EXPECT_EQ(coluna(QStringLiteral("select coalesce(IND_EC, '-') || '/' || coalesce(IND_ISS, '-') || '/' || coalesce(CFOP_PREP_NFVC, '-') from CONTRIBUINTE where CONTRIBUINTE = 1")),
              QStringList{QStringLiteral("1/0/0")});

    // A text that is not a number fails the routine, and its transaction writes nothing.
    TReg0030 ruim = registro();
    ruim.IND_EC = QStringLiteral("X");
    EXPECT_THROW(atualiza(ruim, true), EConvertError);
}

} // namespace
