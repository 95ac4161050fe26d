/*
 * Exercises the store of named database connections kept in a JSON file: default names, saving,
 * lookup, activation, removal and loading. Changes go to the file at once, so the tests check each
 * of them by loading a second store object from the same path instead of trusting the first one's
 * memory. Passwords are compared twice, in clear through dados() and in the raw bytes, where they
 * must not appear.
 */
#include "database/conexoes_armazenadas.h"

#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "util/protecao_dados.h"
#include "platform/errors/errors.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// Builds a Firebird connection with a fixed user, so that the tests vary only what the store
// sorts, replaces or protects: name, host, database and password.
TDadosConexao servidor(const QString &nome, const QString &host, const QString &base, const QString &senha)
{
    TDadosConexao d;
    d.Name = nome;
    d.TipoBanco = TTipoBanco::tbFirebird;
    d.ServerName = host;
    d.DataBaseName = base;
    d.UserName = QStringLiteral("SYSDBA");
    d.Password = senha;
    return d;
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray conteudo(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Conexoes : public ::testing::Test
{
protected:
    // Every test gets a new fixture object and with it a new number, so no test finds a store
    // written by another.
    QString arquivo = test::tempDir() + QStringLiteral("/conexoes-%1.cns").arg(++s_contador);
    // Static because the fixture is built anew for each test; an ordinary member would start at 0
    // every time and give the same file name.
    static inline int s_contador = 0;
};

} // namespace

TEST_F(Conexoes, ArquivoENomesDoPrograma)
{
    // The extension is dropped first, then a trailing "run" in any case: "TAVIRrun.exe" becomes
    // "TAVIRrun", then "TAVIR", then "TAVIR.cns". The case of the remaining name is kept.
    const struct
    {
        const char16_t *executavel, *sufixo, *esperado;
    } casos[] = {
        {u"tavir", u".cns", u"tavir.cns"},
        {u"TAVIRrun.exe", u".cns", u"TAVIR.cns"},
        {u"TAVIR.exe", u".cns", u"TAVIR.cns"},
        {u"tavirRUN", u".fdb", u"tavir.fdb"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(TConexoesArmazenadas::nomeComSufixo(QString::fromUtf16(c.executavel), QString::fromUtf16(c.sufixo)),
                  QString::fromUtf16(c.esperado));
    const TDadosConexao local = TConexoesArmazenadas::conexaoLocalPadrao();
    EXPECT_EQ(local.Name, QStringLiteral("Local"));
    EXPECT_EQ(local.TipoBanco, TTipoBanco::tbGenerico);
    EXPECT_TRUE(local.DataBaseName.endsWith(QStringLiteral(".fdb")));
    EXPECT_TRUE(TConexoesArmazenadas::arquivoPadrao().endsWith(QStringLiteral(".cns")));
}

// The name is the key of a connection, and the rows are ordered by server and database, not by the
// time of saving.
TEST_F(Conexoes, ArmazenarSubstituiPeloNomeEAUnicaFicaAtiva)
{
    TConexoesArmazenadas store(arquivo);
    store.carrega();
    EXPECT_TRUE(store.Linhas().empty()) << "um arquivo que não existe é um armazém vazio";

    store.armazena(servidor(QStringLiteral("Matriz"), QStringLiteral("srv2"), QStringLiteral("/dados/a.fdb"), QStringLiteral("um")));
    ASSERT_EQ(store.Linhas().size(), 1u);
    EXPECT_TRUE(store.Linhas()[0].Ativa) << "a única conexão fica ativa";
    store.armazena(servidor(QStringLiteral("Filial"), QStringLiteral("srv1"), QStringLiteral("/dados/b.fdb"), QStringLiteral("dois")));
    // Same name as the first connection with another server: the row is replaced, so two remain.
    // Its new server srv3 sorts after srv1, which puts Filial at index 0 and Matriz at 1.
    store.armazena(servidor(QStringLiteral("Matriz"), QStringLiteral("srv3"), QStringLiteral("/dados/c.fdb"), QStringLiteral("três")));

    TConexoesArmazenadas lida(arquivo);
    lida.carrega();
    ASSERT_EQ(lida.Linhas().size(), 2u) << "o mesmo nome substitui a linha";
    EXPECT_EQ(lida.Linhas()[0].Nome, QStringLiteral("Filial")) << "ordem por servidor e base";
    EXPECT_EQ(lida.Linhas()[1].Nome, QStringLiteral("Matriz"));
    EXPECT_EQ(lida.Linhas()[1].Descricao(), QStringLiteral("srv3:/dados/c.fdb SYSDBA"));
    // Matriz became active as the only connection and stays so after Filial was added and its own
    // row was replaced.
    EXPECT_EQ(lida.indiceAtiva(), 1);
    EXPECT_EQ(lida.dados(1).Password, QStringLiteral("três"));
    EXPECT_EQ(lida.dados(1).TipoBanco, TTipoBanco::tbFirebird);
    // The lookup is case-sensitive unless told otherwise and gives -1 when no row matches.
    EXPECT_EQ(lida.localiza(QStringLiteral("matriz")), -1);
    EXPECT_EQ(lida.localiza(QStringLiteral("matriz"), Qt::CaseInsensitive), 1);

    // There is no separate save call: the next object already reads the new active row from the
    // file, and the mark has left the previous one.
    lida.marcaAtiva(QStringLiteral("Filial"));
    TConexoesArmazenadas denovo(arquivo);
    denovo.carrega();
    EXPECT_TRUE(denovo.Linhas()[0].Ativa);
    EXPECT_FALSE(denovo.Linhas()[1].Ativa);

    // The stored bytes never hold a password; the file is the user's alone.
    const QByteArray bytes = conteudo(arquivo);
    // The quotes make this look for the password as a whole JSON value; a short one such as "um"
    // could otherwise match inside unrelated text.
    for (const char *senha : {"um", "dois", "três"})
        EXPECT_FALSE(bytes.contains(QByteArray("\"") + senha + "\"")) << senha;
    EXPECT_FALSE(bytes.contains(QStringLiteral("três").toUtf8()));
    EXPECT_EQ(QFileInfo(arquivo).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    denovo.exclui(0);
    // Index 0 again, because the remaining row moves down after the first removal.
    denovo.exclui(0);
    TConexoesArmazenadas vazia(arquivo);
    vazia.carrega();
    EXPECT_TRUE(vazia.Linhas().empty());
}

TEST_F(Conexoes, SenhaGuardadaEmClaroPorVersaoAnteriorFuncionaESaiDoArquivo)
{
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three stored forms: a Firebird connection with its password in clear, a local one whose
    // folder ends in two slashes, and one with an unknown type.
    f.write(R"({"conexoes":[{"Nome":"Antiga","Tipo":"tbFireBird","ServerName":"srv","DataBaseName":"/b.fdb",)"
            R"("UserName":"SYSDBA","PassWord":"masterkey","Ativa":"S"},)"
            R"({"Nome":"Local","Tipo":"tbGenerico","ServerName":"/home/u//","DataBaseName":"tavir.fdb",)"
            R"("UserName":"","PassWord":"","Ativa":"N"},)"
            R"({"Nome":"Estranha","Tipo":"tbOutro","ServerName":"x","DataBaseName":"y","UserName":"z","PassWord":"","Ativa":"N"}]})");
    f.close();
    TConexoesArmazenadas store(arquivo);
    store.carrega();
    const int antiga = store.localiza(QStringLiteral("Antiga"));
    ASSERT_GE(antiga, 0);
    EXPECT_EQ(store.dados(antiga).Password, QStringLiteral("masterkey"));
    EXPECT_EQ(store.Linhas()[std::size_t(store.localiza(QStringLiteral("Local")))].Descricao(), QStringLiteral("/home/u/tavir.fdb"));
    // A row of unknown type is loaded and can be found, but its description is empty.
    EXPECT_EQ(store.Linhas()[std::size_t(store.localiza(QStringLiteral("Estranha")))].Descricao(), QString());

    // Any change rewrites the file, and the password that was read in clear is written back
    // protected.
    store.marcaAtiva(QStringLiteral("Antiga"));
    EXPECT_FALSE(conteudo(arquivo).contains("masterkey"));
    TConexoesArmazenadas lida(arquivo);
    lida.carrega();
    // The row holds the stored, protected form, while dados() gives the password ready for use.
    EXPECT_TRUE(protecao::protegido(lida.Linhas()[std::size_t(lida.localiza(QStringLiteral("Antiga")))].PassWord));
    EXPECT_EQ(lida.dados(lida.localiza(QStringLiteral("Antiga"))).Password, QStringLiteral("masterkey"));
}

// Unlike a file that does not exist, which loads as an empty store, unreadable content raises an
// error, so stored connections are not silently taken as none.
TEST_F(Conexoes, ArquivoDanificadoEAvisado)
{
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("não é um armazém");
    f.close();
    TConexoesArmazenadas store(arquivo);
    EXPECT_THROW(store.carrega(), EInOutError);
}
