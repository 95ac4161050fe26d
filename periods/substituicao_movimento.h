#pragma once

#include "periods/operacoes_movimento.h"

#include <functional>
#include <utility>
#include <vector>

namespace tavir {

class FbTransaction;
class TDM;

//! A new period written by a file import, safely. Its number is drawn together with a mark that
//! says it is incomplete (table MOVIMENTOPENDENTE), so the import may commit along the way: a
//! failed import removes it with descartaMovimentoNovo, and one that the program did not survive
//! is removed at the next start (retomaPendencias). The period it replaces stays untouched until
//! concluiMovimentoNovo, whose one transaction takes the mark off the new period and hands the
//! old one to deletion; that deletion is resumed at the next start when it is stopped. The same
//! transaction may mark the values derived from the new period as owed (marcaDerivadosPendentes),
//! until their maker takes the mark off (concluiDerivados).
class TSubstituicaoMovimento
{
public:
    //! Over the started main data module (not owned); the environment's hooks reach the deletions.
    explicit TSubstituicaoMovimento(TDM &pDM, TAmbienteMovimento pAmbiente = {});

    //! Draws the new period's number from the period counter and marks it incomplete, in one
    //! committed transaction; pSubstituido (0: none) is the period it is to replace, which must
    //! exist. Raises TavirError or EDatabaseError, with nothing written.
    int iniciaMovimentoNovo(int pSubstituido = 0);
    //! Records, in the caller's transaction (the one that writes the taxpayer row), that the
    //! import created the taxpayer, so that a removal of the period takes it too.
    void registraContribuinteCriado(FbTransaction &pTransacao, int pMovimento, int pContribuinte);
    //! True while the period is marked incomplete.
    bool incompleto(int pMovimento);
    //! True while the period is a replaced one whose deletion has not finished.
    bool substituido(int pMovimento);

    //! The new period is complete. In one transaction on the main connection: its mark goes, the
    //! replaced period is marked "D" and for deletion, and pUltimasGravacoes writes what must
    //! appear with the period (the taxpayer's indicators...); a failure there leaves everything as
    //! before and is raised. Then the replaced period is deleted: true when it is gone, false when
    //! its deletion failed (it stays marked and is finished at the next start). The import's own
    //! transaction must be committed before.
    bool concluiMovimentoNovo(int pMovimento, const std::function<void(FbTransaction &)> &pUltimasGravacoes = {});
    //! The new period takes the number of the period it replaces, in one transaction of the
    //! caller's (on the main connection): every row, daily CFOP and counter of pSubstituido is
    //! deleted in pTransacao, in which the caller then writes the new period under that number.
    //! Committing it replaces the period at once; a rollback, or a program that dies before the
    //! commit, leaves it as it was, so no mark is needed. The data folder is the caller's. Raises
    //! TavirError when the period does not exist or is being replaced or deleted.
    void substituiNoComando(FbTransaction &pTransacao, int pSubstituido);
    //! Removes an incomplete period with every row, counter and folder it has, the taxpayer the
    //! import created (when no other period uses it) and the key counters put back where nobody
    //! drew after the import; the mark goes last, so a removal that stops is resumed. False when
    //! the period is not marked incomplete (nothing is done).
    bool descartaMovimentoNovo(int pMovimento);
    //! Records, in the transaction that completes the new period, that the values derived from it
    //! (daily CFOP table, profile, balances, automatic calculations) are still to be made; with
    //! pCalculos false its automatic calculations are to stay off. The mark goes with
    //! concluiDerivados; a program that stops before is resumed at the next start.
    void marcaDerivadosPendentes(FbTransaction &pTransacao, int pMovimento, bool pCalculos);
    //! The derived values of the period are made: its mark goes.
    void concluiDerivados(int pMovimento);
    //! The periods whose derived values are still to be made, each with whether its automatic
    //! calculations are to run.
    std::vector<std::pair<int, bool>> derivadosPendentes();
    //! At the start of the program: removes every period left incomplete and finishes the deletion
    //! of every replaced period (a period whose derived values are pending is left to its maker).
    //! The number of periods dealt with; after trying them all, raises the first failure (those
    //! periods stay marked for the next start).
    int retomaPendencias();

private:
    QChar situacao(int pMovimento);
    bool excluiSubstituido(int pMovimento);

    TDM &m_dm;
    TOperacoesMovimento m_motor;
};

} // namespace tavir
