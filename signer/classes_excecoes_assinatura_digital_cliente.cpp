/*
 * Builds the texts the user reads when loading, checking or using a certificate fails. The load,
 * signing and file errors only put a fixed sentence before a cause or a path. The check errors all
 * end in the protected constructor of EProblemaNaVerificacaoDoCertificadoException, which stores
 * the finished message together with the certificate concerned. No check is made here: the code
 * that throws has already decided what is wrong.
 */
#include "signer/classes_excecoes_assinatura_digital_cliente.h"

namespace tavir::assinatura_cliente {

namespace {
// Messages break their lines with a bare carriage return, so code that shows or compares them must
// expect "\r" and not "\n".
const QChar CR(u'\r');
}

// Accepts a null reference, which lets the exceptions below be built without a certificate; the
// name's line in the message is then blank.
QString nomeCertificado(const CertificateRef &c)
{
    return c ? c->simpleName() : QString();
}

// Takes the cause as text alone: the type and any further details of the original error are not
// kept, so whoever wraps an error must pass its message.
EProblemaNaCargaDoCertificadoException::EProblemaNaCargaDoCertificadoException(const QString &MsgErroOriginal)
    : TavirError(QStringLiteral("Problema na carga do certificado:\r\r") + MsgErroOriginal)
{
}

EProblemaAoAssinarDadosException::EProblemaAoAssinarDadosException(const QString &MsgErroOriginal)
    : TavirError(QStringLiteral("Problema ao assinar documento: \r\r") + MsgErroOriginal)
{
}

ECaminhoParaArquivoPKCS7Invalido::ECaminhoParaArquivoPKCS7Invalido(const QString &CaminhoParaCriarPKCS7)
    : TavirError(QStringLiteral("Caminho para PKCS7 inválido:\r") + CaminhoParaCriarPKCS7)
{
}

EArquivoPKCS7TamanhoZero::EArquivoPKCS7TamanhoZero(const QString &CaminhoParaCriarPKCS7)
    : TavirError(QStringLiteral("O arquivo PKCS7 está vazio:\r") + CaminhoParaCriarPKCS7)
{
}

// Delegates to the protected constructor with a general message. `Certificado` is copied and not
// moved, because the same argument list also reads its name and C++ leaves the order of evaluation
// open.
EProblemaNaVerificacaoDoCertificadoException::EProblemaNaVerificacaoDoCertificadoException(CertificateRef Certificado)
    : EProblemaNaVerificacaoDoCertificadoException(
          QStringLiteral("Problemas na verificação do certificado:\r") + nomeCertificado(Certificado), Certificado)
{
}

// The derived classes come through here with their own text. The parameter is this constructor's
// own copy, so it can be moved into the member.
EProblemaNaVerificacaoDoCertificadoException::EProblemaNaVerificacaoDoCertificadoException(const QString &mensagem,
                                                                                           CertificateRef Certificado)
    : TavirError(mensagem), m_certificado(std::move(Certificado))
{
}

// `texto` is pasted into the constructor's initializer list, which is why the expressions below
// can use the parameter `Certificado`. A new exception of this kind needs an entry here and one in
// the header's macro list, with the same name.
#define TAVIR_EXCECAO_VERIFICACAO(Nome, texto)                                                         \
    Nome::Nome(CertificateRef Certificado)                                                             \
        : EProblemaNaVerificacaoDoCertificadoException(texto, Certificado)                             \
    {                                                                                                  \
    }

// For a certificate named X, the first entry gives three lines: "A cadeia de certificação para o
// certificado:", "X" and "está imcompleta!". A null certificate leaves the middle line empty.
TAVIR_EXCECAO_VERIFICACAO(ECadeiaDeCertificadoIncompletaException,
                          QStringLiteral("A cadeia de certificação para o certificado:\r") + nomeCertificado(Certificado)
                              + CR + QStringLiteral("está imcompleta!"))
TAVIR_EXCECAO_VERIFICACAO(ECertificadoRaizNaoEncontradoException,
                          QStringLiteral("Um certificado RAIZ válido não foi encontrado na cadeia do certificado:\r")
                              + nomeCertificado(Certificado))
TAVIR_EXCECAO_VERIFICACAO(ECertificadoFinalDeCadeiaNaoEncontradoException,
                          QStringLiteral("A cadeia do certificado:\r") + nomeCertificado(Certificado) + CR
                              + QStringLiteral("não contém um certificado final válido!"))
TAVIR_EXCECAO_VERIFICACAO(ECertificadoDaACNaoEncontradoException,
                          QStringLiteral("Certificado da Autoridade Certificadora de:\r") + nomeCertificado(Certificado)
                              + CR + QStringLiteral("não encontrado!"))
TAVIR_EXCECAO_VERIFICACAO(ERaizDoCertificadoNaoEstaNaRaizDeConfianca,
                          QStringLiteral("O Certificado raiz do certificado:\r") + nomeCertificado(Certificado) + CR
                              + QStringLiteral("não foi encontrado na raiz de confiança!"))
TAVIR_EXCECAO_VERIFICACAO(ECertificadoNaoPertenceUmaHierarquiaValida,
                          QStringLiteral("O certificado: \r") + nomeCertificado(Certificado) + CR
                              + QStringLiteral("não pertence a uma hierarquiva aceita pelo sistema!"))

#undef TAVIR_EXCECAO_VERIFICACAO

QString ECertificadoForaDoPrazoDeValidade::formataDataHora(const QDateTime &valor)
{
    // Converted first, so that the text and the milliseconds taken below come from the same local
    // moment.
    const QDateTime local = valor.toLocalTime();
    const int ms = local.time().msec();
    // With 7 milliseconds the pattern ends in ":007" and the appended number makes it ":0077";
    // with 250 the end is ":250250".
    return local.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss:zzz")) + QString::number(ms);
}

// Shows the system clock beside both limits of the validity period, because a wrong clock gives
// the same failure as an expired certificate. The dates are only printed; they are not compared or
// stored.
ECertificadoForaDoPrazoDeValidade::ECertificadoForaDoPrazoDeValidade(CertificateRef Certificado, const QDateTime &DataSistema,
                                                                     const QDateTime &DataIniValCertificado,
                                                                     const QDateTime &DataFinValCertificado)
    : EProblemaNaVerificacaoDoCertificadoException(
          QStringLiteral("De acordo com a data do seu sistema o certificado:\r") + nomeCertificado(Certificado) + CR
              + QStringLiteral("está fora do prazo de validade.") + CR + CR + QStringLiteral("Data do sistema: ")
              + formataDataHora(DataSistema) + CR + QStringLiteral("Prazo de validade: ")
              + formataDataHora(DataIniValCertificado) + QStringLiteral(" até ") + formataDataHora(DataFinValCertificado)
              + CR + CR + QStringLiteral("Verifique se a data do seu sistema está correta."),
          Certificado)
{
}

// Passes a null certificate to the base, so `Certificado()` is null here unless a handler calls
// `setCertificado`. Code catching the base type must test it before use.
ECertificadoNaoValidoParaAssinatura::ECertificadoNaoValidoParaAssinatura(const QString &NomeCertificado)
    : EProblemaNaVerificacaoDoCertificadoException(
          QStringLiteral("O certificado:\r") + NomeCertificado + CR
              + QStringLiteral("não é válido para assinatura, pois a assinatura de um certificado da cadeia não confere."),
          nullptr)
{
}

} // namespace tavir::assinatura_cliente
