#pragma once

#include "database/conversor_comando_sql.h"

#include <QString>

namespace tavir {

//! Where a connection leads: for the local type a folder and a file name, for a server type a
//! host and the database's name there.
class TDadosConexao
{
public:
    //! The connection's name.
    QString Name;
    //! The product.
    TTipoBanco TipoBanco = TTipoBanco::tbGenerico;
    //! Local type: the folder of the database file; server types: the host.
    QString ServerName;
    //! Local type: the file name; server types: the database's path on the server.
    QString DataBaseName;
    //! User of a server connection.
    QString UserName;
    //! Password of a server connection.
    QString Password;

    //! Empties the texts and sets the local type.
    void Clear();
    //! "Local (/pasta/tavir.fdb)" for the local type (the first doubled separator collapsed),
    //! "Nome (servidor:base)" for the others.
    QString DisplayText() const;
    //! "Generico", "Firebird", "MSSQL", "Oracle" or "Access".
    QString DescTipoBanco() const;
    //! Folder, "/" and file name as formed, nothing collapsed (as the creation question shows it).
    QString caminhoLocalFormado() const;
    //! caminhoLocalFormado with every doubled separator collapsed: the file the engine opens.
    QString caminhoLocal() const;
};

//! Client-dataset mode: the generic data module keeps its datasets in files instead of the database.
class TControleCDS
{
public:
    //! True in client-dataset mode.
    bool Ativo = false;
};

} // namespace tavir
