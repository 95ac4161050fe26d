/*
 * Exercises the operations that set, compute, find and add a taxpayer's dated profile rows,
 * against the PERFIL table of a test database. The fixture adds its own rows on top of the base
 * fixture's; each test then calls the operations and reads the table back, as one text line per
 * row or through the dataset when the checksum matters. The expectations pin how a row wider than
 * the requested period is cut: it keeps its key and shrinks to the period, while the days left
 * over go to new rows holding the old values.
 */
#include "periods/tests/periodo_teste.h"

#include "periods/perfis_contribuinte.h"

using namespace tavir;
using namespace tavir::test;

namespace {

class PerfisNoBanco : public Periodo
{
protected:
    void SetUp() override
    {
        Periodo::SetUp();
        // Row 1002 spans the whole of 2019, so a month inside it leaves days on both sides; row
        // 1003 covers January 2024 alone. Their keys lie above 1000, which lets a test pick out
        // the rows created by a split by asking for lower keys.
        executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, IE, UF) values (2, 'Oficina Boa Vista', '111111111', 'BA')"),
                 QStringLiteral("insert into PERFIL (CODIGO_PERFIL, CONTRIBUINTE, PERFIL, DATA_INICIAL, DATA_FINAL, COD_BF_ICMS, PRF_ICMS, "
                                "PRF_ISS) values (1002, 1, 'fi', '2019-01-01', '2019-12-31', 0, 2, 2)"),
                 QStringLiteral("insert into PERFIL (CODIGO_PERFIL, CONTRIBUINTE, PERFIL, DATA_INICIAL, DATA_FINAL, COD_BF_ICMS, PRF_ICMS, "
                                "PRF_ISS, PRF_RIDF) values (1003, 2, 'gi', '2024-01-01', '2024-01-31', 1, 1, 2, 0)")});
        // Built here and held in an optional because the constructor takes *dm, which the base
        // SetUp has to prepare first.
        perfis.emplace(*dm);
        perfis->OnErro = [this](const QString &e) { erros.append(e); };
    }

    QString linha(int chave)
    {
        // In SQL a null operand makes the whole concatenation null, so the nullable columns are
        // coalesced to '-'. A key with no row yields an empty string, which fails the comparison
        // instead of crashing.
        return coluna(QStringLiteral("select PERFIL || ' ' || DATA_INICIAL || ' ' || DATA_FINAL || ' ' || COD_BF_ICMS || ' ' || "
                                     "coalesce(PRF_ICMS, '-') || ' ' || coalesce(PRF_ISS, '-') || ' ' || coalesce(PRF_RIDF, '-') || ' ' || "
                                     "coalesce(PRF_RUDF, '-') from PERFIL where CODIGO_PERFIL = %1")
                          .arg(chave))
            .value(0);
    }

    //! True when the profile row carries the checksum its dataset computes (the rows the test
    //! inserted by hand carry none).
    bool checkRegConfere(int contribuinte, int chave)
    {
        // Closing both the client dataset and its source makes Open run the query again for this
        // taxpayer, so the check sees what the operation wrote and not rows loaded earlier.
        TClientDataSet &cds = dm->cdsPerfil;
        cds.Close();
        dm->Perfil.sqlds.Close();
        cds.ParamByName(QStringLiteral("CONTRIBUINTE")).setValue(contribuinte);
        cds.Open();
        // Locate comes first because the stored field and calcCheck both work on the current row;
        // a missing key stops at the && and returns false.
        return cds.Locate(QStringLiteral("CODIGO_PERFIL"), FbValue(chave))
               && cds.FieldByName(QStringLiteral("CHECKREG")).AsString() == TDM::calcCheck(cds);
    }

    std::optional<TOperacoesPerfil> perfis;
    QStringList erros;
};

TEST_F(PerfisNoBanco, PerfilSTDADeUmMesDivideALinhaQueCobre)
{
    QString letras;
    ASSERT_TRUE(perfis->setarPerfilSTDA(1, QStringLiteral("032019"), letras));
    EXPECT_EQ(letras, QStringLiteral("h"));
    // The month's row is the old one rewritten under key 1002, with new letters and tax codes.
    EXPECT_EQ(linha(1002), QStringLiteral("h 2019-03-01 2019-03-31 1 0 9 - -"));
    EXPECT_TRUE(checkRegConfere(1, 1002));
    // The months before and after keep the year's profile on rows of their own.
    const QStringList resto = coluna(QStringLiteral("select CODIGO_PERFIL from PERFIL where CONTRIBUINTE = 1 and CODIGO_PERFIL < 1000 "
                                                    "order by DATA_INICIAL"));
    // Asserted, not just expected, since resto[0] and resto[1] are indexed below.
    ASSERT_EQ(resto.size(), 2);
    EXPECT_EQ(linha(resto[0].toInt()), QStringLiteral("fi 2019-01-01 2019-02-28 0 2 2 - -"));
    EXPECT_EQ(linha(resto[1].toInt()), QStringLiteral("fi 2019-04-01 2019-12-31 0 2 2 - -"));
    for (const QString &k : resto)
        EXPECT_TRUE(checkRegConfere(1, k.toInt()));
    // April is split off the rest of the year in turn.
    ASSERT_TRUE(perfis->setarPerfilSTDA(1, QStringLiteral("042019"), letras));
    // April starts on the first day of the April to December row, so this cut leaves a single
    // remainder, from May on.
    EXPECT_EQ(linha(resto[1].toInt()), QStringLiteral("h 2019-04-01 2019-04-30 1 0 9 - -"));
    EXPECT_EQ(coluna(QStringLiteral("select PERFIL || ' ' || DATA_INICIAL || ' ' || DATA_FINAL from PERFIL where CONTRIBUINTE = 1 "
                                    "order by DATA_INICIAL")),
              (QStringList{QStringLiteral("fi 2019-01-01 2019-02-28"), QStringLiteral("h 2019-03-01 2019-03-31"),
                           QStringLiteral("h 2019-04-01 2019-04-30"), QStringLiteral("fi 2019-05-01 2019-12-31"),
                           QStringLiteral("f 2024-03-01 2024-03-31")}));
    // A row of exactly the month is rewritten, nothing added.
    ASSERT_TRUE(perfis->setarPerfilSTDA(1, QStringLiteral("042019"), letras));
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from PERFIL where CONTRIBUINTE = 1")), QStringList{QStringLiteral("5")});
    EXPECT_FALSE(perfis->setarPerfilSTDA(99, QStringLiteral("042019"), letras));
    // The refusal for taxpayer 99 just above is a plain false; it does not go through OnErro.
    EXPECT_TRUE(erros.isEmpty());
}

TEST_F(PerfisNoBanco, PerfilSTDAPorInscricaoMantemAsLetras)
{
    TFlagsPerfilSTDA flags;
    // Set to true so that the check below proves the call overwrites the flags it is given.
    flags.Iss = true;
    QString letras;
    ASSERT_TRUE(perfis->setarPerfilSTDA(QStringLiteral("111111111"), QDate(2024, 1, 10), QDate(2024, 1, 20), flags, letras));
    EXPECT_EQ(letras, QStringLiteral("gi"));
    EXPECT_TRUE(flags.SimplesNacional);
    EXPECT_FALSE(flags.Iss);
    // The letters stay 'gi', unlike the 'h' of the month overload, yet the tax codes become the
    // same 0 and 9.
    EXPECT_EQ(linha(1003), QStringLiteral("gi 2024-01-10 2024-01-20 1 0 9 - -"));
    // Periods need not be whole months: 10 to 20 January leaves 1 to 9 and 21 to 31, both with the
    // former PRF_ICMS and PRF_RIDF.
    EXPECT_EQ(coluna(QStringLiteral("select PERFIL || ' ' || DATA_INICIAL || ' ' || DATA_FINAL || ' ' || PRF_ICMS || ' ' || PRF_RIDF "
                                    "from PERFIL where CONTRIBUINTE = 2 and CODIGO_PERFIL <> 1003 order by DATA_INICIAL")),
              (QStringList{QStringLiteral("gi 2024-01-01 2024-01-09 1 0"), QStringLiteral("gi 2024-01-21 2024-01-31 1 0")}));
    EXPECT_FALSE(perfis->setarPerfilSTDA(QStringLiteral("000000000"), QDate(2024, 1, 1), QDate(2024, 1, 31), flags, letras));
}

TEST_F(PerfisNoBanco, CalculoDoPerfilDoMesNaoGravaNada)
{
    const QString todas = QStringLiteral("select CODIGO_PERFIL || ' ' || PERFIL || ' ' || DATA_INICIAL || ' ' || DATA_FINAL || ' ' || "
                                         "COD_BF_ICMS from PERFIL order by 1");
    // Snapshot of the table, compared again at the end after both successful and refused
    // calculations.
    const QStringList antes = coluna(todas);
    QString letras;
    ASSERT_TRUE(perfis->calculaPerfilSTDA(1, QStringLiteral("032019"), letras));
    EXPECT_EQ(letras, QStringLiteral("h"));
    EXPECT_FALSE(perfis->calculaPerfilSTDA(1, QStringLiteral("132019"), letras));
    EXPECT_FALSE(perfis->calculaPerfilSTDA(99, QStringLiteral("032019"), letras));
    TFlagsPerfilSTDA flags;
    // For the same March 2019 the overload by inscription answers with the covering row's 'fi',
    // where the one by taxpayer number gave 'h'.
    ASSERT_TRUE(perfis->calculaPerfilSTDA(QStringLiteral("123456789"), QDate(2019, 3, 1), QDate(2019, 3, 31), flags, letras));
    EXPECT_EQ(letras, QStringLiteral("fi"));
    EXPECT_TRUE(flags.SimplesNacional);
    // No row of this taxpayer covers March 2021; the calculation still succeeds and falls back to
    // 'h'.
    ASSERT_TRUE(perfis->calculaPerfilSTDA(QStringLiteral("123456789"), QDate(2021, 3, 1), QDate(2021, 3, 31), flags, letras));
    EXPECT_EQ(letras, QStringLiteral("h"));
    EXPECT_EQ(coluna(todas), antes);
}

TEST_F(PerfisNoBanco, InscricaoFicticiaGanhaOPrimeiroPerfilForaDaImportacao)
{
    // Importing, a month without a profile is not found and nothing is written.
    EXPECT_EQ(perfis->localizaRegistroPerfilContribuinte(QStringLiteral("111111111"), QDate(2024, 2, 1), QDate(2024, 2, 29), true),
              std::nullopt);
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from PERFIL where CONTRIBUINTE = 2")), QStringList{QStringLiteral("1")});
    const std::optional<int> chave =
        perfis->localizaRegistroPerfilContribuinte(QStringLiteral("111111111"), QDate(2024, 2, 1), QDate(2024, 2, 29), false);
    ASSERT_TRUE(chave.has_value());
    // The values 1 1 2 0 - are those of row 1003 with the dates moved to February.
    EXPECT_EQ(linha(*chave), QStringLiteral("gi 2024-02-01 2024-02-29 1 1 2 0 -"));
    EXPECT_TRUE(checkRegConfere(2, *chave));
    // A real inscription is never given a copy.
    EXPECT_EQ(perfis->localizaRegistroPerfilContribuinte(QStringLiteral("123456789"), QDate(2025, 2, 1), QDate(2025, 2, 28), false),
              std::nullopt);
    // A period lying inside a row is enough to find it: 5 to 6 March falls within row 1001.
    EXPECT_EQ(perfis->localizaRegistroPerfilContribuinte(QStringLiteral("123456789"), QDate(2024, 3, 5), QDate(2024, 3, 6), false),
              std::optional<int>(1001));
}

TEST_F(PerfisNoBanco, AdicionarPerfilPelasLetras)
{
    TIndicadoresPerfil ind;
    ind.CodBfIcms = true;
    ind.IndRidf = true;
    ind.IndRUDF = true;
    perfis->adicionarPerfilContribuinte(QStringLiteral("123456789"), QStringLiteral("i"), QDate(2025, 1, 1), QDate(2025, 12, 31), ind,
                                        true);
    // The key is read now because the second call moves this row's start to June, after which the
    // date would no longer find it.
    const QString nova = coluna(QStringLiteral("select CODIGO_PERFIL from PERFIL where DATA_INICIAL = '2025-01-01'")).value(0);
    EXPECT_EQ(linha(nova.toInt()), QStringLiteral("i 2025-01-01 2025-12-31 0 9 2 0 1"));
    // On the covering row; letters that say nothing of the forms leave them as they were.
    perfis->adicionarPerfilContribuinte(QStringLiteral("123456789"), QStringLiteral("fgh"), QDate(2025, 6, 1), QDate(2025, 6, 30), {},
                                        true);
    // With default indicators COD_BF_ICMS and PRF_RIDF go from 0 to 1, while the 9 and 2 set
    // through the letter 'i' remain.
    EXPECT_EQ(linha(nova.toInt()), QStringLiteral("fgh 2025-06-01 2025-06-30 1 9 2 1 1"));
    EXPECT_TRUE(checkRegConfere(1, nova.toInt()));
    // The taxpayer's own checksum is stamped again.
    TClientDataSet &c = dm->cdsContribuinte;
    c.Close();
    dm->Contribuinte.sqlds.Close();
    c.Open();
    ASSERT_TRUE(c.Locate(QStringLiteral("CONTRIBUINTE"), FbValue(1)));
    EXPECT_EQ(c.FieldByName(QStringLiteral("CHECKREG")).AsString(), TDM::calcCheck(c));
}

} // namespace
