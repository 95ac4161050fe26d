// The main data module's media, capsule, version and text operations, over media sets and
// capsules made by the test.

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_midia.h"
#include "media/legacy/ger_midia.h"
#include "media/legacy/tests/midia_teste.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/zip/zip_archive.h"
#include "tools/testsupport/test_support.h"
#include "util/secret_settings.h"
#include "util/text_routines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>

using namespace tavir;
using namespace tavir::midia::teste;

namespace {

// Exercises TDM on media sets, zip capsules, version texts and dialogs, each test in a folder
// named after it. SetUp creates the program folders before building the module. Tests that need
// passwords write them with segredos to the shared secrets file, and TearDown removes it so that
// the next test starts without any. CapsulaTest adds a maker of password-protected zips to the
// same fixture. Most checks compare the files left on disk or the returned text with exact
// expectations.
class DmMidiaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test name keeps the folders apart, and the removal below clears what an earlier run
        // may have left, since several tests compare whole folder contents.
        raiz = test::tempDir() + QStringLiteral("/dm_") +
               QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir(raiz).removeRecursively();
        pastas.instalacao = raiz + QStringLiteral("/instalacao");
        pastas.dados = raiz + QStringLiteral("/dados");
        pastas.pastaTrava = raiz + QStringLiteral("/trava");
        for (const QString &p : {pastas.instalacao, pastas.dados, pastas.pastaTrava})
            QDir().mkpath(p);
        // The folders must exist by now, and controle and pastas are declared before dm, so they
        // outlive it.
        dm = std::make_unique<TDM>(controle, pastas);
    }
    void TearDown() override
    {
        // The module goes first, so the secrets file is not taken away while it is still alive.
        dm.reset();
        QFile::remove(secretSettingsFile());
    }

    //! The secrets file, readable by its owner alone.
    static void segredos(const QString &linhas)
    {
        gravaBytes(secretSettingsFile(), linhas.toUtf8());
        QFile::setPermissions(secretSettingsFile(), QFile::ReadOwner | QFile::WriteOwner);
    }

    QString raiz;
    TPastasPrograma pastas;
    TDMControleBaseDados controle;
    std::unique_ptr<TDM> dm;
};

TEST_F(DmMidiaTest, ProtocoloEReciboPeloCRC)
{
    struct Caso
    {
        const char *crc, *protocolo, *recibo;
    };
    // The hexadecimal CRC is read as an unsigned number and written with ten digits: the first six
    // are the protocol and the last four the receipt. FFFF is 65535, or 0000065535, giving 000006
    // and 5535. FFFFFFFF is 4294967295, which needs all 32 bits without a sign. Empty text counts
    // as zero.
    for (const Caso c : {Caso{"0000FFFF", "000006", "5535"}, Caso{"CBF43926", "342178", "0262"},
                         Caso{"", "000000", "0000"}, Caso{"FFFFFFFF", "429496", "7295"}}) {
        SCOPED_TRACE(c.crc);
        EXPECT_EQ(TDM::GerarProtocoloPeloCRC(QString::fromLatin1(c.crc)), QString::fromLatin1(c.protocolo));
        EXPECT_EQ(TDM::GerarReciboPeloCRC(QString::fromLatin1(c.crc)), QString::fromLatin1(c.recibo));
    }
}

// Checks the settings as the module's construction leaves them. CTRL-01 is the starting control
// file; ConfiguraGerMidia later moves the same object to CTRL-02.
TEST_F(DmMidiaTest, GerMidiaComOsAjustesDoModulo)
{
    const midia::TGerMidia &g = dm->GerMidia();
    EXPECT_EQ(g.Origem(), QLatin1Char('I'));
    EXPECT_EQ(g.ArqControle(), QStringLiteral("CTRL-01"));
    EXPECT_TRUE(g.Silent);
    EXPECT_FALSE(g.Desempacota);
    EXPECT_FALSE(g.MultiFile);
    EXPECT_TRUE(g.ImprimirProtocolo);
}

TEST_F(DmMidiaTest, ExtraiArquivoGermidiaDeixaOsOutrosArquivosDaPasta)
{
    const SenhasTeste senhas;
    // The pass code has to be in the secrets file before the extraction, which takes no password
    // argument.
    segredos(QStringLiteral("SenhaMidia=") + senhas.codigo + QLatin1Char('\n'));
    const QString pasta = raiz + QStringLiteral("/midia");
    RemessaTeste remessa(pasta);
    const QString capsula = remessa.gera(senhas);
    // The user's own files of the members' names, and others, in the media's folder.
    std::map<QString, QByteArray> doUsuario = {
        {QStringLiteral("Remessa.Zip"), "zip do usuário"},    {QStringLiteral("Remessa.Log"), "log do usuário"},
        {QStringLiteral("Remessa.Ctl"), "ctl do usuário"},    {QStringLiteral("Assinatura.P7B"), "p7b do usuário"},
        {QStringLiteral("Remessa.Ind"), "índice do usuário"}, {QStringLiteral("notas.doc"), "notas"}};
    for (const auto &[nome, bytes] : doUsuario)
        gravaBytes(pasta + QLatin1Char('/') + nome, bytes);
    // This one is the exception: the extraction removes it, as the check further down expects.
    gravaBytes(pasta + QStringLiteral("/Remessa.Txt_old"), "antigo");

    // The second pass runs in the folder the first one left, so REMESSA.TXT already exists and
    // extraction has to cope with that.
    for (bool manterIndice : {false, true}) {
        SCOPED_TRACE(manterIndice);
        // Clears any index already there, so that finding one afterwards can be put down to this
        // pass and its manterIndice value.
        QFile::remove(pasta + QStringLiteral("/REMESSA.IND"));
        QString serial, linha, hash;
        dm->ExtraiArquivoGermidia(capsula, serial, linha, manterIndice, hash);
        EXPECT_EQ(serial, QStringLiteral("0123ABCD"));
        EXPECT_EQ(hash, QStringLiteral("HASHPRIMEIRO"));
        EXPECT_EQ(linha, QStringLiteral("|9995|linha de controle|"));
        // Control record fields have a fixed width: "TAVIR" comes back with three blanks, eight
        // characters in all, and the capsule name needs trimming.
        EXPECT_EQ(midia::textoCampo(dm->GerMidia().CtrlReg.Sistema), QStringLiteral("TAVIR   "));
        EXPECT_EQ(midia::textoCampo(dm->GerMidia().CtrlReg.NomeCapsula).trimmed(), QStringLiteral("caps.zip"));
        // The file on disk is in Windows-1252, so the expected text is converted before the bytes
        // are compared.
        EXPECT_EQ(leBytes(pasta + QStringLiteral("/REMESSA.TXT")), text::toWin1252(remessa.texto));
        EXPECT_EQ(QFile::exists(pasta + QStringLiteral("/REMESSA.IND")), manterIndice);
        for (const auto &[nome, bytes] : doUsuario)
            EXPECT_EQ(leBytes(pasta + QLatin1Char('/') + nome), bytes) << nome.toStdString();
        EXPECT_FALSE(QFile::exists(pasta + QStringLiteral("/Remessa.Txt_old")));
        // The whole folder is compared, hidden files included, so a temporary file left behind
        // would fail the test. Remessa.Ind is the user's and stays in both passes, while
        // REMESSA.IND is added just when the index is kept.
        QStringList esperados = {QStringLiteral("Assinatura.P7B"), QStringLiteral("REMESSA.TXT"),
                                 QStringLiteral("Remessa.Ctl"),    QStringLiteral("Remessa.Ind"),
                                 QStringLiteral("Remessa.Log"),    QStringLiteral("Remessa.Zip"),
                                 QStringLiteral("notas.doc"),      QStringLiteral("remessa.cap")};
        if (manterIndice)
            esperados << QStringLiteral("REMESSA.IND");
        esperados.sort();
        QStringList achados = QDir(pasta).entryList(QDir::Files | QDir::Hidden);
        achados.sort();
        EXPECT_EQ(achados, esperados);
    }
}

TEST_F(DmMidiaTest, ExtraiArquivoGermidiaSemCodigoDeMidiaFalha)
{
    const SenhasTeste senhas;
    RemessaTeste remessa(raiz + QStringLiteral("/midia"));
    const QString capsula = remessa.gera(senhas);
    QString serial, linha, hash;
    // No pass code set: empty passwords do not open the set.
    EXPECT_THROW(dm->ExtraiArquivoGermidia(capsula, serial, linha, false, hash), TavirError);
    // The failure must also leave no output file, which a caller could take for a good extraction.
    EXPECT_FALSE(QFile::exists(raiz + QStringLiteral("/midia/REMESSA.TXT")));
}

TEST_F(DmMidiaTest, ConfiguraGerMidiaParaOPeriodo)
{
    const SenhasTeste senhas;
    // One code supplies both passwords checked below, PassGeral and PassSist.
    segredos(QStringLiteral("SenhaMidia=") + senhas.codigo + QLatin1Char('\n'));
    dm->PathDados = pastas.dados + QStringLiteral("/Dados/");
    QDir().mkpath(dm->PathDados);
    midia::TGerMidia &g = dm->GerMidia();
    // Leftovers from an earlier run: the receipt lines here and the message below must both be
    // empty after a successful call.
    g.RelRecibo = QStringList{QStringLiteral("recibo antigo")};
    QString mensagem = QStringLiteral("antes");
    ASSERT_TRUE(ConfiguraGerMidia(*dm, QStringLiteral("../12.345/678"), QStringLiteral("200901"), mensagem,
                                  QStringLiteral("/x/a.p7b")));
    EXPECT_EQ(mensagem, QString());
    EXPECT_EQ(g.VersaoControle(), 2);
    EXPECT_EQ(g.ArqControle(), QStringLiteral("CTRL-02"));
    // PathDados ends with a slash, and the media object holds the folder without it.
    EXPECT_EQ(g.DirDados(), pastas.dados + QStringLiteral("/Dados"));
    // The IE names a folder by its letters and digits only.
    EXPECT_EQ(g.DirDefaultGeracao, pastas.dados + QStringLiteral("/Dados/MidiaTAVIR/12345678/200901"));
    // Unlike the folder name, the informant keeps its punctuation and is brought to a width of 30.
    EXPECT_EQ(g.Informante(), completaBrancos(QStringLiteral("../12.345/678"), 30));
    EXPECT_EQ(g.PassGeral, QStringLiteral("MIDIA01"));
    EXPECT_EQ(g.PassSist, QStringLiteral("SISTEMA2"));
    EXPECT_EQ(g.SistemaSigla(), QStringLiteral("TAVIR   "));
    EXPECT_EQ(g.NumCopias, 1);
    EXPECT_TRUE(g.UsaRecibo);
    EXPECT_EQ(g.PathPKCS7, QStringLiteral("/x/a.p7b"));
    EXPECT_TRUE(g.RelRecibo.isEmpty());

    // Replaces the code while the module is alive, so the next call must read the file again.
    // "abc" has 3 characters instead of 20, and the result is false with a message, not an
    // exception.
    segredos(QStringLiteral("SenhaMidia=abc\n"));
    EXPECT_FALSE(ConfiguraGerMidia(*dm, QStringLiteral("1"), QStringLiteral("200901"), mensagem, QString()));
    EXPECT_EQ(mensagem, QStringLiteral("O tamanho da Senha não pode ser diferente de [20]."));
}

class CapsulaTest : public DmMidiaTest
{
protected:
    // Writes the given files, zips them with the password and returns the path. That path is the
    // same for each call within a test, so a later capsule replaces the earlier one. The default
    // password is the one the module expects when the secrets file sets none.
    QString capsula(const std::map<QString, QByteArray> &arquivos,
                    const QString &senha = QStringLiteral("KR7XP#2mQ9-!&@PLUM"))
    {
        const QString partes = raiz + QStringLiteral("/partes/");
        QDir().mkpath(partes);
        const QString caminho = raiz + QStringLiteral("/capsula.zip");
        zip::ZipWriter z(caminho);
        z.setPassword(senha);
        for (const auto &[nome, bytes] : arquivos) {
            gravaBytes(partes + nome, bytes);
            z.addFile(partes + nome);
        }
        // The archive must be closed before it is handed over, because a zip gets its central
        // directory at the end.
        z.close();
        return caminho;
    }
};

TEST_F(CapsulaTest, ExtraiOArquivoTavir)
{
    const QString c = capsula({{QStringLiteral("leia.txt"), "leia"}, {QStringLiteral("periodo.tavir"), "dados"}});
    const QString destino = raiz + QStringLiteral("/destino");
    QDir().mkpath(destino);
    gravaBytes(destino + QStringLiteral("/velho.txt"), "velho");
    QString arquivo;
    // With the last argument true the destination is emptied first, which is why velho.txt must be
    // gone. The path of the *.tavir member comes back in arquivo; the other member is not
    // reported.
    dm->ExtrairCapsulaTAVIR(c, destino, arquivo, true);
    EXPECT_EQ(arquivo, destino + QStringLiteral("/periodo.tavir"));
    EXPECT_EQ(leBytes(arquivo), QByteArray("dados"));
    EXPECT_FALSE(QFile::exists(destino + QStringLiteral("/velho.txt")));

    // Without a folder: the program's Temp/CapRUX.
    dm->ExtrairCapsulaTAVIR(c, QString(), arquivo, false);
    EXPECT_EQ(arquivo, AppPaths::tempDir() + QStringLiteral("/CapRUX/periodo.tavir"));
    EXPECT_EQ(leBytes(arquivo), QByteArray("dados"));
}

TEST_F(CapsulaTest, SenhaDaCapsulaVemDosSegredos)
{
    // A password in the secrets file takes the place of the default one, so a capsule made with
    // another password can be opened.
    segredos(QStringLiteral("SenhaCapsulaRUX=outra senha\n"));
    const QString c = capsula({{QStringLiteral("p.tavir"), "x"}}, QStringLiteral("outra senha"));
    QString arquivo;
    // The folder was not created by the test, so the extraction has to make it.
    dm->ExtrairCapsulaTAVIR(c, raiz + QStringLiteral("/d"), arquivo, false);
    EXPECT_EQ(leBytes(arquivo), QByteArray("x"));
}

TEST_F(CapsulaTest, FalhasDizemACausa)
{
    const QString destino = raiz + QStringLiteral("/destino");
    QString arquivo;
    try {
        // The capsule opens, but has no *.tavir member. The message joins a fixed first line, a
        // carriage return and the cause with the capsule's full path.
        dm->ExtrairCapsulaTAVIR(capsula({{QStringLiteral("leia.txt"), "leia"}}), destino, arquivo, false);
        FAIL() << "cápsula sem .tavir aceita";
    } catch (const TavirError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Erro desconhecido ao ajustar zip.\rNenhum arquivo \"*.tavir\" na cápsula ") + raiz +
                      QStringLiteral("/capsula.zip."));
    }
    // Its files were extracted all the same.
    EXPECT_EQ(leBytes(destino + QStringLiteral("/leia.txt")), QByteArray("leia"));

    try {
        // This capsule is locked with a password the module does not have, as no secret is set in
        // this test.
        dm->ExtrairCapsulaTAVIR(capsula({{QStringLiteral("p.tavir"), "x"}}, QStringLiteral("errada")), destino, arquivo,
                                false);
        FAIL() << "senha errada aceita";
    } catch (const TavirError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Erro desconhecido ao ajustar zip.\r")));
        // The cause comes from the zip layer, so its wording is not pinned down; the test just
        // requires some text after the fixed line.
        EXPECT_GT(e.message().size(), QStringLiteral("Erro desconhecido ao ajustar zip.\r").size());
    }
}

TEST_F(DmMidiaTest, VersoesDeArquivos)
{
    EXPECT_EQ(TDM::versaoArquivoCaminho(raiz + QStringLiteral("/ausente.so")), QStringLiteral("0.0.0.0"));
    gravaBytes(raiz + QStringLiteral("/simples.so"), "x");
    EXPECT_EQ(TDM::versaoArquivoCaminho(raiz + QStringLiteral("/simples.so")), QStringLiteral("1.0.0.0"));
    EXPECT_EQ(TDM::VersaoApp(raiz + QStringLiteral("/simples.so")), QString());
    // The running test program carries a version of its own, so here both functions must agree,
    // and getVersaoFormatada must give the same version in padded form.
    const QString programa = TDM::VersaoApp(QCoreApplication::applicationFilePath());
    EXPECT_EQ(programa.split(QLatin1Char('.')).size(), 4) << programa.toStdString();
    EXPECT_EQ(TDM::versaoArquivoCaminho(QCoreApplication::applicationFilePath()), programa);
    EXPECT_EQ(TDM::getVersaoFormatada(), TDM::formataVersao(programa));
}

TEST_F(DmMidiaTest, FormataVersao)
{
    struct Caso
    {
        const char *texto, *esperado; // null: the formatting message
    };
    // Parts are padded to 2, 2, 2 and 3 digits. Without dots, the first three digits are one part
    // each and the rest is the fourth: 31507 gives 3, 1, 5 and 07. That is why 315 fails, with
    // nothing left for the fourth. Blanks are ignored and a fifth part is dropped, so 17.9 ends as
    // 017.
    for (const Caso c :
         {Caso{"3.1.5.7", "03.01.05.007"}, Caso{"31507", "03.01.05.007"}, Caso{" 3 . 1 .5.17.9", "03.01.05.017"},
          Caso{"3.1.5", nullptr}, Caso{"3.x.5.7", nullptr}, Caso{"315", nullptr}, Caso{"", nullptr}}) {
        SCOPED_TRACE(c.texto);
        if (c.esperado) {
            EXPECT_EQ(TDM::formataVersao(QString::fromLatin1(c.texto)), QString::fromLatin1(c.esperado));
            continue;
        }
        try {
            TDM::formataVersao(QString::fromLatin1(c.texto));
            ADD_FAILURE() << "versão inválida formatada";
        } catch (const TavirError &e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Não foi possível formatar a versão! Verifique se a versão do sistema é valida."));
        }
    }
}

TEST_F(DmMidiaTest, Explode)
{
    struct Caso
    {
        const char *texto, *separador;
        QStringList pecas;
    };
    // Empty pieces at the start and in the middle are kept, but a final separator adds none:
    // "a;;b;" gives three pieces, not four. Empty text gives an empty list instead of one empty
    // piece, and a separator may be longer than one character.
    const Caso casos[] = {
        {"a;;b;", ";", {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {";a", ";", {QString(), QStringLiteral("a")}},
        {"a||b", "||", {QStringLiteral("a"), QStringLiteral("b")}},
        {"", ";", {}},
        {"abc", ";", {QStringLiteral("abc")}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(TDM::Explode(QString::fromLatin1(c.texto), QString::fromLatin1(c.separador)), c.pecas);
    }
}

TEST_F(DmMidiaTest, MessageDlgCheckSemJanelaRespondeOPadrao)
{
    bool chamado = false;
    // With no hook set and no window, the answer is the default button passed in, here mrCancel,
    // and the callback stays silent because nobody could tick the box.
    EXPECT_EQ(dm->MessageDlgCheck(
                  QStringLiteral("Confirma?"), TTipoDialogo::mtConfirmation, [&](bool) { chamado = true; },
                  QStringLiteral("Não mostrar esta mensagem novamente."), true, true, mrCancel, 0, mbOK | mbCancel),
              mrCancel);
    EXPECT_FALSE(chamado);
    // The hook's ticked box calls back with true, only when the box is shown.
    dm->OnMensagemCheck = [](const TPedidoDialogoCheck &p, bool &marcado) {
        marcado = true;
        // Answering with the default button keeps the result predictable, so the calls below
        // differ just in what happens to the tick.
        return p.botaoPadrao;
    };
    bool valor = false;
    EXPECT_EQ(dm->MessageDlgCheck(
                  QStringLiteral("Confirma?"), TTipoDialogo::mtConfirmation, [&](bool v) { valor = v; },
                  QStringLiteral("Não mostrar"), true, true, mrOk, 0, mbOK | mbCancel),
              mrOk);
    EXPECT_TRUE(valor);
    chamado = false;
    // The hook would still tick the box, but this call passes no text and false for showing it, so
    // the callback must not run.
    dm->MessageDlgCheck(
        QStringLiteral("Confirma?"), TTipoDialogo::mtConfirmation, [&](bool) { chamado = true; }, QString(), false,
        true, mrOk, 0, mbOK);
    EXPECT_FALSE(chamado);
}

} // namespace
