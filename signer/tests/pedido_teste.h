#pragma once

#include "util/cripto_ini_file.h"

#include <QFile>
#include <QString>

#include <initializer_list>
#include <tuple>

namespace tavir::test {

using EntradaPedido = std::tuple<const char *, const char *, QString>;

//! Writes a new enciphered signing request with the given section, key and value triples, as the
//! program does, and returns its check text.
inline QString gravaPedido(const QString &arquivo, std::initializer_list<EntradaPedido> entradas)
{
    QFile::remove(arquivo);
    TCriptoIniFile ini(arquivo);
    for (const auto &[secao, chave, valor] : entradas)
        ini.WriteString(QLatin1String(secao), QLatin1String(chave), valor);
    const QString check = ini.getCrcIni();
    ini.UpdateFile();
    return check;
}

} // namespace tavir::test
