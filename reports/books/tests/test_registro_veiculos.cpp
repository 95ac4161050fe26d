// The vehicle register over a real period of the report fixture with the movements each case
// needs: the vehicle not yet sold, the participants' masks, the blank zeros, the participants
// list, the sheet numbers against the closing sentence, and a full page's payload against the
// symbol's capacity.

#include "reports/books/registro_veiculos.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/field.h"
#include "reports/books/tests/pdf_livro_teste.h"
#include "reports/engine/relatorio.h"
#include "reports/engine/tests/verificacao_plano.h"
#include "reports/engine/simbolo_pdf417.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavir::test {
namespace {

// Holds the database that the RegistroVeiculos tests share, with one company and one individual as
// participants and one municipality in the combo list. Tests add movements through veiculo, and
// limpaVeiculos takes them out before the next test, while the participants stay for the whole
// suite.
class AmbienteVeiculos
{
public:
    void prepara()
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + QStringLiteral("/veiculos"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        movimento = fixture::importaGuardado(*fixture, fixture::arquivoRegistrosMarco2015(testDataDir()));
        fixture->abre(movimento);
        combos = std::make_unique<TDMCombos>(&fixture->dm());
        combos->DataModuleCreate();
        // The movements store the municipality as code 3550308; this entry supplies the name SAO
        // PAULO that the left page prints for it.
        if (TMemData *l = combos->Lista(QStringLiteral("mdtMunicipio"))) {
            l->Append();
            l->FieldByName(QStringLiteral("CODMUNICIPIO")).setAsInteger(3550308);
            l->FieldByName(QStringLiteral("DESCRICAO")).setAsString(QStringLiteral("SAO PAULO"));
            l->Post();
        }
        // One participant has just a CNPJ and the other just a CPF, so the tests can see which
        // mask the register picks for each.
        participante("VEND_PJ", "11222333000181", "", "LOJA VENDEDORA");
        participante("COMP_PF", "", "12345678909", "FULANO COMPRADOR");
    }
    void encerra()
    {
        // The combos point into the fixture's data module and must go first.
        combos.reset();
        fixture.reset();
    }
    // Unlike its counterpart for the printing register, this one binds nothing by itself: each
    // caller passes :M along with the rest.
    void executa(const QString &pSql, trabalho::Parametros pParametros)
    {
        TDM &dm = fixture->dm();
        trabalho::TTransacao tr(dm.sqlCon);
        trabalho::TComando(dm.sqlCon).executa(pSql, pParametros);
        tr.confirma();
    }
    // Takes its key from the counter shared with veiculo, so the first participant gets 71001. The
    // counter is not reset when the movements are deleted, so keys are not reused.
    void participante(const char *pCodigo, const char *pCnpj, const char *pCpf, const char *pNome)
    {
        executa(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ, T110_CPF, "
                               "T110_UF) values (:M, :S, :C, :N, :CNPJ, :CPF, 'SP')"),
                {{"M", movimento}, {"S", ++sequencial}, {"C", QString::fromLatin1(pCodigo)}, {"N", QString::fromLatin1(pNome)},
                 {"CNPJ", QString::fromLatin1(pCnpj)}, {"CPF", QString::fromLatin1(pCpf)}});
    }
    // One movement, with defaults for what a test does not care about. The strings are bare
    // pointers that the struct does not own, so they must live until veiculo has run. Designated
    // initialisers have to follow the order of these fields.
    struct TVeiculo
    {
        const char *Placa = "ABC1234";
        const char *Entrada = "COMP_PF";
        // Null means not sold yet: veiculo then stores neither an exit date nor an exit
        // participant.
        const char *Saida = nullptr;
        // The amount is given in hundredths with scale 2, so numeric(3600000, 2) is 36.000,00.
        FbValue Operacao = FbValue::numeric(0, 2);
        const char *Obs = "0";
        // Day of March 2015 on which the vehicle enters, from 1 to 31; another value would make an
        // invalid QDate.
        int Dia = 5;
    };
    // Inserts the movement with the vehicle data, the 35000.00 value and the two indicators fixed,
    // so the expected texts can be written out in the tests. A sold vehicle leaves on 20 March,
    // whatever its entry day.
    void veiculo(const TVeiculo &v)
    {
        executa(QStringLiteral("insert into T409_VEICULOMOVIMENTACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T409_DT_ENTR, T409_IND_PROP, "
                               "T409_COD_PART_ENT, T409_UF, T409_COD_MUN, T409_ID_VEIC, T409_MARCA, T409_MODELO, T409_ANO, T409_DESCR, "
                               "T409_CHASSI, T409_MOTOR, T409_VL_VEIC, T409_IND_NEG, T409_DT_SAID, T409_COD_PART_SAI, T409_VL_OPER, "
                               "T409_COD_INF_OBS) values (:M, :S, :DE, 1, :E, 'SP', 3550308, :P, 'MARCA X', 'MODELO Y', 2014, 'PRATA', "
                               "'9BWZZZ377VT004251', 'MOT123', 35000.00, 0, :DS, :SAI, :OP, :OBS)"),
                {{"M", movimento}, {"S", ++sequencial}, {"DE", QDate(2015, 3, v.Dia)}, {"E", QString::fromLatin1(v.Entrada)},
                 {"P", QString::fromLatin1(v.Placa)}, {"DS", v.Saida ? FbValue(QDate(2015, 3, 20)) : FbValue()},
                 {"SAI", v.Saida ? FbValue(QString::fromLatin1(v.Saida)) : FbValue()}, {"OP", v.Operacao},
                 {"OBS", QString::fromLatin1(v.Obs)}});
    }
    void limpaVeiculos() { executa(QStringLiteral("delete from T409_VEICULOMOVIMENTACAO where T000_MOVIMENTO = :M"), {{"M", movimento}}); }

    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    std::unique_ptr<TDMCombos> combos;
    int movimento = 0;
    int sequencial = 71000;
};

// Fixture of the vehicle tests. They share one environment, and each test starts from a period
// without movements and with the footer state reset.
class RegistroVeiculos : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteVeiculos>::obtem(); }
    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        fx().limpaRodape(ambiente->movimento);
        ambiente->limpaVeiculos();
    }
    static fixture::TFixtureRelatorios &fx() { return *ambiente->fixture; }

    struct TDocumento
    {
        TRelatorio Livro;
        TRelatorioComposto Composto;
        TPlanoRelatorio Plano;
        QString Pdf;
    };
    // Runs the register from Prepara to the rendered PDF. The callback refers to pLivro and to the
    // heap object p, so the register must live as long as the document; tests declare it first.
    std::unique_ptr<TDocumento> documento(TRegistroVeiculosSemJanela &pLivro, const QString &pPdf)
    {
        auto d = std::make_unique<TDocumento>();
        pLivro.Prepara();
        pLivro.montaRelatorio(d->Livro);
        TDocumento *p = d.get();
        d->Composto.OnAddReports = [&pLivro, p](TRelatorioComposto &c) { pLivro.compoe(c, p->Livro); };
        d->Plano = d->Composto.prepara();
        d->Pdf = tempDir() + QLatin1Char('/') + pPdf;
        renderizaPDF(d->Plano, d->Pdf);
        return d;
    }
    // A fresh register for each call, borrowing the data module and the combos that the shared
    // environment owns.
    std::unique_ptr<TRegistroVeiculosSemJanela> livro() { return std::make_unique<TRegistroVeiculosSemJanela>(&fx().dm(), ambiente->combos.get()); }

    static inline AmbienteVeiculos *ambiente = nullptr;
};

TEST_F(RegistroVeiculos, VeiculoSemSaidaMascarasEZerosEmBranco)
{
    // Not sold yet: no exit participant.
    ambiente->veiculo({.Placa = "SEMSAI1", .Entrada = "COMP_PF"});
    // Sold to the individual, with an operation value and an observation.
    ambiente->veiculo({.Placa = "VENDID2", .Entrada = "VEND_PJ", .Saida = "COMP_PF", .Operacao = FbValue::numeric(3600000, 2), .Obs = "OBS9",
                       .Dia = 6});
    auto l = livro();
    // Both the entry day, 5 against 6, and the key put SEMSAI1 before VENDID2, so the checks below
    // can index the rows directly.
    auto d = documento(*l, QStringLiteral("veiculos.pdf"));
    const auto &linhas = l->Registro().linhas().Linhas;
    ASSERT_GE(linhas.size(), 2u);
    EXPECT_EQ(linhas[0].PLACA, QStringLiteral("SEMSAI1"));
    EXPECT_TRUE(linhas[0].CNPJSAIDA.isEmpty());
    EXPECT_FALSE(linhas[0].DATASAIDA.isValid());
    EXPECT_EQ(linhas[0].PROPRIEDADE, QStringLiteral("Veículo de Terceiros"));
    EXPECT_EQ(linhas[1].TIPONEGOCIO, QStringLiteral("Intermediação de venda"));

    // One sheet of movements is two facing PDF pages: entry data on the left one, page 2, exit
    // data on the right one, page 3. Page 1 is the opening term.
    const QString esq = textoPdf(d->Pdf, 2), dir = textoPdf(d->Pdf, 3);
    EXPECT_TRUE(esq.contains(QStringLiteral("SEMSAI1")));
    EXPECT_TRUE(esq.contains(QStringLiteral("SAO PAULO")));
    EXPECT_TRUE(esq.contains(QStringLiteral("35.000,00")));
    // The individual's CPF through the CPF mask on the entry (left) and exit (right) columns.
    EXPECT_TRUE(esq.contains(QStringLiteral("123.456.789-09")));
    EXPECT_TRUE(esq.contains(QStringLiteral("11.222.333/0001-81")));
    EXPECT_TRUE(dir.contains(QStringLiteral("123.456.789-09")));
    // This is what the CPF would look like if it were forced through the CNPJ mask.
    EXPECT_FALSE(esq.contains(QStringLiteral("12.345.678/909")));
    // A zero operation value and a "0" observation print blank; the others print.
    const QStringList linhasDir = dir.split(QLatin1Char('\n'));
    // Returns the first text line of the right page that holds the fragment, or an empty string
    // when there is none.
    const auto linha = [&](const char *pTrecho) {
        for (const QString &t : linhasDir)
            if (t.contains(QLatin1String(pTrecho)))
                return t;
        return QString();
    };
    // Both vehicles share the description PRATA, so this finds the unsold one because it prints
    // first. The row matters: "0,00" also occurs inside 36.000,00, the value of the sold one.
    const QString semSaida = linha("PRATA");
    EXPECT_FALSE(semSaida.contains(QStringLiteral("0,00"))) << semSaida.toStdString();
    // Looks for a lone 0 at the end of the line, where the observation would stand if its "0" were
    // printed.
    EXPECT_FALSE(semSaida.contains(QRegularExpression(QStringLiteral("\\s0\\s*$")))) << semSaida.toStdString();
    EXPECT_TRUE(dir.contains(QStringLiteral("36.000,00")));
    EXPECT_TRUE(dir.contains(QStringLiteral("OBS9")));

    // The participants list: the individual twice (an entry and an exit), through the CPF mask.
    const TrptRelRegitroVeiculosParticipantes *p = l->Registro().Participantes();
    ASSERT_NE(p, nullptr);
    const auto fulano = std::count_if(p->Linhas().begin(), p->Linhas().end(),
                                      [](const TLinhaParticipanteVeiculo &x) { return x.Nome == QStringLiteral("FULANO COMPRADOR"); });
    EXPECT_EQ(fulano, 2);
    // Three participant lines, two entries and one exit, filled up to the 29 lines of a page.
    EXPECT_EQ(p->Linhas().size(), 29u);
    const QString lista = textoPdf(d->Pdf, 4);
    EXPECT_TRUE(lista.contains(QStringLiteral("PARTICIPANTES")));
    EXPECT_EQ(lista.count(QStringLiteral("123.456.789-09")), 2);
    EXPECT_EQ(lista.count(QStringLiteral("11.222.333/0001-81")), 1);
    // The facing pages count as one sheet: opening term 1, movements 2, participants 3, closing
    // term 4.
    EXPECT_TRUE(lista.contains(QStringLiteral("3/4")));
}

TEST_F(RegistroVeiculos, ListaDeParticipantesVaziaUmaPaginaEmBranco)
{
    // The list is built by itself, without the register; SetUp has already removed the movements,
    // so its single page consists of 29 fillers.
    TrptRelRegitroVeiculosParticipantes p(fx().dm(), QStringLiteral("N"), QString(), QStringLiteral("CNPJ:"), QString(), QStringLiteral("ICMS/IPI"));
    ASSERT_EQ(p.Linhas().size(), 29u);
    for (const TLinhaParticipanteVeiculo &l : p.Linhas()) {
        EXPECT_EQ(l.Tipo, 9);
        // A filler has to print nothing, not a mask without digits.
        EXPECT_TRUE(TrptRelRegitroVeiculosParticipantes::DocumentoImpresso(l).isEmpty());
    }
    EXPECT_EQ(p.Folhas(), 1);
    // And the register without movements has no data.
    auto l = livro();
    // An empty period does not make Prepara fail; it sets RelatorioSemDados, which the caller can
    // test.
    l->Prepara();
    EXPECT_TRUE(l->RelatorioSemDados);
}

TEST_F(RegistroVeiculos, TrintaMovimentosFolhasEFraseDeEncerramento)
{
    for (int i = 0; i < 30; ++i) {
        // The named QByteArray keeps the characters alive through the call, since TVeiculo stores
        // just the pointer.
        const QByteArray placa = QStringLiteral("PL%1").arg(i, 5, 10, QLatin1Char('0')).toLatin1();
        // The remainder keeps the day within the month: the rows with i 28 and 29 enter again on
        // days 1 and 2.
        ambiente->veiculo({.Placa = placa.constData(), .Entrada = "VEND_PJ", .Saida = "COMP_PF", .Dia = 1 + i % 28});
    }
    auto l = livro();
    auto d = documento(*l, QStringLiteral("veiculos30.pdf"));
    // 2 sheets of movements (4 facing pages), 60 participants on 3 pages, and the two terms.
    ASSERT_EQ(l->Registro().Participantes()->Folhas(), 3);
    ASSERT_EQ(d->Plano.quantidadePaginas(), 9);
    verificaRelatorio(d->Plano, QStringLiteral("registro_veiculos"), 1);
    // Facing pages share a sheet number, so 9 pages make 1 + 2 + 3 + 1 = 7 sheets, and 2/7 and 3/7
    // each appear twice below.
    EXPECT_EQ(d->Plano.quantidadeFolhas(), 7);
    const char *folhas[] = {"1/7", "2/7", "2/7", "3/7", "3/7", "4/7", "5/7", "6/7", "7/7"};
    for (int p = 1; p <= 9; ++p)
        EXPECT_TRUE(textoPdf(d->Pdf, p).contains(QLatin1String(folhas[p - 1]))) << p;
    EXPECT_TRUE(textoPdf(d->Pdf, 9).contains(QStringLiteral("CONTÉM 7 FOLHAS")));
    // The right page of the second sheet still has its header.
    EXPECT_TRUE(textoPdf(d->Pdf, 5).contains(QStringLiteral("CHASSI")));
}

TEST_F(RegistroVeiculos, PaginaCheiaEmSimbolosLadoALadoComACargaDaPagina)
{
    for (int i = 0; i < 28; ++i) {
        const QByteArray placa = QStringLiteral("CH%1").arg(i, 5, 10, QLatin1Char('0')).toLatin1();
        // Here each row has its own entry day, from 1 to 28, so their order is fixed and the
        // payload can be rebuilt row by row.
        ambiente->veiculo({.Placa = placa.constData(), .Entrada = "VEND_PJ", .Saida = "COMP_PF", .Dia = 1 + i});
    }
    fx().gravaGeracaoDoMovimento(ambiente->movimento, {.DataHora = QDateTime(QDate(2015, 4, 10), QTime(8, 30, 15))});
    auto l = livro();
    auto d = documento(*l, QStringLiteral("veiculos_capacidade.pdf"));

    // The payloads built by hand from the writer's fields and the rows above: a generated, not
    // transmitted period of March 2015; the left page takes every row but the last one.
    const auto cabecalho = [](int pFolha) {
        // Two zeros, the book 032015, the sheet, the zero date, hour 00, twenty zeros, the empty
        // protocol's 8 + 6 + 4 digits and twenty zeros.
        return QStringLiteral("00032015%1").arg(pFolha, 5, 10, QLatin1Char('0')) + QStringLiteral("18991230") + QString(2 + 20 + 18 + 20, QLatin1Char('0'));
    };
    // The payload numbers the left page 1 and the right page 2, although the two share one printed
    // sheet number. The property and vehicle texts gather in strings of their own because they
    // follow after all the rows.
    QString esquerda = cabecalho(1), direita = cabecalho(2), propriedades, veiculos;
    for (int i = 0; i < 28; ++i) {
        if (i < 27) {
            // One row of the left page is 108 characters: entry date, CNPJ, chassis and engine
            // number each followed by zeros up to 28, then the municipality and 23 zeros. The
            // first row starts with 01032015.
            esquerda += QStringLiteral("%1").arg(1 + i, 2, 10, QLatin1Char('0')) + QStringLiteral("032015") + QStringLiteral("11222333000181") +
                        QStringLiteral("9BWZZZ377VT004251") + QString(11, QLatin1Char('0')) + QStringLiteral("MOT123") + QString(22, QLatin1Char('0')) +
                        QStringLiteral("3550308") + QString(23, QLatin1Char('0'));
            // "Veículo de Terceiros" in capitals, without the blanks and with the accented letter
            // dropped.
            propriedades += QStringLiteral("VECULODETERCEIROS");
        }
        // The vehicle value goes in hundredths over ten digits, 35000.00 as 0003500000, and the
        // 11-digit CPF is filled with zeros on the right to the 14 of a CNPJ.
        direita += QStringLiteral("40") + QStringLiteral("2014") + QStringLiteral("0003500000") + QStringLiteral("20032015") +
                   QStringLiteral("12345678909000") + QStringLiteral("0000000000") + QStringLiteral("00000");
        // Plate, make and model without blanks, then INTE, the first four letters of
        // "Intermediação de venda".
        veiculos += QStringLiteral("CH%1").arg(i, 5, 10, QLatin1Char('0')) + QStringLiteral("MARCAXMODELOYINTE");
    }
    esquerda += propriedades;
    direita += veiculos;
    // Fatal, because the symbol checks further down compare the PDF with these same strings.
    ASSERT_EQ(d->Plano.simboloPagina(1).toStdString(), esquerda.toStdString());
    ASSERT_EQ(d->Plano.simboloPagina(2).toStdString(), direita.toStdString());
    // The left payload has 81 + 27 * 108 + 27 * 17 = 3456 characters, the right one 81 + 28 * 53 +
    // 28 * 24 = 2237.
    EXPECT_GT(esquerda.size(), 3000);
    EXPECT_GT(direita.size(), 2000);

    // Too long for one symbol, each full page prints its payload over symbols side by side, and a
    // reader joining them from left to right gets the payload back.
    EXPECT_TRUE(d->Plano.Avisos.isEmpty()) << d->Plano.Avisos.join(QLatin1Char('\n')).toStdString();
    verificaPaginas(d->Plano, QStringLiteral("registro_veiculos_gerado"), {1, 2});
    gravaFiguraPagina(d->Plano, 1, QStringLiteral("registro_veiculos_simbolos"));
    for (int p = 2; p <= 3; ++p) {
        SCOPED_TRACE(p);
        // The error text would stand on the page if a payload could not be turned into symbols.
        EXPECT_FALSE(d->Plano.textoPagina(p - 1).contains(textoErroSimbolo()));
        // Page 2 of the PDF is the left page and page 3 the right one, one more than their indexes
        // in the plan.
        EXPECT_EQ(cargaDaPagina(d->Pdf, p).toStdString(), (p == 2 ? esquerda : direita).toStdString());
    }
    // The participants list's footer reads the generation of the open period's obligation, and
    // its page carries no payload.
    const QString lista = d->Plano.textoPagina(3);
    EXPECT_TRUE(lista.contains(QStringLiteral("PARTICIPANTES")));
    EXPECT_TRUE(lista.contains(QStringLiteral("ger 10/04/2015 * 08:30:15"))) << lista.toStdString();
    EXPECT_FALSE(lista.contains(QStringLiteral("RASCUNHO SEM VALOR FISCAL")));
    EXPECT_TRUE(d->Plano.simboloPagina(3).isEmpty());
}

} // namespace
} // namespace tavir::test
