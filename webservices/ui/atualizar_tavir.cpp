/*
 * Checks, on a worker thread, for newer published versions of the program and its data files, then
 * fetches and installs them. run calls Download, which finds the home state and hands one state
 * after another to ManipulaArquivoARecebe until each artefact's outcome in m_retorno is settled.
 * For each state the version list comes by web service or FTP, RecebeArquivos downloads and
 * unpacks what is newer, and installation follows once all artefacts were examined. Widget updates
 * go through naUI, which blocks the worker until the UI thread has run them, or postaUI, which
 * does not wait. Mutexes guard the log, the current client and the pending call.
 */
#include "webservices/ui/atualizar_tavir.h"

#include "layout/contexto_zet.h"
#include "platform/errors/errors.h"
#include "platform/outside/ftp_client.h"
#include "platform/outside/outside_settings.h"
#include "platform/paths/app_paths.h"
#include "platform/ui/aplicacao.h"
#include "platform/zip/zip_archive.h"
#include "updater/pacote_atualizacao.h"
#include "util/fiscal_codes.h"
#include "util/ini_file.h"
#include "util/string_cipher.h"
#include "webservices/configuracao_uf.h"
#include "webservices/configuracoes_proxy.h"
#include "webservices/interface_transmissor.h"
#include "webservices/ui/frm_atualizar_tavir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavir {

namespace {

QString txt(const char *pTexto) { return QString::fromUtf8(pTexto); }

//! The check was stopped by the window going away.
class ECancelamento : public TavirError
{
public:
    ECancelamento() : TavirError(QStringLiteral("Verificação de atualização cancelada.")) {}
};

const QString kTraco = QString(76, QLatin1Char('-'));

//! The states the user chooses from, each code with its name ("MG - Minas Gerais").
QStringList estados()
{
    QStringList linhas;
    // Offers 27 codes. "DV", which Download tries as a last resort, is not among them, so the user
    // cannot pick it here.
    for (const char *uf : {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                           "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"})
        linhas << txt(uf) + txt(" - ") + nomeEstado(txt(uf));
    return linhas;
}

//! The state's code of a chosen line: the text before " - ".
QString codigoDaLinha(const QString &pLinha) { return pLinha.section(txt(" - "), 0, 0).trimmed(); }

//! The largest file an update archive may unpack to.
constexpr qint64 kMaiorArtefato = qint64(512) << 20;

// rename() replaces an existing destination in one step, so a reader finds either the old file or
// the new one, never half of it. It cannot move across file systems, so the Temp folder and the
// installed files must share one; otherwise this returns false and the destination is untouched.
bool renomeia(const QString &pOrigem, const QString &pDestino)
{
    return std::rename(QFile::encodeName(pOrigem).constData(), QFile::encodeName(pDestino).constData()) == 0;
}

} // namespace

//! One call waiting on the UI thread.
struct TChamadaUI
{
    // Runs on the UI thread while the worker is blocked in naUI, so it may capture the worker's
    // locals by reference. The three fields below change only under m_mutexChamada, because both
    // threads read them to decide who may still touch the call.
    std::function<void()> funcao;
    bool rodando = false;
    bool feita = false;
    // Holds what funcao threw, so that naUI can throw it again on the worker thread; null when the
    // call succeeded.
    std::exception_ptr erro;
};

TServicosAtualizacao servicosAtualizacaoPadrao(TServicosAtualizacao s)
{
    // Fills in only the services the caller left empty, so one of them can be replaced without
    // supplying the others. No default is set here for escolhe or encerraPrograma: Download tests
    // the second before calling it but not the first, so a caller must provide escolhe when no
    // home state may be stored yet.
    if (!s.arquivoIni)
        s.arquivoIni = [] { return TConfiguracoesProxy::arquivoConfiguracoes(); };
    if (!s.constroiIni)
        s.constroiIni = [] {};
    if (!s.consultaUFs)
        s.consultaUFs = [](const QString &) { return QStringList(); };
    if (!s.versaoRegras)
        s.versaoRegras = [] { return QString(); };
    if (!s.versaoConfiguracao)
        s.versaoConfiguracao = [] {
            return TConfiguracaoUF::ObterConfiguracaoUf(QString())->Versao;
        };
    if (!s.defineVersaoConfiguracao)
        s.defineVersaoConfiguracao = [](const QString &) {};
    if (!s.validaRegras)
        s.validaRegras = [](const QString &pPasta) {
            // The received rules are loaded into a temporary context that is dropped on return;
            // only the success flag is kept. instalaArtefato needs that answer before it replaces
            // the rules file.
            TContextoZET candidato;
            return candidato.carregarContextoTxt(pPasta);
        };
    if (!s.recarregaContexto)
        s.recarregaContexto = [] { return true; };
    if (!s.criaTransmissor)
        s.criaTransmissor = [](const TConfiguracaoUF &c) { return TConfiguracaoUF::ObterConfigIntefaceTransmisssao(c); };
    if (!s.iniciaAtualizador)
        s.iniciaAtualizador = [](const QString &p) { return QProcess::startDetached(p, {}); };
    if (s.programaEmExecucao.isEmpty())
        s.programaEmExecucao = QCoreApplication::applicationFilePath();
    if (s.atualizador.isEmpty())
        s.atualizador = AppPaths::installDir() + txt("/AtualizacaoTAVIR");
    if (s.arquivoCA.isEmpty())
        s.arquivoCA = OutsideSettings::read().transport.caFile;
    return s;
}

TAtualizarTAVIR::TAtualizarTAVIR(QPlainTextEdit *pMemoStatus, QLabel *plblProgresso, QProgressBar *pProgressBarArquivo,
                                 QProgressBar *pProgressBarLstArquivos, TFrmAtualizarTAVIR *pFormAtualizacao,
                                 TServicosAtualizacao pServicos)
    : MemoStatus(pMemoStatus), lblProgresso(plblProgresso), cxProgressBarArquivo(pProgressBarArquivo),
      cxProgressBarLstArquivos(pProgressBarLstArquivos), FormAtualizacao(pFormAtualizacao),
      m_servicos(servicosAtualizacaoPadrao(std::move(pServicos))), m_retorno(std::make_unique<TRetornoAtualizacao>())
{
    // The posted calls go to an object of the window's: they go with it.
    m_contextoUI = new QObject(pFormAtualizacao);
}

TAtualizarTAVIR::~TAtualizarTAVIR()
{
    // The worker uses this object's members until run returns, so destruction first cancels and
    // then waits for the thread. Waiting alone could last as long as a whole transfer.
    cancela();
    wait();
}

std::unique_ptr<TAtualizarTAVIR> TAtualizarTAVIR::Criar(QPlainTextEdit *pMemoStatus, QLabel *plblProgresso,
                                                        QProgressBar *pProgressBarArquivo, QProgressBar *pProgressBarLstArquivos,
                                                        TFrmAtualizarTAVIR *pFormAtualizacao, TServicosAtualizacao pServicos)
{
    // The thread starts only after construction is complete, since run uses the members at once.
    // The caller owns the result, and destroying it cancels the check.
    auto t = std::make_unique<TAtualizarTAVIR>(pMemoStatus, plblProgresso, pProgressBarArquivo, pProgressBarLstArquivos,
                                               pFormAtualizacao, std::move(pServicos));
    t->start();
    return t;
}

void TAtualizarTAVIR::cancela()
{
    // The flag must be set before the client is looked up. ConfiguraCliente publishes its client
    // under the same mutex and then reads the flag, so whichever side comes second sees the other
    // and the client is cancelled in both orders.
    m_cancelado = true;
    {
        std::lock_guard<std::mutex> l(m_mutexCliente);
        if (m_cliente)
            m_cliente->cancel();
    }
    // Taking the mutex before notifying closes the gap in which naUI has tested its condition but
    // is not yet asleep. Without it the wake-up could be lost and the worker would stay blocked.
    std::lock_guard<std::mutex> l(m_mutexChamada);
    m_cond.notify_all();
}

QStringList TAtualizarTAVIR::Log() const
{
    // The copy is made while the lock is held, so a caller on another thread gets a consistent
    // list while the worker keeps adding lines.
    std::lock_guard<std::mutex> l(m_mutexLog);
    return fLog;
}

QString TAtualizarTAVIR::arquivoLog() { return AppPaths::programDir() + txt("/conexao_ftp.log"); }

void TAtualizarTAVIR::verificaCancelamento() const
{
    if (m_cancelado)
        throw ECancelamento();
}

// --- the UI thread ------------------------------------------------------------------------------

void TAtualizarTAVIR::naUI(const std::function<void()> &pFuncao)
{
    // Runs pFuncao on the UI thread and returns when it has finished, throwing ECancelamento if
    // the check is cancelled before it starts. It is meant for the worker: called from the UI
    // thread it would wait for an event that the same thread has to deliver.
    verificaCancelamento();
    // Shared between the worker and the queued event, because after a cancellation the event may
    // be delivered when this function has already left.
    auto chamada = std::make_shared<TChamadaUI>();
    chamada->funcao = pFuncao;
    {
        std::lock_guard<std::mutex> l(m_mutexChamada);
        m_chamada = chamada;
    }
    // A null pointer means the window's object is gone, which is treated like a cancellation.
    QObject *contexto = m_contextoUI.data();
    if (!contexto)
        throw ECancelamento();
    QMetaObject::invokeMethod(
        contexto,
        [this, chamada] {
            {
                std::lock_guard<std::mutex> l(m_mutexChamada);
                // Refused once the check is cancelled: nothing writes into a closing window.
                if (m_cancelado || chamada->feita)
                    return;
                // From here on the worker may not leave, even if cancelled: funcao may hold
                // references to locals of the worker's stack. Setting this under the mutex makes
                // the choice between running and abandoning the call exclusive.
                chamada->rodando = true;
            }
            // An exception must not escape into the Qt event loop, so it is caught here and
            // carried to the worker. The function runs without the mutex, which leaves cancela
            // free to take it meanwhile.
            std::exception_ptr erro;
            try {
                chamada->funcao();
            } catch (...) {
                erro = std::current_exception();
            }
            std::lock_guard<std::mutex> l(m_mutexChamada);
            chamada->erro = erro;
            chamada->rodando = false;
            chamada->feita = true;
            m_cond.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> l(m_mutexChamada);
    // Wakes for a finished call, or for a cancellation while the call has not begun. A call
    // already running is waited for to its end.
    m_cond.wait(l, [&] { return chamada->feita || (m_cancelado && !chamada->rodando); });
    m_chamada.reset();
    if (!chamada->feita) {
        // Marks the abandoned call as done, so that a late event finds feita set and returns
        // without using references that are no longer valid.
        chamada->feita = true;
        throw ECancelamento();
    }
    if (chamada->erro)
        std::rethrow_exception(chamada->erro);
}

void TAtualizarTAVIR::postaUI(const std::function<void()> &pFuncao)
{
    // Does not wait, so pFuncao must capture by value whatever belongs to the worker's stack. The
    // flag is tested again on delivery because a cancellation can come between posting and
    // running. After a cancellation this drops the call silently, where naUI throws.
    if (m_cancelado || !m_contextoUI)
        return;
    QMetaObject::invokeMethod(
        m_contextoUI.data(),
        [this, pFuncao] {
            if (!m_cancelado)
                pFuncao();
        },
        Qt::QueuedConnection);
}

void TAtualizarTAVIR::memo(const QString &pTexto)
{
    // Waits for the UI thread like any naUI call, so writing a status line is also a point where a
    // cancelled run stops with ECancelamento.
    naUI([this, pTexto] {
        if (MemoStatus)
            MemoStatus->appendPlainText(pTexto);
    });
}

void TAtualizarTAVIR::log(const QString &pTexto)
{
    const QDateTime agora = QDateTime::currentDateTime();
    const QString linha = agora.toString(txt("dd/MM/yyyy hh:mm:ss.")) + QString::number(agora.time().msec()) + txt(" - ") + pTexto;
    QByteArray conteudo;
    {
        // The text is built under the lock and written after it is released, so a slow disk does
        // not hold up a thread calling Log.
        std::lock_guard<std::mutex> l(m_mutexLog);
        fLog << linha;
        conteudo = fLog.join(txt("\r\n")).toUtf8() + "\r\n";
    }
    // Owner only; a failed write is not an error of the check.
    const QByteArray nome = QFile::encodeName(arquivoLog());
    // Each call truncates the file and writes the complete log again, so it holds just the lines
    // of this object. O_NOFOLLOW makes the open fail if the name is a symbolic link. The mode
    // given here counts only when the file is created, hence the fchmod below for one that already
    // exists.
    const int fd = ::open(nome.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ::fchmod(fd, 0600);
    qsizetype feito = 0;
    // write may accept fewer bytes than asked, so the loop goes on from the count reached; a call
    // interrupted by a signal is tried again.
    while (feito < conteudo.size()) {
        const ssize_t n = ::write(fd, conteudo.constData() + feito, size_t(conteudo.size() - feito));
        if (n <= 0 && errno != EINTR)
            break;
        if (n > 0)
            feito += n;
    }
    ::close(fd);
}

QString TAtualizarTAVIR::local(const QString &pRelativo) const { return AppPaths::resolve(pRelativo); }

// --- the run -----------------------------------------------------------------------------------

void TAtualizarTAVIR::run()
{
    // An exception leaving a thread's run would end the whole program, so failures stop here and
    // go to the log. log does not pass through naUI, which is why it still works after a
    // cancellation.
    try {
        log(txt("Iniciando a verificação de atualização"));
        Download();
    } catch (const ECancelamento &) {
        log(txt("Verificação de atualização cancelada"));
    } catch (const std::exception &e) {
        log(txt(">>> Exceção: ") + mensagemDaExcecao(e));
    }
}

bool TAtualizarTAVIR::resolvido() const
{
    // Retorno is a pointer to member that selects this artefact's outcome inside m_retorno. One
    // unsettled artefact is enough to make Download try another state.
    for (const TArtefatoAtualizacao &a : artefatosAtualizacao())
        if (!statusResolvido(((*m_retorno).*a.Retorno)->StatusEnvio))
            return false;
    return true;
}

TRetornoEnvio &TAtualizarTAVIR::retornoDe(const TArtefatoAtualizacao &pArtefato) const
{
    // The reference points into m_retorno, so writing through it changes the result of the run. It
    // is valid until Download replaces that object.
    return *((*m_retorno).*pArtefato.Retorno);
}

void TAtualizarTAVIR::Download()
{
    // 1
    naUI([this] { m_proxy = TConfiguracoesProxy::ObterConfiguracoes(); });
    m_retorno = std::make_unique<TRetornoAtualizacao>();
    bool fechar = false;
    // The steps sit in a lambda so that an early return, such as a missing configuration file or a
    // refused choice of state, leaves only these steps. Step 10, which decides on the updater and
    // on closing the window, still runs.
    [&] {
        // 2
        log(txt("Carregando arquivo de configuração"));
        const QString config = AppPaths::readPath(txt("config_uf.ini"));
        if (!QFileInfo(config).isFile()) {
            log(txt("Arquivo de configuração não encontrado: ") + AppPaths::programDir() + txt("/config_uf.ini"));
            memo(txt("Arquivo \"config_uf.ini\" não existe ou está corrompido! Por favor, reinstale o TAVIR."));
            return;
        }
        // 3
        log(txt("Recuperando UF de origem no ini"));
        // If the ini file does not exist it is built before it is read. An absent UFOrigem reads
        // as an empty string, which leads to the question to the user below.
        naUI([this] {
            const QString ini = m_servicos.arquivoIni();
            if (!QFileInfo::exists(ini))
                m_servicos.constroiIni();
            m_ufOrigem = TIniFile(ini).ReadString(txt("Parametros"), txt("UFOrigem"), QString()).trimmed();
        });
        if (m_ufOrigem.isEmpty()) {
            log(txt("Solicitando ao usuário que informe a sua UF"));
            naUI([this] {
                // A choice of "MG - Minas Gerais" yields "MG". An empty choice yields an empty
                // code, which is not stored, and the run is then given up.
                m_ufOrigem = codigoDaLinha(m_servicos.escolhe(txt("Selecione a UF de origem."), txt("Descrição:"), estados()));
                if (!m_ufOrigem.isEmpty())
                    TIniFile(m_servicos.arquivoIni()).WriteString(txt("Parametros"), txt("UFOrigem"), m_ufOrigem);
            });
            if (m_ufOrigem.isEmpty()) {
                log(txt("Processo abortado pelo usuário."));
                memo(txt("Processo abortado pelo usuário."));
                return;
            }
        }
        // 4
        log(txt("UF de origem: ") + m_ufOrigem);
        // These remember what the database's states already covered, so that steps 7 and 8 do not
        // repeat a state. With home state MG and query results SP and MG, step 7 is skipped, and
        // DV is tried only if something is still unsettled.
        bool examinouOrigem = false, examinouDV = false;
        const auto examina = [&](const QString &uf) {
            verificaCancelamento();
            log(txt("Recuperando configurações da UF: ") + uf);
            ManipulaArquivoARecebe(uf);
            examinouOrigem = examinouOrigem || uf == m_ufOrigem;
            examinouDV = examinouDV || uf == QLatin1String("DV");
        };
        // 5, 6
        for (const char *sql : {"SELECT DISTINCT UF FROM CONTRIBUINTE ",
                                "SELECT DISTINCT UF FROM INSCRICOESSUBSTITUTAS WHERE UF NOT IN (  SELECT DISTINCT UF    FROM CONTRIBUINTE)"}) {
            // The second query adds states found only among the substitute registrations. Later
            // states are tried only for artefacts that earlier ones left unsettled, and the loop
            // stops as soon as none is left.
            QStringList ufs;
            naUI([&] { ufs = m_servicos.consultaUFs(txt(sql)); });
            for (const QString &uf : ufs) {
                if (resolvido())
                    break;
                if (!uf.trimmed().isEmpty())
                    examina(uf.trimmed());
            }
        }
        // 7
        if (!resolvido() && !examinouOrigem)
            examina(m_ufOrigem);
        // 8
        if (!resolvido() && m_ufOrigem != QLatin1String("DV") && !examinouDV)
            examina(txt("DV"));
        // 9
        const bool peloTransmissor = FormAtualizacao->AbertaPelaTransmissao();
        if (!resolvido()) {
            log(txt("Não foi possível verificar a versão"));
            naUI([this] {
                FormAtualizacao->Atualizou = false;
                FormAtualizacao->mostraMensagem(txt("Não foi possível verificar a atualização do TAVIR!"), true);
            });
            fechar = peloTransmissor;
        } else {
            log(txt("Verificação de versão realizada com sucesso"));
            // When a transmission opened the window there is no message on success: Atualizou
            // carries the answer, and step 10 closes the window unless a new program was fetched.
            naUI([this, peloTransmissor] {
                FormAtualizacao->Atualizou = true;
                if (!peloTransmissor)
                    FormAtualizacao->mostraMensagem(txt("Sua versão já está atualizada."), false);
            });
        }
    }();
    // 10
    if (!m_baixouAplicacao) {
        if (FormAtualizacao->AbertaPelaTransmissao() && FormAtualizacao->Atualizou)
            fechar = true;
    } else if (!QFileInfo(m_servicos.atualizador).isFile()) {
        memo(txt("O executável \"AtualizacaoTAVIR\" não foi encontrado na pasta de instalação do sistema."));
        memo(txt("Falha na Atualização do aplicativo, favor reinstale o sistema."));
    } else {
        log(txt("Iniciando o atualizador: ") + m_servicos.atualizador);
        // Starting the updater also resets Atualizou, which step 9 may have set to true.
        // encerraPrograma is optional. If the updater cannot be started, the program goes on and
        // the memo tells the user.
        naUI([this] {
            if (m_servicos.iniciaAtualizador(m_servicos.atualizador)) {
                // The updater waits for this program to end; nothing is transmitted meanwhile.
                FormAtualizacao->Atualizou = false;
                if (m_servicos.encerraPrograma)
                    m_servicos.encerraPrograma();
            } else {
                MemoStatus->appendPlainText(txt("Falha na Atualização do aplicativo, favor reinstale o sistema."));
            }
        });
        fechar = FormAtualizacao->EncerrarPrograma() || FormAtualizacao->AbertaPelaTransmissao();
    }
    if (fechar)
        postaUI([this] { FormAtualizacao->close(); });
}

// --- one state ---------------------------------------------------------------------------------

void TAtualizarTAVIR::ManipulaArquivoARecebe(const QString &pUF)
{
    // Deals with one state from configuration to installation. An ordinary failure is logged and
    // shown but not passed on, so Download can go on to the next state; only a cancellation leaves
    // as an exception.
    m_uf = pUF;
    std::unique_ptr<FtpClient> dono;
    FtpClient *cliente = nullptr;
    std::unique_ptr<TConfiguracaoUF> config;
    // 2
    log(txt("Iniciando configuração do componente para UF: ") + pUF);
    memo(kTraco);
    memo(txt("UF: ") + pUF);
    memo(kTraco);
    try {
        config = TConfiguracaoUF::ObterConfiguracaoUf(pUF);
        // 1, 3
        ConfiguraCliente(*config, cliente, dono);
        // 4
        fArquivoVersao = criaArquivoVersoes();
        // The list is created anew for each state, so sizes and outcomes of the previous server
        // are not carried over. What must last between states is kept in m_retorno.
        flstArquivo = criaListaArquivos();
        fVersaoXml = std::make_unique<TVersaoXml>();
        // 5
        if (config->MecanismoVerificaVersao == QLatin1String("W"))
            CarregaArquivoVersoesViaWS(*config);
        else
            CarregaArquivoVersoesViaFTP(*config);
        // 6
        RecebeArquivos(*config);
    } catch (const ECancelamento &) {
        // dono is destroyed when this function is left, so the shared pointer is cleared first.
        // Otherwise cancela, on another thread, could call a client that no longer exists.
        std::lock_guard<std::mutex> l(m_mutexCliente);
        m_cliente = nullptr;
        throw;
    } catch (const std::exception &e) {
        // Cancelling a transfer can surface as an ordinary error of the client. With the flag set
        // it is turned into ECancelamento, so it is neither shown as a failure of the state nor
        // followed by the next state.
        if (m_cancelado) {
            std::lock_guard<std::mutex> l(m_mutexCliente);
            m_cliente = nullptr;
            throw ECancelamento();
        }
        // An exception without text gets a readable one only if the configuration could not be
        // obtained or names no host.
        QString mensagem = mensagemDaExcecao(e);
        if (mensagem.trimmed().isEmpty() && (!config || config->FtpHost.trimmed().isEmpty()))
            mensagem = txt("Não existe dados de FTP.");
        log(txt(">>> Exceção: ") + mensagem);
        memo(txt("Falha ao tentar verificar versão na UF: ") + pUF);
        memo(txt("Detalhamento técnico do erro: ") + mensagem);
    }
    // 8
    {
        // Withdraws the client under the mutex before it is disconnected and destroyed, so cancela
        // finds either a live client or null.
        std::lock_guard<std::mutex> l(m_mutexCliente);
        m_cliente = nullptr;
    }
    if (dono)
        dono->disconnect();
    fVersaoXml.reset();
}

void TAtualizarTAVIR::ConfiguraCliente(const TConfiguracaoUF &pConfig, FtpClient *&pCliente, std::unique_ptr<FtpClient> &pDono)
{
    log(txt("FtpHost: ") + pConfig.FtpHost);
    log(txt("FtpPorta: ") + QString::number(pConfig.FtpPorta));
    FtpSettings s;
    s.host = pConfig.FtpHost.trimmed();
    // A port of zero or below means none was configured, and the standard FTP control port is
    // used.
    s.port = pConfig.FtpPorta > 0 ? pConfig.FtpPorta : 21;
    s.user = pConfig.FtpLogin;
    s.password = pConfig.FtpSenha;
    s.passive = pConfig.FtpPassivo;
    s.caFile = m_servicos.arquivoCA;
    // Only the first letter counts, in either case: "explicito" gives E and "Implicito" gives I.
    // Any other value, including an empty one, selects a connection without TLS.
    const QString seguro = pConfig.FtpSeguro.left(1).toUpper();
    if (seguro == QLatin1String("E") || seguro == QLatin1String("I")) {
        log(txt("Usa SSL do tipo: ") + seguro);
        s.security = seguro == QLatin1String("E") ? FtpSettings::Security::Explicit : FtpSettings::Security::Implicit;
    } else {
        s.security = FtpSettings::Security::None;
        log(txt("Conexão FTP sem criptografia: os arquivos só serão instalados se conferirem com o resumo da lista de versões"));
    }
    if (m_proxy && m_proxy->UtilizarServidorProxy()) {
        log(txt("Usa servidor proxy: ") + m_proxy->Servidor());
        s.proxyHost = m_proxy->Servidor();
        // Text that is not a number gives port 0.
        s.proxyPort = m_proxy->Porta().trimmed().toInt();
        // The proxy's user and password are passed on only as a pair; if either is empty, both are
        // left out.
        if (!m_proxy->Usuario().isEmpty() && !m_proxy->Senha().isEmpty()) {
            s.proxyUser = m_proxy->Usuario();
            s.proxyPassword = m_proxy->Senha();
        }
    }
    pDono = std::make_unique<FtpClient>(s);
    pCliente = pDono.get();
    // F: the transfer's progress, posted to the window at most every 100 ms and at the end.
    auto relogio = std::make_shared<QElapsedTimer>();
    // The timer is shared with the callback because it must outlive this function. It is not valid
    // before its first start, so the first report passes at once. The report where done equals
    // total also passes, so the display does not stop short of the end.
    pDono->setProgress([this, relogio](qint64 pFeito, qint64 pTotal) {
        if (relogio->isValid() && relogio->elapsed() < 100 && pFeito != pTotal)
            return;
        relogio->start();
        postaUI([this, pFeito] {
            if (lblProgresso)
                lblProgresso->setText(txt("Transferido: ") + QString::number(pFeito / 1024) + txt("/kb."));
            // QProgressBar ignores values above its maximum, so the count is limited to it. The
            // maximum comes from the size the server announced, which can be smaller than what is
            // received, or 1 when the size is unknown.
            if (cxProgressBarArquivo)
                cxProgressBarArquivo->setValue(int(qMin<qint64>(pFeito, cxProgressBarArquivo->maximum())));
        });
    });
    // The client is published first and the flag read afterwards. A cancellation that came before
    // this point found no client to cancel, so it is carried out here.
    std::lock_guard<std::mutex> l(m_mutexCliente);
    m_cliente = pCliente;
    if (m_cancelado)
        m_cliente->cancel();
}

void TAtualizarTAVIR::CarregaArquivoVersoesViaWS(const TConfiguracaoUF &pConfig)
{
    log(txt("Consultando versões via WebService..."));
    QString retorno;
    // The captures by reference are sound because naUI does not return while the call is running.
    // The transmitter is created, used and destroyed on the UI thread.
    naUI([&] {
        MemoStatus->appendPlainText(txt("Consultando versões via WebService..."));
        std::unique_ptr<TInterfaceTransmissor> transmissor = m_servicos.criaTransmissor(pConfig);
        retorno = transmissor->obterVersoesTAVIR(pConfig.Uf);
    });
    if (retorno.trimmed().isEmpty())
        throw TavirError(txt("Retorno do WebService em branco"));
    fVersaoXml->carregaXmlFromRetornoWebService(retorno);
    // Any return code other than 0 fails the state; the code and the service's message go into the
    // error. On success only the version list has arrived: the FTP connection is opened later by
    // RecebeArquivos, if something has to be downloaded.
    if (fVersaoXml->CodRetorno != 0)
        throw TavirError(txt("Erro ao recuperar versões via WebService. Erro: ") + QString::number(fVersaoXml->CodRetorno)
                         + txt(" - ") + fVersaoXml->MsgRetorno);
    log(txt("Versões recuperadas com sucesso..."));
    memo(txt("Versões recuperadas com sucesso..."));
}

void TAtualizarTAVIR::IniciaConexaoIdFTP(const TConfiguracaoUF &pConfig)
{
    // May be called before each download: an open connection is reused and the sizes are not asked
    // for again.
    if (m_cliente->connected())
        return;
    log(txt("Conectando com o servidor de ftp"));
    try {
        m_cliente->connect();
    } catch (const EFtpError &e) {
        if (m_cancelado)
            throw ECancelamento();
        throw TavirError(txt("Falha ao conectar com o servidor FTP da UF: ") + m_uf + txt(". ") + e.message());
    }
    if (!m_cliente->connected())
        throw TavirError(txt("Falha ao conectar com o servidor FTP da UF: ") + m_uf);
    log(txt("Conectado ao servidor FTP da UF: ") + m_uf);
    memo(txt("Conectado ao servidor FTP da UF: ") + m_uf);
    log(txt("Recuperando lista de diretórios"));
    log(txt("Recupera tamanho dos arquivos a serem transferidos"));
    // A negative size, meaning the server gave none, becomes 0, and a large one is capped to fit
    // the int range of a progress bar: 3 GiB becomes 2147483647.
    const auto tamanho = [&](const QString &pCaminho) {
        const qint64 t = m_cliente->size(pCaminho);
        return t < 0 ? 0 : qint32(qMin<qint64>(t, std::numeric_limits<qint32>::max()));
    };
    fArquivoVersao->TamanhoArquivo = tamanho(caminhoRemoto(pConfig, QString(), fArquivoVersao->NomeArquivo));
    for (const auto &a : flstArquivo) {
        // Only what may still be fetched is asked for.
        const TArtefatoAtualizacao *art = nullptr;
        for (const TArtefatoAtualizacao &x : artefatosAtualizacao())
            if (x.NomeArquivo == a->NomeArquivo)
                art = &x;
        if (art && statusResolvido(retornoDe(*art).StatusEnvio))
            continue;
        a->TamanhoArquivo = tamanho(caminhoRemoto(pConfig, a->DiretorioServidor, a->NomeArquivo));
    }
}

// The parts are joined without a separator, so the prefix and the folder must bring their own
// slashes: "dados/" + "regras/" + "a.zip" gives "dados/regras/a.zip".
QString TAtualizarTAVIR::caminhoRemoto(const TConfiguracaoUF &pConfig, const QString &pPastaServidor, const QString &pArquivo) const
{
    // The server's folder prefix, then the artefact's folder and name, relative to the login folder.
    return pConfig.FtpDirR.trimmed() + pPastaServidor + pArquivo;
}

void TAtualizarTAVIR::CarregaArquivoVersoesViaFTP(const TConfiguracaoUF &pConfig)
{
    // 1
    IniciaConexaoIdFTP(pConfig);
    // 2
    QDir().mkpath(local(fArquivoVersao->DiretorioLocal));
    memo(txt("Iniciando a transferência do arquivo ") + fArquivoVersao->NomeArquivo + txt("..."));
    // The version list and the six artefacts: the bar is full at the end of the state.
    const int total = int(flstArquivo.size()) + 1;
    const int tamanho = fArquivoVersao->TamanhoArquivo;
    // The lower limit of 1 for the file bar matters because a range of 0 to 0 turns a QProgressBar
    // into a busy indicator.
    naUI([this, total, tamanho] {
        cxProgressBarLstArquivos->setRange(0, total);
        cxProgressBarLstArquivos->setValue(0);
        cxProgressBarArquivo->setRange(0, qMax(1, tamanho));
        cxProgressBarArquivo->setValue(0);
    });
    const QString destino = local(fArquivoVersao->DiretorioLocal + fArquivoVersao->NomeArquivo);
    // A list left over from an earlier run is removed before the download, so that it cannot be
    // read as this state's.
    QFile::remove(destino);
    // 3
    log(txt("Baixando o arquivo: ") + fArquivoVersao->NomeArquivo);
    m_cliente->download(caminhoRemoto(pConfig, QString(), fArquivoVersao->NomeArquivo), destino);
    // 4
    fVersaoXml->carregaXmlFromFile(destino);
    // 5
    memo(txt("Arquivo ") + fArquivoVersao->NomeArquivo + txt(" transferido com sucesso..."));
    naUI([this] { cxProgressBarLstArquivos->setValue(cxProgressBarLstArquivos->value() + 1); });
    log(txt("Arquivo ") + fArquivoVersao->NomeArquivo + txt(" transferido com sucesso..."));
}

void TAtualizarTAVIR::RecebeArquivos(const TConfiguracaoUF &pConfig)
{
    // The installed versions are read once, on the UI thread, before the loop. Nothing is
    // installed until the loop has ended, so they stay valid for all the comparisons.
    TFontesVersaoInstalada fontes;
    naUI([&] {
        fontes.versaoRegras = m_servicos.versaoRegras();
        fontes.versaoConfiguracao = m_servicos.versaoConfiguracao();
    });
    fontes.programaEmExecucao = m_servicos.programaEmExecucao;
    for (size_t i = 0; i < flstArquivo.size(); ++i) {
        verificaCancelamento();
        TArquivo &arq = *flstArquivo[i];
        // flstArquivo and artefatosAtualizacao() are matched by position here and in
        // AtualizaRetornoStatusEnvio. They must keep the same order and length, or an artefact
        // would be judged by another one's version and hash.
        const TArtefatoAtualizacao &art = artefatosAtualizacao()[i];
        // The try covers a single artefact, so one that this server lacks or cannot deliver does
        // not keep the others from being examined.
        try {
            // 1
            QDir().mkpath(local(arq.DiretorioLocal));
            const QString baixado = local(arq.DiretorioLocal + arq.NomeArquivo);
            QFile::remove(baixado);
            // 2
            const QString instalada = versaoInstalada(art, fontes);
            const QString publicada = fVersaoXml.get()->*art.Versao;
            const QString md5 = fVersaoXml.get()->*art.MD5;
            arq.Versao = publicada;
            // 3: what an earlier state settled stays settled.
            if (!statusResolvido(retornoDe(art).StatusEnvio)) {
                log(txt("Verificando versão do arquivo: ") + arq.NomeArquivo);
                log(txt("comparar versões arquivo: versão local:") + instalada + txt(" = versão servidor: ") + publicada);
                bool novo = false;
                try {
                    novo = ComparaVersao(instalada, publicada);
                } catch (const TavirError &) {
                    memo(txt("Erro ao comparar versões."));
                    throw TavirError(txt("Erro ao comparar versões."));
                }
                if (novo) {
                    IniciaConexaoIdFTP(pConfig);
                    memo(txt("Iniciando a transferência do arquivo ") + arq.NomeArquivo + txt("..."));
                    const int tamanho = arq.TamanhoArquivo;
                    naUI([this, tamanho] {
                        cxProgressBarArquivo->setRange(0, qMax(1, tamanho));
                        cxProgressBarArquivo->setValue(0);
                    });
                    const QString remoto = caminhoRemoto(pConfig, arq.DiretorioServidor, arq.NomeArquivo);
                    log(txt("Baixando o arquivo: ") + remoto);
                    m_cliente->download(remoto, baixado);
                    const QString resumo = calculaHashArquivo(0, baixado);
                    // The comparison ignores letter case and blanks around the published hash. A
                    // blank published hash counts as a mismatch, so a file that the list does not
                    // vouch for is deleted and marked as an error instead of being unpacked.
                    if (resumo.compare(md5.trimmed(), Qt::CaseInsensitive) != 0 || md5.trimmed().isEmpty()) {
                        memo(txt("Arquivo \"") + arq.NomeArquivo + txt("\" corrompido."));
                        log(txt("HASH do arquivo : ") + arq.NomeArquivo + txt(" não confere com o do ini"));
                        QFile::remove(baixado);
                        arq.RetornoEnvio = std::make_unique<TRetornoEnvio>(TStatusEnvio::stError, txt("Corrompido"));
                    } else {
                        memo(txt("Arquivo ") + arq.NomeArquivo + txt(" transferido com sucesso..."));
                        log(txt("Arquivo ") + arq.NomeArquivo + txt(" transferido com sucesso..."));
                        // If unpacking fails, RetornoEnvio keeps the value it had when the list
                        // was created, so the artefact is not reported as sent.
                        if (AtualizaArquivo(arq, art))
                            arq.RetornoEnvio = std::make_unique<TRetornoEnvio>(TStatusEnvio::stEnviado, txt("Enviado"));
                    }
                } else {
                    memo(txt("Arquivo \"") + arq.NomeArquivo + txt("\" Já Atualizado."));
                    log(txt("Arquivo ") + arq.NomeArquivo + txt(" já é o mais atual"));
                    arq.RetornoEnvio = std::make_unique<TRetornoEnvio>(TStatusEnvio::stJaAtualizado, txt("Já Atualizado"));
                }
            }
            // 4
            naUI([this] { cxProgressBarLstArquivos->setValue(cxProgressBarLstArquivos->value() + 1); });
        } catch (const ECancelamento &) {
            throw;
        } catch (const std::exception &e) {
            if (m_cancelado)
                throw ECancelamento();
            // 5
            memo(txt("O Ftp desta UF não contempla dados do arquivo \"") + arq.NomeArquivo + QLatin1Char('"'));
            log(txt(">>>>> Exceção: ") + mensagemDaExcecao(e));
        }
    }
    QFile::remove(local(fArquivoVersao->DiretorioLocal + fArquivoVersao->NomeArquivo));
    // Installation comes after the loop and before the clean-up. It needs arq.Versao and the
    // unpacked copies, but no longer the downloaded archives, whose folders are removed below with
    // all their contents.
    AtualizaRetornoStatusEnvio();
    fVersaoXml = std::make_unique<TVersaoXml>();
    for (const auto &a : flstArquivo)
        QDir(local(a->DiretorioLocal)).removeRecursively();
}

bool TAtualizarTAVIR::AtualizaArquivo(const TArquivo &pArquivo, const TArtefatoAtualizacao &pArtefato)
{
    const QString arquivo = local(pArquivo.DiretorioLocal + pArquivo.NomeArquivo);
    try {
        // The limits bound what a damaged or oversized archive can take up: at most 16 entries,
        // and 512 MiB (536870912 bytes) for one entry as well as for all together.
        zip::ZipLimits limites;
        limites.maxEntries = 16;
        limites.maxEntrySize = kMaiorArtefato;
        limites.maxTotalSize = kMaiorArtefato;
        // Every entry is checked before anything is written; only the expected one is taken.
        zip::ZipReader zip(arquivo, limites);
        // Only the bare file name is looked up, so the expected file must lie at the top level of
        // the archive.
        const QString nome = QFileInfo(pArtefato.ConteudoArquivo).fileName();
        if (!zip.entryNames().contains(nome))
            throw zip::EZipError(txt("O arquivo compactado %1 não contém %2").arg(pArquivo.NomeArquivo, nome));
        // Unpacked beside the local download: installed only after the whole state was examined.
        const QString pasta = local(txt("Temp/novo_") + QFileInfo(pArquivo.NomeArquivo).completeBaseName());
        // For regrasValid.zip the folder is Temp/novo_regrasValid. instalaArtefato builds the same
        // name, so the two must change together. The folder is emptied first so that a leftover
        // file cannot pass for the new one, and it must lie outside DiretorioLocal, which is
        // removed after unpacking.
        QDir(pasta).removeRecursively();
        zip.extractTo(pasta, {nome});
        QDir(local(pArquivo.DiretorioLocal)).removeRecursively();
        memo(txt("Arquivo ") + pArquivo.NomeArquivo + txt(" atualizado com sucesso!"));
        return true;
    } catch (const std::exception &e) {
        log(txt(">>>>> Exceção: ") + mensagemDaExcecao(e));
        memo(txt("Erro ao descompactar o arquivo \"") + pArquivo.NomeArquivo + QLatin1Char('"'));
        QFile::remove(arquivo);
        return false;
    }
}

void TAtualizarTAVIR::AtualizaRetornoStatusEnvio()
{
    for (size_t i = 0; i < flstArquivo.size(); ++i) {
        const TArquivo &arq = *flstArquivo[i];
        const TArtefatoAtualizacao &art = artefatosAtualizacao()[i];
        // A settled outcome never goes back; an unsettled one takes this state's.
        if (statusResolvido(retornoDe(art).StatusEnvio))
            continue;
        // RetornoEnvio is read here even for artefacts that failed or were never compared, so
        // criaListaArquivos has to give each entry an initial one.
        retornoDe(art).StatusEnvio = arq.RetornoEnvio->StatusEnvio;
        retornoDe(art).Mensagem = arq.RetornoEnvio->Mensagem;
        if (arq.RetornoEnvio->StatusEnvio == TStatusEnvio::stEnviado) {
            try {
                instalaArtefato(arq, art);
            } catch (const ECancelamento &) {
                throw;
            } catch (const std::exception &e) {
                log(txt(">>>>> Exceção: ") + mensagemDaExcecao(e));
                memo(txt("Erro ao instalar o arquivo \"") + arq.NomeArquivo + txt("\": ") + mensagemDaExcecao(e));
                // The outcome was recorded as sent before the installation was tried, so a failure
                // has to overwrite it; otherwise resolvido could count an artefact that was not
                // installed.
                retornoDe(art).StatusEnvio = TStatusEnvio::stError;
                retornoDe(art).Mensagem = txt("Corrompido");
            }
        }
    }
}

void TAtualizarTAVIR::instalaArtefato(const TArquivo &pArquivo, const TArtefatoAtualizacao &pArtefato)
{
    const QString pasta = local(txt("Temp/novo_") + QFileInfo(pArquivo.NomeArquivo).completeBaseName());
    const QString nome = QFileInfo(pArtefato.ConteudoArquivo).fileName();
    const QString novo = pasta + QLatin1Char('/') + nome;
    // Removes the unpacked copy on each way out, including exceptions. After a successful rename
    // only the emptied folder is left to remove.
    const auto limpa = qScopeGuard([&] { QDir(pasta).removeRecursively(); });
    if (!QFileInfo(novo).isFile())
        return;
    const QString destino = local(pArtefato.InstaladoComo);
    if (pArtefato.NomeArquivo == QLatin1String("TAVIR.zip")) {
        // The updater takes NEW_TAVIR and its manifest from the data folder; a leftover is replaced.
        gravaPacoteAtualizacao(AppPaths::programDir(), novo, pArquivo.Versao, sha256Arquivo(novo));
        // The program is not replaced while it runs: the new one is only laid ready with its
        // version and SHA-256. This flag makes step 10 of Download start the updater.
        m_baixouAplicacao = true;
        log(txt("Novo programa colocado para o atualizador: ") + arquivoPacote(AppPaths::programDir()));
    } else if (pArtefato.NomeArquivo == QLatin1String("regrasValid.zip")) {
        bool valido = false;
        // The rules are tried from the temporary folder, before the rename, so a file that does
        // not load leaves the installed one in place. The exception makes
        // AtualizaRetornoStatusEnvio record an error.
        naUI([&] { valido = m_servicos.validaRegras(pasta); });
        if (!valido) {
            memo(txt("O arquivo de regras recebido não pôde ser carregado; as regras em uso foram mantidas."));
            throw TavirError(txt("O arquivo de regras recebido não pôde ser carregado."));
        }
        QDir().mkpath(QFileInfo(destino).absolutePath());
        if (!renomeia(novo, destino))
            throw EInOutError(txt("Não foi possível gravar o arquivo %1.").arg(destino));
        // The file is already replaced at this point. If the reload reports false, only the
        // success message is left out; nothing is rolled back.
        bool recarregou = false;
        naUI([&] { recarregou = m_servicos.recarregaContexto(); });
        if (recarregou)
            memo(txt("Regras atualizadas com sucesso."));
    } else if (pArtefato.NomeArquivo == QLatin1String("config_uf.zip")) {
        // The new file must decipher before it replaces the one in use.
        const std::unique_ptr<TConfiguracaoUF> candidato = TConfiguracaoUF::ObterConfiguracaoUf(m_ufOrigem, novo);
        // A blank version is taken as the sign that the file could not be read, and the
        // configuration in use is then kept.
        if (candidato->Versao.trimmed().isEmpty())
            throw TavirError(txt("O arquivo de configuração recebido não pôde ser lido."));
        if (!renomeia(novo, destino))
            throw EInOutError(txt("Não foi possível gravar o arquivo %1.").arg(destino));
        QString versao = pArquivo.Versao;
        // A version without a point gets one after its first character: "305" becomes "3.05",
        // while "3.05" and an empty version stay as they are.
        if (!versao.contains(QLatin1Char('.')) && !versao.isEmpty())
            versao = versao.left(1) + QLatin1Char('.') + versao.mid(1);
        bool recarregou = false;
        naUI([&] {
            m_servicos.defineVersaoConfiguracao(versao);
            recarregou = m_servicos.recarregaContexto();
        });
        if (recarregou)
            memo(txt("Arquivo de configuração atualizado."));
    } else {
        // The remaining artefacts are installed as executables with mode 0755. The mode is set
        // before the rename, so the file never appears under its final name without execute
        // permission.
        QFile::setPermissions(novo, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                        | QFileDevice::ExeOther);
        if (!renomeia(novo, destino))
            throw EInOutError(txt("Não foi possível gravar o arquivo %1.").arg(destino));
    }
}

} // namespace tavir
