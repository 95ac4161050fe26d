#pragma once

#include "documents/lancamentos_nfe.h"

#include <memory>

// The rows a pending document became written to the period's books, on the connection's open
// transaction (the posting run holds one for all of its documents), and the overwrite of an
// entry that coincides with a new one.

namespace tavir {
class TSQLConnection;
}

namespace tavir::documents {

//! Keep mode: an entry already in the books for a new entry's document, its breakdown (one row
//! per partial value of the entries with the document key) and its participant.
struct TLancamentoExistente
{
    TLancamentoE020 Lancamento;
    std::vector<TParcialExistente> Parciais;
    QString Nome, CPF, CNPJ, IE;
};

class TGravacaoLancamentos
{
public:
    explicit TGravacaoLancamentos(TSQLConnection &pConexao);
    ~TGravacaoLancamentos();

    void InsereLancamento(const TLancamentoE020 &pLancamento);
    void InsereParcial(const TValorParcialE025 &pParcial);
    void InsereLancamentoQAF(const TLancamentoQAF &pLancamento);
    void InsereItemQAF(const TItemQAF &pItem);

    //! Overwrite mode: inserts the entry; when an entry of the same document holds its place
    //! (the unique key AK_T370), that entry's number and ST amounts pass to the new one, the
    //! entries of the document (with their partial values) and its incentive entries (with
    //! their items) go, and the insertion runs once more. A blank series matches only a blank
    //! or null one. Any other failure, or a second conflict, is raised as it came.
    void GravaSobrescrevendo(TLancamentoE020 &pLancamento, int pSequencialQAF);

    //! The entries of the document key of pLancamento (the overwrite's series rule).
    int ContaCoincidentes(const TLancamentoE020 &pLancamento);

    //! Keep mode: the existing entry of the new entry's document (the first by sequence), none
    //! when there is none. The series takes part only when the new entry has one; an entry
    //! without date never coincides.
    std::optional<TLancamentoExistente> BuscaExistente(const TLancamentoE020 &pNovo);

    //! Keep mode: the source document set aside as inconsistent ("I"), pending.
    void MarcaInconsistente(int pMovimento, int pSequencialDocumento);

    //! What keep mode did with a document.
    enum class TResultadoMantendo
    {
        //! No entry of the document: all its new rows written.
        Inserido,
        //! Its existing entry agrees: the books keep it; in a benefit period the document's
        //! incentive rows are rebuilt from it.
        Coincidente,
        //! Its existing entry disagrees: nothing written, the document marked "I" and the
        //! report block appended to pRelatorio.
        Divergente,
    };
    //! Keep mode for one document's new rows (pNovos, built in keep mode from pDoc and pItens).
    TResultadoMantendo GravaMantendo(const TLancamentosDocumento &pNovos, const TDocumentoPendente &pDoc,
                                     const TTotaisSelecao &pTotais, const std::vector<TItemPendente> &pItens,
                                     const TContextoLancamentos &pContexto, const TProximaChave &pChave,
                                     QStringList &pRelatorio);

private:
    //! The document's incentive entries and their items; with pQualquerSerie a document without
    //! series takes those of every series.
    void apagaIncentivos(const TLancamentoE020 &pLancamento, int pSequencialQAF, bool pQualquerSerie);
    struct Dados;
    std::unique_ptr<Dados> m;
};

} // namespace tavir::documents
