// The tables of a period derived from other data: the substitute inscriptions and the GIEF/STDA
// skeleton rebuilt from the taxpayer's registry, the fuel substitution totals, the GIAF
// apuração rows and the change marks of the incentive apuração tables.

#include "database/datamodules/dm.h"
#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/tabela_auto_incremento.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/client_data_set.h"
#include "platform/firebird/fb_error.h"

#include <QSet>

namespace tavir {

using trabalho::p7;
using trabalho::TComando;
using trabalho::TTransacao;

namespace {

// Inserts a skeleton row unless it exists. A key already in use is recognised by the engine's
// code: when the row wanted is there after all (written meanwhile) nothing is lost; otherwise
// the key drawn belongs to another row and the row would be missing, so the error is raised.
void insereSeFalta(TComando &cmd, const QString &existe, const QString &insere, trabalho::Parametros chave,
                   trabalho::Parametros valores, const QString &descricao)
{
    // The parameters in chave serve this probe and the second one after a failed insert, so they
    // must name exactly the columns that existe filters on. Valores belongs to the insert alone
    // and may carry more, such as a key just drawn.
    if (cmd.existe(existe, chave))
        return;
    try {
        cmd.executa(insere, valores);
    } catch (const EDatabaseError &e) {
        // The order of the two tests matters: the row is looked for again only after a unique
        // violation, and every other database error goes straight to the throw. The new error
        // keeps the engine's codes, so a caller can still ask what kind of failure it was.
        if (!e.isUniqueViolation() || !cmd.existe(existe, chave))
            throw EDatabaseError(QStringLiteral("Não foi possível incluir %1: %2").arg(descricao, e.message()), {}, e.gdsCodes());
    }
}

// The period's counter of a table under the layout's spelling of its name when the layout has
// the table: the counter its datasets and the import draw from, so that every writer of the
// table counts on the same one. A database written before keeps the keys these rebuilds drew
// under the spelling pNomeCompleto in a counter of its own, which the counter drawn from is
// first raised to (never lowered), so that no key in use is drawn again.
QString contadorTabela(TTabelaAutoIncremento &pGerador, const TContextoZET *pContexto, int m,
                       const QString &pNomeCompleto, const QString &pCampo)
{
    // The counter's name under the caller's spelling, led by the period's prefix. It is also the
    // answer when there is no layout or the layout has no such table, so a key can be drawn in
    // either case.
    const QString antigo = p7(m) + pNomeCompleto;
    if (!pContexto)
        return antigo;
    const TTabelas &tabelas = pContexto->Tabelas();
    for (int i = 0; i < tabelas.Count(); ++i) {
        const TTabela &t = *tabelas.getItem(i);
        // Case is ignored because only the spelling may differ: the caller's
        // "T121_InscricoesSubstitutas" finds a layout table written all in capitals. The first
        // match ends the search.
        if (t.NomeCompleto().compare(pNomeCompleto, Qt::CaseInsensitive) != 0)
            continue;
        const QString atual = leiaute::contadorPeriodo(m, t);
        // With equal spellings both names mean one counter and there is nothing to carry over.
        if (atual != antigo) {
            const int anterior = pGerador.getID(antigo, pCampo);
            const int corrente = pGerador.getID(atual, pCampo);
            // Only the shortfall is reserved. With the old counter at 40 and the current one at
            // 25, 15 keys are reserved; with the current one at 50 nothing happens, so running
            // this again does not use up keys.
            if (anterior > corrente)
                pGerador.ReservaIDs(atual, pCampo, anterior - corrente);
        }
        return atual;
    }
    return antigo;
}

} // namespace

// Rebuilds the period in a fixed order: first the inscriptions in T121, then the removal of rows
// of states no longer kept, then the missing skeleton rows, and last the totals. Each step reads
// what the one before it wrote. Existing rows keep their keys and amounts, so the method can be
// repeated on a period already filled. Passing -1 means the open period.
void TDM::ImportarDadosUFsSubstitutas(int m)
{
    // Remembered before m is overwritten, because the datasets at the end are refreshed only for a
    // call made with -1.
    const bool doAberto = m == -1;
    if (doAberto)
        m = MovimentoAberto();
    TComando cmd(sqlCon);
    // A blocked or unknown period is left untouched. A null MOVIMENTO_BLOQUEADO also ends here,
    // since in SQL a comparison with null does not hold.
    if (!cmd.existe(QStringLiteral("SELECT MOVIMENTO FROM MOVIMENTO WHERE MOVIMENTO_BLOQUEADO <> 'S' AND MOVIMENTO = :M"),
                    {{"M", FbValue(m)}}))
        return;
    TTransacao transacao(sqlCon);
    const FbValue mov(m);
    // Trimmed like the other states read here, so that the duplicate check on estados compares
    // like with like. This state keeps its substitution rows even without an inscription.
    const QString ufT = cmd.valor(QStringLiteral("select c.UF from CONTRIBUINTE c join MOVIMENTO m on m.CONTRIBUINTE = c.CONTRIBUINTE "
                                                 "where m.MOVIMENTO = :M"),
                                  {{"M", mov}})
                            .toText()
                            .trimmed();
    // Read in full before anything is written, as the same command object carries out the updates
    // of the loop further down.
    std::vector<std::pair<QString, QString>> inscricoes;
    cmd.linhas(QStringLiteral("select i.UF, i.IE_ST from INSCRICOESSUBSTITUTAS i join MOVIMENTO m on m.CONTRIBUINTE = i.CONTRIBUINTE "
                              "where m.MOVIMENTO = :M order by i.UF"),
               {{"M", mov}}, [&](const TDataSet &ds) {
                   inscricoes.emplace_back(ds.FieldByName(QStringLiteral("UF")).AsString().trimmed(),
                                           ds.FieldByName(QStringLiteral("IE_ST")).AsString().trimmed());
               });

    // States the taxpayer no longer substitutes in go, unless a generation for them was
    // transmitted; the others keep their row and its key.
    QStringList ufsInscritas;
    for (const auto &i : inscricoes)
        ufsInscritas.append(i.first);
    {
        std::vector<QString> sair;
        // The query already leaves out states with a transmitted generation; the callback then
        // spares those still in the registry. A state dropped from the registry therefore loses
        // its row only when no transmission exists for it in this period.
        cmd.linhas(QStringLiteral("select T121_UF from T121_INSCRICOESSUBSTITUTAS s where s.T000_MOVIMENTO = :M and not exists "
                                  "(select 1 from GERACAO g join TRANSMISSAO t on t.CODIGO_GERACAO = g.CODIGO_GERACAO "
                                  "where g.MOVIMENTO = :M and g.UF = s.T121_UF)"),
                   {{"M", mov}}, [&](const TDataSet &ds) {
                       const QString uf = ds.FieldByName(QStringLiteral("T121_UF")).AsString().trimmed();
                       // The comparison uses the trimmed state, but the value kept for the delete
                       // is the one read from the column, so that it matches the stored row.
                       if (!ufsInscritas.contains(uf))
                           sair.push_back(ds.FieldByName(QStringLiteral("T121_UF")).AsString());
                   });
        for (const QString &uf : sair)
            cmd.executa(QStringLiteral("delete from T121_INSCRICOESSUBSTITUTAS where T000_MOVIMENTO = :M and T121_UF = :UF"),
                        {{"M", mov}, {"UF", FbValue(uf)}});
    }
    // Resolved once before the loop: any raising of the counter has to happen before the first key
    // is drawn from it.
    const QString contadorT121 =
        contadorTabela(GeradorChaves(), Contexto(), m, QStringLiteral("T121_InscricoesSubstitutas"),
                       QStringLiteral("T001_SEQUENCIAL"));
    for (const auto &[uf, ie] : inscricoes) {
        const FbValue chave = cmd.valor(QStringLiteral("select T001_SEQUENCIAL from T121_INSCRICOESSUBSTITUTAS "
                                                       "where T000_MOVIMENTO = :M and T121_UF = :UF"),
                                        {{"M", mov}, {"UF", FbValue(uf)}});
        // The key's value is not used, only whether there is one. An existing row gets its
        // inscription updated and keeps its T001_SEQUENCIAL, and no new key is drawn for it.
        if (!chave.isNull()) {
            cmd.executa(QStringLiteral("update T121_INSCRICOESSUBSTITUTAS set T121_IE_ST = :IE where T000_MOVIMENTO = :M and T121_UF = :UF"),
                        {{"IE", FbValue(ie)}, {"M", mov}, {"UF", FbValue(uf)}});
            continue;
        }
        const int seq = GeradorChaves().NextID(contadorT121, QStringLiteral("T001_SEQUENCIAL"));
        try {
            // The match is on period and state, not on the key. A row for the state written since
            // the check is updated instead of duplicated, while a drawn key that already belongs
            // to another state still fails and is reported with that key.
            cmd.executa(QStringLiteral("update or insert into T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO, T001_SEQUENCIAL, T121_UF, "
                                       "T121_IE_ST) values (:M, :S, :UF, :IE) matching (T000_MOVIMENTO, T121_UF)"),
                        {{"M", mov}, {"S", FbValue(seq)}, {"UF", FbValue(uf)}, {"IE", FbValue(ie)}});
        } catch (const EDatabaseError &e) {
            throw EDatabaseError(QStringLiteral("Não foi possível incluir a inscrição substituta da UF %1 (chave %2): %3")
                                     .arg(uf)
                                     .arg(seq)
                                     .arg(e.message()),
                                 {}, e.gdsCodes());
        }
    }

    // The substitution rows of states that are neither substitute states, nor the period's own,
    // nor the taxpayer's go, and the state totals with them.
    const QString ufsMantidas = QStringLiteral("(exists (select 1 from T121_INSCRICOESSUBSTITUTAS s where s.T000_MOVIMENTO = :M "
                                               "and s.T121_UF = %1) or exists (select 1 from T101_IDENTIFICACAO i "
                                               "where i.T000_MOVIMENTO = :M and i.T101_UF = %1) or %1 = :UFT)");
    // The column name replaces every %1 in the filter, so one text serves both deletes. It reads
    // T121 and must run after the loop above has brought that table up to date. With a taxpayer in
    // MG and an inscription in SP, rows of RJ go unless T101 names RJ for the period.
    cmd.executa(QStringLiteral("delete from T545_GIEFSTDASTUF where T000_MOVIMENTO = :M and not ")
                    + ufsMantidas.arg(QStringLiteral("T545_UF")),
                {{"M", mov}, {"UFT", FbValue(ufT)}});
    // The same filter as for the detail rows. AtualizaG621 writes totals only for states it finds
    // in T545 and deletes none, so a total left here would outlive its details.
    cmd.executa(QStringLiteral("delete from TA02_GIEFSTDASTTOTALUF where T000_MOVIMENTO = :M and not ")
                    + ufsMantidas.arg(QStringLiteral("TA02_UF")),
                {{"M", mov}, {"UFT", FbValue(ufT)}});

    // Key 1 is fixed for this row, and the T541 rows below carry the same T001_SEQUENCIAL.
    insereSeFalta(cmd, QStringLiteral("select 1 from T540_GIEFSTDADA where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 1"),
                  QStringLiteral("insert into T540_GIEFSTDADA (T000_MOVIMENTO, T001_SEQUENCIAL, T540_VL_TOT_DA) values (:M, 1, 0)"),
                  {{"M", mov}}, {{"M", mov}}, QStringLiteral("os totais de antecipação"));
    // Keys are fixed here, not drawn: situation 0 gets increment 1 and situation 3 gets increment
    // 4. A row is looked for by its increment, so an existing one keeps its situation and amount.
    for (int i = 0; i < 4; ++i)
        insereSeFalta(cmd,
                      QStringLiteral("select 1 from T541_GIEFSTDADAUF where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 1 "
                                     "and T002_1_INCREMENTO = :I"),
                      QStringLiteral("insert into T541_GIEFSTDADAUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T541_IND_SIT, "
                                     "T541_VL_TOT_DA_ANTC) values (:M, 1, :I, :SIT, 0)"),
                      {{"M", mov}, {"I", FbValue(i + 1)}}, {{"M", mov}, {"I", FbValue(i + 1)}, {"SIT", FbValue(i)}},
                      QStringLiteral("a antecipação de situação %1").arg(i));
    // Summed from the rows instead of left at zero, because rows that already existed may hold
    // amounts; those just added contribute 0.
    cmd.executa(QStringLiteral("update T540_GIEFSTDADA set T540_VL_TOT_DA = (select sum(T541_VL_TOT_DA_ANTC) from T541_GIEFSTDADAUF "
                               "where T000_MOVIMENTO = :M) where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 1"),
                {{"M", mov}});
    // Must exist before AtualizaG621 is called, which takes its T001_SEQUENCIAL from this table
    // and writes no totals without it.
    insereSeFalta(cmd, QStringLiteral("select 1 from T544_GIEFSTDAST where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 1"),
                  QStringLiteral("insert into T544_GIEFSTDAST (T000_MOVIMENTO, T001_SEQUENCIAL, T544_IND_OPER, T544_IND_EMIT, "
                                 "T544_VL_TOT_ST_DEC) values (:M, 1, 1, 0, 0)"),
                  {{"M", mov}}, {{"M", mov}}, QStringLiteral("os totais de substituição"));

    // The taxpayer's own state comes first, then the substitute states, each once.
    QStringList estados;
    if (!ufT.isEmpty())
        estados.append(ufT);
    // Read from the table, not from the inscricoes list: a state kept because of a transmission is
    // in T121 but may be gone from the registry, and it needs its skeleton rows too.
    cmd.linhas(QStringLiteral("select T121_UF from T121_INSCRICOESSUBSTITUTAS where T000_MOVIMENTO = :M order by T121_UF"), {{"M", mov}},
               [&](const TDataSet &ds) {
                   const QString uf = ds.FieldByName(QStringLiteral("T121_UF")).AsString().trimmed();
                   if (!uf.isEmpty() && !estados.contains(uf))
                       estados.append(uf);
               });
    const QString contadorT545 = contadorTabela(GeradorChaves(), Contexto(), m, QStringLiteral("T545_GIEFSTDASTUF"),
                                                QStringLiteral("T002_1_INCREMENTO"));
    for (const QString &uf : estados) {
        // Four kinds, 0 to 3, for each state, so two states make eight rows when none exist yet.
        // Kind 3 is the fuel kind that AtualizarDadosG620 reads.
        for (int tipo = 0; tipo < 4; ++tipo) {
            const QString existe = QStringLiteral("select 1 from T545_GIEFSTDASTUF where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 1 "
                                                  "and T545_UF = :UF and T545_IND_TP_ST = :TP");
            // insereSeFalta makes this check as well, but the key has to be drawn before calling
            // it. Without the check here, each run would use up a key for every row already
            // present.
            if (cmd.existe(existe, {{"M", mov}, {"UF", FbValue(uf)}, {"TP", FbValue(tipo)}}))
                continue;
            const int incremento = GeradorChaves().NextID(contadorT545, QStringLiteral("T002_1_INCREMENTO"));
            insereSeFalta(cmd, existe,
                          QStringLiteral("insert into T545_GIEFSTDASTUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T545_UF, "
                                         "T545_IND_TP_ST, T545_VL_TOT_DEC_ST) values (:M, 1, :I, :UF, :TP, 0)"),
                          {{"M", mov}, {"UF", FbValue(uf)}, {"TP", FbValue(tipo)}},
                          {{"M", mov}, {"I", FbValue(incremento)}, {"UF", FbValue(uf)}, {"TP", FbValue(tipo)}},
                          QStringLiteral("a substituição de tipo %1 da UF %2 (chave %3)").arg(tipo).arg(uf).arg(incremento));
        }
    }
    // Comes after the skeleton rows, so that a state whose rows were only just added also gets its
    // total row, with 0.
    AtualizaG621(m);
    // G620's declared total as the layout adds up its G625 lines: the kinds other than fuels (the
    // fuels' total is AtualizarDadosG620's).
    cmd.executa(QStringLiteral("update T544_GIEFSTDAST set T544_VL_TOT_ST_DEC = (select coalesce(sum(coalesce(T545_VL_TOT_DEC_ST, 0)), 0) "
                               "from T545_GIEFSTDASTUF where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 1 and "
                               "coalesce(T545_IND_TP_ST, 0) <> 3) where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 1"),
                {{"M", mov}});
    // Confirmed before the datasets are reopened, so that what they load is the finished rebuild.
    transacao.confirma();

    // A call with an explicit period leaves the datasets as they are, even when that period
    // happens to be the open one.
    if (doAberto) {
        for (const char *nome : {"CdsGIEFSTDADA", "CdsGIEFSTDADAUF", "CdsGIEFSTDAST", "CdsGIEFSTDASTTotalUF", "CdsGIEFSTDASTUF"}) {
            if (TClientDataSet *cds = FindClientDataSet(QLatin1String(nome))) {
                // Closing and opening makes the dataset read its rows again. One that was closed
                // before ends up open.
                cds->Close();
                cds->Open();
            }
        }
    }
}

// Writes one TA02 row per state from the sums of T545. It does not look at whether the period is
// blocked, and it removes no state that has dropped out of T545; both are handled by
// ImportarDadosUFsSubstitutas before it calls this.
void TDM::AtualizaG621(int m)
{
    TComando cmd(sqlCon);
    TTransacao transacao(sqlCon);
    const FbValue mov(m);
    std::vector<std::pair<QString, FbValue>> totais;
    // All kinds are added, fuels included, and a null amount counts as 0, so a state with rows but
    // no amounts gives 0 and not null.
    cmd.linhas(QStringLiteral("select T545_UF, sum(coalesce(T545_VL_TOT_DEC_ST, 0)) as TOTAL from T545_GIEFSTDASTUF "
                              "where T000_MOVIMENTO = :M group by T545_UF order by T545_UF"),
               {{"M", mov}}, [&](const TDataSet &ds) {
                   totais.emplace_back(ds.FieldByName(QStringLiteral("T545_UF")).AsString(), ds.FieldByName(QStringLiteral("TOTAL")).Value());
               });
    // The totals hang under the period's G620 row: none without it.
    const FbValue sequencial =
        cmd.valor(QStringLiteral("select min(T001_SEQUENCIAL) from T544_GIEFSTDAST where T000_MOVIMENTO = :M"), {{"M", mov}});
    // Nothing was written, but the transaction is still confirmed to bring it to its end.
    if (sequencial.isNull()) {
        transacao.confirma();
        return;
    }
    const QString contador = contadorTabela(GeradorChaves(), Contexto(), m, QStringLiteral("TA02_GIEFSTDASTTotalUF"),
                                            QStringLiteral("T002_1_INCREMENTO"));
    for (const auto &[uf, total] : totais) {
        // Looks up the increment the state's row already has. It is written back unchanged, and a
        // new one is drawn only for a state without a row.
        const FbValue existente = cmd.valor(QStringLiteral("select T002_1_INCREMENTO from TA02_GIEFSTDASTTOTALUF where T000_MOVIMENTO = :M "
                                                           "and T001_SEQUENCIAL = :S and TA02_UF = :UF"),
                                            {{"M", mov}, {"S", sequencial}, {"UF", FbValue(uf)}});
        const bool novo = existente.isNull();
        const int incremento = novo ? GeradorChaves().NextID(contador, QStringLiteral("T002_1_INCREMENTO")) : existente.toInt();
        const QString colunas = QStringLiteral("T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, TA02_IND_OPER, TA02_IND_EMIT, "
                                               "TA02_UF, TA02_VL_TOT_ST_DEC");
        // The two statements differ in TA02_VL_TOT_ST_COMB. A new row starts it at 0, while for an
        // existing row the column is left out, so the fuel total written by AtualizarDadosG620
        // survives. A row with 500 there still has 500 after its main total changes to 800.
        const QString sql = novo ? QStringLiteral("update or insert into TA02_GIEFSTDASTTOTALUF (%1, TA02_VL_TOT_ST_COMB) values "
                                                  "(:M, :S, :I, 1, 0, :UF, :TOTAL, 0) matching (T000_MOVIMENTO, T001_SEQUENCIAL, TA02_UF)")
                                       .arg(colunas)
                                 : QStringLiteral("update or insert into TA02_GIEFSTDASTTOTALUF (%1) values (:M, :S, :I, 1, 0, :UF, :TOTAL) "
                                                  "matching (T000_MOVIMENTO, T001_SEQUENCIAL, TA02_UF)")
                                       .arg(colunas);
        try {
            cmd.executa(sql, {{"M", mov}, {"S", sequencial}, {"I", FbValue(incremento)}, {"UF", FbValue(uf)}, {"TOTAL", total}});
        } catch (const EDatabaseError &e) {
            // The row of the state is matched by its state: a key in use is another state's row.
            throw EDatabaseError(QStringLiteral("Não foi possível gravar o total da UF %1 (chave %2): %3")
                                     .arg(uf.trimmed())
                                     .arg(incremento)
                                     .arg(e.message()),
                                 {}, e.gdsCodes());
        }
    }
    transacao.confirma();
}

// Copies the amounts of kind 3 into the fuel columns of T544 and TA02. It only updates, so the
// rows made by ImportarDadosUFsSubstitutas and AtualizaG621 must already be there; where one is
// missing, nothing is written for it.
void TDM::AtualizarDadosG620(int m)
{
    TComando cmd(sqlCon);
    const FbValue mov(m);
    if (!cmd.existe(QStringLiteral("select 1 from MOVIMENTO where MOVIMENTO = :M and MOVIMENTO_BLOQUEADO <> 'S'"), {{"M", mov}}))
        return;
    TTransacao transacao(sqlCon);
    const FbValue soma = cmd.valor(QStringLiteral("select sum(T545_VL_TOT_DEC_ST) from T545_GIEFSTDASTUF where T000_MOVIMENTO = :M "
                                                  "and T545_IND_TP_ST = 3"),
                                   {{"M", mov}});
    // The sum is null when the period has no row of kind 3 with an amount, and the stored fuel
    // total then stays as it was. Rows of 100 and 250 give 350 here, while the states receive 100
    // and 250 below.
    if (!soma.isNull())
        cmd.executa(QStringLiteral("update T544_GIEFSTDAST set T544_VL_TOT_ST_COMB = :V where T000_MOVIMENTO = :M"),
                    {{"V", soma}, {"M", mov}});
    std::vector<std::pair<FbValue, FbValue>> linhas;
    cmd.linhas(QStringLiteral("select T545_UF, T545_VL_TOT_DEC_ST from T545_GIEFSTDASTUF where T000_MOVIMENTO = :M and T545_IND_TP_ST = 3"),
               {{"M", mov}}, [&](const TDataSet &ds) {
                   linhas.emplace_back(ds.FieldByName(QStringLiteral("T545_UF")).Value(),
                                       ds.FieldByName(QStringLiteral("T545_VL_TOT_DEC_ST")).Value());
               });
    // Each row sets its state's fuel total outright and adds nothing up, so this counts on one row
    // of kind 3 per state. ImportarDadosUFsSubstitutas keeps to that by adding a row only where
    // state and kind have none.
    for (const auto &[uf, valor] : linhas)
        cmd.executa(QStringLiteral("update TA02_GIEFSTDASTTOTALUF set TA02_VL_TOT_ST_COMB = :V where T000_MOVIMENTO = :M and TA02_UF = :UF"),
                    {{"V", valor}, {"M", mov}, {"UF", uf}});
    transacao.confirma();
}

// Clears the period from the tables of the records directly under G020 and 8001. The tables come
// from the layout passed in, so the set follows that layout and is not fixed here.
void TDM::ExcluirGIAF(const TContextoZET &pContexto, int m)
{
    // Here -1 does not stand for the open period as it does in ImportarDadosUFsSubstitutas; zero
    // and negative numbers delete nothing.
    if (m <= 0)
        return;
    TComando cmd(sqlCon);
    // Every name is checked before anything is deleted.
    QStringList tabelas;
    const TRegistrosZET &registros = pContexto.Registros();
    for (int i = 0; i < registros.Count(); ++i) {
        const TRegistroZET *r = registros.getRegistro(i);
        if (r->IdPai != QLatin1String("G020") && r->IdPai != QLatin1String("8001"))
            continue;
        // A table name cannot be bound as a parameter and becomes part of the DELETE text, so it
        // is checked against the database first. An empty result stops the whole operation.
        const QString tabela = trabalho::nomeConferido(cmd, r->NomeCompletoTabela());
        if (tabela.isEmpty())
            throw EDatabaseError(QStringLiteral("A tabela \"%1\" do registro %2 não é uma tabela válida da base de dados.")
                                     .arg(r->NomeCompletoTabela(), r->Id()));
        tabelas.append(tabela);
    }
    // Opened only after all names have passed, so a bad name raises its error with no transaction
    // begun. The deletes are then confirmed together.
    TTransacao transacao(sqlCon);
    for (const QString &t : tabelas)
        cmd.executa(QStringLiteral("DELETE FROM %1 WHERE T000_MOVIMENTO = :M").arg(t), {{"M", FbValue(m)}});
    transacao.confirma();
}

// Sets the change mark to 'N' in three tables for the period. With pRelanca a failure reaches the
// caller; without it the user sees a message and the caller gets no sign that the marks were not
// set.
void TDM::DesbloquearGIAF(int m, bool pRelanca)
{
    try {
        TComando cmd(sqlCon);
        TTransacao transacao(sqlCon);
        for (const char *t : {"T819_QAFAPURACAOCALDRIMINDCP", "T821_QAFAPURACAOCALDRIMIMPDECP", "T822_QAFAPURACAOCALDRIMIMPFA"}) {
            const QString tabela = QLatin1String(t);
            // The column's prefix is the first four characters of the table name:
            // T819_QAFAPURACAOCALDRIMINDCP gives T819_IND_ALT. A table added to the list has to
            // follow the same naming.
            cmd.executa(QStringLiteral("update %1 set %2_IND_ALT = 'N' where T000_MOVIMENTO = :M").arg(tabela, tabela.left(4)),
                        {{"M", FbValue(m)}});
        }
        transacao.confirma();
    } catch (const TavirError &e) {
        // A bare throw passes on the original exception with its own type, so handlers for
        // EDatabaseError still match.
        if (pRelanca)
            throw;
        mensagem(TTipoMensagem::Erro, QStringLiteral("Erro: ") + e.message());
    }
}

// Resets the change mark to null, not to 'N' as DesbloquearGIAF does, in the tables tied to a form
// code and for the open period only.
bool TDM::AjustaTabelasCaldrimCA(double pCodigoForm)
{
    // Code 0 selects every group. So 283 gives two tables, 0 gives all four, and a code outside
    // the three listed gives none. The exact comparison of doubles works because whole numbers of
    // this size are represented exactly.
    const auto codigo = [&](double c) { return pCodigoForm == c || pCodigoForm == 0; };
    QStringList tabelas;
    if (codigo(82))
        tabelas << QStringLiteral("T819_QAFAPURACAOCALDRIMINDCP");
    if (codigo(283))
        tabelas << QStringLiteral("T821_QAFAPURACAOCALDRIMIMPDECP") << QStringLiteral("T822_QAFAPURACAOCALDRIMIMPFA");
    if (codigo(284))
        tabelas << QStringLiteral("T823_QAFAPURACAOCALDRIMCD");
    TComando cmd(sqlCon);
    TTransacao transacao(sqlCon);
    for (const QString &t : tabelas)
        cmd.executa(QStringLiteral("update %1 set %2_IND_ALT = NULL where T000_MOVIMENTO = :M").arg(t, t.left(4)),
                    {{"M", FbValue(MovimentoAberto())}});
    transacao.confirma();
    // The result does not tell whether any table was touched: an unlisted code also returns true,
    // and a database error leaves as an exception.
    return true;
}

} // namespace tavir
