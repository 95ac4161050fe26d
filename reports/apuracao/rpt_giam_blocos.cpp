/*
 * Builds three blocks of a tax information guide for one movement: incentive figures, credit on
 * goods acquired for use or fixed assets, and accumulated credit. Each class reads its tables in
 * Geracao into members held as integer cents, can rescale them in divideMil, and in compoe adds
 * its report to the composite. The drawing callbacks registered there read the same members when
 * the band is drawn, so values have to be loaded and divided before printing, and the objects must
 * outlive the composite's use of them. All three clear the shared FlagRelatorioVazio of the
 * execution when their queries find something to report.
 */
#include "reports/apuracao/rpt_giam_blocos.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/field.h"
#include "platform/format/mask_text.h"
#include "platform/format/money.h"
#include "util/text_routines.h"

namespace tavir {

namespace giam_blocos {
using namespace giam;

// The mask takes seven digits, five of the decree number and two of the year, and supplies the
// point and the slash itself: 0123424 becomes 01.234/24.
const QString kMascaraDecreto = QStringLiteral("99.999/99;0; ");
constexpr double kLinha = 4.5;
//! The accumulated-credit block: its frame from 6 mm holds the four balances, the two headings and
//! the five lines of the longer side; the footer follows 2 mm below.
constexpr double kTopoLinhasCreditoAcumulado = 6 + 2 * kLinha + 1;
// With 4.5 mm rows the lines start at 6 + 9 + 1 = 16 mm and the frame ends at 16 + 27 = 43 mm; the
// six rows are one of headings and five of amounts. Adding a line to the longer side means raising
// the 6, or it runs over the footer.
constexpr double kBaseCreditoAcumulado = kTopoLinhasCreditoAcumulado + 6 * kLinha;

//! The cents of a money column; 0 when null.
qint64 centavosDe(const TField &f) { return f.IsNull() ? 0 : f.AsCurrency().scaled / 100; }

} // namespace giam_blocos
using namespace giam_blocos;

// ---------------------------------------------------------------- incentives

TrptGiamCaldrim::TrptGiamCaldrim(TDM &pDM, TExecucaoGiam &pExecucao, std::function<QDate()> pRelogio)
    : TSubRelatorioGiam(pDM, pExecucao, QString()), m_relogio(std::move(pRelogio))
{
    // An empty function would throw when called in grupo, so the system date stands in for it.
    // Passing a clock fixes the year printed in the decree.
    if (!m_relogio)
        m_relogio = [] { return QDate::currentDate(); };
    // The group number is not the array index: it is both the value searched in T831_IND_BF and
    // the number printed after GIAF. There is no entry for 2.
    Grupos[0].Grupo = 1;
    Grupos[1].Grupo = 3;
    Grupos[2].Grupo = 4;
}

// The groups only fill texts, while the sums fill the three amounts. Either can mark the report as
// having content, so a movement with amounts but no benefit record still counts as filled.
void TrptGiamCaldrim::Geracao()
{
    for (TGrupoCaldrim &g : Grupos)
        grupo(g);
    // Turns a missing sum into 0 without touching the empty flag. A sum that exists clears the
    // flag even when it is zero, and goes through VerificaCentavos before it is stored.
    const auto somaConferida = [this](const char *pTabela, const char *pColuna) -> qint64 {
        const std::optional<qint64> s = soma(QLatin1String(pTabela), QLatin1String(pColuna));
        if (!s)
            return 0;
        m_execucao.FlagRelatorioVazio = false;
        return VerificaCentavos(*s);
    };
    VL_INDUSTRIA = somaConferida("T819_QAFAPURACAOCALDRIMINDCP", "T819_G1_10");
    // The two import parts are checked apart and their total as well: it prints in the same column.
    VL_IMPORTACAO_DIF = VerificaCentavos(somaConferida("T821_QAFAPURACAOCALDRIMIMPDECP", "T821_G3_07") +
                                         somaConferida("T822_QAFAPURACAOCALDRIMIMPFA", "T822_G3_12"));
    VL_CENTRAL_DISTRIB = somaConferida("T823_QAFAPURACAOCALDRIMCD", "T823_G4_10");
}

// An SQL sum over no rows, or over nulls alone, still returns one row holding null. The empty
// optional keeps that case apart from a real sum of zero, which somaConferida treats as content.
std::optional<qint64> TrptGiamCaldrim::soma(const QString &pTabela, const QString &pColuna)
{
    std::optional<qint64> r;
    // Table and column names are fixed in this file, never taken from input.
    trabalho::TComando(m_dm.sqlCon)
        .linhas(QStringLiteral("select sum(%1) as SOMA from %2 where (T000_MOVIMENTO = :Movimento)").arg(pColuna, pTabela),
                {{"Movimento", FbValue(movimento())}}, [&](const TDataSet &ds) {
                    const TField &f = ds.FieldByName(QStringLiteral("SOMA"));
                    // The scaled value counts ten-thousandths, so dividing by 100 leaves cents:
                    // 12.34 is held as 123400 and gives 1234. Digits beyond the cents are cut, not
                    // rounded.
                    if (!f.IsNull())
                        r = f.AsCurrency().scaled / 100;
                });
    return r;
}

// Loads the texts of one group from its first benefit record, then uses that record's sequence and
// increment to find the adjustment decree and the two counts.
void TrptGiamCaldrim::grupo(TGrupoCaldrim &g)
{
    // Clearing first matters because a group without a record returns early: its line then prints
    // the labels with blank values instead of texts from an earlier run.
    g.qrlDecretoConcessivo.clear();
    g.qrlDecretoAjuste.clear();
    g.qrlICMSMin.clear();
    g.qrlQtdItensIncent.clear();
    g.qrlQtdApurIncent.clear();
    bool achou = false;
    int sequencial = 0, incremento = 0;
    QString decreto, icmsMin;
    trabalho::TComando(m_dm.sqlCon)
        .linhas(QStringLiteral("select T831.T001_SEQUENCIAL sequencial, T831.T002_1_INCREMENTO incremento, T831.T831_DE_BF decreto_cons, "
                               "T831.T831_IND_ICMS_MIN ind_icms_min from T831_QAFBENEFICIOFISCAL T831 "
                               "where (T831.T000_MOVIMENTO = :movimento) and (T831.T831_IND_BF = :indBF) "
                               "order by T831.T001_SEQUENCIAL, T831.T002_1_INCREMENTO"),
                {{"movimento", FbValue(movimento())}, {"indBF", FbValue(g.Grupo)}}, [&](const TDataSet &ds) {
                    // The callback runs for each row, and this guard keeps the first one in the
                    // order of the query; later benefits of the same kind are ignored.
                    if (achou)
                        return;
                    achou = true;
                    sequencial = ds.FieldByName(QStringLiteral("SEQUENCIAL")).AsInteger();
                    incremento = ds.FieldByName(QStringLiteral("INCREMENTO")).AsInteger();
                    decreto = ds.FieldByName(QStringLiteral("DECRETO_CONS")).AsString().trimmed();
                    icmsMin = ds.FieldByName(QStringLiteral("IND_ICMS_MIN")).AsString();
                });
    if (!achou)
        return;
    m_execucao.FlagRelatorioVazio = false;
    // The remainder loses its leading zero, so it is padded back: 2007 gives 7, then 07. Without
    // it the mask would receive six digits and shift the year.
    const QString ano = QString::number(m_relogio().year() % 100).rightJustified(2, QLatin1Char('0'));
    // The number is padded to five digits before the year is added, so that each digit meets its
    // place in the mask: 1234 with year 24 becomes 0123424 and prints as Dec. nº 01.234/24.
    g.qrlDecretoConcessivo = QStringLiteral("Dec. nº ") + format::formatMaskText(kMascaraDecreto, completaEsquerda(decreto, QStringLiteral("0"), 5) + ano);
    // The indicator reads in reverse: 0 means yes, and any other content, an empty one included,
    // prints NÃO.
    g.qrlICMSMin = icmsMin == QLatin1String("0") ? QStringLiteral("SIM") : QStringLiteral("NÃO");

    // The three lookups below share this key, whose names have to match the placeholders in each
    // of their statements.
    const trabalho::Parametros chave{{"movimento", FbValue(movimento())}, {"sequencial", FbValue(sequencial)}, {"incremento", FbValue(incremento)}};
    bool ajuste = false;
    trabalho::TComando(m_dm.sqlCon)
        .linhas(QStringLiteral("select T828.T828_DE_BF_AJ decreto_ajuste from T828_QAFAJUSTEBENEFICIO T828 "
                               "where (T828.T000_MOVIMENTO = :movimento) and (T828.T001_SEQUENCIAL = :sequencial) and "
                               "(T828.T002_1_INCREMENTO = :incremento) order by T828.T002_2_INCREMENTO"),
                chave, [&](const TDataSet &ds) {
                    // Only the adjustment with the lowest T002_2_INCREMENTO is printed. When there
                    // is none the text stays blank from the clearing above.
                    if (ajuste)
                        return;
                    ajuste = true;
                    g.qrlDecretoAjuste = format::formatMaskText(kMascaraDecreto, ds.FieldByName(QStringLiteral("DECRETO_AJUSTE")).AsString().trimmed());
                });
    // Returns the count as text, with 0 for no rows. A group that has a benefit but no items
    // therefore prints 0, unlike a group with no benefit, which prints blank.
    const auto conta = [&](const char *pColuna, const char *pTabela) {
        const FbValue v = trabalho::TComando(m_dm.sqlCon)
                              .valor(QStringLiteral("select count(%1) from %2 where (T000_MOVIMENTO = :movimento) and (T001_SEQUENCIAL = :sequencial) "
                                                    "and (T002_1_INCREMENTO = :incremento)")
                                         .arg(QLatin1String(pColuna), QLatin1String(pTabela)),
                                     chave);
        return QString::number(v.isNull() ? 0 : v.toInt64());
    };
    // Counting the item column leaves out rows where it is null. The next count uses
    // T000_MOVIMENTO, which the filter already forces to a value, so it counts all matching rows.
    g.qrlQtdItensIncent = conta("T829_COD_ITEM", "T829_QAFITEMINCENTIVADO");
    g.qrlQtdApurIncent = conta("T000_MOVIMENTO", "T832_QAFSUBAPURACAOBENEFICIO");
}

// The cents are replaced in place and nothing records that it happened, so a second call would
// divide by a thousand again.
void TrptGiamCaldrim::divideMil()
{
    for (qint64 *v : {&VL_INDUSTRIA, &VL_IMPORTACAO_DIF, &VL_CENTRAL_DISTRIB})
        *v = format::centavosPorMil(*v);
}

// The report has no detail rows: the whole block is drawn in the first-page header, 40 mm high, of
// which the drawing uses the first 30.
void TrptGiamCaldrim::compoe(TRelatorioComposto &pComposto)
{
    TRelatorio &r = qrpGiamCaldrim;
    r.Titulo = QStringLiteral("GUIA DE INFORMAÇÃO E APURAÇÃO DE INCENTIVOS FISCAIS E FINANCEIROS - GIAF");
    r.Unidade = TUnidade::Milimetro;
    r.MargensMm = QMarginsF(15, 5, 15, 5);
    r.QuantidadeLinhas = 0;
    r.CabecalhoPrimeiraPagina = {40, [this](TDesenhoBanda &d, int) { desenha(d); }};
    r.Composto = &pComposto;
    pComposto.Relatorios.push_back(&r);
}

void TrptGiamCaldrim::desenha(TDesenhoBanda &d) const
{
    const double w = d.largura();
    d.texto(0, 0, w, 5, qrpGiamCaldrim.Titulo, Qt::AlignCenter, TFonte{TFace::Fixa, 10, true}, kUmaLinha);
    d.retangulo(0, 6, w, 5);
    d.texto(0, 6, w, 5, QStringLiteral("CALDRIM"), Qt::AlignCenter, kNegrito, kUmaLinha);
    double y = 12;
    // Four rows of 4.5 mm, three for the groups and one for the amounts, take the box from 12 to
    // 30 mm. A fourth group would need a taller box.
    d.retangulo(0, y, w, 4 * kLinha);
    for (const TGrupoCaldrim &g : Grupos) {
        // The number is put in first and takes %1; the five texts then go in with a single call,
        // so a percent sign inside one of them is not read as another placeholder.
        const QString t = QStringLiteral("GIAF %1: %2  ALTERAÇÕES DO BENEFÍCIO:%3  ICMS-MÍNIMO:%4  ITENS: %5  APURAÇÕES:%6")
                              .arg(g.Grupo)
                              .arg(g.qrlDecretoConcessivo, g.qrlDecretoAjuste, g.qrlICMSMin, g.qrlQtdItensIncent, g.qrlQtdApurIncent);
        d.texto(1, y, w - 2, kLinha, t, kEsquerda, TFonte{TFace::Fixa, 7, false}, kUmaLinha);
        y += kLinha;
        d.linha(0, y, w, y);
    }
    // After the loop y stands at 25.5 mm, the top of the last row, which is split into three equal
    // columns.
    const double t = w / 3;
    d.texto(1, y, t, kLinha, QStringLiteral("GIAF 1 (INDÚSTRIA): ") + formataValor(VL_INDUSTRIA), kEsquerda, kTexto, kUmaLinha);
    d.texto(t, y, t, kLinha, QStringLiteral("GIAF 3 (IMPORTAÇÃO): ") + formataValor(VL_IMPORTACAO_DIF), kEsquerda, kTexto, kUmaLinha);
    d.texto(2 * t, y, t, kLinha, QStringLiteral("GIAF 4 (CENTRAL DISTRIB.): ") + formataValor(VL_CENTRAL_DISTRIB), kEsquerda, kTexto, kUmaLinha);
}

// ---------------------------------------------------------------- goods acquisitions

TrptAquisicaoBens::TrptAquisicaoBens(TDM &pDM, TExecucaoGiam &pExecucao) : TSubRelatorioGiam(pDM, pExecucao, QString()) {}

// Codes outside 0 to 3 give an empty text; textosOrigem tests the range before calling and so
// never gets one.
QString TrptAquisicaoBens::textoOrigem(int pOrigem)
{
    switch (pOrigem) {
    case 0: return QStringLiteral("INTERNA");
    case 1: return QStringLiteral("SUL/SUDESTE, EXCETO ES");
    case 2: return QStringLiteral("DEMAIS UNIDADES DA FEDERAÇÃO");
    case 3: return QStringLiteral("EXTERIOR");
    default: return {};
    }
}

// Rows keep their place in the list whatever the order of the records, because a record fills the
// row of its origin instead of being added at the end.
void TrptAquisicaoBens::Geracao()
{
    cdsRelGiamAquisicaoBens.clear();
    // Seeding one row for each known origin makes all four print, in this order, even when the
    // movement has no acquisitions.
    for (int o = 0; o < 4; ++o) {
        TLinhaAquisicaoBens &l = cdsRelGiamAquisicaoBens.emplace_back();
        l.Sequencial = o;
        l.Origem = o;
    }
    // Numbers for rows filled from records continue after the seeds, so the first gets 5. Records
    // of origin 2 and then 0 get 5 and 6, while the list still runs 0, 1, 2, 3.
    int contador = 4;
    using C = TLinhaAquisicaoBens::TCampo;
    trabalho::TComando(m_dm.sqlCon)
        .linhas(QStringLiteral("select T000_MOVIMENTO, T001_SEQUENCIAL, T806_IND_ORIG, T806_VL_ATV, T806_VL_EEL, T806_VL_OUT, T806_VL_COM "
                               "from T806_QABAQUISICAOBEM where (T000_MOVIMENTO = :Movimento) order by T001_SEQUENCIAL"),
                {{"Movimento", FbValue(movimento())}}, [&](const TDataSet &ds) {
                    m_execucao.FlagRelatorioVazio = false;
                    const int origem = ds.FieldByName(QStringLiteral("T806_IND_ORIG")).AsInteger();
                    // A second record of the same origin finds the same row and replaces its
                    // amounts, so the last one by T001_SEQUENCIAL is the one printed.
                    auto it = std::find_if(cdsRelGiamAquisicaoBens.begin(), cdsRelGiamAquisicaoBens.end(),
                                           [origem](const TLinhaAquisicaoBens &l) { return l.Origem == origem; });
                    // An origin outside the seeded four gets its own row at the end. The iterator
                    // is taken again because adding an element can invalidate the earlier one.
                    if (it == cdsRelGiamAquisicaoBens.end()) {
                        cdsRelGiamAquisicaoBens.emplace_back();
                        it = cdsRelGiamAquisicaoBens.end() - 1;
                    }
                    it->Sequencial = ++contador;
                    it->Tipo = 1;
                    it->Origem = origem;
                    it->Valores[C::EnergiaEletrica] = VerificaCentavos(centavosDe(ds.FieldByName(QStringLiteral("T806_VL_EEL"))));
                    it->Valores[C::Comunicacoes] = VerificaCentavos(centavosDe(ds.FieldByName(QStringLiteral("T806_VL_COM"))));
                    it->Valores[C::Outros] = VerificaCentavos(centavosDe(ds.FieldByName(QStringLiteral("T806_VL_OUT"))));
                    it->Valores[C::AtivoFixo] = VerificaCentavos(centavosDe(ds.FieldByName(QStringLiteral("T806_VL_ATV"))));
                });
}

// Gives one text per row, in row order. A row with an unknown origin repeats the text above it:
// origins 0, 1, 2, 3, 7 print EXTERIOR on both the fourth and the fifth rows.
QStringList TrptAquisicaoBens::textosOrigem() const
{
    QStringList r;
    QString anterior;
    for (const TLinhaAquisicaoBens &l : cdsRelGiamAquisicaoBens) {
        if (l.Origem >= 0 && l.Origem <= 3)
            anterior = textoOrigem(l.Origem);
        r << anterior;
    }
    return r;
}

// Each amount is divided on its own, seeded rows included, where the figures are overwritten in
// place.
void TrptAquisicaoBens::divideMil()
{
    for (TLinhaAquisicaoBens &l : cdsRelGiamAquisicaoBens)
        for (qint64 &v : l.Valores)
            v = format::centavosPorMil(v);
}

void TrptAquisicaoBens::compoe(TRelatorioComposto &pComposto)
{
    // The texts and the row count are fixed here, so rows added after this call would not be
    // printed.
    m_origens = textosOrigem();
    TRelatorio &r = qrpAquisicaoBens;
    r.Titulo = QStringLiteral("GUIA DE INFORMAÇÃO E APURAÇÃO DO ICMS - GIAM");
    r.Unidade = TUnidade::Milimetro;
    r.MargensMm = QMarginsF(15, 5, 15, 17);
    r.QuantidadeLinhas = int(cdsRelGiamAquisicaoBens.size());
    r.CabecalhoPrimeiraPagina = {17, [this](TDesenhoBanda &d, int) { desenhaTitulo(d); }};
    r.Detalhe = {kLinha, [this](TDesenhoBanda &d, int i) {
                     // The report supplies the row index, so it is checked against the current
                     // list before use, in case the list has shrunk since the count was set.
                     if (size_t(i) >= cdsRelGiamAquisicaoBens.size())
                         return;
                     const TLinhaAquisicaoBens &l = cdsRelGiamAquisicaoBens[size_t(i)];
                     // The four amount columns take 32 mm each at the right and the origin gets
                     // the rest: a 180 mm band leaves 52 mm. desenhaTitulo repeats this sum, and
                     // both have to change together for the rules to line up.
                     const double w = d.largura(), wo = w - 4 * 32;
                     d.retangulo(0, 0, w, kLinha);
                     d.texto(1, 0, wo - 1, kLinha, m_origens.value(i), kEsquerda, kTexto, kUmaLinha);
                     // Amounts are taken by position, so the order of the TCampo values has to
                     // match the headings listed in desenhaTitulo.
                     for (int c = 0; c < 4; ++c) {
                         const double x = wo + c * 32;
                         d.linha(x, 0, x, kLinha);
                         d.texto(x, 0, 31, kLinha, formataValor(l.Valores[size_t(c)]), kDireita, kTexto, kUmaLinha);
                     }
                 }};
    r.Composto = &pComposto;
    pComposto.Relatorios.push_back(&r);
}

// The last box runs from 12 to 17 mm, which is the header height given in compoe, so the first
// detail row touches it with no gap.
void TrptAquisicaoBens::desenhaTitulo(TDesenhoBanda &d) const
{
    const double w = d.largura(), wo = w - 4 * 32;
    d.texto(0, 0, w, 5, qrpAquisicaoBens.Titulo, Qt::AlignCenter, TFonte{TFace::Fixa, 10, true}, kUmaLinha);
    d.retangulo(0, 6, w, 5);
    d.texto(0, 6, w, 5, QStringLiteral("UTILIZAÇÃO DO CRÉDITO DA AQUISIÇÃO DE BENS PARA USO/CONSUMO OU ATIVO FIXO"), Qt::AlignCenter, kNegrito, kUmaLinha);
    d.retangulo(0, 12, w, 5);
    d.texto(1, 12, wo - 1, 5, QStringLiteral("ORIGEM"), kEsquerda, kTexto, kUmaLinha);
    const QStringList t = {QStringLiteral("ENERGIA ELÉTRICA"), QStringLiteral("COMUNICAÇÕES"), QStringLiteral("OUTROS"), QStringLiteral("ATIVO FIXO")};
    for (int c = 0; c < 4; ++c) {
        const double x = wo + c * 32;
        d.linha(x, 12, x, 17);
        d.texto(x, 12, 32, 5, t[c], Qt::AlignCenter, kTexto, kUmaLinha);
    }
}

// ---------------------------------------------------------------- accumulated credit

TrptGiamCreditoAcumulado::TrptGiamCreditoAcumulado(TDM &pDM, TExecucaoGiam &pExecucao) : TSubRelatorioGiam(pDM, pExecucao, QStringLiteral("1/4")) {}

// The four balances come from one record of T807, while the lines below them are sums over T808
// and T809. No balance is recalculated here from those sums.
void TrptGiamCreditoAcumulado::Geracao()
{
    using C = TLinhaCreditoAcumulado::TCampo;
    auto &v = cdsRelGiamCreditoAcumulado.Valores;
    // Starting from zero covers a movement without a T807 record, where the callback never runs
    // and old balances would remain.
    v.fill(0);
    bool primeira = true;
    trabalho::TComando(m_dm.sqlCon)
        .linhas(QStringLiteral("select T000_MOVIMENTO, T001_SEQUENCIAL, T807_VL_REM, T807_VL_ACUM, T807_VL_PU, T807_VL_TUT, T807_VL_SLD "
                               "from T807_QCCCREDITOACUMULADO where (T000_MOVIMENTO = :Movimento) order by T001_SEQUENCIAL"),
                {{"Movimento", FbValue(movimento())}}, [&](const TDataSet &ds) {
                    // Only the first record by T001_SEQUENCIAL supplies the balances.
                    if (!primeira)
                        return;
                    primeira = false;
                    const qint64 rem = centavosDe(ds.FieldByName(QStringLiteral("T807_VL_REM")));
                    const qint64 acum = centavosDe(ds.FieldByName(QStringLiteral("T807_VL_ACUM")));
                    const qint64 tut = centavosDe(ds.FieldByName(QStringLiteral("T807_VL_TUT")));
                    const qint64 sld = centavosDe(ds.FieldByName(QStringLiteral("T807_VL_SLD")));
                    // A record whose four balances are all zero does not count as content. The
                    // sums below follow another rule: any sum that is not null clears the flag.
                    if (rem != 0 || acum != 0 || tut != 0 || sld != 0)
                        m_execucao.FlagRelatorioVazio = false;
                    v[C::ValorAnterior] = VerificaCentavos(rem);
                    v[C::ValorAcumulado] = VerificaCentavos(acum);
                    v[C::ValorUtilizado] = VerificaCentavos(tut);
                    v[C::ValorRemanescente] = VerificaCentavos(sld);
                });
    // Returns a sum in cents, or 0 when it is null, and clears the empty flag as a side effect
    // when there is a value.
    const auto soma = [&](const QString &pSql, trabalho::Parametros pParametros) -> qint64 {
        const FbValue s = trabalho::TComando(m_dm.sqlCon).valor(pSql, std::move(pParametros));
        if (s.isNull())
            return 0;
        m_execucao.FlagRelatorioVazio = false;
        const FbNumeric n = s.toNumeric();
        qint64 c = n.unscaled;
        // The value is a whole number plus a count of decimals, brought to two by one of the
        // loops: 123456 with 4 decimals is cut to 1234, and 5 with none grows to 500. With exactly
        // two decimals neither loop runs.
        for (int i = n.decimals; i > 2; --i)
            c /= 10;
        for (int i = n.decimals; i < 2; ++i)
            c *= 10;
        return VerificaCentavos(c);
    };
    const FbValue m(movimento());
    v[C::SaidasExterior] = soma(QStringLiteral("select sum(T808_VL_CA_EX) from T808_QCCCREDITOACUMULADOPER where (T000_MOVIMENTO = :Movimento)"),
                                {{"Movimento", m}});
    v[C::OutrasSituacoes] = soma(QStringLiteral("select sum(T808_VL_CA_OS) from T808_QCCCREDITOACUMULADOPER where (T000_MOVIMENTO = :Movimento)"),
                                 {{"Movimento", m}});
    // The position in this list is the code searched in T809_IND_UT, 0 for PagtoDebProp up to 4
    // for TransfTerceiros. Reordering it would put amounts under the wrong labels.
    const C usos[] = {C::PagtoDebProp, C::PagtoDebTerc, C::CompensacaoDeb, C::TransfTitularDV, C::TransfTerceiros};
    for (int u = 0; u < 5; ++u)
        v[usos[u]] = soma(QStringLiteral("select sum(T809_VL_UT) as VL_UT from T809_QCCCREDITOACUMULADOUTILIZ where (T000_MOVIMENTO = :Movimento) and "
                                         "(T809_IND_UT = :IND_UT)"),
                          {{"Movimento", m}, {"IND_UT", FbValue(u)}});
    GeracaoCdgBarra();
}

void TrptGiamCreditoAcumulado::AtribuirTextoCodigoDeBarras(const QString &pTexto) { defineComplemento(pTexto); }

// Balances and lines are divided separately, so the printed lines may differ slightly from a
// divided total where digits are lost.
void TrptGiamCreditoAcumulado::divideMil()
{
    for (qint64 &x : cdsRelGiamCreditoAcumulado.Valores)
        x = format::centavosPorMil(x);
}

// With no detail rows, the header band has to hold everything: 43 mm of block, a gap of 2 mm and
// the footer's height. The same base constant places the footer in desenha, which keeps the two in
// step.
void TrptGiamCreditoAcumulado::compoe(TRelatorioComposto &pComposto)
{
    TRelatorio &r = qrpGiamCreditoAcumulado;
    r.Unidade = TUnidade::Milimetro;
    r.MargensMm = QMarginsF(15, 0, 15, 10);
    r.QuantidadeLinhas = 0;
    r.CabecalhoPrimeiraPagina = {kBaseCreditoAcumulado + 2 + kAlturaRodape, [this](TDesenhoBanda &d, int) { desenha(d); }};
    atribuiSimbolo(r);
    r.Composto = &pComposto;
    pComposto.Relatorios.push_back(&r);
}

void TrptGiamCreditoAcumulado::desenha(TDesenhoBanda &d) const
{
    using C = TLinhaCreditoAcumulado::TCampo;
    const auto &v = cdsRelGiamCreditoAcumulado.Valores;
    const double w = d.largura();
    d.retangulo(0, 0, w, 5);
    d.texto(0, 0, w, 5, QStringLiteral("UTILIZACAO DO CRÉDITO ACUMULADO"), Qt::AlignCenter, kNegrito, kUmaLinha);
    d.retangulo(0, 6, w, kBaseCreditoAcumulado - 6);
    const QStringList cab = {QStringLiteral("CRÉDITO ANTERIOR"), QStringLiteral("CRÉDITO OBTIDO"), QStringLiteral("CRÉDITO UTILIZADO"),
                             QStringLiteral("CRÉDITO RESTANTE")};
    // Pairs each heading in cab with its value by position, so both lists must keep the same
    // order.
    const C topo[] = {C::ValorAnterior, C::ValorAcumulado, C::ValorUtilizado, C::ValorRemanescente};
    const double q = w / 4;
    for (int c = 0; c < 4; ++c) {
        d.texto(c * q, 6, q, kLinha, cab[c], Qt::AlignCenter, kNegrito, kUmaLinha);
        d.texto(c * q, 6 + kLinha, q - 2, kLinha, formataValor(v[topo[c]]), kDireita, kTexto, kUmaLinha);
    }
    const double y0 = kTopoLinhasCreditoAcumulado, h = w / 2;
    d.linha(0, y0, w, y0);
    d.linha(h, y0, h, kBaseCreditoAcumulado);
    d.texto(0, y0, h, kLinha, QStringLiteral("ACUMULAÇÃO DO PERÍODO"), Qt::AlignCenter, kNegrito, kUmaLinha);
    d.texto(h, y0, h, kLinha, QStringLiteral("UTILIZAÇÃO NO PERÍODO"), Qt::AlignCenter, kNegrito, kUmaLinha);
    // The x argument picks the half, 0 for accumulation or h for use, and i the row below the
    // heading. Row 4 starts at 16 + 22.5 = 38.5 mm and ends on the frame at 43. The amount takes
    // 28 mm of the last 30, leaving 2 mm before the edge.
    const auto linha = [&](double x, int i, const QString &rotulo, C c) {
        const double y = y0 + kLinha * (i + 1);
        d.texto(x + 1, y, h - 30, kLinha, rotulo, kEsquerda, TFonte{TFace::Fixa, 7, false}, kUmaLinha);
        d.texto(x + h - 30, y, 28, kLinha, formataValor(v[c]), kDireita, kTexto, kUmaLinha);
    };
    linha(0, 0, QStringLiteral("SAÍDAS PARA O EXTERIOR"), C::SaidasExterior);
    linha(0, 1, QStringLiteral("OUTRAS SITUAÇÕES"), C::OutrasSituacoes);
    linha(h, 0, QStringLiteral("PAGAMENTO DE DÉBITO PRÓPRIO"), C::PagtoDebProp);
    linha(h, 1, QStringLiteral("PAGAMENTO DE DÉBITO DE TERCEIROS"), C::PagtoDebTerc);
    linha(h, 2, QStringLiteral("COMPENSAÇÃO DE DÉBITO"), C::CompensacaoDeb);
    linha(h, 3, QStringLiteral("TRANSFERÊNCIA PARA MESMO TITULAR/DV"), C::TransfTitularDV);
    linha(h, 4, QStringLiteral("TRANSFERÊNCIA PARA TERCEIROS"), C::TransfTerceiros);
    desenhaRodape(d, kBaseCreditoAcumulado + 2);
}

} // namespace tavir
