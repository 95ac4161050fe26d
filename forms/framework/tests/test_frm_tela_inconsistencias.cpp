// The inconsistency report saved as the user chooses: bytes, line ends, the ".txt" suffix,
// a cancelled dialog and a target that cannot be written.

#include "forms/framework/frm_tela_inconsistencias.h"
#include "forms/framework/tests/caixas_teste.h"
#include "util/tests/frozen_path.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavir {
namespace {

// A file that cannot be opened gives "<ausente>" instead of empty bytes, so the empty report,
// whose expected content is zero bytes, cannot pass when nothing was written.
QByteArray conteudo(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

// Puts a lambda in place of the static file chooser, so a click on the save button takes its path
// from escolhido and no dialog waits for a user. A test sets escolhido before it clicks.
class TelaInconsistencias : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pasta.isValid());
        anterior = TFrmTelaInconsistencias::EscolheArquivo();
        TFrmTelaInconsistencias::EscolheArquivo() = [this](QWidget *) { return escolhido; };
    }
    // The lambda captures this fixture; left installed, it would let a later window call into a
    // destroyed object.
    void TearDown() override { TFrmTelaInconsistencias::EscolheArquivo() = anterior; }

    QString caminho(const char *nome) const { return pasta.filePath(QString::fromUtf8(nome)); }

    QTemporaryDir pasta;
    // The path the replaced chooser returns; an empty one stands for a cancelled dialog.
    QString escolhido;
    std::function<QString(QWidget *)> anterior;
};

TEST_F(TelaInconsistencias, JanelaComoOChamadorAUsa)
{
    TFrmTelaInconsistencias w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("ZET 2012 - Relatório de Inconsistências"));
    EXPECT_EQ(w.memoMensagem->toPlainText(), QStringLiteral("Neste memo você deve colocar a mensagem informando o motivo deste relatório"));
    EXPECT_TRUE(w.memoRelatorio->isReadOnly());
    EXPECT_FALSE(w.memoMensagem->isReadOnly());
    EXPECT_EQ(w.SalvarRelatorio->text(), QStringLiteral("&Salvar relatório"));
    EXPECT_EQ(w.btnClose->text(), QStringLiteral("&Fechar"));
    // Shown first, since a window that was never shown is invisible anyway and the last check
    // would prove nothing.
    w.show();
    w.btnClose->click();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(TelaInconsistencias, GravaWindows1252ComCrLfESufixo)
{
    struct Caso
    {
        const char *relatorio;
        const char *nome;
        const char *gravado;
        QByteArray bytes;
    };
    // An empty report gives zero bytes, with no line end. "ê" becomes the one byte 0xEA, and a
    // last line without a line end gains one. A text that already ends in a line end gains no
    // second one. A name without a suffix gets ".txt", while "dois.log" keeps its own.
    const Caso casos[] = {
        {"", "vazio.txt", "vazio.txt", QByteArray()},
        {"Inconsistência na importação\n  Região ç", "relatorio", "relatorio.txt",
         QByteArray("Inconsist\xeancia na importa\xe7\xe3o\r\n  Regi\xe3o \xe7\r\n")},
        {"a\n\nb\n", "dois.log", "dois.log", QByteArray("a\r\n\r\nb\r\n")},
    };
    for (const Caso &c : casos) {
        TFrmTelaInconsistencias w;
        w.memoRelatorio->setPlainText(QString::fromUtf8(c.relatorio));
        escolhido = caminho(c.nome);
        // In place before the click, so that a message raised by the save is collected in textos.
        test::Caixas caixas;
        w.SalvarRelatorio->click();
        EXPECT_TRUE(caixas.textos.isEmpty()) << c.nome;
        EXPECT_EQ(conteudo(caminho(c.gravado)), c.bytes) << c.nome;
    }
    EXPECT_FALSE(QFile::exists(caminho("vazio.txt.txt")));
}

TEST_F(TelaInconsistencias, SubstituiArquivoExistenteECancelarNaoGrava)
{
    TFrmTelaInconsistencias w;
    w.memoRelatorio->setPlainText(QStringLiteral("novo"));
    const QString alvo = caminho("r.txt");
    {
        // The inner block closes the file, and so flushes it, before it is read back. The 32 bytes
        // are longer than the 6 of the new content, so a save that did not truncate would leave a
        // tail behind.
        QFile f(alvo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("um texto anterior bem mais longo");
    }
    escolhido.clear();
    w.SalvarRelatorio->click();
    EXPECT_EQ(conteudo(alvo), QByteArray("um texto anterior bem mais longo")) << "a cancelled dialog writes nothing";
    escolhido = alvo;
    w.SalvarRelatorio->click();
    EXPECT_EQ(conteudo(alvo), QByteArray("novo\r\n"));
}

TEST_F(TelaInconsistencias, FalhaDeGravacaoMostradaEJanelaIntacta)
{
    // A read-only file in a writable folder, a read-only folder and a missing one: the error is shown, no file appears, the window keeps
    // its texts and stays open.
    const QString protegida = caminho("protegida");
    ASSERT_TRUE(QDir().mkpath(protegida));
    const QString existente = protegida + QStringLiteral("/r.txt");
    {
        QFile f(existente);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("antes");
    }
    // Frozen after "antes" is on disk. Both guards are locals, so they are destroyed before the
    // fixture's pasta removes the folder.
    FrozenPath arquivoCongelado(existente);
    const QString pastaSoLeitura = caminho("so_leitura");
    ASSERT_TRUE(QDir().mkpath(pastaSoLeitura));
    FrozenPath pastaCongelada(pastaSoLeitura);
    // Where the paths stay writable the saves would succeed, and the checks below could not test a
    // failure.
    if (!arquivoCongelado.frozen() || !pastaCongelada.frozen())
        GTEST_SKIP() << "no way to make a path read-only here";
    for (const QString &alvo : {existente, pastaSoLeitura + QStringLiteral("/novo.txt"), caminho("falta/r.txt")}) {
        TFrmTelaInconsistencias w;
        w.memoMensagem->setPlainText(QStringLiteral("Mensagem"));
        w.memoRelatorio->setPlainText(QStringLiteral("linha"));
        w.show();
        escolhido = alvo;
        test::Caixas caixas;
        w.SalvarRelatorio->click();
        // Fatal, because the next line reads textos[0].
        ASSERT_EQ(caixas.textos.size(), 1) << alvo.toStdString();
        EXPECT_TRUE(caixas.textos[0].contains(alvo)) << caixas.textos[0].toStdString();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.memoRelatorio->toPlainText(), QStringLiteral("linha"));
        EXPECT_EQ(w.memoMensagem->toPlainText(), QStringLiteral("Mensagem"));
    }
    EXPECT_EQ(conteudo(existente), QByteArray("antes"));
    EXPECT_TRUE(QDir(pastaSoLeitura).isEmpty());
    EXPECT_FALSE(QFile::exists(caminho("falta")));
}

} // namespace
} // namespace tavir
