#pragma once

// The rules of the monthly form's quadros and of the period's inventory that need no window:
// the accumulated-credit balances and their refusal, the detail kinds of the value-added quadro
// the user types, the inventory's header totals and an item's non-cumulative recoverable value
// (exact, four decimal places), and the import of the period's products into an inventory as
// one write.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tavir {

class TDataSet;
class TField;
class TSQLConnection;

namespace quadros {

// --- Value added ---------------------------------------------------------------------------------

//! The detail kinds the user types (5, 6, 7 and 9); the others come from the calculations.
bool detalheDigitado(int pTipo);
//! The kinds the detail form offers, as the list's codes.
QStringList tiposDetalheDigitados();

// --- Accumulated credit ----------------------------------------------------------------------------

//! An amount in centavos.
using Centavos = qint64;

inline const QString kMsgCreditoInsuficiente =
    QStringLiteral("O total de crédito utilizado não pode ser maior que o crédito disponível");
inline const QString kMsgTipoUtilizacaoComCompensacao =
    QStringLiteral("Alteração não permitida. Existe registro de Compensação de Debito informado. \r\n"
                   "Exclua o registro antes de alterar o tipo de compensação.");
//! The utilisation kind whose debit compensations are kept ("Compensação de débito").
inline constexpr int kUtilizacaoCompensacao = 2;

//! The balances of a control row.
struct TSaldosQCC
{
    Centavos Anterior = 0;   //!< T807_VL_REM
    Centavos Obtido = 0;     //!< T807_VL_ACUM
    Centavos Disponivel = 0; //!< T807_VL_PU
    Centavos Utilizado = 0;  //!< T807_VL_TUT
    Centavos Restante = 0;   //!< T807_VL_SLD
};

//! One credit of the period: abroad and other (empty counts 0).
struct TCreditoPeriodo
{
    std::optional<Centavos> Exterior, Outros;
};

//! After the credits changed: obtained = their sum, available = previous + obtained, remaining =
//! available − used.
void recalculaCreditos(TSaldosQCC &pSaldos, const QList<TCreditoPeriodo> &pCreditos);
//! After the utilisations changed: used = their sum, remaining = available − used.
void recalculaUtilizacoes(TSaldosQCC &pSaldos, const QList<std::optional<Centavos>> &pUtilizacoes);
//! The refusal of a control row's save: the message when the remaining credit is below 0.
std::optional<QString> recusaSaldo(const TSaldosQCC &pSaldos);
//! The refusal of a utilisation's save: the message when its kind is not the compensation and it
//! has compensation rows.
std::optional<QString> recusaTipoUtilizacao(int pTipo, int pCompensacoes);

//! The balances of a control row's fields (missing or empty ones count 0).
TSaldosQCC leSaldosQCC(const TDataSet &pControle);
//! Writes obtained, available, used and remaining into the row, only while it is edited.
void gravaSaldosQCC(TDataSet &pControle, const TSaldosQCC &pSaldos);
//! The amount of a decimal field in centavos; 0 for null.
Centavos centavos(const TField &pCampo);

// --- Inventory -------------------------------------------------------------------------------------

//! An amount in ten-thousandths; empty for a null field.
using Valor4 = std::optional<qint64>;

//! The values of one item.
struct TItemInventario
{
    Valor4 Valor, ICMS, IPI, PIS, COFINS, TribNC;
};

//! The header's seven totals.
struct TTotaisInventario
{
    Valor4 Estoque, ICMS, IPI, PIS, COFINS, TribNC, EstoqueNC;
    bool operator==(const TTotaisInventario &) const = default;
};

//! The header totals of the items: each column's sum, empty when no item has a value in it or
//! the sum is negative; the stock without recoverable taxes is the stock less the four
//! recoverable sums when these reach 0.01. No item gives seven zeros.
TTotaisInventario totaisInventario(const QList<TItemInventario> &pItens);
//! The item's non-cumulative recoverable value: the sum of the four recoverable values, empty
//! when none has a value.
Valor4 tributoNaoCumulativo(const TItemInventario &pItem);

//! A decimal field in ten-thousandths; empty for null.
Valor4 valor4(const TField &pCampo);
//! Stores an amount of ten-thousandths (null when empty) into a field.
void gravaValor4(TField &pCampo, const Valor4 &pValor);
//! The values of the dataset's current item row (T552_…).
TItemInventario leItemInventario(const TDataSet &pItem);
//! Writes the totals into the header row (T551_…), which must be edited.
void gravaTotaisInventario(TDataSet &pCabecalho, const TTotaisInventario &pTotais);

inline const QString kMsgImportarProdutos = QStringLiteral(
    "Deseja realmente importar os produtos cadastrados no\r\nmovimento atual para este inventário? \r\n\r\n"
    "Este procedimento apagará os produtos atualmente\r\ncadastrados no inventário.");
inline const QString kMsgErroCarregarProdutos = QStringLiteral("Erro carregando a tabela de produtos.\r\nMensagem: ");
inline const QString kMsgSemProdutos = QStringLiteral("Nenhum produto cadastrado para o movimento selecionado.");
inline const QString kMsgErroApagarItens =
    QStringLiteral("Erro apagando os produtos atualmente cadastrados no inventário.\r\nMensagem: ");
inline const QString kMsgErroImportarProduto = QStringLiteral("Erro importando produto.\r\nMensagem: ");
inline const QString kMsgImportacaoConcluida = QStringLiteral("Importação dos produtos concluída com sucesso.");
inline const QString kMsgErroTotaisInventario = QStringLiteral("Erro atualizando os valores do inventário.\r\nMensagem: ");

//! How an import ended.
enum class TFimImportacao { Importado, SemProdutos, ErroCarregar, ErroApagar, ErroImportar };

struct TResultadoImportacao
{
    TFimImportacao Fim = TFimImportacao::Importado;
    int Produtos = 0;
    //! The message to show: the step's text followed by the error's.
    QString Mensagem;
};

//! Replaces the items of inventory (pMovimento, pSequencial) by one item per product of the
//! period, numbered from 1, of possession 0 and type 0 with zero values, and zeroes the
//! header's totals, in one transaction: a failure leaves items and header as they were.
//! pAntesDoProduto (tests) runs before the n-th product (from 1) is written.
TResultadoImportacao importaProdutos(TSQLConnection &pConexao, int pMovimento, int pSequencial,
                                     const std::function<void(int)> &pAntesDoProduto = {});

//! The description of the period's product; empty when there is none.
QString descricaoProduto(TSQLConnection &pConexao, int pMovimento, const QString &pCodigo);
//! The NCM code written in eight digits ("00000000" for an empty or non-numeric code).
QString ncmOitoDigitos(const QString &pCodigo);

} // namespace quadros
} // namespace tavir
