// Every payload writer on one set of print rows against its golden file, and every writer at its
// row limit with the widest values encoded as a PDF417 symbol.

#include "reports/books/gerador_cod_barras.h"
#include "reports/books/tests/linhas_teste.h"

#include "platform/format/date_time.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <zint.h>

#include <cstdio>
#include <string_view>
#include <functional>

namespace tavir::test {
namespace {

using G = TGeradorCodBarras;
using L = TLinhasMemoria::TLinha;

// Arguments run year, month, day, the order of the QDate constructor, so d(2015, 3, 2) is 2 March
// and swapping the last two silently gives another date or an invalid one.
QVariant d(int a, int m, int dia)
{
    return QVariant(QDate(a, m, dia));
}
// Keeps the cell a 64-bit integer, for counters, quantities and codes that are not amounts. The
// table rows give these cells a type different from the text built by t.
QVariant n(qint64 v)
{
    return QVariant(v);
}

// --- The rows of the golden payloads ------------------------------------------------------------

TLinhasMemoria rowsEntrada()
{
    // Three rows against the limit of two passed in escritoresGolden, so the third opens a second
    // pair of pages. The values are irregular on purpose: numbers of different lengths, "isento",
    // a lower-case state and a one-letter one. 12345678999 hundredths has eleven digits and widens
    // its ten-digit field.
    return TLinhasMemoria({
        {d(2015, 3, 2), t("55"), t("123"), t("11222333000181"), t("12.345.678-9"), t("ba"), c(123450), c(100000),
         c(17000), c(0), c(-1050)},
        {d(2015, 3, 15), t("1B"), t("4567890123"), t("9876543210"), t("isento"), t("SP"), c(12345678999), c(1), c(99),
         c(5), c(0)},
        {d(2015, 3, 31), t("01"), t(""), t(""), t("AB12"), t("X"), c(500), c(0), c(0), c(0), c(0)},
    });
}

TLinhasMemoria rowsSaida()
{
    // Punctuation and letters sit in the second, third and fourth cells because the formatters
    // treat them differently: a registration loses its letters, while a document number has its
    // digits turned into letters. The last row also carries blank cells and a negative amount.
    return TLinhasMemoria({
        {t("55"), t("11222333000181"), t("P-0110042.4/002"), t("0012-A"), c(250000), c(250000), c(45000), c(0)},
        {t("65"), t("98.765.432/0001-98"), t("0123456"), t("987654321012345"), c(1999), c(0), c(0), c(360)},
        {t("2D"), t(""), t(""), t("777"), c(-300), c(0), c(0), c(0)},
    });
}

TLinhasMemoria rowsObservacao()
{
    // This writer fills left pages only, so at a limit of two the third row lands on page 3 and no
    // page 2 exists. The first cell is tried with digits, empty and as two blanks.
    return TLinhasMemoria({
        {t("17"), c(123400), c(0), c(0), t("NF 123"), t("isento"), t("")},
        {t(""), c(0), c(98765), c(0), t("4567"), t("12.345.678-9"), t("CF-99")},
        {t("  "), c(0), c(0), c(555), t(""), t(""), t("0001")},
    });
}

TLinhasMemoria rowsMapaResumo()
{
    // The amounts chain like a running total: 10,000.00 plus 260.00 gives 10,260.00, which the
    // second row starts from. The third row is filler, with a null QVariant as its date instead of
    // a QDate.
    return TLinhasMemoria({
        {n(1), n(2), n(345), c(1000000), c(25050), d(2015, 3, 2), t("2D"), c(26000), c(1026000)},
        {n(12), n(0), n(346), c(1026000), c(0), d(2015, 3, 3), t("2D"), c(0), c(1026000)},
        {n(0), n(0), n(0), c(0), c(0), QVariant(), t(""), c(0), c(0)},
    });
}

TLinhasMemoria rowsVeiculos()
{
    // Dates are dd/mm/yyyy text here, not QDate cells, so the writer has to parse them. Row two
    // leaves its second date empty while the first is filled, and the lower-case "sp" and accented
    // "Própria" exercise case and accents.
    return TLinhasMemoria({
        {t("05/03/2015"), t("11222333000181"), t("9BWZZZ377VT004251"), t("AB 123456"), t("Salvador"), t("Própria"),
         t("BA"), t("2014"), c(4599000), t("20/03/2015"), t("98765432000198"), c(4800000), t("obs 1"), t("ABC1D23"),
         t("Volkswagen"), t("Gol 1.0"), t("1")},
        {t("06/03/2015"), t("12345678000195"), t("CHASSI-2"), t("M2"), t("Feira de Santana"), t("Consignada"), t("sp"),
         t("2015"), c(3200000), t(""), t(""), c(0), t(""), t("XYZ9876"), t("Fiat"), t("Uno"), t("02")},
        // A filler row: its text dates are empty.
        {t(""), t(""), t(""), t(""), t(""), t(""), t(""), t(""), c(0), t(""), t(""), c(0), t(""), t(""), t(""), t(""),
         t("")},
    });
}

TLinhasMemoria rowsMapaResumoOperacoes()
{
    // Shared by two entries of escritoresGolden, one without a page offset and one with it, so a
    // change to these rows alters both golden files. The last row mixes an eleven-digit amount
    // with 1, 2 and 3, which makes swapped columns visible.
    return TLinhasMemoria({
        {d(2015, 3, 2), n(12), c(100000), c(0), c(90000), c(16200)},
        {d(2015, 3, 3), n(3), c(5050), c(5050), c(0), c(0)},
        {d(2015, 3, 31), n(123456), c(12345678999), c(1), c(2), c(3)},
    });
}

//! 36 rows: three groups of nine CFOP rows, the other-codes row and the subtotal, then totals.
TLinhasMemoria rowsApuracao(int pValores)
{
    // Codes of the nine CFOP rows of a group, reused by all three groups. "ALFA" marks a line with
    // no code, and such lines keep zero amounts.
    static const char *const cfops[] = {"1102", "1403", "2102", "ALFA", "ALFA", "ALFA", "ALFA", "ALFA", "ALFA"};
    TLinhasMemoria m;
    for (int i = 0; i < 36; ++i) {
        // Position inside the group of eleven, from 1 to 11: i = 0 gives 1, i = 9 gives 10 (other
        // codes), i = 10 gives 11 (subtotal) and i = 11 starts the next group at 1. The tests on i
        // < 33 keep the three closing totals out of this cycle.
        const int k = i % 11 + 1;
        // One code cell, then pValores amounts for CFOP rows and as many again for the other-codes
        // row: 15 cells for seven values, 11 for five. All start at zero so that each branch fills
        // only its own half.
        L l(size_t(1 + 2 * pValores), c(0));
        if (i < 33 && k <= 9) {
            l[0] = t(cfops[k - 1]);
            if (std::string_view(cfops[k - 1]) != "ALFA")
                for (int v = 1; v <= pValores; ++v)
                    l[size_t(v)] = c(qint64(i + 1) * 1000 + v);
        } else if (i < 33 && k == 10) {
            // The other-codes row leaves the first half at zero and uses the second. With seven
            // values, i = 20 puts 2101 to 2107 in cells 8 to 14.
            l[0] = t("");
            for (int v = 1; v <= pValores; ++v)
                l[size_t(pValores + v)] = c(qint64(i + 1) * 100 + v);
        } else {
            // Subtotals and totals get a conspicuous 999999 in all amount cells, so a writer that
            // took them into the payload would show it at once in the golden text.
            l[0] = t("");
            for (int v = 1; v <= 2 * pValores; ++v)
                l[size_t(v)] = c(999999); // subtotals and totals add nothing
        }
        m.Append(std::move(l));
    }
    return m;
}

TLinhasMemoria rowsIdentificacao()
{
    // A single row of eight cells, since the opening, closing and presentation terms describe one
    // establishment. The apostrophe, accent and punctuation test how the texts are reduced for the
    // payload.
    return TLinhasMemoria({{t("12.345.678-9"), t("BA"), t("Padaria D'Ouro Ltda"), t("11.222.333/0001-81"),
                            t("29201234567"), t("Rua Chile, 12"), t("Centro Histórico"), n(2927408)}});
}

TLinhasMemoria rowsGiam()
{
    return TLinhasMemoria({{t("12.345.678-9"), t("11.222.333/0001-81"), t("Padaria D'Ouro Ltda")}});
}

// Fills the signature fields of the footer, which the term writers receive along with the rows.
// Call it before the writer, because the payload is built during that call. Date and time are
// added because a TDateTime holds days plus a fraction of a day.
void assinado(TRodapeRelatorio &r)
{
    r.setcpfAssinatura(QStringLiteral("529.982.247-25"));
    r.setnomeAssinante(QStringLiteral("José D'Ávila"));
    r.setdatahoraAssinatura(format::encodeDate(2015, 4, 7) + format::encodeTime(10, 11, 12, 0));
    r.setcertificadoDigital(QStringLiteral("3f:a1:09:7c"));
}

// One writer of the golden test. The name is both the trace label and the stem of the golden file,
// so renaming an entry makes the test look for a different file.
struct Escritor
{
    const char *nome;
    std::function<void(TRodapeRelatorio &)> escreve;
};

// Built once and kept for the process. Every entry creates its own generator, so the only thing
// carried between setup and writer is the footer. A limit of two keeps the golden files short
// while still forcing a page break in tables of three rows.
const std::vector<Escritor> &escritoresGolden()
{
    static const std::vector<Escritor> e{
        {"LivroEntrada", [](TRodapeRelatorio &r) { G().GeraCodigoDeBarrasRelLivroEntrada(2, rowsEntrada(), r); }},
        {"LivroSaida", [](TRodapeRelatorio &r) { G().GeraCodigoDeBarrasRelLivroSaida(2, rowsSaida(), r); }},
        {"LivroObservacao",
         [](TRodapeRelatorio &r) { G().GeraCodigoDeBarrasRelLivroObservacao(2, rowsObservacao(), r); }},
        {"MapaResumo", [](TRodapeRelatorio &r) { G().GeraCodigoDeBarrasRelMapaResumo(2, rowsMapaResumo(), r); }},
        {"RegistroVeiculos",
         [](TRodapeRelatorio &r) { G().GeraCodigoDeBarrasRelRegistroVeiculos(2, rowsVeiculos(), r); }},
        {"MapaResumoOperacoes",
         [](TRodapeRelatorio &r) { G().GeraCodigoDeBarrasRelMapaResumoOperacoes(2, rowsMapaResumoOperacoes(), r); }},
        {"MapaResumoDiarioPorOperacao_Saida",
         [](TRodapeRelatorio &r) {
             // Two is the row limit and 7 the page offset. The Entrada counterpart, tested in the
             // other file with an offset of 4, numbers its first page 5.
             G().GeraCodigoDeBarrasRelMapaResumoDiarioPorOperacao_Saida(2, 7, rowsMapaResumoOperacoes(), r);
         }},
        {"RegEntAqui", [](TRodapeRelatorio &r) { G().GeraCodigoDeBarrasRelRegEntAqui(0, rowsApuracao(7), r); }},
        {"RegSaiAqui", [](TRodapeRelatorio &r) { G().GeraCodigoDeBarrasRelRegSaiAqui(0, rowsApuracao(7), r); }},
        {"IPIRegEntAqui", [](TRodapeRelatorio &r) { G().GeraCodigoDeBarrasRelIPIRegEntAqui(0, rowsApuracao(5), r); }},
        {"IPIRegSaiAqui", [](TRodapeRelatorio &r) { G().GeraCodigoDeBarrasRelIPIRegSaiAqui(0, rowsApuracao(5), r); }},
        {"RegTermoAbertura",
         [](TRodapeRelatorio &r) {
             assinado(r);
             G().GeraCodigoDeBarrasRelRegTermoAbertura(0, rowsIdentificacao(), QStringLiteral("REGISTRO DE ENTRADAS"),
                                                       QString(), r);
         }},
        {"RegTermoEncerramento",
         [](TRodapeRelatorio &r) {
             // Runs without assinado, so this golden file holds the unsigned form of a term, and
             // it passes "P2" where the opening term passes an empty text.
             G().GeraCodigoDeBarrasRelRegTermoEncerramento(0, rowsIdentificacao(), QStringLiteral("Registro de Saídas"),
                                                           QStringLiteral("P2"), r);
         }},
        {"TermoApresentacao",
         [](TRodapeRelatorio &r) {
             assinado(r);
             G().GeraCodigoDeBarrasRelTermoApresentacao(0, rowsIdentificacao(), r);
         }},
        {"Giam", [](TRodapeRelatorio &r) { G().GeraCodigoDeBarrasRelGiam(28, rowsGiam(), r); }},
    };
    return e;
}

// Puts one page on each line as number, tab and payload, in the order the writer stored them. A
// change of numbering or page order therefore fails the comparison even when the payload texts
// stay the same.
QString textoPayloads(const TRodapeRelatorio &r)
{
    QString out;
    for (const auto &l : r.cdsCodBarDados().Linhas())
        out += QString::number(l.CODPAGINA) + QLatin1Char('\t') + l.DADOSCOMPACTADOS + QLatin1Char('\n');
    return out;
}

TEST(EscritoresCodBarras, PayloadsIguaisAosDeReferencia)
{
    for (const Escritor &e : escritoresGolden()) {
        SCOPED_TRACE(e.nome);
        // A new footer for each writer: the pages accumulate in it, so a shared one would carry
        // earlier payloads into the next golden text.
        TRodapeRelatorio r;
        // Has to precede the writer, which copies the transmission data into the header at the
        // front of each payload.
        cabecalhoTransmitido(r);
        e.escreve(r);
        const QString obtido = textoPayloads(r);
        const QString arquivo =
            testData(QStringLiteral("golden/books/") + QString::fromUtf8(e.nome) + QStringLiteral(".txt"));
        // With this variable set the current output replaces the golden files and nothing is
        // compared, so such a run passes whatever the writers produced. Look at the resulting
        // differences before keeping them.
        if (qEnvironmentVariableIsSet("TAVIR_GRAVA_REFERENCIAS")) {
            QDir().mkpath(QFileInfo(arquivo).absolutePath());
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Stored as Latin-1, one byte per character, and read back the same way below.
            // Changing only one side would break accented characters.
            f.write(obtido.toLatin1());
            continue;
        }
        QFile f(arquivo);
        // ASSERT leaves the whole test at the first missing file, so the writers after it in the
        // list are not checked in that run.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly))
            << "reference missing: " << arquivo.toStdString()
            << "\nto create it: TAVIR_GRAVA_REFERENCIAS=1 ctest --test-dir build -L books -R "
               "PayloadsIguaisAosDeReferencia";
        EXPECT_EQ(obtido, QString::fromLatin1(f.readAll()));
    }
}

// --- Symbol sizes ---------------------------------------------------------------------------------

// The widest printed values: texts filling their fields with letters and digits, amounts of
// 99,999,999.99 (a larger value switches the book to values divided by a thousand), 23:59.
constexpr qint64 kMaior = 9999999999;
// A text of n letters W. Letters matter because PDF417 packs runs of digits more densely, so a
// field full of digits would understate the size of the symbol.
QVariant largo(int n)
{
    return QVariant(QString(n, QLatin1Char('W')));
}
QVariant dataLarga()
{
    return QVariant(QDate(2015, 12, 31));
}

// Calls pLinha once for each row. Facing-page books ask for one row more than the limit because,
// in LivroEntrada, the last row of the table adds no left-page fields: with 29 rows the left page
// would hold 28, with 30 it is full.
TLinhasMemoria cheias(int n, const std::function<L()> &pLinha)
{
    TLinhasMemoria m;
    for (int i = 0; i < n; ++i)
        m.Append(pLinha());
    return m;
}

// Plain copies of the encoder's result, so they stay valid after the zint symbol is deleted.
struct Simbolo
{
    int erro = 0;
    int linhas = 0;
    int colunas = 0;
    QString mensagem;
};

// Encodes one payload and returns its size or its error; the caller judges erro. A width of 239
// modules gives (239 - 69) / 17 = 10 data columns, and a width of 69 or less, as when nothing was
// encoded, gives 0.
Simbolo codifica(const QString &pTexto)
{
    zint_symbol *s = ZBarcode_Create();
    s->symbology = BARCODE_PDF417;
    s->option_1 = -1; // error correction chosen by the encoder
    const QByteArray b = pTexto.toLatin1();
    Simbolo r;
    r.erro = ZBarcode_Encode(s, reinterpret_cast<const unsigned char *>(b.constData()), int(b.size()));
    r.linhas = s->rows;
    // Data columns: the row less start (17 modules), the two row indicators (17 each) and stop (18).
    r.colunas = s->width > 69 ? (s->width - 69) / 17 : 0;
    // Copied before the delete because errtxt is a buffer inside the symbol.
    r.mensagem = QString::fromLatin1(s->errtxt);
    ZBarcode_Delete(s);
    return r;
}

TEST(EscritoresCodBarras, SimboloNoLimiteDeLinhas)
{
    // One writer with its row limit, which is handed to escreve as the second argument. Writers
    // without a configurable limit ignore it. codifica is the expected outcome: false means at
    // least one of the checked pages does not encode, not that each of them fails.
    struct Caso
    {
        const char *nome;
        int limite;
        std::function<void(TRodapeRelatorio &, int)> escreve;
        bool codifica;
    };
    // On the right page the five amounts take ten digits each, 50 characters a row; the other six
    // cells make up the 45 of the left page.
    const L entrada{dataLarga(), t("55"),   largo(9),  largo(14), largo(14), t("BA"),
                    c(kMaior),   c(kMaior), c(kMaior), c(kMaior), c(kMaior)};
    const L saida{t("55"), largo(14), largo(14), largo(12), c(kMaior), c(kMaior), c(kMaior), c(kMaior)};
    const L obs{t("999999999"), c(kMaior), c(kMaior), c(kMaior), largo(10), largo(15), largo(10)};
    const L ecf{n(999), n(999), n(999999), c(kMaior), c(kMaior), dataLarga(), t("2D"), c(kMaior), c(kMaior)};
    const L veiculo{t("31/12/2015"), largo(14), largo(28), largo(28),       largo(30), largo(20),
                    t("BA"),         largo(4),  c(kMaior), t("31/12/2015"), largo(14), c(kMaior),
                    largo(5),        largo(7),  largo(20), largo(20),       largo(4)};
    const L operacao{dataLarga(), n(999999), c(kMaior), c(kMaior), c(kMaior), c(kMaior)};
    // Fills even the subtotal and total rows with the maximum, since the writer picks the rows it
    // needs. Each row carries a real code, so no CFOP line falls back to the empty form.
    const auto apuracao = [](int valores) {
        return cheias(36, [valores] {
            L l(size_t(1 + 2 * valores), c(kMaior));
            l[0] = t("5102");
            return l;
        });
    };
    // The lambdas hold the sample rows and apuracao by reference, so those must stay declared
    // before this table and live as long as it does.
    const std::vector<Caso> casos{
        {"LivroEntrada", 29,
         [&](TRodapeRelatorio &r, int k) {
             G().GeraCodigoDeBarrasRelLivroEntrada(k, cheias(k + 1, [&] { return entrada; }), r);
         },
         true},
        {"LivroSaida", 29,
         [&](TRodapeRelatorio &r, int k) {
             G().GeraCodigoDeBarrasRelLivroSaida(k, cheias(k + 1, [&] { return saida; }), r);
         },
         true},
        {"LivroObservacao", 8,
         [&](TRodapeRelatorio &r, int k) {
             // Just k rows, without the extra one, and a limit of 8, far below the 29 of the entry
             // and exit books.
             G().GeraCodigoDeBarrasRelLivroObservacao(k, cheias(k, [&] { return obs; }), r);
         },
         true},
        {"MapaResumo", 27,
         [&](TRodapeRelatorio &r, int k) {
             G().GeraCodigoDeBarrasRelMapaResumo(k, cheias(k + 1, [&] { return ecf; }), r);
         },
         true},
        {"RegistroVeiculos", 28,
         [&](TRodapeRelatorio &r, int k) {
             G().GeraCodigoDeBarrasRelRegistroVeiculos(k, cheias(k + 1, [&] { return veiculo; }), r);
         },
         false},
        {"MapaResumoOperacoes", 28,
         [&](TRodapeRelatorio &r, int k) {
             // Consecutive pages count the last row like any other, so k rows are enough to fill
             // the first page.
             G().GeraCodigoDeBarrasRelMapaResumoOperacoes(k, cheias(k, [&] { return operacao; }), r);
         },
         true},
        {"RegEntAqui", 36, [&](TRodapeRelatorio &r, int) { G().GeraCodigoDeBarrasRelRegEntAqui(0, apuracao(7), r); },
         true},
        {"RegSaiAqui", 36, [&](TRodapeRelatorio &r, int) { G().GeraCodigoDeBarrasRelRegSaiAqui(0, apuracao(7), r); },
         true},
        {"IPIRegEntAqui", 36,
         [&](TRodapeRelatorio &r, int) { G().GeraCodigoDeBarrasRelIPIRegEntAqui(0, apuracao(5), r); }, true},
        {"IPIRegSaiAqui", 36,
         [&](TRodapeRelatorio &r, int) { G().GeraCodigoDeBarrasRelIPIRegSaiAqui(0, apuracao(5), r); }, true},
        {"RegTermoAbertura", 1,
         [&](TRodapeRelatorio &r, int) {
             G().GeraCodigoDeBarrasRelRegTermoAbertura(0,
                                                       cheias(1,
                                                              [] {
                                                                  return L{largo(14), t("BA"),   largo(60), largo(14),
                                                                           largo(11), largo(40), largo(20), largo(30)};
                                                              }),
                                                       QString(35, QLatin1Char('W')), QStringLiteral("99"), r);
         },
         true},
        {"RegTermoEncerramento", 1,
         [&](TRodapeRelatorio &r, int) {
             G().GeraCodigoDeBarrasRelRegTermoEncerramento(0,
                                                           cheias(1,
                                                                  [] {
                                                                      return L{largo(14), t("BA"),   largo(60),
                                                                               largo(14), largo(11), largo(40),
                                                                               largo(20), largo(30)};
                                                                  }),
                                                           QString(35, QLatin1Char('W')), QStringLiteral("99"), r);
         },
         true},
        {"TermoApresentacao", 1,
         [&](TRodapeRelatorio &r, int) {
             G().GeraCodigoDeBarrasRelTermoApresentacao(0,
                                                        cheias(1,
                                                               [] {
                                                                   return L{largo(14), t("BA"),   largo(60), largo(14),
                                                                            largo(11), largo(40), largo(20), largo(30)};
                                                               }),
                                                        r);
         },
         true},
        {"Giam", 1,
         [&](TRodapeRelatorio &r, int) {
             G().GeraCodigoDeBarrasRelGiam(28, cheias(1, [] { return L{largo(14), largo(14), largo(60)}; }), r);
         },
         true},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        TRodapeRelatorio r;
        cabecalhoTransmitido(r);
        // Set after cabecalhoTransmitido so that it replaces the 09:05 the helper supplies. Hours
        // and minutes lose their leading zeros, so 23:59 takes four characters against two and
        // makes the header 83 long instead of 81.
        r.setHoraTrans(QStringLiteral("23:59:59"));
        r.setcpfAssinatura(QString(11, QLatin1Char('9')));
        r.setnomeAssinante(QString(100, QLatin1Char('W')));
        r.setcertificadoDigital(QString(40, QLatin1Char('W')));
        r.setdatahoraAssinatura(format::encodeDate(2015, 12, 31));
        k.escreve(r, k.limite);
        // Without a page the loop below would not run and todas would stay true, passing the case
        // with nothing encoded.
        ASSERT_GT(r.cdsCodBarDados().RecordCount(), 0);
        // The pages written at the limit (the first pair of facing pages, or the single payload).
        const int paginas = std::min(r.cdsCodBarDados().RecordCount(), 2);
        bool todas = true;
        for (int i = 0; i < paginas; ++i) {
            const QString &texto = r.cdsCodBarDados().Linhas()[size_t(i)].DADOSCOMPACTADOS;
            const Simbolo s = codifica(texto);
            // The sizes are printed for the reader and not compared. The byte arrays made by
            // toUtf8 live until the end of this statement, so their constData pointers are still
            // valid while printf uses them; do not move them to earlier pointer variables.
            std::printf(
                "%-22s página %d: %5lld caracteres, %s\n", k.nome, r.cdsCodBarDados().Linhas()[size_t(i)].CODPAGINA,
                static_cast<long long>(texto.size()),
                s.erro >= ZINT_ERROR
                    ? ("não codifica: " + s.mensagem).toUtf8().constData()
                    : QStringLiteral("%1 linhas x %2 colunas").arg(s.linhas).arg(s.colunas).toUtf8().constData());
            // zint codes below ZINT_ERROR are warnings and still leave a usable symbol, so they
            // count as encoded.
            todas = todas && s.erro < ZINT_ERROR;
        }
        // Checks both directions: a writer marked false also fails here once all its checked pages
        // fit, and its entry must then change.
        EXPECT_EQ(todas, k.codifica);
    }
}

} // namespace
} // namespace tavir::test
