// The GNRE guide window over a real period, the GNRE library and the download address on the
// loopback server, offscreen (and its picture under a virtual X server).

#include "webservices/tests/guias_gnre_teste.h"

#include "forms/framework/msg_espera.h"
#include "maintenance/ui/modelo_lista_marcada.h"
#include "platform/ui/dialogo_trabalho.h"
#include "platform/ui/dialogos.h"
#include "tools/testsupport/laco_janela.h"
#include "webservices/gnre/lote_gnre.h"
#include "webservices/ui/frm_gerar_gnre.h"
#include "webservices/ui/frm_transmissao.h"

#include <QPushButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace tavir;
using namespace tavir::test;

namespace {

// Drives the guide window through its own actions, grids and timer, against the database and
// loopback server that the base fixture provides. Hooks replace the points where a user or the
// desktop would answer: message boxes, the payment date, the status window, the PDF path and the
// opening of files or links, and what they receive is kept in members that the tests compare.
// Order matters: a test seeds registrations, batches and settings, then calls abre(), and sets the
// server's reply before the command that asks for it. TearDown() puts the shared hooks back,
// because they are static and outlive the test.
class FrmGerarGNRETeste : public GuiasGnreTeste
{
protected:
    void SetUp() override
    {
        GuiasGnreTeste::SetUp();
        // The call hands back the responder that was in force, which TearDown() reinstalls. The
        // text is recorded before the answer is chosen, so caixas holds notices and questions
        // alike, in the order they came.
        m_respondedor = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            // A box with just an Ok button has no Sim or Nao to give back, so resposta decides the
            // other boxes alone.
            if (p.botoes == TBotoesMensagem::Ok)
                return TRespostaMensagem::Ok;
            return resposta;
        });
        // AbrirNoDesktop() gives access to one shared function object, so it must be copied before
        // the next statement overwrites it.
        m_abrir = TFrmGerarGNRE::AbrirNoDesktop();
        TFrmGerarGNRE::AbrirNoDesktop() = [this](const QString &e) {
            // Returning true reports a successful opening; the path or address is recorded and
            // nothing is launched.
            abertos << e;
            return true;
        };
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test early, possibly with these windows still open. They are
        // reached through a static Instancia(), so they would be found by the next test; they are
        // closed while the form still exists.
        if (TfrmMsgEsperaMotivoRejeicao::Instancia())
            TfrmMsgEsperaMotivoRejeicao::HideMsgDetalhada();
        TfrmMsgEsperaContextoValidacao::HideMsgEspera();
        // The form is destroyed before the hooks are restored, so that nothing it does on the way
        // out reaches a real message box or the desktop.
        form.reset();
        // Tests store lambdas here that capture their own local variables by reference. Left in
        // place, they would refer to variables that no longer exist.
        TfrmDlgInsert::Respondedor() = nullptr;
        TfrmMsgEsperaMotivoRejeicao::EscolheArquivoCSV() = nullptr;
        TFrmGerarGNRE::AbrirNoDesktop() = m_abrir;
        setRespondedorMensagens(m_respondedor);
        GuiasGnreTeste::TearDown();
    }

    // Builds the window on the fixture's data and shows it. The hooks are set before show(),
    // because opening can already raise a message or close the window. A test that opens several
    // windows resets form in between: the assignment alone would build the new window before
    // destroying the old one.
    TFrmGerarGNRE &abre()
    {
        form = std::make_unique<TFrmGerarGNRE>(dm(), fixture->consultas());
        // The member is read at the moment of the call, so a test can change dataDigitada after
        // abre(). An empty text plays the user who gives no date.
        form->PedeDataPagamento = [this] { return dataDigitada; };
        // Shows the status window just long enough to copy its text, without waiting for someone
        // to close it. The number of entries in statusMostrados is thus the number of times it was
        // shown.
        form->MostraStatus = [this](TFrmStatusLotesEnviadosGNRE &j) {
            j.show();
            QApplication::processEvents();
            statusMostrados << j.mmStatus->toPlainText();
            j.hide();
        };
        // Plays the user who accepts the suggested file as it stands; the suggested folder is kept
        // for comparison.
        form->EscolhePdf = [this](const QString &pasta, const QString &arquivo) {
            pastaPdf = pasta;
            return arquivo;
        };
        form->show();
        QApplication::processEvents();
        return *form;
    }

    //! "UF|marked|value" of the states grid as shown.
    QStringList grade()
    {
        QStringList l;
        // Reads the model and not the painted cells: column 0 carries the tick as a check state,
        // column 1 the state and column 2 the formatted value. An unticked AL worth 10 gives
        // "AL|N|10,00".
        QAbstractItemModel *m = form->grdUFs->model();
        for (int r = 0; r < m->rowCount(); ++r)
            l << m->data(m->index(r, 1)).toString() + QLatin1Char('|') +
                     (m->data(m->index(r, 0), Qt::CheckStateRole).toInt() == Qt::Checked ? sg("S") : sg("N")) + QLatin1Char('|') +
                     m->data(m->index(r, 2)).toString();
        return l;
    }

    // Ticks a state through the model, without a mouse click. A state missing from the grid is
    // reported as a failure, but the test goes on.
    void marca(const QString &pUF)
    {
        QAbstractItemModel *m = form->grdUFs->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->data(m->index(r, 1)).toString() == pUF) {
                // The result is not looked at, since a refused tick is a valid outcome: the tests
                // for the own state call this and then check in grade() that it still shows N.
                m->setData(m->index(r, 0), Qt::Checked, Qt::CheckStateRole);
                return;
            }
        ADD_FAILURE() << "sem a UF " << pUF.toStdString();
    }

    //! The batches' captions, each with "UF:status:value" of its guides.
    QStringList guiasMostradas()
    {
        QStringList l;
        for (int i = 0; i < form->grdGuias->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *g = form->grdGuias->topLevelItem(i);
            QString t = g->text(0);
            // The guides are the children of their batch: column 1 is the state, 2 the status text
            // and 4 the value. One guide adds, for example, " BA:Aguardando Transmissão:20,50" to
            // the caption.
            for (int j = 0; j < g->childCount(); ++j)
                t += QLatin1Char(' ') + g->child(j)->text(1) + QLatin1Char(':') + g->child(j)->text(2) + QLatin1Char(':') +
                     g->child(j)->text(4);
            l << t;
        }
        return l;
    }

    // Finds the first guide of the state, batch by batch, or nullptr when there is none. Ask again
    // after a command or a timer tick instead of keeping the pointer, which does not survive a
    // refill of the tree.
    QTreeWidgetItem *itemGuia(const QString &pUF)
    {
        for (int i = 0; i < form->grdGuias->topLevelItemCount(); ++i) {
            QTreeWidgetItem *g = form->grdGuias->topLevelItem(i);
            for (int j = 0; j < g->childCount(); ++j)
                if (g->child(j)->text(1) == pUF)
                    return g->child(j);
        }
        return nullptr;
    }

    //! A click (or double click) on a guide's cell, as the user makes it.
    void clica(const QString &pUF, int pColuna, bool pDuplo = false)
    {
        QTreeWidgetItem *i = itemGuia(pUF);
        // A fatal assertion in a helper ends just the helper: the test that called clica() carries
        // on with its next line.
        ASSERT_NE(i, nullptr) << pUF.toStdString();
        QTreeWidget *t = form->grdGuias;
        // The click goes to a point of the viewport, so the row has to be scrolled into view
        // before its rectangle is taken.
        t->scrollToItem(i);
        const QRect linha = t->visualItemRect(i);
        // The middle of the cell: x comes from the header, y from the row. A column that starts at
        // 200 and is 80 wide is clicked at x = 240.
        const QPoint ponto(t->header()->sectionViewportPosition(pColuna) + t->header()->sectionSize(pColuna) / 2, linha.center().y());
        // Apart from the click before: not taken for a part of this one.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, ponto);
        if (pDuplo) {
            // The second press of a double click comes as the double-click event itself.
            const QPointF global = t->viewport()->mapToGlobal(QPointF(ponto));
            QMouseEvent duplo(QEvent::MouseButtonDblClick, QPointF(ponto), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(t->viewport(), &duplo);
            // Completes the order in which a double click arrives: press, release, double-click
            // event, release.
            QTest::mouseRelease(t->viewport(), Qt::LeftButton, {}, ponto);
        }
        QApplication::processEvents();
    }

    //! Runs the timer until it stops (at most a few seconds).
    void esperaTimer()
    {
        QElapsedTimer relogio;
        relogio.start();
        // qWait() turns the event loop, without which the timer could not fire. The 15 s limit is
        // tested between waits, and a timer still running then is a failure; one that has already
        // stopped returns at once.
        while (form->TimerConsultaGNRE.isActive() && relogio.elapsed() < 15000)
            QTest::qWait(20);
        EXPECT_FALSE(form->TimerConsultaGNRE.isActive());
    }

    std::unique_ptr<TFrmGerarGNRE> form;
    QStringList caixas, abertos, statusMostrados;
    // Today is the earliest date that the payment date window accepts, as JanelaDaDataDePagamento
    // shows.
    QString dataDigitada = QDate::currentDate().toString(sg("dd/MM/yyyy"));
    QString pastaPdf;
    // Questions are answered yes unless the test says otherwise.
    TRespostaMensagem resposta = TRespostaMensagem::Sim;

private:
    // The values found by SetUp(), kept for TearDown() to restore.
    TRespondedorMensagens m_respondedor;
    std::function<bool(const QString &)> m_abrir;
};

TEST_F(FrmGerarGNRETeste, PeriodoSemCNPJFechaAJanela)
{
    fixture->executa({sg("update T101_IDENTIFICACAO set T101_CNPJ = null where T000_MOVIMENTO = 1")});
    abre();
    // abre() has already run the events once; this second pass lets a close that was queued during
    // the opening take effect.
    QApplication::processEvents();
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(caixas.size(), 1);
    EXPECT_EQ(caixas[0], TGuiasGNRE::avisoSemCNPJ());
    EXPECT_FALSE(form->isVisible());
}

// The label joins the states with commas and puts "e" before the last: one stands alone, two give
// "RJ e SP", three give "AM, RJ e SP". With no such state the label is empty.
TEST_F(FrmGerarGNRETeste, RotuloDosEstadosDesabilitados)
{
    const QString fim = sg(" utilizam um modelo diferenciado de guia de pagamento. A geração das guias para estas UFs a partir do "
                           "TAVIR está inabilitada. Emita as guias destas UFs no portal da Secretaria da Fazenda de cada uma "
                           "(endereços abaixo).");
    const QList<QPair<QStringList, QString>> casos = {
        {{}, QString()},
        {{sg("SP")}, sg("Os Estados do SP") + fim},
        {{sg("RJ"), sg("SP")}, sg("Os Estados do RJ e SP") + fim},
        {{sg("AM"), sg("RJ"), sg("SP")}, sg("Os Estados do AM, RJ e SP") + fim},
    };
    for (const auto &[ufs, texto] : casos) {
        SCOPED_TRACE(ufs.join(sg(",")).toStdString());
        // configuracao() writes the fixture's members into the settings, so it comes after the
        // assignment and before the window opens.
        semGuia = ufs;
        configuracao();
        abre();
        EXPECT_EQ(form->lblUFsDesabilitadas->text(), texto);
        // Closes this case's window before the next case rewrites the settings.
        form.reset();
    }
}

// The header, the states and the commands as the window opens; the own state can be chosen only
// where its settings allow.
TEST_F(FrmGerarGNRETeste, AberturaESelecao)
{
    substituta(1, sg("BA"), sg("20.5"));
    // Forbids the own state, AL here, which stays in the grid but cannot be ticked.
    origemPermitida = false;
    configuracao();
    abre();
    EXPECT_EQ(form->Documento->lblNomeEmpresa->text(), sg("Farmácia Popular Ltda"));
    EXPECT_EQ(form->Documento->lblUF->text(), sg("AL"));
    EXPECT_EQ(form->Documento->lblPeriodo->text(), sg("03/2024"));
    EXPECT_EQ(form->Documento->lblDocumentos->text(), sg("DeSTDA"));
    // The amount registered as 20.5 is shown with a decimal comma and two places, 20,50.
    EXPECT_EQ(grade(), (QStringList{sg("AL|N|10,00"), sg("BA|N|20,50")}));
    EXPECT_TRUE(form->NavItemGerarArquivo->isEnabled());
    // With no batch in the period there is nothing to send, download or delete.
    EXPECT_FALSE(form->NavItemTransmitir->isEnabled());
    EXPECT_FALSE(form->NavItemBaixar->isEnabled());
    EXPECT_FALSE(form->NavItemExcluirLote->isEnabled());
    EXPECT_FALSE(form->NavItemNovo->isVisible());
    // Both states are ticked the same way, and just BA takes it: AL still reads N in the
    // comparison below.
    marca(sg("AL"));
    marca(sg("BA"));
    EXPECT_EQ(grade(), (QStringList{sg("AL|N|10,00"), sg("BA|S|20,50")}));
    EXPECT_TRUE(form->lblLinkSP->text().contains(sg("https://portal.sp.invalid/gnre")));
    // The RJ address of the settings is http: no link.
    EXPECT_FALSE(form->lblLinkRJ->text().contains(sg("href")));
    // The signal is emitted directly, so the test depends on the handler and not on where the link
    // is drawn. The address ends in abertos through the desktop hook.
    emit form->lblLinkSP->linkActivated(sg("https://portal.sp.invalid/gnre"));
    EXPECT_EQ(abertos, QStringList{sg("https://portal.sp.invalid/gnre")});
}

// Triggers the same command three times: with no state ticked, with no payment date, and with both
// given. The two refusals must leave no batch behind; the third makes one batch for the two ticked
// states.
TEST_F(FrmGerarGNRETeste, GerarLote)
{
    substituta(1, sg("BA"), sg("20.5"));
    substituta(2, sg("SE"), sg("30"));
    abre();
    form->NavItemGerarArquivo->trigger();
    EXPECT_EQ(caixas, QStringList{sg("Selecione ao menos uma UF favorecida.")});
    marca(sg("AL"));
    marca(sg("BA"));
    // The ticks stay set from here on, so the date alone separates the second attempt from the
    // third.
    dataDigitada.clear();
    form->NavItemGerarArquivo->trigger();
    EXPECT_EQ(caixas.last(), sg("A data de pagamento não foi informada."));
    EXPECT_EQ(valor(sg("select count(*) from LOTE")), sg("0"));

    dataDigitada = QDate::currentDate().toString(sg("dd/MM/yyyy"));
    form->NavItemGerarArquivo->trigger();
    // Still the two boxes of the refusals: a successful generation says nothing.
    EXPECT_EQ(caixas.size(), 2) << caixas.join(sg("\n")).toStdString();
    // The batch's code is read back from the table, so the expected caption does not depend on
    // which number the counter gave.
    const QString lote = valor(sg("select CODIGO_LOTE from LOTE"));
    EXPECT_EQ(guiasMostradas(), QStringList{lote + sg(" Status: Aguardando transmissão AL:Aguardando Transmissão:10,00 "
                                                      "BA:Aguardando Transmissão:20,50")});
    // States that now have a guide leave the grid, so the same tax cannot be picked twice; SE,
    // never ticked, remains.
    EXPECT_EQ(grade(), QStringList{sg("SE|N|30,00")});
    EXPECT_TRUE(form->NavItemTransmitir->isEnabled());
    EXPECT_TRUE(form->NavItemExcluirLote->isEnabled());
    // A guide can be downloaded after the batch is processed, not merely after it is generated.
    EXPECT_FALSE(form->NavItemBaixar->isEnabled());
}

TEST_F(FrmGerarGNRETeste, JanelaDaDataDePagamento)
{
    TfrmPopupNovaGNRE d;
    d.show();
    QApplication::processEvents();
    // The input mask shows its slashes around blanks even when nothing was typed, so an empty
    // field is not an empty text.
    EXPECT_EQ(d.edtData->displayText(), sg("  /  /    "));
    struct Caso
    {
        QString texto, mensagem;
    };
    // Nothing typed, a day that does not exist (31 February 2024) and yesterday. The first two
    // share the message for an invalid date; a real date in the past has its own.
    const QList<Caso> casos = {
        {QString(), sg("A data de pagamento informada é inválida.")},
        {sg("31022024"), sg("A data de pagamento informada é inválida.")},
        {QDate::currentDate().addDays(-1).toString(sg("ddMMyyyy")), sg("A data de pagamento informada não pode ser inferior a data atual.")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        d.edtData->clear();
        // Typed key by key, so the digits pass through the mask: 31022024 fills the field as
        // 31/02/2024.
        QTest::keyClicks(d.edtData, c.texto);
        caixas.clear();
        d.btnConfirmar->click();
        EXPECT_EQ(caixas, QStringList{c.mensagem});
        // A refusal leaves the window open for another try, and DataPagamento stays empty so that
        // no caller can pick up a refused date.
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.DataPagamento.isEmpty());
    }
    d.edtData->clear();
    // The boundary case: today itself is accepted, one day earlier is not.
    QTest::keyClicks(d.edtData, QDate::currentDate().toString(sg("ddMMyyyy")));
    caixas.clear();
    d.btnConfirmar->click();
    EXPECT_TRUE(caixas.isEmpty());
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(d.DataPagamento, QDate::currentDate().toString(sg("dd/MM/yyyy")));
}

// Send, then the timer's consultations until the batch is processed: on the way its guides are
// in 7 (sky blue, bold white); at the end the status window shows the batch's line.
TEST_F(FrmGerarGNRETeste, TransmitirEAcompanhar)
{
    substituta(1, sg("BA"), sg("20"));
    abre();
    marca(sg("BA"));
    form->NavItemGerarArquivo->trigger();
    // Replies for the three requests to come: the send, a first consultation that still finds the
    // batch at 100, and, under the name ending in #2, a second one that finds it processed at 402.
    servidor->cenario(sg("/gnre@processar"), sg("modo=corpo"), retornoLote(sg("100"), sg("Lote recebido com sucesso")));
    servidor->cenario(sg("/gnre@consultar"), sg("modo=corpo"), resultadoLote(sg("100"), sg("Lote recebido")));
    servidor->cenario(sg("/gnre@consultar#2"), sg("modo=corpo"),
                      resultadoLote(sg("402"), sg("Lote processado com sucesso"), linhaGuia(1, sg("0"), sg("BA"))));
    // Ten milliseconds instead of the window's own interval, so that the consultations follow
    // quickly.
    form->TimerConsultaGNRE.setInterval(10);
    form->NavItemTransmitir->trigger();
    // Sent just now: consulted by the timer, not by the pass that followed the send.
    EXPECT_TRUE(form->TimerConsultaGNRE.isActive());
    EXPECT_EQ(pedidosGNRE(*servidor).size(), 1);
    ASSERT_NE(TfrmMsgEsperaContextoValidacao::Instancia(), nullptr);
    EXPECT_TRUE(statusMostrados.isEmpty());

    // The first tick: still at 100, the guide in 7.
    form->TimerConsultaGNRE.stop();
    // The tick is called by hand with the timer stopped, so the state between the two
    // consultations can be checked before another tick changes it. Since the batch is still at
    // 100, the handler must start the timer again.
    form->TimerConsultaGNRETimer();
    EXPECT_TRUE(form->TimerConsultaGNRE.isActive());
    QTreeWidgetItem *g = itemGuia(sg("BA"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->text(2), sg("Aguardando Processamento"));
    EXPECT_EQ(g->background(2).color(), QColor(0xA6, 0xCA, 0xF0));
    EXPECT_EQ(g->foreground(2).color(), QColor(Qt::white));
    EXPECT_TRUE(g->font(2).bold());

    esperaTimer();
    const QList<PedidoGNRE> pedidos = pedidosGNRE(*servidor);
    // One send and two consultations; a fourth request would mean that the timer went on after
    // 402.
    ASSERT_EQ(pedidos.size(), 3);
    EXPECT_EQ(pedidos[2].operacao, sg("consultar"));
    EXPECT_EQ(TfrmMsgEsperaContextoValidacao::Instancia(), nullptr);
    ASSERT_EQ(statusMostrados.size(), 1);
    EXPECT_TRUE(statusMostrados[0].contains(sg("Situação recepção: 402 Lote processado com sucesso"))) << statusMostrados[0].toStdString();
    // The guide is looked up anew, since the tree may have been refilled while the timer ran.
    EXPECT_EQ(itemGuia(sg("BA"))->text(2), TGuia::descricaoSituacao(0));
    EXPECT_NE(itemGuia(sg("BA"))->background(2).color(), QColor(0xA6, 0xCA, 0xF0));
    EXPECT_FALSE(form->NavItemTransmitir->isEnabled());
    EXPECT_TRUE(form->NavItemBaixar->isEnabled());
    EXPECT_TRUE(caixas.isEmpty()) << caixas.join(sg("\n")).toStdString();
}

// The state settings the build installs (testdata/config_uf, enciphered as the build enciphers
// it): a taxpayer of AL with substitute registrations in six real states makes its guides for the
// states of the GNRE service; SP and RJ, whose guides are issued on their own portals, are named
// in the label and not offered, and the own state cannot be chosen. The batch the window sends
// passes the public schema on the loopback server, and the guides end generated.
TEST_F(FrmGerarGNRETeste, EstadosReaisComAsConfiguracoesInstaladas)
{
    // The file is used as the build leaves it, unread and unchanged, so the test covers the real
    // settings and not a set made up here.
    QFile instalada(sg(TAVIR_CONFIG_UF_TESTE));
    ASSERT_TRUE(instalada.open(QIODevice::ReadOnly));
    gravaConfigUf(instalada.readAll());
    const QStringList comGuia{sg("BA"), sg("PE"), sg("MG"), sg("AM"), sg("DF")};
    // The amounts differ by state, so a mix-up would show: 10.50 for BA, then 20.50, 30.50, 40.50
    // and 50.50 for DF.
    for (int i = 0; i < comGuia.size(); ++i)
        substituta(i + 1, comGuia[i], QString::number(10 * (i + 1) + 0.5, 'f', 2));
    substituta(6, sg("SP"), sg("70"));
    substituta(7, sg("RJ"), sg("80"));
    abre();
    EXPECT_EQ(form->lblUFsDesabilitadas->text(), sg("Os Estados do RJ e SP utilizam um modelo diferenciado de guia de pagamento. A "
                                                    "geração das guias para estas UFs a partir do TAVIR está inabilitada. Emita as guias destas UFs no "
                                                    "portal da Secretaria da Fazenda de cada uma (endereços abaixo)."));
    // Sorted on both sides, because this test is about which states are offered and not about
    // their order.
    QStringList oferecidas = grade();
    oferecidas.sort();
    EXPECT_EQ(oferecidas, (QStringList{sg("AL|N|10,00"), sg("AM|N|40,50"), sg("BA|N|10,50"), sg("DF|N|50,50"), sg("MG|N|30,50"),
                                       sg("PE|N|20,50")}));
    // Expected to have no effect: AL is missing from the ticked states compared further down.
    marca(sg("AL"));
    // The user's click on a state's "Selecionar" cell ticks it; a second click unticks it.
    QAbstractItemModel *m = form->grdUFs->model();
    int linhaBA = -1;
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->data(m->index(r, 1)).toString() == sg("BA"))
            linhaBA = r;
    ASSERT_GE(linhaBA, 0);
    const QPoint caixaBA = form->grdUFs->visualRect(m->index(linhaBA, 0)).center();
    // Three clicks tick, untick and tick again, which leaves BA chosen. That is why marca() below
    // starts from the second state.
    for (const Qt::CheckState esperado : {Qt::Checked, Qt::Unchecked, Qt::Checked}) {
        // Longer than the double-click interval; otherwise two of the clicks could be taken for
        // one double click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(form->grdUFs->viewport(), Qt::LeftButton, {}, caixaBA);
        EXPECT_EQ(m->data(m->index(linhaBA, 0), Qt::CheckStateRole).toInt(), int(esperado));
    }
    for (const QString &uf : comGuia.mid(1))
        marca(uf);
    QStringList marcadas = grade().filter(sg("|S|"));
    marcadas.sort();
    EXPECT_EQ(marcadas, (QStringList{sg("AM|S|40,50"), sg("BA|S|10,50"), sg("DF|S|50,50"), sg("MG|S|30,50"), sg("PE|S|20,50")}));
    form->NavItemGerarArquivo->trigger();
    ASSERT_TRUE(caixas.isEmpty()) << caixas.join(sg("\n")).toStdString();
    EXPECT_EQ(grade(), QStringList{sg("AL|N|10,00")});

    QString resultado;
    // The reply has one result line for each guide, numbered from 1 and all in status 0, so that
    // the whole batch ends generated.
    for (int i = 0; i < comGuia.size(); ++i)
        resultado += linhaGuia(i + 1, sg("0"), comGuia[i]) + sg("\r\n");
    servidor->cenario(sg("/gnre@processar"), sg("modo=corpo"), retornoLote(sg("100"), sg("Lote recebido com sucesso")));
    servidor->cenario(sg("/gnre@consultar"), sg("modo=corpo"), resultadoLote(sg("402"), sg("Lote processado com sucesso"), resultado));
    form->TimerConsultaGNRE.setInterval(10);
    form->NavItemTransmitir->trigger();
    esperaTimer();
    // Exactly one batch was checked against the schema, and it passed.
    EXPECT_EQ(servidor->validacoesLote(), QList<QByteArray>{QByteArray("valido\n")});
    const QList<PedidoGNRE> pedidos = pedidosGNRE(*servidor);
    ASSERT_GE(pedidos.size(), 2);
    EXPECT_EQ(pedidos[0].operacao, sg("processar"));
    EXPECT_FALSE(pedidos[0].mensagem.contains(sg("versao=")));
    // Each state is followed from end to end: it must be in the message sent, and its guide must
    // carry the status that came back.
    for (const QString &uf : comGuia) {
        SCOPED_TRACE(uf.toStdString());
        EXPECT_TRUE(pedidos[0].mensagem.contains(sg("<c01_UfFavorecida>") + uf + sg("</c01_UfFavorecida>")));
        ASSERT_NE(itemGuia(uf), nullptr);
        EXPECT_EQ(itemGuia(uf)->text(2), TGuia::descricaoSituacao(0));
    }
    EXPECT_TRUE(form->NavItemBaixar->isEnabled());
    EXPECT_TRUE(caixas.isEmpty()) << caixas.join(sg("\n")).toStdString();
}

// The send answered only after 5 s: the window turns meanwhile under the modal progress; "Cancelar"
// pressed in a second call ends it within a second, the batch left as it was.
TEST_F(FrmGerarGNRETeste, EnvioDemoradoNaoPrendeAJanelaECancelarEncerra)
{
    substituta(1, sg("BA"), sg("20"));
    abre();
    marca(sg("BA"));
    form->NavItemGerarArquivo->trigger();
    // Looks the progress window up each time among the top-level widgets, since it is on screen
    // just while a call runs; nullptr means that none is visible.
    const auto progresso = [] () -> TDialogoTrabalho * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = dynamic_cast<TDialogoTrabalho *>(w); d && d->isVisible())
                return d;
        return nullptr;
    };
    // A delay of 20 s, far beyond what the checks below allow, so that only the cancellation can
    // end the call in time.
    servidor->cenario(sg("/gnre@processar"), sg("modo=corpo\natraso=20000"), retornoLote(sg("100"), sg("Lote recebido com sucesso")));
    QElapsedTimer relogio;
    relogio.start();
    qint64 cancelouEm = -1;
    QTimer observa;
    // trigger() does not return until the call ends, so the button has to be pressed from inside
    // the event loop that turns meanwhile. The check runs every 50 ms and presses once, at the
    // first tick after a full second; cancelouEm, negative until then, prevents a second press.
    QObject::connect(&observa, &QTimer::timeout, form.get(), [&] {
        if (TDialogoTrabalho *d = progresso(); d && cancelouEm < 0 && relogio.elapsed() >= 1000) {
            cancelouEm = relogio.elapsed();
            d->btnCancelar->click();
        }
    });
    observa.start(50);
    qint64 maior = 0;
    {
        // The block keeps the meter alive for the send alone; the figure it gives is held to 250
        // below.
        MedidorDoLaco medidor;
        form->NavItemTransmitir->trigger();
        maior = medidor.imprime(sg("envio de lote da GNRE cancelado"));
    }
    const qint64 fim = relogio.elapsed();
    observa.stop();
    // If the progress window never appeared, cancelouEm is still -1 and the time difference below
    // would mean nothing.
    ASSERT_GE(cancelouEm, 0);
    EXPECT_LE(fim - cancelouEm, 1000);
    EXPECT_LE(maior, 250);
    EXPECT_EQ(progresso(), nullptr);
    EXPECT_TRUE(caixas.join(sg("\n")).contains(sg("Transferência cancelada pelo usuário."))) << caixas.join(sg("\n")).toStdString();
    // A cancelled send leaves nothing to consult, and the same batch can be sent again, which the
    // second half of the test does.
    EXPECT_FALSE(form->TimerConsultaGNRE.isActive());
    EXPECT_TRUE(form->NavItemTransmitir->isEnabled());

    caixas.clear();
    servidor->cenario(sg("/gnre@processar"), sg("modo=corpo\natraso=5000"), retornoLote(sg("100"), sg("Lote recebido com sucesso")));
    servidor->cenario(sg("/gnre@consultar"), sg("modo=corpo"), resultadoLote(sg("100"), sg("Lote recebido")));
    relogio.restart();
    {
        MedidorDoLaco medidor;
        form->NavItemTransmitir->trigger();
        maior = medidor.imprime(sg("envio de lote da GNRE respondido em 5 s"));
    }
    // The answer really waited its 5 s (the server counts them from when it read the request).
    EXPECT_GE(relogio.elapsed(), 4000);
    EXPECT_LE(maior, 250);
    EXPECT_TRUE(form->TimerConsultaGNRE.isActive());
    EXPECT_TRUE(caixas.isEmpty()) << caixas.join(sg("\n")).toStdString();
    // The consultation would keep answering 100, so the timer would never stop by itself.
    form->TimerConsultaGNRE.stop();
}

// The only consultation reply is 100, so the polling has no end of its own: without the
// cancellation esperaTimer() would run into its limit and fail.
TEST_F(FrmGerarGNRETeste, CancelarParaOTimer)
{
    substituta(1, sg("BA"), sg("20"));
    abre();
    marca(sg("BA"));
    form->NavItemGerarArquivo->trigger();
    servidor->cenario(sg("/gnre@processar"), sg("modo=corpo"), retornoLote(sg("100"), sg("Lote recebido com sucesso")));
    servidor->cenario(sg("/gnre@consultar"), sg("modo=corpo"), resultadoLote(sg("100"), sg("Lote recebido")));
    form->TimerConsultaGNRE.setInterval(10);
    form->NavItemTransmitir->trigger();
    ASSERT_TRUE(form->TimerConsultaGNRE.isActive());
    ASSERT_NE(TfrmMsgEsperaContextoValidacao::Instancia(), nullptr);
    // Calls the button's handler on the waiting window directly; the timer must then stop and the
    // window go away.
    TfrmMsgEsperaContextoValidacao::Instancia()->BtnCancelarClick();
    esperaTimer();
    EXPECT_EQ(TfrmMsgEsperaContextoValidacao::Instancia(), nullptr);
    // Cancelling ends the waiting, not the batch, which keeps the 100 it was received with.
    EXPECT_EQ(valor(sg("select CODIGO_SITUACAORECEPCAO from LOTE")), sg("100"));
}

// A consultation that fails stops the timer after one message, instead of one every tick.
TEST_F(FrmGerarGNRETeste, FalhaDaConsultaParaOTimer)
{
    substituta(1, sg("BA"), sg("20"));
    abre();
    marca(sg("BA"));
    form->NavItemGerarArquivo->trigger();
    servidor->cenario(sg("/gnre@processar"), sg("modo=corpo"), retornoLote(sg("100"), sg("Lote recebido com sucesso")));
    servidor->cenario(sg("/gnre@consultar"), sg("status=500\nmodo=bruto"), "falhou");
    form->TimerConsultaGNRE.setInterval(10);
    form->NavItemTransmitir->trigger();
    ASSERT_TRUE(form->TimerConsultaGNRE.isActive());
    esperaTimer();
    // Time for some ten more ticks of 10 ms, in which a timer still running would add further
    // messages to the one expected.
    QTest::qWait(100);
    ASSERT_EQ(caixas.size(), 1) << caixas.join(sg("\n")).toStdString();
    EXPECT_TRUE(caixas[0].startsWith(sg("Falha no processo: Erro ao consultar lote. "))) << caixas[0].toStdString();
    EXPECT_EQ(TfrmMsgEsperaContextoValidacao::Instancia(), nullptr);
    // The failure concerns the consultation alone, so the command stays available for another try.
    EXPECT_TRUE(form->NavItemTransmitir->isEnabled());
}

TEST_F(FrmGerarGNRETeste, BaixarGuia)
{
    // A batch already processed at 402, written straight to the database. Its third value is the
    // number under which the server offers the PDF and which names the file on disk.
    lote(1, 402, 1234567890);
    guiaEm(1, 1, sg("BA"), 0);
    download(1234567890, sg("modo=bruto\nmetodo=GET\ntipo=application/pdf"), pdfTeste());
    abre();
    EXPECT_TRUE(form->NavItemBaixar->isEnabled());
    form->NavItemBaixar->trigger();
    const QString arquivo = pastaGuias() + sg("/1234567890.pdf");
    EXPECT_EQ(caixas, QStringList{sg("Processo finalizado com sucesso.\rDeseja abrir o local de destino?")});
    EXPECT_EQ(pastaPdf, pastaGuias());
    // The question was answered yes by default, and what goes to the desktop is the path of the
    // PDF itself.
    EXPECT_EQ(abertos, QStringList{arquivo});
    EXPECT_TRUE(QFileInfo::exists(arquivo));
    EXPECT_EQ(servidor->pedidos().size(), 1);

    // Already there: only the question; "Não" opens nothing.
    caixas.clear();
    abertos.clear();
    resposta = TRespostaMensagem::Nao;
    form->NavItemBaixar->trigger();
    EXPECT_EQ(caixas, QStringList{sg("Processo finalizado com sucesso.\rDeseja abrir o local de destino?")});
    EXPECT_TRUE(abertos.isEmpty());
    // The count has not moved: the file found on disk was used and the server was not asked again.
    EXPECT_EQ(servidor->pedidos().size(), 1);
}

TEST_F(FrmGerarGNRETeste, BaixarGuiaInexistente)
{
    lote(1, 402, 1234567890);
    guiaEm(1, 1, sg("BA"), 0);
    download(1234567890, sg("status=404\nmodo=bruto"), "nada");
    abre();
    form->NavItemBaixar->trigger();
    EXPECT_EQ(caixas, QStringList{sg("Falha no processo:  \"O Endereço não foi encontrado\".")});
    // The failed answer must leave no file behind, since a later download would take it for the
    // guide already fetched.
    EXPECT_TRUE(arquivosGuias().isEmpty());
    EXPECT_TRUE(abertos.isEmpty());
}

TEST_F(FrmGerarGNRETeste, ExcluirLoteDaGuiaFocada)
{
    substituta(1, sg("BA"), sg("20"));
    substituta(2, sg("SE"), sg("30"));
    abre();
    marca(sg("BA"));
    marca(sg("SE"));
    form->NavItemGerarArquivo->trigger();
    EXPECT_EQ(grade(), QStringList{sg("AL|N|10,00")});
    // The focused guide decides which batch is deleted. BA and SE were generated together, so
    // focusing SE takes both guides away.
    form->grdGuias->setCurrentItem(itemGuia(sg("SE")));
    resposta = TRespostaMensagem::Nao;
    form->NavItemExcluirLote->trigger();
    EXPECT_EQ(caixas.last(), sg("Confirma exclusão deste registro?"));
    // Answering no must leave both guides in the table.
    EXPECT_EQ(valor(sg("select count(*) from GUIA")), sg("2"));
    resposta = TRespostaMensagem::Sim;
    form->NavItemExcluirLote->trigger();
    EXPECT_EQ(valor(sg("select count(*) from GUIA")), sg("0"));
    EXPECT_EQ(valor(sg("select count(*) from LOTE")), sg("0"));
    EXPECT_TRUE(guiasMostradas().isEmpty());
    // With their guides gone, the states return to the grid with their amounts, unticked.
    EXPECT_EQ(grade(), (QStringList{sg("AL|N|10,00"), sg("BA|N|20,00"), sg("SE|N|30,00")}));
    EXPECT_FALSE(form->NavItemExcluirLote->isEnabled());
}

TEST_F(FrmGerarGNRETeste, EditarValor)
{
    editaveis = {sg("BA")};
    configuracao();
    lote(1, 888);
    guia(1, 1, sg("BA"), sg("150.5"));
    guia(1, 2, sg("SE"), sg("70"));
    QStringList perguntas;
    QString digitado = sg("321,09");
    // Stands in for the input window: it records the question, the proposed value and the mask,
    // and answers with digitado, captured by reference so that the test can change it between
    // clicks.
    TfrmDlgInsert::Respondedor() = [&](const QString &m, const QString &padrao, const QString &mascara) {
        perguntas << m + QLatin1Char('|') + padrao + QLatin1Char('|') + mascara;
        return digitado;
    };
    abre();
    // The icon in the value column marks a guide whose value can be edited; SE, not listed in
    // editaveis, has none.
    EXPECT_FALSE(itemGuia(sg("BA"))->icon(4).isNull());
    EXPECT_TRUE(itemGuia(sg("SE"))->icon(4).isNull());

    // Two clicks that must not open the input: the value of a state that is not editable, and
    // another column of one that is.
    clica(sg("SE"), 4);
    EXPECT_TRUE(perguntas.isEmpty());
    clica(sg("BA"), 2);
    EXPECT_TRUE(perguntas.isEmpty());
    clica(sg("BA"), 4);
    // The stored 150.5 is proposed as 150,50, in the same decimal-comma form that the mask
    // demands.
    EXPECT_EQ(perguntas, QStringList{sg("Valor da guia|150,50|\\d{1,10},\\d{0,2}")});
    // The comma typed becomes a decimal point in the table; the cast lets the amount be compared
    // as text.
    EXPECT_EQ(valor(sg("select cast(VALOR_PRINCIPAL as varchar(20)) from GUIA where CODIGO_GUIA = 1")), sg("321.09"));
    EXPECT_EQ(itemGuia(sg("BA"))->text(4), sg("321,09"));
    EXPECT_TRUE(caixas.isEmpty());

    // A point instead of the comma does not fit the mask, but the hook answers without applying
    // it. This exercises the check that comes after the input: the value is refused and 321.09
    // stays.
    digitado = sg("12.5");
    clica(sg("BA"), 4);
    ASSERT_EQ(caixas.size(), 1);
    EXPECT_EQ(caixas[0], sg("Erro ao alterar o valor da guia. '12.5' não é um valor válido (use o formato 0,00)."));
    EXPECT_EQ(valor(sg("select cast(VALOR_PRINCIPAL as varchar(20)) from GUIA where CODIGO_GUIA = 1")), sg("321.09"));
}

TEST_F(FrmGerarGNRETeste, MotivosDaRejeicao)
{
    lote(1, 402, 5);
    guiaEm(1, 1, sg("BA"), 1);
    guiaEm(1, 2, sg("SE"), 0);
    // Reason 12 is inserted before reason 3, while the grid and the export must both show 3 first:
    // the order shown is not the order of insertion.
    fixture->executa({sg("insert into MOTIVOREJEICAO (CODIGO_MOTIVOREJEICAO, CODIGO_LOTE, DESCRICAO_MOTIVOREJEICAO, CAMPO, MOVIMENTO, "
                         "CODIGO_GUIA) values (12, 1, 'Valor inválido', 'c06_valorPrincipal', 1, 1)"),
                      sg("insert into MOTIVOREJEICAO (CODIGO_MOTIVOREJEICAO, CODIGO_LOTE, DESCRICAO_MOTIVOREJEICAO, CAMPO, MOVIMENTO, "
                         "CODIGO_GUIA) values (3, 1, 'Data vencida', 'c14_dataVencimento', 1, 1)")});
    abre();
    // SE has no reasons recorded, so a double click on it opens nothing.
    clica(sg("SE"), 1, true);
    EXPECT_EQ(TfrmMsgEsperaMotivoRejeicao::Instancia(), nullptr);
    clica(sg("BA"), 1, true);
    TfrmMsgEsperaMotivoRejeicao *m = TfrmMsgEsperaMotivoRejeicao::Instancia();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isVisible());
    // The main window is disabled while the reasons are shown, and enabled again when they are
    // closed.
    EXPECT_FALSE(form->isEnabled());
    ASSERT_EQ(m->grdMotivos->rowCount(), 2);
    EXPECT_EQ(m->grdMotivos->item(0, 4)->text(), sg("3 - Data vencida"));

    // The name is given without an extension; the export adds .csv itself.
    const QString csv = QDir(raiz).filePath(sg("motivos"));
    TfrmMsgEsperaMotivoRejeicao::EscolheArquivoCSV() = [&csv](QWidget *) { return csv; };
    m->btnExportar->click();
    QFile f(csv + sg(".csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte for byte after decoding as UTF-8: a semicolon follows every field, the last
    // included, and each line ends in CR LF.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), sg("Nome do Contribuinte;Cód. Lote;UF;Campo;Motivo da Rejeição;\r\n"
                                                 "Farmácia Popular Ltda;1;BA;c14_dataVencimento;3 - Data vencida;\r\n"
                                                 "Farmácia Popular Ltda;1;BA;c06_valorPrincipal;12 - Valor inválido;\r\n"));
    EXPECT_EQ(caixas, QStringList{sg("Deseja visualizar o arquivo gerado?")});
    EXPECT_EQ(abertos, QStringList{csv + sg(".csv")});

    m->btnFechar->click();
    EXPECT_EQ(TfrmMsgEsperaMotivoRejeicao::Instancia(), nullptr);
    EXPECT_TRUE(form->isEnabled());
}

// The window as the user sees it: two batches, one of them waiting for processing (sky blue).
TEST_F(FrmGerarGNRETeste, CapturaJanela)
{
    substituta(1, sg("BA"), sg("20.5"));
    substituta(2, sg("SE"), sg("30"));
    substituta(3, sg("PE"), sg("45.9"));
    editaveis = {sg("SE")};
    semGuia = {sg("SP"), sg("RJ")};
    configuracao();
    // Codes above those the counters will give.
    lote(50, 100, 1234567890);
    guiaEm(50, 500, sg("PE"), 7);
    // The rows were put in directly, with no answer from the service to fill in their
    // descriptions, so the texts seen in the picture are set by hand.
    fixture->executa({sg("update GUIA set DESCRICAO_SITUACAO = 'Aguardando Processamento' where CODIGO_GUIA = 500"),
                      sg("update LOTE set DESCRICAO_SITUACAORECEPCAO = 'Lote recebido com sucesso' where CODIGO_LOTE = 50")});
    abre();
    marca(sg("SE"));
    form->NavItemGerarArquivo->trigger();
    // Ticked after the generation and left so, which puts a chosen state in the picture without
    // adding it to the batch.
    marca(sg("BA"));
    // The focus away from the sky-blue row, so that it shows.
    form->grdGuias->setCurrentItem(itemGuia(sg("SE")));
    form->resize(1100, 760);
    QApplication::processEvents();
    // The picture goes to the folder named by the environment variable or, when it is not set, to
    // the tests' temporary folder.
    const QString pasta = qEnvironmentVariable("TAVIR_CAPTURAS", test::tempDir());
    const QImage imagem = form->grab().toImage();
    ASSERT_FALSE(imagem.isNull());
    // At least, not exactly: on a screen with a higher pixel ratio the grabbed image is larger
    // than the window's logical size.
    EXPECT_GE(imagem.width(), 1100);
    EXPECT_TRUE(imagem.save(pasta + sg("/frm_gerar_gnre.png")));
    // The batch inserted above and the one just generated.
    EXPECT_EQ(form->grdGuias->topLevelItemCount(), 2);
    EXPECT_TRUE(caixas.isEmpty()) << caixas.join(sg("\n")).toStdString();
}

} // namespace
