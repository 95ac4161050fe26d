/*
 * Serves one signing request given on the command line and answers the calling program over a
 * link. Executar prepares the window and enters FormPaint, which reads the arguments, connects,
 * dispatches one operation, then joins the heartbeat thread and closes the link. The signing and
 * extraction operations run inside operacao, which turns TavirError failures into the text of the
 * answer; validation handles its own. Meanwhile the thread keeps the link alive and ends the
 * process when the caller leaves or the time runs out. Both threads share m_respondido, and
 * whichever sets it first is the one that answers.
 */
#include "signer/ui/frm_assinador_zet.h"

#include "platform/paths/app_paths.h"
#include "platform/ui/dialogos.h"
#include "signer/atachador.h"
#include "signer/carrega_dados.h"
#include "signer/classes_excecoes_assinatura_digital_cliente.h"
#include "signer/configuracao_certificados.h"
#include "signer/instalador_cadeias_certificados.h"
#include "signer/servidor_verifica.h"
#include "platform/certstore/openssl_setup.h"
#include "signer/ui/frm_assinar_zet.h"
#include "util/cripto_ini_file.h"
#include "util/file_version_information.h"
#include "util/ini_file.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLoggingCategory>
#include <QScreen>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tavir {

using namespace assinatura_cliente;

namespace {

Q_LOGGING_CATEGORY(lcAssinador, TAVIR_LOG_CATEGORY)

constexpr auto kPulsacao = std::chrono::milliseconds(3000);
// Longest sleep of the heartbeat thread, so a closed link is noticed in about 100 ms although
// heartbeats go out every 3000 ms.
constexpr auto kPasso = std::chrono::milliseconds(100);
//! Exit codes of the ends the heartbeat thread takes.
constexpr int kLigacaoFechada = 3;
constexpr int kPrazoEsgotado = 4;

const QString kIniciadoSozinho =
    QStringLiteral("O KELDOR assina os documentos do TAVIR e é aberto pelo próprio TAVIR.\n"
                   "Para assinar, abra o documento no TAVIR e use \"Encerrar\" > \"Gerar Documento\".");

bool existeArquivo(const QString &f)
{
    return !f.isEmpty() && QFile::exists(f);
}

} // namespace

// A selector passed in is borrowed: the form keeps the plain pointer, so it must outlive the form.
// A null verifier is replaced by the installed one.
TfrmAssinadorZET::TfrmAssinadorZET(QStringList argumentos, TSeletorCertificado *seletor,
                                   std::shared_ptr<ChainVerifier> verificador, QWidget *parent)
    : QWidget(parent), RepositorioPKCS7(TInstaladorCadeiasCertificados::repositorioInstalado()),
      m_args(std::move(argumentos)), m_seletorExterno(seletor),
      m_verificador(verificador ? std::move(verificador) : ChainVerifier::installed())
{
    setObjectName(QStringLiteral("frmAssinadorZET"));
    setWindowTitle(QStringLiteral("Assinatura de arquivo"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(370, 66);
    auto *pnlPrincipal = new QVBoxLayout(this);
    lblDescProcesso = new QLabel(QStringLiteral("Preparando para assinatura do arquivo"), this);
    QFont fonte = lblDescProcesso->font();
    fonte.setPixelSize(13);
    lblDescProcesso->setFont(fonte);
    lblDescDetalheProcesso = new QLabel(QStringLiteral("Iniciando..."), this);
    for (QLabel *l : {lblDescProcesso, lblDescDetalheProcesso}) {
        l->setAlignment(Qt::AlignCenter);
        pnlPrincipal->addWidget(l);
    }
    // m_seletor owns the dialog; m_dialogo and m_seletorExterno only point to it. From here on the
    // operations use m_seletorExterno, wherever the selector came from.
    if (!m_seletorExterno) {
        auto dialogo = std::make_unique<TSeletorCertificadoDialogo>(this);
        m_dialogo = dialogo.get();
        m_seletor = std::move(dialogo);
        m_seletorExterno = m_seletor.get();
    }
}

TfrmAssinadorZET::~TfrmAssinadorZET()
{
    // The thread uses members of this object, and destroying a std::thread that is still joinable
    // ends the program, so it is joined before the members go.
    paraPulsacao();
}

int TfrmAssinadorZET::prazoMaximoSegundos()
{
    const TIniFile ini(TConfiguracaoCertificados::arquivoConfiguracoes());
    const int s = ini.ReadInteger(QStringLiteral("Assinador"), QStringLiteral("PrazoMaximoSegundos"), 600);
    // Zero and negative values fall back to the default: 90 stays 90, while 0 or -5 gives 600.
    return s > 0 ? s : 600;
}

// Returns 0 when started without arguments, otherwise the result of FormPaint.
int TfrmAssinadorZET::Executar()
{
    // Started by hand (no request at all): say what the program is for instead of ending unseen.
    if (m_args.isEmpty()) {
        // Written and flushed before the box opens, so a console user sees the text while the box
        // is waiting.
        std::fprintf(stderr, "%s\n", kIniciadoSozinho.toLocal8Bit().constData());
        std::fflush(stderr);
        MessageBox(this, kIniciadoSozinho, QStringLiteral("Assinador KELDOR"), TIconeMensagem::Informacao);
        return 0;
    }
    FAssinaturaJaRealizada = false;
    TFileVersionInformation versao;
    versao.GetInfo(QCoreApplication::applicationFilePath());
    // Read before FormPaint because caixaErro shows its boxes only when this flag is set.
    fdebug = versao.DebugBuild();
    // Mode "0" never shows the window; its modal boxes still show.
    m_modoOculto = m_args.value(0) == u"0";
    if (!m_modoOculto) {
        lblDescProcesso->setText(QStringLiteral("Preparando para assinatura de arquivo"));
        lblDescDetalheProcesso->setText(QStringLiteral("Iniciando..."));
        // Centres the window by its own middle. For a 1920x1040 area at the origin the centres are
        // (959,519) and (184,32), so the 370x66 window goes to (775,487).
        if (QScreen *tela = QGuiApplication::primaryScreen())
            move(tela->availableGeometry().center() - rect().center());
        // The request runs in this same call, before control returns to an event loop, so events
        // are processed by hand to get the window painted.
        show();
        QCoreApplication::processEvents();
    }
    return FormPaint();
}

int TfrmAssinadorZET::FormPaint()
{
    // A repaint during a modal box of the operation must not start the request again.
    if (FAssinaturaJaRealizada)
        return 0;
    FAssinaturaJaRealizada = true;
    const bool seguir = ProcessarParametros();
    if (seguir) {
        QCoreApplication::processEvents();
        despacha();
    }
    // The thread sends through m_link and polls it, so it must be joined before the link is
    // closed.
    paraPulsacao();
    m_link.close();
    // The exit code tells only whether the parameters were accepted. A cancelled or failed
    // signature also gives 0; its outcome travels in the answer.
    return seguir ? 0 : 1;
}

void TfrmAssinadorZET::caixaErro(const QString &texto)
{
    if (fdebug)
        MessageBox(this, texto, QString(), TIconeMensagem::Erro);
}

// Checks run from cheapest to most dependent: argument count, link identifier, connection, request
// contents, caller, files. Failures before the connection can only be shown by caixaErro; once
// connected they go back through EnviarRetorno. True means fArqAss is filled and the link is up.
bool TfrmAssinadorZET::ProcessarParametros()
{
    // The four are the window mode, the link identifier and the two values handed to
    // TArquivosAssinar::Create.
    if (m_args.size() != 4) {
        caixaErro(QStringLiteral("Quantidade de parametros incorreta"));
        return false;
    }
    FIdentificador = m_args[1];
    // Identifier "0" skips the connection. The request is still parsed, so its errors reach the
    // log, but it then stops at the test of m_ligado below.
    const bool semChamador = FIdentificador == u"0";
    if (!semChamador && winmsg::linkPath(FIdentificador).isEmpty()) {
        caixaErro(QStringLiteral("'%1' não é um identificador de ligação válido.").arg(FIdentificador));
        return false;
    }
    if (!semChamador) {
        m_ligado = m_link.connectTo(FIdentificador);
        if (m_ligado) {
            // Sent from here because the thread's own first heartbeat is due only 3000 ms after it
            // starts.
            m_link.sendHeartbeat();
            QCoreApplication::processEvents();
            iniciaPulsacao();
        }
    }
    try {
        fArqAss = TArquivosAssinar::Create(m_args[2], m_args[3]);
    } catch (const TavirError &e) {
        // Without a link EnviarRetorno has nobody to send to, so the reason is logged as well.
        if (!m_ligado)
            qCWarning(lcAssinador).noquote() << e.message();
        EnviarRetorno(false, e.message());
        return false;
    }
    const QString &s = fArqAss.Sistema;
    const QString naoLocalizada = QStringLiteral("A janela do ") + s + QStringLiteral(" não foi localizada.");
    // The caller is the program that started this process and holds the link.
    if (!m_ligado) {
        qCWarning(lcAssinador).noquote() << naoLocalizada;
        return false;
    }
    // despacha branches on these same names, with TAVIR taking its last three branches. A new name
    // has to be handled in both places.
    if (!(s.isEmpty() || s == u"ZET2" || s == u"PRUMO" || s == u"TAVIR")) {
        EnviarRetorno(false, naoLocalizada);
        return false;
    }
    const QString problema = fArqAss.validaArquivos();
    if (!problema.isEmpty()) {
        EnviarRetorno(false, problema);
        return false;
    }
    if (m_dialogo)
        m_dialogo->setJanelaChamadora(fArqAss.Janela);
    return true;
}

// Sends the single answer of this run: a TRUE or FALSE line, then the text. A successful signature
// gives "TRUE\r\n", the message, "\r\n" and the certificate in Base64.
void TfrmAssinadorZET::EnviarRetorno(bool ok, const QString &texto)
{
    // exchange returns the previous value, so a second call, or one made after the thread has
    // answered at the deadline, leaves without sending.
    if (m_respondido.exchange(true))
        return;
    const QString resposta = (ok ? QStringLiteral("TRUE\r\n") : QStringLiteral("FALSE\r\n")) + texto;
    if (!ok)
        caixaErro(resposta);
    if (m_ligado)
        m_link.sendAnswer(resposta);
    QCoreApplication::processEvents();
}

// Events are processed here because the operations keep the main thread busy; without it the
// labels would not repaint between steps.
void TfrmAssinadorZET::ExibirMensagemProcesso(const QString &titulo, const QString &detalhe)
{
    lblDescProcesso->setText(titulo);
    lblDescDetalheProcesso->setText(detalhe);
    QCoreApplication::processEvents();
}

// The answer separates its parts by line breaks, so a message must not contain them. "a\r\nb"
// becomes "a b"; a lone "\n" vanishes without leaving a space.
QString TfrmAssinadorZET::umaLinha(QString texto)
{
    texto.replace(QLatin1Char('\r'), QLatin1Char(' '));
    texto.remove(QLatin1Char('\n'));
    return texto;
}

// Picks the operation from Sistema first and TipoChamada second, then sends its result. The
// operations report through the three locals, which start as a failure with no text.
void TfrmAssinadorZET::despacha()
{
    bool AssinaturaOk = false;
    QString CertificadoBase64, MensagemFinal;
    try {
        const QString &s = fArqAss.Sistema;
        // Named locals are needed because the operations take several of these fields by non-const
        // reference. Documents are numbered from 1.
        TArquivoAssinar a1 = fArqAss.getArqAss(1), a2 = fArqAss.getArqAss(2);
        if (s.isEmpty()) {
            AssinarArquivoZET(a1.Nome, fArqAss.PKCS7, QString(), a1.Assinado, a1.Assinatura, AssinaturaOk, CertificadoBase64,
                              MensagemFinal);
        } else if (s == u"ZET2" || s == u"PRUMO") {
            AssinarDoisArquivoZET(a1.Nome, fArqAss.PKCS7, a1.Assinado, a1.Assinatura, a2.Assinatura, AssinaturaOk,
                                  CertificadoBase64, MensagemFinal, a2.Nome, a2.Assinado, a1.InformacoesAssinatura,
                                  a2.InformacoesAssinatura, a1.Capsula);
        } else if (fArqAss.TipoChamada == TTipoChamada::tcAssinar) {
            AssinarVariosArquivos(AssinaturaOk, CertificadoBase64, MensagemFinal);
        } else if (fArqAss.TipoChamada == TTipoChamada::tcExtrairCertificadoBase64) {
            ObterCertificadoBase64(AssinaturaOk, CertificadoBase64, MensagemFinal);
        } else {
            // Reached by every TipoChamada other than the two tested above. It yields no
            // certificate, so its successful answer ends with an empty part after the last "\r\n".
            validarAssinaturaHash(a1.Nome, a1.Assinatura, AssinaturaOk, MensagemFinal);
        }
        MensagemFinal = umaLinha(MensagemFinal);
        if (AssinaturaOk)
            EnviarRetorno(true, MensagemFinal + QStringLiteral("\r\n") + CertificadoBase64);
        else
            EnviarRetorno(false, MensagemFinal);
    } catch (const TavirError &e) {
        EnviarRetorno(false, umaLinha(e.message()));
    } catch (const std::exception &e) {
        // operacao and the validation catch TavirError, so other standard exceptions travel up to
        // here and the caller still gets an answer.
        EnviarRetorno(false, umaLinha(QString::fromLocal8Bit(e.what())));
    }
}

// --- Operations ------------------------------------------------------------------------------

QString TfrmAssinadorZET::comCertificado(const QString &motivo, const CertificateRef &certificado) const
{
    // The certificate passed in wins over the one chosen earlier; with neither, the reason is
    // returned untouched.
    const CertificateRef &c = certificado ? certificado : m_certificado;
    if (!c)
        return motivo;
    // Ends the reason as a sentence before appending: "Senha incorreta" becomes "Senha incorreta.
    // Certificado: ...", while a text already ending in ".", "!" or "?" gains no second mark.
    QString t = motivo.simplified();
    if (!t.isEmpty() && !QStringLiteral(".!?").contains(t.back()))
        t += QLatin1Char('.');
    return t + QStringLiteral(" Certificado: ") + descricaoCertificado(*c) + QLatin1Char('.');
}

QWidget *TfrmAssinadorZET::paiDasCaixas()
{
    // A box opened while another modal window is active gets that window as parent, so it is
    // stacked above it rather than behind.
    QWidget *modal = QApplication::activeModalWidget();
    return modal ? modal : this;
}

// Runs corpo with a fresh client and owns the error handling of the operations. corpo must set
// AssinaturaOk to true as its last real step; a cancellation is a normal return with AssinaturaOk
// still false and a message set. Handlers are tried in order, so the general TavirError one has to
// stay last.
template<typename F>
void TfrmAssinadorZET::operacao(F &&corpo, bool &AssinaturaOk, QString &MensagemFinal)
{
    AssinaturaOk = false;
    MensagemFinal.clear();
    // Cleared so that a failure before the choice does not name the certificate of an earlier
    // operation.
    m_certificado.reset();
    // Each failure names its reason once and the certificate by its holder and validity.
    try {
        TClienteAssinatura cliente(*m_seletorExterno, m_verificador);
        cliente.HierarquiasAceitas = {THierarquias::haICPBrasil};
        corpo(cliente);
    } catch (const EAssinaturaDeComprimentoZeroException &) {
        ExibirMensagemProcesso(QStringLiteral("Erro"), QStringLiteral("Erro em módulo criptográfico do Windows."));
        MensagemFinal = comCertificado(
            QStringLiteral("Erro na assinatura digital : Erro desconhecido no módulo criptográfico do Windows. Tente novamente."));
        AssinaturaOk = false;
    } catch (const EProblemaNaVerificacaoDoCertificadoException &e) {
        ExibirMensagemProcesso(QStringLiteral("Erro"), QStringLiteral("Erro no processo de assinatura."));
        AssinaturaOk = false;
        // These five concern a missing or untrusted issuing chain, which importing a chain may
        // cure, so the user is offered that. An expired certificate and the remaining causes only
        // produce a text.
        if (dynamic_cast<const ECertificadoNaoPertenceUmaHierarquiaValida *>(&e) ||
            dynamic_cast<const ECadeiaDeCertificadoIncompletaException *>(&e) ||
            dynamic_cast<const ECertificadoRaizNaoEncontradoException *>(&e) ||
            dynamic_cast<const ECertificadoDaACNaoEncontradoException *>(&e) ||
            dynamic_cast<const ERaizDoCertificadoNaoEstaNaRaizDeConfianca *>(&e))
            ofereceCadeia(e.Certificado(), e.message(), MensagemFinal);
        else if (dynamic_cast<const ECertificadoForaDoPrazoDeValidade *>(&e))
            MensagemFinal = QStringLiteral("Certificado fora do prazo de validade.");
        else
            MensagemFinal = QStringLiteral("ERRO :") + e.message();
        // Uses the certificate carried by the exception, because verification can fail before
        // corpo has stored its choice in m_certificado.
        MensagemFinal = comCertificado(MensagemFinal, e.Certificado());
    } catch (const ESenhaIncorretaError &e) {
        ExibirMensagemProcesso(QStringLiteral("Erro"), QStringLiteral("Senha incorreta."));
        MensagemFinal = comCertificado(e.message() + QStringLiteral(" Foram feitas três tentativas."));
        AssinaturaOk = false;
    } catch (const TavirError &e) {
        ExibirMensagemProcesso(QStringLiteral("Erro"), QStringLiteral("Erro no processo de assinatura."));
        MensagemFinal = comCertificado(QStringLiteral("Erro na assinatura digital : ") + e.message());
        AssinaturaOk = false;
    }
}

// Offers to import the issuing chain and puts the outcome in MensagemFinal. It never turns the
// operation into a success: even after an import the user has to sign again.
void TfrmAssinadorZET::ofereceCadeia(const CertificateRef &certificado, const QString &mensagem, QString &MensagemFinal)
{
    // This runs inside a handler of operacao, and an exception thrown there is not caught by the
    // neighbouring handlers. The local try keeps import errors as a message.
    try {
        QDir().mkpath(RepositorioPKCS7);
        TInstaladorCadeiasCertificados instalador(m_verificador);
        instalador.CaminhoRepositorioPKCS7 = RepositorioPKCS7;
        instalador.setAviso([this](const QString &t) { MessageBox(paiDasCaixas(), t, QString(), TIconeMensagem::Aviso); });
        QString arquivo, autoridade;
        // Fills arquivo and autoridade, which the question and the import below use. When no chain
        // can be offered, the original error goes back without a question.
        if (!instalador.PossivelInstalarCadeiaParaEsteCertificado(certificado, arquivo, autoridade)) {
            MensagemFinal = QStringLiteral("Erro na assinatura digital: ") + mensagem;
            return;
        }
        MessageBox(paiDasCaixas(), mensagem, QString(), TIconeMensagem::Aviso);
        const QString pergunta =
            QStringLiteral("A aplicação detectou que a Autoridade Certificadora do seu certificado é:\r\r") + autoridade +
            QStringLiteral("\r\rÉ possível importar a cadeia de certificados\r"
                           "deste certificado para que seu Windows tenha acesso a ela.\r"
                           "Com esta importação deve ser possível realizar o processo de\r"
                           "assinatura do movimento. Deseja continuar?");
        if (MessageBox(paiDasCaixas(), pergunta, QString(), TIconeMensagem::Pergunta, TBotoesMensagem::OkCancelar) ==
            TRespostaMensagem::Ok) {
            instalador.ImportarPKCS7(arquivo);
            MensagemFinal = QStringLiteral("Uma cadeia de certificados foi instalada! Tente assinar novamente.");
        } else {
            MensagemFinal = QStringLiteral("Instalação da cadeia de certificados cancelada pelo usuário.");
        }
    } catch (const TavirError &e) {
        MensagemFinal = QStringLiteral("Erro ao instalar cadeia de certificados: ") + e.message();
    }
}

// Signs one document: choose the certificate, export it in Base64, open the key, sign. PathPfxApp
// is handed to the certificate choice, and despacha passes it empty.
void TfrmAssinadorZET::AssinarArquivoZET(const QString &NomeArqGerado, const QString &PathPKCS7, const QString &PathPfxApp,
                                         QString &NomeArqAssinado, QString &AssinaturaTmp, bool &AssinaturaOk,
                                         QString &CertificadoBase64, QString &MensagemFinal)
{
    CertificadoBase64.clear();
    const QString s = fArqAss.Sistema;
    operacao(
        [&](TClienteAssinatura &cliente) {
            // A signature left from an earlier run goes first; otherwise, after a cancellation or
            // failure, the old file could be taken for this run's result.
            if (existeArquivo(AssinaturaTmp))
                QFile::remove(AssinaturaTmp);
            ExibirMensagemProcesso(QStringLiteral("Preparando para assinatura de arquivo ") + s,
                                   QStringLiteral("Aguardando seleção do certificado..."));
            CertificateRef cert;
            // False is the user's cancellation, not an error, so the lambda returns normally and
            // AssinaturaOk keeps the false set by operacao.
            if (!cliente.ObterCertificado(cert, PathPKCS7, PathPfxApp)) {
                MensagemFinal = QStringLiteral("Assinatura cancelada pelo usuário.");
                ExibirMensagemProcesso(QStringLiteral("Assinatura cancelada."), QStringLiteral("Assinatura cancelada pelo usuário."));
                return;
            }
            // Stored before the remaining steps so that comCertificado can name the holder if one
            // of them fails.
            m_certificado = cert;
            ExibirMensagemProcesso(QStringLiteral("Preparando para assinatura de arquivo ") + s,
                                   QStringLiteral("Obtendo informações do certificado..."));
            // Filled before signing, so it can hold a value even when signing fails; despacha
            // sends it only on success.
            CertificadoBase64 = QString::fromLatin1(TAtachador::CertificadoBase64(*cert));
            ExibirMensagemProcesso(QStringLiteral("Processando assinatura. Isto pode levar vários minutos."),
                                   QStringLiteral("Assinando documento..."));
            // Signed at the moment the password was given, not when the certificate was chosen.
            cliente.AbrirChave();
            cliente.AssinarDocumento(NomeArqGerado, cert, QDateTime::currentDateTime(), AssinaturaTmp, NomeArqAssinado);
            ExibirMensagemProcesso(QStringLiteral("Finalizando assinatura de arquivo ") + s + QStringLiteral("..."),
                                   QStringLiteral("Assinatura finalizada."));
            // Set only after signing has returned; an exception in an earlier step leaves the
            // result false.
            AssinaturaOk = true;
            MensagemFinal = QStringLiteral("Assinatura realizada com sucesso.");
        },
        AssinaturaOk, MensagemFinal);
}

// Follows the same steps as AssinarArquivoZET for a pair of documents, with one certificate choice
// and one AbrirChave for both. The result is shared: success is reported only once the single
// signing call for the pair has returned.
void TfrmAssinadorZET::AssinarDoisArquivoZET(const QString &NomeArqGerado, const QString &PathPKCS7, QString &NomeArqAssinado,
                                             QString &AssinaturaTmp1, QString &AssinaturaTmp2, bool &AssinaturaOk,
                                             QString &CertificadoBase64, QString &MensagemFinal,
                                             const QString &SegundoNomeArqGerado, QString &SegundoNomeArqAssinado,
                                             QString &PrimeiroArqInfoAssinatura, QString &SegundoArqInfoAssinatura,
                                             QString &NomeCapsula)
{
    CertificadoBase64.clear();
    const QString s = fArqAss.Sistema;
    operacao(
        [&](TClienteAssinatura &cliente) {
            // Both old signatures go before the choice, so a cancelled run leaves neither of them
            // behind.
            for (const QString *f : {&AssinaturaTmp1, &AssinaturaTmp2})
                if (existeArquivo(*f))
                    QFile::remove(*f);
            ExibirMensagemProcesso(QStringLiteral("Preparando para assinatura de arquivo ") + s,
                                   QStringLiteral("Aguardando seleção do certificado..."));
            CertificateRef cert;
            if (!cliente.ObterCertificado(cert, PathPKCS7, QString())) {
                MensagemFinal = QStringLiteral("Assinatura cancelada pelo usuário.");
                ExibirMensagemProcesso(QStringLiteral("Assinatura cancelada."), QStringLiteral("Assinatura cancelada pelo usuário."));
                return;
            }
            m_certificado = cert;
            ExibirMensagemProcesso(QStringLiteral("Preparando para assinatura de arquivo ") + s,
                                   QStringLiteral("Obtendo informações do certificado..."));
            CertificadoBase64 = QString::fromLatin1(TAtachador::CertificadoBase64(*cert));
            ExibirMensagemProcesso(QStringLiteral("Processando assinaturas. Isto pode levar vários minutos."),
                                   QStringLiteral("Assinando documentos..."));
            // Signed at the moment the password was given, not when the certificate was chosen.
            cliente.AbrirChave();
            // A single time value is passed for the pair, taken after AbrirChave.
            cliente.AssinarHashDoisDocumentos(NomeArqGerado, SegundoNomeArqGerado, PathPKCS7, cert, QDateTime::currentDateTime(),
                                              AssinaturaTmp1, AssinaturaTmp2, NomeArqAssinado, SegundoNomeArqAssinado,
                                              PrimeiroArqInfoAssinatura, SegundoArqInfoAssinatura, NomeCapsula);
            ExibirMensagemProcesso(QStringLiteral("Finalizando assinatura de arquivo ") + s + QStringLiteral("..."),
                                   QStringLiteral("Assinatura finalizada."));
            AssinaturaOk = true;
            MensagemFinal = QStringLiteral("Assinatura realizada com sucesso.");
        },
        AssinaturaOk, MensagemFinal);
}

// Signs the whole list in fArqAss with one choice and one opened key. Unlike the one- and
// two-document operations it deletes no earlier signature files here.
void TfrmAssinadorZET::AssinarVariosArquivos(bool &AssinaturaOk, QString &CertificadoBase64, QString &MensagemFinal)
{
    CertificadoBase64.clear();
    const QString s = fArqAss.Sistema;
    operacao(
        [&](TClienteAssinatura &cliente) {
            ExibirMensagemProcesso(QStringLiteral("Preparando para assinatura de arquivo ") + s,
                                   QStringLiteral("Aguardando seleção do certificado..."));
            CertificateRef cert;
            if (!cliente.ObterCertificado(cert, fArqAss.PKCS7, fArqAss.PFXAPP)) {
                MensagemFinal = QStringLiteral("Assinatura cancelada pelo usuário.");
                ExibirMensagemProcesso(QStringLiteral("Assinatura cancelada."), QStringLiteral("Assinatura cancelada pelo usuário."));
                return;
            }
            m_certificado = cert;
            ExibirMensagemProcesso(QStringLiteral("Preparando para assinatura de arquivo ") + s,
                                   QStringLiteral("Obtendo informações do certificado..."));
            CertificadoBase64 = QString::fromLatin1(TAtachador::CertificadoBase64(*cert));
            ExibirMensagemProcesso(QStringLiteral("Processando assinaturas. Isto pode levar vários minutos."),
                                   QStringLiteral("Assinando documentos..."));
            // Signed at the moment the password was given, not when the certificate was chosen.
            cliente.AbrirChave();
            // Receives the request object itself rather than separate names, so file names and
            // options come from what ProcessarParametros loaded and checked.
            cliente.AssinarHashVariosDocumentos(fArqAss, cert, QDateTime::currentDateTime());
            ExibirMensagemProcesso(QStringLiteral("Finalizando assinatura de arquivo ") + s + QStringLiteral("..."),
                                   QStringLiteral("Assinatura finalizada."));
            AssinaturaOk = true;
            MensagemFinal = QStringLiteral("Assinatura realizada com sucesso.");
        },
        AssinaturaOk, MensagemFinal);
}

// Only chooses a certificate and exports it: AbrirChave is not called and nothing is signed.
// AssinaturaOk here means that the extraction worked.
void TfrmAssinadorZET::ObterCertificadoBase64(bool &AssinaturaOk, QString &CertificadoBase64, QString &MensagemFinal)
{
    CertificadoBase64.clear();
    operacao(
        [&](TClienteAssinatura &cliente) {
            ExibirMensagemProcesso(QStringLiteral("Atenção"), QStringLiteral("Preparando para extração do certificado"));
            CertificateRef cert;
            if (!cliente.ObterCertificado(cert, fArqAss.PKCS7, fArqAss.PFXAPP)) {
                MensagemFinal = QStringLiteral("Extração cancelada pelo usuário.");
                ExibirMensagemProcesso(QStringLiteral("Extração cancelada."), QStringLiteral("Assinatura cancelada pelo usuário."));
                return;
            }
            m_certificado = cert;
            CertificadoBase64 = QString::fromLatin1(TAtachador::CertificadoBase64(*cert));
            ExibirMensagemProcesso(QStringLiteral("Atenção"), QStringLiteral("Finalizando extração do certificado."));
            AssinaturaOk = true;
            MensagemFinal = QStringLiteral("Extração realizada com sucesso.");
        },
        AssinaturaOk, MensagemFinal);
}

// Checks an existing signature against the original file. No certificate is chosen, so it bypasses
// operacao and keeps its own try; its messages do not name a certificate.
void TfrmAssinadorZET::validarAssinaturaHash(const QString &pArqOriginal, const QString &pArqAssinatura, bool &AssinaturaOk,
                                             QString &MensagemFinal)
{
    AssinaturaOk = false;
    try {
        const TCarregaDados carrega;
        QString hash;
        // The file's SHA-512 hash, not its contents, is what the signature is checked against.
        carrega.CarregaHashArquivoParaMemoria(pArqOriginal, THashlAgorithm::haSHA512, hash);
        QByteArray assinatura = carrega.CarregaArquivoParaMemoria(pArqAssinatura).toLatin1();
        // The signature and the signer's chain, against the trust anchors.
        TServidorVerifica verifica(m_verificador);
        verifica.HierarquiasAceitas = {THierarquias::haICPBrasil};
        verifica.VerificarArquivoZETAssinado = false;
        verifica.ArquivoAtachado = false;
        // The signature is detached, so the signed content must be supplied. It is the hash in the
        // form given by TextoLargo, the client's own helper; passing the plain hash text would
        // change the bytes being compared.
        verifica.ConteudoDesatachado = TClienteAssinatura::TextoLargo(hash);
        // Failures arrive as TavirError and skip the two lines below, leaving AssinaturaOk false
        // with the reason as message.
        verifica.VerificarAssinatura(assinatura, true);
        AssinaturaOk = true;
        MensagemFinal = QStringLiteral("Arquivo validado com sucesso");
    } catch (const TavirError &e) {
        MensagemFinal = e.message();
    }
}

// --- Heartbeat -------------------------------------------------------------------------------

void TfrmAssinadorZET::iniciaPulsacao()
{
    // Assigning to a std::thread that is still joinable ends the program, so a second start is
    // ignored.
    if (m_pulsacao.joinable())
        return;
    // Reset before the thread exists, so no lock is needed here.
    m_pararPulsacao = false;
    m_pulsacao = std::thread([this] { idtcPoolingRun(); });
}

// Stops the thread and waits for it. It may be called repeatedly, or with no thread started:
// FormPaint and the destructor both call it.
void TfrmAssinadorZET::paraPulsacao()
{
    {
        // Changing the flag under the mutex keeps it from falling between the thread's test and
        // its sleep, where the wake-up would be lost. The lock is released before the join, since
        // the thread needs the mutex to leave its wait.
        std::lock_guard lock(m_mutexPulsacao);
        m_pararPulsacao = true;
    }
    m_acordaPulsacao.notify_all();
    if (m_pulsacao.joinable())
        m_pulsacao.join();
}

// Body of the heartbeat thread. Each pass checks, in this order, a stop request, a closed link,
// the deadline and the next heartbeat. The mutex is held except while waiting, so paraPulsacao may
// have to wait for the current pass to end.
void TfrmAssinadorZET::idtcPoolingRun()
{
    using clock = std::chrono::steady_clock;
    const auto inicio = clock::now();
    // Read once, when the thread starts. The limit covers the whole request from then on,
    // including the time the user spends choosing a certificate and typing a password.
    const int prazoSegundos = prazoMaximoSegundos();
    const auto prazo = inicio + std::chrono::seconds(prazoSegundos);
    auto proxima = inicio + kPulsacao;
    std::unique_lock lock(m_mutexPulsacao);
    while (!m_pararPulsacao) {
        // Sleeps until the nearer of one step or the next heartbeat: at 2950 ms the candidates are
        // 3050 and 3000, so it wakes at 3000. The predicate also absorbs spurious wake-ups.
        m_acordaPulsacao.wait_until(lock, std::min(clock::now() + kPasso, proxima), [this] { return m_pararPulsacao; });
        if (m_pararPulsacao)
            break;
        // The program gave up waiting: nobody is left to answer.
        if (m_link.peerClosed()) {
            // With the answer already given, a closed link is the normal end; the thread leaves
            // and the main thread finishes by itself.
            if (m_respondido)
                return;
            qCWarning(lcAssinador) << "o programa fechou a ligação; assinatura abandonada";
            // The main thread may be inside a modal box or a signing call and cannot be unwound
            // from here. _Exit ends the process at once, without running destructors or exit
            // handlers.
            std::_Exit(kLigacaoFechada);
        }
        const auto agora = clock::now();
        // Claims the answer with the same exchange as EnviarRetorno, so a result finishing at this
        // moment and the timeout text cannot both be sent.
        if (agora >= prazo) {
            // The frame is queued whole before the process ends; the socket delivers it.
            if (!m_respondido.exchange(true))
                m_link.sendAnswer(QStringLiteral("FALSE\r\nTempo máximo de %1 segundos para a assinatura esgotado.")
                                      .arg(prazoSegundos));
            std::_Exit(kPrazoEsgotado);
        }
        if (agora >= proxima) {
            // A heartbeat that cannot be sent means the link is lost, which ends the process only
            // while the answer is still owed.
            if (!m_link.sendHeartbeat() && !m_respondido)
                std::_Exit(kLigacaoFechada);
            // Counts from the planned time, not from now, so delays do not add up: a heartbeat
            // sent at 3040 ms is still followed by one due at 6000.
            proxima += kPulsacao;
        }
    }
}

} // namespace tavir
