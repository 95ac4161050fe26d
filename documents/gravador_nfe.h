#pragma once

#include "documents/arquivo_nfe.h"
#include "documents/leitor_nfe.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Stores a read NF-e document as a pending document of the open period: its participant, nature
// of operation and new products, the document (T301_DOCNF) and its items (T309_DOCNFITEM), all
// or nothing, so a document that fails leaves nothing behind. Alone it is one transaction; inside
// a transaction the caller holds (a loading run commits groups of documents) it is a savepoint
// of that transaction, rolled back on failure.

namespace tavir {
class TDM;
class TDMCombos;
} // namespace tavir

namespace tavir::documents {

inline const QString kMsgAdicionado = QStringLiteral("Adicionado com sucesso");
inline const QString kMsgAtualizado = QStringLiteral("Atualizado com sucesso");

class TGravadorNFe
{
public:
    //! pCombos gives the CFOP list and the operation-class descriptions (not owned; may be null,
    //! then the CFOP's class is its first digit and the description the generic one). pInicio is
    //! the run's start, which names the duplicate report and the new participants' codes.
    TGravadorNFe(TDM &pDM, const TDMCombos *pCombos, const QDateTime &pInicio);
    ~TGravadorNFe();

    //! Stores the document; the error text, empty on success, with pStatus "Adicionado com sucesso"
    //! or "Atualizado com sucesso".
    QString Grava(const TA_ArquivoNFe &pDoc, const std::vector<ProdutoNovo> &pNovos, QString &pStatus);

    //! Gives back the keys reserved for the run and not handed out, for each counter nobody drew
    //! from since (the destructor does it too, quietly).
    void DevolveChaves();

    //! The duplicate report of this run under the data folder ("Dados/relatorio<stamp>.txt").
    QString ArquivoRelatorio() const;
    //! The run's stamp: its start as dd-mm-yyyy hh-nn-ss.
    QString Carimbo() const;

    //! Called before each statement of a document with the table it writes; a test raises there
    //! to see the document's transaction rolled back.
    std::function<void(const QString &pTabela)> AntesDeGravar;

    //! The end of a loading run on the open period: documents without status become "S",
    //! products without unit get "0", and the reclassification is asked for. A failure of the
    //! first is answered as its message ("Erro ao atualizar dados | detalhes:...") and the rest
    //! goes on; a failure of the units raises, and the reclassification is not asked for.
    static QString FinalizaCarga(TDM &pDM);

private:
    QString gravaParticipante(const TA_ArquivoNFe &pDoc, QString &pCodigo);
    QString gravaNatureza(const TA_ArquivoNFe &pDoc, QString &pCodigo);
    void gravaProdutos(const std::vector<ProdutoNovo> &pNovos);
    QString gravaDocumento(const TA_ArquivoNFe &pDoc, const QString &pParticipante, const QString &pNatureza,
                           int &pSequencial, bool &pAtualizado);
    void gravaItens(const TA_ArquivoNFe &pDoc, int pSequencial);
    void relataDuplicado(const QString &pRegistro, const QString &pMensagem, const QStringList &pParametros);
    void antes(const QString &pTabela);
    //! pQuantidade consecutive keys of the counter, the first returned, taken from the run's
    //! reservation of the counter; a reservation too short for them is replaced by one of
    //! max(pQuantidade, pBloco) keys, so the counter's row is written once per block instead of
    //! once per document.
    int chaves(const QString &pTabela, const QString &pCampo, int pQuantidade, int pBloco);

    //! Keys of one counter reserved and not handed out yet: proximo to ultimo.
    struct Faixa
    {
        QString tabela;
        QString campo;
        int proximo = 0;
        int ultimo = -1;
    };

    TDM &m_dm;
    const TDMCombos *m_combos;
    QDateTime m_inicio;
    int m_movimento = -1;
    //! The run's statements, each prepared once for its text and run again with new values.
    struct Preparados;
    std::unique_ptr<Preparados> m_preparados;
    std::vector<Faixa> m_faixas;
};

} // namespace tavir::documents
