#pragma once

// The recording of a concluded period: one GERACAO row per generated file (the own state first,
// each later row pointing at the one before), one ASSINATURA row per file when the files were
// signed, and the period locked, all in one transaction.

#include <QString>

#include <vector>

namespace tavir {

class TArquivoGerado;
class TArquivosGerados;
class TDM;

//! The signer's data of one file, taken from its index-information file right after the signing
//! (capsule building removes that file).
struct TDadosAssinaturaArquivo
{
    QString NomeAssinante, DataHoraAssinatura, CPF, CNPJ, CPF_RESP, SerieCertificado, HashAssinatura, Thumbprint;
};
//! Section "ASSINADOR" of the file; all empty when it is missing.
TDadosAssinaturaArquivo leDadosAssinatura(const QString &pArquivoInfInd);

//! What the rows say of the program.
struct TVersoesGeracao
{
    QString SiglaSistema, VersaoPrograma, VersaoRegras;
};

//! Replaces the period's generation rows of the files' states by the files' rows (with their
//! signatures when pAssinaturas is given, one per file in list order) and locks the period. On
//! failure nothing is kept and pErro holds the text of the error box; the generation codes are
//! stored into the files.
bool gravaGeracoes(TDM &pDM, TArquivosGerados &pArquivos, const std::vector<TDadosAssinaturaArquivo> *pAssinaturas,
                   const TVersoesGeracao &pVersoes, QString &pErro);

} // namespace tavir
