// The export window offscreen over fixture periods: the messages of "Exportar", the critique
// grid and its limit, the items of each tab, the detail's text and formats, the double click on
// a critique of a document, the spreadsheet read back and the print of the export's critiques.

#include "generation/tests/exportacao_teste.h"

#include "forms/framework/colecao_forms.h"
#include "generation/ui/frm_gerar_arq_txt.h"
#include "platform/ui/dialogos.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "reports/criticas/rpt_criticas_exportacao.h"
#include "rules/criticas_zet.h"
#include "rules/validador_zet.h"
#include "tools/testsupport/pedido_encerramento.h"
#include "tools/testsupport/print_qt.h"

#include <QLineEdit>
#include <QApplication>
#include <QTimer>
#include <QGroupBox>
#include <QImage>
#include <QProcess>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>

namespace tavir::test {
namespace {

// A catalogue that notes the entries it is asked to open, with their search key at that moment.
class CatalogoGravado : public TColecaoForms
{
public:
    void AbrirForm(double NumItem, double, QObject *, QWidget *) override
    {
        TConfigForm *e = ResgataForm(NumItem);
        abertos.emplace_back(NumItem, e ? e->ChaveBusca : TChaveBusca{});
        locate.push_back(e && e->ExecutarLocate);
    }
    std::vector<std::pair<double, TChaveBusca>> abertos;
    std::vector<bool> locate;
};

class JanelaExportacao : public GeracaoExportacao
{
protected:
    void SetUp() override
    {
        GeracaoExportacao::SetUp();
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            titulos << p.titulo;
            icones.push_back(p.icone);
            return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok : TRespostaMensagem::Nao;
        });
        regrasOriginais = dm().DiretorioRegras;
        catalogo.SetDM(&dm());
        for (double id : {125.0, 30.0}) {
            TConfigForm &e = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, id));
            e.NomeCDS = s("cdsGerarArqTXT");
            e.ExigeMovimentoAberto = false;
        }
    }
    void TearDown() override
    {
        form.reset();
        dm().DiretorioRegras = regrasOriginais;
        setRespondedorMensagens(anterior);
        Geracao::TearDown();
    }
    TFrmGerarArqTXT &abreForm()
    {
        form = std::make_unique<TFrmGerarArqTXT>();
        form->setConfiguracoes(catalogo.ResgataForm(125));
        form->EdtArquivo->setText(tempDir() + s("/janela_") + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        QDir().mkpath(form->EdtArquivo->text());
        form->show();
        QApplication::processEvents();
        return *form;
    }
    static void regrasDoTeste()
    {
        // The window loads the rules from the data module's folder.
        dm().DiretorioRegras = regrasExportacao() + s("/");
    }

    CatalogoGravado catalogo;
    std::unique_ptr<TFrmGerarArqTXT> form;
    QStringList caixas, titulos;
    std::vector<TIconeMensagem> icones;
    TRespondedorMensagens anterior;
    QString regrasOriginais;
};

TEST_F(JanelaExportacao, ExportarMostraAsMensagens)
{
    const int m = importa(8, 2022, false);
    ASSERT_GT(m, 0);
    executa({QStringLiteral("delete from T121_INSCRICOESSUBSTITUTAS where T000_MOVIMENTO = %1").arg(m)});
    abre(m);
    regrasDoTeste();
    TFrmGerarArqTXT &f = abreForm();
    EXPECT_EQ(f.GrpSituacao->title(), s("Progresso da exportação"));
    EXPECT_TRUE(f.EdtArquivo->text().endsWith(s(".txt"))) << f.EdtArquivo->text().toStdString();
    f.NavItemExportar->trigger();
    ASSERT_EQ(caixas, QStringList{s("Arquivo Exportado com sucesso.")});
    EXPECT_EQ(titulos, QStringList{s("Arquivo Gerado")});
    EXPECT_EQ(icones, std::vector<TIconeMensagem>{TIconeMensagem::Informacao}) << "a finished export is an information, not a warning";
    EXPECT_TRUE(QFile::exists(f.EdtArquivo->text()));
    EXPECT_TRUE(f.EdtArquivo->isEnabled());

    // A file with critiques: the warning, the critique tab with its count and the print items.
    caixas.clear();
    executa({QStringLiteral("update T101_IDENTIFICACAO set T101_CNPJ = '11111111111111' where T000_MOVIMENTO = %1").arg(m)});
    abre(m);
    f.NavItemExportar->trigger();
    ASSERT_FALSE(caixas.isEmpty());
    EXPECT_EQ(caixas.front(), s("Erros na geração do arquivo."));
    ASSERT_FALSE(f.dmCriticas().empty());
    EXPECT_EQ(f.PgcPage->currentWidget(), f.Edicao.TshErrosValidacao);
    EXPECT_TRUE(f.PgcPage->isTabVisible(f.PgcPage->indexOf(f.Edicao.TshErrosValidacao)));
    EXPECT_EQ(f.GrpCriticas->title(), s("Relatório de críticas. (%1)").arg(f.dmCriticas().size()));
    EXPECT_TRUE(f.NavItemImprimirCriticas->isVisible());
    EXPECT_TRUE(f.NavItemExportarCSV->isVisible());
    EXPECT_FALSE(f.NavItemExportar->isVisible());
    // The tab of the file: only "Exportar".
    f.PgcPage->setCurrentWidget(f.TshDados);
    EXPECT_TRUE(f.NavItemExportar->isVisible());
    for (QAction *a : {f.NavItemImprimirCriticas, f.NavItemExportarExcell, f.NavItemExportarCSV})
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    // The window as drawn on its critique tab (TAVIR_TELA names a file to keep it, as under xvfb-run).
    f.PgcPage->setCurrentWidget(f.Edicao.TshErrosValidacao);
    QApplication::processEvents();
    const QImage tela = f.grab().toImage();
    f.PgcPage->setCurrentWidget(f.TshDados);
    EXPECT_FALSE(tela.isNull());
    if (qEnvironmentVariableIsSet("TAVIR_TELA"))
        tela.save(qEnvironmentVariable("TAVIR_TELA"));
    // No file of a run with critiques stays.
    EXPECT_TRUE(QDir(QFileInfo(f.EdtArquivo->text()).path()).entryList({s("*.parcial")}, QDir::Files).isEmpty());
}

// The system asks the program to end while the window exports: the request waits for the export,
// which stops at its next step without a box and leaves no file nor partial; then the window's
// close is called once.
TEST_F(JanelaExportacao, PedidoDeEncerramentoDuranteAExportacaoNaoDeixaArquivoEDepoisFecha)
{
    const int m = importa(8, 2022, false);
    ASSERT_GT(m, 0);
    abre(m);
    regrasDoTeste();
    TFrmGerarArqTXT &f = abreForm();
    const QString pasta = QFileInfo(f.EdtArquivo->text()).path();
    const QStringList antes = QDir(pasta).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    TPedidoEncerramentoTeste pedido;
    // As the first file is being written; the window turns inside each step of the progress.
    QTimer t;
    t.setInterval(0);
    QObject::connect(&t, &QTimer::timeout, [&] {
        if (f.lblProcessando->text().startsWith(s("Processando")))
            pedido.pede();
    });
    caixas.clear();
    t.start();
    f.NavItemExportar->trigger();
    t.stop();
    ASSERT_TRUE(pedido.pedido());
    EXPECT_TRUE(pedido.comTrabalhoEmCurso());
    EXPECT_EQ(f.lblProcessando->text(), s("A exportação foi interrompida: o sistema pediu o encerramento do TAVIR."));
    EXPECT_TRUE(caixas.isEmpty()) << caixas.join(s(" | ")).toStdString();
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), antes);
    EXPECT_EQ(pedido.fechos(), 1);
}

// The grid shows the first 100001 critiques, by line; the detail of a critique without a field
// and one with a rule.
TEST_F(JanelaExportacao, LimiteDaGradeEDetalhe)
{
    TFrmGerarArqTXT &f = abreForm();
    TContextoZET &ctx = *dm().Contexto();
    TValidadorZET v;
    for (int i = 0; i < 100002; ++i)
        v.Criticas()->addCritica(s("Valor inválido"), QString(), s("0000"), QString(), s("Abertura"), QString(), quint64(100002 - i), 0);
    f.carregaCriticas(v, QString());
    EXPECT_EQ(f.dmCriticas().size(), 100001u);
    EXPECT_EQ(f.tvGridCriticas->model()->rowCount(), 100001);
    EXPECT_EQ(f.GrpCriticas->title(), s("Relatório de críticas. (100001)"));
    EXPECT_EQ(f.tvGridCriticas->model()->index(0, 0).data().toString(), s("2"));
    EXPECT_EQ(f.tvGridCriticas->model()->headerData(2, Qt::Horizontal).toString(), s("Conteúdo lido"));
    EXPECT_TRUE(f.tvGridCriticas->isColumnHidden(4));

    // A critique with a field and a rule of several lines.
    TValidadorZET v2;
    TRegistroZET *r0000 = ctx.Registros().getByIdRegistro(s("0000"));
    ASSERT_NE(r0000, nullptr);
    v2.Criticas()->addCritica(s("CNPJ inválido"), s("Caso: CNPJ informado\r\nentão: valida dígitos\r\nCaso: outro"), s("0000"),
                              s("CNPJ"), r0000->DescricaoResumida, s("111"), 3, 0);
    f.carregaCriticas(v2, QString());
    const TDetalheCritica &d = f.Detalhe();
    ASSERT_FALSE(d.vazio());
    const QStringList linhas = d.linhas();
    ASSERT_GE(linhas.size(), 4);
    EXPECT_TRUE(linhas[0].startsWith(s("Registro '0000': ") + r0000->DescricaoResumida)) << linhas[0].toStdString();
    EXPECT_EQ(linhas[1], s("Mensagem: CNPJ inválido"));
    EXPECT_EQ(linhas[2], s("Regra: Caso: CNPJ informado"));
    EXPECT_EQ(linhas[3], s("então: valida dígitos"));
    EXPECT_EQ(d.sublinhados(), (QStringList{s("Caso:"), s("então:")}));
    // The formats in the box: the labels bold in the blue, the words underlined.
    QTextCursor c(f.memDetalhes->document());
    bool rotuloAzul = false, sublinhado = false;
    for (QTextBlock b = f.memDetalhes->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat fmt = it.fragment().charFormat();
            if (it.fragment().text().startsWith(s("Mensagem: ")))
                rotuloAzul = fmt.fontWeight() >= QFont::Bold && fmt.foreground().color() == QColor(40, 23, 192);
            if (it.fragment().text() == s("então:"))
                sublinhado = fmt.fontUnderline();
        }
    EXPECT_TRUE(rotuloAzul);
    EXPECT_TRUE(sublinhado);
}

// A double click on the critique of a document opens its entry positioned on it, the entry's
// search key put back afterwards; the spreadsheet of the list reads back.
TEST_F(JanelaExportacao, DuploCliqueEPlanilha)
{
    // No period needs to be open for the list (run alone, none is).
    TFrmGerarArqTXT &f = abreForm();
    const auto &abertos = catalogo.abertos;
    TValidadorZET v;
    const int i = v.Criticas()->addCritica(s("Nota sem itens"), QString(), s("C020"), s("NUM_DOC"), s("Nota"), s("15"), 7, 0);
    auto *doc = new TObjetoCriticaDocumento(clCritica);
    doc->EntradaCatalogo = 30;
    doc->CamposChave = s("T000_MOVIMENTO;T001_SEQUENCIAL");
    doc->ValoresChave = {s("1"), s("15")};
    doc->Chave = s("Nota 15");
    v.Criticas()->getItem(i)->setObjeto(doc);
    v.Criticas()->addCritica(s("Sem documento"), QString(), s("0000"), QString(), s("Abertura"), QString(), 1, 0);
    f.carregaCriticas(v, QString());
    ASSERT_EQ(f.dmCriticas().size(), 2u);
    EXPECT_EQ(f.dmCriticas()[1].chave, s("Nota 15"));
    f.tvGridCriticasDblClick(0);
    EXPECT_TRUE(abertos.empty());
    f.tvGridCriticasDblClick(1);
    ASSERT_EQ(abertos.size(), 1u);
    EXPECT_EQ(abertos[0].first, 30.0);
    EXPECT_EQ(abertos[0].second.Campos, s("T000_MOVIMENTO;T001_SEQUENCIAL"));
    EXPECT_EQ(abertos[0].second.Valores, (QVariantList{s("1"), s("15")}));
    EXPECT_TRUE(catalogo.locate[0]);
    EXPECT_TRUE(catalogo.ResgataForm(30)->ChaveBusca.Campos.isEmpty());
    EXPECT_FALSE(catalogo.ResgataForm(30)->ExecutarLocate);

    const QString planilha = tempDir() + s("/criticas_janela.xlsx");
    QFile::remove(planilha);
    TFrmGenFormMan::EscolheArquivo() = [&](QWidget *, const QString &, const QString &, const QString &) { return planilha; };
    f.NavItemExportarExcellClick();
    TFrmGenFormMan::EscolheArquivo() = {};
    ASSERT_TRUE(QFile::exists(planilha));
    QProcess unzip;
    unzip.start(s("unzip"), {s("-p"), planilha, s("xl/sharedStrings.xml")});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
    for (const char *t : {"Linha", "Campo", "Conteúdo lido", "Mensagem", "NUM_DOC", "Nota sem itens", "Sem documento"})
        EXPECT_TRUE(xml.contains(s(t))) << t << "\n" << xml.toStdString();
    EXPECT_EQ(caixas, QStringList{s("Deseja visualizar arquivo gerado?")});
}

TEST_F(JanelaExportacao, ImpressaoDasCriticas)
{
    const int m = importa(9, 2022, false);
    ASSERT_GT(m, 0);
    abre(m);
    TFrmGerarArqTXT &f = abreForm();
    TValidadorZET v;
    v.Criticas()->addCritica(s("Segunda"), QString(), s("0000"), s("CNPJ"), s("Abertura"), s("111"), 10, 0);
    v.Criticas()->addCritica(s("Primeira"), QString(), s("0005"), QString(), s("Complemento"), QString(), 9, 0);
    f.carregaCriticas(v, QString());
    const auto anteriorExecuta = TrptCriticasExportacao::Executa();
    bool executou = false;
    const QString razao = um(QStringLiteral("select c.NOME_EMPR from CONTRIBUINTE c join MOVIMENTO m on m.CONTRIBUINTE = c.CONTRIBUINTE "
                                            "where m.MOVIMENTO = %1").arg(m));
    TrptCriticasExportacao::Executa() = [&](TrptCriticasExportacao &r) {
        executou = true;
        r.preparaCabecalho();
        ASSERT_EQ(r.Linhas().size(), 2u);
        // By line number: 9 before 10.
        EXPECT_EQ(r.Linhas()[0].Linha, s("9"));
        const TPlanoRelatorio plano = r.qrcRelatorio.prepara();
        ASSERT_GT(plano.quantidadePaginas(), 0);
        const QString pagina = plano.textoPagina(0);
        for (const QString &t : {s("TAVIR - EXPORTAÇÃO DE ARQUIVO"), s("CONTRIBUINTE:"), s("RELATÓRIO DE CRÍTICAS"), s("ARQUIVO:"),
                                 s("CNPJ/MF:"), s("INSCRIÇÃO:"), s("PERÍODO: "), s("VERSÃO:"), s("v"), s(" - rgv "), s("REGISTRO"),
                                 s("LINHA"), s("CAMPO"), s("CONTEÚDO LIDO"), s("MENSAGEM"), s("Primeira"), razao, f.EdtArquivo->text()})
            EXPECT_TRUE(pagina.contains(t)) << t.toStdString() << "\n" << pagina.toStdString();
    };
    f.NavItemImprimirCriticas->trigger();
    EXPECT_TRUE(executou);
    // An empty list still prints its page.
    TrptCriticasExportacao::Executa() = [&](TrptCriticasExportacao &r) {
        EXPECT_TRUE(r.Linhas().empty());
        const TPlanoRelatorio plano = r.qrcRelatorio.prepara();
        ASSERT_EQ(plano.quantidadePaginas(), 1);
        EXPECT_TRUE(plano.textoPagina(0).contains(s("MENSAGEM")));
    };
    TValidadorZET vazio;
    f.carregaCriticas(vazio, QString());
    f.NavItemImprimirCriticasClick(nullptr);
    TrptCriticasExportacao::Executa() = anteriorExecuta;
}

} // namespace
} // namespace tavir::test
