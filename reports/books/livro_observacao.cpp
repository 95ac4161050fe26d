/*
 * Builds the register of observations: one row for each distinct combination of a source, its
 * model and an observation, with the linked documents composed into a single text. The constructor
 * sets the page layout and the cells; Geracao then loads the taxpayer for the header, asks the
 * system catalog which source columns exist, runs one union query over those sources and stores a
 * row for each record. The text is fitted to its box while the rows are generated, so the box size
 * and font there and in the cell have to agree. Labels for origin and number are worked out later,
 * when a cell is drawn, from the stored row. The bar code step works from the generated rows and
 * so comes after Geracao.
 */
#include "reports/books/livro_observacao.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "platform/firebird/fb_statement.h"
#include "platform/format/money.h"
#include "platform/format/numbers.h"
#include "reports/books/gerador_cod_barras.h"
#include "util/text_routines.h"

#include <algorithm>
#include <initializer_list>

namespace tavir {

namespace {

using namespace livro;
using TLinhas = TLinhasLivro<TLinhaObservacao>;

//! A source of observations: its table, and the column that stands as its model (none: "XX").
struct TFonteObservacao
{
    // The first four characters are also the prefix of the table's columns: "T201_DOCNFS" gives
    // "T201", and from it T201_COD_INF_OBS. A new entry must keep to that pattern.
    const char *Tabela;
    // Null where the table has no such column; the query then selects the constant 'XX', which
    // TextoOrigem prints unchanged.
    const char *Modelo;
};
// Both queries are built from this list, so a new source needs only an entry here to be read. Its
// printed label is a separate matter: TextoOrigem knows the tables by their four-character prefix
// and returns an empty label for a pair it does not list. The order of entries does not matter,
// since the union is sorted by observation code.
const TFonteObservacao kFontes[] = {
    {"T201_DOCNFS", "T201_COD_MOD"},
    {"T251_LANCNFS", "T251_COD_MOD"},
    {"T255_LANCCFSREDUCAOZ", "T255_COD_MOD"},
    {"T259_LANCSIB", nullptr},
    {"T263_ISSDEDUCAO", nullptr},
    {"T264_ISSCOMPENSACAO", nullptr},
    {"T268_ISSOBRIGACAORECOLHER", nullptr},
    {"T269_ISSREGISTROCONTRATO", nullptr},
    {"T301_DOCNF", "T301_COD_MOD"},
    {"T313_DOCNFVC", "T313_COD_MOD"},
    {"T317_DOCNFEE", "T317_COD_MOD"},
    {"T340_DOCSERVTRANSP", "T340_COD_MOD"},
    {"T353_DOCBILHETE", "T353_COD_MOD"},
    {"T357_DOCNFSC", "T357_COD_MOD"},
    {"T358_DOCMANIFESTO", "T358_COD_MOD"},
    {"T370_LANCNF", "T370_COD_MOD"},
    {"T372_LANCNFVC", "T372_COD_MOD"},
    {"T374_LANCCFREDUCAOZ", "T374_COD_MOD"},
    {"T378_LANCNFFORNECIMENTO", "T378_COD_MOD"},
    {"T380_LANCSERVTRANSP", "T380_COD_MOD"},
    {"T381_LANCBILHETE", "T381_COD_MOD"},
    {"T386_ICMSAJUSTEAPURACAO", "T386_COD_AJ"},
    {"T387_ICMSOBRIGACAORECOLHER", "T387_COD_OR"},
    {"T394_IPIAPURACAOAJUSTE", nullptr},
    {"T395_IPIOBRIGACOESRECOLHER", nullptr},
    {"T404_DOCUMENTOLIBERADO", "T404_COD_MOD"},
    {"T406_COMBUSTIVEL", nullptr},
    {"T409_VEICULOMOVIMENTACAO", nullptr},
    {"T411_TANQUEENTRADA", "T411_COD_MOD"},
    {"T551_INVENTARIO", nullptr},
};

//! Left and width of the three cells of a row.
constexpr double kOrigemEsquerda = 2, kNumeroEsquerda = 46, kTextoEsquerda = 90, kColunaLargura = 42;
//! The cells' top within the row.
constexpr double kTopo = 5;

// Headings use the same left and width constants as the cells of configuraCelulas, which keeps
// each title over its column.
const TColunaEsq kColunas[] = {
    {"ORIGEM", kOrigemEsquerda, kColunaLargura, "", "ORIGEM"},
    {"T116_COD_INF_OBS", kNumeroEsquerda, kColunaLargura, "", "OBS. Nº"},
    {"Texto", kTextoEsquerda, TLivroObservacao::kLarguraTexto, "", "TEXTO LIVRE DA OBSERVAÇÃO"},
};

// Ties each field name to its member of the row. The names "ORIGEM", "T116_COD_INF_OBS" and
// "Texto" are also the ones the cells are created with, so a rename has to be made in both places.
std::vector<TLinhas::TColuna> colunasObservacao()
{
    using L = TLinhaObservacao;
    return {TLinhas::texto("ORIGEM", &L::ORIGEM),
            TLinhas::texto("COD_MOD", &L::COD_MOD),
            TLinhas::texto("T116_COD_INF_OBS", &L::T116_COD_INF_OBS),
            TLinhas::texto("T116_TXT", &L::T116_TXT),
            TLinhas::inteiro("T000_MOVIMENTO", &L::T000_MOVIMENTO),
            TLinhas::inteiro("T001_SEQUENCIAL", &L::T001_SEQUENCIAL),
            TLinhas::texto("T117_NORMA", &L::T117_NORMA),
            TLinhas::texto("T118_IND_DA", &L::T118_IND_DA),
            TLinhas::texto("T118_DESCR_DA", &L::T118_DESCR_DA),
            TLinhas::data("T118_DT_VCTO", &L::T118_DT_VCTO),
            TLinhas::valor("T118_VL_DA", &L::T118_VL_DA),
            TLinhas::valor("T118_VL_PGTO", &L::T118_VL_PGTO),
            TLinhas::data("T118_DT_PGTO", &L::T118_DT_PGTO),
            TLinhas::texto("T118_NUM_DA", &L::T118_NUM_DA),
            TLinhas::texto("T119_NUM_DOC", &L::T119_NUM_DOC),
            TLinhas::data("T119_DT_DOC", &L::T119_DT_DOC),
            TLinhas::valor("T119_VL_DOC", &L::T119_VL_DOC),
            TLinhas::texto("T119_IE", &L::T119_IE),
            TLinhas::texto("T120_NUM_DOC", &L::T120_NUM_DOC),
            TLinhas::data("T120_DT_DOC", &L::T120_DT_DOC),
            TLinhas::valor("T120_VL_DOC", &L::T120_VL_DOC),
            TLinhas::texto("Texto", &L::Texto)};
}

//! A number column as text: empty for null.
QString numeroComoTexto(const FbRow &r, int c) { return r.isNull(c) ? QString() : QString::number(r.asInt64(c)); }

} // namespace

const QString TLivroObservacao::kSemPeriodo = QStringLiteral("O livro de observações precisa do período aberto.");
// Geracao measures the text with this font and the cell draws with it; a different font in either
// place would make the fitted text overflow or be cut short.
const TFonte TLivroObservacao::kFonteTexto{TFace::Fixa, 8, false};

// Only layout and callbacks are set here; no data is read. The callbacks capture this, so they see
// the contents the members have when a page is drawn.
TLivroObservacao::TLivroObservacao(TBaseLivro &pLivro) : TParteLivro(pLivro, colunasObservacao())
{
    // A book of many rows keeps most of them on file.
    m_linhas->permiteDescarte();
    m_livro.TipoRelatorio = QStringLiteral("Livro");
    m_livro.NomeCDS = QStringLiteral("\\RelLivroObservacao.cds");
    m_livro.LinhasPorPagina = 8;
    m_livro.TemAbertura = true;
    m_livro.LivroMultiPaginas = false;
    m_livro.NomeLivro = QStringLiteral("REGISTRO DE OBSERVAÇÕES(RO)");
    m_livro.ModeloLivro.clear();
    m_livro.TituloEsq = m_livro.TituloDir = QStringLiteral("REGISTRO DE OBSERVAÇÕES");
    m_livro.AlturaCabecalho = 90;
    m_livro.AlturaDetalhe = 60;
    configuraCelulas();
    // The same header on every page.
    m_livro.CabecalhoContribuinte = [this](TDesenhoBanda &d, bool) {
        // The taxpayer data is filled by Geracao, so the header has its contents only after that
        // call.
        m_contribuinte.desenha(d, QStringLiteral("ISS/ICMS/IPI"), QString(), QStringLiteral("INSCRIÇÃO ESTADUAL(DV):"));
    };
    m_livro.TitulosCamposEsq = m_livro.TitulosCamposDir = [this](TDesenhoBanda &d) { titulos(d); };
}

// Sets up the three cells of a row, all on the left side. Origin and number are adjusted at
// drawing time because each depends on two fields of the row, while the text prints as Geracao
// composed it.
void TLivroObservacao::configuraCelulas()
{
    std::vector<TCelulaLivro> &esq = m_livro.CelulasEsq;
    esq.clear();
    esq.push_back(celula("ORIGEM", kOrigemEsquerda, kColunaLargura, TFormatoCelula::Texto, {}, kCentro, 5));
    esq.back().Ajuste = [this](int p, const QString &) {
        const TLinhaObservacao &l = linhaNaPosicao(p);
        // The cell's own text is ignored: the label needs the model code as well, since "01" or
        // "55" means something only together with its table.
        return TextoOrigem(l.ORIGEM, l.COD_MOD);
    };
    esq.push_back(celula("T116_COD_INF_OBS", kNumeroEsquerda, kColunaLargura, TFormatoCelula::Texto, {}, kCentro, 7));
    esq.back().Ajuste = [this](int p, const QString &t) { return NumeroObservacao(t, linhaNaPosicao(p).T116_TXT); };
    esq.push_back(celula("Texto", kTextoEsquerda, kLarguraTexto, TFormatoCelula::Texto, {}, Qt::AlignLeft | Qt::AlignTop, 0));
    esq.back().Fonte = kFonteTexto;
    esq.back().Altura = kAlturaTexto;
    // Lines break at words and at the line feeds of the composed text; what leaves the box is cut
    // (the generation has already ended an overlong text in "…").
    esq.back().Estilo = TEstiloTexto{true, true, 0};
    // A height still at zero gets the one-line height of 13; the text cell has set kAlturaTexto
    // above and keeps it. The loop must therefore run after that assignment.
    for (TCelulaLivro &c : esq) {
        c.Topo = kTopo;
        if (c.Altura == 0)
            c.Altura = 13;
    }
    // The book has no right-hand page cells and no totals row.
    m_livro.CelulasDir.clear();
    m_livro.CelulasEsqTotal.clear();
    m_livro.CelulasDirTotal.clear();
}

void TLivroObservacao::titulos(TDesenhoBanda &d) const
{
    titulosColunas(d, kColunas);
}

// Lists the columns that the source tables really have in the open database. System names come
// padded with blanks, hence the trim; without it the "TABLE.COLUMN" keys made in Geracao would not
// match.
QString TLivroObservacao::ConsultaColunasFontes()
{
    QStringList tabelas;
    for (const TFonteObservacao &f : kFontes)
        tabelas << QStringLiteral("'%1'").arg(QLatin1String(f.Tabela));
    return QStringLiteral("select trim(RDB$RELATION_NAME), trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS where RDB$RELATION_NAME in (%1)")
        .arg(tabelas.join(QStringLiteral(", ")));
}

// Makes one select per source present in pColunas, whose entries read
// "T201_DOCNFS.T201_COD_INF_OBS". The union drops identical rows, so an observation used by many
// documents of one table and model appears once, but again for another table or model. The left
// joins multiply: two norms and three collection documents on one observation give six rows.
// Returns an empty text when no source qualifies.
QString TLivroObservacao::ConsultaObservacoes(const QSet<QString> &pColunas)
{
    QStringList selects;
    for (const TFonteObservacao &f : kFontes) {
        const QString tabela = QLatin1String(f.Tabela), origem = tabela.left(4);
        // A source the database's layout does not carry (the table, its observation or its model
        // column) has no observation to give.
        if (!pColunas.contains(tabela + QStringLiteral(".%1_COD_INF_OBS").arg(origem))
            || (f.Modelo && !pColunas.contains(tabela + QLatin1Char('.') + QLatin1String(f.Modelo))))
            continue;
        // Each branch casts the model to the same type, so that real codes and the constant 'XX'
        // line up in one union column.
        const QString modelo = f.Modelo ? QStringLiteral("cast(s.%1 as varchar(20))").arg(QLatin1String(f.Modelo))
                                        : QStringLiteral("cast('XX' as varchar(20))");
        // Geracao reads these columns by position, 0 for ORIGEM to 20 for T120_VL_DOC, so a column
        // added or moved here must be matched there. The inner join leaves out documents with no
        // observation, and observations with a null text are excluded. The three arguments are
        // replaced in a single pass, with %1 serving both as origin and as column prefix.
        selects << QStringLiteral(
                       "select cast('%1' as varchar(4)) ORIGEM, %2 COD_MOD, o.T116_COD_INF_OBS, o.T116_TXT, o.T000_MOVIMENTO, "
                       "o.T001_SEQUENCIAL, n.T117_NORMA, a.T118_IND_DA, a.T118_DESCR_DA, a.T118_DT_VCTO, a.T118_VL_DA, a.T118_VL_PGTO, "
                       "a.T118_DT_PGTO, a.T118_NUM_DA, f.T119_NUM_DOC, f.T119_DT_DOC, f.T119_VL_DOC, f.T119_IE, c.T120_NUM_DOC, "
                       "c.T120_DT_DOC, c.T120_VL_DOC from %3 s "
                       "join T116_OBSERVACAO o on o.T000_MOVIMENTO = s.T000_MOVIMENTO and o.T116_COD_INF_OBS = s.%1_COD_INF_OBS "
                       "left join T117_OBSERVACAONORMA n on n.T000_MOVIMENTO = o.T000_MOVIMENTO and n.T001_SEQUENCIAL = o.T001_SEQUENCIAL "
                       "left join T118_OBSERVACAODOCARRECADACAO a on a.T000_MOVIMENTO = o.T000_MOVIMENTO and a.T001_SEQUENCIAL = o.T001_SEQUENCIAL "
                       "left join T119_OBSERVACAODOCFISCAL f on f.T000_MOVIMENTO = o.T000_MOVIMENTO and f.T001_SEQUENCIAL = o.T001_SEQUENCIAL "
                       "left join T120_OBSERVACAOCUPOMFISCAL c on c.T000_MOVIMENTO = o.T000_MOVIMENTO and c.T001_SEQUENCIAL = o.T001_SEQUENCIAL "
                       "where s.T000_MOVIMENTO = :T000_MOVIMENTO and o.T116_TXT is not null")
                       .arg(origem, modelo, tabela);
    }
    if (selects.isEmpty())
        return {};
    // Column 3 is T116_COD_INF_OBS; a union is sorted by position, so this number depends on the
    // select list above.
    return selects.join(QStringLiteral(" union ")) + QStringLiteral(" order by 3");
}

// Gives the label of the origin column from table prefix and model: "T370" with "55" gives "NF-e",
// "T372" with "02" gives "NFVC". A pair that is not listed gives an empty label, as does an empty
// origin.
QString TLivroObservacao::TextoOrigem(const QString &pOrigem, const QString &pCodMod)
{
    const QString origem = tiraEspacos(pOrigem), mod = tiraEspacos(pCodMod);
    if (origem.isEmpty())
        return {};
    const auto em = [&mod](std::initializer_list<const char *> pCodigos) {
        return std::any_of(pCodigos.begin(), pCodigos.end(), [&mod](const char *c) { return mod == QLatin1String(c); });
    };
    // The adjustment codes compare as texts, character by character, both ends included.
    const auto entre = [&mod](const char *pDe, const char *pAte) {
        // Being a text comparison, it does not depend on length: "35" lies between "300" and
        // "399", because '5' comes after '0' and before '9'.
        return QString::compare(mod, QLatin1String(pDe), Qt::CaseSensitive) >= 0 && QString::compare(mod, QLatin1String(pAte), Qt::CaseSensitive) <= 0;
    };
    struct TCodigo
    {
        const char *Modelo, *Texto;
    };
    QString t;
    // Does nothing unless the row comes from the given table, so the calls below can stand in any
    // order.
    const auto tabela = [&](const char *pTabela, std::initializer_list<TCodigo> pCodigos) {
        if (origem != QLatin1String(pTabela))
            return;
        for (const TCodigo &c : pCodigos)
            if (mod == QLatin1String(c.Modelo))
                t = QString::fromLatin1(c.Texto);
    };
    tabela("T370", {{"01", "NF"}, {"04", "NFPR"}, {"55", "NF-e"}});
    tabela("T372", {{"02", "NFVC"}});
    tabela("T374", {{"2D", "CCF"}, {"02", "CVC"}, {"2E", "CBP"}});
    tabela("T378", {{"06", "NFEE"}, {"01", "NF"}, {"55", "NF-e"}, {"21", "NFSC"}, {"22", "NFST"}});
    tabela("T380", {{"18", "RMD"}, {"07", "NFTR"}, {"27", "NFTF"}, {"10", "CTAR"}, {"09", "CTAQ"}, {"08", "CTRC"}, {"11", "CTFC"},
                    {"26", "CTMC"}, {"57", "CT-e"}});
    tabela("T381", {{"14", "BPAQ"}, {"15", "BPNB"}, {"30", "MV"}, {"16", "BPF"}, {"13", "BPR"}});
    // Adjustment codes are grouped by range plus some single codes: "450" and "604" both give
    // RA-EC. The groups do not overlap, so at most one of these tests sets the label.
    if (origem == QLatin1String("T386")) {
        if (entre("300", "399") || em({"606"}))
            t = QStringLiteral("RA-OD");
        if (entre("400", "499") || em({"601", "604"}))
            t = QStringLiteral("RA-EC");
        if (entre("100", "199") || em({"600", "602", "603"}))
            t = QStringLiteral("RA-OC");
        if (entre("200", "299") || em({"605"}))
            t = QStringLiteral("RA-ED");
        if (entre("500", "599"))
            t = QStringLiteral("RA-DD");
    }
    if (origem == QLatin1String("T387"))
        t = QStringLiteral("OR");
    // Comes last so that the marker wins over whatever was set before; this is how sources without
    // a model column, such as T551, get their label.
    if (mod == QLatin1String("XX"))
        t = QStringLiteral("XX");
    return t;
}

// The RA and OR labels are spelled as in TextoOrigem, for example 45 and a T386 code "450" both
// giving RA-EC. An unknown code gives an empty text.
QString TLivroObservacao::ConverteValorCodNumLivroParaCodAlfaLivro(int pCodigo)
{
    switch (pCodigo) {
    case 10: return QStringLiteral("RE");
    case 20: return QStringLiteral("MR");
    case 25: return QStringLiteral("RS");
    case 30: return QStringLiteral("RI");
    case 40: return QStringLiteral("RA-OD");
    case 45: return QStringLiteral("RA-EC");
    case 50: return QStringLiteral("RA-OC");
    case 55: return QStringLiteral("RA-ED");
    case 57: return QStringLiteral("RA-DD");
    case 60: return QStringLiteral("OR");
    default: return {};
    }
}

// Formats the observation number with one of two masks, chosen by whether the observation has a
// text: with text it is padded to five digits, so 7 gets four leading zeros; with a blank text
// there is no padding.
QString TLivroObservacao::NumeroObservacao(const QString &pCodigo, const QString &pTexto)
{
    const QString codigo = tiraEspacos(pCodigo);
    bool ok = false;
    // An empty code also fails to convert and leaves n at zero, which is why the test below checks
    // for emptiness separately.
    const qint64 n = codigo.toLongLong(&ok);
    // A code that is not a number prints as it is.
    if (!codigo.isEmpty() && !ok)
        return codigo;
    if (!tiraEspacos(pTexto).isEmpty())
        return format::formatFloat(u"00,000", static_cast<long double>(n));
    return format::formatFloat(u"##,###", codigo.isEmpty() ? 0.0L : static_cast<long double>(n));
}

// Joins the observation and its linked documents into the text of the box. Empty texts, invalid
// dates and zero amounts count as absent, matching what Geracao stores for nulls. Only the norm,
// the DARF indicator, the fiscal document number and the "REFERENTE A" part start a new line;
// amounts and dates continue the current one. With code "12", text "Abc" and norm "X" the result
// is "12  Abc", a line feed and "NORMA: X".
QString TLivroObservacao::TextoObservacao(const TLinhaObservacao &l)
{
    const QChar quebra = QLatin1Char('\n');
    const auto valor = [](qint64 c) { return format::formatCentavos(kFormatoValorLivro, c); };
    const auto data = [](QDate d) { return d.toString(QStringLiteral("dd/MM/yyyy")); };
    QString t = l.T116_COD_INF_OBS + QStringLiteral("  ") + l.T116_TXT;
    if (!l.T117_NORMA.isEmpty())
        t += quebra + QStringLiteral("NORMA: ") + l.T117_NORMA;
    if (!l.T118_IND_DA.isEmpty())
        t += quebra + QStringLiteral("DARF, Nº ") + l.T118_IND_DA;
    if (l.T118_VL_DA != 0)
        t += QStringLiteral(" VL DA: ") + valor(l.T118_VL_DA);
    if (l.T118_DT_PGTO.isValid())
        t += QStringLiteral(" PGTO: ") + data(l.T118_DT_PGTO);
    if (!l.T119_NUM_DOC.isEmpty())
        t += quebra + QStringLiteral(" Nº ") + l.T119_NUM_DOC;
    if (l.T119_DT_DOC.isValid())
        t += QStringLiteral("  ") + data(l.T119_DT_DOC);
    if (l.T119_VL_DOC != 0)
        t += QStringLiteral("  ") + valor(l.T119_VL_DOC);
    // The heading is written once if at least one of the four items after it is present, so it
    // never stands alone.
    if (!l.T119_IE.isEmpty() || !l.T120_NUM_DOC.isEmpty() || l.T120_DT_DOC.isValid() || l.T120_VL_DOC != 0)
        t += quebra + QStringLiteral("REFERENTE A: ");
    if (!l.T119_IE.isEmpty())
        t += QStringLiteral("IE Nº ") + l.T119_IE;
    if (!l.T120_NUM_DOC.isEmpty())
        t += QStringLiteral(" CF: ") + l.T120_NUM_DOC;
    if (l.T120_DT_DOC.isValid())
        t += QStringLiteral("  ") + data(l.T120_DT_DOC);
    if (l.T120_VL_DOC != 0)
        t += QStringLiteral("  ") + valor(l.T120_VL_DOC);
    return t;
}

// Order matters here: the catalog query fills the column set, which decides the main query, and
// the warnings are written once every row has been fitted. Cancelling throws from within the row
// callback, leaving the rows read so far.
void TLivroObservacao::Geracao(TDM &pDM, TDMCombos *, QString &Campo, QString &Valor, QString &Indice)
{
    TConsultasLivro consultas(pDM);
    const FbValue mov(pDM.ContextoAplicacao()->DadosMovimento().Movimento);
    m_contribuinte.carrega(consultas, mov);
    // Cleared so that a second generation does not report the observations of the first.
    m_cortadas.clear();

    TTextosRepetidos repetido;
    const auto texto = [](const FbRow &r, int c) { return r.isNull(c) ? QString() : r.asText(c); };
    const auto centavos = [](const FbRow &r, int c) { return r.isNull(c) ? qint64(0) : centavosDaColuna(r, c); };
    qint32 sequencial = 0;
    int feitas = 0;
    // Reports progress and checks for cancelling at every 256th row (256, 512 and so on), or at
    // once when forced, as before the first query.
    const auto andamento = [&](bool pSempre) {
        if (!pSempre && (feitas & 255) != 0)
            return;
        if (m_livro.OnAndamento)
            m_livro.OnAndamento(QStringLiteral("Observação"), QStringLiteral("Processando registro : %1").arg(feitas), feitas, 0);
        if (m_livro.Cancelado && m_livro.Cancelado())
            throw ERelatorioCancelado();
    };
    andamento(true);
    QSet<QString> colunas;
    // The key format, table, dot and column, is the one ConsultaObservacoes looks up.
    consultas.percorre(ConsultaColunasFontes(), {}, [&colunas](const FbRow &r) { colunas.insert(aparado(r, 0) + QLatin1Char('.') + aparado(r, 1)); });
    // Fills one row per record. Nulls become empty texts, invalid dates or zero amounts, which
    // TextoObservacao then skips.
    const auto observacao = [&](const FbRow &r) {
        TLinhaObservacao &e = novaLinha(sequencial);
        e.ORIGEM = repetido(aparado(r, 0));
        e.COD_MOD = repetido(aparado(r, 1));
        e.T116_COD_INF_OBS = texto(r, 2);
        e.T116_TXT = texto(r, 3);
        e.T000_MOVIMENTO = r.asInteger(4);
        e.T001_SEQUENCIAL = r.asInteger(5);
        e.T117_NORMA = texto(r, 6);
        e.T118_IND_DA = texto(r, 7);
        e.T118_DESCR_DA = texto(r, 8);
        e.T118_DT_VCTO = r.isNull(9) ? QDate() : r.asDate(9);
        e.T118_VL_DA = centavos(r, 10);
        e.T118_VL_PGTO = centavos(r, 11);
        e.T118_DT_PGTO = r.isNull(12) ? QDate() : r.asDate(12);
        e.T118_NUM_DA = texto(r, 13);
        e.T119_NUM_DOC = numeroComoTexto(r, 14);
        e.T119_DT_DOC = r.isNull(15) ? QDate() : r.asDate(15);
        e.T119_VL_DOC = centavos(r, 16);
        e.T119_IE = texto(r, 17);
        e.T120_NUM_DOC = numeroComoTexto(r, 18);
        e.T120_DT_DOC = r.isNull(19) ? QDate() : r.asDate(19);
        e.T120_VL_DOC = centavos(r, 20);
        bool cortado = false;
        // Has to follow the assignments above, since the text is composed from the row itself.
        // Width, height and font are those of the text cell.
        e.Texto = ajustaTextoCaixa(TextoObservacao(e), kLarguraTexto, kAlturaTexto, kFonteTexto, &cortado);
        if (cortado)
            m_cortadas << tiraEspacos(e.T116_COD_INF_OBS);
        ++feitas;
        andamento(false);
    };
    // With no usable source there is no statement to run, and the book stays without rows.
    if (const QString consulta = ConsultaObservacoes(colunas); !consulta.isEmpty())
        consultas.percorre(consulta, {{"T000_MOVIMENTO", mov}}, observacao);
    if (!m_cortadas.isEmpty()) {
        m_livro.AvisosPreparacao << QStringLiteral("O texto destas observações não cabe no espaço do livro e foi impresso até "
                                                   "onde coube, terminando em \"…\":");
        // An observation printed once for each document it refers to is told once.
        QSet<QString> ditas;
        // Keeps the order of first appearance: cut codes 12, 12 and 15 give one notice for 12 and
        // one for 15.
        for (const QString &c : m_cortadas)
            if (!ditas.contains(c)) {
                ditas.insert(c);
                m_livro.AvisosPreparacao << QStringLiteral("Observação %1").arg(c);
            }
    }
    m_consultas = consultas.Quantidade();
    Campo.clear();
    Valor.clear();
    Indice.clear();
}

// Passes the generator the page size set in the constructor, a view of the columns it asks for and
// the report's footer.
void TLivroObservacao::GeracaoCdgBarra()
{
    TGeradorCodBarras g;
    g.GeraCodigoDeBarrasRelLivroObservacao(m_livro.LinhasPorPagina, m_livro.visao(TGeradorCodBarras::CamposLivroObservacao()),
                                           m_livro.RodapedoRelatorio());
}

} // namespace tavir
