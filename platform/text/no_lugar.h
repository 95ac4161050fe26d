#pragma once

#include <QString>

// A text written anew in the storage it already has, on paths that run for every field of every
// line: QString::resize would do the same through a call into the library.

namespace tavir::text {

//! pTexto has a storage of its own (held by no other QString) with room for pTamanho units.
inline bool cabeNoLugar(const QString &pTexto, qsizetype pTamanho)
{
    const QString::DataPointer &d = pTexto.data_ptr();
    return !d.needsDetach() && pTamanho <= d.constAllocatedCapacity() - d.freeSpaceAtBegin();
}

//! pTexto made pTamanho units long (what they are now means nothing), in place when it fits
//! (cabeNoLugar), through QString::resize otherwise; its units, to be written.
inline char16_t *redimensionaNoLugar(QString &pTexto, qsizetype pTamanho)
{
    if (cabeNoLugar(pTexto, pTamanho)) {
        QString::DataPointer &d = pTexto.data_ptr();
        d.size = pTamanho;
        d.data()[pTamanho] = u'\0';
    } else {
        pTexto.resize(pTamanho);
    }
    return pTexto.data_ptr().data();
}

} // namespace tavir::text
