/*
 * Builds the register of authorised fiscal-document prints as a landscape report of fixed lines
 * per page. Prepara loads everything first: the generation and transmission state, the filer's
 * identification, the lines with their page fillers, and the five footer texts. montaRelatorio
 * refuses to run before that and hands the report callbacks that draw from those stored members,
 * so the object must outlive the report and whatever draws from it. compoe then places the
 * register between an opening and a closing term, and the footer's sheet number depends on whether
 * those terms exist.
 */
#include "reports/books/registro_impressao.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "layout/contexto_zet.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_statement.h"
#include "platform/format/date_time.h"
#include "platform/format/mask_text.h"
#include "reports/books/consultas_livro.h"
#include "reports/books/rodape_relatorio.h"
#include "reports/books/termo_livro_fiscal.h"
#include "util/text_routines.h"

#include <QHash>
#include <QRandomGenerator>

namespace tavir {

namespace {

const TFonte kFonteTituloRidf{TFace::Fixa, 8, true};
const TFonte kFonteRotuloRidf{TFace::Fixa, 8, false};
const TFonte kFonteCelulaRidf{TFace::Fixa, 7, false};
const TFonte kFonteNegritoRidf{TFace::Fixa, 7, true};
constexpr Qt::Alignment kEsqRidf = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentroRidf = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment kDirRidf = Qt::AlignRight | Qt::AlignVCenter;
const TEstiloTexto kSemQuebraRidf{false, true, 0};

// The masks take bare digits and add the punctuation, so 12345678000190 prints as
// 12.345.678/0001-90.
const QString kMascaraCnpjRidf = QStringLiteral("99.999.999/9999-99;0; ");
// Nine digits with the last two set apart: 123456789 prints as 1234567-89.
const QString kMascaraIeRidf = QStringLiteral("9999999-99;0; ");

//! The columns of a line: member, heading, left, width, alignment.
struct TColunaRIDF
{
    // A pointer to member, so desenhaLinha can print all the columns in one loop with l.*c.Membro
    // instead of naming each field.
    QString TLinhaRIDF::*Membro;
    // UTF-8 bytes; desenhaCabecalho converts them with fromUtf8 so that the accents survive.
    const char *Titulo;
    // In pixels, the unit montaRelatorio sets for the report.
    double Esquerda, Largura;
    Qt::Alignment Alinhamento;
};
// The order counts as much as the positions: the group titles in desenhaCabecalho and the two
// limits below address columns by index, so inserting or moving one means adjusting both. Each
// column starts 2 pixels after the previous one ends, for example 86 + 104 = 190 and the next at
// 192.
const TColunaRIDF kColunasRidf[] = {
    {&TLinhaRIDF::NumAut, "P/ IMPRESSÃO", 0, 84, kCentroRidf},
    {&TLinhaRIDF::Cnpj, "CNPJ", 86, 104, kCentroRidf},
    {&TLinhaRIDF::Ie, "IE/IM", 192, 76, kCentroRidf},
    {&TLinhaRIDF::Uf, "UF", 270, 20, kCentroRidf},
    {&TLinhaRIDF::Nome, "NOME EMPRESARIAL", 292, 196, kEsqRidf},
    {&TLinhaRIDF::SiglaSolicitado, "SIGLA", 490, 40, kCentroRidf},
    {&TLinhaRIDF::ModeloSolicitado, "MOD", 532, 26, kCentroRidf},
    {&TLinhaRIDF::SerieSolicitada, "SÉR/SUB", 560, 48, kCentroRidf},
    {&TLinhaRIDF::Quantidade, "QUANT.", 610, 58, kCentroRidf},
    {&TLinhaRIDF::NumeroInicial, "INICIAL", 670, 62, kCentroRidf},
    {&TLinhaRIDF::NumeroFinal, "FINAL", 734, 62, kCentroRidf},
    {&TLinhaRIDF::DataLiberacao, "DATA", 798, 62, kCentroRidf},
    {&TLinhaRIDF::SiglaLiberado, "SIGLA", 862, 40, kCentroRidf},
    {&TLinhaRIDF::ModeloLiberado, "MOD", 904, 26, kCentroRidf},
    {&TLinhaRIDF::SerieLiberada, "SÉR/SUB", 932, 48, kCentroRidf},
    {&TLinhaRIDF::Observacao, "OBS.", 982, 44, kCentroRidf},
};
//! The authorisation's cells are the first five, the requested document's the next four.
constexpr int kFimAutorizacaoRidf = 5, kFimDocumentoRidf = 9;

//! A text through a mask when it is made of digits only (a text such as "ISENTO" prints as it is).
QString mascaradoRidf(const QString &pMascara, const QString &pTexto)
{
    // The empty test is needed because all_of is true for an empty range, and a blank text would
    // then go through the mask.
    if (pTexto.isEmpty() || !std::all_of(pTexto.begin(), pTexto.end(), [](QChar c) { return c.isDigit(); }))
        return pTexto;
    return format::formatMaskText(pMascara, pTexto);
}

// NULL and zero stay distinct: NULL prints blank, while a stored 0 prints as "0".
QString inteiroOuVazioRidf(const FbRow &r, int c) { return r.isNull(c) ? QString() : QString::number(r.asInt64(c)); }

// Joins series and subseries, so "1" and "2" give "1/2". A NULL subseries leaves the series alone,
// and a NULL series drops the subseries as well.
QString serieSubRidf(const FbRow &r, int cSerie, int cSub)
{
    // Tested before the text is read; the returned empty text leaves the cell blank.
    if (r.isNull(cSerie))
        return {};
    const QString s = tiraEspacos(r.asText(cSerie));
    return r.isNull(cSub) ? s : s + QLatin1Char('/') + tiraEspacos(r.asText(cSub));
}

// Turns NULL, zero and negative dates into an invalid QDateTime. leEstado relies on this, since it
// decides "generated" and "transmitted" by isValid().
QDateTime dataHoraRidf(const TField &f)
{
    if (f.IsNull() || f.AsDateTime() <= 0)
        return {};
    return format::toQDateTime(f.AsDateTime());
}

} // namespace

// The report's title; the terms of opening and closing get kNomeLivro instead.
const QString TRegistroImpressaoDocFiscais::kTitulo = QStringLiteral("Registro de Impressão de Documentos Fiscais (RIDF)");
const QString TRegistroImpressaoDocFiscais::kNomeLivro = QStringLiteral("REGISTRO DE IMPRESSÃO DE DOCUMENTOS FISCAIS(RIDF)");

// The clock and the random source are replaceable callables. Agora gives the print time in the
// footer and Aleatorio feeds the placeholder symbol; the default one draws from 0 to 999.
TRegistroImpressaoDocFiscais::TRegistroImpressaoDocFiscais(TDM &pDM, TDMCombos *pCombos)
    : Agora([] { return QDateTime::currentDateTime(); }), Aleatorio([] { return int(QRandomGenerator::global()->bounded(1000)); }),
      m_dm(pDM), m_combos(pCombos)
{
}

// Defined here, where the included term header makes the term classes complete, as deleting them
// through an owning pointer requires.
TRegistroImpressaoDocFiscais::~TRegistroImpressaoDocFiscais() = default;

// Loads all the data the drawing methods use. It can be called again to read the period afresh,
// and it leaves by EAbort when the transmission data are refused.
void TRegistroImpressaoDocFiscais::Prepara()
{
    // Lowered first and raised on the last line, so that an exception halfway leaves
    // montaRelatorio refusing the half-loaded data.
    m_preparado = false;
    // The state first: a period whose transmission data are corrupt is refused before any line.
    leEstado();
    // The sign of corrupt data is a transmission date together with a protocol of exactly one
    // character after trimming. An empty protocol does not match this test.
    if (m_estado.Transmitido && tiraEspacos(m_estado.ProtocoloTransmissao).size() == 1) {
        if (OnErro)
            OnErro(TRodapeRelatorio::kMensagemTransmissaoCorrompida);
        else if (m_dm.OnMensagem)
            m_dm.OnMensagem(TTipoMensagem::Erro, TRodapeRelatorio::kMensagemTransmissaoCorrompida);
        // Thrown whether or not a handler was there to show the message, so the caller has to
        // expect it.
        throw EAbort();
    }
    // Identification and lines are both read for the movement that is open at this moment.
    leIdentificacao();
    leLinhas();
    // Without a context the rules version is simply blank in the footer.
    const QString regras = m_dm.Contexto() ? m_dm.Contexto()->VersaoXML : QString();
    // The texts and their tops are filled by the same call because the tops depend on whether the
    // transmission lines exist.
    m_rodape = PreencheLinhasRodape(m_estado, Agora(), regras, m_dm.FileInfo.FileVersion(), &m_topos);
    // The same condition decides between symbol and draft notice here, in the symbol callback and
    // in desenhaRodape. The two share one area of the footer, so these places must change
    // together.
    const bool simbolo = m_estado.Gerado || m_estado.Transmitido;
    m_aviso = simbolo ? QString()
                      : QStringLiteral("RASCUNHO SEM VALOR FISCAL:\neste impresso foi obtido a partir de um arquivo \nnão validado e sem a "
                                       "requerida assinatura digital");
    // Needs a generation, not just a transmission: a state that is transmitted but not generated
    // shows a symbol without this label.
    m_rotuloSimbolo = m_estado.Gerado ? QStringLiteral("c2D PDF-417 vrB ") + QString::number(TRodapeRelatorio::kTamanhoArquivoPadrao) +
                                            QStringLiteral("KB - ") + m_estado.HashAssinatura
                                      : QString();
    if (OnAndamento)
        OnAndamento(QStringLiteral("Selecione a opção desejada"), QStringLiteral("Visualizar ou Imprimir ?"), 0, 0);
    m_preparado = true;
}

// Reads generation, then transmission and signature by the generation's code, so the first query
// must come first.
void TRegistroImpressaoDocFiscais::leEstado()
{
    // A query without rows does not run its callback, so values of an earlier preparation would
    // remain without this reset.
    m_estado = {};
    trabalho::TComando cmd(m_dm.sqlCon);
    const TDadosMovimento &dados = m_dm.ContextoAplicacao()->DadosMovimento();
    const int movimento = dados.Movimento;
    // The generation of the open period's obligation, the one the terms' footer reads.
    QString obrigatoriedade(dados.Obrigatoriedade);
    // A blank obligation is looked up as "D".
    if (tiraEspacos(obrigatoriedade).isEmpty())
        obrigatoriedade = QStringLiteral("D");
    // Stays 0 when the period has no generation row, and the two later queries then search for
    // code 0.
    qint64 codigo = 0;
    bool primeira = true;
    cmd.linhas(QStringLiteral("select CODIGO_GERACAO, DATAHORA_GERACAO, CRCZIPGERADO from GERACAO where MOVIMENTO = :M "
                              "and OBRIGATORIEDADE = :O"),
               {{"M", FbValue(movimento)}, {"O", FbValue(obrigatoriedade)}}, [&](const TDataSet &ds) {
                   // exchange returns the old flag and lowers it, so the first row passes and
                   // later ones are skipped. The flag must be raised again before each query, or
                   // the next one would ignore its first row too.
                   if (!std::exchange(primeira, false))
                       return;
                   codigo = ds.FieldByName(QStringLiteral("CODIGO_GERACAO")).AsLargeInt();
                   m_estado.DataHoraGeracao = dataHoraRidf(ds.FieldByName(QStringLiteral("DATAHORA_GERACAO")));
                   m_estado.CrcZip = ds.FieldByName(QStringLiteral("CRCZIPGERADO")).AsString();
               });
    // A generation row with an empty date does not count as generated, although its code is still
    // used below.
    m_estado.Gerado = m_estado.DataHoraGeracao.isValid();
    primeira = true;
    cmd.linhas(QStringLiteral("select PROTOCOLO_TRANSMISSAO, DATAHORA_TRANSMISSAO from TRANSMISSAO where CODIGO_GERACAO = :C"),
               {{"C", FbValue(codigo)}}, [&](const TDataSet &ds) {
                   if (!std::exchange(primeira, false))
                       return;
                   m_estado.ProtocoloTransmissao = ds.FieldByName(QStringLiteral("PROTOCOLO_TRANSMISSAO")).AsString();
                   m_estado.DataHoraTransmissao = dataHoraRidf(ds.FieldByName(QStringLiteral("DATAHORA_TRANSMISSAO")));
               });
    // Judged by the date alone; the protocol is checked afterwards in Prepara.
    m_estado.Transmitido = m_estado.DataHoraTransmissao.isValid();
    primeira = true;
    cmd.linhas(QStringLiteral("select HASH_ASSINATURA from ASSINATURA where CODIGO_GERACAO = :C"), {{"C", FbValue(codigo)}},
               [&](const TDataSet &ds) {
                   // The same first-row rule in its positive form.
                   if (std::exchange(primeira, false))
                       m_estado.HashAssinatura = ds.FieldByName(QStringLiteral("HASH_ASSINATURA")).AsString();
               });
}

// Reads the filer's row and formats it for the page header and the footer fields.
void TRegistroImpressaoDocFiscais::leIdentificacao()
{
    TConsultasLivro consultas(m_dm);
    QString cnpj, cpf;
    QDate inicio, fim;
    // Cleared for the case of no identification row; the document and period texts are assigned
    // again below in either case.
    m_nome.clear();
    m_ie.clear();
    m_credenciamento.clear();
    consultas.percorre(QStringLiteral("select first 1 T101_NOME_EMPR, T101_IE, T101_CNPJ, T101_CPF, T101_CRED, T101_DT_INI, T101_DT_FIN "
                                      "from T101_IDENTIFICACAO where T000_MOVIMENTO = :MOVIMENTO"),
                       {{"MOVIMENTO", FbValue(m_dm.ContextoAplicacao()->DadosMovimento().Movimento)}}, [&](const FbRow &r) {
                           m_nome = aparado(r, 0);
                           m_ie = aparado(r, 1);
                           cnpj = aparado(r, 2);
                           cpf = aparado(r, 3);
                           m_credenciamento = aparado(r, 4);
                           inicio = r.asDate(5);
                           fim = r.asDate(6);
                       });
    // An empty number skips the mask so that no bare punctuation prints.
    if (!m_ie.isEmpty())
        m_ie = format::formatMaskText(kMascaraIeRidf, m_ie);
    // The CPF is used just when there is no CNPJ. With both present the CNPJ wins, and with
    // neither the CNPJ label stands beside a blank.
    if (cnpj.isEmpty() && !cpf.isEmpty()) {
        m_rotuloDocumento = QStringLiteral("CPF:");
        // The doubled backslash reaches the mask as one and marks the hyphen as literal:
        // 12345678901 prints as 123.456.789-01.
        m_documento = format::formatMaskText(QStringLiteral("999.999.999\\-99;0; "), cpf);
    } else {
        m_rotuloDocumento = QStringLiteral("CNPJ:");
        m_documento = cnpj.isEmpty() ? QString() : format::formatMaskText(kMascaraCnpjRidf, cnpj);
    }
    // For a period from 01/03/2024 to 31/03/2024 the exercise is "2024", the period "01/03 a
    // 31/03" and the book "03/2024". The period needs both dates, the other two just the start.
    m_exercicio = inicio.isValid() ? inicio.toString(QStringLiteral("yyyy")) : QString();
    m_periodo = inicio.isValid() && fim.isValid() ? inicio.toString(QStringLiteral("dd/MM")) + QStringLiteral(" a ") + fim.toString(QStringLiteral("dd/MM"))
                                                  : QString();
    m_livro = inicio.isValid() ? inicio.toString(QStringLiteral("MM/yyyy")) : QString();
}

// Builds one line for each released document, marks where authorisations and requested documents
// begin, and fills up the last page.
void TRegistroImpressaoDocFiscais::leLinhas()
{
    // Maps a model code to its short name. Without lookups, or for an unknown code, value()
    // returns an empty text and the cell prints blank.
    QHash<QString, QString> siglas;
    if (m_combos) {
        if (TMemData *l = m_combos->Lista(QStringLiteral("mdtEspeciesDocumentosFiscaisIcms"))) {
            // The loop moves the list's own cursor and leaves it at the end. When a code occurs
            // twice, the contains test keeps the first text, which insert alone would overwrite.
            TField *codigo = l->FindField(QStringLiteral("CODIGOALFA")), *texto = l->FindField(QStringLiteral("COMPLEMENTO"));
            if (codigo && texto)
                for (l->First(); !l->Eof(); l->Next())
                    if (!siglas.contains(codigo->AsString()))
                        siglas.insert(codigo->AsString(), texto->AsString());
        }
    }
    m_linhas.clear();
    if (OnAndamento)
        OnAndamento(QStringLiteral("Registro de Impressão de Documentos Fiscais"), QString(), 0, 0);
    TConsultasLivro consultas(m_dm);
    TTextosRepetidos repetido;
    // Inner joins: a request without a participant, a requested document or a released document
    // gives no line. The sort is essential, because the flags set below compare a row with the one
    // before it and work only if equal keys are adjacent.
    consultas.percorre(
        QStringLiteral(
            "select s.T001_SEQUENCIAL, d.T002_1_INCREMENTO, l.T002_2_INCREMENTO, s.T402_NUM_AUT, p.T110_CNPJ, p.T110_IE, p.T110_UF, "
            "p.T110_NOME, d.T403_COD_MOD, d.T403_SER, d.T403_SUB, d.T403_QTD_AUT, l.T404_DT_LIB, l.T404_COD_MOD, l.T404_NUM_DOC_INI, "
            "l.T404_NUM_DOC_FIN, l.T404_SER, l.T404_SUB, l.T404_COD_INF_OBS "
            "from T402_SOLICITACAOIMPRESSAO s "
            "join T110_PARTICIPANTE p on p.T000_MOVIMENTO = s.T000_MOVIMENTO and p.T110_COD_PART = s.T402_COD_PART "
            "join T403_DOCUMENTOSOLICITADO d on d.T000_MOVIMENTO = s.T000_MOVIMENTO and d.T001_SEQUENCIAL = s.T001_SEQUENCIAL "
            "join T404_DOCUMENTOLIBERADO l on l.T000_MOVIMENTO = s.T000_MOVIMENTO and l.T001_SEQUENCIAL = s.T001_SEQUENCIAL "
            "and l.T002_1_INCREMENTO = d.T002_1_INCREMENTO "
            "where s.T000_MOVIMENTO = :MOVIMENTO order by s.T001_SEQUENCIAL, d.T002_1_INCREMENTO, l.T002_2_INCREMENTO"),
        {{"MOVIMENTO", FbValue(m_dm.ContextoAplicacao()->DadosMovimento().Movimento)}}, [&](const FbRow &r) {
            TLinhaRIDF &e = m_linhas.emplace_back();
            e.Sequencial = r.asInteger(0);
            e.Incremento1 = r.asInteger(1);
            e.Incremento2 = r.asInteger(2);
            e.NumAut = aparado(r, 3);
            e.Cnpj = repetido(mascaradoRidf(kMascaraCnpjRidf, aparado(r, 4)));
            e.Ie = repetido(mascaradoRidf(kMascaraIeRidf, aparado(r, 5)));
            e.Uf = repetido(aparado(r, 6));
            e.Nome = repetido(aparado(r, 7));
            // Kept apart because each code serves twice, as the printed model and as the key for
            // its short name.
            const QString modSol = aparado(r, 8), modLib = aparado(r, 13);
            e.ModeloSolicitado = repetido(modSol);
            e.SiglaSolicitado = repetido(siglas.value(modSol));
            e.SerieSolicitada = repetido(serieSubRidf(r, 9, 10));
            e.Quantidade = inteiroOuVazioRidf(r, 11);
            e.DataLiberacao = r.isNull(12) ? QString() : r.asDate(12).toString(QStringLiteral("dd/MM/yyyy"));
            e.ModeloLiberado = repetido(modLib);
            e.SiglaLiberado = repetido(siglas.value(modLib));
            e.NumeroInicial = inteiroOuVazioRidf(r, 14);
            e.NumeroFinal = inteiroOuVazioRidf(r, 15);
            e.SerieLiberada = repetido(serieSubRidf(r, 16, 17));
            e.Observacao = aparado(r, 18);
            // Taken after emplace_back, so growth of the list cannot leave this pointer or e
            // dangling within the row.
            const TLinhaRIDF *a = m_linhas.size() > 1 ? &m_linhas[m_linhas.size() - 2] : nullptr;
            // For the keys 1-1-1, 1-1-2, 1-2-1 and 2-1-1, this flag is true, false, false, true.
            e.AbreAutorizacao = !a || a->Sequencial != e.Sequencial;
            // For the same four keys: true, false, true, true. A new authorisation opens a
            // document even if the increment repeats, and the short circuit keeps a null
            // predecessor from being read.
            e.AbreDocumento = e.AbreAutorizacao || a->Incremento1 != e.Incremento1;
            // Reports progress on every 1024th line.
            if (OnAndamento && (m_linhas.size() & 1023) == 0)
                OnAndamento(QStringLiteral("Registro de Impressão de Documentos Fiscais"),
                            QStringLiteral("Processando registro : %1").arg(m_linhas.size()), int(m_linhas.size()), 0);
        });
    // Fillers complete the last page (a period without authorisations prints one blank page).
    const int n = int(m_linhas.size());
    // The separate test for n == 0 is needed because the remainder would also be 0, as with an
    // exactly full last page, which gets no fillers.
    if (n == 0 || n % kLinhasPorPagina != 0) {
        // Fillers continue the numbering of the last real line: after sequence 7 come 8, 9 and so
        // on.
        qint32 k = n > 0 ? m_linhas.back().Sequencial : 0;
        for (int i = n % kLinhasPorPagina; i < kLinhasPorPagina; ++i) {
            TLinhaRIDF &f = m_linhas.emplace_back();
            // Type 9 marks a filler, which desenhaLinha leaves blank.
            f.Tipo = 9;
            f.Sequencial = ++k;
            if (OnAndamento)
                OnAndamento(QStringLiteral("Registros complementares"), QStringLiteral("Processando registro : %1").arg(k), i, kLinhasPorPagina);
        }
    }
}

// Works from its arguments and touches no member of the register, so the time and versions printed
// are those the caller passes. pTopos may be null.
std::array<QString, 5> TRegistroImpressaoDocFiscais::PreencheLinhasRodape(const TEstadoGeracaoRIDF &e, const QDateTime &pAgora,
                                                                          const QString &pVersaoRegras, const QString &pVersaoPrograma,
                                                                          std::array<int, 5> *pTopos)
{
    std::array<QString, 5> l;
    const QString hoje = pAgora.toString(QStringLiteral("dd/MM/yyyy")), agora = pAgora.toString(QStringLiteral("HH:mm:ss"));
    if (e.Gerado) {
        l[0] = QStringLiteral("ger ") + e.DataHoraGeracao.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" * ") +
               e.DataHoraGeracao.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" * rgv ") + pVersaoRegras;
        // Receipt and protocol are derived from the CRC of the generated file; they are not read
        // from the transmission.
        l[1] = QStringLiteral("rec/prt ") + TDM::GerarReciboPeloCRC(e.CrcZip) + QLatin1Char('/') + TDM::GerarProtocoloPeloCRC(e.CrcZip) +
               QStringLiteral(" * TAVIR + vrS ") + pVersaoPrograma;
        l[2] = QStringLiteral("imp ") + hoje + QStringLiteral(" * ") + agora + QStringLiteral(" + Quira/DV");
    } else {
        l[0] = QStringLiteral("Quira/DV");
        l[1] = QStringLiteral("TAVIR * vrS ") + pVersaoPrograma;
        l[2] = QStringLiteral("imp ") + hoje + QStringLiteral(" * ") + agora + QStringLiteral(" * rgV ") + pVersaoRegras;
    }
    // Tops of the five lines inside the footer band. In the untransmitted case the last two
    // entries repeat positions already taken, which does no harm because those texts stay empty
    // and desenhaRodape skips them.
    std::array<int, 5> topos{4, 18, 34, 51, 65};
    if (e.Transmitido) {
        l[3] = QStringLiteral("trm-prt ") + e.ProtocoloTransmissao;
        l[4] = QStringLiteral("trm ") + e.DataHoraTransmissao.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" * ") +
               e.DataHoraTransmissao.toString(QStringLiteral("HH:mm:ss"));
    } else {
        // Without lines 4 and 5, lines 1 to 3 take their places.
        topos = {34, 51, 65, 51, 65};
    }
    if (pTopos)
        *pTopos = topos;
    return l;
}

QString TRegistroImpressaoDocFiscais::TextoFicticio(const std::function<int()> &pAleatorio) { return textoSimboloFicticio(pAleatorio); }

// ---- the report -----------------------------------------------------------------------------------

void TRegistroImpressaoDocFiscais::montaRelatorio(TRelatorio &r)
{
    // Without this check the report would be built from empty or partly loaded members.
    if (!m_preparado)
        throw ERelatorio(QStringLiteral("O registro não foi preparado."));
    r.Titulo = kTitulo;
    r.Orientacao = QPageLayout::Landscape;
    r.Unidade = TUnidade::Pixel;
    r.MargensMm = QMarginsF(10, 10, 10, 10);
    // Fixed paging fits the fillers of leLinhas: the line count is a whole multiple of
    // kLinhasPorPagina, so each page comes out full.
    r.Paginacao = TRelatorio::TPaginacao::LinhasFixas;
    r.LinhasPorPagina = kLinhasPorPagina;
    r.PaginasEspelhadas = false;
    r.QuantidadeLinhas = int(m_linhas.size());
    // The title band is 115 high on the first page; on the next ones the same texts sit 30 higher
    // in a page header of 85.
    r.CabecalhoPrimeiraPagina = {30, [](TDesenhoBanda &, int) {}};
    // The empty band above just takes up height: 30 + 85 gives the 115 of the first page.
    r.CabecalhoPagina = {85, [this](TDesenhoBanda &d, int) { desenhaCabecalho(d, false); }};
    r.Detalhe = {17, [this](TDesenhoBanda &d, int i) { desenhaLinha(d, i); }};
    r.RodapePagina = {82, [this](TDesenhoBanda &d, int) { desenhaRodape(d); }};
    // Must match the size desenhaRodape passes to d.simbolo.
    r.CaixaSimbolo = QSizeF(340, 50);
    // The symbol of the register holds the placeholder text (no page payload of its own).
    r.Simbolo = [this](int) {
        // Evaluated at each call, so Aleatorio is drawn from again for every symbol requested. A
        // draft returns no bytes.
        return m_estado.Gerado || m_estado.Transmitido ? TextoFicticio(Aleatorio).toLatin1() : QByteArray();
    };
}

// Can be called repeatedly: the list is rebuilt each time, while the two terms are created once
// and reused with new sheet numbers.
void TRegistroImpressaoDocFiscais::compoe(TRelatorioComposto &pComposto, TRelatorio &pRegistro)
{
    pComposto.Relatorios.clear();
    // The same total goes into both terms and the register's footer, so the sheet counts agree.
    const int total = TotalFolhas();
    // One test covers both terms because they are created together. desenhaRodape also reads
    // m_abertura to learn whether an opening sheet precedes the register.
    if (!m_abertura) {
        m_abertura = std::make_unique<TrptAberturaLivroFiscal>(&m_dm, m_combos);
        m_encerramento = std::make_unique<TrptEncerramentoLivroFiscal>(&m_dm, m_combos);
    }
    m_abertura->qrlNomeLivro = kNomeLivro;
    m_abertura->qrlValoresExpr.clear();
    m_abertura->qrFolha = QStringLiteral("1/%1").arg(total);
    m_abertura->TitleBand1BeforePrint();
    m_abertura->qrpRelatorio.Composto = &pComposto;
    m_encerramento->qrlNomeLivro = kNomeLivro;
    m_encerramento->qrlModelo.clear();
    m_encerramento->qrlValoresExpr.clear();
    // arg replaces both markers, so a total of 12 gives "12/12": the closing term is the last
    // sheet.
    m_encerramento->qrFolha = QStringLiteral("%1/%1").arg(total);
    m_encerramento->TitleBand1BeforePrint();
    m_encerramento->qrpRelatorio.Composto = &pComposto;
    pRegistro.Composto = &pComposto;
    // The order is the sheet order. These are plain pointers into the terms and the caller's
    // report, so all three must stay alive while the composite uses them.
    pComposto.Relatorios = {&m_abertura->qrpRelatorio, &pRegistro, &m_encerramento->qrpRelatorio};
}

// Everything has to fit the 85 pixels given to the page header; the lower rule sits at 83.
void TRegistroImpressaoDocFiscais::desenhaCabecalho(TDesenhoBanda &d, bool) const
{
    const double w = d.largura();
    d.texto(0, 2, w, 14, QStringLiteral("REGISTRO DE IMPRESSÃO DE DOCUMENTOS FISCAIS"), kCentroRidf, kFonteTituloRidf);
    d.texto(4, 18, 130, 13, QStringLiteral("NOME EMPRESARIAL:"), kEsqRidf, kFonteRotuloRidf);
    d.texto(136, 18, w - 140, 13, m_nome, kEsqRidf, kFonteTituloRidf);
    d.texto(4, 32, 130, 13, QStringLiteral("CREDENCIAMENTO Nº:"), kEsqRidf, kFonteRotuloRidf);
    d.texto(136, 32, 160, 13, m_credenciamento, kEsqRidf, kFonteTituloRidf);
    d.texto(300, 32, 90, 13, QStringLiteral("ICMS / IPI"), kEsqRidf, kFonteTituloRidf);
    d.texto(400, 32, 180, 13, QStringLiteral("INSCRIÇÃO ESTADUAL (DV):"), kEsqRidf, kFonteRotuloRidf);
    d.texto(582, 32, 120, 13, m_ie, kEsqRidf, kFonteTituloRidf);
    d.texto(710, 32, 45, 13, m_rotuloDocumento, kEsqRidf, kFonteRotuloRidf);
    d.texto(757, 32, 160, 13, m_documento, kEsqRidf, kFonteTituloRidf);
    d.linha(0, 48, w, 48);
    // Centres a title over a range of columns, from the left of the first to the right edge of the
    // last. For columns 1 to 4 that is from 86 to 292 + 196 = 488.
    const auto grupo = [&](int pDe, int pAte, const char *pTitulo) {
        const double x = kColunasRidf[pDe].Esquerda, fim = kColunasRidf[pAte].Esquerda + kColunasRidf[pAte].Largura;
        d.texto(x, 50, fim - x, 14, QString::fromUtf8(pTitulo), kCentroRidf, kFonteNegritoRidf, kSemQuebraRidf);
    };
    // The ranges cover columns 0 to 15 without gap or overlap and follow the order of
    // kColunasRidf.
    grupo(0, 0, "AUTORIZAÇÃO");
    grupo(1, 4, "COMPRADOR");
    grupo(5, 8, "IMPRESSOS");
    grupo(9, 11, "ENTREGA");
    grupo(12, 14, "NOTA FISCAL");
    grupo(15, 15, "OBS.");
    for (const TColunaRIDF &c : kColunasRidf)
        d.texto(c.Esquerda, 66, c.Largura, 14, QString::fromUtf8(c.Titulo), kCentroRidf, kFonteNegritoRidf, kSemQuebraRidf);
    d.linha(0, 83, w, 83);
}

// Prints authorisation cells just on the line that opens the authorisation and requested-document
// cells where a document opens. A second release of the same document therefore shows columns 9 to
// 15 alone. The flags take no account of pages, so a group running over a page break does not
// repeat its leading cells.
void TRegistroImpressaoDocFiscais::desenhaLinha(TDesenhoBanda &d, int pLinha) const
{
    // An index outside the list draws nothing; the sign is tested before the conversion to size_t.
    if (pLinha < 0 || size_t(pLinha) >= m_linhas.size())
        return;
    const TLinhaRIDF &l = m_linhas[size_t(pLinha)];
    // The filler's band still takes its 17 pixels, which keeps the page at its full height.
    if (l.Tipo == 9)
        return;
    for (int k = 0; k < int(std::size(kColunasRidf)); ++k) {
        if (k < kFimAutorizacaoRidf && !l.AbreAutorizacao)
            continue;
        if (k >= kFimAutorizacaoRidf && k < kFimDocumentoRidf && !l.AbreDocumento)
            continue;
        const TColunaRIDF &c = kColunasRidf[k];
        d.texto(c.Esquerda, 0, c.Largura, 17, l.*c.Membro, c.Alinhamento, kFonteCelulaRidf, kSemQuebraRidf);
    }
}

// The sheet number is taken as it is once compoe has created the terms. A register printed alone
// adds 1, so its first page still leaves room for the opening term.
void TRegistroImpressaoDocFiscais::desenhaRodape(TDesenhoBanda &d) const
{
    d.retangulo(0, 0, d.largura(), 80, 6);
    // The sheet: the opening term is sheet 1, the register's pages follow it.
    const int folha = d.folha() + (m_abertura ? 0 : 1);
    // Label and value sit in fixed columns; the spaces inside the shorter labels line up the
    // colons in the fixed-width face.
    const auto campo = [&](double y, const QString &rotulo, const QString &valor) {
        d.texto(5, y, 76, 14, rotulo, kEsqRidf, kFonteRotuloRidf);
        d.texto(81, y, 104, 14, valor, kEsqRidf, kFonteTituloRidf);
    };
    campo(4, QStringLiteral("EXERCÍCIO:"), m_exercicio);
    campo(20, QStringLiteral("PERÍODO  :"), m_periodo);
    campo(36, QStringLiteral("LIVRO    :"), m_livro);
    campo(52, QStringLiteral("FOLHA    :"), QStringLiteral("%1/%2").arg(folha).arg(TotalFolhas()));
    // Drawn in the area from 200,4, where a draft has its notice instead.
    if (m_estado.Gerado || m_estado.Transmitido)
        d.simbolo(200, 4, 340, 50);
    d.texto(200, 56, 340, 12, m_rotuloSimbolo, kEsqRidf, TFonte{TFace::Fixa, 6, false}, kSemQuebraRidf);
    if (!m_aviso.isEmpty())
        d.texto(200, 10, 340, 44, m_aviso, kCentroRidf, kFonteNegritoRidf);
    // The box is 400 wide and starts 404 from the right edge, so the right-aligned texts end 4
    // pixels inside the frame.
    for (int i = 0; i < 5; ++i)
        if (!m_rodape[size_t(i)].isEmpty())
            d.texto(d.largura() - 404, m_topos[size_t(i)], 400, 14, m_rodape[size_t(i)], kDirRidf, kFonteNegritoRidf, kSemQuebraRidf);
}

} // namespace tavir
