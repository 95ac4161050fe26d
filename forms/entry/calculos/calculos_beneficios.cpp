/*
 * Keeps a period's sub-apuração 1 as the fallback home of its items: whatever is removed
 * elsewhere, the items are rekeyed to that row before the rows they pointed to are deleted.
 * Removals gather in memory under TRemocoesBeneficio, and confirma writes them in one transaction,
 * while excluiBeneficio writes at once in a transaction of its own. Both take their target from
 * subApuracaoUm and throw when the period has no such row. The remaining functions are plain rules
 * over values, two bulk updates of one statement, and the query texts for the item lists.
 */
#include "forms/entry/calculos/calculos_beneficios.h"

#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/data_set.h"
#include "platform/dataset/field.h"
#include "platform/dataset/sql_connection.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_value.h"

namespace tavir::beneficios {

using trabalho::TComando;
using trabalho::TTransacao;

// The codes come out in ascending order, and with all of 2 to 20 in use the list is empty.
// Duplicates or codes outside the range in pUsados make no difference. With 2 and 5 used, the
// result is 3, 4 and 6 to 20, 17 codes.
QList<int> codigosOferecidos(const QList<int> &pUsados)
{
    QList<int> c;
    for (int i = 2; i <= kMaiorCodigoEscolhido; ++i)
        if (!pUsados.contains(i))
            c << i;
    return c;
}

// Both checks run independently, so two empty fields give two entries, the minimum-ICMS one first.
// An empty list means neither check objects.
QList<std::pair<QString, QString>> criticasBeneficio(bool pIcmsMinimoVazio, bool pTipoVazio)
{
    QList<std::pair<QString, QString>> c;
    if (pIcmsMinimoVazio)
        c.append({QStringLiteral("IND_ICMS_MIN"), QStringLiteral("O ICMS mínimo precisa ser preenchido")});
    if (pTipoVazio)
        c.append({QStringLiteral("IND_BF"), QStringLiteral("O indicador de benefício precisa ser preenchido")});
    return c;
}

bool lancamentoComSubApuracao(TSQLConnection &pConexao, int pMovimento, int pCodigo)
{
    TComando cmd(pConexao);
    // One matching row settles the question, so the query stops at the first.
    return cmd.existe(QStringLiteral("select first 1 1 from T814_QAFLANCITEM where T000_MOVIMENTO = :M and T814_IND_AP = :C"),
                      {{"M", FbValue(pMovimento)}, {"C", FbValue(pCodigo)}});
}

// The limit binds kind 4 alone: it accepts with 0 existing sub-apurações and refuses from 1 on.
// Other kinds accept whatever the count.
bool aceitaNovaSubApuracao(int pTipo, int pSubApuracoes) { return pTipo != kTipoCentroDistribuicao || pSubApuracoes == 0; }

bool podeRemover(int pCodigo) { return pCodigo != 1; }

// pCodigo serves only for the test against code 1; the key decides whether the sub-apuração is
// already in the list. Nothing touches the database here.
std::optional<int> TRemocoesBeneficio::remove(const TChaveSubApuracao &pChave, int pCodigo)
{
    if (!podeRemover(pCodigo) || removida(pChave))
        return std::nullopt;
    // The counter advances only for an accepted removal, so the first gets 21 and the second 22,
    // and a refused call uses up no number. These codes live in memory only: confirma deletes by
    // key and stores none of them.
    const int codigo = m_contador++;
    m_removidas.append({pChave, codigo});
    return codigo;
}

// Compares all four parts of the key, so two sub-apurações of one benefit that differ only in
// Incremento2 count as different.
bool TRemocoesBeneficio::removida(const TChaveSubApuracao &pChave) const
{
    for (const auto &r : m_removidas)
        if (r.first == pChave)
            return true;
    return false;
}

void TRemocoesBeneficio::cancela()
{
    m_removidas.clear();
    // Safe to restart at 21 only because the list was emptied as well; otherwise a new removal
    // could share a code with a pending one.
    m_contador = kPrimeiroCodigoRemovido;
    m_faixasVazias = false;
}

std::optional<TChaveSubApuracao> subApuracaoUm(TSQLConnection &pConexao, int pMovimento)
{
    TComando cmd(pConexao);
    std::optional<TChaveSubApuracao> chave;
    // The column order must match the member order of TChaveSubApuracao, since the fields are read
    // by position below. Without a row the callback leaves the key unset, and the callers turn
    // that into their error.
    cmd.linhas(QStringLiteral("select first 1 T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO "
                              "from T832_QAFSUBAPURACAOBENEFICIO where T000_MOVIMENTO = :M and T832_IND_AP = 1"),
               {{"M", FbValue(pMovimento)}}, [&](const TDataSet &ds) {
                   chave = TChaveSubApuracao{ds.Fields(0).AsInteger(), ds.Fields(1).AsInteger(), ds.Fields(2).AsInteger(),
                                             ds.Fields(3).AsInteger()};
               });
    return chave;
}

// The sequence matters: the benefit's writes, then for each removal the move of its items and the
// delete of its row, then the clean-ups, then the commit. The pending list is cleared last, so an
// exception on the way leaves it intact for another try.
int TRemocoesBeneficio::confirma(TSQLConnection &pConexao, int pMovimento, const std::function<void()> &pAntes)
{
    TComando cmd(pConexao);
    TTransacao transacao(pConexao);
    // The callback is optional, and calling an empty std::function would throw.
    if (pAntes)
        pAntes();
    int movidos = 0;
    if (!m_removidas.isEmpty()) {
        // Looked up after pAntes, so the key reflects what the benefit's own writes left on this
        // connection. It is needed only when there are removals; without any, a period lacking
        // sub-apuração 1 can still be confirmed.
        const std::optional<TChaveSubApuracao> um = subApuracaoUm(pConexao, pMovimento);
        if (!um)
            throw TavirError(QStringLiteral("O movimento não tem a sub-apuração 1 para onde os itens voltam."));
        for (const auto &[chave, codigo] : m_removidas) {
            // The statements bind pMovimento with the other three key parts, so a key from another
            // period could otherwise hit a row of this one that has the same numbers.
            if (chave.Movimento != pMovimento)
                continue;
            // Each item once: the rows of the removed sub-apuração are moved as one statement.
            movidos += int(cmd.executa(QStringLiteral("update T829_QAFITEMINCENTIVADO set T001_SEQUENCIAL = :S1, T002_1_INCREMENTO = :A1, "
                                                      "T002_2_INCREMENTO = :B1 where T000_MOVIMENTO = :M and T001_SEQUENCIAL = :S "
                                                      "and T002_1_INCREMENTO = :A and T002_2_INCREMENTO = :B"),
                                       {{"S1", FbValue(um->Sequencial)},
                                        {"A1", FbValue(um->Incremento1)},
                                        {"B1", FbValue(um->Incremento2)},
                                        {"M", FbValue(pMovimento)},
                                        {"S", FbValue(chave.Sequencial)},
                                        {"A", FbValue(chave.Incremento1)},
                                        {"B", FbValue(chave.Incremento2)}}));
            // Must follow the update above: once the items carry the key of sub-apuração 1, no
            // item of the period refers to this row any more.
            cmd.executa(QStringLiteral("delete from T832_QAFSUBAPURACAOBENEFICIO where T000_MOVIMENTO = :M and T001_SEQUENCIAL = :S "
                                       "and T002_1_INCREMENTO = :A and T002_2_INCREMENTO = :B"),
                        {{"M", FbValue(pMovimento)},
                         {"S", FbValue(chave.Sequencial)},
                         {"A", FbValue(chave.Incremento1)},
                         {"B", FbValue(chave.Incremento2)}});
            (void)codigo;
        }
    }
    // Marks left by an older edit, of this period only.
    cmd.executa(QStringLiteral("delete from T832_QAFSUBAPURACAOBENEFICIO where T000_MOVIMENTO = :M and T832_IND_AP > :C"),
                {{"M", FbValue(pMovimento)}, {"C", FbValue(kMaiorCodigoEscolhido)}});
    // Only rows with all three values null go; one filled value is enough to keep a band row.
    if (m_faixasVazias)
        cmd.executa(QStringLiteral("delete from T822_QAFAPURACAOCALDRIMIMPFA where T000_MOVIMENTO = :M and T822_G3_10 is null "
                                   "and T822_G3_11 is null and T822_G3_12 is null"),
                    {{"M", FbValue(pMovimento)}});
    // Commit comes before cancela: forgetting the removals first would lose them if the commit
    // failed.
    transacao.confirma();
    cancela();
    return movidos;
}

// A benefit is identified by Sequencial and Incremento1 within the period, and its sub-apurações
// add Incremento2. Leaving Incremento2 out of the conditions therefore reaches all of them with
// single statements.
int excluiBeneficio(TSQLConnection &pConexao, int pMovimento, int pSequencial, int pIncremento1)
{
    TComando cmd(pConexao);
    TTransacao transacao(pConexao);
    const std::optional<TChaveSubApuracao> um = subApuracaoUm(pConexao, pMovimento);
    if (!um)
        throw TavirError(QStringLiteral("O movimento não tem a sub-apuração 1 para onde os itens voltam."));
    // Without this check the items would be moved onto a row that the deletes below then remove.
    // It stands before the first write, as does the check for a missing sub-apuração 1.
    if (um->Sequencial == pSequencial && um->Incremento1 == pIncremento1)
        throw TavirError(kMsgBeneficioComSubApuracaoUm);
    const trabalho::Parametros chave = {{"M", FbValue(pMovimento)}, {"S", FbValue(pSequencial)}, {"A", FbValue(pIncremento1)}};
    const int movidos = int(cmd.executa(QStringLiteral("update T829_QAFITEMINCENTIVADO set T001_SEQUENCIAL = :S1, T002_1_INCREMENTO = :A1, "
                                                       "T002_2_INCREMENTO = :B1 where T000_MOVIMENTO = :M and T001_SEQUENCIAL = :S "
                                                       "and T002_1_INCREMENTO = :A"),
                                        {{"S1", FbValue(um->Sequencial)},
                                         {"A1", FbValue(um->Incremento1)},
                                         {"B1", FbValue(um->Incremento2)},
                                         {"M", FbValue(pMovimento)},
                                         {"S", FbValue(pSequencial)},
                                         {"A", FbValue(pIncremento1)}}));
    // Table names cannot be bound as parameters, so they are inserted from this fixed list. The
    // benefit row goes last, after the rows that carry its key.
    for (const char *t : {"T832_QAFSUBAPURACAOBENEFICIO", "T828_QAFAJUSTEBENEFICIO", "T831_QAFBENEFICIOFISCAL"})
        cmd.executa(QStringLiteral("delete from %1 where T000_MOVIMENTO = :M and T001_SEQUENCIAL = :S and T002_1_INCREMENTO = :A")
                        .arg(QLatin1String(t)),
                    chave);
    cmd.executa(QStringLiteral("delete from T832_QAFSUBAPURACAOBENEFICIO where T000_MOVIMENTO = :M and T832_IND_AP > :C"),
                {{"M", FbValue(pMovimento)}, {"C", FbValue(kMaiorCodigoEscolhido)}});
    transacao.confirma();
    return movidos;
}

qint64 esvaziaPercentualNaoIncentivados(TSQLConnection &pConexao, int pMovimento)
{
    TComando cmd(pConexao);
    // Rows already null are filtered out, so the result counts real changes and a second run
    // returns 0.
    return cmd.executa(QStringLiteral("update T829_QAFITEMINCENTIVADO i set i.T829_PCT_BF = null where i.T000_MOVIMENTO = :M "
                                      "and i.T829_PCT_BF is not null and exists (select 1 from T832_QAFSUBAPURACAOBENEFICIO s "
                                      "where s.T000_MOVIMENTO = i.T000_MOVIMENTO and s.T001_SEQUENCIAL = i.T001_SEQUENCIAL "
                                      "and s.T002_1_INCREMENTO = i.T002_1_INCREMENTO and s.T002_2_INCREMENTO = i.T002_2_INCREMENTO "
                                      "and s.T832_IND_AP = 1)"),
                       {{"M", FbValue(pMovimento)}});
}

qint64 copiaUnidadesItensIncentivados(TSQLConnection &pConexao, int pMovimento)
{
    TComando cmd(pConexao);
    // The product "lacks" its NBM/SH or unit also when the period does not register it at all.
    return cmd.executa(QStringLiteral("update T309_DOCNFITEM d set d.T309_UNID = (select first 1 i.T829_UNID from T829_QAFITEMINCENTIVADO i "
                                      "where i.T000_MOVIMENTO = d.T000_MOVIMENTO and i.T829_COD_ITEM = d.T309_COD_ITEM order by "
                                      "i.T001_SEQUENCIAL, i.T002_1_INCREMENTO, i.T002_2_INCREMENTO, i.T002_3_INCREMENTO) "
                                      "where d.T000_MOVIMENTO = :M and exists (select 1 from T829_QAFITEMINCENTIVADO i "
                                      "where i.T000_MOVIMENTO = d.T000_MOVIMENTO and i.T829_COD_ITEM = d.T309_COD_ITEM) "
                                      "and not exists (select 1 from T112_PRODUTO p where p.T000_MOVIMENTO = d.T000_MOVIMENTO "
                                      "and p.T112_COD_ITEM = d.T309_COD_ITEM and p.T112_NBMSH is not null "
                                      "and p.T112_UNID is not null and trim(p.T112_UNID) <> '')"),
                       {{"M", FbValue(pMovimento)}});
}

// Blanks around the filter are dropped but inner ones count: " para " finds "Parafuso", while
// "para fuso" does not.
bool passaFiltroDescricao(const QString &pDescricao, const QString &pFiltro)
{
    const QString f = pFiltro.trimmed();
    return f.isEmpty() || pDescricao.toUpper().contains(f.toUpper());
}

// The condition on t832_ind_ap is never true for null, so a benefit without sub-apurações drops
// out despite the left join. A sub-apuração without items stays, with its item columns null.
// Sorting uses the numeric kind rather than the label, and a kind without a label, such as 2,
// appears as its bare number.
QString sqlItensPorBeneficio(bool pIncentivados)
{
    return QStringLiteral("select case e.t831_ind_bf when 0 then ' 0- Operações não incentivadas' "
                          "when 1 then ' 1- Indústria (crédito presumido)' when 3 then ' 3- Importação (diferimento/crédito presumido)' "
                          "when 4 then ' 4- Central de distribuição (entradas/saídas)' else cast(e.t831_ind_bf as varchar(10)) end as BENEFICIO, "
                          "f.t832_ind_ap, ff.t829_cod_item, ff.t829_descr_item, ff.t829_nbmsh, ff.t829_unid, ff.t829_pct_bf, ff.t829_prz_bf "
                          "from t831_qafbeneficiofiscal e "
                          "left join t832_qafsubapuracaobeneficio f on f.t000_movimento = e.t000_movimento "
                          "and f.t001_sequencial = e.t001_sequencial and f.t002_1_incremento = e.t002_1_incremento "
                          "left join t829_qafitemincentivado ff on ff.t000_movimento = f.t000_movimento "
                          "and ff.t001_sequencial = f.t001_sequencial and ff.t002_1_incremento = f.t002_1_incremento "
                          "and f.t002_2_incremento = ff.t002_2_incremento "
                          "where e.t000_movimento = :t000_movimento and f.t832_ind_ap %1 "
                          "order by e.t831_ind_bf, f.t832_ind_ap, ff.t829_cod_item")
        .arg(pIncentivados ? QStringLiteral("> 1") : QStringLiteral("= 1"));
}

// The inner join needs the full key to match, so an item whose sub-apuração row is absent is left
// out. There is no condition on the code: items of sub-apuração 1 and of the others are listed
// alike.
QString sqlCandidatosIncentivo()
{
    return QStringLiteral("select 0 as CHECKBOX, i.T000_MOVIMENTO, i.T001_SEQUENCIAL, i.T829_COD_ITEM, i.T829_DESCR_ITEM, i.T829_NBMSH, "
                          "i.T829_UNID, i.T829_PCT_BF, i.T829_PRZ_BF from T829_QAFITEMINCENTIVADO i "
                          "join T832_QAFSUBAPURACAOBENEFICIO s on s.T000_MOVIMENTO = i.T000_MOVIMENTO and s.T001_SEQUENCIAL = "
                          "i.T001_SEQUENCIAL and s.T002_1_INCREMENTO = i.T002_1_INCREMENTO and s.T002_2_INCREMENTO = i.T002_2_INCREMENTO "
                          "where i.T000_MOVIMENTO = :t000_MOVIMENTO order by i.T829_COD_ITEM");
}

QString sqlItensOutrasSubApuracoes()
{
    // The sort goes by column position, so it follows the first five columns of
    // T829_QAFITEMINCENTIVADO as the table defines them. Items of sub-apuração 1 are included too.
    return QStringLiteral("select i.*, s.t832_ind_ap from T829_QAFITEMINCENTIVADO i "
                          "join T832_QAFSUBAPURACAOBENEFICIO s on s.T000_MOVIMENTO = i.T000_MOVIMENTO and s.T001_SEQUENCIAL = "
                          "i.T001_SEQUENCIAL and s.T002_1_INCREMENTO = i.T002_1_INCREMENTO and s.T002_2_INCREMENTO = i.T002_2_INCREMENTO "
                          "where i.T000_MOVIMENTO = :t000_MOVIMENTO order by 1, 2, 3, 4, 5");
}

bool beneficiosSomenteLeitura(int pCodBfIcms, int pIndQaf, const QString &pComMovimento, const QString &pObrigatoriedade)
{
    // A pCodBfIcms of 0 or a nonzero pIndQaf leaves the form editable whatever the texts say. With
    // 1 and 0, "1" and "P1" give false, while "0" with "P1" gives true. An empty obligation text
    // or a lowercase "p" does not count as "P", so it gives true as well.
    return pCodBfIcms != 0 && pIndQaf == 0 &&
           (pComMovimento.trimmed() == QLatin1String("0") || pObrigatoriedade.trimmed().left(1) != QLatin1String("P"));
}

} // namespace tavir::beneficios
