// Blocks G and 8 written while they are read, through their record classes' statements, over a
// started main data module on one database file of the test layout; every test imports into a
// period of its own.

#include "database/datamodules/tests/inicio_teste.h"
#include "import/controle_transacao.h"
#include "import/importa_bloco_8.h"
#include "import/importa_bloco_g.h"
#include "import/valores_cadastro.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/sql_connection.h"
#include "platform/dataset/sql_data_set.h"
#include "records/base/classe_registro.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/fabrica_registros.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

using namespace tavir;

namespace {

// The started data module of the whole program.
class Banco : public test::Inicio
{
public:
    void TestBody() override {}
    void abre()
    {
        Inicio::SetUp();
        ASSERT_TRUE(inicia());
        // The column of the per-state totals that the database module writes.
        completaEsquema({s("alter table TA02_GIEFSTDASTTOTALUF add TA02_VL_TOT_ST_DEC numeric(18,2)")});
    }
    void encerra() { Inicio::TearDown(); }
    using Inicio::coluna;
    using Inicio::dm;
};

using Valores = std::initializer_list<std::pair<const char *, const char *>>;

class ImportaBlocosG8 : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        banco = new Banco;
        banco->abre();
    }
    static void TearDownTestSuite()
    {
        banco->encerra();
        delete banco;
        banco = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(banco && banco->dm);
        dm = banco->dm.get();
        movimento = ++s_movimento;
        TTabelas &tabelas = dm->Contexto()->Tabelas();
        for (int i = 0; i < tabelas.Count(); ++i)
            tabelas.getItem(i)->IdSeq = 0;
        executa(s("insert into T101_IDENTIFICACAO (T000_MOVIMENTO, T001_SEQUENCIAL) values (:M, 1)"));
        transacao = std::make_unique<TControleTransacao>(dm->sqlCon);
        transacao->startTransaction();
        for (TImportaBlocoGenerico *imp : {static_cast<TImportaBlocoGenerico *>(&g), static_cast<TImportaBlocoGenerico *>(&b8)}) {
            imp->setDataModule(dm);
            imp->setContexto(dm->Contexto());
            imp->setMovimento(movimento);
            imp->setControleTransacao(transacao.get());
        }
        linha = std::make_unique<TInterfaceRegistro>(dm->Contexto());
    }

    void TearDown() override
    {
        if (transacao && transacao->EmTransacao())
            transacao->rollbackTransaction();
    }

    TInterfaceRegistro &preenche(const char *pId, Valores valores)
    {
        const QString id = s(pId);
        if (linha->IdRegistro() == id)
            linha->Clear();
        linha->setIdRegistro(id);
        for (const auto &[nome, valor] : valores) {
            TCampoZET *c = linha->FieldByName(s(nome));
            if (!c)
                throw std::runtime_error(std::string("record ") + pId + " has no field " + nome);
            c->setAsString(s(valor));
        }
        ++numLinha;
        return *linha;
    }
    void G(const char *pId, Valores valores = {})
    {
        TInterfaceRegistro &l = preenche(pId, valores);
        g.setLinhaArquivo(numLinha);
        g.TrataRegBlocoG(l);
    }
    void B8(const char *pId, Valores valores = {})
    {
        TInterfaceRegistro &l = preenche(pId, valores);
        b8.setLinhaArquivo(numLinha);
        b8.TrataRegBloco8(l);
    }

    // Runs a statement on the import connection, :M being the test's period.
    void executa(const QString &sql)
    {
        TSQLDataSet ds;
        ds.setSQLConnection(&dm->sqlCon);
        ds.setCommandText(sql);
        if (TParam *p = ds.Params().FindParam(s("M")))
            p->setAsInteger(movimento);
        ds.ExecSQL();
    }
    // The rows of a query on the import connection (what the import transaction sees), each row
    // its columns joined by "|"; :M is the test's period.
    QStringList le(const QString &sql)
    {
        TSQLDataSet ds;
        ds.setSQLConnection(&dm->sqlCon);
        ds.setCommandText(sql);
        if (TParam *p = ds.Params().FindParam(s("M")))
            p->setAsInteger(movimento);
        ds.Open();
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            QStringList campos;
            for (int i = 0; i < ds.FieldCount(); ++i)
                campos << (ds.Fields(i).IsNull() ? s("nulo") : ds.Fields(i).AsString().trimmed());
            out << campos.join(QLatin1Char('|'));
        }
        return out;
    }
    // The same through an attachment of its own: only what was committed.
    QStringList confirmado(const QString &sql) { return banco->coluna(QString(sql).replace(s(":M"), QString::number(movimento))); }

    static Banco *banco;
    static int s_movimento;
    TDM *dm = nullptr;
    int movimento = 0;
    qint64 numLinha = 0;
    std::unique_ptr<TControleTransacao> transacao;
    TImportaBlocoG g;
    TImportaBloco8 b8;
    std::unique_ptr<TInterfaceRegistro> linha;
};

Banco *ImportaBlocosG8::banco = nullptr;
int ImportaBlocosG8::s_movimento = 100;

} // namespace

// G025 waits for the next G025 (counted once), the change of type writes and commits it, G100 and
// G175 leave no trace, and G990 writes the rest with the IND_GEF of G020 and commits.
TEST_F(ImportaBlocosG8, BlockGWritesEachRecordWhenTheNextArrivesAndCommitsAtEachChangeOfType)
{
    TInterfaceRegistro abertura(dm->Contexto());
    abertura.setIdRegistro(s("0000"));
    std::unique_ptr<TZetReg> identificacao = getClasseZet(nullptr, abertura);
    ASSERT_TRUE(identificacao);
    g.setIdentificacaoPai(static_cast<TRegistroDeclarado *>(identificacao.get()));

    const QString documentos = s("select T502_SER, T502_QTD_DOC from T502_GIEFDOCUMENTO where T000_MOVIMENTO = :M order by T502_SER");
    G("G001");
    G("G020", {{"IND_GEF", "1"}});
    G("G025", {{"IND_OPER", "0"}, {"IND_EMIT", "0"}, {"COD_MOD", "01"}, {"SER", "A"}, {"SUB", "0"}, {"QTD_DOC", "3"}});
    EXPECT_TRUE(le(documentos).isEmpty());
    G("G025", {{"IND_OPER", "0"}, {"IND_EMIT", "0"}, {"COD_MOD", "01"}, {"SER", "B"}, {"SUB", "0"}, {"QTD_DOC", "4"}});
    EXPECT_EQ(le(documentos), QStringList{s("A|3")});
    EXPECT_EQ(transacao->Qtd(), 1);
    EXPECT_TRUE(confirmado(documentos).isEmpty());
    G("G030", {{"COD_MOD", "2D"}, {"ECF_CX", "1"}, {"CRO", "5"}, {"QTD_DOC", "9"}});
    EXPECT_EQ(confirmado(documentos), (QStringList{s("A"), s("B")}));
    EXPECT_EQ(transacao->Qtd(), 0);
    G("G175", {{"IND_MOV", "1"}, {"DT_OPER", "15032024"}});
    G("G990");
    EXPECT_FALSE(transacao->EmTransacao());
    EXPECT_EQ(confirmado(s("select T503_QTD_DOC from T503_GIEFCUPOMREGISTRADO where T000_MOVIMENTO = :M")), QStringList{s("9")});
    EXPECT_EQ(confirmado(s("select count(*) from T506_GIEFSNTIPOMOVIMENTACAO where T000_MOVIMENTO = :M")), QStringList{s("0")});
    EXPECT_EQ(confirmado(s("select T101_IND_GEF from T101_IDENTIFICACAO where T000_MOVIMENTO = :M")), QStringList{s("1")});
    // Every row hangs from the period's identification row.
    EXPECT_EQ(confirmado(s("select distinct T001_SEQUENCIAL from T502_GIEFDOCUMENTO where T000_MOVIMENTO = :M")), QStringList{s("1")});
}

// A G620 with G625 rows of two states: one total row per state with the sum of its G625 values;
// the G621 lines build no statement and re-run none, so the G625 rows stay as read.
TEST_F(ImportaBlocosG8, TwoStatesOfG625GiveTwoTotalRowsWithTheirSums)
{
    G("G001");
    G("G620", {{"IND_OPER", "1"}, {"IND_EMIT", "0"}, {"VL_TOT_ST_DEC", "60,00"}});
    G("G625", {{"IND_TP_ST", "0"}, {"UF", "SP"}, {"VL_TOT_DEC_ST", "10,00"}});
    G("G625", {{"IND_TP_ST", "3"}, {"UF", "SP"}, {"VL_TOT_DEC_ST", "15,50"}});
    G("G625", {{"IND_TP_ST", "0"}, {"UF", "BA"}, {"VL_TOT_DEC_ST", "34,50"}});
    G("G621", {{"IND_OPER", "1"}, {"IND_EMIT", "0"}, {"UF", "SP"}});
    G("G621", {{"IND_OPER", "1"}, {"IND_EMIT", "0"}, {"UF", "BA"}});
    G("G990");
    EXPECT_EQ(confirmado(s("select TA02_UF || ':' || cast(TA02_VL_TOT_ST_DEC * 100 as integer) from TA02_GIEFSTDASTTOTALUF "
                           "where T000_MOVIMENTO = :M order by TA02_UF")),
              (QStringList{s("BA:3450"), s("SP:2550")}));
    EXPECT_EQ(confirmado(s("select T545_UF || T545_IND_TP_ST || ':' || cast(T545_VL_TOT_DEC_ST * 100 as integer) "
                           "from T545_GIEFSTDASTUF where T000_MOVIMENTO = :M order by 1")),
              (QStringList{s("BA0:3450"), s("SP0:1000"), s("SP3:1550")}));
    EXPECT_EQ(confirmado(s("select count(*) from T544_GIEFSTDAST where T000_MOVIMENTO = :M")), QStringList{s("1")});
}

// In adding mode the participant code of G240 goes through the period's code map, also for the
// last G240 of the block; a code the map does not know, or knows as blank, is stored as read.
// Outside adding mode the code is never translated.
TEST_F(ImportaBlocosG8, G240InAddModeStoresTheTranslatedCode)
{
    TValoresCadastro codigos;
    codigos.add(s("P1"), s("P0099"));
    codigos.add(s("P2"), s("  "));
    codigos.add(s("P3"), s("P0042"));
    g.setLstBinariaCodParticipantes(&codigos);
    g.ExecutandoAdicionar = true;
    G("G001");
    for (const char *cod : {"P1", "P2", "P7", "P3"})
        G("G240", {{"COD_PART", cod}, {"VL_ISS_FIL", "1,00"}});
    G("G270", {{"IND_OPER", "0"}, {"COD_PART", "P1"}});
    G("G990");
    const QString sql = s("select T511_COD_PART from T511_GIEFISSOBRIGACAORECFILIAL where T000_MOVIMENTO = :M order by T002_1_INCREMENTO");
    EXPECT_EQ(confirmado(sql), (QStringList{s("P0099"), s("P2"), s("P7"), s("P0042")}));
    EXPECT_EQ(confirmado(s("select T514_COD_PART from T514_GIEFISSVALORRETIDOTOMADOR where T000_MOVIMENTO = :M")),
              QStringList{s("P0099")});

    // Another period, read as a file of its own.
    g.ExecutandoAdicionar = false;
    ++movimento;
    g.setMovimento(movimento);
    executa(s("insert into T101_IDENTIFICACAO (T000_MOVIMENTO, T001_SEQUENCIAL) values (:M, 1)"));
    transacao->startTransaction();
    G("G001");
    G("G240", {{"COD_PART", "P1"}});
    G("G990");
    EXPECT_EQ(confirmado(sql), QStringList{s("P1")});
    ++s_movimento;
}

// A record that cannot be stored is a critique naming its line and record, and the transaction
// is left open for the caller to roll back.
TEST_F(ImportaBlocosG8, BlockGRecordThatCannotBeStoredNamesItsLine)
{
    // A column that refuses a value the layout lets through.
    transacao->rollbackTransaction();
    executa(s("alter table T502_GIEFDOCUMENTO add constraint CK_T502_QTD_TESTE check (T502_QTD_DOC < 1000)"));
    struct Remove
    {
        ImportaBlocosG8 &t;
        ~Remove()
        {
            if (t.transacao->EmTransacao())
                t.transacao->rollbackTransaction();
            t.executa(s("alter table T502_GIEFDOCUMENTO drop constraint CK_T502_QTD_TESTE"));
        }
    } remove{*this};
    transacao->startTransaction();
    G("G001");
    // A child with no parent read before it.
    try {
        G("G625", {{"IND_TP_ST", "0"}, {"UF", "SP"}});
        ADD_FAILURE() << "a G625 without G620 was accepted";
    } catch (const EImportacaoRegistro &e) {
        EXPECT_EQ(e.Linha(), numLinha);
        EXPECT_EQ(e.IdRegistro(), s("G625"));
    }
    G("G620", {{"IND_OPER", "1"}, {"IND_EMIT", "0"}});
    G("G625", {{"IND_TP_ST", "0"}, {"UF", "SP"}});
    const qint64 primeira = numLinha;
    // The same state and kind twice under one G620.
    try {
        G("G625", {{"IND_TP_ST", "0"}, {"UF", "SP"}});
        ADD_FAILURE() << "a repeated G625 was accepted";
    } catch (const EImportacaoRegistro &e) {
        EXPECT_EQ(e.Linha(), primeira + 1);
        EXPECT_EQ(e.IdRegistro(), s("G625"));
        EXPECT_TRUE(e.message().startsWith(s("Linha %1, registro G625: ").arg(primeira + 1))) << e.message().toStdString();
    }
    // A value its column cannot hold: the G025 is refused at the flush, named by its own line.
    G("G025", {{"IND_OPER", "0"}, {"IND_EMIT", "0"}, {"COD_MOD", "01"}, {"SER", "A"}, {"SUB", "0"}, {"QTD_DOC", "999999999"}});
    const qint64 linhaG025 = numLinha;
    try {
        G("G990");
        ADD_FAILURE() << "a refused G025 was reported as written";
    } catch (const EImportacaoRegistro &e) {
        EXPECT_EQ(e.Linha(), linhaG025);
        EXPECT_EQ(e.IdRegistro(), s("G025"));
        EXPECT_TRUE(e.Motivo().contains(s("CK_T502_QTD_TESTE"))) << e.Motivo().toStdString();
    }
    EXPECT_TRUE(transacao->EmTransacao());
    transacao->rollbackTransaction();
    EXPECT_EQ(confirmado(s("select count(*) from T502_GIEFDOCUMENTO where T000_MOVIMENTO = :M")), QStringList{s("0")});
}

// The writer of record trees meets an object its class cannot write (a line of another record
// gives an incomplete one): the write stops there with the critique of that object's line, at
// the top of a list and among the children of a row, and nothing after it is written. A list
// of a class written by no statement of its own (the per-state totals, rebuilt from the state
// rows) is passed over without error.
TEST_F(ImportaBlocosG8, TheWriterRefusesAnObjectItCannotWriteAndPassesOverClassesWithoutStatements)
{
    const auto objeto = [&](const char *pClasse, TZetReg *pDono, const char *pId, Valores valores) {
        const TClasseRegistro *c = TCatalogoClasses::instancia().porNome(s(pClasse));
        if (!c)
            throw std::runtime_error(std::string("no class ") + pClasse);
        std::unique_ptr<TZetReg> o = criaRegistroDaLinha(*c, pDono, preenche(pId, valores));
        o->setNumLinha(int(numLinha));
        return o;
    };
    const Valores docA{{"IND_OPER", "0"}, {"IND_EMIT", "0"}, {"COD_MOD", "01"},
                       {"SER", "A"},      {"SUB", "0"},      {"QTD_DOC", "3"}};
    const Valores docC{{"IND_OPER", "0"}, {"IND_EMIT", "0"}, {"COD_MOD", "01"},
                       {"SER", "C"},      {"SUB", "0"},      {"QTD_DOC", "5"}};
    TGravacaoRegistros &gravacao = g.Gravacao();
    gravacao.setConexao(&dm->sqlCon);

    struct Caso
    {
        const char *nome;
        std::function<qint64(std::vector<std::unique_ptr<TZetReg>> &)> monta;
        std::vector<TRamoGravacao> ramos;
        const char *id;
        QStringList documentos;
        // The G620 rows written before the refused child.
        const char *cabecalhos;
    };
    const std::vector<Caso> casos{
        {"the second object of a list",
         [&](std::vector<std::unique_ptr<TZetReg>> &lista) {
             lista.push_back(objeto("TGIEFDocumento", nullptr, "G025", docA));
             lista.push_back(objeto("TGIEFDocumento", nullptr, "G030", {{"COD_MOD", "2D"}}));
             const qint64 incompleto = numLinha;
             lista.push_back(objeto("TGIEFDocumento", nullptr, "G025", docC));
             return incompleto;
         },
         {},
         "G025",
         {s("A")},
         "0"},
        {"a child of a row",
         [&](std::vector<std::unique_ptr<TZetReg>> &lista) {
             lista.push_back(objeto("TGIEFSTDAST", nullptr, "G620", {{"IND_OPER", "1"}, {"IND_EMIT", "0"}}));
             auto &pai = static_cast<TRegistroDeclarado &>(*lista.back());
             pai.setLista(u"GIEFSTDASTUF", std::make_unique<TColecaoZetReg>());
             std::unique_ptr<TZetReg> incompleto = objeto("TGIEFSTDASTUF", &pai, "G621", {{"UF", "BA"}});
             const qint64 linha = numLinha;
             std::unique_ptr<TZetReg> completo =
                 objeto("TGIEFSTDASTUF", &pai, "G625", {{"IND_TP_ST", "0"}, {"UF", "SP"}});
             pai.Lista(u"GIEFSTDASTUF")->Add(incompleto);
             pai.Lista(u"GIEFSTDASTUF")->Add(completo);
             return linha;
         },
         {{u"GIEFSTDASTUF"}},
         "G625",
         {},
         "1"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        std::vector<std::unique_ptr<TZetReg>> lista;
        const qint64 linha = c.monta(lista);
        try {
            gravacao.GravaLista(*dm->Contexto(), lista, c.ramos, movimento);
            ADD_FAILURE() << "the list was written without the object";
        } catch (const EImportacaoRegistro &e) {
            EXPECT_EQ(e.Linha(), linha);
            EXPECT_EQ(e.IdRegistro(), s(c.id));
            EXPECT_TRUE(e.Motivo().contains(s("incompleto"))) << e.Motivo().toStdString();
        }
        EXPECT_EQ(le(s("select T502_SER from T502_GIEFDOCUMENTO where T000_MOVIMENTO = :M order by 1")), c.documentos);
        EXPECT_EQ(le(s("select count(*) from T544_GIEFSTDAST where T000_MOVIMENTO = :M")),
                  QStringList{s(c.cabecalhos)});
        EXPECT_EQ(le(s("select count(*) from T545_GIEFSTDASTUF where T000_MOVIMENTO = :M")), QStringList{s("0")});
        transacao->rollbackTransaction();
        transacao->startTransaction();
    }

    // The per-state totals: complete objects of a class without statements, passed over whole.
    std::vector<std::unique_ptr<TZetReg>> totais;
    for (const char *uf : {"SP", "BA"})
        totais.push_back(
            objeto("TGIEFSTDASTTotalUF", nullptr, "G621", {{"IND_OPER", "1"}, {"IND_EMIT", "0"}, {"UF", uf}}));
    ASSERT_TRUE(static_cast<TRegistroDeclarado &>(*totais.front()).Completo());
    EXPECT_FALSE(gravacao.GravaLista(*dm->Contexto(), totais, {}, movimento));
    EXPECT_EQ(le(s("select count(*) from TA02_GIEFSTDASTTOTALUF where T000_MOVIMENTO = :M")), QStringList{s("0")});
}

// The QCC quadro of the period with its credit, the credit's period and use rows, and the debit
// compensations under each use: every row carries the keys of its own parent, four levels down.
// A second QCC in the same period is refused with its line, as the period holds one.
TEST_F(ImportaBlocosG8, FourLevelQCCKeys)
{
    B8("8001");
    // A QVA detail before any QVA is not stored; the QVA and its details are written when the QAB
    // arrives, the QAB when the QCC does.
    B8("8030", {{"IND_TOT", "9"}, {"COD_MUN", "1"}});
    B8("8020", {{"IND_QVA", "1"}});
    B8("8030", {{"IND_TOT", "0"}, {"IND_OPER", "0"}, {"IND_DET", "0"}, {"COD_MUN", "2927408"}});
    B8("8040", {{"IND_CFOP", "0"}, {"CFOP", "5102"}});
    EXPECT_EQ(le(s("select count(*) from T801_QVA where T000_MOVIMENTO = :M")), QStringList{s("0")});
    B8("8100", {{"IND_QAB", "1"}});
    B8("8110", {{"IND_ORIG", "1"}});
    EXPECT_EQ(le(s("select q.T801_IND_QVA, d.T803_COD_MUN from T801_QVA q join T803_QVADETALHAMENTOMUNICIPIO d "
                   "on d.T000_MOVIMENTO = q.T000_MOVIMENTO and d.T001_SEQUENCIAL = q.T001_SEQUENCIAL "
                   "and d.T002_1_INCREMENTO = q.T002_1_INCREMENTO where q.T000_MOVIMENTO = :M")),
              QStringList{s("1|2927408")});
    EXPECT_EQ(le(s("select T802_CFOP from T802_QVAAJUSTEVALORCFOP where T000_MOVIMENTO = :M")), QStringList{s("5102")});
    EXPECT_EQ(le(s("select count(*) from T827_QAB where T000_MOVIMENTO = :M")), QStringList{s("0")});
    B8("8160", {{"IND_QCA", "0"}});
    B8("8165", {{"VL_REM", "1,00"}});
    B8("8170", {{"NUM_PROC", "A1"}});
    B8("8175", {{"IND_UT", "1"}, {"COMENT", "U1"}});
    B8("8180", {{"IND_CD", "1"}, {"COMENT", "C-U1"}});
    B8("8175", {{"IND_UT", "2"}, {"COMENT", "U2"}});
    B8("8180", {{"IND_CD", "1"}, {"COMENT", "C-U2"}});
    B8("8180", {{"IND_CD", "2"}, {"COMENT", "C-U2b"}});
    B8("8990");
    EXPECT_EQ(transacao->Qtd(), 0);
    EXPECT_EQ(le(s("select b.T806_IND_ORIG from T827_QAB q join T806_QABAQUISICAOBEM b on b.T000_MOVIMENTO = q.T000_MOVIMENTO "
                   "and b.T001_SEQUENCIAL = q.T001_SEQUENCIAL and b.T002_1_INCREMENTO = q.T002_1_INCREMENTO "
                   "where q.T000_MOVIMENTO = :M")),
              QStringList{s("1")});
    EXPECT_EQ(le(s("select q.T805_IND_QCA, cast(c.T807_VL_REM as integer) from T805_QCC q join T807_QCCCREDITOACUMULADO c "
                   "on c.T000_MOVIMENTO = q.T000_MOVIMENTO and c.T001_SEQUENCIAL = q.T001_SEQUENCIAL "
                   "where q.T000_MOVIMENTO = :M order by 1")),
              QStringList{s("0|1")});
    EXPECT_EQ(le(s("select q.T805_IND_QCA, p.T808_NUM_PROC from T805_QCC q join T808_QCCCREDITOACUMULADOPER p "
                   "on p.T000_MOVIMENTO = q.T000_MOVIMENTO and p.T001_SEQUENCIAL = q.T001_SEQUENCIAL where q.T000_MOVIMENTO = :M")),
              QStringList{s("0|A1")});
    EXPECT_EQ(le(s("select q.T805_IND_QCA, u.T809_COMENT, d.T810_COMENT from T805_QCC q "
                   "join T809_QCCCREDITOACUMULADOUTILIZ u on u.T000_MOVIMENTO = q.T000_MOVIMENTO and u.T001_SEQUENCIAL = q.T001_SEQUENCIAL "
                   "join T810_QCCCREDITOACUMULADOCOMPDB d on d.T000_MOVIMENTO = u.T000_MOVIMENTO "
                   "and d.T001_SEQUENCIAL = u.T001_SEQUENCIAL and d.T002_2_INCREMENTO = u.T002_2_INCREMENTO "
                   "where q.T000_MOVIMENTO = :M order by 3")),
              (QStringList{s("0|U1|C-U1"), s("0|U2|C-U2"), s("0|U2|C-U2b")}));
    EXPECT_EQ(le(s("select count(*) from T809_QCCCREDITOACUMULADOUTILIZ where T000_MOVIMENTO = :M")), QStringList{s("2")});
    // The compensations of one use have keys of their own.
    EXPECT_EQ(le(s("select count(distinct T002_3_INCREMENTO) from T810_QCCCREDITOACUMULADOCOMPDB where T000_MOVIMENTO = :M")),
              QStringList{s("3")});

    B8("8160", {{"IND_QCA", "1"}});
    const qint64 segunda = numLinha;
    try {
        B8("8990");
        ADD_FAILURE() << "a second QCC of the period was written";
    } catch (const EImportacaoRegistro &e) {
        EXPECT_EQ(e.Linha(), segunda);
        EXPECT_EQ(e.IdRegistro(), s("8160"));
    }
}

// The accumulated credit of a QCC is one row under it: a second 8165 under the same 8160 is
// refused with its line instead of being written over the first one's row.
TEST_F(ImportaBlocosG8, ASecondCreditUnderOneQCCIsRefusedInsteadOfOverwritingTheFirst)
{
    B8("8001");
    B8("8160", {{"IND_QCA", "0"}});
    B8("8165", {{"VL_REM", "1,00"}});
    const qint64 primeira = numLinha;
    B8("8165", {{"VL_REM", "2,00"}});
    const qint64 segunda = numLinha;
    try {
        B8("8990");
        ADD_FAILURE() << "a second credit of one QCC was written";
    } catch (const EImportacaoRegistro &e) {
        EXPECT_EQ(e.Linha(), segunda);
        EXPECT_EQ(e.IdRegistro(), s("8165"));
        EXPECT_TRUE(e.message().contains(s("já tem o registro 8165 da linha %1").arg(primeira))) << e.message().toStdString();
    }
}

// The QAF header is in the database before the next line is handled, and the QAF records that
// follow hang from it; a header read again for the same period updates the stored row and
// the records after it hang from that row. A QAF record with no header written is refused.
TEST_F(ImportaBlocosG8, An8500IsStoredBeforeTheNextLineIsHandled)
{
    B8("8001");
    try {
        B8("8505", {{"IND_BF", "1"}});
        B8("8990");
        ADD_FAILURE() << "an 8505 without header was written";
    } catch (const EImportacaoRegistro &e) {
        EXPECT_EQ(e.IdRegistro(), s("8505"));
        EXPECT_EQ(e.Linha(), numLinha - 1);
    }
    B8("8500", {{"IND_GIAF", "1"}, {"DT_INI", "01032024"}});
    EXPECT_EQ(le(s("select T001_SEQUENCIAL, T811_IND_GIAF from T811_QAF where T000_MOVIMENTO = :M")), QStringList{s("1|1")});
    B8("8505", {{"IND_BF", "2"}});
    B8("8510", {{"DE_BF_AJ", "5"}, {"IND_NAT_AJ", "0"}});
    B8("8990");
    EXPECT_EQ(le(s("select T001_SEQUENCIAL, T831_IND_BF from T831_QAFBENEFICIOFISCAL where T000_MOVIMENTO = :M")), QStringList{s("1|2")});
    EXPECT_EQ(le(s("select count(*) from T828_QAFAJUSTEBENEFICIO a join T831_QAFBENEFICIOFISCAL b on b.T000_MOVIMENTO = a.T000_MOVIMENTO "
                   "and b.T001_SEQUENCIAL = a.T001_SEQUENCIAL and b.T002_1_INCREMENTO = a.T002_1_INCREMENTO where a.T000_MOVIMENTO = :M")),
              QStringList{s("1")});

    // The same period read again: the header draws its keys anew and meets the stored row.
    dm->Contexto()->Tabelas().getTabelaByName(s("QAF"))->IdSeq = 0;
    B8("8001");
    B8("8500", {{"IND_GIAF", "1"}, {"DT_INI", "02032024"}});
    EXPECT_EQ(le(s("select T001_SEQUENCIAL, T811_DT_INI from T811_QAF where T000_MOVIMENTO = :M")), QStringList{s("1|02/03/2024")});
    ASSERT_NE(b8.ParamsPai8500(), nullptr);
    EXPECT_EQ(b8.ParamsPai8500()->FindParam(s("T001_SEQUENCIAL"))->AsInteger(), 1);
    B8("8505", {{"IND_BF", "3"}});
    B8("8990");
    EXPECT_EQ(le(s("select T001_SEQUENCIAL, T831_IND_BF from T831_QAFBENEFICIOFISCAL where T000_MOVIMENTO = :M order by 2")),
              (QStringList{s("1|2"), s("1|3")}));
}

// An apuração read again meets its stored row and keeps its balance row: the 8560 overwrites
// it and keeps its increment, with the 8565 adjustments under it; a second 8560 of the same
// apuração gets a row of its own instead of overwriting the first's.
TEST_F(ImportaBlocosG8, An8560KeepsTheStoredIncrement)
{
    TTabelas &tabelas = dm->Contexto()->Tabelas();
    B8("8001");
    B8("8500", {{"IND_GIAF", "1"}});
    B8("8545", {{"COD_BF_ICMS", "BF1"}, {"IND_AP", "0"}, {"IND_ESP", "0"}});
    B8("8560", {{"VL_01", "1,00"}});
    B8("8565", {{"COD_AJ", "11"}, {"VL_AJ", "1,00"}});
    B8("8990");
    const QString saldos = s("select T002_2_INCREMENTO, cast(T830_VL_01 as integer) from T830_QAFAPURACAOSALDO "
                             "where T000_MOVIMENTO = :M order by 1");
    const QStringList antes = le(saldos);
    ASSERT_EQ(antes.size(), 1);
    const QString incremento = antes.front().section(QLatin1Char('|'), 0, 0);

    // Read again: the header and the apuração draw the keys they drew before; the balance
    // counter has gone on.
    tabelas.getTabelaByName(s("QAF"))->IdSeq = 0;
    tabelas.getTabelaByName(s("QAFAPURACAO"))->IdSeq = 0;
    tabelas.getTabelaByName(s("QAFAPURACAOSALDO"))->IdSeq = 40;
    B8("8001");
    B8("8500", {{"IND_GIAF", "1"}});
    B8("8545", {{"COD_BF_ICMS", "BF1"}, {"IND_AP", "0"}, {"IND_ESP", "0"}});
    B8("8560", {{"VL_01", "7,00"}});
    B8("8565", {{"COD_AJ", "22"}, {"VL_AJ", "2,00"}});
    B8("8560", {{"VL_01", "8,00"}});
    B8("8565", {{"COD_AJ", "33"}, {"VL_AJ", "3,00"}});
    B8("8990");
    const QStringList depois = le(saldos);
    ASSERT_EQ(depois.size(), 2);
    EXPECT_EQ(depois.front(), incremento + s("|7"));
    EXPECT_NE(depois.back().section(QLatin1Char('|'), 0, 0), incremento);
    EXPECT_TRUE(depois.back().endsWith(s("|8"))) << depois.back().toStdString();
    EXPECT_EQ(le(s("select count(*) from T815_QAFAPURACAO where T000_MOVIMENTO = :M")), QStringList{s("1")});
    // Each adjustment under the balance row of its own 8560.
    EXPECT_EQ(le(s("select cast(s.T830_VL_01 as integer), a.T818_COD_AJ from T818_QAFAPURACAOAJUSTE a join T830_QAFAPURACAOSALDO s "
                   "on s.T000_MOVIMENTO = a.T000_MOVIMENTO and s.T001_SEQUENCIAL = a.T001_SEQUENCIAL "
                   "and s.T002_1_INCREMENTO = a.T002_1_INCREMENTO and s.T002_2_INCREMENTO = a.T002_2_INCREMENTO "
                   "where a.T000_MOVIMENTO = :M order by 2")),
              (QStringList{s("7|11"), s("7|22"), s("8|33")}));
}

// The incentive calculation rows read again after their counters fell behind the stored rows (the
// keys drawn name rows already there): the one row of an apuração is its recomputation and is
// rewritten; a rate band goes to the row of its own band, not to the band at the drawn keys; an
// apuração holding two rows of a group cannot say which one the record is, so the record is
// refused and both rows stay as they were.
TEST_F(ImportaBlocosG8, CaldrimRowsMeetingStoredKeysRewriteOnlyTheirOwnRow)
{
    TTabelas &tabelas = dm->Contexto()->Tabelas();
    const auto le819 = [&] {
        return le(s("select a.T815_COD_BF_ICMS, cast(c.T819_G1_01 as integer) from T819_QAFAPURACAOCALDRIMINDCP c join "
                    "T815_QAFAPURACAO a on a.T000_MOVIMENTO = c.T000_MOVIMENTO and a.T001_SEQUENCIAL = c.T001_SEQUENCIAL and "
                    "a.T002_1_INCREMENTO = c.T002_1_INCREMENTO where c.T000_MOVIMENTO = :M order by c.T002_2_INCREMENTO"));
    };
    const QString faixas = s("select T822_IND_FX, cast(T822_G3_10 as integer) from T822_QAFAPURACAOCALDRIMIMPFA "
                             "where T000_MOVIMENTO = :M order by T002_3_INCREMENTO");
    B8("8001");
    B8("8500", {{"IND_GIAF", "1"}});
    B8("8545", {{"COD_BF_ICMS", "BF1"}, {"IND_AP", "0"}, {"IND_ESP", "0"}});
    B8("8570", {{"G1_01", "1,00"}});
    B8("8580", {{"G3_01", "1,00"}});
    B8("8585", {{"IND_FX", "1"}, {"G3_10", "1,00"}});
    B8("8585", {{"IND_FX", "2"}, {"G3_10", "2,00"}});
    B8("8545", {{"COD_BF_ICMS", "BF2"}, {"IND_AP", "0"}, {"IND_ESP", "0"}});
    B8("8570", {{"G1_01", "5,00"}});
    B8("8570", {{"G1_01", "6,00"}});
    B8("8990");
    ASSERT_EQ(le819(), (QStringList{s("BF1|1"), s("BF2|5"), s("BF2|6")}));
    ASSERT_EQ(le(faixas), (QStringList{s("1|1"), s("2|2")}));

    for (const char *t : {"QAF", "QAFAPURACAO", "QAFAPURACAOCALDRIMINDCP", "QAFAPURACAOCALDRIMIMPDECP", "QAFAPURACAOCALDRIMIMPFA"})
        tabelas.getTabelaByName(s(t))->IdSeq = 0;
    B8("8001");
    B8("8500", {{"IND_GIAF", "1"}});
    B8("8545", {{"COD_BF_ICMS", "BF1"}, {"IND_AP", "0"}, {"IND_ESP", "0"}});
    B8("8570", {{"G1_01", "7,00"}});
    B8("8580", {{"G3_01", "2,00"}});
    // Drawn at the keys of band 1.
    B8("8585", {{"IND_FX", "2"}, {"G3_10", "9,00"}});
    B8("8545", {{"COD_BF_ICMS", "BF2"}, {"IND_AP", "0"}, {"IND_ESP", "0"}});
    EXPECT_EQ(le819(), (QStringList{s("BF1|7"), s("BF2|5"), s("BF2|6")}));
    EXPECT_EQ(le(faixas), (QStringList{s("1|1"), s("2|9")}));
    // Drawn at the keys of BF2's first row.
    B8("8570", {{"G1_01", "8,00"}});
    try {
        B8("8990");
        ADD_FAILURE() << "a row of BF2 was rewritten by position";
    } catch (const std::exception &e) {
        const QString msg = QString::fromUtf8(e.what());
        EXPECT_TRUE(msg.contains(s("T819_QAFAPURACAOCALDRIMINDCP"))) << e.what();
        EXPECT_TRUE(msg.contains(s("o registro não foi gravado"))) << e.what();
    }
    EXPECT_EQ(le819(), (QStringList{s("BF1|7"), s("BF2|5"), s("BF2|6")}));
    EXPECT_EQ(le(s("select count(*) from T821_QAFAPURACAOCALDRIMIMPDECP where T000_MOVIMENTO = :M")), QStringList{s("1")});
}

// During the automatic calculations an 8530 is not inserted but found among the stored entries,
// also when it differs from the stored one only in the letter case of a text key, and its items
// go under the stored entry; one that is not stored is a critique with its line. Outside the
// automatic calculations the same entry is inserted like any other record.
TEST_F(ImportaBlocosG8, An8530IsMatchedRegardlessOfCaseDuringAutomaticCalculations)
{
    const Valores lancamento{{"IND_OPER", "0"}, {"IND_EMIT", "1"}, {"COD_PART", "forn-a"}, {"COD_MOD", "01"},
                             {"SER", "1"},      {"NUM_DOC", "77"},  {"DT_DOC", "05032024"}, {"VL_CONT", "10,00"}};
    B8("8001");
    B8("8500", {{"IND_GIAF", "1"}});
    B8("8530", lancamento);
    B8("8535", {{"NUM_ITEM", "1"}, {"COD_ITEM", "X"}});
    B8("8990");
    const QString entradas = s("select T002_1_INCREMENTO, T812_COD_PART from T812_QAFLANC where T000_MOVIMENTO = :M order by 1");
    const QStringList gravados = le(entradas);
    ASSERT_EQ(gravados.size(), 1);
    const QString incremento = gravados.front().section(QLatin1Char('|'), 0, 0);

    // The engine regenerates the quadro.
    TImportaBloco8 motor;
    motor.setDataModule(dm);
    motor.setContexto(dm->Contexto());
    motor.setMovimento(movimento);
    motor.ExecutandoCalculosAutomaticos = true;
    dm->Contexto()->Tabelas().getTabelaByName(s("QAF"))->IdSeq = 0;
    const auto M = [&](const char *id, Valores v) {
        TInterfaceRegistro &l = preenche(id, v);
        motor.setLinhaArquivo(numLinha);
        motor.TrataRegBloco8(l);
    };
    TRegistroZET *registroQAF = dm->Contexto()->Tabelas().getTabelaByName(s("QAF"))->getRegistro(0);
    ASSERT_NE(registroQAF, nullptr);
    const QChar ocorrencia = registroQAF->Ocorrencia();
    M("8001", {});
    M("8500", {{"IND_GIAF", "1"}});
    // The regenerated header met the stored one and took its keys; the layout is as it was.
    EXPECT_EQ(registroQAF->Ocorrencia(), ocorrencia);
    EXPECT_EQ(le(s("select count(*) from T811_QAF where T000_MOVIMENTO = :M")), QStringList{s("1")});
    M("8530", {{"IND_OPER", "0"}, {"IND_EMIT", "1"}, {"COD_PART", "FORN-A"}, {"COD_MOD", "01"}, {"SER", "1"}, {"NUM_DOC", "77"},
               {"DT_DOC", "05032024"}});
    M("8535", {{"NUM_ITEM", "2"}, {"COD_ITEM", "Y"}});
    motor.PersisteUltRegistros();
    EXPECT_EQ(le(entradas), gravados);
    EXPECT_EQ(le(s("select T002_1_INCREMENTO, T814_COD_ITEM from T814_QAFLANCITEM where T000_MOVIMENTO = :M order by 2")),
              (QStringList{incremento + s("|X"), incremento + s("|Y")}));

    // An entry the period does not hold.
    M("8530", {{"IND_OPER", "1"}, {"IND_EMIT", "1"}, {"COD_PART", "OUTRO"}, {"COD_MOD", "01"}, {"SER", "1"}, {"NUM_DOC", "78"},
               {"DT_DOC", "05032024"}});
    const qint64 linha8530 = numLinha;
    M("8535", {{"NUM_ITEM", "1"}});
    try {
        motor.PersisteUltRegistros();
        ADD_FAILURE() << "an entry that is not stored was taken";
    } catch (const EImportacaoRegistro &e) {
        EXPECT_EQ(e.Linha(), linha8530);
        EXPECT_EQ(e.IdRegistro(), s("8530"));
    }
    EXPECT_EQ(le(s("select count(*) from T814_QAFLANCITEM where T000_MOVIMENTO = :M")), QStringList{s("2")});

    // Outside the automatic calculations the upper-case entry is another row.
    B8("8530", {{"IND_OPER", "0"}, {"IND_EMIT", "1"}, {"COD_PART", "FORN-A"}, {"COD_MOD", "01"}, {"SER", "1"}, {"NUM_DOC", "77"},
                {"DT_DOC", "05032024"}});
    B8("8990");
    EXPECT_EQ(le(entradas).size(), 2);
}

// Block G given no transaction control refuses its records. Block 8, which makes no transaction
// call of its own, writes a quadro found with no transaction open (the block before committed)
// into the import's transaction, begun again by its control; with no control it refuses. Nothing
// is committed a statement at a time.
TEST_F(ImportaBlocosG8, NothingIsWrittenOutsideTheImportTransaction)
{
    g.setControleTransacao(nullptr);
    try {
        G("G001");
        G("G025",
          {{"IND_OPER", "0"}, {"IND_EMIT", "0"}, {"COD_MOD", "01"}, {"SER", "A"}, {"SUB", "0"}, {"QTD_DOC", "3"}});
        G("G990");
        ADD_FAILURE() << "block G imported without transaction control";
    } catch (const EImportacao &e) {
        EXPECT_EQ(e.message(), s("A importação do bloco G não tem controle de transação."));
    }

    EXPECT_EQ(confirmado(s("select count(*) from T502_GIEFDOCUMENTO where T000_MOVIMENTO = :M")), QStringList{s("0")});

    const QString quadros = s("select count(*) from T801_QVA where T000_MOVIMENTO = :M");
    transacao->commitTransaction();
    B8("8020", {{"IND_QVA", "1"}});
    B8("8990");
    EXPECT_TRUE(transacao->EmTransacao());
    EXPECT_EQ(le(quadros), QStringList{s("1")});
    EXPECT_EQ(confirmado(quadros), QStringList{s("0")});
    transacao->rollbackTransaction();
    EXPECT_EQ(confirmado(quadros), QStringList{s("0")});

    b8.setControleTransacao(nullptr);
    B8("8020", {{"IND_QVA", "2"}});
    EXPECT_THROW(B8("8990"), EImportacao);
    EXPECT_FALSE(transacao->EmTransacao());
    EXPECT_EQ(confirmado(quadros), QStringList{s("0")});
}
