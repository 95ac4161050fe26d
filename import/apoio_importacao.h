#pragma once

#include <QLatin1StringView>
#include <QStringView>

#include <functional>

namespace tavir {

class FbTransaction;
class TControleTransacao;
class TExtTabelaImp;
class TImportaBlocoGenerico;
class TInterfaceRegistro;
class TSQLConnection;

//! The transaction every statement of an import runs in: the one open on the connection. With
//! none open it raises EImportacao, so that no row of an import is committed on its own.
FbTransaction &TransacaoDaImportacao(TSQLConnection *pConexao);

//! The import's transaction controller; an importer given none raises EImportacao naming its
//! block ("0", "C"...), since its rows would be written outside the import's transaction.
TControleTransacao &ControleTransacaoDe(const TImportaBlocoGenerico &pImportador, QLatin1StringView pBloco);

//! The number of a record id of a block ("C300" in block 'C' gives 300), -1 for an id of another
//! block or not of a letter and three digits.
int NumeroRegistro(QStringView pId, char16_t pBloco);

//! Hands a record of block pBloco to pTrata with its number in the block; a record of another
//! block does nothing. A database error of the record leaves as EImportacaoRegistro naming its
//! line.
void TrataRegistroDoBloco(TImportaBlocoGenerico &pImportador, TInterfaceRegistro &pInterfaceRegistro, char16_t pBloco,
                          const std::function<void(int pNumero)> &pTrata);

//! The opening record of a block written through the per-table statements: the statements
//! prepared afresh, the previous block's work committed and the block's transaction begun.
void AbreBloco(TImportaBlocoGenerico &pImportador, TInterfaceRegistro &pInterfaceRegistro, QLatin1StringView pBloco);

//! Whether an import needs a column of a table's statement.
enum class TColunaImportacao {
    Obrigatoria, //!< its value is read or written for every row: a layout without it cannot be imported
    Opcional,    //!< a mark or a code the importer sets or translates only where the layout keeps it
};

//! The position of the column of the table's alias and a field name ("COD_PART" of T301 is
//! T301_COD_PART) in the statement of an entry. A missing optional column answers -1; a missing
//! required one raises EImportacao naming the table and the column.
int PosicaoColuna(const TExtTabelaImp &pEntrada, QLatin1StringView pCampo, TColunaImportacao pExigencia);

} // namespace tavir
