/*
 * Brings a period's automatic calculations up to date when its flag is 'S', and reports the
 * outcome in fResultado. The entry method resets that result, checks the period and starts a
 * round, directly or through a hook; the round sets up the engine and runs it. Before committing,
 * the engine calls back into the completing step, which adds missing obligatory rows, deletes
 * empty ones and turns the flag to 'N', all through the connection's current transaction. That
 * step therefore works only while the engine's transaction is open, and an exception in it undoes
 * the whole run.
 */
#include "generation/calculos/prepara_automaticos.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/tabela_auto_incremento.h"
#include "generation/calculos/motor_geracao.h"
#include "import/contexto_importacao.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/sql_connection.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "rules/validador_zet.h"

#include <QSet>

namespace tavir {

namespace {

const QString kSucesso = QStringLiteral("Rotina de atualizar cálculos executada com sucesso.");
const QString kInconsistencias = QStringLiteral(
    "Há inconsistências nos dados para geração dos cálculos automáticos\r\nUtilize a funcionalidade \"Complementos\\Exportar\" "
    "para mais detalhes");
const QString kErroRotina = QStringLiteral("Houve erro na rotina de atualizar cálculos");
const QString kErroExcecao = QStringLiteral("Ocorreu um erro na rotina de cálculos automáticos!\r\n");

// Gives the transaction the engine has open on the connection, so the completing SQL sees the
// derived records and is committed or rolled back with them. With none open it throws instead of
// starting another, since rows written apart would survive a failed run.
FbTransaction &transacao(TDM &pDM)
{
    FbTransaction *tr = pDM.sqlCon.attachment().currentTransaction();
    if (!tr)
        throw TavirError(QStringLiteral("Os cálculos automáticos perderam a sua transação."));
    return *tr;
}

// The key columns a table's rows take from their parent row: the period, the sequence and the
// parent's increments.
QStringList colunasChavePai(const TTabela &pTabela)
{
    QStringList out{QStringLiteral("T000_MOVIMENTO")};
    const TTabela *pai = pTabela.Relacionada();
    if (!pai)
        return out;
    out << QStringLiteral("T001_SEQUENCIAL");
    // The parent's Tipo less 2 is its number of increments. A parent of Tipo 4 gives
    // T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO and T002_2_INCREMENTO; with a Tipo of 2
    // or less the loop adds nothing and the key ends at the sequence.
    for (int k = 1; k <= pai->Tipo - 2; ++k)
        out << QStringLiteral("T002_%1_INCREMENTO").arg(k);
    return out;
}

// The column of a table's own key: its sequence (tables keyed by period) or its increment.
QString colunaChavePropria(const TTabela &pTabela)
{
    // Continues the numbering of the parent key: a Tipo 4 table under a Tipo 3 parent takes
    // T002_1_INCREMENTO from it and has T002_2_INCREMENTO as its own.
    return pTabela.Tipo == 1 ? QStringLiteral("T001_SEQUENCIAL") : QStringLiteral("T002_%1_INCREMENTO").arg(pTabela.Tipo - 2);
}

using TLinha = std::vector<FbValue>;

// Reads the whole result into memory and ends the cursor on return, so callers can write to the
// same tables while they loop over the rows. Values stand in the order of the select list, and
// callers index them by that position.
std::vector<TLinha> consulta(FbTransaction &tr, const QString &pSql, const std::vector<FbNamedValue> &pParams)
{
    FbStatement st(tr, pSql);
    for (const auto &[nome, valor] : pParams)
        st.setParameter(nome, valor);
    FbResultSet rs = st.openCursor(tr);
    std::vector<TLinha> out;
    while (rs.next()) {
        TLinha l;
        for (int i = 0; i < rs.columnCount(); ++i)
            l.push_back(rs.value(i));
        out.push_back(std::move(l));
    }
    return out;
}

} // namespace

TPreparaAutomaticos::TPreparaAutomaticos(TDM &pDM) : fDM(pDM) {}

TPreparaAutomaticos::~TPreparaAutomaticos() = default;

// Returns true without running anything when there is no application context or the period is
// blocked, so callers must not read true as "calculated"; fResultado.Executou tells that. The
// blocked test comes before pForca, so forcing never sets the flag of a blocked period.
bool TPreparaAutomaticos::executaCalculosAutomaticos(bool pForca, bool pStopOnlyException, bool pSomenteInventario)
{
    fResultado = TResultado{};
    fStopOnlyException = pStopOnlyException;
    fSomenteInventario = pSomenteInventario;
    TContextoAplicacao *app = fDM.ContextoAplicacao();
    if (!app)
        return true;
    TDadosMovimento &movimento = app->DadosMovimento();
    if (movimento.MovimentoBloqueado)
        return true;
    if (pForca)
        movimento.setExecutaCalculoAutomatico(QLatin1Char('S'));
    if (movimento.ExecutaCalculoAutomatico() == QLatin1Char('S')) {
        // The hook receives this object and takes over the start of the round; the result is read
        // from fResultado afterwards, so the round must have ended by the time the hook returns.
        if (ExecutaRodada)
            ExecutaRodada(*this);
        else
            executaRodada();
        // With pStopOnlyException a run that failed validation also counts as ok, so this copy
        // follows it too, although that run was rolled back.
        if (fResultado.ExecucaoOk && CopiaCdsLimpos)
            CopiaCdsLimpos();
    }
    return fResultado.ExecucaoOk;
}

// Turns the engine's three outcomes into fResultado: success, false with reasons, or an exception,
// which is caught here and not passed on. The flag is tested before Executou is set, so a call
// with nothing due leaves the result untouched.
void TPreparaAutomaticos::executaRodada()
{
    TDadosMovimento &movimento = fDM.ContextoAplicacao()->DadosMovimento();
    if (movimento.ExecutaCalculoAutomatico() != QLatin1Char('S'))
        return;
    fResultado.Executou = true;
    const auto mostra = [&](const QString &pMensagem, bool pErro) {
        fResultado.Mensagem = pMensagem;
        if (MostraMensagem)
            MostraMensagem(pMensagem, pErro);
    };
    int posicao = 0;
    try {
        // Declared before the engine because the engine keeps a reference to it: destruction runs
        // in reverse order, so the validator outlives its user.
        TValidadorZET validador;
        TcaMotorGeracao motor(fDM, validador, fDM.DiretorioRegras, fSomenteInventario);
        motor.Progresso = [&](const QString &pFase) {
            fResultado.Fases << pFase;
            if (Progresso)
                Progresso(pFase, ++posicao);
        };
        motor.CedeVez = CedeVez;
        // Runs inside executar, after the derived records are stored and before the commit;
        // setting it later than executar would leave the completing steps out.
        motor.Conclusao = [&] { concluiNaTransacao(motor); };
        if (PreparaMotor)
            PreparaMotor(motor);
        fDM.retiraFiltroDataSets();
        fDM.fecharDataSetsAtoCotepe();
        if (motor.executar()) {
            fResultado.ExecucaoOk = true;
            fResultado.Mensagem = kSucesso;
            if (Progresso)
                Progresso(kSucesso, 5);
        } else {
            // The engine has already rolled back when it returns false, so the period is reread
            // before any message is shown.
            recarregaMovimento();
            if (!motor.Erros().isEmpty()) {
                if (!fDM.FlgGerandoMidia && !fStopOnlyException)
                    mostra(kInconsistencias, true);
                // Under fStopOnlyException, rule or validation errors are tolerated: no message,
                // and the round counts as ok. Without it the round fails, and the message is held
                // back only while FlgGerandoMidia is set.
                fResultado.ExecucaoOk = fStopOnlyException;
            } else {
                if (!fDM.FlgGerandoMidia)
                    mostra(kErroRotina, true);
                fResultado.ExecucaoOk = false;
            }
            if (Progresso)
                Progresso(QString(), 5);
        }
    } catch (const std::exception &e) {
        recarregaMovimento();
        // Unlike the two messages above, this one is shown even while FlgGerandoMidia is set, and
        // fStopOnlyException does not soften the failure.
        mostra(kErroExcecao + mensagemDe(e), false);
        fResultado.ExecucaoOk = false;
    }
}

// Closes the datasets and reads the period again by its number. Exceptions are swallowed because
// this also runs inside the round's catch handler, where a second failure would escape and hide
// the first error from the user.
void TPreparaAutomaticos::recarregaMovimento()
{
    // A rolled-back run: what the datasets were told is no longer in the database.
    try {
        fDM.fecharDataSetsAtoCotepe();
        const int m = fDM.ContextoAplicacao()->DadosMovimento().Movimento;
        fDM.cdsMovimento.Close();
        fDM.ContextoAplicacao()->DadosMovimento().atualizaDados(m);
    } catch (const std::exception &) {
    }
}

// Completes the engine's output inside its transaction. The order matters: rows are completed
// first, zeroed E360 rows are removed next, and the flag is turned off last, after the steps that
// can fail.
void TPreparaAutomaticos::concluiNaTransacao(TcaMotorGeracao &pMotor)
{
    const QChar obrigatoriedade = fDM.ContextoAplicacao()->DadosMovimento().Obrigatoriedade;
    const bool quadros = QStringLiteral("BDEGI").contains(obrigatoriedade);
    // 8500 must stay ahead of 8585, whose completion asks whether 8500 has rows and so counts one
    // inserted a moment earlier in this loop.
    for (const char *id : {"E330", "E525", "G410", "8100", "8300", "8500", "8585"}) {
        if (id[0] == '8' && !quadros)
            continue;
        if (fSomenteInventario)
            continue;
        completaObrigatorios(QLatin1String(id));
    }
    // Called in inventory-only runs too, although the removal after it is then skipped.
    if (AntesRemoverZerados)
        AntesRemoverZerados();
    if (!fSomenteInventario)
        removeZerados(QStringLiteral("E360"));
    const int m = fDM.ContextoAplicacao()->DadosMovimento().Movimento;
    // When the engine built no 8590 in this run, the rows left in the table come from earlier;
    // those whose IND_ALT is 'N' or null are deleted and those with another value are kept. If the
    // engine did build one, nothing is deleted, since the new rows would be at risk.
    if (!fSomenteInventario && !pMotor.Processou8590()) {
        const TTabela *t823 = fDM.Contexto()->Tabelas().getTabelaByIdReg(QStringLiteral("8590"));
        if (t823 && t823->getCampoByName(t823->Apelido + QStringLiteral("_IND_ALT")))
            transacao(fDM).execute(QStringLiteral("delete from %1 where coalesce(%2_IND_ALT, 'N') = 'N' and T000_MOVIMENTO = :M")
                                       .arg(t823->NomeCompleto(), t823->Apelido),
                                   {{QStringLiteral("M"), FbValue(m)}});
    }
    // An inventory-only run brings block H alone up to date: the period's calculations stay due.
    if (!fSomenteInventario)
        fDM.ContextoAplicacao()->DadosMovimento().setExecutaCalculoAutomatico(QLatin1Char('N'));
}

// Adds the obligatory rows of one record type that the engine did not produce. The lambdas build
// on each other: linhasPai finds the parents, condicaoPai looks below one of them, insere writes a
// row with a key from novaChave, and the branches at the end choose between a set of indicators
// and a single row. A record type absent from the layout is passed over.
void TPreparaAutomaticos::completaObrigatorios(const QString &pIdRegistro)
{
    TContextoZET &ctx = *fDM.Contexto();
    const TTabela *tabela = ctx.Tabelas().getTabelaByIdReg(pIdRegistro);
    if (!tabela)
        return;
    TDadosMovimento &mov = fDM.ContextoAplicacao()->DadosMovimento();
    const int m = mov.Movimento;
    FbTransaction &tr = transacao(fDM);
    const QString prefixo = tabela->Apelido + QLatin1Char('_');
    const QStringList chavePai = colunasChavePai(*tabela);
    const QString propria = colunaChavePropria(*tabela);
    const std::vector<FbNamedValue> periodo{{QStringLiteral("M"), FbValue(m)}};
    // A new key of the table: past its counter and its rows, the counter raised in this
    // transaction (a key drawn in a transaction of its own would wait for this one's lock on the
    // counter the engine has just written).
    const auto novaChave = [&] {
        TTabelaAutoIncremento &gerador = fDM.GeradorChaves();
        const QString contador = TContextoImportacao::ChaveContador(m, *tabela);
        const std::vector<TLinha> maior =
            consulta(tr, QStringLiteral("select max(%1) from %2 where T000_MOVIMENTO = :M").arg(propria, tabela->NomeCompleto()), periodo);
        // max() over no rows still returns one row, holding null, which counts as 0.
        const int linhas = maior.empty() || maior[0][0].isNull() ? 0 : maior[0][0].toInt();
        // Taking the larger of the two avoids a clash when either lags behind: with the counter at
        // 7 and the highest row at 9 the new key is 10, and the counter is then raised to 10.
        const int chave = std::max(gerador.getID(contador, propria), linhas) + 1;
        gerador.AtualizaID(contador, propria, chave);
        return chave;
    };
    // The rows of the parent table of the period, by their key.
    const auto linhasPai = [&](const TTabela &pai) {
        QStringList colunas = colunasChavePai(pai);
        colunas << colunaChavePropria(pai);
        // A parent that itself has a parent and is of Tipo 1 would list T001_SEQUENCIAL twice, as
        // inherited and as own key; one copy is kept so that positions in the row match the column
        // names.
        colunas.removeDuplicates();
        return std::make_pair(colunas, consulta(tr, QStringLiteral("select %1 from %2 where T000_MOVIMENTO = :M").arg(colunas.join(QStringLiteral(", ")), pai.NomeCompleto()), periodo));
    };
    // Inserts a row under the parent key with the given values and a new key of its own.
    const auto insere = [&](const QStringList &colunasPai, const TLinha &chave, const std::vector<FbNamedValue> &valores) {
        QStringList colunas;
        QStringList marcas;
        std::vector<FbNamedValue> params;
        for (int i = 0; i < colunasPai.size(); ++i) {
            // Columns that are not part of this table's parent key are passed over, while i still
            // walks the full list, because chave holds one value for each name in colunasPai.
            if (!chavePai.contains(colunasPai[i]))
                continue;
            colunas << colunasPai[i];
            marcas << QLatin1Char(':') + colunasPai[i];
            params.emplace_back(colunasPai[i], chave[std::size_t(i)]);
        }
        // When the table's own key column already came from the parent, that value stands and no
        // new key is drawn, which would name the column twice in the insert.
        if (!colunas.contains(propria)) {
            colunas << propria;
            marcas << QLatin1Char(':') + propria;
            params.emplace_back(propria, FbValue(novaChave()));
        }
        for (const auto &[c, v] : valores) {
            colunas << c;
            marcas << QLatin1Char(':') + c;
            params.emplace_back(c, v);
        }
        tr.execute(QStringLiteral("insert into %1 (%2) values (%3)").arg(tabela->NomeCompleto(), colunas.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))),
                   params);
    };
    // The parent key's condition over the table's own rows.
    const auto condicaoPai = [&](const QStringList &colunasPai, const TLinha &chave, std::vector<FbNamedValue> &params) {
        QStringList partes;
        for (int i = 0; i < colunasPai.size(); ++i) {
            if (!chavePai.contains(colunasPai[i]))
                continue;
            partes << colunasPai[i] + QStringLiteral(" = :") + colunasPai[i];
            params.emplace_back(colunasPai[i], chave[std::size_t(i)]);
        }
        return partes.join(QStringLiteral(" and "));
    };
    // Every indicator of the list that no row under each parent row has is appended.
    const auto completaIndicadores = [&](const QString &coluna, const QStringList &valores) {
        const TTabela *pai = tabela->Relacionada();
        if (!pai || !tabela->getCampoByName(prefixo + coluna))
            return;
        const auto [colunasPai, pais] = linhasPai(*pai);
        for (const TLinha &p : pais) {
            std::vector<FbNamedValue> params;
            const QString onde = condicaoPai(colunasPai, p, params);
            // Compared as trimmed text, so padding in the column does not make an indicator look
            // missing. With 1 and 3 present out of eight, rows 2, 4, 5, 6, 7 and 8 are inserted; a
            // parent with no rows gets all eight.
            QSet<QString> presentes;
            for (const TLinha &l : consulta(tr, QStringLiteral("select %1%2 from %3 where %4").arg(prefixo, coluna, tabela->NomeCompleto(), onde), params))
                if (!l[0].isNull())
                    presentes.insert(l[0].toText().trimmed());
            for (const QString &v : valores)
                if (!presentes.contains(v))
                    insere(colunasPai, p, {{prefixo + coluna, FbValue(v.toInt())}});
        }
    };
    const auto temLinhas = [&](const QString &id) {
        const TTabela *t = ctx.Tabelas().getTabelaByIdReg(id);
        return t && !consulta(tr, QStringLiteral("select first 1 1 from %1 where T000_MOVIMENTO = :M").arg(t->NomeCompleto()), periodo).empty();
    };
    // The quadro's one row of the period: updated when it is there, appended otherwise.
    const auto gravaQuadro = [&](const std::vector<FbNamedValue> &valores) {
        const TTabela *pai = tabela->Relacionada();
        QStringList sets;
        // Starts from the period parameter because the update's where clause uses :M beside the
        // column values.
        std::vector<FbNamedValue> params = periodo;
        for (const auto &[c, v] : valores) {
            if (!tabela->getCampoByName(c))
                continue;
            sets << c + QStringLiteral(" = :") + c;
            params.emplace_back(c, v);
        }
        if (sets.isEmpty())
            return;
        if (temLinhas(pIdRegistro)) {
            tr.execute(QStringLiteral("update %1 set %2 where T000_MOVIMENTO = :M").arg(tabela->NomeCompleto(), sets.join(QStringLiteral(", "))), params);
            return;
        }
        // Without a parent table the period alone is the key above the row. With one, the row
        // hangs from the first parent row fetched, and nothing is written if the period has none.
        if (!pai) {
            insere({QStringLiteral("T000_MOVIMENTO")}, {FbValue(m)}, valores);
            return;
        }
        const auto [colunasPai, pais] = linhasPai(*pai);
        if (!pais.empty())
            insere(colunasPai, pais.front(), valores);
    };
    const QStringList oito{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                           QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")};
    const FbValue ini(mov.Data_Inicial), fim(mov.Data_Final);
    if (pIdRegistro == QLatin1String("E330") || pIdRegistro == QLatin1String("E525") || pIdRegistro == QLatin1String("G410")) {
        completaIndicadores(QStringLiteral("IND_TOT"), oito);
    } else if (pIdRegistro == QLatin1String("8100")) {
        // IND_QAB is 0 when the period has 8110 rows and 1 when it has none; it is written in both
        // cases, so a value left from an earlier run is corrected.
        gravaQuadro({{prefixo + QStringLiteral("IND_QAB"), FbValue(temLinhas(QStringLiteral("8110")) ? 0 : 1)},
                     {prefixo + QStringLiteral("DT_INI"), ini},
                     {prefixo + QStringLiteral("DT_FIN"), fim}});
    } else if (pIdRegistro == QLatin1String("8300")) {
        // Written only when there are no 8310 rows; with them, whatever 8300 row exists is left as
        // it is.
        if (!temLinhas(QStringLiteral("8310")))
            gravaQuadro({{prefixo + QStringLiteral("IND_QCC"), FbValue(1)},
                         {prefixo + QStringLiteral("DT_INI"), ini},
                         {prefixo + QStringLiteral("DT_FIN"), fim}});
    } else if (pIdRegistro == QLatin1String("8500")) {
        bool ok = false;
        const int indQaf = QString(fDM.ContextoAplicacao()->DadosIdentificacao().IND_QAF).toInt(&ok);
        // Only an IND_QAF of 2 gives 0. Text that is not a number is taken as 1, so it gives 1
        // like the remaining values.
        gravaQuadro({{prefixo + QStringLiteral("IND_GIAF"), FbValue((ok ? indQaf : 1) == 2 ? 0 : 1)},
                     {prefixo + QStringLiteral("DT_INI"), ini},
                     {prefixo + QStringLiteral("DT_FIN"), fim}});
    } else if (pIdRegistro == QLatin1String("8585")) {
        // The four indicators are added only when all three record types have rows in the period.
        if (temLinhas(QStringLiteral("8500")) && temLinhas(QStringLiteral("8545")) && temLinhas(QStringLiteral("8580")))
            completaIndicadores(QStringLiteral("IND_FX"), {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    }
}

// Deletes the period's rows whose VL_ICMS_REC is at or below the limit: 0.001 goes and 0.01 stays.
// Negative amounts go too, while a null amount stays, because in SQL a comparison with null is not
// true.
void TPreparaAutomaticos::removeZerados(const QString &pIdRegistro)
{
    const TTabela *t = fDM.Contexto()->Tabelas().getTabelaByIdReg(pIdRegistro);
    if (!t || !t->getCampoByName(t->Apelido + QStringLiteral("_VL_ICMS_REC")))
        return;
    // An obligation of at most a thousandth of a real is no obligation; compared as an exact decimal.
    FbNumeric limite;
    FbNumeric::fromText(QStringLiteral("0.001"), limite);
    transacao(fDM).execute(QStringLiteral("delete from %1 where T000_MOVIMENTO = :M and %2_VL_ICMS_REC <= :LIMITE").arg(t->NomeCompleto(), t->Apelido),
                           {{QStringLiteral("M"), FbValue(fDM.ContextoAplicacao()->DadosMovimento().Movimento)},
                            {QStringLiteral("LIMITE"), FbValue(limite)}});
}

} // namespace tavir
