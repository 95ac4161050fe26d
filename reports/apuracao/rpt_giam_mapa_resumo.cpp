/*
 * Summarises the month's operations by class and by day, for entries and exits, on a single sheet.
 * Geracao creates the lines, lets preenche fill them from the database, then turns them into
 * formatted texts stored in m_celulas under label names. Both the drawing and the symbol text read
 * those cells, never the lines, so the two agree. Geracao therefore has to run before compoe,
 * which builds the symbol text and registers the report.
 */
#include "reports/apuracao/rpt_giam_mapa_resumo.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/field.h"
#include "platform/format/money.h"

namespace tavir {

namespace mapa_resumo_giam {
using namespace giam;


// Lancamento and Valor are the keys under which Geracao stores the count and the amount; they must
// be unique, as a repeated key would overwrite another cell.
struct TClasse
{
    const char *Codigo, *Legenda, *Lancamento, *Valor;
};

// Table order fixes the order of the generated lines and the place on the sheet, first half on the
// left. The length 12 is written out in OrdemLeitura, Geracao and desenha, so a new class means
// changing all three.
const TClasse kEntradas[] = {
    {"EA10", "COMPRA", "qrlEntLancCompra", "qrlEntVLCompra"},
    {"EA20", "DEV. VENDA", "qrlEntLancDevVenda", "qrlEntVLDevVenda"},
    {"EA30", "RETORNO", "qrlEntLancRetorno", "qrlEntVlRetorno"},
    {"EA40", "DEV. REMESSA", "qrlEntLancDevRemes", "qrlEntVlDevRemes"},
    {"EA50", "ENTRADA", "qrlEntLancEntrada", "qrlEntVlEntrada"},
    {"EA60", "TRANSFERÊNCIA", "qrlEntLancTransfer", "qrlEntVlTransfer"},
    {"EA65", "AJUSTE", "qrlEntLancAjuste", "qrlEntVlAjuste"},
    {"EA70", "AQUISIÇÃO", "qrlEntLancAquis", "qrlEntVlAquis"},
    {"EA80", "ANULAÇÃO", "qrlEntLancAnula", "qrlEntVLAnula"},
    {"EA90", "FINANCEIRA", "qrlEntLancFinanc", "qrlEntVlFinanc"},
    {"EA91", "RESSARCIMENTO", "qrlEntLancRessarc", "qrlEntVlRessarc"},
    {"EA99", "OUTRAS", "qrlEntLancOutras", "qrlEntVlOutras"},
};
// Same rules as the entries table, with the length 11 written out in the same places. Being odd,
// it leaves the last right-hand place without a class.
const TClasse kSaidas[] = {
    {"SP10", "VENDA", "qrlSaiLancVenda", "qrlSaiVLVenda"},
    {"SP20", "DEV. COMPRA", "qrlSaiLancDevCompra", "qrlSaiVLDevCompra"},
    {"SP30", "REMESSA", "qrlSaiLancRemessa", "qrlSaiVlRemessa"},
    {"SP50", "RETORNO", "qrlSaiLancRetorno", "qrlSaiVlDevRetorno"},
    {"SP60", "TRANSFERÊNCIA", "qrlSaiLancTranfer", "qrlSaiVlTransfer"},
    {"SP65", "AJUSTE", "qrlSaiLancAjuste", "qrlSaiVlAjuste"},
    {"SP70", "PRESTAÇÃO", "qrlSaiLanPrestacao", "qrlSaiVlPrestacao"},
    {"SP80", "ANULAÇÃO", "qrlSaiLancAnulacao", "qrlSaiVlAnulacao"},
    {"SP90", "FINANCEIRA", "qrlSaiLancFinanceira", "qrlSaiVLFinanceira"},
    {"SP91", "RESSARCIMENTO", "qrlSaiLancRessarc", "qrlSaiVlRessarc"},
    {"SP99", "OUTRAS", "qrlSaiLancOutras", "qrlSaiVlOutras"},
};

QString dois(int d) { return QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0')); }
//! The date, count and value labels of a day.
QStringList rotulosDia(bool pSaida, int pDia)
{
    const QString k = dois(pDia);
    if (pSaida)
        return {QStringLiteral("qrlSai") + k, QStringLiteral("qrlLancSai") + k, QStringLiteral("qrlVlSai") + k};
    // The entries' date label has no direction in its name: day 7 gives qrl07, qrlLancEnt07 and
    // qrlVlEnt07, against qrlSai07 for the exits.
    return {QStringLiteral("qrl") + k, QStringLiteral("qrlLancEnt") + k, QStringLiteral("qrlVlEnt") + k};
}
//! The left column's index then the right column's, line by line.
int leitura(int pPosicao, int pMetade) { return pPosicao % 2 == 0 ? pPosicao / 2 : pMetade + pPosicao / 2; }

QString textoLancamento(double v) { return QString::number(v, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')); }

} // namespace mapa_resumo_giam
using namespace mapa_resumo_giam;

// Built on the first call and kept; the codes stay in table order, which Geracao relies on when it
// pairs lines with kEntradas by position.
const QStringList &TrptGiamMapaResumo::ClassesEntrada()
{
    static const QStringList c = [] {
        QStringList l;
        for (const TClasse &k : kEntradas)
            l << QLatin1String(k.Codigo);
        return l;
    }();
    return c;
}

const QStringList &TrptGiamMapaResumo::ClassesSaida()
{
    static const QStringList c = [] {
        QStringList l;
        for (const TClasse &k : kSaidas)
            l << QLatin1String(k.Codigo);
        return l;
    }();
    return c;
}

// Lists the cell names as the eye reads the sheet, row by row across both columns, while the
// tables and the days run down each column. The order of the sections must follow desenha.
const QStringList &TrptGiamMapaResumo::OrdemLeitura()
{
    static const QStringList o = [] {
        QStringList l;
        const auto classes = [&l](const TClasse *pClasses, int n) {
            for (int i = 0; i < n; ++i) {
                // With 11 classes the half is 6, so the indices come out as 0, 6, 1, 7 and so on,
                // ending with 5, which has no partner on the right.
                const TClasse &c = pClasses[leitura(i, (n + 1) / 2)];
                l << QString::fromUtf8(c.Lancamento) << QString::fromUtf8(c.Valor);
            }
        };
        // With a half of 16 the days come out as 1, 17, 2, 18 and so on, ending with 16.
        const auto dias = [&l](bool pSaida) {
            for (int i = 0; i < 31; ++i)
                l << rotulosDia(pSaida, 1 + leitura(i, 16));
        };
        classes(kEntradas, 12);
        dias(false);
        classes(kSaidas, 11);
        dias(true);
        return l;
    }();
    return o;
}

TrptGiamMapaResumo::TrptGiamMapaResumo(TDM &pDM, TExecucaoGiam &pExecucao) : TSubRelatorioGiam(pDM, pExecucao, QStringLiteral("2/4"))
{
    qrpMapaResumo.Titulo = QStringLiteral("MAPA-RESUMO DE OPERAÇÕES - ICMS");
}

void TrptGiamMapaResumo::Geracao(int Qtde_DM, int Mes, int Ano)
{
    cdsRelGiamMapaResumoICMS.clear();
    // The sheet has places for 31 days, so a larger count is cut and a negative one becomes zero.
    const int dias = std::clamp(Qtde_DM, 0, 31);
    int seq = 0;
    // The returned reference holds only until the next line is added, as the vector may then move;
    // callers use it at once.
    const auto linha = [&](int mro, int oper) -> TLinhaMapaResumoGiam & {
        TLinhaMapaResumoGiam &l = cdsRelGiamMapaResumoICMS.emplace_back();
        l.Sequencial = ++seq;
        l.IND_MRO = mro;
        l.IND_OPER = oper;
        return l;
    };
    // For a 30-day month this makes 12 + 30 + 11 + 30 = 83 lines, and the loop that composes the
    // cells must walk them in the same order.
    for (int oper = 0; oper < 2; ++oper) {
        for (const QString &c : oper == 0 ? ClassesEntrada() : ClassesSaida())
            linha(1, oper).CLASSEOPERACAO = c;
        for (int d = 1; d <= dias; ++d)
            linha(2, oper).DATA = QDate(Ano, Mes, d);
    }
    // All four fills come before the cells are composed, since a cell is a text copy and would not
    // see a later change.
    preenche(1, 0);
    preenche(2, 0);
    preenche(1, 1);
    preenche(2, 1);

    // The cells, walking the grid in its order; the days the month lacks stay blank.
    m_celulas.clear();
    const bool dividir = m_execucao.FlagDividirGIAM;
    // The reduction applies to the printed text only; the lines keep their full cents.
    const auto valor = [dividir](qint64 v) { return formataValor(dividir ? format::centavosPorMil(v) : v); };
    // Follows the lines as they were created. It advances only for days that have a line, so with
    // 30 days the exits start at 12 + 30 = 42.
    size_t k = 0;
    for (int oper = 0; oper < 2; ++oper) {
        const TClasse *classes = oper == 0 ? kEntradas : kSaidas;
        const int n = oper == 0 ? 12 : 11;
        for (int i = 0; i < n; ++i, ++k) {
            const TLinhaMapaResumoGiam &l = cdsRelGiamMapaResumoICMS[k];
            m_celulas.insert(QString::fromUtf8(classes[i].Lancamento), textoLancamento(l.LANCAMENTO));
            m_celulas.insert(QString::fromUtf8(classes[i].Valor), valor(l.VALORCONTABIL));
        }
        for (int d = 1; d <= 31; ++d) {
            const QStringList r = rotulosDia(oper == 1, d);
            // Days beyond the month have no line; their three cells are stored empty, so they
            // print blank and add nothing to the symbol text.
            if (d > dias) {
                for (const QString &nome : r)
                    m_celulas.insert(nome, QString());
                continue;
            }
            const TLinhaMapaResumoGiam &l = cdsRelGiamMapaResumoICMS[k++];
            m_celulas.insert(r[0], l.DATA.toString(QStringLiteral("dd/MM/yyyy")));
            m_celulas.insert(r[1], textoLancamento(l.LANCAMENTO));
            m_celulas.insert(r[2], valor(l.VALORCONTABIL));
        }
    }
}

// Reads the rows of one kind (1 by class, 2 by day) and one direction, and looks for the matching
// line by scanning the grid. It adds no lines: a row without a match is reported and dropped.
void TrptGiamMapaResumo::preenche(int pMro, int pOper)
{
    // Tells a first fill from a repeated one; a repeat is reported and replaces the earlier
    // figures instead of adding to them.
    std::vector<bool> preenchida(cdsRelGiamMapaResumoICMS.size(), false);
    trabalho::TComando(m_dm.sqlCon)
        .linhas(QStringLiteral("select T000_MOVIMENTO, T001_SEQUENCIAL, T504_IND_MRO, T504_IND_OPER, T504_DT_DOC, T504_COP, "
                               "T504_QTD_LCTO, T504_VL_CONT from T504_GIEFMAPARESUMO where (T000_MOVIMENTO = :Movimento) and "
                               "(T504_IND_MRO = :Ind_MRO) and (T504_IND_OPER = :Ind_OPER) order by T001_SEQUENCIAL, T002_1_INCREMENTO"),
                {{"Movimento", FbValue(movimento())}, {"Ind_MRO", FbValue(pMro)}, {"Ind_OPER", FbValue(pOper)}},
                [&](const TDataSet &ds) {
                    // Set by any row read, including one that finds no place in the grid.
                    m_execucao.FlagRelatorioVazio = false;
                    const QString cop = ds.FieldByName(QStringLiteral("T504_COP")).AsString().trimmed();
                    const QString data = ds.FieldByName(QStringLiteral("T504_DT_DOC")).AsString();
                    const QString chave = pMro == 1 ? QStringLiteral("classe \"%1\"").arg(cop) : QStringLiteral("data %1").arg(data);
                    const QString origem = QStringLiteral("Mapa-resumo da GIAM (%1, %2): ")
                                               .arg(pOper == 0 ? QStringLiteral("entradas") : QStringLiteral("saídas"))
                                               .arg(pMro == 1 ? QStringLiteral("por operação") : QStringLiteral("por dia"));
                    for (size_t i = 0; i < cdsRelGiamMapaResumoICMS.size(); ++i) {
                        TLinhaMapaResumoGiam &l = cdsRelGiamMapaResumoICMS[i];
                        if (l.IND_MRO != pMro || l.IND_OPER != pOper)
                            continue;
                        // Entries accept a shortened code and take the first class that begins
                        // with it, so "EA9" goes to EA90 and not to EA91; exits need the full
                        // code. The empty test matters because every string starts with an empty
                        // one. Days are compared as dd/MM/yyyy text, so the field's text must have
                        // that form.
                        const bool casa = pMro == 1 ? !cop.isEmpty() && (pOper == 0 ? l.CLASSEOPERACAO.startsWith(cop) : l.CLASSEOPERACAO == cop)
                                                    : l.DATA.toString(QStringLiteral("dd/MM/yyyy")) == data;
                        if (!casa)
                            continue;
                        if (preenchida[i])
                            registraDescarte(origem + chave + QStringLiteral(" substituída por uma linha posterior"));
                        preenchida[i] = true;
                        l.LANCAMENTO = ds.FieldByName(QStringLiteral("T504_QTD_LCTO")).AsFloat();
                        // The currency's four decimals are cut to cents, as 7.8999 becomes 789.
                        l.VALORCONTABIL = VerificaCentavos(ds.FieldByName(QStringLiteral("T504_VL_CONT")).AsCurrency().scaled / 100);
                        // Stops at the first match, so a row fills one line at most and the report
                        // after the loop is reached only when nothing matched.
                        return;
                    }
                    registraDescarte(origem + chave + QStringLiteral(" fora do mapa, não impressa"));
                });
}

// Joins the cell texts already formatted for the sheet, without separators; a name that has no
// cell contributes an empty text.
void TrptGiamMapaResumo::MontarComplementoRodape()
{
    QString t;
    for (const QString &nome : OrdemLeitura())
        t += m_celulas.value(nome);
    defineComplemento(t);
}

// Changes the stored lines only. The cells were composed by Geracao, which applies FlagDividirGIAM
// itself, so the printed sheet and the symbol text do not change here.
void TrptGiamMapaResumo::divideMil()
{
    for (TLinhaMapaResumoGiam &l : cdsRelGiamMapaResumoICMS)
        l.VALORCONTABIL = format::centavosPorMil(l.VALORCONTABIL);
}

void TrptGiamMapaResumo::compoe(TRelatorioComposto &pComposto)
{
    defineIdentificacao();
    GeracaoCdgBarra();
    MontarComplementoRodape();
    TRelatorio &r = qrpMapaResumo;
    r.Unidade = TUnidade::Milimetro;
    r.MargensMm = QMarginsF(15, 17, 15, 10);
    // There are no detail rows: the whole sheet is drawn inside the first-page header band, whose
    // 268 mm make 295 with the margins.
    r.QuantidadeLinhas = 0;
    r.CabecalhoPrimeiraPagina = {268, [this](TDesenhoBanda &d, int) { desenha(d); }};
    atribuiSimbolo(r);
    r.Composto = &pComposto;
    // The composite keeps a pointer to this object's report, and the callback above captures this,
    // so the object has to live until printing ends.
    pComposto.Relatorios.push_back(&r);
}

void TrptGiamMapaResumo::desenha(TDesenhoBanda &d) const
{
    // With this row height the sections end at about 229.8 mm, which leaves some 38 mm of the band
    // for the footer; a taller row counts 44 times over the four sections.
    constexpr double kLinha = 3.7;
    const double w = d.largura(), meia = w / 2;
    desenhaCabecalho(d, 0, 22);
    double y = 24;
    d.texto(0, y, w, 5, QStringLiteral("MAPA-RESUMO DE OPERAÇÕES - ICMS"), Qt::AlignCenter, TFonte{TFace::Fixa, 10, true}, kUmaLinha);
    y += 6;
    // The helpers below share y by reference, so the order of their calls is the layout. This one
    // moves y past the title bar and the column captions.
    const auto titulo = [&](const QString &pTitulo, const QString &pPrimeira) {
        d.retangulo(0, y, w, 4.5);
        d.texto(1, y, w - 2, 4.5, pTitulo, kEsquerda, kNegrito, kUmaLinha);
        y += 4.5;
        for (int c = 0; c < 2; ++c) {
            const double x = c * meia;
            d.texto(x + 1, y, 36, 4, pPrimeira, kEsquerda, kNegrito, kUmaLinha);
            d.texto(x + 37, y, 22, 4, QStringLiteral("LANÇAMENTOS"), kDireita, kNegrito, kUmaLinha);
            d.texto(x + 60, y, meia - 61, 4, QStringLiteral("VALOR CONTÁBIL"), kDireita, kNegrito, kUmaLinha);
        }
        y += 4;
    };
    // Draws one half-row at the current y without moving it, since the left and right halves share
    // the row; the loops that call it advance y.
    const auto poe = [&](double x, const QString &pLegenda, const QString &pLanc, const QString &pValor) {
        d.texto(x + 1, y, 36, kLinha, pLegenda, kEsquerda, kTexto, kUmaLinha);
        d.texto(x + 37, y, 22, kLinha, this->celula(pLanc), kDireita, kTexto, kUmaLinha);
        d.texto(x + 60, y, meia - 61, kLinha, this->celula(pValor), kDireita, kTexto, kUmaLinha);
    };
    const auto classes = [&](const TClasse *pClasses, int n) {
        const int linhas = (n + 1) / 2;
        for (int i = 0; i < linhas; ++i, y += kLinha)
            for (int c = 0; c < 2; ++c) {
                // Runs down the left column first: with 11 classes there are 6 rows, and the last
                // right-hand place would be index 11, so it gets a dash.
                const int k = c * linhas + i;
                if (k < n)
                    poe(c * meia, QString::fromUtf8(pClasses[k].Legenda), QString::fromUtf8(pClasses[k].Lancamento),
                           QString::fromUtf8(pClasses[k].Valor));
                else
                    d.texto(c * meia + 1, y, 36, kLinha, QStringLiteral("-"), kEsquerda, kTexto, kUmaLinha);
            }
        d.linha(0, y, w, y);
    };
    const auto dias = [&](bool pSaida) {
        for (int i = 0; i < 16; ++i, y += kLinha)
            for (int c = 0; c < 2; ++c) {
                // Sixteen rows hold 32 places, so the last one on the right gives 32 and prints a
                // dash. A day the month lacks passes this test and shows blank cells instead.
                const int dia = c * 16 + i + 1;
                if (dia > 31) {
                    d.texto(c * meia + 1, y, 36, kLinha, QStringLiteral("-"), kEsquerda, kTexto, kUmaLinha);
                    continue;
                }
                const QStringList r = rotulosDia(pSaida, dia);
                poe(c * meia, this->celula(r[0]), r[1], r[2]);
            }
        d.linha(0, y, w, y);
    };
    titulo(QStringLiteral("ENTRADAS E AQUISIÇÕES - RESUMO POR OPERAÇÃO"), QStringLiteral("OPERAÇÃO"));
    classes(kEntradas, 12);
    y += 1;
    titulo(QStringLiteral("ENTRADAS E AQUISIÇÕES - RESUMO DIÁRIO"), QStringLiteral("DATA"));
    dias(false);
    y += 1;
    titulo(QStringLiteral("SAÍDAS E PRESTAÇÕES - RESUMO POR OPERAÇÃO"), QStringLiteral("OPERAÇÃO"));
    classes(kSaidas, 11);
    y += 1;
    titulo(QStringLiteral("SAÍDAS E PRESTAÇÕES - RESUMO DIÁRIO"), QStringLiteral("DATA"));
    dias(true);
    // Drawn after the sections because only then is y the bottom of the last one; the line starts
    // at 30, where the first title bar begins.
    d.linha(meia, 30, meia, y);
    // Placed from the bottom of the band and not from y, so it stays put if the sections change
    // height.
    desenhaRodape(d, 268 - kAlturaRodape);
}

} // namespace tavir
