// The ribbon's tabs, groups and buttons, and the status bar's panels.

#include "platform/ui/barra_status.h"
#include "platform/ui/ribbon.h"

#include <gtest/gtest.h>

namespace tavir {
namespace {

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
    QObject::connect(&r, &TRibbon::abaMudou, [&mudou] { ++mudou; });
    TRibbonAba *a = r.adicionaAba(QStringLiteral("tabArquivo"), QStringLiteral("Iniciar"), QStringLiteral("I"));
    TRibbonAba *b = r.adicionaAba(QStringLiteral("tabEditar"), QStringLiteral("Editar"), QStringLiteral("E"));
    EXPECT_EQ(mudou, 0) << "adding tabs is no change of tab";
    TRibbonGrupo *g = a->adicionaGrupo(QStringLiteral("g1"), QStringLiteral("Dados "));
    auto *grande = g->adiciona(new TRibbonBotao(QStringLiteral("b1"), QStringLiteral("&Novo"), 13, true));
    auto *pequeno = g->adiciona(new TRibbonBotao(QStringLiteral("b2"), QStringLiteral("Sair"), 0, false));
    TRibbonBotao fora(QStringLiteral("b3"), QStringLiteral("Fora"), 5, true);

    ASSERT_EQ(r.Abas().size(), 2u);
    EXPECT_EQ(r.AbaAtiva(), 0);
    EXPECT_EQ(r.Aba(), a);
    EXPECT_EQ(b->KeyTip(), QStringLiteral("E"));
    EXPECT_EQ(g->Caption(), QStringLiteral("Dados ")) << "the caption keeps its blank";
    EXPECT_EQ(grande->Grupo(), g);
    EXPECT_EQ(fora.Grupo(), nullptr);
    EXPECT_EQ(grande->Hint(), QStringLiteral("Novo"));
    EXPECT_EQ(grande->Tag, 13);
    EXPECT_TRUE(grande->Grande());
    EXPECT_FALSE(pequeno->Grande());

    r.setAbaAtiva(1);
    EXPECT_EQ(mudou, 1);
    EXPECT_EQ(r.Aba(), b);
}

TEST(Ribbon, GrupoSemBotaoVisivelSabeDisso)
{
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
    TRibbon r;
    r.adicionaAba(QStringLiteral("t"), QStringLiteral("Iniciar"), QStringLiteral("I"));
    EXPECT_TRUE(r.GruposVisiveis());
    r.setGruposVisiveis(false);
    EXPECT_FALSE(r.GruposVisiveis());
    r.setGruposVisiveis(true);
    EXPECT_TRUE(r.GruposVisiveis());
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
    EXPECT_THROW(s.Texto(3), std::out_of_range);
}

} // namespace
} // namespace tavir
