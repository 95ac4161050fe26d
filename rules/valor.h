#pragma once

#include "platform/text/no_lugar.h"

#include <QChar>
#include <QLatin1String>
#include <QString>

#include <string>

namespace tavir {

class TrtCampo;

//! a and b hold the same characters of the same storage (or of the same static text), so that
//! assigning one to the other changes nothing.
inline bool mesmoTexto(const QString &a, const QString &b)
{
    const QString::DataPointer &x = a.data_ptr();
    const QString::DataPointer &y = b.data_ptr();
    return x.data() == y.data() && x.size == y.size && (x.isSharedWith(y) || (!x.isMutable() && !y.isMutable()));
}

//! pDestino = pTexto, skipped when it would change nothing: an assignment of QString takes a
//! reference and drops one, two atomic operations, even of the text it already holds.
inline void atribuiTexto(QString &pDestino, const QString &pTexto)
{
    if (!mesmoTexto(pDestino, pTexto))
        pDestino = pTexto;
}

//! The text of a node value. A number computed by a node is kept as the number and the decimals
//! its text is to have, and written only when the text is read: most arithmetic results are only
//! compared as numbers. The text of a numeric field is likewise taken from the field only when
//! read (defineTextoDoCampo): most rules read such a field as its number alone.
class TTextoValor
{
public:
    TTextoValor() = default;
    TTextoValor(const QString &pTexto) : m_texto(pTexto) {}
    TTextoValor(QString &&pTexto) : m_texto(std::move(pTexto)) {}
    //! A number not yet written is copied as the number: the copy writes its own text, into a
    //! storage of its own, and shares no storage left over from an earlier text.
    //! A text still to be taken from its field is copied as that: the copy takes it when read.
    TTextoValor(const TTextoValor &o)
        : m_texto(o.m_casas != kTextoEscrito ? QString() : o.m_texto), m_numero(o.m_numero), m_casas(o.m_casas),
          m_largura(o.m_largura), m_campo(o.m_campo)
    {
    }
    TTextoValor &operator=(const TTextoValor &o)
    {
        if (this != &o) {
            if (o.m_casas != kTextoEscrito)
                soltaTextoPartilhado();
            else if (!mesmoTexto(m_texto, o.m_texto))
                m_texto = o.m_texto;
            m_numero = o.m_numero;
            m_casas = o.m_casas;
            m_largura = o.m_largura;
            m_campo = o.m_campo;
        }
        return *this;
    }
    TTextoValor(TTextoValor &&) noexcept = default;
    TTextoValor &operator=(TTextoValor &&) noexcept = default;

    TTextoValor &operator=(const QString &pTexto)
    {
        // QString's copy assignment is a call into the library; a copy swapped in does the same
        // (one reference taken, the old one dropped) in place, as a field's text is read on every
        // line.
        QString copia(pTexto);
        m_texto.swap(copia);
        m_casas = kTextoEscrito;
        return *this;
    }
    TTextoValor &operator=(QString &&pTexto)
    {
        m_texto = std::move(pTexto);
        m_casas = kTextoEscrito;
        return *this;
    }

    //! The text becomes floatParaTextoDecimal(0, pCasas, pNumero), written when first read.
    void defineNumero(long double pNumero, int pCasas)
    {
        soltaTextoPartilhado();
        m_numero = pNumero;
        m_casas = pCasas;
        m_largura = 0;
    }
    //! The text becomes floatParaTextoInteiro(pLargura, pNumero), written when first read.
    void defineInteiro(long double pNumero, int pLargura)
    {
        soltaTextoPartilhado();
        m_numero = pNumero;
        m_casas = 0;
        m_largura = pLargura;
    }
    //! The text becomes the current text of the field, taken when first read; the field must not
    //! be empty (the text then never is) and must keep its text until this value is read or
    //! written again (a node's values last one line: the list's values are cleared on the next).
    void defineTextoDoCampo(const TrtCampo *pCampo)
    {
        soltaTextoPartilhado();
        m_campo = pCampo;
        m_casas = kTextoDoCampo;
    }

    //! The units of a text of pTamanho units that this value then holds, for the caller to write
    //! (what they are now means nothing): the value's own storage, in place, when no other value
    //! shares it and it is large enough (no reference taken or dropped); otherwise the next
    //! storage of pReserva, which the value then shares, as pReserva.paraEscrever does.
    inline char16_t *paraEscrever(qsizetype pTamanho, class TTextoAlternado &pReserva);

    const QString &texto() const
    {
        if (m_casas != kTextoEscrito) [[unlikely]]
            escrevePendente();
        return m_texto;
    }
    operator const QString &() const { return texto(); }
    //! The same characters, read in place: a field's text still to be taken is read in the field,
    //! not taken (the view lasts while the field keeps its text, as the value does).
    QStringView vista() const
    {
        if (m_casas == kTextoDoCampo)
            return vistaDoCampo();
        return texto();
    }

    //! The text is pTexto itself, the same characters of the same storage (not a number to be
    //! written): assigning pTexto would change nothing.
    bool ehOTexto(const QString &pTexto) const { return m_casas == kTextoEscrito && mesmoTexto(m_texto, pTexto); }
    //! A number's text is never empty, nor is a field's still to be taken, so asking needs no text.
    bool isEmpty() const { return m_casas == kTextoEscrito && m_texto.isEmpty(); }
    //! A number whose text is not written yet (and is not blank).
    bool numeroPorEscrever() const { return m_casas >= 0; }
    //! An integer whose text is not written yet (defineInteiro with a width): its number and width.
    bool inteiroPorEscrever(long double &pNumero, int &pLargura) const
    {
        if (m_casas != 0 || m_largura <= 0)
            return false;
        pNumero = m_numero;
        pLargura = m_largura;
        return true;
    }
    qsizetype size() const { return texto().size(); }
    //! The text is that one character alone (a number's text never is a letter).
    bool ehCaractere(char16_t pCaractere) const
    {
        if (m_casas == kTextoDoCampo)
            texto();
        return m_casas == kTextoEscrito && m_texto.size() == 1 && m_texto.at(0).unicode() == pCaractere;
    }
    //! textoParaLogico of the text, "T" and "F" answered without comparing texts.
    bool ehVerdade() const
    {
        if (m_casas == kTextoEscrito && m_texto.size() == 1) {
            const char16_t c = m_texto.data_ptr().data()[0];
            if (c == u'T')
                return true;
            if (c == u'F')
                return false;
        }
        return ehVerdadeLido();
    }
    //! The text becomes "T" (pVerdade) or "F", in a static storage: a value that already holds
    //! that storage, as a node does line after line, is left as it is.
    void defineLogico(bool pVerdade)
    {
        char16_t *const unidades = const_cast<char16_t *>(pVerdade ? kTextoVerdade : kTextoFalso);
        const QString::DataPointer &atual = m_texto.data_ptr();
        if (m_casas == kTextoEscrito && atual.data() == unidades && atual.size == 1)
            return;
        // What QStringLiteral builds: the static units, no header, nothing counted.
        m_texto = QString(QString::DataPointer(nullptr, unidades, 1));
        m_casas = kTextoEscrito;
    }
    void clear()
    {
        m_texto.clear();
        m_casas = kTextoEscrito;
    }
    QString mid(qsizetype pPosicao, qsizetype pTamanho = -1) const { return texto().mid(pPosicao, pTamanho); }
    std::string toStdString() const { return texto().toStdString(); }
    qlonglong toLongLong(bool *pOk = nullptr, int pBase = 10) const { return texto().toLongLong(pOk, pBase); }
    TTextoValor &operator+=(const QString &pTexto)
    {
        texto();
        m_texto += pTexto;
        return *this;
    }

    friend bool operator==(const TTextoValor &a, const TTextoValor &b) { return a.texto() == b.texto(); }
    friend bool operator!=(const TTextoValor &a, const TTextoValor &b) { return a.texto() != b.texto(); }
    friend bool operator==(const TTextoValor &a, const QString &b) { return a.texto() == b; }
    friend bool operator!=(const TTextoValor &a, const QString &b) { return a.texto() != b; }
    friend bool operator==(const QString &a, const TTextoValor &b) { return a == b.texto(); }
    friend bool operator!=(const QString &a, const TTextoValor &b) { return a != b.texto(); }
    friend bool operator==(const TTextoValor &a, QLatin1String b) { return a.texto() == b; }
    friend bool operator!=(const TTextoValor &a, QLatin1String b) { return a.texto() != b; }

private:
    //! The units of the logical texts, at one address in the whole program.
    static constexpr char16_t kTextoVerdade[] = u"T";
    static constexpr char16_t kTextoFalso[] = u"F";
    //! m_casas of a text that m_texto holds.
    static constexpr int kTextoEscrito = -1;
    //! m_casas of a text still to be taken from m_campo.
    static constexpr int kTextoDoCampo = -2;
    void escreveNumero() const;
    //! Writes the number's text, or takes the field's.
    void escrevePendente() const;
    //! The text of m_campo, in the field.
    QStringView vistaDoCampo() const;
    bool ehVerdadeLido() const;
    //! A text shared with a field or a reader is let go (holding it would keep the field's storage
    //! from being reused); a storage this value alone holds stays, for the number's text.
    void soltaTextoPartilhado()
    {
        if (!m_texto.isDetached())
            m_texto = QString();
    }

    mutable QString m_texto;
    long double m_numero = 0;
    //! The decimals of a number not yet written; kTextoEscrito when m_texto is the text,
    //! kTextoDoCampo when it is m_campo's.
    mutable int m_casas = kTextoEscrito;
    //! Above 0: an integer filled with zeros in front up to this width (floatParaTextoInteiro).
    int m_largura = 0;
    //! The field whose text this is, while m_casas is kTextoDoCampo (not owned).
    const TrtCampo *m_campo = nullptr;
};

//! A text a node writes anew on every evaluation, in two storages that take turns: the text of the
//! last evaluation, still held by the nodes that read it, stays where it is, and the next one is
//! written into the other storage instead of a new one.
class TTextoAlternado
{
public:
    //! An empty text to write the next one into, in a storage of its own when either is free.
    QString &paraEscrever()
    {
        alterna();
        m_atual.resize(0);
        return m_atual;
    }
    //! The same storage, holding pTamanho units to be written (what they are now means nothing);
    //! a storage of its own that is large enough only takes the new size, without a call.
    char16_t *paraEscrever(qsizetype pTamanho)
    {
        alterna();
        return text::redimensionaNoLugar(m_atual, pTamanho);
    }
    //! The text written last.
    const QString &atual() const { return m_atual; }

    //! Lets go of the storage of pTexto when it is one of these two and nothing else holds it, so
    //! that pTexto becomes its only holder. A storage others hold too stays, to be written again
    //! once they let it go.
    void solta(const QString &pTexto)
    {
        // Only read: the reference count is asked of the header, which d_ptr gives only to a
        // pointer that could change it.
        QString::DataPointer &t = const_cast<QString &>(pTexto).data_ptr();
        if (!t.d_ptr() || t.d_ptr()->ref_.loadRelaxed() != 2)
            return;
        if (m_atual.data_ptr().isSharedWith(t))
            m_atual = QString();
        else if (m_outro.data_ptr().isSharedWith(t))
            m_outro = QString();
    }

private:
    void alterna()
    {
        if (!m_atual.isDetached() && (m_outro.isDetached() || m_outro.capacity() == 0))
            m_atual.swap(m_outro);
    }

    QString m_atual;
    QString m_outro;
};

inline char16_t *TTextoValor::paraEscrever(qsizetype pTamanho, TTextoAlternado &pReserva)
{
    m_casas = kTextoEscrito;
    if (!text::cabeNoLugar(m_texto, pTamanho)) {
        // A storage shared only with the reserve, which wrote it last time, becomes the value's own.
        pReserva.solta(m_texto);
        if (!text::cabeNoLugar(m_texto, pTamanho)) {
            char16_t *unidades = pReserva.paraEscrever(pTamanho);
            m_texto = pReserva.atual();
            return unidades;
        }
    }
    return text::redimensionaNoLugar(m_texto, pTamanho);
}

//! The value of a rule expression node: 'C' text, 'N' number, 'D' date text (DDMMYYYY, MMYYYY,
//! YYYYMM...). Logical results are 'C' values "T" or "F".
struct TValor
{
    QChar Tipo = QLatin1Char('C');
    TTextoValor ValueS;
    long double ValueN = 0;
};

//! The check-digit kind of a field.
enum class TTipoDigitoCampoZET { tdcsNone, tdcsCNPJ, tdcsCPF, tdcsIE, tdcsCRC, tdcsCFDF, tdcsINSCIMOVELDF };

} // namespace tavir
