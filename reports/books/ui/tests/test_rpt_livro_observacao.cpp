// The window of the book of observations offscreen over a real period: prepared at its first
// show with its own caption, the observation whose text does not fit told before the first page,
// then previewed once and closed.

#include "reports/books/ui/rpt_livro_observacao.h"

#include "database/datamodules/dm.h"
#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "platform/ui/dialogos.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/testsupport/test_support.h"

#include <QAction>
#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

TEST(JanelaLivroObservacao, PreparaAvisaOTextoCortadoEVisualiza)
{
    fixture::TFixtureRelatorios fx(tempDir() + QStringLiteral("/janela_observacoes"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
    // The period's record file holds observation 000042, a text of 250 characters referring to four
    // fiscal documents, and the note that points to it.
    const int movimento = fx.importa(fixture::arquivoObservacaoJanelaMarco2015(testDataDir()));
    fx.abre(movimento);
    QStringList avisos;
    const TRespondedorMensagens antes = setRespondedorMensagens([&avisos](const TPedidoMensagem &p) {
        avisos << p.texto;
        return TRespostaMensagem::Ok;
    });
    int previas = 0, paginas = 0;
    QImage imagem;
    TfrmGenFormPDFPrev::Executa() = [&](TfrmGenFormPDFPrev &p) {
        ++previas;
        paginas = p.Plano().quantidadePaginas();
        p.resize(1000, 700);
        p.show();
        for (int i = 0; i < 50; ++i)
            QApplication::processEvents();
        imagem = p.grab().toImage();
        p.close();
    };
    TrptLivroObservacao j(&fx.dm(), nullptr);
    EXPECT_EQ(j.windowTitle(), QStringLiteral("Registro de Observações (RO)"));
    j.show();
    for (int i = 0; i < 200 && !j.Preparado(); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(j.Preparado());
    // One observation for each document it refers to; each text is too long for its cell.
    const auto &linhas = j.Observacao().linhas().Linhas;
    ASSERT_EQ(std::count_if(linhas.begin(), linhas.end(), [](const TLinhaObservacao &l) { return l.Tipo == tipo_linha::Dado; }), 4);
    EXPECT_EQ(j.Observacao().Cortadas().size(), 4);
    // The user is told before the first page.
    ASSERT_EQ(avisos.size(), 1);
    EXPECT_TRUE(avisos[0].contains(QStringLiteral("Observação 000042")));
    // Printed four times, told once.
    EXPECT_EQ(avisos[0].count(QStringLiteral("Observação 000042")), 1);
    EXPECT_EQ(previas, 0);
    j.NavItemVisualizar->trigger();
    EXPECT_EQ(previas, 1);
    // Opening term, one page, closing term.
    EXPECT_EQ(paginas, 3);
    ASSERT_FALSE(imagem.isNull());
    const QRgb primeiro = imagem.pixel(0, 0);
    bool varia = false;
    for (int y = 0; y < imagem.height() && !varia; y += 7)
        for (int x = 0; x < imagem.width() && !varia; x += 7)
            varia = imagem.pixel(x, y) != primeiro;
    EXPECT_TRUE(varia);
    if (const QByteArray destino = qgetenv("TAVIR_CAPTURA_PREVIA"); !destino.isEmpty())
        imagem.save(QString::fromLocal8Bit(destino));
    EXPECT_FALSE(j.isVisible());
    TfrmGenFormPDFPrev::Executa() = [](TfrmGenFormPDFPrev &p) { p.exec(); };
    setRespondedorMensagens(antes);
}

} // namespace
} // namespace tavir::test
