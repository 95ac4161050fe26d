#pragma once

#include "platform/outside/https_client.h"

#include <QString>

namespace tavir {

//! The settings of our transmission library, "ServicosExternos.ini": the installation folder's
//! copy, the data folder's winning when there is one. Sections and keys (all optional):
//!
//!   [Conexao]  ArquivoCA (PEM trust anchors; empty: the system's), TempoConexao (s, 20),
//!              VelocidadeMinima (bytes/s, 256) over TempoVelocidadeMinima (s, 30),
//!              TempoTotal (s, 60) plus one second per BytesPorSegundo (16384) of the request.
//!   [GNRE]  Endereco: the https address of the GNRE service (the program passes none).
//!   [CertificadoCliente]  Arquivo (PKCS#12), Senha: read only from the data folder's copy, and
//!              only when that file is readable by its owner alone (mode 0600).
struct OutsideSettings
{
    HttpsTransport transport;
    //! The GNRE service's address (empty when not set).
    QString gnreUrl;
    //! Why the settings cannot be used (empty when they can).
    QString error;

    static QString fileName() { return QStringLiteral("ServicosExternos.ini"); }
    //! Reads the settings as above.
    static OutsideSettings read();
};

} // namespace tavir
