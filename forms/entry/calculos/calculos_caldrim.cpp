/*
 * Recalculates the dependent amounts of three groups of numbered fields as boxes change, and
 * produces the critiques raised before a save. leGrupo loads a group through define, which runs no
 * rule; digita or altera then starts the rules of a watched box. Those rules write through
 * escreve, which rounds, logs the field and, on a real change, runs the rules of the written field
 * one level deeper, so a single entry settles a whole chain before control returns. The sai...
 * methods stand for leaving a box and start their own writes. The criticas... functions read the
 * settled values and change nothing.
 */
#include "forms/entry/calculos/calculos_caldrim.h"

#include "forms/entry/calculos/calculos_quadros.h"
#include "platform/dataset/data_set.h"
#include "platform/dataset/field.h"
#include "platform/format/numbers.h"

namespace tavir::caldrim {

namespace {

__extension__ typedef __int128 Int128;

//! A chain of rules never runs deeper than this (each step writes only a changed value).
constexpr int kNivelMaximo = 64;

//! A write at this depth runs no rule after it.
constexpr int kSemCadeia = kNivelMaximo + 1;

//! 10^4: one unit in ten-thousandths.
constexpr qint64 kUnidade = 10000;

//! pNumerador / pDenominador rounded half away from zero to a multiple of pPasso.
qint64 arredonda(Int128 pNumerador, Int128 pDenominador, qint64 pPasso)
{
    // The sign moves to the numerator, so the steps below see a positive divisor. The caller must
    // not pass 0.
    if (pDenominador < 0) {
        pNumerador = -pNumerador;
        pDenominador = -pDenominador;
    }
    // Works on magnitudes, because integer division truncates toward zero and adding the half
    // would round negatives wrongly. With step 100, 12350 gives (24700 + 100) / 200 = 124, stored
    // as 12400, while 12345 gives 123, stored as 12300; -12350 becomes -12400.
    const Int128 d = pDenominador * pPasso;
    const bool negativo = pNumerador < 0;
    const Int128 m = negativo ? -pNumerador : pNumerador;
    const Int128 q = (2 * m + d) / (2 * d);
    return qint64((negativo ? -q : q) * pPasso);
}

} // namespace

qint64 ValorMoeda(const QString &pTexto)
{
    if (pTexto.isEmpty())
        return 0;
    QString t = pTexto;
    // Thousands separators go first: "1.234,50" is parsed as "1234,50".
    t.remove(QLatin1Char('.'));
    qint64 v = 0;
    return format::tryStrToCurr(t, v) ? v : 0;
}

Valor valorDaCaixa(const QString &pTexto)
{
    // Keeps an empty box apart from a typed zero, a difference the null checks of the critiques
    // depend on. Text that is present but unreadable still becomes 0.
    if (pTexto.trimmed().isEmpty())
        return std::nullopt;
    return ValorMoeda(pTexto);
}

qint64 aliquotaFaixa(int pFaixa)
{
    switch (pFaixa) {
    case 1: return 35000;
    case 2: return 60000;
    case 3: return 80000;
    case 4: return 100000;
    default: return 0;
    }
}

// --- Groups -----------------------------------------------------------------------------------------

TGrupoCaldrim::TGrupoCaldrim(int pCampos, int pCasas) : m_valores(size_t(pCampos) + 1), m_casas(pCasas) {}

Valor TGrupoCaldrim::valor(int pCampo) const
{
    // Slot 0 exists but is never handed out, so field numbers index the vector directly; a number
    // outside the group reads as empty.
    return pCampo >= 1 && pCampo < int(m_valores.size()) ? m_valores[size_t(pCampo)] : std::nullopt;
}

void TGrupoCaldrim::define(int pCampo, Valor pValor)
{
    if (pCampo >= 1 && pCampo < int(m_valores.size()))
        m_valores[size_t(pCampo)] = pValor;
}

void TGrupoCaldrim::digita(int pCampo, Valor pValor)
{
    // The comparison is between optionals, so typing 0 into an empty box counts as a change and
    // runs the rules, although moeda reads both as 0.
    if (pCampo < 1 || pCampo >= int(m_valores.size()) || m_valores[size_t(pCampo)] == pValor)
        return;
    m_valores[size_t(pCampo)] = pValor;
    executa(pCampo, 0);
}

void TGrupoCaldrim::executa(int pCampo, int pNivel)
{
    // Stops rules that keep changing each other's fields from recursing without end.
    if (pNivel > kNivelMaximo || !vigiado(pCampo))
        return;
    regras(pCampo, pNivel);
}

bool TGrupoCaldrim::escreve(int pCampo, Valor pValor, bool pSempre, int pNivel)
{
    if (pCampo < 1 || pCampo >= int(m_valores.size()))
        return false;
    // Rounding comes before the comparison, so a recomputed value that differs only beyond the
    // column's decimals is not a change and starts no chain.
    if (pValor)
        pValor = arredonda(*pValor, 1, format::power10(4 - m_casas));
    const bool mudou = m_valores[size_t(pCampo)] != pValor;
    if (!mudou && !pSempre)
        return false;
    m_valores[size_t(pCampo)] = pValor;
    // Logged before the chain runs, so a field precedes its consequences in Escritas. A forced
    // write of an equal value is logged too, but runs no rules.
    m_escritas.append(pCampo);
    if (mudou)
        executa(pCampo, pNivel + 1);
    return mudou;
}

bool TGrupoCaldrim::escreveRazao(int pCampo, Int128 pNumerador, Int128 pDenominador, bool pSempre, int pNivel)
{
    return escreve(pCampo, arredonda(pNumerador, pDenominador, format::power10(4 - m_casas)), pSempre, pNivel);
}

// G1 ---------------------------------------------------------------------------------------------------

bool TGrupoG1::vigiado(int pCampo) const
{
    switch (pCampo) {
    case 1: case 4: case 5: case 6: case 7: case 8: case 9: case 10: return true;
    default: return false;
    }
}

// Later steps read what earlier ones just wrote. For G1_01 = 80, G1_04 = 10000 and G1_06 = 1000, x
// = 1000 - 1000 × 15 / 20 = 250 and L = 500, so G1_07 = 250; the chain then gives G1_08 = 750,
// G1_09 = 600 and G1_10 = 850, provided G1_03 is not 0.
void TGrupoG1::regras(int c, int n)
{
    // The presumed credit for exits outside the Northeast, limited to 5 % of those exits.
    if (c == 1 || c == 4 || c == 6) {
        const qint64 p = moeda(1);
        // Past 85 the credit is 0. This branch also keeps den at 15 units or more, hence positive,
        // as the division and the cross-multiplied comparison below require.
        if (p > 85 * kUnidade) {
            escreve(7, 0, false, n);
        } else {
            const Int128 k = p >= 70 * kUnidade ? 15 : 30;
            const Int128 g6 = moeda(6);
            const Int128 den = Int128(100 * kUnidade) - p;
            // x = G1_06 − G1_06 × k / (100 − P), exact as xNum / den.
            const Int128 xNum = g6 * den - g6 * k * kUnidade;
            // L = G1_04 × 5 / 100, exact as lNum / 100.
            const Int128 lNum = Int128(moeda(4)) * 5;
            // Compares x with L by cross-multiplying, so neither is rounded before the smaller one
            // is chosen.
            if (xNum * 100 > lNum * den)
                escreveRazao(7, lNum, 100, true, n);
            else
                escreveRazao(7, xNum, den, true, n);
        }
    }
    if (c == 6 || c == 7)
        escreve(8, moeda(6) - moeda(7), false, n);
    // G1_01 is a direct factor here, so G1_09 must follow it even when G1_07 and G1_08 come out
    // unchanged and start no chain.
    if (c == 1 || c == 8)
        escreveRazao(9, Int128(moeda(8)) * moeda(1), Int128(100) * kUnidade, false, n);
    if (c == 7 || c == 9)
        escreve(10, moeda(7) + moeda(9), false, n);
    if (c == 5 || c == 10)
        escreve(11, moeda(5) - moeda(10), false, n);
    // Runs after each rule pass because the steps above may have refilled G1_09 or G1_10 while
    // G1_03 is 0.
    saiG1_03(n);
}

// An empty G1_03 counts as 0 as well. Emptying G1_09 reruns its rule, which can write G1_10 again
// from G1_07; the nested call empties it once more and G1_11 ends equal to G1_05. The recursion
// stops once both fields are already empty.
void TGrupoG1::saiG1_03(int pNivel)
{
    if (moeda(3) != 0)
        return;
    escreve(9, std::nullopt, false, pNivel);
    escreve(10, std::nullopt, false, pNivel);
}

// G3 ---------------------------------------------------------------------------------------------------

bool TGrupoG3::vigiado(int pCampo) const
{
    if (pCampo == 7 || pCampo == 8)
        return true;
    // The band credits are fields 12, 15, 18 and 21.
    for (int f = 1; f <= 4; ++f)
        if (pCampo == campoFaixa(f, 12))
            return true;
    return false;
}

// Whichever watched field changed, the balance is rebuilt from all its terms, so the field number
// is not needed.
void TGrupoG3::regras(int, int pNivel) { aplicaSaldo(pNivel); }

// With G3_04 = 1000 and G3_06 = 5, G3_07 becomes 50. G3_07 is watched, so a change there also
// refreshes G3_09.
void TGrupoG3::saiG3_06()
{
    if (valor(6))
        escreveRazao(7, Int128(moeda(4)) * moeda(6), Int128(100) * kUnidade, true, 0);
    else
        escreve(7, std::nullopt, false, 0);
}

void TGrupoG3::saiG3_11(int pFaixa)
{
    if (pFaixa < 1 || pFaixa > 4)
        return;
    const int base = campoFaixa(pFaixa, 11);
    const int credito = campoFaixa(pFaixa, 12);
    if (valor(base))
        escreveRazao(credito, Int128(moeda(base)) * aliquotaFaixa(pFaixa), Int128(100) * kUnidade, true, 0);
    else
        escreve(credito, std::nullopt, false, 0);
    // Called directly because an unchanged credit starts no chain, and the balance must still be
    // brought up to date.
    aplicaSaldo(0);
}

qint64 TGrupoG3::totalCreditosFaixas() const
{
    qint64 total = 0;
    for (int f = 1; f <= 4; ++f)
        total += moeda(campoFaixa(f, 12));
    return total;
}

// Empty terms count as 0. G3_09 is not watched, so the chain ends with this write.
void TGrupoG3::aplicaSaldo(int pNivel)
{
    const qint64 d = moeda(8) - moeda(7) - totalCreditosFaixas();
    escreve(9, d > 0 ? d : 0, false, pNivel);
}

// G4 ---------------------------------------------------------------------------------------------------

bool TGrupoG4::vigiado(int pCampo) const
{
    switch (pCampo) {
    case 1: case 3: case 4: case 6: case 7: case 8: case 9: case 10: return true;
    default: return false;
    }
}

// The totals stand before the credits, yet are still refreshed: a changed credit re-enters this
// method as box 8 or 9. G4_01 = 3 with G4_03 = 1000 writes G4_08 = 30, then G4_10, then G4_11.
void TGrupoG4::regras(int c, int n)
{
    if (c == 8 || c == 9)
        escreve(10, moeda(8) + moeda(9), false, n);
    if (c == 7 || c == 10)
        escreve(11, moeda(7) - moeda(10), false, n);
    if (c == 1 || c == 3)
        escreveRazao(8, Int128(moeda(1)) * moeda(3), Int128(100) * kUnidade, false, n);
    if (c == 4 || c == 6)
        escreveRazao(9, Int128(moeda(4)) * moeda(6), Int128(100) * kUnidade, false, n);
}

void TGrupoG4::alteraPercentualSubApuracao(int pCampo)
{
    // Columns of the row, not watched boxes: nothing follows beyond the total.
    const int pct = pCampo == 1 ? 1 : pCampo == 4 ? 4 : 0;
    if (!pct)
        return;
    const int credito = pct == 1 ? 8 : 9;
    const int base = pct == 1 ? 3 : 6;
    // The credit must be written first, since the total below reads it back already rounded. G4_11
    // keeps its value here.
    escreveRazao(credito, Int128(moeda(pct)) * moeda(base), Int128(100) * kUnidade, true, kSemCadeia);
    escreve(10, moeda(8) + moeda(9), true, kSemCadeia);
}

// --- Checks -----------------------------------------------------------------------------------------

bool percentualForaDaFaixa(qint64 pPercentual)
{
    // Both limits are accepted: 30000 and 40000 pass, 29999, 40001 and any negative value do not.
    return pPercentual != 0 && (pPercentual < 3 * kUnidade || pPercentual > 4 * kUnidade);
}

std::vector<TCritica> criticasG1(const TGrupoG1 &g)
{
    std::vector<TCritica> c;
    if (g.moeda(7) > g.moeda(6))
        c.emplace_back(QStringLiteral("G1_07"), kMsgValorMaiorPermitido);
    if (g.moeda(10) > g.moeda(5))
        c.emplace_back(QStringLiteral("G1_10"), kMsgValorMaiorPermitido);
    return c;
}

std::vector<TCritica> criticasG4(const TGrupoG4 &g)
{
    std::vector<TCritica> c;
    // An empty percentage gets the null message alone; 0 is a valid answer and passes.
    const auto percentual = [&](int pCampo, const QString &pRotulo, const QString &pNulo, const QString &pFaixa) {
        if (!g.valor(pCampo))
            c.emplace_back(pRotulo, pNulo);
        else if (percentualForaDaFaixa(*g.valor(pCampo)))
            c.emplace_back(pRotulo, pFaixa);
    };
    percentual(1, kRotuloPctEntrada, kMsgPctEntradaNulo, kMsgPctEntradaFaixa);
    percentual(4, kRotuloPctSaida, kMsgPctSaidaNulo, kMsgPctSaidaFaixa);
    const auto calculado = [&](int pCampo, const QString &pRotulo) {
        if (!g.valor(pCampo))
            c.emplace_back(pRotulo, kMsgCalculadoNulo);
        else if (*g.valor(pCampo) < 0)
            c.emplace_back(pRotulo, kMsgCalculadoNegativo);
    };
    calculado(10, kRotuloTotalIncentivos);
    calculado(11, kRotuloSaldoDevedor);
    return c;
}

std::vector<TCritica> criticasSubApuracao(const Valor &pPercentual, bool pCodigoVazio, const TGrupoG4 *pG4)
{
    std::vector<TCritica> c;
    // 99,99 is the most the column's two integral digits hold.
    if (pPercentual && *pPercentual > 9999 * 100)
        c.emplace_back(kRotuloPctBeneficio, kMsgPctBeneficioExcedido);
    if (pCodigoVazio)
        c.emplace_back(kRotuloCodigoSubApuracao, kMsgCodigoSubApuracaoVazio);
    // Without a G4 group the two percentages are not checked at all.
    if (pG4) {
        const auto percentual = [&](int pCampo, const QString &pNulo, const QString &pFaixa) {
            if (!pG4->valor(pCampo))
                c.emplace_back(kRotuloPercentualNulo, pNulo);
            else if (percentualForaDaFaixa(*pG4->valor(pCampo)))
                c.emplace_back(kRotuloPercentualInvalido, pFaixa);
        };
        percentual(1, kMsgPctEntradaNulo, kMsgSubPctEntradaFaixa);
        percentual(4, kMsgPctSaidaNulo, kMsgSubPctSaidaFaixa);
    }
    return c;
}

// --- Rows -------------------------------------------------------------------------------------------

QString nomeColuna(const QString &pPrefixo, int pCampo)
{
    // Pads to two digits: 7 gives "07", 11 stays "11".
    return pPrefixo + QStringLiteral("%1").arg(pCampo, 2, 10, QLatin1Char('0'));
}

void leGrupo(const TDataSet &pDataSet, const QString &pPrefixo, TGrupoCaldrim &pGrupo, int pPrimeiro)
{
    for (int i = 0; i < pGrupo.Campos(); ++i) {
        const TField *f = pDataSet.FindField(nomeColuna(pPrefixo, pPrimeiro + i));
        // Goes through define so that loaded values stay as stored and nothing is recalculated. A
        // missing column overwrites the field with empty, leaving no value from an earlier row.
        pGrupo.define(i + 1, f ? quadros::valor4(*f) : std::nullopt);
    }
}

} // namespace tavir::caldrim
