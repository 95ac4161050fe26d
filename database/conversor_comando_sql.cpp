/*
 * Reads a SQL script as one text, cuts it at the current terminator and rewrites each command line
 * by line with the words of the chosen product. Each step of proximoComando takes a stretch of
 * text, drops it when nothing but comments is left, lets SET TERM change the terminator, and
 * otherwise finds the tag and table name before converting. The read position, terminator and
 * counters carry over between calls, so setScript or reset must come before a new pass; the
 * product is set separately and survives both.
 */
#include "database/conversor_comando_sql.h"

#include "platform/firebird/fb_sql.h"

#include <QRegularExpression>

namespace tavir {

namespace {

// Trim as the scripts expect it: every control character and blank at both ends.
QString trimLine(const QString &s)
{
    // The bounds close in on each other, so a text of blanks alone ends with begin equal to end
    // and gives an empty string.
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && s[end - 1].unicode() <= u' ')
        --end;
    return s.mid(begin, end - begin);
}

// The text without its comments (quoted texts kept), for telling content from emptiness.
QString withoutComments(const QString &text)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype j = sqlSkipQuotedOrComment(text, i);
        // An index that comes back unchanged means no quoted text or comment starts here.
        // Otherwise the first character tells them apart: a quote or a q-quoted literal is copied,
        // and a comment becomes one blank so that the words around it don't run together.
        if (j != i) {
            const QChar c = text[i];
            if (c == u'\'' || c == u'"' || c == u'q' || c == u'Q')
                out.append(QStringView(text).mid(i, j - i));
            else
                out.append(u' ');
            i = j;
            continue;
        }
        out.append(text[i]);
        ++i;
    }
    return out;
}

QString replaceAll(QString s, const QString &before, const QString &after)
{
    return s.replace(before, after, Qt::CaseInsensitive);
}

} // namespace

// Starts from the words that the generic product and Firebird share; the other products override
// only what differs, so Oracle keeps "Date ". UserType and DataHoraSql stay the same for all, as
// converteLinha uses them for Oracle and MSSQL only.
TKeyWords TKeyWords::paraTipoBanco(TTipoBanco tipo)
{
    TKeyWords k;
    k.DataType = QStringLiteral("Date ");
    k.BlobType = QStringLiteral("BLOB ");
    k.BlobType0 = QStringLiteral("BLOB SUB_TYPE 0 ");
    k.BlobType1 = QStringLiteral("BLOB SUB_TYPE 1 ");
    k.NowType = QStringLiteral("CURRENT_DATE ");
    k.UserType = QStringLiteral("'MASTER' ");
    k.DataHoraSql = QStringLiteral("GetDate ()");
    switch (tipo) {
    case TTipoBanco::tbGenerico:
    case TTipoBanco::tbFirebird:
        break;
    case TTipoBanco::tbMSSQL:
        k.DataType = QStringLiteral("DateTime ");
        k.BlobType = QStringLiteral("Binary ");
        k.BlobType0 = QStringLiteral("Varbinary ");
        k.BlobType1 = QStringLiteral("Text ");
        k.NowType = QStringLiteral("SYSDATE ");
        break;
    case TTipoBanco::tbOracle:
        k.BlobType = QStringLiteral("Blob ");
        k.BlobType0 = QStringLiteral("Raw ");
        k.BlobType1 = QStringLiteral("Long Varchar");
        k.NowType = QStringLiteral("SYSDATE ");
        break;
    case TTipoBanco::tbAccess:
        k.DataType = QStringLiteral("Datetime ");
        k.BlobType = QStringLiteral("OLE Object ");
        k.BlobType0 = QStringLiteral("OLE Object ");
        k.BlobType1 = QStringLiteral("Memo ");
        k.NowType = QStringLiteral("SYSDATE ");
        break;
    }
    return k;
}

// Joining the lines lets quoted texts, comments and commands span several of them.
void TConversorComandoSQL::setScript(const QStringList &linhas)
{
    m_texto = linhas.join(u'\n');
    reset();
}

void TConversorComandoSQL::setTipoBanco(TTipoBanco tipo)
{
    m_tipo = tipo;
    m_palavras = TKeyWords::paraTipoBanco(tipo);
}

// The text and the product stay, so the same script can be read again from its first command.
void TConversorComandoSQL::reset()
{
    m_posicao = 0;
    m_sequencia = 0;
    m_contadorRestricao = 0;
    m_terminador = QStringLiteral(";");
    m_padrao.clear();
    m_convertido.clear();
    m_tipoComando = TTipoBanco::tbGenerico;
    m_nomeTabela.clear();
}

QString TConversorComandoSQL::proximoTrecho(bool &fim)
{
    const QStringView texto(m_texto);
    const qsizetype n = texto.size();
    const qsizetype inicio = m_posicao;
    qsizetype i = inicio;
    while (i < n) {
        const qsizetype j = sqlSkipQuotedOrComment(texto, i);
        if (j != i) {
            i = j;
            continue;
        }
        // The terminator is never empty: it is ";" or the one or more nonblank characters that SET
        // TERM captured, so a match moves the position forward.
        if (texto.sliced(i).startsWith(m_terminador)) {
            const QString trecho = m_texto.mid(inicio, i - inicio);
            i += m_terminador.size();
            // What stands after the terminator on its line, when blank, belongs to no command.
            qsizetype k = i;
            while (k < n && texto[k] != u'\n' && texto[k].unicode() <= u' ')
                ++k;
            // With "A;", two blanks, a line break and "B", reading resumes at "B". With "A; B" it
            // resumes right after the terminator, and the blank goes to the next command.
            if (k >= n)
                i = n;
            else if (texto[k] == u'\n')
                i = k + 1;
            m_posicao = i;
            fim = m_posicao >= n;
            return trecho;
        }
        ++i;
    }
    // The last command needs no terminator; the rest of the text is returned as it stands.
    m_posicao = n;
    fim = true;
    return m_texto.mid(inicio);
}

// Comment-only stretches and SET TERM take no sequence number. At the end of the script the fields
// of the last command keep their values.
bool TConversorComandoSQL::proximoComando()
{
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    while (m_posicao < m_texto.size()) {
        bool fim = false;
        const QString trecho = proximoTrecho(fim);
        const QString essencia = trimLine(withoutComments(trecho));
        if (essencia.isEmpty())
            continue;
        // Under ";", the line "SET TERM ^ ;" arrives here as "SET TERM ^" and makes "^" the
        // terminator; "SET TERM ; ^" later restores ";".
        const QRegularExpressionMatch term = setTerm.match(essencia);
        if (term.hasMatch()) {
            m_terminador = term.captured(1);
            continue;
        }
        m_padrao = trecho.split(u'\n');
        ++m_sequencia;
        m_contadorRestricao = 0;
        // Tag and table must be known before the conversion: the tag decides whether lines are
        // rewritten at all, and converteLinha uses the table name.
        identificaTag();
        identificaTabela();
        m_convertido.clear();
        if (m_tipoComando != TTipoBanco::tbGenerico) {
            m_convertido = m_padrao;
        } else {
            for (const QString &linha : std::as_const(m_padrao))
                m_convertido.append(converteLinha(linha));
        }
        return true;
    }
    return false;
}

void TConversorComandoSQL::identificaTag()
{
    m_tipoComando = TTipoBanco::tbGenerico;
    for (const QString &linha : std::as_const(m_padrao)) {
        if (trimLine(linha).isEmpty())
            continue;
        if (linha.contains(QLatin1String("/*"))) {
            if (linha.contains(QLatin1String("MSACCESS")))
                m_tipoComando = TTipoBanco::tbAccess;
            else if (linha.contains(QLatin1String("MSSQL")))
                m_tipoComando = TTipoBanco::tbMSSQL;
            else if (linha.contains(QLatin1String("ORACLE")))
                m_tipoComando = TTipoBanco::tbOracle;
            else if (linha.contains(QLatin1String("INTRBASE")))
                m_tipoComando = TTipoBanco::tbFirebird;
        }
        return;
    }
}

void TConversorComandoSQL::identificaTabela()
{
    m_nomeTabela.clear();
    // Every single separator ends a token, so two in a row give an empty one.
    QStringList tokens;
    QString atual;
    for (const QChar c : m_padrao.join(u'\n')) {
        if (c == u' ' || c == u';' || c == u'(' || c == u'\r' || c == u'\n') {
            tokens.append(atual);
            atual.clear();
        } else {
            atual.append(c);
        }
    }
    tokens.append(atual);
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        // The two words must be adjacent tokens, in upper or lower case; the name after them keeps
        // the script's spelling.
        if (tokens[i].toUpper() == QLatin1String("CREATE") && tokens[i + 1].toUpper() == QLatin1String("TABLE")) {
            if (i + 2 < tokens.size())
                m_nomeTabela = tokens[i + 2];
            return;
        }
    }
}

// The second constraint of table CLIENTES gets CK_CLIENTES_002. Numbering restarts with each
// command, and the 15-character cut keeps the name at 22 characters up to number 999.
QString TConversorComandoSQL::nomeRestricao()
{
    ++m_contadorRestricao;
    return QStringLiteral("CK_") + m_nomeTabela.left(15) + QLatin1Char('_')
        + QStringLiteral("%1").arg(m_contadorRestricao, 3, 10, QLatin1Char('0'));
}

QString TConversorComandoSQL::converteLinha(const QString &linha)
{
    QString s = replaceAll(linha, QStringLiteral("SYSDATE"), m_palavras.NowType);
    s = replaceAll(s, QStringLiteral("DATE"), m_palavras.DataType);
    // The SUB_TYPE forms go before plain "BLOB ", which would otherwise match their beginning and
    // leave the subtype behind.
    s = replaceAll(s, QStringLiteral("BLOB SUB_TYPE 1"), m_palavras.BlobType1);
    s = replaceAll(s, QStringLiteral("BLOB SUB_TYPE 0"), m_palavras.BlobType0);
    s = replaceAll(s, QStringLiteral("BLOB "), m_palavras.BlobType);
    if (m_tipo == TTipoBanco::tbOracle) {
        // The quoted form goes first so that its quotes disappear with it.
        s = replaceAll(s, QStringLiteral("'NOW'"), m_palavras.NowType);
        s = replaceAll(s, QStringLiteral("NOW"), m_palavras.NowType);
        s = replaceAll(s, QStringLiteral("USER"), m_palavras.UserType);
        if (!m_nomeTabela.isEmpty())
            s = replaceAll(s, m_nomeTabela, m_nomeTabela.toUpper());
    }
    if (m_tipo == TTipoBanco::tbMSSQL)
        s = replaceAll(s, QStringLiteral("NOW"), m_palavras.DataHoraSql);
    if (m_tipo == TTipoBanco::tbAccess)
        s = converteAccess(s);
    // A number is used up only when a marker is present, and repeats of the same marker on one
    // line share one name.
    for (const QString &marca : {QStringLiteral("%AttTableField%"), QStringLiteral("_AttTableField_")}) {
        if (s.contains(marca))
            s.replace(marca, nomeRestricao());
    }
    return trimLine(s);
}

QString TConversorComandoSQL::converteAccess(const QString &linha) const
{
    QString s = linha;
    const qsizetype def = s.indexOf(QLatin1String("DEFAULT"));
    if (def >= 0) {
        const QString ultimos = s.right(2);
        if (s.contains(QLatin1String("NOT NULL")))
            s = s.left(def) + QStringLiteral(" NOT NULL") + ultimos;
        else
            s = s.left(def) + ultimos;
        if (!m_padrao.isEmpty() && linha == m_padrao.last())
            s += QLatin1Char(')');
    }
    const qsizetype check = s.indexOf(QLatin1String("CHECK"));
    if (check >= 0)
        s = s.left(check) + s.right(2);
    // "VALOR DECIMAL(10,2) NOT NULL," becomes "VALOR MONEY NOT NULL,": the precision is dropped up
    // to the closing parenthesis. Without one, the text resumes after the 7 letters of DECIMAL.
    const qsizetype dec = s.indexOf(QLatin1String("DECIMAL"));
    if (dec >= 0) {
        const qsizetype fecha = s.indexOf(u')');
        const QString resto = fecha >= 0 ? s.mid(fecha + 1) : s.mid(dec + 7);
        s = s.left(dec) + QStringLiteral("MONEY") + resto.left(256);
    }
    return s;
}

} // namespace tavir
