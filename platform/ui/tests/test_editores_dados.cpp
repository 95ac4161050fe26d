// The data-aware boxes: the lookup box over a list restricted to what may be chosen (a row's key the
// restriction hides reads as that row, a key the list lacks as it is, the list left as it was; a text
// wider than any box read whole in its tip) and the line box that shows a picture given late.

#include "platform/dataset/client_data_set.h"
#include "platform/ui/editores_dados.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace tavir {
namespace {

class ListaRestrita : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ufs.FieldDefs().Add(QStringLiteral("SIGLA"), TFieldType::ftString, 2);
        ufs.FieldDefs().Add(QStringLiteral("NOME"), TFieldType::ftString, 30);
        ufs.CreateDataSet();
        for (const char *uf : {"MG", "RJ", "SP", "BA"}) {
            ufs.Append();
            ufs.FieldByName(QStringLiteral("SIGLA")).setAsString(QString::fromLatin1(uf));
            ufs.FieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Estado ") + QString::fromLatin1(uf));
            ufs.Post();
        }
        // What may be chosen: MG and RJ.
        ufs.OnFilterRecord = [](TDataSet &d, bool &aceita) {
            const QString s = d.FieldByName(QStringLiteral("SIGLA")).AsString();
            aceita = s == QLatin1String("MG") || s == QLatin1String("RJ");
        };
        ufs.setFiltered(true);
        ufs.Last();
        doc.FieldDefs().Add(QStringLiteral("UF"), TFieldType::ftString, 2);
        doc.CreateDataSet();
        fonte.setDataSet(&doc);
    }

    void poe(const QString &pUF)
    {
        doc.Append();
        doc.FieldByName(QStringLiteral("UF")).setAsString(pUF);
        doc.Post();
    }

    static QString mostrado(const TDBLookupComboBox &c)
    {
        return c.currentIndex() < 0 && !c.isEditable() ? c.placeholderText() : c.currentText();
    }

    TClientDataSet ufs{QStringLiteral("cdsUF")}, doc{QStringLiteral("cdsDoc")};
    TDataSource fonte;
};

TEST_F(ListaRestrita, ChaveEscondidaPeloFiltroMostraSuaLinhaEAListaFicaComoEstava)
{
    for (const bool busca : {false, true}) {
        SCOPED_TRACE(busca ? "com busca" : "sem busca");
        doc.EmptyDataSet();
        TDBLookupComboBox c;
        c.setLista(&ufs, QStringLiteral("SIGLA"), QStringLiteral("NOME"));
        c.setBusca(busca);
        c.vincula(&fonte, QStringLiteral("UF"));
        // Only what may be chosen is offered.
        ASSERT_EQ(c.count(), 2);
        EXPECT_EQ(c.findData(QStringLiteral("SP")), -1);
        const struct
        {
            const char *uf, *texto;
        } casos[] = {{"RJ", "Estado RJ"}, {"SP", "Estado SP"}, {"BA", "Estado BA"}, {"XX", "XX"}, {"MG", "Estado MG"}};
        for (const auto &k : casos) {
            poe(QString::fromLatin1(k.uf));
            EXPECT_EQ(mostrado(c), QString::fromLatin1(k.texto)) << k.uf;
        }
        // The list keeps its restriction and its row.
        EXPECT_TRUE(ufs.Filtered());
        EXPECT_EQ(ufs.RecordCount(), 2);
        EXPECT_EQ(ufs.FieldByName(QStringLiteral("SIGLA")).AsString(), QStringLiteral("RJ"));
    }
}

TEST_F(ListaRestrita, TextoDadoParaForaDaListaPrevaleceSobreALinhaDaLista)
{
    TDBLookupComboBox c;
    c.setLista(&ufs, QStringLiteral("SIGLA"), QStringLiteral("NOME"));
    c.setTextoForaDaLista([](const QString &k) { return k + QStringLiteral(" - outro"); });
    c.vincula(&fonte, QStringLiteral("UF"));
    poe(QStringLiteral("SP"));
    EXPECT_EQ(mostrado(c), QStringLiteral("SP - outro"));
}

// A text wider than the widest box reads whole in the box's tip; a short one needs none, and the
// tip goes with the long text.
TEST_F(ListaRestrita, TextoMaisLargoQueACaixaLidoInteiroNaDica)
{
    TClientDataSet generos{QStringLiteral("cdsGeneros")};
    generos.FieldDefs().Add(QStringLiteral("CODIGO"), TFieldType::ftString, 2);
    generos.FieldDefs().Add(QStringLiteral("DESCRICAO"), TFieldType::ftString, 300);
    generos.CreateDataSet();
    const QString longo = QStringLiteral("Móveis; mobiliário médico-cirúrgico; colchões, almofadas e semelhantes; aparelhos de iluminação "
                                         "não especificados nem compreendidos em outros Capítulos; construções pré-fabricadas");
    for (const auto &[codigo, texto] : {std::pair{QStringLiteral("94"), longo}, std::pair{QStringLiteral("96"), QStringLiteral("Obras diversas")}}) {
        generos.Append();
        generos.FieldByName(QStringLiteral("CODIGO")).setAsString(codigo);
        generos.FieldByName(QStringLiteral("DESCRICAO")).setAsString(texto);
        generos.Post();
    }
    TDBLookupComboBox c;
    c.setLista(&generos, QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"));
    c.vincula(&fonte, QStringLiteral("UF"));
    poe(QStringLiteral("94"));
    ASSERT_EQ(mostrado(c), longo);
    ASSERT_GT(c.fontMetrics().horizontalAdvance(longo), TDBLookupComboBox::kLarguraMaxima);
    EXPECT_EQ(c.minimumWidth(), TDBLookupComboBox::kLarguraMaxima);
    EXPECT_EQ(c.toolTip(), longo);
    poe(QStringLiteral("96"));
    EXPECT_EQ(mostrado(c), QStringLiteral("Obras diversas"));
    EXPECT_TRUE(c.toolTip().isEmpty());
}

// An amount's picture given after its dataset opened (as an open handler gives the layout's)
// reaches the box already showing it: "24.837,44", not the bare "24837,44".
TEST(CaixaDeValor, FormatoDadoDepoisDeAbrirChegaACaixa)
{
    TClientDataSet ds{QStringLiteral("cdsValores")};
    ds.FieldDefs().Add(QStringLiteral("VL"), TFieldType::ftFMTBcd, 2).Precision = 19;
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(QStringLiteral("VL")).setAsString(QStringLiteral("24837,44"));
    ds.Post();
    TDataSource fonte;
    fonte.setDataSet(&ds);
    TDBEdit e(TTipoEditor::mascara);
    e.vincula(&fonte, QStringLiteral("VL"));
    ASSERT_EQ(e.text(), ds.FieldByName(QStringLiteral("VL")).DisplayText());
    ds.FieldByName(QStringLiteral("VL")).setDisplayFormat(QStringLiteral(",0.00"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("VL")).DisplayText(), QStringLiteral("24.837,44"));
    EXPECT_EQ(e.text(), QStringLiteral("24.837,44"));
    // While the row is edited the box shows the edit picture given then.
    ds.Edit();
    ds.FieldByName(QStringLiteral("VL")).setEditFormat(QStringLiteral("0.00"));
    EXPECT_EQ(e.text(), QStringLiteral("24837,44"));
    ds.Cancel();
    EXPECT_EQ(e.text(), QStringLiteral("24.837,44"));
}

} // namespace
} // namespace tavir
