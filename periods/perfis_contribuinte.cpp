// The taxpayer profiles: the covering-row search, the letters of a profile and the STDA profile.

#include "periods/perfis_contribuinte.h"

#include "database/datamodules/dm.h"
#include "database/tabela_auto_incremento.h"
#include "periods/gravacao_p.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

namespace tavir {

using internal::Colunas;
using internal::Gravacao;

namespace {

// Passed to OnErro by both setarPerfilSTDA overloads when the write fails.
const QString kErroSalvar = QStringLiteral("Erro ao salvar um novo perfil");

// Null columns become an invalid QDate or an empty string instead of failing the read.
// linhaQueCobre then rejects such rows, so a profile with an open start or end date covers
// nothing.
std::vector<std::pair<int, TLinhaPerfil>> leLinhas(FbTransaction &tr, int contribuinte)
{
    // The rows in the order they were added, as the profile dataset holds them.
    FbStatement stmt(tr, QStringLiteral("select CODIGO_PERFIL, PERFIL, DATA_INICIAL, DATA_FINAL from PERFIL "
                                        "where CONTRIBUINTE = :C order by CODIGO_PERFIL"));
    stmt.setParameter(QStringLiteral("C"), contribuinte);
    FbResultSet rs = stmt.openCursor(tr);
    std::vector<std::pair<int, TLinhaPerfil>> out;
    while (rs.next()) {
        TLinhaPerfil l;
        l.CODIGO_PERFIL = rs.asInteger(0);
        l.PERFIL = rs.isNull(1) ? QString() : rs.asText(1);
        l.DATA_INICIAL = rs.isNull(2) ? QDate() : rs.asDate(2);
        l.DATA_FINAL = rs.isNull(3) ? QDate() : rs.asDate(3);
        out.emplace_back(l.CODIGO_PERFIL, l);
    }
    return out;
}

// Returns the key of the first covering row, or nullopt. The query runs in the transaction handed
// in, so rows already written by the same command are found before any commit.
std::optional<int> cobre(FbTransaction &tr, int contribuinte, QDate inicio, QDate fim)
{
    std::vector<TLinhaPerfil> linhas;
    for (auto &[k, l] : leLinhas(tr, contribuinte))
        linhas.push_back(l);
    const int i = TOperacoesPerfil::linhaQueCobre(linhas, inicio, fim);
    return i < 0 ? std::nullopt : std::optional<int>(linhas[size_t(i)].CODIGO_PERFIL);
}

// Writes the row: updates the key's row, or inserts it with a new key; returns the key.
int gravaPerfil(TDM &dm, Gravacao &g, std::optional<int> chave, int contribuinte, const Colunas &valores)
{
    // Only an insert uses contribuinte. An update keeps the row's key and leaves its owner alone.
    if (chave) {
        g.atualiza(QStringLiteral("PERFIL"), valores, QStringLiteral("CODIGO_PERFIL"), *chave);
    } else {
        // The new key is stored back in chave, so the stamp and the return value below serve both
        // branches.
        chave = dm.GeradorChaves().NextID(QStringLiteral("PERFIL"), QStringLiteral("CODIGO_PERFIL"));
        Colunas l{{QStringLiteral("CODIGO_PERFIL"), *chave}, {QStringLiteral("CONTRIBUINTE"), contribuinte}};
        l.insert(l.end(), valores.begin(), valores.end());
        g.insere(QStringLiteral("PERFIL"), l);
    }
    // Stamped after the write, because an inserted row exists under this key only from here on.
    internal::carimbaCheckReg(dm, g.tr(), QStringLiteral("PERFIL"), QStringLiteral("CODIGO_PERFIL"), *chave);
    return *chave;
}

// The letters go only into PERFIL; the codes are the same whatever the letters are. The null
// columns are listed explicitly so that updating a covering row clears the values it held.
Colunas colunasSTDA(QDate inicio, QDate fim, const QString &perfil)
{
    return {{QStringLiteral("DATA_INICIAL"), inicio}, {QStringLiteral("DATA_FINAL"), fim}, {QStringLiteral("PERFIL"), perfil},
            {QStringLiteral("COD_BF_ICMS"), 1},       {QStringLiteral("PRF_ISS"), 9},      {QStringLiteral("PRF_ICMS"), 0},
            {QStringLiteral("PRF_RIDF"), FbValue()},  {QStringLiteral("PRF_LMC"), FbValue()}, {QStringLiteral("PRF_RV"), FbValue()},
            {QStringLiteral("PRF_RUDF"), FbValue()},  {QStringLiteral("PRF_RI"), FbValue()}};
}

} // namespace

TOperacoesPerfil::TOperacoesPerfil(TDM &pDM) : m_dm(pDM) {}

// One row must span the whole range, both ends included; adjoining rows are not added together. A
// row of 1 to 31 January covers 10 to 20 January, but 15 January to 15 February is not covered
// even if another row starts on 1 February. The first match in list order wins, and -1 means none.
int TOperacoesPerfil::linhaQueCobre(const std::vector<TLinhaPerfil> &pLinhas, QDate pInicio, QDate pFim)
{
    for (size_t i = 0; i < pLinhas.size(); ++i) {
        const TLinhaPerfil &l = pLinhas[i];
        if (l.DATA_INICIAL.isValid() && l.DATA_FINAL.isValid() && l.DATA_INICIAL <= pInicio && l.DATA_FINAL >= pFim
            && !l.PERFIL.trimmed().isEmpty())
            return int(i);
    }
    return -1;
}

// Turns lower-case profile letters into the ICMS and ISS codes. Accepted are exactly one of f and
// g, or i without either; "fg", "h" alone and an empty text give nullopt. Code 9 marks the side
// that has no letter, and h turns the code of a present side into 0. So "fi" gives ICMS 2, ISS 2;
// "g" gives 1 and 9; "fh" gives 0 and 9; "hi" gives 9 and 0.
std::optional<TFormasPerfil> TOperacoesPerfil::formasDasLetras(const QString &p)
{
    const bool f = p.contains(QLatin1Char('f')), g = p.contains(QLatin1Char('g')), i = p.contains(QLatin1Char('i'));
    const bool h = p.contains(QLatin1Char('h'));
    if (f == g && (f || !i))
        return std::nullopt;
    if (!f && !g)
        return TFormasPerfil{9, h ? 0 : 2};
    const int icms = h ? 0 : (f ? 2 : 1);
    const int iss = i ? (h ? 0 : 2) : 9;
    return TFormasPerfil{icms, iss};
}

// Rebuilds letters from the stored codes, in the order f, g, h, i, or "t" when no code matches. It
// is not an exact inverse of formasDasLetras: "fh" is stored as 0 and 9, which reads back as "h".
QString TOperacoesPerfil::ObterDescricaoPerfil(const FbValue &pPrfIcms, const FbValue &pPrfIss)
{
    // A null or a value that cannot be converted to a number counts as no match, so a bad column
    // drops its letter and does not stop the description.
    const auto vale = [](const FbValue &v, int n) {
        try {
            return !v.isNull() && v.toInt() == n;
        } catch (const TavirError &) {
            return false;
        }
    };
    QString out;
    if (vale(pPrfIcms, 2))
        out += QLatin1Char('f');
    if (vale(pPrfIcms, 1))
        out += QLatin1Char('g');
    // One test for both sides, so h appears once even when ICMS and ISS are both 0.
    if (vale(pPrfIcms, 0) || vale(pPrfIss, 0))
        out += QLatin1Char('h');
    if (vale(pPrfIss, 2))
        out += QLatin1Char('i');
    return out.isEmpty() ? QStringLiteral("t") : out;
}

// The UF is normalised first, so " sp" and "SP" get the same answer; the inscription is passed as
// it is.
bool TOperacoesPerfil::IEFake(const QString &pIE, const QString &pUF)
{
    return TDM::IEFake(pIE, pUF.trimmed().toUpper());
}

// With pIE the search is by inscription, ignoring case, and pChave is not used; with a null pIE it
// is by key. If several taxpayers share an inscription, the lowest key is taken. A null UF comes
// back empty.
std::optional<TOperacoesPerfil::Contribuinte> TOperacoesPerfil::localizaContribuinte(const QString *pIE, int pChave)
{
    FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
    FbStatement stmt(tr, pIE ? QStringLiteral("select CONTRIBUINTE, UF from CONTRIBUINTE where upper(IE) = upper(:V) order by CONTRIBUINTE")
                             : QStringLiteral("select CONTRIBUINTE, UF from CONTRIBUINTE where CONTRIBUINTE = :V"));
    stmt.setParameter(QStringLiteral("V"), pIE ? FbValue(*pIE) : FbValue(pChave));
    FbResultSet rs = stmt.openCursor(tr);
    std::optional<Contribuinte> out;
    if (rs.next())
        out = Contribuinte{rs.asInteger(0), rs.isNull(1) ? QString() : rs.asText(1)};
    rs.close();
    tr.commit();
    return out;
}

void TOperacoesPerfil::reabrePerfis()
{
    // An open dataset still holds the rows read before the write, so it is reopened; one that was
    // closed stays closed.
    for (TClientDataSet *cds : {&m_dm.cdsPerfil, &m_dm.cdsPerfilGrid}) {
        if (!cds->Active())
            continue;
        cds->Close();
        cds->Open();
    }
}

// Checks only that the taxpayer exists and the month is valid; stored profiles are not consulted
// and the answer is "h". On false pPerfilFormatado is left untouched.
bool TOperacoesPerfil::calculaPerfilSTDA(int pContribuinte, const QString &pPeriodoFiscal, QString &pPerfilFormatado)
{
    if (!localizaContribuinte(nullptr, pContribuinte))
        return false;
    bool okMes = false, okAno = false;
    // MMYYYY is split by position: "022024" gives 1 February 2024, while "132024" parses as
    // numbers but yields an invalid date and is refused.
    const QDate inicio(pPeriodoFiscal.mid(2, 4).toInt(&okAno), pPeriodoFiscal.left(2).toInt(&okMes), 1);
    if (!okMes || !okAno || !inicio.isValid())
        return false;
    pPerfilFormatado = QStringLiteral("h");
    return true;
}

// Unlike the overload by key, this one prefers the letters already stored on the row covering the
// range. The flags are reset even when the taxpayer is not found, but the letters are then left as
// they were.
bool TOperacoesPerfil::calculaPerfilSTDA(const QString &pInscEstadual, QDate pDataInicio, QDate pDataFim, TFlagsPerfilSTDA &pFlags,
                                         QString &pPerfilFormatado)
{
    pFlags = TFlagsPerfilSTDA{};
    pFlags.SimplesNacional = true;
    const std::optional<Contribuinte> c = localizaContribuinte(&pInscEstadual, 0);
    if (!c)
        return false;
    FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
    Gravacao g(tr, {});
    const std::optional<int> chave = cobre(tr, c->chave, pDataInicio, pDataFim);
    pPerfilFormatado.clear();
    if (chave)
        pPerfilFormatado =
            g.valor(QStringLiteral("select PERFIL from PERFIL where CODIGO_PERFIL = :K"), {{QStringLiteral("K"), *chave}}).toText();
    tr.commit();
    // Rows with blank letters never count as covering, so "h" is the answer whenever no row spans
    // the range.
    if (pPerfilFormatado.trimmed().isEmpty())
        pPerfilFormatado = QStringLiteral("h");
    return true;
}

// Writes the STDA profile for exactly the given range in the caller's transaction, which the
// caller must commit. A covering row of 1 January to 31 December with a range of March becomes
// three: a copy up to the last day of February, a copy from 1 April, and the original row, same
// key, cut down to March with the STDA values.
int TOperacoesPerfil::gravaPerfilSTDA(Gravacao &g, int pContribuinte, QDate pDataInicio, QDate pDataFim, const QString &pLetras)
{
    const std::optional<int> chave = cobre(g.tr(), pContribuinte, pDataInicio, pDataFim);
    if (chave) {
        // The days of the covering row outside the range keep its values on rows of their own.
        const Colunas linha = g.linha(QStringLiteral("select * from PERFIL where CODIGO_PERFIL = :K"), {{QStringLiteral("K"), *chave}});
        QDate de, ate;
        Colunas copia;
        // The key and the owner are left out because gravaPerfil supplies them for each copy, and
        // CHECKREG because each new row is stamped for itself.
        for (const auto &[coluna, v] : linha) {
            const QString nome = coluna.trimmed().toUpper();
            if (nome == QLatin1String("DATA_INICIAL"))
                de = v.toDate();
            else if (nome == QLatin1String("DATA_FINAL"))
                ate = v.toDate();
            else if (nome != QLatin1String("CODIGO_PERFIL") && nome != QLatin1String("CONTRIBUINTE") && nome != QLatin1String("CHECKREG"))
                copia.emplace_back(nome, v);
        }
        const auto parte = [&](QDate inicio, QDate fim) {
            Colunas l{{QStringLiteral("DATA_INICIAL"), inicio}, {QStringLiteral("DATA_FINAL"), fim}};
            l.insert(l.end(), copia.begin(), copia.end());
            gravaPerfil(m_dm, g, std::nullopt, pContribuinte, l);
        };
        // Strict comparisons here and below: when the row starts or ends on the same day as the
        // range, nothing remains on that side and no copy is written.
        if (de < pDataInicio)
            parte(de, pDataInicio.addDays(-1));
        if (ate > pDataFim)
            parte(pDataFim.addDays(1), ate);
    }
    // Must come after the row was read above, since this update overwrites the dates and values
    // the copies are made from.
    return gravaPerfil(m_dm, g, chave, pContribuinte, colunasSTDA(pDataInicio, pDataFim, pLetras));
}

bool TOperacoesPerfil::setarPerfilSTDA(int pContribuinte, const QString &pPeriodoFiscal, QString &pPerfilFormatado)
{
    // Runs outside the try block, so a database error in this check reaches the caller as an
    // exception, not through OnErro.
    if (!calculaPerfilSTDA(pContribuinte, pPeriodoFiscal, pPerfilFormatado))
        return false;
    // The conversions need no check here, since calculaPerfilSTDA has already refused an invalid
    // month. The range is the full month: "022024" gives 1 to 29 February 2024.
    const QDate inicio(pPeriodoFiscal.mid(2, 4).toInt(), pPeriodoFiscal.left(2).toInt(), 1);
    const QDate fim(inicio.year(), inicio.month(), inicio.daysInMonth());
    try {
        FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Connection);
        Gravacao g(tr, {});
        gravaPerfilSTDA(g, pContribuinte, inicio, fim, pPerfilFormatado);
        tr.commit();
    } catch (const TavirError &) {
        // OnErro is optional; without it the false result is the only sign of the failure. The
        // transaction object has already left scope when this handler runs.
        if (OnErro)
            OnErro(kErroSalvar);
        reabrePerfis();
        return false;
    }
    reabrePerfis();
    return true;
}

// Takes the range as given, not widened to a month. If a row already covers it, that row's letters
// are written back and only the codes beside them are set to the STDA values. pFlags is output
// only and does not affect what is written.
bool TOperacoesPerfil::setarPerfilSTDA(const QString &pInscEstadual, QDate pDataInicio, QDate pDataFim, TFlagsPerfilSTDA &pFlags,
                                          QString &pPerfilFormatado)
{
    if (!calculaPerfilSTDA(pInscEstadual, pDataInicio, pDataFim, pFlags, pPerfilFormatado))
        return false;
    const std::optional<Contribuinte> c = localizaContribuinte(&pInscEstadual, 0);
    try {
        FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Connection);
        Gravacao g(tr, {});
        gravaPerfilSTDA(g, c->chave, pDataInicio, pDataFim, pPerfilFormatado);
        tr.commit();
    } catch (const TavirError &) {
        if (OnErro)
            OnErro(kErroSalvar);
        reabrePerfis();
        return false;
    }
    reabrePerfis();
    return true;
}

// Returns the key of the covering row. It may also write: outside an import, a placeholder
// inscription with no covering row gets one copied from its profile with the lowest key. Nullopt
// means either an unknown taxpayer or no covering row.
std::optional<int> TOperacoesPerfil::localizaRegistroPerfilContribuinte(const QString &pInscEstadual, QDate pDataInicio,
                                                                          QDate pDataFim, bool Importacao)
{
    const std::optional<Contribuinte> c = localizaContribuinte(&pInscEstadual, 0);
    if (!c)
        return std::nullopt;
    std::optional<int> chave;
    bool criou = false;
    {
        // The block ends the transaction before the datasets are reopened below.
        FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Connection);
        Gravacao g(tr, {});
        chave = cobre(tr, c->chave, pDataInicio, pDataFim);
        if (!chave && !Importacao && IEFake(pInscEstadual, c->uf)) {
            // A placeholder inscription gets its first profile again for the range.
            const Colunas primeiro = g.linha(QStringLiteral("select PERFIL, COD_BF_ICMS, PRF_RIDF, PRF_LMC, PRF_RV, PRF_RUDF, PRF_RI, "
                                                            "PRF_ISS, PRF_ICMS from PERFIL where CONTRIBUINTE = :C order by CODIGO_PERFIL"),
                                             {{QStringLiteral("C"), c->chave}});
            if (!primeiro.empty()) {
                Colunas l{{QStringLiteral("DATA_INICIAL"), pDataInicio}, {QStringLiteral("DATA_FINAL"), pDataFim}};
                l.insert(l.end(), primeiro.begin(), primeiro.end());
                gravaPerfil(m_dm, g, std::nullopt, c->chave, l);
                // The search is repeated instead of taking the key from gravaPerfil, so the new
                // row is returned only if it meets the covering rule, non-blank letters included.
                chave = cobre(tr, c->chave, pDataInicio, pDataFim);
                criou = true;
            }
        }
        tr.commit();
    }
    if (criou)
        reabrePerfis();
    return chave;
}

// Works in two steps: the search below may commit a placeholder row of its own, and the second
// transaction then fills in the covering row found or inserts a new one.
void TOperacoesPerfil::adicionarPerfilContribuinte(const QString &pInscEstadual, const QString &pPerfilFormatado, QDate pDataInicio,
                                                      QDate pDataFim, const TIndicadoresPerfil &pInd, bool Importacao)
{
    const std::optional<int> chave = localizaRegistroPerfilContribuinte(pInscEstadual, pDataInicio, pDataFim, Importacao);
    // Looked up again because an empty chave does not tell a missing taxpayer from a missing
    // profile; only the former is an error.
    const std::optional<Contribuinte> c = localizaContribuinte(&pInscEstadual, 0);
    if (!c)
        throw EDatabaseError(QStringLiteral("Contribuinte não encontrado para a inscrição estadual %1.").arg(pInscEstadual));
    FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Connection);
    Gravacao g(tr, {});
    // The indicators are stored inverted here and below: true becomes 0 and false becomes 1.
    Colunas l{{QStringLiteral("DATA_INICIAL"), pDataInicio},
              {QStringLiteral("DATA_FINAL"), pDataFim},
              {QStringLiteral("PERFIL"), pPerfilFormatado},
              {QStringLiteral("COD_BF_ICMS"), pInd.CodBfIcms ? 0 : 1}};
    // Letters without a valid combination, such as "h" alone, leave PRF_ICMS and PRF_ISS out of
    // the columns handed to the write, while PERFIL still receives the letters.
    if (const std::optional<TFormasPerfil> formas = formasDasLetras(pPerfilFormatado)) {
        l.emplace_back(QStringLiteral("PRF_ICMS"), formas->PRF_ICMS);
        l.emplace_back(QStringLiteral("PRF_ISS"), formas->PRF_ISS);
    }
    l.emplace_back(QStringLiteral("PRF_RIDF"), pInd.IndRidf ? 0 : 1);
    l.emplace_back(QStringLiteral("PRF_LMC"), pInd.IndLMC ? 0 : 1);
    l.emplace_back(QStringLiteral("PRF_RV"), pInd.IndRV ? 0 : 1);
    // Fixed at 1; no indicator feeds this column.
    l.emplace_back(QStringLiteral("PRF_RUDF"), 1);
    l.emplace_back(QStringLiteral("PRF_RI"), pInd.IndRI ? 0 : 1);
    gravaPerfil(m_dm, g, chave, c->chave, l);
    // The taxpayer's row checksum is stamped again, as its register does after a profile change.
    internal::carimbaCheckReg(m_dm, tr, QStringLiteral("CONTRIBUINTE"), QStringLiteral("CONTRIBUINTE"), c->chave);
    // The profile and the taxpayer's new stamp are committed together, and the datasets are
    // reopened only afterwards so that they read the stored result.
    tr.commit();
    reabrePerfis();
}

} // namespace tavir
