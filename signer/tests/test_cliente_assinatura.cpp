/*
 * Drives the signing client through its usual sequence: a selector offers a certificate,
 * ObterCertificado writes its chain file, and the signing calls then use the certificate it gave
 * back and ask the selector for a password or PIN. The key comes from a PKCS#12 file or from a
 * SoftHSM2 token. Results are checked from outside the client, with the openssl tool, the
 * verifying class and golden files, and failed requests by the files they leave. One test kills
 * the process during the rewrite of an index; the last covers the CRC-32 and date routines alone.
 */
#include "signer/cliente_assinatura.h"

#include "signer/classes_excecoes_assinatura_digital_cliente.h"
#include "signer/servidor_verifica.h"
#include "signer/tests/ambiente_assinador_teste.h"
#include "signer/tests/arquivos_teste.h"
#include "signer/tests/token_teste.h"

#include "platform/paths/app_paths.h"
#include "util/secret_settings.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <QProcess>

#include <openssl/cms.h>
#include <openssl/pem.h>

#include <csignal>
#include <ctime>

#include <sys/wait.h>
#include <unistd.h>

using namespace tavir;
using tavir::test::ambientePki;
using tavir::test::certificadoDaPki;
using tavir::test::grava;

namespace {

//! Picks one A1 file of the test PKI, as the certificate dialog would.
class SeletorTeste : public TSeletorCertificado
{
public:
    // An empty `titular` plays a user who closes the dialog: Escolher then counts the call but
    // returns nothing.
    SeletorTeste(QString titular, QString arquivo) : m_titular(std::move(titular)), m_arquivo(std::move(arquivo)) {}
    std::optional<TCertificadoEscolhido> Escolher() override
    {
        ++escolhas;
        if (m_titular.isEmpty())
            return std::nullopt;
        // The two empty fields at the end are for a token entry and its module. SeletorToken below
        // fills those and leaves the file name empty instead.
        return TCertificadoEscolhido{certificadoDaPki(m_titular), m_arquivo, std::nullopt, {}};
    }
    // Must return the password that the tests give to pkcs12() when they make the file, so the two
    // have to change together.
    std::optional<QByteArray> Senha(const TCertificadoEscolhido &) override
    {
        ++senhas;
        return QByteArray("senha-teste");
    }
    // The counters let a test prove that the dialog was not opened at all, or that one password
    // served a whole request.
    int escolhas = 0;
    int senhas = 0;

private:
    QString m_titular;
    QString m_arquivo;
};

//! The signing time of a DER signature; invalid when it has none.
QDateTime horaDaAssinatura(const QByteArray &der)
{
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    CMS_ContentInfo *cms = d2i_CMS_ContentInfo(nullptr, &p, long(der.size()));
    // A default QDateTime is invalid, and it stays so if any step below finds nothing.
    QDateTime t;
    if (cms) {
        // Reads the first signer only. This pointer and those derived from it belong to `cms`, so
        // the time is converted before the structure is freed.
        CMS_SignerInfo *si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0);
        // The search starts after index -1, which means from the first attribute, and gives a
        // negative result when the attribute is absent. Only signed attributes are searched, so
        // the time found is covered by the signature.
        const int i = si ? CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1) : -1;
        X509_ATTRIBUTE *attr = i >= 0 ? CMS_signed_get_attr(si, i) : nullptr;
        ASN1_TYPE *v = attr ? X509_ATTRIBUTE_get0_type(attr, 0) : nullptr;
        struct tm tm {};
        // A signing time can be stored as either of two ASN.1 types. The type has to be tested
        // first because the cast below is valid for these two alone.
        if (v && (v->type == V_ASN1_UTCTIME || v->type == V_ASN1_GENERALIZEDTIME)
            && ASN1_TIME_to_tm(reinterpret_cast<ASN1_TIME *>(v->value.asn1_string), &tm) == 1)
            t = QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec), Qt::UTC);
        CMS_ContentInfo_free(cms);
    }
    return t;
}

// Provides the PKI's `bom` holder as a PKCS#12 file, a folder for the documents and a fixed
// signing moment.
class ClienteAssinatura : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Signing moments are written in local time: one fixed zone for the references.
        qputenv("TZ", "America/Sao_Paulo");
        ::tzset();
        ambientePki().http.silencia(false);
        ambientePki().publicaListas();
        pasta = ambiente.base + QStringLiteral("/pedido");
        QDir().mkpath(pasta);
        // Holds the key, the holder's certificate and intA but not the root, so the root that the
        // chain test expects has to be found outside this file.
        pfx = ambientePki().pki->pkcs12(QStringLiteral("bom"), QStringLiteral("senha-teste"), false, {QStringLiteral("intA")});
    }

    // The client goes back to the selector for the password while signing, so `s` must outlive the
    // client. The tests declare it first, which destroys it last.
    std::unique_ptr<TClienteAssinatura> cliente(TSeletorCertificado &s) const
    {
        auto c = std::make_unique<TClienteAssinatura>(s, ambiente.verificador);
        c->HierarquiasAceitas = {THierarquias::haICPBrasil};
        return c;
    }

    //! Three documents of a request, each with its signature and information file.
    TArquivosAssinar pedido(int quantos) const
    {
        TArquivosAssinar p;
        p.PKCS7 = pasta + QStringLiteral("/cadeia.p7b");
        // The count is kept apart from the list, and the client goes by it:
        // PedidoQueFalhaNaoDeixaArquivos sets it to 0 with three entries still in the list and is
        // told there is nothing to sign.
        p.QtdArq = quantos;
        // Signature and information files are named here but not created, so their presence later
        // shows that the client wrote them. Names start at 1: doc1.txt, doc1.sig and doc1.ini.
        for (int i = 1; i <= quantos; ++i) {
            TArquivoAssinar a;
            a.Nome = pasta + QStringLiteral("/doc%1.txt").arg(i);
            a.Assinatura = pasta + QStringLiteral("/doc%1.sig").arg(i);
            a.InformacoesAssinatura = pasta + QStringLiteral("/doc%1.ini").arg(i);
            // The number inside the text makes each document's hash different, so a signature
            // written to the wrong file would not verify.
            grava(a.Nome, QByteArray("|0000|documento ") + QByteArray::number(i) + "|\r\n|9999|2|\r\n");
            p.Arquivos.append(a);
        }
        return p;
    }

    test::AmbienteAssinador ambiente;
    QString pasta;
    QString pfx;
    // Given in UTC and in whole seconds, because the time read back from a signature is compared
    // for equality and ASN.1 times are read here to the second. In the fixture's zone it is
    // 06:30:45.
    const QDateTime momento = QDateTime(QDate(2026, 1, 15), QTime(9, 30, 45), Qt::UTC);
};

} // namespace

TEST_F(ClienteAssinatura, CadeiaDoCertificadoEscolhido)
{
    SeletorTeste s(QStringLiteral("bom"), pfx);
    auto c = cliente(s);
    CertificateRef cert;
    // The folder `nova` does not exist yet, so ObterCertificado has to create it before it writes
    // the chain.
    const QString cadeia = pasta + QStringLiteral("/nova/cadeia.p7b");
    ASSERT_TRUE(c->ObterCertificado(cert, cadeia, QString()));
    ASSERT_TRUE(cert);
    EXPECT_EQ(cert->simpleName(), QStringLiteral("Titular Bom"));
    const QByteArray impresso = test::PkiTeste::openssl(
        {QStringLiteral("pkcs7"), QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), cadeia, QStringLiteral("-print_certs"),
         QStringLiteral("-noout")});
    QStringList sujeitos;
    // Blanks are removed because openssl releases differ in printing them around the equals sign.
    // The order is part of the check: holder, intermediate, root.
    for (const QByteArray &l : impresso.split('\n'))
        if (l.startsWith("subject="))
            sujeitos << QString::fromUtf8(l).remove(QStringLiteral(" "));
    EXPECT_EQ(sujeitos, QStringList({QStringLiteral("subject=CN=TitularBom"), QStringLiteral("subject=CN=ACIntermediariaA"),
                                     QStringLiteral("subject=CN=RaizdeTesteA")}));

    // Nobody chosen: nothing written.
    SeletorTeste ninguem({}, {});
    auto n = cliente(ninguem);
    const QString outra = pasta + QStringLiteral("/outra.p7b");
    EXPECT_FALSE(n->ObterCertificado(cert, outra, QString()));
    // `cert` still held the certificate from the first call, so this proves that a cancelled
    // choice clears it.
    EXPECT_FALSE(cert);
    EXPECT_FALSE(QFileInfo::exists(outra));
}

TEST_F(ClienteAssinatura, DocumentoComComprimentoAceitoPelaVerificacao)
{
    SeletorTeste s(QStringLiteral("bom"), pfx);
    auto c = cliente(s);
    CertificateRef cert;
    ASSERT_TRUE(c->ObterCertificado(cert, pasta + QStringLiteral("/cadeia.p7b"), QString()));
    const QString doc = pasta + QStringLiteral("/livro.txt");
    // The byte 0xE3 is a letter in Windows-1252 but not valid UTF-8 at this place, so a trip
    // through a wrong text conversion would alter the document and fail the comparison below.
    const QByteArray conteudo = "|0000|LIVRO|S\xe3o Paulo|\r\n|9999|2|\r\n";
    grava(doc, conteudo);
    // Both go in empty, which leaves the names to the client; the output name comes back through
    // the reference as the document's path plus .ASS.
    QString temp, saida;
    c->AssinarDocumento(doc, cert, momento, temp, saida);
    EXPECT_EQ(saida, doc + QStringLiteral(".ASS"));
    QByteArray assinado = test::le(saida);
    // In this form the document comes last, with the signature data in front of it.
    ASSERT_TRUE(assinado.endsWith(conteudo));
    TServidorVerifica v(ambiente.verificador);
    v.HierarquiasAceitas = {THierarquias::haICPBrasil};
    // The buffer is passed by reference and comes back without the signature data, which is why it
    // equals the bare document on the next line.
    EXPECT_NO_THROW(v.VerificarAssinatura(assinado, false));
    EXPECT_EQ(assinado, conteudo);
    // Signing asked for the password once, and neither ObterCertificado nor the verification asked
    // again.
    EXPECT_EQ(s.senhas, 1);
}

// Signs three documents in one request and then verifies each signature with openssl,
// independently of the client's own code.
TEST_F(ClienteAssinatura, TresDocumentosPeloResumo)
{
    SeletorTeste s(QStringLiteral("bom"), pfx);
    auto c = cliente(s);
    const TArquivosAssinar p = pedido(3);
    CertificateRef cert;
    ASSERT_TRUE(c->ObterCertificado(cert, p.PKCS7, QString()));
    c->AssinarHashVariosDocumentos(p, cert, momento);
    // One password has to serve the whole request, not one per document.
    EXPECT_EQ(s.senhas, 1);
    for (const TArquivoAssinar &a : p.Arquivos) {
        SCOPED_TRACE(a.Nome.toStdString());
        const QByteArray texto = test::le(a.Assinatura);
        ASSERT_FALSE(texto.isEmpty());
        // The split at '\n' leaves the '\r' on each line, so the limit is 64 characters of base64
        // plus 1.
        for (const QByteArray &linha : texto.split('\n'))
            EXPECT_LE(linha.size(), 65);
        EXPECT_TRUE(texto.endsWith("\r\n"));
        // QByteArray::fromBase64 skips characters outside the alphabet by default, so the line
        // breaks need no removal.
        const QByteArray der = QByteArray::fromBase64(texto);
        const QString derArq = a.Assinatura + QStringLiteral(".der");
        grava(derArq, der);
        // The content signed: the SHA-512 text in its UTF-16LE form.
        QFile f(a.Nome);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // What is signed is this text, not the raw digest, so the upper case matters: the same
        // digest in lower case would be other content.
        const QString hash = QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha512).toHex().toUpper());
        const QString conteudo = a.Nome + QStringLiteral(".utf16");
        grava(conteudo, TClienteAssinatura::TextoLargo(hash));
        // The signature is detached, so the content is given as a file. -binary stops openssl from
        // translating line ends, which could alter UTF-16 data. Only the root is passed as
        // trusted, so the intermediate has to be inside the signature.
        EXPECT_NO_THROW(test::PkiTeste::openssl({QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                                                 QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), derArq,
                                                 QStringLiteral("-content"), conteudo, QStringLiteral("-CAfile"),
                                                 ambientePki().pki->certificado(QStringLiteral("raizA")),
                                                 QStringLiteral("-out"), QStringLiteral("/dev/null")}));
        EXPECT_EQ(horaDaAssinatura(der), momento);
        const QByteArray info = test::le(a.InformacoesAssinatura);
        EXPECT_TRUE(info.contains("HashAssinatura=" + hash.toLatin1())) << info.toStdString();
        EXPECT_TRUE(info.contains("NomeAssinante=Titular Bom"));
    }
}

// A request succeeds or fails as a whole. With one of three documents missing, the two good ones
// must not keep a signature or an information file either.
TEST_F(ClienteAssinatura, PedidoQueFalhaNaoDeixaArquivos)
{
    SeletorTeste s(QStringLiteral("bom"), pfx);
    auto c = cliente(s);
    TArquivosAssinar p = pedido(3);
    CertificateRef cert;
    ASSERT_TRUE(c->ObterCertificado(cert, p.PKCS7, QString()));
    QFile::remove(p.Arquivos[2].Nome);  // the third document is gone
    EXPECT_THROW(c->AssinarHashVariosDocumentos(p, cert, momento), assinatura_cliente::EProblemaAoAssinarDadosException);
    for (const TArquivoAssinar &a : p.Arquivos) {
        EXPECT_FALSE(QFileInfo::exists(a.Assinatura)) << a.Assinatura.toStdString();
        EXPECT_FALSE(QFileInfo::exists(a.InformacoesAssinatura)) << a.InformacoesAssinatura.toStdString();
    }
    // No document at all is an error too.
    p.QtdArq = 0;
    try {
        c->AssinarHashVariosDocumentos(p, cert, momento);
        FAIL() << "pedido vazio assinado";
    } catch (const assinatura_cliente::EProblemaAoAssinarDadosException &e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("Nenhum documento para assinar."))) << e.message().toStdString();
    }
}

// Revocation is judged at signing, not at the choice: ObterCertificado accepts the revoked holder
// and writes its chain, and the signing call then refuses.
TEST_F(ClienteAssinatura, TitularRevogadoNaoAssina)
{
    const QString pfxRevogado = ambientePki().pki->pkcs12(QStringLiteral("revogado"), QStringLiteral("senha-teste"), false,
                                                          {QStringLiteral("intA")});
    SeletorTeste s(QStringLiteral("revogado"), pfxRevogado);
    auto c = cliente(s);
    const TArquivosAssinar p = pedido(1);
    CertificateRef cert;
    ASSERT_TRUE(c->ObterCertificado(cert, p.PKCS7, QString()));
    try {
        c->AssinarHashVariosDocumentos(p, cert, momento);
        FAIL() << "certificado revogado assinou";
    } catch (const assinatura_cliente::EProblemaAoAssinarDadosException &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Certificado revogado (TRUST_IS_REVOKED)"))) << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(p.Arquivos[0].Assinatura));
    EXPECT_FALSE(QFileInfo::exists(p.Arquivos[0].InformacoesAssinatura));
}

// Takes the path where a certificate file named by the caller replaces the dialog. It must lie in
// the rules folder and have a password in the secret settings; the three steps supply neither,
// then the folder, then both.
TEST_F(ClienteAssinatura, CertificadoDaAplicacaoSoDaPastaDeRegras)
{
    SeletorTeste s({}, {});
    auto c = cliente(s);
    CertificateRef cert;
    const QString cadeia = pasta + QStringLiteral("/app.p7b");
    try {
        // The file itself is usable, as the last step shows with a copy of it, so the failure here
        // is due to its location.
        c->ObterCertificado(cert, cadeia, pfx);
        FAIL() << "certificado da aplicação fora da pasta de regras";
    } catch (const assinatura_cliente::EProblemaNaCargaDoCertificadoException &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("não está na pasta de regras"))) << e.message().toStdString();
    }
    // Inside the rules folder but with no password configured.
    const QString regras = AppPaths::rulesDir();
    QDir().mkpath(regras);
    const QString dentro = regras + QStringLiteral("/aplicacao.pfx");
    // QFile::copy does not overwrite, so a copy left by an earlier run would make the next
    // assertion fail.
    QFile::remove(dentro);
    ASSERT_TRUE(QFile::copy(pfx, dentro));
    try {
        c->ObterCertificado(cert, cadeia, dentro);
        FAIL() << "certificado da aplicação sem senha configurada";
    } catch (const assinatura_cliente::EProblemaNaCargaDoCertificadoException &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("senha do certificado da aplicação não está configurada")))
            << e.message().toStdString();
    }
    // Neither failure may fall back to the dialog or leave a chain file.
    EXPECT_EQ(s.escolhas, 0);
    EXPECT_FALSE(QFileInfo::exists(cadeia));

    // With the installation's secret set: no dialog, the chain file written, and it signs.
    test::grava(secretSettingsFile(), "SenhaCertificadoAplicacao=senha-teste\n");
    QFile::setPermissions(secretSettingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(c->ObterCertificado(cert, cadeia, dentro));
    EXPECT_EQ(cert->simpleName(), QStringLiteral("Titular Bom"));
    EXPECT_EQ(s.escolhas, 0);
    EXPECT_EQ(Certificate::loadAll(cadeia).size(), 3);
    EXPECT_FALSE(c->Assinar("conteudo", momento).isEmpty());
    // The password came from the settings, so the selector was not asked for it even when signing.
    EXPECT_EQ(s.senhas, 0);
    // If the file stayed, a rerun would find a password in the second step, which depends on there
    // being none.
    QFile::remove(secretSettingsFile());
}

namespace {

//! The audit record the two-document tests sign with.
void auditoriaFixa(TAuditorCertZet &a)
{
    // Well over 60 characters, so the cut made for the record shows: the first 60 end in "NOME BEM
    // C".
    a.setCert_ACemissoraSubject(QStringLiteral("CN=AUTORIDADE CERTIFICADORA DE TESTE DO BRASIL DE NOME BEM COMPRIDO, O=ICP-Brasil"));
    a.setCert_Thumbprint(QStringLiteral("3F1C2B0A9E8D7C6B5A4938271605F4E3D2C1B0A9"));
    a.setCert_Serial(QStringLiteral("1A2B3C4D5E6F"));
    a.setCert_SimpleName(QStringLiteral("EMPRESA DE TESTE LTDA:11222333000181"));
    a.setCert_FinValidade(QStringLiteral("31/12/2026 07:59:58:000"));
}

//! The lines of a record file whose id is one of `ids`.
QByteArray linhasDe(const QByteArray &arquivo, const QList<QByteArray> &ids)
{
    // Splitting at '\n' keeps the '\r' with its line, so line ends still take part in comparisons.
    // The '\n' is put back on each line, even a last one that had none.
    QByteArray r;
    for (const QByteArray &l : arquivo.split('\n'))
        for (const QByteArray &id : ids)
            if (l.startsWith("|" + id + "|"))
                r += l + '\n';
    return r;
}

} // namespace

// Signs a book and an index together. The client first rewrites the index with data about the
// book's signature and its signer, then signs the new index, so the expected values come partly
// from before the call and partly from after it.
TEST_F(ClienteAssinatura, DoisDocumentosComRegistroDoSignatario)
{
    SeletorTeste s(QStringLiteral("bom"), pfx);
    const QByteArray d1Conteudo = "|0000|LECD|01012024|31012024|\r\n|0001|0|\r\n|0005|CONTADOR|7|X|\r\n|9999|4|\r\n";
    struct Caso
    {
        const char *nome;
        QByteArray indice;
    };
    // The cases vary what the rewrite must cope with: one 9040 record to replace, none, or two. In
    // the last, the 9020 names stand in other columns and follow a 9040, and the final line has no
    // line break.
    const Caso casos[] = {
        {"um_9040", "|0000|INDICE|\r\n|9020|ARQ_NOME|ASS_HASH|ARQ_NOME|\r\n|9040|antigo|\r\n|9999|3|\r\n"},
        {"sem_9040", "|0000|INDICE|\r\n|9020|ARQ_NOME|ASS_HASH|\r\n|9999|2|\r\n"},
        {"dois_9040", "|0000|INDICE|\r\n|9040|a|\r\n|9020|X|ARQ_NOME|ASS_HASH|\r\n|9040|b|\r\n|9999|4|"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        auto cl = cliente(s);
        // The test PKI's serials and thumbprints vary, so fixed audit data stands in for them;
        // otherwise the 9040 line could not be compared with a golden file.
        cl->Atachador().setAuditoria(auditoriaFixa);
        const QString base = pasta + QLatin1Char('/') + QLatin1String(c.nome);
        const QString d1 = base + QStringLiteral("_livro.txt"), d2 = base + QStringLiteral("_indice.txt");
        grava(d1, d1Conteudo);
        grava(d2, c.indice);
        CertificateRef cert;
        ASSERT_TRUE(cl->ObterCertificado(cert, base + QStringLiteral(".p7b"), QString()));
        // These are variables and not expressions because the call takes them by non-const
        // reference.
        QString a1 = base + QStringLiteral("1.tmp"), a2 = base + QStringLiteral("2.tmp"), s1 = d1 + QStringLiteral(".ass"),
                s2 = d2 + QStringLiteral(".ass"), i1 = d1 + QStringLiteral(".ini"), i2 = d2 + QStringLiteral(".ini"),
                capsula = QStringLiteral("CAPSULA_2024.zip");
        // Has to be taken now, since the call rewrites `d2` in place and the old contents are gone
        // afterwards.
        const QString crcAntes = TClienteAssinatura::CalcularCRC32Arquivo(d2);
        cl->AssinarHashDoisDocumentos(d1, d2, base + QStringLiteral(".p7b"), cert, momento, a1, a2, s1, s2, i1, i2, capsula);
        const QByteArray novo = test::le(d2);
        // Only the 9020 and 9040 records are compared with the golden file; the other records are
        // compared with the original index below.
        EXPECT_TRUE(test::igualAoGolden(QStringLiteral("assinatura/indice_") + QLatin1String(c.nome) + QStringLiteral(".txt"),
                                        linhasDe(novo, {"9020", "9040"})));
        // Every other line as it was.
        EXPECT_EQ(linhasDe(novo, {"0000", "9999"}), linhasDe(c.indice, {"0000", "9999"}));
        const QByteArray info2 = test::le(i2);
        // The information file of the index records its checksum on both sides of the rewrite, so
        // the change can be traced.
        EXPECT_TRUE(info2.contains("CRCAnterior=" + crcAntes.toLatin1() + "\r\n")) << info2.toStdString();
        EXPECT_TRUE(info2.contains("CRCPosterior=" + TClienteAssinatura::CalcularCRC32Arquivo(d2).toLatin1() + "\r\n"));
        // Here the document comes first in the signed file and the signature follows, the reverse
        // of what AssinarDocumento writes.
        EXPECT_TRUE(test::le(s2).startsWith(novo));
        EXPECT_TRUE(test::le(s1).startsWith(d1Conteudo));
        EXPECT_FALSE(QFileInfo::exists(d2 + QStringLiteral(".original")));
    }
}

TEST_F(ClienteAssinatura, DoisDocumentosSemRegistro0005NaoDeixamNada)
{
    SeletorTeste s(QStringLiteral("bom"), pfx);
    auto cl = cliente(s);
    const QString d1 = pasta + QStringLiteral("/livro.txt"), d2 = pasta + QStringLiteral("/indice.txt");
    // A 0005 record is present but stands after an 0007 one, and the call must fail as if there
    // were none.
    grava(d1, "|0000|LECD|\r\n|0007|X|\r\n|0005|tarde|9|\r\n");
    const QByteArray indice = "|0000|INDICE|\r\n|9020|ARQ_NOME|ASS_HASH|\r\n|9040|x|\r\n";
    grava(d2, indice);
    CertificateRef cert;
    ASSERT_TRUE(cl->ObterCertificado(cert, pasta + QStringLiteral("/c.p7b"), QString()));
    // Listed after ObterCertificado, so the chain file counts as part of the state to which a
    // failed call must return.
    const QStringList antes = QDir(pasta).entryList(QDir::Files, QDir::Name);
    QString a1 = pasta + QStringLiteral("/1.tmp"), a2 = pasta + QStringLiteral("/2.tmp"), s1 = d1 + QStringLiteral(".ass"),
            s2 = d2 + QStringLiteral(".ass"), i1 = d1 + QStringLiteral(".ini"), i2 = d2 + QStringLiteral(".ini"), capsula = QStringLiteral("c");
    EXPECT_THROW(cl->AssinarHashDoisDocumentos(d1, d2, pasta + QStringLiteral("/c.p7b"), cert, momento, a1, a2, s1, s2, i1, i2, capsula),
                 assinatura_cliente::EProblemaAoAssinarDadosException);
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files, QDir::Name), antes);
    EXPECT_EQ(test::le(d2), indice);

    // A blank second name signs the first document only and leaves the index alone.
    grava(d1, "|0000|LECD|\r\n|0005|A|1|\r\n");
    // Two blanks, not an empty string: a name made of spaces also means that the second document
    // is not to be signed.
    QString vazio = QStringLiteral("  ");
    cl->AssinarHashDoisDocumentos(d1, d2, pasta + QStringLiteral("/c.p7b"), cert, momento, a1, a2, s1, vazio, i1, i2, capsula);
    EXPECT_TRUE(QFileInfo::exists(s1));
    EXPECT_TRUE(QFileInfo::exists(i1));
    EXPECT_EQ(test::le(d2), indice);
}

// Kills a process at different moments of the rewrite and requires the index to be the old one or
// the new one in full.
TEST_F(ClienteAssinatura, IndiceInteiroAposKillDuranteAReescrita)
{
    SeletorTeste s(QStringLiteral("bom"), pfx);
    auto cl = cliente(s);
    // Fixed audit data and a fixed moment make each run produce the same index bytes. Without
    // that, a child's finished index would not equal `novo`.
    cl->Atachador().setAuditoria(auditoriaFixa);
    const QString d1 = pasta + QStringLiteral("/livro.txt"), d2 = pasta + QStringLiteral("/indice.txt");
    grava(d1, "|0000|LECD|\r\n|0005|A|1|\r\n|9999|2|\r\n");
    // An index large enough for its rewrite to take a while.
    QByteArray indice = "|0000|INDICE|\r\n|9020|ARQ_NOME|ASS_HASH|\r\n|9040|x|\r\n";
    // The lines average about 62 bytes, so 200000 of them give roughly 12.5 million bytes.
    for (int i = 0; i < 200000; ++i)
        indice += "|9100|" + QByteArray::number(i) + "|ARQUIVO_DO_INDICE_DE_TESTE.TXT|0123456789ABCDEF|\r\n";
    grava(d2, indice);
    CertificateRef cert;
    ASSERT_TRUE(cl->ObterCertificado(cert, pasta + QStringLiteral("/c.p7b"), QString()));
    // The names are built afresh inside the lambda, as the call takes them by reference and could
    // change them.
    auto assina = [&] {
        QString a1 = pasta + QStringLiteral("/1.tmp"), a2 = pasta + QStringLiteral("/2.tmp"), s1 = d1 + QStringLiteral(".ass"),
                s2 = d2 + QStringLiteral(".ass"), i1 = d1 + QStringLiteral(".ini"), i2 = d2 + QStringLiteral(".ini"),
                capsula = QStringLiteral("c");
        cl->AssinarHashDoisDocumentos(d1, d2, pasta + QStringLiteral("/c.p7b"), cert, momento, a1, a2, s1, s2, i1, i2, capsula);
    };
    // A complete run in this process supplies the reference for the new contents; the assertion
    // after it makes sure that old and new can be told apart.
    assina();
    const QByteArray novo = test::le(d2);
    ASSERT_NE(novo, indice);
    int viuAntigo = 0, viuNovo = 0;
    // Delays of 0, 8 and so on up to 112 milliseconds make fifteen rounds, so that the kill can
    // land before, during or after the rewrite.
    for (int atraso = 0; atraso < 120; atraso += 8) {
        SCOPED_TRACE(atraso);
        // Each round starts from the old index, since the round before may have completed the
        // rewrite.
        grava(d2, indice);
        const pid_t filho = ::fork();
        ASSERT_GE(filho, 0);
        if (filho == 0) {
            // No exception may get past this point, or the child would go on running the test
            // suite as a second process. _exit then ends it without the cleanup handlers inherited
            // from the parent.
            try {
                assina();
            } catch (...) {
            }
            ::_exit(0);
        }
        ::usleep(useconds_t(atraso * 1000));
        ::kill(filho, SIGKILL);
        // Waiting for the child makes sure that it is gone, and can write nothing more, before the
        // index is read. It also keeps dead children from piling up over the rounds.
        int estado = 0;
        ::waitpid(filho, &estado, 0);
        const QByteArray depois = test::le(d2);
        // This holds only if the new contents take the file's place in one step, as a rename does.
        // Writing into the index directly would leave a shorter or mixed file after some of the
        // kills.
        EXPECT_TRUE(depois == indice || depois == novo) << "índice com " << depois.size() << " bytes";
        viuAntigo += depois == indice;
        viuNovo += depois == novo;
    }
    EXPECT_GT(viuAntigo + viuNovo, 0);
}

TEST_F(ClienteAssinatura, RegistroDoSignatarioCortaAAutoridade)
{
    TAuditorCertZet a(ambiente.verificador);
    auditoriaFixa(a);
    const QByteArray linha = TClienteAssinatura::RegistroSignatario(a, QStringLiteral("1.2.840.113549.1.1.1"), momento.toLocalTime(),
                                                                    QStringLiteral("7"), QStringLiteral("00000000"));
    const QList<QByteArray> campos = linha.split('|');
    // The line begins with a separator, so campos[0] is empty, campos[1] is the record's id and
    // the data starts at campos[2].
    ASSERT_EQ(campos.size(), 14);
    EXPECT_EQ(campos[2], a.Cert_ACemissoraSubject().left(60).toLatin1());
    EXPECT_EQ(campos[2].size(), 60);
    // The identifier is cut to nine characters, whatever number that splits.
    EXPECT_EQ(campos[6], QByteArray("1.2.840.1"));
    // The qualification is padded with zeros to three digits, so 7 becomes 007.
    EXPECT_EQ(campos[10], QByteArray("007"));
    // Padding requires a number, so an empty text, a letter and a number followed by a letter are
    // all refused.
    for (const char *ruim : {"", "x", "1a"}) {
        SCOPED_TRACE(ruim);
        EXPECT_THROW(TClienteAssinatura::RegistroSignatario(a, {}, momento, QLatin1String(ruim), {}), EConvertError);
    }
}

namespace {

using test::kModuloSoftHsm;
using test::kPin;
using test::preparaToken;

//! A SoftHSM2 token made in the test's folder with an RSA holder issued by intA, its key only
//! inside the token.
class SeletorToken : public TSeletorCertificado
{
public:
    std::optional<TCertificadoEscolhido> Escolher() override
    {
        // The token is opened and listed again on each call, so the choice reflects what it holds
        // at that moment.
        const Pkcs11Token token{QString::fromLatin1(kModuloSoftHsm)};
        const QList<Pkcs11Token::Entry> lista = token.list();
        // An empty token behaves like a cancelled dialog, so ObterCertificado would report that
        // nothing was chosen.
        if (lista.isEmpty())
            return std::nullopt;
        // The entry and module take the place of the PKCS#12 file name, which is how the client is
        // told to sign through the token.
        return TCertificadoEscolhido{lista.first().certificate, {}, lista.first(), QLatin1String(kModuloSoftHsm)};
    }
    std::optional<QByteArray> Senha(const TCertificadoEscolhido &) override
    {
        ++pins;
        return QByteArray(kPin);
    }
    int pins = 0;
};

} // namespace

TEST_F(ClienteAssinatura, TresDocumentosComChaveNoToken)
{
    preparaToken(ambiente.base + QStringLiteral("/softhsm"));
    // A fatal assertion inside a helper function leaves just that function, so the test has to
    // stop by itself here.
    if (HasFatalFailure())
        return;
    SeletorToken s;
    auto c = cliente(s);
    const TArquivosAssinar p = pedido(3);
    CertificateRef cert;
    ASSERT_TRUE(c->ObterCertificado(cert, p.PKCS7, QString()));
    EXPECT_EQ(cert->simpleName(), QStringLiteral("Titular do Token A3"));
    c->AssinarHashVariosDocumentos(p, cert, momento);
    // The PIN is asked for once, though the token makes three signatures.
    EXPECT_EQ(s.pins, 1);
    for (const TArquivoAssinar &a : p.Arquivos) {
        SCOPED_TRACE(a.Nome.toStdString());
        const QByteArray der = QByteArray::fromBase64(test::le(a.Assinatura));
        const QString derArq = a.Assinatura + QStringLiteral(".der");
        grava(derArq, der);
        const QString hash = QString::fromLatin1(QCryptographicHash::hash(test::le(a.Nome), QCryptographicHash::Sha512).toHex().toUpper());
        const QString conteudo = a.Nome + QStringLiteral(".utf16");
        grava(conteudo, TClienteAssinatura::TextoLargo(hash));
        // The same outside check as for the PKCS#12 key: a signature made in the token must verify
        // with no difference in form.
        EXPECT_NO_THROW(test::PkiTeste::openssl({QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                                                 QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), derArq,
                                                 QStringLiteral("-content"), conteudo, QStringLiteral("-CAfile"),
                                                 ambientePki().pki->certificado(QStringLiteral("raizA")),
                                                 QStringLiteral("-out"), QStringLiteral("/dev/null")}));
        EXPECT_EQ(horaDaAssinatura(der), momento);
        EXPECT_TRUE(test::le(a.InformacoesAssinatura).contains("TipoAssinatura=RSA\r\n"));
    }
    const QByteArray impresso = test::PkiTeste::openssl({QStringLiteral("pkcs7"), QStringLiteral("-inform"), QStringLiteral("DER"),
                                                         QStringLiteral("-in"), p.PKCS7, QStringLiteral("-print_certs"), QStringLiteral("-noout")});
    // The token entry supplies the holder's certificate, and the chain file must still hold three,
    // so the intermediate and the root are found elsewhere.
    EXPECT_EQ(impresso.count("subject="), 3) << impresso.toStdString();
}

TEST(ClienteAssinaturaRotinas, Crc32EDatas)
{
    const QString vazio = test::tempDir() + QStringLiteral("/crc_vazio.bin");
    grava(vazio, {});
    // The CRC-32 of no input is 0, written with all eight digits.
    EXPECT_EQ(TClienteAssinatura::CalcularCRC32Arquivo(vazio), QStringLiteral("00000000"));
    const QString nove = test::tempDir() + QStringLiteral("/crc_nove.bin");
    grava(nove, "123456789");
    // This is the standard check value of CRC-32 for these nine digits; a wrong polynomial, bit
    // order or final inversion would give another.
    EXPECT_EQ(TClienteAssinatura::CalcularCRC32Arquivo(nove), QStringLiteral("CBF43926"));
    // Larger than one read block.
    const QString grande = test::tempDir() + QStringLiteral("/crc_grande.bin");
    grava(grande, QByteArray(70000, 'a'));
    EXPECT_EQ(TClienteAssinatura::CalcularCRC32Arquivo(grande), QStringLiteral("1229E204"));
    EXPECT_THROW(TClienteAssinatura::CalcularCRC32Arquivo(test::tempDir() + QStringLiteral("/nao_existe")), EInOutError);

    // The second argument selects the layout: 1 is day/month/year with a blank before the time, 0
    // is the ISO form with a T.
    EXPECT_EQ(TClienteAssinatura::TextoParaDataHora(QStringLiteral("31/12/2030 23:59:58"), 1),
              QDateTime(QDate(2030, 12, 31), QTime(23, 59, 58)));
    EXPECT_EQ(TClienteAssinatura::TextoParaDataHora(QStringLiteral("2030-12-31T23:59:58"), 0),
              QDateTime(QDate(2030, 12, 31), QTime(23, 59, 58)));
    // In turn: a missing time, month 13, a layout number other than the two above, and letters for
    // the day. The message repeats the rejected text unchanged.
    for (const auto &[texto, tipo] : {std::pair{"31/12/2030", 1}, std::pair{"31/13/2030 00:00:00", 1}, std::pair{"31/12/2030 00:00:00", 2},
                                      std::pair{"xx/12/2030 00:00:00", 1}}) {
        SCOPED_TRACE(texto);
        try {
            TClienteAssinatura::TextoParaDataHora(QLatin1String(texto), tipo);
            FAIL() << "data aceita";
        } catch (const TavirError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Data no formato inválido : ") + QLatin1String(texto));
        }
    }
}
