/*
 * Turns message objects into XML text and back by recursion over their mapping tables. Writing
 * goes from geraXML through escreveMembros to escreveMembro, which returns to escreveMembros for
 * nested messages and list items; reading goes from carregaXML through carregaDoElemento to
 * leMembro, which calls carregaDoElemento again for the same two kinds. Names are written exactly
 * as declared but matched on reading without regard to ASCII case. Problems are raised where they
 * are met, so a failed read can leave earlier members already changed. The functions in namespace
 * xml do the parsing and convert dates and numbers.
 */
#include "webservices/xml_mapeamento.h"

#include "platform/format/numbers.h"

#include <QDomDocument>
#include <QDomElement>
#include <QRegularExpression>
#include <QTimeZone>
#include <QXmlStreamWriter>

namespace tavir {

namespace {

// The result is a QString, so whoever turns it into bytes must encode it as UTF-8 for this
// declaration to be true.
const QString kDeclaracao = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
const QString kFimLinha = QStringLiteral("\r\n");

QString semRaiz() { return QStringLiteral("Não foi possivel recuperar o atributo TRaizXML"); }
QString naoEncontrado(const QString &pNome)
{
    return QStringLiteral("O elemento ") + pNome + QStringLiteral(" não foi encontrado no XML");
}
QString obrigatorio(const QString &pNome)
{
    return QStringLiteral("O elemento ") + pNome + QStringLiteral(" é obrigatório e não foi encontrado no XML");
}

//! Names compare ignoring the case of A-Z only, prefix included.
bool mesmoNome(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        // 'A' is 65 and 'a' is 97, hence the 32. Accented letters are not folded and have to match
        // exactly.
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// Looks at direct children only and returns the first match, so later elements of the same name
// are ignored. A null element means there was none.
QDomElement filhoChamado(const QDomElement &pPai, const QString &pNome)
{
    for (QDomElement e = pPai.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (mesmoNome(e.tagName(), pNome))
            return e;
    return {};
}

//! The element's text; an element that holds elements has no single value.
QString valorDe(const QDomElement &pElemento)
{
    // text() joins the text of all descendants: without this test <a>1<b>2</b></a> would be read
    // as the value "12".
    if (!pElemento.firstChildElement().isNull())
        throw EMapeamentoXML(QStringLiteral("O elemento ") + pElemento.tagName() +
                             QStringLiteral(" contém outros elementos e não um valor"));
    return pElemento.text();
}

// Declared ahead because escreveMembro and escreveMembros call each other.
void escreveMembros(QXmlStreamWriter &w, const TBaseXML &pObjeto);

//! An element holding the value; an empty value gives an empty element.
void escreveValor(QXmlStreamWriter &w, const QString &pNome, const QString &pValor)
{
    if (pValor.isEmpty())
        w.writeEmptyElement(pNome);
    else
        w.writeTextElement(pNome, pValor);
}

// Valor returns an untyped pointer, so each cast relies on Tipo telling the truth. The helpers in
// namespace xml check that pairing at compile time; a row filled in by hand has no such check.
void escreveMembro(QXmlStreamWriter &w, TBaseXML &o, const TMembroXML &m)
{
    switch (m.Tipo) {
    case TTipoMembroXML::Mensagem:
        // A null nested message writes nothing, even if it is mandatory, since that flag is tested
        // only on reading. The element takes the member's name, and the nested class's own
        // namespace and version are not written.
        if (TBaseXML *filho = m.Aninhado(o)) {
            w.writeStartElement(m.Elemento.Nome);
            escreveMembros(w, *filho);
            w.writeEndElement();
        }
        return;
    case TTipoMembroXML::Lista: {
        TListaXML *l = m.ObtemLista(o);
        // A null list leaves out the wrapper, whereas an existing list without items still writes
        // an empty one.
        if (!l)
            return;
        w.writeStartElement(m.Lista.Nome);
        for (int i = 0; i < l->Count(); ++i) {
            const TBaseXML &item = *l->item(i);
            // The tag comes from the item's actual class, but reading creates objects of the class
            // declared for the list. An item of another class would be written under a name that
            // reading rejects.
            const TClasseXML &c = item.getRttiType();
            if (!c.Raiz)
                throw EMapeamentoXML(QStringLiteral("Atributo RaizXML não definido na classe ") + m.Lista.Tipo->NomeClasse);
            w.writeStartElement(c.Raiz->Nome);
            escreveMembros(w, item);
            w.writeEndElement();
        }
        w.writeEndElement();
        return;
    }
    case TTipoMembroXML::Texto: {
        const QString &valor = *static_cast<QString *>(m.Valor(o));
        // Only text members honour OmiteVazio; a zero integer is still written as "0".
        if (!(m.Elemento.OmiteVazio && valor.isEmpty()))
            escreveValor(w, m.Elemento.Nome, valor);
        return;
    }
    case TTipoMembroXML::Inteiro:
        escreveValor(w, m.Elemento.Nome, QString::number(*static_cast<qint32 *>(m.Valor(o))));
        return;
    case TTipoMembroXML::DataHora:
        escreveValor(w, m.Elemento.Nome, xml::escreveDataHora(*static_cast<format::TDateTime *>(m.Valor(o))));
        return;
    case TTipoMembroXML::Flutuante:
        escreveValor(w, m.Elemento.Nome, xml::escreveFlutuante(*static_cast<double *>(m.Valor(o))));
        return;
    }
}

void escreveMembros(QXmlStreamWriter &w, const TBaseXML &pObjeto)
{
    // The accessors take the object as writable; writing changes nothing.
    TBaseXML &o = const_cast<TBaseXML &>(pObjeto);
    // Table order is the order of the elements in the output, so moving a row changes the message.
    for (const TMembroXML &m : o.getRttiType().Membros)
        escreveMembro(w, o, m);
}

// Looks up the element for one table row, so the order of elements in the document does not matter
// and elements without a row are ignored.
void leMembro(TBaseXML &o, const TMembroXML &m, const QDomElement &pRaiz)
{
    if (m.Tipo == TTipoMembroXML::Lista) {
        TListaXML *l = m.ObtemLista(o);
        // The object's constructor must create its lists, as a row has no accessor that could do
        // it here. The test comes before the wrapper is looked up, so it fails even when the text
        // has no such list.
        if (!l)
            throw EMapeamentoXML(QStringLiteral("O property ") + QString::fromLatin1(m.Membro) +
                                 QStringLiteral(" é uma lista e não foi criada"));
        const QDomElement wrapper = filhoChamado(pRaiz, m.Lista.Nome);
        if (wrapper.isNull()) {
            if (m.Lista.Obrigatorio)
                throw EMapeamentoXML(obrigatorio(m.Lista.Nome));
            return;
        }
        // Each child of the wrapper is taken as an item; one with a foreign name makes
        // carregaDoElemento raise.
        for (QDomElement e = wrapper.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            std::unique_ptr<TBaseXML> item = m.Lista.Tipo->Cria();
            item->liberaFilhosXML();
            item->carregaDoElemento(e);
            // Added only after it was read completely, so a failing item is discarded while those
            // before it remain in the list.
            l->Add(std::move(item));
        }
        return;
    }
    const QDomElement e = filhoChamado(pRaiz, m.Elemento.Nome);
    // Mandatory means present: an empty element satisfies it.
    if (e.isNull()) {
        if (m.Elemento.Obrigatorio)
            throw EMapeamentoXML(obrigatorio(m.Elemento.Nome));
        return;
    }
    switch (m.Tipo) {
    case TTipoMembroXML::Mensagem: {
        TBaseXML *filho = m.Aninhado(o);
        // An existing nested object is filled in place and keeps whatever the text does not
        // mention.
        if (!filho)
            filho = &m.CriaAninhado(o);
        // carregaDoElemento compares the tag with the nested class's root name, so the member's
        // element name and that root name must agree apart from ASCII case.
        filho->carregaDoElemento(e);
        return;
    }
    case TTipoMembroXML::Texto:
        *static_cast<QString *>(m.Valor(o)) = valorDe(e);
        return;
    case TTipoMembroXML::Inteiro: {
        // An empty element overwrites the member with 0, unlike a date-time, which keeps its old
        // value.
        const QString t = valorDe(e);
        *static_cast<qint32 *>(m.Valor(o)) = t.isEmpty() ? 0 : format::strToInt(t);
        return;
    }
    case TTipoMembroXML::Flutuante: {
        const QString t = valorDe(e);
        *static_cast<double *>(m.Valor(o)) = t.isEmpty() ? 0.0 : xml::leFlutuante(t);
        return;
    }
    case TTipoMembroXML::DataHora: {
        const QString t = valorDe(e);
        // No date stands for "empty", so a blank element leaves the member as it was.
        if (!t.trimmed().isEmpty())
            *static_cast<format::TDateTime *>(m.Valor(o)) = xml::leDataHora(t);
        return;
    }
    // Lists have returned above; the case just completes the switch.
    case TTipoMembroXML::Lista:
        return;
    }
}

} // namespace

TBaseXML *TListaXML::item(int pIndice) const
{
    // The sign is tested before the cast, since a negative index would become a huge unsigned one.
    return pIndice >= 0 && pIndice < Count() ? m_itens[std::size_t(pIndice)].get() : nullptr;
}

// Takes ownership. A null must not be added, because writing dereferences every item.
void TListaXML::Add(std::unique_ptr<TBaseXML> pItem) { m_itens.push_back(std::move(pItem)); }

QString TBaseXML::geraXML() const
{
    const TClasseXML &c = getRttiType();
    if (!c.Raiz)
        throw EMapeamentoXML(semRaiz());
    // The root is built in its own string and joined to the declaration at the end, so an
    // exception from a member leaves the caller without a partial text.
    QString raiz;
    QXmlStreamWriter w(&raiz);
    w.writeStartElement(c.Raiz->Nome);
    if (!c.Raiz->NameSpace.trimmed().isEmpty())
        w.writeAttribute(QStringLiteral("xmlns"), c.Raiz->NameSpace);
    if (!c.Raiz->Versao.trimmed().isEmpty())
        w.writeAttribute(QStringLiteral("versao"), c.Raiz->Versao);
    escreveMembros(w, *this);
    w.writeEndElement();
    return kDeclaracao + kFimLinha + raiz + kFimLinha;
}

void TBaseXML::carregaXML(const QString &pXml)
{
    const QDomDocument doc = xml::leDocumento(pXml);
    const TClasseXML &c = getRttiType();
    if (!c.Raiz)
        throw EMapeamentoXML(semRaiz());
    // Skips comments and other nodes around the root. Until the root matches, nothing in the
    // object has changed, so malformed XML or a wrong document leaves it intact.
    for (QDomNode n = doc.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && mesmoNome(n.nodeName(), c.Raiz->Nome)) {
            carregaDoElemento(n.toElement());
            return;
        }
    }
    throw EMapeamentoXML(naoEncontrado(c.Raiz->Nome));
}

void TBaseXML::carregaDoElemento(const QDomElement &pElemento)
{
    const TClasseXML &c = getRttiType();
    if (!c.Raiz)
        throw EMapeamentoXML(semRaiz());
    if (!mesmoNome(pElemento.tagName(), c.Raiz->Nome))
        throw EMapeamentoXML(naoEncontrado(c.Raiz->Nome));
    for (const TMembroXML &m : c.Membros)
        leMembro(*this, m, pElemento);
    // With an empty table the loop above does nothing, so a class without mapped members can be
    // written but not read.
    if (c.Membros.empty())
        throw EMapeamentoXML(QStringLiteral("O atributo TElementoXML não foi encontrado em nenhuma property"));
}

// Releases nested messages only. Lists must stay, because leMembro raises when a list object is
// missing.
void TBaseXML::liberaFilhosXML()
{
    for (const TMembroXML &m : getRttiType().Membros)
        if (m.Tipo == TTipoMembroXML::Mensagem)
            m.LiberaAninhado(*this);
}

QString TBaseXML::getPropertys() const
{
    const TClasseXML &c = getRttiType();
    QString texto;
    if (c.Raiz)
        texto += c.Raiz->Nome + QStringLiteral(":Raiz, ");
    // List rows are left out: they carry their name in Lista, and their Elemento is blank.
    for (const TMembroXML &m : c.Membros)
        if (m.Tipo != TTipoMembroXML::Lista)
            texto += m.Elemento.Nome + QStringLiteral(":Elemento, ");
    return texto;
}

namespace xml {

namespace {

template <class Texto>
QDomDocument analisa(const Texto &pXml)
{
    QDomDocument doc;
    QString erro;
    int linha = 0, coluna = 0;
    // The false argument turns namespace processing off, so tagName() returns a name like
    // "ns1:nota" whole, the form in which root names are declared and compared.
    if (!doc.setContent(pXml, false, &erro, &linha, &coluna))
        throw TavirError(QStringLiteral("XML inválido: %1 (linha %2, coluna %3)").arg(erro).arg(linha).arg(coluna));
    return doc;
}

} // namespace

QDomDocument leDocumento(const QString &pXml) { return analisa(pXml); }

QDomDocument leDocumento(const QByteArray &pXml) { return analisa(pXml); }

// With a local offset of three hours behind UTC, 5 March 2024 14:07:09.25 becomes
// "2024-03-05T14:07:09.250-03:00".
QString escreveDataHora(format::TDateTime pValor)
{
    const QDateTime local = format::toQDateTime(pValor);
    const QDate d = local.date();
    const QTime t = local.time();
    QString texto = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                        .arg(d.year(), 4, 10, QLatin1Char('0'))
                        .arg(d.month(), 2, 10, QLatin1Char('0'))
                        .arg(d.day(), 2, 10, QLatin1Char('0'))
                        .arg(t.hour(), 2, 10, QLatin1Char('0'))
                        .arg(t.minute(), 2, 10, QLatin1Char('0'))
                        .arg(t.second(), 2, 10, QLatin1Char('0'))
                        .arg(t.msec(), 3, 10, QLatin1Char('0'));
    // The offset in whole minutes (old local mean times carry seconds no message can hold).
    const int minutos = local.offsetFromUtc() / 60;
    // Tested after the division, so an offset of less than a minute is also written as "Z".
    if (minutos == 0)
        return texto + QLatin1Char('Z');
    // The sign is removed first because % keeps it: -210 minutes becomes 210, then 3 and 30,
    // written "-03:30".
    const int a = minutos < 0 ? -minutos : minutos;
    return texto + (minutos < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2").arg(a / 60, 2, 10, QLatin1Char('0')).arg(a % 60, 2, 10, QLatin1Char('0'));
}

format::TDateTime leDataHora(const QString &pTexto)
{
    // Compiled once and reused. Groups 1 to 3 are the date, 4 to 6 the time and 8 the zone; group
    // 7, the fraction, is accepted but not used.
    static const QRegularExpression forma(QStringLiteral(
        R"(^\s*(\d{4,})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?)?(Z|[+-]\d{2}:\d{2})?\s*$)"));
    const QRegularExpressionMatch r = forma.match(pTexto);
    const auto invalida = [&pTexto] {
        return EConvertError(QStringLiteral("'%1' não é uma data e hora válida").arg(pTexto));
    };
    if (!r.hasMatch())
        throw invalida();
    const QDate data(r.captured(1).toInt(), r.captured(2).toInt(), r.captured(3).toInt());
    const QTime hora = r.capturedLength(4) > 0 ? QTime(r.captured(4).toInt(), r.captured(5).toInt(), r.captured(6).toInt())
                                                : QTime(0, 0);
    // The pattern checks only the shape: "2024-02-30" matches it and is refused here.
    if (!data.isValid() || !hora.isValid())
        throw invalida();
    QDateTime quando;
    const QString zona = r.captured(8);
    if (zona.isEmpty()) {
        quando = QDateTime(data, hora);
    } else {
        int segundos = 0;
        if (zona != QLatin1String("Z")) {
            // "+05:30" gives (5 * 60 + 30) * 60 = 19800 seconds, and "-03:00" gives 10800, negated
            // below.
            segundos = (zona.mid(1, 2).toInt() * 60 + zona.mid(4, 2).toInt()) * 60;
            if (zona.at(0) == QLatin1Char('-'))
                segundos = -segundos;
        }
        // Conversion can change the day as well: "2024-03-05Z" read three hours behind UTC becomes
        // 21:00 on 4 March.
        quando = QDateTime(data, hora, QTimeZone(segundos)).toLocalTime();
    }
    return format::fromQDateTime(quando);
}

QString escreveFlutuante(double pValor) { return format::formatGeneral(pValor, 15); }

// leMembro turns an empty element into 0.0 itself, so from there only non-empty text arrives.
double leFlutuante(const QString &pTexto) { return double(format::strToFloat(pTexto)); }

} // namespace xml

} // namespace tavir
