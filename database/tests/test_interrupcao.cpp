// A start killed (SIGKILL) at a given point while it creates or upgrades the database, followed by
// a normal start: that start succeeds and the database ends exactly as an uninterrupted start
// makes it, with every stored row.

#include "database/controle_base_dados.h"
#include "database/database_schema.h"
#include "database/tests/base_antiga.h"
#include "database/tests/leiaute_exemplo.h"
#include "database/tests/metadados_teste.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace tavir;
using namespace tavir::test;

namespace {

// Every case uses this file name in a folder of its own, so the folder listing alone tells the
// database from leftovers.
const QString kNome = QStringLiteral("tavir.fdb");

//! Everything the database holds: each user table's structure as the catalogue has it and its
//! rows, sorted.
QStringList retrato(FbAttachment &db)
{
    // The result is flat text, so two databases can be compared with a plain list equality and a
    // difference can be read in the failure output.
    QStringList out;
    for (const QString &tabela : tabelasDoUsuario(db)) {
        const MetaTabela t = leTabela(db, tabela);
        out.append(QStringLiteral("tabela ") + tabela);
        for (const SchemaColumn &c : t.colunas)
            out.append(QStringLiteral("  coluna ") + descreve(c));
        out.append(QStringLiteral("  chave ") + t.nomeChavePrimaria + QLatin1Char(' ') + t.chavePrimaria.join(u','));
        for (const auto &[nome, indice] : t.indices)
            out.append(QStringLiteral("  indice %1 %2 %3").arg(nome).arg(indice.first).arg(indice.second.join(u',')));
        for (const auto &[nome, fk] : t.chavesEstrangeiras)
            out.append(QStringLiteral("  estrangeira %1 %2 %3(%4) %5")
                           .arg(nome, fk.colunas.join(u','), fk.tabelaReferida, fk.colunasReferidas.join(u','), fk.regraExclusao));
        out.append(QStringLiteral("  gatilhos ") + t.gatilhos.join(u','));

        FbTransaction tr(db, FbTransaction::Scope::Autonomous);
        FbStatement st(tr, QStringLiteral("select * from ") + tabela);
        FbResultSet rs = st.openCursor(tr);
        QStringList linhas;
        while (rs.next()) {
            QStringList valores;
            // A null gets its own mark; otherwise a null and an empty text would look the same in
            // the comparison.
            for (int i = 0; i < rs.columnCount(); ++i)
                valores.append(rs.isNull(i) ? QStringLiteral("<nulo>") : rs.asText(i));
            linhas.append(QStringLiteral("  linha ") + valores.join(u'|'));
        }
        // The select has no order clause, so the server may return the rows in any order. Sorting
        // within each table keeps equal contents equal.
        linhas.sort();
        out += linhas;
    }
    return out;
}

//! The files of a folder, sorted.
QStringList arquivos(const QString &pasta)
{
    // Hidden files are listed too, so that a leftover with a leading dot would also be noticed.
    return QDir(pasta).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Holds the two scenarios the tests feed with kill points. Each makes a reference with an
// undisturbed start, has one process per point die on its own file, looks at what was left in the
// folder, then starts normally and requires the reference's contents and no other file.
class Interrupcao : public ::testing::Test
{
protected:
    //! A normal start of the database at `arquivo`, as the program makes it; on success the
    //! database's contents go to `conteudo`.
    static bool inicia(const QString &arquivo, QString &falha, QStringList &conteudo)
    {
        // Declared before the controller, which keeps a pointer to it: locals are destroyed in
        // reverse order, so the connection outlives its user.
        FbAttachment conexao;
        TControleBaseDados controle;
        controle.setConexao(&conexao);
        TDadosConexao dados;
        dados.Name = QStringLiteral("Local");
        // The path is split in two: for /x/c0/tavir.fdb the folder /x/c0 goes in as the server
        // name and tavir.fdb as the database name.
        dados.ServerName = QFileInfo(arquivo).absolutePath();
        dados.DataBaseName = QFileInfo(arquivo).fileName();
        controle.setDadosConexao(dados);
        SchemaUpgradeWork trabalho;
        // The data work of the upgrade is replaced by steps that do nothing and leave their flag
        // as it came, so the comparison covers the schema and the stored rows alone.
        const auto nada = [](TScriptVersao &, bool &) {};
        trabalho.excluiDadosG610 = nada;
        trabalho.limpaCPF = nada;
        trabalho.redefineSubstitutoNaUF = nada;
        trabalho.atualizaIndicadoresPerfil = nada;
        DatabaseSchema::configure(controle, leiauteExemplo(), trabalho);
        if (!controle.Executar()) {
            // Set only on failure; the contents are then left untouched, so callers check the
            // result before using them.
            falha = controle.Mensagem() + QStringLiteral(" / ") + controle.Erro();
            return false;
        }
        conteudo = retrato(conexao);
        return true;
    }

    //! Runs each start in a process of its own that kills itself at its point; the processes run
    //! side by side, each on its own file.
    static void interrompe(const std::vector<std::pair<QString, const char *>> &inicios)
    {
        // Held by pointer because a QProcess can be neither copied nor moved, which a growing
        // vector would need.
        std::vector<std::unique_ptr<QProcess>> processos;
        for (const auto &[arquivo, ponto] : inicios) {
            processos.push_back(std::make_unique<QProcess>());
            // Starting does not wait for the process to end; the waiting is left to the second
            // loop, which is what lets them overlap.
            processos.back()->start(QStringLiteral(TAVIR_BASE_INTERROMPIDA), {arquivo, QString::fromLatin1(ponto)});
        }
        for (std::size_t i = 0; i < processos.size(); ++i) {
            QProcess &p = *processos[i];
            SCOPED_TRACE(inicios[i].second);
            ASSERT_TRUE(p.waitForFinished(120000));
            // A process ended by a signal is reported as a crash. A normal exit means the start
            // ran past its point without being killed, and the case would prove nothing.
            EXPECT_EQ(p.exitStatus(), QProcess::CrashExit)
                << "the start did not reach the point; exit code " << p.exitCode() << ": "
                << p.readAllStandardError().toStdString();
        }
    }

    static QString pasta(const QString &nome)
    {
        const QString out = tempDir() + QLatin1Char('/') + nome;
        // EXPECT is used since a fatal assertion can only stand in a function returning void. An
        // existing folder also counts as success.
        EXPECT_TRUE(QDir().mkpath(out));
        return out;
    }

    //! Each point kills a creation of a missing database; the next start makes it complete.
    static void criacaoInterrompida(std::initializer_list<const char *> pontos)
    {
        QString falha;
        QStringList referencia;
        ASSERT_TRUE(inicia(pasta(QStringLiteral("referencia")) + QLatin1Char('/') + kNome, falha, referencia))
            << falha.toStdString();
        // Shows that the reference really holds a table of the sample layout, so that the
        // comparisons below are not between two empty databases.
        ASSERT_TRUE(referencia.contains(QStringLiteral("tabela T303_DOCNFFATURAPARCELA")));
        std::vector<std::pair<QString, const char *>> inicios;
        // The folder number is the list's size before the insertion, so the points get c0, c1, c2
        // and so on.
        for (const char *ponto : pontos)
            inicios.emplace_back(pasta(QStringLiteral("c%1").arg(inicios.size())) + QLatin1Char('/') + kNome, ponto);
        interrompe(inicios);
        for (const auto &[arquivo, ponto] : inicios) {
            SCOPED_TRACE(ponto);
            const QString aqui = QFileInfo(arquivo).absolutePath();
            const QStringList deixados = arquivos(aqui);
            // At this step the finished file already has its final name, so nothing else may
            // remain. Only the start of the text is compared because the point ends in a number.
            if (QByteArray(ponto).startsWith("etapa:Substituida")) {
                EXPECT_EQ(deixados, QStringList{kNome});
            } else {
                // No database under its own name, only the temporary the process was building.
                ASSERT_EQ(deixados.size(), 1);
                EXPECT_TRUE(deixados.front().startsWith(kNome + QStringLiteral(".provisorio."))) << deixados.front().toStdString();
            }
            QStringList conteudo;
            ASSERT_TRUE(inicia(arquivo, falha, conteudo)) << falha.toStdString();
            EXPECT_EQ(conteudo, referencia);
            // The next start must also clear away the temporary left by the killed one, not just
            // build a good database beside it.
            EXPECT_EQ(arquivos(aqui), QStringList{kNome});
        }
    }

    //! Each point kills an upgrade of a 1.00 database with rows; the original stays as it was and
    //! the next start upgrades it with every row.
    static void atualizacaoInterrompida(std::initializer_list<const char *> pontos)
    {
        // The reference and every killed start work on copies of this one old database, so any
        // difference at the end comes from the interruption.
        const QString modelo = pasta(QStringLiteral("modelo")) + QLatin1Char('/') + kNome;
        criaBaseAntiga(modelo, 0, "0", 0);
        QString falha;
        QStringList referencia;
        const QString arquivoReferencia = pasta(QStringLiteral("referencia")) + QLatin1Char('/') + kNome;
        ASSERT_TRUE(QFile::copy(modelo, arquivoReferencia));
        ASSERT_TRUE(inicia(arquivoReferencia, falha, referencia)) << falha.toStdString();
        ASSERT_TRUE(referencia.contains(QStringLiteral("tabela T412_CADASTROTANQUE")));
        // A known row must be in the reference, written as the snapshot writes rows, with its
        // values joined by bars. Without it, an upgrade that lost the rows would go unnoticed if
        // the reference had lost them too.
        ASSERT_TRUE(referencia.contains(QStringLiteral("  linha 2|1|FAB-01|12345678000195"))) << referencia.join(u'\n').toStdString();

        std::vector<std::pair<QString, const char *>> inicios;
        for (const char *ponto : pontos) {
            inicios.emplace_back(pasta(QStringLiteral("a%1").arg(inicios.size())) + QLatin1Char('/') + kNome, ponto);
            ASSERT_TRUE(QFile::copy(modelo, inicios.back().first));
        }
        interrompe(inicios);
        for (const auto &[arquivo, ponto] : inicios) {
            SCOPED_TRACE(ponto);
            const QString aqui = QFileInfo(arquivo).absolutePath();
            const QStringList deixados = arquivos(aqui);
            // Unlike a creation, an upgrade has a database under the real name at every point,
            // whether the old one or its replacement.
            ASSERT_TRUE(deixados.contains(kNome));
            if (!QByteArray(ponto).startsWith("etapa:Substituida")) {
                // The original, untouched by the upgrade, beside the copy the process was working on.
                ASSERT_EQ(deixados.size(), 2);
                // Attached directly and not through the controller, which would upgrade the file.
                // The connection ends with this block, before the normal start below opens the
                // same file.
                FbAttachment a;
                FbConnectParams p;
                p.database = arquivo;
                a.attach(p);
                // The pieces are version 1, release 0, situation 0 and last command 0, joined as
                // 1.0 [0] 0: the old state, with no command of the upgrade recorded.
                EXPECT_EQ(consultaColuna(a, QStringLiteral("select Versao || '.' || ReleaseVersao || ' [' || Situacao || '] ' || "
                                                           "SeqUltCmdExec from ControleVersao")),
                          QStringList{QStringLiteral("1.0 [0] 0")});
                // The upgraded reference has this table, so its absence here shows that the
                // structure of the original was not touched either.
                EXPECT_FALSE(a.relationExists(QStringLiteral("T412_CADASTROTANQUE")));
            }
            QStringList conteudo;
            ASSERT_TRUE(inicia(arquivo, falha, conteudo)) << falha.toStdString();
            EXPECT_EQ(conteudo, referencia);
            EXPECT_EQ(arquivos(aqui), QStringList{kNome});
        }
    }
};

} // namespace

TEST_F(Interrupcao, CreationKilledWhileItsFirstTablesAreMade)
{
    criacaoInterrompida({"etapa:BaseCriada:1", "confirmacao:1", "comando:1", "comando:2", "confirmacao:9", "comando:15"});
}

TEST_F(Interrupcao, CreationKilledNearItsEndAndAroundTheRename)
{
    // The last two points lie on either side of the rename: the first must leave only the
    // temporary, the second only the finished database.
    criacaoInterrompida({"comando:24", "confirmacao:33", "comando:41", "comando:42", "etapa:ProntaParaSubstituir:1",
                         "etapa:Substituida:1"});
}

TEST_F(Interrupcao, UpgradeKilledWhileCopyingAndInItsFirstItems)
{
    // All these points come before the replacement, even the one in the middle of the copy, so
    // each must leave the original and one other file.
    atualizacaoInterrompida({"etapa:CopiaEmAndamento:1", "etapa:CopiaConcluida:1", "confirmacao:1", "comando:1",
                             "comando:3", "trabalho:1.03"});
}

TEST_F(Interrupcao, UpgradeKilledInTheMiddleOfItsDdl)
{
    atualizacaoInterrompida({"comando:5", "confirmacao:8", "comando:20", "confirmacao:30", "comando:44"});
}

TEST_F(Interrupcao, UpgradeKilledInItsLastItemsAndAroundTheReplacement)
{
    // The last point is the only one here that skips the check of the old version, since by then
    // the upgraded file has taken the original's place.
    atualizacaoInterrompida({"comando:50", "comando:53", "trabalho:1.13", "etapa:ProntaParaSubstituir:1",
                             "etapa:Substituida:1"});
}
