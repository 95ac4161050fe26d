#pragma once

#include "rules/valor.h"

#include <QString>

#include <functional>
#include <optional>

namespace tavir {

class TContextoZET;

//! The handler of RECDADOS: the application fills pValor with the data named pNomeDados.
using TOnRecuperaDadosAplicacao =
    std::function<void(const QString &pNomeDados, const QString &pParametros, TValor &pValor)>;

//! What rule evaluation asks of the validator working on a context: the number of the line
//! being read, the context of a second file and the application's data. The validator
//! implements it and hangs itself on the context (TContextoZET::ServicosValidador).
class TServicosValidador
{
public:
    virtual ~TServicosValidador() = default;

    //! The 1-based number of the line the reader is on; none without a line reader.
    virtual std::optional<qint64> RecNoLinhaAtual() const = 0;
    //! The context of the second validator attached (ValidadorOutroArquivo), or nullptr.
    virtual TContextoZET *ContextoOutroArquivo() const = 0;

    //! Answers RECDADOS; unset, the data asked for is the empty value.
    TOnRecuperaDadosAplicacao OnRecuperaDadosAplicacao;
};

} // namespace tavir
