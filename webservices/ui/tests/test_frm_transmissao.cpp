// The delivery window over a real period and the loopback web-service peer, offscreen.

#include "webservices/tests/transmissao_teste.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "platform/ui/dialogo_trabalho.h"
#include "platform/ui/dialogos.h"
#include "tools/testsupport/laco_janela.h"
#include "media/arquivo_gerado.h"
#include "webservices/configuracao_uf.h"
#include "webservices/documento_transmissao.h"
#include "webservices/interface_transmissor.h"
#include "webservices/mensagens_webservice.h"
#include "webservices/ui/frm_transmissao.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>


using namespace tavir;
using namespace tavir::test;

namespace {

class FrmTransmissaoTeste : public TransmissaoTeste
{
protected:
    void SetUp() override
    {
        TransmissaoTeste::SetUp();
        m_respondedor = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            return TRespostaMensagem::Ok;
        });
        TFrmTransmissao::ImprimirRecibo() = [this] { ++recibos; };
    }
    void TearDown() override
    {
        TFrmTransmissao::ImprimirRecibo() = nullptr;
        TFrmTransmissao::ServicosAtualizacao() = nullptr;
        setRespondedorMensagens(m_respondedor);
        TransmissaoTeste::TearDown();
    }

    //! The period with the checksums of its stored rows written.
    void periodoPronto(const fixture::TPeriodoTransmissao &p = {})
    {
        preparaPeriodo(p);
        carimba();
    }
    //! The checksums of the stored rows, as the program writes them.
    void carimba()
    {
        TDM &dm = fixture->dm();
        // The stamping locates each period's taxpayer in the taxpayers' list: read it afresh.
        dm.cdsContribuinte.Close();
        dm.Contribuinte.sqlds.Close();
        dm.update_CheckReg();
    }

    //! The window shown; the update check answers `atualizou` unless the real window is asked for.
    std::unique_ptr<TFrmTransmissao> abre(bool pJanelaAtualizacao = false)
    {
        auto f = std::make_unique<TFrmTransmissao>(fixture->dm(), fixture->consultas());
        if (!pJanelaAtualizacao)
            f->VerificaAtualizacao = [this] {
                ++verificacoes;
                return atualizou;
            };
        f->InformaLogin = [](QString &login, QString &senha, const QString &) {
            login = s("contador.ba");
            senha = s("s3nh@-digitada");
            return 1;
        };
        f->show();
        QApplication::processEvents();
        return f;
    }

    //! "UF:SITUACAO|OBSERVACAO" of every row.
    QStringList linhas()
    {
        QStringList l;
        for (const QString &uf : {s("AL"), s("BA")})
            if (!linha(uf).isEmpty())
                l << uf + QLatin1Char(':') + linha(uf);
        return l;
    }

    QStringList caixas;
    int recibos = 0;
    int verificacoes = 0;
    bool atualizou = true;

private:
    TRespondedorMensagens m_respondedor;
};

TEST(FrmTransmissaoSituacao, InicialPorMecanismo)
{
    struct Caso
    {
        const char *mecanismo;
        bool transmitida;
        QString situacao;
    };
    const QList<Caso> casos = {
        {"T", false, s("Será enviada via RUX!")},
        {"T", true, s("Já transmitida via RUX.")},
        {"N", false, s("Esta UF dispensou apresentação da DeSTDA")},
        {"N", true, s("Esta UF dispensou apresentação da DeSTDA")},
        {"W", false, s("Pendente!")},
        {"W", true, s("Já transmitida!")},
        {"w", true, s("Já transmitida!")},
        {"F", false, QString()},
        {"", true, QString()},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.mecanismo) + (c.transmitida ? " transmitida" : ""));
        EXPECT_EQ(TFrmTransmissao::situacaoInicial(s(c.mecanismo), c.transmitida), c.situacao);
    }
}

// The rows as shown: the state's mechanism and whether its generation was delivered; a state
// with another mechanism keeps the list's own text. The labels come from the period.
TEST_F(FrmTransmissaoTeste, LinhasERotulosAoMostrar)
{
    configura(s("W"), s("T"));
    periodoPronto();
    auto f = abre();
    EXPECT_EQ(linhas(), (QStringList{s("AL:Pendente!|"), s("BA:Será enviada via RUX!|")}));
    EXPECT_EQ(f->windowTitle(), s("Geração de Arquivo TAVIR"));
    EXPECT_EQ(f->Documento->lblNomeEmpresa->text(), s("Farmácia Popular Ltda"));
    EXPECT_EQ(f->Documento->lblCaptionCNPJ->text(), s("CNPJ/MF :"));
    EXPECT_EQ(f->Documento->lblCNPJ->text(), s("52127646000138"));
    EXPECT_EQ(f->Documento->lblIE->text(), s("240000048"));
    EXPECT_EQ(f->Documento->lblPeriodo->text(), s("03/2024"));
    EXPECT_EQ(f->Documento->lblDocumentos->text(), s("DeSTDA"));
    EXPECT_EQ(f->Documento->lblFinalidade->text(), s("Original"));
    EXPECT_EQ(f->Documento->lblConteudo->text(), s("Com dados informados"));
    EXPECT_EQ(f->Documento->lblUF->text(), s("AL"));
    EXPECT_TRUE(f->NavItemIniciarProcessamento->isEnabled());
    EXPECT_FALSE(f->NavItemImprimirCriticas->isVisible());
    EXPECT_FALSE(f->lblMidia->isVisible());
    f->close();

    // Delivered generations, and a state of another mechanism.
    fixture->executa({QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO, PROTOCOLO_TRANSMISSAO) values (1, %1, 'P1')")
                          .arg(geracoes.value(s("AL"))),
                      QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO, PROTOCOLO_TRANSMISSAO) values (2, %1, 'P2')")
                          .arg(geracoes.value(s("BA")))});
    f = abre();
    EXPECT_EQ(linhas(), (QStringList{s("AL:Já transmitida!|"), s("BA:Já transmitida via RUX.|")}));
    f->close();
    configura(s("N"), s("F"));
    f = abre();
    EXPECT_EQ(linhas(), (QStringList{s("AL:Esta UF dispensou apresentação da DeSTDA|"), s("BA:PENDENTE|")}));
    // With a substitute state the run can still start.
    EXPECT_TRUE(f->NavItemIniciarProcessamento->isEnabled());
}

// A period whose only state waives the document cannot be started.
TEST_F(FrmTransmissaoTeste, UnicaUFDispensadaNaoInicia)
{
    configura(s("N"), s("W"));
    fixture::TPeriodoTransmissao p;
    p.ufSubstituta.clear();
    periodoPronto(p);
    auto f = abre();
    EXPECT_EQ(linhas(), QStringList{s("AL:Esta UF dispensou apresentação da DeSTDA|")});
    EXPECT_FALSE(f->NavItemIniciarProcessamento->isEnabled());
}

// The checks before the update check: each stops the run with every row marked, nothing asked of
// the update servers and no request sent.
TEST_F(FrmTransmissaoTeste, VerificacoesAntesDaTransmissao)
{
    struct Caso
    {
        const char *nome;
        QStringList sql;
        QString observacao;
        //! Written after the checksums were stamped (behind the program).
        bool porFora = false;
    };
    const QList<Caso> casos = {
        {"inscrição de treinamento", {s("update T101_IDENTIFICACAO set T101_IE = '111111111'")},
         s("Inscrição de Treinamento/Teste não permite transmissão.")},
        {"sem geração própria", {s("update GERACAO set CODIGO_GERACAO_PAI = 999 where UF = 'AL'")},
         s("Erro localizando dados da geração.")},
        {"sem geração", {s("delete from ASSINATURA"), s("delete from GERACAO")}, s("Erro localizando dados da geração.")},
        // Changed behind the program: the stored checksum no longer matches.
        {"dados alterados", {s("update GERACAO set VERSAO_GERACAO = '9.9.9.9' where UF = 'AL'")},
         s("Os dados desta declaração estão corrompidos, entre em contato com o Administrador do sistema."), true},
    };
    bool primeiro = true;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        if (!primeiro) {
            TearDown();
            SetUp();
        }
        primeiro = false;
        verificacoes = 0;
        preparaPeriodo();
        if (!c.porFora)
            fixture->executa(c.sql);
        carimba();
        if (c.porFora)
            fixture->executa(c.sql);
        autoriza(s("AL"), 0);
        aceita(s("AL"));
        auto f = abre();
        f->NavItemIniciarProcessamento->trigger();
        EXPECT_EQ(linhas(), (QStringList{s("AL:Erro de transmissão!|") + c.observacao, s("BA:Erro de transmissão!|") + c.observacao}));
        EXPECT_EQ(verificacoes, 0);
        EXPECT_TRUE(pedidosRecebidos(*servidor).isEmpty());
        EXPECT_EQ(recibos, 0);
        EXPECT_TRUE(f->NavItemIniciarProcessamento->isEnabled());
        EXPECT_TRUE(f->NavItemFechar->isEnabled());
        EXPECT_EQ(f->StatusBar->currentMessage(), s("Processo finalizado."));
    }
}

// A run: both states delivered, the receipts printed once; the next run sends nothing again.
TEST_F(FrmTransmissaoTeste, TransmissaoComRecibo)
{
    fixture::TPeriodoTransmissao p;
    p.loginSubstituta = s("login.ba");
    periodoPronto(p);
    autoriza(s("AL"), 0);
    aceita(s("AL"));
    autoriza(s("BA"), 0, s("PBA2024040500000001"));
    aceita(s("BA"));
    // What the run leaves in the data folder goes.
    const QString remessa = fixture->dm().PathDados + s("/Remessa.Zip");
    QDir().mkpath(fixture->dm().PathDados);
    gravaArquivo(remessa, "x");
    auto f = abre();
    f->NavItemIniciarProcessamento->trigger();
    const QString ok = s("Transmissão realizada com sucesso!|Transmissão realizada com sucesso!");
    EXPECT_EQ(linhas(), (QStringList{s("AL:") + ok, s("BA:") + ok}));
    EXPECT_EQ(verificacoes, 1);
    EXPECT_EQ(recibos, 1);
    EXPECT_TRUE(caixas.contains(s("Processo finalizado."))) << caixas.join(s(" / ")).toStdString();
    EXPECT_TRUE(f->lblMidia->isVisible());
    EXPECT_TRUE(f->lblMidia->text().startsWith(s("Os arquivos TAVIR são gravados em: ")));
    EXPECT_TRUE(f->lblMidia->text().endsWith(s("MidiaTAVIR")));
    EXPECT_FALSE(QFile::exists(remessa));
    EXPECT_EQ(transmissoes(s("AL")), s("1"));
    EXPECT_EQ(pedidosRecebidos(*servidor).size(), 4);
    EXPECT_TRUE(TFrmTransmissao::ExisteUfSubJahTransmitida(fixture->dm()));

    f->NavItemIniciarProcessamento->trigger();
    EXPECT_EQ(linhas(), (QStringList{s("AL:Já transmitida!|Já transmitida!"), s("BA:Já transmitida!|Já transmitida!")}));
    EXPECT_EQ(pedidosRecebidos(*servidor).size(), 4);
    EXPECT_EQ(transmissoes(s("AL")), s("1"));
}

// The update check started the updater, which waits for the program to end: nothing is sent,
// no failure is reported, the form closes and the program is told to close.
TEST_F(FrmTransmissaoTeste, AtualizadorIniciadoFechaOProgramaSemTransmitir)
{
    periodoPronto();
    autoriza(s("AL"), 0);
    aceita(s("AL"));
    int encerramentos = 0;
    TFrmTransmissao::EncerraPrograma() = [&encerramentos] { ++encerramentos; };
    auto f = abre();
    f->VerificaAtualizacao = [&f] {
        f->EncerrarPrograma = true;
        return false;
    };
    caixas.clear();
    f->NavItemIniciarProcessamento->trigger();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    TFrmTransmissao::EncerraPrograma() = nullptr;
    EXPECT_EQ(encerramentos, 1);
    EXPECT_FALSE(f->isVisible());
    EXPECT_FALSE(caixas.contains(s("Não foi possível verificar a atualização do TAVIR!"))) << caixas.join(s(" / ")).toStdString();
    EXPECT_TRUE(pedidosRecebidos(*servidor).isEmpty());
    EXPECT_EQ(transmissoes(s("AL")), s("0"));
}

// Only a delivered substitute state counts.
TEST_F(FrmTransmissaoTeste, UFSubstitutaJaTransmitida)
{
    periodoPronto();
    EXPECT_FALSE(TFrmTransmissao::ExisteUfSubJahTransmitida(fixture->dm()));
    fixture->executa({QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO) values (1, %1)").arg(geracoes.value(s("AL")))});
    EXPECT_FALSE(TFrmTransmissao::ExisteUfSubJahTransmitida(fixture->dm()));
    fixture->executa({QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO) values (2, %1)").arg(geracoes.value(s("BA")))});
    EXPECT_TRUE(TFrmTransmissao::ExisteUfSubJahTransmitida(fixture->dm()));
}

// An origin state refused: its row tells why, the substitute is not tried, no receipt.
TEST_F(FrmTransmissaoTeste, OrigemRecusada)
{
    periodoPronto();
    autoriza(s("AL"), 205);
    auto f = abre();
    f->NavItemIniciarProcessamento->trigger();
    EXPECT_EQ(linhas(), (QStringList{s("AL:Erro de transmissão!|205 - Autorização negada"), s("BA:Pendente!|")}));
    EXPECT_EQ(recibos, 0);
    EXPECT_TRUE(f->NavItemIniciarProcessamento->isEnabled());
    EXPECT_TRUE(f->NavItemFechar->isEnabled());
}

// The real update window, asking the states' version lists of the loopback server: refused by
// every state, the box and nothing sent for transmission; answered, the run goes on.
TEST_F(FrmTransmissaoTeste, VerificacaoDeAtualizacaoPeloWebService)
{
    const auto secao = [this](const char *uf, const char *mecanismo) {
        return "[" + QByteArray(uf) + "]\r\nMECANISMO_TRANSMISSAO=W\r\nMECANISMO_IDENTIFICACAO=" + mecanismo +
               "\r\nMECANISMO_VERIFICA_VERSAO=W\r\nWEBSERVICE_WSDL=desc\r\nWEBSERVICE_URL=" +
               servidor->url(s("/ws/") + QLatin1String(uf)).toUtf8() + "\r\nWEBSERVICE_SOAPACTION=urn:tavir\r\n";
    };
    gravaConfigUf("[VERSAO]\r\nCONFIG_UF=1.0.0.0\r\n" + secao("AL", "C") + secao("BA", "L") + secao("DV", "C"));
    fixture::TPeriodoTransmissao p;
    p.loginSubstituta = s("login.ba");
    periodoPronto(p);
    QTemporaryDir pasta;
    const QString ini = pasta.path() + s("/TAVIR.ini");
    gravaArquivo(ini, "[Parametros]\nUFOrigem=AL\n");
    TFrmTransmissao::ServicosAtualizacao() = [this, ini] {
        TServicosAtualizacao sv;
        sv.consultaUFs = [this](const QString &sql) { return fixture->consulta(sql); };
        sv.arquivoIni = [ini] { return ini; };
        sv.constroiIni = [] {};
        sv.versaoRegras = [] { return s("1.0.0.0"); };
        sv.versaoConfiguracao = [] { return s("1.0.0.0"); };
        sv.defineVersaoConfiguracao = [](const QString &) {};
        sv.recarregaContexto = [] { return true; };
        sv.programaEmExecucao = test::tempDir() + s("/sem_programa");
        sv.atualizador = test::tempDir() + s("/sem_atualizador");
        sv.arquivoCA = test::certificadosTeste().ca;
        return sv;
    };
    for (const char *uf : {"AL", "BA", "DV"})
        servidor->cenario(s("/ws/") + QLatin1String(uf) + s("@obterVersoesTAVIR"), s("operacao=obterVersoesTAVIR"),
                          "<corpo><retorno><cod>3</cod><msg>UF sem cadastro</msg></retorno></corpo>");
    autoriza(s("AL"), 0);
    aceita(s("AL"));
    autoriza(s("BA"), 0, s("PBA2024040500000001"));
    aceita(s("BA"));
    auto f = abre(true);
    f->NavItemIniciarProcessamento->trigger();
    // Said once, by the update window: the delivery window does not say it again.
    EXPECT_EQ(caixas.count(s("Não foi possível verificar a atualização do TAVIR!")), 1) << caixas.join(s(" / ")).toStdString();
    for (const PedidoRecebido &r : pedidosRecebidos(*servidor))
        EXPECT_EQ(r.operacao, s("obterVersoesTAVIR"));
    EXPECT_EQ(transmissoes(s("AL")), s("0"));
    EXPECT_EQ(recibos, 0);
    EXPECT_TRUE(f->NavItemIniciarProcessamento->isEnabled());

    // The own state answers with a list of nothing newer: the delivery goes on.
    QByteArray lista;
    for (const char *elemento : {"aplicacao", "KELDOR", "regrasValid", "configUF", "dllGnre", "dllTransmissao"})
        lista += "<" + QByteArray(elemento) + "><MD5/><versao>0.0.0.0</versao></" + elemento + ">";
    servidor->cenario(s("/ws/AL@obterVersoesTAVIR"), s("operacao=obterVersoesTAVIR"),
                      "<corpo><retorno><cod>0</cod><msg/></retorno><versoes>" + lista + "</versoes></corpo>");
    caixas.clear();
    f->NavItemIniciarProcessamento->trigger();
    EXPECT_FALSE(caixas.contains(s("Não foi possível verificar a atualização do TAVIR!"))) << leArquivo(TAtualizarTAVIR::arquivoLog()).right(2000).toStdString();
    EXPECT_EQ(transmissoes(s("AL")), s("1"));
    EXPECT_EQ(recibos, 1);
}

// The progress of work on a worker thread that is shown, or null.
TDialogoTrabalho *dialogoTrabalho()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = dynamic_cast<TDialogoTrabalho *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// A capsule of 50 MB goes to a server that reads a few MB a second: the window keeps turning, the
// progress tells the bytes sent, and "Cancelar" ends the transfer within a second with the
// library's failure reply; at a faster pace the same capsule is accepted.
TEST_F(FrmTransmissaoTeste, CapsulaGrandeNaLinhaLentaComProgressoECancelar)
{
    constexpr qint64 kTamanho = qint64(50) << 20;
    // Time enough for the whole capsule at the faster pace.
    gravaServicosExternos("[Conexao]\nArquivoCA=" + certificadosTeste().ca.toUtf8() + "\nTempoConexao=5\nTempoTotal=60\nBytesPorSegundo=100000000\n");
    QTemporaryDir pasta;
    {
        QFile f(pasta.filePath(s("capsula.zip")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QRandomGenerator g(125);
        QByteArray bloco(1 << 20, Qt::Uninitialized);
        for (qint64 feito = 0; feito < kTamanho; feito += bloco.size()) {
            g.fillRange(reinterpret_cast<quint32 *>(bloco.data()), bloco.size() / 4);
            f.write(bloco);
        }
    }
    TDocumentoTransmissao doc;
    doc.ArquivoGerado->setLocalGeracao(pasta.path() + QLatin1Char('/'));
    doc.ArquivoGerado->setNomeCapsula(s("capsula.zip"));
    doc.CabecalhoXML->versao = s("1.0");
    doc.RetornoAutorizacaoXML->protTransmissao = s("P20240405000012345678");
    const QString corpo = doc.GeraXMLDocumentoEnvio();
    const auto config = TConfiguracaoUF::ObterConfiguracaoUf(s("AL"));
    ASSERT_TRUE(config);
    QWidget janela;
    janela.show();
    QApplication::processEvents();
    const QByteArray aceito = "<corpo><retorno><cod>0</cod><msg>Recebido</msg></retorno><dataInicio>2024-04-05T08:10:11</dataInicio></corpo>";

    struct Caso
    {
        const char *nome;
        qint64 taxa;
        int cancelarEmMs;
        int codigo;
    };
    for (const Caso &c : {Caso{"cancelada a 4 MB/s", 4 << 20, 2000, 989}, Caso{"aceita a 24 MB/s", 24 << 20, 0, 0}}) {
        SCOPED_TRACE(c.nome);
        servidor->cenario(s("/ws/AL"), s("taxa=%1").arg(c.taxa), aceito);
        const auto interface = TConfiguracaoUF::ObterConfigIntefaceTransmisssao(*config);
        QString textoDoProgresso;
        bool progressoModal = false;
        QElapsedTimer relogio;
        qint64 cancelouEm = -1;
        QTimer observa;
        QObject::connect(&observa, &QTimer::timeout, &janela, [&] {
            if (TDialogoTrabalho *d = dialogoTrabalho()) {
                progressoModal = d->isModal() || d->windowModality() != Qt::NonModal;
                if (d->lblTexto->text().contains(s(" de ")))
                    textoDoProgresso = d->lblTexto->text();
                if (c.cancelarEmMs > 0 && cancelouEm < 0 && relogio.elapsed() >= c.cancelarEmMs) {
                    cancelouEm = relogio.elapsed();
                    d->btnCancelar->click();
                }
            }
        });
        observa.start(100);
        relogio.start();
        QString resposta;
        qint64 maior = 0;
        {
            MedidorDoLaco medidor;
            resposta = interface->transmitirDocumento(s("AL"), doc.CabecalhoXML->geraXML(), corpo);
            maior = medidor.imprime(s("transmissão de cápsula de 50 MB (%1)").arg(QLatin1String(c.nome)));
        }
        const qint64 fim = relogio.elapsed();
        observa.stop();
        EXPECT_LE(maior, 250);
        EXPECT_TRUE(progressoModal);
        EXPECT_TRUE(textoDoProgresso.startsWith(s("Transmitindo o arquivo..."))) << textoDoProgresso.toStdString();
        EXPECT_EQ(dialogoTrabalho(), nullptr);
        TRetornoTransmissaoXML ret;
        ret.carregaXML(resposta);
        EXPECT_EQ(ret.retorno->cod, c.codigo) << resposta.left(300).toStdString();
        if (c.cancelarEmMs > 0) {
            ASSERT_GE(cancelouEm, 0);
            std::printf("cancelada em %lld ms depois do clique\n", static_cast<long long>(fim - cancelouEm));
            EXPECT_LE(fim - cancelouEm, 1000);
            EXPECT_EQ(ret.retorno->msg, s("Transferência cancelada pelo usuário."));
        }
    }
}

// A transmission cancelled through the window while the server holds its answer: the state's
// row tells the failure, the capsule is back as signed and nothing is recorded.
TEST_F(FrmTransmissaoTeste, CancelarDuranteATransmissaoDeixaAFalha)
{
    periodoPronto();
    autoriza(s("AL"), 0);
    transmissao(s("AL"), s("operacao=transmitirDocumento\natraso=20000"),
                "<corpo><retorno><cod>0</cod><msg>Recebido</msg></retorno><dataInicio>2024-04-05T08:10:11</dataInicio></corpo>");
    auto f = abre();
    QElapsedTimer relogio;
    qint64 cancelouEm = -1;
    QTimer observa;
    QObject::connect(&observa, &QTimer::timeout, f.get(), [&] {
        TDialogoTrabalho *d = dialogoTrabalho();
        if (d && cancelouEm < 0 && d->windowTitle() == s("Transmitindo o arquivo...")) {
            if (!relogio.isValid())
                relogio.start();
            else if (relogio.elapsed() >= 1000) {
                cancelouEm = relogio.elapsed();
                d->btnCancelar->click();
            }
        }
    });
    observa.start(50);
    qint64 maior = 0;
    {
        MedidorDoLaco medidor;
        f->NavItemIniciarProcessamento->trigger();
        maior = medidor.imprime(s("transmissão cancelada pela janela"));
    }
    observa.stop();
    ASSERT_GE(cancelouEm, 0);
    EXPECT_LE(maior, 250);
    EXPECT_EQ(linha(s("AL")).section(QLatin1Char('|'), 0, 0), s("Erro de transmissão!"));
    EXPECT_TRUE(linha(s("AL")).contains(s("Transferência cancelada pelo usuário."))) << linha(s("AL")).toStdString();
    EXPECT_EQ(leArquivo(capsulas.value(s("AL"))), assinadas.value(s("AL")));
    EXPECT_EQ(transmissoes(s("AL")), s("0"));
    EXPECT_EQ(recibos, 0);
}

// The window after a delivery, saved where TAVIR_CAPTURAS says (the build folder under xvfb-run),
// else in the test's folder.
TEST_F(FrmTransmissaoTeste, CapturaJanela)
{
    fixture::TPeriodoTransmissao p;
    p.loginSubstituta = s("login.ba");
    periodoPronto(p);
    autoriza(s("AL"), 0);
    aceita(s("AL"));
    autoriza(s("BA"), 0, s("PBA2024040500000001"));
    aceita(s("BA"));
    auto f = abre();
    f->resize(1000, 640);
    f->NavItemIniciarProcessamento->trigger();
    QApplication::processEvents();
    const QString pasta = qEnvironmentVariable("TAVIR_CAPTURAS", test::tempDir());
    const QString arquivo = pasta + s("/frm_transmissao.png");
    const QImage imagem = f->grab().toImage();
    ASSERT_FALSE(imagem.isNull());
    EXPECT_GE(imagem.width(), 1000);
    EXPECT_TRUE(imagem.save(arquivo));
    EXPECT_EQ(recibos, 1);
}

// Opened from the validate mode, the labels come from the caller: the period as MM/YYYY, as the
// normal mode shows it.
TEST_F(FrmTransmissaoTeste, PeriodoDoModoValidarComoNoModoNormal)
{
    configura(s("W"), s("T"));
    periodoPronto();
    TDM *dmAntes = DM;
    TDMConsultasPesquisa *consultasAntes = DMConsultasPesquisa;
    DM = &fixture->dm();
    DMConsultasPesquisa = &fixture->consultas();
    struct Caso
    {
        const char *dado, *mostrado;
    };
    for (const Caso &c : {Caso{"03/2024", "03/2024"}, Caso{"202403", "03/2024"}}) {
        SCOPED_TRACE(c.dado);
        QString periodo, empresa;
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TFrmTransmissao *>(w); f && f->isVisible()) {
                    periodo = f->Documento->lblPeriodo->text();
                    empresa = f->Documento->lblNomeEmpresa->text();
                    f->close();
                }
        });
        EXPECT_TRUE(TFrmTransmissao::transmitirArquivoValidado(nullptr, s("AL"), s("52127646000138"), s("240000048"), s(c.dado),
                                                               s("Farmácia Popular Ltda"), {}, {}, {}, {}, {}, {}, {}));
        EXPECT_EQ(periodo, s(c.mostrado));
        EXPECT_EQ(empresa, s("Farmácia Popular Ltda"));
    }
    DM = dmAntes;
    DMConsultasPesquisa = consultasAntes;
}

} // namespace
