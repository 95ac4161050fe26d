#pragma once

// What the registries of the open period share with the rest of the program: the tables through
// which documents refer to a nature, an item or a participant code, the test of those references,
// the reading of numeric codes and the code counters of natures and participants.

#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace tavir {

class TSQLConnection;
class TTabelaAutoIncremento;

namespace registros {

//! A (table, column) through which rows of a period refer to a registry's code.
struct TReferencia
{
    const char *tabela;
    const char *coluna;
};

//! The documents and entries that name a nature of operation, in the order they are tested.
std::span<const TReferencia> referenciasNatureza();
//! The components, documents, fuels, inventory, assets and quadros that name an item.
std::span<const TReferencia> referenciasProduto();
//! The documents and entries that name a participant.
std::span<const TReferencia> referenciasParticipante();

//! The position of the first pair with a row of period pMovimento whose column equals pCodigo
//! (bound as a parameter), or -1 when no row refers to it. A name that is not a layout table or
//! column of the database is skipped: no row can refer through it.
int primeiraReferencia(TSQLConnection &pConexao, std::span<const TReferencia> pPares, const QString &pCodigo,
                       int pMovimento);

//! A code read as a number: trimmed, an optional minus sign then digits, within the range of the
//! counters; anything else has no value.
std::optional<int> codigoNumerico(const QString &pCodigo);
//! The greatest numeric code of the list; codes without a value count as 0.
int maiorCodigoNumerico(const QStringList &pCodigos);

//! The counters of a period: nature codes, participant codes and participant row numbers.
QString contadorNatureza(int pMovimento);
QString contadorParticipante(int pMovimento);
QString contadorSequencialParticipante(int pMovimento);
inline const QString kCampoNatureza = QStringLiteral("T115_COD_NAT");
inline const QString kCampoParticipante = QStringLiteral("T110_COD_PART");
inline const QString kCampoSequencial = QStringLiteral("T001_SEQUENCIAL");

//! Raises the counter to pValor when it stands below it (creating it when missing); a counter is
//! never lowered, or codes already handed out would be handed out again.
void elevaContador(TTabelaAutoIncremento &pGerador, const QString &pTabela, const QString &pCampo, int pValor);

//! The nature-code counter of period pMovimento after pCodigo (the greatest code a file brought)
//! and after every numeric code the period already holds. A code beyond the counter's range
//! (a CNPJ used as a code, or a negative one) counts as 0.
void atualizaIncrementoNatureza(TSQLConnection &pConexao, TTabelaAutoIncremento &pGerador, int pMovimento, qint64 pCodigo);
//! The same for participant codes.
void atualizaIncrementoParticipante(TSQLConnection &pConexao, TTabelaAutoIncremento &pGerador, int pMovimento,
                                    qint64 pCodigo);

//! The code a new participant of period pMovimento is offered: past the greatest numeric code of
//! the period and the counter (which moves up to it, never down); "1" rather than "0". The counter
//! is not advanced: the code is consumed only when a participant with it is saved.
QString proximoCodigoParticipante(TSQLConnection &pConexao, TTabelaAutoIncremento &pGerador, int pMovimento);

//! The codes of a period's column (T115_COD_NAT of T115_NATUREZAOPERACAO...).
QStringList codigosDoPeriodo(TSQLConnection &pConexao, const QString &pTabela, const QString &pColuna, int pMovimento);

} // namespace registros
} // namespace tavir
