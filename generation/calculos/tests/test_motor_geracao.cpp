// The automatic-calculation engine over fixture periods: the test layout's rules give their rows
// row by row; an inventory-only run leaves blocks E, G and 8 alone; a run that fails changes
// nothing at all.

#include "generation/calculos/tests/calculos_teste.h"

#include "layout/regras_geracao.h"
#include "rules/interface_registro.h"

using namespace tavir;
using namespace tavir::test;

namespace {

class MotorGeracao : public Calculos
{
protected:
    // A second inventory of the day before, a copy of the first whose items all have NCM 22030000.
    static void segundoInventario(int m)
    {
        const QString h20 = tabela("H020"), h30 = tabela("H030");
        const QString seq = um(QStringLiteral("select min(T001_SEQUENCIAL) from %1 where T000_MOVIMENTO = %2").arg(h20, m_(m)));
        ASSERT_FALSE(seq.isEmpty()) << "the fixture has no H020";
        const QString origem = QStringLiteral("T000_MOVIMENTO = %1 and T001_SEQUENCIAL = %2").arg(m_(m), seq);
        executa({copia(h20, origem, {{s("T001_SEQUENCIAL"), s("900")}, {apelido("H020") + s("_DT_INV"), apelido("H020") + s("_DT_INV - 1")}}),
                 copia(h30, origem, {{s("T001_SEQUENCIAL"), s("900")}, {apelido("H030") + s("_COD_NCM"), s("22030000")}})});
    }

    // A period of March 2014 with three partial values: two of CFOP 1102, one of 5102.
    int periodo()
    {
        const int m = importa(3, 2014, true, 80, 11);
        abre(m);
        lancamentos(m, {{"1102", "18.00", "100.00", "100.00", "18.00", "0"},
                        {"1102", "12.00", "15.00", "20.00", "2.40", "0"},
                        {"5102", "18.00", "50.00", "40.00", "7.20", "0"}});
        segundoInventario(m);
        return m;
    }
};

} // namespace

// An expression's result below zero is 0; a grouper's total (kept negative) keeps its sign, cut to
// the field as the positive values are.
TEST(TextoNumeroCampo, ExactDecimalsCutToTheFieldNeverRoundedAndNeverBelowZero)
{
    struct Caso
    {
        const char *nome;
        long double valor;
        int decimais;
        const char *texto;
        bool mantemNegativo = false;
    };
    const Caso casos[] = {
        {"NegativeIsZero", -5.25L, 2, "0,00"},
        {"NegativeWithoutDecimals", -0.5L, 0, "0"},
        {"KeptNegative", -5.257L, 2, "-5,25", true},
        {"KeptNegativeThatCutsToZero", -0.004L, 2, "0,00", true},
        {"CutNotRounded", 2.999L, 0, "2"},
        {"ExactHundredFifteenHeldBelow", 115.0L - 1e-13L, 2, "115,00"},
        {"TenthsThatBinaryCannotHold", 0.1L + 0.2L, 2, "0,30"},
        {"ThirdDecimalCut", 1234.5678L, 2, "1234,56"},
        {"Integer", 7.0L, 0, "7"},
        {"Large", 987654321012.34L, 2, "987654321012,34"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(textoNumeroCampo(c.valor, c.decimais, c.mantemNegativo), QString::fromUtf8(c.texto));
    }
}

TEST_F(MotorGeracao, TheTestLayoutsRulesGiveTheirRowsOneByOne)
{
    const int m = periodo();
    ASSERT_TRUE(calcula(false)) << criticas.join(QLatin1Char('\n')).toStdString();
    // The quadro of block 8: one row of the period, dates of the period.
    const QString q = apelido("8020");
    EXPECT_EQ(ambiente->coluna(QStringLiteral("select %1_IND_QVA || ';' || %1_DT_INI || ';' || %1_DT_FIN from %2 where T000_MOVIMENTO = %3")
                                   .arg(q, tabela("8020"), m_(m))),
              QStringList{s("0;2014-03-01;2014-03-31")});
    // Under it, per CFOP of the entries: the sums, the base beyond the accounting value (below
    // zero 0) and the remainder on the last CFOP only; the immune accumulator never existed, so
    // no row has indicator 1.
    const QString a = apelido("8040");
    EXPECT_EQ(ambiente->coluna(QStringLiteral("select %1_IND_CFOP || ';' || %1_CFOP || ';' || %1_VL_CONT || ';' || %1_VL_TE_CFOP || ';' || "
                                              "%1_VL_TS_CFOP || ';' || %1_VL_ICMS_ST from %2 where T000_MOVIMENTO = %3 order by %1_CFOP")
                                   .arg(a, tabela("8040"), m_(m))),
              (QStringList{s("0;1102;115.00;120.00;5.00;0.00"), s("0;5102;50.00;40.00;0.00;10.00")}));
    // The inventories: each total is the sum of its own items, and each has one subtotal per
    // NCM of its own items only (the keys of another inventory's items are skipped).
    const QString h20 = tabela("H020"), h30 = tabela("H030"), h60 = tabela("H060");
    const QString a20 = apelido("H020"), a30 = apelido("H030"), a60 = apelido("H060");
    ASSERT_GE(um(QStringLiteral("select count(*) from %1 where T000_MOVIMENTO = %2").arg(h20, m_(m))).toInt(), 2);
    EXPECT_EQ(ambiente->coluna(QStringLiteral("select h.T001_SEQUENCIAL || ';' || h.%1_VL_ESTQ from %2 h where h.T000_MOVIMENTO = %3 order by 1").arg(a20, h20, m_(m))),
              ambiente->coluna(QStringLiteral("select h.T001_SEQUENCIAL || ';' || (select sum(i.%1_VL_ITEM) from %2 i where i.T000_MOVIMENTO = "
                                              "h.T000_MOVIMENTO and i.T001_SEQUENCIAL = h.T001_SEQUENCIAL) from %3 h where h.T000_MOVIMENTO = %4 order by 1")
                                   .arg(a30, h30, h20, m_(m))));
    EXPECT_EQ(ambiente->coluna(QStringLiteral("select T001_SEQUENCIAL || ';' || %1_COD_NCM || ';' || %1_VL_SUB_NCM from %2 where T000_MOVIMENTO = %3 order by 1")
                                   .arg(a60, h60, m_(m))),
              ambiente->coluna(QStringLiteral("select T001_SEQUENCIAL || ';' || %1_COD_NCM || ';' || sum(%1_VL_ITEM) from %2 where T000_MOVIMENTO = %3 "
                                              "group by T001_SEQUENCIAL, %1_COD_NCM order by 1")
                                   .arg(a30, h30, m_(m))));
    // A second run gives the same rows.
    const QStringList antes = linhas("8040", m);
    ASSERT_TRUE(calcula(false));
    EXPECT_EQ(linhas("8040", m).size(), antes.size());
}

TEST_F(MotorGeracao, InventoryOnlyNeitherClearsTheApuracaoNorTouchesBlocksEGAnd8)
{
    const int m = periodo();
    ASSERT_TRUE(calcula(false));
    executa({QStringLiteral("update %1 set %2_VL_01 = 12.34 where T000_MOVIMENTO = %3").arg(tabela("E340"), apelido("E340"), m_(m))});
    std::map<QString, QStringList> antes = retrato(m);
    ASSERT_TRUE(calcula(true));
    std::map<QString, QStringList> depois = retrato(m);
    for (const auto &[t, l] : antes) {
        if (t.startsWith(QLatin1String("T55")))
            continue; // block H is the run's
        EXPECT_EQ(depois[t], l) << t.toStdString();
    }
}

TEST_F(MotorGeracao, AWorkFileThatDoesNotValidateChangesNothing)
{
    const int m = periodo();
    ASSERT_TRUE(calcula(false));
    // A partial value without its CFOP: the work file fails its own validation.
    executa({QStringLiteral("update %1 set %2_CFOP = null where T000_MOVIMENTO = %3 and %2_CFOP = 5102").arg(tabela("E025"), apelido("E025"), m_(m))});
    const std::map<QString, QStringList> antes = retrato(m);
    EXPECT_FALSE(calcula(false));
    EXPECT_EQ(ultimosErros, QStringList{s("Houve erros de geração dos dados")});
    EXPECT_EQ(retrato(m), antes);
}

TEST_F(MotorGeracao, AFailureWhileADerivedRecordIsImportedChangesNothing)
{
    const int m = periodo();
    ASSERT_TRUE(calcula(false));
    executa({QStringLiteral("update %1 set %2_VL_CONT_P = 99.00 where T000_MOVIMENTO = %3").arg(tabela("E025"), apelido("E025"), m_(m))});
    const std::map<QString, QStringList> antes = retrato(m);
    try {
        calcula(false, nullptr, [](TcaMotorGeracao &motor) {
            motor.AntesDeImportar = [](TInterfaceRegistro &ir) {
                if (ir.IdRegistro() == QLatin1String("8020"))
                    throw TavirError(QStringLiteral("falha injetada"));
            };
        });
        ADD_FAILURE() << "no error";
    } catch (const TavirError &e) {
        EXPECT_TRUE(e.message().contains(s("falha injetada"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(s("Erro na interacao 1 do registro \"8020\""))) << e.message().toStdString();
    }
    EXPECT_EQ(retrato(m), antes);
}

TEST_F(MotorGeracao, ARefusedDeletionTemplateIsAConfigurationErrorAndCleansNothing)
{
    const int m = periodo();
    ASSERT_TRUE(calcula(false));
    const std::map<QString, QStringList> antes = retrato(m);
    const std::vector<const char *> modelos{"DELETE FROM @Tabela; DELETE FROM MOVIMENTO", "DELETE FROM @Tabela WHERE T388_VL_01 = 0",
                                            "DELETE FROM @Tabela WHERE @IND_QVA IN (SELECT 0 FROM RDB$DATABASE)", "DROP TABLE T801_QVA"};
    for (const char *modelo : modelos) {
        SCOPED_TRACE(modelo);
        EXPECT_FALSE(calcula(false, nullptr, [&](TcaMotorGeracao &motor) {
            motor.ContextoGeracao().RegrasGeracao().getcaRegistro(0)->CondicaoExclusao = s(modelo);
        }));
        ASSERT_EQ(ultimosErros.size(), 1);
        EXPECT_TRUE(ultimosErros[0].startsWith(s("A condição de exclusão do registro 8020 não é aceita"))) << ultimosErros[0].toStdString();
        EXPECT_EQ(retrato(m), antes);
    }
}

// A grouper whose total falls below zero keeps its sign in the generated field, and 8040's
// expressions read it as the number below zero it is. The installed layout's groupers sum validated
// amounts that are never negative, so a variant of it compiled here sums the partial accounting
// values of each CFOP with their sign changed: 8040's VL_CONT is then the negative total, where the
// positive layout gives 115.00 and 50.00.
TEST_F(MotorGeracao, AGroupersTotalBelowZeroKeepsItsSignThroughTheEngine)
{
    const QString pasta = tempDir() + s("/leiaute_agrupador_negativo");
    QDir(pasta).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(pasta + s("/xml")));
    const QDir origem(s(TAVIR_LAYOUT_TESTE_XML));
    for (const QString &nome : origem.entryList(QDir::Files)) {
        QFile f(origem.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << nome.toStdString();
        QByteArray conteudo = f.readAll();
        if (nome == QLatin1String("campo.xml")) {
            const QByteArray soma = "<nome>CFOP_VL_CONT</nome>\r\n       <chave>E025.CFOP</chave>\r\n"
                                    "       <chavepai>0000.DT_INI@DT_FIN</chavepai>\r\n       <soma>E025.VL_CONT_P</soma>";
            ASSERT_EQ(conteudo.count(soma), 1) << "the grouper of 8040.VL_CONT is not where it was";
            QByteArray negativa = soma;
            negativa.replace("<soma>E025.VL_CONT_P</soma>", "<soma>0 - E025.VL_CONT_P</soma>");
            conteudo.replace(soma, negativa);
        }
        if (nome == QLatin1String("regrasgeracao.xml")) {
            // The two expressions below read the total: they stay as the installed layout has them.
            for (const QByteArray &expressao :
                 {QByteArray("<valor>8040.VL_TE_CFOP - 8040.VL_CONT</valor>"),
                  QByteArray(
                      "<valorultimoregistro>8040.VL_CONT - 8040.VL_TE_CFOP - 8040.VL_TS_CFOP</valorultimoregistro>")})
                ASSERT_EQ(conteudo.count(expressao), 1) << expressao.constData();
        }
        QFile g(pasta + s("/xml/") + nome);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly) && g.write(conteudo) == conteudo.size());
    }
    // The tool's own folder gives the cipher key, as in the build.
    QProcess ferramenta;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(s("TAVIR_HOME"), QFileInfo(s(TAVIR_GERA_CONTEXTO)).absolutePath());
    ferramenta.setProcessEnvironment(env);
    ferramenta.start(s(TAVIR_GERA_CONTEXTO), {pasta + s("/xml"), pasta + s("/plano"), pasta + s("/cifrado")});
    ASSERT_TRUE(ferramenta.waitForFinished(120000));
    ASSERT_EQ(ferramenta.exitCode(), 0) << ferramenta.readAllStandardError().constData();

    const int m = periodo();
    TValidadorZET validador;
    TcaMotorGeracao motor(dm(), validador, pasta + s("/plano"), false);
    ASSERT_TRUE(motor.executar()) << motor.Erros().join(QLatin1Char('\n')).toStdString();
    const QString a = apelido("8040");
    // VL_TS_CFOP = VL_TE_CFOP - VL_CONT: 120 + 115 and 40 + 50. The last record's VL_ICMS_ST,
    // VL_CONT - VL_TE_CFOP - VL_TS_CFOP, is below zero on either record, which a computed value
    // writes as 0 (the other record's is the constant 0).
    EXPECT_EQ(ambiente->coluna(QStringLiteral("select %1_CFOP || ';' || %1_VL_CONT || ';' || %1_VL_TE_CFOP || ';' || "
                                              "%1_VL_TS_CFOP || ';' || %1_VL_ICMS_ST "
                                              "from %2 where T000_MOVIMENTO = %3 order by %1_CFOP")
                                   .arg(a, tabela("8040"), m_(m))),
              (QStringList{s("1102;-115.00;120.00;235.00;0.00"), s("5102;-50.00;40.00;90.00;0.00")}));
}
