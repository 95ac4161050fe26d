// The filter of a grid over the dataset model: what its list and its custom dialog show against
// the table of platform texts, the date ranges under a clock of the test's own, and the rows the
// operators leave in the grid.

#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/ui/app_key_event.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/filtro_grade.h"
#include "platform/ui/traduz_recursos.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tavir {
namespace {

// The Portuguese text the table gives a platform text (the test fails when the table lacks it).
QString daTabela(const char16_t *pPlataforma)
{
    const QString p = QString::fromUtf16(pPlataforma);
    // The first row with an equal text wins; both sides are compared as QString, by content and
    // not by pointer.
    for (const TRecursoTraduzido &r : tabelaRecursos())
        if (QString::fromUtf16(r.plataforma) == p)
            return QString::fromUtf16(r.portugues);
    // This failure does not stop the test: the caller gets an empty string and goes on, so one run
    // can report several missing pairs.
    ADD_FAILURE() << "sem par na tabela: " << p.toStdString();
    return {};
}

// The table's rows from one platform text to another, both included.
std::vector<TRecursoTraduzido> trechoDaTabela(std::u16string_view pDe, std::u16string_view pAte)
{
    std::vector<TRecursoTraduzido> r;
    bool dentro = false;
    for (const TRecursoTraduzido &t : tabelaRecursos()) {
        // Once the first boundary is met the flag stays on for the rows after it. A start text the
        // table lacks gives an empty result.
        dentro = dentro || pDe == t.plataforma;
        if (dentro)
            r.push_back(t);
        // Tested after the row is stored, which is what includes the last boundary. An end text
        // that never appears after the start lets the stretch run to the end of the table.
        if (dentro && pAte == t.plataforma)
            break;
    }
    return r;
}

QStringList itensDe(const QComboBox &c)
{
    QStringList r;
    for (int i = 0; i < c.count(); ++i)
        r << c.itemText(i);
    return r;
}

QStringList itensDe(const QListWidget &l)
{
    QStringList r;
    for (int i = 0; i < l.count(); ++i)
        r << l.item(i)->text();
    return r;
}

// A small register of documents: a name, an amount and a date, some of them empty.
class FiltroGrade : public ::testing::Test
{
protected:
    // These numbers follow the order in which SetUp adds the fields; the tests use them both as
    // model columns and as filter columns, so the two must change together.
    static constexpr int cNome = 0, cValor = 1, cData = 2;

    void SetUp() override
    {
        cds.FieldDefs().Add(QStringLiteral("NOME"), TFieldType::ftString, 40);
        cds.FieldDefs().Add(QStringLiteral("VALOR"), TFieldType::ftFloat);
        cds.FieldDefs().Add(QStringLiteral("DATA"), TFieldType::ftDate);
        cds.CreateDataSet();
        // Only this column gets a label of its own; the custom dialog's test expects to read it
        // back as the column's caption.
        cds.FieldByName(QStringLiteral("NOME")).setDisplayLabel(QStringLiteral("Nome"));
        // Today is Wednesday 17/06/2026 for the filter; the week began on Sunday 14/06.
        add(u"Ana Souza", u"9", QDate(2026, 6, 17));
        // The rows go from newest to oldest date, and the amounts in no order, so a sorted value
        // list cannot come from the rows' own order in those two columns.
        add(u"bruno lima", u"10", QDate(2026, 6, 16));
        add(u"CARLA SOUZA", u"1234,5", QDate(2026, 6, 10));
        // Daniel has no amount, while the nameless row below has the amount 0: together they tell
        // an empty value from a zero.
        add(u"Daniel", nullptr, QDate(2026, 6, 9));
        add(nullptr, u"0", QDate(2026, 5, 31));
        // The only row without a date. Its name holds a real underscore, which the pattern cases
        // also use as a wildcard.
        add(u"Edu_1", u"-2", QDate());
        fonte.setDataSet(&cds);
        // The chain is dataset, data source, table model, filter: each stage reads the one before
        // it, so the model is built once the source has its dataset.
        modelo = std::make_unique<TDataSetTableModel>(&fonte);
        filtro.setSourceModel(modelo.get());
        // Without a fixed day the date ranges would follow the machine's clock and the expected
        // rows would change from one day to the next.
        filtro.Hoje = [] { return QDate(2026, 6, 17); };
    }

    // A test may install a responder that refers to its own local vector, which is gone once the
    // test body ends.
    void TearDown() override { setRespondedorMensagens(nullptr); }

    // A null pointer or an invalid date leaves that field unassigned, so the row is posted with it
    // empty. Amounts are given as text with a decimal comma.
    void add(const char16_t *nome, const char16_t *valor, QDate data)
    {
        cds.Append();
        if (nome)
            cds.FieldByName(QStringLiteral("NOME")).setAsString(QString::fromUtf16(nome));
        if (valor)
            cds.FieldByName(QStringLiteral("VALOR")).setAsString(QString::fromUtf16(valor));
        if (data.isValid())
            cds.FieldByName(QStringLiteral("DATA")).setValue(FbValue(data));
        cds.Post();
    }

    // The names of the rows the grid shows ("-" for the row without one), in order.
    QStringList nomesVisiveis() const
    {
        QStringList r;
        for (int l = 0; l < filtro.rowCount(); ++l) {
            const QString n = filtro.index(l, cNome).data().toString();
            r << (n.isEmpty() ? QStringLiteral("-") : n);
        }
        return r;
    }

    TClientDataSet cds{QStringLiteral("cdsDocumentos")};
    TDataSource fonte;
    // Declared after the source it reads and before the filter that reads it; members are
    // destroyed in reverse order, so the filter goes first.
    std::unique_ptr<TDataSetTableModel> modelo;
    TModeloFiltroGrade filtro;
};

TEST_F(FiltroGrade, ListaEDialogoMostramOsTextosDaTabela)
{
    // The value list of a date column: the four fixed entries, the table's date ranges in its
    // order, then the column's dates.
    TListaFiltroGrade lista(filtro, cData);
    const QStringList itens = itensDe(lista);
    const auto faixas = trechoDaTabela(u"is yesterday", u"is future");
    // Checked before the size of the list, since that sum and the offset 26 used below both rest
    // on 22 ranges.
    ASSERT_EQ(faixas.size(), 22u);
    // Four fixed entries, 22 ranges and five dates make 31. There are six rows, but the one
    // without a date adds no value.
    ASSERT_EQ(itens.size(), 4 + 22 + 5);
    EXPECT_EQ(itens.mid(0, 4), (QStringList{daTabela(u"(All)"), daTabela(u"(Custom...)"), daTabela(u"(Blanks)"),
                                            daTabela(u"(NonBlanks)")}));
    for (size_t i = 0; i < faixas.size(); ++i)
        EXPECT_EQ(itens.at(4 + int(i)), QString::fromUtf16(faixas[i].portugues)) << i;
    // Values start at 4 + 22 = 26. They come out from the oldest date to the newest, the reverse
    // of the order in which the rows were added.
    EXPECT_EQ(itens.mid(26),
              (QStringList{QStringLiteral("31/05/2026"), QStringLiteral("09/06/2026"), QStringLiteral("10/06/2026"),
                           QStringLiteral("16/06/2026"), QStringLiteral("17/06/2026")}));
    EXPECT_TRUE(itens.contains(QStringLiteral("é hoje")));
    EXPECT_TRUE(itens.contains(QStringLiteral("últimos sete dias")));
    EXPECT_EQ(itens.first(), QStringLiteral("(Todos)"));

    // A text column has no date ranges; its values follow the four entries, empty ones left out.
    TListaFiltroGrade nomes(filtro, cNome);
    // With no ranges the values start at row 4. "bruno lima" stands before "CARLA SOUZA", where a
    // plain comparison of character codes would put the capital first.
    EXPECT_EQ(itensDe(nomes).mid(4),
              (QStringList{QStringLiteral("Ana Souza"), QStringLiteral("bruno lima"), QStringLiteral("CARLA SOUZA"),
                           QStringLiteral("Daniel"), QStringLiteral("Edu_1")}));
    // Numbers in their order, not their text's.
    TListaFiltroGrade valores(filtro, cValor);
    EXPECT_EQ(itensDe(valores).mid(4).size(), 5);
    // The five amounts are -2, 0, 9, 10 and 1234.5, so rows 4 and 8 hold the ends. As text "10"
    // would come before "9". The value is read from the item's data role, not from its shown text.
    EXPECT_EQ(valores.item(4)->data(TListaFiltroGrade::DadoRole).toDouble(), -2.0);
    EXPECT_EQ(valores.item(8)->data(TListaFiltroGrade::DadoRole).toDouble(), 1234.5);

    // The custom dialog: every operator it offers is a pair of the table, in the Portuguese text.
    TDialogoFiltroPersonalizado d(filtro, cNome);
    QStringList operadores;
    // The temporary string lives until the end of the whole expression, long enough for daTabela
    // to copy its characters. An operator without a pair in the table is reported there.
    for (const TOperadorFiltro o : operadoresFiltro())
        operadores << daTabela(reinterpret_cast<const char16_t *>(textoPlataforma(o).utf16()));
    // The blank entry in front means that the line has no operator; later tests choose it to drop
    // a condition.
    EXPECT_EQ(itensDe(*d.CbxOperador1), QStringList{QString()} + operadores);
    EXPECT_EQ(itensDe(*d.CbxOperador2), QStringList{QString()} + operadores);
    for (const QString &o : {QStringLiteral("igual"), QStringLiteral("diferente"), QStringLiteral("menor que"),
                             QStringLiteral("maior ou igual a"), QStringLiteral("contem"), QStringLiteral("não contem"),
                             QStringLiteral("vazio"), QStringLiteral("não vazio"), QStringLiteral("inicia com"),
                             QStringLiteral("não inica com"), QStringLiteral("finaliza com")})
        EXPECT_TRUE(operadores.contains(o)) << o.toStdString();
    // With no filter on the column yet, the first line already stands on "igual" and not on the
    // blank entry.
    EXPECT_EQ(d.CbxOperador1->currentText(), QStringLiteral("igual"));
    EXPECT_EQ(d.windowTitle(), daTabela(u"Custom Filter"));
    EXPECT_EQ(d.LblMostre->text(), daTabela(u"Show rows where:"));
    EXPECT_EQ(d.LblColuna->text(), QStringLiteral("Nome"));
    EXPECT_EQ(d.RbE->text(), daTabela(u"and"));
    EXPECT_EQ(d.RbOu->text(), daTabela(u"or"));
    // The hint is joined from two table texts around the wildcard itself, so both pieces need a
    // pair in the table.
    EXPECT_EQ(d.LblCaracter->text(), daTabela(u"Use") + " _ " + daTabela(u"to represent any single character"));
    EXPECT_EQ(d.LblConjunto->text(), daTabela(u"Use") + " % " + daTabela(u"to represent any series of characters"));
    EXPECT_EQ(d.LblConjunto->text(), QStringLiteral("Usar % para representar qualquer conjunto de caracter"));
    EXPECT_EQ(d.findChild<QPushButton *>(QStringLiteral("BtnOk"))->text(), daTabela(u"OK"));
    EXPECT_EQ(d.findChild<QPushButton *>(QStringLiteral("BtnCancela"))->text(), QStringLiteral("Cancela"));
    // The dialog offers the same values, in the same order, as the list does after its four fixed
    // entries.
    EXPECT_EQ(itensDe(*d.CbxValor1), itensDe(nomes).mid(4));
}

TEST(FaixaData, DiasDeCadaFaixaPeloRelogioDado)
{
    struct Caso
    {
        TFaixaData faixa;
        QDate hoje, dia;
        // The expected answer: whether dia falls in faixa when today is hoje.
        bool dentro;
    };
    const QDate qua(2026, 6, 17); // Wednesday; the week runs Sunday 14/06 to Saturday 20/06
    const QDate dom(2026, 6, 14); // a Sunday begins its own week
    // January and December test the month ranges across a change of year: the month before
    // 15/01/2026 is December 2025, not December 2026, and the one after 31/12/2026 is January
    // 2027.
    const QDate jan(2026, 1, 15);
    const QDate dez(2026, 12, 31);
    // Most ranges are tested at an edge, with the last day inside and the first day outside. From
    // 17/06, the last seven days run from 10/06 to 16/06 and the next seven from 18/06 to 24/06,
    // today being in neither. Ranges of weeks follow whole weeks instead: last week is 07/06 to
    // 13/06, and the last two begin on 31/05. An empty date is refused even by a range that would
    // hold today.
    const Caso casos[] = {
        {TFaixaData::Ontem, qua, {2026, 6, 16}, true},
        {TFaixaData::Ontem, qua, qua, false},
        {TFaixaData::Hoje, qua, qua, true},
        {TFaixaData::Hoje, qua, {2026, 6, 18}, false},
        {TFaixaData::Amanha, qua, {2026, 6, 18}, true},
        {TFaixaData::Ultimos7Dias, qua, {2026, 6, 10}, true},
        {TFaixaData::Ultimos7Dias, qua, {2026, 6, 16}, true},
        {TFaixaData::Ultimos7Dias, qua, {2026, 6, 9}, false},
        {TFaixaData::Ultimos7Dias, qua, qua, false},
        {TFaixaData::UltimaSemana, qua, {2026, 6, 7}, true},
        {TFaixaData::UltimaSemana, qua, {2026, 6, 13}, true},
        {TFaixaData::UltimaSemana, qua, {2026, 6, 14}, false},
        {TFaixaData::UltimaSemana, qua, {2026, 6, 6}, false},
        {TFaixaData::UltimaSemana, dom, {2026, 6, 13}, true},
        {TFaixaData::UltimaSemana, dom, dom, false},
        {TFaixaData::Ultimos14Dias, qua, {2026, 6, 3}, true},
        {TFaixaData::Ultimos14Dias, qua, {2026, 6, 2}, false},
        {TFaixaData::UltimasDuasSemanas, qua, {2026, 5, 31}, true},
        {TFaixaData::UltimasDuasSemanas, qua, {2026, 5, 30}, false},
        {TFaixaData::Ultimos30Dias, qua, {2026, 5, 18}, true},
        {TFaixaData::Ultimos30Dias, qua, {2026, 5, 17}, false},
        {TFaixaData::UltimoMes, qua, {2026, 5, 1}, true},
        {TFaixaData::UltimoMes, qua, {2026, 5, 31}, true},
        {TFaixaData::UltimoMes, qua, {2026, 6, 1}, false},
        {TFaixaData::UltimoMes, jan, {2025, 12, 31}, true},
        {TFaixaData::UltimoMes, jan, {2026, 12, 15}, false},
        {TFaixaData::UltimoAno, qua, {2025, 12, 31}, true},
        {TFaixaData::UltimoAno, qua, {2026, 1, 1}, false},
        {TFaixaData::Passado, qua, {2026, 6, 16}, true},
        {TFaixaData::Passado, qua, qua, false},
        {TFaixaData::EstaSemana, qua, {2026, 6, 14}, true},
        {TFaixaData::EstaSemana, qua, {2026, 6, 20}, true},
        {TFaixaData::EstaSemana, qua, {2026, 6, 21}, false},
        {TFaixaData::EstaSemana, qua, {2026, 6, 13}, false},
        {TFaixaData::EstaSemana, dom, {2026, 6, 20}, true},
        {TFaixaData::EsteMes, qua, {2026, 6, 30}, true},
        {TFaixaData::EsteMes, qua, {2025, 6, 17}, false},
        {TFaixaData::EsteAno, qua, {2026, 1, 1}, true},
        {TFaixaData::EsteAno, qua, {2027, 1, 1}, false},
        {TFaixaData::Proximos7Dias, qua, {2026, 6, 24}, true},
        {TFaixaData::Proximos7Dias, qua, {2026, 6, 25}, false},
        {TFaixaData::Proximos7Dias, qua, qua, false},
        {TFaixaData::ProximaSemana, qua, {2026, 6, 21}, true},
        {TFaixaData::ProximaSemana, qua, {2026, 6, 27}, true},
        {TFaixaData::ProximaSemana, qua, {2026, 6, 28}, false},
        {TFaixaData::ProximaSemana, qua, {2026, 6, 20}, false},
        {TFaixaData::Proximos14Dias, qua, {2026, 7, 1}, true},
        {TFaixaData::Proximos14Dias, qua, {2026, 7, 2}, false},
        {TFaixaData::ProximasDuasSemanas, qua, {2026, 7, 4}, true},
        {TFaixaData::ProximasDuasSemanas, qua, {2026, 7, 5}, false},
        {TFaixaData::Proximos30Dias, qua, {2026, 7, 17}, true},
        {TFaixaData::Proximos30Dias, qua, {2026, 7, 18}, false},
        {TFaixaData::ProximoMes, qua, {2026, 7, 31}, true},
        {TFaixaData::ProximoMes, dez, {2027, 1, 1}, true},
        {TFaixaData::ProximoMes, dez, {2026, 1, 5}, false},
        {TFaixaData::ProximoAno, qua, {2027, 12, 31}, true},
        {TFaixaData::ProximoAno, qua, {2026, 12, 31}, false},
        {TFaixaData::Futuro, qua, {2026, 6, 18}, true},
        {TFaixaData::Futuro, qua, qua, false},
        {TFaixaData::Hoje, qua, QDate(), false},
    };
    // The message gives the range, today and the day tested, because a failure inside the loop
    // would not tell which case it was.
    for (const Caso &c : casos)
        EXPECT_EQ(faixaContem(c.faixa, c.dia, c.hoje), c.dentro)
            << textoPlataforma(c.faixa).toStdString() << " " << c.hoje.toString(Qt::ISODate).toStdString() << " "
            << c.dia.toString(Qt::ISODate).toStdString();
    // Every range of the list is one of these cases' ranges.
    QSet<int> vistas;
    for (const Caso &c : casos)
        vistas.insert(int(c.faixa));
    // A set counts each range once however many cases it has, so a range added to the list without
    // a case here makes the sizes differ.
    EXPECT_EQ(vistas.size(), int(faixasData().size()));
    // A timestamp counts by its day.
    TCondicaoFiltro hoje{TOperadorFiltro::Igual, {}, TFaixaData::Hoje};
    // The last second of the day still counts as today, and an empty value belongs to no day. Both
    // calls pass the day in, so no clock is read.
    EXPECT_TRUE(hoje.aceita(QDateTime(qua, QTime(23, 59, 59)), QString(), qua));
    EXPECT_FALSE(hoje.aceita(QVariant(), QString(), qua));
}

TEST_F(FiltroGrade, OperadoresDeixamAsLinhasCertas)
{
    using O = TOperadorFiltro;
    struct Caso
    {
        const char *nome;
        int coluna;
        std::vector<TCondicaoFiltro> condicoes;
        // True joins the conditions with or, false with and; it makes no difference when there is
        // only one.
        bool ou;
        QStringList linhas;
    };
    // Builds a condition with no date range, so the operator and its value decide. Leaving the
    // value out suits the two operators that test for emptiness.
    const auto c = [](O o, QVariant v = {}) { return TCondicaoFiltro{o, std::move(v), std::nullopt}; };
    const auto s = [](const char *t) { return QVariant(QString::fromUtf8(t)); };
    // The rows expected under an amount include "-" because its amount is 0, while Daniel, with no
    // amount, passes none of the order comparisons. Comparing numbers keeps 9 below 10, which text
    // would not. The negated operators keep rows with an empty name. Patterns ignore case and must
    // cover the whole text: "souza" alone finds nothing, "%souza" finds two rows, and in "Edu__"
    // each mark stands for one character, here "_" and "1".
    const Caso casos[] = {
        {"igual sem caixa", cNome, {c(O::Igual, s("ana souza"))}, false, {"Ana Souza"}},
        {"diferente mantém a linha vazia",
         cNome,
         {c(O::Diferente, s("Daniel"))},
         false,
         {"Ana Souza", "bruno lima", "CARLA SOUZA", "-", "Edu_1"}},
        {"menor em número, não em texto", cValor, {c(O::Menor, 10.0)}, false, {"Ana Souza", "-", "Edu_1"}},
        {"menor ou igual", cValor, {c(O::MenorIgual, 10.0)}, false, {"Ana Souza", "bruno lima", "-", "Edu_1"}},
        {"maior", cValor, {c(O::Maior, 10.0)}, false, {"CARLA SOUZA"}},
        {"maior ou igual", cValor, {c(O::MaiorIgual, 9.0)}, false, {"Ana Souza", "bruno lima", "CARLA SOUZA"}},
        {"data maior", cData, {c(O::Maior, QDate(2026, 6, 10))}, false, {"Ana Souza", "bruno lima"}},
        {"como com %", cNome, {c(O::Como, s("%souza"))}, false, {"Ana Souza", "CARLA SOUZA"}},
        {"como é o texto inteiro", cNome, {c(O::Como, s("souza"))}, false, {}},
        {"como com _", cNome, {c(O::Como, s("Edu__"))}, false, {"Edu_1"}},
        {"ponto do padrão é letra", cNome, {c(O::Como, s("Edu.1"))}, false, {}},
        {"não como", cNome, {c(O::NaoComo, s("%a%"))}, false, {"-", "Edu_1"}},
        {"vazio", cValor, {c(O::Vazio)}, false, {"Daniel"}},
        {"não vazio", cNome, {c(O::NaoVazio)}, false, {"Ana Souza", "bruno lima", "CARLA SOUZA", "Daniel", "Edu_1"}},
        {"inicia com", cNome, {c(O::IniciaCom, s("b"))}, false, {"bruno lima"}},
        {"não inicia com",
         cNome,
         {c(O::NaoIniciaCom, s("c"))},
         false,
         {"Ana Souza", "bruno lima", "Daniel", "-", "Edu_1"}},
        {"finaliza com", cNome, {c(O::FinalizaCom, s("LIMA"))}, false, {"bruno lima"}},
        {"não finaliza com", cNome, {c(O::NaoFinalizaCom, s("a"))}, false, {"Daniel", "-", "Edu_1"}},
        {"valor formatado", cValor, {c(O::Igual, 1234.5)}, false, {"CARLA SOUZA"}},
        {"duas condições E", cValor, {c(O::Maior, 0.0), c(O::Menor, 100.0)}, false, {"Ana Souza", "bruno lima"}},
        {"duas condições OU", cValor, {c(O::Menor, 0.0), c(O::Maior, 100.0)}, true, {"CARLA SOUZA", "Edu_1"}},
        {"faixa de datas", cData, {{O::Igual, {}, TFaixaData::Ultimos7Dias}}, false, {"bruno lima", "CARLA SOUZA"}},
        {"faixa e valor",
         cData,
         {{O::Igual, {}, TFaixaData::EsteMes}, c(O::Diferente, QDate(2026, 6, 17))},
         false,
         {"bruno lima", "CARLA SOUZA", "Daniel"}},
        {"data vazia", cData, {c(O::Vazio)}, false, {"Edu_1"}},
    };
    for (const Caso &k : casos) {
        // Adds the case's name to any failure below, since all the cases share the same lines.
        SCOPED_TRACE(k.nome);
        filtro.setFiltroColuna(k.coluna, {k.condicoes, k.ou});
        EXPECT_EQ(nomesVisiveis(), k.linhas);
        // The filter model is shared by all the cases; a filter left on one column would narrow
        // the next case on another. The count of 6 confirms that each case starts from the full
        // grid.
        filtro.limpaFiltroColuna(k.coluna);
        EXPECT_EQ(filtro.rowCount(), 6);
    }
    // The columns' filters hold together; the dataset keeps all its rows.
    filtro.setFiltroColuna(cNome, {{c(O::Como, s("%SOUZA"))}, false});
    // The name alone leaves Ana and CARLA; the date alone leaves Ana. Setting the second column's
    // filter must not replace the first's.
    filtro.setFiltroColuna(cData, {{{O::Igual, {}, TFaixaData::Hoje}}, false});
    EXPECT_EQ(nomesVisiveis(), QStringList{QStringLiteral("Ana Souza")});
    // The rows are hidden in the filter model and not in the dataset, so other users of the same
    // dataset are not affected.
    EXPECT_EQ(cds.RecordCount(), 6);
    filtro.limpaFiltros();
    EXPECT_FALSE(filtro.temFiltro());
    EXPECT_EQ(filtro.rowCount(), 6);
}

TEST_F(FiltroGrade, EscolhasDaListaFiltramAGrade)
{
    struct Caso
    {
        int coluna;
        QString item;
        QStringList linhas;
    };
    // The items are written as the user reads them. The month before June 2026 holds only 31/05,
    // the nameless row's date, and no row is dated after 17/06.
    const Caso casos[] = {
        {cData, QStringLiteral("é hoje"), {"Ana Souza"}},
        {cData, QStringLiteral("foi ontem"), {"bruno lima"}},
        {cData, QStringLiteral("últimos sete dias"), {"bruno lima", "CARLA SOUZA"}},
        {cData, QStringLiteral("último mês"), {"-"}},
        {cData, QStringLiteral("no futuro"), {}},
        {cData, QStringLiteral("(Branco)"), {"Edu_1"}},
        {cData, QStringLiteral("10/06/2026"), {"CARLA SOUZA"}},
        {cNome, QStringLiteral("(Preenchido)"), {"Ana Souza", "bruno lima", "CARLA SOUZA", "Daniel", "Edu_1"}},
        {cNome, QStringLiteral("Daniel"), {"Daniel"}},
        {cValor, QStringLiteral("(Branco)"), {"Daniel"}},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.item.toStdString());
        TListaFiltroGrade lista(filtro, k.coluna);
        const auto achados = lista.findItems(k.item, Qt::MatchExactly);
        // Stops the test before first() is called on an empty result, and also catches a text that
        // appears twice in the list.
        ASSERT_EQ(achados.size(), 1);
        // escolhe takes the row number in the list, so the item found by its text is turned back
        // into its row.
        lista.escolhe(lista.row(achados.first()));
        EXPECT_EQ(nomesVisiveis(), k.linhas);
        // "(Todos)" takes the column's filter away.
        TListaFiltroGrade todos(filtro, k.coluna);
        todos.escolhe(0);
        // A column without a filter is reported as a null pointer, which callers have to expect.
        EXPECT_EQ(filtro.filtroColuna(k.coluna), nullptr);
        EXPECT_EQ(filtro.rowCount(), 6);
    }
    // A list acts once: a second choice of the same list changes nothing.
    TListaFiltroGrade lista(filtro, cNome);
    lista.escolhe(4);
    lista.escolhe(0);
    EXPECT_EQ(nomesVisiveis(), QStringList{QStringLiteral("Ana Souza")});
    filtro.limpaFiltros();

    // "(Personalizar...)" opens the custom dialog for the column.
    int colunaAberta = -1;
    // Taken by reference because the hook is shared by all the lists: assigning to a copy would
    // leave the real dialog in place.
    auto &abre = TListaFiltroGrade::AbreDialogoPersonalizado();
    // A copy of the hook, kept to be put back. The replacement refers to a local of this test and
    // must not remain after it.
    const auto anterior = abre;
    abre = [&colunaAberta](TModeloFiltroGrade &, int c, QWidget *) { colunaAberta = c; };
    TListaFiltroGrade outra(filtro, cValor);
    // Row 1 is the custom entry; it hands the column over to the hook and the dialog itself is not
    // shown.
    outra.escolhe(1);
    abre = anterior;
    EXPECT_EQ(colunaAberta, cValor);
}

TEST_F(FiltroGrade, DialogoPersonalizadoLeOsValoresPeloTipoDaColuna)
{
    std::vector<TPedidoMensagem> pedidos;
    // Answers at once, so a refused value does not leave the test waiting on a box, and keeps the
    // request so that its text can be checked.
    setRespondedorMensagens([&pedidos](const TPedidoMensagem &p) {
        pedidos.push_back(p);
        return TRespostaMensagem::Ok;
    });
    // A text the box does not have gives index -1, which leaves nothing selected, so the operator
    // must be spelt exactly as the table has it.
    const auto escolhe = [](QComboBox *c, const QString &t) { c->setCurrentIndex(c->findText(t)); };
    {
        // Amounts as the grid shows them, thousands and decimal marks included.
        TDialogoFiltroPersonalizado d(filtro, cValor);
        escolhe(d.CbxOperador1, QStringLiteral("maior ou igual a"));
        d.CbxValor1->setEditText(QStringLiteral("1.234,5"));
        EXPECT_TRUE(d.aplica());
        // "1.234,5" is read as 1234.5, and the limit itself passes. Had the point been taken as a
        // decimal mark, 9 and 10 would have passed too.
        EXPECT_EQ(nomesVisiveis(), QStringList{QStringLiteral("CARLA SOUZA")});
    }
    {
        // Or between two conditions; the dialog opens with the filter in force.
        TDialogoFiltroPersonalizado d(filtro, cValor);
        // This is a new dialog: it fills its first line from the filter the previous one left in
        // the model. The blocks up to the clearing below therefore depend on their order.
        EXPECT_EQ(d.CbxOperador1->currentText(), QStringLiteral("maior ou igual a"));
        EXPECT_EQ(d.CbxValor1->currentText(), QStringLiteral("1234,5")); // as the grid shows it
        // This operator needs no value, so the second value box is left as it is.
        escolhe(d.CbxOperador2, QStringLiteral("vazio"));
        d.RbOu->setChecked(true);
        EXPECT_TRUE(d.aplica());
        // CARLA passes by 1234.5 and Daniel by having no amount; joined with and, no row could
        // pass both conditions.
        EXPECT_EQ(nomesVisiveis(), (QStringList{QStringLiteral("CARLA SOUZA"), QStringLiteral("Daniel")}));
    }
    {
        // A value that is not a number: "Regra inválida", and the filter in force stays.
        TDialogoFiltroPersonalizado d(filtro, cValor);
        // Drops the second condition that the dialog took over from the filter, so the only thing
        // left to refuse is the value in the first line.
        escolhe(d.CbxOperador2, QString());
        d.CbxValor1->setEditText(QStringLiteral("dez"));
        EXPECT_FALSE(d.aplica());
        ASSERT_EQ(pedidos.size(), 1u);
        EXPECT_EQ(pedidos[0].texto, QStringLiteral("Regra inválida"));
        EXPECT_EQ(pedidos[0].texto, daTabela(u"Invalid value"));
        // Still the two rows of the earlier or filter: the values are checked before anything
        // reaches the model.
        EXPECT_EQ(nomesVisiveis(), (QStringList{QStringLiteral("CARLA SOUZA"), QStringLiteral("Daniel")}));
    }
    // The filter left on the amounts would otherwise also narrow the rows of the date test that
    // follows.
    filtro.limpaFiltros();
    {
        // Dates typed as dd/mm/yyyy; an impossible one is refused.
        TDialogoFiltroPersonalizado d(filtro, cData);
        escolhe(d.CbxOperador1, QStringLiteral("menor que"));
        d.CbxValor1->setEditText(QStringLiteral("31/02/2026"));
        // 31/02 is refused and not moved on to a day in March. The same dialog can then be
        // corrected and applied again.
        EXPECT_FALSE(d.aplica());
        d.CbxValor1->setEditText(QStringLiteral("10/06/2026"));
        EXPECT_TRUE(d.aplica());
        // Only 09/06 and 31/05 come before the limit: 10/06 itself is left out, and so is the row
        // with no date.
        EXPECT_EQ(nomesVisiveis(), (QStringList{QStringLiteral("Daniel"), QStringLiteral("-")}));
        filtro.limpaFiltros();
    }
    {
        // A pattern stays text, even on a number column; no operator on either line clears it.
        TDialogoFiltroPersonalizado d(filtro, cValor);
        escolhe(d.CbxOperador1, QStringLiteral("contem"));
        d.CbxValor1->setEditText(QStringLiteral("1%"));
        EXPECT_TRUE(d.aplica());
        // "1%" is matched against the amounts as text, so "10" and "1234,5" pass. It could not be
        // read as a number, which shows that this operator skips that check.
        EXPECT_EQ(nomesVisiveis(), (QStringList{QStringLiteral("bruno lima"), QStringLiteral("CARLA SOUZA")}));
        escolhe(d.CbxOperador1, QString());
        // With both operators blank the dialog succeeds and removes the column's filter, where a
        // bad value makes it fail and keep the filter.
        EXPECT_TRUE(d.aplica());
        EXPECT_FALSE(filtro.temFiltro());
    }
}

TEST_F(FiltroGrade, GradeComOFiltroAbreAListaPelaMarca)
{
    QTableView grade;
    grade.resize(600, 300);
    // The grid gets a filter model of its own, separate from the fixture's filtro though both read
    // the same table model.
    TModeloFiltroGrade *f = instalaFiltroGrade(grade, modelo.get());
    ASSERT_NE(f, nullptr);
    // The new model needs the test's day as well, or "é hoje" would be compared with the real
    // date.
    f->Hoje = filtro.Hoje;
    EXPECT_EQ(grade.model(), f);
    ASSERT_NE(qobject_cast<TCabecalhoFiltro *>(grade.horizontalHeader()), nullptr);
    grade.show();
    // The header must be laid out before its section positions and sizes are used to aim the
    // mouse.
    QApplication::processEvents();
    // Pressing a column's mark opens that column's list; a press beside it stays the header's.
    QHeaderView *cab = grade.horizontalHeader();
    // The section's rectangle in the header viewport's coordinates, the same that the mouse events
    // use; the mark's area is worked out from it.
    const QRect secao(cab->sectionViewportPosition(cData), 0, cab->sectionSize(cData), cab->height());
    int marcas = 0, cliques = 0;
    // The right column adds 1 and another adds 100, so a total of 1 proves both that there was one
    // press and that it named the date column.
    QObject::connect(qobject_cast<TCabecalhoFiltro *>(cab), &TCabecalhoFiltro::marcaPressionada, &grade,
                     [&marcas](int c) { marcas += c == cData ? 1 : 100; });
    QObject::connect(cab, &QHeaderView::sectionPressed, &grade, [&cliques](int) { ++cliques; });
    QMouseEvent naMarca(QEvent::MouseButtonPress, QPointF(TCabecalhoFiltro::areaMarca(secao).center()),
                        cab->viewport()->mapToGlobal(QPointF(TCabecalhoFiltro::areaMarca(secao).center())),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns after the event has been handled, so the counters can be read right away.
    QApplication::sendEvent(cab->viewport(), &naMarca);
    EXPECT_EQ(marcas, 1);
    // A press on the mark is kept from the header: were it also reported as a section press,
    // opening the list would act on the column as well.
    EXPECT_EQ(cliques, 0);
    // Four pixels from the section's left edge, on the caption's side and outside the mark.
    QMouseEvent aoLado(QEvent::MouseButtonPress, QPointF(secao.left() + 4, secao.center().y()),
                       cab->viewport()->mapToGlobal(QPointF(secao.left() + 4, secao.center().y())), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cab->viewport(), &aoLado);
    // Completes the click, so the header is not left believing that the button is still down.
    QMouseEvent solta(QEvent::MouseButtonRelease, QPointF(secao.left() + 4, secao.center().y()),
                      cab->viewport()->mapToGlobal(QPointF(secao.left() + 4, secao.center().y())), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(cab->viewport(), &solta);
    EXPECT_EQ(marcas, 1);
    EXPECT_EQ(cliques, 1);
    // Looked up among the grid's children: the list opened by the first press belongs to the grid
    // and is still open after the click beside the mark.
    TListaFiltroGrade *lista = grade.findChild<TListaFiltroGrade *>();
    ASSERT_NE(lista, nullptr);
    EXPECT_TRUE(lista->isVisible());
    EXPECT_EQ(lista->windowType(), Qt::Popup);
    const auto hoje = lista->findItems(QStringLiteral("é hoje"), Qt::MatchExactly);
    ASSERT_EQ(hoje.size(), 1);
    // The choice closes the list and filters the grid's own model, leaving the one row dated
    // 17/06.
    lista->escolhe(lista->row(hoje.first()));
    EXPECT_FALSE(lista->isVisible());
    EXPECT_EQ(f->rowCount(), 1);
    EXPECT_EQ(grade.model()->index(0, cNome).data().toString(), QStringLiteral("Ana Souza"));
}

TEST_F(FiltroGrade, ListaAbertaGuardaSuasTeclasNoTecladoDeTerminal)
{
    // The terminal keyboard leaves an open list its arrows and its Enter.
    TAppKeyEvent teclado;
    // Switches the terminal keyboard's handling on for this test; teclado is local, so it ends
    // with the test.
    teclado.Active = true;
    QTableView grade;
    grade.resize(600, 300);
    TModeloFiltroGrade *f = instalaFiltroGrade(grade, modelo.get());
    f->Hoje = filtro.Hoje;
    grade.show();
    QApplication::processEvents();
    TListaFiltroGrade *lista = abreListaFiltro(grade, cData);
    ASSERT_NE(lista, nullptr);
    // Row 4 is the first range, right after the four fixed entries, so one step down lands on "é
    // hoje".
    lista->setCurrentRow(4); // "foi ontem"
    // Sent through the application, so event filters installed on it see the key before the list
    // does, as with a real one.
    const auto tecla = [lista](int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(lista, &e);
    };
    tecla(Qt::Key_Down);
    EXPECT_EQ(lista->currentItem()->text(), QStringLiteral("é hoje"));
    // Enter must choose the current item. The grid staying visible and the single row left show
    // that the key was used by the list and by nothing else.
    tecla(Qt::Key_Return);
    EXPECT_TRUE(grade.isVisible());
    ASSERT_EQ(f->rowCount(), 1);
    EXPECT_EQ(f->index(0, cNome).data().toString(), QStringLiteral("Ana Souza"));
}

// Saves the grid with a date column's filter list open and the custom dialog, as the user sees
// them, in the build folder, when the run asks for it (under xvfb-run, with TAVIR_CAPTURAS set).
TEST_F(FiltroGrade, CapturaDaListaDeFiltro)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    // Skipped and not failed: an ordinary run has no folder to write the pictures to.
    if (!pasta)
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    QTableView grade;
    grade.resize(640, 420);
    instalaFiltroGrade(grade, modelo.get());
    grade.horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grade.show();
    QApplication::processEvents();
    TListaFiltroGrade *lista = abreListaFiltro(grade, cData);
    ASSERT_NE(lista, nullptr);
    // Lets the list be laid out and painted before it is grabbed.
    QApplication::processEvents();
    // The list is a window of its own: it is drawn over the grid where it stands.
    QImage imagem(grade.size(), QImage::Format_ARGB32);
    // A new QImage starts with undefined pixels, so it is filled before anything is drawn on it.
    imagem.fill(Qt::white);
    {
        // The block ends the painter before the image is saved; the grid is drawn first so that
        // the list covers it.
        QPainter p(&imagem);
        p.drawPixmap(0, 0, grade.grab());
        // The list's position is in screen coordinates because it is a window, and is mapped to
        // the grid's. Whatever falls outside the grid's size is cut from the picture.
        p.drawPixmap(grade.mapFromGlobal(lista->pos()), lista->grab());
    }
    const QDir dir(QString::fromLocal8Bit(pasta));
    // save returns false when the folder does not exist or cannot be written, and the test then
    // fails.
    EXPECT_TRUE(imagem.save(dir.filePath(QStringLiteral("filtro_grade_lista.png"))));
    // The list is a popup, which holds the mouse and keyboard while open, so it is closed before
    // the dialog is shown.
    lista->close();
    TDialogoFiltroPersonalizado d(filtro, cNome);
    d.show();
    QApplication::processEvents();
    EXPECT_TRUE(d.grab().save(dir.filePath(QStringLiteral("filtro_grade_personalizar.png"))));
}

} // namespace
} // namespace tavir

namespace tavir {
namespace {

// A column fitted to its contents shows its caption whole beside the mark, short captions too
// (whatever margin the style keeps), in a table and in a tree.
TEST(CabecalhoFiltro, ColunaAjustadaCabeOTituloEAMarca)
{
    TClientDataSet cds{QStringLiteral("cdsCurtos")};
    const QStringList titulos = {QStringLiteral("UF"), QStringLiteral("Nº"), QStringLiteral("Valor"), QStringLiteral("Período de referência")};
    // The fields hold two characters, so the contents are narrow and the caption is what decides
    // the width of the longer columns.
    for (int i = 0; i < titulos.size(); ++i)
        cds.FieldDefs().Add(QStringLiteral("C%1").arg(i), TFieldType::ftString, 2);
    cds.CreateDataSet();
    // The labels are set on the fields, which exist once the dataset has been created.
    for (int i = 0; i < titulos.size(); ++i)
        cds.Fields(i).setDisplayLabel(titulos[i]);
    cds.Append();
    for (int i = 0; i < titulos.size(); ++i)
        cds.Fields(i).setAsString(QStringLiteral("DV"));
    cds.Post();
    TDataSource fonte;
    fonte.setDataSet(&cds);
    TDataSetTableModel modelo(&fonte);
    // Both views are declared after the model they show, so they are destroyed before it.
    QTableView grade;
    instalaFiltroGrade(grade, &modelo);
    QTreeView arvore;
    auto *cab = new TCabecalhoFiltro(&arvore);
    // The tree takes ownership of the header, so it is not deleted here. The table gets its own
    // through instalaFiltroGrade.
    arvore.setHeader(cab);
    arvore.setModel(&modelo);
    // Both views are shown so that their fonts and style are settled before any width is measured.
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(&grade), static_cast<QAbstractItemView *>(&arvore)}) {
        v->resize(900, 200);
        v->show();
    }
    QApplication::processEvents();
    for (int c = 0; c < titulos.size(); ++c) {
        grade.resizeColumnToContents(c);
        arvore.resizeColumnToContents(c);
        for (QHeaderView *h : {grade.horizontalHeader(), arvore.header()}) {
            // The smallest width that fits: the caption in the header's own font, a margin on each
            // side and the mark. It is worked out from the header class's constants, so it follows
            // them if they change.
            const int precisa = h->fontMetrics().horizontalAdvance(titulos[c]) + 2 * TCabecalhoFiltro::kMargemTitulo +
                                TCabecalhoFiltro::kLarguraMarca;
            // A minimum and not an exact width, since the style may add room of its own.
            EXPECT_GE(h->sectionSize(c), precisa) << titulos[c].toStdString();
        }
    }
}

} // namespace
} // namespace tavir
