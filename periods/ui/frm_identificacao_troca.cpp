// The exchange between a period's identification and the taxpayer register: the import that
// overwrites the period's identification, accountant and substitute inscriptions with the
// register's data, and the export that writes the period's data back to the register. Each runs
// in one transaction with every value bound; a failure leaves both sides as they were.

#include "platform/format/mask_text.h"
#include "periods/ui/frm_identificacao.h"

#include "database/datamodules/trabalho_sql.h"
#include "periods/gravacao_p.h"
#include "periods/matriz_obrigatoriedade.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/ui/dialogos.h"

#include <QApplication>

namespace tavir {

namespace {

using internal::Colunas;
using internal::Gravacao;

// Linear search by name, ignoring case; the first match wins. A column that is absent gives the
// same null as a column stored as null, so a misspelled name in a caller raises nothing and simply
// reads as null. A query that found no row yields an empty list, for which every lookup is null;
// the callers test empty() where that difference matters.
FbValue trocaValorDe(const Colunas &pLinha, const char *pNome)
{
    for (const auto &[n, v] : pLinha)
        if (n.compare(QLatin1String(pNome), Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

// A text as the register holds it; a null text is written as an empty text.
FbValue trocaTexto(const Colunas &pLinha, const char *pNome)
{
    const FbValue v = trocaValorDe(pLinha, pNome);
    return v.isNull() ? FbValue(QString()) : FbValue(v.toText());
}

// Null when blank after trimming.
FbValue trocaTextoOuNulo(const Colunas &pLinha, const char *pNome)
{
    const FbValue v = trocaValorDe(pLinha, pNome);
    // Trimming serves only the test. A text that passes is written with its own blanks: "  "
    // becomes null, while " AB " stays " AB ".
    return v.isNull() || v.toText().trimmed().isEmpty() ? FbValue() : FbValue(v.toText());
}

// A number; null when the value is null, blank, not a number or, with pZeroNulo, 0.
FbValue trocaNumero(const Colunas &pLinha, const char *pNome, bool pZeroNulo)
{
    const FbValue v = trocaValorDe(pLinha, pNome);
    if (v.isNull())
        return {};
    bool ok = false;
    // Going through text lets numeric and character columns share one path. The text " 01310100 "
    // gives 1310100, so leading zeros are lost, and "01310-100" does not parse and ends as null,
    // not as an error.
    const qint64 n = v.toText().trimmed().toLongLong(&ok);
    // pZeroNulo decides what a stored 0 means: with true it is dropped to null, with false it is
    // written as 0. The callers choose this for each column, so changing the flag on one changes
    // what the other side receives.
    if (!ok || (pZeroNulo && n == 0))
        return {};
    return FbValue(n);
}

// A number, 0 when the value is null or blank.
FbValue trocaNumeroOuZero(const Colunas &pLinha, const char *pNome)
{
    // Text that is not a number also ends as 0 here, since trocaNumero has already turned it into
    // null.
    const FbValue v = trocaNumero(pLinha, pNome, false);
    return v.isNull() ? FbValue(qint64(0)) : v;
}

// The import and the export both start here, before any write, to go from the period to its
// taxpayer. It raises when the period has no MOVIMENTO row as well as when the row names no
// taxpayer, so the later steps can bind the key without testing it.
int trocaContribuinteDoMovimento(Gravacao &g, int pMovimento)
{
    bool achou = false;
    const FbValue c = g.valor(QStringLiteral("select CONTRIBUINTE from MOVIMENTO where MOVIMENTO = :M"), {{QStringLiteral("M"), pMovimento}},
                              &achou);
    if (!achou || c.isNull())
        throw EDatabaseError(QStringLiteral("Movimento não encontrado."));
    return c.toInt();
}

// The length alone picks the mask: 11 characters, "12345678901", give "123.456.789-01", and 14
// characters, "12345678000195", give "12.345.678/0001-95". Any other length comes back unchanged,
// and the characters are not checked to be digits. Callers trim first, because a padded value
// would miss both lengths.
QString trocaCpfCnpj(const QString &v)
{
    return v.size() == 11 ? QStringLiteral("%1.%2.%3-%4").arg(v.mid(0, 3), v.mid(3, 3), v.mid(6, 3), v.mid(9, 2))
           : v.size() == 14 ? QStringLiteral("%1.%2.%3/%4-%5").arg(v.mid(0, 2), v.mid(2, 3), v.mid(5, 3), v.mid(8, 4), v.mid(12, 2))
                            : v;
}

// " - Período: MM/YYYY - obligation - Finalidade: ... - Conteúdo: ...".
QString trocaRestoDaDescricao(const Colunas &pMovimento)
{
    const QString periodo = trocaValorDe(pMovimento, "PERIODO_FISCAL").toText();
    // The period is cut by position, two characters and then four: "032024" is shown as "03/2024".
    QString s = QStringLiteral(" - Período: ") + periodo.mid(0, 2) + QLatin1Char('/') + periodo.mid(2, 4) + QStringLiteral(" - ");
    const QString obrigatoriedade = trocaValorDe(pMovimento, "OBRIGATORIEDADE").toText().trimmed();
    if (!obrigatoriedade.isEmpty())
        s += TMatrizObrigatoriedade::Descricao(TMatrizObrigatoriedade::ConverteStringToObrigatoriedade(obrigatoriedade));
    const QString finalidade = trocaValorDe(pMovimento, "DOCUMENTO_SUBSTITUTO").toText().trimmed();
    // A code other than 0 or 1, blank included, leaves the label with nothing after it; the
    // content label below works the same way.
    s += QStringLiteral(" - Finalidade: ") + (finalidade == QLatin1String("0")   ? QStringLiteral("Original")
                                              : finalidade == QLatin1String("1") ? QStringLiteral("Substituto")
                                                                                 : QString());
    const QString conteudo = trocaValorDe(pMovimento, "COMMOVIMENTO").toText().trimmed();
    s += QStringLiteral(" - Conteúdo: ") + (conteudo == QLatin1String("0")   ? QStringLiteral("Com dados informados")
                                            : conteudo == QLatin1String("1") ? QStringLiteral("Sem dados informados")
                                                                             : QString());
    return s;
}

// Returns the accountant row only when some field holds a value. The coalesce is needed because a
// comparison with null is never true in SQL, and the trim makes a text of blanks count as empty.
// The four numeric tests ask only for not null, so a stored 0 counts as filled. The import runs
// this next to a plain existence query, which lets it tell a blank row from no row.
const QString trocaKSqlContadorPreenchido = QStringLiteral(
    "select * from CONTADOR where CONTRIBUINTE = :C and ("
    "trim(coalesce(NOME, '')) <> '' or trim(coalesce(CNPJ, '')) <> '' or trim(coalesce(CPF, '')) <> '' or "
    "trim(coalesce(CRC, '')) <> '' or trim(coalesce(UF, '')) <> '' or trim(coalesce(UF_MUN, '')) <> '' or "
    "trim(coalesce(ENDERECO, '')) <> '' or trim(coalesce(NUM, '')) <> '' or trim(coalesce(COMPL, '')) <> '' or "
    "trim(coalesce(BAIRRO, '')) <> '' or trim(coalesce(FONE, '')) <> '' or trim(coalesce(FAX, '')) <> '' or "
    "trim(coalesce(EMAIL, '')) <> '' or COD_ASSIN is not null or COD_MUN is not null or CEP is not null or "
    "CEP_CP is not null or CP is not null)");

// Checks name, COD_ASSIN, CPF and CRC in that order and raises at the first one missing, so the
// user sees one message at a time. An empty list, meaning no accountant row, raises too, since
// every lookup on it is null. The import calls it before writing the accountant; the export does
// not call it.
void trocaValidaContador(const Colunas &k)
{
    if (trocaValorDe(k, "NOME").toText().trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Campo obrigatório - nome do contabilista"));
    if (trocaValorDe(k, "COD_ASSIN").isNull())
        throw EDatabaseError(QStringLiteral("Campo obrigatório - código do assinante do contabilista"));
    if (trocaValorDe(k, "CPF").toText().trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Campo obrigatório - CPF do contabilista"));
    if (trocaValorDe(k, "CRC").toText().trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Campo obrigatório - CRC do contabilista"));
}

} // namespace

// Reads the row without the filled-field filter of the import, so a taxpayer with a blank
// accountant row, or with none, raises here, whereas the import accepts both cases.
void TfrmIdentificacao::validaContadorContribuinte(TDM &pDM, int pContribuinte)
{
    // The transaction has to be opened before the Gravacao, which is built on the connection's
    // current transaction. The other functions here keep the same order.
    trabalho::TTransacao t(pDM.sqlCon);
    Gravacao g(pDM.sqlCon.currentTransaction(), {});
    trocaValidaContador(g.linha(QStringLiteral("select * from CONTADOR where CONTRIBUINTE = :C"), {{QStringLiteral("C"), pContribuinte}}));
    t.confirma();
}

// Builds the text from two rows: the identification gives name, document and state inscription,
// and MOVIMENTO gives the rest. Without an identification the result is empty; without a MOVIMENTO
// row the text ends after the inscription. It opens its own transaction, so after an import it
// must be called once that import has committed.
QString TfrmIdentificacao::textoBarraStatus(TDM &pDM, int pMovimento)
{
    trabalho::TTransacao t(pDM.sqlCon);
    Gravacao g(pDM.sqlCon.currentTransaction(), {});
    const Colunas i = g.linha(QStringLiteral("select T101_NOME_EMPR, T101_CPF, T101_CNPJ, T101_IE, T101_UF from T101_IDENTIFICACAO "
                                             "where T000_MOVIMENTO = :M"),
                              {{QStringLiteral("M"), pMovimento}});
    const Colunas m = g.linha(QStringLiteral("select PERIODO_FISCAL, OBRIGATORIEDADE, DOCUMENTO_SUBSTITUTO, COMMOVIMENTO from MOVIMENTO "
                                             "where MOVIMENTO = :M"),
                              {{QStringLiteral("M"), pMovimento}});
    t.confirma();
    if (i.empty())
        return {};
    QString s = trocaValorDe(i, "T101_NOME_EMPR").toText();
    const QString cpf = trocaValorDe(i, "T101_CPF").toText().trimmed(), cnpj = trocaValorDe(i, "T101_CNPJ").toText().trimmed();
    // CPF wins when both documents are filled. The import sets T101_CPF to null, so right after
    // one the text shows the CNPJ, if there is one.
    if (!cpf.isEmpty())
        s += QStringLiteral(" - CPF: ") + trocaCpfCnpj(cpf);
    else if (!cnpj.isEmpty())
        s += QStringLiteral(" - CNPJ: ") + trocaCpfCnpj(cnpj);
    const QString ie = trocaValorDe(i, "T101_IE").toText();
    s += QStringLiteral(" - IE: ") + format::inscricaoEstadualExibida(trocaValorDe(i, "T101_UF").toText(), ie);
    return s + (m.empty() ? QString() : trocaRestoDaDescricao(m));
}

// Works from the register towards the period: identification, accountant, profile columns, then
// substitute inscriptions. All steps share the transaction opened first, and the commit is the
// last act before returning. An exception in any step, even after the identification has been
// updated, therefore leaves the period as it was.
QStringList TfrmIdentificacao::importaDadosContribuinte(TDM &pDM, int pMovimento)
{
    trabalho::TTransacao transacao(pDM.sqlCon);
    Gravacao g(pDM.sqlCon.currentTransaction(), {});
    const QString M = QStringLiteral("M"), C = QStringLiteral("C");
    const int contribuinte = trocaContribuinteDoMovimento(g, pMovimento);
    const Colunas r = g.linha(QStringLiteral("select * from CONTRIBUINTE where CONTRIBUINTE = :C"), {{C, contribuinte}});
    // Must come before the list below is built: on an empty row trocaTexto would yield empty
    // texts, and the update would blank the identification.
    if (r.empty())
        throw EDatabaseError(QStringLiteral("Contribuinte não encontrado."));

    // 3: the identification row.
    Colunas ident{
        {QStringLiteral("T101_NOME_EMPR"), trocaTexto(r, "NOME_EMPR")},
        {QStringLiteral("T101_CNPJ"), trocaTexto(r, "CNPJ")},
        {QStringLiteral("T101_CPF"), FbValue()},
        {QStringLiteral("T101_UF"), trocaTexto(r, "UF")},
        {QStringLiteral("T101_IE"), trocaTexto(r, "IE")},
        {QStringLiteral("T101_COD_MUN"), trocaNumero(r, "COD_MUN", false)},
        {QStringLiteral("T101_IM"), trocaTexto(r, "IM")},
        {QStringLiteral("T101_SUFRAMA"), trocaTexto(r, "SUFRAMA")},
        {QStringLiteral("T101_PAIS"), trocaTexto(r, "PAIS")},
        {QStringLiteral("T101_FANTASIA"), trocaTexto(r, "FANTASIA")},
        {QStringLiteral("T101_NIRE"), trocaTexto(r, "NIRE")},
        {QStringLiteral("T101_NOME_RESP"), trocaTexto(r, "NOME_RESP")},
        {QStringLiteral("T101_CPF_RESP"), trocaTexto(r, "CPF_RESP")},
        {QStringLiteral("T101_CEP"), trocaNumero(r, "CEP", false)},
        {QStringLiteral("T101_END"), trocaTexto(r, "ENDE")},
        {QStringLiteral("T101_NUM"), trocaTexto(r, "NUM")},
        {QStringLiteral("T101_COMPL"), trocaTexto(r, "COMPL")},
        {QStringLiteral("T101_BAIRRO"), trocaTexto(r, "BAIRRO")},
        {QStringLiteral("T101_CEP_CP"), trocaNumero(r, "CEP_CP", false)},
        {QStringLiteral("T101_CP"), trocaNumero(r, "CP", true)},
        {QStringLiteral("T101_FONE"), trocaTexto(r, "FONE")},
        {QStringLiteral("T101_FAX"), trocaTexto(r, "FAX")},
        {QStringLiteral("T101_EMAIL"), trocaTexto(r, "EMAIL")},
        {QStringLiteral("T101_UF_GR"), trocaTexto(r, "UF_GR")},
        {QStringLiteral("T101_CRED"), trocaTexto(r, "CRED")},
        {QStringLiteral("T101_LFPD"), FbValue(QStringLiteral("LFPD"))},
    };
    // Only the listed columns change. T101_DT_INI and T101_DT_FIN are not among them, so the
    // period keeps its own dates, which the profile step reads further down. T101_CPF is set to
    // null whatever the register holds, and T101_CP is the one number here whose 0 becomes null.
    g.atualiza(QStringLiteral("T101_IDENTIFICACAO"), ident, QStringLiteral("T000_MOVIMENTO"), pMovimento);

    // 6: the accountant, when the register's taxpayer has an accountant row.
    if (g.existe(QStringLiteral("select 1 from CONTADOR where CONTRIBUINTE = :C"), {{C, contribuinte}})) {
        // With a register row present there are three outcomes. If it is blank and the period has
        // an accountant, the period's is deleted; if it is blank and the period has none, nothing
        // happens; if it is filled, the period's accountant is updated or inserted. Without any
        // register row this block is skipped and the period's accountant stays.
        const Colunas k = g.linha(trocaKSqlContadorPreenchido, {{C, contribuinte}});
        const bool temNoPeriodo = g.existe(QStringLiteral("select 1 from T108_CONTABILISTA where T000_MOVIMENTO = :M"), {{M, pMovimento}});
        if (temNoPeriodo && k.empty()) {
            g.executa(QStringLiteral("T108_CONTABILISTA"), QStringLiteral("delete from T108_CONTABILISTA where T000_MOVIMENTO = :M"),
                      {{M, pMovimento}});
        } else if (!k.empty()) {
            // A partly filled accountant stops the whole import: with only FONE filled, the error
            // about the missing name is raised and the identification update above is undone with
            // it.
            trocaValidaContador(k);
            // A 0 in COD_ASSIN, CEP, CEP_CP or CP becomes null, while COD_MUN keeps it. The key
            // columns are left out because the update must not set them; the insert branch adds
            // them.
            Colunas cont{
                {QStringLiteral("T108_NOME"), trocaTextoOuNulo(k, "NOME")},
                {QStringLiteral("T108_COD_ASSIN"), trocaNumero(k, "COD_ASSIN", true)},
                {QStringLiteral("T108_CNPJ"), trocaTexto(k, "CNPJ")},
                {QStringLiteral("T108_CPF"), trocaTexto(k, "CPF")},
                {QStringLiteral("T108_CRC"), trocaTexto(k, "CRC")},
                {QStringLiteral("T108_UF"), trocaTexto(k, "UF")},
                {QStringLiteral("T108_COD_MUN"), trocaNumero(k, "COD_MUN", false)},
                {QStringLiteral("T108_CEP"), trocaNumero(k, "CEP", true)},
                {QStringLiteral("T108_END"), trocaTexto(k, "ENDERECO")},
                {QStringLiteral("T108_NUM"), trocaTexto(k, "NUM")},
                {QStringLiteral("T108_COMPL"), trocaTexto(k, "COMPL")},
                {QStringLiteral("T108_BAIRRO"), trocaTexto(k, "BAIRRO")},
                {QStringLiteral("T108_CEP_CP"), trocaNumero(k, "CEP_CP", true)},
                {QStringLiteral("T108_CP"), trocaNumero(k, "CP", true)},
                {QStringLiteral("T108_FONE"), trocaTexto(k, "FONE")},
                {QStringLiteral("T108_FAX"), trocaTexto(k, "FAX")},
                {QStringLiteral("T108_EMAIL"), trocaTexto(k, "EMAIL")},
            };
            if (temNoPeriodo) {
                g.atualiza(QStringLiteral("T108_CONTABILISTA"), cont, QStringLiteral("T000_MOVIMENTO"), pMovimento);
            } else {
                // This branch runs only when the period has no accountant row, so the sequence
                // number 1 cannot collide with an existing one.
                cont.insert(cont.begin(), {{QStringLiteral("T000_MOVIMENTO"), pMovimento}, {QStringLiteral("T001_SEQUENCIAL"), 1}});
                g.insere(QStringLiteral("T108_CONTABILISTA"), cont);
            }
        }
    }

    // 8: the profile of older databases of DeSTDA periods.
    const Colunas mov = g.linha(QStringLiteral("select OBRIGATORIEDADE from MOVIMENTO where MOVIMENTO = :M"), {{M, pMovimento}});
    // The table is looked for first because a select on a missing CONTROLEVERSAO would raise and
    // undo the import.
    if (trocaValorDe(mov, "OBRIGATORIEDADE").toText().trimmed() == QLatin1String("S") && g.temTabela(QStringLiteral("CONTROLEVERSAO"))) {
        // The ascending order with "first 1" takes the lowest version recorded, not the latest.
        // With rows 1/20 and 1/30 the test below sees 20 and the profile is copied; when the
        // lowest row is 1/28 it is skipped.
        const Colunas v = g.linha(QStringLiteral("select first 1 VERSAO, RELEASEVERSAO from CONTROLEVERSAO order by VERSAO, RELEASEVERSAO"));
        if (!v.empty() && trocaValorDe(v, "VERSAO").toInt() == 1 && trocaValorDe(v, "RELEASEVERSAO").toInt() < 28) {
            const Colunas d = g.linha(QStringLiteral("select T101_DT_INI, T101_DT_FIN from T101_IDENTIFICACAO where T000_MOVIMENTO = :M"),
                                      {{M, pMovimento}});
            // PERFIL is matched below by equality on both dates, so the period's dates pass
            // through AjustaDataPerfil before the query. When no profile has exactly these dates,
            // the T101_PRF columns are left as they are.
            QDate ini = trocaValorDe(d, "T101_DT_INI").toDate(), fim = trocaValorDe(d, "T101_DT_FIN").toDate();
            TDM::AjustaDataPerfil(ini, fim);
            const Colunas p = g.linha(QStringLiteral("select PRF_ISS, PRF_ICMS, PRF_RIDF, PRF_LMC, PRF_RV, PRF_RI from PERFIL where "
                                                     "CONTRIBUINTE = :C and DATA_INICIAL = :I and DATA_FINAL = :F"),
                                      {{C, contribuinte}, {QStringLiteral("I"), ini}, {QStringLiteral("F"), fim}});
            if (!p.empty()) {
                Colunas prf;
                for (const char *n : {"PRF_ISS", "PRF_ICMS", "PRF_RIDF", "PRF_LMC", "PRF_RV", "PRF_RI"}) {
                    const FbValue valor = trocaValorDe(p, n);
                    // PRF_ISS goes to T101_PRF_ISS, and so on for the others. A null stays null
                    // here, unlike in trocaTexto, which would make it an empty text.
                    prf.emplace_back(QStringLiteral("T101_") + QLatin1String(n), valor.isNull() ? valor : FbValue(valor.toText()));
                }
                g.atualiza(QStringLiteral("T101_IDENTIFICACAO"), prf, QStringLiteral("T000_MOVIMENTO"), pMovimento);
            }
        }
    }

    // 9: the substitute inscriptions; the UFs kept because their file was transmitted.
    pDM.ImportarDadosUFsSubstitutas(pMovimento);
    // Filled from what remains after the inscriptions were imported, so the query has to follow
    // that call. If the period still holds MG, RJ and SP and the register has only MG and SP, the
    // list is RJ. The inner block ends the cursor and its statement before the commit.
    QStringList mantidas;
    {
        FbStatement s(g.tr(), QStringLiteral("select T121_UF from T121_INSCRICOESSUBSTITUTAS where T000_MOVIMENTO = :M and T121_UF not in "
                                             "(select UF from INSCRICOESSUBSTITUTAS where CONTRIBUINTE = :C) order by T121_UF"));
        s.setParameter(M, FbValue(pMovimento));
        s.setParameter(C, FbValue(contribuinte));
        FbResultSet rs = s.openCursor(g.tr());
        while (rs.next())
            mantidas.append(rs.asText(0).trimmed());
    }
    transacao.confirma();
    return mantidas;
}

// Works from the period towards the register and, apart from its checks, treats missing data
// differently from the import: null texts of the identification stay null, an absent accountant
// deletes nothing, and substitute inscriptions are only added. The three parts are committed
// together at the end.
void TfrmIdentificacao::exportaParaContribuinte(TDM &pDM, int pMovimento)
{
    trabalho::TTransacao transacao(pDM.sqlCon);
    Gravacao g(pDM.sqlCon.currentTransaction(), {});
    const QString M = QStringLiteral("M"), C = QStringLiteral("C");
    const int contribuinte = trocaContribuinteDoMovimento(g, pMovimento);
    const Colunas i = g.linha(QStringLiteral("select * from T101_IDENTIFICACAO where T000_MOVIMENTO = :M"), {{M, pMovimento}});
    // Without this stop every lookup would be null and the update would wipe the taxpayer's data.
    if (i.empty())
        throw EDatabaseError(QStringLiteral("Identificação do movimento não encontrada."));
    if (!g.existe(QStringLiteral("select 1 from CONTRIBUINTE where CONTRIBUINTE = :C"), {{C, contribuinte}}))
        throw EDatabaseError(QStringLiteral("Contribuinte não encontrado."));

    // 2: the taxpayer row.
    const auto igual = [&i](const char *pNome) { return trocaValorDe(i, (QByteArrayLiteral("T101_") + pNome).constData()); };
    // The register's CPF is always cleared, as the import does with T101_CPF on the other side.
    Colunas reg{{QStringLiteral("NOME_EMPR"), igual("NOME_EMPR")}, {QStringLiteral("CNPJ"), igual("CNPJ")}, {QStringLiteral("CPF"), FbValue()}};
    // These columns bear the same name on both sides apart from the T101_ prefix, so igual("UF")
    // reads T101_UF. A column whose name or conversion differs has its own line below, such as
    // ENDE, which is read from T101_END.
    for (const char *n : {"UF", "IE", "IM", "SUFRAMA", "PAIS", "FANTASIA", "NIRE", "NOME_RESP", "CPF_RESP", "NUM", "COMPL", "BAIRRO", "FONE",
                          "FAX", "UF_GR", "CRED", "EMAIL"})
        reg.emplace_back(QLatin1String(n), igual(n));
    // COD_MUN and CEP are written as 0 when the period has no number, whereas CEP_CP and CP below
    // stay null.
    reg.emplace_back(QStringLiteral("COD_MUN"), trocaNumeroOuZero(i, "T101_COD_MUN"));
    reg.emplace_back(QStringLiteral("CEP"), trocaNumeroOuZero(i, "T101_CEP"));
    reg.emplace_back(QStringLiteral("ENDE"), igual("END"));
    reg.emplace_back(QStringLiteral("CEP_CP"), trocaNumero(i, "T101_CEP_CP", false));
    reg.emplace_back(QStringLiteral("CP"), trocaNumero(i, "T101_CP", false));
    g.atualiza(QStringLiteral("CONTRIBUINTE"), reg, QStringLiteral("CONTRIBUINTE"), contribuinte);
    // Runs after the update and in the same transaction, so it works on the row as just written. A
    // column added to the export has to be set before this call.
    internal::carimbaCheckReg(pDM, g.tr(), QStringLiteral("CONTRIBUINTE"), QStringLiteral("CONTRIBUINTE"), contribuinte);

    // 3: the register's accountant, only when the period has one.
    const Colunas k = g.linha(QStringLiteral("select first 1 * from T108_CONTABILISTA where T000_MOVIMENTO = :M order by T001_SEQUENCIAL"),
                              {{M, pMovimento}});
    // The row is the one with the lowest T001_SEQUENCIAL when the period has several accountants.
    if (!k.empty()) {
        // The number is turned back into text for CONTADOR, which normalizes it: "0123" is written
        // as "123", and blank or non-numeric text becomes null.
        const FbValue codMun = trocaNumero(k, "T108_COD_MUN", false);
        // Fields read with trocaTextoOuNulo lose a blank text to null; NOME, CNPJ, COMPL, FAX and
        // EMAIL are copied exactly as the period holds them.
        Colunas cont{
            {QStringLiteral("NOME"), trocaValorDe(k, "T108_NOME")},
            {QStringLiteral("COD_ASSIN"), trocaNumero(k, "T108_COD_ASSIN", false)},
            {QStringLiteral("CNPJ"), trocaValorDe(k, "T108_CNPJ")},
            {QStringLiteral("CPF"), trocaTextoOuNulo(k, "T108_CPF")},
            {QStringLiteral("CRC"), trocaTextoOuNulo(k, "T108_CRC")},
            {QStringLiteral("UF"), trocaTextoOuNulo(k, "T108_UF")},
            {QStringLiteral("COD_MUN"), codMun.isNull() ? codMun : FbValue(codMun.toText())},
            {QStringLiteral("NUM"), trocaTextoOuNulo(k, "T108_NUM")},
            {QStringLiteral("BAIRRO"), trocaTextoOuNulo(k, "T108_BAIRRO")},
            {QStringLiteral("FONE"), trocaTextoOuNulo(k, "T108_FONE")},
            {QStringLiteral("CEP"), trocaNumero(k, "T108_CEP", false)},
            {QStringLiteral("ENDERECO"), trocaTextoOuNulo(k, "T108_END")},
            {QStringLiteral("COMPL"), trocaValorDe(k, "T108_COMPL")},
            {QStringLiteral("FAX"), trocaValorDe(k, "T108_FAX")},
            {QStringLiteral("EMAIL"), trocaValorDe(k, "T108_EMAIL")},
            {QStringLiteral("CEP_CP"), trocaNumero(k, "T108_CEP_CP", false)},
            {QStringLiteral("CP"), trocaNumero(k, "T108_CP", false)},
        };
        if (g.existe(QStringLiteral("select 1 from CONTADOR where CONTRIBUINTE = :C"), {{C, contribuinte}})) {
            g.atualiza(QStringLiteral("CONTADOR"), cont, QStringLiteral("CONTRIBUINTE"), contribuinte);
        } else {
            // The key is added only for the insert; the update passes it separately as its
            // condition.
            cont.insert(cont.begin(), {QStringLiteral("CONTRIBUINTE"), contribuinte});
            g.insere(QStringLiteral("CONTADOR"), cont);
        }
    }

    // 4: the period's substitute inscriptions of UFs the register lacks; the others stay untouched.
    std::vector<std::pair<QString, FbValue>> novas;
    {
        // Compares by UF alone. With RJ and SP in the period and SP in the register, only RJ is
        // selected, and the register's number for SP stays even when the period's differs.
        FbStatement s(g.tr(), QStringLiteral("select T121_UF, T121_IE_ST from T121_INSCRICOESSUBSTITUTAS t where t.T000_MOVIMENTO = :M and "
                                             "not exists (select 1 from INSCRICOESSUBSTITUTAS r where r.CONTRIBUINTE = :C and "
                                             "r.UF = t.T121_UF) order by T121_UF"));
        s.setParameter(M, FbValue(pMovimento));
        s.setParameter(C, FbValue(contribuinte));
        FbResultSet rs = s.openCursor(g.tr());
        while (rs.next())
            novas.emplace_back(rs.asText(0).trimmed(), rs.value(1));
    }
    // The rows are gathered first and inserted after the cursor is closed, because the select
    // reads the same table that the inserts write to.
    for (const auto &[uf, ie] : novas)
        g.insere(QStringLiteral("INSCRICOESSUBSTITUTAS"),
                 {{QStringLiteral("CONTRIBUINTE"), contribuinte}, {QStringLiteral("UF"), uf}, {QStringLiteral("IE_ST"), ie}});
    transacao.confirma();
}

// Confirms with the user, runs the import and then refreshes what is on screen. While the form is
// editing or bloqueado() holds, the click does nothing and shows no message.
void TfrmIdentificacao::NavItemImportDadosContribClick()
{
    if (editando() || bloqueado())
        return;
    if (MessageBox(this,
                   QStringLiteral("A importação de dados fará com que os dados de Identificação \r\nsejam sobrepostos pelos dados do "
                                  "Contribuinte.\r\n Deseja que os dados de identificação sejam atualizados?"),
                   QStringLiteral("Atualizar Identificação"), TIconeMensagem::Pergunta, TBotoesMensagem::SimNao)
        != TRespostaMensagem::Sim)
        return;
    // Read once, so that the import and the status text refer to the same period.
    const int movimento = m_dm.MovimentoAberto();
    QStringList mantidas;
    try {
        mantidas = importaDadosContribuinte(m_dm, movimento);
    } catch (const TavirError &e) {
        MessageBox(this, e.message(), QStringLiteral("Erro"), TIconeMensagem::Erro);
        // Leaves before any refresh: the failed import changed nothing, so the rows on screen
        // still match the database.
        return;
    }
    // 4, 7: the status text, the form's rows and lists read anew.
    if (BarraStatus())
        BarraStatus()(textoBarraStatus(m_dm, movimento));
    // Comes after the import has committed, so the reopened form reads the new rows.
    reabre();
    // Kept UFs do not make the import a failure: this notice comes first and the success message
    // still follows.
    if (!mantidas.isEmpty())
        MessageBox(this,
                   QStringLiteral("Não foi possível realizar a atualização dos dados de identificação da(s) Uf(s) ") + mantidas.join(QLatin1Char(','))
                       + QStringLiteral(" porque os arquivos já foram transmitidos."),
                   QStringLiteral("TAVIR"), TIconeMensagem::Informacao);
    MessageBox(this, QStringLiteral("Importação de dados realizada com sucesso."), QStringLiteral("TAVIR"), TIconeMensagem::Informacao);
}

// Asks only whether the form is editing, not bloqueado() as the import does; the export writes to
// the register's tables and not to the period's.
void TfrmIdentificacao::NavItemExportParaContribClick()
{
    if (editando())
        return;
    if (MessageBox(this,
                   QStringLiteral("A exportação de dados fará com que os dados do Contribuinte \r\nsejam sobrepostos pelos dados de "
                                  "Identificação.\r\n Deseja que os dados do Contribuinte sejam atualizados?"),
                   QStringLiteral("Atualizar Contribuinte"), TIconeMensagem::Pergunta, TBotoesMensagem::SimNao)
        == TRespostaMensagem::Sim) {
        bool ok = true;
        try {
            exportaParaContribuinte(m_dm, m_dm.MovimentoAberto());
        } catch (const TavirError &) {
            // The user gets a fixed text here, without the exception's own message, which the
            // import does show.
            ok = false;
            MessageBox(this, QStringLiteral("Erro ao atualizar os dados do contribuinte"), QString(), TIconeMensagem::Erro, TBotoesMensagem::Ok);
        }
        if (ok) {
            // The register's shared rows read what was written.
            for (TClientDataSet *cds : {&m_dm.cdsContribuinte, &m_dm.cdsContador, &m_dm.cdsInsSubstituta})
                if (cds->Active() && cds->ChangeCount() == 0) {
                    // Only open datasets without pending changes get here: closing one with
                    // changes would lose them, and a closed one will read the new data when
                    // opened. An error while reopening is swallowed on purpose of this inner try,
                    // since the export is already committed and the success message still applies.
                    try {
                        // Reopening loses the current row, so the taxpayer's key is remembered and
                        // located again. For the other two datasets, or an empty taxpayer list,
                        // the value stays null and no search is made.
                        const FbValue atual = cds == &m_dm.cdsContribuinte && !cds->IsEmpty()
                                                  ? cds->FieldByName(QStringLiteral("CONTRIBUINTE")).Value()
                                                  : FbValue();
                        cds->Close();
                        cds->Open();
                        if (!atual.isNull())
                            cds->Locate(QStringLiteral("CONTRIBUINTE"), atual);
                    } catch (const TavirError &) {
                    }
                }
            MessageBox(this, QStringLiteral("Exportação de dados realizada com sucesso."), QStringLiteral("TAVIR"), TIconeMensagem::Informacao);
        }
    }
    // Reached after a refusal, a failure and a success alike; only the early return for a form in
    // editing skips it.
    habilitaImportacao();
}

} // namespace tavir
