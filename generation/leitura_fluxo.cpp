#include "generation/leitura_fluxo.h"

#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consulta.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/cursor_data_set.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

namespace tavir {

TLeituraFluxo::TLeituraFluxo(TDM &pDM) : m_dm(pDM) {}

TLeituraFluxo::~TLeituraFluxo()
{
    // The cursors close before the transaction they read in.
    m_cursores.clear();
    if (m_propria && m_propria->isActive())
        m_propria->commit();
}

FbTransaction &TLeituraFluxo::transacao()
{
    if (FbTransaction *atual = m_dm.sqlCon.attachment().currentTransaction())
        return *atual;
    if (!m_propria || !m_propria->isActive()) {
        FbTransactionOptions o;
        o.isolation = FbTransactionOptions::Isolation::Snapshot;
        o.readOnly = true;
        m_propria = std::make_unique<FbTransaction>(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous, o);
    }
    return *m_propria;
}

bool TLeituraFluxo::temLinhasNoPeriodo(const QString &pChave, const TTabela &pTabela)
{
    auto it = m_temLinhas.constFind(pChave);
    if (it != m_temLinhas.constEnd())
        return *it;
    bool tem = true;
    const QStringList &chaves = pTabela.KeyCompletoSl();
    const QString movimento = QStringLiteral("T000_MOVIMENTO");
    if (!chaves.isEmpty() && chaves.first().compare(movimento, Qt::CaseInsensitive) == 0) {
        FbStatement q(transacao(), QStringLiteral("select first 1 1 from ") + pTabela.NomeCompleto() +
                                       QStringLiteral(" where T000_MOVIMENTO = :T000_MOVIMENTO"));
        q.setParameter(movimento, FbValue(m_dm.MovimentoAberto()));
        FbResultSet rs = q.openCursor(transacao());
        tem = rs.next();
    }
    m_temLinhas.insert(pChave, tem);
    return tem;
}

TCursorDataSet &TLeituraFluxo::cursor(const QString &pNomeDataSet)
{
    const QString chave = pNomeDataSet.toUpper();
    auto it = m_cursores.find(chave);
    if (it != m_cursores.end())
        return **it;
    const TTabela *tabela = m_dm.Contexto() ? m_dm.Contexto()->Tabelas().getTabelaByName(pNomeDataSet.mid(3)) : nullptr;
    if (!tabela)
        throw EDatabaseError(QStringLiteral("Tabela do conjunto de dados %1 não encontrada no leiaute.").arg(pNomeDataSet));
    auto c = std::make_shared<TCursorDataSet>(leiaute::nomeDataSet(*tabela), TDMConsulta::montaSelectConsulta(*tabela));
    m_cursores.insert(chave, c);
    return *c;
}

void TLeituraFluxo::percorre(const QString &pNomeDataSet, const TDataSet *pLinhaPai,
                             const std::function<void(TDataSet &)> &pPorLinha)
{
    const TTabela *tabela = m_dm.Contexto() ? m_dm.Contexto()->Tabelas().getTabelaByName(pNomeDataSet.mid(3)) : nullptr;
    if (!pLinhaPai && tabela && tabela->Relacionada()) {
        // A table under another (the quadros and GIEF tables under the identification): its
        // rows under each of the parent's rows of the period.
        const QString pai = leiaute::nomeDataSet(*tabela->Relacionada());
        percorre(pai, nullptr, [&](TDataSet &linhaPai) { percorre(pNomeDataSet, &linhaPai, pPorLinha); });
        return;
    }
    const QString chave = pNomeDataSet.toUpper();
    if (tabela && !temLinhasNoPeriodo(chave, *tabela))
        return;
    TCursorDataSet &c = cursor(pNomeDataSet);
    FbTransaction &tr = transacao();
    // The parameters are key columns: the period, and a child's parent keys of the same names.
    std::vector<std::pair<QString, FbValue>> valores;
    if (pLinhaPai) {
        for (int i = 0; i < pLinhaPai->FieldCount(); ++i) {
            const TField &f = pLinhaPai->Fields(i);
            valores.emplace_back(f.FieldName(), pLinhaPai->IsEmpty() ? FbValue() : f.Value());
        }
    } else {
        valores.emplace_back(QStringLiteral("T000_MOVIMENTO"), FbValue(m_dm.MovimentoAberto()));
    }
    for (bool tem = c.abre(tr, valores); tem; tem = c.proxima())
        pPorLinha(c);
}

} // namespace tavir
