// The ICMS apuração form over a period holding its apuração rows: the tabs and groups of each
// menu code, the refusals of its item buttons, and the header totals kept after a delete.

#include "forms/entry/frm_apuracao_visoes.h"
#include "forms/entry/frm_icms_apuracao_man.h"
#include "forms/entry/frm_icms_apuracao_man_obrig.h"
#include "forms/entry/frm_icms_dialogos_apuracao.h"
#include "forms/entry/frm_ipi_apuracao_man.h"
#include "forms/entry/tests/lancamentos_teste.h"

#include <QGroupBox>

namespace tavir::test {
namespace {

class ApuracaoICMS : public Lancamentos
{
protected:
    void SetUp() override
    {
        Lancamentos::SetUp();
        if (HasFatalFailure())
            return;
        // The code lists of the apuração rows.
        preencheLista(*combos, "mdtUF", "CODIGOALFA", {{"DV", "Distrito"}, {"SP", "São Paulo"}, {"GO", "Goiás"}});
        preencheLista(*combos, "mdtObrigacaoRecolher", "CODIGONUMERICO",
                      {{"800", "ICMS normal"}, {"801", "ICMS-ST entradas"}, {"804", "Importação"}, {"811", "Outras"}, {"850", "Outras"}});
        preencheLista(*combos, "mdtDVCodigoReceita", "CODIGOALFA", {{"0051", "Normal"}, {"0094", "ST"}, {"0728", "ST"}, {"0990", "Outras"}});
        preencheLista(*combos, "mdtAjusteApuracaoICMS", "CODIGONUMERICO",
                      {{"60", "Débito ST interno"}, {"61", "Débito ST interestadual"}, {"210", "Estorno ST"}, {"400", "Estorno"}});
        // The automatic calculations are the generation's; here they succeed unless a test says not.
        catalogo.ExecutaCalculosAutomaticos = [this] { return calculosOk; };
        // A new period starts with the adjustments of its calculations: the test's rows replace them.
        QStringList sql{
            QStringLiteral("delete from T386_ICMSAJUSTEAPURACAO where T000_MOVIMENTO = %1").arg(m),
            QStringLiteral("update or insert into T382_ICMSPERIODOAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL) values (%1, 1) "
                           "matching (T000_MOVIMENTO, T001_SEQUENCIAL)")
                .arg(m),
            QStringLiteral("update or insert into T388_ICMSAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T388_VL_09, T388_VL_10, "
                           "T388_VL_11, T388_VL_12, T388_VL_19) values (%1, 1, 1000, 20, 30, 1050, 0) matching (T000_MOVIMENTO, "
                           "T001_SEQUENCIAL)")
                .arg(m)};
        int inc = 0;
        const auto ajuste = [&](const char *uf, int cod, const char *valor) {
            sql << QStringLiteral("insert into T386_ICMSAJUSTEAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_2_INCREMENTO, T386_UF_AJ, "
                                  "T386_COD_AJ, T386_VL_AJ) values (%1, 1, %2, '%3', %4, %5)")
                       .arg(m)
                       .arg(++inc)
                       .arg(QLatin1String(uf))
                       .arg(cod)
                       .arg(QLatin1String(valor));
        };
        ajuste("DV", 400, "30");  // tab 4, its only row
        ajuste("DV", 60, "500");  // tab 6: the ST debit
        ajuste("SP", 61, "80");   // tab 7: blocked
        ajuste("SP", 210, "20");  // tab 7: editable
        executa(sql);
    }
    static QStringList abasVisiveis(TfrmICMSApuracaoMan &f)
    {
        QStringList out;
        for (int i = 0; i < f.Itens.PgcFilhos->count(); ++i)
            if (f.Itens.PgcFilhos->isTabVisible(i))
                out << f.Itens.PgcFilhos->tabText(i);
        return out;
    }
    static QStringList gruposVisiveis(TfrmICMSApuracaoMan &f)
    {
        QStringList out;
        for (QGroupBox *g : {f.grpCredito, f.grpDebito, f.grpSaldoApuracao, f.grpSaldoApuradoICMS_ST})
            if (!g->isHidden())
                out << g->objectName();
        return out;
    }
    bool calculosOk = true;
};

TEST_F(ApuracaoICMS, AbasEGruposPorCodigoDeMenu)
{
    const struct
    {
        double codigo;
        QStringList abas, grupos;
    } casos[] = {
        {261, {QStringLiteral("Deduções")}, {QStringLiteral("grpSaldoApuracao")}},
        {278, {QStringLiteral("ICMS-ST p/ o Estado"), QStringLiteral("ICMS-ST p/ outros estados")}, {QStringLiteral("grpSaldoApuradoICMS_ST")}},
        {257, {QStringLiteral("Outros Créditos"), QStringLiteral("Estornos de Débito")}, {QStringLiteral("grpCredito")}},
    };
    for (const auto &c : casos) {
        abre<TfrmICMSApuracaoMan>(c.codigo, [&](TfrmICMSApuracaoMan &f) {
            QApplication::processEvents();
            EXPECT_EQ(f.MenuCodigo(), int(c.codigo));
            EXPECT_EQ(abasVisiveis(f), c.abas) << c.codigo;
            EXPECT_EQ(gruposVisiveis(f), c.grupos) << c.codigo;
            EXPECT_FALSE(f.NavItemNovo->isEnabled());
            EXPECT_FALSE(f.NavItemExcluir->isEnabled());
        });
    }
}

TEST_F(ApuracaoICMS, RecusasDosBotoesDosItens)
{
    abre<TfrmICMSApuracaoMan>(231, [&](TfrmICMSApuracaoMan &f) {
        QApplication::processEvents();
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        // Tab 6 with VL_19 0: no new row, though the 060 debit exists.
        f.Itens.PgcFilhos->setCurrentIndex(5);
        ASSERT_EQ(f.abaAtiva(), 6);
        ASSERT_EQ(f.ajustes()->RecordCount(), 1);
        caixas.clear();
        f.BtnNovo01Click();
        EXPECT_TRUE(ultimaCaixa().endsWith(
            QStringLiteral("Não é possível inserir mais ajustes, não existe saldo devedor de ICMS-ST p/ o Estado. ")))
            << ultimaCaixa().toStdString();
        // Tab 7: the 061 row cannot be edited; the 210 row is offered to the dialog.
        f.Itens.PgcFilhos->setCurrentIndex(6);
        TDataSet &aj = *f.ajustes();
        ASSERT_EQ(aj.RecordCount(), 2);
        ASSERT_TRUE(aj.Locate(QStringLiteral("T386_COD_AJ"), FbValue(61)));
        caixas.clear();
        f.BtnAlterar01Click();
        EXPECT_TRUE(ultimaCaixa().endsWith(QStringLiteral("Não é permitido alterar este item"))) << ultimaCaixa().toStdString();
        caixas.clear();
        f.BtnExcluir01Click();
        EXPECT_TRUE(ultimaCaixa().endsWith(QStringLiteral("Não é permitido excluir este item")));
        EXPECT_EQ(aj.RecordCount(), 2);
        f.NavItemCancelarClick();
    });
}

TEST_F(ApuracaoICMS, ExcluirUltimaLinhaDaAbaLimpaValorERecalculaDebitos)
{
    abre<TfrmICMSApuracaoMan>(231, [&](TfrmICMSApuracaoMan &f) {
        QApplication::processEvents();
        f.NavItemAlterarClick();
        f.Itens.PgcFilhos->setCurrentIndex(3);
        ASSERT_EQ(f.abaAtiva(), 4);
        ASSERT_EQ(f.ajustes()->RecordCount(), 1);
        respostas = {TRespostaMensagem::Sim};
        f.BtnExcluir01Click();
        EXPECT_EQ(f.ajustes()->RecordCount(), 0);
        TDataSet &ds = *f.DataSetEditado();
        EXPECT_TRUE(ds.FieldByName(QStringLiteral("T388_VL_11")).IsNull());
        EXPECT_TRUE(ds.FieldByName(QStringLiteral("T388_VL_12")).Value().toNumeric() == (FbNumeric{102000, 2}))
            << ds.FieldByName(QStringLiteral("T388_VL_12")).AsString().toStdString();
        dm->ContextoAplicacao()->DadosMovimento().setExecutaCalculoAutomatico(QChar(u'N'));
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(dm->ContextoAplicacao()->DadosMovimento().ExecutaCalculoAutomatico(), QChar(u'S'));
    });
    // Saved: the row is gone and the header keeps the totals that followed.
    EXPECT_EQ(valores(QStringLiteral("select count(*) from T386_ICMSAJUSTEAPURACAO where T000_MOVIMENTO = %1 and T386_COD_AJ = 400")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(valores(QStringLiteral("select coalesce(T388_VL_11, -1) || '/' || T388_VL_12 from T388_ICMSAPURACAO where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("-1.00/1020.00")});
}

TEST_F(ApuracaoICMS, FechaQuandoOsCalculosFalham)
{
    calculosOk = false;
    abre<TfrmICMSApuracaoMan>(231, [&](TfrmICMSApuracaoMan &f) {
        f.repaint();
        QApplication::processEvents();
        EXPECT_TRUE(f.CalculosFalharam());
        EXPECT_FALSE(f.isVisible());
    });
}

class ObrigacoesICMS : public ApuracaoICMS
{
protected:
    void SetUp() override
    {
        ApuracaoICMS::SetUp();
        if (HasFatalFailure())
            return;
        executa({QStringLiteral("delete from T387_ICMSOBRIGACAORECOLHER where T000_MOVIMENTO = %1").arg(m),
                 QStringLiteral("update T388_ICMSAPURACAO set T388_VL_16 = null, T388_VL_20 = 50, T388_VL_22 = 50 where "
                                "T000_MOVIMENTO = %1")
                     .arg(m),
                 QStringLiteral("insert into T387_ICMSOBRIGACAORECOLHER (T000_MOVIMENTO, T001_SEQUENCIAL, T002_2_INCREMENTO, T387_UF_OR, "
                                "T387_COD_OR, T387_COD_REC, T387_VL_ICMS_REC) values (%1, 1, 1, 'DV', 800, '0051', 100)")
                     .arg(m),
                 QStringLiteral("insert into T387_ICMSOBRIGACAORECOLHER (T000_MOVIMENTO, T001_SEQUENCIAL, T002_2_INCREMENTO, T387_UF_OR, "
                                "T387_COD_OR, T387_COD_REC, T387_VL_ICMS_REC) values (%1, 1, 2, 'DV', 804, '0175', 50)")
                     .arg(m)});
    }
};

TEST_F(ObrigacoesICMS, IcmsNormalDeUmaLinhaEIcmsSTSemBotoes)
{
    abre<TfrmICMSApuracaoManObrig>(262, [&](TfrmICMSApuracaoManObrig &f) {
        QApplication::processEvents();
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        f.Itens.PgcFilhos->setCurrentIndex(0);
        f.repaint();
        QApplication::processEvents();
        ASSERT_EQ(f.tipoAtivo(), 0);
        EXPECT_EQ(f.Itens.PgcFilhos->tabText(0), QStringLiteral("ICMS normal"));
        ASSERT_EQ(f.obrigacoes()->RecordCount(), 1);
        EXPECT_FALSE(f.Itens.BtnNovo[0]->isEnabled());
        caixas.clear();
        f.BtnAlterar01Click();
        EXPECT_TRUE(ultimaCaixa().endsWith(QStringLiteral("Não é permitido alterar este item"))) << ultimaCaixa().toStdString();
        f.BtnExcluir01Click();
        EXPECT_TRUE(ultimaCaixa().endsWith(QStringLiteral("Não é permitido excluir este item")));
        EXPECT_EQ(f.obrigacoes()->RecordCount(), 1);
        f.Itens.PgcFilhos->setCurrentIndex(3);
        f.repaint();
        QApplication::processEvents();
        EXPECT_EQ(f.Itens.PgcFilhos->tabText(3), QStringLiteral("ICMS-ST p/ o Estado"));
        for (QPushButton *b : {f.Itens.BtnNovo[3], f.Itens.BtnAlterar[3], f.Itens.BtnExcluir[3]})
            EXPECT_TRUE(b->isHidden());
        f.NavItemCancelarClick();
    });
}

TEST_F(ObrigacoesICMS, ExcluirUnicaImportacaoLimpaVL20EVL22)
{
    abre<TfrmICMSApuracaoManObrig>(262, [&](TfrmICMSApuracaoManObrig &f) {
        QApplication::processEvents();
        f.NavItemAlterarClick();
        f.Itens.PgcFilhos->setCurrentIndex(4);
        ASSERT_EQ(f.tipoAtivo(), 4);
        ASSERT_EQ(f.obrigacoes()->RecordCount(), 1);
        respostas = {TRespostaMensagem::Sim};
        f.BtnExcluir01Click();
        EXPECT_EQ(f.obrigacoes()->RecordCount(), 0);
        TDataSet &ds = *f.DataSetEditado();
        EXPECT_TRUE(ds.FieldByName(QStringLiteral("T388_VL_20")).IsNull()) << ds.FieldByName(QStringLiteral("T388_VL_20")).AsString().toStdString();
        EXPECT_TRUE(ds.FieldByName(QStringLiteral("T388_VL_22")).IsNull()) << ds.FieldByName(QStringLiteral("T388_VL_22")).AsString().toStdString();
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_EQ(valores(QStringLiteral("select coalesce(T388_VL_20, -1) || '/' || coalesce(T388_VL_22, -1) from T388_ICMSAPURACAO where "
                                     "T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("-1.00/-1.00")});
}

TEST_F(ObrigacoesICMS, STEntradasLimitadoAoVL17EReceitaDeOutrasObrigacoes)
{
    executa({QStringLiteral("update T388_ICMSAPURACAO set T388_VL_17 = 1000 where T000_MOVIMENTO = %1").arg(m)});
    abre<TfrmICMSApuracaoManObrig>(262, [&](TfrmICMSApuracaoManObrig &f) {
        QApplication::processEvents();
        f.NavItemAlterarClick();
        f.Itens.PgcFilhos->setCurrentIndex(1);
        ASSERT_EQ(f.tipoAtivo(), 1);
        depois<TfrmICMSObrigacaoRecolher>([&](TfrmICMSObrigacaoRecolher &d) {
            TDataSet &ds = *d.DataSetEditado();
            ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
            poe(ds, "T387_UF_OR", QStringLiteral("DV"));
            poe(ds, "T387_COD_OR", QStringLiteral("801"));
            poe(ds, "T387_COD_REC", QStringLiteral("0094"));
            poe(ds, "T387_VL_ICMS_REC", QStringLiteral("1000.01"));
            caixas.clear();
            d.NavItemConfirmarClick();
            EXPECT_TRUE(ultimaCaixa().endsWith(QStringLiteral("Valor ultrapassa o valor máximo permitido"))) << ultimaCaixa().toStdString();
            EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
            poe(ds, "T387_VL_ICMS_REC", QStringLiteral("1000.00"));
            d.NavItemConfirmarClick();
            QStringList criticas;
            for (d.Edicao.dmCriticas.First(); !d.Edicao.dmCriticas.Eof(); d.Edicao.dmCriticas.Next())
                criticas << d.Edicao.dmCriticas.FieldByName(QStringLiteral("campo")).AsString() + QLatin1Char(':') +
                                d.Edicao.dmCriticas.FieldByName(QStringLiteral("mensagem")).AsString();
            EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << criticas.join(QLatin1Char('\n')).toStdString();
        });
        f.BtnNovo01Click();
        EXPECT_EQ(f.obrigacoes()->RecordCount(), 1);

        // "Outras obrigações": 850 presets the revenue code 0990.
        f.Itens.PgcFilhos->setCurrentIndex(5);
        ASSERT_EQ(f.tipoAtivo(), 5);
        depois<TfrmICMSObrigacaoRecolher>([&](TfrmICMSObrigacaoRecolher &d) {
            TDataSet &ds = *d.DataSetEditado();
            ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
            poe(ds, "T387_COD_OR", QStringLiteral("850"));
            d.dbeCOD_ORExit();
            EXPECT_EQ(valor(ds, "T387_COD_REC"), QStringLiteral("0990"));
            poe(ds, "T387_COD_OR", QStringLiteral("811"));
            d.dbeCOD_ORExit();
            EXPECT_EQ(valor(ds, "T387_COD_REC"), QStringLiteral("nulo"));
            d.NavItemCancelarClick();
        });
        f.BtnNovo01Click();
        f.NavItemCancelarClick();
    });
}

TEST_F(ApuracaoICMS, AjusteDe210TemUFDiferenteDeDV)
{
    executa({QStringLiteral("update T388_ICMSAPURACAO set T388_VL_99 = 60 where T000_MOVIMENTO = %1").arg(m)});
    abre<TfrmICMSApuracaoMan>(231, [&](TfrmICMSApuracaoMan &f) {
        QApplication::processEvents();
        f.NavItemAlterarClick();
        f.Itens.PgcFilhos->setCurrentIndex(6);
        TDataSet &aj = *f.ajustes();
        ASSERT_TRUE(aj.Locate(QStringLiteral("T386_COD_AJ"), FbValue(210)));
        depois<TfrmICMSAjusteApuracao>([&](TfrmICMSAjusteApuracao &d) {
            TDataSet &ds = *d.DataSetEditado();
            ASSERT_EQ(ds.State(), TDataSetState::dsEdit);
            poe(ds, "T386_UF_AJ", QStringLiteral("DV"));
            d.RegraUF();
            EXPECT_EQ(valor(ds, "T386_UF_AJ"), QStringLiteral("nulo"));
            EXPECT_TRUE(d.dbeUF_AJ->isEnabled());
            caixas.clear();
            d.NavItemConfirmarClick();
            EXPECT_TRUE(ultimaCaixa().endsWith(QStringLiteral("Informe a UF"))) << ultimaCaixa().toStdString();
            // The limit: the tab total (80 − 20 = 60) with the row's own 20 added back.
            poe(ds, "T386_UF_AJ", QStringLiteral("SP"));
            poe(ds, "T386_VL_AJ", QStringLiteral("80.01"));
            d.NavItemConfirmarClick();
            EXPECT_TRUE(ultimaCaixa().endsWith(QStringLiteral("Os estornos/deduções não podem ser maior que os débitos/saldos")))
                << ultimaCaixa().toStdString();
            poe(ds, "T386_VL_AJ", QStringLiteral("80.00"));
            d.NavItemConfirmarClick();
            EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        f.BtnAlterar01Click();
        // Tab 7's total: 80 − 80 = 0 into VL_99.
        EXPECT_EQ(f.DataSetEditado()->FieldByName(QStringLiteral("T388_VL_99")).AsString().toDouble(), 0.0);
        f.NavItemCancelarClick();
    });
}

TEST_F(ObrigacoesICMS, FechaQuandoOsCalculosFalham)
{
    calculosOk = false;
    abre<TfrmICMSApuracaoManObrig>(262, [&](TfrmICMSApuracaoManObrig &f) {
        f.repaint();
        QApplication::processEvents();
        EXPECT_TRUE(f.CalculosFalharam());
        EXPECT_FALSE(f.isVisible());
    });
}

class ApuracaoIPI : public ApuracaoICMS
{
protected:
    void SetUp() override
    {
        ApuracaoICMS::SetUp();
        if (HasFatalFailure())
            return;
        executa({QStringLiteral("update or insert into T390_IPIPERIODOAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL) values (%1, 1) matching "
                                "(T000_MOVIMENTO, T001_SEQUENCIAL)")
                     .arg(m),
                 QStringLiteral("update or insert into T396_IPIAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T396_VL_001, T396_VL_006, "
                                "T396_VL_007, T396_VL_008, T396_VL_009, T396_VL_011, T396_VL_013, T396_VL_016) values (%1, 1, 100, 100, "
                                "20, 120, 150, 40, 190, 70) matching (T000_MOVIMENTO, T001_SEQUENCIAL)")
                     .arg(m),
                 QStringLiteral("delete from T394_IPIAPURACAOAJUSTE where T000_MOVIMENTO = %1").arg(m),
                 QStringLiteral("insert into T394_IPIAPURACAOAJUSTE (T000_MOVIMENTO, T001_SEQUENCIAL, T002_2_INCREMENTO, T394_COD_AJ, "
                                "T394_VL_AJ) values (%1, 1, 1, 103, 40)")
                     .arg(m)});
    }
    static QStringList abasVisiveis(TfrmIPIApuracaoMan &f)
    {
        QStringList out;
        for (int i = 0; i < f.Itens.PgcFilhos->count(); ++i)
            if (f.Itens.PgcFilhos->isTabVisible(i) && !f.Itens.PgcFilhos->isHidden())
                out << f.Itens.PgcFilhos->tabText(i);
        return out;
    }
};

TEST_F(ApuracaoIPI, SaldosSemAbasNemEdicaoEChavesDeLocalizacao)
{
    abre<TfrmIPIApuracaoMan>(255, [&](TfrmIPIApuracaoMan &f) {
        QApplication::processEvents();
        EXPECT_EQ(f.MenuCodigo(), 255);
        EXPECT_TRUE(abasVisiveis(f).isEmpty());
        EXPECT_FALSE(f.grpStaBackGround->isHidden());
        EXPECT_FALSE(f.NavItemAlterar->isEnabled());
        f.NavItemAlterarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse);
    });
    const struct
    {
        const char *chave;
        int menu;
        QStringList abas;
    } casos[] = {{"4", 255, {}}, {"3", 256, {QStringLiteral("Obrigações")}}};
    for (const auto &c : casos) {
        TConfigForm *cfg = catalogo.ResgataForm(232);
        ASSERT_NE(cfg, nullptr);
        cfg->ExecutarLocate = true;
        cfg->ChaveBusca.Campos = QStringLiteral("T395_COD_OR_IPI");
        cfg->ChaveBusca.Valores = {QString::fromLatin1(c.chave)};
        abre<TfrmIPIApuracaoMan>(232, [&](TfrmIPIApuracaoMan &f) {
            QApplication::processEvents();
            EXPECT_EQ(f.MenuCodigo(), c.menu) << c.chave;
            EXPECT_EQ(abasVisiveis(f), c.abas) << c.chave;
        });
        catalogo.DestroiFormulario(232);
    }
}

TEST_F(ApuracaoIPI, ExcluirUnicoRessarcimentoRecalculaDebitosESaldo)
{
    abre<TfrmIPIApuracaoMan>(232, [&](TfrmIPIApuracaoMan &f) {
        QApplication::processEvents();
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        f.Itens.PgcFilhos->setCurrentIndex(3);
        ASSERT_EQ(f.abaAtiva(), 4);
        ASSERT_EQ(f.ajustes()->RecordCount(), 1);
        respostas = {TRespostaMensagem::Sim};
        f.Itens.BtnExcluir[3]->click();
        EXPECT_EQ(f.ajustes()->RecordCount(), 0);
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    // VL_011 cleared, VL_013 = 150, credits 120 → VL_016 30 owed, VL_017 empty.
    EXPECT_EQ(valores(QStringLiteral("select coalesce(T396_VL_011, -1) || '/' || T396_VL_013 || '/' || coalesce(T396_VL_016, -1) || '/' "
                                     "|| coalesce(T396_VL_017, -1) || '/' || T396_VL_008 from T396_IPIAPURACAO where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("-1.00/150.00/30.00/-1.00/120.00")});
}

TEST_F(ApuracaoIPI, FechaQuandoOsCalculosFalham)
{
    calculosOk = false;
    abre<TfrmIPIApuracaoMan>(232, [&](TfrmIPIApuracaoMan &f) {
        f.repaint();
        QApplication::processEvents();
        EXPECT_TRUE(f.CalculosFalharam());
        EXPECT_FALSE(f.isVisible());
    });
}

TEST_F(ApuracaoIPI, VisoesSoLeituraEFechamSeOsCalculosFalham)
{
    // The views offer no change; their tabs show the slices of the adjustments.
    abre<TfrmICMSApuracao>(56, [&](TfrmICMSApuracao &f) {
        f.repaint();
        QApplication::processEvents();
        EXPECT_FALSE(f.CalculosFalharam());
        for (QAction *a : {f.NavItemNovo, f.NavItemAlterar, f.NavItemExcluir, f.NavItemPesquisar})
            EXPECT_FALSE(a->isEnabled());
        f.Itens.PgcFilhos->setCurrentIndex(1);
        EXPECT_EQ(f.ajustes()->RecordCount(), 3); // 060, 061 and 400
        f.Itens.PgcFilhos->setCurrentIndex(0);
        EXPECT_EQ(f.ajustes()->RecordCount(), 1); // 210
    });
    calculosOk = false;
    catalogo.DestroiFormulario(56);
    abre<TfrmICMSApuracao>(56, [&](TfrmICMSApuracao &f) {
        f.repaint();
        QApplication::processEvents();
        EXPECT_TRUE(f.CalculosFalharam());
        EXPECT_FALSE(f.isVisible());
    });
    abre<TfrmIPIApuracao>(59, [&](TfrmIPIApuracao &f) {
        f.repaint();
        QApplication::processEvents();
        EXPECT_TRUE(f.CalculosFalharam());
        EXPECT_FALSE(f.isVisible());
    });
}

} // namespace
} // namespace tavir::test
