/*
 * Checks how a signing request is read and validated. The reading tests write an enciphered
 * request with gravaPedido, hand its path and check text to TArquivosAssinar::Create, and look at
 * the resulting fields or the error message. The validation test skips the file: it builds
 * requests in memory and compares the text returned by validaArquivos, which is empty when the
 * request passes. The fixture supplies the folder, the request's path and one file that exists.
 */
#include "signer/cliente_assinatura.h"

#include "signer/tests/arquivos_teste.h"
#include "signer/tests/pedido_teste.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace tavir;
using tavir::test::gravaPedido;

namespace {

class ArquivosAssinar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is not emptied here. gravaPedido removes the old request before writing, and
        // grava truncates, so a repeated run starts from the same two files.
        pasta = test::tempDir() + QStringLiteral("/pedido_") + QLatin1String(info->name());
        QDir().mkpath(pasta);
        pedido = pasta + QStringLiteral("/ParametroAssinador.INI");
        existente = pasta + QStringLiteral("/existe.txt");
        test::grava(existente, "|0000|\r\n");
    }

    // Turns the outcome of Create into text, so that refusals and acceptance are compared in the
    // same way. Only TavirError is caught; an exception of another type fails the test.
    QString mensagemDe(const QString &check) const
    {
        try {
            TArquivosAssinar::Create(pedido, check);
        } catch (const TavirError &e) {
            return e.message();
        }
        return QStringLiteral("(aceito)");
    }

    QString pasta, pedido, existente;
};

} // namespace

TEST_F(ArquivosAssinar, ValoresAusentesESistemaEmMaiusculas)
{
    // The entry sections are numbered from 1 with two digits, ARQ01 and ARQ02, and getArqAss
    // counts from 1 as well.
    QString check = gravaPedido(pedido, {{"ASSINADOR", "SISTEMA", QStringLiteral("tavir")},
                                         {"ASSINADOR", "PKCS7", QStringLiteral("/c.p7b")},
                                         {"ASSINADOR", "QTD_ARQUIVOS_ASSINAR", QStringLiteral("2")},
                                         {"ARQ01", "ARQUIVO_ASSINAR", QStringLiteral("/a1")},
                                         {"ARQ01", "ARQUIVO_ASSINATURA", QStringLiteral("/s1")},
                                         {"ARQ02", "ARQUIVO_ASSINAR", QStringLiteral("/a2")},
                                         {"ARQ02", "ARQUIVO_ASSINADO", QStringLiteral("/d2")},
                                         {"ARQ02", "ARQUIVO_INFORMACOES_ASSINATURA", QStringLiteral("/i2")},
                                         {"ARQ02", "ARQUIVO_CAPSULA", QStringLiteral("cap")}});
    TArquivosAssinar r = TArquivosAssinar::Create(pedido, check);
    EXPECT_EQ(r.TipoChamada, TTipoChamada::tcAssinar);  // TIPOCHAMADA absent
    EXPECT_EQ(r.Sistema, QStringLiteral("TAVIR"));
    EXPECT_EQ(r.PKCS7, QStringLiteral("/c.p7b"));
    ASSERT_EQ(r.QtdArq, 2);
    EXPECT_EQ(r.getArqAss(1).Nome, QStringLiteral("/a1"));
    EXPECT_EQ(r.getArqAss(1).Assinatura, QStringLiteral("/s1"));
    const TArquivoAssinar a2 = r.getArqAss(2);
    // Joining the fields checks four at once: "/a2", "/d2", "/i2" and "cap" give "/a2/d2/i2cap",
    // so a swapped or missing field changes the text.
    EXPECT_EQ(a2.Nome + a2.Assinado + a2.InformacoesAssinatura + a2.Capsula, QStringLiteral("/a2/d2/i2cap"));
    // An index past the last entry, here 3 of 2, gives an empty entry instead of an error.
    EXPECT_TRUE(r.getArqAss(3).Nome.isEmpty());

    // SISTEMA absent is the older system; any call type but the two named asks for the certificate,
    // and then the entries are not read.
    check = gravaPedido(pedido, {{"ASSINADOR", "TIPOCHAMADA", QStringLiteral("OBTERCERT64")},
                                 {"ASSINADOR", "PFXAPP", QStringLiteral("x")},
                                 {"ASSINADOR", "QTD_ARQUIVOS_ASSINAR", QStringLiteral("1")},
                                 {"ARQ01", "ARQUIVO_ASSINAR", QStringLiteral("/a1")}});
    r = TArquivosAssinar::Create(pedido, check);
    EXPECT_EQ(r.TipoChamada, TTipoChamada::tcExtrairCertificadoBase64);
    EXPECT_EQ(r.Sistema, QStringLiteral("ZET2"));
    EXPECT_EQ(r.PFXAPP, QStringLiteral("x"));
    EXPECT_TRUE(r.Arquivos.isEmpty());

    // The call type matches in mixed case. For this type the pair of files comes from the
    // ASSINADOR section itself and becomes entry 1, without a count or an ARQ01 section; the PKCS7
    // given in the request is left out of the result.
    check = gravaPedido(pedido, {{"ASSINADOR", "TIPOCHAMADA", QStringLiteral("validarAssinaturaHash")},
                                 {"ASSINADOR", "SISTEMA", QStringLiteral("Tavir")},
                                 {"ASSINADOR", "PKCS7", QStringLiteral("/c.p7b")},
                                 {"ASSINADOR", "ARQUIVO_VALIDAR", QStringLiteral("/v")},
                                 {"ASSINADOR", "ARQUIVO_ASSINATURA", QStringLiteral("/s")}});
    r = TArquivosAssinar::Create(pedido, check);
    EXPECT_EQ(r.TipoChamada, TTipoChamada::tcValidarAssinaturaHash);
    EXPECT_TRUE(r.PKCS7.isEmpty());
    EXPECT_EQ(r.getArqAss(1).Nome, QStringLiteral("/v"));
    EXPECT_EQ(r.getArqAss(1).Assinatura, QStringLiteral("/s"));
}

TEST_F(ArquivosAssinar, PedidoCorrompidoIlegivelOuGrandeDemais)
{
    const QString check = gravaPedido(pedido, {{"ASSINADOR", "PKCS7", QStringLiteral("/c.p7b")}});
    // Keeps the first 31 characters and changes the one after them: a final 0 becomes 1 and any
    // other ending becomes 0, so the text cannot equal the true one by chance.
    EXPECT_EQ(mensagemDe(check.left(31) + QLatin1Char(check.endsWith(QLatin1Char('0')) ? '1' : '0')),
              QStringLiteral("Arquivo de configuração corrompido"));
    // An empty check text is a mismatch too; it does not switch the check off.
    EXPECT_EQ(mensagemDe(QString()), QStringLiteral("Arquivo de configuração corrompido"));

    // The closing full stop tells two refusals apart: the message lacks it when the check text
    // does not match, and has it when the check matches but the count is not a number.
    EXPECT_EQ(mensagemDe(gravaPedido(pedido, {{"ASSINADOR", "QTD_ARQUIVOS_ASSINAR", QStringLiteral("dois")}})),
              QStringLiteral("Arquivo de configuração corrompido."));
    // A request that cannot be read at all.
    QFile::remove(pedido);
    // A folder in the request's place cannot be opened as a file, so reading fails whatever the
    // user's permissions are.
    QDir().mkpath(pedido);
    EXPECT_EQ(mensagemDe(QStringLiteral("D41D8CD98F00B204E9800998ECF8427E")), QStringLiteral("Arquivo de configuração corrompido."));
    // The folder has to go before the next gravaPedido, because QFile::remove does not delete
    // folders and the request could not be written under that name.
    QDir(pedido).removeRecursively();

    // The limit is inclusive: 31 is refused and 30 accepted. The accepted request has no ARQ
    // sections at all, so Create does not refuse entries without names; that is left to
    // validaArquivos.
    EXPECT_EQ(mensagemDe(gravaPedido(pedido, {{"ASSINADOR", "QTD_ARQUIVOS_ASSINAR", QStringLiteral("31")}})),
              QStringLiteral("Quantidade de arquivos para assinar acima do limite de 30."));
    EXPECT_EQ(mensagemDe(gravaPedido(pedido, {{"ASSINADOR", "QTD_ARQUIVOS_ASSINAR", QStringLiteral("30")}})),
              QStringLiteral("(aceito)"));
}

TEST_F(ArquivosAssinar, PrimeiroProblemaDoPedido)
{
    const QString falta = pasta + QStringLiteral("/falta.txt");
    const auto pedidoCom = [](TTipoChamada tipo, const QString &pkcs7, QList<TArquivoAssinar> arquivos) {
        TArquivosAssinar p;
        p.TipoChamada = tipo;
        p.PKCS7 = pkcs7;
        // Taking the count from the list keeps the two in step, as in a request that was read from
        // a file.
        p.QtdArq = int(arquivos.size());
        p.Arquivos = std::move(arquivos);
        return p;
    };
    using T = TTipoChamada;
    // Nothing here creates this file, yet requests naming it pass: the certificate's name is
    // checked for being blank, not for existing.
    const QString c = QStringLiteral("/c.p7b");
    const struct
    {
        TArquivosAssinar pedido;
        // In the entries below, the first value is the file to sign or validate and the fourth the
        // signature file. An absent signature file is a problem only for tcValidarAssinaturaHash;
        // tcAssinar accepts "/s" without looking for it.
        const char *problema;
    } casos[] = {
        {pedidoCom(T::tcValidarAssinaturaHash, {}, {{{}, {}, {}, existente, {}}}), "Nome arquivo para validar em branco"},
        {pedidoCom(T::tcValidarAssinaturaHash, {}, {{falta, {}, {}, existente, {}}}), "Arquivo para validar inexistente"},
        {pedidoCom(T::tcValidarAssinaturaHash, {}, {{existente, {}, {}, {}, {}}}), "Nome arquivo da assinatura em branco"},
        {pedidoCom(T::tcValidarAssinaturaHash, {}, {{existente, {}, {}, falta, {}}}), "Arquivo da assinatura inexistente"},
        {pedidoCom(T::tcValidarAssinaturaHash, {}, {{existente, {}, {}, existente, {}}}), ""},
        {pedidoCom(T::tcExtrairCertificadoBase64, {}, {}), "Nome arquivo certificado em branco"},
        {pedidoCom(T::tcAssinar, {}, {{existente, {}, {}, QStringLiteral("/s"), {}}}), "Nome arquivo certificado em branco"},
        {pedidoCom(T::tcExtrairCertificadoBase64, c, {}), ""},
        // The second entry is the first with a problem.
        {pedidoCom(T::tcAssinar, c, {{existente, {}, {}, QStringLiteral("/s"), {}}, {{}, {}, {}, QStringLiteral("/s"), {}}}),
         "Nome arquivo gerado em branco"},
        {pedidoCom(T::tcAssinar, c, {{falta, {}, {}, {}, {}}}), "Arquivo gerado inexistente"},
        {pedidoCom(T::tcAssinar, c, {{existente, {}, {}, {}, {}}}), "Nome arquivo da assinatura em branco"},
        {pedidoCom(T::tcAssinar, c, {{existente, {}, {}, QStringLiteral("/s"), {}}}), ""},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.problema);
        EXPECT_EQ(caso.pedido.validaArquivos(), QString::fromUtf8(caso.problema));
    }
}
