/*
 * Holds SQL text only: both functions return lists of DDL statements and execute nothing, so the
 * caller needs a Firebird connection of its own and decides how to commit them. Each entry is one
 * whole statement without a terminator. The statements must run in list order, since a later one
 * may refer to a table that an earlier one creates. They do not check whether a table or column
 * already exists.
 */
#pragma once

// The period tables the engine writes that the test layout lacks, with their one-row keys, for
// the tests and benchmarks that run the engine over a database of the test layout.

#include <QString>
#include <QStringList>

namespace tavir::test {

// Glues each statement from a head, the shared key columns, the table's own columns and the
// closing constraint, so the commas at the joints must fit. No one piece is valid SQL by itself.
inline QStringList tabelasDoMotorTeste()
{
    // Ends in a comma and a space, so at least one more column must follow it. The columns are
    // "not null" because Firebird refuses a primary key over nullable ones.
    const QString chave = QStringLiteral("T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, ");
    // Brings its own leading comma and also closes the parenthesis of "create table": pk("T382")
    // gives ", constraint PK_T382 primary key (T000_MOVIMENTO, T001_SEQUENCIAL))". The column list
    // before it must therefore end without a comma.
    const auto pk = [](const char *apelido) {
        return QStringLiteral(", constraint PK_%1 primary key (T000_MOVIMENTO, T001_SEQUENCIAL))").arg(QLatin1String(apelido));
    };
    // The number is padded to two digits, giving T388_VL_01 to T388_VL_22; the last column gets no
    // comma because pk adds one.
    QString t388 = QStringLiteral("create table T388_ICMSAPURACAO (") + chave;
    for (int i = 1; i <= 22; ++i)
        t388 += QStringLiteral("T388_VL_%1 numeric(18,2)%2").arg(i, 2, 10, QLatin1Char('0')).arg(i < 22 ? QStringLiteral(", ") : QString());
    // Here the padding is three digits, T396_VL_001 to T396_VL_017, unlike the two of T388.
    QString t396 = QStringLiteral("create table T396_IPIAPURACAO (") + chave;
    for (int i = 1; i <= 17; ++i)
        t396 += QStringLiteral("T396_VL_%1 numeric(18,2)%2").arg(i, 3, 10, QLatin1Char('0')).arg(i < 17 ? QStringLiteral(", ") : QString());
    // T388 must come before T386, whose foreign key refers to it; deleting a T388 row also deletes
    // its T386 rows. T386 writes its constraints out instead of using pk because its key has a
    // third column, which lets one T388 row have several adjustments.
    return {
        QStringLiteral("create table T382_ICMSPERIODOAPURACAO (") + chave + QStringLiteral("T382_DT_INI date, T382_DT_FIN date") + pk("T382"),
        t388 + pk("T388"),
        QStringLiteral("create table T386_ICMSAJUSTEAPURACAO (") + chave
            + QStringLiteral("T002_2_INCREMENTO integer not null, T386_UF_AJ varchar(2), T386_COD_AJ integer, "
                             "T386_VL_AJ numeric(18,2), T386_IND_AP smallint, "
                             "constraint PK_T386 primary key (T000_MOVIMENTO, T001_SEQUENCIAL, T002_2_INCREMENTO), "
                             "constraint FK_T388_T386 foreign key (T000_MOVIMENTO, T001_SEQUENCIAL) "
                             "references T388_ICMSAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL) on delete cascade)"),
        QStringLiteral("create table T390_IPIPERIODOAPURACAO (") + chave + QStringLiteral("T390_DT_INI date, T390_DT_FIN date") + pk("T390"),
        t396 + pk("T396"),
        QStringLiteral("create table T260_ISSPERIODOAPURACAO (") + chave + QStringLiteral("T260_DT_INI date, T260_DT_FIN date") + pk("T260"),
        QStringLiteral("create table T805_QCC (") + chave + QStringLiteral("T805_IND_QCA smallint, T805_DT_INI date, T805_DT_FIN date")
            + pk("T805"),
        QStringLiteral("create table T807_QCCCREDITOACUMULADO (") + chave
            + QStringLiteral("T807_VL_REM numeric(18,2), T807_VL_ACUM numeric(18,2), T807_VL_PU numeric(18,2), "
                             "T807_VL_TUT numeric(18,2), T807_VL_SLD numeric(18,2)")
            + pk("T807"),
        QStringLiteral("create table T811_QAF (") + chave + QStringLiteral("T811_IND_GIAF smallint, T811_DT_INI date, T811_DT_FIN date")
            + pk("T811"),
        QStringLiteral("create table T108_CONTABILISTA (") + chave
            + QStringLiteral("T108_NOME varchar(100), T108_CPF varchar(11), T108_CNPJ varchar(14), T108_CRC varchar(15), "
                             "T108_UF varchar(2), T108_COD_MUN integer, T108_COD_ASSIN integer, T108_CEP integer, "
                             "T108_END varchar(60), T108_NUM varchar(10), T108_COMPL varchar(60), T108_BAIRRO varchar(60), "
                             "T108_CEP_CP integer, T108_CP integer, T108_FONE varchar(20), T108_FAX varchar(20), "
                             "T108_EMAIL varchar(100)")
            + pk("T108"),
    };
}

//! The tables and columns a whole generated record file fills beyond the test layout's and the
//! period engine's: the fuel indicator, the participants of the other states, the declared ST total.
inline QStringList tabelasDoArquivoCompletoTeste()
{
    // The last entry alters a table instead of creating it, so TA02_GIEFSTDASTTOTALUF must already
    // be in the database.
    return {
        QStringLiteral("create table T371_LANCNFVALORPARCIAL (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                       "T371_IND_PETR smallint, constraint PK_T371 primary key (T000_MOVIMENTO, T001_SEQUENCIAL))"),
        QStringLiteral("create table TA02_PARTICIPANTE_PRUMO (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                       "TA02_COD_PART varchar(60), TA02_NOME varchar(100), TA02_COD_PAIS integer, TA02_CNPJ varchar(14), "
                       "TA02_CPF varchar(11), TA02_IE varchar(14), TA02_UF varchar(2), primary key (T000_MOVIMENTO, T001_SEQUENCIAL))"),
        QStringLiteral("alter table TA02_GIEFSTDASTTOTALUF add TA02_VL_TOT_ST_DEC numeric(18,2)"),
    };
}

} // namespace tavir::test
