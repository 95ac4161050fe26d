// The period commands the period form runs as one command each: unlocking a generated period,
// replacing a period by an empty one, and the month's profile written when a period is created;
// and the status bar's description of a period.

#include "periods/perfis_contribuinte.h"
#include "periods/tests/periodo_teste.h"

#include <QDir>

using namespace tavir;
using namespace tavir::test;

namespace {

// Sets up a locked period with direct SQL and condenses what the unlock touches into one string,
// so that a test can compare the whole state before and after with a single expectation.
class ComandosDoFormulario : public Periodo
{
protected:
    //! A locked period with two generations (BA and SE), the first signed and, when asked,
    //! transmitted, its G610 rows, and a CPF in its identification and its taxpayer.
    int bloqueado(bool transmitido)
    {
        // Created by the engine rather than by SQL, so that the identification row updated below
        // already exists.
        const int m = motor->criarMovimento(novo(u"S"));
        // Generation 10 (BA, the taxpayer's own state) carries the signature and 11 (SE) has none,
        // so a test can tell which one was removed. The codes are fixed: GERACAO must be empty of
        // them before a second call.
        executa({QStringLiteral("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'S' where MOVIMENTO = %1").arg(m),
                 QStringLiteral("update T101_IDENTIFICACAO set T101_CPF = '52998224725' where T000_MOVIMENTO = %1").arg(m),
                 QStringLiteral("update CONTRIBUINTE set CPF = '52998224725' where CONTRIBUINTE = 1"),
                 QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF) values (10, %1, 'BA')").arg(m),
                 QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF) values (11, %1, 'SE')").arg(m),
                 QStringLiteral("insert into ASSINATURA (ASSINATURA, CODIGO_GERACAO) values (20, 10)"),
                 QStringLiteral("insert into T542_GIEFSTDAAT (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO) values (%1, 1, 1)").arg(m),
                 QStringLiteral("insert into T542_GIEFSTDAAT (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO) values (%1, 1, 2)").arg(m)});
        if (transmitido)
            executa({QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO) values (30, 10)")});
        return m;
    }
    //! What the unlock changes: lock, generations, G610 rows and the two CPFs.
    QString estado(int m)
    {
        // Reads as lock|substitute, states, G610 count, identification CPF, taxpayer CPF, for
        // instance "S|0 BA,SE 2 52998224725 52998224725". A null CPF shows as "-"; with no
        // generation left the states are empty, which leaves two spaces in a row.
        return coluna(QStringLiteral("select MOVIMENTO_BLOQUEADO || '|' || DOCUMENTO_SUBSTITUTO from MOVIMENTO where MOVIMENTO = %1").arg(m)).join(',')
               + QLatin1Char(' ') + coluna(QStringLiteral("select UF from GERACAO where MOVIMENTO = %1 order by UF").arg(m)).join(',')
               + QLatin1Char(' ')
               + coluna(QStringLiteral("select count(*) from T542_GIEFSTDAAT where T000_MOVIMENTO = %1").arg(m)).join(',')
               + QLatin1Char(' ')
               + coluna(QStringLiteral("select coalesce(T101_CPF, '-') from T101_IDENTIFICACAO where T000_MOVIMENTO = %1").arg(m)).join(',')
               + QLatin1Char(' ') + coluna(QStringLiteral("select coalesce(CPF, '-') from CONTRIBUINTE where CONTRIBUINTE = 1")).join(',');
    }
};

TEST_F(ComandosDoFormulario, DesbloqueioApagaAsGeracoesConformeATransmissao)
{
    struct Caso
    {
        bool transmitido;
        bool substituto;
        // The expected estado after the unlock, also used as the trace label of the case.
        const char *depois;
    };
    const Caso casos[] = {
        // A transmitted generation: only the taxpayer's state's generation goes.
        {true, false, "N|0 SE 0 - -"},
        // Never transmitted: every generation goes; the purpose question's answer makes it "1".
        {false, true, "N|1  0 - -"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.depois);
        // The first case leaves generation 11 (SE) behind, and bloqueado inserts codes 10 and 11
        // again, so the earlier round's rows have to go first.
        executa({QStringLiteral("delete from MOVIMENTO"), QStringLiteral("delete from GERACAO")});
        const int m = bloqueado(c.transmitido);
        // Both cases must start from the same state; otherwise the difference afterwards could not
        // be put down to the transmission and the flag.
        EXPECT_EQ(estado(m), QStringLiteral("S|0 BA,SE 2 52998224725 52998224725"));
        ASSERT_TRUE(motor->desbloquearMovimento(m, c.substituto));
        EXPECT_EQ(estado(m), QLatin1String(c.depois));
        EXPECT_TRUE(checkRegConfere(m));
    }
    // An unknown period number is answered with false, not with an exception.
    EXPECT_FALSE(motor->desbloquearMovimento(999, false));
}

// Makes the fixture's AntesDeGravar hook throw at one table after another, so the unlock is
// stopped at different points and whatever it had already written must be rolled back.
TEST_F(ComandosDoFormulario, DesbloqueioQueFalhaDeixaTudoComoEstava)
{
    // The same period serves every round, which works only because each failed unlock must leave
    // it unchanged for the next.
    const int m = bloqueado(true);
    const QString antes = estado(m);
    for (const char *tabela : {"GERACAO", "MOVIMENTO", "T544_GIEFSTDAST", "CONTRIBUINTE"}) {
        SCOPED_TRACE(tabela);
        falharEm = QLatin1String(tabela);
        // The flag is true here so that a leaked write to MOVIMENTO would show as "S|1" or "N|1"
        // in estado. EXPECT_THROW also accepts types derived from TavirError.
        EXPECT_THROW(motor->desbloquearMovimento(m, true), TavirError);
        EXPECT_EQ(estado(m), antes);
    }
    // The hook compares every table with this name, so it must be emptied before the unlock can
    // succeed.
    falharEm.clear();
    ASSERT_TRUE(motor->desbloquearMovimento(m, false));
    EXPECT_EQ(estado(m), QStringLiteral("N|0 SE 0 - -"));
}

TEST_F(ComandosDoFormulario, SubstituicaoPorMovimentoVazioNumSoComando)
{
    const int antigo = motor->criarMovimento(novo(u"S"));
    ASSERT_GT(antigo, 0);
    // Rows, counters and folder are recorded before the failure, since the period must come out of
    // it with all three intact.
    const QStringList linhasAntigas = linhasPorTabela(antigo);
    const QStringList contadoresAntigos = contadores(antigo);
    const QString pasta = dm->PastaDoMovimento(antigo, QStringLiteral("032024"));
    ASSERT_TRUE(QFileInfo::exists(pasta));
    TNovoMovimento d = novo(u"S");
    d.ComMovimento = QStringLiteral("1");

    // A failure while the old period is deleted keeps it whole and creates nothing.
    falharEm = QStringLiteral("CFOPDIARIO");
    EXPECT_THROW(motor->substituirPorMovimentoVazio(antigo, d), EDatabaseError);
    // Without a where clause, this also proves that no row of the new period was left behind.
    EXPECT_EQ(coluna(QStringLiteral("select MOVIMENTO from MOVIMENTO")), QStringList{QString::number(antigo)});
    EXPECT_EQ(linhasPorTabela(antigo), linhasAntigas);
    EXPECT_EQ(contadores(antigo), contadoresAntigos);
    // A folder does not come back with a database rollback, so it must still be there after a
    // failed command.
    EXPECT_TRUE(QFileInfo::exists(pasta));

    falharEm.clear();
    const int novoNumero = motor->substituirPorMovimentoVazio(antigo, d);
    // The empty period gets a higher number of its own; it does not take over the old one.
    ASSERT_GT(novoNumero, antigo);
    EXPECT_EQ(coluna(QStringLiteral("select MOVIMENTO || ' ' || COMMOVIMENTO from MOVIMENTO")),
              QStringList{QStringLiteral("%1 1").arg(novoNumero)});
    // Entries look like "T805_QCC=0"; the equals sign in the suffix keeps a count such as 10 from
    // passing.
    for (const QString &t : linhasPorTabela(antigo))
        EXPECT_TRUE(t.endsWith(QStringLiteral("=0"))) << t.toStdString();
    EXPECT_TRUE(contadores(antigo).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(pasta));
    EXPECT_TRUE(checkRegConfere(novoNumero));
}

TEST_F(ComandosDoFormulario, PerfilDoMesGravadoNaCriacaoDivideOAno)
{
    // One profile covering all of 2023, clear of the fixture's own profile of March 2024.
    executa({QStringLiteral("insert into PERFIL (CODIGO_PERFIL, CONTRIBUINTE, PERFIL, DATA_INICIAL, DATA_FINAL, COD_BF_ICMS, PRF_ICMS, "
                            "PRF_ISS) values (1005, 1, 'h', '2023-01-01', '2023-12-31', 1, 0, 9)")});
    const auto cria = [&](const char16_t *periodo) {
        TNovoMovimento d = novo(u"S", periodo);
        d.PerfilOriginal = QStringLiteral("h");
        d.GravarPerfilSTDA = true;
        return motor->criarMovimento(d);
    };
    // The second creation has to divide what the first left after February. The year ends up as
    // January, February, March and April to December, with no gap or overlap between the rows.
    ASSERT_GT(cria(u"022023"), 0);
    ASSERT_GT(cria(u"032023"), 0);
    EXPECT_EQ(coluna(QStringLiteral("select PERFIL || ' ' || DATA_INICIAL || ' ' || DATA_FINAL from PERFIL where CONTRIBUINTE = 1 "
                                    "and DATA_INICIAL < '2024-01-01' order by DATA_INICIAL")),
              (QStringList{QStringLiteral("h 2023-01-01 2023-01-31"), QStringLiteral("h 2023-02-01 2023-02-28"),
                           QStringLiteral("h 2023-03-01 2023-03-31"), QStringLiteral("h 2023-04-01 2023-12-31")}));
    TOperacoesPerfil perfis(*dm);
    // Months 4 and 12 both fall in the April to December row, at its two ends. The last day comes
    // from stepping a month ahead and a day back: 2023-02-01 gives 2023-02-28.
    for (const int mes : {1, 2, 3, 4, 12}) {
        const QDate ini(2023, mes, 1);
        EXPECT_TRUE(perfis.localizaRegistroPerfilContribuinte(QStringLiteral("123456789"), ini, ini.addMonths(1).addDays(-1), true))
            << mes;
    }
    // Without the flag the engine writes no profile.
    ASSERT_GT(motor->criarMovimento(novo(u"S", u"052023")), 0);
    // Four rows of 2023 plus the fixture's one of 2024; May would have split the April to December
    // row had the flag been set.
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from PERFIL where CONTRIBUINTE = 1")), QStringList{QStringLiteral("5")});
}

TEST_F(ComandosDoFormulario, DescricaoDoMovimentoNaBarraDeStatus)
{
    const int d = motor->criarMovimento(novo(u"D"));
    // The stored values are formatted for display: period "032024" becomes 03/2024 and CNPJ
    // 11222333000181 gets its punctuation.
    EXPECT_EQ(motor->descricaoMovimento(d), QStringLiteral("Padaria D'Ouro Ltda - CNPJ: 11.222.333/0001-81 - IE: 123456789 - UF Origem: BA - "
                                                           "Período: 03/2024 - Apuração do ICMS/IPI - Finalidade: Original - "
                                                           "Conteúdo: Com dados informados"));
    // An unknown period gives an empty text rather than an error.
    EXPECT_TRUE(motor->descricaoMovimento(999).isEmpty());
}

} // namespace
