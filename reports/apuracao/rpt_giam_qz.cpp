/*
 * Loads the period's tax totals, balance and declaration texts from the database and lays them out
 * as one fixed page. The amounts live as whole cents in one vector, whose positions follow the
 * name list built by Campos. Geracao fills them, divideMil may then scale them in place, and
 * compoe builds the symbol text and queues the page. That order matters, because the symbol is
 * built from whatever the vector holds when compoe runs. Drawing happens later, through a callback
 * that reads the same vector, so printed and encoded amounts agree as long as nothing changes them
 * in between.
 */
#include "reports/apuracao/rpt_giam_qz.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/field.h"
#include "platform/format/date_time.h"
#include "platform/format/mask_text.h"
#include "platform/format/money.h"
#include "util/text_routines.h"

namespace tavir {

namespace qz_giam {
using namespace giam;


// The order is tied to the database indicator: indicator n uses entry n - 1, so indicator 6 fills
// the "S2" fields. The drawing code also counts on the first four being entries and the last four
// exits.
const char *const kSufixos[] = {"E1", "E2", "E3", "ET", "S1", "S2", "S3", "ST"};
// This order is shared by three places that must change together: the origem array in Geracao, the
// two heading lists in desenha, and the position arithmetic that picks a cell.
const char *const kColunas[] = {"VALOR_CONTABIL", "BASE_CALCULO", "ICMS_NORMAL", "CS_FONTE", "CS_ENTRADA", "ISENTAS_NAO_TRIBUTADAS", "OUTRAS"};

// One row drives both the loading of a balance value and its printed line, so a line added to the
// table is read and drawn without further code. The box around the block grows with the table too,
// which pushes down what follows it.
struct TLinhaApuracao
{
    // Campo has to be a name listed by Campos, or Valor throws, and Coluna has to be in the select
    // list of the balance query. An empty Bloco or Sinal prints nothing in its place.
    const char *Bloco, *Sinal, *Legenda, *Campo, *Coluna;
    // Makes the amount bold. The caption turns bold only when Bloco also begins with 'T', which
    // holds for the two total lines.
    bool Negrito;
};

// The apuração block as printed, with the stored column of each line.
const TLinhaApuracao kApuracao[] = {
    {"CRÉDITOS", "", "01- CRÉDITO DO ICMS DAS ENTRADAS E AQUISIÇÕES", "CREDITO_ICMS_ENT_AQUIS", "T519_VL_01", false},
    {"", "", "02- CRÉDITO DO ICMS DA SUBSTITUIÇÃO TRIBUTÁRIA PELAS ENTRADAS", "CREDITO_ICMS_SUBST_TRIB_ENT", "T519_VL_02", false},
    {"", "", "03- CRÉDITO DO ICMS DA SUBSTITUIÇÃO TRIBUTÁRIA NA FONTE", "CREDITO_ICMS_SUBST_TRIB_FONTE", "T519_VL_03", false},
    {"", "", "04- CRÉDITO DO ICMS DA ANTECIPAÇÃO TRIBUTÁRIA NAS ENTRADAS", "CREDITO_ICMS_ANT_TRIB_ENT", "T519_VL_04", false},
    {"", "", "05- OUTROS CRÉDITOS", "OUTROS_CREDITOS", "T519_VL_05", false},
    {"", "", "06- ESTORNOS DE DÉBITO", "ESTORNO_DEBITOS", "T519_VL_06", false},
    {"", "", "07- SALDO CREDOR DO PERÍODO ANTERIOR", "SALDO_CREDOR_PF_ANTERIOR", "T519_VL_07", false},
    {"", "", "08- VALOR TOTAL DOS CRÉDITOS (01 + 02 + 03 +  04 + 05 + 06 + 07)", "TOTAL_CREDITOS", "T519_VL_08", false},
    {"DÉBITOS", "", "09- DÉBITO DO ICMS DAS SAÍDAS E PRESTAÇÕES", "SAIDAS_PREST_DEBITOIMPOSTO", "T519_VL_09", false},
    {"", "", "10- OUTROS DÉBITOS", "OUTROS_DEBITOS", "T519_VL_10", false},
    {"", "", "11- ESTORNOS DE CRÉDITO", "ESTORNO_CREDITOS", "T519_VL_11", false},
    {"", "", "12- VALOR TOTAL DOS DÉBITOS (09 + 10 + 11)", "TOTAL_DEBITOS", "T519_VL_12", false},
    {"SALDOS", "", "13- SALDO CREDOR A TRANSPORTAR PARA O PERÍODO SEGUINTE (08 - 12)", "SALDO_CRED_TRANSP_PER_SEG", "T519_VL_13", false},
    {"", "", "14- SALDO DEVEDOR (12 - 08)", "SALDO_DEVEDOR", "T519_VL_14", false},
    {"", "", "15- VALOR DAS DEDUÇÕES", "DEDUCOES", "T519_VL_15", false},
    {"", "", "16- ICMS PRÓPRIO A RECOLHER (14 - 15)", "ICMS_RECOLHER", "T519_VL_16", false},
    {"OBRIGAÇÕES", "", "ICMS A RECOLHER", "ICMS_RECOLHER", "T519_VL_16", true},
    {"", "+", "ICMS DA SUBSTITUIÇÃO TRIBUTÁRIA PELAS ENTRADAS", "ICMS_SUBST_ENTRADAS", "T519_VL_17", true},
    {"", "+", "ICMS DA ANTECIPAÇÃO TRIBUTÁRIA NAS ENTRADAS", "ICMS_DIFERENCA_ALIQUOTAS", "T519_VL_18", true},
    {"", "+", "ICMS-SUBSTITUIÇÃO PELAS SAÍDAS PARA O ESTADO", "ICMS_SUBST_SAIDAS_ESTADO", "T519_VL_19", true},
    {"", "+", "ICMS DA IMPORTAÇÃO", "ICMS_IMPORTACAO", "T519_VL_20", true},
    {"", "+", "ICMS - OUTRAS OBRIGAÇÕES", "OUTRAS_OBRIGACOES", "T519_VL_21", true},
    {"TOTAL(DV)", "=", "OBRIGAÇÕES A RECOLHER PARA O ESTADO", "TOTAL_OBRIG_RECOLHER", "T519_VL_22", true},
    {"TOTAL(OE)", "=", "OBRIGAÇÕES A RECOLHER PARA OUTROS ESTADOS", "TOTAL_ICMS_SUBST_TRIB_SAI_OUTROS_ESTADOS", "T519_VL_99", true},
};

// The 34 values after the tables that the symbol carries, in its order.
const char *const kSimboloApuracao[] = {
    "CREDITO_ICMS_ENT_AQUIS", "CREDITO_ICMS_SUBST_TRIB_ENT", "CREDITO_ICMS_SUBST_TRIB_FONTE", "CREDITO_ICMS_ANT_TRIB_ENT",
    "OUTROS_CREDITOS", "ESTORNO_DEBITOS", "SALDO_CREDOR_PF_ANTERIOR", "TOTAL_CREDITOS", "SAIDAS_PREST_DEBITOIMPOSTO",
    "OUTROS_DEBITOS", "ESTORNO_CREDITOS", "TOTAL_DEBITOS", "SALDO_CRED_TRANSP_PER_SEG", "SALDO_DEVEDOR", "DEDUCOES",
    "ICMS_RECOLHER", "ICMS_SUBST_ENTRADAS", "ICMS_SUBST_SAIDAS_ESTADO", "ICMS_DIFERENCA_ALIQUOTAS", "ICMS_IMPORTACAO",
    "OUTRAS_OBRIGACOES", "TOTAL_OBRIG_RECOLHER", "TOTAL_ICMS_SUBST_TRIB_SAI_OUTROS_ESTADOS"};

// Joins the parts with no separator: "BASE_CALCULO" and "E2" give "BASE_CALCULOE2".
QString campo(const char *pColuna, const char *pSufixo) { return QLatin1String(pColuna) + QLatin1String(pSufixo); }

} // namespace qz_giam
using namespace qz_giam;

// Built once, on first use, and then shared by every instance. A name's index here is its index in
// m_valores, so the order is a storage layout and not just a listing.
const QStringList &TrptGiamQz::Campos()
{
    static const QStringList c = [] {
        QStringList l;
        // Suffix outside, column inside: the seven values of one printed row lie side by side, and
        // a cell is found at row * 7 + column. Swapping the loops would print and encode amounts
        // in the wrong cells.
        for (const char *s : kSufixos)
            for (const char *k : kColunas)
                l << campo(k, s);
        // These start at position 56, after the 8 x 7 table values, and are reached by name only.
        // New names can go at the end of this list, but putting any before the table fields would
        // shift the positions that desenha and MontarComplementoRodape compute.
        for (const char *k : {"SAIDAS_PREST_DEBITOIMPOSTO", "OUTROS_DEBITOS", "ESTORNO_CREDITOS", "TOTAL_DEBITOS",
                              "ENTRADAS_AQUIS_CREDITOIMPOSTO", "OUTROS_CREDITOS", "ESTORNO_DEBITOS", "SUBTOTAL_CREDITOS",
                              "SALDO_CREDOR_PF_ANTERIOR", "TOTAL_CREDITOS", "SALDO_CRED_TRANSP_PER_SEG", "SALDO_DEVEDOR", "DEDUCOES",
                              "ICMS_RECOLHER", "ICMS_SUBST_ENTRADAS", "ICMS_SUBST_SAIDAS_ESTADO", "ICMS_DIFERENCA_ALIQUOTAS",
                              "ICMS_IMPORTACAO", "OUTRAS_OBRIGACOES", "TOTAL_OBRIG_RECOLHER", "CREDITO_ICMS_ENT_AQUIS",
                              "CREDITO_ICMS_SUBST_TRIB_ENT", "CREDITO_ICMS_SUBST_TRIB_FONTE", "CREDITO_ICMS_ANT_TRIB_ENT",
                              "TOTAL_ICMS_SUBST_TRIB_SAI_OUTROS_ESTADOS"})
            l << QLatin1String(k);
        return l;
    }();
    return c;
}

// The vector gets its final size here and is never resized afterwards, so references handed out by
// Valor stay valid for the life of the object.
TrptGiamQz::TrptGiamQz(TDM &pDM, TExecucaoGiam &pExecucao)
    : TSubRelatorioGiam(pDM, pExecucao, QStringLiteral("3/4")), m_valores(size_t(Campos().size()), 0)
{
    qrpQz.Titulo = QStringLiteral("RESUMO DA APURAÇÃO DO IMPOSTO");
}

// Looks the name up by a linear, case-sensitive search and returns a reference, so callers can
// assign through it.
qint64 &TrptGiamQz::Valor(const QString &pCampo)
{
    const qsizetype i = Campos().indexOf(pCampo);
    // indexOf gives -1 for an unknown name. Without this test the cast to size_t would turn it
    // into a huge index.
    if (i < 0)
        throw ERelatorio(QStringLiteral("Campo %1 inexistente no resumo da apuração.").arg(pCampo));
    return m_valores[size_t(i)];
}

// Reuses the lookup above and returns a copy. The const_cast is harmless because that lookup
// changes nothing itself.
qint64 TrptGiamQz::Valor(const QString &pCampo) const { return const_cast<TrptGiamQz *>(this)->Valor(pCampo); }

// Can be run again on the same object: amounts and texts are reset before the queries, so a query
// without rows leaves zeros or empty texts and not those of an earlier run. The run's flags,
// however, are only ever changed in one direction here.
void TrptGiamQz::Geracao()
{
    // Needed for more than tidiness: indicator 2 adds to what is already stored, so leftovers
    // would be counted again.
    std::fill(m_valores.begin(), m_valores.end(), 0);
    const FbValue mov(movimento());
    trabalho::TComando cmd(m_dm.sqlCon);
    // The currency value is held in ten-thousandths, so dividing by 100 gives cents and cuts the
    // rest: 12.3456 is held as 123456 and becomes 1234 cents. Nothing is rounded.
    const auto centavos = [](const TDataSet &ds, const char *c) { return ds.FieldByName(QLatin1String(c)).AsCurrency().scaled / 100; };

    Declaracao = {};
    bool primeira = true;
    cmd.linhas(QStringLiteral("select T108_NOME, T108_CPF, T108_CNPJ, T108_CRC, T108_UF from T108_CONTABILISTA where (T000_MOVIMENTO = :Movimento)"),
               {{"Movimento", mov}}, [&](const TDataSet &ds) {
                   // exchange returns the old value and stores false, so the first row passes and
                   // later rows are ignored.
                   if (!std::exchange(primeira, false))
                       return;
                   Declaracao.T108_NOME = ds.FieldByName(QStringLiteral("T108_NOME")).AsString();
                   Declaracao.T108_CPF = ds.FieldByName(QStringLiteral("T108_CPF")).AsString();
                   Declaracao.T108_CNPJ = ds.FieldByName(QStringLiteral("T108_CNPJ")).AsString();
                   Declaracao.T108_CRC = ds.FieldByName(QStringLiteral("T108_CRC")).AsString();
                   Declaracao.T108_UF = ds.FieldByName(QStringLiteral("T108_UF")).AsString();
               });
    // The flag is shared by the three single-row queries. If it were not raised again here, the
    // first identification row would be dropped as well.
    primeira = true;
    cmd.linhas(QStringLiteral("select I.T101_NOME_EMPR as NOME_EMPR, I.T101_IE as IE, I.T101_CNPJ as CNPJ, I.T101_UF as UF, "
                              "I.T101_NOME_RESP, I.T101_CPF_RESP from T101_IDENTIFICACAO I where (I.T000_MOVIMENTO = :Movimento) "
                              "order by I.T001_SEQUENCIAL"),
               {{"Movimento", mov}}, [&](const TDataSet &ds) {
                   if (!std::exchange(primeira, false))
                       return;
                   Declaracao.NOME_EMPR = ds.FieldByName(QStringLiteral("NOME_EMPR")).AsString();
                   Declaracao.IE = ds.FieldByName(QStringLiteral("IE")).AsString();
                   Declaracao.CNPJ = ds.FieldByName(QStringLiteral("CNPJ")).AsString();
                   Declaracao.UF = ds.FieldByName(QStringLiteral("UF")).AsString();
                   Declaracao.T101_NOME_RESP = ds.FieldByName(QStringLiteral("T101_NOME_RESP")).AsString();
                   Declaracao.T101_CPF_RESP = ds.FieldByName(QStringLiteral("T101_CPF_RESP")).AsString();
               });

    // Totals of entries and exits: one suffix per indicator; indicator 2 adds its rows up.
    for (int ind = 1; ind <= 8; ++ind) {
        const char *s = kSufixos[ind - 1];
        // Indicators 1 to 4 are entries and 5 to 8 exits. The two sides differ only in the source
        // of the fourth and fifth columns.
        const bool entrada = ind <= 4;
        // Runs parallel to kColunas: origem[c] is the stored column whose amount goes to the field
        // kColunas[c].
        const char *origem[] = {"T516_VL_CONT", "T516_VL_BC_ICMS", "T516_VL_ICMS", entrada ? "T516_VL_ST_FNT" : "T516_VL_ST_UF",
                                entrada ? "T516_VL_ST_ENT" : "T516_VL_ST_OE", "T516_VL_ISNT_ICMS", "T516_VL_OUT_ICMS"};
        int linhas = 0;
        cmd.linhas(QStringLiteral("select T516_IND_TOT, T516_VL_CONT, T516_VL_OP_ISS, T516_VL_BC_ICMS, T516_VL_ICMS, T516_VL_ICMS_ST, "
                                  "T516_VL_ST_FNT, T516_VL_ST_ENT, T516_VL_ST_UF, T516_VL_ST_OE, T516_VL_AT, T516_VL_ISNT_ICMS, "
                                  "T516_VL_OUT_ICMS from T516_GIEFICMSTOTALENTRADASAIDA where (T000_MOVIMENTO = :Movimento) and "
                                  "(T516_IND_TOT = :Ind) order by T001_SEQUENCIAL, T002_1_INCREMENTO"),
                   {{"Movimento", mov}, {"Ind", FbValue(ind)}}, [&](const TDataSet &ds) {
                       // The mere presence of a row counts as content here, even if all its
                       // amounts are zero. The balance query below is stricter.
                       m_execucao.FlagRelatorioVazio = false;
                       // All indicators but 2 keep their first row in the query's order and ignore
                       // the others.
                       if (ind != 2 && linhas > 0)
                           return;
                       ++linhas;
                       for (int c = 0; c < 7; ++c) {
                           qint64 &v = Valor(campo(kColunas[c], s));
                           // For indicator 2 the limit is tested on the running sum, not on the
                           // single row. Rows of 100 and 250 cents store 100 and then 350, while
                           // another indicator would stay at 100.
                           v = VerificaCentavos(centavos(ds, origem[c]) + (ind == 2 ? v : 0));
                       }
                   });
        SEQUENCIAL = ind;
        TIPO = 1;
    }

    // The apuração balance, first row; a row of zeros is no content.
    primeira = true;
    cmd.linhas(QStringLiteral("select T000_MOVIMENTO, T001_SEQUENCIAL, T519_VL_01, T519_VL_02, T519_VL_03, T519_VL_04, T519_VL_05, "
                              "T519_VL_06, T519_VL_07, T519_VL_08, T519_VL_09, T519_VL_10, T519_VL_11, T519_VL_12, T519_VL_13, "
                              "T519_VL_14, T519_VL_15, T519_VL_16, T519_VL_17, T519_VL_18, T519_VL_19, T519_VL_20, T519_VL_21, "
                              "T519_VL_22, T519_VL_99 from T519_GIEFICMSSALDOAPURACAO where (T000_MOVIMENTO = :Movimento) "
                              "order by T001_SEQUENCIAL, T002_1_INCREMENTO"),
               {{"Movimento", mov}}, [&](const TDataSet &ds) {
                   if (!std::exchange(primeira, false))
                       return;
                   // ICMS_RECOLHER occurs twice in the table, both times with the same source
                   // column, so the second pass just stores the same amount again.
                   for (const TLinhaApuracao &l : kApuracao) {
                       const qint64 v = centavos(ds, l.Coluna);
                       if (v != 0)
                           m_execucao.FlagRelatorioVazio = false;
                       // Zeros are stored as well. Each amount passes the limit check, which may
                       // ask for the division by a thousand but leaves the amount as it is.
                       Valor(QLatin1String(l.Campo)) = VerificaCentavos(v);
                   }
               });
    SEQUENCIAL = 12;
    TIPO = 1;
}

// The UF is trimmed and upper-cased before the test, so " dv " also gets the mask. For any other
// state the number prints as stored.
QString TrptGiamQz::textoIE() const
{
    if (tiraEspacos(Declaracao.UF).toUpper() == QStringLiteral("DV"))
        return format::formatMaskText(u"9999999-99;0;", Declaracao.IE);
    return Declaracao.IE;
}

// The mask puts in the punctuation, so the argument is the bare stored number: 11122233344 prints
// as 111.222.333-44.
QString TrptGiamQz::textoCPF(const QString &pCPF) { return format::formatMaskText(u"!000\\.000\\.000\\-00;0;", pCPF); }
QString TrptGiamQz::textoCNPJContabilista(const QString &pCNPJ) { return format::formatMaskText(u"!000\\.000\\.000\\/0000\\-00;0;", pCNPJ); }
QString TrptGiamQz::textoCRC(const QString &pCRC) { return format::formatMaskText(u"aa-aaa.aaa/aa;0; ", pCRC); }

// The CPFs are compared as stored, with no mask or trimming, so a difference in punctuation counts
// as a different person. Two empty CPFs compare equal and give "RESPONSÁVEL:".
QString TrptGiamQz::qrlAssinante() const
{
    if (Declaracao.T108_CPF == Declaracao.T101_CPF_RESP || RodapeRelatorio().cpfAssinatura() == Declaracao.T101_CPF_RESP)
        return QStringLiteral("RESPONSÁVEL:");
    return QStringLiteral("CONTABILISTA:");
}

bool TrptGiamQz::AssinaturaVisivel() const { return RodapeRelatorio().FlgMovimentoJaTransmitido(); }

// Joins amounts and texts without separators, so only their order tells them apart, and any
// reordering changes the symbol. It has to run after the amounts have reached their final scale.
void TrptGiamQz::MontarComplementoRodape()
{
    QString t;
    // The 8 x 7 table values, taken by position in the order set by Campos: all seven columns of
    // "E1" first, then those of "E2", and so on.
    for (int i = 0; i < 56; ++i)
        t += textoValor(m_valores[size_t(i)]);
    for (const char *c : kSimboloApuracao)
        t += textoValor(Valor(QLatin1String(c)));
    const TDeclaracao &d = Declaracao;
    // The raw stored texts go in here, without the masks used on paper.
    t += d.NOME_EMPR + d.IE + d.UF + d.CNPJ + d.T101_NOME_RESP + d.T101_CPF_RESP + d.T108_NOME + d.T108_CPF + d.T108_CRC + d.T108_CNPJ + d.T108_UF;
    defineComplemento(t);
}

// Works in place, so a second call would divide again. Each amount is divided on its own, totals
// included, so a printed total can differ slightly from the sum of its printed parts.
void TrptGiamQz::divideMil()
{
    for (qint64 &v : m_valores)
        v = format::centavosPorMil(v);
}

// The report and its callback point back into this object, which must therefore outlive the
// composed report and stay at the same address.
void TrptGiamQz::compoe(TRelatorioComposto &pComposto)
{
    // These three steps supply the heading text, the footer's bar code records and its complement,
    // all of which the page needs when it is drawn.
    defineIdentificacao();
    GeracaoCdgBarra();
    MontarComplementoRodape();
    TRelatorio &r = qrpQz;
    r.Unidade = TUnidade::Milimetro;
    // Left, top, right, bottom. The top and bottom margins with the 268 mm band take 17 + 268 + 10
    // = 295 mm, which fits the 297 mm height of A4.
    r.MargensMm = QMarginsF(15, 17, 15, 10);
    // There are no detail lines: the whole sheet is drawn inside the first page's heading band.
    r.QuantidadeLinhas = 0;
    r.CabecalhoPrimeiraPagina = {268, [this](TDesenhoBanda &d, int) { desenha(d); }};
    atribuiSimbolo(r);
    r.Composto = &pComposto;
    pComposto.Relatorios.push_back(&r);
}

// Walks down the page with y as a cursor in millimetres, each block leaving it where the next one
// starts. Only the heading and the footer have fixed places. The method changes no amounts, so it
// can be called for each rendering.
void TrptGiamQz::desenha(TDesenhoBanda &d) const
{
    constexpr double kLinha = 3.5;
    const double w = d.largura();
    desenhaCabecalho(d, 0, 22);
    double y = 24;
    d.retangulo(0, y, w, 5);
    d.texto(0, y, w, 5, QStringLiteral("RESUMO DA APURAÇÃO DO IMPOSTO"), Qt::AlignCenter, kNegrito, kUmaLinha);
    y += 6;
    // Entries and exits: a caption cell and seven columns.
    const double xc = 22, wc = (w - xc) / 7;
    // Captures y by reference and moves it on by 7 + 4 * 3.5 + 1 = 22 mm, so the second call lands
    // below the first.
    const auto tabela = [&](bool pSaida) {
        const QStringList cab1 = {QStringLiteral("VALOR"), QStringLiteral("BASE DE"), QStringLiteral("ICMS"),
                                  pSaida ? QStringLiteral("SUBSTITUIÇÃO") : QStringLiteral("SUBSTITUÇÃO"), QString(),
                                  QStringLiteral("ISENTAS/"), QStringLiteral("OUTRAS")};
        const QStringList cab2 = {QStringLiteral("CONTÁBIL"), QStringLiteral("CÁLCULO"), pSaida ? QStringLiteral("DEBITADO") : QStringLiteral("CREDITADO"),
                                  pSaida ? QStringLiteral("ESTADO") : QStringLiteral("FONTE"), pSaida ? QStringLiteral("OUTRAS UF") : QStringLiteral("ENTRADAS"),
                                  QStringLiteral("Ñ-TRIBUTADAS"), QString()};
        d.retangulo(0, y, w, 7 + 4 * kLinha);
        d.texto(1, y, xc - 1, 7, pSaida ? QStringLiteral("SAÍDAS   ") : QStringLiteral("ENTRADAS  "), kEsquerda, kNegrito, kUmaLinha);
        for (int c = 0; c < 7; ++c) {
            d.texto(xc + c * wc, y, wc, 3.5, cab1[c], Qt::AlignCenter, kNegrito, kUmaLinha);
            d.texto(xc + c * wc, y + 3.5, wc, 3.5, cab2[c], Qt::AlignCenter, kNegrito, kUmaLinha);
        }
        y += 7;
        const char *legendas[] = {"ESTADO", "OUTRA UF", "EXTERIOR", "TOTAL"};
        for (int k = 0; k < 4; ++k, y += kLinha) {
            d.texto(0, y, xc - 1, kLinha, QString::fromUtf8(legendas[k]), kDireita, kNegrito, kUmaLinha);
            // Reads by position: the ICMS of exits to "OUTRA UF" has k = 1 and c = 2, so (4 + 1) *
            // 7 + 2 = 37, which is ICMS_NORMALS2.
            for (int c = 0; c < 7; ++c)
                d.texto(xc + c * wc, y, wc - 0.5, kLinha, formataValor(m_valores[size_t((pSaida ? 4 + k : k) * 7 + c)]), kDireita,
                        TFonte{TFace::Fixa, 7, false}, kUmaLinha);
        }
        y += 1;
    };
    tabela(false);
    tabela(true);
    // The apuração block.
    d.retangulo(0, y, w, std::size(kApuracao) * kLinha);
    for (const TLinhaApuracao &l : kApuracao) {
        d.texto(1, y, 24, kLinha, QString::fromUtf8(l.Bloco), kEsquerda, kNegrito, kUmaLinha);
        // Testing Bloco[0] is valid for an empty block too, since it then reads the terminating
        // zero.
        d.texto(26, y, 120, kLinha, QString::fromUtf8(l.Legenda), kEsquerda, l.Negrito && l.Bloco[0] == 'T' ? kNegrito : kTexto, kUmaLinha);
        d.texto(w - 38, y, 3, kLinha, QLatin1String(l.Sinal), Qt::AlignCenter, TFonte{TFace::Fixa, 7, true}, kUmaLinha);
        d.texto(w - 35, y, 34, kLinha, formataValor(Valor(QLatin1String(l.Campo))), kDireita, l.Negrito ? kNegrito : kTexto, kUmaLinha);
        y += kLinha;
    }
    y += 1.5;
    // Declaration.
    const TDeclaracao &dc = Declaracao;
    d.texto(0, y, w, 4.5, QStringLiteral("DECLARAÇÃO"), Qt::AlignCenter, TFonte{TFace::Fixa, 10, true}, kUmaLinha);
    y += 5;
    d.retangulo(0, y, w, 8 * kLinha);
    // Draws a caption and its value on the current line and leaves y alone, so several pairs can
    // share a line. The caller moves y on.
    const auto par = [&](double x, const QString &pRotulo, double wr, const QString &pValor, double wv, bool pNegrito) {
        d.texto(x, y, wr, kLinha, pRotulo, kEsquerda, kNegrito, kUmaLinha);
        d.texto(x + wr, y, wv, kLinha, pValor, kEsquerda, pNegrito ? kNegrito : kTexto, kUmaLinha);
    };
    d.texto(1, y, w - 2, kLinha, QStringLiteral("DECLARO, SOB AS PENAS DA LEI, QUE OS DADOS DESTE DOCUMENTO SÃO A EXPRESSÃO DA VERDADE."), kEsquerda,
            kNegrito, kUmaLinha);
    y += kLinha;
    par(1, QStringLiteral("NOME EMPRESARIAL:"), 30, dc.NOME_EMPR, w - 32, true);
    y += kLinha;
    par(1, QStringLiteral("INSCRIÇÃO ESTADUAL:"), 34, textoIE(), 30, true);
    par(66, QStringLiteral("UF:"), 6, dc.UF, 10, true);
    par(84, QStringLiteral("CNPJ:"), 10, format::formatMaskText(u"99.999.999/9999-99;0; ", dc.CNPJ), 40, false);
    y += kLinha;
    d.texto(1, y, 40, kLinha, QStringLiteral("RESPONSÁVEL"), kEsquerda, kNegrito, kUmaLinha);
    y += kLinha;
    par(1, QStringLiteral("NOME:"), 10, dc.T101_NOME_RESP, 110, false);
    par(122, QStringLiteral("CPF:"), 8, textoCPF(dc.T101_CPF_RESP), 40, true);
    y += kLinha;
    d.texto(1, y, 40, kLinha, QStringLiteral("CONTABILISTA"), kEsquerda, kNegrito, kUmaLinha);
    y += kLinha;
    par(1, QStringLiteral("NOME:"), 10, dc.T108_NOME, 110, false);
    par(122, QStringLiteral("CPF:"), 8, textoCPF(dc.T108_CPF), 40, true);
    y += kLinha;
    par(1, QStringLiteral("CRC:"), 8, textoCRC(dc.T108_CRC), 34, true);
    par(46, QStringLiteral("CNPJ:"), 10, textoCNPJContabilista(dc.T108_CNPJ), 44, true);
    par(104, QStringLiteral("UF:"), 6, dc.T108_UF, 10, true);
    y += kLinha + 1.5;
    // Signature, for a transmitted period only.
    if (AssinaturaVisivel()) {
        // y is not moved past the last line of this block because nothing after it depends on y.
        const TRodapeRelatorio &r = RodapeRelatorio();
        d.texto(0, y, w, 4.5, QStringLiteral("DADOS DA ASSINATURA"), Qt::AlignCenter, TFonte{TFace::Fixa, 10, true}, kUmaLinha);
        y += 5;
        par(1, qrlAssinante(), 26, r.nomeAssinante(), 100, false);
        par(128, QStringLiteral("CPF:"), 8, r.cpfAssinatura(), 40, false);
        y += kLinha;
        par(1, QStringLiteral("ASSINADO EM:"), 26, format::formatDateTime(r.datahoraAssinatura()), 60, false);
        y += kLinha;
        par(1, QStringLiteral("CERTIFICADO DIGITAL: "), 40, r.certificadoDigital(), w - 42, false);
    }
    // Placed from the bottom of the band, with or without a signature block. The 268 must match
    // the band height given in compoe.
    desenhaRodape(d, 268 - kAlturaRodape);
}

} // namespace tavir
