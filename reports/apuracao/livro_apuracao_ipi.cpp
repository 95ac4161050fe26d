/*
 * Builds the IPI apuração book: Geracao fills an entries and an exits register in memory, and
 * qcrLivrosApuracaoIPIAddReports lists the opening term, the two sheets and the closing term.
 * geraBlocos writes the CFOP groups and totals of either register; the summary rows are then added
 * from the figures that apuracao() reads. The entries step must run first, because it finds the
 * period and resets FlagDividir. The exits step also reads the due dates and, with everything
 * loaded, divides the three sets by a thousand if the flag is set.
 */
#include "reports/apuracao/livro_apuracao_ipi.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/field.h"
#include "platform/format/date_time.h"
#include "platform/format/money.h"
#include "reports/apuracao/frm_rel_reg_apuracao_ipi.h"
#include "reports/books/base_livro.h"
#include "reports/books/termo_livro_fiscal.h"
#include "util/text_routines.h"

#include <algorithm>
#include <array>

namespace tavir {

namespace {

//! A summed or stored amount in cents, cut to two decimals; null is zero.
qint64 centavos(const TField &f)
{
    // The integer division cuts toward zero instead of rounding: with a kScale of 10000, 0.9999 is
    // held as 9999 and gives 99 cents, not 100.
    return f.IsNull() ? 0 : f.AsCurrency().scaled / (Currency::kScale / 100);
}

//! The T396 columns the book reads, in the order of apuracao()'s answer.
constexpr std::array<const char *, 15> kColunasApuracao = {
    "T396_VL_001", "T396_VL_002", "T396_VL_003", "T396_VL_004", "T396_VL_005",
    "T396_VL_006", "T396_VL_007", "T396_VL_009", "T396_VL_010", "T396_VL_011",
    "T396_VL_012", "T396_VL_013", "T396_VL_008", "T396_VL_016", "T396_VL_017"};

// Answers the place in the list, not the number in the name: T396_VL_008 stands thirteenth and
// gives 12. The callers use the answer as an index straight away, so an Origem in the tables below
// must also stand in kColunasApuracao.
int indiceApuracao(const char *pColuna)
{
    for (size_t i = 0; i < kColunasApuracao.size(); ++i)
        if (qstrcmp(kColunasApuracao[i], pColuna) == 0)
            return int(i);
    return -1;
}

//! The summary rows: each register column and the T396 column it holds.
struct TResumo
{
    // Both point to string literals, which live as long as the program, so the tables need no
    // ownership.
    const char *Coluna;
    const char *Origem;
};
// These seven columns make the first summary row of the entries, and the four of kDebitos the
// second. The tables give both the column names of the register and the source of their amounts,
// so the two cannot drift apart.
constexpr TResumo kCreditos[] = {{"EntMercNac", "T396_VL_001"}, {"EntMercExt", "T396_VL_002"},
                                 {"SaiMercExt", "T396_VL_003"}, {"EstornosDeb", "T396_VL_004"},
                                 {"OutrosCred", "T396_VL_005"}, {"SubCreditos", "T396_VL_006"},
                                 {"SubCredor", "T396_VL_007"}};
constexpr TResumo kDebitos[] = {{"SaiMercNac", "T396_VL_009"},
                                {"EstornosCred", "T396_VL_010"},
                                {"Ressarcimentos", "T396_VL_011"},
                                {"OutrosDeb", "T396_VL_012"}};
// The single summary row of the exits. Together the three tables use the 15 columns of
// kColunasApuracao once each.
constexpr TResumo kSaldos[] = {{"DebitoTotal", "T396_VL_013"},
                               {"CreditoTotal", "T396_VL_008"},
                               {"SaldoDevedor", "T396_VL_016"},
                               {"SaldoCredor", "T396_VL_017"}};

// A pointer to a table no longer carries its length, so pTamanhos gives the lengths in the same
// order and must have as many items as pResumos. The entries get 4 × 5 + 7 + 4 = 31 columns, the
// exits 4 × 5 + 4 = 24.
QStringList comResumo(bool pSaidas, std::initializer_list<const TResumo *> pResumos, std::initializer_list<size_t> pTamanhos)
{
    QStringList c = TColunasRegApuracaoIPI::cinco(pSaidas);
    for (const char *s : {"Cdg", "Tot", "TotGeral"})
        c << TColunasRegApuracaoIPI::cinco(pSaidas, QLatin1String(s));
    auto tamanho = pTamanhos.begin();
    for (const TResumo *r : pResumos) {
        for (size_t i = 0; i < *tamanho; ++i)
            c << QLatin1String(r[i].Coluna);
        ++tamanho;
    }
    return c;
}

} // namespace

// Only the third name differs between the registers: with "Tot" it is IcmsCredTot for entries and
// IcmsDebTot for exits. Despite that name the column receives the IPI amount. The order is the one
// in which geraBlocos fills its arrays of five.
QStringList TColunasRegApuracaoIPI::cinco(bool pSaidas, const QString &pSufixo)
{
    return {QStringLiteral("ValCont") + pSufixo, QStringLiteral("BaseCalc") + pSufixo,
            (pSaidas ? QStringLiteral("IcmsDeb") : QStringLiteral("IcmsCred")) + pSufixo,
            QStringLiteral("Isenta") + pSufixo, QStringLiteral("Outras") + pSufixo};
}

const QStringList &TColunasRegApuracaoIPI::Entradas()
{
    // Built on the first call and then shared; the register's amount columns keep this order.
    static const QStringList c = comResumo(false, {kCreditos, kDebitos}, {std::size(kCreditos), std::size(kDebitos)});
    return c;
}

const QStringList &TColunasRegApuracaoIPI::Saidas()
{
    static const QStringList c = comResumo(true, {kSaldos}, {std::size(kSaldos)});
    return c;
}

// ---- the book -----------------------------------------------------------------------------------

const QString TLivroApuracaoIPI::kNomeLivro = QStringLiteral("LIVRO REGISTRO DE APURAÇÃO DO IPI(RAIPI), MODELO 8");
const QString TLivroApuracaoIPI::kNomeEncerramento = QStringLiteral("LIVRO REGISTRO DE APURAÇÃO DO IPI(RAIPI)");
const QString TLivroApuracaoIPI::kModeloEncerramento = QStringLiteral("MODELO 8");
const QString TLivroApuracaoIPI::kSemConteudo = QStringLiteral("Livro sem conteudo informado");
const QString TLivroApuracaoIPI::kTitulo = QStringLiteral("IPI - Livro Registro de Apuração");

// The base is kept by reference and must outlive the book. A null pDM gives registers of zeros,
// and a null pCombos gives CFOP rows without a description.
TLivroApuracaoIPI::TLivroApuracaoIPI(TBaseLivro &pBase, TDM *pDM, TDMCombos *pCombos)
    : m_base(pBase), m_dm(pDM), m_combos(pCombos), m_entradas(TColunasRegApuracaoIPI::Entradas()),
      m_saidas(TColunasRegApuracaoIPI::Saidas())
{
}

// Defined in this file, where the sheet and term types are complete, as deleting them through
// their owning pointers requires.
TLivroApuracaoIPI::~TLivroApuracaoIPI() = default;

// TemAbertura starts as false and turns true at the end of qcrLivrosApuracaoIPIAddReports, when
// the terms exist.
void TLivroApuracaoIPI::FormCreate()
{
    // The base wants a print-row name; its rows stay in memory and print nothing here, so no
    // other book's file in the period folder is touched.
    m_base.NomeCDS = QStringLiteral("\\RelIPILivroApuracao");
    m_base.defineLinhas(std::make_unique<TLinhasLivro<TLinhaLivro>>(std::vector<TLinhasLivro<TLinhaLivro>::TColuna>{}));
    m_base.NomeLivro = kNomeEncerramento;
    m_base.TipoRelatorio = QStringLiteral("Livro");
    // The terms are composed here, not by the base.
    m_base.TemAbertura = false;
}

// Destroys the four reports. The composite's list holds plain pointers to them, so it must not be
// used again until it has been filled anew.
void TLivroApuracaoIPI::FormClose()
{
    m_folhaEntradas.reset();
    m_folhaSaidas.reset();
    m_abertura.reset();
    m_encerramento.reset();
}

// Reports the progress first and then looks for a cancel, so the step being stopped has already
// been shown. The exception can leave from within a row callback, with the registers partly
// filled.
void TLivroApuracaoIPI::informa(const QString &pEtapa, const QString &pStatus)
{
    if (m_base.OnAndamento)
        m_base.OnAndamento(pEtapa, pStatus, 0, 0);
    if (m_base.Cancelado && m_base.Cancelado())
        throw ERelatorioCancelado();
}

// Makes sense after Geracao: before it m_vazio still has its starting value, and the mode is
// settled only when the exits step ends.
QString TLivroApuracaoIPI::AvisoValores() const
{
    if (m_base.FlagDividir)
        return TBaseLivro::kValoresDivididos;
    return m_vazio ? kSemConteudo : QString();
}

// The printed amounts pass through here before they are stored. The other-codes row passes its
// finished sum, not the single CFOP values.
qint64 TLivroApuracaoIPI::VerificaFloat(qint64 pCentavos) { return m_base.VerificaCentavos(pCentavos); }

void TLivroApuracaoIPI::Geracao(QString &Campo, QString &Valor, QString &Indice)
{
    m_base.LinhasPorPagina = 99999;
    m_base.LivroMultiPaginas = false;
    m_base.CompletaUltimaPagina = false;
    m_vazio = true;
    // Set before reading, so a run that is cancelled leaves the data module's flag at true and not
    // at the result of an earlier book.
    if (m_dm)
        m_dm->FlagRelatorioVazio = true;
    // This order is required: the exits step takes the period found by the entries step and
    // finishes with the division of both registers.
    GeracaoRelRegEntAqui();
    GeracaoRelRegSaiAqui();
    if (m_dm)
        m_dm->FlagRelatorioVazio = m_vazio;
    Campo.clear();
    Valor.clear();
    Indice.clear();
}

// m_temPeriodo becomes true only past the null test of m_dm. That is why the methods below may use
// m_dm without a test once they have checked m_temPeriodo.
void TLivroApuracaoIPI::localizaPeriodo()
{
    // Cleared before the search, so that a movement without a period does not go on with the one
    // from an earlier run.
    m_temPeriodo = false;
    m_sequencial = 0;
    if (!m_dm)
        return;
    const int movimento = m_dm->ContextoAplicacao()->DadosMovimento().Movimento;
    // The earliest period, so that every sheet shows the same one on every run.
    trabalho::TComando(m_dm->sqlCon)
        .linhas(QStringLiteral("select first 1 T001_SEQUENCIAL from T390_IPIPERIODOAPURACAO "
                               "where T000_MOVIMENTO = :MOVIMENTO order by T390_DT_INI, T001_SEQUENCIAL"),
                {{"MOVIMENTO", FbValue(movimento)}}, [this](const TDataSet &d) {
                    m_temPeriodo = true;
                    m_sequencial = d.FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsInteger();
                });
}

void TLivroApuracaoIPI::GeracaoRelRegEntAqui()
{
    // Only the entries step resets the mode: what the exits step leaves covers both registers.
    m_base.FlagDividir = false;
    // Must precede geraBlocos and apuracao(), which both read m_temPeriodo and m_sequencial.
    localizaPeriodo();
    m_entradas.Clear();
    m_entradas.Reserve(kLinhasEntradas);
    geraBlocos(m_entradas, false);
    // Raw cents, not yet passed through VerificaFloat; the call also clears m_vazio when it meets
    // a value other than zero.
    const std::vector<qint64> a = apuracao();
    const std::pair<const TResumo *, size_t> resumos[] = {{kCreditos, std::size(kCreditos)},
                                                          {kDebitos, std::size(kDebitos)}};
    for (const auto &[resumo, n] : resumos) {
        TLinhaRegApuracao &l = m_entradas.Append();
        l.Sequencial = m_entradas.RecordCount();
        // Same group number as the grand total. The rows are not sorted here, so a 0 does not move
        // them ahead of groups 1 to 3; they stay in the order they were appended.
        l.Qualifica = 0;
        l.Cfop = kCfopAlfa;
        // The new row is already counted, so RecordCount() - 2 is the row before it. After the 34
        // rows of geraBlocos the count is 35 and index 33, the grand total, gives the number to
        // continue from.
        l.Linha = m_entradas.Linhas[size_t(m_entradas.RecordCount() - 2)].Linha + 1;
        for (size_t i = 0; i < n; ++i)
            l.Valores[size_t(m_entradas.indiceValor(QLatin1String(resumo[i].Coluna)))] =
                VerificaFloat(a[size_t(indiceApuracao(resumo[i].Origem))]);
    }
}

void TLivroApuracaoIPI::GeracaoRelRegSaiAqui()
{
    m_saidas.Clear();
    m_saidas.Reserve(kLinhasSaidas);
    geraBlocos(m_saidas, true);
    // Reads the same 15 figures a second time; the exits take the four that kSaldos names.
    const std::vector<qint64> a = apuracao();
    TLinhaRegApuracao &l = m_saidas.Append();
    l.Sequencial = m_saidas.RecordCount();
    l.Qualifica = 0;
    l.Cfop = kCfopAlfa;
    // Continues from the grand-total row, which stands just before the row appended here.
    l.Linha = m_saidas.Linhas[size_t(m_saidas.RecordCount() - 2)].Linha + 1;
    for (const TResumo &r : kSaldos)
        l.Valores[size_t(m_saidas.indiceValor(QLatin1String(r.Coluna)))] =
            VerificaFloat(a[size_t(indiceApuracao(r.Origem))]);

    // Read before the flag is tested, because these amounts go through VerificaFloat too. The two
    // registers and the due dates are then divided together or not at all.
    leDistribuicao();

    // The thousand pass over both registers and the distribution.
    divideMil(m_entradas, QStringLiteral("\\RelIPILivroRegEntAqui.cds"));
    divideMil(m_saidas, QStringLiteral("\\RelIPILivroRegSaiAqui.cds"));
    if (m_base.FlagDividir)
        for (TVencimentoIPI &v : m_distribuicao)
            v.Valor = format::centavosPorMil(v.Valor);
}

void TLivroApuracaoIPI::leDistribuicao()
{
    // Emptied before the period test, so that a run without a period does not keep the due dates
    // of the previous one.
    m_distribuicao.clear();
    if (!m_temPeriodo)
        return;
    const int movimento = m_dm->ContextoAplicacao()->DadosMovimento().Movimento;
    // Obligations with the same due date are summed into one item. The items come in date order,
    // so the limit below cuts off the end of that order.
    trabalho::TComando(m_dm->sqlCon)
        .linhas(QStringLiteral("select T395_DT_VCTO, sum(T395_VL_IPI_REC) VL_IPI_REC from T395_IPIOBRIGACOESRECOLHER "
                               "where T000_MOVIMENTO = :MOVIMENTO and T001_SEQUENCIAL = :SEQUENCIAL "
                               "group by T395_DT_VCTO order by T395_DT_VCTO"),
                {{"MOVIMENTO", FbValue(movimento)}, {"SEQUENCIAL", FbValue(m_sequencial)}},
                [&](const TDataSet &d) {
                    // Further due dates have no cell.
                    if (int(m_distribuicao.size()) >= kCelulasDistribuicao)
                        return;
                    TVencimentoIPI v;
                    const TField &f = d.FieldByName(QStringLiteral("T395_DT_VCTO"));
                    // A null due date leaves Vencimento at its default while the amount is still
                    // kept.
                    if (!f.IsNull())
                        v.Vencimento = format::toQDate(f.AsDateTime());
                    v.Valor = VerificaFloat(centavos(d.FieldByName(QStringLiteral("VL_IPI_REC"))));
                    m_distribuicao.push_back(v);
                });
}

// The three progress steps are reported whether or not the mode is on. With it off the amounts
// stay as they are and the middle step reports 0 rows.
void TLivroApuracaoIPI::divideMil(TLinhasRegApuracao &pLinhas, const QString &pTabela)
{
    const QString status = QStringLiteral("Processando registro : %1");
    informa(QStringLiteral("Carregando Array"), status.arg(pLinhas.RecordCount()));
    int n = 0;
    if (m_base.FlagDividir) {
        for (TLinhaRegApuracao &l : pLinhas.Linhas) {
            for (qint64 &v : l.Valores)
                v = format::centavosPorMil(v);
            ++n;
        }
    }
    informa(QStringLiteral("Dividindo Valores"), status.arg(n));
    // The registers stay in memory: nothing reads a file of them.
    Q_UNUSED(pTabela);
    informa(QStringLiteral("Salvando tabela..."), status.arg(pLinhas.RecordCount()));
}

std::vector<qint64> TLivroApuracaoIPI::apuracao()
{
    // Starts with a zero for each column, so the callers can index the answer even when there is
    // no period or no stored row.
    std::vector<qint64> v(kColunasApuracao.size(), 0);
    if (!m_temPeriodo)
        return v;
    QString colunas;
    for (const char *c : kColunasApuracao)
        colunas += (colunas.isEmpty() ? QString() : QStringLiteral(", ")) + QLatin1String(c);
    const int movimento = m_dm->ContextoAplicacao()->DadosMovimento().Movimento;
    trabalho::TComando(m_dm->sqlCon)
        .linhas(QStringLiteral("select %1 from T396_IPIAPURACAO where T000_MOVIMENTO = :MOVIMENTO and "
                               "T001_SEQUENCIAL = :SEQUENCIAL")
                    .arg(colunas),
                {{"MOVIMENTO", FbValue(movimento)}, {"SEQUENCIAL", FbValue(m_sequencial)}},
                [&](const TDataSet &d) {
                    // Value i belongs to kColunasApuracao[i], the pairing on which indiceApuracao
                    // relies.
                    for (size_t i = 0; i < kColunasApuracao.size(); ++i) {
                        v[i] = centavos(d.FieldByName(QLatin1String(kColunasApuracao[i])));
                        if (v[i] != 0)
                            m_vazio = false;
                    }
                });
    return v;
}

// Writes 34 rows: for each of three groups nine CFOP or filler rows, an other-codes row and a
// subtotal (3 × 11 = 33), and then the grand total. The count holds without a period as well, with
// zero amounts, so the layout of the register does not depend on the data.
void TLivroApuracaoIPI::geraBlocos(TLinhasRegApuracao &pLinhas, bool pSaidas)
{
    static const QString kStatus[2][3] = {
        {QStringLiteral("Entradas Internas"), QStringLiteral("Entradas Interestaduais"),
         QStringLiteral("Entradas Exterior")},
        {QStringLiteral("Saídas Internas"), QStringLiteral("Saídas Interestaduais"), QStringLiteral("Saídas Exterior")}};
    // The -1 is not sent to a query, because the queries below depend on m_temPeriodo.
    const int movimento = m_dm ? m_dm->ContextoAplicacao()->DadosMovimento().Movimento : -1;
    TMemData *cfops = m_combos ? m_combos->Lista(QStringLiteral("mdtCFOP")) : nullptr;
    // The list may still be closed at this point, and Locate below needs it open.
    if (cfops && !cfops->Active())
        cfops->Open();
    // Turns the five names with a suffix into positions in Valores. Doing it before the first
    // query makes a missing column raise here.
    const auto indices = [&](const QString &pSufixo) {
        std::array<int, 5> r{};
        const QStringList n = TColunasRegApuracaoIPI::cinco(pSaidas, pSufixo);
        for (int i = 0; i < 5; ++i)
            r[size_t(i)] = pLinhas.indiceValor(n[i]);
        return r;
    };
    const std::array<int, 5> cfop = indices({}), cdg = indices(QStringLiteral("Cdg")),
                             tot = indices(QStringLiteral("Tot")), geral = indices(QStringLiteral("TotGeral"));
    // Rises for CFOPs without a row as well. With 12 CFOPs in the first group the other-codes row
    // gets Linha 13, although it is the tenth row and its Sequencial is 10.
    qint32 numero = 0;
    const auto nova = [&](int pQualifica, const QString &pCfop) -> TLinhaRegApuracao & {
        TLinhaRegApuracao &l = pLinhas.Append();
        l.Sequencial = pLinhas.RecordCount();
        l.Qualifica = pQualifica;
        l.Cfop = pCfop;
        l.Linha = ++numero;
        return l;
    };

    // One T393 row's five amounts; a row with any of them not zero clears the empty book.
    const auto totais = [&](int pIndicador) {
        // Answers five zeros when there is no period or no row with this indicator.
        std::array<qint64, 5> v{};
        if (!m_temPeriodo)
            return v;
        trabalho::TComando(m_dm->sqlCon)
            .linhas(QStringLiteral("select T393_VL_CONT, T393_VL_BC_IPI, T393_VL_IPI, T393_VL_ISNT_IPI, "
                                   "T393_VL_OUT_IPI from T393_IPITOTALENTRADASAIDA where T000_MOVIMENTO = :MOVIMENTO "
                                   "and T001_SEQUENCIAL = :SEQUENCIAL and T393_IND_TOT = :INDICADOR"),
                    {{"MOVIMENTO", FbValue(movimento)},
                     {"SEQUENCIAL", FbValue(m_sequencial)},
                     {"INDICADOR", FbValue(pIndicador)}},
                    [&](const TDataSet &d) {
                        int i = 0;
                        // Selected in the order of cinco(), since position i of the answer is
                        // stored under the total name at position i.
                        for (const char *c :
                             {"T393_VL_CONT", "T393_VL_BC_IPI", "T393_VL_IPI", "T393_VL_ISNT_IPI", "T393_VL_OUT_IPI"}) {
                            const qint64 x = centavos(d.FieldByName(QLatin1String(c)));
                            if (x != 0)
                                m_vazio = false;
                            v[size_t(i++)] = VerificaFloat(x);
                        }
                    });
        return v;
    };

    // The digit advances with the group: '1', '2', '3' for entries and '5', '6', '7' for exits.
    const QChar primeiro = pSaidas ? QLatin1Char('5') : QLatin1Char('1');
    for (int g = 0; g < 3; ++g) {
        const QString &etapa = kStatus[pSaidas ? 1 : 0][g];
        informa(etapa);
        std::array<qint64, 5> demais{};
        int lidas = 0;
        if (m_temPeriodo) {
            // Summed by CFOP, in ascending CFOP, so that the sheet and its payload are the same on
            // every run.
            trabalho::TComando(m_dm->sqlCon)
                .linhas(QStringLiteral(
                            "select T392_CFOP, sum(T392_VL_CONT) VL_CONT, sum(T392_VL_BC_IPI) VL_BC_IPI, "
                            "sum(T392_VL_IPI) VL_IPI, sum(T392_VL_ISNT_IPI) VL_ISNT_IPI, sum(T392_VL_OUT_IPI) "
                            "VL_OUT_IPI from T392_IPIVALORCFOP where T000_MOVIMENTO = :MOVIMENTO and "
                            "T001_SEQUENCIAL = :SEQUENCIAL and "
                            "substring(cast(T392_CFOP as varchar(20)) from 1 for 1) = :INICFOP "
                            "group by T392_CFOP order by T392_CFOP"),
                        {{"MOVIMENTO", FbValue(movimento)},
                         {"SEQUENCIAL", FbValue(m_sequencial)},
                         {"INICFOP", FbValue(QString(QChar(primeiro.unicode() + g)))}},
                        [&](const TDataSet &d) {
                            // Being present is enough: a CFOP with zero sums still makes the book
                            // count as not empty, unlike a total row of zeros.
                            m_vazio = false;
                            informa(etapa, QStringLiteral("Processando registro : %1").arg(numero + 1));
                            const std::array<qint64, 5> v{centavos(d.FieldByName(QStringLiteral("VL_CONT"))),
                                                          centavos(d.FieldByName(QStringLiteral("VL_BC_IPI"))),
                                                          centavos(d.FieldByName(QStringLiteral("VL_IPI"))),
                                                          centavos(d.FieldByName(QStringLiteral("VL_ISNT_IPI"))),
                                                          centavos(d.FieldByName(QStringLiteral("VL_OUT_IPI")))};
                            // The increment comes after the comparison, so the counts 0 to 8 get a
                            // row. The codes arrive in ascending order, so with 12 CFOPs the three
                            // highest are summed in demais.
                            if (lidas++ >= 9) {
                                // Beyond the ninth only the other-CFOP row shows it.
                                ++numero;
                                for (size_t i = 0; i < 5; ++i)
                                    demais[i] += v[i];
                                return;
                            }
                            const QString codigo = tiraEspacos(d.FieldByName(QStringLiteral("T392_CFOP")).AsString());
                            TLinhaRegApuracao &l = nova(g + 1, codigo);
                            if (cfops) {
                                bool ok = false;
                                // Padding and cutting give the four-digit key of the list: "1102"
                                // stays 1102 and "11" becomes 1100.
                                const int chave = (codigo + QStringLiteral("0000")).left(4).toInt(&ok);
                                // A code that gives no number stops the generation. A valid number
                                // that is missing from the list just leaves Nat empty, and without
                                // a list the code is not tested.
                                if (!ok)
                                    throw EConvertError(QStringLiteral("'%1' não é um CFOP válido").arg(codigo));
                                if (cfops->Locate(QStringLiteral("CFOP"), FbValue(chave)))
                                    l.Nat = cfops->FieldByName(QStringLiteral("DESCRICAO")).AsString().toUpper();
                            }
                            for (size_t i = 0; i < 5; ++i)
                                l.Valores[size_t(cfop[i])] = VerificaFloat(v[i]);
                        });
        }
        // Fills the group up to nine rows: three CFOPs read give six fillers, nine or more give
        // none.
        for (int k = std::min(lidas, 9); k < 9; ++k)
            nova(g + 1, kCfopAlfa);
        // Present even if no CFOP went past the ninth; its amounts are then zero.
        TLinhaRegApuracao &outros = nova(g + 1, kCfopAlfa);
        for (size_t i = 0; i < 5; ++i)
            outros.Valores[size_t(cdg[i])] = VerificaFloat(demais[i]);
        informa(QStringLiteral("Totais"), QStringLiteral("Processando registro : %1").arg(numero));
        // The subtotals are stored figures, not sums of the rows above. Their indicators are 1, 2,
        // 3 for entries and 5, 6, 7 for exits, followed by 4 and 8 for the grand totals.
        const std::array<qint64, 5> t = totais((pSaidas ? 5 : 1) + g);
        TLinhaRegApuracao &subtotal = nova(g + 1, kCfopAlfa);
        for (size_t i = 0; i < 5; ++i)
            subtotal.Valores[size_t(tot[i])] = t[i];
    }

    informa(QStringLiteral("Totais Gerais"));
    const std::array<qint64, 5> t = totais(pSaidas ? 8 : 4);
    // Belongs to no group, hence the 0; its place at the end comes from being appended last.
    TLinhaRegApuracao &total = nova(0, kCfopAlfa);
    for (size_t i = 0; i < 5; ++i)
        total.Valores[size_t(geral[i])] = t[i];
}

// ---- the four sheets ----------------------------------------------------------------------------

void TLivroApuracaoIPI::qcrLivrosApuracaoIPIAddReports(TRelatorioComposto &pComposto)
{
    // Taken once for both terms, so they show the same notice. It is settled only after Geracao,
    // which must have run before.
    const QString aviso = AvisoValores();
    m_abertura = std::make_unique<TrptAberturaLivroFiscal>(m_dm, m_combos);
    m_abertura->qrlNomeLivro = kNomeLivro;
    m_abertura->qrlModelo.clear();
    m_abertura->qrFolha = QStringLiteral("1/4");
    m_abertura->qrlValoresExpr = aviso;
    m_abertura->TitleBand1BeforePrint();

    // The closing term counts the document's sheets, which are always these four.
    m_encerramento = std::make_unique<TrptEncerramentoLivroFiscal>(m_dm, m_combos);
    m_encerramento->qrlNomeLivro = kNomeEncerramento;
    m_encerramento->qrlModelo = kModeloEncerramento;
    m_encerramento->qrFolha = QStringLiteral("4/4");
    m_encerramento->qrlValoresExpr = aviso;
    m_encerramento->TitleBand1BeforePrint();

    // The sheets are given this book, which also owns them; new ones replace those of an earlier
    // call.
    m_folhaEntradas = std::make_unique<TfrmRelRegApuracaoIPIEnt>(*this);
    m_folhaSaidas = std::make_unique<TfrmRelRegApuracaoIPISai>(*this);

    // The composite receives plain pointers, while the reports stay with this book and end with
    // FormClose or with the next call here. The order of the list is that of the folios, from 1/4
    // to 4/4.
    pComposto.Relatorios.clear();
    for (TRelatorio *r : {&m_abertura->qrpRelatorio, &m_folhaEntradas->qrLivroReg, &m_folhaSaidas->qrLivroReg,
                          &m_encerramento->qrpRelatorio}) {
        r->Composto = &pComposto;
        pComposto.Relatorios.push_back(r);
    }
    m_base.TemAbertura = true;
}

} // namespace tavir
