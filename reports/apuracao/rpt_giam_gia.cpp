/*
 * Lays out a fixed grid of 26 units for each direction, fills it from the database and hands it to
 * the composite as two reports. Geracao creates the lines and preenche writes amounts into them by
 * position, so a unit without records keeps its line with zeros. compoe then builds the symbol
 * text from the same lines and registers both reports, whose callbacks read the lines when a band
 * is drawn. Geracao has to run first, and divideMil, when wanted, between it and compoe.
 */
#include "reports/apuracao/rpt_giam_gia.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/field.h"
#include "platform/format/money.h"

namespace tavir {

namespace gia_giam {
using namespace giam;

constexpr TEstiloTexto kQuebra{true, true, 0};
constexpr double kLinha = 4.5;

using C = TLinhaGiamGia::TCampo;
// The order here is both the column order on paper and the order inside the symbol text; the
// titles in desenhaTitulo and the counts in desenhaLinha have to change with it.
constexpr C kCamposEntrada[] = {C::ValorContabil, C::BaseCalculo, C::Outras, C::SubstPetroEner, C::SubstOutrosProd};
constexpr C kCamposSaida[] = {C::ValorContabilNContrib, C::ValorContabilContrib, C::BaseCalculoNContrib, C::BaseCalculoContrib, C::OutrasSaidas,
                              C::Substituicao};

} // namespace gia_giam
using namespace gia_giam;

const QStringList &TrptGiamGia::UFs()
{
    // A unit's position is its line index within a direction, and the literal 26 in preenche and
    // compoe relies on this list's length.
    static const QStringList u = QStringLiteral("AC AL AM AP BA CE DF ES GO MA MG MS MT PA PB PI PR RJ RN RO RR RS SC SE SP TO").split(QLatin1Char(' '));
    return u;
}

TrptGiamGia::TrptGiamGia(TDM &pDM, TExecucaoGiam &pExecucao) : TSubRelatorioGiam(pDM, pExecucao, QStringLiteral("4/4"))
{
    qrpGIAEntradas.Titulo = QStringLiteral("GUIA DE INFORMAÇÕES DAS OPERAÇÕES E PRESTAÇÕES INTERESTADUAIS - GIA");
    qrpGiaSaidas.Titulo = qrpGIAEntradas.Titulo;
}

void TrptGiamGia::Geracao()
{
    cdsRelGiamGia.clear();
    for (int oper = 0; oper < 2; ++oper)
        for (const QString &uf : UFs()) {
            TLinhaGiamGia &l = cdsRelGiamGia.emplace_back();
            // The size already includes the new line, so the numbering runs from 1 to 52 across
            // both directions.
            l.Sequencial = int(cdsRelGiamGia.size());
            l.Ind_Oper = oper;
            l.UF = uf;
        }
    // Both fills come after the whole grid exists, because preenche addresses lines by index and
    // adds none.
    preenche(0);
    preenche(1);
}

void TrptGiamGia::preenche(int pIndOper)
{
    // Marks the units already written in this direction, so that a second row for the same unit
    // can be reported.
    std::vector<bool> preenchida(UFs().size(), false);
    trabalho::TComando(m_dm.sqlCon)
        .linhas(QStringLiteral("select T520.T520_IND_OPER, T521.T521_UF, T521.T521_VL_CONT_C_UF, T521.T521_VL_CONT_NC_UF, "
                               "T521.T521_VL_BC_ICMS_C_UF, T521.T521_VL_BC_ICMS_NC_UF, T521.T521_VL_OUT_ICMS_UF, T521.T521_VL_ICMS_PETR_UF, "
                               "T521.T521_VL_ICMS_EEL_UF, T521.T521_VL_ICMS_ST_OUT_UF, T521.T521_VL_ICMS_ST_UF "
                               "from T520_GIEFICMSINTERESTADUALES T520 join T521_GIEFICMSINTERESTADUALUF T521 on "
                               "(T521.T000_MOVIMENTO = T520.T000_MOVIMENTO) and (T521.T001_SEQUENCIAL = T520.T001_SEQUENCIAL) and "
                               "(T521.T002_1_INCREMENTO = T520.T002_1_INCREMENTO) "
                               "where (T520.T000_MOVIMENTO = :Movimento) and (T520.T520_IND_OPER = :Ind_OPER) "
                               "order by T520.T001_SEQUENCIAL, T520.T002_1_INCREMENTO, T521.T002_2_INCREMENTO"),
                {{"Movimento", FbValue(movimento())}, {"Ind_OPER", FbValue(pIndOper)}}, [&](const TDataSet &ds) {
                    // Set before the unit is checked, so even a row that is then discarded makes
                    // the report count as not empty.
                    m_execucao.FlagRelatorioVazio = false;
                    const QString uf = ds.FieldByName(QStringLiteral("T521_UF")).AsString();
                    const QString origem =
                        QStringLiteral("Operações interestaduais da GIAM (%1): UF \"%2\"").arg(pIndOper == 0 ? QStringLiteral("entradas") : QStringLiteral("saídas"), uf);
                    // The match is exact; a unit missing from the list, such as PE, gives -1 and
                    // its row is reported and skipped.
                    const qsizetype i = UFs().indexOf(uf);
                    if (i < 0) {
                        registraDescarte(origem + QStringLiteral(" fora da lista de unidades, não impressa"));
                        return;
                    }
                    // A repeated unit is not summed: the later row in the query's order replaces
                    // the earlier amounts.
                    if (preenchida[size_t(i)])
                        registraDescarte(origem + QStringLiteral(" substituída por uma linha posterior"));
                    preenchida[size_t(i)] = true;
                    // Currency carries four decimals, so dividing by 100 leaves cents and cuts the
                    // rest: 12.3456 is 123456 scaled and becomes 1234.
                    const auto v = [&](const char *c) { return ds.FieldByName(QLatin1String(c)).AsCurrency().scaled / 100; };
                    TLinhaGiamGia &l = cdsRelGiamGia[size_t(pIndOper * 26 + i)];
                    auto &x = l.Valores;
                    if (pIndOper == 0) {
                        // Entries print one amount for contributors and non-contributors together,
                        // while the exits below keep them in separate columns.
                        x[C::ValorContabil] = VerificaCentavos(v("T521_VL_CONT_C_UF") + v("T521_VL_CONT_NC_UF"));
                        x[C::BaseCalculo] = VerificaCentavos(v("T521_VL_BC_ICMS_C_UF") + v("T521_VL_BC_ICMS_NC_UF"));
                        x[C::Outras] = VerificaCentavos(v("T521_VL_OUT_ICMS_UF"));
                        x[C::SubstPetroEner] = VerificaCentavos(v("T521_VL_ICMS_PETR_UF") + v("T521_VL_ICMS_EEL_UF"));
                        x[C::SubstOutrosProd] = VerificaCentavos(v("T521_VL_ICMS_ST_OUT_UF"));
                    } else {
                        x[C::ValorContabilNContrib] = VerificaCentavos(v("T521_VL_CONT_NC_UF"));
                        x[C::ValorContabilContrib] = VerificaCentavos(v("T521_VL_CONT_C_UF"));
                        x[C::BaseCalculoNContrib] = VerificaCentavos(v("T521_VL_BC_ICMS_NC_UF"));
                        x[C::BaseCalculoContrib] = VerificaCentavos(v("T521_VL_BC_ICMS_C_UF"));
                        x[C::OutrasSaidas] = VerificaCentavos(v("T521_VL_OUT_ICMS_UF"));
                        x[C::Substituicao] = VerificaCentavos(v("T521_VL_ICMS_ST_UF"));
                    }
                });
}

// Joins unit and amounts with no separator, so a reader depends on the fixed order of lines and
// fields. The amounts are taken as they stand, which is why divideMil has to come before compoe.
void TrptGiamGia::MontarComplementoRodape()
{
    QString t;
    for (const TLinhaGiamGia &l : cdsRelGiamGia) {
        t += l.UF;
        if (l.Ind_Oper == 0)
            for (C c : kCamposEntrada)
                t += textoValor(l.Valores[c]);
        else
            for (C c : kCamposSaida)
                t += textoValor(l.Valores[c]);
    }
    defineComplemento(t);
}

// Converts the lines in place; a second call would reduce the amounts again.
void TrptGiamGia::divideMil()
{
    for (TLinhaGiamGia &l : cdsRelGiamGia)
        for (qint64 &v : l.Valores)
            v = format::centavosPorMil(v);
}

// The composite receives pointers to this object's two reports and their callbacks capture this,
// so the object must outlive the printing. Each call appends both reports again.
void TrptGiamGia::compoe(TRelatorioComposto &pComposto)
{
    defineIdentificacao();
    GeracaoCdgBarra();
    MontarComplementoRodape();
    // Turns a row number within a report into a line of the shared vector, starting at 0 for
    // entries and 26 for exits. The bound check leaves rows undrawn when Geracao has not run.
    const auto linha = [this](int pBase) {
        return [this, pBase](TDesenhoBanda &d, int i) {
            if (size_t(pBase + i) < cdsRelGiamGia.size())
                desenhaLinha(d, cdsRelGiamGia[size_t(pBase + i)]);
        };
    };
    TRelatorio &e = qrpGIAEntradas;
    e.Unidade = TUnidade::Milimetro;
    e.MargensMm = QMarginsF(15, 18, 15, 17);
    e.QuantidadeLinhas = 26;
    // The title block ends at 30 + 4.5 + 7 = 41.5 mm, just inside the 42 mm band; the exits end at
    // 13.5 within 14.
    e.CabecalhoPrimeiraPagina = {42, [this](TDesenhoBanda &d, int) { desenhaTitulo(d, false); }};
    e.Detalhe = {kLinha, linha(0)};
    e.Composto = &pComposto;
    TRelatorio &s = qrpGiaSaidas;
    s.Unidade = TUnidade::Milimetro;
    s.MargensMm = QMarginsF(15, 1, 15, 12);
    s.QuantidadeLinhas = 26;
    s.CabecalhoPrimeiraPagina = {14, [this](TDesenhoBanda &d, int) { desenhaTitulo(d, true); }};
    s.Detalhe = {kLinha, linha(26)};
    // Only the exits report gets the footer and the symbol, so they appear once for the pair.
    s.RodapePagina = {kAlturaRodape, [this](TDesenhoBanda &d, int) { desenhaRodape(d, 0); }};
    atribuiSimbolo(s);
    s.Composto = &pComposto;
    pComposto.Relatorios.push_back(&e);
    pComposto.Relatorios.push_back(&s);
}

void TrptGiamGia::desenhaTitulo(TDesenhoBanda &d, bool pSaida) const
{
    const double w = d.largura();
    double y = 0;
    if (!pSaida) {
        desenhaCabecalho(d, 0, 22);
        d.texto(0, 24, w, 5, qrpGIAEntradas.Titulo, Qt::AlignCenter, TFonte{TFace::Fixa, 10, true}, kUmaLinha);
        y = 30;
    } else {
        y = 2;
    }
    d.retangulo(0, y, w, 4.5);
    d.texto(0, y, w, 4.5, pSaida ? QStringLiteral("SAÍDAS E PRESTAÇÕES INTERESTADUAIS") : QStringLiteral("ENTRADAS E AQUISIÇÕES INTERESTADUAIS"),
            Qt::AlignCenter, kNegrito, kUmaLinha);
    y += 4.5;
    const QStringList titulos =
        pSaida ? QStringList{QStringLiteral("UF"), QStringLiteral("VALOR CONTÁBIL\nÑ-CONTRIBUINTE"), QStringLiteral("VALOR CONTÁBIL\nCONTRIBUINTE"),
                             QStringLiteral("BASE DE CÁLCULO\nÑ-CONTRIBUINTE"), QStringLiteral("BASE DE CÁLCULO\nCONTRIBUINTE"), QStringLiteral("OUTRAS"),
                             QStringLiteral("SUBSTITUIÇÃO")}
               : QStringList{QStringLiteral("UF"), QStringLiteral("VALOR\nCONTÁBIL"), QStringLiteral("BASE DE\nCÁLCULO"), QStringLiteral("OUTRAS"),
                             QStringLiteral("SUBSTITUÇÃO\nPETRÓLEO/ENERGIA"), QStringLiteral("SUBSTITUIÇÃO\nOUTROS PRODUTOS")};
    // The unit column is fixed and the rest is shared equally: a 180 mm band gives entries 170 / 5
    // = 34 mm a column. desenhaLinha repeats this sum, so both must agree for titles to sit over
    // their amounts.
    const double wu = 10, wc = (w - wu) / (titulos.size() - 1);
    d.retangulo(0, y, w, 7);
    for (int c = 0; c < titulos.size(); ++c)
        d.texto(c == 0 ? 0 : wu + (c - 1) * wc, y, c == 0 ? wu : wc, 7, titulos[c], Qt::AlignCenter, TFonte{TFace::Fixa, 6.5, true}, kQuebra);
}

void TrptGiamGia::desenhaLinha(TDesenhoBanda &d, const TLinhaGiamGia &l) const
{
    const double w = d.largura();
    // Must equal the length of the field list chosen below, since it bounds the index into it.
    const int n = l.Ind_Oper == 0 ? 5 : 6;
    const double wu = 10, wc = (w - wu) / n;
    d.retangulo(0, 0, w, kLinha);
    d.texto(0, 0, wu, kLinha, l.UF, Qt::AlignCenter, kTexto, kUmaLinha);
    for (int c = 0; c < n; ++c) {
        const double x = wu + c * wc;
        d.linha(x, 0, x, kLinha);
        // The text box stops 1 mm short of the column edge, keeping right-aligned amounts off the
        // next vertical line.
        d.texto(x, 0, wc - 1, kLinha, formataValor(l.Valores[l.Ind_Oper == 0 ? kCamposEntrada[c] : kCamposSaida[c]]), kDireita, kTexto, kUmaLinha);
    }
}

} // namespace tavir
