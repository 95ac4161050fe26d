// The totals of the block-E documents made of a header and per-CFOP detail rows: header values
// split over the details by accounting value (the last detail takes what the others left) and
// detail values summed into the header. Amounts are worked as exact decimals.

#include "database/datamodules/dm.h"

#include "platform/dataset/client_data_set.h"
#include "platform/format/decimal_exato.h"

#include <algorithm>

namespace tavir {

namespace {

using i128 = format::Int128;

// An amount in millionths.
using Valor = qint64;
// Amounts from fields of different scales are brought to this one, so they can be added and
// subtracted directly: 12.34 is held as 12340000.
constexpr int kCasas = 6;

Valor ler(const TField &f)
{
    // Null counts as zero here, so a caller that must keep null apart from zero tests IsNull
    // itself, as CalcularE050 does for its last detail.
    if (f.IsNull())
        return 0;
    const FbNumeric n = f.AsBCD();
    return format::naEscala(n.unscaled, n.decimals, kCasas);
}

Valor ler(const TDataSet &ds, const char *campo)
{
    return ler(ds.FieldByName(QLatin1String(campo)));
}

// The decimals the field keeps.
int casasDoCampo(const TField &f)
{
    switch (f.DataType()) {
    case TFieldType::ftBCD:
    // A Valor has no digits beyond six decimals, so a field of size 8 still gives 6.
    case TFieldType::ftFMTBcd: return std::clamp(f.Size(), 0, kCasas);
    case TFieldType::ftCurrency: return 4;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint: return 0;
    default: return kCasas;
    }
}

// x rounded half away from zero to `casas` decimals.
Valor arredonda(Valor x, int casas)
{
    return format::arredondaRazao(x, 1, casas, kCasas);
}

// total × parte / todo rounded half away from zero to `casas` decimals, computed exactly.
Valor proporcao(Valor total, Valor parte, Valor todo, int casas)
{
    // Guards the division. A zero divisor gives every detail but the last a zero share, and the
    // last one then receives the whole amount.
    if (todo == 0)
        return 0;
    // The product needs 128 bits: 10,000.00 times 10,000.00 is 10^10 times 10^10 in millionths,
    // and 10^20 does not fit in 64 bits.
    return format::arredondaRazao(i128(total) * parte, todo, casas, kCasas);
}

void grava(TField &f, Valor v)
{
    // The value is handed over with six decimals whatever the field's own scale, which is why
    // CalcularE050 and CalcularE100 read the field back before accumulating it.
    f.setValue(FbValue(FbNumeric{v, kCasas}));
}

void grava(TDataSet &ds, const char *campo, Valor v)
{
    grava(ds.FieldByName(QLatin1String(campo)), v);
}

// Two decimals, as the split values of the notes are stored.
Valor r2(Valor x)
{
    // Halves move away from zero: 1.005, held as 1005000, becomes 1010000, and -1.005 becomes
    // -1010000.
    return arredonda(x, 2);
}

bool emEdicao(const TDataSet &ds)
{
    const TDataSetState s = ds.State();
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert || s == TDataSetState::dsSetKey;
}

} // namespace

// The header's COP from the CFOP lookup list row of the detail's CFOP; a CFOP the list does not
// hold leaves the header's COP as it is.
static void copiaCOP(TDataSet *lista, TDataSet &cab, const char *campoCOP, const TField &cfop)
{
    if (!lista || !lista->Active() || cfop.IsNull())
        return;
    // Locate leaves the lookup list positioned on the row it found, so the list's current row
    // changes as a side effect.
    if (lista->Locate(QStringLiteral("CFOP"), FbValue(cfop.AsInteger())))
        cab.FieldByName(QLatin1String(campoCOP)).setValue(lista->FieldByName(QStringLiteral("COP")).Value());
}

// Works both ways in one pass: details are summed for the header while header amounts are split
// over the details. Without RateioTotal only the T370_VL_OP_ISS amount is split and the header is
// left untouched.
void TDM::CalcularE020(TClientDataSet &pCdsPrincipal, TClientDataSet *pCdsFilho, bool RateioTotal)
{
    if (!m_contextoAplicacao || !pCdsFilho || m_contextoAplicacao->DadosMovimento().MovimentoBloqueado)
        return;
    TClientDataSet &cab = pCdsPrincipal;
    TClientDataSet &filho = *pCdsFilho;
    // Gates every IPI column, in the sums, in the split and in the header totals alike.
    const bool ipi = m_contextoAplicacao->DadosIdentificacao().IND_IPI == QLatin1Char('0');
    Valor totBC = 0, totICMS = 0, totST = 0, totBCIPI = 0, totIPI = 0;
    Valor aISS = 0, aISNT = 0, aOUT = 0, aISNTIPI = 0, aOUTIPI = 0;
    const Valor contabil = ler(cab, "T370_VL_CONT");
    // The last detail is recognised by position, so the number of rows must stay the same while
    // the loop edits and posts them.
    const int quantos = filho.RecordCount();
    int posicao = 0;
    for (filho.First(); !filho.Eof(); filho.Next()) {
        ++posicao;
        // Summed before the accounting value is tested, so the header still gets its totals when
        // there is nothing to split by.
        if (RateioTotal) {
            totBC += ler(filho, "T371_VL_BC_ICMS_P");
            totICMS += ler(filho, "T371_VL_ICMS_P");
            totST += ler(filho, "T371_VL_ICMS_ST_P");
            if (ipi) {
                totBCIPI += ler(filho, "T371_VL_BC_IPI_P");
                totIPI += ler(filho, "T371_VL_IPI_P");
            }
        }
        if (contabil <= 0)
            continue;
        filho.Edit();
        const Valor parte = ler(filho, "T371_VL_CONT_P");
        // Each column needs its own running total in dado. With 100.00 to split, an accounting
        // value of 300.00 and three details of 100.00, the shares are 33.33, 33.33 and then 100.00
        // - 66.66 = 33.34, so the details add up to the header exactly.
        const auto reparte = [&](const char *campoFilho, const char *campoCab, Valor &dado) {
            const Valor total = ler(cab, campoCab);
            if (posicao == quantos) {
                grava(filho, campoFilho, total - dado);
            } else {
                const Valor v = proporcao(total, parte, contabil, 2);
                grava(filho, campoFilho, v);
                dado += v;
            }
        };
        reparte("T371_VL_OP_ISS_P", "T370_VL_OP_ISS", aISS);
        if (RateioTotal) {
            reparte("T371_VL_ISNT_ICMS_P", "T370_VL_ISNT_ICMS", aISNT);
            reparte("T371_VL_OUT_ICMS_P", "T370_VL_OUT_ICMS", aOUT);
            if (ipi) {
                reparte("T371_VL_ISNT_IPI_P", "T370_VL_ISNT_IPI", aISNTIPI);
                reparte("T371_VL_OUT_IPI_P", "T370_VL_OUT_IPI", aOUTIPI);
            }
        }
        // Zero shares are stored as null. The list is fixed, so without RateioTotal a zero already
        // present in the other four columns is cleared too.
        for (const char *c : {"T371_VL_OP_ISS_P", "T371_VL_ISNT_ICMS_P", "T371_VL_OUT_ICMS_P", "T371_VL_ISNT_IPI_P", "T371_VL_OUT_IPI_P"}) {
            TField &f = filho.FieldByName(QLatin1String(c));
            if (ler(f) == 0)
                f.Clear();
        }
        filho.Post();
    }
    // The header is only written when it is already being edited; the details have been posted by
    // then in either case.
    if (RateioTotal && emEdicao(cab)) {
        const auto total = [&](const char *campo, Valor soma) {
            TField &f = cab.FieldByName(QLatin1String(campo));
            // A zero sum clears the header field, also when details cancel out, such as 5.00 and
            // -5.00.
            if (soma == 0)
                f.Clear();
            else
                grava(f, r2(soma));
        };
        total("T370_VL_BC_ICMS", totBC);
        total("T370_VL_ICMS", totICMS);
        total("T370_VL_ICMS_ST", totST);
        if (ipi) {
            total("T370_VL_BC_IPI", totBCIPI);
            total("T370_VL_IPI", totIPI);
        }
    }
}

// Splits two header amounts over the details, rounding each share to the decimals of its target
// field. The header's COP follows the CFOP of the first detail.
void TDM::CalcularE050(TClientDataSet &pCdsPrincipal, TClientDataSet &pCdsFilho)
{
    TClientDataSet &cab = pCdsPrincipal;
    TClientDataSet &filho = pCdsFilho;
    if (!filho.IsEmpty()) {
        filho.First();
        copiaCOP(mdtCFOP, cab, "T372_COP", filho.FieldByName(QStringLiteral("T373_CFOP")));
    }
    const Valor base = ler(cab, "T372_VL_BC_ICMS");
    const Valor contabil = ler(cab, "T372_VL_CONT");
    // The product of base and accounting value is positive when both have the same sign.
    const bool reparte = (base > 0 && contabil > 0) || (base < 0 && contabil < 0);
    Valor aISNT = 0, aOUT = 0;
    const int quantos = filho.RecordCount();
    int posicao = 0;
    for (filho.First(); !filho.Eof(); filho.Next()) {
        ++posicao;
        filho.Edit();
        TField &isnt = filho.FieldByName(QStringLiteral("T373_VL_ISNT_ICMS_P"));
        TField &out = filho.FieldByName(QStringLiteral("T373_VL_OUT_ICMS_P"));
        const TField &cabIsnt = cab.FieldByName(QStringLiteral("T372_VL_ISNT_ICMS"));
        const TField &cabOut = cab.FieldByName(QStringLiteral("T372_VL_OUT_ICMS"));
        // A null header amount gives null on the last detail, while the earlier ones hold a
        // written zero.
        if (posicao == quantos) {
            if (cabIsnt.IsNull())
                isnt.Clear();
            else
                grava(isnt, ler(cabIsnt) - aISNT);
            if (cabOut.IsNull())
                out.Clear();
            else
                grava(out, ler(cabOut) - aOUT);
        } else {
            const Valor parte = ler(filho, "T373_VL_CONT_P");
            const auto quinhao = [&](const TField &doCab, const TField &destino) {
                const Valor total = ler(doCab);
                // Only positive amounts are split. A header amount of -30.00 over three details
                // gives 0, 0 and -30.00, because the last one takes the remainder.
                return reparte && total > 0 ? proporcao(total, parte, contabil, casasDoCampo(destino)) : 0;
            };
            grava(isnt, quinhao(cabIsnt, isnt));
            grava(out, quinhao(cabOut, out));
            // Accumulates what the field now holds, not the computed share, so the last detail's
            // remainder matches the stored values.
            aISNT += ler(isnt);
            aOUT += ler(out);
        }
        filho.Post();
    }
}

// Expects a header already open for editing, since its state is not tested here. The details are
// only read.
void TDM::CalcularE060(TClientDataSet &pCdsPrincipal, TClientDataSet &pCdsFilho)
{
    TClientDataSet &cab = pCdsPrincipal;
    TClientDataSet &filho = pCdsFilho;
    grava(cab, "T374_VL_BRT", ler(cab, "T374_GT_FIN") - ler(cab, "T374_GT_INI"));
    // Reads back the T374_VL_BRT just written, so the order of these two steps matters. Totals of
    // 1500.00 and 1000.00 give 500.00; less 20.00 and 10.00, plus 5.00, less 25.00 gives 450.00.
    grava(cab, "T374_VL_LIQ",
          ler(cab, "T374_VL_BRT") - ler(cab, "T374_VL_CANC_ICMS") - ler(cab, "T374_VL_DESC_ICMS") + ler(cab, "T374_VL_ACMO_ICMS")
              - ler(cab, "T374_VL_OP_ISS"));
    Valor totBC = 0, totICMS = 0, totST = 0;
    for (filho.First(); !filho.Eof(); filho.Next()) {
        const QString cfop = filho.FieldByName(QStringLiteral("T375_CFOP")).AsString().trimmed();
        // For these two CFOPs the base goes to T374_VL_ST and the detail's ICMS amount is left out
        // of the totals; every other CFOP feeds the base and ICMS totals.
        if (cfop == QLatin1String("5405") || cfop == QLatin1String("5656")) {
            // Each row is rounded before it is added: two rows of 0.005 total 0.02, where rounding
            // the sum would give 0.01.
            totST += r2(ler(filho, "T375_VL_BC_ICMS_P"));
        } else {
            totBC += r2(ler(filho, "T375_VL_BC_ICMS_P"));
            totICMS += r2(ler(filho, "T375_VL_ICMS_P"));
        }
    }
    grava(cab, "T374_VL_BC_ICMS", totBC);
    grava(cab, "T374_VL_ICMS", totICMS);
    grava(cab, "T374_VL_ST", totST);
}

void TDM::CalcularE100(TClientDataSet &pCdsPrincipal, TClientDataSet &pCdsFilho)
{
    TClientDataSet &cab = pCdsPrincipal;
    TClientDataSet &filho = pCdsFilho;
    cab.FieldByName(QStringLiteral("T378_IND_OPER")).setValue(FbValue(0));
    if (!filho.IsEmpty()) {
        filho.First();
        copiaCOP(mdtCFOP, cab, "T378_COP", filho.FieldByName(QStringLiteral("T379_CFOP")));
    }
    // A header without accounting value has nothing to split by: the last detail takes it all.
    const Valor contabil = ler(cab, "T378_VL_CONT");
    // Pairs a detail column with its header column; dado accumulates what earlier details
    // received, so each column closes on its own total.
    struct Parte
    {
        const char *filho;
        const char *cab;
        Valor dado;
    } partes[] = {{"T379_VL_OP_ISS_P", "T378_VL_OP_ISS", 0},
                  {"T379_VL_ICMS_ST_P", "T378_VL_ICMS_ST", 0},
                  {"T379_VL_ISNT_ICMS_P", "T378_VL_ISNT_ICMS", 0},
                  {"T379_VL_OUT_ICMS_P", "T378_VL_OUT_ICMS", 0}};
    const int quantos = filho.RecordCount();
    int posicao = 0;
    for (filho.First(); !filho.Eof(); filho.Next()) {
        ++posicao;
        filho.Edit();
        const Valor parte = ler(filho, "T379_VL_CONT_P");
        for (Parte &p : partes) {
            TField &f = filho.FieldByName(QLatin1String(p.filho));
            const Valor total = ler(cab, p.cab);
            if (posicao == quantos) {
                grava(f, total - p.dado);
            } else {
                // No sign test is made here, so negative amounts are split too. For 10.00 with a
                // part of 100.00 in 300.00 the exact share is 3333333.3 millionths, stored as 3.33
                // in a two-decimal field; three such details get 3.33, 3.33 and 3.34.
                grava(f, proporcao(total, parte, contabil, casasDoCampo(f)));
                p.dado += ler(f);
            }
        }
        filho.Post();
    }
}

} // namespace tavir
