// The ribbon's tabs, groups and buttons, and the status bar's panels.

#include "platform/ui/barra_status.h"
#include "platform/ui/ribbon.h"

#include <QIcon>
#include <QLabel>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace tavir {
namespace {

// A single & is dropped wherever it stands, so GN&RE gives GNRE and a trailing one vanishes, while
// a pair leaves one & in the text.
TEST(Ribbon, AceleradorSaiDaLegendaEDuploEComercialFicaUm)
{
    struct Caso
    {
        const char16_t *caption;
        const char16_t *esperado;
    } casos[] = {
        {u"&Cadastro de Contribuintes", u"Cadastro de Contribuintes"},
        {u"Gerar GN&RE", u"Gerar GNRE"},
        {u"Atualizar &cálculos", u"Atualizar cálculos"},
        {u"A && B", u"A & B"},
        {u"fim&", u"fim"},
        {u"", u""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(QString::fromUtf16(c.caption).toStdString());
        EXPECT_EQ(semAcelerador(QString::fromUtf16(c.caption)), QString::fromUtf16(c.esperado));
    }
}

TEST(Ribbon, AbasGruposEBotoesEmOrdemComLinkNoGrupo)
{
    TRibbon r;
    int mudou = 0;
    // Connected before the tabs exist, so a signal sent while the first tab becomes the active one
    // would be counted too.
    QObject::connect(&r, &TRibbon::abaMudou, [&mudou] { ++mudou; });
    TRibbonAba *a = r.adicionaAba(QStringLiteral("tabArquivo"), QStringLiteral("Iniciar"), QStringLiteral("I"));
    TRibbonAba *b = r.adicionaAba(QStringLiteral("tabEditar"), QStringLiteral("Editar"), QStringLiteral("E"));
    EXPECT_EQ(mudou, 0) << "adding tabs is no change of tab";
    TRibbonGrupo *g = a->adicionaGrupo(QStringLiteral("g1"), QStringLiteral("Dados "));
    // The group hands back the button it was given, now linked to it; the number becomes the
    // button's Tag and the last argument makes it a large one.
    auto *grande = g->adiciona(new TRibbonBotao(QStringLiteral("b1"), QStringLiteral("&Novo"), 13, true));
    auto *pequeno = g->adiciona(new TRibbonBotao(QStringLiteral("b2"), QStringLiteral("Sair"), 0, false));
    // Stays out of the groups, to show that Grupo() is null until a group takes the button.
    TRibbonBotao fora(QStringLiteral("b3"), QStringLiteral("Fora"), 5, true);

    ASSERT_EQ(r.Abas().size(), 2u);
    EXPECT_EQ(r.AbaAtiva(), 0);
    EXPECT_EQ(r.Aba(), a);
    EXPECT_EQ(b->KeyTip(), QStringLiteral("E"));
    EXPECT_EQ(g->Caption(), QStringLiteral("Dados ")) << "the caption keeps its blank";
    EXPECT_EQ(grande->Grupo(), g);
    EXPECT_EQ(fora.Grupo(), nullptr);
    // The hint comes from the caption with its accelerator removed: &Novo gives Novo.
    EXPECT_EQ(grande->Hint(), QStringLiteral("Novo"));
    EXPECT_EQ(grande->Tag, 13);
    EXPECT_TRUE(grande->Grande());
    EXPECT_FALSE(pequeno->Grande());

    // Tab indexes start at zero, so 1 is the second tab, and the switch signals exactly once.
    r.setAbaAtiva(1);
    EXPECT_EQ(mudou, 1);
    EXPECT_EQ(r.Aba(), b);
}

TEST(Ribbon, GrupoSemBotaoVisivelSabeDisso)
{
    // The group has no ribbon and is never shown. QWidget::isVisible would be false for its
    // buttons throughout, so the answer has to come from the link state set on each button.
    TRibbonGrupo g(QStringLiteral("g"), QStringLiteral("Lançamentos"));
    auto *x = g.adiciona(new TRibbonBotao(QStringLiteral("x"), QStringLiteral("X"), 1, true));
    auto *y = g.adiciona(new TRibbonBotao(QStringLiteral("y"), QStringLiteral("Y"), 2, true));
    EXPECT_TRUE(g.algumVisivel()) << "links show until hidden, also while the window is not shown";
    x->setLinkVisivel(false);
    EXPECT_TRUE(g.algumVisivel());
    y->setLinkVisivel(false);
    EXPECT_FALSE(g.algumVisivel());
    y->setLinkVisivel(true);
    EXPECT_TRUE(y->LinkVisivel());
    EXPECT_TRUE(g.algumVisivel());
}

TEST(Ribbon, GruposDasAbasSomemEVoltam)
{
    // As the ribbon is not shown here either, GruposVisiveis must report the state that was set
    // and not what is on screen.
    TRibbon r;
    r.adicionaAba(QStringLiteral("t"), QStringLiteral("Iniciar"), QStringLiteral("I"));
    EXPECT_TRUE(r.GruposVisiveis());
    r.setGruposVisiveis(false);
    EXPECT_FALSE(r.GruposVisiveis());
    r.setGruposVisiveis(true);
    EXPECT_TRUE(r.GruposVisiveis());
}

// An icon that has only a small picture is drawn at the button's size, like its neighbours'.
TEST(Ribbon, IconePequenoDesenhadoNoTamanhoDoBotao)
{
    // Two large buttons that differ in caption and picture size; their icon areas and heights must
    // still match.
    TRibbonBotao grande(QStringLiteral("btnA"), QStringLiteral("&Importar arquivo"), 14, true);
    TRibbonBotao vizinho(QStringLiteral("btnB"), QStringLiteral("&Abrir Documento"), 15, true);
    QPixmap p16(16, 16), p32(32, 32);
    p16.fill(Qt::red);
    p32.fill(Qt::blue);
    grande.setIcon(QIcon(p16));
    vizinho.setIcon(QIcon(p32));
    // QIcon does not enlarge a pixmap past its own size, so the plain icon stays at 16 by 16.
    // iconeDesenhado is what supplies the 32 by 32 picture, and the button's icon itself is left
    // unchanged.
    EXPECT_EQ(grande.icon().actualSize(grande.iconSize()), QSize(16, 16));
    EXPECT_EQ(grande.iconeDesenhado().actualSize(grande.iconSize()), QSize(32, 32));
    EXPECT_EQ(vizinho.iconeDesenhado().actualSize(vizinho.iconSize()), QSize(32, 32));
    EXPECT_EQ(grande.sizeHint().height(), vizinho.sizeHint().height());
    // The picture drawn is the small one's colour, scaled.
    grande.resize(grande.sizeHint());
    // grab() renders the widget without showing it, which is why the button is first resized to
    // its hint: no layout has given it a size.
    const QImage imagem = grande.grab().toImage();
    int vermelhos = 0;
    for (int y = 0; y < imagem.height(); ++y)
        for (int x = 0; x < imagem.width(); ++x)
            vermelhos += imagem.pixelColor(x, y) == QColor(Qt::red);
    // A full picture has 32 * 32 = 1024 pixels; 960 leaves room for 64 that are not pure red, for
    // instance at the edges. Drawn at 16 by 16 it would give at most 256 and fail.
    EXPECT_GE(vermelhos, 32 * 30);
}

TEST(BarraStatus, PaineisComTextoLarguraEVisibilidade)
{
    TBarraStatus s(3);
    ASSERT_EQ(s.QtdPaineis(), 3);
    s.setTexto(0, QStringLiteral("Movimento 01/2026"));
    s.setLargura(1, 120);
    s.setVisivel(2, false);
    EXPECT_EQ(s.Texto(0), QStringLiteral("Movimento 01/2026"));
    EXPECT_EQ(s.Largura(1), 120);
    EXPECT_TRUE(s.Visivel(1));
    EXPECT_FALSE(s.Visivel(2));
    // Three panels have the indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW(s.Texto(3), std::out_of_range);

    // A text longer than the panel's width widens it, whole; a short one keeps the width given.
    const QString periodo = QStringLiteral("Período: 01/03/2015 a 31/03/2015 - EFD ICMS/IPI - Original - Com movimento");
    s.setTexto(1, periodo);
    // The label is reached by its object name, which ends in the panel's zero-based index.
    QLabel *painel = s.findChild<QLabel *>(QStringLiteral("painel1"));
    ASSERT_NE(painel, nullptr);
    // The text has to fit in what is left of the minimum width once the margins and the frame on
    // both sides are taken off.
    EXPECT_GE(painel->minimumWidth() - painel->contentsMargins().left() - painel->contentsMargins().right() - 2 * painel->frameWidth(),
              painel->fontMetrics().horizontalAdvance(periodo));
    // Largura still answers the width asked for, not the widened one; that is how the panel can
    // return to 120 when a short text follows.
    EXPECT_EQ(s.Largura(1), 120);
    s.setTexto(1, QStringLiteral("01/2015"));
    EXPECT_EQ(painel->minimumWidth(), 120);
}

} // namespace
} // namespace tavir
