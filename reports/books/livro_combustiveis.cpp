/*
 * Builds the fuel movement book in three stages. Prepara reads the generation and transmission
 * state, the taxpayer and then the period's days, tanks, invoices and meter readings, which it
 * joins in memory by their keys. From these monta makes the pages, at least one for each day, with
 * their texts already formatted. montaRelatorio ties the pages to the report's bands, and the
 * drawing methods place the texts when the report is printed, so Prepara must have finished first.
 * Quantities and money stay integers in hundredths until they are formatted, except the invoice
 * volumes, which keep the decimals of the database.
 */
#include "reports/books/livro_combustiveis.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "layout/contexto_zet.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_statement.h"
#include "platform/format/date_time.h"
#include "platform/format/mask_text.h"
#include "platform/format/numbers.h"
#include "reports/books/consultas_livro.h"
#include "reports/books/rodape_relatorio.h"
#include "util/text_routines.h"

#include <QRandomGenerator>

#include <map>
#include <tuple>

namespace tavir {

namespace {

const TFonte kFonteLmc{TFace::Proporcional, 7, false};
const TFonte kFonteLmcNegrito{TFace::Proporcional, 7, true};
const TFonte kFonteLmcTitulo{TFace::Proporcional, 10, true};
const TFonte kFonteLmcRodape{TFace::Fixa, 6, true};
constexpr Qt::Alignment kEsqLmc = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentroLmc = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment kDirLmc = Qt::AlignRight | Qt::AlignVCenter;
const TEstiloTexto kSemQuebraLmc{false, true, 0};
//! The highest amount printed as it is: 99,999,999.99 (in hundredths).
constexpr qint64 kLimiteLmc = 9999999999;

//! A column in hundredths, cut (not rounded) to two decimals; 0 for null.
qint64 centesimosCortados(const FbRow &r, int c)
{
    if (r.isNull(c))
        return 0;
    const FbNumeric n = r.asNumeric(c);
    // The value is unscaled divided by ten to the power of decimals. 1234.5678 arrives as 12345678
    // with 4 decimals and leaves as 123456.
    qint64 u = n.unscaled;
    for (int d = n.decimals; d > 2; --d)
        u /= 10;
    // A column with fewer than two decimals is scaled up instead: 7 with no decimals becomes 700.
    for (int d = n.decimals; d < 2; ++d)
        u *= 10;
    return u;
}

//! A column as read, as a number (the invoice volumes keep all their decimals).
long double comoLido(const FbRow &r, int c)
{
    if (r.isNull(c))
        return 0;
    const FbNumeric n = r.asNumeric(c);
    // Divides one decimal place at a time: 1234567 with 3 decimals gives 1234.567. Nothing is cut
    // here, unlike in centesimosCortados.
    long double v = static_cast<long double>(n.unscaled);
    for (int d = 0; d < n.decimals; ++d)
        v /= 10;
    return v;
}

// Turns hundredths into units for formatting. The money columns pass through it too, so the result
// is not always a volume.
long double litros(qint64 pCentesimos) { return static_cast<long double>(pCentesimos) / 100; }

} // namespace

//! The period's fuel records grouped in memory.
struct TLivroMovimentacaoCombustiveis::TDados
{
    struct TNota
    {
        // Both are finished texts made while reading; an empty Volume means the column was null,
        // not zero.
        QString Texto, Volume;
    };
    struct TLeitura
    {
        QString Bico;
        // Meter positions and the test volume in hundredths of a litre; monta derives the nozzle's
        // sales from the three.
        qint64 Inicial = 0, Final = 0, Afericao = 0;
    };
    struct TTanque
    {
        QString Nome;
        qint64 Inicial = 0, Fechamento = 0;
        // Invoices and readings hang on their tank, and monta later flattens them into one list a
        // day.
        std::vector<TNota> Notas;
        std::vector<TLeitura> Leituras;
    };
    struct TDia
    {
        qint32 Combustivel = 0;
        QString Descricao;
        QDate Data;
        // All in hundredths: litres for the stock figures, money for ValorSaidas.
        qint64 Entradas = 0, Saidas = 0, EstoqueFinal = 0, EstoqueFechamento = 0, Sobras = 0, Perdas = 0, ValorSaidas = 0;
        // Positions in TDados::Tanques and not pointers, because that vector moves its elements as
        // it grows during the reading.
        std::vector<int> Tanques;
    };
    std::vector<TDia> Dias;
    std::vector<TTanque> Tanques;
};

const QString TLivroMovimentacaoCombustiveis::kTitulo = QStringLiteral("Livro de Movimentação de Combustíveis");

// The clock and the random number (0 to 999) are held as functions. The clock is asked once in
// each Prepara, the number each time the report asks for a symbol with content.
TLivroMovimentacaoCombustiveis::TLivroMovimentacaoCombustiveis(TDM &pDM)
    : Agora([] { return QDateTime::currentDateTime(); }), Aleatorio([] { return int(QRandomGenerator::global()->bounded(1000)); }), m_dm(pDM)
{
}

TLivroMovimentacaoCombustiveis::~TLivroMovimentacaoCombustiveis() = default;

// The pattern form, with three decimals; most figures of the form use it.
QString TLivroMovimentacaoCombustiveis::FormataVolume(long double pValor) { return format::formatFloat(u",000.000", pValor); }

// The general form with a precision of 15, without the fixed decimals of FormataVolume. A few
// slots of the form are printed this way.
QString TLivroMovimentacaoCombustiveis::FormaSimples(long double pValor) { return format::formatGeneral(pValor, 15); }

void TLivroMovimentacaoCombustiveis::Prepara()
{
    // Lowered first and raised only on the last line, so an abort or a failed query leaves a book
    // that montaRelatorio refuses.
    m_preparado = false;
    m_consultas = 0;
    leEstado();
    // A transmitted book whose protocol has exactly one character once tiraEspacos has run counts
    // as corrupted. The message goes to OnErro or, without it, to the data module, and EAbort ends
    // the preparation even when neither is set.
    if (m_transmitido && tiraEspacos(m_protocoloTransmissao).size() == 1) {
        if (OnErro)
            OnErro(TRodapeRelatorio::kMensagemTransmissaoCorrompida);
        else if (m_dm.OnMensagem)
            m_dm.OnMensagem(TTipoMensagem::Erro, TRodapeRelatorio::kMensagemTransmissaoCorrompida);
        throw EAbort();
    }
    leIdentificacao();

    // The four levels, each in one query for the whole period, joined here by their keys.
    TDados dados;
    TConsultasLivro consultas(m_dm);
    // All four queries filter on this movement, the open period's.
    const FbValue mov(m_dm.ContextoAplicacao()->DadosMovimento().Movimento);
    // A day is known by the fuel's sequential and the first increment, a tank by these two and the
    // second increment. The maps give positions in dados, which stay right when its vectors grow.
    std::map<std::pair<qint32, qint32>, int> dias;
    std::map<std::tuple<qint32, qint32, qint32>, int> tanques;
    if (OnAndamento)
        OnAndamento(kTitulo, QString(), 0, 0);
    // Ordered by item code and date because monta adds up the month's value in the order of the
    // days and starts it again when the fuel's sequential changes. The inner joins leave out a
    // fuel without its product row.
    consultas.percorre(QStringLiteral("select c.T001_SEQUENCIAL, m.T002_1_INCREMENTO, p.T112_DESCR_ITEM, m.T410_DT_MOV, m.T410_ENTRADAS, m.T410_SAIDAS, "
                                      "m.T410_ESTQ_FIN, m.T410_ESTQ_FECH, m.T410_SOBRAS, m.T410_PERDAS, m.T410_VL_SAID "
                                      "from T406_COMBUSTIVEL c join T410_COMBUSTIVELMOVIMENTACAO m on m.T000_MOVIMENTO = c.T000_MOVIMENTO "
                                      "and m.T001_SEQUENCIAL = c.T001_SEQUENCIAL "
                                      "join T112_PRODUTO p on p.T000_MOVIMENTO = c.T000_MOVIMENTO and p.T112_COD_ITEM = c.T406_COD_ITEM "
                                      "where c.T000_MOVIMENTO = :MOVIMENTO order by c.T406_COD_ITEM, m.T410_DT_MOV, c.T001_SEQUENCIAL, m.T002_1_INCREMENTO"),
                       {{"MOVIMENTO", mov}}, [&](const FbRow &r) {
                           // The reference is good only until the next row is appended, which is
                           // why the map below stores a position.
                           TDados::TDia &d = dados.Dias.emplace_back();
                           d.Combustivel = r.asInteger(0);
                           d.Descricao = aparado(r, 2);
                           d.Data = r.asDate(3);
                           d.Entradas = centesimosCortados(r, 4);
                           d.Saidas = centesimosCortados(r, 5);
                           d.EstoqueFinal = centesimosCortados(r, 6);
                           d.EstoqueFechamento = centesimosCortados(r, 7);
                           d.Sobras = centesimosCortados(r, 8);
                           d.Perdas = centesimosCortados(r, 9);
                           d.ValorSaidas = centesimosCortados(r, 10);
                           dias[{d.Combustivel, r.asInteger(1)}] = int(dados.Dias.size()) - 1;
                       });
    // Must run after the days, since each tank looks up its day in the map.
    consultas.percorre(QStringLiteral("select T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, T407_TANQUE, T407_VOL_INI, T407_VOL_FECH "
                                      "from T407_TANQUEMOVIMENTACAO where T000_MOVIMENTO = :MOVIMENTO "
                                      "order by T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO"),
                       {{"MOVIMENTO", mov}}, [&](const FbRow &r) {
                           const auto dia = dias.find({r.asInteger(0), r.asInteger(1)});
                           // A tank whose day was not read, for instance because the product join
                           // left it out, is skipped, and its invoices and readings then find no
                           // tank either.
                           if (dia == dias.end())
                               return;
                           TDados::TTanque &t = dados.Tanques.emplace_back();
                           t.Nome = aparado(r, 3);
                           t.Inicial = centesimosCortados(r, 4);
                           t.Fechamento = centesimosCortados(r, 5);
                           const int k = int(dados.Tanques.size()) - 1;
                           dados.Dias[size_t(dia->second)].Tanques.push_back(k);
                           tanques[{r.asInteger(0), r.asInteger(1), r.asInteger(2)}] = k;
                       });
    // Finds the tank of an invoice or reading by the first three columns of its row, so both
    // queries below must select these keys first. The pointer holds because dados.Tanques no
    // longer grows after the tank query.
    const auto tanque = [&](const FbRow &r) -> TDados::TTanque * {
        const auto t = tanques.find({r.asInteger(0), r.asInteger(1), r.asInteger(2)});
        return t == tanques.end() ? nullptr : &dados.Tanques[size_t(t->second)];
    };
    // Only the invoices of fuel received. The schema keeps the issuer's CNPJ, its state and the
    // document's date in T411_COD_PART, T411_VAZIO1 and T411_DT_EMIS.
    consultas.percorre(QStringLiteral("select T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, T411_NUM_DOC, T411_DT_EMIS, T411_COD_PART, T411_VAZIO1, "
                                      "T411_VOL from T411_TANQUEENTRADA where T000_MOVIMENTO = :MOVIMENTO and T411_IND_OPER = 0 "
                                      "order by T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, T002_3_INCREMENTO"),
                       {{"MOVIMENTO", mov}}, [&](const FbRow &r) {
                           TDados::TTanque *t = tanque(r);
                           if (!t)
                               return;
                           const QDate data = r.asDate(4);
                           // The text is composed here and monta only copies it. A missing date
                           // leaves its place empty, and a null volume stays blank instead of
                           // printing as zero.
                           t->Notas.push_back({QStringLiteral("Nº ") + aparado(r, 3) + QStringLiteral(", EMITIDA EM ") +
                                                   (data.isValid() ? data.toString(QStringLiteral("dd/MM/yyyy")) : QString()) +
                                                   QStringLiteral(", POR CNPJ ") + aparado(r, 5) + QStringLiteral(", DE ") + aparado(r, 6),
                                               r.isNull(7) ? QString() : FormataVolume(comoLido(r, 7))});
                       });
    // Every reading of the tank (none left out).
    consultas.percorre(QStringLiteral("select T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, T408_BICO, T408_ENC_INI, T408_ENC_FIN, "
                                      "T408_VOL_AFER from T408_ENCERRANTE where T000_MOVIMENTO = :MOVIMENTO "
                                      "order by T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, T408_BOMBA, T408_BICO, T002_3_INCREMENTO"),
                       {{"MOVIMENTO", mov}}, [&](const FbRow &r) {
                           TDados::TTanque *t = tanque(r);
                           if (!t)
                               return;
                           // The readings keep the order of the query, by pump and then nozzle
                           // within the tank, and print in that order.
                           t->Leituras.push_back({aparado(r, 3), centesimosCortados(r, 4), centesimosCortados(r, 5), centesimosCortados(r, 6)});
                       });
    // Adds to the query count that leIdentificacao has already started.
    m_consultas += consultas.Quantidade();
    // The pages get their own copies of the texts, so dados can go when this method ends.
    monta(dados);

    // One reading of the clock serves both texts, so the date and the time belong to the same
    // moment even around midnight.
    const QDateTime agora = Agora();
    const QString hoje = agora.toString(QStringLiteral("dd/MM/yyyy")), hora = agora.toString(QStringLiteral("HH:mm:ss"));
    const QString regras = m_dm.Contexto() ? m_dm.Contexto()->VersaoXML : QString();
    const QString versao = m_dm.FileInfo.FileVersion();
    // The first three footer lines depend on the generation: a generated book shows its date,
    // receipt and protocol, any other only the program and print data.
    if (m_gerado) {
        m_linhasRodape[0] = QStringLiteral("ger ") + m_dataGeracao.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" * ") +
                            m_dataGeracao.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" * rgv ") + regras;
        m_linhasRodape[1] = QStringLiteral("rec/prt ") + m_recibo + QLatin1Char('/') + m_protocolo + QStringLiteral(" * ZET + vrS ") + versao;
        m_linhasRodape[2] = QStringLiteral("imp ") + hoje + QStringLiteral(" * ") + hora + QStringLiteral(" + Quira/DV");
    } else {
        m_linhasRodape[0] = QStringLiteral("Quira/DV");
        m_linhasRodape[1] = QStringLiteral("ZET * vrS ") + versao;
        m_linhasRodape[2] = QStringLiteral("imp ") + hoje + QStringLiteral(" * ") + hora + QStringLiteral(" * rgV ") + regras;
    }
    // Transmission is tested apart from generation. The last two lines are emptied when it is
    // missing, so that nothing stays from an earlier Prepara, and desenhaFormulario skips empty
    // lines.
    if (m_transmitido) {
        m_linhasRodape[3] = QStringLiteral("trm-prt ") + m_protocoloTransmissao;
        m_linhasRodape[4] = QStringLiteral("trm ") + m_dataTransmissao.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" * ") +
                            m_dataTransmissao.toString(QStringLiteral("HH:mm:ss"));
    } else {
        m_linhasRodape[3].clear();
        m_linhasRodape[4].clear();
    }
    // The notice appears only when the book is neither generated nor transmitted. These are
    // exactly the books without a symbol, so the two can share the same area of the footer.
    m_aviso = m_gerado || m_transmitido ? QString() : TRodapeRelatorio::kDocSemValorFiscal;
    m_rotuloSimbolo = m_gerado ? QStringLiteral("c2D PDF-417 vrB ") + QString::number(TRodapeRelatorio::kTamanhoArquivoPadrao) +
                                     QStringLiteral("KB - HASH ")
                               : QString();
    if (OnAndamento)
        OnAndamento(QStringLiteral("Selecione a opção desejada"), QStringLiteral("Visualizar ou Imprimir ?"), 0, 0);
    m_preparado = true;
}

void TLivroMovimentacaoCombustiveis::leEstado()
{
    // Everything is reset first because the callbacks below do not run when a query finds no row.
    m_gerado = m_transmitido = false;
    m_dataGeracao = m_dataTransmissao = QDateTime();
    m_recibo.clear();
    m_protocolo.clear();
    m_protocoloTransmissao.clear();
    trabalho::TComando cmd(m_dm.sqlCon);
    const TDadosMovimento &movimento = m_dm.ContextoAplicacao()->DadosMovimento();
    QString obrigatoriedade(movimento.Obrigatoriedade);
    // A blank obligation is looked up as "D".
    if (tiraEspacos(obrigatoriedade).isEmpty())
        obrigatoriedade = QStringLiteral("D");
    // A null or non-positive date becomes an invalid QDateTime, and the two state flags are taken
    // from that validity.
    const auto dataHora = [](const TField &f) { return f.IsNull() || f.AsDateTime() <= 0 ? QDateTime() : format::toQDateTime(f.AsDateTime()); };
    // Stays 0 when no generation is found, and the transmission query then runs with 0.
    qint64 codigo = 0;
    bool primeira = true;
    // The generation of the open period's obligation.
    cmd.linhas(QStringLiteral("select CODIGO_GERACAO, DATAHORA_GERACAO, RECIBO_MIDIA, PROTOCOLO_MIDIA from GERACAO where MOVIMENTO = :M "
                              "and OBRIGATORIEDADE = :O"),
               {{"M", FbValue(movimento.Movimento)}, {"O", FbValue(obrigatoriedade)}}, [&](const TDataSet &ds) {
                   // Only the first row counts; exchange answers true once and leaves the flag
                   // false for the rows after it.
                   if (!std::exchange(primeira, false))
                       return;
                   codigo = ds.FieldByName(QStringLiteral("CODIGO_GERACAO")).AsLargeInt();
                   m_dataGeracao = dataHora(ds.FieldByName(QStringLiteral("DATAHORA_GERACAO")));
                   m_recibo = ds.FieldByName(QStringLiteral("RECIBO_MIDIA")).AsString();
                   m_protocolo = ds.FieldByName(QStringLiteral("PROTOCOLO_MIDIA")).AsString();
               });
    // What makes the book generated is a valid date, not the mere presence of a row.
    m_gerado = m_dataGeracao.isValid();
    // The flag is shared by both queries and must be raised again, or the transmission row would
    // be ignored.
    primeira = true;
    cmd.linhas(QStringLiteral("select PROTOCOLO_TRANSMISSAO, DATAHORA_TRANSMISSAO from TRANSMISSAO where CODIGO_GERACAO = :C"),
               {{"C", FbValue(codigo)}}, [&](const TDataSet &ds) {
                   if (!std::exchange(primeira, false))
                       return;
                   m_protocoloTransmissao = ds.FieldByName(QStringLiteral("PROTOCOLO_TRANSMISSAO")).AsString();
                   m_dataTransmissao = dataHora(ds.FieldByName(QStringLiteral("DATAHORA_TRANSMISSAO")));
               });
    m_transmitido = m_dataTransmissao.isValid();
}

void TLivroMovimentacaoCombustiveis::leIdentificacao()
{
    TConsultasLivro consultas(m_dm);
    QString cnpj, cpf;
    QDate inicio, fim;
    // The callback does not run without an identification row, and the values of an earlier
    // reading would otherwise remain.
    m_nome.clear();
    m_ie.clear();
    consultas.percorre(QStringLiteral("select first 1 T101_NOME_EMPR, T101_IE, T101_CNPJ, T101_CPF, T101_DT_INI, T101_DT_FIN "
                                      "from T101_IDENTIFICACAO where T000_MOVIMENTO = :MOVIMENTO"),
                       {{"MOVIMENTO", FbValue(m_dm.ContextoAplicacao()->DadosMovimento().Movimento)}}, [&](const FbRow &r) {
                           m_nome = aparado(r, 0);
                           m_ie = aparado(r, 1);
                           cnpj = aparado(r, 2);
                           cpf = aparado(r, 3);
                           inicio = r.asDate(4);
                           fim = r.asDate(5);
                       });
    m_consultas += consultas.Quantidade();
    if (!m_ie.isEmpty())
        m_ie = format::formatMaskText(QStringLiteral("9999999-99;0; "), m_ie);
    // The CPF shows only when there is no CNPJ. With neither, the label stays "CNPJ:" and the
    // number is empty.
    if (cnpj.isEmpty() && !cpf.isEmpty()) {
        m_rotuloDocumento = QStringLiteral("CPF:");
        m_documento = format::formatMaskText(QStringLiteral("999.999.999\\-99;0; "), cpf);
    } else {
        m_rotuloDocumento = QStringLiteral("CNPJ:");
        m_documento = cnpj.isEmpty() ? QString() : format::formatMaskText(QStringLiteral("99.999.999/9999-99;0; "), cnpj);
    }
    m_regime = m_dm.ContextoAplicacao()->DadosMovimento().Obrigatoriedade == QLatin1Char('I') ? QStringLiteral("Simples Nacional")
                                                                                              : QStringLiteral("ICMS/IPI");
    // The year and the month of the footer come from the period's first day alone, while the
    // period text needs both ends. A missing date leaves its text empty.
    m_exercicio = inicio.isValid() ? inicio.toString(QStringLiteral("yyyy")) : QString();
    m_periodo = inicio.isValid() && fim.isValid() ? inicio.toString(QStringLiteral("dd/MM")) + QStringLiteral(" a ") + fim.toString(QStringLiteral("dd/MM"))
                                                  : QString();
    m_mapa = inicio.isValid() ? inicio.toString(QStringLiteral("MM/yyyy")) : QString();
}

void TLivroMovimentacaoCombustiveis::monta(const TDados &pDados)
{
    // A second Prepara starts from no pages and no continuation notes.
    m_paginas.clear();
    m_continuacoes.clear();
    // An amount above the limit switches the shared thousand flag on (this book prints it as it is).
    const auto verifica = [this](qint64 v) {
        // Answers the amount unchanged, so it can wrap a value inside an expression. It only ever
        // raises the flag; a small amount does not lower it.
        if (v > kLimiteLmc)
            m_dm.FlagDividirRel = true;
        return v;
    };
    qint64 acumulado = 0;
    qint32 combustivel = -1;
    for (size_t k = 0; k < pDados.Dias.size(); ++k) {
        const TDados::TDia &dia = pDados.Dias[k];
        // The month's value starts again with each fuel.
        if (dia.Combustivel != combustivel) {
            combustivel = dia.Combustivel;
            acumulado = 0;
        }
        // Pairs an invoice with the name of its tank, which the form prints on the same line. The
        // pointers lead into pDados, which does not change during this call.
        struct TNotaTanque
        {
            const TDados::TNota *Nota;
            const QString *Tanque;
        };
        struct TLeituraTanque
        {
            const TDados::TLeitura *Leitura;
            const QString *Tanque;
        };
        std::vector<TNotaTanque> notas;
        std::vector<TLeituraTanque> leituras;
        qint64 abertura = 0, fisico = 0;
        // Flattens the invoices and readings of the day's tanks and sums their opening and closing
        // volumes. The sums cover every tank of the day, including those that will print on
        // continuation pages.
        for (int t : dia.Tanques) {
            const TDados::TTanque &tq = pDados.Tanques[size_t(t)];
            for (const TDados::TNota &n : tq.Notas)
                notas.push_back({&n, &tq.Nome});
            for (const TDados::TLeitura &l : tq.Leituras)
                leituras.push_back({&l, &tq.Nome});
            abertura += verifica(tq.Inicial);
            fisico += verifica(tq.Fechamento);
        }
        // Division rounded up: 7 entries at 3 a page give (7 + 2) / 3 = 3 pages, and an empty list
        // gives 0.
        const auto paginasDe = [](size_t n, size_t porPagina) { return int((n + porPagina - 1) / porPagina); };
        // The longest of the three lists decides the number of pages. The 1 keeps a page for a day
        // without tanks, invoices or readings.
        const int paginas = std::max({1, paginasDe(dia.Tanques.size(), TPaginaLMC::kTanques), paginasDe(notas.size(), TPaginaLMC::kNotas),
                                      paginasDe(leituras.size(), TPaginaLMC::kBicos)});
        const QString data = dia.Data.isValid() ? dia.Data.toString(QStringLiteral("dd/MM/yyyy")) : QString();
        for (int p = 0; p < paginas; ++p) {
            TPaginaLMC &g = m_paginas.emplace_back();
            g.Dia = int(k);
            g.Continuacao = p > 0;
            g.Combustivel = dia.Descricao;
            g.Data = data;
            for (int f = 0; f < TPaginaLMC::kTanques; ++f) {
                // Page p takes its own slice of the list; the slots past its end keep the empty
                // texts of a new page.
                const size_t i = size_t(p * TPaginaLMC::kTanques + f);
                if (i >= dia.Tanques.size())
                    break;
                const TDados::TTanque &tq = pDados.Tanques[size_t(dia.Tanques[i])];
                // The same slot number serves the opening block and the reconciliation block, so a
                // tank stands in the same place in both.
                g.TanqueAbertura[size_t(f)] = g.TanqueFisico[size_t(f)] = tq.Nome;
                g.VolumeAbertura[size_t(f)] = FormaSimples(litros(tq.Inicial));
                // The first physical slot in the volume pattern, the others plain.
                g.VolumeFisico[size_t(f)] = f == 0 ? FormataVolume(litros(tq.Fechamento)) : FormaSimples(litros(tq.Fechamento));
            }
            for (int d = 0; d < TPaginaLMC::kNotas; ++d) {
                const size_t i = size_t(p * TPaginaLMC::kNotas + d);
                if (i >= notas.size())
                    break;
                g.NotaTexto[size_t(d)] = notas[i].Nota->Texto;
                g.NotaTanque[size_t(d)] = *notas[i].Tanque;
                g.NotaVolume[size_t(d)] = notas[i].Nota->Volume;
            }
            for (int a = 0; a < TPaginaLMC::kBicos; ++a) {
                const size_t i = size_t(p * TPaginaLMC::kBicos + a);
                if (i >= leituras.size())
                    break;
                const TDados::TLeitura &l = *leituras[i].Leitura;
                // Closing, opening and test volume in hundredths. Sales are worked out on these
                // integers, without rounding: 150000 - 120000 - 2000 = 28000, or 280 litres.
                const qint64 c = verifica(l.Final), o = verifica(l.Inicial), af = verifica(l.Afericao);
                g.BicoTanque[size_t(a)] = *leituras[i].Tanque;
                g.Bico[size_t(a)] = l.Bico;
                // The last line's closing meter stays in the plain form.
                g.Fechamento[size_t(a)] = a == TPaginaLMC::kBicos - 1 ? FormaSimples(litros(c)) : FormataVolume(litros(c));
                g.Abertura[size_t(a)] = FormataVolume(litros(o));
                g.Afericao[size_t(a)] = FormataVolume(litros(af));
                g.Vendas[size_t(a)] = FormataVolume(litros(c - o - af));
            }
            // Continuation pages carry only the lists. Leaving here also keeps the day's value
            // from entering the month's total once for each page.
            if (p > 0) {
                m_continuacoes << QStringLiteral("%1 de %2: página de continuação %3").arg(dia.Descricao, data).arg(p + 1);
                continue;
            }
            // The day's figures on its first page.
            const qint64 entradas = verifica(dia.Entradas);
            // Without an opening volume both the opening and the available volume stay blank, even
            // when fuel was received; the received volume below still prints.
            if (abertura > 0) {
                g.Abertura31 = FormataVolume(litros(abertura));
                g.Disponivel44 = FormataVolume(litros(abertura + entradas));
            }
            g.Recebido43 = FormataVolume(litros(entradas));
            // Gains less losses, so a loss shows as negative: 5.00 of gains and 12.00 of losses
            // give -7. The note at the foot of the form refers to this sign.
            g.PerdasGanhos8 = FormataVolume(litros(verifica(dia.Sobras) - verifica(dia.Perdas)));
            // Added before formatting, so the printed total includes the day itself: days of
            // 100.00 and 250.00 show 100 and then 350.
            acumulado += verifica(dia.ValorSaidas);
            g.Acumulado102 = FormataVolume(litros(acumulado));
            // The physical total is summed from the tanks, whereas the sales, the book stock and
            // the closing stock below are taken from the day's record. The formulas in the form's
            // labels are not worked out again for them.
            g.FisicoTotal = FormataVolume(litros(fisico));
            g.Vendas57 = FormataVolume(litros(dia.Saidas));
            g.Valor101 = FormataVolume(litros(dia.ValorSaidas));
            g.Escritural6 = FormataVolume(litros(dia.EstoqueFinal));
            g.Fechamento7 = FormataVolume(litros(dia.EstoqueFechamento));
        }
    }
}

// ---- the report -----------------------------------------------------------------------------------

void TLivroMovimentacaoCombustiveis::montaRelatorio(TRelatorio &r)
{
    // The pages, footer lines and notice exist only after a complete Prepara.
    if (!m_preparado)
        throw ERelatorio(QStringLiteral("O livro não foi preparado."));
    r.Titulo = kTitulo;
    r.Orientacao = QPageLayout::Portrait;
    r.Unidade = TUnidade::Milimetro;
    r.MargensMm = QMarginsF(10, 8, 10, 8);
    r.Paginacao = TRelatorio::TPaginacao::LinhasFixas;
    // One detail row fills a sheet, so the row number given to the detail band is directly the
    // index in m_paginas.
    r.LinhasPorPagina = 1;
    // The count is taken now, while the bands read m_paginas when they draw. After another Prepara
    // this method must run again.
    r.QuantidadeLinhas = int(m_paginas.size());
    // The bands capture this object, so the book must outlive the report. Their heights add up to
    // 22 + 222 + 34 = 278 mm; an A4 sheet with these margins leaves 281.
    r.CabecalhoPagina = {22, [this](TDesenhoBanda &d, int) { desenhaIdentificacao(d); }};
    r.Detalhe = {222, [this](TDesenhoBanda &d, int i) { desenhaFormulario(d, i); }};
    // A period without movements prints the identification block alone.
    r.RodapePagina = m_paginas.empty() ? TRelatorio::TBanda{} : TRelatorio::TBanda{34, [this](TDesenhoBanda &d, int) { desenhaRodape(d); }};
    // The same 70 by 16 mm that desenhaRodape gives the symbol; change both together.
    r.CaixaSimbolo = QSizeF(70, 16);
    // The payload is empty under the same condition that keeps desenhaRodape from drawing the
    // symbol.
    r.Simbolo = [this](int) { return m_gerado || m_transmitido ? textoSimboloFicticio(Aleatorio).toLatin1() : QByteArray(); };
}

void TLivroMovimentacaoCombustiveis::desenhaIdentificacao(TDesenhoBanda &d) const
{
    // Positions are in millimetres from the band's corner. Those on the right are counted back
    // from the width, so the tax regime ends 2 mm before the edge.
    const double w = d.largura();
    d.retangulo(0, 0, w, 21, 1.5);
    d.texto(0, 1, w, 6, QStringLiteral("LIVRO DE MOVIMENTAÇÃO DE COMBUSTÍVEIS"), kCentroLmc, kFonteLmcTitulo);
    d.texto(2, 8, 30, 4.5, QStringLiteral("NOME EMPRESARIAL:"), kEsqLmc, kFonteLmc);
    d.texto(32, 8, 120, 4.5, m_nome, kEsqLmc, kFonteLmcNegrito);
    d.texto(w - 40, 8, 38, 4.5, m_regime, kDirLmc, kFonteLmcNegrito);
    d.texto(2, 14, 42, 4.5, QStringLiteral("INSCRIÇÃO ESTADUAL (DV) :"), kEsqLmc, kFonteLmc);
    d.texto(44, 14, 40, 4.5, m_ie, kEsqLmc, kFonteLmcNegrito);
    d.texto(100, 14, 12, 4.5, m_rotuloDocumento, kEsqLmc, kFonteLmc);
    d.texto(112, 14, 50, 4.5, m_documento, kEsqLmc, kFonteLmcNegrito);
}

void TLivroMovimentacaoCombustiveis::desenhaFormulario(TDesenhoBanda &d, int pPagina) const
{
    // An index outside the pages draws nothing, which also covers a period without any.
    if (pPagina < 0 || size_t(pPagina) >= m_paginas.size())
        return;
    const TPaginaLMC &g = m_paginas[size_t(pPagina)];
    const double w = d.largura();
    const double lh = 4.0;
    const auto rotulo = [&](double x, double y, double lw, const QString &t, Qt::Alignment a = kEsqLmc) {
        d.texto(x, y, lw, lh, t, a, kFonteLmcNegrito, kSemQuebraLmc);
    };
    const auto valor = [&](double x, double y, double lw, const QString &t, Qt::Alignment a = kDirLmc) {
        d.texto(x, y, lw, lh, t, a, kFonteLmc, kSemQuebraLmc);
    };
    // y runs down the form, and each block moves it past its own box. Apart from the invoice and
    // nozzle lines the form takes 110 mm, so in the 222 mm band kNotas and kBicos together can be
    // at most 28 at 4 mm a line.
    double y = 1;
    // Group line.
    rotulo(2, y, 28, QStringLiteral("1) COMBUSTÍVEL:"));
    valor(30, y, 100, g.Combustivel, kEsqLmc);
    rotulo(135, y, 16, QStringLiteral("2) DATA:"));
    valor(151, y, 37, g.Data, kEsqLmc);
    y += 6;
    // 3 and 3.1: the tank slots and the opening total.
    const double slot = 16.5, xTotal = 9 * slot + 2;
    d.retangulo(0, y, w, 15);
    rotulo(2, y, 120, QStringLiteral("3) ESTOQUE DE ABERTURA (EM LITROS)"));
    rotulo(xTotal, y + 1, w - xTotal - 1, QStringLiteral("3.1) ESTOQUE"), kCentroLmc);
    rotulo(xTotal, y + 5, w - xTotal - 1, QStringLiteral("DE ABERTURA"), kCentroLmc);
    // Slot f starts at f * 16.5, so nine slots end at 148.5, just before the total column at
    // 150.5. More than nine tanks a page would run into it.
    for (int f = 0; f < TPaginaLMC::kTanques; ++f) {
        rotulo(1 + f * slot, y + 5, 5, QStringLiteral("TQ"));
        valor(6 + f * slot, y + 5, slot - 6, g.TanqueAbertura[size_t(f)], kEsqLmc);
        valor(1 + f * slot, y + 10, slot - 1, g.VolumeAbertura[size_t(f)]);
    }
    valor(xTotal, y + 10, w - xTotal - 2, g.Abertura31);
    y += 16;
    // 4: the invoices.
    d.retangulo(0, y, w, 6 + TPaginaLMC::kNotas * lh + 2 * lh + 1);
    rotulo(2, y, 100, QStringLiteral("4) VOLUME RECEBIDO NO DIA (EM LITROS)"));
    rotulo(128, y, 22, QStringLiteral("4.1)TQ NF"), kCentroLmc);
    rotulo(152, y, 36, QStringLiteral("4.2 VOLUME NF"), kCentroLmc);
    y += 5;
    for (int n = 0; n < TPaginaLMC::kNotas; ++n) {
        rotulo(2, y, 12, QStringLiteral("%1ª NF: ").arg(n + 1));
        valor(14, y, 112, g.NotaTexto[size_t(n)], kEsqLmc);
        rotulo(128, y, 5, QStringLiteral("TQ"));
        valor(133, y, 17, g.NotaTanque[size_t(n)], kEsqLmc);
        valor(152, y, 36, g.NotaVolume[size_t(n)]);
        y += lh;
    }
    rotulo(100, y, 50, QStringLiteral("4.3) VOLUME RECEBIDO  "), kDirLmc);
    valor(152, y, 36, g.Recebido43);
    y += lh;
    rotulo(80, y, 70, QStringLiteral("4.4) VOLUME DISPONÍVEL (3.1 + 4.3)"), kDirLmc);
    valor(152, y, 36, g.Disponivel44);
    // The steps of this block add up to its box height, 15 mm plus the invoice lines, so the next
    // box starts on this one's lower edge.
    y += lh + 2;
    // 5: the nozzles.
    static const char *const kColunas5[] = {"5.1) TANQUE", "5.2) BICO", "5.3) FECHAMENTO (+)", "5.4) ABERTURA (-)", "5.5) AFERIÇÕES (-)",
                                            "5.6) VENDAS BICO (-)"};
    const double x5[] = {1, 26, 51, 86, 121, 156}, w5[] = {24, 24, 34, 34, 34, 33};
    d.retangulo(0, y, w, 10 + TPaginaLMC::kBicos * lh + lh + 1);
    rotulo(2, y, 100, QStringLiteral("5) VOLUME VENDIDO (EM LITROS)"));
    y += 5;
    for (int c = 0; c < 6; ++c)
        rotulo(x5[c], y, w5[c], QString::fromUtf8(kColunas5[c]), kCentroLmc);
    y += 5;
    for (int a = 0; a < TPaginaLMC::kBicos; ++a) {
        // The cells must follow the order of the titles in kColunas5, since one index picks the
        // position, the title and the value.
        const QString *cel[] = {&g.BicoTanque[size_t(a)], &g.Bico[size_t(a)], &g.Fechamento[size_t(a)], &g.Abertura[size_t(a)],
                                &g.Afericao[size_t(a)], &g.Vendas[size_t(a)]};
        // The first two columns are names and are centred; the other four are amounts, aligned
        // right.
        for (int c = 0; c < 6; ++c)
            valor(x5[c], y, w5[c], *cel[c], c < 2 ? kCentroLmc : kDirLmc);
        y += lh;
    }
    rotulo(100, y, 55, QStringLiteral("5.7) VENDAS DO DIA"), kDirLmc);
    valor(156, y, 33, g.Vendas57);
    y += lh + 2;
    // 10, 6, 10.2, 7, 11, 8, 13: two columns.
    const double meio = w / 2;
    // Each box is 1 mm short of the middle, which leaves a 2 mm gap between the two columns.
    d.retangulo(0, y, meio - 1, 4 * lh + 2);
    d.retangulo(meio + 1, y, meio - 1, 4 * lh + 2);
    rotulo(2, y, meio - 4, QStringLiteral("10) VALOR DAS VENDAS"));
    rotulo(meio + 3, y, 60, QStringLiteral("6) ESTOQUE ESCRITURAL(4.4 - 5.7)"));
    valor(w - 32, y, 30, g.Escritural6);
    y += lh;
    rotulo(2, y, 66, QStringLiteral("10.1) VALOR DE VENDAS DO DIA (5.7 x VL_UN)"));
    valor(meio - 28, y, 26, g.Valor101);
    rotulo(meio + 3, y, 60, QStringLiteral("7) ESTOQUE DE FECHAMENTO (9.1)"));
    valor(w - 32, y, 30, g.Fechamento7);
    y += lh;
    rotulo(2, y, 60, QStringLiteral("10.2) VALOR ACUMULADO MÊS"));
    valor(meio - 28, y, 26, g.Acumulado102);
    rotulo(meio + 3, y, 60, QStringLiteral("8) - PERDAS + GANHOS (*)"));
    valor(w - 32, y, 30, g.PerdasGanhos8);
    y += lh;
    rotulo(2, y, 60, QStringLiteral("11) PARA USO DO REVENDEDOR"));
    rotulo(meio + 3, y, 60, QStringLiteral("13) OBSERVAÇÕES"));
    // Moves 1 mm past the boxes, which are 18 mm high: three lines of 4 and this step of 7 make
    // 19.
    y += lh + 3;
    // 12: the inspection box with the footer lines, and 9.1 the reconciliation.
    d.retangulo(0, y, meio - 1, 32);
    rotulo(2, y, meio - 4, QStringLiteral("12) DESTINADO À FISCALIZAÇÃO"));
    rotulo(2, y + lh, 20, QStringLiteral("DNC"));
    rotulo(24, y + lh, meio - 26, QStringLiteral("OUTROS ÓRGÃOS FISCAIS"), kCentroLmc);
    // Five lines of 3.6 mm starting 8 mm down end at 26, inside the box of 32. An empty line keeps
    // its place, so the others do not move up.
    for (int i = 0; i < 5; ++i)
        if (!m_linhasRodape[size_t(i)].isEmpty())
            d.texto(24, y + 2 * lh + i * 3.6, meio - 26, 3.6, m_linhasRodape[size_t(i)], kCentroLmc, kFonteLmcRodape, kSemQuebraLmc);
    d.retangulo(meio + 1, y, meio - 1, 32);
    rotulo(meio + 3, y, meio - 6, QStringLiteral("CONCILIAÇÃO DOS ESTOQUES"));
    for (int f = 0; f < TPaginaLMC::kTanques; ++f) {
        // The lines are 3 mm high here instead of 4, so that nine tanks end at 4 + 27 = 31 within
        // the box of 32.
        const double yy = y + lh + f * 3.0;
        d.texto(meio + 3, yy, 5, 3.0, QStringLiteral("TQ"), kEsqLmc, kFonteLmcNegrito, kSemQuebraLmc);
        d.texto(meio + 8, yy, 20, 3.0, g.TanqueFisico[size_t(f)], kEsqLmc, kFonteLmc, kSemQuebraLmc);
        d.texto(meio + 28, yy, 26, 3.0, g.VolumeFisico[size_t(f)], kDirLmc, kFonteLmc, kSemQuebraLmc);
    }
    rotulo(w - 36, y + 12, 34, QStringLiteral("9.1)FECHAMENTO"), kCentroLmc);
    rotulo(w - 36, y + 16, 34, QStringLiteral("FÍSICO"), kCentroLmc);
    valor(w - 36, y + 21, 34, g.FisicoTotal, kCentroLmc);
    y += 33;
    d.texto(0, y, w, lh, QStringLiteral("(*) ATENÇÃO: SE O RESULTADO FOR NEGATIVO, PODE HAVER VAZAMENTO DE COMBUSTÍVEL PARA O MEIO AMBIENTE."),
            kEsqLmc, kFonteLmcNegrito, kSemQuebraLmc);
}

void TLivroMovimentacaoCombustiveis::desenhaRodape(TDesenhoBanda &d) const
{
    const double w = d.largura();
    d.retangulo(0, 0, w, 33, 1.5);
    d.texto(2, 1, 60, 4.5, QStringLiteral("LMC: PORT. DNC Nº 26/92"), kEsqLmc, kFonteLmcNegrito);
    // Label and value use the fixed-width face; the labels are padded with blanks so that their
    // colons line up.
    const auto campo = [&](double y, const QString &rotulo, const QString &valor) {
        d.texto(2, y, 20, 4.5, rotulo, kEsqLmc, TFonte{TFace::Fixa, 7, false});
        d.texto(22, y, 30, 4.5, valor, kEsqLmc, TFonte{TFace::Fixa, 7, true});
    };
    campo(7, QStringLiteral("EXERCÍCIO:"), m_exercicio);
    campo(12, QStringLiteral("PERÍODO  :"), m_periodo);
    campo(17, QStringLiteral("MAPA     :"), m_mapa);
    // The sheet and the total come from the band being drawn, not from m_paginas, so they follow
    // the numbering of the printed report.
    campo(22, QStringLiteral("FOLHA    :"), QStringLiteral("%1/%2").arg(d.pagina()).arg(d.totalPaginas()));
    // The same test as in the report's Simbolo function: without it a place would be drawn for an
    // empty payload.
    if (m_gerado || m_transmitido)
        d.simbolo(60, 4, 70, 16);
    d.texto(60, 21, 80, 4, m_rotuloSimbolo, kEsqLmc, TFonte{TFace::Fixa, 6, false}, kSemQuebraLmc);
    // The notice starts at the symbol's position and is filled only when no symbol is drawn.
    // Carriage returns are taken out of a copy, and m_aviso stays as it is.
    if (!m_aviso.isEmpty())
        d.texto(60, 4, 90, 16, QString(m_aviso).remove(QLatin1Char('\r')), kCentroLmc, kFonteLmcNegrito);
}

} // namespace tavir
