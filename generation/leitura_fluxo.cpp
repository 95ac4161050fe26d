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

#include <atomic>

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

TLeituraFluxo::TTabelaFluxo &TLeituraFluxo::tabelaFluxo(const QString &pNomeDataSet)
{
    auto it = m_tabelas.constFind(pNomeDataSet);
    if (it != m_tabelas.constEnd())
        return **it;
    static std::atomic<quint64> serie{0};
    auto t = std::make_shared<TTabelaFluxo>();
    t->nome = pNomeDataSet;
    t->chave = pNomeDataSet.toUpper();
    t->tabela = m_dm.Contexto() ? m_dm.Contexto()->Tabelas().getTabelaByName(pNomeDataSet.mid(3)) : nullptr;
    if (t->tabela && t->tabela->Relacionada())
        t->nomeRelacionada = leiaute::nomeDataSet(*t->tabela->Relacionada());
    // Apart from the record classes' keys (a serial shifted by 8): the top bit set.
    t->chaveParametros = (quint64(1) << 63) | ++serie;
    m_tabelas.insert(pNomeDataSet, t);
    return *t;
}

void TLeituraFluxo::percorre(const QString &pNomeDataSet, const TDataSet *pLinhaPai,
                             const std::function<void(TDataSet &)> &pPorLinha)
{
    percorre(tabelaFluxo(pNomeDataSet), pLinhaPai, pPorLinha);
}

void TLeituraFluxo::percorre(TTabelaFluxo &t, const TDataSet *pLinhaPai, const std::function<void(TDataSet &)> &pPorLinha)
{
    if (!pLinhaPai && !t.nomeRelacionada.isEmpty()) {
        // A table under another (the quadros and GIEF tables under the identification): its
        // rows under each of the parent's rows of the period.
        percorre(tabelaFluxo(t.nomeRelacionada), nullptr, [&](TDataSet &linhaPai) { percorre(t, &linhaPai, pPorLinha); });
        return;
    }
    if (t.tabela && !temLinhasNoPeriodo(t.chave, *t.tabela))
        return;
    if (!t.cursor)
        t.cursor = &cursor(t.nome);
    TCursorDataSet &c = *t.cursor;
    FbTransaction &tr = transacao();
    // The parameters are key columns: the period, and a child's parent keys of the same names.
    const QStringList &nomes = c.parametrosPorPosicao(tr);
    t.valores.resize(size_t(nomes.size()));
    if (pLinhaPai) {
        // The parent's field of each parameter, looked up once per parent dataset.
        const std::vector<TField *> &campos = pLinhaPai->resolveFields(
            t.chaveParametros, int(nomes.size()), [&](int i) -> const QString & { return nomes[i]; });
        const bool vazio = pLinhaPai->IsEmpty();
        for (size_t i = 0; i < t.valores.size(); ++i)
            t.valores[i] = campos[i] && !vazio ? campos[i]->Value() : FbValue();
    } else {
        for (size_t i = 0; i < t.valores.size(); ++i)
            t.valores[i] = nomes[qsizetype(i)].compare(QLatin1String("T000_MOVIMENTO"), Qt::CaseInsensitive) == 0
                               ? FbValue(m_dm.MovimentoAberto())
                               : FbValue();
    }
    for (bool tem = c.abrePorPosicao(tr, t.valores); tem; tem = c.proxima())
        pPorLinha(c);
}

} // namespace tavir
