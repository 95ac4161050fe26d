#include "database/datamodules/tests/inicio_teste.h"
#include "database/tests/base_antiga.h"

#include "database/processa_sql.h"
#include "database/schema.h"
#include "database/tabela_versao_dados.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSet>

#include <stdexcept>

using namespace tavir;
using namespace tavir::test;

namespace {

// The period tables of the layout, the identification with the indicator columns of the
// authority's layout; the tables that a version 1.00 database held in an older form
// (kTabelasAntigasDoLeiaute), and those under them, come from that form instead.
std::vector<SchemaTable> tabelasDoPeriodo(const TContextoZET &ctx)
{
    QSet<QString> antigas;
    for (const QString &c : kTabelasAntigasDoLeiaute) {
        if (c.startsWith(QLatin1String("CREATE TABLE ")))
            antigas.insert(c.section(QLatin1Char(' '), 2, 2));
    }
    // The tank and nozzle registers came with the upgrade to 1.07.
    antigas.insert(QStringLiteral("T412_CADASTROTANQUE"));
    antigas.insert(QStringLiteral("T413_BICOBOMBA"));
    std::vector<LayoutTable> leiaute;
    for (const LayoutTable &t : layoutTables(ctx.Tabelas())) {
        if (antigas.contains(t.name) || antigas.contains(t.parent))
            antigas.insert(t.name);
        else
            leiaute.push_back(t);
    }
    std::vector<SchemaTable> out = layoutSchema(leiaute);
    for (SchemaTable &t : out) {
        if (t.name != QLatin1String("T101_IDENTIFICACAO"))
            continue;
        const auto acrescenta = [&t](const char *pNome, ColumnType pTipo, int pTamanho) {
            const QString nome = QStringLiteral("T101_") + QLatin1String(pNome);
            for (const SchemaColumn &c : t.columns) {
                if (c.name == nome)
                    return;
            }
            t.columns.push_back(SchemaColumn{nome, pTipo, pTamanho, 0, false, {}});
        };
        for (const char *c : {"IND_ED", "IND_ISS", "IND_ICMS", "IND_IPI", "IND_GEF"})
            acrescenta(c, ColumnType::SmallInt, 0);
        for (const char *c : {"IND_EC", "IND_RT", "IND_ST", "IND_AT", "IND_RI", "PRF_RIDF", "PRF_RUDF", "PRF_LMC", "PRF_RV", "PRF_RI"})
            acrescenta(c, ColumnType::VarChar, 1);
    }
    return out;
}

// Three taxpayers (the third without periods), three periods (blocked, open, open without
// movement), their identifications, profiles, a generation with a signature and a transmission,
// and G610 rows in the blocked and in an open period.
const QStringList kDados = {
    QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, IE, UF, CPF, IND_EC, IND_ICMS, IND_IPI, CHECKREG) "
                   "values (1, 'Posto Central Ltda', '0734567800155', 'DF', '12345678909', 1, 1, 0, 'ANTIGO01');"),
    QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, IE, UF, CPF, IND_ICMS) values (2, 'Comércio Ágil', '0798765400177', 'DF', '98765432100', 1);"),
    QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, IE, UF, IND_ICMS, IND_ST) values (3, 'Sem Período SA', '0711111100111', 'GO', 1, 1);"),
    QStringLiteral("insert into PERFIL (CODIGO_PERFIL, CONTRIBUINTE, PERFIL, DATA_INICIAL, DATA_FINAL, PRF_ICMS, PRF_ISS, PRF_RIDF, PRF_LMC, PRF_RV, PRF_RUDF, PRF_RI) "
                   "values (1, 1, 'f', '2014-02-01', '2014-02-28', 2, 9, 1, 0, 1, 1, 0);"),
    QStringLiteral("insert into PERFIL (CODIGO_PERFIL, CONTRIBUINTE, PERFIL, DATA_INICIAL, DATA_FINAL, PRF_ICMS, PRF_ISS, PRF_RIDF, PRF_LMC, PRF_RV, PRF_RUDF, PRF_RI) "
                   "values (2, 3, 'g', '2014-02-01', '2014-02-28', 2, 9, 1, 1, 1, 1, 1);"),
    QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, PERIODO_FISCAL, DATA_INICIAL, DATA_FINAL, STATUS, MOVIMENTO_BLOQUEADO, "
                   "COMMOVIMENTO, OBRIGATORIEDADE, CONTRIBUINTE_SUBSTITUTO_NA_UF) values (1, 1, '012014', '2014-01-01', '2014-01-31', 'F', 'S', '1', 'G', 'S');"),
    QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, PERIODO_FISCAL, DATA_INICIAL, DATA_FINAL, STATUS, MOVIMENTO_BLOQUEADO, "
                   "COMMOVIMENTO, OBRIGATORIEDADE, CONTRIBUINTE_SUBSTITUTO_NA_UF) values (2, 1, '022014', '2014-02-01', '2014-02-28', 'F', 'N', '0', 'D', 'S');"),
    QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, PERIODO_FISCAL, STATUS, MOVIMENTO_BLOQUEADO, COMMOVIMENTO, OBRIGATORIEDADE, "
                   "CONTRIBUINTE_SUBSTITUTO_NA_UF) values (3, 2, '022014', 'N', 'N', '0', 'F', 'S');"),
    QStringLiteral("insert into T101_IDENTIFICACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T101_CPF, T101_IND_ED, T101_IND_IPI, T101_PRF_RIDF, T101_IND_GEF) "
                   "values (1, 1, '12345678909', 1, 1, '1', 5);"),
    QStringLiteral("insert into T101_IDENTIFICACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T101_CPF, T101_IND_ED, T101_IND_IPI, T101_PRF_RIDF, T101_IND_GEF) "
                   "values (2, 1, '12345678909', 1, 1, '1', 5);"),
    QStringLiteral("insert into T101_IDENTIFICACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T101_CPF, T101_IND_ED, T101_IND_IPI, T101_PRF_RIDF, T101_IND_GEF) "
                   "values (3, 1, '98765432100', 0, 1, '1', 5);"),
    QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME) values (2, 1, 'F001', 'Distribuidora Norte');"),
    QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF) values (10, 2, 'DF');"),
    QStringLiteral("insert into ASSINATURA (ASSINATURA, CODIGO_GERACAO) values (20, 10);"),
    QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO, PROTOCOLO_TRANSMISSAO) values (30, 10, '12345678901234567890');"),
    QStringLiteral("insert into T542_GIEFSTDAAT values (1, 1, 10.00);"),
    QStringLiteral("insert into T542_GIEFSTDAAT values (2, 1, 20.00);"),
    QStringLiteral("insert into T542_GIEFSTDAAT values (2, 2, 30.00);"),
    QStringLiteral("insert into T544_GIEFSTDAST values (2, 1, 0);"),
    QStringLiteral("insert into T545_GIEFSTDASTUF values (2, 1, 'GO', 3, 10.00);"),
    QStringLiteral("insert into TA02_GIEFSTDASTTOTALUF values (2, 1, 'GO', 0);"),
};

class AtualizacaoPeloModulo : public Inicio
{
protected:
    // A database of version 1.00 in the data folder, as the program of that version left it. It is
    // made once per build of this program (which holds its tables and rows) and of the database
    // library, for the rules installed, and copied: the cases test the upgrade, not this making.
    void base100()
    {
        ASSERT_TRUE(QDir().mkpath(pastas.dados));
        const auto faz = [this](const QString &destino) {
            TContextoZET ctx;
            if (!ctx.carregarContextoTxt(pastas.instalacao + QStringLiteral("/RegrasValidacao")))
                throw std::runtime_error("as regras instaladas não carregam");
            FbConnectParams p;
            p.database = destino;
            p.userName = QStringLiteral("SYSDBA");
            std::vector<SchemaTable> tabelas = tabelasFixasAntigas();
            for (SchemaTable &t : tabelasDoPeriodo(ctx))
                tabelas.push_back(std::move(t));
            criaBaseVersao1(p, tabelas, kTabelasAntigasDoLeiaute + kDados, 0, "0", 0);
        };
        if (qEnvironmentVariableIsEmpty("TAVIR_CACHE_BANCOS")) {
            faz(banco());
            return;
        }
        QFile regras(pastas.instalacao + QStringLiteral("/RegrasValidacao/contexto.rgv"));
        ASSERT_TRUE(regras.open(QIODevice::ReadOnly));
        const QFileInfo programa(QCoreApplication::applicationFilePath());
        QCryptographicHash receita(QCryptographicHash::Sha256);
        receita.addData(programa.fileName().toUtf8() + ' ' + QByteArray::number(programa.lastModified().toMSecsSinceEpoch()) + ' ' +
                        QByteArray::number(programa.size()) + '\n');
        receita.addData(regras.readAll());
        copiaBancoGuardadoNomeado(banco(), QStringLiteral("base de dados 1.00"),
                                  construcaoBancoGuardado() + QStringLiteral("_base100_") +
                                      QString::fromLatin1(receita.result().toHex().left(24)) + QStringLiteral(".fdb"),
                                  faz);
    }

    // Every stored checksum of the table equals the one computed from its row as the program reads it.
    void checksumsValidos(TClientDataSet &cds)
    {
        cds.Close();
        cds.Open();
        ASSERT_GT(cds.RecordCount(), 0) << cds.Name().toStdString();
        for (cds.First(); !cds.Eof(); cds.Next())
            EXPECT_EQ(cds.FieldByName(QStringLiteral("CHECKREG")).AsString(), TDM::calcCheck(cds)) << cds.Name().toStdString();
    }
};

} // namespace

TEST_F(AtualizacaoPeloModulo, A100DatabaseGoesThroughEveryItemToTheCurrentVersionKeepingItsRows)
{
    base100();
    ASSERT_TRUE(inicia()) << (mensagens.empty() ? "" : mensagens.back().second.toStdString());
    EXPECT_TRUE(perguntas.isEmpty());
    // 1.03 warned once, for the open period that had G610 rows.
    EXPECT_EQ(textos(TTipoMensagem::Aviso), QStringList{QStringLiteral("Os Registros da G610 e G615 serão excluidos!")});

    // The module's own datasets see the new checksums as valid.
    checksumsValidos(dm->cdsMovimento);
    checksumsValidos(dm->cdsContribuinte);
    dm->cdsGerM.Close();
    dm->cdsGerM.ParamByName(QStringLiteral("movimento")).setAsInteger(2);
    dm->cdsGerM.ParamByName(QStringLiteral("UF")).setAsString(QStringLiteral("DF"));
    checksumsValidos(dm->cdsGerM);
    for (TClientDataSet *cds : {&dm->cdsAssM, &dm->cdsTraM}) {
        cds->Close();
        cds->ParamByName(QStringLiteral("codigo_geracao")).setAsInteger(10);
        checksumsValidos(*cds);
    }
    dm->cdsPerfil.Close();
    dm->cdsPerfil.ParamByName(QStringLiteral("CONTRIBUINTE")).setAsInteger(1);
    checksumsValidos(dm->cdsPerfil);
    dm.reset();

    EXPECT_EQ(versaoDoBanco(), QStringLiteral("1.13 [0]"));
    // The rows stay.
    EXPECT_EQ(coluna(QStringLiteral("select MOVIMENTO from MOVIMENTO order by 1")), nomes({u"1", u"2", u"3"}));
    EXPECT_EQ(coluna(QStringLiteral("select CONTRIBUINTE || ':' || NOME_EMPR from CONTRIBUINTE order by 1")),
              (QStringList{QStringLiteral("1:Posto Central Ltda"), QStringLiteral("2:Comércio Ágil"), QStringLiteral("3:Sem Período SA")}));
    EXPECT_EQ(coluna(QStringLiteral("select T110_NOME from T110_PARTICIPANTE")), QStringList{QStringLiteral("Distribuidora Norte")});
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from PERFIL")), QStringList{QStringLiteral("2")});
    // 1.03: G610 rows of the open period go, the blocked period keeps its own.
    EXPECT_EQ(coluna(QStringLiteral("select T000_MOVIMENTO from T542_GIEFSTDAAT")), QStringList{QStringLiteral("1")});
    // 1.11: no taxpayer keeps a CPF; the identification of the blocked period keeps its own.
    EXPECT_EQ(coluna(QStringLiteral("select coalesce(CPF, 'nulo') from CONTRIBUINTE order by CONTRIBUINTE")),
              nomes({u"nulo", u"nulo", u"nulo"}));
    EXPECT_EQ(coluna(QStringLiteral("select coalesce(T101_CPF, 'nulo') from T101_IDENTIFICACAO order by T000_MOVIMENTO")),
              nomes({u"12345678909", u"nulo", u"nulo"}));
    // 1.12: the substitute flag is reset where the identification says so (blocked periods too).
    EXPECT_EQ(coluna(QStringLiteral("select CONTRIBUINTE_SUBSTITUTO_NA_UF from MOVIMENTO order by MOVIMENTO")), nomes({u"N", u"N", u"S"}));
    // 1.13: indicators of the open periods cleared, the GEF indicator derived; the blocked one untouched.
    EXPECT_EQ(coluna(QStringLiteral("select coalesce(T101_IND_IPI, -1) || ':' || coalesce(T101_PRF_RIDF, '-') || ':' || T101_IND_GEF "
                                    "from T101_IDENTIFICACAO order by T000_MOVIMENTO")),
              nomes({u"1:1:5", u"-1:-:1", u"-1:-:8"}));
    EXPECT_EQ(coluna(QStringLiteral("select coalesce(IND_ICMS, -1) || ':' || coalesce(IND_ST, -1) from CONTRIBUINTE order by CONTRIBUINTE")),
              nomes({u"-1:-1", u"-1:-1", u"-1:-1"}));
    EXPECT_EQ(coluna(QStringLiteral("select coalesce(PRF_RIDF, -1) || ':' || PRF_ICMS from PERFIL order by CODIGO_PERFIL")),
              nomes({u"-1:2", u"-1:2"}));
    // The plain scripts ran as well: the GNRE tables exist.
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from LOTE")), QStringList{QStringLiteral("0")});
}

TEST_F(AtualizacaoPeloModulo, AnItemThatFailsInCodeIsNotRecordedAndRunsAgainAtTheNextStart)
{
    base100();
    // Without the identification's GEF column item 1.13 cannot do its work.
    executa({QStringLiteral("alter table T101_IDENTIFICACAO drop T101_IND_GEF")});
    EXPECT_FALSE(inicia());
    const QStringList erros = textos(TTipoMensagem::Erro);
    ASSERT_EQ(erros.size(), 1);
    EXPECT_TRUE(erros[0].startsWith(QStringLiteral("Não foi possível atualizar a base de dados.\r\nMotivo: "))) << erros[0].toStdString();
    dm.reset();
    // The upgrade ran on a copy: the database stays as it was, and every item runs at the next start.
    EXPECT_EQ(versaoDoBanco(), QStringLiteral("1.00 [0]"));

    executa({QStringLiteral("alter table T101_IDENTIFICACAO add T101_IND_GEF smallint")});
    mensagens.clear();
    ASSERT_TRUE(inicia()) << (mensagens.empty() ? "" : mensagens.back().second.toStdString());
    dm.reset();
    EXPECT_EQ(versaoDoBanco(), QStringLiteral("1.13 [0]"));
    EXPECT_EQ(coluna(QStringLiteral("select coalesce(T101_IND_GEF, -1) from T101_IDENTIFICACAO order by T000_MOVIMENTO")),
              nomes({u"-1", u"1", u"8"}));
}

TEST_F(AtualizacaoPeloModulo, StampingReadsTheTaxpayersAfreshWhenTheirListWasAlreadyOpen)
{
    base100();
    ASSERT_TRUE(inicia()) << (mensagens.empty() ? "" : mensagens.back().second.toStdString());
    // The taxpayers' list is open (as the main window keeps it) before a taxpayer is added.
    dm->cdsContribuinte.Close();
    dm->cdsContribuinte.Open();
    executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, IE, UF) values (4, 'Recém Chegado ME', '100000001', 'GO')"),
             QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, PERIODO_FISCAL, DATA_INICIAL, DATA_FINAL, STATUS, "
                            "MOVIMENTO_BLOQUEADO, COMMOVIMENTO, OBRIGATORIEDADE, CONTRIBUINTE_SUBSTITUTO_NA_UF) "
                            "values (4, 4, '032014', '2014-03-01', '2014-03-31', 'F', 'S', '1', 'D', 'N')"),
             QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF) values (11, 4, 'GO')"),
             QStringLiteral("insert into ASSINATURA (ASSINATURA, CODIGO_GERACAO) values (21, 11)"),
             QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO, PROTOCOLO_TRANSMISSAO) "
                            "values (31, 11, '22345678901234567890')")});

    dm->update_CheckReg();

    // The new period's generation, signature and transmission carry their checksums.
    dm->cdsGerM.Close();
    dm->cdsGerM.ParamByName(QStringLiteral("movimento")).setAsInteger(4);
    dm->cdsGerM.ParamByName(QStringLiteral("UF")).setAsString(QStringLiteral("GO"));
    checksumsValidos(dm->cdsGerM);
    for (TClientDataSet *cds : {&dm->cdsAssM, &dm->cdsTraM}) {
        cds->Close();
        cds->ParamByName(QStringLiteral("codigo_geracao")).setAsInteger(11);
        checksumsValidos(*cds);
    }
}
