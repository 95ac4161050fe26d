#pragma once

#include "platform/errors/errors.h"
#include "rules/modo_arredondamento.h"

#include <QString>

#include <exception>
#include <optional>

namespace tavir {
class TValidadorZET;
}

namespace tavir::internal {

//! A rule evaluation failed and was recorded: the run ends quietly with false.
class EAbortoValidacao : public EAbort
{
};

//! The Portuguese message of a failure (what() for a foreign exception).
QString mensagemDe(const std::exception &e);

//! The format test of a value by the field's format kind ('9', 'C', 'D', 'T'; others pass).
bool formatoValido(QChar pTipoFormato, const QString &pFormato, int pDecimal, int pDecimalFormato,
                   const QString &pValor, bool pLeituraCapsula);

//! While a handler runs inside a validation loop, the caller's rounding mode is back in force.
class EscopoChamador
{
public:
    explicit EscopoChamador(const TValidadorZET &v);
    EscopoChamador(const EscopoChamador &) = delete;
    EscopoChamador &operator=(const EscopoChamador &) = delete;

private:
    std::optional<TEscopoArredondamento> m_escopo;
};

} // namespace tavir::internal
