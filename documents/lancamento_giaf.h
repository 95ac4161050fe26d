#pragma once

// The incentive side of a fiscal note typed by hand: its incentivised items (the item buffer
// TA01_ITEMDOCUMENTO) consolidated into the note's partial values, and the note's entry in the
// incentive quadro (T812_QAFLANC with its items T814_QAFLANCITEM) written, found again, loaded
// back into the buffer and removed. The statements run on the connection's open transaction,
// so that the caller saves the note and its entry as one command.

#include "platform/firebird/fb_value.h"

#include <QString>

#include <memory>
#include <optional>

namespace tavir {
class TDataSet;
class TSQLConnection;
class TTabelaAutoIncremento;
class TTabelas;
} // namespace tavir

namespace tavir::documents {

//! What a note's incentive entry is found again by: the period and the note's operation,
//! issuer, participant, model, series, number and date. A note without series (null or blank)
//! matches an entry without series.
struct TChaveLancamentoQAF
{
    int Movimento = 0;
    FbValue IndOper, IndEmit, CodPart, CodMod, NumDoc, DtDoc;
    //! The series trimmed; empty for none.
    QString Ser;

    //! The key of the note on the current row of a T370_LANCNF dataset.
    static TChaveLancamentoQAF doDocumento(const TDataSet &pDocumento);
};

//! What the consolidation did to the partial values.
struct TResultadoConsolidacao
{
    //! Partial values added for a CFOP and rate no partial value had.
    int Criados = 0;
    //! Partial values that no item matched any more, deleted.
    int Removidos = 0;
};

//! The note's partial values (T371 rows) rebuilt from its buffered items (TA01 rows): one per
//! CFOP and ICMS rate, holding the sums of its items; an empty rate groups the items whose rate
//! is empty or 0. A partial value that no item matches is deleted. On the exit side a group
//! without fuel indicator gets an empty T371_IND_PETR, on the entry side 0. Nothing is done when
//! there is no item. Leaves both datasets browsing, the items unfiltered.
TResultadoConsolidacao ConsolidarValoresParciais(TDataSet &pParciais, TDataSet &pItens, bool pSaida);

//! The number proposed for a new item of the note: its largest item number plus one (1 for a
//! note without items), so that a number in use is never proposed again.
int ProximoNumeroItem(TDataSet &pItens);

//! The incentive entry of one note, written and removed with bound statements.
class TGravacaoLancamentoQAF
{
public:
    //! Keys of new rows come from pChaves under the period's counters, named as pTabelas (the
    //! layout's tables, none without a layout) names the tables.
    TGravacaoLancamentoQAF(TSQLConnection &pConexao, TTabelaAutoIncremento &pChaves, const TTabelas *pTabelas);
    ~TGravacaoLancamentoQAF();
    TGravacaoLancamentoQAF(const TGravacaoLancamentoQAF &) = delete;
    TGravacaoLancamentoQAF &operator=(const TGravacaoLancamentoQAF &) = delete;

    //! The T001_SEQUENCIAL of the period's QAF header; 0 when the period has none.
    int SequencialQAF(int pMovimento);
    //! The T002_1_INCREMENTO of the note's entry, none when it has none.
    std::optional<int> BuscaLancamento(const TChaveLancamentoQAF &pChave);

    //! Writes the entry of the note on the current row of pDocumento (T370 columns) from its
    //! buffered items: the entry found again is updated in place, else inserted under a new
    //! increment; each item is updated by its number or inserted; items of the entry that are
    //! no longer buffered go. The buffered rows receive the entry's link (TA01_SEQUENCIAL8_I,
    //! TA01_INCREMENTO8_I). Nothing without buffered items. Returns the entry's increment (0
    //! when nothing was written). Raises EDatabaseError when the period has no QAF header.
    int GravarLancamentoQAF(const TDataSet &pDocumento, TDataSet &pItens);
    //! Removes the note's entry and its items. True when there was one.
    bool ExcluirLancamentoQAF(const TChaveLancamentoQAF &pChave);
    //! ExcluirLancamentoQAF, then every buffered item of the note is deleted from pItens.
    bool ExcluirLancamentoQAFItens(const TChaveLancamentoQAF &pChave, TDataSet &pItens);
    //! Appends the items of the note's entry to an empty buffer, with their link; returns how
    //! many (0 when the buffer already holds items or the note has no entry).
    int CarregarItensQAF(const TChaveLancamentoQAF &pChave, TDataSet &pItens);

private:
    struct Dados;
    std::unique_ptr<Dados> m;
};

} // namespace tavir::documents
