// The generated files of an export: derived names, copies, the list's walk, signing in one run
// with the signer checked against the file's people, and one capsule per file, all or none.

#include "capsula_teste.h"

#include "media/arquivo_gerado.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "util/fiscal_codes.h"
#include "util/messages.h"

#include <QDirIterator>

#include <map>

namespace tavir::test {
namespace {

using R = TReciboCapsulaTAVIR;

class ArquivoGerado : public CapsulaTeste
{
protected:
    void SetUp() override
    {
        CapsulaTeste::SetUp();
        // The signer runs as a child process and inherits this variable. With a CPF set it leaves
        // a signature-information file for each text it signs, and this value equals the default
        // cpfResponsavel, so the default signer is accepted.
        qputenv("TAVIR_ASSINADOR_FALSO_CPF", "12345678909");
        qunsetenv("TAVIR_ASSINADOR_FALSO_CPF_RESP");
        // The accountant comes first in the pair, the responsible person second. The lambda reads
        // the members when it is called, so a test may change them after SetUp.
        TArquivosGerados::setLeitorCpfs([this] { return std::pair{cpfContabilista, cpfResponsavel}; });
        mensagens.clear();
        // Messages are collected instead of shown, and the handler replaced here is kept for
        // TearDown to put back.
        anterior = setMessageHandler([this](const QString &m) { mensagens << m; });
    }
    void TearDown() override
    {
        // Both callbacks hold a pointer to this fixture, which dies after the test, so they have
        // to be taken out here.
        setMessageHandler(anterior);
        TArquivosGerados::setLeitorCpfs({});
        qunsetenv("TAVIR_ASSINADOR_FALSO_CPF");
        CapsulaTeste::TearDown();
    }

    //! An entry over a new record text; its receipt names these people.
    TArquivoGerado &entrada(int n, const QString &cpfResp = s("123.456.789-09"),
                            const QString &cpfContab = s("987.654.321-00"), const QString &autenticacao = s("C"))
    {
        const QString txt = tmp(QStringLiteral("arquivo%1.txt").arg(n));
        // The number at the end makes the texts differ, so contents swapped between entries would
        // be noticed.
        gravaArquivo(txt, textoRegistros() + QByteArray::number(n));
        textos << txt;
        // The list takes ownership of the entry and answers its index. The reference returned
        // below therefore points into the list and must not be used after lista.Clear().
        const int i = lista.addArquivoGerado(std::make_unique<TArquivoGerado>(
            autenticacao, s("AM"), s("N"), QStringLiteral("AM0433_G202403O_DGI%1").arg(n), s("zet"), txt, QString(),
            QString(), TObrigatoriedadeValidacao::ovICMS));
        TArquivoGerado &a = *lista.getItem(i);
        a.ReciboCapsulaZET().setValor(R::Responsavel_CPF, cpfResp);
        a.ReciboCapsulaZET().setValor(R::Contabilista_CPF, cpfContab);
        // A leftover value on purpose: building the capsule is expected to empty this field, as a
        // later test checks.
        a.ReciboCapsulaZET().setValor(R::InscricoesSubstitutas_UF, s("SP"));
        return a;
    }

    //! Every file below the folder whose name ends with ".bkp".
    static QStringList copiasBkp(const QString &pasta)
    {
        QStringList achadas;
        QDirIterator it(pasta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (it.next().endsWith(s(".bkp")))
                achadas << it.filePath();
        return achadas;
    }

    TArquivosGerados lista;
    QStringList textos;
    // Plain digits, while the default receipt CPFs of entrada() carry dots and a dash: 12345678909
    // has to match 123.456.789-09.
    QString cpfContabilista = s("98765432100"), cpfResponsavel = s("12345678909");
    QStringList mensagens;
    MessageHandler anterior;
};

TEST_F(ArquivoGerado, NomesDerivadosCopiaEPercurso)
{
    TArquivoGerado &a = entrada(1);
    const QString privada = AppPaths::privateScratchDir();
    EXPECT_EQ(a.NomeArqAssinado(), privada + s("/Ass_arquivo1.txt"));
    EXPECT_EQ(a.NomeArqAssinatura(), privada + s("/Temp_arquivo1.txt"));
    EXPECT_EQ(a.NomeArqInfInd(), privada + s("/Inf_Ind_arquivo1.txt"));
    EXPECT_EQ(a.TipoAutenticacao(), TTipoAutenticacao::taCertificado);
    // The authentication letter is accepted with blanks around it: " L " still means login and
    // password.
    EXPECT_EQ(TArquivoGerado(s(" L "), s("AM"), s("N"), s("c"), s("zet"), s("/x/a.txt"), QString(), QString(),
                             TObrigatoriedadeValidacao::ovICMS)
                  .TipoAutenticacao(),
              TTipoAutenticacao::taLoginSenha);
    // This constructor is given its paths, and the information file keeps the given name instead
    // of one derived from a.txt.
    EXPECT_EQ(TArquivoGerado(s("c"), s("zet"), s("/x/a.txt"), s("/y/ass.txt"), s("/y/inf.txt"),
                             TObrigatoriedadeValidacao::ovICMS)
                  .NomeArqInfInd(),
              s("/y/inf.txt"));

    // The second entry starts with another state, name and authentication, so the equalities after
    // setItem can come only from the copy.
    TArquivoGerado &b = entrada(2, QString(), QString(), s("L"));
    b.setUF(s("SP"));
    a.RegistrosIndice() << s("|0000|A|");
    // The checks below read b, a reference taken before this call, so they count on setItem
    // copying into the existing entry rather than putting a new object in its place.
    lista.setItem(1, a);
    EXPECT_EQ(b.NomeCapsula(), a.NomeCapsula());
    EXPECT_EQ(b.NomeArqTxt(), a.NomeArqTxt());
    EXPECT_EQ(b.NomeArqInfInd(), a.NomeArqInfInd());
    EXPECT_EQ(b.UF(), s("AM"));
    EXPECT_EQ(b.TipoAutenticacao(), TTipoAutenticacao::taCertificado);
    EXPECT_EQ(b.RegistrosIndice(), QStringList{s("|0000|A|")});

    entrada(3);
    QStringList vistos;
    TArquivosGeradosEnumerator e = lista.getEnumerator();
    while (e.moveNext())
        vistos << e.current()->NomeArqTxt();
    // The second entry now carries the first one's text name, so textos[0] appears twice and
    // textos[1] not at all.
    EXPECT_EQ(vistos, (QStringList{textos[0], textos[0], textos[2]}));
    EXPECT_FALSE(e.moveNext());
}

// One entry and three entries from the same certificates: every input stays as it was.
TEST_F(ArquivoGerado, UmaETresEntradasDeixamAsEntradasIntactas)
{
    for (int quantas : {1, 3}) {
        SCOPED_TRACE(quantas);
        lista.Clear();
        // Cleared together with the list, because textos[n] has to belong to entry n.
        textos.clear();
        QDir(midia).removeRecursively();
        for (int n = 1; n <= quantas; ++n)
            entrada(n);
        QString pkcs7;
        ASSERT_TRUE(lista.assinarArquivos(s("TAVIR"), pkcs7));
        ASSERT_TRUE(QFile::exists(pkcs7));
        // Contents in a fixed order: texts, signatures, then the certificate file, which makes 3
        // items for one entry and 7 for three. The second reading keeps this order so the lists
        // can be compared whole. A file deleted in between would read as empty and show as a
        // difference.
        QList<QByteArray> antes;
        for (const QString &t : textos)
            antes << leArquivo(t);
        for (int n = 0; n < quantas; ++n)
            antes << leArquivo(lista.getItem(n)->NomeArqAssinatura());
        antes << leArquivo(pkcs7);

        ASSERT_TRUE(lista.gerarMidias(s("TAVIR"), s("1.0"), s("3"), s("2024.1"), pkcs7, midia));
        QList<QByteArray> depois;
        for (const QString &t : textos)
            depois << leArquivo(t);
        for (int n = 0; n < quantas; ++n)
            depois << leArquivo(lista.getItem(n)->NomeArqAssinatura());
        depois << leArquivo(pkcs7);
        EXPECT_EQ(depois, antes);
        EXPECT_TRUE(copiasBkp(tempDir()).isEmpty());

        for (int n = 0; n < quantas; ++n) {
            TArquivoGerado &a = *lista.getItem(n);
            EXPECT_TRUE(QFile::exists(a.NomeArqCapsula()));
            EXPECT_EQ(a.LocalGeracao(), midia + s("/"));
            QString msg;
            EXPECT_TRUE(TdmGerMidia::validarCapsulaExterno(a.NomeArqCapsula(), msg)) << msg.toStdString();
            // The signature went to the responsible person; the information file is gone.
            const R &r = a.ReciboCapsulaZET();
            EXPECT_EQ(r.valor(R::AssinaturaResponsavel_CPF), s("12345678909"));
            EXPECT_EQ(r.valor(R::AssinaturaResponsavel_HASH), s("HASH0001"));
            EXPECT_EQ(r.valor(R::AssinaturaResponsavel_CGC), s("52127646000138"));
            EXPECT_EQ(r.valor(R::Geracao_PROTOCOLO), a.ProtocoloMidia());
            EXPECT_EQ(r.valor(R::Geracao_DATA), s("15/03/2024"));
            EXPECT_EQ(r.valor(R::ArquivosAssociados_QUANTIDADE), s("0"));
            EXPECT_EQ(r.valor(R::InscricoesSubstitutas_UF), QString());
            EXPECT_FALSE(QFile::exists(a.NomeArqInfInd()));
            EXPECT_EQ(entradas(a.NomeArqCapsula()).size(), 3);
        }
    }
}

TEST_F(ArquivoGerado, FalhaNaTerceiraCapsulaNaoDeixaNenhuma)
{
    for (int n = 1; n <= 3; ++n)
        entrada(n);
    QString pkcs7;
    ASSERT_TRUE(lista.assinarArquivos(s("TAVIR"), pkcs7));
    // Removed after signing, so that the signing succeeds and the missing text is met by
    // gerarMidias.
    QFile::remove(textos[2]);
    try {
        lista.gerarMidias(s("TAVIR"), s("1.0"), s("3"), s("2024.1"), pkcs7, midia);
        ADD_FAILURE();
    } catch (const TavirError &e) {
        EXPECT_EQ(e.message(), s("Documento texto inexistente."));
    }
    // Hidden files are listed too, so a half-built file under a dot name would also fail the test.
    EXPECT_TRUE(QDir(midia).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The entries before the failing one must forget their capsule names as well.
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(lista.getItem(n)->NomeArqCapsula().isEmpty());
}

// A run that fails after building some capsules leaves the capsules an earlier run built under
// the same names as they were.
TEST_F(ArquivoGerado, FalhaNaoApagaACapsulaDeMesmoNomeDeUmaGeracaoAnterior)
{
    for (int n = 1; n <= 3; ++n)
        entrada(n);
    QString pkcs7;
    ASSERT_TRUE(lista.assinarArquivos(s("TAVIR"), pkcs7));
    ASSERT_TRUE(lista.gerarMidias(s("TAVIR"), s("1.0"), s("3"), s("2024.1"), pkcs7, midia));
    std::map<QString, QByteArray> anteriores;
    for (const QString &f : QDir(midia).entryList(QDir::Files | QDir::Hidden))
        anteriores[f] = leArquivo(midia + s("/") + f);
    ASSERT_EQ(anteriores.size(), 3u);

    QFile::remove(textos[2]);
    EXPECT_THROW(lista.gerarMidias(s("TAVIR"), s("1.0"), s("3"), s("2024.1"), pkcs7, midia), TavirError);
    std::map<QString, QByteArray> depois;
    // Folders are listed here too: a working folder left behind would add a key to the map and
    // break the equality.
    for (const QString &f : QDir(midia).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot))
        depois[f] = leArquivo(midia + s("/") + f);
    EXPECT_EQ(depois, anteriores);
}

// The signer's CPF against the file's responsible person and accountant.
TEST_F(ArquivoGerado, CpfDoAssinante)
{
    struct Caso
    {
        const char *nome;
        const char *cpfAssinante;
        const char *cpfResp, *cpfContab;     // in the receipt of the second entry
        const char *bancoContab, *bancoResp; // the period's rows
        bool assina;
        // Not looked at when assina is false, since that case ends before the receipt is read.
        R::Campo campo; // where the signature lands
    };
    const std::vector<Caso> casos = {
        {"pontuado no recibo, sem pontos no certificado", "12345678909", "123.456.789-09", "987.654.321-00",
         "987.654.321-00", "123.456.789-09", true, R::AssinaturaResponsavel_CPF},
        {"sem pontos dos dois lados", "12345678909", "12345678909", "98765432100", "98765432100", "12345678909", true,
         R::AssinaturaResponsavel_CPF},
        {"contabilista assina", "987.654.321-00", "123.456.789-09", "98765432100", "98765432100", "123.456.789-09",
         true, R::AssinaturaContabilista_CPF},
        {"contabilista é o responsável", "98765432100", "987.654.321-00", "987.654.321-00", "98765432100",
         "987.654.321-00", true, R::AssinaturaResponsavel_CPF},
        {"nenhum dos dois", "11111111111", "123.456.789-09", "987.654.321-00", "987.654.321-00", "123.456.789-09",
         false, R::AssinaturaResponsavel_CPF},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        lista.Clear();
        textos.clear();
        mensagens.clear();
        // Set before signing, because the signer process takes its environment when it starts.
        qputenv("TAVIR_ASSINADOR_FALSO_CPF", c.cpfAssinante);
        // The first entry always names the signer: the second one decides.
        entrada(1, s(c.cpfAssinante), s(c.cpfAssinante));
        entrada(2, s(c.cpfResp), s(c.cpfContab));
        cpfContabilista = s(c.bancoContab);
        cpfResponsavel = s(c.bancoResp);
        QString pkcs7;
        EXPECT_EQ(lista.assinarArquivos(s("TAVIR"), pkcs7), c.assina);
        if (!c.assina) {
            ASSERT_EQ(mensagens.size(), 1);
            EXPECT_TRUE(mensagens[0].startsWith(s("Processo de assinatura não concluído: \r\r"
                                                  "A pessoa constante do certificado digital não foi informada")));
            EXPECT_TRUE(mensagens[0].endsWith(s("seja a mesma informada no arquivo como Contabilista ou Responsável")));
            // The instance asked for here has to be the one the list signed with, since its final
            // state is what is checked.
            EXPECT_EQ(TdmAssinador::obtemInstancia(s("TAVIR"))->MensagemFinal(), s("Falha no processo de Assinatura."));
            // The reason for the user's box, never the signer's success text.
            EXPECT_FALSE(TdmAssinador::obtemInstancia(s("TAVIR"))->AssinaturaOk());
            EXPECT_TRUE(TdmAssinador::obtemInstancia(s("TAVIR"))->MensagemRetorno().startsWith(
                s("A pessoa constante do certificado digital não é o Responsável")));
            EXPECT_FALSE(TdmAssinador::obtemInstancia(s("TAVIR"))->MensagemRetorno().contains(s("sucesso")));
            EXPECT_FALSE(QFile::exists(lista.getItem(1)->NomeArqInfInd()));
            continue;
        }
        EXPECT_TRUE(mensagens.isEmpty());
        TArquivoGerado &a = *lista.getItem(1);
        // No capsule is built in this test, so the signature data is loaded into the receipt by
        // hand.
        a.carregaDadosAssinatura();
        const R &r = a.ReciboCapsulaZET();
        // The CPF is stored as the certificate gives it: the accountant case keeps 987.654.321-00
        // with its punctuation, though the receipt had plain digits.
        EXPECT_EQ(r.valor(c.campo), s(c.cpfAssinante));
        // One signature fills one role. When accountant and responsible are the same person it
        // goes to the responsible, and the accountant's field stays empty.
        const R::Campo outro =
            c.campo == R::AssinaturaResponsavel_CPF ? R::AssinaturaContabilista_CPF : R::AssinaturaResponsavel_CPF;
        EXPECT_EQ(r.valor(outro), QString());
    }
}

// A delivery with login and password: no signature-information file, no taxpayer signature.
TEST_F(ArquivoGerado, LoginESenhaSemArquivosDeAssinatura)
{
    qunsetenv("TAVIR_ASSINADOR_FALSO_CPF");
    TArquivoGerado &a = entrada(1, QString(), QString(), s("L"));
    QString pkcs7;
    ASSERT_TRUE(lista.assinarArquivos(s("TAVIR"), pkcs7));
    EXPECT_FALSE(QFile::exists(a.NomeArqInfInd()));
    ASSERT_TRUE(lista.gerarMidias(s("TAVIR"), s("1.0"), s("3"), s("2024.1"), pkcs7, midia));
    const R &r = a.ReciboCapsulaZET();
    // Walks the enumeration by number, so it relies on the signature fields of both people lying
    // together between these two names.
    for (int c = R::AssinaturaContabilista_CONTABILISTA; c <= R::AssinaturaResponsavel_CGC; ++c)
        EXPECT_EQ(r.valor(R::Campo(c)), QString()) << R::nomeCampo(R::Campo(c)).toStdString();
    const QString p = descompacta(a.NomeArqCapsula(), tmp(s("aberta")));
    // The inner archive holds the text alone, with no signature beside it.
    EXPECT_EQ(entradas(p + s("/documento.zip")), QStringList{s("documento.txt")});
    QString msg;
    EXPECT_TRUE(TdmGerMidia::validarCapsulaExterno(a.NomeArqCapsula(), msg)) << msg.toStdString();
}

} // namespace
} // namespace tavir::test
