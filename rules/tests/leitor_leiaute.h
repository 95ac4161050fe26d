#pragma once

#include "layout/contexto_zet.h"
#include "rules/servicos_validador.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace tavir {
class TCampoZET;
}

namespace tavir::test {

//! The folder of the test layout's plain contexto.rgv (made by the build).
QString pastaContextoTeste();

//! Reads record lines of the test layout into its run-time context the way the validator does
//! for the rules: the line's values, the line counters, fresh node values, then per field of
//! the line its running sum, its rules and its groupers. Hangs itself on the context as its
//! validator while it lives.
class LeitorLeiaute : public TServicosValidador
{
public:
    //! A field name and the value the line gives it.
    using Valor = std::pair<const char *, const char *>;

    explicit LeitorLeiaute(TContextoZET &pContexto);
    ~LeitorLeiaute() override;

    std::optional<qint64> RecNoLinhaAtual() const override { return linhas; }
    TContextoZET *ContextoOutroArquivo() const override { return nullptr; }

    //! One line of record pReg: the named fields take their values, the other fields of the line
    //! are empty. Returns the critiques of the rules that failed, in field and rule order.
    QStringList le(const char *pReg, const std::vector<Valor> &pValores);
    QStringList le(const char *pReg, std::initializer_list<Valor> pValores)
    {
        return le(pReg, std::vector<Valor>(pValores));
    }

    //! Feeds the accumulators of the field's groupers from their compiled expressions.

    //! Lines read so far.
    qint64 linhas = 0;

private:
    TContextoZET &m_ctx;
};

} // namespace tavir::test
