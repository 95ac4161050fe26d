#include "database/tests/banco_vazio_teste.h"
#include "database/datamodules/datasets_leiaute.h"
#include "database/layout_schema.h"
#include "database/layout_tables.h"
#include "database/schema.h"
#include "layout/campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/sql_connection.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/firebird/fb_error.h"
#include "records/base/campo_classe_zet.h"
#include "records/base/classe_registro.h"
#include "records/base/registro_declarado.h"
#include "records/tests/leiaute_teste.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace test_registro_sql {

using namespace tavir;

using test::preencheLinha;
using test::tabela;

namespace {

const TClasseRegistro &classe(const char16_t *nome)
{
    const TClasseRegistro *c = TCatalogoClasses::instancia().porNome(nome);
    if (!c)
        throw std::runtime_error("unknown class");
    return *c;
}

TRegistroDeclarado &reg(const std::unique_ptr<TZetReg> &r) { return static_cast<TRegistroDeclarado &>(*r); }

// A database file of the test layout's tables, and the three commands of the statement path.
class RegistroSql : public ::testing::Test
{
protected:
    void SetUp() override
    {
        conexao.Params.database = test::tempDir() + QStringLiteral("/registros_sql.fdb");
        conexao.Params.userName = QStringLiteral("SYSDBA");
        test::criaBancoDasTabelas(conexao.Params, layoutTables(test::leiaute().Tabelas()));
        conexao.Open();
        // The period, row and increment columns, as the program adds them at start.
        leiaute::completaCamposControle(test::leiaute().Tabelas());
        for (int i = 0; i < test::leiaute().Tabelas().Count(); ++i)
            test::leiaute().Tabelas().getItem(i)->IdSeq = 0;
        for (TSQLDataSet *ds : {&insert, &update, &consulta})
            ds->setSQLConnection(&conexao);
        setObrigatoriedadeArquivo(QString());
    }

    // Writes one object as the importers do: the batch's INSERT, its parameters, the recovery.
    TParams &grava(const TRegistroDeclarado &r, int movimento, const TParams *pai = nullptr)
    {
        TTabela &t = tabela(r.Classe().Tabela.toUtf8().constData());
        auto &lote = lotes[t.Nome];
        if (!lote) {
            lote = r.ResgataSql(t, insert, pai);
            EXPECT_TRUE(lote);
        } else {
            // Every object of a batch after the first reuses the prepared INSERT of its table.
            r.ResgataSql(t, insert, pai);
        }
        EXPECT_EQ(r.ResgataParametroSql(t, insert, movimento, *lote, pai, &update), lote.get());
        try {
            EXPECT_EQ(insert.ExecSQL(), 1);
        } catch (const EDatabaseError &e) {
            TZetReg::TratamentoRegDuplicado(t, e, e.message(), update, consulta, *lote);
        }
        return *lote;
    }

    // The rows of a statement.
    std::unique_ptr<TSQLDataSet> le(const QString &sql, const QString &nome = {})
    {
        auto ds = std::make_unique<TSQLDataSet>(nome);
        ds->setSQLConnection(&conexao);
        ds->setCommandText(sql);
        ds->Open();
        return ds;
    }

    TSQLConnection conexao;
    TSQLDataSet insert;
    TSQLDataSet update;
    TSQLDataSet consulta;
    std::map<QString, std::unique_ptr<TParams>> lotes;
};

} // namespace

// The statement texts of a top-level table with one column, with and without an extra
// condition, and of a child table that takes its parent's keys.
TEST_F(RegistroSql, InsertAndUpdateTexts)
{
    QString codigo = s("5102");
    TColecaoCampos mapa;
    mapa.Add(s("COD_NAT"), s("T115_COD_NAT"), TReferenciaAtributo::texto(&codigo), false);
    TTabela &t = tabela("NATUREZAOPERACAO");
    auto params = TZetReg::PreencheSql(t, mapa, insert, nullptr);
    EXPECT_EQ(insert.CommandText(), s("INSERT INTO T115_NATUREZAOPERACAO(T001_SEQUENCIAL,T000_MOVIMENTO,T115_COD_NAT) "
                                      "values(:T001_SEQUENCIAL,:T000_MOVIMENTO,:T115_COD_NAT )"));
    TZetReg::PreencheParametroSql(t, mapa, insert, 7, *params, nullptr, &update, QString());
    EXPECT_EQ(update.CommandText(), s("UPDATE T115_NATUREZAOPERACAO SET T115_COD_NAT= :T115_COD_NAT where "
                                      "T000_MOVIMENTO = :T000_MOVIMENTO AND T001_SEQUENCIAL = :T001_SEQUENCIAL "));
    EXPECT_EQ(update.ParamByName(s("T000_MOVIMENTO")).AsInteger(), 7);
    EXPECT_EQ(update.ParamByName(s("T001_SEQUENCIAL")).AsInteger(), 1);
    EXPECT_EQ(update.ParamByName(s("T115_COD_NAT")).AsString(), s("5102"));
    TZetReg::PreencheParametroSql(t, mapa, insert, 7, *params, nullptr, &update, s("T115_COP IS NULL"));
    EXPECT_EQ(update.CommandText(), s("UPDATE T115_NATUREZAOPERACAO SET T115_COD_NAT= :T115_COD_NAT where "
                                      "T000_MOVIMENTO = :T000_MOVIMENTO AND T001_SEQUENCIAL = :T001_SEQUENCIAL  and "
                                      "T115_COP IS NULL"));
    EXPECT_EQ(update.ParamByName(s("T001_SEQUENCIAL")).AsInteger(), 2) << "a new row number per object";

    // The child lists its own increment and the parent's keys, which it also updates by.
    int relacao = 1;
    TColecaoCampos filho;
    filho.Add(s("COD_REL"), s("T111_COD_REL"), TReferenciaAtributo::inteiro(&relacao), false);
    TTabela &tf = tabela("PARTICIPANTERELACIONADO");
    TSQLDataSet insertFilho;
    auto pf = TZetReg::PreencheSql(tf, filho, insertFilho, params.get());
    const QString texto = insertFilho.CommandText();
    for (const QString &c : tf.KeyCompletoSl())
        EXPECT_TRUE(texto.contains(c + QLatin1Char(','))) << texto.toStdString();
    TZetReg::PreencheParametroSql(tf, filho, insertFilho, 7, *pf, params.get(), &update, QString());
    EXPECT_TRUE(update.CommandText().startsWith(s("UPDATE T111_PARTICIPANTERELACIONADO SET T111_COD_REL= :T111_COD_REL where ")))
        << update.CommandText().toStdString();
    EXPECT_EQ(update.ParamByName(s("T001_SEQUENCIAL")).AsInteger(), 2) << "the parent's row";
}

// A name from the layout that may not stand in SQL never reaches a statement.
TEST_F(RegistroSql, ColumnNamesPassTheIdentifierCheck)
{
    QString codigo = s("1");
    TColecaoCampos mapa;
    mapa.Add(s("COD_NAT"), s("T115_COD_NAT"), TReferenciaAtributo::texto(&codigo), false);
    mapa.getCampo(0)->setNomeCampoDS(s("T115_COD_NAT) values(1); --"));
    EXPECT_THROW(TZetReg::PreencheSql(tabela("NATUREZAOPERACAO"), mapa, insert, nullptr), ERegistroMalDefinido);
    EXPECT_TRUE(insert.CommandText().isEmpty());
}

// An identification read without any of its optional records is stored with the defaults (the
// profile's indicators, the obligation code, the book layout version); written again it stays
// one row. A text that only 0035 gives survives the absent 0045.
TEST_F(RegistroSql, IdentificationWithoutOptionalRecordsStoredOnceWithDefaults)
{
    TInterfaceRegistro linha(&test::leiaute());
    preencheLinha(linha, "0000", {{"LFPD", "LFPD"}, {"DT_INI", "01012014"}, {"DT_FIN", "31012014"},
                                  {"NOME_EMPR", "Empresa Exemplo Ltda"}, {"CNPJ", "11222333000181"}, {"UF", "DF"},
                                  {"IE", "0734567800146"}, {"COD_MUN", "5300108"}, {"COD_VER", "100"},
                                  {"COD_FIN", "0"}, {"COD_CTD", "0"}});
    auto ident = criaRegistroDaLinha(classe(u"TIdentificacao"), nullptr, linha);
    EXPECT_TRUE(reg(ident).Key().startsWith(s("201401012014013111222333000181")));
    preencheLinha(linha, "0035", {{"IND_RS", "1"}, {"TXT_SN", "Optante do regime"}});
    ASSERT_TRUE(reg(ident).AtualizaLinha(linha));
    grava(reg(ident), 1);
    grava(reg(ident), 1);

    auto linhas = le(s("SELECT * FROM T101_IDENTIFICACAO"));
    ASSERT_EQ(linhas->RecordCount(), 1);
    EXPECT_EQ(linhas->FieldByName(s("T001_SEQUENCIAL")).AsInteger(), 1);
    EXPECT_EQ(linhas->FieldByName(s("T101_IND_ED")).AsInteger(), 1);
    EXPECT_EQ(linhas->FieldByName(s("T101_IND_ARQ")).AsInteger(), 5) << "no file read yet";
    EXPECT_EQ(linhas->FieldByName(s("T101_COD_VER_LC")).AsString(), s("1.00"));
    EXPECT_EQ(linhas->FieldByName(s("T101_TXT_SN")).AsString(), s("Optante do regime"));
    EXPECT_EQ(linhas->FieldByName(s("T101_DT_INI")).Value().toDate(), QDate(2014, 1, 1));
    EXPECT_TRUE(linhas->FieldByName(s("T101_IND_LMC")).IsNull());
    EXPECT_TRUE(linhas->FieldByName(s("T101_DT_INI_RS")).IsNull());
    EXPECT_EQ(tabela("IDENTIFICACAO").IdSeq, 1);

    // The obligation letter of the file read decides the code.
    setObrigatoriedadeArquivo(s("K"));
    grava(reg(ident), 1);
    linhas = le(s("SELECT T101_IND_ARQ FROM T101_IDENTIFICACAO"));
    ASSERT_EQ(linhas->RecordCount(), 1);
    EXPECT_EQ(linhas->FieldByName(s("T101_IND_ARQ")).AsInteger(), 8);
}

// A participant read again into period 2 changes only period 2's row; its relationships go
// under that row; period 1 keeps what it had.
TEST_F(RegistroSql, ParticipantReimportedChangesOnlyItsPeriod)
{
    TInterfaceRegistro linha(&test::leiaute());
    auto participante = [&](const char *nome, const char *cep) {
        preencheLinha(linha, "0150", {{"COD_PART", "F001"}, {"NOME", nome}, {"COD_PAIS", "1058"},
                                      {"CNPJ", "11222333000181"}, {"UF", "DF"}, {"COD_MUN", "5300108"}});
        auto p = criaRegistroDaLinha(classe(u"TParticipante"), nullptr, linha);
        if (cep) {
            preencheLinha(linha, "0175", {{"CEP", cep}, {"END", "SQS 101"}, {"CP", "1234567890"}});
            reg(p).AtualizaLinha(linha);
        }
        return p;
    };
    auto relacao = [&](TZetReg *dono, const char *codigo) {
        preencheLinha(linha, "0180", {{"COD_REL", codigo}, {"DT_INI_REL", "01012014"}, {"DT_FIN_REL", "31012014"}});
        return criaRegistroDaLinha(classe(u"TParticipanteRelacionado"), dono, linha);
    };
    for (int movimento : {1, 2}) {
        auto p = participante("Fornecedor Original", nullptr);
        const TParams &chaves = grava(reg(p), movimento);
        grava(reg(relacao(p.get(), "1")), movimento, &chaves);
        lotes.erase(s("PARTICIPANTERELACIONADO"));
    }
    lotes.clear();
    auto existentes = le(s("SELECT T001_SEQUENCIAL FROM T110_PARTICIPANTE ORDER BY T000_MOVIMENTO"));
    const int sequencial1 = existentes->FieldByName(s("T001_SEQUENCIAL")).AsInteger();
    existentes->Next();
    const int sequencial2 = existentes->FieldByName(s("T001_SEQUENCIAL")).AsInteger();
    // The counter continues after the stored rows, as the importer leaves it.
    auto p = participante("Fornecedor Renomeado", "70000000");
    const TParams &chaves = grava(reg(p), 2);
    EXPECT_GT(tabela("PARTICIPANTE").IdSeq, sequencial2);
    EXPECT_EQ(chaves.FindParam(s("T001_SEQUENCIAL"))->AsInteger(), sequencial2) << "the existing row's keys";
    grava(reg(relacao(p.get(), "1")), 2, &chaves);
    grava(reg(relacao(p.get(), "2")), 2, &chaves);

    auto linhas = le(s("SELECT T000_MOVIMENTO, T001_SEQUENCIAL, T110_NOME, T110_CEP, T110_CP FROM T110_PARTICIPANTE "
                       "ORDER BY T000_MOVIMENTO"));
    ASSERT_EQ(linhas->RecordCount(), 2);
    EXPECT_EQ(linhas->FieldByName(s("T110_NOME")).AsString(), s("Fornecedor Original"));
    EXPECT_TRUE(linhas->FieldByName(s("T110_CEP")).IsNull());
    linhas->Next();
    EXPECT_EQ(linhas->FieldByName(s("T001_SEQUENCIAL")).AsInteger(), sequencial2);
    EXPECT_EQ(linhas->FieldByName(s("T110_NOME")).AsString(), s("Fornecedor Renomeado"));
    EXPECT_EQ(linhas->FieldByName(s("T110_CEP")).AsInteger(), 70000000);
    EXPECT_EQ(linhas->FieldByName(s("T110_CP")).AsLargeInt(), 1234567890LL) << "ten digits";

    auto filhos = le(s("SELECT T000_MOVIMENTO, T001_SEQUENCIAL, T111_COD_REL FROM T111_PARTICIPANTERELACIONADO "
                       "ORDER BY T000_MOVIMENTO, T111_COD_REL"));
    ASSERT_EQ(filhos->RecordCount(), 3);
    EXPECT_EQ(filhos->FieldByName(s("T001_SEQUENCIAL")).AsInteger(), sequencial1);
    for (int codigo : {1, 2}) {
        filhos->Next();
        EXPECT_EQ(filhos->FieldByName(s("T000_MOVIMENTO")).AsInteger(), 2);
        EXPECT_EQ(filhos->FieldByName(s("T001_SEQUENCIAL")).AsInteger(), sequencial2);
        EXPECT_EQ(filhos->FieldByName(s("T111_COD_REL")).AsInteger(), codigo);
    }
}

// A recovery that cannot find or change the row says so; an error that is no duplicate comes
// back with its own text; under an extra condition an unchanged row is no error.
TEST_F(RegistroSql, FailedRecoveryRaises)
{
    TInterfaceRegistro linha(&test::leiaute());
    preencheLinha(linha, "0400", {{"COD_NAT", "5102"}, {"DESCR_NAT", "Venda"}});
    auto natureza = criaRegistroDaLinha(classe(u"TNaturezaOperacao"), nullptr, linha);
    TTabela &t = tabela("NATUREZAOPERACAO");
    auto params = reg(natureza).ResgataSql(t, insert, nullptr);
    reg(natureza).ResgataParametroSql(t, insert, 1, *params, nullptr, &update);
    const EDatabaseError duplicado(s("violation of PRIMARY or UNIQUE KEY constraint \"AK_T115\""));
    try {
        TZetReg::TratamentoRegDuplicado(t, duplicado, duplicado.message(), update, consulta, *params);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(s("T115_NATUREZAOPERACAO"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(s("T115_COD_NAT=5102"))) << e.message().toStdString();
    }
    EXPECT_FALSE(consulta.Active());

    const EDatabaseError outro(s("arithmetic exception, numeric overflow"));
    try {
        TZetReg::TratamentoRegDuplicado(t, outro, outro.message(), update, consulta, *params);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), outro.message());
    }

    // A table without alternate key updates by its drawn keys: no row there is an error too.
    preencheLinha(linha, "0000", {{"DT_INI", "01012014"}, {"DT_FIN", "31012014"}, {"CNPJ", "11222333000181"}});
    auto ident = criaRegistroDaLinha(classe(u"TIdentificacao"), nullptr, linha);
    TTabela &ti = tabela("IDENTIFICACAO");
    TSQLDataSet insertIdent;
    insertIdent.setSQLConnection(&conexao);
    auto pi = reg(ident).ResgataSql(ti, insertIdent, nullptr);
    reg(ident).ResgataParametroSql(ti, insertIdent, 1, *pi, nullptr, &update);
    EXPECT_THROW(TZetReg::TratamentoRegDuplicado(ti, duplicado, duplicado.message(), update, consulta, *pi),
                 EDatabaseError);
    TZetReg::PreencheParametroSql(ti, *reg(ident).InfoCampos(u"0000"), insertIdent, 1, *pi, nullptr, &update,
                                  s("T101_IND_ED IS NULL"));
    EXPECT_NO_THROW(TZetReg::TratamentoRegDuplicado(ti, duplicado, duplicado.message(), update, consulta, *pi));
}

// A keyless child whose drawn increment meets a sibling's row (the counter fell behind the stored
// rows) is refused and leaves the sibling as it was.
TEST_F(RegistroSql, KeylessChildCollidingWithASiblingIsRefused)
{
    TInterfaceRegistro linha(&test::leiaute());
    preencheLinha(linha, "0000", {{"DT_INI", "01012014"}, {"DT_FIN", "31012014"}, {"CNPJ", "11222333000181"}});
    auto ident = criaRegistroDaLinha(classe(u"TIdentificacao"), nullptr, linha);
    const TParams &chavesIdent = grava(reg(ident), 1);
    preencheLinha(linha, "E300", {{"DT_INI", "01012014"}, {"DT_FIN", "31012014"}});
    auto periodo = criaRegistroDaLinha(classe(u"TICMSPeriodoApuracao"), nullptr, linha);
    const TParams &chavesPeriodo =
        grava(reg(periodo), 1, tabela("ICMSPERIODOAPURACAO").Relacionada() ? &chavesIdent : nullptr);
    auto apuracao = [&](const char *valor) {
        preencheLinha(linha, "E340", {{"VL_01", valor}});
        return criaRegistroDaLinha(classe(u"TICMSApuracao"), periodo.get(), linha);
    };
    auto e340 = apuracao("1,00");
    const TParams &chavesApuracao = grava(reg(e340), 1, &chavesPeriodo);
    auto ajuste = [&](const char *uf, const char *valor) {
        preencheLinha(linha, "E350", {{"UF_AJ", uf}, {"COD_AJ", "1"}, {"VL_AJ", valor}});
        return criaRegistroDaLinha(classe(u"TICMSAjusteApuracao"), e340.get(), linha);
    };
    grava(reg(ajuste("SP", "10,00")), 1, &chavesApuracao);
    grava(reg(ajuste("RJ", "20,00")), 1, &chavesApuracao);

    TTabela &t = tabela("ICMSAJUSTEAPURACAO");
    ASSERT_TRUE(t.AlternateKeyCompleto().trimmed().isEmpty());
    t.IdSeq = 0;
    try {
        grava(reg(ajuste("MG", "30,00")), 1, &chavesApuracao);
        ADD_FAILURE() << "the duplicate passed";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(s("T386_ICMSAJUSTEAPURACAO"))) << e.message().toStdString();
        EXPECT_TRUE(e.isUniqueViolation()) << "the engine's codes stay with the error";
    }
    auto ajustes = le(s("SELECT T386_UF_AJ, T386_VL_AJ FROM T386_ICMSAJUSTEAPURACAO ORDER BY T386_VL_AJ"));
    ASSERT_EQ(ajustes->RecordCount(), 2);
    EXPECT_EQ(ajustes->FieldByName(s("T386_UF_AJ")).AsString(), s("SP"));
    EXPECT_EQ(ajustes->FieldByName(s("T386_VL_AJ")).Value().toNumeric(), (FbNumeric{1000, 2}));
    ajustes->Next();
    EXPECT_EQ(ajustes->FieldByName(s("T386_UF_AJ")).AsString(), s("RJ"));
}

// The incentive calculations rewrite their rows by drawn keys (a recomputation over the same
// keys), but only a row that is there: a duplicate that meets no row at the drawn keys, which the
// update under its own condition would pass with nothing written, is refused.
TEST_F(RegistroSql, KeylessChildWithOwnConditionCollidingIsRefused)
{
    TInterfaceRegistro linha(&test::leiaute());
    preencheLinha(linha, "8500", {{"IND_GIAF", "1"}});
    auto qaf = criaRegistroDaLinha(classe(u"TQAF"), nullptr, linha);
    const TParams &chavesQaf = grava(reg(qaf), 1);
    preencheLinha(linha, "8545", {{"COD_BF_ICMS", "IN001"}, {"IND_AP", "1"}, {"IND_ESP", "0"}});
    auto apuracao = criaRegistroDaLinha(classe(u"TQAFApuracao"), qaf.get(), linha);
    const TParams &chavesApuracao = grava(reg(apuracao), 1, &chavesQaf);
    auto calculo = [&](const char *valor) {
        preencheLinha(linha, "8570", {{"G1_01", valor}});
        return criaRegistroDaLinha(classe(u"TQAFApuracaoCaldrimIndCP"), apuracao.get(), linha);
    };
    grava(reg(calculo("10,00")), 1, &chavesApuracao);
    TTabela &t = tabela("QAFAPURACAOCALDRIMINDCP");
    ASSERT_TRUE(t.TemIncremento);
    ASSERT_TRUE(t.AlternateKeyCompleto().trimmed().isEmpty());
    const auto linhas = [&] {
        QStringList out;
        auto ds = le(s("SELECT T002_1_INCREMENTO, T819_G1_01 FROM T819_QAFAPURACAOCALDRIMINDCP ORDER BY 1"));
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->Fields(0).AsString() + s(":") + ds->Fields(1).AsString();
        return out;
    };
    const int contador = t.IdSeq;
    // The recomputation over the same keys rewrites the row.
    t.IdSeq = contador - 1;
    EXPECT_NO_THROW(grava(reg(calculo("15,00")), 1, &chavesApuracao));
    const QStringList antes = linhas();
    ASSERT_EQ(antes.size(), 1);
    EXPECT_TRUE(antes.front().endsWith(s(":15"))) << antes.front().toStdString();

    // A duplicate that names no row at the drawn keys.
    t.IdSeq = contador + 10;
    auto nova = calculo("40,00");
    TParams &lote = *lotes[t.Nome];
    reg(nova).ResgataParametroSql(t, insert, 1, lote, &chavesApuracao, &update);
    ASSERT_FALSE(reg(nova).Classe().CondicaoUpdate.isEmpty());
    const EDatabaseError duplicado(s("violation of PRIMARY or UNIQUE KEY constraint \"PK_T819\""));
    try {
        TZetReg::TratamentoRegDuplicado(t, duplicado, duplicado.message(), update, consulta, lote);
        ADD_FAILURE() << "the duplicate passed with nothing written";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(s("T819_QAFAPURACAOCALDRIMINDCP"))) << e.message().toStdString();
    }
    EXPECT_EQ(linhas(), antes);

    // A second row of the same apuração: the drawn keys of the first no longer say the record is
    // that row's recomputation, so neither row is rewritten.
    t.IdSeq = contador;
    grava(reg(calculo("20,00")), 1, &chavesApuracao);
    const QStringList duas = linhas();
    ASSERT_EQ(duas.size(), 2);
    t.IdSeq = contador - 1;
    try {
        grava(reg(calculo("50,00")), 1, &chavesApuracao);
        ADD_FAILURE() << "a row of two was rewritten by position";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(s("T819_QAFAPURACAOCALDRIMINDCP"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(s("2 linhas"))) << e.message().toStdString();
    }
    EXPECT_EQ(linhas(), duas);
}

// A keyless record that its parent row holds once (the apuração of an E300, in a table without
// increment; the joint note of an invoice, numbered by increment) is its own row when its drawn
// keys meet a stored one: that row is updated in place.
TEST_F(RegistroSql, KeylessRecordOncePerParentUpdatedInPlace)
{
    TInterfaceRegistro linha(&test::leiaute());
    preencheLinha(linha, "E300", {{"DT_INI", "01012014"}, {"DT_FIN", "31012014"}});
    auto periodo = criaRegistroDaLinha(classe(u"TICMSPeriodoApuracao"), nullptr, linha);
    const TParams &chavesPeriodo = grava(reg(periodo), 1);
    ASSERT_FALSE(tabela("ICMSAPURACAO").TemIncremento);
    for (const char *valor : {"1,00", "2,00"}) {
        preencheLinha(linha, "E340", {{"VL_01", valor}});
        auto apuracao = criaRegistroDaLinha(classe(u"TICMSApuracao"), periodo.get(), linha);
        EXPECT_NO_THROW(grava(reg(apuracao), 1, &chavesPeriodo)) << valor;
    }
    auto apuracoes = le(s("SELECT T388_VL_01 FROM T388_ICMSAPURACAO"));
    ASSERT_EQ(apuracoes->RecordCount(), 1);
    EXPECT_EQ(apuracoes->FieldByName(s("T388_VL_01")).Value().toNumeric(), (FbNumeric{200, 2}));

    preencheLinha(linha, "C020", {{"IND_OPER", "0"}, {"IND_EMIT", "0"}, {"COD_PART", "F1"}, {"COD_MOD", "01"},
                                  {"COD_SIT", "00"}, {"SER", "1"}, {"NUM_DOC", "000000777"}, {"DT_DOC", "05032014"}});
    auto nota = criaRegistroDaLinha(classe(u"TDocNF"), nullptr, linha);
    const TParams &chavesNota = grava(reg(nota), 1);
    TTabela &t = tabela("DOCNFNOTACONJUGADA");
    ASSERT_TRUE(t.TemIncremento);
    ASSERT_TRUE(t.AlternateKeyCompleto().trimmed().isEmpty());
    for (const char *iss : {"10,00", "12,50"}) {
        t.IdSeq = 0;
        preencheLinha(linha, "C040", {{"COD_MUN_SERV", "5300108"}, {"VL_BC_ISS", "100,00"}, {"VL_ISS", iss}});
        auto conjugada = criaRegistroDaLinha(classe(u"TDocNFNotaConjugada"), nota.get(), linha);
        EXPECT_NO_THROW(grava(reg(conjugada), 1, &chavesNota)) << iss;
    }
    auto conjugadas = le(s("SELECT T304_VL_ISS FROM T304_DOCNFNOTACONJUGADA"));
    ASSERT_EQ(conjugadas->RecordCount(), 1);
    EXPECT_EQ(conjugadas->FieldByName(s("T304_VL_ISS")).Value().toNumeric(), (FbNumeric{1250, 2}));
}

// The ICMS apuração period, of which the database holds one row per period and which every new
// period already has (written by the period itself, the counter at 1): an E300 read for that
// period takes that row, and its apuração attaches to it.
TEST_F(RegistroSql, PeriodoDeApuracaoDeUmaLinhaTomaALinhaDoMovimento)
{
    {
        auto linha = le(s("SELECT count(*) FROM T382_ICMSPERIODOAPURACAO"));
        ASSERT_EQ(linha->Fields(0).Value().toInt64(), 0);
    }
    TSQLDataSet cria;
    cria.setSQLConnection(&conexao);
    cria.setCommandText(s("INSERT INTO T382_ICMSPERIODOAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T382_DT_INI, T382_DT_FIN) "
                          "VALUES (1, 1, '2014-01-01', '2014-01-31')"));
    cria.ExecSQL();
    TTabela &t = tabela("ICMSPERIODOAPURACAO");
    ASSERT_TRUE(t.AlternateKeyCompleto().trimmed().isEmpty());
    ASSERT_NE(t.getRegistro(0)->Ocorrencia(), QLatin1Char('1')) << "the layout lets the record repeat";
    t.IdSeq = 1;
    TInterfaceRegistro linha(&test::leiaute());
    preencheLinha(linha, "E300", {{"DT_INI", "01012014"}, {"DT_FIN", "15012014"}});
    auto periodo = criaRegistroDaLinha(classe(u"TICMSPeriodoApuracao"), nullptr, linha);
    const TParams *chavesPeriodo = nullptr;
    ASSERT_NO_THROW(chavesPeriodo = &grava(reg(periodo), 1));
    EXPECT_EQ(chavesPeriodo->FindParam(s("T001_SEQUENCIAL"))->Value().toInt64(), 1);
    preencheLinha(linha, "E340", {{"VL_01", "7,00"}});
    auto apuracao = criaRegistroDaLinha(classe(u"TICMSApuracao"), periodo.get(), linha);
    ASSERT_NO_THROW(grava(reg(apuracao), 1, chavesPeriodo));

    auto periodos = le(s("SELECT T001_SEQUENCIAL, T382_DT_FIN FROM T382_ICMSPERIODOAPURACAO"));
    ASSERT_EQ(periodos->RecordCount(), 1);
    EXPECT_EQ(periodos->FieldByName(s("T001_SEQUENCIAL")).Value().toInt64(), 1);
    EXPECT_EQ(periodos->FieldByName(s("T382_DT_FIN")).Value().toDate(), QDate(2014, 1, 15));
    auto apuracoes = le(s("SELECT T001_SEQUENCIAL, T388_VL_01 FROM T388_ICMSAPURACAO"));
    ASSERT_EQ(apuracoes->RecordCount(), 1);
    EXPECT_EQ(apuracoes->FieldByName(s("T001_SEQUENCIAL")).Value().toInt64(), 1);
    EXPECT_EQ(apuracoes->FieldByName(s("T388_VL_01")).Value().toNumeric(), (FbNumeric{700, 2}));
}

// The objects of one batch after a first one of nulls: dates and reals are stored exactly, and
// a later object of nulls leaves none of the earlier values in its row.
TEST_F(RegistroSql, ValuesAfterAFirstObjectOfNullsStoredExactly)
{
    TInterfaceRegistro linha(&test::leiaute());
    preencheLinha(linha, "0450", {{"COD_INF_OBS", "OBS1"}, {"TXT", "Guia"}});
    auto obs = criaRegistroDaLinha(classe(u"TObservacao"), nullptr, linha);
    const TParams &chaves = grava(reg(obs), 1);
    std::vector<std::unique_ptr<TZetReg>> guias;
    preencheLinha(linha, "0460", {});
    guias.push_back(criaRegistroDaLinha(classe(u"TObservacaoDocArrecadacao"), obs.get(), linha));
    preencheLinha(linha, "0460", {{"IND_DA", "0"}, {"UF", "DF"}, {"VL_DA", "99999999999999,99"},
                                  {"DT_VCTO", "29022024"}, {"VL_JRS", "0,01"}, {"DT_PGTO", "31122099"}});
    guias.push_back(criaRegistroDaLinha(classe(u"TObservacaoDocArrecadacao"), obs.get(), linha));
    preencheLinha(linha, "0460", {{"DESCR_DA", "Sem valores"}});
    guias.push_back(criaRegistroDaLinha(classe(u"TObservacaoDocArrecadacao"), obs.get(), linha));
    for (const auto &g : guias)
        grava(reg(g), 1, &chaves);

    auto linhas = le(s("SELECT * FROM T118_OBSERVACAODOCARRECADACAO ORDER BY ")
                     + tabela("OBSERVACAODOCARRECADACAO").KeyCompletoSl().join(QStringLiteral(", ")));
    ASSERT_EQ(linhas->RecordCount(), 3);
    EXPECT_TRUE(linhas->FieldByName(s("T118_VL_DA")).IsNull());
    EXPECT_TRUE(linhas->FieldByName(s("T118_DT_VCTO")).IsNull());
    linhas->Next();
    EXPECT_EQ(linhas->FieldByName(s("T118_VL_DA")).Value().toNumeric(), (FbNumeric{9999999999999999, 2}));
    EXPECT_EQ(linhas->FieldByName(s("T118_VL_JRS")).Value().toNumeric(), (FbNumeric{1, 2}));
    EXPECT_EQ(linhas->FieldByName(s("T118_DT_VCTO")).Value().toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(linhas->FieldByName(s("T118_DT_PGTO")).Value().toDate(), QDate(2099, 12, 31));
    linhas->Next();
    EXPECT_EQ(linhas->FieldByName(s("T118_DESCR_DA")).AsString(), s("Sem valores"));
    for (const char *c : {"T118_IND_DA", "T118_UF", "T118_VL_DA", "T118_DT_VCTO", "T118_VL_JRS", "T118_DT_PGTO"})
        EXPECT_TRUE(linhas->FieldByName(s(c)).IsNull()) << c;
}

namespace {

// A value of a layout field that its own writer gives back unchanged.
QString valorDeTeste(const TCampoZET &c)
{
    switch (c.Tipo.toUpper().unicode()) {
    case u'D': return s("01022024");
    case u'N':
        if (c.Decimal > 0)
            return s("12,") + QString(c.Decimal, QLatin1Char('5'));
        // Integers are written zero-padded to the field's size.
        return (c.Tamanho > 9 ? s("1234567890") : s("7")).rightJustified(c.Tamanho, QLatin1Char('0'));
    default: return s("ABCDEFGH").left(c.Tamanho > 0 ? c.Tamanho : 8);
    }
}

// Selects the record in the line and gives every field but LIN a test value.
QString linhaCompleta(TInterfaceRegistro &IR, const QString &id)
{
    IR.setIdRegistro(id);
    IR.Clear();
    IR.setIdRegistro(id);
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

// Every block 0 class goes line -> object -> database row (through the statements) -> dataset
// row -> object -> line, and each of its records comes back unchanged.
TEST_F(RegistroSql, EveryBlock0ClassRoundTripsThroughTheDatabase)
{
    const TCatalogoClasses &catalogo = TCatalogoClasses::instancia();
    TInterfaceRegistro linha(&test::leiaute());
    // Writes an object (its owner first) and returns the parameters that carry its row's keys.
    std::map<const TClasseRegistro *, std::unique_ptr<TParams>> escritos;
    std::map<const TClasseRegistro *, std::unique_ptr<TZetReg>> objetos;
    std::map<const TClasseRegistro *, QStringList> linhas;
    std::function<TParams *(const TClasseRegistro &)> escreve = [&](const TClasseRegistro &c) -> TParams * {
        if (escritos.count(&c))
            return escritos[&c].get();
        TParams *pai = nullptr;
        TZetReg *objetoDono = nullptr;
        if (!c.ClasseDono.isEmpty()) {
            const TClasseRegistro &dono = *catalogo.porNome(c.ClasseDono);
            pai = escreve(dono);
            objetoDono = objetos[&dono].get();
        }
        QStringList textos;
        textos << linhaCompleta(linha, c.Ids.front());
        auto r = criaRegistroDaLinha(c, objetoDono, linha);
        for (qsizetype i = 1; i < c.Ids.size(); ++i) {
            textos << linhaCompleta(linha, c.Ids[i]);
            EXPECT_TRUE(reg(r).AtualizaLinha(linha)) << c.Nome.toStdString();
        }
        TTabela &t = tabela(c.Tabela.toUtf8().constData());
        std::vector<const TColecaoCampos *> mapas;
        for (const QString &id : c.Ids)
            mapas.push_back(reg(r).InfoCampos(id));
        std::unique_ptr<TParams> p;
        if (c.Sql) {
            p = reg(r).ResgataSql(t, insert, pai);
            reg(r).ResgataParametroSql(t, insert, 1, *p, pai, &update);
        } else {
            p = TZetReg::PreencheSqls(t, mapas, insert, pai);
            for (size_t i = 0; i < mapas.size(); ++i)
                TZetReg::PreencheParametroSql(t, *mapas[i], insert, 1, *p, pai, &update, QString(), i == 0);
        }
        try {
            EXPECT_EQ(insert.ExecSQL(), 1);
        } catch (const EDatabaseError &e) {
            TZetReg::TratamentoRegDuplicado(t, e, e.message(), update, consulta, *p);
        }
        linhas[&c] = textos;
        objetos[&c] = std::move(r);
        escritos[&c] = std::move(p);
        return escritos[&c].get();
    };

    int vistas = 0;
    for (const auto &c : catalogo.classes()) {
        if (!c->Ids.front().startsWith(QLatin1Char('0')))
            continue;
        ++vistas;
        SCOPED_TRACE(c->Nome.toStdString());
        const TParams &chaves = *escreve(*c);
        TTabela &t = tabela(c->Tabela.toUtf8().constData());
        QStringList condicao;
        for (const QString &k : t.KeyCompletoSl())
            condicao << k + s(" = ") + chaves.FindParam(k)->AsString();
        auto ds = le(s("SELECT * FROM ") + t.NomeCompleto() + s(" WHERE ") + condicao.join(s(" AND ")), c->DataSet);
        ASSERT_EQ(ds->RecordCount(), 1);
        TZetReg *dono = c->ClasseDono.isEmpty() ? nullptr : objetos[catalogo.porNome(c->ClasseDono)].get();
        auto lido = criaRegistroDoDataSet(*c, dono, *ds);
        ASSERT_TRUE(reg(lido).Completo());
        EXPECT_EQ(reg(lido).Key(), reg(objetos[c.get()]).Key());
        TInterfaceRegistro volta(&test::leiaute());
        for (qsizetype i = 0; i < c->Ids.size(); ++i) {
            reg(lido).ResgataLinha(volta, c->Ids[i]);
            EXPECT_EQ(volta.AsString(), linhas[c.get()][i]) << c->Ids[i].toStdString();
        }
    }
    EXPECT_EQ(vistas, 18);
}

// The access key of a referenced document loses its outer blanks and control characters before it
// is cut to 44.
TEST(RegistroBloco0, AccessKeyTrimmedThenCut)
{
    TInterfaceRegistro linha(&test::leiaute());
    const QString chave = s("5324 0211 2223 3300 0181 5500 1000 0000 0110 0000 0019").remove(QLatin1Char(' '));
    for (const auto &[lida, guardada] : std::vector<std::pair<QString, QString>>{
             {s("  ") + chave + s("99"), chave},
             {chave, chave},
             {s("\t") + chave, chave},
             {s("  "), s("  ")},
             {s("\t "), s("\t ")},
             {s("123"), s("123")}}) {
        preencheLinha(linha, "0465", {{"IND_OPER", "0"}, {"IND_EMIT", "0"}});
        linha.FieldByName(s("CHV_NFE_CTE"))->setAsString(lida);
        auto r = criaRegistroDaLinha(classe(u"TObservacaoDocFiscal"), nullptr, linha);
        EXPECT_EQ(reg(r).Texto(u"ChaveNFE_CTE"), guardada) << lida.toStdString();
    }
}

// An integer field of more than 9 digits is held in 64 bits in every class.
TEST(RegistroBloco0, LongIntegersAreHeldIn64Bits)
{
    TInterfaceRegistro linha(&test::leiaute());
    for (const auto &c : TCatalogoClasses::instancia().classes()) {
        for (const auto &mapa : c->Mapas) {
            linha.setIdRegistro(mapa.id);
            for (const auto &campo : mapa.campos) {
                const TCampoZET *f = linha.FieldByName(campo.nome);
                // A column the database holds that no line carries has no layout field.
                if (!f && campo.soBanco)
                    continue;
                ASSERT_TRUE(f) << c->Nome.toStdString() << " " << campo.nome.toStdString();
                if (f->Tipo == QLatin1String("N") && f->Decimal == 0 && f->Tamanho > 9) {
                    EXPECT_EQ(c->Atributos[size_t(campo.atributo)].tipo, TTipoAtributo::Inteiro64)
                        << c->Nome.toStdString() << " " << campo.nome.toStdString();
                }
            }
        }
    }
}

// The dates of F020, F200, F250 and G020 count only where the identification's line had them;
// an indicator record without dates keeps the identification's.
TEST(RegistroBloco0, IndicatorRecordDatesFollowTheIdentificationLine)
{
    TInterfaceRegistro linha(&test::leiaute());
    preencheLinha(linha, "0000", {{"DT_FIN", "31012014"}, {"CNPJ", "11222333000181"}});
    auto semInicio = criaRegistroDaLinha(classe(u"TIdentificacao"), nullptr, linha);
    preencheLinha(linha, "F020", {{"IND_RIDF", "1"}, {"DT_INI", "05012014"}, {"DT_FIN", "20012014"}});
    ASSERT_TRUE(reg(semInicio).AtualizaLinha(linha));
    EXPECT_TRUE(reg(semInicio).InfoCampos(u"F020")->FieldByName(u"DT_INI")->IsNull());
    EXPECT_FALSE(reg(semInicio).InfoCampos(u"F020")->FieldByName(u"IND_RIDF")->IsNull());
    EXPECT_EQ(reg(semInicio).Data(u"DataInicial"), 0.0);
    EXPECT_EQ(format::toQDate(reg(semInicio).Data(u"DataFinal")), QDate(2014, 1, 20));

    preencheLinha(linha, "0000", {{"DT_INI", "01012014"}, {"DT_FIN", "31012014"}});
    auto comDatas = criaRegistroDaLinha(classe(u"TIdentificacao"), nullptr, linha);
    preencheLinha(linha, "G020", {{"IND_GEF", "0"}});
    ASSERT_TRUE(reg(comDatas).AtualizaLinha(linha));
    EXPECT_FALSE(reg(comDatas).InfoCampos(u"G020")->FieldByName(u"DT_INI")->IsNull());
    EXPECT_EQ(format::toQDate(reg(comDatas).Data(u"DataInicial")), QDate(2014, 1, 1));
    EXPECT_EQ(format::toQDate(reg(comDatas).Data(u"DataFinal")), QDate(2014, 1, 31));
}

} // namespace test_registro_sql
