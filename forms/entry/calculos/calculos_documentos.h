#pragma once

// The rules of the supply and communication notes that need no window: the model, the
// consumption-class list and the CFOP model of each menu code, the classes that give an exit
// note its number, the fuel rule of an entry partial value and the order of the two dates.

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace tavir {
class TDataSet;
}

namespace tavir::lancamento {

//! The CFOPs of operations with fuels on the entry partial values of supply notes.
inline constexpr char16_t kCFOPsCombustivelFornecimento[] = u"1651, 1652, 1653, 2651, 2652, 2653";

//! One menu code of the supply notes: its side, model and consumption-class list.
struct TTipoFornecimento
{
    int Codigo = 0;
    bool Saida = false;
    QString Modelo;
    //! The consumption-class editor definition ("LookUpClasseConsumoAguaCanalisada"); empty: none.
    QString LookUpClasse;
};

//! The supply-note kind of a document's menu code; none for a code that is not one.
std::optional<TTipoFornecimento> tipoFornecimento(double pCodigo);

//! The model of the CFOPs offered on a partial value opened with the child menu code (29.01 →
//! "29", 227.01 → "01", 233.01 → "06"); empty for a code that is not one.
QString modeloCFOPFornecimento(double pCodigoFilho);

//! The document number a consumption class gives an exit note of that menu code: the class as an
//! integer when the menu code's list holds it, none otherwise.
std::optional<int> numeroDaClasseConsumo(double pCodigo, const QString &pClasse);

//! True when both dates are set and the entry date is before the issue date.
bool entradaAntesDaEmissao(const QDate &pEmissao, const QDate &pEntrada) noexcept;

//! What the fuel rule of a supply note's entry partial value leaves.
struct TRegraCombustivelFornecimento
{
    //! The fuel-operation codes offered, ascending; empty: none.
    QList<int> Codigos;
    //! The indicator is emptied (when the row is being edited).
    bool EsvaziaIndicador = false;
    //! The fuel editors show nothing.
    bool EsvaziaEditores = false;
    bool operator==(const TRegraCombustivelFornecimento &) const = default;
};

//! The fuel rule by the period's fuel indicator (none: empty optional) and the CFOP typed.
TRegraCombustivelFornecimento AtIndPetrFornecimento(std::optional<int> pIndPetrPeriodo, const QString &pCFOP);

// --- Transport documents ------------------------------------------------------------------------

//! One menu code of the transport documents: its side, model and issuer.
struct TTipoTransporte
{
    int Codigo = 0;
    bool Saida = false;
    QString Modelo;
    int Emitente = 0;
};

//! The transport-document kind of a menu code; none for a code that is not one.
std::optional<TTipoTransporte> tipoTransporte(double pCodigo);

// --- Daily CFOP ----------------------------------------------------------------------------------

//! The column of the period's daily CFOP table a form takes its CFOP from, by menu code: the
//! ticket CFOP for the movement summary (36) and the passenger tickets (188 to 192), the sales-note
//! CFOP for the consumer notes' partial values (41.01), the ticket CFOP for the partial values of
//! ticket reductions (187.01) and the cash-register CFOP for those of the other Z reductions (47.01,
//! 97.01); empty for a code without daily CFOP.
QString colunaCFOPDiario(double pCodigo);

//! The CFOP of the daily table's row of pData in column pColuna (the table open, its current row
//! moved); with pPrimeiroDia valid, a date without row (or without CFOP) takes the row of that day
//! instead. None when no row gives one.
std::optional<int> cfopDiario(TDataSet &pDiario, const QDate &pData, const QString &pColuna, const QDate &pPrimeiroDia = {});

} // namespace tavir::lancamento
