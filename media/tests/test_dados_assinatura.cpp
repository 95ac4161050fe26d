// The signature taken into a generated file's receipt with the open period's accountant and
// responsible-person CPFs read from the database, as the export reads them.

#include "media/arquivo_gerado.h"
#include "periods/tests/periodo_teste.h"
#include "util/ini_file.h"

#include <vector>

namespace tavir::test {
namespace {

using R = TReciboCapsulaTAVIR;

// Each test works on a newly created and opened period with an accountant already in it.
// gravaPessoas() then sets who the period's people are and arquivoAssinadoPor() who signed, so a
// case is a pairing of the two.
class DadosAssinatura : public Periodo
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base's SetUp() returns from that function only, so it has to be
        // looked for here before its objects are used.
        Periodo::SetUp();
        if (HasFatalFailure())
            return;
        m = motor->criarMovimento(novo());
        ASSERT_GT(m, 0);
        ASSERT_TRUE(motor->AbrirMovimento(m));
        // arquivoAssinadoPor() passes neither a period nor a database, so the right period must be
        // open, and DM be this fixture's object, before a signature is loaded.
        ASSERT_EQ(dm->MovimentoAberto(), m);
        ASSERT_EQ(DM, dm.get());
        // The period's accountant comes from the register.
        ASSERT_EQ(coluna(QStringLiteral("select T108_CPF from T108_CONTABILISTA where T000_MOVIMENTO = %1").arg(m)),
                  QStringList{QStringLiteral("52998224725")});
    }

    //! Writes the period's people: the responsible person's CPF and the accountant's (a null
    //! accountant leaves the period without one).
    void gravaPessoas(const char *cpfResponsavel, const char *cpfContabilista)
    {
        // Writes through a connection and a transaction of its own, so the values count for other
        // readers only after the commit at the end.
        FbAttachment a;
        anexa(a);
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        tr.execute(QStringLiteral("update T101_IDENTIFICACAO set T101_CPF_RESP = '%1' where T000_MOVIMENTO = %2")
                       .arg(QLatin1String(cpfResponsavel))
                       .arg(m));
        // The update changes an existing row and never adds one. Once the accountant is deleted, a
        // later call with a CPF would find no row to change.
        if (cpfContabilista)
            tr.execute(QStringLiteral("update T108_CONTABILISTA set T108_CPF = '%1' where T000_MOVIMENTO = %2")
                           .arg(QLatin1String(cpfContabilista))
                           .arg(m));
        else
            tr.execute(QStringLiteral("delete from T108_CONTABILISTA where T000_MOVIMENTO = %1").arg(m));
        tr.commit();
    }

    //! A generated file whose signature-information file names the signer with this CPF.
    std::unique_ptr<TArquivoGerado> arquivoAssinadoPor(const char *cpfAssinante)
    {
        const QString pasta = tempDir();
        const QString inf = pasta + QStringLiteral("/Inf_Ind_arquivo.txt");
        // The same path serves every case. The file has to be written again each time, because
        // loading the signature removes it.
        TIniFile ini(inf);
        const auto grava = [&ini](const char *chave, const QString &valor) {
            ini.WriteString(QStringLiteral("ASSINADOR"), QLatin1String(chave), valor);
        };
        grava("CPF", QLatin1String(cpfAssinante));
        grava("NomeAssinante", QStringLiteral("Maria da Silva"));
        grava("DataHoraAssinatura", QStringLiteral("15/06/2024 10:20:30"));
        grava("CRC", QStringLiteral("BA012345O8"));
        grava("CNPJ", QStringLiteral("11222333000181"));
        grava("Thumbprint", QStringLiteral("AB12CD34"));
        grava("HashAssinatura", QStringLiteral("9F86D081"));
        grava("SerieCertificado", QStringLiteral("0A1B2C"));
        // Called before the path is handed on, so that the values are in the file when the
        // signature is loaded.
        ini.UpdateFile();
        return std::make_unique<TArquivoGerado>(QStringLiteral("C"), QStringLiteral("BA"), QStringLiteral("N"),
                                                QStringLiteral("BA0433_G202403O_DGI1"), QStringLiteral("zet"),
                                                pasta + QStringLiteral("/arquivo.txt"), QString(), inf,
                                                TObrigatoriedadeValidacao::ovICMS);
    }

    int m = 0;
};

// Where the signature lands by the signer and the period's stored CPFs.
TEST_F(DadosAssinatura, AssinaturaPelasPessoasDoPeriodo)
{
    // One pairing of signer and period, with the side of the receipt that must receive the
    // signature.
    struct Caso
    {
        const char *nome;
        const char *cpfAssinante;                     // in the signature-information file
        const char *cpfResponsavel, *cpfContabilista; // as the period stores them
        bool doResponsavel;                           // the responsible-signature fields
    };
    // The responsible person is matched first and by digits alone: 123.456.789-09 matches the
    // stored 12345678909. Someone who is both goes to the responsible side, and a signer who is
    // neither goes to the accountant's. The case without an accountant must stay last, since it
    // deletes the row the others update.
    const std::vector<Caso> casos = {
        {"responsável assina com o CPF sem pontos", "12345678909", "12345678909", "52998224725", true},
        {"responsável assina com o CPF pontuado", "123.456.789-09", "12345678909", "52998224725", true},
        {"contabilista assina", "529.982.247-25", "12345678909", "52998224725", false},
        {"contabilista é o responsável", "52998224725", "52998224725", "52998224725", true},
        {"contabilista é o responsável, CPF pontuado", "529.982.247-25", "52998224725", "52998224725", true},
        {"nenhum dos dois assina", "11144477735", "12345678909", "52998224725", false},
        {"período sem contabilista", "12345678909", "12345678909", nullptr, true},
    };
    // Both sides take the name, the time, the certificate, the hash and the serial number. Only
    // this one takes the CNPJ, under CGC, and only the accountant's takes the CRC.
    const std::vector<std::pair<R::Campo, const char *>> doResponsavel = {
        {R::AssinaturaResponsavel_RESPONSAVEL, "Maria da Silva"},
        {R::AssinaturaResponsavel_ASSINADO_EM, "15/06/2024 10:20:30"},
        {R::AssinaturaResponsavel_CGC, "11222333000181"},
        {R::AssinaturaResponsavel_CERTIFICADO_DIGITAL, "AB12CD34"},
        {R::AssinaturaResponsavel_HASH, "9F86D081"},
        {R::AssinaturaResponsavel_SERIE_CERTIFICADO_DIGITAL, "0A1B2C"},
    };
    const std::vector<std::pair<R::Campo, const char *>> doContabilista = {
        {R::AssinaturaContabilista_CONTABILISTA, "Maria da Silva"},
        {R::AssinaturaContabilista_ASSINADO_EM, "15/06/2024 10:20:30"},
        {R::AssinaturaContabilista_CRC, "BA012345O8"},
        {R::AssinaturaContabilista_CERTIFICADO_DIGITAL, "AB12CD34"},
        {R::AssinaturaContabilista_HASH, "9F86D081"},
        {R::AssinaturaContabilista_SERIE_CERTIFICADO_DIGITAL, "0A1B2C"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        gravaPessoas(c.cpfResponsavel, c.cpfContabilista);
        // A new object for each case, so the receipt starts without the fields filled in by the
        // one before.
        const auto a = arquivoAssinadoPor(c.cpfAssinante);
        a->carregaDadosAssinatura();
        const R &r = a->ReciboCapsulaZET();
        // The signer's CPF is copied as the signer gave it.
        const R::Campo cpf = c.doResponsavel ? R::AssinaturaResponsavel_CPF : R::AssinaturaContabilista_CPF;
        // The comparison with the period ignores punctuation, but the receipt keeps it:
        // 529.982.247-25 stays as written. The other side's CPF must be empty.
        const R::Campo outroCpf = c.doResponsavel ? R::AssinaturaContabilista_CPF : R::AssinaturaResponsavel_CPF;
        EXPECT_EQ(r.valor(cpf), QLatin1String(c.cpfAssinante));
        EXPECT_EQ(r.valor(outroCpf), QString());
        for (const auto &[campo, valor] : c.doResponsavel ? doResponsavel : doContabilista)
            EXPECT_EQ(r.valor(campo), QString::fromUtf8(valor)) << R::nomeCampo(campo).toStdString();
        // The signature goes to one side only, so every field of the other is checked to be empty.
        for (const auto &[campo, valor] : c.doResponsavel ? doContabilista : doResponsavel)
            EXPECT_EQ(r.valor(campo), QString()) << R::nomeCampo(campo).toStdString();
        // The signer's personal data do not stay in the clear.
        EXPECT_FALSE(QFile::exists(a->NomeArqInfInd()));
    }
}

} // namespace
} // namespace tavir::test
