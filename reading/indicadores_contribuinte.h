#pragma once

#include <QString>

namespace tavir {

class FbTransaction;
class TDM;

//! The trimmed fields of a file's record 0030, in the record's order.
struct TReg0030
{
    QString PRF_ISS, PRF_ICMS, PRF_RIDF, PRF_RUDF, PRF_LMC, PRF_RV, PRF_RI, IND_ED, IND_ARQ, IND_EC, IND_ISS, IND_RT, IND_ICMS,
        IND_ST, IND_AT, IND_IPI, IND_RI;
};

//! The indicators and default CFOPs a period's stored rows give after an import.
struct TIndicadoresPeriodo
{
    int IndQaf = 0;
    int IndPetr = 0;
    int IndImun = 0;
    QString CfopNfvc = QStringLiteral("0");
    QString CfopEcf = QStringLiteral("0");
    QString CfopBilhete = QStringLiteral("0");
};

//! The period's incentive (QAF), fuel and immunity indicators and its most frequent sales-note,
//! fiscal-receipt and ticket CFOPs, read in the caller's transaction (a table the database lacks
//! gives no row).
TIndicadoresPeriodo calculaIndicadoresPeriodo(FbTransaction &pTransacao, int pMovimento);

//! After a file was imported into the period: the record 0030's profile and indicators go into
//! the period's identification row; the taxpayer with IE pInscEstadual takes them with the
//! derived indicators and default CFOPs when pAtualizarContrib or when its eleven indicators are
//! all empty (a taxpayer not found is not touched); the period row takes the derived indicators
//! where it has none; with pAtualizarContrib the period's substitute inscriptions go into the
//! taxpayer's list. Everything in the caller's transaction, with the changed rows' checksums.
//! A text that is not a number raises EConvertError; a failure with the inscriptions raises
//! "Erro na atualização inscrição.\r\nMensagem: " + the reason.
void AtualizaIndicadoresContribuinte(TDM &pDM, FbTransaction &pTransacao, int pMovimento, const TReg0030 &pReg0030,
                                     bool pAtualizarContrib, const QString &pInscEstadual);

} // namespace tavir
