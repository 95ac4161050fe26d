#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>

// Shared steps of the readers and writers of the layout's XML files (not exported).

namespace tavir::internal {

//! The declaration line every layout XML file starts with.
QString declaracaoXML();
//! A value escaped for the text of an element or an attribute.
QString atributoXML(const QString &valor);
//! `recuo` blanks, then the element with its escaped value on one line.
QString elementoXML(int recuo, const char *nome, const QString &valor);
//! The child elements of a node, in document order.
QList<QDomElement> filhos(const QDomNode &no);
//! The elements named like the last step whose ancestors are named like the steps before it, at
//! any depth of the document (the form "//a/b/c"); names are compared exactly.
QList<QDomElement> elementosPorCaminho(const QDomDocument &documento, const QStringList &caminho);
//! The attribute "id", or the first attribute of an element that has none.
QString primeiroAtributo(const QDomElement &elemento);

} // namespace tavir::internal
