#include "tools/testsupport/pki_teste.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace tavir::test {

namespace {

void escreve(const QString &arquivo, const QByteArray &dados)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size())
        throw std::runtime_error("não foi possível escrever " + arquivo.toStdString());
}

// The bytes of the first PEM block.
QByteArray deBase64Pem(const QByteArray &pem)
{
    const qsizetype inicio = pem.indexOf('\n', pem.indexOf("-----BEGIN")) + 1;
    const qsizetype fim = pem.indexOf("-----END");
    return QByteArray::fromBase64(pem.mid(inicio, fim - inicio));
}

QString dataOpenssl(const QDateTime &t)
{
    return t.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char('Z');
}

} // namespace

QByteArray PkiTeste::openssl(const QStringList &args, const QString &pastaTrabalho)
{
    QProcess p;
    if (!pastaTrabalho.isEmpty())
        p.setWorkingDirectory(pastaTrabalho);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("openssl " + args.join(QLatin1Char(' ')).toStdString() + ": "
                                 + p.readAllStandardError().toStdString());
    return p.readAllStandardOutput();
}

QString PkiTeste::caminho(const QString &nome, const char *sufixo) const
{
    return m_pasta + QLatin1Char('/') + nome + QLatin1String(sufixo);
}

QString PkiTeste::certificado(const QString &nome) const { return caminho(nome, ".pem"); }
QString PkiTeste::chave(const QString &nome) const { return caminho(nome, ".key"); }

QByteArray PkiTeste::der(const QString &nome) const
{
    QFile f(certificado(nome));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("não foi possível ler " + certificado(nome).toStdString());
    return deBase64Pem(f.readAll());
}

void PkiTeste::novaChave(const QString &nome)
{
    openssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"), QStringLiteral("-pkeyopt"),
             QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-out"), chave(nome)});
}

void PkiTeste::preparaCa(const QString &nome)
{
    const QString dir = caminho(nome, "_ca");
    QDir().mkpath(dir);
    escreve(dir + QStringLiteral("/index.txt"), {});
    escreve(dir + QStringLiteral("/serial"), "1000\n");
    escreve(dir + QStringLiteral("/crlnumber"), "01\n");
    const QString conf = QStringLiteral(
        "[ca]\ndefault_ca = ca_teste\n[ca_teste]\ndir = %1\ndatabase = %1/index.txt\nnew_certs_dir = %1\n"
        "serial = %1/serial\ncrlnumber = %1/crlnumber\ncertificate = %2\nprivate_key = %3\ndefault_md = sha256\n"
        "default_days = 365\ndefault_crl_days = 30\npolicy = politica\nunique_subject = no\nemail_in_dn = no\n"
        "copy_extensions = none\n[politica]\ncommonName = supplied\n")
                             .arg(dir, certificado(nome), chave(nome));
    escreve(dir + QStringLiteral("/ca.cnf"), conf.toUtf8());
}

void PkiTeste::raiz(const QString &nome, const QString &cn, const QString &ski)
{
    novaChave(nome);
    const QString ext = caminho(nome, ".ext");
    escreve(ext, QStringLiteral("[req]\ndistinguished_name = dn\n[dn]\n[v3]\nbasicConstraints = critical, CA:TRUE\n"
                                "keyUsage = critical, keyCertSign, cRLSign\nsubjectKeyIdentifier = %1\n")
                     .arg(ski)
                     .toUtf8());
    openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new"), QStringLiteral("-key"), chave(nome),
             QStringLiteral("-subj"), QStringLiteral("/CN=") + cn, QStringLiteral("-days"), QStringLiteral("7300"),
             QStringLiteral("-config"), ext, QStringLiteral("-extensions"), QStringLiteral("v3"), QStringLiteral("-set_serial"),
             QStringLiteral("1"), QStringLiteral("-out"), certificado(nome)});
    preparaCa(nome);
}

void PkiTeste::emite(const QString &nome, const QString &cn, const QString &ca, const QString &extensoes,
                     const QString &inicio, const QString &fim)
{
    // Authorities get keys of their own; the holders share one key and one request (the
    // subject is given to each certificate), which keeps the PKI quick to make.
    const bool autoridade = extensoes.startsWith(QLatin1String("basicConstraints = critical, CA:TRUE"));
    const QString dono = autoridade ? nome : QStringLiteral("titulares");
    const QString csr = caminho(dono, ".csr");
    if (!QFile::exists(csr)) {
        novaChave(dono);
        openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), chave(dono), QStringLiteral("-subj"),
                 QStringLiteral("/CN=") + cn, QStringLiteral("-out"), csr});
    }
    if (!autoridade)
        QFile::copy(chave(dono), chave(nome));
    const QString ext = caminho(nome, ".ext");
    escreve(ext, (QStringLiteral("[v3]\n") + extensoes).toUtf8());
    QStringList args{QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-notext"), QStringLiteral("-config"),
                     caminho(ca, "_ca") + QStringLiteral("/ca.cnf"), QStringLiteral("-extfile"), ext, QStringLiteral("-extensions"),
                     QStringLiteral("v3"), QStringLiteral("-subj"), QStringLiteral("/CN=") + cn, QStringLiteral("-in"), csr,
                     QStringLiteral("-out"), certificado(nome)};
    const QDateTime agora = QDateTime::currentDateTimeUtc();
    args << QStringLiteral("-startdate") << (inicio.isEmpty() ? dataOpenssl(agora.addDays(-1)) : inicio);
    // Authorities outlive their holders, so a holder's last second (in 2030) finds its chain valid.
    args << QStringLiteral("-enddate") << (fim.isEmpty() ? dataOpenssl(agora.addDays(autoridade ? 6000 : 365)) : fim);
    openssl(args);
}

PkiTeste::PkiTeste(const QString &pasta, const QString &baseCrl, const QString &urlMorta)
    : m_pasta(pasta), m_base(baseCrl), m_morta(urlMorta)
{
    QDir().mkpath(pasta);
    auto cdp = [&](const QString &ca) { return QStringLiteral("crlDistributionPoints = URI:%1/%2.crl\n").arg(m_base, ca); };
    auto extCa = [&](const QString &emissor, const QString &uso) {
        return QStringLiteral("basicConstraints = critical, CA:TRUE\nkeyUsage = critical, %1\n"
                              "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n")
                   .arg(uso)
               + cdp(emissor);
    };
    const QString titular = QStringLiteral("basicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature, nonRepudiation\n"
                                           "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n");
    const QString usoCa = QStringLiteral("keyCertSign, cRLSign");

    raiz(QStringLiteral("raizA"), QStringLiteral("Raiz de Teste A"));
    raiz(QStringLiteral("raizB"), QStringLiteral("Raiz de Teste B"));
    raiz(QStringLiteral("raizC"), QStringLiteral("Raiz de Teste C"),
         QStringLiteral("0102030405060708090A0B0C0D0E0F1011121314FF"));
    emite(QStringLiteral("intA"), QStringLiteral("AC Intermediaria A"), QStringLiteral("raizA"), extCa(QStringLiteral("raizA"), usoCa));
    preparaCa(QStringLiteral("intA"));
    emite(QStringLiteral("intA2"), QStringLiteral("AC Intermediaria A2"), QStringLiteral("raizA"), extCa(QStringLiteral("raizA"), usoCa));
    preparaCa(QStringLiteral("intA2"));
    emite(QStringLiteral("intN"), QStringLiteral("AC Sem Assinatura De Certificados"), QStringLiteral("raizA"),
          extCa(QStringLiteral("raizA"), QStringLiteral("digitalSignature, cRLSign")));
    preparaCa(QStringLiteral("intN"));
    // intD's key identifier is raizC's without its last octet: contained in what raizC's
    // holders carry as authority key identifier, yet not their issuer.
    emite(QStringLiteral("intD"), QStringLiteral("AC Identificador Parecido"), QStringLiteral("raizA"),
          QStringLiteral("basicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\n"
                         "subjectKeyIdentifier = 0102030405060708090A0B0C0D0E0F1011121314\nauthorityKeyIdentifier = keyid\n")
              + cdp(QStringLiteral("raizA")));
    emite(QStringLiteral("intB"), QStringLiteral("AC Intermediaria B"), QStringLiteral("raizB"), extCa(QStringLiteral("raizB"), usoCa));
    preparaCa(QStringLiteral("intB"));

    const QString intA = QStringLiteral("intA");
    emite(QStringLiteral("bom"), QStringLiteral("Titular Bom"), intA, titular + cdp(intA));
    emite(QStringLiteral("expirado"), QStringLiteral("Titular Expirado"), intA, titular + cdp(intA),
          QStringLiteral("20200201000000Z"), QStringLiteral("20210101000000Z"));
    const QDateTime agora = QDateTime::currentDateTimeUtc();
    emite(QStringLiteral("naoValidoAinda"), QStringLiteral("Titular Ainda Nao Valido"), intA, titular + cdp(intA),
          dataOpenssl(agora.addDays(10)), dataOpenssl(agora.addDays(400)));
    emite(QStringLiteral("caTrue"), QStringLiteral("Titular Com CA TRUE"), intA,
          QStringLiteral("basicConstraints = CA:TRUE\nkeyUsage = critical, digitalSignature, keyCertSign\n"
                         "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n")
              + cdp(intA));
    emite(QStringLiteral("revogado"), QStringLiteral("Titular Revogado"), intA, titular + cdp(intA));
    emite(QStringLiteral("ultimoSegundo"), QStringLiteral("Titular Ate 2030"), intA, titular + cdp(intA), {},
          QStringLiteral("20301231235959Z"));
    emite(QStringLiteral("urlMorta"), QStringLiteral("Titular Lista Inacessivel"), intA,
          titular + QStringLiteral("crlDistributionPoints = URI:%1/intA.crl\n").arg(m_morta));
    emite(QStringLiteral("semIntermediaria"), QStringLiteral("Titular Sem Intermediaria"), QStringLiteral("intA2"),
          titular + cdp(QStringLiteral("intA2")));
    emite(QStringLiteral("sobB"), QStringLiteral("Titular Sob B"), QStringLiteral("intB"), titular + cdp(QStringLiteral("intB")));
    emite(QStringLiteral("sobC"), QStringLiteral("Titular Sob C"), QStringLiteral("raizC"), titular + cdp(QStringLiteral("raizC")));
    emite(QStringLiteral("sobIntN"), QStringLiteral("Titular Sob AC Sem Assinatura"), QStringLiteral("intN"),
          titular + cdp(QStringLiteral("intN")));

    // Holders with ICP-Brasil data in their subject alternative names (other names as OCTET
    // STRING): person data is birth date (8), CPF (11), NIS (11), RG (15) and its issuer (6).
    auto comDados = [&](const QString &nome, const QString &cn, const QStringList &outrosNomes) {
        QString san = QStringLiteral("subjectAltName = @san\n[san]\n");
        for (int i = 0; i < outrosNomes.size(); ++i)
            san += QStringLiteral("otherName.%1 = %2\n").arg(i + 1).arg(outrosNomes[i]);
        san += QStringLiteral("email.1 = titular@teste.example\n");
        emite(nome, cn, intA, titular + cdp(intA) + san);
    };
    auto pessoa = [](const char *oid, const char *nascimento, const char *cpf, const char *nis) {
        return QLatin1String(oid) + QStringLiteral(";FORMAT:ASCII,OCT:") + QLatin1String(nascimento) + QLatin1String(cpf)
               + QLatin1String(nis) + QStringLiteral("000000001234567SSP-SP");
    };
    auto texto = [](const char *oid, const char *valor) {
        return QStringLiteral("%1;FORMAT:ASCII,OCT:%2").arg(QLatin1String(oid), QLatin1String(valor));
    };
    comDados(QStringLiteral("titularCpf"), QStringLiteral("Titular Pessoa Fisica"),
             {pessoa("2.16.76.1.3.1", "01011980", "52998224725", "12345678900"), texto("2.16.76.1.3.6", "000000000000"),
              texto("2.16.76.1.3.5", "0000000000000000000")});
    comDados(QStringLiteral("titularCnpj"), QStringLiteral("Empresa de Teste Ltda"),
             {pessoa("2.16.76.1.3.4", "15051975", "11144477735", "00000000000"),
              texto("2.16.76.1.3.2", "RESPONSAVEL DE TESTE"), texto("2.16.76.1.3.3", "11222333000181"),
              texto("2.16.76.1.3.7", "000000000000")});
    // A valid CPF in the NIS place: a window search would take it.
    comDados(QStringLiteral("cpfZerado"), QStringLiteral("Titular CPF Zerado"),
             {pessoa("2.16.76.1.3.1", "01011980", "00000000000", "52998224725")});
    comDados(QStringLiteral("cpfIguais"), QStringLiteral("Titular CPF Digitos Iguais"),
             {pessoa("2.16.76.1.3.1", "01011980", "11111111111", "52998224725")});
    comDados(QStringLiteral("cpfDigitoErrado"), QStringLiteral("Titular CPF Digito Errado"),
             {pessoa("2.16.76.1.3.1", "01011980", "52998224726", "52998224725")});
    comDados(QStringLiteral("cnpjZerado"), QStringLiteral("Empresa CNPJ Zerado"),
             {texto("2.16.76.1.3.3", "00000000000000"), texto("2.16.76.1.3.2", "11222333000181")});

    const QString intA2 = QStringLiteral("intA2");
    emite(QStringLiteral("expiradoRevogado"), QStringLiteral("Titular Expirado E Revogado"), intA2, titular + cdp(intA2),
          QStringLiteral("20200201000000Z"), QStringLiteral("20210101000000Z"));

    openssl({QStringLiteral("ca"), QStringLiteral("-config"), caminho(intA, "_ca") + QStringLiteral("/ca.cnf"),
             QStringLiteral("-revoke"), certificado(QStringLiteral("revogado"))});
    openssl({QStringLiteral("ca"), QStringLiteral("-config"), caminho(intA2, "_ca") + QStringLiteral("/ca.cnf"),
             QStringLiteral("-revoke"), certificado(QStringLiteral("expiradoRevogado"))});
}

QByteArray PkiTeste::crlVazia(const QString &ca) const
{
    const QString dir = caminho(ca, "_ca");
    QFile f(dir + QStringLiteral("/ca.cnf"));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("não foi possível ler a configuração de " + ca.toStdString());
    QString conf = QString::fromUtf8(f.readAll());
    conf.replace(QStringLiteral("/index.txt"), QStringLiteral("/index_vazio.txt"));
    escreve(dir + QStringLiteral("/index_vazio.txt"), {});
    escreve(dir + QStringLiteral("/ca_vazia.cnf"), conf.toUtf8());
    return deBase64Pem(openssl({QStringLiteral("ca"), QStringLiteral("-config"), dir + QStringLiteral("/ca_vazia.cnf"),
                                QStringLiteral("-gencrl")}));
}

QByteArray PkiTeste::crl(const QString &ca) const
{
    const QByteArray pem = openssl({QStringLiteral("ca"), QStringLiteral("-config"), caminho(ca, "_ca") + QStringLiteral("/ca.cnf"),
                                    QStringLiteral("-gencrl")});
    return deBase64Pem(pem);
}

QByteArray PkiTeste::crlAdulterada(const QString &ca) const
{
    QByteArray bytes = crl(ca);
    // The last bytes are the signature's: one changed bit leaves the list readable but unsigned.
    bytes[bytes.size() - 3] = char(bytes[bytes.size() - 3] ^ 0x01);
    return bytes;
}

QString PkiTeste::pkcs12(const QString &nome, const QString &senha, bool legado, const QStringList &cadeia) const
{
    const QString saida = caminho(nome, legado ? "_legado.pfx" : ".pfx");
    QStringList args{QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-inkey"), chave(nome), QStringLiteral("-in"),
                     certificado(nome), QStringLiteral("-passout"), QStringLiteral("pass:") + senha, QStringLiteral("-out"), saida};
    if (!cadeia.isEmpty()) {
        QByteArray juntos;
        for (const QString &c : cadeia) {
            QFile f(certificado(c));
            if (f.open(QIODevice::ReadOnly))
                juntos += f.readAll();
        }
        const QString arquivoCadeia = caminho(nome, "_cadeia.pem");
        escreve(arquivoCadeia, juntos);
        args << QStringLiteral("-certfile") << arquivoCadeia;
    }
    if (legado)
        args << QStringLiteral("-legacy");
    openssl(args);
    return saida;
}

QString PkiTeste::p7b(const QStringList &nomes, const QString &arquivo) const
{
    QStringList args{QStringLiteral("crl2pkcs7"), QStringLiteral("-nocrl"), QStringLiteral("-outform"), QStringLiteral("DER"),
                     QStringLiteral("-out"), arquivo};
    for (const QString &n : nomes)
        args << QStringLiteral("-certfile") << certificado(n);
    openssl(args);
    return arquivo;
}

} // namespace tavir::test

#include "tools/testsupport/test_support.h"

namespace tavir::test {

void AmbientePki::publicaListas()
{
    for (const char *ca : {"raizA", "raizB", "raizC", "intA", "intA2", "intN", "intB"})
        http.publica(QStringLiteral("/%1.crl").arg(QLatin1String(ca)), pki->crl(QLatin1String(ca)));
}

AmbientePki &ambientePki()
{
    static AmbientePki *ambiente = [] {
        auto *a = new AmbientePki;
        a->pki = std::make_unique<PkiTeste>(tempDir() + QStringLiteral("/pki"), a->http.base(), a->mudo.base());
        a->publicaListas();
        return a;
    }();
    return *ambiente;
}

} // namespace tavir::test
