/*
 * Checks how an update package is described and written to disk: a manifest text with program,
 * version and SHA-256 digest, its reader, the version comparison and the writer. The reader is fed
 * both the writer's own text and deliberately spoiled ones. The writer's tests prepare a
 * downloaded file and a data folder with the two helpers below, then look at what is left in the
 * folder after a success and after a refusal.
 */
#include "updater/pacote_atualizacao.h"

#include "platform/errors/errors.h"
#include "tools/testsupport/test_support.h"
#include "updater/tests/apoio_teste.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Uses EXPECT because ASSERT cannot stand in a function that returns a value; a failed write is
// recorded and the path still comes back.
QString grava(const QString &arquivo, const QByteArray &conteudo)
{
    EXPECT_TRUE(tavir::test::gravaArquivo(arquivo, conteudo));
    return arquivo;
}

QByteArray digesto(const QByteArray &b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex();
}

} // namespace

TEST(PacoteAtualizacao, ManifestReadsBackWhatWasWritten)
{
    const tavir::TManifestoAtualizacao m{QStringLiteral("TAVIR"), QStringLiteral("2.1.0.7"), digesto("x")};
    EXPECT_EQ("programa=TAVIR\nversao=2.1.0.7\nsha256=" + digesto("x") + "\n", tavir::textoManifesto(m));
    const auto lido = tavir::leManifesto(tavir::textoManifesto(m));
    // The lines below dereference the optional, so an empty one has to end the test here.
    ASSERT_TRUE(lido.has_value());
    EXPECT_EQ(m.programa, lido->programa);
    EXPECT_EQ(m.versao, lido->versao);
    EXPECT_EQ(m.sha256, lido->sha256);
}

TEST(PacoteAtualizacao, MalformedManifestsAreRefused)
{
    // Apart from the empty text, each case keeps this good digest or spoils just one thing, so the
    // refusal can be traced to it: left(63), for example, is one hex digit short of 64.
    const QByteArray bom = digesto("x");
    struct Caso
    {
        const char *nome;
        QByteArray texto;
    };
    const Caso casos[] = {
        {"empty", ""},
        {"no program", "versao=2.0\nsha256=" + bom + "\n"},
        {"no version", "programa=TAVIR\nsha256=" + bom + "\n"},
        {"no digest", "programa=TAVIR\nversao=2.0\n"},
        {"version with letters", "programa=TAVIR\nversao=2.0b\nsha256=" + bom + "\n"},
        {"version with an empty part", "programa=TAVIR\nversao=2..0\nsha256=" + bom + "\n"},
        {"short digest", "programa=TAVIR\nversao=2.0\nsha256=" + bom.left(63) + "\n"},
        {"upper-case digest", "programa=TAVIR\nversao=2.0\nsha256=" + bom.toUpper() + "\n"},
        {"line without =", "programa=TAVIR\nversao=2.0\nsha256=" + bom + "\nlixo\n"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_FALSE(tavir::leManifesto(c.texto).has_value());
    }
}

TEST(PacoteAtualizacao, VersionsCompareByNumbers)
{
    struct Caso
    {
        const char *a;
        const char *b;
        int sinal;
    };
    // Parts compare as numbers, so 1.10 is above 1.9 although it sorts below as text; missing
    // parts count as zero, which makes 1.0 equal to 1.0.0.0.
    const Caso casos[] = {
        {"2.0.0", "1.9.9", 1}, {"1.10", "1.9", 1}, {"1.0", "1.0.0.0", 0}, {"1.0.0.1", "1.0", 1}, {"0.9.0", "1.0.0", -1},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.a) + " ? " + c.b);
        const int r = tavir::comparaVersoes(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Only the sign matters: a result of 5 becomes 1 - 0 = 1 and a result of -3 becomes 0 - 1
        // = -1.
        EXPECT_EQ(c.sinal, (r > 0) - (r < 0));
    }
}

TEST(PacoteAtualizacao, WriterLeavesTheFileAndThenItsManifest)
{
    const QString dados = tavir::test::tempDir() + QStringLiteral("/dados_escrita");
    QDir().mkpath(dados);
    const QByteArray conteudo = QByteArray(200000, 'p') + "fim";
    const QString baixado = grava(tavir::test::tempDir() + QStringLiteral("/baixado"), conteudo);
    // A manifest of an earlier download does not survive.
    grava(tavir::arquivoManifesto(dados), "programa=TAVIR\nversao=1.0\nsha256=" + digesto("velho") + "\n");

    // The expected digest goes in upper case and must come out in lower case in the manifest,
    // since the reader refuses upper-case digits.
    tavir::gravaPacoteAtualizacao(dados, baixado, QStringLiteral("2.0.0.0"), digesto(conteudo).toUpper());
    EXPECT_EQ(conteudo, tavir::test::leArquivo(dados + QStringLiteral("/NEW_TAVIR")));
    EXPECT_EQ("programa=TAVIR\nversao=2.0.0.0\nsha256=" + digesto(conteudo) + "\n", tavir::test::leArquivo(dados + QStringLiteral("/NEW_TAVIR.manifesto")));
    EXPECT_FALSE(QFile::exists(dados + QStringLiteral("/NEW_TAVIR.tmp")));
    EXPECT_FALSE(QFile::exists(dados + QStringLiteral("/NEW_TAVIR.manifesto.tmp")));
}

TEST(PacoteAtualizacao, WriterRefusesADownloadThatDoesNotMatchTheVersionList)
{
    const QString dados = tavir::test::tempDir() + QStringLiteral("/dados_recusa");
    QDir().mkpath(dados);
    const QString baixado = grava(tavir::test::tempDir() + QStringLiteral("/baixado_ruim"), "conteudo alterado");
    // The first call fails on the content alone. The second passes the right digest, so only its
    // non-numeric version can be the reason.
    EXPECT_THROW(tavir::gravaPacoteAtualizacao(dados, baixado, QStringLiteral("2.0"), digesto("conteudo original")), tavir::TavirError);
    EXPECT_THROW(tavir::gravaPacoteAtualizacao(dados, baixado, QStringLiteral("dois"), digesto("conteudo alterado")), tavir::TavirError);
    EXPECT_FALSE(QFile::exists(tavir::arquivoPacote(dados)));
    EXPECT_FALSE(QFile::exists(tavir::arquivoManifesto(dados)));
}
