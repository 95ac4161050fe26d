#pragma once

#include <QLatin1StringView>
#include <QSet>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace tavir {

//! An exact set of texts that keeps, for each text, only a part of its hash and where the text can
//! be found again (for read keys: where their line starts in the record file). When a new text
//! has the same hash part as an earlier one, the caller's Confirmacao says whether the text at
//! the earlier place is the very same text, so that an answer never rests on a hash alone; a
//! false match costs one confirmation.
//!
//! Up to a few thousand texts sit in one table of 16-byte slots (the whole 64-bit hash and the
//! place). Past that they are spread over 1024 lists by the top 10 bits of the hash; an item is
//! then 8 bytes, 26 more bits of the hash and a place of up to 38 bits, each list kept in order
//! and growing by an eighth when full (8 to 9 bytes a text). A text whose place does not fit in
//! 38 bits is kept whole, apart.
class TChavesConfirmadas
{
public:
    //! Tells whether the text kept at a place equals a text.
    class Confirmacao
    {
    public:
        virtual bool mesmoTexto(quint64 pLocal, QStringView pTexto) = 0;
        //! mesmoTexto of the text whose characters are the bytes' values.
        virtual bool mesmoTextoLatin1(quint64 pLocal, QLatin1StringView pTexto)
        {
            return mesmoTexto(pLocal, QString(pTexto));
        }

    protected:
        ~Confirmacao() = default;
    };

    //! The highest place a slot holds.
    static constexpr quint64 kMaxLocal = (quint64(1) << 38) - 1;

    //! The hash a set uses; a test set may give different texts the same hash.
    using FuncaoHash = quint64 (*)(QStringView pTexto);

    explicit TChavesConfirmadas(FuncaoHash pHash = &hash);
    ~TChavesConfirmadas();
    TChavesConfirmadas(const TChavesConfirmadas &) = delete;
    TChavesConfirmadas &operator=(const TChavesConfirmadas &) = delete;

    //! An equal text was inserted before.
    bool contem(QStringView pTexto, Confirmacao &pConfirma) const;
    //! Inserts the text, kept at pLocal; false (and nothing changes) when an equal text was
    //! inserted before.
    bool insereNova(QStringView pTexto, quint64 pLocal, Confirmacao &pConfirma);
    //! contem and insereNova of the text whose characters are the bytes' values: the same set,
    //! the same answers, read from half the bytes.
    bool contem(QLatin1StringView pTexto, Confirmacao &pConfirma) const;
    bool insereNova(QLatin1StringView pTexto, quint64 pLocal, Confirmacao &pConfirma);
    //! Forgets every text; a large set gives its memory back, a small one keeps its table.
    void clear();
    //! Texts inserted.
    qsizetype Count() const { return m_qtd; }
    //! Bytes of the tables (the texts kept whole apart not counted).
    qsizetype bytes() const;

    //! The 64-bit hash of a text a set uses unless told otherwise; a text of Latin-1 characters
    //! is hashed by their bytes.
    static quint64 hash(QStringView pTexto);
    //! hash of the text whose characters are the bytes' values.
    static quint64 hashLatin1(QLatin1StringView pTexto);

private:
    struct Inteira
    {
        quint64 h = 0; // 0: free slot (a kept hash has its lowest bit set)
        quint64 local = 0;
    };
    //! The items of the texts whose hash starts with one set of 10 bits, in increasing order:
    //! (26 bits of the hash << 38) | place.
    using Fatia = std::vector<quint64>;
    static constexpr int kBitsFatias = 10;
    static constexpr int kBitsParte = 26;
    static quint64 parteDe(quint64 pHash);
    // Texto: QStringView or QLatin1StringView.
    template <class Texto> quint64 hashDe(Texto pTexto) const;
    template <class Texto>
    bool procuraInteira(quint64 pHash, Texto pTexto, Confirmacao &pConfirma, quint32 &pLivre) const;
    template <class Texto>
    static bool procuraFatia(const Fatia &pFatia, quint64 pParte, Texto pTexto, Confirmacao &pConfirma,
                             quint32 &pPosicao);
    template <class Texto> bool procura(quint64 pHash, Texto pTexto, Confirmacao &pConfirma, quint32 &pLivre) const;
    template <class Texto> bool insere(Texto pTexto, quint64 pLocal, Confirmacao &pConfirma);
    void cresceInteira(quint32 pTamanho);
    void reparte();

    FuncaoHash m_hash;
    std::unique_ptr<Inteira[]> m_inteiras;
    quint32 m_tamInteiras = 0;
    std::unique_ptr<Fatia[]> m_fatias; // set once the texts are spread
    std::unique_ptr<QSet<QString>> m_alem; // texts whose place does not fit in a slot
    qsizetype m_qtd = 0;
};

} // namespace tavir
