#pragma once

// The rules of the ledger entry forms that need no window: which operation a CFOP belongs to,
// the fuel indicator a partial value may take, and the state of the shared lookup lists a form
// restricts while it lives.

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace tavir {

class TMemData;

namespace lancamento {

//! The CFOPs of operations with fuels or lubricants on the entry side.
inline constexpr char16_t kCFOPsCombustivel[] =
    u"1651, 1652, 1653, 1658, 1659, 1660, 1661, 1662, 1663, 1664, 2651, 2652, 2653, 2658, 2659, 2660, 2661, 2662, 2663, "
    u"2664, 3651, 3652, 3653";

//! True when the CFOP's text occurs in the fuel CFOP list.
bool ehCFOPCombustivel(const QString &pCFOP);

//! What the fuel rule leaves for a partial value.
struct TRegraCombustivel
{
    //! The fuel-operation codes offered, ascending.
    QList<int> Codigos;
    //! The indicator becomes "0" (when the row is being edited).
    bool ZeraIndicador = false;
    //! The fuel editors can be used.
    bool EditoresHabilitados = false;
    bool operator==(const TRegraCombustivel &) const = default;
};

//! The fuel rule of an entry partial value: the period's fuel indicator (pIndPetrPeriodo, empty
//! optional for none) and the CFOP typed (trimmed text).
TRegraCombustivel AtIndPetr(std::optional<int> pIndPetrPeriodo, const QString &pCFOP);

//! Shows only the fuel-operation codes of pCodigos in the list (column CODIGO), replacing
//! whatever filter it had.
void filtraCodigosCombustivel(TMemData &pLista, const QList<int> &pCodigos);

//! The operation (column COP) of a CFOP looked up in every row of the CFOP list, whatever filter
//! it has (the filter and the current row are kept); no value for a CFOP the list does not know
//! or a text that is not a number.
std::optional<QString> copDoCFOP(TMemData &pLista, const QString &pCFOP);

//! Two menu codes of child entries are the same code (within 0.0001).
bool mesmoCodigo(double pA, double pB) noexcept;

//! How a lookup list shows its rows: its filter text, whether it is filtered, its programmed set
//! and its current row.
struct TSituacaoLista
{
    bool Ativa = false;
    QString Filtro;
    bool Filtrada = false;
    bool Programada = false;
    QSet<int> Admitidos;
    int RecId = 0;

    static TSituacaoLista de(const TMemData &pLista);
    //! Puts the list back as it was; a list closed since (or not open then) is left alone.
    void aplica(TMemData &pLista) const;
};

//! The shared lists a form restricts, as they were when the form was created, put back when it
//! goes (once).
class TRestricoesListas
{
public:
    TRestricoesListas() = default;
    TRestricoesListas(const TRestricoesListas &) = delete;
    TRestricoesListas &operator=(const TRestricoesListas &) = delete;

    //! Records the list's present state (a null list or one recorded already is ignored).
    void registra(TMemData *pLista);
    //! Puts every recorded list back and forgets them.
    void restaura();
    bool vazia() const noexcept { return m_listas.empty(); }

private:
    std::vector<std::pair<TMemData *, TSituacaoLista>> m_listas;
};

} // namespace lancamento
} // namespace tavir
