/*
 * Answers two questions about the open period, lists its document sequences and deletes its
 * documents. Each function asks pDM for the open period and filters its SQL by it.
 * ExcluiDocumentosPendentes takes a list of sequences like the one SequenciasPendentes returns,
 * deletes items document by document, then clears the period's remaining rows and commits once at
 * the end.
 */
#include "documents/documentos_pendentes.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/data_set.h"
#include "platform/dataset/field.h"

namespace tavir::documents {

int IndicadorQAF(TDM &pDM)
{
    trabalho::TComando cmd(pDM.sqlCon);
    const FbValue v = cmd.valor(QStringLiteral("select IND_QAF from MOVIMENTO where MOVIMENTO = :M"),
                                {{"M", FbValue(pDM.MovimentoAberto())}});
    // Null gives 0, and so does text that is not a number, because toInt returns 0 when it fails.
    return v.isNull() ? 0 : v.toText().trimmed().toInt();
}

int QuantidadeSubApuracoesIncentivadas(TDM &pDM)
{
    trabalho::TComando cmd(pDM.sqlCon);
    // The exists test counts a T832 row once however many T829 items match it: two rows above 1,
    // one with three items and one with none, give 1.
    const FbValue v = cmd.valor(QStringLiteral(
                                    "select count(*) as QTD_REGISTRO from T832_QAFSUBAPURACAOBENEFICIO s "
                                    "where s.T000_MOVIMENTO = :M and s.T832_IND_AP > 1 and exists (select 1 from "
                                    "T829_QAFITEMINCENTIVADO i where i.T000_MOVIMENTO = s.T000_MOVIMENTO and "
                                    "i.T001_SEQUENCIAL = s.T001_SEQUENCIAL and i.T002_1_INCREMENTO = s.T002_1_INCREMENTO and "
                                    "i.T002_2_INCREMENTO = s.T002_2_INCREMENTO)"),
                                {{"M", FbValue(pDM.MovimentoAberto())}});
    return v.isNull() ? 0 : v.toInt();
}

std::vector<int> SequenciasPendentes(TDM &pDM)
{
    std::vector<int> out;
    trabalho::TComando cmd(pDM.sqlCon);
    cmd.linhas(QStringLiteral("select T000_MOVIMENTO, T001_SEQUENCIAL from T301_DOCNF where T000_MOVIMENTO = :MOVIMENTO "
                              "order by T001_SEQUENCIAL"),
               {{"MOVIMENTO", FbValue(pDM.MovimentoAberto())}},
               [&](const TDataSet &ds) { out.push_back(ds.FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsInteger()); });
    return out;
}

void ExcluiDocumentosPendentes(TDM &pDM, const std::vector<int> &pSequencias, const TProgressoExclusao &pProgresso)
{
    // Read once, so that every delete below targets the same period.
    const FbValue movimento(pDM.MovimentoAberto());
    trabalho::TComando cmd(pDM.sqlCon);
    // Tables of the add-documents road exist only once it ran on this database.
    const bool participantes = !trabalho::nomeConferido(cmd, QStringLiteral("TA02_PARTICIPANTE_PRUMO")).isEmpty();
    const bool naturezas = !trabalho::nomeConferido(cmd, QStringLiteral("TA03_NATUREZAOPERACAO_PRUMO")).isEmpty();
    // Opened after the table checks; the item, document and auxiliary deletes below share this one
    // transaction.
    trabalho::TTransacao t(pDM.sqlCon);
    int feitos = 0;
    for (const int seq : pSequencias) {
        cmd.executa(QStringLiteral("delete from T309_DOCNFITEM where T000_MOVIMENTO = :M and T001_SEQUENCIAL = :S"),
                    {{"M", movimento}, {"S", FbValue(seq)}});
        // Reports a running count starting at 1, after each document's items are deleted but
        // before anything is committed.
        if (pProgresso)
            pProgresso(++feitos);
    }
    // Filters by period alone, not by pSequencias: even with an empty list, all T301_DOCNF rows of
    // the period are deleted. It runs after the loop, so the listed items go before their
    // documents.
    cmd.executa(QStringLiteral("delete from T301_DOCNF where T000_MOVIMENTO = :M"), {{"M", movimento}});
    if (participantes)
        cmd.executa(QStringLiteral("delete from TA02_PARTICIPANTE_PRUMO where T000_MOVIMENTO = :M"), {{"M", movimento}});
    if (naturezas)
        cmd.executa(QStringLiteral("delete from TA03_NATUREZAOPERACAO_PRUMO where T000_MOVIMENTO = :M"), {{"M", movimento}});
    // The deletes become permanent only here, after the last one has succeeded.
    t.confirma();
}

} // namespace tavir::documents
