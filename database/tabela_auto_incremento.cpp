/*
 * Hands out integer keys from a counter table that stores, for each pair of table and field, the
 * last number given out. A draw goes from ReservaIDs to proximoValor, which makes sure the table
 * exists, then moves the pair's counter on or creates the pair. Draws normally commit in a
 * transaction of their own; pairs under a configured prefix use the connection's current
 * transaction if there is one. DevolveIDs gives unused numbers back, while AtualizaIDs, AtualizaID
 * and Sincronize set counters from known values. Prepared statements are kept between calls until
 * Close drops them.
 */
#include "database/tabela_auto_incremento.h"

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_sql.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace tavir {

namespace {

const QString kMensagemFalha = QStringLiteral("Não foi possível obter o proximo valor de sequência");

// How long a draw waits for a pair that another transaction holds before it gives up.
constexpr int kEsperaBloqueioSegundos = 10;

// Counters are added up in 64 bits and narrowed here, so 2147483647 + 1 raises ERangeError instead
// of wrapping to a negative key.
int paraInteiro(qint64 v)
{
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw ERangeError(QStringLiteral("Valor %1 fora da faixa de um inteiro.").arg(v));
    return int(v);
}

} // namespace

TTabelaAutoIncremento::TTabelaAutoIncremento() = default;
TTabelaAutoIncremento::~TTabelaAutoIncremento() = default;

void TTabelaAutoIncremento::assign(const TTabelaAutoIncremento &outro)
{
    NomeTabela = outro.NomeTabela;
    NomeCampoTabela = outro.NomeCampoTabela;
    NomeCampoCampo = outro.NomeCampoCampo;
    NomeCampoValor = outro.NomeCampoValor;
    // The kept statements carry the old names in their text, and the new table has not been looked
    // for yet.
    Close();
}

void TTabelaAutoIncremento::setConexao(FbAttachment *conexao)
{
    m_conexao = conexao;
    Close();
}

void TTabelaAutoIncremento::Close()
{
    m_leitura.reset();
    m_incremento.reset();
    m_insercao.reset();
    m_devolucao.reset();
    // Makes the next garanteTabela look for the tables again, even on the same session.
    m_sessaoVerificada = nullptr;
}

FbAttachment &TTabelaAutoIncremento::conexao() const
{
    if (!m_conexao)
        throw EDatabaseError(QStringLiteral("Conexão com a base de dados não definida."),
                             QStringLiteral("TTabelaAutoIncremento"));
    return *m_conexao;
}

// Identifiers cannot be bound as parameters. These names are put into the SQL text, so every one
// passes checkSqlIdentifier first.
void TTabelaAutoIncremento::verificaNomes() const
{
    checkSqlIdentifier(NomeTabela);
    checkSqlIdentifier(NomeCampoTabela);
    checkSqlIdentifier(NomeCampoCampo);
    checkSqlIdentifier(NomeCampoValor);
}

// Reuses the statement in the slot only while its text and its connection still match. The names
// are part of the text, so changing one leads to a new statement. The transaction given here
// serves the preparation; callers pass theirs again when they execute. The reference is good until
// the slot is replaced or Close runs.
FbStatement &TTabelaAutoIncremento::preparado(std::unique_ptr<FbStatement> &slot, const QString &sql, FbTransaction &tr)
{
    if (!slot || slot->sql() != sql || !slot->belongsTo(conexao()))
        slot = std::make_unique<FbStatement>(tr, sql);
    return *slot;
}

void TTabelaAutoIncremento::garanteTabela()
{
    FbAttachment &db = conexao();
    // Comes before the session shortcut, so names changed since the last call are still checked.
    verificaNomes();
    if (m_sessaoVerificada == db.session().get())
        return;
    if (!db.relationExists(NomeTabela)) {
        try {
            FbTransaction tr(db, FbTransaction::Scope::Autonomous);
            // No unique key is declared, so the table itself would accept two rows for one pair.
            // That is why creation is serialized in proximoValor and why reads take the greatest
            // value.
            tr.executeImmediate(QStringLiteral("create table %1 (%2 varchar(50), %3 varchar(50), %4 integer)")
                                    .arg(NomeTabela, NomeCampoTabela, NomeCampoCampo, NomeCampoValor));
            tr.commit();
        } catch (const EDatabaseError &) {
            // Another process may have created it meanwhile.
            if (!db.relationExists(NomeTabela))
                throw;
        }
    }
    // Decided once per session. Without a lock table, proximoValor reserves the counter table
    // itself when it has to create a pair.
    m_usaTrava = !m_travaTabela.isEmpty() && db.relationExists(checkSqlIdentifier(m_travaTabela));
    m_sessaoVerificada = db.session().get();
}

QString TTabelaAutoIncremento::comandoLeituraValor() const
{
    const QString condicao = QStringLiteral(" where %1 = :TABELA and %2 = :CAMPO").arg(NomeCampoTabela, NomeCampoCampo);
    const QString base = QStringLiteral("select %1 from %2").arg(NomeCampoValor, NomeTabela);
    switch (TipoBanco) {
    case TTipoBanco::tbGenerico:
    case TTipoBanco::tbFirebird:
        // "for update" alone takes no lock in Firebird; "with lock" does.
        return base + condicao + QStringLiteral(" with lock");
    case TTipoBanco::tbOracle: return base + condicao + QStringLiteral(" for update");
    // The table hint must stand between the table name and the condition. It ends with a space, so
    // mid(1) drops the one that condicao starts with.
    case TTipoBanco::tbMSSQL: return base + QStringLiteral(" WITH (ROWLOCK) ") + condicao.mid(1);
    case TTipoBanco::tbAccess: return base + condicao;
    }
    return base + condicao;
}

void TTabelaAutoIncremento::setTravaCriacao(const QString &tabela, const QString &campoId)
{
    m_travaTabela = tabela;
    m_travaCampo = campoId;
    // m_usaTrava still describes the previous lock table; clearing the session makes garanteTabela
    // work it out again.
    m_sessaoVerificada = nullptr;
}

// Moves an existing pair on by pQuantidade and returns the first number of the block, or nullopt
// when the pair has no row. With the counter at 40 and a quantity of 5 it returns 41 and stores
// 45. Committing is left to the caller.
std::optional<int> TTabelaAutoIncremento::avancaPar(FbTransaction &tr, const QString &pTabela, const QString &pCampo,
                                                  int pQuantidade)
{
    FbStatement &leitura = preparado(m_leitura, comandoLeituraValor(), tr);
    leitura.setParameter(QStringLiteral("TABELA"), pTabela);
    leitura.setParameter(QStringLiteral("CAMPO"), pCampo);
    FbResultSet rs = leitura.openCursor(tr);
    bool existe = false;
    qint64 maior = 0;
    // Reads to the end because Firebird locks each row as it is fetched; stopping early would
    // leave further rows of the pair unlocked.
    while (rs.next()) {
        // The first row is taken as it is, so a negative counter is not hidden by the initial 0.
        maior = existe ? std::max(maior, rs.asInt64(0)) : rs.asInt64(0);
        existe = true;
    }
    rs.close();
    if (!existe)
        return std::nullopt;
    // With more than one row for the pair the greatest counts, as in getID.
    FbStatement &incremento = preparado(m_incremento,
                                        QStringLiteral("update %1 set %2 = coalesce(%2, 0) + :QTD where %3 = :TABELA and %4 = :CAMPO")
                                            .arg(NomeTabela, NomeCampoValor, NomeCampoTabela, NomeCampoCampo),
                                        tr);
    const int valor = paraInteiro(maior + 1);
    // Called only for its range check on the last number of the block. Both ends are checked
    // before the update, so a block that does not fit changes nothing.
    paraInteiro(maior + pQuantidade);
    incremento.setParameter(QStringLiteral("QTD"), pQuantidade);
    incremento.setParameter(QStringLiteral("TABELA"), pTabela);
    incremento.setParameter(QStringLiteral("CAMPO"), pCampo);
    incremento.execute(tr);
    return valor;
}

// Numbering starts at 1, so a new pair stores the size of its first block. A quantity of 5 hands
// out 1 to 5 and stores 5, and the next draw begins at 6. The caller must already have found that
// the pair is missing.
void TTabelaAutoIncremento::criaPar(FbTransaction &tr, const QString &pTabela, const QString &pCampo, int pQuantidade)
{
    FbStatement &insercao = preparado(m_insercao,
                                      QStringLiteral("insert into %1 (%2, %3, %4) values (:TABELA, :CAMPO, :QTD)")
                                          .arg(NomeTabela, NomeCampoTabela, NomeCampoCampo, NomeCampoValor),
                                      tr);
    insercao.setParameter(QStringLiteral("TABELA"), pTabela);
    insercao.setParameter(QStringLiteral("CAMPO"), pCampo);
    insercao.setParameter(QStringLiteral("QTD"), pQuantidade);
    insercao.execute(tr);
}

FbTransaction *TTabelaAutoIncremento::transacaoDoPar(const QString &pTabela) const
{
    // Every string starts with an empty prefix, so without the first test all pairs would be drawn
    // in the connection's transaction. A null result tells the caller to open its own.
    if (m_prefixoNaTransacao.isEmpty() || !pTabela.startsWith(m_prefixoNaTransacao))
        return nullptr;
    return conexao().currentTransaction();
}

int TTabelaAutoIncremento::proximoValor(const QString &pTabela, const QString &pCampo, int pQuantidade)
{
    FbAttachment &db = conexao();
    garanteTabela();
    // A pair drawn inside the connection's work moves on in its transaction: no commit of its
    // own, and a rollback takes the draw back with the rows that used it.
    if (FbTransaction *corrente = transacaoDoPar(pTabela)) {
        if (const std::optional<int> valor = avancaPar(*corrente, pTabela, pCampo, pQuantidade))
            return *valor;
        // Nobody else draws these pairs: no creation lock to take.
        criaPar(*corrente, pTabela, pCampo, pQuantidade);
        return 1;
    }
    FbTransactionOptions opcoes;
    opcoes.lockTimeout = kEsperaBloqueioSegundos;
    // First with the pair's rows locked. A missing pair is created in a second pass that first
    // takes the creation lock, so that two processes cannot both create it.
    for (const bool criacao : {false, true}) {
        const bool comTrava = criacao && m_usaTrava;
        FbTransactionOptions o = opcoes;
        // With no lock table to serialize creation, the counter table is reserved against other
        // writers for this pass.
        if (criacao && !comTrava)
            o.protectedWrite = QStringList{NomeTabela};
        FbTransaction tr(db, FbTransaction::Scope::Autonomous, o);
        if (comTrava) {
            checkSqlIdentifier(m_travaCampo);
            FbStatement trava(tr, QStringLiteral("select %1 from %2 where %1 = 1 with lock").arg(m_travaCampo, m_travaTabela));
            FbResultSet rs = trava.openCursor(tr);
            // The loop has no body because fetching the row is what takes the lock, which then
            // lasts until tr ends.
            while (rs.next()) {
            }
        }
        // Tried again in the creation pass as well, since another process may have created the
        // pair after the first pass missed it. In that case its counter is moved on and no second
        // row is inserted.
        if (const std::optional<int> valor = avancaPar(tr, pTabela, pCampo, pQuantidade)) {
            tr.commit();
            return *valor;
        }
        // The first pass has written nothing, and its transaction is destroyed before the second
        // one opens.
        if (!criacao)
            continue;
        criaPar(tr, pTabela, pCampo, pQuantidade);
        tr.commit();
        return 1;
    }
    return 1; // not reached: the creation pass either finds or creates the pair
}

int TTabelaAutoIncremento::NextID(const QString &pTabela, const QString &pCampo)
{
    return ReservaIDs(pTabela, pCampo, 1);
}

// Returns the first key of a block that belongs to the caller: a result of 41 for a quantity of 5
// means 41 to 45. Any TavirError on the way is reported to OnFalha and then raised again as
// EDatabaseError with the reason appended.
int TTabelaAutoIncremento::ReservaIDs(const QString &pTabela, const QString &pCampo, int pQuantidade)
{
    try {
        if (pQuantidade < 1)
            throw ERangeError(QStringLiteral("Quantidade de chaves inválida: %1.").arg(pQuantidade));
        return proximoValor(pTabela, pCampo, pQuantidade);
    } catch (const TavirError &e) {
        if (OnFalha)
            OnFalha(kMensagemFalha, e.message());
        // Only an EDatabaseError carries Firebird codes; other errors go out with an empty list.
        const auto *db = dynamic_cast<const EDatabaseError *>(&e);
        throw EDatabaseError(kMensagemFalha + QStringLiteral("\nMotivo: ") + e.message(), e.where(),
                             db ? db->gdsCodes() : std::vector<long>{});
    }
}

// Gives back the unused end of a block. If 41 to 45 were reserved and 43 was the last one used,
// the counter returns from 45 to 43 and the next draw gets 44. If someone has drawn 46 meanwhile,
// no row matches, the result is false and 44 and 45 stay a gap. When none was used, pUltimoUsado
// is the number before the block, here 40.
bool TTabelaAutoIncremento::DevolveIDs(const QString &pTabela, const QString &pCampo, int pUltimoReservado,
                                       int pUltimoUsado)
{
    if (pUltimoUsado >= pUltimoReservado)
        return false;
    FbAttachment &db = conexao();
    garanteTabela();
    FbTransactionOptions opcoes;
    opcoes.lockTimeout = kEsperaBloqueioSegundos;
    // A pair drawn in the connection's transaction goes back in it too: beside it, the row it
    // holds would keep a transaction of its own waiting.
    FbTransaction *corrente = transacaoDoPar(pTabela);
    std::optional<FbTransaction> propria;
    if (!corrente)
        propria.emplace(db, FbTransaction::Scope::Autonomous, opcoes);
    FbTransaction &tr = corrente ? *corrente : *propria;
    // Only a counter that still ends at this reservation goes back: a later draw keeps its keys.
    FbStatement &devolucao = preparado(
        m_devolucao,
        QStringLiteral("update %1 set %2 = :USADO where %3 = :TABELA and %4 = :CAMPO and %2 = :RESERVADO")
            .arg(NomeTabela, NomeCampoValor, NomeCampoTabela, NomeCampoCampo),
        tr);
    devolucao.setParameter(QStringLiteral("USADO"), pUltimoUsado);
    devolucao.setParameter(QStringLiteral("TABELA"), pTabela);
    devolucao.setParameter(QStringLiteral("CAMPO"), pCampo);
    devolucao.setParameter(QStringLiteral("RESERVADO"), pUltimoReservado);
    devolucao.execute(tr);
    const bool devolveu = devolucao.rowsAffected() > 0;
    // Only a transaction opened here is committed; the connection's own is left to whoever started
    // it.
    if (propria)
        propria->commit();
    return devolveu;
}

// Reads the last number given out without drawing one. No lock is taken, so another draw may pass
// it at once; new keys must come from NextID or ReservaIDs.
int TTabelaAutoIncremento::getID(const QString &pTabela, const QString &pCampo)
{
    FbAttachment &db = conexao();
    garanteTabela();
    qint64 valor = 0;
    db.withTransaction([&](FbTransaction &tr) {
        FbStatement stmt(tr, QStringLiteral("select max(%1) from %2 where %3 = :TABELA and %4 = :CAMPO")
                                 .arg(NomeCampoValor, NomeTabela, NomeCampoTabela, NomeCampoCampo));
        stmt.setParameter(QStringLiteral("TABELA"), pTabela);
        stmt.setParameter(QStringLiteral("CAMPO"), pCampo);
        FbResultSet rs = stmt.openCursor(tr);
        if (rs.next())
            valor = rs.asInt64(0);
    });
    return paraInteiro(valor);
}

std::vector<TTabelaAutoIncremento::TValorPar> TTabelaAutoIncremento::valoresComPrefixo(const QString &pPrefixo)
{
    FbAttachment &db = conexao();
    garanteTabela();
    std::vector<TValorPar> valores;
    db.withTransaction([&](FbTransaction &tr) {
        // Grouping folds repeated rows of a pair into one entry with the greatest value, matching
        // getID. In Firebird "starting with" takes % and _ in the prefix literally, which "like"
        // would not.
        FbStatement stmt(tr, QStringLiteral("select %3, %4, max(%1) from %2 where %3 starting with :PREFIXO group by %3, %4")
                                 .arg(NomeCampoValor, NomeTabela, NomeCampoTabela, NomeCampoCampo));
        stmt.setParameter(QStringLiteral("PREFIXO"), pPrefixo);
        FbResultSet rs = stmt.openCursor(tr);
        while (rs.next())
            valores.push_back({rs.asText(0).trimmed(), rs.asText(1).trimmed(), rs.isNull(2) ? 0 : paraInteiro(rs.asInt64(2))});
        rs.close();
    });
    return valores;
}

// Raises many counters in one transaction. With 45 stored, a value of 50 replaces it, while 40
// changes nothing and 45 stays. A pair without a row is inserted with its value. If the list names
// a pair twice, the greater value wins.
void TTabelaAutoIncremento::AtualizaIDs(const std::vector<TValorPar> &pValores)
{
    if (pValores.empty())
        return;
    garanteTabela();
    conexao().withTransaction([&](FbTransaction &tr) {
        // Only raised: a counter someone drew further meanwhile keeps its value, or its keys
        // would be handed out again.
        FbStatement eleva(tr, QStringLiteral("update %1 set %2 = :VALOR where %3 = :TABELA and %4 = :CAMPO"
                                             " and (%2 is null or %2 < :VALOR)")
                                  .arg(NomeTabela, NomeCampoValor, NomeCampoTabela, NomeCampoCampo));
        // Prepared when first needed and then reused, so a list that only raises counters costs no
        // extra statements.
        std::unique_ptr<FbStatement> existe;
        std::unique_ptr<FbStatement> insere;
        for (const TValorPar &v : pValores) {
            eleva.setParameter(QStringLiteral("VALOR"), v.Valor);
            eleva.setParameter(QStringLiteral("TABELA"), v.Tabela);
            eleva.setParameter(QStringLiteral("CAMPO"), v.Campo);
            eleva.execute(tr);
            if (eleva.rowsAffected() > 0)
                continue;
            // Nothing raised: either the pair stands at that value or above, or it is new.
            if (!existe)
                existe = std::make_unique<FbStatement>(
                    tr, QStringLiteral("select first 1 1 from %1 where %2 = :TABELA and %3 = :CAMPO")
                            .arg(NomeTabela, NomeCampoTabela, NomeCampoCampo));
            existe->setParameter(QStringLiteral("TABELA"), v.Tabela);
            existe->setParameter(QStringLiteral("CAMPO"), v.Campo);
            FbResultSet rs = existe->openCursor(tr);
            const bool haPar = rs.next();
            // Closed before the next pair opens a cursor on the same statement.
            rs.close();
            if (haPar)
                continue;
            if (!insere)
                insere = std::make_unique<FbStatement>(
                    tr, QStringLiteral("insert into %1 (%2, %3, %4) values (:TABELA, :CAMPO, :VALOR)")
                            .arg(NomeTabela, NomeCampoTabela, NomeCampoCampo, NomeCampoValor));
            insere->setParameter(QStringLiteral("TABELA"), v.Tabela);
            insere->setParameter(QStringLiteral("CAMPO"), v.Campo);
            insere->setParameter(QStringLiteral("VALOR"), v.Valor);
            insere->execute(tr);
        }
    });
}

// Writes the value as given, even below the current one, unlike AtualizaIDs: after setting 10 the
// next draw gets 11 whatever stood there before. It does not check the names or the table, so
// callers run garanteTabela first.
void TTabelaAutoIncremento::atualizaValor(const QString &pTabela, const QString &pCampo, int pValor)
{
    conexao().withTransaction([&](FbTransaction &tr) {
        const std::vector<FbNamedValue> valores = {
            {QStringLiteral("VALOR"), pValor}, {QStringLiteral("TABELA"), pTabela}, {QStringLiteral("CAMPO"), pCampo}};
        const qint64 alteradas =
            tr.execute(QStringLiteral("update %1 set %2 = :VALOR where %3 = :TABELA and %4 = :CAMPO")
                           .arg(NomeTabela, NomeCampoValor, NomeCampoTabela, NomeCampoCampo),
                       valores);
        // No row changed means the pair is new. Both commands use the same three parameter names,
        // so one list serves them.
        if (alteradas == 0)
            tr.execute(QStringLiteral("insert into %1 (%2, %3, %4) values (:TABELA, :CAMPO, :VALOR)")
                           .arg(NomeTabela, NomeCampoTabela, NomeCampoCampo, NomeCampoValor),
                       valores);
    });
}

void TTabelaAutoIncremento::AtualizaID(const QString &pTabela, const QString &pCampo, int pValor)
{
    garanteTabela();
    atualizaValor(pTabela, pCampo, pValor);
}
// Sets the counter from the greatest value really present in the column: with 120 as the highest
// key, the next draw gets 121. A counter that stood higher is lowered to it.
void TTabelaAutoIncremento::Sincronize(const QString &pTabela, const QString &pCampo)
{
    FbAttachment &db = conexao();
    // Here the pair's names also serve as the table and column of the query, so they need the
    // identifier check that bound values do without.
    checkSqlIdentifier(pTabela);
    checkSqlIdentifier(pCampo);
    qint64 maior = 0;
    db.withTransaction([&](FbTransaction &tr) {
        FbStatement stmt(tr, QStringLiteral("select max(%1) from %2").arg(pCampo, pTabela));
        FbResultSet rs = stmt.openCursor(tr);
        if (rs.next())
            maior = rs.asInt64(0);
    });
    garanteTabela();
    atualizaValor(pTabela, pCampo, paraInteiro(maior));
}

} // namespace tavir
