#pragma once

#include <QChar>
#include <QDate>
#include <QString>

#include <memory>

namespace tavir {

class TDM;

//! A snapshot of the open period, copied from the period dataset when told to. The two
//! calculation flags write through to the period row when set.
class TDadosMovimento
{
public:
    //! No period (Movimento -1); reads and writes through the main data module (not owned).
    explicit TDadosMovimento(TDM &pDM);

    //! The open period, -1 when none.
    int Movimento = -1;
    //! First character of OBRIGATORIEDADE, "A" when blank.
    QChar Obrigatoriedade;
    //! First character of PERFIL_RESULTANTE, "A" when blank.
    QChar PerfilValidacao;
    //! First character of COMMOVIMENTO, "0" when blank.
    QChar ComMovimento;
    //! True when MOVIMENTO_BLOQUEADO starts with "S"; false while no period is open.
    bool MovimentoBloqueado = false;
    //! DATA_INICIAL.
    QDate Data_Inicial;
    //! DATA_FINAL.
    QDate Data_Final;
    //! CNPJ_MF.
    QString CNPJ_MF;

    //! "S" when the automatic calculations are pending (EXEC_CA, "S" when blank).
    QChar ExecutaCalculoAutomatico() const noexcept { return m_execCA; }
    //! Stores the flag; unless the period is blocked also in its row (posted and saved).
    void setExecutaCalculoAutomatico(QChar pValor);
    //! "S" when the reclassification is pending (EXEC_RE, "S" when blank).
    QChar ExecutaReclassificacao() const noexcept { return m_execRE; }
    //! Stores the flag; unless the period is blocked also in its row.
    void setExecutaReclassificacao(QChar pValor);

    //! Refreshes the snapshot from period pMovimento's row; the data module tells of the change.
    void atualizaDados(int pMovimento);
    //! No period open any more (Movimento -1, not locked); the data module tells of the change.
    void fecha();
    //! Stores pValue as EXEC_CA of period pMovimento (unless it is blocked or missing) and marks
    //! the open period's calculations pending.
    static void AtualizaCalculoAutomatico(TDM &pDM, int pMovimento, QChar pValue);

private:
    void posicionaMovimento();
    void gravaIndicador(const QString &coluna, QChar valor);

    TDM &m_dm;
    QChar m_execCA;
    QChar m_execRE;
};

//! The taxpayer's identification indicators in the open period.
class TDadosIdentificacao
{
public:
    //! Marcadores bits.
    enum : int {
        SemIPI = 1,     //!< T101_IND_IPI is 0
        Imune = 2,      //!< the period's IND_IMUN is not 0
        Petroleo = 4,   //!< the period's IND_PETR is not 0
        SemICMS = 8,    //!< T101_IND_ICMS is 0
        SemISS = 16,    //!< T101_IND_ISS is 0
    };

    explicit TDadosIdentificacao(TDM &pDM);

    int Movimento = -1;
    int Marcadores = 0;
    QString IE;
    QChar IND_EC, IND_ISS, IND_ICMS, IND_IPI, IND_ST, IND_RI, IND_AT, IND_RT;
    QChar IND_PETR, IND_IMUN, IND_QAF;
    QChar PRF_ISS, PRF_ICMS, PRF_RIDF, PRF_RUDF, PRF_LMC, PRF_RV, PRF_RI;

    //! Refreshes the snapshot from the identification row of period pMovimento ("cdsIdentificacao")
    //! and the period row.
    void atualizaDados(int pMovimento);

private:
    TDM &m_dm;
};

//! The application context: the open period and its identification.
class TContextoAplicacao
{
public:
    explicit TContextoAplicacao(TDM &pDM);
    ~TContextoAplicacao();
    TContextoAplicacao(const TContextoAplicacao &) = delete;
    TContextoAplicacao &operator=(const TContextoAplicacao &) = delete;

    TDadosMovimento &DadosMovimento() const noexcept { return *m_movimento; }
    TDadosIdentificacao &DadosIdentificacao() const noexcept { return *m_identificacao; }

private:
    std::unique_ptr<TDadosMovimento> m_movimento;
    std::unique_ptr<TDadosIdentificacao> m_identificacao;
};

} // namespace tavir
