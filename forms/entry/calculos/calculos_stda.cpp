/*
 * Turns stored rows of ST and DA amounts into two in-memory grids, and writes the edited grids
 * back together with their totals. criaPivoST and criaPivoDA come first, because the other
 * functions work on the fields they define; lerRegistros then empties and refills the grids.
 * escreveDA and escreveST look up the stored row of a kind, then change it, create it or leave it,
 * and finish with the total row. The helpers share the callers' dataset cursors, so a search
 * decides which row the next write touches.
 */
#include "forms/entry/calculos/calculos_stda.h"

#include <array>
#include <vector>

namespace tavir::stda {

namespace {

const QString kMov = QStringLiteral("T000_MOVIMENTO");
const QString kSeq = QStringLiteral("T001_SEQUENCIAL");
const QString kInc = QStringLiteral("T002_1_INCREMENTO");

// The kind is the column's suffix, so kind 2 of the ST grid lives in T545_VL_TOT_DEC_ST_2; reading
// and writing back both rely on this mapping.
QString colunaST(int pTipo) { return QStringLiteral("T545_VL_TOT_DEC_ST_%1").arg(pTipo); }
QString colunaDA(int pTipo) { return QStringLiteral("T541_VL_TOT_DA_ANTC_%1").arg(pTipo); }

// A missing or null field counts as zero, which lets sums and comparisons run without a separate
// null case. An empty stored amount therefore equals a zero in the grid and is not rewritten.
Currency valor(const TDataSet &pDs, const QString &pCampo)
{
    const TField *f = pDs.FindField(pCampo);
    return f && !f->IsNull() ? f->AsCurrency() : Currency{};
}

// Yields -1 for a missing or null field. The callers count on it: -1 lies outside the kinds 0 to
// 3, loses against any increment found so far, and tells sequencial to fall back to 1.
int inteiro(const TDataSet &pDs, const QString &pCampo)
{
    const TField *f = pDs.FindField(pCampo);
    return f && !f->IsNull() ? f->AsInteger() : -1;
}

// The row belongs to the period: the calculation reads and writes no row of another.
bool doPeriodo(const TDataSet &pDs, int pMovimento) { return inteiro(pDs, kMov) == pMovimento; }

// A field the dataset lacks is skipped silently, so one writing sequence serves tables whose
// layouts differ.
void poe(TDataSet &pDs, const QString &pCampo, const FbValue &pValor)
{
    if (TField *f = pDs.FindField(pCampo))
        f->setValue(pValor);
}

void poeValor(TDataSet &pDs, const QString &pCampo, Currency pValor)
{
    if (TField *f = pDs.FindField(pCampo))
        f->setAsCurrency(pValor);
}

// A row the form already has open is written as it stands instead of being put into edit a second
// time.
void editaSeNecessario(TDataSet &pDs)
{
    if (pDs.State() != TDataSetState::dsEdit && pDs.State() != TDataSetState::dsInsert)
        pDs.Edit();
}

void postaSeNecessario(TDataSet &pDs)
{
    if (pDs.State() == TDataSetState::dsEdit || pDs.State() == TDataSetState::dsInsert)
        pDs.Post();
}

// The rows of a dataset that pass the test, visited by position; the dataset is left on the
// last row visited.
template <class F>
void percorre(TDataSet &pDs, F &&pFaz)
{
    pDs.First();
    while (!pDs.Eof()) {
        pFaz();
        pDs.Next();
    }
}

// Moves to the first row that passes; false (the dataset past the end) when none does.
template <class F>
bool acha(TDataSet &pDs, F &&pTeste)
{
    pDs.First();
    while (!pDs.Eof()) {
        if (pTeste())
            return true;
        pDs.Next();
    }
    return false;
}

// Takes the largest increment among the period's rows plus one: rows 1, 2 and 5 give 6, and a
// period without rows gives 1. The scan moves the cursor, so callers run it before Append, not
// between Append and Post.
int proximoIncremento(TDataSet &pDs, int pMovimento)
{
    int maior = 0;
    percorre(pDs, [&] {
        if (doPeriodo(pDs, pMovimento))
            maior = std::max(maior, inteiro(pDs, kInc));
    });
    return maior + 1;
}

// The period's row of a one-row table, the dataset on it; false when the period has none.
// A row being edited is the one the form keeps, and the dataset stays on it.
bool linhaDoPeriodo(TDataSet *pDs, int pMovimento)
{
    if (!pDs || !pDs->Active())
        return false;
    // No search here, since moving the cursor would leave the row being edited. If that row is of
    // another period the answer is false, even when the period has a row elsewhere in the table.
    if (pDs->State() == TDataSetState::dsEdit || pDs->State() == TDataSetState::dsInsert)
        return doPeriodo(*pDs, pMovimento);
    return acha(*pDs, [&] { return doPeriodo(*pDs, pMovimento); });
}

// Reads the sequence number from the period's row and falls back to 1 when the table is absent or
// closed, the period has no row, or the field is null. A stored 0 is kept. As a side effect the
// dataset ends on the row found.
int sequencial(TDataSet *pDs, int pMovimento)
{
    if (!linhaDoPeriodo(pDs, pMovimento))
        return 1;
    const int s = inteiro(*pDs, kSeq);
    return s < 0 ? 1 : s;
}

// The shared dataset without its display filter while the calculation reads it, the filter put
// back afterwards: the calculation sees every row of its parent, the screens what they showed.
class TSemFiltro
{
public:
    // Accepts a null dataset, so callers can guard an optional table without testing it first. A
    // dataset that was not filtered is left untouched at both ends.
    explicit TSemFiltro(TDataSet *pDs) : m_ds(pDs), m_filtrado(pDs && pDs->Filtered())
    {
        if (m_filtrado)
            m_ds->setFiltered(false);
    }
    ~TSemFiltro()
    {
        // A dataset closed in the meantime does not get its filter switched back on.
        if (m_filtrado && m_ds->Active())
            m_ds->setFiltered(true);
    }
    // A copy would restore the filter when it went out of scope, while the first guard still needs
    // it off.
    TSemFiltro(const TSemFiltro &) = delete;
    TSemFiltro &operator=(const TSemFiltro &) = delete;

private:
    TDataSet *m_ds;
    bool m_filtrado;
};


// The declared field of TA02: the name of the declaration's layout, or the short one.
QString campoDeclaradoTA02(const TDataSet &pDs)
{
    return pDs.FindField(QStringLiteral("TA02_VL_TOT_ST_DEC")) ? QStringLiteral("TA02_VL_TOT_ST_DEC") : QStringLiteral("TA02_VL_TOT_ST");
}

// Builds either grid from the same steps; pST picks the column names and labels and adds the state
// column. The grid is closed before its field definitions are replaced, and the fields are
// formatted after CreateDataSet because FieldByName needs them to exist.
void criaPivo(TClientDataSet &pPivo, bool pST)
{
    pPivo.Close();
    pPivo.FieldDefs().Clear();
    pPivo.FieldDefs().Add(kMov, TFieldType::ftInteger);
    pPivo.FieldDefs().Add(kSeq, TFieldType::ftInteger);
    pPivo.FieldDefs().Add(kInc, TFieldType::ftInteger);
    if (pST)
        pPivo.FieldDefs().Add(QStringLiteral("T545_UF"), TFieldType::ftString, 2);
    for (int t = 0; t < kTipos; ++t)
        pPivo.FieldDefs().Add(pST ? colunaST(t) : colunaDA(t), TFieldType::ftCurrency);
    pPivo.CreateDataSet();
    static const char *const kTiposST[] = {"ICMS ST Operações Subsequentes", "ICMS ST Operações Antecedentes",
                                           "ICMS ST Operações Concomitantes - Transp.", "ICMS ST Ref. a Combustíveis"};
    static const char *const kTiposDA[] = {"Ativo Fixo", "Uso e Consumo", "Com Encerramento", "Sem Encerramento"};
    // The label arrays are indexed by kind, so their order must follow the numbers stored in
    // T545_IND_TP_ST and T541_IND_SIT.
    for (int t = 0; t < kTipos; ++t) {
        TField &f = pPivo.FieldByName(pST ? colunaST(t) : colunaDA(t));
        f.setDisplayFormat(QStringLiteral(",0.00"));
        f.setDisplayLabel(QString::fromUtf8(pST ? kTiposST[t] : kTiposDA[t]));
    }
    if (pST)
        pPivo.FieldByName(QStringLiteral("T545_UF")).setDisplayLabel(QStringLiteral("UF"));
}

// Drops a half-entered row instead of posting it, then deletes from the first row until none is
// left. The fields and their formats survive, so the grid can be refilled without being created
// again.
void esvazia(TDataSet &pDs)
{
    if (pDs.State() == TDataSetState::dsEdit || pDs.State() == TDataSetState::dsInsert)
        pDs.Cancel();
    pDs.First();
    while (!pDs.IsEmpty())
        pDs.Delete();
}

} // namespace

const QStringList &ordemUF()
{
    // Positions count from 0: AC is 0, AL is 1 and SP is 24. Moving an entry changes both the
    // order of the grid and the increments written to it. A state code missing from this list is
    // neither read into the grid nor written back.
    static const QStringList k = {
        QStringLiteral("AC"), QStringLiteral("AL"), QStringLiteral("AP"), QStringLiteral("AM"), QStringLiteral("BA"), QStringLiteral("CE"),
        QStringLiteral("DF"), QStringLiteral("ES"), QStringLiteral("GO"), QStringLiteral("MA"), QStringLiteral("MT"), QStringLiteral("MS"),
        QStringLiteral("MG"), QStringLiteral("PA"), QStringLiteral("PB"), QStringLiteral("PR"), QStringLiteral("DV"), QStringLiteral("PI"),
        QStringLiteral("RJ"), QStringLiteral("RN"), QStringLiteral("RS"), QStringLiteral("RO"), QStringLiteral("RR"), QStringLiteral("SC"),
        QStringLiteral("SP"), QStringLiteral("SE"), QStringLiteral("TO")};
    return k;
}

void criaPivoST(TClientDataSet &pPivo) { criaPivo(pPivo, true); }

void criaPivoDA(TClientDataSet &pPivo) { criaPivo(pPivo, false); }

void lerRegistros(const TTabelasSTDA &pTabelas, int pMovimento, TClientDataSet &pPivoST, TClientDataSet &pPivoDA)
{
    esvazia(pPivoST);
    if (TDataSet *uf = pTabelas.stUF) {
        // Lives until the end of the block, so the filter returns after the cursor has been sent
        // to the first row.
        const TSemFiltro semFiltro(uf);
        const int seq = sequencial(pTabelas.stTotalUF, pMovimento);
        const QStringList &ufs = ordemUF();
        // Scans the table once per state, which gives the grid its order whatever the order of the
        // stored rows. For SP with 100 in kind 0 and 40 in kind 3, the row gets increment 24 and
        // the columns 100, 0, 0, 40.
        for (int pos = 0; pos < ufs.size(); ++pos) {
            std::array<Currency, kTipos> valores{};
            bool tem = false;
            percorre(*uf, [&] {
                if (!doPeriodo(*uf, pMovimento) || uf->FieldByName(QStringLiteral("T545_UF")).AsString().trimmed() != ufs[pos])
                    return;
                // Set before the kind is checked, so a state whose rows have an unknown kind still
                // gets a row, with zeros. If two rows share state and kind, the later amount
                // replaces the earlier one.
                tem = true;
                const int tipo = inteiro(*uf, QStringLiteral("T545_IND_TP_ST"));
                if (tipo >= 0 && tipo < kTipos)
                    valores[size_t(tipo)] = valor(*uf, QStringLiteral("T545_VL_TOT_DEC_ST"));
            });
            if (!tem)
                continue;
            pPivoST.Append();
            poe(pPivoST, kMov, FbValue(pMovimento));
            poe(pPivoST, kSeq, FbValue(seq));
            poe(pPivoST, kInc, FbValue(pos));
            pPivoST.FieldByName(QStringLiteral("T545_UF")).setAsString(ufs[pos]);
            for (int t = 0; t < kTipos; ++t)
                poeValor(pPivoST, colunaST(t), valores[size_t(t)]);
            pPivoST.Post();
        }
        uf->First();
    }
    pPivoST.First();

    esvazia(pPivoDA);
    if (TDataSet *da = pTabelas.daUF) {
        const TSemFiltro semFiltro(da);
        // Without this test a period with no DA rows would still get an appended grid row; as it
        // is, the grid stays empty and escreveDA returns zero without writing.
        if (linhaDoPeriodo(da, pMovimento)) {
            pPivoDA.Append();
            poe(pPivoDA, kMov, FbValue(pMovimento));
            poe(pPivoDA, kSeq, FbValue(sequencial(pTabelas.da, pMovimento)));
            percorre(*da, [&] {
                const int tipo = inteiro(*da, QStringLiteral("T541_IND_SIT"));
                if (!doPeriodo(*da, pMovimento) || tipo < 0 || tipo >= kTipos)
                    return;
                poe(pPivoDA, kInc, FbValue(tipo));
                poeValor(pPivoDA, colunaDA(tipo), valor(*da, QStringLiteral("T541_VL_TOT_DA_ANTC")));
            });
            da->First();
            pPivoDA.Post();
        }
    }
    pPivoDA.First();
}

// Adds the scaled integers, so no rounding creeps in. The grid is left on its first row, whichever
// row it was on before.
Currency somaColuna(TDataSet &pPivo, const QString &pCampo)
{
    Currency s;
    percorre(pPivo, [&] { s.scaled += valor(pPivo, pCampo).scaled; });
    pPivo.First();
    return s;
}

void rodapeST(TDataSet &pPivoST, TDataSet &pT544)
{
    // Outside edit or insert there is no open row to receive the totals, so the step does nothing.
    // The row is not posted here either; that stays with the caller.
    if (pT544.State() != TDataSetState::dsEdit && pT544.State() != TDataSetState::dsInsert)
        return;
    Currency total;
    for (int t = 0; t < kTipos; ++t)
        total.scaled += somaColuna(pPivoST, colunaST(t)).scaled;
    poeValor(pT544, QStringLiteral("T544_VL_TOT_ST_COMB"), somaColuna(pPivoST, colunaST(3)));
    poeValor(pT544, QStringLiteral("T544_VL_TOT_ST_DEC"), total);
}

// Traced example: the grid holds 10, 0, 5, 0 and the table has kind 0 with 10 and kind 1 with 3.
// Kind 0 is left alone, kind 1 is edited to 0, kind 2 gets a new row with 5, kind 3 gets none, and
// the total is 15.
Currency escreveDA(const TTabelasSTDA &pTabelas, TDataSet &pPivoDA, int pMovimento)
{
    // An amount still being typed in the grid is posted first, so that the row read below includes
    // it.
    postaSeNecessario(pPivoDA);
    Currency total;
    TDataSet *da = pTabelas.daUF;
    if (!da || pPivoDA.IsEmpty())
        return total;
    const TSemFiltro semFiltro(da);
    pPivoDA.First();
    const int seq = sequencial(pTabelas.da, pMovimento);
    for (int t = 0; t < kTipos; ++t) {
        const Currency v = valor(pPivoDA, colunaDA(t));
        // Summed before the branches below, because both of them may skip to the next kind.
        total.scaled += v.scaled;
        if (acha(*da, [&] { return doPeriodo(*da, pMovimento) && inteiro(*da, QStringLiteral("T541_IND_SIT")) == t; })) {
            if (valor(*da, QStringLiteral("T541_VL_TOT_DA_ANTC")) == v)
                continue;
            editaSeNecessario(*da);
        } else {
            // No row is created just to hold a zero; an existing row, by contrast, is set to zero
            // and kept.
            if (v == Currency{})
                continue;
            const int inc = proximoIncremento(*da, pMovimento);
            da->Append();
            poe(*da, kMov, FbValue(pMovimento));
            poe(*da, kSeq, FbValue(seq));
            poe(*da, kInc, FbValue(inc));
            poe(*da, QStringLiteral("T541_IND_SIT"), FbValue(t));
        }
        // Both branches arrive here with the right row open, one in edit and the other freshly
        // appended.
        poeValor(*da, QStringLiteral("T541_VL_TOT_DA_ANTC"), v);
        da->Post();
    }
    da->First();
    if (TDataSet *t540 = pTabelas.da) {
        // The total row is written even when the sum is zero, so an earlier total does not outlive
        // the amounts behind it.
        if (!linhaDoPeriodo(t540, pMovimento)) {
            t540->Append();
            poe(*t540, kMov, FbValue(pMovimento));
            poe(*t540, kSeq, FbValue(seq));
        } else {
            editaSeNecessario(*t540);
        }
        poeValor(*t540, QStringLiteral("T540_VL_TOT_DA"), total);
        t540->Post();
    }
    return total;
}

Currency escreveST(const TTabelasSTDA &pTabelas, TDataSet &pPivoST, int pMovimento)
{
    postaSeNecessario(pPivoST);
    Currency total, combustiveis;
    TDataSet *uf = pTabelas.stUF;
    TDataSet *porUF = pTabelas.stTotalUF;
    const TSemFiltro semFiltroUF(uf), semFiltroPorUF(porUF);
    // Takes the sequence from the overall total row's table when there is one, otherwise from the
    // per-state table. New rows in T545 and T544 share this number.
    const int seq = sequencial(pTabelas.st ? pTabelas.st : porUF, pMovimento);
    // The pivot's rows, read before the tables move.
    struct TLinha
    {
        QString uf;
        std::array<Currency, kTipos> valores;
    };
    // Working from this copy, the loop below can search by state without moving the grid's cursor
    // again.
    std::vector<TLinha> linhas;
    percorre(pPivoST, [&] {
        TLinha l{pPivoST.FieldByName(QStringLiteral("T545_UF")).AsString().trimmed(), {}};
        for (int t = 0; t < kTipos; ++t)
            l.valores[size_t(t)] = valor(pPivoST, colunaST(t));
        linhas.push_back(l);
    });
    pPivoST.First();
    for (const QString &estado : ordemUF()) {
        const auto it = std::find_if(linhas.begin(), linhas.end(), [&](const TLinha &l) { return l.uf == estado; });
        // A state without a grid row is skipped, so its stored rows keep their amounts and do not
        // enter the totals returned.
        if (it == linhas.end())
            continue;
        Currency declarado, comb;
        for (int t = 0; t < kTipos; ++t) {
            const Currency v = it->valores[size_t(t)];
            if (uf) {
                const auto doTipo = [&] {
                    return doPeriodo(*uf, pMovimento) && uf->FieldByName(QStringLiteral("T545_UF")).AsString().trimmed() == estado &&
                           inteiro(*uf, QStringLiteral("T545_IND_TP_ST")) == t;
                };
                if (acha(*uf, doTipo)) {
                    // An unchanged amount causes no edit and no post.
                    if (valor(*uf, QStringLiteral("T545_VL_TOT_DEC_ST")) != v) {
                        editaSeNecessario(*uf);
                        poeValor(*uf, QStringLiteral("T545_VL_TOT_DEC_ST"), v);
                        uf->Post();
                    }
                } else if (v != Currency{}) {
                    const int inc = proximoIncremento(*uf, pMovimento);
                    uf->Append();
                    poe(*uf, kMov, FbValue(pMovimento));
                    poe(*uf, kSeq, FbValue(seq));
                    poe(*uf, kInc, FbValue(inc));
                    uf->FieldByName(QStringLiteral("T545_UF")).setAsString(estado);
                    poe(*uf, QStringLiteral("T545_IND_TP_ST"), FbValue(t));
                    poeValor(*uf, QStringLiteral("T545_VL_TOT_DEC_ST"), v);
                    uf->Post();
                }
            }
            // Counted outside the table test, so the totals come out right even when there is no
            // T545 dataset.
            declarado.scaled += v.scaled;
            if (t == 3)
                comb.scaled += v.scaled;
        }
        total.scaled += declarado.scaled;
        combustiveis.scaled += comb.scaled;
        // The per-state row is updated if it exists and is not created here; the state still
        // counts in the overall total.
        if (porUF && acha(*porUF, [&] {
                return doPeriodo(*porUF, pMovimento) && porUF->FieldByName(QStringLiteral("TA02_UF")).AsString().trimmed() == estado;
            })) {
            editaSeNecessario(*porUF);
            poeValor(*porUF, campoDeclaradoTA02(*porUF), declarado);
            poeValor(*porUF, QStringLiteral("TA02_VL_TOT_ST_COMB"), comb);
            porUF->Post();
        }
    }
    if (uf)
        uf->First();
    if (porUF)
        porUF->First();
    if (TDataSet *t544 = pTabelas.st) {
        if (!linhaDoPeriodo(t544, pMovimento)) {
            // A period whose file brought no G620: the row gets its key as the period's skeleton
            // writes it (operation 1, own issue).
            t544->Append();
            poe(*t544, kMov, FbValue(pMovimento));
            poe(*t544, kSeq, FbValue(seq));
            poe(*t544, QStringLiteral("T544_IND_OPER"), FbValue(1));
            poe(*t544, QStringLiteral("T544_IND_EMIT"), FbValue(0));
        } else {
            editaSeNecessario(*t544);
        }
        poeValor(*t544, QStringLiteral("T544_VL_TOT_ST_DEC"), total);
        poeValor(*t544, QStringLiteral("T544_VL_TOT_ST_COMB"), combustiveis);
        t544->Post();
    }
    return total;
}

// "1500" becomes "1500,00", while "1500,5" keeps its single decimal. Blank input returns empty
// rather than ",00", and surrounding spaces are dropped in every case.
QString completaDecimais(const QString &pTexto)
{
    const QString t = pTexto.trimmed();
    if (t.isEmpty() || t.contains(QLatin1Char(',')))
        return t;
    return t + QStringLiteral(",00");
}

} // namespace tavir::stda
