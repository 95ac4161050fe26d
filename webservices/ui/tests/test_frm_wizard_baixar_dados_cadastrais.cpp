// The registration-data download assistant over a real database and the loopback web-service
// peer, offscreen; the certificate signature by the fake signer.

#include "webservices/tests/transmissao_teste.h"

#include "platform/ui/dialogos.h"
#include "util/fiscal_codes.h"
#include "webservices/registro_mensagens.h"
#include "webservices/ui/frm_wizard_baixar_dados_cadastrais.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace tavir;
using namespace tavir::test;

namespace {

// Drives the registration-data wizard through its widgets and checks pages, notices, buttons and
// the requests that reach the loopback server. The fixture writes the settings for AL and BA, and
// the mechanism letter in them decides which page follows the first: L leads to login (1), C to
// signature (2), N straight to the download (3). Settings are written before the wizard opens, and
// the server's reply is set before the step that downloads. Message boxes go to a responder that
// records their text in caixas, so a test can also prove that none appeared.
const QByteArray kRespostaOk =
    "<corpo><retorno><cod>0</cod><msg>OK</msg></retorno><contribuinte><nomeEmpr>Mercearia Boa Vista Ltda</nomeEmpr>"
    "<cnpj>11222333000181</cnpj><uf>AL</uf><ie>240000048</ie></contribuinte>"
    "<contabilista><nome>Escritório Contábil</nome><crc>AL-123</crc></contabilista></corpo>";

// A test starts with a prepared period, a registered AL taxpayer and mechanism L. One that needs
// another mechanism calls configuraCadastro again before opening the wizard.
class WizardTeste : public TransmissaoTeste
{
protected:
    void SetUp() override
    {
        TransmissaoTeste::SetUp();
        // The lambda reads respostaCancelar when a box is asked, not when it is installed, so a
        // test can change the answer between two clicks.
        m_respondedor = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            return respostaCancelar;
        });
        preparaPeriodo();
        // A taxpayer already registered with an AL registration.
        fixture->executa({s("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, UF, IE) values (2, 'Já Cadastrada', 'AL', '241860903')")});
        configuraCadastro(s("L"));
    }
    void TearDown() override
    {
        // The installed lambda captures this, so the earlier responder goes back before the
        // fixture object is destroyed.
        setRespondedorMensagens(m_respondedor);
        TransmissaoTeste::TearDown();
    }

    //! AL offers the download with that identification, BA does not.
    void configuraCadastro(const QString &pMecanismo)
    {
        // Only the AL section carries an address, and it points at the loopback server. The letter
        // is inserted as given, which lets a test use an unknown one such as X.
        gravaConfigUf("[AL]\r\nMECANISMO_OBTERDADOSCONTRIBUINTE=S\r\nMECANISMO_IDENTIFICACAO_CONSULTAR_CADASTRO=" + pMecanismo.toUtf8() +
                      "\r\nWEBSERVICE_WSDL=desc\r\nWEBSERVICE_URL=" + servidor->url(s("/ws/AL")).toUtf8() +
                      "\r\nWEBSERVICE_SOAPACTION=urn:tavir\r\n[BA]\r\nMECANISMO_OBTERDADOSCONTRIBUINTE=N\r\n");
    }
    void responde(const QByteArray &pResposta)
    {
        // The scenario is tied to /ws/AL, the path in the AL section's address, so the path here
        // and in configuraCadastro must stay equal.
        servidor->cenario(s("/ws/AL@consultarDadosCadastrais"), s("operacao=consultarDadosCadastrais"), pResposta);
    }

    // The window is really shown, since a label inside a hidden window reports isVisible() as
    // false and avisoVisivel would then return nothing. The caller owns the wizard.
    std::unique_ptr<TfrmWizardBaixarDadosCadastrais> abre()
    {
        auto w = std::make_unique<TfrmWizardBaixarDadosCadastrais>(fixture->dm());
        w->show();
        QApplication::processEvents();
        return w;
    }
    static void escolhe(TfrmWizardBaixarDadosCadastrais &w, const QString &pUF)
    {
        // An empty pUF selects index -1, no state. Otherwise the entry is found by its whole
        // label, AL giving "AL - Alagoas"; a label missing from the list also gives -1 and looks
        // like no choice.
        w.cbUF->setCurrentIndex(pUF.isEmpty() ? -1 : TfrmWizardBaixarDadosCadastrais::itensUF().indexOf(pUF + s(" - ") + nomeEstado(pUF)));
    }
    static void digita(QLineEdit *pEditor, const QString &pTexto)
    {
        // Key events pass through the editor's input handling as a user's typing does, while
        // QLineEdit::setText skips validation. An empty pTexto just leaves the field cleared.
        pEditor->clear();
        QTest::keyClicks(pEditor, pTexto);
    }
    // A hidden notice reads as an empty string, so one comparison checks both that it shows and
    // what it says.
    static QString avisoVisivel(const QLabel *pAviso) { return pAviso->isVisible() ? pAviso->text() : QString(); }
    static bool vermelho(const QLabel *pAviso) { return pAviso->palette().color(QPalette::WindowText) == QColor(Qt::red); }

    QStringList caixas;
    TRespostaMensagem respostaCancelar = TRespostaMensagem::Sim;

private:
    TRespondedorMensagens m_respondedor;
};

TEST_F(WizardTeste, ListaDeEstadosEEditorDaInscricao)
{
    const QStringList itens = TfrmWizardBaixarDadosCadastrais::itensUF();
    // Brazil's 26 states plus the Federal District.
    ASSERT_EQ(itens.size(), 27);
    EXPECT_EQ(itens.first(), s("AC - Acre"));
    EXPECT_TRUE(itens.contains(s("AL - Alagoas")));
    EXPECT_EQ(itens.last(), s("TO - Tocantins"));
    auto w = abre();
    EXPECT_EQ(w->windowTitle(), s("Baixar dados cadastrais"));
    EXPECT_EQ(w->lblDetalhe->text(), s("Assistentes para baixar dados cadastrais do contribuinte na Vesmarque"));
    EXPECT_FALSE(w->btProximo->isEnabled());
    EXPECT_FALSE(w->btAnterior->isEnabled());
    digita(w->edtIE, s("24a0B0z-0.0048"));
    // Letters are dropped while digits, hyphen and dot stay, so 24a0B0z-0.0048 becomes
    // 2400-0.0048.
    EXPECT_EQ(w->edtIE->text(), s("2400-0.0048"));
    digita(w->edtIE, s("12345678901234567890"));
    // Twenty digits are typed and the first 14 remain.
    EXPECT_EQ(w->edtIE->text(), s("12345678901234"));
    // Both the state and the registration enable "Próximo".
    EXPECT_FALSE(w->btProximo->isEnabled());
    escolhe(*w, s("AL"));
    EXPECT_TRUE(w->btProximo->isEnabled());
}

// Page 0's checks, in order; each stays on the page with a red notice and calls nothing.
TEST_F(WizardTeste, ChecagensDaPrimeiraPagina)
{
    struct Caso
    {
        const char *nome;
        QString uf, ie, mecanismo;
        QString aviso;
    };
    // A row gets past the checks of the rows above it and fails its own. 240000049 differs from
    // the accepted 240000048 only in its last digit, 241860903 is the registration stored by
    // SetUp, and X is reached with a valid number that is not yet registered.
    const QList<Caso> casos = {
        {"sem estado", QString(), s("240000048"), s("L"), s("Selecione o estado")},
        {"estado sem o serviço", s("BA"), s("240000048"), s("L"), s("Funcionalidade não disponível para o estado selecionado")},
        {"sem inscrição", s("AL"), QString(), s("L"), s("Informe a inscrição estadual")},
        {"inscrição inválida", s("AL"), s("240000049"), s("L"), s("Inscrição estadual invalida")},
        {"já cadastrada", s("AL"), s("241860903"), s("L"), s("Já existe um contribuinte cadastrado com a inscrição estadual informada")},
        {"mecanismo desconhecido", s("AL"), s("240000048"), s("X"), s("Mecanismo de Identificação para obter dados cadastrais desconhecido.")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        configuraCadastro(c.mecanismo);
        auto w = abre();
        escolhe(*w, c.uf);
        digita(w->edtIE, c.ie);
        // The handler is called directly because a disabled QPushButton ignores click(), and
        // without a state the button is disabled.
        w->btProximoClick();
        EXPECT_EQ(w->passoAtual(), 0);
        EXPECT_EQ(avisoVisivel(w->stAviso1), c.aviso);
        EXPECT_TRUE(vermelho(w->stAviso1));
        EXPECT_FALSE(w->btProximo->isEnabled());
        // The stack holds the pages that led to the present one, so a refused step must leave it
        // empty.
        EXPECT_TRUE(w->pilhaPassos.empty());
    }
    EXPECT_TRUE(pedidosRecebidos(*servidor).isEmpty());

    // Choosing a state without the service warns at once.
    auto w = abre();
    escolhe(*w, s("BA"));
    // This notice comes from the change of state alone, without a click. It ends in a full stop
    // that the notice in the table does not have, and both comparisons are exact.
    EXPECT_EQ(avisoVisivel(w->stAviso1), s("Funcionalidade não disponível para o estado selecionado."));
    digita(w->edtIE, s("240000048"));
    EXPECT_FALSE(w->btProximo->isEnabled());
    // Returning to a state with the service must clear the warning and, as the number is already
    // typed, enable the button without further input.
    escolhe(*w, s("AL"));
    EXPECT_EQ(avisoVisivel(w->stAviso1), QString());
    EXPECT_TRUE(w->btProximo->isEnabled());
}

// "L": the login page; "Próximo" only with both fields; the download sends them, the log hides the
// password, nothing keeps it; a success enables "Finalizar", which closes without asking.
TEST_F(WizardTeste, LoginDepoisDownload)
{
    responde(kRespostaOk);
    auto w = abre();
    escolhe(*w, s("AL"));
    // The leading space must not reach the service: the request below carries 240000048.
    digita(w->edtIE, s(" 240000048"));
    w->btProximo->click();
    ASSERT_EQ(w->passoAtual(), 1);
    EXPECT_FALSE(w->btProximo->isEnabled());
    EXPECT_TRUE(w->btAnterior->isEnabled());
    digita(w->edtLogin, s("contador.al"));
    EXPECT_FALSE(w->btProximo->isEnabled());
    // Blanks alone do not count as a password, yet the blanks around a real one are kept and sent.
    digita(w->edtSenha, s("   "));
    EXPECT_FALSE(w->btProximo->isEnabled());
    digita(w->edtSenha, s(" s3gr3d0 "));
    EXPECT_TRUE(w->btProximo->isEnabled());
    EXPECT_EQ(w->edtSenha->echoMode(), QLineEdit::Password);
    w->btProximo->click();
    ASSERT_EQ(w->passoAtual(), 3);
    EXPECT_EQ(avisoVisivel(w->stAviso4), s("Dados cadastrais baixados com sucesso, clique em Finalizar para visualizar e complementar os dados."));
    EXPECT_FALSE(vermelho(w->stAviso4));
    EXPECT_FALSE(w->flgErroNaConsulta);
    EXPECT_FALSE(w->btAnterior->isEnabled());
    EXPECT_TRUE(w->btProximo->isEnabled());
    EXPECT_EQ(w->btProximo->text(), s("&Finalizar"));
    EXPECT_EQ(w->UFContribuinte, s("AL"));
    EXPECT_TRUE(w->retornoDadosCadastraisXML.contains(s("Mercearia Boa Vista Ltda")));

    const QList<PedidoRecebido> pedidos = pedidosRecebidos(*servidor);
    ASSERT_EQ(pedidos.size(), 1);
    EXPECT_EQ(pedidos[0].operacao, s("consultarDadosCadastrais"));
    EXPECT_EQ(elemento(pedidos[0].mensagem, s("ie")), s("240000048"));
    EXPECT_EQ(elemento(pedidos[0].mensagem, s("uf")), s("AL"));
    EXPECT_EQ(elemento(pedidos[0].mensagem, s("usuario")), s("contador.al"));
    // The password as typed.
    EXPECT_EQ(elemento(pedidos[0].mensagem, s("senha")), s(" s3gr3d0 "));
    EXPECT_EQ(elemento(pedidos[0].mensagem, s("assinatura")), QString());
    EXPECT_EQ(elemento(pedidos[0].mensagem, s("nome")), s("TAVIR"));
    EXPECT_EQ(elemento(pedidos[0].mensagem, s("versao")), TDM::getVersaoFormatada());
    // The search leaves out the surrounding blanks, so it would also find a password logged after
    // trimming.
    EXPECT_FALSE(leArquivo(arquivoRegistroMensagens()).contains("s3gr3d0"));
    // The download keeps its result in retornoDadosCadastraisXML and adds no taxpayer to the
    // database.
    EXPECT_TRUE(fixture->consulta(s("select count(*) from CONTRIBUINTE where IE = '240000048'")) == QStringList{s("0")});

    w->btProximo->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->flgUltimoPasso);
    EXPECT_FALSE(w->flgWizardCancelado);
    EXPECT_TRUE(caixas.isEmpty());
}

// "C": the signature page; the typed registration signed by the signer; the signature in the
// request. "N": straight to the download, login and signature empty.
TEST_F(WizardTeste, AssinaturaOuSemIdentificacao)
{
    responde(kRespostaOk);
    configuraCadastro(s("C"));
    auto w = abre();
    escolhe(*w, s("AL"));
    digita(w->edtIE, s("240000048"));
    w->btProximo->click();
    ASSERT_EQ(w->passoAtual(), 2);
    // Nothing is typed on this page; the click itself runs the signer and, once there is a
    // signature, the download.
    w->btProximo->click();
    ASSERT_EQ(w->passoAtual(), 3) << avisoVisivel(w->stAviso3).toStdString();
    EXPECT_FALSE(w->fAssinatura.isEmpty());
    // The signature is Base64 text whose decoded bytes begin with PK, the mark of a ZIP container.
    const QByteArray zip = QByteArray::fromBase64(w->fAssinatura.toLatin1());
    EXPECT_TRUE(zip.startsWith("PK"));
    QList<PedidoRecebido> pedidos = pedidosRecebidos(*servidor);
    ASSERT_EQ(pedidos.size(), 1);
    // The Base64 as signed (its line breaks aside).
    EXPECT_EQ(elemento(pedidos[0].mensagem, s("assinatura")).simplified().remove(QLatin1Char(' ')),
              QString(w->fAssinatura).simplified().remove(QLatin1Char(' ')));
    EXPECT_EQ(elemento(pedidos[0].mensagem, s("usuario")), QString());

    // A signer that gives nothing keeps the page.
    auto w2 = abre();
    // Only this window's signer is replaced; the wizard takes the empty string as a failure to
    // sign.
    w2->Assinar = [](const QString &) { return QString(); };
    escolhe(*w2, s("AL"));
    digita(w2->edtIE, s("240000048"));
    w2->btProximo->click();
    w2->btProximo->click();
    EXPECT_EQ(w2->passoAtual(), 2);
    EXPECT_EQ(avisoVisivel(w2->stAviso3), s("Não foi possível obter a assinatura digital"));
    // Still the one request of the first window, so nothing was sent without a signature.
    EXPECT_EQ(pedidosRecebidos(*servidor).size(), 1);

    configuraCadastro(s("N"));
    auto w3 = abre();
    escolhe(*w3, s("AL"));
    digita(w3->edtIE, s("240000048"));
    w3->btProximo->click();
    ASSERT_EQ(w3->passoAtual(), 3);
    pedidos = pedidosRecebidos(*servidor);
    // The server's list grows across windows: one request from w, none from w2 and now one from
    // w3, at index 1.
    ASSERT_EQ(pedidos.size(), 2);
    EXPECT_EQ(elemento(pedidos[1].mensagem, s("usuario")), QString());
    EXPECT_EQ(elemento(pedidos[1].mensagem, s("senha")), QString());
    EXPECT_EQ(elemento(pedidos[1].mensagem, s("assinatura")), QString());
    // Page 0 led there; after a success there is no going back.
    EXPECT_EQ(w3->pilhaPassos, std::vector<int>{0});
    EXPECT_FALSE(w3->btAnterior->isEnabled());
}

// A refused query: the three-line warning, only back or cancel; back returns to the page that led
// there; cancelling asks, "Não" keeps everything typed, "Sim" marks the wizard cancelled.
TEST_F(WizardTeste, ConsultaRecusadaVoltarECancelar)
{
    responde("<corpo><retorno><cod>5</cod><msg>Inscrição não encontrada</msg></retorno></corpo>");
    auto w = abre();
    escolhe(*w, s("AL"));
    digita(w->edtIE, s("240000048"));
    w->btProximo->click();
    digita(w->edtLogin, s("contador.al"));
    digita(w->edtSenha, s("segredo"));
    w->btProximo->click();
    ASSERT_EQ(w->passoAtual(), 3);
    EXPECT_TRUE(w->flgErroNaConsulta);
    EXPECT_EQ(avisoVisivel(w->stAviso4), s("Erro ao tentar baixar os dados cadastrais \rCódigo do erro: 5\rErro: Inscrição não encontrada"));
    EXPECT_TRUE(vermelho(w->stAviso4));
    EXPECT_TRUE(w->btAnterior->isEnabled());
    EXPECT_FALSE(w->btProximo->isEnabled());

    // Back passes over page 2 because the stack holds the pages visited, here 0 and then 1.
    w->btAnterior->click();
    EXPECT_EQ(w->passoAtual(), 1);
    EXPECT_TRUE(w->btProximo->isEnabled());
    EXPECT_EQ(w->btProximo->text(), s("&Próximo >"));
    w->btAnterior->click();
    EXPECT_EQ(w->passoAtual(), 0);
    EXPECT_FALSE(w->btAnterior->isEnabled());

    respostaCancelar = TRespostaMensagem::Nao;
    w->btCancelar->click();
    // The single entry also shows that moving back twice asked nothing.
    EXPECT_EQ(caixas, QStringList{s("Deseja realmente cancelar o assistente?")});
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->flgWizardCancelado);
    EXPECT_EQ(w->cbUF->currentText(), s("AL - Alagoas"));
    EXPECT_EQ(w->edtIE->text(), s("240000048"));
    EXPECT_EQ(w->edtLogin->text(), s("contador.al"));
    EXPECT_EQ(w->edtSenha->text(), s("segredo"));

    respostaCancelar = TRespostaMensagem::Sim;
    w->btCancelar->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->flgWizardCancelado);
}

// The service failing: the library's code in the three-line warning; a reply that does not map:
// its message. Either way only back or cancel.
TEST_F(WizardTeste, FalhaDoServico)
{
    // Mechanism N reaches the download in one click, so the rows do not depend on login or
    // signature.
    configuraCadastro(s("N"));
    // aviso is the notice on the last page and caixa a fragment of the message box. A row fills
    // one and leaves the other empty, which asserts its absence.
    struct Caso
    {
        const char *nome;
        QString chaves;
        QByteArray resposta;
        QString aviso, caixa;
    };
    const QList<Caso> casos = {
        {"http 500", s("operacao=consultarDadosCadastrais\nstatus=500\nmodo=bruto"), "erro interno",
         s("Erro ao tentar baixar os dados cadastrais \rCódigo do erro: 995\rErro: O servidor do serviço respondeu com o status HTTP 500."),
         QString()},
        {"código ilegível", s("operacao=consultarDadosCadastrais"), "<corpo><retorno><cod>x</cod><msg/></retorno></corpo>", QString(),
         s("x")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The recorded boxes are shared by the rows, so one left by an earlier row would spoil the
        // count.
        caixas.clear();
        servidor->cenario(s("/ws/AL@consultarDadosCadastrais"), c.chaves, c.resposta);
        auto w = abre();
        escolhe(*w, s("AL"));
        digita(w->edtIE, s("240000048"));
        w->btProximo->click();
        EXPECT_EQ(w->passoAtual(), 3);
        EXPECT_EQ(avisoVisivel(w->stAviso4), c.aviso);
        if (c.caixa.isEmpty()) {
            EXPECT_TRUE(caixas.isEmpty());
        } else {
            // ASSERT stops here when no box came, so caixas[0] is not read from an empty list.
            ASSERT_EQ(caixas.size(), 1);
            EXPECT_TRUE(caixas[0].contains(c.caixa)) << caixas[0].toStdString();
        }
        EXPECT_TRUE(w->flgErroNaConsulta);
        EXPECT_TRUE(w->btAnterior->isEnabled());
        EXPECT_FALSE(w->btProximo->isEnabled());
        w->btAnterior->click();
        EXPECT_EQ(w->passoAtual(), 0);
    }
}

// The login page, saved where TAVIR_CAPTURAS says (the build folder under xvfb-run), else in the
// test's folder.
TEST_F(WizardTeste, CapturaJanela)
{
    auto w = abre();
    escolhe(*w, s("AL"));
    digita(w->edtIE, s("240000048"));
    w->btProximo->click();
    ASSERT_EQ(w->passoAtual(), 1);
    digita(w->edtLogin, s("contador.al"));
    digita(w->edtSenha, s("segredo"));
    // Pending layout and paint events are handled before the window is grabbed.
    QApplication::processEvents();
    const QString arquivo = qEnvironmentVariable("TAVIR_CAPTURAS", test::tempDir()) + s("/wizard_baixar_dados_cadastrais.png");
    const QImage imagem = w->grab().toImage();
    ASSERT_FALSE(imagem.isNull());
    EXPECT_TRUE(imagem.save(arquivo));
    // Cancelling asks for confirmation, so the answer must be Sim for the window to close.
    respostaCancelar = TRespostaMensagem::Sim;
    w->btCancelar->click();
}

} // namespace
