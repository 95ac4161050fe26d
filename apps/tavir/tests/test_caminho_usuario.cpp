// The road a new user walks, on the real main window over a fresh data folder and a copy of the
// build's installation folder: the first start, the taxpayer of a generated record file registered, a
// period of its month created, the file imported through the validate-and-import form (the
// taxpayer and replacement questions answered), a faulty copy of the file showing its critiques,
// the imported period opened from the period list, exported, its identification and DeSTDA
// entries edited, "Gerar Documento" signed through KELDOR (a PKCS#12 file, then after an unlock a
// SoftHSM2 token) and packed, delivered to the loopback test server, its receipt and declaration
// summary saved as PDF, closed, backed up and restored elsewhere. The program runs over a copy of
// the build's installation made for the road (its signer, trust anchors with the test PKI's root,
// an application certificate of the run, state settings at the loopback server), so nothing is
// written into the build's folder. The windows and boxes show as they do to
// the user, under a virtual X server (xvfb-run, QT_QPA_PLATFORM=xcb); a picture of every step goes
// to TAVIR_CAPTURAS. Each form opens modal from the window's buttons, so each step is set up to
// run once its form is the active modal window, and the boxes are answered as they come.

#include "apps/tavir/tests/caminho_teste.h"
#include "apps/tavir/tests/keldor_caminho_teste.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/dm_consulta.h"
#include "maintenance/copia_seguranca.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "forms/framework/frm_gen_form_menu.h"
#include "forms/framework/msg_espera.h"
#include "generation/contexto_validacao.h"
#include "periods/substituicao_movimento.h"
#include "periods/ui/frm_contribuinte.h"
#include "periods/ui/frm_identificacao.h"
#include "periods/ui/frm_movimento.h"
#include "apps/tavir/tests/consulta_banco_teste.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/ui/barra_status.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/editores_dados.h"
#include "platform/ui/ribbon.h"
#include "reading/ui/frm_validar_arquivo.h"
#include "reading/ui/painel_criticas.h"
#include "rules/criticas_zet.h"
#include "database/datamodules/configuracao_uf.h"
#include "shell/frm_principal.h"
#include "tools/testsupport/texto_teste.h"
#include "webservices/ui/frm_assinatura.h"
#include "webservices/ui/frm_transmissao.h"
#include "webservices/ui/frm_identificacao_contribuinte.h"
#include "tools/testsupport/print_qt.h"
#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "forms/entry/frm_lancamentos_stda.h"
#include "platform/certstore/certificate.h"
#include "platform/certstore/pkcs12_store.h"
#include "platform/paths/app_paths.h"
#include "tools/testsupport/pki_teste.h"
#include "tools/testsupport/servidor_ws.h"
#include "util/secret_settings.h"
#include "util/string_cipher.h"
#include "generation/ui/frm_gerar_arq_txt.h"
#include "maintenance/ui/frm_copia_seguranca.h"
#include "maintenance/ui/frm_restaura_copia_seguranca.h"
#include "tools/gera_registros/gera_registros.h"
#include "tools/testsupport/leiaute_publico_destda.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/token_pkcs11_teste.h"
#include "util/file_version_information.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <libp11.h>
#include <openssl/pem.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

namespace tavir::test {
namespace {

using namespace caminho;

// quandoAbrirComEntrada for a report preview once its report is prepared (the preview shows while
// it prepares, turning the event loop between pages).
void quandoAbrirPrevia(const std::function<void(TfrmGenFormPDFPrev &)> &pPasso)
{
    quandoAbrir<TfrmGenFormPDFPrev>(pPasso, true, [](TfrmGenFormPDFPrev &f) { return !f.Preparando(); });
}

// The step of the road under way, told on the output as it starts.
std::atomic<int> g_passo{0};
void passo(int pPasso)
{
    g_passo = pPasso;
    std::cout << "[ passo ] " << pPasso << std::endl;
}

// A watch on a thread of its own: a road whose window's thread stops turning (no timer of the
// window's thread fires) ends with the step it stopped in, before the runner's time runs out, and
// ends the programs it started.
class Vigia
{
public:
    explicit Vigia(std::chrono::seconds pLimite)
        : m_thread([this, pLimite] {
              std::unique_lock<std::mutex> l(m_mutex);
              if (!m_fim.wait_for(l, pLimite, [this] { return m_acabou; })) {
                  std::cerr << "the road stopped in step " << g_passo.load() << std::endl;
                  // The programs this road started (the loopback server, the signer) go with it, or
                  // they would keep the runner's output open.
                  for (const QString &p : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                      QFile estado(QStringLiteral("/proc/%1/stat").arg(p));
                      if (!estado.open(QIODevice::ReadOnly))
                          continue;
                      const QByteArray linha = estado.readAll();
                      const QList<QByteArray> campos = linha.mid(linha.lastIndexOf(')') + 2).split(' ');
                      if (campos.value(1).toLongLong() == ::getpid())
                          ::kill(pid_t(p.toLongLong()), SIGKILL);
                  }
                  std::_Exit(3);
              }
          })
    {
    }
    ~Vigia()
    {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_acabou = true;
        }
        m_fim.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_fim;
    bool m_acabou = false;
    std::thread m_thread;
};

// The file's own DeSTDA substitution totals, as the taxpayer's accounting system writes them: in
// place of the generator's, one G620 and its G625 for the taxpayer's state (250,00 of the first
// kind) after G020, the block's closing and block 9 counted again.
QList<QByteArray> comTotaisST(const QList<QByteArray> &pLinhas, const QByteArray &pUf)
{
    QList<QByteArray> corpo;
    for (QByteArray l : pLinhas) {
        if (l.endsWith('\r'))
            l.chop(1);
        if (!l.isEmpty() && !l.startsWith("|9") && !l.startsWith("|G60") && !l.startsWith("|G62"))
            corpo << l;
    }
    for (qsizetype i = 0; i < corpo.size(); ++i)
        if (corpo[i].startsWith("|G020|")) {
            corpo.insert(i + 1, "|G620|1|0|250,00|0,00|250,00|0,00|");
            corpo.insert(i + 2, "|G625|" + pUf + "|0|250,00|0,00|250,00|");
            break;
        }
    const qsizetype linhasG = std::count_if(corpo.begin(), corpo.end(), [](const QByteArray &l) { return l.startsWith("|G"); });
    QList<QByteArray> ids;
    QMap<QByteArray, int> quantos;
    for (QByteArray &l : corpo) {
        if (l.startsWith("|G990|"))
            l = "|G990|" + QByteArray::number(linhasG) + "|";
        const QByteArray id = l.mid(1, 4);
        if (!quantos.contains(id))
            ids << id;
        ++quantos[id];
    }
    ids << "9001" << "9900" << "9990" << "9999";
    quantos["9001"] = quantos["9990"] = quantos["9999"] = 1;
    quantos["9900"] = int(ids.size());
    QList<QByteArray> bloco9{"|9001|0|"};
    for (const QByteArray &id : ids)
        bloco9 << "|9900|" + id + "|" + QByteArray::number(quantos[id]).rightJustified(9, '0') + "|";
    bloco9 << "|9990|" + QByteArray::number(bloco9.size() + 2) + "|";
    bloco9 << "|9999|" + QByteArray::number(corpo.size() + bloco9.size() + 1) + "|";
    QList<QByteArray> out = corpo + bloco9;
    for (QByteArray &l : out)
        l += '\r';
    out << QByteArray();
    return out;
}

// Runs a program to its end; its standard output, or empty when it failed.
QByteArray executa(const QString &programa, const QStringList &args)
{
    QProcess p;
    p.start(programa, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << programa.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

// A SoftHSM2 token made at test time in pPasta (SOFTHSM2_CONF points at it, for this process and
// the signer it starts): its PIN, and on it a key of its own with its certificate "Titular do Token
// A3", issued by the test PKI's intermediate with the holder's CPF among its other names. KELDOR
// is told the token's module in its own settings (keldor.ini of the data folder).
void preparaToken(const QString &pPasta, const QString &pCpf, const QByteArray &pPin)
{
    const PkiTeste &pki = *ambientePki().pki;
    ASSERT_TRUE(QDir().mkpath(pPasta + s("/tokens")));
    const QString conf = pPasta + s("/softhsm2.conf");
    {
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("directories.tokendir = " + QFile::encodeName(pPasta) + "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
    }
    qputenv("SOFTHSM2_CONF", QFile::encodeName(conf));
    executa(s("softhsm2-util"), {s("--init-token"), s("--free"), s("--label"), s("Token Assinador"), s("--so-pin"), s("10203040"),
                                 s("--pin"), QString::fromLatin1(pPin)});
    const QString chave = pPasta + s("/token.key"), pedido = pPasta + s("/token.csr"), cert = pPasta + s("/token.pem"),
                  ext = pPasta + s("/token.ext");
    chaveRsaGuardada(s("token_caminho_usuario"), chave);
    PkiTeste::openssl({s("req"), s("-new"), s("-key"), chave, s("-subj"), s("/CN=Titular do Token A3"), s("-out"), pedido});
    {
        QFile f(ext);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("basicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature, nonRepudiation\n"
                "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\nsubjectAltName = @san\n[san]\n"
                "otherName.1 = 2.16.76.1.3.1;FORMAT:ASCII,OCT:01011980" + pCpf.toLatin1() + "12345678900000000001234567SSP-SP\n");
    }
    PkiTeste::openssl({s("x509"), s("-req"), s("-in"), pedido, s("-CA"), pki.certificado(s("intA")), s("-CAkey"), pki.chave(s("intA")),
                       s("-set_serial"), s("778"), s("-days"), s("30"), s("-extfile"), ext, s("-out"), cert});
    // The key and its certificate written into the token.
    ASSERT_NO_FATAL_FAILURE(gravaNoToken(s("/usr/lib/softhsm/libsofthsm2.so"), pPin.constData(), chave, cert, QByteArray("\x51\x02", 2)));
    QFile::remove(chave);
    QFile ini(AppPaths::userDataDir() + s("/keldor.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Certificados]\r\nModuloPKCS11=/usr/lib/softhsm/libsofthsm2.so\r\n");
}

// The PDF a preview saves through its own button and the save dialog, the file's name typed; the
// text of the PDF (pdftotext) and its first page rendered (pdftoppm) into pPagina.
QString salvaPreviaEmPdf(TfrmGenFormPDFPrev &pPrevia, const QString &pPdf, const QString &pPagina)
{
    QFile::remove(pPdf);
    quandoAbrirComEntrada<QFileDialog>([&](QFileDialog &d) {
        auto *nome = d.findChild<QLineEdit *>(s("fileNameEdit"));
        digita(nome, pPdf);
        QTest::keyClick(nome, Qt::Key_Return);
    });
    QTest::mouseClick(pPrevia.BtnSaveFile, Qt::LeftButton);
    // The box the save asks is checked in front first: on a busy machine that takes its time.
    if (!QTest::qWaitFor([&] { return QFileInfo(pPdf).size() > 0; }, 30000)) {
        QWidget *acima = QApplication::activeModalWidget();
        ADD_FAILURE() << "the preview wrote no PDF " << pPdf.toStdString() << "; active modal window: "
                      << (acima ? acima->metaObject()->className() + std::string(" ") + acima->windowTitle().toStdString() : std::string("none"));
        if (QScreen *tela = QGuiApplication::primaryScreen())
            tela->grabWindow(0).save(QFileInfo(pPagina).absolutePath() + QStringLiteral("/caminho_falha_pdf.png"));
        return {};
    }
    const QString base = pPagina.chopped(4);
    executa(s("pdftoppm"), {s("-png"), s("-r"), s("60"), s("-f"), s("1"), s("-l"), s("1"), s("-singlefile"), pPdf, base});
    EXPECT_GT(QFileInfo(pPagina).size(), 1000) << pPagina.toStdString();
    return QString::fromUtf8(executa(s("pdftotext"), {s("-layout"), pPdf, s("-")}));
}

TEST(CaminhoDoUsuario, DoPrimeiroInicioAoPeriodoImportadoAberto)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs under xvfb-run on the X platform, with TAVIR_CAPTURAS set";
    Capturas capturas(QString::fromLocal8Bit(pasta), s("caminho"));
    Respondedor respondedor(capturas, Respondedor::Modo::Trecho);
    // A way out of a step that waits for a window that never comes, and of a window's thread
    // that stops.
    const Vigia vigia(std::chrono::seconds(430));
    QTimer::singleShot(400000, [] {
        ADD_FAILURE() << "the road did not end in six minutes and a half";
        // What the road waits on: the windows shown, the modal one first (the output is flushed
        // here, since the exit below skips it).
        QWidget *modal = QApplication::activeModalWidget();
        std::cout << "[ janela modal ] " << (modal ? modal->metaObject()->className() + std::string(" ") + modal->windowTitle().toStdString() : "nenhuma")
                  << std::endl;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                std::cout << "[ janela ] " << w->metaObject()->className() << " " << w->windowTitle().toStdString() << " "
                          << (qobject_cast<QMessageBox *>(w) ? qobject_cast<QMessageBox *>(w)->text().toStdString() : std::string()) << std::endl;
        std::fflush(stdout);
        std::_Exit(2);
    });

    // The record file of this month (the last a new period may have) and its taxpayer.
    const QDate hoje = QDate::currentDate();
    const QString arquivo = tempDir() + s("/escrituracao.txt");
    TOpcoesGeracaoRegistros geracao;
    geracao.QtdLinhas = 300;
    geracao.Semente = 7;
    geracao.Ano = hoje.year();
    geracao.Mes = hoje.month();
    const TResumoGeracaoRegistros resumo = geraArquivoRegistros(arquivo, geracao);
    // The file's responsible person is the holder of the certificate that signs it; the file
    // brings its DeSTDA substitution totals.
    const QString cpfTitular = s("52998224725");
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QList<QByteArray> l = f.readAll().split('\n');
        f.close();
        ASSERT_TRUE(l.value(2).startsWith("|0005|"));
        QList<QByteArray> campos = l[2].split('|');
        campos[4] = cpfTitular.toLatin1();
        l[2] = campos.join('|');
        l = comTotaisST(l, l[0].split('|').value(7));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(l.join('\n'));
    }
    const QList<QStringList> linhas = registros(arquivo);
    ASSERT_GT(linhas.size(), 30);
    ASSERT_EQ(linhas[0].value(1), s("0000"));
    ASSERT_EQ(linhas[2].value(1), s("0005"));
    const QStringList r0000 = linhas[0], r0005 = linhas[2];
    const QString ie = r0000.value(8);
    const QString periodo = hoje.toString(QStringLiteral("MMyyyy"));

    // The state's services on a loopback server (the state identifies its taxpayers by login, so
    // the conclusion asks whether to sign); the road's copy of the installation, its state
    // settings pointing there; the holder's PKCS#12 file in the user's store, kept as KELDOR's
    // "Importar…" keeps it (its intermediate with it), chosen in KELDOR's own window, its password
    // typed; the application certificate's password in the program's secrets.
    ServidorWsTeste servidor;
    ASSERT_GT(servidor.porta(), 0);
    const QString uf = r0000.value(7);
    const QString instalacao = tempDir() + s("/instalacao");
    QString titular;
    preparaAssinaturaPorArquivo(instalacao, secaoUFNoServidor(uf, servidor.url(s("/ws/") + uf)), titular);
    ASSERT_FALSE(HasFatalFailure());

    const TPastasPrograma pastas = pastasDoCaminho(instalacao);
    ASSERT_TRUE(QFileInfo(pastas.dados).isDir() && QFileInfo(pastas.pastaTrava).isDir());
    const QString banco = pastas.dados + s("/TAVIR.fdb");
    // Nothing is offered over the network.
    respondedor.regras.push_back({s("Deseja verificar se tem atualização"), false});

    // What the second start, on a fresh data folder, restores.
    QString arquivoCopia;
    int documentosCopiados = -1;
    {
    // The first start, as the program starts: the working validation context (its preparations
    // behind the wait window), then the database created after its question.
    TContextoValidacao::registraNoModulo([](const QString &texto) { TfrmMsgEsperaContextoValidacao::ShowMsgEspera(texto); },
                                         [] { TfrmMsgEsperaContextoValidacao::HideMsgEspera(); });
    ProgramaIniciado programa(pastas);
    TDM &dm = programa.dm;
    ASSERT_TRUE(programa.criaModulos()) << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(QFileInfo::exists(banco));

    ASSERT_TRUE(programa.mostraJanela(true));
    TFrmPrincipal &principal = *programa.principal;
    QTest::qWait(700);
    capturas.tira(s("janela_principal"));

    passo(1);
    // 1. The taxpayer of the file, typed into the register from its menu screen.
    TRibbonBotao *botaoContribuintes = principal.botao(s("btnContribuintes"));
    ASSERT_NE(botaoContribuintes, nullptr);
    QTest::mouseClick(botaoContribuintes, Qt::LeftButton);
    const ItemMenu menuContribuintes = itemDoMenu(principal, 1);
    ASSERT_NE(menuContribuintes.lista, nullptr) << "the taxpayers' menu screen lists its register";
    capturas.tira(s("menu_contribuintes"));
    QString criticasCadastro;
    quandoAbrirComEntrada<TfrmContribuinte>([&](TfrmContribuinte &f) {
        digitaContribuinte(f, r0000, r0005, ie, capturas);
        clica(f.NavItemConfirmar);
        for (const auto &[campo, mensagem] : f.Criticas())
            criticasCadastro += campo + QStringLiteral(": ") + mensagem + QLatin1Char('\n');
        capturas.tira(s("cadastro_confirmado"));
        clica(f.NavItemFechar);
        // A register that would not save is left as a user leaves it, so that the road goes on
        // to its failure.
        if (f.isVisible()) {
            f.NavItemCancelarClick();
            f.close();
        }
    });
    menuContribuintes.clica();
    EXPECT_TRUE(criticasCadastro.isEmpty()) << criticasCadastro.toStdString();
    const QStringList contribuinte = consulta(banco, QStringLiteral("select CONTRIBUINTE, NOME_EMPR from CONTRIBUINTE where IE = '%1'").arg(ie));
    ASSERT_EQ(contribuinte.size(), 1) << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    const int codigoContribuinte = contribuinte[0].section(QLatin1Char('|'), 0, 0).toInt();

    passo(2);
    // 2. A period of the file's month, of the kind of document its block 9 names.
    QString obrigatoriedadesOferecidas;
    quandoAbrirComEntrada<TfrmMovimento>([&](TfrmMovimento &f) {
        f.selecionaContribuinte(codigoContribuinte);
        digita(f.dbePeriodoFiscal, periodo);
        QTest::mouseClick(f.btnObterPerfil, Qt::LeftButton);
        for (int i = 0; i < f.dlcObrigatoriedade->count(); ++i)
            obrigatoriedadesOferecidas += f.dlcObrigatoriedade->itemData(i).toString();
        f.dlcObrigatoriedade->setCurrentIndex(f.dlcObrigatoriedade->findData(s("S")));
        digita(f.dbeDocSubstituto, s("0"));
        digita(f.dbeComMovimento, s("0"));
        capturas.tira(s("novo_periodo"));
        clica(f.NavItemConfirmar);
        capturas.tira(s("novo_periodo_confirmado"));
        if (f.isVisible())
            f.close();
    });
    QTest::mouseClick(principal.botao(s("btnNovaEscrituracao")), Qt::LeftButton);
    EXPECT_TRUE(obrigatoriedadesOferecidas.contains(QLatin1Char('S'))) << obrigatoriedadesOferecidas.toStdString();
    const QStringList criado =
        consulta(banco, QStringLiteral("select MOVIMENTO from MOVIMENTO where CONTRIBUINTE = %1 and PERIODO_FISCAL = '%2' and OBRIGATORIEDADE = 'S'")
                            .arg(codigoContribuinte)
                            .arg(periodo));
    ASSERT_EQ(criado.size(), 1) << respondedor.caixas.join(QLatin1Char('\n')).toStdString();

    passo(3);
    // 3. The file imported through the validate-and-import form: the taxpayer is updated and the
    // period just created is replaced.
    respondedor.caixas.clear();
    TResultadoImportacaoArquivo importacao;
    const auto importa = [&](const QString &pArquivo, const std::function<void(TFrmValidarArquivo &)> &pDepois) {
        quandoAbrirComEntrada<TFrmValidarArquivo>([&, pArquivo, pDepois](TFrmValidarArquivo &f) {
            digita(f.edtArquivo, pArquivo);
            QTest::keyClick(f.edtArquivo, Qt::Key_Return);
            capturas.tira(s("arquivo_escolhido"));
            clica(f.NavItemValidar);
            importacao = f.UltimoResultado();
            pDepois(f);
            if (f.isVisible())
                clica(f.NavItemFechar);
        });
        QTest::mouseClick(principal.botao(s("btnImportarArquivos")), Qt::LeftButton);
    };
    importa(arquivo, [&](TFrmValidarArquivo &) { capturas.tira(s("importacao_concluida")); });
    ASSERT_TRUE(importacao.Importado) << importacao.Erro.toStdString() << importacao.Criticas.mid(0, 5).join(QLatin1Char('\n')).toStdString()
                                      << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    const QString caixasImportacao = respondedor.caixas.join(QLatin1Char('\n'));
    EXPECT_TRUE(caixasImportacao.contains(QStringLiteral("O Contribuinte: \"%1\" já existe").arg(r0000.value(5)))) << caixasImportacao.toStdString();
    EXPECT_TRUE(caixasImportacao.contains(s("A T E N Ç Ã O"))) << caixasImportacao.toStdString();
    const int m = importacao.Movimento;
    EXPECT_EQ(importacao.MovimentoSubstituido, criado[0].toInt());
    EXPECT_EQ(consulta(banco, QStringLiteral("select PERIODO_FISCAL, OBRIGATORIEDADE, CONTRIBUINTE from MOVIMENTO where MOVIMENTO = %1").arg(m)),
              QStringList{QStringLiteral("%1|S|%2").arg(periodo).arg(codigoContribuinte)});
    EXPECT_EQ(consulta(banco, QStringLiteral("select count(*) from T301_DOCNF where T000_MOVIMENTO = %1").arg(m)),
              QStringList{QString::number(resumo.QtdDocumentos)});
    EXPECT_EQ(consulta(banco, QStringLiteral("select count(*) from MOVIMENTO where PERIODO_FISCAL = '%1'").arg(periodo)), QStringList{s("1")})
        << "the period the file replaced is gone";

    passo(4);
    // 4. A copy of the file with a record the layout does not know: its critiques are listed.
    QFile::copy(arquivo, tempDir() + s("/com_erro.txt"));
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QList<QByteArray> l = f.readAll().split('\n');
        l[19] = "|0XYZ|1|\r";
        QFile g(tempDir() + s("/com_erro.txt"));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
        g.write(l.join('\n'));
    }
    respondedor.caixas.clear();
    QString tituloCriticas;
    int linhasGrade = -1;
    bool abaCriticas = false, botaoNasCriticas = true, botaoNoArquivo = false;
    const auto botaoVisivel = [](QAction *a) {
        for (QObject *o : a->associatedObjects())
            if (auto *b = qobject_cast<QAbstractButton *>(o); b && b->isVisible())
                return true;
        return false;
    };
    importa(tempDir() + s("/com_erro.txt"), [&](TFrmValidarArquivo &f) {
        tituloCriticas = f.GrpCriticas->title();
        linhasGrade = f.PainelCriticas->tvGridCriticas->model() ? f.PainelCriticas->tvGridCriticas->model()->rowCount() : -1;
        abaCriticas = f.PgcPage->currentWidget() == f.Edicao.TshErrosValidacao;
        botaoNasCriticas = botaoVisivel(f.NavItemValidar);
        capturas.tira(s("criticas"));
        // Back on the file tab the file can be read again.
        f.PgcPage->setCurrentWidget(f.TshDados);
        botaoNoArquivo = botaoVisivel(f.NavItemValidar) && f.NavItemValidar->isEnabled();
    });
    ASSERT_FALSE(importacao.Valido);
    ASSERT_TRUE(importacao.CriticasValidador);
    const int n = importacao.CriticasValidador->Count();
    EXPECT_GE(n, 1);
    EXPECT_EQ(tituloCriticas, QStringLiteral("Relatório de críticas. (%1)").arg(n));
    EXPECT_EQ(linhasGrade, n);
    EXPECT_TRUE(abaCriticas);
    EXPECT_FALSE(botaoNasCriticas) << "the action is the file tab's";
    EXPECT_TRUE(botaoNoArquivo);
    EXPECT_TRUE(respondedor.caixas.join(QLatin1Char('\n')).contains(s("Leitura do arquivo concluída com erros. Importação não efetuada!")))
        << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(consulta(banco, QStringLiteral("select count(*) from MOVIMENTO")), QStringList{s("1")}) << "the faulty file wrote nothing";

    passo(5);
    // 5. The imported period opened from the period list.
    bool localizado = false;
    quandoAbrirComEntrada<TfrmMovimento>([&](TfrmMovimento &f) {
        localizado = f.localizaPeriodo(m);
        capturas.tira(s("lista_periodos"));
        if (localizado)
            clica(f.NavItemAbrirMovimento);
        if (f.isVisible())
            f.close();
    });
    QTest::mouseClick(principal.botao(s("btnAbrirFecharArquivo")), Qt::LeftButton);
    EXPECT_TRUE(localizado);
    EXPECT_EQ(dm.MovimentoAberto(), m);
    EXPECT_EQ(consulta(banco, QStringLiteral("select STATUS from MOVIMENTO where MOVIMENTO = %1").arg(m)), QStringList{s("A")});
    QTest::qWait(300);
    // The window says which period is open.
    const QString status = principal.StatusBarPrincipal->Texto(0);
    EXPECT_TRUE(status.startsWith(r0000.value(5)) && status.contains(QStringLiteral("Período: %1/%2").arg(periodo.left(2), periodo.mid(2))))
        << status.toStdString();
    const QLabel *painel = principal.StatusBarPrincipal->findChild<QLabel *>(s("painel0"));
    ASSERT_NE(painel, nullptr);
    EXPECT_LT(painel->geometry().left(), principal.StatusBarPrincipal->width() / 20) << "the description starts at the left edge";
    capturas.tira(s("periodo_aberto"));

    passo(6);
    // 6. The ribbon follows the opened period: its tabs' commands are on, the ones of no period
    // off, and the open button now closes.
    ASSERT_NE(principal.dxRibbon->findChild<QTabBar *>(), nullptr);
    const auto habilitado = [&](const char *pNome) {
        TRibbonBotao *b = principal.botao(QLatin1String(pNome));
        return b && b->isEnabled();
    };
    for (const char *botao : {"btnIdentificacao", "btnSTDA", "btnConcluir", "btnExportar"})
        EXPECT_TRUE(habilitado(botao)) << botao << " follows the open period";
    for (const char *botao : {"btnNovaEscrituracao", "btnImportarArquivos", "btnCopia"})
        EXPECT_FALSE(habilitado(botao)) << botao << " is for no period";
    EXPECT_EQ(principal.botao(s("btnAbrirFecharArquivo"))->Caption(), s("&Fechar Documento"));
    ASSERT_TRUE(abreAba(principal, s("Editar")));
    EXPECT_TRUE(principal.botao(s("btnSTDA"))->isVisible()) << "the DeSTDA period shows its own entry";
    capturas.tira(s("fita_editar"));

    passo(7);
    // 7. "Complementos" -> "Exportar arquivo texto": the period written back as a record file.
    ASSERT_TRUE(abreAba(principal, s("Complementos")));
    QString exportado = tempDir() + s("/exportado.txt");
    bool exportou = false;
    QString criticasExportacao;
    respondedor.caixas.clear();
    quandoAbrirComEntrada<TFrmGerarArqTXT>([&](TFrmGerarArqTXT &f) {
        digita(f.EdtArquivo, exportado);
        capturas.tira(s("exportar_arquivo"));
        clica(f.NavItemExportar);
        exportou = f.fResultadoExportacao;
        // A name of no existing file becomes the period's file name in that folder.
        exportado = QDir::fromNativeSeparators(f.EdtArquivo->text());
        for (const auto &c : f.dmCriticas())
            criticasExportacao += QString::number(c.linha) + QLatin1Char(' ') + c.registro + QLatin1Char(' ') + c.mensagem + QLatin1Char('\n');
        capturas.tira(s("exportacao_concluida"));
        clica(f.NavItemFechar);
        if (f.isVisible())
            f.close();
    });
    QTest::mouseClick(principal.botao(s("btnExportar")), Qt::LeftButton);
    std::cout << "[ exportação ] " << (exportou ? "ok" : "recusada") << ", críticas " << criticasExportacao.toStdString() << ": "
              << respondedor.caixas.join(QLatin1Char('\n')).toStdString() << std::endl;
    // The written file passed the installed layout's validation, so it was kept: no critique,
    // the period's opening record and taxpayer, as many documents as were imported.
    EXPECT_TRUE(exportou) << criticasExportacao.toStdString();
    EXPECT_TRUE(criticasExportacao.isEmpty()) << criticasExportacao.toStdString();
    const QList<QStringList> exportadas = registros(exportado);
    ASSERT_FALSE(exportadas.isEmpty());
    EXPECT_EQ(exportadas[0].value(1), s("0000"));
    EXPECT_EQ(exportadas[0].value(8), ie);
    // The documents: the first record of block C after its opening, as many as the file had.
    QString idDocumento;
    for (const QStringList &l : linhas)
        if (l.value(1).startsWith(QLatin1Char('C')) && l.value(1) != s("C001")) {
            idDocumento = l.value(1);
            break;
        }
    const auto conta = [&idDocumento](const QList<QStringList> &pLinhas) {
        return std::count_if(pLinhas.begin(), pLinhas.end(), [&](const QStringList &l) { return l.value(1) == idDocumento; });
    };
    ASSERT_FALSE(idDocumento.isEmpty());
    // The period holds them, the DeSTDA it delivers does not: blocks 0, G and 9 of the public layout.
    EXPECT_GT(conta(linhas), 0) << idDocumento.toStdString();
    EXPECT_EQ(conta(exportadas), 0) << idDocumento.toStdString();
    {
        QFile f(exportado);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << exportado.toStdString();
        const QStringList faltas = faltasLeiautePublicoDeSTDA(f.readAll());
        EXPECT_TRUE(faltas.isEmpty()) << faltas.join(QLatin1Char('\n')).toStdString();
    }

    passo(8);
    // 8. "Identificação do contribuinte" -> "Responsável": the identification the file brought,
    // in its entry form; one value changed and confirmed.
    ASSERT_TRUE(abreAba(principal, s("Editar")));
    QTest::mouseClick(principal.botao(s("btnIdentificacao")), Qt::LeftButton);
    QTest::qWait(300);
    const ItemMenu menuIdentificacao = itemDoMenu(principal, 223);
    ASSERT_NE(menuIdentificacao.lista, nullptr) << "the identification's menu screen lists \"Responsável\"";
    capturas.tira(s("menu_identificacao"));
    const QString responsavelArquivo = r0005.value(2);
    QString responsavelNaTela;
    bool recusada = false;
    respondedor.caixas.clear();
    quandoAbrirComEntrada<TfrmIdentificacao>([&](TfrmIdentificacao &f) {
        responsavelNaTela = f.edtNOME_RESP->text();
        capturas.tira(s("identificacao_importada"));
        clica(f.NavItemAlterar);
        // The tab of the responsible person, clicked as the user does.
        for (QWidget *w = f.edtNOME_RESP; w && w != &f; w = w->parentWidget())
            if (auto *abasForm = qobject_cast<QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
                abasForm && abasForm->indexOf(w) >= 0) {
                QTest::mouseClick(abasForm->tabBar(), Qt::LeftButton, {}, abasForm->tabBar()->tabRect(abasForm->indexOf(w)).center());
                QTest::qWait(200);
                break;
            }
        EXPECT_TRUE(f.edtNOME_RESP->isVisible()) << "the responsible person's tab shows";
        digita(f.edtNOME_RESP, s("Ana do Caminho"));
        capturas.tira(s("identificacao_alterada"));
        clica(f.NavItemConfirmar);
        capturas.tira(s("identificacao_confirmada"));
        // A row the identification's check refuses is cancelled, as the user would.
        recusada = f.NavItemConfirmar->isEnabled();
        if (recusada)
            clica(f.NavItemCancelar);
        clica(f.NavItemFechar);
        if (f.isVisible())
            f.close();
    });
    menuIdentificacao.clica();
    EXPECT_EQ(responsavelNaTela.trimmed(), responsavelArquivo) << "the form shows what the file brought";
    EXPECT_FALSE(recusada) << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(consulta(banco, QStringLiteral("select T101_NOME_RESP from T101_IDENTIFICACAO where T000_MOVIMENTO = %1").arg(m)),
              QStringList{s("Ana do Caminho")})
        << respondedor.caixas.join(QLatin1Char('\n')).toStdString();

    passo(9);
    // 9. "Editar" -> "DeSTDA": the substitution totals the file brought, in their entry form:
    // the taxpayer's state in the grid with its 250,00; after "Alterar", 1500 typed into that
    // cell and "Confirmar": the state's row and the period's total hold it.
    ASSERT_TRUE(abreAba(principal, s("Editar")));
    bool stdaAbriu = false, stdaRecusada = false, celulaEditada = false;
    QString valorImportado, totalNaTela;
    respondedor.caixas.clear();
    quandoAbrirComEntrada<TfrmLancamentosSTDA>([&](TfrmLancamentosSTDA &f) {
        stdaAbriu = true;
        QTableView &g = *f.dbgSTSubstitutoTributario;
        int linha = -1;
        for (int i = 0; g.model() && i < g.model()->rowCount(); ++i)
            if (g.model()->index(i, f.colunaUF()).data().toString().trimmed() == uf)
                linha = i;
        if (linha >= 0)
            valorImportado = g.model()->index(linha, f.colunaValor(0)).data().toString();
        capturas.tira(s("destda_importada"));
        clica(f.NavItemAlterar);
        QTest::qWait(200);
        if (linha >= 0) {
            const QRect celula = g.visualRect(g.model()->index(linha, f.colunaValor(0)));
            QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, celula.center());
            QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, celula.center());
            QTest::qWait(100);
            if (auto *editor = g.findChild<QLineEdit *>(); editor && editor->isVisible()) {
                celulaEditada = true;
                digita(editor, s("1500"));
                QTest::keyClick(editor, Qt::Key_Tab);
            }
        }
        QTest::qWait(100);
        capturas.tira(s("destda_alterada"));
        clica(f.NavItemConfirmar);
        QTest::qWait(200);
        totalNaTela = f.dbeTotalST->text();
        capturas.tira(s("destda_confirmada"));
        stdaRecusada = f.NavItemConfirmar->isEnabled();
        if (stdaRecusada)
            clica(f.NavItemCancelar);
        clica(f.NavItemFechar);
        if (f.isVisible())
            f.close();
    });
    QTest::mouseClick(principal.botao(s("btnSTDA")), Qt::LeftButton);
    QTest::qWait(300);
    // A menu screen in between: its entry of the declaration.
    if (!stdaAbriu) {
        const ItemMenu menuSTDA = itemDoMenu(principal, 303);
        ASSERT_NE(menuSTDA.lista, nullptr) << "\"DeSTDA\" opens its entry form";
        menuSTDA.clica();
    }
    EXPECT_TRUE(stdaAbriu);
    EXPECT_EQ(valorImportado, s("250,00")) << "the taxpayer's state shows what the file brought";
    EXPECT_TRUE(celulaEditada);
    EXPECT_FALSE(stdaRecusada) << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(totalNaTela, s("1.500,00"));
    EXPECT_EQ(consulta(banco, QStringLiteral("select T545_VL_TOT_DEC_ST from T545_GIEFSTDASTUF where T000_MOVIMENTO = %1 and T545_UF = '%2' "
                                             "and T545_IND_TP_ST = 0")
                                  .arg(m)
                                  .arg(uf)),
              QStringList{s("1500.00")});
    EXPECT_EQ(consulta(banco, QStringLiteral("select T544_IND_OPER || '|' || T544_VL_TOT_ST_DEC from T544_GIEFSTDAST where T000_MOVIMENTO = %1").arg(m)),
              QStringList{s("1|1500.00")});

    passo(10);
    // 10. "Gerar Documento" -> "Iniciar processamento": the conclusion reads the state settings
    // of the installation, writes the period's file and asks whether to sign (answered yes):
    // KELDOR signs it with the holder's certificate, then the capsule is packed, signed with the
    // application's certificate of the installation, into the period's media folder.
    ASSERT_TRUE(abreAba(principal, s("Encerrar")));
    capturas.tira(s("fita_encerrar"));
    // The run of "Gerar Documento" as the user starts it: the stages the window shows and the
    // boxes answered.
    const auto geraDocumento = [&](const QString &pCaptura, QString &pEstagios, QString &pCaixas, UsuarioNoKeldor::Pedido pKeldor) {
        QString titulo;
        respondedor.caixas.clear();
        respondedor.regras.push_back({s("Deseja assinar com certificado digital?"), true});
        quandoAbrirComEntrada<TFrmAssinatura>([&](TFrmAssinatura &f) {
            titulo = f.windowTitle();
            capturas.tira(pCaptura);
            pEstagios += iniciaComKeldor(f, principal, capturas, pCaptura, pKeldor);
            capturas.tira(pCaptura + s("_gerado"));
            if (f.isVisible())
                f.close();
        });
        ASSERT_TRUE(principal.botao(s("btnConcluir"))->isVisible());
        ASSERT_TRUE(habilitado("btnConcluir"));
        QTest::mouseClick(principal.botao(s("btnConcluir")), Qt::LeftButton);
        EXPECT_FALSE(titulo.isEmpty()) << "the conclusion window opened";
        pCaixas = respondedor.caixas.join(QLatin1Char('\n'));
        std::cout << "[ conclusão ] " << pEstagios.toStdString() << pCaixas.toStdString() << std::endl;
        EXPECT_FALSE(pCaixas.contains(s("config_uf.ini"))) << pCaixas.toStdString();
        EXPECT_TRUE(pEstagios.startsWith(s("Arquivo texto gerado com sucesso\n"))) << pEstagios.toStdString();
        EXPECT_TRUE(pEstagios.contains(s("Mídia para transmissão gerada com sucesso."))) << pEstagios.toStdString();
        EXPECT_TRUE(pCaixas.contains(s("Deseja assinar com certificado digital?"))) << pCaixas.toStdString();
        EXPECT_TRUE(pCaixas.contains(s("Processo finalizado!"))) << pCaixas.toStdString();
        if (janelasX::comGerenciador()) {
            EXPECT_GT(respondedor.caixasConferidas, 0) << "the boxes were checked in front";
        }
        respondedor.regras.pop_back();
    };
    // The period's one generation row: its capsule in the taxpayer's media folder, the
    // signature of the holder, the period locked.
    const auto confereGeracao = [&](const QString &pAssinante, const QString &pCaixas) {
        const QStringList g = consulta(
            banco, QStringLiteral("select trim(UF) || '|' || LOCAL_GERACAO || '|' || NOME_ARQUIVO from GERACAO where MOVIMENTO = %1").arg(m));
        ASSERT_EQ(g.size(), 1) << pCaixas.toStdString();
        EXPECT_EQ(g[0].section(QLatin1Char('|'), 0, 0), uf);
        const QString capsula = QDir(g[0].section(QLatin1Char('|'), 1, 1)).filePath(g[0].section(QLatin1Char('|'), 2));
        EXPECT_TRUE(capsula.startsWith(pastas.dados + s("/MidiaTAVIR/"))) << capsula.toStdString();
        EXPECT_GT(QFileInfo(capsula).size(), 1000) << capsula.toStdString();
        EXPECT_EQ(consulta(banco, QStringLiteral("select a.NOME_ASSINANTE || '|' || coalesce(a.CPF, '') from ASSINATURA a "
                                                 "join GERACAO g on g.CODIGO_GERACAO = a.CODIGO_GERACAO where g.MOVIMENTO = %1")
                                     .arg(m)),
                  QStringList{pAssinante + QLatin1Char('|') + cpfTitular});
        EXPECT_EQ(consulta(banco, QStringLiteral("select MOVIMENTO_BLOQUEADO from MOVIMENTO where MOVIMENTO = %1").arg(m)), QStringList{s("S")});
    };
    QString estagiosConclusao, caixasConclusao;
    // The password mistyped once, then typed right: KELDOR asks it again.
    geraDocumento(s("gerar_documento"), estagiosConclusao, caixasConclusao, {"senha-a1", "senha-errada", false, 0, {}, {}});
    confereGeracao(titular, caixasConclusao);
    capturas.tira(s("fita_periodo_gerado"));

    passo(11);
    // 11. "Transmitir": the transmit form delivers the capsule to the state's service on the
    // loopback server; the delivery's receipt shows after it.
    const QString protocolo = s("P20240405000012345678");
    servidor.cenario(s("/ws/") + uf + s("@autorizarTransmissaoDocumento"), s("operacao=autorizarTransmissaoDocumento"),
                     "<corpo><retorno><cod>0</cod><msg>Autorização concedida</msg></retorno><dataInicio>2024-04-05T08:09:10</dataInicio>"
                     "<protTransmissao>" + protocolo.toUtf8() + "</protTransmissao></corpo>");
    servidor.cenario(s("/ws/") + uf + s("@transmitirDocumento"), s("operacao=transmitirDocumento"),
                     "<corpo><retorno><cod>0</cod><msg>Recebido</msg></retorno><dataInicio>2024-04-05T08:10:11</dataInicio>"
                     "<dataFim>2024-04-05T08:10:12</dataFim></corpo>");
    // The update check before the delivery: the state's list names nothing newer.
    QByteArray versoes;
    for (const char *elemento : {"aplicacao", "KELDOR", "regrasValid", "configUF", "dllGnre", "dllTransmissao"})
        versoes += "<" + QByteArray(elemento) + "><MD5/><versao>0.0.0.0</versao></" + elemento + ">";
    servidor.cenario(s("/ws/") + uf + s("@obterVersoesTAVIR"), s("operacao=obterVersoesTAVIR"),
                     "<corpo><retorno><cod>0</cod><msg/></retorno><versoes>" + versoes + "</versoes></corpo>");
    ASSERT_TRUE(habilitado("btnTransmitir")) << "a generated period is delivered next";
    // The state's login, typed into the box the delivery asks it in.
    bool loginPedido = false;
    quandoAbrirComEntrada<TFrmIdentificacaoContribuinte>([&](TFrmIdentificacaoContribuinte &d) {
        loginPedido = true;
        digita(d.edtLogin, s("contribuinte.teste"));
        digita(d.edtSenha, s("senha-do-estado"));
        capturas.tira(s("login_do_estado"));
        QTest::mouseClick(d.btnOk, Qt::LeftButton);
    });
    respondedor.caixas.clear();
    bool reciboAposEntrega = false;
    quandoAbrirPrevia([&](TfrmGenFormPDFPrev &f) {
        reciboAposEntrega = true;
        capturas.tira(s("recibo_apos_transmissao"));
        f.close();
    });
    QString situacaoEntrega;
    QString acimaDaTransmissao;
    quandoAbrirComEntrada<TFrmTransmissao>([&](TFrmTransmissao &f) {
        capturas.tira(s("transmitir"));
        if (QWidget *w = QApplication::activeModalWidget(); w != &f)
            acimaDaTransmissao = w ? QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->windowTitle() : s("nenhuma");
        clica(f.NavItemIniciarProcessamento);
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.NavItemFechar->isEnabled(); }, 30000)) << "the delivery ends";
        if (f.grdUF && f.grdUF->model())
            for (int r = 0; r < f.grdUF->model()->rowCount(); ++r)
                for (int c = 0; c < f.grdUF->model()->columnCount(); ++c)
                    situacaoEntrega += f.grdUF->model()->index(r, c).data().toString() + QLatin1Char('|');
        capturas.tira(s("transmitido"));
        clica(f.NavItemFechar);
        if (f.isVisible())
            f.close();
    });
    QTest::mouseClick(principal.botao(s("btnTransmitir")), Qt::LeftButton);
    const QString caixasEntrega = respondedor.caixas.join(QLatin1Char('\n'));
    std::cout << "[ transmissão ] " << situacaoEntrega.toStdString() << " " << caixasEntrega.toStdString() << std::endl;
    EXPECT_TRUE(acimaDaTransmissao.isEmpty()) << "a window above the transmit form: " << acimaDaTransmissao.toStdString();
    EXPECT_EQ(consulta(banco, QStringLiteral("select t.PROTOCOLO_TRANSMISSAO from TRANSMISSAO t join GERACAO g on "
                                             "g.CODIGO_GERACAO = t.CODIGO_GERACAO where g.MOVIMENTO = %1")
                                 .arg(m)),
              QStringList{protocolo})
        << caixasEntrega.toStdString();
    QStringList operacoes;
    for (const QByteArray &pedido : servidor.pedidos())
        operacoes << QString::fromUtf8(pedido.left(pedido.indexOf('\n')));
    EXPECT_TRUE(operacoes.join(QLatin1Char('\n')).contains(s("/ws/") + uf)) << operacoes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(reciboAposEntrega) << "the receipt shows after the delivery";
    EXPECT_TRUE(loginPedido) << "the state identifies its taxpayer by login";

    passo(12);
    // 12. "Impressos" -> "Recibo" and "Resumo da Declaração": each report's preview saved as a
    // PDF through its own button; its first page rendered, its text read.
    ASSERT_TRUE(abreAba(principal, s("Impressos")));
    respondedor.regras.push_back({s("Deseja visualizar arquivo gerado?"), false});
    const auto imprime = [&](const char *pBotao, const QString &pNome) {
        QString texto;
        bool abriu = false;
        quandoAbrirPrevia([&](TfrmGenFormPDFPrev &f) {
            abriu = true;
            capturas.tira(pNome + s("_previa"));
            texto = salvaPreviaEmPdf(f, tempDir() + QLatin1Char('/') + pNome + s(".pdf"), capturas.proxima(pNome + s("_pdf")));
            if (f.isVisible())
                f.close();
        });
        EXPECT_TRUE(habilitado(pBotao)) << pBotao;
        QTest::mouseClick(principal.botao(QLatin1String(pBotao)), Qt::LeftButton);
        EXPECT_TRUE(abriu) << pBotao << " shows its preview: " << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
        std::cout << "[ " << pNome.toStdString() << " ] " << texto.left(1500).toStdString() << std::endl;
        return texto.simplified();
    };
    const QString textoRecibo = imprime("btnRecibo", s("recibo"));
    EXPECT_TRUE(textoRecibo.contains(r0000.value(5))) << "the taxpayer's name";
    EXPECT_TRUE(textoRecibo.contains(protocolo)) << "the delivery's protocol";
    EXPECT_TRUE(textoRecibo.contains(s("RECIBO DE ENTREGA DE DOCUMENTOS DIGITAIS")));
    EXPECT_TRUE(textoRecibo.contains(titular)) << "the signer";
    const QString textoResumo = imprime("btnReciboAssinatura", s("resumo_declaracao"));
    EXPECT_TRUE(textoResumo.contains(r0000.value(5))) << "the taxpayer's name";
    EXPECT_TRUE(textoResumo.contains(s("RESUMO DA DECLARAÇÃO")));
    EXPECT_TRUE(textoResumo.contains(s("Ana do Caminho"))) << "the responsible person as edited";
    EXPECT_TRUE(textoResumo.contains(titular)) << "the signer";
    respondedor.regras.pop_back();

    passo(13);
    // 13. "Fechar Documento": the period list closes the open period, and the ribbon is the one of
    // no period again.
    ASSERT_TRUE(abreAba(principal, s("Iniciar")));
    quandoAbrirComEntrada<TfrmMovimento>([&](TfrmMovimento &f) {
        capturas.tira(s("periodo_fechado_pela_lista"));
        f.close();
    });
    QTest::mouseClick(principal.botao(s("btnAbrirFecharArquivo")), Qt::LeftButton);
    QTest::qWait(300);
    EXPECT_EQ(dm.MovimentoAberto(), -1);
    EXPECT_EQ(consulta(banco, QStringLiteral("select STATUS from MOVIMENTO where MOVIMENTO = %1").arg(m)), QStringList{s("F")});
    for (const char *botao : {"btnNovaEscrituracao", "btnImportarArquivos", "btnCopia"})
        EXPECT_TRUE(habilitado(botao)) << botao;
    for (const char *botao : {"btnIdentificacao", "btnConcluir", "btnExportar"})
        EXPECT_FALSE(habilitado(botao)) << botao;
    EXPECT_EQ(principal.botao(s("btnAbrirFecharArquivo"))->Caption(), s("&Abrir Documento"));
    capturas.tira(s("fita_sem_periodo"));

    passo(14);
    // 14. The period signed again, with a token: "Abrir Documento" -> the list's "Dados" tab ->
    // "Desbloquear movimento para alteração" (its generation and delivery are dropped, the
    // period stays the original one), "Abrir", and "Gerar Documento" once more, KELDOR signing
    // with the certificate of a SoftHSM2 token (its PIN typed into KELDOR's box).
    preparaToken(tempDir() + s("/softhsm"), cpfTitular, "482913");
    ASSERT_FALSE(HasFatalFailure());
    respondedor.caixas.clear();
    respondedor.regras.push_back({s("SUBSTITUTO agora?"), false});
    bool desbloqueou = false, reaberto = false;
    quandoAbrirComEntrada<TfrmMovimento>([&](TfrmMovimento &f) {
        if (!f.localizaPeriodo(m))
            return;
        const auto clicaAba = [&f](QWidget *pAba) {
            QTest::mouseClick(f.PgcPage->tabBar(), Qt::LeftButton, {}, f.PgcPage->tabBar()->tabRect(f.PgcPage->indexOf(pAba)).center());
            QTest::qWait(200);
        };
        // "Detalhar" shows the selected period's tabs.
        clica(f.NavItemSelecionar);
        QTest::qWait(200);
        clicaAba(f.TshGeracaoTransmissao);
        capturas.tira(s("lista_geracao_transmissao"));
        clicaAba(f.TshDados);
        desbloqueou = f.btnDesbloquear->isVisible() && f.btnDesbloquear->isEnabled();
        if (desbloqueou)
            QTest::mouseClick(f.btnDesbloquear, Qt::LeftButton);
        capturas.tira(s("periodo_desbloqueado"));
        reaberto = f.localizaPeriodo(m);
        if (reaberto)
            clica(f.NavItemAbrirMovimento);
        if (f.isVisible())
            f.close();
    });
    QTest::mouseClick(principal.botao(s("btnAbrirFecharArquivo")), Qt::LeftButton);
    respondedor.regras.pop_back();
    EXPECT_TRUE(desbloqueou) << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(respondedor.caixas.join(QLatin1Char('\n')).contains(s("Você deseja desbloquear este movimento?")))
        << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(consulta(banco, QStringLiteral("select count(*) from GERACAO where MOVIMENTO = %1").arg(m)), QStringList{s("0")});
    EXPECT_EQ(consulta(banco, QStringLiteral("select coalesce(MOVIMENTO_BLOQUEADO, 'N') || DOCUMENTO_SUBSTITUTO from MOVIMENTO where MOVIMENTO = %1").arg(m)),
              QStringList{s("N0")});
    EXPECT_EQ(dm.MovimentoAberto(), m);
    QTest::qWait(300);
    ASSERT_TRUE(abreAba(principal, s("Encerrar")));
    QString estagiosToken, caixasToken;
    geraDocumento(s("gerar_com_token"), estagiosToken, caixasToken, {"482913", {}, true, 0, {}, {}});
    confereGeracao(s("Titular do Token A3"), caixasToken);
    qunsetenv("SOFTHSM2_CONF");
    ASSERT_TRUE(abreAba(principal, s("Iniciar")));
    quandoAbrirComEntrada<TfrmMovimento>([&](TfrmMovimento &f) { f.close(); });
    QTest::mouseClick(principal.botao(s("btnAbrirFecharArquivo")), Qt::LeftButton);
    QTest::qWait(300);
    EXPECT_EQ(dm.MovimentoAberto(), -1);

    passo(15);
    // 15. "Utilitários" -> "Cópias de segurança" -> "Criar cópia de segurança": the period marked
    // in the list and backed up into a folder of the user's.
    ASSERT_TRUE(abreAba(principal, s("Utilitários")));
    ASSERT_TRUE(habilitado("btnCopia"));
    QTest::mouseClick(principal.botao(s("btnCopia")), Qt::LeftButton);
    QTest::qWait(300);
    const ItemMenu menuCopias = itemDoMenu(principal, 252);
    ASSERT_NE(menuCopias.lista, nullptr) << "the backups' menu screen lists \"Criar cópia de segurança\"";
    capturas.tira(s("menu_copias"));
    const QString pastaCopias = tempDir() + s("/copias");
    ASSERT_TRUE(QDir().mkpath(pastaCopias));
    QString situacaoCopia;
    respondedor.caixas.clear();
    quandoAbrirComEntrada<TFrmCopiaSeguranca>([&](TFrmCopiaSeguranca &f) {
        digita(f.edtDiretorio, pastaCopias);
        int linha = -1;
        for (int i = 0; i < int(f.Modelo->Linhas.size()); ++i)
            if (f.Modelo->Linhas[size_t(i)].Movimento == m)
                linha = i;
        if (linha >= 0) {
            const QRect celula = f.cxGridDBTableView1->visualRect(f.Modelo->index(linha, TModeloPeriodosCopia::PeriodoFiscal));
            QTest::mouseClick(f.cxGridDBTableView1->viewport(), Qt::LeftButton, {}, celula.center());
            QTest::keyClick(f.cxGridDBTableView1, Qt::Key_Space);
        }
        capturas.tira(s("copia_marcada"));
        clica(f.NavItemNovo);
        if (linha >= 0)
            situacaoCopia = f.Modelo->Linhas[size_t(linha)].Stat;
        capturas.tira(s("copia_criada"));
        clica(f.NavItemFechar);
        if (f.isVisible())
            f.close();
    });
    menuCopias.clica();
    EXPECT_TRUE(TModeloPeriodosCopia::statusSemErro(situacaoCopia) && situacaoCopia.contains(pastaCopias))
        << situacaoCopia.toStdString() << " / " << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    const QFileInfoList copias = QDir(pastaCopias).entryInfoList(QDir::Files);
    ASSERT_EQ(copias.size(), 1) << "one archive for the one period marked";
    EXPECT_GT(copias[0].size(), 1000);
    arquivoCopia = copias[0].absoluteFilePath();
    documentosCopiados = consulta(banco, QStringLiteral("select count(*) from T301_DOCNF where T000_MOVIMENTO = %1").arg(m)).value(0).toInt();

    // The user leaves: the question is answered yes and the open period is closed.
    respondedor.caixas.clear();
    principal.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !principal.isVisible(); }, 10000));
    EXPECT_TRUE(respondedor.caixas.join(QLatin1Char('\n')).contains(s("Tem certeza que deseja sair do TAVIR?")));
    TfrmContribuinte::MecanismoIdentificacao() = nullptr;
    TDMCopiaSeguranca::defineInstancia(nullptr);
    }

    passo(16);
    // 16. Another data folder (another computer): the program's first start there, and the
    // backup restored from "Cópias de segurança" -> "Restaurar cópia de segurança".
    TPastasPrograma outras = pastas;
    outras.dados = tempDir() + s("/outros_dados");
    outras.pastaTrava = tempDir() + s("/outra_trava");
    ASSERT_TRUE(QDir().mkpath(outras.dados));
    ASSERT_TRUE(QDir().mkpath(outras.pastaTrava));
    const QString outroBanco = outras.dados + s("/TAVIR.fdb");
    {
        ProgramaIniciado programa(outras);
        ASSERT_TRUE(programa.criaModulos()) << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(QFileInfo::exists(outroBanco));
        EXPECT_EQ(consulta(outroBanco, s("select count(*) from MOVIMENTO")), QStringList{s("0")});
        ASSERT_TRUE(programa.mostraJanela(false));
        TFrmPrincipal &principal = *programa.principal;
        QTest::qWait(500);
        ASSERT_TRUE(abreAba(principal, s("Utilitários")));
        QTest::mouseClick(principal.botao(s("btnCopia")), Qt::LeftButton);
        QTest::qWait(300);
        const ItemMenu menuRestaurar = itemDoMenu(principal, 240);
        ASSERT_NE(menuRestaurar.lista, nullptr) << "the backups' menu screen lists \"Restaurar cópia de segurança\"";
        QString situacao;
        respondedor.caixas.clear();
        quandoAbrirComEntrada<TFrmRestauraCopiaSeguranca>([&](TFrmRestauraCopiaSeguranca &f) {
            digita(f.edtArquivo, arquivoCopia);
            if (QTest::qWaitFor([&] { return !f.Modelo->Linhas.empty(); }, 10000)) {
                const QRect celula = f.tvwArquivos->visualRect(f.Modelo->index(0, TModeloArquivosRestauracao::NomeArquivo));
                QTest::mouseClick(f.tvwArquivos->viewport(), Qt::LeftButton, {}, celula.center());
                if (!f.Modelo->Linhas[0].Selecionado)
                    QTest::keyClick(f.tvwArquivos, Qt::Key_Space);
            }
            capturas.tira(s("restauracao_escolhida"));
            clica(f.NavItemRestaurarBackups);
            if (!f.Modelo->Linhas.empty())
                situacao = f.Modelo->Linhas[0].Status;
            capturas.tira(s("restauracao_concluida"));
            clica(f.NavItemFechar);
            if (f.isVisible())
                f.close();
        });
        menuRestaurar.clica();
        EXPECT_TRUE(TModeloArquivosRestauracao::statusSemErro(situacao))
            << situacao.toStdString() << " / " << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
        // The period and its documents are in the other database, its taxpayer with it.
        const QStringList restaurado = consulta(outroBanco, QStringLiteral("select m.MOVIMENTO, m.PERIODO_FISCAL, c.IE from MOVIMENTO m "
                                                                           "join CONTRIBUINTE c on c.CONTRIBUINTE = m.CONTRIBUINTE"));
        ASSERT_EQ(restaurado.size(), 1) << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(restaurado[0].section(QLatin1Char('|'), 1), periodo + QLatin1Char('|') + ie);
        EXPECT_EQ(consulta(outroBanco, QStringLiteral("select count(*) from T301_DOCNF where T000_MOVIMENTO = %1")
                                           .arg(restaurado[0].section(QLatin1Char('|'), 0, 0))),
                  QStringList{QString::number(documentosCopiados)});
        capturas.tira(s("restaurado_na_outra_pasta"));
        respondedor.caixas.clear();
        principal.close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !principal.isVisible(); }, 10000));
        TDMCopiaSeguranca::defineInstancia(nullptr);
    }
    std::cout << "[ capturas ] " << capturas.arquivos.join(QLatin1Char(' ')).toStdString() << std::endl;
}

// The windows of the X server, as "id name" pairs, from xwininfo (the names of the clients that a
// window manager reparents into its frames included).
QList<std::pair<QString, QString>> janelasX()
{
    QProcess x;
    x.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!x.waitForFinished(10000))
        return {};
    QList<std::pair<QString, QString>> out;
    static const QRegularExpression linha(QStringLiteral("^\\s*(0x[0-9a-f]+) \"([^\"]*)\""));
    for (const QString &l : QString::fromUtf8(x.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (const QRegularExpressionMatch m = linha.match(l); m.hasMatch())
            out.append({m.captured(1), m.captured(2)});
    return out;
}

bool visivelNoX(const QString &pId)
{
    QProcess x;
    x.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), pId});
    return x.waitForFinished(10000) && QString::fromUtf8(x.readAllStandardOutput()).contains(QStringLiteral("Map State: IsViewable"));
}

// The installed program's first start under a window manager: the question that creates the
// database is not left under the splash (which stays on top of every window).
TEST(CaminhoDoUsuario, PrimeiroInicioSobGerenciadorDeJanelas)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    const char *gerenciador = std::getenv("TAVIR_GERENCIADOR_JANELAS");
    if (!pasta || !gerenciador || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs under xvfb-run with a window manager, TAVIR_CAPTURAS and TAVIR_GERENCIADOR_JANELAS set";
    // The window manager has taken the screen.
    ASSERT_TRUE(QTest::qWaitFor([] {
        QProcess x;
        x.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        return x.waitForFinished(5000) && QString::fromUtf8(x.readAllStandardOutput()).contains(QStringLiteral("window id"));
    }, 20000)) << gerenciador;
    Capturas capturas(QString::fromLocal8Bit(pasta), s("caminho"));
    const QString casa = tempDir() + s("/casa"), temp = tempDir() + s("/temp");
    ASSERT_TRUE(QDir().mkpath(casa));
    ASSERT_TRUE(QDir().mkpath(temp));
    QProcess programa;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(s("TAVIR_HOME"), casa);
    ambiente.insert(s("TMPDIR"), temp);
    ambiente.insert(s("QT_QPA_PLATFORM"), s("xcb"));
    ambiente.remove(s("TAVIR_CAPTURAS"));
    programa.setProcessEnvironment(ambiente);
    programa.setProcessChannelMode(QProcess::ForwardedChannels);
    programa.start(s(TAVIR_INSTALACAO) + s("/TAVIR"), {});
    ASSERT_TRUE(programa.waitForStarted(10000));
    // The splash's caption: the product name the installed program carries.
    TFileVersionInformation versao;
    versao.GetInfo(s(TAVIR_INSTALACAO) + s("/TAVIR"));
    const QString produto = versao.ProductName().isEmpty() ? s("TAVIR") : versao.ProductName();
    QString caixa;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const auto &[id, nome] : janelasX())
            if (nome.startsWith(s("Confirma")) && visivelNoX(id))
                caixa = id;
        return !caixa.isEmpty();
    }, 60000)) << "the first start asks before it creates the database";
    // The splash has stepped aside while the question shows.
    QStringList aberturaVisivel;
    const bool aberturaSaiu = QTest::qWaitFor([&] {
        aberturaVisivel.clear();
        for (const auto &[id, nome] : janelasX())
            if (nome == produto && visivelNoX(id))
                aberturaVisivel << id;
        return aberturaVisivel.isEmpty();
    }, 3000);
    QTest::qWait(300);
    capturas.tira(s("gerenciador_primeira_pergunta"));
    EXPECT_TRUE(aberturaSaiu) << "the splash " << aberturaVisivel.join(QLatin1Char(' ')).toStdString() << " covers the question";
    EXPECT_TRUE(visivelNoX(caixa));
    EXPECT_FALSE(QFileInfo::exists(casa + s("/TAVIR.fdb"))) << "nothing is created before the answer";
    programa.kill();
    programa.waitForFinished(10000);
}

} // namespace
} // namespace tavir::test
