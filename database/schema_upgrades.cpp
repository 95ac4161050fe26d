// The upgrade items that bring a database of an earlier version to the executable's schema.
// Every item is plain DDL and DML the engine accepts, one command per transaction. An item that
// fails stops the upgrade; it runs on a copy of the database, so the database stays as it was
// and the next start runs the upgrade again.

#include "database/database_schema.h"

#include "platform/firebird/fb_error.h"

namespace tavir {

namespace {

// Builds one upgrade item. Versao is 1 for every item made here, so only the release tells them
// apart. The commands are stored as given, so each caller supplies the terminators. An empty list
// makes an item without SQL, used for releases whose work is done by a hook and for those that
// only keep their place in the sequence.
TScriptSQL script(int release, const QStringList &comandos, const QStringList &comentarios = {})
{
    TScriptSQL s;
    s.Versao = 1;
    s.ReleaseVersao = release;
    s.ComandosSQL = comandos;
    s.Comentarios = comentarios;
    return s;
}

// A column the layout now requires becomes NOT NULL where its rows allow it: rows stored without
// a value keep none (nothing is invented for them) and the column then keeps taking null.
QString tornaObrigatoria(const QString &tabela, const QString &coluna)
{
    // The ALTER goes through EXECUTE STATEMENT because a block cannot hold DDL directly. The block
    // ends with "^", so it belongs inside comTermo. For a column that was just added, the test
    // comes down to whether the table has rows: in an empty table it becomes NOT NULL, while in a
    // filled one each row holds null and the column stays nullable. Both results let the upgrade
    // go on, where a plain SET NOT NULL could stop it.
    return QStringLiteral("EXECUTE BLOCK AS\n"
                          "BEGIN\n"
                          "  IF (NOT EXISTS (SELECT 1 FROM %1 WHERE %2 IS NULL)) THEN\n"
                          "    EXECUTE STATEMENT 'ALTER TABLE %1 ALTER %2 SET NOT NULL';\n"
                          "END^")
        .arg(tabela, coluna);
}

// The fuel-station tables whose columns the shipped empty database named by internal domains.
const QString kTabelasCombustivel = QStringLiteral("'T405_CADASTROBOMBA', 'T406_COMBUSTIVEL', 'T407_TANQUEMOVIMENTACAO', "
                                                   "'T408_ENCERRANTE', 'T410_COMBUSTIVELMOVIMENTACAO', 'T411_TANQUEENTRADA'");

// The column of a fuel-station table that the shipped empty database made with the internal
// domain `dominio` gets the type `tipo`; a database made another way has no such column.
QString alteraTipoPeloDominio(const QString &dominio, const QString &tipo)
{
    // Walks the catalog and alters each matching column; with no match the loop runs zero times
    // and the command still succeeds. The catalog pads names with blanks, which TRIM removes, as
    // they would otherwise end up inside the double quotes of the ALTER. `tipo` is pasted into a
    // single-quoted text and so must not contain a single quote. Ends with "^", for use inside
    // comTermo.
    return QStringLiteral("EXECUTE BLOCK AS\n"
                          "  DECLARE TABELA VARCHAR(63);\n"
                          "  DECLARE COLUNA VARCHAR(63);\n"
                          "BEGIN\n"
                          "  FOR SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS\n"
                          "      WHERE RDB$FIELD_SOURCE = '%1' AND RDB$RELATION_NAME IN (%2)\n"
                          "      INTO :TABELA, :COLUNA DO\n"
                          "    EXECUTE STATEMENT 'ALTER TABLE \"' || TABELA || '\" ALTER \"' || COLUNA || '\" TYPE %3';\n"
                          "END^")
        .arg(dominio, kTabelasCombustivel, tipo);
}

// Creates a table unless one of that name exists, whatever columns the existing one has; it is
// then left as it is, rows included. `tabela` must be in upper case, as the catalog stores it.
// `criacao` becomes a single-quoted text inside the block, so it must contain no single quote and
// no terminator of its own. Ends with "^", for use inside comTermo.
QString criaSeAusente(const QString &tabela, const QString &criacao)
{
    return QStringLiteral("EXECUTE BLOCK AS\n"
                          "BEGIN\n"
                          "  IF (NOT EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '%1')) THEN\n"
                          "    EXECUTE STATEMENT '%2';\n"
                          "END^")
        .arg(tabela, criacao);
}

// Puts commands that contain ";" between a change of terminator to "^" and the change back. Each
// command passed in must end with "^". The first line added still ends with ";" and the last with
// "^", each being the terminator in force when it is read.
QStringList comTermo(const QStringList &comandos)
{
    return QStringList{QStringLiteral("SET TERM ^ ;")} + comandos + QStringList{QStringLiteral("SET TERM ; ^")};
}

// Makes the rows of INSCRICOESSUBSTITUTAS go with their CONTRIBUINTE. The DELETE has to come
// first: a row whose CONTRIBUINTE does not exist would make the engine refuse the foreign key. It
// still ends with ";", as it stands before the change of terminator. The constraint and the index
// are each created only when their name is missing from the catalog, so a database that already
// has one of them passes through without an error.
QStringList item102()
{
    return {
        QStringLiteral("DELETE FROM INSCRICOESSUBSTITUTAS WHERE CONTRIBUINTE NOT IN (SELECT CONTRIBUINTE FROM CONTRIBUINTE);"),
        QStringLiteral("SET TERM ^ ;"),
        QStringLiteral("EXECUTE BLOCK AS\n"
                       "BEGIN\n"
                       "  IF (NOT EXISTS (SELECT 1 FROM RDB$REF_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'FK_CONTRIBUINTE_INSCSSUBST')) THEN\n"
                       "    EXECUTE STATEMENT 'ALTER TABLE INSCRICOESSUBSTITUTAS ADD CONSTRAINT FK_CONTRIBUINTE_INSCSSUBST "
                       "FOREIGN KEY (CONTRIBUINTE) REFERENCES CONTRIBUINTE (CONTRIBUINTE) ON DELETE CASCADE';\n"
                       "END^"),
        QStringLiteral("EXECUTE BLOCK AS\n"
                       "BEGIN\n"
                       "  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'FKI_CONTRIBUINTE_INSCSSUBST')) THEN\n"
                       "    EXECUTE STATEMENT 'CREATE INDEX FKI_CONTRIBUINTE_INSCSSUBST ON INSCRICOESSUBSTITUTAS (CONTRIBUINTE)';\n"
                       "END^"),
        QStringLiteral("SET TERM ; ^"),
    };
}

// Fills two stored totals again from the T545 rows with T545_IND_TP_ST = 3: the total of the
// period in T544 and the total of each state in TA02. Only periods that are not blocked are
// touched; the figures of a blocked one stay as they were stored.
QStringList item106()
{
    // %1 takes the alias of the table being updated. IS DISTINCT FROM counts a null
    // MOVIMENTO_BLOQUEADO as not blocked; with "<>" the comparison would be unknown and such
    // periods would be left out. A row whose period is not in MOVIMENTO is not updated either.
    const QString periodoAberto = QStringLiteral("EXISTS (SELECT 1 FROM MOVIMENTO M WHERE M.MOVIMENTO = %1.T000_MOVIMENTO "
                                                 "AND M.MOVIMENTO_BLOQUEADO IS DISTINCT FROM 'S')");
    // The EXISTS in each WHERE keeps a stored total where there is nothing to compute it from;
    // without it the subquery would give null and overwrite the value. In the first command the
    // SUM passes over nulls: rows of 100.00, null and 50.00 give 150.00, and a period with nulls
    // alone is not changed.
    return {
        QStringLiteral("UPDATE T544_GIEFSTDAST S\n"
                       "   SET S.T544_VL_TOT_ST_COMB = (SELECT SUM(U.T545_VL_TOT_DEC_ST) FROM T545_GIEFSTDASTUF U\n"
                       "        WHERE U.T000_MOVIMENTO = S.T000_MOVIMENTO AND U.T545_IND_TP_ST = 3)\n"
                       " WHERE %1\n"
                       "   AND EXISTS (SELECT 1 FROM T545_GIEFSTDASTUF U WHERE U.T000_MOVIMENTO = S.T000_MOVIMENTO\n"
                       "        AND U.T545_IND_TP_ST = 3 AND U.T545_VL_TOT_DEC_ST IS NOT NULL);")
            .arg(periodoAberto.arg(QStringLiteral("S"))),
        // Of several rows of one state, the last one in table order gives the total.
        QStringLiteral("UPDATE TA02_GIEFSTDASTTOTALUF T\n"
                       "   SET T.TA02_VL_TOT_ST_COMB = (SELECT FIRST 1 U.T545_VL_TOT_DEC_ST FROM T545_GIEFSTDASTUF U\n"
                       "        WHERE U.T000_MOVIMENTO = T.T000_MOVIMENTO AND U.T545_IND_TP_ST = 3 AND U.T545_UF = T.TA02_UF\n"
                       "        ORDER BY U.T001_SEQUENCIAL DESC)\n"
                       " WHERE %1\n"
                       "   AND EXISTS (SELECT 1 FROM T545_GIEFSTDASTUF U WHERE U.T000_MOVIMENTO = T.T000_MOVIMENTO\n"
                       "        AND U.T545_IND_TP_ST = 3 AND U.T545_UF = T.TA02_UF);")
            .arg(periodoAberto.arg(QStringLiteral("T"))),
    };
}

// Brings the fuel-station tables to a new layout: it creates T412 and T413, adds columns, and
// renames others while keeping their contents. The order matters in several places. A column is
// altered under its old name and then renamed, so commands after the rename must use the new name,
// as T411_UF does when it becomes T411_VAZIO1 and only then loses its NOT NULL. New columns are
// added as nullable and afterwards passed to tornaObrigatoria, because existing rows have no value
// for them.
QStringList item107()
{
    // These names serve only the calls of tornaObrigatoria; the literal commands below spell out
    // their tables themselves, so a change of name has to be made in both.
    const QString bomba = QStringLiteral("T405_CADASTROBOMBA");
    const QString movCombustivel = QStringLiteral("T410_COMBUSTIVELMOVIMENTACAO");
    const QString movTanque = QStringLiteral("T407_TANQUEMOVIMENTACAO");
    const QString entrada = QStringLiteral("T411_TANQUEENTRADA");
    // The commands all end with "^", since the blocks and the trigger contain ";". The CREATE
    // TABLE commands have no test for an existing table, unlike item110, so one that is already
    // there stops the upgrade. T413 refers to T405 by period and T001_SEQUENCIAL, with
    // T002_1_INCREMENTO in its own key to allow several rows for one pump. The trigger T405_BU0
    // holds T001_SEQUENCIAL fixed so that an update of a pump cannot cut it off from those rows.
    // Mixed-case names such as T412_CadastroTanque are unquoted, so the engine stores them in
    // upper case.
    return comTermo({
        QStringLiteral("CREATE TABLE T412_CadastroTanque (T000_MOVIMENTO INTEGER NOT NULL, T001_SEQUENCIAL INTEGER NOT NULL, "
                       "T412_TANQUE VARCHAR (6) NOT NULL, T412_COD_ITEM VARCHAR (28) NOT NULL, T412_CAPACIDADE NUMERIC (13,3) NOT NULL, "
                       "CONSTRAINT PK_T412 PRIMARY KEY (T000_MOVIMENTO, T001_SEQUENCIAL))^"),
        QStringLiteral("CREATE UNIQUE INDEX AK_T412 ON T412_CadastroTanque (T000_MOVIMENTO, T412_TANQUE, T412_COD_ITEM)^"),
        tornaObrigatoria(bomba, QStringLiteral("T405_EQP_FAB")),
        QStringLiteral("ALTER TABLE T405_CADASTROBOMBA ALTER T405_EQP_CNPJ TYPE VARCHAR(28)^"),
        QStringLiteral("ALTER TABLE T405_CADASTROBOMBA ALTER T405_EQP_CNPJ TO T405_COD_PART^"),
        QStringLiteral("CREATE TABLE T413_BicoBomba (T000_MOVIMENTO INTEGER NOT NULL, T001_SEQUENCIAL INTEGER NOT NULL, "
                       "T002_1_INCREMENTO INTEGER NOT NULL, T413_BICO VARCHAR (6) NOT NULL, T413_COD_ITEM VARCHAR (28) NOT NULL, "
                       "T413_TANQUE VARCHAR (6) NOT NULL, "
                       "CONSTRAINT PK_T413 PRIMARY KEY (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO))^"),
        QStringLiteral("CREATE UNIQUE INDEX AK_T413 ON T413_BicoBomba (T000_MOVIMENTO, T001_SEQUENCIAL, T413_BICO, T413_COD_ITEM, "
                       "T413_TANQUE)^"),
        tornaObrigatoria(movCombustivel, QStringLiteral("T410_DT_MOV")),
        tornaObrigatoria(movCombustivel, QStringLiteral("T410_VL_UNIT")),
        QStringLiteral("ALTER TABLE T410_COMBUSTIVELMOVIMENTACAO ADD T410_VOL_DISP_TOT NUMERIC(13,3)^"),
        tornaObrigatoria(movCombustivel, QStringLiteral("T410_VOL_DISP_TOT")),
        QStringLiteral("ALTER TABLE T410_COMBUSTIVELMOVIMENTACAO ADD T410_VL_ACUM_MES NUMERIC(13,2)^"),
        tornaObrigatoria(movCombustivel, QStringLiteral("T410_VL_ACUM_MES")),
        tornaObrigatoria(movTanque, QStringLiteral("T407_VOL_FECH")),
        QStringLiteral("ALTER TABLE T407_TANQUEMOVIMENTACAO ADD T407_VOL_DISP_TANQUE NUMERIC(13,3)^"),
        tornaObrigatoria(movTanque, QStringLiteral("T407_VOL_DISP_TANQUE")),
        QStringLiteral("ALTER TABLE T407_TANQUEMOVIMENTACAO ADD T407_ESTQ_FIN_TANQUE NUMERIC(13,3)^"),
        tornaObrigatoria(movTanque, QStringLiteral("T407_ESTQ_FIN_TANQUE")),
        QStringLiteral("ALTER TABLE T411_TANQUEENTRADA ALTER T411_CNPJ TYPE VARCHAR(28)^"),
        QStringLiteral("ALTER TABLE T411_TANQUEENTRADA ALTER T411_CNPJ TO T411_COD_PART^"),
        tornaObrigatoria(entrada, QStringLiteral("T411_COD_PART")),
        QStringLiteral("ALTER TABLE T411_TANQUEENTRADA ALTER T411_UF TYPE VARCHAR(256)^"),
        QStringLiteral("ALTER TABLE T411_TANQUEENTRADA ALTER T411_UF TO T411_VAZIO1^"),
        QStringLiteral("ALTER TABLE T411_TANQUEENTRADA ALTER T411_VAZIO1 DROP NOT NULL^"),
        QStringLiteral("ALTER TABLE T411_TANQUEENTRADA ALTER T411_IE TYPE VARCHAR(256)^"),
        QStringLiteral("ALTER TABLE T411_TANQUEENTRADA ALTER T411_IE TO T411_VAZIO2^"),
        QStringLiteral("ALTER TABLE T411_TANQUEENTRADA ALTER T411_VAZIO2 DROP NOT NULL^"),
        QStringLiteral("ALTER TABLE T411_TANQUEENTRADA ALTER T411_DT_DOC TO T411_DT_EMIS^"),
        QStringLiteral("ALTER TABLE T408_ENCERRANTE ADD T408_VOL_BICO NUMERIC(13,3)^"),
        tornaObrigatoria(QStringLiteral("T408_ENCERRANTE"), QStringLiteral("T408_VOL_BICO")),
        QStringLiteral("ALTER TABLE T413_BicoBomba ADD CONSTRAINT FK_T405_T413 FOREIGN KEY (T000_MOVIMENTO, T001_SEQUENCIAL) "
                       "REFERENCES T405_CadastroBomba (T000_MOVIMENTO, T001_SEQUENCIAL) ON DELETE CASCADE^"),
        QStringLiteral("CREATE TRIGGER T405_BU0 FOR T405_CadastroBomba ACTIVE BEFORE UPDATE POSITION 0 AS\n"
                       "BEGIN\n"
                       "  NEW.T001_SEQUENCIAL = OLD.T001_SEQUENCIAL;\n"
                       "END^"),
        alteraTipoPeloDominio(QStringLiteral("RDB$2058"), QStringLiteral("NUMERIC(13,3)")),
        alteraTipoPeloDominio(QStringLiteral("RDB$2059"), QStringLiteral("NUMERIC(13,3)")),
        alteraTipoPeloDominio(QStringLiteral("RDB$2060"), QStringLiteral("NUMERIC(13,3)")),
        QStringLiteral("ALTER TABLE T406_COMBUSTIVEL ALTER T406_COD_INF_OBS TYPE VARCHAR(256)^"),
        QStringLiteral("ALTER TABLE T406_COMBUSTIVEL ALTER T406_COD_INF_OBS TO T406_VAZIO1^"),
        QStringLiteral("ALTER TABLE T410_COMBUSTIVELMOVIMENTACAO ADD T410_COD_INF_OBS VARCHAR(9)^"),
    });
}

// Lets five columns of PERFIL take null. Stored values are not changed. Each command is a single
// statement without an inner ";", so the normal terminator is enough and comTermo is not needed.
QStringList item109()
{
    QStringList out;
    // The first round gives "ALTER TABLE PERFIL ALTER PRF_RIDF DROP NOT NULL;".
    for (const char16_t *coluna : {u"PRF_RIDF", u"PRF_LMC", u"PRF_RV", u"PRF_RUDF", u"PRF_RI"})
        out.append(QStringLiteral("ALTER TABLE PERFIL ALTER %1 DROP NOT NULL;").arg(QString::fromUtf16(coluna)));
    return out;
}

// Creates LOTE, GUIA and MOTIVOREJEICAO where they are missing. The order follows the foreign
// keys: GUIA refers to LOTE and MOTIVOREJEICAO to GUIA, so each table needs the one before it, and
// LOTE needs MOVIMENTO. As each key cascades, deleting a period removes its lots, their guides and
// the rejection reasons. MOVIMENTO is part of each primary key, so the same lot number may occur
// in different periods.
QStringList item110()
{
    return comTermo({
        criaSeAusente(QStringLiteral("LOTE"),
                      QStringLiteral("CREATE TABLE LOTE (CODIGO_LOTE INTEGER NOT NULL, DATAHORA_RECIBO TIMESTAMP, "
                                     "NUMERO_RECIBO NUMERIC(10), TEMPOESTIMADOPROC_RECIBO NUMERIC(6), DATAHORA_LOTE TIMESTAMP, "
                                     "CODIGO_SITUACAORECEPCAO NUMERIC(3), DESCRICAO_SITUACAORECEPCAO VARCHAR(255), "
                                     "AMBIENTE_GNRE NUMERIC(1), RESULTADO BLOB SUB_TYPE 1 SEGMENT SIZE 80, "
                                     "MOVIMENTO INTEGER NOT NULL, CHECKREG VARCHAR(8), "
                                     "CONSTRAINT PK_LOTE PRIMARY KEY (CODIGO_LOTE, MOVIMENTO), "
                                     "CONSTRAINT FK_LOTE_MOVIMENTO FOREIGN KEY (MOVIMENTO) REFERENCES MOVIMENTO (MOVIMENTO) "
                                     "ON DELETE CASCADE)")),
        criaSeAusente(QStringLiteral("GUIA"),
                      QStringLiteral("CREATE TABLE GUIA (CODIGO_GUIA INTEGER NOT NULL, CODIGO_SITUACAO NUMERIC(1), "
                                     "DESCRICAO_SITUACAO VARCHAR(255), DATA_PAGAMENTO DATE, DATA_VENCIMENTO DATE, "
                                     "DATA_TRANSMISSAO TIMESTAMP, VALOR_PRINCIPAL NUMERIC(15,2), CODIGO_LOTE INTEGER NOT NULL, "
                                     "UF_FAVORECIDA VARCHAR(2), TIPO_IDENTIFICACAO_EMITENTE NUMERIC(1), RECEITA NUMERIC(6), "
                                     "MOVIMENTO INTEGER NOT NULL, CHECKREG VARCHAR(8), "
                                     "CONSTRAINT PK_GUIA PRIMARY KEY (CODIGO_LOTE, CODIGO_GUIA, MOVIMENTO), "
                                     "CONSTRAINT FK_GUIA_LOTE FOREIGN KEY (CODIGO_LOTE, MOVIMENTO) "
                                     "REFERENCES LOTE (CODIGO_LOTE, MOVIMENTO) ON DELETE CASCADE)")),
        criaSeAusente(QStringLiteral("MOTIVOREJEICAO"),
                      QStringLiteral("CREATE TABLE MOTIVOREJEICAO (CODIGO_MOTIVOREJEICAO NUMERIC(3) NOT NULL, "
                                     "CODIGO_LOTE INTEGER NOT NULL, DESCRICAO_MOTIVOREJEICAO VARCHAR(355), CAMPO VARCHAR(30), "
                                     "MOVIMENTO INTEGER NOT NULL, CODIGO_GUIA INTEGER NOT NULL, CHECKREG VARCHAR(8), "
                                     "CONSTRAINT PK_MOTIVOREJEICAO PRIMARY KEY (CODIGO_MOTIVOREJEICAO, CODIGO_LOTE, "
                                     "CODIGO_GUIA, MOVIMENTO), "
                                     "CONSTRAINT FK_MOTIVOREJEICAO_GUIA FOREIGN KEY (CODIGO_LOTE, CODIGO_GUIA, MOVIMENTO) "
                                     "REFERENCES GUIA (CODIGO_LOTE, CODIGO_GUIA, MOVIMENTO) ON DELETE CASCADE)")),
    });
}

// An item whose work the main data module does in code; without it the item must not be
// recorded as done.
TScriptVersao::TAntesProcessarScript trabalho(const TScriptVersao::TAntesProcessarScript &fornecido)
{
    // Work that was supplied is used unchanged as the item's hook.
    if (fornecido)
        return fornecido;
    // The replacement raises its error when the hook is run, not when the list is built.
    // upgradeItems can therefore be called without any work supplied, for instance just to read
    // the list, and a database that does not need the item is not affected. The name in the
    // message is taken from the item at that moment.
    return [](TScriptVersao &item, bool &) {
        throw EDatabaseError(QStringLiteral("A atualização %1 da base de dados depende do módulo de dados principal, "
                                            "que não a forneceu.")
                                 .arg(item.DisplayName()),
                             QStringLiteral("atualização da base de dados"));
    };
}

} // namespace

// Builds the list in ascending order of release, 1 to 13, without a gap. The last two digits of
// the item functions are the release: item102 is release 2 and item110 is release 10. Releases 1
// and 8 have neither commands nor a hook. Releases 3, 11, 12 and 13 have no commands, and their
// work comes from `work`. A new item goes at the end with the next release.
TControleVersaoDados DatabaseSchema::upgradeItems(const SchemaUpgradeWork &work)
{
    TControleVersaoDados itens;
    itens.Add(script(1, {}));
    itens.Add(script(2, item102(), {QStringLiteral("DELETE EM CASTATA DAS INSCRICÕES SUBSTITUTAS DO CONTRIBUINTE")}));
    // The hook is set on what Add returns, so it has to be the item held in the list and not the
    // temporary made by script. Passing the work through trabalho makes sure the hook is never
    // empty: an item with no commands and no hook would otherwise go through with nothing done.
    itens.Add(script(3, {})).OnAntesProcessarScript = trabalho(work.excluiDadosG610);
    // The double backslashes are C++ escapes; the mask stored is >ll\-999999\/l\-9;0; with single
    // ones. Its semicolons are part of the quoted value and do not end the command. Every row
    // whose CAMPO contains CRC, in upper case, gets this mask in place of its own.
    itens.Add(script(4, {QStringLiteral("update mascara set EDITMASK = '>ll\\-999999\\/l\\-9;0;' where CAMPO like '%CRC%'")}));
    itens.Add(script(5, {QStringLiteral("ALTER TABLE TRANSMISSAO ALTER PROTOCOLO_TRANSMISSAO TYPE Varchar(22);")}));
    itens.Add(script(6, item106()));
    itens.Add(script(7, item107()));
    itens.Add(script(8, {}));
    itens.Add(script(9, item109()));
    itens.Add(script(10, item110()));
    itens.Add(script(11, {})).OnAntesProcessarScript = trabalho(work.limpaCPF);
    itens.Add(script(12, {})).OnAntesProcessarScript = trabalho(work.redefineSubstitutoNaUF);
    itens.Add(script(13, {})).OnAntesProcessarScript = trabalho(work.atualizaIndicadoresPerfil);
    return itens;
}

} // namespace tavir
