#pragma once

#include "platform/errors/errors.h"

#include <QString>

namespace tavir {

class TContextoZET;
class TExpFzs;
class TRegra;

//! A rule text that cannot become a node list: a syntax error, an unknown record, field, block,
//! grouper, function or factor, or a field whose function lacks what the rule needs.
class ECompilacaoRegra : public TavirError
{
public:
    using TavirError::TavirError;
};

//! Turns rule expressions written in the name form (record ids, field names, keywords) into the
//! node lists that contexto.rgv carries. Authoring support for test layouts; no program links it.
class TCompiladorRegras
{
public:
    explicit TCompiladorRegras(TContextoZET &pContexto);

    //! Compiles one expression into pLista and returns its root node; -1 for a blank text.
    //! pRegra is the rule whose factors FACTOR.id names. Raises ECompilacaoRegra.
    int compila(const QString &pExpressao, TExpFzs &pLista, const TRegra *pRegra = nullptr);

    //! Empties every node list of the context and compiles every rule, factor, grouper, UF
    //! expression and generation rule into it, setting the roots; raises ECompilacaoRegra naming
    //! the expression's owner.
    void compilaContexto();

private:
    TContextoZET &m_contexto;
};

} // namespace tavir
