// Capsules built with the stand-in signer and a fixed clock, completed with transmission data,
// read back and verified.

#include "capsula_teste.h"

#include "media/recibo_capsula.h"
#include "platform/errors/errors.h"
#include "tools/testsupport/laco_janela.h"
#include "util/fiscal_codes.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <functional>

#include <sys/mount.h>

namespace tavir::test {
namespace {

using R = TReciboCapsulaTAVIR;

// Each byte becomes the code point of the same number, so 0xC1 gives U+00C1. The cast to uchar
// matters because char may be signed, and 0xC1 would then count as -63. From 0x80 to 0x9F the two
// encodings differ (0x80 is the euro sign in Windows-1252), so fixtures must stay clear of those
// bytes.
QString texto1252(const QByteArray &b)
{
    QString t;
    for (const char c : b)
        t += QChar(uchar(c)); // the fixtures' accents are Latin-1 and Windows-1252 alike
    return t;
}

//! The CRC-32 of the bytes, bit by bit.
quint32 crc32De(const QByteArray &b)
{
    // The register starts with all bits set and is inverted at the end, so an empty input gives
    // ~0xFFFFFFFF = 0.
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : b) {
        // Without the cast a signed char such as 0xE7 would widen to 0xFFFFFFE7 and disturb the
        // upper 24 bits as well.
        c ^= uchar(ch);
        // One turn per bit, lowest bit first, which is why the polynomial is in its reflected
        // form. The term 0u - (c & 1u) is a mask: all ones when the bit shifted out is 1, so the
        // polynomial is applied, and zero when it is 0.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Tests that need a capsule call gera first and then read capsula, protocolo, recibo and crc. The
// helpers here take that capsule apart, change it and write it back to the same path, so verifica
// sees a well-formed archive whose contents differ in just the chosen point.
class GerMidia : public CapsulaTeste
{
protected:
    //! Unpacks the capsule and its two inner archives into a folder of the test.
    QString abre(const QString &cap, const QString &pasta)
    {
        // The outer archive has to be opened first: the two inner ones are files that exist only
        // once it is unpacked. Their contents go to the subfolders doc and ctl, the paths that the
        // tests and the changes in reempacota rely on.
        descompacta(cap, pasta);
        descompacta(pasta + s("/documento.zip"), pasta + s("/doc"));
        descompacta(pasta + s("/controle.zip"), pasta + s("/ctl"));
        return pasta;
    }

    //! The capsule again from its unpacked parts after `muda` changed them; the control digests
    //! are signed again when `reassina`.
    void reempacota(const QString &cap, const std::function<void(const QString &)> &muda, bool reassina,
                    const QDateTime &relogioDocumento = relogioTeste())
    {
        // The steps depend on each other: unpack, change, rebuild documento.zip, write and sign
        // the digests, rebuild controle.zip, and last the capsule. The digests cover
        // documento.zip, and controle.zip holds the digests, so neither can be made earlier.
        const QString p = abre(cap, tmp(s("partes")));
        muda(p);
        // Entries are written in the order of `nomes`, and a name without a file is skipped. That
        // is how a part deleted by `muda` comes to be absent from the capsule. Order and clock
        // both shape the bytes, so they must match those of the generator for an unchanged part to
        // keep its digest.
        const auto zipa = [](const QString &destino, const QString &pasta, const QStringList &nomes,
                             const QDateTime &quando) {
            QFile::remove(destino);
            zip::ZipWriter w(destino, [quando] { return quando; });
            for (const QString &n : nomes)
                if (QFile::exists(pasta + QLatin1Char('/') + n))
                    w.addFile(pasta + QLatin1Char('/') + n, n);
            w.close();
        };
        // documento.zip is rebuilt even when nothing changed, and the intact cases verify without
        // new digests only because the rebuilt bytes equal the first ones. A change made to the
        // zip itself would be overwritten here, so changes belong in the doc folder. The check for
        // existence keeps a deleted documento.zip from coming back.
        if (QFile::exists(p + s("/documento.zip")))
            zipa(p + s("/documento.zip"), p + s("/doc"),
                 {s("documento.txt"), s("certificado_contribuinte.p7b"), s("assinatura_documento.txt")},
                 relogioDocumento);
        if (reassina) {
            const auto h = [](const QString &f) {
                return QString::fromLatin1(
                    QCryptographicHash::hash(leArquivo(f), QCryptographicHash::Sha512).toHex().toUpper());
            };
            // These lines repeat the names, order, upper case and CR LF endings of the generator's
            // controle.txt. If its format changes, this copy has to change with it, or the
            // re-signed cases would fail for the wrong reason.
            QByteArray c = "hash_documento_txt=" + h(p + s("/doc/documento.txt")).toLatin1() + "\r\n" +
                           "hash_documento_zip=" + h(p + s("/documento.zip")).toLatin1() + "\r\n";
            // The two lines on the contributor's certificate and signature come as a pair, decided
            // by the certificate alone. With the signature deleted and the certificate kept, both
            // lines are still written, which is what the case of the missing signature needs.
            if (QFile::exists(p + s("/doc/certificado_contribuinte.p7b")))
                c += "hash_certificado_contribuinte=" + h(p + s("/doc/certificado_contribuinte.p7b")).toLatin1() +
                     "\r\nhash_assinatura_documento=" + h(p + s("/doc/assinatura_documento.txt")).toLatin1() + "\r\n";
            c += "hash_resumo=" + h(p + s("/resumo.txt")).toLatin1() + "\r\n" +
                 "hash_certificado_aplicacao=" + h(p + s("/ctl/certificado_aplicacao.p7b")).toLatin1() + "\r\n";
            gravaArquivo(p + s("/ctl/controle.txt"), c);
            QString pkcs7;
            TdmAssinador &a = TdmGerMidia::novoAssinador(s("TAVIR"));
            // ASSERT_TRUE returns from the function it stands in, which must therefore return
            // void; this is why the helper hands nothing back.
            ASSERT_TRUE(a.assinarArquivoApp(p + s("/ctl/controle.txt"), p + s("/ctl/assinatura_controle.txt"), pkcs7));
        }
        if (QFile::exists(p + s("/controle.zip")))
            zipa(p + s("/controle.zip"), p + s("/ctl"),
                 {s("controle.txt"), s("assinatura_controle.txt"), s("certificado_aplicacao.p7b")}, relogioTeste());
        // controle_transmissao.zip is present only after transmission data were added; for a fresh
        // capsule the name is skipped.
        zipa(cap, p, {s("documento.zip"), s("resumo.txt"), s("controle.zip"), s("controle_transmissao.zip")},
             relogioTeste());
    }

    //! Verification of the capsule: the verdict's message, or the exception's prefixed "!".
    QString verifica(const QString &cap)
    {
        QString msg;
        try {
            const bool ok = TdmGerMidia::validarCapsulaExterno(cap, msg);
            // The two ways of failing are kept apart: a digest that differs is expected as a plain
            // message, a control signature that does not hold as an exception, thus with the "!".
            return ok ? s("OK") : msg;
        } catch (const TavirError &e) {
            return s("!") + e.message();
        }
    }
};

TEST_F(GerMidia, ProtocoloEReciboDoCrc)
{
    struct Caso
    {
        const char *crc, *protocolo, *recibo;
    };
    // The CRC is read as hexadecimal and written as ten decimal digits, six for the protocol and
    // four for the receipt. FFFFFFFF is 4294967295, giving 429496 and 7295; 0000001A is 26, padded
    // to 0000000026, giving 000000 and 0026. The small values show that leading zeros are kept.
    for (const Caso &c :
         {Caso{"FFFFFFFF", "429496", "7295"}, Caso{"0000001A", "000000", "0026"}, Caso{"00000000", "000000", "0000"}}) {
        QString p, r;
        TdmGerMidia::protocoloRecibo(s(c.crc), p, r);
        EXPECT_EQ(p, s(c.protocolo)) << c.crc;
        EXPECT_EQ(r, s(c.recibo)) << c.crc;
    }
}

TEST_F(GerMidia, EntradasNaOrdemEControleConfereComSha512)
{
    // The inputs are read before the generation, so that the comparisons at the end of the test
    // can show a change made to them.
    const QByteArray antesDoc = leArquivo(documento), antesAss = leArquivo(assinatura);
    const QByteArray antesCert = leArquivo(certContribuinte), antesApp = leArquivo(certApp);
    gera(true);
    ASSERT_TRUE(QFile::exists(capsula));
    EXPECT_EQ(QFileInfo(capsula).fileName(),
              s("DV012345678_G202403O_DGI-") + protocolo + QLatin1Char('-') + recibo + s(".zet"));
    // Only the capsule is left in the media folder.
    EXPECT_EQ(QDir(midia).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(capsula).fileName()});
    EXPECT_EQ(entradas(capsula), (QStringList{s("documento.zip"), s("resumo.txt"), s("controle.zip")}));
    const QString p = abre(capsula, tmp(s("aberta")));
    EXPECT_EQ(entradas(p + s("/documento.zip")),
              (QStringList{s("documento.txt"), s("certificado_contribuinte.p7b"), s("assinatura_documento.txt")}));
    EXPECT_EQ(entradas(p + s("/controle.zip")),
              (QStringList{s("controle.txt"), s("assinatura_controle.txt"), s("certificado_aplicacao.p7b")}));

    // controle.txt is sha512sum of the parts, upper-cased, in its order.
    const auto sha = [](const QString &f) {
        // The tool prints the digest and then the file name. SHA-512 has 512 bits, four to a hex
        // digit, so the first 128 characters are the digest. An outside program is used so that
        // the expected value does not come from the code under test.
        return QString::fromLatin1(executa(s("sha512sum"), {f}).left(128)).toUpper();
    };
    const QString esperado = s("hash_documento_txt=") + sha(p + s("/doc/documento.txt")) +
                             s("\r\nhash_documento_zip=") + sha(p + s("/documento.zip")) +
                             s("\r\nhash_certificado_contribuinte=") + sha(p + s("/doc/certificado_contribuinte.p7b")) +
                             s("\r\nhash_assinatura_documento=") + sha(p + s("/doc/assinatura_documento.txt")) +
                             s("\r\nhash_resumo=") + sha(p + s("/resumo.txt")) + s("\r\nhash_certificado_aplicacao=") +
                             sha(p + s("/ctl/certificado_aplicacao.p7b")) + s("\r\n");
    EXPECT_EQ(QString::fromLatin1(leArquivo(p + s("/ctl/controle.txt"))), esperado);

    // Protocol and receipt number are the CRC-32 of documento.zip in ten decimal digits.
    const quint32 c = crc32De(leArquivo(p + s("/documento.zip")));
    // Padding to eight digits matters: a CRC below 0x10000000 would otherwise be one or more
    // characters short.
    EXPECT_EQ(crc, QStringLiteral("%1").arg(c, 8, 16, QLatin1Char('0')).toUpper());
    const QString dez = QStringLiteral("%1").arg(quint64(c), 10, 10, QLatin1Char('0'));
    EXPECT_EQ(protocolo, dez.left(6));
    EXPECT_EQ(recibo, dez.mid(6, 4));

    // The inputs are only read.
    EXPECT_EQ(leArquivo(documento), antesDoc);
    EXPECT_EQ(leArquivo(assinatura), antesAss);
    EXPECT_EQ(leArquivo(certContribuinte), antesCert);
    EXPECT_EQ(leArquivo(certApp), antesApp);
    EXPECT_EQ(leArquivo(p + s("/doc/documento.txt")), antesDoc);
}

// A record text of 100 MB: the zip, the digests and the capsule are made off the loop's thread,
// which keeps turning; the capsule verifies as any other.
TEST_F(GerMidia, DocumentoGrandeNaoPrendeOLaco)
{
    {
        // The inner scope closes the file, and so flushes it, before gera reads it.
        QFile f(documento);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(textoRegistros());
        QByteArray bloco;
        for (int i = 0; i < 20000; ++i)
            bloco += "|0150|PART" + QByteArray::number(i) + "|Participante de teste com um nome comprido " + QByteArray::number(i * 7919) + "|\r\n";
        // The block is appended whole until the size reaches 104857600 bytes, so the file may pass
        // that mark by up to one block.
        while (f.size() < (qint64(100) << 20))
            f.write(bloco);
    }
    qint64 maior = 0;
    {
        // The meter lives only around gera; writing the large file before it and verifying the
        // capsule after it are not measured.
        MedidorDoLaco medidor;
        gera(true);
        maior = medidor.imprime(s("cápsula de um documento de 100 MB"));
    }
    EXPECT_LE(maior, 250);
    QString motivo;
    EXPECT_TRUE(TdmGerMidia::validarCapsulaExterno(capsula, motivo)) << motivo.toStdString();
}

// The media folder's disk is full or fills while the capsule is written (a small tmpfs of the
// test): the user reads the program's sentence by its cause, under the capsule's name, never the
// archive library's words; nothing is left in the folder.
TEST_F(GerMidia, DiscoQueEncheAoGravarACapsulaDizPorque)
{
    {
        // About 3 MB that hardly compress: the capsule cannot fit the room left.
        QFile f(documento);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(textoRegistros());
        // The fixed seed gives the same text on each run. Every record carries six random 32-bit
        // numbers, so 30000 records hold about 720000 bytes of randomness, more than the 524288
        // bytes of the roomiest case; compression cannot make it fit.
        QRandomGenerator aleatorio(146);
        for (int i = 0; i < 30000; ++i) {
            QByteArray nome;
            for (int k = 0; k < 6; ++k)
                nome += QByteArray::number(aleatorio.generate(), 16);
            f.write("|0150|PART" + QByteArray::number(i) + "|" + nome + "|\r\n");
        }
    }
    // Bytes left free: none at all, then two amounts that let the writing begin and fail partway.
    const qint64 casos[] = {0, 64 * 1024, 512 * 1024};
    for (const qint64 livre : casos) {
        SCOPED_TRACE(livre);
        midia = tmp(s("midia_cheia"));
        QDir(midia).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(midia));
        // Mounting needs privileges. Where they are lacking the test is skipped rather than
        // failed, since a full disk cannot be staged.
        if (::mount("tmpfs", QFile::encodeName(midia).constData(), "tmpfs", 0, "size=2m,mode=0700") != 0)
            GTEST_SKIP() << "sem permissão para montar um tmpfs";
        // The destructor unmounts at the end of each turn and also when an ASSERT leaves the test
        // early. It is declared after the mount succeeded, so a failed mount is not undone.
        // MNT_DETACH lets the unmount go through even if a file there is still open.
        struct Desmonta
        {
            QString pasta;
            ~Desmonta() { ::umount2(QFile::encodeName(pasta).constData(), MNT_DETACH); }
        } desmonta{midia};
        {
            QFile enchimento(midia + s("/enchimento"));
            ASSERT_TRUE(enchimento.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray bloco(16 * 1024, 'x');
            // Unbuffered writes report the lack of room at once: the loop ends at the first block
            // not written in full. The file is then cut by `livre` bytes, which frees that much;
            // the lower limit of 0 guards against a negative size.
            while (enchimento.write(bloco) == bloco.size()) {
            }
            enchimento.close();
            ASSERT_TRUE(enchimento.resize(std::max<qint64>(enchimento.size() - livre, 0)));
        }
        QString erro;
        // If gera does not throw, `erro` stays empty and the match below fails, so a missing error
        // is caught too.
        try {
            gera(false);
        } catch (const TavirError &e) {
            erro = e.message();
        }
        // The capsule's own name (the protocol is part of it), never the partial file's.
        const QRegularExpression esperado(
            s("^Não há espaço em disco para gravar o arquivo \"%1/DV012345678_G202403O_DGI-[0-9-]+\\.zet\". Libere espaço no disco e "
              "gere o documento novamente\\.$")
                .arg(QRegularExpression::escape(QDir::toNativeSeparators(midia))));
        EXPECT_TRUE(esperado.match(erro).hasMatch()) << erro.toStdString();
        EXPECT_EQ(QDir(midia).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{s("enchimento")});
    }
}

TEST_F(GerMidia, ResumoConfereComOEsperado)
{
    gera(false);
    const QString p = abre(capsula, tmp(s("aberta")));
    QString esperado = QString::fromUtf8(leArquivo(testData(s("media/resumo_esperado.txt"))));
    // The expected text is kept as UTF-8 with plain line feeds and placeholders. Protocol and
    // receipt depend on the CRC of this run, so they are filled in here, and the line ends become
    // CR LF as in the capsule.
    esperado.replace(s("{PROTOCOLO}"), protocolo).replace(s("{RECIBO}"), recibo).replace(s("\n"), s("\r\n"));
    EXPECT_EQ(texto1252(leArquivo(p + s("/resumo.txt"))), esperado);
    EXPECT_FALSE(leArquivo(p + s("/resumo.txt")).contains("|0025|"));
    EXPECT_FALSE(leArquivo(p + s("/resumo.txt")).contains("|0150|"));
}

TEST_F(GerMidia, DocumentoSemAssinaturaTemUmaEntradaEQuatroDigestos)
{
    gera(false);
    const QString p = abre(capsula, tmp(s("aberta")));
    EXPECT_EQ(entradas(p + s("/documento.zip")), QStringList{s("documento.txt")});
    // Every line ends in CR LF, so a plain split of four lines would give a fifth, empty part;
    // skipping empty parts leaves the count at four.
    const QStringList linhas =
        QString::fromLatin1(leArquivo(p + s("/ctl/controle.txt"))).split(s("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(linhas.size(), 4);
    EXPECT_TRUE(linhas[0].startsWith(s("hash_documento_txt=")));
    EXPECT_TRUE(linhas[1].startsWith(s("hash_documento_zip=")));
    EXPECT_TRUE(linhas[2].startsWith(s("hash_resumo=")));
    EXPECT_TRUE(linhas[3].startsWith(s("hash_certificado_aplicacao=")));
    EXPECT_EQ(verifica(capsula), s("OK"));
}

TEST_F(GerMidia, MesmasEntradasEMesmoRelogioDaoOsMesmosBytes)
{
    gera(false);
    const QByteArray primeira = leArquivo(capsula);
    // Without this check two empty reads would compare equal and the test would pass with nothing
    // made.
    ASSERT_FALSE(primeira.isEmpty());
    gera(false);
    EXPECT_EQ(leArquivo(capsula), primeira);
}

TEST_F(GerMidia, TransmissaoSemDataTemDuasLinhasEVoltaAoRecibo)
{
    gera(false);
    // A time made of blanks counts as none: the control text gets two lines, and date and hour
    // read back empty.
    TdmGerMidia::adicionarInformacoesTransmissao(capsula, s("PROT123"), s("SESSAO9"), s("  "));
    EXPECT_EQ(entradas(capsula),
              (QStringList{s("documento.zip"), s("resumo.txt"), s("controle.zip"), s("controle_transmissao.zip")}));
    const QString p = descompacta(capsula, tmp(s("aberta")));
    descompacta(p + s("/controle_transmissao.zip"), p + s("/tr"));
    EXPECT_EQ(entradas(p + s("/controle_transmissao.zip")),
              (QStringList{s("controle_transmissao.txt"), s("assinatura_controle_transmissao.txt")}));
    EXPECT_EQ(leArquivo(p + s("/tr/controle_transmissao.txt")),
              QByteArray("protocolo_transmissao=PROT123\r\nsessao_transmissao=SESSAO9\r\n"));

    QStringList resumo;
    TdmGerMidia::extrairDocumentoResumo(capsula, resumo, s("Internet"));
    R r;
    r.unserialize(obtemLinhaRegistro(resumo, s("9995"), QString()));
    EXPECT_EQ(r.valor(R::Transmissao_ENTREGA), s("Internet"));
    EXPECT_EQ(r.valor(R::Transmissao_PROTOCOLO), s("PROT123"));
    EXPECT_EQ(r.valor(R::Transmissao_DATA), QString());
    EXPECT_EQ(r.valor(R::Transmissao_HORA), QString());
    EXPECT_EQ(r.valor(R::Geracao_PROTOCOLO), protocolo);
    EXPECT_FALSE(QFileInfo::exists(midia + s("/Temp")));

    // A second transmission replaces the first, now with its time.
    TdmGerMidia::adicionarInformacoesTransmissao(capsula, s("PROT456"), s("SESSAO9"), s("16/03/2024 08:09:10"));
    EXPECT_EQ(entradas(capsula).size(), 4);
    TdmGerMidia::extrairDocumentoResumo(capsula, resumo, s("Internet"));
    r.unserialize(obtemLinhaRegistro(resumo, s("9995"), QString()));
    EXPECT_EQ(r.valor(R::Transmissao_PROTOCOLO), s("PROT456"));
    EXPECT_EQ(r.valor(R::Transmissao_DATA), s("16/03/2024"));
    EXPECT_EQ(r.valor(R::Transmissao_HORA), s("08:09:10"));
    // Adding transmission data does not upset the verification, as controle.txt has no digest for
    // controle_transmissao.zip.
    EXPECT_EQ(verifica(capsula), s("OK"));
}

TEST_F(GerMidia, VerificacaoDeCapsulas)
{
    const QString naoEncontrado = s("Erro arquivo ou pasta não encontrados");
    const QString corrompido = s("Erro ao tentar lê o arquivo, os dados estão corrompidos.");
    // `muda` alters the unpacked parts and `reassina` tells whether the digests follow the change.
    // A null `esperado` stands for the read error, of which only the beginning is compared.
    struct Caso
    {
        const char *nome;
        bool assinado;
        std::function<void(const QString &)> muda;
        bool reassina;
        QString esperado;
        bool documentoOutroRelogio = false;
    };
    // The inner lambda captures f by value because it runs long after the outer call has returned;
    // a reference to the parameter would dangle.
    const auto remove = [](const char *f) { return [f](const QString &p) { QFile::remove(p + s(f)); }; };
    const auto altera = [](const char *f) {
        return [f](const QString &p) {
            QFile a(p + s(f));
            ASSERT_TRUE(a.open(QIODevice::Append));
            a.write("X");
        };
    };
    // `reassina` decides which check a case reaches. Unsigned changes must stop at the digests,
    // while the re-signed ones have matching digests and must be refused for a missing entry or a
    // bad name. Removing resumo.txt without new digests still expects the not-found message, so
    // absence is reported ahead of a digest that differs.
    const std::vector<Caso> casos = {
        {"intacta", true, [](const QString &) {}, false, s("OK")},
        {"intacta sem assinatura", false, [](const QString &) {}, false, s("OK")},
        {"sem resumo", false, remove("/resumo.txt"), false, naoEncontrado},
        {"sem controle.zip", false, remove("/controle.zip"), false, naoEncontrado},
        {"sem documento.zip", false, remove("/documento.zip"), false, naoEncontrado},
        {"sem documento.txt", false, remove("/doc/documento.txt"), true, naoEncontrado},
        {"sem certificado da aplicação", false, remove("/ctl/certificado_aplicacao.p7b"), false, naoEncontrado},
        {"sem assinatura do documento", true, remove("/doc/assinatura_documento.txt"), true, naoEncontrado},
        {"resumo alterado", true, altera("/resumo.txt"), false, corrompido},
        {"certificado da aplicação alterado", true, altera("/ctl/certificado_aplicacao.p7b"), false, corrompido},
        {"assinatura do documento alterada", true, altera("/doc/assinatura_documento.txt"), false, corrompido},
        {"certificado do contribuinte alterado", true, altera("/doc/certificado_contribuinte.p7b"), false, corrompido},
        {"documento.txt alterado", true, altera("/doc/documento.txt"), false, corrompido},
        {"documento.zip alterado", true, [](const QString &) {}, false, corrompido, true},
        {"controle.txt alterado", true, altera("/ctl/controle.txt"), false, s("!Assinatura do controle inválida")},
        {"assinatura do controle de outro texto", true,
         [](const QString &p) { QFile::copy(p + s("/ctl/certificado_aplicacao.p7b"), p + s("/outro")); }, false,
         s("!Assinatura do controle inválida")},
        {"nome do documento com pasta", false,
         [](const QString &p) {
             QByteArray r = leArquivo(p + s("/resumo.txt"));
             r.replace("nome_documento_original=", "nome_documento_original=../../");
             gravaArquivo(p + s("/resumo.txt"), r);
         },
         true, QString()},
        {"nome do documento sem .txt", false,
         [](const QString &p) {
             QByteArray r = leArquivo(p + s("/resumo.txt"));
             r.replace(".txt\r\n", ".sh\r\n");
             gravaArquivo(p + s("/resumo.txt"), r);
         },
         true, QString()},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        QDir(midia).removeRecursively();
        QDir().mkpath(midia);
        gera(c.assinado);
        if (s(c.nome) == s("assinatura do controle de outro texto")) {
            // A valid signature, but of another text.
            reempacota(
                capsula,
                [](const QString &p) {
                    // outro.txt lies beside the parts but is not among the names that reempacota
                    // packs; only its signature enters the capsule, in place of the one for
                    // controle.txt.
                    gravaArquivo(p + s("/outro.txt"), "OUTRO TEXTO\r\n");
                    QString pkcs7;
                    TdmAssinador &a = TdmGerMidia::novoAssinador(s("TAVIR"));
                    ASSERT_TRUE(a.assinarArquivoApp(p + s("/outro.txt"), p + s("/ctl/assinatura_controle.txt"), pkcs7));
                },
                false);
        } else {
            // One hour more on the clock changes the times stored in documento.zip and thus its
            // bytes, while documento.txt stays the same. Only the digest of the zip can notice.
            reempacota(capsula, c.muda, c.reassina,
                       c.documentoOutroRelogio ? relogioTeste().addSecs(3600) : relogioTeste());
        }
        const QString v = verifica(capsula);
        if (c.esperado.isNull())
            EXPECT_TRUE(v.startsWith(s("Erro na leitura no arquivo de capsula: Mensagem ("))) << v.toStdString();
        else
            EXPECT_EQ(v, c.esperado);
        EXPECT_FALSE(QFileInfo::exists(midia + s("/Temp")));
        if (c.esperado.isNull()) {
            // The record text is not copied anywhere under such a name.
            EXPECT_THROW(TdmGerMidia::extrairDocumentoTexto(capsula), TavirError);
            EXPECT_FALSE(
                QFileInfo::exists(tmp(s("DV012345678_G202403O_DGI-") + protocolo + s("-") + recibo + s(".txt"))));
        }
    }
}

TEST_F(GerMidia, EntradaHostilERecusada)
{
    // A capsule whose entry name climbs out of the folder: the name is patched into the archive.
    gravaArquivo(tmp(s("aaaaaaaa.txt")), "conteudo");
    const QString hostil = midia + s("/hostil.zet");
    {
        zip::ZipWriter w(hostil, &relogioTeste);
        w.addFile(documento, s("resumo.txt"));
        w.addFile(tmp(s("aaaaaaaa.txt")), s("aaaaaaaa.txt"));
        w.close();
    }
    QByteArray bytes = leArquivo(hostil);
    // A zip archive stores each entry name twice, in the local header and in the central
    // directory. Both must be patched, and the new name has the same 12 characters, so the offsets
    // and lengths in the archive stay valid.
    ASSERT_EQ(bytes.count("aaaaaaaa.txt"), 2);
    bytes.replace("aaaaaaaa.txt", "../../ev.txt");
    gravaArquivo(hostil, bytes);
    QString msg;
    EXPECT_THROW(TdmGerMidia::validarCapsulaExterno(hostil, msg), TavirError);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(midia).absolutePath() + s("/ev.txt")));
    EXPECT_FALSE(QFileInfo::exists(midia + s("/Temp")));
}

TEST_F(GerMidia, ExtraiOTextoComONomeDoResumoEPreservaATempAlheia)
{
    gera(true);
    // Other tests expect Temp to be gone after the run. Here it already holds things of others, so
    // only the extraction folder of this capsule may disappear.
    QDir().mkpath(midia + s("/Temp/outro"));
    gravaArquivo(midia + s("/Temp/alheio.txt"), "FICA");
    const QString copia = TdmGerMidia::extrairDocumentoTexto(capsula);
    EXPECT_EQ(copia, midia + s("/DV012345678_G202403O_DGI-") + protocolo + s("-") + recibo + s(".txt"));
    EXPECT_EQ(leArquivo(copia), leArquivo(documento));
    EXPECT_EQ(leArquivo(midia + s("/Temp/alheio.txt")), QByteArray("FICA"));
    EXPECT_TRUE(QFileInfo(midia + s("/Temp/outro")).isDir());
    EXPECT_FALSE(QFileInfo::exists(TdmGerMidia::pastaExtracao(capsula)));
}

TEST_F(GerMidia, EntradasFaltandoOuNomeInvalidoRecusados)
{
    struct Caso
    {
        QString cert, app, doc, ass, nome, esperado;
    };
    const QString falta = tmp(s("nao_existe"));
    // An empty path and a path to nothing have separate messages. A certificate without a
    // signature is refused, while the last case leaves out both and so gets as far as the name,
    // which climbs out of the folder; any TavirError will do there.
    const std::vector<Caso> casos = {
        {certContribuinte, QString(), documento, assinatura, s("C"), s("Certificado da aplicação em branco.")},
        {certContribuinte, falta, documento, assinatura, s("C"), s("Certificado da aplicação inexistente.")},
        {falta, certApp, documento, assinatura, s("C"), s("Certificado do contribuinte inexistente.")},
        {QString(), certApp, QString(), QString(), s("C"), s("Documento texto em branco.")},
        {certContribuinte, certApp, documento, QString(), s("C"), s("Assinatura do documento texto em branco.")},
        {QString(), certApp, documento, QString(), s("../C"), QString()},
    };
    for (const Caso &c : casos) {
        QString cap, crcZip, prot, rec;
        QDateTime quando;
        try {
            TdmGerMidia::gerarMidia(s("TAVIR"), s("1"), s("0"), s("1"), s("C"), midia, c.cert, c.app, c.doc, c.ass,
                                    c.nome, s("zet"), cap, crcZip, prot, rec, quando, {}, s("N"));
            // Reached only when gerarMidia accepted the input, which is a failure in every case of
            // the table.
            ADD_FAILURE() << c.esperado.toStdString();
        } catch (const TavirError &e) {
            if (!c.esperado.isNull()) {
                EXPECT_EQ(e.message(), c.esperado);
            }
        }
        EXPECT_TRUE(QDir(midia).isEmpty());
    }
}

} // namespace
} // namespace tavir::test
