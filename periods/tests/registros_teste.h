#pragma once

// Rows that refer to a registry's code, written into any table of the reference lists: a table
// or column the test layout lacks is created, and the parents a child table's foreign key needs
// are written first with the same key values.

#include "periods/registros_periodo.h"
#include "periods/tests/periodo_teste.h"

#include <QHash>

namespace tavir::test {

class Registros : public Periodo
{
protected:
    //! Gives every table of the pairs its code column (and the table itself when missing).
    void completaReferencias(std::span<const registros::TReferencia> pPares)
    {
        QStringList ddl;
        for (const registros::TReferencia &r : pPares)
            ddl << QStringLiteral("create table %1 (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, %2 varchar(60))")
                       .arg(QString::fromLatin1(r.tabela).toUpper(), QString::fromLatin1(r.coluna).toUpper());
        completaEsquema(ddl);
    }

    //! The primary-key columns of a table (read once).
    QStringList chave(const QString &pTabela)
    {
        if (!m_chaves.contains(pTabela))
            m_chaves.insert(pTabela, coluna(QStringLiteral("select trim(s.RDB$FIELD_NAME) from RDB$RELATION_CONSTRAINTS c join "
                                                           "RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = c.RDB$INDEX_NAME where "
                                                           "c.RDB$RELATION_NAME = '%1' and c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                                                           "order by s.RDB$FIELD_POSITION")
                                                .arg(pTabela)));
        return m_chaves.value(pTabela);
    }

    //! The parent table of a table's foreign key, or empty (read once).
    QString mae(const QString &pTabela)
    {
        if (!m_maes.contains(pTabela))
            m_maes.insert(pTabela, coluna(QStringLiteral("select trim(p.RDB$RELATION_NAME) from RDB$RELATION_CONSTRAINTS c join "
                                                         "RDB$REF_CONSTRAINTS r on r.RDB$CONSTRAINT_NAME = c.RDB$CONSTRAINT_NAME join "
                                                         "RDB$RELATION_CONSTRAINTS p on p.RDB$CONSTRAINT_NAME = r.RDB$CONST_NAME_UQ "
                                                         "where c.RDB$RELATION_NAME = '%1' and c.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'")
                                              .arg(pTabela))
                                       .value(0));
        return m_maes.value(pTabela);
    }

    //! Writes (or rewrites) the row of period pMovimento, every other key column 1, with the column
    //! given the code; its parents first. On pLigacao when given (a loop of many writes), else on
    //! an attachment of its own.
    void refere(const QString &pTabela, const QString &pColuna, const QString &pCodigo, int pMovimento,
                FbAttachment *pLigacao = nullptr)
    {
        QStringList sql;
        comandosRefere(sql, pTabela.toUpper(), pColuna, pCodigo, pMovimento);
        executaEm(pLigacao, sql);
    }

    //! Takes the code out of the column again in period pMovimento.
    void esquece(const QString &pTabela, const QString &pColuna, int pMovimento, FbAttachment *pLigacao = nullptr)
    {
        executaEm(pLigacao,
                  {QStringLiteral("update %1 set %2 = null where T000_MOVIMENTO = %3").arg(pTabela.toUpper(), pColuna.toUpper()).arg(pMovimento)});
    }

private:
    // Each command commits on its own, as executa() does.
    void executaEm(FbAttachment *pLigacao, const QStringList &pSql)
    {
        if (!pLigacao) {
            executa(pSql);
            return;
        }
        for (const QString &c : pSql)
            pLigacao->executeImmediate(c);
    }

    void comandosRefere(QStringList &pSql, const QString &tabela, const QString &pColuna, const QString &pCodigo, int pMovimento)
    {
        if (const QString m = mae(tabela); !m.isEmpty() && m != tabela)
            comandosRefere(pSql, m, QString(), QString(), pMovimento);
        QStringList colunas = chave(tabela), valores;
        if (colunas.isEmpty())
            colunas << QStringLiteral("T000_MOVIMENTO") << QStringLiteral("T001_SEQUENCIAL");
        for (const QString &c : colunas)
            valores << (c == QLatin1String("T000_MOVIMENTO") ? QString::number(pMovimento) : QStringLiteral("1"));
        const QString chaves = colunas.join(QLatin1Char(','));
        if (!pColuna.isEmpty()) {
            colunas << pColuna.toUpper();
            valores << QLatin1Char('\'') + pCodigo + QLatin1Char('\'');
        }
        pSql << QStringLiteral("update or insert into %1 (%2) values (%3) matching (%4)")
                    .arg(tabela, colunas.join(QLatin1Char(',')), valores.join(QLatin1Char(',')), chaves);
    }

    QHash<QString, QStringList> m_chaves;
    QHash<QString, QString> m_maes;
};

} // namespace tavir::test
