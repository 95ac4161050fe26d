#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

// The entries a pending document becomes when it is posted: the fiscal entry (T370_LANCNF), one
// partial-values row per CFOP and ICMS rate (T371_LANCNFVALORPARCIAL) and, in a period with a
// fiscal benefit, the incentive entry (T812_QAFLANC) with one incentive item per document item
// (T814_QAFLANCITEM). The document's value is apportioned over its groups and items at two
// decimals, the rounding residue going to the last one, so the parts add up to the whole.
// Amounts are exact decimals in millionths; nothing here touches the database.

namespace tavir::documents {

//! An amount in millionths (1.5 is 1500000).
using TValor = qint64;
inline constexpr int kCasasValor = 6;
using TValorOpc = std::optional<TValor>;

//! The amount of a decimal text ("12.34", "-0.5"); no value for a text that is not one.
TValorOpc valorDeTexto(const QString &pTexto);

//! x rounded to two decimals, halves away from zero.
TValor arredonda2(TValor pValor) noexcept;
//! x rounded to four decimals, halves away from zero (how a rate is compared and kept).
TValor arredonda4(TValor pValor) noexcept;

//! A pending document's item (T309_DOCNFITEM), the columns posting reads.
struct TItemPendente
{
    std::optional<int> NumItem;
    QString CodItem;
    std::optional<int> CFOP;
    TValorOpc VlItem, VlDescI;
    TValorOpc VlBcIcmsI, AliqIcms, VlIcmsI, VlBcStI, VlIcmsStI, VlBcIpi, VlIpiI;
    std::optional<int> IndAp, IndEsp;
};

//! A pending document (T301_DOCNF), the columns posting reads.
struct TDocumentoPendente
{
    int Sequencial = 0;
    std::optional<int> IndOper, IndEmit;
    QString CodPart, CodMod;
    std::optional<int> CodSit;
    std::optional<QString> Ser;
    std::optional<int> NumDoc;
    QString ChvNfe;
    std::optional<QDate> DtEmis, DtDoc;
    std::optional<int> IndPgto;
    TValorOpc VlDoc, VlMerc, VlOpIss, VlIcmsSt, VlAt, VlIpi, VlBcIcms, VlIcms;
    QString CodInfObs;
    //! The item total of the run's selection (the items' values plus their discounts); empty:
    //! taken from the items given to the building.
    TValorOpc VlItem;
};

//! What the run knows once: the open period, the taxpayer's indicators, the benefit and the mode.
struct TContextoLancamentos
{
    int Movimento = 0;
    //! The period's incentive header (T811_QAF), 0 when it has none.
    int SequencialQAF = 0;
    //! The period has a fiscal-benefit row (T107_BENEFICIOFISCAL).
    bool Beneficio = false;
    //! Keep mode (coincident entries kept); otherwise overwrite mode.
    bool MantemEscrita = false;
    //! The period is blocked: the OP-ISS is not shared over the partial values.
    bool MovimentoBloqueado = false;
    QString PRF_ICMS, IND_IPI, IND_QAF, IND_PETR;
};

//! The fiscal entry (T370_LANCNF) and the document it comes from (never stored).
struct TLancamentoE020
{
    int Movimento = 0;
    int Sequencial = 0;
    std::optional<int> IndOper, IndEmit;
    QString CodPart, CodMod;
    std::optional<int> CodSit;
    std::optional<QString> Ser;
    std::optional<int> NumDoc;
    QString ChvNfe;
    std::optional<QDate> DtEmis, DtDoc;
    QString COP = QStringLiteral("0");
    //! The accounting-entry number as stored: text, leading zeros and letters kept.
    std::optional<QString> NumLcto;
    std::optional<int> IndPgto;
    TValorOpc VlCont, VlOpIss, VlBcIcms, VlIcms, VlStE, VlStS, VlIcmsSt, VlIsntIcms, VlOutIcms, VlBcIpi, VlIpi,
        VlIsntIpi, VlOutIpi, VlAt;
    QString CodInfObs;
    //! Keep mode: the document's sequence; overwrite mode: 0.
    int SeqOrigem = 0;
};

//! A partial-values row (T371_LANCNFVALORPARCIAL); null amounts are empty.
struct TValorParcialE025
{
    int Movimento = 0;
    int Sequencial = 0;
    int Incremento = 0;
    TValorOpc VlContP, VlOpIssP;
    std::optional<int> CFOP;
    TValorOpc VlBcIcmsP, AliqIcms, VlIcmsP, VlBcStP, VlIcmsStP, VlIsntIcmsP, VlOutIcmsP, VlBcIpiP, VlIpiP, VlIsntIpiP,
        VlOutIpiP;
    std::optional<int> IndPetr;
    // T371_IND_IMUN is always null here.
};

//! An incentive entry (T812_QAFLANC).
struct TLancamentoQAF
{
    int Movimento = 0;
    int Sequencial = 0;
    int Incremento = 0;
    std::optional<int> IndOper, IndEmit;
    QString CodPart, CodMod;
    std::optional<QString> Ser;
    std::optional<int> NumDoc;
    //! Null for a document without date.
    std::optional<QDate> DtDoc;
    TValor VlCont = 0;
    TValorOpc VlBcIcms, VlIcms, VlOpIss, VlIcmsSt;
};

//! An incentive item (T814_QAFLANCITEM).
struct TItemQAF
{
    int Movimento = 0;
    int Sequencial = 0;
    int Incremento = 0;
    int Incremento2 = 0;
    std::optional<int> NumItem;
    QString CodItem;
    std::optional<int> CFOP;
    TValorOpc VlBcIcmsI, AliqIcms, VlIcmsI;
    std::optional<int> IndAp, IndEsp;
    TValorOpc VlContI;
};

//! Everything one document becomes, in the order the rows were built.
struct TLancamentosDocumento
{
    TLancamentoE020 Lancamento;
    std::vector<TValorParcialE025> Parciais;
    //! Drawn whenever the document takes part in the incentive quadro, even with no row after.
    std::optional<int> IncrementoQAF;
    std::optional<TLancamentoQAF> LancamentoQAF;
    std::vector<TItemQAF> ItensQAF;
};

//! A key of the generator: the table name (the period's seven digits and the table) and the
//! column; -1 when it cannot give one.
using TProximaChave = std::function<int(const QString &pTabela, const QString &pCampo)>;
//! The operation (COP) of a CFOP in the CFOP list; no value for one the list does not hold.
using TCOPDoCFOP = std::function<std::optional<QString>(const QString &pCFOP)>;

//! Building stops: a key the generator could not give, a rate that is no number. The run that
//! asked for the building ends with the message.
class TErroLancamento : public std::runtime_error
{
public:
    explicit TErroLancamento(const QString &pMensagem);
    QString Mensagem;
};

//! The apportioned share of one item for the column pNomeCampo (only "VL_CONT" has one; 0 for
//! any other): pVlDoc / pVlMerc × (pVlItem + pVlDesc) when both are above 0, else pVlDoc / pQtdItens
//! when both are above 0, else pVlItem. In millionths, rounded there.
TValor CalculaCampoRateio(const QString &pNomeCampo, int pQtdItens, TValorOpc pVlDoc, TValorOpc pVlMerc, TValorOpc pVlItem,
                          TValorOpc pVlDesc);

//! The same share rounded to two decimals straight from its exact value.
TValor RateioArredondado(int pQtdItens, TValorOpc pVlDoc, TValorOpc pVlMerc, TValorOpc pVlItem, TValorOpc pVlDesc);

//! The rows of one document: its entry, its partial values with the OP-ISS shared over them, and
//! its incentive rows when the period has a benefit and the document a value and a regular
//! situation. pItens in any order (they are grouped by CFOP and rate).
TLancamentosDocumento MontaLancamentos(const TDocumentoPendente &pDoc, std::vector<TItemPendente> pItens,
                                      const TContextoLancamentos &pContexto, const TProximaChave &pChave,
                                      const TCOPDoCFOP &pCOP);

//! A row of an existing entry's breakdown: its partial value's CFOP and rate (both null for an
//! entry without partial values, as the left join gives it).
struct TParcialExistente
{
    std::optional<int> CFOP;
    TValorOpc AliqIcms;
};

//! Keep mode: the new partial rows agree with the existing breakdown when they are as many and
//! every new (CFOP, rate) pair is among the existing ones.
bool ParciaisCoincidem(const std::vector<TValorParcialE025> &pNovos, const std::vector<TParcialExistente> &pExistentes);

//! What the divergence report of a document shows: the existing entry's number and date, its
//! participant, and both breakdowns.
struct TDivergencia
{
    std::optional<int> NumDoc;
    std::optional<QDate> DtDoc;
    QString Nome, CPF, CNPJ, IE;
    std::vector<TParcialExistente> Documento;
    std::vector<TParcialExistente> Lancamento;
};

//! The report block of a document whose breakdown disagrees with its existing entry.
QStringList BlocoDivergencia(const TDivergencia &pDivergencia);

//! The totals of the source document's selected items: their values with discounts and the sums
//! of their ICMS base and ICMS.
struct TTotaisSelecao
{
    TValorOpc VlItem, VlBcIcmsI, VlIcmsI;
};

//! Keep mode, an agreeing document in a benefit period: its incentive entry rebuilt from the
//! existing entry pExistente, and its items (all of them, in any order) taking the existing
//! amounts in the items' proportions, the remainders at the last item.
struct TIncentivoReconstruido
{
    TLancamentoQAF Lancamento;
    std::vector<TItemQAF> Itens;
};
TIncentivoReconstruido ReconstroiIncentivo(const TLancamentoE020 &pExistente, const TDocumentoPendente &pDoc,
                                           const TTotaisSelecao &pTotais, std::vector<TItemPendente> pItens,
                                           const TContextoLancamentos &pContexto, const TProximaChave &pChave);

//! The generator's table name: the period with seven digits and the table ("0000012T370_LancNF").
QString tabelaDaChave(int pMovimento, const QString &pTabela);

} // namespace tavir::documents
