/*
 * Decides whether a table's last row may still take children, by stamping each filled row from a
 * growing sequence. A row also keeps the stamp its parent had at that moment, so refilling a
 * parent outdates everything beneath it without visiting those rows. prepara sizes the vectors and
 * must run before rows are marked.
 */
#include "import/linhas_correntes.h"

#include "import/importa_bloco_generico.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "rules/interface_registro.h"

namespace tavir {

void TLinhasCorrentes::prepara(const TExtListTabImport &pLista)
{
    const std::size_t n = std::size_t(pLista.Count());
    m_pai.assign(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        const TTabela *pai = pLista.getItem(int(i)).Tabela().Relacionada();
        if (!pai)
            continue;
        const int pos = pai->IndLstExtTab;
        // The index alone could point at an unrelated table, so identity is checked too; a parent
        // outside this list leaves the table top-level.
        if (pos >= 0 && std::size_t(pos) < n && &pLista.getItem(pos).Tabela() == pai)
            m_pai[i] = pos;
    }
    m_marca.assign(n, 0);
    m_marcaPai.assign(n, 0);
    m_sequencia = 0;
    m_documento = 0;
}

void TLinhasCorrentes::esquece()
{
    // Zero means never filled, because preenchida increments before stamping. The sequence itself
    // runs on, so old stamps are not reused.
    std::fill(m_marca.begin(), m_marca.end(), 0);
    std::fill(m_marcaPai.begin(), m_marcaPai.end(), 0);
    m_documento = 0;
}

int TLinhasCorrentes::posicao(const TInterfaceRegistro &pInterfaceRegistro)
{
    const TRegistroZET *registro = pInterfaceRegistro.RegistroZET();
    TContextoZET *contexto = pInterfaceRegistro.ContextoValidacao();
    if (!registro || !contexto || registro->TabelaId == 0)
        return -1;
    const TTabela *t = contexto->Tabelas().getItem(registro->IndListaTabela);
    return t ? t->IndLstExtTab : -1;
}

int TLinhasCorrentes::pai(int pPosicao) const noexcept
{
    return pPosicao >= 0 && std::size_t(pPosicao) < m_pai.size() ? m_pai[std::size_t(pPosicao)] : -1;
}

bool TLinhasCorrentes::corrente(int pPosicao) const noexcept
{
    if (pPosicao < 0 || std::size_t(pPosicao) >= m_marca.size())
        return false;
    for (std::size_t p = std::size_t(pPosicao);;) {
        if (m_marca[p] == 0)
            return false;
        const int acima = m_pai[p];
        if (acima < 0)
            return m_marca[p] == m_documento;
        if (m_marcaPai[p] != m_marca[std::size_t(acima)])
            return false;
        p = std::size_t(acima);
    }
}

void TLinhasCorrentes::preenchida(int pPosicao) noexcept
{
    if (pPosicao < 0 || std::size_t(pPosicao) >= m_marca.size())
        return;
    const std::size_t p = std::size_t(pPosicao);
    m_marca[p] = ++m_sequencia;
    const int acima = m_pai[p];
    m_marcaPai[p] = acima < 0 ? 0 : m_marca[std::size_t(acima)];
    if (acima < 0)
        m_documento = m_marca[p];
}

} // namespace tavir
