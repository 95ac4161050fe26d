/*
 * Keeps masks in owning maps, tables by Tabela and fields by Campo, and lends them out as raw
 * pointers.
 */
#include "database/datamodules/tabela_mascara.h"

namespace tavir {

void TArvoreBinariaCampoMascara::add(std::unique_ptr<TCampoMascara> campo)
{
    if (!campo)
        return;
    const QString key = campo->Campo;
    // Replacing a repeated Campo destroys the earlier row, so pointers get() returned for it
    // dangle.
    m_items[key] = std::move(campo);
}

TCampoMascara *TArvoreBinariaCampoMascara::get(const QString &campo) const
{
    const auto it = m_items.find(campo);
    return it == m_items.end() ? nullptr : it->second.get();
}

void TArvoreBinariaTabelaMascara::add(std::unique_ptr<TTabelaMascara> tabela)
{
    if (!tabela)
        return;
    // The key is a copy: changing Tabela later doesn't re-index the entry.
    const QString key = tabela->Tabela;
    m_items[key] = std::move(tabela);
}

TTabelaMascara *TArvoreBinariaTabelaMascara::get(const QString &tabela) const
{
    // Unlike operator[], find() adds no null entry for an unknown name, which count() would
    // include.
    const auto it = m_items.find(tabela);
    return it == m_items.end() ? nullptr : it->second.get();
}

} // namespace tavir
