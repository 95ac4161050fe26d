#pragma once

#include <vector>

namespace tavir {

class TRegistroZET;

//! The stack of record definitions whose blocks are open during a validation. It links to the
//! definitions; it owns none of them.
class TPilhaZET
{
public:
    void Push(TRegistroZET *registro) { m_items.push_back(registro); }
    //! Removes and returns the top, or nullptr when the stack is empty.
    TRegistroZET *Pop();
    //! The top without removing it, or nullptr when the stack is empty.
    TRegistroZET *Peek() const { return m_items.empty() ? nullptr : m_items.back(); }
    int Count() const { return static_cast<int>(m_items.size()); }
    //! The position counted from the bottom (0), or -1 when not on the stack.
    int IndexOf(const TRegistroZET *registro) const;
    void Clear() { m_items.clear(); }

private:
    std::vector<TRegistroZET *> m_items;
};

} // namespace tavir
