// The ICMS apuração form over a period holding its apuração rows: the tabs and groups of each
// menu code, the refusals of its item buttons, and the header totals kept after a delete.

#include "forms/entry/frm_apuracao_visoes.h"
#include "forms/entry/frm_icms_apuracao_man.h"
#include "forms/entry/frm_icms_apuracao_man_obrig.h"
#include "forms/entry/frm_icms_dialogos_apuracao.h"
#include "forms/entry/frm_ipi_apuracao_man.h"
#include "forms/entry/frm_ipi_dialogos_apuracao.h"
#include "forms/entry/grade_filho_agrupada.h"
#include "forms/entry/tests/lancamentos_teste.h"
#include "generation/ui/frm_prepara_automaticos.h"

#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>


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
        // The code lists of the apuração rows come from the test layout's tables; its UF table
        // names the other states only.
        for (const char *l : {"mdtAjusteApuracaoICMS", "mdtObrigacaoRecolher", "mdtDVCodigoReceita", "mdtInd_AjusteApuracaoIPI"}) {
            const TMemData *lista = combos->Lista(QLatin1String(l));
            ASSERT_TRUE(lista && lista->Active() && lista->RecordCount() > 0) << l;
        }
        preencheLista(*combos, "mdtUF", "CODIGOALFA", {{"DV", "Distrito"}});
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
            TMemData &receitas = *d.Padrao.lista(QStringLiteral("mdtDVCodigoReceita"));
            const auto oferecidas = [&] {
                QStringList out;
                for (receitas.First(); !receitas.Eof(); receitas.Next())
                    out << receitas.FieldByName(QStringLiteral("CODIGOALFA")).AsString();
                return out;
            };
            EXPECT_EQ(oferecidas(), QStringList{QStringLiteral("0990")});
            poe(ds, "T387_COD_OR", QStringLiteral("811"));
            d.dbeCOD_ORExit();
            EXPECT_EQ(valor(ds, "T387_COD_REC"), QStringLiteral("nulo"));
            EXPECT_EQ(oferecidas(), (QStringList{QStringLiteral("0094"), QStringLiteral("0728")}));
            d.NavItemCancelarClick();
        });
        f.BtnNovo01Click();
        f.NavItemCancelarClick();
    });
}

// The dialog's editors sit in a group captioned by the tab it was opened from; below them the
// observation tab, for the kinds whose process is typed only.
TEST_F(ObrigacoesICMS, GrupoDoDialogoTemOTituloDaAbaEObservacaoNosTipos245)
{
    executa({QStringLiteral("update T388_ICMSAPURACAO set T388_VL_17 = 1000 where T000_MOVIMENTO = %1").arg(m)});
    abre<TfrmICMSApuracaoManObrig>(262, [&](TfrmICMSApuracaoManObrig &f) {
        QApplication::processEvents();
        f.NavItemAlterarClick();
        for (const auto &[aba, titulo, obs] : {std::tuple{1, "ICMS-ST p/ entradas", false}, std::tuple{4, "ICMS da importação", true},
                                               std::tuple{5, "Outras obrigações", true}}) {
            f.Itens.PgcFilhos->setCurrentIndex(aba);
            ASSERT_EQ(f.tipoAtivo(), aba);
            bool aberto = false;
            depois<TfrmICMSObrigacaoRecolher>([&, t = QString::fromUtf8(titulo), o = obs](TfrmICMSObrigacaoRecolher &d) {
                aberto = true;
                QTabWidget *filhos = d.Itens.PgcFilhos;
                EXPECT_EQ(filhos->isTabVisible(filhos->indexOf(d.Itens.TshObs)), o) << t.toStdString();
                EXPECT_TRUE(d.TshDados->isAncestorOf(filhos));
                if (o) {
                    EXPECT_EQ(filhos->currentWidget(), d.Itens.TshObs);
                    EXPECT_TRUE(d.Itens.TshObs->isVisibleTo(&d));
                }
                ASSERT_NE(d.grpInfornacoesObrigacaoaRecolher, nullptr);
                EXPECT_EQ(d.grpInfornacoesObrigacaoaRecolher->title(), t);
                for (QWidget *w : std::initializer_list<QWidget *>{d.dbeUF_OR, d.dlcCOD_OR, d.dbeVL_ICMS_REC})
                    EXPECT_EQ(w->parentWidget(), d.grpInfornacoesObrigacaoaRecolher) << w->objectName().toStdString();
                // The process controls in their own group inside it, typed exactly on the kinds of the observation.
                ASSERT_NE(d.grpProcesso, nullptr);
                EXPECT_EQ(d.grpProcesso->parentWidget(), d.grpInfornacoesObrigacaoaRecolher);
                d.repaint();
                QApplication::processEvents();
                for (QWidget *w : std::initializer_list<QWidget *>{d.dbeIND_PROC, d.dlcIND_PROC, d.dbeNUM_PROC, d.dbeDESCR_PROC}) {
                    EXPECT_EQ(w->parentWidget(), d.grpProcesso) << w->objectName().toStdString();
                    EXPECT_EQ(w->isEnabled(), o) << w->objectName().toStdString() << ' ' << t.toStdString();
                }
                // The origin's list offers the origins of a process.
                EXPECT_GE(d.dlcIND_PROC->count(), 4) << t.toStdString();
                EXPECT_TRUE(d.lblTitulo->text().endsWith(QStringLiteral(" \\ ") + t)) << d.lblTitulo->text().toStdString();
                d.NavItemCancelarClick();
            });
            f.BtnNovo01Click();
            EXPECT_TRUE(aberto) << aba;
        }
        f.NavItemCancelarClick();
    });
}

// The first two item grids list their rows grouped by obligation, every group expanded, with the
// amount summed in the group row; picking a row moves the obligations to it, and a double click
// alters it as on the plain grid.
TEST_F(ObrigacoesICMS, GradesDosDoisPrimeirosTiposAgrupadasPorObrigacaoEExpandidas)
{
    executa({QStringLiteral("insert into T387_ICMSOBRIGACAORECOLHER (T000_MOVIMENTO, T001_SEQUENCIAL, T002_2_INCREMENTO, T387_UF_OR, "
                            "T387_COD_OR, T387_COD_REC, T387_VL_ICMS_REC) values (%1, 1, 3, 'DV', 801, '0094', 30)")
                 .arg(m),
             QStringLiteral("insert into T387_ICMSOBRIGACAORECOLHER (T000_MOVIMENTO, T001_SEQUENCIAL, T002_2_INCREMENTO, T387_UF_OR, "
                            "T387_COD_OR, T387_COD_REC, T387_VL_ICMS_REC) values (%1, 1, 4, 'DV', 801, '0728', 12.5)")
                 .arg(m)});
    TMemData &lista = *combos->Lista(QStringLiteral("mdtObrigacaoRecolher"));
    QHash<int, QString> descricao;
    for (lista.First(); !lista.Eof(); lista.Next())
        descricao.insert(lista.FieldByName(QStringLiteral("CODIGONUMERICO")).AsInteger(), lista.FieldByName(QStringLiteral("DESCRICAO")).AsString());
    ASSERT_FALSE(descricao.value(801).isEmpty());
    abre<TfrmICMSApuracaoManObrig>(262, [&](TfrmICMSApuracaoManObrig &f) {
        QApplication::processEvents();
        const struct
        {
            int aba, codigo;
            QStringList receitas;
            const char *soma;
        } casos[] = {{0, 800, {QStringLiteral("0051")}, "100,00"}, {1, 801, {QStringLiteral("0094"), QStringLiteral("0728")}, "42,50"}};
        for (const auto &c : casos) {
            SCOPED_TRACE(c.aba);
            f.Itens.PgcFilhos->setCurrentIndex(c.aba);
            f.repaint();
            QApplication::processEvents();
            TGradeFilhoAgrupada *g = f.GrdItens[size_t(c.aba)];
            ASSERT_NE(g, nullptr);
            EXPECT_TRUE(g->isVisibleTo(&f));
            EXPECT_FALSE(f.Itens.DbgTableItensView[size_t(c.aba)]->isVisibleTo(&f));
            // One group, expanded, captioned by the obligation and its description, with the tab's rows.
            TModeloAgrupado &mo = *g->Modelo;
            ASSERT_EQ(mo.rowCount(), 1);
            const QModelIndex grupo = mo.index(0, 0);
            ASSERT_TRUE(mo.ehGrupo(grupo));
            EXPECT_TRUE(g->tudoExpandido());
            EXPECT_TRUE(g->Arvore->isExpanded(g->Arvore->model()->index(0, 0)));
            const int texto = g->Arvore->treePosition();
            EXPECT_EQ(mo.index(0, texto).data().toString(),
                      QStringLiteral("Obrigação: %1 - %2").arg(c.codigo).arg(descricao.value(c.codigo)));
            ASSERT_EQ(mo.rowCount(grupo), int(c.receitas.size()));
            const int rec = g->colunaDoCampo(QStringLiteral("T387_COD_REC")), vl = g->colunaDoCampo(QStringLiteral("T387_VL_ICMS_REC"));
            QStringList receitas;
            for (int r = 0; r < mo.rowCount(grupo); ++r)
                receitas << mo.index(r, rec, grupo).data().toString();
            EXPECT_EQ(receitas, c.receitas);
            EXPECT_EQ(mo.index(0, vl).data().toString(), QString::fromUtf8(c.soma));
            // The grouping column heads the groups; the others keep their captions.
            EXPECT_TRUE(g->Arvore->isColumnHidden(g->colunaDoCampo(QStringLiteral("T387_COD_OR"))));
            EXPECT_EQ(g->cabecalhos().mid(0, 4), (QStringList{QStringLiteral("UF"), QStringLiteral("Período de referência"),
                                                              QStringLiteral("Código de receita"), QStringLiteral("Valor")}));
            // Every shown column holds its caption.
            for (int col = 0; col < g->Arvore->header()->count(); ++col) {
                if (!g->Arvore->isColumnHidden(col)) {
                    EXPECT_GE(g->Arvore->columnWidth(col), g->Arvore->header()->sectionSizeHint(col))
                        << g->Arvore->model()->headerData(col, Qt::Horizontal).toString().toStdString();
                }
            }
            // Picking the last row moves the obligations to it.
            g->Arvore->setCurrentIndex(mo.index(mo.rowCount(grupo) - 1, rec, grupo));
            EXPECT_EQ(f.obrigacoes()->FieldByName(QStringLiteral("T387_COD_REC")).AsString(), c.receitas.last());
        }
        // A double click on an "ICMS-ST p/ entradas" row opens the dialog on it.
        f.NavItemAlterarClick();
        f.Itens.PgcFilhos->setCurrentIndex(1);
        f.repaint();
        QApplication::processEvents();
        TGradeFilhoAgrupada *g = f.GrdItens[1];
        EXPECT_TRUE(g->tudoExpandido());
        const QModelIndex primeira = g->Modelo->index(0, g->colunaDoCampo(QStringLiteral("T387_COD_REC")), g->Modelo->index(0, 0));
        g->Arvore->setCurrentIndex(primeira);
        bool aberto = false;
        depois<TfrmICMSObrigacaoRecolher>([&](TfrmICMSObrigacaoRecolher &d) {
            aberto = true;
            EXPECT_EQ(d.DataSetEditado()->FieldByName(QStringLiteral("T387_COD_REC")).AsString(), QStringLiteral("0094"));
            d.NavItemCancelarClick();
        });
        emit g->Arvore->doubleClicked(primeira);
        EXPECT_TRUE(aberto);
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
                                "T394_VL_AJ) values (%1, 1, 901, 103, 40)")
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

TEST_F(ApuracaoICMS, CriticaLocalizaOAjusteNaSuaAba)
{
    executa({QStringLiteral("update T388_ICMSAPURACAO set T388_VL_99 = 60 where T000_MOVIMENTO = %1").arg(m)});
    const auto localiza = [&](const char *uf, const char *codigo) {
        TConfigForm *cfg = catalogo.ResgataForm(231);
        ASSERT_NE(cfg, nullptr);
        cfg->ExecutarLocate = true;
        cfg->ChaveBusca.Campos = QStringLiteral("T386_UF_AJ;T386_COD_AJ");
        cfg->ChaveBusca.Valores = {QLatin1String(uf), QLatin1String(codigo)};
    };
    // The 210 of SP: the ST slice opens on its tab, in edit, with the row's dialog.
    localiza("SP", "210");
    bool dialogo = false;
    depois<TfrmICMSAjusteApuracao>([&](TfrmICMSAjusteApuracao &d) {
        dialogo = true;
        TDataSet &ds = *d.DataSetEditado();
        EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
        EXPECT_EQ(valor(ds, "T386_COD_AJ"), QStringLiteral("210"));
        EXPECT_EQ(valor(ds, "T386_UF_AJ"), QStringLiteral("SP"));
        d.NavItemCancelarClick();
    });
    abre<TfrmICMSApuracaoMan>(231, [&](TfrmICMSApuracaoMan &f) {
        QApplication::processEvents();
        EXPECT_TRUE(dialogo);
        EXPECT_TRUE(f.LocalizandoFilho());
        EXPECT_EQ(f.MenuCodigo(), 278);
        EXPECT_EQ(f.abaAtiva(), 7);
        EXPECT_FALSE(f.CalculosFalharam());
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        f.NavItemCancelarClick();
    });
    catalogo.DestroiFormulario(231);
    // 105 belongs to no tab: no row is looked for and the form stays as its code shows it.
    localiza("DV", "105");
    catalogo.abertas.clear();
    abre<TfrmICMSApuracaoMan>(231, [&](TfrmICMSApuracaoMan &f) {
        QApplication::processEvents();
        EXPECT_EQ(f.MenuCodigo(), 231);
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse);
    });
    EXPECT_EQ(catalogo.abertas, QStringList{QStringLiteral("tavir::TfrmICMSApuracaoMan")});
    catalogo.DestroiFormulario(231);
    // A 061 row is blocked: found, but its dialog is refused as any edit of it.
    localiza("SP", "61");
    caixas.clear();
    abre<TfrmICMSApuracaoMan>(231, [&](TfrmICMSApuracaoMan &f) {
        QApplication::processEvents();
        EXPECT_EQ(f.abaAtiva(), 7);
        EXPECT_TRUE(ultimaCaixa().endsWith(QStringLiteral("Não é permitido alterar este item"))) << ultimaCaixa().toStdString();
        f.NavItemCancelarClick();
    });
    catalogo.DestroiFormulario(231);
}

// The save of the apuração is one write: the period's calculation flag "S" and the incentive
// marks "N" go with the header, and a step the database refuses leaves all of it as it was, with
// the form still in edit and the header as typed.
TEST_F(ApuracaoICMS, GravacaoMarcaCalculoEIncentivosERecusaNaoDeixaNadaPelaMetade)
{
    QStringList sql{
        QStringLiteral("create table TESTE_RECUSA (TABELA varchar(31))"),
        QStringLiteral("create exception E_RECUSA_TESTE 'gravacao recusada pelo teste'"),
        QStringLiteral("create trigger TG_RECUSA_MOV for MOVIMENTO before update as begin if (exists(select 1 from TESTE_RECUSA where "
                       "TABELA = 'MOVIMENTO')) then exception E_RECUSA_TESTE; end"),
        QStringLiteral("create trigger TG_RECUSA_T819 for T819_QAFAPURACAOCALDRIMINDCP before update as begin if (exists(select 1 from "
                       "TESTE_RECUSA where TABELA = 'T819')) then exception E_RECUSA_TESTE; end"),
        QStringLiteral("create trigger TG_RECUSA_T388 for T388_ICMSAPURACAO before update as begin if (exists(select 1 from "
                       "TESTE_RECUSA where TABELA = 'T388')) then exception E_RECUSA_TESTE; end"),
        QStringLiteral("update or insert into T811_QAF (T000_MOVIMENTO, T001_SEQUENCIAL) values (%1, 1) matching (T000_MOVIMENTO, "
                       "T001_SEQUENCIAL)")
            .arg(m),
        QStringLiteral("update or insert into T815_QAFAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO) values (%1, 1, 1) "
                       "matching (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO)")
            .arg(m)};
    for (const char *t : {"T819_QAFAPURACAOCALDRIMINDCP", "T821_QAFAPURACAOCALDRIMIMPDECP", "T822_QAFAPURACAOCALDRIMIMPFA"}) {
        const QString tabela = QLatin1String(t);
        const bool filhaDaT821 = tabela.startsWith(QLatin1String("T822"));
        sql << QStringLiteral("insert into %1 (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, %2%3_IND_ALT) "
                              "values (%4, 1, 1, 1, %5'S')")
                   .arg(tabela, filhaDaT821 ? QStringLiteral("T002_3_INCREMENTO, ") : QString(), tabela.left(4))
                   .arg(m)
                   .arg(filhaDaT821 ? QStringLiteral("1, ") : QString());
    }
    executa(sql);
    const auto estado = [&] {
        return valores(QStringLiteral(
            "select coalesce(T388_VL_13, -1) || '/' || (select EXEC_CA from MOVIMENTO where MOVIMENTO = %1) || '/' || "
            "(select list(T819_IND_ALT) from T819_QAFAPURACAOCALDRIMINDCP where T000_MOVIMENTO = %1) || "
            "(select list(T821_IND_ALT) from T821_QAFAPURACAOCALDRIMIMPDECP where T000_MOVIMENTO = %1) || "
            "(select list(T822_IND_ALT) from T822_QAFAPURACAOCALDRIMIMPFA where T000_MOVIMENTO = %1) from T388_ICMSAPURACAO where "
            "T000_MOVIMENTO = %1"));
    };
    const auto calculoPendenteNao = [&] {
        TDadosMovimento &mov = dm->ContextoAplicacao()->DadosMovimento();
        mov.setExecutaCalculoAutomatico(QChar(u'S'));
        mov.setExecutaCalculoAutomatico(QChar(u'N'));
    };
    calculoPendenteNao();
    const QStringList antes = estado();
    ASSERT_EQ(antes.join(QLatin1Char('|')).toStdString(), "0.00/N/SSS");
    // Each step of the write refused in its turn: the flag (the last), the marks, the header.
    for (const char *recusada : {"MOVIMENTO", "T819", "T388"}) {
        SCOPED_TRACE(recusada);
        executa({QStringLiteral("delete from TESTE_RECUSA"),
                 QStringLiteral("insert into TESTE_RECUSA (TABELA) values ('%1')").arg(QLatin1String(recusada))});
        abre<TfrmICMSApuracaoMan>(231, [&](TfrmICMSApuracaoMan &f) {
            QApplication::processEvents();
            f.NavItemAlterarClick();
            TDataSet &ds = *f.DataSetEditado();
            ASSERT_EQ(ds.State(), TDataSetState::dsEdit);
            poe(ds, "T388_VL_13", QStringLiteral("77"));
            caixas.clear();
            f.NavItemConfirmarClick();
            EXPECT_TRUE(caixas.join(QLatin1Char('\n')).contains(QLatin1String("Erro ao salvar registro")))
                << caixas.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
            EXPECT_EQ(valor(ds, "T388_VL_13").toDouble(), 77.0) << valor(ds, "T388_VL_13").toStdString();
            EXPECT_FALSE(dm->sqlCon.InTransaction());
            f.NavItemCancelarClick();
        });
        EXPECT_EQ(estado().join(QLatin1Char('|')).toStdString(), antes.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(dm->ContextoAplicacao()->DadosMovimento().ExecutaCalculoAutomatico(), QChar(u'N'));
    }
    executa({QStringLiteral("delete from TESTE_RECUSA")});
    abre<TfrmICMSApuracaoMan>(231, [&](TfrmICMSApuracaoMan &f) {
        QApplication::processEvents();
        f.NavItemAlterarClick();
        TDataSet &ds = *f.DataSetEditado();
        poe(ds, "T388_VL_13", QStringLiteral("77"));
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_EQ(estado().join(QLatin1Char('|')).toStdString(), "77.00/S/NNN");
}

// The forms run the program's own calculations on their first paint: over this period, whose
// records do not validate (a period of the engine without its opening records), they give up and
// every form closes.
TEST_F(ApuracaoIPI, FormulariosFechamQuandoOsCalculosDoProgramaFalham)
{
    catalogo.ExecutaCalculosAutomaticos = [this] { return TfrmPreparaAutomaticos::executaCalculosAutomaticos(*dm, false, false, false); };
    TDadosMovimento &mov = dm->ContextoAplicacao()->DadosMovimento();
    const std::pair<double, const char *> formas[] = {
        {231, "TfrmICMSApuracaoMan"}, {56, "TfrmICMSApuracao"}, {262, "TfrmICMSApuracaoManObrig"}, {232, "TfrmIPIApuracaoMan"}, {59, "TfrmIPIApuracao"}};
    for (const auto &[codigo, classe] : formas) {
        SCOPED_TRACE(classe);
        mov.setExecutaCalculoAutomatico(QChar(u'N'));
        mov.setExecutaCalculoAutomatico(QChar(u'S'));
        bool fechou = false, falhou = false;
        catalogo.roteiros.push_back([&](QWidget &w) {
            EXPECT_EQ(QString::fromLatin1(w.metaObject()->className()), QStringLiteral("tavir::") + QLatin1String(classe));
            w.repaint();
            QApplication::processEvents();
            QApplication::processEvents();
            fechou = !w.isVisible();
            if (auto *f = qobject_cast<TfrmICMSApuracaoMan *>(&w))
                falhou = f->CalculosFalharam();
            else if (auto *o = qobject_cast<TfrmICMSApuracaoManObrig *>(&w))
                falhou = o->CalculosFalharam();
            else if (auto *i = qobject_cast<TfrmIPIApuracaoMan *>(&w))
                falhou = i->CalculosFalharam();
            else if (auto *v = qobject_cast<TfrmApuracaoVisao *>(&w))
                falhou = v->CalculosFalharam();
        });
        catalogo.AbrirForm(codigo, 0, nullptr, nullptr);
        EXPECT_TRUE(falhou);
        EXPECT_TRUE(fechou);
        EXPECT_EQ(mov.ExecutaCalculoAutomatico(), QChar(u'S'));
        catalogo.DestroiFormulario(codigo);
    }
    EXPECT_TRUE(caixas.join(QLatin1Char('\n')).contains(QStringLiteral("cálculos automáticos"))) << caixas.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ApuracaoIPI, DialogosDoAjusteEDaObrigacao)
{
    abre<TfrmIPIApuracaoMan>(232, [&](TfrmIPIApuracaoMan &f) {
        QApplication::processEvents();
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        f.Itens.PgcFilhos->setCurrentIndex(1);
        ASSERT_EQ(f.abaAtiva(), 2);
        // "Outros créditos": the dialog's label names the tab and its list offers the tab's codes.
        depois<TFrmIPIApuracaoAjuste>([&](TFrmIPIApuracaoAjuste &d) {
            TDataSet &ds = *d.DataSetEditado();
            ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
            ASSERT_NE(d.lblAjuste, nullptr);
            EXPECT_EQ(d.lblAjuste->text(), QStringLiteral("Outros créditos"));
            EXPECT_EQ(d.Padrao.lista(QStringLiteral("mdtInd_AjusteApuracaoIPI"))->RecordCount(), 8);
            poe(ds, "T394_COD_AJ", QStringLiteral("2"));
            poe(ds, "T394_VL_AJ", QStringLiteral("30"));
            d.NavItemConfirmarClick();
            EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        f.Itens.BtnNovo[1]->click();
        TDataSet &cab = *f.DataSetEditado();
        // VL_005 30: credits 100 + 30 = 130, with 20 before: 150 against 190 of debits.
        EXPECT_EQ(valor(cab, "T396_VL_005").toDouble(), 30.0);
        EXPECT_EQ(valor(cab, "T396_VL_006").toDouble(), 130.0);
        EXPECT_EQ(valor(cab, "T396_VL_008").toDouble(), 150.0);
        EXPECT_EQ(valor(cab, "T396_VL_016").toDouble(), 40.0);
        EXPECT_EQ(valor(cab, "T396_VL_017"), QStringLiteral("nulo"));
        // The obligation shows the balance owed, and never lets it be typed.
        f.Itens.PgcFilhos->setCurrentIndex(5);
        depois<TFrmIPIObrigacoesRecolher>([&](TFrmIPIObrigacoesRecolher &d) {
            EXPECT_EQ(d.DataSetEditado()->State(), TDataSetState::dsInsert);
            EXPECT_FALSE(d.dbeVL_016->isEnabled());
            EXPECT_TRUE(d.dbeVL_016->isReadOnly());
            EXPECT_TRUE(d.dbeVL_016->text().contains(QLatin1String("40"))) << d.dbeVL_016->text().toStdString();
            d.dbeCOD_OR_IPI->setFocus();
            d.dbeCOD_OR_IPIEnter();
            EXPECT_FALSE(d.dbeVL_016->isEnabled());
            d.NavItemCancelarClick();
        });
        f.Itens.BtnNovo[5]->click();
        f.NavItemConfirmarClick();
        QStringList criticas;
        for (f.Edicao.dmCriticas.First(); !f.Edicao.dmCriticas.Eof(); f.Edicao.dmCriticas.Next())
            criticas << f.Edicao.dmCriticas.FieldByName(QStringLiteral("campo")).AsString() + QLatin1Char(':') +
                            f.Edicao.dmCriticas.FieldByName(QStringLiteral("mensagem")).AsString();
        EXPECT_EQ(cab.State(), TDataSetState::dsBrowse) << (caixas + criticas).join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_EQ(valores(QStringLiteral("select T396_VL_005 || '/' || T396_VL_006 || '/' || T396_VL_016 || '/' || coalesce(T396_VL_017, -1) "
                                     "from T396_IPIAPURACAO where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("30.00/130.00/40.00/-1.00")});
}

} // namespace
} // namespace tavir::test
