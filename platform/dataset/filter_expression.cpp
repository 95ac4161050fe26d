/*
 * Turns the text of a dataset filter into a condition tree and tests rows against it. Parser cuts
 * the text into tokens, then descends through one method per precedence level, from OR down to
 * constants and fields, and raises EDatabaseError for text that does not form a condition.
 * TFilterExpression::parse keeps the resulting tree, and accepts walks it with an Evaluator for
 * one row's values. Fields are stored in the tree by position, so the values handed to accepts
 * must be in the order the dataset's fields had when the text was parsed. Logic has three states:
 * a null operand makes most operators give null, and a row whose final result is null is rejected.
 */
#include "platform/dataset/filter_expression.h"

#include "platform/firebird/fb_error.h"
#include "platform/dataset/data_values_p.h"

#include <QDateTime>

#include <cmath>

namespace tavir {

using namespace dataset_internal;

namespace filter_internal {

// The kind decides how args is read: Not, IsNull, Negate and Function have one operand; And, Or,
// Compare, Like and Arith have two; In has the tested value first and the list after it.
enum class Kind { Constant, Field, Not, And, Or, Compare, IsNull, Like, In, Negate, Arith, Function };
// One enum serves three kinds of node: comparisons use Eq to Ge, arithmetic uses Add to Div, and
// functions use Upper, Lower and Trim. Other kinds leave op at its default and it is not read.
enum class Op { Eq, Ne, Lt, Gt, Le, Ge, Add, Sub, Mul, Div, Upper, Lower, Trim };

// One element of the parsed tree. Each node owns its operands, so dropping the root frees the
// whole expression. A default node is a constant holding null, which is how the word NULL is
// represented.
struct Node
{
    Kind kind = Kind::Constant;
    Op op = Op::Eq;
    //! Constant value.
    FbValue value;
    //! A number constant as written ("01"), to compare with texts that are not numbers.
    QString literal;
    //! A text constant ending in "*" compared with = or <>: matches by prefix.
    bool partial = false;
    //! Field position.
    int field = -1;
    //! IS NOT NULL, NOT LIKE, NOT IN.
    bool negated = false;
    std::vector<std::unique_ptr<Node>> args;

    // Tells at parse time whether the node yields true or false, so that "PRECO + 1" is refused as
    // a filter before a row is read. A field counts as no condition even when it is Boolean,
    // because its type is not looked at: such a filter has to be written "ATIVO = true".
    bool isCondition() const
    {
        switch (kind) {
        case Kind::Not:
        case Kind::And:
        case Kind::Or:
        case Kind::Compare:
        case Kind::IsNull:
        case Kind::Like:
        case Kind::In: return true;
        // TRUE and FALSE can stand alone as a filter; a number, a text or NULL cannot.
        case Kind::Constant: return value.type() == FbValue::Type::Boolean;
        default: return false;
        }
    }
};

} // namespace filter_internal

using filter_internal::Kind;
using filter_internal::Node;
using filter_internal::Op;

namespace {

// And, or, not, like and the other words have no token type of their own: they arrive as Ident and
// the parser recognises them by position.
enum class Tok { End, Ident, Number, String, Op, LParen, RParen, Comma };

// A piece of the filter text. For String the text is already unquoted; for a bracketed name it
// keeps the opening "[" as a mark. The position is 0-based and serves error messages.
struct Token
{
    Tok type = Tok::End;
    QString text;
    qsizetype pos = 0;
};

// Recursive descent parser. m_pos moves forward over m_tokens, whose last element is an End token.
// The methods step past a token after checking that it is not End, so peek stays within the
// vector. The text and the dataset are held by reference and must outlive the parser.
class Parser
{
public:
    // Splits the whole text at once, so an unclosed quote near the end is reported before a syntax
    // error that comes earlier in the text.
    Parser(const QString &text, const TDataSet &ds, TFilterOptions options)
        : m_text(text), m_ds(ds), m_options(options)
    {
        tokenize();
    }

    // Parses one expression and requires it to use up all tokens. Without the End check, "A = 1 B
    // = 2" would be accepted with its second half ignored.
    std::unique_ptr<Node> parse()
    {
        auto root = parseOr();
        if (peek().type != Tok::End)
            error(QStringLiteral("'%1' inesperado").arg(peek().text));
        if (!root->isCondition())
            error(QStringLiteral("a expressão não é uma condição"));
        return root;
    }

private:
    // Without a position the message points at the current token. While tokenizing there is no
    // token to ask for yet, so callers there must pass one. Positions are shown counting from 1.
    [[noreturn]] void error(const QString &what, qsizetype pos = -1) const
    {
        const qsizetype at = pos >= 0 ? pos : peek().pos;
        throw EDatabaseError(QStringLiteral("Expressão de filtro inválida: %1 (posição %2 de \"%3\").")
                                 .arg(what)
                                 .arg(at + 1)
                                 .arg(m_text),
                             m_ds.Name());
    }

    // Fills m_tokens from the text and closes it with End. A sign is not part of a number: "-5"
    // gives an operator and a number, which parseUnary joins again.
    void tokenize()
    {
        const QString &s = m_text;
        qsizetype i = 0;
        while (i < s.size()) {
            const QChar c = s[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.pos = i;
            if (c == u'\'') {
                QString v;
                ++i;
                bool closed = false;
                while (i < s.size()) {
                    // A doubled quote inside a text stands for one quote: 'D''AGUA' yields D'AGUA.
                    // Two characters are skipped so that the second quote does not end the text.
                    if (s[i] == u'\'') {
                        if (i + 1 < s.size() && s[i + 1] == u'\'') {
                            v += u'\'';
                            i += 2;
                            continue;
                        }
                        closed = true;
                        ++i;
                        break;
                    }
                    v += s[i++];
                }
                if (!closed)
                    error(QStringLiteral("texto sem aspas de fechamento"), t.pos);
                t.type = Tok::String;
                t.text = v;
            } else if (c == u'[') {
                const qsizetype end = s.indexOf(u']', i + 1);
                if (end < 0)
                    error(QStringLiteral("nome de campo sem colchete de fechamento"), t.pos);
                t.type = Tok::Ident;
                t.text = s.mid(i + 1, end - i - 1);
                // The bracket stays in front of the name so that isWord cannot match it. "[null]"
                // is therefore a field called null, not the constant. parsePrimary removes the
                // mark before the lookup.
                t.text.prepend(u'[');
                i = end + 1;
            } else if (c.isDigit() || (c == u'.' && i + 1 < s.size() && s[i + 1].isDigit())) {
                qsizetype j = i;
                bool point = false;
                // Accepts a single decimal point. "1.2.3" becomes the numbers 1.2 and .3, and the
                // parser then rejects the second one as unexpected.
                while (j < s.size() && (s[j].isDigit() || (s[j] == u'.' && !point))) {
                    point = point || s[j] == u'.';
                    ++j;
                }
                t.type = Tok::Number;
                t.text = s.mid(i, j - i);
                i = j;
            } else if (c.isLetter() || c == u'_') {
                qsizetype j = i;
                // Dots and "$" belong to the name, so "T.CODIGO" is one identifier and is looked
                // up whole. Names with spaces need brackets.
                while (j < s.size() && (s[j].isLetterOrNumber() || s[j] == u'_' || s[j] == u'$' || s[j] == u'.'))
                    ++j;
                t.type = Tok::Ident;
                t.text = s.mid(i, j - i);
                i = j;
            } else if (c == u'(') {
                t.type = Tok::LParen;
                t.text = c;
                ++i;
            } else if (c == u')') {
                t.type = Tok::RParen;
                t.text = c;
                ++i;
            } else if (c == u',') {
                t.type = Tok::Comma;
                t.text = c;
                ++i;
            } else {
                // Two-character operators come first because the first match wins. With "<" ahead
                // of "<=", the text "A <= 5" would split into "<" and "=" and fail to parse.
                static const char16_t *const ops[] = {u"<>", u"!=", u"<=", u">=", u"=", u"<", u">",
                                                      u"+",  u"-",  u"*",  u"/"};
                bool found = false;
                for (const char16_t *op : ops) {
                    const QString o = QString::fromUtf16(op);
                    if (s.mid(i, o.size()) == o) {
                        t.type = Tok::Op;
                        t.text = o;
                        i += o.size();
                        found = true;
                        break;
                    }
                }
                if (!found)
                    error(QStringLiteral("caractere '%1' inesperado").arg(c), i);
            }
            m_tokens.push_back(t);
        }
        // The end marker lets the parser look at the current token without testing for the end of
        // the vector, and puts the position of an "unexpected end" error just after the last
        // character.
        Token end;
        end.pos = s.size();
        m_tokens.push_back(end);
    }

    const Token &peek() const { return m_tokens[m_pos]; }
    Token take() { return m_tokens[m_pos++]; }
    // Compares without regard to case, and for identifiers alone: the quoted text 'and' is a
    // String token and is not taken for the operator.
    bool isWord(const Token &t, const char *word) const
    {
        return t.type == Tok::Ident && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool acceptWord(const char *word)
    {
        if (isWord(peek(), word)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool acceptOp(const char16_t *op)
    {
        if (peek().type == Tok::Op && peek().text == QString::fromUtf16(op)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    void expect(Tok type, const QString &what)
    {
        if (peek().type != type)
            error(QStringLiteral("esperava %1").arg(what));
        ++m_pos;
    }

    static std::unique_ptr<Node> node(Kind kind)
    {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        return n;
    }

    // Lowest precedence. Because parseAnd reads each side, "A = 1 or B = 2 and C = 3" groups as A
    // = 1 or (B = 2 and C = 3). Repeated operators group from the left.
    std::unique_ptr<Node> parseOr()
    {
        auto left = parseAnd();
        while (acceptWord("or")) {
            auto n = node(Kind::Or);
            n->args.push_back(std::move(left));
            n->args.push_back(parseAnd());
            left = std::move(n);
        }
        return left;
    }

    std::unique_ptr<Node> parseAnd()
    {
        auto left = parseNot();
        while (acceptWord("and")) {
            auto n = node(Kind::And);
            n->args.push_back(std::move(left));
            n->args.push_back(parseNot());
            left = std::move(n);
        }
        return left;
    }

    // NOT binds looser than a comparison and tighter than AND: "not A = 1 and B = 2" means (not (A
    // = 1)) and B = 2. Calling itself allows "not not".
    std::unique_ptr<Node> parseNot()
    {
        if (acceptWord("not")) {
            auto n = node(Kind::Not);
            n->args.push_back(parseNot());
            if (!n->args[0]->isCondition())
                error(QStringLiteral("NOT precisa de uma condição"));
            return n;
        }
        return parseComparison();
    }

    // Reads a value and at most one test on it. Comparisons do not chain: in "A = B = C" the
    // second "=" is left over and parse rejects it. With no test following, the value itself is
    // returned, which is how a parenthesised condition passes through.
    std::unique_ptr<Node> parseComparison()
    {
        auto left = parseAdditive();
        if (acceptWord("is")) {
            auto n = node(Kind::IsNull);
            n->negated = acceptWord("not");
            if (!acceptWord("null"))
                error(QStringLiteral("esperava NULL"));
            n->args.push_back(std::move(left));
            return n;
        }
        bool negated = false;
        // NOT after a value is consumed just when LIKE or IN follows; otherwise it stays and is
        // reported as unexpected. Looking one token ahead stays in range because the current token
        // is a word, so at least End comes after it.
        if (isWord(peek(), "not") && (isWord(m_tokens[m_pos + 1], "like") || isWord(m_tokens[m_pos + 1], "in"))) {
            ++m_pos;
            negated = true;
        }
        if (acceptWord("like")) {
            auto n = node(Kind::Like);
            n->negated = negated;
            n->args.push_back(std::move(left));
            n->args.push_back(parseAdditive());
            return n;
        }
        if (acceptWord("in")) {
            auto n = node(Kind::In);
            n->negated = negated;
            n->args.push_back(std::move(left));
            expect(Tok::LParen, QStringLiteral("'('"));
            // Reads at least one element, so "in ()" is an error. The comma operator in the loop
            // test steps over the comma and then yields true to read the next element.
            do {
                n->args.push_back(parseAdditive());
            } while (peek().type == Tok::Comma && (++m_pos, true));
            expect(Tok::RParen, QStringLiteral("')'"));
            return n;
        }
        static const std::pair<const char16_t *, Op> comparisons[] = {
            {u"=", Op::Eq}, {u"<>", Op::Ne}, {u"!=", Op::Ne}, {u"<", Op::Lt},
            {u">", Op::Gt}, {u"<=", Op::Le}, {u">=", Op::Ge}};
        for (const auto &[text, op] : comparisons) {
            if (acceptOp(text)) {
                auto n = node(Kind::Compare);
                n->op = op;
                n->args.push_back(std::move(left));
                n->args.push_back(parseAdditive());
                // A trailing "*" in a text constant on the right asks for a prefix match: NOME =
                // 'AB*' is stored as the prefix AB. It applies to = and <> alone, so with <, in an
                // IN list, or under foNoPartialCompare the star is an ordinary character.
                if ((op == Op::Eq || op == Op::Ne) && !(m_options & foNoPartialCompare)) {
                    Node &right = *n->args[1];
                    if (right.kind == Kind::Constant && right.value.type() == FbValue::Type::Text
                        && right.value.toText().endsWith(u'*')) {
                        right.partial = true;
                        QString prefix = right.value.toText();
                        prefix.chop(1);
                        right.value = FbValue(prefix);
                    }
                }
                return n;
            }
        }
        return left;
    }

    // Loops instead of recursing on the right so that equal operators group from the left: 10 - 4
    // - 3 becomes (10 - 4) - 3 = 3, not 10 - (4 - 3) = 9. parseTerm does the same for * and /.
    std::unique_ptr<Node> parseAdditive()
    {
        auto left = parseTerm();
        for (;;) {
            Op op;
            if (acceptOp(u"+"))
                op = Op::Add;
            else if (acceptOp(u"-"))
                op = Op::Sub;
            else
                return left;
            auto n = node(Kind::Arith);
            n->op = op;
            n->args.push_back(std::move(left));
            n->args.push_back(parseTerm());
            left = std::move(n);
        }
    }

    std::unique_ptr<Node> parseTerm()
    {
        auto left = parseUnary();
        for (;;) {
            Op op;
            if (acceptOp(u"*"))
                op = Op::Mul;
            else if (acceptOp(u"/"))
                op = Op::Div;
            else
                return left;
            auto n = node(Kind::Arith);
            n->op = op;
            n->args.push_back(std::move(left));
            n->args.push_back(parseUnary());
            left = std::move(n);
        }
    }

    // A minus creates a Negate node, so "-01" has no literal of its own; a plus adds nothing to
    // the tree.
    std::unique_ptr<Node> parseUnary()
    {
        if (acceptOp(u"-")) {
            auto n = node(Kind::Negate);
            n->args.push_back(parseUnary());
            return n;
        }
        if (acceptOp(u"+"))
            return parseUnary();
        return parsePrimary();
    }

    // Reads the smallest unit: a constant, a parenthesised expression, a function call or a field.
    // Parentheses restart at parseOr, so they can hold either a value or a whole condition.
    std::unique_ptr<Node> parsePrimary()
    {
        const Token t = peek();
        switch (t.type) {
        case Tok::Number: {
            ++m_pos;
            auto n = node(Kind::Constant);
            FbNumeric value;
            if (!numericFromText(t.text, -1, value))
                error(QStringLiteral("número inválido '%1'").arg(t.text), t.pos);
            // Numbers without decimals become integers and the others stay exact decimals; neither
            // goes through a double here. The literal keeps leading zeros that the value loses,
            // which compare needs against texts.
            n->value = value.decimals == 0 ? FbValue(value.unscaled) : FbValue(value);
            n->literal = t.text;
            return n;
        }
        case Tok::String: {
            ++m_pos;
            auto n = node(Kind::Constant);
            n->value = FbValue(t.text);
            return n;
        }
        case Tok::LParen: {
            ++m_pos;
            auto inner = parseOr();
            expect(Tok::RParen, QStringLiteral("')'"));
            return inner;
        }
        case Tok::Ident: {
            ++m_pos;
            if (!t.text.startsWith(u'[')) {
                if (isWord(t, "null"))
                    return node(Kind::Constant);
                if (isWord(t, "true") || isWord(t, "false")) {
                    auto n = node(Kind::Constant);
                    n->value = FbValue(isWord(t, "true"));
                    return n;
                }
                static const std::pair<const char *, Op> functions[] = {
                    {"upper", Op::Upper}, {"lower", Op::Lower}, {"trim", Op::Trim}};
                for (const auto &[name, op] : functions) {
                    // A function name counts as one just when "(" follows, so a field called UPPER
                    // can still be used without brackets.
                    if (isWord(t, name) && peek().type == Tok::LParen) {
                        ++m_pos;
                        auto n = node(Kind::Function);
                        n->op = op;
                        n->args.push_back(parseAdditive());
                        expect(Tok::RParen, QStringLiteral("')'"));
                        return n;
                    }
                }
            }
            const QString name = t.text.startsWith(u'[') ? t.text.mid(1) : t.text;
            // Raises the dataset's own "field not found" error.
            const TField &field = m_ds.FieldByName(name);
            auto n = node(Kind::Field);
            // Stores the position, not the field, so testing a row needs no lookup by name. The
            // tree has to be parsed again if the dataset's fields change order.
            n->field = field.Index();
            return n;
        }
        default: error(t.type == Tok::End ? QStringLiteral("fim inesperado da expressão")
                                          : QStringLiteral("'%1' inesperado").arg(t.text));
        }
    }

    const QString &m_text;
    const TDataSet &m_ds;
    TFilterOptions m_options;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
};

// --- Evaluation --------------------------------------------------------------------------------

const FbValue kTrue(true);
const FbValue kFalse(false);

// Matches the whole text, not a part of it. When a character fails, the last % takes one more
// character and matching resumes after it. For "abcbd" and "a%bd", % first takes nothing, "b" fits
// but "c" is not "d"; it then grows to "bc" and "bd" fits. There is no escape character, so a % or
// _ in the pattern cannot stand for itself.
bool likeMatch(QStringView text, QStringView pattern, bool ci)
{
    // Iterative match of % (any run) and _ (one character), with backtracking on the last %.
    qsizetype t = 0;
    qsizetype p = 0;
    qsizetype star = -1;
    qsizetype mark = 0;
    auto same = [ci](QChar a, QChar b) { return ci ? a.toCaseFolded() == b.toCaseFolded() : a == b; };
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'_' || (pattern[p] != u'%' && same(pattern[p], text[t])))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'%') {
            // Remembers where % is and where its run starts, taking it as empty at first. An
            // earlier % need not be retried, since the latest one can absorb whatever the earlier
            // one would have.
            star = p++;
            mark = t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // With the text used up, remaining % signs match nothing; any other remaining pattern
    // character means failure.
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
}

// Tries each form in turn, day before month: "05/03/2024" is 5 March. A date without a time stands
// for midnight, so it does not equal a timestamp later on the same day.
bool asDate(const QString &text, QDateTime &out)
{
    const QString s = text.trimmed();
    for (const char *fmt : {"dd/MM/yyyy", "d/M/yyyy", "yyyy-MM-dd", "dd/MM/yyyy hh:mm:ss", "dd/MM/yyyy hh:mm"}) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(fmt));
        if (dt.isValid()) {
            // Keeps the digits of date and time and labels them UTC, rather than converting from
            // local time, which could move the value to another hour or day.
            out = QDateTime(dt.date(), dt.time(), Qt::UTC);
            return true;
        }
    }
    return false;
}

// Computes a tree for one row without changing either. It refers to the row's values instead of
// copying the vector, so it must not outlive them.
class Evaluator
{
public:
    Evaluator(const std::vector<FbValue> &values, TFilterOptions options) : m_values(values), m_options(options) {}

    // Computes a node from its operands, recursively. A null result means "unknown" for conditions
    // and "no value" for the rest.
    FbValue eval(const Node &n) const
    {
        switch (n.kind) {
        case Kind::Constant: return n.value;
        // The index is not checked: the row must have a value at the position of each field the
        // filter names.
        case Kind::Field: return m_values[size_t(n.field)];
        case Kind::Not: {
            const FbValue v = eval(*n.args[0]);
            return v.isNull() ? FbValue() : FbValue(!v.toBool());
        }
        // False decides the result even beside null: null and false is false, while null and true
        // is null. The right side is not computed when the left is already false. Or mirrors this
        // with true.
        case Kind::And: {
            const FbValue a = eval(*n.args[0]);
            if (!a.isNull() && !a.toBool())
                return kFalse;
            const FbValue b = eval(*n.args[1]);
            if (!b.isNull() && !b.toBool())
                return kFalse;
            return a.isNull() || b.isNull() ? FbValue() : kTrue;
        }
        case Kind::Or: {
            const FbValue a = eval(*n.args[0]);
            if (!a.isNull() && a.toBool())
                return kTrue;
            const FbValue b = eval(*n.args[1]);
            if (!b.isNull() && b.toBool())
                return kTrue;
            return a.isNull() || b.isNull() ? FbValue() : kFalse;
        }
        // The right operand goes in as a node, not a value, because compare needs its partial mark
        // and its literal.
        case Kind::Compare: return compare(n.op, eval(*n.args[0]), *n.args[1]);
        case Kind::IsNull: {
            const bool isNull = eval(*n.args[0]).isNull();
            return FbValue(n.negated ? !isNull : isNull);
        }
        case Kind::Like: {
            const FbValue a = eval(*n.args[0]);
            const FbValue b = eval(*n.args[1]);
            if (a.isNull() || b.isNull())
                return {};
            const bool m = likeMatch(textOf(a), textOf(b), m_options & foCaseInsensitive);
            return FbValue(n.negated ? !m : m);
        }
        // A match settles the result at once. With no match, a null in the list leaves it unknown:
        // 3 in (1, null) and 3 not in (1, null) both give null, while 1 in (1, null) is true.
        case Kind::In: {
            const FbValue a = eval(*n.args[0]);
            if (a.isNull())
                return {};
            bool unknown = false;
            for (size_t i = 1; i < n.args.size(); ++i) {
                const FbValue r = compare(Op::Eq, a, *n.args[i]);
                if (r.isNull())
                    unknown = true;
                else if (r.toBool())
                    return FbValue(!n.negated);
            }
            return unknown ? FbValue() : FbValue(n.negated);
        }
        case Kind::Negate: {
            const FbValue a = eval(*n.args[0]);
            if (a.isNull())
                return {};
            // Integers and exact decimals are negated in their own type, so they stay exact; other
            // values go through number and become doubles.
            if (a.type() == FbValue::Type::Integer)
                return FbValue(-a.toInt64());
            if (a.type() == FbValue::Type::Numeric) {
                FbNumeric x = a.toNumeric();
                x.unscaled = -x.unscaled;
                return FbValue(x);
            }
            return FbValue(-number(a));
        }
        case Kind::Arith: return arith(n.op, eval(*n.args[0]), eval(*n.args[1]));
        case Kind::Function: {
            const FbValue a = eval(*n.args[0]);
            if (a.isNull())
                return {};
            const QString s = textOf(a);
            switch (n.op) {
            case Op::Upper: return FbValue(s.toUpper());
            case Op::Lower: return FbValue(s.toLower());
            default: return FbValue(s.trimmed());
            }
        }
        }
        return {};
    }

private:
    // Writes exact decimals with ".", the decimal point that numbers have in a filter, so a LIKE
    // pattern on such a field must use "." and not ",".
    static QString textOf(const FbValue &v)
    {
        if (v.type() == FbValue::Type::Numeric)
            return numericShortText(v.toNumeric(), QChar(u'.'));
        return v.toText();
    }

    // Gives the operand of a calculation as a double. A text that is not a number gives NaN, which
    // arith turns into null.
    static double number(const FbValue &v)
    {
        if (v.type() == FbValue::Type::Text) {
            FbNumeric n;
            if (numericFromText(v.toText(), -1, n))
                return double(numericToLongDouble(n));
            return std::nan("");
        }
        if (v.type() == FbValue::Type::Boolean)
            return v.toBool() ? 1 : 0;
        // Dates count as days, with the time as a fraction (86400000 milliseconds make a day).
        // Subtracting two timestamps 36 hours apart gives 1.5.
        if (v.type() == FbValue::Type::Date || v.type() == FbValue::Type::Timestamp)
            return double(v.toDateTime().toMSecsSinceEpoch()) / 86400000.0;
        return v.toDouble();
    }

    // Two texts are joined by +, so '10' + '5' is the text 105, while '10' - '5' is the number 5.
    // Other results are doubles, dates included. A null, a text that is not a number or a division
    // by zero gives null instead of raising, and a comparison with it rejects the row.
    static FbValue arith(Op op, const FbValue &a, const FbValue &b)
    {
        if (a.isNull() || b.isNull())
            return {};
        if (op == Op::Add && a.type() == FbValue::Type::Text && b.type() == FbValue::Type::Text)
            return FbValue(a.toText() + b.toText());
        const double x = number(a);
        const double y = number(b);
        if (std::isnan(x) || std::isnan(y))
            return {};
        switch (op) {
        case Op::Add: return FbValue(x + y);
        case Op::Sub: return FbValue(x - y);
        case Op::Mul: return FbValue(x * y);
        default: return y == 0 ? FbValue() : FbValue(x / y);
        }
    }

    static bool holds(Op op, int c)
    {
        switch (op) {
        case Op::Eq: return c == 0;
        case Op::Ne: return c != 0;
        case Op::Lt: return c < 0;
        case Op::Gt: return c > 0;
        case Op::Le: return c <= 0;
        default: return c >= 0;
        }
    }

    // Compares a computed left value with the right node. Null on either side gives null, so "X =
    // null" accepts no row and IS NULL has to be used. Two texts compare as texts, a text and
    // another type are matched by the other's type, and the rest goes to compareValues.
    FbValue compare(Op op, const FbValue &a, const Node &rightNode) const
    {
        const FbValue b = eval(rightNode);
        if (a.isNull() || b.isNull())
            return {};
        const bool ci = m_options & foCaseInsensitive;
        const FbValue::Type ta = a.type();
        const FbValue::Type tb = b.type();
        const bool textA = ta == FbValue::Type::Text;
        const bool textB = tb == FbValue::Type::Text;
        if (textA && textB) {
            if (rightNode.partial) {
                const bool m = a.toText().startsWith(b.toText(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
                return FbValue(op == Op::Eq ? m : !m);
            }
            return FbValue(holds(op, a.toText().compare(b.toText(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive)));
        }
        if (textA != textB) {
            const FbValue &text = textA ? a : b;
            const FbValue &other = textA ? b : a;
            const Node *otherNode = textA ? &rightNode : nullptr;
            // The comparisons below put the text first, so the sign is turned when the text was on
            // the right. For 5 < '7', comparing 7 with 5 gives a positive result; turned negative,
            // it makes < hold.
            const int sign = textA ? 1 : -1;
            if (isNumber(other)) {
                // A text that reads as a number is compared by value, so '012' equals 12. For a
                // text such as 'A1' in CODIGO = 01, the comparison is with "01" and not "1". The
                // literal is at hand just for a constant on the right; otherwise the number is
                // written out by textOf.
                FbNumeric n;
                if (numericFromText(text.toText(), -1, n))
                    return FbValue(holds(op, sign * compareValues(FbValue(n), other)));
                // Not a number: compare with the number as it was written.
                const QString written = otherNode && !otherNode->literal.isEmpty() ? otherNode->literal : textOf(other);
                return FbValue(holds(op, sign * text.toText().compare(written, ci ? Qt::CaseInsensitive : Qt::CaseSensitive)));
            }
            if (other.type() == FbValue::Type::Date || other.type() == FbValue::Type::Timestamp) {
                QDateTime dt;
                if (!asDate(text.toText(), dt))
                    return kFalse;
                return FbValue(holds(op, sign * compareValues(FbValue(dt), FbValue(other.toDateTime()))));
            }
            return FbValue(holds(op, sign * text.toText().compare(other.toText(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive)));
        }
        return FbValue(holds(op, compareValues(a, b, ci)));
    }

    const std::vector<FbValue> &m_values;
    TFilterOptions m_options;
};

} // namespace

// Defined here because destroying the tree needs the full definition of Node, which this file
// holds.
TFilterExpression::~TFilterExpression() = default;

std::unique_ptr<TFilterExpression> TFilterExpression::parse(const QString &text, const TDataSet &dataSet,
                                                            TFilterOptions options)
{
    // The text is stored before parsing because the parser refers to the stored copy. If parsing
    // raises, the pointer frees the unfinished object and the caller gets no expression.
    std::unique_ptr<TFilterExpression> e(new TFilterExpression);
    e->m_text = text;
    e->m_options = options;
    Parser parser(e->m_text, dataSet, options);
    e->m_root = parser.parse();
    return e;
}

bool TFilterExpression::accepts(const std::vector<FbValue> &values) const
{
    const FbValue v = Evaluator(values, m_options).eval(*m_root);
    // Unknown counts as rejected. With X null, both "X = 1" and "not (X = 1)" leave the row out.
    return !v.isNull() && v.toBool();
}

} // namespace tavir
