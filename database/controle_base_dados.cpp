/*
 * Brings a database to the state the program needs: connects, creates it when absent, prepares the
 * control tables and runs the pending upgrade scripts. TControleBaseDados holds the connection
 * data, the script runner and the last failure; TControleCriacaoDados does the creation and
 * reaches them through its owner pointer. The connection and its data must be set before Executar.
 * Local files are created or changed under a temporary name and moved into place only when
 * complete, while server databases are changed in place. The version table records state and last
 * command, which lets an interrupted script resume.
 */
#include "database/controle_base_dados.h"

#include "platform/firebird/fb_database_file.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_transaction.h"

#include <QDir>
#include <QFileInfo>

namespace tavir {

namespace {

// Waits for the engine to let go of a finished temporary and writes it to the disk, so that the
// rename that puts it in place finds it whole.
void gravaProvisorio(const QString &arquivo)
{
    std::unique_ptr<FbExclusiveFile> uso = FbExclusiveFile::acquire(arquivo, 5000);
    // A null handle means the file is still held; throwing here keeps the callers from renaming it
    // into place.
    if (!uso)
        throw EInOutError(QStringLiteral("O arquivo \"%1\" continua em uso.").arg(arquivo));
    uso->sync();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TControleCriacaoDados

TControleCriacaoDados::TControleCriacaoDados()
    : m_versao(std::make_unique<TTabelaVersaoDados>()), m_autoIncremento(std::make_unique<TTabelaAutoIncremento>())
{
}

// Copies the script, the minimum version and the contents of both tables. The owner pointer is
// left alone, so this object keeps serving the TControleBaseDados it belongs to.
TControleCriacaoDados &TControleCriacaoDados::operator=(const TControleCriacaoDados &outro)
{
    if (this == &outro)
        return *this;
    TScriptSQL::operator=(outro);
    VersaoMinima = outro.VersaoMinima;
    ReleaseVersaoMinima = outro.ReleaseVersaoMinima;
    m_versao->assign(*outro.m_versao);
    m_autoIncremento->assign(*outro.m_autoIncremento);
    return *this;
}

bool TControleCriacaoDados::conecta()
{
    TControleBaseDados &d = *m_dono;
    FbAttachment &db = *d.m_conexao;
    try {
        // The tables are closed before the detach, since they work over this same attachment.
        m_versao->Close();
        m_autoIncremento->Close();
        db.detach();
        bool handled = false;
        // A handler that sets handled takes over the whole configuration: the type check and
        // configuraConexao are skipped, and attach uses ParametrosConexao as the handler left it.
        if (d.OnConfiguraConexao)
            d.OnConfiguraConexao(d, handled);
        if (!handled) {
            const TTipoBanco tipo = d.m_dadosConexao.TipoBanco;
            if (tipo != TTipoBanco::tbGenerico && tipo != TTipoBanco::tbFirebird)
                throw EDatabaseError(QStringLiteral("Tipo de base de dados sem suporte nesta instalação: %1.")
                                         .arg(d.m_dadosConexao.DescTipoBanco()));
            d.configuraConexao();
        }
        db.attach(d.ParametrosConexao);
        return true;
    } catch (const TavirError &e) {
        d.falha(QStringLiteral("Não foi possivel conectar com a base de dados"), e.message());
        return false;
    }
}

bool TControleCriacaoDados::criaArquivo()
{
    // A server database: the server makes the file, in place.
    TControleBaseDados &d = *m_dono;
    const TDadosConexao &dados = d.m_dadosConexao;
    FbConnectParams criacao = d.ParametrosConexao;
    // Server and path are joined as "servidor:/dados/base.fdb".
    criacao.database = dados.ServerName + QLatin1Char(':') + dados.DataBaseName;
    criacao.userName = dados.UserName;
    criacao.password = dados.Password;
    criacao.servidor = true;
    try {
        FbAttachment::createDatabase(criacao, FbDatabaseOptions{});
        d.m_conexao->detach();
        // Creation uses parameters built from the connection data, but the lasting attachment uses
        // ParametrosConexao, the same set conecta tried.
        d.m_conexao->attach(d.ParametrosConexao);
        return true;
    } catch (const TavirError &e) {
        d.falha(QStringLiteral("Não foi possivel criar a base de dados"), e.message());
        return false;
    }
}

bool TControleCriacaoDados::criaArquivoLocal()
{
    TControleBaseDados &d = *m_dono;
    FbAttachment &db = *d.m_conexao;
    const QString destino = d.m_dadosConexao.caminhoLocal();
    // Built complete under a name of its own and renamed only then: an interrupted start leaves
    // no database behind, only a temporary that the next start removes.
    fb_file::removeStaleTemporaries(destino);
    const QString provisorio = fb_file::temporarySibling(destino);
    FbConnectParams criacao;
    criacao.database = provisorio;
    criacao.userName = d.CredenciaisLocais.userName;
    // Copied from the normal parameters, so the scripts run with the same settings as later work;
    // only the file differs.
    FbConnectParams params = d.ParametrosConexao;
    params.database = provisorio;
    // Clean-up for the exception paths: the tables are closed and the attachment dropped before
    // the file is removed, and a failing detach does not stop the removal.
    const auto descarta = [&] {
        fechaTabelas();
        try {
            db.detach();
        } catch (...) {
            // The file goes away all the same.
        }
        fb_file::removeFile(provisorio);
    };
    bool pronta = false;
    try {
        FbAttachment::createDatabase(criacao, FbDatabaseOptions{});
        d.etapa(TControleBaseDados::TEtapaArquivo::BaseCriada);
        db.attach(params);
        // A false result has already been reported by preparaControle, so no other failure is
        // recorded over it below.
        pronta = preparaControle();
        fechaTabelas();
        // Detached before the rename, because the file must be released by this process before it
        // can be flushed and put in place.
        db.detach();
        if (pronta) {
            d.etapa(TControleBaseDados::TEtapaArquivo::ProntaParaSubstituir);
            gravaProvisorio(provisorio);
            // Another start may have made the database meanwhile: that one is kept.
            if (!fb_file::renameNoReplace(provisorio, destino))
                fb_file::removeFile(provisorio);
            d.etapa(TControleBaseDados::TEtapaArquivo::Substituida);
        }
    } catch (const TavirError &e) {
        descarta();
        d.falha(QStringLiteral("Não foi possivel criar a base de dados"), e.message());
        return false;
    } catch (...) {
        // Errors of other types are not turned into a failure message, but the temporary is
        // removed before they go on to the caller.
        descarta();
        throw;
    }
    if (!pronta) {
        fb_file::removeFile(provisorio);
        return false;
    }
    // Attaches under the final name, whether the file there is the one just built or one another
    // start put in place first.
    return d.reconecta(d.ParametrosConexao);
}

bool TControleCriacaoDados::executaScriptCriacao()
{
    TControleBaseDados &d = *m_dono;
    try {
        // Only a base with no recorded state starts from zero. One found in sbBaseEmCriacao keeps
        // its counter: if command 7 was the last committed, the script goes on with command 8.
        if (m_versao->Situacao() == TSituacaoBase::sbNaoDefinido)
            m_versao->setSeqUltCmdExec(0);
        // Saved before the first command, so that an interrupted creation is recognised by
        // controlePendente and preparaControle on the next start.
        m_versao->salvaSituacaoBase(*this, TSituacaoBase::sbBaseEmCriacao);
        d.executaScript(*this);
        m_versao->salvaSituacaoBase(*this, TSituacaoBase::sbScriptExecutado);
        return true;
    } catch (const TavirError &e) {
        m_versao->Close();
        d.falha(QStringLiteral("Não foi possivel executar o script de criação da base de dados"), e.message());
        return false;
    }
}

// Used before the attachment is dropped or pointed at another file, so that no table stays open
// over it.
void TControleCriacaoDados::fechaTabelas()
{
    m_versao->Close();
    m_autoIncremento->Close();
}

bool TControleCriacaoDados::conectaOuCria()
{
    TControleBaseDados &d = *m_dono;
    if (!d.m_conexao) {
        d.falha(QStringLiteral("Não foi possivel conectar com a base de dados"),
                QStringLiteral("Conexão com a base de dados não definida."));
        return false;
    }
    FbAttachment &db = *d.m_conexao;
    // The result is ignored on purpose of the next test: isConnected decides, and the message and
    // error conecta recorded remain for the branches that give up.
    conecta();
    if (db.isConnected())
        return true;
    const TDadosConexao &dados = d.m_dadosConexao;
    switch (dados.TipoBanco) {
    case TTipoBanco::tbGenerico: {
        const QString arquivo = dados.caminhoLocal();
        if (QFileInfo::exists(arquivo)) {
            // Whatever the file holds, it may be the user's data: it is reported, never replaced.
            d.falha(d.m_mensagem, QStringLiteral("O arquivo \"%1\" existe, mas não pôde ser aberto como base de dados; "
                                                 "ele foi mantido como está. %2")
                                      .arg(QDir::toNativeSeparators(arquivo), d.m_erro));
            return false;
        }
        const QString pergunta = QStringLiteral("A base de dados local \"") + dados.caminhoLocalFormado()
            + QStringLiteral("\" não existe. ") + QStringLiteral("Deseja criá-la?");
        // Without a handler the database is created unasked. A refusal is recorded with an empty
        // error text, which sets it apart from a technical failure.
        if (d.OnPergunta && !d.OnPergunta(pergunta)) {
            d.falha(QStringLiteral("Base de dados não foi criada"), QString());
            return false;
        }
        return criaArquivoLocal();
    }
    case TTipoBanco::tbFirebird:
        return criaArquivo();
    default:
        // No creation for the other types; the failure conecta recorded is what the caller sees.
        return false;
    }
}

// Tells whether preparaControle still has work: the version table is absent, the creation script
// never finished, or the auto-increment table is missing. The version table is tested first
// because the state is read from it.
bool TControleCriacaoDados::controlePendente()
{
    if (!m_versao->OpenExistente())
        return true;
    const TSituacaoBase situacao = m_versao->Situacao();
    if (situacao == TSituacaoBase::sbNaoDefinido || situacao == TSituacaoBase::sbBaseEmCriacao)
        return true;
    return !m_dono->m_conexao->relationExists(m_autoIncremento->NomeTabela);
}

bool TControleCriacaoDados::preparaControle()
{
    TControleBaseDados &d = *m_dono;
    try {
        m_versao->Open();
    } catch (const TavirError &e) {
        d.falha(QStringLiteral("Não foi possível abrir a tabela de controle de versao de dados"), e.message());
        return false;
    }
    try {
        // The version row serves as the lock for creating the auto-increment table, so the version
        // table has to be open and the lock named before garanteTabela runs.
        m_autoIncremento->setTravaCriacao(m_versao->NomeTabela, m_versao->NomeCampoID);
        m_autoIncremento->garanteTabela();
    } catch (const TavirError &e) {
        d.falha(QStringLiteral("Não foi possível abrir a tabela de controle de auto incremento"), e.message());
        return false;
    }
    const TSituacaoBase situacao = m_versao->Situacao();
    // The same two states count as pending in controlePendente. If the tests differed, a base
    // could be reported as pending forever or be left with a half-run creation script.
    if (situacao == TSituacaoBase::sbNaoDefinido || situacao == TSituacaoBase::sbBaseEmCriacao)
        return executaScriptCriacao();
    return true;
}

// Does the creation part alone: it neither checks the version nor runs upgrade scripts, which are
// left to Executar.
bool TControleCriacaoDados::criarBaseDados()
{
    TControleBaseDados &d = *m_dono;
    if (!conectaOuCria())
        return false;
    bool pendente = false;
    try {
        pendente = controlePendente();
    } catch (const TavirError &e) {
        d.falha(QStringLiteral("Não foi possível abrir a tabela de controle de versao de dados"), e.message());
        return false;
    }
    if (!pendente)
        return true;
    // A local file is prepared on a copy, so a failure leaves the user's file as it was; a server
    // database is prepared in place.
    if (d.m_dadosConexao.TipoBanco == TTipoBanco::tbGenerico)
        return d.executaEmCopia([this] { return preparaControle(); });
    return preparaControle();
}

// ---------------------------------------------------------------------------------------------
// TControleBaseDados

TControleBaseDados::TControleBaseDados()
    : CredenciaisLocais(LocalDatabaseCredentials::load()), m_processa(std::make_unique<TProcessaSQL>())
{
    // Set before anything else, because the methods of m_criacao use the owner without testing it.
    m_criacao.m_dono = this;
    m_criacao.TabelaAutoIncremento().OnFalha = [this](const QString &mensagem, const QString &erro) {
        falha(mensagem, erro);
    };
    // A command runs only past the resume point, and the resume point moves with the command's
    // own commit, so an interruption never leaves a committed command unrecorded.
    m_processa->AntesExecutarComando = [this](int pSequencia, const QStringList &, const QStringList &, bool &executa) {
        // With 3 as the last recorded command, commands 1 to 3 are skipped and 4 is the first to
        // run.
        executa = m_criacao.TabelaVersaoDados().SeqUltCmdExec() < pSequencia;
    };
    m_processa->AntesConfirmarComando = [this](int pSequencia, FbTransaction &tr) {
        m_criacao.TabelaVersaoDados().setSeqUltCmdExec(pSequencia, tr);
    };
}

TControleBaseDados::~TControleBaseDados()
{
    // The callbacks capture this object and reach m_criacao, so they are cleared before the
    // members begin to be destroyed.
    m_processa->AntesExecutarComando = nullptr;
    m_processa->AposExecutarComando = nullptr;
    m_processa->ErroExecutarComando = nullptr;
    m_processa->AntesConfirmarComando = nullptr;
}

void TControleBaseDados::setConexao(FbAttachment *conexao)
{
    // New pairs of the key generator are created under the lock of the version row, which no
    // transaction of the program's work holds.
    TTabelaVersaoDados &versao = m_criacao.TabelaVersaoDados();
    m_criacao.TabelaAutoIncremento().setTravaCriacao(versao.NomeTabela, versao.NomeCampoID);
    // The pointer is shared with the script runner and both tables. It is not deleted here or in
    // the destructor, so the caller must keep the attachment alive while this object uses it.
    m_conexao = conexao;
    m_processa->Conexao = conexao;
    m_criacao.TabelaVersaoDados().setConexao(conexao);
    m_criacao.TabelaAutoIncremento().setConexao(conexao);
}

void TControleBaseDados::setDadosConexao(const TDadosConexao &valor)
{
    m_dadosConexao = valor;
    m_processa->setTipoBanco(valor.TipoBanco);
    m_criacao.TabelaAutoIncremento().TipoBanco = valor.TipoBanco;
}

// Keeps only the latest failure. A method that gets false from another one therefore returns
// without calling this again, or it would hide the real cause.
void TControleBaseDados::falha(const QString &mensagem, const QString &erro)
{
    m_mensagem = mensagem;
    m_erro = erro;
}

void TControleBaseDados::configuraConexao()
{
    // Starting from empty parameters keeps a server password or the servidor flag from surviving a
    // change to the local type.
    ParametrosConexao = FbConnectParams{};
    if (m_dadosConexao.TipoBanco == TTipoBanco::tbGenerico) {
        // The embedded engine asks for no password; the user name names the attachment's owner.
        ParametrosConexao.database = m_dadosConexao.caminhoLocal();
        ParametrosConexao.userName = CredenciaisLocais.userName;
    } else {
        ParametrosConexao.database = m_dadosConexao.ServerName + QLatin1Char(':') + m_dadosConexao.DataBaseName;
        ParametrosConexao.userName = m_dadosConexao.UserName;
        ParametrosConexao.password = m_dadosConexao.Password;
        ParametrosConexao.servidor = true;
    }
}

// Runs only the commands past the recorded sequence, so the caller must have set that counter for
// this script. Errors are not caught here; the callers record them.
void TControleBaseDados::executaScript(const TScriptSQL &script)
{
    m_processa->setTipoBanco(m_dadosConexao.TipoBanco);
    m_processa->SQLPadrao = script.ComandosSQL;
    m_processa->Executar();
}

// Accepts a base whose key lies between the minimum and the executable's own, both included. With
// 200 and 510 as those keys, 200 and 510 pass, 199 is too old and 511 is newer than the program.
bool TControleBaseDados::verificaVersao()
{
    TTabelaVersaoDados &tabela = m_criacao.TabelaVersaoDados();
    const int versao = tabela.Versao();
    const int release = tabela.ReleaseVersao();
    const int chave = TScriptSQL::chaveVersao(versao, release);
    const QString textoBase = TScriptSQL::textoVersao(versao, release);
    if (chave < m_criacao.chaveMinima()) {
        falha(QStringLiteral("Este executável não suporta a versão do banco instalado."),
              QStringLiteral("Versão mínima da base suportada: ")
                  + TScriptSQL::textoVersao(m_criacao.VersaoMinima, m_criacao.ReleaseVersaoMinima) + QLatin1Char('\n')
                  + QStringLiteral("Versão da base: ") + textoBase);
        return false;
    }
    if (m_criacao.chave() < chave) {
        falha(QStringLiteral("Este executável está incompatível com a base de dados \"") + m_dadosConexao.DisplayText()
                  + QLatin1Char('"'),
              QStringLiteral("Versão do executável: ") + m_criacao.textoVersao() + QStringLiteral(" menor que a ")
                  + QStringLiteral("Versão da base: ") + textoBase);
        return false;
    }
    return true;
}

bool TControleBaseDados::executaAtualizacoes()
{
    TTabelaVersaoDados &tabela = m_criacao.TabelaVersaoDados();
    for (int i = 0; i < m_versoes.Count(); ++i) {
        TScriptVersao &item = m_versoes.getItem(i);
        const TScriptSQL script = item.Script();
        bool interrompido = false;
        try {
            // Read again for each item, since the script run just before may have raised the
            // recorded version.
            const int chaveBase = tabela.chave();
            interrompido = script.chave() == chaveBase && tabela.Situacao() == TSituacaoBase::sbScriptEmExecucao;
            // With the base at key 5, the item with key 4 is skipped and the one with 6 runs; the
            // one with 5 runs only if it was recorded as still executing.
            if (script.chave() <= chaveBase && !interrompido)
                continue;
        } catch (const TavirError &e) {
            falha(QStringLiteral("Não foi possível abrir a tabela de controle de versao de dados"), e.message());
            return false;
        }
        bool executar = true;
        // The handler may veto the item. A vetoed item leaves the recorded version as it is, and
        // the loop goes on to the next one.
        if (item.OnAntesProcessarScript)
            item.OnAntesProcessarScript(item, executar);
        if (!executar)
            continue;
        try {
            // Only the interrupted item resumes; any other starts from its first command.
            if (!interrompido)
                tabela.setSeqUltCmdExec(0);
            tabela.salvaSituacaoBase(script, TSituacaoBase::sbScriptEmExecucao);
            executaScript(script);
            tabela.salvaSituacaoBase(script, TSituacaoBase::sbScriptExecutado);
        } catch (const TavirError &e) {
            // No later item runs on a schema this one did not finish. The item stays recorded as
            // running at its last committed command; where the run works on a copy, the copy is
            // thrown away and the next start runs the upgrade again on the untouched database.
            tabela.Close();
            falha(QStringLiteral("Erro no script: ") + script.ComandosSQL.join(u'\n'), e.message());
            return false;
        }
        if (item.OnAposProcessarScript)
            item.OnAposProcessarScript(item);
    }
    return true;
}

// Returns 1 when there is work, 0 when the base is up to date and -1 after a failure, already
// recorded through falha.
int TControleBaseDados::pendencias()
{
    try {
        // Checked before the version, because a base whose control data is incomplete has no
        // reliable version to compare. trabalhoCompleto makes that check once the control is
        // ready.
        if (m_criacao.controlePendente())
            return 1;
        if (!verificaVersao())
            return -1;
        TTabelaVersaoDados &tabela = m_criacao.TabelaVersaoDados();
        const int chaveBase = tabela.chave();
        const bool interrompido = tabela.Situacao() == TSituacaoBase::sbScriptEmExecucao;
        for (int i = 0; i < m_versoes.Count(); ++i) {
            const int chave = m_versoes.getItem(i).Script().chave();
            // The same rule executaAtualizacoes uses to choose items; the two must change
            // together, or work would be announced that never runs, or never announced at all.
            if (chave > chaveBase || (chave == chaveBase && interrompido))
                return 1;
        }
        return 0;
    } catch (const TavirError &e) {
        falha(QStringLiteral("Não foi possível abrir a tabela de controle de versao de dados"), e.message());
        return -1;
    }
}

bool TControleBaseDados::trabalhoCompleto()
{
    // Comes first because the version check and the upgrades read the table it prepares.
    if (!m_criacao.preparaControle())
        return false;
    try {
        if (!verificaVersao())
            return false;
    } catch (const TavirError &e) {
        falha(QStringLiteral("Não foi possível abrir a tabela de controle de versao de dados"), e.message());
        return false;
    }
    return executaAtualizacoes();
}

void TControleBaseDados::etapa(TEtapaArquivo e)
{
    if (OnEtapaArquivo)
        OnEtapaArquivo(e);
}

// Called when the finished file is already in place, so false here means that only the connection
// failed, not the work on the database.
bool TControleBaseDados::reconecta(const FbConnectParams &params)
{
    try {
        m_conexao->attach(params);
        return true;
    } catch (const TavirError &e) {
        falha(QStringLiteral("Não foi possivel conectar com a base de dados"), e.message());
        return false;
    }
}

bool TControleBaseDados::executaEmCopia(const std::function<bool()> &trabalho)
{
    FbAttachment &db = *m_conexao;
    // Taken before the detach, as these parameters give the file's path and are needed at the end
    // to connect to it again.
    const FbConnectParams original = db.params();
    const QString arquivo = original.database;
    const QString nomeVisivel = QDir::toNativeSeparators(arquivo);
    m_criacao.fechaTabelas();
    try {
        db.detach();
    } catch (const TavirError &e) {
        falha(QStringLiteral("Não foi possível atualizar a base de dados \"%1\"").arg(nomeVisivel), e.message());
        return false;
    }

    // The original is held for the whole run: no attachment can open it until the copy stands
    // in its place, and the copy is made only when none has it open.
    std::unique_ptr<FbExclusiveFile> uso;
    QString copia;
    // Undoes the run on any exception: tables, attachment, copy and, last, the hold on the
    // original. An empty copia means that no copy was begun and there is nothing to remove.
    const auto descarta = [&] {
        m_criacao.fechaTabelas();
        try {
            db.detach();
        } catch (...) {
            // The copy goes away all the same.
        }
        if (!copia.isEmpty())
            fb_file::removeFile(copia);
        uso.reset();
    };
    try {
        fb_file::removeStaleTemporaries(arquivo);
        uso = FbExclusiveFile::acquire(arquivo, 2000);
        if (!uso) {
            falha(QStringLiteral("A base de dados \"%1\" está em uso por outro programa").arg(nomeVisivel),
                  QStringLiteral("Ela precisa ser atualizada, o que só é feito enquanto nenhum outro programa a usa: "
                                 "feche os outros programas que a usam e inicie novamente."));
                // Nothing to discard yet: the attachment is already closed and no copy has been
                // started.
                return false;
        }
        // The name is stored before copying starts, so that descarta also removes a copy that
        // stopped halfway.
        copia = fb_file::temporarySibling(arquivo);
        uso->copyTo(copia, [this] { etapa(TEtapaArquivo::CopiaEmAndamento); });
        etapa(TEtapaArquivo::CopiaConcluida);
        FbConnectParams params = original;
        params.database = copia;
        db.attach(params);
    } catch (const TavirError &e) {
        descarta();
        falha(QStringLiteral("Não foi possível atualizar a base de dados \"%1\"").arg(nomeVisivel), e.message());
        return false;
    } catch (...) {
        descarta();
        throw;
    }

    bool pronta = false;
    try {
        // The work goes through the same attachment, now pointing at the copy, and records its own
        // failure when it returns false.
        pronta = trabalho();
    } catch (...) {
        // An error the work lets through leaves Executar; the original has not been touched.
        // Like every failure of the run, it leaves the connection closed.
        descarta();
        throw;
    }
    try {
        m_criacao.fechaTabelas();
        db.detach();
        if (pronta) {
            etapa(TEtapaArquivo::ProntaParaSubstituir);
            gravaProvisorio(copia);
            // Runs while uso still holds the original, so no other program can open the old file
            // between the end of the work and the exchange.
            fb_file::replace(copia, arquivo);
            etapa(TEtapaArquivo::Substituida);
        }
    } catch (const TavirError &e) {
        descarta();
        falha(QStringLiteral("Não foi possível atualizar a base de dados \"%1\"").arg(nomeVisivel), e.message());
        return false;
    } catch (...) {
        descarta();
        throw;
    }
    // The copy is dropped and the failure recorded by the work stands. The connection stays
    // closed, and the hold on the original ends when uso leaves scope.
    if (!pronta) {
        fb_file::removeFile(copia);
        return false;
    }
    // The hold must end before reconnecting, since it would keep this program's own attachment out
    // as well.
    uso.reset();
    return reconecta(original);
}

bool TControleBaseDados::Executar()
{
    m_criacao.fechaTabelas();
    // Done even when no upgrade turns out to be needed, so leftovers of an interrupted start do
    // not pile up beside the database.
    if (m_dadosConexao.TipoBanco == TTipoBanco::tbGenerico)
        fb_file::removeStaleTemporaries(m_dadosConexao.caminhoLocal());
    if (!m_criacao.conectaOuCria())
        return false;
    const int pendente = pendencias();
    // Gives true for 0, nothing to do, and false for -1, where the failure is already recorded;
    // only 1 goes on to the work below.
    if (pendente <= 0)
        return pendente == 0;
    if (m_dadosConexao.TipoBanco == TTipoBanco::tbGenerico)
        return executaEmCopia([this] { return trabalhoCompleto(); });
    return trabalhoCompleto();
}

} // namespace tavir
