#include "database/reserva_chaves.h"

#include "database/tabela_auto_incremento.h"
#include "platform/errors/errors.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>

namespace tavir {

namespace {
Q_LOGGING_CATEGORY(lcReserva, TAVIR_LOG_CATEGORY)
}

TReservaChaves::TReservaChaves(TTabelaAutoIncremento &pGerador, int pBlocoInicial, int pBlocoMaximo)
    : m_gerador(pGerador), m_blocoInicial(std::max(1, pBlocoInicial)), m_blocoMaximo(std::max(m_blocoInicial, pBlocoMaximo))
{
}

TReservaChaves::~TReservaChaves()
{
    try {
        Encerra();
    } catch (const TavirError &e) {
        qCWarning(lcReserva, "Chaves reservadas não devolvidas: %s", qUtf8Printable(e.message()));
    } catch (const std::exception &e) {
        qCWarning(lcReserva, "Chaves reservadas não devolvidas: %s", e.what());
    }
}

TReservaChaves::TFaixa &TReservaChaves::Faixa(const QString &pTabela, const QString &pCampo)
{
    const QString chave = pTabela + QLatin1Char('\n') + pCampo;
    if (TFaixa *achada = m_indice.value(chave, nullptr))
        return *achada;
    TFaixa &f = m_faixas.emplace_back();
    f.m_tabela = pTabela;
    f.m_campo = pCampo;
    m_indice.insert(chave, &f);
    return f;
}

void TReservaChaves::reserva(TFaixa &pFaixa)
{
    // Each block of a counter twice the last, so a small table wastes little and a large one
    // updates its counter rarely.
    const int tamanho = pFaixa.m_tamanho == 0 ? m_blocoInicial : std::min(m_blocoMaximo, pFaixa.m_tamanho * 2);
    // The unused rest of the current block (none: it is used up) would be a gap anyway.
    const int primeira = m_gerador.ReservaIDs(pFaixa.m_tabela, pFaixa.m_campo, tamanho);
    ++m_qtdReservas;
    pFaixa.m_tamanho = tamanho;
    pFaixa.m_proxima = primeira;
    pFaixa.m_fim = primeira + tamanho - 1;
}

void TReservaChaves::Encerra()
{
    std::exception_ptr falha;
    for (TFaixa &f : m_faixas) {
        if (f.m_tamanho == 0 || f.m_proxima > f.m_fim)
            continue;
        // Keys of the block before the first one handed out were never used: the counter goes
        // back to the last used, or to just before the block when none was.
        const int usada = std::max(f.m_ultimaUsada, f.m_fim - f.m_tamanho);
        try {
            m_gerador.DevolveIDs(f.m_tabela, f.m_campo, f.m_fim, usada);
        } catch (const std::exception &) {
            if (!falha)
                falha = std::current_exception();
        }
    }
    m_indice.clear();
    m_faixas.clear();
    ++m_geracao;
    if (falha)
        std::rethrow_exception(falha);
}

} // namespace tavir
