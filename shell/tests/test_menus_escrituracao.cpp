// The bookkeeping screens by document kind, docked by the catalogue over a real period row: the
// incentive variants by IND_QAF, the incentive list by the profile's benefit, the groups hidden by
// obligation and content, and the items without an entry of their own.

#include "database/datamodules/contexto_aplicacao.h"
#include "shell/menus.h"
#include "shell/tests/janela_teste.h"

#include <QApplication>
#include <QDir>
#include <QLabel>

#include <cstdlib>

namespace tavir::test {
namespace {

class MenusEscrituracao : public Janela
{
protected:
    void SetUp() override
    {
        Janela::SetUp();
        ASSERT_TRUE(inicia());
        dm.reset();
        executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, UF) values (1, 'Atacado Sol', 'DF')"),
                 QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS, MOVIMENTO_BLOQUEADO, IND_QAF) values (1, 1, 'A', 'N', 1)"),
                 QStringLiteral("insert into PERFIL (CODIGO_PERFIL, CONTRIBUINTE, PERFIL, DATA_INICIAL, DATA_FINAL, COD_BF_ICMS) values "
                                "(1001, 1, 'f', '2024-03-01', '2024-03-31', 1)")});
        abre();
        // Every code of the three screens belongs to the profile, so only the period decides.
        for (const int c : {0,   35,  34,  166, 169, 170, 171, 292, 294, 295, 296, 297, 29,  31,  30,  227, 233, 32,  33,  28,
                            27,  174, 175, 176, 177, 178, 179, 180, 181, 48,  52,  40,  183, 298, 299, 42,  44,  43,  229, 234,
                            49,  41,  47,  97,  45,  46,  188, 189, 190, 187, 36,  191, 192, 37,  193, 194, 195, 196, 197, 198,
                            38,  79,  80,  81,  61,  85,  65,  66,  67,  68,  72,  74,  78,  75,  77,  108, 73,  267, 76,  199,
                            82,  283, 284, 102, 90,  91,  92,  110, 96,  99,  71,  303})
            catalogo->IdsFormulariosPerfil << QString::number(c);
        mov().Movimento = 1;
        mov().Obrigatoriedade = QLatin1Char('D');
        mov().ComMovimento = QLatin1Char('0');
    }
    TDadosMovimento &mov() { return dm->ContextoAplicacao()->DadosMovimento(); }
    //! Rewrites the period's IND_QAF and the profile's benefit, the datasets read again.
    void periodo(int pIndQaf, int pCodBf)
    {
        dm->cdsMovimento.Close();
        dm->cdsPerfil.Close();
        executa({QStringLiteral("update MOVIMENTO set IND_QAF = %1 where MOVIMENTO = 1").arg(pIndQaf),
                 QStringLiteral("update PERFIL set COD_BF_ICMS = %1").arg(pCodBf)});
        dm->cdsMovimento.Open();
        dm->cdsPerfil.ParamByName(QStringLiteral("CONTRIBUINTE")).setValue(FbValue(1));
        dm->cdsPerfil.Open();
    }
    TfrmMenu &tela(double pId)
    {
        catalogo->AbrirForm(pId, 0, nullptr, janela.get());
        TConfigForm *e = catalogo->ResgataForm(pId);
        auto *m = e ? qobject_cast<TfrmMenu *>(e->Form.data()) : nullptr;
        EXPECT_NE(m, nullptr);
        return *m;
    }
    static std::vector<int> codigos(const TListaMenu &l)
    {
        std::vector<int> out;
        for (int i = 0; i < l.count(); ++i)
            out.push_back(static_cast<int>(l.item(i)->IndiceEstado));
        return out;
    }
    //! The entries a click on each item of the list opens, in order.
    std::vector<double> abertos(TfrmMenu &m, int pLista)
    {
        std::vector<double> out;
        for (int i = 0; i < m.Listas[pLista]->count(); ++i) {
            catalogo->aberturas.clear();
            m.Listas[pLista]->setCurrentRow(i);
            m.lstvwGrp1Click(m.Listas[pLista]);
            for (const Abertura &a : catalogo->aberturas)
                out.push_back(a.id);
        }
        return out;
    }
};

TEST_F(MenusEscrituracao, IncentivoPeloIndQAFNasMesmasLegendas)
{
    struct Caso
    {
        double entrada;
        int indQaf;
        std::vector<double> abertos;
    };
    const Caso casos[] = {
        // Item 2 (NFSe, code 0) opens nothing.
        {207, 2, {35, 292, 294, 295, 296, 297}},
        {207, 1, {35, 34, 166, 169, 170, 171}},
        {207, 2, {35, 292, 294, 295, 296, 297}},
        {209, 2, {48, 52, 298, 299}},
        {209, 1, {48, 52, 40, 183}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(QStringLiteral("%1 IND_QAF %2").arg(c.entrada).arg(c.indQaf).toStdString());
        periodo(c.indQaf, 1);
        TfrmMenu &m = tela(c.entrada);
        EXPECT_EQ(m.lblTitulo->text(), c.entrada == 207 ? QStringLiteral(" Entradas e aquisições") : QStringLiteral(" Saídas e prestações"));
        const QStringList captions = m.Listas[0]->captions();
        ASSERT_GE(captions.size(), 4);
        EXPECT_EQ(captions.at(2), c.entrada == 207 ? QStringLiteral("NF   - Nota Fiscal (emissão própria)") : QStringLiteral("NF   - Nota Fiscal"));
        EXPECT_EQ(abertos(m, 0), c.abertos);
    }
    EXPECT_EQ(tela(207).Listas[4]->count(), 9);
    EXPECT_EQ(tela(209).NavBars[4]->Caption(), QStringLiteral("Transporte Bens e Pessoas"));
}

TEST_F(MenusEscrituracao, InformacoesEconomicasPeloPeriodoEPerfil)
{
    struct Caso
    {
        int indQaf, codBf;
        char obrigatoriedade, conteudo;
        std::vector<int> visiveis;   // the groups shown (1 to 12)
        std::vector<int> incentivos; // the codes of the incentive list
    };
    const std::vector<int> seis{267, 76, 199, 82, 283, 284};
    const Caso casos[] = {
        {1, 1, 'D', '0', {1, 2, 3, 4, 5, 6, 7}, seis},
        {1, 0, 'D', '0', {1, 2, 3, 4, 5, 6, 7}, {267}},
        {2, 0, 'D', '0', {1, 2, 3, 4, 5, 6, 7}, seis},
        {0, 1, 'D', '0', {1, 2, 3, 4, 6, 7}, seis},
        {1, 1, 'E', '0', {1, 2, 3, 4, 5, 6}, seis},
        {1, 1, 'D', '1', {5, 7}, {267}},
        {0, 1, 'E', '2', {5}, {267}},
        // Back to an ordinary period: the screen shows everything again.
        {1, 1, 'D', '0', {1, 2, 3, 4, 5, 6, 7}, seis},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(QStringLiteral("IND_QAF %1 COD_BF_ICMS %2 %3 %4").arg(c.indQaf).arg(c.codBf).arg(QLatin1Char(c.obrigatoriedade)).arg(QLatin1Char(c.conteudo)).toStdString());
        periodo(c.indQaf, c.codBf);
        mov().Obrigatoriedade = QLatin1Char(c.obrigatoriedade);
        mov().ComMovimento = QLatin1Char(c.conteudo);
        for (const double entrada : {208.0, 288.0}) {
            TfrmMenu &m = tela(entrada);
            EXPECT_EQ(m.lblTitulo->text(), QStringLiteral(" Informações econômico-fiscais"));
            std::vector<int> visiveis;
            for (int n = 1; n <= 12; ++n)
                if (!m.NavBars[n - 1]->isHidden())
                    visiveis.push_back(n);
            EXPECT_EQ(visiveis, c.visiveis);
            EXPECT_EQ(m.NavBars[4]->Caption(), QStringLiteral("Informações de incentivos fiscais"));
            EXPECT_EQ(codigos(*m.Listas[4]), c.incentivos);
        }
    }
    // The period dataset is left on the open period.
    EXPECT_EQ(dm->cdsMovimento.FieldByName(QStringLiteral("MOVIMENTO")).AsInteger(), 1);
}

TEST_F(MenusEscrituracao, ItensSemEntradaNaoAbremNada)
{
    // Built without the profile's pass, the screen still holds its items of code 0 and -1.
    TfrmMenu m(QStringLiteral("TfrmMenuEsc_InformacoesEconomicas"));
    catalogo->AbrirForm(208, 0, nullptr, janela.get());
    m.setConfiguracoes(catalogo->ResgataForm(208));
    ASSERT_EQ(m.Listas[2]->captions(), (QStringList{QStringLiteral("Demonstrações"), QStringLiteral("Balanço"), QStringLiteral("Resultado")}));
    EXPECT_EQ(abertos(m, 2), std::vector<double>{108});
    EXPECT_EQ(codigos(*m.Listas[5]), (std::vector<int>{0, 0, 0, 0, 102}));
    EXPECT_EQ(abertos(m, 5), std::vector<double>{102});
    EXPECT_EQ(codigos(*m.Listas[6]).size(), 12u);
}

// Saves the entries screen docked in the main window, in the build folder, when the run asks for
// it (under xvfb-run, with TAVIR_CAPTURAS set to the folder).
TEST_F(MenusEscrituracao, CapturaDeEntradasEAquisicoes)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta)
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    periodo(2, 1);
    janela->resize(1280, 800);
    janela->show();
    QApplication::processEvents();
    TfrmMenu &m = tela(207);
    QApplication::processEvents();
    QWidget *painel = m.pnlBackground;
    ASSERT_TRUE(painel->isVisible());
    EXPECT_TRUE(painel->grab().save(QDir(QString::fromLocal8Bit(pasta)).filePath(QStringLiteral("menu_entradas_aquisicoes.png"))));
}

} // namespace
} // namespace tavir::test
