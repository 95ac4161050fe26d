/*
 * Tests the paged edit form from its SQL text to its buttons. The form splits the query into
 * clauses and builds a paged select and a count from them; the count gives the number of pages,
 * and each page is then loaded into a client dataset that feeds the label, the page list and the
 * navigator. User filters and grid sorting change those clauses and start the paging again. The
 * database tests share one set of rows created once for the suite, while the parsing, filter
 * conversion and validation tests need no connection.
 */
#include "banco_formularios.h"

#include "forms/framework/frm_pad_form_man_edit.h"
#include "platform/errors/errors.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QThread>

#include <gtest/gtest.h>

namespace tavir {
namespace {

// The paged edit form over the test database and a chosen period.
class FormPaginadoTeste : public TFrmPadFormManEdit
{
public:
    // The connection is kept by reference and must outlive the form. The fixture's database does,
    // as it is deleted only after the last test of the suite.
    FormPaginadoTeste(TSQLConnection &pCon, int pMovimento) : m_con(pCon), m_movimento(pMovimento)
    {
        // The order by a number that is unique within the period is what makes the pages
        // repeatable; without a fixed order a row could appear on two pages or on none.
        sqldsGenericoConsultaPaginacao.setCommandText(
            QStringLiteral("select T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_UF from T110_PARTICIPANTE "
                           "where T000_MOVIMENTO = :MOVIMENTO order by T001_SEQUENCIAL"));
    }
    // The base form asks these two overrides where to run its query and which period to bind to
    // :MOVIMENTO.
    TSQLConnection *conexaoConsulta() const override { return &m_con; }
    int movimentoConsulta() const override { return m_movimento; }

    //! Every page from the first, the list's column read on each row, in order.
    QStringList todasAsPaginas(const QString &pColuna)
    {
        QStringList out;
        // With zero pages nothing is loaded and the result is empty. Otherwise the last page stays
        // loaded, and callers rely on that when they check the label and buttons afterwards.
        for (int p = 1; p <= controlePaginacaoInfo.qtd_paginas; ++p) {
            CarregaPagina(p);
            for (cdsGenericoConsultaPaginacao.First(); !cdsGenericoConsultaPaginacao.Eof(); cdsGenericoConsultaPaginacao.Next())
                out << cdsGenericoConsultaPaginacao.FieldByName(pColuna).AsString();
        }
        return out;
    }

    // Sorting is applied by a timer and not by the call that reports it. This runs the event loop
    // until the timer stops, or for 5 seconds at most, and returns without an error on a timeout,
    // so the caller's own checks have to catch it.
    void esperaOrdem()
    {
        QElapsedTimer t;
        t.start();
        while (TimerOrderBy.isActive() && t.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        // One more pass handles events still queued when the timer stopped.
        QCoreApplication::processEvents();
    }

private:
    TSQLConnection &m_con;
    int m_movimento;
};

class FormPaginadoBanco : public ::testing::Test
{
protected:
    // Runs once for the whole suite because the rows are many. Tests read this data in common, so
    // none of them may change it.
    static void SetUpTestSuite()
    {
        banco = new test::BancoFormularios(QStringLiteral("paginado"));
        // The sizes surround the page limit of 5000: exactly one page, one row more, and two full
        // pages plus a partial one. Period 10 gets no rows and serves as the empty case.
        banco->participantes(11, 5000);
        banco->participantes(12, 5001);
        banco->participantes(13, 12001);
        banco->participantes(14, 30);
        // The doubled quote stores a single one, so the name itself reads like the end of a
        // literal followed by a second statement.
        banco->ddl(QStringLiteral("update T110_PARTICIPANTE set T110_NOME = 'D''Ávila; delete from T110_PARTICIPANTE --' "
                                  "where T000_MOVIMENTO = 14 and T001_SEQUENCIAL = 7"));
        // This name contains the word that the filter language uses as an operator. Rows 7 and 8
        // are also the only ones of the period whose name lacks "Participante".
        banco->ddl(QStringLiteral("update T110_PARTICIPANTE set T110_NOME = 'Comércio contem tudo' "
                                  "where T000_MOVIMENTO = 14 and T001_SEQUENCIAL = 8"));
    }
    static void TearDownTestSuite()
    {
        delete banco;
        banco = nullptr;
    }
    static inline test::BancoFormularios *banco = nullptr;
};

TEST_F(FormPaginadoBanco, PaginasVeemCadaLinhaUmaVez)
{
    // rotuloInicial is the label with page 1 loaded and rotuloFinal the one with the last page
    // loaded.
    struct Caso
    {
        int movimento, linhas, paginas;
        QString qtdPaginas, rotuloInicial, rotuloFinal;
    };
    // Pages are the total divided by 5000, rounded up: 12001 gives 3. The label shows the rows
    // reached so far and the total, so page 3 reads 12001 and not 15000; with a single page or
    // none only the total appears.
    const Caso casos[] = {
        {10, 0, 0, QStringLiteral("0000"), QStringLiteral("0 "), QStringLiteral("0 ")},
        {11, 5000, 1, QStringLiteral("0001"), QStringLiteral("5000 "), QStringLiteral("5000 ")},
        {12, 5001, 2, QStringLiteral("0002"), QStringLiteral("5000 / 5001 "), QStringLiteral("5001 / 5001 ")},
        {13, 12001, 3, QStringLiteral("0003"), QStringLiteral("5000 / 12001 "), QStringLiteral("12001 / 12001 ")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.movimento);
        FormPaginadoTeste form(banco->con, c.movimento);
        form.IniciaPaginacao();
        const TControlePaginacaoInfo &i = form.controlePaginacaoInfo;
        EXPECT_EQ(i.qtd_reg_total, c.linhas);
        EXPECT_EQ(i.qtd_reg_pagina, 5000);
        EXPECT_EQ(i.qtd_paginas, c.paginas);
        // The current page is 1 even when there are no pages at all.
        EXPECT_EQ(i.pagina_atual, 1);
        EXPECT_EQ(form.cbxPaginaAtual->count(), c.paginas);
        EXPECT_EQ(form.edtQtdPaginas->text(), c.qtdPaginas);
        EXPECT_EQ(form.Edicao.TcxLabelRecno->text(), c.rotuloInicial);
        EXPECT_FALSE(form.btnPrimeiraPagina->isEnabled());
        EXPECT_FALSE(form.btnPaginaAnterior->isEnabled());
        EXPECT_EQ(form.btnProximaPagina->isEnabled(), c.paginas > 1);
        EXPECT_EQ(form.btnUltimaPagina->isEnabled(), c.paginas > 1);
        EXPECT_EQ(form.cbxPaginaAtual->isEnabled(), c.paginas > 1);
        // 1000 is the smallest page size the control accepts, so with no more rows than that a
        // change could not alter the paging.
        EXPECT_EQ(form.spnRegistrosPorPagina->isEnabled(), c.linhas > 1000);

        const QStringList vistos = form.todasAsPaginas(QStringLiteral("T001_SEQUENCIAL"));
        EXPECT_EQ(vistos.size(), c.linhas);
        const QSet<QString> unicos(vistos.begin(), vistos.end());
        // The same size as a set and as a list means no row came twice. The loop below then checks
        // that row k carries number k + 1, also across page borders.
        EXPECT_EQ(unicos.size(), c.linhas);
        bool ordem = true;
        for (int k = 0; k < vistos.size(); ++k)
            ordem = ordem && vistos.at(k).toInt() == k + 1;
        EXPECT_TRUE(ordem);
        // An empty period loads no page, so there is no final state to check.
        if (c.paginas > 0) {
            EXPECT_EQ(form.Edicao.TcxLabelRecno->text(), c.rotuloFinal);
            // On the last page the current number equals the page count, so the same four-digit
            // text serves for both.
            EXPECT_EQ(form.cbxPaginaAtual->currentText(), c.qtdPaginas);
            EXPECT_FALSE(form.btnProximaPagina->isEnabled());
            EXPECT_FALSE(form.btnUltimaPagina->isEnabled());
            EXPECT_EQ(form.btnPaginaAnterior->isEnabled(), c.paginas > 1);
        }
    }
}

TEST_F(FormPaginadoBanco, NavegadorAtravessaAsPaginas)
{
    // Page 1 holds 5000 rows and page 2 only row 5001, which is therefore first and last at once:
    // both borders can be tried from it.
    FormPaginadoTeste form(banco->con, 12);
    form.IniciaPaginacao();
    TClientDataSet &l = form.cdsGenericoConsultaPaginacao;
    const auto seq = [&l] { return l.FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsInteger(); };
    l.Last();
    form.DxNavigatorButtonsButtonClick(2); // Next on the last row of page 1: page 2, first row
    EXPECT_EQ(form.controlePaginacaoInfo.pagina_atual, 2);
    EXPECT_EQ(seq(), 5001);
    form.DxNavigatorButtonsButtonClick(2); // the last row of the last page stays
    EXPECT_EQ(form.controlePaginacaoInfo.pagina_atual, 2);
    EXPECT_EQ(seq(), 5001);
    form.DxNavigatorButtonsButtonClick(1); // Prior on the first row of page 2: the last row of page 1
    EXPECT_EQ(form.controlePaginacaoInfo.pagina_atual, 1);
    EXPECT_EQ(seq(), 5000);
    form.DxNavigatorButtonsButtonClick(1); // inside the page: one row back
    EXPECT_EQ(seq(), 4999);
    // Buttons 3 and 0 go to the ends of the whole result, not of the loaded page, so from row 4999
    // the last row is 5001 on page 2.
    form.DxNavigatorButtonsButtonClick(3);
    EXPECT_EQ(form.controlePaginacaoInfo.pagina_atual, 2);
    EXPECT_EQ(seq(), 5001);
    form.DxNavigatorButtonsButtonClick(0);
    EXPECT_EQ(form.controlePaginacaoInfo.pagina_atual, 1);
    EXPECT_EQ(seq(), 1);
}

TEST_F(FormPaginadoBanco, FiltroComValoresLigadosEOrdemCombinados)
{
    FormPaginadoTeste form(banco->con, 13);
    form.IniciaPaginacao();
    // Changing the value is enough to reload: 12001 rows at 1000 a page make 13 pages.
    form.spnRegistrosPorPagina->setValue(1000); // reloads from page 1
    EXPECT_EQ(form.controlePaginacaoInfo.qtd_paginas, 13);

    // The filter leaves 4000 of the 12001 rows. The count has to be taken again with it, or the
    // form would still offer 13 pages.
    form.aplicaFiltroUsuario(QStringLiteral("T110_UF = 'DV'"));
    EXPECT_TRUE(form.pnlFiltro->isVisibleTo(form.TshPesquisa));
    EXPECT_EQ(form.lbFiltro->text(), QStringLiteral("T110_UF = 'DV'"));
    // The user's value is a parameter of both the list and the count, never text of them.
    EXPECT_EQ(form.queryFiltroInfo.TextFiltro, QStringLiteral("T110_UF = :FILTRO_1"));
    EXPECT_FALSE(form.sqldsGenericoConsultaPaginacao.CommandText().contains(QLatin1String("'DV'")));
    EXPECT_FALSE(form.queryFiltroInfo.QueryTotalReg.contains(QLatin1String("'DV'")));
    EXPECT_EQ(form.controlePaginacaoInfo.qtd_reg_total, 4000);
    EXPECT_EQ(form.controlePaginacaoInfo.qtd_paginas, 4);

    // The flag paired with the column means ascending, so false asks for DESC.
    form.DbgTableViewDataControllerSortingChanged({{QStringLiteral("T110_NOME"), false}});
    form.esperaOrdem();
    EXPECT_EQ(form.queryConsultaInfo.OrderByGrid, QStringLiteral("T110_NOME DESC"));
    // The query's own order stays behind the grid's. Names may repeat in general, and without the
    // unique number rows with equal names could change places between two page loads.
    EXPECT_TRUE(form.sqldsGenericoConsultaPaginacao.CommandText().endsWith(QLatin1String(" ORDER BY T110_NOME DESC, T001_SEQUENCIAL")));
    // Sort and filter together: the count, the label and the pages agree.
    EXPECT_EQ(form.controlePaginacaoInfo.qtd_reg_total, 4000);
    EXPECT_EQ(form.Edicao.TcxLabelRecno->text(), QStringLiteral("1000 / 4000 "));
    const QStringList nomes = form.todasAsPaginas(QStringLiteral("T110_NOME"));
    ASSERT_EQ(nomes.size(), 4000);
    EXPECT_EQ(nomes.first(), QStringLiteral("Participante 12000"));
    EXPECT_EQ(nomes.last(), QStringLiteral("Participante 00003"));
    // The numbers in the names are padded to five digits, so sorting them as text gives the same
    // order as sorting by number.
    QStringList ordenados = nomes;
    std::sort(ordenados.begin(), ordenados.end(), std::greater<>());
    EXPECT_EQ(nomes, ordenados);
    EXPECT_EQ(QSet<QString>(nomes.begin(), nomes.end()).size(), 4000);

    // Removing the grid's order leaves the query's own order, still filtered.
    form.DbgTableViewDataControllerSortingChanged({});
    form.esperaOrdem();
    EXPECT_TRUE(form.sqldsGenericoConsultaPaginacao.CommandText().endsWith(QLatin1String(" ORDER BY T001_SEQUENCIAL")));
    form.CarregaPagina(1);
    // Row 3 is the first that passes the filter, so reading it here proves that dropping the sort
    // did not drop the filter.
    EXPECT_EQ(form.cdsGenericoConsultaPaginacao.FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsInteger(), 3);

    // "Limpar": every row of the period again, from page 1, the filter panel hidden.
    form.btnLimparFiltroClick();
    EXPECT_FALSE(form.pnlFiltro->isVisibleTo(form.TshPesquisa));
    EXPECT_EQ(form.controlePaginacaoInfo.qtd_reg_total, 12001);
    EXPECT_EQ(form.controlePaginacaoInfo.pagina_atual, 1);
    // The values must go with the condition, since no parameter is left to receive them.
    EXPECT_TRUE(form.valoresFiltro().empty());
}

TEST_F(FormPaginadoBanco, ValoresDoUsuarioNaoEntramNoSql)
{
    // The filters are UTF-16 literals because they contain accented letters, and are converted
    // when used.
    struct Caso
    {
        const char16_t *filtro;
        QStringList sequenciais;
    };
    // Two quotes inside a literal stand for one. The last filter is thus a single odd name that
    // matches nobody; if its quotes ended the literal early, the condition would hold for all 30
    // rows.
    const Caso casos[] = {
        {u"T110_NOME = 'D''Ávila; delete from T110_PARTICIPANTE --'", {QStringLiteral("7")}},
        {u"T110_NOME contem 'contem'", {QStringLiteral("8")}},
        {u"T110_NOME não contem 'Participante'", {QStringLiteral("7"), QStringLiteral("8")}},
        {u"T110_COD_PART = 'P00002' or (T110_UF = 'DV' and T001_SEQUENCIAL <= 6)",
         {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("6")}},
        {u"T110_NOME = 'x'' or ''1''=''1'", {}},
    };
    FormPaginadoTeste form(banco->con, 14);
    form.IniciaPaginacao();
    for (const Caso &c : casos) {
        const QString filtro = QString::fromUtf16(c.filtro);
        SCOPED_TRACE(filtro.toStdString());
        // One form serves all cases, so each filter must replace the one before. If they were
        // joined, the second case would look for row 8 among the results of the first and find
        // none.
        form.aplicaFiltroUsuario(filtro);
        QStringList vistos = form.todasAsPaginas(QStringLiteral("T001_SEQUENCIAL"));
        EXPECT_EQ(vistos, c.sequenciais);
        EXPECT_EQ(form.controlePaginacaoInfo.qtd_reg_total, c.sequenciais.size());
    }
    // Text that is not a comparison of the list's columns is refused before anything runs.
    const char16_t *recusados[] = {
        u"T110_NOME = 'x'; delete from T110_PARTICIPANTE",
        u"T110_NOME = 'x' or 1 = 1",
        u"T110_SENHA = 'x'",
        u"T110_NOME = 'sem fim",
        u"T110_NOME = T110_UF",
        u"(select 1 from rdb$database) = 1",
    };
    // The texts try a second statement, a comparison without a column, a column outside the list,
    // an unclosed literal, a column where a value belongs and a subquery.
    for (const char16_t *r : recusados)
        EXPECT_THROW(form.aplicaFiltroUsuario(QString::fromUtf16(r)), TavirError) << QString::fromUtf16(r).toStdString();
    // Asks the table itself and not the form: all 30 rows are still there after filters that
    // carried delete statements.
    EXPECT_EQ(banco->coluna(QStringLiteral("select count(*) from T110_PARTICIPANTE where T000_MOVIMENTO = 14")),
              QStringList{QStringLiteral("30")});
    // A sort column that is not one of the list's is refused as well.
    EXPECT_THROW(form.DbgTableViewDataControllerSortingChanged({{QStringLiteral("1; drop table T110_PARTICIPANTE"), true}}), TavirError);
}

TEST(FormPaginado, DecomposicaoDaConsulta)
{
    // Holds the query, the five clauses expected from it, and the two statements built from them.
    struct Caso
    {
        const char *sql;
        const char *select, *from, *where, *groupBy, *orderBy;
        const char *paginada, *total;
    };
    // The text comes back in upper case. The count drops ORDER BY, which cannot change a total.
    // With GROUP BY, a plain COUNT(*) would return one count for each group, so the grouped query
    // becomes a subquery and its rows are counted instead.
    const Caso casos[] = {
        {"select a, b from T110_PARTICIPANTE where T000_MOVIMENTO = :MOVIMENTO order by b",
         "A, B", "T110_PARTICIPANTE", "T000_MOVIMENTO = :MOVIMENTO", "", "B",
         "SELECT FIRST :QTD_FIRST_REG SKIP :QTD_SKIP_REG A, B FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :MOVIMENTO ORDER BY B",
         "SELECT COUNT(*) AS TOTAL FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :MOVIMENTO"},
        {"select * from T110_PARTICIPANTE order by T110_NOME", "*", "T110_PARTICIPANTE", "", "", "T110_NOME",
         "SELECT FIRST :QTD_FIRST_REG SKIP :QTD_SKIP_REG * FROM T110_PARTICIPANTE ORDER BY T110_NOME",
         "SELECT COUNT(*) AS TOTAL FROM T110_PARTICIPANTE"},
        {"select T110_UF, count(*) from T110_PARTICIPANTE where T000_MOVIMENTO = :MOVIMENTO group by T110_UF",
         "T110_UF, COUNT(*)", "T110_PARTICIPANTE", "T000_MOVIMENTO = :MOVIMENTO", "T110_UF", "",
         "SELECT FIRST :QTD_FIRST_REG SKIP :QTD_SKIP_REG T110_UF, COUNT(*) FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :MOVIMENTO GROUP BY T110_UF",
         "SELECT COUNT(*) AS TOTAL FROM (SELECT 1 AS UM FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :MOVIMENTO GROUP BY T110_UF)"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.sql);
        TFrmPadFormManEdit form;
        form.sqldsGenericoConsultaPaginacao.setCommandText(QString::fromLatin1(c.sql));
        form.DecompoeConsulta();
        // A reference, so the checks after MontaConsultaPaginada see the rebuilt statement.
        const TQueryConsultaInfo &q = form.queryConsultaInfo;
        EXPECT_EQ(q.Select, QString::fromLatin1(c.select));
        EXPECT_EQ(q.From, QString::fromLatin1(c.from));
        EXPECT_EQ(q.Where, QString::fromLatin1(c.where));
        EXPECT_EQ(q.GroupBy, QString::fromLatin1(c.groupBy));
        EXPECT_EQ(q.OrderBy, QString::fromLatin1(c.orderBy));
        EXPECT_EQ(q.QueryPaginacao, QString::fromLatin1(c.paginada));
        EXPECT_EQ(q.QueryTotalReg, QString::fromLatin1(c.total));
        // Decomposing also replaces the dataset's command with the paged one, so the original text
        // is no longer there afterwards.
        EXPECT_EQ(form.sqldsGenericoConsultaPaginacao.CommandText(), q.QueryPaginacao);
        // The grid's order goes first, the query's own order breaks ties.
        form.queryConsultaInfo.OrderByGrid = QStringLiteral("A ASC, B DESC");
        // Rebuilds the statements from the stored clauses without reading the SQL again, so
        // DecompoeConsulta must have run before.
        form.MontaConsultaPaginada();
        // An empty expected order means the query had none, and then the grid's order must end the
        // text without a trailing comma.
        EXPECT_TRUE(q.QueryPaginacao.endsWith(*c.orderBy ? QStringLiteral(" ORDER BY A ASC, B DESC, ") + QString::fromLatin1(c.orderBy)
                                                         : QStringLiteral(" ORDER BY A ASC, B DESC")));
    }
    // The entry's own filter joins the query's condition.
    TColecaoForms colecao;
    TConfigForm entrada(&colecao);
    entrada.TemFiltro = true;
    // Unlike a filter typed by the user, the entry's condition goes into the SQL as written,
    // quotes included.
    entrada.Filtros = QStringLiteral("T110_UF = 'DV'");
    TFrmPadFormManEdit form;
    form.setConfiguracoes(&entrada);
    form.sqldsGenericoConsultaPaginacao.setCommandText(QStringLiteral("select * from T110_PARTICIPANTE where T000_MOVIMENTO = :MOVIMENTO"));
    form.DecompoeConsulta();
    EXPECT_EQ(form.queryConsultaInfo.QueryTotalReg,
              QStringLiteral("SELECT COUNT(*) AS TOTAL FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :MOVIMENTO AND T110_UF = 'DV'"));
    // Lets go of the entry while both objects still exist.
    form.setConfiguracoes(nullptr);

    // SELECT is looked for first, so the update reports that clause although it lacks FROM too.
    for (const auto &[sql, erro] : {std::pair{"update T110_PARTICIPANTE set T110_UF = 'x'", "Erro: Cláusula Select não encontrada"},
                                    std::pair{"select 1", "Erro: Cláusula From não encontrada"}}) {
        TFrmPadFormManEdit f;
        f.sqldsGenericoConsultaPaginacao.setCommandText(QString::fromLatin1(sql));
        try {
            f.DecompoeConsulta();
            // Reached only when no exception came, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << sql;
        } catch (const TavirError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(erro));
        }
    }
}

TEST(FormPaginado, ConversaoDoFiltro)
{
    const QStringList colunas{QStringLiteral("T110_NOME"), QStringLiteral("T110_UF"), QStringLiteral("T001_SEQUENCIAL")};
    // Column names are matched without regard to case and written as in the list. Values are
    // numbered from left to right, and the parentheses and operators keep their places.
    const TFiltroSql f = converteFiltroConsulta(
        QStringLiteral("t110_nome contem 'Silva' and not (T110_UF <> 'DV' or T001_SEQUENCIAL >= 10) or T110_UF is not null"), colunas);
    EXPECT_EQ(f.Condicao, QStringLiteral("T110_NOME LIKE :FILTRO_1 AND NOT (T110_UF <> :FILTRO_2 OR T001_SEQUENCIAL >= :FILTRO_3) OR "
                                         "T110_UF IS NOT NULL"));
    // Four comparisons give three values, because IS NOT NULL takes none. The unquoted 10 becomes
    // a parameter as well, and contem adds the percent signs to the value and not to the SQL.
    ASSERT_EQ(f.Valores.size(), 3u);
    EXPECT_EQ(f.Valores[0].second.toText(), QStringLiteral("%Silva%"));
    EXPECT_EQ(f.Valores[1].second.toText(), QStringLiteral("DV"));
    EXPECT_EQ(f.Valores[2].second.toText(), QStringLiteral("10"));
    // A pattern the user wrote is kept as written.
    EXPECT_EQ(converteFiltroConsulta(QStringLiteral("T110_NOME like 'Sil_a%'"), colunas).Valores[0].second.toText(), QStringLiteral("Sil_a%"));
    // Blank text is no filter, not an error.
    EXPECT_TRUE(converteFiltroConsulta(QStringLiteral("   "), colunas).Condicao.isEmpty());
}

} // namespace
} // namespace tavir

#include "database/datamodules/dm_generico.h"
#include "layout/contexto_zet.h"
#include "platform/ui/dialogos.h"

namespace tavir {
namespace {

// A line generator that reads the given data module's dataset, or another one.
class ContextoDoGerador : public TGenericContextoValidacao
{
public:
    // The flag fixes the answer in advance, so a test can choose either outcome without a real
    // generator.
    explicit ContextoDoGerador(bool pMesmo) : TGenericContextoValidacao(nullptr), m_mesmo(pMesmo) {}
    bool verificaCdsPadrao(const QString &, TDataSet *, QString &pUVName) override
    {
        // The name goes back through the parameter whatever the answer is; the form puts it in its
        // message when the answer is false.
        pUVName = QStringLiteral("TuvParticipante");
        return m_mesmo;
    }

private:
    bool m_mesmo;
};

TEST(FormPaginado, ValidacaoExigeODataSetDoGerador)
{
    TContextoZET leiaute;
    TColecaoForms colecao;
    TConfigForm entrada(&colecao);
    entrada.TiposRegistro = QStringList{QStringLiteral("0150")};
    ContextoDoGerador outro(false), mesmo(true);
    TGenericContextoValidacao generico(nullptr);
    struct Caso
    {
        TGenericContextoValidacao *contexto;
        bool grava;
    };
    // The third context does not override the check, and its base answer must let the record
    // through.
    for (const Caso &c : {Caso{&outro, false}, Caso{&mesmo, true}, Caso{&generico, true}}) {
        QStringList caixas;
        auto anterior = setRespondedorMensagens([&](const TPedidoMensagem &p) {
            caixas << p.texto;
            return TRespostaMensagem::Ok;
        });
        TClientDataSet cds(QStringLiteral("cdsParticipante"));
        cds.FieldDefs().Add(QStringLiteral("T001_SEQUENCIAL"), TFieldType::ftInteger);
        cds.CreateDataSet();
        TFrmPadFormManEdit form;
        form.setConfiguracoes(&entrada);
        form.ligaDataSet(&cds);
        // Both contexts must be in place before ConfirmaRegistro, which consults them before it
        // posts.
        form.Edicao.ContextoLeiauteProprio = &leiaute;
        form.Edicao.ContextoValidacaoProprio = c.contexto;
        cds.Append();
        cds.FieldByName(QStringLiteral("T001_SEQUENCIAL")).setAsInteger(1);
        EXPECT_EQ(form.ConfirmaRegistro(), c.grava);
        // A refusal leaves the row in insert state, so what was typed is kept. Acceptance posts it
        // and returns the dataset to browsing.
        EXPECT_EQ(cds.State(), c.grava ? TDataSetState::dsBrowse : TDataSetState::dsInsert);
        if (c.grava) {
            EXPECT_TRUE(caixas.isEmpty());
        } else {
            ASSERT_EQ(caixas.size(), 1);
            EXPECT_EQ(caixas.at(0), QStringLiteral("Erro: DataSet padrão diferente do DataSet de validação,\r"
                                                   "desenvolvedor corrigir a class TuvParticipante."));
        }
        // The form is detached from the dataset and the entry before they go away, also in the
        // refused case, where an insert is still pending.
        form.ligaDataSet(nullptr);
        form.setConfiguracoes(nullptr);
        // The responder refers to this round's list of texts, so it has to be replaced before the
        // round ends.
        setRespondedorMensagens(anterior);
    }
}

} // namespace
} // namespace tavir
