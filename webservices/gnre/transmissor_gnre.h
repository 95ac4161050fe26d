#pragma once

#include <QString>

namespace tavir {

//! The program's side of the GNRE library: each call loads the library from pathDLL (an absolute
//! path), calls its export with seven UTF-16 texts (version, message, environment, proxy host,
//! proxy port, proxy user, proxy password) and releases it. A library that answers with its
//! failure reply (the service unreachable, refused, timed out...) makes the call raise, so the
//! caller writes nothing.
class TTransmissorGNRE
{
public:
    TTransmissorGNRE();

    //! Where the program's GNRE library is: "libKestrelGNRE.so" through AppPaths::readPath.
    static QString caminhoBiblioteca();

    //! Sends a batch request: the export "_processar".
    QString processar(const QString &pVersaoDados, const QString &pDadosMsg);
    //! Asks for a batch's result: the export "_consultar".
    QString consultar(const QString &pVersaoDados, const QString &pDadosMsg);

    QString pathDLL;
    QString ambiente = QStringLiteral("P");
    QString proxyHost;
    qint32 proxyPorta = 0;
    QString proxyUsuario;
    QString proxySenha;

private:
    //! The call on a worker thread (the progress and Cancel shown meanwhile); raises the library's failure.
    QString chamada(const char *pExport, const QString &pVersaoDados, const QString &pDadosMsg);
    QString chamadaDaBiblioteca(const char *pExport, const QString &pVersaoDados, const QString &pDadosMsg) const;
};

} // namespace tavir
