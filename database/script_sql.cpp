/*
 * Keeps an ordered list of versioned schema scripts and refuses a new script whose version another
 * item already has. Scripts come in through Add or setScript, and both look the version up with
 * IndexOfVersao before storing anything. Each item points back to its collection, which is how
 * setScript reaches the other items.
 */
#include "database/script_sql.h"

#include "platform/errors/errors.h"

namespace tavir {

void TScriptSQL::Clear()
{
    Versao = 1;
    ReleaseVersao = 0;
    ComandosSQL.clear();
    Comentarios.clear();
}

QString TScriptSQL::textoVersao(int versao, int release)
{
    // The padding keeps releases apart: 2 and 7 give "2.07", 2 and 70 give "2.70".
    return QString::number(versao) + QLatin1Char('.') + QStringLiteral("%1").arg(release, 2, 10, QLatin1Char('0'));
}

void TScriptVersao::setScript(const TScriptSQL &script)
{
    if (m_colecao) {
        const int existente = m_colecao->IndexOfVersao(script.Versao, script.ReleaseVersao);
        // A match at the item's own address passes, so an item can be given its own version again.
        if (existente >= 0 && &m_colecao->getItem(existente) != this)
            throw TavirError(QStringLiteral("Versao: \"%1\" já existe").arg(script.textoVersao()));
    }
    m_script = script;
}

TControleVersaoDados::TControleVersaoDados(const TControleVersaoDados &outro)
{
    *this = outro;
}

TControleVersaoDados &TControleVersaoDados::operator=(const TControleVersaoDados &outro)
{
    if (this == &outro)
        return *this;
    m_itens.clear();
    for (const auto &item : outro.m_itens) {
        // Add() links the copy to this collection; copying the whole item would leave m_colecao on
        // the source.
        TScriptVersao &novo = Add();
        novo.m_script = item->m_script;
        novo.OnAntesProcessarScript = item->OnAntesProcessarScript;
        novo.OnAposProcessarScript = item->OnAposProcessarScript;
    }
    return *this;
}

TScriptVersao &TControleVersaoDados::Add()
{
    // Items live on the heap, so references handed out stay valid while the vector grows.
    m_itens.push_back(std::make_unique<TScriptVersao>());
    m_itens.back()->m_colecao = this;
    return *m_itens.back();
}

TScriptVersao &TControleVersaoDados::Add(const TScriptSQL &script)
{
    if (IndexOfVersao(script.Versao, script.ReleaseVersao) >= 0)
        throw TavirError(QStringLiteral("Versao: \"%1\" já existe").arg(script.textoVersao()));
    TScriptVersao &item = Add();
    item.m_script = script;
    return item;
}

TScriptVersao &TControleVersaoDados::getItem(int index)
{
    if (index < 0 || index >= Count())
        throw ERangeError(QStringLiteral("Índice de versão fora da lista (%1).").arg(index));
    return *m_itens[size_t(index)];
}

const TScriptVersao &TControleVersaoDados::getItem(int index) const
{
    return const_cast<TControleVersaoDados *>(this)->getItem(index);
}

void TControleVersaoDados::setItem(int index, const TScriptVersao &item)
{
    TScriptVersao &destino = getItem(index);
    // Goes first because it can throw: a refused version leaves the hooks untouched too.
    destino.setScript(item.Script());
    destino.OnAntesProcessarScript = item.OnAntesProcessarScript;
    destino.OnAposProcessarScript = item.OnAposProcessarScript;
}

int TControleVersaoDados::IndexOfVersao(int pVersao, int pReleaseVersao) const
{
    for (size_t i = 0; i < m_itens.size(); ++i)
        if (m_itens[i]->m_script.Versao == pVersao && m_itens[i]->m_script.ReleaseVersao == pReleaseVersao)
            return int(i);
    return -1;
}

} // namespace tavir
