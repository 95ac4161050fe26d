// A period written by an import, marked incomplete until it is whole, and the swap that replaces
// the old period by it only then. Every step commits on its own and is safe to run again.

#include "periods/substituicao_movimento.h"

#include "database/datamodules/dm.h"
#include "database/schema.h"
#include "database/tabela_auto_incremento.h"
#include "periods/gravacao_p.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

#include <QDateTime>

#include <algorithm>
#include <optional>

namespace tavir {

using internal::Colunas;
using internal::Gravacao;

namespace {

// The table of marks: the letter in SITUACAO tells what is still to be done for a period. Several
// statements below spell these letters out in their SQL, so a letter changed here must be changed
// there too.
const QString kPendente = QStringLiteral("MOVIMENTOPENDENTE");
// A period still being written by an import. If the import never finishes, retomaPendencias
// discards the period.
const QChar kIncompleto = QLatin1Char('I');
// An old period whose place has been taken but whose rows are still to be deleted.
// retomaPendencias completes that deletion.
const QChar kSubstituido = QLatin1Char('S');
// A complete period whose derived values are still to be made: with automatic calculations ("C")
// or with them off, as a period read from a capsule ("L").
const QChar kDerivados = QLatin1Char('C');
const QChar kDerivadosSemCalculos = QLatin1Char('L');

// How long a draw waits for the counter row that another transaction holds.
constexpr int kEsperaBloqueioSegundos = 10;

// The value of a column by name, ignoring case. A name that is not in the row gives null, just as
// a stored null does, so a misspelled name goes unnoticed.
FbValue campoDaLinha(const Colunas &linha, const QString &nome)
{
    for (const auto &[c, v] : linha)
        if (c.compare(nome, Qt::CaseInsensitive) == 0)
            return v;
    return FbValue();
}

// Keeps null apart from 0, so that a mark with no taxpayer or no replaced period reads as none.
std::optional<int> inteiro(const FbValue &v)
{
    if (v.isNull())
        return std::nullopt;
    return int(v.toInt64());
}

// The counter table's names, checked before they enter SQL.
struct NomesContador
{
    QString tabela, campoTabela, campoCampo, campoValor;
};

NomesContador nomesContador(const TTabelaAutoIncremento &g)
{
    NomesContador n{g.NomeTabela.toUpper(), g.NomeCampoTabela.toUpper(), g.NomeCampoCampo.toUpper(), g.NomeCampoValor.toUpper()};
    // Names cannot be bound as parameters and go into the statement text through arg(), so all
    // four are checked before any SQL is made from them.
    for (const QString *nome : {&n.tabela, &n.campoTabela, &n.campoCampo, &n.campoValor})
        checkSchemaIdentifier(*nome);
    return n;
}

// The counter's value (the greatest stored), or none when it has no row.
std::optional<int> valorContador(FbTransaction &tr, const NomesContador &n, const QString &chave, bool trava)
{
    // The key stands in both the table and the field column of the counter row, for example
    // MOVIMENTO and MOVIMENTO. With pTrava-style locking the row stays held until the transaction
    // ends, so two draws cannot start from the same value. Firebird does not allow "with lock"
    // together with an aggregate, so the greatest value is found in the loop instead of with
    // max().
    FbStatement stmt(tr, QStringLiteral("select %1 from %2 where %3 = :T and %4 = :C%5")
                             .arg(n.campoValor, n.tabela, n.campoTabela, n.campoCampo,
                                  trava ? QStringLiteral(" with lock") : QString()));
    stmt.setParameter(QStringLiteral("T"), chave);
    stmt.setParameter(QStringLiteral("C"), chave);
    FbResultSet rs = stmt.openCursor(tr);
    std::optional<int> maior;
    while (rs.next()) {
        // A row with a null value counts as 0, not as a missing row, so iniciaMovimentoNovo
        // updates it rather than inserting a second one.
        const int v = rs.isNull(0) ? 0 : int(rs.asInt64(0));
        maior = maior ? std::max(*maior, v) : v;
    }
    return maior;
}

// Puts the counter back to what it was before the import drew `drawn`, unless someone drew after.
void devolveContador(Gravacao &g, const NomesContador &n, const QString &chave, int drawn, const FbValue &anterior)
{
    // The drawn number is part of the condition. If the import drew 42 from a counter at 40 and it
    // still shows 42, it goes back to 40; if someone has since drawn 43, no row matches and the
    // counter stays.
    const std::vector<FbNamedValue> onde{{QStringLiteral("T"), chave}, {QStringLiteral("C"), chave}, {QStringLiteral("V"), drawn}};
    // Null means there was no counter row before the draw, so the row is removed rather than set
    // to 0.
    if (anterior.isNull())
        g.executa(n.tabela, QStringLiteral("delete from %1 where %2 = :T and %3 = :C and %4 = :V").arg(n.tabela, n.campoTabela, n.campoCampo, n.campoValor),
                  onde);
    else {
        // The previous value is added only here, since the delete above has no :A to bind it to.
        std::vector<FbNamedValue> p = onde;
        p.emplace_back(QStringLiteral("A"), anterior);
        g.executa(n.tabela,
                  QStringLiteral("update %1 set %4 = :A where %2 = :T and %3 = :C and %4 = :V").arg(n.tabela, n.campoTabela, n.campoCampo, n.campoValor),
                  p);
    }
}

} // namespace

TSubstituicaoMovimento::TSubstituicaoMovimento(TDM &pDM, TAmbienteMovimento pAmbiente) : m_dm(pDM), m_motor(pDM, std::move(pAmbiente)) {}

// Gives a null QChar when the period has no mark or a blank one, so incompleto and substituido are
// then both false.
QChar TSubstituicaoMovimento::situacao(int pMovimento)
{
    FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
    Gravacao g(tr, {});
    const FbValue v = g.valor(QStringLiteral("select SITUACAO from MOVIMENTOPENDENTE where MOVIMENTO = :M"), {{QStringLiteral("M"), pMovimento}});
    tr.commit();
    const QString t = v.isNull() ? QString() : v.toText().trimmed();
    return t.isEmpty() ? QChar() : t.front();
}

// False also for a period marked 'C' or 'L': its own data is whole and only derived values are
// pending.
bool TSubstituicaoMovimento::incompleto(int pMovimento)
{
    return situacao(pMovimento) == kIncompleto;
}

bool TSubstituicaoMovimento::substituido(int pMovimento)
{
    return situacao(pMovimento) == kSubstituido;
}

// Draws the number of a new period and leaves an 'I' mark on it, all in one transaction. A
// pSubstituido of 0 or less means that the import replaces nothing. Once this has committed, an
// import that stops halfway can be found by its mark and undone by descartaMovimentoNovo.
int TSubstituicaoMovimento::iniciaMovimentoNovo(int pSubstituido)
{
    FbTransactionOptions opcoes;
    opcoes.lockTimeout = kEsperaBloqueioSegundos;
    FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous, opcoes);
    Gravacao g(tr, {});
    if (pSubstituido > 0) {
        if (!g.existe(QStringLiteral("select MOVIMENTO from MOVIMENTO where MOVIMENTO = :M"), {{QStringLiteral("M"), pSubstituido}}))
            throw TavirError(QStringLiteral("O movimento %1 a substituir não existe.").arg(pSubstituido));
        // Refuses a period that is itself being imported or deleted, and one that another import
        // has already named as its target. Marks 'C' and 'L' do not stop the replacement;
        // concluiMovimentoNovo removes them.
        if (g.existe(QStringLiteral("select MOVIMENTO from MOVIMENTOPENDENTE where (MOVIMENTO = :M and SITUACAO in ('I', 'S')) "
                                    "or MOVIMENTO_SUBSTITUIDO = :S"),
                     {{QStringLiteral("M"), pSubstituido}, {QStringLiteral("S"), pSubstituido}}))
            throw TavirError(QStringLiteral("O movimento %1 já está sendo substituído ou excluído.").arg(pSubstituido));
    }
    const NomesContador n = nomesContador(m_dm.GeradorChaves());
    const QString chaveMovimento = QStringLiteral("MOVIMENTO");
    const QString chaveContribuinte = QStringLiteral("CONTRIBUINTE");
    // The draw and the mark commit together: no number is ever handed out without its mark.
    const std::optional<int> anterior = valorContador(tr, n, chaveMovimento, true);
    // Past every number in use even when the counter is behind: a removal must never reach a
    // period that is not the import's.
    int m = anterior.value_or(0);
    // With the counter at 40, the greatest period 57 and the greatest mark 58, the new number is
    // 59. The marks are counted as well because a number can be drawn and marked before its
    // MOVIMENTO row exists. An empty table gives null and changes nothing.
    for (const char *sql : {"select max(MOVIMENTO) from MOVIMENTO", "select max(MOVIMENTO) from MOVIMENTOPENDENTE"}) {
        const FbValue maior = g.valor(QLatin1String(sql));
        if (!maior.isNull())
            m = std::max(m, int(maior.toInt64()));
    }
    ++m;
    if (anterior)
        g.executa(n.tabela, QStringLiteral("update %1 set %4 = :V where %2 = :T and %3 = :C").arg(n.tabela, n.campoTabela, n.campoCampo, n.campoValor),
                  {{QStringLiteral("V"), m}, {QStringLiteral("T"), chaveMovimento}, {QStringLiteral("C"), chaveMovimento}});
    else
        g.executa(n.tabela, QStringLiteral("insert into %1 (%2, %3, %4) values (:T, :C, :V)").arg(n.tabela, n.campoTabela, n.campoCampo, n.campoValor),
                  {{QStringLiteral("V"), m}, {QStringLiteral("T"), chaveMovimento}, {QStringLiteral("C"), chaveMovimento}});
    // Read without a lock because this transaction does not change it. It is only noted in the
    // mark, so that descartaMovimentoNovo can put the counter back.
    const std::optional<int> contribuinte = valorContador(tr, n, chaveContribuinte, false);
    // The counter values from before the draw are stored here. Null records that the counter had
    // no row, which devolveContador later takes as the order to delete it.
    g.executa(kPendente,
              QStringLiteral("insert into MOVIMENTOPENDENTE (MOVIMENTO, SITUACAO, MOVIMENTO_SUBSTITUIDO, CONTADOR_MOVIMENTO, "
                             "CONTADOR_CONTRIBUINTE, DATAHORA) values (:M, 'I', :S, :CM, :CC, :D)"),
              {{QStringLiteral("M"), m},
               {QStringLiteral("S"), pSubstituido > 0 ? FbValue(pSubstituido) : FbValue()},
               {QStringLiteral("CM"), anterior ? FbValue(*anterior) : FbValue()},
               {QStringLiteral("CC"), contribuinte ? FbValue(*contribuinte) : FbValue()},
               {QStringLiteral("D"), QDateTime::currentDateTime()}});
    tr.commit();
    return m;
}

// Works in the caller's transaction, so a taxpayer created in that same transaction is committed
// together with the note that the import made it. Without the note, a discarded import would leave
// the taxpayer behind.
void TSubstituicaoMovimento::registraContribuinteCriado(FbTransaction &pTransacao, int pMovimento, int pContribuinte)
{
    Gravacao g(pTransacao, {});
    // No row updated means the period has no 'I' mark, and so no import to which the taxpayer
    // could belong.
    if (g.executa(kPendente, QStringLiteral("update MOVIMENTOPENDENTE set CONTRIBUINTE_CRIADO = :C where MOVIMENTO = :M and SITUACAO = 'I'"),
                  {{QStringLiteral("C"), pContribuinte}, {QStringLiteral("M"), pMovimento}})
        == 0)
        throw TavirError(QStringLiteral("O movimento %1 não está sendo importado.").arg(pMovimento));
}

// Works in two stages: the swap in a single transaction, then the deletion of the old period after
// the commit. False means the new period is in place but the old one is still waiting to be
// deleted under its 'S' mark.
bool TSubstituicaoMovimento::concluiMovimentoNovo(int pMovimento, const std::function<void(FbTransaction &)> &pUltimasGravacoes)
{
    int substituido = 0;
    {
        FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Connection);
        Gravacao g(tr, {});
        const Colunas marca = g.linha(QStringLiteral("select * from MOVIMENTOPENDENTE where MOVIMENTO = :M and SITUACAO = 'I'"),
                                      {{QStringLiteral("M"), pMovimento}});
        // The mark is deleted below, so finishing the same period a second time ends here with an
        // error.
        if (marca.empty())
            throw TavirError(QStringLiteral("O movimento %1 não está sendo importado.").arg(pMovimento));
        if (!g.existe(QStringLiteral("select MOVIMENTO from MOVIMENTO where MOVIMENTO = :M"), {{QStringLiteral("M"), pMovimento}}))
            throw TavirError(QStringLiteral("O movimento %1 não foi gravado.").arg(pMovimento));
        substituido = inteiro(campoDaLinha(marca, QStringLiteral("MOVIMENTO_SUBSTITUIDO"))).value_or(0);
        // From the commit on, the new period counts as whole. The old period gets its 'S' mark in
        // the same transaction, so there is no moment at which both or neither are in force.
        g.executa(kPendente, QStringLiteral("delete from MOVIMENTOPENDENTE where MOVIMENTO = :M"), {{QStringLiteral("M"), pMovimento}});
        // A replaced period's derived values are no longer wanted.
        if (substituido > 0)
            g.executa(kPendente, QStringLiteral("delete from MOVIMENTOPENDENTE where MOVIMENTO = :M and SITUACAO in ('C', 'L')"),
                      {{QStringLiteral("M"), substituido}});
        // The 'S' mark is written only when the change of situation reached something. Otherwise
        // there is nothing to delete: substituido goes back to 0 and the method returns true after
        // the commit.
        if (substituido > 0 && internal::mudaSituacao(m_dm, g, substituido, QLatin1Char('D')) > 0)
            g.executa(kPendente, QStringLiteral("insert into MOVIMENTOPENDENTE (MOVIMENTO, SITUACAO, DATAHORA) values (:M, 'S', :D)"),
                      {{QStringLiteral("M"), substituido}, {QStringLiteral("D"), QDateTime::currentDateTime()}});
        else
            substituido = 0;
        // The caller's last writes are committed with the swap or not at all. They run after the
        // 'I' mark is gone, so they can add a new mark for the same period, as
        // marcaDerivadosPendentes does.
        if (pUltimasGravacoes)
            pUltimasGravacoes(tr);
        tr.commit();
    }
    if (substituido == 0)
        return true;
    // The new period is already committed, so a failed deletion must not look like a failed
    // import. It is logged, and the 'S' mark stays for retomaPendencias to try again. Exceptions
    // other than TavirError still reach the caller.
    try {
        return excluiSubstituido(substituido);
    } catch (const TavirError &e) {
        qWarning("%s", qPrintable(QStringLiteral("Exclusão do movimento substituído %1 não concluída: %2").arg(substituido).arg(e.message())));
        return false;
    }
}

// Inserts the mark in the caller's transaction, so it becomes visible together with the data whose
// derived values are pending. concluiDerivados removes it once they are made.
void TSubstituicaoMovimento::marcaDerivadosPendentes(FbTransaction &pTransacao, int pMovimento, bool pCalculos)
{
    Gravacao g(pTransacao, {});
    g.executa(kPendente, QStringLiteral("insert into MOVIMENTOPENDENTE (MOVIMENTO, SITUACAO, DATAHORA) values (:M, :S, :D)"),
              {{QStringLiteral("M"), pMovimento},
               {QStringLiteral("S"), QString(pCalculos ? kDerivados : kDerivadosSemCalculos)},
               {QStringLiteral("D"), QDateTime::currentDateTime()}});
}

void TSubstituicaoMovimento::concluiDerivados(int pMovimento)
{
    FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Connection);
    Gravacao g(tr, {});
    // Limited to 'C' and 'L', so an 'I' or 'S' mark on the same period survives. With no such mark
    // nothing is deleted, and the call can be repeated.
    g.executa(kPendente, QStringLiteral("delete from MOVIMENTOPENDENTE where MOVIMENTO = :M and SITUACAO in ('C', 'L')"),
              {{QStringLiteral("M"), pMovimento}});
    tr.commit();
}

// The periods with derived values to make, in order of number. The flag is true for 'C', with
// automatic calculations, and false for 'L'.
std::vector<std::pair<int, bool>> TSubstituicaoMovimento::derivadosPendentes()
{
    std::vector<std::pair<int, bool>> out;
    FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
    FbStatement stmt(tr, QStringLiteral("select MOVIMENTO, SITUACAO from MOVIMENTOPENDENTE where SITUACAO in ('C', 'L') "
                                        "order by MOVIMENTO"));
    FbResultSet rs = stmt.openCursor(tr);
    while (rs.next())
        out.emplace_back(rs.asInteger(0), rs.asText(1).trimmed() == QString(kDerivados));
    rs.close();
    tr.commit();
    return out;
}

// Replaces a period entirely within the caller's transaction, with the same refusals as
// iniciaMovimentoNovo. It writes no mark, because the deletion takes effect only if the caller
// commits.
void TSubstituicaoMovimento::substituiNoComando(FbTransaction &pTransacao, int pSubstituido)
{
    Gravacao g(pTransacao, {});
    if (!g.existe(QStringLiteral("select MOVIMENTO from MOVIMENTO where MOVIMENTO = :M"), {{QStringLiteral("M"), pSubstituido}}))
        throw TavirError(QStringLiteral("O movimento %1 a substituir não existe.").arg(pSubstituido));
    if (g.existe(QStringLiteral("select MOVIMENTO from MOVIMENTOPENDENTE where (MOVIMENTO = :M and SITUACAO in ('I', 'S')) "
                                "or MOVIMENTO_SUBSTITUIDO = :S"),
                 {{QStringLiteral("M"), pSubstituido}, {QStringLiteral("S"), pSubstituido}}))
        throw TavirError(QStringLiteral("O movimento %1 já está sendo substituído ou excluído.").arg(pSubstituido));
    m_motor.excluiNoComando(g, pSubstituido);
}

bool TSubstituicaoMovimento::excluiSubstituido(int pMovimento)
{
    // The rows go first and the mark last. If the work stops in between, the 'S' mark is still
    // there and the deletion is run again.
    m_motor.excluirMovimento(pMovimento, false);
    FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Connection);
    Gravacao g(tr, {});
    g.executa(kPendente, QStringLiteral("delete from MOVIMENTOPENDENTE where MOVIMENTO = :M and SITUACAO = 'S'"),
              {{QStringLiteral("M"), pMovimento}});
    tr.commit();
    return true;
}

// Undoes an import that did not finish: its rows, the taxpayer it created, the counters and
// finally the mark. The mark is read first because it holds the earlier counter values.
bool TSubstituicaoMovimento::descartaMovimentoNovo(int pMovimento)
{
    Colunas marca;
    {
        FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
        Gravacao g(tr, {});
        marca = g.linha(QStringLiteral("select * from MOVIMENTOPENDENTE where MOVIMENTO = :M and SITUACAO = 'I'"),
                        {{QStringLiteral("M"), pMovimento}});
        tr.commit();
    }
    // Without an 'I' mark nothing is touched, so a period that is already whole cannot be
    // discarded this way.
    if (marca.empty())
        return false;
    // The period the import opened is no longer the open one.
    if (m_dm.MovimentoAberto() == pMovimento)
        if (TContextoAplicacao *ctx = m_dm.ContextoAplicacao()) {
            ctx->DadosMovimento().fecha();
            ctx->DadosIdentificacao().Movimento = -1;
        }
    m_motor.excluirMovimento(pMovimento, false);

    // Last, in one step: the taxpayer the import made, the counters and the mark.
    const NomesContador n = nomesContador(m_dm.GeradorChaves());
    FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Connection);
    Gravacao g(tr, {});
    const std::optional<int> contribuinte = inteiro(campoDaLinha(marca, QStringLiteral("CONTRIBUINTE_CRIADO")));
    // The taxpayer is deleted only when no period uses it any more. If one does, both the taxpayer
    // and its counter stay as they are.
    if (contribuinte
        && !g.existe(QStringLiteral("select MOVIMENTO from MOVIMENTO where CONTRIBUINTE = :C"), {{QStringLiteral("C"), *contribuinte}})) {
        g.executa(QStringLiteral("CONTRIBUINTE"), QStringLiteral("delete from CONTRIBUINTE where CONTRIBUINTE = :C"),
                  {{QStringLiteral("C"), *contribuinte}});
        devolveContador(g, n, QStringLiteral("CONTRIBUINTE"), *contribuinte, campoDaLinha(marca, QStringLiteral("CONTADOR_CONTRIBUINTE")));
    }
    devolveContador(g, n, QStringLiteral("MOVIMENTO"), pMovimento, campoDaLinha(marca, QStringLiteral("CONTADOR_MOVIMENTO")));
    // Deleted in the same transaction that restores the counters, so a repeated run cannot find
    // the mark with the counters already put back.
    g.executa(kPendente, QStringLiteral("delete from MOVIMENTOPENDENTE where MOVIMENTO = :M"), {{QStringLiteral("M"), pMovimento}});
    tr.commit();
    // These datasets may still hold rows read before the removal, so they are closed.
    m_dm.cdsMovimento.Close();
    m_dm.Movimento.sqlds.Close();
    return true;
}

// Finishes what earlier runs left behind: 'S' periods are deleted and 'I' periods discarded, while
// 'C' and 'L' are left for the code that makes derived values and are not counted.
int TSubstituicaoMovimento::retomaPendencias()
{
    // The whole list is read and its transaction ended before any work starts, because the steps
    // below open their own transactions and delete from the same table.
    std::vector<std::pair<int, QChar>> pendentes;
    {
        FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
        FbStatement stmt(tr, QStringLiteral("select MOVIMENTO, SITUACAO from MOVIMENTOPENDENTE order by MOVIMENTO"));
        FbResultSet rs = stmt.openCursor(tr);
        while (rs.next())
            {
            const QString t = rs.asText(1).trimmed();
            pendentes.emplace_back(rs.asInteger(0), t.isEmpty() ? QChar() : t.front());
        }
        rs.close();
        tr.commit();
    }
    std::exception_ptr primeira;
    int feitos = 0;
    for (const auto &[m, s] : pendentes) {
        try {
            if (s == kSubstituido)
                excluiSubstituido(m);
            else if (s == kDerivados || s == kDerivadosSemCalculos)
                continue;
            else
                descartaMovimentoNovo(m);
            ++feitos;
        } catch (const TavirError &e) {
            // One failure does not hold up the rest. With 41, 42 and 43 pending and 42 failing, 41
            // and 43 are still handled, and the error of 42 is thrown at the end. Only the first
            // error is rethrown; later ones are just logged.
            qWarning("%s", qPrintable(QStringLiteral("Movimento %1 pendente não resolvido: %2").arg(m).arg(e.message())));
            if (!primeira)
                primeira = std::current_exception();
        }
    }
    if (primeira)
        std::rethrow_exception(primeira);
    return feitos;
}

} // namespace tavir
