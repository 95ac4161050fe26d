/*
 * Builds the summary map of operations as one composite document: an opening term, six parts with
 * padded rows, and a closing term. The document's Prepara has each part load its rows from
 * T383_ICMSMAPARESUMO, then scales amounts if needed, lays out the reports and fills in the terms;
 * compoe afterwards strings the finished reports together. The parts share the document's running
 * page count and its two flags, for oversized amounts and for an empty map. The order therefore
 * matters: parts are prepared in sequence, and scaling waits until all of them are loaded.
 */
#include "reports/apuracao/mapa_resumo_operacoes.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/currency.h"
#include "platform/errors/errors.h"
#include "platform/format/date_time.h"
#include "platform/format/mask_text.h"
#include "platform/format/money.h"
#include "reports/books/base_livro.h"
#include "reports/books/gerador_cod_barras.h"
#include "reports/books/termo_livro_fiscal.h"
#include "util/text_routines.h"

#include <algorithm>

namespace tavir {

// Parte counts from 1 and picks the barcode writer, so it must stay one more than the entry's
// index. The summary kind and the direction (0 for ENTRADAS, 1 for SAÍDAS) are also the values
// bound in the T383 queries, and the order here is the printing order.
const std::array<TMembroMapaResumoOperacoes, 6> kPartesMapaResumoOperacoes = {{
    {1, u"TrptMapaResumoOperacoes", u"ENTRADAS E AQUISIÇÕES: RESUMO DIÁRIO", TMembroMapaResumoOperacoes::Diario, 0,
     u"\\RelMapaResumoOperacoes.cds"},
    {2, u"TrptMapaResumoOperacoes_Saida", u"SAÍDAS E PRESTAÇÕES: RESUMO DIÁRIO", TMembroMapaResumoOperacoes::Diario, 1,
     u"\\RelMapaResumoOperacoes_Saida.cds"},
    {3, u"TrptMapaResumoPorOperacao_Entrada", u"ENTRADAS E AQUISIÇÕES: RESUMO POR OPERAÇÃO", TMembroMapaResumoOperacoes::PorOperacao, 0,
     u"\\RelMapaResumoPorOperacao_Entrada.cds"},
    {4, u"TrptMapaResumoPorOperacao_Saida", u"SAÍDAS E PRESTAÇÕES: RESUMO POR OPERAÇÃO", TMembroMapaResumoOperacoes::PorOperacao, 1,
     u"\\RelMapaResumoPorOperacao_Saida.cds"},
    {5, u"TrptMapaResumoDiarioPorOperacao_Entrada", u"ENTRADAS E AQUISIÇÕES: RESUMO DIÁRIO POR OPERAÇÃO",
     TMembroMapaResumoOperacoes::DiarioPorOperacao, 0, u"\\RelMapaResumoDiarioPorOperacao_Entrada.cds"},
    {6, u"TrptMapaResumoDiarioPorOperacao_Saida", u"SAÍDAS E PRESTAÇÕES: RESUMO DIÁRIO POR OPERAÇÃO",
     TMembroMapaResumoOperacoes::DiarioPorOperacao, 1, u"\\RelMapaResumoDiarioPorOperacao_Saida.cds"},
}};

// Twelve edges, in pixels, bound eleven columns: column c runs from entry c - 1 to entry c, so
// column 3 goes from 206 to 291 and is 85 wide. Header and detail rows both read this table, which
// keeps captions and cells aligned.
const std::array<int, 12> kLimitesMapaResumoOperacoes = {0, 69, 206, 291, 373, 455, 536, 625, 715, 810, 892, 972};

const QString TMapaResumoOperacoes::kValoresDivididos = QStringLiteral("Valores divididos por mil");
const QString TMapaResumoOperacoes::kSemConteudo = QStringLiteral("Mapa sem conteudo informado");
const QString TMapaResumoOperacoes::kNomeLivro = QStringLiteral("MAPA-RESUMO DE OPERAÇÕES(MRO)");

namespace {

const TFonte kValor{TFace::Fixa, 6.75, false};
const TFonte kValorNegrito{TFace::Fixa, 6.75, true};
const TFonte kTituloMapa{TFace::Fixa, 8.25, true};
const TFonte kRotulo{TFace::Fixa, 8.25, false};
const TFonte kColuna{TFace::Fixa, 6.75, false};
const TFonte kRodape{TFace::Fixa, 7, false};
const TFonte kRodapeNegrito{TFace::Fixa, 7, true};
const QString kFormatoValor = QStringLiteral("###,###,##0.00");

qint64 centavosLinha(const TDataSet &ds, const char *pCampo)
{
    const TField &f = ds.FieldByName(QLatin1String(pCampo));
    return f.IsNull() ? 0 : f.AsCurrency().scaled / (Currency::kScale / 100);
}

//! The ten amounts of a row, in grid order (the substitution pair by direction).
std::array<qint64 TLinhaMapaResumoOperacoes::*, 10> kValores = {
    &TLinhaMapaResumoOperacoes::VL_CONT,   &TLinhaMapaResumoOperacoes::VL_OP_ISS, &TLinhaMapaResumoOperacoes::VL_BC_ICMS,
    &TLinhaMapaResumoOperacoes::VL_ICMS,   &TLinhaMapaResumoOperacoes::VL_ST_FNT, &TLinhaMapaResumoOperacoes::VL_ST_ENT,
    &TLinhaMapaResumoOperacoes::VL_ST_UF,  &TLinhaMapaResumoOperacoes::VL_ST_OE,  &TLinhaMapaResumoOperacoes::VL_AT,
    &TLinhaMapaResumoOperacoes::VL_IPI};

} // namespace

// ---- a part ---------------------------------------------------------------------------------------

TParteMapaResumoOperacoes::TParteMapaResumoOperacoes(TMapaResumoOperacoes &pDocumento, const TMembroMapaResumoOperacoes &pMembro)
    : Membro(pMembro),
      cdsImpressao({TLinhasMapaResumoOperacoes::data("DT_DOC", &TLinhaMapaResumoOperacoes::DT_DOC),
                    TLinhasMapaResumoOperacoes::inteiro("QTD_LCTO", &TLinhaMapaResumoOperacoes::QTD_LCTO),
                    TLinhasMapaResumoOperacoes::valor("VL_CONT", &TLinhaMapaResumoOperacoes::VL_CONT),
                    TLinhasMapaResumoOperacoes::valor("VL_OP_ISS", &TLinhaMapaResumoOperacoes::VL_OP_ISS),
                    TLinhasMapaResumoOperacoes::valor("VL_BC_ICMS", &TLinhaMapaResumoOperacoes::VL_BC_ICMS),
                    TLinhasMapaResumoOperacoes::valor("VL_ICMS", &TLinhaMapaResumoOperacoes::VL_ICMS),
                    TLinhasMapaResumoOperacoes::valor("VL_ST_FNT", &TLinhaMapaResumoOperacoes::VL_ST_FNT),
                    TLinhasMapaResumoOperacoes::valor("VL_ST_ENT", &TLinhaMapaResumoOperacoes::VL_ST_ENT),
                    TLinhasMapaResumoOperacoes::valor("VL_ST_UF", &TLinhaMapaResumoOperacoes::VL_ST_UF),
                    TLinhasMapaResumoOperacoes::valor("VL_ST_OE", &TLinhaMapaResumoOperacoes::VL_ST_OE),
                    TLinhasMapaResumoOperacoes::valor("VL_AT", &TLinhaMapaResumoOperacoes::VL_AT),
                    TLinhasMapaResumoOperacoes::valor("VL_IPI", &TLinhaMapaResumoOperacoes::VL_IPI),
                    TLinhasMapaResumoOperacoes::texto("OPER_FISCAL", &TLinhaMapaResumoOperacoes::OPER_FISCAL)}),
      m_doc(pDocumento)
{
}

TParteMapaResumoOperacoes::~TParteMapaResumoOperacoes() = default;

// Loads the rows, pads them to full sheets, claims the part's place in the page count and readies
// its footer. The parts must run in printing order because each one starts from the page count
// left by those before it.
void TParteMapaResumoOperacoes::Prepara()
{
    cdsImpressao.Clear();
    // The operation descriptions of the direction's list.
    m_operacoes.clear();
    // Codes are trimmed here and again in textoCelula before the lookup; both sides must be
    // treated alike or descriptions would come out blank. The loop moves the shared list's cursor
    // and leaves it at the end.
    if (Membro.ComOperacao() && m_doc.combos()) {
        if (TMemData *l = m_doc.combos()->Lista(Membro.Saida() ? QStringLiteral("mdtNOPICMSCFOPSaidas") : QStringLiteral("mdtNOPICMSCFOPEntradas")))
            for (l->First(); !l->Eof(); l->Next())
                m_operacoes.insert(tiraEspacos(l->FieldByName(QStringLiteral("CODIGOALFA")).AsString()),
                                   l->FieldByName(QStringLiteral("DESCRICAO")).AsString());
    }
    CarregarDadosImpressao();
    // Tested before the fillers are added, since afterwards there are always rows and an empty map
    // could no longer be told apart. One part with data is enough to clear the flag for the whole
    // document.
    if (cdsImpressao.RecordCount() > 0)
        m_doc.FlagRelatorioVazio = false;
    // Fillers to a positive multiple of 28.
    const int r = cdsImpressao.RecordCount();
    // Fillers carry on the numbering of the last real row, which is the totals row when the part
    // has data.
    qint32 s = r > 0 ? cdsImpressao.Linhas.back().Sequencial : 0;
    // With 30 rows the remainder is 2 and 26 fillers bring the part to 56; with 28 nothing is
    // added; with none, 28 fillers make one blank sheet. The separate test for zero is needed
    // because 0 also has a zero remainder.
    if (r % LimiteLinhas != 0 || r == 0)
        for (int k = 0; k < LimiteLinhas - r % LimiteLinhas; ++k) {
            // The reference is used only until the next Append, which may move the rows.
            TLinhaMapaResumoOperacoes &f = cdsImpressao.Append();
            f.Sequencial = ++s;
            f.Tipo = tipo_mapa_operacoes::Complementar;
        }
    // The offset has to be taken before this part's own sheets are added, and the sheets counted
    // after padding. The barcode writers receive it as the number of sheets taken by the earlier
    // parts.
    Deslocamento = m_doc.RelTotPag;
    m_doc.RelTotPag += Folhas();

    // A new footer for each preparation, so nothing from an earlier run remains. The drawing code
    // dereferences it without a check, so Prepara must come before any printing.
    m_rodape = std::make_unique<TRodapeRelatorio>();
    m_rodape->Limpar();
    if (TDM *dm = m_doc.dm()) {
        m_rodape->setObrigatoriedade(QString(dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade));
        // The obligation is set before this call, and a false result abandons the whole
        // preparation through EAbort, leaving the document marked as not prepared.
        if (!m_rodape->ProcessarDadosFixosRodape(*dm))
            throw EAbort();
    }
    // Payloads are made only for a movement already generated or transmitted. At this point the
    // rows still hold full cents, because the division by a thousand comes after every part has
    // been prepared.
    if (m_rodape->FlgMovimentoJaGerado() || m_rodape->FlgMovimentoJaTransmitido())
        GerarCodigoBarras();
    m_rodape->setCodBarraFicticio(false);
}

// Appends one row per record in date order and then a totals row. The count query uses the same
// filter as the reading query and serves only to reserve room and to scale the progress.
void TParteMapaResumoOperacoes::CarregarDadosImpressao()
{
    const int movimento = m_doc.dm()->ContextoAplicacao()->DadosMovimento().Movimento;
    trabalho::TComando cmd(m_doc.dm()->sqlCon);
    const qint64 quantas = cmd.valor(QStringLiteral("select count(*) from T383_ICMSMAPARESUMO where T000_MOVIMENTO = :Movimento and "
                                                    "T383_IND_MRO = :IndResumo and T383_IND_OPER = :IndOperacoes"),
                                     {{"Movimento", movimento}, {"IndResumo", int(Membro.Resumo)}, {"IndOperacoes", Membro.Operacao}})
                                .toInt64();
    // Room for the data, the totals row and the largest padding, a full sheet of fillers.
    cdsImpressao.Reserve(int(quantas) + LimiteLinhas + 1);
    const QString etapa = QStringLiteral("Mapa Resumo de Operações");
    m_doc.informa(etapa, QString(), 0, int(quantas));
    qint64 somas[10] = {};
    qint64 quantidade = 0;
    int i = 0;
    cmd.linhas(QStringLiteral("select T383_DT_DOC, T383_COP, T383_QTD_LCTO, T383_VL_CONT, T383_VL_OP_ISS, T383_VL_BC_ICMS, T383_VL_ICMS, "
                              "T383_VL_ST_FNT, T383_VL_ST_ENT, T383_VL_ST_UF, T383_VL_ST_OE, T383_VL_AT, T383_VL_IPI "
                              "from T383_ICMSMAPARESUMO where T000_MOVIMENTO = :Movimento and T383_IND_MRO = :IndResumo and "
                              "T383_IND_OPER = :IndOperacoes order by T383_DT_DOC"),
               {{"Movimento", movimento}, {"IndResumo", int(Membro.Resumo)}, {"IndOperacoes", Membro.Operacao}}, [&](const TDataSet &ds) {
                   // Valid for this record only; the next record's Append may move the rows.
                   TLinhaMapaResumoOperacoes &l = cdsImpressao.Append();
                   l.Sequencial = ++i;
                   l.Tipo = tipo_mapa_operacoes::Dado;
                   const TField &dt = ds.FieldByName(QStringLiteral("T383_DT_DOC"));
                   // A null date becomes an invalid QDate, which textoCelula prints as an empty
                   // cell.
                   l.DT_DOC = dt.IsNull() ? QDate() : format::toQDate(dt.AsDateTime());
                   const TField &q = ds.FieldByName(QStringLiteral("T383_QTD_LCTO"));
                   l.QTD_LCTO = q.IsNull() ? 0 : q.AsInteger();
                   // Must keep the same order as kValores, because the loop below pairs the two
                   // lists by index; a swap would put amounts in the wrong columns without any
                   // error.
                   const char *campos[10] = {"T383_VL_CONT", "T383_VL_OP_ISS", "T383_VL_BC_ICMS", "T383_VL_ICMS", "T383_VL_ST_FNT",
                                             "T383_VL_ST_ENT", "T383_VL_ST_UF", "T383_VL_ST_OE", "T383_VL_AT", "T383_VL_IPI"};
                   for (int k = 0; k < 10; ++k) {
                       // VerificaFloat returns the amount unchanged; it is called for its side
                       // effect of raising the document's division flag.
                       l.*kValores[size_t(k)] = m_doc.VerificaFloat(centavosLinha(ds, campos[k]));
                       somas[k] += l.*kValores[size_t(k)];
                   }
                   quantidade += l.QTD_LCTO;
                   // Only the parts by operation fill the code, so elsewhere it stays empty and
                   // the column prints a dash.
                   if (Membro.ComOperacao())
                       l.OPER_FISCAL = ds.FieldByName(QStringLiteral("T383_COP")).AsString();
                   // Also the cancellation point for each record: informa may throw out of this
                   // callback, leaving the rows half loaded and the document unprepared.
                   m_doc.informa(etapa, QStringLiteral("Processando registro : %1").arg(i), i, int(quantas));
               });
    // Without records there is no totals row either, so the record count stays 0 and Prepara can
    // recognise an empty part.
    if (i > 0) {
        TLinhaMapaResumoOperacoes &t = cdsImpressao.Append();
        t.Sequencial = i + 1;
        t.Tipo = tipo_mapa_operacoes::Total;
        t.QTD_LCTO = qint32(quantidade);
        // The totals are checked against the limit too, so a sum can trigger the division even
        // when no single line is large enough.
        for (int k = 0; k < 10; ++k)
            t.*kValores[size_t(k)] = m_doc.VerificaFloat(somas[k]);
        m_doc.informa(QStringLiteral("Totais"), QStringLiteral("Processando registro : %1").arg(i + 1), i, int(quantas));
    }
}

// Hands the rows, in their printed order and with totals and fillers included, to the writer that
// belongs to this part; the payload pages end up in the footer object.
void TParteMapaResumoOperacoes::GerarCodigoBarras()
{
    std::vector<qint32> ordem(size_t(cdsImpressao.RecordCount()));
    for (size_t k = 0; k < ordem.size(); ++k)
        ordem[k] = qint32(k);
    const TVisaoImpressao v(cdsImpressao, ordem, TGeradorCodBarras::CamposMapaResumoOperacoes());
    TGeradorCodBarras g;
    using TEscritor = void (TGeradorCodBarras::*)(int, int, const TVisaoLinhas &, TRodapeRelatorio &);
    // Indexed by Parte - 1. The first entry only keeps the others in position, because part 1
    // takes the branch below.
    static const TEscritor escritores[6] = {
        &TGeradorCodBarras::GeraCodigoDeBarrasRelMapaResumoOperacoes_Saida,
        &TGeradorCodBarras::GeraCodigoDeBarrasRelMapaResumoOperacoes_Saida,
        &TGeradorCodBarras::GeraCodigoDeBarrasRelMapaResumoPorOperacao_Entrada,
        &TGeradorCodBarras::GeraCodigoDeBarrasRelMapaResumoPorOperacao_Saida,
        &TGeradorCodBarras::GeraCodigoDeBarrasRelMapaResumoDiarioPorOperacao_Entrada,
        &TGeradorCodBarras::GeraCodigoDeBarrasRelMapaResumoDiarioPorOperacao_Saida};
    // Part 1 has a writer that takes no page offset; being first in the document, its offset is 0
    // anyway.
    if (Membro.Parte == 1)
        g.GeraCodigoDeBarrasRelMapaResumoOperacoes(LimiteLinhas, v, *m_rodape);
    else
        (g.*escritores[Membro.Parte - 1])(LimiteLinhas, Deslocamento, v, *m_rodape);
}

// Scales the amounts in place, so it may run only once per load; a second call would divide again.
// The launch count is left as it is.
void TParteMapaResumoOperacoes::divideMil()
{
    // The pointer stays valid because the loop only edits rows and appends none. It remains null
    // in a part without data, which holds nothing but fillers.
    TLinhaMapaResumoOperacoes *total = nullptr;
    qint64 somas[10] = {};
    for (TLinhaMapaResumoOperacoes &l : cdsImpressao.Linhas) {
        if (l.Tipo == tipo_mapa_operacoes::Total) {
            total = &l;
            continue;
        }
        for (size_t k = 0; k < 10; ++k) {
            l.*kValores[k] = format::centavosPorMil(l.*kValores[k]);
            // Adds the already scaled values: three lines that come out as 1, 1 and 1 give a total
            // of 3, even if scaling the exact total would round to something else.
            somas[k] += l.*kValores[k];
        }
    }
    // The totals row adds what its lines print.
    if (total)
        for (size_t k = 0; k < 10; ++k)
            total->*kValores[k] = somas[k];
}

// Returns the upper and lower line of a column heading. The columns that show a dash here, and the
// choice between the two directions, must match textoCelula, or headings and cells would disagree.
std::pair<QString, QString> TParteMapaResumoOperacoes::titulo(int c) const
{
    const bool s = Membro.Saida();
    switch (c) {
    case 1:
        return Membro.ComData() ? std::pair{QStringLiteral("DATA DA"), QStringLiteral("OPERAÇÃO")} : std::pair{QString(), QStringLiteral("-")};
    case 2:
        return Membro.ComOperacao() ? std::pair{QStringLiteral("OPERAÇÃO"), QStringLiteral("FISCAL")} : std::pair{QString(), QStringLiteral("-")};
    case 3: return {QStringLiteral("QUANTIDADE DE"), QStringLiteral("LANÇAMENTOS")};
    case 4: return {QStringLiteral("VALOR"), QStringLiteral("CONTÁBIL")};
    case 5: return {QStringLiteral("SERVIÇOS"), QStringLiteral("DO ISS")};
    case 6: return {QStringLiteral("BASE DE"), QStringLiteral("CÁLCULO")};
    case 7: return {QString(), s ? QStringLiteral("ICMS DEBITADO") : QStringLiteral("ICMS CREDITADO")};
    case 8: return {QStringLiteral("SUBSTITUIÇÃO"), s ? QStringLiteral("ESTADO") : QStringLiteral("FONTE")};
    // The upper line is empty because the caption of column 8 is drawn across both substitution
    // columns.
    case 9: return {QString(), s ? QStringLiteral("OUTRAS UF") : QStringLiteral("ENTRADA")};
    case 10: return {QString(), s ? QStringLiteral("-") : QStringLiteral("ANTECIPAÇÃO")};
    case 11: return {QStringLiteral("IPI"), s ? QStringLiteral("DEBITADO") : QStringLiteral("CREDITADO")};
    default: return {};
    }
}

// Text of one cell, with columns numbered from 1. Amounts are formatted from the rows at drawing
// time, so they show the scaled values when the document has been divided.
QString TParteMapaResumoOperacoes::textoCelula(int pLinha, int c) const
{
    const TLinhaMapaResumoOperacoes &l = cdsImpressao.Linhas[size_t(pLinha)];
    if (l.Tipo == tipo_mapa_operacoes::Complementar)
        return {};
    const bool total = l.Tipo == tipo_mapa_operacoes::Total;
    const bool s = Membro.Saida();
    const auto valor = [](qint64 v) { return format::formatCentavos(kFormatoValor, v); };
    switch (c) {
    case 1:
        // Tested before the date, so that the caption also appears in the parts whose first column
        // is otherwise a dash.
        if (total)
            return QStringLiteral("TOTAL");
        return Membro.ComData() ? (l.DT_DOC.isValid() ? l.DT_DOC.toString(QStringLiteral("dd/MM/yyyy")) : QString()) : QStringLiteral("-");
    case 2:
        if (!Membro.ComOperacao())
            return QStringLiteral("-");
        // A code that is not in the list gives an empty description, not the code itself.
        return total ? QString() : m_operacoes.value(tiraEspacos(l.OPER_FISCAL));
    case 3: return QString::number(l.QTD_LCTO);
    case 4: return valor(l.VL_CONT);
    case 5: return valor(l.VL_OP_ISS);
    case 6: return valor(l.VL_BC_ICMS);
    case 7: return valor(l.VL_ICMS);
    // Columns 8 and 9 share one position for two pairs of fields: state and other states for
    // SAÍDAS, source and entry for ENTRADAS.
    case 8: return valor(s ? l.VL_ST_UF : l.VL_ST_FNT);
    case 9: return valor(s ? l.VL_ST_OE : l.VL_ST_ENT);
    case 10: return s ? QStringLiteral("-") : valor(l.VL_AT);
    case 11: return valor(l.VL_IPI);
    default: return {};
    }
}

// Sets up the part's one or two reports over the padded rows. The drawing callbacks capture this
// part and read its rows and footer while printing, so the part must stay alive and in place until
// then.
void TParteMapaResumoOperacoes::montaRelatorio()
{
    // pPrimeira: the first row the report prints; pDesce: how far the header's contents move down.
    const auto monta = [this](TRelatorio &r, int pPrimeira, int pLinhas, int pAltura, double pDesce) {
        // Starting from a blank report also drops the link to a composite, so compoe has to be
        // called again after each new preparation.
        r = TRelatorio{};
        r.Titulo = QString::fromUtf16(Membro.SubTitulo);
        r.Orientacao = QPageLayout::Landscape;
        r.Unidade = TUnidade::Pixel;
        // The taller header takes its extra height from the bottom margin, so that the sheet
        // keeps its 28 rows and its footer.
        r.MargensMm = QMarginsF(15, 18, 25, 17 - (pAltura - AlturaCabecalho) * r.mmPorUnidade());
        r.Paginacao = TRelatorio::TPaginacao::LinhasFixas;
        r.LinhasPorPagina = LimiteLinhas;
        r.QuantidadeLinhas = pLinhas;
        r.CabecalhoPagina = {double(pAltura), [this, pDesce](TDesenhoBanda &d, int) { desenhaCabecalho(d, pDesce); }};
        // The report counts its rows from 0; adding pPrimeira turns that into an index over the
        // whole part.
        r.Detalhe = {17, [this, pPrimeira](TDesenhoBanda &d, int i) { desenhaDetalhe(d, pPrimeira + i); }};
        r.RodapePagina = {100, [this](TDesenhoBanda &d, int) { desenhaRodape(d); }};
        r.CaixaSimbolo = QSizeF(kSimboloRodapeLargura, kSimboloRodapeAltura);
        // The opening term is the document's first page: page p shows payload page p - 1.
        r.Simbolo = [this](int p) {
            const std::optional<QString> s = m_rodape->ProcessaCodigoBarra(p - 1);
            // A page without a payload gives an empty array.
            return s ? s->toLatin1() : QByteArray();
        };
    };
    const int n = cdsImpressao.RecordCount();
    if (ComPrimeiraFolha()) {
        // Padding guarantees at least one full sheet, so this is 28. With 56 rows each report gets
        // 28; with 28 the second report gets none and Relatorios leaves it out.
        const int primeira = std::min(n, LimiteLinhas);
        monta(qrpPrimeiraFolha, 0, primeira, AlturaCabecalhoPrimeiraFolha, DeslocamentoPrimeiraFolha);
        monta(qrpRelatorio, primeira, n - primeira, AlturaCabecalho, 0);
    } else {
        qrpPrimeiraFolha = TRelatorio{};
        monta(qrpRelatorio, 0, n, AlturaCabecalho, 0);
    }
}

// The pointers refer to members of the part: they last as long as it does, and a new preparation
// rewrites the same objects.
std::vector<TRelatorio *> TParteMapaResumoOperacoes::Relatorios()
{
    if (!ComPrimeiraFolha())
        return {&qrpRelatorio};
    // The rows are padded to full sheets: the rest prints only when there is a second sheet.
    if (qrpRelatorio.QuantidadeLinhas > 0)
        return {&qrpPrimeiraFolha, &qrpRelatorio};
    return {&qrpPrimeiraFolha};
}

// Draws the frame, the identification and the column headings, all measured from pDesce, so the
// taller first header reuses the same layout further down.
void TParteMapaResumoOperacoes::desenhaCabecalho(TDesenhoBanda &d, double pDesce) const
{
    const double w = d.largura();
    const double y = pDesce;
    d.retangulo(0, y, w, 84, 6);
    const Qt::Alignment esq = Qt::AlignLeft | Qt::AlignVCenter;
    d.texto(6, y + 3, 300, 16, QStringLiteral("MAPA-RESUMO DE OPERAÇÕES"), esq, kTituloMapa);
    d.texto(310, y + 3, 150, 16, m_doc.Imposto(), esq, kTituloMapa);
    d.texto(470, y + 3, 130, 16, QStringLiteral("NOME EMPRESARIAL:"), esq, kRotulo);
    d.texto(600, y + 3, w - 606, 16, m_doc.NOME_EMPR, esq, kTituloMapa);
    d.texto(6, y + 20, 460, 16, QString::fromUtf16(Membro.SubTitulo), esq, kTituloMapa);
    d.texto(470, y + 20, 200, 16, QStringLiteral("INSCRIÇÃO ESTADUAL (DV) : "), esq, kRotulo);
    d.texto(670, y + 20, 110, 16, m_doc.IE, esq, kTituloMapa);
    d.texto(780, y + 20, 45, 16, m_doc.RotuloDocumento, esq, kRotulo);
    d.texto(825, y + 20, w - 830, 16, m_doc.Documento, esq, kTituloMapa);
    d.linha(0, y + 40, w, y + 40);
    const auto &x = kLimitesMapaResumoOperacoes;
    for (int c = 1; c <= 11; ++c) {
        const auto [cima, baixo] = titulo(c);
        const double a = x[size_t(c - 1)], b = x[size_t(c)];
        if (c == 8) {
            // "SUBSTITUIÇÃO" centred and underlined over columns 8 and 9.
            d.texto(x[7], y + 42, x[9] - x[7], 20, cima, Qt::AlignCenter, kColuna);
            d.linha(x[7] + 4, y + 61, x[9] - 4, y + 61);
        } else if (!cima.isEmpty()) {
            d.texto(a, y + 42, b - a, 20, cima, Qt::AlignCenter, kColuna);
        }
        d.texto(a, y + 62, b - a, 20, baixo, Qt::AlignCenter, kColuna);
        // The separator before column 9 starts at 62 instead of 40, below the underline, so that
        // it does not cut through the caption shared with column 8. Column 1 needs none because
        // the frame already draws its edge.
        if (c > 1)
            d.linha(a, y + (c == 9 ? 62 : 40), a, y + 84);
    }
}

// Draws one row as a frame, separators and eleven cells. Fillers are drawn too, with empty text,
// which keeps the grid whole down to the end of the sheet.
void TParteMapaResumoOperacoes::desenhaDetalhe(TDesenhoBanda &d, int pLinha) const
{
    if (pLinha < 0 || pLinha >= cdsImpressao.RecordCount())
        return;
    const auto &x = kLimitesMapaResumoOperacoes;
    d.retangulo(0, 0, d.largura(), 17);
    const bool total = cdsImpressao.Linhas[size_t(pLinha)].Tipo == tipo_mapa_operacoes::Total;
    for (int c = 1; c <= 11; ++c) {
        const double a = x[size_t(c - 1)], b = x[size_t(c)];
        if (c > 1)
            d.linha(a, 0, a, 17);
        const bool descricao = c == 2 && Membro.ComOperacao();
        // The same three cases in which textoCelula returns a dash; here they centre it, while
        // other values go to the right and descriptions to the left.
        const bool traco = (c == 1 && !Membro.ComData()) || (c == 2 && !Membro.ComOperacao()) || (c == 10 && Membro.Saida());
        // On the totals row the caption and figures are bold, but not column 2 or the dash that
        // fills column 10 for SAÍDAS.
        const bool negrito = total && c != 2 && !(c == 10 && Membro.Saida());
        d.texto(a + 2, 0, b - a - 4, 17, textoCelula(pLinha, c),
                (descricao ? Qt::AlignLeft : traco ? Qt::AlignCenter : Qt::AlignRight) | Qt::AlignVCenter,
                negrito ? kValorNegrito : kValor, TEstiloTexto{false, true, 0});
    }
}

// Draws the notice and page data on the left, the symbol and digest beside them, and the five
// authentication lines at the right.
void TParteMapaResumoOperacoes::desenhaRodape(TDesenhoBanda &d) const
{
    const TRodapeRelatorio &r = *m_rodape;
    d.retangulo(0, 0, d.largura(), 100);
    const Qt::Alignment esq = Qt::AlignLeft | Qt::AlignVCenter;
    // Read while printing, when the flags are final, so every part shows the same notice even if
    // only one of them caused it.
    d.texto(5, 8, 180, 14, m_doc.AvisoValores(), esq, kRodapeNegrito, TEstiloTexto{false, false, 0});
    const auto campo = [&](double y, const QString &rotulo, const QString &valor) {
        d.texto(5, y, 76, 14, rotulo, esq, kRodape);
        d.texto(81, y, 104, 14, valor, esq, kRodapeNegrito);
    };
    campo(30, QStringLiteral("EXERCÍCIO:"), r.Exercicio());
    campo(47, QStringLiteral("PERÍODO  :"), r.Periodo());
    campo(64, QStringLiteral("MAPA     :"), r.Livro());
    // The opening term is sheet 1: the document's page number is the sheet.
    campo(81, QStringLiteral("FOLHA    :"), QStringLiteral("{pagina}/%1").arg(m_doc.TotalFolhas()));
    // The books' symbol box: the authentication lines keep the footer's right part whole, and
    // the digest stands below the symbol's quiet zone.
    if (r.ShowqimPDF() || r.ShowbcodRelatorio())
        d.simbolo(kSimboloRodapeEsquerda, kSimboloRodapeTopo, kSimboloRodapeLargura, kSimboloRodapeAltura);
    d.texto(kSimboloRodapeEsquerda, kTopoResumoRodape, 560, 14, r.Hash(), esq, kRodapeNegrito);
    // Tops of the five lines at the right; the first three change when the notice of no fiscal
    // value is shown.
    int topos[5] = {14, 30, 47, 64, 81};
    if (r.ShowDocSemValorFiscal()) {
        // Its three lines whole, in the symbol's place.
        d.texto(kAvisoSemValorEsquerda, kSimboloRodapeTopo + (kSimboloRodapeAltura - kAvisoSemValorAltura) / 2, kAvisoSemValorLargura,
                kAvisoSemValorAltura, r.DocSemValorFiscal(), Qt::AlignCenter, kRodapeNegrito);
        topos[0] = 42, topos[1] = 62, topos[2] = 79;
    }
    const QString *linhas[] = {&r.Linha01(), &r.Linha02(), &r.Linha03(), &r.Linha04(), &r.Linha05()};
    for (int i = 0; i < 5; ++i)
        d.texto(560, topos[i], d.largura() - 565, 14, *linhas[i], Qt::AlignRight | Qt::AlignVCenter, kRodape, TEstiloTexto{false, true, 0});
}

// ---- the document -----------------------------------------------------------------------------------

TMapaResumoOperacoes::TMapaResumoOperacoes(TDM *pDM, TDMCombos *pCombos) : m_dm(pDM), m_combos(pCombos)
{
    // Each part keeps a reference to this document, so the document must not be moved or copied to
    // another address once built.
    for (size_t k = 0; k < m_partes.size(); ++k)
        m_partes[k] = std::make_unique<TParteMapaResumoOperacoes>(*this, kPartesMapaResumoOperacoes[k]);
}

TMapaResumoOperacoes::~TMapaResumoOperacoes() = default;

QString TMapaResumoOperacoes::DescricaoTipoImposto(QChar pObrigatoriedade)
{
    return pObrigatoriedade == QLatin1Char('I') ? QStringLiteral("Simples Nacional") : QStringLiteral("ICMS/IPI");
}

// Raises the flag when the amount is above the limit; an amount equal to it does not count. The
// flag is never lowered here, and it belongs to the document, so one large amount scales all the
// parts.
qint64 TMapaResumoOperacoes::VerificaFloat(qint64 pCentavos)
{
    if (pCentavos > kLimiteCentavos)
        FlagDividirRel = true;
    return pCentavos;
}

// The two notices cannot compete: the division flag is raised only by amounts from loaded records,
// and a part with records clears the empty flag.
QString TMapaResumoOperacoes::AvisoValores() const
{
    return FlagDividirRel ? kValoresDivididos : FlagRelatorioVazio ? kSemConteudo : QString();
}

// Reports progress first and then asks about cancelling. Both callbacks are optional; a cancel
// leaves through ERelatorioCancelado, so callers must be ready to be interrupted at any call.
void TMapaResumoOperacoes::informa(const QString &pEtapa, const QString &pStatus, int pFeitas, int pTotal)
{
    if (OnAndamento)
        OnAndamento(pEtapa, pStatus, pFeitas, pTotal);
    if (Cancelado && Cancelado())
        throw ERelatorioCancelado();
}

// Reads the taxpayer's name, state registration and document number for the page headers.
void TMapaResumoOperacoes::identificacao()
{
    // Cleared first so that a movement without an identification record shows blanks instead of
    // the previous values.
    NOME_EMPR.clear(), IE.clear(), Documento.clear();
    RotuloDocumento = QStringLiteral("CNPJ: ");
    const int movimento = m_dm->ContextoAplicacao()->DadosMovimento().Movimento;
    bool lida = false;
    trabalho::TComando(m_dm->sqlCon)
        .linhas(QStringLiteral("select T101_NOME_EMPR, T101_IE, T101_CNPJ, T101_CPF from T101_IDENTIFICACAO where T000_MOVIMENTO = :M"),
                {{"M", movimento}}, [&](const TDataSet &ds) {
                    // The callback runs for every record, so the flag keeps the first and ignores
                    // the rest.
                    if (lida)
                        return;
                    lida = true;
                    NOME_EMPR = ds.FieldByName(QStringLiteral("T101_NOME_EMPR")).AsString();
                    const QString ie = tiraEspacos(ds.FieldByName(QStringLiteral("T101_IE")).AsString());
                    // The mask splits nine digits after the seventh: 123456789 becomes 1234567-89.
                    // An empty registration skips the mask, which would otherwise leave a lone
                    // hyphen.
                    IE = ie.isEmpty() ? QString() : format::formatMaskText(u"9999999-99;0; ", ie);
                    const QString cnpj = tiraEspacos(ds.FieldByName(QStringLiteral("T101_CNPJ")).AsString());
                    const QString cpf = tiraEspacos(ds.FieldByName(QStringLiteral("T101_CPF")).AsString());
                    // The CNPJ wins when both numbers are present. With neither, the CNPJ label
                    // stays and the number is blank.
                    if (!cnpj.isEmpty()) {
                        Documento = format::formatMaskText(u"99.999.999/9999-99;0; ", cnpj);
                    } else if (!cpf.isEmpty()) {
                        RotuloDocumento = QStringLiteral("CPF:");
                        Documento = format::formatMaskText(u"999.999.999\\-99;0; ", cpf);
                    }
                });
}

// Runs the whole preparation and can be repeated, since counters, flags, rows, footers and terms
// are all set up anew.
void TMapaResumoOperacoes::Prepara()
{
    if (!m_dm)
        throw ERelatorio(QStringLiteral("O mapa-resumo de operações precisa do módulo de dados."));
    // Lowered before any work, so that a cancellation or error midway leaves compoe refusing to
    // run on partial data.
    m_preparado = false;
    // The parts only add to the count and only change the flags one way, so the starting values
    // must be restored here.
    RelTotPag = 0;
    FlagDividirRel = false;
    FlagRelatorioVazio = true;
    m_imposto = DescricaoTipoImposto(m_dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade);
    identificacao();
    // Every part from the same state of the data, one after the other.
    for (auto &p : m_partes)
        p->Prepara();
    // Decided only after the last part is loaded: an amount in part 6 must also scale part 1, so
    // that one notice holds for the entire document.
    if (FlagDividirRel) {
        informa(kValoresDivididos, QString(), 0, 0);
        for (auto &p : m_partes)
            p->divideMil();
    }
    for (auto &p : m_partes)
        p->montaRelatorio();
    // The terms.
    m_abertura = std::make_unique<TrptAberturaLivroFiscal>(m_dm, m_combos);
    m_encerramento = std::make_unique<TrptEncerramentoLivroFiscal>(m_dm, m_combos);
    for (TTermoLivroFiscal *t : {static_cast<TTermoLivroFiscal *>(m_abertura.get()), static_cast<TTermoLivroFiscal *>(m_encerramento.get())}) {
        t->qrlNomeLivro = kNomeLivro;
        t->qrlLivroLbl = QStringLiteral("MAPA     :");
        t->qrlValoresExpr = AvisoValores();
    }
    m_abertura->qrlTitulo = QStringLiteral("TERMO DE ABERTURA DE MAPA FISCAL");
    m_encerramento->qrlTitulo = QStringLiteral("TERMO DE ENCERRAMENTO DE MAPA FISCAL");
    m_encerramento->qrlModelo.clear();
    // The sheet total is known only now, with every part counted. If it is 8, the opening term
    // reads 1/8 and the closing one 8/8, since arg replaces both %1 marks with the same value.
    m_abertura->qrFolha = QStringLiteral("1/%1").arg(TotalFolhas());
    m_encerramento->qrFolha = QStringLiteral("%1/%1").arg(TotalFolhas());
    informa(QStringLiteral("Processamento realizado com sucesso"), QStringLiteral("Visualizar ou Imprimir?"), 0, 0);
    // Set last, because the informa call just above can still cancel.
    m_preparado = true;
}

// Lists the opening term, the parts and the closing term in printing order. The composite receives
// plain pointers to reports owned by this document, which must outlive it and not be prepared
// again while it is in use.
void TMapaResumoOperacoes::compoe(TRelatorioComposto &pComposto)
{
    if (!m_preparado)
        throw ERelatorio(QStringLiteral("O mapa-resumo de operações não foi preparado."));
    pComposto.Relatorios.clear();
    m_abertura->TitleBand1BeforePrint();
    m_abertura->qrpRelatorio.Composto = &pComposto;
    pComposto.Relatorios.push_back(&m_abertura->qrpRelatorio);
    for (auto &p : m_partes)
        for (TRelatorio *r : p->Relatorios()) {
            r->Composto = &pComposto;
            pComposto.Relatorios.push_back(r);
        }
    m_encerramento->TitleBand1BeforePrint();
    TRelatorio &e = m_encerramento->qrpRelatorio;
    // Moves the closing term's last-page footer to its first-page header. The check keeps a
    // repeated call from swapping an inactive band back into place.
    if (e.RodapeUltimaPagina.ativa())
        std::swap(e.CabecalhoPrimeiraPagina, e.RodapeUltimaPagina);
    e.Composto = &pComposto;
    pComposto.Relatorios.push_back(&e);
}

} // namespace tavir
