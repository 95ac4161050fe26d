// The add-documents form over a started data module with an imported period, offscreen: the
// checks of a chosen file and the critiques of a GI-ICMS file whose postings have no entries.

#include "database/datamodules/dm.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "forms/framework/colecao_forms.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/ui/dialogos.h"
#include "reading/tests/arquivo_adicao_teste.h"
#include "reading/ui/frm_importa_bloco_c.h"
#include "reports/criticas/rpt_criticas_exportacao.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/gera_registros/gera_registros.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

QString s(const char *t) { return QString::fromUtf8(t); }

class AmbienteFormAdicao
{
public:
    void prepara()
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + s("/form_adicao"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = 80;
        o.Ano = 2024;
        o.Mes = 3;
        linhas = geraListaRegistros(o);
        const QString arquivo = tempDir() + s("/form_adicao/periodo.txt");
        geraArquivoRegistros(arquivo, o);
        movimento = fixture->importa(arquivo);
        fixture->abre(movimento);
    }
    void encerra() { fixture.reset(); }
    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    QStringList linhas;
    int movimento = 0;
};

class FormAdicao : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteFormAdicao>::obtem(); }
    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            return TRespostaMensagem::Ok;
        });
        catalogo.SetDM(&dm());
        // The catalogue's entry as the shell opens it: over the taxpayer's data set.
        TConfigForm &e = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, double(modo_adicao::Giam)));
        e.NomeCDS = s("CdsContribuinte");
        e.ExigeMovimentoAberto = false;
        e.CriticaMovimentoBloqueado = false;
    }
    void TearDown() override { setRespondedorMensagens(anterior); }

    static TDM &dm() { return ambiente->fixture->dm(); }

    static QStringList bloco(QChar letra, bool ate0990 = false)
    {
        QStringList out;
        for (const QString &l : ambiente->linhas)
            if (l.size() > 1 && l.at(1) == letra) {
                out << l;
                if (ate0990 && l.startsWith(s("|0990|")))
                    break;
            }
        return out;
    }

    static inline AmbienteFormAdicao *ambiente = nullptr;
    TRespondedorMensagens anterior;
    TColecaoForms catalogo;
    QStringList caixas;
};

// A file of the wrong kind is refused with its message and the name cleared; a GI-ICMS file
// whose three postings find no entry of the period shows three critiques on the critique tab,
// and the print hands the same rows to the report.
TEST_F(FormAdicao, GiamComDivergenciasMostraAsCriticas)
{
    const QString pasta = tempDir() + s("/form_adicao/arquivos");
    QDir().mkpath(pasta);
    TFrmImportaBlocoC f(dm(), modo_adicao::Giam);
    f.PastaTemporaria = tempDir() + s("/form_adicao/temp");
    f.edtDiretorioXML->setText(ambiente->fixture->pastaRegras());
    f.setConfiguracoes(catalogo.ResgataForm(modo_adicao::Giam));
    f.resize(1000, 640);
    f.show();
    QApplication::processEvents();
    ASSERT_TRUE(f.isVisible()) << caixas.join(' ').toStdString();
    ASSERT_TRUE(caixas.isEmpty()) << caixas.join(' ').toStdString();

    f.edtArquivo->setText(pasta + s("/capsula.ZET"));
    QFile(pasta + s("/capsula.ZET")).open(QIODevice::WriteOnly);
    f.edtArquivoChange();
    EXPECT_EQ(caixas, QStringList{s("Mídia inválida para este processamento")});
    EXPECT_TRUE(f.edtArquivo->text().isEmpty());
    EXPECT_FALSE(f.NavItemValidar->isEnabled());

    FbAttachment a;
    FbConnectParams p;
    p.database = ambiente->fixture->banco();
    p.userName = s("SYSDBA");
    a.attach(p);
    // The period's first two entries as postings, with a third posting numbered apart.
    QStringList lancamentos;
    {
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        FbStatement q(tr, s("select first 2 T370_IND_OPER || '|' || T370_IND_EMIT || '|' || T370_COD_PART || '|' || T370_COD_MOD || '|' || "
                    "T370_SER || '|' || T370_NUM_DOC || '|' || lpad(extract(day from T370_DT_DOC), 2, '0') || "
                    "lpad(extract(month from T370_DT_DOC), 2, '0') || extract(year from T370_DT_DOC) || '|' || "
                    "replace(T370_VL_CONT, '.', ',') || '|' || replace(T370_VL_BC_ICMS, '.', ',') || '|' || "
                    "replace(T370_VL_ICMS, '.', ',') from T370_LANCNF where T000_MOVIMENTO = %1 order by T370_NUM_DOC")
                              .arg(ambiente->movimento));
        FbResultSet rs = q.openCursor(tr);
        while (rs.next())
            lancamentos << s("|8530|") + rs.asText(0).trimmed() + s("|0,00|0,00|");
    }
    a.executeImmediate(s("delete from T370_LANCNF where T000_MOVIMENTO = %1").arg(ambiente->movimento));
    a.detach();
    ASSERT_EQ(lancamentos.size(), 2);
    QStringList terceiro = lancamentos[1].split(QLatin1Char('|'));
    terceiro[7] = s("999");
    lancamentos << terceiro.join(QLatin1Char('|'));
    QStringList l = bloco(QLatin1Char('0'), true) + bloco(QLatin1Char('C')) + bloco(QLatin1Char('E')) + bloco(QLatin1Char('G'))
                    + bloco(QLatin1Char('H'));
    l << s("|8001|0|DV|") << s("|8500|1|01032024|31032024|");
    for (const QString &lanc : lancamentos)
        l << lanc << s("|8540|0,00|6108|8574,24|12,00|1028,91|0|0|0,00|0,00|");
    l << s("|8990|0|");
    const QString giam = pasta + s("/giam.txt");
    gravaArquivo(giam, l);
    caixas.clear();
    f.edtArquivo->setText(giam);
    f.edtArquivoChange();
    ASSERT_TRUE(caixas.isEmpty()) << caixas.join(' ').toStdString();
    EXPECT_EQ(f.edtObrigatoriedade->text(), s("E"));
    ASSERT_TRUE(f.NavItemValidar->isEnabled());

    f.NavItemValidar->trigger();
    EXPECT_EQ(caixas.value(0), s("A T E N Ç Ã O\r\rCaso existam dados de GI-ICMS, este procedimento irá substituí-los \r"));
    ASSERT_EQ(f.Criticas().size(), 3u) << caixas.join(' ').toStdString();
    EXPECT_FALSE(f.Concluido());
    EXPECT_EQ(f.PgcPage->currentWidget(), f.Edicao.TshErrosValidacao);
    EXPECT_EQ(f.GrpCriticas->title(), s("Relatório de críticas. (3)"));
    EXPECT_EQ(f.tvCriticas->model()->rowCount(), 3);
    EXPECT_EQ(f.tvCriticas->model()->index(0, 1).data().toString(), s("Não existe registro (E020) correspondente na escrita."));
    EXPECT_TRUE(f.NavItemImprimir->isVisible());

    QApplication::processEvents();
    const QImage tela = f.grab().toImage();
    EXPECT_FALSE(tela.isNull());
    if (qEnvironmentVariableIsSet("TAVIR_TELA"))
        tela.save(qEnvironmentVariable("TAVIR_TELA"));

    std::vector<TLinhaRelatorioCriticasExportacao> impressas;
    auto &executa = TrptCriticasExportacao::Executa();
    const auto antes = executa;
    executa = [&](TrptCriticasExportacao &r) { impressas = r.Linhas(); };
    f.NavItemImprimir->trigger();
    executa = antes;
    ASSERT_EQ(impressas.size(), 3u);
    EXPECT_EQ(impressas[0].Registros, s("8530"));
}

} // namespace
} // namespace tavir::test
