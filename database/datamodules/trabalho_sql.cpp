/*
 * Runs SQL with bound parameters, groups statements in a transaction and checks names before they
 * go into SQL text. TComando reuses one dataset: each run goes through prepara, which sets the
 * text and binds the values before the dataset is executed or opened. TTransacao starts a
 * transaction only when the connection has none, and ends only one it started.
 */
#include "database/datamodules/trabalho_sql.h"

#include "database/layout_schema.h"
#include "platform/dataset/sql_connection.h"

namespace tavir::trabalho {

TComando::TComando(TSQLConnection &pConexao)
{
    m_ds.setSQLConnection(&pConexao);
}

void TComando::prepara(const QString &pSql, Parametros pParametros)
{
    // Also closes a query left open when a callback of linhas threw.
    m_ds.Close();
    m_ds.setCommandText(pSql);
    for (const auto &[nome, valor] : pParametros)
        m_ds.ParamByName(QLatin1String(nome)).setValue(valor);
}

qint64 TComando::executa(const QString &pSql, Parametros pParametros)
{
    prepara(pSql, pParametros);
    return m_ds.ExecSQL();
}

FbValue TComando::valor(const QString &pSql, Parametros pParametros)
{
    prepara(pSql, pParametros);
    m_ds.Open();
    FbValue v;
    if (!m_ds.IsEmpty())
        v = m_ds.Fields(0).Value();
    m_ds.Close();
    return v;
}

bool TComando::existe(const QString &pSql, Parametros pParametros)
{
    prepara(pSql, pParametros);
    m_ds.Open();
    const bool tem = !m_ds.IsEmpty();
    m_ds.Close();
    return tem;
}

// pLinha must not use this same TComando: prepara would close the dataset being walked.
void TComando::linhas(const QString &pSql, Parametros pParametros, const std::function<void(const TDataSet &)> &pLinha)
{
    prepara(pSql, pParametros);
    m_ds.Open();
    for (m_ds.First(); !m_ds.Eof(); m_ds.Next())
        pLinha(m_ds);
    m_ds.Close();
}

TTransacao::TTransacao(TSQLConnection &pConexao) : m_conexao(pConexao)
{
    if (!m_conexao.InTransaction()) {
        m_conexao.StartTransaction();
        m_iniciou = true;
    }
}

TTransacao::~TTransacao()
{
    if (m_iniciou && m_conexao.InTransaction()) {
        try {
            m_conexao.Rollback();
        } catch (...) {
            // The error that brought us here is the one the caller sees.
        }
    }
}

void TTransacao::confirma()
{
    if (m_iniciou) {
        // Cleared before the commit, so a second call does nothing and the destructor no longer
        // rolls back.
        m_iniciou = false;
        m_conexao.Commit();
    }
}

QString p7(int pMovimento)
{
    // 42 gives "0000042"; a longer number is not cut.
    return QStringLiteral("%1").arg(pMovimento, 7, 10, QLatin1Char('0'));
}

QString nomeConferido(TComando &pComando, const QString &pTabela, const QString &pColuna)
{
    const QString tabela = pTabela.trimmed().toUpper();
    const QString coluna = pColuna.trimmed().toUpper();
    // Only a null pColuna means the table alone; an empty one is still checked as a column name.
    if (!isLayoutIdentifier(tabela) || (!pColuna.isNull() && !isLayoutIdentifier(coluna)))
        return {};
    // The names compared as they are stored (blank-padded), so that the system tables' indexes serve.
    const bool existe = pColuna.isNull()
        ? pComando.existe(QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = :T"), {{"T", FbValue(tabela)}})
        : pComando.existe(QStringLiteral("select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :T "
                                         "and RDB$FIELD_NAME = :C"),
                          {{"T", FbValue(tabela)}, {"C", FbValue(coluna)}});
    // The table's name is returned even when a column was checked.
    return existe ? tabela : QString();
}

} // namespace tavir::trabalho
