/*
 * Checks the audit of a certificate chain file: its date text, the record it fills, the revocation
 * list it downloads and the errors it reports. The fixture gives each test a data folder and a
 * scratch folder, publishes the lists of a test PKI over HTTP and builds auditors whose inputs are
 * set before Auditar runs. The record is dumped as text, values that vary with the generated PKI
 * become marks, and the result is compared with a golden file. The HTTP server is shared state, so
 * tests that silence it or swap a list depend on its being put back.
 */
#include "signer/auditor_cert_zet.h"

#include "platform/paths/app_paths.h"
#include "signer/tests/ambiente_assinador_teste.h"
#include "signer/tests/arquivos_teste.h"
#include "signer/uteis_verificacao_certificado.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <ctime>

using namespace tavir;
using tavir::test::ambientePki;
using tavir::test::certificadoDaPki;

namespace {

// Certificate and list times are in UTC while the record holds local wall-clock time, so the zone
// is changed before the value becomes a TDateTime. In the fixture's zone, 12:00 UTC in January
// 2026 gives 09:00.
format::TDateTime local(const QDateTime &utc)
{
    return format::fromQDateTime(utc.toLocalTime());
}

//! The revocation date of the first entry of a list (DER), as the record keeps it.
format::TDateTime dataRevogacao(const QByteArray &der)
{
    // d2i_X509_CRL moves the pointer it is handed past the bytes it parsed, hence the separate
    // variable. The object it returns belongs to this function and is freed below.
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509_CRL *crl = d2i_X509_CRL(nullptr, &p, long(der.size()));
    // 0 serves as the failure value for a list that can't be parsed, has no entry or holds an
    // unreadable date. The caller asserts that the result is not 0 before it builds cases on it.
    if (!crl)
        return 0;
    struct tm tm {};
    // A list without entries has a null stack, for which the lookup returns null; the next line
    // tests that before it reads the date.
    const X509_REVOKED *r = sk_X509_REVOKED_value(X509_CRL_get_REVOKED(crl), 0);
    const bool ok = r && ASN1_TIME_to_tm(X509_REVOKED_get0_revocationDate(r), &tm) == 1;
    // `r` points into the list, so its date has to be in `tm` before this call. After it, only
    // `ok` and `tm` may be used.
    X509_CRL_free(crl);
    if (!ok)
        return 0;
    // struct tm counts years from 1900 and months from 0, whereas QDate takes the full year and
    // months from 1: tm_year 124 with tm_mon 1 is February 2024.
    return local(QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                           Qt::UTC));
}

//! Every field of the record and its three inputs, one "name=value" line each, in the record's order.
QString despeja(const TAuditorCertZet &a)
{
    QString t;
    // A carriage return inside a value is written as a backslash and an r, which keeps it visible
    // in the golden text. The replacement works on a copy because `valor` is const.
    auto linha = [&](const char *nome, const QString &valor) {
        t += QLatin1String(nome) + QLatin1Char('=') + QString(valor).replace(QLatin1Char('\r'), QStringLiteral("\\r"))
             + QLatin1Char('\n');
    };
// The macro makes the label from the accessor's own name, so the two can't drift apart. The _NUM
// form is for accessors that return a number.
#define TAVIR_LINHA(N) linha(#N, a.N());
#define TAVIR_LINHA_NUM(N) linha(#N, QString::number(a.N()));
    // The order here is the order of lines in the golden files: adding, moving or renaming an
    // accessor means updating those files too.
    TAVIR_LINHA(Cert_ACemissoraSubject)
    TAVIR_LINHA(Cert_Thumbprint)
    TAVIR_LINHA(Cert_Serial)
    TAVIR_LINHA(Cert_Subject)
    TAVIR_LINHA(Cert_SimpleName)
    TAVIR_LINHA(Cert_IniValidade)
    TAVIR_LINHA(Cert_FinValidade)
    TAVIR_LINHA(Cert_CPFTitular)
    TAVIR_LINHA(Cert_CNPJTitular)
    TAVIR_LINHA(Cert_CPFResp)
    TAVIR_LINHA_NUM(Cert_AuditRevogado)
    TAVIR_LINHA(Cert_AuditDataRevogacao)
    TAVIR_LINHA_NUM(Cert_AuditExpirado)
    TAVIR_LINHA_NUM(Cert_AuditErroCodRequisitos)
    TAVIR_LINHA(Cert_AuditErroMsgRequisitos)
    TAVIR_LINHA_NUM(Cert_AuditRevogadoNaEntrega)
    TAVIR_LINHA_NUM(Cert_AuditExpiradoNaEntrega)
    TAVIR_LINHA_NUM(Cert_AuditContemCPF)
    TAVIR_LINHA_NUM(Cert_AuditContemCNPJ)
    TAVIR_LINHA_NUM(Cert_AuditContemCPFResp)
    TAVIR_LINHA_NUM(Cert_AuditPosicaoCPF)
    TAVIR_LINHA_NUM(Cert_AuditPosicaoCNPJ)
    TAVIR_LINHA_NUM(Cert_AuditPosicaoCPFResp)
    TAVIR_LINHA_NUM(Cert_AuditCPFautorizado)
    TAVIR_LINHA_NUM(Cert_AuditCNPJautorizado)
    TAVIR_LINHA_NUM(Cert_AuditCPFRespAutorizado)
    TAVIR_LINHA_NUM(Cert_AuditSobICPbr)
    TAVIR_LINHA_NUM(Cert_LenPKCS7)
    TAVIR_LINHA_NUM(Cert_LenLCR)
    TAVIR_LINHA(Cert_PKCS7)
    TAVIR_LINHA(Cert_LCR)
    linha("CaminhoArquivoP7b", a.CaminhoArquivoP7b);
    // Like the chain path above it, this is a plain data member and not an accessor, so the macros
    // don't fit.
    linha("CaminhoTemp", a.CaminhoTemp);
    TAVIR_LINHA(DataEntrega)
#undef TAVIR_LINHA
#undef TAVIR_LINHA_NUM
    return t;
}

// Keeps what belongs to one test in `ambiente` and restores what is shared by the process: the
// HTTP server's state and the TAVIR_HOME variable.
class AuditoriaCertificado : public ::testing::Test
{
protected:
    // tzset makes the C library read TZ again; without it, a zone cached earlier in the process
    // could still be used for local times.
    void SetUp() override
    {
        // Dates read in local time: one fixed zone for the references.
        qputenv("TZ", "America/Sao_Paulo");
        ::tzset();
        // An earlier test may have silenced the server or replaced intA's list by an empty one.
        // Both are put right before this test can download anything.
        ambientePki().http.silencia(false);
        ambientePki().publicaListas();
        // Read before the variable is overwritten below, so that TearDown can put the old value
        // back.
        homeAnterior = qgetenv("TAVIR_HOME");
        dados = ambiente.base + QStringLiteral("/dados");
        QDir().mkpath(dados + QStringLiteral("/Temp"));
        qputenv("TAVIR_HOME", dados.toLocal8Bit());
        // The scratch folder lies beside `dados`, not inside it. The list file that an audit
        // writes there is therefore no change to the folders that pastas() compares.
        temp = AppPaths::ensurePrivateDir(ambiente.base + QStringLiteral("/rascunho"));
    }

    void TearDown() override
    {
        // The stalled-server test ends with the server still silent, and a later suite that uses
        // the same server would wait for its answers in vain.
        ambientePki().http.silencia(false);
        qputenv("TAVIR_HOME", homeAnterior);
    }

    // The file name comes from `arquivo` alone, so a second call with the same name in one test
    // refers to the same path.
    QString cadeia(const QStringList &nomes, const QString &arquivo) const
    {
        return ambientePki().pki->p7b(nomes, ambiente.base + QLatin1Char('/') + arquivo + QStringLiteral(".p7b"));
    }

    // Returns a new auditor per call, so no field of one audit is carried into the next, while all
    // of them share the environment's verifier and whatever it keeps between audits. The delivery
    // moment goes in as text because that is the form the setter takes; an `entrega` of 0 becomes
    // 30/12/1899.
    std::unique_ptr<TAuditorCertZet> auditor(const QString &p7b, format::TDateTime entrega) const
    {
        auto a = std::make_unique<TAuditorCertZet>(ambiente.verificador);
        a->CaminhoArquivoP7b = p7b;
        a->CaminhoTemp = temp;
        a->setDataEntrega(textoDataAuditoria(entrega));
        // The unit is seconds: the stalled-server test sets 2 and expects the audit to end between
        // 1.5 and 8 seconds later.
        a->TimeoutDownloadCRL = 5;
        return a;
    }

    //! The three folders the audit must leave as they were.
    QList<QMap<QString, QByteArray>> pastas() const
    {
        // Contents are compared along with names, so a file rewritten in place is noticed as well
        // as one added or removed.
        return {test::AmbienteAssinador::conteudo(dados), test::AmbienteAssinador::conteudo(ambiente.confianca),
                test::AmbienteAssinador::conteudo(ambiente.intermediarias)};
    }

    test::AmbienteAssinador ambiente;
    QByteArray homeAnterior;
    QString dados;
    QString temp;
};

} // namespace

TEST(DataDaAuditoria, TextoDeVinteETresCaracteres)
{
    // 7 milliseconds must come out as 007. The fixed widths add up as 10 for the date, 1 blank, 8
    // for the time, 1 colon and 3 digits, which is 23.
    const format::TDateTime t = format::encodeDate(2024, 2, 29) + format::encodeTime(23, 59, 58, 7);
    EXPECT_EQ(textoDataAuditoria(t), QStringLiteral("29/02/2024 23:59:58:007"));
    // A TDateTime counts days from 30/12/1899, so 0 is that day at midnight. An unset date of the
    // record reads the same way, as the end of this test shows.
    EXPECT_EQ(textoDataAuditoria(0), QStringLiteral("30/12/1899 00:00:00:000"));
    for (const char *texto : {"29/02/2024 23:59:58:007", "01/01/2000 00:00:00:000", "31/12/9999 23:59:59:999",
                              "30/12/1899 00:00:00:000", "15/03/1850 12:30:00:500"}) {
        SCOPED_TRACE(texto);
        // The samples include the two hard ends. At 31/12/9999 the day count is near 2.96 million,
        // where a double still resolves about 40 microseconds, and 1850 lies before day zero, so
        // its value is negative. Both must come back to the millisecond.
        EXPECT_EQ(textoDataAuditoria(leTextoDataAuditoria(QLatin1String(texto))), QLatin1String(texto));
    }
    // Separators are not read: only the positions of the numbers.
    EXPECT_EQ(textoDataAuditoria(leTextoDataAuditoria(QStringLiteral("01-02-2003T04.05.06.789"))),
              QStringLiteral("01/02/2003 04:05:06:789"));

    // No chain is verified in this test, so trust anchors on a temporary folder are enough to
    // build the auditor.
    TAuditorCertZet a(std::make_shared<ChainVerifier>(std::make_shared<TrustAnchors>(test::tempDir()), QString()));
    a.setDataEntrega(QStringLiteral("05/06/2021 07:08:09:010"));
    EXPECT_EQ(a.DataEntrega(), QStringLiteral("05/06/2021 07:08:09:010"));
    // In turn: 22 characters, 24 characters, no text, a letter O in the year, a blank among the
    // milliseconds, 31 February and hour 24. Length, digits and calendar all have to be checked
    // for these to be refused.
    for (const char *ruim : {"05/06/2021 07:08:09:01", "05/06/2021 07:08:09:0100", "", "05/06/2O21 07:08:09:010",
                             "05/06/2021 07:08:09: 10", "31/02/2021 07:08:09:010", "05/06/2021 24:00:00:000"}) {
        SCOPED_TRACE(ruim);
        EXPECT_THROW(a.setDataEntrega(QLatin1String(ruim)), EConvertError);
        EXPECT_THROW(a.setCert_FinValidade(QLatin1String(ruim)), EConvertError);
    }
    // A refused text must not touch the field: DataEntrega keeps the last good value, and
    // Cert_FinValidade, not yet set successfully, still shows day zero.
    EXPECT_EQ(a.DataEntrega(), QStringLiteral("05/06/2021 07:08:09:010"));
    EXPECT_EQ(a.Cert_FinValidade(), QStringLiteral("30/12/1899 00:00:00:000"));
}

// Runs one audit per case and compares the whole record with a golden file, so a change in any
// dumped field shows up. It also checks that the audit leaves the data and trust folders as they
// were.
TEST_F(AuditoriaCertificado, RegistroDeCadaArquivoDeCadeiaIgualAoGolden)
{
    const test::PkiTeste &pki = *ambientePki().pki;
    const format::TDateTime agora = format::fromQDateTime(QDateTime::currentDateTime());
    // Taken from intA's published list because three cases place their delivery relative to this
    // exact second.
    const format::TDateTime revogacao = dataRevogacao(pki.crl(QStringLiteral("intA")));
    ASSERT_NE(revogacao, 0);
    const CertificateRef bom = certificadoDaPki(QStringLiteral("bom"));
    const QString kidB = TUteisVerificacaoCertificado::KID(*certificadoDaPki(QStringLiteral("raizB")));
    // TDateTime is measured in days, so a second is 1/86400 of one. It puts a delivery just after
    // the end of validity or just before the revocation.
    const format::TDateTime umSegundo = 1.0 / 86400;

    // `nome` also names the chain file and the golden file, so it has to be unique among the
    // cases. `titular` is the certificate whose thumbprint, serial and validity are replaced by
    // marks; in so_autoridade that is intA itself, since the chain has no end entity.
    struct Caso
    {
        const char *nome;
        QStringList cadeia;
        format::TDateTime entrega;
        const char *titular;
        // When set, the case runs an extra audit first and then publishes an empty list for intA,
        // before the audit that is compared.
        bool listaSemOTitular = false;
    };
    const QString raizA = QStringLiteral("raizA"), intA = QStringLiteral("intA");
    // The deliveries around the revocation are one day after it, the moment itself and one second
    // before it, so the golden files pin down on which side the boundary falls.
    // expirado_na_entrega does the same for the end of validity with one second more.
    const Caso casos[] = {
        {"bom", {QStringLiteral("bom"), intA, raizA}, agora, "bom"},
        {"expirado_na_entrega", {QStringLiteral("bom"), intA, raizA}, local(bom->validTo()) + umSegundo, "bom"},
        {"expirado_agora", {QStringLiteral("expirado"), intA, raizA},
         format::encodeDate(2020, 6, 1) + format::encodeTime(12, 0, 0, 0), "expirado"},
        // The root first: the order of a chain file does not matter.
        {"revogado_antes_da_entrega", {raizA, QStringLiteral("revogado"), intA}, revogacao + 1, "revogado"},
        {"revogado_na_entrega", {QStringLiteral("revogado"), intA, raizA}, revogacao, "revogado"},
        {"revogado_depois_da_entrega", {QStringLiteral("revogado"), intA, raizA}, revogacao - umSegundo, "revogado"},
        {"revogado_fora_da_lista", {QStringLiteral("revogado"), intA, raizA}, agora, "revogado", true},
        // Two flags at the end entity (expired and revoked) are no single known status.
        {"expirado_e_revogado", {QStringLiteral("expiradoRevogado"), QStringLiteral("intA2"), raizA}, agora,
         "expiradoRevogado"},
        {"sob_raiz_b", {QStringLiteral("sobB"), QStringLiteral("intB"), QStringLiteral("raizB")}, agora, "sobB"},
        {"sem_raiz", {QStringLiteral("bom"), intA}, agora, "bom"},
        {"so_autoridade", {intA}, agora, "intA"},
        {"titular_cnpj", {QStringLiteral("titularCnpj"), intA, raizA}, agora, "titularCnpj"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString p7b = cadeia(c.cadeia, QLatin1String(c.nome));
        if (c.listaSemOTitular) {
            // The revocation check reads the list it keeps; the list downloaded afterwards no
            // longer names the certificate.
            auditor(p7b, c.entrega)->Auditar();
            ambientePki().http.publica(QStringLiteral("/intA.crl"), pki.crlVazia(intA));
        }
        // Taken after the extra audit of listaSemOTitular, so anything that one writes is not held
        // against the audit under test.
        const auto antes = pastas();
        auto a = auditor(p7b, c.entrega);
        a->Auditar();
        EXPECT_EQ(pastas(), antes);
        // Later cases may need a list that names the revoked certificate, so the swap is undone
        // before the loop goes on.
        if (c.listaSemOTitular)
            ambientePki().publicaListas();

        const CertificateRef t = certificadoDaPki(QLatin1String(c.titular));
        EXPECT_EQ(a->Cert_LenPKCS7(), QFileInfo(p7b).size());
        // The path is filled when the audit downloaded a list. It is the same path for every case,
        // so the size has to be compared now, before the next download replaces the file.
        if (!a->Cert_LCR().isEmpty()) {
            EXPECT_EQ(a->Cert_LCR(), temp + QStringLiteral("/ListaRevogadosTemp.crl"));
            EXPECT_EQ(a->Cert_LenLCR(), QFileInfo(a->Cert_LCR()).size());
            EXPECT_GT(a->Cert_LenLCR(), 0);
        }
        // What changes from one made PKI to the next becomes a named mark.
        QStringList linhas = despeja(*a).split(QLatin1Char('\n'));
        // These values are matched as whole lines: a bare size or serial could also occur inside
        // some other field and be replaced there by mistake. A list length of 0 stays 0, so the
        // golden file still tells an audit without a list from one with a list.
        const QList<std::pair<QString, QString>> inteiros = {
            {QStringLiteral("Cert_Thumbprint=") + t->thumbprint(), QStringLiteral("Cert_Thumbprint=<IMPRESSAO>")},
            {QStringLiteral("Cert_Serial=") + t->serialNumber(), QStringLiteral("Cert_Serial=<SERIE>")},
            {QStringLiteral("Cert_LenPKCS7=") + QString::number(QFileInfo(p7b).size()), QStringLiteral("Cert_LenPKCS7=<TAMANHO>")},
            {QStringLiteral("Cert_LenLCR=") + QString::number(a->Cert_LenLCR()),
             a->Cert_LenLCR() ? QStringLiteral("Cert_LenLCR=<TAMANHO>") : QStringLiteral("Cert_LenLCR=0")},
        };
        for (QString &l : linhas) {
            for (const auto &[valor, marca] : inteiros)
                if (l == valor)
                    l = marca;
            // A validity that starts in 2019 or 2020 is left as it is, so its dates stay readable
            // in the golden file. Other validities depend on when the PKI was made and become
            // marks.
            if (t->validFrom().date().year() > 2020 || t->validFrom().date().year() < 2019) {
                l.replace(textoDataAuditoria(local(t->validFrom())), QStringLiteral("<INICIO>"));
                l.replace(textoDataAuditoria(local(t->validTo())), QStringLiteral("<FIM>"));
            }
            // The order matters: in revogado_na_entrega the delivery equals the revocation, so
            // this line marks both as <REVOGACAO> and the next one finds nothing left. Swapping
            // the two would change that golden file.
            l.replace(textoDataAuditoria(revogacao), QStringLiteral("<REVOGACAO>"));
            l.replace(textoDataAuditoria(c.entrega), QStringLiteral("<ENTREGA>"));
        }
        QString texto = linhas.join(QLatin1Char('\n'));
        texto.replace(ambiente.base, QStringLiteral("<PASTA>"));
        texto.replace(kidB, QStringLiteral("<ID_RAIZ_B>"));
        EXPECT_TRUE(test::igualAoGolden(QStringLiteral("auditoria/") + QLatin1String(c.nome) + QStringLiteral(".txt"), texto.toUtf8()));
    }
}

// Tells two uses of a list apart by counting requests: the revocation check works from lists it
// has kept, while the record gets its own copy by a download that happens for the revoked
// certificate and not for the good one.
TEST_F(AuditoriaCertificado, ListaBaixadaSoParaCertificadoRevogado)
{
    test::ServidorHttpTeste &http = ambientePki().http;
    const QString bom = cadeia({QStringLiteral("bom"), QStringLiteral("intA"), QStringLiteral("raizA")}, QStringLiteral("bom"));
    const QString revogado = cadeia({QStringLiteral("revogado"), QStringLiteral("intA"), QStringLiteral("raizA")},
                                    QStringLiteral("revogado"));
    const format::TDateTime agora = format::fromQDateTime(QDateTime::currentDateTime());
    // The first audit fills the revocation check's own cache of lists.
    auditor(bom, agora)->Auditar();

    // The server's counter runs on from test to test, so only the difference from this point means
    // anything.
    int antes = http.pedidos();
    auto a = auditor(bom, agora);
    a->Auditar();
    EXPECT_EQ(http.pedidos() - antes, 0);
    EXPECT_EQ(a->Cert_LCR(), QString());
    EXPECT_EQ(a->Cert_LenLCR(), 0);
    EXPECT_EQ(a->Cert_AuditErroCodRequisitos(), 0);
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("/ListaRevogadosTemp.crl")));

    antes = http.pedidos();
    auto r = auditor(revogado, agora);
    r->Auditar();
    // The one request is the record's own download; the check itself is served from the list kept
    // since the first audit.
    EXPECT_EQ(http.pedidos() - antes, 1);
    EXPECT_EQ(r->Cert_AuditRevogado(), 1);
    EXPECT_EQ(r->Cert_LCR(), temp + QStringLiteral("/ListaRevogadosTemp.crl"));
    EXPECT_EQ(r->Cert_LenLCR(), QFileInfo(r->Cert_LCR()).size());
    EXPECT_EQ(test::modoArquivo(r->Cert_LCR()), 0600u);
}

// Shows that a server which accepts a request but stays silent makes the audit fail within its
// time limit, with no stale list left behind.
TEST_F(AuditoriaCertificado, ServidorDeListaParadoAbandonadoNoPrazo)
{
    test::ServidorHttpTeste &http = ambientePki().http;
    const QString revogado = cadeia({QStringLiteral("revogado"), QStringLiteral("intA"), QStringLiteral("raizA")},
                                    QStringLiteral("revogado"));
    const format::TDateTime agora = format::fromQDateTime(QDateTime::currentDateTime());
    // Done while the server still answers, for two reasons: the revocation check then has its
    // list, so only the record's download can stall later, and a list file now exists whose
    // removal can be checked at the end.
    auditor(revogado, agora)->Auditar();
    ASSERT_TRUE(QFileInfo::exists(temp + QStringLiteral("/ListaRevogadosTemp.crl")));

    http.silencia(true);
    const int antes = http.pedidos();
    auto a = auditor(revogado, agora);
    a->TimeoutDownloadCRL = 2;
    QElapsedTimer relogio;
    relogio.start();
    try {
        a->Auditar();
        FAIL() << "a lista de um servidor parado foi aceita";
    } catch (const TavirError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("ERRO AO AVALIAR CERTIFICADO: Não foi possível obter a lista "
                                                          "de revogação")))
            << e.message().toStdString();
    }
    // The bounds are wide around the limit of 2 seconds. Below 1.5 the audit would have given up
    // without waiting; above 8 the limit would not have taken effect. The single request counted
    // next rules out a retry.
    EXPECT_LT(relogio.elapsed(), 8000);
    EXPECT_GE(relogio.elapsed(), 1500);
    EXPECT_EQ(http.pedidos() - antes, 1);
    // The older list went first; nothing names a list that was not downloaded.
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("/ListaRevogadosTemp.crl")));
}

// Calls ObterCadastrosFisco without Auditar before it, so the method must read the chain file by
// itself. A chain without its root is enough for this.
TEST_F(AuditoriaCertificado, CadastrosDoFisco)
{
    auto a = auditor(cadeia({QStringLiteral("titularCpf"), QStringLiteral("intA")}, QStringLiteral("cpf")), 0);
    a->ObterCadastrosFisco();
    EXPECT_EQ(a->Cert_CPFTitular(), QStringLiteral("52998224725"));
    EXPECT_EQ(a->Cert_CNPJTitular(), QString());
    EXPECT_EQ(a->Cert_CPFResp(), QString());
    // With an authority alone there is no end entity to read numbers from, and the error carries
    // this method's own prefix, not that of Auditar.
    auto b = auditor(cadeia({QStringLiteral("intA")}, QStringLiteral("so_intA")), 0);
    try {
        b->ObterCadastrosFisco();
        FAIL() << "cadastros sem titular";
    } catch (const TavirError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("ERRO AO OBTER CADASTROS DO FISCO: Um certificado final não foi encontrado!"));
    }
}

TEST_F(AuditoriaCertificado, ArquivoDeCadeiaIlegivel)
{
    const QString lixo = ambiente.base + QStringLiteral("/lixo.p7b");
    {
        // The inner block closes the file, which writes out its text before the audit reads it.
        QFile f(lixo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("isto não é um PKCS#7");
    }
    const QString vazio = ambiente.base + QStringLiteral("/vazio.p7b");
    // Opening for writing creates a file of zero bytes, and the temporary closes it at the end of
    // the statement.
    QFile(vazio).open(QIODevice::WriteOnly);
    const QString ausente = ambiente.base + QStringLiteral("/ausente.p7b");
    for (const QString &arquivo : {lixo, vazio, ausente}) {
        SCOPED_TRACE(arquivo.toStdString());
        auto a = auditor(arquivo, 0);
        try {
            a->Auditar();
            FAIL() << "auditoria sem cadeia";
        } catch (const TavirError &e) {
            // All three files must fail with this prefix followed by some cause. The exact text is
            // compared just for the absent file, whose path follows a carriage return.
            const QString prefixo = QStringLiteral("ERRO AO AVALIAR CERTIFICADO: ");
            ASSERT_TRUE(e.message().startsWith(prefixo)) << e.message().toStdString();
            EXPECT_GT(e.message().size(), prefixo.size());
            if (arquivo == ausente) {
                EXPECT_EQ(e.message(), prefixo + QStringLiteral("Caminho para o PKCS7 inválido:\r") + ausente);
            }
        }
        EXPECT_EQ(a->Cert_PKCS7(), QString());
    }
}
