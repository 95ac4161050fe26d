#include "import/importa_bloco_e.h"
#include "import/tests/blocos_c_e_teste.h"
#include "import/valores_cadastro.h"
#include "records/base/registro_declarado.h"

using namespace tavir;
using test::BlocosCE;
using test::Campos;
using test::s;

namespace {

Campos lancamento(const char *numero, const char *participante = "P1")
{
    return {{"IND_OPER", s("0")},   {"IND_EMIT", s("1")}, {"COD_PART", s(participante)}, {"COD_MOD", s("01")},
            {"COD_SIT", s("00")},   {"SER", s("1")},      {"NUM_DOC", s(numero)},        {"DT_DOC", s("05032024")},
            {"VL_CONT", s("10,00")}};
}

Campos parcial(const char *codigo) { return {{"CFOP", s(codigo)}, {"VL_CONT_P", s("1,00")}}; }

Campos periodo(const char *inicio, const char *fim) { return {{"DT_INI", s(inicio)}, {"DT_FIN", s(fim)}}; }

Campos cfop(const char *codigo, const char *valor = "1,00") { return {{"CFOP", s(codigo)}, {"VL_CONT", s(valor)}}; }

QString contagem(const char *tabela, int movimento)
{
    return QStringLiteral("select count(*) from %1 where T000_MOVIMENTO = %2").arg(s(tabela)).arg(movimento);
}

} // namespace

// The reading road: entries row by row with their partial values; an ICMS tree written when the
// next period starts, the ICMS trees written and committed at E500 before the IPI tree is
// collected, the last trees at E990. The children of a period go in their collection's key
// order (an E305 after an E310, two E310 out of CFOP order), each apuração followed by its
// adjustments and obligations under its own key.
TEST_F(BlocosCE, BlocoE_ReadingRoadWritesTreesAndCommitsAtE500)
{
    constexpr int m = 501;
    constexpr int m2 = 506;
    TImportaBlocoE imp;
    liga(imp, m);
    auto e = [&](const char *id, const Campos &campos = {}) {
        TInterfaceRegistro &ir = linha(id, campos);
        imp.setLinhaArquivo(m_numeroLinha);
        imp.TrataRegBlocoE(ir);
    };
    e("E001");
    e("E020", lancamento("1"));
    e("E025", parcial("5102"));
    e("E025", parcial("6102"));
    e("E300", periodo("01032024", "15032024"));
    e("E310", cfop("6102", "2,00"));
    e("E305", {{"IND_MRO", s("1")}, {"IND_OPER", s("1")}, {"DT_DOC", s("05032024")}, {"COP", s("VP")}});
    e("E310", cfop("5102", "3,00"));
    e("E330", {{"IND_TOT", s("1")}, {"VL_CONT", s("5,00")}});
    e("E340", {{"VL_01", s("7,00")}});
    e("E350", {{"COD_AJ", s("1")}, {"VL_AJ", s("0,50")}});
    e("E360", {{"COD_OR", s("1")}, {"VL_ICMS_REC", s("6,50")}});
    ASSERT_EQ(imp.PendentesICMS(), 1);
    const int contadas = transacao().Qtd();
    e("E300", periodo("16032024", "31032024"));
    // The test layout keeps one ICMS period row per period: the second tree goes to another.
    imp.setMovimento(m2);
    // The first tree is written (counted once) and let go; the new one is current.
    EXPECT_EQ(imp.PendentesICMS(), 1);
    EXPECT_EQ(transacao().Qtd(), contadas + 1);
    EXPECT_EQ(imp.UltICMSApuracao(), nullptr);
    e("E310", cfop("5405"));
    EXPECT_EQ(coluna(contagem("T382_ICMSPERIODOAPURACAO", m)), QStringList{s("0")}) << "nothing committed before E500";
    e("E500", periodo("01032024", "31032024"));
    EXPECT_EQ(imp.PendentesICMS(), 0);
    EXPECT_EQ(imp.UltDocICMSPeriodoApuracao(), nullptr);
    EXPECT_EQ(coluna(contagem("T382_ICMSPERIODOAPURACAO", m)), QStringList{s("1")});
    EXPECT_EQ(coluna(contagem("T382_ICMSPERIODOAPURACAO", m2)), QStringList{s("1")});
    EXPECT_EQ(coluna(contagem("T370_LANCNF", m)), QStringList{s("1")});
    EXPECT_EQ(coluna(contagem("T390_IPIPERIODOAPURACAO", m2)), QStringList{s("0")});
    e("E520", cfop("5102"));
    e("E540", {{"VL_001", s("1,00")}});
    e("E550", {{"COD_AJ", s("1")}, {"VL_AJ", s("0,10")}});
    e("E560", {{"COD_OR_IPI", s("1")}, {"VL_IPI_REC", s("0,90")}});
    e("E990");
    EXPECT_FALSE(transacao().EmTransacao());
    EXPECT_EQ(imp.PendentesIPI(), 0);

    // In key order under each period: 5102 before 6102 though the file had them the other way.
    EXPECT_EQ(coluna(QStringLiteral("select p.T382_DT_INI || '/' || v.T384_CFOP || '/' || v.T384_VL_CONT from "
                                    "T384_ICMSVALORCFOP v join T382_ICMSPERIODOAPURACAO p on p.T000_MOVIMENTO = v.T000_MOVIMENTO "
                                    "and p.T001_SEQUENCIAL = v.T001_SEQUENCIAL where v.T000_MOVIMENTO in (%1, %2) "
                                    "order by v.T000_MOVIMENTO, v.T001_SEQUENCIAL, v.T002_1_INCREMENTO")
                         .arg(m)
                         .arg(m2)),
              (QStringList{s("2024-03-01/5102/3.00"), s("2024-03-01/6102/2.00"), s("2024-03-16/5405/1.00")}));
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from T383_ICMSMAPARESUMO r join T382_ICMSPERIODOAPURACAO p on "
                                    "p.T000_MOVIMENTO = r.T000_MOVIMENTO and p.T001_SEQUENCIAL = r.T001_SEQUENCIAL where "
                                    "r.T000_MOVIMENTO = %1 and p.T382_DT_INI = '2024-03-01'")
                         .arg(m)),
              QStringList{s("1")});
    EXPECT_EQ(coluna(QStringLiteral("select a.T388_VL_01 || '/' || j.T386_VL_AJ || '/' || o.T387_VL_ICMS_REC from "
                                    "T388_ICMSAPURACAO a join T386_ICMSAJUSTEAPURACAO j on j.T000_MOVIMENTO = a.T000_MOVIMENTO "
                                    "and j.T001_SEQUENCIAL = a.T001_SEQUENCIAL join T387_ICMSOBRIGACAORECOLHER o on "
                                    "o.T000_MOVIMENTO = a.T000_MOVIMENTO and o.T001_SEQUENCIAL = a.T001_SEQUENCIAL where "
                                    "a.T000_MOVIMENTO = %1")
                         .arg(m)),
              QStringList{s("7.00/0.50/6.50")});
    EXPECT_EQ(coluna(contagem("T385_ICMSVALORENTRADASAIDA", m)), QStringList{s("1")});
    EXPECT_EQ(coluna(QStringLiteral("select v.T392_CFOP || '/' || a.T396_VL_001 || '/' || j.T394_VL_AJ || '/' || "
                                    "o.T395_VL_IPI_REC from T390_IPIPERIODOAPURACAO p join T392_IPIVALORCFOP v on "
                                    "v.T000_MOVIMENTO = p.T000_MOVIMENTO and v.T001_SEQUENCIAL = p.T001_SEQUENCIAL join "
                                    "T396_IPIAPURACAO a on a.T000_MOVIMENTO = p.T000_MOVIMENTO and a.T001_SEQUENCIAL = "
                                    "p.T001_SEQUENCIAL join T394_IPIAPURACAOAJUSTE j on j.T000_MOVIMENTO = p.T000_MOVIMENTO "
                                    "and j.T001_SEQUENCIAL = p.T001_SEQUENCIAL join T395_IPIOBRIGACOESRECOLHER o on "
                                    "o.T000_MOVIMENTO = p.T000_MOVIMENTO and o.T001_SEQUENCIAL = p.T001_SEQUENCIAL where "
                                    "p.T000_MOVIMENTO = %1")
                         .arg(m2)),
              QStringList{s("5102/1.00/0.10/0.90")});
    EXPECT_EQ(coluna(QStringLiteral("select v.T371_CFOP from T371_LANCNFVALORPARCIAL v join T370_LANCNF l on "
                                    "l.T000_MOVIMENTO = v.T000_MOVIMENTO and l.T001_SEQUENCIAL = v.T001_SEQUENCIAL where "
                                    "v.T000_MOVIMENTO = %1 order by 1")
                         .arg(m)),
              (QStringList{s("5102"), s("6102")}));

    // A block of its opening and closing records only stores nothing and commits twice.
    TImportaBlocoE vazio;
    liga(vazio, m + 1);
    alimenta(vazio, &TImportaBlocoE::TrataRegBlocoE, {{"E001", {}}});
    EXPECT_TRUE(transacao().EmTransacao());
    alimenta(vazio, &TImportaBlocoE::TrataRegBlocoE, {{"E990", {}}});
    EXPECT_FALSE(transacao().EmTransacao());
    EXPECT_EQ(coluna(contagem("T382_ICMSPERIODOAPURACAO", m + 1)), QStringList{s("0")});
}

// Driven by the automatic calculations, E500 leaves the ICMS trees pending and neither writes
// nor commits; PersisteUltRegistros writes the ICMS trees, then the IPI ones, and commits
// nothing itself; with nothing pending it does nothing.
TEST_F(BlocosCE, BlocoE_AutomaticCalculationsKeepIcmsTreesUntilTheEnd)
{
    constexpr int m = 511;
    TImportaBlocoE imp;
    liga(imp, m);
    imp.ExecutandoCalculosAutomaticos = true;
    auto e = [&](const char *id, const Campos &campos = {}) {
        TInterfaceRegistro &ir = linha(id, campos);
        imp.setLinhaArquivo(m_numeroLinha);
        imp.TrataRegBlocoE(ir);
    };
    e("E001");
    e("E300", periodo("01032024", "31032024"));
    e("E310", cfop("5102"));
    e("E500", periodo("01032024", "31032024"));
    e("E520", cfop("5102"));
    EXPECT_EQ(imp.PendentesICMS(), 1);
    EXPECT_EQ(imp.PendentesIPI(), 1);
    EXPECT_TRUE(transacao().EmTransacao());
    const QStringList semLinhas{s("0")};
    imp.PersisteUltRegistros();
    EXPECT_EQ(imp.PendentesICMS(), 0);
    EXPECT_EQ(imp.PendentesIPI(), 0);
    EXPECT_TRUE(transacao().EmTransacao());
    EXPECT_EQ(coluna(contagem("T384_ICMSVALORCFOP", m)), semLinhas);
    const int contadas = transacao().Qtd();
    imp.PersisteUltRegistros();
    EXPECT_EQ(transacao().Qtd(), contadas);
    transacao().commitTransaction();
    EXPECT_EQ(coluna(contagem("T384_ICMSVALORCFOP", m)), QStringList{s("1")});
    EXPECT_EQ(coluna(contagem("T392_IPIVALORCFOP", m)), QStringList{s("1")});
    EXPECT_EQ(coluna(contagem("T382_ICMSPERIODOAPURACAO", m)), QStringList{s("1")});
}

// Trees still pending when their caller has already ended the import's transaction are not
// written in one of their own: the write is refused, the trees let go, and no row is stored.
TEST_F(BlocosCE, BlocoE_TreesOutsideTheImportTransactionAreRefused)
{
    constexpr int m = 515;
    TImportaBlocoE imp;
    liga(imp, m);
    imp.ExecutandoCalculosAutomaticos = true;
    alimenta(imp, &TImportaBlocoE::TrataRegBlocoE,
             {{"E001", {}},
              {"E300", periodo("01032024", "31032024")},
              {"E310", cfop("5102")},
              {"E500", periodo("01032024", "31032024")},
              {"E520", cfop("5102")}});
    transacao().commitTransaction();
    EXPECT_THROW(imp.PersisteUltRegistros(), EImportacao);
    EXPECT_EQ(imp.PendentesICMS(), 0);
    for (const char *tabela : {"T382_ICMSPERIODOAPURACAO", "T384_ICMSVALORCFOP", "T390_IPIPERIODOAPURACAO"})
        EXPECT_EQ(coluna(contagem(tabela, m)), QStringList{s("0")}) << tabela;
}

// A second E310 of a period with the same key is refused with the collection's message, as the
// critique of its line, and so is a second apuração (E340, E540) under one period, whose table
// holds one row per period row; children with no current parent (none yet, or their parent's tree
// written at E500), an entry's partial value without its entry, and a tree row whose value its
// column cannot hold (named by the line of the record it came from, its trees let go) are
// critiques too.
TEST_F(BlocosCE, BlocoE_DuplicateKeysOrphansAndRefusedRowsAreCritiques)
{
    struct Caso
    {
        const char *nome;
        std::vector<std::pair<const char *, Campos>> linhas;
        qint64 linha;
        const char *registro;
        QString motivo;
        bool exato;
        // ICMS periods committed at E500 before the critique.
        const char *gravados = "0";
    };
    const std::vector<Caso> casos{
        {"two E310 with one key",
         {{"E001", {}}, {"E300", periodo("01032024", "31032024")}, {"E310", cfop("5102")}, {"E310", cfop("5102", "9,00")}},
         4,
         "E310",
         s("Não é possível adicionar este item, pois existe outro registro com a mesma chave (5102)."),
         true},
        {"E310 without E300", {{"E001", {}}, {"E310", cfop("5102")}}, 2, "E310", s("E300"), false},
        {"E350 without E340", {{"E001", {}}, {"E300", periodo("01032024", "31032024")}, {"E350", {}}}, 3, "E350", s("E340"), false},
        {"E310 after E500",
         {{"E001", {}}, {"E300", periodo("01032024", "31032024")}, {"E500", periodo("01032024", "31032024")}, {"E310", cfop("5102")}},
         4,
         "E310",
         s("E300"),
         false,
         "1"},
        {"E550 of the previous IPI period",
         {{"E001", {}}, {"E500", periodo("01032024", "15032024")}, {"E540", {}}, {"E500", periodo("16032024", "31032024")}, {"E550", {}}},
         5,
         "E550",
         s("E540"),
         false},
        {"a second E340 under one E300, after one under the E300 before",
         {{"E001", {}},
          {"E300", periodo("01032024", "15032024")},
          {"E340", {{"VL_01", s("1,00")}}},
          {"E300", periodo("16032024", "31032024")},
          {"E340", {{"VL_01", s("2,00")}}},
          {"E340", {{"VL_01", s("3,00")}}}},
         6,
         "E340",
         s("o registro E300 a que ele pertence já tem o registro E340 da linha 5, e cada E300 tem um só."),
         true},
        {"a second E540 under one E500",
         {{"E001", {}}, {"E500", periodo("01032024", "31032024")}, {"E540", {}}, {"E550", {}}, {"E540", {}}},
         5,
         "E540",
         s("o registro E500 a que ele pertence já tem o registro E540 da linha 3, e cada E500 tem um só."),
         true},
        {"E025 without E020", {{"E001", {}}, {"E025", parcial("5102")}}, 2, "E025", s("E020"), false},
        // The period holds one ICMS (IPI) period row: the second one would rewrite the first's.
        {"a second E300 of one period",
         {{"E001", {}},
          {"E300", periodo("01032024", "15032024")},
          {"E310", cfop("5102")},
          {"E300", periodo("16032024", "31032024")},
          {"E310", cfop("6102")},
          {"E990", {}}},
         4,
         "E300",
         s("o registro E300 da linha 2 já deu ao movimento o seu período de apuração, e cada movimento tem um só."),
         true},
        {"a second E500 of one period",
         {{"E001", {}}, {"E500", periodo("01032024", "15032024")}, {"E500", periodo("16032024", "31032024")}, {"E990", {}}},
         3,
         "E500",
         s("o registro E500 da linha 2 já deu ao movimento o seu período de apuração, e cada movimento tem um só."),
         true},
        {"E305 too long for its column, written at E990",
         {{"E001", {}},
          {"E300", periodo("01032024", "31032024")},
          {"E305", {{"IND_MRO", s("1")}, {"COP", s("LONGO DEMAIS")}}},
          {"E990", {}}},
         3,
         "E305",
         QString(),
         false},
    };
    int m = 520;
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        ++m;
        TImportaBlocoE imp;
        liga(imp, m);
        m_numeroLinha = 0;
        try {
            alimenta(imp, &TImportaBlocoE::TrataRegBlocoE, caso.linhas);
            ADD_FAILURE() << "no critique";
        } catch (const EImportacaoRegistro &e) {
            EXPECT_EQ(e.Linha(), caso.linha);
            EXPECT_EQ(e.IdRegistro(), s(caso.registro));
            if (caso.exato)
                EXPECT_EQ(e.Motivo(), caso.motivo);
            else
                EXPECT_TRUE(e.Motivo().contains(caso.motivo)) << qPrintable(e.Motivo());
            EXPECT_FALSE(e.Motivo().isEmpty());
        }
        transacao().rollbackTransaction();
        EXPECT_EQ(coluna(contagem("T382_ICMSPERIODOAPURACAO", m)), QStringList{s(caso.gravados)});
        if (caso.linhas.back().first == std::string("E990")) {
            // A write that failed lets its trees go; nothing points at them.
            EXPECT_EQ(imp.PendentesICMS(), 0);
            EXPECT_EQ(imp.UltDocICMSPeriodoApuracao(), nullptr);
        }
    }
}

// Adding documents: an entry equal to a stored one under its alternate key is updated and its
// partial values go under its stored key; a summary map entry is inserted with a new key as on
// the plain road; the participant code the lookup knows is translated, one it does not know is
// stored as the file has it, an unknown observation code is stored empty.
TEST_F(BlocosCE, BlocoE_AddingDocumentsMatchesStoredEntries)
{
    constexpr int m = 531;
    {
        TImportaBlocoE plano;
        liga(plano, m);
        alimenta(plano, &TImportaBlocoE::TrataRegBlocoE, {{"E001", {}}, {"E020", lancamento("1")}, {"E025", parcial("5102")}, {"E990", {}}});
    }
    const QStringList chave = coluna(QStringLiteral("select T001_SEQUENCIAL from T370_LANCNF where T000_MOVIMENTO = %1").arg(m));
    ASSERT_EQ(chave.size(), 1);
    TValoresCadastro observacoes;
    observacoes.add(s("OBS1"), s("OBS9"));
    TValoresCadastro participantes;
    participantes.add(s("PX"), s("P1"));
    TImportaBlocoE imp;
    liga(imp, m);
    imp.ExecutandoAdicionar = true;
    imp.LstBinariaObservacoes = &observacoes;
    imp.LstBinariaCodParticipantes = &participantes;
    Campos igual = lancamento("1", "PX");
    igual.push_back({"COD_INF_OBS", s("OBS1")});
    Campos outro = lancamento("2", "PZ");
    outro.push_back({"COD_INF_OBS", s("OBSX")});
    const Campos mapa{{"IND_TOT", s("1")}, {"COD_MOD", s("2D")}, {"NUM_MR", s("1")}, {"DT_DOC", s("05032024")}};
    alimenta(imp, &TImportaBlocoE::TrataRegBlocoE, {{"E001", {}},
                   {"E020", igual},
                   {"E025", parcial("6102")},
                   {"E020", outro},
                   {"E080", mapa},
                   {"E990", {}}});
    EXPECT_EQ(coluna(QStringLiteral("select T370_NUM_DOC || '/' || T370_COD_PART || '/' || coalesce(T370_COD_INF_OBS, 'nulo') "
                                    "from T370_LANCNF where T000_MOVIMENTO = %1 order by 1")
                         .arg(m)),
              (QStringList{s("1/P1/OBS9"), s("2/PZ/")}));
    EXPECT_EQ(coluna(QStringLiteral("select T001_SEQUENCIAL from T370_LANCNF where T000_MOVIMENTO = %1 and T370_NUM_DOC = 1").arg(m)),
              chave);
    EXPECT_EQ(coluna(QStringLiteral("select T371_CFOP || '/' || T001_SEQUENCIAL from T371_LANCNFVALORPARCIAL where "
                                    "T000_MOVIMENTO = %1 order by 1")
                         .arg(m)),
              (QStringList{s("5102/") + chave[0], s("6102/") + chave[0]}));
    EXPECT_EQ(coluna(contagem("T376_LANCMR", m)), QStringList{s("1")});
}

// Adding documents to a period: an entry without partial values (E120, E140) that matches a
// stored one is updated under its stored key; a new one is added under a key of its own.
TEST_F(BlocosCE, BlocoE_AddingDocumentsKeepsTheKeysOfMatchedEntriesWithoutChildren)
{
    constexpr int m = 532;
    const Campos bilhete{{"COD_MOD", s("13")},     {"SER", s("1")},          {"NUM_DOC_INI", s("1")},
                         {"NUM_DOC_FIN", s("50")}, {"DT_DOC", s("05032024")}, {"VL_CONT", s("10,00")}};
    {
        TImportaBlocoE plano;
        liga(plano, m);
        Campos transporte = lancamento("7");
        alimenta(plano, &TImportaBlocoE::TrataRegBlocoE,
                 {{"E001", {}}, {"E120", lancamento("6")}, {"E120", transporte}, {"E140", bilhete}, {"E990", {}}});
    }
    const struct
    {
        const char *tabela;
        const char *numero;
        const char *valor;
    } casos[] = {{"T380_LANCSERVTRANSP", "T380_NUM_DOC", "T380_VL_CONT"}, {"T381_LANCBILHETE", "T381_NUM_DOC_INI", "T381_VL_CONT"}};
    const auto linhas = [&](const auto &c) {
        return coluna(QStringLiteral("select %1 || '@' || T001_SEQUENCIAL || '/' || %2 from %3 where T000_MOVIMENTO = %4 order by 1")
                          .arg(s(c.numero), s(c.valor), s(c.tabela))
                          .arg(m));
    };
    const QStringList transportes = linhas(casos[0]);
    const QStringList bilhetes = linhas(casos[1]);
    ASSERT_EQ(transportes.size(), 2);
    ASSERT_EQ(bilhetes.size(), 1);

    TImportaBlocoE imp;
    liga(imp, m);
    imp.ExecutandoAdicionar = true;
    Campos transporte = lancamento("7");
    transporte.back().second = s("25,00");
    Campos outroBilhete = bilhete;
    outroBilhete.back().second = s("30,00");
    Campos novoBilhete = bilhete;
    novoBilhete[2].second = s("51");
    novoBilhete[3].second = s("80");
    alimenta(imp, &TImportaBlocoE::TrataRegBlocoE,
             {{"E001", {}}, {"E120", transporte}, {"E120", lancamento("8")}, {"E140", outroBilhete}, {"E140", novoBilhete}, {"E990", {}}});

    const auto chave = [](const QString &l) { return l.section(QLatin1Char('@'), 1).section(QLatin1Char('/'), 0, 0); };
    const QStringList depoisTransportes = linhas(casos[0]);
    ASSERT_EQ(depoisTransportes.size(), 3);
    EXPECT_EQ(depoisTransportes[0], transportes[0]);
    EXPECT_EQ(depoisTransportes[1], s("7@") + chave(transportes[1]) + s("/25.00")) << "the matched entry, updated under its key";
    EXPECT_NE(chave(depoisTransportes[2]), chave(depoisTransportes[0]));
    EXPECT_NE(chave(depoisTransportes[2]), chave(depoisTransportes[1]));
    const QStringList depoisBilhetes = linhas(casos[1]);
    ASSERT_EQ(depoisBilhetes.size(), 2);
    EXPECT_EQ(depoisBilhetes[0], s("1@") + chave(bilhetes[0]) + s("/30.00"));
    EXPECT_NE(chave(depoisBilhetes[1]), chave(depoisBilhetes[0]));
}
