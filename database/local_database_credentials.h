#pragma once

#include <QString>

namespace tavir {

//! The local database administrator's user name and password: settings of the program, read
//! from "BaseDados.ini" in the program folder ([Local] Usuario, Senha) with the defaults
//! "sysdba" and the standard password when the file or a key is missing. Never logged.
struct LocalDatabaseCredentials
{
    //! The administrator's user name.
    QString userName;
    //! The administrator's password (not sent to the embedded engine).
    QString password;

    //! The settings as they stand now.
    static LocalDatabaseCredentials load();
    //! The file they are read from.
    static QString settingsFile();
};

} // namespace tavir
