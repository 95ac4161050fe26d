// The registries' shared services over a real database: numeric codes, the participant code
// proposed, the counters raised and never lowered, and the reference walk of every pair.

#include "database/tabela_auto_incremento.h"
#include "periods/tests/registros_teste.h"

namespace tavir::test {
namespace {

TEST(CodigosRegistro, CodigoNumerico)
{
    const struct
    {
        const char *codigo;
        std::optional<int> valor;
    } casos[] = {{"1", 1},          {"15", 15},        {"-4", -4},         {" 12 ", 12},       {"12A", std::nullopt},
                 {"A7", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt}, {"+5", std::nullopt}, {"1 2", std::nullopt},
                 {"2147483647", 2147483647}, {"2147483648", std::nullopt}, {"99999999999999999999", std::nullopt}};
    for (const auto &c : casos)
        EXPECT_EQ(registros::codigoNumerico(QString::fromLatin1(c.codigo)), c.valor) << c.codigo;
    EXPECT_EQ(registros::maiorCodigoNumerico({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("A7"), QStringLiteral("15")}), 15);
    // A code beyond the counters' range counts as 0, like any other code that is not a number.
    EXPECT_EQ(registros::maiorCodigoNumerico({QStringLiteral("99999999999"), QStringLiteral("-4")}), 0);
    EXPECT_EQ(registros::maiorCodigoNumerico({QStringLiteral("-4"), QStringLiteral("-9")}), -4);
    EXPECT_EQ(registros::maiorCodigoNumerico({}), 0);
}

class RegistrosPeriodo : public Registros
{
protected:
    void SetUp() override
    {
        Registros::SetUp();
        m = motor->criarMovimento(novo());
        ASSERT_GT(m, 0);
        outro = motor->criarMovimento(novo(u"D", u"042024"));
        ASSERT_GT(outro, 0);
    }
    void participantes(int pMovimento, const QStringList &pCodigos)
    {
        QStringList sql;
        int seq = 0;
        for (const QString &c : pCodigos)
            sql << QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME) "
                                  "values (%1, %2, '%3', 'Participante %2')")
                       .arg(pMovimento)
                       .arg(++seq)
                       .arg(c);
        executa(sql);
    }
    int contador(const QString &pTabela, const QString &pCampo) { return dm->GeradorChaves().getID(pTabela, pCampo); }
    int m = 0, outro = 0;
};

TEST_F(RegistrosPeriodo, ProximoCodigoDeParticipante)
{
    const QString cont = registros::contadorParticipante(m);
    EXPECT_EQ(cont, QStringLiteral("%1_T110_PARTICIPANTE").arg(m, 7, 10, QLatin1Char('0')));
    struct Caso
    {
        QStringList codigos;
        int contadorAntes;
        QString proposto;
        int contadorDepois;
    };
    const Caso casos[] = {
        {{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("A7"), QStringLiteral("15")}, 3, QStringLiteral("16"), 16},
        {{QStringLiteral("A"), QStringLiteral("B")}, 0, QStringLiteral("1"), 1},
        {{}, 0, QStringLiteral("1"), 1},
        // The counter ahead of the codes stays where it is.
        {{QStringLiteral("3")}, 40, QStringLiteral("40"), 40},
        {{QStringLiteral("-4"), QStringLiteral("7")}, 2, QStringLiteral("8"), 8},
        {{QStringLiteral(" 12 "), QStringLiteral("12A")}, 5, QStringLiteral("13"), 13},
        {{QStringLiteral("12A"), QStringLiteral("99999999999")}, 5, QStringLiteral("5"), 5},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.codigos.join(QLatin1Char(',')).toStdString());
        executa({QStringLiteral("delete from T110_PARTICIPANTE")});
        participantes(m, c.codigos);
        // The other period's higher codes do not count.
        participantes(outro, {QStringLiteral("900")});
        dm->GeradorChaves().AtualizaID(cont, registros::kCampoParticipante, c.contadorAntes);
        EXPECT_EQ(registros::proximoCodigoParticipante(dm->sqlCon, dm->GeradorChaves(), m), c.proposto);
        EXPECT_EQ(contador(cont, registros::kCampoParticipante), c.contadorDepois);
        // Asking again proposes the same code: it is consumed only when saved.
        EXPECT_EQ(registros::proximoCodigoParticipante(dm->sqlCon, dm->GeradorChaves(), m), c.proposto);
    }
}

TEST_F(RegistrosPeriodo, IncrementosSobemENuncaDescem)
{
    TTabelaAutoIncremento &g = dm->GeradorChaves();
    const QString nat = registros::contadorNatureza(m);
    EXPECT_EQ(nat, QStringLiteral("%1_T115_NATUREZAOPERACAO").arg(m, 7, 10, QLatin1Char('0')));
    // A missing counter is created at the code given.
    registros::atualizaIncrementoNatureza(dm->sqlCon, g, m, 57);
    EXPECT_EQ(g.NextID(nat, registros::kCampoNatureza), 58);
    // A counter ahead of the file's codes is left there.
    registros::atualizaIncrementoNatureza(dm->sqlCon, g, m, 20);
    EXPECT_EQ(g.getID(nat, registros::kCampoNatureza), 58);
    // A nature typed by hand beyond the counter moves it past that code.
    executa({QStringLiteral("insert into T115_NATUREZAOPERACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T115_COD_NAT, T115_DESCR_NAT) "
                            "values (%1, 1, '100', 'Venda')")
                 .arg(m)});
    registros::atualizaIncrementoNatureza(dm->sqlCon, g, m, 57);
    EXPECT_EQ(g.NextID(nat, registros::kCampoNatureza), 101);

    const QString par = registros::contadorParticipante(m);
    participantes(m, {QStringLiteral("30"), QStringLiteral("X1")});
    registros::atualizaIncrementoParticipante(dm->sqlCon, g, m, 12);
    EXPECT_EQ(g.getID(par, registros::kCampoParticipante), 30);
    registros::atualizaIncrementoParticipante(dm->sqlCon, g, m, 45);
    EXPECT_EQ(g.getID(par, registros::kCampoParticipante), 45);
    registros::atualizaIncrementoParticipante(dm->sqlCon, g, m, 0);
    EXPECT_EQ(g.getID(par, registros::kCampoParticipante), 45);
    // The other period's counter is its own.
    EXPECT_EQ(g.getID(registros::contadorParticipante(outro), registros::kCampoParticipante), 0);
}

TEST_F(RegistrosPeriodo, CadaParDeReferenciaSoContaOPeriodoAberto)
{
    const std::pair<const char *, std::span<const registros::TReferencia>> listas[] = {
        {"natureza", registros::referenciasNatureza()},
        {"produto", registros::referenciasProduto()},
        {"participante", registros::referenciasParticipante()}};
    EXPECT_EQ(listas[0].second.size(), 7u);
    EXPECT_EQ(listas[1].second.size(), 14u);
    EXPECT_EQ(listas[2].second.size(), 23u);
    for (const auto &[nome, pares] : listas)
        completaReferencias(pares);
    // A code every column can hold (the test layout has numeric item columns too).
    const QString codigo = QStringLiteral("77");
    // One attachment for the loop's writes; each still commits before the check.
    FbAttachment escrita;
    anexa(escrita);
    for (const auto &[nome, pares] : listas) {
        SCOPED_TRACE(nome);
        // Every pair refers to the code in the other period: nothing counts.
        for (const registros::TReferencia &r : pares)
            refere(QLatin1String(r.tabela), QLatin1String(r.coluna), codigo, outro, &escrita);
        EXPECT_EQ(registros::primeiraReferencia(dm->sqlCon, pares, codigo, m), -1);
        for (std::size_t i = 0; i < pares.size(); ++i) {
            const QString tabela = QLatin1String(pares[i].tabela), col = QLatin1String(pares[i].coluna);
            SCOPED_TRACE((tabela + QLatin1Char('.') + col).toStdString());
            refere(tabela, col, codigo, m, &escrita);
            EXPECT_EQ(registros::primeiraReferencia(dm->sqlCon, pares, codigo, m), static_cast<int>(i));
            esquece(tabela, col, m, &escrita);
        }
        // Another code of the same columns is not referred to.
        EXPECT_EQ(registros::primeiraReferencia(dm->sqlCon, pares, QStringLiteral("770"), m), -1);
    }
}

TEST_F(RegistrosPeriodo, NomeForaDoPadraoOuDoBancoNaoEntraNoSQL)
{
    completaReferencias(registros::referenciasNatureza());
    refere(QStringLiteral("T301_DocNF"), QStringLiteral("T301_COD_NAT"), QStringLiteral("N''5"), m);
    const registros::TReferencia pares[] = {{"T301_DocNF; delete from T110_PARTICIPANTE", "T301_COD_NAT"},
                                            {"T999_NAOEXISTE", "T999_COD"},
                                            {"T301_DocNF", "T301_COD_NAT or 1=1"},
                                            {"T301_DocNF", "T301_COD_NAT"}};
    participantes(m, {QStringLiteral("1")});
    EXPECT_EQ(registros::primeiraReferencia(dm->sqlCon, pares, QStringLiteral("N'5"), m), 3);
    EXPECT_EQ(registros::primeiraReferencia(dm->sqlCon, pares, QStringLiteral("N' or ''='"), m), -1);
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from T110_PARTICIPANTE")), QStringList{QStringLiteral("1")});
}

} // namespace
} // namespace tavir::test
