#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

// The print rows of a book as a sequence of its row struct. A small book keeps them all in
// memory; a book that allows it keeps at most a window of recently used rows there and writes
// the others, encoded, to a private temporary file written sequentially and read back one row
// at a time, so a book of many pages holds a few bytes a row in memory.

class QTemporaryFile;

namespace tavir {

//! The temporary file of a store's evicted rows: rows appended at its end, read back by offset.
class TArquivoLinhas
{
public:
    TArquivoLinhas();
    ~TArquivoLinhas();
    TArquivoLinhas(const TArquivoLinhas &) = delete;
    TArquivoLinhas &operator=(const TArquivoLinhas &) = delete;

    //! Appends an encoded row; answers its offset. Raises ERelatorio when the file cannot be written.
    qint64 grava(const QByteArray &pDados);
    //! Reads pTamanho bytes at pPosicao into pDados. Raises ERelatorio when they cannot be read.
    void le(qint64 pPosicao, qint32 pTamanho, QByteArray &pDados);
    //! Empties the file.
    void limpa();

private:
    void descarrega();

    std::unique_ptr<QTemporaryFile> m_arquivo;
    //! What was appended and not yet written, from offset m_gravados.
    QByteArray m_pendente;
    qint64 m_gravados = 0;
};

//! Encoding of a row's members into the file's bytes (plain copies; texts as their UTF-16).
namespace codigo_linha {
inline void poe(QByteArray &b, const void *p, size_t n) { b.append(static_cast<const char *>(p), qsizetype(n)); }
template <class T>
inline void poeValor(QByteArray &b, T v) { poe(b, &v, sizeof v); }
template <class T>
inline T tiraValor(const char *&p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}
inline void poeTexto(QByteArray &b, const QString &s)
{
    poeValor<qint32>(b, s.isNull() ? -1 : qint32(s.size()));
    poe(b, s.utf16(), size_t(s.size()) * 2);
}
inline void tiraTexto(const char *&p, QString &s)
{
    const qint32 n = tiraValor<qint32>(p);
    if (n < 0) {
        s = QString();
        return;
    }
    s.resize(n);
    std::memcpy(s.data(), p, size_t(n) * 2);
    p += size_t(n) * 2;
}
inline void poeData(QByteArray &b, QDate d) { poeValor<qint64>(b, d.isValid() ? d.toJulianDay() : std::numeric_limits<qint64>::min()); }
inline QDate tiraData(const char *&p)
{
    const qint64 j = tiraValor<qint64>(p);
    return j == std::numeric_limits<qint64>::min() ? QDate() : QDate::fromJulianDay(j);
}
} // namespace codigo_linha

//! The rows of one book as a sequence of L. In memory until descarte is enabled; then at most
//! a window of rows stays in memory (the most recently used) and the others go to the file.
//! A reference to a row stays valid until that many other rows are reached.
template <class L>
class TArmazemLinhas
{
public:
    //! Writes a row's members into the bytes, and reads them back.
    using TCodifica = void (*)(const void *pContexto, const L &pLinha, QByteArray &pDados);
    using TDecodifica = void (*)(const void *pContexto, const char *pDados, L &pLinha);

    //! Rows kept in memory when the store may write the others to its file.
    static constexpr int kJanela = 4096;

    TArmazemLinhas() = default;
    TArmazemLinhas(const TArmazemLinhas &) = delete;
    TArmazemLinhas &operator=(const TArmazemLinhas &) = delete;

    //! Lets the store keep only a window of pJanela rows in memory, through the codec (it must
    //! write every member of L that is ever read back). Only on an empty store.
    void permiteDescarte(TCodifica pCodifica, TDecodifica pDecodifica, const void *pContexto, int pJanela = kJanela)
    {
        if (!m_memoria.empty())
            return;
        m_tamanhoJanela = std::max(2, pJanela);
        m_codifica = pCodifica;
        m_decodifica = pDecodifica;
        m_contexto = pContexto;
    }
    bool descarteAtivo() const noexcept { return m_codifica != nullptr; }

    size_t size() const noexcept { return descarteAtivo() ? m_slotDaLinha.size() : m_memoria.size(); }
    bool empty() const noexcept { return size() == 0; }

    L &operator[](size_t i) { return descarteAtivo() ? acessa(i, true) : m_memoria[i]; }
    const L &operator[](size_t i) const { return descarteAtivo() ? acessa(i, false) : m_memoria[i]; }
    const L &at(size_t i) const
    {
        if (i >= size())
            throw std::out_of_range("TArmazemLinhas::at");
        return (*this)[i];
    }
    L &back() { return (*this)[size() - 1]; }
    const L &back() const { return (*this)[size() - 1]; }

    L &emplace_back()
    {
        if (!descarteAtivo())
            return m_memoria.emplace_back();
        const size_t i = m_slotDaLinha.size();
        m_slotDaLinha.push_back(-1);
        m_posicao.push_back(-1);
        m_tamanho.push_back(0);
        const qint32 s = slotLivre();
        TSlot &k = m_slots[size_t(s)];
        m_janela[size_t(s)] = L();
        k.Linha = qint32(i);
        k.Sujo = true;
        m_slotDaLinha[i] = s;
        return m_janela[size_t(s)];
    }
    void reserve(size_t n)
    {
        if (!descarteAtivo()) {
            m_memoria.reserve(n);
            return;
        }
        m_slotDaLinha.reserve(n);
        m_posicao.reserve(n);
        m_tamanho.reserve(n);
    }
    void clear()
    {
        m_memoria.clear();
        m_slotDaLinha.clear();
        m_posicao.clear();
        m_tamanho.clear();
        m_janela.clear();
        m_slots.clear();
        m_primeiro = m_ultimo = -1;
        if (m_arquivo)
            m_arquivo->limpa();
    }

    template <class C, class R>
    class TIterador
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = L;
        using difference_type = std::ptrdiff_t;
        using pointer = R *;
        using reference = R &;
        TIterador() = default;
        TIterador(C *a, size_t i) : m_a(a), m_i(i) {}
        R &operator*() const { return (*m_a)[m_i]; }
        R *operator->() const { return &(*m_a)[m_i]; }
        TIterador &operator++()
        {
            ++m_i;
            return *this;
        }
        TIterador operator++(int)
        {
            TIterador t = *this;
            ++m_i;
            return t;
        }
        TIterador &operator--()
        {
            --m_i;
            return *this;
        }
        TIterador operator--(int)
        {
            TIterador t = *this;
            --m_i;
            return t;
        }
        TIterador &operator+=(difference_type n)
        {
            m_i = size_t(difference_type(m_i) + n);
            return *this;
        }
        TIterador &operator-=(difference_type n) { return *this += -n; }
        TIterador operator+(difference_type n) const { return TIterador(m_a, size_t(difference_type(m_i) + n)); }
        friend TIterador operator+(difference_type n, const TIterador &t) { return t + n; }
        TIterador operator-(difference_type n) const { return TIterador(m_a, size_t(difference_type(m_i) - n)); }
        difference_type operator-(const TIterador &o) const { return difference_type(m_i) - difference_type(o.m_i); }
        R &operator[](difference_type n) const { return (*m_a)[size_t(difference_type(m_i) + n)]; }
        bool operator==(const TIterador &o) const { return m_i == o.m_i; }
        bool operator!=(const TIterador &o) const { return m_i != o.m_i; }
        bool operator<(const TIterador &o) const { return m_i < o.m_i; }
        bool operator>(const TIterador &o) const { return m_i > o.m_i; }
        bool operator<=(const TIterador &o) const { return m_i <= o.m_i; }
        bool operator>=(const TIterador &o) const { return m_i >= o.m_i; }

    private:
        C *m_a = nullptr;
        size_t m_i = 0;
    };
    using iterator = TIterador<TArmazemLinhas, L>;
    using const_iterator = TIterador<const TArmazemLinhas, const L>;
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size()}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    struct TSlot
    {
        qint32 Linha = -1;
        qint32 Anterior = -1, Proximo = -1;
        bool Sujo = false;
    };

    //! Moves a slot to the front of the use list (the most recently used).
    void usa(qint32 s) const
    {
        if (m_primeiro == s)
            return;
        TSlot &k = m_slots[size_t(s)];
        if (k.Anterior >= 0 || k.Proximo >= 0 || m_ultimo == s) {
            if (k.Anterior >= 0)
                m_slots[size_t(k.Anterior)].Proximo = k.Proximo;
            if (k.Proximo >= 0)
                m_slots[size_t(k.Proximo)].Anterior = k.Anterior;
            if (m_ultimo == s)
                m_ultimo = k.Anterior;
        }
        k.Anterior = -1;
        k.Proximo = m_primeiro;
        if (m_primeiro >= 0)
            m_slots[size_t(m_primeiro)].Anterior = s;
        m_primeiro = s;
        if (m_ultimo < 0)
            m_ultimo = s;
    }

    //! A slot for another row: a new one while the window grows, else the least recently used,
    //! its row written to the file when it changed.
    qint32 slotLivre() const
    {
        if (m_janela.size() < size_t(m_tamanhoJanela)) {
            if (m_janela.capacity() < size_t(m_tamanhoJanela))
                m_janela.reserve(size_t(m_tamanhoJanela));
            m_janela.emplace_back();
            m_slots.emplace_back();
            const qint32 s = qint32(m_slots.size() - 1);
            usa(s);
            return s;
        }
        const qint32 s = m_ultimo;
        TSlot &k = m_slots[size_t(s)];
        if (k.Linha >= 0) {
            if (k.Sujo) {
                if (!m_arquivo)
                    m_arquivo = std::make_unique<TArquivoLinhas>();
                m_buffer.clear();
                m_codifica(m_contexto, m_janela[size_t(s)], m_buffer);
                m_posicao[size_t(k.Linha)] = m_arquivo->grava(m_buffer);
                m_tamanho[size_t(k.Linha)] = qint32(m_buffer.size());
            }
            m_slotDaLinha[size_t(k.Linha)] = -1;
        }
        k.Linha = -1;
        k.Sujo = false;
        usa(s);
        return s;
    }

    L &acessa(size_t i, bool pEscreve) const
    {
        qint32 s = m_slotDaLinha[i];
        if (s < 0) {
            s = slotLivre();
            L &l = m_janela[size_t(s)];
            if (m_posicao[i] >= 0) {
                m_arquivo->le(m_posicao[i], m_tamanho[i], m_buffer);
                m_decodifica(m_contexto, m_buffer.constData(), l);
            } else {
                l = L();
            }
            m_slots[size_t(s)].Linha = qint32(i);
            m_slotDaLinha[i] = s;
        } else {
            usa(s);
        }
        if (pEscreve)
            m_slots[size_t(s)].Sujo = true;
        return m_janela[size_t(s)];
    }

    std::vector<L> m_memoria;

    TCodifica m_codifica = nullptr;
    TDecodifica m_decodifica = nullptr;
    const void *m_contexto = nullptr;
    int m_tamanhoJanela = kJanela;
    // The window (its slots never move) and, for each row, its slot (-1: not in memory) and
    // where it is in the file (-1: never written).
    mutable std::vector<L> m_janela;
    mutable std::vector<TSlot> m_slots;
    mutable std::vector<qint32> m_slotDaLinha;
    mutable std::vector<qint64> m_posicao;
    mutable std::vector<qint32> m_tamanho;
    mutable qint32 m_primeiro = -1, m_ultimo = -1;
    mutable std::unique_ptr<TArquivoLinhas> m_arquivo;
    mutable QByteArray m_buffer;
};

} // namespace tavir
