#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tavir {

class TControleVersaoDados;

//! A schema script with the version it brings the database to.
class TScriptSQL
{
public:
    //! Major version.
    int Versao = 1;
    //! Release within the version (below 100).
    int ReleaseVersao = 0;
    //! The script, in the form the script processor cuts into commands.
    QStringList ComandosSQL;
    //! What the script does; descriptive only.
    QStringList Comentarios;

    //! Version 1.00 and both lists empty.
    void Clear();
    //! The comparison key Versao × 100 + ReleaseVersao.
    int chave() const noexcept { return chaveVersao(Versao, ReleaseVersao); }
    //! The version as shown ("1.05").
    QString textoVersao() const { return textoVersao(Versao, ReleaseVersao); }

    //! The comparison key of a version.
    static int chaveVersao(int versao, int release) noexcept { return versao * 100 + release; }
    //! Versao in plain digits, a point and the release in two digits.
    static QString textoVersao(int versao, int release);
};

//! One schema upgrade item: its script and the two hooks around it.
class TScriptVersao
{
public:
    //! Called before the script with pExecutar true; false skips the script and its bookkeeping.
    using TAntesProcessarScript = std::function<void(TScriptVersao &Sender, bool &pExecutar)>;
    //! Called after the item was recorded as executed.
    using TAposProcessarScript = std::function<void(TScriptVersao &Sender)>;

    //! The item's script and version.
    const TScriptSQL &Script() const noexcept { return m_script; }
    //! Copies the script; raises TavirError "Versao: "1.05" já existe" when another item of the
    //! collection already has that version.
    void setScript(const TScriptSQL &script);
    //! Before the script.
    TAntesProcessarScript OnAntesProcessarScript;
    //! After the item was recorded as executed.
    TAposProcessarScript OnAposProcessarScript;
    //! The version text ("1.05").
    QString DisplayName() const { return m_script.textoVersao(); }

private:
    friend class TControleVersaoDados;
    TScriptSQL m_script;
    TControleVersaoDados *m_colecao = nullptr;
};

//! The upgrade items, in the order they run.
class TControleVersaoDados
{
public:
    //! No items.
    TControleVersaoDados() = default;
    //! Copies every item (scripts and hooks).
    TControleVersaoDados(const TControleVersaoDados &outro);
    TControleVersaoDados &operator=(const TControleVersaoDados &outro);

    //! Appends an item (version 1.00, empty script).
    TScriptVersao &Add();
    //! Appends an item with the script; raises like TScriptVersao::setScript.
    TScriptVersao &Add(const TScriptSQL &script);
    //! Number of items.
    int Count() const noexcept { return int(m_itens.size()); }
    //! The item at index; raises ERangeError outside.
    TScriptVersao &getItem(int index);
    const TScriptVersao &getItem(int index) const;
    //! Copies the script and the hooks of `item` into the item at index.
    void setItem(int index, const TScriptVersao &item);
    //! The index of the item with that version, or -1.
    int IndexOfVersao(int pVersao, int pReleaseVersao) const;
    //! Removes every item.
    void Clear() { m_itens.clear(); }

private:
    std::vector<std::unique_ptr<TScriptVersao>> m_itens;
};

} // namespace tavir
