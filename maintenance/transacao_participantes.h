#pragma once

// The participant lookups of a migration step inside the step's own transaction.

#include "maintenance/migracao_zet.h"

namespace tavir {

class FbTransaction;

//! Points the participant lookups at a step's transaction for as long as it lives, and back at
//! what they used before.
class TMigracaoZET::TransacaoDosParticipantes
{
public:
    TransacaoDosParticipantes(TMigracaoZET &pMigracao, FbTransaction &pTransacao)
        : m_migracao(pMigracao), m_anterior(pMigracao.m_transacaoParticipantes)
    {
        troca(&pTransacao);
    }
    ~TransacaoDosParticipantes() { troca(m_anterior); }
    TransacaoDosParticipantes(const TransacaoDosParticipantes &) = delete;
    TransacaoDosParticipantes &operator=(const TransacaoDosParticipantes &) = delete;

private:
    void troca(FbTransaction *pTransacao)
    {
        m_migracao.m_procuraCNPJ.reset();
        m_migracao.m_procuraCPF.reset();
        m_migracao.m_participantesDoPasso.clear();
        m_migracao.m_transacaoParticipantes = pTransacao;
    }
    TMigracaoZET &m_migracao;
    FbTransaction *m_anterior;
};

} // namespace tavir
