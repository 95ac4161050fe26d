#pragma once

// What a validation keeps of the file it checks for its delivery: the lines of the media index
// and the delivery receipt, filled record by record as the validator reads the file.

#include "media/recibo_capsula.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

namespace tavir {

//! One generated record file and what goes with it into its capsule.
class TArquivoGerado
{
public:
    TArquivoGerado(const QString &pNomeCapsula, const QString &pObrigatoriedade, const QString &pNomeArqTxt,
                   const QString &pExtensaoCapsula)
        : NomeCapsula(pNomeCapsula), Obrigatoriedade(pObrigatoriedade), NomeArqTxt(pNomeArqTxt),
          ExtensaoCapsula(pExtensaoCapsula)
    {
    }

    QString NomeCapsula;
    //! The obligation letter the file was generated under.
    QString Obrigatoriedade;
    //! Full path of the record text file.
    QString NomeArqTxt;
    QString ExtensaoCapsula;
    //! The lines of the records that go into the media index, in file order.
    QStringList RegistrosIndice;
    //! The delivery receipt of the file.
    TReciboCapsulaTAVIR ReciboCapsulaZET;
};

//! The generated files of a run; owns them.
class TArquivosGerados
{
public:
    void Clear() { m_itens.clear(); }
    TArquivoGerado *addArquivoGerado(std::unique_ptr<TArquivoGerado> pItem)
    {
        m_itens.push_back(std::move(pItem));
        return m_itens.back().get();
    }
    int Count() const { return int(m_itens.size()); }
    TArquivoGerado *getItem(int Index) const
    {
        return Index >= 0 && Index < Count() ? m_itens[std::size_t(Index)].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<TArquivoGerado>> m_itens;
};

//! True for the record ids whose lines go into a capsule's index: 0000, 0001, 0005, 0007, 0020,
//! 0025, 0030, 0035, 0040, 0045, 0100, 0120, 9020, H020 and any id holding "B4", "E3" or "E5".
bool registroEhDoIndice(const QString &pIdRegistro);

} // namespace tavir
