#include "database/reserva_chaves.h"
#include "database/tabela_auto_incremento.h"
#include "database/tests/banco_teste.h"

#include <QSet>

using namespace tavir;

namespace {

class ReservaChaves : public BancoTeste
{
protected:
    void SetUp() override
    {
        BancoTeste::SetUp();
        gerador.setConexao(&db);
    }

    TTabelaAutoIncremento gerador;
    const QString tabela = QStringLiteral("0000007T301_DOCNF");
    const QString campo = QStringLiteral("T001_SEQUENCIAL");
};

} // namespace

// Blocks from the same counter as the single draws: interleaved with NextID no key repeats, one
// counter update reserves a block, and the end puts the counter back to the last key used unless
// someone drew after the block.
TEST_F(ReservaChaves, BlocksNeverRepeatKeysAndGiveBackTheRest)
{
    gerador.AtualizaID(tabela, campo, 40);
    QSet<int> vistas;
    {
        TReservaChaves reserva(gerador, 4, 16);
        for (int i = 0; i < 10; ++i) {
            const int k = reserva.Proxima(tabela, campo);
            EXPECT_FALSE(vistas.contains(k)) << k;
            vistas.insert(k);
        }
        // Blocks of 4 and 8: two counter updates for ten keys, handed out in order from 41.
        EXPECT_EQ(reserva.QtdReservas(), 2);
        EXPECT_TRUE(vistas.contains(41) && vistas.contains(50));
        const int alheia = gerador.NextID(tabela, campo);
        EXPECT_FALSE(vistas.contains(alheia));
        vistas.insert(alheia);
        const int k = reserva.Proxima(tabela, campo);
        EXPECT_EQ(k, 51);
        EXPECT_FALSE(vistas.contains(k));
        // Another draw came after the block: the counter stays where that draw left it (52 is a gap).
        reserva.Encerra();
        EXPECT_EQ(gerador.getID(tabela, campo), alheia);
    }
    int segunda = 0;
    {
        TReservaChaves reserva(gerador, 8);
        const int primeira = reserva.Proxima(tabela, campo);
        segunda = reserva.Proxima(tabela, campo);
        EXPECT_EQ(segunda, primeira + 1);
        EXPECT_EQ(gerador.getID(tabela, campo), primeira + 7);
    } // destruction gives back like Encerra
    EXPECT_EQ(gerador.getID(tabela, campo), segunda);
    EXPECT_EQ(gerador.NextID(tabela, campo), segunda + 1);
    EXPECT_EQ(gerador.getID(QStringLiteral("0000007T302_DOCNFFATURA"), campo), 0);
    {
        // A counter that did not exist starts at 1 and ends at the last key used.
        TReservaChaves reserva(gerador);
        EXPECT_EQ(reserva.Proxima(QStringLiteral("0000007T302_DOCNFFATURA"), campo), 1);
        EXPECT_EQ(reserva.Proxima(QStringLiteral("0000007T302_DOCNFFATURA"), campo), 2);
    }
    EXPECT_EQ(gerador.getID(QStringLiteral("0000007T302_DOCNFFATURA"), campo), 2);
}
