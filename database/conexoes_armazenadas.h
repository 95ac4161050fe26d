#pragma once

#include "database/dados_conexao.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavir {

//! One stored connection as the store keeps it: the product as its name text ("tbGenerico",
//! "tbFireBird", ...), the password in its protected form, and whether it is the active one.
struct TConexaoArmazenada
{
    QString Nome;
    QString Tipo;
    QString ServerName;
    QString DataBaseName;
    QString UserName;
    //! Protected (util/protecao_dados.h); a text in the clear is one an earlier store kept so.
    QString PassWord;
    bool Ativa = false;

    //! "pasta/arquivo" for the local type, "servidor:base usuário" for the server types, empty for
    //! a type text that is none of the five; never the password.
    QString Descricao() const;
};

//! The named database connections kept in a file of the program folder, one of them active.
//! Every change is written to the file at once (atomically, readable by the user alone); the rows
//! are kept in the order of ServerName and then DataBaseName.
class TConexoesArmazenadas
{
public:
    //! Longest texts the columns keep; longer ones are cut.
    static constexpr int kTamanhoNome = 50;
    static constexpr int kTamanhoTipo = 25;
    static constexpr int kTamanhoServidor = 100;
    static constexpr int kTamanhoBase = 100;
    static constexpr int kTamanhoUsuario = 50;

    //! Over the store file given, or the program's ("<programa>.cns" in the program folder).
    explicit TConexoesArmazenadas(QString pArquivo = arquivoPadrao());

    //! The program's store file: the executable's name with ".cns", "run." read as ".".
    static QString arquivoPadrao();
    //! The local connection proposed when the store is empty: "Local", the program folder and the
    //! executable's name with ".fdb" ("run." read as ".").
    static TDadosConexao conexaoLocalPadrao();
    //! pNome with its last suffix replaced by pSufixo and every "run." (any case) by ".".
    static QString nomeComSufixo(const QString &pNome, const QString &pSufixo);

    //! The store file.
    const QString &Arquivo() const noexcept { return m_arquivo; }
    //! Reads the file; an absent file is an empty store. Raises EInOutError for a file that cannot
    //! be read or is not a store.
    void carrega();
    //! Writes the store, every password protected; raises EInOutError.
    void grava();

    //! The rows, in order.
    const std::vector<TConexaoArmazenada> &Linhas() const noexcept { return m_linhas; }
    //! The row of that name (exact, or ignoring case), or -1.
    int localiza(const QString &pNome, Qt::CaseSensitivity pCaso = Qt::CaseSensitive) const;
    //! The first active row, or -1.
    int indiceAtiva() const;
    //! Adds the connection, or replaces the row of the same name; a store that then has one row
    //! makes it the active one. Saves.
    void armazena(const TDadosConexao &pDados);
    //! Marks the row of that name active and every other row not. Saves.
    void marcaAtiva(const QString &pNome);
    //! Removes a row. Saves.
    void exclui(int pIndice);
    //! A row's values with its password in the clear; a protected password this user's key does
    //! not open comes out empty.
    TDadosConexao dados(int pIndice) const;

private:
    void ordena();

    QString m_arquivo;
    std::vector<TConexaoArmazenada> m_linhas;
};

} // namespace tavir
