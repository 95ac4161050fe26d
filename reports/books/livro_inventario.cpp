/*
 * Builds the rows of the inventory book in memory and counts its pages. Gera starts from a fresh
 * object, reads the items into one section per item type, appends subtotals and the closing rows
 * to the last section in use, then fills the sections by date and by possession. Sections are
 * padded with filler rows because a new one has to start on a new page. Amounts are integer cents;
 * reading a single one above the limit raises FlagDividir, and then all of them are divided by a
 * thousand before the grand totals are summed. The free functions at the end turn codes and cents
 * into cell text.
 */
#include "reports/books/livro_inventario.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "platform/firebird/fb_statement.h"
#include "platform/format/mask_text.h"
#include "platform/format/numbers.h"
#include "reports/books/base_livro.h"
#include "reports/books/consultas_livro.h"
#include "util/text_routines.h"

#include <algorithm>

namespace tavir {

namespace {

// An empty registration stays empty instead of becoming a mask with only its dash. Nine digits
// such as 123456789 come out as 1234567-89.
QString inscricao(const QString &pIe)
{
    return pIe.isEmpty() ? QString() : format::formatMaskText(QStringLiteral("9999999-99;0;"), pIe);
}

//! The rows still missing from a whole page.
int faltamParaPagina(int pLinhas)
{
    // If a page held 40 rows, 85 rows would leave a remainder of 5 and need 35 more. Exact
    // multiples give 0, and so does an empty section, which therefore gets no page of fillers.
    const int resto = pLinhas % TLivroInventario::kLinhasPorPagina;
    return resto == 0 ? 0 : TLivroInventario::kLinhasPorPagina - resto;
}

// Rounds up without floating point: with 40 rows per page, 41 rows take (41 + 39) / 40 = 2 pages,
// and no rows take none.
int paginas(std::size_t pLinhas)
{
    return int((pLinhas + TLivroInventario::kLinhasPorPagina - 1) / TLivroInventario::kLinhasPorPagina);
}

QString texto(const char *p) { return QString::fromUtf8(p); }

//! A quantity as its field shows it: no trailing zeros, the decimal comma.
QString textoQuantidade(QString pDecimal)
{
    // Zeros are removed only behind a decimal point, otherwise 100 would shrink to 1. So 12.500
    // becomes 12,5, and 3.000 first becomes "3." and then loses the point as well.
    if (pDecimal.contains(QLatin1Char('.'))) {
        while (pDecimal.endsWith(QLatin1Char('0')))
            pDecimal.chop(1);
        if (pDecimal.endsWith(QLatin1Char('.')))
            pDecimal.chop(1);
    }
    return pDecimal.replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

const QString TLivroInventario::kSemDados = QStringLiteral("Não existem dados para impressão.");
const QString TLivroInventario::kValoresDivididos = QStringLiteral("Valores divididos por mil");
const QString TLivroInventario::kNomeAbertura = QStringLiteral("LIVRO REGISTRO DE INVENTARIO(RI), MODELO 07");
const QString TLivroInventario::kNomeEncerramento = QStringLiteral("LIVRO REGISTRO DE INVENTARIO(RI)");
const QString TLivroInventario::kModelo = QStringLiteral("MODELO 07");

// The codes are the four that geraData selects; any other gives an empty text.
QString TLivroInventario::DescricaoIndDt(int pInd)
{
    switch (pInd) {
    case 0: return texto("Levantado no último dia do ano civil, coincidente com a data do balanço");
    case 1: return texto("Levantado no último dia do ano civil, divergente da data do balanço");
    case 2: return texto("Levantado na data do balanço, divergente do último dia do ano civil");
    case 3: return texto("Levantado em data divergente da data do último balanço e do último dia do ano civil");
    default: return {};
    }
}

// Shared by the possession section and the possession subtotals. A code outside 0 to 2 gives an
// empty text, so such a subtotal still prints its amount without a description.
QString TLivroInventario::DescricaoPosse(int pInd)
{
    switch (pInd) {
    case 0: return texto("Item de propriedade do informante e em sua posse");
    case 1: return texto("Item de propriedade do informante em posse de terceiros");
    case 2: return texto("Item de propriedade de terceiros em posse do informante");
    default: return {};
    }
}

// The codes 6 and 7 have no text, and the item query of geraSecoes does not select them either.
QString TLivroInventario::DescricaoTipoItem(int pCodigo)
{
    switch (pCodigo) {
    case 0: return texto("Mercadoria");
    case 1: return texto("Matéria-prima (MP)");
    case 2: return texto("Produto intermediário (PI)");
    case 3: return texto("Produto em fabricação (PF)");
    case 4: return texto("Produto acabado (PA)");
    case 5: return texto("Embalagem (ME)");
    case 8: return texto("Bens em almoxarifado");
    case 9: return texto("Outros");
    default: return {};
    }
}

// Turns decimal text into cents without floating point and, as a side effect, raises FlagDividir
// for an amount above the limit. "1234.5" is split into 1234 and "50" and gives 123450. Empty text
// and text that is not a number give 0.
qint64 TLivroInventario::VerificaValor(const QString &pDecimal)
{
    const QString t = pDecimal.trimmed();
    if (t.isEmpty())
        return 0;
    // The sign is taken off before splitting, since the whole part of "-0.50" would parse as 0 and
    // lose it. The digits give 50, and the sign applied at the end makes -50.
    const bool negativo = t.startsWith(QLatin1Char('-'));
    const QString corpo = negativo || t.startsWith(QLatin1Char('+')) ? t.mid(1) : t;
    const qsizetype ponto = corpo.indexOf(QLatin1Char('.'));
    const QString inteiro = ponto < 0 ? corpo : corpo.left(ponto);
    // Padding and cutting to exactly two digits happen together: "5" becomes "50", a missing
    // fraction "00" and "349" becomes "34". Further decimals are dropped, not rounded.
    const QString fracao = (ponto < 0 ? QString() : corpo.mid(ponto + 1)).leftJustified(2, QLatin1Char('0'), true);
    bool ok1 = true, ok2 = true;
    // A whole part that is missing, as in ".75", counts as 0 and leaves ok1 true, so it is not
    // mistaken for bad input.
    const qint64 c = (inteiro.isEmpty() ? 0 : inteiro.toLongLong(&ok1)) * 100 + fracao.toLongLong(&ok2);
    if (!ok1 || !ok2)
        return 0;
    const qint64 y = negativo ? -c : c;
    // The flag is only raised here and never lowered, so one large amount is enough to affect the
    // whole book. Gera clears it by starting from a new object.
    if (y > TBaseLivro::kLimiteCentavos)
        FlagDividir = true;
    return y;
}

// The order of steps matters. geraSecoes decides SemDados and the last section, which geraTotais
// needs; the division has to wait until the last amount is read, since that one may still raise
// the flag; and the totals are summed after it, so that they agree with the amounts printed.
void TLivroInventario::Gera(TDM &pDM, TDMCombos *pCombos)
{
    *this = TLivroInventario();
    TConsultasLivro consultas(pDM);
    const int movimento = pDM.ContextoAplicacao()->DadosMovimento().Movimento;

    QHash<QString, QString> ncm;
    QHash<int, QString> municipios;
    // Without the combo lists the book is still generated; NCM and municipality descriptions are
    // just empty.
    if (pCombos) {
        // A missing list, key field or description field makes this return early, leaving its map
        // empty rather than failing the report.
        const auto carrega = [pCombos](const char *lista, const char *chave, auto &&guarda) {
            TMemData *l = pCombos->Lista(QLatin1String(lista));
            if (!l)
                return;
            TField *k = l->FindField(QLatin1String(chave)), *d = l->FindField(QStringLiteral("DESCRICAO"));
            if (!k || !d)
                return;
            for (l->First(); !l->Eof(); l->Next())
                guarda(*k, d->AsString());
        };
        // With repeated codes the first description is kept; insert alone would let the last one
        // win.
        carrega("mdtNCM", "CODIGOALFA", [&ncm](TField &k, const QString &d) {
            if (!ncm.contains(tiraEspacos(k.AsString())))
                ncm.insert(tiraEspacos(k.AsString()), d);
        });
        // Here too the first entry of a repeated code wins, and the name is stored in upper case
        // for printing.
        carrega("mdtMunicipio", "CODMUNICIPIO", [&municipios](TField &k, const QString &d) {
            if (!municipios.contains(k.AsInteger()))
                municipios.insert(k.AsInteger(), d.toUpper());
        });
    }

    geraSecoes(consultas, movimento);
    // An inventory without items stops here, with the sections empty and the totals at their
    // initial state.
    if (!SemDados) {
        geraTotais(consultas, movimento, ncm);
        geraData(consultas, movimento);
        geraPosse(consultas, movimento, municipios);
        divideMil();
        somaTotais();
    }
    QuantidadeConsultas = consultas.Quantidade();
}

// Reads all item types in one query and deals the rows out to their sections, keeping the query's
// order within each. Afterwards it finds the last section in use and pads the ones before it.
void TLivroInventario::geraSecoes(TConsultasLivro &c, int pMovimento)
{
    // Items with their participant and product when they have them: the taxpayer's own goods in
    // its own possession have no participant, and an item may lack its product.
    std::array<int, 10> indice{};
    // Maps an item type code to its section number. Codes without a section keep -1 and their rows
    // are skipped.
    indice.fill(-1);
    for (int i = 0; i < kTipos; ++i)
        indice[size_t(kCodigosTipo[size_t(i)])] = i;
    // An item's holder is shown by CNPJ or, when that is null or only spaces, by CPF. The sort
    // ends with the two key columns, so items that tie on date, description and code come out in
    // the same order each time.
    c.percorre(
        QStringLiteral(
            "select i.T551_DT_INV, d.T552_COD_NCM, d.T552_COD_ITEM, pr.T112_DESCR_ITEM, d.T552_IND_ITEM, d.T552_IND_POSSE, "
            "coalesce(nullif(trim(p.T110_CNPJ), ''), p.T110_CPF), p.T110_IE, p.T110_UF, d.T552_UNID, d.T552_VL_UNIT, d.T552_QTD, "
            "d.T552_VL_ITEM, d.T552_VL_ICMS_REC_I, d.T552_VL_IPI_REC_I, d.T552_VL_PIS_REC_I, d.T552_VL_COFINS_REC_I, "
            "d.T552_VL_TRIB_NC_I, d.T552_COD_INF_OBS "
            "from T551_INVENTARIO i join T552_INVENTARIODETALHE d on d.T000_MOVIMENTO = i.T000_MOVIMENTO and d.T001_SEQUENCIAL = i.T001_SEQUENCIAL "
            "left join T110_PARTICIPANTE p on p.T000_MOVIMENTO = d.T000_MOVIMENTO and p.T110_COD_PART = d.T552_COD_PART "
            "left join T112_PRODUTO pr on pr.T000_MOVIMENTO = d.T000_MOVIMENTO and pr.T112_COD_ITEM = d.T552_COD_ITEM "
            "where i.T000_MOVIMENTO = :MOVIMENTO and d.T552_IND_ITEM in (0, 1, 2, 3, 4, 5, 8, 9) "
            "order by d.T552_IND_ITEM, i.T551_DT_INV, pr.T112_DESCR_ITEM, d.T552_COD_ITEM, d.T001_SEQUENCIAL, d.T002_1_INCREMENTO"),
        {{"MOVIMENTO", FbValue(pMovimento)}}, [&](const FbRow &r) {
            const int codigo = r.asInteger(4);
            // The range is tested before the array is indexed, so an unexpected code is skipped
            // and cannot read outside the ten entries.
            const int k = codigo >= 0 && codigo < 10 ? indice[size_t(codigo)] : -1;
            if (k < 0)
                return;
            std::vector<TLinhaInventario> &s = Secoes[size_t(k)];
            TLinhaInventario &l = s.emplace_back();
            // The row is already in the vector, so its size is the row's number, counting from 1
            // in each section.
            l.Sequencial = int(s.size());
            l.CodTipoItem = codigo;
            l.DataInventario = r.asDate(0).toString(QStringLiteral("dd/MM/yyyy"));
            l.CodigoNCM = codigoNcm(aparado(r, 1));
            l.CodigoItem = aparado(r, 2);
            l.Descricao = aparado(r, 3);
            // Null is tested apart because 0 is a valid possession code and the two must not look
            // alike.
            l.CodPosse = r.isNull(5) ? QString() : QString::number(r.asInteger(5));
            l.CnpjCpf = aparado(r, 6);
            l.IE = inscricao(aparado(r, 7));
            l.UF = aparado(r, 8);
            l.Unidade = aparado(r, 9);
            l.ValorUnitario = VerificaValor(r.asText(10));
            l.Quantidade = r.isNull(11) ? QString() : textoQuantidade(r.asText(11));
            l.ValorItem = VerificaValor(r.asText(12));
            l.IcmsRec = VerificaValor(r.asText(13));
            l.IpiRec = VerificaValor(r.asText(14));
            l.PisRec = VerificaValor(r.asText(15));
            l.CofinsRec = VerificaValor(r.asText(16));
            l.TribRec = VerificaValor(r.asText(17));
            l.Observacao = aparado(r, 18);
        });
    // Ends with the highest section that has rows, because later ones overwrite earlier ones; a
    // negative value left untouched means that no section has any.
    for (int k = 0; k < kTipos; ++k)
        if (!Secoes[size_t(k)].empty())
            UltimaSecao = k;
    SemDados = UltimaSecao < 0;
    // Every section but the last ends on a whole page; the last one ends with the totals block.
    for (int k = 0; k < UltimaSecao; ++k) {
        std::vector<TLinhaInventario> &s = Secoes[size_t(k)];
        // The number of fillers is worked out once, before the first is added. Empty sections need
        // 0 and stay empty, so they produce no page. Fillers go on with the numbering of the
        // section.
        for (int n = faltamParaPagina(int(s.size())); n > 0; --n) {
            TLinhaInventario &f = s.emplace_back();
            f.Sequencial = int(s.size());
            f.Tipo = tipo_inventario::Complementar;
            f.Grupo = 9;
            f.CodTipoItem = 9;
        }
    }
}

// Needs a valid UltimaSecao with at least one item. The subtotals cover the whole period and not
// only that section; they are merely printed at its end.
void TLivroInventario::geraTotais(TConsultasLivro &c, int pMovimento, const QHash<QString, QString> &pNcm)
{
    std::vector<TLinhaInventario> &s = Secoes[size_t(UltimaSecao)];
    // Taken before anything is appended, while the first row is surely an item of this section.
    DataTotal = s.front().DataInventario;
    // The column name is placed into the SQL text, as a name cannot be a bound parameter; the
    // calls below pass fixed names only. The three breakdowns share the row handler, and tipo
    // decides which field receives the group key. The sums pass through VerificaValor, so a large
    // subtotal can raise FlagDividir even when no single item does.
    const auto subtotais = [&](const char *coluna, int tipo) {
        c.percorre(QStringLiteral("select %1, sum(T552_VL_ITEM) from T552_INVENTARIODETALHE where T000_MOVIMENTO = :MOVIMENTO "
                                  "group by %1 order by %1")
                       .arg(QLatin1String(coluna)),
                   {{"MOVIMENTO", FbValue(pMovimento)}}, [&](const FbRow &r) {
                       TLinhaInventario &l = s.emplace_back();
                       l.Tipo = tipo;
                       l.Sequencial = 0;
                       const QString chave = aparado(r, 0);
                       if (tipo == tipo_inventario::SubtotalNCM) {
                           l.CodigoNCM = codigoNcm(chave);
                           // The lookup uses the code already padded to eight digits; one that the
                           // table lacks gets an empty description.
                           l.Descricao = pNcm.value(l.CodigoNCM);
                       } else if (tipo == tipo_inventario::SubtotalPosse) {
                           l.CodPosse = chave;
                           // Items without a possession code form a group of their own, which must
                           // not be described as code 0.
                           l.Descricao = r.isNull(0) ? QString() : DescricaoPosse(r.asInteger(0));
                       } else {
                           l.CodTipoItem = r.asInteger(0);
                           l.Descricao = r.isNull(0) ? QString() : DescricaoTipoItem(r.asInteger(0));
                       }
                       l.ValorItem = VerificaValor(r.asText(1));
                   });
    };
    subtotais("T552_COD_NCM", tipo_inventario::SubtotalNCM);
    subtotais("T552_IND_POSSE", tipo_inventario::SubtotalPosse);
    subtotais("T552_IND_ITEM", tipo_inventario::SubtotalItem);
    // These rows are numbered by their position in the section, unlike the subtotals, which carry
    // 0.
    const auto acrescenta = [&s](int tipo) {
        TLinhaInventario &l = s.emplace_back();
        l.Tipo = tipo;
        l.Grupo = 9;
        l.CodTipoItem = 9;
        l.Sequencial = int(s.size());
    };
    // The grand total row still counts towards the page, so it comes before the fillers are worked
    // out.
    acrescenta(tipo_inventario::TotalGeral);
    for (int n = faltamParaPagina(int(s.size())); n > 0; --n)
        acrescenta(tipo_inventario::ComplementarTotais);
    // Added after the padding, so it stands outside the whole pages; FolhasSecao recognises it as
    // the last row and leaves it out of the count. Adding it earlier would change the number of
    // fillers.
    acrescenta(tipo_inventario::Encerramento);
}

void TLivroInventario::geraData(TConsultasLivro &c, int pMovimento)
{
    // One group for each date indicator; the condition "between 0 and 3" in the query is what
    // keeps the index inside these four.
    std::array<std::vector<TLinhaInventarioData>, 4> grupos;
    c.percorre(QStringLiteral("select T551_DT_INV, T551_IND_DT, T551_NUM_LCTO, T551_COD_INF_OBS, T551_VL_ESTQ, T551_VL_ICMS_REC, "
                              "T551_VL_IPI_REC, T551_VL_PIS_REC, T551_VL_COFINS_REC, T551_VL_TRIB_NC, T551_VL_ESTQ_NC "
                              "from T551_INVENTARIO where T000_MOVIMENTO = :MOVIMENTO and T551_IND_DT between 0 and 3 "
                              "order by T551_IND_DT, T551_DT_INV, T001_SEQUENCIAL"),
               {{"MOVIMENTO", FbValue(pMovimento)}}, [&](const FbRow &r) {
                   const int ind = r.asInteger(1);
                   TLinhaInventarioData &l = grupos[size_t(ind)].emplace_back();
                   l.DataInventario = r.asDate(0);
                   l.IndDt = ind;
                   l.Descricao = DescricaoIndDt(ind);
                   l.NumLancamento = aparado(r, 2);
                   l.CodInfObs = aparado(r, 3);
                   l.VlEstq = VerificaValor(r.asText(4));
                   l.VlIcmsRec = VerificaValor(r.asText(5));
                   l.VlIpiRec = VerificaValor(r.asText(6));
                   l.VlPisRec = VerificaValor(r.asText(7));
                   l.VlCofinsRec = VerificaValor(r.asText(8));
                   l.VlTribNc = VerificaValor(r.asText(9));
                   l.VlEstqNc = VerificaValor(r.asText(10));
               });
    // Each group in use is padded to a whole page, so the next indicator begins on a new one.
    // Empty groups are skipped because front() needs a row.
    for (std::vector<TLinhaInventarioData> &g : grupos) {
        if (g.empty())
            continue;
        const int ind = g.front().IndDt;
        // Fillers carry the indicator, description and date of their group, so a page made up
        // partly of them still belongs to the right heading.
        for (int n = faltamParaPagina(int(g.size())); n > 0; --n) {
            TLinhaInventarioData &f = g.emplace_back();
            f.Tipo = tipo_inventario::Complementar;
            f.IndDt = ind;
            f.Descricao = DescricaoIndDt(ind);
            f.DataInventario = g.front().DataInventario;
        }
        // The numbering runs on across the groups and includes the fillers. The number is set
        // before the row is moved into the final section.
        for (TLinhaInventarioData &l : g) {
            l.Sequencial = int(SecaoData.size()) + 1;
            SecaoData.push_back(std::move(l));
        }
    }
}

// Sums the items by possession, date and participant and marks where each possession code begins,
// then adds one total row and the fillers.
void TLivroInventario::geraPosse(TConsultasLivro &c, int pMovimento, const QHash<int, QString> &pMunicipios)
{
    // One query for the whole section, in the order of the indicators 0, 1 and 2.
    c.percorre(
        QStringLiteral("select i.T551_DT_INV, d.T552_IND_POSSE, p.T110_NOME, p.T110_COD_MUN, "
                       "coalesce(nullif(trim(p.T110_CNPJ), ''), p.T110_CPF), p.T110_IE, p.T110_UF, sum(d.T552_VL_ITEM) "
                       "from T551_INVENTARIO i join T552_INVENTARIODETALHE d on d.T000_MOVIMENTO = i.T000_MOVIMENTO and "
                       "d.T001_SEQUENCIAL = i.T001_SEQUENCIAL "
                       "left join T110_PARTICIPANTE p on p.T000_MOVIMENTO = d.T000_MOVIMENTO and p.T110_COD_PART = d.T552_COD_PART "
                       "where i.T000_MOVIMENTO = :MOVIMENTO and d.T552_IND_POSSE in (0, 1, 2) "
                       "group by d.T552_IND_POSSE, i.T551_DT_INV, p.T110_NOME, p.T110_COD_MUN, p.T110_CPF, p.T110_CNPJ, p.T110_IE, p.T110_UF "
                       "order by d.T552_IND_POSSE, i.T551_DT_INV, p.T110_NOME"),
        {{"MOVIMENTO", FbValue(pMovimento)}}, [&](const FbRow &r) {
            TLinhaInventarioPosse &l = SecaoPosse.emplace_back();
            l.Sequencial = int(SecaoPosse.size());
            l.DataInventario = r.asDate(0);
            l.IndPosse = r.asInteger(1);
            l.Descricao = DescricaoPosse(l.IndPosse);
            l.Nome = aparado(r, 2);
            l.Municipio = r.isNull(3) ? QString() : pMunicipios.value(r.asInteger(3));
            l.CnpjCpf = aparado(r, 4);
            l.IE = aparado(r, 5);
            l.UF = aparado(r, 6);
            l.SubPosse = VerificaValor(r.asText(7));
            // Marks the first row of each possession code. The size test comes first, so the
            // previous row is looked up only when there is one.
            l.Grupo = SecaoPosse.size() == 1 || SecaoPosse[SecaoPosse.size() - 2].IndPosse != l.IndPosse;
            // Overwritten at each new group, so it ends with the date of the first row of the last
            // group.
            if (l.Grupo)
                DataTotalPosse = l.DataInventario.toString(QStringLiteral("dd/MM/yyyy"));
        });
    // Counted before the total row is added; the filler calculation below relies on this being
    // participant lines only.
    const int r = int(SecaoPosse.size());
    int indicadores = 0;
    for (const TLinhaInventarioPosse &l : SecaoPosse)
        indicadores += l.Grupo ? 1 : 0;
    TLinhaInventarioPosse &t = SecaoPosse.emplace_back();
    t.Tipo = tipo_inventario::Total;
    t.Sequencial = int(SecaoPosse.size());
    // The group lines take the place of fillers, so the section still fills its page; without
    // participant lines the total line alone takes one.
    const int livres = kLinhasPorPagina - r % kLinhasPorPagina - (r == 0 ? 1 : indicadores);
    // When the participant lines are an exact multiple of the page no fillers are added, except
    // when there are none at all. A result of 0 or less also adds nothing.
    for (int n = livres; (r % kLinhasPorPagina != 0 || r == 0) && n > 0; --n) {
        TLinhaInventarioPosse &f = SecaoPosse.emplace_back();
        f.Tipo = tipo_inventario::Complementar;
        f.Sequencial = int(SecaoPosse.size());
    }
}

// Either all amounts of the three sections are divided or none, so that the book does not mix
// units. Integer division cuts towards zero: 123456789 becomes 123456. Quantities are text and
// stay as they are.
void TLivroInventario::divideMil()
{
    if (!FlagDividir)
        return;
    const auto mil = [](qint64 &v) { v /= 1000; };
    for (TLinhaInventarioData &l : SecaoData)
        for (qint64 *v : {&l.VlEstq, &l.VlIcmsRec, &l.VlIpiRec, &l.VlPisRec, &l.VlCofinsRec, &l.VlTribNc, &l.VlEstqNc})
            mil(*v);
    for (TLinhaInventarioPosse &l : SecaoPosse)
        mil(l.SubPosse);
    for (std::vector<TLinhaInventario> &s : Secoes)
        for (TLinhaInventario &l : s)
            for (qint64 *v : {&l.ValorUnitario, &l.ValorItem, &l.IcmsRec, &l.IpiRec, &l.PisRec, &l.CofinsRec, &l.TribRec})
                mil(*v);
}

// Only item rows are added. The subtotal rows in the last section repeat the same goods in another
// breakdown, and counting them would multiply the total. Running after divideMil makes each total
// the sum of the printed, already cut amounts.
void TLivroInventario::somaTotais()
{
    Totais = {};
    for (const std::vector<TLinhaInventario> &s : Secoes)
        for (const TLinhaInventario &l : s)
            if (l.Tipo == tipo_inventario::Item) {
                Totais.Item += l.ValorItem;
                Totais.Icms += l.IcmsRec;
                Totais.Ipi += l.IpiRec;
                Totais.Pis += l.PisRec;
                Totais.Cofins += l.CofinsRec;
                Totais.Trib += l.TribRec;
            }
    TotalPosse = 0;
    for (const TLinhaInventarioPosse &l : SecaoPosse)
        if (l.Tipo == tipo_inventario::Item)
            TotalPosse += l.SubPosse;
}

int TLivroInventario::FolhasData() const { return paginas(SecaoData.size()); }

// Each row that opens a group prints one extra line, which has to be counted although it is not a
// row. With 40 lines per page, 39 rows in 2 groups make 41 lines and need 2 pages.
int TLivroInventario::FolhasPosse() const
{
    std::size_t linhas = SecaoPosse.size();
    for (const TLinhaInventarioPosse &l : SecaoPosse)
        linhas += l.Grupo ? 1 : 0;
    return int((linhas + kLinhasPaginaPosse - 1) / kLinhasPaginaPosse);
}

int TLivroInventario::FolhasSecao(int pIndice) const
{
    const std::vector<TLinhaInventario> &s = Secoes[size_t(pIndice)];
    // The closing row is left out, otherwise a section that ends exactly on a whole page would be
    // counted one page too long.
    const std::size_t n = !s.empty() && s.back().Tipo == tipo_inventario::Encerramento ? s.size() - 1 : s.size();
    return paginas(n);
}

int TLivroInventario::TotalFolhas() const
{
    // Starts from two leaves that belong to no section. Empty sections add 0, so only those with
    // rows contribute.
    int n = 2 + FolhasData() + FolhasPosse();
    for (int k = 0; k < kTipos; ++k)
        n += FolhasSecao(k);
    return n;
}

QString codigoNcm(const QString &pNcm)
{
    // A numeric column keeps no leading zero: 09012100 comes back as 9012100.
    const QString t = tiraEspacos(pNcm);
    // Only text made up of digits is padded. Empty text, codes with other characters and a lone
    // "0" are returned without padding; the last has to stay recognisable because celulaNcm prints
    // it blank.
    const bool digitos = !t.isEmpty() && std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    return digitos && t != QLatin1String("0") && t.size() < 8 ? t.rightJustified(8, QLatin1Char('0')) : t;
}

// The code is padded before the mask is applied, or the dots would fall in the wrong places:
// 9012100 becomes 09012100 and prints as 0901.21.00.
QString celulaNcm(const QString &pNcm)
{
    const QString t = codigoNcm(pNcm);
    if (t.isEmpty() || t == QLatin1String("0"))
        return {};
    return format::formatMaskText(QStringLiteral("9999.99.99;0; "), t);
}

QString celulaCnpjCpf(const QString &pDocumento)
{
    const QString t = tiraEspacos(pDocumento);
    if (t.isEmpty())
        return {};
    // The length alone decides: 14 characters get the CNPJ mask, any other length the CPF mask.
    return format::formatMaskText(t.size() == 14 ? QStringLiteral("99.999.999/9999-99;0; ") : QStringLiteral("999.999.999-99;0; "), t);
}

QString celulaValor(qint64 pCentavos)
{
    // Amounts stay whole cents up to this point and become a fraction only for display: 123456 is
    // formatted as 1234.56, with grouping and two decimals, and 0 still shows its decimals.
    return format::formatFloat(u"###,###,##0.00", static_cast<long double>(pCentavos) / 100.0L);
}

} // namespace tavir
