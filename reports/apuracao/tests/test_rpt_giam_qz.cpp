// The apuração summary sheet over a real period: the totals by indicator, the apuração balance and
// the empty flag, the declaration's masks, the signature block and the symbol.

#include "reports/apuracao/rpt_giam_qz.h"
#include "reports/apuracao/tests/giam_teste.h"

namespace tavir::test {
namespace {

// Adds helpers to the sheet's fixture that insert totals, balance and accountant records. The
// tests that check loaded figures insert their rows first and then call Geracao, since the sheet
// takes its values there.
class QzGiam : public SheetGiam
{
protected:
    //! A totals record: indicator and the seven amounts the sheet reads (entries or exits columns).
    void total(int pInd, std::array<qint64, 7> v)
    {
        // Indicators 1 to 4 use the entries' substitution columns, higher ones the exits'. With
        // pInd 5, v[3] goes to T516_VL_ST_UF and v[4] to T516_VL_ST_OE, while T516_VL_ST_FNT gets
        // the 777,77 that would show up in a wrong read.
        const bool entrada = pInd <= 4;
        insere(QStringLiteral("T516_GIEFICMSTOTALENTRADASAIDA"),
               {{QStringLiteral("T516_IND_TOT"), FbValue(pInd)},
                {QStringLiteral("T516_VL_CONT"), centavos(v[0])},
                {QStringLiteral("T516_VL_BC_ICMS"), centavos(v[1])},
                {QStringLiteral("T516_VL_ICMS"), centavos(v[2])},
                {entrada ? QStringLiteral("T516_VL_ST_FNT") : QStringLiteral("T516_VL_ST_UF"), centavos(v[3])},
                {entrada ? QStringLiteral("T516_VL_ST_ENT") : QStringLiteral("T516_VL_ST_OE"), centavos(v[4])},
                {QStringLiteral("T516_VL_ISNT_ICMS"), centavos(v[5])},
                {QStringLiteral("T516_VL_OUT_ICMS"), centavos(v[6])},
                // Columns of the other direction, which the sheet must not read.
                {entrada ? QStringLiteral("T516_VL_ST_UF") : QStringLiteral("T516_VL_ST_FNT"), centavos(777'77)}});
    }
    void saldo(const std::vector<std::pair<const char *, qint64>> &pValores)
    {
        // Every balance column starts at zero and pValores then overwrites by name, so a test
        // lists just the lines it cares about. A name outside 01 to 22 and 99 matches nothing and
        // is ignored.
        TValores v;
        // Width 2 with a '0' fill gives T519_VL_01, not T519_VL_1; the names in pValores must have
        // the same form.
        for (int i = 1; i <= 22; ++i)
            v.emplace_back(QStringLiteral("T519_VL_%1").arg(i, 2, 10, QLatin1Char('0')), centavos(0));
        v.emplace_back(QStringLiteral("T519_VL_99"), centavos(0));
        for (const auto &[c, x] : pValores)
            for (auto &[n, valor] : v)
                if (n == QLatin1String(c))
                    valor = centavos(x);
        insere(QStringLiteral("T519_GIEFICMSSALDOAPURACAO"), std::move(v));
    }
    // The name, CNPJ, CRC and UF are fixed because the signature and symbol tests look for these
    // exact texts; a change here must be carried into them.
    void contabilista(const QString &pCpf)
    {
        insere(QStringLiteral("T108_CONTABILISTA"), {{QStringLiteral("T108_NOME"), FbValue(QStringLiteral("CONTADOR DA SILVA"))},
                                                     {QStringLiteral("T108_CPF"), FbValue(pCpf)},
                                                     {QStringLiteral("T108_CNPJ"), FbValue(QStringLiteral("11222333000181"))},
                                                     {QStringLiteral("T108_CRC"), FbValue(QStringLiteral("DV123456O7"))},
                                                     {QStringLiteral("T108_UF"), FbValue(QStringLiteral("DV"))}});
    }
};

TEST_F(QzGiam, IndicatorTwoAddsItsRowsWhileTheOthersTakeTheirFirst)
{
    total(2, {100'00, 200'00, 30'00, 4'00, 5'00, 6'00, 7'00});
    // A named object, so it lasts until the test ends; a temporary would already be gone when the
    // repeated rows for indicators 2 and 5 are inserted below.
    const TChaveSuspensa chave(*this, QStringLiteral("AK_T516"));
    total(2, {1'50, 2'50, 3'50, 4'50, 5'50, 6'50, 7'50});
    total(5, {900'00, 800'00, 70'00, 60'00, 50'00, 40'00, 30'00});
    // This second row for indicator 5 must leave no trace: S1 is still expected to be 900,00 and
    // not 901,00.
    total(5, {1'00, 1'00, 1'00, 1'00, 1'00, 1'00, 1'00});
    total(8, {10'00, 0, 0, 0, 0, 0, 0});
    TrptGiamQz q(dm(), execucao);
    q.Geracao();
    EXPECT_FALSE(execucao.FlagRelatorioVazio);
    const char *colunas[] = {"VALOR_CONTABIL", "BASE_CALCULO", "ICMS_NORMAL", "CS_FONTE", "CS_ENTRADA", "ISENTAS_NAO_TRIBUTADAS", "OUTRAS"};
    // Sums of both rows for indicator 2, column by column: 100,00 + 1,50 = 101,50, 200,00 + 2,50 =
    // 202,50, and so on.
    const qint64 e2[] = {101'50, 202'50, 33'50, 8'50, 10'50, 12'50, 14'50};
    const qint64 s1[] = {900'00, 800'00, 70'00, 60'00, 50'00, 40'00, 30'00};
    for (int c = 0; c < 7; ++c) {
        SCOPED_TRACE(colunas[c]);
        EXPECT_EQ(q.Valor(QLatin1String(colunas[c]) + QStringLiteral("E2")), e2[c]);
        EXPECT_EQ(q.Valor(QLatin1String(colunas[c]) + QStringLiteral("S1")), s1[c]);
        // No row was inserted for E1, so its fields must read zero and not pick up amounts from
        // another indicator.
        EXPECT_EQ(q.Valor(QLatin1String(colunas[c]) + QStringLiteral("E1")), 0);
    }
    EXPECT_EQ(q.Valor(QStringLiteral("VALOR_CONTABILST")), 10'00);
    EXPECT_EQ(q.SEQUENCIAL, 12);
    EXPECT_EQ(q.TIPO, 1);
    EXPECT_EQ(TrptGiamQz::Campos().size(), 81); // the 83 fields less SEQUENCIAL and TIPO
    // An unknown field name raises ERelatorio instead of reading as zero, so a misspelt name
    // cannot pass for an empty amount.
    EXPECT_THROW(q.Valor(QStringLiteral("NAO_EXISTE")), ERelatorio);
}

TEST_F(QzGiam, TheBalanceFillsItsLinesAndARowOfZerosIsNoContent)
{
    struct Caso
    {
        // A missing row and a row of zeros must both leave the report flagged as empty; one
        // non-zero amount is enough to clear the flag.
        const char *nome;
        bool linha;
        qint64 v16;
        bool vazio;
    } const casos[] = {{"sem linha", false, 0, true}, {"linha de zeros", true, 0, true}, {"linha com valor", true, 1'234'56, false}};
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        // GoogleTest runs SetUp once per test, not once per loop pass, so each case calls it again
        // and resets execucao; otherwise the flags of the previous case would still be set.
        SetUp();
        execucao = {};
        if (k.linha)
            saldo({{"T519_VL_16", k.v16}, {"T519_VL_01", 0}});
        TrptGiamQz q(dm(), execucao);
        q.Geracao();
        EXPECT_EQ(execucao.FlagRelatorioVazio, k.vazio);
        EXPECT_EQ(q.Valor(QStringLiteral("ICMS_RECOLHER")), k.v16);
    }
    SetUp();
    execucao = {};
    // Each small amount repeats its column number, so a field wired to the wrong line shows which
    // one it read: 8,00 can only come from T519_VL_08. T519_VL_22 holds the large amount that
    // triggers the division.
    saldo({{"T519_VL_01", 1'00}, {"T519_VL_08", 8'00}, {"T519_VL_12", 12'00}, {"T519_VL_18", 18'00}, {"T519_VL_19", 19'00}, {"T519_VL_99", 99'00},
           {"T519_VL_22", 100'000'000'00}});
    TrptGiamQz q(dm(), execucao);
    q.Geracao();
    EXPECT_EQ(q.Valor(QStringLiteral("CREDITO_ICMS_ENT_AQUIS")), 1'00);
    EXPECT_EQ(q.Valor(QStringLiteral("TOTAL_CREDITOS")), 8'00);
    EXPECT_EQ(q.Valor(QStringLiteral("TOTAL_DEBITOS")), 12'00);
    EXPECT_EQ(q.Valor(QStringLiteral("ICMS_DIFERENCA_ALIQUOTAS")), 18'00);
    EXPECT_EQ(q.Valor(QStringLiteral("ICMS_SUBST_SAIDAS_ESTADO")), 19'00);
    EXPECT_EQ(q.Valor(QStringLiteral("TOTAL_ICMS_SUBST_TRIB_SAI_OUTROS_ESTADOS")), 99'00);
    EXPECT_EQ(q.Valor(QStringLiteral("ENTRADAS_AQUIS_CREDITOIMPOSTO")), 0);
    EXPECT_TRUE(execucao.FlagDividirGIAM);
    // Geracao only raises the flag and leaves the amounts whole; divideMil does the scaling.
    // 100.000.000,00 becomes 100.000,00.
    q.divideMil();
    EXPECT_EQ(q.Valor(QStringLiteral("TOTAL_OBRIG_RECOLHER")), 100'000'00);
}

TEST_F(QzGiam, TheThousandLimitIsAboveNinetyNineMillion)
{
    struct Caso
    {
        // The limit lies above 99.999.999,991 and no higher than 100.000.000,00. The sign counts:
        // -500.000.000,00 does not ask for the division, although its magnitude is larger.
        long double valor;
        bool divide;
    } const casos[] = {{99999999.99L, false}, {99999999.991L, false}, {100000000.00L, true}, {-500000000.00L, false}};
    for (const Caso &k : casos) {
        // A new execution state for each value, because a flag raised by one case would hide the
        // result of the next.
        TExecucaoGiam e;
        TrptGiamQz q(dm(), e);
        q.VerificaFloat(k.valor);
        EXPECT_EQ(e.FlagDividirGIAM, k.divide) << double(k.valor);
    }
}

TEST_F(QzGiam, TheDeclarationMasks)
{
    TrptGiamQz q(dm(), execucao);
    struct Caso
    {
        const char *uf;
        // Only the state DV gets the hyphen before the last two digits, whatever the case of the
        // letters or the blanks around them. Another state, or an empty one, prints the number as
        // stored.
        const char *ie;
    } const casos[] = {{"DV", "1234567-89"}, {"dv", "1234567-89"}, {" dv ", "1234567-89"}, {"MS", "123456789"}, {"", "123456789"}};
    for (const Caso &k : casos) {
        q.Declaracao.UF = QLatin1String(k.uf);
        q.Declaracao.IE = QStringLiteral("123456789");
        EXPECT_EQ(q.textoIE(), QLatin1String(k.ie)) << k.uf;
    }
    EXPECT_EQ(TrptGiamQz::textoCPF(QStringLiteral("12345678909")), QStringLiteral("123.456.789-09"));
    // The leading blank belongs to the mask, and the printed page is checked for it as well.
    EXPECT_EQ(TrptGiamQz::textoCNPJContabilista(QStringLiteral("11222333000181")), QStringLiteral(" 11.222.333/0001-81"));
    // The CRC is cut by position into 2, 3, 3 and the remaining characters: DV, 123, 456, O7.
    EXPECT_EQ(TrptGiamQz::textoCRC(QStringLiteral("DV123456O7")), QStringLiteral("DV-123.456/O7"));
}

TEST_F(QzGiam, TheSignerCaptionFollowsTheResponsiblePerson)
{
    TrptGiamQz q(dm(), execucao);
    struct Caso
    {
        // The caption is RESPONSÁVEL when the accountant is also the responsible person, whoever
        // signs, or when the signer is the responsible person. It is CONTABILISTA when neither
        // holds, as in the last case.
        const char *contador, *responsavel, *assinante, *legenda;
    } const casos[] = {{"11111111111", "11111111111", "22222222222", "RESPONSÁVEL:"},
                       {"33333333333", "11111111111", "11111111111", "RESPONSÁVEL:"},
                       {"33333333333", "11111111111", "22222222222", "CONTABILISTA:"}};
    for (const Caso &k : casos) {
        q.Declaracao.T108_CPF = QLatin1String(k.contador);
        q.Declaracao.T101_CPF_RESP = QLatin1String(k.responsavel);
        q.RodapeRelatorio().setcpfAssinatura(QLatin1String(k.assinante));
        // The caption needs fromUtf8 because of its accented letter; read as Latin-1, its two
        // bytes would become two characters. The CPFs are plain digits, so QLatin1String is enough
        // for them.
        EXPECT_EQ(q.qrlAssinante(), QString::fromUtf8(k.legenda)) << k.contador << " " << k.assinante;
    }
}

TEST_F(QzGiam, TheSignatureBlockPrintsOnlyForATransmittedPeriod)
{
    for (const bool transmitida : {false, true}) {
        SCOPED_TRACE(transmitida);
        SetUp();
        gera(transmitida);
        contabilista(QStringLiteral("98765432100"));
        TrptGiamQz q(dm(), execucao);
        q.Geracao();
        EXPECT_EQ(q.AssinaturaVisivel(), transmitida);
        // Each pass prints to its own file, so the text read back cannot come from the other pass.
        const QString pdf = imprime(q, QStringLiteral("qz_%1.pdf").arg(transmitida));
        const QString texto = textoPdf(pdf, 1);
        EXPECT_EQ(paginasPdf(pdf), 1);
        EXPECT_EQ(texto.contains(QStringLiteral("DADOS DA ASSINATURA")), transmitida);
        EXPECT_EQ(texto.contains(QStringLiteral("FULANO DE TAL")), transmitida);
        EXPECT_EQ(texto.contains(QStringLiteral("ASSINADO EM:")), transmitida);
        // These texts are expected in both passes: the accountant's data and the headings do not
        // depend on the transmission, unlike the signature block.
        for (const char *t : {"RESUMO DA APURAÇÃO DO IMPOSTO", "DECLARAÇÃO", "CONTADOR DA SILVA", "987.654.321-00", " 11.222.333/0001-81", "3/4"})
            EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t;
    }
}

TEST_F(QzGiam, TheSymbolCarriesTheNinetyValuesAsPlainText)
{
    // A sheet of zeros with empty texts: seventy-nine zeros.
    {
        TrptGiamQz q(dm(), execucao);
        q.Geracao();
        // Clearing the declaration removes the texts that Geracao loaded, and the payload is then
        // rebuilt from what is left. Each zero amount gives a single "0", and empty texts add
        // nothing.
        q.Declaracao = {};
        q.MontarComplementoRodape();
        EXPECT_EQ(q.TextoParaCodigoBarras(), QString(79, QLatin1Char('0')));
    }
    gera(false);
    contabilista(QStringLiteral("98765432100"));
    total(1, {1'234'50, 1'000'00, 0, 0, 0, 0, 0});
    saldo({{"T519_VL_16", -12'05}});
    TrptGiamQz q(dm(), execucao);
    q.Geracao();
    const QString t = q.TextoParaCodigoBarras().isEmpty() ? QString() : q.TextoParaCodigoBarras();
    // Geracao alone leaves the payload empty; it is filled while the sheet is printed, which is
    // why the text is read again after imprime.
    EXPECT_TRUE(t.isEmpty());
    const QString pdf = imprime(q, QStringLiteral("qz_simbolo.pdf"));
    const QString texto = q.TextoParaCodigoBarras();
    // Values follow each other with no separator, thousands mark or trailing zeros: 1.234,50 gives
    // "1234,5", 1.000,00 gives "1000", and the five amounts left in the row give "0" each.
    EXPECT_TRUE(texto.startsWith(QStringLiteral("1234,51000") + QString(5, QLatin1Char('0')))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("-12,05"))) << texto.toStdString();
    // The payload closes with the accountant's name, CPF, CRC, CNPJ and UF, in that order and
    // without their masks.
    EXPECT_TRUE(texto.endsWith(QStringLiteral("CONTADOR DA SILVA98765432100DV123456O711222333000181DV"))) << texto.toStdString();
    const std::vector<QByteArray> simbolos = simbolosDaPagina(pdf, 1);
    // An assertion and not an expectation, because the next line reads simbolos[0] and must not
    // run on an empty list.
    ASSERT_EQ(simbolos.size(), 1u);
    EXPECT_EQ(QString::fromLatin1(simbolos[0]), filtrado(texto));
}

} // namespace
} // namespace tavir::test
