#pragma once

#include "records/base/classe_registro.h"
#include "records/base/registro_declarado.h"
#include "records/tests/leiaute_teste.h"

#include "platform/dataset/data_set.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tavir {
class TInterfaceRegistro;
}

namespace tavir::test {

//! The class of that name in the program's catalogue (the test fails without it).
const TClasseRegistro &classe(const char16_t *nome);
//! The object as the generic record it is.
inline TRegistroDeclarado &reg(TZetReg &r) { return static_cast<TRegistroDeclarado &>(r); }
//! A new object of the class from a line of pId with the named values (the rest empty).
std::unique_ptr<TZetReg> daLinha(const char16_t *nomeClasse, TZetReg *pai, const char *pId,
                                 const std::vector<ValorLinha> &valores);
//! Selects record pId in the line (its values emptied) and gives the named fields their texts.
void preenche(TInterfaceRegistro &IR, const char *pId, const std::vector<ValorLinha> &valores);
// The values of a line live in the layout's fields of its record: every line of one record id
// over the same layout shows the same values, so a test takes a line's text before it writes
// another line of that record.

//! Selects the record of a line text ("|A020|1|0|...|") and gives its fields the line's values.
void leLinha(TInterfaceRegistro &IR, const QString &texto);
//! The text of an empty line of the record (every field empty), from the layout alone.
QString linhaVazia(const char *pId);

//! One object of a class from a line, with the key and locate it must give.
struct CasoChave
{
    const char16_t *classe;
    const char *id;
    std::vector<ValorLinha> valores;
    //! The key as messages show it.
    const char *chave;
    const char16_t *locate;
    TVariantArray valoresLocate;
};
//! Builds each case's object and checks its kind, key, locate columns and locate values.
void confereChaves(const std::vector<CasoChave> &casos);
//! Every record of the block but its opening and closing records has a class whose map of it
//! holds the record's fields in the layout's order, and whose key is the record's layout key;
//! quantidade is the number of such records, semClasse the records that no class holds.
void confereMapasDoBloco(QChar bloco, int quantidade, const QStringList &semClasse = {});

} // namespace tavir::test
