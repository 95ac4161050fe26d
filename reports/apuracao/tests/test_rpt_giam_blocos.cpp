// The blocks that end the monthly form's first sheet over a real period: the incentive groups and
// amounts, the goods-acquisition origins, the accumulated credit and its symbol.

#include "reports/apuracao/folhas_giam.h"
#include "reports/apuracao/identificacao_giam.h"
#include "reports/apuracao/rpt_giam_blocos.h"
#include "reports/engine/relatorio.h"
#include "reports/engine/tests/verificacao_plano.h"
#include "tools/testsupport/test_support.h"
#include "reports/apuracao/tests/giam_teste.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/field.h"

#include <QRegularExpression>

namespace tavir::test {
namespace {

// Fixture for the block tests: its helpers write rows into the period's tables, and each test then
// builds a report on `dm()`, calls `Geracao()` and checks the fields it filled before printing and
// reading the text of the PDF. The execution object handed to the reports collects their flags, so
// reports built on the same one report together.
class BlocosGiam : public SheetGiam
{
protected:
    //! A benefit of group pGrupo numbered pInc.
    void beneficio(int pInc, int pGrupo, const QString &pDecreto, const QString &pIcmsMin)
    {
        // `T002_1_INCREMENTO` is the number that `filho` repeats in dependent rows, so pInc must
        // differ between benefits even when they share a group. pIcmsMin is stored as text and
        // reads inverted on the sheet: "0" prints SIM and "1" prints NÃO.
        registro(QStringLiteral("T831_QAFBENEFICIOFISCAL"), {{QStringLiteral("T002_1_INCREMENTO"), FbValue(pInc)}, {QStringLiteral("T831_IND_BF"), FbValue(pGrupo)},
                                                           {QStringLiteral("T831_DE_BF"), FbValue(pDecreto)},
                                                           {QStringLiteral("T831_IND_ICMS_MIN"), FbValue(pIcmsMin)}});
    }
    //! A row hanging from the benefit pInc.
    void filho(const char *pTabela, int pInc, TValores pMais = {})
    {
        // Callers give only the row's own columns. The link to the benefit is appended here, to a
        // by-value copy that can then be moved into the insert.
        pMais.emplace_back(QStringLiteral("T002_1_INCREMENTO"), FbValue(pInc));
        registro(QLatin1String(pTabela), std::move(pMais));
    }
    void valor(const char *pTabela, const char *pColuna, qint64 pCentavos)
    {
        // Amounts are whole cents throughout these tests. The digit separators in the literals set
        // the last two digits apart, so 60'000'000'00 is 60,000,000.00.
        registro(QLatin1String(pTabela), {{QLatin1String(pColuna), centavos(pCentavos)}});
    }
    // Passed to the reports as a function, in place of the current date. The granting decrees
    // expected below end in "/16", the year of this date, even where the sheets are prepared for a
    // month of 2015.
    static QDate em2016() { return QDate(2016, 5, 10); }
};

// With no rows the blocks must still print their fixed captions and zeros, while the texts that
// come from a benefit stay blank.
TEST_F(BlocosGiam, AnEmptyPeriodPrintsCaptionsZerosAndFourOrigins)
{
    // All three blocks run on the same `execucao`. The empty flag checked after the last one
    // therefore shows that none of them cleared it.
    TrptGiamCaldrim c(dm(), execucao, &BlocosGiam::em2016);
    c.Geracao();
    TrptAquisicaoBens a(dm(), execucao);
    a.Geracao();
    TrptGiamCreditoAcumulado k(dm(), execucao);
    k.Geracao();
    EXPECT_TRUE(execucao.FlagRelatorioVazio);
    EXPECT_FALSE(execucao.FlagDividirGIAM);
    // A group without any benefit leaves even its counts blank. This differs from a benefit
    // without items, whose count prints "0" in the next test.
    for (const TGrupoCaldrim &g : c.Grupos) {
        EXPECT_TRUE(g.qrlDecretoConcessivo.isEmpty() && g.qrlDecretoAjuste.isEmpty() && g.qrlICMSMin.isEmpty() && g.qrlQtdItensIncent.isEmpty() &&
                    g.qrlQtdApurIncent.isEmpty());
    }
    EXPECT_EQ(c.VL_INDUSTRIA + c.VL_IMPORTACAO_DIF + c.VL_CENTRAL_DISTRIB, 0);
    // The line's position equals the origin code, 0 to 3. Later tests rely on that when they write
    // origin 1 or 2 and read index 1 or 2.
    ASSERT_EQ(a.cdsRelGiamAquisicaoBens.size(), 4u);
    EXPECT_EQ(a.textosOrigem(), (QStringList{QStringLiteral("INTERNA"), QStringLiteral("SUL/SUDESTE, EXCETO ES"),
                                             QStringLiteral("DEMAIS UNIDADES DA FEDERAÇÃO"), QStringLiteral("EXTERIOR")}));
    for (qint64 v : k.cdsRelGiamCreditoAcumulado.Valores)
        EXPECT_EQ(v, 0);

    const QString tc = textoPdf(imprime(c, QStringLiteral("caldrim_vazio.pdf")));
    for (const char *t : {"GIAF 1:", "GIAF 3:", "GIAF 4:", "ICMS-MÍNIMO:", "GIAF 3 (IMPORTAÇÃO): 0,00"})
        EXPECT_TRUE(tc.contains(QString::fromUtf8(t))) << t << "\n" << tc.toStdString();
    // The "Dec. nº" prefix is part of the decree's value and not of the caption, so it must vanish
    // together with the benefit.
    EXPECT_FALSE(tc.contains(QStringLiteral("Dec. nº")));
    const QString ta = textoPdf(imprime(a, QStringLiteral("bens_vazio.pdf")));
    // Counts the lines made of an origin caption and exactly four zero amounts. `simplified()`
    // turns the column gaps into single spaces so that the pattern fits, and the character class
    // has the slash, comma and accented capitals that occur in the captions.
    int zeros = 0;
    for (const QString &l : ta.split(QLatin1Char('\n')))
        if (QRegularExpression(QStringLiteral("^[A-ZÇÃ/, ]+( 0,00){4}$")).match(l.simplified()).hasMatch())
            ++zeros;
    EXPECT_EQ(zeros, 4) << ta.toStdString();
}

// Covers how the group texts are built from the stored digits, and that a group with two benefits
// shows only its first one, counts included.
TEST_F(BlocosGiam, DecreeTextsFirstBenefitAndCounts)
{
    // Group 1: a short number gets zeros in front; group 3: a long one keeps its last five digits.
    beneficio(1, 1, QStringLiteral("1234"), QStringLiteral("0"));
    // Comes before the first row that repeats a group already written. It has to be a named
    // variable: a temporary would be destroyed at the end of this statement, before the inserts
    // that follow.
    const TChaveSuspensa chave(*this, QStringLiteral("AK_T831"));
    // Second benefit of group 1, there to be ignored: the group must go on showing decree 1234 and
    // only the counts of benefit 1.
    beneficio(2, 1, QStringLiteral("9999"), QStringLiteral("0"));
    beneficio(3, 3, QStringLiteral("123456"), QStringLiteral("1"));
    // The adjustment decree carries its own year in the last two digits: 5432117 splits into 54321
    // and 17 and prints as 54.321/17. The date passed to the report plays no part in it.
    filho("T828_QAFAJUSTEBENEFICIO", 1, {{QStringLiteral("T828_DE_BF_AJ"), FbValue(QStringLiteral("5432117"))}});
    // Items hang from a sub-apuração of their benefit.
    const auto sub = [&](int pInc, int pSub) {
        // A sub-apuração is identified by two numbers, the benefit's and its own. Items must
        // repeat both to hang from it.
        filho("T832_QAFSUBAPURACAOBENEFICIO", pInc, {{QStringLiteral("T002_2_INCREMENTO"), FbValue(pSub)}, {QStringLiteral("T832_IND_AP"), FbValue(1)}});
    };
    const auto item = [&](int pInc, int pSub, const QString &pCodigo) {
        filho("T829_QAFITEMINCENTIVADO", pInc, {{QStringLiteral("T002_2_INCREMENTO"), FbValue(pSub)}, {QStringLiteral("T829_COD_ITEM"), FbValue(pCodigo)}});
    };
    // Benefit 1 gets one sub-apuração with three items, which gives the "3" and "1" expected for
    // group 1.
    sub(1, 101);
    for (int i = 0; i < 3; ++i)
        item(1, 101, QStringLiteral("IT%1").arg(i));
    // Were the ignored benefit counted too, group 1 would show 4 items and 2 apurações instead of
    // 3 and 1.
    sub(2, 201);
    item(2, 201, QStringLiteral("X"));
    TrptGiamCaldrim c(dm(), execucao, &BlocosGiam::em2016);
    c.Geracao();
    EXPECT_FALSE(execucao.FlagRelatorioVazio);
    // The array holds the groups in the order 1, 3, 4. There is no group 2, so an index is not a
    // group number.
    const TGrupoCaldrim &g1 = c.Grupos[0], &g3 = c.Grupos[1], &g4 = c.Grupos[2];
    // 1234 is filled to five digits as 01234, split before the last three as 01.234, and followed
    // by the two-digit year of the date passed in.
    EXPECT_EQ(g1.qrlDecretoConcessivo, QStringLiteral("Dec. nº 01.234/16"));
    EXPECT_EQ(g1.qrlICMSMin, QStringLiteral("SIM"));
    EXPECT_EQ(g1.qrlDecretoAjuste, QStringLiteral("54.321/17"));
    EXPECT_EQ(g1.qrlQtdItensIncent, QStringLiteral("3"));
    EXPECT_EQ(g1.qrlQtdApurIncent, QStringLiteral("1"));
    // 123456 has six digits, so the first is cut off: 23456 prints as 23.456.
    EXPECT_EQ(g3.qrlDecretoConcessivo, QStringLiteral("Dec. nº 23.456/16"));
    EXPECT_EQ(g3.qrlICMSMin, QStringLiteral("NÃO"));
    // Group 3 has a benefit but no adjustment and no items: the adjustment text stays empty while
    // the item count is an explicit "0".
    EXPECT_EQ(g3.qrlDecretoAjuste, QString());
    EXPECT_EQ(g3.qrlQtdItensIncent, QStringLiteral("0"));
    EXPECT_TRUE(g4.qrlDecretoConcessivo.isEmpty() && g4.qrlICMSMin.isEmpty());
    const QString t = textoPdf(imprime(c, QStringLiteral("caldrim.pdf")));
    EXPECT_TRUE(t.contains(QStringLiteral("Dec. nº 01.234/16"))) << t.toStdString();
    // The spacing between the two captions depends on how the PDF text is extracted, hence the
    // loose `\\s+`. No space follows "APURAÇÕES:".
    EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("ITENS: 3\\s+APURAÇÕES:1")))) << t.toStdString();
}

// Amounts above 99,999,999.99 raise the flag that asks for the values in thousands. `Geracao` only
// raises it; the amounts change later, in `divideMil`.
TEST_F(BlocosGiam, IncentiveAmountsAndTheThousandLimit)
{
    // `industria` feeds the industry amount alone, while `parte1` and `parte2` go to two different
    // tables that the report adds into the deferred import amount.
    struct Caso
    {
        const char *nome;
        qint64 industria, parte1, parte2;
        bool divide;
    };
    // The limit itself is still allowed and one cent more is not. In the third case 60,000,000.00
    // and 50,000,000.00 both fit alone, but their sum of 110,000,000.00 does not, so the test has
    // to look at the sum.
    const Caso casos[] = {
        {"limite exato", 99'999'999'99, 0, 0, false},
        {"acima do limite", 100'000'000'00, 0, 0, true},
        {"duas partes abaixo, soma acima", 0, 60'000'000'00, 50'000'000'00, true},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        // gtest runs `SetUp` once per test, not once per case. All three cases write to the same
        // tables and expect exact amounts, so the fixture is prepared again for each.
        SetUp();
        // A new execution object per case, so that a divide flag raised by one case cannot be seen
        // by the next.
        TExecucaoGiam e;
        valor("T819_QAFAPURACAOCALDRIMINDCP", "T819_G1_10", k.industria);
        valor("T821_QAFAPURACAOCALDRIMIMPDECP", "T821_G3_07", k.parte1);
        valor("T822_QAFAPURACAOCALDRIMIMPFA", "T822_G3_12", k.parte2);
        TrptGiamCaldrim c(dm(), e, &BlocosGiam::em2016);
        c.Geracao();
        EXPECT_FALSE(e.FlagRelatorioVazio);
        EXPECT_EQ(e.FlagDividirGIAM, k.divide);
        // The amounts are still complete here even when the flag is raised, as the division is a
        // separate step.
        EXPECT_EQ(c.VL_INDUSTRIA, k.industria);
        EXPECT_EQ(c.VL_IMPORTACAO_DIF, k.parte1 + k.parte2);
        if (k.divide) {
            c.divideMil();
            // Whole-number division on cents: the third case goes from 110,000,000.00 to
            // 110,000.00. The second case has nothing in this amount and stays at zero.
            EXPECT_EQ(c.VL_IMPORTACAO_DIF, (k.parte1 + k.parte2) / 1000);
        }
    }
}

// A repeated origin replaces the line's amounts instead of adding to them, and an origin outside
// the four fixed ones gets a line of its own at the end.
TEST_F(BlocosGiam, GoodsOriginsReplaceAndAddLines)
{
    using C = TLinhaAquisicaoBens::TCampo;
    // Only energy and fixed assets vary. The two amounts between them stay zero, which lets the
    // printed line show that the columns keep their order.
    const auto bem = [&](int pOrigem, qint64 pEel, qint64 pAtv) {
        registro(QStringLiteral("T806_QABAQUISICAOBEM"), {{QStringLiteral("T806_IND_ORIG"), FbValue(pOrigem)},
                                                         {QStringLiteral("T806_VL_EEL"), centavos(pEel)},
                                                         {QStringLiteral("T806_VL_COM"), centavos(0)},
                                                         {QStringLiteral("T806_VL_OUT"), centavos(0)},
                                                         {QStringLiteral("T806_VL_ATV"), centavos(pAtv)}});
    };
    bem(2, 10'00, 1'00);
    // Needed before the next row, which repeats origin 2 of the row above.
    const TChaveSuspensa chave(*this, QStringLiteral("AK_T806"));
    bem(2, 20'00, 2'00);
    // Code 5 has no fixed line, so the list grows from four to five.
    bem(5, 7'77, 0);
    TrptAquisicaoBens a(dm(), execucao);
    a.Geracao();
    EXPECT_FALSE(execucao.FlagRelatorioVazio);
    ASSERT_EQ(a.cdsRelGiamAquisicaoBens.size(), 5u);
    // 20.00 is the last record alone; adding both would give 30.00. The same holds for the fixed
    // assets, 2.00 and not 3.00.
    EXPECT_EQ(a.cdsRelGiamAquisicaoBens[2].Valores[C::EnergiaEletrica], 20'00);
    EXPECT_EQ(a.cdsRelGiamAquisicaoBens[2].Valores[C::AtivoFixo], 2'00);
    EXPECT_EQ(a.cdsRelGiamAquisicaoBens[4].Origem, 5);
    // The added line takes the text "EXTERIOR", so that caption does not tell it apart from the
    // fixed line. The amount 7,77 does, in the printed check below.
    EXPECT_EQ(a.textosOrigem().value(4), QStringLiteral("EXTERIOR"));
    const QString t = textoPdf(imprime(a, QStringLiteral("bens.pdf")));
    EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("DEMAIS UNIDADES DA FEDERAÇÃO\\s+20,00\\s+0,00\\s+0,00\\s+2,00")))) << t.toStdString();
    EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("EXTERIOR\\s+7,77")))) << t.toStdString();
}

// The block counts as filled only when certain amounts are present; the purchase amount is not one
// of them. The uses and the two period amounts come from tables of their own.
TEST_F(BlocosGiam, CreditRowUsesAndTheEmptyFlag)
{
    using C = TLinhaCreditoAcumulado::TCampo;
    // Only the purchase amount: the block stays empty.
    registro(QStringLiteral("T807_QCCCREDITOACUMULADO"), {{QStringLiteral("T807_VL_REM"), centavos(0)},
                                                         {QStringLiteral("T807_VL_ACUM"), centavos(0)},
                                                         {QStringLiteral("T807_VL_PU"), centavos(55'00)},
                                                         {QStringLiteral("T807_VL_TUT"), centavos(0)},
                                                         {QStringLiteral("T807_VL_SLD"), centavos(0)}});
    {
        // A separate execution object keeps this check apart from the one that follows on
        // `execucao`.
        TExecucaoGiam e;
        TrptGiamCreditoAcumulado k(dm(), e);
        k.Geracao();
        EXPECT_TRUE(e.FlagRelatorioVazio);
    }
    // The five uses get 100.00 to 500.00, each a different amount, so a use that lands in another
    // field shows up at once.
    for (int u = 0; u < 5; ++u)
        registro(QStringLiteral("T809_QCCCREDITOACUMULADOUTILIZ"),
               {{QStringLiteral("T809_IND_UT"), FbValue(u)}, {QStringLiteral("T809_VL_UT"), centavos((u + 1) * 100'00)}});
    registro(QStringLiteral("T808_QCCCREDITOACUMULADOPER"), {{QStringLiteral("T808_VL_CA_EX"), centavos(11'11)}, {QStringLiteral("T808_VL_CA_OS"), centavos(22'22)}});
    TrptGiamCreditoAcumulado k(dm(), execucao);
    k.Geracao();
    EXPECT_FALSE(execucao.FlagRelatorioVazio);
    const auto &v = k.cdsRelGiamCreditoAcumulado.Valores;
    // The position in this list is the use code stored in `T809_IND_UT`: 0 is the taxpayer's own
    // debt and 4 the transfer to third parties.
    const C usos[] = {C::PagtoDebProp, C::PagtoDebTerc, C::CompensacaoDeb, C::TransfTitularDV, C::TransfTerceiros};
    for (int u = 0; u < 5; ++u)
        EXPECT_EQ(v[usos[u]], (u + 1) * 100'00) << u;
    EXPECT_EQ(v[C::SaidasExterior], 11'11);
    EXPECT_EQ(v[C::OutrasSituacoes], 22'22);
    const QString t = textoPdf(imprime(k, QStringLiteral("credito.pdf")));
    EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("TRANSFERÊNCIA PARA TERCEIROS\\s+500,00")))) << t.toStdString();
    EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("PAGAMENTO DE DÉBITO PRÓPRIO\\s+100,00")))) << t.toStdString();
    // The label of the first sheet is printed by this block, the last of the three on that sheet.
    EXPECT_TRUE(t.contains(QStringLiteral("1/4")));
}

// This block does not compose the text of its symbol. It is composed from the identification
// fields and handed over, and must come back from the PDF unchanged apart from the filtering.
TEST_F(BlocosGiam, TheCreditSymbolCarriesTheHandedText)
{
    gera(false);
    // Fields are filled with the first three letters of their own name plus "/1", which makes most
    // of the text traceable to its field. The CNPJ is then set to a plain 14-digit number.
    identificacao_giam::TCampos linha;
    for (const QString &c : identificacao_giam::camposCodigoDeBarras())
        linha.insert(c, c.left(3) + QStringLiteral("/1"));
    linha.insert(QStringLiteral("CNPJ_MF"), QStringLiteral("12345678000195"));
    const QString texto = identificacao_giam::MontaTextoCodigoDeBarras(linha);
    TrptGiamCreditoAcumulado k(dm(), execucao);
    k.Geracao();
    // Must happen before printing, since the symbol is drawn from the text held at that moment.
    k.AtribuirTextoCodigoDeBarras(texto);
    const QString pdf = imprime(k, QStringLiteral("credito_simbolo.pdf"));
    // The page count doubles as the number of the last page, which is where the symbol is looked
    // for.
    const std::vector<QByteArray> s = simbolosDaPagina(pdf, paginasPdf(pdf));
    ASSERT_EQ(s.size(), 1u);
    // The symbol holds the filtered text, so the raw text, with its slashes, would not match.
    EXPECT_EQ(QString::fromLatin1(s[0]), filtrado(texto));
}


//! The six sheets prepared together and printed as one document.
class FolhasGiam : public BlocosGiam
{
protected:
    // The handler keeps a reference to `f`, which must therefore outlive the composite. It clears
    // the list before adding, so running it again does not print the sheets twice.
    QString imprimeFolhas(TFolhasGiam &f, const QString &pNome)
    {
        TRelatorioComposto composto;
        composto.OnAddReports = [&f](TRelatorioComposto &c) {
            c.Relatorios.clear();
            f.compoe(c);
        };
        const QString pdf = tempDir() + QLatin1Char('/') + pNome;
        renderizaPDF(composto.prepara(), pdf);
        return pdf;
    }
    // The four reports that show a notice about the values. The incentive and goods blocks are
    // left out because their notice stays empty. The pointers still belong to `f`.
    static std::vector<TSubRelatorioGiam *> comAviso(TFolhasGiam &f)
    {
        return {f.rptGiamCreditoAcumulado.get(), f.rptGiamMapaResumo.get(), f.rptGiamQz.get(), f.rptGiamGia.get()};
    }
};

// Checks the laid-out plan itself rather than text from a PDF, which is why it builds the
// composite here and does not go through `imprimeFolhas`.
TEST_F(FolhasGiam, EveryPlannedPageWithoutLayoutFaults)
{
    // The accumulated credit with its five uses, so the block prints all its lines.
    registro(QStringLiteral("T807_QCCCREDITOACUMULADO"), {{QStringLiteral("T807_VL_REM"), centavos(10'00)},
                                                         {QStringLiteral("T807_VL_ACUM"), centavos(20'00)},
                                                         {QStringLiteral("T807_VL_PU"), centavos(30'00)},
                                                         {QStringLiteral("T807_VL_TUT"), centavos(40'00)},
                                                         {QStringLiteral("T807_VL_SLD"), centavos(50'00)}});
    for (int u = 0; u < 5; ++u)
        registro(QStringLiteral("T809_QCCCREDITOACUMULADOUTILIZ"),
                 {{QStringLiteral("T809_IND_UT"), FbValue(u)}, {QStringLiteral("T809_VL_UT"), centavos((u + 1) * 100'00)}});
    TFolhasGiam f(dm(), &BlocosGiam::em2016);
    // The numbers are day, month and year: the last day of the month sets how many days the map
    // lists.
    f.prepara(QStringLiteral("X"), 31, 3, 2015);
    TRelatorioComposto composto;
    composto.OnAddReports = [&f](TRelatorioComposto &c) {
        c.Relatorios.clear();
        f.compoe(c);
    };
    const TPlanoRelatorio plano = composto.prepara();
    // Stops here when nothing was planned, as the checks below would have no page to work on.
    ASSERT_GT(plano.quantidadePaginas(), 0);
    verificaRelatorio(plano, QStringLiteral("giam_folhas"), 0);
    // Page indexes start at zero and file names at one, so index 1 becomes giam_folha_2. The first
    // page is not written by this loop.
    for (int p = 1; p < plano.quantidadePaginas(); ++p)
        gravaFiguraPagina(plano, p, QStringLiteral("giam_folha_%1").arg(p + 1));
}

// `prepara` runs all the sheets on one execution object and only then sets the notices, so a sheet
// says the period is empty only when all of them are.
TEST_F(FolhasGiam, AnEmptyPeriodSaysSoOnEveryNoticeAndPrintsInOrder)
{
    TFolhasGiam f(dm(), &BlocosGiam::em2016);
    f.prepara(QStringLiteral("X"), 31, 3, 2015);
    // The identification has its own wording, "Livro", while the sheets say "Guia".
    EXPECT_EQ(f.ValoresExprIdentificacao(), QStringLiteral("Livro sem conteudo informado"));
    for (TSubRelatorioGiam *s : comAviso(f))
        EXPECT_EQ(s->qrlValoresExpr, QStringLiteral("Guia sem conteudo informado")) << s->Folha().toStdString();
    EXPECT_TRUE(f.rptGiamCaldrim->qrlValoresExpr.isEmpty() && f.rptAquisicaoBens->qrlValoresExpr.isEmpty());
    const QString pdf = imprimeFolhas(f, QStringLiteral("folhas_vazias.pdf"));
    const QString texto = textoPdf(pdf);
    // The blocks in print order, and the four sheet labels in their order.
    qsizetype pos = -1;
    // Each search starts just after the previous hit. A missing text gives -1 and fails its own
    // check, and the `max` keeps the last good position so that the texts after it are still
    // compared properly.
    for (const char *t : {"CALDRIM", "UTILIZAÇÃO DO CRÉDITO DA AQUISIÇÃO", "UTILIZACAO DO CRÉDITO ACUMULADO", "1/4", "2/4", "3/4",
                          "ENTRADAS E AQUISIÇÕES INTERESTADUAIS", "4/4"}) {
        const qsizetype p = texto.indexOf(QString::fromUtf8(t), pos + 1);
        EXPECT_GT(p, pos) << t;
        pos = std::max(p, pos);
    }
    // Exactly one notice for each of the four reports; a fifth would mean that a block without a
    // notice has printed one.
    EXPECT_EQ(texto.count(QStringLiteral("Guia sem conteudo informado")), 4);
}

// The flag belongs to the whole form: one wide amount in the credit block must also divide the
// small amounts of the other blocks, which fit easily by themselves.
TEST_F(FolhasGiam, OneTooWideValueDividesEverySheet)
{
    struct Caso
    {
        const char *nome;
        qint64 saldo;
        bool divide;
    };
    // The same boundary as for the incentive amounts: 99,999,999.99 stays whole and 100,000,000.00
    // divides.
    const Caso casos[] = {{"limite", 99'999'999'99, false}, {"acima", 100'000'000'00, true}};
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        SetUp();
        // Only this balance changes between the cases. The goods and incentive amounts below stay
        // the same, so any change in them comes from the shared flag.
        registro(QStringLiteral("T807_QCCCREDITOACUMULADO"), {{QStringLiteral("T807_VL_SLD"), centavos(k.saldo)}});
        registro(QStringLiteral("T806_QABAQUISICAOBEM"),
               {{QStringLiteral("T806_IND_ORIG"), FbValue(1)}, {QStringLiteral("T806_VL_EEL"), centavos(12'345'67)}});
        valor("T823_QAFAPURACAOCALDRIMCD", "T823_G4_10", 9'876'54);
        TFolhasGiam f(dm(), &BlocosGiam::em2016);
        f.prepara(QStringLiteral("X"), 31, 3, 2015);
        EXPECT_EQ(f.Execucao().FlagDividirGIAM, k.divide);
        EXPECT_FALSE(f.Execucao().FlagRelatorioVazio);
        // The identification never mentions the division; its text serves only for a period
        // without content.
        EXPECT_TRUE(f.ValoresExprIdentificacao().isEmpty());
        using A = TLinhaAquisicaoBens::TCampo;
        using K = TLinhaCreditoAcumulado::TCampo;
        // The division cuts and does not round: 1234567 cents become 1234, or 12.34, and 987654
        // become 987, or 9.87, where rounding would give 9.88.
        EXPECT_EQ(f.rptAquisicaoBens->cdsRelGiamAquisicaoBens[1].Valores[A::EnergiaEletrica], k.divide ? 12'34 : 12'345'67);
        EXPECT_EQ(f.rptGiamCaldrim->VL_CENTRAL_DISTRIB, k.divide ? 9'87 : 9'876'54);
        EXPECT_EQ(f.rptGiamCreditoAcumulado->cdsRelGiamCreditoAcumulado.Valores[K::ValorRemanescente], k.divide ? k.saldo / 1000 : k.saldo);
        for (TSubRelatorioGiam *s : comAviso(f))
            EXPECT_EQ(s->qrlValoresExpr, k.divide ? QStringLiteral("Valores divididos por mil") : QString()) << s->Folha().toStdString();
        // Printing is checked for the divided case only: four notices, and the balance of
        // 100,000,000.00 shown as 100.000,00.
        if (k.divide) {
            const QString texto = textoPdf(imprimeFolhas(f, QStringLiteral("folhas_mil.pdf")));
            EXPECT_EQ(texto.count(QStringLiteral("Valores divididos por mil")), 4);
            EXPECT_TRUE(texto.contains(QStringLiteral("100.000,00"))) << texto.toStdString();
        }
    }
}

} // namespace
} // namespace tavir::test
