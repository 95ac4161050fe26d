/*
 * Derives from the record hierarchy which record type may stand directly after which, and answers
 * that question for single pairs. constroiMatriz empties the matrix and walks the definitions in
 * layout order, sending each allowed pair through adicionaPar. The keys are held twice, in a hash
 * set that verificarOrdem looks up and in a list that keeps the order of adding for LogMatriz.
 * Both must change together, or Count and the lookups would disagree.
 */
#include "layout/matriz_ordem_zet.h"

#include "layout/layout_error.h"
#include "layout/registro_zet.h"

namespace tavir {

namespace {

// Built in one allocation.
QString chavePar(const QString &anterior, const QString &atual)
{
    QString chave;
    chave.reserve(anterior.size() + 2 + atual.size());
    chave += anterior;
    chave += QLatin1String("@@");
    chave += atual;
    return chave;
}

} // namespace

void TMatrizOrdemZET::clear()
{
    m_pares.clear();
    m_ordem.clear();
}

void TMatrizOrdemZET::adicionaPar(const QString &pAnterior, const QString &pAtual)
{
    const QString chave = chavePar(pAnterior, pAtual);
    if (m_pares.contains(chave))
        throw ELayoutError(QStringLiteral("Duplicates not allowed"), chave);
    m_pares.insert(chave);
    m_ordem.append(chave);
}

void TMatrizOrdemZET::assign(const TMatrizOrdemZET &Source)
{
    if (&Source == this)
        return;
    m_pares = Source.m_pares;
    m_ordem = Source.m_ordem;
}

bool TMatrizOrdemZET::verificarOrdem(const QString &pRegAnterior, const QString &pRegAtual) const
{
    // Asked on every line: the pair is written into one text kept from call to call.
    thread_local QString chave;
    // The key must have the same form as chavePar gives, or no pair is found; resize(0) empties
    // the text but keeps its buffer for the next call.
    chave.resize(0);
    chave += pRegAnterior;
    chave += QLatin1String("@@");
    chave += pRegAtual;
    return m_pares.contains(chave);
}

void TMatrizOrdemZET::LogMatriz(const std::function<void(const QString &)> &pFuncaoLog) const
{
    for (const QString &chave : m_ordem)
        pFuncaoLog(chave);
}

void TMatrizOrdemZET::constroiMatriz(TRegistrosZET &pRegistros)
{
    clear();
    adicionaPar(QStringLiteral("null"), QStringLiteral("0000"));
    const int n = pRegistros.Count();
    for (int r = 0; r < n; ++r) {
        const TRegistroZET *R = pRegistros.getRegistro(r);
        // The scans run over the definitions after R and stop right after an obligatory one.
        auto varre = [&](auto &&visita) {
            for (int x = R->Ordem() + 1; x < n; ++x) {
                const TRegistroZET *X = pRegistros.getRegistro(x);
                visita(X);
                if (X->Obrigatorio)
                    break;
            }
        };
        if (R->Ocorrencia() != QLatin1Char('1'))
            adicionaPar(R->Id(), R->Id());
        varre([&](const TRegistroZET *X) {
            if (X->IdPai == R->Id())
                adicionaPar(R->Id(), X->Id());
        });
        varre([&](const TRegistroZET *X) {
            if (X->IdPai == R->IdPai)
                adicionaPar(R->Id(), X->Id());
        });
        // Later types higher up may follow when R's branch ends, and limite never rises. With R at
        // level 3 it starts at 2: a level 2 type is added, a level 3 one skipped, a level 1 one
        // added, and a level 2 one after that skipped.
        int limite = R->Nivel - 1;
        varre([&](const TRegistroZET *X) {
            if (X->Nivel <= limite) {
                adicionaPar(R->Id(), X->Id());
                limite = X->Nivel;
            }
        });
        // Going up, each ancestor that can repeat may start again after R; the first that occurs
        // once ends the climb and is not added.
        const TRegistroZET *P = R;
        for (int passos = 0; !P->IdPai.isEmpty(); ++passos) {
            if (passos >= n)
                throw ELayoutError::hierarquiaCiclica(R->Id());
            P = pRegistros.getById(P->IdPai);
            if (P->Ocorrencia() == QLatin1Char('1'))
                break;
            adicionaPar(R->Id(), P->Id());
        }
    }
    adicionaPar(QStringLiteral("9999"), QStringLiteral("null"));
}

} // namespace tavir
