// The control table of the periods left half written or half removed.

#include "database/movimento_pendente.h"

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"

namespace tavir {

const SchemaTable &tabelaMovimentoPendente()
{
    static const SchemaTable tabela = [] {
        const QString uso = QStringLiteral("period import and replacement");
        const auto coluna = [&uso](const char16_t *nome, ColumnType tipo, int tamanho, bool obrigatoria) {
            return SchemaColumn{QString::fromUtf16(nome), tipo, tamanho, 0, obrigatoria, uso};
        };
        SchemaTable t;
        t.name = QStringLiteral("MOVIMENTOPENDENTE");
        t.usedBy = uso;
        t.columns = {
            coluna(u"MOVIMENTO", ColumnType::Integer, 0, true),
            // "I": a new period being written; "S": a replaced period to delete.
            coluna(u"SITUACAO", ColumnType::Char, 1, true),
            coluna(u"MOVIMENTO_SUBSTITUIDO", ColumnType::Integer, 0, false),
            coluna(u"CONTRIBUINTE_CRIADO", ColumnType::Integer, 0, false),
            // The key counters before the import drew from them (null: the counter had no row).
            coluna(u"CONTADOR_MOVIMENTO", ColumnType::Integer, 0, false),
            coluna(u"CONTADOR_CONTRIBUINTE", ColumnType::Integer, 0, false),
            coluna(u"DATAHORA", ColumnType::Timestamp, 0, false),
        };
        t.primaryKeyName = QStringLiteral("PK_MOVIMENTOPENDENTE");
        t.primaryKey = QStringList{QStringLiteral("MOVIMENTO")};
        return t;
    }();
    return tabela;
}

void garanteTabelaMovimentoPendente(FbAttachment &conexao)
{
    const SchemaTable &t = tabelaMovimentoPendente();
    if (conexao.relationExists(t.name))
        return;
    try {
        conexao.executeImmediate(createTableSql(t));
    } catch (const EDatabaseError &) {
        // Another start may have made it meanwhile.
        if (!conexao.relationExists(t.name))
            throw;
    }
}

} // namespace tavir
