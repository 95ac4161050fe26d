#include "database/controle_base_dados.h"

#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_transaction.h"

#include <QFileInfo>

namespace tavir {

// ---------------------------------------------------------------------------------------------
// TControleCriacaoDados

TControleCriacaoDados::TControleCriacaoDados()
    : m_versao(std::make_unique<TTabelaVersaoDados>()), m_autoIncremento(std::make_unique<TTabelaAutoIncremento>())
{
}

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
        m_versao->Close();
        m_autoIncremento->Close();
        db.detach();
        bool handled = false;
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
    TControleBaseDados &d = *m_dono;
    const TDadosConexao &dados = d.m_dadosConexao;
    FbConnectParams criacao;
    if (dados.TipoBanco == TTipoBanco::tbGenerico) {
        criacao.database = dados.caminhoLocal();
        criacao.userName = d.CredenciaisLocais.userName;
    } else {
        criacao.database = dados.ServerName + QLatin1Char(':') + dados.DataBaseName;
        criacao.userName = dados.UserName;
        criacao.password = dados.Password;
    }
    try {
        FbAttachment::createDatabase(criacao, FbDatabaseOptions{});
        d.m_conexao->detach();
        d.m_conexao->attach(d.ParametrosConexao);
        return true;
    } catch (const TavirError &e) {
        d.falha(QStringLiteral("Não foi possivel criar a base de dados"), e.message());
        return false;
    }
}

bool TControleCriacaoDados::executaScriptCriacao()
{
    TControleBaseDados &d = *m_dono;
    try {
        if (m_versao->Situacao() == TSituacaoBase::sbNaoDefinido)
            m_versao->setSeqUltCmdExec(0);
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

bool TControleCriacaoDados::criarBaseDados()
{
    TControleBaseDados &d = *m_dono;
    if (!d.m_conexao) {
        d.falha(QStringLiteral("Não foi possivel conectar com a base de dados"),
                QStringLiteral("Conexão com a base de dados não definida."));
        return false;
    }
    FbAttachment &db = *d.m_conexao;
    conecta();
    if (!db.isConnected()) {
        const TDadosConexao &dados = d.m_dadosConexao;
        switch (dados.TipoBanco) {
        case TTipoBanco::tbGenerico: {
            if (QFileInfo::exists(dados.caminhoLocal()))
                return false;
            const QString pergunta = QStringLiteral("A base de dados local \"") + dados.caminhoLocalFormado()
                + QStringLiteral("\" não existe.") + QStringLiteral("Deseja criá-la?");
            if (d.OnPergunta && !d.OnPergunta(pergunta)) {
                d.falha(QStringLiteral("Base de dados não foi criada"), QString());
                return false;
            }
            break;
        }
        case TTipoBanco::tbFirebird:
            break;
        default:
            return false;
        }
        if (!criaArquivo())
            return false;
    }
    try {
        m_versao->Open();
    } catch (const TavirError &e) {
        d.falha(QStringLiteral("Não foi possível abrir a tabela de controle de versao de dados"), e.message());
        return false;
    }
    try {
        m_autoIncremento->setTravaCriacao(m_versao->NomeTabela, m_versao->NomeCampoID);
        m_autoIncremento->garanteTabela();
    } catch (const TavirError &e) {
        d.falha(QStringLiteral("Não foi possível abrir a tabela de controle de auto incremento"), e.message());
        return false;
    }
    const TSituacaoBase situacao = m_versao->Situacao();
    if (situacao == TSituacaoBase::sbNaoDefinido || situacao == TSituacaoBase::sbBaseEmCriacao)
        return executaScriptCriacao();
    return true;
}

// ---------------------------------------------------------------------------------------------
// TControleBaseDados

TControleBaseDados::TControleBaseDados()
    : CredenciaisLocais(LocalDatabaseCredentials::load()), m_processa(std::make_unique<TProcessaSQL>())
{
    m_criacao.m_dono = this;
    m_criacao.TabelaAutoIncremento().OnFalha = [this](const QString &mensagem, const QString &erro) {
        falha(mensagem, erro);
    };
    // A command runs only past the resume point, and the resume point moves with the command's
    // own commit, so an interruption never leaves a committed command unrecorded.
    m_processa->AntesExecutarComando = [this](int pSequencia, const QStringList &, const QStringList &, bool &executa) {
        executa = m_criacao.TabelaVersaoDados().SeqUltCmdExec() < pSequencia;
    };
    m_processa->AntesConfirmarComando = [this](int pSequencia, FbTransaction &tr) {
        m_criacao.TabelaVersaoDados().setSeqUltCmdExec(pSequencia, tr);
    };
}

TControleBaseDados::~TControleBaseDados()
{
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

void TControleBaseDados::falha(const QString &mensagem, const QString &erro)
{
    m_mensagem = mensagem;
    m_erro = erro;
}

void TControleBaseDados::configuraConexao()
{
    ParametrosConexao = FbConnectParams{};
    if (m_dadosConexao.TipoBanco == TTipoBanco::tbGenerico) {
        // The embedded engine asks for no password; the user name names the attachment's owner.
        ParametrosConexao.database = m_dadosConexao.caminhoLocal();
        ParametrosConexao.userName = CredenciaisLocais.userName;
    } else {
        ParametrosConexao.database = m_dadosConexao.ServerName + QLatin1Char(':') + m_dadosConexao.DataBaseName;
        ParametrosConexao.userName = m_dadosConexao.UserName;
        ParametrosConexao.password = m_dadosConexao.Password;
    }
}

void TControleBaseDados::executaScript(const TScriptSQL &script)
{
    m_processa->setTipoBanco(m_dadosConexao.TipoBanco);
    m_processa->SQLPadrao = script.ComandosSQL;
    m_processa->Executar();
}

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
            const int chaveBase = tabela.chave();
            interrompido = script.chave() == chaveBase && tabela.Situacao() == TSituacaoBase::sbScriptEmExecucao;
            if (script.chave() <= chaveBase && !interrompido)
                continue;
        } catch (const TavirError &e) {
            falha(QStringLiteral("Não foi possível abrir a tabela de controle de versao de dados"), e.message());
            return false;
        }
        bool executar = true;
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
            // The item stays recorded as running at its last committed command: the next start
            // resumes it there, and no later item runs on a schema it did not finish.
            tabela.Close();
            falha(QStringLiteral("Erro no script: ") + script.ComandosSQL.join(u'\n'), e.message());
            return false;
        }
        if (item.OnAposProcessarScript)
            item.OnAposProcessarScript(item);
    }
    return true;
}

bool TControleBaseDados::Executar()
{
    m_criacao.TabelaVersaoDados().Close();
    m_criacao.TabelaAutoIncremento().Close();
    if (!m_criacao.criarBaseDados())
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

} // namespace tavir
