#pragma once

#include <QString>

#include <span>

namespace tavir {

//! One text of the platform (its own English text, which identifies it) and the Portuguese text
//! that takes its place.
struct TRecursoTraduzido
{
    const char16_t *plataforma;
    const char16_t *portugues;
};

//! The platform texts the program shows in Portuguese, in the order they are applied: message
//! boxes, grid filter operators, date ranges and value lists, the filter builder.
std::span<const TRecursoTraduzido> tabelaRecursos();

//! Applies the whole table, once, before the first window: the kit's boxes and filters and Qt's
//! own widgets (through a translator) show the Portuguese texts from then on.
void traduzRecursos();
//! Replaces one platform text for the rest of the process.
void traduzRecurso(const QString &pPlataforma, const QString &pPortugues);
//! The text in force for a platform text: its replacement, or the text itself.
QString textoRecurso(const QString &pPlataforma);

//! Loads Qt's own Portuguese (Brazil) translation when it is installed (qtbase_pt_BR), so the
//! file and print dialogs speak Portuguese; false when it is not there.
bool carregaTraducaoQt();

} // namespace tavir
