#pragma once

#include "database/conversor_comando_sql.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavir {

class FbAttachment;
class FbStatement;
class FbTransaction;

//! Integer keys handed out from the counter table ControleAutoIncremento, one row per
//! (Tabela, Campo). A key is drawn in a short transaction of its own, committed at once, so it is
//! never handed out twice, also not to two processes at the same time, and a caller's
//! transaction is neither committed nor rolled back by it (except for the pairs of
//! setPrefixoNaTransacao, which go in the caller's transaction).
class TTabelaAutoIncremento
{
public:
    //! Reports a failure to the owner, which keeps it as its Mensagem and Erro.
    using TFalha = std::function<void(const QString &pMensagem, const QString &pErro)>;

    //! With the default names and no connection.
    TTabelaAutoIncremento();
    ~TTabelaAutoIncremento();
    TTabelaAutoIncremento(const TTabelaAutoIncremento &) = delete;
    TTabelaAutoIncremento &operator=(const TTabelaAutoIncremento &) = delete;

    //! Copies the four names and closes.
    void assign(const TTabelaAutoIncremento &outro);

    //! The connection (not owned).
    FbAttachment *Conexao() const noexcept { return m_conexao; }
    //! Sets the connection and closes.
    void setConexao(FbAttachment *conexao);
    //! The product whose dialect the read statement is written in.
    TTipoBanco TipoBanco = TTipoBanco::tbGenerico;
    //! Receives the failure texts of NextID.
    TFalha OnFalha;

    //! The counter table.
    QString NomeTabela = QStringLiteral("ControleAutoIncremento");
    //! Its column of the key's first part.
    QString NomeCampoTabela = QStringLiteral("Tabela");
    //! Its column of the key's second part.
    QString NomeCampoCampo = QStringLiteral("Campo");
    //! Its column of the last value handed out.
    QString NomeCampoValor = QStringLiteral("Valor");

    //! The next key of the pair (1 for a new pair). Raises EDatabaseError when none could be
    //! drawn, after reporting "Não foi possível obter o proximo valor de sequência" to the owner.
    int NextID(const QString &pTabela, const QString &pCampo);
    //! Reserves pQuantidade consecutive keys of the pair with one counter update and returns the
    //! first (the counter then stands at the last one). Raises as NextID.
    int ReservaIDs(const QString &pTabela, const QString &pCampo, int pQuantidade);
    //! Puts the pair's counter back from pUltimoReservado to pUltimoUsado when nobody drew after
    //! that reservation (the counter still stands at pUltimoReservado); otherwise leaves it.
    //! True when it was put back.
    bool DevolveIDs(const QString &pTabela, const QString &pCampo, int pUltimoReservado, int pUltimoUsado);
    //! The pair's current value (the greatest stored; 0 when there is none); writes nothing.
    int getID(const QString &pTabela, const QString &pCampo);
    //! Sets the pair's value, creating the pair when missing; in the connection's transaction
    //! when one is open, else in one of its own (so it is undone with the caller's work).
    void AtualizaID(const QString &pTabela, const QString &pCampo, int pValor);
    //! A pair and its value.
    struct TValorPar
    {
        QString Tabela;
        QString Campo;
        int Valor = 0;
    };
    //! The current values (as getID) of every pair whose first part begins with pPrefixo, read in
    //! one statement; writes nothing.
    std::vector<TValorPar> valoresComPrefixo(const QString &pPrefixo);
    //! Raises each pair's value to the one given, creating a missing pair; a pair that stands at
    //! that value or above is left alone, so no counter is ever lowered. In one transaction as
    //! AtualizaID's, with the statements prepared once for all of them.
    void AtualizaIDs(const std::vector<TValorPar> &pValores);
    //! Sets the pair's value to the greatest value of column pCampo of table pTabela.
    void Sincronize(const QString &pTabela, const QString &pCampo);
    //! Pairs whose first part begins with pPrefixo (the counters of a period being imported,
    //! which only that import draws) are drawn and given back in the connection's current
    //! transaction while one is open, instead of one committed transaction per draw: they go
    //! with its commit or its rollback; a missing pair is created in it too. Empty: none.
    void setPrefixoNaTransacao(const QString &pPrefixo) { m_prefixoNaTransacao = pPrefixo; }
    const QString &PrefixoNaTransacao() const noexcept { return m_prefixoNaTransacao; }
    //! Forgets the prepared statements.
    void Close();

    //! Creates the counter table when the database has none.
    void garanteTabela();
    //! A one-row table whose row (where the column is 1) the creation of a new pair locks, so
    //! that two processes cannot both create it; without one the whole counter table is
    //! reserved for the creation (which waits for any open transaction that wrote to it).
    void setTravaCriacao(const QString &tabela, const QString &campoId);
    //! The statement that reads and locks a pair's value, in the dialect of TipoBanco.
    QString comandoLeituraValor() const;

private:
    int proximoValor(const QString &pTabela, const QString &pCampo, int pQuantidade);
    //! Reads the pair locked and moves it on by pQuantidade in tr: its first new value, or none
    //! when the pair does not exist.
    std::optional<int> avancaPar(FbTransaction &tr, const QString &pTabela, const QString &pCampo, int pQuantidade);
    //! Inserts the pair at pQuantidade in tr.
    void criaPar(FbTransaction &tr, const QString &pTabela, const QString &pCampo, int pQuantidade);
    //! The connection's current transaction when the pair is drawn in it; null otherwise.
    FbTransaction *transacaoDoPar(const QString &pTabela) const;
    void atualizaValor(const QString &pTabela, const QString &pCampo, int pValor);
    void verificaNomes() const;
    FbAttachment &conexao() const;

    FbStatement &preparado(std::unique_ptr<FbStatement> &slot, const QString &sql, FbTransaction &tr);

    FbAttachment *m_conexao = nullptr;
    const void *m_sessaoVerificada = nullptr;
    QString m_travaTabela;
    QString m_travaCampo;
    bool m_usaTrava = false;
    QString m_prefixoNaTransacao;
    std::unique_ptr<FbStatement> m_leitura;
    std::unique_ptr<FbStatement> m_incremento;
    std::unique_ptr<FbStatement> m_insercao;
    std::unique_ptr<FbStatement> m_devolucao;
};

} // namespace tavir
