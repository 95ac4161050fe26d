/*
 * Builds one select data set per table of the data module's context and keeps parent and child
 * tables in step. The selects take their parent keys as parameters, which the two event handlers
 * fill: the open movement before an open, the parent's current key after a scroll. A scroll closes
 * and reopens the child data sets, and these carry the same handler, so a child that scrolls on
 * opening passes the change further down.
 */
#include "database/datamodules/dm_consulta.h"

#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/dm.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"

namespace tavir {

TDMConsulta *DMConsulta = nullptr;

TDMConsulta::TDMConsulta(TDM &pDM) : m_dm(pDM)
{
    // The query module of another data module is not the program's.
    if (!pDM.Adicional())
        DMConsulta = this;
    criaComponentesAcesso();
}

TDMConsulta::~TDMConsulta()
{
    // The handlers capture this object, so they are cleared before Close and cannot run during
    // teardown.
    for (auto &ds : m_dataSets) {
        m_dm.DataSetsDoPeriodo().retira(*ds);
        ds->BeforeOpen = nullptr;
        ds->AfterScroll = nullptr;
        ds->Close();
    }
    if (DMConsulta == this)
        DMConsulta = nullptr;
}

QString TDMConsulta::montaSelectConsulta(const TTabela &tabela)
{
    const QStringList &chaves = tabela.KeyCompletoSl();
    QStringList condicoes;
    // The last key column is left out because it tells sibling rows apart: keys A, B, C give
    // "where A = :A and B = :B". A single key gives no where clause, so the whole table is read.
    for (qsizetype i = 0; i + 1 < chaves.size(); ++i)
        condicoes << chaves[i] + QStringLiteral(" = :") + chaves[i];
    QString sql = QStringLiteral("select * from ") + tabela.NomeCompleto();
    if (!condicoes.isEmpty())
        sql += QStringLiteral(" where ") + condicoes.join(QStringLiteral(" and "));
    QString ordem = tabela.AlternateKeyCompleto();
    if (!ordem.isEmpty()) {
        // Rows without a CFOP sort as CFOP 0; rates sort by their hundredths.
        if (tabela.Apelido == QLatin1String("T377"))
            ordem.replace(ordem.indexOf(QLatin1String("T377_CFOP")), 9, QStringLiteral("coalesce(T377_CFOP,0)"));
        else if (tabela.Apelido == QLatin1String("T813") && ordem.contains(QLatin1String("T813_ALIQ_ICMS")))
            ordem.replace(ordem.indexOf(QLatin1String("T813_ALIQ_ICMS")), 14, QStringLiteral("(T813_ALIQ_ICMS*100)"));
        sql += QStringLiteral(" order by ") + ordem;
    }
    return sql;
}

void TDMConsulta::criaComponentesAcesso()
{
    // Without a context nothing is built and a later call can still do it; once data sets exist, a
    // repeat call does nothing.
    if (!m_dataSets.empty() || !m_dm.Contexto())
        return;
    const TTabelas &tabelas = m_dm.Contexto()->Tabelas();
    for (int i = 0; i < tabelas.Count(); ++i) {
        const TTabela *tabela = tabelas.getItem(i);
        auto ds = std::make_unique<TSQLDataSet>(leiaute::nomeDataSet(*tabela));
        ds->setSQLConnection(&m_dm.sqlCon);
        ds->setCommandText(montaSelectConsulta(*tabela));
        leiaute::tipaParametros(ds->Params(), *tabela);
        ds->BeforeOpen = [this](TDataSet &d) { cdsGenericoBeforeOpen(d); };
        ds->AfterScroll = [this](TDataSet &d) { cdsGenericoAfterScroll(d); };
        m_dm.DataSetsDoPeriodo().registra(*ds);
        // The index holds plain pointers, which stay valid after the move below because only
        // ownership changes hands. Upper-case keys make FindDataSet ignore case.
        m_indice.insert(ds->Name().toUpper(), ds.get());
        m_dataSets.push_back(std::move(ds));
    }
}

void TDMConsulta::fecharDataSets()
{
    for (auto &ds : m_dataSets)
        ds->Close();
}

TSQLDataSet *TDMConsulta::FindDataSet(const QString &pNome) const
{
    return m_indice.value(pNome.toUpper(), nullptr);
}

void TDMConsulta::cdsGenericoBeforeOpen(TDataSet &DataSet)
{
    // This overwrites a movement set by the scroll handler.
    if (auto *ds = dynamic_cast<TSQLDataSet *>(&DataSet))
        if (TParam *p = ds->Params().FindParam(QStringLiteral("T000_MOVIMENTO")))
            p->setAsInteger(m_dm.MovimentoAberto());
}

void TDMConsulta::cdsGenericoAfterScroll(TDataSet &DataSet)
{
    const TTabela *tabela = m_dm.tabelaDoDataSet(DataSet);
    if (!tabela || !DataSet.Active())
        return;
    for (int i = 0; i < tabela->CountFilhas(); ++i) {
        TSQLDataSet *filho = FindDataSet(leiaute::nomeDataSet(*tabela->getFilha(i)));
        if (!filho)
            continue;
        filho->Close();
        TParams &params = filho->Params();
        if (tabela->Relacionada()) {
            // Matches parameters by name. An empty parent gives null, and since "= null" matches
            // no row, the child opens empty.
            for (const QString &chave : tabela->KeyCompletoSl())
                if (TParam *p = params.FindParam(chave))
                    p->setValue(DataSet.IsEmpty() ? FbValue() : DataSet.FieldByName(chave).Value());
        } else {
            const auto inteiro = [&](const char *campo) {
                const TField *f = DataSet.FindField(QLatin1String(campo));
                return !f || DataSet.IsEmpty() || f->IsNull() ? FbValue() : FbValue(f->AsInteger());
            };
            // Here the parameters are filled by position, so their order in the child's select
            // matters.
            if (params.Count() > 0)
                params.Items(0).setValue(inteiro("T000_MOVIMENTO"));
            if (params.Count() > 1)
                params.Items(1).setValue(inteiro("T001_SEQUENCIAL"));
        }
        filho->Open();
    }
}

} // namespace tavir
