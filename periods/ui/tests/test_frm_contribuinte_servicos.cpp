// The register's services: the checksum line of an exchange INI file, the checks of a taxpayer's
// print-shop and prevailing-CFOP data and the media component prepared for a taxpayer.

#include "database/datamodules/tests/inicio_teste.h"
#include "media/legacy/ger_midia.h"
#include "periods/ui/frm_contribuinte.h"
#include "platform/text/win1252.h"
#include "util/checksum.h"
#include "util/ini_file.h"
#include "util/secret_settings.h"
#include "util/senha_midia.h"

#include <QFile>
#include <QTemporaryDir>

namespace tavir::test {
namespace {

// Declared ahead because the text overload below hands its bytes to the byte overload, which is
// defined after it; without this line that call could only find the text overload itself.
QString escreve(const QString &pasta, const QByteArray &conteudo);

// A pass code of the media reader's scheme for two passwords (its encoder, from the decoding rule).
QString codigoMidia(const QString &senha1, const QString &senha2)
{
    static const char kValores[] = "kQzRbNwTfLyHcVmPxDgJsAuEoKiBtMqZaWvCnXhYeFlUrGdSpOjI";
    static const char kInicio[] = "MnBvCxZlKjHgFdSaPoIuYtReWqmNbVcXzLkJhGfDsApOiUyTrEwQ";
    // The position of a character here is its value in the code: a blank is 0, '0' is 1, 'A' is 11
    // and 'Z' is 36. Passwords must be in capitals, since a small letter is not found and would
    // count as -1.
    const QString saida = QStringLiteral(" 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    int anterior = int(QByteArray(kInicio).indexOf('K'));
    // Captures anterior by reference, so the second password goes on from the position where the
    // first one ended. The halves must therefore be built in order, first password first.
    const auto metade = [&](const QString &senha) {
        QString out;
        // Pads with blanks to eight characters, so each half has a fixed length. A longer password
        // is not cut here, but the loop reads only its first eight.
        const QString t = senha.leftJustified(8, u' ');
        for (int i = 0; i < 8; ++i) {
            // Each position adds the previous one, the place in the password counted from 1, and
            // the value of the character. For "GERAL1", which starts from 8: G gives 8 + 1 + 17 =
            // 26, E gives 26 + 2 + 15 = 43, and R gives 43 + 3 + 28 = 74, which wraps to 22. The
            // sum is at most 51 + 8 + 36 = 95, so one subtraction of 52 is enough.
            int v = anterior + (i + 1) + int(saida.indexOf(t.at(i)));
            if (v >= 52)
                v -= 52;
            out.append(QLatin1Char(kValores[v]));
            anterior = v;
        }
        return out;
    };
    QString codigo = metade(senha1) + QStringLiteral("Kx");
    // A statement of its own, because the operands of one + expression may be evaluated in either
    // order and metade carries state from call to call.
    codigo += metade(senha2);
    // The check digits are computed over the code with "AA" in their place, and the result is then
    // appended to the code without that filler.
    return codigo + digitosSenhaMidia(codigo + QStringLiteral("AA"));
}

QString escreve(const QString &pasta, const QString &texto)
{
    return escreve(pasta, text::toWin1252(texto));
}

QString escreve(const QString &pasta, const QByteArray &conteudo)
{
    // The name is fixed, so each call in the same folder replaces the file before it, and a path
    // returned earlier then leads to the new content.
    const QString arquivo = pasta + QStringLiteral("/troca.ini");
    QFile f(arquivo);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(conteudo);
    return arquivo;
}

// Reads without the text flag, so the CR LF pairs arrive as they are on disk.
QByteArray le(const QString &arquivo)
{
    QFile f(arquivo);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

TEST(ServicosContribuinte, LinhaDeConferenciaDoArquivoDeTroca)
{
    QTemporaryDir dir;
    const QString base = QStringLiteral("[Operações]\r\nArquivo=remessa.txt\r\nOperacao=1\r\nResposta=0\r\nMensagem=\r\n");
    const QString arquivo = escreve(dir.path(), base);
    EXPECT_FALSE(TfrmContribuinte::ChecaCRCArqIni(arquivo)) << "a file without its line fails";
    TfrmContribuinte::AdicionarCRCIni(arquivo);
    const QByteArray assinado = le(arquivo);
    ASSERT_TRUE(assinado.endsWith("\r\n"));
    // Trimming drops the final line end first; otherwise the split would yield an empty last
    // element instead of the checksum line.
    const QList<QByteArray> linhas = assinado.trimmed().split('\n');
    ASSERT_TRUE(linhas.last().startsWith("CRC="));
    // The CRC-32 of the other lines but "Resposta", joined without separators.
    TChecksum crc;
    // mid(4) skips "CRC=". The section header enters the sum as well, while the line ends do not.
    EXPECT_EQ(QString::fromLatin1(linhas.last().mid(4).trimmed()),
              crc.CRCString(QStringLiteral("[Operações]Arquivo=remessa.txtOperacao=1Mensagem=")));
    EXPECT_TRUE(TfrmContribuinte::ChecaCRCArqIni(arquivo));

    struct Caso
    {
        const char *nome;
        QByteArray de, para;
        bool vale;
    };
    // Only the answer line may change after signing. Swapping two lines breaks the sum because the
    // joined text depends on their order, and the last case puts a 0 in front of the stored sum.
    const Caso casos[] = {
        {"resposta alterada", "Resposta=0", "Resposta=9 qualquer", true},
        {"outra linha alterada", "Operacao=1", "Operacao=2", false},
        {"linhas trocadas de ordem", "Arquivo=remessa.txt\r\nOperacao=1", "Operacao=1\r\nArquivo=remessa.txt", false},
        {"linha removida", "Mensagem=\r\n", "", false},
        {"soma alterada", "CRC=", "CRC=0", false},
    };
    for (const Caso &c : casos) {
        QByteArray t = assinado;
        // A pattern that is not in the file would leave it intact, and the case would prove
        // nothing.
        ASSERT_TRUE(t.contains(c.de)) << c.nome;
        t.replace(c.de, c.para);
        EXPECT_EQ(TfrmContribuinte::ChecaCRCArqIni(escreve(dir.path(), t)), c.vale) << c.nome;
    }
    // Adding the line again replaces the last one.
    QByteArray alterado = assinado;
    // The old checksum line is now stale. It has to be replaced, not followed by a second one,
    // hence the count of 1 below.
    alterado.replace("Operacao=1", "Operacao=7");
    const QString outro = escreve(dir.path(), alterado);
    TfrmContribuinte::AdicionarCRCIni(outro);
    EXPECT_TRUE(TfrmContribuinte::ChecaCRCArqIni(outro));
    EXPECT_EQ(le(outro).count("CRC="), 1);
}

TEST(ServicosContribuinte, LimpaIniEsvaziaAsOperacoes)
{
    QTemporaryDir dir;
    const QString arquivo =
        escreve(dir.path(), QStringLiteral("[Operações]\r\nArquivo=a.txt\r\nVersao=3\r\nStatusT=5\r\nXMLPerfil=<x/>\r\nDataHoraT=01/02/2020\r\n"
                            "[Giam]\r\nProtocoloT=123\r\n[Outra]\r\nChave=fica\r\n"));
    TfrmContribuinte::LimpaIni(arquivo);
    TIniFile ini(arquivo);
    const QString s = QStringLiteral("Operações");
    // The default "?" tells a key kept with an empty value from a key that was removed: the latter
    // would read back as "?".
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Arquivo"), QStringLiteral("?")), QString());
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("XMLPerfil"), QStringLiteral("?")), QString());
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Versao"), QStringLiteral("?")), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("StatusT"), QStringLiteral("?")), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("DataHoraT"), QStringLiteral("?")), QStringLiteral("30/12/1899 00:00:00")) << "the zero date-time";
    EXPECT_EQ(ini.ReadString(QStringLiteral("Giam"), QStringLiteral("ProtocoloT"), QStringLiteral("?")), QString());
    // Sections outside the exchange keep their content.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Outra"), QStringLiteral("Chave"), QString()), QStringLiteral("fica"));
}

class ServicosBanco : public Inicio
{
protected:
    void SetUp() override
    {
        Inicio::SetUp();
        ASSERT_TRUE(inicia());
    }
};

TEST_F(ServicosBanco, DadosDaGraficaECFOPPreponderante)
{
    // Row 1 has a blank credential, row 2 has everything filled, and row 3 lacks only the ticket
    // CFOP of the three.
    executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, IE, UF, UF_GR, CRED) values (1, 'abc1', 'SP', 'SP', ' ')"),
             QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, IE, UF, UF_GR, CRED, CFOP_PREP_ECF, CFOP_PREP_NFVC, CFOP_PREP_BILHETE) "
                            "values (2, 'ABC2', 'SP', 'SP', 'X12', 5102, 5102, 5405)"),
             QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, IE, UF, CFOP_PREP_ECF, CFOP_PREP_NFVC) values (3, '3', 'SP', 5102, 5102)")});
    EXPECT_FALSE(TfrmContribuinte::verificarDadosGrafica(*dm, QStringLiteral("abc1"))) << "a credential of a single blank";
    EXPECT_TRUE(TfrmContribuinte::verificarDadosGrafica(*dm, QStringLiteral("ABC2")));
    EXPECT_FALSE(TfrmContribuinte::verificarDadosGrafica(*dm, QStringLiteral("abc2"))) << "found by the exact inscription";
    EXPECT_FALSE(TfrmContribuinte::verificarDadosGrafica(*dm, QStringLiteral("nenhum")));
    EXPECT_TRUE(TfrmContribuinte::verificarCFOPPreponderante(*dm, QStringLiteral("abc2"))) << "found in any case";
    // Two of the three CFOPs are not enough.
    EXPECT_FALSE(TfrmContribuinte::verificarCFOPPreponderante(*dm, QStringLiteral("3")));
    EXPECT_FALSE(TfrmContribuinte::verificarCFOPPreponderante(*dm, QStringLiteral("nenhum")));
}

TEST_F(ServicosBanco, ComponenteDeMidiaSoComOCodigoConfigurado)
{
    QString msg;
    midia::TGerMidia &g = dm->GerMidia();
    // A marker that shows whether a failed load touches the password.
    g.PassGeral = QStringLiteral("antes");
    const QString segredos = secretSettingsFile();
    QFile::remove(segredos);
    EXPECT_FALSE(TfrmContribuinte::carregaGerMidia(*dm, QStringLiteral("123456789"), QStringLiteral("012024"), QStringLiteral("/pkcs7"), msg));
    EXPECT_FALSE(msg.isEmpty());
    // Without a code the password stays as it was, yet the path, the copies and the output folder
    // are already set.
    EXPECT_EQ(g.PassGeral, QStringLiteral("antes"));
    EXPECT_EQ(g.PathPKCS7, QStringLiteral("/pkcs7"));
    EXPECT_EQ(g.NumCopias, 1);
    EXPECT_TRUE(g.DirDefaultGeracao.endsWith(QStringLiteral("MidiaZET/123456789/012024"))) << g.DirDefaultGeracao.toStdString();

    // A code of the form the media reader checks: its two halves give the passwords.
    const QString codigo = codigoMidia(QStringLiteral("GERAL1"), QStringLiteral("SIST22"));
    QFile f(segredos);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(("SenhaMidiaContribuinte=" + codigo + "\n").toUtf8());
    f.close();
    QFile::setPermissions(segredos, QFile::ReadOwner | QFile::WriteOwner);
    // A leftover line, to show that a successful load empties the receipt; msg likewise still
    // holds the text of the failed call and must come back empty.
    g.RelRecibo << QStringLiteral("linha");
    EXPECT_TRUE(TfrmContribuinte::carregaGerMidia(*dm, QStringLiteral("123456789"), QStringLiteral("012024"), QString(), msg))
        << msg.toStdString();
    EXPECT_TRUE(msg.isEmpty());
    // The blanks that pad each half to eight characters are not part of the password read back.
    EXPECT_EQ(g.PassGeral, QStringLiteral("GERAL1"));
    EXPECT_EQ(g.PassSist, QStringLiteral("SIST22"));
    EXPECT_TRUE(g.RelRecibo.isEmpty());
    // Leaves no configured code behind for the tests that run later.
    QFile::remove(segredos);
}

} // namespace
} // namespace tavir::test
