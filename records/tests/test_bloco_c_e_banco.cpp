/*
 * Drives record classes through a real Firebird database and checks that nothing is lost on the
 * way. A text line is loaded into a record interface, becomes an object, is bound to its table's
 * INSERT and executed, then is read back with a SELECT. One test rebuilds each object and compares
 * its lines; the other inspects columns and nulls directly. For each row, ResgataSql must come
 * before ResgataParametroSql, and that before execution, with an owner's row written ahead of its
 * dependents. Both tests share one connection and its database, so they write under different
 * movement numbers, 1 and 2.
 */
#include "database/tests/banco_vazio_teste.h"
#include "database/layout_schema.h"
#include "database/layout_tables.h"
#include "database/schema.h"
#include "database/datamodules/datasets_leiaute.h"
#include "layout/campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/sql_connection.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/firebird/fb_error.h"
#include "records/base/campo_classe_zet.h"
#include "records/base/classe_registro.h"
#include "records/base/classes_blocos.h"
#include "records/base/registro_declarado.h"
#include "records/tests/leiaute_teste.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace test_bloco_c_e_banco {

using namespace tavir;
using test::s;
using test::reg;
using test::tabela;

namespace {

// One database file of the test layout's tables for the whole program, and the three commands of
// the statement path.
class BlocosCEBanco : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Owned by the suite through a raw static pointer. The parameters are filled in first
        // because both the creation of the database and Open depend on them.
        conexao = new TSQLConnection();
        conexao->Params.database = test::tempDir() + QStringLiteral("/blocos_c_e.fdb");
        conexao->Params.userName = QStringLiteral("SYSDBA");
        test::criaBancoDasTabelas(conexao->Params, layoutTables(test::leiaute().Tabelas()));
        conexao->Open();
        leiaute::completaCamposControle(test::leiaute().Tabelas());
    }
    static void TearDownTestSuite()
    {
        // Commands and datasets belong to a fixture object or a test body, so all of them are gone
        // before the connection is deleted.
        delete conexao;
        conexao = nullptr;
    }
    void SetUp() override
    {
        // GoogleTest builds a new fixture object for each test, so its commands start without a
        // connection even though the connection itself is shared.
        for (TSQLDataSet *ds : {&insert, &update, &consulta})
            ds->setSQLConnection(conexao);
    }

    // Writes an object as the importers do: its table's INSERT, its parameters, the recovery.
    void executa(const TTabela &t, TParams &p)
    {
        try {
            // When ExecSQL throws, this expectation is skipped and the database error goes to the
            // recovery instead. Other exception types pass through and fail the test.
            EXPECT_EQ(insert.ExecSQL(), 1);
        } catch (const EDatabaseError &e) {
            TZetReg::TratamentoRegDuplicado(t, e, e.message(), update, consulta, p);
        }
    }

    // Returns an already open dataset that the caller owns. The name matters when an object is
    // rebuilt from it: the round trip passes the class's DataSet name here.
    std::unique_ptr<TSQLDataSet> le(const QString &sql, const QString &nome = {})
    {
        auto ds = std::make_unique<TSQLDataSet>(nome);
        ds->setSQLConnection(conexao);
        ds->setCommandText(sql);
        ds->Open();
        return ds;
    }

    // The row of the table whose keys the parameters carry.
    std::unique_ptr<TSQLDataSet> linhaDe(const TTabela &t, const TParams &chaves, const QString &nome = {})
    {
        // Key values are joined into the SQL unquoted, so they must read as plain literals: keys A
        // = 2 and B = 5 give "WHERE A = 2 AND B = 5". Each key column needs a parameter in chaves,
        // since the result of FindParam is dereferenced directly.
        QStringList condicao;
        for (const QString &k : t.KeyCompletoSl())
            condicao << k + s(" = ") + chaves.FindParam(k)->AsString();
        return le(s("SELECT * FROM ") + t.NomeCompleto() + s(" WHERE ") + condicao.join(s(" AND ")), nome);
    }

    static TSQLConnection *conexao;
    TSQLDataSet insert;
    TSQLDataSet update;
    TSQLDataSet consulta;
};

TSQLConnection *BlocosCEBanco::conexao = nullptr;

// A value of a layout field that its own writer gives back unchanged.
QString valorDeTeste(const TCampoZET &c)
{
    switch (c.Tipo.toUpper().unicode()) {
    // Day, month and year without separators; 29 February exists in 2024, so this is a valid leap
    // day.
    case u'D': return s("29022024");
    case u'N':
        // One 5 per decimal place: two decimals give "12,55".
        if (c.Decimal > 0)
            return s("12,") + QString(c.Decimal, QLatin1Char('5'));
        // Zero-padded to the field size but to nine digits at most: size 3 gives "007", size 14
        // gives "000000007", and size 0 leaves "7".
        return s("7").rightJustified(c.Tamanho > 9 ? 9 : c.Tamanho, QLatin1Char('0'));
    // Text is cut to the field size, so size 3 gives "ABC"; a size of zero or above eight gives
    // all eight letters.
    default: return s("ABCDEFGH").left(c.Tamanho > 0 ? c.Tamanho : 8);
    }
}

// Selects the record in the line and gives every field but LIN a test value.
QString linhaCompleta(TInterfaceRegistro &IR, const QString &id)
{
    // The interface keeps the filled record after the return, and callers build or update an
    // object from it straight away. The id must exist in the layout, because the record found is
    // used unchecked.
    IR.setIdRegistro(id);
    IR.Clear();
    const TRegistroZET *r = test::leiaute().Registros().getById(id);
    for (int i = 0; i < r->Count(); ++i) {
        const QString nome = r->getCampoZET(i)->Nome();
        if (nome == QLatin1String("LIN"))
            continue;
        TCampoZET *c = IR.FieldByName(nome);
        c->setAsString(valorDeTeste(*c));
    }
    return IR.AsString();
}

} // namespace

// Every class of block C and of the block E entries goes line -> object -> database row (through
// its statements) -> dataset row -> object -> line, and each of its records comes back unchanged.
TEST_F(BlocosCEBanco, EveryClassRoundTripsThroughTheDatabase)
{
    const TCatalogoClasses &catalogo = TCatalogoClasses::instancia();
    TInterfaceRegistro linha(&test::leiaute());
    // All three maps are keyed by the class's address in the catalogue. They own the parameters
    // and objects, which keeps each owner alive while its dependents are written and read back
    // through raw pointers.
    std::map<const TClasseRegistro *, std::unique_ptr<TParams>> escritos;
    std::map<const TClasseRegistro *, std::unique_ptr<TZetReg>> objetos;
    std::map<const TClasseRegistro *, QStringList> linhas;
    // Writes a class once and returns its stored parameters on later calls. It recurses through
    // ClasseDono, so the chain of owners must end in a class with none.
    std::function<TParams *(const TClasseRegistro &)> escreve = [&](const TClasseRegistro &c) -> TParams * {
        if (escritos.count(&c))
            return escritos[&c].get();
        TParams *pai = nullptr;
        TZetReg *objetoDono = nullptr;
        if (!c.ClasseDono.isEmpty()) {
            const TClasseRegistro &dono = *catalogo.porNome(c.ClasseDono);
            // This call fills the owner's entry in objetos; looking the object up first would find
            // only an empty pointer.
            pai = escreve(dono);
            objetoDono = objetos[&dono].get();
        }
        QStringList textos;
        // The first id creates the object and the others are merged into it. Each text is saved at
        // once because the same interface is refilled for the next id.
        textos << linhaCompleta(linha, c.Ids.front());
        auto r = criaRegistroDaLinha(c, objetoDono, linha);
        for (qsizetype i = 1; i < c.Ids.size(); ++i) {
            textos << linhaCompleta(linha, c.Ids[i]);
            EXPECT_TRUE(reg(r).AtualizaLinha(linha)) << c.Nome.toStdString();
        }
        EXPECT_TRUE(c.Sql);
        TTabela &t = tabela(c.Tabela.toUtf8().constData());
        // The insert command is shared by all classes, so it can take this class's statement only
        // now that the owner's row has been executed.
        std::unique_ptr<TParams> p = reg(r).ResgataSql(t, insert, pai);
        EXPECT_TRUE(p) << c.Nome.toStdString();
        EXPECT_EQ(reg(r).ResgataParametroSql(t, insert, 1, *p, pai, &update), p.get());
        executa(t, *p);
        linhas[&c] = textos;
        objetos[&c] = std::move(r);
        escritos[&c] = std::move(p);
        return escritos[&c].get();
    };

    int vistas = 0;
    for (const auto *tabelaClasses : {&classesBlocoC(), &classesBlocoELancamentos()}) {
        for (const TDefinicaoClasse &d : *tabelaClasses) {
            const TClasseRegistro *c = catalogo.porNome(d.nome);
            ASSERT_NE(c, nullptr);
            ++vistas;
            SCOPED_TRACE(c->Nome.toStdString());
            const TParams &chaves = *escreve(*c);
            const TTabela &t = tabela(c->Tabela.toUtf8().constData());
            auto ds = linhaDe(t, chaves, c->DataSet);
            ASSERT_EQ(ds->RecordCount(), 1);
            // The owner is the object originally written, already present because escreve handled
            // it before its dependent.
            TZetReg *dono = c->ClasseDono.isEmpty() ? nullptr : objetos[catalogo.porNome(c->ClasseDono)].get();
            auto lido = criaRegistroDoDataSet(*c, dono, *ds);
            ASSERT_TRUE(reg(lido).Completo());
            EXPECT_EQ(reg(lido).Key(), reg(objetos[c]).Key());
            EXPECT_EQ(reg(lido).ChaveComparacao(), reg(objetos[c]).ChaveComparacao());
            TInterfaceRegistro volta(&test::leiaute());
            for (qsizetype i = 0; i < c->Ids.size(); ++i) {
                // Ids and saved texts were added in the same order, so index i pairs each record
                // with the line it came from.
                reg(lido).ResgataLinha(volta, c->Ids[i]);
                EXPECT_EQ(volta.AsString(), linhas[c][i]) << c->Ids[i].toStdString();
            }
        }
    }
    // Guards against a shortened or empty class table, with which the loops would pass while
    // checking less. Owners written by recursion count only on their own turn.
    EXPECT_EQ(vistas, 35);
}

// The item's INSERT lists the key columns, the item's columns, the two marks of no field, then
// its complement and ISS columns. The marks a caller sets reach the row; the next item, for which
// the caller sets none, stores them null, and so do the complements that never came.
TEST_F(BlocosCEBanco, ItemStatementColumnsAndWhatTheNextItemLeavesNull)
{
    const TCatalogoClasses &catalogo = TCatalogoClasses::instancia();
    TInterfaceRegistro linha(&test::leiaute());
    test::preencheLinha(linha, "C020", {{"IND_OPER", "0"}, {"IND_EMIT", "0"}, {"COD_PART", "F1"}, {"COD_MOD", "55"},
                                        {"COD_SIT", "00"}, {"SER", "1"}, {"NUM_DOC", "000000777"},
                                        {"DT_DOC", "05032014"}});
    auto nota = criaRegistroDaLinha(*catalogo.porNome(u"TDocNF"), nullptr, linha);
    TTabela &tn = tabela("DOCNF");
    // Kept apart from insert because both items must run on the same statement text and
    // parameters.
    TSQLDataSet insertItem;
    insertItem.setSQLConnection(conexao);
    auto pn = reg(nota).ResgataSql(tn, insert, nullptr);
    reg(nota).ResgataParametroSql(tn, insert, 2, *pn, nullptr, &update);
    executa(tn, *pn);

    const TClasseRegistro &ci = *catalogo.porNome(u"TDocNFItem");
    TTabela &ti = tabela("DOCNFITEM");
    test::preencheLinha(linha, "C300", {{"NUM_ITEM", "001"}, {"COD_ITEM", "A1"}, {"CFOP", "5102"}});
    auto item1 = criaRegistroDaLinha(ci, nota.get(), linha);
    test::preencheLinha(linha, "C305", {{"DESCR_COMPL", "Cor azul"}});
    ASSERT_TRUE(reg(item1).AtualizaLinha(linha));
    // No ALIQ_ISS is given, so the first item has a column that must be listed in the statement
    // yet stored null.
    test::preencheLinha(linha, "C310", {{"VL_BC_ISS_I", "100,00"}, {"VL_ISS_I", "5,00"}, {"CTISS", "000001401"}});
    ASSERT_TRUE(reg(item1).AtualizaLinha(linha));
    test::preencheLinha(linha, "C300", {{"NUM_ITEM", "002"}, {"COD_ITEM", "A2"}});
    auto item2 = criaRegistroDaLinha(ci, nota.get(), linha);

    auto pi = reg(item1).ResgataSql(ti, insertItem, pn.get());
    ASSERT_TRUE(pi);
    const QString texto = insertItem.CommandText();
    // Takes what lies between the first pair of parentheses: "INSERT INTO T (A,B) VALUES (:A,:B)"
    // yields A and B. Names are not trimmed, so the comparison expects no spaces around the
    // commas.
    const qsizetype abre = texto.indexOf(QLatin1Char('(')), fecha = texto.indexOf(QLatin1Char(')'));
    const QStringList colunas = texto.mid(abre + 1, fecha - abre - 1).split(QLatin1Char(','));
    QStringList esperadas = ti.KeyCompletoSl();
    for (const auto &campo : ci.Mapas[0].campos)
        esperadas << campo.coluna;
    esperadas << s("T309_IND_AP") << s("T309_IND_ESP") << s("T309_DESCR_COMPL") << s("T309_VL_BC_ISS_I")
              << s("T309_ALIQ_ISS") << s("T309_VL_ISS_I") << s("T309_CTISS");
    EXPECT_EQ(colunas.size(), esperadas.size());
    // 27 is the 20 mapped item columns, the two marks and the five complement columns. Order is
    // compared only over this tail; the key columns before it are checked separately.
    EXPECT_EQ(QStringList(colunas.mid(colunas.size() - 27)), QStringList(esperadas.mid(esperadas.size() - 27)))
        << texto.toStdString();
    for (const QString &k : ti.KeyCompletoSl())
        EXPECT_TRUE(colunas.indexOf(k) < colunas.indexOf(s("T309_NUM_ITEM"))) << k.toStdString();
    EXPECT_EQ(ci.Mapas[0].campos.size(), 20u);

    // The first item: the caller marks it before the statement runs.
    reg(item1).ResgataParametroSql(ti, insertItem, 2, *pi, pn.get(), &update);
    // Set after ResgataParametroSql and before ExecSQL, the point at which a caller's marks
    // belong.
    insertItem.ParamByName(s("T309_IND_AP")).setAsInteger(1);
    insertItem.ParamByName(s("T309_IND_ESP")).setAsInteger(0);
    EXPECT_EQ(insertItem.ExecSQL(), 1);
    // Read now because binding the second item reuses pi and replaces the key it holds.
    const QString chave1 = pi->ParamByName(s("T002_1_INCREMENTO")).AsString();
    // The second: no marks, no complements.
    reg(item2).ResgataParametroSql(ti, insertItem, 2, *pi, pn.get(), &update);
    EXPECT_EQ(insertItem.ExecSQL(), 1);
    const QString chave2 = pi->ParamByName(s("T002_1_INCREMENTO")).AsString();

    auto linhaItem = [&](const QString &incremento) {
        // Movement 2 is the number passed to ResgataParametroSql for both items.
        auto ds = le(s("SELECT * FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = 2 AND T002_1_INCREMENTO = ") + incremento);
        EXPECT_EQ(ds->RecordCount(), 1);
        return ds;
    };
    auto r1 = linhaItem(chave1);
    EXPECT_EQ(r1->FieldByName(s("T309_IND_AP")).AsInteger(), 1);
    EXPECT_EQ(r1->FieldByName(s("T309_IND_ESP")).AsInteger(), 0);
    // A stored zero must stay distinct from a mark that was never set, which the integer
    // comparison alone does not establish.
    EXPECT_FALSE(r1->FieldByName(s("T309_IND_ESP")).IsNull());
    EXPECT_EQ(r1->FieldByName(s("T309_DESCR_COMPL")).AsString(), s("Cor azul"));
    // The line's "000001401" comes back as the number 1401, without its leading zeros.
    EXPECT_EQ(r1->FieldByName(s("T309_CTISS")).AsInteger(), 1401);
    EXPECT_TRUE(r1->FieldByName(s("T309_ALIQ_ISS")).IsNull()) << "the one field the ISS line left empty";
    auto r2 = linhaItem(chave2);
    EXPECT_EQ(r2->FieldByName(s("T309_NUM_ITEM")).AsInteger(), 2);
    // T309_CFOP is included because the first item had 5102 there while the second line gave none.
    for (const char *c : {"T309_IND_AP", "T309_IND_ESP", "T309_DESCR_COMPL", "T309_VL_BC_ISS_I", "T309_ALIQ_ISS",
                          "T309_VL_ISS_I", "T309_CTISS", "T309_CFOP"})
        EXPECT_TRUE(r2->FieldByName(s(c)).IsNull()) << c << ": nothing of the item before";

    // A coupon without its ISS line stores the seven ISS columns null.
    test::preencheLinha(linha, "C600", {{"COD_MOD", "2D"}, {"COD_SIT", "00"}, {"ECF_CX", "001"}, {"CRO", "000000001"},
                                        {"CRZ", "000000010"}, {"NUM_DOC", "000000100"}, {"DT_DOC", "05032014"},
                                        {"VL_DOC", "10,00"}});
    auto cupom = criaRegistroDaLinha(*catalogo.porNome(u"TDocCF"), nullptr, linha);
    TTabela &tc = tabela("DOCCF");
    auto pc = reg(cupom).ResgataSql(tc, insert, nullptr);
    reg(cupom).ResgataParametroSql(tc, insert, 2, *pc, nullptr, &update);
    executa(tc, *pc);
    auto rc = linhaDe(tc, *pc);
    ASSERT_EQ(rc->RecordCount(), 1);
    // "10,00" is held as 1000 with two decimals, so the amount is compared exactly, without
    // floating point.
    EXPECT_EQ(rc->FieldByName(s("T315_VL_DOC")).Value().toNumeric(), (FbNumeric{1000, 2}));
    for (const char *c : {"T315_VL_CANC_ISS", "T315_VL_DESC_ISS", "T315_VL_ACMO_ISS", "T315_VL_BC_ISS", "T315_VL_ISS",
                          "T315_VL_ISN_ISS", "T315_VL_NT_ISS"})
        EXPECT_TRUE(rc->FieldByName(s(c)).IsNull()) << c;
}

} // namespace test_bloco_c_e_banco
