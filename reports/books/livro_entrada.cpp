/*
 * Fills the entries book with one row per document and tells the book base how to print those
 * rows. The constructor registers settings, cells and drawing callbacks once; Geracao later loads
 * the lookup tables, the taxpayer and the documents, and ends with the month total. The callbacks
 * read the part's members at drawing time, so cells configured before any data exists still show
 * what Geracao loaded. Values are kept as integers next to a bit mask, Preenchidos, which tells an
 * absent value from a zero one and drives the blanks on the right page.
 */
#include "reports/books/livro_entrada.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "platform/firebird/fb_statement.h"
#include "platform/format/mask_text.h"
#include "reports/books/gerador_cod_barras.h"
#include "util/text_routines.h"

#include <QSet>

namespace tavir {

namespace {

using namespace livro;
using TLinhas = TLinhasLivro<TLinhaEntrada>;

// The order must be that of TValor, because one index v picks the member, the bit in Preenchidos,
// the cell and the titles. For example vCredito is 2, so entry 2 has to be ICMS_Cred; swapping two
// entries would store and print amounts under the wrong heading.
const std::array<TColunaValor<TLinhaEntrada>, TLivroEntrada::kValores> kColunasValor{{
    {"Valor_Contabil", &TLinhaEntrada::Valor_Contabil, "VALOR", "CONTÁBIL"},
    {"Base_Calc", &TLinhaEntrada::Base_Calc, "BASE DE", "CÁLCULO"},
    {"ICMS_Cred", &TLinhaEntrada::ICMS_Cred, "ICMS", "CREDITADO"},
    {"ICMS_Fonte", &TLinhaEntrada::ICMS_Fonte, "SUBSTITUIÇÃO", "FONTE"},
    {"ICMS_Ent", &TLinhaEntrada::ICMS_Ent, "SUBSTITUIÇÃO", "ENTRADA"},
    {"VL_AT", &TLinhaEntrada::VL_AT, "", "ANTECIPAÇÃO"},
    {"Isenta_N_Trib", &TLinhaEntrada::Isenta_N_Trib, "ISENTAS/", "Ñ-TRIBUTADAS"},
    {"Outras", &TLinhaEntrada::Outras, "", "OUTRAS"},
    {"IPI_Base_Calc", &TLinhaEntrada::IPI_Base_Calc, "BASE DE", "CÁLCULO"},
    {"IPI_Creditado", &TLinhaEntrada::IPI_Creditado, "IPI", "CREDITADO"},
    {"IPI_Isentas_N_Trib", &TLinhaEntrada::IPI_Isentas_N_Trib, "ISENTAS/", "Ñ-TRIBUTADAS"},
    {"IPI_Outras", &TLinhaEntrada::IPI_Outras, "", "OUTRAS"},
}};

//! Left and width of a value column of the right page.
constexpr double kValorEsquerda = 2, kValorPasso = 73, kValorLargura = 71;

// Each entry gives field, left edge, width and the two title lines. configuraCelulas takes the
// entries by number, k[0] to k[10], so inserting or reordering one means changing those numbers
// too. A left edge plus its width has to stay below the next left edge: the date ends at 2 + 46 =
// 48 and the next column starts at 50.
const TColunaEsq kEsquerdas[] = {
    {"Data_Entrada", 2, 46, "DATA DA", "ENTRADA"},   {"Especie", 50, 40, "", "ESP"},
    {"Serie_Subserie", 92, 30, "SÉR/", "SUB"},      {"Num_Documento", 124, 64, "", "NÚMERO"},
    {"Data_Emissao", 190, 46, "DATA DA", "EMISSÃO"}, {"Nome_Emp", 240, 242, "", "NOME EMPRESARIAL"},
    {"CNPJ", 484, 104, "", "CNPJ/CPF"},              {"Insc_Estadual", 590, 92, "INSCRIÇÃO", "ESTADUAL"},
    {"UF", 684, 16, "", "UF"},                       {"Lanc_Contabil", 702, 68, "LANÇAMENTO", "CONTÁBIL"},
    {"Fiscal", 772, 170, "OPERAÇÃO", "FISCAL"},
};

} // namespace

// Tipo leads the sort key, so rows of different kinds are kept apart before the entry date is
// compared.
const QString TLivroEntrada::kIndice =
    QStringLiteral("Tipo;Data_Entrada;Ind_Emit;UF;cnpj;Insc_Estadual;Especie;Serie_SubSerie;Num_Documento");
const QString TLivroEntrada::kSimplesNacional = QStringLiteral("Simples Nacional");
const QString TLivroEntrada::kSemPeriodo = QStringLiteral("O livro de entradas precisa do período aberto.");

namespace {
// The twelve value columns are appended from kColunasValor rather than written out, so the row
// columns and the printed cells take their names from the same table.
std::vector<TLinhas::TColuna> colunasEntrada()
{
    std::vector<TLinhas::TColuna> colunas{
        TLinhas::data("Data_Entrada", &TLinhaEntrada::Data_Entrada), TLinhas::texto("Especie", &TLinhaEntrada::Especie),
        TLinhas::texto("Serie_Subserie", &TLinhaEntrada::Serie_Subserie), TLinhas::inteiro("Num_Documento", &TLinhaEntrada::Num_Documento),
        TLinhas::data("Data_Emissao", &TLinhaEntrada::Data_Emissao), TLinhas::texto("Nome_Emp", &TLinhaEntrada::Nome_Emp),
        TLinhas::texto("CNPJ", &TLinhaEntrada::CNPJ), TLinhas::texto("UF", &TLinhaEntrada::UF),
        TLinhas::texto("Lanc_Contabil", &TLinhaEntrada::Lanc_Contabil), TLinhas::texto("Fiscal", &TLinhaEntrada::Fiscal),
        TLinhas::texto("OBSS", &TLinhaEntrada::OBSS), TLinhas::inteiro("Ind_Emit", &TLinhaEntrada::Ind_Emit),
        TLinhas::valor("Aliquota", &TLinhaEntrada::Aliquota)};
    for (const auto &v : kColunasValor)
        colunas.push_back(TLinhas::valor(v.Nome, v.Membro));
    return colunas;
}
} // namespace

// The callbacks stored in the book capture this, so the part has to stay alive at the same address
// for as long as the book may draw. Nothing is queried here: species, operations, taxpayer and tax
// label are still empty and get their content in Geracao.
TLivroEntrada::TLivroEntrada(TBaseLivro &pLivro) : TParteLivro(pLivro, colunasEntrada())
{
    // A book of many rows keeps most of them on file.
    m_linhas->permiteDescarte({}, {&TLinhaEntrada::Preenchidos});
    m_livro.TipoRelatorio = QStringLiteral("Livro");
    m_livro.NomeCDS = QStringLiteral("\\RelLivroEntrada.cds");
    m_livro.NomeLivro = QStringLiteral("LIVRO REGISTRO DE ENTRADAS(RE)");
    m_livro.ModeloLivro = QStringLiteral("MODELO 1");
    m_livro.TemAbertura = true;
    m_livro.TituloEsq = m_livro.TituloDir = QStringLiteral("REGISTRO DE ENTRADAS");
    m_livro.CamposEspeciais = {QStringLiteral("CNPJ")};
    configuraCelulas();
    m_livro.CabecalhoContribuinte = [this](TDesenhoBanda &d, bool pDireito) { cabecalho(d, pDireito); };
    m_livro.TitulosCamposEsq = [this](TDesenhoBanda &d) { titulos(d, false); };
    m_livro.TitulosCamposDir = [this](TDesenhoBanda &d) { titulos(d, true); };
}

// Compares neighbours in print order, not in the order the rows were read. The first position and
// positions outside the order give false, and both rows have to be data rows, so a total line
// never counts as a repeat. Two rows with the same number, species, registration, entry date,
// series and state make the second one a continuation.
bool TLivroEntrada::Continuacao(int pPosicao) const
{
    if (pPosicao <= 0 || size_t(pPosicao) >= m_livro.Ordem().size())
        return false;
    const TLinhaEntrada &a = linhaNaPosicao(pPosicao - 1), &l = linhaNaPosicao(pPosicao);
    return l.Tipo == tipo_linha::Dado && a.Tipo == tipo_linha::Dado && a.Num_Documento == l.Num_Documento && a.Especie == l.Especie
           && a.Insc_Estadual == l.Insc_Estadual && a.Data_Entrada == l.Data_Entrada && a.Serie_Subserie == l.Serie_Subserie && a.UF == l.UF;
}

// The cells name a field, its place and its format; an Ajuste then gets the print position and the
// formatted text and returns what is really printed. The right cells have to be complete before
// they are copied for the total line.
void TLivroEntrada::configuraCelulas()
{
    std::vector<TCelulaLivro> &esq = m_livro.CelulasEsq;
    esq.clear();
    const auto &k = kEsquerdas;
    esq.push_back(celula(k[0].Coluna, k[0].Esquerda, k[0].Largura, TFormatoCelula::Data, QStringLiteral("dd/MM/yy"), kCentro, 8));
    // A continuation shows a ditto mark in place of the date; a date that is already blank stays
    // blank.
    esq.back().Ajuste = [this](int p, const QString &t) { return Continuacao(p) && !t.isEmpty() ? QStringLiteral("\"") : t; };
    esq.push_back(celula(k[1].Coluna, k[1].Esquerda, k[1].Largura, TFormatoCelula::Texto, {}, kEsquerda, 6));
    // The row holds the species code and the table supplies the printed text. The lookup happens
    // at drawing time, after Geracao has filled the table, and a code it lacks prints blank.
    esq.back().Ajuste = [this](int, const QString &t) { return m_especies.value(t); };
    esq.push_back(celula(k[2].Coluna, k[2].Esquerda, k[2].Largura, TFormatoCelula::Texto, {}, kDireita, 4));
    esq.push_back(celula(k[3].Coluna, k[3].Esquerda, k[3].Largura, TFormatoCelula::Inteiro, QStringLiteral("000,000,000"), kDireita, 11));
    // The ditto mark is padded with four spaces on both sides because the cell is right aligned
    // and the mark should stand under the digits. A continuation whose number is 0 prints nothing.
    esq.back().Ajuste = [this](int p, const QString &t) {
        if (!Continuacao(p))
            return t;
        return linhaNaPosicao(p).Num_Documento != 0 ? QStringLiteral("    \"    ") : QString();
    };
    esq.push_back(celula(k[4].Coluna, k[4].Esquerda, k[4].Largura, TFormatoCelula::Data, QStringLiteral("dd/MM/yy"), kCentro, 8));
    esq.push_back(celula(k[5].Coluna, k[5].Esquerda, k[5].Largura, TFormatoCelula::Texto, {}, kEsquerda, 50));
    esq.push_back(celula(k[6].Coluna, k[6].Esquerda, k[6].Largura, TFormatoCelula::Texto, {}, kDireita, 18));
    esq.push_back(celula(k[7].Coluna, k[7].Esquerda, k[7].Largura, TFormatoCelula::Texto, {}, kDireita, 14));
    // The word ISENTO in the registration column is suppressed in any mix of upper and lower case;
    // the row itself keeps it, so Continuacao still compares the stored text.
    esq.back().Ajuste = [](int, const QString &t) { return tiraEspacos(t).toUpper() == QLatin1String("ISENTO") ? QString() : t; };
    esq.push_back(celula(k[8].Coluna, k[8].Esquerda, k[8].Largura, TFormatoCelula::Texto, {}, kCentro, 2));
    esq.push_back(celula(k[9].Coluna, k[9].Esquerda, k[9].Largura, TFormatoCelula::Texto, {}, kDireita, 12));
    esq.push_back(celula(k[10].Coluna, k[10].Esquerda, k[10].Largura, TFormatoCelula::Texto, {}, kEsquerda, 30));
    // As with the species, the code in the row is replaced by its text when drawn, and an unknown
    // code gives a blank cell.
    esq.back().Ajuste = [this](int, const QString &t) { return m_operacoes.value(t); };

    std::vector<TCelulaLivro> &dir = m_livro.CelulasDir;
    dir.clear();
    for (int v = 0; v < kValores; ++v) {
        dir.push_back(celula(kColunasValor[size_t(v)].Nome, kValorEsquerda + v * kValorPasso, kValorLargura, TFormatoCelula::Valor, {}, kDireita, 0));
        // The bit decides before the text does: without bit v the cell is blank, while a stored
        // zero with its bit set prints as a zero. For v = 3 the test is against 1 << 3 = 8. The
        // index is captured by value because the loop variable is gone when the cell is drawn.
        dir.back().Ajuste = [this, v](int p, const QString &t) {
            const TLinhaEntrada &l = linhaNaPosicao(p);
            if (!(l.Preenchidos & (1u << v)))
                return QString();
            // A further line of the same document with a zero accounting value leaves that column
            // blank; the first line of a document still prints its zero.
            if (v == vContabil && l.Valor_Contabil == 0 && Continuacao(p))
                return QString();
            return t;
        };
    }
    // This column follows the last value column, at 2 + 12 * 73 = 878.
    dir.push_back(celula("OBSS", kValorEsquerda + int(kValores) * kValorPasso, 52, TFormatoCelula::Texto, {}, kDireita, 9));

    // The cell is tied to Tipo only to have a field; its Ajuste ignores the text and prints the
    // fixed caption.
    m_livro.CelulasEsqTotal = {celula("Tipo", 600, 342, TFormatoCelula::Texto, {}, kDireita, 12)};
    m_livro.CelulasEsqTotal.back().Fonte = kCelulaNegrito;
    m_livro.CelulasEsqTotal.back().Ajuste = [](int, const QString &) { return QStringLiteral("TOTAL DO MÊS"); };
    // The copy carries the Ajuste functions along, so the total line obeys the same Preenchidos
    // rule as the document lines and differs only in its bold font.
    m_livro.CelulasDirTotal = dir;
    for (TCelulaLivro &c : m_livro.CelulasDirTotal)
        c.Fonte = kCelulaNegrito;
}

// Both page sides get the same header, so the side is ignored. The taxpayer and the tax label are
// read when the page is drawn and have to be loaded by Geracao first.
void TLivroEntrada::cabecalho(TDesenhoBanda &d, bool) const
{
    m_contribuinte.desenha(d, m_imposto, QStringLiteral("ENTRADAS E AQUISIÇÕES"));
}

// Group captions stand at height 50, above the column titles. The left page hands its column
// titles to titulosColunas, while the right page draws its own from kColunasValor at heights 60
// and 70.
void TLivroEntrada::titulos(TDesenhoBanda &d, bool pDireito) const
{
    const TEstiloTexto semQuebra = kSemQuebra;
    if (!pDireito) {
        d.texto(2, 50, 186, 10, QStringLiteral("DOCUMENTO FISCAL"), kCentro, kCabecalhoColuna, semQuebra);
        d.texto(240, 50, 460, 10, QStringLiteral("EMITENTE"), kCentro, kCabecalhoColuna, semQuebra);
        d.texto(702, 50, 240, 10, QStringLiteral("CODIFICAÇÃO"), kCentro, kCabecalhoColuna, semQuebra);
        titulosColunas(d, kEsquerdas);
        return;
    }
    // The ICMS caption skips the accounting value and spans the seven columns from the base to the
    // others: it starts at 2 + 73 = 75 and ends at 75 + 511 = 586, where the IPI caption begins.
    // That one spans four columns and ends at 878, the start of the observations. A new value
    // column means adjusting both spans.
    d.texto(kValorEsquerda + kValorPasso, 50, 7 * kValorPasso, 10, QStringLiteral("ICMS - VALORES FISCAIS"), kCentro, kCabecalhoColuna, semQuebra);
    d.texto(kValorEsquerda + 8 * kValorPasso, 50, 4 * kValorPasso, 10, QStringLiteral("IPI - VALORES FISCAIS"), kCentro, kCabecalhoColuna, semQuebra);
    for (int v = 0; v < kValores; ++v) {
        const auto &c = kColunasValor[size_t(v)];
        const double x = kValorEsquerda + v * kValorPasso;
        d.texto(x, 60, kValorLargura, 10, QString::fromUtf8(c.Titulo1), kCentro, kCabecalhoColuna, semQuebra);
        d.texto(x, 70, kValorLargura, 10, QString::fromUtf8(c.Titulo2), kCentro, kCabecalhoColuna, semQuebra);
    }
    d.texto(kValorEsquerda + int(kValores) * kValorPasso, 70, 52, 10, QStringLiteral("OBS."), kCentro, kCabecalhoColuna, semQuebra);
}

QString TLivroEntrada::DescricaoTipoImposto(QChar pObrigatoriedade, QChar pIndIPI, QChar pIndICMS)
{
    if (pObrigatoriedade == QLatin1Char('I'))
        return kSimplesNacional;
    if (pIndIPI == QLatin1Char('0') && pIndICMS == QLatin1Char('0'))
        return QStringLiteral("ICMS/IPI");
    if (pIndIPI == QLatin1Char('0') && pIndICMS == QLatin1Char('1'))
        return QStringLiteral("IPI");
    if (pIndIPI == QLatin1Char('1') && pIndICMS == QLatin1Char('0'))
        return QStringLiteral("ICMS");
    return {};
}

// The subseries 0 counts as none. Series "1" with subseries 2 gives "1/2", an empty series with 2
// gives "2", and "1" with 0 gives "1", so the slash appears only between two parts.
QString TLivroEntrada::SerieSubserie(const QString &pSerie, int pSubserie)
{
    const QString ser = tiraEspacos(pSerie);
    if (pSubserie == 0)
        return ser;
    if (ser.isEmpty())
        return QString::number(pSubserie);
    return ser + QLatin1Char('/') + QString::number(pSubserie);
}

// Both tables are emptied first, so codes from an earlier generation cannot linger when the lists
// have changed.
void TLivroEntrada::carregaTabelas(TDMCombos *pCombos)
{
    m_especies.clear();
    m_operacoes.clear();
    carregaTabela(pCombos, "mdtEspeciesDocumentosFiscaisIcms", "COMPLEMENTO", m_especies);
    carregaTabela(pCombos, "mdtNOPICMSCFOPEntradas", "CLASSE", m_operacoes);
}

// The taxpayer has to be loaded before the notes, since each note is compared with it, and the
// total has to come last, when the mask of used columns is complete. Cancelling leaves by an
// ERelatorioCancelado exception, in which case neither the total row nor the output parameters are
// set.
void TLivroEntrada::Geracao(TDM &pDM, TDMCombos *pCombos, QString &Campo, QString &Valor, QString &Indice)
{
    TConsultasLivro consultas(pDM);
    const int movimento = pDM.ContextoAplicacao()->DadosMovimento().Movimento;
    const FbValue mov(movimento);
    carregaTabelas(pCombos);
    const TDadosIdentificacao &ident = pDM.ContextoAplicacao()->DadosIdentificacao();
    m_imposto = DescricaoTipoImposto(pDM.ContextoAplicacao()->DadosMovimento().Obrigatoriedade, ident.IND_IPI, ident.IND_ICMS);

    // The taxpayer.
    m_contribuinte.carrega(consultas, mov);
    // These are references into m_contribuinte, used for every note below, so it must not be
    // loaded again while the notes are read.
    const QString &cnpj = m_contribuinte.Cnpj, &ieContribuinte = m_contribuinte.IE;

    TLinhas &l = *m_linhas;
    TTextosRepetidos repetido;
    const auto texto = [&repetido](const FbRow &r, int c) { return r.isNull(c) ? QString() : repetido(r.asText(c)); };
    // Collects the union of the Preenchidos bits of the documents; the month total uses it to know
    // which columns have anything to show.
    quint32 usados = 0;
    qint32 sequencial = 0;
    // A null column leaves the amount at 0 and the bit clear, so the cell prints blank; a zero
    // from the database sets the bit and prints. For v = 2 the bit added is 4.
    const auto valor = [&](TLinhaEntrada &e, const FbRow &r, int c, int v) {
        if (r.isNull(c))
            return;
        e.*kColunasValor[size_t(v)].Membro = m_livro.VerificaCentavos(centavosDaColuna(r, c));
        e.Preenchidos |= 1u << v;
    };
    // Columns 0-3 of every document query: the participant's name, CNPJ, registration and state.
    const QString participante = colunasParticipante();
    // These four indexes depend on colunasParticipante being the first part of the select list,
    // which is why the document's own columns are counted from 4 in both row handlers.
    const auto participanteDe = [&](TLinhaEntrada &e, const FbRow &r) {
        e.Nome_Emp = texto(r, 0);
        e.CNPJ = repetido(aparado(r, 1));
        e.Insc_Estadual = repetido(aparado(r, 2));
        e.UF = repetido(aparado(r, 3));
    };
    const auto juncao = juncaoParticipante;

    // Which documents enter the book: of the period, entries, not of the situations left out,
    // and for notes only those with partial values.
    const QString filtroNotas =
        QStringLiteral("d.T000_MOVIMENTO = :MOVIMENTO and d.T370_IND_OPER = 0 and coalesce(d.T370_COD_SIT, 0) not in ") +
        QLatin1String(kSituacoesFora) +
        QStringLiteral(" and exists (select 1 from T371_LANCNFVALORPARCIAL v where v.T000_MOVIMENTO = d.T000_MOVIMENTO "
                       "and v.T001_SEQUENCIAL = d.T001_SEQUENCIAL)");
    // The arg call binds tighter than the plus sign, so the table prefix is filled in first and
    // the list of situations is appended afterwards. A null situation is treated as 0 by the
    // coalesce; without it, the comparison with null would drop the document.
    const auto filtroServico = [](const char *t) {
        return QStringLiteral("d.T000_MOVIMENTO = :MOVIMENTO and d.%1_IND_OPER = 0 and coalesce(d.%1_COD_SIT, 0) not in ")
                   .arg(QLatin1String(t)) +
               QLatin1String(kSituacoesFora);
    };
    // How many there are, so the rows are reserved once and the progress knows its end.
    int total = 0;
    // RDB$DATABASE holds a single row in Firebird, which lets three counts come back in one query.
    // The filters are the same strings as in the queries below, so the progress total matches the
    // rows that will be read.
    consultas.percorre(QStringLiteral("select (select count(*) from T370_LANCNF d where ") + filtroNotas +
                           QStringLiteral("), (select count(*) from T380_LANCSERVTRANSP d where ") + filtroServico("T380") +
                           QStringLiteral("), (select count(*) from T378_LANCNFFORNECIMENTO d where ") + filtroServico("T378") +
                           QStringLiteral(") from RDB$DATABASE"),
                       {{"MOVIMENTO", mov}}, [&](const FbRow &r) { total = r.asInteger(0) + r.asInteger(1) + r.asInteger(2); });
    // The reserve goes beyond the documents by one page and two rows: 1000 documents with 50 lines
    // per page reserve 1052.
    l.Reserve(total + m_livro.LinhasPorPagina + 2);
    int feitas = 0;
    // Row handlers pass false and get through only when the count is a multiple of 1024, which
    // keeps the callbacks cheap; the start of a stage passes true and reports at once. Cancelling
    // is looked at on the same occasions, so it may take up to 1023 more rows to act.
    const auto andamento = [&](const QString &pEtapa, bool pSempre) {
        if (!pSempre && (feitas & 1023) != 0)
            return;
        if (m_livro.OnAndamento)
            m_livro.OnAndamento(pEtapa, QStringLiteral("Processando registro : %1").arg(feitas), feitas, total);
        if (m_livro.Cancelado && m_livro.Cancelado())
            throw ERelatorioCancelado();
    };

    // Notes of goods, with their participant and whether they have partial values, in one pass.
    andamento(QStringLiteral("Notas Fiscais"), true);
    // The handler reads by position: the entry date is column 4, the accounting value 13 and the
    // last IPI value 23. A column added in the middle of the list shifts each index after it.
    consultas.percorre(
        QStringLiteral("select ") + participante +
            QStringLiteral("d.T370_DT_DOC, d.T370_COD_MOD, d.T370_SER, d.T370_NUM_DOC, d.T370_DT_EMIS, d.T370_NUM_LCTO, d.T370_COP, "
                           "d.T370_COD_INF_OBS, d.T370_IND_EMIT, d.T370_VL_CONT, d.T370_VL_BC_ICMS, d.T370_VL_ICMS, d.T370_VL_ICMS_ST, "
                           "d.T370_VL_AT, d.T370_VL_ISNT_ICMS, d.T370_VL_OUT_ICMS, d.T370_VL_BC_IPI, d.T370_VL_IPI, d.T370_VL_ISNT_IPI, "
                           "d.T370_VL_OUT_IPI from T370_LANCNF d") +
            juncao("T370") +
            QStringLiteral("where ") + filtroNotas +
            QStringLiteral(" order by d.T370_COD_PART, d.T370_DT_DOC, d.T370_COD_MOD, d.T370_SER, d.T370_NUM_DOC, d.T001_SEQUENCIAL"),
        {{"MOVIMENTO", mov}}, [&](const FbRow &r) {
            TLinhaEntrada &e = novaLinha(sequencial);
            participanteDe(e, r);
            e.Data_Entrada = r.asDate(4);
            e.Especie = texto(r, 5);
            e.Serie_Subserie = repetido(aparado(r, 6));
            e.Num_Documento = r.asInteger(7);
            e.Data_Emissao = r.asDate(8);
            e.Lanc_Contabil = texto(r, 9);
            e.Fiscal = texto(r, 10);
            e.OBSS = texto(r, 11);
            e.Ind_Emit = r.asInteger(12);
            valor(e, r, 13, vContabil);
            valor(e, r, 14, vBase);
            valor(e, r, 15, vCredito);
            // Substitution on the entry when the issuer is the taxpayer itself.
            const bool proprio = e.CNPJ == cnpj && e.Insc_Estadual == ieContribuinte;
            // One source column feeds one of two book columns: bit 4 for the taxpayer's own note,
            // bit 3 for another issuer. The other column stays blank, so the amount cannot be
            // added twice in the totals.
            valor(e, r, 16, proprio ? vEntrada : vFonte);
            valor(e, r, 17, vAntecipacao);
            valor(e, r, 18, vIsentas);
            valor(e, r, 19, vOutras);
            valor(e, r, 20, vIpiBase);
            valor(e, r, 21, vIpiCredito);
            valor(e, r, 22, vIpiIsentas);
            valor(e, r, 23, vIpiOutras);
            usados |= e.Preenchidos;
            // Counted before the progress call, so the number shown includes the row just stored.
            ++feitas;
            andamento(QStringLiteral("Item Entrada"), false);
        });

    // Transport and supply documents.
    const auto servicos = [&](const char *t, bool aliquota, const QString &etapa) {
        const QString p = QLatin1String(t);
        andamento(etapa, true);
        // The supply table has no rate in this query, so a null is cast in its place; both
        // variants then have the same columns, from the entry date at 4 to the rate at 19.
        consultas.percorre(
            QStringLiteral("select ") + participante +
                QStringLiteral("d.%1_DT_DOC, d.%1_COD_MOD, d.%1_SER, d.%1_SUB, d.%1_NUM_DOC, d.%1_DT_EMIS, d.%1_NUM_LCTO, d.%1_COP, "
                               "d.%1_COD_INF_OBS, d.%1_IND_EMIT, d.%1_VL_CONT, d.%1_VL_BC_ICMS, d.%1_VL_ICMS, d.%1_VL_ISNT_ICMS, "
                               "d.%1_VL_OUT_ICMS, %2 from %3 d")
                    .arg(p, aliquota ? QStringLiteral("d.T380_ALIQ_ICMS") : QStringLiteral("cast(null as integer)"),
                         aliquota ? QStringLiteral("T380_LANCSERVTRANSP") : QStringLiteral("T378_LANCNFFORNECIMENTO")) +
                juncao(t) +
                QStringLiteral("where ") + filtroServico(t) +
                (aliquota ? QStringLiteral(" order by d.%1_DT_DOC, d.%1_SER, d.%1_NUM_DOC, d.T380_CFOP").arg(p)
                          : QStringLiteral(" order by d.%1_DT_DOC, d.%1_SER, d.%1_NUM_DOC").arg(p)),
            {{"MOVIMENTO", mov}}, [&](const FbRow &r) {
                TLinhaEntrada &e = novaLinha(sequencial);
                participanteDe(e, r);
                e.Data_Entrada = r.asDate(4);
                e.Especie = texto(r, 5);
                // Unlike the notes, these documents keep the subseries in a column of its own,
                // which takes index 7 and moves the later columns up by one.
                e.Serie_Subserie = repetido(SerieSubserie(r.isNull(6) ? QString() : r.asText(6), r.asInteger(7)));
                e.Num_Documento = r.asInteger(8);
                e.Data_Emissao = r.asDate(9);
                e.Lanc_Contabil = texto(r, 10);
                e.Fiscal = texto(r, 11);
                e.OBSS = texto(r, 12);
                e.Ind_Emit = r.asInteger(13);
                valor(e, r, 14, vContabil);
                valor(e, r, 15, vBase);
                valor(e, r, 16, vCredito);
                valor(e, r, 17, vIsentas);
                valor(e, r, 18, vOutras);
                // Read for transport only, since for supply documents column 19 is the null
                // placeholder. The rate sets no bit because it is not one of the printed value
                // columns.
                if (aliquota)
                    e.Aliquota = m_livro.VerificaCentavos(centavosDaColuna(r, 19));
                usados |= e.Preenchidos;
                ++feitas;
                andamento(etapa, false);
            });
    };
    servicos("T380", true, QStringLiteral("Serviço de Transporte"));
    servicos("T378", false, QStringLiteral("Serviço de Telecomunicação"));

    // The month total: the base sums the printed lines; the columns no document filled stay blank.
    acrescentaTotalDoMes(sequencial, usados);
    m_consultas = consultas.Quantidade();
    // The caller gets no field and value to filter by, only the sort key.
    Campo.clear();
    Valor.clear();
    Indice = kIndice;
}

// Works on the rows already in the book, so it belongs after Geracao. The generator receives the
// lines per page, a view of the rows limited to the fields it asks for, and the footer.
void TLivroEntrada::GeracaoCdgBarra()
{
    TGeradorCodBarras g;
    g.GeraCodigoDeBarrasRelLivroEntrada(m_livro.LinhasPorPagina, m_livro.visao(TGeradorCodBarras::CamposLivroEntrada()),
                                        m_livro.RodapedoRelatorio());
}

} // namespace tavir
