// The installed program, started as a user starts it, imports the files the record generator
// writes as they are: "TAVIR --sem-janela --importar ARQUIVO" on a fresh data folder ends with
// the period in the database, of the kind of document the file's block 9 names. "TAVIR --versao"
// prints the version and touches nothing; SIGTERM ends the program with its window in order.

#include "apps/tavir/tests/consulta_banco_teste.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

QString s(const char *t)
{
    return QString::fromUtf8(t);
}

struct Saida
{
    int codigo = -1;
    QString saida, erros;
};

Saida executa(const QString &programa, const QStringList &argumentos, const QString &dados)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(s("TAVIR_HOME"), dados);
    p.setProcessEnvironment(env);
    p.start(programa, argumentos);
    Saida r;
    if (!p.waitForStarted(30000) || !p.waitForFinished(600000)) {
        p.kill();
        p.waitForFinished();
        r.erros = s("o programa não terminou: ") + programa;
        return r;
    }
    r.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.saida = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.erros = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

TEST(ProgramaTavir, ImportaSemJanelaOsArquivosDoGeradorComoEstao)
{
    const QString dados = tempDir() + s("/dados_programa");
    ASSERT_TRUE(QDir().mkpath(dados));
    const struct
    {
        const char *nome;
        QStringList opcoes;
        const char *periodo;
        //! What the import lists as not incorporated (G610 and G615 never are).
        const char *naoIncorporados;
    } casos[] = {
        {"os blocos de sempre", {s("--linhas"), s("400"), s("--mes"), s("3")}, "032024", ""},
        {"todos os registros", {s("--linhas"), s("600"), s("--mes"), s("4"), s("--todos")}, "042024", "G610 , G615"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString arquivo = tempDir() + QStringLiteral("/registros_%1.txt").arg(s(c.periodo));
        const Saida g = executa(s(TAVIR_GERA_REGISTROS), c.opcoes + QStringList{arquivo}, dados);
        ASSERT_EQ(g.codigo, 0) << g.erros.toStdString();
        const QRegularExpressionMatch documentos = QRegularExpression(s("(\\d+) documentos")).match(g.saida);
        ASSERT_TRUE(documentos.hasMatch()) << g.saida.toStdString();

        const Saida r = executa(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--importar"), arquivo}, dados);
        ASSERT_EQ(r.codigo, 0) << r.saida.toStdString() << r.erros.toStdString();
        const QRegularExpressionMatch concluido =
            QRegularExpression(s("Processo de importação concluído: movimento (\\d+)\\.")).match(r.saida);
        ASSERT_TRUE(concluido.hasMatch()) << r.saida.toStdString() << r.erros.toStdString();
        const QString lista = s("Não foram incorporados porque não pertence a esse tipo de Documento:");
        if (*c.naoIncorporados)
            EXPECT_TRUE(r.erros.contains(lista + s(c.naoIncorporados) + QLatin1Char('\n'))) << r.erros.toStdString();
        else
            EXPECT_FALSE(r.erros.contains(lista)) << r.erros.toStdString();
        const QString m = concluido.captured(1);

        const QString banco = dados + s("/TAVIR.fdb");
        // The period of the file's month, whole, of the kind block 9 names (blocks G and 8: DeSTDA).
        EXPECT_EQ(
            consulta(banco, QStringLiteral(
                                "select PERIODO_FISCAL, OBRIGATORIEDADE, STATUS from MOVIMENTO where MOVIMENTO = %1")
                                .arg(m)),
            QStringList{s(c.periodo) + s("|S|F")});
        EXPECT_EQ(consulta(banco, QStringLiteral("select count(*) from MOVIMENTOPENDENTE where MOVIMENTO = %1").arg(m)),
                  QStringList{s("0")});
        EXPECT_EQ(consulta(banco, QStringLiteral("select count(*) from T301_DOCNF where T000_MOVIMENTO = %1").arg(m)),
                  QStringList{documentos.captured(1)});
    }
}

TEST(ProgramaTavir, VersaoImprimeAVersaoESemTocarEmNada)
{
    const QString dados = tempDir() + s("/dados_versao");
    ASSERT_TRUE(QDir().mkpath(dados));
    const Saida r = executa(s(TAVIR_PROGRAMA), {s("--versao")}, dados);
    ASSERT_EQ(r.codigo, 0) << r.erros.toStdString();
    const QString versao = r.saida.trimmed();
    EXPECT_TRUE(QRegularExpression(s("^[0-9]+(\\.[0-9]+)+$")).match(versao).hasMatch()) << versao.toStdString();
    EXPECT_TRUE(versao.startsWith(s(TAVIR_VERSAO_PROJETO))) << versao.toStdString();
    EXPECT_TRUE(QDir(dados).isEmpty());
}

TEST(ProgramaTavir, SigtermFechaAJanelaSemPerguntarEABaseContinuaBoa)
{
    const QString dados = tempDir() + s("/dados_sigterm");
    ASSERT_TRUE(QDir().mkpath(dados));
    // The database is made first by a start without a window, which asks nothing.
    const Saida primeira = executa(s(TAVIR_PROGRAMA), {s("--sem-janela")}, dados);
    ASSERT_EQ(primeira.codigo, 0) << primeira.erros.toStdString();

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(s("TAVIR_HOME"), dados);
    env.insert(s("QT_QPA_PLATFORM"), s("offscreen"));
    p.setProcessEnvironment(env);
    p.start(s(TAVIR_PROGRAMA), {});
    ASSERT_TRUE(p.waitForStarted(30000));
    QThread::sleep(3);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString erros = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << erros.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << erros.toStdString();

    // The database was left detached: the next start opens it.
    const Saida depois = executa(s(TAVIR_PROGRAMA), {s("--sem-janela")}, dados);
    EXPECT_EQ(depois.codigo, 0) << depois.erros.toStdString();
    EXPECT_TRUE(depois.saida.contains(s("TAVIR iniciado."))) << depois.saida.toStdString();
}

} // namespace
} // namespace tavir::test
