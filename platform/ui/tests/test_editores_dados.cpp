// The lookup box over a list restricted to what may be chosen: a row's key the restriction hides
// reads as that row, a key the list lacks as it is, and the list is left as it was.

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

} // namespace
} // namespace tavir
