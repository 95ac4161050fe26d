#pragma once

#include "database/dados_conexao.h"
#include "platform/firebird/fb_attachment.h"
#include "database/local_database_credentials.h"
#include "database/processa_sql.h"
#include "database/script_sql.h"
#include "database/tabela_auto_incremento.h"
#include "database/tabela_versao_dados.h"

#include <QString>

#include <functional>
#include <memory>

namespace tavir {

class TControleBaseDados;

//! The database this executable expects: its schema version and creation script, the oldest
//! version it accepts, and the two control tables.
class TControleCriacaoDados : public TScriptSQL
{
public:
    //! Version 1.00, minimum 1.00, no script.
    TControleCriacaoDados();
    TControleCriacaoDados(const TControleCriacaoDados &) = delete;
    //! Copies versions, scripts and the tables' names.
    TControleCriacaoDados &operator=(const TControleCriacaoDados &outro);

    //! Major version of the oldest database accepted.
    int VersaoMinima = 1;
    //! Its release.
    int ReleaseVersaoMinima = 0;
    //! The version table (owned).
    TTabelaVersaoDados &TabelaVersaoDados() noexcept { return *m_versao; }
    //! The key generator (owned).
    TTabelaAutoIncremento &TabelaAutoIncremento() noexcept { return *m_autoIncremento; }

    //! Connects, creates a missing database, ensures both control tables and runs the creation
    //! script when due; false with the owner's Mensagem and Erro set on failure. A missing local
    //! database is built complete under a temporary name and only then put in place; a local
    //! database that needs its control tables or creation script gets them on a copy that
    //! replaces it once complete. A local file that exists but cannot be opened is left as it is.
    bool criarBaseDados();

    //! The comparison key of the minimum version.
    int chaveMinima() const noexcept { return chaveVersao(VersaoMinima, ReleaseVersaoMinima); }

private:
    friend class TControleBaseDados;
    bool conecta();
    bool conectaOuCria();
    bool criaArquivo();
    bool criaArquivoLocal();
    bool controlePendente();
    bool preparaControle();
    bool executaScriptCriacao();
    void fechaTabelas();

    TControleBaseDados *m_dono = nullptr;
    std::unique_ptr<TTabelaVersaoDados> m_versao;
    std::unique_ptr<TTabelaAutoIncremento> m_autoIncremento;
};

//! Brings the program's database into a usable state before anything else touches it: connects,
//! creates it when missing, checks the recorded schema version and runs the due upgrade items,
//! resuming an interrupted script after its last committed command.
//!
//! A local database is never changed in place: a missing one is built under a temporary name
//! beside it and renamed when complete, and an upgrade (or the control tables and creation
//! script of a database that lacks them) runs on a copy that replaces the original only when
//! every step succeeded. A process that dies, or an item that fails, leaves the original file as
//! it was (a failed run leaves the connection closed, so that nothing touches it); the temporary
//! it leaves is removed by the next start. The copy is made only while no
//! other attachment, of this process or another, has the database open (Executar then reports
//! the database as in use), and nothing can open it until the copy has replaced it: Executar must
//! run before the program opens the database anywhere else. Upgrade handlers work through
//! Conexao(), which points at the copy while they run.
class TControleBaseDados
{
public:
    //! The steps of building or replacing a local database file, in order.
    enum class TEtapaArquivo {
        //! The new database file exists under its temporary name, still empty.
        BaseCriada,
        //! Another block of the original was written to the copy.
        CopiaEmAndamento,
        //! The copy is complete; the upgrade runs on it next.
        CopiaConcluida,
        //! The temporary file is complete and closed; it is renamed next.
        ProntaParaSubstituir,
        //! The temporary file stands under the database's name.
        Substituida,
    };

    //! Before connecting, with pHandled false; a handler that fills ParametrosConexao itself
    //! sets it true and the per-type configuration is skipped.
    using TConfiguraConexao = std::function<void(TControleBaseDados &Sender, bool &pHandled)>;
    //! Asks a Yes/No question; true for Yes.
    using TPergunta = std::function<bool(const QString &pPergunta)>;

    //! Reads the local administrator's credentials from the settings.
    TControleBaseDados();
    ~TControleBaseDados();
    TControleBaseDados(const TControleBaseDados &) = delete;
    TControleBaseDados &operator=(const TControleBaseDados &) = delete;

    //! The connection (not owned); also the processor's and both control tables'.
    FbAttachment *Conexao() const noexcept { return m_conexao; }
    void setConexao(FbAttachment *conexao);

    //! Client-dataset mode (read by the generic data module, not here).
    TControleCDS ControleCDS;
    //! The database the executable expects.
    TControleCriacaoDados &ControleCriacao() noexcept { return m_criacao; }
    //! Copies versions, creation script and table names.
    void setControleCriacao(const TControleCriacaoDados &valor) { m_criacao = valor; }
    //! The upgrade items.
    TControleVersaoDados &ControleVersao() noexcept { return m_versoes; }
    //! Copies the upgrade items.
    void setControleVersao(const TControleVersaoDados &valor) { m_versoes = valor; }
    //! Where the connection leads.
    const TDadosConexao &DadosConexao() const noexcept { return m_dadosConexao; }
    //! Copies the data and sets the processor's and the key generator's product.
    void setDadosConexao(const TDadosConexao &valor);
    //! Summary of the last failure.
    const QString &Mensagem() const noexcept { return m_mensagem; }
    //! Reason of the last failure (may be empty).
    const QString &Erro() const noexcept { return m_erro; }
    //! Called before connecting.
    TConfiguraConexao OnConfiguraConexao;
    //! Asks before a missing local database is created; without a handler the answer is Yes.
    TPergunta OnPergunta;
    //! Told of each step of building or replacing a local database file (progress; the tests of
    //! interrupted starts stop the process there).
    std::function<void(TEtapaArquivo pEtapa)> OnEtapaArquivo;
    //! The local administrator's credentials; loaded from the settings on construction.
    LocalDatabaseCredentials CredenciaisLocais;
    //! What the next connection attempt attaches with, filled by the per-type configuration.
    FbConnectParams ParametrosConexao;
    //! The script processor that runs the creation and upgrade scripts.
    TProcessaSQL &ProcessaSQL() noexcept { return *m_processa; }

    //! Connects, creates, checks and upgrades; true when the database is ready. On false,
    //! Mensagem and Erro say why.
    bool Executar();

private:
    friend class TControleCriacaoDados;
    void falha(const QString &mensagem, const QString &erro);
    void configuraConexao();
    bool verificaVersao();
    //! Runs a script through the processor, skipping what the resume point says is done.
    void executaScript(const TScriptSQL &script);
    bool executaAtualizacoes();
    //! -1 on failure (Mensagem and Erro set), 0 when the database needs nothing, 1 when it needs
    //! its control tables, its creation script or an upgrade item. Writes nothing.
    int pendencias();
    bool trabalhoCompleto();
    //! Runs the work on a copy of the attached local database and puts the copy in its place
    //! when the work returned true; the original stays untouched otherwise.
    bool executaEmCopia(const std::function<bool()> &trabalho);
    bool reconecta(const FbConnectParams &params);
    void etapa(TEtapaArquivo e);

    FbAttachment *m_conexao = nullptr;
    TControleCriacaoDados m_criacao;
    TControleVersaoDados m_versoes;
    TDadosConexao m_dadosConexao;
    QString m_mensagem;
    QString m_erro;
    std::unique_ptr<TProcessaSQL> m_processa;
};

} // namespace tavir
