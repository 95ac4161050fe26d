// Evaluation of the built-in functions of the rule language.

#include "rules/exp_fz_funcoes.h"

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/dados_aplicacao.h"
#include "layout/funcao_campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela_referencia.h"
#include "rules/avaliacao_p.h"
#include "rules/exp_fz_avaliacao_p.h"
#include "rules/modo_arredondamento.h"
#include "rules/rt_contexto.h"
#include "rules/servicos_validador.h"
#include "rules/validator_utils.h"
#include "util/text_routines.h"

#include <QVarLengthArray>

#include <QDate>

#include <optional>
#include <string>

namespace tavir {

using namespace internal;

namespace {

// textoParaFloatDef(text, 0) of the n units at p where it is plain: 0 when the first unit starts
// no number (neither a digit nor a decimal mark), the integer 1 to 19 digits alone write (exact in
// every rounding mode, as converteNumero reads it); nothing for any other text.
inline std::optional<long double> numeroDaParte(const char16_t *p, qsizetype n)
{
    // The empty part is refused before p[0] is read; the caller then falls back on the full
    // conversion.
    if (n < 1)
        return std::nullopt;
    // The subtraction is unsigned, so a character below '0' wraps round to a huge value and the
    // single test against 9 rejects both sides of the digit range.
    if (static_cast<unsigned>(p[0]) - u'0' > 9 && p[0] != u',' && p[0] != u'.')
        return 0.0L;
    // Nineteen nines still fit in 64 unsigned bits, while twenty digits might not, so the loop
    // below can accumulate without an overflow test.
    if (n > 19)
        return std::nullopt;
    unsigned long long mantissa = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned d = static_cast<unsigned>(p[i]) - u'0';
        // A text such as "12,5" passes the first-character test and stops here at the comma; ",5"
        // stops at its first character. Both are left to the full conversion.
        if (d > 9)
            return std::nullopt;
        mantissa = mantissa * 10 + d;
    }
    return static_cast<long double>(mantissa);
}

// The context a node reads; a list made without one cannot answer.
TContextoZET &contexto(const TExpFz &no)
{
    // The reference returned is only valid because levantaErroAvaliacao does not come back: the
    // dereference below relies on it throwing.
    TContextoZET *ctx = no.obtemContexto();
    if (!ctx)
        no.levantaErroAvaliacao(QStringLiteral("A lista de expressões não pertence a um contexto."));
    return *ctx;
}

// The index goes to the owner's list unchecked. Operands that may be absent are stored as -1, so a
// caller tests for that before coming here. The result refers to the other node's value and must
// not be taken as this node's own.
const TValor &valorDe(const TExpFz &no, int indice) { return no.fOwner->getItem(indice)->valorAtual(); }

// What QString::mid(pPosicao, pTamanho) gives, as a view.
QStringView pedaco(const QString &pTexto, qsizetype pPosicao, qsizetype pTamanho)
{
    // A start at or past the end gives an empty view, and the length is cut to what remains, so a
    // date text shorter than eight characters yields short or empty pieces instead of reading
    // beyond the text.
    if (pPosicao >= pTexto.size())
        return {};
    return QStringView(pTexto).mid(pPosicao, std::min(pTamanho, pTexto.size() - pPosicao));
}

// A null character becomes an empty text, not a one-character text holding U+0000, which isEmpty()
// would not recognise as empty.
QString caractere(QChar c) { return c.isNull() ? QString() : QString(c); }

// textoParaFloat(pTexto): a text of 1 to 18 digits alone is that integer, exactly; any other text
// is converted.
long double numeroDosDigitosOuTexto(const QString &pTexto)
{
    const qsizetype n = pTexto.size();
    // The empty text is not turned into 0 here; textoParaFloat decides what it means. The limit of
    // 18 digits keeps v well inside 64 bits.
    if (n == 0 || n > 18)
        return textoParaFloat(pTexto);
    const char16_t *p = reinterpret_cast<const char16_t *>(pTexto.constData());
    unsigned long long v = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned d = static_cast<unsigned>(p[i]) - u'0';
        if (d > 9)
            return textoParaFloat(pTexto);
        v = v * 10 + d;
    }
    return static_cast<long double>(v);
}

// Throws in every case, so callers go on as if their check had passed. The message joins the
// expression, the record id of the field, the current line and the reason; the second text names
// the expression alone.
[[noreturn]] void erroDeCampo(const TExpFz &no, const TCampoZET &campo, const QString &motivo)
{
    throw EAvaliacaoExpressao(QStringLiteral("Erro no avaliador de expressão.\r\n Condição: ") + no.fExp +
                                  QStringLiteral("\r\n Registro: ") + campo.IdRegistro() + linhaAtual(no) +
                                  QStringLiteral("\r\n") + motivo,
                              QStringLiteral("expressão %1").arg(no.fExp));
}

// The accumulator a GET reads: this file's, or the second file's when this one has no keys.
TrtValoresAgrupador *agrupador(const TExpFz_Fator_Grupo &no)
{
    // Each of the two lists is searched through its own reference member, so a result found in one
    // file's list is not mixed with the other's.
    TrtValoresAgrupador *a =
        no.m_refAgrupador.procura(contexto(no).ContextoRunTime().ListaValoresAgrupador(), no.fNomeAgrupador);
    // An accumulator that exists but is empty counts as missing here. When there is a second file
    // its lookup replaces the result, even with null; without one, the empty accumulator itself is
    // returned. Callers must therefore accept both null and a Count() of 0.
    if (!a || a->Count() == 0) {
        const TServicosValidador *v = no.obtemValidador();
        if (TContextoZET *outro = v ? v->ContextoOutroArquivo() : nullptr)
            a = no.m_refAgrupadorOutro.procura(outro->ContextoRunTime().ListaValoresAgrupador(), no.fNomeAgrupador);
    }
    return a;
}

} // namespace

// --- Field functions -------------------------------------------------------------------------

void TExpFz_Fator_RegYmd::avaliar(TValor &value)
{
    // Only type 'D' fields are accepted. A format other than DDMMYYYY leaves the value exactly as
    // obtemValorCampo gave it; DDMMYYYY is reordered so that text and number both sort by date.
    const TCampoZET *campo = fOwner->getCampo(fCmp_Ind);
    if (campo->Tipo != QLatin1Char('D'))
        erroDeCampo(*this, *campo, QStringLiteral(" Só é possivel a utilização de função de data em campos tipo data"));
    obtemValorCampo(fCmp_Ind, value);
    // An empty date stays empty rather than failing to convert.
    if (campo->Formato == QLatin1String("DDMMYYYY") && !value.ValueS.isEmpty()) {
        // YYYYMMDD written in one text.
        const QString &ddmmaaaa = value.ValueS.texto();
        // With "25122023" the pieces are "2023", "12" and "25", joined as "20231225". They are
        // views into the text value.ValueS still holds, so that text must stay untouched until the
        // copy is done.
        const QStringView pedacos[] = {pedaco(ddmmaaaa, 4, 4), pedaco(ddmmaaaa, 2, 2), pedaco(ddmmaaaa, 0, 2)};
        // The target is the node's own m_aaaammdd, separate from the text the pieces point into.
        // Its length is the sum of the real piece sizes, since an incomplete date gives fewer than
        // eight characters.
        char16_t *escrito = m_aaaammdd.paraEscrever(pedacos[0].size() + pedacos[1].size() + pedacos[2].size());
        for (QStringView p : pedacos)
            escrito = std::char_traits<char16_t>::copy(escrito, p.utf16(), static_cast<size_t>(p.size())) + p.size();
        value.ValueS = m_aaaammdd.atual();
        // The number is taken from the reordered text, replacing the one read with the field:
        // 20231225 and not 25122023.
        value.ValueN = numeroDosDigitosOuTexto(value.ValueS.texto());
    }
}

// Gives the same form as avaliar from a DDMMYYYY date already split into digits. Each d[k] must be
// 0 to 9, because it is added to '0' without a check. For {2,5,1,2,2,0,2,3} the order 4 to 7, 2,
// 3, 0, 1 writes "20231225" and builds the number 20231225 in the same pass.
void TExpFz_Fator_RegYmd::defineDosDigitos(TValor &value, const int (&d)[8])
{
    // The field's text that avaliar reads first is let go before the storage is chosen.
    value.ValueS.clear();
    char16_t *escrito = m_aaaammdd.paraEscrever(8);
    unsigned long long n = 0;
    for (const int k : {4, 5, 6, 7, 2, 3, 0, 1}) {
        *escrito++ = static_cast<char16_t>(u'0' + d[k]);
        n = n * 10 + static_cast<unsigned>(d[k]);
    }
    value.ValueS = m_aaaammdd.atual();
    value.ValueN = static_cast<long double>(n);
}

void TExpFz_Fator_Cop::avaliar(TValor &value)
{
    obtemValorCampo(fCmp_Ind, value);
    const TContextoZET &ctx = contexto(*this);
    const TTabelasReferencia &tabelas = ctx.TabelasReferencia();
    // The table found by name is kept between evaluations. It is looked up again when the context
    // brings another set of tables, when the set's generation has changed, or when the last lookup
    // found nothing; a pointer kept across a generation change could refer to a table that was
    // replaced.
    if (m_tabelas != &tabelas || m_geracaoTabelas != tabelas.Geracao() || !m_tabelaCfop) {
        const QString nome = QStringLiteral("DV_CFOP");
        m_tabelaCfop = tabelas.obtemTabRef(nome);
        m_tabelas = &tabelas;
        m_geracaoTabelas = tabelas.Geracao();
        if (!m_tabelaCfop) {
            // Raises, naming the table.
            value.ValueS = tabelas.obtemColuna(nome, value.ValueS, ctx.IndiceCOP());
            value.Tipo = QLatin1Char('C');
            return;
        }
    }
    // The field's text serves as the key and is then overwritten by the column found. ValueN is
    // not recomputed and stays as the field gave it.
    value.ValueS = m_tabelaCfop->obtemColuna(value.ValueS, ctx.IndiceCOP());
    value.Tipo = QLatin1Char('C');
}

void TExpFz_Fator_RegCmp_ExpNull::avaliar(TValor &value) { obtemValorCampo(fCmp_Ind, value); }

void TExpFz_Fator_Soma::avaliar(TValor &value)
{
    const TCampoZET *campo = fOwner->getCampo(fCmp_Ind);
    const QString nome = QStringLiteral("(") + campo->IdRegistro() + QLatin1Char(',') + campo->Nome() + QLatin1Char(')');
    // This check has to come before the one on Soma, which dereferences Funcao(). Both end in a
    // throw, so below them the field is known to have its sum switched on.
    if (!campo->Funcao())
        erroDeCampo(*this, *campo, QStringLiteral(" Campo não possui processamento de funcao ativado: ") + nome);
    if (!campo->Funcao()->Soma)
        erroDeCampo(*this, *campo, QStringLiteral(" Campo não possui a funcao de soma ativada: ") + nome);
    const TrtCampo &rt = gemeo(*campo);
    // The accumulated sum wins whenever there is one, written with 2 decimal places. Without it
    // the result is the optional null operand, or the empty value when that index is -1.
    if (rt.TemSoma()) {
        value = valorNumerico(rt.ValorAcumulado(), 2);
        return;
    }
    value = fExpNullOperand != -1 ? valorDe(*this, fExpNullOperand) : valorVazio();
}

void TExpFz_Fator_Previous::avaliar(TValor &value)
{
    obtemValorCampo(fCmp_Ind, value);
    // The fallback operand is asked for its value only when the field is null, so an error inside
    // it cannot surface while the field has a value.
    if (ehNulo(value))
        value = fExpNullOperand != -1 ? valorDe(*this, fExpNullOperand) : valorVazio();
}

void TExpFz_Fator_RegChv::avaliar(TValor &value)
{
    const TCampoZET *campo = fOwner->getCampo(fCmp_Ind);
    TTabelaVirtual *tabela = gemeo(*campo).TabelaVirtual();
    if (!tabela)
        throw EAvaliacaoExpressao(QStringLiteral("Campo \"%1\" do registro \"%2\" não tem controle de lista de "
                                                 "chaves ativado")
                                      .arg(campo->Nome(), campo->IdRegistro()),
                                  QStringLiteral("expressão %1").arg(fExp));
    // In this node fExpNullOperand holds the key to look up, not a replacement for a null value,
    // and it is used without a test for -1: the operand is mandatory.
    const TValor &chave = valorDe(*this, fExpNullOperand);
    value.ValueS = tabela->consultarS(chave.ValueS);
    // The number follows the text found in the table, and is 0 when that text is not numeric.
    value.ValueN = textoParaFloatDef(value.ValueS, 0);
    value.Tipo = QLatin1Char('C');
}

// --- Accumulators ----------------------------------------------------------------------------

void TExpFz_Fator_Grupo::avaliar(TValor &value)
{
    // The left operand is the key and the right one the optional default, -1 when absent. The
    // default serves two cases: no accumulator at all, and an accumulator whose value for the key
    // is null.
    const TValor &chave = valorDe(*this, fLeftOperand);
    if (TrtValoresAgrupador *a = agrupador(*this)) {
        // QTDOCOR is a reserved key: it answers with the number of entries, so a stored value
        // under that same key cannot be read through this node.
        if (chave.ValueS == QLatin1String("QTDOCOR")) {
            value.ValueN = a->Count();
            value.ValueS = floatParaTexto(value.ValueN);
        } else {
            value = a->getValor(chave.ValueS);
            if (ehNulo(value) && fRightOperand != -1)
                value = valorDe(*this, fRightOperand);
        }
    } else if (fRightOperand != -1) {
        value = valorDe(*this, fRightOperand);
    } else {
        value = valorVazio();
    }
    // The type is forced to numeric on every path, including when the value came from a default
    // operand of another type.
    value.Tipo = QLatin1Char('N');
}

void TExpFz_Fator_GrupoMax::avaliar(TValor &value)
{
    const TValor &chave = valorDe(*this, fLeftOperand);
    TrtValoresAgrupador *a = agrupador(*this);
    // Only the text is filled in below, so the type and number remain those of the empty value.
    // The key is passed with a trailing separator, the same character that TExpFz_Fator_RegMulti
    // puts between the fields of a composed key.
    value = valorVazio();
    if (a)
        value.ValueS = a->getGrupoMaior(chave.ValueS + QChar(kSeparadorChaveAgrupador));
}

void TExpFz_Fator_Grupomin::avaliar(TValor &value)
{
    const TValor &chave = valorDe(*this, fLeftOperand);
    TrtValoresAgrupador *a = agrupador(*this);
    value = valorVazio();
    if (a)
        value.ValueS = a->getGrupoMenor(chave.ValueS + QChar(kSeparadorChaveAgrupador));
}

// --- Factors and choices ---------------------------------------------------------------------

void TExpFz_Fator_Factor::avaliar(TValor &value)
{
    if (!fOwner->fRegra)
        levantaErroAvaliacao(QStringLiteral("O fator não pertence a uma regra: não há regra na avaliação."));
    // The message count is taken before the operand is asked for its value. registraFalha compares
    // it with the count afterwards to learn whether the evaluation already reported something
    // itself.
    const qsizetype n = fOwner->m_mensagensErro.size();
    const TFator *fator = fOwner->fRegra->getItem(fIndFactor);
    value = valorDe(*this, fator->RegraFatorFz);
    // Messages are switched off while a CASE tests its conditions, so a false factor there is just
    // a branch not taken and leaves no trace.
    if (!fOwner->fRegistraMensagens || value.ValueS.ehVerdade())
        return;
    registraFalha(*fOwner, *fator, n);
}

void TExpFz_Fator_Factor::registraFalha(TExpFzs &pLista, const TFator &pFator, qsizetype pAntes)
{
    const TRegra &regra = *pLista.fRegra;
    // The factor's own message is added only if nothing was reported since pAntes, so a more
    // specific message from a nested factor is not followed by a general one. A blank message is
    // replaced by a notice naming the factor and the rule.
    if (pLista.m_mensagensErro.size() == pAntes) {
        if (!tiraEspacos(pFator.MensagemFator).isEmpty())
            pLista.m_mensagensErro.append(pFator.MensagemFator);
        else
            pLista.m_mensagensErro.append(QStringLiteral("Falta definir mensagem de erro para regra do fator \"%1\" "
                                                         "da regra \"%2\"")
                                              .arg(pFator.Idfator, regra.Nome));
    }
    // The description is appended for each failure, whether or not a message was added above. The
    // two lists may therefore differ in length and must not be paired by index.
    QString descricao = regra.Nome + QStringLiteral(" (Fator ") + pFator.Idfator + QStringLiteral(")\r\n");
    if (pLista.fIndCondicaoCase != -1)
        descricao += QStringLiteral("Caso: \r\n") + pLista.getItem(pLista.fIndCondicaoCase)->fExp +
                     QStringLiteral("\r\nentão: \r\n");
    descricao += pFator.RegraFator;
    pLista.m_regrasErro.append(descricao);
}

void TExpFz_Fator_Iif::avaliar(TValor &value)
{
    // Only the chosen branch is asked for its value, so an expression that would fail can be
    // guarded by the condition.
    const bool verdade = valorDe(*this, fExpCondicao).ValueS.ehVerdade();
    value = valorDe(*this, verdade ? fExpVerdadeiro : fExpFalso);
    textoDeCampo(*fOwner, value);
}

void TExpFz_Fator_Case::avaliar(TValor &value)
{
    // Whatever the way out, the CASE branch of an enclosing node is current again.
    Restaura<int> caso(fOwner->fIndCondicaoCase, fOwner->fIndCondicaoCase);
    // Conditions and results are parallel lists: the first true condition at i selects fExpressoes
    // at i, and later conditions are not asked.
    for (int i = 0; i < fCondicoes.Count(); ++i) {
        bool verdade = false;
        {
            // The inner block ends before the branch is evaluated, so failures in the chosen
            // result are reported again while those in the test are not.
            Restaura<bool> semMensagens(fOwner->fRegistraMensagens, false);
            verdade = valorDe(*this, fCondicoes.getItem(i)).ValueS.ehVerdade();
        }
        if (verdade) {
            // Set before the result is evaluated, because registraFalha reads it to quote the
            // condition under which a factor failed.
            fOwner->fIndCondicaoCase = fCondicoes.getItem(i);
            value = valorDe(*this, fExpressoes.getItem(i));
            textoDeCampo(*fOwner, value);
            return;
        }
    }
    // With no true condition and no ELSE the result is logical false, not an empty value.
    if (fExpElse == -1) {
        defineLogico(value, false);
        return;
    }
    // Inside the ELSE no condition applies. Without this, a failure there would be described under
    // the condition of an enclosing CASE.
    fOwner->fIndCondicaoCase = -1;
    value = valorDe(*this, fExpElse);
    textoDeCampo(*fOwner, value);
}

// --- Texts and numbers -----------------------------------------------------------------------

void TExpFz_Fator_Substr::avaliar(TValor &value)
{
    const TValor &x = valorDe(*this, fIndExp);
    // Read in place: a field's text is not taken into the operand's value for a part of it.
    const QStringView fonte = x.ValueS.vista();
    // Positions count from 1, and 0 or a negative position is read as 1.
    const qsizetype inicio = std::max(fPosIni, 1) - 1;
    value.Tipo = QLatin1Char('C');
    // This path is for a real part of the text. For "5102" with position 2 and length 2, inicio is
    // 1, n is 2, the text is "10" and the number 10. A request covering the whole text goes to the
    // other branch, where no characters need to be picked out.
    if (fTam > 0 && inicio < fonte.size() && (inicio > 0 || fTam < fonte.size())) {
        // A part of the text, as QString::mid gives it, written into the node's own storage (the
        // source is another node's value, never that storage).
        const qsizetype n = std::min<qsizetype>(fTam, fonte.size() - inicio);
        const char16_t *parte = fonte.utf16() + inicio;
        std::char_traits<char16_t>::copy(value.ValueS.paraEscrever(n, m_parte), parte, static_cast<size_t>(n));
        // The usual parts (a code's first digits, a letter) read without the call.
        if (const std::optional<long double> numero = numeroDaParte(parte, n)) {
            value.ValueN = *numero;
            return;
        }
    } else {
        // A length of 0 or less gives an empty text, and so does a start beyond the end, through
        // mid.
        value.ValueS = fTam > 0 ? x.ValueS.texto().mid(inicio, fTam) : QString();
    }
    // Reached by the whole or empty text and by parts that numeroDaParte declined, such as "1,5".
    value.ValueN = textoParaFloatDef(value.ValueS, 0);
}

void TExpFz_Fator_Percentual::avaliar(TValor &value)
{
    const TValor &base = valorDe(*this, fExpBase);
    // The type is tested rather than the number, so a text that happens to contain digits is still
    // refused as an operand.
    if (base.Tipo != QLatin1Char('N'))
        levantaErroAvaliacao(QStringLiteral("Esperando valores numéricos do valor base"));
    const TValor &percentual = valorDe(*this, fExpPerc);
    if (percentual.Tipo != QLatin1Char('N'))
        levantaErroAvaliacao(QStringLiteral("Esperando valores numéricos do valor percentual"));
    // The amount is rounded first and the text is then written from it with the field's number of
    // places; a base of 200 at 15 percent gives 30.
    value.ValueN = arredondaDivisao(*fOwner, base.ValueN * percentual.ValueN / 100);
    value.ValueS.defineNumero(value.ValueN, casasDoCampo(*fOwner));
    value.Tipo = QLatin1Char('N');
}

void TExpFz_Fator_DifDfi::avaliar(TValor &value)
{
    const long double inicio = valorDe(*this, fExpDocIni).ValueN;
    const long double fim = valorDe(*this, fExpDocFim).ValueN;
    long double n = 0;
    if (inicio <= fim) {
        // Both ends count: from 10 to 15 there are 6 numbers.
        n = fim - inicio + 1;
    } else {
        // The numbering restarts after the power of ten the first number lies below.
        const long double limite = inicio < 1e4L ? 1e4L
                                   : inicio < 1e5L ? 1e5L
                                   : inicio < 1e6L ? 1e6L
                                   : inicio < 1e8L ? 1e8L
                                                   : 1e9L;
        // The limit itself is not a number in use and the count resumes at 1. From 9998 to 3 the
        // limit is 10000, so 10000 - 9998 + 3 = 5: 9998, 9999, 1, 2 and 3.
        n = limite - inicio + fim;
    }
    value = valorNumerico(n, 0);
}

void TExpFz_Fator_Prorate::avaliar(TValor &value)
{
    TValor total, base, parte;
    obtemValorCampo(fCmpVal, total);
    obtemValorCampo(fCmpBase, base);
    obtemValorCampo(fCmpParc, parte);
    // A zero base gives 0 instead of a division by zero. The product is formed before dividing, so
    // rounding to 2 places happens once, at the end: part 50, total 10 and base 200 give 2.5.
    const long double n = base.ValueN != 0 ? arredondaCasasModoAtual(parte.ValueN * total.ValueN / base.ValueN, 2) : 0;
    value.Tipo = QLatin1Char('N');
    value.ValueS = textoDecimal(n);
    // The number is read back from the text just written, so the two cannot disagree.
    value.ValueN = textoParaFloat(value.ValueS);
}

void TExpFz_Fator_IsNull::avaliar(TValor &value)
{
    const TValor &x = valorDe(*this, fIndOperand);
    // Both halves must be empty: the text "0" is not null even though its number is 0, and an
    // empty text with a number above the small margin is not null either.
    defineLogico(value, x.ValueS.isEmpty() && x.ValueN <= 0.000001L);
}

void TExpFz_Fator_IsNumber::avaliar(TValor &value)
{
    const TValor &x = valorDe(*this, fIndOperand);
    defineLogico(value, textoParaFloatDef(x.ValueS, -1) != -1);
}

void TExpFz_Fator_Number::avaliar(TValor &value)
{
    // The operand's text is kept as it stands. A text that is not numeric therefore keeps its
    // characters while its number becomes 0.
    value = valorDe(*this, fIndOperand);
    value.Tipo = QLatin1Char('N');
    value.ValueN = textoParaFloatDef(value.ValueS, 0);
}

namespace {

// Shared by the year, month, day and combined forms, which differ only in the function passed as
// parte.
void parteDaData(const TExpFz_OpUnaria &no, int (*parte)(const QString &), TValor &value)
{
    // The operand's text is read where it is: a copy would share the field's storage, which the
    // number's text then could not be written into.
    const TValor &operando = valorDe(no, no.fIndOperand);
    // An empty date never reaches parte; it stays an empty text with number 0, so a later null
    // test still recognises it.
    if (operando.ValueS.isEmpty()) {
        value = operando;
        value.ValueN = 0;
        return;
    }
    const int n = parte(operando.ValueS);
    value.Tipo = operando.Tipo;
    value.ValueN = n;
    value.ValueS.defineInteiro(n, 2);
}

} // namespace

void TExpFz_Fator_Year::avaliar(TValor &value) { parteDaData(*this, anoDaData, value); }
void TExpFz_Fator_Month::avaliar(TValor &value) { parteDaData(*this, mesDaData, value); }
void TExpFz_Fator_Day::avaliar(TValor &value) { parteDaData(*this, diaDaData, value); }
void TExpFz_Fator_YearMonth::avaliar(TValor &value) { parteDaData(*this, anoMesDaData, value); }
void TExpFz_Fator_MonthYear::avaliar(TValor &value) { parteDaData(*this, mesAnoDaData, value); }

void TExpFz_Fator_UfMun::avaliar(TValor &value)
{
    const TValor &x = valorDe(*this, fIndOperand);
    // An empty code returns the empty value without consulting the table, so it cannot raise a
    // lookup error.
    value = valorVazio();
    if (!x.ValueS.isEmpty())
        value.ValueS = contexto(*this).TabelasReferencia().obtemColuna(QStringLiteral("DV_MUNICIPIOS"), x.ValueS, 3);
}

void TExpFz_Fator_Trim::avaliar(TValor &value)
{
    const TValor &x = valorDe(*this, fIndOperand);
    // Only the text is set from the operand; the number stays that of the empty value, even when
    // the trimmed text is numeric.
    value = valorVazio();
    value.ValueS = aparaTexto(x.ValueS);
}

void TExpFz_Fator_RegMulti::avaliar(TValor &value)
{
    if (fCmpsInd.Count() == 0)
        levantaErroAvaliacao(QStringLiteral("A referência a vários campos não tem nenhum campo."));
    if (fCmpsInd.Count() == 1) {
        // One field: its own text when it needs no change.
        value.ValueS = textoCampoChave(*fOwner->getCampo(fCmpsInd.getItem(0))).toUpper();
    } else {
        // Every piece written straight into one text of about its final size, in the node's own
        // storage.
        QString &composto = m_texto.paraEscrever();
        // Starts with one place for each separator. Three fields of 14, 3 and 8 characters give 2
        // + 25 = 27.
        qsizetype tamanho = fCmpsInd.Count() - 1;
        for (int i = 0; i < fCmpsInd.Count(); ++i) {
            const TCampoZET *campo = fOwner->getCampo(fCmpsInd.getItem(i));
            // The larger of the current length and the declared size is reserved for each field.
            // escreveChaveMaiuscula receives no limit, so this count must cover whatever it
            // writes.
            tamanho += std::max<qsizetype>(gemeo(*campo).Valor().size(), campo->Tamanho);
        }
        // The usual fields are written straight into the storage; any other one has the whole key
        // written again piece by piece.
        composto.resize(tamanho);
        // The pointer is taken after the resize and is good only until the text is resized again;
        // nothing between here and the end of the loop may touch composto.
        char16_t *const inicio = reinterpret_cast<char16_t *>(composto.data());
        char16_t *fim = inicio;
        for (int i = 0; i < fCmpsInd.Count() && fim; ++i) {
            if (i > 0)
                *fim++ = kSeparadorChaveAgrupador;
            // Returns the position after the last character written, or null for a field it does
            // not handle, which ends the loop.
            fim = escreveChaveMaiuscula(fim, *fOwner->getCampo(fCmpsInd.getItem(i)));
        }
        if (fim) {
            // The reserved size was an upper estimate; the text is cut to the characters really
            // written.
            composto.resize(fim - inicio);
        } else {
            // Discards the part already written, so the piecewise version starts from an empty key
            // and does not repeat the first fields.
            composto.resize(0);
            for (int i = 0; i < fCmpsInd.Count(); ++i) {
                if (i > 0)
                    composto += QChar(kSeparadorChaveAgrupador);
                acrescentaChaveMaiuscula(composto, *fOwner->getCampo(fCmpsInd.getItem(i)));
            }
        }
        value.ValueS = composto;
    }
    value.Tipo = QLatin1Char('C');
    // A composed key is text only, so its number is fixed at 0 even if a single field holds just
    // digits.
    value.ValueN = 0;
}

// --- The context, the validator and the application ------------------------------------------

void TExpFz_Fator_Doc::avaliar(TValor &value)
{
    value = valorVazio();
    value.ValueS = caractere(contexto(*this).DadosAplicacao().Obrigatoriedade);
}

void TExpFz_Fator_Perfil::avaliar(TValor &value)
{
    value = valorVazio();
    value.ValueS = caractere(contexto(*this).DadosAplicacao().PerfilValidacao);
}

void TExpFz_Fator_Validacao::avaliar(TValor &value)
{
    value = valorVazio();
    value.ValueS = caractere(contexto(*this).DadosAplicacao().TipoValidacao);
}

void TExpFz_Fator_LinFile::avaliar(TValor &value)
{
    // Without a validator reading lines there is no line: 0.
    const TServicosValidador *v = obtemValidador();
    const std::optional<qint64> recNo = v ? v->RecNoLinhaAtual() : std::nullopt;
    const long double n = recNo ? static_cast<long double>(*recNo) : 0;
    value = valorNumerico(n, 0);
}

void TExpFz_Fator_Null::avaliar(TValor &value) { value = valorVazio(); }

void TExpFz_Fator_LinReg::avaliar(TValor &value)
{
    // Counts the lines of this record read so far, so the result depends on when in the reading
    // the rule runs.
    const long double n = static_cast<long double>(contexto(*this).Registros().getRegistro(fReg_ind)->QtdRegLidos());
    value = valorNumerico(n, 0);
}

void TExpFz_Fator_LinBlc::avaliar(TValor &value)
{
    TRegistrosZET &registros = contexto(*this).Registros();
    qint64 n = 0;
    for (int i = 0; i < registros.Count(); ++i) {
        const TRegistroZET *r = registros.getRegistro(i);
        // Only the first character of the id is compared, so a record "C100" adds to block "C". A
        // block name longer than one character would match nothing and give 0.
        if (QStringView(r->Id()).left(1) == fBloco)
            n += r->QtdRegLidos();
    }
    // The block 9 counts its closing line, which is not read yet when the rule runs.
    if (fBloco == QLatin1String("9"))
        ++n;
    value = valorNumerico(static_cast<long double>(n), 0);
}

void TExpFz_Fator_Tolerance::avaliar(TValor &value)
{
    {
        // The limits hold only while the operand is evaluated. They are put back at the end of the
        // block, also when it throws, so nested tolerances return to the enclosing ones.
        Restaura<double> minima(fOwner->fToleranciaMinima, fTolMin);
        Restaura<double> maxima(fOwner->fToleranciaMaxima, fTolMax);
        fOwner->getItem(fIndExp)->obtemValor(value);
    }
    value.Tipo = QLatin1Char('C');
}

void TExpFz_Fator_Precision::avaliar(TValor &value)
{
    // Works as the tolerance does, with the previous precision restored on every way out. The type
    // stays the one the operand produced.
    Restaura<double> precisao(fOwner->fPrecisao, fPrecisao);
    fOwner->getItem(fIndExp)->obtemValor(value);
}

void TExpFz_Fator_RecDadoApp::avaliar(TValor &value)
{
    // The empty value is set first because it is the answer when there is no validator or no
    // callback, and the starting value the callback receives.
    value = valorVazio();
    const TServicosValidador *v = obtemValidador();
    if (v && v->OnRecuperaDadosAplicacao)
        v->OnRecuperaDadosAplicacao(fExp, QString(), value);
}

void TExpFz_Fator_RecDadoAppPar::avaliar(TValor &value)
{
    value = valorVazio();
    const TServicosValidador *v = obtemValidador();
    if (!v || !v->OnRecuperaDadosAplicacao)
        return;
    // The parameter is asked for its value only once there is a callback to receive it, so it
    // cannot fail for nothing.
    const TValor &parametro = valorDe(*this, fIndExpPar);
    v->OnRecuperaDadosAplicacao(fNomeDado, parametro.ValueS, value);
}

void TExpFz_Fator_DateAtu_YMD::avaliar(TValor &value)
{
    // The date is that of the machine's local clock, read anew at each evaluation. Text and number
    // carry the same digits, as in "20231225" and 20231225, the form TExpFz_Fator_RegYmd gives a
    // date field, so the two can be compared directly.
    const QString hoje = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    value = TValor{QLatin1Char('C'), hoje, static_cast<long double>(hoje.toLongLong())};
}

} // namespace tavir
