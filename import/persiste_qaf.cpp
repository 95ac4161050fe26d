// The QAF group of block 8: the header written at once, whose keys are the parent of the fiscal
// benefits, ledger entries and apurações that follow; the ledger entries found among the stored
// ones during the automatic calculations; the balances kept on the rows stored under their apuração.

#include "import/importa_bloco_8.h"

#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/firebird/fb_error.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/registro_declarado.h"

#include <QRegularExpression>

#include <algorithm>

namespace tavir {

namespace {

// The cast is unchecked: whatever is put in the pending lists must really be a TRegistroDeclarado.
TRegistroDeclarado &declarado(TZetReg &r) { return static_cast<TRegistroDeclarado &>(r); }

const QString kMovimento = QStringLiteral("T000_MOVIMENTO");
const QString kSequencial = QStringLiteral("T001_SEQUENCIAL");

// The table's own increment column.
QString colunaIncremento(const TTabela &t)
{
    // A table whose Tipo is 3 gives T002_1_INCREMENTO, and Tipo 4 gives T002_2_INCREMENTO.
    return QStringLiteral("T002_") + QString::number(t.Tipo - 2) + QStringLiteral("_INCREMENTO");
}

bool ehTexto(TFieldType tipo) { return tipo == TFieldType::ftString || tipo == TFieldType::ftMemo; }

// A name from the layout that is about to enter the text of a statement.
const QString &nomeSQL(const QString &nome)
{
    // Table and column names cannot be bound as parameters, so they are checked before being
    // joined into the SQL text.
    if (!nomeSQLValido(nome))
        throw EImportacao(QStringLiteral("Nome inválido para a base de dados: \"%1\".").arg(nome));
    return nome;
}

// Frees the pending list however the flush ends.
template <class F>
struct AoSair
{
    F f;
    // Runs on return, break and exception alike. Destructors are noexcept by default, so a
    // callable that throws here ends the program.
    ~AoSair() { f(); }
};
template <class F>
AoSair(F) -> AoSair<F>;

} // namespace

// Gives the header parameters that the dependent records use as their parent. A dependent record
// with no header before it is refused, since its parent key columns would have no values.
const TParams &TImportaBloco8::pai8500(const TRegistroDeclarado &pObjeto) const
{
    if (!FParamsPai8500)
        TGravacaoRegistros::Falha(pObjeto, QStringLiteral("O registro 8500 do QAF não foi gravado antes deste registro."));
    return *FParamsPai8500;
}

// Tries to insert each pending header and turns to the stored row when the key already exists. The
// parameters of the last header filled then become FParamsPai8500, the parent for the 8505, 8530
// and 8545 flushes, so this one has to run before them. A cancelled import returns before the
// guard exists and leaves the list untouched.
void TImportaBloco8::PersisteSql8500()
{
    if (ImportacaoCancelada())
        return;
    Lista &lista = m_pendentes[k8500];
    std::unique_ptr<TParams> copia;
    AoSair libera{[&] {
        esvazia(k8500);
        // With an empty list copia is still null, and the parent from an earlier flush stays in
        // force.
        if (copia)
            FParamsPai8500 = std::move(copia);
    }};
    if (lista.empty())
        return;
    preparaGravacao();
    for (const auto &o : lista) {
        const TRegistroDeclarado &obj = declarado(*o);
        TTabela &tabela = TGravacaoRegistros::TabelaDe(*Contexto(), obj);
        if (!m_gravacao.Preenche(obj, tabela, 1, copia, m_gravacao.PaiDaTabela(tabela, Movimento()), Movimento()))
            TGravacaoRegistros::Falha(obj, QStringLiteral("A classe do registro não grava a tabela %1.").arg(tabela.NomeCompleto()));
        try {
            m_gravacao.Nivel(1).ExecSQL();
        } catch (const EDatabaseError &e) {
            // Only a unique violation says that the header is already stored; other database
            // errors are reported against the record.
            if (!e.isUniqueViolation())
                TGravacaoRegistros::Falha(obj, e.message());
            // The occurrence is changed below, so a key cached under the present one must not be
            // used for the search.
            tabela.resetAlternateKey();
            TRegistroZET *registro = tabela.getRegistro(0);
            const QChar ocorrencia = registro ? registro->Ocorrencia() : QLatin1Char('1');
            // Restores the shared layout's occurrence, and its key cached meanwhile, however it ends.
            AoSair restaura{[&] {
                if (registro)
                    registro->setOcorrencia(ocorrencia);
                tabela.resetAlternateKey();
            }};
            if (ExecutandoCalculosAutomaticos) {
                // A regenerated header is found by the layout's key fields within the period.
                if (registro)
                    registro->setOcorrencia(QLatin1Char('N'));
                m_gravacao.TrataDuplicado(obj, tabela, e, e.message(), *copia);
            } else {
                // The header of a file read again is the period's row: updated by its own keys.
                if (registro)
                    registro->setOcorrencia(QLatin1Char('1'));
                TGravacaoRegistros::NoRegistro(obj, [&] {
                    const qint64 linhas = m_gravacao.Atualizacao().ExecSQL();
                    // The update has to reach exactly one row. Zero rows means that the violated
                    // key belongs to something other than this period's header, so the original
                    // database message is added to the error.
                    if (linhas != 1)
                        TGravacaoRegistros::Falha(obj, QStringLiteral("O cabeçalho do QAF já gravado no período não foi encontrado "
                                                                      "pela chave do período: %1")
                                                           .arg(e.message()));
                });
            }
        }
        // Tested after the header is complete, so cancelling does not fall between a refused
        // insert and the update that replaces it.
        if (ImportacaoCancelada())
            break;
    }
}

// Writes each benefit at level 2 under the QAF header, then its branches at level 3, with
// QAFItemIncentivado nested one deeper. Past the cancellation test, the guard empties the pending
// list on every way out, errors included.
void TImportaBloco8::PersisteSql8505()
{
    if (ImportacaoCancelada())
        return;
    AoSair libera{[&] { esvazia(k8505); }};
    Lista &lista = m_pendentes[k8505];
    if (lista.empty())
        return;
    preparaGravacao();
    static const std::vector<TRamoGravacao> ramos{{u"QAFAjusteBeneficio"}, {u"QAFSubApuracaoBeneficio", {{u"QAFItemIncentivado"}}}};
    std::unique_ptr<TParams> copia;
    for (const auto &o : lista) {
        const TRegistroDeclarado &obj = declarado(*o);
        const TParams &pai = pai8500(obj);
        TTabela &tabela = TGravacaoRegistros::TabelaDe(*Contexto(), obj);
        // A false result ends the whole flush: the children are not written, and the entries still
        // in the list are released by the guard.
        if (!m_gravacao.Grava(obj, tabela, 2, copia, &pai, Movimento()))
            break;
        m_gravacao.GravaFilhos(*Contexto(), obj, *copia, 3, ramos, Movimento());
    }
}

// Searches for the stored entry that matches the object and copies its key columns into pCopia, so
// that the children written next hang from the existing row. The values to compare come from the
// update statement's parameters, which is why the caller runs Preenche for the same object first.
// Finding no entry is an error.
void TImportaBloco8::localizaLancamento(const TRegistroDeclarado &pObjeto, const TTabela &pTabela, TParams &pCopia)
{
    TSQLDataSet &consulta = m_gravacao.Consulta();
    const TParams &valores = m_gravacao.Atualizacao().Params();
    // The entry's own layout key, within the period and the QAF header it hangs from.
    QStringList colunas =
        pTabela.AlternateKeyCompleto().split(QRegularExpression(QStringLiteral("[, ]")), Qt::SkipEmptyParts);
    for (const QString &c : pTabela.KeyCompletoSl()) {
        // The increment stays out of the conditions because it is what the search has to discover;
        // it is still among the selected columns.
        if (c != colunaIncremento(pTabela) && !colunas.contains(c))
            colunas.append(c);
    }
    QStringList chaves;
    for (const QString &c : pTabela.KeyCompletoSl())
        chaves.append(nomeSQL(c));
    struct Fecha
    {
        TSQLDataSet &ds;
        ~Fecha() { ds.Close(); }
    } fecha{consulta};
    // The exact comparison goes first, so a precise match wins over one differing only in case. If
    // the table holds "Abc" and the record brings "ABC", the first pass finds nothing and the
    // second compares both in upper case.
    for (const bool semCaixa : {false, true}) {
        QStringList condicoes;
        for (const QString &c : colunas) {
            const TParam *p = valores.FindParam(c);
            // In SQL an equality with null is not true, so an empty value needs its own test. It
            // adds no placeholder to the text.
            if (!p || p->IsNull())
                condicoes.append(nomeSQL(c) + QStringLiteral(" is null "));
            else if (semCaixa && ehTexto(p->DataType()))
                condicoes.append(QStringLiteral("upper(") + nomeSQL(c) + QStringLiteral(") = upper(:") + c + QLatin1Char(')'));
            else
                condicoes.append(nomeSQL(c) + QStringLiteral(" = :") + c);
        }
        // The first pass leaves the query open, and the second needs a new command text.
        consulta.Close();
        consulta.setCommandText(QStringLiteral("SELECT ") + chaves.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                                + nomeSQL(pTabela.NomeCompleto()) + QStringLiteral(" WHERE ")
                                + condicoes.join(QStringLiteral(" AND ")));
        for (const QString &c : colunas) {
            const TParam *p = valores.FindParam(c);
            // Must skip the same columns as the condition loop above, since those have no
            // parameter to receive a value.
            if (p && !p->IsNull()) {
                TParam &alvo = consulta.ParamByName(c);
                alvo.setDataType(p->DataType());
                alvo.setValue(p->Value());
            }
        }
        consulta.Open();
        if (consulta.RecordCount() > 0)
            break;
    }
    // Children written under an entry that is not there would hang from nothing.
    if (consulta.RecordCount() == 0)
        TGravacaoRegistros::Falha(pObjeto, QStringLiteral("O lançamento do QAF não foi encontrado entre os lançamentos gravados no período."));
    consulta.First();
    for (int i = 0; i < consulta.FieldCount(); ++i) {
        const TField &campo = consulta.Fields(i);
        // Columns that pCopia does not have are passed over; those it has take the stored row's
        // value.
        if (TParam *p = pCopia.FindParam(campo.FieldName()))
            p->setValue(campo.Value());
    }
}

// Handles the ledger entries under the QAF header along two paths. A normal import writes the
// entry itself; during automatic calculations the entry must already be stored and is only
// located. Both paths leave its keys in copia, which the children at level 3 take as their parent.
void TImportaBloco8::PersisteSql8530()
{
    if (ImportacaoCancelada())
        return;
    AoSair libera{[&] { esvazia(k8530); }};
    Lista &lista = m_pendentes[k8530];
    if (lista.empty())
        return;
    preparaGravacao();
    static const std::vector<TRamoGravacao> ramos{{u"ItensIcentivados"}, {u"ValoresParciais"}};
    std::unique_ptr<TParams> copia;
    for (const auto &o : lista) {
        const TRegistroDeclarado &obj = declarado(*o);
        const TParams &pai = pai8500(obj);
        TTabela &tabela = TGravacaoRegistros::TabelaDe(*Contexto(), obj);
        if (!m_gravacao.Preenche(obj, tabela, 2, copia, &pai, Movimento()))
            break;
        if (ExecutandoCalculosAutomaticos)
            TGravacaoRegistros::NoRegistro(obj, [&] { localizaLancamento(obj, tabela, *copia); });
        else
            m_gravacao.Executa(obj, tabela, 2, *copia);
        m_gravacao.GravaFilhos(*Contexto(), obj, *copia, 3, ramos, Movimento());
    }
}

// Writes the balances of one apuração at level 3 and their adjustments at level 4. Stored rows are
// reused in increment order, and a balance is inserted only when none is free. With increments 1
// and 2 stored and three balances, the first updates row 1, the second updates row 2 and the third
// is inserted.
void TImportaBloco8::gravaSaldos(const TRegistroDeclarado &pApuracao, const TParams &pChavesApuracao)
{
    const TColecaoZetReg *saldos = pApuracao.Lista(u"AjusteSaldo");
    if (!saldos || saldos->Count() == 0)
        return;
    static const std::vector<TRamoGravacao> ajustes{{u"QAFApuracaoAjuste"}};
    // Taken increments count within one apuração only; those left from the previous one could hide
    // free rows of this one.
    m_saldosTomados.clear();
    std::unique_ptr<TParams> copia;
    TTabela *tabela = nullptr;
    QString incremento;
    for (int i = 0; i < saldos->Count(); ++i) {
        const auto &obj = static_cast<const TRegistroDeclarado &>(*saldos->getItem(i));
        // Table and increment name are resolved from the first balance and reused, so the list
        // must hold records of a single table.
        if (!tabela) {
            tabela = &TGravacaoRegistros::TabelaDe(*Contexto(), obj);
            incremento = colunaIncremento(*tabela);
        }
        if (!m_gravacao.Preenche(obj, *tabela, 3, copia, &pChavesApuracao, Movimento()))
            break;
        TGravacaoRegistros::NoRegistro(obj, [&] {
            // The balance rows stored under the apuração, in key order: each 8560 line takes the
            // first one no earlier line of this apuração took, so that a second balance keeps its
            // own row instead of overwriting the first.
            TSQLDataSet &consulta = m_gravacao.Consulta();
            struct Fecha
            {
                TSQLDataSet &ds;
                ~Fecha() { ds.Close(); }
            } fecha{consulta};
            QStringList condicoes;
            QStringList pais;
            for (const QString &c : tabela->KeyCompletoSl()) {
                // Without the increment the query covers all the rows under this parent. Columns
                // the parent does not carry are left out too, as they would have no value to bind.
                if (c == incremento || !pChavesApuracao.FindParam(c))
                    continue;
                condicoes.append(nomeSQL(c) + QStringLiteral(" = :") + c);
                pais.append(c);
            }
            consulta.Close();
            consulta.setCommandText(QStringLiteral("select ") + nomeSQL(incremento) + QStringLiteral(" from ")
                                    + nomeSQL(tabela->NomeCompleto()) + QStringLiteral(" where ")
                                    + condicoes.join(QStringLiteral(" and ")) + QStringLiteral(" order by 1"));
            for (const QString &c : pais) {
                const TParam *p = pChavesApuracao.FindParam(c);
                TParam &alvo = consulta.ParamByName(c);
                alvo.setDataType(p->DataType());
                alvo.setValue(p->Value());
            }
            consulta.Open();
            // Minus one means no free row was found, so stored increments are expected to be zero
            // or greater.
            int guardado = -1;
            for (consulta.First(); !consulta.Eof(); consulta.Next()) {
                const int v = consulta.Fields(0).Value().toInt();
                if (std::find(m_saldosTomados.begin(), m_saldosTomados.end(), v) == m_saldosTomados.end()) {
                    guardado = v;
                    break;
                }
            }
            consulta.Close();
            if (guardado >= 0) {
                // The increment is set in two places: in copia, because the adjustments take their
                // parent key from it, and in the update's parameters, so that the statement
                // reaches the chosen row.
                copia->ParamByName(incremento).setAsInteger(guardado);
                TSQLDataSet &atualiza = m_gravacao.Atualizacao();
                atualiza.ParamByName(incremento).setAsInteger(guardado);
                // Any count but one means that the row just read was not the one updated.
                if (atualiza.ExecSQL() != 1)
                    TGravacaoRegistros::Falha(obj, QStringLiteral("O saldo da apuração já gravado não pôde ser atualizado."));
            } else {
                m_gravacao.Executa(obj, *tabela, 3, *copia);
            }
            // Read from copia on both paths, so a row just inserted also counts as taken for the
            // next balance.
            m_saldosTomados.push_back(copia->ParamByName(incremento).AsInteger());
        });
        m_gravacao.GravaFilhos(*Contexto(), obj, *copia, 4, ajustes, Movimento());
    }
}

// Writes each apuração at level 2 and then its children in three steps, all using the keys in
// copia: the totals, the balances, and the remaining branches. The balances have their own method
// because each must first be matched to a stored row, which the branch lists do not do.
void TImportaBloco8::PersisteSql8545()
{
    if (ImportacaoCancelada())
        return;
    AoSair libera{[&] { esvazia(k8545); }};
    Lista &lista = m_pendentes[k8545];
    if (lista.empty())
        return;
    preparaGravacao();
    static const std::vector<TRamoGravacao> antes{{u"ConsolidacaoCFOP"}, {u"TotEntradasSaidas"}};
    static const std::vector<TRamoGravacao> depois{{u"CaldrimIndustria"},
                                                   {u"CaldrimImportacao"},
                                                   {u"CaldrimImportacaoDECP", {{u"CaldrimImpFaixaAliquota"}}},
                                                   {u"CaldrimCentralDistribuicao"}};
    std::unique_ptr<TParams> copia;
    for (const auto &o : lista) {
        const TRegistroDeclarado &obj = declarado(*o);
        const TParams &pai = pai8500(obj);
        TTabela &tabela = TGravacaoRegistros::TabelaDe(*Contexto(), obj);
        // Stopping here keeps the balances and branches from being written under an apuração that
        // was not stored.
        if (!m_gravacao.Grava(obj, tabela, 2, copia, &pai, Movimento()))
            break;
        m_gravacao.GravaFilhos(*Contexto(), obj, *copia, 3, antes, Movimento());
        gravaSaldos(obj, *copia);
        m_gravacao.GravaFilhos(*Contexto(), obj, *copia, 3, depois, Movimento());
    }
}

} // namespace tavir
