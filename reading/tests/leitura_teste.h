#pragma once

// The period engine's test database with a period of March 2024, and rows written into layout
// tables with every required column the test does not give filled by its type.

#include "periods/tests/periodo_teste.h"

#include <utility>
#include <vector>

namespace tavir::test {

class Leitura : public Periodo
{
protected:
    void SetUp() override
    {
        Periodo::SetUp();
        if (HasFatalFailure())
            return;
        // The fuel indicator's table that the test layout does not carry.
        completaEsquema({QStringLiteral("create table T371_LANCNFVALORPARCIAL (T000_MOVIMENTO integer not null, "
                                        "T001_SEQUENCIAL integer not null, T371_IND_PETR smallint, "
                                        "constraint PK_T371 primary key (T000_MOVIMENTO, T001_SEQUENCIAL))")});
        m = motor->criarMovimento(novo(u"D", u"032024"));
        ASSERT_GT(m, 0);
    }

    //! Inserts a row: the columns given (SQL literals), the others that must hold a value filled
    //! by their type with a number that differs from row to row.
    void insere(const QString &tabela, const std::vector<std::pair<QString, QString>> &valores)
    {
        QStringList nomes, literais;
        for (const auto &[c, v] : valores) {
            nomes.append(c);
            literais.append(v);
        }
        FbAttachment a;
        anexa(a);
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        // The required columns and those of the unique keys (where nulls would collide).
        FbStatement stmt(tr, QStringLiteral("select trim(rf.rdb$field_name), f.rdb$field_type, coalesce(f.rdb$field_precision, 0), "
                                            "coalesce(f.rdb$field_scale, 0) from rdb$relation_fields rf "
                                            "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                                            "where rf.rdb$relation_name = '%1' and (rf.rdb$null_flag = 1 or f.rdb$null_flag = 1 "
                                            "or exists (select 1 from rdb$index_segments s join rdb$indices i on i.rdb$index_name = "
                                            "s.rdb$index_name where i.rdb$relation_name = rf.rdb$relation_name and i.rdb$unique_flag = 1 "
                                            "and s.rdb$field_name = rf.rdb$field_name))")
                                 .arg(tabela));
        FbResultSet rs = stmt.openCursor(tr);
        while (rs.next()) {
            const QString c = rs.asText(0);
            if (nomes.contains(c))
                continue;
            const int tipo = rs.asInteger(1);
            nomes.append(c);
            ++m_contador;
            if (tipo == 12)
                literais.append(QStringLiteral("'2024-03-01'"));
            else if (tipo == 14 || tipo == 37)
                literais.append(QStringLiteral("'1'"));
            else {
                // Within the column's digits.
                const int digitos = rs.asInteger(2) + rs.asInteger(3);
                int limite = 1;
                for (int i = 0; i < digitos && limite < 1000000; ++i)
                    limite *= 10;
                literais.append(QString::number(digitos > 0 ? m_contador % limite : m_contador));
            }
        }
        rs.close();
        tr.execute(QStringLiteral("insert into %1 (%2) values (%3)").arg(tabela, nomes.join(QLatin1Char(',')), literais.join(QLatin1Char(','))));
        tr.commit();
    }

    //! True when the stored checksum of the taxpayer row is the one its dataset computes.
    bool checkRegContribuinteConfere(int c)
    {
        TClientDataSet &cds = dm->cdsContribuinte;
        cds.Close();
        dm->Contribuinte.sqlds.Close();
        cds.Open();
        if (!cds.Locate(QStringLiteral("CONTRIBUINTE"), FbValue(c)))
            return false;
        return cds.FieldByName(QStringLiteral("CHECKREG")).AsString() == TDM::calcCheck(cds);
    }

    QString n(int v) const { return QString::number(v); }

    int m = 0;

private:
    int m_contador = 100;
};

} // namespace tavir::test
