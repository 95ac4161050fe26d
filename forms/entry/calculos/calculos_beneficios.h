#pragma once

// The fiscal-benefit registry without a window: which sub-apuração codes a new sub-apuração may
// take, when a benefit refuses another one, and the removals of an edit, which stay pending until
// the benefit is confirmed and are then written with the benefit in one transaction (the items of
// a removed sub-apuração go to the period's sub-apuração 1 and the removed rows are deleted, of
// the open period only); a cancel writes nothing and so gives everything back.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tavir {

class TSQLConnection;

namespace beneficios {

//! The benefit kind of the distribution centres, which has one sub-apuração only.
inline constexpr int kTipoCentroDistribuicao = 4;
//! The codes the user chooses (2 to 20); above them the marks of sub-apurações removed in an edit.
inline constexpr int kMaiorCodigoEscolhido = 20;
inline constexpr int kPrimeiroCodigoRemovido = 21;

inline const QString kMsgUmaSubApuracaoCD =
    QStringLiteral("Só pode haver uma sub-apuração para o benefício \"Central de distribuição (entradas e saídas)\"");
inline const QString kMsgNadaParaExcluir = QStringLiteral("Não há informações de ítens para serem excluídas.");
inline const QString kMsgExcluirItem = QStringLiteral("Deseja excluir o item deste incentivo?");
inline const QString kMsgLancamentoComItem = QStringLiteral("Existe lançamento com item incentivado para essa sub-apuração");

inline const QString kMsgModificacaoBeneficios =
    QStringLiteral("A modificação dos benefícios fiscais irá desfazer todas as alterações realizadas no indicador especial de incentivo ");

//! The checks of a benefit before its save: (field, message) for an empty minimum-ICMS
//! indicator and an empty benefit kind.
QList<std::pair<QString, QString>> criticasBeneficio(bool pIcmsMinimoVazio, bool pTipoVazio);
//! An incentive entry item of the period carries the sub-apuração code.
bool lancamentoComSubApuracao(TSQLConnection &pConexao, int pMovimento, int pCodigo);

//! The codes a new sub-apuração may take: 2 to 20 less those the period already uses (1 never).
QList<int> codigosOferecidos(const QList<int> &pUsados);
//! A benefit of pTipo with pSubApuracoes sub-apurações takes another one: not a second one of a
//! distribution centre.
bool aceitaNovaSubApuracao(int pTipo, int pSubApuracoes);
//! The sub-apuração of that code can be removed: not the one of the goods not incentivised (1),
//! whose items would have nowhere to go.
bool podeRemover(int pCodigo);

//! The incentive percentage of every item of the period that lies in the period's sub-apuração
//! 1 is emptied: those items are not incentivised. Other periods are untouched; the rows changed.
qint64 esvaziaPercentualNaoIncentivados(TSQLConnection &pConexao, int pMovimento);

//! The benefit form is read-only: the taxpayer's profile has no incentive (pCodBfIcms not 0), the
//! period's IND_QAF is 0, and the period's COMMOVIMENTO is "0" or its obligation letter is not "P".
bool beneficiosSomenteLeitura(int pCodBfIcms, int pIndQaf, const QString &pComMovimento, const QString &pObrigatoriedade);

//! The key of a sub-apuração.
struct TChaveSubApuracao
{
    int Movimento = 0, Sequencial = 0, Incremento1 = 0, Incremento2 = 0;
    bool operator==(const TChaveSubApuracao &) const = default;
};

//! The removals of one edit of a benefit.
class TRemocoesBeneficio
{
public:
    //! Marks a sub-apuração removed: it gets the next code from 21 on; none for code 1 or one
    //! already removed.
    std::optional<int> remove(const TChaveSubApuracao &pChave, int pCodigo);
    //! The sub-apurações removed in this edit, with the codes they were given.
    const QList<std::pair<TChaveSubApuracao, int>> &Removidas() const { return m_removidas; }
    bool removida(const TChaveSubApuracao &pChave) const;
    //! The confirm also deletes the period's band rows of group G3 left without any of their three
    //! values (the hand-typed values were given up for a new percentage).
    void excluiFaixasVazias() { m_faixasVazias = true; }
    bool ExcluiFaixasVazias() const { return m_faixasVazias; }
    //! Nothing was written: the list is emptied, the counter starts at 21 again and no band row
    //! waits to go.
    void cancela();
    //! In one transaction with pAntes (the benefit's own writes, run first inside it): the items of
    //! every removed sub-apuração to the period's sub-apuração 1, the removed rows and any row of
    //! the open period with a code above 20 deleted, and the empty band rows when asked for. A failure leaves the database as it was and
    //! the removals pending. The items moved.
    int confirma(TSQLConnection &pConexao, int pMovimento, const std::function<void()> &pAntes = {});

private:
    QList<std::pair<TChaveSubApuracao, int>> m_removidas;
    int m_contador = kPrimeiroCodigoRemovido;
    bool m_faixasVazias = false;
};

inline const QString kMsgBeneficioComSubApuracaoUm =
    QStringLiteral("Este benefício guarda a sub-apuração 01 (mercadorias não incentivadas) do movimento e não pode ser excluído.");

//! Deletes a benefit of the open period in one transaction: the items of its sub-apurações go to
//! the period's sub-apuração 1 (each once), then its sub-apurações, adjustments and the benefit
//! row are deleted, with any sub-apuração of the period marked removed (code above 20). Raises
//! (nothing changed) when the benefit holds sub-apuração 1 itself or the period has none. The
//! items moved.
int excluiBeneficio(TSQLConnection &pConexao, int pMovimento, int pSequencial, int pIncremento1);

//! The key of the period's sub-apuração of code 1; none when the period has none.
std::optional<TChaveSubApuracao> subApuracaoUm(TSQLConnection &pConexao, int pMovimento);

//! The unit of every incentivised item of the period whose product lacks its NBM/SH or its unit
//! (or is not registered) goes to the loaded-document items of the same code, in one statement.
//! The items changed.
qint64 copiaUnidadesItensIncentivados(TSQLConnection &pConexao, int pMovimento);

//! A candidate's description passes the item filter: an empty (or blank) filter passes all, any
//! other is looked for in the description regardless of case.
bool passaFiltroDescricao(const QString &pDescricao, const QString &pFiltro);

//! The overview's query of the period's benefits with their sub-apurações and items (left joins,
//! parameter t000_movimento): incentivised sub-apurações (code above 1) or those of code 1.
QString sqlItensPorBeneficio(bool pIncentivados);
//! The selection grid's candidates (parameter t000_MOVIMENTO), a CHECKBOX column of 0 first.
QString sqlCandidatosIncentivo();
//! Every item of the period with the code of its sub-apuração (parameter t000_MOVIMENTO).
QString sqlItensOutrasSubApuracoes();

} // namespace beneficios
} // namespace tavir
