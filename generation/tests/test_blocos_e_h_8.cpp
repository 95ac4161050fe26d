// Blocks E, H and 8 over fixture periods imported from small record files: block E's opening
// with its field definitions, the IPI apuração that takes its dependents with it, the inventory
// tree, the QCC content indicator and the QAF quadro with its two reduced variants.

#include "generation/tests/geracao_teste.h"

#include "generation/generators/uv_bloco_8.h"
#include "layout/contexto_zet.h"
#include "generation/generators/uv_bloco_e.h"
#include "generation/generators/uv_bloco_h.h"
#include "generation/registros_gerados.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"

namespace tavir::test {
namespace {

class BlocosEH8 : public Geracao
{
protected:
    //! The period tables numbered from de to ate ("T370_LANCNF"...).
    static QStringList tabelas(int de, int ate)
    {
        QStringList out;
        for (const QString &t : ambiente->coluna(s("select trim(rdb$relation_name) from rdb$relations where rdb$relation_name starting with 'T'"))) {
            bool ok = false;
            const int n = t.mid(1, 3).toInt(&ok);
            if (ok && t.size() > 4 && t[4] == QLatin1Char('_') && n >= de && n <= ate)
                out << t;
        }
        return out;
    }
    //! Deletes the period's rows of those tables, or only the rows of other documents than seq.
    static void apaga(int m, const QStringList &ts, int excetoSeq = 0)
    {
        QStringList c;
        for (const QString &t : ts)
            c << QStringLiteral("delete from %1 where T000_MOVIMENTO = %2%3")
                     .arg(t)
                     .arg(m)
                     .arg(excetoSeq ? QStringLiteral(" and T001_SEQUENCIAL <> %1").arg(excetoSeq) : QString());
        executa(c);
    }
    static QStringList bloco(const TClasseBloco &c) { return gera({&c}, {}, s("bloco.txt")); }
    //! Rejects the lines of these record ids.
    static void recusa(const QStringList &ids)
    {
        matriz().OnGerarRegistro = [ids](TInterfaceRegistro *ir, bool &aceito) {
            if (ids.contains(ir->IdRegistro()))
                aceito = false;
        };
    }
};

const QStringList kE003{QStringLiteral("|E003|DV|E025|16|2|"), QStringLiteral("|E003|DV|E055|09|1|"),
                        QStringLiteral("|E003|DV|E065|06|1|"), QStringLiteral("|E003|DV|E085|10|1|"),
                        QStringLiteral("|E003|DV|E105|11|1|"), QStringLiteral("|E003|DV|E310|10|1|"),
                        QStringLiteral("|E003|DV|E350|10|1|")};

// Without entries or apurações block E is its opening (IND_DAD "0", no field definitions) and
// its closing record.
TEST_F(BlocosEH8, BlocoESemLancamentos)
{
    const int m = importa(6, 2022, false);
    ASSERT_GT(m, 0);
    apaga(m, tabelas(370, 396));
    abre(m);
    EXPECT_EQ(bloco(TuvBlocoE::classe()), (QStringList{s("|E001|0|"), s("|E990|2|")}));
}

// One entry: E001, the seven field definitions in their order, the entry and its partial
// values, E990; without E003 when the obligation forbids it.
TEST_F(BlocosEH8, UmLancamentoComDefinicoesDeCampos)
{
    const int m = importa(7, 2022, false);
    ASSERT_GT(m, 0);
    const int seq = um(QStringLiteral("select min(T001_SEQUENCIAL) from T370_LANCNF where T000_MOVIMENTO = %1").arg(m)).toInt();
    apaga(m, tabelas(370, 371), seq);
    apaga(m, tabelas(372, 396));
    const int parciais = um(QStringLiteral("select count(*) from T371_LANCNFVALORPARCIAL where T000_MOVIMENTO = %1").arg(m)).toInt();
    ASSERT_GT(parciais, 0);
    abre(m);
    QStringList esperado{s("E001")};
    for (int i = 0; i < 7; ++i)
        esperado << s("E003");
    esperado << s("E020");
    for (int i = 0; i < parciais; ++i)
        esperado << s("E025");
    esperado << s("E990");
    const QStringList l = bloco(TuvBlocoE::classe());
    EXPECT_EQ(idsDe(l), esperado) << l.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(l.value(0), s("|E001|0|"));
    EXPECT_EQ(l.mid(1, 7), kE003);
    EXPECT_EQ(l.last(), QStringLiteral("|E990|%1|").arg(esperado.size()));

    recusa({s("E003")});
    esperado.removeAll(s("E003"));
    const QStringList semE003 = bloco(TuvBlocoE::classe());
    EXPECT_EQ(idsDe(semE003), esperado);
    EXPECT_EQ(semE003.value(0), s("|E001|0|"));

    // One entry validated from its form: the plain opening, without field definitions.
    matriz().OnGerarRegistro = nullptr;
    EXPECT_EQ(idsDe(valida(classeTuvLancNF())).mid(0, 2), (QStringList{s("E001"), s("E020")}));
}

// A rejected E500 takes E520 to E560 with it; a rejected E300 leaves its dependents.
TEST_F(BlocosEH8, ApuracaoIPIRecusadaLevaSeusDependentes)
{
    const int m = importa(8, 2022, true);
    ASSERT_GT(m, 0);
    abre(m);
    const QStringList icms{s("E305"), s("E310"), s("E330"), s("E340"), s("E350"), s("E360")};
    const QStringList ipi{s("E520"), s("E525"), s("E540"), s("E550"), s("E560")};
    const struct
    {
        const char *nome;
        QStringList recusados, presentes, ausentes;
    } casos[] = {
        {"nada recusado", {}, icms + ipi + QStringList{s("E300"), s("E500")}, {}},
        {"E500 recusado", {s("E500")}, icms + QStringList{s("E300")}, ipi + QStringList{s("E500")}},
        {"E300 recusado", {s("E300")}, icms + ipi + QStringList{s("E500")}, {s("E300")}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        recusa(c.recusados);
        const QStringList ids = idsDe(bloco(TuvBlocoE::classe()));
        for (const QString &id : c.presentes)
            EXPECT_TRUE(ids.contains(id)) << id.toStdString();
        for (const QString &id : c.ausentes)
            EXPECT_FALSE(ids.contains(id)) << id.toStdString();
    }
    // The apurações come after every entry, ICMS before IPI.
    matriz().OnGerarRegistro = nullptr;
    const QStringList ids = idsDe(bloco(TuvBlocoE::classe()));
    EXPECT_LT(ids.lastIndexOf(s("E140")), ids.indexOf(s("E300")));
    EXPECT_LT(ids.lastIndexOf(s("E360")), ids.indexOf(s("E500")));
}

// Block H: each inventory followed by its details, then its totals by possessor, kind and NCM.
TEST_F(BlocosEH8, InventarioComSeusTotais)
{
    const int m = importa(9, 2022, true);
    ASSERT_GT(m, 0);
    const int seq = um(QStringLiteral("select min(T001_SEQUENCIAL) from T551_INVENTARIO where T000_MOVIMENTO = %1").arg(m)).toInt();
    apaga(m, tabelas(551, 555), seq);
    const int detalhes = um(QStringLiteral("select count(*) from T552_INVENTARIODETALHE where T000_MOVIMENTO = %1").arg(m)).toInt();
    ASSERT_GT(detalhes, 0);
    abre(m);
    QStringList esperado{s("H001"), s("H020")};
    for (int i = 0; i < detalhes; ++i)
        esperado << s("H030");
    esperado << s("H040") << s("H050") << s("H060") << s("H990");
    EXPECT_EQ(idsDe(bloco(TuvBlocoH::classe())), esperado);
    EXPECT_EQ(idsDe(valida(classeTuvInventario())), esperado);
}

// IND_QCA comes from the first accumulated-credit row: 1 when none of its five values is above
// zero (an empty value counting as zero) or when there is no row; then no 8165 to 8180.
TEST_F(BlocosEH8, IndicadorDoQCC)
{
    const int m = importa(10, 2022, true);
    ASSERT_GT(m, 0);
    abre(m);
    const QString onde = QStringLiteral("where T000_MOVIMENTO = %1").arg(m);
    const QStringList dependentes{s("8165"), s("8170"), s("8175"), s("8180")};
    const struct
    {
        const char *nome;
        QString valores;
        const char *indicador;
        bool comDependentes;
    } casos[] = {
        {"todos zero", s("T807_VL_REM = 0, T807_VL_ACUM = 0, T807_VL_PU = 0, T807_VL_TUT = 0, T807_VL_SLD = 0"), "1", false},
        {"todos vazios", s("T807_VL_REM = null, T807_VL_ACUM = null, T807_VL_PU = null, T807_VL_TUT = null, T807_VL_SLD = null"), "1", false},
        {"todos negativos", s("T807_VL_REM = -1, T807_VL_ACUM = -2, T807_VL_PU = -3, T807_VL_TUT = -4, T807_VL_SLD = -0.01"), "1", false},
        {"saldo de um centavo", s("T807_VL_REM = 0, T807_VL_ACUM = null, T807_VL_PU = 0, T807_VL_TUT = 0, T807_VL_SLD = 0.01"), "0", true},
        {"só o valor acumulado", s("T807_VL_REM = null, T807_VL_ACUM = 10, T807_VL_PU = null, T807_VL_TUT = null, T807_VL_SLD = null"), "0", true},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        executa({QStringLiteral("update T807_QCCCREDITOACUMULADO set %1 %2").arg(c.valores, onde)});
        const QStringList l = valida(classeTuvQCC());
        const QStringList ids = idsDe(l);
        ASSERT_GE(l.size(), 3) << l.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(ids.mid(0, 2), (QStringList{s("8001"), s("8160")}));
        EXPECT_EQ(campoDe(l[1], 2), s(c.indicador)) << l[1].toStdString();
        for (const QString &d : dependentes)
            EXPECT_EQ(ids.contains(d), c.comDependentes) << d.toStdString();
        EXPECT_EQ(ids.last(), s("8990"));
    }
    // No accumulated-credit row at all.
    executa({QStringLiteral("delete from T810_QCCCREDITOACUMULADOCOMPDB %1").arg(onde),
             QStringLiteral("delete from T809_QCCCREDITOACUMULADOUTILIZ %1").arg(onde),
             QStringLiteral("delete from T808_QCCCREDITOACUMULADOPER %1").arg(onde),
             QStringLiteral("delete from T807_QCCCREDITOACUMULADO %1").arg(onde)});
    const QStringList l = valida(classeTuvQCC());
    EXPECT_EQ(idsDe(l), (QStringList{s("8001"), s("8160"), s("8990")}));
    EXPECT_EQ(campoDe(l.value(1), 2), s("1"));
}

// The QAF quadro writes its three trees only under a written 8500; the E026 variant stops
// before the apurações and the 8505 variant after the benefits.
TEST_F(BlocosEH8, QuadroQAFESuasVariantes)
{
    const int m = importa(11, 2022, true);
    ASSERT_GT(m, 0);
    abre(m);
    const QStringList beneficios{s("8505"), s("8510"), s("8515"), s("8525")};
    const QStringList lancamentos{s("8530"), s("8535"), s("8540")};
    const QStringList apuracoes{s("8545"), s("8550"), s("8555"), s("8560"), s("8565"), s("8570"), s("8580"), s("8585"), s("8590")};
    const auto gera = [](int variante) {
        ambiente->consulta->fecharDataSets();
        TuvQAF g(dm().Contexto());
        std::unique_ptr<TZetReg> doc = variante == 0 ? g.gerarClasseZet(true) : variante == 1 ? g.gerarClasseZetE026() : g.gerarClasseZet8505();
        EXPECT_NE(doc, nullptr);
        return idsDe(*g.RegistrosGerados().RegStrLst());
    };
    const struct
    {
        const char *nome;
        int variante;
        QStringList esperado;
    } casos[] = {
        {"quadro inteiro", 0, QStringList{s("8001"), s("8500")} + beneficios + lancamentos + apuracoes + QStringList{s("8990")}},
        {"variante E026", 1, QStringList{s("8001"), s("8500")} + beneficios + lancamentos + QStringList{s("8990")}},
        {"variante 8505", 2, QStringList{s("8001"), s("8500")} + beneficios + QStringList{s("8990")}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        matriz().OnGerarRegistro = nullptr;
        EXPECT_EQ(gera(c.variante), c.esperado);
        recusa({s("8500")});
        EXPECT_EQ(gera(c.variante), (QStringList{s("8001"), s("8990")}));
    }
}

// Block 8 runs the quadros in the order QVA, QAB, QCC, QVC, QAF; 8001 carries UF "DV".
TEST_F(BlocosEH8, OrdemDosQuadros)
{
    const int m = importa(12, 2022, true);
    ASSERT_GT(m, 0);
    abre(m);
    const QStringList l = bloco(TuvBloco8::classe());
    QStringList documentos;
    for (const QString &id : idsDe(l))
        if (QStringList{s("8020"), s("8100"), s("8160"), s("8300"), s("8500")}.contains(id))
            documentos << id;
    EXPECT_EQ(documentos, (QStringList{s("8020"), s("8100"), s("8160"), s("8300"), s("8500")})) << l.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(l.value(0).startsWith(s("|8001|"))) << l.value(0).toStdString();
    EXPECT_TRUE(l.value(0).endsWith(s("|DV|"))) << l.value(0).toStdString();
    EXPECT_EQ(l.last(), QStringLiteral("|8990|%1|").arg(l.size()));
}

} // namespace
} // namespace tavir::test
