// The summary map sheet over a real period: the month's grid and its blank days, matching and
// dropping of the summary-map records, the thousand mode, and the symbol read back from the PDF.

#include "reports/apuracao/rpt_giam_mapa_resumo.h"
#include "reports/apuracao/tests/giam_teste.h"

#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "layout/contexto_zet.h"
#include "layout/tabela_referencia.h"
#include "platform/dataset/field.h"

#include <QDate>

namespace tavir::test {
namespace {

// Fixture for the summary map. Its `registro` hides the general one used by the block tests and
// writes to a single table, whose records come in two kinds: 1 is a total by operation class and 2
// a total by day. Tests fill it, call `Geracao` with last day, month and year, and read the
// printed cells by label.
class MapaResumoGiam : public SheetGiam
{
protected:
    //! A summary-map record of the period.
    void registro(int pMro, int pOper, const QString &pCop, QDate pData, double pLanc, qint64 pCentavos)
    {
        // pOper is 0 for entries and 1 for exits. The number of postings is a plain count, while
        // the value is given in cents.
        TValores v{{QStringLiteral("T504_IND_MRO"), FbValue(pMro)},
                   {QStringLiteral("T504_IND_OPER"), FbValue(pOper)},
                   {QStringLiteral("T504_QTD_LCTO"), FbValue(pLanc)},
                   {QStringLiteral("T504_VL_CONT"), centavos(pCentavos)}};
        // An empty class or an invalid date leaves its column out of the insert, instead of
        // storing an empty value. Records by day use this to have no class at all.
        if (!pCop.isEmpty())
            v.emplace_back(QStringLiteral("T504_COP"), FbValue(pCop));
        if (pData.isValid())
            v.emplace_back(QStringLiteral("T504_DT_DOC"), FbValue(pData));
        insere(QStringLiteral("T504_GIEFMAPARESUMO"), std::move(v));
    }
};

// One case for each possible month length, including February in a leap year. Days that the month
// lacks get no row and their cells print blank, not zero.
TEST_F(MapaResumoGiam, TheGridFollowsTheMonthAndBlanksTheDaysItLacks)
{
    struct Caso
    {
        int ano, mes, dias;
    } const casos[] = {{2015, 2, 28}, {2016, 2, 29}, {2015, 4, 30}, {2015, 3, 31}};
    for (const Caso &k : casos) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(k.mes).arg(k.ano).toStdString());
        TrptGiamMapaResumo m(dm(), execucao);
        m.Geracao(k.dias, k.mes, k.ano);
        // 23 operation classes, 12 for entries and 11 for exits, plus each day twice: 79 rows for
        // 28 days and 85 for 31.
        ASSERT_EQ(int(m.cdsRelGiamMapaResumoICMS.size()), 23 + 2 * k.dias);
        // Grid order: 12 entry classes, the entry days, 11 exit classes, the exit days.
        EXPECT_EQ(m.cdsRelGiamMapaResumoICMS[12].DATA, QDate(k.ano, k.mes, 1));
        // The first exit class comes right after the last entry day, so its position moves with
        // the month: 40 for 28 days and 43 for 31.
        EXPECT_EQ(m.cdsRelGiamMapaResumoICMS[size_t(12 + k.dias)].CLASSEOPERACAO, QStringLiteral("SP10"));
        EXPECT_EQ(m.cdsRelGiamMapaResumoICMS.back().DATA, QDate(k.ano, k.mes, k.dias));
        // Only the days from 28 on can be missing. Each has six cells: date, count and value, for
        // entries and again for exits.
        for (int d = 28; d <= 31; ++d) {
            const QString dd = QString::number(d);
            const bool impresso = d <= k.dias;
            for (const QString &rotulo : {QStringLiteral("qrl"), QStringLiteral("qrlLancEnt"), QStringLiteral("qrlVlEnt"), QStringLiteral("qrlSai"),
                                          QStringLiteral("qrlLancSai"), QStringLiteral("qrlVlSai")})
                EXPECT_EQ(m.celula(rotulo + dd).isEmpty(), !impresso) << (rotulo + dd).toStdString();
        }
        if (k.dias >= 29) {
            EXPECT_EQ(m.celula(QStringLiteral("qrlSai29")), QStringLiteral("29/%1/%2").arg(k.mes, 2, 10, QLatin1Char('0')).arg(k.ano));
        }
    }
}

// Counts and values have different zeros, "0" and "0,00", and both print even when the period has
// no record.
TEST_F(MapaResumoGiam, WithoutRecordsCountsPrintZeroAndValuesZeroCents)
{
    TrptGiamMapaResumo m(dm(), execucao);
    m.Geracao(31, 3, 2015);
    // 23 classes with count and value make 46 cells, and 31 days with date, count and value on
    // both sides make 186.
    ASSERT_EQ(TrptGiamMapaResumo::OrdemLeitura().size(), 232);
    for (const QString &rotulo : TrptGiamMapaResumo::OrdemLeitura()) {
        // The test is for "Lan" and not "Lanc" because one label is written qrlSaiLanPrestacao.
        // Value labels appear with both "VL" and "Vl", hence the comparison without case. Date
        // cells match neither and are passed over.
        if (rotulo.contains(QStringLiteral("Lan"))) {
            EXPECT_EQ(m.celula(rotulo), QStringLiteral("0")) << rotulo.toStdString();
        } else if (rotulo.contains(QStringLiteral("Vl"), Qt::CaseInsensitive)) {
            EXPECT_EQ(m.celula(rotulo), QStringLiteral("0,00")) << rotulo.toStdString();
        }
    }
    EXPECT_TRUE(execucao.FlagRelatorioVazio);
    EXPECT_FALSE(execucao.FlagDividirGIAM);
    EXPECT_TRUE(m.Descartes().isEmpty());
}

// A record finds its line by class or by day. One without a line is dropped and logged, and a
// second one for the same line replaces the first and is logged as well.
TEST_F(MapaResumoGiam, RecordsOutsideTheGridAreDroppedAndLoggedAndTheLastOfARowWins)
{
    registro(1, 0, QStringLiteral("EA10"), QDate(2015, 3, 2), 3, 100'00);
    registro(1, 0, QStringLiteral("EA10"), QDate(2015, 3, 3), 7, 250'50); // same class: replaces
    // EA45 and SP40 have no line in the grid. The value 999.00 marks every record meant to be
    // dropped, so that it can be searched for in all cells at the end.
    registro(1, 0, QStringLiteral("EA45"), QDate(2015, 3, 2), 9, 999'00);
    registro(1, 1, QStringLiteral("SP40"), QDate(2015, 3, 2), 9, 999'00);
    // SP91 is accepted, though it is not a round class like most others, and prints on the
    // "Ressarc" line.
    registro(1, 1, QStringLiteral("SP91"), QDate(2015, 3, 2), 2, 12'34);
    registro(2, 0, QString(), QDate(2015, 4, 1), 9, 999'00); // outside the month
    registro(2, 1, QString(), QDate(2015, 3, 17), 1200, 5'00);
    registro(1, 0, QStringLiteral("EA6"), QDate(2015, 3, 4), 4, 40'00); // a prefix of EA60 and EA65: the first

    TrptGiamMapaResumo m(dm(), execucao);
    m.Geracao(31, 3, 2015);
    EXPECT_FALSE(execucao.FlagRelatorioVazio);
    // 7 and 250.50 come from the second EA10 record alone; nothing is added from the first.
    EXPECT_EQ(m.celula(QStringLiteral("qrlEntLancCompra")), QStringLiteral("7"));
    EXPECT_EQ(m.celula(QStringLiteral("qrlEntVLCompra")), QStringLiteral("250,50"));
    EXPECT_EQ(m.celula(QStringLiteral("qrlSaiLancRessarc")), QStringLiteral("2"));
    EXPECT_EQ(m.celula(QStringLiteral("qrlSaiVlRessarc")), QStringLiteral("12,34"));
    // Counts print without a thousands separator, unlike the values.
    EXPECT_EQ(m.celula(QStringLiteral("qrlLancSai17")), QStringLiteral("1200"));
    // EA6 fits both EA60 and EA65. It goes to the first in grid order, the transfers, and the
    // adjustment line stays at zero.
    EXPECT_EQ(m.celula(QStringLiteral("qrlEntLancTransfer")), QStringLiteral("4"));
    EXPECT_EQ(m.celula(QStringLiteral("qrlEntLancAjuste")), QStringLiteral("0"));
    // Nothing of the dropped rows shows anywhere.
    for (const QString &rotulo : TrptGiamMapaResumo::OrdemLeitura())
        EXPECT_NE(m.celula(rotulo), QStringLiteral("999,00")) << rotulo.toStdString();

    const QString log = m.Descartes().join(QLatin1Char('\n'));
    // One replaced record, two unknown classes and one date outside the month. The shortened class
    // EA6 is accepted without an entry.
    EXPECT_EQ(m.Descartes().size(), 4) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"EA45\"")) && log.contains(QStringLiteral("\"SP40\"")) && log.contains(QStringLiteral("01/04/2015")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"EA10\" substituída"))) << log.toStdString();
}

// A purchase read as a return of sale: the installed CFOP table gave 1101, 1102, 1403, 1652 and
// 2102 the class EA20, which the map prints under "DEV. VENDA".
TEST_F(MapaResumoGiam, EachCfopOfTheInstalledTableFallsOnTheMapLineOfItsOperation)
{
    // For each CFOP, the class expected from the tables and the cell that must receive its count.
    struct Caso
    {
        const char *cfop, *classe, *rotulo;
    } const casos[] = {
        {"1101", "EA10", "qrlEntLancCompra"},   {"1102", "EA10", "qrlEntLancCompra"},     {"1403", "EA10", "qrlEntLancCompra"},
        {"1652", "EA10", "qrlEntLancCompra"},   {"2102", "EA10", "qrlEntLancCompra"},     {"1556", "EA70", "qrlEntLancAquis"},
        {"1202", "EA20", "qrlEntLancDevVenda"}, {"1352", "EA70", "qrlEntLancAquis"},      {"1949", "EA99", "qrlEntLancOutras"},
        {"5102", "SP10", "qrlSaiLancVenda"},    {"6108", "SP10", "qrlSaiLancVenda"},      {"5202", "SP20", "qrlSaiLancDevCompra"},
        {"5910", "SP30", "qrlSaiLancRemessa"},  {"5352", "SP70", "qrlSaiLanPrestacao"},   {"5949", "SP99", "qrlSaiLancOutras"},
    };
    const TContextoZET *ctx = dm().Contexto();
    ASSERT_NE(ctx, nullptr);
    TDMCombos combos(&dm());
    // The lists have to be created before one can be asked for by name.
    combos.DataModuleCreate();
    TMemData *cfops = combos.Lista(QStringLiteral("mdtCFOP"));
    ASSERT_NE(cfops, nullptr);
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.cfop);
        const QString cfop = QLatin1String(k.cfop), classe = QLatin1String(k.classe);
        // The class the layout's rules read (COP()) and the one the entry forms copy to a note.
        EXPECT_EQ(ctx->TabelasReferencia().obtemColuna(QStringLiteral("DV_CFOP"), cfop, ctx->IndiceCOP()), classe);
        // A filter left on the list could hide the wanted row from `Locate`, so it is removed
        // before each search.
        combos.RetirarFiltroMDataSet(*cfops);
        // The list is searched by number, whereas the reference table above is searched by the
        // CFOP as text.
        ASSERT_TRUE(cfops->Locate(QStringLiteral("CFOP"), FbValue(cfop.toInt())));
        EXPECT_EQ(cfops->FieldByName(QStringLiteral("COP")).AsString(), classe);
        // The class has its row, with the text the books print.
        EXPECT_FALSE(ctx->TabelasReferencia().obtemColuna(QStringLiteral("DV_CLASSE_OPERACAO_PRESTACAO_ICMS"), classe, 4).isEmpty());
        // A map record of that class lands on its operation's line and nowhere else.
        executaSql(QStringLiteral("delete from T504_GIEFMAPARESUMO where T000_MOVIMENTO = :M"), {{"M", FbValue(movimento())}});
        // The class's first letter gives the operation: E for entries, and otherwise exits.
        registro(1, classe.startsWith(QLatin1Char('E')) ? 0 : 1, classe, QDate(2015, 3, 2), 7, 70'00);
        TrptGiamMapaResumo m(dm(), execucao);
        m.Geracao(31, 3, 2015);
        EXPECT_EQ(m.celula(QLatin1String(k.rotulo)), QStringLiteral("7"));
        for (const QString &rotulo : TrptGiamMapaResumo::OrdemLeitura()) {
            // Looks at every other count cell, so a record that landed on two lines would be
            // noticed as well.
            if (rotulo != QLatin1String(k.rotulo) && rotulo.contains(QStringLiteral("Lan"))) {
                EXPECT_EQ(m.celula(rotulo), QStringLiteral("0")) << rotulo.toStdString();
            }
        }
    }
}

// The cells and the print rows are divided at different moments: `Geracao` writes the cells
// already divided, while the rows keep their amounts until `divideMil`. Both must come out right,
// without dividing anything twice.
TEST_F(MapaResumoGiam, AValueAboveTheLimitDividesEveryValueButNoCount)
{
    struct Caso
    {
        qint64 maior;
        bool divide;
        const char *impresso;
        qint64 dividido; // cut to two decimals once taken to cents: 99,999.99999 gives 100,000.00
    } const casos[] = {{150'000'000'00, true, "150.000,00", 150'000'00},
                       {100'000'000'00, true, "100.000,00", 100'000'00},
                       {99'999'999'99, false, "99.999.999,99", 100'000'00}};
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.impresso);
        // The fixture is prepared again because the cases write the same class and day, and a
        // record left over would count as a replacement.
        SetUp();
        // The flags must be cleared as well: one that is already raised divides the next map
        // whatever its amounts, as the last part of this test shows.
        execucao = {};
        registro(1, 0, QStringLiteral("EA20"), QDate(2015, 3, 1), 1200, k.maior);
        registro(2, 0, QString(), QDate(2015, 3, 5), 3, 1'234'567'89);
        TrptGiamMapaResumo m(dm(), execucao);
        m.Geracao(31, 3, 2015);
        EXPECT_EQ(execucao.FlagDividirGIAM, k.divide);
        EXPECT_EQ(m.celula(QStringLiteral("qrlEntVLDevVenda")), QLatin1String(k.impresso));
        // The cell is cut, not rounded: 1,234,567.89 by a thousand is 1,234.56789 and prints
        // 1.234,56.
        EXPECT_EQ(m.celula(QStringLiteral("qrlVlEnt05")), k.divide ? QStringLiteral("1.234,56") : QStringLiteral("1.234.567,89"));
        EXPECT_EQ(m.celula(QStringLiteral("qrlEntLancDevVenda")), QStringLiteral("1200"));
        EXPECT_EQ(m.celula(QStringLiteral("qrlEntVLCompra")), QStringLiteral("0,00"));
        // The print rows keep the amounts until the composition divides them.
        EXPECT_EQ(m.cdsRelGiamMapaResumoICMS[1].VALORCONTABIL, k.maior);
        // Called in the undivided case too, to show that it works on the rows alone: the printed
        // cell keeps its text afterwards.
        m.divideMil();
        EXPECT_EQ(m.cdsRelGiamMapaResumoICMS[1].VALORCONTABIL, k.dividido);
        EXPECT_EQ(m.celula(QStringLiteral("qrlEntVLDevVenda")), QLatin1String(k.impresso));
    }
    // A flag raised by another sheet before the map is filled divides it too.
    SetUp();
    execucao = {};
    // Raised by hand, as a sheet prepared earlier would do. 2,000.00 is far below the limit and
    // still prints as 2,00.
    execucao.FlagDividirGIAM = true;
    registro(1, 1, QStringLiteral("SP10"), QDate(2015, 3, 1), 5, 2'000'00);
    TrptGiamMapaResumo m(dm(), execucao);
    m.Geracao(31, 3, 2015);
    EXPECT_EQ(m.celula(QStringLiteral("qrlSaiVLVenda")), QStringLiteral("2,00"));
}

// The symbol follows its own reading order, in which the days alternate between the two halves of
// the month, rather than the order of the grid rows.
TEST_F(MapaResumoGiam, TheSymbolCarriesTheCellsInReadingOrder)
{
    gera(false);
    registro(1, 0, QStringLiteral("EA65"), QDate(2015, 4, 1), 12, 3'456'78);
    // A negative value, to show that the minus sign stays in the text but is missing from the
    // symbol.
    registro(2, 0, QString(), QDate(2015, 4, 17), 4, -50'00);
    registro(2, 1, QString(), QDate(2015, 4, 2), 8, 1'000'000'00);
    TrptGiamMapaResumo m(dm(), execucao);
    m.Geracao(30, 4, 2015);

    const QString pdf = imprime(m, QStringLiteral("mapa_resumo.pdf"));
    // Reading order: COMPRA, AJUSTE, …; days 1, 17, 2, 18, …; minus signs and separators dropped.
    const QString esperado = m.TextoParaCodigoBarras();
    // COMPRA is empty and gives "0" and "0,00"; AJUSTE follows with "12" and "3.456,78". Nothing
    // separates one cell from the next.
    EXPECT_TRUE(esperado.startsWith(QStringLiteral("00,00123.456,78"))) << esperado.toStdString();
    QString dias;
    // Day 1 has no entries, so its date is followed by "0" and "0,00". Day 17 comes next with its
    // count of 4 and the negative value.
    dias += QStringLiteral("01/04/201500,00") + QStringLiteral("17/04/20154-50,00");
    EXPECT_TRUE(esperado.contains(dias)) << esperado.toStdString();
    const std::vector<QByteArray> simbolos = simbolosDaPagina(pdf, 1);
    ASSERT_EQ(simbolos.size(), 1u);
    EXPECT_EQ(QString::fromLatin1(simbolos[0]), filtrado(esperado));
    EXPECT_FALSE(filtrado(esperado).contains(QLatin1Char('-')));
    // The exits of 2 April without separators: the date 02042015, the count 8 and the start of
    // 1.000.000,00.
    EXPECT_TRUE(filtrado(esperado).contains(QStringLiteral("0204201581000000")));

    const QString texto = textoPdf(pdf, 1);
    EXPECT_EQ(paginasPdf(pdf), 1);
    for (const char *t : {"MAPA-RESUMO DE OPERAÇÕES - ICMS", "ENTRADAS E AQUISIÇÕES - RESUMO DIÁRIO", "SAÍDAS E PRESTAÇÕES - RESUMO POR OPERAÇÃO",
                          "2/4", "3.456,78", "1.000.000,00"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t;
    // April has 30 days, so a date for the 31st would mean that the blanked cells had been
    // printed.
    EXPECT_FALSE(texto.contains(QStringLiteral("31/04/2015")));
}

// Checks the cut first on the function alone, where it falls inside "ABCDE", and then on a printed
// sheet with a name taken from the period.
TEST_F(MapaResumoGiam, TheIdentificationCaptionCutsTheNameTo25Characters)
{
    EXPECT_EQ(TSubRelatorioGiam::textoIdentificacao(QStringLiteral("COMERCIO DE PRODUTOS ABCDE LT"), QStringLiteral("11.222.333/0001-81"),
                                                   QStringLiteral("1234567-89")),
              QStringLiteral("COMERCIO DE PRODUTOS ABCD - CNPJ:11.222.333/0001-81 - IE:1234567-89"));
    // On the printed sheet, from the period's identification.
    QString nome;
    // Keeps the present name so that it can be put back after printing.
    trabalho::TComando(dm().sqlCon).linhas(QStringLiteral("select T101_NOME_EMPR from T101_IDENTIFICACAO where T000_MOVIMENTO = :M"),
                                          {{"M", FbValue(movimento())}}, [&](const TDataSet &ds) { nome = ds.FieldByName(QStringLiteral("T101_NOME_EMPR")).AsString(); });
    // 30 characters, of which the first 25 end exactly after "MAPA".
    const QString trinta = QStringLiteral("EMPRESA DE TESTES DO MAPA RESU");
    ASSERT_EQ(trinta.size(), 30);
    executaSql(QStringLiteral("update T101_IDENTIFICACAO set T101_NOME_EMPR = :N where T000_MOVIMENTO = :M"),
               {{"N", FbValue(trinta)}, {"M", FbValue(movimento())}});
    // Built after the update, so that it reads the long name.
    TrptGiamMapaResumo m(dm(), execucao);
    m.Geracao(31, 3, 2015);
    const QString pdf = imprime(m, QStringLiteral("mapa_identificacao.pdf"));
    // Restored before the checks and not after them, so the period has its own name again whatever
    // they find. They only need the caption and the PDF already made.
    executaSql(QStringLiteral("update T101_IDENTIFICACAO set T101_NOME_EMPR = :N where T000_MOVIMENTO = :M"), {{"N", FbValue(nome)}, {"M", FbValue(movimento())}});
    EXPECT_TRUE(m.qrlIdContrib.startsWith(trinta.left(25) + QStringLiteral(" - CNPJ:"))) << m.qrlIdContrib.toStdString();
    EXPECT_TRUE(m.qrlIdContrib.contains(QStringLiteral(" - IE:")));
    const QString texto = textoPdf(pdf, 1).simplified();
    EXPECT_TRUE(texto.contains(trinta.left(25) + QStringLiteral(" - CNPJ:"))) << texto.toStdString();
    // 27 characters and not 26, because the 26th is a blank and the caption also has a blank after
    // the name: with 26 the text would be found even when the cut is right.
    EXPECT_FALSE(texto.contains(trinta.left(27)));
}

} // namespace
} // namespace tavir::test
