// The monthly form as one document over a real period: the identification sheet's row, labels,
// masks and markers read from the period, the eight reports in order with their sheet labels, the
// notices of an empty period, the thousand division across the sheets and the identification
// text carried by the accumulated-credit symbol.

#include "reports/apuracao/guia_giam.h"
#include "reports/apuracao/rpt_giam_gia.h"
#include "reports/apuracao/tests/giam_teste.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "reports/engine/relatorio.h"
#include "reports/engine/tests/verificacao_plano.h"
#include "tools/testsupport/test_support.h"

#include <QRegularExpression>

namespace tavir::test {
namespace {

//! The prepared document: the book, its identification report, the composite and its pages.
struct TDocumento
{
    // Declared first and so destroyed last: the report and the composite, whose handler calls the
    // book, are gone before it is.
    std::unique_ptr<TLivroGIAM> livro;
    TRelatorio identificacao;
    TRelatorioComposto composto;
    TPlanoRelatorio plano;
    QStringList paginas;
};

// Adds to the sheet fixture the combo tables the book needs, and takes back what a test changes
// outside the emptied tables: the obligation letter held in the shared context and columns of the
// identification row.
class GuiaGiam : public SheetGiam
{
protected:
    static void SetUpTestSuite()
    {
        // The base must run first, because dm() goes through ambiente. When the environment is
        // absent the combos are skipped and the assertion in SetUp reports it.
        SheetGiam::SetUpTestSuite();
        if (!s_combos && ambiente) {
            s_combos = std::make_unique<TDMCombos>(&dm());
            s_combos->DataModuleCreate();
        }
    }
    static void TearDownTestSuite() { s_combos.reset(); }
    void SetUp() override
    {
        SheetGiam::SetUp();
        // The letter lives in the context shared by the suite, so a test's change would otherwise
        // reach the tests after it.
        m_obrigatoriedade = dm().ContextoAplicacao()->DadosMovimento().Obrigatoriedade;
    }
    void TearDown() override
    {
        // The walk goes backwards so that the oldest value is written last. If a column went from
        // A to 3 and then to 4, the list holds A, 3; writing 3 and then A brings the period's own
        // value back.
        dm().ContextoAplicacao()->DadosMovimento().Obrigatoriedade = m_obrigatoriedade;
        // The identification row as the period had it.
        for (auto it = m_originais.rbegin(); it != m_originais.rend(); ++it)
            executaSql(QStringLiteral("update T101_IDENTIFICACAO set %1 = :V where T000_MOVIMENTO = :M").arg(it->first),
                       {{"V", it->second}, {"M", FbValue(movimento())}});
        // Emptying the list lets a test call TearDown in the middle of its body; gtest's own call
        // afterwards has no column left to restore.
        m_originais.clear();
    }
    //! Changes columns of the period's identification row for the test.
    void identificacao(const TValores &pValores)
    {
        // The old value is read before the update and kept for TearDown. Both statements filter by
        // period alone, so one saved value stands for the whole period, which fits a period with a
        // single identification row.
        for (const auto &[c, v] : pValores) {
            // The names are the test's own.
            m_originais.emplace_back(c, trabalho::TComando(dm().sqlCon)
                                            .valor(QStringLiteral("select %1 from T101_IDENTIFICACAO where T000_MOVIMENTO = :M").arg(c),
                                                   {{"M", FbValue(movimento())}}));
            executaSql(QStringLiteral("update T101_IDENTIFICACAO set %1 = :V where T000_MOVIMENTO = :M").arg(c), {{"V", v}, {"M", FbValue(movimento())}});
        }
    }
    // Changes the open context in memory and not the database; the tests call it before
    // documento(), so that the document is built under the new letter.
    static void obrigatoriedade(char pLetra) { dm().ContextoAplicacao()->DadosMovimento().Obrigatoriedade = QLatin1Char(pLetra); }
    // A fixed date handed to the book as a function, so that what it derives from this date does
    // not change with the day of the run.
    static QDate em2016() { return QDate(2016, 5, 10); }

    // Builds the whole form from the database as it stands at the call, so a test writes its rows
    // first and calls this again after changing them. The book is prepared, then the
    // identification report is built from it, and prepara on the composite triggers the handler
    // that lays out the reports and yields the page plan.
    std::unique_ptr<TDocumento> documento()
    {
        auto d = std::make_unique<TDocumento>();
        d->livro = std::make_unique<TLivroGIAM>(&dm(), s_combos.get(), &GuiaGiam::em2016);
        d->livro->Prepara();
        d->livro->montaRelatorio(d->identificacao);
        // The handler keeps this plain pointer. It stays valid after the return because moving the
        // unique_ptr does not move the document it owns.
        TDocumento *p = d.get();
        d->composto.OnAddReports = [p](TRelatorioComposto &c) { p->livro->compoe(c, p->identificacao); };
        d->plano = d->composto.prepara();
        for (int i = 0; i < d->plano.quantidadePaginas(); ++i)
            d->paginas << d->plano.textoPagina(i);
        return d;
    }
    //! The line printed after the first line that reads pRotulo (a caption and its value).
    static QString apos(const QString &pPagina, const QString &pRotulo, int pOcorrencia = 0)
    {
        // Compares whole lines, so a caption must be given exactly, including a trailing space.
        // pOcorrencia counts down on matching lines only: 0 takes the first match and 1 the
        // second. A blank value still occupies a line and comes back as an empty text. A caption
        // that is absent or on the last line also returns an empty text, but records a failure,
        // which tells the two cases apart.
        const QStringList l = pPagina.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i + 1 < l.size(); ++i)
            if (l[i] == pRotulo && pOcorrencia-- == 0)
                return l[i + 1];
        ADD_FAILURE() << "sem " << pRotulo.toStdString();
        return {};
    }
    //! The sheet label of every page that has a footer.
    static QStringList folhas(const TDocumento &d)
    {
        // The contains check comes first because apos would record a failure for a page without
        // the label.
        QStringList r;
        for (const QString &p : d.paginas)
            if (p.contains(QStringLiteral("FOLHA    :")))
                r << apos(p, QStringLiteral("FOLHA    :"));
        return r;
    }

    static inline std::unique_ptr<TDMCombos> s_combos;

private:
    QChar m_obrigatoriedade;
    std::vector<std::pair<QString, FbValue>> m_originais;
};

TEST_F(GuiaGiam, TheIdentificationRowComesFromThePeriodWithItsMasks)
{
    // 73 characters long. The form keeps 60, which ends the printed name at "Reunidas do".
    const QString longo = QStringLiteral("Farmácia Popular do Gama Ltda - Matriz e Filiais Reunidas do Centro-Oeste");
    identificacao({{QStringLiteral("T101_NOME_EMPR"), FbValue(longo)},
                   {QStringLiteral("T101_CEP"), FbValue(QStringLiteral("79002010"))},
                   {QStringLiteral("T101_FONE"), FbValue(QStringLiteral("6732241234"))}});
    // The accountant has both a CPF and a CNPJ, so both masks are exercised, and a postal box of
    // 0, which the row keeps but the page leaves blank.
    insere(QStringLiteral("T108_CONTABILISTA"), {{QStringLiteral("T108_NOME"), FbValue(QStringLiteral("Escritório Contábil Central"))},
                                                 {QStringLiteral("T108_CPF"), FbValue(QStringLiteral("12345678909"))},
                                                 {QStringLiteral("T108_CNPJ"), FbValue(QStringLiteral("11222333000181"))},
                                                 {QStringLiteral("T108_CRC"), FbValue(QStringLiteral("MS012345"))},
                                                 {QStringLiteral("T108_COD_MUN"), FbValue(5002704)},
                                                 {QStringLiteral("T108_CP"), FbValue(0)}});
    const auto d = documento();
    // Fatal on purpose, since the next line reads the first row by index.
    ASSERT_EQ(d->livro->Guia.linhas().RecordCount(), 2); // the row and the closing row
    const TLinhaIdentificacaoGiam &l = d->livro->Guia.linhas().Linhas[0];
    EXPECT_EQ(l.Exercicio, QStringLiteral("2015"));
    EXPECT_EQ(l.Periodo_Fiscal, QStringLiteral("01/mar a 31/mar"));
    EXPECT_EQ(l.Nome_Contribuinte, longo.left(60));
    // The rows hold municipality codes; the name comes from a lookup, as 5002704 given to the
    // accountant above shows.
    EXPECT_EQ(l.Municipio, QStringLiteral("CAMPO GRANDE"));
    EXPECT_EQ(l.Municipio_Cont, QStringLiteral("CAMPO GRANDE"));
    // The row still carries the 0. It is dropped when the page is printed, as checked further
    // down.
    EXPECT_EQ(l.Caixa_Postal_Cont, QStringLiteral("0"));
    EXPECT_EQ(d->livro->Guia.Qtde_Dias_Mes, 31);
    EXPECT_EQ(d->livro->Guia.Mes, 3);
    EXPECT_EQ(d->livro->Guia.Ano, 2015);
    // The book's symbol text must equal the one built from the fields of row 0; the credit symbol
    // test relies on this text.
    EXPECT_EQ(d->livro->Guia.TextoParaCodigoDeBarras, identificacao_giam::MontaTextoCodigoDeBarras(d->livro->Guia.campos(0)));

    const QString &p = d->paginas.value(0);
    EXPECT_TRUE(p.contains(QStringLiteral("INFORMAÇÕES ECONÔMICO-FISCAIS")) && p.contains(QStringLiteral("DADOS CADASTRAIS")));
    EXPECT_EQ(apos(p, QStringLiteral("NOME EMPRESARIAL:")), longo.left(60));
    EXPECT_EQ(apos(p, QStringLiteral("CNPJ:")), QStringLiteral("77.449.828/0001-56"));
    // The masks are applied to bare digits: 79002010 prints as 79002-010 and 6732241234 as
    // (67)3224-1234.
    EXPECT_EQ(apos(p, QStringLiteral("CEP:")), QStringLiteral("79002-010"));
    EXPECT_EQ(apos(p, QStringLiteral("TELEFONE:")), QStringLiteral("(67)3224-1234"));
    // Occurrence 1 is the second caption of that name on the page, which belongs to the
    // accountant's block.
    EXPECT_EQ(apos(p, QStringLiteral("NOME:"), 1), QStringLiteral("Escritório Contábil Central"));
    EXPECT_EQ(apos(p, QStringLiteral("CPF:"), 1), QStringLiteral("123.456.789-09"));
    EXPECT_EQ(apos(p, QStringLiteral("CNPJ:"), 1), QStringLiteral("11.222.333/0001-81"));
    // A postal box of 0 prints blank.
    EXPECT_EQ(apos(p, QStringLiteral("CAIXA POSTAL:"), 1), QString());
    EXPECT_EQ(apos(p, QStringLiteral("MUNICÍPIO:")), QStringLiteral("CAMPO GRANDE"));
    EXPECT_EQ(apos(p, QStringLiteral("FOLHA    :")), QStringLiteral("1/4"));
}

TEST_F(GuiaGiam, FinalityCodesPrintTheirTextsAndThreeToFiveKeepTheDesignText)
{
    // The letter case matters: code 2 prints its own text in capitals, while 3, 4 and 5 leave the
    // lower-case text of the design in place. The comparison is case sensitive, so the two cannot
    // be confused.
    const std::pair<int, const char *> casos[] = {{0, "ORIGINAL"},        {1, "SUBSTITUTO"},      {2, "RETIFICADOR"},     {3, "retificador"},
                                                  {4, "retificador"},     {5, "retificador"},     {6, "INTIMAÇÃO/ORIG."}, {7, "INTIMAÇÃO/SUBS."},
                                                  {8, "ATO D.O.E/ORIG."}, {9, "ATO D.O.E/SUBS."}};
    for (const auto &[codigo, texto] : casos) {
        SCOPED_TRACE(codigo);
        identificacao({{QStringLiteral("T101_COD_FIN"), FbValue(codigo)}});
        const auto d = documento();
        EXPECT_EQ(apos(d->paginas.value(0), QStringLiteral("FINALIDADE:")), QString::fromUtf8(texto));
        // Puts the period's own code back before the next round. gtest calls it once more at the
        // end, when the list of saved columns is empty and just the obligation is written again.
        TearDown();
    }
}

TEST_F(GuiaGiam, ProfilesIssBlankAndTheTaxpayerWithACpf)
{
    // In these columns a 1 stands for no, as the checks below show. The taxpayer is given a CPF in
    // place of the CNPJ.
    identificacao({{QStringLiteral("T101_IND_ISS"), FbValue(1)},
                   {QStringLiteral("T101_IND_ICMS"), FbValue(1)},
                   {QStringLiteral("T101_IND_IPI"), FbValue(1)},
                   {QStringLiteral("T101_IND_ST"), FbValue(QStringLiteral("1"))},
                   {QStringLiteral("T101_PRF_RV"), FbValue(QStringLiteral("1"))},
                   {QStringLiteral("T101_CNPJ"), FbValue(QString())},
                   {QStringLiteral("T101_CPF"), FbValue(QStringLiteral("52998224725"))}});
    const auto d = documento();
    const QString &p = d->paginas.value(0);
    // The ISS line stays blank although its column holds 1 like the others, which print "Não".
    EXPECT_EQ(apos(p, QStringLiteral("OPERAÇÕES DO ISS:")), QString());
    for (const char *c : {"OPERAÇÕES DO ICMS:", "OPERAÇÕES COM ST:", "OPERAÇÕES DO IPI:", "RV:"})
        EXPECT_EQ(apos(p, QString::fromUtf8(c)), QStringLiteral("Não")) << c;
    // The test does not set this profile; the "Sim" comes from the imported period.
    EXPECT_EQ(apos(p, QStringLiteral("RI:")), QStringLiteral("Sim"));
    // The taxpayer's number after its own caption, through the CPF mask.
    EXPECT_EQ(apos(p, QStringLiteral("CPF:")), QStringLiteral("529.982.247-25"));
    // Looks only at the lines above the "RESPONSÁVEL" heading, because later blocks have a CNPJ
    // caption of their own. Without that heading indexOf gives -1 and mid then returns the whole
    // page, so the check becomes stricter, not weaker.
    EXPECT_FALSE(p.split(QLatin1Char('\n')).mid(0, p.split(QLatin1Char('\n')).indexOf(QStringLiteral("RESPONSÁVEL"))).contains(QStringLiteral("CNPJ:")));
}

TEST_F(GuiaGiam, ContentMarkersCountsAndValueAddedComeFromThePeriod)
{
    {
        // Nothing in the period: no marker, zero counts, "0,00" of value added; obligation "E"
        // leaves GIAM, GIAF and GIA blank.
        obrigatoriedade('E');
        // The inner scope releases this first document before the period is filled, and frees the
        // names d and p for the second one.
        const auto d = documento();
        const QString &p = d->paginas.value(0);
        for (const char *c : {"RE:", "MR-ECF:", "RS:", "RAICMS:", "GIAM:", "GIAF:", "GIA:", "BENS P/ USO/CONSUMO/ATIVO: ", "CRÉDITO ACUMULADO:",
                              "CONSUMO CONTINUADO:", "ESCRITURAÇÃO CENTRALIZADA:"})
            EXPECT_EQ(apos(p, QString::fromUtf8(c)), QString()) << c;
        EXPECT_EQ(apos(p, QStringLiteral("ENTRADA (DFs):")), QStringLiteral("0"));
        EXPECT_EQ(apos(p, QStringLiteral("VALOR ADICIONADO (IPM):")), QStringLiteral("0,00"));
    }
    // Writes one summary row of documents; pOperacao 0 counts as entry and 1 as exit.
    const auto documentos = [&](int pOperacao, const char *pModelo, int pQuantidade) {
        registro(QStringLiteral("T502_GIEFDOCUMENTO"), {{QStringLiteral("T502_IND_OPER"), FbValue(pOperacao)},
                                                       {QStringLiteral("T502_IND_EMIT"), FbValue(0)},
                                                       {QStringLiteral("T502_COD_MOD"), FbValue(QLatin1String(pModelo))},
                                                       {QStringLiteral("T502_SER"), FbValue(QStringLiteral("1"))},
                                                       {QStringLiteral("T502_SUB"), FbValue(0)},
                                                       {QStringLiteral("T502_QTD_DOC"), FbValue(pQuantidade)}});
    };
    // Models 01 and 55 are added together within a direction: 12 + 30 gives the 42 entries
    // expected below, and the single exit row gives 7.
    documentos(0, "01", 12);
    documentos(0, "55", 30);
    documentos(1, "55", 7);
    // Coupons are counted on their own line, so these 250 must not be added to the 7 document
    // exits.
    registro(QStringLiteral("T503_GIEFCUPOMREGISTRADO"), {{QStringLiteral("T503_COD_MOD"), FbValue(QStringLiteral("2D"))},
                                                         {QStringLiteral("T503_ECF_CX"), FbValue(1)},
                                                         {QStringLiteral("T503_CRO"), FbValue(1)},
                                                         {QStringLiteral("T503_QTD_DOC"), FbValue(250)}});
    // The digit separators mark the cents: 1'00 is 100 cents, or 1,00.
    registro(QStringLiteral("T519_GIEFICMSSALDOAPURACAO"), {{QStringLiteral("T519_VL_05"), centavos(1'00)}});
    registro(QStringLiteral("T106_ESCRITURACAOCENTRALIZADA"), {{QStringLiteral("T106_IND_CENTR"), FbValue(1)},
                                                               {QStringLiteral("T106_CNPJ"), FbValue(QStringLiteral("11222333000181"))},
                                                               {QStringLiteral("T106_UF"), FbValue(QStringLiteral("MS"))},
                                                               {QStringLiteral("T106_IE"), FbValue(QStringLiteral("283000010"))},
                                                               {QStringLiteral("T106_COD_MUN"), FbValue(5002704)},
                                                               {QStringLiteral("T106_IM"), FbValue(QStringLiteral("1"))}});
    // Goods alone must mark the goods line and leave the accumulated credit line blank.
    registro(QStringLiteral("T806_QABAQUISICAOBEM"), {{QStringLiteral("T806_IND_ORIG"), FbValue(0)}, {QStringLiteral("T806_VL_COM"), centavos(5'00)}});
    registro(QStringLiteral("T826_QVCVALOR"), {{QStringLiteral("T826_IND_CC"), FbValue(0)},
                                              {QStringLiteral("T826_COD_CONS"), FbValue(1)},
                                              {QStringLiteral("T826_VL_OUT_ICMS"), centavos(3'00)}});
    // Two municipalities whose amounts are summed: 600.000,00 + 400.000,00 gives the 1.000.000,00
    // printed as value added.
    for (const auto &[municipio, valor] : {std::pair{5002704, 600'000'00LL}, std::pair{5003702, 400'000'00LL}})
        registro(QStringLiteral("T803_QVADETALHAMENTOMUNICIPIO"), {{QStringLiteral("T803_IND_TOT"), FbValue(0)},
                                                                  {QStringLiteral("T803_IND_OPER"), FbValue(0)},
                                                                  {QStringLiteral("T803_IND_DET"), FbValue(0)},
                                                                  {QStringLiteral("T803_COD_MUN"), FbValue(municipio)},
                                                                  {QStringLiteral("T803_VL_AD_MUN"), centavos(valor)}});
    // The incentive programme is due: benefit DV001, the QAF's indicator 0, interstate rows and
    // the GIEF indicator 1, for an obligation that asks for the form.
    registro(QStringLiteral("T107_BENEFICIOFISCAL"), {{QStringLiteral("T107_COD_BF_ICMS"), FbValue(QStringLiteral("DV001"))},
                                                     {QStringLiteral("T107_COD_BF_ISS"), FbValue(QStringLiteral("-"))}});
    registro(QStringLiteral("T811_QAF"), {{QStringLiteral("T811_IND_GIAF"), FbValue(0)}});
    registro(QStringLiteral("T520_GIEFICMSINTERESTADUALES"), {{QStringLiteral("T520_IND_OPER"), FbValue(0)}});
    identificacao({{QStringLiteral("T101_IND_GEF"), FbValue(1)}});
    // Under "E" the GIAM, GIAF and GIA lines were blank; this letter lets them print "Sim".
    obrigatoriedade('B');
    const auto d = documento();
    const QString &p = d->paginas.value(0);
    for (const char *c : {"RE:", "MR-ECF:", "RS:", "RAICMS:", "GIAM:", "GIAF:", "GIA:", "BENS P/ USO/CONSUMO/ATIVO: ", "CONSUMO CONTINUADO:",
                          "ESCRITURAÇÃO CENTRALIZADA:"})
        EXPECT_EQ(apos(p, QString::fromUtf8(c)), QStringLiteral("Sim")) << c;
    // Goods without accumulated credit.
    EXPECT_EQ(apos(p, QStringLiteral("CRÉDITO ACUMULADO:")), QString());
    EXPECT_EQ(apos(p, QStringLiteral("ENTRADA (DFs):")), QStringLiteral("42"));
    EXPECT_EQ(apos(p, QStringLiteral("SAÍDA (DFs):")), QStringLiteral("7"));
    EXPECT_EQ(apos(p, QStringLiteral("SAÍDA (CFs):")), QStringLiteral("250"));
    // One million prints whole.
    EXPECT_EQ(apos(p, QStringLiteral("VALOR ADICIONADO (IPM):")), QStringLiteral("1.000.000,00"));
    // A benefit of another code does not make the programme due.
    executaSql(QStringLiteral("update T107_BENEFICIOFISCAL set T107_COD_BF_ICMS = 'DV002' where T000_MOVIMENTO = :M"), {{"M", FbValue(movimento())}});
    // A new document is needed, since the earlier one holds pages already laid out. Only the
    // benefit code differs, so GIAF going blank while GIAM stays "Sim" shows that the code decides
    // the former and not the latter.
    const auto outro = documento();
    EXPECT_EQ(apos(outro->paginas.value(0), QStringLiteral("GIAF:")), QString());
    EXPECT_EQ(apos(outro->paginas.value(0), QStringLiteral("GIAM:")), QStringLiteral("Sim"));
}

TEST_F(GuiaGiam, AnEmptyPeriodPrintsTheEightReportsInOrderWithTheirNotices)
{
    const auto d = documento();
    verificaRelatorio(d->plano, QStringLiteral("guia_giam"), 0);
    const QString todas = d->paginas.join(QLatin1Char('\n'));
    // The identification sheet opens the first sheet; the credit block closes it.
    EXPECT_EQ(folhas(*d), (QStringList{QStringLiteral("1/4"), QStringLiteral("1/4"), QStringLiteral("2/4"), QStringLiteral("3/4"), QStringLiteral("4/4")}));
    // Each search starts just after the previous hit, so the texts must appear in this order. A
    // text that is not found gives -1 and leaves pos where it was, so one absent caption does not
    // make the following ones fail too.
    qsizetype pos = -1;
    for (const char *t : {"DADOS CADASTRAIS", "Livro sem conteudo informado", "CALDRIM", "UTILIZAÇÃO DO CRÉDITO DA AQUISIÇÃO",
                          "UTILIZACAO DO CRÉDITO ACUMULADO", "ENTRADAS E AQUISIÇÕES INTERESTADUAIS"}) {
        const qsizetype p = todas.indexOf(QString::fromUtf8(t), pos + 1);
        EXPECT_GT(p, pos) << t;
        pos = std::max(p, pos);
    }
    EXPECT_TRUE(d->paginas.value(0).contains(QStringLiteral("Livro sem conteudo informado")));
    // The counts run over all pages together: four notices of this wording on the form's sheets,
    // apart from the single "Livro" notice, which stands on the first page.
    EXPECT_EQ(todas.count(QStringLiteral("Guia sem conteudo informado")), 4);
    EXPECT_EQ(todas.count(QStringLiteral("Livro sem conteudo informado")), 1);
    EXPECT_EQ(todas.count(QStringLiteral("Valores divididos por mil")), 0);
    // The incentive captions with blank values.
    for (const char *t : {"GIAF 1:", "GIAF 3:", "GIAF 4:", "ICMS-MÍNIMO:"})
        EXPECT_TRUE(todas.contains(QString::fromUtf8(t))) << t;
    EXPECT_FALSE(todas.contains(QStringLiteral("Dec. nº")));
    // The 26 other units on the entries and on the exits.
    const QStringList linhas = todas.split(QLatin1Char('\n'));
    // Counts lines that consist of the unit alone. The check is for at least two, not exactly two,
    // because the same text may also stand on a line elsewhere in the form.
    for (const QString &uf : TrptGiamGia::UFs())
        EXPECT_GE(linhas.count(uf), 2) << uf.toStdString();

    // On paper: the four origin lines of zeros.
    const QString pdf = tempDir() + QStringLiteral("/guia_vazia.pdf");
    // The checks so far read the page plan; from here on the text comes back from the rendered
    // PDF.
    renderizaPDF(d->plano, pdf);
    EXPECT_EQ(paginasPdf(pdf), d->plano.quantidadePaginas());
    int zeros = 0;
    // simplified() reduces the gaps between columns to one space, so a line counts when a label in
    // capitals is followed by exactly four amounts of 0,00. A fifth amount would not match,
    // because the label part accepts no digits.
    for (const QString &l : textoPdf(pdf).split(QLatin1Char('\n')))
        if (QRegularExpression(QStringLiteral("^[A-ZÇÃ/, ]+( 0,00){4}$")).match(l.simplified()).hasMatch())
            ++zeros;
    EXPECT_EQ(zeros, 4);
}

TEST_F(GuiaGiam, OneTooWideValueDividesTheWholeForm)
{
    struct Caso
    {
        const char *nome;
        qint64 saldo, parte1, parte2;
        bool divide;
    };
    // The limit itself is still printed whole: 99'999'999'99 is 9,999,999,999 cents, equal to
    // kLimiteCentavos, and one cent more is enough to divide. In the third case neither part
    // passes the limit, but 60.000.000,00 + 50.000.000,00 makes 110.000.000,00, so the sum has to
    // be checked and not just its parts.
    const Caso casos[] = {{"limite", 99'999'999'99, 0, 0, false},
                          {"acima", 100'000'000'00, 0, 0, true},
                          {"duas partes da importação", 0, 60'000'000'00, 50'000'000'00, true}};
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        // Empties the tables again, as gtest does this once per test and not once per case;
        // otherwise the rows of the case before would still count.
        SetUp();
        // The records are written in each case, even where the amount is 0, so that the sheets
        // find rows and print no empty notice.
        registro(QStringLiteral("T807_QCCCREDITOACUMULADO"), {{QStringLiteral("T807_VL_SLD"), centavos(k.saldo)}});
        registro(QStringLiteral("T821_QAFAPURACAOCALDRIMIMPDECP"), {{QStringLiteral("T821_G3_07"), centavos(k.parte1)}});
        registro(QStringLiteral("T822_QAFAPURACAOCALDRIMIMPFA"), {{QStringLiteral("T822_G3_12"), centavos(k.parte2)}});
        registro(QStringLiteral("T806_QABAQUISICAOBEM"), {{QStringLiteral("T806_IND_ORIG"), FbValue(1)}, {QStringLiteral("T806_VL_EEL"), centavos(12'345'67)}});
        const auto d = documento();
        const QString todas = d->paginas.join(QLatin1Char('\n'));
        // The notice appears four times when the form is divided, and the identification page,
        // checked next, carries none.
        EXPECT_EQ(todas.count(QStringLiteral("Valores divididos por mil")), k.divide ? 4 : 0);
        EXPECT_FALSE(d->paginas.value(0).contains(QStringLiteral("Valores divididos por mil")));
        EXPECT_FALSE(todas.contains(QStringLiteral("sem conteudo informado")));
        // Every money value of the sheets, here the goods line's energy.
        EXPECT_EQ(todas.contains(QStringLiteral("12.345,67")), !k.divide);
        // 12.345,67 is 1,234,567 cents; divided by a thousand and cut, it leaves 1,234 cents, or
        // 12,34. Rounding would give 12,35 and fail here. The energy value is far below the limit,
        // so its division shows that one wide value elsewhere affects the whole form.
        EXPECT_EQ(todas.contains(QStringLiteral("12,34")), k.divide);
    }
}

TEST_F(GuiaGiam, TheCreditSymbolCarriesTheIdentificationText)
{
    // A generation without transmission or signature is enough for the credit sheet to print its
    // symbol.
    gera(false);
    const auto d = documento();
    const QString texto = d->livro->Guia.TextoParaCodigoDeBarras;
    // The exercise 2015 is followed directly by the period text "01/mar a 31/mar", with nothing
    // between them.
    EXPECT_TRUE(texto.startsWith(QStringLiteral("201501/mar a 31/mar"))) << texto.toStdString();
    const QString pdf = tempDir() + QStringLiteral("/guia_simbolo.pdf");
    renderizaPDF(d->plano, pdf);
    // Finds the credit sheet by its caption, since its page number depends on the layout; if
    // several pages carry the caption, the last one is taken.
    int credito = -1;
    for (int i = 0; i < d->paginas.size(); ++i)
        if (d->paginas[i].contains(QStringLiteral("UTILIZACAO DO CRÉDITO ACUMULADO")))
            credito = i;
    ASSERT_GE(credito, 0);
    // Plan pages count from 0 and PDF pages from 1, hence the + 1.
    const std::vector<QByteArray> s = simbolosDaPagina(pdf, credito + 1);
    // Fatal because s[0] is read next; it also shows that the page carries a single symbol.
    ASSERT_EQ(s.size(), 1u);
    // The expected text goes through the same filter, because the footer receives the symbol text
    // filtered and the unfiltered text would not match.
    EXPECT_EQ(QString::fromLatin1(s[0]), filtrado(texto));
    // The identification sheet writes no payload of its own.
    EXPECT_TRUE(d->plano.simboloPagina(0).isEmpty());
}

} // namespace
} // namespace tavir::test
