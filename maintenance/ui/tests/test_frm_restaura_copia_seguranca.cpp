// The restore window over archives the backup writes at test time from a real period, on the
// offscreen platform: what it lists, the identification, a batch with a failure among its
// archives, the stop between archives, a refusal at admission, and the rows' colours.

#include "maintenance/ui/frm_restaura_copia_seguranca.h"

#include "database/datamodules/dm.h"
#include "database/tests/linhas_banco.h"
#include "forms/framework/colecao_forms.h"
#include "maintenance/copia_seguranca.h"
#include "platform/dataset/client_data_set.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/ui/dialogos.h"
#include "platform/zip/zip_archive.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/laco_janela.h"
#include "tools/testsupport/pedido_encerramento.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QTest>
#include <QStyleOptionViewItem>
#include <QStyle>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

//! A copy of the archive whose tables pass through pMuda first.
void reescreve(const QString &pOrigem, const QString &pDestino, const std::function<void(const QString &, TClientDataSet &)> &pMuda)
{
    zip::ZipLimits l;
    l.maxRatio = std::numeric_limits<qint64>::max();
    zip::ZipReader r(pOrigem, l);
    zip::ZipWriter w(pDestino);
    const QString pasta = QFileInfo(pDestino).absolutePath() + s("/.entradas_") + QFileInfo(pDestino).fileName();
    QDir().mkpath(pasta);
    for (const QString &n : r.entryNames()) {
        QBuffer b;
        b.setData(r.readEntry(n));
        b.open(QIODevice::ReadOnly);
        TClientDataSet cds(s("cds"));
        cds.LoadFromStream(b);
        pMuda(n, cds);
        cds.SaveToFile(pasta + QLatin1Char('/') + n);
        w.addFile(pasta + QLatin1Char('/') + n, n);
    }
    w.close();
    QDir(pasta).removeRecursively();
}

//! The backup of a period of 300,000 rows and the rows' counts at its source.
struct CopiaGrande
{
    QString arquivo;
    qint64 notas = -1, parciais = -1;
};

qint64 conta(TDM &pDM, const QString &pSql)
{
    FbTransactionOptions op;
    op.readOnly = true;
    FbTransaction tr(pDM.sqlCon.attachment(), FbTransaction::Scope::Autonomous, op);
    FbStatement st(tr, pSql);
    FbResultSet rs = st.openCursor(tr);
    const qint64 n = rs.next() ? rs.value(0).toInt64() : -1;
    rs.close();
    tr.commit();
    return n;
}

//! Puts in pDestino the backup of pMovimento after 150,000 notes (with their partial values) are
//! written into it. Writing and backing up the rows takes most of the restore test's time and is not
//! what it measures: the archive is made once per build of the test program (by the setup case
//! JanelaRestauracao.PreparaACopiaDe300MilLinhas, beside other tests) and kept with the counts.
CopiaGrande copiaDe300MilLinhas(fixture::TFixtureRelatorios &pFixture, int pMovimento, TDMCopiaSeguranca &pCopia, const QString &pDestino)
{
    QCryptographicHash receita(QCryptographicHash::Sha256);
    fixture::detalhe::somaConteudo(receita, fixture::arquivoRegistrosMarco2015(testDataDir()));
    fixture::detalhe::somaConteudo(receita, pFixture.pastaRegras() + s("/contexto.rgv"));
    fixture::detalhe::somaConstrucao(receita, QFileInfo(QCoreApplication::applicationFilePath()));
    const QString contagens = s("/contagens.txt");
    QDir(pDestino).removeRecursively();
    copiaPastaGuardada(s("copia_300mil_linhas"), versaoDoDia(receita.result()), pDestino, [&](const QString &pPasta) {
        pFixture.escreveNotas(pMovimento, 150000);
        const qint64 notas = conta(pFixture.dm(), s("select count(*) from T370_LANCNF where T000_MOVIMENTO = %1").arg(pMovimento));
        const qint64 parciais = conta(pFixture.dm(), s("select count(*) from T371_LANCNFVALORPARCIAL where T000_MOVIMENTO = %1").arg(pMovimento));
        QString nome, msg;
        if (!pCopia.CriarCopia(pMovimento, s("032015"), pPasta, nome, msg, true))
            throw std::runtime_error("cópia de 300 mil linhas: " + msg.toStdString());
        fixture::detalhe::escreve(pPasta + contagens, QFileInfo(nome + s(".bkp")).fileName().toUtf8() + '\n' +
                                                          QByteArray::number(notas) + '\n' + QByteArray::number(parciais));
    });
    QFile f(pDestino + contagens);
    CopiaGrande c;
    if (!f.open(QIODevice::ReadOnly))
        return c;
    const QList<QByteArray> linhas = f.readAll().split('\n');
    if (linhas.size() != 3)
        return c;
    c.arquivo = pDestino + QLatin1Char('/') + QString::fromUtf8(linhas[0]);
    c.notas = linhas[1].toLongLong();
    c.parciais = linhas[2].toLongLong();
    return c;
}

class JanelaRestauracao : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + s("/janela_restauracao"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        movimento = fixture::importaGuardado(*fixture, fixture::arquivoRegistrosMarco2015(testDataDir()));
        copia = std::make_unique<TDMCopiaSeguranca>(fixture->dm());
        pasta = tempDir() + s("/arquivos_janela");
        QDir(pasta).removeRecursively();
        QDir().mkpath(pasta);
        QString nome, msg;
        ASSERT_TRUE(copia->CriarCopia(movimento, s("032015"), pasta, nome, msg, true)) << msg.toStdString();
        original = nome + s(".bkp");
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok : TRespostaMensagem::Sim;
        });
        catalogo.SetDM(&fixture->dm());
        TConfigForm &e = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, 240));
        e.NomeCDS = s("CdsContribuinte");
        e.ExigeMovimentoAberto = false;
        e.CriticaMovimentoBloqueado = false;
    }
    void TearDown() override
    {
        form.reset();
        copia.reset();
        setRespondedorMensagens(anterior);
        fixture.reset();
    }

    //! Archives named after the rows, in a folder of their own (the original moves there).
    QStringList arquivos(const QStringList &pNomes, const std::function<void(const QString &, const QString &, TClientDataSet &)> &pMuda = {})
    {
        const QString destino = tempDir() + s("/lote");
        QDir(destino).removeRecursively();
        QDir().mkpath(destino);
        QStringList out;
        for (const QString &n : pNomes) {
            const QString a = destino + QLatin1Char('/') + n;
            if (pMuda)
                reescreve(original, a, [&](const QString &e, TClientDataSet &cds) { pMuda(n, e, cds); });
            else
                QFile::copy(original, a);
            out << a;
        }
        return out;
    }

    void abre(const QString &pCaminho)
    {
        form = std::make_unique<TFrmRestauraCopiaSeguranca>(nullptr, copia.get());
        form->setConfiguracoes(catalogo.ResgataForm(240));
        form->resize(1300, 700);
        form->show();
        QApplication::processEvents();
        form->edtArquivo->setText(QDir::toNativeSeparators(pCaminho));
        form->TimerAtivarChange->stop();
        form->ListarArquivos();
        QApplication::processEvents();
    }
    int linhaDe(const QString &pArquivo) const
    {
        for (int i = 0; i < int(form->Modelo->Linhas.size()); ++i)
            if (QFileInfo(form->Modelo->Linhas[size_t(i)].Arquivo).fileName() == pArquivo)
                return i;
        return -1;
    }
    QString status(const QString &pArquivo) const
    {
        const int i = linhaDe(pArquivo);
        return i < 0 ? s("(sem linha)") : form->Modelo->Linhas[size_t(i)].Status;
    }
    void marcaTodos() { form->tvwArquivosHeaderClick(TModeloArquivosRestauracao::Selecionado); }
    void simParaTodos()
    {
        form->RgMovimento->button(1)->setChecked(true);
        form->RgContribuinte->button(1)->setChecked(true);
    }

    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    std::unique_ptr<TDMCopiaSeguranca> copia;
    TColecaoForms catalogo;
    std::unique_ptr<TFrmRestauraCopiaSeguranca> form;
    TRespondedorMensagens anterior;
    QStringList caixas;
    QString pasta, original;
    int movimento = 0;
};

TEST_F(JanelaRestauracao, UmArquivoVemMarcadoEUmaPastaListaOsDoisFinais)
{
    abre(original);
    EXPECT_EQ(form->windowTitle(), s("Restaurar cópia de segurança"));
    ASSERT_EQ(form->Modelo->rowCount(), 1);
    EXPECT_TRUE(form->Modelo->Linhas[0].Selecionado);
    EXPECT_EQ(form->Modelo->Linhas[0].Status, s("Aguardando"));
    EXPECT_TRUE(form->NavItemRestaurarBackups->isEnabled());
    EXPECT_FALSE(form->NavItemParar->isEnabled());
    // One click on the box unticks it and the restore waits for a tick; another ticks it again.
    {
        QTableView *g = form->tvwArquivos;
        QStyleOptionViewItem opcao;
        opcao.initFrom(g->viewport());
        opcao.rect = g->visualRect(form->Modelo->index(0, TModeloArquivosRestauracao::Selecionado));
        opcao.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QPoint caixa = g->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opcao, g).center();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, caixa);
        EXPECT_FALSE(form->Modelo->Linhas[0].Selecionado);
        EXPECT_FALSE(form->NavItemRestaurarBackups->isEnabled());
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, caixa);
        EXPECT_TRUE(form->Modelo->Linhas[0].Selecionado);
        EXPECT_TRUE(form->NavItemRestaurarBackups->isEnabled());
    }
    // The identification of the focused archive, and its version.
    EXPECT_EQ(form->VersaoBackup, 1013);
    EXPECT_FALSE(form->edtContib->text().isEmpty());
    EXPECT_FALSE(form->edtInscEstadual->text().isEmpty());
    EXPECT_EQ(form->edtDataIni->text(), s("01/03/2015"));
    EXPECT_EQ(form->edtDataFim->text(), s("31/03/2015"));

    const QStringList a = arquivos({s("a.bkp"), s("b.BKP")});
    const QString lote = QFileInfo(a[0]).absolutePath();
    QFile txt(lote + s("/c.txt"));
    ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
    txt.close();
    form->edtArquivo->setText(lote);
    form->TimerAtivarChange->stop();
    form->ListarArquivos();
    ASSERT_EQ(form->Modelo->rowCount(), 2);
    EXPECT_GE(linhaDe(s("a.bkp")), 0);
    EXPECT_GE(linhaDe(s("b.BKP")), 0);
    for (const TArquivoRestauracao &l : form->Modelo->Linhas) {
        EXPECT_FALSE(l.Selecionado);
        EXPECT_EQ(l.Status, s("Aguardando"));
    }
    // The names on demand.
    form->ckExibirNomeContrib->setChecked(true);
    EXPECT_FALSE(form->tvwArquivos->isColumnHidden(TModeloArquivosRestauracao::Nome));
    EXPECT_EQ(form->Modelo->Linhas[0].Nome, form->edtContib->text());

    // A file that is not an archive lists nothing.
    form->edtArquivo->setText(txt.fileName());
    form->TimerAtivarChange->stop();
    form->ListarArquivos();
    EXPECT_EQ(form->Modelo->rowCount(), 0);
    EXPECT_FALSE(form->NavItemRestaurarBackups->isEnabled());
    EXPECT_TRUE(form->edtContib->text().isEmpty());
}

TEST_F(JanelaRestauracao, TresArquivosComOSegundoDeOutraObrigatoriedade)
{
    const QStringList a = arquivos({s("a.bkp"), s("b.bkp"), s("c.bkp")}, [](const QString &arq, const QString &e, TClientDataSet &cds) {
        if (arq == QLatin1String("b.bkp") && e == QLatin1String("Movimento.cds")) {
            cds.First();
            cds.Edit();
            cds.FieldByName(s("OBRIGATORIEDADE")).setAsString(s("G"));
            cds.Post();
        }
    });
    abre(QFileInfo(a[0]).absolutePath());
    ASSERT_EQ(form->Modelo->rowCount(), 3);
    marcaTodos();
    simParaTodos();
    form->NavItemRestaurarBackups->trigger();
    EXPECT_EQ(status(s("a.bkp")), s("Restaurado com sucesso"));
    EXPECT_EQ(status(s("b.bkp")), s("Esse backup não pertence ao TAVIR (não restaurado)"));
    EXPECT_EQ(status(s("c.bkp")), s("Restaurado com sucesso"));
    EXPECT_TRUE(form->UltimoResumo().startsWith(s("Processo de restauração de cópias de segurança finalizado com 1 erro(s)!\r\nInício do "
                                                  "processamento: ")))
        << form->UltimoResumo().toStdString();
    EXPECT_TRUE(form->UltimoResumo().contains(s("\r\nTempo decorrido no processo: 00:0"))) << form->UltimoResumo().toStdString();
    EXPECT_EQ(caixas.value(caixas.size() - 1), form->UltimoResumo());
    EXPECT_EQ(form->cxProgressBar1->value(), 3);
    EXPECT_FALSE(form->NavItemParar->isEnabled());
    EXPECT_TRUE(form->NavItemRestaurarBackups->isEnabled());
    EXPECT_FALSE(fixture->dm().parou);
    // The red rows are the failed ones.
    EXPECT_EQ(form->Modelo->index(linhaDe(s("b.bkp")), 1).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 85, 85));
    EXPECT_FALSE(form->Modelo->index(linhaDe(s("a.bkp")), 1).data(Qt::BackgroundRole).isValid());
}

TEST_F(JanelaRestauracao, PararDuranteOPrimeiroDeixaOsOutrosAguardando)
{
    const QStringList a = arquivos({s("a.bkp"), s("b.bkp"), s("c.bkp")});
    abre(QFileInfo(a[0]).absolutePath());
    marcaTodos();
    simParaTodos();
    // The program's messages, as the main window shows them.
    fixture->dm().OnMensagem = [this](TTipoMensagem, const QString &p) { caixas << p; };
    bool parado = false;
    bool pararHabilitado = false;
    copia->AoGravarTabela = [&](const QString &) {
        if (!parado) {
            parado = true;
            pararHabilitado = form->NavItemParar->isEnabled();
            form->NavItemParar->trigger();
        }
    };
    form->NavItemRestaurarBackups->trigger();
    EXPECT_TRUE(pararHabilitado);
    EXPECT_EQ(form->Modelo->Linhas[0].Status, s("Restaurado com sucesso"));
    EXPECT_EQ(form->Modelo->Linhas[1].Status, s("Aguardando"));
    EXPECT_EQ(form->Modelo->Linhas[2].Status, s("Aguardando"));
    EXPECT_TRUE(form->UltimoResumo().startsWith(s("Processo de restauração de cópias de segurança finalizado, pelo usuário, sem erros!\r\n")))
        << form->UltimoResumo().toStdString();
    EXPECT_TRUE(caixas.contains(s("Após a realização desse registro o processo será parado."))) << caixas.join(s(" / ")).toStdString();
}

// The system asks the program to end while the window restores the first of three archives: the
// request waits for the restore, which stops at its next row and is undone, without a box; the
// others stay waiting, nothing of the first is in the database, and the window's close is called
// once the restore has unwound.
TEST_F(JanelaRestauracao, PedidoDeEncerramentoDuranteARestauracaoDesfazEDepoisFecha)
{
    const QStringList a = arquivos({s("a.bkp"), s("b.bkp"), s("c.bkp")});
    abre(QFileInfo(a[0]).absolutePath());
    marcaTodos();
    simParaTodos();
    const auto periodos = [this] {
        return linhas_banco::primeiroTexto(fixture->dm().sqlCon.attachment(), s("select list(MOVIMENTO || ':' || STATUS) from MOVIMENTO"));
    };
    const QString antes = periodos();
    TPedidoEncerramentoTeste pedido;
    // As the first of the layout's tables is written.
    copia->AoGravarTabela = [&](const QString &pTabela) {
        if (pTabela.startsWith(s("T1")))
            pedido.pede();
    };
    caixas.clear();
    form->NavItemRestaurarBackups->trigger();
    copia->AoGravarTabela = nullptr;
    ASSERT_TRUE(pedido.pedido());
    EXPECT_TRUE(pedido.comTrabalhoEmCurso());
    EXPECT_EQ(form->Modelo->Linhas[0].Status, s("A restauração foi interrompida: o sistema pediu o encerramento do TAVIR."));
    EXPECT_EQ(form->Modelo->Linhas[1].Status, s("Aguardando"));
    EXPECT_EQ(form->Modelo->Linhas[2].Status, s("Aguardando"));
    EXPECT_TRUE(caixas.isEmpty()) << caixas.join(s(" | ")).toStdString();
    EXPECT_EQ(periodos(), antes);
    EXPECT_EQ(pedido.fechos(), 1);
}

TEST_F(JanelaRestauracao, UmArquivoRecusadoNaAdmissaoMostraARecusaComoStatus)
{
    const QStringList a = arquivos({s("antigo.bkp"), s("bom.bkp")}, [](const QString &arq, const QString &e, TClientDataSet &cds) {
        if (arq == QLatin1String("antigo.bkp") && e == QLatin1String("ControleVersao.cds")) {
            cds.First();
            cds.Edit();
            cds.FieldByName(s("VERSAO")).setAsInteger(0);
            cds.FieldByName(s("RELEASEVERSAO")).setAsInteger(999);
            cds.Post();
        }
    });
    // An archive without its version row, and one that is no zip at all.
    const QString semVersao = QFileInfo(a[0]).absolutePath() + s("/sem_versao.bkp");
    reescreve(original, semVersao, [](const QString &e, TClientDataSet &cds) {
        if (e == QLatin1String("ControleVersao.cds"))
            cds.EmptyDataSet();
    });
    const QString lote = QFileInfo(a[0]).absolutePath();
    QFile lixo(lote + s("/lixo.bkp"));
    ASSERT_TRUE(lixo.open(QIODevice::WriteOnly));
    lixo.write("isto não é um zip");
    lixo.close();
    abre(QFileInfo(a[0]).absolutePath());
    ASSERT_EQ(form->Modelo->rowCount(), 4);
    marcaTodos();
    simParaTodos();
    caixas.clear();
    form->NavItemRestaurarBackups->trigger();
    EXPECT_EQ(status(s("antigo.bkp")), s("Erro nos ajustes de versão: \rArquivo fora da faixa de atualização \rVersão Backup: 0.999\r Versão "
                                         "Mínima: 1.0\r Versão Máxima: 1.13"));
    EXPECT_TRUE(status(s("sem_versao.bkp")).startsWith(s("Erro na leitura do arquivo de cópia de segurança: \rMensagem (")) &&
                status(s("sem_versao.bkp")).contains(s("não tem a versão dos dados")))
        << status(s("sem_versao.bkp")).toStdString();
    EXPECT_TRUE(status(s("lixo.bkp")).contains(s("não é uma cópia de segurança válida: está danificado ou incompleto"))) << status(s("lixo.bkp")).toStdString();
    EXPECT_EQ(status(s("bom.bkp")), s("Restaurado com sucesso"));
    EXPECT_TRUE(form->UltimoResumo().startsWith(s("Processo de restauração de cópias de segurança finalizado com 3 erro(s)!")))
        << form->UltimoResumo().toStdString();
    // No dialog in the batch but its summary.
    EXPECT_EQ(caixas, QStringList{form->UltimoResumo()});
}

// A restored period's data folder gets the installation's empty report datasets.
TEST_F(JanelaRestauracao, OPeriodoRestauradoRecebeOsModelosDosRelatorios)
{
    const QDir modelos(fixture->dm().Pastas().instalacao + s("/Dados/cdsLimpos"));
    ASSERT_TRUE(QDir().mkpath(modelos.path()));
    for (const char *nome : {"RelLivroTeste.cds", "CodBarraDados.cds", "Outro.cds"}) {
        QFile f(modelos.filePath(s(nome)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(nome);
    }
    // Over its own period the number stays: the folder of that number is the new period's, the
    // old one's files gone with it.
    const QString pastaAntiga = fixture->dm().PastaDoMovimento(movimento, s("032015"));
    ASSERT_TRUE(QDir().mkpath(pastaAntiga));
    {
        QFile velho(pastaAntiga + s("/velho.cds"));
        ASSERT_TRUE(velho.open(QIODevice::WriteOnly));
    }
    abre(original);
    simParaTodos();
    form->NavItemRestaurarBackups->trigger();
    ASSERT_EQ(form->Modelo->Linhas[0].Status, s("Restaurado com sucesso"));
    EXPECT_EQ(copia->CodMovimentoNovo, movimento);
    EXPECT_EQ(QDir(pastaAntiga).entryList(QDir::Files), (QStringList{s("CodBarraDados.cds"), s("RelLivroTeste.cds")}));

    // Over a period of another number the new period's folder is a new one, with the same files.
    const QDir dados(fixture->dm().Pastas().dados + s("/Dados"));
    const QStringList antes = dados.entryList({s("*_201503")}, QDir::Dirs);
    const QString outro = pasta + s("/outro_numero.bkp");
    reescreve(original, outro, [&](const QString &e, TClientDataSet &cds) {
        if (e == QLatin1String("Movimento.cds")) {
            cds.First();
            cds.Edit();
            cds.FieldByName(s("MOVIMENTO")).setAsInteger(movimento + 100);
            cds.Post();
        }
    });
    abre(outro);
    simParaTodos();
    form->NavItemRestaurarBackups->trigger();
    ASSERT_EQ(form->Modelo->Linhas[0].Status, s("Restaurado com sucesso"));
    EXPECT_NE(copia->CodMovimentoNovo, movimento);
    QStringList novas = dados.entryList({s("*_201503")}, QDir::Dirs);
    for (const QString &a : antes)
        novas.removeAll(a);
    ASSERT_EQ(novas.size(), 1) << novas.join(s(", ")).toStdString();
    const QDir pastaNova(dados.filePath(novas[0]));
    EXPECT_EQ(pastaNova.entryList(QDir::Files), (QStringList{s("CodBarraDados.cds"), s("RelLivroTeste.cds")}));
    EXPECT_FALSE(QFileInfo::exists(pastaAntiga));
}

TEST_F(JanelaRestauracao, CapturaDepoisDeUmaRestauracao)
{
    const QStringList a = arquivos({s("a.bkp"), s("b.bkp")}, [](const QString &arq, const QString &e, TClientDataSet &cds) {
        if (arq == QLatin1String("b.bkp") && e == QLatin1String("Movimento.cds")) {
            cds.First();
            cds.Edit();
            cds.FieldByName(s("OBRIGATORIEDADE")).setAsString(s("G"));
            cds.Post();
        }
    });
    abre(QFileInfo(a[0]).absolutePath());
    marcaTodos();
    simParaTodos();
    form->NavItemRestaurarBackups->trigger();
    EXPECT_TRUE(form->UltimoResumo().contains(s("com 1 erro(s)!")));
    // The window as the user sees it, when asked for (a screenshot under a virtual X server).
    if (const QByteArray pasta = qgetenv("TAVIR_CAPTURAS"); !pasta.isEmpty()) {
        form->resize(1400, 760);
        form->tvwArquivos->setCurrentIndex({});
        QApplication::processEvents();
        EXPECT_TRUE(form->grab().save(QString::fromLocal8Bit(pasta) + s("/restaura_copia_seguranca.png")));
    }
}

// A period of 300,000 rows restored into another installation through the window: the archive is
// read as it is written, the window keeps turning (the longest gap between two turns of its loop
// printed and within a quarter of a second) and shows which table it is at while it reads.
TEST_F(JanelaRestauracao, PeriodoDe300MilLinhasNaoPrendeAJanela)
{
    const CopiaGrande grande = copiaDe300MilLinhas(*fixture, movimento, *copia, tempDir() + s("/grande"));
    const qint64 notasOrigem = grande.notas, parciaisOrigem = grande.parciais;
    ASSERT_GE(notasOrigem + parciaisOrigem, 300000);
    ASSERT_TRUE(QFileInfo(grande.arquivo).isFile()) << grande.arquivo.toStdString();

    fixture::TFixtureRelatorios destino(tempDir() + s("/janela_restauracao_destino"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
    TDMCopiaSeguranca copiaDestino(destino.dm());
    TColecaoForms catalogoDestino;
    catalogoDestino.SetDM(&destino.dm());
    TConfigForm &e = catalogoDestino.AdicionarForm(std::make_unique<TConfigForm>(&catalogoDestino, 240));
    e.NomeCDS = s("CdsContribuinte");
    e.ExigeMovimentoAberto = false;
    e.CriticaMovimentoBloqueado = false;
    form = std::make_unique<TFrmRestauraCopiaSeguranca>(nullptr, &copiaDestino);
    form->setConfiguracoes(catalogoDestino.ResgataForm(240));
    form->resize(1300, 700);
    form->show();
    QApplication::processEvents();
    form->edtArquivo->setText(QDir::toNativeSeparators(grande.arquivo));
    form->TimerAtivarChange->stop();
    form->ListarArquivos();
    QApplication::processEvents();
    ASSERT_EQ(form->Modelo->rowCount(), 1);
    simParaTodos();

    // What the window shows while it runs, sampled as a person would see it.
    QStringList etapas;
    int posicoes = 0, ultimaPosicao = -1;
    QTimer amostra;
    amostra.setInterval(20);
    QObject::connect(&amostra, &QTimer::timeout, [&] {
        const QString t = form->lblMensagem->text();
        if (!t.isEmpty() && (etapas.isEmpty() || etapas.back() != t))
            etapas << t;
        if (form->Barra->value() != ultimaPosicao) {
            ultimaPosicao = form->Barra->value();
            ++posicoes;
        }
    });
    amostra.start();
    qint64 maior = 0;
    {
        MedidorDoLaco medidor;
        form->NavItemRestaurarBackups->trigger();
        maior = medidor.imprime(s("restauração de %1 linhas").arg(notasOrigem + parciaisOrigem));
    }
    amostra.stop();
    form.reset();
    EXPECT_LE(maior, 250);
    EXPECT_EQ(copiaDestino.CodMovimentoNovo > 0, true);
    const int novo = copiaDestino.CodMovimentoNovo;
    EXPECT_EQ(conta(destino.dm(), s("select count(*) from T370_LANCNF where T000_MOVIMENTO = %1").arg(novo)), notasOrigem);
    EXPECT_EQ(conta(destino.dm(), s("select count(*) from T371_LANCNFVALORPARCIAL where T000_MOVIMENTO = %1").arg(novo)), parciaisOrigem);
    // The tables of many rows were shown while their rows were read.
    EXPECT_TRUE(etapas.contains(s("Restaurando dados de T370_LANCNF..."))) << etapas.join(s(" | ")).toStdString();
    EXPECT_TRUE(etapas.contains(s("Restaurando dados de T371_LANCNFVALORPARCIAL..."))) << etapas.join(s(" | ")).toStdString();
    EXPECT_GT(posicoes, 3);
    EXPECT_TRUE(caixas.filter(s("Erro")).isEmpty()) << caixas.join(s(" | ")).toStdString();
}

// The 300,000-row backup the case above restores, made and kept before it (a setup test in CTest):
// the backup of a period that size is written (the case above counts its rows once restored).
TEST_F(JanelaRestauracao, PreparaACopiaDe300MilLinhas)
{
    const CopiaGrande grande = copiaDe300MilLinhas(*fixture, movimento, *copia, tempDir() + s("/grande"));
    EXPECT_GE(grande.notas, 150000);
    EXPECT_GE(grande.parciais, 150000);
    EXPECT_TRUE(QFileInfo(grande.arquivo).isFile()) << grande.arquivo.toStdString();
}

TEST(CoresRestauracao, FalhasEmVermelho)
{
    const std::pair<const char *, bool> casos[] = {
        {"Aguardando", true},
        {"Restaurado com sucesso", true},
        {"Restaurando...", true},
        {"Operação cancelada pelo usuário.", true},
        {"Dados do contribuinte atualizados", true},
        {"Não selecionado", true},
        {"Esse backup não pertence ao TAVIR (não restaurado)", false},
        {"Falha na restauração", false},
        {"Erro nos ajustes de versão: \rArquivo fora da faixa de atualização", false},
        {"Dados do contribuinte atualizados e mais", false},
    };
    for (const auto &[status, semErro] : casos)
        EXPECT_EQ(TModeloArquivosRestauracao::statusSemErro(s(status)), semErro) << status;
}

} // namespace
} // namespace tavir::test
