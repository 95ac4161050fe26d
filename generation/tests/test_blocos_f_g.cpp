// Blocks F and G over fixture periods imported from small record files: the single documents of
// block F with their identification headers and the period's pumps, and block G of the
// taxpayer's own file and of a substitute UF, against references kept in testdata.

#include "generation/tests/geracao_teste.h"

#include "generation/generators/uv_bloco_f.h"
#include "layout/contexto_zet.h"
#include "generation/generators/uv_bloco_g.h"
#include "generation/registros_gerados.h"
#include "platform/dataset/client_data_set.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"

#include <QDir>

namespace tavir::test {
namespace {

class BlocosFG : public Geracao
{
protected:
    //! Copies the period's first row of a child table with some columns replaced; the copy gets
    //! the own increment plus n.
    static QString copiaFilha(const QString &tabela, int m, int n, std::map<QString, QString> troca)
    {
        const QString inc = incremento(tabela);
        troca[inc] = QStringLiteral("%1 + %2").arg(inc).arg(n);
        return copia(tabela,
                     QStringLiteral("T000_MOVIMENTO = %1 and %2 = (select min(%2) from %3 where T000_MOVIMENTO = %1)").arg(m).arg(inc, tabela),
                     troca);
    }
    //! The line's field holding that text, or -1.
    static QStringList campos(const QString &linha) { return linha.split(QLatin1Char('|')); }
};

// A fuel item from its form: F001, F200 from the identification, every pump of the period, the
// F210 with its movements, tanks, receipts and meter readings, F990. A pump alone: F001, F205,
// F990; a print authorisation under its F020.
TEST_F(BlocosFG, DocumentosDoBlocoF)
{
    const int m = importa(1, 2021, true);
    ASSERT_GT(m, 0);
    executa({copia(s("T405_CADASTROBOMBA"), QStringLiteral("T000_MOVIMENTO = %1").arg(m),
                   {{s("T001_SEQUENCIAL"), s("T001_SEQUENCIAL + 1000")}, {s("T405_BOMBA"), s("T405_BOMBA || '-2'")}})});
    ASSERT_EQ(um(QStringLiteral("select count(*) from T405_CADASTROBOMBA where T000_MOVIMENTO = %1").arg(m)), s("2"));
    abre(m);
    const struct
    {
        const char *nome;
        const TClasseUtilValidacao &classe;
        QStringList esperado;
    } casos[] = {
        {"item de combustível", classeTuvCombustivel(),
         {s("F001"), s("F200"), s("F205"), s("F205"), s("F210"), s("F215"), s("F220"), s("F225"), s("F230"), s("F990")}},
        {"bomba", classeTuvCadastroBomba(), {s("F001"), s("F205"), s("F990")}},
        {"autorização de impressão", classeTuvSolicitacaoImpressao(), {s("F001"), s("F020"), s("F025"), s("F030"), s("F035"), s("F990")}},
        {"movimentação de veículo", classeTuvVeiculoMovimentacao(), {s("F001"), s("F255"), s("F990")}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        const QStringList l = valida(c.classe);
        EXPECT_EQ(idsDe(l), c.esperado) << l.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(l.last(), QStringLiteral("|F990|%1|").arg(l.size()));
    }
    // The header carries the period of the identification.
    const QStringList l = valida(classeTuvCombustivel());
    EXPECT_EQ(campos(l.value(1)).mid(3, 2), (QStringList{um(QStringLiteral("select T101_DT_INI from T101_IDENTIFICACAO where T000_MOVIMENTO = %1").arg(m)),
                                                          um(QStringLiteral("select T101_DT_FIN from T101_IDENTIFICACAO where T000_MOVIMENTO = %1").arg(m))})
                                                 .replaceInStrings(QRegularExpression(s("^(\\d{4})-(\\d{2})-(\\d{2})$")), s("\\3\\2\\1")))
        << l.value(1).toStdString();
}

// A vehicle movement being edited in its form: the F250 header, then the movement alone
// between the markers.
TEST_F(BlocosFG, MovimentacaoDeVeiculoEmEdicao)
{
    const int m = importa(3, 2021, true);
    ASSERT_GT(m, 0);
    abre(m);
    TClientDataSet *mov = dm().FindClientDataSet(s("cdsVeiculoMovimentacao"));
    ASSERT_NE(mov, nullptr);
    mov->Close();
    const QString ident = um(QStringLiteral("select T001_SEQUENCIAL from T101_IDENTIFICACAO where T000_MOVIMENTO = %1").arg(m));
    for (int i = 0; i < mov->Params().Count(); ++i) {
        TParam &p = mov->Params().Items(i);
        if (p.Name() == QLatin1String("T000_MOVIMENTO"))
            p.setAsInteger(m);
        else if (p.Name() == QLatin1String("T001_SEQUENCIAL"))
            p.setAsInteger(ident.toInt());
    }
    mov->Open();
    ASSERT_FALSE(mov->IsEmpty());
    mov->Edit();
    const QStringList l = valida(classeTuvVeiculoMovimentacao());
    mov->Cancel();
    mov->Close();
    ASSERT_EQ(l.size(), 6) << l.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(idsDe(l.mid(0, 2)), (QStringList{s("F001"), s("F250")}));
    EXPECT_EQ(l[2], s("INICIO BLOCO"));
    EXPECT_EQ(idsDe(l.mid(3, 1)), QStringList{s("F255")});
    EXPECT_EQ(l[4], s("FIM BLOCO"));
    EXPECT_EQ(idsDe(l.mid(5, 1)), QStringList{s("F990")});
}

// Block G of the taxpayer's own file and of the file of substitute UF BA: no G600 there, the
// BA totals where they are filled, BA's first G615 only and every BA G625; UFs compared in
// capitals.
TEST_F(BlocosFG, BlocoGProprioEDaUFSubstituta)
{
    const int m = importa(2, 2021, true);
    ASSERT_GT(m, 0);
    const QString onde = QStringLiteral("where T000_MOVIMENTO = %1").arg(m);
    const QString ident = um(QStringLiteral("select T001_SEQUENCIAL from T101_IDENTIFICACAO %1").arg(onde));
    ASSERT_FALSE(ident.isEmpty());
    // One G610 with its own totals and three UF rows: SP, BA (its adjustment empty) and "ba",
    // which matches BA in capitals but comes after it.
    const auto g615 = [&](int n, const char *uf, const char *nf, const char *aj, const char *dec) {
        return QStringLiteral("insert into T543_GIEFSTDAATUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                              "T543_UF, T543_VL_TOT_PART_UF_NF, T543_VL_TOT_AJ_PART_UF, T543_VL_TOT_PART_UF_DEC) "
                              "values (%1, %2, 1, %3, '%4', %5, %6, %7)")
            .arg(m).arg(ident).arg(n).arg(s(uf), s(nf), s(aj), s(dec));
    };
    // The file of every record holds the GIEF's records and no DeSTDA totals: an anticipation
    // total with one situation, and the substitution total with one line of the taxpayer's state.
    executa({QStringLiteral("insert into T540_GIEFSTDADA (T000_MOVIMENTO, T001_SEQUENCIAL, T540_VL_TOT_NF, T540_VL_TOT_DA) "
                            "values (%1, %2, 12, 12)").arg(m).arg(ident),
             QStringLiteral("insert into T541_GIEFSTDADAUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T541_IND_SIT, "
                            "T541_VL_TOT_ANTC_NF, T541_VL_TOT_DA_ANTC) values (%1, %2, 1, 0, 12, 12)").arg(m).arg(ident),
             QStringLiteral("insert into T544_GIEFSTDAST (T000_MOVIMENTO, T001_SEQUENCIAL, T544_IND_OPER, T544_IND_EMIT, T544_VL_TOT_ST_DEC) "
                            "values (%1, %2, 1, 0, 70)").arg(m).arg(ident),
             QStringLiteral("insert into T545_GIEFSTDASTUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T545_UF, T545_IND_TP_ST, "
                            "T545_VL_TOT_ST_NF, T545_VL_TOT_AJ_ST, T545_VL_TOT_DEC_ST) values (%1, %2, 1, 'SC', 0, 100, 30, 70)").arg(m).arg(ident),
             QStringLiteral("insert into TA02_GIEFSTDASTTOTALUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, TA02_IND_OPER, "
                            "TA02_IND_EMIT, TA02_UF, TA02_VL_TOT_ST_DEC) values (%1, %2, 1, 1, 0, 'SC', 70)").arg(m).arg(ident)});
    executa({QStringLiteral("delete from T543_GIEFSTDAATUF %1").arg(onde), QStringLiteral("delete from T542_GIEFSTDAAT %1").arg(onde),
             QStringLiteral("insert into T542_GIEFSTDAAT (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T542_VL_TOT_PART_NF, "
                            "T542_VL_TOT_AJ_PART, T542_VL_TOT_PART_DEC) values (%1, %2, 1, 2.22, 7.77, 1.11)")
                 .arg(m).arg(ident),
             g615(1, "SP", "6", "8", "5"), g615(2, "BA", "222", "null", "111"), g615(3, "ba", "999", "999", "999"),
             QStringLiteral("update T544_GIEFSTDAST set T544_VL_TOT_ST_NF = 3.33, T544_VL_TOT_AJ_ST = 4.44, T544_VL_TOT_ST_COMB = 5.55, "
                            "T544_VL_TOT_ST_DEC = 6.66 %1").arg(onde),
             QStringLiteral("update T545_GIEFSTDASTUF set T545_UF = 'SP' %1").arg(onde),
             QStringLiteral("update TA02_GIEFSTDASTTOTALUF set TA02_UF = 'SP', TA02_VL_TOT_ST_NF = 90, TA02_VL_TOT_AJ_ST = 91, "
                            "TA02_VL_TOT_ST_COMB = 92, TA02_VL_TOT_ST_DEC = 93 %1").arg(onde)});
    executa({copiaFilha(s("T545_GIEFSTDASTUF"), m, 1000, {{s("T545_UF"), s("'BA'")}, {s("T545_IND_TP_ST"), s("0")}}),
             copiaFilha(s("T545_GIEFSTDASTUF"), m, 2000, {{s("T545_UF"), s("'ba'")}, {s("T545_IND_TP_ST"), s("1")}}),
             copiaFilha(s("TA02_GIEFSTDASTTOTALUF"), m, 1000,
                        {{s("TA02_UF"), s("'Ba'")}, {s("TA02_VL_TOT_ST_NF"), s("10")}, {s("TA02_VL_TOT_AJ_ST"), s("null")},
                         {s("TA02_VL_TOT_ST_COMB"), s("30")}, {s("TA02_VL_TOT_ST_DEC"), s("40")}})});
    abre(m);
    const QString proprio = tempDir() + s("/bloco_g_proprio.txt");
    gerarArquivoBlocos(dm(), proprio, {&TuvBlocoG::classe()});
    confereReferencia("bloco_g_proprio", proprio);
    TOpcoesGeracaoArquivo o;
    o.UFSubstituto = s("BA");
    const QString ba = tempDir() + s("/bloco_g_uf_ba.txt");
    gerarArquivoBlocos(dm(), ba, {&TuvBlocoG::classe()}, o);
    confereReferencia("bloco_g_uf_ba", ba);

    const QStringList lp = linhasDe(proprio), lb = linhasDe(ba);
    EXPECT_EQ(idsDe(lp).mid(0, 2), (QStringList{s("G001"), s("G020")}));
    EXPECT_TRUE(idsDe(lp).contains(s("G600")));
    EXPECT_EQ(idsDe(lp).count(s("G615")), 3);
    EXPECT_EQ(idsDe(lp).count(s("G625")), 3);
    EXPECT_FALSE(idsDe(lb).contains(s("G600")));
    EXPECT_FALSE(idsDe(lb).contains(s("G605")));
    EXPECT_EQ(lb.filter(QRegularExpression(s("^\\|G615\\|"))).size(), 1);
    EXPECT_EQ(lb.filter(QRegularExpression(s("^\\|G625\\|"))).size(), 2);
    // The UF is the first field of G615 and of G625.
    for (const QString &l : lb.filter(QRegularExpression(s("^\\|G6[12]5\\|"))))
        EXPECT_EQ(campos(l).value(2).toUpper(), s("BA")) << l.toStdString();
    // G610: BA's two filled totals, its own adjustment total where BA's is empty; G620: the
    // totals of the two BA lines it carries (neither a fuel line, so no fuel total), not the
    // per-state table's nor its own.
    const QString g610 = lb.filter(QRegularExpression(s("^\\|G610\\|"))).value(0);
    const QString g620 = lb.filter(QRegularExpression(s("^\\|G620\\|"))).value(0);
    for (const char *v : {"111,00", "222,00", "7,77"})
        EXPECT_TRUE(campos(g610).contains(s(v))) << v << " " << g610.toStdString();
    EXPECT_FALSE(campos(g610).contains(s("1,11"))) << g610.toStdString();
    EXPECT_EQ(campos(g620).mid(4, 4), (QStringList{s("200,00"), s("60,00"), s("140,00"), QString()})) << g620.toStdString();
    for (const char *v : {"10,00", "40,00", "4,44", "30,00"})
        EXPECT_FALSE(campos(g620).contains(s(v))) << v << " " << g620.toStdString();
    for (const char *v : {"999,00", "90,00"})
        EXPECT_FALSE(lb.join(QLatin1Char('\n')).contains(s(v))) << v;
    // Everything before G600 is the same in both files.
    EXPECT_EQ(lb.mid(0, idsDe(lb).indexOf(s("G610"))), lp.mid(0, idsDe(lp).indexOf(s("G600"))));
}

} // namespace
} // namespace tavir::test
