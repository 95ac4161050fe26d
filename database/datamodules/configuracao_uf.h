#pragma once

#include <QString>

namespace tavir {

struct TPastasPrograma;

//! The state settings of TConfiguracaoUF (webservices/configuracao_uf.h), read from the copy of
//! config_uf.ini the program's folders give.

//! The version of the state settings: key CONFIG_UF of section VERSAO of the enciphered
//! config_uf.ini the program reads (empty when absent). Raises EInOutError when the file is
//! missing or cannot be read.
QString versaoConfiguracaoUF(const TPastasPrograma &pPastas);

//! The GNRE identification mechanism of a state: key MECANISMO_IDENTIFICACAO_GNRE of the state's
//! section, its first character upper-cased; "N" (the state issues no guide) when absent.
//! Raises EInOutError as above.
QString mecanismoIdentificacaoGNRE(const TPastasPrograma &pPastas, const QString &pUF);
//! How a state identifies the taxpayer's web-service requests: key MECANISMO_IDENTIFICACAO of the
//! state's section, its first character upper-cased ("C", "L"...); pPadrao when absent. Raises
//! EInOutError as above.
QString mecanismoIdentificacao(const TPastasPrograma &pPastas, const QString &pUF, const QString &pPadrao = QStringLiteral("N"));
//! How a state takes the delivery: key MECANISMO_TRANSMISSAO of the state's section, its first
//! character upper-cased ("W" web service, "T" the RUX program, "N" waived); "W" when absent.
//! Raises EInOutError as above. The main data module's MecanismoTransmissaoUF.
QString mecanismoTransmissao(const TPastasPrograma &pPastas, const QString &pUF);
//! The tax authority's web address the printed term of presentation names: key
//! SITIO_ADMINISTRACAO_TRIBUTARIA of section GERAL, empty when absent. Raises EInOutError as above.
QString sitioAdministracaoTributaria(const TPastasPrograma &pPastas);

} // namespace tavir
