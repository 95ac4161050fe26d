#pragma once

// Message objects that write and read their own XML by declaration. Each message class declares
// once, in member order, a table of its mapped members (element name, kind, mandatory flag, the
// member itself, the item class of a list); geraXML and carregaXML both walk that table, so no
// message class writes or parses XML by hand.

#include "platform/errors/errors.h"
#include "platform/format/date_time.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

class QDomDocument;
class QDomElement;
class QXmlStreamWriter;

namespace tavir {

class TBaseXML;
class TClasseXML;

//! A message that does not map onto its class (a missing root or mandatory element, a class
//! without descriptors); the message is one of the mapper's fixed texts.
class EMapeamentoXML : public TavirError
{
public:
    using TavirError::TavirError;
};

//! The class's root element: its name (a prefix such as "ns1:" belongs to it), and the
//! namespace and version written as the root's "xmlns" and "versao" attributes when not blank.
struct TRaizXML
{
    QString Nome;
    QString NameSpace;
    QString Versao;
};

//! A mapped member: its element name, whether reading requires it, and whether writing leaves
//! the element out when its value is empty (instead of writing an empty element).
struct TElementoXML
{
    QString Nome;
    bool Obrigatorio = false;
    bool OmiteVazio = false;
};

//! A mapped list: the name of its wrapper element, the message class of its items and whether
//! reading requires the wrapper.
struct TElementoListXML
{
    QString Nome;
    const TClasseXML *Tipo = nullptr;
    bool Obrigatorio = false;
};

//! What a mapped member holds.
enum class TTipoMembroXML { Texto, Inteiro, DataHora, Flutuante, Mensagem, Lista };

//! An owned list of messages, in list order.
class TListaXML
{
public:
    int Count() const { return int(m_itens.size()); }
    //! The item at the index, or null outside the list.
    TBaseXML *item(int pIndice) const;
    //! The item at the index as its class, or null.
    template <class T>
    T *itemComo(int pIndice) const
    {
        return dynamic_cast<T *>(item(pIndice));
    }
    void Add(std::unique_ptr<TBaseXML> pItem);
    void Clear() { m_itens.clear(); }

private:
    std::vector<std::unique_ptr<TBaseXML>> m_itens;
};

//! One row of a class's mapping table. Built by the helpers of namespace xml below, which take the
//! member by its pointer and fill the accessors of its kind.
struct TMembroXML
{
    //! The member's own name (the list message names it).
    const char *Membro = "";
    TTipoMembroXML Tipo = TTipoMembroXML::Texto;
    //! The element of every kind but a list.
    TElementoXML Elemento;
    //! The wrapper of a list.
    TElementoListXML Lista;
    //! The value of a text (QString), integer (qint32), date-time or floating-point (double) member.
    void *(*Valor)(TBaseXML &) = nullptr;
    //! A nested message: the object or null, creating it, and releasing it.
    TBaseXML *(*Aninhado)(TBaseXML &) = nullptr;
    TBaseXML &(*CriaAninhado)(TBaseXML &) = nullptr;
    void (*LiberaAninhado)(TBaseXML &) = nullptr;
    //! A list: the list object or null.
    TListaXML *(*ObtemLista)(TBaseXML &) = nullptr;
};

//! The mapping of one message class: its name, its root (absent for a class without one), its
//! mapped members in member order, and how to make an empty object of it.
class TClasseXML
{
public:
    QString NomeClasse;
    std::optional<TRaizXML> Raiz;
    std::vector<TMembroXML> Membros;
    std::unique_ptr<TBaseXML> (*Cria)() = nullptr;

    //! The mapping of class C: C must have a default constructor.
    template <class C>
    static TClasseXML de(const QString &pNomeClasse, std::optional<TRaizXML> pRaiz, std::vector<TMembroXML> pMembros)
    {
        TClasseXML c;
        c.NomeClasse = pNomeClasse;
        c.Raiz = std::move(pRaiz);
        c.Membros = std::move(pMembros);
        c.Cria = []() -> std::unique_ptr<TBaseXML> { return std::make_unique<C>(); };
        return c;
    }
};

//! Base of the message classes: writes and reads an object through its class's mapping table.
class TBaseXML
{
public:
    virtual ~TBaseXML() = default;

    //! The mapping of the object's class.
    virtual const TClasseXML &getRttiType() const = 0;

    //! The object as XML: the declaration on the first line and the whole root element, not
    //! indented, on the second, each ending with CR LF. Raises EMapeamentoXML.
    QString geraXML() const;
    //! Fills the object from the text; members the text does not name keep their values, list
    //! items are appended. Raises EMapeamentoXML, EConvertError for a value that does not
    //! convert, TavirError for a text that is not well-formed XML; the object then stays partly
    //! filled.
    void carregaXML(const QString &pXml);
    //! The mapping for diagnostics: root name + ":Raiz, ", then each element name + ":Elemento, ".
    QString getPropertys() const;

    //! Fills the object from the element, which must carry the class's root name.
    void carregaDoElemento(const QDomElement &pElemento);
    //! Releases the nested messages the constructor created: an object the mapper makes for
    //! reading starts without them, so only what the text names gets created.
    void liberaFilhosXML();
};

namespace xml {

//! The text parsed without namespace processing (a prefix stays part of a name) and without
//! fetching external entities; raises TavirError with the parser's error for a text that is not
//! well-formed.
QDomDocument leDocumento(const QString &pXml);
//! The same for bytes, decoded as their XML declaration says (UTF-8 without one).
QDomDocument leDocumento(const QByteArray &pXml);

//! Date-times in the messages' form: yyyy-MM-ddTHH:mm:ss.zzz followed by the local offset from
//! UTC at that moment, or "Z" when it is zero.
QString escreveDataHora(format::TDateTime pValor);
//! An XML Schema date-time (a date alone is midnight; without an offset the time is local) in
//! local time without milliseconds; raises EConvertError.
format::TDateTime leDataHora(const QString &pTexto);
//! Floating-point values in the program's fixed number format.
QString escreveFlutuante(double pValor);
double leFlutuante(const QString &pTexto);

namespace internal {

template <auto M>
struct MembroDe;
template <class C, class T, T C::*M>
struct MembroDe<M>
{
    using Classe = C;
    using Tipo = T;
    static T &de(TBaseXML &o) { return static_cast<C &>(o).*M; }
};

template <class T>
struct PonteiroUnico : std::false_type
{
};
template <class T>
struct PonteiroUnico<std::unique_ptr<T>> : std::true_type
{
    using Alvo = T;
};

template <auto M, class Esperado>
TMembroXML valor(const char *pMembro, TTipoMembroXML pTipo, const QString &pNome, bool pObrigatorio)
{
    using D = MembroDe<M>;
    static_assert(std::is_same_v<typename D::Tipo, Esperado>, "the member's type does not match its kind");
    TMembroXML m;
    m.Membro = pMembro;
    m.Tipo = pTipo;
    m.Elemento = {pNome, pObrigatorio};
    m.Valor = [](TBaseXML &o) -> void * { return &D::de(o); };
    return m;
}

} // namespace internal

//! A text member.
template <auto M>
TMembroXML texto(const char *pMembro, const QString &pNome, bool pObrigatorio)
{
    return internal::valor<M, QString>(pMembro, TTipoMembroXML::Texto, pNome, pObrigatorio);
}
//! The same member, left out on writing when its value is empty.
inline TMembroXML omiteVazio(TMembroXML pMembro)
{
    pMembro.Elemento.OmiteVazio = true;
    return pMembro;
}
//! A 32-bit integer member.
template <auto M>
TMembroXML inteiro(const char *pMembro, const QString &pNome, bool pObrigatorio)
{
    return internal::valor<M, qint32>(pMembro, TTipoMembroXML::Inteiro, pNome, pObrigatorio);
}
//! A date-time member (a TDateTime).
template <auto M>
TMembroXML dataHora(const char *pMembro, const QString &pNome, bool pObrigatorio)
{
    return internal::valor<M, format::TDateTime>(pMembro, TTipoMembroXML::DataHora, pNome, pObrigatorio);
}
//! A floating-point member.
template <auto M>
TMembroXML flutuante(const char *pMembro, const QString &pNome, bool pObrigatorio)
{
    return internal::valor<M, double>(pMembro, TTipoMembroXML::Flutuante, pNome, pObrigatorio);
}
//! A nested message, owned through a std::unique_ptr.
template <auto M>
TMembroXML mensagem(const char *pMembro, const QString &pNome, bool pObrigatorio)
{
    using D = internal::MembroDe<M>;
    using P = internal::PonteiroUnico<typename D::Tipo>;
    static_assert(P::value, "a nested message is held by a std::unique_ptr");
    using N = typename P::Alvo;
    static_assert(std::is_base_of_v<TBaseXML, N>, "a nested message derives from TBaseXML");
    TMembroXML m;
    m.Membro = pMembro;
    m.Tipo = TTipoMembroXML::Mensagem;
    m.Elemento = {pNome, pObrigatorio};
    m.Aninhado = [](TBaseXML &o) -> TBaseXML * { return D::de(o).get(); };
    m.CriaAninhado = [](TBaseXML &o) -> TBaseXML & {
        auto novo = std::make_unique<N>();
        novo->liberaFilhosXML();
        D::de(o) = std::move(novo);
        return *D::de(o);
    };
    m.LiberaAninhado = [](TBaseXML &o) { D::de(o).reset(); };
    return m;
}
//! An owned list of messages of the item class, held by a std::unique_ptr<TListaXML>.
template <auto M>
TMembroXML lista(const char *pMembro, const QString &pNome, const TClasseXML &pTipo, bool pObrigatorio)
{
    using D = internal::MembroDe<M>;
    static_assert(std::is_same_v<typename D::Tipo, std::unique_ptr<TListaXML>>, "a list is a std::unique_ptr<TListaXML>");
    TMembroXML m;
    m.Membro = pMembro;
    m.Tipo = TTipoMembroXML::Lista;
    m.Lista = {pNome, &pTipo, pObrigatorio};
    m.ObtemLista = [](TBaseXML &o) -> TListaXML * { return D::de(o).get(); };
    return m;
}

} // namespace xml

} // namespace tavir
