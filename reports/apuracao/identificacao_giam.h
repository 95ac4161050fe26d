#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The monthly form's identification sheet, the parts that do not need the page: the symbol text
// of the identification row, the label texts of its codes and markers, and the print masks of
// its numbers.

namespace tavir::identificacao_giam {

//! A print row of the identification sheet by field name ("Exercicio", "CNPJ_MF", ...).
using TCampos = QHash<QString, QString>;

//! The 47 fields of the symbol, in order (the two postal boxes are not part of it).
const QStringList &camposCodigoDeBarras();
//! The stored texts of those fields concatenated with no separator, without print masks.
QString MontaTextoCodigoDeBarras(const TCampos &pLinha);

//! The label texts of the identification block; each starts from its design text and keeps
//! the previous row's text for a code outside its table.
struct TRotulos
{
    QString qrlCom_Movimento = QStringLiteral("com apuração"), qrlGuia_Subst = QStringLiteral("retificador"), qrlDados, qrlEscrituracao, qrlContabilidade, qrlISS;
    //! ICMS, IPI, ST, RI, RIDF, RUDF, LCM, RV.
    QStringList Perfis = QStringList(8, QString());
    //! RE, MR-ECF, RS, RAICMS, GIAM, GIAF, GIA.
    QStringList Escrituracoes = QStringList(7, QString());
    QString lblDocEntrada, lblDocSaida, lblCFEmitidos, lblValorAdicionado;
    //! Centralised bookkeeping, goods acquisition, accumulated credit, consumption values.
    QStringList Controles = QStringList(4, QString());
};
//! Sets the labels from the printed row.
void aplicaRotulos(TRotulos &pRotulos, const TCampos &pLinha);

//! The obligation markers GIAM, GIAF and GIA: "1" or "0".
struct TMarcadoresObrigacao
{
    QString GIAM, Giaf, Gia;
};
TMarcadoresObrigacao marcadoresObrigacao(const QString &pObrigatoriedade, bool pBeneficioDV001, int pIndGiaf, int pIndGef, bool pInterestadual);

//! The value added of the municipalities, whole, with thousands and two decimals ("0,00").
QString textoValorAdicionado(qint64 pCentavos);

QString mascaraCEP(const QString &pTexto);
QString mascaraTelefone(const QString &pTexto);
QString mascaraCPF(const QString &pTexto);
//! Empty stays empty; the CNPJ places filled from the right.
QString mascaraCNPJ(const QString &pTexto);
//! The taxpayer's number with its caption: "CNPJ:" when there is a CNPJ, else "CPF:" with the
//! CPF mask.
struct TNumeroContribuinte
{
    QString Rotulo, Texto;
};
TNumeroContribuinte numeroContribuinte(const QString &pCNPJ, const QString &pCPF);

} // namespace tavir::identificacao_giam
