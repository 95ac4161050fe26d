#pragma once

#include <QString>

namespace tavir {

class FbAttachment;
class FbTransaction;
class TScriptSQL;

//! The state of the database as the version row records it.
enum class TSituacaoBase { sbNaoDefinido, sbBaseEmCriacao, sbScriptExecutado, sbScriptEmExecucao };

//! The one-row table ControleVersao: the schema version in the database, its state and the
//! resume point of a running script. Reading a value opens the table first, creating the table
//! and its row when missing; every write re-reads the row.
class TTabelaVersaoDados
{
public:
    //! The connection (not owned).
    FbAttachment *Conexao() const noexcept { return m_conexao; }
    //! Sets the connection and closes.
    void setConexao(FbAttachment *conexao);

    //! The table.
    QString NomeTabela = QStringLiteral("ControleVersao");
    //! Its key column, always 1.
    QString NomeCampoID = QStringLiteral("Id");
    //! Its column of the major version.
    QString NomeCampoVersao = QStringLiteral("Versao");
    //! Its column of the release.
    QString NomeCampoReleaseVersao = QStringLiteral("ReleaseVersao");
    //! Its column written "0" with the first row.
    QString NomeCampoTipo = QStringLiteral("Tipo");
    //! Its column of the state.
    QString NomeCampoSituacao = QStringLiteral("Situacao");
    //! Its column of the resume point.
    QString NomeCampoSeqUltCmdExec = QStringLiteral("SeqUltCmdExec");

    //! Copies the names and closes.
    void assign(const TTabelaVersaoDados &outro);

    //! Reads the row, creating the table (0.00, no state, resume point 1) when needed.
    void Open();
    //! Reads the row when the table and its row exist; false otherwise. Writes nothing.
    bool OpenExistente();
    //! Forgets the row read.
    void Close() noexcept { m_aberta = false; }
    //! Reads the row again.
    void Refresh();
    //! True while a row read is held.
    bool Active() const noexcept { return m_aberta; }

    //! The recorded major version.
    int Versao();
    //! The recorded release.
    int ReleaseVersao();
    //! The recorded state.
    TSituacaoBase Situacao();
    //! The sequence number of the last committed command of the running script.
    int SeqUltCmdExec();
    //! The comparison key of the recorded version.
    int chave() { return Versao() * 100 + ReleaseVersao(); }

    //! Writes the resume point (in the connection's open transaction, else in one of its own).
    void setSeqUltCmdExec(int valor);
    //! Writes the resume point inside the given transaction.
    void setSeqUltCmdExec(int valor, FbTransaction &tr);
    //! Records the state and the script's version.
    void salvaSituacaoBase(const TScriptSQL &pDadosScript, TSituacaoBase pSituacao);

    //! The stored character of a state ("" for sbNaoDefinido).
    static QString caractereSituacao(TSituacaoBase situacao);
    //! The state of a stored character; anything unknown reads as sbNaoDefinido.
    static TSituacaoBase situacaoDoCaractere(const QString &caractere);

private:
    FbAttachment &conexao() const;
    void verificaNomes() const;
    void garanteTabela();
    void le(FbTransaction &tr);

    FbAttachment *m_conexao = nullptr;
    bool m_aberta = false;
    int m_versao = 0;
    int m_release = 0;
    TSituacaoBase m_situacao = TSituacaoBase::sbNaoDefinido;
    int m_seq = 0;
};

} // namespace tavir
