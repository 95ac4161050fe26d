// Block 0 of a record file imported through a started main data module over one database file of
// the test layout: taxpayer, period and identification written once, the registries held and
// written with their children, and the registry lookups of a period.

#include "database/tests/banco_vazio_teste.h"
#include "database/database_schema.h"
#include "database/datamodules/dm.h"
#include "database/layout_tables.h"
#include "import/controle_transacao.h"
#include "import/importa_bloco_0.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/field.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/bibliotecas_teste.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>

namespace tavir::test {
namespace {

using Campos = std::initializer_list<std::pair<const char *, QString>>;

// Fixture with two lifetimes: the static members hold one database and one started data module
// shared by the cases, while the controller, importer and record buffer are built in SetUp and
// dropped in TearDown. Cases feed records through registro and check the outcome through coluna,
// which reads over a separate attachment. Since committed rows outlive their case, several cases
// compare row counts with a count taken at their own start instead of a fixed number.
class ImportaBloco0 : public ::testing::Test
{
protected:
    // One database and one started data module for every case: building one takes long.
    static void SetUpTestSuite()
    {
        const QString raiz = tempDir();
        s_pastas.instalacao = raiz + s("/instalacao");
        s_pastas.dados = raiz + s("/dados");
        s_pastas.pastaTrava = raiz + s("/trava");
        // The folders must exist before the copy below, because QFile::copy does not create the
        // directories of its target.
        QDir().mkpath(s_pastas.instalacao + s("/RegrasValidacao"));
        QDir().mkpath(s_pastas.instalacao + s("/Dados"));
        QDir().mkpath(s_pastas.pastaTrava);
        QFile::copy(QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO) + s("/contexto.rgv"),
                    s_pastas.instalacao + s("/RegrasValidacao/contexto.rgv"));
        ASSERT_TRUE(test::instalaBibliotecas(s_pastas.instalacao));
        // This context serves only to supply the table layout for the empty database; the cases
        // work with the context of the data module, s_dm->Contexto().
        TContextoZET ctx;
        ASSERT_TRUE(ctx.carregarContextoTxt(s_pastas.instalacao + s("/RegrasValidacao")));
        test::criaBancoVazio(s_pastas.instalacao + s("/Dados/Banco_Vazio.fdb"), layoutTables(ctx.Tabelas()));
        inicia();
    }

    // The data module goes before the controller it was constructed with.
    static void TearDownTestSuite()
    {
        s_dm.reset();
        s_controle.reset();
    }

    // Starts the data module over the folders in s_pastas, replacing one that may already be
    // running.
    static void inicia()
    {
        // The old data module is dropped first, because the assignment on the next line destroys
        // the controller it was built on.
        s_dm.reset();
        s_controle = std::make_unique<TDMControleBaseDados>();
        s_dm = std::make_unique<TDM>(*s_controle, s_pastas);
        s_dm->OnMensagem = [](TTipoMensagem, const QString &texto) { s_mensagens.append(texto); };
        // Each question is answered with yes, so no case waits for a user.
        s_dm->OnPergunta = [](const QString &) { return true; };
        ASSERT_TRUE(s_dm->DataModuleCreate());
    }

    // Gives each case its own controller, importer and record buffer, wired to the shared data
    // module. Profile "f" and obligation "D" are the values that cases later read back or depend
    // on, such as the final "D" of the MOVIMENTO row in the full block case.
    void SetUp() override
    {
        ASSERT_TRUE(s_dm);
        // A connection accepts one controller at a time, so this construction relies on TearDown
        // having destroyed the one of the previous case.
        controle = std::make_unique<TControleTransacao>(s_dm->sqlCon);
        importador = std::make_unique<TImportaBloco0>();
        importador->setDataModule(s_dm.get());
        importador->setControleDB(s_dm->ControleBaseDados);
        importador->setContexto(s_dm->Contexto());
        importador->setControleTransacao(controle.get());
        importador->setPerfilContribuinte(s("f"));
        importador->setPerfilMovimento(s("f"));
        importador->setObrigatoriedadeMovimento(s("D"));
        // Each progress text is recorded in passos, and a stop is requested when the text equals
        // cancelarEm. While cancelarEm is empty, no text that has content can match it, so the
        // import runs through.
        importador->setAtualizaProgressoImportacao([this](const QString &texto, bool &cancela) {
            passos.append(texto);
            cancela = texto == cancelarEm;
        });
        linha = std::make_unique<TInterfaceRegistro>(s_dm->Contexto());
        // The taxpayer dataset shows what the database holds at the start of each case.
        s_dm->cdsContribuinte.Close();
    }

    // Undoes what the case left open and takes the objects apart in dependency order. The importer
    // holds a pointer to the controller, so it is destroyed first.
    void TearDown() override
    {
        linha.reset();
        // A case may end in the middle of a block, after a refused record for example. Rolling
        // back keeps its uncommitted rows out of the shared database.
        if (controle->EmTransacao())
            controle->rollbackTransaction();
        importador->EncerraChaves();
        importador.reset();
        // Frees the connection for the controller that the next SetUp creates.
        controle.reset();
    }

    //! Feeds one record of the file, at the next line.
    void registro(const char *pId, Campos valores = {})
    {
        // The id is set on both sides of Clear, so the field lookups below work on record pId
        // whatever Clear leaves in the buffer.
        linha->setIdRegistro(s(pId));
        linha->Clear();
        linha->setIdRegistro(s(pId));
        for (const auto &[nome, valor] : valores) {
            // An unknown field name throws instead of being skipped; otherwise a misspelt name in
            // a case would pass as a blank field.
            TCampoZET *c = linha->FieldByName(s(nome));
            if (!c)
                throw std::runtime_error(std::string("record ") + pId + " has no field " + nome);
            c->setAsString(valor);
        }
        importador->setLinhaArquivo(++numeroLinha);
        importador->TrataRegBloco0(*linha);
    }

    //! The opening of a file of January 2024 for the IE.
    void abertura(const QString &ie, const QString &nome = s("Mercearia Boa Vista Ltda"))
    {
        // Dates are day, month, year: "05012024" is read back as 2024-01-05. The start on the 5th
        // rather than the 1st lets a case see that the file's own dates are stored, while the
        // fiscal period is still 012024.
        registro("0000", {{"LFPD", s("LFPD")}, {"DT_INI", s("05012024")}, {"DT_FIN", s("31012024")}, {"NOME_EMPR", nome},
                          {"CNPJ", s("11222333000181")}, {"UF", s("DF")}, {"IE", ie}, {"COD_MUN", s("5300108")},
                          {"COD_VER", s("100")}, {"COD_FIN", s("0")}, {"COD_CTD", s("0")}});
        registro("0001", {{"IND_DAD", s("0")}});
    }

    void participante(const QString &codigo, const QString &cnpj)
    {
        // Country, state and IE are the same for each participant fed this way, so code and CNPJ
        // are what tell two of them apart.
        registro("0150", {{"COD_PART", codigo}, {"NOME", s("Participante ") + codigo}, {"COD_PAIS", s("1058")},
                          {"CNPJ", cnpj}, {"UF", s("DF")}, {"IE", s("0734567800146")}});
    }

    static void anexa(FbAttachment &a)
    {
        // This is the working database under the dados folder, not the Banco_Vazio.fdb that
        // SetUpTestSuite creates under instalacao.
        FbConnectParams p;
        p.database = s_pastas.dados + s("/TAVIR.fdb");
        p.userName = s("SYSDBA");
        a.attach(p);
    }

    //! The first column of a query, through an attachment of its own ("nulo" for null).
    static QStringList coluna(const QString &sql)
    {
        // With an attachment and transaction of its own the query sees committed rows only. A row
        // found here has therefore been committed, and rows still held in the import's open
        // transaction do not show up.
        FbAttachment a;
        anexa(a);
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        FbStatement stmt(tr, sql);
        FbResultSet rs = stmt.openCursor(tr);
        QStringList out;
        // Null becomes "nulo", distinct from an empty text, and trimming removes the padding of
        // fixed-width columns.
        while (rs.next())
            out.append(rs.isNull(0) ? s("nulo") : rs.asText(0).trimmed());
        return out;
    }

    static void executa(const QString &sql)
    {
        // Runs outside the import's transaction, over an attachment that ends with this call.
        // Cases use it to put rows in place before the importer looks for them.
        FbAttachment a;
        anexa(a);
        a.executeImmediate(sql);
    }

    // A query without rows gives an empty string, since value(0) of an empty list is a default
    // QString; a row holding null gives "nulo". Further rows are ignored, so a case that needs
    // exactly one row must count them itself.
    QString um(const QString &sql) { return coluna(sql).value(0); }
    // Fills %1 with the period the importer holds at the moment of the call, so the same query
    // follows the importer when a case imports a second file.
    QString doMovimento(const char *sql) { return um(s(sql).arg(importador->Movimento())); }

    static inline TPastasPrograma s_pastas;
    // Declared ahead of s_dm, which is built from it, so that destruction in reverse order would
    // also take the data module first.
    static inline std::unique_ptr<TDMControleBaseDados> s_controle;
    static inline std::unique_ptr<TDM> s_dm;
    static inline QStringList s_mensagens;
    std::unique_ptr<TControleTransacao> controle;
    std::unique_ptr<TImportaBloco0> importador;
    std::unique_ptr<TInterfaceRegistro> linha;
    // Starts at 0 in each case, because the test framework creates a new fixture object per test.
    // It keeps counting across several files fed within one case.
    qint64 numeroLinha = 0;
    QStringList passos;
    // Progress text at which the callback asks the import to stop; empty means never.
    QString cancelarEm;
};

// A whole block 0: one taxpayer, one period with its text and a checksum that its dataset
// confirms, the identification with its defaults and companions (the tax benefit also from a text
// file), the accountant copied to the taxpayer, and every registry with all its children.
TEST_F(ImportaBloco0, FullBlockGivesOneTaxpayerOnePeriodAndEveryRegistry)
{
    abertura(s("111111111"));
    registro("0005", {{"NOME_RESP", s("Ana Souza")}, {"COD_ASSIN", s("1")}, {"END", s("Rua A")}});
    registro("0025", {{"COD_BF_ICMS", s("BF01")}, {"COD_BF_ISS", s("BS01")}});
    registro("0100", {{"NOME", s("Carlos Contador")}, {"CRC", s("DF001122")}, {"CPF", s("52998224725")}});
    // The records up to 0100 are only held. The first registry record, the 0150 below, makes the
    // importer write taxpayer and period, which is why the flag changes between these two checks.
    EXPECT_FALSE(importador->MovimentoCriado());
    participante(s("P1"), s("22333444000100"));
    EXPECT_TRUE(importador->MovimentoCriado());
    registro("0200", {{"COD_ITEM", s("IT1")}, {"DESCR_ITEM", s("Arroz")}, {"UNID", s("KG")}});
    // Both 0205 and both 0210 come before the second 0200, so they belong to IT1. The key checks
    // further down depend on this order.
    registro("0205", {{"COD_ITEM_ANT", s("ANT1")}, {"DESCR_ITEM_ANT", s("Arroz velho")}});
    registro("0205", {{"COD_ITEM_ANT", s("ANT2")}, {"DESCR_ITEM_ANT", s("Arroz antigo")}});
    registro("0210", {{"COD_ITEM_COMP", s("C1")}, {"QTD_COMP", s("1,5")}});
    registro("0210", {{"COD_ITEM_COMP", s("C2")}, {"QTD_COMP", s("2")}});
    registro("0200", {{"COD_ITEM", s("IT2")}, {"DESCR_ITEM", s("Feijão")}, {"UNID", s("KG")}});
    registro("0400", {{"COD_NAT", s("N1")}, {"DESCR_NAT", s("Venda")}});
    registro("0450", {{"COD_INF_OBS", s("1")}, {"TXT", s("Observação")}});
    registro("0455", {{"NORMA", s("Decreto 1")}});
    // The declared total matches what was fed: 0000, 0001, 0005, 0025, 0100, 0150, two 0200, two
    // 0205, two 0210, 0400, 0450, 0455 and this 0990 make 16 records.
    registro("0990", {{"QTD_LIN_0", s("16")}});

    const int m = importador->Movimento();
    ASSERT_GT(m, 0);
    EXPECT_EQ(s_dm->MovimentoAberto(), m);
    const QString contribuinte = um(s("select CONTRIBUINTE from CONTRIBUINTE where IE = '111111111'"));
    // Counted separately because um looks at the first row only and would not notice a second
    // taxpayer.
    EXPECT_EQ(coluna(s("select CONTRIBUINTE from CONTRIBUINTE where IE = '111111111'")).size(), 1);
    EXPECT_EQ(contribuinte, QString::number(importador->CodContribuinte()));
    EXPECT_EQ(um(s("select NOME_EMPR from CONTRIBUINTE where IE = '111111111'")), s("Mercearia Boa Vista Ltda"));
    EXPECT_EQ(um(s("select COD_MUN from CONTRIBUINTE where IE = '111111111'")), s("5300108"));
    EXPECT_EQ(um(s("select CEP from CONTRIBUINTE where IE = '111111111'")), s("nulo")) << "no CEP in the 0005";
    EXPECT_EQ(um(s("select NOME_RESP from CONTRIBUINTE where IE = '111111111'")), s("Ana Souza"));
    // The country by its name, as the register shows a taxpayer typed in.
    EXPECT_EQ(um(s("select PAIS from CONTRIBUINTE where IE = '111111111'")), s("Brasil"));

    EXPECT_EQ(coluna(s("select MOVIMENTO from MOVIMENTO where CONTRIBUINTE = %1").arg(contribuinte)), QStringList{QString::number(m)});
    // One null column would turn the whole concatenation into null and the result into "nulo", so
    // this comparison also proves that all eight columns were filled.
    EXPECT_EQ(doMovimento("select PERIODO_FISCAL || '/' || ARQUIVO_MAG || '/' || STATUS || '/' || DOCUMENTO_SUBSTITUTO || '/' || "
                          "COMMOVIMENTO || '/' || POSSUI_INFO_GIAM || '/' || MOVIMENTO_BLOQUEADO || '/' || OBRIGATORIEDADE "
                          "from MOVIMENTO where MOVIMENTO = %1"),
              s("012024/1/N/0/0/S/N/D"))
        << "month first; obligation D has GIAM information";
    EXPECT_EQ(doMovimento("select cast(DATA_INICIAL as varchar(10)) || ' ' || cast(DATA_FINAL as varchar(10)) "
                          "from MOVIMENTO where MOVIMENTO = %1"),
              s("2024-01-05 2024-01-31"));
    // Both the client dataset and the query behind it are closed, so that Open fetches the row
    // from the database again. The checksum is then computed over stored values and not over those
    // left in memory by the import.
    TClientDataSet &cds = s_dm->cdsMovimento;
    cds.Close();
    s_dm->Movimento.sqlds.Close();
    cds.Open();
    ASSERT_TRUE(cds.Locate(s("MOVIMENTO"), FbValue(m)));
    EXPECT_EQ(cds.FieldByName(s("CHECKREG")).AsString(), TDM::calcCheck(cds));
    // Without this check two empty strings would satisfy the comparison above.
    EXPECT_FALSE(cds.FieldByName(s("CHECKREG")).AsString().isEmpty());
    // The name puts the year first, 202401, in contrast to PERIODO_FISCAL, which holds the same
    // month as 012024.
    EXPECT_TRUE(QFileInfo::exists(s_dm->PathDados + QString::number(m) + s("_202401")));

    EXPECT_EQ(doMovimento("select count(*) from T101_IDENTIFICACAO where T000_MOVIMENTO = %1"), s("1"));
    EXPECT_EQ(doMovimento("select T101_IND_ED || '/' || T101_IND_ESC || '/' || T101_COD_VER_LC || '/' || T101_IND_GEF "
                          "from T101_IDENTIFICACAO where T000_MOVIMENTO = %1"),
              s("1/G/1.00/0"));
    // The answer is 'nulos' only if all five columns are null; a single default written into one
    // of them changes it to 'valores'.
    EXPECT_EQ(doMovimento("select case when T101_PRF_ISS is null and T101_IND_ISS is null and T101_IND_ICMS is null "
                          "and T101_IND_RI is null and T101_IND_EC is null then 'nulos' else 'valores' end "
                          "from T101_IDENTIFICACAO where T000_MOVIMENTO = %1"),
              s("nulos"));
    EXPECT_EQ(doMovimento("select T107_COD_BF_ICMS from T107_BENEFICIOFISCAL where T000_MOVIMENTO = %1"), s("BF01"));
    EXPECT_EQ(doMovimento("select T108_NOME from T108_CONTABILISTA where T000_MOVIMENTO = %1"), s("Carlos Contador"));
    EXPECT_EQ(um(s("select NOME || '/' || UF || '/' || CRC from CONTADOR where CONTRIBUINTE = %1").arg(contribuinte)),
              s("Carlos Contador/DV/DF001122"))
        << "a blank UF becomes DV";

    EXPECT_EQ(doMovimento("select count(*) from T110_PARTICIPANTE where T000_MOVIMENTO = %1"), s("1"));
    EXPECT_EQ(coluna(s("select T112_COD_ITEM from T112_PRODUTO where T000_MOVIMENTO = %1 order by 1").arg(m)),
              (QStringList{s("IT1"), s("IT2")}));
    // Child rows repeat the T001_SEQUENCIAL of their product, so this key shows which 0200 each
    // child was attached to. Children wrongly given to IT2 would carry another number after the
    // "@".
    const QString it1 = doMovimento("select T001_SEQUENCIAL from T112_PRODUTO where T000_MOVIMENTO = %1 and T112_COD_ITEM = 'IT1'");
    EXPECT_EQ(coluna(s("select T113_COD_ITEM_ANT || '@' || T001_SEQUENCIAL from T113_PRODUTOANTERIOR where T000_MOVIMENTO = %1 "
                       "order by 1").arg(m)),
              (QStringList{s("ANT1@") + it1, s("ANT2@") + it1}))
        << "both former codes, under the first product only";
    EXPECT_EQ(coluna(s("select T114_COD_ITEM_COMP || '@' || T001_SEQUENCIAL from T114_PRODUTOCOMPONENTE where T000_MOVIMENTO = %1 "
                       "order by 1").arg(m)),
              (QStringList{s("C1@") + it1, s("C2@") + it1}));
    EXPECT_EQ(doMovimento("select T115_COD_NAT from T115_NATUREZAOPERACAO where T000_MOVIMENTO = %1"), s("N1"));
    // Joining on period and key means that the norm of the 0455 is found only if it was stored
    // under the 0450 before it.
    EXPECT_EQ(doMovimento("select o.T116_COD_INF_OBS || '/' || n.T117_NORMA from T116_OBSERVACAO o join T117_OBSERVACAONORMA n "
                          "on n.T000_MOVIMENTO = o.T000_MOVIMENTO and n.T001_SEQUENCIAL = o.T001_SEQUENCIAL "
                          "where o.T000_MOVIMENTO = %1"),
              s("1/Decreto 1"));
    // Accepts either no transaction at all or a newly begun one in which nothing has been counted
    // yet.
    EXPECT_FALSE(controle->EmTransacao() && controle->Qtd() > 0) << "0990 commits";
    EXPECT_TRUE(passos.contains(s("Importando Bloco 0 - Benefício Fiscal")));
    EXPECT_FALSE(passos.contains(s("Importando Bloco 0 - Outras Inscrições"))) << "no step for an empty list";
}

// A participant without 0175 gets the 0175 columns at their application defaults or null, never
// those of the participant before it; a product without 0215 likewise. A participant or product
// right before 0990 is written there.
TEST_F(ImportaBloco0, RegistryWithoutOptionalChildGetsTheDefaults)
{
    linha->setIdRegistro(s("0175"));
    // The application default is placed on the field object itself, so it is in force before the
    // first participant is read and has to be removed again by hand.
    TCampoZET *end = linha->FieldByName(s("END"));
    ASSERT_NE(end, nullptr);
    end->ValorPadraoAplicacao = s("SEM ENDERECO");
    abertura(s("222222222"));
    participante(s("A"), s("33444555000100"));
    // The participant with an address comes first. If its values stayed behind in the insert,
    // participant B would show them.
    registro("0175", {{"CEP", s("70000000")}, {"END", s("Rua das Flores")}, {"BAIRRO", s("Centro")}});
    registro("0200", {{"COD_ITEM", s("X1")}, {"DESCR_ITEM", s("Com ANP")}});
    registro("0215", {{"COD_ITEM_ANP", s("ANP9")}});
    registro("0200", {{"COD_ITEM", s("X2")}, {"DESCR_ITEM", s("Sem ANP")}});
    participante(s("B"), s("44555666000100"));
    registro("0990");
    // Left in place, the default would apply to whatever record 0175 is read through this field
    // object next.
    end->ValorPadraoAplicacao.clear();

    const auto part = [&](const char *codigo) {
        // Each column needs its own coalesce, because one null would make the whole concatenation
        // null and hide the other two values.
        return um(s("select coalesce(T110_CEP, 0) || '/' || coalesce(T110_END, 'nulo') || '/' || coalesce(T110_BAIRRO, 'nulo') "
                    "from T110_PARTICIPANTE where T000_MOVIMENTO = %1 and T110_COD_PART = '%2'")
                      .arg(importador->Movimento())
                      .arg(s(codigo)));
    };
    EXPECT_EQ(part("A"), s("70000000/Rua das Flores/Centro"));
    // The three parts show three outcomes: 0 stands for a null CEP, the address comes from the
    // default set above, and the district has no default and stays null.
    EXPECT_EQ(part("B"), s("0/SEM ENDERECO/nulo"));
    EXPECT_EQ(coluna(s("select T112_COD_ITEM || '/' || coalesce(T112_COD_ITEM_ANP, 'nulo') from T112_PRODUTO "
                       "where T000_MOVIMENTO = %1 order by 1").arg(importador->Movimento())),
              (QStringList{s("X1/ANP9"), s("X2/nulo")}));
}

// A taxpayer registered under the file's IE in another letter case keeps its registration and
// its accountant when editing is off, and still gets the new period; with editing on the
// registration is rewritten from the file.
TEST_F(ImportaBloco0, SameRegistrationInAnotherCaseKeepsTheTaxpayer)
{
    // The stored row differs from the file in three ways that can be checked later: its name, the
    // lower-case IE, and a CEP that the file does not supply.
    executa(s("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, CNPJ, IE, UF, CEP) values "
              "(9001, 'Nome Cadastrado', '11222333000181', 'ab12cd', 'DF', 70000001)"));
    executa(s("insert into CONTADOR (CONTRIBUINTE, NOME, UF) values (9001, 'Contador Antigo', 'DF')"));
    abertura(s("AB12CD"), s("Nome do Arquivo"));
    registro("0100", {{"NOME", s("Contador Novo")}, {"CRC", s("DF9")}, {"UF", s("GO")}});
    registro("0990");
    EXPECT_EQ(importador->CodContribuinte(), 9001);
    // Comparing upper(IE) finds both spellings, so a list of exactly one entry also shows that no
    // second taxpayer was created for AB12CD.
    EXPECT_EQ(coluna(s("select NOME_EMPR || '/' || IE || '/' || CEP from CONTRIBUINTE where upper(IE) = 'AB12CD'")),
              QStringList{s("Nome Cadastrado/ab12cd/70000001")});
    EXPECT_EQ(um(s("select CONTRIBUINTE from MOVIMENTO where MOVIMENTO = %1").arg(importador->Movimento())), s("9001"));
    EXPECT_EQ(um(s("select NOME from CONTADOR where CONTRIBUINTE = 9001")), s("Contador Antigo"))
        << "a taxpayer with an accountant keeps it when editing is off";

    // The next file of the same taxpayer, with editing on.
    controle->commitTransaction();
    // Must be set before the opening record of the second file, whose taxpayer it governs.
    importador->setEditarContribuinte(true);
    // Closed as in SetUp, so that the taxpayer is read from the database again for the second
    // file.
    s_dm->cdsContribuinte.Close();
    abertura(s("AB12CD"), s("Nome do Arquivo"));
    registro("0100", {{"NOME", s("Contador Novo")}, {"CRC", s("DF9")}, {"UF", s("GO")}});
    registro("0990");
    // The 0 is a null CEP. Rewriting clears a column the file leaves blank instead of keeping the
    // registered 70000001, and the IE takes the file's upper case.
    EXPECT_EQ(coluna(s("select NOME_EMPR || '/' || IE || '/' || coalesce(CEP, 0) from CONTRIBUINTE where upper(IE) = 'AB12CD'")),
              QStringList{s("Nome do Arquivo/AB12CD/0")});
    EXPECT_EQ(um(s("select NOME || '/' || UF from CONTADOR where CONTRIBUINTE = 9001")), s("Contador Novo/GO"));
    // Both files cover January 2024, yet each adds a period of its own.
    EXPECT_EQ(um(s("select count(*) from MOVIMENTO where CONTRIBUINTE = 9001")), s("2"));
}

// A record that cannot be stored fails the import naming its line and record; after the caller's
// rollback nothing of the file is left.
TEST_F(ImportaBloco0, RecordThatCannotBeStoredNamesItsLineAndLeavesNothing)
{
    // Other cases may already have left periods in the shared database, so the count is compared
    // with this value rather than with zero.
    const QString antes = um(s("select count(*) from MOVIMENTO"));
    abertura(s("333333333"));
    participante(s("BOM"), s("55666777000100"));
    registro("0150", {{"COD_PART", QString(70, QLatin1Char('9'))}, {"NOME", s("Código longo demais")}, {"UF", s("DF")}});
    const qint64 linhaLonga = numeroLinha;
    try {
        registro("0990");
        FAIL() << "the participant's code does not fit its column";
    } catch (const EImportacaoRegistro &e) {
        EXPECT_EQ(e.Linha(), linhaLonga);
        EXPECT_EQ(e.IdRegistro(), s("0150"));
        EXPECT_TRUE(e.message().startsWith(s("Linha %1, registro 0150: ").arg(linhaLonga))) << e.message().toStdString();
    }
    // The importer throws without undoing its work; ending the transaction is the caller's part,
    // played here by the case.
    controle->rollbackTransaction();
    EXPECT_EQ(um(s("select count(*) from MOVIMENTO")), antes);
    EXPECT_EQ(um(s("select count(*) from CONTRIBUINTE where IE = '333333333'")), s("0"));
    // BOM itself fits its column, so its absence shows that the whole file was undone and not just
    // the row that failed.
    EXPECT_EQ(um(s("select count(*) from T110_PARTICIPANTE where T110_COD_PART = 'BOM'")), s("0"));

    // A former code with no product to belong to.
    s_dm->cdsMovimento.Close();
    // Datasets keep rows in memory, so both are closed before the next opening to drop what they
    // read in the transaction that was rolled back.
    s_dm->Movimento.sqlds.Close();
    abertura(s("333333333"));
    try {
        registro("0205", {{"COD_ITEM_ANT", s("SOLTO")}});
        FAIL() << "a 0205 needs its 0200";
    } catch (const EImportacaoRegistro &e) {
        // Here the current line is the right one, as a 0205 without a product is refused at once
        // and not when a later record arrives.
        EXPECT_EQ(e.Linha(), numeroLinha);
        EXPECT_EQ(e.IdRegistro(), s("0205"));
    }
}

// A second substitute inscription of the same state is refused with the list's message, naming
// its line; when documents are added, "0000" marks the period as created and nothing of the
// taxpayer, period or identification is written.
TEST_F(ImportaBloco0, DuplicateInscriptionRefusedAndAddingWritesNoPeriod)
{
    abertura(s("555555555"));
    registro("0002", {{"UF", s("GO")}, {"IE_ST", s("1")}});
    try {
        // The inscription number differs and only the state repeats, so the state alone is what
        // makes the second record a duplicate.
        registro("0002", {{"UF", s("GO")}, {"IE_ST", s("2")}});
        FAIL() << "two inscriptions of one state";
    } catch (const EImportacaoRegistro &e) {
        EXPECT_EQ(e.Linha(), numeroLinha);
        EXPECT_EQ(e.IdRegistro(), s("0002"));
        // Motivo carries the bare reason, while message, as the case above checks, begins with the
        // line and record.
        EXPECT_TRUE(e.Motivo().startsWith(s("Não é possível adicionar este item"))) << e.Motivo().toStdString();
    }
    EXPECT_EQ(importador->Identificacao()->Lista(u"InscricoesSubstitutas")->Count(), 1);

    // Taken while the period of 555555555 is still unwritten, so these counts are those of the
    // database before either opening.
    const QString periodos = um(s("select count(*) from MOVIMENTO"));
    const QString taxpayers = um(s("select count(*) from CONTRIBUINTE"));
    // Set before the opening record, because it changes what "0000" does.
    importador->ExecutandoAdicionar = true;
    abertura(s("666666666"));
    // True right after the opening, whereas a normal import reaches this state only with its first
    // registry record.
    EXPECT_TRUE(importador->MovimentoCriado());
    registro("0990");
    // The commit gives the counts below their force: a row written by mistake would otherwise stay
    // invisible to the separate attachment of coluna.
    controle->commitTransaction();
    EXPECT_EQ(um(s("select count(*) from MOVIMENTO")), periodos);
    EXPECT_EQ(um(s("select count(*) from CONTRIBUINTE")), taxpayers);
}

// A stop asked for while the taxpayer is written leaves the period unwritten; the next record
// tries again.
TEST_F(ImportaBloco0, CancelBeforeThePeriodWritesNothing)
{
    const QString antes = um(s("select count(*) from MOVIMENTO"));
    abertura(s("444444444"));
    // Set after the opening and before the participant, since the participant is the record that
    // sets off writing of taxpayer and period.
    cancelarEm = s("Importando Bloco 0 - Movimento");
    participante(s("C1"), s("66777888000100"));
    EXPECT_FALSE(importador->MovimentoCriado());
    // With the stop withdrawn, the next record can complete the writing that was given up.
    cancelarEm.clear();
    registro("0990");
    EXPECT_TRUE(importador->MovimentoCriado());
    // Exactly one more: the abandoned attempt and the retry together leave a single period.
    EXPECT_EQ(um(s("select count(*) from MOVIMENTO")).toInt(), antes.toInt() + 1);
}

// Adding documents to the period: registries that match stored ones (a participant, a product
// with its former code and component, a nature of operation) are refreshed under their stored
// keys, and a new participant or product is stored under the one key its record drew.
TEST_F(ImportaBloco0, AddingKeepsTheKeysOfMatchedRegistriesAndDrawsOneKeyPerNewRow)
{
    abertura(s("777777777"));
    participante(s("P1"), s("22333444000100"));
    registro("0200", {{"COD_ITEM", s("IT1")}, {"DESCR_ITEM", s("Arroz")}, {"UNID", s("KG")}});
    registro("0205", {{"COD_ITEM_ANT", s("ANT1")}, {"DESCR_ITEM_ANT", s("Arroz velho")}});
    registro("0210", {{"COD_ITEM_COMP", s("C1")}, {"QTD_COMP", s("1,5")}});
    registro("0400", {{"COD_NAT", s("N1")}, {"DESCR_NAT", s("Venda")}});
    registro("0990");
    const int m = importador->Movimento();
    ASSERT_GT(m, 0);
    // For each registry: its table, the column that identifies a row to the user, and the
    // expression for its stored key. The two child tables share their product's T001_SEQUENCIAL
    // and need the increment as well to name one row.
    const struct
    {
        const char *tabela;
        const char *codigo;
        const char *chave;
    } registros[] = {{"T110_PARTICIPANTE", "T110_COD_PART", "T001_SEQUENCIAL"},
                     {"T112_PRODUTO", "T112_COD_ITEM", "T001_SEQUENCIAL"},
                     {"T113_PRODUTOANTERIOR", "T113_COD_ITEM_ANT", "T001_SEQUENCIAL || '.' || T002_1_INCREMENTO"},
                     {"T114_PRODUTOCOMPONENTE", "T114_COD_ITEM_COMP", "T001_SEQUENCIAL || '.' || T002_1_INCREMENTO"},
                     {"T115_NATUREZAOPERACAO", "T115_COD_NAT", "T001_SEQUENCIAL"}};
    // Returns one "code@key" text per stored row, such as "P1@" followed by its number. Comparing
    // lists taken before and after the second file reveals a row that was given a new key.
    const auto chaves = [&] {
        QStringList out;
        // The call of arg with three strings fills %1 to %3 in one pass, which leaves %4 for the
        // period number.
        for (const auto &r : registros)
            out << coluna(s("select %1 || '@' || %2 from %3 where T000_MOVIMENTO = %4 order by 1")
                              .arg(s(r.codigo), s(r.chave), s(r.tabela))
                              .arg(m));
        return out;
    };
    const QStringList antes = chaves();
    // One row in each of the five tables; an empty table would weaken the comparison after the
    // second file.
    ASSERT_EQ(antes.size(), 5) << antes.join(QLatin1Char(' ')).toStdString();

    TTabelas &tabelas = s_dm->Contexto()->Tabelas();
    // Reads the key held in the importer's entry for a table. It has to be called right after the
    // record of interest, before another record of the same table draws its own key.
    const auto chaveDoComando = [&](const char *tabela) {
        return importador->Entrada(*tabelas.getTabelaByName(s(tabela))).Valor(s("T001_SEQUENCIAL")).toText();
    };
    importador->ExecutandoAdicionar = true;
    // The same IE as in the first file; m is still used as the period by chaves afterwards.
    abertura(s("777777777"));
    participante(s("P1"), s("22333444000100"));
    participante(s("P2"), s("33444555000100"));
    const QString chaveP2 = chaveDoComando("PARTICIPANTE");
    registro("0200", {{"COD_ITEM", s("IT1")}, {"DESCR_ITEM", s("Arroz branco")}, {"UNID", s("KG")}});
    registro("0205", {{"COD_ITEM_ANT", s("ANT1")}, {"DESCR_ITEM_ANT", s("Arroz de antes")}});
    registro("0210", {{"COD_ITEM_COMP", s("C1")}, {"QTD_COMP", s("2")}});
    registro("0200", {{"COD_ITEM", s("IT2")}, {"DESCR_ITEM", s("Feijão")}, {"UNID", s("KG")}});
    const QString chaveIT2 = chaveDoComando("PRODUTO");
    registro("0400", {{"COD_NAT", s("N1")}, {"DESCR_NAT", s("Venda de mercadoria")}});
    registro("0990");

    const QStringList depois = chaves();
    // Containment is tested, not equality, because P2 and IT2 add rows of their own. Each old pair
    // of code and key must survive unchanged.
    for (const QString &linha : antes)
        EXPECT_TRUE(depois.contains(linha)) << linha.toStdString() << " / " << depois.join(QLatin1Char(' ')).toStdString();
    // The inner selects must yield a single row, or the database rejects the query. The statement
    // therefore checks both that the texts were refreshed and that no second former code or
    // component was added to IT1.
    EXPECT_EQ(doMovimento("select T112_DESCR_ITEM || '/' || (select T113_DESCR_ITEM_ANT from T113_PRODUTOANTERIOR a where "
                          "a.T000_MOVIMENTO = p.T000_MOVIMENTO and a.T001_SEQUENCIAL = p.T001_SEQUENCIAL) || '/' || (select "
                          "T114_QTD_COMP from T114_PRODUTOCOMPONENTE c where c.T000_MOVIMENTO = p.T000_MOVIMENTO and "
                          "c.T001_SEQUENCIAL = p.T001_SEQUENCIAL) from T112_PRODUTO p where T000_MOVIMENTO = %1 and "
                          "T112_COD_ITEM = 'IT1'"),
              s("Arroz branco/Arroz de antes/2.000"));
    EXPECT_EQ(doMovimento("select T115_DESCR_NAT from T115_NATUREZAOPERACAO where T000_MOVIMENTO = %1"), s("Venda de mercadoria"));
    // The number stored is the one seen right after the record was read; drawing a second key when
    // writing the row would make them differ.
    EXPECT_EQ(doMovimento("select T001_SEQUENCIAL from T110_PARTICIPANTE where T000_MOVIMENTO = %1 and T110_COD_PART = 'P2'"), chaveP2);
    EXPECT_EQ(doMovimento("select T001_SEQUENCIAL from T112_PRODUTO where T000_MOVIMENTO = %1 and T112_COD_ITEM = 'IT2'"), chaveIT2);
}

// Without the import's transaction control block 0 refuses its opening record, before any of
// its rows (taxpayer, period, registries) could be committed outside the import's transaction.
TEST_F(ImportaBloco0, WithoutTransactionControlNothingIsWritten)
{
    const QString periodos = um(s("select count(*) from MOVIMENTO"));
    // Detaches the controller from the importer only; the fixture still owns it and destroys it in
    // TearDown.
    importador->setControleTransacao(nullptr);
    try {
        // The opening record is expected to throw already; the participant and the 0990 are there
        // so that rows would be attempted if it did not.
        abertura(s("777777777"));
        participante(s("SEMTR"), s("77888999000100"));
        registro("0990");
        FAIL() << "block 0 imported without transaction control";
    } catch (const EImportacao &e) {
        // Compared in full: the refusal concerns the import as a whole, so no line or record
        // stands in front of the text.
        EXPECT_EQ(e.message(), s("A importação do bloco 0 não tem controle de transação."));
    }
    EXPECT_EQ(um(s("select count(*) from MOVIMENTO")), periodos);
    EXPECT_EQ(um(s("select count(*) from CONTRIBUINTE where IE = '777777777'")), s("0"));
    EXPECT_EQ(um(s("select count(*) from T110_PARTICIPANTE where T110_COD_PART = 'SEMTR'")), s("0"));
}

// The lookups of the period: an identity shared by two codes, a foreign participant, the same
// row in both participant tables, identities whose texts run together alike, a list of codes far
// longer than 255 characters, and a key list without its last ";".
TEST_F(ImportaBloco0, RegistryLookupsOfThePeriod)
{
    const int m = 4242;
    // No block is imported here. The period number is put directly into the application context,
    // and the rows inserted by hand below carry the same number for the lookups to find.
    s_dm->ContextoAplicacao()->DadosMovimento().Movimento = m;
    // Inserts one participant directly. IE is '9' and the country 1058 for each of them, so
    // identities differ by CNPJ, CPF and state, or by name for foreign ones. Missing documents are
    // stored as empty texts, not null.
    const auto part = [&](int seq, const char *codigo, const char *cnpj, const char *cpf, const char *uf, const char *nome) {
        executa(s("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_CNPJ, T110_CPF, "
                  "T110_IE, T110_UF, T110_NOME, T110_COD_PAIS) values (%1, %2, '%3', '%4', '%5', '9', '%6', '%7', 1058)")
                    .arg(m)
                    .arg(seq)
                    .arg(s(codigo), s(cnpj), s(cpf), s(uf), s(nome)));
    };
    part(1, "P1", "11222333000181", "", "DF", "Um");
    part(2, "P9", "11222333000181", "", "DF", "Um de novo");
    part(3, "E1", "", "", "EX", "Acme Inc");
    // J1 has 123 as its CNPJ and J2 has it as its CPF. Simply joined with state and IE, both would
    // read "123DF9", so the lookup key has to keep the parts separate.
    part(4, "J1", "123", "", "DF", "Junto A");
    part(5, "J2", "", "123", "DF", "Junto B");
    // Repeats P1 with the same code in the second table. Total_Repeticoes must then be 2, for P1
    // and P9, and not 3.
    executa(s("insert into TA02_PARTICIPANTE_PRUMO (T000_MOVIMENTO, T001_SEQUENCIAL, TA02_COD_PART, TA02_CNPJ, TA02_CPF, TA02_IE, "
              "TA02_UF) values (%1, 1, 'P1', '11222333000181', '', '9', 'DF')").arg(m));
    QStringList longos;
    // Codes run from LONGO00000 to LONGO00039 with ten characters each, which makes 400 characters
    // for one identity even before any separator.
    for (int i = 0; i < 40; ++i) {
        longos.append(s("LONGO%1").arg(i, 5, 10, QLatin1Char('0')));
        // The temporary behind qPrintable lives until the end of this statement, long enough for
        // the call to use its pointer.
        part(100 + i, qPrintable(longos.back()), "99888777000100", "", "GO", "Muitos");
    }

    // They are read in the import's transaction, never in one of their own.
    EXPECT_THROW(importador->CarregaListaParticipante(), EImportacao);
    EXPECT_THROW(importador->CarregaListaParticipanteEx(), EImportacao);
    EXPECT_THROW(importador->CarregaCadastroListaBinaria(s("CdsParticipante"), s("T110_COD_PART;"), s("T110_COD_PART")),
                 EImportacao);
    // Begun after all rows were inserted over other attachments, so they are already there when
    // the import's transaction starts.
    controle->startTransaction();
    auto lista = importador->CarregaListaParticipante();
    const TValoresParticipante *um = lista->getValor(TListaValoresParticipante::ChaveNacional(s("11222333000181"), {}, s("DF"), s("9")));
    ASSERT_NE(um, nullptr);
    EXPECT_EQ(um->Total_Repeticoes(), 2) << "the row in both tables counts once";
    // Cod_Part holds the last code met for an identity, as the LONGO00039 expected further down
    // also shows; the earlier codes remain available in the repetition list.
    EXPECT_EQ(um->Cod_Part(), s("P9"));
    EXPECT_EQ(um->LstCod_Part_Repeticoes().getValor(s("P1")), s("P1"));
    EXPECT_EQ(um->LstCod_Part_Repeticoes().getValor(s("P9")), s("P9"));
    // A participant of state EX is left out of the national list and appears in the other one,
    // under its name and country.
    EXPECT_EQ(lista->getValor(TListaValoresParticipante::ChaveNacional({}, {}, s("EX"), s("9"))), nullptr);
    const TValoresParticipante *a = lista->getValor(TListaValoresParticipante::ChaveNacional(s("123"), {}, s("DF"), s("9")));
    const TValoresParticipante *b = lista->getValor(TListaValoresParticipante::ChaveNacional({}, s("123"), s("DF"), s("9")));
    ASSERT_TRUE(a && b);
    // Two separate entries give J1 and then J2. Had the identities been merged, both pointers
    // would lead to the same code.
    EXPECT_EQ(a->Cod_Part() + b->Cod_Part(), s("J1J2")) << "identities apart though their texts run together alike";
    const TValoresParticipante *muitos =
        lista->getValor(TListaValoresParticipante::ChaveNacional(s("99888777000100"), {}, s("GO"), s("9")));
    ASSERT_NE(muitos, nullptr);
    EXPECT_EQ(muitos->Total_Repeticoes(), 40);
    EXPECT_EQ(muitos->LstCod_Part_Repeticoes().count(), 40);
    EXPECT_EQ(muitos->Cod_Part(), longos.back());

    auto ex = importador->CarregaListaParticipanteEx();
    EXPECT_EQ(ex->count(), 1);
    const TValoresParticipante *acme = ex->getValor(TListaValoresParticipante::ChaveEstrangeiro(s("Acme Inc"), s("1058")));
    ASSERT_NE(acme, nullptr);
    EXPECT_EQ(acme->Cod_Part(), s("E1"));

    // The earlier lookups may have reported progress too, so the list is emptied to make positions
    // 0 and 1 refer to this load.
    passos.clear();
    auto codigos = importador->CarregaCadastroListaBinaria(s("CdsParticipante"), s("T110_COD_PART;"), s("T110_COD_PART"));
    // P1, P9, E1, J1 and J2 plus the 40 long codes give 45, one entry per code.
    EXPECT_EQ(codigos->count(), 45);
    EXPECT_EQ(codigos->getValor(s("J2")), s("J2"));
    // A code that is not in the list gives an empty string rather than an exception.
    EXPECT_EQ(codigos->getValor(s("J3")), QString());
    EXPECT_EQ(passos.value(0), s("Carregando informações de Participante"));
    // The total is already known at the first report, before a row has been counted.
    EXPECT_EQ(passos.value(1), s("Carregando Participante 0 de 45"));
    auto semPontoVirgula = importador->CarregaCadastroListaBinaria(s("CdsParticipante"), s("T110_COD_PART"), s("T110_COD_PART"));
    // Without the closing ";" no key column is recognised. All 45 rows then share the empty key
    // and replace one another, leaving a single entry.
    EXPECT_EQ(semPontoVirgula->count(), 1);
    EXPECT_FALSE(semPontoVirgula->getValor(QString()).isEmpty()) << "the empty key holds the last row's code";
    // The transaction is open and the key list is well formed, so what is refused here is the
    // unknown dataset name.
    EXPECT_THROW(importador->CarregaCadastroListaBinaria(s("CdsNaoExiste"), s("A;"), s("A")), EImportacao);
}

} // namespace
} // namespace tavir::test
