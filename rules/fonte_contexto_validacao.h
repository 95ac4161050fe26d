#pragma once

#include <QString>

namespace tavir {

class TContextoZET;

//! What the critique list and the record interface need of the validator that owns them: the
//! context of its current run and the file it validated last.
class TFonteContextoValidacao
{
public:
    virtual ~TFonteContextoValidacao() = default;

    //! The layout context of the current (or last) run; nullptr before the first.
    virtual TContextoZET *Contexto() const = 0;
    //! The file given to the last file validation; empty before the first.
    virtual QString UltimoArquivoValidado() const = 0;
};

} // namespace tavir
