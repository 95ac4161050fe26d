#include "import/gravacao_adiada.h"

#include "platform/firebird/fb_error.h"

namespace tavir {

namespace {
constexpr int kFila = 256;
}

TGravacaoAdiada::TGravacaoAdiada(FbAttachment &pConexao) : m_escritor(pConexao, kFila), m_origens(std::size_t(kFila) * 2)
{
    m_escritor.onError = [this](qint64 pTag, const EDatabaseError &e) {
        const TOrigem &o = m_origens[std::size_t(pTag) % m_origens.size()];
        if (!m_falha)
            m_falha.emplace(o.linha, o.id, e.message(), o.linhaTratada, o.idTratado);
        throw *m_falha;
    };
}

void TGravacaoAdiada::posta(FbStoreLoop &pLaco, FbTransaction &pTransacao, std::optional<qint64> pChave, qint64 pLinha,
                            const QString *pIdRegistro)
{
    // The refusal ends the import even where the read that raised it ignored it: the rows the
    // writer dropped after it must not go missing from a period written on.
    if (m_falha)
        throw *m_falha;
    // A refusal comes back at the next post at the latest: a ring twice as long as the queue
    // still holds the record of any row that can fail.
    TOrigem &o = m_origens[std::size_t(m_proxima) % m_origens.size()];
    o.linha = pIdRegistro ? pLinha : m_linhaTratada;
    o.id = pIdRegistro ? *pIdRegistro : m_idTratado;
    o.linhaTratada = m_linhaTratada;
    o.idTratado = m_idTratado;
    m_escritor.post(pLaco, pTransacao, m_proxima, pChave);
    ++m_proxima;
}

void TGravacaoAdiada::espera()
{
    m_escritor.wait();
    if (m_falha)
        throw *m_falha;
}

} // namespace tavir
