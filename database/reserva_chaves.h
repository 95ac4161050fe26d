#pragma once

#include <QString>

#include <deque>
#include <QHash>

namespace tavir {

class TTabelaAutoIncremento;

//! Keys of a bulk import drawn in blocks from the counters of ControleAutoIncremento: one counter
//! update reserves a whole block, the keys are then handed out from memory, and at the end (also
//! after a failure) the counter is put back to the last key used unless someone drew after the
//! block. Keys therefore never repeat, also beside other drawers of the same counters; the only
//! difference from drawing one by one is a gap where another draw came in between.
class TReservaChaves
{
public:
    //! The keys of one counter (table key and column): the current block.
    class TFaixa
    {
    public:
        //! The counter's table key.
        const QString &Tabela() const noexcept { return m_tabela; }
        //! The counter's column.
        const QString &Campo() const noexcept { return m_campo; }
        //! The last key handed out; 0 before the first.
        int UltimaUsada() const noexcept { return m_ultimaUsada; }

    private:
        friend class TReservaChaves;
        QString m_tabela;
        QString m_campo;
        int m_ultimaUsada = 0;
        int m_proxima = 1;
        int m_fim = 0;
        int m_tamanho = 0;
    };

    //! Over the key generator (not owned); blocks grow from pBlocoInicial up to pBlocoMaximo keys.
    explicit TReservaChaves(TTabelaAutoIncremento &pGerador, int pBlocoInicial = 16, int pBlocoMaximo = 65536);
    //! Encerra; a failure there is logged, not raised.
    ~TReservaChaves();
    TReservaChaves(const TReservaChaves &) = delete;
    TReservaChaves &operator=(const TReservaChaves &) = delete;

    //! The block of a counter, made on first use; stays valid until Encerra.
    TFaixa &Faixa(const QString &pTabela, const QString &pCampo);
    //! The next key of the counter, reserving a new block when the current one is used up.
    int Proxima(TFaixa &pFaixa)
    {
        if (pFaixa.m_proxima > pFaixa.m_fim)
            reserva(pFaixa);
        pFaixa.m_ultimaUsada = pFaixa.m_proxima++;
        return pFaixa.m_ultimaUsada;
    }
    //! The same by counter.
    int Proxima(const QString &pTabela, const QString &pCampo) { return Proxima(Faixa(pTabela, pCampo)); }
    //! Puts every counter back to its last key used where nobody drew after its block, and
    //! forgets the blocks. Raises the first failure after trying every counter.
    void Encerra();
    //! Counter updates made so far (one per block reserved).
    int QtdReservas() const noexcept { return m_qtdReservas; }
    //! Grows at every Encerra: a block kept from before is no longer valid.
    int Geracao() const noexcept { return m_geracao; }

private:
    void reserva(TFaixa &pFaixa);

    TTabelaAutoIncremento &m_gerador;
    int m_blocoInicial;
    int m_blocoMaximo;
    int m_qtdReservas = 0;
    int m_geracao = 0;
    std::deque<TFaixa> m_faixas;
    QHash<QString, TFaixa *> m_indice;
};

} // namespace tavir
