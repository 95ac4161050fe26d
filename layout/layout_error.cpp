/*
 * Builds the layout's errors with the offending id or index placed in the message. The functions
 * only return the error, so the caller has to throw it.
 */
#include "layout/layout_error.h"

namespace tavir {

ELayoutError ELayoutError::registroInexistente(const QString &id)
{
    return ELayoutError(QStringLiteral("Registro \"%1\" inexistente").arg(id));
}

ELayoutError ELayoutError::hierarquiaCiclica(const QString &id)
{
    return ELayoutError(
        QStringLiteral("A hierarquia do registro \"%1\" é cíclica: um registro é ancestral de si mesmo.").arg(id));
}

// The index goes into the first text and the list size into the second.
EListError EListError::foraDaLista(qsizetype index, qsizetype count)
{
    return EListError(QStringLiteral("Índice fora da lista (%1)").arg(index),
                      QStringLiteral("lista de %1 itens").arg(count));
}

} // namespace tavir
