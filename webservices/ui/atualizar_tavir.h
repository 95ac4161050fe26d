#pragma once

#include "webservices/update/versao_xml.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QWidget;

namespace tavir {

class FtpClient;
class TConfiguracaoUF;
class TConfiguracoesProxy;
class TFrmAtualizarTAVIR;
class TInterfaceTransmissor;

//! What the update check needs of the program. Every one of them is called on the UI thread while
//! the worker waits; empty ones take the defaults of servicosAtualizacaoPadrao().
struct TServicosAtualizacao
{
    //! The first column of every row of a query on the program's database.
    std::function<QStringList(const QString &pSql)> consultaUFs;
    //! The program's settings file (TAVIR.ini) and its construction with the defaults.
    std::function<QString()> arquivoIni;
    std::function<void()> constroiIni;
    //! Asks the user to pick one line: the chosen line or the empty text.
    std::function<QString(const QString &pTitulo, const QString &pPrompt, const QStringList &pLista)> escolhe;
    //! The version of the loaded layout context and of the per-state settings.
    std::function<QString()> versaoRegras;
    std::function<QString()> versaoConfiguracao;
    //! The configuration version the program shows.
    std::function<void(const QString &pVersao)> defineVersaoConfiguracao;
    //! True when the contexto.rgv of that folder loads.
    std::function<bool(const QString &pPasta)> validaRegras;
    //! Reloads the layout context from the program folder (and refreshes the caption).
    std::function<bool()> recarregaContexto;
    //! The transmission interface of a state.
    std::function<std::unique_ptr<TInterfaceTransmissor>(const TConfiguracaoUF &)> criaTransmissor;
    //! Starts the updater detached; false when it cannot be started.
    std::function<bool(const QString &pPrograma)> iniciaAtualizador;
    //! Closes the program cleanly once the updater is on its way.
    std::function<void()> encerraPrograma;
    //! The running program's file, whose version note counts for the program itself.
    QString programaEmExecucao;
    //! The updater's file.
    QString atualizador;
    //! Trust anchors (PEM) for the servers reached over TLS; empty: the system's.
    QString arquivoCA;
};

//! The defaults for whatever pServicos leaves empty.
TServicosAtualizacao servicosAtualizacaoPadrao(TServicosAtualizacao pServicos);

//! The update check's worker: walks the states, fetches each state's version list and the newer
//! artefacts, checks, unpacks and installs them. Transfers, digests, unpacking and the log run here;
//! everything that touches the window, the user or the program runs on the UI thread through
//! naUI(). The window owns it and joins it; cancela() makes it stop at its next step.
class TAtualizarTAVIR : public QThread
{
    Q_OBJECT
public:
    //! Keeps the five references; the thread is started by the caller.
    TAtualizarTAVIR(QPlainTextEdit *pMemoStatus, QLabel *plblProgresso, QProgressBar *pProgressBarArquivo,
                    QProgressBar *pProgressBarLstArquivos, TFrmAtualizarTAVIR *pFormAtualizacao,
                    TServicosAtualizacao pServicos);
    ~TAtualizarTAVIR() override;

    //! Creates the worker over the window's controls and starts it.
    static std::unique_ptr<TAtualizarTAVIR> Criar(QPlainTextEdit *pMemoStatus, QLabel *plblProgresso,
                                                  QProgressBar *pProgressBarArquivo, QProgressBar *pProgressBarLstArquivos,
                                                  TFrmAtualizarTAVIR *pFormAtualizacao, TServicosAtualizacao pServicos);

    //! Stops the check: the transfer in progress is abandoned, pending calls on the UI thread are
    //! refused, the worker ends at its next step. Safe from any thread.
    void cancela();
    bool cancelado() const noexcept { return m_cancelado; }

    //! The outcome of the run (read after the thread ended).
    const TRetornoAtualizacao &Retorno() const { return *m_retorno; }
    //! The log lines of the run.
    QStringList Log() const;
    //! True when a new main program was placed for the updater.
    bool BaixouAplicacao() const noexcept { return m_baixouAplicacao; }

    //! The log file: "conexao_ftp.log" in the program folder.
    static QString arquivoLog();

protected:
    void run() override;

private:
    struct EstadoUF;

    void Download();
    void ManipulaArquivoARecebe(const QString &pUF);
    void ConfiguraCliente(const TConfiguracaoUF &pConfig, FtpClient *&pCliente, std::unique_ptr<FtpClient> &pDono);
    void CarregaArquivoVersoesViaWS(const TConfiguracaoUF &pConfig);
    void CarregaArquivoVersoesViaFTP(const TConfiguracaoUF &pConfig);
    void IniciaConexaoIdFTP(const TConfiguracaoUF &pConfig);
    void RecebeArquivos(const TConfiguracaoUF &pConfig);
    bool AtualizaArquivo(const TArquivo &pArquivo, const TArtefatoAtualizacao &pArtefato);
    void AtualizaRetornoStatusEnvio();
    void instalaArtefato(const TArquivo &pArquivo, const TArtefatoAtualizacao &pArtefato);
    //! True when every artefact of the run is settled.
    bool resolvido() const;
    TRetornoEnvio &retornoDe(const TArtefatoAtualizacao &pArtefato) const;
    QString caminhoRemoto(const TConfiguracaoUF &pConfig, const QString &pPastaServidor, const QString &pArquivo) const;
    QString local(const QString &pRelativo) const;

    void log(const QString &pTexto);
    void memo(const QString &pTexto);
    //! Runs pFuncao on the UI thread and waits for it; an exception there is raised here. Raises
    //! ECancelamento when the check was cancelled (the call is then refused).
    void naUI(const std::function<void()> &pFuncao);
    //! Posts pFuncao to the UI thread without waiting (progress).
    void postaUI(const std::function<void()> &pFuncao);
    void verificaCancelamento() const;

    QPointer<QPlainTextEdit> MemoStatus;
    QPointer<QLabel> lblProgresso;
    QPointer<QProgressBar> cxProgressBarArquivo;
    QPointer<QProgressBar> cxProgressBarLstArquivos;
    TFrmAtualizarTAVIR *FormAtualizacao;
    //! Receives the posted calls; lives on the UI thread and goes with the window.
    QPointer<QObject> m_contextoUI;
    TServicosAtualizacao m_servicos;

    std::unique_ptr<TArquivo> fArquivoVersao;
    std::vector<std::unique_ptr<TArquivo>> flstArquivo;
    std::unique_ptr<TVersaoXml> fVersaoXml;
    QStringList fLog;
    mutable std::mutex m_mutexLog;
    std::unique_ptr<TRetornoAtualizacao> m_retorno;
    std::unique_ptr<TConfiguracoesProxy> m_proxy;
    QString m_uf;
    QString m_ufOrigem;
    //! The client of the state being examined (guarded by m_mutexCliente for cancela()).
    FtpClient *m_cliente = nullptr;
    std::mutex m_mutexCliente;
    std::atomic<bool> m_cancelado{false};
    bool m_baixouAplicacao = false;
    std::shared_ptr<struct TChamadaUI> m_chamada;
    std::mutex m_mutexChamada;
    std::condition_variable m_cond;
};

} // namespace tavir
