// The validator on the test layout: the stopwatch, the format tests, check digits and the test
// file, value lists, grouping functions, rules and their messages, keys, obligatory records,
// record order and groups, events, the critique limit and configuration errors.

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/tests/descricao_contexto.h"
#include "platform/format/date_time.h"
#include "platform/paths/app_paths.h"
#include "platform/text/win1252.h"
#include "rules/criticas_zet.h"
#include "rules/exp_fz_funcoes.h"
#include "rules/cronometro.h"
#include "rules/file_csv.h"
#include "rules/interface_registro.h"
#include "rules/lista_registros_obrigatorios.h"
#include "rules/rt_contexto.h"
#include "rules/rt_valores_agrupador.h"
#include "rules/validador_zet.h"
#include "rules/validador_zet_p.h"
#include "rules/validator_utils.h"
#include "rules/tests/bloco_teste.h"
#include "rules/tests/qstring_gtest.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <random>
#include <utility>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// A record line from its values: "|" + values joined by "|" + "|".
QString linha(std::initializer_list<const char *> valores)
{
    QStringList l;
    for (const char *v : valores)
        l << s(v);
    return QLatin1Char('|') + l.join(QLatin1Char('|')) + QLatin1Char('|');
}

// The same, padded with empty values up to pQtd fields.
QString linhaN(int pQtd, std::initializer_list<const char *> valores)
{
    QStringList l;
    for (const char *v : valores)
        l << s(v);
    while (l.size() < pQtd)
        l << QString();
    return QLatin1Char('|') + l.join(QLatin1Char('|')) + QLatin1Char('|');
}

// 0000 of a test file: CNPJ and IE are runs of equal digits.
QString abertura(const char *cnpj = "00000000000000", const char *ie = "00000000000000", const char *cpf = "")
{
    return linha({"0000", "LFPD", "01012024", "31012024", "EMPRESA TESTE", cnpj, "DV", ie, "5300108", "", "", "",
                  "0100", "0", "10", "1058", "", "", cpf, ""});
}

QString participante(const char *cod, const char *cnpj = "11222333000181")
{
    return linha({"0150", cod, "PARTICIPANTE", "1058", cnpj, "", "", "", "", "", "", "", ""});
}

QString inventario(const char *vlEstq) { return linha({"H020", "01", "31012024", vlEstq, "", "", "", "", "", "", "", ""}); }

QString itemInventario(const char *codItem = "I1")
{
    return linha({"H030", "0", "", "0", "", codItem, "UN", "10,00", "10,000", "100,00", "", "", "", "", "", ""});
}

struct Critica
{
    qint64 linha;
    QString registro;
    QString campo;
    QString mensagem;
};

class ValidadorTeste : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ctx.carregarContextoTxt(test::pastaContextoPlano()));
        // Loading leaves the application data unset; a validation kind, obligation and profile as
        // the validation workflow sets them, under a profile letter the test layout's rules do not
        // carry (they carry A, B, C, f, g, h and i), so only the rules a test adds run.
        ctx.DadosAplicacao().TipoValidacao = QLatin1Char('V');
        ctx.DadosAplicacao().Obrigatoriedade = QLatin1Char('D');
        ctx.DadosAplicacao().PerfilValidacao = QLatin1Char('e');
        ctx.ArquivoValidar = s("arquivo.txt");
    }

    // Writes the lines (Windows-1252, each followed by pQuebra) into the private temp folder.
    QString grava(const QStringList &linhas, const char *quebra = "\r\n")
    {
        const QString caminho = test::tempDir() + QStringLiteral("/arquivo%1.txt").arg(++m_arquivos);
        QFile f(caminho);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QString &l : linhas)
            f.write(text::toWin1252(l + s(quebra)));
        return caminho;
    }

    bool valida(const QStringList &linhas) { return v.validarArquivo(&ctx, grava(linhas), false); }

    // Adds participant lines to pLinhas (each line followed by CR LF), the last with a name long
    // enough that the line after them starts at byte pInicio of the file.
    void preencheAte(QStringList &pLinhas, qsizetype pInicio)
    {
        qsizetype bytes = 0;
        for (const QString &l : pLinhas)
            bytes += text::toWin1252(l).size() + 2;
        for (int n = 1;; ++n) {
            const QByteArray cod = QStringLiteral("P%1").arg(n, 5, 10, QLatin1Char('0')).toLatin1();
            const qsizetype t = text::toWin1252(participante(cod.constData())).size() + 2;
            if (bytes + 2 * t > pInicio) {
                const qsizetype falta = pInicio - bytes - t;
                ASSERT_GE(falta, 0);
                pLinhas << participante(cod.constData())
                               .replace(s("PARTICIPANTE"), s("PARTICIPANTE") + QString(falta, QLatin1Char('X')));
                return;
            }
            pLinhas << participante(cod.constData());
            bytes += t;
        }
    }

    std::vector<Critica> criticas() const
    {
        std::vector<Critica> r;
        for (int i = 0; i < v.Criticas()->Count(); ++i) {
            const TCritica *c = v.Criticas()->getItem(i);
            r.push_back({static_cast<qint64>(c->NumLinhaArquivo()), c->IdRegistro(), c->NomeCampo(), c->MensagemErro()});
        }
        return r;
    }

    // The critiques whose message starts with pInicio.
    std::vector<Critica> criticasCom(const QString &pInicio) const
    {
        std::vector<Critica> r;
        for (const Critica &c : criticas())
            if (c.mensagem.startsWith(pInicio))
                r.push_back(c);
        return r;
    }

    // The critiques of one field.
    std::vector<Critica> criticasDoCampo(const char *reg, const char *campo) const
    {
        std::vector<Critica> r;
        for (const Critica &c : criticas())
            if (c.registro == s(reg) && c.campo == s(campo))
                r.push_back(c);
        return r;
    }

    QString todas() const
    {
        QStringList l;
        for (const Critica &c : criticas())
            l << QStringLiteral("%1 %2 %3: %4").arg(c.linha).arg(c.registro, c.campo, c.mensagem);
        return l.join(QLatin1Char('\n'));
    }

    // The critiques of one validation, one by one those of another (after both, todas() lists the
    // critiques of the last).
    void esperaAsMesmasCriticas(const std::vector<Critica> &pEsperadas, const std::vector<Critica> &pObtidas) const
    {
        ASSERT_EQ(pObtidas.size(), pEsperadas.size()) << todas().toStdString();
        for (size_t i = 0; i < pObtidas.size(); ++i) {
            SCOPED_TRACE(pObtidas[i].mensagem.toStdString());
            EXPECT_EQ(pEsperadas[i].linha, pObtidas[i].linha);
            EXPECT_EQ(pEsperadas[i].registro, pObtidas[i].registro);
            EXPECT_EQ(pEsperadas[i].campo, pObtidas[i].campo);
            EXPECT_EQ(pEsperadas[i].mensagem, pObtidas[i].mensagem);
        }
    }

    TCampoZET *campo(const char *reg, const char *nome) { return ctx.Campos().getCampoByName(s(reg), s(nome)); }
    TRegistroZET *registro(const char *id) { return ctx.Registros().getByIdRegistro(s(id)); }

    TContextoZET ctx;
    TValidadorZET v;
    int m_arquivos = 0;
};

// A node whose value is the given text (kept through ClearValues as its text).
int noTexto(TExpFzs &lista, const QString &nome, const QString &texto)
{
    auto no = std::make_unique<TExpFz>(&lista, nome);
    no->fValor = TValor{QLatin1Char('C'), texto, 0};
    return lista.add(std::move(no));
}

// --- stopwatch -----------------------------------------------------------------------------------

TEST(Cronometro, FormataHorasMinutosSegundosEaFormaLonga)
{
    struct Caso
    {
        format::TDateTime diferenca;
        const char *hhmmss;
        const char *longa;
    } casos[] = {
        {0, "00:00:00", "Dias: 0, Horas: 0, Minutos: 0, Segundos: 0, Milisegundos: 0"},
        {3.0 / 24, "03:00:00", "Dias: 0, Horas: 3, Minutos: 0, Segundos: 0, Milisegundos: 0"},
        {1 + 1.0 / 24 + 2.0 / 1440 + 3.0 / 86400, "01:02:03",
         "Dias: 1, Horas: 1, Minutos: 2, Segundos: 3, Milisegundos: 0"},
        {(23 * 3600 + 59 * 60 + 59 + 0.5) / 86400.0, "23:59:59",
         "Dias: 0, Horas: 23, Minutos: 59, Segundos: 59, Milisegundos: 500"},
        {10.0 / 86400, "00:00:10", "Dias: 0, Horas: 0, Minutos: 0, Segundos: 10, Milisegundos: 0"},
    };
    const format::TDateTime inicio = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.hhmmss);
        TResultadoCronometragem r(inicio, inicio + c.diferenca);
        EXPECT_EQ(r.GetResultadoFormatado(frcHHMMSS), s(c.hhmmss));
        EXPECT_EQ(r.GetResultadoFormatado(frcLong), s(c.longa));
    }
}

TEST(Cronometro, SemPartidaOTempoEZeroEaParcialNaoParaORelogio)
{
    TValidadorZET v;
    EXPECT_EQ(v.tempoProcessamento(), s("00:00:00"));
    TCronometro c;
    c.IniciarCronometro();
    auto parcial = c.ObterParcial();
    EXPECT_GE(parcial->Diferenca(), 0);
    EXPECT_EQ(c.Resultado(), nullptr);
    c.PararCronometro();
    ASSERT_NE(c.Resultado(), nullptr);
    EXPECT_GE(c.DataHoraFinal(), c.DataHoraInicial());
}

// --- format tests --------------------------------------------------------------------------------

// Whether a rule runs, kept from call to call, against TRegra::aplicavel: random letters of the rule
// and of the application, the rule's texts replaced or written over in place between calls.
TEST(RegraAplicavel, RespondeComoAplicavelDaRegraQuandoAsLetrasMudam)
{
    std::mt19937 sorteio(1216);
    const char letras[] = "VDfgABC";
    auto letra = [&] { return QLatin1Char(letras[sorteio() % 7]); };
    auto texto = [&] {
        QString t;
        for (unsigned i = 0, n = sorteio() % 4; i < n; ++i)
            t.append(letra());
        return t;
    };
    TRegra regra;
    TDadosAplicacao dados;
    for (int i = 0; i < 5000; ++i) {
        SCOPED_TRACE(i);
        switch (sorteio() % 6) {
        case 0:
            regra.TipoValidacao = texto();
            break;
        case 1:
            regra.PerfilValidacao = texto();
            break;
        case 2:
            regra.Obrigatoriedade = texto();
            break;
        case 3:
            if (!regra.Obrigatoriedade.isEmpty())
                regra.Obrigatoriedade[0] = letra(); // in place
            break;
        case 4:
            dados.TipoValidacao = letra();
            dados.PerfilValidacao = letra();
            dados.Obrigatoriedade = letra();
            break;
        default:
            break; // the same letters asked again
        }
        ASSERT_EQ(internal::regraAplicavel(regra, dados),
                  regra.aplicavel(dados.TipoValidacao, dados.PerfilValidacao, dados.Obrigatoriedade));
    }
}

TEST(FormatoCampo, NumerosDatasEHoras)
{
    struct Caso
    {
        char tipoFormato;
        const char *formato;
        int decimal;
        int decimalFormato;
        const char *valor;
        bool valido;
    } casos[] = {
        {'9', "9,99", 2, 2, "123,45", true},
        {'9', "9,99", 2, 2, "123,4", false},   // one decimal with a two-decimal mask
        {'9', "9,99", 2, 2, "0", true},        // zero needs no decimals
        {'9', "9,99", 2, 2, "12", false},      // other values do
        {'9', "9,99", 2, 2, ",50", false},     // leading comma
        {'9', "9,99", 2, 2, "1,2,3", false},   // two commas
        {'9', "9,99", 2, 2, "1,234", false},   // more decimals than the mask
        {'9', "9,999999", 6, 6, "10,00", true}, // at least two, at most six
        {'9', "9,9", 1, 1, "2,5", true},       // a one-decimal mask accepts one decimal
        {'9', "9999", 0, 0, "12,00", false},   // no decimals allowed
        {'9', "9999", 0, 0, "1234", true},
        {'9', "9999", 0, 0, "12a4", false},
        {'D', "DDMMYYYY", 0, 0, "31012024", true},
        {'D', "DDMMYYYY", 0, 0, "31022024", false},
        {'D', "DDMMYYYY", 0, 0, "29022024", true},  // leap year
        {'D', "DDMMYYYY", 0, 0, "29022023", false},
        {'D', "DDMMYYYY", 0, 0, "29022100", false}, // century, not a leap year
        {'D', "DDMMYYYY", 0, 0, "29022000", true},
        {'D', "DDMMYYYY", 0, 0, "0102202a", false},
        {'D', "YYYYMMDD", 0, 0, "20240229", true},
        {'D', "DD/MM", 0, 0, "20240131", true},     // any other format reads YYYYMMDD
        {'D', "DD/MM", 0, 0, "31012024", false},
        {'D', "MM", 0, 0, "12", true},
        {'D', "MM", 0, 0, "13", false},
        {'D', "YYYY", 0, 0, "2024", true},
        {'D', "YYYY", 0, 0, "0000", false},
        {'D', "YYYYMM", 0, 0, "202402", true},
        {'D', "YYYYMM", 0, 0, "202413", false},
        {'D', "MMYYYY", 0, 0, "022024", true},
        {'D', "MMYYYY", 0, 0, "202402", false},
        {'D', "DDMMYYYY", 0, 0, "3101202", false},  // length
        {'T', "HHMMSS", 0, 0, "236060", true},
        {'T', "HHMMSS", 0, 0, "000000", true},
        {'T', "HHMMSS", 0, 0, "240000", false},
        {'T', "HHMMSS", 0, 0, "126100", false},
        {'T', "HHMMSS", 0, 0, "12a000", false},     // not a number: fails, no exception
        {'T', "HHMMSS", 0, 0, "1230", false},
        {'C', "XX", 0, 0, "Ação – ok\tÿ", true},
        {'C', "XX", 0, 0, "linha\nquebrada", false},
        {'C', "XX", 0, 0, "€", false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.formato) + " " + c.valor);
        EXPECT_EQ(internal::formatoValido(QLatin1Char(c.tipoFormato), s(c.formato), c.decimal, c.decimalFormato,
                                          s(c.valor), false),
                  c.valido);
    }
    // A capsule accepts any text.
    EXPECT_TRUE(internal::formatoValido(QLatin1Char('C'), s("XX"), 0, 0, s("€"), true));
}

TEST(FormatoCampo, VerificacaoPreparadaRespondeComoARotinaCompleta)
{
    // The check prepared once per run reads the value's units itself: for every format kind, the
    // values of the table above, bad values of each kind and a sweep of short texts over the
    // characters that decide a format, it must answer what formatoValido answers.
    struct Formato
    {
        const char *formato;
        int decimal;
    };
    const Formato formatos[] = {{"9,99", 2}, {"9,9", 1},    {"9,999999", 6}, {"9999", 0},   {"9,99", 0},
                                {"99", 2},   {"XX", 0},     {"DDMMYYYY", 0}, {"YYYYMMDD", 0}, {"DD/MM", 0},
                                {"MM", 0},   {"YYYY", 0},   {"YYYYMM", 0},   {"MMYYYY", 0}, {"HHMMSS", 0},
                                {"", 0}};
    QStringList valores = {s("123,45"), s("123,4"),   s("0"),        s("12"),        s(",50"),     s("1,2,3"),
                           s("1,234"),  s("10,00"),   s("2,5"),      s("12,00"),     s("1234"),    s("12a4"),
                           s("0,"),     s("00"),      s("0,0"),      s("1,"),        s("-1,00"),   s("1.00"),
                           s(" 1"),     s("1 "),      s("１２"),     s("31012024"),  s("31022024"), s("29022024"),
                           s("29022100"), s("0102202a"), s("20240229"), s("12"),   s("13"),      s("0000"),
                           s("202402"), s("202413"),  s("022024"),   s("3101202"),   s("236060"),  s("240000"),
                           s("126100"), s("12a000"),  s("1230"),     s("Ação – ok\tÿ"), s("linha\nquebrada"),
                           s("€"),      s("\x7f"),    s("\x1f"),     s("Ā"),         s("—")};
    valores << QString();
    // Every text of up to four characters over these.
    const QString alfabeto = s("09,a\t\n–ÿĀ|");
    for (int tam = 1; tam <= 4; ++tam) {
        int total = 1;
        for (int i = 0; i < tam; ++i)
            total *= static_cast<int>(alfabeto.size());
        for (int k = 0; k < total; ++k) {
            QString v;
            for (int i = 0, x = k; i < tam; ++i, x /= static_cast<int>(alfabeto.size()))
                v += alfabeto.at(x % alfabeto.size());
            valores << v;
        }
    }
    for (const Formato &f : formatos) {
        TCampoZET campo(nullptr, s("X000"), 2, s("campo"), s("campo"), s("CAMPO"), QString(), QString(), s(f.formato),
                        false, f.decimal > 0 ? QLatin1Char('N') : QLatin1Char('C'), 10, f.decimal, 0, QString());
        const internal::VerificacaoCampo verificacao = internal::preparaVerificacao(campo);
        for (const bool capsula : {false, true})
            for (const QString &v : std::as_const(valores)) {
                SCOPED_TRACE(std::string(f.formato) + " [" + v.toStdString() + "]" + (capsula ? " cápsula" : ""));
                EXPECT_EQ(internal::formatoCampoValido(verificacao, v, capsula),
                          internal::formatoValido(campo.TipoFormato(), campo.Formato, campo.Decimal,
                                                  campo.DecimalFormato(), v, capsula));
            }
    }
}

TEST(FormatoCampo, ItensDaListaDeValoresComoBuscaDoTextoEntreBarras)
{
    // The list of valid values is split once into its items; a value is in the list when "|" +
    // value + "|" occurs in it, and a value with a bar is searched as text.
    const char *listas[] = {"|0|1|2|", "|10|20|30|", "0|1", "|", "||", "|a||b|", "|a|b|c|", "|ab|b|", "",
                            "|SP|RJ|", "|1|1|", "x|y|z|"};
    const char *valores[] = {"0", "1", "2", "3", "10", "1|2", "0|1", "a|b", "a||b", "", "|", "b", "ab", "a",
                             "SP", "sp", "RJ|", "|RJ", "y", "x", "z", "c|"};
    for (const char *lista : listas) {
        TCampoZET campo(nullptr, s("X000"), 2, s("campo"), s("campo"), s("CAMPO"), s(lista), QString(), s("XX"), false,
                        QLatin1Char('C'), 10, 0, 0, QString());
        const internal::VerificacaoCampo verificacao = internal::preparaVerificacao(campo);
        for (const char *valor : valores) {
            SCOPED_TRACE(std::string(lista) + " [" + valor + "]");
            EXPECT_EQ(internal::constaNosItens(verificacao, s(valor)),
                      s(lista).contains(QLatin1Char('|') + s(valor) + QLatin1Char('|')));
        }
    }
}

// The text Windows-1252 bytes decode to, by the routine a field decodes its bytes with.
QString decodifica(const QByteArray &pBytes)
{
    QString t;
    text::assignFromWin1252(t, pBytes);
    return t;
}

// Byte values for the format checks: every byte alone and in the places of a number, a date and
// a time; every pair of the bytes that decide a format (the digits and the comma, the tab, the
// ends of the ranges the free-text format allows, the bar and the bytes from 80 to 9F that
// decode to characters above FF or to C1 controls); random ones, mostly digits and commas.
QList<QByteArray> valoresDeBytes(std::mt19937 &pGerador, int pAleatorios)
{
    QList<QByteArray> r;
    r << QByteArray();
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        r << QByteArray(1, c) << QByteArray("1") + c << QByteArray("12,") + c + '0' << QByteArray("3101202") + c
          << QByteArray("12") + c + QByteArray("000") << QByteArray("20") + c + 'x' + c + 'y';
    }
    const QByteArray decisivos("09,|\t\n\x00\x1f\x20\x7e\x7f\x80\x81\x8d\x8f\x90\x96\x97\x9d\x9f\xa0\xff", 22);
    for (const char a : decisivos)
        for (const char b : decisivos)
            r << QByteArray(1, a) + b;
    std::uniform_int_distribution<int> tamanho(0, 14), tipo(0, 9), byte(0, 255), digito('0', '9');
    for (int i = 0; i < pAleatorios; ++i) {
        QByteArray v;
        for (int k = tamanho(pGerador); k > 0; --k) {
            const int t = tipo(pGerador);
            v += static_cast<char>(t < 5 ? digito(pGerador) : t == 5 ? ',' : byte(pGerador));
        }
        r << v;
    }
    return r;
}

struct FormatoDeCampo
{
    const char *formato;
    int decimal;
};

// Every format kind the prepared check tells apart: numbers with and without decimals, free text,
// each date form, time and a format that checks nothing.
const FormatoDeCampo kFormatosDeCampo[] = {
    {"9,99", 2}, {"9,9", 1},    {"9,999999", 6}, {"9999", 0},   {"9,99", 0},     {"99", 2},   {"XX", 0},
    {"DDMMYYYY", 0}, {"YYYYMMDD", 0}, {"DD/MM", 0}, {"MM", 0}, {"YYYY", 0}, {"YYYYMM", 0}, {"MMYYYY", 0},
    {"HHMMSS", 0}, {"", 0}};

TEST(FormatoCampo, VerificacaoDosBytesRespondeComoADoTexto)
{
    // The prepared check reads a value read from a file from its Windows-1252 bytes: for every
    // format kind and every byte, it answers what the check of the decoded text answers.
    std::mt19937 gerador(20261216);
    const QList<QByteArray> valores = valoresDeBytes(gerador, 20000);
    for (const FormatoDeCampo &f : kFormatosDeCampo) {
        TCampoZET campo(nullptr, s("X000"), 2, s("campo"), s("campo"), s("CAMPO"), QString(), QString(), s(f.formato),
                        false, f.decimal > 0 ? QLatin1Char('N') : QLatin1Char('C'), 10, f.decimal, 0, QString());
        const internal::VerificacaoCampo verificacao = internal::preparaVerificacao(campo);
        for (const QByteArray &b : valores) {
            const QString texto = decodifica(b);
            for (const bool capsula : {false, true}) {
                SCOPED_TRACE(std::string(f.formato) + " [" + b.toHex().toStdString() + "]" + (capsula ? " cápsula" : ""));
                const bool esperado = internal::formatoValido(campo.TipoFormato(), campo.Formato, campo.Decimal,
                                                              campo.DecimalFormato(), texto, capsula);
                ASSERT_EQ(internal::formatoCampoValido(verificacao, QByteArrayView(b), capsula), esperado);
                ASSERT_EQ(internal::formatoCampoValido(verificacao, QStringView(texto), capsula), esperado);
            }
        }
    }
}

// virgulaEntreDigitos read byte by byte.
qsizetype virgulaByteAByte(const QByteArray &pBytes)
{
    qsizetype virgula = -1;
    for (qsizetype i = 0; i < pBytes.size(); ++i) {
        const char c = pBytes.at(i);
        if (c >= '0' && c <= '9')
            continue;
        if (c != ',' || virgula >= 0)
            return internal::kNaoNumero;
        virgula = i;
    }
    return virgula;
}

TEST(FormatoCampo, VirgulaEntreDigitosComoALeituraByteAByte)
{
    // Eight bytes at a time, a number is read as byte by byte: for every size from 0 to 17 (less
    // than one word, one word and a part, two words and a part), every byte value at every place
    // and every pair of places with bytes that a word tells apart badly (the comma, a byte just
    // below and above the digits, bytes from 80 up that are digits but for the top bit). The
    // bytes lie between commas and between digits, so that a read past either end is seen.
    std::vector<QByteArray> valores;
    for (int n = 0; n <= 17; ++n) {
        QByteArray digitos;
        for (int i = 0; i < n; ++i)
            digitos += static_cast<char>('0' + (i * 7 + 3) % 10);
        valores.push_back(digitos);
        for (int k = 0; k < n; ++k)
            for (int b = 0; b < 256; ++b) {
                QByteArray v = digitos;
                v[k] = static_cast<char>(b);
                valores.push_back(v);
            }
        const QByteArray pares(",/:\xb0\xb9\xac\x80\xff\x00", 9);
        for (int k1 = 0; k1 < n; ++k1)
            for (int k2 = k1 + 1; k2 < n; ++k2)
                for (const char a : pares)
                    for (const char b : pares) {
                        QByteArray v = digitos;
                        v[k1] = a;
                        v[k2] = b;
                        valores.push_back(v);
                    }
    }
    int comVirgula = 0, semVirgula = 0, recusados = 0;
    for (const QByteArray &v : valores) {
        const qsizetype esperado = virgulaByteAByte(v);
        (esperado >= 0 ? comVirgula : esperado == -1 ? semVirgula : recusados)++;
        for (const char vizinho : {',', '7'}) {
            const QByteArray entre = QByteArray(9, vizinho) + v + QByteArray(9, vizinho);
            const auto *p = reinterpret_cast<const unsigned char *>(entre.constData()) + 9;
            SCOPED_TRACE(v.toHex().toStdString() + " entre " + vizinho);
            ASSERT_EQ(internal::virgulaEntreDigitos(p, v.size()), esperado);
        }
    }
    // Each answer is met: a comma at each place of each size, the digits alone, the others.
    EXPECT_EQ(comVirgula, 17 * 18 / 2);
    EXPECT_GT(semVirgula, 17 * 18 / 2);
    EXPECT_GT(recusados, 10000);
}

TEST(FormatoCampo, ItensDaListaPelosBytesDeQualquerTamanho)
{
    // Items of up to eight bytes are compared as words, longer ones byte by byte: values as long
    // as an item, one byte shorter or longer, or differing in one byte are told apart at every size.
    QString lista = s("|");
    QList<QByteArray> itens;
    for (int n = 0; n <= 12; ++n) {
        QByteArray item;
        for (int i = 0; i < n; ++i)
            item += static_cast<char>('a' + (n + i) % 26);
        itens << item;
        lista += QString::fromLatin1(item) + QLatin1Char('|');
    }
    TCampoZET campo(nullptr, s("X000"), 2, s("campo"), s("campo"), s("CAMPO"), lista, QString(), s("XX"), false,
                    QLatin1Char('C'), 20, 0, 0, QString());
    const internal::VerificacaoCampo verificacao = internal::preparaVerificacao(campo);
    for (const QByteArray &item : std::as_const(itens)) {
        QList<QByteArray> valores = {item, item + 'x', item + '\0', item.left(item.size() - 1), item.mid(1)};
        for (qsizetype i = 0; i < item.size(); ++i) {
            QByteArray v = item;
            v[i] = static_cast<char>(v[i] ^ 0x20);
            valores << v;
            v[i] = '\0';
            valores << v;
        }
        for (const QByteArray &v : std::as_const(valores)) {
            SCOPED_TRACE(v.toHex().toStdString());
            EXPECT_EQ(internal::constaNosItensBytes(verificacao, QByteArrayView(v)), itens.contains(v));
        }
    }
}

TEST(FormatoCampo, TextoLivreAceitaPelosBytesOsCaracteresQueAceita)
{
    // Byte by byte, the free-text format allows the character each byte decodes to when the
    // character is the tab, 20 to FF or the en dash: 96 (the en dash) and the undefined bytes that
    // decode to C1 controls pass, 80 (the euro sign) and the other bytes from 80 to 9F do not.
    TCampoZET campo(nullptr, s("X000"), 2, s("campo"), s("campo"), s("CAMPO"), QString(), QString(), s("XX"), false,
                    QLatin1Char('C'), 10, 0, 0, QString());
    const internal::VerificacaoCampo verificacao = internal::preparaVerificacao(campo);
    for (int b = 0; b < 256; ++b) {
        const QByteArray v(1, static_cast<char>(b));
        const char16_t u = decodifica(v).at(0).unicode();
        const bool aceito = u == u'\t' || (u >= 0x20 && u <= 0xFF) || u == 0x2013;
        SCOPED_TRACE(b);
        EXPECT_EQ(internal::formatoCampoValido(verificacao, QByteArrayView(v), false), aceito);
        EXPECT_EQ(internal::formatoCampoValido(verificacao, QByteArrayView(QByteArray("abc") + v + "def"), false), aceito);
    }
    const QByteArray aceitos("\x96\x81\x8d\x8f\x90\x9d\t ~\x7f\xa0\xff", 12);
    EXPECT_TRUE(internal::formatoCampoValido(verificacao, QByteArrayView(aceitos), false));
    for (const char recusado : QByteArray("\x80\x8a\x97\x9f\x00\x1f\n\r", 8)) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(recusado)));
        EXPECT_FALSE(internal::formatoCampoValido(verificacao, QByteArrayView(aceitos + recusado), false));
        EXPECT_TRUE(internal::formatoCampoValido(verificacao, QByteArrayView(aceitos + recusado), true));
    }
}

// What the structure checks of campoSemCritica find of a value, told from its text alone as
// validarEstruturaCampo tells it: presence, format, listed values ("|" + value + "|" in the list)
// and size.
bool semCriticaPeloTexto(const TCampoZET &c, const QString &v, bool capsula, bool soFormato)
{
    if (v.isEmpty())
        return !c.Obrigatorio;
    if (!internal::formatoValido(c.TipoFormato(), c.Formato, c.Decimal, c.DecimalFormato(), v, capsula))
        return false;
    if (soFormato)
        return true;
    if (!c.ValorPadrao.isEmpty() && !c.ValorPadrao.contains(QLatin1Char('|') + v + QLatin1Char('|')))
        return false;
    if (c.Tamanho > 0) {
        const qsizetype tamanho = v.size() - (c.Tipo == QLatin1Char('N') && c.Decimal > 0 ? 1 : 0);
        if (tamanho > c.Tamanho || tamanho < c.Preenchido)
            return false;
    }
    return true;
}

TEST(FormatoCampo, CampoSemCriticaPelosBytesComoPeloTexto)
{
    // A field read from a file is checked from its bytes, whether its text was decoded or not; a
    // field given a text, from the text. For fields of every format kind, with and without lists
    // of values (with items Windows-1252 cannot write, empty items, repeated ones and values with
    // bars), sizes and obligation, all answer what the checks of the text answer.
    const char *listas[] = {"", "|0|1|2|", "|10|20|30|", "|a||b|", "|€|Ā|–|x|ç|", "0|1", "|1|1|", "|SP|RJ|", "|",
                            "|01012024|31122024|", "|1,00|2,50|"};
    std::mt19937 gerador(7);
    const QList<QByteArray> aleatorios = valoresDeBytes(gerador, 300);
    struct Tamanho
    {
        int tamanho, preenchido;
    };
    const Tamanho tamanhos[] = {{0, 0}, {3, 0}, {8, 2}, {2, 2}};
    for (const FormatoDeCampo &f : kFormatosDeCampo)
        for (const char *lista : listas)
            for (const Tamanho &t : tamanhos)
                for (const bool obrigatorio : {false, true}) {
                    TCampoZET campo(nullptr, s("X000"), 2, s("campo"), s("campo"), s("CAMPO"), s(lista), QString(),
                                    s(f.formato), obrigatorio, f.decimal > 0 ? QLatin1Char('N') : QLatin1Char('C'),
                                    t.tamanho, f.decimal, t.preenchido, QString());
                    TrtCampo rt(nullptr, &campo);
                    const internal::VerificacaoCampo verificacao = internal::preparaVerificacao(campo);
                    // The list's items and pieces of it, as bytes.
                    QList<QByteArray> valores = aleatorios;
                    const QByteArray bytesLista = text::toWin1252(s(lista));
                    for (qsizetype i = 0; i < bytesLista.size(); ++i)
                        for (qsizetype n = 1; i + n <= bytesLista.size(); ++n)
                            valores << bytesLista.mid(i, n);
                    for (const QByteArray &b : std::as_const(valores)) {
                        const QString texto = decodifica(b);
                        for (const auto &[capsula, soFormato] : {std::pair{false, false}, {false, true}, {true, true}}) {
                            // The case, named only when an assertion fails: a million of them run.
                            const auto caso = [&, capsula = capsula, soFormato = soFormato] {
                                return std::string(f.formato) + " " + lista + " " + std::to_string(t.tamanho) + "/" +
                                       std::to_string(t.preenchido) + (obrigatorio ? " obrigatório" : "") + " [" +
                                       b.toHex().toStdString() + "]" + (capsula ? " cápsula" : "") + (soFormato ? " só formato" : "");
                            };
                            const bool esperado = semCriticaPeloTexto(campo, texto, capsula, soFormato);
                            rt.setFieldBufferValue(b.constData(), b.size());
                            ASSERT_EQ(internal::campoSemCritica(verificacao, capsula, soFormato), esperado) << caso();
                            ASSERT_EQ(rt.Valor(), texto) << caso();
                            ASSERT_EQ(internal::campoSemCritica(verificacao, capsula, soFormato), esperado) << caso();
                            rt.setFieldBufferValue(texto);
                            ASSERT_FALSE(rt.TemBytesDoValor()) << caso();
                            ASSERT_EQ(internal::campoSemCritica(verificacao, capsula, soFormato), esperado) << caso();
                        }
                    }
                }
}

TEST(FormatoCampo, TextoJaAprovadoSoPassaDeNovoSeForOMesmoTextoVistoSobAsChecagensCompletas)
{
    // A text given to the field (the record's id on every line) that passed every check passes
    // again while the field holds that very text; any other text is checked anew, and a text that
    // passed only the format (capsule reading, automatic calculations) is not taken as passed.
    TCampoZET campo(nullptr, s("X000"), 2, s("campo"), s("campo"), s("CAMPO"), s("|SP|RJ|\x01|"), QString(), s("XX"),
                    true, QLatin1Char('C'), 2, 0, 2, QString());
    TrtCampo rt(nullptr, &campo);
    const internal::VerificacaoCampo verificacao = internal::preparaVerificacao(campo);
    struct Passo
    {
        const char *texto;
        bool capsula, soFormato, esperado;
    };
    const Passo passos[] = {
        {"SP", false, false, true},  {"SP", false, false, true},  {"SP", true, true, true},
        {"MG", false, false, false}, {"MG", false, true, true},   {"MG", false, false, false},
        {"SP", false, false, true},  {"S", false, false, false},  {"SPX", false, false, false},
        {"\x01", true, true, true},  {"\x01", false, true, false}, {"\x01", false, false, false},
        {"RJ", false, true, true},   {"RJ", false, false, true},  {"RJ", false, false, true},
    };
    // Each text held elsewhere too, as the layout holds the record's id.
    std::vector<QString> textos;
    for (const Passo &p : passos) {
        textos.push_back(text::fromWin1252(QByteArray(p.texto)));
        rt.setValor(textos.back());
        SCOPED_TRACE(std::string(p.texto) + (p.capsula ? " cápsula" : "") + (p.soFormato ? " só formato" : ""));
        ASSERT_EQ(internal::campoSemCritica(verificacao, p.capsula, p.soFormato), p.esperado);
        ASSERT_EQ(internal::campoSemCritica(verificacao, p.capsula, p.soFormato), p.esperado) << "again";
        ASSERT_EQ(semCriticaPeloTexto(campo, rt.Valor(), p.capsula, p.soFormato), p.esperado);
    }
    // A text the field alone holds stays its own after the check: its next write may reuse it.
    QString proprio = s("R");
    proprio += QLatin1Char('J');
    rt.setValor(proprio);
    proprio = QString();
    ASSERT_TRUE(rt.Valor().isDetached());
    EXPECT_TRUE(internal::campoSemCritica(verificacao, false, false));
    EXPECT_TRUE(rt.Valor().isDetached());
}

TEST(FormatoCampo, BytesJaAprovadosSoPassamDeNovoSeForemOsMesmosVistosSobAsChecagensCompletas)
{
    // The bytes of a field whose checks read its own value alone that passed them all pass again
    // while the field holds the same bytes, given as a copy or left in the block; bytes that passed
    // only the format (capsule reading, automatic calculations), or others, are checked anew.
    struct Passo
    {
        const char *bytes;
        bool capsula, soFormato;
    };
    struct Caso
    {
        const char *formato, *lista;
        int decimal, tamanho, preenchido;
        std::vector<Passo> passos;
    };
    const Caso casos[] = {
        {"9,99", "", 2, 5, 0,
         {{"1,50", false, false}, {"1,50", false, false}, {"1,50", true, true}, {"1,5", false, false},
          {"1,5", false, true}, {"1,50", false, true}, {"1,50", false, false}, {"12345,00", false, false},
          {"12345,00", false, true}, {"12345,00", false, false}, {"1,501", false, false}, {"1,50", false, false}}},
        {"XX", "", 0, 3, 2,
         {{"abcd", false, true}, {"abcd", false, false}, {"abcd", false, true}, {"\x01", true, true},
          {"\x01", false, true}, {"\x01", false, false}, {"ab", false, false}, {"ab", true, true},
          {"abc", false, false}, {"a", false, false}, {"a", false, true}, {"ab", false, false},
          {"abcdefghi", false, true}, {"abcdefghi", false, false}}},
        {"DDMMYYYY", "", 0, 8, 8,
         {{"29022024", false, false}, {"29022024", false, false}, {"29022023", false, false},
          {"29022023", true, true}, {"31042024", false, false}, {"29022024", true, false}}},
        // A list of values is told from the same bytes too, a value with a bar among them.
        {"XX", "|SP|RJ|", 0, 0, 0,
         {{"SP", false, false}, {"SP", false, false}, {"SP|RJ", false, false}, {"SP|RJ", false, false},
          {"MG", false, true}, {"MG", false, false}, {"MG", true, true}, {"MG", false, false}, {"RJ", false, false},
          {"SP", false, false}, {"P|R", false, false}}},
    };
    for (const Caso &c : casos) {
        TCampoZET campo(nullptr, s("X000"), 2, s("campo"), s("campo"), s("CAMPO"), s(c.lista), QString(), s(c.formato),
                        true, c.decimal > 0 ? QLatin1Char('N') : QLatin1Char('C'), c.tamanho, c.decimal, c.preenchido,
                        QString());
        TrtCampo rt(nullptr, &campo);
        const internal::VerificacaoCampo verificacao = internal::preparaVerificacao(campo);
        int k = 0;
        for (const Passo &p : c.passos) {
            const QByteArray b(p.bytes);
            const QByteArray linha = test::linhaDoBloco(b);
            if (++k % 2)
                rt.setFieldBufferValue(b.constData(), b.size());
            else
                rt.setFieldBufferView(linha.constData() + 1, b.size());
            SCOPED_TRACE(std::string(c.formato) + c.lista + " [" + p.bytes + "]" + (p.capsula ? " cápsula" : "") +
                         (p.soFormato ? " só formato" : ""));
            const bool esperado = semCriticaPeloTexto(campo, decodifica(b), p.capsula, p.soFormato);
            ASSERT_EQ(internal::campoSemCritica(verificacao, p.capsula, p.soFormato), esperado);
            ASSERT_EQ(internal::campoSemCritica(verificacao, p.capsula, p.soFormato), esperado) << "again";
            rt.guardaBytes();
        }
    }
}

TEST(FormatoCampo, ChecagensDaEstruturaDeixamOTextoPorDecodificar)
{
    // The fields of a line that only go through the structure checks keep their texts undecoded.
    // Seen from outside: a field decodes into the storage of its text unless someone else holds
    // it, when it takes another storage. Each field here decodes a first value, whose text is held
    // while the second value is read and checked, then let go: decoded during the check, the
    // second text went to the other storage; left undecoded, it is decoded now into the first one.
    struct Caso
    {
        const char *formato, *lista, *primeiro, *segundo;
        bool decodifica; // the check needs the text
    };
    const Caso casos[] = {
        {"9,99", "", "12,50", "99,00", false},
        {"9999", "", "1234", "0001", false},
        {"XX", "", "Ação – ok", "S\xe3o Paulo", false},
        {"XX", "", "texto", "\x96 \x81\x9d!", false},
        {"DDMMYYYY", "", "31012024", "29022024", false},
        {"YYYYMM", "", "202401", "202412", false},
        {"HHMMSS", "", "235959", "000000", false},
        {"XX", "|0|1|2|", "1", "2", false},
        {"XX", "|SP|RJ|ção|", "SPX", "\xe7\xe3o", false},
        // A value with a bar in a list of values is searched in the list's text.
        {"XX", "|0|1|2|", "0|1", "1|2", true},
        // A check that fails leaves the text to the full check: no decoding either.
        {"9999", "", "1234", "12a4", false},
    };
    for (const Caso &c : casos)
        for (const bool leituraDoTexto : {false, true}) {
            SCOPED_TRACE(std::string(c.formato) + " " + c.lista + " [" + c.segundo + "]" +
                         (leituraDoTexto ? " com o texto lido" : ""));
            TCampoZET campo(nullptr, s("X000"), 2, s("campo"), s("campo"), s("CAMPO"), s(c.lista), QString(),
                            s(c.formato), true, c.formato[0] == '9' ? QLatin1Char('N') : QLatin1Char('C'), 12,
                            c.formato[1] == ',' ? 2 : 0, 0, QString());
            TrtCampo rt(nullptr, &campo);
            const internal::VerificacaoCampo verificacao = internal::preparaVerificacao(campo);
            const QByteArray primeiro = text::toWin1252(s(c.primeiro));
            const QByteArray segundo(c.segundo);
            ASSERT_EQ(primeiro.size(), segundo.size());
            rt.setFieldBufferValue(primeiro.constData(), primeiro.size());
            QString guardado = rt.Valor();
            const QChar *armazenamento = guardado.constData();
            rt.setFieldBufferValue(segundo.constData(), segundo.size());
            EXPECT_EQ(internal::campoSemCritica(verificacao, false, false), QByteArrayView(segundo) != "12a4");
            if (leituraDoTexto) {
                EXPECT_EQ(rt.Valor(), decodifica(segundo)); // the observation tells a decoded text apart
            }
            guardado = QString();
            EXPECT_EQ(rt.Valor(), decodifica(segundo));
            EXPECT_EQ(rt.Valor().constData() != armazenamento, c.decodifica || leituraDoTexto);
        }
}

TEST(ChaveMaiuscula, BytesEmMaiusculasComoOTexto)
{
    // The bytes of a key field are put in upper case eight at a time when all are below 80 (hex),
    // one by one otherwise: for every size from 0 to 17, every byte value at every place of a
    // value made of the letters and the bytes beside 'a', 'z', 'A' and 'Z', the units written are
    // maiusculasEm of the bytes' Latin-1 text, and nothing is written past the eight units of
    // room after them; a byte maiusculasEm leaves to Qt is refused.
    const QByteArray base("a`{zAZ@[m~q0 _ZyB", 17);
    constexpr char16_t guarda = 0xFFFF;
    int escritos = 0, recusados = 0;
    for (int t = 0; t <= 17; ++t)
        for (int k = -1; k < t; ++k)
            for (int b = 0; b < (k < 0 ? 1 : 256); ++b) {
                QByteArray v = base.left(t);
                if (k >= 0)
                    v[k] = static_cast<char>(b);
                const bool aritmetica = std::all_of(v.cbegin(), v.cend(), [](char c) {
                    const unsigned char u = static_cast<unsigned char>(c);
                    return u < 0x80 || (u >= 0xC0 && u <= 0xFE && u != 0xDF);
                });
                std::vector<char16_t> destino(static_cast<size_t>(t) + 16, guarda);
                char16_t *d = destino.data();
                SCOPED_TRACE(v.toHex().toStdString());
                const bool escreveu = internal::escreveMaiusculasDosBytes(
                    d, reinterpret_cast<const unsigned char *>(v.constData()), v.size());
                ASSERT_EQ(escreveu, aritmetica);
                for (size_t i = static_cast<size_t>(t) + 8; i < destino.size(); ++i)
                    ASSERT_EQ(destino[i], guarda) << i;
                if (!escreveu) {
                    ++recusados;
                    continue;
                }
                ++escritos;
                ASSERT_EQ(d, destino.data() + t);
                QString esperado;
                maiusculasEm(esperado, QString::fromLatin1(v));
                ASSERT_EQ(QStringView(destino.data(), t), QStringView(esperado));
            }
    EXPECT_GT(escritos, 17 * 18 / 2 * 128);
    EXPECT_GT(recusados, 17 * 18 / 2 * 64);
}

TEST_F(ValidadorTeste, ChaveEmMaiusculasPorQualquerCaminho)
{
    // Keys put in upper case by arithmetic or by Qt (ß becomes SS) are compared as the same text;
    // blanks around the key do not count.
    valida({abertura(), participante("straße"), participante("STRASSE"), participante("àb"), participante("ÀB"),
            participante(" P9 "), participante("p9"), participante("ÿ1"), participante("Ÿ1"), participante("P10")});
    const auto chave = criticasCom(s("E- Os dados de identificação do registro estão coincidentes (chave duplicada). Linha"));
    std::vector<qint64> linhas;
    for (const Critica &c : chave)
        linhas.push_back(c.linha);
    EXPECT_EQ(linhas, (std::vector<qint64>{3, 5, 7, 9})) << todas().toStdString();
}

TEST_F(ValidadorTeste, ChaveDosBytesDoArquivoComoDoTexto)
{
    // A key is put in upper case from the bytes its fields were read from: for codes with blanks
    // of every kind at the ends (85 is the ellipsis, A0 the no-break space) and letters whose
    // upper case is found by arithmetic, by Qt (ß, ÿ, µ) or that come from bytes 80 to 9F (Š, š,
    // Ÿ), the lines whose key repeats are those whose trimmed text in upper case repeats (an empty
    // key, of blanks only, is never one read before).
    std::mt19937 gerador(11);
    static constexpr char kAlfabeto[] = "aAsS \t\xa0\x85\xe7\xc7\xdf\xff\x9f\x8a\x9a\x0b\x0c\x1f\xb5\x96x";
    const QByteArray alfabeto(kAlfabeto, sizeof kAlfabeto - 1);
    std::uniform_int_distribution<int> tamanho(1, 3), letra(0, static_cast<int>(alfabeto.size()) - 1);
    QStringList linhas{abertura()};
    QSet<QString> vistas;
    std::vector<qint64> esperadas;
    for (int i = 0; i < 400; ++i) {
        QByteArray cod;
        for (int k = tamanho(gerador); k > 0; --k)
            cod += alfabeto.at(letra(gerador));
        const QString texto = decodifica(cod);
        linhas << QLatin1Char('|') +
                      QStringList{s("0150"), texto, s("PARTICIPANTE"), s("1058"), s("11222333000181"), QString(),
                                  QString(), QString(), QString(), QString(), QString(), QString(), QString()}
                          .join(QLatin1Char('|')) +
                      QLatin1Char('|');
        const QString chave = texto.trimmed().toUpper();
        if (chave.isEmpty())
            continue;
        if (vistas.contains(chave))
            esperadas.push_back(linhas.size());
        else
            vistas.insert(chave);
    }
    ASSERT_GT(esperadas.size(), 20u);
    valida(linhas);
    std::vector<qint64> repetidas;
    for (const Critica &c :
         criticasCom(s("E- Os dados de identificação do registro estão coincidentes (chave duplicada). Linha")))
        repetidas.push_back(c.linha);
    EXPECT_EQ(repetidas, esperadas);
}

// A file validated in memory keeps its read keys by the places of their lines and reads an earlier
// line again to confirm a repeated key; the same lines validated from a list keep the keys whole.
// Both give the same critiques, line by line: keys that differ only in letter case or blanks,
// every kind of line break, more keys than the first table holds, codes never used.
TEST_F(ValidadorTeste, ChavesConfirmadasNoArquivoDaoAsCriticasDasChavesInteiras)
{
    std::mt19937_64 aleatorio(17);
    const char *quebras[] = {"\r\n", "\n", "\r"};
    const auto lista = [](const TValidadorZET &pValidador) {
        QStringList l;
        for (int i = 0; i < pValidador.Criticas()->Count(); ++i) {
            const TCritica *c = pValidador.Criticas()->getItem(i);
            l << QStringLiteral("%1 %2 %3: %4")
                     .arg(static_cast<qint64>(c->NumLinhaArquivo()))
                     .arg(c->IdRegistro(), c->NomeCampo(), c->MensagemErro());
        }
        return l;
    };
    for (int caso = 0; caso < 2; ++caso) {
        QStringList linhas{abertura()};
        const int qtd = caso == 0 ? 300 : 15000;
        for (int i = 0; i < qtd; ++i) {
            QString cod = QStringLiteral("%1%2").arg(aleatorio() % 2 ? QLatin1Char('p') : QLatin1Char('P'))
                              .arg(aleatorio() % (caso == 0 ? 150 : 30000));
            if (aleatorio() % 10 == 0)
                cod = QLatin1Char(' ') + cod + QLatin1Char(' ');
            if (aleatorio() % 20 == 0)
                cod += QStringLiteral("ß");
            linhas << participante(qPrintable(cod));
        }
        QByteArray conteudo;
        for (const QString &l : linhas)
            conteudo += text::toWin1252(l) + quebras[aleatorio() % 3];
        const QString caminho = test::tempDir() + QStringLiteral("/confirmadas%1.txt").arg(caso);
        {
            QFile f(caminho);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(conteudo);
        }
        // The keys of the file are kept by place, as the run's table shows at each line.
        qint64 maxPorLugar = 0;
        TValidadorZET doArquivo;
        doArquivo.OnLeuRegistro = [&](TInterfaceRegistro *) {
            const TChavesConfirmadas *c = registro("0150")->RefRegistroRunTime->ChavesConfirmadasLidas();
            maxPorLugar = std::max<qint64>(maxPorLugar, c ? c->Count() : -1);
        };
        doArquivo.validarArquivo(&ctx, caminho, false);
        EXPECT_TRUE(ctx.ValidacaoEmMemoria);
        EXPECT_GT(maxPorLugar, caso == 0 ? 100 : 8192);
        const QStringList criticasDoArquivo = lista(doArquivo);
        EXPECT_GT(criticasDoArquivo.filter(s("(chave duplicada). Linha")).size(), qtd / 10);
        TValidadorZET daLista;
        qint64 maxInteiras = 0;
        daLista.OnLeuRegistro = [&](TInterfaceRegistro *) {
            const TTabelaVirtual *t = registro("0150")->RefRegistroRunTime->ListChavesLidas();
            maxInteiras = std::max<qint64>(maxInteiras, t ? static_cast<qint64>(t->Count()) : -1);
        };
        daLista.validarArquivo(&ctx, linhas);
        EXPECT_GT(maxInteiras, 100);
        EXPECT_EQ(criticasDoArquivo.join(QLatin1Char('\n')), lista(daLista).join(QLatin1Char('\n'))) << caso;
    }
}

// A key of four fields (H030) looked up as Latin-1 bytes when its characters allow, as a text
// otherwise: parts of lower and upper case letters, accented ones, letters whose upper case leaves
// Latin-1 (ß, ÿ, µ) or that come from bytes 80 to 9F (Ÿ, š), the separator's own letter (ø, Ø)
// inside a part, blanks and empty parts. The lines whose key repeats are the same in memory (by
// place, bytes where they can) as from a list (whole texts), and those the keys' texts give.
TEST_F(ValidadorTeste, ChaveEmBytesLatin1DaAsRespostasDaChaveDeTexto)
{
    const char *partes[] = {"",   " ",  "a",  "A",   "à",  "À",  "ß",   "SS", "ss", "ÿ",  "Ÿ",  "µ",  "š",
                            "Š",  "øb", "Øb", "aø",  "b",  " a ", "a b", "ç",  "Ç",  "1",  "é9", "É9"};
    const int n = static_cast<int>(std::size(partes));
    std::mt19937 gerador(147);
    std::uniform_int_distribution<int> parte(0, n - 1), posse(0, 2);
    QStringList linhas{abertura(), inventario("100,00")};
    QSet<QString> vistas;
    std::vector<qint64> esperadas;
    const auto acrescenta = [&](const char *pPosse, const char *pPart, const char *pItem, const char *pUnid) {
        linhas << linha({"H030", pPosse, pPart, "0", "", pItem, pUnid, "10,00", "10,000", "100,00", "", "", "", "",
                         "", ""});
        QString chave;
        for (const char *p : {pPosse, pPart, pItem, pUnid}) {
            if (!chave.isEmpty())
                chave += QChar(kSeparadorChaveAgrupador);
            chave += s(p).trimmed();
        }
        chave = chave.toUpper();
        if (chave.isEmpty())
            return;
        if (vistas.contains(chave))
            esperadas.push_back(linhas.size());
        else
            vistas.insert(chave);
    };
    // The separator's letter inside a part meets a key of more parts; an empty first part adds
    // no separator.
    acrescenta("0", "aøb", "", "UN");
    acrescenta("0", "a", "bø", "UN");
    acrescenta("", "", "a", "");
    acrescenta("", "A", "", "");
    acrescenta("", "", "", "");
    acrescenta("", "", "", "");
    acrescenta("0", "ß", "", "");
    acrescenta("0", "SS", "", "");
    const char *posses[] = {"0", "", "1"};
    for (int i = 0; i < 1500; ++i)
        acrescenta(posses[posse(gerador)], partes[parte(gerador)], partes[parte(gerador)], partes[parte(gerador)]);
    ASSERT_GT(esperadas.size(), 100u);
    const auto repetidas = [](const TValidadorZET &pValidador) {
        std::vector<qint64> r;
        for (int i = 0; i < pValidador.Criticas()->Count(); ++i) {
            const TCritica *c = pValidador.Criticas()->getItem(i);
            if (c->MensagemErro().contains(s("(chave duplicada). Linha")))
                r.push_back(static_cast<qint64>(c->NumLinhaArquivo()));
        }
        return r;
    };
    TValidadorZET doArquivo;
    doArquivo.validarArquivo(&ctx, grava(linhas), false);
    EXPECT_TRUE(ctx.ValidacaoEmMemoria);
    EXPECT_NE(registro("H030")->RefRegistroRunTime->ChavesConfirmadasLidas(), nullptr);
    TValidadorZET daLista;
    daLista.validarArquivo(&ctx, linhas);
    EXPECT_EQ(repetidas(doArquivo), esperadas);
    EXPECT_EQ(repetidas(daLista), esperadas);
}

TEST_F(ValidadorTeste, FormatoInvalidoEhCriticaEstruturalDoCampo)
{
    valida({abertura(), linha({"H020", "01", "31022024", "100,0", "", "", "", "", "", "", "", ""})});
    const auto dt = criticasDoCampo("H020", "DT_INV");
    ASSERT_EQ(dt.size(), 1u) << todas().toStdString();
    EXPECT_EQ(dt[0].mensagem, s("E- O formato deste campo não confere com o estabelecido no leiaute (data)."));
    EXPECT_EQ(dt[0].linha, 2);
    const auto vl = criticasDoCampo("H020", "VL_ESTQ");
    ASSERT_EQ(vl.size(), 1u);
    EXPECT_EQ(vl[0].mensagem, s("E- O formato deste campo não confere com o estabelecido no leiaute (numérico)."));
}

// --- check digits --------------------------------------------------------------------------------

TEST_F(ValidadorTeste, DigitoVerificadorEArquivoDeTeste)
{
    const QString falha = s("B- O conteúdo informado não atende a regra de formação deste campo. ");
    struct Caso
    {
        const char *ie0000;
        const char *cnpj0150;
        bool critica;
    } casos[] = {
        {"00000000000000", "11222333000181", false}, // a valid CNPJ
        {"00000000000000", "11222333000180", true},  // a wrong check digit
        {"00000000000000", "11111111111111", false}, // equal digits in a test file
        {"999999999", "00000000000000", false},      // a test file marked by nine equal digits
        {"12345", "11111111111111", true},           // equal digits outside a test file
        {"12345", "00000000000000", true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.ie0000) + " " + c.cnpj0150);
        v.Criticas()->Clear();
        valida({abertura("00000000000000", c.ie0000), participante("P1", c.cnpj0150)});
        const auto cr = criticasDoCampo("0150", "CNPJ");
        ASSERT_EQ(cr.size(), c.critica ? 1u : 0u) << todas().toStdString();
        if (c.critica) {
            EXPECT_EQ(cr[0].mensagem, falha);
        }
    }
}

TEST_F(ValidadorTeste, InscricaoEstadualDoRegistro0000SoPassaComCnpjOuCpfDeTeste)
{
    // A run of equal digits in the IE of 0000 passes only with a CNPJ of equal digits.
    valida({abertura("11222333000181", "00000000000000")});
    ASSERT_EQ(criticasDoCampo("0000", "IE").size(), 1u) << todas().toStdString();
    v.Criticas()->Clear();
    valida({abertura("00000000000000", "00000000000000")});
    EXPECT_TRUE(criticasDoCampo("0000", "IE").empty()) << todas().toStdString();
}

TEST_F(ValidadorTeste, FalhaDeDigitoEncerraAsFuncoesDoCampo)
{
    // The CNPJ of 0000 has a check digit and a rule against the application's CNPJ.
    ctx.DadosAplicacao().PerfilValidacao = QLatin1Char('A');
    QStringList pedidos;
    v.OnRecuperaDadosAplicacao = [&](const QString &nome, const QString &, TValor &valor) {
        pedidos << nome;
        valor = TValor{QLatin1Char('C'), s("99999999000191"), 0};
    };
    const QString regra = s("E- O CNPJ informado difere do CNPJ do contribuinte cadastrado. ");
    valida({abertura("11222333000180", "00000000000000")});
    auto cr = criticasDoCampo("0000", "CNPJ");
    ASSERT_EQ(cr.size(), 1u) << todas().toStdString();
    EXPECT_EQ(cr[0].mensagem, s("B- O conteúdo informado não atende a regra de formação deste campo. "));

    v.Criticas()->Clear();
    valida({abertura("11222333000181", "00000000000000")});
    cr = criticasDoCampo("0000", "CNPJ");
    ASSERT_EQ(cr.size(), 1u) << todas().toStdString();
    EXPECT_EQ(cr[0].mensagem, regra);
    // The IE check asked the application for the fiscal period.
    EXPECT_TRUE(pedidos.contains(s("periodoFiscal")));
}

// --- value lists and keys ------------------------------------------------------------------------

TEST_F(ValidadorTeste, ListaUnicaEChaveQueDiferemSoNaCaixa)
{
    valida({abertura(), participante("P1"), participante("P1"), participante("p1")});
    const auto lista = criticasDoCampo("0150", "COD_PART");
    ASSERT_EQ(lista.size(), 1u) << todas().toStdString();
    EXPECT_EQ(lista[0].mensagem, s("E- Os dados de identificação do registro estão coincidentes (chave duplicada). "));
    EXPECT_EQ(lista[0].linha, 3);
    // The record key is compared in upper case: line 4 ("p1") repeats line 2.
    const auto chave = criticasCom(s("E- Os dados de identificação do registro estão coincidentes (chave duplicada). Linha"));
    ASSERT_EQ(chave.size(), 2u) << todas().toStdString();
    EXPECT_EQ(chave[0].mensagem,
              s("E- Os dados de identificação do registro estão coincidentes (chave duplicada). Linha 0150:Tabela de "
                "Cadastro do Participante"));
    EXPECT_EQ(chave[0].linha, 3);
    EXPECT_EQ(chave[1].linha, 4);
    EXPECT_TRUE(chave[1].campo.isEmpty());
}

TEST_F(ValidadorTeste, ListaOrdenadaAceitaValoresCrescentes)
{
    TFuncaoCampoZET *f = campo("0200", "COD_ITEM")->Funcao();
    f->UnicidadeLista = false;
    f->OrdenadoLista = true;
    auto item = [](const char *cod) { return linha({"0200", cod, "ITEM", "", "UN", "", ""}); };
    valida({abertura(), item("A1"), item("A1"), item("B2"), item("A9"), item("C3")});
    const auto cr = criticasDoCampo("0200", "COD_ITEM");
    ASSERT_EQ(cr.size(), 1u) << todas().toStdString();
    EXPECT_EQ(cr[0].mensagem, s("F- Os valores informados não estão em ordem crescente. "));
    EXPECT_EQ(cr[0].linha, 5);
}

// A value of a field with a list of allowed values must be one whole item of that list: a part
// of an item, an item with more around it, or two items together are not in it.
TEST_F(ValidadorTeste, ValorDaListaSoValeComoItemInteiro)
{
    const QString msg = campo("0000", "COD_CTD")->MsgValorPadrao;
    ASSERT_FALSE(msg.isEmpty());
    v.setLimpaCriticasCadaValidacao(true);
    struct Caso
    {
        const char *valor;
        bool naLista;
    };
    const Caso casos[] = {{"10", true}, {"20", true}, {"30", true},  {"1", false},  {"0", false},
                          {"100", false}, {"01", false}, {"2030", false}, {"30 ", false}, {"x", false}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.valor);
        valida({linha({"0000", "LFPD", "01012024", "31012024", "EMPRESA TESTE", "00000000000000", "DV",
                       "00000000000000", "5300108", "", "", "", "0100", "0", c.valor, "1058", "", "", "", ""})});
        size_t foraDaLista = 0;
        for (const Critica &cr : criticasDoCampo("0000", "COD_CTD"))
            foraDaLista += cr.mensagem == msg;
        EXPECT_EQ(foraDaLista, c.naLista ? 0u : 1u) << todas().toStdString();
    }
}

TEST_F(ValidadorTeste, CodigoDaListaNuncaUsadoNoFimDoArquivo)
{
    valida({abertura(), participante("P01"), participante("P02")});
    const auto cr = criticasCom(s("E- Este código da tabela deve constar"));
    ASSERT_EQ(cr.size(), 1u) << todas().toStdString();
    EXPECT_EQ(cr[0].mensagem,
              s("E- Este código da tabela deve constar em algum registro documental, e vice-versa.  Linha: 0150: "
                "Tabela de Cadastro do Participante; campo 2: ") +
                  campo("0150", "COD_PART")->Descricao + s(";´primeira ocorrência: P01"));
    EXPECT_EQ(cr[0].linha, 3);
    EXPECT_TRUE(cr[0].registro.isEmpty());
}

// --- grouping functions --------------------------------------------------------------------------

TEST_F(ValidadorTeste, AgrupadorSoContaComCondicaoExatamenteT)
{
    TFuncaoAgrupador *g = campo("H030", "VL_ITEM")->Funcao()->Agrupadores()->getItem(0);
    ASSERT_EQ(g->Nome, s("ESTOQUE_NCM"));
    for (const char *condicao : {"t", "T"}) {
        SCOPED_TRACE(condicao);
        g->CondicaoFz = noTexto(g->ExpressionFzs(), s("condicao ") + s(condicao), s(condicao));
        valida({abertura(), inventario("100,00"), itemInventario()});
        TrtValoresAgrupador *a = ctx.ContextoRunTime().ListaValoresAgrupador().getItem(s("ESTOQUE_NCM"));
        const qint64 chaves = a ? a->Count() : 0;
        EXPECT_EQ(chaves, *condicao == 'T' ? 1 : 0);
    }
}

TEST_F(ValidadorTeste, IncrementoDoAgrupadorSomaONumeroDoValorNaoOTexto)
{
    TFuncaoAgrupador *g = campo("H030", "VL_ITEM")->Funcao()->Agrupadores()->getItem(0);
    ASSERT_EQ(g->OperacaoAgrupador, oaIncremento);
    ctx.traduzExpressoes_NomeParaCodigo(false);
    const struct
    {
        const char *nome;
        TValor valor;
        bool conta;        // the key gets an entry
        long double total; // its total after two lines
    } casos[] = {
        {"texto que parece número", TValor{QLatin1Char('C'), s("12"), 0}, true, 0},
        {"texto com número junto", TValor{QLatin1Char('C'), s("12"), 5}, true, 10},
        {"número", TValor{QLatin1Char('N'), s("12,50"), 12.5L}, true, 25},
        {"texto vazio", TValor{QLatin1Char('N'), QString(), 7}, false, 0},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        auto no = std::make_unique<TExpFz>(&g->ExpressionFzs(), s("soma ") + s(c.nome));
        no->fValor = c.valor;
        g->SomaFz = g->ExpressionFzs().add(std::move(no));
        valida({abertura(), inventario("200,00"), itemInventario("I1"), itemInventario("I2")});
        TrtValoresAgrupador *a = ctx.ContextoRunTime().ListaValoresAgrupador().getItem(g->Nome);
        const qint64 chaves = a ? a->Count() : 0;
        EXPECT_EQ(chaves, c.conta ? 1 : 0);
        if (a && c.conta) {
            a->processarOcorrenciasAgrupador([&](const QString &, const QString &, long double n, bool &) {
                EXPECT_NEAR(static_cast<double>(n), static_cast<double>(c.total), 1e-9);
            });
        }
    }
}

// A new inventory closes the group of items: the sum of the items' field starts again, and the
// accumulator of the field is emptied only when it is cleared at its own record's break.
TEST_F(ValidadorTeste, QuebraDoGrupoLimpaASomaEOAgrupadorDoCampoDoRegistroFechado)
{
    TCampoZET *vlItem = campo("H030", "VL_ITEM");
    TFuncaoAgrupador *g = vlItem->Funcao()->Agrupadores()->getItem(0);
    ASSERT_EQ(g->OperacaoAgrupador, oaIncremento);
    const QStringList linhas = {abertura(),           inventario("300,00"), itemInventario("I1"),
                                itemInventario("I2"), inventario("100,00"), itemInventario("I3")};
    auto total = [&] {
        long double t = 0;
        if (TrtValoresAgrupador *a = ctx.ContextoRunTime().ListaValoresAgrupador().getItem(g->Nome))
            a->processarOcorrenciasAgrupador([&](const QString &, const QString &, long double n, bool &) { t += n; });
        return t;
    };
    const struct
    {
        bool limpaNaQuebra;
        const char *registroDaQuebra;
        int itens; // the items the accumulator holds at the end
    } casos[] = {{false, "", 3}, {true, "", 1}, {true, "H020", 3}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.limpaNaQuebra);
        SCOPED_TRACE(c.registroDaQuebra);
        g->LimpaNaQuebra = c.limpaNaQuebra;
        g->IdRegistroDaQuebra = s(c.registroDaQuebra);
        vlItem->RefCampoRunTime->setValorAcumulado(-1);
        valida(linhas);
        EXPECT_NEAR(static_cast<double>(total()), 100.0 * c.itens, 1e-9);
        // The sum of the field holds the items since the last break only.
        EXPECT_NEAR(static_cast<double>(vlItem->RefCampoRunTime->ValorAcumulado()), 100.0, 1e-9);
    }
}

TEST_F(ValidadorTeste, AgrupadorQueNenhumaRegraLeSoEhGuardadoQuandoPedido)
{
    // ESTOQUE_NCM is read by no rule of the test layout.
    // A run of the automatic calculations keeps it unless its caller asked for that run too.
    const struct
    {
        bool soLidos;
        bool calculosAutomaticos;
        bool soLidosNosCalculos;
        bool guardado;
    } casos[] = {{false, false, false, true}, {true, false, false, false}, {true, true, false, true},
                 {true, true, true, false},   {false, true, true, true},   {true, false, true, false}};
    for (const auto &c : casos) {
        SCOPED_TRACE(std::to_string(c.soLidos) + std::to_string(c.calculosAutomaticos) + std::to_string(c.soLidosNosCalculos));
        ctx.DadosAplicacao().ExecutandoCalculosAutomaticos = c.calculosAutomaticos;
        v.setSoAgrupadoresLidos(c.soLidos);
        v.setSoAgrupadoresLidosNosCalculos(c.soLidosNosCalculos);
        valida({abertura(), inventario("100,00"), itemInventario()});
        TrtValoresAgrupador *a = ctx.ContextoRunTime().ListaValoresAgrupador().getItem(s("ESTOQUE_NCM"));
        EXPECT_EQ(a != nullptr && a->Count() > 0, c.guardado);
        // Outside a run the routine of the field stores it whatever the flag says.
        campo("H030", "VL_ITEM")->setAsString(s("10,00"));
        v.processaAgrupadores(campo("H030", "VL_ITEM"), QString());
        a = ctx.ContextoRunTime().ListaValoresAgrupador().getItem(s("ESTOQUE_NCM"));
        EXPECT_TRUE(a != nullptr && a->Count() > 0);
    }
}

// The import's sequence on one validator: a validation pass that keeps only the accumulators the
// rules read, then the pass of the automatic calculations, which must find every one of them fed
// with the whole file, as when the first pass kept them all.
TEST_F(ValidadorTeste, PassagemDosCalculosAutomaticosAposValidacaoSoDosLidosTemTodosOsAgrupadores)
{
    const QStringList linhas = {abertura(), inventario("100,00"), itemInventario("I1"), itemInventario("I2")};
    auto totais = [&](bool soLidosNaValidacao, bool soLidosNoCalculo) {
        v.setLimpaCriticasCadaValidacao(true);
        ctx.DadosAplicacao().ExecutandoCalculosAutomaticos = false;
        v.setSoAgrupadoresLidos(soLidosNaValidacao);
        valida(linhas);
        ctx.DadosAplicacao().ExecutandoCalculosAutomaticos = true;
        v.setSoAgrupadoresLidos(soLidosNoCalculo);
        valida(linhas);
        ctx.DadosAplicacao().ExecutandoCalculosAutomaticos = false;
        QStringList r;
        TrtListaValoresAgrupador &l = ctx.ContextoRunTime().ListaValoresAgrupador();
        for (const char *nome : {"ESTOQUE_NCM", "DOCS_C020", "TOTAL_CFOP"})
            if (TrtValoresAgrupador *a = l.getItem(s(nome)))
                a->processarOcorrenciasAgrupador([&](const QString &k, const QString &t, long double n, bool &) {
                    r << s(nome) + QLatin1Char(' ') + k + QLatin1Char('=') + t + QString::number(double(n));
                });
        return r;
    };
    const QStringList esperado = totais(false, false);
    ASSERT_FALSE(esperado.isEmpty());
    EXPECT_EQ(totais(true, false), esperado);
    EXPECT_EQ(totais(true, true), esperado);
}

// The import's sequence again, its second pass a read of the validated file whose handler feeds a
// field's accumulators: that read is a run of the automatic calculations and stores every one, as
// its own flags say. What the validation pass before told of its accumulators (and of the run-time
// fields they read, rebuilt since) is not taken for this run.
TEST_F(ValidadorTeste, LeituraDeArquivoValidadoNosCalculosAposValidacaoSoDosLidosGuardaOsAgrupadores)
{
    const QStringList linhas = {abertura(), inventario("100,00"), itemInventario()};
    v.setSoAgrupadoresLidos(true);
    valida(linhas);
    TrtValoresAgrupador *a = ctx.ContextoRunTime().ListaValoresAgrupador().getItem(s("ESTOQUE_NCM"));
    ASSERT_FALSE(a != nullptr && a->Count() > 0) << "the validation pass keeps only the accumulators read";

    int alimentados = 0;
    v.OnLeuRegistro = [&](TInterfaceRegistro *i) {
        if (i->RegistroZET()->Id() == s("H030")) {
            v.processaAgrupadores(campo("H030", "VL_ITEM"), QString());
            ++alimentados;
        }
    };
    ctx.DadosAplicacao().ExecutandoCalculosAutomaticos = true;
    const bool lido = v.validarArquivo(&ctx, grava(linhas), true);
    ctx.DadosAplicacao().ExecutandoCalculosAutomaticos = false;
    EXPECT_TRUE(lido) << todas().toStdString();
    EXPECT_EQ(alimentados, 1);
    a = ctx.ContextoRunTime().ListaValoresAgrupador().getItem(s("ESTOQUE_NCM"));
    EXPECT_TRUE(a != nullptr && a->Count() > 0);
}

// In the development environment the run ends with a dump of every accumulator: a caller that
// asked to keep only the read ones still gets them all there.
TEST_F(ValidadorTeste, AgrupadorNaoLidoEhGuardadoParaODespejoDeDesenvolvimento)
{
    QFile marcador(TContextoZET::arquivoDesenvolvimento());
    ASSERT_TRUE(marcador.open(QIODevice::WriteOnly));
    marcador.close();
    struct Remove
    {
        ~Remove() { QFile::remove(TContextoZET::arquivoDesenvolvimento()); }
    } remove;
    v.setSoAgrupadoresLidos(true);
    valida({abertura(), inventario("100,00"), itemInventario()});
    TrtValoresAgrupador *a = ctx.ContextoRunTime().ListaValoresAgrupador().getItem(s("ESTOQUE_NCM"));
    EXPECT_TRUE(a != nullptr && a->Count() > 0);
    QFile despejo(AppPaths::privateScratchDir() + s("/agrupadores.txt"));
    ASSERT_TRUE(despejo.open(QIODevice::ReadOnly));
    EXPECT_TRUE(text::fromWin1252(despejo.readAll()).contains(s("Agrupador: ESTOQUE_NCM")));
}

// An accumulator no rule reads is left unrun only where its expressions cannot fail: a field it
// reads as a number that holds none (a bad line before left it there) ends the run exactly as when
// every accumulator is stored, and the rest of the run is the same too.
TEST_F(ValidadorTeste, AgrupadorNaoLidoTerminaComoOsGuardadosQuandoUmCampoNaoTemNumero)
{
    TFuncaoAgrupador *g = campo("H030", "VL_ITEM")->Funcao()->Agrupadores()->getItem(0);
    ASSERT_EQ(g->Nome, s("ESTOQUE_NCM"));
    ctx.traduzExpressoes_NomeParaCodigo(false);
    TExpFzs &nos = g->ExpressionFzs();
    // What is summed: the inventory's total, of the H020 line before.
    g->SomaFz = nos.add(std::make_unique<TExpFz_Fator_RegCmp>(&nos, s("H020.VL_ESTQ"),
                                                              ctx.Campos().indexOf(s("H020"), s("VL_ESTQ"))));
    const struct
    {
        const char *vlEstq;
        const char *indPosse; // 0: the accumulator's condition holds
        bool falha;
    } casos[] = {
        {"100,00", "0", false}, {"abc", "0", true}, {"abc", "1", false}, {"", "0", false}, {"12x", "0", true},
    };
    auto executa = [&](const char *vlEstq, const char *indPosse, bool soLidos, bool &falhou) {
        v.setSoAgrupadoresLidos(soLidos);
        v.setLimpaCriticasCadaValidacao(true);
        const QStringList linhas = {
            abertura(), inventario(vlEstq),
            linha({"H030", indPosse, "", "0", "", "I1", "UN", "10,00", "10,000", "100,00", "", "", "", "", "", ""}),
            linha({"H030", indPosse, "", "0", "", "I2", "UN", "10,00", "10,000", "100,00", "", "", "", "", "", ""})};
        falhou = false;
        QString r;
        try {
            r = valida(linhas) ? s("válido\n") : s("inválido\n");
        } catch (const std::exception &e) {
            falhou = true;
            r = s("falha: ") + QString::fromUtf8(e.what()) + QLatin1Char('\n');
        }
        r += todas();
        // A failure of an expression ends the run with a critique of its own.
        falhou = falhou || r.contains(s("Falha no processo de validação"));
        return r;
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(std::string(c.vlEstq) + " / " + c.indPosse);
        bool falhouGuardando = false;
        bool falhouSoLidos = false;
        const QString guardando = executa(c.vlEstq, c.indPosse, false, falhouGuardando);
        const QString soLidos = executa(c.vlEstq, c.indPosse, true, falhouSoLidos);
        EXPECT_EQ(falhouGuardando, c.falha) << guardando.toStdString();
        EXPECT_EQ(soLidos, guardando);
        EXPECT_EQ(falhouSoLidos, falhouGuardando);
    }
}

// --- rules ---------------------------------------------------------------------------------------

class RegrasTeste : public ValidadorTeste
{
protected:
    void SetUp() override
    {
        ValidadorTeste::SetUp();
        // These rules are built as node lists, with no name form for a run to translate.
        ctx.ExpressoesTraduzidas = true;
    }
    // A rule on H020.VL_ESTQ whose expression is node pRaiz of H020's list.
    TRegra *regraEmVlEstq(int pRaiz, const char *mensagemGeral = "")
    {
        auto cond = std::make_unique<TCondicao>();
        TRegra *r = cond->addRegra();
        r->Nome = s("Regra de teste");
        r->TipoValidacao = s("V");
        r->PerfilValidacao = s("e");
        r->Obrigatoriedade = s("D");
        r->RegraGeral = s("REGRA DE TESTE");
        r->RegraGeralFz = pRaiz;
        r->MensagemGeral = s(mensagemGeral);
        campo("H020", "VL_ESTQ")->Funcao()->setCondicao(std::move(cond));
        return r;
    }
    TExpFzs &nos() { return registro("H020")->ExpressionFzs(); }
};

TEST_F(RegrasTeste, TresFatoresFalsosDaoTresCriticas)
{
    TExpFzs &l = nos();
    const int falso = noTexto(l, s("falso de teste"), s("F"));
    const int f1 = l.add(std::make_unique<TExpFz_Fator_Factor>(&l, s("FATOR TESTE 1"), 0));
    const int f2 = l.add(std::make_unique<TExpFz_Fator_Factor>(&l, s("FATOR TESTE 2"), 1));
    const int f3 = l.add(std::make_unique<TExpFz_Fator_Factor>(&l, s("FATOR TESTE 3"), 2));
    const int ou23 = l.add(std::make_unique<TExpFz_OR>(&l, s("F2 OR F3 TESTE"), f2, f3));
    const int raiz = l.add(std::make_unique<TExpFz_OR>(&l, s("F1 OR F2 OR F3 TESTE"), f1, ou23));
    TRegra *r = regraEmVlEstq(raiz, "E- Mensagem geral. ");
    for (const char *id : {"F1", "F2", "F3"})
        r->addFator(std::make_unique<TFator>(s(id), s("FALSO ") + s(id), QString(), falso, s("E- Fator ") + s(id) + s(". "),
                                             QString()));
    valida({abertura(), inventario("100,00")});
    const auto cr = criticasCom(s("E- Fator"));
    ASSERT_EQ(cr.size(), 3u) << todas().toStdString();
    EXPECT_EQ(cr[0].mensagem, s("E- Fator F1. "));
    EXPECT_EQ(cr[2].mensagem, s("E- Fator F3. "));
    EXPECT_EQ(cr[1].registro, s("H020"));
    EXPECT_EQ(cr[1].campo, s("VL_ESTQ"));
    EXPECT_EQ(cr[1].linha, 2);
    EXPECT_TRUE(criticasCom(s("E- Mensagem geral")).empty());
    for (int i = 0; i < v.Criticas()->Count(); ++i)
        if (v.Criticas()->getItem(i)->MensagemErro() == s("E- Fator F2. ")) {
            EXPECT_EQ(v.Criticas()->getItem(i)->RegraErro(), s("Regra de teste\r\nRegra de teste (Fator F2)\r\nFALSO F2"));
        }
}

// Whether a rule runs follows the application's letters and the rule's own from run to run,
// though it is not searched again on every line: letters replaced or changed in place count.
TEST_F(RegrasTeste, RegraRodaConformeAsLetrasDeCadaExecucao)
{
    TRegra *r = regraEmVlEstq(noTexto(nos(), s("falso de teste"), s("F")), "E- Aplicável. ");
    int chamadas = 0;
    bool executaPedido = false;
    v.OnExecutaRegraValidacao = [&](TRegistroZET *, TCampoZET *, TCondicao *, TRegra *pRegra, bool &pExecuta) {
        if (pRegra == r) {
            ++chamadas;
            executaPedido = pExecuta;
        }
    };
    TDadosAplicacao &dados = ctx.DadosAplicacao();
    const struct
    {
        const char *passo;
        std::function<void()> faz;
        int chamadas;  // lines the rule was offered on (two H020 lines)
        bool executa;  // what it was offered with
        size_t criticas;
    } casos[] = {
        {"letras de todos", [] {}, 2, true, 2},
        {"outro perfil", [&] { dados.PerfilValidacao = QLatin1Char('A'); }, 0, false, 0},
        {"perfil de volta", [&] { dados.PerfilValidacao = QLatin1Char('e'); }, 2, true, 2},
        {"outra obrigatoriedade", [&] { dados.Obrigatoriedade = QLatin1Char('X'); }, 2, false, 0},
        {"obrigatoriedade acrescentada no lugar", [&] { r->Obrigatoriedade.append(QLatin1Char('X')); }, 2, true, 2},
        {"tipo da regra trocado", [&] { r->TipoValidacao = s("I"); }, 0, false, 0},
        {"tipo da regra mudado no lugar", [&] { r->TipoValidacao[0] = QLatin1Char('V'); }, 2, true, 2},
        {"outro tipo de validação", [&] { dados.TipoValidacao = QLatin1Char('I'); }, 0, false, 0},
        {"perfil da regra acrescentado",
         [&] {
             r->PerfilValidacao += QLatin1Char('A');
             dados.TipoValidacao = QLatin1Char('V');
             dados.PerfilValidacao = QLatin1Char('A');
         },
         2, true, 2},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.passo);
        c.faz();
        chamadas = 0;
        executaPedido = false;
        v.Criticas()->Clear();
        valida({abertura(), inventario("100,00"), inventario("200,00")});
        EXPECT_EQ(chamadas, c.chamadas);
        EXPECT_EQ(executaPedido, c.executa);
        EXPECT_EQ(criticasCom(s("E- Aplicável")).size(), c.criticas) << todas().toStdString();
    }
}

TEST_F(RegrasTeste, RegraSemMensagemPedeQueSeDefinaUma)
{
    regraEmVlEstq(noTexto(nos(), s("falso de teste"), s("F")));
    valida({abertura(), inventario("100,00")});
    const auto cr = criticasCom(s("Falta definir"));
    ASSERT_EQ(cr.size(), 1u) << todas().toStdString();
    EXPECT_EQ(cr[0].mensagem, s("Falta definir mensagem de erro para regra \"Regra de teste\""));
}

TEST_F(RegrasTeste, RegraQueFalhaEncerraAValidacaoEmSilencio)
{
    regraEmVlEstq(noTexto(nos(), s("nao logico"), s("X")));
    QStringList mensagens;
    v.OnMensagemAcompanhamento = [&](const QString &m) { mensagens << m; };
    int lidos = 0;
    v.OnLeuRegistro = [&](TInterfaceRegistro *) { ++lidos; };
    EXPECT_FALSE(valida({abertura(), inventario("100,00"), inventario("200,00"), itemInventario()}));
    const auto cr = criticasDoCampo("H020", "VL_ESTQ");
    ASSERT_EQ(cr.size(), 1u) << todas().toStdString();
    EXPECT_EQ(cr[0].linha, 2);
    EXPECT_EQ(v.Criticas()->getItem(v.Criticas()->Count() - 1)->RegraErro(), s("Regra de teste\r\nREGRA DE TESTE"));
    EXPECT_EQ(lidos, 1); // the run stopped on line 2
    EXPECT_EQ(mensagens, QStringList({s("> Início do Processo de Validação"), s("--> Validando o arquivo \"arquivo.txt\"")}));
    EXPECT_EQ(v.ArquivoCSV(), nullptr);
}

TEST_F(RegrasTeste, DivisaoNaValidacaoCortaEmDirecaoAoZero)
{
    // 2/3 on a field of two decimals is 0,66 inside a run (0,67 outside it).
    for (const char *esperado : {"0,66", "0,67"}) {
        SCOPED_TRACE(esperado);
        TExpFzs &l = nos();
        const int dois = l.add(std::make_unique<TExpFz_Cnt>(&l, s("2")));
        const int tres = l.add(std::make_unique<TExpFz_Cnt>(&l, s("3")));
        const int razao = l.add(std::make_unique<TExpFz_Tdv>(&l, s("2/3"), dois, tres));
        const int alvo = l.add(std::make_unique<TExpFz_Cnt>(&l, s(esperado)));
        const int raiz = l.add(std::make_unique<TExpFz_Req>(&l, s("2/3=") + s(esperado), razao, alvo));
        regraEmVlEstq(raiz, "E- Quociente. ");
        v.Criticas()->Clear();
        valida({abertura(), inventario("100,00")});
        EXPECT_EQ(criticasCom(s("E- Quociente")).size(), std::string(esperado) == "0,66" ? 0u : 1u)
            << todas().toStdString();
        // Outside a run the same list rounds halves to even and nearest.
        l.ClearValues();
        EXPECT_EQ(l.execute(razao, campo("H020", "VL_ESTQ"), nullptr).ValueS, s("0,67"));
    }
}

TEST_F(ValidadorTeste, NumeroInvalidoEncerraAValidacaoComMensagemEmPortugues)
{
    // VL_ESTQ fails its format test, and the obligation rule of H020 still reads it as a number.
    ctx.DadosAplicacao().PerfilValidacao = QLatin1Char('A');
    EXPECT_FALSE(valida({abertura(), inventario("1X"), itemInventario(), s("|H990|4|")}));
    const TCritica *ultima = v.Criticas()->getItem(v.Criticas()->Count() - 1);
    ASSERT_NE(ultima, nullptr);
    EXPECT_EQ(ultima->MensagemErro(),
              s("Falha no processo de validação.\r\n     Mensagem: Erro de conversão na posição 2 de \"1X\""))
        << todas().toStdString();
    EXPECT_EQ(ultima->NumLinhaArquivo(), 2u);
}

TEST_F(RegrasTeste, HandlerPodeDesligarUmaRegra)
{
    regraEmVlEstq(noTexto(nos(), s("falso de teste"), s("F")), "E- Falhou. ");
    int chamadas = 0;
    v.OnExecutaRegraValidacao = [&](TRegistroZET *r, TCampoZET *c, TCondicao *, TRegra *, bool &executa) {
        ++chamadas;
        EXPECT_EQ(r->Id(), s("H020"));
        EXPECT_EQ(c->Nome(), s("VL_ESTQ"));
        EXPECT_TRUE(executa);
        executa = false;
    };
    valida({abertura(), inventario("100,00")});
    EXPECT_EQ(chamadas, 1);
    EXPECT_TRUE(criticasCom(s("E- Falhou")).empty()) << todas().toStdString();
}

// --- obligatory records --------------------------------------------------------------------------

class ObrigatoriosTeste : public ValidadorTeste
{
protected:
    void SetUp() override
    {
        ValidadorTeste::SetUp();
        ctx.DadosAplicacao().PerfilValidacao = QLatin1Char('A');
    }
    std::vector<Critica> faltas() const { return criticasCom(s("E- O registro H030 é obrigatório")); }
    // The layout's list plus an item outside the hierarchy, C020 waiting for pObrigatorio: h is the
    // H020 item (waiting for H030) and outro the added one, which comes after it.
    void montaLista(const char *pObrigatorio)
    {
        valida({abertura()});
        lista = std::make_unique<TListaRegistrosObrigatorios>(&v);
        lista->inicializaLista();
        lista->add(s("C020"), s(pObrigatorio));
        h = lista->getTItemByKey(s("H020"), s("H030"));
        outro = lista->getTItemByKey(s("C020"), s(pObrigatorio));
        ASSERT_NE(h, nullptr);
        ASSERT_NE(outro, nullptr);
        int ih = -1, io = -1;
        for (int i = 0; i < lista->Count(); ++i) {
            ih = lista->getItem(i) == h ? i : ih;
            io = lista->getItem(i) == outro ? i : io;
        }
        ASSERT_LT(ih, io); // the H020 item comes first
    }
    std::unique_ptr<TListaRegistrosObrigatorios> lista;
    TItemListaRegistrosObrigatorios *h = nullptr;
    TItemListaRegistrosObrigatorios *outro = nullptr;
};

TEST_F(ObrigatoriosTeste, RegistroExigidoPelaLinhaDeOutro)
{
    struct Caso
    {
        const char *nome;
        QStringList linhas;
        std::vector<qint64> linhasCriticadas;
    } casos[] = {
        {"presente logo depois", {abertura(), inventario("100,00"), itemInventario(), s("|H990|4|")}, {}},
        {"ausente", {abertura(), inventario("100,00"), s("|H990|3|")}, {2}},
        {"não exigido", {abertura(), inventario("0,00"), s("|H990|3|")}, {}},
        {"segundo H020 sem itens do primeiro",
         {abertura(), inventario("100,00"), inventario("50,00"), itemInventario(), s("|H990|5|")},
         {2}},
        {"último registro do arquivo", {abertura(), inventario("100,00"), s("|9999|3|")}, {2}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        v.Criticas()->Clear();
        valida(c.linhas);
        std::vector<qint64> linhas;
        for (const Critica &f : faltas()) {
            linhas.push_back(f.linha);
            EXPECT_EQ(f.registro, s("H020"));
        }
        EXPECT_EQ(linhas, c.linhasCriticadas) << todas().toStdString();
    }
}

TEST_F(ObrigatoriosTeste, CriticaMostraOsValoresDaLinhaQueExigiu)
{
    QStringList vistos;
    v.OnErroValidacao = [&](TFileCSV *, TCampoZET *, TRegistroZET *r, TCritica *c, TInterfaceRegistro *) {
        if (c->MensagemErro().startsWith(s("E- O registro H030")))
            vistos << r->Id() + s(":") + campo("H020", "VL_ESTQ")->AsString();
    };
    valida({abertura(), inventario("100,00"), inventario("50,00"), itemInventario(), s("|H990|5|")});
    EXPECT_EQ(vistos, QStringList({s("H020:100,00")}));
    // Afterwards the current values are back.
    const TCritica *c = nullptr;
    for (int i = 0; i < v.Criticas()->Count(); ++i)
        if (v.Criticas()->getItem(i)->MensagemErro().startsWith(s("E- O registro H030")))
            c = v.Criticas()->getItem(i);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->RegraErro().startsWith(s("Itens do inventário\r\nCondição:\r\n")));
    EXPECT_TRUE(c->RegraErro().endsWith(s("Registro Requerido:\r\nH030 - Item do inventário")));
}

TEST_F(ObrigatoriosTeste, RegraDeOutroTipoDeValidacaoNaoExige)
{
    ctx.DadosAplicacao().TipoValidacao = QLatin1Char('X');
    valida({abertura(), inventario("100,00"), s("|H990|3|")});
    EXPECT_TRUE(faltas().empty()) << todas().toStdString();
}

TEST_F(ObrigatoriosTeste, ItensDaListaEHierarquia)
{
    valida({abertura()});
    TListaRegistrosObrigatorios lista(&v);
    lista.inicializaLista();
    const TItemListaRegistrosObrigatorios *h = lista.getTItemByKey(s("H020"), s("H030"));
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->RegistroPertenceAHierarquia());
    EXPECT_EQ(h->OrdemRegistroObrigatorio(), registro("H030")->Ordem());
    // The test layout checks a document's participant by its code, not by a record after it: an
    // item outside the hierarchy is added by hand.
    EXPECT_EQ(lista.getTItemByKey(s("C020"), s("0150")), nullptr);
    lista.add(s("C020"), s("0150"));
    const TItemListaRegistrosObrigatorios *c = lista.getTItemByKey(s("C020"), s("0150"));
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->RegistroPertenceAHierarquia());
    EXPECT_FALSE(c->Requerido());
    EXPECT_THROW(TListaRegistrosObrigatorios(nullptr), TavirError);
}

// An item still waited for does not hide a later one: the walk over the required items reaches
// the one the current record makes overdue.
TEST_F(ObrigatoriosTeste, ItemAindaEsperadoNaoEncobreOsSeguintes)
{
    ASSERT_NO_FATAL_FAILURE(montaLista("0150"));
    TItemListaRegistrosObrigatorios *c = outro;
    h->setRequerido(true);
    c->setRequerido(true);
    const int antes = v.Criticas()->Count();
    // At a C030 line H030 may still come; 0150 can come no more.
    lista->verificarRegistroObrigatorio(registro("C030"));
    EXPECT_TRUE(h->Requerido());
    EXPECT_FALSE(c->Requerido());
    EXPECT_EQ(v.Criticas()->Count(), antes + 1);
    // Once H030 is read nothing is waited for, and nothing more is reported.
    lista->verificarRegistroObrigatorio(registro("H030"));
    EXPECT_FALSE(h->Requerido());
    EXPECT_EQ(v.Criticas()->Count(), antes + 1);
}

// An item required again after it was met, while a later one is still waited for, is judged
// again: the walk over the required items does not start past it.
TEST_F(ObrigatoriosTeste, ItemExigidoDeNovoAntesDeUmAindaEsperadoEJulgado)
{
    // The added item waits for the file's last record: never overdue before it.
    ASSERT_NO_FATAL_FAILURE(montaLista("9999"));
    TItemListaRegistrosObrigatorios *fim = outro;
    fim->setRequerido(true);
    ctx.traduzExpressoes_NomeParaCodigo(false);
    campo("H020", "VL_ESTQ")->setAsString(s("100,00"));
    const int antes = v.Criticas()->Count();
    for (int vez = 1; vez <= 3; ++vez) {
        SCOPED_TRACE(vez);
        // An H020 line asks for H030 (the first time and after each H030 that met it).
        lista->avaliarCondicaoObrigatorio(registro("H020"));
        ASSERT_TRUE(h->Requerido());
        if (vez < 3) {
            // H030 comes: met; only the item of 9999 is still waited for.
            lista->verificarRegistroObrigatorio(registro("H030"));
            EXPECT_FALSE(h->Requerido());
            EXPECT_TRUE(fim->Requerido());
            EXPECT_EQ(v.Criticas()->Count(), antes);
        }
    }
    // The inventory closes without the H030 the last H020 asked for.
    lista->verificarRegistroObrigatorio(registro("H990"));
    EXPECT_FALSE(h->Requerido());
    EXPECT_TRUE(fim->Requerido());
    EXPECT_EQ(v.Criticas()->Count(), antes + 1);
}

TEST_F(ObrigatoriosTeste, RegraDeObrigacaoSemValorLogicoEncerraAValidacao)
{
    ctx.traduzExpressoes_NomeParaCodigo(false);
    TRegra *regra = registro("H020")->CondicaoRegistroObrigatorio()->getItem(0);
    const struct
    {
        const char *valor;
        const char *mensagem; // empty: the rule reads as a truth value and the run goes on
    } casos[] = {
        {"X", "Falha no processo de validação.\r\n     Mensagem: Erro na regra \"Itens do inventário\": 'X' não é um "
              "valor lógico válido"},
        {"", "Falha no processo de validação.\r\n     Mensagem: Erro na regra \"Itens do inventário\": '' não é um "
             "valor lógico válido"},
        {"F", ""},
        {"T", ""},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.valor);
        regra->RegraGeralFz = noTexto(registro("H020")->ExpressionFzs(), s("obrigacao ") + s(c.valor), s(c.valor));
        v.Criticas()->Clear();
        int lidos = 0;
        v.OnLeuRegistro = [&](TInterfaceRegistro *) { ++lidos; };
        const bool r = valida({abertura(), inventario("100,00"), itemInventario(), s("|H990|4|")});
        const TCritica *ultima = v.Criticas()->getItem(v.Criticas()->Count() - 1);
        if (*c.mensagem) {
            EXPECT_FALSE(r);
            ASSERT_NE(ultima, nullptr);
            EXPECT_EQ(ultima->MensagemErro(), s(c.mensagem));
            EXPECT_EQ(ultima->NumLinhaArquivo(), 2u);
            EXPECT_EQ(lidos, 1); // the run ended on line 2
        } else {
            EXPECT_EQ(lidos, 4);
            EXPECT_TRUE(criticasCom(s("Falha no processo")).empty()) << todas().toStdString();
        }
    }
}

TEST_F(ObrigatoriosTeste, TrocaDeItemAtualizaOsIndicesDaLista)
{
    valida({abertura()});
    TListaRegistrosObrigatorios lista(&v);
    lista.inicializaLista();
    lista.add(s("C020"), s("0150"));
    ASSERT_GE(lista.Count(), 2);
    const int h = [&] {
        for (int i = 0; i < lista.Count(); ++i)
            if (lista.getItem(i)->IdRegistro() == s("H020"))
                return i;
        return -1;
    }();
    ASSERT_GE(h, 0);
    // The H020 item now waits for 0150 instead of H030.
    auto novo = std::make_unique<TItemListaRegistrosObrigatorios>(&lista, s("H020"), s("0150"), registro("0150")->Nivel,
                                                                  registro("0150")->Ordem(), false, 0);
    TItemListaRegistrosObrigatorios *p = novo.get();
    lista.setItem(h, std::move(novo));
    EXPECT_EQ(lista.getItem(h), p);
    EXPECT_EQ(lista.getTItemByKey(s("H020"), s("H030")), nullptr);
    EXPECT_EQ(lista.getTItemByKey(s("H020"), s("0150")), p);
    EXPECT_EQ(p->Owner(), &lista);
    // Marking and satisfying go through the new item.
    campo("H020", "VL_ESTQ")->setAsString(s("100,00"));
    ctx.traduzExpressoes_NomeParaCodigo(false);
    lista.avaliarCondicaoObrigatorio(registro("H020"));
    EXPECT_FALSE(p->Requerido()); // the H020 rule names H030, not the new pair
    p->setRequerido(true);
    lista.setItem(h, std::make_unique<TItemListaRegistrosObrigatorios>(
                         &lista, s("H020"), s("H030"), registro("H030")->Nivel, registro("H030")->Ordem(), true, 0));
    lista.avaliarCondicaoObrigatorio(registro("H020"));
    ASSERT_NE(lista.getTItemByKey(s("H020"), s("H030")), nullptr);
    EXPECT_TRUE(lista.getTItemByKey(s("H020"), s("H030"))->Requerido());
    lista.verificarRegistroObrigatorio(registro("H030"));
    EXPECT_FALSE(lista.getTItemByKey(s("H020"), s("H030"))->Requerido());
    // Outside the list, without an item or naming an unknown record: refused, the list unchanged.
    EXPECT_THROW(lista.setItem(lista.Count(), std::make_unique<TItemListaRegistrosObrigatorios>(
                                                  &lista, s("H020"), s("H030"), 0, 0, false, 0)),
                 ERangeError);
    EXPECT_THROW(lista.setItem(-1, nullptr), ERangeError);
    EXPECT_THROW(lista.setItem(h, nullptr), TavirError);
    EXPECT_THROW(lista.setItem(h, std::make_unique<TItemListaRegistrosObrigatorios>(&lista, s("H020"), s("X999"), 0, 0,
                                                                                    false, 0)),
                 TavirError);
    EXPECT_NE(lista.getTItemByKey(s("H020"), s("H030")), nullptr);
}

// --- order and groups ----------------------------------------------------------------------------

TEST_F(ValidadorTeste, OcorrenciaUnicaRepetidaEForaDeOrdem)
{
    valida({abertura(), s("|0001|0|"), s("|0001|0|"), s("|C001|0|")});
    const auto rep = criticasCom(s("F- A quantidade de registros"));
    ASSERT_EQ(rep.size(), 1u) << todas().toStdString();
    EXPECT_EQ(rep[0].mensagem,
              s("F- A quantidade de registros desta linha não confere com o estabelecido no leiaute. Linha: 0001 - "
                "Abertura do Bloco 0"));
    EXPECT_EQ(rep[0].linha, 3);
    const auto ordem = criticasCom(s("E- Esta linha está fora da ordem"));
    ASSERT_GE(ordem.size(), 1u);
    EXPECT_EQ(ordem[0].mensagem,
              s("E- Esta linha está fora da ordem estabelecida pelo leiaute ou o documento não requer este tipo de "
                "informação. (anterior) Linha 0001 - Abertura do Bloco 0 (atual) Linha C001 - Abertura do Bloco C"));
    EXPECT_EQ(ordem[0].linha, 4);
    EXPECT_EQ(ordem[0].registro, s("C001"));
}

// The order critiques name the record before (the last known one, "null" at the start of the file)
// and the one of the line, wherever the record type changes or does not.
TEST_F(ValidadorTeste, CriticasDeOrdemNomeiamORegistroAnteriorEODaLinha)
{
    struct Esperada
    {
        qint64 linha;
        const char *anterior; // nullptr: the start of the file
        const char *atual;    // nullptr: the end of the file
    };
    struct Caso
    {
        const char *nome;
        QStringList linhas;
        std::vector<Esperada> ordem;
        int repetidos; // "F- A quantidade de registros" critiques
    };
    const QString blocoC = s("|C001|0|");
    const QString desconhecido = s("|X999|1|");
    // In the test layout the participants' record may not follow the opening directly.
    const std::vector<Caso> casos = {
        {"tipo fora de ordem depois da abertura",
         {abertura(), participante("P1"), participante("P2")},
         {{2, "0000", "0150"}, {3, "0150", nullptr}},
         0},
        {"primeira linha fora da abertura",
         {participante("P1"), participante("P2")},
         {{1, nullptr, "0150"}, {2, "0150", nullptr}},
         0},
        {"abertura repetida",
         {abertura(), participante("P1"), abertura(), participante("P2")},
         {{2, "0000", "0150"}, {3, "0150", "0000"}, {4, "0000", "0150"}, {4, "0150", nullptr}},
         1},
        {"tipo depois do fim do seu bloco",
         {abertura(), participante("P1"), blocoC, participante("P2")},
         {{2, "0000", "0150"}, {3, "0150", "C001"}, {4, "C001", "0150"}, {4, "0150", nullptr}},
         0},
        {"tipo recusado repetido e depois o seguinte",
         {abertura(), participante("P1"), blocoC, participante("P2"), participante("P3"), blocoC},
         {{2, "0000", "0150"}, {3, "0150", "C001"}, {4, "C001", "0150"}, {6, "0150", "C001"}, {6, "C001", nullptr}},
         0},
        {"id desconhecido não muda o anterior",
         {abertura(), desconhecido, participante("P1"), desconhecido, participante("P2")},
         {{3, "0000", "0150"}, {5, "0150", nullptr}},
         0},
        {"id desconhecido antes de um fora de ordem",
         {abertura(), participante("P1"), desconhecido, abertura()},
         {{2, "0000", "0150"}, {4, "0150", "0000"}, {4, "0000", nullptr}},
         1},
        {"um só tipo de registro", {abertura(), abertura(), abertura()}, {{3, "0000", nullptr}}, 2},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        v.setLimpaCriticasCadaValidacao(true);
        valida(c.linhas);
        std::vector<Critica> esperadas;
        for (const Esperada &e : c.ordem) {
            const TRegistroZET *ant = e.anterior ? registro(e.anterior) : nullptr;
            const TRegistroZET *atu = e.atual ? registro(e.atual) : nullptr;
            ASSERT_TRUE(!e.anterior || ant);
            ASSERT_TRUE(!e.atual || atu);
            QString msg = s("E- Esta linha está fora da ordem estabelecida pelo leiaute ou o documento não requer "
                            "este tipo de informação. (anterior) Linha ") +
                          (ant ? ant->Id() : s("null")) + s(" - ") +
                          (ant ? ant->Descricao.trimmed() : s("início do arquivo"));
            if (atu)
                msg += s(" (atual) Linha ") + atu->Id() + s(" - ") + atu->Descricao;
            esperadas.push_back({e.linha, atu ? atu->Id() : ant->Id(), QString(), msg});
        }
        esperaAsMesmasCriticas(esperadas, criticasCom(s("E- Esta linha está fora da ordem")));
        EXPECT_EQ(criticasCom(s("F- A quantidade de registros")).size(), static_cast<size_t>(c.repetidos))
            << todas().toStdString();
    }
}

TEST_F(ValidadorTeste, QuebraDoGrupoExecutaAsRegrasDoRegistroFechado)
{
    ctx.DadosAplicacao().PerfilValidacao = QLatin1Char('A');
    campo("C020", "NUM_DOC")->Obrigatorio = false;
    ASSERT_EQ(registro("C020")->CamposCount(), 28);
    auto doc = [](const char *numDoc) {
        return linhaN(28, {"C020", "0", "1", "P1", "01", "00", "1", numDoc, "", "01012024", "01012024", "", "0", "10,00"});
    };
    const QString item = linhaN(21, {"C300", "1", "I1", "UN", "1,000", "10,000", "", "", "10,00", "", "000", "5102"});
    struct Caso
    {
        const char *nome;
        QStringList linhas;
        size_t quebras;
    } casos[] = {
        {"documento sem número fechado pelo fim do bloco", {s("|C001|0|"), doc(""), s("|C990|3|")}, 1},
        // A record that repeats with no lines of its own between stays open: its break runs once,
        // for its last line.
        {"o documento que se repete sem itens fica aberto", {s("|C001|0|"), doc(""), doc("1"), s("|C990|4|")}, 0},
        // After its items, the repetition ends the group of the previous line: its break runs.
        {"o documento que se repete depois dos seus itens fecha o seu grupo",
         {s("|C001|0|"), doc(""), item, doc("1"), s("|C990|5|")}, 1},
        {"documento com número", {s("|C001|0|"), doc("1"), s("|C990|3|")}, 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        v.Criticas()->Clear();
        valida(c.linhas);
        const auto q = criticasCom(s("E- Documento sem número"));
        ASSERT_EQ(q.size(), c.quebras) << todas().toStdString();
        if (c.quebras) {
            EXPECT_EQ(q[0].registro, s("C020"));
            EXPECT_EQ(q[0].linha, 2);
        }
    }
    EXPECT_EQ(registro("C020")->RecNoQuebra, 1);
}

// --- events --------------------------------------------------------------------------------------

TEST_F(ValidadorTeste, AntesDeLerParaDepoisDeDezLinhasEoFimDoArquivoAindaRoda)
{
    QStringList linhas = {abertura()};
    for (int i = 1; i <= 12; ++i)
        linhas << participante(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1().constData());
    std::vector<qint64> antes;
    int lidos = 0;
    v.OnAnterLerRegistro = [&](TInterfaceRegistro *anterior, bool &continua) {
        antes.push_back(v.ArquivoCSV()->RecNo());
        EXPECT_EQ(anterior->RegistroZET(), registro(antes.size() == 1 ? "0000" : "0150"));
        if (v.ArquivoCSV()->RecNo() >= 10)
            continua = false;
    };
    v.OnLeuRegistro = [&](TInterfaceRegistro *) { ++lidos; };
    valida(linhas);
    EXPECT_EQ(lidos, 10);
    ASSERT_FALSE(antes.empty());
    EXPECT_EQ(antes.front(), 1); // not before the first line
    EXPECT_EQ(antes.back(), 10);
    const auto fim = criticasCom(s("E- Este código da tabela deve constar"));
    ASSERT_EQ(fim.size(), 1u) << todas().toStdString();
    EXPECT_EQ(fim[0].linha, 10);
}

TEST_F(ValidadorTeste, FalhaDeHandlerViraCriticaDeFalhaDoProcesso)
{
    struct Caso
    {
        bool antes;
        const char *mensagem;
    } casos[] = {
        {false, "Falha no processo de validação.\r\n     Mensagem: Falha no processamento do evento de leitura do "
                "registro (0150)\r\nerro do handler"},
        {true, "Falha no processo de validação.\r\n     Mensagem: Falha no processamento do evento de leitura do "
               "registro\r\nerro do handler"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.mensagem);
        TValidadorZET validador;
        if (c.antes)
            validador.OnAnterLerRegistro = [&](TInterfaceRegistro *i, bool &) {
                if (i->RegistroZET()->Id() == s("0150"))
                    throw TavirError(s("erro do handler"));
            };
        else
            validador.OnLeuRegistro = [&](TInterfaceRegistro *i) {
                if (i->RegistroZET()->Id() == s("0150"))
                    throw TavirError(s("erro do handler"));
            };
        EXPECT_FALSE(validador.validarArquivo(&ctx, grava({abertura(), participante("P1"), participante("P2")}), false));
        const TCritica *ultima = validador.Criticas()->getItem(validador.Criticas()->Count() - 1);
        ASSERT_NE(ultima, nullptr);
        EXPECT_EQ(ultima->MensagemErro(), s(c.mensagem));
        EXPECT_EQ(ultima->NumLinhaArquivo(), 2u);
        EXPECT_TRUE(ultima->IdRegistro().isEmpty());
        // The validator is reusable after the failure.
        validador.OnLeuRegistro = nullptr;
        validador.OnAnterLerRegistro = nullptr;
        validador.setLimpaCriticasCadaValidacao(true);
        validador.validarArquivo(&ctx, grava({abertura()}), false);
        for (int i = 0; i < validador.Criticas()->Count(); ++i)
            EXPECT_FALSE(validador.Criticas()->getItem(i)->MensagemErro().startsWith(s("Falha no processo")));
    }
}

TEST_F(ValidadorTeste, LimiteDeUmaCriticaParaDepoisDaLinhaQueOAtinge)
{
    ctx.MaxQtdErr = 1;
    int lidos = 0;
    v.OnLeuRegistro = [&](TInterfaceRegistro *) { ++lidos; };
    // Line 1: two format critiques; line 2 is split and nothing more.
    const QString primeira = linha({"0000", "LFPD", "31022024", "3101", "EMPRESA TESTE", "00000000000000", "DV",
                                    "00000000000000", "5300108", "", "", "", "0100", "0", "10", "1058", "", "", "", ""});
    EXPECT_FALSE(valida({primeira, linha({"0001", "x"}), s("|0005|")}));
    EXPECT_EQ(lidos, 1);
    // Every critique of the line that reaches the limit is recorded, and nothing after it.
    const auto cr = criticas();
    ASSERT_GE(cr.size(), 2u) << todas().toStdString();
    EXPECT_EQ(cr[0].campo, s("DT_INI"));
    EXPECT_EQ(cr[1].campo, s("DT_FIN"));
    for (const Critica &c : cr)
        EXPECT_EQ(c.linha, 1) << c.mensagem.toStdString();
    EXPECT_EQ(v.QtdErrosValidacao(), static_cast<qint64>(cr.size()));
    EXPECT_EQ(ctx.MaxQtdErr, 1);
}

TEST_F(ValidadorTeste, ErrosDeConfiguracaoRecusamSemLerLinhaECadaErroViraCritica)
{
    ctx.erroConfiguracao(ccArquivo, s("Arquivo de leiaute danificado"));
    ctx.ArquivoSendoValidado = s("campo.xml");
    ctx.erroConfiguracao(ccExpressao, s("Regra \"R1\" com expressão inválida"));
    bool mensagem = false;
    int lidos = 0;
    std::vector<TCritica *> vistas;
    v.OnMensagemAcompanhamento = [&](const QString &) { mensagem = true; };
    v.OnLeuRegistro = [&](TInterfaceRegistro *) { ++lidos; };
    v.OnErroValidacao = [&](TFileCSV *, TCampoZET *, TRegistroZET *r, TCritica *c, TInterfaceRegistro *) {
        EXPECT_EQ(r, nullptr);
        vistas.push_back(c);
    };
    v.setLimpaCriticasCadaValidacao(true);
    EXPECT_FALSE(valida({abertura()}));
    const auto cr = criticas();
    ASSERT_EQ(cr.size(), 2u) << todas().toStdString();
    EXPECT_EQ(cr[0].mensagem, s("Erro na configuração do leiaute: Arquivo de leiaute danificado"));
    EXPECT_EQ(cr[1].mensagem, s("Erro na configuração do leiaute (campo.xml): Regra \"R1\" com expressão inválida"));
    EXPECT_EQ(cr[0].linha, 0);
    EXPECT_TRUE(cr[0].registro.isEmpty());
    EXPECT_EQ(vistas.size(), 2u);
    EXPECT_EQ(v.QtdErrosValidacao(), 2);
    EXPECT_FALSE(mensagem);
    EXPECT_EQ(lidos, 0);
    // The list overload refuses the same way; the layout keeps its errors.
    EXPECT_FALSE(v.validarArquivo(&ctx, QStringList{abertura()}));
    EXPECT_EQ(v.Criticas()->Count(), 2);
    EXPECT_EQ(ctx.Erros().Count(), 2);
}

TEST_F(ValidadorTeste, LeitorDefinidoForaDaExecucaoDaALinhaAtual)
{
    const QStringList linhas{abertura(), participante("P1")};
    TFileStringsCSV leitor(linhas, QLatin1Char('|'), 35);
    EXPECT_EQ(v.ArquivoCSV(), nullptr);
    EXPECT_FALSE(v.RecNoLinhaAtual().has_value());
    v.setArquivoCSV(&leitor);
    EXPECT_EQ(v.ArquivoCSV(), &leitor);
    leitor.ReadLn();
    leitor.ReadLn();
    ASSERT_TRUE(v.RecNoLinhaAtual().has_value());
    EXPECT_EQ(*v.RecNoLinhaAtual(), 2);
    // A run uses its own reader and leaves none behind; a handler may not swap it meanwhile.
    bool recusado = false;
    v.OnLeuRegistro = [&](TInterfaceRegistro *) {
        try {
            v.setArquivoCSV(&leitor);
        } catch (const TavirError &) {
            recusado = true;
        }
    };
    valida({abertura()});
    EXPECT_TRUE(recusado);
    EXPECT_EQ(v.ArquivoCSV(), nullptr);
    v.setArquivoCSV(nullptr);
    EXPECT_FALSE(v.RecNoLinhaAtual().has_value());
}

TEST_F(ValidadorTeste, ListaEArquivoDaoAsMesmasLinhas)
{
    const QStringList linhas = {abertura(), participante("P1"), QString(), s("|X999|1|"), participante("P1"),
                                linha({"H020", "01", "31022024", "1,0", "", "", "", "", "", "", "", ""}), s("|0001|0")};
    v.setLimpaCriticasCadaValidacao(true);
    valida(linhas);
    const auto doArquivo = criticas();
    ASSERT_FALSE(doArquivo.empty());
    v.validarArquivo(&ctx, linhas);
    const auto daLista = criticas();
    ASSERT_EQ(daLista.size(), doArquivo.size()) << todas().toStdString();
    for (size_t i = 0; i < daLista.size(); ++i) {
        SCOPED_TRACE(doArquivo[i].mensagem.toStdString());
        EXPECT_EQ(daLista[i].linha, doArquivo[i].linha);
        EXPECT_EQ(daLista[i].mensagem, doArquivo[i].mensagem);
    }
    // The empty line 3 is a critique of its own line, with no record.
    const auto vazia = criticasCom(s("E- Cada linha no leiaute devem iniciar"));
    ASSERT_GE(vazia.size(), 1u);
    EXPECT_EQ(vazia[0].linha, 3);
    EXPECT_TRUE(vazia[0].registro.isEmpty());
}

// The file reader finds a line's record from the bytes of its id; ids that are not exactly a
// layout id (letter case, blanks, shorter, longer, bytes 80..9F, none) give what the list reader,
// which reads text, gives, each on its own line.
TEST_F(ValidadorTeste, IdsDaLinhaDaoNoArquivoAsMesmasCriticasQueNaLista)
{
    const char *ids[] = {"0150", "h020", "H020 ", " H020", "", "H02", "H0200", "X999", "H02\xc3\xa9",
                         "\xe2\x82\xac", "C1000000000", "H020", "0000", "H030", "\t", "9999"};
    QStringList linhas = {abertura(), participante("P1")};
    for (const char *id : ids)
        linhas << linha({id, "01", "31012024", "1,0", "", "", "", "", "", "", "", ""});
    linhas << participante("P2");
    v.setLimpaCriticasCadaValidacao(true);
    valida(linhas);
    const auto doArquivo = criticas();
    v.validarArquivo(&ctx, linhas);
    const auto daLista = criticas();
    esperaAsMesmasCriticas(doArquivo, daLista);
    const auto inexistentes = criticasCom(s("E- Esta linha não existe no leiaute."));
    std::vector<qint64> esperadas;
    for (size_t i = 0; i < std::size(ids); ++i)
        if (!registro(ids[i]))
            esperadas.push_back(static_cast<qint64>(i) + 3);
    ASSERT_GE(esperadas.size(), 10u);
    std::vector<qint64> achadas;
    for (const Critica &c : inexistentes)
        achadas.push_back(c.linha);
    EXPECT_EQ(achadas, esperadas);
}

// The fields keep what they read from a block after the reader has moved on to later blocks:
// the opening line's values, read in the first block, as text and as bytes at every line.
TEST_F(ValidadorTeste, ValoresLidosSobrevivemATrocaDoBlocoDoLeitor)
{
    QStringList linhas = {abertura()};
    for (int i = 1; i <= 6000; ++i)
        linhas << participante(QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')).toLatin1().constData());
    ASSERT_TRUE(campo("0000", "NOME_EMPR") && campo("0000", "IE") && campo("0150", "COD_PART"));
    int lidas = 0;
    quint64 ultimoOffset = 0;
    v.OnLeuRegistro = [&](TInterfaceRegistro *) {
        // The run-time fields exist while the run does.
        const TrtCampo &nome = *campo("0000", "NOME_EMPR")->RefCampoRunTime;
        const TrtCampo &ie = *campo("0000", "IE")->RefCampoRunTime;
        const TrtCampo &cod = *campo("0150", "COD_PART")->RefCampoRunTime;
        ++lidas;
        ultimoOffset = v.ArquivoCSV()->Offset();
        ASSERT_TRUE(nome.TemBytesDoValor());
        ASSERT_EQ(nome.BytesDoValor(), QByteArrayView("EMPRESA TESTE"));
        ASSERT_EQ(nome.Valor(), s("EMPRESA TESTE"));
        ASSERT_EQ(ie.BytesDoValor(), QByteArrayView("00000000000000"));
        if (lidas > 1) {
            ASSERT_EQ(cod.BytesDoValor(), QStringLiteral("P%1").arg(lidas - 1, 5, 10, QLatin1Char('0')).toLatin1());
        }
    };
    valida(linhas);
    EXPECT_EQ(lidas, 6001);
    EXPECT_GT(ultimoOffset, 2 * static_cast<quint64>(TFileTextCSV::TamanhoBloco));
}

// A line whose bytes the end of a block cuts (in the id, in a field, at a separator, in a field
// past the record's last one, in a line of no record) gives, read from the file, the critiques
// the list gives: the fields before the cut are taken from the first block, the cut one is joined.
TEST_F(ValidadorTeste, LinhaCortadaPeloFimDoBlocoDaAsMesmasCriticasQueNaLista)
{
    const qsizetype bloco = TFileTextCSV::TamanhoBloco;
    // Each line cut makes critiques of its own.
    const QString sondas[] = {
        participante("P00007", "11222333000180"),                    // wrong CNPJ, a repeated code
        participante("PCORTE") + s("extra|mais|"),                   // fields past the record's
        linha({"X999", "01", "31012024", "1,0", "", "", ""}),         // no such record
        linhaN(13, {"0150", "PVAZIO", "NOME", "1058", "11222333000180"}), // empty fields at the end
    };
    v.setLimpaCriticasCadaValidacao(true);
    for (const QString &sonda : sondas) {
        const qsizetype tam = text::toWin1252(sonda).size();
        // The block ends after this many bytes of the line: in its first field up to its last byte.
        std::vector<qsizetype> cortes = {1, 2, 4, 5, 6, 7, 8, 12, 13, 14, tam / 2, tam - 2, tam - 1};
        for (qsizetype corte : cortes) {
            SCOPED_TRACE(testing::Message() << sonda.toStdString() << " cortada após " << corte);
            QStringList linhas = {abertura()};
            qsizetype bytes = text::toWin1252(abertura()).size() + 2;
            // Participants up to where the line must start; the last one's name takes up the rest.
            int n = 0;
            const qsizetype inicioSonda = bloco - corte;
            for (;;) {
                const QByteArray cod = QStringLiteral("P%1").arg(++n, 5, 10, QLatin1Char('0')).toLatin1();
                const QString p = participante(cod.constData());
                const qsizetype t = text::toWin1252(p).size() + 2;
                if (bytes + 2 * t > inicioSonda) {
                    const qsizetype falta = inicioSonda - bytes - t;
                    ASSERT_GE(falta, 0);
                    linhas << linha({"0150", cod.constData(), "PARTICIPANTE", "1058", "11222333000181", "", "", "",
                                     "", "", "", "", ""})
                                  .replace(s("PARTICIPANTE"), s("PARTICIPANTE") + QString(falta, QLatin1Char('X')));
                    bytes += t + falta;
                    break;
                }
                linhas << p;
                bytes += t;
            }
            ASSERT_EQ(bytes, inicioSonda);
            const qint64 linhaSonda = linhas.size() + 1;
            linhas << sonda << participante("P99999");
            valida(linhas);
            const auto doArquivo = criticas();
            v.validarArquivo(&ctx, linhas);
            const auto daLista = criticas();
            esperaAsMesmasCriticas(doArquivo, daLista);
            const bool daSonda = std::any_of(daLista.begin(), daLista.end(),
                                             [&](const Critica &c) { return c.linha == linhaSonda; });
            EXPECT_TRUE(daSonda) << todas().toStdString();
        }
    }
}

// A file whose last line has no break and ends at the end of a full block, or a few bytes before
// or after it: the last line's short fields, of every length, are read up to the file's last
// byte and give the critiques the list gives.
TEST_F(ValidadorTeste, UltimaLinhaSemQuebraNoFimDoBlocoDaAsMesmasCriticasQueNaLista)
{
    const qsizetype bloco = TFileTextCSV::TamanhoBloco;
    v.setLimpaCriticasCadaValidacao(true);
    const char *valores[] = {"1", "12", "A", "1,5", "X1", "12,50", "123456", "1234567", "12345678", "123456789"};
    for (const char *valor : valores) {
        for (const qsizetype alem : {-3, -1, 0, 2}) {
            SCOPED_TRACE(testing::Message() << valor << ", " << alem << " bytes além do bloco");
            // The value closes the line, in the last field and the ones before it.
            const QString ultima = linha({"0150", "PFIM", "NOME", "1058", "11222333000181", "", "", valor, "", valor,
                                          valor, valor, valor});
            const qsizetype tamFim = text::toWin1252(ultima).size();
            const qsizetype total = bloco + alem;
            QStringList linhas = {abertura()};
            // The last participant's name takes up what is left.
            ASSERT_NO_FATAL_FAILURE(preencheAte(linhas, total - tamFim));
            linhas << ultima;
            // No break after the last line.
            const QString arquivo = grava({linhas.join(s("\r\n"))}, "");
            ASSERT_EQ(QFileInfo(arquivo).size(), total);
            v.validarArquivo(&ctx, arquivo, false);
            const auto doArquivo = criticas();
            v.validarArquivo(&ctx, linhas);
            esperaAsMesmasCriticas(doArquivo, criticas());
        }
    }
}

TEST_F(ValidadorTeste, ChaveDeBrancosAntesDeUmCodigoCurtoCortadaPeloBlocoDaAsMesmasCriticasQueNaLista)
{
    // A key field longer than the field's own room, blanks before a short code, read from a line
    // the block's end cuts: in the blanks, in the code, at its separator, in a later field or just
    // before it. The field is then kept in storage of its own sized to the value, where the trimmed
    // code its key is made of ends: the repeated code is found, with the critiques the same lines
    // give as a list.
    const qsizetype bloco = TFileTextCSV::TamanhoBloco;
    v.setLimpaCriticasCadaValidacao(true);
    const QByteArray cod = QByteArray(45, ' ') + "P1";
    const QString duplicada = s("E- Os dados de identificação do registro estão coincidentes (chave duplicada). Linha");
    // The bytes of the code in the first block.
    for (const qsizetype corte : {0, 1, 30, 44, 45, 46, 47, 48, 60}) {
        SCOPED_TRACE(testing::Message() << corte << " bytes do código no primeiro bloco");
        const qsizetype inicioCortada = bloco - 6 - corte; // "|0150|" before the code
        QStringList linhas = {abertura(), participante(cod.constData())};
        ASSERT_NO_FATAL_FAILURE(preencheAte(linhas, inicioCortada));
        const QString cortada = participante(cod.constData()), depois = participante("P2");
        linhas << cortada << depois;
        const qsizetype linhaCortada = linhas.size() - 1;
        const QString arquivo = grava(linhas);
        ASSERT_EQ(QFileInfo(arquivo).size(),
                  inicioCortada + text::toWin1252(cortada).size() + text::toWin1252(depois).size() + 4);
        v.validarArquivo(&ctx, arquivo, false);
        const auto doArquivo = criticas();
        std::vector<qint64> repetidas;
        for (const Critica &c : criticasCom(duplicada))
            repetidas.push_back(c.linha);
        EXPECT_EQ(repetidas, std::vector<qint64>{linhaCortada}) << todas().toStdString();
        v.validarArquivo(&ctx, linhas);
        esperaAsMesmasCriticas(doArquivo, criticas());
    }
}

TEST_F(ValidadorTeste, ArquivoVazioNaoEhSucesso)
{
    EXPECT_FALSE(valida({}));
    QStringList erros;
    ctx.Erros().recuperaCriticas(erros);
    EXPECT_TRUE(erros.isEmpty()) << erros.join(QLatin1Char('\n')).toStdString();
    const auto cr = criticas();
    ASSERT_EQ(cr.size(), 1u);
    EXPECT_EQ(cr[0].mensagem, s("E- O arquivo não contém nenhum registro."));
    EXPECT_EQ(cr[0].linha, 0);
}

TEST_F(ValidadorTeste, LeituraDeArquivoValidadoAlimentaOsEventos)
{
    const QString arquivo = grava({abertura(), participante("P1"), s("|X999|1|"), participante("P2")});
    QStringList antesCarregar;
    QStringList lidos;
    int erros = 0;
    v.OnAntesCarregarCamposRegistro = [&](const QString &id) { antesCarregar << id; };
    v.OnLeuRegistro = [&](TInterfaceRegistro *i) {
        lidos << i->RegistroZET()->Id() + s(":") + i->FieldByName(s("LIN"))->AsString();
    };
    v.OnErroLeitura = [&](const std::exception &, TFileCSV *arq, TRegistroZET *, bool &continua) {
        ++erros;
        EXPECT_EQ(arq->RecNo(), 3);
        continua = true;
    };
    EXPECT_TRUE(v.validarArquivo(&ctx, arquivo, true));
    EXPECT_EQ(erros, 1);
    EXPECT_EQ(antesCarregar, QStringList({s("0000"), s("0150"), s("0150")}));
    EXPECT_EQ(lidos, QStringList({s("0000:0000"), s("0150:0150"), s("0150:0150")}));
    EXPECT_EQ(v.Criticas()->Count(), 0);
    EXPECT_EQ(v.UltimoArquivoValidado(), arquivo);

    // Without a handler the failure ends the read as a failure critique.
    v.OnErroLeitura = nullptr;
    EXPECT_FALSE(v.validarArquivo(&ctx, arquivo, true));
    ASSERT_EQ(v.Criticas()->Count(), 1);
    EXPECT_TRUE(v.Criticas()->getItem(0)->MensagemErro().startsWith(s("Falha no processo de validação.")));
}

TEST_F(ValidadorTeste, ContextoApontaParaOValidadorSoDuranteAExecucao)
{
    TServicosValidador *durante = nullptr;
    std::optional<qint64> linha;
    v.OnLeuRegistro = [&](TInterfaceRegistro *) {
        durante = ctx.ServicosValidador;
        linha = durante->RecNoLinhaAtual();
    };
    valida({abertura()});
    EXPECT_EQ(durante, &v);
    EXPECT_EQ(linha, 1);
    EXPECT_EQ(ctx.ServicosValidador, nullptr);
    EXPECT_EQ(ctx.Validador, nullptr);
    EXPECT_THROW(v.executarExpressaoFator(QString(), QString(), nullptr, false), TavirError);
}

} // namespace
