// Block 0 of documents added to a period that holds registries already, through a started main
// data module over one database file of the test layout with the loaded-document tables: the
// participants matched and translated, observations renumbered, and the Prumo road's
// loaded-document rows and inconsistency report.

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/layout_tables.h"
#include "database/tests/banco_vazio_teste.h"
#include "import/contexto_importacao.h"
#include "import/controle_transacao.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "platform/dataset/sql_connection.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/bibliotecas_teste.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>

namespace tavir::test {
namespace {

using Campos = std::initializer_list<std::pair<const char *, QString>>;

// One database file and one started data module serve the whole suite, and the cases are kept
// apart by period number instead of by database. A case seeds its period through doPeriodo or
// executa, calls comeca, feeds records one by one into the block 0 importer, calls termina, and
// then compares the importer's lookups and the stored rows. The seeding has to come before comeca,
// because the period's lookups are loaded there.
class AdicionaBloco0 : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The installation is built from nothing under the temporary folder: the rules file, the
        // libraries and an empty database have to be in place before DataModuleCreate runs.
        const QString raiz = tempDir();
        s_pastas.instalacao = raiz + s("/instalacao");
        s_pastas.dados = raiz + s("/dados");
        s_pastas.pastaTrava = raiz + s("/trava");
        QDir().mkpath(s_pastas.instalacao + s("/RegrasValidacao"));
        QDir().mkpath(s_pastas.instalacao + s("/Dados"));
        QDir().mkpath(s_pastas.pastaTrava);
        QFile::copy(QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO) + s("/contexto.rgv"),
                    s_pastas.instalacao + s("/RegrasValidacao/contexto.rgv"));
        ASSERT_TRUE(test::instalaBibliotecas(s_pastas.instalacao));
        // This context is local and serves only to derive the tables of the empty database; the
        // cases use the context held by the data module.
        TContextoZET ctx;
        ASSERT_TRUE(ctx.carregarContextoTxt(s_pastas.instalacao + s("/RegrasValidacao")));
        const std::vector<LayoutTable> tabelas = layoutTables(ctx.Tabelas());
        test::criaBancoVazio(s_pastas.instalacao + s("/Dados/Banco_Vazio.fdb"), tabelas);
        s_controle = std::make_unique<TDMControleBaseDados>();
        s_dm = std::make_unique<TDM>(*s_controle, s_pastas);
        // The handlers stand in for a user: messages are dropped and each question is answered
        // yes, so nothing waits for input.
        s_dm->OnMensagem = [](TTipoMensagem, const QString &) {};
        s_dm->OnPergunta = [](const QString &) { return true; };
        ASSERT_TRUE(s_dm->DataModuleCreate());
    }

    static void TearDownTestSuite()
    {
        // The data module was built on a reference to s_controle, so it goes first.
        s_dm.reset();
        s_controle.reset();
    }

    //! A period of its own for the case, open, with its registries written by pRegistros.
    void SetUp() override
    {
        // A failed assertion in SetUpTestSuite leaves only that function and may leave s_dm null;
        // this stops the case before the pointer is used.
        ASSERT_TRUE(s_dm);
        // Committed rows stay in the shared file after a case, so each SetUp takes the next
        // number: the first one works in period 701, the second in 702.
        m = ++s_movimento;
        s_dm->ContextoAplicacao()->DadosMovimento().Movimento = m;
        controle = std::make_unique<TControleTransacao>(s_dm->sqlCon);
        ci = std::make_unique<TContextoImportacao>();
        ci->DataModule = s_dm.get();
        ci->ControleBase = s_dm->ControleBaseDados;
        ci->NumMovimento = m;
        ci->setContexto(s_dm->Contexto());
        ci->setControleTransacao(controle.get());
        // Each block importer holds its own data module, database control and period, so they are
        // given to all of them and not just to the import context.
        ci->ParaCadaImportador([&](TImportaBlocoGenerico &i) {
            i.setDataModule(s_dm.get());
            i.setControleDB(s_dm->ControleBaseDados);
            i.setMovimento(m);
        });
        linha = std::make_unique<TInterfaceRegistro>(s_dm->Contexto());
    }

    void TearDown() override
    {
        // Objects are released in the reverse of the order SetUp made them, so none outlives
        // something it was given a pointer to.
        linha.reset();
        // A case that throws between comeca and termina leaves its transaction open on the shared
        // connection; it is rolled back so that the next StartTransaction finds none.
        if (s_dm->sqlCon.InTransaction())
            s_dm->sqlCon.Rollback();
        ci->ParaCadaImportador([](TImportaBlocoGenerico &i) { i.EncerraChaves(); });
        // The context comes from the data module and serves the next case too, so the import
        // context lets go of it before being destroyed.
        ci->setContexto(nullptr);
        ci.reset();
        controle.reset();
    }

    //! The add begins: one transaction on the connection, the period's lookups loaded.
    void comeca(bool prumo = false)
    {
        s_dm->sqlCon.StartTransaction();
        // The road is chosen before the add is switched on and before the first record, so the
        // whole block runs with one setting.
        b0().setExecutandoAdicionarPrumo(prumo);
        ci->setExecutandoAdicionar(true);
        registro("0000", {{"LFPD", s("LFPD")}, {"DT_INI", s("01032024")}, {"DT_FIN", s("31032024")},
                          {"NOME_EMPR", s("Mercearia Boa Vista Ltda")}, {"CNPJ", s("11222333000181")}, {"UF", s("DF")},
                          {"IE", s("0734567800146")}, {"COD_MUN", s("5300108")}, {"COD_VER", s("100")}, {"COD_FIN", s("0")},
                          {"COD_CTD", s("0")}});
        registro("0001", {{"IND_DAD", s("0")}});
    }

    //! The end of block 0 and of the add.
    void termina()
    {
        registro("0990");
        // The checks read through attachments of their own, which see none of the import's rows
        // until this commit.
        s_dm->sqlCon.Commit();
    }

    TImportaBloco0 &b0() { return ci->Bloco0(); }

    // Hands one record straight to the importer, as if it had been read from a document. The
    // single linha object is reused, so values of the previous record must be cleared before new
    // ones are set; fields not named in valores stay as Clear leaves them.
    void registro(const char *pId, Campos valores = {})
    {
        linha->setIdRegistro(s(pId));
        linha->Clear();
        // The id is set again after Clear, so the fields below are looked up under pId whatever
        // Clear resets.
        linha->setIdRegistro(s(pId));
        for (const auto &[nome, valor] : valores) {
            TCampoZET *c = linha->FieldByName(s(nome));
            // A mistyped field name ends the case with the record and field named, instead of
            // dereferencing null.
            if (!c)
                throw std::runtime_error(std::string("record ") + pId + " has no field " + nome);
            c->setAsString(valor);
        }
        // The count starts at 1 and is not reset by SetUp: in a case that calls SetUp a second
        // time, the line numbers go on from the first pass.
        b0().setLinhaArquivo(++numeroLinha);
        b0().TrataRegBloco0(*linha);
    }

    // All domestic participants get the same state registration, so with the default state it is
    // the CNPJ alone that tells identities apart. A foreign one gets no registration, whatever the
    // letter case of "EX".
    void participante(const QString &codigo, const QString &cnpj, const QString &nome, const QString &uf = s("DF"),
                      const QString &pais = s("1058"))
    {
        registro("0150", {{"COD_PART", codigo}, {"NOME", nome}, {"COD_PAIS", pais}, {"CNPJ", cnpj}, {"UF", uf},
                          {"IE", uf.toUpper() == QLatin1String("EX") ? QString() : s("0734567800146")}});
    }

    //! A participant of the period, written beside the data module.
    void doPeriodo(int seq, const char *codigo, const char *cnpj, const char *nome, const char *uf = "DF", int pais = 1058)
    {
        const bool ex = QLatin1String(uf) == QLatin1String("EX");
        // The placeholders are filled in steps: m takes %1, seq takes %2, the call with five
        // strings takes %3 to %7 at once, and pais takes %8. The CNPJ and the registration bring
        // their own quotes because either may be the bare word null; an empty cnpj is stored as
        // null.
        executa(s("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_CNPJ, T110_IE, T110_UF, "
                  "T110_NOME, T110_COD_PAIS) values (%1, %2, '%3', %4, %5, '%6', '%7', %8)")
                    .arg(m)
                    .arg(seq)
                    .arg(s(codigo), *cnpj ? s("'%1'").arg(s(cnpj)) : s("null"), ex ? s("null") : s("'0734567800146'"), s(uf),
                         s(nome))
                    .arg(pais));
    }

    // Opens the working database of the data module. The suite itself creates only
    // Banco_Vazio.fdb, so this file is there only once DataModuleCreate has run.
    static void anexa(FbAttachment &a)
    {
        FbConnectParams p;
        p.database = s_pastas.dados + s("/TAVIR.fdb");
        p.userName = s("SYSDBA");
        a.attach(p);
    }

    // Reads with a fresh attachment and transaction, so the result shows what was committed and
    // not what the import holds in memory. SQL null becomes the text "nulo" and padding is
    // trimmed; the order is only as firm as the query's order by.
    static QStringList coluna(const QString &sql)
    {
        FbAttachment a;
        anexa(a);
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        FbStatement stmt(tr, sql);
        FbResultSet rs = stmt.openCursor(tr);
        QStringList out;
        while (rs.next())
            out.append(rs.isNull(0) ? s("nulo") : rs.asText(0).trimmed());
        return out;
    }

    // Runs outside the import's connection, so a rollback in TearDown does not undo what is seeded
    // here.
    static void executa(const QString &sql)
    {
        FbAttachment a;
        anexa(a);
        a.executeImmediate(sql);
    }

    //! The first column of a query of the case's period (%1).
    QStringList doMovimento(const char *sql) { return coluna(s(sql).arg(m)); }

    static inline TPastasPrograma s_pastas;
    static inline std::unique_ptr<TDMControleBaseDados> s_controle;
    static inline std::unique_ptr<TDM> s_dm;
    static inline int s_movimento = 700;
    // The period of the current pass, a copy of s_movimento taken in SetUp and used by each query
    // of the case.
    int m = 0;
    std::unique_ptr<TControleTransacao> controle;
    std::unique_ptr<TContextoImportacao> ci;
    std::unique_ptr<TInterfaceRegistro> linha;
    qint64 numeroLinha = 0;
};

// Each kind of incoming participant: its own code, another code of a known identity, a new one
// whose code the period uses (the drawn codes the period has are passed over), a new one with a
// free code, and a foreign one matched by name and country in any letter case of "EX".
TEST_F(AdicionaBloco0, ParticipantesTraduzidosParaOsCodigosDoPeriodo)
{
    // Seeded rows take sequence numbers from 901 up, which lets the queries below separate them
    // from the rows the import adds.
    doPeriodo(901, "A1", "22333444000100", "Antigo A");
    doPeriodo(902, "1", "33444555000100", "Antigo Um");
    doPeriodo(903, "2", "44555666000100", "Antigo Dois");
    doPeriodo(904, "E9", "", "Acme Inc", "EX", 249);
    comeca();
    participante(s("A1"), s("22333444000100"), s("A do arquivo"));
    // Q7 carries the identity the period knows as code 1, so it is to be translated to 1 and no Q7
    // row may appear.
    participante(s("Q7"), s("33444555000100"), s("Um do arquivo"));
    participante(s("2"), s("55666777000100"), s("Novo com código usado"));
    participante(s("N5"), s("66777888000100"), s("Novo livre"));
    // The related-participant record belongs to the participant just before it, N5; the join
    // further down checks that it was stored under that row.
    registro("0180", {{"COD_REL", s("1")}, {"DT_INI_REL", s("01032024")}, {"DT_FIN_REL", s("31032024")}});
    participante(s("X1"), QString(), s("Acme Inc"), s("ex"), s("249"));
    termina();

    const TValoresCadastro &traducao = *b0().LstBinariaCodParticipantes();
    EXPECT_FALSE(traducao.contem(s("A1"))) << "a code the period has for the same identity needs no translation";
    EXPECT_EQ(traducao.getValor(s("Q7")), s("1"));
    EXPECT_EQ(traducao.getValor(s("2")), s("3")) << "1 and 2 are the period's: the first free code is 3";
    EXPECT_FALSE(traducao.contem(s("N5")));
    EXPECT_EQ(traducao.getValor(s("X1")), s("E9"));
    // This lookup is keyed by the period's code, not the incoming one: the CNPJ sent with Q7 is
    // found under 1.
    EXPECT_EQ(b0().LstBinariaParticipantesCNPJ()->getValor(s("A1")), s("22333444000100"));
    EXPECT_EQ(b0().LstBinariaParticipantesCNPJ()->getValor(s("1")), s("33444555000100"));

    // The coalesce is needed because joining text with null gives null in SQL, which would blank
    // the whole line of E9, a participant with no CNPJ.
    EXPECT_EQ(doMovimento("select T110_COD_PART || ':' || coalesce(T110_CNPJ, '-') || ':' || T110_NOME || ':' || T001_SEQUENCIAL "
                          "from T110_PARTICIPANTE where T000_MOVIMENTO = %1 and T001_SEQUENCIAL > 900 order by T001_SEQUENCIAL"),
              (QStringList{s("A1:22333444000100:A do arquivo:901"), s("1:33444555000100:Um do arquivo:902"),
                           s("2:44555666000100:Antigo Dois:903"), s("E9:-:Acme Inc:904")}))
        << "known participants refreshed under their keys, the one of the used code untouched";
    // Six rows are left: the four seeded ones plus 3, drawn for the incoming 2, and N5. Q7 and X1
    // are absent because they were matched to 1 and E9.
    EXPECT_EQ(doMovimento("select T110_COD_PART from T110_PARTICIPANTE where T000_MOVIMENTO = %1 order by T110_COD_PART"),
              (QStringList{s("1"), s("2"), s("3"), s("A1"), s("E9"), s("N5")}));
    EXPECT_EQ(doMovimento("select p.T110_COD_PART from T111_PARTICIPANTERELACIONADO r join T110_PARTICIPANTE p on "
                          "p.T000_MOVIMENTO = r.T000_MOVIMENTO and p.T001_SEQUENCIAL = r.T001_SEQUENCIAL where r.T000_MOVIMENTO = %1"),
              QStringList{s("N5")});
}

// An observation whose code the period has gets one above the period's greatest numeric code
// (codes that are no number count as 0); one new to the period keeps its code and translates to
// itself; an incoming code equal to one this import created is renumbered again. The children
// go under the row as renumbered.
TEST_F(AdicionaBloco0, ObservacoesRenumeradas)
{
    // Both passes start from a greatest numeric code of 12. When the period has 7, the incoming 7
    // becomes 13, and the incoming 13 then collides with that and becomes 14. When it has not, 7
    // and 13 are both free and stay as they are.
    const struct
    {
        bool periodoTem7;
        const char *primeiro;
        const char *segundo;
    } casos[] = {{true, "13", "14"}, {false, "7", "13"}};
    bool primeiroCaso = true;
    for (const auto &c : casos) {
        SCOPED_TRACE(c.primeiro);
        // The second pass needs new importers and a new period, so the fixture is cycled by hand;
        // the framework's own SetUp and TearDown cover the first start and the last end.
        if (!primeiroCaso) {
            TearDown();
            SetUp();
        }
        primeiroCaso = false;
        const auto obs = [&](int seq, const char *codigo, const char *texto) {
            executa(s("insert into T116_OBSERVACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T116_COD_INF_OBS, T116_TXT) values (%1, %2, '%3', "
                      "'%4')").arg(m).arg(seq).arg(s(codigo), s(texto)));
        };
        obs(901, "12", "doze");
        obs(902, "ABC", "letras");
        // A code that only begins with digits must count as 0 as a whole: were it read as 99, the
        // first drawn code would be 100 instead of 13.
        obs(903, "99x", "misto");
        if (c.periodoTem7)
            obs(904, "7", "sete");
        comeca();
        registro("0450", {{"COD_INF_OBS", s("7")}, {"TXT", s("sete do arquivo")}});
        // Sent between the two observations, so it has to be stored under the first, by then
        // possibly renumbered.
        registro("0455", {{"NORMA", s("Lei 123")}});
        registro("0450", {{"COD_INF_OBS", s("13")}, {"TXT", s("segunda")}});
        termina();
        const TValoresCadastro &traducao = *b0().LstBinariaObservacoes();
        EXPECT_EQ(traducao.getValor(s("7")), s(c.primeiro));
        EXPECT_EQ(traducao.getValor(s("13")), s(c.segundo));
        // The list holds only codes drawn by this import, so it stays empty when nothing had to be
        // renumbered.
        EXPECT_EQ(b0().ListaCodInfObs, c.periodoTem7 ? (QStringList{s("13"), s("14")}) : QStringList());
        EXPECT_EQ(doMovimento("select o.T116_COD_INF_OBS || ':' || o.T116_TXT from T117_OBSERVACAONORMA n join T116_OBSERVACAO o on "
                              "o.T000_MOVIMENTO = n.T000_MOVIMENTO and o.T001_SEQUENCIAL = n.T001_SEQUENCIAL where n.T000_MOVIMENTO = %1"),
                  QStringList{s(c.primeiro) + s(":sete do arquivo")});
        // The filter below 900 leaves out the seeded rows, so exactly the two imported
        // observations are compared, in the order they came.
        EXPECT_EQ(doMovimento("select T116_COD_INF_OBS || ':' || T116_TXT from T116_OBSERVACAO where T000_MOVIMENTO = %1 and "
                              "T001_SEQUENCIAL < 900 order by T001_SEQUENCIAL"),
                  (QStringList{s(c.primeiro) + s(":sete do arquivo"), s(c.segundo) + s(":segunda")}));
        // Renumbering must leave the period's own observation 7 with its old text.
        if (c.periodoTem7) {
            EXPECT_EQ(doMovimento("select T116_TXT from T116_OBSERVACAO where T000_MOVIMENTO = %1 and T116_COD_INF_OBS = '7'"),
                      QStringList{s("sete")});
        }
    }
}

// The Prumo road: a known participant is written nowhere, a new one gets a drawn code and goes
// to TA02_PARTICIPANTE_PRUMO without its related rows; an identity two period participants share
// resolves to the incoming code when it is one of theirs and is reported otherwise, after which
// no participant is written. A nature whose code the period has goes to
// TA03_NATUREZAOPERACAO_PRUMO, a new one to the natures.
TEST_F(AdicionaBloco0, PrumoGravaDocumentosCarregadosERelataIdentidadeRepetida)
{
    doPeriodo(901, "P1", "22333444000100", "Conhecido");
    // D1 and D2 share CNPJ, state and registration, so a lookup by identity finds two codes.
    doPeriodo(902, "D1", "33444555000100", "Duplo Um");
    doPeriodo(903, "D2", "33444555000100", "Duplo Dois");
    executa(s("insert into T115_NATUREZAOPERACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T115_COD_NAT, T115_DESCR_NAT) values (%1, 901, "
              "'N1', 'Venda')").arg(m));
    comeca(true);
    // The MATCHING list is the period plus the identity, without the code, so the same identity
    // arriving again updates its row instead of adding another. Firebird compares these columns
    // with nulls counting as equal, so an absent CPF does not prevent a match.
    const QString comando = b0().ComandoParticipantePrumo().Sql;
    EXPECT_TRUE(comando.startsWith(s("UPDATE OR INSERT INTO TA02_PARTICIPANTE_PRUMO ( T001_SEQUENCIAL,T000_MOVIMENTO,TA02_COD_PART,")))
        << comando.toStdString();
    EXPECT_TRUE(comando.contains(s(":TA02_COD_PART,")) && comando.endsWith(s("MATCHING (T000_MOVIMENTO,TA02_CNPJ,TA02_CPF,TA02_UF,TA02_IE)")))
        << comando.toStdString();
    participante(s("Z"), s("22333444000100"), s("Conhecido do arquivo"));
    // The code P1 is taken by another identity, while this CNPJ is new to the period, so the
    // participant needs a drawn code.
    participante(s("P1"), s("55666777000100"), s("Novo"));
    registro("0180", {{"COD_REL", s("1")}, {"DT_INI_REL", s("01032024")}, {"DT_FIN_REL", s("31032024")}});
    // The identity is ambiguous, but the incoming code D2 is one of the two candidates; that
    // settles it with no translation and no report.
    participante(s("D2"), s("33444555000100"), s("Duplo do arquivo"));
    EXPECT_FALSE(b0().ExibeErrosParticipante);
    registro("0400", {{"COD_NAT", s("N1")}, {"DESCR_NAT", s("Venda do arquivo")}});
    registro("0400", {{"COD_NAT", s("N2")}, {"DESCR_NAT", s("Compra")}});
    // The same shared identity arrives under Q, which is neither D1 nor D2, so nothing decides
    // between them and the report is raised. The empty name makes the report show "Não
    // cadastrado".
    registro("0150", {{"COD_PART", s("Q")}, {"NOME", QString()}, {"COD_PAIS", s("1058")}, {"CNPJ", s("33444555000100")},
                      {"UF", s("DF")}, {"IE", s("0734567800146")}});
    EXPECT_TRUE(b0().ExibeErrosParticipante);
    participante(s("W"), s("77888999000100"), s("Depois do relato"));
    termina();

    const TValoresCadastro &traducao = *b0().LstBinariaCodParticipantes();
    EXPECT_EQ(traducao.getValor(s("Z")), s("P1"));
    // The test does not fix which code is drawn; it only requires one that is not empty and
    // differs from P1, then uses it to build the expected row.
    const QString novo = traducao.getValor(s("P1"));
    EXPECT_FALSE(novo.isEmpty()) << "a new participant gets a drawn code even when its own is free";
    EXPECT_NE(novo, s("P1"));
    EXPECT_FALSE(traducao.contem(s("D2")));
    EXPECT_FALSE(traducao.contem(s("Q")));
    EXPECT_EQ(doMovimento("select TA02_COD_PART || ':' || TA02_CNPJ || ':' || TA02_NOME from TA02_PARTICIPANTE_PRUMO where "
                          "T000_MOVIMENTO = %1"),
              QStringList{novo + s(":55666777000100:Novo")})
        << "the participant after the report is not written";
    // The period's participants keep their old names: on this road even a matched one, such as Z
    // for P1, is not refreshed.
    EXPECT_EQ(doMovimento("select T110_COD_PART || ':' || T110_NOME from T110_PARTICIPANTE where T000_MOVIMENTO = %1 order by 1"),
              (QStringList{s("D1:Duplo Um"), s("D2:Duplo Dois"), s("P1:Conhecido")}));
    // The related record was sent right after the new participant, so a count of zero shows that
    // it was dropped on this road.
    EXPECT_EQ(doMovimento("select count(*) from T111_PARTICIPANTERELACIONADO where T000_MOVIMENTO = %1"), QStringList{s("0")});
    EXPECT_EQ(doMovimento("select TA03_COD_NAT || ':' || TA03_DESCR_NAT from TA03_NATUREZAOPERACAO_PRUMO where T000_MOVIMENTO = %1"),
              QStringList{s("N1:Venda do arquivo")});
    EXPECT_EQ(doMovimento("select T115_COD_NAT || ':' || T115_DESCR_NAT from T115_NATUREZAOPERACAO where T000_MOVIMENTO = %1 order by 1"),
              (QStringList{s("N1:Venda"), s("N2:Compra")}));
    // The report is compared line by line, blank separators included. The participant's data
    // begins at index 3 and the candidate codes stand at index 12.
    EXPECT_EQ(b0().ErrosInconsistencia,
              (QStringList{s("Inconsistência na adição da cápsula Prumo."),
                           s("Motivo: Existem multiplos participantes com mesma identificação na escrita para relacionar aos "
                             "documentos desta cápsula , descrito abaixo."),
                           QString(), s("Código Participante Documento: Q"), s("NOME: Não cadastrado"), s("CNPJ: 33444555000100"),
                           s("Inscrição Estadual: 0734567800146"), s("UF: DF"), QString(), QString(),
                           s("Este participante possui múltiplos correspondentes nos seguintes códigos:"), QString(), s("D1, D2"),
                           QString(), s("--")}));
}

// The report of a foreign identity shows its country instead of the domestic documents.
TEST_F(AdicionaBloco0, PrumoRelatoDeEstrangeiroMostraOPais)
{
    // With no CNPJ, the two rows are the same identity because name and country agree; E3 below is
    // neither of their codes, so it has to be reported.
    doPeriodo(901, "E1", "", "Acme Inc", "EX", 249);
    doPeriodo(902, "E2", "", "Acme Inc", "EX", 249);
    comeca(true);
    participante(s("E3"), QString(), s("Acme Inc"), s("EX"), s("249"));
    termina();
    EXPECT_TRUE(b0().ExibeErrosParticipante);
    // Index 3 skips the heading, the reason and a blank line. The country line takes the place of
    // both the CNPJ and the registration, so four lines describe the participant instead of five.
    EXPECT_EQ(b0().ErrosInconsistencia.mid(3, 4),
              (QStringList{s("Código Participante Documento: E3"), s("NOME: Acme Inc"), s("Código do País: 249"), s("UF: EX")}));
    // With one line fewer than in a domestic report, the candidate codes move from index 12 to 11.
    // Reading through value gives an empty string if the list is shorter, so the check fails
    // without stopping the program.
    EXPECT_EQ(b0().ErrosInconsistencia.value(11), s("E1, E2"));
}

} // namespace
} // namespace tavir::test
