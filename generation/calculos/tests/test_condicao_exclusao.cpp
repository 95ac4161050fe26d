// The deletion templates of the generation rules: the accepted form becomes a statement we build
// (table from the layout, columns of the record's own fields, literals and the period bound);
// anything else is a configuration error.

#include "generation/calculos/condicao_exclusao.h"

#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// Works on the layout alone: templates are only translated into a statement and its parameters,
// and nothing here runs them against a database.
class CondicaoExclusao : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // One context serves the whole suite. It is assigned before the load is checked, so the
        // teardown has it to delete even when the load fails.
        s_ctx = new TContextoZET;
        ASSERT_TRUE(s_ctx->carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO)));
    }
    static void TearDownTestSuite()
    {
        delete s_ctx;
        s_ctx = nullptr;
    }
    // Looks up the record and its table by the same id, which must exist in the layout, and builds
    // the command for period 42, the value the tests expect back. A refusal leaves as the
    // exception of montaComandoExclusao.
    static TComandoExclusao monta(const char *id, const char *modelo)
    {
        TRegistroZET *r = s_ctx->Registros().getById(s(id));
        TTabela *t = s_ctx->Tabelas().getTabelaByIdReg(s(id));
        EXPECT_NE(t, nullptr);
        return montaComandoExclusao(s(modelo), *r, *t, 42);
    }
    static inline TContextoZET *s_ctx = nullptr;
};

} // namespace

TEST_F(CondicaoExclusao, AcceptedTemplatesBecomeOurOwnStatementWithLiteralsAndPeriodBound)
{
    struct Caso
    {
        const char *nome, *id, *modelo, *sql;
        // The template's literals in order of appearance; the period's value is checked apart.
        std::vector<FbValue> valores;
    };
    // The template's condition is expected inside its own parentheses: "and" binds tighter than
    // "or", so without them the H060 case would delete rows of other periods whose VL_SUB_NCM is
    // not null. In the 8590 case the literals become P1 to P3 from left to right, "!=" turns into
    // "<>" and the doubled quote reaches the parameter as one: it's.
    const Caso casos[] = {
        {"Bare", "E310", "DELETE FROM @Tabela", "delete from T384_ICMSVALORCFOP where T000_MOVIMENTO = :MOVIMENTO", {}},
        {"AnyCaseAndSpacing", "E310", "  delete   from @Tabela  ", "delete from T384_ICMSVALORCFOP where T000_MOVIMENTO = :MOVIMENTO", {}},
        {"Comparison", "8020", "DELETE FROM @Tabela WHERE @IND_QVA = 0",
         "delete from T801_QVA where (T801_IND_QVA = :P1) and T000_MOVIMENTO = :MOVIMENTO", {FbValue(qint64(0))}},
        {"NullsAndOr", "H060", "DELETE FROM @Tabela WHERE @VL_SUB_NCM IS NOT NULL OR @cod_ncm IS NULL",
         "delete from T555_INVENTARIOTOTALNCM where (T555_VL_SUB_NCM is not null or T555_COD_NCM is null) and T000_MOVIMENTO = :MOVIMENTO", {}},
        {"CoalesceTextNotAndParentheses", "8590", "DELETE FROM @Tabela WHERE NOT (COALESCE(@IND_ALT, 'N') <> 'N') AND @IND_ALT != 'it''s'",
         "delete from T823_QAFAPURACAOCALDRIMCD where (not (coalesce(T823_IND_ALT, :P1) <> :P2) and T823_IND_ALT <> :P3) and "
         "T000_MOVIMENTO = :MOVIMENTO",
         {FbValue(s("N")), FbValue(s("N")), FbValue(s("it's"))}},
        {"DecimalLiteral", "E310", "DELETE FROM @Tabela WHERE @VL_CONT <= 0.001",
         "delete from T384_ICMSVALORCFOP where (T384_VL_CONT <= :P1) and T000_MOVIMENTO = :MOVIMENTO", {FbValue::numeric(1, 3)}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const TComandoExclusao cmd = monta(c.id, c.modelo);
        EXPECT_EQ(cmd.Sql, s(c.sql));
        // One more than the literals, for the period. It must be fatal, since the loop below
        // indexes Parametros by the expected count.
        ASSERT_EQ(cmd.Parametros.size(), c.valores.size() + 1);
        for (std::size_t i = 0; i < c.valores.size(); ++i) {
            // Names count from 1: the literal at index 0 is P1, as in the expected SQL.
            EXPECT_EQ(cmd.Parametros[i].first, QStringLiteral("P%1").arg(i + 1));
            EXPECT_EQ(cmd.Parametros[i].second.toText(), c.valores[i].toText());
        }
        EXPECT_EQ(cmd.Parametros.back().first, s("MOVIMENTO"));
        EXPECT_EQ(cmd.Parametros.back().second.toInt(), 42);
    }
}

TEST_F(CondicaoExclusao, AnythingElseIsAConfigurationErrorNamingTheRecord)
{
    struct Caso
    {
        const char *nome, *modelo;
    };
    // Each template runs against 8020, whose "@IND_QVA = 0" the test above accepts, so
    // SecondStatement can only be refused for what follows that comparison.
    const Caso casos[] = {
        {"Semicolon", "DELETE FROM @Tabela;"},
        {"SecondStatement", "DELETE FROM @Tabela WHERE @IND_QVA = 0; DELETE FROM MOVIMENTO"},
        {"SecondStatementWithoutSemicolon", "DELETE FROM @Tabela DELETE FROM MOVIMENTO"},
        {"Ddl", "DROP TABLE T801_QVA"},
        {"DdlAfterWhere", "DELETE FROM @Tabela WHERE @IND_QVA = 0 OR ALTER TABLE"},
        {"AnotherTablesColumn", "DELETE FROM @Tabela WHERE T388_VL_01 = 0"},
        {"AnotherRecordsField", "DELETE FROM @Tabela WHERE @VL_01 = 0"},
        {"Subquery", "DELETE FROM @Tabela WHERE @IND_QVA IN (SELECT 1 FROM RDB$DATABASE)"},
        {"SubqueryInParentheses", "DELETE FROM @Tabela WHERE (SELECT 1 FROM RDB$DATABASE) = 1"},
        {"OtherTable", "DELETE FROM MOVIMENTO"},
        {"Comment", "DELETE FROM @Tabela -- tudo"},
        {"DoubleQuotedIdentifier", "DELETE FROM @Tabela WHERE \"T801_IND_QVA\" = 0"},
        {"UnclosedText", "DELETE FROM @Tabela WHERE @IND_QVA = 'x"},
        {"OldBracketForm", "DELETE FROM [TABELA] WHERE [T000_MOVIMENTO] = :T000_MOVIMENTO"},
        {"Empty", ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        try {
            monta("8020", c.modelo);
            // Reached only when nothing was thrown. It is not fatal, so the remaining templates
            // are still tried; an exception of another type would end the test as failed.
            ADD_FAILURE() << "accepted";
        } catch (const ECondicaoExclusao &e) {
            EXPECT_TRUE(e.message().contains(s("registro 8020"))) << e.message().toStdString();
        }
    }
}
