// Bound reads and writes of the period engine on one command's transaction.

#include "periods/gravacao_p.h"

#include "database/datamodules/dm.h"
#include "database/schema.h"
#include "database/tabela_auto_incremento.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"

#include <QStringList>

namespace tavir::internal {

// Seven is a minimum width, not a limit: 12 gives "0000012", while 12345678 keeps its eight
// digits.
QString p7(int movimento)
{
    return QStringLiteral("%1").arg(movimento, 7, 10, QLatin1Char('0'));
}

// The transaction is held by reference and must outlive this object. An empty hook is allowed and
// suits reads.
Gravacao::Gravacao(FbTransaction &tr, std::function<void(const QString &)> antes) : m_tr(tr), m_antes(std::move(antes)) {}

// Asks the catalogue once per table and keeps the answer for this object's life, including the
// empty set of a missing table; a column added meanwhile is not noticed. The reference points into
// the hash, and a later insertion may invalidate it, so use it at once.
const QSet<QString> &Gravacao::colunasDe(const QString &tabela)
{
    const QString nome = tabela.toUpper();
    auto it = m_colunas.find(nome);
    if (it != m_colunas.end())
        return *it;
    QSet<QString> colunas;
    // A name that is not an identifier skips the query and is cached as an empty set, just like a
    // table that does not exist.
    if (isSchemaIdentifier(nome)) {
        // Firebird pads catalogue names with blanks and stores unquoted ones in upper case, hence
        // the trim here and the upper-cased name.
        FbStatement stmt(m_tr, QStringLiteral("select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :T"));
        stmt.setParameter(QStringLiteral("T"), nome);
        FbResultSet rs = stmt.openCursor(m_tr);
        while (rs.next())
            colunas.insert(rs.asText(0).trimmed());
    }
    return *m_colunas.insert(nome, colunas);
}

// A relation has at least one column, so an empty set means there is none by that name.
bool Gravacao::temTabela(const QString &tabela)
{
    return !colunasDe(tabela).isEmpty();
}

bool Gravacao::temColuna(const QString &tabela, const QString &coluna)
{
    return colunasDe(tabela).contains(coluna.toUpper());
}

FbValue Gravacao::valor(const QString &sql, const std::vector<FbNamedValue> &params, bool *achou)
{
    FbStatement stmt(m_tr, sql);
    for (const auto &[nome, v] : params)
        stmt.setParameter(nome, v);
    FbResultSet rs = stmt.openCursor(m_tr);
    const bool tem = rs.next();
    if (achou)
        *achou = tem;
    return tem ? rs.value(0) : FbValue();
}

// The pairs keep the order of the select list, so callers can take them by position as well as by
// name. Rows after the first are ignored.
Colunas Gravacao::linha(const QString &sql, const std::vector<FbNamedValue> &params)
{
    FbStatement stmt(m_tr, sql);
    for (const auto &[nome, v] : params)
        stmt.setParameter(nome, v);
    FbResultSet rs = stmt.openCursor(m_tr);
    Colunas out;
    if (rs.next())
        for (int i = 0; i < rs.columnCount(); ++i)
            out.emplace_back(rs.columnName(i), rs.value(i));
    return out;
}

// Relies on the found flag and not on the value, so a row whose first column is null still counts.
bool Gravacao::existe(const QString &sql, const std::vector<FbNamedValue> &params)
{
    bool achou = false;
    valor(sql, params, &achou);
    return achou;
}

// Names cannot be bound as parameters and are pasted into the SQL text, so they must pass here
// before insere or atualiza builds a statement.
void Gravacao::exigeColunas(const QString &tabela, const Colunas &colunas, const QString &chave)
{
    if (!temTabela(tabela))
        throw EDatabaseError(QStringLiteral("A tabela %1 não existe na base de dados.").arg(tabela), tabela);
    const auto exige = [&](const QString &coluna) {
        if (!temColuna(tabela, coluna))
            throw EDatabaseError(QStringLiteral("A coluna %1 não existe na tabela %2.").arg(coluna, tabela), tabela);
    };
    // Inserts pass no key, which leaves this check out.
    if (!chave.isEmpty())
        exige(chave);
    for (const auto &[coluna, v] : colunas)
        exige(coluna);
}

// Each column name doubles as its parameter name: columns A and B give "(A,B) values (:A,:B)", and
// the values stay out of the text.
void Gravacao::insere(const QString &tabela, const Colunas &colunas)
{
    exigeColunas(tabela, colunas);
    QStringList nomes, marcas;
    std::vector<FbNamedValue> params;
    for (const auto &[coluna, v] : colunas) {
        nomes.append(coluna);
        marcas.append(QLatin1Char(':') + coluna);
        params.emplace_back(coluna, v);
    }
    executa(tabela,
            QStringLiteral("insert into %1 (%2) values (%3)").arg(tabela, nomes.join(QLatin1Char(',')), marcas.join(QLatin1Char(','))),
            params);
}

qint64 Gravacao::atualiza(const QString &tabela, const Colunas &colunas, const QString &chave, const FbValue &valorChave)
{
    exigeColunas(tabela, colunas, chave);
    // Comes after the name check, so an unknown table or key still raises even with nothing to
    // change. The hook is not called in this case.
    if (colunas.empty())
        return 0;
    QStringList sets;
    std::vector<FbNamedValue> params;
    for (const auto &[coluna, v] : colunas) {
        sets.append(coluna + QStringLiteral(" = :") + coluna);
        params.emplace_back(coluna, v);
    }
    // The key has a parameter name of its own so that the key column may also be among the changed
    // ones; otherwise its new and old values would share one name.
    params.emplace_back(QStringLiteral("CHAVE_LINHA"), valorChave);
    return executa(tabela, QStringLiteral("update %1 set %2 where %3 = :CHAVE_LINHA").arg(tabela, sets.join(QStringLiteral(", ")), chave),
                   params);
}

// The hook runs before the statement, so an exception from it stops the write. The table name is
// not taken from the SQL: callers must pass the one the statement really writes.
qint64 Gravacao::executa(const QString &tabela, const QString &sql, const std::vector<FbNamedValue> &params)
{
    checkSchemaIdentifier(tabela.toUpper());
    if (m_antes)
        m_antes(tabela);
    return m_tr.execute(sql, params);
}

// The counter only goes up: with 5 asked for, a counter at 3 becomes 5 and one at 8 is left alone.
void garanteContador(TTabelaAutoIncremento &gerador, int movimento, const QString &tabela, const QString &campo, int valor)
{
    const QString nome = p7(movimento) + tabela;
    if (gerador.getID(nome, campo) < valor)
        gerador.AtualizaID(nome, campo, valor);
}

// The key should identify a single row: one checksum is computed and written to every row that
// matches. This write bypasses Gravacao, so no table hook is called for it.
void carimbaCheckReg(TDM &dm, FbTransaction &tr, const QString &tabela, const QString &chave, const FbValue &valor)
{
    checkSchemaIdentifier(tabela);
    checkSchemaIdentifier(chave);
    // Read on the main connection inside the command's transaction, so the row is seen as written.
    TSQLDataSet ds(QStringLiteral("cds") + tabela);
    ds.setSQLConnection(&dm.sqlCon);
    ds.setCommandText(QStringLiteral("select * from %1 where %2 = :CHAVE").arg(tabela, chave));
    ds.ParamByName(QStringLiteral("CHAVE")).setValue(valor);
    ds.Open();
    // Noted while the dataset is open, since it is closed before the update runs. No matching row
    // is not an error; nothing is written.
    const bool vazio = ds.IsEmpty();
    const QString check = vazio ? QString() : TDM::calcCheck(ds);
    ds.Close();
    if (!vazio)
        tr.execute(QStringLiteral("update %1 set CHECKREG = :CHECKREG where %2 = :CHAVE").arg(tabela, chave),
                   {{QStringLiteral("CHECKREG"), check}, {QStringLiteral("CHAVE"), valor}});
}

qint64 mudaSituacao(TDM &dm, Gravacao &g, int movimento, QChar situacao)
{
    const qint64 n = g.executa(QStringLiteral("MOVIMENTO"), QStringLiteral("update MOVIMENTO set STATUS = :S where MOVIMENTO = :M"),
                               {{QStringLiteral("S"), QString(situacao)}, {QStringLiteral("M"), movimento}});
    // With no row changed there is nothing to stamp, and the caller learns of it from the zero
    // returned.
    if (n > 0)
        carimbaCheckReg(dm, g.tr(), QStringLiteral("MOVIMENTO"), QStringLiteral("MOVIMENTO"), movimento);
    return n;
}

// 1.5 becomes 1500000, so sums can be done in whole numbers. A value that cannot be rescaled into
// 64 bits raises ERangeError instead of giving a wrong amount.
qint64 micro(const FbValue &v)
{
    if (v.isNull())
        return 0;
    qint64 out = 0;
    if (!v.toNumeric().rescale(6, out))
        throw ERangeError(QStringLiteral("Valor fora do limite: %1").arg(v.toText()));
    return out;
}

// 1500000 comes back as 1.5. A null that went through micro() returns as zero, not as null.
FbValue deMicro(qint64 v)
{
    return FbValue::numeric(v, 6);
}

} // namespace tavir::internal
