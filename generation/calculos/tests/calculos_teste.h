#pragma once

// The automatic calculations over fixture periods: the generation tests' shared data module, plus
// the layout's table names and the rows of a table as texts, to compare before and after a run.

#include "generation/calculos/motor_geracao.h"
#include "generation/calculos/prepara_automaticos.h"
#include "generation/tests/geracao_teste.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "rules/criticas_zet.h"
#include "rules/validador_zet.h"

namespace tavir::test {

class Calculos : public Geracao
{
protected:
    //! The database table of a record id.
    static QString tabela(const char *id)
    {
        const TTabela *t = dm().Contexto()->Tabelas().getTabelaByIdReg(QString::fromUtf8(id));
        EXPECT_NE(t, nullptr) << id;
        // As the database names it (a layout name may be written in mixed case).
        return t ? t->NomeCompleto().toUpper() : QString();
    }
    static QString apelido(const char *id) { return tabela(id).left(4); }
    //! The rows of the period in a table, every column as text, in key order.
    static QStringList linhas(const char *id, int m)
    {
        FbAttachment a;
        ambiente->anexa(a);
        return linhasEm(a, id, m);
    }
    //! The same over an open attachment.
    static QStringList linhasEm(FbAttachment &a, const char *id, int m)
    {
        const QString t = tabela(id);
        const QStringList cs = colunasEm(a, t);
        QStringList exprs;
        for (const QString &c : cs)
            exprs << QStringLiteral("coalesce(cast(%1 as varchar(200)), '~')").arg(c);
        return AmbienteGeracao::colunaEm(a, QStringLiteral("select %1 from %2 where T000_MOVIMENTO = %3 order by 1")
                                                .arg(exprs.join(QStringLiteral(" || '|' || ")), t, m_(m)));
    }
    //! Every table of blocks E, G, H and 8 and the period row, for a run that must change nothing.
    static std::map<QString, QStringList> retrato(int m)
    {
        // One attachment for every table: one of its own for each query took most of a case's time.
        FbAttachment a;
        ambiente->anexa(a);
        std::map<QString, QStringList> out;
        TTabelas &ts = dm().Contexto()->Tabelas();
        for (int i = 0; i < ts.Count(); ++i) {
            const TTabela *t = ts.getItem(i);
            const TRegistroZET *r = t ? t->getRegistro(0) : nullptr;
            if (!r || !QStringLiteral("EGH8").contains(r->Id().at(0)))
                continue;
            out[t->NomeCompleto().toUpper()] = linhasEm(a, r->Id().toUtf8().constData(), m);
        }
        out[QStringLiteral("MOVIMENTO")] =
            AmbienteGeracao::colunaEm(a, QStringLiteral("select EXEC_CA from MOVIMENTO where MOVIMENTO = %1").arg(m));
        return out;
    }
    //! Runs the engine over the open period.
    static bool calcula(bool somenteInventario, TcaMotorGeracao **pMotor = nullptr,
                        const std::function<void(TcaMotorGeracao &)> &prepara = {})
    {
        TValidadorZET validador;
        TcaMotorGeracao motor(dm(), validador, dm().DiretorioRegras, somenteInventario);
        if (prepara)
            prepara(motor);
        const bool ok = motor.executar();
        if (pMotor)
            *pMotor = nullptr;
        EXPECT_TRUE(ok || !motor.Erros().isEmpty());
        if (!ok) {
            ultimosErros = motor.Erros();
            criticas.clear();
            for (int i = 0; i < validador.Criticas()->Count() && i < 10; ++i) {
                const TCritica *c = validador.Criticas()->getItem(i);
                criticas << QStringLiteral("%1 %2 %3: %4").arg(c->NumLinhaArquivo()).arg(c->IdRegistro(), c->NomeCampo(), c->MensagemErro());
            }
        }
        return ok;
    }
    //! The period's entries replaced by one note with these partial values (CFOP, rate, accounting
    //! value, base, ICMS, immunity).
    struct Parcela
    {
        const char *cfop, *aliq, *cont, *bc, *icms, *imun;
    };
    static void lancamentos(int m, const std::vector<Parcela> &parcelas)
    {
        const QString e025 = tabela("E025");
        const QString a = apelido("E025");
        const QString chave = chaveDe(e025);
        const QString primeira = um(QStringLiteral("select min(%1) from %2 where T000_MOVIMENTO = %3").arg(chave, e025, m_(m)));
        ASSERT_FALSE(primeira.isEmpty()) << "the fixture has no E025";
        QStringList sql;
        sql << QStringLiteral("delete from %1 where T000_MOVIMENTO = %2 and %3 <> %4").arg(e025, m_(m), chave, primeira);
        int n = 0;
        for (const Parcela &p : parcelas) {
            sql << copia(e025, QStringLiteral("T000_MOVIMENTO = %1 and %2 = %3").arg(m_(m), chave, primeira),
                         {{chave, QString::number(100000 + ++n)},
                          {a + QStringLiteral("_CFOP"), QString::fromUtf8(p.cfop)},
                          {a + QStringLiteral("_ALIQ_ICMS"), QString::fromUtf8(p.aliq)},
                          {a + QStringLiteral("_VL_CONT_P"), QString::fromUtf8(p.cont)},
                          {a + QStringLiteral("_VL_BC_ICMS_P"), QString::fromUtf8(p.bc)},
                          {a + QStringLiteral("_VL_ICMS_P"), QString::fromUtf8(p.icms)},
                          {a + QStringLiteral("_IND_IMUN"), QString::fromUtf8(p.imun)}});
        }
        sql << QStringLiteral("delete from %1 where T000_MOVIMENTO = %2 and %3 = %4").arg(e025, m_(m), chave, primeira);
        executa(sql);
    }
    //! The column of a table's own key.
    static QString chaveDe(const QString &nomeTabela)
    {
        TTabela *t = nullptr;
        TTabelas &ts = dm().Contexto()->Tabelas();
        for (int i = 0; i < ts.Count(); ++i)
            if (ts.getItem(i)->NomeCompleto() == nomeTabela)
                t = ts.getItem(i);
        EXPECT_NE(t, nullptr);
        return t && t->Tipo != 1 ? QStringLiteral("T002_%1_INCREMENTO").arg(t->Tipo - 2) : QStringLiteral("T001_SEQUENCIAL");
    }

    static inline QStringList ultimosErros;
    //! The first critiques of the work file of the last failed run.
    static inline QStringList criticas;
};

} // namespace tavir::test
