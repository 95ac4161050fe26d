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

#include <QRegularExpression>

#include <algorithm>
#include <atomic>

namespace tavir {

TLeituraFluxo::TLeituraFluxo(TDM &pDM) : m_dm(pDM) {}

TLeituraFluxo::~TLeituraFluxo()
{
    // The cursors close before the transaction they read in.
    for (const auto &t : std::as_const(m_tabelas)) {
        t->mesclada.reset();
        t->doPeriodo.reset();
    }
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
    FbTransaction &tr = transacao();
    if (!pLinhaPai)
        if (TCursorDataSet *d = doPeriodoPeloIndice(t, tr)) {
            const QStringList &nomes = d->parametrosPorPosicao(tr);
            std::vector<FbValue> valores(size_t(nomes.size()), FbValue(m_dm.MovimentoAberto()));
            for (bool tem = d->abrePorPosicao(tr, valores); tem; tem = d->proxima())
                pPorLinha(*d);
            return;
        }
    TCursorDataSet &c = *t.cursor;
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
    if (pLinhaPai && !pLinhaPai->IsEmpty())
        if (TMesclada *m = mesclada(t, tr, nomes); m && percorreMesclada(t, *m, tr, pPorLinha))
            return;
    for (bool tem = c.abrePorPosicao(tr, t.valores); tem; tem = c.proxima())
        pPorLinha(c);
}

namespace {

//! The index a plan walks for a query's order over one table with no sort ("PLAN (T ORDER AK_T)",
//! perhaps with "INDEX (…)" narrowing it), or empty.
QString indiceNavegado(const QString &pPlano, const QString &pTabela)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*PLAN \((\S+) ORDER (\S+)(?: INDEX \([^()]*\))?\)\s*$)"));
    const QRegularExpressionMatch m = re.match(pPlano);
    if (!m.hasMatch() || m.captured(1).compare(pTabela, Qt::CaseInsensitive) != 0)
        return {};
    return m.captured(2);
}

//! The value as a whole number, false for a null or any other type.
bool inteiro(const FbValue &pValor, qint64 &pInteiro)
{
    if (pValor.type() != FbValue::Type::Integer)
        return false;
    pInteiro = pValor.toInt64();
    return true;
}

//! The active ascending unique index of the table whose columns are exactly pColunas, in that
//! order (its rows then have no two of the same values: the period's column is never null).
QString indiceDasColunas(FbTransaction &tr, const QString &pTabela, const QStringList &pColunas)
{
    FbStatement q(tr, QStringLiteral("select trim(i.RDB$INDEX_NAME), trim(s.RDB$FIELD_NAME) from RDB$INDICES i "
                                     "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
                                     "where i.RDB$RELATION_NAME = :TABELA and coalesce(i.RDB$INDEX_INACTIVE, 0) = 0 "
                                     "and coalesce(i.RDB$INDEX_TYPE, 0) = 0 and i.RDB$UNIQUE_FLAG = 1 and i.RDB$EXPRESSION_BLR is null "
                                     "order by i.RDB$INDEX_NAME, s.RDB$FIELD_POSITION"));
    q.setParameter(QStringLiteral("TABELA"), FbValue(pTabela.toUpper()));
    FbResultSet rs = q.openCursor(tr);
    QString nome;
    QStringList colunas;
    const auto confere = [&] { return !nome.isEmpty() && colunas.size() == pColunas.size() &&
                                      std::equal(colunas.begin(), colunas.end(), pColunas.begin(), [](const QString &x, const QString &y) {
                                          return x.compare(y, Qt::CaseInsensitive) == 0;
                                      }); };
    while (rs.next()) {
        const QString indice = rs.value(0).toText();
        if (indice != nome) {
            if (confere())
                return nome;
            nome = indice;
            colunas.clear();
        }
        colunas << rs.value(1).toText();
    }
    return confere() ? nome : QString();
}

//! The table's columns of a list of them as the layout writes it ("A, B,C").
QStringList colunasDaLista(const QString &pLista)
{
    QStringList colunas;
    for (const QString &coluna : pLista.split(QLatin1Char(',')))
        colunas << coluna.trimmed();
    return colunas;
}

//! A cursor over the open period's rows of the table in the order of pOrdem, walking the table's
//! unique index of exactly those columns with no sort (as the engine's plan confirms), or null
//! when the table has no such index or the engine would not walk it.
std::unique_ptr<TCursorDataSet> cursorPeloIndice(FbTransaction &tr, const QString &pNomeDataSet, const QString &pTabela,
                                                 const QStringList &pOrdem)
{
    const QString indice = indiceDasColunas(tr, pTabela, pOrdem);
    if (indice.isEmpty())
        return nullptr;
    auto d = std::make_unique<TCursorDataSet>(pNomeDataSet, QStringLiteral("select * from ") + pTabela +
                                                                QStringLiteral(" where T000_MOVIMENTO = :T000_MOVIMENTO plan (") +
                                                                pTabela + QStringLiteral(" order ") + indice +
                                                                QStringLiteral(") order by ") + pOrdem.join(QStringLiteral(", ")));
    if (indiceNavegado(d->plano(tr), pTabela) != indice)
        return nullptr;
    return d;
}

} // namespace

TCursorDataSet *TLeituraFluxo::doPeriodoPeloIndice(TTabelaFluxo &t, FbTransaction &tr)
{
    if (t.doPeriodoDecidido)
        return t.doPeriodo.get();
    t.doPeriodoDecidido = true;
    if (!t.tabela || t.tabela->KeyCompletoSl().size() != 2)
        return nullptr;
    const TTabela &tabela = *t.tabela;
    const QString alternativa = tabela.AlternateKeyCompleto();
    // A table of the period alone (its query binds only the period), ordered by plain columns.
    const QStringList &parametros = t.cursor->parametrosPorPosicao(tr);
    if (alternativa.isEmpty() || !TDMConsulta::montaSelectConsulta(tabela).endsWith(QStringLiteral(" order by ") + alternativa) ||
        parametros != QStringList{QStringLiteral("T000_MOVIMENTO")})
        return nullptr;
    const QStringList ordem = colunasDaLista(alternativa);
    if (ordem.first().compare(QLatin1String("T000_MOVIMENTO"), Qt::CaseInsensitive) != 0)
        return nullptr;
    // The unique index of the order walked instead of a sort of the period's rows at the open:
    // no two rows have the same values, so they come in the same order.
    t.doPeriodo = cursorPeloIndice(tr, t.cursor->Name(), tabela.NomeCompleto(), ordem);
    return t.doPeriodo.get();
}

TLeituraFluxo::TMesclada *TLeituraFluxo::mesclada(TTabelaFluxo &t, FbTransaction &tr, const QStringList &pParametros)
{
    if (t.mescladaDecidida)
        return t.mesclada.get();
    t.mescladaDecidida = true;
    if (!t.tabela)
        return nullptr;
    const TTabela &tabela = *t.tabela;
    const QStringList &chaves = tabela.KeyCompletoSl();
    const QString alternativa = tabela.AlternateKeyCompleto();
    const QString porPai = TDMConsulta::montaSelectConsulta(tabela);
    // The per-parent query binds the parent's key (the table's key but its last column) and
    // orders by plain columns (no expression), led by the period.
    if (alternativa.isEmpty() || !porPai.endsWith(QStringLiteral(" order by ") + alternativa) || pParametros.size() < 2 ||
        pParametros.size() != chaves.size() - 1)
        return nullptr;
    for (qsizetype i = 0; i < pParametros.size(); ++i)
        if (pParametros[i].compare(chaves[i], Qt::CaseInsensitive) != 0)
            return nullptr;
    if (pParametros.first().compare(QLatin1String("T000_MOVIMENTO"), Qt::CaseInsensitive) != 0)
        return nullptr;
    // The parent's key, then the per-parent order: what an index of the table must hold, for
    // the whole period to be read in that order without a sort.
    QStringList ordem = pParametros;
    for (const QString &c : colunasDaLista(alternativa))
        if (!ordem.contains(c, Qt::CaseInsensitive))
            ordem << c;
    // The engine walks that index: no sort, whatever the period's size. No two rows of a unique
    // index have the same values, so under each parent they come in the order the per-parent
    // query gives them, by an index or by a sort.
    std::unique_ptr<TCursorDataSet> cursor = cursorPeloIndice(tr, t.cursor->Name(), tabela.NomeCompleto(), ordem);
    if (!cursor)
        return nullptr;
    t.mesclada = std::make_unique<TMesclada>();
    t.mesclada->cursor = std::move(cursor);
    return t.mesclada.get();
}

bool TLeituraFluxo::percorreMesclada(TTabelaFluxo &t, TMesclada &m, FbTransaction &tr,
                                     const std::function<void(TDataSet &)> &pPorLinha)
{
    // The rows under a row of the same table being given now: that cursor cannot move.
    if (m.emUso || m.quebrada)
        return false;
    const size_t n = t.valores.size();
    m.pedido.resize(n);
    for (size_t i = 0; i < n; ++i)
        if (!inteiro(t.valores[i], m.pedido[i]))
            return false;
    TCursorDataSet &c = *m.cursor;
    const auto leChave = [&]() {
        for (size_t i = 0; i < n; ++i)
            if (!inteiro(c.Fields(m.campos[i]).Value(), m.atual[i]))
                return false;
        return true;
    };
    if (m.aberta && m.transacao != &tr) {
        // Another transaction: the rows are read again from the start.
        m.aberta = false;
        m.ultimoPedido.clear();
    }
    if (!m.aberta) {
        m.aberta = true;
        m.transacao = &tr;
        const QStringList &nomes = c.parametrosPorPosicao(tr);
        std::vector<FbValue> valores(size_t(nomes.size()));
        for (qsizetype i = 0; i < nomes.size(); ++i)
            if (nomes[i].compare(QLatin1String("T000_MOVIMENTO"), Qt::CaseInsensitive) == 0)
                valores[size_t(i)] = FbValue(m_dm.MovimentoAberto());
        m.temLinha = c.abrePorPosicao(tr, valores);
        if (m.campos.empty()) {
            const QStringList &parametros = t.cursor->parametrosPorPosicao(tr);
            for (const QString &nome : parametros) {
                const TField *f = c.FindField(nome);
                if (!f) {
                    m.quebrada = true;
                    return false;
                }
                m.campos.push_back(f->Index());
            }
        }
        m.atual.resize(n);
        if (m.temLinha && !leChave()) {
            m.quebrada = true;
            return false;
        }
    }
    // Asked again, or behind the last parent asked: its rows may be behind the cursor.
    if (!m.ultimoPedido.empty() && !(m.ultimoPedido < m.pedido))
        return false;
    m.ultimoPedido = m.pedido;
    // The rows of parents not asked for are passed over.
    const auto avanca = [&] {
        m.temLinha = c.proxima();
        // A parent key that is no whole number (never, for key columns): no further parent
        // is given from here.
        if (m.temLinha && !leChave())
            m.quebrada = true;
        return m.temLinha && !m.quebrada;
    };
    while (m.temLinha && !m.quebrada && m.atual < m.pedido)
        avanca();
    if (m.quebrada)
        return false;
    m.emUso = true;
    struct Solta
    {
        bool &emUso;
        ~Solta() { emUso = false; }
    } solta{m.emUso};
    while (m.temLinha && !m.quebrada && m.atual == m.pedido) {
        pPorLinha(c);
        avanca();
    }
    return true;
}

} // namespace tavir
