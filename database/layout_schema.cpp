/*
 * Turns the table descriptions of the layout into database tables and throws at the first one it
 * cannot use, so a caller gets the complete list or nothing. A first pass converts each table by
 * itself: names are put in upper case and checked, columns get their types and keys are set. The
 * second pass runs once the positions of the tables are known and ties children to parents by
 * foreign keys, so a parent may come after its child in the input.
 */
#include "database/layout_schema.h"

#include "platform/firebird/fb_error.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace tavir {

namespace {

// Eighteen digits are what a Firebird NUMERIC held in 64 bits can declare.
constexpr int kMaxPrecisaoLeiaute = 18;
constexpr int kMaxVarChar = 256;
// Width given to a text whose size is 0. It must not exceed kMaxVarChar, the size above which a
// text becomes a blob.
constexpr int kNoLimitVarChar = 256;

[[noreturn]] void falhaLeiaute(const QString &mensagem)
{
    throw EDatabaseError(mensagem, QStringLiteral("tabelas do leiaute"));
}

void verificaNome(const QString &nome)
{
    if (!isLayoutIdentifier(nome))
        falhaLeiaute(QStringLiteral("Nome inválido para a base de dados no leiaute: \"%1\".").arg(nome));
}

SchemaColumn colunaDoLeiaute(const LayoutColumn &campo, const QString &tabela, bool chave)
{
    SchemaColumn c;
    c.name = campo.name.toUpper();
    verificaNome(c.name);
    c.usedBy = QStringLiteral("period data of the layout");
    c.notNull = chave || campo.control || campo.notNull;
    // Control columns become required integers whatever type and size the layout gives them, so
    // this return comes before those are checked.
    if (campo.control) {
        c.type = ColumnType::Integer;
        c.usedBy = QStringLiteral("period and row keys");
        return c;
    }
    if (campo.size < 0 || campo.decimals < 0)
        falhaLeiaute(QStringLiteral("Tamanho inválido para a coluna %1 da tabela %2.").arg(c.name, tabela));
    switch (campo.type.toUpper().unicode()) {
    case u'N':
        if (campo.decimals == 0) {
            // The digits decide the type: 9999 fits in 16 bits and 999999999 in 32. Ten digits or
            // more, or a size of 0, take the widest integer.
            if (campo.size >= 1 && campo.size <= 4)
                c.type = ColumnType::SmallInt;
            else if (campo.size >= 1 && campo.size <= 9)
                c.type = ColumnType::Integer;
            else
                c.type = ColumnType::BigInt;
        } else {
            // Size 0 means the full 18 digits and larger sizes are cut to it: 20 with 2 decimals
            // becomes NUMERIC(18,2). Size 2 with 3 decimals is refused below.
            const int precisao = campo.size == 0 ? kMaxPrecisaoLeiaute : std::min(campo.size, kMaxPrecisaoLeiaute);
            if (campo.decimals > precisao)
                falhaLeiaute(QStringLiteral("Casas decimais inválidas para a coluna %1 da tabela %2.").arg(c.name, tabela));
            c.type = ColumnType::Numeric;
            c.length = precisao;
            c.scale = campo.decimals;
        }
        break;
    case u'C':
        if (campo.size > kMaxVarChar) {
            c.type = ColumnType::TextBlob;
        } else {
            c.type = ColumnType::VarChar;
            c.length = campo.size == 0 ? kNoLimitVarChar : campo.size;
        }
        break;
    case u'D':
        c.type = ColumnType::Date;
        break;
    default:
        falhaLeiaute(QStringLiteral("Tipo \"%1\" desconhecido para a coluna %2 da tabela %3.").arg(campo.type, c.name, tabela));
    }
    return c;
}

QStringList maiusculas(const QStringList &nomes)
{
    QStringList out;
    for (const QString &n : nomes)
        out.append(n.trimmed().toUpper());
    return out;
}

} // namespace

bool isLayoutIdentifier(const QString &name)
{
    static const QRegularExpression padrao(QStringLiteral("^T[A-Z0-9]{3}_[A-Z0-9_]+$"));
    return padrao.match(name).hasMatch() && isSchemaIdentifier(name);
}

std::vector<SchemaTable> layoutSchema(const std::vector<LayoutTable> &tables)
{
    static const QRegularExpression padraoApelido(QStringLiteral("^T[A-Z0-9]{3}$"));
    std::vector<SchemaTable> out;
    QHash<QString, int> indice;
    std::vector<QString> pais;
    for (const LayoutTable &t : tables) {
        SchemaTable s;
        s.name = t.name.trimmed().toUpper();
        const QString apelido = t.alias.trimmed().toUpper();
        verificaNome(s.name);
        if (!padraoApelido.match(apelido).hasMatch() || !s.name.startsWith(apelido + QLatin1Char('_')))
            falhaLeiaute(QStringLiteral("Apelido \"%1\" inválido para a tabela %2.").arg(t.alias, s.name));
        if (indice.contains(s.name))
            falhaLeiaute(QStringLiteral("Tabela repetida no leiaute: %1.").arg(s.name));
        s.usedBy = QStringLiteral("period data of the layout");
        s.primaryKey = maiusculas(t.key);
        if (s.primaryKey.isEmpty())
            falhaLeiaute(QStringLiteral("Tabela %1 do leiaute sem chave.").arg(s.name));
        for (const LayoutColumn &c : t.columns)
            s.columns.push_back(colunaDoLeiaute(c, s.name, s.primaryKey.contains(c.name.trimmed().toUpper())));
        s.primaryKeyName = QStringLiteral("PK_") + apelido;
        const QStringList alternativa = maiusculas(t.alternateKey);
        // An alternate key equal to the primary key, in the same order, would only repeat its
        // unique index.
        if (!alternativa.isEmpty() && alternativa != s.primaryKey)
            s.indexes.push_back(SchemaIndex{QStringLiteral("AK_") + apelido, alternativa, true});
        // The size before push_back is the position the table will get. The name has to be read
        // here, because the move below empties s.
        indice.insert(s.name, int(out.size()));
        pais.push_back(t.parent.trimmed().toUpper());
        out.push_back(std::move(s));
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (pais[i].isEmpty())
            continue;
        SchemaTable &filha = out[i];
        const auto achado = indice.constFind(pais[i]);
        if (achado == indice.constEnd())
            falhaLeiaute(QStringLiteral("A tabela %1 cita a tabela-mãe inexistente %2.").arg(filha.name, pais[i]));
        // A parent chain that comes back to a table would tie its rows to themselves.
        QSet<int> caminho{int(i)};
        int p = *achado;
        while (p >= 0) {
            if (caminho.contains(p))
                falhaLeiaute(QStringLiteral("As tabelas do leiaute formam um ciclo na tabela %1.").arg(filha.name));
            caminho.insert(p);
            const QString &avo = pais[std::size_t(p)];
            // An unknown ancestor ends the walk with -1; it is reported when the loop reaches the
            // table that names it.
            p = avo.isEmpty() ? -1 : indice.value(avo, -1);
        }
        SchemaTable &mae = out[std::size_t(*achado)];
        const QString apelidoMae = mae.name.section(u'_', 0, 0);
        const QString apelidoFilha = filha.name.section(u'_', 0, 0);
        for (const QString &c : mae.primaryKey) {
            // The foreign key uses the parent's column names on both sides, so the child must have
            // each of them.
            if (!filha.column(c))
                falhaLeiaute(QStringLiteral("A tabela %1 não traz a coluna %2 da chave da tabela-mãe %3.").arg(filha.name, c, mae.name));
        }
        filha.foreignKeys.push_back(SchemaForeignKey{QStringLiteral("FK_%1_%2").arg(apelidoMae, apelidoFilha),
                                                     mae.primaryKey, mae.name, mae.primaryKey, true});
        // The first child fills this in; later children of the same parent find the trigger set
        // and add no duplicate columns.
        if (mae.keepTrigger.isEmpty()) {
            // The child rows name the parent's row numbers, which therefore never change.
            for (const QString &c : mae.primaryKey) {
                // The period key is left out: a key of T000_MOVIMENTO and T001_SEQUENCIAL keeps
                // only T001_SEQUENCIAL. If nothing remains, no trigger is named.
                if (!c.endsWith(QLatin1String("_MOVIMENTO")))
                    mae.keptColumns.append(c);
            }
            if (!mae.keptColumns.isEmpty())
                mae.keepTrigger = apelidoMae + QStringLiteral("_BU0");
        }
    }
    return out;
}

} // namespace tavir
