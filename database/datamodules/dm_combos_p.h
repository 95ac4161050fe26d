#pragma once

// The lists the lookup module ships with. Not part of the interface.

#include <cstddef>
#include <vector>

namespace tavir::combos_internal {

//! How a stored list fills its idCodigo column.
enum class TIdCodigo {
    none,    //!< the list has no idCodigo
    valor,   //!< the code's value as a number ("010" gives "10")
    posicao, //!< the row's position, from 0
};

//! One row: code and description as the drop-downs show them.
struct TLinhaArmazenada
{
    const char16_t *codigo;
    const char16_t *descricao;
};

//! One stored list: its name, key field, whether the key is an integer, its idCodigo, the
//! editor definitions that show it and its rows in drop-down order.
struct TListaArmazenada
{
    const char16_t *nome;
    const char16_t *chave;
    bool inteiro;
    TIdCodigo idCodigo;
    std::vector<const char16_t *> editores;
    const TLinhaArmazenada *linhas;
    std::size_t quantidade;
};

//! Every stored list, in the module's order.
const std::vector<TListaArmazenada> &listasArmazenadas();

} // namespace tavir::combos_internal
