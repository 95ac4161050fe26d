#pragma once

#include <memory>

namespace tavir {

class FbTransaction;
class TSQLConnection;

//! The single long transaction in which a record file is imported, on the main connection: begun
//! when a block opens, counted statement by statement, committed and begun again once more than
//! 15000 statements were counted, and committed when a block closes. One controller per
//! connection (a second one over the same connection is refused).
class TControleTransacao
{
public:
    //! Statements a transaction takes before executeTransaction commits it and begins another.
    static constexpr int kLimiteComandos = 15000;

    //! Over the connection (not owned), holding no transaction.
    explicit TControleTransacao(TSQLConnection &pConexao);
    //! Rolls back the transaction it still holds.
    ~TControleTransacao();
    TControleTransacao(const TControleTransacao &) = delete;
    TControleTransacao &operator=(const TControleTransacao &) = delete;

    //! Begins a read-committed transaction, unless the connection is already in one (then
    //! nothing changes, not even the counter).
    void startTransaction();
    //! Counts one statement: past the limit it first commits and begins a new transaction, in
    //! which this statement then counts as the first.
    void executeTransaction();
    //! Commits the transaction the controller began, when it holds one; the counter becomes 0.
    void commitTransaction();
    //! The same with a rollback.
    void rollbackTransaction();
    //! Nothing: the database's indexes stay as they are.
    void desabilitaIndicesAplicacao() {}
    //! Nothing.
    void habilitaIndicesAplicacao() {}

    //! Statements counted in the current transaction.
    int Qtd() const noexcept { return fQtd; }
    //! True while the controller holds a transaction of its own.
    bool EmTransacao() const noexcept;
    //! The connection.
    TSQLConnection &Conexao() const noexcept { return m_conexao; }

private:
    void termina(bool pConfirma);

    TSQLConnection &m_conexao;
    int fQtd = 0;
    std::unique_ptr<FbTransaction> fdbxt;
};

} // namespace tavir
