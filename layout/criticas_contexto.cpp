/*
 * Keeps the list of errors found in a layout context, with a running count of the expression
 * errors so that counting by kind needs no scan. The list owns its entries and hands out plain
 * pointers, which stop being valid once Clear or assign runs. Copying goes through addCritica, so
 * the count is rebuilt along with the list.
 */
#include "layout/criticas_contexto.h"

namespace tavir {

TCriticaContexto::TCriticaContexto(TTipoCriticaContexto pTipo, const QString &pMensagem, const QString &pArquivo)
    : Mensagem(pMensagem), Arquivo(pArquivo), Tipo(pTipo)
{
}

TCriticasContexto::~TCriticasContexto() { Clear(); }

int TCriticasContexto::addCritica(TTipoCriticaContexto pTipo, const QString &pMensagem, const QString &pArquivo)
{
    m_criticas.push_back(std::make_unique<TCriticaContexto>(pTipo, pMensagem, pArquivo));
    // Clear resets this counter together with the list; Count subtracts it, so 5 entries with 2
    // expression errors give 3 file errors.
    if (pTipo == ccExpressao)
        ++m_totalErrosExpressao;
    return static_cast<int>(m_criticas.size() - 1);
}

int TCriticasContexto::Count(TTipoCriticaContexto pTipo) const
{
    const int total = static_cast<int>(m_criticas.size());
    switch (pTipo) {
    case ccTodos:
        return total;
    case ccExpressao:
        return m_totalErrosExpressao;
    case ccArquivo:
        return total - m_totalErrosExpressao;
    }
    return total;
}

TCriticaContexto *TCriticasContexto::getItem(int Index) const
{
    return Index >= 0 && static_cast<size_t>(Index) < m_criticas.size() ? m_criticas[Index].get() : nullptr;
}

void TCriticasContexto::Clear()
{
    m_criticas.clear();
    m_totalErrosExpressao = 0;
}

void TCriticasContexto::assign(const TCriticasContexto &Source)
{
    // Without this test, Clear would empty the source before it is copied.
    if (&Source == this)
        return;
    Clear();
    for (const auto &c : Source.m_criticas)
        addCritica(c->Tipo, c->Mensagem, c->Arquivo);
}

void TCriticasContexto::recuperaCriticas(QStringList &pList) const
{
    pList.clear();
    for (const auto &c : m_criticas)
        pList.append(c->Arquivo + QStringLiteral(": ") + c->Mensagem);
}

} // namespace tavir
