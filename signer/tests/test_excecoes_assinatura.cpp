/*
 * Pins the texts and the data of the exceptions used by the client and server sides of signing.
 * They are constructed directly, without running a certificate check. The table test builds one
 * exception per row and compares the full message; the tests after it cover what the objects
 * carry, when a status code is classed as unknown, and how dates are printed. Where a text
 * contains Titular Bom, the constructor took that name from the certificate it was given.
 */
#include "signer/classes_excecoes_assinatura_digital_cliente.h"
#include "signer/classes_excecoes_assinatura_digital_servidor.h"

#include "platform/certstore/tests/certificados_teste.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavir;
namespace cli = tavir::assinatura_cliente;
namespace srv = tavir::assinatura_servidor;

TEST(ExcecoesAssinatura, MensagensExatasDeCadaClasse)
{
    const CertificateRef c = tavir::test::certificadoDaPki(QStringLiteral("bom"));
    // EHierarquiInvalida prints the identifier together with its length, so these 40 characters
    // must come out with (tam.=40).
    const QString ski40 = QStringLiteral("8AFAF157841113359042FA574954690DA4C4F037");
    struct Caso
    {
        const char *classe;
        // Returning TavirError by value keeps just the base part of the exception, so the text
        // must be complete there once the constructor ends; a message that depended on derived
        // fields would fail here. The lambdas also defer construction to the loop, inside the
        // trace of their row.
        std::function<TavirError()> faz;
        // The comparison is exact, including the \r separators and the spelling. Two classes share
        // the name ECaminhoParaArquivoPKCS7Invalido: for an empty path the client's text ends
        // after the \r, while the server's prints VAZIO in angle brackets. The server's general
        // requirements text adds a full stop, so d becomes d., and its offline and online variants
        // give the same text.
        QString mensagem;
    } casos[] = {
        {"EProblemaNaCargaDoCertificadoException", [] { return cli::EProblemaNaCargaDoCertificadoException(QStringLiteral("x")); },
         QStringLiteral("Problema na carga do certificado:\r\rx")},
        {"EProblemaAoAssinarDadosException", [] { return cli::EProblemaAoAssinarDadosException(QStringLiteral("x")); },
         QStringLiteral("Problema ao assinar documento: \r\rx")},
        {"cliente ECaminhoParaArquivoPKCS7Invalido", [] { return cli::ECaminhoParaArquivoPKCS7Invalido(QString()); },
         QStringLiteral("Caminho para PKCS7 inválido:\r")},
        {"cliente ECaminhoParaArquivoPKCS7Invalido com caminho", [] { return cli::ECaminhoParaArquivoPKCS7Invalido(QStringLiteral("/a/b.p7b")); },
         QStringLiteral("Caminho para PKCS7 inválido:\r/a/b.p7b")},
        {"EArquivoPKCS7TamanhoZero", [] { return cli::EArquivoPKCS7TamanhoZero(QStringLiteral("/a/b.p7b")); },
         QStringLiteral("O arquivo PKCS7 está vazio:\r/a/b.p7b")},
        {"EProblemaNaVerificacaoDoCertificadoException", [&] { return cli::EProblemaNaVerificacaoDoCertificadoException(c); },
         QStringLiteral("Problemas na verificação do certificado:\rTitular Bom")},
        {"ECadeiaDeCertificadoIncompletaException", [&] { return cli::ECadeiaDeCertificadoIncompletaException(c); },
         QStringLiteral("A cadeia de certificação para o certificado:\rTitular Bom\restá imcompleta!")},
        {"ECertificadoRaizNaoEncontradoException", [&] { return cli::ECertificadoRaizNaoEncontradoException(c); },
         QStringLiteral("Um certificado RAIZ válido não foi encontrado na cadeia do certificado:\rTitular Bom")},
        {"ECertificadoFinalDeCadeiaNaoEncontradoException", [&] { return cli::ECertificadoFinalDeCadeiaNaoEncontradoException(c); },
         QStringLiteral("A cadeia do certificado:\rTitular Bom\rnão contém um certificado final válido!")},
        {"ECertificadoDaACNaoEncontradoException", [&] { return cli::ECertificadoDaACNaoEncontradoException(c); },
         QStringLiteral("Certificado da Autoridade Certificadora de:\rTitular Bom\rnão encontrado!")},
        {"ERaizDoCertificadoNaoEstaNaRaizDeConfianca", [&] { return cli::ERaizDoCertificadoNaoEstaNaRaizDeConfianca(c); },
         QStringLiteral("O Certificado raiz do certificado:\rTitular Bom\rnão foi encontrado na raiz de confiança!")},
        {"ECertificadoNaoPertenceUmaHierarquiaValida", [&] { return cli::ECertificadoNaoPertenceUmaHierarquiaValida(c); },
         QStringLiteral("O certificado: \rTitular Bom\rnão pertence a uma hierarquiva aceita pelo sistema!")},
        {"ECertificadoNaoValidoParaAssinatura", [] { return cli::ECertificadoNaoValidoParaAssinatura(QStringLiteral("Fulano")); },
         QStringLiteral("O certificado:\rFulano\rnão é válido para assinatura, pois a assinatura de um certificado da cadeia não confere.")},
        {"servidor ECaminhoParaArquivoPKCS7Invalido", [] { return srv::ECaminhoParaArquivoPKCS7Invalido(QString()); },
         QStringLiteral("Caminho para o PKCS7 inválido:\r<VAZIO>")},
        {"servidor ECaminhoParaArquivoPKCS7Invalido com caminho", [] { return srv::ECaminhoParaArquivoPKCS7Invalido(QStringLiteral("/a")); },
         QStringLiteral("Caminho para o PKCS7 inválido:\r/a")},
        {"EUmCertificadoFinalNaoFoiEncontrado", [] { return srv::EUmCertificadoFinalNaoFoiEncontrado(); },
         QStringLiteral("Um certificado final não foi encontrado!")},
        {"EUmCertificadoRaizNaoFoiEncontrado", [] { return srv::EUmCertificadoRaizNaoFoiEncontrado(); },
         QStringLiteral("Um certificado raiz não foi encontrado.")},
        {"EHierarquiInvalida", [&] { return srv::EHierarquiInvalida(ski40, c); },
         QStringLiteral("Hierarquia inválida. Id da raiz: [8AFAF157841113359042FA574954690DA4C4F037] (tam.=40)")},
        {"ERequisitosGeraisNaoAtendidos", [] { return srv::ERequisitosGeraisNaoAtendidos(QStringLiteral("diag"), 4); },
         QStringLiteral("Requisitos gerais não atendidos:\rdiag.")},
        {"EProblemasNaVerificacaoOffLine", [&] { return srv::EProblemasNaVerificacaoOffLine(QStringLiteral("d"), 64, c); },
         QStringLiteral("Requisitos gerais não atendidos:\rd.")},
        {"EProblemasNaVerificacaoOnLine", [&] { return srv::EProblemasNaVerificacaoOnLine(QStringLiteral("d"), 64, c); },
         QStringLiteral("Requisitos gerais não atendidos:\rd.")},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.classe);
        EXPECT_EQ(caso.faz().message(), caso.mensagem);
    }
}

TEST(ExcecoesAssinatura, CamposCarregados)
{
    const CertificateRef c = tavir::test::certificadoDaPki(QStringLiteral("bom"));
    const cli::ECertificadoRaizNaoEncontradoException raiz(c);
    EXPECT_EQ(raiz.Certificado(), c);
    // The certificate is shared: the exception keeps it alive.
    std::weak_ptr<const Certificate> fraco;
    {
        CertificateRef temporario = tavir::test::certificadoDaPki(QStringLiteral("intA"));
        // The weak reference observes without owning, so after temporario is reset the exception
        // alone can keep the certificate alive.
        fraco = temporario;
        const cli::ECadeiaDeCertificadoIncompletaException e(temporario);
        temporario.reset();
        EXPECT_FALSE(fraco.expired());
        EXPECT_EQ(e.Certificado()->simpleName(), QStringLiteral("AC Intermediaria A"));
    }
    // With the exception destroyed no owner may be left, which also requires that certificadoDaPki
    // keep no reference of its own.
    EXPECT_TRUE(fraco.expired());

    // Built from a name, this exception has no certificate, so a handler that catches the base
    // class must expect null from Certificado().
    EXPECT_EQ(cli::ECertificadoNaoValidoParaAssinatura(QStringLiteral("x")).Certificado(), nullptr);
    // The base accepts a null certificate at construction and can receive the real one later
    // through setCertificado.
    cli::EProblemaNaVerificacaoDoCertificadoException base(nullptr);
    base.setCertificado(c);
    EXPECT_EQ(base.Certificado(), c);

    const srv::EHierarquiInvalida h(QStringLiteral("ABC"), c);
    EXPECT_EQ(h.SkiRoot(), QStringLiteral("ABC"));
    EXPECT_EQ(h.CertificadoRaiz(), c);
    // An empty diagnostic text does not stop the certificate and the code from being kept.
    EXPECT_EQ(srv::EProblemasNaVerificacaoOnLine(QString(), 4, c).Certificado(), c);
    EXPECT_EQ(srv::EProblemasNaVerificacaoOffLine(QString(), 4, c).CapicomErrorCode(), 4);
}

TEST(ExcecoesAssinatura, ErroDesconhecidoQuandoOCodigoNaoEUmStatusConhecido)
{
    struct
    {
        qint32 codigo;
        // The code is matched as a whole, not bit by bit: 16777216 alone is known, but 64 +
        // 16777216 = 16777280 is unknown, and so is 65. Zero counts as known, -1 as unknown.
        bool desconhecido;
    } casos[] = {{4, false}, {0, false}, {16777216, false}, {-1, true}, {64 + 16777216, true}, {65, true}};
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.codigo);
        const srv::ERequisitosGeraisNaoAtendidos e(QStringLiteral("d"), caso.codigo);
        // The raw code stays readable even when it is classed as unknown.
        EXPECT_EQ(e.CapicomErrorCode(), caso.codigo);
        EXPECT_EQ(e.ErroDesconhecido(), caso.desconhecido);
    }
}

TEST(ExcecoesAssinatura, ForaDoPrazoMostraAsTresDatasComMilissegundosRepetidos)
{
    // Milliseconds are printed twice, first padded to three digits and then as a plain number: 0
    // gives 000 and 0, 45 gives 045 and 45, 123 gives 123 and 123. The suffix therefore varies
    // from four to six digits.
    EXPECT_EQ(cli::ECertificadoForaDoPrazoDeValidade::formataDataHora(QDateTime(QDate(2020, 2, 1), QTime(0, 0))),
              QStringLiteral("01/02/2020 00:00:00:0000"));
    EXPECT_EQ(cli::ECertificadoForaDoPrazoDeValidade::formataDataHora(QDateTime(QDate(2026, 3, 9), QTime(7, 5, 4, 45))),
              QStringLiteral("09/03/2026 07:05:04:04545"));
    EXPECT_EQ(cli::ECertificadoForaDoPrazoDeValidade::formataDataHora(QDateTime(QDate(2026, 3, 9), QTime(7, 5, 4, 123))),
              QStringLiteral("09/03/2026 07:05:04:123123"));

    const CertificateRef c = tavir::test::certificadoDaPki(QStringLiteral("bom"));
    // After the certificate come the system time, the start and the end of validity. The text
    // shows these arguments, not limits read from the certificate, and as the three dates differ,
    // a swapped pair would change the message.
    const cli::ECertificadoForaDoPrazoDeValidade e(c, QDateTime(QDate(2026, 3, 9), QTime(7, 5, 4, 45)),
                                                   QDateTime(QDate(2020, 2, 1), QTime(0, 0)),
                                                   QDateTime(QDate(2021, 1, 1), QTime(12, 30, 0)));
    EXPECT_EQ(e.message(), QStringLiteral("De acordo com a data do seu sistema o certificado:\rTitular Bom\r"
                                          "está fora do prazo de validade.\r\rData do sistema: 09/03/2026 07:05:04:04545\r"
                                          "Prazo de validade: 01/02/2020 00:00:00:0000 até 01/01/2021 12:30:00:0000\r\r"
                                          "Verifique se a data do seu sistema está correta."));
    EXPECT_EQ(e.Certificado(), c);
    // The whole family is caught through its base.
    EXPECT_NE(dynamic_cast<const cli::EProblemaNaVerificacaoDoCertificadoException *>(&e), nullptr);
}
