// The payload formatters, the page header and the four numbering schemes.

#include "reports/books/gerador_cod_barras.h"
#include "reports/books/tests/linhas_teste.h"

#include "platform/errors/errors.h"
#include "platform/format/date_time.h"
#include "util/text_routines.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

using G = TGeradorCodBarras;

// A time with no date part, that is, a fraction of a day. It can be passed alone or added to an
// encoded date.
format::TDateTime hora(int h, int m, int s = 0)
{
    return format::encodeTime(h, m, s, 0);
}

// obtido is computed while the table is being built, before confere runs, so an exception from a
// formatter is not attributed to its row name.
struct Caso
{
    const char *nome;
    QString obtido;
    const char *esperado;
};

// Uses EXPECT, so one wrong row does not hide the others. Expected texts are read as UTF-8 because
// the row literals may hold accents.
void confere(const std::vector<Caso> &casos)
{
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        EXPECT_EQ(k.obtido, QString::fromUtf8(k.esperado));
    }
}

// Texts are filled on the right and cut to the width. Numbers are filled with zeros on the left
// and never cut, so 123456 at width 3 keeps six digits. Amounts arrive in hundredths: 150 is 1.50,
// which becomes 15000 at four decimals and "015000" at width 6.
TEST(FormatadoresCodBarras, TextoInteiroEValor)
{
    // The sign counts towards the width and stays behind the zeros: -1050 has five characters and
    // gets five zeros, "00000-1050". The final filter then drops the hyphen, which leaves nine
    // characters in the payload.
    confere({
        {"texto com zeros à direita", G::Fmt(QStringLiteral("123"), 9, true), "123000000"},
        {"brancos internos viram zero", G::Fmt(QStringLiteral("AB CD"), 6, true), "AB0CD0"},
        {"sem zeros os brancos ficam", G::Fmt(QStringLiteral("AB"), 4, false), "AB  "},
        {"texto cortado", G::Fmt(QStringLiteral("ABCDEFG"), 3, true), "ABC"},
        {"largura zero", G::Fmt(QStringLiteral("ABC"), 0, true), ""},
        {"inteiro à direita", G::Fmt(qint64(42), 5), "00042"},
        {"negativo com o sinal atrás dos zeros", G::Fmt(qint64(-5), 3), "0-5"},
        {"inteiro maior que a largura", G::Fmt(qint64(123456), 3), "123456"},
        {"valor 1234,50", G::Fmt(qint64(123450), 10, 2), "0000123450"},
        {"valor zero", G::Fmt(qint64(0), 10, 2), "0000000000"},
        {"valor 99.999.999,99", G::Fmt(qint64(9999999999), 10, 2), "9999999999"},
        {"valor 100.000.000,00 alarga", G::Fmt(qint64(10000000000), 10, 2), "10000000000"},
        {"valor 123.456.789,99", G::Fmt(qint64(12345678999), 10, 2), "12345678999"},
        {"valor negativo antes do filtro", G::Fmt(qint64(-1050), 10, 2), "00000-1050"},
        {"valor negativo no payload", somenteAlfanumericosNovo(G::Fmt(qint64(-1050), 10, 2)), "000001050"},
        {"um centavo", G::Fmt(qint64(1), 10, 2), "0000000001"},
        {"sem decimais arredonda", G::Fmt(qint64(150), 5, 0), "000002"},
        {"quatro decimais", G::Fmt(qint64(150), 6, 4), "015000"},
    });
}

// Day zero of TDateTime is 30 December 1899, so an unset date prints those digits instead of
// blanks. FmtHora joins hour and minute without padding: 9:05 is "95", 14:30 is "1430" and
// midnight "00", so its width runs from two to four characters.
TEST(FormatadoresCodBarras, DatasEHoras)
{
    const format::TDateTime d = format::encodeDate(2015, 3, 25);
    confere({
        {"ddmmyyyy", G::Fmt(d), "25032015"},
        {"mmdd", G::FmtDataMesDia(d), "0325"},
        {"yyyymmdd", G::FmtData(d), "20150325"},
        {"data zero ddmmyyyy", G::Fmt(format::TDateTime(0)), "30121899"},
        {"data zero mmdd", G::FmtDataMesDia(0), "1230"},
        {"data zero yyyymmdd", G::FmtData(0), "18991230"},
        {"09:05", G::FmtHora(hora(9, 5)), "95"},
        {"10:07", G::FmtHora(hora(10, 7)), "107"},
        {"14:30", G::FmtHora(hora(14, 30)), "1430"},
        {"segundos caem", G::FmtHora(d + hora(23, 59, 59)), "2359"},
        {"hora zero", G::FmtHora(0), "00"},
    });
}

// State codes run from 15 for AC to 43 for EX, and unknown or incomplete input gives "00". "CM"
// guards against searching one joined string, where the end of one state and the start of the next
// would match. Registrations turn into fourteen nines when "isento" occurs anywhere. Otherwise
// letters go, punctuation stays, and the rest is filled on the left or cut to its first fourteen
// characters.
TEST(FormatadoresCodBarras, EstadoInscricaoDocumentoEspecie)
{
    // Document digits map to P, Q, R, T, U, V, W, X, Y and Z, with S skipped, so "0012-A" becomes
    // "PPQR-A" plus blanks up to twelve. The filter removes hyphen and blanks, leaving "PPQRA", so
    // this field has no fixed width in the payload. A model is kept only if exactly two digits
    // remain after trimming; otherwise it is "00".
    confere({
        {"MA", G::FmtUFSiglaParaCod(QStringLiteral("MA")), "24"},
        {"PB", G::FmtUFSiglaParaCod(QStringLiteral("PB")), "29"},
        {"RR", G::FmtUFSiglaParaCod(QStringLiteral("RR")), "36"},
        {"DV", G::FmtUFSiglaParaCod(QStringLiteral("DV")), "30"},
        {"AC primeiro", G::FmtUFSiglaParaCod(QStringLiteral("AC")), "15"},
        {"EX último", G::FmtUFSiglaParaCod(QStringLiteral("EX")), "43"},
        {"minúsculas", G::FmtUFSiglaParaCod(QStringLiteral("sp")), "40"},
        {"as duas primeiras letras", G::FmtUFSiglaParaCod(QStringLiteral("BAHIA")), "19"},
        {"XX", G::FmtUFSiglaParaCod(QStringLiteral("XX")), "00"},
        {"branco", G::FmtUFSiglaParaCod(QString()), "00"},
        {"uma letra", G::FmtUFSiglaParaCod(QStringLiteral("M")), "00"},
        {"letras de duas siglas vizinhas", G::FmtUFSiglaParaCod(QStringLiteral("CM")), "00"},
        {"isento", G::FmtInscEstadual(QStringLiteral("isento")), "99999999999999"},
        {"isento no meio", G::FmtInscEstadual(QStringLiteral("IE: Isento de inscrição")), "99999999999999"},
        {"letra sai, pontuação fica", G::FmtInscEstadual(QStringLiteral("P-0110042.4/002")), "-0110042.4/002"},
        {"letra sai, no payload", somenteAlfanumericosNovo(G::FmtInscEstadual(QStringLiteral("P-0110042.4/002"))),
         "01100424002"},
        {"zeros à frente", G::FmtInscEstadual(QStringLiteral("0123456")), "00000000123456"},
        {"duas letras", G::FmtInscEstadual(QStringLiteral("AB12")), "00000000000012"},
        {"com hífen", G::FmtInscEstadual(QStringLiteral("0123456-78")), "00000123456-78"},
        {"cortada nos 14 primeiros", G::FmtInscEstadual(QStringLiteral("123456789012345678")), "12345678901234"},
        {"documento em letras", G::FmtNumeroDocumentoLivSaidaParaAlfa(QStringLiteral("0012-A")), "PPQR-A      "},
        {"documento no payload",
         somenteAlfanumericosNovo(G::FmtNumeroDocumentoLivSaidaParaAlfa(QStringLiteral("0012-A"))), "PPQRA"},
        {"todos os dígitos", G::FmtNumeroDocumentoLivSaidaParaAlfa(QStringLiteral("0123456789")), "PQRTUVWXYZ  "},
        {"documento cortado", G::FmtNumeroDocumentoLivSaidaParaAlfa(QStringLiteral("12345678901234")), "QRTUVWXYZPQR"},
        {"modelo de dois dígitos", G::FmtEspecieAlfParaEspecieNum(QStringLiteral("55")), "55"},
        {"modelo 01 com brancos", G::FmtEspecieAlfParaEspecieNum(QStringLiteral(" 01 ")), "01"},
        {"modelo alfanumérico", G::FmtEspecieAlfParaEspecieNum(QStringLiteral("1B")), "00"},
        {"sigla", G::FmtEspecieAlfParaEspecieNum(QStringLiteral("NF")), "00"},
        {"três dígitos", G::FmtEspecieAlfParaEspecieNum(QStringLiteral("123")), "00"},
        {"espécie vazia", G::FmtEspecieAlfParaEspecieNum(QString()), "00"},
        {"modelo do mapa ECF", G::FmtCampoModelo_Doc_FiscalRelObservParaCodNum(QStringLiteral("2D")), ""},
        {"filtro final", somenteAlfanumericosNovo(QStringLiteral(" aÇb-Úc 1.2 ")), "ABC12"},
    });
}

// Spells the page header out piece by piece, with a protocol whose three parts of 8, 6 and 4
// characters are taken without their separators. The other tests rely on the result through
// cabecalhoEsperado.
TEST(CabecalhoCodBarras, PeriodoTransmitido)
{
    const QString h =
        G::GeraCodigoDeBarrasRodape(32015, 3, QStringLiteral("P1"), QStringLiteral("25/03/2015"),
                                    QStringLiteral("09:05:07"), QStringLiteral("12345678.123456.1234"), QString());
    // The period 32015 is filled to six digits and the page number to five. The pieces add up to 2
    // + 6 + 5 + 8 + 2 + 20 + 8 + 6 + 4 + 20 = 81 characters.
    EXPECT_EQ(h, QStringLiteral("00") + QStringLiteral("032015") + QStringLiteral("00003") +
                     QStringLiteral("20150325") + QStringLiteral("95") + QString(20, QLatin1Char('0')) +
                     QStringLiteral("12345678") + QStringLiteral("123456") + QStringLiteral("1234") +
                     QString(20, QLatin1Char('0')));
    EXPECT_EQ(h.size(), 81);
    // Ties the shared helper to the text written out above, so the later tests that compare
    // against it rest on a checked value.
    EXPECT_EQ(h, cabecalhoEsperado(3));
    // Hours and minutes of two digits each widen the header up to 83.
    EXPECT_EQ(
        G::GeraCodigoDeBarrasRodape(32015, 3, {}, QStringLiteral("25/03/2015"), QStringLiteral("23:59:00"), {}, {})
            .size(),
        83);
}

// Blank transmission data is accepted, not rejected: the date becomes day zero, the time "00" and
// the protocol parts zeros. The length stays at 81, so the payload fields start where they would
// with a 09:05 transmission.
TEST(CabecalhoCodBarras, GeradoSemTransmissao)
{
    EXPECT_EQ(G::GeraCodigoDeBarrasRodape(32015, 1, {}, {}, {}, {}, {}),
              QStringLiteral("0003201500001") + QStringLiteral("18991230") + QStringLiteral("00") +
                  QString(20, QLatin1Char('0')) + QStringLiteral("00000000") + QStringLiteral("000000") +
                  QStringLiteral("0000") + QString(20, QLatin1Char('0')));
}

TEST(CabecalhoCodBarras, DataEHoraPorPadraoExplicito)
{
    // The texts are read with their own patterns: the locale is not looked at and nothing changes.
    const QLocale antes;
    // American order puts the month first, so a parser that followed the default locale would read
    // 05/03/2015 as 3 May and produce 20150503.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString h =
        G::GeraCodigoDeBarrasRodape(32015, 3, {}, QStringLiteral("05/03/2015"), QStringLiteral("10:07:00"), {}, {});
    // The default locale is global to the process, so it is put back before the checks and before
    // other tests run.
    QLocale::setDefault(antes);
    // The date starts after 2 + 6 + 5 = 13 characters. The time follows at 21 and takes three
    // characters here, because 10:07 loses the zero of its minutes.
    EXPECT_EQ(h.mid(13, 8), QStringLiteral("20150305"));
    EXPECT_EQ(h.mid(21, 3), QStringLiteral("107"));
    EXPECT_EQ(QLocale().name(), antes.name());
}

// Each row spoils one text and leaves the other two blank. Blanks are valid, so the EConvertError
// can only come from the spoiled one.
TEST(CabecalhoCodBarras, TextosIlegiveis)
{
    struct
    {
        const char *nome, *data, *hora, *protocolo;
    } const casos[] = {
        {"data impossível", "32/13/2015", "", ""},
        {"data em outro formato", "2015-03-25", "", ""},
        {"hora impossível", "", "25:00:00", ""},
        {"protocolo curto", "", "", "1234.5"},
        {"protocolo com letras", "", "", "1234567A.123456.1234"},
        {"protocolo de 16 caracteres", "", "", "12345678.123456."},
    };
    for (const auto &k : casos) {
        SCOPED_TRACE(k.nome);
        EXPECT_THROW(G::GeraCodigoDeBarrasRodape(1, 1, {}, QString::fromUtf8(k.data), QString::fromUtf8(k.hora),
                                                 QString::fromUtf8(k.protocolo), {}),
                     EConvertError);
        // ProtocoloLegivel is asked only where the row has a protocol, because an empty one counts
        // as legible.
        if (*k.protocolo) {
            EXPECT_FALSE(G::ProtocoloLegivel(QString::fromUtf8(k.protocolo)));
        }
    }
    EXPECT_TRUE(G::ProtocoloLegivel(QString()));
    // The shortest legible protocol has 17 characters: 8 digits, separator, 6 digits, separator
    // and at least one more. The 16-character row above stops just short of it. The next line
    // shows that hyphens also separate and that text after the last part does no harm.
    EXPECT_TRUE(G::ProtocoloLegivel(QStringLiteral("12345678.123456.1")));
    EXPECT_TRUE(G::ProtocoloLegivel(QStringLiteral("12345678-123456-1234-depois")));
}

// --- Numbering schemes ------------------------------------------------------------------------

TLinhasMemoria entradas(int n)
{
    // The day is 1 + i % 28, which stays valid for any number of rows. The first amount is 100 *
    // (i + 1) hundredths, so it names its row: row 59 carries 5900, which the page-break test
    // looks for.
    return linhas(n, [](int i) {
        return TLinhasMemoria::TLinha{QDate(2015, 3, 1 + i % 28),
                                      t("55"),
                                      QVariant(QString::number(100 + i)),
                                      t("11222333000181"),
                                      t("123456789"),
                                      t("BA"),
                                      c(100 * (i + 1)),
                                      c(0),
                                      c(0),
                                      c(0),
                                      c(0)};
    });
}

// Returns the page numbers in stored order, without sorting or removing repeats, so comparing with
// a list checks sequence and count as well as values.
std::vector<int> paginas(const TRodapeRelatorio &r)
{
    std::vector<int> out;
    for (const auto &l : r.cdsCodBarDados().Linhas())
        out.push_back(l.CODPAGINA);
    return out;
}

// The limit counts rows per pair of facing pages. The left page takes 45 characters a row and the
// right page 50, five amounts of ten digits. Both are written for every pair, odd number on the
// left and even on the right.
TEST(EsquemasCodBarras, DuasPaginasFrenteEVerso)
{
    {
        // Exactly two full pairs: 58 rows at 29 give four pages and no fifth.
        TRodapeRelatorio r;
        cabecalhoTransmitido(r);
        G().GeraCodigoDeBarrasRelLivroEntrada(29, entradas(58), r);
        EXPECT_EQ(paginas(r), (std::vector<int>{1, 2, 3, 4}));
        const auto &l = r.cdsCodBarDados().Linhas();
        EXPECT_EQ(l[0].DADOSCOMPACTADOS.size(), 81 + 29 * 45);
        EXPECT_EQ(l[1].DADOSCOMPACTADOS.size(), 81 + 29 * 50);
        // Row 58, the last, adds no left-page fields.
        EXPECT_EQ(l[2].DADOSCOMPACTADOS.size(), 81 + 28 * 45);
        EXPECT_EQ(l[3].DADOSCOMPACTADOS.size(), 81 + 29 * 50);
        EXPECT_TRUE(l[2].DADOSCOMPACTADOS.startsWith(cabecalhoEsperado(3)));
        EXPECT_TRUE(l[3].DADOSCOMPACTADOS.startsWith(cabecalhoEsperado(4)));
    }
    {
        // One row more opens a third pair. Row 58 is no longer the last, so page 3 now has all 29
        // rows.
        TRodapeRelatorio r;
        cabecalhoTransmitido(r);
        G().GeraCodigoDeBarrasRelLivroEntrada(29, entradas(59), r);
        EXPECT_EQ(paginas(r), (std::vector<int>{1, 2, 3, 4, 5, 6}));
        const auto &l = r.cdsCodBarDados().Linhas();
        EXPECT_EQ(l[2].DADOSCOMPACTADOS.size(), 81 + 29 * 45);
        // Row 59 is alone on its pair and is the last of the table, so the left page has nothing
        // but its header. It is still stored, which keeps the numbering in pairs.
        EXPECT_EQ(l[4].DADOSCOMPACTADOS, cabecalhoEsperado(5));
        EXPECT_EQ(l[5].DADOSCOMPACTADOS,
                  cabecalhoEsperado(6) + QStringLiteral("0000005900") + QString(40, QLatin1Char('0')));
    }
}

// A limit of zero means no page break: all 40 rows go into the first pair, and the right page
// reaches 81 + 2000 characters. An empty table writes nothing, not even a header.
TEST(EsquemasCodBarras, SemLimiteUmaPaginaEVazioNenhuma)
{
    TRodapeRelatorio r;
    cabecalhoTransmitido(r);
    G().GeraCodigoDeBarrasRelLivroEntrada(0, entradas(40), r);
    EXPECT_EQ(paginas(r), (std::vector<int>{1, 2}));
    EXPECT_EQ(r.cdsCodBarDados().Linhas()[1].DADOSCOMPACTADOS.size(), 81 + 40 * 50);

    TRodapeRelatorio vazio;
    // Three writers share this footer, so the count of zero below covers them all, and asking for
    // page 1 gives no value.
    G().GeraCodigoDeBarrasRelLivroEntrada(29, TLinhasMemoria(), vazio);
    G().GeraCodigoDeBarrasRelLivroObservacao(8, TLinhasMemoria(), vazio);
    G().GeraCodigoDeBarrasRelMapaResumoOperacoes(28, TLinhasMemoria(), vazio);
    EXPECT_EQ(vazio.cdsCodBarDados().RecordCount(), 0);
    EXPECT_FALSE(vazio.ProcessaCodigoBarra(1).has_value());
}

// Row 30 passes the limit of 29 and goes to page 3, not 2, because even numbers belong to the
// right pages this book does not encode. Asking for one of those has to return no value instead of
// a neighbour's payload.
TEST(EsquemasCodBarras, SoPaginasEsquerdas)
{
    TRodapeRelatorio r;
    cabecalhoTransmitido(r);
    const TLinhasMemoria obs =
        linhas(30, [](int) { return TLinhasMemoria::TLinha{t("12"), c(1), c(2), c(3), t("1"), t("2"), t("3")}; });
    G().GeraCodigoDeBarrasRelLivroObservacao(29, obs, r);
    EXPECT_EQ(paginas(r), (std::vector<int>{1, 3}));
    EXPECT_FALSE(r.ProcessaCodigoBarra(2).has_value());
    EXPECT_FALSE(r.ProcessaCodigoBarra(4).has_value());
}

// These pages follow one another with no left and right halves. An offset of 4 makes the first
// page 5, and 60 rows at 28 split into 28, 28 and 4, the last page having 81 + 200 characters.
TEST(EsquemasCodBarras, PaginasConsecutivasComDeslocamento)
{
    TRodapeRelatorio r;
    cabecalhoTransmitido(r);
    const TLinhasMemoria ops = linhas(60, [](int i) {
        return TLinhasMemoria::TLinha{QDate(2015, 3, 1 + i % 28), QVariant(qint64(i)), c(1), c(2), c(3), c(4)};
    });
    G().GeraCodigoDeBarrasRelMapaResumoPorOperacao_Entrada(28, 4, ops, r);
    EXPECT_EQ(paginas(r), (std::vector<int>{5, 6, 7}));
    const auto &l = r.cdsCodBarDados().Linhas();
    EXPECT_EQ(l[0].DADOSCOMPACTADOS.size(), 81 + 28 * 50);
    EXPECT_EQ(l[1].DADOSCOMPACTADOS.size(), 81 + 28 * 50);
    EXPECT_EQ(l[2].DADOSCOMPACTADOS.size(), 81 + 4 * 50);
    // The number inside the header includes the offset too, so it agrees with CODPAGINA.
    EXPECT_TRUE(l[2].DADOSCOMPACTADOS.startsWith(cabecalhoEsperado(7)));

    // Without an offset argument the same rows start again at page 1.
    TRodapeRelatorio parte1;
    cabecalhoTransmitido(parte1);
    G().GeraCodigoDeBarrasRelMapaResumoOperacoes(28, ops, parte1);
    EXPECT_EQ(paginas(parte1), (std::vector<int>{1, 2, 3}));
}

TLinhasMemoria apuracao(int n)
{
    // Rows of 15 cells: Cfop, seven amounts of the CFOP rows, seven of the other-codes row.
    return linhas(n, [](int i) {
        // Position from 1 to 11 inside a group, as the sheet repeats every eleven rows. Only the
        // first row of each group has a real code.
        const int k = i % 11 + 1;
        TLinhasMemoria::TLinha l(15, c(0));
        l[0] = k == 1 ? t("5102") : t("ALFA");
        // i = 20 is the tenth row of the second group. Cell 8 is the first of the second set of
        // seven amounts, and it is the only non-zero amount of the table, so its place in the
        // payload can be checked exactly.
        if (i == 11 + 9) // group 2, the other-codes row
            l[8] = c(100000);
        return l;
    });
}

// A whole sheet gives one payload: header, amounts, then codes. Three groups of ten rows with
// seven amounts of ten digits make 2100 characters, and 27 codes of four make 108. The subtotal
// and total rows add nothing.
TEST(EsquemasCodBarras, FolhaDeApuracao)
{
    TRodapeRelatorio r;
    cabecalhoTransmitido(r);
    G().GeraCodigoDeBarrasRelRegEntAqui(0, apuracao(36), r);
    ASSERT_EQ(paginas(r), (std::vector<int>{1}));
    const QString p = r.cdsCodBarDados().Linhas()[0].DADOSCOMPACTADOS;
    EXPECT_EQ(p.size(), 81 + 2100 + 108);
    // Group 1: nine CFOP rows and the other-codes row (70 amounts); group 2: nine CFOP rows.
    EXPECT_EQ(p.mid(81 + 700 + 630, 10), QStringLiteral("0000100000"));
    // All digits between the header and position 1411 are zero, so the marked amount cannot also
    // have been written earlier.
    EXPECT_EQ(p.mid(81, 1411 - 81).count(QLatin1Char('0')), 1411 - 81);
    const QString cfops = p.right(108);
    // A real code is copied and "ALFA" becomes "0000". The codes of the second group start after
    // nine of four characters, at 36, where 5102 appears again.
    EXPECT_EQ(cfops.left(8), QStringLiteral("51020000"));
    EXPECT_EQ(cfops.mid(36, 4), QStringLiteral("5102"));

    // Sheets too short to hold a group still produce their page, with the header alone. An empty
    // table is no exception here, unlike in the books that write no page at all for it.
    for (int n : {0, 1, 3}) {
        SCOPED_TRACE(n);
        TRodapeRelatorio so;
        cabecalhoTransmitido(so);
        G().GeraCodigoDeBarrasRelIPIRegSaiAqui(0, apuracao(n), so);
        ASSERT_EQ(so.cdsCodBarDados().RecordCount(), 1);
        EXPECT_EQ(so.cdsCodBarDados().Linhas()[0].DADOSCOMPACTADOS, cabecalhoEsperado(1));
    }
}

TEST(EsquemasCodBarras, DatasVaziasDoRegistroDeVeiculos)
{
    // The filler rows that complete the last page have empty text dates: the zero date's digits.
    TRodapeRelatorio r;
    cabecalhoTransmitido(r);
    // All seventeen cells are empty text, including those that normally hold amounts, so the
    // writer has to accept an empty text in place of a number as well.
    const TLinhasMemoria preenchimento = linhas(2, [](int) { return TLinhasMemoria::TLinha(17, t("")); });
    ASSERT_NO_THROW(G().GeraCodigoDeBarrasRelRegistroVeiculos(28, preenchimento, r));
    const auto &l = r.cdsCodBarDados().Linhas();
    ASSERT_EQ(l.size(), 2u);
    // The first date comes directly after the 81-character header. On the right page the second
    // one follows fields of 2, 4 and 10 characters, hence the sum in the next check.
    EXPECT_EQ(l[0].DADOSCOMPACTADOS.mid(81, 8), QStringLiteral("30121899"));
    EXPECT_EQ(l[1].DADOSCOMPACTADOS.mid(81 + 2 + 4 + 10, 8), QStringLiteral("30121899"));

    TRodapeRelatorio invalida;
    // Only cell 9, the second date, is filled. The empty first date is accepted, so the error must
    // come from 31 February: an empty date is tolerated, an impossible one is not.
    const TLinhasMemoria errada = linhas(1, [](int) {
        TLinhasMemoria::TLinha linha(17, t(""));
        linha[9] = t("31/02/2015");
        return linha;
    });
    EXPECT_THROW(G().GeraCodigoDeBarrasRelRegistroVeiculos(28, errada, invalida), EConvertError);
}

// A term has no page header, so its payload opens with the registration itself, and the footer can
// be used without cabecalhoTransmitido.
TEST(EsquemasCodBarras, TermoSemAssinatura)
{
    TRodapeRelatorio r;
    const TLinhasMemoria ident({{t("123456789"), t("BA"), t("Padaria"), t("11222333000181"), t(""), t("Rua"),
                                 t("Centro"), QVariant(qint64(2927408))}});
    G().GeraCodigoDeBarrasRelRegTermoAbertura(0, ident, QStringLiteral("LIVRO"), QString(), r);
    const QString p = r.cdsCodBarDados().Linhas().at(0).DADOSCOMPACTADOS;
    // The nine-digit registration is filled to fourteen, BA gives 19, a blank field gives eleven
    // zeros, and the unset date contributes "1230", the month and day of day zero.
    EXPECT_TRUE(p.startsWith(QStringLiteral("00000123456789") + QStringLiteral("19") + QStringLiteral("00000000000") +
                             QStringLiteral("1230")))
        << p.toStdString();
}

} // namespace
} // namespace tavir::test
