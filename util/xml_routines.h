#pragma once

#include <QDomDocument>
#include <QDomNode>
#include <QString>

// Escaping for XML and HTML text, and a path lookup over a loaded XML document such as the
// index of a transmission media archive ("Indice.Body.Arquivos.Arquivo[0].Protocolo").
//
// A path is steps separated by "." or ",": the root element's name, then per level
//   name         the first child whose node name equals name, ignoring case;
//   name(value)  the last child whose attribute "tipo" equals value;
//   name[i]      the child at position i (from 0) over all child nodes.

namespace tavir {

//! The node a path leads to, or a null node. When even the root step fails, the user is told
//! "Este XML não representa um recibo válido." with the reason on the next line.
QDomNode localizaNoXML(const QString &path, const QDomDocument &document);
//! The text of that node (empty when none); kind 7 turns an amount such as "1234.56" into "1.234,56".
QString obtemValorXML(const QString &path, const QDomDocument &document, int kind);
//! Escapes "&", "<", ">" and the double quote; U+0096 becomes "-".
QString codificaHTML(const QString &text);
//! Replaces the accented letters and signs by their named HTML entities.
QString codificaAcentosHTML(const QString &text);

} // namespace tavir
