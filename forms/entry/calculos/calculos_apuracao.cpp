/*
 * Works out the totals, limits and refusals behind the ICMS and IPI assessment screens. Amounts
 * are whole hundredths, and an empty value stays distinct from zero until a sum reads it. ICMS
 * header fields are read from the data set into a numbered record, the lines of a tab or
 * obligation type are totalled into it, dependent fields are recomputed, and changed fields are
 * written back. Tables tie each tab or type to its codes and SQL filter. Balances use their inputs
 * as they stand, so lines must be totalled first. Dialog settings and lists by state are shared
 * instances that outlive one use.
 */
#include "forms/entry/calculos/calculos_apuracao.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/data_set.h"
#include "platform/dataset/field.h"
#include "platform/firebird/fb_value.h"
#include "platform/format/money.h"

#include <algorithm>

namespace tavir::apuracao {

namespace {

// Both ends are included, and the list is empty when pDe is greater than pAte.
QList<int> faixa(int pDe, int pAte)
{
    QList<int> out;
    for (int c = pDe; c <= pAte; ++c)
        out << c;
    return out;
}

Centavos de(const Valor &pValor) { return pValor.value_or(0); }

//! An amount read from the database (a sum of NUMERIC columns); 0 for null.
Centavos centavosDe(const FbValue &pValor)
{
    if (pValor.isNull())
        return 0;
    // An integer is a count of whole currency units, so 12 becomes 1200 hundredths.
    if (pValor.type() == FbValue::Type::Integer)
        return pValor.toInt64() * 100;
    qint64 c = 0;
    if (pValor.type() == FbValue::Type::Numeric && pValor.toNumeric().rescale(2, c))
        return c;
    // Last resort for other types, and for a numeric that would not rescale: the value goes
    // through its text form, and what still cannot be brought to two places counts as 0.
    FbNumeric n;
    if (FbNumeric::fromText(pValor.toText(), n) && n.rescale(2, c))
        return c;
    return 0;
}

// The comma closes the match, so every entry of a list, the last included, must end in one.
// Entries must also share the width of the text sought: a shorter text would match the tail of a
// longer entry.
bool contem(QStringView pLista, const QString &pTexto) { return pLista.contains(pTexto + QLatin1Char(',')); }

} // namespace

bool codigoNaLista(int pCodigo, QStringView pLista)
{
    // The lists hold three-digit entries. The range check keeps the padded text at exactly that
    // width, so 61 is looked up as "061,".
    if (pCodigo < 0 || pCodigo > 999)
        return false;
    return contem(pLista, QStringLiteral("%1").arg(pCodigo, 3, 10, QLatin1Char('0')));
}

bool codigosAjusteBloqueado(int pCodigo) { return codigoNaLista(pCodigo, kAjustesBloqueados); }

bool codigosObrigacaoBloqueado(int pCodigo) { return codigoNaLista(pCodigo, kObrigacoesBloqueadas); }

// --- ICMS adjustments -------------------------------------------------------------------------

const std::array<TAbaAjusteICMS, 7> &abasAjusteICMS()
{
    // Built on the first call and shared by reference afterwards. Tab n sits at index n - 1. Each
    // entry states its codes twice, as an SQL filter and as number lists, and a change to one has
    // to be made in the other. The number after the title is the header field that receives the
    // tab's total.
    static const std::array<TAbaAjusteICMS, 7> abas = [] {
        std::array<TAbaAjusteICMS, 7> a;
        const QList<int> aba1 = faixa(100, 104) + faixa(106, 115) + QList<int>{199, 600, 602, 603};
        a[0] = {QStringLiteral(" ((T386_COD_AJ >= 100 AND T386_COD_AJ <= 104) OR (T386_COD_AJ >= 106 AND T386_COD_AJ <= 115) "
                               "OR T386_COD_AJ = 199  OR T386_COD_AJ = 600 OR T386_COD_AJ = 602 OR T386_COD_AJ = 603)"),
                QStringLiteral("Outros créditos"), 5, aba1, aba1, aba1, false, false};
        const QList<int> aba2{200, 220, 221, 299, 605};
        a[1] = {QStringLiteral(" (T386_COD_AJ = 200 OR T386_COD_AJ = 220 OR T386_COD_AJ = 221 OR T386_COD_AJ = 299 OR T386_COD_AJ = 605)"),
                QStringLiteral("Estornos de débito"), 6, aba2, aba2, aba2, false, false};
        const QList<int> aba3 = faixa(300, 307) + QList<int>{399, 606};
        a[2] = {QStringLiteral("((T386_COD_AJ >= 300 AND T386_COD_AJ <= 307) OR T386_COD_AJ = 399 OR T386_COD_AJ = 606)"),
                QStringLiteral("Outros débitos"), 10, aba3, aba3, aba3, false, false};
        const QList<int> aba4 = QList<int>{400, 425} + faixa(434, 440) + QList<int>{499, 601, 604};
        a[3] = {QStringLiteral("(T386_COD_AJ = 400 OR T386_COD_AJ = 425 OR (T386_COD_AJ >= 434 AND T386_COD_AJ <= 440) OR "
                               "T386_COD_AJ = 499 OR T386_COD_AJ = 601 OR T386_COD_AJ = 604)"),
                QStringLiteral("Estornos de crédito"), 11, aba4, aba4, aba4, false, false};
        const QList<int> aba5{500, 501, 550, 599};
        a[4] = {QStringLiteral("(T386_COD_AJ = 500 OR T386_COD_AJ = 501 OR T386_COD_AJ = 550 OR T386_COD_AJ = 599)"),
                QStringLiteral("Deduções"), 15, aba5, {500, 550, 599}, aba5, false, false};
        a[5] = {QStringLiteral("(T386_COD_AJ = 060 OR T386_COD_AJ = 201 OR T386_COD_AJ = 580)"), QStringLiteral("ICMS-ST para DV"), 19,
                {60, 201, 580}, {201, 580}, {201, 580}, true, false};
        a[6] = {QStringLiteral(" ((T386_COD_AJ = 061 OR T386_COD_AJ = 210) AND T386_UF_AJ<>'DV')"), QStringLiteral("ICMS-ST para UFs"),
                99, {61, 210}, {210}, {210}, true, true};
        return a;
    }();
    return abas;
}

// These codes reduce the total of their tab, although their lines store a positive amount.
bool codigoSubtraido(int pCodigo) { return pCodigo == 201 || pCodigo == 210 || pCodigo == 580; }

Centavos totalAba(const QList<TLinhaAjuste> &pLinhas)
{
    Centavos total = 0;
    for (const TLinhaAjuste &l : pLinhas)
        total += codigoSubtraido(l.Codigo) ? -l.Valor : l.Valor;
    // Reductions larger than the rest give 0, never a negative total. With code 60 at 1000 and
    // code 201 at 300 the result is 700; with 201 at 1200 it is 0.
    return std::max<Centavos>(total, 0);
}

Centavos valorMaximoAlteracao(const QList<TLinhaAjuste> &pLinhasDaAba, Centavos pValorLinha)
{
    // A reducing line has already been taken off the total, so its own value is added back to find
    // the room it may fill. With code 60 at 1000 and code 201 at 300, the 201 line may grow to 700
    // + 300 = 1000.
    return totalAba(pLinhasDaAba) + pValorLinha;
}

Centavos centavosDoCampo(const TField &pCampo)
{
    return pCampo.IsNull() ? 0 : centavosDe(pCampo.Value());
}

QString campoApuracaoICMS(int pCampo)
{
    // The number is padded to two digits to fit the column names: 8 gives T388_VL_08.
    return pCampo == 99 ? QStringLiteral("T388_VL_99") : QStringLiteral("T388_VL_%1").arg(pCampo, 2, 10, QLatin1Char('0'));
}

TApuracaoICMS leApuracaoICMS(const TDataSet &pCabecalho)
{
    TApuracaoICMS ap;
    // A closed or empty data set yields a fresh record instead of an error. Below, a column that
    // is null or absent is passed over, so null does not turn into 0.
    if (!pCabecalho.Active() || pCabecalho.IsEmpty())
        return ap;
    for (int i = 1; i <= 22; ++i)
        if (TField *f = pCabecalho.FindField(campoApuracaoICMS(i)); f && !f->IsNull())
            ap.VL[size_t(i)] = centavosDoCampo(*f);
    if (TField *f = pCabecalho.FindField(campoApuracaoICMS(99)); f && !f->IsNull())
        ap.VL_99 = centavosDoCampo(*f);
    return ap;
}

void gravaApuracaoICMS(TDataSet &pCabecalho, const TApuracaoICMS &pAp)
{
    // Outside edit and insert states nothing is written and the caller gets no sign of it, so the
    // data set must be put into one of them first.
    if (pCabecalho.State() != TDataSetState::dsEdit && pCabecalho.State() != TDataSetState::dsInsert)
        return;
    const TApuracaoICMS antes = leApuracaoICMS(pCabecalho);
    for (int i = 1; i <= 23; ++i) {
        // The loop runs over fields 1 to 22 and uses its last round for field 99, which lies
        // outside the consecutive range.
        const int n = i == 23 ? 99 : i;
        // Unchanged fields are not assigned. Empty and 0 compare as different, so going from one
        // to the other is still written.
        if (antes.campo(n) == pAp.campo(n))
            continue;
        TField *f = pCabecalho.FindField(campoApuracaoICMS(n));
        if (!f)
            continue;
        // An empty value is stored as null, while a present 0 is stored as 0.00.
        if (const Valor v = pAp.campo(n))
            f->setValue(FbValue::numeric(*v, 2));
        else
            f->Clear();
    }
}

void recalculaVL08(TApuracaoICMS &pAp)
{
    Centavos s = 0;
    for (int i = 1; i <= 7; ++i)
        s += de(pAp.VL[i]);
    // Stored even when it is 0, unlike field 22, which recalculaVL22 empties at zero.
    pAp.VL[8] = s;
}

void recalculaVL12(TApuracaoICMS &pAp) { pAp.VL[12] = de(pAp.VL[9]) + de(pAp.VL[10]) + de(pAp.VL[11]); }

void recalculaVL16(TApuracaoICMS &pAp)
{
    const Centavos v14 = de(pAp.VL[14]), v15 = de(pAp.VL[15]);
    // The excess of 15 over 14 is not carried as a negative balance: the field is emptied. Equal
    // values leave a present 0.
    if (v15 > v14)
        pAp.VL[16].reset();
    else
        pAp.VL[16] = v14 - v15;
}

void atualizaTotalAba(TApuracaoICMS &pAp, int pAba, const QList<TLinhaAjuste> &pLinhasDaAba)
{
    // Tabs count from 1, and a number outside the table is ignored.
    if (pAba < 1 || pAba > 7)
        return;
    Valor &campo = pAp.campo(abasAjusteICMS()[pAba - 1].CampoCabecalho);
    // No lines at all empties the field, whereas lines that cancel out leave a 0.
    if (pLinhasDaAba.isEmpty())
        campo.reset();
    else
        campo = totalAba(pLinhasDaAba);
    // The tab's field is already stored, as the recalculations read it from the record. Tabs 1 and
    // 2 fill fields 5 and 6, which feed 8; tabs 3 and 4 fill 10 and 11, which feed 12; tab 5 fills
    // 15, which feeds 16. Field 22 is not refreshed here, so recalculaVL22 has to follow when 16
    // or 19 changes.
    switch (pAba) {
    case 1:
    case 2:
        recalculaVL08(pAp);
        break;
    case 3:
    case 4:
        recalculaVL12(pAp);
        break;
    case 5:
        recalculaVL16(pAp);
        break;
    default:
        break;
    }
}

QList<int> abasVisiveisICMS(int pMenuCodigo)
{
    // The pairing of menus and tabs has to agree with the menus table in localizaAjusteICMS, or a
    // located adjustment would open a menu that hides its tab. A menu not named here shows all
    // seven tabs.
    switch (pMenuCodigo) {
    case 257:
        return {1, 2};
    case 259:
        return {3, 4};
    case 261:
        return {5};
    case 278:
        return {6, 7};
    default:
        return {1, 2, 3, 4, 5, 6, 7};
    }
}

TConfigDialogoAjuste &TConfigDialogoAjuste::instancia()
{
    // One set of settings serves every use of the dialog, so a limit left by an earlier use still
    // applies until it is set again.
    static TConfigDialogoAjuste config;
    return config;
}

TConfigDialogoAjusteIPI &TConfigDialogoAjusteIPI::instancia()
{
    static TConfigDialogoAjusteIPI config;
    return config;
}

std::optional<QString> recusaConfirmacaoAjuste(const TConfigDialogoAjuste &pConfig, const QString &pUF, Centavos pValor)
{
    // The state is checked before the amount, so with both wrong the user is told about the state.
    // An empty result means accepted, and an amount equal to the maximum passes.
    if (pUF.trimmed().isEmpty())
        return QStringLiteral("Informe a UF");
    if (pConfig.LimitarValor && pValor > pConfig.ValorMaximo)
        return QStringLiteral("Os estornos/deduções não podem ser maior que os débitos/saldos");
    return std::nullopt;
}

std::optional<TRecusa> recusaItemAjuste(int pCodigo, bool pExcluir)
{
    if (!codigosAjusteBloqueado(pCodigo))
        return std::nullopt;
    return TRecusa{pExcluir ? QStringLiteral("Não é permitido excluir este item") : QStringLiteral("Não é permitido alterar este item"), true};
}

std::optional<QString> recusaAjusteBloqueado(int pCodigo, const QString &pPalavra, const QString &pTextoCodigo)
{
    if (!codigosAjusteBloqueado(pCodigo))
        return std::nullopt;
    return QStringLiteral("Não é permitido ") + pPalavra + QStringLiteral(" o registro referente a: ") + pTextoCodigo;
}

TNovoAjuste novoAjuste(int pAba, const TApuracaoICMS &pAp, Centavos pDebitoST)
{
    // Tabs 1 to 5 have no condition here and return the default result. Tabs 6 and 7 need a
    // positive balance, then a debit other than zero, and only then receive that balance as their
    // ceiling.
    TNovoAjuste n;
    const auto info = [](const QString &pTexto) { return TRecusa{pTexto, false}; };
    if (pAba == 7) {
        if (de(pAp.VL_99) <= 0)
            n.Recusa = info(QStringLiteral("Não é possível inserir mais ajustes, não existe saldo devedor de ICMS-ST p/ outros estados. "));
        else if (pDebitoST == 0)
            n.Recusa = info(QStringLiteral("Não é possível inserir mais ajustes (ICMS-ST p/ outros estados). \r\nNão foi registrado Débito "
                                           "para saídas interestaduais, relativo ao ICMS da substituição tributária"));
        else
            n.ValorMaximo = de(pAp.VL_99);
    } else if (pAba == 6) {
        if (de(pAp.VL[19]) <= 0)
            n.Recusa = info(QStringLiteral("Não é possível inserir mais ajustes, não existe saldo devedor de ICMS-ST p/ o Estado. "));
        else if (pDebitoST == 0)
            n.Recusa = info(QStringLiteral("Não é possível inserir mais ajustes (ICMS-ST p/ o Estado). \r\nNão foi registrado Débito para "
                                           "saídas internas, relativo ao ICMS da substituição tributária"));
        else
            n.ValorMaximo = de(pAp.VL[19]);
    }
    return n;
}

TRegraUF regraUF(const QString &pCodigo, const QString &pUF)
{
    TRegraUF r;
    if (pCodigo.isEmpty())
        return r;
    const QString dv = QStringLiteral("DV");
    // Codes are compared as text without leading zeros, so "61" matches and "061" would fall to
    // the last branch. These codes belong to other states, hence a current DV is blanked, and
    // recusaConfirmacaoAjuste refuses a blank state until one is chosen.
    if (pCodigo == u"104" || pCodigo == u"61" || pCodigo == u"210") {
        r.Lista = TListaUFs::TodasMenosDV;
        r.UFEditavel = true;
        r.Habilitado = true;
        if (pUF == dv)
            r.NovaUF = QString();
    } else if (pCodigo == u"799") {
        r.NovaUF = QString();
    } else {
        r.Lista = TListaUFs::Todas;
        // The new state is set only when it differs, so a line already on DV asks for no change.
        if (pUF != dv)
            r.NovaUF = dv;
        r.FocoNoValor = true;
    }
    return r;
}

std::optional<TLocalizacaoAjuste> localizaAjusteICMS(int pCodigo, const QString &pUF)
{
    // Codes 61 and 210 are settled before the search because the filter of tab 7 excludes DV: with
    // DV or no state there is no row to point to.
    if (pCodigo == 61 || pCodigo == 210) {
        if (pUF.trimmed().isEmpty() || pUF == u"DV")
            return std::nullopt;
        return TLocalizacaoAjuste{278, 7};
    }
    // One menu per tab, in the order of tabs 1 to 6. Code 300 is found at index 2, giving menu 259
    // and tab 3.
    static const int menus[] = {257, 257, 259, 259, 261, 278};
    for (int aba = 0; aba < 6; ++aba)
        if (abasAjusteICMS()[aba].Codigos.contains(pCodigo))
            return TLocalizacaoAjuste{menus[aba], aba + 1};
    return std::nullopt;
}

Centavos obtemValorAjusteCodAj(TDM &pDM, int pCodigo, const QString &pUF)
{
    trabalho::TComando cmd(pDM.sqlCon);
    QString sql = QStringLiteral("select sum(T386_VL_AJ) as tot from T386_ICMSAjusteApuracao where T000_MOVIMENTO = :MOVIMENTO "
                                 "and T386_COD_AJ = :CODIGO");
    // Without a state the sum covers all of them. A sum over no rows is null, which centavosDe
    // turns into 0.
    if (pUF.isEmpty())
        return centavosDe(cmd.valor(sql, {{"MOVIMENTO", FbValue(pDM.MovimentoAberto())}, {"CODIGO", FbValue(pCodigo)}}));
    // The column holds two letters: a longer UF matches no row (and would not fit the parameter).
    if (pUF.size() > 2)
        return 0;
    sql += QStringLiteral(" and T386_UF_AJ = :UF");
    return centavosDe(
        cmd.valor(sql, {{"MOVIMENTO", FbValue(pDM.MovimentoAberto())}, {"CODIGO", FbValue(pCodigo)}, {"UF", FbValue(pUF)}}));
}

Centavos TListaValoresUF::valor(const QString &pUF) const
{
    // Amounts are kept as text and parsed at each reading. A state not in the list and a text that
    // does not parse both give 0.
    for (const auto &[uf, texto] : m_itens)
        if (uf == pUF) {
            FbNumeric n;
            qint64 c = 0;
            return FbNumeric::fromText(texto, n) && n.rescale(2, c) ? c : 0;
        }
    return 0;
}

void TListaValoresUF::defineValor(const QString &pUF, Centavos pValor)
{
    const QString texto = format::formatCentavos(u"0.00", pValor);
    // Replaces the amount of a state already listed and does not add to it; a new state goes to
    // the end, so insertion order is kept.
    for (auto &item : m_itens)
        if (item.first == pUF) {
            item.second = texto;
            return;
        }
    m_itens.append({pUF, texto});
}

QStringList TListaValoresUF::texto() const
{
    QStringList out;
    for (const auto &[uf, valor] : m_itens)
        out << uf + QLatin1Char('=') + valor;
    return out;
}

TValoresUF &TValoresUF::instancia()
{
    static TValoresUF lista;
    return lista;
}

void TValoresUF::carregaLista(const QList<TLinhaAjuste> &pLinhas)
{
    limpaLista();
    // Code 210 goes in negated because it reduces what code 61 put under the same state, matching
    // the sign used by totalAba.
    for (const TLinhaAjuste &l : pLinhas)
        add(l.UF, l.Codigo == 210 ? -l.Valor : l.Valor);
}

void TValoresUF::carregaLista(TDataSet &pAjustes)
{
    QList<TLinhaAjuste> linhas;
    // The walk moves the caller's data set and leaves it past its last row. When the data set is
    // closed, the list still ends up emptied.
    if (pAjustes.Active())
        for (pAjustes.First(); !pAjustes.Eof(); pAjustes.Next())
            linhas.append({pAjustes.FieldByName(QStringLiteral("T386_COD_AJ")).AsInteger(),
                           centavosDe(pAjustes.FieldByName(QStringLiteral("T386_VL_AJ")).Value()),
                           pAjustes.FieldByName(QStringLiteral("T386_UF_AJ")).AsString()});
    carregaLista(linhas);
}

// --- ICMS obligations -------------------------------------------------------------------------

const std::array<TTipoObrigacao, 7> &tiposObrigacaoICMS()
{
    // Types count from 0, unlike the tabs, and the index is the pTipo that recusaItemObrigacao and
    // novaObrigacao test. Revenue codes stay text because their leading zeros matter.
    static const std::array<TTipoObrigacao, 7> tipos = [] {
        const auto l = [](const char *p) { return QString::fromLatin1(p).split(QLatin1Char(',')); };
        std::array<TTipoObrigacao, 7> t;
        t[0] = {QStringLiteral("ICMS normal"), QStringLiteral(" T387_UF_OR='DV' AND (T387_COD_OR = 800) "), {800}, l("0051"), false};
        t[1] = {QStringLiteral("ICMS-ST p/ entradas"), QStringLiteral(" T387_UF_OR='DV' AND (T387_COD_OR = 801) "), {801},
                l("0094,0728"), false};
        t[2] = {QStringLiteral("ICMS-AT p/ entradas"), QStringLiteral(" T387_UF_OR='DV' AND (T387_COD_OR = 802) "), {802},
                l("0086,0574,0582,0906,1006"), false};
        t[3] = {QStringLiteral("ICMS-ST p/ o Estado"), QStringLiteral(" T387_UF_OR='DV' AND (T387_COD_OR = 803) "), {803}, l("0116"), false};
        t[4] = {QStringLiteral("ICMS da importação"), QStringLiteral(" T387_UF_OR='DV' AND (T387_COD_OR = 804) "), {804}, l("0175"), false};
        t[5] = {QStringLiteral("Outras obrigações"),
                QStringLiteral(" T387_UF_OR='DV' AND ((T387_COD_OR = 810) OR(T387_COD_OR = 820) OR (T387_COD_OR = 850) OR "
                               "(T387_COD_OR = 851) OR (T387_COD_OR = 879)OR(T387_COD_OR = 811)OR(T387_COD_OR = 813)  ) "),
                {810, 811, 813, 820, 850, 851, 879},
                l("0051,0612,1073,0990,0434,0426,0469,0590,0639,0701,0710,0973,1081,0116,0094,0728,0086,0175,0574,0582,0906,1006"), false};
        t[6] = {QStringLiteral("ICMS-ST p/ o outro estado"), QStringLiteral(" (T387_UF_OR<>'DV') AND (T387_COD_OR = 890) "), {890}, {}, true};
        return t;
    }();
    return tipos;
}

// The codes of type 5 without 850 and 851.
QList<int> obrigacoesOutrasEditaveis() { return {810, 811, 813, 820, 879}; }

void atualizaObrigacoes(TApuracaoICMS &pAp, const QList<TLinhaObrigacao> &pLinhas)
{
    static const QString receitas18 = QStringLiteral("0086,0582,0574,0906,1006,");
    static const QString receitas20 = QStringLiteral("0175,");
    static const QString obrigacoes21 = QStringLiteral("810,820,850,851,879,811,813,");
    static const QString receitas21 =
        QStringLiteral("0051,0612,1073,0990,0434,0426,0469,0574,0590,0639,0701,0710,0973,1081,0116,0094,0728,");
    Centavos s18 = 0, s20 = 0, s21 = 0;
    for (const TLinhaObrigacao &l : pLinhas) {
        // An empty revenue code would be searched for as a lone comma, which every list contains,
        // so such a line would be counted by mistake.
        if (l.CodRec.isEmpty())
            continue;
        // Obligation and revenue code must both fit, and a line enters at most one sum. Code 802
        // with 0574 goes to field 18, while 810 with 0574 goes to field 21; a pair that fits
        // nowhere is left out.
        if (l.CodOR == 802 && contem(receitas18, l.CodRec))
            s18 += l.Valor;
        else if (l.CodOR == 804 && contem(receitas20, l.CodRec))
            s20 += l.Valor;
        else if (codigoNaLista(l.CodOR, obrigacoes21) && contem(receitas21, l.CodRec))
            s21 += l.Valor;
    }
    // A sum that is not positive empties the field. All three fields are rewritten on each call,
    // so amounts from removed lines do not linger.
    const auto guarda = [](Valor &pCampo, Centavos pSoma) { pCampo = pSoma > 0 ? Valor(pSoma) : std::nullopt; };
    guarda(pAp.VL[18], s18);
    guarda(pAp.VL[20], s20);
    guarda(pAp.VL[21], s21);
}

void recalculaVL22(TApuracaoICMS &pAp)
{
    Centavos s = 0;
    // Fields 18, 20 and 21 come from atualizaObrigacoes and 16 from recalculaVL16, so both have to
    // run before this sum.
    for (int i = 16; i <= 21; ++i)
        s += de(pAp.VL[i]);
    pAp.VL[22] = s == 0 ? std::nullopt : Valor(s);
}

std::optional<TPassoReceita> passoReceita(int pCodOR)
{
    const auto l = [](const char *p) { return QString::fromLatin1(p).split(QLatin1Char(',')); };
    switch (pCodOR) {
    case 810:
        // The second value repeats the revenue code where there is a single choice and is empty
        // where the user has several to pick from.
        return TPassoReceita{l("0051"), QStringLiteral("0051")};
    case 811:
        return TPassoReceita{l("0094,0728"), QString()};
    case 813:
        return TPassoReceita{l("0116"), QStringLiteral("0116")};
    case 820:
        return TPassoReceita{l("0612,1073"), QString()};
    case 850:
    case 851:
        return TPassoReceita{l("0990"), QStringLiteral("0990")};
    case 879:
        return TPassoReceita{l("0434,0426,0469,0590,0639,0701,0710,0973,1081,0086,0175,0574,0582,0906,1006,0990"), QString()};
    default:
        return std::nullopt;
    }
}

std::optional<TRecusa> recusaItemObrigacao(int pTipo, int pCodOR, bool pExcluir)
{
    // Type 6 is closed to changes whatever its code; the other types depend on the code alone.
    if (pTipo != 6 && !codigosObrigacaoBloqueado(pCodOR))
        return std::nullopt;
    return TRecusa{pExcluir ? QStringLiteral("Não é permitido excluir este item") : QStringLiteral("Não é permitido alterar este item"), true};
}

TNovaObrigacao novaObrigacao(int pTipo, int pCodORAtual, const TApuracaoICMS &pAp)
{
    TNovaObrigacao n;
    // Type 5 may take a new line even when the current one has a blocked code, since the new line
    // can have another code. Type 6 never accepts one.
    if (pTipo != 5 && (pTipo == 6 || codigosObrigacaoBloqueado(pCodORAtual))) {
        n.Recusa = TRecusa{QStringLiteral("Não é possível inserir ajustes"), true};
        return n;
    }
    if (pTipo == 1) {
        if (de(pAp.VL[17]) == 0) {
            n.Recusa = TRecusa{QStringLiteral("Não é possível inserir mais ajustes, não existe saldo devedor de ICMS-ST p/entradas. "), false};
            return n;
        }
        // The ceiling is the balance of field 17, which recusaConfirmacaoObrigacao can enforce
        // once it is passed to the dialog settings.
        n.LimitarValor = true;
        n.ValorMaximo = de(pAp.VL[17]);
    }
    // Type 0 needs a balance in field 16 but gets no ceiling. When 15 exceeds 14, recalculaVL16
    // has emptied that field, which reads as 0 and is refused here.
    if (pTipo == 0 && de(pAp.VL[16]) == 0)
        n.Recusa = TRecusa{QStringLiteral("Não é possível inserir ajustes, não existe saldo ICMS normal. "), false};
    return n;
}

TConfigDialogoObrigacao &TConfigDialogoObrigacao::instancia()
{
    static TConfigDialogoObrigacao config;
    return config;
}

std::optional<QString> recusaConfirmacaoObrigacao(const TConfigDialogoObrigacao &pConfig, Centavos pValor)
{
    // An amount equal to the maximum is accepted, and without LimitarValor the maximum is not
    // looked at.
    if (pConfig.LimitarValor && pValor > pConfig.ValorMaximo)
        return QStringLiteral("Valor ultrapassa o valor máximo permitido");
    return std::nullopt;
}

TListaOR &TListaOR::getInstance()
{
    static TListaOR lista;
    return lista;
}

void TListaOR::carregaLista(TDM &pDM, bool pAjustes)
{
    limpaLista();
    trabalho::TComando cmd(pDM.sqlCon);
    const QString sql = pAjustes ? QStringLiteral("select T386_UF_AJ, T386_VL_AJ from T386_ICMSAjusteApuracao where T000_MOVIMENTO = "
                                                  ":MOVIMENTO and T386_COD_AJ = 210 and T386_UF_AJ <> 'DV'")
                                 : QStringLiteral("select T387_UF_OR, T387_VL_ICMS_REC from T387_ICMSObrigacaoRecolher where "
                                                  "T000_MOVIMENTO = :MOVIMENTO and T387_COD_OR = 890");
    // Columns are read by position, so both queries must return the state first and the amount
    // second.
    cmd.linhas(sql, {{"MOVIMENTO", FbValue(pDM.MovimentoAberto())}},
               [this](const TDataSet &ds) { defineValor(ds.Fields(0).AsString(), centavosDe(ds.Fields(1).Value())); });
    // The loop walks a copy because defineValor writes to the list itself.
    const QList<std::pair<QString, QString>> antes = itens();
    for (const auto &item : antes)
        defineValor(item.first, valor(item.first) + obtemValorAjusteCodAj(pDM, 210, item.first));
}

// --- IPI ---------------------------------------------------------------------------------------

const std::array<TAbaAjusteIPI, 5> &abasAjusteIPI()
{
    // Tab n is at index n - 1, and the last flag tells atualizaTotalAbaIPI which side to
    // recompute. Tab 6 of abasVisiveisIPI has no entry, as it totals no adjustment codes here.
    static const std::array<TAbaAjusteIPI, 5> abas{{
        {QStringLiteral(" (T394_COD_AJ = 001) "), {1}, QStringLiteral("Estornos de débito"), 4, true},
        {QStringLiteral(" (T394_COD_AJ = 002 OR T394_COD_AJ = 010 OR T394_COD_AJ = 011 OR T394_COD_AJ = 012 OR T394_COD_AJ = 013 OR "
                        "T394_COD_AJ = 019 OR T394_COD_AJ = 098 OR T394_COD_AJ = 099) "),
         {2, 10, 11, 12, 13, 19, 98, 99}, QStringLiteral("Outros créditos"), 5, true},
        {QStringLiteral(" (T394_COD_AJ = 101 OR T394_COD_AJ = 102) "), {101, 102}, QStringLiteral("Estornos de crédito"), 10, false},
        {QStringLiteral(" (T394_COD_AJ = 103) "), {103}, QStringLiteral("Ressarcimentos de crédito"), 11, false},
        {QStringLiteral(" (T394_COD_AJ = 199) "), {199}, QStringLiteral("Outros débitos"), 12, false},
    }};
    return abas;
}

void passoSaldoIPI(TApuracaoIPI &pAp)
{
    const Centavos s = de(pAp.VL[6]) + de(pAp.VL[7]);
    const Centavos debito = de(pAp.VL[13]);
    // The credit total follows the sum always: a total that falls to zero is cleared, not kept.
    pAp.VL[8] = s > 0 ? Valor(s) : std::nullopt;
    // Just one of fields 16 and 17 holds a value afterwards. With 6 at 300, 7 at 200 and 13 at
    // 800, field 8 becomes 500, 16 becomes 300 and 17 is emptied. A tie leaves 0 in 17.
    if (debito > s) {
        pAp.VL[16] = debito - s;
        pAp.VL[17].reset();
    } else {
        pAp.VL[17] = s - debito;
        pAp.VL[16].reset();
    }
}

void recalculaCreditosIPI(TApuracaoIPI &pAp)
{
    Centavos s = 0;
    for (int i = 1; i <= 5; ++i)
        s += de(pAp.VL[i]);
    // Stored before the balance step, which reads field 6 from the record.
    pAp.VL[6] = s;
    passoSaldoIPI(pAp);
}

void recalculaDebitosIPI(TApuracaoIPI &pAp)
{
    // As on the credit side, the total must be in place before the balance is drawn from it.
    pAp.VL[13] = de(pAp.VL[9]) + de(pAp.VL[10]) + de(pAp.VL[11]) + de(pAp.VL[12]);
    passoSaldoIPI(pAp);
}

void atualizaTotalAbaIPI(TApuracaoIPI &pAp, int pAba, const QList<Centavos> &pValores)
{
    if (pAba < 1 || pAba > 5)
        return;
    const TAbaAjusteIPI &aba = abasAjusteIPI()[pAba - 1];
    Valor &campo = pAp.VL.at(aba.CampoCabecalho);
    // No values empties the field, while values adding up to zero store 0.
    if (pValores.isEmpty()) {
        campo.reset();
    } else {
        Centavos s = 0;
        for (Centavos v : pValores)
            s += v;
        campo = s;
    }
    // One side is enough, since both paths end in passoSaldoIPI. Tab 2 with 1000 and 500 puts 1500
    // in field 5, then refreshes 6, 8 and the balance.
    if (aba.Credito)
        recalculaCreditosIPI(pAp);
    else
        recalculaDebitosIPI(pAp);
}

QList<int> abasVisiveisIPI(int pMenuCodigo)
{
    switch (pMenuCodigo) {
    case 251:
        return {1, 2};
    case 253:
        return {3, 4, 5};
    case 255:
        // This menu shows no tab, which differs from the default branch, where an unlisted menu
        // shows all six.
        return {};
    case 256:
        return {6};
    default:
        return {1, 2, 3, 4, 5, 6};
    }
}

std::optional<int> menuLocalizaIPI(const QString &pPrimeiroValor)
{
    // Spaces around the value are ignored. The last two options are not in menu order: "3" leads
    // to 256 and "4" to 255. Anything else gives no menu.
    const QString v = pPrimeiroValor.trimmed();
    if (v == u"1")
        return 251;
    if (v == u"2")
        return 253;
    if (v == u"3")
        return 256;
    if (v == u"4")
        return 255;
    return std::nullopt;
}

} // namespace tavir::apuracao
