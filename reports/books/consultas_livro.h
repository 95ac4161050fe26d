#pragma once

#include "platform/firebird/fb_value.h"

#include <QSet>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

// The one way a book reads the period: each query bound to its parameters, its rows walked
// forward one at a time (memory does not grow with the period), and every query counted, so
// that a book's round trips can be checked against the size of the period.

namespace tavir {

class FbRow;
class FbTransaction;
class TDM;

class TConsultasLivro
{
public:
    using Parametros = std::initializer_list<std::pair<const char *, FbValue>>;

    //! On the main data module's connection (not owned).
    explicit TConsultasLivro(TDM &pDM);
    ~TConsultasLivro();
    TConsultasLivro(const TConsultasLivro &) = delete;
    TConsultasLivro &operator=(const TConsultasLivro &) = delete;

    //! Runs the query with its parameters and calls pLinha on each row as it is read. Reads in
    //! the connection's open transaction, or in a read-only snapshot of its own.
    void percorre(const QString &pSql, Parametros pParametros, const std::function<void(const FbRow &)> &pLinha);
    //! Queries run so far.
    int Quantidade() const noexcept { return m_quantidade; }

private:
    FbTransaction &transacao();

    TDM &m_dm;
    std::unique_ptr<FbTransaction> m_propria;
    int m_quantidade = 0;
};

//! The cents of an amount column (two decimals or fewer); 0 for null.
qint64 centavosDaColuna(const FbRow &pLinha, int pColuna);

//! The text of a column without its surrounding blanks; empty for null.
QString aparado(const FbRow &pLinha, int pColuna);

//! One copy of each text the rows repeat (participants, species, series, codes): a row shares
//! it instead of holding its own, so the rows of a large period stay small.
class TTextosRepetidos
{
public:
    QString operator()(const QString &pTexto)
    {
        const auto it = m_textos.constFind(pTexto);
        return it != m_textos.constEnd() ? *it : *m_textos.insert(pTexto);
    }

private:
    QSet<QString> m_textos;
};

} // namespace tavir
