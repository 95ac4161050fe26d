// The grouped grid over the dataset model: the group rows and their sums, the footer, the
// hidden grouping columns, the column filter expanding or collapsing the groups, the rows it
// exports.

#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/ui/grade_agrupada.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTreeView>

#include <gtest/gtest.h>

namespace tavir {
namespace {

// Operations of a period: the side (0 entries, 1 exits), the CFOP, an amount and a tax.
class GradeAgrupada : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cds.FieldDefs().Add(QStringLiteral("DESCR"), TFieldType::ftString, 20);
        cds.FieldDefs().Add(QStringLiteral("IND_OPER"), TFieldType::ftInteger);
        cds.FieldDefs().Add(QStringLiteral("CFOP"), TFieldType::ftInteger);
        cds.FieldDefs().Add(QStringLiteral("VL_CONT"), TFieldType::ftFloat);
        cds.FieldDefs().Add(QStringLiteral("VL_ICMS"), TFieldType::ftFloat);
        cds.CreateDataSet();
        cds.FieldByName(QStringLiteral("CFOP")).setDisplayLabel(QStringLiteral("CFOP"));
        add(1, 5102, u"100,10", u"18");
        add(0, 1102, u"50", u"9");
        add(1, 5102, u"200,20", nullptr);
        add(1, 6102, u"1000", u"120");
        add(0, 1102, u"25,5", u"4,5");
        add(0, 2102, u"10", u"1");
        fonte.setDataSet(&cds);
        modelo = std::make_unique<TDataSetTableModel>(&fonte);
        grade.setFonte(modelo.get());
        grade.agrupaPor({QStringLiteral("IND_OPER"), QStringLiteral("CFOP")});
        grade.somaCampos({QStringLiteral("VL_CONT"), QStringLiteral("VL_ICMS"), QStringLiteral("NAO_EXISTE")});
    }

    void add(int oper, int cfop, const char16_t *valor, const char16_t *icms)
    {
        cds.Append();
        cds.FieldByName(QStringLiteral("DESCR")).setAsString(QStringLiteral("op %1").arg(cfop));
        cds.FieldByName(QStringLiteral("IND_OPER")).setAsString(QString::number(oper));
        cds.FieldByName(QStringLiteral("CFOP")).setAsString(QString::number(cfop));
        cds.FieldByName(QStringLiteral("VL_CONT")).setAsString(QString::fromUtf16(valor));
        if (icms)
            cds.FieldByName(QStringLiteral("VL_ICMS")).setAsString(QString::fromUtf16(icms));
        cds.Post();
    }

    int col(const char *c) const { return grade.colunaDoCampo(QLatin1String(c)); }

    TClientDataSet cds{QStringLiteral("cdsOperacoes")};
    TDataSource fonte;
    std::unique_ptr<TDataSetTableModel> modelo;
    TGradeAgrupada grade;
};

TEST_F(GradeAgrupada, GruposEmOrdemComSomasERodape)
{
    TModeloAgrupado &m = *grade.Modelo;
    // Two sides, entries first; under them the CFOPs in order.
    ASSERT_EQ(m.rowCount(), 2);
    const QModelIndex ent = m.index(0, 0), sai = m.index(1, 0);
    EXPECT_TRUE(m.ehGrupo(ent));
    EXPECT_EQ(m.linhasDados(ent), 3);
    EXPECT_EQ(m.linhasDados(sai), 3);
    EXPECT_DOUBLE_EQ(m.somaGrupo(ent, col("VL_CONT")), 85.5);
    EXPECT_DOUBLE_EQ(m.somaGrupo(sai, col("VL_CONT")), 1300.3);
    EXPECT_DOUBLE_EQ(m.somaGrupo(sai, col("VL_ICMS")), 138); // an empty tax counts as 0
    ASSERT_EQ(m.rowCount(ent), 2);
    const QModelIndex c1102 = m.index(0, 0, ent), c2102 = m.index(1, 0, ent);
    EXPECT_EQ(m.linhasDados(c1102), 2);
    EXPECT_DOUBLE_EQ(m.somaGrupo(c1102, col("VL_CONT")), 75.5);
    EXPECT_DOUBLE_EQ(m.somaGrupo(c1102, col("VL_ICMS")), 13.5);
    EXPECT_DOUBLE_EQ(m.somaGrupo(c2102, col("VL_ICMS")), 1);
    // The data rows of a group keep the dataset's order.
    ASSERT_EQ(m.rowCount(c1102), 2);
    EXPECT_EQ(m.linhaFonte(m.index(0, 0, c1102)), 1);
    EXPECT_EQ(m.linhaFonte(m.index(1, 0, c1102)), 4);
    EXPECT_EQ(m.index(1, col("VL_CONT"), c1102).data().toString(), modelo->index(4, col("VL_CONT")).data().toString());
    // The group row shows its sums as amounts and its caption in the first visible column.
    EXPECT_EQ(m.index(0, col("VL_CONT"), sai).data().toString(), QStringLiteral("300,30"));
    EXPECT_EQ(m.index(1, col("VL_CONT"), sai).data().toString(), QStringLiteral("1.000,00"));
    EXPECT_EQ(m.index(0, col("VL_CONT"), {}).data(TModeloAgrupado::SomaRole).toDouble(), 85.5);
    EXPECT_TRUE(m.index(0, col("VL_CONT"), {}).parent() == QModelIndex());
    EXPECT_EQ(m.parent(c1102), ent);
    // Grouping columns are hidden; the footer sums every row.
    EXPECT_TRUE(grade.Arvore->isColumnHidden(col("IND_OPER")));
    EXPECT_TRUE(grade.Arvore->isColumnHidden(col("CFOP")));
    EXPECT_FALSE(grade.Arvore->isColumnHidden(col("VL_CONT")));
    EXPECT_EQ(m.index(0, col("VL_CONT"), {}).data().toString(), QStringLiteral("85,50"));
    EXPECT_EQ(m.index(0, col("DESCR"), ent).data().toString(), QStringLiteral("CFOP: 1102"));
    EXPECT_EQ(m.index(0, col("VL_ICMS"), ent).data().toString(), QStringLiteral("13,50"));
    EXPECT_DOUBLE_EQ(m.somaRodape(col("VL_CONT")), 1385.8);
    EXPECT_EQ(grade.Rodape->texto(col("VL_CONT")), QStringLiteral("1.385,80"));
    EXPECT_EQ(grade.Rodape->texto(col("VL_ICMS")), QStringLiteral("152,50"));
    EXPECT_TRUE(grade.Rodape->texto(col("CFOP")).isEmpty());
}

TEST_F(GradeAgrupada, MudancaNosDadosRefazOsGrupos)
{
    // A dataset filter (the form's) and a new row both reach the groups and the footer.
    cds.setFilter(QStringLiteral("IND_OPER = 1"));
    cds.setFiltered(true);
    ASSERT_EQ(grade.Modelo->rowCount(), 1);
    EXPECT_DOUBLE_EQ(grade.Modelo->somaRodape(col("VL_CONT")), 1300.3);
    cds.setFiltered(false);
    add(1, 5000, u"1", u"0");
    ASSERT_EQ(grade.Modelo->rowCount(), 2);
    const QModelIndex sai = grade.Modelo->index(1, 0);
    ASSERT_EQ(grade.Modelo->rowCount(sai), 3);
    EXPECT_EQ(grade.Modelo->linhasDados(grade.Modelo->index(0, 0, sai)), 1); // 5000 comes first
    EXPECT_DOUBLE_EQ(grade.Modelo->somaRodape(col("VL_CONT")), 1386.8);
}

TEST_F(GradeAgrupada, FiltroDaGradeExpandeOuRecolheComoOFormularioPede)
{
    TFiltroColuna soAcima;
    soAcima.condicoes.push_back({TOperadorFiltro::Maior, 20.0, std::nullopt});
    TFiltroColuna todos;
    todos.condicoes.push_back({TOperadorFiltro::Maior, -1.0, std::nullopt});

    // Expanding grid: collapsed by hand, a filter change expands every group again.
    grade.setAoFiltrar(TGradeAgrupada::TAoFiltrar::Expandir);
    grade.recolheTudo();
    ASSERT_TRUE(grade.tudoRecolhido());
    grade.Filtro->setFiltroColuna(col("VL_CONT"), soAcima);
    EXPECT_TRUE(grade.tudoExpandido());
    EXPECT_FALSE(grade.tudoRecolhido());
    EXPECT_DOUBLE_EQ(grade.Modelo->somaRodape(col("VL_CONT")), 1375.8); // the 10,00 row is out
    EXPECT_EQ(grade.Modelo->rowCount(grade.Modelo->index(0, 0)), 1);   // its CFOP group too

    // Collapsing grid: expanded, a filter change collapses every group.
    grade.setAoFiltrar(TGradeAgrupada::TAoFiltrar::Recolher);
    grade.expandeTudo();
    ASSERT_TRUE(grade.tudoExpandido());
    grade.Filtro->setFiltroColuna(col("VL_CONT"), todos);
    EXPECT_TRUE(grade.tudoRecolhido());
    EXPECT_DOUBLE_EQ(grade.Modelo->somaRodape(col("VL_CONT")), 1385.8);
    grade.Filtro->limpaFiltros();
    EXPECT_TRUE(grade.tudoRecolhido());
}

TEST_F(GradeAgrupada, LinhasExportadasSaoAsDaGradeExpandida)
{
    grade.mostraCampo(QStringLiteral("VL_ICMS"), false);
    EXPECT_FALSE(grade.campoVisivel(QStringLiteral("VL_ICMS")));
    ASSERT_EQ(grade.cabecalhos(), (QStringList{QStringLiteral("DESCR"), QStringLiteral("VL_CONT")}));
    const auto linhas = grade.linhasExportacao();
    // 2 sides + 4 CFOPs + 6 rows + the footer.
    ASSERT_EQ(linhas.size(), 13u);
    EXPECT_EQ(linhas[0], (QStringList{QStringLiteral("IND_OPER: 0"), QStringLiteral("85,50")}));
    EXPECT_EQ(linhas[1], (QStringList{QStringLiteral("CFOP: 1102"), QStringLiteral("75,50")}));
    EXPECT_EQ(linhas[2], (QStringList{QStringLiteral("op 1102"), QStringLiteral("50")}));
    EXPECT_EQ(linhas.back(), (QStringList{QString(), QStringLiteral("1.385,80")}));
}

// The row of a filter list whose text is that one, -1 when none.
int linhaDaLista(const TListaFiltroGrade &l, const QString &pTexto)
{
    for (int i = 0; i < l.count(); ++i)
        if (l.item(i)->text() == pTexto)
            return i;
    return -1;
}

TEST_F(GradeAgrupada, MarcaDoCabecalhoDaArvoreAbreOFiltroDaColuna)
{
    grade.resize(900, 300);
    grade.show();
    QApplication::processEvents();
    auto *cab = dynamic_cast<TCabecalhoFiltro *>(grade.Arvore->header());
    ASSERT_NE(cab, nullptr);
    const int c = col("DESCR");
    const QRect secao(cab->sectionViewportPosition(c), 0, cab->sectionSize(c), cab->height());
    const QPoint p = TCabecalhoFiltro::areaMarca(secao).center();
    QMouseEvent clique(QEvent::MouseButtonPress, QPointF(p), cab->mapToGlobal(QPointF(p)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cab->viewport(), &clique);
    auto *lista = grade.findChild<TListaFiltroGrade *>();
    ASSERT_NE(lista, nullptr);
    const int linha = linhaDaLista(*lista, QStringLiteral("op 5102"));
    ASSERT_GE(linha, 0);
    grade.recolheTudo();
    lista->escolhe(linha);
    // The tree lists the chosen rows, expanded again; the column shows as filtered.
    EXPECT_EQ(grade.Modelo->linhasDados(), 2);
    EXPECT_DOUBLE_EQ(grade.Modelo->somaRodape(col("VL_CONT")), 300.3);
    EXPECT_TRUE(grade.tudoExpandido());
    EXPECT_NE(grade.Filtro->filtroColuna(c), nullptr);
    // A press beside the mark is the header's own (no list).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QPoint fora(secao.left() + 3, secao.center().y());
    QMouseEvent outro(QEvent::MouseButtonPress, QPointF(fora), cab->mapToGlobal(QPointF(fora)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(cab->viewport(), &outro);
    QMouseEvent solta(QEvent::MouseButtonRelease, QPointF(fora), cab->mapToGlobal(QPointF(fora)), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(cab->viewport(), &solta);
    EXPECT_EQ(grade.findChild<TListaFiltroGrade *>(), nullptr);
}

TEST_F(GradeAgrupada, LookupMostraADescricaoEFiltraPeloValor)
{
    grade.setLookupCampo(QStringLiteral("CFOP"), [](const QVariant &v, const QString &t) {
        return v.toInt() == 5102 ? QStringLiteral("Venda de mercadoria") : t;
    });
    grade.expandeTudo();
    TModeloAgrupado &m = *grade.Modelo;
    const QModelIndex sai = m.index(1, 0);
    // The group of the CFOP shows the lookup's text; a value the lookup does not know, itself.
    EXPECT_EQ(m.index(0, col("DESCR"), sai).data().toString(), QStringLiteral("CFOP: Venda de mercadoria"));
    EXPECT_EQ(m.index(1, col("DESCR"), sai).data().toString(), QStringLiteral("CFOP: 6102"));
    // The filter list names the values by the lookup's texts and filters by the value.
    TListaFiltroGrade lista(*grade.Filtro, col("CFOP"));
    const int linha = linhaDaLista(lista, QStringLiteral("Venda de mercadoria"));
    ASSERT_GE(linha, 0);
    EXPECT_EQ(lista.item(linha)->data(TListaFiltroGrade::DadoRole).toDouble(), 5102.0);
    lista.escolhe(linha);
    EXPECT_EQ(m.linhasDados(), 2);
    EXPECT_DOUBLE_EQ(m.somaRodape(col("VL_CONT")), 300.3);
    // The exported rows carry the texts shown.
    EXPECT_EQ(grade.linhasExportacao().at(1).at(0), QStringLiteral("CFOP: Venda de mercadoria"));
    // Taken away, the value shows again.
    grade.setLookupCampo(QStringLiteral("CFOP"), {});
    EXPECT_EQ(m.index(0, col("DESCR"), m.index(0, 0)).data().toString(), QStringLiteral("CFOP: 5102"));
}

} // namespace
} // namespace tavir
