// The small operations around a period that several forms share: key counters realigned with
// the period's rows, temporary foreign participants replaced, the CPF cleared, transmission and
// calculation marks, dummy state inscriptions, the period's data folder and the profile month.

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/tabela_auto_incremento.h"
#include "platform/dataset/client_data_set.h"
#include "platform/firebird/fb_error.h"
#include "util/ao_sair.h"

#include <tuple>

namespace tavir {

using trabalho::p7;
using trabalho::TComando;
using trabalho::TTransacao;

namespace {

// Compared with names already turned to upper case, so both must stay in upper case.
const QString kParticipante = QStringLiteral("T110_PARTICIPANTE");
const QString kNatureza = QStringLiteral("T115_NATUREZAOPERACAO");

} // namespace

// Brings the stored counters of period m into line with its rows. Counters of participants and
// operation natures move only when their next code is taken; the others are set to the highest key
// found in their table.
void TDM::update_autoIncremento(int m)
{
    try {
        TComando cmd(sqlCon);
        TTabelaAutoIncremento &gerador = GeradorChaves();
        const int aberto = MovimentoAberto();
        // This step serves the open period, which need not be m; a negative number means none is
        // open. NextID is called only when the counter does not exist, so an existing one is not
        // advanced.
        if (aberto >= 0) {
            const QString natureza = p7(aberto) + QLatin1Char('_') + kNatureza;
            if (!cmd.existe(QStringLiteral("select 1 from ControleAutoIncremento where Tabela = :T"), {{"T", FbValue(natureza)}}))
                gerador.NextID(natureza, QStringLiteral("T115_COD_NAT"));
        }
        // Only the counters of this period: its seven digits followed by the table's name, so that
        // period 12 does not take the counters of period 120.
        std::vector<std::tuple<QString, QString, qint64>> contadores;
        // The counters are gathered first and changed after the read has ended, because the loop
        // below runs more statements on the same cmd and updates these same counters.
        cmd.linhas(QStringLiteral("select Tabela, Campo, Valor from ControleAutoIncremento where Tabela starting with :P "
                                  "order by Tabela, Campo"),
                   {{"P", FbValue(p7(m))}}, [&](const TDataSet &ds) {
                       const QString tabela = ds.FieldByName(QStringLiteral("Tabela")).AsString();
                       // The eighth character has to exist and not be a digit:
                       // "0000012_T115_NATUREZAOPERACAO" passes with its underscore, while a name
                       // of seven digits alone is skipped.
                       const QChar depois = tabela.size() > 7 ? tabela.at(7) : QChar();
                       if (depois.isDigit() || depois.isNull())
                           return;
                       contadores.emplace_back(tabela, ds.FieldByName(QStringLiteral("Campo")).AsString(),
                                               ds.FieldByName(QStringLiteral("Valor")).AsLargeInt());
                   });
        for (const auto &[contador, campo, valor] : contadores) {
            // The table's name starts at the first capital T, which drops the period digits and
            // the underscore. A counter without that letter is left as it is.
            const qsizetype t = contador.indexOf(QLatin1Char('T'));
            if (t < 0)
                continue;
            const QString nome = contador.mid(t).toUpper();
            if (nome == kNatureza || nome == kParticipante) {
                // Tests the code that would be handed out next. With Valor 41, code 42 is tried:
                // if it is free the counter stays at 41; if it is taken and 142 is free, the
                // counter becomes 142.
                int v = int(valor) + 1;
                const int antes = v;
                validaIncremento(v, contador, true, campo);
                if (v != antes)
                    gerador.AtualizaID(contador, campo, v);
                continue;
            }
            // Table and column names cannot be SQL parameters and go into the text itself, so a
            // counter whose table or column nomeConferido does not confirm is skipped.
            const QString tabela = trabalho::nomeConferido(cmd, nome, campo);
            if (tabela.isEmpty())
                continue;
            // The cast compares the keys as numbers; as text, "9" would rank above "10".
            const FbValue maior = cmd.valor(QStringLiteral("select max(cast(%1 as bigint)) from %2 where T000_MOVIMENTO = :M")
                                                .arg(campo.trimmed().toUpper(), tabela),
                                            {{"M", FbValue(m)}});
            // The counter can go down as well as up: with Valor 50 and a highest key of 37 it
            // becomes 37. A period with no rows gives null and keeps its counter.
            if (!maior.isNull() && maior.toInt64() != valor)
                gerador.AtualizaID(contador, campo, maior.toInt());
        }
    } catch (const TavirError &) {
        // The period opens all the same; counters realigned so far keep their values.
    }
}

// Raises pCodigo in place until no row of the period uses it. The code is only tested, not
// reserved or stored, so the caller has to save the result.
void TDM::validaIncremento(int &pCodigo, const QString &pContador, bool pFormatado, const QString &pCampo)
{
    int periodo = MovimentoAberto();
    QString tabela = pContador;
    // A formatted counter carries its own period: "0000012_T110_PARTICIPANTE" gives period 12 and
    // table T110_PARTICIPANTE. Otherwise the name is the table and the open period applies.
    if (pFormatado) {
        periodo = pContador.left(7).toInt();
        tabela = pContador.mid(7);
        if (tabela.startsWith(QLatin1Char('_')))
            tabela.remove(0, 1);
    }
    tabela = tabela.trimmed().toUpper();
    TComando cmd(sqlCon);
    std::vector<std::pair<QString, QString>> colunas;
    if (tabela == kParticipante) {
        // For participants the column is fixed and pCampo is not used.
        colunas.emplace_back(kParticipante, QStringLiteral("T110_COD_PART"));
        // The temporary participants of loaded documents hold codes of the same series.
        if (!trabalho::nomeConferido(cmd, QStringLiteral("TA02_PARTICIPANTE_PRUMO"), QStringLiteral("TA02_COD_PART")).isEmpty())
            colunas.emplace_back(QStringLiteral("TA02_PARTICIPANTE_PRUMO"), QStringLiteral("TA02_COD_PART"));
    } else {
        colunas.emplace_back(tabela, pCampo.trimmed().toUpper());
    }
    // All names are checked before the first query, since they are placed in the SQL text. One
    // unknown column raises, and pCodigo is still unchanged then.
    for (const auto &[t, c] : colunas)
        if (trabalho::nomeConferido(cmd, t, c).isEmpty())
            throw EDatabaseError(QStringLiteral("A coluna \"%1\" da tabela \"%2\" não existe na base de dados.").arg(c, t));
    const auto usado = [&](int codigo) {
        // Codes are compared as text, so a stored code such as "A7" causes no conversion error. It
        // also means that a stored "0042" does not count as 42.
        for (const auto &[t, c] : colunas)
            if (cmd.existe(QStringLiteral("select 1 from %1 where T000_MOVIMENTO = :M and cast(%2 as varchar(40)) = :C").arg(t, c),
                           {{"M", FbValue(periodo)}, {"C", FbValue(QString::number(codigo))}}))
                return true;
        return false;
    };
    // Steps by hundreds, so 42 becomes 142 and then 242, until the code is free in every listed
    // column.
    while (usado(pCodigo))
        pCodigo += 100;
}

// Finds the documents whose participant is a temporary foreign one and whose T370_LANCNF entry,
// matched on seven fields, names a registered participant of the same UF. The documents are moved
// to that participant, and then the temporary rows are deleted.
void TDM::AjustarParticipanteEX(int m, const TProgressoEvent &pProgresso)
{
    TComando cmd(sqlCon);
    const FbValue mov(m);
    // The order matters: the values are stored in this order and bound by position to C0 to C6 in
    // the update below. Both tables use these same endings after their prefixes.
    const char *const chaves[] = {"IND_OPER", "IND_EMIT", "COD_MOD", "COD_SIT", "SER", "NUM_DOC", "DT_DOC"};
    QString junta;
    for (const char *c : chaves)
        junta += QStringLiteral(" and e.T370_%1 = d.T301_%1").arg(QLatin1String(c));
    struct Troca
    {
        FbValue notaParticipante;
        FbValue docParticipante;
        std::vector<FbValue> valores;
    };
    // All replacements are read before the first update, because the updates change T301_COD_PART,
    // one of the columns the query joins on.
    std::vector<Troca> trocas;
    cmd.linhas(QStringLiteral("select distinct p.TA02_COD_PART, e.T370_COD_PART as COD_NOTA, d.T301_COD_PART as COD_DOC, d.T301_IND_OPER, "
                              "d.T301_IND_EMIT, d.T301_COD_MOD, d.T301_COD_SIT, d.T301_SER, d.T301_NUM_DOC, d.T301_DT_DOC "
                              "from TA02_PARTICIPANTE_PRUMO p "
                              "join T301_DOCNF d on d.T000_MOVIMENTO = p.T000_MOVIMENTO and d.T301_COD_PART = p.TA02_COD_PART "
                              "join T370_LANCNF e on e.T000_MOVIMENTO = d.T000_MOVIMENTO")
                   + junta
                   + QStringLiteral(" join T110_PARTICIPANTE t on t.T000_MOVIMENTO = e.T000_MOVIMENTO and t.T110_COD_PART = e.T370_COD_PART "
                                    "and t.T110_UF = p.TA02_UF "
                                    "where p.T000_MOVIMENTO = :M and p.TA02_UF = 'EX'"),
               {{"M", mov}}, [&](const TDataSet &ds) {
                   Troca t;
                   t.notaParticipante = ds.FieldByName(QStringLiteral("COD_NOTA")).Value();
                   t.docParticipante = ds.FieldByName(QStringLiteral("COD_DOC")).Value();
                   for (const char *c : chaves)
                       t.valores.push_back(ds.FieldByName(QStringLiteral("T301_") + QLatin1String(c)).Value());
                   trocas.push_back(std::move(t));
               });
    // Each replacement counts twice, once for the update and once for the delete: three
    // replacements run from 0 to 6.
    const int maximo = int(trocas.size()) * 2;
    int posicao = 0;
    const auto avanca = [&] {
        if (pProgresso)
            pProgresso(++posicao, maximo);
    };
    if (pProgresso)
        pProgresso(0, maximo);
    // Updates and deletes share one transaction, and confirma is reached only after both passes,
    // so a document is not left pointing to a deleted participant.
    TTransacao transacao(sqlCon);
    for (const Troca &t : trocas) {
        // The old participant is part of the condition. If a document has two replacements, the
        // second finds no row once the first has changed its participant.
        cmd.executa(QStringLiteral("update T301_DOCNF set T301_COD_PART = :NOVO where T000_MOVIMENTO = :M and T301_IND_OPER = :C0 "
                                   "and T301_IND_EMIT = :C1 and T301_COD_MOD = :C2 and T301_COD_SIT = :C3 and T301_SER = :C4 "
                                   "and T301_NUM_DOC = :C5 and T301_DT_DOC = :C6 and T301_COD_PART = :ANTIGO"),
                    {{"NOVO", t.notaParticipante},
                     {"M", mov},
                     {"C0", t.valores[0]},
                     {"C1", t.valores[1]},
                     {"C2", t.valores[2]},
                     {"C3", t.valores[3]},
                     {"C4", t.valores[4]},
                     {"C5", t.valores[5]},
                     {"C6", t.valores[6]},
                     {"ANTIGO", t.docParticipante}});
        avanca();
    }
    // Runs after all updates because several documents can share one temporary participant; the
    // repeated delete then finds no row.
    for (const Troca &t : trocas) {
        cmd.executa(QStringLiteral("delete from TA02_PARTICIPANTE_PRUMO where T000_MOVIMENTO = :M and TA02_COD_PART = :ANTIGO"),
                    {{"M", mov}, {"ANTIGO", t.docParticipante}});
        avanca();
    }
    transacao.confirma();
    if (pProgresso)
        pProgresso(maximo, maximo);
}

// Clears the CPF in the period's identification row and in the taxpayer's record. The value -1
// stands for the open period in m and for the period's own taxpayer in pContribuinte.
void TDM::update_CPF_TAVIR(int m, int pContribuinte, bool pBloqueado)
{
    // Both datasets are closed on every way out, even if they were open on entry, so a caller
    // cannot count on its current row afterwards.
    AoSair fecha([this] {
        cdsMovimento.Close();
        cdsContribuinte.Close();
    });
    try {
        if (m == -1)
            m = MovimentoAberto();
        if (!cdsMovimento.Active())
            cdsMovimento.Open();
        // An unknown period ends the work without an error, and so does pBloqueado below; in both
        // cases nothing is written.
        if (!cdsMovimento.Locate(QStringLiteral("MOVIMENTO"), FbValue(m)))
            return;
        if (pContribuinte == -1)
            pContribuinte = cdsMovimento.FieldByName(QStringLiteral("CONTRIBUINTE")).AsInteger();
        if (pBloqueado)
            return;
        TComando cmd(sqlCon);
        {
            // Committed by itself, before the taxpayer's record is touched: an error further down
            // does not bring this CPF back.
            TTransacao transacao(sqlCon);
            cmd.executa(QStringLiteral("update T101_IDENTIFICACAO set T101_CPF = null where T000_MOVIMENTO = :M"), {{"M", FbValue(m)}});
            transacao.confirma();
        }
        if (!cdsContribuinte.Active())
            cdsContribuinte.Open();
        if (cdsContribuinte.Locate(QStringLiteral("CONTRIBUINTE"), FbValue(pContribuinte))) {
            cdsContribuinte.Edit();
            cdsContribuinte.FieldByName(QStringLiteral("CPF")).Clear();
            cdsContribuinte.Post();
            // With 0 errors allowed, a single refused row gives a count above zero and raises.
            if (cdsContribuinte.ChangeCount() > 0 && cdsContribuinte.ApplyUpdates(0) > 0)
                throw EDatabaseError(QStringLiteral("Erro na atualização de \"%1\"").arg(cdsContribuinte.Name()));
        }
    } catch (const TavirError &e) {
        // Only the message is passed on; the place given by where() is dropped.
        throw TavirError(e.message());
    }
}

bool TDM::VerificarDadosTransmissao()
{
    try {
        TComando cmd(sqlCon);
        // The join needs a row on both sides, so a generation that has no transmission does not
        // count.
        return cmd.existe(QStringLiteral("select 1 from GERACAO g join TRANSMISSAO t on t.CODIGO_GERACAO = g.CODIGO_GERACAO "
                                         "where g.MOVIMENTO = :M"),
                          {{"M", FbValue(MovimentoAberto())}});
    } catch (const TavirError &e) {
        throw TavirError(e.message());
    }
}

// Sets EXEC_CA to "S" in every period whose MOVIMENTO_BLOQUEADO is exactly "N" and applies all of
// them together at the end. It returns true even when there are no periods; failures are raised.
bool TDM::ExecCATodosMovimentos()
{
    if (!cdsMovimento.Active())
        cdsMovimento.Open();
    if (cdsMovimento.IsEmpty())
        return true;
    // The loop moves through all rows, so the current period is noted here and found again at the
    // end.
    const FbValue atual = cdsMovimento.FieldByName(QStringLiteral("MOVIMENTO")).Value();
    {
        // The handler is taken off so that it does not run for each Post in the loop. It is set to
        // null explicitly because a moved-from function may still hold something, and devolve puts
        // it back on an exception too.
        TDataSet::TDataSetNotifyEvent afterPost = std::move(cdsMovimento.AfterPost);
        cdsMovimento.AfterPost = nullptr;
        AoSair devolve([&] { cdsMovimento.AfterPost = std::move(afterPost); });
        for (cdsMovimento.First(); !cdsMovimento.Eof(); cdsMovimento.Next()) {
            if (cdsMovimento.FieldByName(QStringLiteral("MOVIMENTO_BLOQUEADO")).AsString() != QLatin1String("N"))
                continue;
            cdsMovimento.Edit();
            cdsMovimento.FieldByName(QStringLiteral("EXEC_CA")).setAsString(QStringLiteral("S"));
            cdsMovimento.Post();
        }
        if (cdsMovimento.ChangeCount() > 0 && cdsMovimento.ApplyUpdates(0) > 0) {
            // Drops the marks the database refused, so the dataset does not keep them for a later
            // apply.
            cdsMovimento.CancelUpdates();
            throw EDatabaseError(QStringLiteral("Erro na atualização de \"%1\"").arg(cdsMovimento.Name()));
        }
    }
    cdsMovimento.Locate(QStringLiteral("MOVIMENTO"), atual, loCaseInsensitive);
    return true;
}

int TDM::TamMaxIE(const QString &pUF)
{
    static const std::pair<int, const char *> kTamanhos[] = {
        {8, "RJ"},
        // PE has nine digits like its neighbours.
        {9, "AL AM AP BA CE DV ES GO MA MS MT PA PB PE PI RN RR SC SE TO"},
        {10, "PR RS"},
        {12, "SP"},
        {13, "AC DF MG"},
        {14, "RO"},
    };
    // Spaces around the state are ignored but case counts: " SP " gives 12, "sp" gives 0. Zero
    // means the state is not in the table.
    const QString uf = pUF.trimmed();
    if (uf.size() != 2)
        return 0;
    for (const auto &[tamanho, estados] : kTamanhos)
        if (QString::fromLatin1(estados).split(QLatin1Char(' ')).contains(uf))
            return tamanho;
    return 0;
}

bool TDM::IEFake(const QString &pIE, const QString &pUF)
{
    const int tamanho = TamMaxIE(pUF);
    // The zero test also covers an empty inscription with an unknown state: both lengths would be
    // 0, and front() must not be called on an empty string.
    if (tamanho == 0 || pIE.size() != tamanho)
        return false;
    const QChar digito = pIE.front();
    if (digito < QLatin1Char('0') || digito > QLatin1Char('9'))
        return false;
    // True when one digit fills the whole length: twelve ones for SP match, eleven do not.
    return pIE.count(digito) == tamanho;
}

// Asks the MecanismoTransmissaoUF handler about each state in the period's identification and
// substitute inscriptions, and stops at the first whose mechanism is pMecanismo. Without a handler
// the answer is false.
bool TDM::TemTransmViaWS(const QString &pMecanismo)
{
    if (!MecanismoTransmissaoUF)
        return false;
    TComando cmd(sqlCon);
    const FbValue mov(MovimentoAberto());
    QStringList estados;
    const auto junta = [&](const char *coluna) {
        return [&estados, coluna](const TDataSet &ds) {
            const QString uf = ds.FieldByName(QLatin1String(coluna)).AsString().trimmed();
            // Each state is kept once, so the handler is not asked twice about the same one.
            if (!uf.isEmpty() && !estados.contains(uf))
                estados.append(uf);
        };
    };
    cmd.linhas(QStringLiteral("select T101_UF from T101_IDENTIFICACAO where T000_MOVIMENTO = :M"), {{"M", mov}}, junta("T101_UF"));
    cmd.linhas(QStringLiteral("select T121_UF from T121_INSCRICOESSUBSTITUTAS where T000_MOVIMENTO = :M"), {{"M", mov}},
               junta("T121_UF"));
    for (const QString &uf : estados)
        if (MecanismoTransmissaoUF(uf).trimmed() == pMecanismo.trimmed())
            return true;
    return false;
}

QString TDM::PastaDoMovimento(int pMovimento, const QString &pPeriodoFiscal, QDate pDataFinal) const
{
    // The fiscal period names it: it stays when an inventory period's dates move with its
    // inventory date, so the folder made at creation is the one used and deleted.
    QString pasta = m_pastas.dados + QStringLiteral("/Dados/") + QString::number(pMovimento);
    // Read as two digits of month and four of year: period 12 with "052019" gives the folder
    // "12_201905". A text such as "132019" has no valid month, so the final date is used, and
    // without one the folder is the number alone.
    const QString periodo = pPeriodoFiscal.trimmed();
    bool okMes = false, okAno = false;
    const int mes = periodo.left(2).toInt(&okMes);
    const int ano = periodo.mid(2, 4).toInt(&okAno);
    if (periodo.size() == 6 && okMes && okAno && QDate(ano, mes, 1).isValid())
        return pasta + QLatin1Char('_') + QDate(ano, mes, 1).toString(QStringLiteral("yyyyMM"));
    if (pDataFinal.isValid())
        return pasta + QLatin1Char('_') + pDataFinal.toString(QStringLiteral("yyyyMM"));
    return pasta;
}

QString TDM::DefinirCaminhoDadosDoMovimento()
{
    // Without a period the folder would be the whole data folder of every period.
    if (!cdsMovimento.Active() || cdsMovimento.IsEmpty())
        throw EDatabaseError(QStringLiteral("Nenhum movimento selecionado para definir a pasta de dados."));
    // A null final date is passed as an invalid QDate, which PastaDoMovimento skips.
    const TField &fim = cdsMovimento.FieldByName(QStringLiteral("DATA_FINAL"));
    return PastaDoMovimento(cdsMovimento.FieldByName(QStringLiteral("MOVIMENTO")).AsInteger(),
                            cdsMovimento.FieldByName(QStringLiteral("PERIODO_FISCAL")).AsString(),
                            fim.IsNull() ? QDate() : fim.Value().toDate());
}

void TDM::AjustaDataPerfil(QDate &pInicio, QDate &pFim)
{
    if (!pInicio.isValid() || !pFim.isValid())
        return;
    // Takes the month from the start and the year from the end: 15 November 2022 to 10 February
    // 2023 becomes 1 to 30 November 2023. Both results are built from primeiro because pInicio and
    // pFim are overwritten.
    const QDate primeiro(pFim.year(), pInicio.month(), 1);
    pInicio = primeiro;
    pFim = QDate(primeiro.year(), primeiro.month(), primeiro.daysInMonth());
}

} // namespace tavir
