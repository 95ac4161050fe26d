#pragma once

#include "layout/contexto_enumerator.h"
#include "layout/layout_error.h"

#include <QChar>
#include <QString>

#include <exception>

// Shared steps of the readers and writers of the layout file's sections (not exported).

namespace tavir::internal {

//! Raises ELayoutError when the stream already ended although an item of `oQue` is still due,
//! so a count larger than the file can never make a reader run on.
void exigeMais(const TContextoEnumerator &pCtxEnu, const QString &oQue);
//! A count of items: an integer not below 0; raises EConvertError or ELayoutError.
int lerQuantidade(TContextoEnumerator &pCtxEnu, const QString &oQue);
//! True only for the token "Y".
bool lerLogicoYN(TContextoEnumerator &pCtxEnu);
//! True only for the token "V".
bool lerLogicoVF(TContextoEnumerator &pCtxEnu);
//! True only for the marker "S".
bool lerMarcador(TContextoEnumerator &pCtxEnu);
//! The first character of the token; #0 for the empty token.
QChar lerCaractere(TContextoEnumerator &pCtxEnu);
//! An integer that must fit a byte (a field position); raises EConvertError or ELayoutError.
int lerByte(TContextoEnumerator &pCtxEnu, const QString &oQue);

//! A labelled integer item of a node: the label token (dropped), then the value.
int lerItemInteiro(TContextoEnumerator &pCtxEnu);
//! A labelled text item of a node.
QString lerItemTexto(TContextoEnumerator &pCtxEnu);
//! Writes a labelled integer item.
void gravaItem(TContextoEnumerator &pCtxEnu, const char *pRotulo, int pValor);
//! Writes a labelled text item.
void gravaItem(TContextoEnumerator &pCtxEnu, const char *pRotulo, const QString &pValor);

//! "Y" or "N".
inline QString textoYN(bool valor) { return valor ? QStringLiteral("Y") : QStringLiteral("N"); }
//! "V" or "F".
inline QString textoVF(bool valor) { return valor ? QStringLiteral("V") : QStringLiteral("F"); }
//! The one-character token of a character; #0 is written as the empty token.
inline QString textoCaractere(QChar c) { return c.isNull() ? QString() : QString(c); }

//! The error of a list of the layout created without a context as owner.
ELayoutError erroProprietario();

//! Runs a section reader or writer; an exception becomes false and its message in pErro.
template <class Passo>
bool executaSecao(QString &pErro, Passo passo)
{
    pErro.clear();
    try {
        passo();
        return true;
    } catch (const TavirError &e) {
        pErro = e.message();
    } catch (const std::exception &e) {
        pErro = QString::fromUtf8(e.what());
    }
    return false;
}

} // namespace tavir::internal
