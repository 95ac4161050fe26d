/*
 * Turns the rows of a book into one barcode text per page and appends it to the cdsCodBarDados of
 * the report footer. Most books pass lambdas that format one row to a numbering scheme, which
 * gathers rows up to the line limit and hands each full page to gravaPagina. The apuração sheets,
 * the terms and the monthly form build a single page themselves. gravaPagina puts the page header
 * in front where it is wanted and filters the characters. Rows are read by field index, so a
 * Campos list and the writer that uses it must keep the same order.
 */
#include "reports/books/gerador_cod_barras.h"

#include "platform/errors/errors.h"
#include "platform/format/numbers.h"
#include "reports/books/rodape_relatorio.h"
#include "reports/books/visao_linhas.h"
#include "util/text_routines.h"

#include <algorithm>

namespace tavir {

namespace {

QString zeros(QString t)
{
    t.replace(QLatin1Char(' '), QLatin1Char('0'));
    return t;
}

QString semSeparadores(QString t)
{
    t.remove(QLatin1Char(','));
    t.remove(QLatin1Char('.'));
    return t;
}

// Accepts ASCII 0 to 9 alone, where QChar::isDigit would also take the digits of other scripts,
// and rejects empty text. grupoProtocolo relies on both before it converts the group.
bool soDigitos(QStringView t)
{
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

//! One group of the protocol as a number; a group that is not all digits raises.
qint64 grupoProtocolo(const QString &pProtocolo, int pInicio, int pTamanho)
{
    // mid stops at the end of the text, so a protocol that ends early gives a shorter group, or an
    // empty one that raises instead of passing as zero.
    const QString g = pProtocolo.mid(pInicio, pTamanho);
    if (!soDigitos(g))
        throw EConvertError(format::invalidIntegerMessage(g));
    return g.toLongLong();
}

//! The field names of a writer's list.
QStringList nomes(std::initializer_list<const char *> pNomes)
{
    QStringList out;
    for (const char *n : pNomes)
        out.append(QString::fromLatin1(n));
    return out;
}

// Ten digits, the last two being the cents, with no separator: 123456 cents gives 0000123456. An
// amount with more digits is not cut and widens the field.
QString valor(const TVisaoLinhas &v, int linha, int campo)
{
    return TGeradorCodBarras::Fmt(v.Centavos(linha, campo), 10, 2);
}

// Both ends are included: fields 6 to 10 give five amounts, fifty characters when each one fits.
QString valores(const TVisaoLinhas &v, int linha, int de, int ate)
{
    QString out;
    for (int c = de; c <= ate; ++c)
        out += valor(v, linha, c);
    return out;
}

} // namespace

// --- Formatters -------------------------------------------------------------------------------

QString TGeradorCodBarras::Fmt(const QString &Valor, int Posicoes, bool SubstuirEspacosPorZero)
{
    // The text starts at the left of the field; what does not fit is cut from its end.
    const int n = std::clamp(Posicoes, 0, 255);
    QString t = Valor.size() < n ? Valor.leftJustified(n, QLatin1Char(' ')) : Valor.left(n);
    // Blanks inside the text become zeros too, not just the padding: 12 3 in six positions gives
    // 120300.
    return SubstuirEspacosPorZero ? zeros(t) : t;
}

// Pads on the left and does not cut: 42 in six positions gives 000042, while a number longer than
// Posicoes comes out whole and shifts everything after it.
QString TGeradorCodBarras::Fmt(qint64 Valor, int Posicoes)
{
    return semSeparadores(zeros(QString::number(Valor).rightJustified(Posicoes, QLatin1Char(' '))));
}

// Writes the amount with a decimal comma, pads it one place wider to make room for that comma,
// then takes the comma out. With ten positions and precision 2, 123456 cents becomes 1234,56, then
// 00001234,56, then 0000123456. The padding goes before the sign, so -5 cents gives 000000-005.
QString TGeradorCodBarras::Fmt(qint64 ValorCentavos, int Posicoes, int Precisao)
{
    const int p = std::clamp(Precisao, 0, 16);
    const bool negativo = ValorCentavos < 0;
    // The magnitude in units of 10^-p, as unsigned so that the smallest int64 has one too.
    quint64 m = negativo ? quint64(0) - quint64(ValorCentavos) : quint64(ValorCentavos);
    QString digitos;
    if (p >= 2) {
        // Cents already hold two decimals, so a higher precision just appends zeros: 1250 at
        // precision 3 becomes 12500.
        digitos = QString::number(m) + QString(p - 2, QLatin1Char('0'));
    } else {
        const quint64 d = quint64(format::power10(2 - p));
        // Rounds half away from zero, because m is the magnitude and the sign comes back later.
        // With d at 10, 1255 gives 125 with a remainder of 5, and so 126.
        m = m / d + (m % d * 2 >= d ? 1 : 0);
        digitos = QString::number(m);
    }
    // One digit has to stand before the comma: 5 cents at precision 2 becomes 005 and then 0,05.
    if (digitos.size() <= p)
        digitos = digitos.rightJustified(p + 1, QLatin1Char('0'));
    QString texto = p > 0 ? digitos.left(digitos.size() - p) + QLatin1Char(',') + digitos.right(p) : digitos;
    // An amount that rounds to nothing loses its sign: -4 cents at precision 1 is written as 0,0.
    if (negativo && m != 0)
        texto.prepend(QLatin1Char('-'));
    return semSeparadores(zeros(texto.rightJustified(Posicoes + 1, QLatin1Char(' '))));
}

// Day, month and year, each padded with blanks that zeros then fills: 5 March 2024 gives 05032024.
// FmtDataMesDia cuts this text by position, so the two must change together.
QString TGeradorCodBarras::Fmt(format::TDateTime Valor)
{
    int a = 0, m = 0, d = 0;
    format::decodeDate(Valor, a, m, d);
    return zeros(QStringLiteral("%1%2%3").arg(d, 2).arg(m, 2).arg(a, 4));
}

QString TGeradorCodBarras::FmtDataMesDia(format::TDateTime Valor)
{
    // Swaps the first two pairs and drops the year: 05032024 becomes 0305.
    const QString t = Fmt(Valor);
    return t.mid(2, 2) + t.left(2);
}

// Year first, unlike the Fmt for dates: 5 March 2024 gives 20240305. The page header uses this
// order.
QString TGeradorCodBarras::FmtData(format::TDateTime Valor)
{
    int a = 0, m = 0, d = 0;
    format::decodeDate(Valor, a, m, d);
    return QStringLiteral("%1%2%3")
        .arg(a, 4, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'));
}

QString TGeradorCodBarras::FmtHora(format::TDateTime Valor)
{
    int h = 0, n = 0, s = 0, ms = 0;
    format::decodeTime(Valor, h, n, s, ms);
    return QString::number(h) + QString::number(n);
}

// The code is the position in the table plus 15: AC gives 15, AL 16, SP 40 and the last entry, EX,
// 43. Moving or inserting an entry would therefore change the code of each entry after it. Case is
// ignored, only the first two characters are compared, and an empty or unlisted abbreviation gives
// 00.
QString TGeradorCodBarras::FmtUFSiglaParaCod(const QString &SiglaEstado)
{
    static const char *const kEstados[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA",
                                           "MG", "MS", "MT", "PA", "PB", "DV", "PI", "PR", "RJ", "RN",
                                           "RO", "RR", "RS", "SC", "SE", "SP", "TE", "TO", "EX"};
    const QString sigla = SiglaEstado.left(2).toUpper();
    if (sigla.size() == 2)
        for (int i = 0; i < int(std::size(kEstados)); ++i)
            if (sigla == QLatin1String(kEstados[i]))
                return QString::number(15 + i);
    return QStringLiteral("00");
}

// Gives fourteen characters in all cases. ISENTO anywhere in the text, in upper or lower case,
// gives fourteen nines; otherwise the letters A to Z are dropped and the rest is moved to the
// right, so PR 123 becomes 00000000000123. Empty text gives fourteen zeros.
QString TGeradorCodBarras::FmtInscEstadual(const QString &InscEstadual)
{
    const QString alta = InscEstadual.toUpper();
    if (alta.contains(QLatin1String("ISENTO")))
        return QStringLiteral("99999999999999");
    QString resto;
    resto.reserve(alta.size());
    for (QChar c : alta)
        if (c < u'A' || c > u'Z')
            resto += c;
    // The first padding does not cut; Fmt then does, keeping the first fourteen characters of a
    // longer number and turning the remaining blanks into zeros.
    return Fmt(resto.rightJustified(14, QLatin1Char(' '), false), 14, true);
}

// Replaces each digit by the letter at its position in kLetras, which skips S: 1024 becomes QPRU.
// Other characters stay as they are. The result is filled with blanks, or cut, to twelve
// characters.
QString TGeradorCodBarras::FmtNumeroDocumentoLivSaidaParaAlfa(const QString &NumDocumento)
{
    static const QString kLetras = QStringLiteral("PQRTUVWXYZ");
    QString t = NumDocumento;
    // A text of 128 characters or more keeps its digits and is just cut to twelve.
    if (t.size() < 128)
        for (QChar &c : t)
            if (c >= u'0' && c <= u'9')
                c = kLetras.at(c.unicode() - u'0');
    return Fmt(t, 12, false);
}

QString TGeradorCodBarras::FmtEspecieAlfParaEspecieNum(const QString &Especie)
{
    // The document model's code (01, 1B … are not numeric and give 00): the payload keeps two digits.
    const QString t = tiraEspacosNovo(Especie);
    // Two digits pass unchanged, so 01 stays 01 and 55 stays 55. A single digit, a longer text or
    // a letter, as in 1B, gives 00.
    return t.size() == 2 && soDigitos(t) ? t : QStringLiteral("00");
}

QString TGeradorCodBarras::FmtCampoModelo_Doc_FiscalRelObservParaCodNum(const QString &)
{
    return {};
}

// --- Page header ------------------------------------------------------------------------------

bool TGeradorCodBarras::ProtocoloLegivel(const QString &ProtTrans)
{
    // Tests the same three groups that GeraCodigoDeBarrasRodape converts, so a caller can learn
    // beforehand whether the header would raise on this protocol. Blank text passes, as it does
    // there. The characters at positions 8 and 15 are not looked at, and the last group may have
    // one to four digits.
    const QString p = tiraEspacosNovo(ProtTrans);
    return p.isEmpty() || (soDigitos(QStringView(p).mid(0, 8)) && soDigitos(QStringView(p).mid(9, 6)) &&
                           p.size() > 16 && soDigitos(QStringView(p).mid(16, 4)));
}

QString TGeradorCodBarras::GeraCodigoDeBarrasRodape(int Livro, int Folha, const QString &, const QString &DataTrans,
                                                    const QString &HoraTrans, const QString &ProtTrans,
                                                    const QString &ProtOrvex)
{
    const format::TDateTime data = visao::dataDeTexto(DataTrans);
    const format::TDateTime hora = visao::horaDeTexto(HoraTrans);
    qint64 p1 = 0, p2 = 0, p3 = 0, orvex = 0;
    // A blank protocol leaves the three groups at zero. Otherwise 20240305-101530-0012 splits into
    // 20240305, 101530 and 12, which the widths 8, 6 and 4 below write as 202403051015300012.
    const QString protocolo = tiraEspacosNovo(ProtTrans);
    if (!protocolo.isEmpty()) {
        p1 = grupoProtocolo(protocolo, 0, 8);
        p2 = grupoProtocolo(protocolo, 9, 6);
        p3 = grupoProtocolo(protocolo, 16, 4);
    }
    if (!tiraEspacosNovo(ProtOrvex).isEmpty())
        orvex = format::strToInt64(tiraEspacosNovo(ProtOrvex));
    // The order and widths of these pieces are the header's layout, with no separator between
    // them. Fmt does not cut numbers, so a sheet number above 99999 would take more than its five
    // places and move the rest.
    return somenteAlfanumericosNovo(Fmt(qint64(0), 2) + Fmt(qint64(Livro), 6) + Fmt(qint64(Folha), 5) + FmtData(data) +
                                    FmtHora(hora) + Fmt(qint64(0), 20) + Fmt(p1, 8) + Fmt(p2, 6) + Fmt(p3, 4) +
                                    Fmt(orvex, 20));
}

// Writes one page: the header, then all the first parts of its rows, then all the second parts.
// The member Rodape keeps the header of the last page that had one; a page without header leaves
// it as it was. Since the header is built first, an unreadable protocol raises before anything is
// appended for the page.
void TGeradorCodBarras::gravaPagina(int pFolha, const QString &pParte1, const QString &pParte2,
                                    TRodapeRelatorio &pRodape, bool pComCabecalho)
{
    if (pComCabecalho)
        Rodape = GeraCodigoDeBarrasRodape(pRodape.LivroInt(), pFolha, pRodape.ModeloLivro(), pRodape.DataTrans(),
                                          pRodape.HoraTrans(), pRodape.ProtTrans(), QString());
    // The filter runs over the whole text, so the blanks, signs and punctuation left by the
    // formatters pass through it together with the header.
    pRodape.cdsCodBarDados().Append(pFolha,
                                    somenteAlfanumericosNovo((pComCabecalho ? Rodape : QString()) + pParte1 + pParte2));
}

// --- Numbering schemes ------------------------------------------------------------------------

void TGeradorCodBarras::duasPaginas(int pLimite, const TVisaoLinhas &pLinhas, TRodapeRelatorio &pRodape,
                                    const TCamposLinha &pEsquerda, const TCamposLinha &pDireita)
{
    // Each block of rows gives two pages, the left one odd and the right one even. With five rows
    // and a limit of 2, rows 0 and 1 go to pages 1 and 2, rows 2 and 3 to pages 3 and 4, and row 4
    // to pages 5 and 6. No rows, no pages.
    const int total = pLinhas.RecordCount();
    QString e1, e2, d1, d2;
    int j = 0, n = 1;
    for (int i = 0; i < total; ++i) {
        // The last row is written on the right page alone. When it starts a new block, as row 4
        // above, its left page holds just the header.
        if (i < total - 1)
            pEsquerda(i, e1, e2);
        pDireita(i, d1, d2);
        ++j;
        // The second test closes a block that the end of the rows leaves short. It also means that
        // a limit of zero or less, which j cannot equal, puts all the rows on one pair of pages.
        if (j == pLimite || i + 1 == total) {
            gravaPagina(n, e1, e2, pRodape);
            gravaPagina(n + 1, d1, d2, pRodape);
            // The writers append to these texts, so without clearing them a page would repeat the
            // rows of the one before.
            e1.clear(), e2.clear(), d1.clear(), d2.clear();
            j = 0;
            n += 2;
        }
    }
}

void TGeradorCodBarras::paginasEsquerdas(int pLimite, const TVisaoLinhas &pLinhas, TRodapeRelatorio &pRodape,
                                         const TCamposLinha &pCampos)
{
    // Only left pages carry a code, so the numbers go 1, 3, 5 and the even ones are left out.
    // Unlike duasPaginas, the last row is written like the others.
    const int total = pLinhas.RecordCount();
    QString p1, p2;
    int j = 0, n = 1;
    for (int i = 0; i < total; ++i) {
        pCampos(i, p1, p2);
        if (++j == pLimite || i + 1 == total) {
            gravaPagina(n, p1, p2, pRodape);
            p1.clear(), p2.clear();
            j = 0;
            n += 2;
        }
    }
}

void TGeradorCodBarras::paginasConsecutivas(int pLimite, int pPrimeira, const TVisaoLinhas &pLinhas,
                                            TRodapeRelatorio &pRodape, const TCamposLinha &pCampos)
{
    // Numbers run on without gaps from pPrimeira: five rows with a limit of 2 and a first page of
    // 4 give pages 4, 5 and 6.
    const int total = pLinhas.RecordCount();
    QString p1, p2;
    int j = 0, n = pPrimeira;
    for (int i = 0; i < total; ++i) {
        pCampos(i, p1, p2);
        if (++j == pLimite || i + 1 == total) {
            gravaPagina(n, p1, p2, pRodape);
            p1.clear(), p2.clear();
            j = 0;
            ++n;
        }
    }
}

// --- Two facing pages -------------------------------------------------------------------------

const QStringList &TGeradorCodBarras::CamposLivroEntrada()
{
    static const QStringList c = nomes({"Data_Entrada", "Especie", "Num_Documento", "CNPJ", "Insc_Estadual", "UF",
                                        "Valor_Contabil", "Base_Calc", "ICMS_Cred", "ICMS_Fonte", "ICMS_Ent"});
    return c;
}

void TGeradorCodBarras::GeraCodigoDeBarrasRelLivroEntrada(int LimiteLinhas, const TVisaoLinhas &v,
                                                          TRodapeRelatorio &RodapeRelatorio)
{
    duasPaginas(
        LimiteLinhas, v, RodapeRelatorio,
        [&](int i, QString &p1, QString &) {
            // Each row adds 45 characters to the left page: 4 for month and day, 2, 9, 14, 14 and
            // 2. The five amounts of the same row go to the right page.
            p1 += FmtDataMesDia(v.Data(i, 0)) + FmtEspecieAlfParaEspecieNum(v.Texto(i, 1)) +
                  Fmt(v.Texto(i, 2), 9, true) + Fmt(v.Texto(i, 3), 14, true) + FmtInscEstadual(v.Texto(i, 4)) +
                  FmtUFSiglaParaCod(v.Texto(i, 5));
        },
        [&](int i, QString &p1, QString &) { p1 += valores(v, i, 6, 10); });
}

const QStringList &TGeradorCodBarras::CamposLivroSaida()
{
    static const QStringList c = nomes({"Especie", "CNPJ", "Insc_Estadual", "Num_Documento", "Valor_Contabil",
                                        "Base_Calc", "ICMS_Estado", "ICMS_Outros_Est"});
    return c;
}

void TGeradorCodBarras::GeraCodigoDeBarrasRelLivroSaida(int LimiteLinhas, const TVisaoLinhas &v,
                                                        TRodapeRelatorio &RodapeRelatorio)
{
    // The document numbers go into the second part, so on the left page they come after the other
    // fields of all its rows, not beside their own row.
    duasPaginas(
        LimiteLinhas, v, RodapeRelatorio,
        [&](int i, QString &p1, QString &p2) {
            p1 += FmtEspecieAlfParaEspecieNum(v.Texto(i, 0)) + Fmt(v.Texto(i, 1), 14, true) +
                  FmtInscEstadual(v.Texto(i, 2));
            p2 += FmtNumeroDocumentoLivSaidaParaAlfa(v.Texto(i, 3));
        },
        [&](int i, QString &p1, QString &) { p1 += valores(v, i, 4, 7); });
}

const QStringList &TGeradorCodBarras::CamposMapaResumo()
{
    static const QStringList c =
        nomes({"NUM_SEQ_EQUIPAMENTO", "NUM_CONT_REINICIO_OPERACAO", "NUM_CONT_REDUCAO_Z", "GRANDE_TOTAL_INICIAL",
               "VENDA_LIQUIDA", "DATA_EMISSAO", "Modelo_Doc_Fiscal", "VALOR_VENDA_BRUTA", "VALOR_TOTALIZADOR_GERAL"});
    return c;
}

void TGeradorCodBarras::GeraCodigoDeBarrasRelMapaResumo(int LimiteLinhas, const TVisaoLinhas &v,
                                                        TRodapeRelatorio &RodapeRelatorio)
{
    duasPaginas(
        LimiteLinhas, v, RodapeRelatorio,
        [&](int i, QString &p1, QString &) {
            // The three counters take 3, 3 and 6 digits, and fields 3 and 4 follow as amounts.
            p1 += Fmt(v.Inteiro(i, 0), 3) + Fmt(v.Inteiro(i, 1), 3) + Fmt(v.Inteiro(i, 2), 6) + valores(v, i, 3, 4);
        },
        [&](int i, QString &p1, QString &) {
            // The date is written in full here, day first, in eight digits.
            p1 += Fmt(v.Data(i, 5)) + FmtCampoModelo_Doc_FiscalRelObservParaCodNum(v.Texto(i, 6)) + valores(v, i, 7, 8);
        });
}

const QStringList &TGeradorCodBarras::CamposRegistroVeiculos()
{
    static const QStringList c =
        nomes({"DATAENTRADA", "CNPJENTRADA", "CHASSI", "MOTOR", "MUNICIPIO", "PROPRIEDADE", "UF", "ANO", "VALOR",
               "DATASAIDA", "CNPJSAIDA", "OPERACAO", "OBSERVACAO", "PLACA", "MARCA", "MODELO", "TIPONEGOCIO"});
    return c;
}

void TGeradorCodBarras::GeraCodigoDeBarrasRelRegistroVeiculos(int LimiteLinhas, const TVisaoLinhas &v,
                                                              TRodapeRelatorio &RodapeRelatorio)
{
    // The dates are text fields; the filler rows' empty ones read as the zero date.
    duasPaginas(
        LimiteLinhas, v, RodapeRelatorio,
        [&](int i, QString &p1, QString &p2) {
            // Each row puts 108 characters in the first part, with zeros for blanks, and 20 in the
            // second, where blanks stay.
            p1 += Fmt(v.Data(i, 0)) + Fmt(v.Texto(i, 1), 14, true) + Fmt(v.Texto(i, 2), 28, true) +
                  Fmt(v.Texto(i, 3), 28, true) + Fmt(v.Texto(i, 4), 30, true);
            p2 += Fmt(v.Texto(i, 5), 20, false);
        },
        [&](int i, QString &p1, QString &p2) {
            // Fields 8 and 11 are read as amounts and take ten digits each, although the other
            // fields around them are text or dates.
            p1 += FmtUFSiglaParaCod(v.Texto(i, 6)) + Fmt(v.Texto(i, 7), 4, true) + valor(v, i, 8) + Fmt(v.Data(i, 9)) +
                  Fmt(v.Texto(i, 10), 14, true) + valor(v, i, 11) + Fmt(v.Texto(i, 12), 5, true);
            p2 += Fmt(v.Texto(i, 13), 7, false) + Fmt(v.Texto(i, 14), 20, false) + Fmt(v.Texto(i, 15), 20, false) +
                  Fmt(v.Texto(i, 16), 4, true);
        });
}

// --- Left pages only --------------------------------------------------------------------------

const QStringList &TGeradorCodBarras::CamposLivroObservacao()
{
    static const QStringList c = nomes(
        {"T116_COD_INF_OBS", "T118_VL_DA", "T119_VL_DOC", "T120_VL_DOC", "T119_NUM_DOC", "T119_IE", "T120_NUM_DOC"});
    return c;
}

void TGeradorCodBarras::GeraCodigoDeBarrasRelLivroObservacao(int LimiteLinhas, const TVisaoLinhas &v,
                                                             TRodapeRelatorio &RodapeRelatorio)
{
    paginasEsquerdas(LimiteLinhas, v, RodapeRelatorio, [&](int i, QString &p1, QString &p2) {
        // A blank code is tested for first and gives nine zeros, without being read as an integer.
        // The three amounts bring the row's first part to 39 characters.
        p1 += (tiraEspacosNovo(v.Texto(i, 0)).isEmpty() ? QStringLiteral("000000000") : Fmt(v.Inteiro(i, 0), 9)) +
              valores(v, i, 1, 3);
        p2 += Fmt(v.Texto(i, 4), 10, false) + Fmt(v.Texto(i, 5), 15, false) + Fmt(v.Texto(i, 6), 10, false);
    });
}

// --- Consecutive pages ------------------------------------------------------------------------

const QStringList &TGeradorCodBarras::CamposMapaResumoOperacoes()
{
    static const QStringList c = nomes({"DT_DOC", "QTD_LCTO", "VL_CONT", "VL_OP_ISS", "VL_BC_ICMS", "VL_ICMS"});
    return c;
}

void TGeradorCodBarras::GeraCodigoDeBarrasRelMapaResumoOperacoes(int LimiteLinhas, const TVisaoLinhas &v,
                                                                 TRodapeRelatorio &RodapeRelatorio)
{
    // Zero pages before this one, so the numbering starts at 1.
    GeraCodigoDeBarrasRelMapaResumoOperacoes_Saida(LimiteLinhas, 0, v, RodapeRelatorio);
}

// TotalDePaginas counts the pages already numbered and this section goes on from there: 12 gives a
// first page of 13. The four methods after this one, for entries and exits, summary and daily, all
// end here and so share its fields and row layout.
void TGeradorCodBarras::GeraCodigoDeBarrasRelMapaResumoOperacoes_Saida(int LimiteLinhas, int TotalDePaginas,
                                                                       const TVisaoLinhas &v,
                                                                       TRodapeRelatorio &RodapeRelatorio)
{
    paginasConsecutivas(LimiteLinhas, TotalDePaginas + 1, v, RodapeRelatorio, [&](int i, QString &p1, QString &) {
        // Fifty characters a row when the numbers fit: month and day, a count of six digits and
        // four amounts.
        p1 += FmtDataMesDia(v.Data(i, 0)) + Fmt(v.Inteiro(i, 1), 6) + valores(v, i, 2, 5);
    });
}

void TGeradorCodBarras::GeraCodigoDeBarrasRelMapaResumoPorOperacao_Entrada(int LimiteLinhas, int TotalDePaginas,
                                                                           const TVisaoLinhas &v,
                                                                           TRodapeRelatorio &RodapeRelatorio)
{
    GeraCodigoDeBarrasRelMapaResumoOperacoes_Saida(LimiteLinhas, TotalDePaginas, v, RodapeRelatorio);
}

void TGeradorCodBarras::GeraCodigoDeBarrasRelMapaResumoPorOperacao_Saida(int LimiteLinhas, int TotalDePaginas,
                                                                         const TVisaoLinhas &v,
                                                                         TRodapeRelatorio &RodapeRelatorio)
{
    GeraCodigoDeBarrasRelMapaResumoOperacoes_Saida(LimiteLinhas, TotalDePaginas, v, RodapeRelatorio);
}

void TGeradorCodBarras::GeraCodigoDeBarrasRelMapaResumoDiarioPorOperacao_Entrada(int LimiteLinhas, int TotalDePaginas,
                                                                                 const TVisaoLinhas &v,
                                                                                 TRodapeRelatorio &RodapeRelatorio)
{
    GeraCodigoDeBarrasRelMapaResumoOperacoes_Saida(LimiteLinhas, TotalDePaginas, v, RodapeRelatorio);
}

void TGeradorCodBarras::GeraCodigoDeBarrasRelMapaResumoDiarioPorOperacao_Saida(int LimiteLinhas, int TotalDePaginas,
                                                                               const TVisaoLinhas &v,
                                                                               TRodapeRelatorio &RodapeRelatorio)
{
    GeraCodigoDeBarrasRelMapaResumoOperacoes_Saida(LimiteLinhas, TotalDePaginas, v, RodapeRelatorio);
}

// --- Apuração sheets --------------------------------------------------------------------------

namespace {
//! Cfop, the amounts of the CFOP rows, then the same amounts of the other-codes row ("…Cdg").
QStringList camposApuracao(std::initializer_list<const char *> pValores)
{
    // With seven amounts the list has fifteen names: Cfop at 0, the amounts at 1 to 7 and their
    // Cdg twins at 8 to 14. folhaApuracao works out both ranges from the number of amounts.
    const QStringList valores = nomes(pValores);
    QStringList c = QStringList{QStringLiteral("Cfop")} + valores;
    for (const QString &v : valores)
        c.append(v + QStringLiteral("Cdg"));
    return c;
}
} // namespace

const QStringList &TGeradorCodBarras::CamposRegEntAqui()
{
    static const QStringList c =
        camposApuracao({"ValCont", "BaseCalc", "IcmsCred", "IcmsFont", "IcmsEnt", "Isenta", "Outras"});
    return c;
}
const QStringList &TGeradorCodBarras::CamposRegSaiAqui()
{
    static const QStringList c =
        camposApuracao({"ValCont", "BaseCalc", "IcmsDeb", "IcmsEstado", "IcmsOutEstado", "Isenta", "Outras"});
    return c;
}
const QStringList &TGeradorCodBarras::CamposIPIRegEntAqui()
{
    static const QStringList c = camposApuracao({"ValCont", "BaseCalc", "IcmsCred", "Isenta", "Outras"});
    return c;
}
const QStringList &TGeradorCodBarras::CamposIPIRegSaiAqui()
{
    static const QStringList c = camposApuracao({"ValCont", "BaseCalc", "IcmsDeb", "Isenta", "Outras"});
    return c;
}

// Writes the whole sheet as page 1, whatever the number of rows. pValores must be the number of
// amounts given to camposApuracao for the same sheet, 7 or 5 here, or the second range would start
// at the wrong field.
void TGeradorCodBarras::folhaApuracao(const TVisaoLinhas &v, int pValores, TRodapeRelatorio &pRodape)
{
    QString p1, p2;
    // The last three rows stay out of the code. With three rows or fewer the loop does not run and
    // the page holds just the header.
    const int n = v.RecordCount() - 3;
    for (int i = 0; i < n; ++i) {
        // Rows come in blocks of eleven: the first nine give a code and its amounts, the tenth
        // gives the Cdg amounts without a code, and the eleventh is skipped. So 36 rows leave 33,
        // or three blocks, with 27 codes and 30 sets of amounts.
        const int k = i % 11 + 1;
        if (k <= 9) {
            const QString cfop = v.Texto(i, 0);
            // A row marked ALFA has no numeric code; four zeros hold its place, so that codes and
            // amounts still pair up by order.
            p2 += tiraEspacosNovo(cfop) == QLatin1String("ALFA") ? QStringLiteral("0000") : Fmt(cfop, 4, true);
            p1 += valores(v, i, 1, pValores);
        } else if (k == 10) {
            p1 += valores(v, i, pValores + 1, 2 * pValores);
        }
    }
    gravaPagina(1, p1, p2, pRodape);
}

void TGeradorCodBarras::GeraCodigoDeBarrasRelRegEntAqui(int, const TVisaoLinhas &v, TRodapeRelatorio &RodapeRelatorio)
{
    folhaApuracao(v, 7, RodapeRelatorio);
}
void TGeradorCodBarras::GeraCodigoDeBarrasRelRegSaiAqui(int, const TVisaoLinhas &v, TRodapeRelatorio &RodapeRelatorio)
{
    folhaApuracao(v, 7, RodapeRelatorio);
}
void TGeradorCodBarras::GeraCodigoDeBarrasRelIPIRegEntAqui(int, const TVisaoLinhas &v,
                                                           TRodapeRelatorio &RodapeRelatorio)
{
    folhaApuracao(v, 5, RodapeRelatorio);
}
void TGeradorCodBarras::GeraCodigoDeBarrasRelIPIRegSaiAqui(int, const TVisaoLinhas &v,
                                                           TRodapeRelatorio &RodapeRelatorio)
{
    folhaApuracao(v, 5, RodapeRelatorio);
}

// --- Terms and monthly form -------------------------------------------------------------------

const QStringList &TGeradorCodBarras::CamposTermos()
{
    static const QStringList c = nomes(
        {"T101_IE", "T101_UF", "T101_NOME_EMPR", "T101_CNPJ", "T101_NIRE", "T101_END", "T101_BAIRRO", "T101_COD_MUN"});
    return c;
}

// Builds the single page of a term from the first row and the signature data, without the page
// header. pNomeLivro and pModelo go together: both null or both set, since only the first is
// tested before the two are read.
void TGeradorCodBarras::termo(const TVisaoLinhas &v, const QString *pNomeLivro, const QString *pModelo,
                              TRodapeRelatorio &r)
{
    // An identification without rows reads as empty fields.
    const bool tem = v.RecordCount() > 0;
    const auto t = [&](int c) { return tem ? v.Texto(0, c) : QString(); };
    QString p1 = FmtInscEstadual(t(0)) + FmtUFSiglaParaCod(t(1)) + Fmt(r.cpfAssinatura(), 11, true) +
                 FmtDataMesDia(r.datahoraAssinatura());
    QString p2;
    // The opening and closing terms add these 37 characters; the presentation term passes null and
    // starts its second part with the company name.
    if (pNomeLivro)
        p2 += Fmt(*pNomeLivro, 35, true) + Fmt(*pModelo, 2, true);
    // The fields have fixed widths, 315 characters in all, and longer names are cut. An empty
    // field is filled with zeros, so the ones after it keep their places.
    p2 += Fmt(t(2), 60, true) + Fmt(t(3), 14, true) + Fmt(t(4), 11, true) + Fmt(t(5), 40, true) + Fmt(t(6), 20, true) +
          Fmt(t(7), 30, true) + Fmt(r.nomeAssinante(), 100, true) + Fmt(r.certificadoDigital(), 40, true);
    gravaPagina(1, p1, p2, r, false);
}

void TGeradorCodBarras::GeraCodigoDeBarrasRelRegTermoAbertura(int, const TVisaoLinhas &v, const QString &NomeLivro,
                                                              const QString &Modelo, TRodapeRelatorio &RodapeRelatorio)
{
    termo(v, &NomeLivro, &Modelo, RodapeRelatorio);
}

void TGeradorCodBarras::GeraCodigoDeBarrasRelRegTermoEncerramento(int, const TVisaoLinhas &v, const QString &NomeLivro,
                                                                  const QString &Modelo,
                                                                  TRodapeRelatorio &RodapeRelatorio)
{
    // The closing term has the same layout as the opening one; nothing in the text tells them
    // apart but the values passed in.
    termo(v, &NomeLivro, &Modelo, RodapeRelatorio);
}

void TGeradorCodBarras::GeraCodigoDeBarrasRelTermoApresentacao(int, const TVisaoLinhas &v,
                                                               TRodapeRelatorio &RodapeRelatorio)
{
    termo(v, nullptr, nullptr, RodapeRelatorio);
}

const QStringList &TGeradorCodBarras::CamposGiam()
{
    static const QStringList c = nomes({"T101_IE", "T101_CNPJ", "T101_NOME_EMPR"});
    return c;
}

void TGeradorCodBarras::GeraCodigoDeBarrasRelGiam(int, const TVisaoLinhas &v, TRodapeRelatorio &RodapeRelatorio)
{
    // Without an identification row the texts are empty: the registration and the next field give
    // fourteen zeros each and the name sixty. Like the terms, this page has no header.
    const bool tem = v.RecordCount() > 0;
    const auto t = [&](int c) { return tem ? v.Texto(0, c) : QString(); };
    gravaPagina(1, FmtInscEstadual(t(0)) + Fmt(t(1), 14, true), Fmt(t(2), 60, true), RodapeRelatorio, false);
}

} // namespace tavir
