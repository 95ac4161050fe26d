#pragma once

#include <QString>

#include <functional>
#include <vector>

// A loading run of NF-e files into the open period: each checked file read and checked against the
// taxpayer on a worker thread a few files ahead (the database stays on the caller's thread), then
// stored, its row's status telling how it went; the end of the run after the last.
// The documents are committed in groups, each document a savepoint of its group's transaction: a
// failed document is rolled back alone, and a commit waits for the disk once per group instead
// of once per document. A group ends after DocumentosPorTransacao documents, after a second of
// work, at the end of the run and when the run is left by an error, so a document is either
// stored whole or not at all.

namespace tavir {
class TDM;
class TDMCombos;
} // namespace tavir

namespace tavir::documents {

inline const QString kMsgAguardando = QStringLiteral("Aguardando");

//! One file of the run's list.
struct ArquivoCarga
{
    QString caminho;
    bool selecionado = true;
    QString situacao = kMsgAguardando;
};

class TCargaNFe
{
public:
    TCargaNFe(TDM &pDM, const TDMCombos *pCombos);

    //! Told before each step with the row (0-based) and the progress text ("Arquivo número 1:
    //! Validando..."); the form repaints there.
    std::function<void(int pLinha, const QString &pTexto)> OnProgresso;
    //! Handed to each run's writer (tests).
    std::function<void(const QString &pTabela)> AntesDeGravar;
    //! The documents stored in one transaction at most (a failed one, rolled back, does not count).
    int DocumentosPorTransacao = 50;
    //! A file larger than this is refused before it is read (TAVIR.ini, [AdicaoNFe] TamanhoMaximoMB).
    qint64 TamanhoMaximo = kTamanhoMaximoPadrao;
    static constexpr qint64 kTamanhoMaximoPadrao = qint64(10) << 20;
    //! The status of a file over the limit.
    static QString mensagemTamanho(const QString &pCaminho, qint64 pLimite);

    //! Runs over the rows, setting their statuses, then ends the run. The closing message for the
    //! user: "Processo concluído." or the one naming the duplicate report. pErroFinal receives the
    //! failure of the documents' status update, if any; a failure of the products' units
    //! raises. When a group's commit fails its rows get the error as their status. An error
    //! that leaves the run (raised) first commits the documents stored whole before it.
    QString Executa(std::vector<ArquivoCarga> &pLinhas, QString &pErroFinal);

    //! The duplicate report of the last run.
    const QString &ArquivoRelatorio() const noexcept { return m_relatorio; }

private:
    TDM &m_dm;
    const TDMCombos *m_combos;
    QString m_relatorio;
};

} // namespace tavir::documents
