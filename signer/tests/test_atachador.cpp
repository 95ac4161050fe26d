/*
 * Checks TAtachador, which puts a signature in front of a document behind a length field of six
 * decimal digits, and takes the two apart again. The tests go from the field alone to the round
 * trip in memory, then to headers that must be refused, and then to the forms that write files,
 * where a failure must leave no output or scratch file behind. The in-memory calls rewrite their
 * arguments, so expected values are kept in separate variables. Loading a file and the free text
 * routines come last.
 */
#include "signer/atachador.h"

#include "signer/tests/arquivos_teste.h"

#include "platform/paths/app_paths.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tavir;
using tavir::test::grava;
using tavir::test::le;

TEST(Atachador, CampoDeComprimento)
{
    const TAtachador a;
    struct Caso
    {
        qint32 comprimento;
        const char *campo;
    };
    // 999999 is the largest length six digits can hold; 1000000 needs a seventh and raises below
    // instead of being cut. Zero is encoded without complaint here, since the refusal of an empty
    // signature belongs to the attachment.
    for (const Caso &c : {Caso{1, "000001"}, Caso{0, "000000"}, Caso{1234, "001234"}, Caso{99999, "099999"},
                          Caso{999999, "999999"}}) {
        SCOPED_TRACE(c.comprimento);
        EXPECT_EQ(a.CodificaLenAssinaturaEmSeisBytes(c.comprimento), QByteArray(c.campo));
    }
    try {
        a.CodificaLenAssinaturaEmSeisBytes(1000000);
        FAIL() << "sete dígitos aceitos";
    } catch (const EAssinaturaDeComprimentoExcessivoException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("A assinatura , com 1000000 bytes, excedeu o limite de bytes"));
    }
    // The same limit through the attachment itself.
    QByteArray grande(1000000, 'A'), doc("documento");
    EXPECT_THROW(a.AtacharAssinaturaAoDocumento(grande, doc, QString()), EAssinaturaDeComprimentoExcessivoException);
}

TEST(Atachador, AtacharEDesatacharSaoInversos)
{
    const TAtachador a;
    const QByteArray assinatura = "MIIB\r\nAbCd==\r\n";
    // The explicit size keeps the bytes after the embedded zero, which a constructor without a
    // size would drop. The 20 counts the 19 bytes written and the literal's closing zero, so the
    // document also ends in a zero byte.
    const QByteArray documento = QByteArray("|0000|LECD|\r\n\x00\xff fim", 20);
    QByteArray s = assinatura, d = documento;
    a.AtacharAssinaturaAoDocumento(s, d, QString());
    // The signature has 4 + 2 + 6 + 2 = 14 bytes, line breaks included. Both arguments were
    // changed: the signature gained its field, and the document gained field and signature.
    EXPECT_EQ(s, QByteArray("000014") + assinatura);
    EXPECT_EQ(d, QByteArray("000014") + assinatura + documento);
    EXPECT_EQ(a.DesatacharAssinaturaDoDocumento(d), assinatura);
    EXPECT_EQ(d, documento);

    // A one-byte signature and a one-byte document.
    QByteArray s1 = "X", d1 = "Y";
    // A name made only of blanks counts as no name: the result stays in memory.
    a.AtacharAssinaturaAoDocumento(s1, d1, QStringLiteral("   "));
    EXPECT_EQ(d1, QByteArray("000001XY"));
    EXPECT_EQ(a.DesatacharAssinaturaDoDocumento(d1), QByteArray("X"));
    EXPECT_EQ(d1, QByteArray("Y"));

    QByteArray vazia, doc = "abc";
    EXPECT_THROW(a.AtacharAssinaturaAoDocumento(vazia, doc, QString()), EAssinaturaDeComprimentoZeroException);
    // The refusal comes before the document is touched.
    EXPECT_EQ(doc, QByteArray("abc"));
}

TEST(Atachador, DesatacharRecusaCabecalhosInvalidos)
{
    const TAtachador a;
    struct Caso
    {
        const char *nome;
        QByteArray documento;
        const char *classe;
    };
    // The field must be six digits, so "-00003" is refused although it reads as a number. With
    // "000003" nothing follows the field, which counts as an empty signature. "000010abc"
    // announces 10 bytes and has 3, so no document can remain, and it is refused like "000003abc",
    // where the signature takes everything.
    const Caso casos[] = {
        {"letra no campo", "00012Aassinatura", "cabecalho"},
        {"campo curto", "00012", "cabecalho"},
        {"vazio", "", "cabecalho"},
        {"sinal no campo", "-00003abcdoc", "cabecalho"},
        {"campo zero", "000000documento", "assinatura zero"},
        {"so campo", "000003", "assinatura zero"},
        {"campo e assinatura apenas", "000003abc", "dados zero"},
        {"assinatura mais curta que o campo", "000010abc", "dados zero"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        QByteArray d = c.documento;
        // Stays empty when nothing is thrown, which matches no case, so an accepted header fails
        // the comparison at the end.
        QString classe;
        try {
            a.DesatacharAssinaturaDoDocumento(d);
        } catch (const ECabecalhoDeAssinaturaInvalidoException &e) {
            classe = QStringLiteral("cabecalho");
            EXPECT_EQ(e.message(), QStringLiteral("Cabeçalho da assinatura inválido!"));
        } catch (const EAssinaturaDeComprimentoZeroException &e) {
            classe = QStringLiteral("assinatura zero");
            EXPECT_EQ(e.message(), QStringLiteral("Assinatura de comprimento zero!"));
        } catch (const EDadosComComprimentoZeroException &e) {
            classe = QStringLiteral("dados zero");
            EXPECT_EQ(e.message(), QStringLiteral("Dados com comprimento zero!"));
        }
        EXPECT_EQ(classe, QLatin1String(c.classe));
    }
}

TEST(Atachador, ArquivoComNomeEmBrancoGanhaExtensaoAss)
{
    const QString pasta = test::pastaDoTeste("atachador");
    const QString doc = pasta + QStringLiteral("/livro.txt");
    const QByteArray conteudo = "|0000|dados|\r\n|9999|1|\r\n";
    grava(doc, conteudo);
    // A stale output of an earlier run is replaced.
    grava(doc + QStringLiteral(".ASS"), "antigo");
    const TAtachador a;
    // Both names are filled in by the call: the empty one with the scratch file's path, the blank
    // one with the document's name plus ".ASS".
    QString temporario, saida = QStringLiteral("   ");
    a.AtacharAssinaturaAoDocumento(doc, "SIG\r\nNATURA", temporario, saida);
    EXPECT_EQ(saida, doc + QStringLiteral(".ASS"));
    // "SIG", a line break of two bytes and "NATURA" make 3 + 2 + 6 = 11 bytes.
    EXPECT_EQ(le(saida), QByteArray("000011SIG\r\nNATURA") + conteudo);
    EXPECT_EQ(le(doc), conteudo);
    // The signature's scratch copy lives in the private scratch folder and is gone afterwards.
    EXPECT_EQ(temporario, AppPaths::privateScratchDir() + QStringLiteral("/Sign.tmp"));
    EXPECT_FALSE(QFileInfo::exists(temporario));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/Sign.tmp")));
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({QStringLiteral("livro.txt"), QStringLiteral("livro.txt.ASS")}));

    // The signed document reads back into its two parts.
    QByteArray lido = le(saida);
    EXPECT_EQ(a.DesatacharAssinaturaDoDocumento(lido), QByteArray("SIG\r\nNATURA"));
    EXPECT_EQ(lido, conteudo);
}

TEST(Atachador, FalhaDoArquivoNaoDeixaNada)
{
    const QString pasta = test::pastaDoTeste("atachador");
    const QString doc = pasta + QStringLiteral("/doc.txt");
    grava(doc, "conteudo");
    const TAtachador a;
    struct Caso
    {
        const char *nome;
        QString documento;
        QByteArray assinatura;
    };
    const Caso casos[] = {
        {"documento ausente", pasta + QStringLiteral("/nao_existe.txt"), "SIG"},
        {"assinatura vazia", doc, {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case starts with an old output in place, and the listing then expects doc.txt
        // alone: a failed call also removes an output that was there before, so it cannot be taken
        // for a new result.
        grava(pasta + QStringLiteral("/saida.ass"), "antigo");
        QString temporario = pasta + QStringLiteral("/sig.tmp"), saida = pasta + QStringLiteral("/saida.ass");
        EXPECT_THROW(a.AtacharAssinaturaAoDocumento(c.documento, c.assinatura, temporario, saida), TavirError);
        EXPECT_EQ(QDir(pasta).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("doc.txt")));
    }

    // An output that cannot be created (its folder is missing): the signature's scratch copy,
    // already written, goes too.
    QString temporario, saida = pasta + QStringLiteral("/sem_pasta/saida.ass");
    EXPECT_THROW(a.AtacharAssinaturaAoDocumento(doc, "SIG", temporario, saida), EInOutError);
    // The name was chosen before the failure and handed back, which lets the next check look for
    // the very file that was used.
    EXPECT_FALSE(temporario.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(temporario));
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("doc.txt")));
}

TEST(Atachador, NomeDeArquivoEmMemoria)
{
    const QString pasta = test::pastaDoTeste("atachador");
    const QString nome = pasta + QStringLiteral("/assinado.bin");
    // The old content is longer than the 6 + 2 + 9 = 17 new bytes, so a file that was not
    // truncated would show a leftover tail.
    grava(nome, "antigo e mais comprido");
    const TAtachador a;
    QByteArray s = "AB", d = "documento";
    a.AtacharAssinaturaAoDocumento(s, d, nome);
    EXPECT_EQ(le(nome), QByteArray("000002ABdocumento"));
    // With a file name the joined bytes go to the file only, and both arguments keep their values,
    // unlike in the form without a name.
    EXPECT_EQ(s, QByteArray("AB"));
    EXPECT_EQ(d, QByteArray("documento"));
}

TEST(Atachador, CarregaArquivo)
{
    const QString pasta = test::pastaDoTeste("atachador");
    grava(pasta + QStringLiteral("/a.bin"), QByteArray("\x00\x01\xfe", 3));
    TAtachador a;
    QStringList avisos;
    // A failed load raises nothing: it returns false and passes a text naming the file to this
    // callback.
    a.setAviso([&](const QString &t) { avisos << t; });
    QByteArray dados = "lixo";
    EXPECT_TRUE(a.CarregaArquivo(pasta + QStringLiteral("/a.bin"), dados));
    EXPECT_EQ(dados, QByteArray("\x00\x01\xfe", 3));
    EXPECT_TRUE(avisos.isEmpty());
    EXPECT_FALSE(a.CarregaArquivo(pasta + QStringLiteral("/b.bin"), dados));
    // The buffer still held the three bytes of the first load; clearing it keeps old content from
    // passing for the missing file's.
    EXPECT_TRUE(dados.isEmpty());
    ASSERT_EQ(avisos.size(), 1);
    EXPECT_TRUE(avisos.first().contains(QStringLiteral("b.bin"))) << avisos.first().toStdString();
}

TEST(Atachador, RotinasLivres)
{
    EXPECT_EQ(SubstituirQuebrasDeLinha("ab\r\ncd\r\n"), QByteArray("ab<br />cd<br />"));
    // The carriage return makes the break and the line feed is dropped, so "\r\n" gives one break,
    // a lone "\n" none and a lone "\r" one.
    EXPECT_EQ(SubstituirQuebrasDeLinha("a\nb\rc"), QByteArray("ab<br />c"));
    // Only spaces are trimmed: the last one goes, then the tab stops the trimming and the space
    // before it stays.
    EXPECT_EQ(RemoverEspacosExtremos(QStringLiteral("  a b \t ")), QStringLiteral("a b \t"));
    EXPECT_EQ(RemoverEspacosExtremos(QStringLiteral("   ")), QString());
    // The arguments are the number, its decimals and the least total width. The decimal point
    // counts towards the width, as in "0003.50" for 7, and a longer number such as 123 is not cut.
    EXPECT_EQ(FormatarNumeroComZeros(1, 0, 2), QStringLiteral("01"));
    EXPECT_EQ(FormatarNumeroComZeros(12, 0, 2), QStringLiteral("12"));
    EXPECT_EQ(FormatarNumeroComZeros(123, 0, 2), QStringLiteral("123"));
    EXPECT_EQ(FormatarNumeroComZeros(3.5, 2, 7), QStringLiteral("0003.50"));
}
