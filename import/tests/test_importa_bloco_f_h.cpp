// Blocks F and H imported record by record into a database of the test layout under a started
// main data module: the trees of block F written when the next top record or F990 arrives, its
// indicators written into the period's own identification row, block H's rows through the
// tables' statements across the periodic commit, and the records that cannot be stored.

#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/datamodules/tests/inicio_teste.h"
#include "import/controle_transacao.h"
#include "import/importa_bloco_f.h"
#include "import/importa_bloco_h.h"
#include "layout/campo_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/sql_connection.h"
#include "records/base/fabrica_registros.h"
#include "records/base/zet_reg.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace tavir;

namespace {

// The installation, the database built by the program from the test layout and a main data
// module started over them, shared by every test of the binary; each test works in periods of
// its own.
class Ambiente : public test::Inicio
{
public:
    void TestBody() override {}
    void prepara()
    {
        SetUp();
        ASSERT_TRUE(inicia());
    }
    void encerra() { TearDown(); }
    TDM &modulo() { return *dm; }
    using Inicio::anexa;
};

Ambiente *ambiente = nullptr;

class Importa : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ambiente = test::AmbienteCompartilhado<Ambiente>::obtem();
    }

    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        ASSERT_NE(dm().Contexto(), nullptr);
        linha = std::make_unique<TInterfaceRegistro>(dm().Contexto());
        transacao = std::make_unique<TControleTransacao>(dm().sqlCon);
    }

    void TearDown() override
    {
        linha.reset();
        if (transacao && transacao->EmTransacao())
            transacao->rollbackTransaction();
        transacao.reset();
    }

    static TDM &dm() { return ambiente->modulo(); }

    // Sets an importer up as the import context does.
    void liga(TImportaBlocoGenerico &importador, int movimento)
    {
        importador.setDataModule(&dm());
        importador.setContexto(dm().Contexto());
        importador.setMovimento(movimento);
        importador.setControleTransacao(transacao.get());
    }

    //! Selects the record in the line (values emptied) and gives the named fields their texts.
    TInterfaceRegistro &preenche(const char *id, std::initializer_list<std::pair<const char *, const char *>> valores)
    {
        if (linha->IdRegistro() == s(id))
            linha->Clear();
        linha->setIdRegistro(s(id));
        for (const auto &[nome, valor] : valores) {
            TCampoZET *c = linha->FieldByName(s(nome));
            if (!c)
                throw std::runtime_error(std::string("record ") + id + " has no field " + nome);
            c->setAsString(s(valor));
        }
        return *linha;
    }

    // One record handed to the importer at a line of the file.
    void f(TImportaBlocoF &imp, qint64 n, const char *id, std::initializer_list<std::pair<const char *, const char *>> valores = {})
    {
        imp.setLinhaArquivo(n);
        imp.TrataRegBlocoF(preenche(id, valores));
    }
    void h(TImportaBlocoH &imp, qint64 n, const char *id, std::initializer_list<std::pair<const char *, const char *>> valores = {})
    {
        imp.setLinhaArquivo(n);
        imp.TrataRegBlocoH(preenche(id, valores));
    }

    // The period's identification row, as block 0 leaves it, and block 0's identification object.
    std::unique_ptr<TZetReg> identificacao(int movimento)
    {
        executa(QStringLiteral("insert into T101_IDENTIFICACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T101_CNPJ) values (%1, 1, "
                               "'11222333000181')")
                    .arg(movimento));
        return TFabricaRegistros::instancia().cria(
            nullptr, preenche("0000", {{"DT_INI", "01012014"}, {"DT_FIN", "31012014"}, {"CNPJ", "11222333000181"}}));
    }

    // Runs a statement outside the import's transaction.
    void executa(const QString &sql)
    {
        FbAttachment a;
        ambiente->anexa(a);
        a.executeImmediate(sql);
    }

    // The first column of a query, on the import's connection (within its transaction).
    QStringList coluna(const QString &sql)
    {
        FbAttachment &a = dm().sqlCon.attachment();
        QStringList out;
        const auto le = [&](FbTransaction &tr) {
            FbStatement stmt(tr, sql);
            FbResultSet rs = stmt.openCursor(tr);
            while (rs.next())
                out.append(rs.isNull(0) ? s("nulo") : rs.asText(0).trimmed());
        };
        if (FbTransaction *tr = a.currentTransaction())
            le(*tr);
        else
            a.withTransaction(le);
        return out;
    }

    // The same from another attachment: only what was committed.
    QStringList gravado(const QString &sql)
    {
        FbAttachment a;
        ambiente->anexa(a);
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        FbStatement stmt(tr, sql);
        FbResultSet rs = stmt.openCursor(tr);
        QStringList out;
        while (rs.next())
            out.append(rs.isNull(0) ? s("nulo") : rs.asText(0).trimmed());
        return out;
    }

    std::unique_ptr<TInterfaceRegistro> linha;
    std::unique_ptr<TControleTransacao> transacao;
};

using BlocoF = Importa;
using BlocoH = Importa;

QStringList lista(std::initializer_list<const char *> itens)
{
    QStringList out;
    for (const char *i : itens)
        out.append(s(i));
    return out;
}

} // namespace

// F990 writes the indicators merged in this file's block into the importing period's own row;
// an importer that meets a second file whose block has no indicator records keeps the first
// file's object no longer and leaves the second period's row as block 0 wrote it.
TEST_F(BlocoF, IndicatorsGoToThePeriodsOwnRowAndNotIntoTheNextFile)
{
    auto primeira = identificacao(11);
    auto segunda = identificacao(12);
    TImportaBlocoF imp;
    liga(imp, 11);
    imp.setIdentificacaoPai(primeira.get());
    f(imp, 40, "F001", {{"IND_DAD", "0"}});
    f(imp, 41, "F020", {{"IND_RIDF", "1"}, {"CRED", "CRED-77"}, {"UF_GR", "GO"}});
    f(imp, 42, "F200", {{"IND_LMC", "1"}});
    EXPECT_EQ(imp.Identificacao(), primeira.get());
    f(imp, 43, "F990", {{"QTD_LIN_F", "4"}});
    const QString sql = s("select T000_MOVIMENTO || '|' || coalesce(T101_IND_RIDF, -1) || '|' || coalesce(T101_CRED, '-') || '|' "
                          "|| coalesce(T101_UF_GR, '-') || '|' || coalesce(T101_IND_LMC, -1) || '|' || coalesce(T101_IND_RV, -1) "
                          "|| '|' || T101_CNPJ from T101_IDENTIFICACAO where T000_MOVIMENTO in (11, 12) order by 1");
    // Committed at F990; IND_RV, of no record here, keeps its value.
    EXPECT_EQ(gravado(sql), lista({"11|1|CRED-77|GO|1|-1|11222333000181", "12|-1|-|-|-1|-1|11222333000181"}));

    // The next file, another period: its block F has no indicator record.
    imp.setMovimento(12);
    imp.setIdentificacaoPai(segunda.get());
    f(imp, 40, "F001", {{"IND_DAD", "1"}});
    EXPECT_EQ(imp.Identificacao(), nullptr);
    f(imp, 41, "F990", {{"QTD_LIN_F", "2"}});
    EXPECT_EQ(gravado(sql), lista({"11|1|CRED-77|GO|1|-1|11222333000181", "12|-1|-|-|-1|-1|11222333000181"}));
    EXPECT_FALSE(transacao->EmTransacao());

    // An indicator record with no identification lent is a critique of its line.
    TImportaBlocoF sem;
    liga(sem, 13);
    f(sem, 5, "F001", {{"IND_DAD", "0"}});
    try {
        f(sem, 6, "F250", {{"IND_RV", "1"}});
        FAIL() << "F250 without identification accepted";
    } catch (const EImportacaoRegistro &e) {
        EXPECT_EQ(e.Linha(), 6);
        EXPECT_EQ(e.IdRegistro(), s("F250"));
    }
}

// The fuel tree goes top-down into the tables as the current schema holds them: the pump's CNPJ
// as the participant text, the receipt's issuer, state, inscription and date under their new
// columns, the required columns no line carries as 0, a reading read before the receipts of its
// tank written under it too. Each kind's pending trees are committed when the next kind begins.
TEST_F(BlocoF, FuelTreeWrittenTopDownIntoTheCurrentColumns)
{
    auto id = identificacao(21);
    TImportaBlocoF imp;
    liga(imp, 21);
    imp.setIdentificacaoPai(id.get());
    f(imp, 1, "F001", {{"IND_DAD", "0"}});
    f(imp, 2, "F025", {{"UF_SF", "GO"}, {"COD_MUN", "5208707"}, {"NUM_AUT", "AUT-1"}, {"COD_PART", "P1"}});
    f(imp, 3, "F030", {{"IND_DOC", "0"}, {"COD_MOD", "01"}, {"SER", "A"}, {"SUB", "1"}, {"QTD_AUT", "500"}});
    f(imp, 4, "F035", {{"COD_MOD", "01"}, {"SER", "A"}, {"SUB", "1"}, {"NUM_DOC", "15"}, {"NUM_DOC_INI", "1"}, {"NUM_DOC_FIN", "50"}});
    f(imp, 5, "F205", {{"BOMBA", "B1"}, {"EQP_FAB", "SN-1"}, {"EQP_CNPJ", "11222333000181"}, {"IND_BOMB", "1"}});
    // The authorisation was committed before the pump was collected.
    EXPECT_EQ(gravado(s("select T404_NUM_DOC from T404_DOCUMENTOLIBERADO where T000_MOVIMENTO = 21")), lista({"15"}));
    EXPECT_EQ(imp.PendentesF025(), 0);
    EXPECT_EQ(imp.PendentesF205(), 1);
    f(imp, 6, "F210", {{"COD_ITEM", "GASOLINA"}, {"COD_INF_OBS", "OBS1"}});
    f(imp, 7, "F215", {{"IND_TOT", "0"}, {"DT_MOV", "03012014"}, {"ESTQ_INI", "100,00"}, {"VL_UNIT", "2,899"}});
    f(imp, 8, "F220", {{"TANQUE", "T1"}, {"VOL_INI", "100,000"}, {"VOL_FECH", "90,500"}});
    f(imp, 9, "F230", {{"BOMBA", "B1"}, {"BICO", "1"}, {"ENC_INI", "1000"}, {"ENC_FIN", "1200"}});
    f(imp, 10, "F225", {{"IND_OPER", "0"}, {"CNPJ", "98765432000198"}, {"UF", "GO"}, {"IE", "101010100"}, {"DT_DOC", "04012014"},
                        {"VOL", "5,000"}});
    f(imp, 11, "F225", {{"IND_OPER", "0"}, {"CNPJ", "98765432000198"}, {"DT_DOC", "05012014"}, {"VOL", "6,000"}});
    f(imp, 12, "F220", {{"TANQUE", "T2"}});
    f(imp, 13, "F255", {{"ID_VEIC", "ABC1234"}, {"MARCA", "Marca"}, {"ANO", "2013"}});
    EXPECT_EQ(gravado(s("select T405_COD_PART || '|' || T405_EQP_FAB from T405_CADASTROBOMBA where T000_MOVIMENTO = 21")),
              lista({"11222333000181|SN-1"}));
    f(imp, 14, "F990", {{"QTD_LIN_F", "14"}});

    EXPECT_EQ(gravado(s("select T406_COD_ITEM || '|' || T406_VAZIO1 from T406_COMBUSTIVEL where T000_MOVIMENTO = 21")),
              lista({"GASOLINA|OBS1"}));
    EXPECT_EQ(gravado(s("select T410_DT_MOV || '|' || T410_VL_UNIT || '|' || T410_VOL_DISP_TOT || '|' || T410_VL_ACUM_MES "
                        "from T410_COMBUSTIVELMOVIMENTACAO where T000_MOVIMENTO = 21")),
              lista({"2014-01-03|2.899|0.000|0.00"}));
    // The second tank named no closing volume: the required column holds 0.
    EXPECT_EQ(gravado(s("select T407_TANQUE || '|' || T407_VOL_FECH || '|' || T407_VOL_DISP_TANQUE || '|' || T407_ESTQ_FIN_TANQUE "
                        "from T407_TANQUEMOVIMENTACAO where T000_MOVIMENTO = 21 order by T407_TANQUE")),
              lista({"T1|90.500|0.000|0.000", "T2|0.000|0.000|0.000"}));
    EXPECT_EQ(gravado(s("select T411_COD_PART || '|' || coalesce(T411_VAZIO1, '-') || '|' || coalesce(T411_VAZIO2, '-') || '|' "
                        "|| T411_DT_EMIS from T411_TANQUEENTRADA where T000_MOVIMENTO = 21 order by T411_DT_EMIS")),
              lista({"98765432000198|GO|101010100|2014-01-04", "98765432000198|-|-|2014-01-05"}));
    EXPECT_EQ(gravado(s("select T408_BOMBA || '|' || T408_VOL_BICO from T408_ENCERRANTE where T000_MOVIMENTO = 21")),
              lista({"B1|0.000"}));
    EXPECT_EQ(gravado(s("select T409_ID_VEIC from T409_VEICULOMOVIMENTACAO where T000_MOVIMENTO = 21")), lista({"ABC1234"}));

    // Every child row names its parent's row: receipts and readings their tank's.
    TTabela &tanque = *dm().Contexto()->Tabelas().getTabelaByName(s("TANQUEMOVIMENTACAO"));
    TTabela &entrada = *dm().Contexto()->Tabelas().getTabelaByName(s("TANQUEENTRADA"));
    const QString chaveTanque = tanque.KeyCompletoSl().join(s(" || '.' || "));
    EXPECT_EQ(entrada.KeyCompletoSl().mid(0, tanque.KeyCompletoSl().size()), tanque.KeyCompletoSl());
    const QString deT1 = gravado(s("select %1 from T407_TANQUEMOVIMENTACAO where T000_MOVIMENTO = 21 and T407_TANQUE = 'T1'")
                                     .arg(chaveTanque))
                             .value(0);
    EXPECT_EQ(gravado(s("select distinct %1 from T411_TANQUEENTRADA where T000_MOVIMENTO = 21").arg(chaveTanque)), QStringList{deT1});
    EXPECT_EQ(gravado(s("select distinct %1 from T408_ENCERRANTE where T000_MOVIMENTO = 21").arg(chaveTanque)), QStringList{deT1});
    EXPECT_FALSE(transacao->EmTransacao());
}

// Two authorisations in a row: the first tree is written when the second arrives, the second at
// F990; the same pump read again in a later import of the period updates its row.
TEST_F(BlocoF, EachTreeWrittenWhenTheNextOfItsKindArrives)
{
    auto id = identificacao(31);
    TImportaBlocoF imp;
    liga(imp, 31);
    imp.setIdentificacaoPai(id.get());
    f(imp, 1, "F001", {{"IND_DAD", "0"}});
    f(imp, 2, "F025", {{"NUM_AUT", "A1"}, {"COD_PART", "P1"}});
    for (const char *sub : {"1", "2", "10"})
        f(imp, 3, "F030", {{"COD_MOD", "01"}, {"SER", "A"}, {"SUB", sub}});
    EXPECT_EQ(coluna(s("select count(*) from T402_SOLICITACAOIMPRESSAO where T000_MOVIMENTO = 31")), lista({"0"}));
    f(imp, 6, "F025", {{"NUM_AUT", "A2"}, {"COD_PART", "P1"}});
    EXPECT_EQ(coluna(s("select T402_NUM_AUT from T402_SOLICITACAOIMPRESSAO where T000_MOVIMENTO = 31")), lista({"A1"}));
    EXPECT_EQ(coluna(s("select T403_SUB from T403_DOCUMENTOSOLICITADO where T000_MOVIMENTO = 31 order by 1")), lista({"1", "2", "10"}));
    EXPECT_EQ(imp.PendentesF025(), 1);
    f(imp, 7, "F205", {{"BOMBA", "B1"}, {"EQP_FAB", "SN-1"}, {"EQP_CNPJ", "11222333000181"}});
    f(imp, 8, "F990", {{"QTD_LIN_F", "8"}});
    EXPECT_EQ(gravado(s("select T402_NUM_AUT from T402_SOLICITACAOIMPRESSAO where T000_MOVIMENTO = 31 order by 1")),
              lista({"A1", "A2"}));

    // The same pump again, with another serial: the stored row takes it.
    f(imp, 1, "F001", {{"IND_DAD", "0"}});
    f(imp, 2, "F205", {{"BOMBA", "B1"}, {"EQP_FAB", "SN-2"}, {"EQP_CNPJ", "11222333000181"}});
    f(imp, 3, "F990", {{"QTD_LIN_F", "3"}});
    EXPECT_EQ(gravado(s("select T405_BOMBA || '|' || T405_EQP_FAB from T405_CADASTROBOMBA where T000_MOVIMENTO = 31")),
              lista({"B1|SN-2"}));
}

// Records that cannot be kept or stored become a critique of their own line: a child without a
// parent in the block, a child whose parent's tree was already written, a repeated key under one
// parent, and a pump whose required serial is missing (written later, named by its own line).
TEST_F(BlocoF, RecordsThatCannotBeKeptOrStoredNameTheirLine)
{
    struct Caso
    {
        const char *nome;
        std::vector<std::pair<const char *, std::vector<std::pair<const char *, const char *>>>> registros;
        qint64 linha;
        const char *id;
    };
    const std::vector<Caso> casos{
        {"F030 sem F025", {{"F030", {{"COD_MOD", "01"}, {"SER", "A"}, {"SUB", "1"}}}}, 2, "F030"},
        {"F035 depois da gravação do F025",
         {{"F025", {{"NUM_AUT", "A9"}, {"COD_PART", "P9"}}},
          {"F030", {{"COD_MOD", "01"}, {"SER", "A"}, {"SUB", "1"}}},
          {"F205", {{"BOMBA", "B7"}, {"EQP_FAB", "X"}}},
          {"F035", {{"COD_MOD", "01"}, {"SER", "A"}, {"SUB", "1"}, {"NUM_DOC", "1"}}}},
         5,
         "F035"},
        {"F030 repetido",
         {{"F025", {{"NUM_AUT", "A8"}, {"COD_PART", "P8"}}},
          {"F030", {{"COD_MOD", "01"}, {"SER", "A"}, {"SUB", "1"}}},
          {"F030", {{"COD_MOD", "01"}, {"SER", "A"}, {"SUB", "1"}}}},
         4,
         "F030"},
        {"F225 sem F220", {{"F210", {{"COD_ITEM", "DIESEL"}}}, {"F215", {{"IND_TOT", "0"}, {"DT_MOV", "03012014"}}}, {"F225", {}}}, 4, "F225"},
        {"F205 sem EQP_FAB",
         {{"F205", {{"BOMBA", "B8"}, {"EQP_CNPJ", "11222333000181"}}}, {"F210", {{"COD_ITEM", "ALCOOL"}}}},
         2,
         "F205"},
    };
    int movimento = 40;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        auto id = identificacao(++movimento);
        TImportaBlocoF imp;
        liga(imp, movimento);
        imp.setIdentificacaoPai(id.get());
        f(imp, 1, "F001", {{"IND_DAD", "0"}});
        qint64 n = 1;
        try {
            for (const auto &[reg, valores] : c.registros) {
                imp.setLinhaArquivo(++n);
                preenche(reg, {});
                for (const auto &[nome, valor] : valores)
                    linha->FieldByName(s(nome))->setAsString(s(valor));
                imp.TrataRegBlocoF(*linha);
            }
            FAIL() << "accepted";
        } catch (const EImportacaoRegistro &e) {
            EXPECT_EQ(e.Linha(), c.linha) << e.message().toStdString();
            EXPECT_EQ(e.IdRegistro(), s(c.id));
            EXPECT_FALSE(e.Motivo().isEmpty());
        }
        transacao->rollbackTransaction();
    }
}

// Block H: 15,010 rows (a header and 15,009 lines) cross the periodic commit and are stored
// exactly as 10 rows are: every line under its header's key, with its own values.
TEST_F(BlocoH, FifteenThousandRowsStoredLikeTen)
{
    const auto importa = [&](int movimento, int linhas) {
        TImportaBlocoH imp;
        liga(imp, movimento);
        h(imp, 1, "H001");
        h(imp, 2, "H020", {{"IND_DT", "0"}, {"DT_INV", "31122013"}, {"VL_ESTQ", "1000,00"}});
        // The transaction begun again in the middle of the block, once.
        int recomecos = 0;
        int anterior = transacao->Qtd();
        for (int i = 0; i < linhas; ++i) {
            const QByteArray item = QStringLiteral("ITEM%1").arg(i, 5, 10, QLatin1Char('0')).toLatin1();
            const QByteArray valor = QByteArray::number(i % 97) + ",50";
            h(imp, 3 + i, "H030",
              {{"IND_POSSE", "0"}, {"COD_PART", "P1"}, {"COD_ITEM", item.constData()}, {"UNID", "UN"},
               {"VL_UNIT", valor.constData()}, {"QTD", "2"}, {"VL_ITEM", "3,00"}});
            recomecos += transacao->Qtd() < anterior ? 1 : 0;
            anterior = transacao->Qtd();
        }
        h(imp, 3 + linhas, "H990", {{"QTD_LIN_H", "4"}});
        EXPECT_FALSE(transacao->EmTransacao());
        return recomecos;
    };
    EXPECT_EQ(importa(51, 9), 0);
    EXPECT_EQ(importa(52, 15009), 1);

    const auto linhas = [&](int movimento) {
        return gravado(s("select d.T552_COD_ITEM || '|' || d.T552_VL_UNIT || '|' || d.T552_QTD || '|' || d.T552_UNID || '|' || "
                         "(i.T001_SEQUENCIAL - d.T001_SEQUENCIAL) from T552_INVENTARIODETALHE d join T551_INVENTARIO i on "
                         "i.T000_MOVIMENTO = d.T000_MOVIMENTO and i.T001_SEQUENCIAL = d.T001_SEQUENCIAL "
                         "where d.T000_MOVIMENTO = %1 order by d.T552_COD_ITEM")
                           .arg(movimento));
    };
    const QStringList dez = linhas(51);
    const QStringList muitas = linhas(52);
    ASSERT_EQ(dez.size(), 9);
    ASSERT_EQ(muitas.size(), 15009);
    EXPECT_EQ(muitas.mid(0, 9), dez);
    EXPECT_TRUE(muitas.last().startsWith(s("ITEM15008|")) && muitas.last().endsWith(s("|UN|0"))) << muitas.last().toStdString();
    EXPECT_EQ(gravado(s("select count(*) from T551_INVENTARIO where T000_MOVIMENTO in (51, 52)")), lista({"2"}));
    EXPECT_EQ(gravado(s("select count(distinct T002_1_INCREMENTO) from T552_INVENTARIODETALHE where T000_MOVIMENTO = 52")),
              lista({"15009"}));
}

// A block with its opening and closing records only stores nothing; a line repeating another's
// key is a critique of its own line, and what was stored before it stays for the caller to
// roll back with the rest.
TEST_F(BlocoH, EmptyBlockStoresNothingAndARepeatedLineNamesItself)
{
    TImportaBlocoH imp;
    liga(imp, 61);
    h(imp, 1, "H001");
    EXPECT_TRUE(transacao->EmTransacao());
    h(imp, 2, "H990", {{"QTD_LIN_H", "2"}});
    EXPECT_FALSE(transacao->EmTransacao());
    EXPECT_EQ(gravado(s("select count(*) from T551_INVENTARIO where T000_MOVIMENTO = 61")), lista({"0"}));

    liga(imp, 62);
    h(imp, 1, "H001");
    h(imp, 2, "H020", {{"IND_DT", "0"}, {"DT_INV", "31122013"}, {"VL_ESTQ", "10,00"}});
    const std::initializer_list<std::pair<const char *, const char *>> item{
        {"IND_POSSE", "0"}, {"COD_PART", "P1"}, {"COD_ITEM", "X1"}, {"UNID", "UN"}, {"QTD", "1"}};
    h(imp, 3, "H030", item);
    try {
        h(imp, 4, "H030", item);
        FAIL() << "repeated line accepted";
    } catch (const EImportacaoRegistro &e) {
        EXPECT_EQ(e.Linha(), 4);
        EXPECT_EQ(e.IdRegistro(), s("H030"));
    }
    EXPECT_EQ(coluna(s("select count(*) from T552_INVENTARIODETALHE where T000_MOVIMENTO = 62")), lista({"1"}));
    transacao->rollbackTransaction();
    EXPECT_EQ(gravado(s("select count(*) from T551_INVENTARIO where T000_MOVIMENTO = 62")), lista({"0"}));
}

// Blocks F and H given no transaction control refuse their records, and no row of theirs is
// committed outside the import's transaction.
TEST_F(BlocoF, WithoutTransactionControlNothingIsStored)
{
    struct Caso
    {
        const char *bloco;
        std::function<void()> importa;
        const char *contagem;
    };
    TImportaBlocoF f;
    TImportaBlocoH hh;
    const std::vector<Caso> casos{
        {"F",
         [&] {
             f.setIdentificacaoPai(nullptr);
             this->f(f, 1, "F001", {{"IND_DAD", "0"}});
             this->f(f, 2, "F205", {{"BOMBA", "B9"}, {"EQP_FAB", "SN-9"}, {"EQP_CNPJ", "11222333000181"}});
             this->f(f, 3, "F990", {{"QTD_LIN_F", "3"}});
         },
         "select count(*) from T405_CADASTROBOMBA where T000_MOVIMENTO = 71"},
        {"H",
         [&] {
             h(hh, 1, "H001");
             h(hh, 2, "H020", {{"IND_DT", "0"}, {"DT_INV", "31122013"}, {"VL_ESTQ", "10,00"}});
             h(hh, 3, "H990", {{"QTD_LIN_H", "3"}});
         },
         "select count(*) from T551_INVENTARIO where T000_MOVIMENTO = 71"},
    };
    for (TImportaBlocoGenerico *imp :
         {static_cast<TImportaBlocoGenerico *>(&f), static_cast<TImportaBlocoGenerico *>(&hh)}) {
        liga(*imp, 71);
        imp->setControleTransacao(nullptr);
    }
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.bloco);
        try {
            c.importa();
            ADD_FAILURE() << "imported without transaction control";
        } catch (const EImportacao &e) {
            EXPECT_EQ(e.message(), s("A importação do bloco %1 não tem controle de transação.").arg(s(c.bloco)));
        }
        EXPECT_EQ(gravado(s(c.contagem)), lista({"0"}));
    }
}
