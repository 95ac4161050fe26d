#pragma once

#include "import/importa_bloco_generico.h"
#include "platform/firebird/fb_write_behind.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavir {

class FbAttachment;
class FbStoreLoop;
class FbTransaction;

//! A row of a record that the database refused after the import had moved on: reported as the
//! record's own failure (its line and id) at the line the import stood at when the row was
//! handed over, as if it had been written then.
class EImportacaoRegistroAdiado : public EImportacaoRegistro
{
public:
    EImportacaoRegistroAdiado(qint64 pLinha, const QString &pIdRegistro, const QString &pMotivo, qint64 pLinhaTratada,
                              const QString &pIdTratado)
        : EImportacaoRegistro(pLinha, pIdRegistro, pMotivo), m_linhaTratada(pLinhaTratada), m_idTratado(pIdTratado)
    {
    }
    //! The line being handled when the row was handed over, and its record id.
    qint64 LinhaTratada() const noexcept { return m_linhaTratada; }
    const QString &IdTratado() const noexcept { return m_idTratado; }

private:
    qint64 m_linhaTratada;
    QString m_idTratado;
};

//! The rows the import pass writes, run by a thread of their own while the pass goes on reading
//! and converting the next lines: the engine's time overlaps the rest of the pass. Anything else
//! on the connection first waits for them (FbWriteBehind). A refused row is raised as
//! EImportacaoRegistroAdiado at the next row handed over, statement or wait on the connection.
class TGravacaoAdiada
{
public:
    explicit TGravacaoAdiada(FbAttachment &pConexao);

    //! The line being handled (from 1) and its record id, for the report of a refused row.
    void tratando(qint64 pLinha, const QString &pIdRegistro)
    {
        m_linhaTratada = pLinha;
        m_idTratado = pIdRegistro;
    }
    //! Hands over one row of pLaco with the values of its parameters() as set now; the row
    //! belongs to the record of line pLinha, id pIdRegistro (null: the record being handled). A
    //! loop that returns the row's key must return pChave. After a refusal nothing more is handed
    //! over: the refusal is raised again.
    void posta(FbStoreLoop &pLaco, FbTransaction &pTransacao, std::optional<qint64> pChave, qint64 pLinha,
               const QString *pIdRegistro);
    //! Waits for every row handed over; raises a refusal (also one raised before, which whoever
    //! met it may have ignored: a refusal ends the rows handed over).
    void espera();
    //! The refusal raised, if one was: whatever error it came out as (code between the
    //! connection and the import may wrap it in its own), it is the failure of its record.
    const EImportacaoRegistroAdiado *Falha() const noexcept { return m_falha ? &*m_falha : nullptr; }

private:
    struct TOrigem
    {
        qint64 linha = 0;
        QString id;
        qint64 linhaTratada = 0;
        QString idTratado;
    };

    FbWriteBehind m_escritor;
    //! The records of the rows handed over, by tag (a ring longer than the writer's queue).
    std::vector<TOrigem> m_origens;
    qint64 m_proxima = 0;
    std::optional<EImportacaoRegistroAdiado> m_falha;
    qint64 m_linhaTratada = 0;
    QString m_idTratado;
};

} // namespace tavir
