/*
 * Exercises TGerMidia::Ler against capsules written to disk, then checks the setters that
 * normalise its settings. A test usually adjusts a RemessaTeste, lets gera write it with the
 * passwords in senhas, and passes the returned path to Ler on the fixture's midia. Results are
 * read back from the getters and fields of midia, from the files unpacked into dados, and from the
 * messages OnErro collects in erros. A failed read shows up either as a false return or as a
 * TavirError, and the tests pin down which one belongs to which case.
 */
#include "media/legacy/ger_midia.h"
#include "media/legacy/tests/midia_teste.h"
#include "platform/errors/errors.h"
#include "tools/testsupport/test_support.h"
#include "util/text_routines.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tavir;
using namespace tavir::midia;
using namespace tavir::midia::teste;

namespace {

class LerTest : public ::testing::Test
{
protected:
    // The working directory is named after the running test, so files written by one test cannot
    // satisfy the checks of another.
    void SetUp() override
    {
        base = test::tempDir() + QStringLiteral("/ler_") +
               QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run have to go, because some tests list the directory or check
        // that a file is absent.
        QDir(base).removeRecursively();
        dados = base + QStringLiteral("/dados");
        // The directory must exist before setDirDados is called: for a missing path DirDados reads
        // back empty, as RegrasDosAjustes shows.
        QDir().mkpath(dados);
        midia.setDirDados(dados);
        midia.PassGeral = senhas.geral;
        midia.PassSist = senhas.sistema;
        midia.Desempacota = true;
        midia.OnErro = [this](const QString &t) { erros << t; };
    }

    QString dado(const QString &nome) const { return dados + QLatin1Char('/') + nome; }

    SenhasTeste senhas;
    QString base;
    QString dados;
    TGerMidia midia;
    QStringList erros;
};

TEST_F(LerTest, LeTextoCabecalhoELog)
{
    RemessaTeste r(base + QStringLiteral("/midia"));
    const QString capsula = r.gera(senhas);
    ASSERT_TRUE(midia.Ler(capsula)) << midia.MensagemErro().toStdString();
    EXPECT_TRUE(midia.ExecutouOK());
    // The working name is the whole capsule path in upper case, not just its file name.
    EXPECT_EQ(midia.NomeArqWrk(), capsula.toUpper());
    // The inner entry, whatever its name, becomes Remessa.Txt.
    EXPECT_EQ(leBytes(dado(QStringLiteral("Remessa.Txt"))), text::toWin1252(r.texto));
    // The list is exact and sorted by name, so an extra file left behind by the read fails the
    // test just as a missing one does.
    EXPECT_EQ(
        QDir(dados).entryList(QDir::Files, QDir::Name),
        (QStringList{QStringLiteral("Assinatura.P7B"), QStringLiteral("Remessa.Ctl"), QStringLiteral("Remessa.Ind"),
                     QStringLiteral("Remessa.Log"), QStringLiteral("Remessa.Txt"), QStringLiteral("Remessa.Zip")}));

    // The getters give normalised values: the system code is padded with blanks to 8 characters
    // and letters come back in upper case.
    EXPECT_EQ(midia.SistemaSigla(), QStringLiteral("TAVIR   "));
    EXPECT_EQ(midia.TipoVersao(), QLatin1Char('V'));
    EXPECT_EQ(midia.Versao, 3);
    EXPECT_EQ(midia.Release, 1);
    EXPECT_EQ(midia.Informante(), completaBrancos(QStringLiteral("INFORMANTE DE TESTE"), 30));
    EXPECT_EQ(midia.UF(), QStringLiteral("SP"));
    EXPECT_EQ(midia.TamanhoZip, 1234);
    EXPECT_EQ(midia.QtdMidias, 1);
    EXPECT_EQ(midia.CRC, r.crc);
    // The CRC written in decimal is cut in two: the first 6 digits are the protocol and the rest
    // the receipt number. CBF43926, for instance, is 3421780262, which gives 342178 and 0262.
    EXPECT_EQ(midia.Protocolo, RemessaTeste::digitos(r.crc).left(6));
    EXPECT_EQ(midia.Recibo, RemessaTeste::digitos(r.crc).mid(6));
    EXPECT_EQ(midia.NomeCapsula.trimmed(), QStringLiteral("CAPSULA.ZIP"));
    EXPECT_EQ(midia.DtHrGrav, format::encodeDate(2009, 3, 15) + format::encodeTime(10, 20, 30, 0));

    // The index record keeps the text as it stands in the file, so the same data reads 'v', " 3"
    // and "sp" here, against 'V', 3 and "SP" from the getters above.
    EXPECT_EQ(textoCampo(midia.IndReg.RISistSigla), QStringLiteral("TAVIR   "));
    EXPECT_EQ(midia.IndReg.RITipoVer, 'v');
    EXPECT_EQ(textoCampo(midia.IndReg.RIVersao), QStringLiteral(" 3"));
    EXPECT_EQ(textoCampo(midia.IndReg.RIUF), QStringLiteral("sp"));
    EXPECT_EQ(textoCampo(midia.IndReg.RIDtHrGrav), r.dataHora);
    EXPECT_EQ(textoCampo(midia.IndReg.RIUnidadeReceptora).trimmed(), QStringLiteral("UNIDADE RECEPTORA"));
    EXPECT_EQ(textoCampo(midia.IndReg.RIRecepcionista).trimmed(), QStringLiteral("RECEPCIONISTA"));
    EXPECT_EQ(midia.IndReg.RIStatusRecepcao, 'R');
    EXPECT_EQ(midia.IndReg.RIStatusTransmissao, 'T');
    EXPECT_EQ(textoCampo(midia.IndReg.RINomeCapsula).trimmed(), QStringLiteral("CAPSULA.ZIP"));
    EXPECT_EQ(midia.Indice, r.linhasIndice);

    ASSERT_EQ(midia.LogCount(), 2);
    // Log entries count from 0, so 1 is the second of two, and asking for 2 must throw. Their
    // texts are a length plus a fixed buffer, which is why textoLog takes both and the buffer
    // size.
    const TLogRec l = midia.GetLogRec(1);
    EXPECT_EQ(textoLog(l.lUnidReceptora, l.LRUnidReceptora, sizeof l.LRUnidReceptora), QStringLiteral("UNIDADE 2"));
    EXPECT_EQ(textoLog(l.lRecepcionista, l.LRRecepcionista, sizeof l.LRRecepcionista), QStringLiteral("José"));
    EXPECT_EQ(textoLog(l.lDtHrRecepcao, l.LRDtHrRecepcao, sizeof l.LRDtHrRecepcao),
              QStringLiteral("2009/03/17 10:00:00"));
    EXPECT_THROW(midia.GetLogRec(2), TavirError);

    // The read measured the capsule's storage for the control file.
    EXPECT_GT(TGerMidia::UltimoDrive().livre, 0);
    EXPECT_EQ(TGerMidia::Atual(), nullptr);
}

TEST_F(LerTest, CabecalhoConfereComOCRCDoArquivoInterno)
{
    EXPECT_EQ(RemessaTeste::digitos(QStringLiteral("CBF43926")), QStringLiteral("3421780262"));
    struct Caso
    {
        int desvio;
        bool silent;
    };
    // The deviation is added to the last protocol digit modulo 10, so 1 moves it one up and 9 one
    // down. The silent case must throw; the other must return false and report once through
    // OnErro.
    for (const Caso c : {Caso{1, true}, Caso{9, false}}) {
        SCOPED_TRACE(c.desvio);
        // The fixture is shared by both passes, so the messages of the first must not count in the
        // second.
        erros.clear();
        RemessaTeste r(base + QStringLiteral("/midia") + QString::number(c.desvio));
        r.desvioProtocolo = c.desvio;
        const QString capsula = r.gera(senhas);
        midia.Silent = c.silent;
        const QString esperado = QStringLiteral("Erro na leitura da remessa ") + capsula +
                                 QStringLiteral(". \rRemessa corrompida, leitura interrompida.");
        if (c.silent) {
            try {
                midia.Ler(capsula);
                FAIL() << "remessa corrompida aceita";
            } catch (const TavirError &e) {
                EXPECT_EQ(e.message(), esperado);
            }
        } else {
            EXPECT_FALSE(midia.Ler(capsula));
            EXPECT_EQ(erros, QStringList{esperado});
        }
        EXPECT_FALSE(midia.ExecutouOK());
        EXPECT_EQ(TGerMidia::Atual(), nullptr);
    }
}

TEST_F(LerTest, SemDesempacotarLeOCabecalhoSemAbrirOArquivoInterno)
{
    // Two ways of leaving the inner file unopened: unpacking switched off, or unpacking on but
    // limited to the control data.
    for (bool apenasControle : {false, true}) {
        SCOPED_TRACE(apenasControle);
        RemessaTeste r(base + QStringLiteral("/midia") + QString::number(apenasControle));
        // A wrong protocol digit proves the point: with unpacking it would make Ler fail, so
        // success here shows that the comparison was not made.
        r.desvioProtocolo = 3;
        midia.Desempacota = apenasControle;
        midia.ApenasControle = apenasControle;
        QFile::remove(dado(QStringLiteral("Remessa.Txt")));
        ASSERT_TRUE(midia.Ler(r.gera(senhas))) << midia.MensagemErro().toStdString();
        EXPECT_FALSE(QFile::exists(dado(QStringLiteral("Remessa.Txt"))));
        EXPECT_EQ(midia.Versao, 3);
        // The altered digit has to come through unchanged: a sixth digit of 8 plus 3 is 11, so the
        // protocol ends in 1.
        EXPECT_EQ(midia.Protocolo, RemessaTeste::digitos(r.crc).left(5) +
                                       QString::number((RemessaTeste::digitos(r.crc)[5].digitValue() + 3) % 10));
    }
}

TEST_F(LerTest, ApenasControleMantemORemessaTxt)
{
    // The earlier file must survive with its content intact, so a control-only read may neither
    // delete nor truncate it.
    gravaBytes(dado(QStringLiteral("Remessa.Txt")), "texto de antes");
    midia.ApenasControle = true;
    RemessaTeste r(base + QStringLiteral("/midia"));
    ASSERT_TRUE(midia.Ler(r.gera(senhas)));
    EXPECT_EQ(leBytes(dado(QStringLiteral("Remessa.Txt"))), QByteArray("texto de antes"));
}

TEST_F(LerTest, AsDuasFormasDeDataDaoOMesmoInstante)
{
    const format::TDateTime esperado = format::encodeDate(2009, 3, 15) + format::encodeTime(10, 20, 30, 0);
    // Year first and day first are the two orders; the third text also changes the separators to
    // hyphens and dots.
    for (const char *data : {"2009/03/15 10:20:30", "15/03/2009 10:20:30", "2009-03-15 10.20.30"}) {
        SCOPED_TRACE(data);
        // The date holds slashes and colons, which do not suit a directory name, so its hash is
        // used instead.
        RemessaTeste r(base + QStringLiteral("/m") + QString::number(qHash(QLatin1String(data))));
        r.dataHora = QString::fromLatin1(data).left(19);
        ASSERT_TRUE(midia.Ler(r.gera(senhas))) << midia.MensagemErro().toStdString();
        EXPECT_EQ(midia.DtHrGrav, esperado);
    }
}

TEST_F(LerTest, RemessaZetAntigaExigeAssinatura)
{
    // A control file of layout 1 loaded: the member list of the older layouts.
    const QString controle = base + QStringLiteral("/controle");
    QDir().mkpath(controle);
    TRegControle usado;
    usado.SeqRegistro = 1;
    gravaCampo(usado.Sistema, QStringLiteral("ZET"));
    // The record cut to 144 bytes is what the loader reports as layout 1 in the check below.
    gravaBytes(controle + QStringLiteral("/CTRL-01"), bytesRegistro(usado).left(144));
    ASSERT_TRUE(midia.LerControle(controle + QStringLiteral("/CTRL-01")));
    ASSERT_EQ(midia.VersaoControle(), 1);
    struct Caso
    {
        const char *sigla;
        bool assinatura;
        bool lida;
    };
    // The signature is demanded for "zet" alone: without it the read fails, with it the read
    // passes, and another system passes without one.
    for (const Caso c : {Caso{"zet", false, false}, Caso{"zet", true, true}, Caso{"OUTRO", false, true}}) {
        SCOPED_TRACE(std::string(c.sigla) + (c.assinatura ? " com assinatura" : " sem assinatura"));
        midia.setSistemaSigla(QString::fromLatin1(c.sigla));
        RemessaTeste r(base + QStringLiteral("/m") + QString::fromLatin1(c.sigla) + QString::number(c.assinatura));
        r.comAssinatura = c.assinatura;
        r.comControle = false;
        EXPECT_EQ(midia.Ler(r.gera(senhas)), c.lida);
        // The error text names the member that was not found, and here Ler returns false rather
        // than throwing.
        if (!c.lida) {
            EXPECT_EQ(midia.MensagemErro(),
                      QStringLiteral("ERRO: \rArquivos não localizados na capsula: \rAssinatura.P7B"));
        }
    }
}

TEST_F(LerTest, LogVazioDaZeroEntradas)
{
    RemessaTeste r(base + QStringLiteral("/midia"));
    // An empty log is valid input: the read succeeds and yields no entries.
    r.log.clear();
    ASSERT_TRUE(midia.Ler(r.gera(senhas)));
    EXPECT_EQ(midia.LogCount(), 0);
}

TEST_F(LerTest, MidiaQueNaoEhZipDaAMensagemClara)
{
    const QString capsula = base + QStringLiteral("/antiga.cap");
    // The file starts with FXC and byte 6 instead of a zip header, followed by 200 filler bytes.
    gravaBytes(capsula, QByteArray("FXC\x06") + QByteArray(200, '\x11'));
    midia.Silent = false;
    EXPECT_FALSE(midia.Ler(capsula));
    const QString mensagem =
        QStringLiteral("Mídia gravada no formato compactado antigo: esta versão do TAVIR não lê este formato.");
    EXPECT_EQ(midia.MensagemErro(), mensagem);
    EXPECT_EQ(erros, QStringList{mensagem});
    // Unlike a corrupted shipment, the old format returns false in silent mode too, and the
    // message stays available in MensagemErro.
    midia.Silent = true;
    EXPECT_FALSE(midia.Ler(capsula));
    EXPECT_EQ(midia.MensagemErro(), mensagem);
}

TEST_F(LerTest, SenhaErradaOuCapsulaAusente)
{
    RemessaTeste r(base + QStringLiteral("/midia"));
    const QString capsula = r.gera(senhas);
    // A wrong password is an ordinary failure with a false return, whereas the missing capsule
    // further down throws.
    midia.PassGeral = QStringLiteral("ERRADA");
    EXPECT_FALSE(midia.Ler(capsula));
    EXPECT_TRUE(midia.MensagemErro().startsWith(QStringLiteral("Erro na descompactação: \rArquivo (") + capsula))
        << midia.MensagemErro().toStdString();
    try {
        midia.Ler(base + QStringLiteral("/midia/nenhuma.cap"));
        FAIL() << "cápsula ausente aceita";
    } catch (const TavirError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Arquivo não encontrado: ") + base + QStringLiteral("/midia/nenhuma.cap"));
    }
}

TEST_F(LerTest, RegrasDosAjustes)
{
    // An origin of 'x' is not accepted and reads back as 'I', while a lower-case 'u' is accepted
    // and raised to 'U'.
    midia.setOrigem(QLatin1Char('x'));
    EXPECT_EQ(midia.Origem(), QLatin1Char('I'));
    midia.setOrigem(QLatin1Char('u'));
    EXPECT_EQ(midia.Origem(), QLatin1Char('U'));
    midia.setSistemaSigla(QStringLiteral("tavirlongo"));
    EXPECT_EQ(midia.SistemaSigla(), QStringLiteral("TAVIRLON"));
    midia.setUF(QStringLiteral("s"));
    EXPECT_EQ(midia.UF(), QStringLiteral("S "));
    // The informant is cut to 30 characters but keeps its letter case, unlike the system code.
    midia.setInformante(QString(40, QLatin1Char('a')));
    EXPECT_EQ(midia.Informante(), QString(30, QLatin1Char('a')));
    // Outer blanks and the tab go, letters are raised, and 8 characters remain, so the cut falls
    // right after the dot.
    midia.setArqControle(QStringLiteral("\t ctrl-02.dat "));
    EXPECT_EQ(midia.ArqControle(), QStringLiteral("CTRL-02."));
    midia.setDirRemessa(QStringLiteral(" remessa"));
    EXPECT_EQ(midia.DirRemessa(), QStringLiteral("REMESSA"));
    // Blanks and the closing slash are removed, but the case stays, since the path must still
    // match the directory on disk.
    midia.setDirTXT(QStringLiteral(" ") + dados + QStringLiteral("/ "));
    EXPECT_EQ(midia.DirTXT(), dados);
    midia.setDirDados(base + QStringLiteral("/nenhuma"));
    EXPECT_EQ(midia.DirDados(), QString());
    midia.setDirDados(dados);
    EXPECT_EQ(midia.DirDados(), dados);
    midia.setTipoVersao(QLatin1Char('b'));
    EXPECT_EQ(midia.TipoVersao(), QLatin1Char('B'));
}

} // namespace
