/*
 * Checks the protection of short texts under a key that belongs to one user and lies in a file
 * below TAVIR_HOME. A protected text is the prefix "PROT1:" followed by Base64. Taking the
 * protection off yields the text, or the input itself when it does not have that form, or nullopt
 * when it has the form but does not open. The key file follows TAVIR_HOME at run time, so a test
 * that changes the variable has to put the old value back for whatever runs after it.
 */
#include "util/protecao_dados.h"

#include "platform/errors/errors.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavir;

TEST(ProtecaoDados, TextoProtegidoSoVoltaComAChaveDoUsuario)
{
    const QString senha = QStringLiteral("S3nh@ do escritório");
    const QString a = protecao::protege(senha);
    const QString b = protecao::protege(senha);
    EXPECT_TRUE(a.startsWith(QStringLiteral("PROT1:")));
    EXPECT_TRUE(protecao::protegido(a));
    EXPECT_NE(a, b) << "cada proteção tem o seu nonce";
    EXPECT_FALSE(a.contains(senha));
    EXPECT_EQ(protecao::desprotege(a), senha);
    EXPECT_EQ(protecao::desprotege(protecao::protege(QString())), QString());

    // The calls above needed a key, so its file must exist by now.
    const QFileInfo chave(protecao::arquivoChave());
    ASSERT_TRUE(chave.exists());
    // Only the bits of group and others are compared; they must all be off.
    EXPECT_EQ(chave.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_EQ(chave.size(), 32);

    // A text in the clear (an older store's) comes back as it is; a damaged one not at all.
    EXPECT_EQ(protecao::desprotege(QStringLiteral("masterkey")), QStringLiteral("masterkey"));
    // The prefix alone does not make a text protected; what follows must be valid Base64 too.
    // Otherwise the text is handed back unchanged.
    EXPECT_FALSE(protecao::protegido(QStringLiteral("PROT1:não é base 64")));
    EXPECT_EQ(protecao::desprotege(QStringLiteral("PROT1:não é base 64")), QStringLiteral("PROT1:não é base 64"));
    // mid(6) drops the six characters of "PROT1:".
    QByteArray bytes = QByteArray::fromBase64(a.mid(6).toLatin1());
    // One flipped bit leaves the prefix and the Base64 valid, so only a check of the content can
    // notice it. The result must be nullopt, not altered text.
    bytes[14] = char(bytes[14] ^ 1);
    EXPECT_EQ(protecao::desprotege(QStringLiteral("PROT1:") + QString::fromLatin1(bytes.toBase64())), std::nullopt);
}

TEST(ProtecaoDados, ChaveDeOutroUsuarioNaoAbre)
{
    const QString original = qEnvironmentVariable("TAVIR_HOME");
    const QString protegido = protecao::protege(QStringLiteral("segredo"));
    const QString outro = test::tempDir() + QStringLiteral("/outro-usuario");
    QDir().mkpath(outro);
    qputenv("TAVIR_HOME", QFile::encodeName(outro));
    EXPECT_NE(protecao::arquivoChave(), QFileInfo(original + QStringLiteral("/protecao.chave")).filePath());
    // The new folder has a key of its own, and a text made under the first key gives nullopt
    // there, not meaningless characters.
    EXPECT_EQ(protecao::desprotege(protegido), std::nullopt);
    qputenv("TAVIR_HOME", QFile::encodeName(original));
    EXPECT_EQ(protecao::desprotege(protegido), QStringLiteral("segredo"));

    // A key others may read is refused rather than used.
    const QString aberto = test::tempDir() + QStringLiteral("/chave-aberta");
    QDir().mkpath(aberto);
    qputenv("TAVIR_HOME", QFile::encodeName(aberto));
    // This first use makes the key file in the new folder, so that there is one whose permissions
    // can be widened.
    protecao::protege(QStringLiteral("x"));
    QFile::setPermissions(protecao::arquivoChave(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    // The detour over the first key matters: if the last key used were held in memory, the final
    // call could pass without looking at the file and its new permissions.
    qputenv("TAVIR_HOME", QFile::encodeName(original));
    protecao::protege(QStringLiteral("volta à chave de antes"));
    qputenv("TAVIR_HOME", QFile::encodeName(aberto));
    EXPECT_THROW(protecao::protege(QStringLiteral("x")), EInOutError);
    // EXPECT_THROW lets the test go on after a failure, so the variable is put back even then.
    qputenv("TAVIR_HOME", QFile::encodeName(original));
}
