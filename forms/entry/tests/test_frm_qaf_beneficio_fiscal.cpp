// The fiscal-benefit form over an open period of a real database, offscreen: a sub-apuração
// removed in an edit only leaves the list until the confirm, which moves its items to
// sub-apuração 1 and deletes it; a cancel brings it back; sub-apuração 1 is never removed and a
// distribution centre takes one sub-apuração only.

#include "forms/entry/frm_qaf_beneficio_fiscal.h"
#include "forms/entry/tests/lancamentos_teste.h"

#include <QPushButton>
#include <QTabBar>

namespace tavir::test {
namespace {

class QAFBeneficios : public Lancamentos
{
protected:
    void SetUp() override
    {
        Lancamentos::SetUp();
        QStringList l;
        const auto beneficio = [&](int inc, int tipo) {
            l << QStringLiteral("insert into T831_QAFBENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T831_IND_BF, "
                                "T831_IND_ICMS_MIN) values (%1, 1, %2, %3, 0)")
                     .arg(m)
                     .arg(inc)
                     .arg(tipo);
        };
        const auto sub = [&](int inc1, int inc2, int codigo) {
            l << QStringLiteral("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                "T002_2_INCREMENTO, T832_IND_AP) values (%1, 1, %2, %3, %4)")
                     .arg(m)
                     .arg(inc1)
                     .arg(inc2)
                     .arg(codigo);
        };
        beneficio(1, 1);
        beneficio(2, 4);
        sub(1, 1, 1);
        sub(1, 2, 2);
        sub(2, 1, 3);
        for (int i = 1; i <= 3; ++i)
            l << QStringLiteral("insert into T829_QAFITEMINCENTIVADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                "T002_2_INCREMENTO, T002_3_INCREMENTO, T829_COD_ITEM, T829_DESCR_ITEM) values (%1, 1, 1, 2, %2, 'P%2', 'Peça %2')")
                     .arg(m)
                     .arg(i);
        executa(l);
    }
    static QString codigos(TDataSet &s)
    {
        QStringList c;
        for (s.First(); !s.Eof(); s.Next())
            c << s.FieldByName(QStringLiteral("T832_IND_AP")).AsString();
        c.sort();
        return c.join(QLatin1Char(','));
    }
    QString itensNoBanco()
    {
        return valores(QStringLiteral("select list(T829_COD_ITEM || ':' || T002_2_INCREMENTO, ',') from (select * from "
                                      "T829_QAFITEMINCENTIVADO where T000_MOVIMENTO = %1 order by T829_COD_ITEM)"))
            .value(0);
    }
    QString subsNoBanco()
    {
        return valores(QStringLiteral("select list(T832_IND_AP, ',') from (select T832_IND_AP from T832_QAFSUBAPURACAOBENEFICIO "
                                      "where T000_MOVIMENTO = %1 order by T832_IND_AP)"))
            .value(0);
    }
};

TEST_F(QAFBeneficios, RemocaoSoValeNoConfirmarECancelarDevolve)
{
    bool rodou = false;
    abre<TfrmQAFBeneficioFiscal>(267, [&](TfrmQAFBeneficioFiscal &f) {
        rodou = true;
        TDataSet *s = f.subApuracoes();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(f.TipoAtivo(), 1);
        ASSERT_EQ(f.DataSetEditado()->RecordCount(), 1);
        EXPECT_EQ(codigos(*s), QStringLiteral("1,2"));
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit) << caixas.join(QLatin1Char('\n')).toStdString();

        ASSERT_TRUE(s->Locate(QStringLiteral("T832_IND_AP"), FbValue(1)));
        f.BtnExcluir01Click();
        EXPECT_EQ(codigos(*s), QStringLiteral("1,2")) << "sub-apuração 1 stays";

        ASSERT_TRUE(s->Locate(QStringLiteral("T832_IND_AP"), FbValue(2)));
        respostas = {TRespostaMensagem::Sim};
        f.BtnExcluir01Click();
        EXPECT_EQ(codigos(*s), QStringLiteral("1"));
        EXPECT_EQ(subsNoBanco(), QStringLiteral("1,2,3")) << "nothing written before the confirm";
        EXPECT_EQ(itensNoBanco(), QStringLiteral("P1:2,P2:2,P3:2"));

        // Cancel: the sub-apuração comes back with its items.
        f.NavItemCancelarClick();
        EXPECT_EQ(codigos(*s), QStringLiteral("1,2"));
        EXPECT_TRUE(f.Remocoes.Removidas().empty());

        f.NavItemAlterarClick();
        ASSERT_TRUE(s->Locate(QStringLiteral("T832_IND_AP"), FbValue(2)));
        respostas = {TRespostaMensagem::Sim};
        f.BtnExcluir01Click();
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(codigos(*s), QStringLiteral("1"));

        // A distribution centre keeps its single sub-apuração.
        f.pgcBeneficios->setCurrentIndex(2);
        ASSERT_EQ(f.TipoAtivo(), 4);
        EXPECT_EQ(codigos(*s), QStringLiteral("3"));
        caixas.clear();
        f.BtnNovo01Click();
        EXPECT_TRUE(ultimaCaixa().endsWith(beneficios::kMsgUmaSubApuracaoCD)) << ultimaCaixa().toStdString();
    });
    EXPECT_TRUE(rodou);
    EXPECT_EQ(subsNoBanco(), QStringLiteral("1,3"));
    EXPECT_EQ(itensNoBanco(), QStringLiteral("P1:1,P2:1,P3:1"));
}

} // namespace
} // namespace tavir::test
