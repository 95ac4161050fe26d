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
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <memory>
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

} // namespace
} // namespace tavir
