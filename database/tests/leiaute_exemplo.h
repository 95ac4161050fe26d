/*
 * Builds a fixed set of table descriptions in memory, with no input and no database. Three short
 * helpers turn UTF-16 literals into columns and name lists, and leiauteExemplo assembles them into
 * tables. Each entry gives the table name, its prefix, its parent (empty for a root), the columns,
 * the names of the control columns and the names of the alternate key (empty for none). A parent
 * stands before its children, and a child repeats the parent's control columns.
 */
#pragma once

// The small layout the database tests build their period tables from, in the shapes the real one
// has: a one-line identification, registries with an alternate key, a document with children and
// grandchildren, a one-to-one child.

#include "database/layout_schema.h"

#include <QStringList>

#include <initializer_list>
#include <vector>

namespace tavir::test {

// Numeric, 13 digits, no decimals, last member true. A column built here is also named in the
// first name list of its table, so adding one means changing both places.
inline LayoutColumn controle(const char16_t *nome)
{
    return LayoutColumn{QString::fromUtf16(nome), u'N', 13, 0, true};
}

// Size and decimals are stored as given, without a check: T101_VAZIO1 and T301_ALIQ keep their
// size of 0. The last member is false, which sets these columns apart from those of controle.
inline LayoutColumn campo(const char16_t *nome, char16_t tipo, int tamanho, int decimais = 0)
{
    return LayoutColumn{QString::fromUtf16(nome), QChar(tipo), tamanho, decimais, false};
}

// Keeps the order of the literals, so the order written in a key list is the order of the key's
// columns.
inline QStringList nomes(std::initializer_list<const char16_t *> lista)
{
    QStringList out;
    for (const char16_t *n : lista)
        out.append(QString::fromUtf16(n));
    return out;
}

//! The layout.
inline std::vector<LayoutTable> leiauteExemplo()
{
    std::vector<LayoutTable> t;
    t.push_back({QStringLiteral("T101_IDENTIFICACAO"), QStringLiteral("T101"), {},
                 {controle(u"T000_MOVIMENTO"), controle(u"T001_SEQUENCIAL"), campo(u"T101_LFPD", u'C', 4),
                  campo(u"T101_DT_INI", u'D', 8), campo(u"T101_DT_FIN", u'D', 8), campo(u"T101_NOME_EMPR", u'C', 100),
                  campo(u"T101_CNPJ", u'C', 14), campo(u"T101_UF", u'C', 2), campo(u"T101_IE", u'C', 14),
                  campo(u"T101_COD_MUN", u'N', 7), campo(u"T101_VAZIO1", u'C', 0), campo(u"T101_IND_ED", u'N', 1),
                  campo(u"T101_CPF", u'C', 11)},
                 nomes({u"T000_MOVIMENTO", u"T001_SEQUENCIAL"}),
                 {}});
    t.push_back({QStringLiteral("T110_PARTICIPANTE"), QStringLiteral("T110"), {},
                 {controle(u"T000_MOVIMENTO"), controle(u"T001_SEQUENCIAL"), campo(u"T110_COD_PART", u'C', 60),
                  campo(u"T110_NOME", u'C', 100), campo(u"T110_COD_PAIS", u'N', 5)},
                 nomes({u"T000_MOVIMENTO", u"T001_SEQUENCIAL"}),
                 nomes({u"T000_MOVIMENTO", u"T110_COD_PART"})});
    // The alternate key starts with the parent's two control columns, so the code and the two
    // dates are compared only among the rows of one T110 row.
    t.push_back({QStringLiteral("T111_PARTICIPANTERELACIONADO"), QStringLiteral("T111"), QStringLiteral("T110_PARTICIPANTE"),
                 {controle(u"T000_MOVIMENTO"), controle(u"T001_SEQUENCIAL"), controle(u"T002_1_INCREMENTO"),
                  campo(u"T111_COD_REL", u'N', 2), campo(u"T111_DT_INI_REL", u'D', 8), campo(u"T111_DT_FIN_REL", u'D', 8)},
                 nomes({u"T000_MOVIMENTO", u"T001_SEQUENCIAL", u"T002_1_INCREMENTO"}),
                 nomes({u"T000_MOVIMENTO", u"T001_SEQUENCIAL", u"T111_COD_REL", u"T111_DT_INI_REL", u"T111_DT_FIN_REL"})});
    t.push_back({QStringLiteral("T301_DOCNF"), QStringLiteral("T301"), {},
                 {controle(u"T000_MOVIMENTO"), controle(u"T001_SEQUENCIAL"), campo(u"T301_IND_OPER", u'N', 1),
                  campo(u"T301_COD_PART", u'C', 60), campo(u"T301_NUM_DOC", u'N', 9), campo(u"T301_CHV_NFE", u'C', 44),
                  campo(u"T301_DT_DOC", u'D', 8), campo(u"T301_VL_DOC", u'N', 15, 2), campo(u"T301_QTD", u'N', 14),
                  campo(u"T301_TXT_COMPL", u'C', 300), campo(u"T301_ALIQ", u'N', 0, 2)},
                 nomes({u"T000_MOVIMENTO", u"T001_SEQUENCIAL"}),
                 nomes({u"T000_MOVIMENTO", u"T301_IND_OPER", u"T301_COD_PART", u"T301_NUM_DOC", u"T301_DT_DOC"})});
    t.push_back({QStringLiteral("T302_DOCNFFATURA"), QStringLiteral("T302"), QStringLiteral("T301_DOCNF"),
                 {controle(u"T000_MOVIMENTO"), controle(u"T001_SEQUENCIAL"), controle(u"T002_1_INCREMENTO"),
                  campo(u"T302_NUM_TIT", u'C', 20), campo(u"T302_VL_TIT", u'N', 15, 2)},
                 nomes({u"T000_MOVIMENTO", u"T001_SEQUENCIAL", u"T002_1_INCREMENTO"}),
                 {}});
    // Second level down: one increment per level, so the row (7, 1, 2, 3) hangs from the T302 row
    // (7, 1, 2), which hangs from the T301 row (7, 1).
    t.push_back({QStringLiteral("T303_DOCNFFATURAPARCELA"), QStringLiteral("T303"), QStringLiteral("T302_DOCNFFATURA"),
                 {controle(u"T000_MOVIMENTO"), controle(u"T001_SEQUENCIAL"), controle(u"T002_1_INCREMENTO"),
                  controle(u"T002_2_INCREMENTO"), campo(u"T303_NUM_PARC", u'N', 3), campo(u"T303_DT_VCTO", u'D', 8),
                  campo(u"T303_VL_PARC", u'N', 15, 2)},
                 nomes({u"T000_MOVIMENTO", u"T001_SEQUENCIAL", u"T002_1_INCREMENTO", u"T002_2_INCREMENTO"}),
                 nomes({u"T000_MOVIMENTO", u"T001_SEQUENCIAL", u"T002_1_INCREMENTO", u"T303_NUM_PARC"})});
    // No increment column: the key is the parent's own, which is what limits it to one row per
    // T301 row.
    t.push_back({QStringLiteral("T304_DOCNFNOTACONJUGADA"), QStringLiteral("T304"), QStringLiteral("T301_DOCNF"),
                 {controle(u"T000_MOVIMENTO"), controle(u"T001_SEQUENCIAL"), campo(u"T304_VL_ISS", u'N', 15, 2)},
                 nomes({u"T000_MOVIMENTO", u"T001_SEQUENCIAL"}),
                 {}});
    return t;
}

} // namespace tavir::test
