// The inventory book over a real period of the report fixture, with the inventory headers and
// items each case writes: the sections it composes, their fillers, subtotals and grand totals,
// the two first sections, the thousand mode and the sheet plan.

#include "reports/books/livro_inventario.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/datamodules/trabalho_sql.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/testsupport/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace tavir::test {
namespace {

class AmbienteInventario
{
public:
    void prepara()
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + QStringLiteral("/inventario"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
        movimento = fixture->importa(fixture::arquivoRegistrosMarco2015(testDataDir()));
        fixture->abre(movimento);
        combos = std::make_unique<TDMCombos>(&fixture->dm());
        combos->DataModuleCreate();
        if (TMemData *l = combos->Lista(QStringLiteral("mdtNCM"))) {
            l->Append();
            l->FieldByName(QStringLiteral("CODIGOALFA")).setAsString(QStringLiteral("84713012"));
            l->FieldByName(QStringLiteral("DESCRICAO")).setAsString(QStringLiteral("MAQUINAS PORTATEIS"));
            l->Post();
        }
        executa(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ, T110_CPF, "
                               "T110_IE, T110_UF) values (:M, 70001, 'INV_PJ', 'DEPOSITO PJ', '11222333000181', null, '123456789', 'MS')"),
                {{"M", movimento}});
        executa(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ, T110_CPF, "
                               "T110_IE, T110_UF) values (:M, 70002, 'INV_PF', 'JOAO DEPOSITARIO', '', '12345678909', '', 'SP')"),
                {{"M", movimento}});
        for (int i = 0; i < 40; ++i)
            executa(QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM) "
                                   "values (:M, :S, :C, :D)"),
                    {{"M", movimento}, {"S", 71000 + i}, {"C", QStringLiteral("INV%1").arg(i, 2, 10, QLatin1Char('0'))},
                     {"D", QStringLiteral("PRODUTO %1").arg(i, 2, 10, QLatin1Char('0'))}});
    }
    void encerra()
    {
        combos.reset();
        fixture.reset();
    }
    void executa(const QString &pSql, trabalho::Parametros pParametros = {})
    {
        TDM &dm = fixture->dm();
        trabalho::TTransacao tr(dm.sqlCon);
        trabalho::TComando(dm.sqlCon).executa(pSql, pParametros);
        tr.confirma();
    }

    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    std::unique_ptr<TDMCombos> combos;
    int movimento = 0;
};

//! An inventory item a case writes (values in cents).
struct TItem
{
    int Tipo = 0;
    int Posse = 0;
    const char *Participante = nullptr;
    //! Empty: a product of the register of its own.
    QString Produto = QString();
    QString Ncm = QStringLiteral("84713012");
    qint64 Valor = 1000;
    qint64 Unitario = 100;
    qint64 Icms = 0;
    int Cabecalho = 1;
};

FbValue v(qint64 c) { return FbValue::numeric(c, 2); }

class LivroInventario : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteInventario>::obtem(); }
    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        ASSERT_NE(ambiente->movimento, 0);
        for (const char *t : {"T555_INVENTARIOTOTALNCM", "T554_INVENTARIOTOTALTIPOITEM", "T553_INVENTARIOTOTALPOSSUIDOR",
                              "T552_INVENTARIODETALHE", "T551_INVENTARIO"})
            ambiente->executa(QStringLiteral("delete from %1 where T000_MOVIMENTO = :M").arg(QLatin1String(t)), {{"M", ambiente->movimento}});
    }
    //! An inventory header (sequence 72000 + n).
    static void cabecalho(int n, int pIndDt, QDate pData = QDate(2014, 12, 31), qint64 pEstoque = 5000)
    {
        ambiente->executa(QStringLiteral("insert into T551_INVENTARIO (T000_MOVIMENTO, T001_SEQUENCIAL, T551_DT_INV, T551_IND_DT, T551_VL_ESTQ) "
                                         "values (:M, :S, :D, :I, :V)"),
                          {{"M", ambiente->movimento}, {"S", 72000 + n}, {"D", pData}, {"I", pIndDt}, {"V", v(pEstoque)}});
    }
    static void itens(const std::vector<TItem> &pItens)
    {
        int k = 0;
        for (const TItem &i : pItens)
            ambiente->executa(
                QStringLiteral("insert into T552_INVENTARIODETALHE (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T552_IND_ITEM, "
                               "T552_IND_POSSE, T552_COD_PART, T552_COD_ITEM, T552_COD_NCM, T552_UNID, T552_QTD, T552_VL_UNIT, T552_VL_ITEM, "
                               "T552_VL_ICMS_REC_I) values (:M, :S, :N, :T, :P, :PART, :C, :NCM, 'UN', 10, :VU, :VI, :IC)"),
                {{"M", ambiente->movimento}, {"S", 72000 + i.Cabecalho}, {"N", ++k}, {"T", i.Tipo}, {"P", i.Posse},
                 {"PART", i.Participante ? FbValue(QString::fromLatin1(i.Participante)) : FbValue()},
                 {"C", i.Produto.isEmpty() ? QStringLiteral("INV%1").arg(k % 40, 2, 10, QLatin1Char('0')) : i.Produto},
                 {"NCM", i.Ncm}, {"VU", v(i.Unitario)}, {"VI", v(i.Valor)}, {"IC", v(i.Icms)}});
    }
    static std::vector<TItem> repete(int n, TItem pItem = {})
    {
        return std::vector<TItem>(size_t(n), pItem);
    }
    static TLivroInventario gera()
    {
        TLivroInventario l;
        l.Gera(ambiente->fixture->dm(), ambiente->combos.get());
        return l;
    }
    static int conta(const std::vector<TLinhaInventario> &s, int pTipo)
    {
        return int(std::count_if(s.begin(), s.end(), [pTipo](const TLinhaInventario &l) { return l.Tipo == pTipo; }));
    }
    static std::vector<int> secoesComItens(const TLivroInventario &l)
    {
        std::vector<int> out;
        for (int k = 0; k < TLivroInventario::kTipos; ++k)
            if (!l.Secoes[size_t(k)].empty())
                out.push_back(TLivroInventario::kCodigosTipo[size_t(k)]);
        return out;
    }

    static inline AmbienteInventario *ambiente = nullptr;
};

TEST_F(LivroInventario, SemItensNaoHaDados)
{
    cabecalho(1, 0);
    const TLivroInventario l = gera();
    EXPECT_TRUE(l.SemDados);
    EXPECT_EQ(l.UltimaSecao, -1);
    EXPECT_EQ(TLivroInventario::kSemDados, QStringLiteral("Não existem dados para impressão."));
}

TEST_F(LivroInventario, UmaSecaoPorTipoComItensETotaisNaUltima)
{
    // (item types written, sections expected)
    const std::vector<std::tuple<std::vector<int>, std::vector<int>>> casos{
        {{0, 0}, {0}}, {{9, 1}, {1, 9}}, {{6, 7, 2}, {2}}, {{8, 0, 5}, {0, 5, 8}}};
    for (const auto &[tipos, esperadas] : casos) {
        SetUp();
        cabecalho(1, 0);
        std::vector<TItem> lista;
        for (int t : tipos)
            lista.push_back({.Tipo = t});
        itens(lista);
        const TLivroInventario l = gera();
        ASSERT_FALSE(l.SemDados);
        EXPECT_EQ(secoesComItens(l), esperadas);
        for (int k = 0; k < TLivroInventario::kTipos; ++k) {
            const auto &s = l.Secoes[size_t(k)];
            const bool ultima = k == l.UltimaSecao;
            EXPECT_EQ(conta(s, tipo_inventario::TotalGeral), ultima ? 1 : 0) << k;
            EXPECT_EQ(conta(s, tipo_inventario::Encerramento), ultima ? 1 : 0) << k;
            if (!s.empty() && !ultima) {
                EXPECT_EQ(s.size() % 29, 0u) << k;
            }
        }
        // Types 6 and 7 have no section but their subtotal, with an empty description.
        for (const TLinhaInventario &t : l.Secoes[size_t(l.UltimaSecao)]) {
            if (t.Tipo != tipo_inventario::SubtotalItem)
                continue;
            if (t.CodTipoItem == 6 || t.CodTipoItem == 7) {
                EXPECT_TRUE(t.Descricao.isEmpty());
            } else {
                EXPECT_EQ(t.Descricao, TLivroInventario::DescricaoTipoItem(t.CodTipoItem));
            }
        }
    }
}

TEST_F(LivroInventario, CompletaSecoesEBlocoDeTotais)
{
    // 29 items of type 0 need no filler; 30 get 28. The last section (type 1) keeps no filler:
    // its subtotals follow its last item and blank totals lines complete the page.
    for (const auto &[n, fillers] : {std::pair{29, 0}, std::pair{30, 28}}) {
        SetUp();
        cabecalho(1, 0);
        std::vector<TItem> lista = repete(n);
        for (int i = 0; i < 3; ++i)
            lista.push_back({.Tipo = 1, .Posse = 1, .Participante = "INV_PJ", .Ncm = QStringLiteral("0")});
        itens(lista);
        const TLivroInventario l = gera();
        const auto &s0 = l.Secoes[0];
        EXPECT_EQ(conta(s0, tipo_inventario::Item), n);
        EXPECT_EQ(conta(s0, tipo_inventario::Complementar), fillers);
        const auto &s1 = l.Secoes[1];
        ASSERT_EQ(l.UltimaSecao, 1);
        EXPECT_EQ(conta(s1, tipo_inventario::Complementar), 0);
        ASSERT_GT(s1.size(), 4u);
        EXPECT_EQ(s1[2].Tipo, tipo_inventario::Item);
        EXPECT_EQ(s1[3].Tipo, tipo_inventario::SubtotalNCM);
        EXPECT_EQ(s1.back().Tipo, tipo_inventario::Encerramento);
        EXPECT_EQ((s1.size() - 1) % 29, 0u);
        EXPECT_EQ(s1[s1.size() - 2].Tipo, tipo_inventario::ComplementarTotais);
        // NCM subtotals: 84713012 with its description, 0 without; then posse, then type.
        std::vector<std::pair<QString, QString>> ncm;
        for (const TLinhaInventario &t : s1)
            if (t.Tipo == tipo_inventario::SubtotalNCM)
                ncm.emplace_back(t.CodigoNCM, t.Descricao);
        EXPECT_EQ(ncm, (std::vector<std::pair<QString, QString>>{{QStringLiteral("0"), QString()},
                                                                   {QStringLiteral("84713012"), QStringLiteral("MAQUINAS PORTATEIS")}}));
        EXPECT_EQ(l.FolhasSecao(0), (n + fillers) / 29);
        EXPECT_EQ(l.FolhasSecao(1), 1);
    }
}

TEST_F(LivroInventario, ItensSemParticipanteOuProdutoEntramNasSecoesENoTotal)
{
    cabecalho(1, 0);
    itens({{.Valor = 10000, .Icms = 1700},                                           // own goods, no participant
           {.Produto = QStringLiteral("SEMCADASTRO"), .Valor = 2500},                // no product
           {.Posse = 2, .Participante = "INV_PF", .Valor = -4000, .Icms = -100},     // a participant by CPF
           {.Posse = 1, .Participante = "INV_PJ", .Valor = 50},
           {.Tipo = 6, .Valor = 777700}});                                           // no section
    const TLivroInventario l = gera();
    const auto &s = l.Secoes[0];
    ASSERT_EQ(conta(s, tipo_inventario::Item), 4);
    qint64 soma = 0;
    bool semDescricao = false;
    for (const TLinhaInventario &i : s)
        if (i.Tipo == tipo_inventario::Item) {
            soma += i.ValorItem;
            if (i.CodigoItem == QLatin1String("SEMCADASTRO"))
                semDescricao = i.Descricao.isEmpty();
        }
    EXPECT_TRUE(semDescricao);
    EXPECT_EQ(soma, 8550);
    EXPECT_EQ(l.Totais.Item, 8550);
    EXPECT_EQ(l.Totais.Icms, 1600);
    EXPECT_EQ(celulaValor(l.Totais.Item), QStringLiteral("85,50"));
    // The type 6 item counts only in the subtotals.
    qint64 subtotalTipos = 0;
    for (const TLinhaInventario &t : s)
        if (t.Tipo == tipo_inventario::SubtotalItem)
            subtotalTipos += t.ValorItem;
    EXPECT_EQ(subtotalTipos, 8550 + 777700);
}

TEST_F(LivroInventario, TotalGeralNuloENegativoImpressosComoSao)
{
    for (const auto &[valores, total, texto] : {std::tuple{std::vector<qint64>{500, -500}, qint64(0), "0,00"},
                                                std::tuple{std::vector<qint64>{100, -12345}, qint64(-12245), "-122,45"}}) {
        SetUp();
        cabecalho(1, 0);
        std::vector<TItem> lista;
        for (qint64 x : valores)
            lista.push_back({.Valor = x});
        itens(lista);
        const TLivroInventario l = gera();
        EXPECT_EQ(l.Totais.Item, total);
        EXPECT_EQ(celulaValor(l.Totais.Item), QString::fromLatin1(texto));
    }
}

TEST_F(LivroInventario, ModoMilDivideTudo)
{
    cabecalho(1, 0, QDate(2014, 12, 31), 123456789);
    itens({{.Valor = 12345678, .Unitario = 10000000000}, {.Posse = 1, .Participante = "INV_PJ", .Valor = 999999}});
    const TLivroInventario l = gera();
    ASSERT_TRUE(l.FlagDividir);
    const auto &s = l.Secoes[0];
    EXPECT_EQ(s[0].ValorUnitario, 10000000);
    EXPECT_EQ(s[0].ValorItem, 12345);
    EXPECT_EQ(s[1].ValorItem, 999);
    EXPECT_EQ(l.Totais.Item, 12345 + 999);
    EXPECT_EQ(l.SecaoData.front().VlEstq, 123456);
    qint64 posse = 0;
    for (const TLinhaInventarioPosse &p : l.SecaoPosse)
        if (p.Tipo == tipo_inventario::Item)
            posse += p.SubPosse;
    EXPECT_EQ(posse, 12345 + 999);
    EXPECT_EQ(l.TotalPosse, posse);
    for (const TLinhaInventario &t : s)
        if (t.Tipo == tipo_inventario::SubtotalPosse && t.CodPosse == QLatin1String("1")) {
            EXPECT_EQ(t.ValorItem, 999);
        }
}

TEST_F(LivroInventario, SecaoPorDataAgrupaECompletaCadaGrupo)
{
    cabecalho(1, 2, QDate(2014, 6, 30));
    cabecalho(2, 0, QDate(2014, 12, 31));
    cabecalho(3, 0, QDate(2014, 12, 30));
    cabecalho(4, 7, QDate(2014, 12, 29));
    itens({{}});
    const TLivroInventario l = gera();
    ASSERT_EQ(l.SecaoData.size(), 58u);
    EXPECT_EQ(l.SecaoData[0].IndDt, 0);
    EXPECT_EQ(l.SecaoData[0].DataInventario, QDate(2014, 12, 30));
    EXPECT_EQ(l.SecaoData[1].Tipo, tipo_inventario::Item);
    EXPECT_EQ(l.SecaoData[2].Tipo, tipo_inventario::Complementar);
    EXPECT_EQ(l.SecaoData[29].IndDt, 2);
    EXPECT_EQ(l.SecaoData[29].Descricao, TLivroInventario::DescricaoIndDt(2));
    EXPECT_EQ(l.SecaoData[57].Sequencial, 58);
    for (const TLinhaInventarioData &d : l.SecaoData)
        EXPECT_NE(d.IndDt, 7);
    EXPECT_EQ(l.FolhasData(), 2);
}

TEST_F(LivroInventario, SecaoPorProprietarioPossuidor)
{
    // (possession indicators of five lines each, fillers); with no indicator of 0 to 2 the total
    // line and 28 fillers make the one page.
    for (const auto &[posses, fillers] :
         {std::pair{std::vector<int>{0}, 23}, std::pair{std::vector<int>{2, 1}, 17}, std::pair{std::vector<int>{}, 28}}) {
        SetUp();
        std::vector<TItem> lista;
        if (posses.empty()) {
            cabecalho(1, 0);
            lista.push_back({.Posse = 5});
        }
        int n = 0;
        for (int p : posses)
            for (int i = 0; i < 5; ++i) {
                ++n;
                cabecalho(n, 0, QDate(2014, 12, n));
                lista.push_back({.Posse = p, .Participante = i % 2 ? "INV_PF" : "INV_PJ", .Valor = 100 * n, .Cabecalho = n});
            }
        itens(lista);
        const TLivroInventario l = gera();
        const auto &s = l.SecaoPosse;
        int participantes = 0, brancos = 0, grupos = 0, totais = 0;
        qint64 soma = 0;
        for (const TLinhaInventarioPosse &p : s) {
            participantes += p.Tipo == tipo_inventario::Item;
            brancos += p.Tipo == tipo_inventario::Complementar;
            totais += p.Tipo == tipo_inventario::Total;
            grupos += p.Grupo;
            if (p.Tipo == tipo_inventario::Item)
                soma += p.SubPosse;
        }
        const int r = int(posses.size()) * 5;
        EXPECT_EQ(participantes, r);
        EXPECT_EQ(totais, 1);
        EXPECT_EQ(grupos, int(posses.size()));
        EXPECT_EQ(brancos, fillers);
        EXPECT_EQ(int(s.size()), r + 1 + fillers);
        EXPECT_EQ(l.FolhasPosse(), 1);
        EXPECT_EQ(l.TotalPosse, soma);
        // Indicators in the order 0, 1, 2; the total carries the date of the last group line.
        for (size_t i = 1; i < size_t(r); ++i)
            EXPECT_LE(s[i - 1].IndPosse, s[i].IndPosse);
        const auto ultimoGrupo = std::find_if(s.rbegin(), s.rend(), [](const TLinhaInventarioPosse &p) { return p.Grupo; });
        if (ultimoGrupo != s.rend()) {
            EXPECT_EQ(l.DataTotalPosse, ultimoGrupo->DataInventario.toString(QStringLiteral("dd/MM/yyyy")));
        } else {
            EXPECT_TRUE(l.DataTotalPosse.isEmpty());
        }
        for (const TLinhaInventarioPosse &p : s)
            if (p.Nome == QLatin1String("JOAO DEPOSITARIO")) {
                EXPECT_EQ(celulaCnpjCpf(p.CnpjCpf), QStringLiteral("123.456.789-09"));
            }
    }
}

TEST_F(LivroInventario, PlanoDeFolhas)
{
    cabecalho(1, 0);
    std::vector<TItem> lista = repete(30);
    lista.push_back({.Tipo = 9});
    itens(lista);
    const TLivroInventario l = gera();
    // Terms 2, by date 1, by owner 1, type 0: 2 sheets, type 9: 1.
    EXPECT_EQ(l.TotalFolhas(), 7);
    EXPECT_EQ(l.RotuloFolha(3), QStringLiteral("3/7"));
    // The items in one query, the three subtotals, the headers by date and the owner section:
    // the count does not grow with the items or their types.
    EXPECT_EQ(l.QuantidadeConsultas, 6);
}

TEST(CelulasInventario, Mascaras)
{
    const std::vector<std::pair<QString, QString>> ncm{
        {QStringLiteral("84713012"), QStringLiteral("8471.30.12")}, {QStringLiteral("0"), QString()}, {QStringLiteral(" "), QString()}};
    for (const auto &[e, s] : ncm)
        EXPECT_EQ(celulaNcm(e), s) << e.toStdString();
    const std::vector<std::pair<QString, QString>> doc{{QStringLiteral("11222333000181"), QStringLiteral("11.222.333/0001-81")},
                                                       {QStringLiteral("12345678909"), QStringLiteral("123.456.789-09")},
                                                       {QString(), QString()}};
    for (const auto &[e, s] : doc)
        EXPECT_EQ(celulaCnpjCpf(e), s) << e.toStdString();
    TLivroInventario l;
    EXPECT_EQ(l.VerificaValor(QStringLiteral("12.3456")), 1234);
    EXPECT_EQ(l.VerificaValor(QStringLiteral("-0.019")), -1);
    EXPECT_FALSE(l.FlagDividir);
    EXPECT_EQ(l.VerificaValor(QStringLiteral("99999999.99")), 9999999999);
    EXPECT_FALSE(l.FlagDividir);
    EXPECT_EQ(l.VerificaValor(QStringLiteral("100000000.00")), 10000000000);
    EXPECT_TRUE(l.FlagDividir);
}

} // namespace
} // namespace tavir::test
