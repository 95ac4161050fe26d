/*
 * Builds databases of an older schema version for tests to work on. criaBaseAntiga picks the
 * commands from the two constant lists and hands them, with the fixed tables cut back by
 * tabelasFixasAntigas, to criaBaseVersao1, which creates the file, runs everything as one script
 * and then overwrites the version row. The order matters: fixed tables, period tables, rows, then
 * the caller's extras. The rows of the period tables are inserted without column names, so their
 * values must follow the column order of the CREATE TABLE texts.
 */
#pragma once

// A database of schema version 1.0x with rows, as the program of that time left it: the fixed
// tables of then, the period tables the upgrade items change, and rows in every one of them.

#include "database/database_schema.h"
#include "database/processa_sql.h"
#include "database/tabela_versao_dados.h"
#include "platform/firebird/fb_attachment.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace tavir::test {

// The fixed tables as a 1.00 database held them: no GNRE tables, no cascade of the substitute
// inscriptions, the five profile columns required and a shorter transmission protocol.
inline std::vector<SchemaTable> tabelasFixasAntigas()
{
    std::vector<SchemaTable> out;
    // Each table is taken by value, so the changes below touch a copy and not the current schema.
    // Whatever is not changed here comes from that schema as it stands: a table or column newly
    // added to fixedTables also turns up in the old database unless it is taken out in this loop.
    for (SchemaTable t : DatabaseSchema::fixedTables()) {
        if (t.name == QLatin1String("LOTE") || t.name == QLatin1String("GUIA") || t.name == QLatin1String("MOTIVOREJEICAO"))
            continue;
        if (t.name == QLatin1String("INSCRICOESSUBSTITUTAS")) {
            // All foreign keys go, not only their cascade rule. This lets kDadosAntigos insert the
            // inscription of taxpayer 99, for whom there is no CONTRIBUINTE row.
            t.foreignKeys.clear();
            t.indexes.clear();
        }
        for (SchemaColumn &c : t.columns) {
            // Every PRF_ column except PRF_ICMS and PRF_ISS becomes required, so a PERFIL row for
            // this database must fill them all, as the one in kDadosAntigos does with PRF_RIDF,
            // PRF_LMC, PRF_RV, PRF_RUDF and PRF_RI.
            if (t.name == QLatin1String("PERFIL") && c.name.startsWith(QLatin1String("PRF_")) && c.name != QLatin1String("PRF_ICMS")
                && c.name != QLatin1String("PRF_ISS"))
                c.notNull = true;
            // Matched by column name in whichever table has it. The protocol in kDadosAntigos has
            // exactly 20 digits and so fills the old column to its end; a longer one would not
            // fit.
            if (c.name == QLatin1String("PROTOCOLO_TRANSMISSAO"))
                c.length = 20;
        }
        out.push_back(t);
    }
    return out;
}

// The period tables the upgrade items change, in the shape the shipped empty database of that
// time gave them.
inline const QStringList kTabelasAntigasDoLeiaute = {
    QStringLiteral("CREATE TABLE T405_CADASTROBOMBA (T000_MOVIMENTO INTEGER NOT NULL, T001_SEQUENCIAL INTEGER NOT NULL, "
                   "T405_EQP_FAB VARCHAR(20), T405_EQP_CNPJ VARCHAR(14), CONSTRAINT PK_T405 PRIMARY KEY (T000_MOVIMENTO, T001_SEQUENCIAL));"),
    QStringLiteral("CREATE TABLE T406_COMBUSTIVEL (T000_MOVIMENTO INTEGER NOT NULL, T001_SEQUENCIAL INTEGER NOT NULL, "
                   "T406_COD_ITEM VARCHAR(28), T406_COD_INF_OBS VARCHAR(6), CONSTRAINT PK_T406 PRIMARY KEY (T000_MOVIMENTO, T001_SEQUENCIAL));"),
    QStringLiteral("CREATE TABLE T407_TANQUEMOVIMENTACAO (T000_MOVIMENTO INTEGER NOT NULL, T001_SEQUENCIAL INTEGER NOT NULL, "
                   "T407_VOL_FECH NUMERIC(13,3), CONSTRAINT PK_T407 PRIMARY KEY (T000_MOVIMENTO, T001_SEQUENCIAL));"),
    QStringLiteral("CREATE TABLE T408_ENCERRANTE (T000_MOVIMENTO INTEGER NOT NULL, T001_SEQUENCIAL INTEGER NOT NULL, "
                   "T408_BICO VARCHAR(6), CONSTRAINT PK_T408 PRIMARY KEY (T000_MOVIMENTO, T001_SEQUENCIAL));"),
    QStringLiteral("CREATE TABLE T410_COMBUSTIVELMOVIMENTACAO (T000_MOVIMENTO INTEGER NOT NULL, T001_SEQUENCIAL INTEGER NOT NULL, "
                   "T410_DT_MOV DATE, T410_VL_UNIT NUMERIC(13,3), CONSTRAINT PK_T410 PRIMARY KEY (T000_MOVIMENTO, T001_SEQUENCIAL));"),
    QStringLiteral("CREATE TABLE T411_TANQUEENTRADA (T000_MOVIMENTO INTEGER NOT NULL, T001_SEQUENCIAL INTEGER NOT NULL, "
                   "T411_CNPJ VARCHAR(14), T411_UF CHAR(2) NOT NULL, T411_IE VARCHAR(14) NOT NULL, T411_DT_DOC DATE, "
                   "CONSTRAINT PK_T411 PRIMARY KEY (T000_MOVIMENTO, T001_SEQUENCIAL));"),
    QStringLiteral("CREATE TABLE T542_GIEFSTDAAT (T000_MOVIMENTO INTEGER NOT NULL, T001_SEQUENCIAL INTEGER NOT NULL, "
                   "T542_VL NUMERIC(15,2), CONSTRAINT PK_T542 PRIMARY KEY (T000_MOVIMENTO, T001_SEQUENCIAL));"),
    QStringLiteral("CREATE TABLE T544_GIEFSTDAST (T000_MOVIMENTO INTEGER NOT NULL, T001_SEQUENCIAL INTEGER NOT NULL, "
                   "T544_VL_TOT_ST_COMB NUMERIC(15,2), CONSTRAINT PK_T544 PRIMARY KEY (T000_MOVIMENTO, T001_SEQUENCIAL));"),
    QStringLiteral("CREATE TABLE T545_GIEFSTDASTUF (T000_MOVIMENTO INTEGER NOT NULL, T001_SEQUENCIAL INTEGER NOT NULL, "
                   "T545_UF VARCHAR(2), T545_IND_TP_ST SMALLINT, T545_VL_TOT_DEC_ST NUMERIC(15,2), "
                   "CONSTRAINT PK_T545 PRIMARY KEY (T000_MOVIMENTO, T001_SEQUENCIAL));"),
    QStringLiteral("CREATE TABLE TA02_GIEFSTDASTTOTALUF (T000_MOVIMENTO INTEGER NOT NULL, T001_SEQUENCIAL INTEGER NOT NULL, "
                   "TA02_UF VARCHAR(2), TA02_VL_TOT_ST_COMB NUMERIC(15,2), CONSTRAINT PK_TA02 PRIMARY KEY (T000_MOVIMENTO, T001_SEQUENCIAL));"),
};

// The rows of an older database: three periods (blocked, open, and one without the lock flag),
// two taxpayers and an orphaned substitute inscription, masks, a transmission, fuel-station and
// STDA rows.
inline const QStringList kDadosAntigos = {
    QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, IE, UF, CPF) values (1, 'Posto Central Ltda', '0734567800155', 'DF', '12345678909');"),
    QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, IE, UF) values (2, 'Comércio Ágil', '0798765400177', 'DF');"),
    QStringLiteral("insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST) values (1, 'GO', '101010100');"),
    QStringLiteral("insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST) values (99, 'MG', '0620000000000');"),
    QStringLiteral("insert into PERFIL (CODIGO_PERFIL, CONTRIBUINTE, PERFIL, PRF_ICMS, PRF_ISS, PRF_RIDF, PRF_LMC, PRF_RV, PRF_RUDF, PRF_RI) "
                   "values (1, 1, 'f', 2, 9, 1, 0, 1, 1, 0);"),
    QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, PERIODO_FISCAL, STATUS, MOVIMENTO_BLOQUEADO) values (1, 1, '012014', 'F', 'S');"),
    QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, PERIODO_FISCAL, STATUS, MOVIMENTO_BLOQUEADO) values (2, 1, '022014', 'F', 'N');"),
    QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, PERIODO_FISCAL, STATUS) values (3, 2, '022014', 'N');"),
    QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF) values (10, 1, 'DF');"),
    QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO, PROTOCOLO_TRANSMISSAO) values (30, 10, '12345678901234567890');"),
    QStringLiteral("insert into MASCARA (TABELA, CAMPO, EDITMASK) values ('CONTADOR', 'CRC', '>ll-999999;0; ');"),
    QStringLiteral("insert into MASCARA (TABELA, CAMPO, EDITMASK) values ('CONTABILISTA', 'T108_CRC', '');"),
    QStringLiteral("insert into MASCARA (TABELA, CAMPO, EDITMASK) values ('CONTRIBUINTE', 'CEP', '99999-999;0; ');"),
    QStringLiteral("insert into T405_CADASTROBOMBA values (2, 1, 'FAB-01', '12345678000195');"),
    QStringLiteral("insert into T405_CADASTROBOMBA values (2, 2, null, '98765432000198');"),
    QStringLiteral("insert into T406_COMBUSTIVEL values (2, 1, 'GASOLINA', 'OBS1');"),
    QStringLiteral("insert into T408_ENCERRANTE values (2, 1, 'B1');"),
    QStringLiteral("insert into T410_COMBUSTIVELMOVIMENTACAO values (2, 1, '2014-02-03', 2.899);"),
    QStringLiteral("insert into T411_TANQUEENTRADA values (2, 1, '12345678000195', 'GO', '1234567', '2014-02-04');"),
    QStringLiteral("insert into T544_GIEFSTDAST values (1, 1, 99.00);"),
    QStringLiteral("insert into T544_GIEFSTDAST values (2, 1, 0);"),
    QStringLiteral("insert into T544_GIEFSTDAST values (3, 1, 42.00);"),
    QStringLiteral("insert into T545_GIEFSTDASTUF values (1, 1, 'GO', 3, 7.00);"),
    QStringLiteral("insert into T545_GIEFSTDASTUF values (2, 1, 'GO', 3, 10.00);"),
    QStringLiteral("insert into T545_GIEFSTDASTUF values (2, 2, 'MG', 3, 5.50);"),
    QStringLiteral("insert into T545_GIEFSTDASTUF values (2, 3, 'SP', 1, 100.00);"),
    QStringLiteral("insert into T545_GIEFSTDASTUF values (2, 4, 'GO', 3, 2.00);"),
    QStringLiteral("insert into T545_GIEFSTDASTUF values (3, 1, 'RJ', 3, null);"),
    QStringLiteral("insert into TA02_GIEFSTDASTTOTALUF values (1, 1, 'GO', 1.00);"),
    QStringLiteral("insert into TA02_GIEFSTDASTTOTALUF values (2, 1, 'GO', 0);"),
    QStringLiteral("insert into TA02_GIEFSTDASTTOTALUF values (2, 2, 'MG', 0);"),
    QStringLiteral("insert into TA02_GIEFSTDASTTOTALUF values (2, 3, 'SP', 50.00);"),
    QStringLiteral("insert into TA02_GIEFSTDASTTOTALUF values (3, 1, 'RJ', 8.00);"),
};

//! Makes the database of `p` with the tables and commands given, recorded at version 1.`release`
//! with the state character and resume point given.
inline void criaBaseVersao1(const FbConnectParams &p, const std::vector<SchemaTable> &tabelas, const QStringList &comandos,
                            int release, const char *situacao, int seq)
{
    FbAttachment::createDatabase(p);
    // Declared before processa and t, which both keep its address, so that it is destroyed after
    // them.
    FbAttachment a;
    a.attach(p);
    TProcessaSQL processa;
    processa.Conexao = &a;
    // The tables come first because the commands insert into them. The script is passed with its
    // terminators, so the entries of comandos end in ";" like those of the constants above.
    processa.SQLPadrao = schemaScript(tabelas) + comandos;
    processa.Executar();
    TTabelaVersaoDados t;
    t.setConexao(&a);
    // Makes sure that ControleVersao and its row exist; on an empty table the update below would
    // change nothing.
    t.Open();
    // Needs no where, as the table has one row. The state goes between quotes as plain text, so it
    // must be a single character or empty to fit the column. With release 5, state "1" and resume
    // point 12 the row reads as version 1.05, sbScriptEmExecucao, to go on from 12. The object t
    // still holds the values Open read, so it must not be asked for the version after this.
    a.executeImmediate(QStringLiteral("update ControleVersao set Versao = 1, ReleaseVersao = %1, Situacao = '%2', SeqUltCmdExec = %3")
                           .arg(release)
                           .arg(QLatin1String(situacao))
                           .arg(seq));
}

//! Makes the older database at `arquivo`, recorded at version 1.`release` with the state character
//! and resume point given; the tables named in `semTabelas` and their rows are left out, the
//! commands of `extras` run last.
inline void criaBaseAntiga(const QString &arquivo, int release, const char *situacao, int seq,
                           const QStringList &semTabelas = {}, const QStringList &extras = {})
{
    // Only the path is set; the other connection parameters keep their defaults.
    FbConnectParams p;
    p.database = arquivo;
    QStringList comandos;
    // Tables before rows, and the filter keeps that order. Within kDadosAntigos the order counts
    // too: a taxpayer comes before its periods, a period before its GERACAO row, and that before
    // the transmission naming it.
    for (const QString &c : kTabelasAntigasDoLeiaute + kDadosAntigos) {
        // A plain, case-sensitive text search over the whole command, so one name drops both the
        // CREATE TABLE and the inserts: "T405_CADASTROBOMBA" removes the table and its two rows.
        // Give full names, since "GIEFSTDAST" alone would hit T544, T545 and TA02, and "MOVIMENTO"
        // would hit every period table through its T000_MOVIMENTO column. With an empty list
        // nothing is dropped.
        if (!std::any_of(semTabelas.begin(), semTabelas.end(), [&c](const QString &t) { return c.contains(t); }))
            comandos.append(c);
    }
    // The fixed tables do not pass through the filter, so naming one of them in semTabelas takes
    // away its rows but leaves the table. The extras are not filtered either; running last, they
    // can alter or add to all that was made before them.
    criaBaseVersao1(p, tabelasFixasAntigas(), comandos + extras, release, situacao, seq);
}

} // namespace tavir::test
