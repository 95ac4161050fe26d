/*
 * Turns a rule's deletion template into a parameterised SQL delete limited to one period. The text
 * is first split into tokens as a whole; then a recursive descent parser walks them once and
 * writes the SQL as it reads, adding literals to the command's parameter list on the way. Reader
 * and parser share one position in the token list, so a parsing method leaves it just after what
 * it consumed. Words of the template are not copied into the SQL: keywords are rewritten and names
 * come from the layout. A refusal is an exception, so no half-built command reaches the caller.
 */
#include "generation/calculos/condicao_exclusao.h"

#include "layout/campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"

#include <QRegularExpression>

namespace tavir {

namespace {

// Keywords have no kind of their own: they are Palavra and are told apart by ehPalavra. Fim marks
// the end of the list.
enum class TTipoToken { Palavra, Campo, Numero, Texto, Operador, AbreParentese, FechaParentese, Virgula, Fim };

struct TToken
{
    TTipoToken Tipo = TTipoToken::Fim;
    QString Texto;
};

// Reads the template into tokens; a character of no token (";", a quote of another kind, a
// comment) ends it with an error.
class TLeitorModelo
{
public:
    // The whole template is tokenised here, so a bad character is reported before an error of
    // grammar that stands earlier in the text.
    TLeitorModelo(const QString &pModelo, const QString &pIdRegistro) : m_texto(pModelo), m_id(pIdRegistro)
    {
        leTokens();
    }

    // The index is valid from construction on, since leTokens ends the list with a Fim token and
    // avanca does not go past it.
    const TToken &atual() const { return m_tokens[m_pos]; }
    void avanca()
    {
        if (m_pos + 1 < m_tokens.size())
            ++m_pos;
    }
    // Matches bare words alone: the text 'and' in quotes or a field written @AND has another token
    // kind and is not taken for the keyword.
    bool ehPalavra(const char *pPalavra) const
    {
        return atual().Tipo == TTipoToken::Palavra && atual().Texto.compare(QLatin1String(pPalavra), Qt::CaseInsensitive) == 0;
    }
    void exigePalavra(const char *pPalavra)
    {
        if (!ehPalavra(pPalavra))
            falha(QStringLiteral("esperava \"%1\"").arg(QLatin1String(pPalavra)));
        avanca();
    }
    [[noreturn]] void falha(const QString &pMotivo) const
    {
        // The message names the token at the current position. The four texts go into one arg
        // call, so a "%1" inside the template is not replaced in turn.
        const QString onde = atual().Tipo == TTipoToken::Fim ? QStringLiteral("no fim") : QStringLiteral("em \"%1\"").arg(atual().Texto);
        throw ECondicaoExclusao(QStringLiteral("A condição de exclusão do registro %1 não é aceita (%2 %3): \"%4\".")
                                    .arg(m_id, pMotivo, onde, m_texto));
    }

private:
    void leTokens()
    {
        const QString &s = m_texto;
        qsizetype i = 0;
        // ASCII letters alone, so an accented letter in a name is refused as a character of no
        // token.
        const auto letra = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
        const auto digito = [](QChar c) { return c >= u'0' && c <= u'9'; };
        while (i < s.size()) {
            const QChar c = s.at(i);
            if (c.isSpace()) {
                ++i;
                continue;
            }
            TToken t;
            // "@VL_01" gives a Campo with the text "VL_01". An "@" without a letter or underscore
            // after it falls through to the error at the end of the chain.
            if (letra(c) || (c == u'@' && i + 1 < s.size() && letra(s.at(i + 1)))) {
                const qsizetype ini = c == u'@' ? i + 1 : i;
                qsizetype f = ini;
                while (f < s.size() && (letra(s.at(f)) || digito(s.at(f))))
                    ++f;
                t.Tipo = c == u'@' ? TTipoToken::Campo : TTipoToken::Palavra;
                t.Texto = s.mid(ini, f - ini);
                i = f;
            } else if (digito(c)) {
                qsizetype f = i;
                while (f < s.size() && digito(s.at(f)))
                    ++f;
                // The point belongs to the number when a digit follows: "1.5" is one token, while
                // in "1." the point is left for the next turn, which refuses it. A sign is no
                // token either, so a negative literal is refused.
                if (f + 1 < s.size() && s.at(f) == u'.' && digito(s.at(f + 1))) {
                    ++f;
                    while (f < s.size() && digito(s.at(f)))
                        ++f;
                }
                t.Tipo = TTipoToken::Numero;
                t.Texto = s.mid(i, f - i);
                i = f;
            } else if (c == u'\'') {
                QString valor;
                qsizetype f = i + 1;
                bool fechou = false;
                while (f < s.size()) {
                    if (s.at(f) == u'\'') {
                        // A doubled quote stands for one inside the text: 'D''A' gives D'A. Both
                        // characters are skipped and the literal goes on.
                        if (f + 1 < s.size() && s.at(f + 1) == u'\'') {
                            valor += u'\'';
                            f += 2;
                            continue;
                        }
                        fechou = true;
                        ++f;
                        break;
                    }
                    valor += s.at(f++);
                }
                // Points at the opening quote, as the end of the text would not show where the
                // literal began.
                if (!fechou)
                    erroCaractere(i);
                t.Tipo = TTipoToken::Texto;
                t.Texto = valor;
                i = f;
            } else if (c == u'(' || c == u')' || c == u',') {
                t.Tipo = c == u'(' ? TTipoToken::AbreParentese : c == u')' ? TTipoToken::FechaParentese : TTipoToken::Virgula;
                t.Texto = c;
                ++i;
            } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
                QString op(c);
                if (i + 1 < s.size() && (s.at(i + 1) == u'=' || (c == u'<' && s.at(i + 1) == u'>')))
                    op += s.at(i + 1);
                if (op == QLatin1String("!"))
                    erroCaractere(i);
                t.Tipo = TTipoToken::Operador;
                t.Texto = op == QLatin1String("!=") ? QStringLiteral("<>") : op;
                i += op.size();
            } else {
                erroCaractere(i);
            }
            m_tokens.push_back(t);
        }
        // The closing Fim token, which atual and avanca rely on; an empty template has just this
        // one.
        m_tokens.push_back(TToken{});
    }

    // pPos counts from 0, the position in the message from 1.
    [[noreturn]] void erroCaractere(qsizetype pPos) const
    {
        throw ECondicaoExclusao(QStringLiteral("A condição de exclusão do registro %1 não é aceita (caractere \"%2\" na posição %3): \"%4\".")
                                    .arg(m_id, m_texto.mid(pPos, 1))
                                    .arg(pPos + 1)
                                    .arg(m_texto));
    }

    QString m_texto;
    QString m_id;
    std::vector<TToken> m_tokens;
    std::size_t m_pos = 0;
};

// Turns the condition into SQL over the record's columns, literals as parameters.
class TMontaCondicao
{
public:
    // Keeps references to all four arguments, which must outlive the object. Parameters go
    // straight into pComando while the SQL text is returned.
    TMontaCondicao(TLeitorModelo &pLeitor, const TRegistroZET &pRegistro, const TTabela &pTabela, TComandoExclusao &pComando)
        : m(pLeitor), m_registro(pRegistro), m_tabela(pTabela), m_comando(pComando)
    {
    }

    // The lowest precedence level. "@A = 1 or @B = 2 and @C = 3" is written back without added
    // parentheses, because SQL also binds "and" tighter than "or".
    QString ou()
    {
        QString s = e();
        while (m.ehPalavra("OR")) {
            m.avanca();
            s += QStringLiteral(" or ") + e();
        }
        return s;
    }

private:
    QString e()
    {
        QString s = nao();
        while (m.ehPalavra("AND")) {
            m.avanca();
            s += QStringLiteral(" and ") + nao();
        }
        return s;
    }

    // NOT covers the comparison or parenthesis after it, not a following AND. An opening
    // parenthesis here starts a condition, so "(@A) = 1" is refused at the ")", where a comparison
    // is expected. The parentheses read are written back, which keeps the template's grouping.
    QString nao()
    {
        if (m.ehPalavra("NOT")) {
            m.avanca();
            return QStringLiteral("not ") + nao();
        }
        if (m.atual().Tipo == TTipoToken::AbreParentese) {
            m.avanca();
            const QString s = ou();
            if (m.atual().Tipo != TTipoToken::FechaParentese)
                m.falha(QStringLiteral("esperava \")\""));
            m.avanca();
            return QLatin1Char('(') + s + QLatin1Char(')');
        }
        return comparacao();
    }

    QString comparacao()
    {
        // Read before the operator, so parameters are numbered from left to right.
        const QString esquerda = operando();
        if (m.ehPalavra("IS")) {
            m.avanca();
            bool negado = false;
            if (m.ehPalavra("NOT")) {
                negado = true;
                m.avanca();
            }
            m.exigePalavra("NULL");
            return esquerda + (negado ? QStringLiteral(" is not null") : QStringLiteral(" is null"));
        }
        if (m.atual().Tipo != TTipoToken::Operador)
            m.falha(QStringLiteral("esperava uma comparação"));
        const QString op = m.atual().Texto;
        m.avanca();
        return esquerda + QLatin1Char(' ') + op + QLatin1Char(' ') + operando();
    }

    // One side of a comparison or one argument of COALESCE, which may be nested. A bare NULL is
    // refused here; it is accepted after IS alone.
    QString operando()
    {
        const TToken t = m.atual();
        switch (t.Tipo) {
        case TTipoToken::Campo: {
            m.avanca();
            return coluna(t.Texto);
        }
        case TTipoToken::Numero: {
            m.avanca();
            // Exact decimals: a literal never passes through binary floating point.
            FbNumeric numero;
            if (!FbNumeric::fromText(t.Texto, numero))
                m.falha(QStringLiteral("número inválido"));
            // A literal without decimals is bound as a plain integer, one with decimals as
            // FbNumeric.
            return parametro(numero.decimals == 0 ? FbValue(numero.unscaled) : FbValue(numero));
        }
        case TTipoToken::Texto:
            m.avanca();
            return parametro(FbValue(t.Texto));
        case TTipoToken::Palavra:
            if (m.ehPalavra("COALESCE")) {
                m.avanca();
                if (m.atual().Tipo != TTipoToken::AbreParentese)
                    m.falha(QStringLiteral("esperava \"(\""));
                m.avanca();
                QStringList args{operando()};
                while (m.atual().Tipo == TTipoToken::Virgula) {
                    m.avanca();
                    args << operando();
                }
                if (m.atual().Tipo != TTipoToken::FechaParentese)
                    m.falha(QStringLiteral("esperava \")\""));
                m.avanca();
                return QStringLiteral("coalesce(") + args.join(QStringLiteral(", ")) + QLatin1Char(')');
            }
            m.falha(QStringLiteral("só campos do próprio registro, escritos \"@campo\", entram na condição"));
        default: m.falha(QStringLiteral("esperava um campo ou um valor"));
        }
    }

    // Compares without regard to case but returns the layout's spelling: "@ind_alt" on a table
    // with Apelido T819 gives T819_IND_ALT if the field is called IND_ALT. A field of the record
    // that has no column in the table ends in the same error as an unknown one.
    QString coluna(const QString &pNome)
    {
        for (int i = 0; i < m_registro.Count(); ++i) {
            TCampoZET *c = m_registro.getCampoZET(i);
            if (!c || c->Nome().compare(pNome, Qt::CaseInsensitive) != 0)
                continue;
            const QString nome = m_tabela.Apelido + QLatin1Char('_') + c->Nome();
            if (!m_tabela.getCampoByName(nome))
                break;
            return nome;
        }
        m.falha(QStringLiteral("o registro %1 não tem o campo %2 na tabela %3").arg(m_registro.Id(), pNome, m_tabela.NomeCompleto()));
    }

    QString parametro(const FbValue &pValor)
    {
        // The number comes from the list's size, so the literals must be added before the period
        // parameter.
        const QString nome = QStringLiteral("P%1").arg(m_comando.Parametros.size() + 1);
        m_comando.Parametros.emplace_back(nome, pValor);
        return QLatin1Char(':') + nome;
    }

    TLeitorModelo &m;
    const TRegistroZET &m_registro;
    const TTabela &m_tabela;
    TComandoExclusao &m_comando;
};

} // namespace

TComandoExclusao montaComandoExclusao(const QString &pModelo, const TRegistroZET &pRegistro, const TTabela &pTabela,
                                      int pMovimento)
{
    static const QRegularExpression kNomeTabela(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    TLeitorModelo leitor(pModelo, pRegistro.Id());
    TComandoExclusao comando;
    leitor.exigePalavra("DELETE");
    leitor.exigePalavra("FROM");
    if (leitor.atual().Tipo != TTipoToken::Campo || leitor.atual().Texto != QLatin1String("Tabela"))
        leitor.falha(QStringLiteral("esperava \"@Tabela\""));
    leitor.avanca();
    const QString tabela = pTabela.NomeCompleto();
    // A table name cannot be bound as a parameter and goes into the SQL as text, hence the strict
    // pattern.
    if (!kNomeTabela.match(tabela).hasMatch())
        leitor.falha(QStringLiteral("nome de tabela inválido"));
    // Stays empty when there is no WHERE; after a WHERE the parser needs at least one comparison
    // or fails.
    QString condicao;
    if (leitor.ehPalavra("WHERE")) {
        leitor.avanca();
        condicao = TMontaCondicao(leitor, pRegistro, pTabela, comando).ou();
    }
    if (leitor.atual().Tipo != TTipoToken::Fim)
        leitor.falha(QStringLiteral("esperava o fim da condição"));
    comando.Sql = QStringLiteral("delete from ") + tabela + QStringLiteral(" where ");
    // The parentheses keep the period limit over the whole condition. Without them "A or B and
    // T000_MOVIMENTO = :MOVIMENTO" would delete the rows matching A in other periods too.
    if (!condicao.isEmpty())
        comando.Sql += QLatin1Char('(') + condicao + QStringLiteral(") and ");
    comando.Sql += QStringLiteral("T000_MOVIMENTO = :MOVIMENTO");
    comando.Parametros.emplace_back(QStringLiteral("MOVIMENTO"), FbValue(pMovimento));
    return comando;
}

} // namespace tavir
