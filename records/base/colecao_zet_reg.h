#pragma once

#include "platform/errors/errors.h"

#include <QString>

#include <memory>
#include <vector>

namespace tavir {

class TZetReg;

//! An operation the list refuses (an object whose key is already there).
class EOperacaoInvalida : public TavirError
{
public:
    using TavirError::TavirError;
};

//! An owning list of record objects in ascending key order, with no two objects of the same
//! non-empty key. Each object's key is taken once, when it is added: the list orders by it and
//! finds duplicates by binary search, so adding n objects costs n log n comparisons.
class TColecaoZetReg
{
public:
    TColecaoZetReg();
    ~TColecaoZetReg();
    TColecaoZetReg(const TColecaoZetReg &) = delete;
    TColecaoZetReg &operator=(const TColecaoZetReg &) = delete;

    //! Number of objects.
    int Count() const noexcept { return m_quantidade; }
    //! The object at Index, or nullptr outside the list.
    TZetReg *getItem(int Index) const;
    //! Takes Item into the list after the objects whose key is not greater; returns its position.
    //! An object whose non-empty key is already present raises EOperacaoInvalida and stays
    //! with the caller (Item keeps it); on success Item is left empty.
    template <class T>
    int Add(std::unique_ptr<T> &Item)
    {
        const int posicao = insere(Item.get());
        Item.release();
        return posicao;
    }
    //! Frees the object at Index and removes it (nothing outside the list); returns Count.
    int Del(int Index);
    //! The position of the first object whose key equals Item's, or -1.
    int Find(const TZetReg &Item) const;
    //! Frees every object.
    void Clear();

private:
    struct Entrada
    {
        QString chave;
        std::unique_ptr<TZetReg> objeto;
    };
    // Objects in runs of at most kTamanhoBloco, so that an insert moves a few hundred entries
    // whatever the list's size; m_inicio[i] is the position of the first object of run i.
    static constexpr size_t kTamanhoBloco = 512;
    using Bloco = std::vector<Entrada>;

    int insere(TZetReg *item);
    void recalculaInicios(size_t aPartirDe);
    //! The run and the place in it of the first object whose key is greater than (or, with
    //! igual, not less than) chave.
    std::pair<size_t, size_t> limite(const QString &chave, bool igual) const;
    std::pair<size_t, size_t> localiza(int Index) const;

    std::vector<Bloco> m_blocos;
    std::vector<int> m_inicio;
    int m_quantidade = 0;
};

} // namespace tavir
