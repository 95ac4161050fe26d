/*
 * Compiles the layout's rule expressions into nodes of TExpFzs lists and keeps the index of each
 * root beside its source text. compilaContexto walks fields, groupers, records and generation
 * rules and hands every expression to compila, which runs a one-use Analisador: the scanner makes
 * tokens, then a recursive-descent parser adds operand nodes before the node joining them. Nodes
 * are found again by their text, so equal sub-expressions share one node and the text has to keep
 * the grouping. An index is meaningful just within its own list, and -1 means no expression. Names
 * are resolved while compiling, so the layout must be loaded first.
 */
#include "tools/compilador_regras/compilador_regras.h"

#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/regras_geracao.h"
#include "rules/exp_fz_funcoes.h"
#include "rules/exp_fzs.h"
#include "util/text_routines.h"

#include <QList>

#include <functional>
#include <memory>

namespace tavir {

namespace {

// --- Scanner ---------------------------------------------------------------------------------

enum class TipoToken { Fim, Palavra, Texto, Simbolo };

// One lexical unit. The default values make the end marker, so a Token left untouched is already a
// valid Fim with empty text.
struct Token
{
    TipoToken tipo = TipoToken::Fim;
    QString texto; //!< upper-cased for words; as written for texts; the character for symbols
    qsizetype posicao = 0; //!< 1-based position in the expression
};

// Each of these is a token by itself and ends a word. The point is among them, so 1.5 arrives as
// "1", ".", "5" and the parser joins it again. The semicolon has no role in the grammar and passes
// only inside a "[...]" list.
const QString kDelimitadores = QStringLiteral(".,:=#><$+-*/()[]@%;");

bool ehBranco(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Splits the expression into tokens in one pass and always closes the list with a Fim token, which
// the parser relies on to look ahead without testing for the end. Throws on an unclosed comment or
// quote.
QList<Token> analisaLexico(const QString &texto)
{
    QList<Token> tokens;
    const qsizetype n = texto.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = texto[i];
        if (ehBranco(c)) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && texto[i + 1] == QLatin1Char('*')) {
            const qsizetype fim = texto.indexOf(QStringLiteral("*/"), i + 2);
            if (fim < 0)
                throw ECompilacaoRegra(QStringLiteral("Comentário não finalizado na posição %1").arg(i + 1));
            i = fim + 2;
            continue;
        }
        Token t;
        // Taken before i moves, so the position is that of the token's first character, an opening
        // quote included.
        t.posicao = i + 1;
        // There is no escape for a quote inside a text. For "a b" at i = 0 the closing quote is
        // found at 4, mid(1, 3) gives the three characters between, and scanning goes on at 5. Two
        // quotes in a row give an empty text, which is still a Texto token.
        if (c == QLatin1Char('"')) {
            const qsizetype fim = texto.indexOf(QLatin1Char('"'), i + 1);
            if (fim < 0)
                throw ECompilacaoRegra(QStringLiteral("Aspas não finalizada na posição %1").arg(i + 1));
            t.tipo = TipoToken::Texto;
            t.texto = texto.mid(i + 1, fim - i - 1);
            i = fim + 1;
        } else if (kDelimitadores.contains(c)) {
            // Symbols are single characters, so "<=" is two tokens that relacao() joins, and "< ="
            // reads the same.
            t.tipo = TipoToken::Simbolo;
            t.texto = QString(c);
            ++i;
        } else {
            const qsizetype inicio = i;
            // A word is whatever is left: letters, digits, accents, underscores. The first
            // character has already failed the other tests, so the loop takes at least one and the
            // scan can't stall.
            while (i < n && !ehBranco(texto[i]) && !kDelimitadores.contains(texto[i]) && texto[i] != QLatin1Char('"'))
                ++i;
            t.tipo = TipoToken::Palavra;
            // Upper case makes keywords, record ids and field names independent of how they were
            // typed; quoted texts keep their case.
            t.texto = texto.mid(inicio, i - inicio).toUpper();
        }
        tokens << t;
    }
    // The end token points one past the last character, which is where an error about a missing
    // value is reported.
    Token fim;
    fim.posicao = n + 1;
    tokens << fim;
    return tokens;
}

// ASCII digits alone, with no sign or point. The false for an empty string matters: looking past
// the end yields the Fim token, whose text is empty and must not pass for the decimals of a
// number.
bool somenteDigitos(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// --- Parser ----------------------------------------------------------------------------------

// Binding strength of a sub-expression's text, for the parentheses of the texts built around it.
enum Nivel { nvOu = 1, nvE, nvNao, nvRelacao, nvSoma, nvProduto, nvAtomo };

// What each grammar method returns: the node's index in the list, the text that stands for it in
// larger expressions, and how tightly that text binds. The text may differ from the node's own, as
// noComExibicao() shows.
struct Resultado
{
    int indice = -1;
    QString texto;
    int nivel = nvAtomo;
};

// Adds parentheses when the text binds more loosely than its place requires. A+B (nvSoma) as a
// factor (nvProduto) becomes (A+B), while A*B as a term of a sum stays bare. As nodes are looked
// up by text, leaving these out would let two different trees share one node.
QString envolve(const Resultado &r, int minimo)
{
    return r.nivel < minimo ? QLatin1Char('(') + r.texto + QLatin1Char(')') : r.texto;
}

// Parser for one expression. Precedence is the call chain, loosest first: expressao, conjuncao,
// negacao, relacao, soma, produto, fator, atomo. The position isn't reset, so an object serves for
// a single compila(). Nodes added before an error stay in the list.
class Analisador
{
public:
    // The scan runs in the initialiser list, so a comment or quote left open throws before any
    // node is made. The context, list and rule are borrowed and must outlive the object.
    Analisador(TContextoZET &ctx, TExpFzs &lista, const TRegra *regra, const QString &expressao)
        : m_ctx(ctx), m_lista(lista), m_regra(regra), m_tokens(analisaLexico(expressao))
    {
    }

    // Parses from the loosest level and then demands the end of the text. Without that test "A B"
    // would compile as A and the rest would be dropped unnoticed.
    int compila()
    {
        const Resultado r = expressao();
        if (atual().tipo != TipoToken::Fim)
            erro(QStringLiteral("Expressão inválida: sobra \"%1\"").arg(atual().texto));
        return r.indice;
    }

private:
    // --- tokens ---

    const Token &atual() const { return m_tokens[m_pos]; }
    // Looking ahead is capped at the final Fim token, so callers may peek any number of places
    // forward.
    const Token &adiante(int n) const { return m_tokens[std::min<qsizetype>(m_pos + n, m_tokens.size() - 1)]; }
    // Never moves beyond Fim, which keeps atual() valid even after an error-prone run of tokens.
    void avanca()
    {
        if (m_pos < m_tokens.size() - 1)
            ++m_pos;
    }
    // Tests the token n places ahead without consuming it. The type is compared too, so a quoted
    // "(" isn't taken for a parenthesis.
    bool eSimbolo(const char *s, int n = 0) const
    {
        const Token &t = adiante(n);
        return t.tipo == TipoToken::Simbolo && t.texto == QLatin1String(s);
    }
    bool ePalavra(const char *s, int n = 0) const
    {
        const Token &t = adiante(n);
        return t.tipo == TipoToken::Palavra && t.texto == QLatin1String(s);
    }
    // Reports the position of the current token. Checks made after a name has been consumed
    // therefore point at the token following it.
    [[noreturn]] void erro(const QString &mensagem) const
    {
        throw ECompilacaoRegra(QStringLiteral("%1 (posição %2)").arg(mensagem).arg(atual().posicao));
    }
    // Consumes the symbol if it is there and throws otherwise; eSimbolo() is the test to use for
    // optional symbols.
    void exige(const char *s)
    {
        if (!eSimbolo(s))
            erro(QStringLiteral("Esperando símbolo \"%1\"").arg(QLatin1String(s)));
        avanca();
    }
    // Takes any word, keywords included, as none is reserved: in REG.DOC the part after the point
    // is a plain field name. `oQue` only completes the error message.
    QString palavra(const QString &oQue)
    {
        if (atual().tipo != TipoToken::Palavra)
            erro(QStringLiteral("Esperando %1").arg(oQue));
        const QString p = atual().texto;
        avanca();
        return p;
    }

    // --- nodes ---

    // The node of that text: the one already in the list (it must be of the same class), or a new one.
    template <class No, class... Args>
    Resultado no(int nivel, const QString &texto, Args &&...args)
    {
        // The candidate is built even when the text is already known, because its codigo() is what
        // tells whether the existing node has the same class. It is discarded when the old node is
        // reused.
        auto novo = std::make_unique<No>(&m_lista, texto, std::forward<Args>(args)...);
        const int existente = m_lista.indexOfExp(texto);
        if (existente >= 0) {
            // A list can't hold two nodes with one text, so a class mismatch stops the compilation
            // instead of returning a node that computes something else.
            if (m_lista.getItem(existente)->codigo() != novo->codigo())
                erro(QStringLiteral("O texto \"%1\" já é um nó de outra classe nesta lista").arg(texto));
            return {existente, texto, nivel};
        }
        return {m_lista.add(std::move(novo)), texto, nivel};
    }
    // Nodes whose text is not the sub-expression's own (constants): the display text differs.
    template <class No, class... Args>
    Resultado noComExibicao(const QString &exibicao, const QString &texto, Args &&...args)
    {
        // The node is stored and looked up under `texto`, and just the copy returned to the caller
        // carries the display form. A quoted "AB" is thus the node AB, yet appears as "AB" with
        // its quotes in the expressions built around it, where it can't be confused with the bare
        // word.
        Resultado r = no<No>(nvAtomo, texto, std::forward<Args>(args)...);
        r.texto = exibicao;
        return r;
    }

    // --- grammar ---

    Resultado expressao()
    {
        // Left-associative: the result so far becomes the left operand. The right side must bind
        // one level tighter, so A OR B OR C is written without parentheses and A OR (B OR C) keeps
        // them, giving two distinct nodes.
        Resultado r = conjuncao();
        while (ePalavra("OR")) {
            avanca();
            const Resultado d = conjuncao();
            r = no<TExpFz_OR>(nvOu, envolve(r, nvOu) + QStringLiteral(" OR ") + envolve(d, nvOu + 1), r.indice, d.indice);
        }
        return r;
    }

    // Same scheme as expressao(), one level tighter. In A AND (B OR C) the right side has level
    // nvOu, below nvE + 1, and gets its parentheses back.
    Resultado conjuncao()
    {
        Resultado r = negacao();
        while (ePalavra("AND")) {
            avanca();
            const Resultado d = negacao();
            r = no<TExpFz_AND>(nvE, envolve(r, nvE) + QStringLiteral(" AND ") + envolve(d, nvE + 1), r.indice, d.indice);
        }
        return r;
    }

    // NOT binds looser than comparisons, so NOT A=1 negates the whole comparison. It calls itself,
    // which allows NOT NOT A.
    Resultado negacao()
    {
        // The pair NOT IN is one operator and belongs to relacao(), so NOT isn't consumed here
        // when IN follows.
        if (ePalavra("NOT") && !ePalavra("IN", 1)) {
            avanca();
            const Resultado r = negacao();
            return no<TExpFz_NOT>(nvNao, QStringLiteral("NOT ") + envolve(r, nvNao), r.indice);
        }
        return relacao();
    }

    // Handles at most one comparison or list test. In A=B=C the second "=" is left unread and the
    // caller rejects it; (A=B)=C is accepted because fator() takes the parentheses.
    Resultado relacao()
    {
        const Resultado e = soma();
        if (ePalavra("IN") || (ePalavra("NOT") && ePalavra("IN", 1))) {
            const bool nao = ePalavra("NOT");
            // Moves past IN, or past NOT and then, in the next step, past IN.
            avanca();
            if (nao)
                avanca();
            const QString itens = lista();
            // The list becomes a single text constant: X IN ["01", "02"] stores a node with the
            // text 01,02 and shows it as [01,02] in the text of the comparison.
            const Resultado d = noComExibicao<TExpFz_Fator_Alfa>(QLatin1Char('[') + itens + QLatin1Char(']'), itens);
            const QString texto = envolve(e, nvSoma) + (nao ? QStringLiteral(" NOT IN ") : QStringLiteral(" IN ")) + d.texto;
            return nao ? no<TExpFz_Rni>(nvRelacao, texto, e.indice, d.indice)
                       : no<TExpFz_Rin>(nvRelacao, texto, e.indice, d.indice);
        }
        QString op;
        if (eSimbolo("=") || eSimbolo("#") || eSimbolo("<") || eSimbolo(">")) {
            op = atual().texto;
            avanca();
            // A second "=" is absorbed whether or not blanks stand between the two: "<" then "="
            // makes "<=", and "==" stays "=".
            if (eSimbolo("=")) { // <=, >= and the doubled equals
                if (op != QLatin1String("="))
                    op += QLatin1Char('=');
                avanca();
            }
        }
        // No operator follows, so the sum passes through unchanged and no node is added.
        if (op.isEmpty())
            return e;
        const Resultado d = soma();
        // Sums need no parentheses beside an operator; a comparison used as an operand does, since
        // nvRelacao is below nvSoma.
        const QString texto = envolve(e, nvSoma) + op + envolve(d, nvSoma);
        if (op == QLatin1String("="))
            return no<TExpFz_Req>(nvRelacao, texto, e.indice, d.indice);
        if (op == QLatin1String("#"))
            return no<TExpFz_Rne>(nvRelacao, texto, e.indice, d.indice);
        if (op == QLatin1String(">"))
            return no<TExpFz_Rgt>(nvRelacao, texto, e.indice, d.indice);
        if (op == QLatin1String("<"))
            return no<TExpFz_Rlt>(nvRelacao, texto, e.indice, d.indice);
        if (op == QLatin1String(">="))
            return no<TExpFz_Rge>(nvRelacao, texto, e.indice, d.indice);
        return no<TExpFz_Rle>(nvRelacao, texto, e.indice, d.indice);
    }

    // The items of "[...]" as one text, blanks left out.
    QString lista()
    {
        exige("[");
        QString itens;
        // Runs to the first "]" symbol; a quoted "]" is a Texto token and doesn't end the list.
        // Blanks inside quotes survive, as they are part of the token's text. The Fim test is
        // needed because avanca() stays put at the end and the loop would never finish.
        while (!eSimbolo("]")) {
            if (atual().tipo == TipoToken::Fim)
                erro(QStringLiteral("Colchete não finalizado"));
            itens += atual().texto;
            avanca();
        }
        avanca();
        return itens;
    }

    // "$", "+" and "-" share one level and group from the left. The + 1 on the right side matters
    // for subtraction: 9-(5-2) is kept as written, while (9-5)-2 becomes 9-5-2, so 6 and 2 don't
    // end up in one node.
    Resultado soma()
    {
        Resultado r = produtoComSinal();
        while (eSimbolo("$") || eSimbolo("+") || eSimbolo("-")) {
            const QString op = atual().texto;
            avanca();
            // A sign is accepted only on the first term, so this calls produto() and not
            // produtoComSinal(): A+-B is an error, A+(-B) isn't.
            const Resultado d = produto();
            const QString texto = envolve(r, nvSoma) + op + envolve(d, nvSoma + 1);
            if (op == QLatin1String("$"))
                r = no<TExpFz_Eads>(nvSoma, texto, r.indice, d.indice);
            else if (op == QLatin1String("+"))
                r = no<TExpFz_Eadn>(nvSoma, texto, r.indice, d.indice);
            else
                r = no<TExpFz_Esb>(nvSoma, texto, r.indice, d.indice);
        }
        return r;
    }

    // There is no node for a leading minus: -A*B is compiled as 0-A*B, with the constant 0 as left
    // operand. The sign covers the whole product. A leading "+" or "$" is simply skipped.
    Resultado produtoComSinal()
    {
        if (eSimbolo("-")) {
            avanca();
            const Resultado zero = no<TExpFz_Cnt>(nvAtomo, QStringLiteral("0"));
            const Resultado p = produto();
            return no<TExpFz_Esb>(nvSoma, QStringLiteral("0-") + envolve(p, nvSoma + 1), zero.indice, p.indice);
        }
        if (eSimbolo("+") || eSimbolo("$"))
            avanca();
        return produto();
    }

    // Multiplication and division group from the left, so A/B*C is (A/B)*C, and A/(B*C) keeps its
    // parentheses through nvProduto + 1.
    Resultado produto()
    {
        Resultado r = fator();
        while (eSimbolo("*") || eSimbolo("/")) {
            const QString op = atual().texto;
            avanca();
            const Resultado d = fator();
            const QString texto = envolve(r, nvProduto) + op + envolve(d, nvProduto + 1);
            r = op == QLatin1String("*") ? no<TExpFz_Tmu>(nvProduto, texto, r.indice, d.indice)
                                         : no<TExpFz_Tdv>(nvProduto, texto, r.indice, d.indice);
        }
        return r;
    }

    Resultado fator()
    {
        if (eSimbolo("(")) {
            avanca();
            // The inner result keeps its own level and gets no node for the parentheses. They come
            // back through envolve() where they are needed, so (A) and A are the same node.
            const Resultado r = expressao();
            if (!eSimbolo(")"))
                erro(QStringLiteral("Parêntese não finalizado"));
            avanca();
            return r;
        }
        return atomo();
    }

    // --- atoms ---

    bool eRegistro(const QString &id) const { return m_ctx.Registros().getByIdRegistro(id) != nullptr; }

    // Fields are compiled to their index in Campos(), so the nodes hold for the field order at
    // this moment; a changed layout has to be compiled again.
    int indiceCampo(const QString &registro, const QString &campo)
    {
        const int i = m_ctx.Campos().indexOf(registro, campo);
        if (i < 0)
            erro(QStringLiteral("Campo \"%1\" do registro \"%2\" inexistente").arg(campo, registro));
        return i;
    }

    // REG.FIELD, after which the position stands past the field name.
    int referenciaCampo(QString *texto = nullptr)
    {
        const QString registro = palavra(QStringLiteral("um registro"));
        if (!eRegistro(registro))
            erro(QStringLiteral("Registro inexistente: \"%1\"").arg(registro));
        exige(".");
        const QString campo = palavra(QStringLiteral("um campo"));
        // The text is rebuilt from the tokens, so "reg . field" and "REG.FIELD" lead to the same
        // node text.
        if (texto)
            *texto = registro + QLatin1Char('.') + campo;
        return indiceCampo(registro, campo);
    }

    // For functions that need processing set up on the field itself. Throws when the field has
    // none, so callers may use the result without a null test.
    TFuncaoCampoZET *funcaoDe(int indiceCampo)
    {
        TCampoZET *campo = m_ctx.Campos().getCampoZET(indiceCampo);
        if (!campo->Funcao())
            erro(QStringLiteral("Campo não possui processamento de funcao ativado: (%1,%2)")
                     .arg(campo->IdRegistro(), campo->Nome()));
        return campo->Funcao();
    }

    // Reads a literal number for arguments that are stored in the node as values, not as
    // sub-expressions. It takes the sign and the decimals itself, because the scanner delivers
    // -0.5 as four tokens.
    double numero()
    {
        bool negativo = false;
        if (eSimbolo("-")) {
            negativo = true;
            avanca();
        }
        QString texto = palavra(QStringLiteral("um número"));
        if (eSimbolo(".") && somenteDigitos(adiante(1).texto)) {
            avanca();
            texto += QLatin1Char('.') + atual().texto;
            avanca();
        }
        bool ok = false;
        const double valor = texto.toDouble(&ok);
        if (!ok)
            erro(QStringLiteral("Esperando valores numéricos: \"%1\"").arg(texto));
        return negativo ? -valor : valor;
    }

    // Literal digits only. A minus sign is a symbol and fails in palavra(); in 3.5 the 3 is read
    // and the point is left for the caller, which expects "," or ")".
    int inteiro()
    {
        const QString texto = palavra(QStringLiteral("um número inteiro"));
        if (!somenteDigitos(texto))
            erro(QStringLiteral("Esperando apenas valores numéricos: \"%1\"").arg(texto));
        return texto.toInt();
    }

    // Searches the groupers of all fields, as GET may name one that belongs to another field or
    // record. Only the name is checked, so it doesn't matter whether that grouper has been
    // compiled yet.
    bool existeAgrupador(const QString &nome) const
    {
        const TCamposZET &campos = m_ctx.Campos();
        for (int i = 0; i < campos.Count(); ++i) {
            const TFuncaoCampoZET *f = campos.getCampoZET(i)->Funcao();
            if (f && f->Agrupadores() && f->Agrupadores()->IndexOfNome(nome) >= 0)
                return true;
        }
        return false;
    }

    // A function of one argument: KEYWORD(x).
    template <class No>
    Resultado unaria(const QString &nome)
    {
        exige("(");
        const Resultado a = expressao();
        exige(")");
        return no<No>(nvAtomo, nome + QLatin1Char('(') + a.texto + QLatin1Char(')'), a.indice);
    }

    // Reads a single value. The order of the tests decides: texts and symbols, then field
    // references, then numbers, then fixed words, and last the functions. Ambiguous words are
    // settled by whichever test comes first.
    Resultado atomo()
    {
        const Token t = atual();
        if (t.tipo == TipoToken::Fim)
            erro(QStringLiteral("A expressão termina onde se esperava um valor"));
        if (t.tipo == TipoToken::Texto) {
            avanca();
            return noComExibicao<TExpFz_Fator_Alfa>(QLatin1Char('"') + t.texto + QLatin1Char('"'), t.texto);
        }
        if (t.tipo == TipoToken::Simbolo) {
            if (t.texto == QLatin1String("%"))
                return percentual();
            erro(QStringLiteral("Símbolo inesperado \"%1\"").arg(t.texto));
        }
        const QString p = t.texto;
        // A field reference: a record id, "." and a name (digits after the dot make a number).
        if (eSimbolo(".", 1) && eRegistro(p) && !somenteDigitos(adiante(2).texto))
            return campoOuCampos();
        // Comes after the field test because a record id may consist of digits: if 0150 is a
        // record, 0150.COD is a field, but 0150.5 is the number.
        if (somenteDigitos(p)) {
            avanca();
            QString numero = p;
            // The point is consumed only when digits follow; otherwise it is left for the caller
            // to reject.
            if (eSimbolo(".") && somenteDigitos(adiante(1).texto)) {
                avanca();
                numero += QLatin1Char('.') + atual().texto;
                avanca();
            }
            return no<TExpFz_Cnt>(nvAtomo, numero);
        }
        avanca();
        if (p == QLatin1String("LINFILE"))
            return no<TExpFz_Fator_LinFile>(nvAtomo, p);
        if (p == QLatin1String("DOC"))
            return no<TExpFz_Fator_Doc>(nvAtomo, p);
        if (p == QLatin1String("PERFIL"))
            return no<TExpFz_Fator_Perfil>(nvAtomo, p);
        if (p == QLatin1String("VALIDACAO"))
            return no<TExpFz_Fator_Validacao>(nvAtomo, p);
        if (p == QLatin1String("NULL"))
            return no<TExpFz_Fator_Null>(nvAtomo, p);
        if (p == QLatin1String("DTATUYMD"))
            return no<TExpFz_Fator_DateAtu_YMD>(nvAtomo, p);
        if (p == QLatin1String("FACTOR"))
            return fatorDaRegra();
        // A word that is neither a fixed name nor followed by "(" is a constant, in upper case and
        // without quotes. A mistyped field or keyword therefore compiles as a constant instead of
        // raising an error.
        if (!eSimbolo("("))
            return no<TExpFz_Cnt>(nvAtomo, p);

        // Built on the first call and shared by all parsers, which is why the handlers are member
        // pointers that receive the parser as an argument. Handlers serving two functions tell
        // them apart by the name passed along. Keys must be upper case, as words are.
        static const QHash<QString, std::function<Resultado(Analisador *, const QString &)>> funcoes = {
            {QStringLiteral("IIF"), &Analisador::iif},
            {QStringLiteral("CASE"), &Analisador::caso},
            {QStringLiteral("GET"), &Analisador::get},
            {QStringLiteral("GETMAX"), &Analisador::getMaxMin},
            {QStringLiteral("GETMIN"), &Analisador::getMaxMin},
            {QStringLiteral("PREVIOUS"), &Analisador::campoComPadrao},
            {QStringLiteral("SUM"), &Analisador::campoComPadrao},
            {QStringLiteral("REGYMD"), &Analisador::campoSimples},
            {QStringLiteral("COP"), &Analisador::campoSimples},
            {QStringLiteral("SUBSTR"), &Analisador::substr},
            {QStringLiteral("DIFNUM"), &Analisador::difnum},
            {QStringLiteral("LINREG"), &Analisador::linreg},
            {QStringLiteral("LINBLC"), &Analisador::linblc},
            {QStringLiteral("PRORATE"), &Analisador::prorate},
            {QStringLiteral("TOLERANCE"), &Analisador::tolerance},
            {QStringLiteral("PRECISION"), &Analisador::precision},
            {QStringLiteral("RECDADOS"), &Analisador::recdados},
            {QStringLiteral("ISNULL"), &Analisador::unaria<TExpFz_Fator_IsNull>},
            {QStringLiteral("ISNUMBER"), &Analisador::unaria<TExpFz_Fator_IsNumber>},
            {QStringLiteral("NUMBER"), &Analisador::unaria<TExpFz_Fator_Number>},
            {QStringLiteral("YEAR"), &Analisador::unaria<TExpFz_Fator_Year>},
            {QStringLiteral("MONTH"), &Analisador::unaria<TExpFz_Fator_Month>},
            {QStringLiteral("DAY"), &Analisador::unaria<TExpFz_Fator_Day>},
            {QStringLiteral("YEARMONTH"), &Analisador::unaria<TExpFz_Fator_YearMonth>},
            {QStringLiteral("MONTHYEAR"), &Analisador::unaria<TExpFz_Fator_MonthYear>},
            {QStringLiteral("UFMUN"), &Analisador::unaria<TExpFz_Fator_UfMun>},
            {QStringLiteral("TRIM"), &Analisador::unaria<TExpFz_Fator_Trim>},
        };
        const auto f = funcoes.constFind(p);
        if (f == funcoes.constEnd())
            erro(QStringLiteral("Função não definida para utilização no validador: %1").arg(p));
        return f.value()(this, p);
    }

    // REG.A@B@C names several fields of one record. A single field gets its own node class; more
    // of them go as a list of indexes in the order written.
    Resultado campoOuCampos()
    {
        const QString registro = palavra(QStringLiteral("um registro"));
        exige(".");
        QStringList nomes = {palavra(QStringLiteral("um campo"))};
        // The record isn't repeated after "@", so every name is looked up in the record read at
        // the start.
        while (eSimbolo("@")) {
            avanca();
            nomes << palavra(QStringLiteral("um campo"));
        }
        const QString texto = registro + QLatin1Char('.') + nomes.join(QLatin1Char('@'));
        if (nomes.size() == 1)
            return no<TExpFz_Fator_RegCmp>(nvAtomo, texto, indiceCampo(registro, nomes.first()));
        TExpFzListInteger indices;
        for (const QString &nome : std::as_const(nomes))
            indices.add(indiceCampo(registro, nome));
        return no<TExpFz_Fator_RegMulti>(nvAtomo, texto, indices);
    }

    // FACTOR.id refers to another factor of the rule being compiled. Expressions without a rule,
    // such as those of groupers and generation, can't use it.
    Resultado fatorDaRegra()
    {
        if (!eSimbolo("."))
            erro(QStringLiteral("Esperando símbolo \".\" depois de FACTOR"));
        avanca();
        const QString id = palavra(QStringLiteral("o identificador do fator"));
        if (!m_regra)
            erro(QStringLiteral("FACTOR.%1 fora de uma regra").arg(id));
        int posicao = -1;
        // The loop doesn't stop at a match, so with repeated ids the last factor counts. The node
        // receives the position in the rule, not a compiled index, so the factor need not be
        // compiled yet.
        for (int i = 0; i < m_regra->Count(); ++i)
            if (m_regra->getItem(i)->Idfator.toUpper() == id)
                posicao = i;
        if (posicao < 0)
            erro(QStringLiteral("Fator \"%1\" inexistente na regra \"%2\"").arg(id, m_regra->Nome));
        // The factor's value depends on the rule: rules of one list must not share the node.
        const QString texto = QStringLiteral("FACTOR.") + id + QLatin1Char('{') + m_regra->Nome + QLatin1Char('}');
        return no<TExpFz_Fator_Factor>(nvAtomo, texto, posicao);
    }

    // All three parts are compiled into nodes here; the node gets their indexes in the order
    // condition, value if true, value if false.
    Resultado iif(const QString &)
    {
        exige("(");
        const Resultado c = expressao();
        exige(",");
        const Resultado v = expressao();
        exige(",");
        const Resultado f = expressao();
        exige(")");
        return no<TExpFz_Fator_Iif>(nvAtomo, QStringLiteral("IIF(%1,%2,%3)").arg(c.texto, v.texto, f.texto), c.indice,
                                    v.indice, f.indice);
    }

    // Reads pairs "condition:value" and an optional default at the end. CASE(A=1:10,A=2:20,0)
    // fills condicoes and valores with two entries each, matched by position, and sets senao to
    // the node of 0. Without a default senao stays -1.
    Resultado caso(const QString &)
    {
        exige("(");
        TExpFzListInteger condicoes;
        TExpFzListInteger valores;
        int senao = -1;
        QStringList partes;
        for (int item = 0;; ++item) {
            if (item > 100000)
                erro(QStringLiteral("CASE com itens demais"));
            // Whether this is a condition or the default is known only once the next token is
            // seen, so both are read as an expression first.
            const Resultado c = expressao();
            if (eSimbolo(":")) {
                avanca();
                const Resultado v = expressao();
                condicoes.add(c.indice);
                valores.add(v.indice);
                partes << c.texto + QLatin1Char(':') + v.texto;
                if (eSimbolo(")"))
                    break;
                exige(",");
                continue;
            }
            // A default needs at least one pair before it, so CASE(0) is refused.
            if (condicoes.Count() == 0)
                erro(QStringLiteral("Esperando símbolo \":\""));
            senao = c.indice;
            partes << c.texto;
            if (!eSimbolo(")"))
                erro(QStringLiteral("Esperando símbolo \")\" depois do valor padrão do CASE"));
            break;
        }
        // Both ways out of the loop stop on ")" without consuming it; this step does it for both.
        avanca();
        return no<TExpFz_Fator_Case>(nvAtomo, QStringLiteral("CASE(") + partes.join(QLatin1Char(',')) + QLatin1Char(')'),
                                     condicoes, valores, senao);
    }

    // Two forms share the name. GET(key,REG.FIELD) looks in a field's key list and takes no
    // default; GET(key,GROUPER[,default]) looks in a grouper.
    Resultado get(const QString &)
    {
        exige("(");
        const Resultado chave = expressao();
        exige(",");
        // A point after a known record id marks the field form; any other word is taken as a
        // grouper name.
        if (atual().tipo == TipoToken::Palavra && eSimbolo(".", 1) && eRegistro(atual().texto)) {
            QString texto;
            const int campo = referenciaCampo(&texto);
            exige(")");
            TFuncaoCampoZET *f = funcaoDe(campo);
            // The field must keep a list of keys, or there would be nothing to look the key up in.
            if (!f->TemTabelaVirtual)
                erro(QStringLiteral("Campo \"%1\" não tem controle de lista de chaves ativado").arg(texto));
            return no<TExpFz_Fator_RegChv>(nvAtomo, QStringLiteral("GET(%1,%2)").arg(chave.texto, texto), campo,
                                           chave.indice);
        }
        const QString nome = palavra(QStringLiteral("o nome de um agrupador"));
        if (!existeAgrupador(nome))
            erro(QStringLiteral("Agrupador \"%1\" inexistente").arg(nome));
        // -1 tells the node that no default was written.
        int padrao = -1;
        QString texto = QStringLiteral("GET(%1,%2").arg(chave.texto, nome);
        if (eSimbolo(",")) {
            avanca();
            const Resultado d = expressao();
            padrao = d.indice;
            texto += QLatin1Char(',') + d.texto;
        }
        exige(")");
        // The node holds the grouper's name and not an index, in contrast to the field form.
        return no<TExpFz_Fator_Grupo>(nvAtomo, texto + QLatin1Char(')'), nome, chave.indice, padrao);
    }

    // Same arguments as GET on a grouper, but no default is accepted, so -1 is passed in its
    // place.
    Resultado getMaxMin(const QString &funcao)
    {
        exige("(");
        const Resultado chave = expressao();
        exige(",");
        const QString nome = palavra(QStringLiteral("o nome de um agrupador"));
        if (!existeAgrupador(nome))
            erro(QStringLiteral("Agrupador \"%1\" inexistente").arg(nome));
        exige(")");
        const QString texto = QStringLiteral("%1(%2,%3)").arg(funcao, chave.texto, nome);
        return funcao == QLatin1String("GETMAX") ? no<TExpFz_Fator_GrupoMax>(nvAtomo, texto, nome, chave.indice, -1)
                                                 : no<TExpFz_Fator_Grupomin>(nvAtomo, texto, nome, chave.indice, -1);
    }

    // PREVIOUS(REG.FIELD[, default]) and SUM(REG.FIELD[, default]).
    Resultado campoComPadrao(const QString &funcao)
    {
        exige("(");
        QString texto;
        const int campo = referenciaCampo(&texto);
        int padrao = -1;
        if (eSimbolo(",")) {
            avanca();
            const Resultado d = expressao();
            padrao = d.indice;
            texto += QLatin1Char(',') + d.texto;
        }
        exige(")");
        texto = funcao + QLatin1Char('(') + texto + QLatin1Char(')');
        if (funcao == QLatin1String("PREVIOUS"))
            return no<TExpFz_Fator_Previous>(nvAtomo, texto, campo, padrao);
        // SUM needs a field with summing switched on, which PREVIOUS doesn't ask for. The test
        // runs after the arguments are read, so a default value has already been added to the list
        // when this fails.
        if (!funcaoDe(campo)->Soma) {
            const TCampoZET *c = m_ctx.Campos().getCampoZET(campo);
            erro(QStringLiteral("Campo não possui a funcao de soma ativada: (%1,%2)").arg(c->IdRegistro(), c->Nome()));
        }
        return no<TExpFz_Fator_Soma>(nvAtomo, texto, campo, padrao);
    }

    // REGYMD(REG.FIELD) and COP(REG.FIELD).
    Resultado campoSimples(const QString &funcao)
    {
        exige("(");
        QString texto;
        const int campo = referenciaCampo(&texto);
        exige(")");
        texto = funcao + QLatin1Char('(') + texto + QLatin1Char(')');
        // COP takes a field of any type and leaves before the date test that REGYMD requires.
        if (funcao == QLatin1String("COP"))
            return no<TExpFz_Fator_Cop>(nvAtomo, texto, campo);
        if (m_ctx.Campos().getCampoZET(campo)->Tipo != QLatin1Char('D'))
            erro(QStringLiteral("Só é possivel a utilização de função de data em campos tipo data"));
        return no<TExpFz_Fator_RegYmd>(nvAtomo, texto, campo);
    }

    Resultado percentual()
    {
        avanca();
        exige("(");
        const Resultado base = expressao();
        exige(",");
        const Resultado perc = expressao();
        exige(")");
        // The opening "%(" isn't followed by a digit, so arg() doesn't treat it as a place marker
        // and it stays in the text.
        return no<TExpFz_Fator_Percentual>(nvAtomo, QStringLiteral("%(%1,%2)").arg(base.texto, perc.texto), base.indice,
                                           perc.indice);
    }

    Resultado substr(const QString &)
    {
        exige("(");
        const Resultado x = expressao();
        exige(",");
        // Start and length are fixed in the node as plain integers, so a computed length such as
        // A+1 is refused.
        const int inicio = inteiro();
        exige(",");
        const int tamanho = inteiro();
        exige(")");
        return no<TExpFz_Fator_Substr>(nvAtomo, QStringLiteral("SUBSTR(%1,%2,%3)").arg(x.texto).arg(inicio).arg(tamanho),
                                       x.indice, inicio, tamanho);
    }

    Resultado difnum(const QString &)
    {
        exige("(");
        const Resultado a = expressao();
        exige(",");
        const Resultado b = expressao();
        exige(")");
        return no<TExpFz_Fator_DifDfi>(nvAtomo, QStringLiteral("DIFNUM(%1,%2)").arg(a.texto, b.texto), a.indice, b.indice);
    }

    Resultado linreg(const QString &)
    {
        exige("(");
        const QString id = palavra(QStringLiteral("um registro"));
        exige(")");
        // Records are stored by position, so this node too depends on the record order not
        // changing after compilation; linblc() keeps the block's id instead.
        const int posicao = m_ctx.Registros().indexOfId(id);
        if (posicao < 0)
            erro(QStringLiteral("Registro \"%1\" inexistente").arg(id));
        return no<TExpFz_Fator_LinReg>(nvAtomo, QStringLiteral("LINREG(%1)").arg(id), posicao);
    }

    Resultado linblc(const QString &)
    {
        exige("(");
        const QString id = palavra(QStringLiteral("um bloco"));
        exige(")");
        if (!m_ctx.Blocos().getBlocoById(id))
            erro(QStringLiteral("Bloco \"%1\" inexistente").arg(id));
        return no<TExpFz_Fator_LinBlc>(nvAtomo, QStringLiteral("LINBLC(%1)").arg(id), id);
    }

    // The three arguments are bare field references, not expressions: their indexes go straight
    // into the node and no operand nodes are made.
    Resultado prorate(const QString &)
    {
        exige("(");
        QString t1, t2, t3;
        const int valor = referenciaCampo(&t1);
        exige(",");
        const int base = referenciaCampo(&t2);
        exige(",");
        const int parte = referenciaCampo(&t3);
        exige(")");
        return no<TExpFz_Fator_Prorate>(nvAtomo, QStringLiteral("PRORATE(%1,%2,%3)").arg(t1, t2, t3), valor, base, parte);
    }

    Resultado tolerance(const QString &)
    {
        exige("(");
        const Resultado e = expressao();
        exige(",");
        // One margin is read first and its role is settled by what follows. TOLERANCE(X,0.5)
        // becomes 0 to 0.5 and gets the text TOLERANCE(X,0,0.5), so it shares its node with the
        // long form; TOLERANCE(X,1,2) keeps both values.
        double minimo = numero();
        double maximo = minimo;
        if (eSimbolo(",")) {
            avanca();
            maximo = numero();
        } else {
            minimo = 0; // one margin is the upper one
        }
        exige(")");
        return no<TExpFz_Fator_Tolerance>(
            nvAtomo, QStringLiteral("TOLERANCE(%1,%2,%3)").arg(e.texto).arg(minimo).arg(maximo), e.indice, minimo, maximo);
    }

    Resultado precision(const QString &)
    {
        exige("(");
        const Resultado e = expressao();
        exige(",");
        // The number of decimals must be a literal without a sign, as it is stored in the node as
        // an int.
        const int decimais = inteiro();
        exige(")");
        return no<TExpFz_Fator_Precision>(nvAtomo, QStringLiteral("PRECISION(%1,%2)").arg(e.texto).arg(decimais),
                                          e.indice, decimais);
    }

    Resultado recdados(const QString &)
    {
        exige("(");
        // A quoted name keeps its case, a bare one arrives in upper case.
        const QString nome = atual().tipo == TipoToken::Texto ? atual().texto : palavra(QStringLiteral("o nome do dado"));
        if (atual().tipo == TipoToken::Texto)
            avanca();
        if (eSimbolo(",")) {
            avanca();
            const Resultado p = expressao();
            exige(")");
            return no<TExpFz_Fator_RecDadoAppPar>(nvAtomo, QStringLiteral("RECDADOS(%1,%2)").arg(nome, p.texto), nome,
                                                  p.indice);
        }
        exige(")");
        // The one-argument request asks for the data named by the node's own text.
        return noComExibicao<TExpFz_Fator_RecDadoApp>(QStringLiteral("RECDADOS(%1)").arg(nome), nome);
    }

    TContextoZET &m_ctx;
    TExpFzs &m_lista;
    // Null outside a rule; only fatorDaRegra() reads it.
    const TRegra *m_regra;
    // Never empty, since the scanner appends Fim.
    QList<Token> m_tokens;
    // Stays between 0 and the index of Fim, which avanca() ensures.
    qsizetype m_pos = 0;
};

} // namespace

// --- TCompiladorRegras -----------------------------------------------------------------------

TCompiladorRegras::TCompiladorRegras(TContextoZET &pContexto) : m_contexto(pContexto) {}

// Returns the index of the root node in pLista, or -1 for a blank expression, which adds nothing.
// Existing nodes of pLista are reused, so expressions meant to share nodes are compiled into the
// same list. Throws ECompilacaoRegra on an error.
int TCompiladorRegras::compila(const QString &pExpressao, TExpFzs &pLista, const TRegra *pRegra)
{
    // Blank text is legal and means that no rule is set. Text holding just a comment isn't blank
    // and fails in the parser, which expects a value.
    if (tiraEspacos(pExpressao).isEmpty())
        return -1;
    return Analisador(m_contexto, pLista, pRegra, pExpressao).compila();
}

// Recompiles everything the context holds. The first error ends the pass: by then the lists are
// cleared and just part of the indexes renewed, so the context can't be used until a full pass
// succeeds.
void TCompiladorRegras::compilaContexto()
{
    TCamposZET &campos = m_contexto.Campos();
    TRegistrosZET &registros = m_contexto.Registros();
    TcaRegrasGeracao &geracao = m_contexto.RegrasGeracao();

    // Record and grouper lists are emptied in a pass of their own, before anything is compiled. A
    // record's list is filled by all its fields and by its own conditions, so clearing it later
    // would invalidate indexes already handed out. Keeping old nodes would let a text match one
    // with outdated field positions.
    for (int i = 0; i < registros.Count(); ++i)
        registros.getRegistro(i)->ExpressionFzs().Clear();
    for (int i = 0; i < campos.Count(); ++i) {
        const TFuncaoCampoZET *f = campos.getCampoZET(i)->Funcao();
        if (f && f->Agrupadores())
            for (int a = 0; a < f->Agrupadores()->Count(); ++a)
                f->Agrupadores()->getItem(a)->ExpressionFzs().Clear();
    }

    // Wraps compila() so that an error names the owner and quotes the expression; the parser knows
    // only a position within the text.
    auto compilaEm = [this](const QString &dono, const QString &texto, TExpFzs &lista, const TRegra *regra) {
        try {
            return compila(texto, lista, regra);
        } catch (const ECompilacaoRegra &e) {
            throw ECompilacaoRegra(dono + QStringLiteral(": ") + e.message() + QStringLiteral("\nExpressão: ") + texto);
        }
    };
    // Compiles each rule's general expression and its factors into the given list. The general one
    // may come first because a FACTOR node refers to a position in the rule. A missing condition
    // is skipped.
    auto compilaCondicao = [&](const QString &dono, TCondicao *condicao, TExpFzs &lista) {
        if (!condicao)
            return;
        for (int r = 0; r < condicao->Count(); ++r) {
            TRegra *regra = condicao->getItem(r);
            const QString daRegra = dono + QStringLiteral(", regra \"%1\"").arg(regra->Nome);
            regra->RegraGeralFz = compilaEm(daRegra, regra->RegraGeral, lista, regra);
            for (int f = 0; f < regra->Count(); ++f) {
                TFator *fator = regra->getItem(f);
                fator->RegraFatorFz =
                    compilaEm(daRegra + QStringLiteral(", fator %1").arg(fator->Idfator), fator->RegraFator, lista, regra);
            }
        }
    };

    for (int i = 0; i < campos.Count(); ++i) {
        TCampoZET *campo = campos.getCampoZET(i);
        TFuncaoCampoZET *funcao = campo->Funcao();
        if (!funcao)
            continue;
        // Fields compile into the list of their record, so a sub-expression used by several fields
        // of that record is stored once. Every field's IdRegistro must name a record present in
        // Registros().
        TExpFzs &lista = registros.getById(campo->IdRegistro())->ExpressionFzs();
        const QString dono = QStringLiteral("Registro %1, campo %2").arg(campo->IdRegistro(), campo->Nome());
        compilaCondicao(dono, funcao->Condicao(), lista);
        // No rule is passed here, so FACTOR is rejected; a blank expression leaves -1.
        funcao->TipoDigitoExpressaoUFFz =
            compilaEm(dono + QStringLiteral(", UF da inscrição"), funcao->TipoDigitoExpressaoUF, lista, nullptr);
        if (TFuncaoAgrupadores *agrupadores = funcao->Agrupadores())
            for (int a = 0; a < agrupadores->Count(); ++a) {
                TFuncaoAgrupador *g = agrupadores->getItem(a);
                const QString doAgrupador = dono + QStringLiteral(", agrupador %1").arg(g->Nome);
                // The four expressions of a grouper share the grouper's own list, separate from
                // the record's. Their indexes must not be used with ExpressionFzs() of the record.
                g->SomaFz = compilaEm(doAgrupador, g->Soma, g->ExpressionFzs(), nullptr);
                g->ChaveFz = compilaEm(doAgrupador, g->Chave, g->ExpressionFzs(), nullptr);
                g->ChavePaiFz = compilaEm(doAgrupador, g->ChavePai, g->ExpressionFzs(), nullptr);
                g->CondicaoFz = compilaEm(doAgrupador, g->Condicao, g->ExpressionFzs(), nullptr);
            }
    }

    for (int i = 0; i < registros.Count(); ++i) {
        TRegistroZET *registro = registros.getRegistro(i);
        // Added to the list the fields have already filled, which is why that list isn't cleared
        // again here.
        compilaCondicao(QStringLiteral("Registro %1, condição de quebra").arg(registro->Id()),
                        registro->CondicaoQuebra(), registro->ExpressionFzs());
        compilaCondicao(QStringLiteral("Registro %1, condição de registro obrigatório").arg(registro->Id()),
                        registro->CondicaoRegistroObrigatorio(), registro->ExpressionFzs());
    }

    for (int r = 0; r < geracao.Count(); ++r) {
        TcaRegistro *regra = geracao.getcaRegistro(r);
        for (int i = 0; i < regra->Count(); ++i) {
            TcaInteracao *interacao = regra->getInteracao(i);
            const QString dono = QStringLiteral("Geração do registro %1, interação %2").arg(regra->IdRegistro()).arg(interacao->codigo);
            // Generation lists can be cleared on the spot, since each interaction and each of its
            // fields fills just its own list.
            interacao->ExpressionFzs().Clear();
            interacao->condicaoExecucaoFz = compilaEm(dono, interacao->condicaoExecucao, interacao->ExpressionFzs(), nullptr);
            for (int c = 0; c < interacao->Count(); ++c) {
                TcaCampo *campo = interacao->getCampo(c);
                campo->ExpressionFzs().Clear();
                // Only values of the function type are expressions. For the others the indexes are
                // set to -1, so that none from an earlier compilation remains pointing into the
                // emptied list.
                if (campo->TipoValor != regra_geracao::tvFuncao) {
                    campo->ValorFz = -1;
                    campo->ValorUltimoRegistroFz = -1;
                    continue;
                }
                const QString doCampo = dono + QStringLiteral(", campo %1").arg(campo->NomeCampo());
                campo->ValorFz = compilaEm(doCampo, campo->Valor, campo->ExpressionFzs(), nullptr);
                campo->ValorUltimoRegistroFz =
                    compilaEm(doCampo, campo->ValorUltimoRegistro, campo->ExpressionFzs(), nullptr);
            }
        }
    }
}

} // namespace tavir
