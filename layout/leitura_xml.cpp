/*
 * Small steps for the layout's XML files: the writing side builds escaped text line by line, and
 * the reading side picks elements out of a parsed DOM document.
 */
#include "layout/leitura_xml_p.h"

#include "util/xml_routines.h"

#include <QDomNamedNodeMap>
#include <QDomNodeList>

namespace tavir::internal {

QString declaracaoXML() { return QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"); }

QString atributoXML(const QString &valor) { return codificaHTML(valor); }

QString elementoXML(int recuo, const char *nome, const QString &valor)
{
    const QString tag = QString::fromLatin1(nome);
    return QString(recuo, QLatin1Char(' ')) + QLatin1Char('<') + tag + QLatin1Char('>') + atributoXML(valor) +
           QStringLiteral("</") + tag + QLatin1Char('>');
}

QList<QDomElement> filhos(const QDomNode &no)
{
    QList<QDomElement> lista;
    // Stepping by element leaves out text and comment nodes between the children.
    for (QDomElement e = no.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        lista << e;
    return lista;
}

QList<QDomElement> elementosPorCaminho(const QDomDocument &documento, const QStringList &caminho)
{
    QList<QDomElement> lista;
    // last() below needs a list with at least one step.
    if (caminho.isEmpty())
        return lista;
    const QDomNodeList candidatos = documento.elementsByTagName(caminho.last());
    for (int i = 0; i < candidatos.count(); ++i) {
        const QDomElement e = candidatos.at(i).toElement();
        QDomNode acima = e.parentNode();
        bool confere = true;
        // Climbs from the parent towards the root. For the path a, b, c the candidates are the c
        // elements; passo 1 tests the parent against b and passo 0 the grandparent against a. What
        // lies above a is not tested, hence a match at any depth.
        for (qsizetype passo = caminho.size() - 2; passo >= 0 && confere; --passo) {
            confere = acima.isElement() && acima.toElement().tagName() == caminho[passo];
            acima = acima.parentNode();
        }
        if (confere)
            lista << e;
    }
    return lista;
}

QString primeiroAtributo(const QDomElement &elemento)
{
    // An "id" that is present but empty is still returned; the other attributes count only when it
    // is absent.
    if (elemento.hasAttribute(QStringLiteral("id")))
        return elemento.attribute(QStringLiteral("id"));
    const QDomNamedNodeMap atributos = elemento.attributes();
    return atributos.count() > 0 ? atributos.item(0).nodeValue() : QString();
}

} // namespace tavir::internal
