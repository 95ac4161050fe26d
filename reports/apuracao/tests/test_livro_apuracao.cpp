// The ICMS apuração book over a real period of the report fixture: CFOP groups (more than nine,
// exactly nine, none), totals and apuração lines into the two print datasets, the thousand mode,
// the blanking of zero lines, the adjustment counts, and the four sheets read back from the PDF
// with each middle sheet's symbol decoded from its picture.

#include "reports/apuracao/frm_rel_reg_apuracao_icms.h"
#include "reports/apuracao/livro_apuracao.h"
#include "reports/books/base_livro.h"
#include "reports/books/gerador_cod_barras.h"
#include "reports/books/tests/pdf_livro_teste.h"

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

#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace tavir::test {
namespace {

//! The book over the bare book base, as its window holds it.
class TLivroApuracaoTeste final : public TBaseLivro
{
public:
    // The base is complete before livro is built on it, and configuraBase runs in the body, when
    // both exist. The member therefore has to be initialised with *this and not before the base.
    TLivroApuracaoTeste(TDM *pDM, TDMCombos *pCombos) : TBaseLivro(pDM, pCombos), livro(*this, pDM, pCombos)
    {
        livro.configuraBase();
    }
    TLivroApuracaoICMS livro;
    void Geracao(QString &Campo, QString &Valor, QString &Indice) override { livro.Geracao(Campo, Valor, Indice); }
    void GeracaoCdgBarra() override {}
    void montaRelatorio(TRelatorio &) override {}
    // The sheets come from the composite alone, so the single report passed along is ignored and
    // montaRelatorio above stays empty.
    void compoe(TRelatorioComposto &c, TRelatorio &) override { livro.compoe(c); }
};

QString semEspacos(QString s)
{
    // Text read back from a PDF can have blanks or line breaks between neighbouring labels; with
    // all of them removed, a phrase printed by several labels can be searched as one string.
    return s.remove(QRegularExpression(QStringLiteral("\\s+")));
}

class AmbienteApuracao
{
public:
    void prepara()
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + QStringLiteral("/apuracao"),
                                                                QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        movimento = fixture::importaGuardado(*fixture, fixture::arquivoRegistrosMarco2015(testDataDir()));
        fixture->abre(movimento);
        combos = std::make_unique<TDMCombos>(&fixture->dm());
        combos->DataModuleCreate();
    }
    void encerra()
    {
        // The combos hold on to the fixture's data module, so the order is the reverse of prepara.
        combos.reset();
        fixture.reset();
    }
    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    std::unique_ptr<TDMCombos> combos;
    int movimento = 0;
};

//! A CFOP of the fixture: its T384 rows' accounting values and the base, ICMS, exempt and
//! other amounts of each row.
struct TCfop
{
    int Codigo;
    // One entry for each T384 row of the code; its position becomes the row's T384_IND_IMUN.
    std::vector<const char *> Contabil;
    const char *Base = "0";
};

// Entries: 12 CFOPs in group 1 (1105 in three rows, 1103 without description), exactly 9 in
// group 2, none in group 3. Exits: 10 CFOPs in group 6, the tenth with accounting value 0 and a
// base of 50,00.
const std::vector<TCfop> kCfops = {
    {1101, {"100.00"}},
    {1102, {"1200.00"}},
    {1103, {"300.00"}},
    {1104, {"1100.00"}},
    {1105, {"500.00", "300.00", "200.00"}},
    {1106, {"200.00"}},
    {1107, {"900.00"}},
    {1108, {"800.00"}},
    {1109, {"700.00"}},
    {1110, {"600.00"}},
    {1111, {"1300.00"}},
    {1112, {"50.00"}},
    {2101, {"11.00"}},
    {2102, {"12.00"}},
    {2103, {"13.00"}},
    {2104, {"14.00"}},
    {2105, {"15.00"}},
    {2106, {"16.00"}},
    {2107, {"17.00"}},
    {2108, {"18.00"}},
    {2109, {"19.00"}},
    {5101, {"1000.00"}},
    {6101, {"10.00"}},
    {6102, {"20.00"}},
    {6103, {"30.00"}},
    {6104, {"40.00"}},
    {6105, {"50.00"}},
    {6106, {"60.00"}},
    {6107, {"70.00"}},
    {6108, {"80.00"}},
    {6109, {"90.00"}},
    {6110, {"0.00"}, "50.00"},
};

class LivroApuracao : public ::testing::Test
{
protected:
    // The database is imported once for the suite, so whatever a test writes stays there until
    // limpa or the test itself takes it out.
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteApuracao>::obtem(); }

    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        ASSERT_NE(ambiente->movimento, 0);
        fx().limpaRodape(ambiente->movimento);
        // limpa removes the apuração rows of the test before; without it their amounts would add
        // to the sums of this one.
        limpa();
    }

    static fixture::TFixtureRelatorios &fx() { return *ambiente->fixture; }
    static TDM &dm() { return fx().dm(); }
    static int movimento() { return ambiente->movimento; }

    static void sql(const QString &pSql)
    {
        // Each statement is committed by itself, so the book prepared afterwards finds the rows
        // stored.
        trabalho::TTransacao tr(dm().sqlCon);
        trabalho::TComando(dm().sqlCon).executa(pSql);
        tr.confirma();
    }

    static bool temColuna(const QString &pTabela, const QString &pColuna)
    {
        // The system tables pad their names with blanks, hence the trim on the column name.
        return trabalho::TComando(dm().sqlCon)
            .existe(QStringLiteral(
                        "select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :T and trim(RDB$FIELD_NAME) = :C"),
                    {{"T", FbValue(pTabela)}, {"C", FbValue(pColuna)}});
    }

    //! Inserts a row; the row-number columns the table has are numbered here.
    void insere(const QString &pTabela, QStringList pColunas, QStringList pValores)
    {
        // The values are pasted into the statement as they come, so callers quote texts and dates
        // themselves.
        pColunas.prepend(QStringLiteral("T000_MOVIMENTO"));
        pValores.prepend(QString::number(movimento()));
        for (const char *c : {"T001_SEQUENCIAL", "T002_1_INCREMENTO", "T002_2_INCREMENTO"}) {
            const QString coluna = QLatin1String(c);
            // A column the caller has already given is left alone, which is how the observations
            // set their own T001_SEQUENCIAL; a column the table lacks is skipped.
            if (!pColunas.contains(coluna) && temColuna(pTabela, coluna)) {
                pColunas << coluna;
                // T001_SEQUENCIAL is the fixed 7 for every row, while the increments take the next
                // counter value: the first row of a test with both increment columns gets 101 and
                // 102.
                pValores << QString::number(coluna == QLatin1String("T001_SEQUENCIAL") ? kSequencial : ++m_contador);
            }
        }
        sql(QStringLiteral("insert into %1 (%2) values (%3)")
                .arg(pTabela, pColunas.join(QLatin1Char(',')), pValores.join(QLatin1Char(','))));
    }

    void limpa()
    {
        // One movement serves the whole suite, so the deletes are limited to its rows. Tests with
        // several cases call this again between them, as SetUp runs only once for each test.
        for (const char *t : {"T386_ICMSAJUSTEAPURACAO", "T388_ICMSAPURACAO", "T385_ICMSVALORENTRADASAIDA",
                              "T384_ICMSVALORCFOP", "T382_ICMSPERIODOAPURACAO", "T116_OBSERVACAO"})
            sql(QStringLiteral("delete from %1 where T000_MOVIMENTO = %2").arg(QLatin1String(t)).arg(movimento()));
    }

    //! The apuração period alone.
    void periodo()
    {
        insere(QStringLiteral("T382_ICMSPERIODOAPURACAO"),
               {QStringLiteral("T382_DT_INI"), QStringLiteral("T382_DT_FIN")},
               {QStringLiteral("'2015-03-01'"), QStringLiteral("'2015-03-31'")});
    }

    void cfop(int pCodigo, const char *pContabil, const char *pBase, int pImune = 0)
    {
        // ICMS, exempt and other amounts are fixed at 1,00, 2,00 and 3,00, so a sum tells how many
        // rows went into it: 3,00 of ICMS means three rows.
        insere(QStringLiteral("T384_ICMSVALORCFOP"),
               {QStringLiteral("T384_CFOP"), QStringLiteral("T384_IND_IMUN"), QStringLiteral("T384_VL_CONT"),
                QStringLiteral("T384_VL_BC_ICMS"), QStringLiteral("T384_VL_ICMS"), QStringLiteral("T384_VL_ISNT_ICMS"),
                QStringLiteral("T384_VL_OUT_ICMS")},
               {QString::number(pCodigo), QString::number(pImune), QLatin1String(pContabil), QLatin1String(pBase),
                QStringLiteral("1.00"), QStringLiteral("2.00"), QStringLiteral("3.00")});
    }

    void total(int pIndicador, const char *pContabil)
    {
        // The fixed 4,00 to 7,00 differ from the amounts in cfop, so a total column shows whether
        // it was read from this table or added up from the CFOP rows.
        insere(QStringLiteral("T385_ICMSVALORENTRADASAIDA"),
               {QStringLiteral("T385_IND_TOT"), QStringLiteral("T385_VL_CONT"), QStringLiteral("T385_VL_BC_ICMS"),
                QStringLiteral("T385_VL_ICMS"), QStringLiteral("T385_VL_ISNT_ICMS"),
                QStringLiteral("T385_VL_OUT_ICMS")},
               {QString::number(pIndicador), QLatin1String(pContabil), QStringLiteral("4.00"), QStringLiteral("5.00"),
                QStringLiteral("6.00"), QStringLiteral("7.00")});
    }

    //! Line n of the apuração holds n,0n (line 16: 16,16).
    void apuracao()
    {
        QStringList c, v;
        // Each of the 22 columns gets an amount of its own, for example 7.07 in T388_VL_07, so a
        // line filled from the wrong column cannot pass unnoticed.
        for (int i = 1; i <= 22; ++i) {
            c << QStringLiteral("T388_VL_%1").arg(i, 2, 10, QLatin1Char('0'));
            v << QStringLiteral("%1.%2").arg(i).arg(i, 2, 10, QLatin1Char('0'));
        }
        insere(QStringLiteral("T388_ICMSAPURACAO"), c, v);
    }

    //! The whole fixture period: CFOPs, totals, apuração lines, adjustments and observations.
    void periodoCompleto()
    {
        periodo();
        // The row index goes in as T384_IND_IMUN and sets the three rows of 1105 apart as 0, 1 and
        // 2.
        for (const TCfop &c : kCfops)
            for (size_t i = 0; i < c.Contabil.size(); ++i)
                cfop(c.Codigo, c.Contabil[i], c.Base, int(i));
        // These totals do not all match the CFOP rows: group 1 of the entries adds up to 8.250,00
        // but is stored as 9.350,00. A book that summed the rows itself would print another
        // subtotal.
        for (const auto &[indicador, valor] : std::vector<std::pair<int, const char *>>{
                 {1, "9350.00"}, {2, "135.00"}, {4, "9485.00"}, {5, "1000.00"}, {8, "1450.00"}})
            total(indicador, valor);
        apuracao();
        // The counts expected on the exits sheet follow from these eleven codes. The five kinds
        // add up to 2 + 1 + 3 + 1 + 2 = 9, so two of the codes count in the total only.
        for (int codigo : {300, 301, 400, 100, 101, 199, 200, 500, 599, 999, 750})
            insere(QStringLiteral("T386_ICMSAJUSTEAPURACAO"),
                   {QStringLiteral("T386_COD_AJ"), QStringLiteral("T386_VL_AJ")},
                   {QString::number(codigo), QStringLiteral("1.00")});
        // T001_SEQUENCIAL is passed here, 1 to 3, so insere does not put its fixed 7 in; the three
        // observations differ in it as well as in their code.
        for (int i = 1; i <= 3; ++i)
            insere(QStringLiteral("T116_OBSERVACAO"),
                   {QStringLiteral("T001_SEQUENCIAL"), QStringLiteral("T116_COD_INF_OBS"), QStringLiteral("T116_TXT")},
                   {QString::number(i), QStringLiteral("'OBS%1'").arg(i), QStringLiteral("'TEXTO'")});
    }

    //! Descriptions for every CFOP of the fixture (lower case) but 1103, which has none.
    static void descricoes()
    {
        TMemData *l = ambiente->combos->Lista(QStringLiteral("mdtCFOP"));
        ASSERT_NE(l, nullptr);
        // The list belongs to the shared combos and may already be open from an earlier test.
        if (!l->Active())
            l->Open();
        // Locate stops at one row, so the search is repeated until no row for 1103 is left.
        while (l->Locate(QStringLiteral("CFOP"), FbValue(1103)))
            l->Delete();
        for (const TCfop &c : kCfops) {
            // A code already in the list keeps its description; only the absent ones are appended.
            // The tests therefore compare with descricao() and not with the text written here.
            if (c.Codigo == 1103 || l->Locate(QStringLiteral("CFOP"), FbValue(c.Codigo)))
                continue;
            l->Append();
            l->FieldByName(QStringLiteral("CFOP")).setAsInteger(c.Codigo);
            l->FieldByName(QStringLiteral("DESCRICAO"))
                .setAsString(QStringLiteral("operação de teste %1").arg(c.Codigo));
            l->Post();
        }
    }

    static QString descricao(int pCodigo)
    {
        TMemData *l = ambiente->combos->Lista(QStringLiteral("mdtCFOP"));
        // Returns the upper-case form, as the book prints it, and an empty string when the code is
        // not listed.
        return l->Locate(QStringLiteral("CFOP"), FbValue(pCodigo))
                   ? l->FieldByName(QStringLiteral("DESCRICAO")).AsString().toUpper()
                   : QString();
    }

    // Stores a generation for the movement. The two tests that look at the symbols call it before
    // they build the document.
    int gera() { return fx().gravaGeracaoDoMovimento(movimento()); }

    struct TDocumento
    {
        // Declared first, the book is destroyed last, after the plan and the composite whose
        // callback points to it.
        std::unique_ptr<TLivroApuracaoTeste> Livro;
        TRelatorio Vazio;
        TRelatorioComposto Composto;
        TPlanoRelatorio Plano;
        QString Pdf;
    };

    std::unique_ptr<TDocumento> documento(const QString &pPdf = {})
    {
        auto d = std::make_unique<TDocumento>();
        d->Livro = std::make_unique<TLivroApuracaoTeste>(&dm(), ambiente->combos.get());
        // The book is prepared before the composite, because compoe is called from within
        // prepara() below and uses the data already loaded.
        d->Livro->Prepara();
        // The callback takes the plain address: it stays the same when the unique_ptr is returned,
        // and the document does not end up owning itself through its own callback.
        TDocumento *p = d.get();
        d->Composto.OnAddReports = [p](TRelatorioComposto &c) { p->Livro->compoe(c, p->Vazio); };
        d->Plano = d->Composto.prepara();
        // Without a file name only the page plan is made, which is enough for tests that read
        // datasets or labels.
        if (!pPdf.isEmpty()) {
            d->Pdf = tempDir() + QLatin1Char('/') + pPdf;
            renderizaPDF(d->Plano, d->Pdf);
        }
        return d;
    }

    static inline AmbienteApuracao *ambiente = nullptr;
    static constexpr int kSequencial = 7;
    // An instance member, so the numbers start again with every test; they do not clash because
    // SetUp has deleted the rows from before.
    int m_contador = 100;
};

//! The dataset's rows of one group (11) or of the last three.
std::vector<const TLinhaRegApuracao *> grupo(const TLinhasRegApuracao &l, int g)
{
    std::vector<const TLinhaRegApuracao *> r;
    // Group 2 covers rows 11 to 21. Group 4 would run to row 43 but is cut at the record count, so
    // with 36 rows it holds 33 to 35. The pointers last only as long as the dataset's vector is
    // unchanged.
    for (int i = (g - 1) * 11; i < std::min(l.RecordCount(), g * 11); ++i)
        r.push_back(&l.Linhas[size_t(i)]);
    return r;
}

TEST_F(LivroApuracao, GruposDeCfopTotaisELinhasDaApuracao)
{
    periodoCompleto();
    descricoes();
    auto d = documento();
    TLivroApuracaoICMS &b = d->Livro->livro;
    const TLinhasRegApuracao &e = b.RelLivroRegEntAqui();
    // Three groups of eleven rows (nine CFOPs, other codes, subtotal) and three closing rows make
    // 36.
    ASSERT_EQ(e.RecordCount(), 36);
    EXPECT_FALSE(b.FlagRelatorioVazio());
    EXPECT_FALSE(dm().FlagRelatorioVazio);
    EXPECT_FALSE(d->Livro->FlagDividir);

    // Group 1: the nine largest in ascending code, the other three summed into other codes.
    const auto g1 = grupo(e, 1);
    // The ranking uses the sum for each code: 1105 enters with 500 + 300 + 200 = 1.000,00. The
    // ninth place goes to 1103 with 300,00, and 1106, 1101 and 1112 are left out. The values are
    // in cents.
    const std::vector<std::pair<const char *, qint64>> nove = {{"1102", 120000}, {"1103", 30000}, {"1104", 110000},
                                                               {"1105", 100000}, {"1107", 90000}, {"1108", 80000},
                                                               {"1109", 70000},  {"1110", 60000}, {"1111", 130000}};
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(g1[size_t(k)]->Qualifica, 1);
        EXPECT_EQ(g1[size_t(k)]->Cfop, QLatin1String(nove[size_t(k)].first));
        EXPECT_EQ(e.valor((k), QStringLiteral("ValCont")), nove[size_t(k)].second);
    }
    // 1105 is three rows: its ICMS is 3 x 1,00, its exempt 3 x 2,00.
    EXPECT_EQ(e.valor(3, QStringLiteral("IcmsCred")), 300);
    EXPECT_EQ(e.valor(3, QStringLiteral("Isenta")), 600);
    // The helper writes no amount for this column, so it has to stay zero next to the others.
    EXPECT_EQ(e.valor(3, QStringLiteral("IcmsFont")), 0);
    EXPECT_TRUE(g1[1]->Nat.isEmpty()) << "1103 has no description";
    EXPECT_EQ(g1[0]->Nat, descricao(1102));
    EXPECT_EQ(g1[0]->Nat, g1[0]->Nat.toUpper());
    // Needed because the comparisons above would also hold for two empty texts.
    EXPECT_FALSE(g1[0]->Nat.isEmpty());
    // Other codes: 1106 + 1101 + 1112.
    EXPECT_EQ(g1[9]->Cfop, kCfopAlfa);
    // 200,00 + 100,00 + 50,00 = 350,00. Three rows went in, so the ICMS is 3 x 1,00 and the other
    // amounts 3 x 3,00.
    EXPECT_EQ(e.valor(9, QStringLiteral("ValContCdg")), 35000);
    EXPECT_EQ(e.valor(9, QStringLiteral("IcmsCredCdg")), 300);
    EXPECT_EQ(e.valor(9, QStringLiteral("OutrasCdg")), 900);
    // The subtotal is the stored T385 row, 9.350,00, not the 8.250,00 of the rows above it;
    // likewise the exempt 6,00 is the one written by total().
    EXPECT_EQ(e.valor(10, QStringLiteral("ValContTot")), 935000);
    EXPECT_EQ(e.valor(10, QStringLiteral("IsentaTot")), 600);

    // Group 2: exactly nine, no filler, other codes all zero.
    const auto g2 = grupo(e, 2);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(g2[size_t(k)]->Cfop, QString::number(2101 + k));
    // Row 20 is the tenth of the second group (11 + 9), the place of its other codes. The row
    // exists even with nothing to sum.
    for (const QString &c : TLeiauteRegApuracao::Entradas().cinco(QStringLiteral("Cdg")))
        EXPECT_EQ(e.valor(20, c), 0) << c.toStdString();
    // Group 3: nine fillers.
    const auto g3 = grupo(e, 3);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(g3[size_t(k)]->Cfop, kCfopAlfa);
        EXPECT_TRUE(g3[size_t(k)]->Nat.isEmpty());
        // Row 22 is where the third group starts, 2 x 11.
        EXPECT_EQ(e.valor(22 + k, QStringLiteral("ValCont")), 0);
    }
    // The last three rows: grand total, credits (01 to 08), debits (09 to 12).
    for (int i = 33; i < 36; ++i)
        EXPECT_EQ(e.Linhas[size_t(i)].Qualifica, 9);
    EXPECT_EQ(e.valor(33, QStringLiteral("ValContTotGeral")), 948500);
    EXPECT_EQ(e.valor(34, QStringLiteral("CredICMSEntAqui")), 101);
    EXPECT_EQ(e.valor(34, QStringLiteral("CredTot")), 707);
    EXPECT_EQ(e.valor(34, QStringLiteral("IcmsCredTotGeral")), 808);
    EXPECT_EQ(e.valor(35, QStringLiteral("DebTot")), 1212);

    const TLinhasRegApuracao &s = b.RelLivroRegSaiAqui();
    ASSERT_EQ(s.RecordCount(), 36);
    EXPECT_EQ(s.Linhas[0].Cfop, QStringLiteral("5101"));
    EXPECT_EQ(s.valor(0, QStringLiteral("IcmsDeb")), 100);
    // 6110 (accounting value 0) is the tenth of group 2.
    EXPECT_EQ(s.valor(20, QStringLiteral("ValContCdg")), 0);
    // The ranking goes by accounting value, so 6110 falls to the other codes and takes its base of
    // 50,00 along.
    EXPECT_EQ(s.valor(20, QStringLiteral("BaseCalcCdg")), 5000);
    // No exits subtotal is stored for this group, so it is zero although its CFOPs add up to
    // 450,00.
    EXPECT_EQ(s.valor(21, QStringLiteral("ValContTot")), 0);
    EXPECT_EQ(s.valor(33, QStringLiteral("ValContTotGeral")), 145000);
    EXPECT_EQ(s.valor(34, QStringLiteral("SaldoCredor")), 1313);
    EXPECT_EQ(s.valor(34, QStringLiteral("IcmsRecolher")), 1616);
    EXPECT_EQ(s.valor(34, QStringLiteral("IcmsSaRecolher")), 1616);
    EXPECT_EQ(s.valor(35, QStringLiteral("IcmsSubsEnt")), 1717);
    EXPECT_EQ(s.valor(35, QStringLiteral("ObrigRecTot")), 2222);
}

TEST_F(LivroApuracao, FolhasImprimemLinhasCfopsEContagens)
{
    periodoCompleto();
    descricoes();
    auto d = documento(QStringLiteral("apuracao.pdf"));
    // An opening term, the entries sheet, the exits sheet and a closing term; only the two middle
    // ones carry figures and a symbol.
    ASSERT_EQ(d->Plano.quantidadePaginas(), 4);
    verificaRelatorio(d->Plano, QStringLiteral("livro_apuracao_icms"), 1);
    TfrmRelRegApuracaoICMS &ent = *d->Livro->livro.frmEntradas();
    TfrmRelRegApuracaoICMS &sai = *d->Livro->livro.frmSaidas();

    // Entries: CFOPs as their four digits, amounts through #,##0.00, the missing description empty.
    EXPECT_EQ(ent.rotulo(QStringLiteral("qr_CfopEst1")), QStringLiteral("1102"));
    // The dataset's 120000 cents become the text with thousand separator and decimal comma only in
    // the form.
    EXPECT_EQ(ent.rotulo(QStringLiteral("qr_ValContEst1")), QStringLiteral("1.200,00"));
    EXPECT_EQ(ent.rotulo(QStringLiteral("qr_CfopEst2")), QStringLiteral("1103"));
    EXPECT_EQ(ent.rotulo(QStringLiteral("qr_NatEst2")), QString());
    EXPECT_EQ(ent.rotulo(QStringLiteral("qr_ValContEstCdg")), QStringLiteral("350,00"));
    // The caption depends on the amounts of its line: it appears for 350,00 and is empty for the
    // second group, checked next.
    EXPECT_EQ(ent.rotulo(QStringLiteral("qrlOutros1")), TfrmRelRegApuracaoICMS::kDemaisCodigos);
    // Group 2's other codes are five zeros: blank; group 3 prints nine blank lines.
    EXPECT_EQ(ent.rotulo(QStringLiteral("qrlOutros2")), QString());
    EXPECT_EQ(ent.rotulo(QStringLiteral("qr_ValContOutCdg")), QString());
    for (int k = 1; k <= 9; ++k)
        for (const char *p : {"qr_CfopExt", "qr_NatExt", "qr_ValContExt", "qr_OutrasExt"})
            EXPECT_EQ(ent.rotulo(QLatin1String(p) + QString::number(k)), QString()) << p << k;
    // Exits: an other-codes line with accounting value 0,00 and a base stays printed.
    EXPECT_EQ(sai.rotulo(QStringLiteral("qrlOutros2")), TfrmRelRegApuracaoICMS::kDemaisCodigos);
    // A line is blanked only when all five amounts are zero, so the base of 50,00 also keeps this
    // 0,00 on paper.
    EXPECT_EQ(sai.rotulo(QStringLiteral("qr_ValContOutCdg")), QStringLiteral("0,00"));
    EXPECT_EQ(sai.rotulo(QStringLiteral("qr_BaseCalcOutCdg")), QStringLiteral("50,00"));
    // A subtotal of five zeros is blank too; the grand total never is.
    EXPECT_EQ(sai.rotulo(QStringLiteral("qrlTotal3")), QString());
    EXPECT_EQ(sai.rotulo(QStringLiteral("qr_ValContExtTot")), QString());
    // Adjustment counts and every observation of the period.
    const std::map<const char *, const char *> contagens = {
        {"qrlOutrosDebitos", "2"}, {"qrlEstornoCreditos", "1"}, {"qrlOutrosCreditos", "3"}, {"qrlEstornoDebitos", "1"},
        {"qrlDeducoes", "2"},      {"qrlTotalAjustes", "11"},   {"qrlTotalObs", "3"}};
    // The map is keyed by pointer and so has no alphabetical order; it is only walked through,
    // never searched.
    for (const auto &[rotulo, valor] : contagens)
        EXPECT_EQ(sai.rotulo(QLatin1String(rotulo)), QLatin1String(valor)) << rotulo;

    // The PDF: sheets 1/4 to 4/4, the closing term's sheet count, the lines where they print.
    const QStringList folhas = {QStringLiteral("1/4"), QStringLiteral("2/4"), QStringLiteral("3/4"),
                                QStringLiteral("4/4")};
    for (int p = 1; p <= 4; ++p)
        EXPECT_TRUE(textoPdf(d->Pdf, p).contains(folhas[p - 1])) << p;
    // The sheet count stands in a label of its own within the sentence, so the phrase is compared
    // without blanks.
    EXPECT_TRUE(semEspacos(textoPdf(d->Pdf, 4)).contains(QStringLiteral("CONTÉM4FOLHAS")));
    const QString p2 = textoPdf(d->Pdf, 2), p3 = textoPdf(d->Pdf, 3);
    EXPECT_TRUE(p2.contains(QStringLiteral("ENTRADAS E AQUISIÇÕES - TOTAL")));
    EXPECT_TRUE(p2.contains(QStringLiteral("9.485,00")));
    EXPECT_TRUE(p2.contains(QStringLiteral("08- VALOR TOTAL DOS CRÉDITOS")));
    EXPECT_TRUE(p2.contains(QStringLiteral("8,08")));
    EXPECT_TRUE(p2.contains(QStringLiteral("1111")));
    // The search covers the whole text of the sheet. A new fixture amount or description
    // containing these four digits would break the check although the CFOP is not printed.
    EXPECT_FALSE(p2.contains(QStringLiteral("1106"))) << "beyond the ninth only in other codes";
    EXPECT_TRUE(p2.contains(descricao(1102)));
    EXPECT_FALSE(p2.contains(QStringLiteral("Livro sem conteudo informado")));
    EXPECT_TRUE(p3.contains(QStringLiteral("SAÍDAS E PRESTAÇÕES - TOTAL")));
    EXPECT_TRUE(p3.contains(QStringLiteral("22,22")));
    EXPECT_TRUE(semEspacos(p3).contains(QStringLiteral("HÁ3OBSERVAÇÕES")));
    EXPECT_TRUE(semEspacos(p3).contains(QStringLiteral("2OUTROSDÉBITOS,1ESTORNOSDECRÉDITO,3OUTROSCRÉDITOS,")));
}

TEST_F(LivroApuracao, SimboloDeCadaFolhaEhACargaDoSeuEscritor)
{
    periodoCompleto();
    descricoes();
    // The generation is stored before the document is built, so the document is prepared over a
    // movement that has one.
    gera();
    auto d = documento(QStringLiteral("apuracao_simbolos.pdf"));
    ASSERT_EQ(d->Plano.quantidadePaginas(), 4);
    struct Folha
    {
        TfrmRelRegApuracaoICMS *Form;
        int Pagina;
        const char *PrimeiroCfop;
    } const folhas[] = {{d->Livro->livro.frmEntradas(), 2, "1102"}, {d->Livro->livro.frmSaidas(), 3, "5101"}};
    for (const Folha &f : folhas) {
        SCOPED_TRACE(f.Pagina);
        // These are the payloads the form's footer noted while the sheet was made; the symbol read
        // from the PDF is compared with them below.
        const auto &cargas = f.Form->RodapeRelatorio().cdsCodBarDados().Linhas();
        // Asserted because the first element is used next; each form has one sheet and so one
        // payload, numbered from 1 within the form.
        ASSERT_EQ(cargas.size(), 1u);
        const QString carga = cargas[0].DADOSCOMPACTADOS;
        EXPECT_EQ(cargas[0].CODPAGINA, 1);
        // Header (81), 210 amounts of ten digits, 27 CFOPs of four.
        EXPECT_EQ(carga.size(), 2289);
        // The CFOPs close the payload: 27 x 4 = 108 digits, after 81 of header and 210 x 10 = 2100
        // of amounts, 2289 in all.
        const QString cfops = carga.right(108);
        EXPECT_TRUE(cfops.startsWith(QLatin1String(f.PrimeiroCfop)));
        // A filler is blank on paper but "0000" in the payload, so the field keeps its width and
        // the length does not depend on the data.
        EXPECT_TRUE(cfops.endsWith(QStringLiteral("0000").repeated(9))) << "group 3 is all fillers";
        // The symbol is decoded from the drawn page, so the comparison covers the encoding and the
        // picture as well as the text.
        const std::vector<QByteArray> lidos = simbolosDaPagina(d->Pdf, f.Pagina);
        ASSERT_EQ(lidos.size(), 1u);
        EXPECT_EQ(QString::fromLatin1(lidos[0]), carga);
    }
    // The entries' second group's other codes follow its ninth CFOP's amounts: all zeros here,
    // the first group's (350,00) after the first group's nine rows.
    const QString carga =
        d->Livro->livro.frmEntradas()->RodapeRelatorio().cdsCodBarDados().Linhas()[0].DADOSCOMPACTADOS;
    // Each row takes 70 digits, seven amounts of ten. The tenth row starts at 81 + 630 = 711, and
    // its first amount is 35000 cents, filled with zeros on the left.
    EXPECT_EQ(carga.mid(81 + 9 * 70, 10), QStringLiteral("0000035000"));
}

TEST_F(LivroApuracao, PeriodoVazioImprimeQuatroFolhasDeZeros)
{
    // Without any apuração row, and with an apuração period and zero rows only.
    for (bool comPeriodo : {false, true}) {
        SCOPED_TRACE(comPeriodo);
        // SetUp cleared the rows only before the first round, so the second has to clear for
        // itself.
        limpa();
        if (comPeriodo) {
            periodo();
            // A total row that holds only zeros must still count as no content.
            insere(QStringLiteral("T385_ICMSVALORENTRADASAIDA"),
                   {QStringLiteral("T385_IND_TOT"), QStringLiteral("T385_VL_CONT"), QStringLiteral("T385_VL_ICMS")},
                   {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0")});
        }
        auto d = documento(QStringLiteral("apuracao_vazio_%1.pdf").arg(comPeriodo));
        EXPECT_TRUE(d->Livro->livro.FlagRelatorioVazio());
        // The result is also passed to the data module's own flag, which has to agree with the
        // book's.
        EXPECT_TRUE(dm().FlagRelatorioVazio);
        ASSERT_EQ(d->Plano.quantidadePaginas(), 4);
        for (int p = 1; p <= 4; ++p)
            EXPECT_TRUE(textoPdf(d->Pdf, p).contains(TLivroApuracaoICMS::kSemConteudo)) << p;
        const TfrmRelRegApuracaoICMS &ent = *d->Livro->livro.frmEntradas();
        // The grand total and the apuração lines print 0,00 even in an empty book, while a CFOP
        // line without data is blank.
        EXPECT_EQ(ent.rotulo(QStringLiteral("qr_ValContTotGeral")), QStringLiteral("0,00"));
        EXPECT_EQ(ent.rotulo(TfrmRelRegApuracaoICMS::rotuloApuracao(0, QStringLiteral("CredICMSEntAqui"))),
                  QStringLiteral("0,00"));
        EXPECT_EQ(ent.rotulo(QStringLiteral("qr_CfopEst1")), QString());
    }
}

// The digest line touched the symbol on both sheets (0 px at 200 dpi) while the books leave 6 to 10.
TEST_F(LivroApuracao, LinhaDoResumoLivreDoSimboloNasDuasFolhas)
{
    periodoCompleto();
    descricoes();
    gera();
    auto d = documento(QStringLiteral("apuracao_folga.pdf"));
    ASSERT_EQ(d->Plano.quantidadePaginas(), 4);
    // Sheets 2 and 3 are the ones with a symbol; the terms have none to measure.
    for (const int p : {2, 3}) {
        SCOPED_TRACE(p);
        const int folga = folgaSobOSimbolo(d->Plano, d->Pdf, p, QStringLiteral("c2D PDF-417"));
        // At 200 dpi, 4 pixels are about half a millimetre of white between the symbol and the
        // line under it.
        EXPECT_GE(folga, 4) << "pixels brancos entre o símbolo e o resumo: " << folga;
    }
}

TEST_F(LivroApuracao, InscricaoDoCabecalhoMascaradaSoParaDV)
{
    const auto valor = [](const char *pColuna) {
        return trabalho::TComando(dm().sqlCon)
            .valor(QStringLiteral("select %1 from T101_IDENTIFICACAO where T000_MOVIMENTO = :M")
                       .arg(QLatin1String(pColuna)),
                   {{"M", FbValue(movimento())}})
            .toText();
    };
    // The state is kept exactly as stored, for the restore at the end, while the registration is
    // trimmed so that its length can be checked.
    const QString uf = valor("T101_UF"), ie = valor("T101_IE").trimmed();
    // The expected mask takes seven digits from the left and two from the right, which covers the
    // number without gap or overlap only when it has nine.
    ASSERT_EQ(ie.size(), 9);
    struct Caso
    {
        const char *uf;
        QString impressa;
    } const casos[] = {{"DV", ie.left(7) + QLatin1Char('-') + ie.right(2)},
                       {"dv ", ie.left(7) + QLatin1Char('-') + ie.right(2)},
                       {"MS", ie}};
    // The case "dv " shows that the state is compared without regard to letter case or trailing
    // blanks; "MS" gets the number without a hyphen.
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.uf);
        // This changes the identification row shared by the suite, which limpa does not touch.
        sql(QStringLiteral("update T101_IDENTIFICACAO set T101_UF = '%1' where T000_MOVIMENTO = %2")
                .arg(QLatin1String(k.uf))
                .arg(movimento()));
        auto d = documento();
        // EXPECT and not ASSERT, so a failed case still goes on to the restore after the loop.
        EXPECT_EQ(d->Livro->livro.frmEntradas()->InscricaoEstadual(), k.impressa);
        EXPECT_EQ(d->Livro->livro.frmSaidas()->InscricaoEstadual(), k.impressa);
        EXPECT_EQ(d->Livro->livro.frmEntradas()->RotuloDocumento(), QStringLiteral("CNPJ:"));
    }
    sql(QStringLiteral("update T101_IDENTIFICACAO set T101_UF = '%1' where T000_MOVIMENTO = %2")
            .arg(uf)
            .arg(movimento()));
}

TEST_F(LivroApuracao, EmpateNaNonaPosicaoSegueOCfop)
{
    // Ten CFOPs of equal accounting value, written from the highest code down: the nine lowest
    // codes get rows, the highest goes to the other codes, whatever order the rows were written in.
    periodo();
    // Written from 7110 down to 7101, so a selection that followed the order of insertion would
    // leave out 7101 and not 7110.
    for (int c = 7110; c >= 7101; --c)
        cfop(c, "5.00", "1.00");
    auto d = documento();
    const TLinhasRegApuracao &s = d->Livro->livro.RelLivroRegSaiAqui();
    // Codes starting with 7 form the third group of the exits, whose rows begin at 22; the other
    // codes follow at 22 + 9 = 31.
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(s.Linhas[size_t(22 + k)].Cfop, QString::number(7101 + k));
    EXPECT_EQ(s.valor(31, QStringLiteral("ValContCdg")), 500);
    EXPECT_EQ(s.valor(31, QStringLiteral("BaseCalcCdg")), 100);
}

TEST_F(LivroApuracao, ModoMilharSobreAsDuasFolhasEOsTermos)
{
    // The limit is 100.000.000,00 itself, and one cent less does not divide. The negative case
    // shows that the size of the amount decides and not its sign.
    struct Caso
    {
        const char *nome;
        const char *valor;
        bool divide;
    } const casos[] = {
        {"100.000.000,00", "100000000.00", true},
        {"99.999.999,99", "99999999.99", false},
        {"negativo", "-500000000.00", true},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        limpa();
        periodo();
        // Only this entry is large. The exits hold small amounts, yet they must be divided too, as
        // one flag governs both sheets and the terms.
        cfop(1101, k.valor, "0.00");
        cfop(5101, "12345.67", "0.00");
        total(1, "23456.78");
        apuracao();
        // The two dividing cases share a file name; each reads its PDF before the next case writes
        // it again.
        auto d = documento(QStringLiteral("apuracao_milhar_%1.pdf").arg(k.divide));
        TLivroApuracaoICMS &b = d->Livro->livro;
        EXPECT_EQ(d->Livro->FlagDividir, k.divide);
        const TLinhasRegApuracao &e = b.RelLivroRegEntAqui(), &s = b.RelLivroRegSaiAqui();
        // Every amount of both datasets, subtotals and apuração lines included.
        EXPECT_EQ(s.valor(0, QStringLiteral("ValCont")), k.divide ? 1234 : 1234567);
        // The division drops the remainder: 2345678 cents become 2345, where rounding would give
        // 2346.
        EXPECT_EQ(e.valor(10, QStringLiteral("ValContTot")), k.divide ? 2345 : 2345678);
        // 707 cents are less than one thousand units and end at zero, without making the book
        // count as empty.
        EXPECT_EQ(e.valor(34, QStringLiteral("CredTot")), k.divide ? 0 : 707);
        EXPECT_EQ(s.valor(35, QStringLiteral("ObrigRecTot")), k.divide ? 2 : 2222);
        for (int p = 1; p <= 4; ++p)
            EXPECT_EQ(textoPdf(d->Pdf, p).contains(TBaseLivro::kValoresDivididos), k.divide) << p;
        EXPECT_FALSE(textoPdf(d->Pdf, 3).contains(TLivroApuracaoICMS::kSemConteudo));
    }
}

} // namespace
} // namespace tavir::test
