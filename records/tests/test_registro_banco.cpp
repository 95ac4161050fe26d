/*
 * Sends a C020 document and its C030 bill through a real database file and compares what comes
 * back with what went in. The fixture creates the layout's tables and holds one open connection,
 * which the inserts and the reading share. An object's own parameters and hand-given row keys
 * together make each INSERT. The bill is then rebuilt from the row read and written to a new line.
 */
#include "database/tests/banco_vazio_teste.h"
#include "database/layout_schema.h"
#include "database/layout_tables.h"
#include "database/schema.h"
#include "layout/tabela.h"
#include "platform/dataset/sql_connection.h"
#include "platform/dataset/sql_data_set.h"
#include "records/base/classe_registro.h"
#include "records/base/registro_declarado.h"
#include "records/tests/leiaute_teste.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

using namespace tavir;
using test::leiaute;
using test::preencheLinha;
using test::tabela;

namespace {

// A database file of the test layout's tables in the test's private folder.
class RegistroBanco : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tables are created first through these same parameters; the connection opens only
        // afterwards.
        conexao.Params.database = test::tempDir() + QStringLiteral("/registros.fdb");
        conexao.Params.userName = QStringLiteral("SYSDBA");
        test::criaBancoDasTabelas(conexao.Params, layoutTables(leiaute().Tabelas()));
        conexao.Open();
    }

    // Inserts the map's parameters of an object with the given row keys.
    void insere(const TRegistroDeclarado &r, const char *tabelaLeiaute, const QString &chaves, const QList<int> &valoresChave)
    {
        const TTabela &t = tabela(tabelaLeiaute);
        TParams p;
        r.ResgataParametros(p, t);
        QStringList colunas = chaves.split(QLatin1Char(','));
        for (const QString &c : p.names())
            colunas << c;
        TSQLDataSet cmd;
        cmd.setSQLConnection(&conexao);
        // Parameter names double as column names, so one list serves both halves of the statement.
        // Keys A,B and a parameter C give (A,B,C) VALUES (:A,:B,:C); the first colon stands in the
        // template because join only puts separators between names.
        cmd.setCommandText(QStringLiteral("INSERT INTO %1 (%2) VALUES (:%3)")
                               .arg(t.NomeCompleto(), colunas.join(QLatin1Char(',')), colunas.join(QStringLiteral(",:"))));
        int i = 0;
        // Values are taken by position, so valoresChave needs one integer per name in chaves, in
        // the same order.
        for (const QString &c : chaves.split(QLatin1Char(',')))
            cmd.ParamByName(c).setAsInteger(valoresChave[i++]);
        for (int k = 0; k < p.Count(); ++k) {
            // The type is copied along with the value, so a null parameter still carries its type.
            cmd.ParamByName(p.Items(k).Name()).setDataType(p.Items(k).DataType());
            cmd.ParamByName(p.Items(k).Name()).setValue(p.Items(k).Value());
        }
        EXPECT_EQ(cmd.ExecSQL(), 1);
    }

    TSQLConnection conexao;
};

} // namespace

// A bill and its instalment go line -> object -> parameters -> database row -> dataset row ->
// object -> line and come back unchanged; nulls stay nulls, decimals stay exact.
TEST_F(RegistroBanco, RecordsRoundTripThroughTheDatabase)
{
    const TCatalogoClasses &catalogo = TCatalogoClasses::instancia();
    TInterfaceRegistro linha(&leiaute());
    preencheLinha(linha, "C020", {{"IND_OPER", "0"}, {"IND_EMIT", "0"}, {"COD_MOD", "55"}, {"COD_SIT", "00"},
                                  {"NUM_DOC", "1"}, {"DT_EMIS", "01022024"}, {"DT_DOC", "01022024"}, {"VL_DOC", "0,10"}});
    auto nota = criaRegistroDaLinha(*catalogo.porNome(u"TDocNF"), nullptr, linha);
    insere(static_cast<TRegistroDeclarado &>(*nota), "DOCNF", s("T000_MOVIMENTO,T001_SEQUENCIAL"), {1, 1});

    // DESCR_TIT is left out so that it travels as a null. The amount has 16 digits, and
    // 9999999999999999 is above 2^53, so a detour through a double could not keep it exact.
    preencheLinha(linha, "C030", {{"IND_TIT", "01"}, {"NUM_TIT", "NF-1/A"}, {"DT_TIT", "31122099"},
                                  {"VL_TIT", "99999999999999,99"}, {"QTD_PARC", "02"}});
    const QString linhaFatura = linha.AsString();
    auto fatura = criaRegistroDaLinha(*catalogo.porNome(u"TDocNFFatura"), nota.get(), linha);
    insere(static_cast<TRegistroDeclarado &>(*fatura), "DOCNFFATURA",
           s("T000_MOVIMENTO,T001_SEQUENCIAL,T002_1_INCREMENTO"), {1, 1, 1});

    // The name has to be the class's dataset name, or the object built from this dataset would not
    // be Completo.
    TSQLDataSet leitura(s("CDSDOCNFFATURA"));
    leitura.setSQLConnection(&conexao);
    leitura.setCommandText(s("SELECT * FROM T302_DOCNFFATURA"));
    leitura.Open();
    ASSERT_EQ(leitura.RecordCount(), 1);
    EXPECT_TRUE(leitura.FieldByName(s("T302_DESCR_TIT")).IsNull());
    // The pair is the unscaled integer and its number of decimals, here 99999999999999.99.
    EXPECT_EQ(leitura.FieldByName(s("T302_VL_TIT")).Value().toNumeric(), (FbNumeric{9999999999999999, 2}));
    EXPECT_EQ(leitura.FieldByName(s("T302_DT_TIT")).Value().toDate(), QDate(2099, 12, 31));

    auto lida = criaRegistroDoDataSet(*catalogo.porNome(u"TDocNFFatura"), nota.get(), leitura);
    auto &f = static_cast<TRegistroDeclarado &>(*lida);
    ASSERT_TRUE(f.Completo());
    EXPECT_TRUE(f.InfoCampos(u"C030")->FieldByName(u"DESCR_TIT")->IsNull());
    TInterfaceRegistro volta(&leiaute());
    f.ResgataLinha(volta);
    EXPECT_EQ(volta.AsString(), linhaFatura);
}
