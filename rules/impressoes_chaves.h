#pragma once

#include <QStringView>

#include <vector>

namespace tavir {

//! A set of texts kept only as 128-bit fingerprints in one open-addressing table: 16 bytes a
//! slot, whatever the length of the text, for the keys a validation must find again (record keys
//! that must not repeat). Two different texts with the same fingerprint are possible in theory
//! only (about n² / 2^129 for n keys).
class TImpressoesChaves
{
public:
    //! The text was inserted before.
    bool contem(QStringView pTexto) const;
    //! Inserts the text; nothing when it is already there.
    void insere(QStringView pTexto);
    //! Forgets every text and gives the memory back.
    void clear();
    //! Texts inserted.
    qsizetype Count() const { return m_qtd; }
    //! Bytes of the table.
    qsizetype bytes() const { return static_cast<qsizetype>(m_slots.size() * sizeof(Impressao)); }

private:
    struct Impressao
    {
        quint64 a = 0, b = 0; // b == 0: free slot (a fingerprint never has b == 0)
    };
    static Impressao impressao(QStringView pTexto);
    qsizetype procura(const Impressao &pImpressao) const;
    void cresce();

    std::vector<Impressao> m_slots;
    qsizetype m_qtd = 0;
};

} // namespace tavir
