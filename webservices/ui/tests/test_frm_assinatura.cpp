// The conclusion window over real periods, offscreen: the states grid and "Reassinar", the
// notice and labels, the export's critiques and their items; and whole runs signed by the real
// signer (the three answers to the signing question, identification "C", substitute states with
// one of them delivered), a signer that changes a text file, a second run, the database refusing
// a signature row.

#include "webservices/ui/tests/conclusao_teste.h"

#include "database/tests/linhas_banco.h"
#include "util/file_routines.h"
#include "util/text_routines.h"
#include "media/ui/rpt_recibo.h"
#include "reports/engine/relatorio.h"
#include "webservices/ui/conclusao_periodo.h"
#include "webservices/ui/frm_transmissao.h"
#include "tools/testsupport/pedido_encerramento.h"

#include <QLabel>
#include <QGroupBox>
#include <QHeaderView>
#include <QProcess>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QDateTime>

#include <csignal>
#include <iostream>

#include <unistd.h>

using namespace tavir;
using namespace tavir::test;

namespace {

class FrmAssinatura : public ConclusaoTeste
{
protected:
    //! The grid's column titles.
    static QStringList colunas(const TFrmAssinatura &f)
    {
        QStringList l;
        const QHeaderView *h = f.grdUF->horizontalHeader();
        for (int v = 0; v < f.grdUF->model()->columnCount(); ++v)
            l << f.grdUF->model()->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
        return l;
    }
    //! The cell of "Reassinar" (the first column shown) in a row.
    static QModelIndex reassinar(const TFrmAssinatura &f, int linha)
    {
        return f.grdUF->model()->index(linha, f.grdUF->horizontalHeader()->logicalIndex(0));
    }
    static Qt::CheckState marca(const TFrmAssinatura &f, int linha)
    {
        return Qt::CheckState(f.grdUF->model()->data(reassinar(f, linha), Qt::CheckStateRole).toInt());
    }
    static void clica(TFrmAssinatura &f, int linha, Qt::CheckState estado)
    {
        f.grdUF->model()->setData(reassinar(f, linha), estado, Qt::CheckStateRole);
    }
};

TEST(FrmAssinaturaIndice, RegistrosDoIndice)
{
    for (const char *id : {"0000", "B470", "E300", "H020"})
        EXPECT_TRUE(TFrmAssinatura::registroEhDoIndice(QString::fromLatin1(id))) << id;
    EXPECT_FALSE(TFrmAssinatura::registroEhDoIndice(QStringLiteral("C100")));
}

// No substitute state delivered: the grid shows the states alone, the notice its five steps, the
// labels the period; no stage and no media folder before a run.
TEST_F(FrmAssinatura, GradeRotulosEAvisoAntesDeUmaExecucao)
{
    fixture->periodo({});
    auto f = abre();
    EXPECT_EQ(colunas(*f), (QStringList{s("UF"), s("IE")}));
    EXPECT_EQ(f->grdUF->model()->rowCount(), 2);
    EXPECT_EQ(f->lblAviso->text(), textoAvisoConclusao(s("TAVIR"), false));
    EXPECT_TRUE(f->lblAviso->text().contains(s("\n\r5. Compactar o arquivo com uma segunda camada de criptografia.")));
    const QStringList rotulos = {f->Documento->lblNomeEmpresa->text(), f->Documento->lblCaptionCNPJ->text(), f->Documento->lblCNPJ->text(), f->Documento->lblIE->text(),
                                 f->Documento->lblPeriodo->text(), f->Documento->lblDocumentos->text(), f->Documento->lblFinalidade->text(),
                                 f->Documento->lblConteudo->text(), f->Documento->lblUF->text(), f->PeriodoMidia};
    EXPECT_EQ(rotulos, (QStringList{s("Farmácia Popular Ltda"), s("CNPJ/MF :"), s("52127646000138"), s("240000048"), s("03/2024"),
                                    s("DeSTDA"), s("Original"), s("Com dados informados"), s("AL"), s("202403")}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(estagio(*f, i), QString()) << i;
    EXPECT_TRUE(f->lblMidia->isHidden());
    EXPECT_FALSE(f->NavItemIniciarProcessamento->isVisible() && !f->NavItemIniciarProcessamento->isEnabled());
    for (QAction *a : {f->NavItemImprimirCriticas, f->NavItemExportarExcel, f->NavItemExportarCSVCriticas})
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
}

// The export's critiques a conclusion left are the transmission form's too: on its errors tab its
// three critique items show, enabled, and hand over to the export's list (the spreadsheet item
// writes it); on the data tab they are hidden.
TEST_F(FrmAssinatura, TransmissaoMostraAsCriticasDaExportacao)
{
    fixture->periodo({});
    fixture->executa({s("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'N' where MOVIMENTO = 1")});
    configuraEstados(secaoUF(s("AL"), "L") + secaoUF(s("BA"), "C"));
    abrePeriodo(1);
    carimba();
    auto conclusao = abre();
    conclusao->NavItemIniciarProcessamentoClick();
    ASSERT_NE(TFrmGerarArqTXT::FormAutomatico(), nullptr);
    ASSERT_GT(conclusao->QtdCriticas(), 0);

    TFrmTransmissao t(fixture->dm(), fixture->consultas());
    t.show();
    QCoreApplication::processEvents();
    for (QAction *a : {t.NavItemImprimirCriticas, t.NavItemExportarExcel, t.NavItemExportarCSVCriticas})
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    ASSERT_TRUE(t.QtdCriticas);
    EXPECT_EQ(t.QtdCriticas(), conclusao->QtdCriticas());
    t.PgcPage->setTabVisible(t.PgcPage->indexOf(t.Edicao.TshErrosValidacao), true);
    t.PgcPage->setCurrentWidget(t.Edicao.TshErrosValidacao);
    for (QAction *a : {t.NavItemImprimirCriticas, t.NavItemExportarExcel, t.NavItemExportarCSVCriticas})
        EXPECT_TRUE(a->isVisible() && a->isEnabled()) << a->objectName().toStdString();
    const QString planilha = tmp(s("criticas_transmissao.xlsx"));
    QFile::remove(planilha);
    const auto escolhe = TFrmGenFormMan::EscolheArquivo();
    TFrmGenFormMan::EscolheArquivo() = [planilha](QWidget *, const QString &, const QString &, const QString &) { return planilha; };
    t.NavItemExportarExcel->trigger();
    TFrmGenFormMan::EscolheArquivo() = escolhe;
    EXPECT_TRUE(QFile::exists(planilha));
    t.PgcPage->setCurrentWidget(t.TshDados);
    EXPECT_FALSE(t.NavItemExportarExcel->isVisible());
    t.close();
    conclusao->close();
}

// A delivered substitute state: "Reassinar" and the two times shown; the own row stays ticked,
// the delivered state is written again only when ticked; transmissions of the current
// generation leave out the first step of the notice.
TEST_F(FrmAssinatura, ReassinarComSubstitutaTransmitida)
{
    fixture->periodo({});
    fixture->executa({s("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'N' where MOVIMENTO = 1")});
    const int ba = fixture->geracao(1, s("BA"), 0, gera(true, s("DeSTDA_BA")), QString());
    fixture->executa({QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO, DATAHORA_TRANSMISSAO, "
                                     "PROTOCOLO_TRANSMISSAO) values (1, %1, '2024-04-05 08:10:11', 'P1')")
                          .arg(ba)});
    TDM &dm = fixture->dm();
    dm.cdsTraM.Close();
    dm.cdsTraM.ParamByName(s("codigo_geracao")).setAsInteger(ba);
    dm.cdsTraM.Open();
    configuraEstados(secaoUF(s("AL"), "L") + secaoUF(s("BA"), "C"));
    auto f = abre();
    EXPECT_EQ(colunas(*f), (QStringList{s("Reassinar"), s("UF"), s("IE"), s("Data Geração"), s("Data Transmissão")}));
    EXPECT_EQ(f->lblAviso->text(), textoAvisoConclusao(s("TAVIR"), true));
    EXPECT_TRUE(f->lblAviso->text().startsWith(s("O TAVIR vai iniciar a conclusão do(s) documento(s) acima, o que consiste em:\n\r1. "
                                                 "Assinar digitalmente o arquivo;")));
    ASSERT_EQ(f->grdUF->model()->rowCount(), 2);
    EXPECT_EQ(marca(*f, 0), Qt::Checked);
    EXPECT_EQ(marca(*f, 1), Qt::Unchecked);
    EXPECT_TRUE(f->grdUF->model()->flags(reassinar(*f, 0)) & Qt::ItemIsUserCheckable);
    clica(*f, 0, Qt::Unchecked);
    EXPECT_EQ(marca(*f, 0), Qt::Checked);
    TParametrosAssinatura p;
    ASSERT_TRUE(preencheParametrosAssinatura(dm, fixture->consultas(), p));
    EXPECT_EQ(p.FiltroUF, s("T121_UF = 'AL'"));
    clica(*f, 1, Qt::Checked);
    EXPECT_EQ(marca(*f, 1), Qt::Checked);
    ASSERT_TRUE(preencheParametrosAssinatura(dm, fixture->consultas(), p));
    EXPECT_EQ(p.FiltroUF, s("T121_UF = 'AL' OR T121_UF = 'BA'"));
    clica(*f, 1, Qt::Unchecked);
    EXPECT_EQ(marca(*f, 1), Qt::Unchecked);
}

// The grid keeps its captions when the main window's refresh after a run reopens the states'
// list (the GNRE button's state reads it), and the own state's row shows its generation time.
TEST_F(FrmAssinatura, ColunasComLegendasDepoisDaAtualizacaoDaJanelaPrincipal)
{
    fixture->periodo({});
    fixture->executa({s("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'N' where MOVIMENTO = 1")});
    const int al = fixture->geracao(1, s("AL"), 0, gera(true, s("DeSTDA_AL")), QString());
    const int ba = fixture->geracao(1, s("BA"), al, gera(true, s("DeSTDA_BA")), QString());
    fixture->executa({QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO, DATAHORA_TRANSMISSAO, "
                                     "PROTOCOLO_TRANSMISSAO) values (1, %1, '2024-04-05 08:10:11', 'P1')")
                          .arg(ba)});
    configuraEstados(secaoUF(s("AL"), "L") + secaoUF(s("BA"), "C"));
    auto f = abre();
    const QStringList legendas = {s("Reassinar"), s("UF"), s("IE"), s("Data Geração"), s("Data Transmissão")};
    ASSERT_EQ(colunas(*f), legendas);
    fixture->consultas().HabilitaGerarGNRE();
    EXPECT_EQ(colunas(*f), legendas) << "not ORDEM, CHECKASSINAR, UFORIGEM, DATAHORA_GERACAO";
    const int dataGeracao = f->grdUF->horizontalHeader()->logicalIndex(3);
    ASSERT_EQ(f->grdUF->model()->rowCount(), 2);
    EXPECT_FALSE(f->grdUF->model()->index(0, dataGeracao).data().toString().trimmed().isEmpty())
        << "the own state's generation time";
    EXPECT_FALSE(f->grdUF->model()->index(1, dataGeracao).data().toString().trimmed().isEmpty());
}

// The export's critiques: stage 0's text, the errors tab shown with the critique items handing
// over to the export's list, nothing recorded, no loose file; closing the window releases the
// export's work.
TEST_F(FrmAssinatura, CriticasDaExportacao)
{
    fixture->periodo({});
    fixture->executa({s("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'N' where MOVIMENTO = 1")});
    configuraEstados(secaoUF(s("AL"), "L") + secaoUF(s("BA"), "C"));
    abrePeriodo(1);
    carimba();
    auto f = abre();
    f->NavItemIniciarProcessamentoClick();
    EXPECT_EQ(estagio(*f, 0), s("erro|Erro na geração do arquivo. Utilize a funcionalidade 'Complementos\\Exportar' para detalhes "
                                "sobre o erro."));
    EXPECT_EQ(estagio(*f, 1), QString());
    EXPECT_EQ(f->StatusBar->currentMessage(), s("Não é possível prosseguir devido a erros na Exportação do arquivo."));
    EXPECT_TRUE(caixas.contains(s("Há críticas nos dados deste documento que impedem a sua assinatura.\r\nUtilize a funcionalidade "
                                  "'Complementos\\Exportar' para detalhes sobre o erro.")));
    // A run that generated nothing says so, not "Processo finalizado!".
    EXPECT_EQ(caixas.last(), s("O documento não foi gerado.\r\rErro na geração do arquivo. Utilize a funcionalidade "
                               "'Complementos\\Exportar' para detalhes sobre o erro."));
    EXPECT_EQ(icones.last(), TIconeMensagem::Aviso);
    EXPECT_EQ(f->PgcPage->currentWidget(), f->Edicao.TshErrosValidacao);
    EXPECT_GT(f->QtdCriticas(), 0);
    ASSERT_NE(TFrmGerarArqTXT::FormAutomatico(), nullptr);
    EXPECT_TRUE(f->Edicao.TshErrosValidacao->isAncestorOf(TFrmGerarArqTXT::FormAutomatico()->GrpCriticas));
    for (QAction *a : {f->NavItemImprimirCriticas, f->NavItemExportarExcel, f->NavItemExportarCSVCriticas})
        EXPECT_TRUE(a->isVisible() && a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(f->NavItemIniciarProcessamento->isVisible());
    // The spreadsheet item writes the export's critiques.
    const QString planilha = tmp(s("criticas_conclusao.xlsx"));
    QFile::remove(planilha);
    const auto escolhe = TFrmGenFormMan::EscolheArquivo();
    TFrmGenFormMan::EscolheArquivo() = [planilha](QWidget *, const QString &, const QString &, const QString &) { return planilha; };
    f->NavItemExportarExcel->trigger();
    TFrmGenFormMan::EscolheArquivo() = escolhe;
    EXPECT_TRUE(QFile::exists(planilha));
    // Back on the data page only the start item.
    f->PgcPage->setCurrentWidget(f->TshDados);
    EXPECT_TRUE(f->NavItemIniciarProcessamento->isVisible() && f->NavItemIniciarProcessamento->isEnabled());
    EXPECT_FALSE(f->NavItemImprimirCriticas->isVisible());

    EXPECT_EQ(um(s("select count(*) from GERACAO")), s("0"));
    EXPECT_EQ(um(s("select coalesce(MOVIMENTO_BLOQUEADO, 'N') from MOVIMENTO where MOVIMENTO = 1")), s("N"));
    EXPECT_TRUE(sobras().isEmpty()) << sobras().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(atualizacoesPrincipal, 1);
    EXPECT_FALSE(f->Concluiu());
    EXPECT_TRUE(f->isVisible());
    f->close();
    EXPECT_EQ(TFrmGerarArqTXT::FormAutomatico(), nullptr);
}

} // namespace

namespace {

class FrmAssinaturaAssinada : public ConclusaoAssinadaTeste
{
protected:
    void TearDown() override
    {
        qputenv("TAVIR_ASSINADOR_FALSO_MODO", "assina");
        qunsetenv("TAVIR_ASSINADOR_FALSO_CPF");
        qunsetenv("TAVIR_ASSINADOR_FALSO_CPF_RESP");
        ConclusaoAssinadaTeste::TearDown();
    }
    //! One run in a new window; true when it concluded the period (and closed the window).
    bool conclui()
    {
        janela = abre();
        janela->NavItemIniciarProcessamentoClick();
        QApplication::processEvents();
        // "Processo finalizado!" for a run that ended; a warning with the reason for one that did not.
        if (janela->Concluiu())
            EXPECT_EQ(caixas.value(caixas.size() - 1), s("Processo finalizado!"));
        else
            EXPECT_TRUE(caixas.value(caixas.size() - 1).startsWith(s("O documento não foi ")) && icones.value(icones.size() - 1) == TIconeMensagem::Aviso)
                << caixas.value(caixas.size() - 1).toStdString();
        return janela->Concluiu();
    }
    //! The period's generation rows in chain order: "UF|has a parent|code".
    struct Geracao
    {
        QString uf;
        int codigo = 0, pai = 0;
        QString hash, crcZip, local, nome;
    };
    std::vector<Geracao> geracoes(int m)
    {
        std::vector<Geracao> g;
        const QStringList linhas = fixture->consulta(
            QStringLiteral("select trim(UF) || '|' || CODIGO_GERACAO || '|' || CODIGO_GERACAO_PAI || '|' || coalesce(HASH_GERACAO, '') "
                           "|| '|' || coalesce(CRCZIPGERADO, '') || '|' || LOCAL_GERACAO || '|' || NOME_ARQUIVO from GERACAO "
                           "where MOVIMENTO = %1 order by CODIGO_GERACAO")
                .arg(m));
        for (const QString &l : linhas) {
            const QStringList c = l.split(QLatin1Char('|'));
            g.push_back({c[0], c[1].toInt(), c[2].toInt(), c[3], c[4], c[5], c[6]});
        }
        return g;
    }
    //! Each recorded row matches its generated file: the text's CRC-32 taken before signing, the
    //! capsule's CRC-32 as the media code computes it, the capsule in the period's media folder.
    void confereGeracoes(int m, const QStringList &ufs)
    {
        const std::vector<Geracao> g = geracoes(m);
        TArquivosGerados &arquivos = janela->Conclusao().Arquivos();
        ASSERT_EQ(arquivos.Count(), ufs.size());
        const QString pasta = fixture->dm().Pastas().dados + s("/MidiaTAVIR/") + somenteAlfanumericos(ieOrigem) + s("/202203");
        for (int i = 0; i < arquivos.Count(); ++i) {
            const TArquivoGerado &a = *arquivos.getItem(i);
            SCOPED_TRACE(a.UF().toStdString());
            EXPECT_EQ(a.UF(), ufs[i]);
            const auto it = std::find_if(g.begin(), g.end(), [&](const Geracao &x) { return x.codigo == a.CodigoGeracao(); });
            ASSERT_NE(it, g.end());
            EXPECT_EQ(it->uf, ufs[i]);
            EXPECT_EQ(it->pai, i == 0 ? 0 : arquivos.getItem(i - 1)->CodigoGeracao());
            EXPECT_EQ(it->hash, a.CRCArqTxt());
            EXPECT_EQ(it->hash.size(), 8);
            const QString capsula = QDir(it->local).filePath(it->nome);
            EXPECT_EQ(QFileInfo(capsula).absolutePath(), QFileInfo(pasta).absoluteFilePath());
            ASSERT_TRUE(QFile::exists(capsula)) << capsula.toStdString();
            EXPECT_EQ(it->crcZip, calculaCRCArquivo(capsula));
        }
    }
    void confereConcluido(int m)
    {
        EXPECT_EQ(um(QStringLiteral("select MOVIMENTO_BLOQUEADO from MOVIMENTO where MOVIMENTO = %1").arg(m)), s("S"));
        EXPECT_TRUE(fixture->dm().ContextoAplicacao()->DadosMovimento().MovimentoBloqueado);
        EXPECT_TRUE(sobras().isEmpty()) << sobras().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(fixture->dm().VerificaCheckReg(true));
    }
    void confereNadaGravado(int m)
    {
        EXPECT_EQ(um(QStringLiteral("select count(*) from GERACAO where MOVIMENTO = %1").arg(m)), s("0"));
        EXPECT_EQ(um(s("select count(*) from ASSINATURA")), s("0"));
        EXPECT_EQ(um(QStringLiteral("select coalesce(MOVIMENTO_BLOQUEADO, 'N') from MOVIMENTO where MOVIMENTO = %1").arg(m)), s("N"));
        EXPECT_FALSE(fixture->dm().FlgGerandoMidia);
        EXPECT_TRUE(sobras().isEmpty()) << sobras().join(QLatin1Char(' ')).toStdString();
    }
    //! The period's responsible person (the signer must be that person or the accountant).
    void responsavel(int m, const char *cpf)
    {
        fixture->executa({QStringLiteral("update T101_IDENTIFICACAO set T101_CPF_RESP = '%1' where T000_MOVIMENTO = %2")
                              .arg(QLatin1String(cpf))
                              .arg(m)});
        abrePeriodo(m);
        carimba();
    }
    //! The period open again for another run.
    void reabre(int m)
    {
        fixture->executa({QStringLiteral("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'N' where MOVIMENTO = %1").arg(m)});
        abrePeriodo(m);
        carimba();
    }

    //! Every row of every table but the key counters (taken outside the run's transaction),
    //! read through an attachment of its own.
    QStringList linhasDoBanco()
    {
        FbAttachment a;
        FbConnectParams p;
        p.database = fixture->banco();
        p.userName = s("SYSDBA");
        a.attach(p);
        QStringList l = todasAsLinhasDoBanco(a);
        l.removeIf([](const QString &linha) { return linha.startsWith(QLatin1String("CONTROLEAUTOINCREMENTO|")); });
        return l;
    }

    std::unique_ptr<TFrmAssinatura> janela;
};

// A period without substitute registrations, identification "L": the question; "Não" gives the
// capsule and its generation row without a signature, the period locked, the window closed.
TEST_F(FrmAssinaturaAssinada, SemAssinaturaQuandoORespondeNao)
{
    const int m = periodoExportavel();
    mecanismo("L");
    respostaAssinatura = TRespostaMensagem::Nao;
    ASSERT_TRUE(conclui()) << caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(perguntasAssinatura, 1);
    EXPECT_EQ(estagio(*janela, 0), s("ok|Arquivo texto gerado com sucesso"));
    EXPECT_EQ(estagio(*janela, 1), s("ok|Mídia para transmissão gerada com sucesso."));
    EXPECT_EQ(estagio(*janela, 2), QString());
    EXPECT_EQ(janela->lblMidia->text(), s("Os arquivos TAVIR são gravados em: ") + fixture->dm().Pastas().dados + s("/MidiaTAVIR"));
    EXPECT_FALSE(janela->isVisible());
    confereGeracoes(m, {ufOrigem});
    EXPECT_EQ(um(s("select count(*) from ASSINATURA")), s("0"));
    EXPECT_EQ(capsulas(m).size(), 1);
    confereConcluido(m);
    EXPECT_EQ(atualizacoesPrincipal, 1);
    EXPECT_TRUE(painelAssinatura.isEmpty());
}

// "Sim": KELDOR signs with the holder's PKCS#12 file; the signature row carries the signer's
// name, time, CNPJ and the company type, and the main window's panel its time.
TEST_F(FrmAssinaturaAssinada, AssinadaQuandoORespondeSim)
{
    instalaKeldor("titularCnpj");
    const int m = periodoExportavel();
    responsavel(m, "11144477735");
    mecanismo("L");
    respostaAssinatura = TRespostaMensagem::Sim;
    ASSERT_TRUE(conclui()) << caixas.join(QLatin1Char('\n')).toStdString() << estagio(*janela, 1).toStdString()
                           << estagio(*janela, 2).toStdString();
    EXPECT_EQ(perguntasAssinatura, 1);
    confereGeracoes(m, {ufOrigem});
    const QStringList a = fixture->consulta(
        s("select a.NOME_ASSINANTE || '|' || coalesce(a.CNPJ, '') || '|' || coalesce(a.CPF_RESPONSAVEL, '') || '|' || "
          "a.TIPO_ASSINATURA || '|' || (case when a.DATAHORA_ASSINATURA is null then 'sem hora' else 'com hora' end) || '|' || "
          "(case when g.CODIGO_GERACAO is null then 'solta' else 'da geração' end) from ASSINATURA a left join GERACAO g on "
          "g.CODIGO_GERACAO = a.CODIGO_GERACAO"));
    EXPECT_EQ(a, QStringList{titularCertificado + s("|11222333000181|11144477735|2|com hora|da geração")});
    EXPECT_TRUE(painelAssinatura.startsWith(s("Assinado: "))) << painelAssinatura.toStdString();
    EXPECT_GT(painelAssinatura.size(), 12);
    confereConcluido(m);
}

// The system asks the program to end while the run asks whether to sign: the run stops before the
// capsule is made, its stage says so, no box holds the close up, nothing is recorded nor left, and
// the window's close is called once the run has unwound.
TEST_F(FrmAssinaturaAssinada, PedidoDeEncerramentoParaAntesDaCapsulaENadaGrava)
{
    const int m = periodoExportavel();
    mecanismo("L");
    TPedidoEncerramentoTeste pedido;
    const TRespondedorMensagens anterior = setRespondedorMensagens([&](const TPedidoMensagem &p) {
        caixas << p.texto;
        if (p.texto == s("Deseja assinar com certificado digital?")) {
            pedido.pede();
            return TRespostaMensagem::Nao;
        }
        return p.botoes == TBotoesMensagem::SimNao ? TRespostaMensagem::Nao : TRespostaMensagem::Ok;
    });
    caixas.clear();
    janela = abre();
    janela->NavItemIniciarProcessamentoClick();
    setRespondedorMensagens(anterior);
    ASSERT_TRUE(pedido.pedido());
    EXPECT_TRUE(pedido.comTrabalhoEmCurso());
    EXPECT_FALSE(janela->Concluiu());
    EXPECT_EQ(estagio(*janela, 0), s("ok|Arquivo texto gerado com sucesso"));
    EXPECT_EQ(estagio(*janela, 1), s("erro|A geração do documento foi interrompida: o sistema pediu o encerramento do TAVIR."));
    EXPECT_EQ(caixas, QStringList{s("Deseja assinar com certificado digital?")});
    confereNadaGravado(m);
    EXPECT_TRUE(QDir(fixture->dm().Pastas().dados + s("/MidiaTAVIR")).isEmpty());
    EXPECT_EQ(pedido.fechos(), 1);
}

// "Cancelar": stage 1 says so and nothing is recorded; the window stays open.
TEST_F(FrmAssinaturaAssinada, CanceladaNadaGrava)
{
    const int m = periodoExportavel();
    mecanismo("L");
    respostaAssinatura = TRespostaMensagem::Cancelar;
    EXPECT_FALSE(conclui());
    EXPECT_EQ(estagio(*janela, 0), s("ok|Arquivo texto gerado com sucesso"));
    EXPECT_EQ(estagio(*janela, 1), s("erro|Processo interrompido pelo usuário."));
    EXPECT_TRUE(janela->isVisible());
    EXPECT_TRUE(janela->lblMidia->isHidden());
    confereNadaGravado(m);
    EXPECT_TRUE(QDir(fixture->dm().Pastas().dados + s("/MidiaTAVIR")).isEmpty());
}

// Signings that did not sign, each through KELDOR (its test build: the certificate and the
// passwords of each try from the environment) or a signer that leaves: the box is a warning that
// says the document was not signed and why, once, naming the certificate by holder and validity
// (never the store's file); the period is left unsigned. A wrong password then the right one
// signs.
TEST_F(FrmAssinaturaAssinada, AssinaturaQueFalhaDizPorque)
{
    const int m = periodoExportavel();
    mecanismo("c");
    const auto validade = [](const char *nome) {
        const CertificateRef c = certificadoDaPki(QLatin1String(nome));
        return c->validFrom().toLocalTime().toString(s("dd/MM/yyyy")) + s(" até ") + c->validTo().toLocalTime().toString(s("dd/MM/yyyy"));
    };
    struct Caso
    {
        const char *nome;
        const char *titular;  //!< null: the signer that leaves without answering
        const char *senhas;   //!< the passwords of each try, "|" between them
        QString motivo;       //!< the reason the box gives, after "O documento não foi assinado."
        const char *escolhido = nullptr; //!< the certificate the user picks; null: the holder's
    };
    const Caso casos[] = {
        // The holder's CPF is neither the period's responsible person's nor its accountant's.
        {"titular nem responsável nem contabilista", "titularCpf", "senha-a1",
         s("A pessoa constante do certificado digital não é o Responsável pela Empresa nem o Contabilista informado no "
           "arquivo: o arquivo deve ser assinado por um dos dois.")},
        {"seleção cancelada", "bom", "senha-a1", s("Assinatura cancelada pelo usuário."), "Certificado que ninguém escolheu"},
        {"senha errada três vezes", "bom", "errada",
         s("Senha do certificado incorreta. Foram feitas três tentativas. Certificado: Titular Bom, válido de ") + validade("bom") + s(".")},
        {"certificado vencido", "expirado", "senha-a1",
         s("Certificado fora do prazo de validade. Certificado: Titular Expirado, válido de ") + validade("expirado") + s(".")},
        {"fora das âncoras de confiança", "sobB", "senha-a1", s("Certificado: Titular Sob B, válido de ") + validade("sobB") + s(".")},
        {"KELDOR fechado", nullptr, nullptr, s("Módulo assinador não está respondendo")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TdmAssinador::liberaInstancia();
        if (c.titular) {
            instalaKeldor(c.titular);
            qputenv("TAVIR_KELDOR_TESTE_SENHA", c.senhas);
            if (c.escolhido)
                qputenv("TAVIR_KELDOR_TESTE_CERTIFICADO", c.escolhido);
        } else {
            assinadorFalso("sai");
        }
        caixas.clear();
        icones.clear();
        EXPECT_FALSE(conclui());
        ASSERT_FALSE(caixas.isEmpty());
        const QString caixa = caixas.last();
        std::cout << "[ " << c.nome << " ] " << caixa.toStdString() << std::endl;
        EXPECT_EQ(icones.last(), TIconeMensagem::Aviso);
        EXPECT_TRUE(caixa.startsWith(s("O documento não foi assinado.\r\r"))) << caixa.toStdString();
        EXPECT_TRUE(caixa.endsWith(c.motivo)) << caixa.toStdString();
        EXPECT_FALSE(caixa.contains(s("sucesso"), Qt::CaseInsensitive)) << caixa.toStdString();
        EXPECT_FALSE(caixa.contains(s(".PFX"), Qt::CaseInsensitive)) << caixa.toStdString();
        // Each reason once.
        const QString motivo = caixa.mid(caixa.indexOf(s("\r\r")) + 2);
        const QString primeiraFrase = motivo.section(QLatin1Char('.'), 0, 0);
        EXPECT_EQ(caixa.count(primeiraFrase), 1) << caixa.toStdString();
        EXPECT_EQ(caixas.count(s("Processo finalizado!")), 0);
        EXPECT_EQ(estagio(*janela, 1), s("erro|") + motivo);
        confereNadaGravado(m);
        janela->close();
    }
    // The right password on the second try, typed a while after the certificate was chosen:
    // signed, and signed at the moment the password was given.
    TdmAssinador::liberaInstancia();
    instalaKeldor("bom");
    const QString arquivoSenha = raiz + s("/senha-digitada");
    QFile::remove(arquivoSenha);
    QFile::remove(arquivoSenha + s(".pedida"));
    qputenv("TAVIR_KELDOR_TESTE_SENHA", ("@" + arquivoSenha).toLocal8Bit());
    // Waits of a second: the signer is silent while the password is being typed.
    const QString programa = keldor;
    TdmGerMidia::setConfiguracaoAssinador([programa](TdmAssinador &a) {
        a.setIntervaloEspera(1000);
        a.setProgramaAssinador(programa);
    });
    QDateTime digitada;
    QTimer vigia;
    vigia.setInterval(100);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (!QFile::exists(arquivoSenha + s(".pedida")) || digitada.isValid())
            return;
        vigia.stop();
        // The user takes three seconds to type it.
        QTimer::singleShot(3000, [&] {
            digitada = QDateTime::currentDateTime();
            gravaArquivo(arquivoSenha, "senha-a1\n");
        });
    });
    vigia.start();
    caixas.clear();
    ASSERT_TRUE(conclui()) << caixas.join(QLatin1Char('\n')).toStdString() << estagio(*janela, 1).toStdString();
    EXPECT_EQ(caixas.last(), s("Processo finalizado!"));
    EXPECT_EQ(um(s("select NOME_ASSINANTE from ASSINATURA")), titularCertificado);
    ASSERT_TRUE(digitada.isValid());
    const QDateTime assinadoEm = QDateTime::fromString(janela->Conclusao().AssinadoEm(), s("dd/MM/yyyy HH:mm:ss"));
    ASSERT_TRUE(assinadoEm.isValid()) << janela->Conclusao().AssinadoEm().toStdString();
    EXPECT_GE(assinadoEm.toSecsSinceEpoch(), digitada.toSecsSinceEpoch() - 1) << janela->Conclusao().AssinadoEm().toStdString();
    EXPECT_LE(assinadoEm.toSecsSinceEpoch(), QDateTime::currentDateTime().toSecsSinceEpoch());
    EXPECT_TRUE(um(s("select DATAHORA_ASSINATURA from ASSINATURA")).contains(assinadoEm.toString(s("HH:mm:ss"))))
        << um(s("select DATAHORA_ASSINATURA from ASSINATURA")).toStdString();
    confereConcluido(m);
}

// A period whose G620 total no longer adds up its G625 lines (written there without the DeSTDA
// form): its file is one its own import would refuse, so it is neither signed nor packed. Stage 0
// says the generation failed, the export's critiques name the G620 total, nothing is recorded and
// the period stays open.
TEST_F(FrmAssinaturaAssinada, ArquivoQueAImportacaoRecusariaNaoEAssinado)
{
    instalaKeldor("titularCpf");
    const int m = periodoExportavel();
    fixture->executa({QStringLiteral("update T544_GIEFSTDAST set T544_VL_TOT_ST_DEC = T544_VL_TOT_ST_DEC + 10 where T000_MOVIMENTO = %1")
                          .arg(m)});
    responsavel(m, "52998224725");
    mecanismo("c");
    EXPECT_FALSE(conclui());
    EXPECT_EQ(estagio(*janela, 0), s("erro|Erro na geração do arquivo. Utilize a funcionalidade 'Complementos\\Exportar' para detalhes "
                                     "sobre o erro."));
    EXPECT_EQ(estagio(*janela, 1), QString());
    EXPECT_TRUE(caixas.contains(s("Há críticas nos dados deste documento que impedem a sua assinatura.\r\nUtilize a funcionalidade "
                                  "'Complementos\\Exportar' para detalhes sobre o erro.")))
        << caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(caixas.contains(s("Processo finalizado!")));
    ASSERT_NE(TFrmGerarArqTXT::FormAutomatico(), nullptr);
    QStringList criticas;
    for (const TLinhaCriticaExportacao &c : TFrmGerarArqTXT::FormAutomatico()->dmCriticas())
        criticas << c.registro + QLatin1Char(' ') + c.mensagem;
    EXPECT_TRUE(criticas.join(QLatin1Char('\n')).contains(s("G620 E- G620.VL_TOT_ST_DEC: o valor difere da soma")))
        << criticas.join(QLatin1Char('\n')).toStdString();
    confereNadaGravado(m);
    EXPECT_TRUE(QDir(fixture->dm().Pastas().dados + s("/MidiaTAVIR")).isEmpty());
    janela->close();
}

// Identification "C": never asked, always signed (a holder with a CPF: the person type).
TEST_F(FrmAssinaturaAssinada, CertificadoDigitalNuncaPergunta)
{
    instalaKeldor("titularCpf");
    const int m = periodoExportavel();
    responsavel(m, "52998224725");
    mecanismo("c");
    ASSERT_TRUE(conclui()) << caixas.join(QLatin1Char('\n')).toStdString() << estagio(*janela, 1).toStdString()
                           << estagio(*janela, 2).toStdString();
    EXPECT_EQ(perguntasAssinatura, 0);
    EXPECT_EQ(fixture->consulta(s("select trim(CPF) || '|' || coalesce(CNPJ, '') || '|' || TIPO_ASSINATURA from ASSINATURA")),
              QStringList{s("52998224725||1")});
    confereConcluido(m);
}

// Two substitute states: signed without asking, one generation row per state in a chain. With
// BA then delivered, a second run writes the own state and SP again and leaves BA's rows as they
// were; ticked to sign again, BA's generation is replaced with its delivery (the database drops
// a replaced generation's transmissions with it: the new capsule is the one to deliver).
TEST_F(FrmAssinaturaAssinada, SubstitutasComUmaJaTransmitida)
{
    const int m = periodoExportavel({{s("SP"), s("110042490114")}, {s("BA"), s("123456748")}});
    mecanismo("L", {s("SP"), s("BA")});
    ASSERT_TRUE(conclui()) << caixas.join(QLatin1Char('\n')).toStdString() << estagio(*janela, 0).toStdString() << estagio(*janela, 1).toStdString() << estagio(*janela, 2).toStdString();
    EXPECT_EQ(perguntasAssinatura, 0);
    confereGeracoes(m, {ufOrigem, s("BA"), s("SP")});
    EXPECT_EQ(um(s("select count(*) from ASSINATURA")), s("3"));
    confereConcluido(m);

    int codigoBA = 0;
    for (const Geracao &g : geracoes(m))
        if (g.uf == QLatin1String("BA"))
            codigoBA = g.codigo;
    fixture->executa({QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO, DATAHORA_TRANSMISSAO, "
                                     "PROTOCOLO_TRANSMISSAO) values (1, %1, '2022-04-05 08:10:11', 'P1')")
                          .arg(codigoBA)});
    reabre(m);
    const QString antesBA = fixture->consulta(QStringLiteral("select CODIGO_GERACAO || '|' || HASH_GERACAO || '|' || CHECKREG "
                                                             "from GERACAO where CODIGO_GERACAO = %1")
                                                  .arg(codigoBA))
                                .value(0);
    ASSERT_TRUE(conclui()) << caixas.join(QLatin1Char('\n')).toStdString();
    confereGeracoes(m, {ufOrigem, s("SP")});
    EXPECT_EQ(geracoes(m).size(), 3u);
    EXPECT_EQ(fixture->consulta(QStringLiteral("select CODIGO_GERACAO || '|' || HASH_GERACAO || '|' || CHECKREG from GERACAO "
                                               "where CODIGO_GERACAO = %1")
                                    .arg(codigoBA))
                  .value(0),
              antesBA);
    EXPECT_EQ(um(s("select count(*) from TRANSMISSAO")), s("1"));
    EXPECT_EQ(um(s("select count(*) from ASSINATURA")), s("3"));
    confereConcluido(m);

    // BA ticked to sign again.
    reabre(m);
    janela = abre();
    TClientDataSet &lista = fixture->consultas().cdsMovimentoSubstituto;
    ASSERT_TRUE(lista.Locate(s("T121_UF"), FbValue(s("BA"))));
    lista.Edit();
    lista.FieldByName(s("CHECKASSINAR")).setAsString(s("S"));
    lista.Post();
    janela->NavItemIniciarProcessamentoClick();
    ASSERT_TRUE(janela->Concluiu()) << caixas.join(QLatin1Char('\n')).toStdString();
    confereGeracoes(m, {ufOrigem, s("BA"), s("SP")});
    EXPECT_EQ(geracoes(m).size(), 3u);
    EXPECT_EQ(um(QStringLiteral("select count(*) from GERACAO where CODIGO_GERACAO = %1").arg(codigoBA)), s("0"));
    EXPECT_EQ(um(s("select count(*) from TRANSMISSAO")), s("0"));
    confereConcluido(m);
}

// A signer that changes a text file between the two checksums: the run fails, nothing is
// recorded, the period stays open. The next run first removes the request's leftovers beside the
// first signed file, then concludes with KELDOR.
TEST_F(FrmAssinaturaAssinada, ArquivoAlteradoNaAssinatura)
{
    const int m = periodoExportavel();
    mecanismo("C");
    assinadorFalso("altera-texto");
    EXPECT_FALSE(conclui());
    EXPECT_EQ(estagio(*janela, 1), s("erro|Falha no processo de Assinatura. Arquivo corrompido"));
    EXPECT_EQ(estagio(*janela, 2), QString());
    confereNadaGravado(m);
    EXPECT_TRUE(janela->isVisible());

    ASSERT_GT(janela->Conclusao().Arquivos().Count(), 0);
    const QDir pastaAssinado = QFileInfo(janela->Conclusao().Arquivos().getItem(0)->NomeArqAssinado()).absoluteDir();
    for (const char *f : {"Remessa.ind", "Remessa.Zip", "Remessa.Log", "Remessa.Ctl"})
        gravaArquivo(pastaAssinado.filePath(QLatin1String(f)), "anterior");
    instalaKeldor();
    TdmAssinador::liberaInstancia();
    janela->NavItemIniciarProcessamentoClick();
    EXPECT_TRUE(janela->Concluiu()) << caixas.join(QLatin1Char('\n')).toStdString();
    for (const char *f : {"Remessa.ind", "Remessa.Zip", "Remessa.Log", "Remessa.Ctl"})
        EXPECT_FALSE(QFile::exists(pastaAssinado.filePath(QLatin1String(f)))) << f;
    confereGeracoes(m, {ufOrigem});
    confereConcluido(m);
}

// The database refusing a signature row (the responsible's CPF longer than its column) after an
// earlier run concluded the period: the box names the table with the database's message,
// stage 2 says the recording failed, and every row of every table is as it was before the run
// (the earlier generation and signature rows too); the capsules stay, no loose file is left.
TEST_F(FrmAssinaturaAssinada, AssinaturaRecusadaPeloBancoNadaMuda)
{
    const int m = periodoExportavel({{s("SP"), s("110042490114")}});
    responsavel(m, "11144477735");
    mecanismo("C", {s("SP")});
    assinadorFalso("assina");
    qputenv("TAVIR_ASSINADOR_FALSO_CPF", "11144477735");
    ASSERT_TRUE(conclui()) << caixas.join(QLatin1Char('\n')).toStdString() << estagio(*janela, 1).toStdString()
                           << estagio(*janela, 2).toStdString();
    ASSERT_EQ(um(s("select count(*) from ASSINATURA")), s("2"));
    reabre(m);
    const QStringList antes = linhasDoBanco();
    ASSERT_FALSE(antes.isEmpty());

    qputenv("TAVIR_ASSINADOR_FALSO_CPF_RESP", QByteArray(200, '9'));
    caixas.clear();
    EXPECT_FALSE(conclui());
    const QString prefixo = s("Falha na criação do registro na tabela \"ASSINATURA\".\r\nErro: ");
    const auto caixa = std::find_if(caixas.begin(), caixas.end(), [&](const QString &c) { return c.startsWith(prefixo); });
    ASSERT_NE(caixa, caixas.end()) << caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(caixa->size(), prefixo.size());
    EXPECT_EQ(estagio(*janela, 1), s("ok|Mídia para transmissão gerada com sucesso."));
    EXPECT_EQ(estagio(*janela, 2), s("erro|Erro na atualização dos dados da geração."));
    EXPECT_TRUE(janela->isVisible());
    EXPECT_EQ(linhasDoBanco(), antes);
    EXPECT_FALSE(fixture->dm().ContextoAplicacao()->DadosMovimento().MovimentoBloqueado);
    EXPECT_FALSE(fixture->dm().FlgGerandoMidia);
    EXPECT_EQ(capsulas(m).size(), 2);
    EXPECT_TRUE(sobras().isEmpty()) << sobras().join(QLatin1Char(' ')).toStdString();
}

// The main road under a virtual X server: a period concluded in this window, then delivered
// with the delivery window to the loopback server; both windows saved as they are after their
// runs, the receipt of the delivery written as its report's PDF.
TEST_F(FrmAssinaturaAssinada, CapturaGeraETransmite)
{
    const int m = periodoExportavel();
    configuraEstados("[" + ufOrigem.toUtf8() + "]\r\nMECANISMO_TRANSMISSAO=W\r\nMECANISMO_IDENTIFICACAO=C\r\nWEBSERVICE_WSDL=desc\r\n"
                     "WEBSERVICE_URL=" + servidor->url(s("/ws/") + ufOrigem).toUtf8() + "\r\nWEBSERVICE_SOAPACTION=urn:tavir\r\n");
    const QString pasta = qEnvironmentVariable("TAVIR_CAPTURAS", tempDir());
    QImage geracao;
    janela = abre();
    janela->resize(1000, 700);
    aoFinalizar = [&] { geracao = janela->grab().toImage(); };
    janela->NavItemIniciarProcessamentoClick();
    aoFinalizar = nullptr;
    ASSERT_TRUE(janela->Concluiu()) << caixas.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(geracao.isNull());
    EXPECT_TRUE(geracao.save(pasta + s("/frm_assinatura.png")));
    confereConcluido(m);

    // The delivery of the recorded capsule.
    autoriza(ufOrigem, 0);
    aceita(ufOrigem);
    const QString dadosRecibo = raiz + s("/recibo/Dados/");
    QDir().mkpath(dadosRecibo + s("cdsLimpos"));
    QProcess modelo;
    modelo.start(s(TAVIR_MODELO_COD_BARRAS), {dadosRecibo + s("cdsLimpos/CodBarraDados.cds")});
    ASSERT_TRUE(modelo.waitForFinished(30000));
    ASSERT_EQ(modelo.exitCode(), 0);
    const QString pdf = pasta + s("/recibo_conclusao.pdf");
    QFile::remove(pdf);
    int paginas = 0;
    TFrmTransmissao::ImprimirRecibo() = [&] {
        std::vector<std::unique_ptr<TItem>> recibos;
        for (const QString &l : fixture->consulta(QStringLiteral("select UF || '|' || RECIBO from GERACAO where MOVIMENTO = %1 "
                                                                 "order by CODIGO_GERACAO")
                                                      .arg(m)))
            recibos.push_back(std::make_unique<TItem>(l.section(QLatin1Char('|'), 0, 0), l.section(QLatin1Char('|'), 1)));
        const auto formularios = TrptRecibo::preparaRecibos(recibos, dadosRecibo, dadosRecibo + s("1_032022"));
        for (const auto &f : formularios) {
            const TPlanoRelatorio plano = f->QR.prepara();
            paginas += plano.quantidadePaginas();
            renderizaPDF(plano, pdf);
        }
    };
    fixture->consultas().cdsTransmissao.Close();
    TFrmTransmissao t(fixture->dm(), fixture->consultas());
    t.VerificaAtualizacao = [] { return true; };
    t.resize(1000, 640);
    t.show();
    QApplication::processEvents();
    t.NavItemIniciarProcessamento->trigger();
    QApplication::processEvents();
    TFrmTransmissao::ImprimirRecibo() = nullptr;
    const QImage transmissao = t.grab().toImage();
    ASSERT_FALSE(transmissao.isNull());
    EXPECT_TRUE(transmissao.save(pasta + s("/frm_transmissao_conclusao.png")));
    EXPECT_EQ(um(s("select count(*) from TRANSMISSAO")), s("1")) << caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(paginas, 1);
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
}

// The program killed with SIGKILL while it builds the capsules (the signing done): the next
// start finds the period open without generation rows, and a new run concludes it without
// leaving files of its own.
TEST_F(FrmAssinaturaAssinada, MortaDuranteAsCapsulas)
{
    const int m = periodoExportavel();
    mecanismo("C");
    assinadorFalso("assina");
    qputenv("TAVIR_ASSINADOR_FALSO_PASSO_MS", "300");
    // The database is the other program's while it runs.
    consulta.reset();
    TUtilValidacao::RegistrarContextoAplicacao(nullptr);
    fixture->encerraModulos();
    QProcess filho;
    filho.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    filho.start(s(TAVIR_CONCLUSAO_INTERROMPIDA), {raiz, QString::number(m)});
    ASSERT_TRUE(filho.waitForStarted());
    QByteArray saida;
    while (!saida.contains("midia") && filho.waitForReadyRead(90000))
        saida += filho.readAllStandardOutput();
    ASSERT_TRUE(saida.contains("midia")) << saida.constData();
    filho.kill(); // SIGKILL, and nothing when the child has already ended
    ASSERT_TRUE(filho.waitForFinished(10000));
    EXPECT_EQ(filho.exitStatus(), QProcess::CrashExit);
    qunsetenv("TAVIR_ASSINADOR_FALSO_PASSO_MS");
    qputenv("TAVIR_ASSINADOR_FALSO_MODO", "assina");

    fixture->reiniciaModulos();
    EXPECT_EQ(um(QStringLiteral("select count(*) from GERACAO where MOVIMENTO = %1").arg(m)), s("0"));
    EXPECT_EQ(um(QStringLiteral("select coalesce(MOVIMENTO_BLOQUEADO, 'N') from MOVIMENTO where MOVIMENTO = %1").arg(m)), s("N"));
    const QStringList doMorto = sobras();
    abrePeriodo(m);
    EXPECT_TRUE(fixture->dm().VerificaCheckReg(false));
    ASSERT_TRUE(conclui()) << caixas.join(QLatin1Char('\n')).toStdString() << estagio(*janela, 1).toStdString()
                           << estagio(*janela, 2).toStdString();
    confereGeracoes(m, {ufOrigem});
    EXPECT_EQ(um(QStringLiteral("select MOVIMENTO_BLOQUEADO from MOVIMENTO where MOVIMENTO = %1").arg(m)), s("S"));
    for (const QString &f : sobras())
        EXPECT_TRUE(doMorto.contains(f)) << f.toStdString();
}

} // namespace
