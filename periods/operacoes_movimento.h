#pragma once

#include "database/datamodules/dm_generico.h"
#include "platform/firebird/fb_value.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace tavir {

class FbTransaction;
class TDM;

namespace internal {
class Gravacao;
}

//! What the period engine takes from outside: the clock, the dialogs and the hooks that show
//! progress or stop a command at a table. Empty members fall back to the main data module's
//! message and question handlers and to the system date.
struct TAmbienteMovimento
{
    //! Today's date.
    std::function<QDate()> Hoje;
    //! Shows a message.
    std::function<void(TTipoMensagem, const QString &)> Mensagem;
    //! Asks a yes/no question; true is yes.
    std::function<bool(const QString &)> Pergunta;
    //! Called with each table before the engine writes to it (a failure stops the command there).
    std::function<void(const QString &pTabela)> AntesDeGravar;
    //! Progress of a deletion: position, maximum and the text of the step.
    std::function<void(int pPosicao, int pMaximo, const QString &pTexto)> Progresso;
};

//! The inventory values of an inventory period (document P); null where not given.
struct TInventarioMovimento
{
    FbValue IND_DT, DT_INV, NUM_LCTO;
};

//! The values of a new period that the period form collects.
struct TNovoMovimento
{
    int Contribuinte = 0;
    //! MMYYYY.
    QString PeriodoFiscal;
    //! The obligation letter.
    QString Obrigatoriedade;
    //! Purpose code ("0" original, "1" substitute...).
    QString DocumentoSubstituto = QStringLiteral("0");
    //! Content code ("0" with data, "1" without).
    QString ComMovimento = QStringLiteral("0");
    //! The taxpayer's profile letters for the period.
    QString PerfilOriginal;
    //! Carried balances (exact decimals, or null).
    FbValue SaldoCredorAnterior, SaldoCredorAnteriorIPI, CredAcumReman;
    //! Incentive indicator of the period, or null.
    FbValue IndQaf;
    //! Inventory values of an inventory period (document P).
    TInventarioMovimento Inventario;
    //! The month's STDA profile with PerfilOriginal's letters is written in the same command (a
    //! taxpayer profile covering more than the month is split around it).
    bool GravarPerfilSTDA = false;
};

//! One obligation offered for a profile.
struct TObrigatoriedadeOferecida
{
    QString codigo;
    QString descricao;
    QString sigla;
    bool operator==(const TObrigatoriedadeOferecida &) const = default;
};

//! What decides which obligations a profile admits: the profile row's and the taxpayer's
//! indicators (null when there is no row).
struct TAdmissaoPerfil
{
    FbValue PRF_RIDF, PRF_LMC, PRF_RV, PRF_RI, PRF_ISS, PRF_ICMS;
    FbValue IND_RI, IND_ISS, IND_ICMS;
};

//! The period engine: creating, confirming, opening, closing and deleting a period and the rows
//! every period needs. Each command is one transaction on the main data module's connection:
//! it completes, or the database is left as it was.
class TOperacoesMovimento
{
public:
    //! Over the started main data module (not owned).
    explicit TOperacoesMovimento(TDM &pDM, TAmbienteMovimento pAmbiente = {});

    //! The clock, dialogs and hooks in force (a window may set its own progress for a while).
    TAmbienteMovimento &Ambiente() noexcept { return m_ambiente; }

    //! Creates and confirms a new period (stored closed, "F"); its number, or 0 when refused
    //! (the reason was shown).
    int criarMovimento(const TNovoMovimento &pDados);
    //! Replaces a stored period by a new one (its content changed from with data to without): the
    //! new period is created and the old one deleted with all its rows and counters in one
    //! command; a failure keeps the old period whole. The new number, or 0 when refused.
    int substituirPorMovimentoVazio(int pMovimentoAntigo, const TNovoMovimento &pDados);
    //! Unlocks a generated period in one command: its G610/G615 rows go, its generation rows
    //! (only the taxpayer's UF's when a generation was transmitted, else all), the lock is
    //! cleared, the derived totals and indicators recomputed and the CPFs cleared. With
    //! pMarcarSubstituto the purpose becomes "1". A failure leaves the period as it was.
    //! False when the period does not exist.
    bool desbloquearMovimento(int pMovimento, bool pMarcarSubstituto);
    //! The status bar's description of a period ("" when it has no identification row).
    QString descricaoMovimento(int pMovimento);
    //! Confirms an edited period again: the rows it lacks are written, the carried values
    //! refreshed, and the inventory row of a P period takes the values given (kept when none).
    //! False when the period does not exist.
    bool confirmarMovimento(int pMovimento, const TInventarioMovimento *pInventario = nullptr);
    //! Opens the period; false when refused, declined, or when a pending deletion was finished.
    //! The period dataset is left on the opened period and the data-folder path names its folder.
    bool AbrirMovimento(int pMovimento);
    //! Closes the open period: none is open afterwards, its row is "F" and the period dataset on
    //! it. False when no period was open or its row is gone.
    bool FecharMovimento();
    //! Deletes the period with all its rows, counters and data folder; resumes a deletion left
    //! in "D". False when the period does not exist. Without pExigePeriodoFiscal the rows and
    //! counters of the number go also when its period row is missing or has no fiscal period
    //! (whose folder then cannot be named).
    bool excluirMovimento(int pMovimento, bool pExigePeriodoFiscal = true);
    //! After a file was loaded into the period: its carried balances from the loaded apurações.
    void AtualizaSaldoCredorPeriodoAnterior(int pMovimento);

    // Rows every open period needs, each created when missing or refreshed when present, in
    // the command's transaction.
    void IncluirICMSPeriodoApuracao(internal::Gravacao &g, int pMovimento, QDate DataIni, QDate DataFim);
    void IncluirICMSApuracao(internal::Gravacao &g, int pMovimento, const FbValue &pSaldoAnterior);
    void IncluirICMSAjusteApuracao(internal::Gravacao &g, int pMovimento, const QString &pUF, const FbValue &pSaldoAnterior,
                                   int pIncentivoFiscal);
    void IncluirIPIPeriodoApuracao(internal::Gravacao &g, int pMovimento, QDate pDataIni, QDate pDataFim);
    void IncluirIPIApuracao(internal::Gravacao &g, int pMovimento, const FbValue &pSaldoAnterior);
    void IncluirQCC(internal::Gravacao &g, int pMovimento, QDate pDataIni, QDate pDataFim);
    void IncluirQCCCreditoACumulado(internal::Gravacao &g, int pMovimento, const FbValue &pSaldoAnterior);
    void AtualizarT101(internal::Gravacao &g, int pMovimento, int pNovoValorCodFim);
    void IncluirQAF(internal::Gravacao &g, int pMovimento, QDate pDataIni, QDate pDataFim, const QString &pIndQaf);

    //! The obligations offered for the profile letters (importing a file offers more).
    std::vector<TObrigatoriedadeOferecida> carregaObrigatoriedades(const QString &pPerfis, bool pImportacao,
                                                                  const QString &PeriodoFiscal, int pContribuinte);
    //! The same from the indicators already read.
    static std::vector<TObrigatoriedadeOferecida> obrigatoriedadesDoPerfil(const QString &pPerfis, bool pImportacao,
                                                                          const TAdmissaoPerfil &pAdmissao);
    //! True when the obligation is offered for the profile outside a file load.
    bool validaObrigatoriedade(const QString &pPerfis, const QString &pObrigatoriedade, const QString &PeriodoFiscal,
                               int pContribuinte);
    //! The resulting profile letter: h, else g, else f, else i, else f.
    static QString calculaPerfilResultante(const QString &pPerfis, const QString &pObrigatoriedade = {});
    //! First and last day of the month MMYYYY; a month or year that is not a number is today's.
    std::pair<QDate, QDate> obtemDatasPeriodoFiscal(const QString &pPeriodo) const;

    //! The period tables this engine writes; deleted with the period also when the layout
    //! does not list them.
    static const QStringList &tabelasDoMotor();

private:
    // A replacement under the same number deletes the old period in the caller's transaction.
    friend class TSubstituicaoMovimento;

    int criaMovimento(const TNovoMovimento &pDados, int pSubstituido);
    //! Deletes the period's rows, daily CFOPs, row and counters in the caller's transaction.
    void excluiNoComando(internal::Gravacao &g, int pMovimento);
    void incluiApuracao(internal::Gravacao &g, int pMovimento, const QString &pTabela, const QString &pColunaSaldo,
                        const QStringList &pColunasValor, const FbValue &pSaldoAnterior);
    void incluiPeriodoApuracao(internal::Gravacao &g, int pMovimento, const QString &pTabela, const QString &pPrefixo,
                               QDate pDataIni, QDate pDataFim);
    void gravaLinhasConfirmacao(internal::Gravacao &g, int pMovimento, bool pInseriu, const TInventarioMovimento *pInventario);
    void gravaLinhasPeriodo(internal::Gravacao &g, int pMovimento, const QString &pUF, bool pComQAF);
    void completaPrimeiraAbertura(internal::Gravacao &g, int pMovimento);
    void mensagem(TTipoMensagem pTipo, const QString &pTexto) const;
    bool pergunta(const QString &pTexto) const;
    QDate hoje() const;
    void atualizaDatasets();
    void posicionaMovimento(int pMovimento);
    void marcaBloco0();

    TDM &m_dm;
    TAmbienteMovimento m_ambiente;
};

} // namespace tavir
