// The IPI apuração book over a real period of the report fixture: the two registers built from
// the earliest IPI period (CFOP blocks of nine and twelve, other CFOPs, totals, summaries,
// balances), the thousand mode, the hidden lines, the adjustment note and the distribution grid,
// the header's masks, each register page against its reference, the four sheets read back from
// the PDF, and each register page's symbol against its writer's payload.

#include "reports/apuracao/frm_rel_reg_apuracao_ipi.h"
#include "reports/apuracao/livro_apuracao_ipi.h"
#include "reports/books/base_livro.h"
#include "reports/books/gerador_cod_barras.h"
#include "reports/books/visao_linhas.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/datamodules/trabalho_sql.h"
#include "reports/engine/relatorio.h"
#include "reports/engine/tests/verificacao_plano.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/pdf_teste.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace tavir::test {
namespace {

//! The book over the bare book base, as its window holds it.
class TLivroIPITeste final : public TBaseLivro
{
public:
    // The book gets *this as its base while the wrapper is still under construction: the
    // TBaseLivro part is complete by then, since bases are built before members. FormCreate waits
    // for the constructor body, when the book exists too.
    TLivroIPITeste(TDM *pDM, TDMCombos *pCombos) : TBaseLivro(pDM, pCombos), livro(*this, pDM, pCombos)
    {
        livro.FormCreate();
    }
    TLivroApuracaoIPI livro;
    // The base calls its virtuals on the wrapper, so Geracao has to be passed on to the book by
    // hand. GeracaoCdgBarra and montaRelatorio stay empty, and the sheets come in through compoe,
    // which ignores its second argument.
    void Geracao(QString &Campo, QString &Valor, QString &Indice) override { livro.Geracao(Campo, Valor, Indice); }
    void GeracaoCdgBarra() override {}
    void montaRelatorio(TRelatorio &) override {}
    void compoe(TRelatorioComposto &c, TRelatorio &) override { livro.qcrLivrosApuracaoIPIAddReports(c); }
};

// Text taken from a PDF may be broken or spaced differently from the string that was drawn. The
// expected text must go through this function too, or be written without blanks, or the comparison
// fails.
QString semEspacos(QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s+"))); }

// Holds the costly part of the suite: the imported fixture and the lookup lists opened over its
// data module. The tests share one instance, so whatever they change outside the IPI tables stays
// changed for the next test unless they put it back.
class AmbienteIPI
{
public:
    void prepara()
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + QStringLiteral("/raipi"),
                                                                QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        // The import returns the movement number, which abre then needs. The lookups come last
        // because they are built over the data module of the opened fixture.
        movimento = fixture::importaGuardado(*fixture, fixture::arquivoRegistrosMarco2015(testDataDir()));
        fixture->abre(movimento);
        combos = std::make_unique<TDMCombos>(&fixture->dm());
        combos->DataModuleCreate();
    }
    void encerra()
    {
        // The lookups were given the address of the fixture's data module, so they must be
        // destroyed before the fixture that owns it.
        combos.reset();
        fixture.reset();
    }
    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    std::unique_ptr<TDMCombos> combos;
    // Zero means that no movement was imported; SetUp stops the test in that case.
    int movimento = 0;
};

class LivroApuracaoIPI : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteIPI>::obtem(); }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use fx() and
        // movimento() without checking them again. It also covers the assertion inside descricoes,
        // whose failure would otherwise just return from that function.
        ASSERT_NE(ambiente, nullptr);
        ASSERT_NE(ambiente->movimento, 0);
        fx().limpaRodape(ambiente->movimento);
        // Rows are committed to the shared database, so a test starts by deleting what the one
        // before it left. Tests that loop over cases call limpa again in each pass for the same
        // reason.
        limpa();
        descricoes();
    }

    static fixture::TFixtureRelatorios &fx() { return *ambiente->fixture; }
    static TDM &dm() { return fx().dm(); }
    static int movimento() { return ambiente->movimento; }

    static void sql(const QString &pSql)
    {
        // The statement has its own transaction, confirmed before returning, so the rows are
        // already stored when the book is prepared afterwards.
        trabalho::TTransacao tr(dm().sqlCon);
        trabalho::TComando(dm().sqlCon).executa(pSql);
        tr.confirma();
    }

    static bool temColuna(const QString &pTabela, const QString &pColuna)
    {
        // Firebird pads catalogue names with blanks, hence the trim on the field name. Unquoted
        // identifiers are stored in upper case there, so the table and column must be passed in
        // upper case.
        return trabalho::TComando(dm().sqlCon)
            .existe(QStringLiteral(
                        "select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :T and trim(RDB$FIELD_NAME) = :C"),
                    {{"T", FbValue(pTabela)}, {"C", FbValue(pColuna)}});
    }

    //! Inserts a row of the period pSequencial; the row-number columns the table has are numbered here.
    void insere(const QString &pTabela, QStringList pColunas, QStringList pValores, int pSequencial = kSequencial)
    {
        // Columns and values are parallel lists, so both get the movement at the front. Values are
        // pasted into the statement as SQL text: the caller supplies the quotes around dates and a
        // decimal point in amounts, as in '2015-03-01' and 100.00.
        pColunas.prepend(QStringLiteral("T000_MOVIMENTO"));
        pValores.prepend(QString::number(movimento()));
        // The helpers name only the columns that matter to them, and the catalogue tells which key
        // columns the table also has. A column already passed by the caller is left alone. The
        // sequence takes pSequencial, which ties the row to its period, while the increments take
        // the next counter value, so two increment columns in one row get different numbers, such
        // as 101 and 102.
        for (const char *c : {"T001_SEQUENCIAL", "T002_1_INCREMENTO", "T002_2_INCREMENTO"}) {
            const QString coluna = QLatin1String(c);
            if (!pColunas.contains(coluna) && temColuna(pTabela, coluna)) {
                pColunas << coluna;
                pValores << QString::number(coluna == QLatin1String("T001_SEQUENCIAL") ? pSequencial : ++m_contador);
            }
        }
        sql(QStringLiteral("insert into %1 (%2) values (%3)")
                .arg(pTabela, pColunas.join(QLatin1Char(',')), pValores.join(QLatin1Char(','))));
    }

    void limpa()
    {
        // Deletes by movement and not by sequence, so rows of a second period go as well. The
        // period table is emptied last, after the tables whose rows carry its sequence number.
        for (const char *t : {"T394_IPIAPURACAOAJUSTE", "T395_IPIOBRIGACOESRECOLHER", "T396_IPIAPURACAO",
                              "T393_IPITOTALENTRADASAIDA", "T392_IPIVALORCFOP", "T390_IPIPERIODOAPURACAO"})
            sql(QStringLiteral("delete from %1 where T000_MOVIMENTO = %2").arg(QLatin1String(t)).arg(movimento()));
    }

    void periodo(int pSequencial = kSequencial, const char *pInicio = "2015-03-01")
    {
        // The end date is fixed and just the start varies, so the start date is what makes one
        // period older than another.
        insere(QStringLiteral("T390_IPIPERIODOAPURACAO"),
               {QStringLiteral("T390_DT_INI"), QStringLiteral("T390_DT_FIN")},
               {QStringLiteral("'%1'").arg(QLatin1String(pInicio)), QStringLiteral("'2015-03-31'")}, pSequencial);
    }

    //! A T392 row: accounting value, IPI base, IPI, exempt, other.
    void cfop(int pCodigo, const char *pContabil, const char *pIpi = "1.00", int pSequencial = kSequencial,
              const char *pBase = "2.00")
    {
        // The values follow the column list and not the parameter order: pBase is the last
        // parameter but the third value here. Exempt and other are fixed at 3.00 and 4.00, so a
        // test that needs them at zero has to update the row afterwards.
        insere(QStringLiteral("T392_IPIVALORCFOP"),
               {QStringLiteral("T392_CFOP"), QStringLiteral("T392_VL_CONT"), QStringLiteral("T392_VL_BC_IPI"),
                QStringLiteral("T392_VL_IPI"), QStringLiteral("T392_VL_ISNT_IPI"), QStringLiteral("T392_VL_OUT_IPI")},
               {QString::number(pCodigo), QLatin1String(pContabil), QLatin1String(pBase), QLatin1String(pIpi),
                QStringLiteral("3.00"), QStringLiteral("4.00")},
               pSequencial);
    }

    void total(int pIndicador, const char *pContabil, int pSequencial = kSequencial)
    {
        // The indicator selects the total: the tests find 1 in the subtotal of the first entries
        // block, 4 in the entries grand total and 8 in the exits grand total. The other four
        // amounts are fixed and unrelated to the CFOP rows, which lets a test tell a total that
        // was read from one that was summed.
        insere(QStringLiteral("T393_IPITOTALENTRADASAIDA"),
               {QStringLiteral("T393_IND_TOT"), QStringLiteral("T393_VL_CONT"), QStringLiteral("T393_VL_BC_IPI"),
                QStringLiteral("T393_VL_IPI"), QStringLiteral("T393_VL_ISNT_IPI"), QStringLiteral("T393_VL_OUT_IPI")},
               {QString::number(pIndicador), QLatin1String(pContabil), QStringLiteral("5.00"), QStringLiteral("6.00"),
                QStringLiteral("7.00"), QStringLiteral("8.00")},
               pSequencial);
    }

    //! Line n of the apuração holds n,0n (line 16: 16,16), scaled by pFator.
    void apuracao(int pSequencial = kSequencial, int pFator = 1)
    {
        QStringList c, v;
        for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17}) {
            c << QStringLiteral("T396_VL_%1").arg(i, 3, 10, QLatin1Char('0'));
            v << QStringLiteral("%1.%2").arg(i * pFator).arg(i, 2, 10, QLatin1Char('0'));
        }
        insere(QStringLiteral("T396_IPIAPURACAO"), c, v, pSequencial);
    }

    void ajuste(int pCodigo, int pSequencial = kSequencial)
    {
        // The amount is the same for all adjustments because the tests look at how many rows a
        // code has, not at their sum.
        insere(QStringLiteral("T394_IPIAPURACAOAJUSTE"), {QStringLiteral("T394_COD_AJ"), QStringLiteral("T394_VL_AJ")},
               {QString::number(pCodigo), QStringLiteral("1.00")}, pSequencial);
    }

    void obrigacao(const QDate &pVencimento, const char *pValor, int pSequencial = kSequencial)
    {
        // In a Qt date format two single quotes stand for one literal quote, so 25 April 2015
        // becomes '2015-04-25', already quoted for the SQL text that insere builds.
        insere(QStringLiteral("T395_IPIOBRIGACOESRECOLHER"),
               {QStringLiteral("T395_DT_VCTO"), QStringLiteral("T395_VL_IPI_REC")},
               {pVencimento.toString(QStringLiteral("''yyyy-MM-dd''")), QLatin1String(pValor)}, pSequencial);
    }

    //! Descriptions for the CFOPs the tests use (lower case), but none for 1103.
    static void descricoes()
    {
        // This list lives in the shared environment and limpa does not touch it, so the function
        // must give the same result when it runs again before each test.
        TMemData *l = ambiente->combos->Lista(QStringLiteral("mdtCFOP"));
        ASSERT_NE(l, nullptr);
        if (!l->Active())
            l->Open();
        // Loops because the list may hold more than one row for the code; a single one left would
        // give 1103 a description and break the test of the missing lookup.
        while (l->Locate(QStringLiteral("CFOP"), FbValue(1103)))
            l->Delete();
        for (int c : {1101, 1102, 1104, 1105, 1106, 1107, 1108, 1109, 1110, 1111, 1112, 2101, 5101, 6101}) {
            // A code already in the list keeps the description it has. Tests therefore compare
            // with descricao() and not with the text written below.
            if (l->Locate(QStringLiteral("CFOP"), FbValue(c)))
                continue;
            l->Append();
            l->FieldByName(QStringLiteral("CFOP")).setAsInteger(c);
            l->FieldByName(QStringLiteral("DESCRICAO")).setAsString(QStringLiteral("operação de teste %1").arg(c));
            l->Post();
        }
    }

    static QString descricao(int pCodigo)
    {
        // Returns the description in upper case, the form the book is expected to give it, or an
        // empty string when the code is not in the list.
        TMemData *l = ambiente->combos->Lista(QStringLiteral("mdtCFOP"));
        return l->Locate(QStringLiteral("CFOP"), FbValue(pCodigo))
                   ? l->FieldByName(QStringLiteral("DESCRICAO")).AsString().toUpper()
                   : QString();
    }

    int gera() { return fx().gravaGeracaoDoMovimento(movimento()); }

    // Keeps together what the checks read: the book, the composed plan and the path of the PDF.
    // Members are destroyed in reverse order, so the plan and the composite go before the book
    // whose forms fed them. Pdf stays empty unless a file name was given, and then there is no PDF
    // to read text from.
    struct TDocumento
    {
        std::unique_ptr<TLivroIPITeste> Livro;
        TRelatorio Vazio;
        TRelatorioComposto Composto;
        TPlanoRelatorio Plano;
        QString Pdf;
        TLivroApuracaoIPI &livro() { return Livro->livro; }
        TfrmRelRegApuracaoIPI &ent() { return *Livro->livro.frmRelRegApuracaoIPIEnt(); }
        TfrmRelRegApuracaoIPI &sai() { return *Livro->livro.frmRelRegApuracaoIPISai(); }
    };

    //! The book prepared (pAntes sees it first) and its four sheets composed; pPdf: also written.
    std::unique_ptr<TDocumento> documento(const QString &pPdf = {},
                                          const std::function<void(TLivroIPITeste &)> &pAntes = {})
    {
        auto d = std::make_unique<TDocumento>();
        d->Livro = std::make_unique<TLivroIPITeste>(&dm(), ambiente->combos.get());
        // Runs before Prepara so that a handler installed here sees the preparation from its first
        // step.
        if (pAntes)
            pAntes(*d->Livro);
        d->Livro->Prepara();
        // The callback keeps this raw pointer beyond the function. It stays valid because the
        // document is on the heap: returning the unique_ptr moves the pointer and not the object.
        TDocumento *p = d.get();
        d->Composto.OnAddReports = [p](TRelatorioComposto &c) { p->Livro->compoe(c, p->Vazio); };
        d->Plano = d->Composto.prepara();
        if (!pPdf.isEmpty()) {
            d->Pdf = tempDir() + QLatin1Char('/') + pPdf;
            renderizaPDF(d->Plano, d->Pdf);
        }
        return d;
    }

    static inline AmbienteIPI *ambiente = nullptr;
    // Higher than the 3 that the two-period test gives to the later period, so picking the lowest
    // sequence would pick the wrong one there.
    static constexpr int kSequencial = 7;
    // GoogleTest builds a new fixture object for each test, so numbering restarts at 101 every
    // time; the rows that used those numbers before have been deleted by limpa.
    int m_contador = 100;
};

// The row counts are fixed by the layout and do not depend on the data: three blocks of nine CFOP
// rows, one other-CFOP row and one subtotal row make 33. Entries add the grand total, credits and
// debits, giving 36; exits add the grand total and the balances, giving 35.
TEST_F(LivroApuracaoIPI, PeriodoSemDadosImprimeQuatroFolhasVazias)
{
    // No IPI period at all, then a period with a zero total only.
    for (bool comPeriodo : {false, true}) {
        SCOPED_TRACE(comPeriodo);
        limpa();
        if (comPeriodo) {
            periodo();
            total(1, "0.00");
            // The helper total() sets only the accounting value to zero and writes 5.00 to 8.00 in
            // the other columns. They have to be cleared too, or the period would have content.
            sql(QStringLiteral("update T393_IPITOTALENTRADASAIDA set T393_VL_BC_IPI = 0, T393_VL_IPI = 0, "
                               "T393_VL_ISNT_IPI = 0, T393_VL_OUT_IPI = 0 where T000_MOVIMENTO = %1")
                    .arg(movimento()));
        }
        auto d = documento(QStringLiteral("raipi_vazio_%1.pdf").arg(comPeriodo));
        EXPECT_EQ(d->livro().RelLivroRegEntAqui().RecordCount(), 36);
        EXPECT_EQ(d->livro().RelLivroRegSaiAqui().RecordCount(), 35);
        EXPECT_TRUE(d->livro().FlagRelatorioVazio());
        EXPECT_TRUE(dm().FlagRelatorioVazio);
        EXPECT_FALSE(d->Livro->FlagDividir);
        ASSERT_EQ(d->Plano.quantidadePaginas(), 4);
        for (int p = 1; p <= 4; ++p)
            EXPECT_TRUE(textoPdf(d->Pdf, p).contains(TLivroApuracaoIPI::kSemConteudo)) << p;
        // Blank CFOP lines, hidden other-CFOP and subtotal lines, zero totals and summaries.
        for (TfrmRelRegApuracaoIPI *f : {&d->ent(), &d->sai()}) {
            // A hidden label reads back as an empty string while a printed zero reads as 0,00.
            // That difference is what separates the blank CFOP lines from the totals, which print
            // even without data.
            EXPECT_EQ(f->rotulo(QStringLiteral("qrlValoresExpr")), TLivroApuracaoIPI::kSemConteudo);
            EXPECT_EQ(f->rotulo(QStringLiteral("qr_CfopEst1")), QString());
            EXPECT_EQ(f->rotulo(QStringLiteral("qr_ValContEst1")), QString());
            EXPECT_EQ(f->rotulo(QStringLiteral("qrlOutros1")), QString());
            EXPECT_EQ(f->rotulo(QStringLiteral("qrlTotal1")), QString());
            EXPECT_EQ(f->rotulo(QStringLiteral("qr_ValContTotGeral")), QStringLiteral("0,00"));
        }
        EXPECT_EQ(d->ent().rotulo(QStringLiteral("qr_EntNac")), QStringLiteral("0,00"));
        EXPECT_EQ(d->ent().rotulo(QStringLiteral("qr_DebOutros")), QStringLiteral("0,00"));
        EXPECT_EQ(d->sai().rotulo(QStringLiteral("qr_SaldoCredor")), QStringLiteral("0,00"));
        EXPECT_EQ(d->sai().rotulo(QStringLiteral("lblDia1")), QString());
        // The obligations grid keeps its DIA heading although its first cell is empty.
        EXPECT_TRUE(textoPdf(d->Pdf, 3).contains(QStringLiteral("DIA")));
    }
}

TEST_F(LivroApuracaoIPI, BlocosDeCfopTotaisEResumos)
{
    // Writing 1112 first makes insertion order the opposite of code order, so the rows can come
    // out right only if the book sorts them. CFOP 1105 has amounts of its own to mark its place:
    // 1105 - 1101 = 4, hence row 4 below.
    periodo();
    // Block 1: twelve CFOPs written from the highest code down; block 2: exactly nine.
    for (int c = 1112; c >= 1101; --c)
        cfop(c, c == 1105 ? "800.00" : "100.00", c == 1105 ? "2.00" : "1.00");
    for (int c = 2101; c <= 2109; ++c)
        cfop(c, "10.00");
    // Exits block 6: the tenth CFOP has accounting value 0 and IPI 10,00.
    for (int c = 6101; c <= 6109; ++c)
        cfop(c, "20.00");
    // The arguments after the accounting value are IPI, sequence and base. With exempt and other
    // cleared by the update that follows, IPI is the one amount of this row that is not zero.
    cfop(6110, "0.00", "10.00", kSequencial, "0.00");
    sql(QStringLiteral("update T392_IPIVALORCFOP set T392_VL_ISNT_IPI = 0, T392_VL_OUT_IPI = 0 "
                       "where T000_MOVIMENTO = %1 and T392_CFOP = 6110")
            .arg(movimento()));
    // These agree with the rows above: 11 x 100.00 + 800.00 = 1900.00, plus 9 x 10.00 = 1990.00
    // for all entries, and 9 x 20.00 = 180.00 for exits. No total is written for the second block,
    // which is why its subtotal line is expected to be hidden.
    total(1, "1900.00");
    total(4, "1990.00");
    total(8, "180.00");
    apuracao();
    auto d = documento(QStringLiteral("raipi_blocos.pdf"));
    verificaRelatorio(d->Plano, QStringLiteral("livro_apuracao_ipi"), 1);
    gravaFiguraPagina(d->Plano, 2, QStringLiteral("livro_apuracao_ipi_saidas"));
    TLivroApuracaoIPI &b = d->livro();
    const TLinhasRegApuracao &e = b.RelLivroRegEntAqui(), &s = b.RelLivroRegSaiAqui();
    ASSERT_EQ(e.RecordCount(), 36);
    ASSERT_EQ(s.RecordCount(), 35);
    EXPECT_FALSE(b.FlagRelatorioVazio());
    EXPECT_EQ(b.SequencialApuracao(), kSequencial);

    // Block 1: 1101 to 1109 in ascending CFOP, 1110 to 1112 summed into the other-CFOP row.
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(e.Linhas[size_t(k)].Qualifica, 1);
        EXPECT_EQ(e.Linhas[size_t(k)].Cfop, QString::number(1101 + k));
    }
    // Amounts are held in whole cents, so 800.00 is 80000. The column called IcmsCred carries the
    // IPI of this book: the 2.00 given to 1105 is 200.
    EXPECT_EQ(e.valor(4, QStringLiteral("ValCont")), 80000);
    EXPECT_EQ(e.valor(4, QStringLiteral("IcmsCred")), 200);
    EXPECT_EQ(e.Linhas[2].Nat, QString()) << "1103 is missing from the lookup";
    EXPECT_EQ(e.Linhas[0].Nat, descricao(1101));
    EXPECT_FALSE(e.Linhas[0].Nat.isEmpty());
    EXPECT_EQ(e.Linhas[9].Cfop, kCfopAlfa);
    // Three folded codes: 3 x 100.00 of accounting value, 3 x 1.00 of IPI and 3 x 4.00 of other.
    EXPECT_EQ(e.valor(9, QStringLiteral("ValContCdg")), 30000);
    EXPECT_EQ(e.valor(9, QStringLiteral("IcmsCredCdg")), 300);
    EXPECT_EQ(e.valor(9, QStringLiteral("OutrasCdg")), 1200);
    EXPECT_EQ(e.valor(10, QStringLiteral("ValContTot")), 190000);
    // Shows that the subtotal comes from the T393 row and is not added up: it is the fixed 8.00 of
    // total(), whereas the twelve CFOPs would sum to 12 x 4.00 = 48.00.
    EXPECT_EQ(e.valor(10, QStringLiteral("OutrasTot")), 800);
    // Block 3: nine blank rows.
    for (int k = 22; k < 31; ++k) {
        EXPECT_EQ(e.Linhas[size_t(k)].Cfop, kCfopAlfa);
        EXPECT_EQ(e.valor(k, QStringLiteral("ValCont")), 0);
    }
    // Total, credits (001-007), debits (009-012); Linha keeps growing past the folded CFOPs.
    EXPECT_EQ(e.Linhas[33].Qualifica, 0);
    EXPECT_EQ(e.valor(33, QStringLiteral("ValContTotGeral")), 199000);
    EXPECT_EQ(e.valor(34, QStringLiteral("EntMercNac")), 101);
    EXPECT_EQ(e.valor(34, QStringLiteral("SubCredor")), 707);
    EXPECT_EQ(e.valor(35, QStringLiteral("SaiMercNac")), 909);
    EXPECT_EQ(e.valor(35, QStringLiteral("OutrosDeb")), 1212);
    // There are 36 rows but the last number is 39, because 1110, 1111 and 1112 each used up a
    // number before being folded into one row. Linha gives the order with gaps, so it cannot serve
    // as an index into Linhas.
    EXPECT_EQ(e.Linhas[35].Linha, 39);
    EXPECT_TRUE(std::is_sorted(e.Linhas.begin(), e.Linhas.end(),
                               [](const TLinhaRegApuracao &a, const TLinhaRegApuracao &z) { return a.Linha < z.Linha; }));
    // Exits: the balance row.
    EXPECT_EQ(s.valor(34, QStringLiteral("DebitoTotal")), 1313);
    EXPECT_EQ(s.valor(34, QStringLiteral("CreditoTotal")), 808);
    EXPECT_EQ(s.valor(34, QStringLiteral("SaldoDevedor")), 1616);
    EXPECT_EQ(s.valor(34, QStringLiteral("SaldoCredor")), 1717);

    // The pages.
    TfrmRelRegApuracaoIPI &ent = d->ent(), &sai = d->sai();
    EXPECT_EQ(ent.Caption(), QStringLiteral("Livro Registro de Apuração do IPI - das Entradas e Aquisições"));
    EXPECT_EQ(sai.Caption(), QStringLiteral("Livro Registro de Apuração do IPI - das Saídas e Prestações"));
    EXPECT_EQ(ent.rotulo(QStringLiteral("qr_CfopEst1")), QStringLiteral("1101"));
    EXPECT_EQ(ent.rotulo(QStringLiteral("qr_ValContEst5")), QStringLiteral("800,00"));
    EXPECT_EQ(ent.rotulo(QStringLiteral("qr_NatEst3")), QString());
    EXPECT_EQ(ent.rotulo(QStringLiteral("qrlOutros1")), TfrmRelRegApuracaoIPI::kDemaisCodigos);
    EXPECT_EQ(ent.rotulo(QStringLiteral("qr_ValContEstCdg")), QStringLiteral("300,00"));
    EXPECT_EQ(ent.rotulo(QStringLiteral("qr_IcmsCredEstCdg")), QStringLiteral("3,00"));
    EXPECT_EQ(ent.rotulo(QStringLiteral("qrlTotal1")), QStringLiteral("ENTRADAS DO ESTADO - SUBTOTAL"));
    EXPECT_EQ(ent.rotulo(QStringLiteral("qr_ValContEstTot")), QStringLiteral("1.900,00"));
    // Nine CFOPs: the other-CFOP line is hidden; no total row: the subtotal line too.
    EXPECT_EQ(ent.rotulo(QStringLiteral("qr_CfopOut9")), QStringLiteral("2109"));
    EXPECT_EQ(ent.rotulo(QStringLiteral("qrlOutros2")), QString());
    EXPECT_EQ(ent.rotulo(QStringLiteral("qr_ValContOutCdg")), QString());
    EXPECT_EQ(ent.rotulo(QStringLiteral("qrlTotal2")), QString());
    EXPECT_EQ(ent.rotulo(QStringLiteral("qr_ValContTotGeral")), QStringLiteral("1.990,00"));
    EXPECT_EQ(ent.rotulo(QStringLiteral("qr_CredSaldo")), QStringLiteral("7,07"));
    EXPECT_EQ(ent.rotulo(QStringLiteral("qr_CredRessarc")), QStringLiteral("11,11"));
    // Other CFOPs with accounting value 0 and IPI 10: their line stays.
    EXPECT_EQ(sai.rotulo(QStringLiteral("qrlOutros2")), TfrmRelRegApuracaoIPI::kDemaisCodigos);
    // The accounting value alone does not decide whether the line is hidden: it prints 0,00 here
    // because the IPI beside it is 10,00.
    EXPECT_EQ(sai.rotulo(QStringLiteral("qr_ValContOutCdg")), QStringLiteral("0,00"));
    EXPECT_EQ(sai.rotulo(QStringLiteral("qr_IcmsDebOutCdg")), QStringLiteral("10,00"));
    EXPECT_EQ(sai.rotulo(QStringLiteral("qr_DebitoTotal")), QStringLiteral("13,13"));
    EXPECT_EQ(sai.rotulo(QStringLiteral("qr_ValContTotGeral")), QStringLiteral("180,00"));

    const QString p2 = textoPdf(d->Pdf, 2), p3 = textoPdf(d->Pdf, 3);
    for (const char *t : {"REGISTRO DE APURAÇÃO", "ENTRADAS - TOTAL", "DEMONSTRATIVO DE CRÉDITOS",
                          "DEMONSTRATIVO DE DÉBITOS", "007- SALDO CREDOR NO PERÍODO ANTERIOR", "1.990,00", "1109"})
        EXPECT_TRUE(p2.contains(QString::fromUtf8(t))) << t;
    EXPECT_FALSE(p2.contains(QStringLiteral("1110"))) << "beyond the ninth only in the other-CFOP line";
    for (const char *t : {"SAÍDAS - TOTAL", "SALDOS DA APURAÇÃO", "OBRIGAÇÕES DE IPI A RECOLHER",
                          "016- SALDO DEVEDOR (014 - 015)", "DEMAIS CÓDIGOS FISCAIS DE OPERAÇÃO E PRESTAÇÃO"})
        EXPECT_TRUE(p3.contains(QString::fromUtf8(t))) << t;
}

// The limit lies between 99.999.999,99 and 100.000.000,00 in absolute value, as the negative case
// shows. One amount in either register is enough to divide both, together with the summaries and
// the distribution grid, so each case puts the large value on one side and checks the other side
// as well.
TEST_F(LivroApuracaoIPI, ModoMilharPelaMagnitudeNasDuasFolhas)
{
    struct Caso
    {
        const char *nome;
        int cfop;
        const char *valor;
        bool divide;
        const char *impresso; // the CFOP line's accounting value on its page
    } const casos[] = {
        {"99.999.999,99 nas entradas", 1101, "99999999.99", false, "99.999.999,99"},
        {"100.000.000,00 nas entradas", 1101, "100000000.00", true, "100.000,00"},
        // Cut as every amount of the books: the value over a thousand to 15 digits and two
        // decimals of a cent, then the rest dropped.
        {"123.456.789,99 nas saídas", 5101, "123456789.99", true, "123.456,79"},
        {"123.456.789,91 nas saídas", 5101, "123456789.91", true, "123.456,78"},
        {"-100.000.000,00 nas saídas", 5101, "-100000000.00", true, "-100.000,00"},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        limpa();
        periodo();
        // Worked in cents for the two exits cases: 12345678999 / 1000 = 12345678.999, which rounds
        // to 12345679.00 and prints 123.456,79; 12345678991 / 1000 = 12345678.991 rounds to
        // 12345678.99 and, with the rest dropped, prints 123.456,78.
        cfop(k.cfop, k.valor);
        // The other register's largest value stays below the line.
        cfop(k.cfop == 1101 ? 5102 : 1102, "12345678.99");
        total(1, "23456.78");
        apuracao();
        obrigacao(QDate(2015, 4, 25), "12345678.99");
        // The pointer difference is the index of the case and gives each one its own PDF. It needs
        // k to be a reference into the array; a copy would have an unrelated address.
        auto d = documento(QStringLiteral("raipi_milhar_%1.pdf").arg(&k - casos));
        EXPECT_EQ(d->Livro->FlagDividir, k.divide);
        const TLinhasRegApuracao &e = d->livro().RelLivroRegEntAqui(), &s = d->livro().RelLivroRegSaiAqui();
        const TLinhasRegApuracao &grande = k.cfop == 1101 ? e : s, &outro = k.cfop == 1101 ? s : e;
        const TfrmRelRegApuracaoIPI &pagina = k.cfop == 1101 ? d->ent() : d->sai();
        EXPECT_EQ(pagina.rotulo(QStringLiteral("qr_ValContEst1")), QLatin1String(k.impresso));
        // 1234567899 cents over a thousand is 1234567.899, or 1234567.90 at two decimals, and
        // dropping the fraction leaves 1234567.
        EXPECT_EQ(outro.valor(0, QStringLiteral("ValCont")), k.divide ? 1234567 : 1234567899);
        // Index 2 of the five column names is the IPI column of the register. Its 1.00 is 100
        // cents, which falls to 0 when divided, as does the 7.07 of SubCredor; the 17.17 of
        // SaldoCredor leaves 1.
        EXPECT_EQ(grande.valor(0, TColunasRegApuracaoIPI::cinco(k.cfop != 1101)[2]), k.divide ? 0 : 100);
        EXPECT_EQ(e.valor(10, QStringLiteral("ValContTot")), k.divide ? 2345 : 2345678);
        EXPECT_EQ(e.valor(34, QStringLiteral("SubCredor")), k.divide ? 0 : 707);
        EXPECT_EQ(s.valor(34, QStringLiteral("SaldoCredor")), k.divide ? 1 : 1717);
        // The distribution follows the same rule; the day stays.
        EXPECT_EQ(d->sai().rotulo(QStringLiteral("lblIpi1")),
                  k.divide ? QStringLiteral("12.345,67") : QStringLiteral("12.345.678,99"));
        EXPECT_EQ(d->sai().rotulo(QStringLiteral("lblDia1")), QStringLiteral("25"));
        // The notice that values were divided belongs on all four sheets, opening and closing ones
        // included, or on none of them.
        for (int p = 1; p <= 4; ++p)
            EXPECT_EQ(textoPdf(d->Pdf, p).contains(TBaseLivro::kValoresDivididos), k.divide) << p;
        EXPECT_FALSE(textoPdf(d->Pdf, 3).contains(TLivroApuracaoIPI::kSemConteudo));
    }
}

TEST_F(LivroApuracaoIPI, AndamentoDosRegistrosEDaDivisaoPorMil)
{
    // The steps of both registers, then the thousand pass over each, whether or not it divides.
    const QStringList etapas = {
        QStringLiteral("Entradas Internas"), QStringLiteral("Totais"), QStringLiteral("Entradas Interestaduais"),
        QStringLiteral("Totais"), QStringLiteral("Entradas Exterior"), QStringLiteral("Totais"),
        QStringLiteral("Totais Gerais"), QStringLiteral("Saídas Internas"), QStringLiteral("Totais"),
        QStringLiteral("Saídas Interestaduais"), QStringLiteral("Totais"), QStringLiteral("Saídas Exterior"),
        QStringLiteral("Totais"), QStringLiteral("Totais Gerais"), QStringLiteral("Carregando Array"),
        QStringLiteral("Dividindo Valores"), QStringLiteral("Salvando tabela..."), QStringLiteral("Carregando Array"),
        QStringLiteral("Dividindo Valores"), QStringLiteral("Salvando tabela...")};
    struct Caso
    {
        const char *nome, *valor;
        bool divide;
    } const casos[] = {{"sem divisão", "10.00", false}, {"com divisão", "100000000.00", true}};
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        limpa();
        periodo();
        cfop(1101, k.valor);
        cfop(1102, "20.00");
        cfop(5101, "30.00");
        // Declared before the document because the handler stored in its book captures these lists
        // by reference; they must outlive it.
        QStringList vistas, status;
        QStringList divididas;
        auto d = documento({}, [&](TLivroIPITeste &l) {
            l.OnAndamento = [&](const QString &pEtapa, const QString &pStatus, int, int) {
                // Preparation may report other steps as well; those outside the list are ignored
                // so that the test depends just on these.
                if (!etapas.contains(pEtapa))
                    return;
                // A step is reported many times while it runs, so consecutive repeats count once.
                // Totais still appears after each block because another step comes between.
                if (vistas.isEmpty() || vistas.back() != pEtapa)
                    vistas << pEtapa;
                // CFOPs 1101 and 1102 give two counts in the first block. Reports with an empty
                // status carry no count and are left out.
                if (pEtapa == QLatin1String("Entradas Internas") && !pStatus.isEmpty())
                    status << pStatus;
                if (pEtapa == QLatin1String("Dividindo Valores"))
                    divididas << pStatus;
            };
        });
        EXPECT_EQ(d->Livro->FlagDividir, k.divide);
        EXPECT_EQ(vistas, etapas);
        // A running count per CFOP read; the rows divided in each register.
        EXPECT_EQ(status, QStringList({QStringLiteral("Processando registro : 1"),
                                       QStringLiteral("Processando registro : 2")}));
        // When dividing, the count equals the number of rows in each register, 36 and 35.
        // Otherwise the pass still runs and reports 0.
        EXPECT_EQ(divididas, k.divide ? QStringList({QStringLiteral("Processando registro : 36"),
                                                      QStringLiteral("Processando registro : 35")})
                                      : QStringList({QStringLiteral("Processando registro : 0"),
                                                      QStringLiteral("Processando registro : 0")}));
    }
}

TEST_F(LivroApuracaoIPI, NotaDosAjustesEDistribuicaoDoSaldo)
{
    periodo();
    apuracao();
    // Five rows, of which the note counts three: the 2 can come only from 199, the one code
    // written twice, and the 1 from 99. Codes 5 and 300 enter no count.
    for (int c : {199, 199, 99, 5, 300})
        ajuste(c);
    // Three obligations on one date are one cell; 27 dates in all, written latest first.
    for (int i = 26; i >= 0; --i)
        obrigacao(QDate(2015, 4, 1).addDays(i), "1.50");
    // With the 1.50 already written for 3 April these make 1.50 + 2.25 + 3.25 = 7.00, the amount
    // expected in the third cell.
    obrigacao(QDate(2015, 4, 3), "2.25");
    obrigacao(QDate(2015, 4, 3), "3.25");
    auto d = documento(QStringLiteral("raipi_ajustes.pdf"));
    TfrmRelRegApuracaoIPI &sai = d->sai();
    EXPECT_EQ(sai.NotaAjuste(1),
              QStringLiteral("- LANÇAMENTOS DE AJUSTE:1 OUTROS CRÉDITOS,0 ESTORNOS DE DÉBITO,2 OUTROS DÉBITOS,"));
    EXPECT_EQ(sai.NotaAjuste(2),
              QStringLiteral("0ESTORNOS DE CRÉDITO, 0 RESSARCIMENTOS DE CRÉDITO E 0 DEDUÇÕES."));
    EXPECT_EQ(sai.NotaAjuste(3),
              QStringLiteral("- OBS.: HÁ 0 OBSERVAÇÕES NOS LANÇAMENTOS DE AJUSTE DA APURAÇÃO DO IPI."));
    // The grid has 25 cells, filled by ascending date although the rows were written in descending
    // order. With 1 to 27 April present, the last cell is the 25th.
    ASSERT_EQ(d->livro().Distribuicao().size(), 25u);
    EXPECT_EQ(sai.rotulo(QStringLiteral("lblDia1")), QStringLiteral("01"));
    EXPECT_EQ(sai.rotulo(QStringLiteral("lblIpi1")), QStringLiteral("1,50"));
    EXPECT_EQ(sai.rotulo(QStringLiteral("lblDia3")), QStringLiteral("03"));
    EXPECT_EQ(sai.rotulo(QStringLiteral("lblIpi3")), QStringLiteral("7,00"));
    EXPECT_EQ(sai.rotulo(QStringLiteral("lblDia25")), QStringLiteral("25"));
    EXPECT_EQ(d->livro().Distribuicao().back().Vencimento, QDate(2015, 4, 25));
    // The 26th and 27th dates have no cell.
    EXPECT_EQ(sai.rotulo(QStringLiteral("lblDia26")), QString());
    // The adjustment counts and the grid print; the counts are not amounts.
    const QString p3 = semEspacos(textoPdf(d->Pdf, 3));
    EXPECT_TRUE(p3.contains(QStringLiteral("LANÇAMENTOSDEAJUSTE:1OUTROSCRÉDITOS,0ESTORNOSDEDÉBITO,2OUTROSDÉBITOS,")));
    EXPECT_TRUE(p3.contains(QStringLiteral("7,00")));
}

TEST_F(LivroApuracaoIPI, SoOPeriodoMaisAntigoApareceEmTodaParte)
{
    // Databases made before one IPI period per movement was enforced may hold two.
    const auto ddl = [](const QString &pSql) {
        trabalho::TTransacao tr(dm().sqlCon);
        trabalho::TComando(dm().sqlCon).executa(pSql);
        tr.confirma();
    };
    // These unique indexes allow one period and one apuração per movement, so the second set of
    // rows could not be inserted while they exist.
    for (const char *i : {"UNQ_T390_MOVIMENTO", "UNQ_T396_MOVIMENTO"})
        ddl(QStringLiteral("drop index %1").arg(QLatin1String(i)));
    // Puts the indexes back from a destructor, so it also happens when the test is left early; the
    // other tests share this database. It is declared before the document, which is therefore
    // destroyed first.
    struct Refaz
    {
        std::function<void()> f;
        ~Refaz() { f(); }
    } refaz{[&] {
        // The rows must go before the indexes are created: a unique index cannot be built while
        // the movement has two periods.
        limpa();
        ddl(QStringLiteral("create unique index UNQ_T390_MOVIMENTO on T390_IPIPERIODOAPURACAO (T000_MOVIMENTO)"));
        ddl(QStringLiteral("create unique index UNQ_T396_MOVIMENTO on T396_IPIAPURACAO (T000_MOVIMENTO)"));
    }};
    // The later period has the lower sequence and is written first.
    periodo(3, "2015-03-16");
    // The amounts of the later period differ from those of the earlier one in each table, so a
    // query that forgets to filter by period is seen in the label it feeds.
    cfop(1101, "999.00", "9.00", 3);
    total(4, "999.00", 3);
    apuracao(3, 10);
    ajuste(199, 3);
    obrigacao(QDate(2015, 4, 20), "99.00", 3);
    periodo(kSequencial, "2015-03-01");
    cfop(1102, "111.00");
    total(4, "111.00");
    apuracao();
    ajuste(99);
    obrigacao(QDate(2015, 4, 10), "11.00");
    auto d = documento(QStringLiteral("raipi_dois_periodos.pdf"));
    // The start date decides: 1 March wins over 16 March, although that period has sequence 3
    // against 7 and was written first.
    EXPECT_EQ(d->livro().SequencialApuracao(), kSequencial);
    EXPECT_EQ(d->ent().rotulo(QStringLiteral("qr_CfopEst1")), QStringLiteral("1102"));
    EXPECT_EQ(d->ent().rotulo(QStringLiteral("qr_CfopEst2")), QString());
    EXPECT_EQ(d->ent().rotulo(QStringLiteral("qr_ValContTotGeral")), QStringLiteral("111,00"));
    EXPECT_EQ(d->ent().rotulo(QStringLiteral("qr_EntNac")), QStringLiteral("1,01"));
    EXPECT_EQ(d->sai().rotulo(QStringLiteral("qrlAjuste199")), QStringLiteral("0"));
    EXPECT_EQ(d->sai().rotulo(QStringLiteral("qrlAjuste99")), QStringLiteral("1"));
    EXPECT_EQ(d->sai().rotulo(QStringLiteral("lblDia1")), QStringLiteral("10"));
    EXPECT_EQ(d->sai().rotulo(QStringLiteral("lblIpi1")), QStringLiteral("11,00"));
    EXPECT_EQ(d->sai().rotulo(QStringLiteral("lblDia2")), QString());
    for (int p = 2; p <= 3; ++p) {
        const QString t = textoPdf(d->Pdf, p);
        EXPECT_FALSE(t.contains(QStringLiteral("999,00"))) << p;
        EXPECT_FALSE(t.contains(QStringLiteral("99,00"))) << p;
    }
}

TEST_F(LivroApuracaoIPI, CabecalhoComCnpjOuCpfEInscricao)
{
    const auto valor = [](const char *pColuna) {
        return trabalho::TComando(dm().sqlCon)
            .valor(QStringLiteral("select %1 from T101_IDENTIFICACAO where T000_MOVIMENTO = :M")
                       .arg(QLatin1String(pColuna)),
                   {{"M", FbValue(movimento())}})
            .toText();
    };
    // The original values are kept because this test changes the identification row, which limpa
    // does not restore. The changes are undone at the end.
    const QString uf = valor("T101_UF"), ie = valor("T101_IE").trimmed(), cnpj = valor("T101_CNPJ"),
                  cpf = valor("T101_CPF");
    // The mask below splits the number into seven and two characters, as 123456789 into
    // 1234567-89, which loses nothing only when there are nine. The check comes before the first
    // update, so stopping here leaves the row as it was.
    ASSERT_EQ(ie.size(), 9);
    const auto atualiza = [](const QString &pColuna, const QString &pValor) {
        trabalho::TTransacao tr(dm().sqlCon);
        trabalho::TComando(dm().sqlCon)
            .executa(QStringLiteral("update T101_IDENTIFICACAO set %1 = :V where T000_MOVIMENTO = :M").arg(pColuna),
                     {{"V", FbValue(pValor)}, {"M", FbValue(movimento())}});
        tr.confirma();
    };
    struct Caso
    {
        // The second case has a CNPJ made of one blank, which must count as missing so that the
        // CPF is printed. Its state also differs, and there the registration prints without the
        // hyphen.
        const char *nome, *uf, *cnpj, *cpf;
        QString inscricao;
        const char *rotulo, *documento;
    } const casos[] = {
        {"DV com CNPJ", "DV", "12345678000195", "", ie.left(7) + QLatin1Char('-') + ie.right(2), "CNPJ:",
         "12.345.678/0001-95"},
        {"outro estado com CPF", "MS", " ", "12345678909", ie, "CPF:", "123.456.789-09"},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        atualiza(QStringLiteral("T101_UF"), QLatin1String(k.uf));
        atualiza(QStringLiteral("T101_CNPJ"), QLatin1String(k.cnpj));
        atualiza(QStringLiteral("T101_CPF"), QLatin1String(k.cpf));
        auto d = documento();
        for (TfrmRelRegApuracaoIPI *f : {&d->ent(), &d->sai()}) {
            EXPECT_EQ(f->rotulo(QStringLiteral("qrlInscricaoEstadual")), k.inscricao);
            EXPECT_EQ(f->rotulo(QStringLiteral("qrlDocumentoLbl")), QLatin1String(k.rotulo));
            EXPECT_EQ(f->rotulo(QStringLiteral("qrlDocumento")), QLatin1String(k.documento));
        }
    }
    // The checks in the loop are EXPECT and do not leave the function, so these lines run even
    // when one of them fails. Changing one to ASSERT would let the altered header reach the
    // following tests.
    atualiza(QStringLiteral("T101_UF"), uf);
    atualiza(QStringLiteral("T101_CNPJ"), cnpj);
    atualiza(QStringLiteral("T101_CPF"), cpf);
}

//! A page's text with the printing time and the program's version left out.
QString semDataDeImpressao(QString s)
{
    // Each pattern runs from its mark to the end of the line, so whatever shares the line after it
    // is not compared. The saved reference holds the placeholders too, since it is written from
    // text that has been through here.
    s.replace(QRegularExpression(QStringLiteral("imp [^\\n]*")), QStringLiteral("imp <data>"));
    s.replace(QRegularExpression(QStringLiteral("vrS [^\\n]*")), QStringLiteral("vrS <versao>"));
    return s;
}

TEST_F(LivroApuracaoIPI, PaginasDeReferenciaEPdfDoLivro)
{
    periodo();
    for (int c : {1101, 1102, 1103, 2101, 5101, 6101})
        cfop(c, "1234.56");
    // Multiples of the single amount 1234.56: three CFOPs in the first entries block, four in all
    // entries, one in the first exits block and two in all exits.
    total(1, "3703.68");
    total(4, "4938.24");
    total(5, "1234.56");
    total(8, "2469.12");
    apuracao();
    ajuste(199);
    obrigacao(QDate(2015, 4, 25), "16.16");
    auto d = documento(QStringLiteral("raipi.pdf"));
    ASSERT_EQ(d->Plano.quantidadePaginas(), 4);
    // Plan pages are indexed from 0 and PDF pages from 1, so indexes 1 and 2 here are the sheets
    // read below as pages 2 and 3.
    struct Pagina
    {
        int Indice;
        const char *Referencia;
    } const paginas[] = {{1, "golden/apuracao/raipi_entradas.txt"}, {2, "golden/apuracao/raipi_saidas.txt"}};
    for (const Pagina &p : paginas) {
        SCOPED_TRACE(p.Referencia);
        const QString obtido = semDataDeImpressao(d->Plano.textoPagina(p.Indice));
        const QString arquivo = testData(QLatin1String(p.Referencia));
        // With the variable set, the page text is written as the new reference and not compared,
        // so such a run says nothing about whether the text is right.
        if (qEnvironmentVariableIsSet("TAVIR_GRAVA_REFERENCIAS")) {
            QDir().mkpath(QFileInfo(arquivo).absolutePath());
            QFile g(arquivo);
            ASSERT_TRUE(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
            g.write(obtido.toUtf8());
        } else {
            QFile g(arquivo);
            ASSERT_TRUE(g.open(QIODevice::ReadOnly))
                << "reference missing: " << arquivo.toStdString()
                << "\nto create it: TAVIR_GRAVA_REFERENCIAS=1 ctest --test-dir build -R PaginasDeReferenciaEPdfDoLivro";
            EXPECT_EQ(obtido.toStdString(), QString::fromUtf8(g.readAll()).toStdString());
        }
    }

    // The PDF: four pages, the registers A4 landscape, sheets 1/4 to 4/4, the closing sentence.
    const QString info = executa(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                             QStringLiteral("-l"), QStringLiteral("4"), d->Pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+4\\b")))) << info.toStdString();
    // A4 is 297 x 210 mm, about 841.89 x 595.28 points; the pattern accepts 841 or 842, with or
    // without decimals. The width coming first is what makes it landscape.
    for (int p : {2, 3})
        EXPECT_TRUE(info.contains(QRegularExpression(
            QStringLiteral("Page\\s+%1 size:\\s+84[12](\\.\\d+)? x 595(\\.\\d+)? pts \\(A4\\)").arg(p))))
            << p << info.toStdString();
    for (int p = 1; p <= 4; ++p)
        EXPECT_TRUE(textoPdf(d->Pdf, p).contains(QStringLiteral("%1/4").arg(p))) << p;
    EXPECT_TRUE(semEspacos(textoPdf(d->Pdf, 1)).contains(semEspacos(TLivroApuracaoIPI::kNomeLivro)));
    EXPECT_TRUE(semEspacos(textoPdf(d->Pdf, 4))
                    .contains(semEspacos(QStringLiteral("ESTE LIVRO REGISTRO DE APURAÇÃO DO IPI(RAIPI), MODELO 8, "
                                                        "CONTÉM 4 FOLHAS NUMERADAS AUTOMATICAMENTE."))));
    // Every page rendered for review (kept in TAVIR_PASTA_REVISAO when it is set).
    const QString base = (qEnvironmentVariableIsSet("TAVIR_PASTA_REVISAO") ? qEnvironmentVariable("TAVIR_PASTA_REVISAO")
                                                                           : tempDir()) +
                         QStringLiteral("/raipi_revisao");
    // pdftoppm adds the page number to the base name, padded to the digits of the page count. With
    // four pages it is a single digit, as the file names below expect.
    executa(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"), d->Pdf, base});
    for (int p = 1; p <= 4; ++p) {
        const QImage img(base + QStringLiteral("-%1.png").arg(p));
        EXPECT_FALSE(img.isNull()) << p;
        if (p == 2 || p == 3) {
            EXPECT_GT(img.width(), img.height()) << p;
        }
    }
}

//! The rows a register page prints, read back from its labels in the writer's fields.
TLinhasMemoria linhasImpressas(const TfrmRelRegApuracaoIPI &f, int pLinhas)
{
    const QStringList colunas = TColunasRegApuracaoIPI::cinco(f.Saidas());
    // Turns a printed amount back into cents: 1.900,00 loses its thousands dot and becomes 190000.
    // A hidden label is empty and counts as zero, the same value the row starts with.
    const auto centavos = [&](const QString &pRotulo) -> qint64 {
        QString t = f.rotulo(pRotulo);
        return t.isEmpty() ? 0 : visao::centavosDeTexto(t.remove(QLatin1Char('.')));
    };
    TLinhasMemoria m;
    for (int i = 0; i < pLinhas; ++i) {
        // Cell 0 holds the code, cells 1 to 5 the amounts of a CFOP row and cells 6 to 10 those of
        // an other-CFOP row. A row fills one of the two groups and leaves the other at zero.
        TLinhasMemoria::TLinha l(11, QVariant(qint64(0)));
        l[0] = QStringLiteral("ALFA");
        // Each block takes 11 rows: i = 9 gives block 1, position 10, its other-CFOP row; i = 21
        // gives block 2, position 11, its subtotal; i = 33 gives block 4, which is past the CFOP
        // blocks.
        const int g = i / 11 + 1, k = i % 11 + 1;
        if (g <= 3) {
            const QString parte = TfrmRelRegApuracaoIPI::bloco(g);
            if (k <= 9) {
                const QString n = parte + QString::number(k);
                if (!f.rotulo(QStringLiteral("qr_Cfop") + n).isEmpty())
                    l[0] = f.rotulo(QStringLiteral("qr_Cfop") + n);
                for (int c = 0; c < 5; ++c)
                    l[size_t(1 + c)] = centavos(QStringLiteral("qr_") + colunas[c] + n);
            } else if (k == 10) {
                for (int c = 0; c < 5; ++c)
                    l[size_t(6 + c)] = centavos(QStringLiteral("qr_") + colunas[c] + parte + QStringLiteral("Cdg"));
            }
        }
        // Subtotal, total and summary rows are appended too, with zero amounts, so that the row
        // positions match those of the register. The payload has no place for their amounts, so
        // leaving them at zero does not change it.
        m.Append(std::move(l));
    }
    return m;
}

// Checks the payload in three steps: the one made while preparing the book has the expected size,
// the writer run over the amounts read from the labels yields the same text, and the symbol
// decoded from the PDF contains it. Page, payload and symbol must therefore agree.
TEST_F(LivroApuracaoIPI, SimboloDeCadaPaginaEhACargaDasLinhasImpressas)
{
    periodo();
    for (int c = 1101; c <= 1112; ++c)
        cfop(c, "100.00");
    for (int c : {5101, 5102, 6101})
        cfop(c, "250.50", "25.05");
    total(1, "1200.00");
    apuracao();
    gera();
    auto d = documento(QStringLiteral("raipi_simbolos.pdf"));
    ASSERT_EQ(d->Plano.quantidadePaginas(), 4);
    struct Pagina
    {
        TfrmRelRegApuracaoIPI *Form;
        int Pagina, Linhas;
    } const paginas[] = {{&d->ent(), 2, 36}, {&d->sai(), 3, 35}};
    for (const Pagina &p : paginas) {
        SCOPED_TRACE(p.Pagina);
        TCodBarDados &cargas = p.Form->RodapeRelatorio().cdsCodBarDados();
        ASSERT_EQ(cargas.RecordCount(), 1);
        EXPECT_EQ(cargas.Linhas()[0].CODPAGINA, 1);
        // Taken as a separate string because the record it comes from is cleared before the writer
        // runs again.
        const QString carga = cargas.Linhas()[0].DADOSCOMPACTADOS;
        // Header (81), 27 CFOP rows and 3 other-CFOP rows of five amounts (10 digits), 27 CFOPs.
        EXPECT_EQ(carga.size(), 81 + 30 * 5 * 10 + 27 * 4);
        // The writer over the rows as printed gives the same payload.
        cargas.Clear();
        // Read from the labels and not from the register's own rows, so a label that prints a
        // wrong amount makes the payloads differ.
        const TLinhasMemoria impressas = linhasImpressas(*p.Form, p.Linhas);
        TGeradorCodBarras g;
        if (p.Form->Saidas())
            g.GeraCodigoDeBarrasRelIPIRegSaiAqui(0, impressas, p.Form->RodapeRelatorio());
        else
            g.GeraCodigoDeBarrasRelIPIRegEntAqui(0, impressas, p.Form->RodapeRelatorio());
        // The list was emptied above, so the single record is the one just written and the
        // comparison is not made with the old one.
        ASSERT_EQ(cargas.RecordCount(), 1);
        EXPECT_EQ(cargas.Linhas()[0].DADOSCOMPACTADOS, carga);
        // The real payload is drawn, not the footer's filler.
        const std::vector<QByteArray> lidos = simbolosDaPagina(d->Pdf, p.Pagina);
        ASSERT_EQ(lidos.size(), 1u);
        EXPECT_EQ(QString::fromLatin1(lidos[0]), carga);
    }
    // The codes close the payload, four digits for each of the 27 CFOP rows, so the last 108
    // characters begin with the first block: 1101, 1102, 1103.
    const QString cfops =
        d->ent().RodapeRelatorio().cdsCodBarDados().Linhas()[0].DADOSCOMPACTADOS.right(27 * 4);
    EXPECT_TRUE(cfops.startsWith(QStringLiteral("110111021103"))) << cfops.toStdString();
}

} // namespace
} // namespace tavir::test
