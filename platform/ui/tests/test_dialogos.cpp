// Message boxes answered by a responder, and exceptions kept out of the event loop.

#include "platform/errors/errors.h"
#include "platform/ui/aplicacao.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/tela_em_construcao.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace tavir {
namespace {

// Checks how questions, errors and silent aborts become message boxes, with a responder answering
// for the user so that no box blocks the run. The fixture records each request it is handed, and
// the tests then read those records. The responder and the exception handler outlive a single
// test, so both are cleared after each one. The last test needs no fixture: it builds a window and
// reads its caption, size and label.
class Dialogos : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setRespondedorMensagens([this](const TPedidoMensagem &p) {
            pedidos.push_back(p);
            // Only a Yes/No request gets the answer kept in resposta, which a test may change
            // between two questions.
            return p.botoes == TBotoesMensagem::SimNao ? resposta : TRespostaMensagem::Ok;
        });
    }
    void TearDown() override
    {
        // The responder holds this fixture's pointer and the handlers hold references to test
        // locals, so neither may stay installed.
        setRespondedorMensagens(nullptr);
        TAplicacao::setOnException(nullptr);
    }

    std::vector<TPedidoMensagem> pedidos;
    TRespostaMensagem resposta = TRespostaMensagem::Nao;
};

TEST_F(Dialogos, PerguntaSimNaoComIconeDePergunta)
{
    // resposta starts as Nao, so the first question returns false and the second, after the
    // change, true.
    EXPECT_FALSE(Pergunta(nullptr, QStringLiteral("Tem certeza?"), QStringLiteral("Atenção")));
    resposta = TRespostaMensagem::Sim;
    EXPECT_TRUE(Pergunta(nullptr, QStringLiteral("Tem certeza?"), QStringLiteral("Atenção")));
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_EQ(pedidos[0].titulo, QStringLiteral("Atenção"));
    EXPECT_EQ(pedidos[0].icone, TIconeMensagem::Pergunta);
    EXPECT_EQ(pedidos[0].botoes, TBotoesMensagem::SimNao);
}

TEST_F(Dialogos, ErroNumSlotViraMensagemEOProgramaSegue)
{
    QPushButton botao;
    bool depois = false;
    QObject::connect(&botao, &QPushButton::clicked, &botao, protegido(&botao, [] {
                         throw EConvertError(QStringLiteral("'abc' não é um inteiro válido"));
                     }));
    botao.click();
    // The event loop still runs after the error.
    QTimer::singleShot(0, [&depois] { depois = true; });
    // The zero timer fires only when events are processed, so depois proves that the loop still
    // delivers them.
    QCoreApplication::processEvents();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].titulo, QStringLiteral("Erro"));
    EXPECT_EQ(pedidos[0].texto, QStringLiteral("'abc' não é um inteiro válido"));
    EXPECT_EQ(pedidos[0].icone, TIconeMensagem::Erro);
    EXPECT_TRUE(depois);
}

TEST_F(Dialogos, ErroNumEventoChegaAoManipuladorComQuemOLevantou)
{
    QObject *quem = nullptr;
    QString texto;
    TAplicacao::setOnException([&](QObject *s, const std::exception &e) {
        quem = s;
        texto = mensagemDaExcecao(e);
    });
    QObject alvo;
    // A timer's slot runs inside event delivery: the application object catches what it raises.
    QTimer::singleShot(0, &alvo, [] { throw std::runtime_error("falha no temporizador"); });
    QCoreApplication::processEvents();
    EXPECT_EQ(texto, QStringLiteral("falha no temporizador"));
    // Checks that some object is named, not that it is alvo.
    EXPECT_NE(quem, nullptr);
    EXPECT_TRUE(pedidos.empty()) << "the handler decides what is shown";
}

TEST_F(Dialogos, ErroSilenciosoNaoMostraNada)
{
    QPushButton botao;
    QObject::connect(&botao, &QPushButton::clicked, &botao, protegido(&botao, [] { throw EAbort(); }));
    botao.click();
    EXPECT_TRUE(pedidos.empty());
}

TEST_F(Dialogos, ErroDentroDoManipuladorNaoVoltaAEle)
{
    int chamadas = 0;
    TAplicacao::setOnException([&](QObject *, const std::exception &) {
        ++chamadas;
        throw std::runtime_error("falha ao mostrar");
    });
    // The first error reaches the handler, which throws; that second error goes to the message box
    // instead of back to the handler, so the count stays at 1.
    TAplicacao::trataExcecao(nullptr, std::runtime_error("primeira"));
    EXPECT_EQ(chamadas, 1);
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].texto, QStringLiteral("falha ao mostrar"));
}

TEST(TelaEmConstrucao, JanelaFixaComLegendaEUmRotulo)
{
    TfrmTelaEmConstrucao t;
    EXPECT_EQ(t.windowTitle(), QStringLiteral("Tela em construção"));
    EXPECT_EQ(t.size(), QSize(445, 180));
    const auto rotulos = t.findChildren<QLabel *>();
    ASSERT_EQ(rotulos.size(), 1);
    EXPECT_EQ(rotulos[0]->text(), QStringLiteral("Tela em construção"));
}

} // namespace
} // namespace tavir
