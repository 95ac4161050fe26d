/*
 * Holds one copy of the version row in memory and moves it to and from the database. The getters
 * check m_aberta and call Open when no row is held; Open creates what is missing and then fills
 * the members through le, the one place that reads the row. Both writers run their update and then
 * le in the same transaction, so the held values are those just written. Neither writer calls
 * Open, so the table and its row must exist before them.
 */
#include "database/tabela_versao_dados.h"

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_sql.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "database/script_sql.h"

namespace tavir {

void TTabelaVersaoDados::setConexao(FbAttachment *conexao)
{
    m_conexao = conexao;
    // A held row came from the previous connection; dropping it makes the next getter read through
    // the new one.
    Close();
}

void TTabelaVersaoDados::assign(const TTabelaVersaoDados &outro)
{
    // Only names are copied: this object keeps its own connection, and its next read uses the new
    // names.
    NomeTabela = outro.NomeTabela;
    NomeCampoID = outro.NomeCampoID;
    NomeCampoVersao = outro.NomeCampoVersao;
    NomeCampoReleaseVersao = outro.NomeCampoReleaseVersao;
    NomeCampoTipo = outro.NomeCampoTipo;
    NomeCampoSituacao = outro.NomeCampoSituacao;
    NomeCampoSeqUltCmdExec = outro.NomeCampoSeqUltCmdExec;
    Close();
}

FbAttachment &TTabelaVersaoDados::conexao() const
{
    if (!m_conexao)
        throw EDatabaseError(QStringLiteral("Conexão com a base de dados não definida."), QStringLiteral("TTabelaVersaoDados"));
    return *m_conexao;
}

void TTabelaVersaoDados::verificaNomes() const
{
    // Table and column names cannot be bound as parameters and are pasted into the statement text,
    // so they are checked before a statement is built from them.
    for (const QString *nome : {&NomeTabela, &NomeCampoID, &NomeCampoVersao, &NomeCampoReleaseVersao, &NomeCampoTipo,
                                &NomeCampoSituacao, &NomeCampoSeqUltCmdExec})
        checkSqlIdentifier(*nome);
}

QString TTabelaVersaoDados::caractereSituacao(TSituacaoBase situacao)
{
    switch (situacao) {
    case TSituacaoBase::sbBaseEmCriacao: return QStringLiteral("2");
    case TSituacaoBase::sbScriptExecutado: return QStringLiteral("0");
    case TSituacaoBase::sbScriptEmExecucao: return QStringLiteral("1");
    case TSituacaoBase::sbNaoDefinido: break;
    }
    return {};
}

TSituacaoBase TTabelaVersaoDados::situacaoDoCaractere(const QString &caractere)
{
    // The column is char(1), so the empty state that Open inserts comes back as a blank. Trimmed,
    // it matches none of the three characters and reads as sbNaoDefinido.
    const QString c = caractere.trimmed();
    if (c == QLatin1String("2"))
        return TSituacaoBase::sbBaseEmCriacao;
    if (c == QLatin1String("0"))
        return TSituacaoBase::sbScriptExecutado;
    if (c == QLatin1String("1"))
        return TSituacaoBase::sbScriptEmExecucao;
    return TSituacaoBase::sbNaoDefinido;
}

void TTabelaVersaoDados::garanteTabela()
{
    FbAttachment &db = conexao();
    if (db.relationExists(NomeTabela))
        return;
    try {
        // Committed apart from any transaction the caller has open, because Firebird lets a new
        // table be used only after the commit that creates it, and Open reads it right afterwards.
        FbTransaction tr(db, FbTransaction::Scope::Autonomous);
        tr.executeImmediate(QStringLiteral("create table %1 (%2 integer, %3 integer, %4 integer, %5 char(1), "
                                           "%6 char(1), %7 integer)")
                                .arg(NomeTabela.toUpper(), NomeCampoID, NomeCampoVersao, NomeCampoReleaseVersao,
                                     NomeCampoTipo, NomeCampoSituacao, NomeCampoSeqUltCmdExec));
        tr.commit();
    } catch (const EDatabaseError &) {
        // Another process may have created it meanwhile.
        if (!db.relationExists(NomeTabela))
            throw;
    }
}

void TTabelaVersaoDados::le(FbTransaction &tr)
{
    // The column order here must match the indexes 0 to 3 read below.
    FbStatement stmt(tr, QStringLiteral("select %1, %2, %3, %4 from %5")
                             .arg(NomeCampoVersao, NomeCampoReleaseVersao, NomeCampoSituacao, NomeCampoSeqUltCmdExec,
                                  NomeTabela));
    FbResultSet rs = stmt.openCursor(tr);
    if (!rs.next()) {
        // The members keep their old values here; clearing the flag is enough, as the getters look
        // at it first.
        m_aberta = false;
        return;
    }
    m_versao = rs.asInteger(0);
    m_release = rs.asInteger(1);
    m_situacao = situacaoDoCaractere(rs.asText(2));
    m_seq = rs.asInteger(3);
    m_aberta = true;
}

void TTabelaVersaoDados::Open()
{
    FbAttachment &db = conexao();
    verificaNomes();
    garanteTabela();
    db.withTransaction([&](FbTransaction &tr) {
        le(tr);
        if (m_aberta)
            return;
        // Id 1 is the key both writers update by. Version 0 and release 0 give chave() = 0 * 100 +
        // 0 = 0, below that of any real version.
        tr.execute(QStringLiteral("insert into %1 (%2, %3, %4, %5, %6, %7) values (1, 0, 0, '0', '', 1)")
                       .arg(NomeTabela, NomeCampoID, NomeCampoVersao, NomeCampoReleaseVersao, NomeCampoTipo,
                            NomeCampoSituacao, NomeCampoSeqUltCmdExec));
        le(tr);
    });
    if (!m_aberta)
        throw EDatabaseError(QStringLiteral("A tabela de controle de versão não tem registro."), QStringLiteral("Open"));
}

bool TTabelaVersaoDados::OpenExistente()
{
    FbAttachment &db = conexao();
    verificaNomes();
    // Closed first, so that a missing table does not leave an earlier row held.
    Close();
    if (!db.relationExists(NomeTabela))
        return false;
    FbTransactionOptions leitura;
    leitura.readOnly = true;
    FbTransaction tr(db, FbTransaction::Scope::Autonomous, leitura);
    le(tr);
    tr.commit();
    return m_aberta;
}

void TTabelaVersaoDados::Refresh()
{
    Close();
    Open();
}

int TTabelaVersaoDados::Versao()
{
    if (!m_aberta)
        Open();
    return m_versao;
}

int TTabelaVersaoDados::ReleaseVersao()
{
    if (!m_aberta)
        Open();
    return m_release;
}

TSituacaoBase TTabelaVersaoDados::Situacao()
{
    if (!m_aberta)
        Open();
    return m_situacao;
}

int TTabelaVersaoDados::SeqUltCmdExec()
{
    if (!m_aberta)
        Open();
    return m_seq;
}

void TTabelaVersaoDados::setSeqUltCmdExec(int valor)
{
    conexao().withTransaction([&](FbTransaction &tr) { setSeqUltCmdExec(valor, tr); });
}

void TTabelaVersaoDados::setSeqUltCmdExec(int valor, FbTransaction &tr)
{
    verificaNomes();
    tr.execute(QStringLiteral("update %1 set %2 = :SEQ where %3 = 1").arg(NomeTabela, NomeCampoSeqUltCmdExec, NomeCampoID),
               {{QStringLiteral("SEQ"), valor}});
    // Read inside tr, so the new value is seen before the commit. If the caller rolls tr back,
    // Refresh is needed to get the stored value again.
    le(tr);
}

void TTabelaVersaoDados::salvaSituacaoBase(const TScriptSQL &pDadosScript, TSituacaoBase pSituacao)
{
    verificaNomes();
    conexao().withTransaction([&](FbTransaction &tr) {
        // One statement, so state and version change together; the resume point is left as it is.
        // For a script 1.05 set to sbScriptEmExecucao the row gets '1', 1 and 5.
        tr.execute(QStringLiteral("update %1 set %2 = :SITUACAO, %3 = :VERSAO, %4 = :RELEASE where %5 = 1")
                       .arg(NomeTabela, NomeCampoSituacao, NomeCampoVersao, NomeCampoReleaseVersao, NomeCampoID),
                   {{QStringLiteral("SITUACAO"), caractereSituacao(pSituacao)},
                    {QStringLiteral("VERSAO"), pDadosScript.Versao},
                    {QStringLiteral("RELEASE"), pDadosScript.ReleaseVersao}});
        le(tr);
    });
}

} // namespace tavir
