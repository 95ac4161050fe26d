// The plans of the logical roots against the nodes' own evaluation on fields that hold the
// Windows-1252 bytes of a line, as a file reader leaves them: letter case, letters outside ASCII,
// blanks, commas, empty and long texts, numbers with and without their decimals; every root must
// give the same value both ways.

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "rules/exp_fz_funcoes.h"
#include "rules/exp_fzs.h"
#include "rules/rt_contexto.h"
#include "rules/tests/contexto_avaliacao.h"
#include "tools/compilador_regras/compilador_regras.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace tavir {
namespace {

using test::Nos;

// The field holds these bytes as a file reader stores them.
void defineBytes(TContextoZET &ctx, const char *reg, const char *nome, const QByteArray &bytes)
{
    test::campo(ctx, reg, nome)->RefCampoRunTime->setFieldBufferValue(bytes.constData(), bytes.size());
}

class PlanoRegras : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::montaContextoAvaliacao(ctx);
        m_porPrograma = TExpFzs::avaliacaoPorPrograma();
        TExpFzs::defineAvaliacaoPorPrograma(false);
    }
    void TearDown() override
    {
        TExpFzs::defineAvaliacaoPorPlanos(true);
        TExpFzs::defineAvaliacaoPorPrograma(m_porPrograma);
    }

    // The root's value with the plans or with the nodes alone, from cleared values.
    QString avalia(TExpFzs &l, int raiz, bool planos)
    {
        TExpFzs::defineAvaliacaoPorPlanos(planos);
        l.ClearValues();
        const TValor &v = l.execute(raiz, nullptr, nullptr);
        return QString(v.Tipo) + QLatin1Char(' ') + v.ValueS.texto();
    }

    TContextoZET ctx;
    bool m_porPrograma = false;
};

TEST_F(PlanoRegras, IgualANosSobreOsBytesDosCampos)
{
    TExpFzs l(&ctx);
    Nos n(l);
    const int nome = n.campo("0000", "NOME");
    const int outroNome = n.campo("0150", "NOME");
    const int valor = n.campo("C100", "VL_DOC");
    const int abc = n.alfa(s("ABC"));
    const int umEMeio = n.cnt(s("1,5"));
    const std::vector<int> raizes = {
        n.no<TExpFz_Req>(s("nome = abc"), nome, abc),
        n.no<TExpFz_Rne>(s("nome # abc min"), nome, n.alfa(s("abc"))),
        n.no<TExpFz_Req>(s("nome = é"), nome, n.alfa(s("é"))),
        n.no<TExpFz_Req>(s("nome = outro"), nome, outroNome),
        n.no<TExpFz_Rin>(s("nome in"), nome, n.alfa(s("ABC,abc,X,,A B"))),
        n.no<TExpFz_Rni>(s("nome not in"), nome, n.alfa(s("ABC,X"))),
        n.no<TExpFz_Req>(s("parte = bc"), n.no<TExpFz_Fator_Substr>(s("parte"), nome, 2, 2), n.alfa(s("bc"))),
        n.no<TExpFz_Fator_IsNull>(s("nulo"), nome),
        n.no<TExpFz_Req>(s("apara = a"), n.no<TExpFz_Fator_Trim>(s("apara"), nome), n.alfa(s("a"))),
        n.no<TExpFz_OR>(s("ou"), n.no<TExpFz_Req>(s("nome = abc 2"), nome, abc),
                        n.no<TExpFz_Rge>(s("valor >= 1,5"), valor, umEMeio)),
        n.no<TExpFz_AND>(s("e"), n.no<TExpFz_Req>(s("valor = 1,5"), valor, umEMeio),
                         n.no<TExpFz_NOT>(s("não nulo"), n.no<TExpFz_Fator_IsNull>(s("nulo 2"), nome))),
        n.no<TExpFz_Rlt>(s("soma < 3"), n.no<TExpFz_Eadn>(s("soma"), valor, valor), n.cnt(s("3"))),
        n.no<TExpFz_Req>(s("nome = 1,5"), nome, umEMeio), // types apart: left to the nodes
    };
    const QByteArray nomes[] = {"ABC", "abc", "aBc", "AB\xC7", "\xE9", "\xC9", "", " A ", "A,B", "ABC,abc",
                                QByteArray(300, 'A'), "X", "\xB5", "\x80", "A B", "bc", "xbcx"};
    const QString outros[] = {s("abc"), s("ABÇ"), s("é"), QString()};
    const QByteArray valores[] = {"1,50", "1,5", "0", "", "2,00", "1,499", "1,501"};
    int comparados = 0;
    for (const QByteArray &b : nomes)
        for (const QString &o : outros)
            for (const QByteArray &v : valores) {
                defineBytes(ctx, "0000", "NOME", b);
                test::defineValor(ctx, "0150", "NOME", o);
                defineBytes(ctx, "C100", "VL_DOC", v);
                for (int raiz : raizes) {
                    const QString porPlano = avalia(l, raiz, true);
                    const QString porNos = avalia(l, raiz, false);
                    EXPECT_EQ(porPlano, porNos) << l.getItem(raiz)->fExp.toStdString() << " sobre \""
                                                << b.toHex().toStdString() << "\", \"" << o.toStdString()
                                                << "\", \"" << v.toStdString() << "\"";
                    ++comparados;
                }
            }
    EXPECT_GT(comparados, 1000);
    // Every root has a plan, even the one whose operands are of other types, which the plan leaves
    // undecided.
    EXPECT_EQ(l.planosCompilados(), static_cast<int>(raizes.size()));
}

// A percentage rounds and writes its decimals after the field of the evaluation that computes it
// first; that value stays cached for every root that reads it later in the line, whatever their
// field. A text operand makes the node raise.
TEST_F(PlanoRegras, PercentualIgualAoDosNosEmQualquerOrdemDeCampos)
{
    TExpFzs l(&ctx);
    Nos n(l);
    const int nome = n.campo("0000", "NOME");
    const int valor = n.campo("C100", "VL_DOC");
    const int taxa = n.cnt(s("12,5"));
    const int pc = n.no<TExpFz_Fator_Percentual>(s("%"), valor, taxa);
    const std::vector<int> raizes = {
        n.no<TExpFz_Req>(s("valor = %"), valor, pc),
        n.no<TExpFz_Rge>(s("% >= 0,19"), pc, n.cnt(s("0,19"))),
        n.no<TExpFz_Rlt>(s("% de % < 1"), n.no<TExpFz_Fator_Percentual>(s("% de %"), pc, valor), n.cnt(s("1"))),
        n.no<TExpFz_Req>(s("% do nome = 0"), n.no<TExpFz_Fator_Percentual>(s("% do nome"), nome, taxa),
                         n.cnt(s("0"))),
    };
    TCampoZET *comDecimais = test::campo(ctx, "C100", "VL_DOC");
    // The roots in this order on one line, each for the field given, and what each gave.
    auto linha = [&](const std::vector<std::pair<int, TCampoZET *>> &ordem, bool planos) {
        TExpFzs::defineAvaliacaoPorPlanos(planos);
        l.ClearValues();
        QStringList r;
        for (const auto &[raiz, campo] : ordem) {
            try {
                const TValor &v = l.execute(raiz, campo, nullptr);
                r << QString(v.Tipo) + QLatin1Char(' ') + v.ValueS.texto();
            } catch (const std::exception &e) {
                r << QStringLiteral("erro ") + QString::fromUtf8(e.what());
            }
            const TValor &p = l.getItem(pc)->fValor;
            r << QString(p.Tipo) + QLatin1Char(' ') + p.ValueS.texto();
        }
        return r.join(QLatin1Char('|'));
    };
    const std::vector<std::vector<std::pair<int, TCampoZET *>>> ordens = {
        {{raizes[0], comDecimais}, {raizes[1], nullptr}, {raizes[2], comDecimais}},
        {{raizes[1], nullptr}, {raizes[0], comDecimais}, {raizes[2], nullptr}},
        {{raizes[2], nullptr}, {raizes[1], comDecimais}},
        {{raizes[3], comDecimais}, {raizes[0], nullptr}},
        {{raizes[0], nullptr}, {raizes[3], nullptr}},
    };
    const QByteArray valores[] = {"1,50", "1,5", "0", "", "2,00", "1,499", "0,0004", "0,004", "123456,78"};
    const QByteArray nomes[] = {"", "ABC", "1,5"};
    int comparados = 0;
    for (const QByteArray &v : valores)
        for (const QByteArray &b : nomes) {
            defineBytes(ctx, "C100", "VL_DOC", v);
            defineBytes(ctx, "0000", "NOME", b);
            for (const auto &ordem : ordens) {
                const QString porPlano = linha(ordem, true);
                const QString porNos = linha(ordem, false);
                EXPECT_EQ(porPlano, porNos) << "\"" << v.toStdString() << "\", \"" << b.toStdString() << "\"";
                ++comparados;
            }
        }
    EXPECT_EQ(comparados, 9 * 3 * 5);
    EXPECT_EQ(l.planosCompilados(), static_cast<int>(raizes.size()));
}

// YEARMONTH of a date field: a text of 8 or 6 digits (a valid date and one that is not, a month
// first and a year first), one of other sizes, blanks, signs, letters and bytes outside ASCII,
// empty; of a text field and of a SUBSTR. REGYMD of a DDMMYYYY date, of an MMYYYY one and of a
// text field (the node raises). Each order of the roots on one line must give the nodes' values
// and errors, and leave the cached value (type, text and number) of every YEARMONTH and REGYMD
// node as the nodes leave it, read later by a root that reads the same node.
TEST_F(PlanoRegras, AnoMesEAaaammddIguaisAosDosNosEmQualquerOrdem)
{
    TExpFzs l(&ctx);
    Nos n(l);
    const int ini = n.campo("0000", "DT_INI");
    const int fin = n.campo("0000", "DT_FIN");
    const int ref = n.campo("0000", "DT_REF");
    const int nome = n.campo("0000", "NOME");
    const int amIni = n.no<TExpFz_Fator_YearMonth>(s("anomes(ini)"), ini);
    const int amFin = n.no<TExpFz_Fator_YearMonth>(s("anomes(fin)"), fin);
    const int amRef = n.no<TExpFz_Fator_YearMonth>(s("anomes(ref)"), ref);
    const int amNome = n.no<TExpFz_Fator_YearMonth>(s("anomes(nome)"), nome);
    const int amParte =
        n.no<TExpFz_Fator_YearMonth>(s("anomes(parte(ini))"), n.no<TExpFz_Fator_Substr>(s("parte(ini)"), ini, 1, 6));
    auto regYmd = [&](const char *campo) {
        return n.no<TExpFz_Fator_RegYmd>(s("regymd(") + s(campo) + s(")"), test::indiceCampo(ctx, "0000", campo));
    };
    const int ymdIni = regYmd("DT_INI");
    const int ymdFin = regYmd("DT_FIN");
    const int ymdRef = regYmd("DT_REF");
    const int ymdNome = regYmd("NOME");
    const std::vector<int> anoMes = {amIni, amFin, amRef, amNome, amParte, ymdIni, ymdFin, ymdRef, ymdNome};
    const std::vector<int> raizes = {
        n.no<TExpFz_Rle>(s("anomes(ini) <= anomes(fin)"), amIni, amFin),
        n.no<TExpFz_Req>(s("anomes(ini) = 202401"), amIni, n.cnt(s("202401"))),
        n.no<TExpFz_Rge>(s("anomes(ref) >= anomes(ini)"), amRef, amIni),
        n.no<TExpFz_Req>(s("anomes(nome) = 202401"), amNome, n.alfa(s("202401"))),
        n.no<TExpFz_Fator_IsNull>(s("nulo(anomes(fin))"), amFin),
        n.no<TExpFz_Rne>(s("anomes(parte(ini)) # anomes(ref)"), amParte, amRef),
        n.no<TExpFz_Req>(s("ini = fin"), ini, fin),
        n.no<TExpFz_Rle>(s("regymd(ini) <= regymd(fin)"), ymdIni, ymdFin),
        n.no<TExpFz_Rge>(s("regymd(ref) >= regymd(ini)"), ymdRef, ymdIni),
        n.no<TExpFz_Req>(s("regymd(nome) = nome"), ymdNome, nome),
        n.no<TExpFz_Req>(s("regymd(fin) = 20240131"), ymdFin, n.cnt(s("20240131"))),
    };
    auto linha = [&](const std::vector<int> &ordem, bool planos) {
        TExpFzs::defineAvaliacaoPorPlanos(planos);
        l.ClearValues();
        QStringList r;
        for (int raiz : ordem) {
            try {
                const TValor &v = l.execute(raiz, nullptr, nullptr);
                r << QString(v.Tipo) + QLatin1Char(' ') + v.ValueS.texto();
            } catch (const std::exception &e) {
                r << QStringLiteral("erro ") + QString::fromUtf8(e.what());
            }
            for (int am : anoMes) {
                const TValor &c = l.getItem(am)->fValor;
                r << (c.Tipo.isNull() ? QStringLiteral("-")
                                      : QString(c.Tipo) + QLatin1Char(' ') + c.ValueS.texto() + QLatin1Char(' ') +
                                            QString::number(static_cast<double>(c.ValueN), 'g', 17));
            }
        }
        return r.join(QLatin1Char('|'));
    };
    const std::vector<std::vector<int>> ordens = {
        {raizes[0], raizes[1], raizes[2], raizes[3], raizes[4], raizes[5], raizes[6], raizes[7], raizes[8],
         raizes[9], raizes[10]},
        {raizes[10], raizes[9], raizes[8], raizes[7], raizes[6], raizes[5], raizes[4], raizes[3], raizes[2],
         raizes[1], raizes[0]},
        {raizes[2], raizes[0], raizes[8]},
        {raizes[4], raizes[0], raizes[5], raizes[10], raizes[7]},
    };
    const QByteArray datas[] = {"15012024", "31022024", "01122023", "00000000", "20240115", "012024", "202401",
                                "132024",   "",         "1501202",  "150120245", " 1012024", "1501202 ",
                                "-1012024", "15O12024", "1,5",      "ABCDEFGH", "\xB9\xB2\xB3\xB9\xB2\xB3\xB9\xB2",
                                "1501\xE9\x30\x32\x34"};
    const QByteArray refs[] = {"022024", "202402", "", "0224", "2024AB", "01022024"};
    const QByteArray nomes[] = {"15012024", "abc", "", " 1012024", "2024\xB9\xB2"};
    int comparados = 0;
    for (const QByteArray &d : datas)
        for (const QByteArray &f : {QByteArray("31012024"), d})
            for (const QByteArray &rf : refs)
                for (const QByteArray &nm : nomes) {
                    defineBytes(ctx, "0000", "DT_INI", d);
                    defineBytes(ctx, "0000", "DT_FIN", f);
                    defineBytes(ctx, "0000", "DT_REF", rf);
                    defineBytes(ctx, "0000", "NOME", nm);
                    for (const auto &ordem : ordens) {
                        const QString porPlano = linha(ordem, true);
                        const QString porNos = linha(ordem, false);
                        EXPECT_EQ(porPlano, porNos) << "\"" << d.toHex().toStdString() << "\", \""
                                                    << f.toStdString() << "\", \"" << rf.toStdString() << "\", \""
                                                    << nm.toStdString() << "\"";
                        ++comparados;
                    }
                }
    EXPECT_EQ(comparados, 19 * 2 * 6 * 5 * 4);
    EXPECT_EQ(l.planosCompilados(), static_cast<int>(raizes.size()));
}

TExpFzListInteger lista(std::initializer_list<int> v)
{
    TExpFzListInteger l;
    for (int i : v)
        l.add(i);
    return l;
}

// The nodes of a list whose cached values a plan must leave as the nodes do: type and text of
// each (the field references, the arithmetic, SUBSTR and TRIM, which a plan computes without
// caching, apart).
QString logicosCacheados(const TExpFzs &l)
{
    QStringList r;
    for (int i = 0; i < l.Count(); ++i) {
        const TExpFz *no = l.getItem(i);
        const int c = no->codigo();
        if (c == 24 || c == 37 || c == 38 || c == 18 || c == 19 || c == 21 || c == 39 || c == 60)
            continue;
        r << QString::number(i) + QLatin1Char(':') + (no->fValor.Tipo.isNull() ? QStringLiteral("-") : QString(no->fValor.Tipo) + no->fValor.ValueS.texto());
    }
    return r.join(QLatin1Char(' '));
}

// Short circuits nested in one another, IIF and CASE inside AND and OR and the other way round, a
// CASE whose branches hold factors (the branch named, nothing recorded in its conditions) and
// one without, NOT of each: every root evaluated after others in one line, so that each reads
// the nodes the earlier ones cached (a relation inside a TOLERANCE first or outside it first, a
// whole root read by another). After every root its value, the factors' messages and the cached
// value of every logical node must be the nodes' own.
TEST_F(PlanoRegras, DesviosECachesIguaisAosDosNosEmQualquerOrdem)
{
    TExpFzs l(&ctx);
    Nos n(l);
    const int nome = n.campo("0000", "NOME");
    const int valor = n.campo("C100", "VL_DOC");
    const int a = n.no<TExpFz_Req>(s("nome = ABC"), nome, n.alfa(s("ABC")));
    const int b = n.no<TExpFz_Rge>(s("valor >= 1,5"), valor, n.cnt(s("1,5")));
    const int c = n.no<TExpFz_Req>(s("valor = 0"), valor, n.cnt(s("0")));
    const int d = n.no<TExpFz_Fator_IsNull>(s("nulo"), nome);
    const int e = n.no<TExpFz_Rin>(s("nome in"), nome, n.alfa(s("X,abc")));
    const int perto = n.no<TExpFz_Req>(s("valor = 1,5"), valor, n.cnt(s("1,5")));
    TRegra regra;
    regra.Nome = s("Regra");
    regra.addFator(std::make_unique<TFator>(s("F1"), s("valor >= 1,5"), QString(), b, s("E- valor baixo"), QString()));
    regra.addFator(std::make_unique<TFator>(s("F2"), s("nome = ABC"), QString(), a, s("E- nome"), QString()));
    const int f1 = n.no<TExpFz_Fator_Factor>(s("FACTOR.F1"), 0);
    const int f2 = n.no<TExpFz_Fator_Factor>(s("FACTOR.F2"), 1);
    auto nao = [&](const char *t, int x) { return n.no<TExpFz_NOT>(s(t), x); };
    auto e_ = [&](const char *t, int x, int y) { return n.no<TExpFz_AND>(s(t), x, y); };
    auto ou = [&](const char *t, int x, int y) { return n.no<TExpFz_OR>(s(t), x, y); };
    auto se = [&](const char *t, int x, int y, int z) { return n.no<TExpFz_Fator_Iif>(s(t), x, y, z); };
    const int r1 = e_("(a or b) and not c", ou("a or b", a, b), nao("not c", c));
    const int r3 = se("iif(a and b, c or d, not e)", e_("a and b", a, b), ou("c or d", c, d), nao("not e", e));
    // Relations of computed operands: a sum and a part (computed again when the relation is
    // cached) and a percentage (whose node caches its value).
    const int dobro = n.no<TExpFz_Eadn>(s("valor + valor"), valor, valor);
    const int soma = n.no<TExpFz_Rlt>(s("valor + valor < 3"), dobro, n.cnt(s("3")));
    const int parte = n.no<TExpFz_Req>(s("parte(nome) = BC"), n.no<TExpFz_Fator_Substr>(s("parte(nome)"), nome, 2, 2),
                                       n.alfa(s("BC")));
    const int pc = n.no<TExpFz_Rge>(s("% >= 0,19"), n.no<TExpFz_Fator_Percentual>(s("%"), valor, n.cnt(s("12,5"))),
                                    n.cnt(s("0,19")));
    const std::vector<int> raizes = {
        r1,
        ou("(a and iif(b, c, d)) or e", e_("a and iif(b, c, d)", a, se("iif(b, c, d)", b, c, d)), e),
        r3,
        e_("case(a: b, c: d, e) and (not a or b)",
           n.no<TExpFz_Fator_Case>(s("case(a: b, c: d, e)"), lista({a, c}), lista({b, d}), e),
           ou("not a or b", nao("not a", a), b)),
        ou("case(b: a and c) or iif(d, e, a)",
           n.no<TExpFz_Fator_Case>(s("case(b: a and c)"), lista({b}), lista({e_("a and c", a, c)}), -1),
           se("iif(d, e, a)", d, e, a)),
        n.no<TExpFz_Fator_Tolerance>(s("tolerance(valor = 1,5)"), perto, 0.1, 0.1),
        perto,
        e_("r1 and r3", r1, r3),
        n.no<TExpFz_Fator_Case>(s("case(a: F1, b: F2 and d, not F1)"), lista({a, b}), lista({f1, e_("F2 and d", f2, d)}),
                                nao("not F1", f1)),
        ou("F2 or case(c: F1, F2)", f2, n.no<TExpFz_Fator_Case>(s("case(c: F1, F2)"), lista({c}), lista({f1}), f2)),
        nao("not (F1 and iif(a, F2, b))", e_("F1 and iif(a, F2, b)", f1, se("iif(a, F2, b)", a, f2, b))),
        n.no<TExpFz_Fator_Tolerance>(s("tolerance(valor + valor < 3)"), soma, 0.5, 0.5),
        ou("soma or parte", soma, parte),
        e_("parte and not soma", parte, nao("not soma", soma)),
        ou("% or a", pc, a),
        se("iif(parte, %, soma)", parte, pc, soma),
        ou("valor = valor + valor or soma", n.no<TExpFz_Req>(s("valor = valor + valor"), valor, dobro), soma),
    };
    const size_t k = raizes.size();
    // The roots in this order on one line: after each, its value, the messages and the caches.
    auto linha = [&](const std::vector<size_t> &ordem, bool planos) {
        TExpFzs::defineAvaliacaoPorPlanos(planos);
        l.ClearValues();
        QStringList r;
        for (size_t i : ordem) {
            const TValor &v = l.execute(raizes[i], nullptr, &regra);
            r << QString(v.Tipo) + v.ValueS.texto() + QLatin1Char('|') + l.MensagensErro().join(QLatin1Char(';')) +
                     QLatin1Char('|') + l.RegrasErro().join(QLatin1Char(';')) + QLatin1Char('|') + logicosCacheados(l);
        }
        EXPECT_EQ(l.fIndCondicaoCase, -1);
        EXPECT_TRUE(l.fRegistraMensagens);
        return r;
    };
    std::vector<std::vector<size_t>> ordens = {{}, {}, {7, 0, 2}, {6, 5}, {5, 6}, {8, 9, 10, 3}, {10, 4, 1},
                                               {11, 12, 13}, {13, 12, 11}, {15, 14}, {14, 15, 12}, {16, 11}};
    for (size_t i = 0; i < k; ++i) {
        ordens[0].push_back(i);
        ordens[1].push_back(k - 1 - i);
    }
    const QByteArray nomes[] = {"ABC", "abc", "X", "", "Y"};
    const QByteArray valores[] = {"1,50", "1,45", "1,39", "0", "", "2,00"};
    int comparados = 0;
    for (const QByteArray &nm : nomes)
        for (const QByteArray &vl : valores) {
            defineBytes(ctx, "0000", "NOME", nm);
            defineBytes(ctx, "C100", "VL_DOC", vl);
            for (const auto &ordem : ordens) {
                const QStringList porPlano = linha(ordem, true);
                const QStringList porNos = linha(ordem, false);
                ASSERT_EQ(porPlano.size(), porNos.size());
                for (qsizetype i = 0; i < porPlano.size(); ++i) {
                    EXPECT_EQ(porPlano[i], porNos[i]) << l.getItem(raizes[ordem[static_cast<size_t>(i)]])->fExp.toStdString()
                                                      << " sobre \"" << nm.toStdString() << "\", \"" << vl.toStdString()
                                                      << "\"";
                    ++comparados;
                }
            }
        }
    EXPECT_GT(comparados, 1000);
    // Every root was compiled into a plan (the nodes evaluated none of them from the start).
    EXPECT_EQ(l.planosCompilados(), static_cast<int>(k));
}

// A field whose text is no number raises where it is read. The nodes read the left operand before
// the right one, and a percentage looks at its base before computing its percentage: an operand
// computed in another order would raise another field's error, or a field's error where the
// percentage raises its own.
TEST_F(PlanoRegras, CampoQueNaoENumeroLevantaOndeOsNosLevantam)
{
    struct Caso
    {
        const char *expressao;
        const char *codMun, *numDoc, *vlDoc;
    };
    const Caso casos[] = {
        {"%(0000.UF, SUBSTR(0000.COD_MUN, 1, 1)) = 1", "abc", "1", "1"},
        {"%(\"ABC\", SUBSTR(0000.COD_MUN, 1, 1)) = 1", "abc", "1", "1"},
        {"%(0000.UF, 0000.COD_MUN + 1) > 0", "abc", "1", "1"},
        {"C100.VL_DOC = C100.NUM_DOC + 1", "1", "xyz", "abc"},
        {"C100.VL_DOC = SUBSTR(C100.NUM_DOC, 1, 2)", "1", "xyz", "abc"},
        {"C100.VL_DOC + C100.NUM_DOC * 2 > 0", "1", "xyz", "abc"},
        {"C100.VL_DOC - TRIM(C100.NUM_DOC) > 0", "1", "xyz", "abc"},
        // A text field raises nothing: the other operand's error either way.
        {"0000.NOME = SUBSTR(0000.COD_MUN, 1, 1)", "abc", "1", "1"},
        {"0000.UF + C100.NUM_DOC > 0", "1", "xyz", "1"},
    };
    for (const Caso &c : casos) {
        TExpFzs l(&ctx);
        const int raiz = TCompiladorRegras(ctx).compila(s(c.expressao), l);
        defineBytes(ctx, "0000", "UF", "SP");
        defineBytes(ctx, "0000", "NOME", "ABC");
        defineBytes(ctx, "0000", "COD_MUN", c.codMun);
        defineBytes(ctx, "C100", "NUM_DOC", c.numDoc);
        defineBytes(ctx, "C100", "VL_DOC", c.vlDoc);
        QString erro[2];
        for (int planos = 0; planos < 2; ++planos) {
            TExpFzs::defineAvaliacaoPorPlanos(planos == 1);
            l.ClearValues();
            try {
                l.execute(raiz, nullptr, nullptr);
            } catch (const std::exception &e) {
                erro[planos] = QString::fromUtf8(e.what());
            }
        }
        EXPECT_FALSE(erro[0].isEmpty()) << c.expressao;
        EXPECT_EQ(erro[1], erro[0]) << c.expressao;
        // The root ran by its plan.
        EXPECT_EQ(l.planosCompilados(), 1) << c.expressao;
    }
}

// Rule texts drawn at random over the rule language: relations, IN, ISNULL, NOT, AND, OR, IIF,
// CASE (with and without ELSE), TOLERANCE, PRECISION and the factors of two rules, over fields,
// constants, sums, SUBSTR, TRIM, percentages and values the nodes compute themselves. A text
// drawn once is drawn again now and then, so that the roots share their nodes as the rules of
// one record do.
class GeradorRegras
{
public:
    explicit GeradorRegras(unsigned pSemente) : m_aleatorio(pSemente) {}

    //! A logical expression; pFatores: the factors of the rule it may name (FACTOR.F1...).
    QString logico(int pProfundidade, const QStringList &pFatores)
    {
        // One drawn before, when it names no factor but those (a factor never reads itself).
        if (!m_logicos.isEmpty() && sorteio(10) < 3) {
            const QString &t = m_logicos[sorteio(m_logicos.size())];
            bool nomeia = true;
            for (qsizetype i = t.indexOf(QLatin1String("FACTOR.")); i >= 0 && nomeia;
                 i = t.indexOf(QLatin1String("FACTOR."), i + 1))
                nomeia = pFatores.contains(t.mid(i + 7, 2));
            if (nomeia)
                return t;
        }
        const QString t = novoLogico(pProfundidade, pFatores);
        m_logicos << t;
        return t;
    }

private:
    int sorteio(qsizetype n) { return static_cast<int>(std::uniform_int_distribution<qsizetype>(0, n - 1)(m_aleatorio)); }
    template <size_t N>
    QString um(const char *const (&pOpcoes)[N])
    {
        return QString::fromUtf8(pOpcoes[sorteio(N)]);
    }

    QString novoLogico(int d, const QStringList &pFatores)
    {
        static const char *const kRelacoes[] = {" = ", " # ", " < ", " > ", " <= ", " >= "};
        static const char *const kListas[] = {"[ABC,abc,X]", "[1,2,10]", "[SP,,sp]", "[00,1]"};
        static const char *const kMargens[] = {"0.5, 1", "0.01", "2, 0.25"};
        int k = d <= 0 ? sorteio(6) : sorteio(13);
        if (k == 5 && pFatores.isEmpty())
            k = 0;
        auto sub = [&] { return QLatin1Char('(') + logico(d - 1, pFatores) + QLatin1Char(')'); };
        switch (k) {
        case 0: return valor(1) + um(kRelacoes) + valor(1);
        case 2: return valor(1) + (sorteio(2) ? QStringLiteral(" IN ") : QStringLiteral(" NOT IN ")) + um(kListas);
        case 3: return QStringLiteral("ISNULL(") + valor(1) + QLatin1Char(')');
        case 1:
        case 4:
            // Operands of one type, which the plans decide themselves.
            switch (sorteio(4)) {
            case 0: return QStringLiteral("\"T\"");
            case 1: return texto(1) + (sorteio(2) ? QStringLiteral(" = ") : QStringLiteral(" # ")) + texto(1);
            default: return numero(1) + um(kRelacoes) + numero(1);
            }
        case 5: return QStringLiteral("FACTOR.") + pFatores[sorteio(pFatores.size())];
        case 6: return QStringLiteral("NOT ") + sub();
        case 7: return sub() + QStringLiteral(" AND ") + sub();
        case 8: return sub() + QStringLiteral(" OR ") + sub();
        case 9: return QStringLiteral("IIF(") + sub() + QLatin1Char(',') + sub() + QLatin1Char(',') + sub() + QLatin1Char(')');
        case 10: {
            QString t = QStringLiteral("CASE(");
            const int ramos = 1 + sorteio(3);
            for (int r = 0; r < ramos; ++r)
                t += (r ? QStringLiteral(", ") : QString()) + sub() + QLatin1Char(':') + sub();
            if (sorteio(2))
                t += QStringLiteral(", ") + sub();
            return t + QLatin1Char(')');
        }
        case 11:
            return sorteio(2) ? QStringLiteral("TOLERANCE(") + sub() + QStringLiteral(", ") + um(kMargens) + QLatin1Char(')')
                              : QStringLiteral("PRECISION(") + sub() + QStringLiteral(", ") + QString::number(sorteio(4)) +
                                    QLatin1Char(')');
        default: return sub() + QStringLiteral(" AND ") + sub();
        }
    }

    QString valor(int d)
    {
        if (!m_valores.isEmpty() && sorteio(10) < 3)
            return m_valores[sorteio(m_valores.size())];
        const QString t = novoValor(d);
        m_valores << t;
        return t;
    }

    QString numero(int d)
    {
        static const char *const kNumeros[] = {"0000.COD_MUN", "C100.VL_DOC", "C100.VL_DESC", "C100.NUM_DOC",
                                               "0", "1", "1.5", "10"};
        auto sub = [&] { return QLatin1Char('(') + numero(d - 1) + QLatin1Char(')'); };
        switch (d <= 0 ? 0 : sorteio(5)) {
        case 0:
        case 1: return um(kNumeros);
        case 2: return sub() + QStringLiteral(" + ") + sub();
        case 3: return sub() + (sorteio(2) ? QStringLiteral(" - ") : QStringLiteral(" * ")) + sub();
        default: return QStringLiteral("%(") + sub() + QLatin1Char(',') + sub() + QLatin1Char(')');
        }
    }

    QString texto(int d)
    {
        static const char *const kTextos[] = {"0000.NOME", "0000.UF", "C100.SER", "\"ABC\"", "\"abc\"", "\"\"", "\"SP\""};
        auto sub = [&] { return QLatin1Char('(') + texto(d - 1) + QLatin1Char(')'); };
        switch (d <= 0 ? 0 : sorteio(4)) {
        case 0:
        case 1: return um(kTextos);
        case 2:
            return QStringLiteral("SUBSTR(") + sub() + QLatin1Char(',') + QString::number(1 + sorteio(2)) +
                   QLatin1Char(',') + QString::number(1 + sorteio(2)) + QLatin1Char(')');
        default: return QStringLiteral("TRIM(") + sub() + QLatin1Char(')');
        }
    }

    QString novoValor(int d)
    {
        static const char *const kCampos[] = {"0000.NOME", "0000.UF", "0000.COD_MUN", "C100.VL_DOC",
                                              "C100.VL_DESC", "C100.NUM_DOC", "C100.SER", "0000.DT_INI"};
        static const char *const kConstantes[] = {"0", "1", "2", "1.5", "10", "\"ABC\"", "\"abc\"", "\"\"",
                                                  "\"1,5\"", "\"X\"", "\"SP\""};
        const int k = d <= 0 ? sorteio(2) : sorteio(12);
        auto sub = [&] { return QLatin1Char('(') + valor(d - 1) + QLatin1Char(')'); };
        switch (k) {
        case 0:
        case 2:
        case 3: return um(kCampos);
        case 1: return um(kConstantes);
        case 4: return sub() + QStringLiteral(" + ") + sub();
        case 5: return sub() + (sorteio(2) ? QStringLiteral(" - ") : QStringLiteral(" * ")) + sub();
        case 6:
            return QStringLiteral("SUBSTR(") + sub() + QLatin1Char(',') + QString::number(sorteio(3)) + QLatin1Char(',') +
                   QString::number(sorteio(3)) + QLatin1Char(')');
        case 7: return QStringLiteral("TRIM(") + sub() + QLatin1Char(')');
        case 8: return QStringLiteral("%(") + sub() + QLatin1Char(',') + sub() + QLatin1Char(')');
        // Values the plans leave to the nodes: a quotient, a join, a year, a choice.
        case 9: return sorteio(2) ? sub() + QStringLiteral(" / ") + sub() : sub() + QStringLiteral(" $ ") + sub();
        case 10: return QStringLiteral("YEAR(0000.DT_INI)");
        default:
            return QStringLiteral("IIF(") + logico(0, {}) + QLatin1Char(',') + sub() + QLatin1Char(',') + sub() +
                   QLatin1Char(')');
        }
    }

    std::mt19937 m_aleatorio;
    QStringList m_logicos;
    QStringList m_valores;
};

// What a list shows after a root: the evaluation state, the messages and the cached value of
// every node a plan caches as the nodes do.
QString depoisDaRaiz(const TExpFzs &l)
{
    return QStringLiteral("caso %1 msg %2 tol %3..%4 prec %5|").arg(l.fIndCondicaoCase).arg(l.fRegistraMensagens)
               .arg(l.fToleranciaMinima).arg(l.fToleranciaMaxima).arg(l.fPrecisao) +
           l.MensagensErro().join(QLatin1Char(';')) + QLatin1Char('|') + l.RegrasErro().join(QLatin1Char(';')) +
           QLatin1Char('|') + logicosCacheados(l);
}

// Random rules of two rules with factors compiled into two lists alike, one evaluated by its
// plans and the other by its nodes alone, line after line (each line's fields drawn from values
// of every kind, the roots in a random order, some twice, for other fields and rules): after
// every root the value or the error, the state, the messages and the caches must be the same.
TEST_F(PlanoRegras, RegrasSorteadasIguaisAosNosLinhaAposLinha)
{
    struct Campo
    {
        const char *reg, *nome;
        std::vector<QByteArray> valores;
    };
    const std::vector<Campo> campos = {
        {"0000", "NOME", {"ABC", "abc", "", "X", " A ", "A,B", "\xE9", "1,5", "SP"}},
        {"0000", "UF", {"SP", "sp", "", "X", "ABC"}},
        {"0000", "COD_MUN", {"3550308", "0", "", "1", "10", "abc"}},
        {"0000", "DT_INI", {"01032014", "", "31122013"}},
        {"C100", "VL_DOC", {"1,50", "1,5", "0", "", "2,00", "1,499", "-3,25", "10"}},
        {"C100", "VL_DESC", {"0,00", "1,50", "", "0,5", "1,4"}},
        {"C100", "NUM_DOC", {"1", "2", "", "10"}},
        {"C100", "SER", {"1", "abc", "", "ABC", "X"}},
    };
    TCampoZET *camposDaRegra[] = {nullptr, test::campo(ctx, "C100", "VL_DOC"), test::campo(ctx, "0000", "COD_MUN")};
    int comparados = 0;
    int planos = 0;
    int raizesSorteadas = 0;
    for (unsigned semente = 1; semente <= 150; ++semente) {
        GeradorRegras gerador(semente);
        std::mt19937 aleatorio(semente * 7919u);
        auto sorteio = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(aleatorio); };
        TExpFzs porPlanos(&ctx);
        TExpFzs porNos(&ctx);
        TExpFzs *listas[] = {&porPlanos, &porNos};
        // Two rules of three factors each; a factor may name an earlier one.
        TRegra regras[2];
        QStringList textos;
        for (int r = 0; r < 2; ++r) {
            regras[r].Nome = QStringLiteral("R%1").arg(r);
            QStringList anteriores;
            for (int f = 0; f < 3; ++f) {
                const QString id = QStringLiteral("F%1").arg(f + 1);
                const QString texto = gerador.logico(2, anteriores);
                regras[r].addFator(std::make_unique<TFator>(id, texto, QString(), -1,
                                                            f == 1 ? QString() : QStringLiteral("E- %1 de R%2").arg(id).arg(r),
                                                            QString()));
                int raiz = -1;
                for (TExpFzs *l : listas)
                    raiz = TCompiladorRegras(ctx).compila(texto, *l, &regras[r]);
                regras[r].getItem(f)->RegraFatorFz = raiz;
                anteriores << id;
                textos << id + QLatin1Char('{') + regras[r].Nome + QStringLiteral("}: ") + texto;
            }
        }
        // The roots, each of a rule (whose factors it names) or of none.
        std::vector<std::pair<int, TRegra *>> raizes;
        for (int k = 0; k < 8; ++k) {
            const int r = static_cast<int>(sorteio(3));
            TRegra *regra = r < 2 ? &regras[r] : nullptr;
            const QString texto = gerador.logico(4, regra ? QStringList{"F1", "F2", "F3"} : QStringList());
            int raiz = -1;
            for (TExpFzs *l : listas)
                raiz = TCompiladorRegras(ctx).compila(texto, *l, regra);
            ASSERT_EQ(porPlanos.Count(), porNos.Count());
            raizes.emplace_back(raiz, regra);
            textos << QStringLiteral("raiz %1 (%2): ").arg(raiz).arg(regra ? regra->Nome : QStringLiteral("-")) + texto;
        }
        raizesSorteadas += static_cast<int>(raizes.size());
        for (int linha = 0; linha < 12; ++linha) {
            for (const Campo &c : campos)
                defineBytes(ctx, c.reg, c.nome, c.valores[sorteio(c.valores.size())]);
            std::vector<std::pair<size_t, TCampoZET *>> ordem;
            const size_t n = 1 + sorteio(12);
            for (size_t i = 0; i < n; ++i)
                ordem.emplace_back(sorteio(raizes.size()), camposDaRegra[sorteio(std::size(camposDaRegra))]);
            QStringList resultado[2];
            for (int modo = 0; modo < 2; ++modo) {
                TExpFzs &l = *listas[modo];
                TExpFzs::defineAvaliacaoPorPlanos(modo == 0);
                l.ClearValues();
                for (const auto &[i, campo] : ordem) {
                    QString r;
                    try {
                        const TValor &v = l.execute(raizes[i].first, campo, raizes[i].second);
                        r = QString(v.Tipo) + v.ValueS.texto() + QLatin1Char(' ') + QString::number(double(v.ValueN));
                    } catch (const std::exception &e) {
                        r = QStringLiteral("erro ") + QString::fromUtf8(e.what());
                    }
                    resultado[modo] << r + QLatin1Char('|') + depoisDaRaiz(l);
                }
            }
            ASSERT_EQ(resultado[0].size(), resultado[1].size());
            for (qsizetype i = 0; i < resultado[0].size(); ++i) {
                ASSERT_EQ(resultado[0][i], resultado[1][i])
                    << "semente " << semente << ", linha " << linha << ", raiz "
                    << raizes[ordem[static_cast<size_t>(i)].first].first << ", avaliação " << i << "\n"
                    << textos.join(QLatin1Char('\n')).toStdString();
                ++comparados;
            }
        }
        planos += porPlanos.planosCompilados();
    }
    TExpFzs::defineAvaliacaoPorPlanos(true);
    EXPECT_GT(comparados, 5000);
    // Most roots ran by their plans (the others hold what the plans leave to the nodes).
    EXPECT_GT(planos, raizesSorteadas / 2);
}

} // namespace
} // namespace tavir
