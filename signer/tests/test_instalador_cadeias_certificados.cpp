/*
 * Checks how a chain file is picked from a folder of PKCS#7 files and what importing one does to
 * the certificate stores. The fixture points the installer at a folder under the environment's
 * base directory and collects its notices in a list. Tests write .p7b files there, run the search
 * or the import, and then compare returned paths, notices and snapshots of the stores. The rule
 * that runs through the import tests is that intermediates may be added while the trust store must
 * stay as it was.
 */
#include "signer/instalador_cadeias_certificados.h"

#include "signer/classes_excecoes_assinatura_digital_cliente.h"
#include "signer/cliente_verifica.h"
#include "signer/tests/ambiente_assinador_teste.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tavir;
using tavir::test::ambientePki;
using tavir::test::certificadoDaPki;

namespace {

class InstaladorCadeias : public ::testing::Test
{
protected:
    void SetUp() override
    {
        repositorio = ambiente.base + QStringLiteral("/PKCS7");
        QDir().mkpath(repositorio);
        // The installer gets the environment's verifier, so a later check through TClienteVerifica
        // with that same verifier sees the stores the import wrote to.
        instalador = std::make_unique<TInstaladorCadeiasCertificados>(ambiente.verificador);
        instalador->CaminhoRepositorioPKCS7 = repositorio;
        instalador->setAviso([this](const QString &t) { avisos << t; });
    }

    // Writes the named test certificates into one PKCS#7 file in the repository and returns its
    // path. The file name matters: the listing is expected in name order, so it decides which file
    // the search meets first.
    QString cadeia(const QStringList &nomes, const char *arquivo) const
    {
        return ambientePki().pki->p7b(nomes, repositorio + QLatin1Char('/') + QLatin1String(arquivo));
    }

    // Reads the intermediates back from disk and reduces each file to the simple name of its first
    // certificate. The result is sorted again because file name order need not match certificate
    // name order. A missing folder gives an empty list.
    QStringList intermediarias() const
    {
        QStringList nomes;
        for (const QString &f : QDir(ambiente.intermediarias).entryList(QDir::Files, QDir::Name))
            nomes << Certificate::loadAll(ambiente.intermediarias + QLatin1Char('/') + f).first()->simpleName();
        nomes.sort();
        return nomes;
    }

    // Declared ahead of the installer, so it is built before it and destroyed after it.
    tavir::test::AmbienteAssinador ambiente;
    QString repositorio;
    std::unique_ptr<TInstaladorCadeiasCertificados> instalador;
    QStringList avisos;
};

} // namespace

TEST_F(InstaladorCadeias, RepositorioVazioOuAusente)
{
    // Sentinel values show that a search without a match leaves both output arguments untouched
    // instead of clearing them.
    QString caminho = QStringLiteral("inalterado"), ac = QStringLiteral("inalterado");
    EXPECT_FALSE(instalador->PossivelInstalarCadeiaParaEsteCertificado(certificadoDaPki(QStringLiteral("semIntermediaria")), caminho, ac));
    EXPECT_EQ(caminho, QStringLiteral("inalterado"));
    EXPECT_EQ(ac, QStringLiteral("inalterado"));
    EXPECT_TRUE(avisos.isEmpty());

    // A missing folder is an error, unlike an empty one, which just yields false without a notice.
    instalador->CaminhoRepositorioPKCS7 = ambiente.base + QStringLiteral("/nao-existe");
    try {
        instalador->PossivelInstalarCadeiaParaEsteCertificado(certificadoDaPki(QStringLiteral("bom")), caminho, ac);
        // Reached if nothing was thrown; without it the test would pass silently. The try block is
        // used instead of EXPECT_THROW because the message is compared too.
        FAIL();
    } catch (const assinatura_cliente::ECaminhoParaArquivoPKCS7Invalido &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Caminho para PKCS7 inválido:\r") + ambiente.base + QStringLiteral("/nao-existe"));
    }
}

TEST_F(InstaladorCadeias, ArquivoIlegivelCustaUmAvisoEOProximoEAchado)
{
    // The prefixes a_ to d_ fix the order of the search: unreadable file first, then a readable
    // chain of another hierarchy, then the right one.
    QFile ruim(repositorio + QStringLiteral("/a_ruim.p7b"));
    ASSERT_TRUE(ruim.open(QIODevice::WriteOnly));
    ruim.write("isto não é PKCS#7");
    ruim.close();
    cadeia({QStringLiteral("raizB"), QStringLiteral("intB")}, "b_outra.p7b");
    const QString certa = cadeia({QStringLiteral("raizA"), QStringLiteral("intA2"), QStringLiteral("bom")}, "c_cadeia.p7b");
    // Same bytes as the matching chain but another extension, so its absence from the list shows
    // that selection goes by file name, not content.
    QFile::copy(certa, repositorio + QStringLiteral("/d_ignorado.txt"));

    QStringList lista;
    // The folder is passed with a trailing slash, and the expected paths still contain a single
    // separator.
    EXPECT_TRUE(TInstaladorCadeiasCertificados::ListarArquivosPKCS7(repositorio + QLatin1Char('/'), lista));
    EXPECT_EQ(lista, (QStringList{repositorio + QStringLiteral("/a_ruim.p7b"), repositorio + QStringLiteral("/b_outra.p7b"), certa}));

    QString caminho, ac;
    // The certificate asked about is not in the matching file, which carries "bom" as its end
    // entity. The match therefore comes from the authority intA2, whose name is returned in ac.
    EXPECT_TRUE(instalador->PossivelInstalarCadeiaParaEsteCertificado(certificadoDaPki(QStringLiteral("semIntermediaria")), caminho, ac));
    EXPECT_EQ(caminho, certa);
    EXPECT_EQ(ac, QStringLiteral("AC Intermediaria A2"));
    // One notice in total: the unreadable file is reported and the search goes on, while
    // b_outra.p7b is passed over without a word.
    EXPECT_EQ(avisos, QStringList{QStringLiteral("Houve um problema ao carregar o arquivo: \r") + repositorio
                                  + QStringLiteral("/a_ruim.p7b\rSe houverem outros arquivos disponíveis, outras tentativas serão realizadas.")});
}

TEST_F(InstaladorCadeias, CadeiaSoComRaizETitularNuncaServe)
{
    // The file even holds the certificate being asked about, but its issuer intA is absent, so
    // there is no intermediate to install and the search must refuse it.
    cadeia({QStringLiteral("raizA"), QStringLiteral("bom")}, "so_raiz.p7b");
    QString caminho, ac;
    EXPECT_FALSE(instalador->PossivelInstalarCadeiaParaEsteCertificado(certificadoDaPki(QStringLiteral("bom")), caminho, ac));
    EXPECT_TRUE(caminho.isEmpty());
}

TEST_F(InstaladorCadeias, ImportaSoAsIntermediariasENuncaTocaNaConfianca)
{
    const auto confiancaAntes = tavir::test::AmbienteAssinador::conteudo(ambiente.confianca);
    const QString arquivo = cadeia({QStringLiteral("raizA"), QStringLiteral("intA2"), QStringLiteral("bom")}, "cadeia.p7b");
    const CertificateRef titular = certificadoDaPki(QStringLiteral("semIntermediaria"));
    TClienteVerifica cliente(ambiente.verificador);
    // Precondition of the test: before the import the chain stops short of a root. Otherwise the
    // success checked after the import would prove nothing.
    EXPECT_THROW(cliente.VerificarSeCertificadoRaizEstaNaStoreRoot(titular), assinatura_cliente::ECertificadoRaizNaoEncontradoException);

    instalador->ImportarPKCS7(arquivo);
    // The file brings just one intermediate, A2; the other four names were in the store
    // beforehand. Neither the root nor the end entity from the file may show up here.
    EXPECT_EQ(intermediarias(), (QStringList{QStringLiteral("AC Identificador Parecido"), QStringLiteral("AC Intermediaria A"),
                                             QStringLiteral("AC Intermediaria A2"), QStringLiteral("AC Intermediaria B"),
                                             QStringLiteral("AC Sem Assinatura De Certificados")}));
    EXPECT_TRUE(avisos.isEmpty());  // root A is a trust anchor already
    EXPECT_EQ(tavir::test::AmbienteAssinador::conteudo(ambiente.confianca), confiancaAntes);
    // The chain is complete now, and trusted through Confianca only.
    EXPECT_NO_THROW(cliente.VerificarSeCertificadoRaizEstaNaStoreRoot(titular));

    // Again: no error, the same files.
    const auto antes = tavir::test::AmbienteAssinador::conteudo(ambiente.intermediarias);
    instalador->ImportarPKCS7(arquivo);
    EXPECT_EQ(tavir::test::AmbienteAssinador::conteudo(ambiente.intermediarias), antes);
}

TEST_F(InstaladorCadeias, RaizForaDasAncorasNaoEInstaladaEOUsuarioEAvisado)
{
    const auto confiancaAntes = tavir::test::AmbienteAssinador::conteudo(ambiente.confianca);
    // Removes the folder itself, so the import has to create it again, and what is listed
    // afterwards can come from this import alone.
    QDir(ambiente.intermediarias).removeRecursively();
    instalador->ImportarPKCS7(cadeia({QStringLiteral("raizB"), QStringLiteral("intB"), QStringLiteral("sobB")}, "b.p7b"));
    EXPECT_EQ(intermediarias(), QStringList{QStringLiteral("AC Intermediaria B")});
    EXPECT_EQ(avisos, QStringList{QStringLiteral("O certificado raiz \"Raiz de Teste B\" do arquivo não está entre as raízes "
                                                 "confiáveis do sistema e não foi instalado: certificados desta hierarquia "
                                                 "continuarão sem confiança.")});
    EXPECT_EQ(tavir::test::AmbienteAssinador::conteudo(ambiente.confianca), confiancaAntes);
    TClienteVerifica cliente(ambiente.verificador);
    // The chain now reaches root B, so the failure differs from an incomplete chain: the root is
    // found but is not among the trusted ones.
    EXPECT_THROW(cliente.VerificarSeCertificadoRaizEstaNaStoreRoot(certificadoDaPki(QStringLiteral("sobB"))),
                 assinatura_cliente::ERaizDoCertificadoNaoEstaNaRaizDeConfianca);
}

TEST_F(InstaladorCadeias, ArquivoAusenteParaImportar)
{
    const QString ausente = repositorio + QStringLiteral("/ausente.p7b");
    try {
        // A missing file raises the same exception type as a missing repository folder, with the
        // file's path in the message.
        instalador->ImportarPKCS7(ausente);
        FAIL();
    } catch (const assinatura_cliente::ECaminhoParaArquivoPKCS7Invalido &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Caminho para PKCS7 inválido:\r") + ausente);
    }
}
