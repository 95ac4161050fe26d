// The road of a DeSTDA taxpayer who is also a tax substitute in another state, through the
// DeSTDA's own forms, on the real main window over a fresh data folder and the build's
// installation folder: the first start, the taxpayer registered, the generated record file (with
// the other state's registration) imported through the validate-and-import form, the period
// opened, the taxpayer's register brought into it from the identification form, "Editar" ->
// "DeSTDA" with a value typed into the other state's row of the substitution grid and confirmed,
// "Complementos" -> "Exportar arquivo texto" writing the taxpayer's file and the other state's
// (both kept, so both passed the installed layout's validation), "Encerrar" -> "Gerar GNRE" making
// the other state's guide of the typed amount, sent to the GNRE service on a loopback server that
// validates the batch against the public schema. "Gerar Documento" is left out:
// a substitute taxpayer's files are always signed, in KELDOR's window, with a certificate this
// data folder does not have. Under a virtual X server, with a picture of every step in
// TAVIR_CAPTURAS (destda_NN_*.png).

#include "apps/tavir/tests/caminho_teste.h"
#include "apps/tavir/tests/consulta_banco_teste.h"
#include "database/datamodules/configuracao_uf.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/dm_consulta.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "forms/entry/frm_lancamentos_stda.h"
#include "forms/framework/msg_espera.h"
#include "generation/contexto_validacao.h"
#include "generation/ui/frm_gerar_arq_txt.h"
#include "maintenance/copia_seguranca.h"
#include "periods/substituicao_movimento.h"
#include "periods/ui/frm_contribuinte.h"
#include "periods/ui/frm_identificacao.h"
#include "periods/ui/frm_movimento.h"
#include "platform/ui/ribbon.h"
#include "reading/ui/frm_validar_arquivo.h"
#include "shell/frm_principal.h"
#include "tools/gera_registros/gera_registros.h"
#include "tools/testsupport/leiaute_publico_destda.h"
#include "tools/testsupport/servidor_ws.h"
#include "tools/testsupport/test_support.h"
#include "platform/paths/app_paths.h"
#include "tools/testsupport/texto_teste.h"
#include "webservices/gnre/lote_gnre.h"
#include "webservices/ui/frm_gerar_gnre.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QTabBar>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace tavir::test {
namespace {

using namespace caminho;

TEST(CaminhoDaDeSTDA, SubstitutoEmOutraUFPelosFormulariosDaDeSTDA)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs under xvfb-run on the X platform, with TAVIR_CAPTURAS set";
    Capturas capturas(QString::fromLocal8Bit(pasta), s("destda"));
    Respondedor respondedor(capturas);
    // A way out of a step that waits for a window that never comes, saying what was showing.
    QTimer::singleShot(300000, [&capturas] {
        QString janelas;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                janelas += QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"") + w->windowTitle() + QStringLiteral("\" ");
        capturas.tira(QStringLiteral("tempo_esgotado"));
        ADD_FAILURE() << "the road did not end in five minutes; showing: " << janelas.toStdString();
        std::_Exit(2);
    });

    // The record file of this month, its taxpayer also registered in another state.
    const QDate hoje = QDate::currentDate();
    const QString arquivo = tempDir() + s("/destda.txt");
    TOpcoesGeracaoRegistros geracao;
    geracao.QtdLinhas = 300;
    geracao.Semente = 9;
    geracao.Ano = hoje.year();
    geracao.Mes = hoje.month();
    QList<QStringList> linhas;
    // A state whose guides the GNRE service issues (SP and RJ issue theirs on their own portals).
    for (const char *outra : {"BA", "SE"}) {
        geracao.UFsSubstitutas = {s(outra)};
        geraArquivoRegistros(arquivo, geracao);
        linhas = registros(arquivo);
        ASSERT_GT(linhas.size(), 30);
        if (linhas[0].value(7) != s(outra))
            break;
    }
    const QString uf = geracao.UFsSubstitutas.value(0);
    const QStringList r0000 = linhas[0];
    QStringList r0002, r0005;
    for (const QStringList &l : linhas) {
        if (l.value(1) == s("0002"))
            r0002 = l;
        else if (l.value(1) == s("0005"))
            r0005 = l;
    }
    ASSERT_EQ(r0002.value(2), uf);
    const QString ieST = r0002.value(3);
    const QString ie = r0000.value(8);
    ASSERT_NE(r0000.value(7), uf);

    const TPastasPrograma pastas = pastasDoCaminho(s(TAVIR_INSTALACAO));
    ASSERT_TRUE(QFileInfo(pastas.dados).isDir() && QFileInfo(pastas.pastaTrava).isDir());
    const QString banco = pastas.dados + s("/TAVIR.fdb");
    respondedor.regras.push_back({s("Deseja verificar se tem atualização"), false});

    // The first start, as the program starts.
    TContextoValidacao::registraNoModulo([](const QString &texto) { TfrmMsgEsperaContextoValidacao::ShowMsgEspera(texto); },
                                         [] { TfrmMsgEsperaContextoValidacao::HideMsgEspera(); });
    ProgramaIniciado programa(pastas);
    TDM &dm = programa.dm;
    ASSERT_TRUE(programa.criaModulos()) << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(programa.mostraJanela(true));
    TFrmPrincipal &principal = *programa.principal;
    QTest::qWait(500);
    capturas.tira(s("janela_principal"));
    ASSERT_NE(principal.dxRibbon->findChild<QTabBar *>(), nullptr);

    // 1. The taxpayer of the file, typed into the register.
    QTest::mouseClick(principal.botao(s("btnContribuintes")), Qt::LeftButton);
    const ItemMenu menuContribuintes = itemDoMenu(principal, 1);
    ASSERT_NE(menuContribuintes.lista, nullptr);
    quandoAbrir<TfrmContribuinte>([&](TfrmContribuinte &f) {
        digitaContribuinte(f, r0000, r0005, ie, capturas);
        clica(f.NavItemConfirmar);
        clica(f.NavItemFechar);
        if (f.isVisible()) {
            f.NavItemCancelarClick();
            f.close();
        }
    });
    menuContribuintes.clica();
    ASSERT_EQ(consulta(banco, QStringLiteral("select count(*) from CONTRIBUINTE where IE = '%1'").arg(ie)), QStringList{s("1")})
        << respondedor.caixas.join(QLatin1Char('\n')).toStdString();

    // 2. The file imported through "Importar arquivo": a new period, with the other state.
    TResultadoImportacaoArquivo importacao;
    quandoAbrir<TFrmValidarArquivo>([&](TFrmValidarArquivo &f) {
        digita(f.edtArquivo, arquivo);
        QTest::keyClick(f.edtArquivo, Qt::Key_Return);
        capturas.tira(s("arquivo_escolhido"));
        clica(f.NavItemValidar);
        importacao = f.UltimoResultado();
        capturas.tira(s("importacao_concluida"));
        if (f.isVisible())
            clica(f.NavItemFechar);
    });
    QTest::mouseClick(principal.botao(s("btnImportarArquivos")), Qt::LeftButton);
    ASSERT_TRUE(importacao.Importado) << importacao.Erro.toStdString() << importacao.Criticas.mid(0, 5).join(QLatin1Char('\n')).toStdString()
                                      << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    const int m = importacao.Movimento;
    EXPECT_EQ(consulta(banco, QStringLiteral("select OBRIGATORIEDADE from MOVIMENTO where MOVIMENTO = %1").arg(m)), QStringList{s("S")});
    EXPECT_EQ(consulta(banco, QStringLiteral("select T121_UF, T121_IE_ST from T121_INSCRICOESSUBSTITUTAS where T000_MOVIMENTO = %1").arg(m)),
              QStringList{uf + QLatin1Char('|') + ieST});

    // 3. The period opened from the period list.
    quandoAbrir<TfrmMovimento>([&](TfrmMovimento &f) {
        if (f.localizaPeriodo(m))
            clica(f.NavItemAbrirMovimento);
        if (f.isVisible())
            f.close();
    });
    QTest::mouseClick(principal.botao(s("btnAbrirFecharArquivo")), Qt::LeftButton);
    QTest::qWait(300);
    ASSERT_EQ(dm.MovimentoAberto(), m);

    // 4. The import kept the other state in the taxpayer's register; "Editar" -> "Identificação
    // do contribuinte" -> "Importar dados do contribuinte" brings the register into the period:
    // its substitute states and, for each state, the DeSTDA's rows to fill.
    EXPECT_EQ(consulta(banco, QStringLiteral("select I.UF, I.IE_ST from INSCRICOESSUBSTITUTAS I join CONTRIBUINTE C on C.CONTRIBUINTE = "
                                             "I.CONTRIBUINTE where C.IE = '%1'")
                                  .arg(ie)),
              QStringList{uf + QLatin1Char('|') + ieST});
    ASSERT_TRUE(abreAba(principal, s("Editar")));
    QTest::mouseClick(principal.botao(s("btnIdentificacao")), Qt::LeftButton);
    QTest::qWait(300);
    const ItemMenu menuIdentificacao = itemDoMenu(principal, 223);
    ASSERT_NE(menuIdentificacao.lista, nullptr);
    respondedor.caixas.clear();
    quandoAbrir<TfrmIdentificacao>([&](TfrmIdentificacao &f) {
        capturas.tira(s("identificacao"));
        clica(f.NavItemImportDadosContrib);
        QTest::qWait(300);
        capturas.tira(s("identificacao_do_contribuinte"));
        clica(f.NavItemFechar);
        if (f.isVisible())
            f.close();
    });
    menuIdentificacao.clica();
    EXPECT_TRUE(respondedor.caixas.join(QLatin1Char('\n')).contains(s("Importação de dados realizada com sucesso.")))
        << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(consulta(banco, QStringLiteral("select count(*) from T545_GIEFSTDASTUF where T000_MOVIMENTO = %1 and T545_UF = '%2'").arg(m).arg(uf)),
              QStringList{s("4")})
        << "one row of each kind of the substitution for the other state";

    // 5. "Editar" -> "DeSTDA": the substitution grid lists the other state; 1.500,00 typed into
    // its first value, as the user types it into the cell, and confirmed.
    TRibbonBotao *botaoSTDA = principal.botao(s("btnSTDA"));
    ASSERT_NE(botaoSTDA, nullptr);
    ASSERT_TRUE(botaoSTDA->isVisible() && botaoSTDA->isEnabled());
    capturas.tira(s("fita_editar"));
    QStringList ufsNaGrade;
    bool digitado = false, gravado = false;
    respondedor.caixas.clear();
    quandoAbrir<TfrmLancamentosSTDA>([&](TfrmLancamentosSTDA &f) {
        QTableView &g = *f.dbgSTSubstitutoTributario;
        QAbstractItemModel &mod = *g.model();
        int linha = -1;
        for (int i = 0; i < mod.rowCount(); ++i) {
            ufsNaGrade << mod.index(i, f.colunaUF()).data().toString();
            if (ufsNaGrade.back() == uf)
                linha = i;
        }
        capturas.tira(s("destda_lida"));
        clica(f.NavItemAlterar);
        if (linha >= 0) {
            const QModelIndex celula = mod.index(linha, f.colunaValor(0));
            g.scrollTo(celula);
            QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(celula).center());
            QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(celula).center());
            QTest::qWait(100);
            if (auto *editor = g.findChild<QLineEdit *>(); editor && editor->isVisible()) {
                editor->selectAll();
                teclas(editor, s("1500"));
                QTest::keyClick(editor, Qt::Key_Tab);
                digitado = true;
            }
        }
        capturas.tira(s("destda_digitada"));
        clica(f.NavItemConfirmar);
        QTest::qWait(200);
        gravado = f.DataSetEditado() && f.DataSetEditado()->State() == TDataSetState::dsBrowse;
        capturas.tira(s("destda_confirmada"));
        if (!gravado)
            f.NavItemCancelarClick();
        clica(f.NavItemFechar);
        if (f.isVisible())
            f.close();
    });
    QTest::mouseClick(botaoSTDA, Qt::LeftButton);
    EXPECT_TRUE(ufsNaGrade.contains(uf)) << ufsNaGrade.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(digitado) << "the cell's editor opened on a double click";
    EXPECT_TRUE(gravado) << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    const QStringList valores =
        consulta(banco, QStringLiteral("select T545_VL_TOT_DEC_ST from T545_GIEFSTDASTUF where T000_MOVIMENTO = %1 and T545_UF = '%2' "
                                       "and T545_IND_TP_ST = 0")
                            .arg(m)
                            .arg(uf));
    ASSERT_EQ(valores.size(), 1) << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_DOUBLE_EQ(valores[0].toDouble(), 1500.0);

    // 6. "Complementos" -> "Exportar arquivo texto": the taxpayer's file and the other state's
    // are both kept (the export keeps only what its validation passed) and say what was typed.
    ASSERT_TRUE(abreAba(principal, s("Complementos")));
    QString exportado = tempDir() + s("/exportacao/destda.txt");
    ASSERT_TRUE(QDir().mkpath(tempDir() + s("/exportacao")));
    bool exportou = false;
    QString criticasExportacao, arquivoDaUF;
    respondedor.caixas.clear();
    quandoAbrir<TFrmGerarArqTXT>([&](TFrmGerarArqTXT &f) {
        digita(f.EdtArquivo, exportado);
        capturas.tira(s("exportar_arquivo"));
        clica(f.NavItemExportar);
        exportou = f.fResultadoExportacao;
        exportado = QDir::fromNativeSeparators(f.EdtArquivo->text());
        for (std::size_t i = 0; i < f.lblUF.size(); ++i)
            if (f.lblUF[i] && f.lblUF[i]->text().startsWith(uf))
                arquivoDaUF = QDir::fromNativeSeparators(f.lblDir[i]->text());
        for (const auto &c : f.dmCriticas())
            criticasExportacao += QString::number(c.linha) + QLatin1Char(' ') + c.registro + QLatin1Char('.') + c.campo + QStringLiteral(" [") +
                                  c.ConteudoCampo + QStringLiteral("] ") + c.mensagem + QLatin1Char('\n');
        capturas.tira(s("exportacao_concluida"));
        clica(f.NavItemFechar);
        if (f.isVisible())
            f.close();
    });
    QTest::mouseClick(principal.botao(s("btnExportar")), Qt::LeftButton);
    std::cout << "[ exportação ] " << respondedor.caixas.join(QLatin1Char('\n')).toStdString() << std::endl;
    EXPECT_TRUE(exportou) << criticasExportacao.toStdString();
    EXPECT_TRUE(criticasExportacao.isEmpty()) << criticasExportacao.toStdString();
    EXPECT_TRUE(respondedor.caixas.join(QLatin1Char('\n')).contains(s("Arquivos Exportados com sucesso.")))
        << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    const QList<QStringList> proprio = registros(exportado);
    ASSERT_FALSE(proprio.isEmpty()) << exportado.toStdString();
    EXPECT_EQ(proprio[0].value(8), ie);
    ASSERT_FALSE(arquivoDaUF.isEmpty()) << "the form names the other state's file";
    const QList<QStringList> daUF = registros(arquivoDaUF);
    ASSERT_FALSE(daUF.isEmpty()) << arquivoDaUF.toStdString();
    // The other state's file: the taxpayer's header with that state's registration alone, the
    // substitution of that state as typed, and no participant or item its records do not name.
    EXPECT_EQ(daUF[0].value(8), ie);
    EXPECT_EQ(std::count_if(daUF.begin(), daUF.end(), [](const QStringList &l) { return l.value(1) == QLatin1String("0002"); }), 1);
    const auto temLinha = [](const QList<QStringList> &pLinhas, const QString &pId, const QString &pTexto) {
        return std::any_of(pLinhas.begin(), pLinhas.end(),
                           [&](const QStringList &l) { return l.value(1) == pId && (pTexto.isEmpty() || l.contains(pTexto)); });
    };
    EXPECT_TRUE(temLinha(daUF, s("0002"), ieST));
    EXPECT_TRUE(temLinha(daUF, s("G625"), s("1500,00"))) << arquivoDaUF.toStdString();
    EXPECT_TRUE(temLinha(proprio, s("G625"), s("1500,00")));
    // Both are files of the DeSTDA's public layout: blocks 0, G and 9, without the registries
    // and documents the period also holds.
    EXPECT_FALSE(temLinha(daUF, s("0150"), {}));
    EXPECT_FALSE(temLinha(proprio, s("0150"), {}));
    EXPECT_FALSE(temLinha(proprio, s("C020"), {}));
    for (const QString &a : {exportado, arquivoDaUF}) {
        QFile f(a);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << a.toStdString();
        const QStringList faltas = faltasLeiautePublicoDeSTDA(f.readAll());
        EXPECT_TRUE(faltas.isEmpty()) << a.toStdString() << "\n" << faltas.join(QLatin1Char('\n')).toStdString();
    }

    // 7. "Encerrar" -> "Gerar GNRE", with the installed state settings: the other state offered
    // with the amount typed, SP and RJ named as states of another guide model; the state ticked,
    // the batch made for today's payment, transmitted to the GNRE service on a loopback server,
    // which validates it against the public schema and receives it, and consulted by the window's
    // timer until the guide is generated.
    ServidorWsTeste servidor;
    ASSERT_GT(servidor.porta(), 0);
    {
        QFile servicos(AppPaths::userDataDir() + s("/ServicosExternos.ini"));
        ASSERT_TRUE(servicos.open(QIODevice::WriteOnly | QIODevice::Truncate));
        servicos.write("[Conexao]\nArquivoCA=" + certificadosTeste().ca.toUtf8() + "\nTempoConexao=5\nTempoTotal=10\n[GNRE]\nEndereco=" +
                       servidor.url(s("/gnre")).toUtf8() + "\n");
        servicos.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const QString ns1 = s(" xmlns:ns1=\"http://www.gnre.pe.gov.br\"");
    servidor.cenario(s("/gnre@processar"), s("modo=corpo"),
                     (s("<ns1:TRetLote_GNRE") + ns1 + s("><ns1:ambiente>1</ns1:ambiente><ns1:situacaoRecepcao><ns1:codigo>100</ns1:codigo>"
                      "<ns1:descricao>Lote recebido com sucesso</ns1:descricao></ns1:situacaoRecepcao><ns1:recibo><ns1:numero>2000000001"
                      "</ns1:numero><ns1:dataHoraRecibo>2024-04-02 10:15:30</ns1:dataHoraRecibo><ns1:tempoEstimadoProc>1000"
                      "</ns1:tempoEstimadoProc></ns1:recibo></ns1:TRetLote_GNRE>")).toUtf8());
    const QString linhaGuia = (s("100010") + uf).leftJustified(1224, QLatin1Char(' '));
    servidor.cenario(s("/gnre@consultar"), s("modo=corpo"),
                     (s("<ns1:TResultLote_GNRE") + ns1 + s("><ns1:ambiente>1</ns1:ambiente><ns1:numeroRecibo>2000000001</ns1:numeroRecibo>"
                      "<ns1:situacaoProcess><ns1:codigo>402</ns1:codigo><ns1:descricao>Lote processado</ns1:descricao>"
                      "</ns1:situacaoProcess><ns1:resultado>") + linhaGuia + s("</ns1:resultado></ns1:TResultLote_GNRE>")).toUtf8());
    // The guides are made for a concluded period: it is locked here as "Gerar Documento" leaves
    // it (that step signs, with a certificate this data folder does not have), and opened again
    // from the period list so that the ribbon reads it.
    {
        FbConnectParams c;
        c.database = banco;
        c.userName = s("SYSDBA");
        FbAttachment a;
        a.attach(c);
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        FbStatement(tr, QStringLiteral("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'S' where MOVIMENTO = %1").arg(m)).execute(tr);
        tr.commit();
    }
    quandoAbrir<TfrmMovimento>([&](TfrmMovimento &f) {
        if (f.localizaPeriodo(m))
            clica(f.NavItemAbrirMovimento);
        if (f.isVisible())
            f.close();
    });
    ASSERT_TRUE(abreAba(principal, s("Iniciar")));
    QTest::mouseClick(principal.botao(s("btnAbrirFecharArquivo")), Qt::LeftButton);
    QTest::qWait(300);
    ASSERT_EQ(dm.MovimentoAberto(), m);
    ASSERT_TRUE(abreAba(principal, s("Encerrar")));
    TRibbonBotao *botaoGNRE = principal.botao(s("btnGerarGNRE"));
    capturas.tira(s("fita_encerrar"));
    ASSERT_NE(botaoGNRE, nullptr);
    ASSERT_TRUE(botaoGNRE->isVisible()) << "the GNRE entry shows for a DeSTDA period";
    ASSERT_TRUE(botaoGNRE->isEnabled()) << "the period has a state with a guide to make";
    QStringList estadosGNRE, guiasGNRE;
    QString rotuloGNRE;
    bool marcado = false;
    respondedor.caixas.clear();
    quandoAbrir<TFrmGerarGNRE>([&](TFrmGerarGNRE &f) {
        rotuloGNRE = f.lblUFsDesabilitadas->text();
        QAbstractItemModel &mod = *f.grdUFs->model();
        int linha = -1;
        for (int i = 0; i < mod.rowCount(); ++i) {
            estadosGNRE << mod.index(i, 1).data().toString() + QLatin1Char('|') + mod.index(i, 2).data().toString();
            if (mod.index(i, 1).data().toString() == uf)
                linha = i;
        }
        capturas.tira(s("gnre"));
        if (linha >= 0) {
            // The state's "Selecionar" box, clicked.
            const QModelIndex caixa = mod.index(linha, 0);
            QTest::mouseClick(f.grdUFs->viewport(), Qt::LeftButton, {}, f.grdUFs->visualRect(caixa).center());
            marcado = mod.data(caixa, Qt::CheckStateRole).toInt() == Qt::Checked;
        }
        capturas.tira(s("gnre_estado_marcado"));
        quandoAbrir<TfrmPopupNovaGNRE>([&](TfrmPopupNovaGNRE &d) {
            d.edtData->clear();
            QTest::keyClicks(d.edtData, QDate::currentDate().toString(s("ddMMyyyy")));
            capturas.tira(s("gnre_data_pagamento"));
            QTest::mouseClick(d.btnConfirmar, Qt::LeftButton);
        });
        clica(f.NavItemGerarArquivo);
        QTest::qWait(300);
        capturas.tira(s("gnre_lote_gerado"));
        // The status of the run, shown once the timer found the batch processed.
        quandoAbrir<TFrmStatusLotesEnviadosGNRE>([&](TFrmStatusLotesEnviadosGNRE &d) {
            capturas.tira(s("gnre_situacao_envio"));
            d.accept();
        });
        if (f.NavItemTransmitir->isEnabled())
            clica(f.NavItemTransmitir);
        const auto guiaGerada = [&f] {
            for (int i = 0; i < f.grdGuias->topLevelItemCount(); ++i)
                for (int j = 0; j < f.grdGuias->topLevelItem(i)->childCount(); ++j)
                    if (f.grdGuias->topLevelItem(i)->child(j)->text(2) == TGuia::descricaoSituacao(0))
                        return true;
            return false;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return guiaGerada() && !f.TimerConsultaGNRE.isActive(); }, 30000));
        QTest::qWait(300);
        for (int i = 0; i < f.grdGuias->topLevelItemCount(); ++i)
            for (int j = 0; j < f.grdGuias->topLevelItem(i)->childCount(); ++j) {
                const QTreeWidgetItem *g = f.grdGuias->topLevelItem(i)->child(j);
                guiasGNRE << g->text(1) + QLatin1Char('|') + g->text(2) + QLatin1Char('|') + g->text(4);
            }
        capturas.tira(s("gnre_guia_gerada"));
        clica(f.NavItemFechar);
        if (f.isVisible())
            f.close();
    });
    QTest::mouseClick(botaoGNRE, Qt::LeftButton);
    // The guide's value is the other state's ST total: the 1.500,00 typed above with the other
    // kinds of substitution the file brought for that state.
    const QStringList totalUF =
        consulta(banco, QStringLiteral("select sum(TA02_VL_TOT_ST_DEC) from TA02_GIEFSTDASTTOTALUF where T000_MOVIMENTO = %1 "
                                       "and TA02_UF = '%2'")
                            .arg(m)
                            .arg(uf));
    ASSERT_EQ(totalUF.size(), 1);
    const double valorGuia = totalUF[0].toDouble();
    EXPECT_GE(valorGuia, 1500.0);
    const QString valorTela = QString::number(valorGuia, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
    EXPECT_EQ(rotuloGNRE, s("Os Estados do RJ e SP utilizam um modelo diferenciado de guia de pagamento. A geração das guias para "
                            "estas UFs a partir do TAVIR está inabilitada. Emita as guias destas UFs no portal da Secretaria da Fazenda de "
                            "cada uma (endereços abaixo)."));
    EXPECT_TRUE(estadosGNRE.contains(uf + QLatin1Char('|') + valorTela)) << estadosGNRE.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(marcado);
    EXPECT_EQ(servidor.validacoesLote(), QList<QByteArray>{QByteArray("valido\n")}) << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(guiasGNRE, QStringList{uf + QLatin1Char('|') + TGuia::descricaoSituacao(0) + QLatin1Char('|') + valorTela})
        << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(consulta(banco, QStringLiteral("select G.UF_FAVORECIDA, G.CODIGO_SITUACAO, G.VALOR_PRINCIPAL, L.NUMERO_RECIBO from GUIA G "
                                             "join LOTE L on L.CODIGO_LOTE = G.CODIGO_LOTE and L.MOVIMENTO = G.MOVIMENTO "
                                             "where G.MOVIMENTO = %1")
                                  .arg(m)),
              QStringList{uf + s("|0|") + QString::number(valorGuia, 'f', 2) + s("|2000000001")});

    // The user leaves.
    respondedor.caixas.clear();
    principal.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !principal.isVisible(); }, 10000));
    TfrmContribuinte::MecanismoIdentificacao() = nullptr;
    TDMCopiaSeguranca::defineInstancia(nullptr);
    EXPECT_GE(capturas.arquivos.size(), 10);
}

} // namespace
} // namespace tavir::test
