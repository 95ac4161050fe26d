// The removal of the generic participants before a migrated period is exported, over a real
// database of the layout: one that any participant column refers to stays.

#include "maintenance/migracao_zet.h"

#include "database/datamodules/dm.h"
#include "database/layout_tables.h"
#include "database/tests/banco_vazio_teste.h"
#include "layout/contexto_zet.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "maintenance/tests/leiaute_teste.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

const std::vector<LayoutTable> &tabelasDoLeiaute() { return tabelasLeiauteTeste(); }

class ParticipantesGenericosMigracao : public ::testing::Test
{
protected:
    void SetUp() override
    {
        raiz = pastaDoTeste(pastas);
        ASSERT_TRUE(QDir().mkpath(raiz));
        banco = raiz + s("/temporario.fdb");
        criaBancoVazio(banco, tabelasDoLeiaute());
        FbConnectParams p;
        p.database = banco;
        p.userName = s("SYSDBA");
        db.attach(p);
    }
    void TearDown() override
    {
        db.detach();
        QDir(raiz).removeRecursively();
    }

    void executa(const QString &sql)
    {
        FbTransaction tr(db, FbTransaction::Scope::Autonomous);
        tr.executeImmediate(sql);
        tr.commit();
    }
    QStringList codigos()
    {
        FbTransaction tr(db, FbTransaction::Scope::Autonomous);
        FbStatement st(tr, s("select T110_COD_PART from T110_PARTICIPANTE order by T001_SEQUENCIAL"));
        FbResultSet rs = st.openCursor(tr);
        QStringList out;
        while (rs.next())
            out << rs.asText(0).trimmed();
        rs.close();
        tr.commit();
        return out;
    }
    void soltaDosPais(const QString &tabela)
    {
        QStringList chaves;
        {
            FbTransaction tr(db, FbTransaction::Scope::Autonomous);
            FbStatement st(tr, s("select trim(RDB$CONSTRAINT_NAME) from RDB$RELATION_CONSTRAINTS "
                                 "where RDB$RELATION_NAME = :T and RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"));
            st.setParameter(s("T"), tabela);
            FbResultSet rs = st.openCursor(tr);
            while (rs.next())
                chaves << rs.asText(0).trimmed();
            rs.close();
            tr.commit();
        }
        for (const QString &c : chaves)
            executa(s("alter table %1 drop constraint %2").arg(tabela, c));
    }
    void retira()
    {
        TMigracaoZET m(pastas, [](const QString &a) { criaBancoVazio(a, tabelasDoLeiaute()); });
        m.SQLConnection.Params.database = banco;
        m.SQLConnection.Params.userName = s("SYSDBA");
        m.SQLConnection.Open();
        m.Movimento = 1;
        m.RetiraParticipantesGenericosSemUso();
        m.SQLConnection.Close();
    }

    QString raiz;
    QString banco;
    TPastasPrograma pastas;
    FbAttachment db;
};

// Each participant column of the layout keeps the generic participant it names; the others go.
TEST_F(ParticipantesGenericosMigracao, CadaColunaDeParticipanteOMantem)
{
    struct Caso
    {
        const char *tabela;
        const char *coluna;
        int incrementos;
    };
    const Caso casos[] = {
        {"T370_LANCNF", "T370_COD_PART", 0},
        {"T340_DOCSERVTRANSP", "T340_COD_PART_NI", 1},
        {"T343_DOCSERVTRANSPCTRODOVIARIO", "T343_COD_PART_CONSG", 2},
        {"T343_DOCSERVTRANSPCTRODOVIARIO", "T343_COD_PART_RED", 2},
        {"T343_DOCSERVTRANSPCTRODOVIARIO", "T343_COD_PART_SUB", 2},
        {"T344_DOCSERVTRANSPCTAQUAVIARIO", "T344_COD_PART_EMB", 2},
        {"T409_VEICULOMOVIMENTACAO", "T409_COD_PART_ENT", 0},
        {"T409_VEICULOMOVIMENTACAO", "T409_COD_PART_SAI", 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.coluna);
        executa(s("delete from T110_PARTICIPANTE"));
        for (int codigo = 0; codigo <= 4; ++codigo)
            executa(s("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART) values (1, %1, '%1')").arg(codigo));
        // A row of the table alone: without its parents' rows, which this removal does not read.
        soltaDosPais(s(c.tabela));
        // A row of the table with its keys, the increments of a child table's levels included.
        QString colunas = s("T000_MOVIMENTO, T001_SEQUENCIAL");
        QString valores = s("1, 1");
        for (int nivel = 1; nivel <= c.incrementos; ++nivel) {
            colunas += s(", T002_%1_INCREMENTO").arg(nivel);
            valores += s(", 1");
        }
        executa(s("insert into %1 (%2, %3) values (%4, '2')").arg(s(c.tabela), colunas, s(c.coluna), valores));
        retira();
        // The generic participant the row names stays, the unused generic ones go, an ordinary one stays.
        EXPECT_EQ(codigos(), (QStringList{s("2"), s("4")}));
        executa(s("delete from %1").arg(s(c.tabela)));
    }
}

// A column whose name merely begins as a participant column's does not keep one.
TEST_F(ParticipantesGenericosMigracao, ColunaDeOutroNomeNaoConta)
{
    executa(s("create table T999_OUTRA (T000_MOVIMENTO integer, T999_COD_PARTIDA varchar(60), T999_COD_PARTE varchar(60))"));
    executa(s("insert into T999_OUTRA values (1, '1', '2')"));
    for (int codigo = 0; codigo <= 3; ++codigo)
        executa(s("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART) values (1, %1, '%1')").arg(codigo));
    retira();
    EXPECT_TRUE(codigos().isEmpty());
}

} // namespace
} // namespace tavir::test
