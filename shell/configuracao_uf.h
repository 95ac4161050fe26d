#pragma once

#include <QString>

namespace tavir {

struct TPastasPrograma;

//! The version of the state settings: key CONFIG_UF of section VERSAO of the enciphered
//! config_uf.ini the program reads (empty when absent). Raises EInOutError when the file is
//! missing or cannot be read.
QString versaoConfiguracaoUF(const TPastasPrograma &pPastas);

} // namespace tavir
