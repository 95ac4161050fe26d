#pragma once

// Runs a function when the scope ends, on every exit path (return or exception).

#include <functional>
#include <utility>

namespace tavir {

class AoSair
{
public:
    explicit AoSair(std::function<void()> f) : m_f(std::move(f)) {}
    ~AoSair()
    {
        if (m_f)
            m_f();
    }
    AoSair(const AoSair &) = delete;
    AoSair &operator=(const AoSair &) = delete;

private:
    std::function<void()> m_f;
};

} // namespace tavir
