#pragma once

#include <QStringView>

#include <memory>

namespace tavir {

//! A set of texts kept only as 96-bit fingerprints in open-addressing tables: 12 bytes a slot,
//! whatever the length of the text, for the keys a validation must find again (record keys that
//! must not repeat). Past a few thousand texts the fingerprints are spread over 256 tables, each
//! growing by an eighth when 7/8 full: the whole stays between 77 % and 87.5 % full (14 to 15.5
//! bytes a key) and a growth never holds more than one small table twice. Two different texts
//! with the same fingerprint are possible in theory only (about n² / 2^96 for n keys).
class TImpressoesChaves
{
public:
    TImpressoesChaves();
    ~TImpressoesChaves();
    TImpressoesChaves(const TImpressoesChaves &) = delete;
    TImpressoesChaves &operator=(const TImpressoesChaves &) = delete;

    //! The text was inserted before.
    bool contem(QStringView pTexto) const;
    //! Inserts the text; nothing when it is already there.
    void insere(QStringView pTexto);
    //! Inserts the text; false (and nothing changes) when it was there already.
    bool insereNova(QStringView pTexto);
    //! Forgets every text; a large set gives its memory back, a small one keeps its table for the
    //! next texts (a set emptied at every document allocates nothing).
    void clear();
    //! Texts inserted.
    qsizetype Count() const { return m_qtd; }
    //! Bytes of the tables.
    qsizetype bytes() const;

private:
    struct Impressao
    {
        quint32 a0 = 0, a1 = 0, b = 0; // b == 0: free slot (a fingerprint never has b == 0)
        quint64 a() const { return quint64(a1) << 32 | a0; }
    };
    struct Fatia
    {
        std::unique_ptr<Impressao[]> celulas;
        quint32 tamanho = 0;
        quint32 qtd = 0;
    };
    static constexpr int kBitsFatias = 8;
    static Impressao impressao(QStringView pTexto);
    Fatia &fatiaDe(const Impressao &pImpressao) const;
    quint32 procura(const Fatia &pFatia, const Impressao &pImpressao) const;
    void cresce(Fatia &pFatia, quint32 pTamanho) const;
    void reparte();

    std::unique_ptr<Fatia[]> m_fatias;
    int m_bits = 0; // 0: one table; kBitsFatias: 256 tables chosen by the top bits
    qsizetype m_qtd = 0;
};

} // namespace tavir
