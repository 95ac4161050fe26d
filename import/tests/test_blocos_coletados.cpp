// The blocks that are kept while a file is read and written after it (A, B, D, I, J, Z and 9),
// through the main data module over a real database file: rows and their parents' keys, merged
// records, progress, refused records naming their lines, and nothing stored before the writers.

#include "import/importa_bloco_9.h"
#include "import/importa_bloco_a.h"
#include "import/importa_bloco_b.h"
#include "import/importa_bloco_d.h"
#include "import/importa_bloco_i.h"
#include "import/importa_bloco_j.h"
#include "import/importa_bloco_z.h"
#include "import/tests/blocos_coletados_teste.h"
#include "records/base/fabrica_registros.h"
#include "records/base/registro_declarado.h"
#include "tools/testsupport/texto_teste.h"

using namespace tavir;
using test::BlocosColetados;

// Every record of block A lands in its table under its parent's row; the merged A355 and A365
// complete their rows; a bare A020 writes no combined-note, transport, bill or item row.
TEST_F(BlocosColetados, BlockAWritesEachRecordUnderItsParentAndMergesA355A365)
{
    TImportaBlocoA a;
    prepara(a);
    const auto trata = &TImportaBlocoA::TrataRegBlocoA;
    le(a, trata, "A001");
    le(a, trata, "A020", {{"NUM_DOC", s("1")}});
    le(a, trata, "A035");
    le(a, trata, "A040");
    le(a, trata, "A045");
    le(a, trata, "A045");
    le(a, trata, "A050", {{"NUM_TIT", s("T1")}});
    le(a, trata, "A055", {{"NUM_PARC", s("2")}});
    le(a, trata, "A055", {{"NUM_PARC", s("1")}});
    le(a, trata, "A050", {{"NUM_TIT", s("T2")}});
    le(a, trata, "A055", {{"NUM_PARC", s("1")}});
    le(a, trata, "A200", {{"NUM_ITEM", s("1")}});
    le(a, trata, "A200", {{"NUM_ITEM", s("2")}});
    le(a, trata, "A020", {{"NUM_DOC", s("2")}});
    le(a, trata, "A300");
    le(a, trata, "A310", {{"NUM_ITEM", s("1")}});
    le(a, trata, "A310", {{"NUM_ITEM", s("2")}});
    le(a, trata, "A350", {{"NUM_DOC", s("7")}});
    le(a, trata, "A355", {{"VL_CANC_ICMS", s("12,34")}});
    le(a, trata, "A360", {{"NUM_ITEM", s("1")}});
    le(a, trata, "A365", {{"VL_ST_I", s("5,67")}});
    le(a, trata, "A990");
    // Reading writes nothing.
    EXPECT_EQ(linhas("DOCNFS"), 0);
    grava([&] { a.PersisteBlocoA(); });

    const std::pair<const char *, int> contagens[] = {
        {"DOCNFS", 2},     {"DOCNFSNOTACONJUGADA", 1}, {"DOCNFSTRANSPORTE", 1}, {"DOCNFSTRANSPORTECOLETAENT", 2},
        {"DOCNFSFATURA", 2}, {"DOCNFSFATURAPARCELA", 3}, {"DOCNFSITEM", 2},     {"DOCNFSS", 1},
        {"DOCNFSSITEM", 2}, {"DOCCFS", 1},              {"DOCCFSITEM", 1},
    };
    for (const auto &[t, n] : contagens) {
        SCOPED_TRACE(t);
        EXPECT_EQ(linhas(t), n);
        if (tabela(t).Relacionada()) {
            EXPECT_EQ(orfaos(t), 0);
        }
    }
    // The instalments hang under their own bills: two under T1, one under T2.
    EXPECT_EQ(filhosPorPai("DOCNFSFATURAPARCELA", "NUM_TIT"), (QStringList{s("T1 2"), s("T2 1")}));
    // The merged lines completed the rows of the coupon and its item.
    EXPECT_EQ(valores("DOCCFS", "VL_CANC_ICMS"), QStringList{s("12.34")});
    EXPECT_EQ(valores("DOCCFSITEM", "VL_ST_I"), QStringList{s("5.67")});
    EXPECT_EQ(a.QuantidadeColetada(), 18);
}

// Block B's balance with two deductions, each with its compensations, and its obligations: every
// row under its parent; ids the block's table does not list are ignored.
TEST_F(BlocosColetados, BlockBWritesTheIssPeriodTreeAndIgnoresUnlistedIds)
{
    TImportaBlocoB b;
    prepara(b);
    const auto trata = &TImportaBlocoB::TrataRegBlocoB;
    for (const char *id : {"B001", "B020", "B025", "B030", "B035", "B040", "B045", "B050", "B055", "B350", "B400",
                           "B405", "B450", "B455"})
        le(b, trata, id);
    le(b, trata, "B460", {{"IND_DED", s("0")}});
    le(b, trata, "B465", {{"IND_COMP", s("0")}});
    le(b, trata, "B465", {{"IND_COMP", s("1")}});
    le(b, trata, "B460", {{"IND_DED", s("1")}});
    le(b, trata, "B465", {{"IND_COMP", s("0")}});
    le(b, trata, "B470");
    le(b, trata, "B475");
    le(b, trata, "B490");
    le(b, trata, "B700");
    le(b, trata, "B990");
    grava([&] { b.PersisteBlocoB(); });

    const std::pair<const char *, int> contagens[] = {
        {"LANCNFS", 1},          {"LANCNFSVALORPARCIAL", 1}, {"LANCNFSS", 1},          {"LANCNFSSVALORPARCIAL", 1},
        {"LANCCFSREDUCAOZ", 1},  {"LANCCFSREDUCAOZVALORPARC", 1}, {"LANCMRS", 1},      {"LANCMRSVALORPARCIAL", 1},
        {"LANCSIB", 1},          {"ISSPERIODOAPURACAO", 1},  {"ISSLANCAMENTODIARIO", 1}, {"ISSTOTALAQUISICOES", 1},
        {"ISSSALDOAPURADO", 1},  {"ISSDEDUCAO", 2},          {"ISSCOMPENSACAO", 3},   {"ISSOBRIGACAORECFILIAL", 1},
        {"ISSOBRIGACAORECOLHER", 1}, {"ISSREGISTROCONTRATO", 1},
    };
    for (const auto &[t, n] : contagens) {
        SCOPED_TRACE(t);
        EXPECT_EQ(linhas(t), n);
    }
    for (const char *t : {"LANCNFSVALORPARCIAL", "ISSLANCAMENTODIARIO", "ISSSALDOAPURADO", "ISSDEDUCAO",
                          "ISSCOMPENSACAO", "ISSOBRIGACAORECFILIAL", "ISSOBRIGACAORECOLHER"}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(orfaos(t), 0);
    }
    // Two compensations under the first deduction, one under the second.
    EXPECT_EQ(filhosPorPai("ISSCOMPENSACAO", "IND_DED"), (QStringList{s("0 2"), s("1 1")}));
}

// Block D: every record in its table under its document, D025, D410 and D455 only completing
// their rows, a ticket without summary writing no summary rows, and the four groups' progress.
TEST_F(BlocosColetados, BlockDWritesItsFourGroupsWithProgressAndMergedRecords)
{
    TImportaBlocoD d;
    prepara(d);
    QStringList progresso;
    d.setAtualizaProgressoImportacao([&](const QString &t, bool &) { progresso.append(t); });
    const auto trata = &TImportaBlocoD::TrataRegBlocoD;
    le(d, trata, "D001");
    le(d, trata, "D020", {{"NUM_DOC", s("1")}});
    le(d, trata, "D025", {{"COD_PART_NI", s("NI77")}});
    for (const char *id : {"D030", "D040", "D050", "D060", "D070", "D080", "D090", "D100", "D105", "D180", "D185",
                           "D190"})
        le(d, trata, id);
    le(d, trata, "D020", {{"NUM_DOC", s("2")}});
    le(d, trata, "D200", {{"NUM_DOC", s("1")}});
    le(d, trata, "D210");
    le(d, trata, "D240");
    le(d, trata, "D250");
    le(d, trata, "D200", {{"NUM_DOC", s("2")}});
    le(d, trata, "D210");
    le(d, trata, "D260");
    le(d, trata, "D270");
    le(d, trata, "D280");
    le(d, trata, "D400");
    le(d, trata, "D405");
    le(d, trata, "D410", {{"VL_BC_ST", s("100,00")}});
    le(d, trata, "D450");
    le(d, trata, "D455", {{"ALIQ_ST", s("18,00")}});
    grava([&] { d.PersisteBlocoD(); });

    const std::pair<const char *, int> contagens[] = {
        {"DOCSERVTRANSP", 2}, {"DOCSERVTRANSPNFST", 1}, {"DOCSERVTRANSPITEM", 1}, {"DOCSERVTRANSPCTRODOVIARIO", 1},
        {"DOCSERVTRANSPCTAQUAVIARIO", 1}, {"DOCSERVTRANSPCTAEREO", 1}, {"DOCSERVTRANSPCTMULTIMOD", 1},
        {"DOCSERVTRANSPCTMULTIMODMD", 1}, {"DOCSERVTRANSPFATURA", 1}, {"DOCSERVTRANSPFATURAPARC", 1},
        {"DOCSERVTRANSPCARGATRANSP", 1}, {"DOCSERVTRANSPCOLETAENT", 1}, {"DOCSERVTRANSPVEICULOCOMP", 1},
        {"DOCBILHETE", 2}, {"DOCBILHETEBP", 2}, {"DOCBILHETERESUMODIARIO", 1}, {"DOCBILHETERESUMODIARIODET", 1},
        {"DOCMANIFESTO", 1}, {"DOCMANIFESTOCIDADE", 1}, {"DOCMANIFESTOBILHETE", 1},
        {"DOCNFSC", 1}, {"DOCNFSCTERMINALFATURADO", 1}, {"DOCNFSCITEM", 1},
    };
    for (const auto &[t, n] : contagens) {
        SCOPED_TRACE(t);
        EXPECT_EQ(linhas(t), n);
        if (tabela(t).Relacionada()) {
            EXPECT_EQ(orfaos(t), 0);
        }
    }
    EXPECT_EQ(valores("DOCSERVTRANSP", "COD_PART_NI"), (QStringList{s("nulo"), s("NI77")}));
    EXPECT_EQ(valores("DOCNFSC", "VL_BC_ST"), QStringList{s("100.00")});
    EXPECT_EQ(valores("DOCNFSCITEM", "ALIQ_ST"), QStringList{s("18.00")});
    const QStringList esperado{
        s("Importando Bloco D - Documento de Serviço de Transporte"),
        s("Importando Bloco D - Documento de Serviço de Transporte: 0 de 2"),
        s("Importando Bloco D - Documento de Serviço de Transporte: 2 de 2"),
        s("Importando Bloco D - Bilhete de Passagem Rodoviário"),
        s("Importando Bloco D - Bilhete de Passagem Rodoviário: 0 de 2"),
        s("Importando Bloco D - Bilhete de Passagem Rodoviário: 2 de 2"),
        s("Importando Bloco D - Manifesto de vôo"),
        s("Importando Bloco D - Manifesto de vôo: 0 de 1"),
        s("Importando Bloco D - Manifesto de vôo: 1 de 1"),
        s("Importando Bloco D - NF de Serviço de Comunicação e Telecomunicação"),
        s("Importando Bloco D - NF de Serviço de Comunicação e Telecomunicação: 0 de 1"),
        s("Importando Bloco D - NF de Serviço de Comunicação e Telecomunicação: 1 de 1"),
    };
    EXPECT_EQ(progresso, esperado);
}

// An empty block D closes every group with 0 of 0; a cancel at the report after the first
// document leaves that document written and nothing of the later groups.
TEST_F(BlocosColetados, BlockDEmptyGroupsAndCancelAfterTheFirstDocument)
{
    {
        TImportaBlocoD vazio;
        prepara(vazio);
        QStringList progresso;
        vazio.setAtualizaProgressoImportacao([&](const QString &t, bool &) { progresso.append(t); });
        le(vazio, &TImportaBlocoD::TrataRegBlocoD, "D001");
        grava([&] { vazio.PersisteBlocoD(); });
        ASSERT_EQ(progresso.size(), 8);
        for (int i = 1; i < 8; i += 2)
            EXPECT_TRUE(progresso[i].endsWith(QLatin1String(": 0 de 0"))) << progresso[i].toStdString();
    }
    TImportaBlocoD d;
    prepara(d);
    d.setAtualizaProgressoImportacao(
        [](const QString &t, bool &cancela) { cancela = t.endsWith(QLatin1String(": 0 de 3")); });
    for (const char *num : {"1", "2", "3"}) {
        le(d, &TImportaBlocoD::TrataRegBlocoD, "D020", {{"NUM_DOC", s(num)}});
        le(d, &TImportaBlocoD::TrataRegBlocoD, "D040");
    }
    le(d, &TImportaBlocoD::TrataRegBlocoD, "D400");
    grava([&] { d.PersisteBlocoD(); });
    EXPECT_EQ(valores("DOCSERVTRANSP", "NUM_DOC"), QStringList{s("1")});
    EXPECT_EQ(linhas("DOCSERVTRANSPITEM"), 1);
    EXPECT_EQ(linhas("DOCNFSC"), 0);
}

// Block I writes every group under its parent, and I010's fields, merged into block 0's
// identification object, reach the period's identification row at the end of the block.
TEST_F(BlocosColetados, BlockIWritesItsGroupsAndI010IntoTheIdentificationRow)
{
    TImportaBlocoI i;
    prepara(i);
    TInterfaceRegistro &ident = registro("0000");
    std::unique_ptr<TZetReg> identificacao = getClasseZet(nullptr, ident);
    i.setIdentificacaoPai(static_cast<TRegistroDeclarado *>(identificacao.get()));
    const auto trata = &TImportaBlocoI::TrataRegBlocoI;
    le(i, trata, "I001");
    le(i, trata, "I010", {{"IND_ESC", s("G")}, {"COD_VER_LC", s("9.00")}});
    // The chart of accounts comes first in the file and is written after the entries.
    le(i, trata, "I050", {{"COD_CTA", s("1.01")}});
    le(i, trata, "I051");
    le(i, trata, "I012");
    le(i, trata, "I015");
    le(i, trata, "I015");
    le(i, trata, "I030");
    le(i, trata, "I075");
    le(i, trata, "I100");
    le(i, trata, "I150");
    le(i, trata, "I151");
    le(i, trata, "I155", {{"COD_CTA", s("1.01")}});
    le(i, trata, "I155", {{"COD_CTA", s("1.02")}});
    le(i, trata, "I200", {{"NUM_LCTO", s("L1")}});
    le(i, trata, "I250", {{"IND_DC", s("D")}});
    le(i, trata, "I250", {{"IND_DC", s("C")}});
    le(i, trata, "I200", {{"NUM_LCTO", s("L2")}});
    le(i, trata, "I250", {{"IND_DC", s("D")}});
    EXPECT_EQ(i.Identificacao(), identificacao.get());
    grava([&] { i.PersisteBlocoI(); });

    const std::pair<const char *, int> contagens[] = {
        {"ESCRITACONTABILLIVAUX", 1}, {"ESCRITACONTABILLIVAUXCTA", 2}, {"ESCRITACONTABILTERMOABERT", 1},
        {"PLANOCONTAS", 1}, {"PLANOCONTASREFERENCIAL", 1}, {"HISTORICOPADRONIZADO", 1}, {"CENTROCUSTO", 1},
        {"SALDOPERIODICO", 1}, {"SALDOPERIODICOASSDIGITAL", 1}, {"SALDOPERIODICODETALHE", 2}, {"LANCCONTABIL", 2},
        {"LANCCONTABILPARTIDALANC", 3},
    };
    for (const auto &[t, n] : contagens) {
        SCOPED_TRACE(t);
        EXPECT_EQ(linhas(t), n);
        if (tabela(t).Relacionada()) {
            EXPECT_EQ(orfaos(t), 0);
        }
    }
    EXPECT_EQ(valores("IDENTIFICACAO", "IND_ESC"), QStringList{s("G")});
    EXPECT_EQ(valores("IDENTIFICACAO", "COD_VER_LC"), QStringList{s("9.00")});
    // The identification row stays the period's only one.
    EXPECT_EQ(linhas("IDENTIFICACAO"), 1);
}

// Block J stores every J005 (the last one too) with its lines, and J900 without any J005; block
// Z its titles with instalments, results and assets; blocks of only their opening records
// write nothing.
TEST_F(BlocosColetados, BlocksJAndZWriteEveryListAndEmptyBlocksNothing)
{
    TImportaBlocoJ j;
    prepara(j);
    le(j, &TImportaBlocoJ::TrataRegBlocoJ, "J001");
    for (const char *dem : {"1", "2"}) {
        le(j, &TImportaBlocoJ::TrataRegBlocoJ, "J005", {{"ID_DEM", s(dem)}});
        le(j, &TImportaBlocoJ::TrataRegBlocoJ, "J100");
        le(j, &TImportaBlocoJ::TrataRegBlocoJ, "J150");
    }
    le(j, &TImportaBlocoJ::TrataRegBlocoJ, "J900");
    le(j, &TImportaBlocoJ::TrataRegBlocoJ, "J930");
    TImportaBlocoZ z;
    prepara(z);
    le(z, &TImportaBlocoZ::TrataRegBlocoZ, "Z001");
    le(z, &TImportaBlocoZ::TrataRegBlocoZ, "Z020");
    le(z, &TImportaBlocoZ::TrataRegBlocoZ, "Z025", {{"NUM_PARC", s("1")}});
    le(z, &TImportaBlocoZ::TrataRegBlocoZ, "Z025", {{"NUM_PARC", s("2")}});
    le(z, &TImportaBlocoZ::TrataRegBlocoZ, "Z050");
    le(z, &TImportaBlocoZ::TrataRegBlocoZ, "Z200");
    grava([&] {
        j.PersisteBlocoJ();
        z.PersisteBlocoZ();
    });
    const std::pair<const char *, int> contagens[] = {
        {"DEMONSTRACAOCONTABIL", 2}, {"BALANCOPATRIMONIAL", 2}, {"RESULTADOEXERCICIO", 2},
        {"TERMOENCERRAMENTOCONTABIL", 1}, {"SIGNATARIOESCRITURACAO", 1}, {"CONTASPAGREC", 1},
        {"CONTASPAGRECPARCELAS", 2}, {"RESULTADOTIPOMOVIMENTACAO", 1}, {"CADASTROBENS", 1},
    };
    for (const auto &[t, n] : contagens) {
        SCOPED_TRACE(t);
        EXPECT_EQ(linhas(t), n);
        if (tabela(t).Relacionada()) {
            EXPECT_EQ(orfaos(t), 0);
        }
    }

    // A J900 without J005, in a period of its own, and blocks of their opening records only.
    SetUp();
    TImportaBlocoJ soTermo;
    prepara(soTermo);
    le(soTermo, &TImportaBlocoJ::TrataRegBlocoJ, "J001");
    le(soTermo, &TImportaBlocoJ::TrataRegBlocoJ, "J900");
    le(soTermo, &TImportaBlocoJ::TrataRegBlocoJ, "J930");
    TImportaBlocoZ vazioZ;
    prepara(vazioZ);
    le(vazioZ, &TImportaBlocoZ::TrataRegBlocoZ, "Z001");
    TImportaBlocoA vazioA;
    prepara(vazioA);
    le(vazioA, &TImportaBlocoA::TrataRegBlocoA, "A001");
    grava([&] {
        soTermo.PersisteBlocoJ();
        vazioZ.PersisteBlocoZ();
        vazioA.PersisteBlocoA();
    });
    EXPECT_EQ(linhas("DEMONSTRACAOCONTABIL"), 0);
    EXPECT_EQ(linhas("TERMOENCERRAMENTOCONTABIL"), 1);
    EXPECT_EQ(linhas("SIGNATARIOESCRITURACAO"), 1);
    EXPECT_EQ(linhas("CONTASPAGREC"), 0);
    EXPECT_EQ(linhas("DOCNFS"), 0);
}

// 250 associated files: reports after the files at 0, 100 and 200 and "250 de 250" at the end;
// every file with its block counts and signatory under it, and a file without children alone.
TEST_F(BlocosColetados, Block9ReportsEveryHundredFilesAndWritesTheirChildren)
{
    TImportaBloco9 b9;
    prepara(b9);
    QStringList progresso;
    b9.setAtualizaProgressoImportacao([&](const QString &t, bool &) { progresso.append(t); });
    const auto trata = &TImportaBloco9::TrataRegBloco9;
    le(b9, trata, "9001");
    for (int n = 1; n <= 250; ++n) {
        le(b9, trata, "9020", {{"ASS_HASH", QStringLiteral("HASH%1").arg(n)}});
        if (n == 250)
            break;
        le(b9, trata, "9030", {{"ARQ_LIN_BLC", s("C")}});
        le(b9, trata, "9030", {{"ARQ_LIN_BLC", s("E")}});
        le(b9, trata, "9040");
    }
    grava([&] { b9.PersisteSqlBloco9(); });
    const QString titulo = s("Importando Bloco 9 - Informações de arquivos associados");
    EXPECT_EQ(progresso, (QStringList{titulo, titulo + s(": 0 de 250"), titulo + s(": 100 de 250"),
                                      titulo + s(": 200 de 250"), titulo + s(": 250 de 250")}));
    EXPECT_EQ(linhas("ARQUIVOASSOCIADO"), 250);
    EXPECT_EQ(linhas("REGISTROARQUIVOASSOCIADO"), 498);
    EXPECT_EQ(linhas("IDENTIFICACAOSIGNATARIO"), 249);
    EXPECT_EQ(orfaos("REGISTROARQUIVOASSOCIADO"), 0);
    EXPECT_EQ(orfaos("IDENTIFICACAOSIGNATARIO"), 0);

    // The same file again, with a child of another block: the stored row is updated and the
    // new child goes under it.
    TImportaBloco9 outra;
    prepara(outra);
    le(outra, trata, "9020", {{"ASS_HASH", s("HASH1")}, {"ARQ_NOME", s("NOVO.TXT")}});
    le(outra, trata, "9030", {{"ARQ_LIN_BLC", s("H")}});
    grava([&] { outra.PersisteSqlBloco9(); });
    EXPECT_EQ(linhas("ARQUIVOASSOCIADO"), 250);
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from %1 where T000_MOVIMENTO = %2 and %3_ARQ_NOME = 'NOVO.TXT'")
                         .arg(tabela("ARQUIVOASSOCIADO").NomeCompleto())
                         .arg(movimento)
                         .arg(tabela("ARQUIVOASSOCIADO").NomeCompleto().left(4))),
              QStringList{s("1")});
    EXPECT_EQ(linhas("REGISTROARQUIVOASSOCIADO"), 499);
    EXPECT_EQ(orfaos("REGISTROARQUIVOASSOCIADO"), 0);
}

// Block 9 written with no import transaction open is refused before any row: nothing is
// committed on its own; in the transaction opened afterwards the same files are written whole.
TEST_F(BlocosColetados, Block9OutsideTheImportTransactionIsRefused)
{
    TImportaBloco9 b9;
    prepara(b9);
    le(b9, &TImportaBloco9::TrataRegBloco9, "9020", {{"ASS_HASH", s("H1")}});
    le(b9, &TImportaBloco9::TrataRegBloco9, "9030", {{"ARQ_LIN_BLC", s("C")}});
    le(b9, &TImportaBloco9::TrataRegBloco9, "9040");
    ASSERT_FALSE(dm->sqlCon.InTransaction());
    EXPECT_THROW(b9.PersisteSqlBloco9(), EImportacao);
    for (const char *t : {"ARQUIVOASSOCIADO", "REGISTROARQUIVOASSOCIADO", "IDENTIFICACAOSIGNATARIO"}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(linhas(t), 0);
    }
    grava([&] { b9.PersisteSqlBloco9(); });
    EXPECT_EQ(linhas("ARQUIVOASSOCIADO"), 1);
    EXPECT_EQ(linhas("REGISTROARQUIVOASSOCIADO"), 1);
    EXPECT_EQ(linhas("IDENTIFICACAOSIGNATARIO"), 1);
}

// Records that cannot be kept raise the critique of their line and record while the file is
// read: a child key its parent already holds, a child before its parent, I010 before block 0.
TEST_F(BlocosColetados, RecordsThatCannotBeKeptNameTheirLine)
{
    struct Caso
    {
        const char *nome;
        std::function<void()> le;
        qint64 linha;
        const char *id;
        const char *motivo;
    };
    TImportaBlocoA a;
    TImportaBloco9 b9;
    TImportaBloco9 semArquivo;
    TImportaBlocoD d;
    TImportaBlocoI i;
    for (TImportaBlocoColetado *x : std::initializer_list<TImportaBlocoColetado *>{&a, &b9, &semArquivo, &d, &i})
        prepara(*x);
    const Caso casos[] = {
        {"duplicate item of a document",
         [&] {
             le(a, &TImportaBlocoA::TrataRegBlocoA, "A020");
             le(a, &TImportaBlocoA::TrataRegBlocoA, "A200", {{"NUM_ITEM", s("1")}});
             le(a, &TImportaBlocoA::TrataRegBlocoA, "A200", {{"NUM_ITEM", s("1")}});
         },
         3, "A200", "existe outro registro com a mesma chave"},
        {"duplicate block count of a file",
         [&] {
             le(b9, &TImportaBloco9::TrataRegBloco9, "9020");
             le(b9, &TImportaBloco9::TrataRegBloco9, "9030", {{"ARQ_LIN_BLC", s("C")}});
             le(b9, &TImportaBloco9::TrataRegBloco9, "9030", {{"ARQ_LIN_BLC", s("C")}});
         },
         6, "9030", "existe outro registro com a mesma chave"},
        {"instalment before any bill of its document",
         [&] {
             le(d, &TImportaBlocoD::TrataRegBlocoD, "D020");
             le(d, &TImportaBlocoD::TrataRegBlocoD, "D100");
             le(d, &TImportaBlocoD::TrataRegBlocoD, "D020", {{"NUM_DOC", s("99")}});
             le(d, &TImportaBlocoD::TrataRegBlocoD, "D105");
         },
         10, "D105", "D100"},
        {"merged line before its record",
         [&] { le(d, &TImportaBlocoD::TrataRegBlocoD, "D455"); }, 11, "D455", "D450"},
        {"signatory before any file",
         [&] { le(semArquivo, &TImportaBloco9::TrataRegBloco9, "9040"); }, 12, "9040", "9020"},
        {"I010 before block 0 was read",
         [&] { le(i, &TImportaBlocoI::TrataRegBlocoI, "I010"); }, 13, "I010", "bloco 0"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        try {
            c.le();
            ADD_FAILURE() << "kept";
        } catch (const EImportacaoRegistro &e) {
            EXPECT_EQ(e.Linha(), c.linha);
            EXPECT_EQ(e.IdRegistro(), s(c.id));
            EXPECT_TRUE(e.Motivo().contains(s(c.motivo))) << e.Motivo().toStdString();
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Linha %1, registro %2: ").arg(c.linha).arg(s(c.id))))
                << e.message().toStdString();
        }
    }
    // The refused records were not kept: the files hold one count each, no signatory.
    ASSERT_EQ(b9.Documentos(s("9020")).size(), 1u);
    EXPECT_EQ(b9.FilhosDe(*b9.Documentos(s("9020")).front(), s("9030")).size(), 1u);
    EXPECT_EQ(b9.FilhosDe(*b9.Documentos(s("9020")).front(), s("9040")).size(), 0u);
}

// A row the database refuses while the block is written raises the critique of the record's
// line; the open transaction rolled back by the caller keeps nothing of the block.
TEST_F(BlocosColetados, ARowRefusedByTheDatabaseNamesItsLineAndRollsBackWhole)
{
    TImportaBlocoA a;
    prepara(a);
    le(a, &TImportaBlocoA::TrataRegBlocoA, "A020", {{"NUM_DOC", s("1")}});
    le(a, &TImportaBlocoA::TrataRegBlocoA, "A200", {{"NUM_ITEM", s("1")}});
    le(a, &TImportaBlocoA::TrataRegBlocoA, "A020", {{"NUM_DOC", s("2")}});
    // The same document a second time: the table's alternate key refuses its row.
    le(a, &TImportaBlocoA::TrataRegBlocoA, "A020", {{"NUM_DOC", s("2")}});
    dm->sqlCon.StartTransaction();
    try {
        a.PersisteBlocoA();
        ADD_FAILURE() << "written";
    } catch (const EImportacaoRegistro &e) {
        EXPECT_EQ(e.Linha(), 4) << e.message().toStdString();
        EXPECT_EQ(e.IdRegistro(), s("A020"));
        EXPECT_TRUE(e.Motivo().contains(s("unique"))) << e.Motivo().toStdString();
    }
    dm->sqlCon.Rollback();
    EXPECT_EQ(linhas("DOCNFS"), 0);
    EXPECT_EQ(linhas("DOCNFSITEM"), 0);
}

// The whole file read, its blocks kept, and a failure before the writers run: nothing of these
// blocks is in the database.
TEST_F(BlocosColetados, AFailureBeforeTheWritersStoresNothing)
{
    TImportaBlocoA a;
    TImportaBlocoB b;
    TImportaBlocoD d;
    TImportaBlocoI i;
    TImportaBlocoJ j;
    TImportaBlocoZ z;
    TImportaBloco9 b9;
    for (TImportaBlocoColetado *x : std::initializer_list<TImportaBlocoColetado *>{&a, &b, &d, &i, &j, &z, &b9})
        prepara(*x);
    TInterfaceRegistro &ident = registro("0000");
    std::unique_ptr<TZetReg> identificacao = getClasseZet(nullptr, ident);
    i.setIdentificacaoPai(static_cast<TRegistroDeclarado *>(identificacao.get()));
    le(a, &TImportaBlocoA::TrataRegBlocoA, "A020");
    le(a, &TImportaBlocoA::TrataRegBlocoA, "A200");
    le(b, &TImportaBlocoB::TrataRegBlocoB, "B020");
    le(d, &TImportaBlocoD::TrataRegBlocoD, "D020");
    le(i, &TImportaBlocoI::TrataRegBlocoI, "I010", {{"IND_ESC", s("G")}});
    le(i, &TImportaBlocoI::TrataRegBlocoI, "I200");
    le(i, &TImportaBlocoI::TrataRegBlocoI, "I250");
    le(j, &TImportaBlocoJ::TrataRegBlocoJ, "J005");
    le(z, &TImportaBlocoZ::TrataRegBlocoZ, "Z020");
    le(b9, &TImportaBloco9::TrataRegBloco9, "9020");
    le(b9, &TImportaBloco9::TrataRegBloco9, "9030");
    // The next line cannot be kept: the import stops before any writer.
    EXPECT_THROW(le(b9, &TImportaBloco9::TrataRegBloco9, "9030"), EImportacaoRegistro);
    for (const char *t : {"DOCNFS", "DOCNFSITEM", "LANCNFS", "DOCSERVTRANSP", "LANCCONTABIL",
                          "LANCCONTABILPARTIDALANC", "DEMONSTRACAOCONTABIL", "CONTASPAGREC", "ARQUIVOASSOCIADO",
                          "REGISTROARQUIVOASSOCIADO"}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(linhas(t), 0);
    }
    EXPECT_EQ(valores("IDENTIFICACAO", "IND_ESC"), QStringList{s("nulo")});
}

// Block 9 through the datasets writes the same tree as through its statements.
TEST_F(BlocosColetados, Block9ThroughTheDatasetsWritesTheSameTree)
{
    TImportaBloco9 b9;
    prepara(b9);
    le(b9, &TImportaBloco9::TrataRegBloco9, "9020", {{"ASS_HASH", s("H1")}});
    le(b9, &TImportaBloco9::TrataRegBloco9, "9030", {{"ARQ_LIN_BLC", s("C")}});
    le(b9, &TImportaBloco9::TrataRegBloco9, "9040");
    le(b9, &TImportaBloco9::TrataRegBloco9, "9020", {{"ASS_HASH", s("H2")}});
    grava([&] { b9.PersisteBloco9(); });
    EXPECT_EQ(valores("ARQUIVOASSOCIADO", "ASS_HASH"), (QStringList{s("H1"), s("H2")}));
    EXPECT_EQ(linhas("REGISTROARQUIVOASSOCIADO"), 1);
    EXPECT_EQ(linhas("IDENTIFICACAOSIGNATARIO"), 1);
    EXPECT_EQ(orfaos("REGISTROARQUIVOASSOCIADO"), 0);
}

// Each document of a kept block lets its rows go from the datasets once they are stored, so what
// the datasets hold does not grow with the file: empty at every report of block D, and after the
// block, while the database holds every row.
TEST_F(BlocosColetados, StoredDocumentsLeaveTheirDatasetsEmpty)
{
    TImportaBlocoD d;
    prepara(d);
    const char *tabelas[] = {"DOCSERVTRANSP",           "DOCSERVTRANSPITEM", "DOCSERVTRANSPFATURA",
                             "DOCSERVTRANSPFATURAPARC", "DOCBILHETE",        "DOCBILHETEBP"};
    const auto guardadas = [&] {
        QStringList out;
        for (const char *t : tabelas) {
            const TClientDataSet *ds = dm->FindClientDataSet(QStringLiteral("cds") + QString::fromUtf8(t));
            if (ds && ds->Active() && ds->RecordCount() > 0)
                out.append(QString::fromUtf8(t) + QLatin1Char('=') + QString::number(ds->RecordCount()));
        }
        return out;
    };
    QStringList relatos;
    d.setAtualizaProgressoImportacao([&](const QString &t, bool &) {
        const QStringList g = guardadas();
        if (!g.isEmpty())
            relatos.append(t + QStringLiteral(": ") + g.join(QLatin1Char(' ')));
    });
    const auto trata = &TImportaBlocoD::TrataRegBlocoD;
    for (const char *num : {"1", "2", "3"}) {
        le(d, trata, "D020", {{"NUM_DOC", s(num)}});
        le(d, trata, "D040");
        le(d, trata, "D100");
        le(d, trata, "D105");
    }
    le(d, trata, "D200", {{"NUM_DOC", s("1")}});
    le(d, trata, "D210");
    grava([&] { d.PersisteBlocoD(); });
    EXPECT_EQ(relatos, QStringList{});
    EXPECT_EQ(guardadas(), QStringList{});
    const std::pair<const char *, int> contagens[] = {{"DOCSERVTRANSP", 3},       {"DOCSERVTRANSPITEM", 3},
                                                      {"DOCSERVTRANSPFATURA", 3}, {"DOCSERVTRANSPFATURAPARC", 3},
                                                      {"DOCBILHETE", 1},          {"DOCBILHETEBP", 1}};
    for (const auto &[t, n] : contagens) {
        SCOPED_TRACE(t);
        EXPECT_EQ(linhas(t), n);
        EXPECT_EQ(orfaos(t), 0);
    }
}

// A document the database refuses leaves nothing pending in the datasets: after the rollback the
// next write stores its own rows and no row of the refused block.
TEST_F(BlocosColetados, ARefusedDocumentLeavesNothingPendingForTheNextWrite)
{
    {
        TImportaBlocoA a;
        prepara(a);
        le(a, &TImportaBlocoA::TrataRegBlocoA, "A020", {{"NUM_DOC", s("1")}});
        le(a, &TImportaBlocoA::TrataRegBlocoA, "A200", {{"NUM_ITEM", s("1")}});
        le(a, &TImportaBlocoA::TrataRegBlocoA, "A020", {{"NUM_DOC", s("2")}});
        le(a, &TImportaBlocoA::TrataRegBlocoA, "A200", {{"NUM_ITEM", s("1")}});
        le(a, &TImportaBlocoA::TrataRegBlocoA, "A020", {{"NUM_DOC", s("2")}});
        dm->sqlCon.StartTransaction();
        EXPECT_THROW(a.PersisteBlocoA(), EImportacaoRegistro);
        dm->sqlCon.Rollback();
    }
    for (const char *t : {"cdsDOCNFS", "cdsDOCNFSITEM"}) {
        SCOPED_TRACE(t);
        const TClientDataSet *ds = dm->FindClientDataSet(s(t));
        ASSERT_NE(ds, nullptr);
        EXPECT_EQ(ds->State(), ds->Active() ? TDataSetState::dsBrowse : TDataSetState::dsInactive);
        if (ds->Active()) {
            EXPECT_EQ(ds->ChangeCount(), 0);
            EXPECT_EQ(ds->RecordCount(), 0);
        }
    }
    TImportaBlocoA a;
    prepara(a);
    le(a, &TImportaBlocoA::TrataRegBlocoA, "A020", {{"NUM_DOC", s("5")}});
    le(a, &TImportaBlocoA::TrataRegBlocoA, "A200", {{"NUM_ITEM", s("1")}});
    grava([&] { a.PersisteBlocoA(); });
    EXPECT_EQ(valores("DOCNFS", "NUM_DOC"), QStringList{s("5")});
    EXPECT_EQ(linhas("DOCNFSITEM"), 1);
}
