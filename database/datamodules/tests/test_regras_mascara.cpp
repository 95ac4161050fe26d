// The mask dictionary's default rules, the filter of its form and the refresh of one dataset's
// rows over a real database file.

#include "database/datamodules/regras_mascara.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_set_provider.h"
#include "platform/dataset/sql_connection.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_transaction.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// One rule case in a single row: the field's table, name and class, the size, precision and
// ESPECIAL it enters with, then what must come out. The rows are filled by position, so a member
// moved here shifts the values of each row of the table.
struct CasoRegra
{
    const char *tabela, *campo, *classe;
    int tamanhoEntrada, precisaoEntrada;
    const char *especialEntrada;
    int tamanho, precisao;
    const char *especial, *exibicao, *edicao, *mascara;
    // The expected return value, which does not tell whether formats were filled. T200_OUTRO gives
    // false and still gets ",0.00" from its class. T200_QTD entering with size 4 gives true
    // because the size became 9, yet its formats stay empty.
    bool definido;
};

// Each row goes through AplicarRegrasMascara once, and the whole rule is compared with the
// expected one. The pairs of like names show the order of the tests: T500_CFOP in RELRESUMO keeps
// 9 digits and shows "0", while T200_CFOP in LANCNF drops to 4 digits and shows "0000".
TEST(RegrasMascara, PrimeiraRegraDaClasseEPadroes)
{
    const CasoRegra casos[] = {
        // Text fields change only ESPECIAL and the mask.
        {"PARTICIPANTE", "T110_CNPJ", "TStringField", 14, 0, "N", 14, 0, "S", "", "", "99.999.999\\/9999-99;0; ", true},
        {"PARTICIPANTE", "T110_CPF", "TStringField", 11, 0, "N", 11, 0, "N", "", "", "999.999.999\\-99;0; ", true},
        {"IDENTIFICACAO", "T101_IE", "TStringField", 14, 0, "S", 14, 0, "S", "", "", "", false},
        {"IDENTIFICACAO", "T101_INSCR_SUFRAMA", "TStringField", 9, 0, "N", 9, 0, "S", "", "", "", true},
        {"PARTICIPANTE", "T110_CEP", "TStringField", 8, 0, "N", 8, 0, "N", "", "", "99999\\-999;0; ", true},
        {"PARTICIPANTE", "IM", "TStringField", 8, 0, "N", 8, 0, "S", "", "", "", true},
        {"VEICULO", "T402_PLACA", "TStringField", 7, 0, "N", 7, 0, "N", "", "", ">LLL-9999;0; ", true},
        {"PARTICIPANTE", "T110_NOME", "TStringField", 60, 0, "N", 60, 0, "N", "", "", "", false},
        // Integers: the table test first, then the first name contained.
        {"RELRESUMO", "T500_CFOP", "TIntegerField", 9, 0, "N", 9, 0, "N", "0", "0", "", true},
        {"LANCNF", "T200_CFOP", "TIntegerField", 9, 0, "N", 4, 0, "N", "0000", "0000", "", true},
        {"LANCNF", "T200_NUM_DOC", "TIntegerField", 9, 0, "N", 9, 0, "N", ",0", "0", "", true},
        {"CONTRIBUINTE", "T010_CEP", "TIntegerField", 9, 0, "N", 8, 0, "N", "", "", "99999\\-999;0; ", true},
        {"RESUMO", "T503_QTD_DOC", "TIntegerField", 7, 3, "N", 7, 0, "N", ",0", ",0", "", true},
        {"NCM", "T309_COD_NCM", "TIntegerField", 9, 0, "N", 9, 0, "N", "0000'.'00'.'00", "00000000", "", true},
        // No name rule: 9, 0; the class default only when that changed nothing.
        {"LANCNF", "T200_QTD", "TIntegerField", 9, 0, "N", 9, 0, "N", ",0", "0", "", false},
        {"LANCNF", "T200_QTD", "TIntegerField", 4, 0, "N", 9, 0, "N", "", "", "", true},
        {"LANCNF", "T200_COD_SUB", "TSmallintField", 9, 0, "N", 2, 0, "N", "", "", "", true},
        {"LANCNF", "T200_CP", "TSmallintField", 9, 0, "N", 5, 0, "N", "00000", "", "00000;0; ", true},
        // BCD fields.
        {"COMBUSTIVEL", "T410_VL_SAID", "TFMTBCDField", 0, 0, "N", 13, 2, "N", ",0.00", "0.00", "", true},
        {"COMBUSTIVEL", "T410_ESTQ_INI", "TFMTBCDField", 0, 0, "N", 13, 3, "N", ",0.000", "0.000", "", true},
        {"COMBUSTIVEL", "T410_ENTRADAS", "TFMTBCDField", 0, 0, "N", 13, 3, "N", ",0.000", "0.000", "", true},
        {"COMBUSTIVEL", "T410_VL_UNIT", "TFMTBCDField", 0, 0, "N", 13, 3, "N", ",0.000", "0.000", "", true},
        {"COMBUSTIVEL", "T410_VL_ACUM_MES", "TFMTBCDField", 15, 2, "N", 15, 2, "N", "", "", "", false},
        {"INVENTARIO", "T300_VL_ESTQ", "TFMTBCDField", 0, 0, "N", 16, 2, "N", ",0.00", "0.00", "", true},
        {"ITEM", "T210_QTD_VOL", "TFMTBCDField", 0, 0, "N", 13, 3, "N", ",0.00", "0.00", "", true},
        {"ITEM", "T210_PER_ALT", "TFMTBCDField", 0, 0, "N", 13, 6, "N", ",0.00", "0.00", "", true},
        {"ITEM", "T210_VL_ITEM", "TFMTBCDField", 0, 0, "N", 13, 2, "N", ",0.00", "0.00", "", true},
        // Currency, float and dates.
        {"LANCNF", "T200_VALOR_DOC", "TCurrencyField", 13, 2, "N", 13, 2, "N", ",0.00", "0.00", "", true},
        {"LANCNF", "T200_OUTRO", "TCurrencyField", 13, 2, "N", 13, 2, "N", ",0.00", "0.00", "", false},
        {"LANCNF", "T371_ALIQ_ICMS", "TFloatField", 13, 2, "N", 4, 2, "N", ",0.00", "0.00", "", true},
        {"LANCNF", "T371_BASE", "TFloatField", 13, 2, "N", 13, 2, "N", ",0.00", "0.00", "", false},
        {"LANCNF", "T200_DT_DOC", "TDateField", 0, 0, "N", 0, 0, "N", "dd/MM/yyyy", "", "", true},
        {"LANCNF", "T200_OBS", "TMemoField", 0, 0, "N", 0, 0, "N", "", "", "", false},
    };
    // EXPECT checks do not stop the loop, so one run reports the mismatches of all the rows.
    for (const CasoRegra &c : casos) {
        SCOPED_TRACE(c.campo);
        TRegraMascara r;
        r.Tamanho = c.tamanhoEntrada;
        r.Precisao = c.precisaoEntrada;
        r.Especial = QLatin1String(c.especialEntrada);
        // The old mask must not survive even where no rule applies: T110_NOME returns false and
        // still expects an empty mask.
        r.EditMask = QStringLiteral("antiga"); // the formats start empty
        // The call changes r in place, so it has to come before the checks of the members below.
        EXPECT_EQ(AplicarRegrasMascara(QLatin1String(c.tabela), QLatin1String(c.campo), QLatin1String(c.classe), r), c.definido);
        EXPECT_EQ(r.Tamanho, c.tamanho);
        EXPECT_EQ(r.Precisao, c.precisao);
        EXPECT_EQ(r.Especial, QLatin1String(c.especial));
        EXPECT_EQ(r.DisplayFormat, QLatin1String(c.exibicao));
        EXPECT_EQ(r.EditFormat, QLatin1String(c.edicao));
        EXPECT_EQ(r.EditMask, QLatin1String(c.mascara));
    }
}

// The filter is compared as exact text, so the two blanks before AND and the blank at the end are
// part of what is expected.
TEST(RegrasMascara, FiltroDoFormulario)
{
    const struct
    {
        // Table names come out upper-cased, LancNF as 'LANCNF', and are joined by OR inside one
        // pair of parentheses, so that the AND that follows applies to the whole list.
        QStringList tabelas;
        // When true the table condition is left out even if tables are listed: the third case
        // passes LANCNF and expects only ESPECIAL.
        bool todas;
        const char *campo;
        // A true flag adds its condition on 'S'; a false one adds nothing, rather than asking for
        // 'N'.
        bool especial, manual;
        const char *filtro;
    } casos[] = {
        {{QStringLiteral("LancNF"), QStringLiteral("PARTICIPANTE")}, false, "t110_cnpj", false, true,
         "(TABELA = 'LANCNF' OR TABELA = 'PARTICIPANTE')  AND ( CAMPO = 'T110_CNPJ' AND  CADMANUAL = 'S') "},
        {{QStringLiteral("LANCNF")}, false, "", false, false, "(TABELA = 'LANCNF') "},
        {{QStringLiteral("LANCNF")}, true, "", true, false, "( ESPECIAL = 'S') "},
        {{}, true, "", false, false, ""},
        // A quote typed in the field name stays inside its value.
        {{}, true, "a'b", false, false, "( CAMPO = 'A''B') "},
    };
    for (const auto &c : casos)
        EXPECT_EQ(filtroMascaras(c.tabelas, c.todas, QLatin1String(c.campo), c.especial, c.manual), QLatin1String(c.filtro));
    // The cds prefix is dropped and the rest upper-cased. The fixture below depends on this, as
    // its dataset's name is what leads to the PARTICIPANTE rows.
    EXPECT_EQ(tabelaMascaraDoDataSet(QStringLiteral("cdsLancNF")), QStringLiteral("LANCNF"));
    EXPECT_EQ(classeDoCampo(TFieldType::ftFMTBcd), QStringLiteral("TFMTBCDField"));
}

// Gives each test a new database with the mask dictionary and one data table, and a client dataset
// that reads through p and q on con.
class AtualizaMascaras : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FbConnectParams params;
        params.database = test::tempDir() + QStringLiteral("/mascara.fdb");
        params.userName = QStringLiteral("SYSDBA");
        // The file has to exist before con opens it with the same parameters.
        FbAttachment::createDatabase(params);
        con.Params = params;
        con.Open();
        // The key allows one row per table and field, so a refresh has to update a row already
        // there instead of inserting it again.
        ddl(QStringLiteral("create table MASCARA (TABELA varchar(60) not null, CAMPO varchar(60) not null, ORDEM integer, "
                           "CLASSTYPE varchar(30), TAMANHO integer, PRECISAO integer, ESPECIAL char(1), "
                           "DISPLAYFORMAT varchar(60), EDITFORMAT varchar(60), EDITMASK varchar(100), CADMANUAL char(1), "
                           "ATUAL char(1), primary key (TABELA, CAMPO))"));
        // The column order matters: ORDEM is expected to be the position counted from zero, so
        // T110_COD is 0 and T110_CEP is 3.
        ddl(QStringLiteral("create table PARTICIPANTE (T110_COD integer not null primary key, T110_CNPJ varchar(14), "
                           "T110_NOME varchar(60), T110_CEP varchar(8))"));
        q.setSQLConnection(&con);
        p.setDataSet(&q);
        // q gets no SQL of its own; this option lets the command text set on cds pass through the
        // provider.
        p.Options = poAllowCommandText;
        cds.setProvider(&p);
        // cds is left closed here, so the refresh has to open it to learn the fields.
        cds.setCommandText(QStringLiteral("select * from PARTICIPANTE"));
    }
    void ddl(const QString &sql) { con.attachment().executeImmediate(sql); }
    //! TAMANHO, PRECISAO, ESPECIAL, EDITMASK, CADMANUAL, ATUAL and ORDEM of a row, "-" when none.
    QString linha(const char *campo)
    {
        TSQLDataSet l;
        l.setSQLConnection(&con);
        l.setCommandText(QStringLiteral("select * from MASCARA where TABELA = 'PARTICIPANTE' and CAMPO = :C"));
        // Only the field varies; the table is fixed in the query to PARTICIPANTE.
        l.ParamByName(QStringLiteral("C")).setAsString(QLatin1String(campo));
        l.Open();
        if (l.IsEmpty())
            return QStringLiteral("-");
        // CLASSTYPE comes last, after ORDEM. An empty value still keeps its place, so a row
        // without a mask shows two bars together, as in "9|0|N||N|S|0|TIntegerField". Trimming
        // also removes the blank that ends a mask.
        QStringList v;
        for (const char *c : {"TAMANHO", "PRECISAO", "ESPECIAL", "EDITMASK", "CADMANUAL", "ATUAL", "ORDEM", "CLASSTYPE"})
            v << l.FieldByName(QLatin1String(c)).AsString().trimmed();
        return v.join(QLatin1Char('|'));
    }

    // Declared first and so destroyed last, after the datasets that use it.
    TSQLConnection con;
    TSQLDataSet q;
    TDataSetProvider p;
    TClientDataSet cds{QStringLiteral("cdsParticipante")};
};

// Covers the three states a field can be in: no row yet (T110_COD and T110_NOME), a row made by
// the rules (T110_CNPJ) and a row adjusted by hand (T110_CEP). Both inserted rows start with wrong
// values and ATUAL 'N', so a row left untouched would fail.
TEST_F(AtualizaMascaras, NovosCamposRecebemAsRegrasEOAjusteManualFica)
{
    // A row adjusted by hand, one made by the rules earlier and out of date.
    ddl(QStringLiteral("insert into MASCARA (TABELA, CAMPO, ORDEM, CLASSTYPE, TAMANHO, PRECISAO, ESPECIAL, EDITMASK, CADMANUAL, ATUAL) "
                       "values ('PARTICIPANTE', 'T110_CEP', 7, 'TIntegerField', 5, 1, 'N', '00000-000;0;_', 'S', 'N')"));
    ddl(QStringLiteral("insert into MASCARA (TABELA, CAMPO, ORDEM, CLASSTYPE, TAMANHO, PRECISAO, ESPECIAL, EDITMASK, CADMANUAL, ATUAL) "
                       "values ('PARTICIPANTE', 'T110_CNPJ', 9, 'TStringField', 2, 0, 'N', 'x', 'N', 'N')"));
    {
        trabalho::TTransacao t(con);
        AtualizarMascarasDataSet(con, cds);
        // Without this call, t would roll back the transaction it started on leaving the block,
        // and the rows read below would be the old ones.
        t.confirma();
    }
    EXPECT_FALSE(cds.Active()) << "a dataset opened for the refresh is closed again";
    // Had no row before. It gets the 9, 0 of an integer that no name rule covers.
    EXPECT_EQ(linha("T110_COD"), QStringLiteral("9|0|N||N|S|0|TIntegerField"));
    // The size 60 is the length of the varchar column.
    EXPECT_EQ(linha("T110_NOME"), QStringLiteral("60|0|N||N|S|2|TStringField"));
    // Rules again for a row they made: the field's size, ESPECIAL and mask.
    EXPECT_EQ(linha("T110_CNPJ"), QStringLiteral("14|0|S|99.999.999\\/9999-99;0;|N|S|1|TStringField"));
    // By hand: position, class and size refreshed, the mask kept.
    EXPECT_EQ(linha("T110_CEP"), QStringLiteral("8|0|N|00000-000;0;_|S|S|3|TStringField"));
}

} // namespace
