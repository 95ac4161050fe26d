// The taxpayer's and the period's indicators after an import, from the file's record 0030 and
// from what the period now holds.

#include "reading/indicadores_contribuinte.h"

#include "database/datamodules/dm.h"
#include "periods/gravacao_p.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/format/numbers.h"

#include <utility>
#include <vector>

namespace tavir {

using internal::Colunas;
using internal::Gravacao;

namespace {

// Column names are compared without regard to case and the first match wins. A name the row
// doesn't hold gives a default FbValue instead of an error, so a misspelt column does not show
// itself as a failure here.
FbValue campo(const Colunas &linha, const QString &nome)
{
    for (const auto &[c, v] : linha)
        if (c.compare(nome, Qt::CaseInsensitive) == 0)
            return v;
    return FbValue();
}

// Text made only of blanks counts as empty, so a padded field of the record is left out of the
// updates just like a missing one.
bool vazio(const QString &t)
{
    return t.trimmed().isEmpty();
}

// Every row of a query on a period table, or none when the database lacks the table.
std::vector<Colunas> linhas(FbTransaction &tr, Gravacao &g, const QString &tabela, const QString &sql, int m)
{
    std::vector<Colunas> out;
    // Tested before the statement is built, because Firebird refuses to prepare a query that names
    // an unknown table. For the callers a missing table therefore looks the same as a period with
    // no rows.
    if (!g.temTabela(tabela))
        return out;
    FbStatement stmt(tr, sql);
    // Each query handed to this function must carry the :T000_MOVIMENTO parameter.
    stmt.setParameter(QStringLiteral("T000_MOVIMENTO"), m);
    FbResultSet rs = stmt.openCursor(tr);
    while (rs.next()) {
        Colunas l;
        // Values are kept under the names the cursor reports. The lookups ask for aliases such as
        // IND_PETR, IND_IMUN and CFOP, so an alias changed in a query must be changed in its campo
        // call too.
        for (int i = 0; i < rs.columnCount(); ++i)
            l.emplace_back(rs.columnName(i), rs.value(i));
        out.push_back(std::move(l));
    }
    return out;
}

// No group 0, one group its indicator, more than one 3.
int indicadorPetroleo(const std::vector<Colunas> &grupos)
{
    // The queries group by indicator and keep only values above 0, so the number of groups is the
    // number of different indicators. Rows with 2, 2 form one group and give 2; rows with 1, 1, 2
    // form two groups and give 3.
    if (grupos.empty())
        return 0;
    if (grupos.size() > 1)
        return 3;
    const FbValue v = campo(grupos.front(), QStringLiteral("IND_PETR"));
    return v.isNull() ? 0 : int(v.toInt64());
}

QString cfopMaisFrequente(const std::vector<Colunas> &grupos)
{
    // Relies on the query sorting by COUNT(*) descending, so the front row is the most frequent
    // code. Equal counts have no further sort key, so either may come first. Rows without a CFOP
    // form a group of their own, and when that group leads the answer is "0".
    if (grupos.empty())
        return QStringLiteral("0");
    const FbValue v = campo(grupos.front(), QStringLiteral("CFOP"));
    return v.isNull() ? QStringLiteral("0") : v.toText().trimmed();
}

} // namespace

// Only reads, and does so in the caller's transaction, so rows written there but not yet committed
// are counted.
TIndicadoresPeriodo calculaIndicadoresPeriodo(FbTransaction &pTransacao, int pMovimento)
{
    Gravacao g(pTransacao, {});
    TIndicadoresPeriodo r;
    const auto consulta = [&](const char *tabela, const char *sql) {
        return linhas(pTransacao, g, QLatin1String(tabela), QString::fromUtf8(sql), pMovimento);
    };
    // The T811 row is consulted only when the period has at least one benefit row with a code;
    // otherwise IndQaf keeps its initial value.
    if (!consulta("T107_BENEFICIOFISCAL", "SELECT T107_COD_BF_ICMS FROM T107_BENEFICIOFISCAL WHERE T000_MOVIMENTO = :T000_MOVIMENTO "
                                          "AND T107_COD_BF_ICMS IS NOT NULL")
             .empty()) {
        const std::vector<Colunas> qaf = consulta("T811_QAF", "SELECT T811_IND_GIAF FROM T811_QAF WHERE T000_MOVIMENTO = :T000_MOVIMENTO");
        if (!qaf.empty()) {
            const FbValue giaf = campo(qaf.front(), QStringLiteral("T811_IND_GIAF"));
            const qint64 v = giaf.isNull() ? -1 : giaf.toInt64();
            // Translates the stored flag: 1 stays 1, 0 becomes 2, and anything else gives 0. A
            // null was turned into -1 above so that it ends as 0 and is not taken for a stored 0.
            r.IndQaf = v == 1 ? 1 : (v == 0 ? 2 : 0);
        }
    }
    r.IndPetr = indicadorPetroleo(consulta("T371_LANCNFVALORPARCIAL",
                                           "SELECT T371_IND_PETR IND_PETR, COUNT(*) TOTAL_PETR FROM T371_LANCNFVALORPARCIAL "
                                           "WHERE T000_MOVIMENTO = :T000_MOVIMENTO AND T371_IND_PETR > 0 GROUP BY T371_IND_PETR"));
    // The second table is a fallback and is not combined with the first: indicator 1 in T371 and 2
    // in T379 gives 1, not 3.
    if (r.IndPetr == 0)
        r.IndPetr = indicadorPetroleo(consulta("T379_LANCNFFORNECIMENTOVLPARC",
                                               "SELECT T379_IND_PETR IND_PETR, count(*) TOTAL_PETR FROM T379_LANCNFFORNECIMENTOVLPARC "
                                               "WHERE T000_MOVIMENTO = :T000_MOVIMENTO AND T379_IND_PETR > 0 GROUP BY T379_IND_PETR"));
    const std::vector<Colunas> imun = consulta("T384_ICMSVALORCFOP", "SELECT max(T384_IND_IMUN) IND_IMUN FROM T384_ICMSVALORCFOP "
                                                                     "WHERE T000_MOVIMENTO = :T000_MOVIMENTO");
    // max without GROUP BY returns one row even for a period with no entries, with a null in it.
    // The empty test covers the missing table, the null test the missing entries.
    if (!imun.empty() && !campo(imun.front(), QStringLiteral("IND_IMUN")).isNull())
        r.IndImun = int(campo(imun.front(), QStringLiteral("IND_IMUN")).toInt64());
    r.CfopNfvc = cfopMaisFrequente(consulta("T373_LANCNFVCVALORPARCIAL",
                                            "SELECT T373_CFOP CFOP, COUNT(*) TOTAL FROM T373_LANCNFVCVALORPARCIAL "
                                            "WHERE T000_MOVIMENTO = :T000_MOVIMENTO GROUP BY T373_CFOP ORDER BY COUNT(*) DESC"));
    r.CfopEcf = cfopMaisFrequente(consulta("T377_LANCMRVALORPARCIAL",
                                           "SELECT T377_CFOP CFOP, COUNT(*) TOTAL FROM T377_LANCMRVALORPARCIAL "
                                           "WHERE T000_MOVIMENTO = :T000_MOVIMENTO GROUP BY T377_CFOP ORDER BY COUNT(*) DESC"));
    r.CfopBilhete = cfopMaisFrequente(consulta("T381_LANCBILHETE",
                                               "SELECT T381_CFOP CFOP, COUNT(*) TOTAL FROM T381_LANCBILHETE "
                                               "WHERE T000_MOVIMENTO = :T000_MOVIMENTO GROUP BY T381_CFOP ORDER BY COUNT(*) DESC"));
    return r;
}

void AtualizaIndicadoresContribuinte(TDM &pDM, FbTransaction &pTransacao, int pMovimento, const TReg0030 &pReg0030,
                                     bool pAtualizarContrib, const QString &pInscEstadual)
{
    // Computed once, before any write, and used for both the taxpayer's row and the period's row.
    const TIndicadoresPeriodo ind = calculaIndicadoresPeriodo(pTransacao, pMovimento);
    Gravacao g(pTransacao, {});
    const auto inteiro = [](const QString &t) { return FbValue(qint64(format::strToInt(t.trimmed()))); };

    // The identification row of the period: the record's texts that are not blank.
    const QString t101 = QStringLiteral("T101_IDENTIFICACAO");
    const std::pair<const char *, const QString *> identificacao[] = {
        {"T101_IND_ED", &pReg0030.IND_ED},     {"T101_IND_ARQ", &pReg0030.IND_ARQ},   {"T101_PRF_ISS", &pReg0030.PRF_ISS},
        {"T101_PRF_ICMS", &pReg0030.PRF_ICMS}, {"T101_PRF_RIDF", &pReg0030.PRF_RIDF}, {"T101_PRF_RUDF", &pReg0030.PRF_RUDF},
        {"T101_PRF_LMC", &pReg0030.PRF_LMC},   {"T101_PRF_RV", &pReg0030.PRF_RV},     {"T101_PRF_RI", &pReg0030.PRF_RI},
        {"T101_IND_EC", &pReg0030.IND_EC},     {"T101_IND_ISS", &pReg0030.IND_ISS},   {"T101_IND_RT", &pReg0030.IND_RT},
        {"T101_IND_ICMS", &pReg0030.IND_ICMS}, {"T101_IND_ST", &pReg0030.IND_ST},     {"T101_IND_AT", &pReg0030.IND_AT},
        {"T101_IND_IPI", &pReg0030.IND_IPI},
    };
    Colunas id;
    for (const auto &[coluna, texto] : identificacao)
        if (!vazio(*texto))
            id.emplace_back(QLatin1String(coluna), inteiro(*texto));
    // Kept out of the table above because this column receives the text as it stands, whereas
    // IND_RI of CONTRIBUINTE further down goes through inteiro.
    if (!vazio(pReg0030.IND_RI))
        id.emplace_back(QStringLiteral("T101_IND_RI"), pReg0030.IND_RI);
    // With every field blank there is no column to set, so no update is issued. Columns whose
    // field is blank keep their present value.
    if (!id.empty() && g.temTabela(t101))
        g.atualiza(t101, id, QStringLiteral("T000_MOVIMENTO"), pMovimento);

    // The taxpayer of the file's IE.
    const Colunas contribuinte = g.linha(QStringLiteral("select * from CONTRIBUINTE where upper(IE) = upper(:IE) order by CONTRIBUINTE"),
                                         {{QStringLiteral("IE"), pInscEstadual}});
    // When no taxpayer has this IE the row is empty and this code means nothing; both later uses
    // are guarded by contribuinte.empty().
    FbValue codigo = campo(contribuinte, QStringLiteral("CONTRIBUINTE"));
    if (!contribuinte.empty()) {
        bool indicadoresVazios = true;
        for (const char *nome : {"IND_EC", "IND_ISS", "IND_ICMS", "IND_IPI", "IND_RI", "IND_PETR", "IND_QAF", "IND_ST", "IND_RT",
                                 "IND_AT", "IND_IMUN"})
            if (!campo(contribuinte, QLatin1String(nome)).isNull()) {
                // One filled column is enough, and a stored 0 counts as filled; only null is
                // empty.
                indicadoresVazios = false;
                break;
            }
        // Without pAtualizarContrib only a taxpayer with no indicator at all is written. That
        // write fills IND_QAF, IND_PETR and IND_IMUN, so later calls leave the row alone unless
        // the flag is set.
        if (pAtualizarContrib || indicadoresVazios) {
            Colunas c;
            const std::pair<const char *, const QString *> doRegistro[] = {
                {"IND_EC", &pReg0030.IND_EC}, {"IND_ISS", &pReg0030.IND_ISS}, {"IND_ICMS", &pReg0030.IND_ICMS},
                {"IND_IPI", &pReg0030.IND_IPI}, {"IND_ST", &pReg0030.IND_ST}, {"IND_AT", &pReg0030.IND_AT},
                {"IND_RI", &pReg0030.IND_RI}, {"IND_RT", &pReg0030.IND_RT},
            };
            for (const auto &[coluna, texto] : doRegistro)
                if (!vazio(*texto))
                    c.emplace_back(QLatin1String(coluna), inteiro(*texto));
            // The computed values go in even when they are 0, replacing what the taxpayer had.
            // They also keep the list from being empty, which is why no check is needed before
            // this update.
            c.emplace_back(QStringLiteral("IND_QAF"), ind.IndQaf);
            c.emplace_back(QStringLiteral("IND_PETR"), ind.IndPetr);
            c.emplace_back(QStringLiteral("IND_IMUN"), ind.IndImun);
            c.emplace_back(QStringLiteral("CFOP_PREP_NFVC"), inteiro(ind.CfopNfvc));
            c.emplace_back(QStringLiteral("CFOP_PREP_ECF"), inteiro(ind.CfopEcf));
            c.emplace_back(QStringLiteral("CFOP_PREP_BILHETE"), inteiro(ind.CfopBilhete));
            g.atualiza(QStringLiteral("CONTRIBUINTE"), c, QStringLiteral("CONTRIBUINTE"), codigo);
            internal::carimbaCheckReg(pDM, pTransacao, QStringLiteral("CONTRIBUINTE"), QStringLiteral("CONTRIBUINTE"), codigo);
        }
    }

    // The period row keeps the indicators it has.
    g.executa(QStringLiteral("MOVIMENTO"),
              QStringLiteral("update MOVIMENTO set IND_QAF = coalesce(IND_QAF, :Q), IND_PETR = coalesce(IND_PETR, :P), "
                             "IND_IMUN = coalesce(IND_IMUN, :I) where MOVIMENTO = :M"),
              {{QStringLiteral("Q"), ind.IndQaf}, {QStringLiteral("P"), ind.IndPetr}, {QStringLiteral("I"), ind.IndImun},
               {QStringLiteral("M"), pMovimento}});
    // Runs whether or not a taxpayer was found, and also when coalesce left all three values as
    // they were: an IND_QAF of 2 stays 2, and only a null takes the computed value.
    internal::carimbaCheckReg(pDM, pTransacao, QStringLiteral("MOVIMENTO"), QStringLiteral("MOVIMENTO"), pMovimento);

    // The period's substitute inscriptions into the taxpayer's list, by state.
    if (!pAtualizarContrib || contribuinte.empty())
        return;
    // Reached only with pAtualizarContrib set and a taxpayer found; having empty indicators is not
    // enough here.
    try {
        const QString t121 = QStringLiteral("T121_INSCRICOESSUBSTITUTAS");
        // The order by T001_SEQUENCIAL decides repeated states: with two rows for the same state,
        // the first is inserted or updated and the second overwrites its IE. States the period
        // doesn't mention stay in the taxpayer's list.
        for (const Colunas &l : linhas(pTransacao, g, t121,
                                       QStringLiteral("SELECT * FROM T121_INSCRICOESSUBSTITUTAS WHERE T000_MOVIMENTO = :T000_MOVIMENTO "
                                                      "ORDER BY T001_SEQUENCIAL"),
                                       pMovimento)) {
            const FbValue uf = campo(l, QStringLiteral("T121_UF"));
            const FbValue ie = campo(l, QStringLiteral("T121_IE_ST"));
            const std::vector<FbNamedValue> p{{QStringLiteral("C"), codigo}, {QStringLiteral("UF"), uf}, {QStringLiteral("IE"), ie}};
            // Updates first and inserts only when no row was touched, so a state already listed is
            // not duplicated. Both statements share the same named values.
            if (g.executa(QStringLiteral("INSCRICOESSUBSTITUTAS"),
                          QStringLiteral("update INSCRICOESSUBSTITUTAS set IE_ST = :IE where CONTRIBUINTE = :C and UF = :UF"), p)
                == 0)
                g.executa(QStringLiteral("INSCRICOESSUBSTITUTAS"),
                          QStringLiteral("insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST) values (:C, :UF, :IE)"), p);
        }
    } catch (const TavirError &e) {
        // Puts the failed step in front of the message and raises again, so the caller's
        // transaction still sees a failure.
        throw TavirError(QStringLiteral("Erro na atualização inscrição.\r\nMensagem: ") + e.message());
    }
}

} // namespace tavir
