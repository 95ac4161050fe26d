#pragma once

#include "platform/errors/errors.h"

namespace tavir {

//! A layout context that cannot be read, built or used as it stands: an undefined record, a
//! cyclic record hierarchy, a repeated record pair, a damaged section of the layout file.
class ELayoutError : public TavirError
{
public:
    using TavirError::TavirError;

    //! "Registro "<id>" inexistente": a record id the layout does not define.
    static ELayoutError registroInexistente(const QString &id);
    //! A parent chain that comes back to a record type it passed.
    static ELayoutError hierarquiaCiclica(const QString &id);
};

//! A position outside a list of the layout context.
class EListError : public TavirError
{
public:
    using TavirError::TavirError;

    //! The error for `index` outside a list of `count` items.
    static EListError foraDaLista(qsizetype index, qsizetype count);
};

} // namespace tavir
