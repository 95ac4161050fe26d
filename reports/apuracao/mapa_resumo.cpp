/*
 * Fills and lays out the ECF summary map on a shared TBaseLivro. The constructor registers the
 * line columns, the book's settings, the heading callbacks and the cells of both page halves.
 * Geracao then reads the open movement's tables, picks the three rates that get their own columns,
 * and appends one line per Z reduction, with each day's total after its reductions and the month's
 * total last. The rate list chosen there drives both the amounts placed in the lines and the
 * percentages in the right-hand headings, so Geracao has to run before the headings are drawn.
 * Amounts travel as whole cents and rates as hundredths of a percent.
 */
#include "reports/apuracao/mapa_resumo.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/currency.h"
#include "platform/format/date_time.h"
#include "platform/format/mask_text.h"
#include "reports/books/gerador_cod_barras.h"
#include "util/text_routines.h"

#include <algorithm>
#include <map>

namespace tavir {

namespace {

const TFonte kCelula{TFace::Fixa, 7, false};
const TFonte kCelulaNegrito{TFace::Fixa, 7, true};
const TFonte kTitulo{TFace::Fixa, 6, false};
//! The group headings over several columns, whole in their columns' width.
const TFonte kTituloGrupo{TFace::Fixa, 5, false};
// Amount columns of the left half advance by this width plus 3, so the five start at 534, 616,
// 698, 780 and 862.
constexpr double kLarguraValor = 79;
//! The right half has twelve amounts: narrower columns in a smaller size.
constexpr double kLarguraDir = 74;
const TFonte kCelulaDir{TFace::Fixa, 6.5, false};
const TFonte kCelulaDirNegrito{TFace::Fixa, 6.5, true};

//! A NUMERIC(…, 2) column in cents; null counts 0.
qint64 centavos(const TDataSet &ds, const char *pCampo)
{
    // The scaled integer is divided down to two decimals, and integer division drops any further
    // digits instead of rounding. Rates go through here too: 18.00 becomes 1800, the hundredths of
    // a percent that debito and textoAliquota expect.
    const TField &f = ds.FieldByName(QLatin1String(pCampo));
    return f.IsNull() ? 0 : f.AsCurrency().scaled / (Currency::kScale / 100);
}

qint32 inteiro(const TDataSet &ds, const char *pCampo)
{
    const TField &f = ds.FieldByName(QLatin1String(pCampo));
    return f.IsNull() ? 0 : f.AsInteger();
}

QDate data(const TDataSet &ds, const char *pCampo)
{
    const TField &f = ds.FieldByName(QLatin1String(pCampo));
    // Null gives an invalid QDate. Callers rely on this: an undated day total is left out of the
    // map of days, and the month label tests validity before formatting.
    return f.IsNull() ? QDate() : format::toQDate(f.AsDateTime());
}

QString texto(const TDataSet &ds, const char *pCampo)
{
    const TField &f = ds.FieldByName(QLatin1String(pCampo));
    return f.IsNull() ? QString() : f.AsString();
}

//! Partial values of a reduction or a total: rate in hundredths and base in cents.
using TParciais = std::vector<std::pair<qint64, qint64>>;

// One T376 row, either a day total or a period total, with its amounts in cents. Sequencial is the
// key to its partial values, and Data is the fallback for the month label.
struct TTotalMapa
{
    qint32 Sequencial = 0;
    QDate Data;
    qint64 VL_BRT = 0, VL_CONT = 0, VL_ICMS = 0, VL_ST = 0, VL_ISNT_ICMS = 0, VL_CANC_ICMS = 0, VL_ACMO_ICMS = 0,
           VL_DESC_ICMS = 0, VL_OP_ISS = 0;
};

// Builds one cell with the settings both halves share. The right half replaces the font
// afterwards, because the size set here is the left half's.
TCelulaLivro celula(const char *pColuna, double pEsquerda, double pLargura, TFormatoCelula pFormato, const QString &pPadrao = {},
                    bool pNegrito = false)
{
    TCelulaLivro c;
    c.Coluna = QString::fromLatin1(pColuna);
    c.Esquerda = pEsquerda;
    c.Largura = pLargura;
    c.Formato = pFormato;
    c.Padrao = pPadrao;
    // Text starts at the left edge; numbers and amounts end at the right edge so that their digits
    // line up down the column.
    c.Alinhamento = (pFormato == TFormatoCelula::Texto ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
    c.Fonte = pNegrito ? kCelulaNegrito : kCelula;
    c.Tamanho = pFormato == TFormatoCelula::Texto ? 20 : 7;
    return c;
}

// Left-half columns: x and width.
constexpr double kSerie = 2, kCaixa = 122, kCro = 150, kCrz = 195, kCooIni = 240, kCooFin = 285, kGtIni = 330, kGtFin = 432,
                 kBruta = 534;
// Right-half columns start at 2 and follow one another, 79 units each, the observation last.
constexpr double kDireita = 2;

// Left edge of right-half column k, counted from 0: column 1 starts at 76 and column 12, the
// observation, at 2 + 12 * 74 = 890. The cells and the headings both use it, so changing the width
// moves them together.
double colunaDireita(int k) { return kDireita + k * kLarguraDir; }

} // namespace

// Sort key that Geracao hands back in Indice, with the date first so that lines stay grouped by
// day.
const QString TMapaResumo::kIndice = QStringLiteral(
    "Data_Emissao;Tipo;Num_Seq_Equipamento;Num_Cont_Reinicio_Operacao;Num_Cont_Reducao_Z;Num_Cont_Inicio_Dia");
// Closes a rate list that has reached three rates. It has no decimal comma, so it can't equal a
// text made by textoAliquota.
const QString TMapaResumo::kMarcador = QStringLiteral("999");

TMapaResumo::TMapaResumo(TBaseLivro &pLivro, TDM *pDM) : m_livro(pLivro), m_dm(pDM)
{
    using L = TLinhasMapaResumo;
    // The names given here are the ones the cells in defineCelulas refer to; a column renamed in
    // one place must be renamed in the other.
    auto linhas = std::make_unique<L>(std::vector<L::TColuna>{
        L::data("DATA_EMISSAO", &TLinhaMapaResumo::DATA_EMISSAO),
        L::texto("SERIE_FABRICACAO", &TLinhaMapaResumo::SERIE_FABRICACAO),
        L::inteiro("NUM_SEQ_EQUIPAMENTO", &TLinhaMapaResumo::NUM_SEQ_EQUIPAMENTO),
        L::texto("MODELO_DOC_FISCAL", &TLinhaMapaResumo::MODELO_DOC_FISCAL),
        L::inteiro("NUM_CONT_REDUCAO_Z", &TLinhaMapaResumo::NUM_CONT_REDUCAO_Z),
        L::inteiro("NUM_CONT_INICIO_DIA", &TLinhaMapaResumo::NUM_CONT_INICIO_DIA),
        L::inteiro("NUM_CONT_FINAL_DIA", &TLinhaMapaResumo::NUM_CONT_FINAL_DIA),
        L::inteiro("NUM_CONT_REINICIO_OPERACAO", &TLinhaMapaResumo::NUM_CONT_REINICIO_OPERACAO),
        L::valor("VALOR_VENDA_BRUTA", &TLinhaMapaResumo::VALOR_VENDA_BRUTA),
        L::valor("VALOR_TOTALIZADOR_GERAL", &TLinhaMapaResumo::VALOR_TOTALIZADOR_GERAL),
        L::valor("GRANDE_TOTAL_INICIAL", &TLinhaMapaResumo::GRANDE_TOTAL_INICIAL),
        L::valor("VENDA_LIQUIDA", &TLinhaMapaResumo::VENDA_LIQUIDA),
        L::valor("ICMS_DEBITADO", &TLinhaMapaResumo::ICMS_DEBITADO),
        L::inteiro("OBSERVACAO", &TLinhaMapaResumo::OBSERVACAO),
        L::valor("SubstTributaria", &TLinhaMapaResumo::SubstTributaria),
        L::valor("Isento", &TLinhaMapaResumo::Isento),
        L::valor("NaoIncidencia", &TLinhaMapaResumo::NaoIncidencia),
        L::valor("Cancelamentos", &TLinhaMapaResumo::Cancelamentos),
        L::valor("Acrescimos", &TLinhaMapaResumo::Acrescimos),
        L::valor("Descontos", &TLinhaMapaResumo::Descontos),
        L::valor("ISSQN", &TLinhaMapaResumo::ISSQN),
        L::valor("BaseCalculo1", &TLinhaMapaResumo::BaseCalculo1),
        L::valor("BaseCalculo2", &TLinhaMapaResumo::BaseCalculo2),
        L::valor("BaseCalculo3", &TLinhaMapaResumo::BaseCalculo3),
        L::valor("BaseCalculoOut", &TLinhaMapaResumo::BaseCalculoOut),
        L::valor("DebICMSAliq1", &TLinhaMapaResumo::DebICMSAliq1),
        L::valor("DebICMSAliq2", &TLinhaMapaResumo::DebICMSAliq2),
        L::valor("DebICMSAliq3", &TLinhaMapaResumo::DebICMSAliq3),
        L::valor("DebICMSAliqOut", &TLinhaMapaResumo::DebICMSAliqOut),
        L::texto("LegendaTotal", &TLinhaMapaResumo::LegendaTotal)});
    // The raw pointer is taken before the move because the book becomes the owner. m_linhas is
    // therefore valid only while the book keeps these lines.
    m_linhas = linhas.get();
    m_livro.defineLinhas(std::move(linhas));

    m_livro.TipoRelatorio = QStringLiteral("Mapa");
    m_livro.LinhasPorPagina = 27;
    m_livro.NomeCDS = QStringLiteral("\\RelMapaResumo.cds");
    m_livro.NomeLivro = QStringLiteral("MAPA-RESUMO DE ECF(MR-ECF)");
    m_livro.ModeloLivro.clear();
    m_livro.TemAbertura = true;
    m_livro.RotuloLivro = QStringLiteral("MAPA     :");
    m_livro.RotuloLivroTermo = QStringLiteral("MAPA     :");
    m_livro.TituloTermoAbertura = QStringLiteral("TERMO DE ABERTURA DE MAPA FISCAL");
    m_livro.TituloTermoEncerramento = QStringLiteral("TERMO DE ENCERRAMENTO DE MAPA FISCAL");
    // Both callbacks capture this, so the object must stay alive, at the same address, for as long
    // as the book may draw its headings. They read m_percentuais when they run, not when they are
    // set.
    m_livro.TitulosCamposEsq = [this](TDesenhoBanda &d) { titulosEsq(d); };
    m_livro.TitulosCamposDir = [this](TDesenhoBanda &d) { titulosDir(d); };
    defineCelulas();
}

QString TMapaResumo::DescricaoTipoImposto(QChar pObrigatoriedade)
{
    // Only 'I' selects Simples Nacional; every other value, a null character included, falls back
    // to ICMS.
    return pObrigatoriedade == QLatin1Char('I') ? QStringLiteral("Simples Nacional") : QStringLiteral("ICMS");
}

// Writes a rate given in hundredths with at least two digits before the comma: 1800 gives "18,00",
// 750 gives "07,50" and -750 gives "-07,50". The sign is taken off first so that the remainder
// isn't negative. The result is also the key that colunaAliquota searches for, so the format must
// stay the same on both sides.
QString TMapaResumo::textoAliquota(qint64 c)
{
    const QString sinal = c < 0 ? QStringLiteral("-") : QString();
    c = std::abs(c);
    return sinal + QStringLiteral("%1,%2").arg(c / 100, 2, 10, QLatin1Char('0')).arg(c % 100, 2, 10, QLatin1Char('0'));
}

// The rate is in hundredths of a percent, so 100% is 10000, hence the divisor. For 18% on 123.45:
// 1800 * 12345 = 22221000, and dividing by 10000 gives 2222 cents, or 22.22.
qint64 TMapaResumo::debito(qint64 pAliquotaCentesimos, qint64 pBaseCentavos)
{
    // Integer division cuts towards zero, as the amounts are cut everywhere else.
    return pAliquotaCentesimos * pBaseCentavos / 10000;
}

// Ranks the rates by their summed base and returns the first three as text. With 18% on 5000.00,
// 7% and 25% on 3000.00 each and 12% on 10.00, the result is "18,00", "25,00", "07,00" and the
// marker; 12% then falls under the other rates.
QStringList TMapaResumo::listaAliquotas(const TParciais &pParciais)
{
    // This placeholder has one digit before the comma where textoAliquota writes two, so no rate
    // matches it. Without partial values for the period, all partial amounts of the lines go to
    // the other-rates columns.
    if (pParciais.empty())
        return {QStringLiteral("0,00")};
    // One entry per rate: a rate repeated over several operation codes takes one column.
    std::map<qint64, qint64> porAliquota;
    for (const auto &[aliquota, base] : pParciais)
        porAliquota[aliquota] += base;
    std::vector<std::pair<qint64, qint64>> ordem; // base, rate
    // The base is put first in the pair so that the plain descending pair comparison orders by
    // base and then by rate.
    for (const auto &[aliquota, base] : porAliquota)
        ordem.emplace_back(base, aliquota);
    // Largest base first; equal bases, the larger rate first.
    std::sort(ordem.begin(), ordem.end(), [](const auto &a, const auto &b) { return a > b; });
    QStringList out;
    for (const auto &[base, aliquota] : ordem) {
        out.append(textoAliquota(aliquota));
        // The marker follows the third rate even when there is no fourth, so a full list has four
        // entries and a shorter one has no marker.
        if (out.size() == 3) {
            out.append(kMarcador);
            break;
        }
    }
    return out;
}

// Returns 1 to 3 for a rate that has its own column and 0 for the other rates. distribui uses the
// result directly as an array index, with slot 0 reserved for the others.
int TMapaResumo::colunaAliquota(const QStringList &pAliquotas, const QString &pAliquota)
{
    const int k = int(pAliquotas.indexOf(pAliquota));
    return k >= 0 && k < 3 && pAliquotas[k] != kMarcador ? k + 1 : 0;
}

// The order of the steps matters: the header is read before any line copies it, the partial values
// before the totals that look them up, and the rate list is fixed before the first line is
// distributed. Every query is limited to the open movement.
void TMapaResumo::Geracao(QString &Campo, QString &Valor, QString &Indice)
{
    if (!m_dm)
        throw ERelatorio(QStringLiteral("O mapa-resumo de ECF precisa do módulo de dados."));
    const TDadosMovimento &mov = m_dm->ContextoAplicacao()->DadosMovimento();
    const int movimento = mov.Movimento;
    const QString imposto = DescricaoTipoImposto(mov.Obrigatoriedade);
    m_livro.TituloEsq = QStringLiteral("MAPA-RESUMO DE ECF   %1   SAÍDAS E PRESTAÇÕES").arg(imposto);
    m_livro.TituloDir = m_livro.TituloEsq;
    trabalho::TComando cmd(m_dm->sqlCon);

    // The header of every line.
    QString nome, ie, documento;
    cmd.linhas(QStringLiteral("select T101_NOME_EMPR, T101_IE, T101_CNPJ, T101_CPF from T101_IDENTIFICACAO where T000_MOVIMENTO = :M"),
               {{"M", movimento}}, [&](const TDataSet &ds) {
                   // The first row that has a name supplies the header, and later rows are
                   // skipped.
                   if (!nome.isEmpty())
                       return;
                   nome = texto(ds, "T101_NOME_EMPR");
                   ie = tiraEspacos(texto(ds, "T101_IE"));
                   // The mask is applied only to a filled value; an empty one stays empty instead
                   // of printing bare separators. The same holds for the document below, where the
                   // CNPJ takes precedence over the CPF.
                   if (!ie.isEmpty())
                       ie = format::formatMaskText(u"9999999-99;0; ", ie);
                   const QString cnpj = tiraEspacos(texto(ds, "T101_CNPJ")), cpf = tiraEspacos(texto(ds, "T101_CPF"));
                   if (!cnpj.isEmpty())
                       documento = format::formatMaskText(u"99.999.999/9999-99;0; ", cnpj);
                   else if (!cpf.isEmpty())
                       documento = format::formatMaskText(u"999.999.999\\-99;0; ", cpf);
               });

    // Every partial value of the period, read once: of the reductions and of the totals.
    std::map<qint32, TParciais> parciaisReducao, parciaisTotal;
    cmd.linhas(QStringLiteral("select T001_SEQUENCIAL, T375_ALIQ_ICMS, T375_VL_BC_ICMS_P from T375_LANCCFREDUCAOZVLPARCIAL "
                              "where T000_MOVIMENTO = :M order by T001_SEQUENCIAL"),
               {{"M", movimento}}, [&](const TDataSet &ds) {
                   parciaisReducao[inteiro(ds, "T001_SEQUENCIAL")].emplace_back(centavos(ds, "T375_ALIQ_ICMS"), centavos(ds, "T375_VL_BC_ICMS_P"));
               });
    // Must run before the T376 query, whose callback already searches parciaisTotal to collect the
    // period's rates.
    cmd.linhas(QStringLiteral("select T001_SEQUENCIAL, T377_ALIQ_ICMS, T377_VL_BC_ICMS_P from T377_LANCMRVALORPARCIAL "
                              "where T000_MOVIMENTO = :M order by T001_SEQUENCIAL"),
               {{"M", movimento}}, [&](const TDataSet &ds) {
                   parciaisTotal[inteiro(ds, "T001_SEQUENCIAL")].emplace_back(centavos(ds, "T377_ALIQ_ICMS"), centavos(ds, "T377_VL_BC_ICMS_P"));
               });
    // The totals: the first of each day, and the first of the period.
    std::map<QDate, TTotalMapa> totaisDia;
    std::optional<TTotalMapa> totalMes;
    TParciais parciaisMes;
    // The ordering decides which row wins when there are duplicates: within a day the lowest
    // T001_SEQUENCIAL comes first, and for the period the earliest date. The callback keeps the
    // first one it meets.
    cmd.linhas(QStringLiteral("select T001_SEQUENCIAL, T376_IND_TOT, T376_DT_DOC, T376_VL_BRT, T376_VL_CONT, T376_VL_ICMS, T376_VL_ST, "
                              "T376_VL_ISNT_ICMS, T376_VL_CANC_ICMS, T376_VL_ACMO_ICMS, T376_VL_DESC_ICMS, T376_VL_OP_ISS "
                              "from T376_LANCMR where T000_MOVIMENTO = :M and T376_IND_TOT in (0, 1) "
                              "order by T376_IND_TOT, T376_DT_DOC, T001_SEQUENCIAL"),
               {{"M", movimento}}, [&](const TDataSet &ds) {
                   TTotalMapa t;
                   t.Sequencial = inteiro(ds, "T001_SEQUENCIAL");
                   t.Data = data(ds, "T376_DT_DOC");
                   t.VL_BRT = centavos(ds, "T376_VL_BRT");
                   t.VL_CONT = centavos(ds, "T376_VL_CONT");
                   t.VL_ICMS = centavos(ds, "T376_VL_ICMS");
                   t.VL_ST = centavos(ds, "T376_VL_ST");
                   t.VL_ISNT_ICMS = centavos(ds, "T376_VL_ISNT_ICMS");
                   t.VL_CANC_ICMS = centavos(ds, "T376_VL_CANC_ICMS");
                   t.VL_ACMO_ICMS = centavos(ds, "T376_VL_ACMO_ICMS");
                   t.VL_DESC_ICMS = centavos(ds, "T376_VL_DESC_ICMS");
                   t.VL_OP_ISS = centavos(ds, "T376_VL_OP_ISS");
                   // 1 marks a period total; the other value the query lets through, 0, marks a
                   // day total.
                   if (inteiro(ds, "T376_IND_TOT") == 1) {
                       if (!totalMes)
                           totalMes = t;
                       // The rate list comes from every period total's partial values.
                       const auto p = parciaisTotal.find(t.Sequencial);
                       if (p != parciaisTotal.end())
                           parciaisMes.insert(parciaisMes.end(), p->second.begin(), p->second.end());
                   } else if (t.Data.isValid()) {
                       // try_emplace leaves an existing entry alone, so a second total for the
                       // same day is ignored.
                       totaisDia.try_emplace(t.Data, t);
                   }
               });

    m_aliquotas = listaAliquotas(parciaisMes);
    // Fewer than three rates leave the remaining headings empty. The percentages are stored in a
    // member because the headings are drawn later, by titulosDir.
    for (int k = 0; k < 3; ++k)
        m_percentuais[k] = k < m_aliquotas.size() && m_aliquotas[k] != kMarcador ? m_aliquotas[k] + QLatin1Char('%') : QString();

    qint32 sequencial = 0;
    // Appends a line with the running number, starting at 1, and the header repeated on it.
    // Callers finish with the returned reference before they ask for the next line.
    const auto nova = [&](int pTipo) -> TLinhaMapaResumo & {
        TLinhaMapaResumo &l = m_linhas->Append();
        l.Sequencial = ++sequencial;
        l.Tipo = pTipo;
        l.Nome_Contribuinte = nome;
        l.Insc_Estadual = ie;
        l.CNPJ_MF = documento;
        return l;
    };
    // Spreads partial values over the base and debit columns. Nothing is written when the line has
    // none, so those columns keep their defaults.
    const auto distribui = [&](TLinhaMapaResumo &l, const TParciais *pParciais) {
        if (!pParciais)
            return;
        // Slot 0 holds the other rates to match the 0 of colunaAliquota, and both arrays must keep
        // the same order. If the list is "18,00", "07,00", then 7% yields 2 and fills BaseCalculo2
        // and DebICMSAliq2, while 12% yields 0.
        qint64 *bases[] = {&l.BaseCalculoOut, &l.BaseCalculo1, &l.BaseCalculo2, &l.BaseCalculo3};
        qint64 *debitos[] = {&l.DebICMSAliqOut, &l.DebICMSAliq1, &l.DebICMSAliq2, &l.DebICMSAliq3};
        for (const auto &[aliquota, base] : *pParciais) {
            const int k = colunaAliquota(m_aliquotas, textoAliquota(aliquota));
            // Several rates can share slot 0, so that slot is summed, and the running sum is what
            // passes through VerificaCentavos. Each debit is cut to cents before it is added.
            if (k > 0) {
                *bases[k] = m_livro.VerificaCentavos(base);
                *debitos[k] = m_livro.VerificaCentavos(debito(aliquota, base));
            } else {
                *bases[0] = m_livro.VerificaCentavos(*bases[0] + base);
                *debitos[0] = m_livro.VerificaCentavos(*debitos[0] + debito(aliquota, base));
            }
        }
    };
    // Builds a day or month total from the stored figures; it doesn't add up the reductions, so
    // the two can differ if the tables do. Only the debit per rate is computed, in distribui. The
    // grand totals and counters stay at their defaults.
    const auto total = [&](int pTipo, const TTotalMapa &t, QDate pData) {
        TLinhaMapaResumo &l = nova(pTipo);
        l.DATA_EMISSAO = pData;
        l.VALOR_VENDA_BRUTA = m_livro.VerificaCentavos(t.VL_BRT);
        l.VENDA_LIQUIDA = m_livro.VerificaCentavos(t.VL_CONT);
        l.ICMS_DEBITADO = m_livro.VerificaCentavos(t.VL_ICMS);
        l.SubstTributaria = m_livro.VerificaCentavos(t.VL_ST);
        l.Isento = m_livro.VerificaCentavos(t.VL_ISNT_ICMS);
        l.Cancelamentos = m_livro.VerificaCentavos(t.VL_CANC_ICMS);
        l.Acrescimos = m_livro.VerificaCentavos(t.VL_ACMO_ICMS);
        l.Descontos = m_livro.VerificaCentavos(t.VL_DESC_ICMS);
        l.ISSQN = m_livro.VerificaCentavos(t.VL_OP_ISS);
        const auto p = parciaisTotal.find(t.Sequencial);
        distribui(l, p == parciaisTotal.end() ? nullptr : &p->second);
        // The month total receives the date of the last reduction, which is invalid when the
        // period has no reductions; the total's own date then supplies the month.
        const QDate rotulo = pData.isValid() ? pData : t.Data;
        l.LegendaTotal = pTipo == tipo_mapa_resumo::TotalMes
                             ? QStringLiteral("TOTAIS DO MÊS ") + (rotulo.isValid() ? rotulo.toString(QStringLiteral("MM/yyyy")) : QString())
                             : QStringLiteral("TOTAIS DO DIA ") + rotulo.toString(QStringLiteral("dd/MM/yyyy"));
    };

    // The reductions in order, each day closed by its total.
    const qint64 quantas = cmd.valor(QStringLiteral("select count(*) from T374_LANCCFREDUCAOZ where T000_MOVIMENTO = :M"), {{"M", movimento}}).toInt64();
    // Room for the reductions, one total per day and the month total, plus a page of lines and one
    // to spare. With 60 reductions over 30 days and 27 lines per page that is 60 + 30 + 2 + 27 =
    // 119.
    m_linhas->Reserve(int(quantas + qint64(totaisDia.size()) + 2 + m_livro.LinhasPorPagina));
    QDate dia, ultima;
    int feitas = 0;
    // Writes the total of the day held in dia, or nothing when the day has none. It must be called
    // while dia still names the finished day.
    const auto fechaDia = [&] {
        const auto t = totaisDia.find(dia);
        if (t != totaisDia.end())
            total(tipo_mapa_resumo::TotalDia, t->second, dia);
    };
    // The date has to stay first in the ordering: a day is closed when the date changes, so
    // unsorted rows would close the same day more than once.
    cmd.linhas(QStringLiteral("select T001_SEQUENCIAL, T374_DT_DOC, T374_ECF_FAB, T374_ECF_CX, T374_COD_MOD, T374_CRZ, T374_NUM_DOC_INI, "
                              "T374_NUM_DOC_FIN, T374_CRO, T374_VL_BRT, T374_GT_FIN, T374_GT_INI, T374_VL_LIQ, T374_VL_ICMS, "
                              "T374_COD_INF_OBS, T374_VL_ST, T374_VL_ISN, T374_VL_NT, T374_VL_CANC_ICMS, T374_VL_ACMO_ICMS, "
                              "T374_VL_DESC_ICMS, T374_VL_OP_ISS from T374_LANCCFREDUCAOZ where T000_MOVIMENTO = :M "
                              "order by T374_DT_DOC, T374_ECF_FAB, T374_ECF_CX, T374_COD_MOD, T374_CRZ"),
               {{"M", movimento}}, [&](const TDataSet &ds) {
                   const QDate d = data(ds, "T374_DT_DOC");
                   // feitas keeps the first row from closing a day that was never opened. The
                   // close comes before nova, which places the total after the day's last
                   // reduction.
                   if (feitas > 0 && d != dia)
                       fechaDia();
                   dia = d;
                   ultima = d;
                   TLinhaMapaResumo &l = nova(tipo_mapa_resumo::Reducao);
                   l.DATA_EMISSAO = d;
                   l.SERIE_FABRICACAO = texto(ds, "T374_ECF_FAB");
                   l.NUM_SEQ_EQUIPAMENTO = inteiro(ds, "T374_ECF_CX");
                   l.MODELO_DOC_FISCAL = texto(ds, "T374_COD_MOD");
                   l.NUM_CONT_REDUCAO_Z = inteiro(ds, "T374_CRZ");
                   l.NUM_CONT_INICIO_DIA = inteiro(ds, "T374_NUM_DOC_INI");
                   l.NUM_CONT_FINAL_DIA = inteiro(ds, "T374_NUM_DOC_FIN");
                   l.NUM_CONT_REINICIO_OPERACAO = inteiro(ds, "T374_CRO");
                   l.VALOR_VENDA_BRUTA = m_livro.VerificaCentavos(centavos(ds, "T374_VL_BRT"));
                   // The grand totals are kept as read: they never switch the thousand mode on.
                   l.VALOR_TOTALIZADOR_GERAL = centavos(ds, "T374_GT_FIN");
                   l.GRANDE_TOTAL_INICIAL = centavos(ds, "T374_GT_INI");
                   l.VENDA_LIQUIDA = m_livro.VerificaCentavos(centavos(ds, "T374_VL_LIQ"));
                   l.ICMS_DEBITADO = m_livro.VerificaCentavos(centavos(ds, "T374_VL_ICMS"));
                   // The observation code is stored as text. An empty, non-numeric or overflowing
                   // one becomes 0.
                   bool ok = false;
                   const int obs = tiraEspacos(texto(ds, "T374_COD_INF_OBS")).toInt(&ok);
                   l.OBSERVACAO = ok ? obs : 0;
                   l.SubstTributaria = m_livro.VerificaCentavos(centavos(ds, "T374_VL_ST"));
                   // Exempt and non-taxed amounts share one printed column: 100.00 exempt and
                   // 25.00 non-taxed give 125.00 here. NaoIncidencia repeats the 25.00, so adding
                   // the two fields would count it twice.
                   l.Isento = m_livro.VerificaCentavos(centavos(ds, "T374_VL_ISN") + centavos(ds, "T374_VL_NT"));
                   l.NaoIncidencia = m_livro.VerificaCentavos(centavos(ds, "T374_VL_NT"));
                   l.Cancelamentos = m_livro.VerificaCentavos(centavos(ds, "T374_VL_CANC_ICMS"));
                   l.Acrescimos = m_livro.VerificaCentavos(centavos(ds, "T374_VL_ACMO_ICMS"));
                   l.Descontos = m_livro.VerificaCentavos(centavos(ds, "T374_VL_DESC_ICMS"));
                   l.ISSQN = m_livro.VerificaCentavos(centavos(ds, "T374_VL_OP_ISS"));
                   const auto p = parciaisReducao.find(inteiro(ds, "T001_SEQUENCIAL"));
                   distribui(l, p == parciaisReducao.end() ? nullptr : &p->second);
                   ++feitas;
               });
    // No later row follows the last day to trigger its close, so it is closed here, before the
    // month total is appended.
    if (feitas > 0)
        fechaDia();
    if (totalMes)
        total(tipo_mapa_resumo::TotalMes, *totalMes, ultima);

    // Fillers and the closing row carry the period's last day, so they print after every line.
    Campo = QStringLiteral("DATA_EMISSAO");
    Valor = mov.Data_Final.toString(QStringLiteral("dd/MM/yyyy"));
    Indice = kIndice;
}

void TMapaResumo::GeracaoCdgBarra()
{
    // The generator names the fields it needs, and the book supplies a view of its lines over
    // them, together with its page size and footer.
    TGeradorCodBarras g;
    g.GeraCodigoDeBarrasRelMapaResumo(m_livro.LinhasPorPagina, m_livro.visao(TGeradorCodBarras::CamposMapaResumo()), m_livro.RodapedoRelatorio());
}

// Defines four cell sets, for normal and total lines on each half. Normal and total cells of the
// same amount share position and width, so totals stand directly under their columns.
void TMapaResumo::defineCelulas()
{
    using F = TFormatoCelula;
    std::vector<TCelulaLivro> esq = {
        celula("SERIE_FABRICACAO", kSerie, 118, F::Texto),
        celula("NUM_SEQ_EQUIPAMENTO", kCaixa, 26, F::Inteiro, QStringLiteral("000")),
        celula("NUM_CONT_REINICIO_OPERACAO", kCro, 43, F::Inteiro, QStringLiteral("###,###")),
        celula("NUM_CONT_REDUCAO_Z", kCrz, 43, F::Inteiro, QStringLiteral("000,000")),
        celula("NUM_CONT_INICIO_DIA", kCooIni, 43, F::Inteiro, QStringLiteral("000,000")),
        celula("NUM_CONT_FINAL_DIA", kCooFin, 43, F::Inteiro, QStringLiteral("000,000")),
        celula("GRANDE_TOTAL_INICIAL", kGtIni, 100, F::Valor),
        celula("VALOR_TOTALIZADOR_GERAL", kGtFin, 100, F::Valor),
    };
    // The counters with '0' patterns would print a zero as a row of zeros, so they are flagged
    // here. The restart counter is left out because its '#' pattern already drops leading zeros.
    for (TCelulaLivro &c : esq)
        c.LimpaZerado = c.Formato == F::Inteiro && c.Coluna != QLatin1String("NUM_CONT_REINICIO_OPERACAO");
    // On a total line the label runs from 2 to 532, across the equipment, counter and grand total
    // columns, which have no cells there.
    std::vector<TCelulaLivro> esqTotal = {celula("LegendaTotal", kSerie, kBruta - kSerie - 2, F::Texto, {}, true)};
    const char *valoresEsq[] = {"VALOR_VENDA_BRUTA", "Cancelamentos", "Acrescimos", "Descontos", "ISSQN"};
    for (int k = 0; k < 5; ++k) {
        esq.push_back(celula(valoresEsq[k], kBruta + k * (kLarguraValor + 3), kLarguraValor, F::Valor));
        esqTotal.push_back(celula(valoresEsq[k], kBruta + k * (kLarguraValor + 3), kLarguraValor, F::Valor, {}, true));
    }
    std::vector<TCelulaLivro> dir, dirTotal;
    // The position in this array is the column number that titulosDir uses for its headings: 1 to
    // 4 are bases, 5 to 8 debits. Index 8 is also addressed directly below to change its pattern,
    // so a reordering has to be carried through all three places.
    const char *valoresDir[] = {"VENDA_LIQUIDA", "BaseCalculo1", "BaseCalculo2", "BaseCalculo3", "BaseCalculoOut", "DebICMSAliq1",
                                "DebICMSAliq2", "DebICMSAliq3", "DebICMSAliqOut", "ICMS_DEBITADO", "Isento", "SubstTributaria"};
    for (int k = 0; k < 12; ++k) {
        dir.push_back(celula(valoresDir[k], colunaDireita(k), kLarguraDir, F::Valor));
        dir.back().Fonte = kCelulaDir;
        dirTotal.push_back(celula(valoresDir[k], colunaDireita(k), kLarguraDir, F::Valor, {}, true));
        dirTotal.back().Fonte = kCelulaDirNegrito;
    }
    // A total line's other-rates debit prints without the thousands separator.
    dirTotal[8].Padrao = QStringLiteral("0.00");
    TCelulaLivro obs = celula("OBSERVACAO", colunaDireita(12), 40, F::Inteiro, QStringLiteral("00,000"));
    obs.LimpaZerado = true;
    obs.Fonte = kCelulaDir;
    dir.push_back(obs);
    // push_back has already copied the normal cell, so the bold font affects only the copy for
    // total lines.
    obs.Fonte = kCelulaDirNegrito;
    dirTotal.push_back(obs);
    m_livro.CelulasEsq = std::move(esq);
    m_livro.CelulasEsqTotal = std::move(esqTotal);
    m_livro.CelulasDir = std::move(dir);
    m_livro.CelulasDirTotal = std::move(dirTotal);
}

void TMapaResumo::titulosEsq(TDesenhoBanda &d) const
{
    // Three rows under the header's rule, the last one above the frame's bottom.
    const auto t = [&](double x, double w, double y, const char *s) {
        // The y values 51, 62 and 72 name the three rows. Text is drawn 2 units higher in a box 10
        // high, so the last row covers 70 to 80. Row 51 holds the group headings and takes the
        // smaller font.
        d.texto(x, y - 2, w, 10, QString::fromUtf8(s), Qt::AlignCenter, y == 51 ? kTituloGrupo : kTitulo, TEstiloTexto{false, true, 0});
    };
    t(kSerie, kCro - kSerie, 51, "EQUIPAMENTO EMISSOR DE CUPOM FISCAL");
    t(kSerie, 118, 62, "Nº DE SÉRIE");
    t(kSerie, 118, 72, "DE FABRICAÇÃO");
    t(kCaixa, 26, 62, "Nº");
    t(kCaixa, 26, 72, "CAIXA");
    t(kCro, kCooIni - kCro, 51, "CONTADORES / MOVIMENTO");
    t(kCro, 43, 62, "REINÍCIO");
    t(kCro, 43, 72, "OPERAÇÃO");
    t(kCrz, 43, 62, "REDUÇÃO ");
    t(kCrz, 43, 72, " Z");
    // Spans both receipt number columns: from 240 to 285 + 43 = 328 is 88 wide.
    t(kCooIni, 88, 51, "CUPOM FISCAL");
    t(kCooIni, 43, 62, "Nº");
    t(kCooIni, 43, 72, "INICIAL");
    t(kCooFin, 43, 62, "Nº");
    t(kCooFin, 43, 72, "FINAL");
    t(kGtIni, 100, 62, "GRANDE TOTAL");
    t(kGtIni, 100, 72, "INICIAL");
    t(kGtFin, 100, 62, "GRANDE TOTAL");
    t(kGtFin, 100, 72, "FINAL");
    // Each pair gives the second and third heading rows; an empty string leaves the third row
    // blank.
    const char *titulos[][2] = {{"VENDA BRUTA", ""}, {"CANCELAMENTOS", ""}, {"ACRÉSCIMOS", ""}, {"DESCONTOS", ""}, {"SERVIÇOS ", "DO ISS"}};
    for (int k = 0; k < 5; ++k) {
        t(kBruta + k * (kLarguraValor + 3), kLarguraValor, 62, titulos[k][0]);
        t(kBruta + k * (kLarguraValor + 3), kLarguraValor, 72, titulos[k][1]);
    }
}

// Headings are placed by column number, so they must follow the order of valoresDir in
// defineCelulas. A group heading takes as many column widths as it covers, such as 4 * 74 = 296
// for the bases.
void TMapaResumo::titulosDir(TDesenhoBanda &d) const
{
    const auto t = [&](double x, double w, double y, const QString &s) {
        d.texto(x, y - 2, w, 10, s, Qt::AlignCenter, kTitulo, TEstiloTexto{false, true, 0});
    };
    t(colunaDireita(0), kLarguraDir, 51, QStringLiteral("VALOR CONTÁBIL"));
    t(colunaDireita(0), kLarguraDir, 62, QStringLiteral("VENDA "));
    t(colunaDireita(0), kLarguraDir, 72, QStringLiteral("LÍQUIDA"));
    t(colunaDireita(1), 4 * kLarguraDir, 51, QStringLiteral("VALORES FISCAIS - OPERAÇÕES COM IMPOSTO "));
    t(colunaDireita(1), 4 * kLarguraDir, 62, QStringLiteral("BASE DE CÁLCULO DO ICMS POR ALÍQUOTA EFETIVA"));
    t(colunaDireita(5), 4 * kLarguraDir, 62, QStringLiteral("DÉBITO DO ICMS POR ALÍQUOTA EFETIVA"));
    // The same percentage heads base column 1 + k and debit column 5 + k, matching the slot k + 1
    // that distribui fills for that rate.
    for (int k = 0; k < 3; ++k) {
        t(colunaDireita(1 + k), kLarguraDir, 72, m_percentuais[k]);
        t(colunaDireita(5 + k), kLarguraDir, 72, m_percentuais[k]);
    }
    t(colunaDireita(4), kLarguraDir, 72, QStringLiteral("DEMAIS % "));
    t(colunaDireita(8), kLarguraDir, 72, QStringLiteral("DEMAIS %"));
    t(colunaDireita(9), kLarguraDir, 62, QStringLiteral("ICMS"));
    t(colunaDireita(9), kLarguraDir, 72, QStringLiteral("DEBITADO"));
    t(colunaDireita(10), 2 * kLarguraDir, 51, QStringLiteral("OPERAÇÕES SEM DÉBITO"));
    t(colunaDireita(10), kLarguraDir, 62, QStringLiteral("ISENTAS/"));
    t(colunaDireita(10), kLarguraDir, 72, QStringLiteral("Ñ-TRIBUTADAS"));
    t(colunaDireita(11), kLarguraDir, 72, QStringLiteral("SUBSTITUIÇÃO"));
    t(colunaDireita(12), 40, 72, QStringLiteral("OBS."));
}

} // namespace tavir
