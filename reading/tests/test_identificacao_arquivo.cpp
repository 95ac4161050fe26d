/*
 * Checks how LeIdentificacaoArquivo identifies a text file of pipe-separated records from its
 * header, address and profile records and from the record counts in block 9. Each test joins
 * constants and generated lines into a file, has the reader parse it, and compares the returned
 * structure, the reader's RegPerfil or the error message. Two results outlive a call: RegPerfil
 * stays in the reader, and the obligation letter is also kept behind ObrigatoriedadeArquivo, which
 * is why some tests clear it before a read.
 */
#include "reading/identificacao_arquivo.h"

#include "platform/errors/errors.h"
#include "records/base/zet_reg.h"
#include "tools/testsupport/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// Fields are known by position, so the empty ones must stay. Dates are day, month, year: 01032024
// is 1 March 2024.
const QByteArray k0000 = "|0000|LFPD|01032024|31032024|Padaria D'Ouro Ltda|11222333000181|BA|123456789|2927408|1234||||1|30|||||\n";
// The fax comes before the phone. The fields holding X are not compared by the tests.
const QByteArray k0005 = "|0005|Padaria|X|40020000|Rua Chile|12|Sala 2|Centro|X|Maria|7133334444|7133335555|\n";
// Record 0030: ISS 1, ICMS 0, RIDF 1, RUDF 0, LMC 1, RV 0, RI 1.
const QByteArray k0030 = "|0030|1|2|1|0|1|0|1|0|1|0|1|0|1|0|\n";

// Writes one 9900 line per name. The 9990 total adds three for 9001, 9990 and 9999, so two names
// give 5. The 9999 total is a fixed 100, whatever the length of the file.
QByteArray bloco9(std::initializer_list<const char *> contados)
{
    QByteArray b = "|9001|0|\n";
    for (const char *c : contados)
        b += QByteArray("|9900|") + c + "|1|\n";
    b += "|9990|" + QByteArray::number(qsizetype(contados.size()) + 3) + "|\n|9999|100|\n";
    return b;
}

class IdentificacaoArquivo : public ::testing::Test
{
protected:
    // Overwrites an earlier file of the same name. The QFile closes when the function returns, so
    // the content is on disk before the reader opens the path.
    QString grava(const QByteArray &conteudo, const char *nome = "arquivo.txt")
    {
        const QString caminho = test::tempDir() + QLatin1Char('/') + QLatin1String(nome);
        QFile f(caminho);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(conteudo);
        return caminho;
    }

    // Gives "sem erro" when the read succeeds, so a missing error shows up as a failed comparison.
    // Exceptions other than TavirError pass through and fail the test.
    QString erro(const QString &arquivo)
    {
        try {
            leitor.LeIdentificacaoArquivo(arquivo);
        } catch (const TavirError &e) {
            return e.message();
        }
        return QStringLiteral("sem erro");
    }

    TLeitorIdentificacao leitor;
    void SetUp() override
    {
        // A fixed today keeps the expected end date stable where the header's own date is invalid.
        leitor.Hoje = [] { return QDate(2024, 6, 15); };
    }
};

TEST_F(IdentificacaoArquivo, CabecalhoEnderecoEPerfil)
{
    const TIdentificacaoArquivo id = leitor.LeIdentificacaoArquivo(grava(k0000 + k0005 + k0030 + bloco9({"0000", "G610"})));
    EXPECT_EQ(id.RotuloDocumento, QStringLiteral("CNPJ/MF"));
    EXPECT_EQ(id.Documento, QStringLiteral("11222333000181"));
    EXPECT_EQ(id.MascaraDocumento, QStringLiteral("99.999.999/9999-99;0;_"));
    EXPECT_EQ(id.InscEstadual, QStringLiteral("123456789"));
    EXPECT_EQ(id.Contribuinte, QStringLiteral("Padaria D'Ouro Ltda"));
    EXPECT_EQ(id.UF, QStringLiteral("BA"));
    EXPECT_EQ(id.Municipio, QStringLiteral("2927408"));
    EXPECT_EQ(id.InscMunicipal, QStringLiteral("1234"));
    EXPECT_EQ(id.DataIni, QStringLiteral("01/03/2024"));
    EXPECT_EQ(id.DataFim, QStringLiteral("31/03/2024"));
    EXPECT_EQ(id.DataIniPeriodo, QDate(2024, 3, 1));
    EXPECT_EQ(id.DataFimPeriodo, QDate(2024, 3, 31));
    EXPECT_EQ(id.PeriodoArquivo(), QStringLiteral("202403"));
    EXPECT_EQ(id.CodigoFinalidade, QStringLiteral("1"));
    EXPECT_EQ(id.CodigoConteudo, QStringLiteral("30"));
    EXPECT_EQ(id.CEP, QStringLiteral("40020000"));
    EXPECT_EQ(id.Logradouro, QStringLiteral("Rua Chile"));
    EXPECT_EQ(id.Numero, QStringLiteral("12"));
    EXPECT_EQ(id.Complemento, QStringLiteral("Sala 2"));
    EXPECT_EQ(id.Bairro, QStringLiteral("Centro"));
    EXPECT_EQ(id.Contato, QStringLiteral("Maria"));
    EXPECT_EQ(id.Fax, QStringLiteral("7133334444"));
    EXPECT_EQ(id.Fone, QStringLiteral("7133335555"));
    EXPECT_TRUE(id.ExisteRegistro030);
    EXPECT_EQ(id.Obrigatoriedade, QStringLiteral("S"));
    EXPECT_EQ(ObrigatoriedadeArquivo(), QStringLiteral("S"));

    const TRegPerfil &p = leitor.RegPerfil;
    // Joined into one string, so a single comparison covers the three flags.
    EXPECT_EQ(p.ICMSMais + p.ICMSMenos + p.SN, QStringLiteral("NNS"));
    EXPECT_EQ(p.ISS, QStringLiteral("N"));
    // A 0 in record 0030 is read as S and a 1 as N: RIDF 1, RUDF 0, LMC 1, RV 0, RI 1 give NSNSN.
    EXPECT_EQ(p.RIDF + p.RUDF + p.LMC + p.RV + p.RI, QStringLiteral("NSNSN"));
}

TEST_F(IdentificacaoArquivo, CasosDoCabecalho)
{
    struct Caso
    {
        const char *nome;
        QByteArray primeira;
        const char *erro; // empty: accepted
        const char *rotulo;
        QDate fim;
    };
    // LFPD in the first record is enough, even if that record is not 0000, while a C100 in front
    // is refused although a good header follows. Content 20 is refused, but 30 with spaces around
    // it passes. An empty CNPJ with a CPF further on switches the label. 31022024 is no real date,
    // so the end becomes the fixed today, 15 June 2024.
    const Caso casos[] = {
        {"primeiro registro outro mas LFPD", "|0001|LFPD|\n" + k0000, "", "CNPJ/MF", QDate(2024, 3, 31)},
        {"primeiro registro estranho", "|C100|X|\n" + k0000, "Conteúdo desconhecido. Verifique arquivo informado.", "", {}},
        {"conteúdo 20", "|0000|LFPD|01032024|31032024|Padaria|11222333000181|BA|123456789|2927408|||||0|20|\n",
         "Conteúdo desconhecido. Verifique arquivo informado.", "", {}},
        {"só CPF", "|0000|LFPD|01032024|31032024|José|" "|BA|123456789|2927408|||||0|30||||52998224725|\n", "", "CPF/MF",
         QDate(2024, 3, 31)},
        {"31 de fevereiro termina hoje", "|0000|LFPD|01022024|31022024|Padaria|11222333000181|BA|1|2|||||0| 30 |\n", "", "CNPJ/MF",
         QDate(2024, 6, 15)},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString arquivo = grava(c.primeira + bloco9({"J100"}));
        if (*c.erro) {
            // The expected text has accented letters and must be decoded as UTF-8; read as
            // Latin-1, each would become two characters.
            EXPECT_EQ(erro(arquivo), QStringLiteral("Erro na abertura do arquivo.\r\nMensagem: ") + QString::fromUtf8(c.erro));
            continue;
        }
        const TIdentificacaoArquivo id = leitor.LeIdentificacaoArquivo(arquivo);
        EXPECT_EQ(id.RotuloDocumento, QLatin1String(c.rotulo));
        EXPECT_EQ(id.DataFimPeriodo, c.fim);
        EXPECT_EQ(id.Obrigatoriedade, QStringLiteral("Q"));
    }
    EXPECT_TRUE(erro(test::tempDir() + QStringLiteral("/nao_existe.txt")).startsWith(QStringLiteral("Erro na abertura do arquivo.\r\nMensagem: ")));
}

TEST_F(IdentificacaoArquivo, ObrigatoriedadePelosBlocosContados)
{
    struct Caso
    {
        const char *nome;
        std::initializer_list<const char *> contados;
        const char *obrigatoriedade;
    };
    // Any count of block G or block 8 gives S, and G wins even when J100 comes first. J100 without
    // them gives Q, and other blocks alone give an empty letter, which is not an error.
    const Caso casos[] = {
        {"G610 e 8500", {"0000", "G610", "8500", "9900"}, "S"},
        {"só bloco 8", {"0000", "8001", "8500"}, "S"},
        {"só J100", {"0000", "J100"}, "Q"},
        {"G vence J", {"J100", "G001"}, "S"},
        {"só C100", {"0000", "C100"}, ""},
        // A digit 8 inside another block's id is no block 8.
        {"E080 e C180", {"0000", "E080", "C180", "D180"}, ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Clears the S left by an earlier case, which could otherwise hide a read that stores
        // nothing.
        setObrigatoriedadeArquivo(QString());
        const TIdentificacaoArquivo id = leitor.LeIdentificacaoArquivo(grava(k0000 + k0030 + bloco9(c.contados)));
        EXPECT_EQ(id.Obrigatoriedade, QLatin1String(c.obrigatoriedade));
        EXPECT_EQ(ObrigatoriedadeArquivo(), QLatin1String(c.obrigatoriedade));
    }
    // A 9900 line with an empty record id leaves nothing counted, and that is an error, unlike the
    // C100 case above.
    EXPECT_EQ(erro(grava(k0000 + k0030 + "|9001|0|\n|9900||1|\n")),
              QStringLiteral("Erro na abertura do arquivo.\r\nMensagem: Não foi possível identificar no arquivo o tipo de obrigatoriedade."
                             "\r\nVerifique se o arquivo está de acordo com o Ato Cotepe\r\ninclusive no que diz respeito ao BLOCO 9: "
                             "CONTROLE E ENCERRAMENTO DO ARQUIVO DIGITAL"));
}

TEST_F(IdentificacaoArquivo, PerfilSobreviveAoArquivoSem0030)
{
    leitor.LeIdentificacaoArquivo(grava(k0000 + "|0025|DV001||\n" + k0030 + bloco9({"G610"})));
    EXPECT_EQ(leitor.RegPerfil.BF_ICMS, QStringLiteral("S"));
    // Set by hand so that the N expected below can come only from the second read.
    leitor.RegPerfil.EXTRATO = QStringLiteral("S");
    const TIdentificacaoArquivo id = leitor.LeIdentificacaoArquivo(grava(k0000 + bloco9({"G610"}), "segundo.txt"));
    EXPECT_FALSE(id.ExisteRegistro030);
    EXPECT_EQ(leitor.RegPerfil.BF_ICMS, QStringLiteral("N"));
    EXPECT_EQ(leitor.RegPerfil.EXTRATO, QStringLiteral("N"));
    // These three keep what the first file's 0030 gave them, while BF_ICMS and EXTRATO go back to
    // N.
    EXPECT_EQ(leitor.RegPerfil.SN + leitor.RegPerfil.RIDF + leitor.RegPerfil.RV, QStringLiteral("SNS"));
}

// A body of hundreds of thousands of lines is skipped, and a block 9 longer than the last 4096
// bytes of the file is read from its start: every count is seen, whatever the line breaks.
TEST_F(IdentificacaoArquivo, PulaOCorpoAteOInicioDoBloco9)
{
    for (const char *quebra : {"\n", "\r\n", "\r"}) {
        // A one-character break has its terminating zero at index 1, so only CR LF passes the
        // first test.
        SCOPED_TRACE(quebra[1] ? "CR LF" : (quebra[0] == '\n' ? "LF" : "CR"));
        QByteArray corpo;
        // A line takes at most 35 bytes, so 40 each avoids regrowing the buffer.
        corpo.reserve(200000 * 40);
        for (int i = 0; i < 200000; ++i)
            corpo += "|C100|0|1|" + QByteArray::number(i) + "|01032024|1500,00|\n";
        // A count of block G first, then 400 counts of other blocks: more than 4096 bytes.
        QByteArray b9 = "|9001|0|\n|9900|G610|1|\n";
        for (int i = 0; i < 400; ++i)
            b9 += "|9900|C100|" + QByteArray::number(i) + "|\n";
        b9 += "|9990|403|\n|9999|200406|\n";
        QByteArray tudo = k0000 + k0030 + corpo + b9;
        // Replaced after joining, so header, body and block 9 all use the same break. The size
        // check below measures b9 with LF, the shorter or equal form.
        tudo.replace("\n", quebra);
        ASSERT_GT(b9.size(), 4096);
        setObrigatoriedadeArquivo(QString());
        const TIdentificacaoArquivo id = leitor.LeIdentificacaoArquivo(grava(tudo));
        EXPECT_EQ(id.Obrigatoriedade, QStringLiteral("S"));
        // The ids are joined without separators and repeats are kept: 401 ids of four characters
        // make 1604.
        EXPECT_EQ(id.RegistrosContados.size(), 401 * 4);
        EXPECT_TRUE(id.RegistrosContados.startsWith(QStringLiteral("G610C100")));
        // Two leading records and the 404 lines of block 9 make 406, so the limit leaves little
        // slack and rules out reading the 200000 body lines.
        EXPECT_LT(id.LinhasLidas, 420);
    }
}

TEST_F(IdentificacaoArquivo, ArquivoPequenoLidoInteiro)
{
    // Under 4096 bytes and with block 9 right after the 0030: nothing to skip.
    const QByteArray tudo = k0000 + k0030 + "|C100|0|1|1|\n" + bloco9({"8500"});
    ASSERT_LT(tudo.size(), 4000);
    const TIdentificacaoArquivo id = leitor.LeIdentificacaoArquivo(grava(tudo));
    EXPECT_EQ(id.Obrigatoriedade, QStringLiteral("S"));
    // The C100 line in the body adds nothing, since this list comes from the 9900 counts.
    EXPECT_EQ(id.RegistrosContados, QStringLiteral("8500"));
}

} // namespace
