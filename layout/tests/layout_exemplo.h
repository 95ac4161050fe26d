#pragma once

#include <QString>

namespace tavir {
class TContextoZET;
}

namespace tavir::test {

//! Fills an empty context with a small EFD-like layout: blocks 0, C and 9, three profiles, the
//! records 0000 to 9999 with fields, field functions (check digits, lists, sums, groupers,
//! rules with factors), break and obligation conditions and compiled node lists.
void montaLayoutExemplo(TContextoZET &ctx);

//! Every property the text sections carry, one per line, for comparing two models.
QString descreveContexto(TContextoZET &ctx);

//! The sections "perfil", "bloco", "registro" and "campo" as the layout file holds them, each
//! after its name token; a writer that fails makes the test fail.
QString gravaSecoes(const TContextoZET &ctx);

//! Reads those sections as the whole-file loader does: a reader that fails, or an error while
//! the order set is built, ends the read with one ccArquivo critique; true when none.
bool carregaSecoes(TContextoZET &ctx, const QString &texto);

//! The separator character as a one-character text, for writing expected streams.
QString sep();

//! A token stream written readably: "|" stands for the separator and "~" for CR LF.
QString fluxo(const char *texto);

} // namespace tavir::test
