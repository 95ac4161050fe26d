#pragma once

#include "database/datamodules/dm.h"

#include <QString>

#include <functional>

namespace tavir {

//! The shared query module: the periods with their descriptive texts and latest signature,
//! transmission and generation, the taxpayers, the period's own and substitute registrations, the
//! transmission list per state, the GNRE list, two free work queries, and whether GNRE guides can
//! be generated for the open period. All on the main data module's connection.
class TDMConsultasPesquisa
{
public:
    //! Over the main data module (not owned).
    explicit TDMConsultasPesquisa(TDM &pDM);
    ~TDMConsultasPesquisa();
    TDMConsultasPesquisa(const TDMConsultasPesquisa &) = delete;
    TDMConsultasPesquisa &operator=(const TDMConsultasPesquisa &) = delete;

    TTrioDataSet Movimento{QStringLiteral("Movimento")};
    TTrioDataSet Contribuinte{QStringLiteral("Contribuinte")};
    TTrioDataSet MovimentoSubstituto{QStringLiteral("MovimentoSubstituto")};
    TTrioDataSet Transmissao{QStringLiteral("Transmissao")};
    TTrioDataSet MovimentoSubstitutoGNRE{QStringLiteral("MovimentoSubstitutoGNRE")};
    TTrioDataSet WorkPesquisa{QStringLiteral("WorkPesquisa")};
    TTrioDataSet WorkPesquisa2{QStringLiteral("WorkPesquisa2")};
    TClientDataSet &cdsMovimento = Movimento.cds;
    TClientDataSet &cdsContribuinte = Contribuinte.cds;
    TClientDataSet &cdsMovimentoSubstituto = MovimentoSubstituto.cds;
    TClientDataSet &cdsTransmissao = Transmissao.cds;
    TClientDataSet &cdsMovimentoSubstitutoGNRE = MovimentoSubstitutoGNRE.cds;
    TClientDataSet &cdsWorkPesquisa = WorkPesquisa.cds;
    TClientDataSet &cdsWorkPesquisa2 = WorkPesquisa2.cds;

    //! The quoted, comma-separated states of the open period that issue no GNRE guide ("'AL','BA'").
    QString UFsNaoGNRE;
    //! The GNRE identification mechanism of a state's settings ("N": the state issues no guide);
    //! filled by the state settings. Without it every state issues guides.
    std::function<QString(const QString &pUF)> MecanismoGNREUF;

    //! True when the open period has data and a substitute registration in a state that issues
    //! GNRE guides.
    bool HabilitaGerarGNRE();
    //! The open period's substitute states that issue no guide here (their own portals do).
    QStringList UFsSubstitutasSemGuia();
    //! Rebuilds UFsNaoGNRE from the open period's own and substitute states.
    void ResgataUFNaoGeraGNRE();
    //! The client dataset of that name, or null.
    TClientDataSet *FindClientDataSet(const QString &pNome) const;

private:
    void configura(TTrioDataSet &pTrio, const QString &pComando, TProviderOptions pOpcoes = poAllowCommandText);
    //! The states of the open period that issue no guide.
    QStringList ufsSemGuia();

    TDM &m_dm;
};

//! The program's shared query module, or null.
extern TDMConsultasPesquisa *DMConsultasPesquisa;

} // namespace tavir
