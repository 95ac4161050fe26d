/*
 * Works out the fuel codes and editor state for a partial value, narrows lookup lists and puts
 * them back. AtIndPetr returns its codes in the form filtraCodigosCombustivel takes to fill a
 * list's programmed set. Because the lists are shared, TRestricoesListas has to record a list
 * before it is narrowed; restaura then replays the TSituacaoLista snapshot on it.
 */
#include "forms/entry/calculos/calculos_lancamento.h"

#include "database/datamodules/dm_combos.h"

#include <cmath>

namespace tavir::lancamento {

bool ehCFOPCombustivel(const QString &pCFOP)
{
    // A search in the text, not a match on whole codes: an empty string is found too, which is why
    // AtIndPetr tests for empty first.
    return QStringView(kCFOPsCombustivel).contains(pCFOP);
}

TRegraCombustivel AtIndPetr(std::optional<int> pIndPetrPeriodo, const QString &pCFOP)
{
    const QString cfop = pCFOP.trimmed();
    if (pIndPetrPeriodo == 0)
        return {{0}, false, true};
    const bool combustivel = !cfop.isEmpty() && cfop != QLatin1String("0") && ehCFOPCombustivel(cfop);
    if (combustivel && pIndPetrPeriodo >= 1 && pIndPetrPeriodo <= 3) {
        switch (*pIndPetrPeriodo) {
        case 1: return {{0, 1}, false, true};
        case 2: return {{0, 2}, false, true};
        default: return {{0, 1, 2}, false, true};
        }
    }
    // An empty period indicator also ends here, since an empty optional compares less than 1. With
    // period 2, CFOP 1652 gives codes 0 and 2 above, while 1102 gives code 0, the indicator zeroed
    // and the editors off.
    return {{0}, !cfop.isEmpty(), false};
}

void filtraCodigosCombustivel(TMemData &pLista, const QList<int> &pCodigos)
{
    if (!pLista.Active())
        return;
    pLista.LimparFiltroProgramado();
    pLista.setProgramado(true);
    pLista.DisableControls();
    for (pLista.First(); !pLista.Eof(); pLista.Next())
        if (pCodigos.contains(pLista.FieldByName(QStringLiteral("CODIGO")).AsInteger()))
            pLista.AdicionaRegistro(pLista.RecIdCorrente());
    pLista.setFiltered(true);
    pLista.First();
    pLista.EnableControls();
}

std::optional<QString> copDoCFOP(TMemData &pLista, const QString &pCFOP)
{
    bool ok = false;
    // Going through a number drops leading zeros, so "01102" is looked up as "1102".
    const int cfop = pCFOP.trimmed().toInt(&ok);
    if (!ok || !pLista.Active())
        return std::nullopt;
    // Read from every row, the list left as it is.
    const std::optional<FbValue> cop = pLista.ProcuraSemFiltro(QStringLiteral("CFOP"), QString::number(cfop), QStringLiteral("COP"));
    if (!cop)
        return std::nullopt;
    return cop->isNull() ? QString() : cop->toText();
}

bool mesmoCodigo(double pA, double pB) noexcept { return std::fabs(pA - pB) < 0.0001; }

TSituacaoLista TSituacaoLista::de(const TMemData &pLista)
{
    TSituacaoLista s;
    s.Ativa = pLista.Active();
    s.Filtro = pLista.Filter();
    s.Filtrada = pLista.Filtered();
    s.Programada = pLista.Programado();
    s.Admitidos = pLista.RegistrosAdmitidos();
    s.RecId = s.Ativa ? pLista.RecIdCorrente() : 0;
    return s;
}

void TSituacaoLista::aplica(TMemData &pLista) const
{
    if (!Ativa || !pLista.Active())
        return;
    pLista.LimparFiltroProgramado();
    pLista.setFilter(Filtro);
    if (Programada) {
        pLista.setProgramado(true);
        for (int r : Admitidos)
            pLista.AdicionaRegistro(r);
    }
    pLista.setFiltered(Filtrada);
    // The row is sought last, under the restored filter; RecId 0 means that none was recorded.
    if (RecId == 0 || !pLista.Locate(QStringLiteral("RecId"), FbValue(RecId)))
        pLista.First();
}

void TRestricoesListas::registra(TMemData *pLista)
{
    if (!pLista)
        return;
    // The first record wins: a second one would capture the list already restricted.
    for (const auto &[l, s] : m_listas)
        if (l == pLista)
            return;
    m_listas.emplace_back(pLista, TSituacaoLista::de(*pLista));
}

void TRestricoesListas::restaura()
{
    for (auto &[l, s] : m_listas)
        s.aplica(*l);
    m_listas.clear();
}

} // namespace tavir::lancamento
