// The block C document generators validating one document of a fixture period: the order of a
// goods invoice's tree, the conditions of C305, C310, C605 and C615, dependents that follow only
// their own parent, and dependents written whatever the verdict on their document.

#include "generation/tests/geracao_teste.h"

#include "database/datamodules/dm_manutencao.h"

#include "generation/generators/uv_bloco_c.h"
#include "generation/registros_gerados.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"

namespace tavir::test {
namespace {


class BlocoC : public Geracao
{
protected:
    //! The lines of the first document of the dataset, validated alone (framed by C001 and C990).
    QStringList valida(const TClasseUtilValidacao &classe)
    {
        ambiente->consulta->fecharDataSets();
        std::unique_ptr<TUtilValidacao> g = classe.Create(dm().Contexto());
        std::unique_ptr<TZetReg> doc = g->gerarClasseZet(true);
        EXPECT_NE(doc, nullptr);
        return *g->RegistrosGerados().RegStrLst();
    }
    //! The key of the first row of a top-level dataset in the query module's order.
    int primeiro(const char *dataSet)
    {
        TSQLDataSet *ds = ambiente->consulta->FindDataSet(s(dataSet));
        EXPECT_NE(ds, nullptr);
        ds->Close();
        ds->Open();
        EXPECT_FALSE(ds->IsEmpty()) << dataSet;
        const int seq = ds->FieldByName(s("T001_SEQUENCIAL")).AsInteger();
        ds->Close();
        return seq;
    }
    //! Deletes the rows of a child table of the document but the first (lowest own increment).
    QString deixaUm(const QString &tabela, int m, int seq, const QString &incremento)
    {
        return QStringLiteral("delete from %1 where T000_MOVIMENTO = %2 and T001_SEQUENCIAL = %3 and %4 > (select min(%4) from %1 "
                              "where T000_MOVIMENTO = %2 and T001_SEQUENCIAL = %3)")
            .arg(tabela).arg(m).arg(seq).arg(incremento);
    }
    QString apaga(const QString &tabela, int m, int seq)
    {
        return QStringLiteral("delete from %1 where T000_MOVIMENTO = %2 and T001_SEQUENCIAL = %3").arg(tabela).arg(m).arg(seq);
    }
    QString doc(int m, int seq) const { return QStringLiteral("T000_MOVIMENTO = %1 and T001_SEQUENCIAL = %2").arg(m).arg(seq); }
};

// One invoice of one instalment, one transport with one vehicle, two items of which the first
// has a complementary description: C020, C030, C035, C250, C260, C300, C305, C300.
TEST_F(BlocoC, OrdemDaNotaComSeusDependentes)
{
    const int m = importa(10, 2024, true);
    ASSERT_GT(m, 0);
    abre(m);
    const int seq = primeiro("cdsDocNF");
    executa({deixaUm(s("T302_DOCNFFATURA"), m, seq, s("T002_1_INCREMENTO")), deixaUm(s("T303_DOCNFFATURAPARCELA"), m, seq, s("T002_2_INCREMENTO")),
             apaga(s("T304_DOCNFNOTACONJUGADA"), m, seq), deixaUm(s("T306_DOCNFTRANSPORTE"), m, seq, s("T002_1_INCREMENTO")),
             apaga(s("T307_DOCNFTRANSPORTECOLETAENT"), m, seq), apaga(s("T324_DOCNFTRANSPORTEFRETE"), m, seq),
             deixaUm(s("T308_DOCNFTRANSPORTEVEICULO"), m, seq, s("T002_2_INCREMENTO")), apaga(s("T310_DOCNFITEMMEDICAMENTO"), m, seq),
             apaga(s("T311_DOCNFITEMARMAFOGO"), m, seq), apaga(s("T312_DOCNFITEMVEICULONOVO"), m, seq),
             deixaUm(s("T309_DOCNFITEM"), m, seq, s("T002_1_INCREMENTO")),
             QStringLiteral("update T309_DOCNFITEM set T309_DESCR_COMPL = 'Cor azul', T309_VL_BC_ISS_I = 0 where %1").arg(doc(m, seq))});
    executa({copia(s("T309_DOCNFITEM"), doc(m, seq),
                   {{s("T002_1_INCREMENTO"), s("T002_1_INCREMENTO + 1000")}, {s("T309_NUM_ITEM"), s("T309_NUM_ITEM + 1")},
                    {s("T309_DESCR_COMPL"), s("null")}})});
    ASSERT_EQ(um(QStringLiteral("select count(*) from T309_DOCNFITEM where %1").arg(doc(m, seq))), s("2"));
    const QStringList l = valida(classeTuvDocNF());
    EXPECT_EQ(idsDe(l), (QStringList{s("C001"), s("C020"), s("C030"), s("C035"), s("C250"), s("C260"), s("C300"), s("C305"), s("C300"),
                                   s("C990")}))
        << l.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(l.last(), s("|C990|10|"));

    // Blanks only: no C305; a negative ISS base: a C310 from the same item.
    executa({QStringLiteral("update T309_DOCNFITEM set T309_DESCR_COMPL = '   ' where %1").arg(doc(m, seq)),
             QStringLiteral("update T309_DOCNFITEM set T309_VL_BC_ISS_I = -10 where %1 and T002_1_INCREMENTO = (select max(T002_1_INCREMENTO) "
                            "from T309_DOCNFITEM where %1)").arg(doc(m, seq))});
    EXPECT_EQ(idsDe(valida(classeTuvDocNF())).mid(6), (QStringList{s("C300"), s("C300"), s("C310"), s("C990")}));

    // The document's line rejected: its dependents are still written, each on its own id.
    matriz().OnGerarRegistro = [](TInterfaceRegistro *ir, bool &aceito) {
        if (ir->IdRegistro() == QLatin1String("C020"))
            aceito = false;
    };
    EXPECT_EQ(idsDe(valida(classeTuvDocNF())),
              (QStringList{s("C001"), s("C030"), s("C035"), s("C250"), s("C260"), s("C300"), s("C300"), s("C310"), s("C990")}));
}

// Each invoice is followed by its own instalments only.
TEST_F(BlocoC, ParcelasSoDaPropriaFatura)
{
    const int m = importa(11, 2024, true);
    ASSERT_GT(m, 0);
    abre(m);
    const int seq = primeiro("cdsDocNF");
    executa({deixaUm(s("T302_DOCNFFATURA"), m, seq, s("T002_1_INCREMENTO")), deixaUm(s("T303_DOCNFFATURAPARCELA"), m, seq, s("T002_2_INCREMENTO")),
             QStringLiteral("update T303_DOCNFFATURAPARCELA set T303_NUM_PARC = 101 where %1").arg(doc(m, seq))});
    executa({copia(s("T302_DOCNFFATURA"), doc(m, seq), {{s("T002_1_INCREMENTO"), s("T002_1_INCREMENTO + 1000")}, {s("T302_NUM_TIT"), s("'TIT-B'")}}),
             copia(s("T303_DOCNFFATURAPARCELA"), doc(m, seq),
                   {{s("T002_1_INCREMENTO"), s("T002_1_INCREMENTO + 1000")}, {s("T002_2_INCREMENTO"), s("T002_2_INCREMENTO + 1000")},
                    {s("T303_NUM_PARC"), s("202")}})});
    const QStringList l = valida(classeTuvDocNF());
    QStringList faturas;
    for (const QString &linha : l)
        if (linha.startsWith(QLatin1String("|C030|")))
            faturas << s("C030");
        else if (linha.startsWith(QLatin1String("|C035|")))
            faturas << s("C035 ") + linha.split(QLatin1Char('|')).value(2);
    EXPECT_EQ(faturas, (QStringList{s("C030"), s("C035 101"), s("C030"), s("C035 202")})) << l.join(QLatin1Char('\n')).toStdString();
}

// C605 and C615 need the cupom's ISS operations given and its ISS above zero; C615 also an item
// CFOP of 5933 or none.
TEST_F(BlocoC, CupomComIss)
{
    const int m = importa(12, 2024, true);
    ASSERT_GT(m, 0);
    abre(m);
    const int seq = primeiro("cdsDocCF");
    executa({deixaUm(s("T316_DOCCFITEM"), m, seq, s("T002_1_INCREMENTO")),
             QStringLiteral("update T316_DOCCFITEM set T316_CFOP = 5933 where %1").arg(doc(m, seq))});
    executa({copia(s("T316_DOCCFITEM"), doc(m, seq),
                   {{s("T002_1_INCREMENTO"), s("T002_1_INCREMENTO + 1000")}, {s("T316_NUM_ITEM"), s("T316_NUM_ITEM + 1")}, {s("T316_CFOP"), s("null")}}),
             copia(s("T316_DOCCFITEM"), doc(m, seq) + s(" and T316_CFOP = 5933"),
                   {{s("T002_1_INCREMENTO"), s("T002_1_INCREMENTO + 2000")}, {s("T316_NUM_ITEM"), s("T316_NUM_ITEM + 2")}, {s("T316_CFOP"), s("5102")}})});
    const struct
    {
        const char *nome;
        const char *opIss;
        const char *iss;
        QStringList esperado;
    } casos[] = {
        {"ISS zero", "100", "0", {s("C001"), s("C600"), s("C610"), s("C610"), s("C610"), s("C990")}},
        {"ISS 10", "100", "10", {s("C001"), s("C600"), s("C605"), s("C610"), s("C615"), s("C610"), s("C615"), s("C610"), s("C990")}},
        {"operações de ISS não informadas", "null", "10", {s("C001"), s("C600"), s("C610"), s("C610"), s("C610"), s("C990")}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        executa({QStringLiteral("update T315_DOCCF set T315_VL_OP_ISS = %1, T315_VL_ISS = %2 where %3").arg(s(c.opIss), s(c.iss), doc(m, seq))});
        const QStringList l = valida(classeTuvDocCF());
        EXPECT_EQ(idsDe(l), c.esperado) << l.join(QLatin1Char('\n')).toStdString();
    }
}

// While the form edits one item of the document, that item alone stands between the markers;
// the document's other dependents are written in full from the form's datasets.
TEST_F(BlocoC, ItemEmEdicaoSozinhoEntreMarcadores)
{
    const int m = importa(5, 2023, true);
    ASSERT_GT(m, 0);
    abre(m);
    const int seq = primeiro("cdsDocNF");
    executa({deixaUm(s("T309_DOCNFITEM"), m, seq, s("T002_1_INCREMENTO")), apaga(s("T310_DOCNFITEMMEDICAMENTO"), m, seq),
             apaga(s("T311_DOCNFITEMARMAFOGO"), m, seq), apaga(s("T312_DOCNFITEMVEICULONOVO"), m, seq),
             QStringLiteral("update T309_DOCNFITEM set T309_DESCR_COMPL = null, T309_VL_BC_ISS_I = 0 where %1").arg(doc(m, seq))});
    executa({copia(s("T309_DOCNFITEM"), doc(m, seq),
                   {{s("T002_1_INCREMENTO"), s("T002_1_INCREMENTO + 1000")}, {s("T309_NUM_ITEM"), s("T309_NUM_ITEM + 1")},
                    {s("T309_DESCR_COMPL"), s("'Segundo item'")}})});
    const QStringList inteiro = valida(classeTuvDocNF());
    ASSERT_EQ(idsDe(inteiro).count(s("C300")), 2);

    TDMManutencao manutencao(dm());
    TClientDataSet *docNF = manutencao.FindClientDataSet(s("cdsDocNF"));
    TClientDataSet *itens = manutencao.FindClientDataSet(s("cdsDocNFItem"));
    ASSERT_NE(docNF, nullptr);
    ASSERT_NE(itens, nullptr);
    docNF->ParamByName(s("T001_SEQUENCIAL")).setAsInteger(seq);
    docNF->Open();
    ASSERT_FALSE(docNF->IsEmpty());
    docNF->Edit();
    ASSERT_EQ(itens->RecordCount(), 2);
    itens->Last();
    itens->Edit();
    std::unique_ptr<TUtilValidacao> g = classeTuvDocNF().Create(dm().Contexto());
    g->gerarClasseZet(true);
    const QStringList l = *g->RegistrosGerados().RegStrLst();
    itens->Cancel();
    docNF->Cancel();
    // The same lines with the first item left out and the second framed by the markers.
    QStringList esperado;
    const qsizetype primeiro300 = idsDe(inteiro).indexOf(s("C300"));
    const qsizetype segundo300 = idsDe(inteiro).indexOf(s("C300"), primeiro300 + 1);
    esperado << inteiro.mid(0, primeiro300) << s("INICIO BLOCO") << inteiro.mid(segundo300, inteiro.size() - 1 - segundo300)
             << s("FIM BLOCO") << inteiro.last();
    EXPECT_EQ(l.mid(0, l.size() - 1), esperado.mid(0, esperado.size() - 1)) << l.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(l.last().startsWith(s("|C990|")));
}

} // namespace
} // namespace tavir::test
