// The DeSTDA form over a period holding its declaration: the values read and written back, the
// totals of three states, a failed write that leaves the tables as they were, and the Alt keys.

#include "forms/entry/frm_lancamentos_stda.h"
#include "forms/entry/tests/lancamentos_teste.h"

#include <QTableView>

namespace tavir::test {
namespace {

class DeSTDA : public Lancamentos
{
protected:
    void SetUp() override
    {
        Lancamentos::SetUp();
        if (HasFatalFailure())
            return;
        QStringList sql;
        for (const char *t : {"T540_GIEFSTDADA", "T541_GIEFSTDADAUF", "T544_GIEFSTDAST", "TA02_GIEFSTDASTTOTALUF", "T545_GIEFSTDASTUF"})
            sql << QStringLiteral("delete from %1 where T000_MOVIMENTO = %2").arg(QLatin1String(t)).arg(m);
        sql << QStringLiteral("insert into T540_GIEFSTDADA (T000_MOVIMENTO, T001_SEQUENCIAL, T540_VL_TOT_DA) values (%1, 1, 0)").arg(m)
            << QStringLiteral("insert into T544_GIEFSTDAST (T000_MOVIMENTO, T001_SEQUENCIAL, T544_VL_TOT_ST_DEC) values (%1, 1, 0)").arg(m);
        int inc = 0;
        for (const char *uf : {"SP", "AC", "MG", "BA"})
            sql << QStringLiteral("insert into TA02_GIEFSTDASTTOTALUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, TA02_UF, "
                                  "TA02_VL_TOT_ST) values (%1, 1, %2, '%3', 7)")
                       .arg(m)
                       .arg(++inc)
                       .arg(QLatin1String(uf));
        inc = 0;
        const auto st = [&](const char *uf, int tipo, const char *v) {
            sql << QStringLiteral("insert into T545_GIEFSTDASTUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T545_UF, T545_IND_TP_ST, "
                                  "T545_VL_TOT_DEC_ST) values (%1, 1, %2, '%3', %4, %5)")
                       .arg(m)
                       .arg(++inc)
                       .arg(QLatin1String(uf))
                       .arg(tipo)
                       .arg(QLatin1String(v));
        };
        st("SP", 0, "100");
        st("SP", 3, "25.5");
        st("AC", 1, "10");
        st("MG", 2, "0");
        executa(sql);
        for (const char *d : {"cdsGIEFSTDADA", "cdsGIEFSTDADAUF", "cdsGIEFSTDAST", "cdsGIEFSTDASTTotalUF", "cdsGIEFSTDASTUF"})
            if (TDataSet *ds = dm->FindComponent(QLatin1String(d)); ds && ds->Active()) {
                ds->Close();
                ds->Open();
            }
    }
    QStringList tabelas()
    {
        return valores(QStringLiteral("select 'T540|' || coalesce(T540_VL_TOT_DA, -1) from T540_GIEFSTDADA where T000_MOVIMENTO = %1")) +
               valores(QStringLiteral("select 'T544|' || coalesce(T544_VL_TOT_ST_DEC, -1) || '|' || coalesce(T544_VL_TOT_ST_COMB, -1) from "
                                      "T544_GIEFSTDAST where T000_MOVIMENTO = %1")) +
               valores(QStringLiteral("select TA02_UF || '|' || coalesce(TA02_VL_TOT_ST, -1) || '|' || coalesce(TA02_VL_TOT_ST_COMB, -1) from "
                                      "TA02_GIEFSTDASTTOTALUF where T000_MOVIMENTO = %1 order by T002_1_INCREMENTO")) +
               valores(QStringLiteral("select T545_UF || '|' || T545_IND_TP_ST || '|' || coalesce(T545_VL_TOT_DEC_ST, -1) from "
                                      "T545_GIEFSTDASTUF where T000_MOVIMENTO = %1 order by T002_1_INCREMENTO"));
    }
    static bool vaiPara(TDataSet &p, const char *uf)
    {
        p.First();
        while (!p.Eof()) {
            if (p.FieldByName(QStringLiteral("T545_UF")).AsString() == QLatin1String(uf))
                return true;
            p.Next();
        }
        return false;
    }
    static void digita(TfrmLancamentosSTDA &f, const char *uf, int tipo, const char *v)
    {
        TDataSet &p = f.cdsSTSubstTrib;
        ASSERT_TRUE(vaiPara(p, uf)) << uf;
        p.Edit();
        p.FieldByName(QStringLiteral("T545_VL_TOT_DEC_ST_%1").arg(tipo)).setAsString(stda::completaDecimais(QLatin1String(v)));
        p.Post();
    }
};

TEST_F(DeSTDA, LeEGravaOsTresEstadosComOsTotais)
{
    abre<TfrmLancamentosSTDA>(303, [&](TfrmLancamentosSTDA &f) {
        QApplication::processEvents();
        ASSERT_EQ(f.cdsSTSubstTrib.RecordCount(), 3) << caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(vaiPara(f.cdsSTSubstTrib, "BA"));
        // Alt+C while browsing does nothing.
        EXPECT_TRUE(f.teclaAlt(Qt::Key_C));
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse);
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit) << caixas.join(QLatin1Char('\n')).toStdString();
        // Alt+A while editing does nothing.
        EXPECT_TRUE(f.teclaAlt(Qt::Key_A));
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        digita(f, "SP", 0, "40000");
        digita(f, "SP", 3, "0");
        digita(f, "AC", 1, "30000");
        digita(f, "AC", 3, "10000");
        digita(f, "MG", 2, "40000");
        caixas.clear();
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(caixas.join(QLatin1Char('\n')).contains(stda::kAvisoST)) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    const QStringList t = tabelas();
    EXPECT_TRUE(t.contains(QStringLiteral("T544|120000.00|10000.00")) || t.contains(QStringLiteral("T544|120000|10000")))
        << t.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("BA|7.00|-1.00")) || t.contains(QStringLiteral("BA|7|-1"))) << t.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(t.filter(QStringLiteral("AC|3|")).size(), 1) << t.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DeSTDA, GravacaoQueFalhaDeixaAsTabelasComoEstavam)
{
    executa({QStringLiteral("create exception E_FALHA_TESTE 'falha de teste'"),
             QStringLiteral("create trigger T545_FALHA for T545_GIEFSTDASTUF before update as begin exception E_FALHA_TESTE; end")});
    const QStringList antes = tabelas();
    abre<TfrmLancamentosSTDA>(303, [&](TfrmLancamentosSTDA &f) {
        QApplication::processEvents();
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        digita(f, "SP", 0, "150");
        caixas.clear();
        f.NavItemConfirmarClick();
        EXPECT_TRUE(caixas.join(QLatin1Char('\n')).contains(QStringLiteral("Erro|"))) << caixas.join(QLatin1Char('\n')).toStdString();
        // Still in edit with what was typed.
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        ASSERT_TRUE(vaiPara(f.cdsSTSubstTrib, "SP"));
        EXPECT_EQ(f.cdsSTSubstTrib.FieldByName(QStringLiteral("T545_VL_TOT_DEC_ST_0")).AsString(), QStringLiteral("150"));
        f.NavItemCancelarClick();
    });
    EXPECT_EQ(tabelas(), antes);
}

} // namespace
} // namespace tavir::test
