#include "database/datamodules/tests/inicio_teste.h"

using namespace tavir;
using namespace tavir::test;

namespace {

class ContextoPeriodo : public Inicio
{
protected:
    void SetUp() override
    {
        Inicio::SetUp();
        ASSERT_TRUE(inicia());
        dm.reset();
        // Periods: 1 with every flag blank, 2 filled in, 3 blocked; the identification rows carry
        // the taxpayer's indicators (the profile record's columns of the identification table).
        executa({
            QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, UF) values (1, 'Atacado Sol', 'DF')"),
            QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, DATA_INICIAL, DATA_FINAL, CNPJ_MF, OBRIGATORIEDADE, "
                           "PERFIL_RESULTANTE, COMMOVIMENTO, EXEC_CA, EXEC_RE, MOVIMENTO_BLOQUEADO, IND_IMUN, IND_PETR) "
                           "values (1, 1, '2015-03-01', '2015-03-31', '11222333000181', '  ', '', ' ', '', ' ', 'N', 1, 0)"),
            QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, OBRIGATORIEDADE, PERFIL_RESULTANTE, COMMOVIMENTO, "
                           "EXEC_CA, EXEC_RE, MOVIMENTO_BLOQUEADO) values (2, 1, 'G', 'B', '1', 'N', 'N', 'N')"),
            QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, EXEC_CA, MOVIMENTO_BLOQUEADO) values (3, 1, 'N', 'S')"),
            QStringLiteral("insert into T101_IDENTIFICACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T101_IE, T101_IND_EC, T101_IND_ISS, "
                           "T101_IND_ICMS, T101_IND_IPI, T101_PRF_ICMS) values (1, 1, '0734567800155', '', 0, 1, 0, 'B')"),
        });
        ASSERT_TRUE(inicia());
        // The identification dataset reads every column of the identification table.
        TClientDataSet *ident = dm->FindClientDataSet(QStringLiteral("cdsIdentificacao"));
        ASSERT_NE(ident, nullptr);
        ident->setCommandText(QStringLiteral("select * from T101_IDENTIFICACAO where T000_MOVIMENTO = :T000_MOVIMENTO"));
    }

    TDadosMovimento &movimento() { return dm->ContextoAplicacao()->DadosMovimento(); }
};

} // namespace

TEST_F(ContextoPeriodo, BlankColumnsOfThePeriodGiveTheirDefaults)
{
    movimento().atualizaDados(1);
    EXPECT_EQ(movimento().Movimento, 1);
    EXPECT_EQ(movimento().Obrigatoriedade, QLatin1Char('A'));
    EXPECT_EQ(movimento().PerfilValidacao, QLatin1Char('A'));
    EXPECT_EQ(movimento().ComMovimento, QLatin1Char('0'));
    EXPECT_EQ(movimento().ExecutaCalculoAutomatico(), QLatin1Char('S'));
    EXPECT_EQ(movimento().ExecutaReclassificacao(), QLatin1Char('S'));
    EXPECT_FALSE(movimento().MovimentoBloqueado);
    EXPECT_EQ(movimento().Data_Inicial, QDate(2015, 3, 1));
    EXPECT_EQ(movimento().Data_Final, QDate(2015, 3, 31));
    EXPECT_EQ(movimento().CNPJ_MF, QStringLiteral("11222333000181"));

    movimento().atualizaDados(2);
    EXPECT_EQ(movimento().Obrigatoriedade, QLatin1Char('G'));
    EXPECT_EQ(movimento().PerfilValidacao, QLatin1Char('B'));
    EXPECT_EQ(movimento().ComMovimento, QLatin1Char('1'));
    EXPECT_EQ(movimento().ExecutaCalculoAutomatico(), QLatin1Char('N'));
    EXPECT_EQ(movimento().ExecutaReclassificacao(), QLatin1Char('N'));

    movimento().atualizaDados(3);
    EXPECT_TRUE(movimento().MovimentoBloqueado);
    movimento().atualizaDados(-1);
    EXPECT_EQ(movimento().Movimento, -1);
    EXPECT_FALSE(movimento().MovimentoBloqueado);
}

TEST_F(ContextoPeriodo, CalculationFlagWritesThroughUnlessUnchangedOrBlocked)
{
    movimento().atualizaDados(2);
    const QStringList antes = coluna(QStringLiteral("select EXEC_CA || ':' || coalesce(CHECKREG, '') from MOVIMENTO where MOVIMENTO = 2"));
    movimento().setExecutaCalculoAutomatico(QLatin1Char('N'));
    EXPECT_EQ(coluna(QStringLiteral("select EXEC_CA || ':' || coalesce(CHECKREG, '') from MOVIMENTO where MOVIMENTO = 2")), antes);

    movimento().setExecutaCalculoAutomatico(QLatin1Char('S'));
    EXPECT_EQ(coluna(QStringLiteral("select EXEC_CA from MOVIMENTO where MOVIMENTO = 2")), QStringList{QStringLiteral("S")});
    // The row was stamped with the checksum of what it now holds.
    dm->cdsMovimento.Close();
    dm->cdsMovimento.Open();
    ASSERT_TRUE(dm->cdsMovimento.Locate(QStringLiteral("MOVIMENTO"), FbValue(2)));
    EXPECT_EQ(dm->cdsMovimento.FieldByName(QStringLiteral("CHECKREG")).AsString(), TDM::calcCheck(dm->cdsMovimento));

    movimento().atualizaDados(3);
    movimento().setExecutaCalculoAutomatico(QLatin1Char('S'));
    EXPECT_EQ(movimento().ExecutaCalculoAutomatico(), QLatin1Char('S'));
    EXPECT_EQ(coluna(QStringLiteral("select EXEC_CA from MOVIMENTO where MOVIMENTO = 3")), QStringList{QStringLiteral("N")});

    // The class operation stores the flag of another period and marks the open one.
    movimento().atualizaDados(2);
    movimento().setExecutaCalculoAutomatico(QLatin1Char('N'));
    TDadosMovimento::AtualizaCalculoAutomatico(*dm, 1, QLatin1Char('N'));
    EXPECT_EQ(coluna(QStringLiteral("select EXEC_CA from MOVIMENTO where MOVIMENTO = 1")), QStringList{QStringLiteral("N")});
    EXPECT_EQ(movimento().ExecutaCalculoAutomatico(), QLatin1Char('S'));
    TDadosMovimento::AtualizaCalculoAutomatico(*dm, 3, QLatin1Char('S'));
    EXPECT_EQ(coluna(QStringLiteral("select EXEC_CA from MOVIMENTO where MOVIMENTO = 3")), QStringList{QStringLiteral("N")});
}

TEST_F(ContextoPeriodo, IdentificationIndicatorsAndMarkers)
{
    movimento().atualizaDados(1);
    TDadosIdentificacao &id = dm->ContextoAplicacao()->DadosIdentificacao();
    id.atualizaDados(1);
    EXPECT_EQ(id.Movimento, 1);
    // IND_IPI 0 (1) + IND_IMUN 1 (2) + IND_ISS 0 (16); IND_ICMS 1 and IND_PETR 0 add nothing.
    EXPECT_EQ(id.Marcadores, 19);
    EXPECT_EQ(id.IE, QStringLiteral("0734567800155"));
    EXPECT_EQ(id.IND_EC, QChar());
    EXPECT_EQ(id.IND_ISS, QLatin1Char('0'));
    EXPECT_EQ(id.IND_ICMS, QLatin1Char('1'));
    EXPECT_EQ(id.IND_IMUN, QLatin1Char('1'));
    EXPECT_EQ(id.PRF_ICMS, QLatin1Char('B'));
    EXPECT_EQ(id.PRF_RI, QChar());
    // The dataset it opened is closed again.
    EXPECT_FALSE(dm->FindClientDataSet(QStringLiteral("cdsIdentificacao"))->Active());
}

TEST_F(ContextoPeriodo, MaintenanceHooksMarkCalculationsOnlyForTheirSourceRecords)
{
    movimento().atualizaDados(2);
    TClientDataSet *produtos = dm->FindClientDataSet(QStringLiteral("cdsPRODUTO"));         // record 0200
    TClientDataSet *participantes = dm->FindClientDataSet(QStringLiteral("cdsPARTICIPANTE")); // record 0150
    ASSERT_NE(produtos, nullptr);
    ASSERT_NE(participantes, nullptr);
    dm->AfterPostManutencao(*produtos);
    dm->AfterDeleteManutencao(dm->cdsMovimento);
    EXPECT_EQ(movimento().ExecutaCalculoAutomatico(), QLatin1Char('N'));
    dm->AfterDeleteManutencao(*participantes);
    EXPECT_EQ(movimento().ExecutaCalculoAutomatico(), QLatin1Char('S'));
    EXPECT_EQ(coluna(QStringLiteral("select EXEC_CA from MOVIMENTO where MOVIMENTO = 2")), QStringList{QStringLiteral("S")});
}
