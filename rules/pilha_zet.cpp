/*
 * Pops and searches the stack, whose top is the vector's back.
 */
#include "rules/pilha_zet.h"

#include <cstddef>

namespace tavir {

TRegistroZET *TPilhaZET::Pop()
{
    if (m_items.empty())
        return nullptr;
    TRegistroZET *top = m_items.back();
    m_items.pop_back();
    return top;
}

int TPilhaZET::IndexOf(const TRegistroZET *registro) const
{
    // Compares addresses, from the bottom up: a pointer pushed twice gives its lower position.
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i] == registro)
            return static_cast<int>(i);
    return -1;
}

} // namespace tavir
