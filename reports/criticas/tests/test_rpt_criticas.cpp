// The critique report over the critiques the validator finds in a faulty record file: the print
// data, its file while the window is open, the texts of the pages.

#include "reports/criticas/rpt_criticas.h"

#include "layout/contexto_zet.h"
#include "reports/criticas/tests/arquivo_com_criticas.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

// Unlike a fixture that validates in SetUp, this one leaves it to each test to call validaArquivo
// with its own faults before apresenta().
class RelatorioCriticas : public ArquivoComCriticas
{
protected:
    // Puts the shared hook back, since the lambdas set by the tests capture their locals by
    // reference.
    void TearDown() override { TrptCriticas::Executa() = anterior; }

    // The header texts are fixed, so a test can look for them on the printed page; only the screen
    // title varies.
    void apresenta(const QString &pTituloTela = s("Críticas da Importação "))
    {
        TrptCriticas::apresentaCriticas(&validador, s("TAVIR - VALIDAÇÃO DE ARQUIVO"), s("PERÍODO: 01/03/2024 a 31/03/2024"),
                                        s("RELATÓRIO DE CRÍTICAS"), s("52.127.646/0001-38"), s("Farmácia Popular do Gama Ltda"),
                                        s("04.022.080-0"), pTituloTela);
    }

    std::function<void(TrptCriticas &)> anterior = TrptCriticas::Executa();
};

TEST_F(RelatorioCriticas, TextosEDadosDoRelatorio)
{
    // Faults on a late line and on an early one: the report lists them by line.
    validaArquivo([](QStringList &c) {
        // This fault goes into each H020 line, while the one below touches only the C020 of
        // document 000000001.
        if (c.value(1) == s("H020"))
            c[3] = s("32132024");
        if (c.value(1) == s("C020") && c.value(8) == s("000000001"))
            c[10] = s("32132024");
    });
    const TCriticasZET &l = *validador.Criticas();
    // With fewer than two critiques the order check below would prove nothing.
    ASSERT_GE(l.Count(), 2) << listaCriticas().toStdString();

    bool executou = false;
    TrptCriticas::Executa() = [&](TrptCriticas &r) {
        executou = true;
        EXPECT_EQ(r.windowTitle(), s("Críticas da Importação "));
        // Printing stays disabled until FormPaint has prepared the data.
        EXPECT_FALSE(r.NavItemImprimir->isEnabled());
        // Called directly, so the data is ready without showing the window or running an event
        // loop.
        r.FormPaint();
        ASSERT_TRUE(r.Preparado());
        EXPECT_EQ(r.lblMensagem->text(), s("Processamento realizado com sucesso"));
        EXPECT_EQ(r.lblCriticas->text(), s("Selecione a opção desejada"));
        EXPECT_EQ(r.StatusBar->currentMessage(), s("Visualizar ou Imprimir ?"));
        EXPECT_EQ(r.pbProgresso->value(), 0);
        for (QAction *a : {r.NavItemVisualizar, r.NavItemImprimir, r.NavItemFechar})
            EXPECT_TRUE(a->isEnabled());
        // The print data stays in memory: no file in the program folder.
        EXPECT_FALSE(QFile::exists(TrptCriticas::arquivoDados()));

        // Every critique, ordered by line.
        TClientDataSet &d = r.cdsRelatorio;
        ASSERT_EQ(d.RecordCount(), l.Count());
        // Lower than the line numbers compared with it, so the first row passes.
        qint64 anteriorLinha = -1;
        QStringList vistos;
        for (d.First(); !d.Eof(); d.Next()) {
            EXPECT_EQ(d.FieldByName(s("TipoCritica")).AsInteger(), 0);
            const int linha = d.FieldByName(s("NumLinha")).AsInteger();
            // Equal numbers are allowed because one line may have several critiques.
            EXPECT_GE(linha, anteriorLinha);
            anteriorLinha = linha;
            vistos << d.FieldByName(s("TipoReg")).AsString() + QLatin1Char('.') + d.FieldByName(s("Campo")).AsString();
        }
        const TCritica *data = critica(s("C020"), s("DT_EMIS"));
        ASSERT_NE(data, nullptr);
        // Locate also moves the cursor, so the field reads below come from the C020.DT_EMIS row.
        // The values follow the order of the names between the semicolons.
        ASSERT_TRUE(d.Locate(s("TipoReg;Campo"), {FbValue(s("C020")), FbValue(s("DT_EMIS"))}));
        EXPECT_EQ(d.FieldByName(s("NumLinha")).AsInteger(), int(data->NumLinhaArquivo()));
        // The report's copy of a message is expected to stop at 1000 characters.
        EXPECT_EQ(d.FieldByName(s("MensagemErro")).AsString(), data->MensagemErro().left(1000));
        EXPECT_EQ(d.FieldByName(s("Conteudo")).AsString(), data->ConteudoCampo());
        EXPECT_EQ(d.FieldByName(s("Conteudo")).AsString(), s("32132024"));

        // The pages: the header texts given, the file, the version line and the columns.
        const TPlanoRelatorio plano = r.qrcRelatorio.prepara();
        ASSERT_GT(plano.quantidadePaginas(), 0);
        EXPECT_EQ(plano.Orientacao, QPageLayout::Landscape);
        // textoPagina puts each drawn text on its own line, so an expected string has to lie
        // within a single text of a band.
        const QString pagina = plano.textoPagina(0);
        for (const QString &t : {s("TAVIR - VALIDAÇÃO DE ARQUIVO"), s("RELATÓRIO DE CRÍTICAS"), s("ARQUIVO:"), arquivo,
                                 s("CONTRIBUINTE:"), s("Farmácia Popular do Gama Ltda"), s("CNPJ/MF"), s("52.127.646/0001-38"),
                                 s("INSCRIÇÃO ESTADUAL: "), s("04.022.080-0"), s("PERÍODO: 01/03/2024 a 31/03/2024"),
                                 s("VERSÃO:"), s("v - rgv ") + ctx.VersaoXML + s(" - ruf "), s("REGISTRO"), s("LINHA"),
                                 s("CAMPO"), s("CONTEÚDO LIDO"), s("MENSAGEM"), s("DT_EMIS"), s("32132024")})
            EXPECT_TRUE(pagina.contains(t)) << t.toStdString() << "\n" << pagina.toStdString();
        EXPECT_EQ(r.linhaVersao(), s("v - rgv ") + ctx.VersaoXML + s(" - ruf "));

        // Closing leaves no file either.
        EXPECT_TRUE(r.close());
        EXPECT_FALSE(QFile::exists(TrptCriticas::arquivoDados()));
    };
    apresenta();
    EXPECT_TRUE(executou);

    // A second report later prepares its data again; a blank screen title keeps the report's own.
    TrptCriticas::Executa() = [](TrptCriticas &r) {
        EXPECT_EQ(r.windowTitle(), s("Relatório de Críticas"));
        r.FormPaint();
        EXPECT_FALSE(QFile::exists(TrptCriticas::arquivoDados()));
    };
    apresenta(s("   "));
    // Destroyed without being closed: no file is left behind either.
    EXPECT_FALSE(QFile::exists(TrptCriticas::arquivoDados()));
}

TEST_F(RelatorioCriticas, SemCriticasAindaImprimeUmaListaVazia)
{
    // An empty function leaves the generated lines unchanged, and the assertion below confirms
    // that they validate without critiques.
    validaArquivo({});
    ASSERT_EQ(validador.Criticas()->Count(), 0) << listaCriticas().toStdString();
    TrptCriticas::Executa() = [](TrptCriticas &r) {
        r.FormPaint();
        EXPECT_TRUE(r.Preparado());
        EXPECT_EQ(r.cdsRelatorio.RecordCount(), 0);
        EXPECT_TRUE(r.NavItemImprimir->isEnabled());
        const TPlanoRelatorio plano = r.qrcRelatorio.prepara();
        // The layout opens a page before it places rows, so zero rows still give one page with the
        // column headings.
        ASSERT_EQ(plano.quantidadePaginas(), 1);
        EXPECT_TRUE(plano.textoPagina(0).contains(s("MENSAGEM")));
    };
    apresenta();
}

TEST_F(RelatorioCriticas, APrimeiraPinturaPreparaOsDados)
{
    validaArquivo([](QStringList &c) {
        if (c.value(1) == s("C020") && c.value(8) == s("000000001"))
            c[10] = s("32132024");
    });
    TrptCriticas::Executa() = [](TrptCriticas &r) {
        r.show();
        // Runs the event loop until a paint has prepared the data. The 50 rounds of at most 20 ms
        // bound the wait to about a second, so a window that does not prepare fails the check
        // instead of hanging the test.
        for (int i = 0; i < 50 && !r.Preparado(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(r.Preparado());
        EXPECT_GT(r.cdsRelatorio.RecordCount(), 0);
        r.close();
    };
    apresenta();
}

TEST_F(RelatorioCriticas, NaoFechaEnquantoCopiaAsCriticas)
{
    validaArquivo({});
    for (int i = 0; i < 4500; ++i)
        validador.Criticas()->addCritica(s("E- crítica %1").arg(i), QString(), s("C300"), s("CFOP"), s("CFOP"), s("1234"),
                                         quint64(4500 - i), 0);
    TrptCriticas::Executa() = [](TrptCriticas &r) {
        // A close asked for while the window keeps repainting over the copy.
        int pedidos = 0;
        // Starts as true, so the check below also fails if the close request did not run.
        bool fechou = true;
        // A zero timer fires only when events are processed. It is queued before FormPaint, so the
        // request arrives while the copy is repainting the window.
        QTimer::singleShot(0, &r, [&] {
            ++pedidos;
            fechou = r.close();
        });
        r.FormPaint();
        // Proves that the request came during FormPaint, not after it.
        EXPECT_EQ(pedidos, 1);
        EXPECT_FALSE(fechou);
        EXPECT_EQ(r.cdsRelatorio.RecordCount(), 4500);
        r.cdsRelatorio.First();
        EXPECT_EQ(r.cdsRelatorio.FieldByName(s("NumLinha")).AsInteger(), 1);
        EXPECT_EQ(r.cdsRelatorio.FieldByName(s("MensagemErro")).AsString(), s("E- crítica 4499"));
        EXPECT_FALSE(QFile::exists(TrptCriticas::arquivoDados()));
        // With the copy finished the same request is accepted.
        EXPECT_TRUE(r.close());
    };
    apresenta();
}

} // namespace
} // namespace tavir::test
