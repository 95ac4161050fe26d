#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tavir {

class TDM;
class TValidadorZET;
class TcaMotorGeracao;

//! The run of the automatic calculations of the open period without a window (tests and
//! windowless callers; the window drives the same object): the engine, then, in the engine's
//! transaction, the obligatory rows completed, the E360 obligations of at most 0,001 removed, the
//! unaltered T823 rows deleted when no 8590 was built and the period's flag set to "N". Any
//! failure rolls all of it back and leaves the flag "S".
class TPreparaAutomaticos
{
public:
    //! The outcome of a call.
    struct TResultado
    {
        //! What executaCalculosAutomaticos returns.
        bool ExecucaoOk = true;
        //! A run took place (the flag was "S").
        bool Executou = false;
        //! The message shown, if any.
        QString Mensagem;
        //! The phases in the order the engine reported them.
        QStringList Fases;
    };

    //! Over the main data module (not owned).
    explicit TPreparaAutomaticos(TDM &pDM);
    ~TPreparaAutomaticos();

    //! Brings the open period's calculations up to date: a blocked period returns true without
    //! writing; pForca marks them pending first; a pending run happens inside ExecutaRodada (a
    //! window) or at once without one; pStopOnlyException accepts a run that ended with data
    //! inconsistencies (true, flag still "S").
    bool executaCalculosAutomaticos(bool pForca, bool pStopOnlyException, bool pSomenteInventario);

    //! The run itself (the window calls it from its timer).
    void executaRodada();

    const TResultado &Resultado() const noexcept { return fResultado; }

    //! Shows a message of the run (error or information); empty: nothing is shown.
    std::function<void(const QString &pMensagem, bool pErro)> MostraMensagem;
    //! Runs the run inside a window (which calls executaRodada); empty: executaRodada at once.
    std::function<void(TPreparaAutomaticos &pRunner)> ExecutaRodada;
    //! Each phase: its text and its position (the bar counts to 5).
    std::function<void(const QString &pFase, int pPosicao)> Progresso;
    //! Copies the empty report datasets into the period's folder after a successful run.
    std::function<void()> CopiaCdsLimpos;
    //! Lets the window repaint between the engine's steps.
    std::function<void()> CedeVez;
    //! Tests: called on the engine before it runs (failures injected there).
    std::function<void(TcaMotorGeracao &pMotor)> PreparaMotor;
    //! Tests: called before the E360 obligations are removed.
    std::function<void()> AntesRemoverZerados;

private:
    void completaObrigatorios(const QString &pIdRegistro);
    void removeZerados(const QString &pIdRegistro);
    void concluiNaTransacao(TcaMotorGeracao &pMotor);
    void recarregaMovimento();

    TDM &fDM;
    bool fStopOnlyException = false;
    bool fSomenteInventario = false;
    TResultado fResultado;
};

} // namespace tavir
