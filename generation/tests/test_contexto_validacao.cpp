// The validation context of the data-entry forms over fixture periods: the lines of single
// documents of blocks A, B, D, I, J and Z, every document of a period against the file it was
// imported from, and the rules of the preparations (block 0 kept between them, the document's
// range, nothing half prepared after an error).

#include "generation/tests/geracao_teste.h"

#include "generation/contexto_validacao.h"
#include "generation/registros_gerados.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "periods/operacoes_movimento.h"
#include "platform/dataset/client_data_set.h"
#include "rules/interface_registro.h"
#include "platform/errors/errors.h"
#include "tools/testsupport/print_qt.h"

namespace tavir::test {
namespace {

class ContextoValidacao : public Geracao
{
protected:
    void SetUp() override
    {
        Geracao::SetUp();
        ASSERT_NE(dynamic_cast<TContextoValidacao *>(dm().ContextoValidacao), nullptr) << "the module made the base";
    }
    void TearDown() override
    {
        cv().OnMostraEspera = nullptr;
        cv().OnEscondeEspera = nullptr;
        Geracao::TearDown();
    }
    static TContextoValidacao &cv() { return dynamic_cast<TContextoValidacao &>(*dm().ContextoValidacao); }
    //! Makes the period the open one, block 0 stale.
    static void abreTodos(int m)
    {
        abre(m);
        cv().marcaAtualizacaoBloco0(s("cdsIdentificacao"));
    }
    //! The prepared lines of an id.
    static QStringList prepara(const char *id)
    {
        ambiente->consulta->fecharDataSets();
        cv().preparaRegistros(s(id));
        return cv().Registros;
    }
    //! The ids of the lines after block 0 (from the first line after 0990).
    static QStringList documento(const QStringList &linhas)
    {
        const QStringList ids = idsDe(linhas);
        return ids.mid(ids.indexOf(s("0990")) + 1);
    }
    static QStringList lista(std::initializer_list<const char *> ids)
    {
        QStringList l;
        for (const char *id : ids)
            l << s(id);
        return l;
    }
    static QString doc(int m) { return QStringLiteral("T000_MOVIMENTO = %1").arg(m); }
    //! Copies the imported rows of a child table of the period with their own increment plus n.
    static QString copiaFilha(const QString &tabela, int m, int n, std::map<QString, QString> troca = {})
    {
        const QString inc = incremento(tabela);
        troca[inc] = QStringLiteral("%1 + %2").arg(inc).arg(n);
        // The rows as imported, not earlier copies.
        return copia(tabela, doc(m) + QStringLiteral(" and %1 < 1000").arg(inc), troca);
    }
    //! A top-level dataset of the main module opened on the period and put in edit.
    static TClientDataSet *editaNoModulo(const char *nome)
    {
        TClientDataSet *ds = dm().FindClientDataSet(s(nome));
        EXPECT_NE(ds, nullptr) << nome;
        if (!ds)
            return nullptr;
        ds->Close();
        ds->Open();
        EXPECT_FALSE(ds->IsEmpty()) << nome;
        ds->Edit();
        return ds;
    }
};

// Single documents of blocks A, B, D, I, J and Z on a period that holds one line of every record,
// shaped with SQL: the exact record ids of each preparation after block 0.
TEST_F(ContextoValidacao, DocumentosDosBlocos)
{
    const int m = importa(2, 2020, true);
    ASSERT_GT(m, 0);
    // Two deductions under the balance, the second without compensations; two signatures and
    // three details under the balance of accounts; no terminals under the communication invoice.
    executa({copiaFilha(s("T263_ISSDEDUCAO"), m, 1000), copiaFilha(s("T616_SALDOPERIODICOASSDIGITAL"), m, 1000),
             copiaFilha(s("T612_SALDOPERIODICODETALHE"), m, 1000, {{s("T612_COD_CTA"), s("T612_COD_CTA || '.1'")}}),
             copiaFilha(s("T612_SALDOPERIODICODETALHE"), m, 2000, {{s("T612_COD_CTA"), s("T612_COD_CTA || '.2'")}}),
             QStringLiteral("delete from T361_DOCNFSCTERMINALFATURADO where %1").arg(doc(m))});
    abreTodos(m);
    const struct
    {
        const char *nome;
        const char *id;
        const char *recusado;
        QStringList esperado;
    } casos[] = {
        {"D020 sem o D025", "D020", "D025",
         lista({"D001", "D020", "D030", "D040", "D050", "D060", "D070", "D080", "D090", "D100", "D105", "D180", "D185", "D190", "D990"})},
        {"D400 sem terminais", "D400", nullptr, lista({"D001", "D400", "D410", "D450", "D455", "D990"})},
        {"B455 com duas deduções", "B400", nullptr,
         lista({"B001", "B400", "B405", "B450", "B455", "B460", "B465", "B460", "B475", "B490", "B990"})},
        {"I150 com assinaturas e detalhes", "I150", nullptr, lista({"I001", "I150", "I151", "I151", "I155", "I155", "I155", "I990"})},
        {"J900 pelo mapa", "J900", nullptr, lista({"J001", "J005", "J100", "J150", "J900", "J930", "J990"})},
        {"cupom de serviço", "A365", nullptr, lista({"A001", "A350", "A355", "A360", "A365", "A990"})},
        {"contas a pagar", "Z025", nullptr, lista({"Z001", "Z020", "Z025", "Z990"})},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        const char *recusado = c.recusado;
        matriz().OnGerarRegistro = [recusado](TInterfaceRegistro *ir, bool &aceito) {
            if (recusado && ir->IdRegistro() == QLatin1String(recusado))
                aceito = false;
        };
        const QStringList l = prepara(c.id);
        EXPECT_EQ(documento(l), c.esperado) << l.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(l.last(), QStringLiteral("|%1|%2|").arg(c.esperado.last()).arg(c.esperado.size()));
    }
    EXPECT_EQ(TUtilValidacao::getUtilValidacao(s("J900"))->nome, s("TuvDemonstracaoContabil"));
}

// The edited document of a form: an asset alone, and an apuração with all its lines, each
// framed by its block; the range covers the document without the closing record.
TEST_F(ContextoValidacao, DocumentoEmEdicaoNoFormulario)
{
    const int m = importa(3, 2020, true);
    ASSERT_GT(m, 0);
    abreTodos(m);
    const struct
    {
        const char *nome;
        const char *dataSet;
        const char *id;
        QStringList esperado;
    } casos[] = {
        {"bem do ativo", "cdsCadastroBens", "Z200", lista({"Z001", "Z200", "Z990"})},
        {"apuração do ISS", "cdsISSPeriodoApuracao", "B400",
         lista({"B001", "B400", "B405", "B450", "B455", "B460", "B465", "B475", "B490", "B990"})},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        TClientDataSet *ds = editaNoModulo(c.dataSet);
        ASSERT_NE(ds, nullptr);
        const QStringList l = prepara(c.id);
        ds->Cancel();
        ds->Close();
        EXPECT_EQ(documento(l), c.esperado) << l.join(QLatin1Char('\n')).toStdString();
        const int bloco0 = int(l.size() - c.esperado.size());
        EXPECT_EQ(cv().NoRegistroInicioDoc, bloco0 + 1);
        EXPECT_EQ(cv().NoRegistroFimDoc, int(l.size()) - 1);
    }
}

//! The record ids of the layout that no preparation gives as the file holds them, with why.
const std::map<QString, const char *> kIdsFora{
    // The identification's records: their map gives the identification generator, whose lines
    // are block 0's; F020 and F200 stand as headers of their documents.
    {QStringLiteral("F020"), "11.125: written from the identification, header of F025"},
    {QStringLiteral("F200"), "11.125: written from the identification, header of F210"},
    {QStringLiteral("F250"), "11.125: written from the identification, header of an edited F255 only"},
    {QStringLiteral("I010"), "11.126: mapped to the identification generator, which writes block 0's lines"},
    // Written under the statements: the map gives the J005 generator for it.
    {QStringLiteral("J900"), "11.126: written by the J005 generator after the statements' lines"},
    // Lines of a document's tree that no generator writes.
    {QStringLiteral("B470"), "11.121: no table; the apuração's tree has no B470"},
    {QStringLiteral("C615"), "11.120: only under an item of CFOP 5933 or none; the file's item carries 5102"},
};

//! The records of the period written after a document's own lines, as the file holds them.
const std::map<QString, QStringList> kDoPeriodo{
    {QStringLiteral("J005"), {QStringLiteral("J900"), QStringLiteral("J930")}},
};

//! The headers of a block F document, as the file holds them before it.
const std::map<QString, QStringList> kCabecalhos{
    {QStringLiteral("F025"), {QStringLiteral("F020")}},
    {QStringLiteral("F210"), {QStringLiteral("F200"), QStringLiteral("F205")}},
};

//! The lines of b that differ from a, one "read / prepared" pair each.
QString diferencas(const QStringList &a, const QStringList &b)
{
    QString out;
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            out += QStringLiteral("\n  %1: %2\n  %3  %4").arg(i).arg(a.value(i), QString(QString::number(i).size(), QLatin1Char(' ')), b.value(i));
    return out;
}

// Every document of blocks A, B, C, D, F, I, J and Z of an imported file of every record id,
// prepared without being edited: block 0's lines as the export writes them, the block's opening
// line, the document's lines as the file holds them and the closing line with the count of
// these lines.
TEST_F(ContextoValidacao, CadaDocumentoComoNoArquivo)
{
    const int m = importa(4, 2020, true);
    ASSERT_GT(m, 0);
    const QStringList arquivo = linhasDe(tempDir() + QStringLiteral("/fixture_2020_4.txt"));
    abreTodos(m);
    const QStringList bloco0 = gera({&TuvBloco0::classe()}, {}, s("bloco0.txt"));
    ASSERT_GT(bloco0.size(), 10);
    ASSERT_TRUE(bloco0.last().startsWith(s("|0990|")));
    const QStringList ids = idsDe(arquivo);
    TRegistrosZET &registros = dm().Contexto()->Registros();
    const auto raiz = [&](const QString &id) {
        const TRegistroZET *r = registros.getByIdRegistro(id);
        return r ? r->IdRegRoot() : QString();
    };
    QStringList preparados;
    for (const QChar bloco : QStringLiteral("ABCDFIJZ")) {
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const QString &id = ids[i];
            if (id.front() != bloco || id.mid(1) == QLatin1String("001") || id.mid(1) == QLatin1String("990") || raiz(id) != id
                || kIdsFora.contains(id))
                continue;
            SCOPED_TRACE(id.toStdString());
            // The document and its dependents, as the file holds them; the headers before it.
            QStringList esperado{arquivo[ids.indexOf(QString(bloco) + QStringLiteral("001"))]};
            if (kCabecalhos.contains(id))
                for (qsizetype k = 0; k < ids.size(); ++k)
                    if (kCabecalhos.at(id).contains(ids[k]))
                        esperado << arquivo[k];
            esperado << arquivo[i];
            for (qsizetype k = i + 1; k < ids.size() && raiz(ids[k]) == id && ids[k] != id; ++k)
                if (!kIdsFora.contains(ids[k]))
                    esperado << arquivo[k];
            if (kDoPeriodo.contains(id))
                for (qsizetype k = 0; k < ids.size(); ++k)
                    if (kDoPeriodo.at(id).contains(ids[k]))
                        esperado << arquivo[k];
            esperado << QStringLiteral("|%1|%2|").arg(QString(bloco) + QStringLiteral("990")).arg(esperado.size() + 1);
            const QStringList l = prepara(id.toLatin1().constData());
            EXPECT_TRUE(l.mid(0, bloco0.size()) == bloco0) << diferencas(bloco0, l.mid(0, bloco0.size())).toStdString();
            EXPECT_TRUE(l.mid(bloco0.size()) == esperado) << diferencas(esperado, l.mid(bloco0.size())).toStdString();
            EXPECT_EQ(cv().NoRegistroInicioDoc, int(bloco0.size()) + 1);
            EXPECT_EQ(cv().NoRegistroFimDoc, int(l.size()) - 1);
            preparados << id;
        }
    }
    // Every document record of these blocks.
    EXPECT_EQ(preparados, lista({"A020", "A300", "A350", "B020", "B030", "B040", "B050", "B350", "B400", "B700", "C020", "C550", "C600",
                                 "C700", "D020", "D200", "D260", "D400", "F025", "F205", "F210", "F255", "I012", "I030", "I050", "I075",
                                 "I100", "I150", "I200", "J005", "Z020", "Z050", "Z200"}));
}

// "E026" through the common preparation, ids without a generator (block 9's among them) and
// ids the layout lacks give no lines and no range.
TEST_F(ContextoValidacao, SemGeradorNadaPreparado)
{
    const int m = importa(5, 2020, true);
    ASSERT_GT(m, 0);
    abreTodos(m);
    for (const char *id : {"E026", "9900", "9999", "0990", "X999", ""}) {
        SCOPED_TRACE(id);
        // A full preparation first, so that nothing of it stays.
        ASSERT_FALSE(prepara("C020").isEmpty());
        EXPECT_TRUE(prepara(id).isEmpty());
        EXPECT_EQ(cv().NoRegistroInicioDoc, -1);
        EXPECT_EQ(cv().NoRegistroFimDoc, -1);
    }
}

// Block 0 is generated once for two block C preparations in a row; a participant posted in
// between makes the next preparation generate it again; a block 0 preparation, and the one
// right after it, always do.
TEST_F(ContextoValidacao, Bloco0GeradoSoQuandoMuda)
{
    const int m = importa(6, 2020, true);
    ASSERT_GT(m, 0);
    abreTodos(m);
    int geracoes = 0;
    matriz().OnGerarRegistro = [&geracoes](TInterfaceRegistro *ir, bool &) {
        if (ir->IdRegistro() == QLatin1String("0000"))
            ++geracoes;
    };
    const QStringList primeira = prepara("C020");
    EXPECT_EQ(geracoes, 1);
    const QStringList segunda = prepara("C600");
    EXPECT_EQ(geracoes, 1);
    EXPECT_EQ(primeira.mid(0, primeira.indexOf(s("|0990|")) + 1), segunda.mid(0, segunda.indexOf(s("|0990|")) + 1));
    EXPECT_FALSE(cv().Bloco0Pendente());

    // A document posted leaves block 0 alone; a participant posted makes it stale.
    cv().marcaAtualizacaoBloco0(s("cdsDocNF"));
    EXPECT_FALSE(cv().Bloco0Pendente());
    TClientDataSet *participante = editaNoModulo("cdsParticipante");
    ASSERT_NE(participante, nullptr);
    participante->FieldByName(s("T110_NOME")).setAsString(s("Participante Alterado Ltda"));
    participante->Post();
    participante->Close();
    EXPECT_TRUE(cv().Bloco0Pendente());
    const QStringList terceira = prepara("C020");
    EXPECT_EQ(geracoes, 2);
    EXPECT_TRUE(terceira.join(QLatin1Char('\n')).contains(s("Participante Alterado Ltda")));
    prepara("C020");
    EXPECT_EQ(geracoes, 2);

    // A child row of a registry, posted, makes it stale too.
    TClientDataSet *pai = dm().FindClientDataSet(s("cdsParticipante"));
    ASSERT_NE(pai, nullptr);
    pai->Open();
    TClientDataSet *relacionado = dm().FindClientDataSet(s("cdsParticipanteRelacionado"));
    ASSERT_NE(relacionado, nullptr);
    if (!relacionado->Active())
        relacionado->Open();
    ASSERT_FALSE(relacionado->IsEmpty());
    relacionado->Edit();
    relacionado->Post();
    EXPECT_TRUE(cv().Bloco0Pendente());
    relacionado->Close();
    pai->Close();
    prepara("C020");
    EXPECT_EQ(geracoes, 3);

    // A block 0 preparation regenerates it, and so does the next document's.
    prepara("0150");
    EXPECT_EQ(geracoes, 4);
    EXPECT_EQ(cv().RegistroIdAnterior(), s("0150"));
    prepara("C020");
    EXPECT_EQ(geracoes, 5);
    prepara("C020");
    EXPECT_EQ(geracoes, 5);
}

// Opening a period generates block 0 of the module's context anew, then reports the
// identification, so that the next preparation generates it again for the opened period.
TEST_F(ContextoValidacao, AberturaDoPeriodoChegaAoContexto)
{
    const int m = importa(11, 2020, true);
    ASSERT_GT(m, 0);
    abreTodos(m);
    ASSERT_FALSE(prepara("C020").isEmpty());
    ASSERT_FALSE(cv().Bloco0Pendente());
    int geracoes = 0;
    matriz().OnGerarRegistro = [&geracoes](TInterfaceRegistro *ir, bool &) {
        if (ir->IdRegistro() == QLatin1String("0000"))
            ++geracoes;
    };
    // Opened again by the period engine, as the period form does.
    dm().ContextoAplicacao()->DadosMovimento().Movimento = -1;
    TOperacoesMovimento motor(dm());
    ASSERT_TRUE(motor.AbrirMovimento(m));
    EXPECT_EQ(dm().MovimentoAberto(), m);
    EXPECT_EQ(geracoes, 1);
    EXPECT_TRUE(cv().Bloco0Pendente());
    motor.FecharMovimento();
}

// Without markers the range runs from the opening record to the line before the last; with the
// item being edited, over the item's own lines only.
TEST_F(ContextoValidacao, FaixaDoDocumento)
{
    const int m = importa(7, 2020, true);
    ASSERT_GT(m, 0);
    abreTodos(m);
    const QStringList l = prepara("C020");
    const int c001 = int(l.indexOf(s("|C001|0|"))) + 1;
    ASSERT_GT(c001, 1);
    EXPECT_EQ(cv().NoRegistroInicioDoc, c001);
    EXPECT_EQ(cv().NoRegistroFimDoc, int(l.size()) - 1);
    EXPECT_TRUE(l.last().startsWith(s("|C990|")));
    EXPECT_FALSE(l.contains(TUtilValidacao::marcaInicioBloco()));
}

// An error in a dependent propagates after the wait window is hidden, and leaves nothing to
// validate.
TEST_F(ContextoValidacao, ErroNumDependenteNaoDeixaMeioDocumento)
{
    const int m = importa(8, 2020, true);
    ASSERT_GT(m, 0);
    abreTodos(m);
    QStringList espera;
    cv().OnMostraEspera = [&espera](const QString &texto) { espera << texto; };
    cv().OnEscondeEspera = [&espera] { espera << s("fim"); };
    ASSERT_FALSE(prepara("C020").isEmpty());
    EXPECT_EQ(espera, lista({"Aguarde", "fim"}));
    matriz().OnGerarRegistro = [](TInterfaceRegistro *ir, bool &) {
        if (ir->IdRegistro() == QLatin1String("C300"))
            throw EDatabaseError(s("falha provocada"));
    };
    espera.clear();
    EXPECT_THROW(cv().preparaRegistros(s("C020")), EDatabaseError);
    EXPECT_TRUE(cv().Registros.isEmpty());
    EXPECT_EQ(cv().NoRegistroInicioDoc, -1);
    EXPECT_EQ(cv().NoRegistroFimDoc, -1);
    EXPECT_EQ(espera, lista({"Aguarde", "fim"}));
    // The next preparation works as before.
    matriz().OnGerarRegistro = nullptr;
    EXPECT_FALSE(prepara("C020").isEmpty());
}

// The quadro and STDA preparations: block 0, then the incentive quadro's variants, or one block G
// with G600, G610 when asked and G620.
TEST_F(ContextoValidacao, PreparacoesDoQuadroEDoSTDA)
{
    const int m = importa(9, 2020, true);
    ASSERT_GT(m, 0);
    // The import leaves the period's G610 to the automatic calculations: one with one UF row.
    const QString ident = um(QStringLiteral("select T001_SEQUENCIAL from T101_IDENTIFICACAO where %1").arg(doc(m)));
    ASSERT_FALSE(ident.isEmpty());
    // The file of every record holds no DeSTDA totals: one of each, a line each.
    executa({QStringLiteral("delete from T543_GIEFSTDAATUF where %1").arg(doc(m)), QStringLiteral("delete from T542_GIEFSTDAAT where %1").arg(doc(m)),
             QStringLiteral("insert into T542_GIEFSTDAAT (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T542_VL_TOT_PART_NF, "
                            "T542_VL_TOT_AJ_PART, T542_VL_TOT_PART_DEC) values (%1, %2, 1, 2.22, 7.77, 1.11)")
                 .arg(m)
                 .arg(ident),
             QStringLiteral("insert into T543_GIEFSTDAATUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, T543_UF, "
                            "T543_VL_TOT_PART_UF_NF, T543_VL_TOT_AJ_PART_UF, T543_VL_TOT_PART_UF_DEC) values (%1, %2, 1, 1, 'SP', 6, 8, 5)")
                 .arg(m)
                 .arg(ident),
             QStringLiteral("insert into T540_GIEFSTDADA (T000_MOVIMENTO, T001_SEQUENCIAL, T540_VL_TOT_DA) values (%1, %2, 12)").arg(m).arg(ident),
             QStringLiteral("insert into T541_GIEFSTDADAUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T541_IND_SIT, "
                            "T541_VL_TOT_DA_ANTC) values (%1, %2, 1, 3, 12)").arg(m).arg(ident),
             QStringLiteral("insert into T544_GIEFSTDAST (T000_MOVIMENTO, T001_SEQUENCIAL, T544_IND_OPER, T544_IND_EMIT, T544_VL_TOT_ST_DEC) "
                            "values (%1, %2, 1, 0, 0)").arg(m).arg(ident),
             QStringLiteral("insert into T545_GIEFSTDASTUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T545_UF, T545_IND_TP_ST, "
                            "T545_VL_TOT_DEC_ST) values (%1, %2, 1, 'SC', 0, 0)").arg(m).arg(ident)});
    abreTodos(m);
    const QStringList beneficios = lista({"8505", "8510", "8515", "8525"});
    const QStringList lancamentos = lista({"8530", "8535", "8540"});
    ambiente->consulta->fecharDataSets();
    cv().preparaRegistrosE026(s("E026"));
    EXPECT_EQ(documento(cv().Registros), lista({"8001", "8500"}) + beneficios + lancamentos + lista({"8990"}));
    EXPECT_EQ(cv().RegistroIdAnterior(), s("E026"));
    ambiente->consulta->fecharDataSets();
    cv().preparaRegistros8505(s("8505"));
    EXPECT_EQ(documento(cv().Registros), lista({"8001", "8500"}) + beneficios + lista({"8990"}));

    for (const bool g610 : {true, false}) {
        SCOPED_TRACE(g610);
        ambiente->consulta->fecharDataSets();
        cv().preparaRegistrosSTDA(s("G600"), g610);
        const QStringList l = cv().Registros;
        const QStringList esperado = g610 ? lista({"G001", "G600", "G605", "G610", "G615", "G620", "G625", "G990"})
                                          : lista({"G001", "G600", "G605", "G620", "G625", "G990"});
        EXPECT_EQ(documento(l), esperado) << l.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(cv().NoRegistroFimDoc, int(l.size()) - 1);
    }
}

// The generator of an id's root record, and whether it reads the document from the form's module.
TEST_F(ContextoValidacao, ConjuntoDeDadosPadrao)
{
    const int m = importa(10, 2020, true);
    ASSERT_GT(m, 0);
    abreTodos(m);
    QString classe;
    TClientDataSet *editado = editaNoModulo("cdsDocNFS");
    ASSERT_NE(editado, nullptr);
    EXPECT_TRUE(cv().verificaCdsPadrao(s("A200"), editado, classe));
    EXPECT_EQ(classe, s("TuvDocNFS"));
    editado->Cancel();
    // Not being edited: the generator reads the query module, not the form's.
    EXPECT_FALSE(cv().verificaCdsPadrao(s("A020"), editado, classe));
    EXPECT_TRUE(cv().verificaCdsPadrao(s("A020"), ambiente->consulta->FindDataSet(s("cdsDocNFS")), classe));
    editado->Close();
    EXPECT_FALSE(cv().verificaCdsPadrao(s("9900"), editado, classe));
    EXPECT_TRUE(classe.isEmpty());
}

} // namespace
} // namespace tavir::test
