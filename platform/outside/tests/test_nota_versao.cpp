/*
 * Checks how TFileVersionInformation reads the version note carried in a section of an ELF file.
 * The built library and the program must report their own values, a copy whose note objcopy
 * replaced must report the new ones, and files with no such note must give an empty version. The
 * replacement note is built byte by byte here, so the test states the layout itself.
 */
#include "util/file_version_information.h"

#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using tavir::TFileVersionInformation;

namespace {

QString versaoDe(const QString &arquivo)
{
    // A new object for each file, so no value read from an earlier one can show through.
    TFileVersionInformation info;
    info.GetInfo(arquivo);
    return info.FileVersion();
}

// A note as the build writes it: sizes, type 1, owner "TAVIR", the text, each 4-aligned.
QByteArray nota(const QByteArray &texto)
{
    QByteArray n;
    // Least significant byte first, whatever the host's order: 6 becomes 06 00 00 00.
    const auto u32 = [&n](quint32 v) {
        for (int i = 0; i < 4; ++i)
            n.append(char((v >> (8 * i)) & 0xff));
    };
    // The sizes leave the padding out: 6 is "TAVIR" with its NUL, though 8 bytes are written, and
    // a 5-byte text is recorded as 5 though it fills 8.
    u32(6);
    u32(quint32(texto.size()));
    u32(1);
    // The explicit length keeps the three NULs; the plain string form would stop at the first.
    n.append("TAVIR\0\0\0", 8);
    n.append(texto);
    while (n.size() % 4)
        n.append('\0');
    return n;
}

} // namespace

TEST(NotaDeVersao, ProgramaEBibliotecaInformamSuasVersoes)
{
    TFileVersionInformation info;
    info.GetInfo(QStringLiteral(TAVIR_KESTREL_WS));
    EXPECT_EQ(info.FileVersion(), QStringLiteral("1.0.1.0"));
    EXPECT_EQ(info.FileFunction(), QStringLiteral("DLL"));
    EXPECT_EQ(info.ProductName(), QStringLiteral("TAVIR"));
    EXPECT_EQ(info.OriginalFileName(), QStringLiteral("libKestrelWS.so"));
    EXPECT_FALSE(info.CompanyName().isEmpty());

    // The program, read from outside: not the running one.
    info.GetInfo(QStringLiteral(TAVIR_PROGRAMA_TAVIR));
    // The note's version has four parts, so a project version 1.2.3 is expected as 1.2.3.0.
    QStringList partes = QStringLiteral(TAVIR_VERSAO_PROJETO).split(QLatin1Char('.'));
    while (partes.size() < 4)
        partes << QStringLiteral("0");
    EXPECT_EQ(info.FileVersion(), partes.join(QLatin1Char('.')));
    EXPECT_EQ(info.FileFunction(), QStringLiteral("Application"));
    EXPECT_TRUE(info.LegalCopyRight().startsWith(QStringLiteral("© ")));
}

TEST(NotaDeVersao, CopiaComANotaTrocadaInformaANova)
{
    const QString pasta = tavir::test::tempDir();
    const QString copia = pasta + QStringLiteral("/libKestrelWS.so");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVIR_KESTREL_WS), copia));
    QFile novo(pasta + QStringLiteral("/nota.bin"));
    ASSERT_TRUE(novo.open(QIODevice::WriteOnly));
    novo.write(nota("FileVersion=7.8.9.10\nFileFunction=DLL\nProductName=TAVIR\nCompanyName=Outra\n"));
    // Closing flushes the bytes before objcopy reads the file.
    novo.close();
    QProcess objcopy;
    objcopy.start(QStringLiteral("objcopy"), {QStringLiteral("--update-section"),
                                              QStringLiteral(".note.tavir.versao=") + novo.fileName(), copia});
    ASSERT_TRUE(objcopy.waitForFinished(30000));
    ASSERT_EQ(objcopy.exitCode(), 0) << objcopy.readAllStandardError().toStdString();

    TFileVersionInformation info;
    info.GetInfo(copia);
    EXPECT_EQ(info.FileVersion(), QStringLiteral("7.8.9.10"));
    EXPECT_EQ(info.CompanyName(), QStringLiteral("Outra"));
    // 7 * 10000 + 8 * 100 + 9 = 70809; the fourth part, 10, leaves no mark.
    EXPECT_EQ(info.FileNumericVersion(), 70809);
    EXPECT_EQ(versaoDe(QStringLiteral(TAVIR_KESTREL_WS)), QStringLiteral("1.0.1.0"));
}

TEST(NotaDeVersao, ArquivoSemNotaNaoInformaNenhuma)
{
    const QString pasta = tavir::test::tempDir();
    QFile origem(QStringLiteral(TAVIR_KESTREL_WS));
    ASSERT_TRUE(origem.open(QIODevice::ReadOnly));
    const QByteArray bytes = origem.readAll();
    // Another program's library, a cut ELF file, a file that only starts like one, a text.
    struct Caso
    {
        const char *nome;
        QByteArray conteudo;
    };
    // 64 bytes are a whole 64-bit ELF header, with the tables it points to cut off. The magic is
    // split into two literals because the hex escape would otherwise take the E as one more digit.
    const Caso casos[] = {
        {"cortado.so", bytes.left(4096)},
        {"cabecalho.so", bytes.left(64)},
        {"magia.so", QByteArray("\x7f" "ELF\x02\x01", 6)},
        {"texto.txt", QByteArray("FileVersion=1.2.3.4\n")},
    };
    for (const Caso &c : casos) {
        const QString arquivo = pasta + QLatin1Char('/') + QLatin1String(c.nome);
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.conteudo);
        f.close();
        EXPECT_EQ(versaoDe(arquivo), QString()) << c.nome;
    }
    for (const char *outro : {"/bin/sh", "/usr/lib/x86_64-linux-gnu/libcurl.so.4"}) {
        if (QFile::exists(QLatin1String(outro))) {
            EXPECT_EQ(versaoDe(QLatin1String(outro)), QString()) << outro;
        }
    }
}
