/*
 * Turns a pending fiscal document and its items into records ready to be saved: a ledger entry,
 * one partial value per CFOP and rate, and the incentive entry with its items. MontaLancamentos
 * builds the whole set from the document, while ReconstroiIncentivo derives just the incentive
 * side from an entry that already exists. Both sort the items first and then walk them, taking
 * rounded shares from a running remainder and settling what is left at the last item. Amounts are
 * integers in millionths, with Int128 products so that a multiplication before a division does not
 * overflow. Keys and the COP lookup come from callbacks, and a key that cannot be had ends the
 * work with TErroLancamento.
 */
#include "documents/lancamentos_nfe.h"

#include "platform/format/decimal_exato.h"

#include <algorithm>

namespace tavir::documents {

namespace {

using i128 = format::Int128;
using format::divideArredondando;
using format::power10;

// n / d (in millionths) rounded half away from zero at `casas` decimals.
TValor arredondaCasas(i128 n, i128 d, int casas)
{
    return format::arredondaRazao(n, d, casas, kCasasValor);
}

TValor ou0(const TValorOpc &v)
{
    return v.value_or(0);
}

// Null when 0.
TValorOpc naoZero(TValor v)
{
    return v == 0 ? TValorOpc() : TValorOpc(v);
}

// The sum of a column over the items, null when every item's value is null (as SUM gives it).
TValorOpc soma(const std::vector<TItemPendente> &itens, TValorOpc TItemPendente::*campo)
{
    // Starts as null, so an empty list gives null as well, while a single item holding 0 is enough
    // to give 0.
    TValorOpc total;
    for (const TItemPendente &i : itens)
        if (i.*campo)
            total = total.value_or(0) + *(i.*campo);
    return total;
}

// Cuts spaces alone, not tabs or other blanks. A null series stays null, but one made of spaces
// becomes a present, empty string.
std::optional<QString> semBrancosNasPontas(const std::optional<QString> &s)
{
    if (!s)
        return s;
    qsizetype ini = 0, fim = s->size();
    while (ini < fim && s->at(ini) == QChar(u' '))
        ++ini;
    while (fim > ini && s->at(fim - 1) == QChar(u' '))
        --fim;
    return s->mid(ini, fim - ini);
}

// A null code answers false, so a document without a situation code still qualifies for the
// incentive.
bool situacaoSemIncentivo(const std::optional<int> &codSit)
{
    if (!codSit)
        return false;
    const int c = *codSit;
    return c == 80 || c == 81 || c == 90 || c == 91 || c == 99;
}

// The share as an exact fraction n / d (in millionths).
struct Fracao
{
    i128 n = 0;
    i128 d = 1;
};

// Kept as a fraction so that the caller rounds once, at the precision it needs, instead of
// rounding an already rounded quotient. The denominator is above zero in all three returns.
Fracao fracaoRateio(int qtdItens, TValorOpc vlDoc, TValorOpc vlMerc, TValorOpc vlItem, TValorOpc vlDesc)
{
    const TValor doc = ou0(vlDoc), merc = ou0(vlMerc);
    // The document total is spread by the item's gross value (net plus discount) over the goods
    // total: with doc 110, goods 100, item 27 and discount 3, the share is 110 × 30 / 100 = 33.
    if (merc > 0 && doc > 0)
        return {i128(doc) * (i128(ou0(vlItem)) + ou0(vlDesc)), merc};
    // Without a goods total the document is split evenly: 100 over 3 items gives 33.33 each once
    // rounded, and the missing 0.01 is left to the caller's remainder.
    if (qtdItens > 0 && doc > 0)
        return {doc, qtdItens};
    // Without a document total the item's own value stands, and its discount is not added here.
    return {ou0(vlItem), 1};
}

// The group accumulator of one CFOP and rate.
struct Grupo
{
    TValor vlContP = 0, vlOpIssP = 0;
    std::optional<int> cfop;
    TValor aliq = 0;
    TValor bcIcms = 0, icms = 0, bcSt = 0, icmsSt = 0, bcIpi = 0, ipi = 0;
};

// A missing generator and a negative key are treated alike and raise the error; 0 is accepted as a
// key.
int novaChave(int movimento, const TProximaChave &gerador, const QString &tabela, const QString &campo)
{
    const QString nome = tabelaDaChave(movimento, tabela);
    const int k = gerador ? gerador(nome, campo) : -1;
    if (k < 0)
        throw TErroLancamento(QStringLiteral("Não foi possível obter uma nova chave para %1.").arg(nome));
    return k;
}

// Sorting and group breaks must both use this value. A null rate counts as 0, and rates that
// differ past the fourth decimal fall together; comparing raw rates in one of the two places would
// split a group into several rows.
TValor aliquotaDoGrupo(const TItemPendente &i)
{
    return arredonda4(ou0(i.AliqIcms));
}

// The items in the order the posting reads them: by CFOP, then by rate.
void ordenaItens(std::vector<TItemPendente> &itens)
{
    std::stable_sort(itens.begin(), itens.end(), [](const TItemPendente &a, const TItemPendente &b) {
        // A null CFOP sorts before any number, so items without CFOP come first. The sort is
        // stable: items with the same CFOP and rate keep their incoming order, which decides who
        // is last and takes the residue.
        if (a.CFOP != b.CFOP)
            return a.CFOP < b.CFOP;
        return aliquotaDoGrupo(a) < aliquotaDoGrupo(b);
    });
}

// A number's display text: no trailing zeros, a comma before the decimals.
QString textoDoValor(TValor v)
{
    const bool negativo = v < 0;
    const qint64 a = negativo ? -v : v;
    QString t = QString::number(a / power10(kCasasValor));
    // The zero padding keeps the decimal place: 0.05 has the remainder 50000, padded to 050000 and
    // trimmed to 05, giving 0,05. Unpadded it would read 0,5.
    QString dec = QStringLiteral("%1").arg(a % power10(kCasasValor), kCasasValor, 10, QChar(u'0'));
    while (dec.endsWith(QChar(u'0')))
        dec.chop(1);
    if (!dec.isEmpty())
        t += QChar(u',') + dec;
    return negativo ? QChar(u'-') + t : t;
}

// One share of an existing amount: total × parte / todo at two decimals, taken from the
// remainder; the remainder when it is not above the share (null once it is spent).
TValorOpc quinhao(TValor total, TValor parte, TValor todo, TValor &resto)
{
    // The divisor must not be zero; the callers test it before calling. With total 10 and parts of
    // 1 in 3, three calls give 3.33 each and leave 0.01 in resto for the caller to place.
    const TValor v = arredondaCasas(i128(total) * parte, todo, 2);
    if (arredonda2(resto) <= v) {
        if (resto == 0)
            return {};
        const TValor r = resto;
        resto = 0;
        return r;
    }
    resto -= v;
    return v;
}

} // namespace

// The base class gets the text as UTF-8 for what(), while Mensagem keeps the QString for display.
TErroLancamento::TErroLancamento(const QString &pMensagem)
    : std::runtime_error(pMensagem.toStdString())
    , Mensagem(pMensagem)
{
}

// Reads an optional sign, digits and at most one point. Blank text, a comma, a second point or
// text without a digit gives null rather than 0.
TValorOpc valorDeTexto(const QString &pTexto)
{
    const QString t = pTexto.trimmed();
    if (t.isEmpty())
        return {};
    qsizetype i = 0;
    bool negativo = false;
    if (t.at(0) == QChar(u'-') || t.at(0) == QChar(u'+')) {
        negativo = t.at(0) == QChar(u'-');
        ++i;
    }
    i128 inteiro = 0, fracao = 0;
    int casas = 0;
    bool digito = false, ponto = false;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == QChar(u'.') && !ponto) {
            ponto = true;
        } else if (c.isDigit()) {
            digito = true;
            // One digit beyond the stored decimals is kept for rounding; later digits are still
            // checked for validity but do not count.
            if (!ponto)
                inteiro = inteiro * 10 + c.digitValue();
            else if (casas < kCasasValor + 1) {
                fracao = fracao * 10 + c.digitValue();
                ++casas;
            }
        } else {
            return {};
        }
        if (inteiro > i128(power10(18)))
            return {};
    }
    if (!digito)
        return {};
    i128 v = inteiro * power10(kCasasValor);
    // With the extra digit, 0.1234567 arrives as 1234567 and rounds to 123457 millionths; a carry
    // such as 0.9999999 flows into the integer part because the parts are added. Shorter fractions
    // are scaled up: 1.5 becomes 1000000 + 500000. The sign comes last, so both signs round alike.
    if (casas > kCasasValor)
        v += divideArredondando(fracao, 10);
    else
        v += fracao * power10(kCasasValor - casas);
    return TValor(negativo ? -v : v);
}

// The scale does not change: 2.345 goes in as 2345000 and comes out as 2350000, and -2345000 as
// -2350000.
TValor arredonda2(TValor pValor) noexcept
{
    return arredondaCasas(pValor, 1, 2);
}

TValor arredonda4(TValor pValor) noexcept
{
    return arredondaCasas(pValor, 1, 4);
}

// The period is padded to seven digits in front of the table name, so 202401 with T370_LancNF
// gives 0202401T370_LancNF and each period has its own counter name.
QString tabelaDaChave(int pMovimento, const QString &pTabela)
{
    return QStringLiteral("%1").arg(pMovimento, 7, 10, QChar(u'0')) + pTabela;
}

// Answers for VL_CONT in any letter case and gives 0 for other names. The share keeps all its
// decimals here, unlike RateioArredondado, which stops at two.
TValor CalculaCampoRateio(const QString &pNomeCampo, int pQtdItens, TValorOpc pVlDoc, TValorOpc pVlMerc, TValorOpc pVlItem,
                          TValorOpc pVlDesc)
{
    if (pNomeCampo.toUpper() != QLatin1String("VL_CONT"))
        return 0;
    const Fracao f = fracaoRateio(pQtdItens, pVlDoc, pVlMerc, pVlItem, pVlDesc);
    return TValor(divideArredondando(f.n, f.d));
}

TValor RateioArredondado(int pQtdItens, TValorOpc pVlDoc, TValorOpc pVlMerc, TValorOpc pVlItem, TValorOpc pVlDesc)
{
    const Fracao f = fracaoRateio(pQtdItens, pVlDoc, pVlMerc, pVlItem, pVlDesc);
    return arredondaCasas(f.n, f.d, 2);
}

TLancamentosDocumento MontaLancamentos(const TDocumentoPendente &pDoc, std::vector<TItemPendente> pItens,
                                      const TContextoLancamentos &pContexto, const TProximaChave &pChave,
                                      const TCOPDoCFOP &pCOP)
{
    const int movimento = pContexto.Movimento;
    const bool mantem = pContexto.MantemEscrita;
    const auto chave = [&](const QString &tabela, const QString &campo) { return novaChave(movimento, pChave, tabela, campo); };

    TLancamentosDocumento r;
    TLancamentoE020 &e = r.Lancamento;

    // 1. The entry.
    e.Movimento = movimento;
    e.Sequencial = chave(QStringLiteral("T370_LancNF"), QStringLiteral("T001_SEQUENCIAL"));
    e.IndOper = pDoc.IndOper;
    e.IndEmit = pDoc.IndEmit;
    e.CodPart = pDoc.CodPart;
    e.CodMod = pDoc.CodMod;
    e.CodSit = pDoc.CodSit;
    e.Ser = semBrancosNasPontas(pDoc.Ser);
    e.NumDoc = pDoc.NumDoc;
    e.ChvNfe = pDoc.ChvNfe;
    e.DtEmis = pDoc.IndOper == 0 ? pDoc.DtEmis : std::nullopt;
    e.DtDoc = pDoc.DtDoc;
    e.IndPgto = pContexto.PRF_ICMS == QLatin1String("0") ? pDoc.IndPgto : std::nullopt;
    e.VlOpIss = pDoc.VlOpIss;
    e.VlIcmsSt = pDoc.VlIcmsSt;
    e.VlAt = pDoc.VlAt;
    e.CodInfObs = pDoc.CodInfObs;
    // The ST amount goes to one of two fields by the operation, 0 or 1, and just when IndEmit is
    // 0. VlIcmsSt itself is carried over regardless.
    const bool stPositivo = ou0(pDoc.VlIcmsSt) > 0 && pDoc.IndEmit == 0;
    if (stPositivo && pDoc.IndOper == 0)
        e.VlStE = pDoc.VlIcmsSt;
    if (stPositivo && pDoc.IndOper == 1)
        e.VlStS = pDoc.VlIcmsSt;
    if (pContexto.IND_IPI == QLatin1String("0"))
        e.VlIpi = pDoc.VlIpi;
    e.SeqOrigem = mantem ? pDoc.Sequencial : 0;

    // 2. The items' totals over every item.
    e.VlBcIcms = soma(pItens, &TItemPendente::VlBcIcmsI);
    e.VlIcms = soma(pItens, &TItemPendente::VlIcmsI);
    e.VlBcIpi = soma(pItens, &TItemPendente::VlBcIpi);
    const int n = int(pItens.size());
    // The document's own item total wins even when it is 0. The fallback adds discounts back,
    // matching the gross value that the share uses as its numerator.
    const TValor vlItem = pDoc.VlItem ? *pDoc.VlItem : ou0(soma(pItens, &TItemPendente::VlItem)) + ou0(soma(pItens, &TItemPendente::VlDescI));

    // 3. Items by CFOP and rate; the entry's operation from the first CFOP.
    const auto aliq = aliquotaDoGrupo;
    ordenaItens(pItens);
    // Depends on the sort above: if any item lacks a CFOP, it is at the front and no COP is looked
    // up.
    if (!pItens.empty() && pItens.front().CFOP && pCOP) {
        if (const std::optional<QString> cop = pCOP(QString::number(*pItens.front().CFOP)))
            e.COP = *cop;
    }

    // 4. The incentive quadro.
    const bool quadro = pContexto.IND_QAF == QLatin1String("2") && pContexto.Beneficio;
    // The key is drawn as soon as the quadro applies, before the document's value and situation
    // are tested, so IncrementoQAF can be set while LancamentoQAF stays empty.
    if (quadro)
        r.IncrementoQAF = chave(QStringLiteral("T812_QAFLanc"), QStringLiteral("T002_1_INCREMENTO"));
    const bool incentivo = quadro && pDoc.VlDoc.has_value() && !situacaoSemIncentivo(pDoc.CodSit);

    // 5. Base and remainders.
    const TValor base = ou0(pDoc.VlMerc) > 0 ? *pDoc.VlMerc : vlItem;
    e.VlCont = base;
    TValor restoR = base;
    TValor restoQ = base;

    std::optional<int> indPetr;
    if (pDoc.IndOper == 0) {
        const QString t = pContexto.IND_PETR.trimmed();
        bool ok = false;
        const int v = t.toInt(&ok);
        // For IndOper 0 a blank or non-numeric indicator stops the whole posting; for other
        // operations it is not read and the column stays null.
        if (!ok)
            throw TErroLancamento(QStringLiteral("'%1' is not a valid integer value").arg(t));
        indPetr = v;
    }
    const bool ipi = pContexto.IND_IPI == QLatin1String("0");

    // 8. A group's partial-values row.
    const auto fechaGrupo = [&](const Grupo &g) {
        TValorParcialE025 p;
        p.Movimento = movimento;
        p.Sequencial = e.Sequencial;
        p.Incremento = chave(QStringLiteral("T371_LancNFValorParcial"), QStringLiteral("T002_1_INCREMENTO"));
        const TValor cont = arredonda2(g.vlContP);
        // A zero accounting value becomes null when MantemEscrita is set and stays 0 otherwise;
        // the other amounts turn 0 into null in both modes.
        p.VlContP = mantem ? naoZero(cont) : TValorOpc(cont);
        p.VlOpIssP = naoZero(arredonda2(g.vlOpIssP));
        p.CFOP = g.cfop;
        p.VlBcIcmsP = naoZero(arredonda2(g.bcIcms));
        p.VlIcmsP = naoZero(arredonda2(g.icms));
        p.VlIcmsStP = naoZero(arredonda2(g.icmsSt));
        p.VlBcStP = naoZero(arredonda2(g.bcSt));
        // A zero rate is left null. MantemEscrita also decides the precision: 4.1234 is kept as it
        // is, or cut to 4.12.
        if (g.aliq != 0)
            p.AliqIcms = mantem ? arredonda4(g.aliq) : arredonda2(g.aliq);
        if (ipi) {
            p.VlIpiP = naoZero(arredonda2(g.ipi));
            p.VlBcIpiP = naoZero(arredonda2(g.bcIpi));
        }
        p.IndPetr = indPetr;
        r.Parciais.push_back(p);
    };

    // 6./7. The groups.
    Grupo g;
    for (qsizetype k = 0; k < qsizetype(pItens.size()); ++k) {
        const TItemPendente &it = pItens[size_t(k)];
        if (k > 0) {
            const TItemPendente &ant = pItens[size_t(k - 1)];
            // Comparing with the previous item finds the group's end because equal items are
            // adjacent after the sort.
            if (ant.CFOP != it.CFOP || aliq(ant) != aliq(it)) {
                fechaGrupo(g);
                g = Grupo();
            }
        }
        g.cfop = it.CFOP;
        g.aliq = aliq(it);
        const TValor rr = RateioArredondado(n, pDoc.VlDoc, pDoc.VlMerc, it.VlItem, it.VlDescI);
        // With MantemEscrita the full share is always taken and the remainder may go negative.
        // Otherwise the share is capped: with base 100 and two shares of 60, the second takes 40
        // and nothing is left.
        if (mantem || rr <= restoR) {
            g.vlContP += rr;
            restoR = arredonda2(restoR) - rr;
        } else {
            g.vlContP += restoR;
            restoR = 0;
        }
        // The last item settles the difference in its group. In the example above MantemEscrita
        // leaves -20, which brings 120 back to 100; a positive residue such as 0.01 is added in
        // the same way.
        if (k == qsizetype(pItens.size()) - 1 && restoR != 0) {
            g.vlContP += restoR;
            if (!mantem)
                restoR = 0;
        }
        g.bcIcms += ou0(it.VlBcIcmsI);
        g.icms += ou0(it.VlIcmsI);
        g.bcSt += ou0(it.VlBcStI);
        g.icmsSt += ou0(it.VlIcmsStI);
        g.bcIpi += ou0(it.VlBcIpi);
        g.ipi += ou0(it.VlIpiI);

        if (incentivo) {
            TItemQAF q;
            q.Movimento = movimento;
            q.Sequencial = pContexto.SequencialQAF;
            q.Incremento = *r.IncrementoQAF;
            q.Incremento2 = chave(QStringLiteral("T814_QAFLancItem"), QStringLiteral("T002_2_INCREMENTO"));
            q.NumItem = it.NumItem;
            q.CodItem = it.CodItem;
            q.CFOP = it.CFOP;
            q.VlBcIcmsI = it.VlBcIcmsI;
            q.AliqIcms = it.AliqIcms;
            q.VlIcmsI = it.VlIcmsI;
            q.IndAp = it.IndAp;
            q.IndEsp = it.IndEsp;
            // The incentive side caps the share in both modes, so an item never takes more than
            // remains.
            if (rr > restoQ) {
                q.VlContI = restoQ;
                restoQ = 0;
            } else {
                q.VlContI = rr;
                restoQ = arredonda2(restoQ) - rr;
            }
            r.ItensQAF.push_back(q);
        }
    }
    // The last group has no following item to close it. Without items no partial value is made and
    // no key for one is drawn.
    if (!pItens.empty())
        fechaGrupo(g);

    // 9./10. The incentive residue and entry.
    if (incentivo) {
        // Shares of 33.33 on a base of 100 leave 0.01, so the last item ends at 33.34. Without
        // items there is nowhere to put it, though the entry below is still made.
        if (restoQ != 0 && !r.ItensQAF.empty())
            r.ItensQAF.back().VlContI = arredonda2(ou0(r.ItensQAF.back().VlContI) + restoQ);
        TLancamentoQAF q;
        q.Movimento = movimento;
        q.Sequencial = pContexto.SequencialQAF;
        q.Incremento = *r.IncrementoQAF;
        q.IndOper = pDoc.IndOper;
        q.IndEmit = pDoc.IndEmit;
        q.CodPart = pDoc.CodPart;
        q.CodMod = pDoc.CodMod;
        q.Ser = semBrancosNasPontas(pDoc.Ser);
        q.NumDoc = pDoc.NumDoc;
        q.DtDoc = pDoc.DtDoc;
        q.VlCont = ou0(pDoc.VlMerc);
        // With MantemEscrita the base and tax are the document's own figures; otherwise they are
        // the sums of its items.
        q.VlBcIcms = mantem ? pDoc.VlBcIcms : e.VlBcIcms;
        q.VlIcms = mantem ? pDoc.VlIcms : e.VlIcms;
        q.VlOpIss = pDoc.VlOpIss;
        q.VlIcmsSt = pDoc.VlIcmsSt;
        r.LancamentoQAF = q;
    }

    // 11. The OP-ISS over the partial values by their accounting share; the last takes the rest.
    if (!pContexto.MovimentoBloqueado && ou0(e.VlCont) > 0) {
        const TValor total = ou0(e.VlOpIss);
        TValor dado = 0;
        for (size_t k = 0; k < r.Parciais.size(); ++k) {
            TValorParcialE025 &p = r.Parciais[k];
            TValor v;
            if (k + 1 == r.Parciais.size()) {
                // Taking the rest absorbs the rounding: 10.00 over shares of 33.33, 33.33 and
                // 33.34 in 100 gives 3.33, 3.33 and 3.34.
                v = total - dado;
            } else {
                v = arredondaCasas(i128(total) * ou0(p.VlContP), *e.VlCont, 2);
                dado += v;
            }
            p.VlOpIssP = naoZero(v);
            p.VlIsntIcmsP = naoZero(ou0(p.VlIsntIcmsP));
            p.VlOutIcmsP = naoZero(ou0(p.VlOutIcmsP));
            p.VlIsntIpiP = naoZero(ou0(p.VlIsntIpiP));
            p.VlOutIpiP = naoZero(ou0(p.VlOutIpiP));
        }
    }
    return r;
}

// Equal counts plus a match for each new pair amount to a full match as long as pNovos holds no
// pair twice. Null equals null but not 0, so an empty rate does not match a stored rate of 0.
bool ParciaisCoincidem(const std::vector<TValorParcialE025> &pNovos, const std::vector<TParcialExistente> &pExistentes)
{
    if (pNovos.size() != pExistentes.size())
        return false;
    for (const TValorParcialE025 &n : pNovos) {
        const bool achou = std::any_of(pExistentes.begin(), pExistentes.end(), [&](const TParcialExistente &e) {
            return e.CFOP == n.CFOP && e.AliqIcms == n.AliqIcms;
        });
        if (!achou)
            return false;
    }
    return true;
}

QStringList BlocoDivergencia(const TDivergencia &pDivergencia)
{
    const TDivergencia &d = pDivergencia;
    QStringList l;
    l << QStringLiteral("Inconsistência na nota fiscal. O registro será ignorado!")
      << QStringLiteral("Motivo: Houve divergências entre CFOP(s) e (ou) alíquotas informados no Prumo e no ZET, conforme descrito abaixo.")
      << QStringLiteral("Documento nº: ") + (d.NumDoc ? QString::number(*d.NumDoc) : QString())
      << QStringLiteral("Data: ") + (d.DtDoc ? d.DtDoc->toString(QStringLiteral("dd/MM/yyyy")) : QString());
    l << (d.Nome.isEmpty() ? QStringLiteral("T110_NOME: Não cadastrado") : QStringLiteral("NOME: ") + d.Nome);
    // A CPF replaces both the CNPJ and the state registration lines; without one, both are
    // written, with a notice for whichever is empty.
    if (!d.CPF.isEmpty()) {
        l << QStringLiteral("CPF: ") + d.CPF;
    } else {
        l << (d.CNPJ.isEmpty() ? QStringLiteral("CNPJ: Não cadastrado") : QStringLiteral("CNPJ: ") + d.CNPJ);
        l << (d.IE.isEmpty() ? QStringLiteral("Inscrição Estadual: Não cadastrado") : QStringLiteral("Inscrição Estadual: ") + d.IE);
    }
    const auto cfop = [](const TParcialExistente &p) { return p.CFOP ? QString::number(*p.CFOP) : QStringLiteral("NULO"); };
    const auto aliq = [](const TParcialExistente &p) { return p.AliqIcms ? textoDoValor(*p.AliqIcms) : QStringLiteral("NULA"); };
    l << QString();
    for (const TParcialExistente &p : d.Documento)
        l << QStringLiteral("Prumo: CFOP do documento: ") + cfop(p) + QStringLiteral(" Alíquota do documento: ") + aliq(p);
    l << QString();
    for (const TParcialExistente &p : d.Lancamento)
        l << QStringLiteral("ZET : CFOP do lançamento: ") + cfop(p) + QStringLiteral(" Alíquota do lançamento: ") + aliq(p);
    l << QString() << QStringLiteral("---") << QString();
    return l;
}

TIncentivoReconstruido ReconstroiIncentivo(const TLancamentoE020 &pExistente, const TDocumentoPendente &pDoc,
                                           const TTotaisSelecao &pTotais, std::vector<TItemPendente> pItens,
                                           const TContextoLancamentos &pContexto, const TProximaChave &pChave)
{
    const int movimento = pContexto.Movimento;
    TIncentivoReconstruido r;
    TLancamentoQAF &q = r.Lancamento;
    q.Movimento = movimento;
    q.Sequencial = pContexto.SequencialQAF;
    q.Incremento = novaChave(movimento, pChave, QStringLiteral("T812_QAFLanc"), QStringLiteral("T002_1_INCREMENTO"));
    q.IndOper = pExistente.IndOper;
    q.IndEmit = pExistente.IndEmit;
    q.CodPart = pExistente.CodPart;
    q.CodMod = pExistente.CodMod;
    q.Ser = semBrancosNasPontas(pExistente.Ser);
    q.NumDoc = pExistente.NumDoc;
    q.DtDoc = pExistente.DtDoc;
    // A null accounting value becomes 0, while base, tax and the other amounts keep their nulls.
    q.VlCont = ou0(pExistente.VlCont);
    q.VlBcIcms = pExistente.VlBcIcms;
    q.VlIcms = pExistente.VlIcms;
    q.VlOpIss = pExistente.VlOpIss;
    q.VlIcmsSt = pExistente.VlIcmsSt;

    // Three independent remainders, each starting from the existing entry's amount, so that the
    // items are fitted to what was posted and not to their own sums.
    TValor restoB = ou0(pExistente.VlBcIcms), restoI = ou0(pExistente.VlIcms), restoC = ou0(pExistente.VlCont);
    const TValor vlItem = ou0(pTotais.VlItem);
    const TValor base = ou0(pDoc.VlMerc) > 0 ? *pDoc.VlMerc : vlItem;
    ordenaItens(pItens);
    for (size_t k = 0; k < pItens.size(); ++k) {
        const TItemPendente &it = pItens[k];
        TItemQAF i;
        i.Movimento = movimento;
        i.Sequencial = pContexto.SequencialQAF;
        i.Incremento = q.Incremento;
        i.Incremento2 = novaChave(movimento, pChave, QStringLiteral("T814_QAFLancItem"), QStringLiteral("T002_2_INCREMENTO"));
        i.NumItem = it.NumItem;
        i.CodItem = it.CodItem;
        i.CFOP = it.CFOP;
        i.AliqIcms = it.AliqIcms;
        i.IndAp = it.IndAp;
        i.IndEsp = it.IndEsp;
        // A null on either side leaves the item's value null, and the total must be above zero
        // because it is the divisor. The tax below follows the same rule.
        if (pExistente.VlBcIcms && it.VlBcIcmsI && ou0(pTotais.VlBcIcmsI) > 0)
            i.VlBcIcmsI = quinhao(*pExistente.VlBcIcms, *it.VlBcIcmsI, *pTotais.VlBcIcmsI, restoB);
        if (pExistente.VlIcms && it.VlIcmsI && ou0(pTotais.VlIcmsI) > 0)
            i.VlIcmsI = quinhao(*pExistente.VlIcms, *it.VlIcmsI, *pTotais.VlIcmsI, restoI);
        TValorOpc cont;
        // The gross item value over the base scales the posted amount: 110 posted, base 100, item
        // 27 and discount 3 give 33. An item without a positive value gets no share.
        if (ou0(it.VlItem) > 0 && vlItem > 0 && base != 0)
            cont = quinhao(ou0(pExistente.VlCont), ou0(it.VlDescI) + *it.VlItem, base, restoC);
        // The accounting residue goes to the last item even if it had no share, whereas base and
        // tax residues are added just where that item already has a value.
        if (k + 1 == pItens.size()) {
            if (restoC != 0)
                cont = cont.value_or(0) + restoC;
            if (restoB != 0 && i.VlBcIcmsI)
                *i.VlBcIcmsI += restoB;
            if (restoI != 0 && i.VlIcmsI)
                *i.VlIcmsI += restoI;
        }
        i.VlContI = cont;
        r.Itens.push_back(i);
    }
    return r;
}

} // namespace tavir::documents
