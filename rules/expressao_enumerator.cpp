/*
 * Translates rule expressions between a name form, written with keywords and record and field
 * names, and a code form, where functions are single characters and fields are positions in the
 * context's field list. traduz cuts the text at separators and looks each one up in the table for
 * the direction; a separator without a handler is copied. Handlers read their arguments from the
 * same stream, so reads must follow text order, and pass nested expressions to traduzArgumento,
 * which runs a whole new translation. A code text decodes correctly only against a context with
 * the same field order as when it was encoded.
 */
#include "rules/expressao_enumerator.h"

#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "rules/codigos_expressao_p.h"
#include "rules/erro_parser.h"
#include "rules/validator_utils.h"
#include "util/text_routines.h"

#include <utility>

namespace tavir {

namespace {

QString txt(const char16_t *s) { return QString::fromUtf16(s); }
QString ch(char16_t c) { return QString(QChar(c)); }

// Exact, case-sensitive comparison against the list. An empty separator, which is what le() leaves
// at the end of the text, matches none of the terminator lists used here.
bool pertence(const QString &s, std::initializer_list<const char16_t *> lista)
{
    for (const char16_t *item : lista)
        if (s == QStringView(item))
            return true;
    return false;
}

QStringList listaDe(std::initializer_list<const char16_t *> itens)
{
    QStringList l;
    l.reserve(static_cast<qsizetype>(itens.size()));
    for (const char16_t *i : itens)
        l << QString::fromUtf16(i);
    return l;
}

} // namespace

// The direction decides which of the two texts is the input; the other one is filled in by
// traduzExpressao. The context is kept by address, so it must outlive this object.
TParametroExpressaoEnumerator::TParametroExpressaoEnumerator(TRegra *pRegra, const QString &pExpressao,
                                                             TContextoZET &pContexto, TTipoTraducao pTipoTraducao)
    : fContexto(&pContexto), fTipoTraducao(pTipoTraducao), fRegra(pRegra)
{
    if (pTipoTraducao == ttNomeParaCodigo)
        fExpressao = pExpressao;
    else
        fExpressaoCrv = pExpressao;
}

// Position matters for the first entry: codificaRegM switches ";" off by its index 0, so ";" must
// stay first. LIN, COP and ANO are found by text in traduzExpressao and may move. A keyword needs
// an entry here as well as one in tratadoresNome, because the handler is chosen by the separator
// that ended the token.
const QStringList &TExpressaoEnumerator::separadoresNome()
{
    static const QStringList lista = listaDe({
        u";",         u",",         u":",      u"!",       u"&",       u"|",           u"~",      u"=",
        u"#",         u">",         u"<",      u"+",       u"-",       u"/*",          u"*/",     u"*",
        u"\r\n",      u"\n",        u"/",      u"$",       u"(",       u")",           u"]",      u"[",
        u".",         u"@",         u" ",      u"%",       u"\"",      u"IIF",         u"CASE",   u"NOT IN",
        u"NOT",       u"IN",        u"QTDREG", u"LINREG",  u"REGDYMD", u"REGYMD",      u"REGM",   u"REG",
        u"ANT",       u"PREVIOUS",  u"SUM",    u"SOMA",    u"SUBSTR",  u"COP",         u"REGCHV", u"GETMAX",
        u"GETMIN",    u"GET",       u"GRUPO",  u"RATEIO",  u"FACTOR",  u"RFATOR",      u"FATOR",  u"ALFA",
        u"CONTIDOEM", u"DIV",       u"DIFDFI", u"LINFILE", u"QTDARQ",  u"LINHASLIDAS", u"QTDBLC", u"QTDLIN",
        u"LIN",       u"LINBLC",    u"GRPG",   u"GRPL",    u"RATEIO",  u"PRORATE",     u"W1",     u"TOLERANCE",
        u"PRECISAO",  u"PRECISION", u"NULO",   u"ISNULL",  u"NULL",    u"VALIDACAO",   u"RTV",    u"ENUM",
        u"NUM",       u"ISNUMBER",  u"NUMBER", u"MESANO",  u"ANOMES",  u"DIA",         u"MES",    u"ANO",
        u"MONTHYEAR", u"YEARMONTH", u"DAY",    u"MONTH",   u"YEAR",    u"UFMUN",       u"TRIM",   u"DOC",
        u"AND",       u"OR",
    });
    return lista;
}

// Besides punctuation, the list holds the characters that serve as function codes. A code missing
// from it would not end a token, and its entry in tratadoresCodigo would never be reached.
const QStringList &TExpressaoEnumerator::separadoresCodigo()
{
    static const QStringList lista = listaDe({
        u";",      u",",      u":",      u"!",      u"&",      u"|",      u"~",      u"=",      u"#",      u">",
        u"<",      u"+",      u"-",      u"*",      u"//",     u"\r\n",   u"\n",     u"/",      u"$",      u"(",
        u")",      u"]",      u"[",      u".",      u" ",      u"%",      u"\u00BF", u"\u00BE", u"\u00BD", u"\u00BC",
        u"\u00BB", u"\u00DE", u"\u00DF", u"\u00B9", u"\u00B8", u"\u00B7", u"\u00B6", u"\u00B5", u"\u00BA", u"\u00B4",
        u"\u00B3", u"\u00E5", u"\u00A7", u"\u00B2", u"\u00B1", u"\u00B0", u"\u00AF", u"\u00AE", u"\u00AD", u"\u00AC",
        u"\u00AB", u"\u00AA", u"\u00F1", u"\u00A9", u"\u00A8", u"\u00A6", u"\u00A5", u"\u00A4", u"\u00A3", u"\u00A2",
        u"\u00A1", u"\u00C6", u"\u00C5", u"\u00D0", u"\u00D8", u"\u00FE", u"\u00FD", u"\u00F7",
    });
    return lista;
}

// The base class is built before fPar is set, so the input text is chosen from the argument and
// not from the member. The parameters are kept by address and must live as long as the enumerator.
TExpressaoEnumerator::TExpressaoEnumerator(TParametroExpressaoEnumerator &pPar)
    : TTokenEnumerator(pPar.fTipoTraducao == ttNomeParaCodigo ? pPar.fExpressao : pPar.fExpressaoCrv), fPar(&pPar)
{
}

// Entry point for both directions, and also for nested arguments through traduzArgumento. The
// result goes to the text field opposite the input, and the input field is left as it was.
void TExpressaoEnumerator::traduzExpressao(TParametroExpressaoEnumerator &pPar)
{
    // Cleared first, so that a parameter object used twice does not carry unknown fields over from
    // the previous run.
    pPar.fCamposNaoTraduzidos.clear();
    const bool paraCodigo = pPar.fTipoTraducao == ttNomeParaCodigo;
    TExpressaoEnumerator e(pPar);
    // Every level of nesting is a nested translation; refuse what would exhaust the stack.
    if (pPar.m_profundidade > ProfundidadeMaximaExpressao ||
        (pPar.m_profundidade == 0 && profundidadeAninhamento(e.Text()) > ProfundidadeMaximaExpressao))
        throw ERangeError(mensagemAninhamentoExcessivo());
    // The enumerator gets its own copy of the list. DesligaPalavras edits that copy, and Qt's
    // implicit sharing detaches it on the first write, so the static list keeps its keywords.
    if (paraCodigo) {
        e.fSeparators = separadoresNome();
        e.fISepCop = static_cast<int>(e.fSeparators.indexOf(QStringLiteral("COP")));
        e.fISepAno = static_cast<int>(e.fSeparators.indexOf(QStringLiteral("ANO")));
        e.fISepLin = static_cast<int>(e.fSeparators.indexOf(QStringLiteral("LIN")));
    } else {
        e.fSeparators = separadoresCodigo();
    }
    const QString resultado = e.traduz();
    if (paraCodigo)
        pPar.fExpressaoCrv = resultado;
    else
        pPar.fExpressao = resultado;
}

// Used where an unreadable expression must not stop the caller: a TavirError gives back the code
// text unchanged. Other exceptions still pass through. There is no rule here, hence the null
// pointer.
QString TExpressaoEnumerator::traduzParaExibicao(const QString &pExpressaoCrv, TContextoZET &pContexto)
{
    TParametroExpressaoEnumerator par(nullptr, pExpressaoCrv, pContexto, ttCodigoParaNome);
    try {
        traduzExpressao(par);
    } catch (const TavirError &) {
        return pExpressaoCrv;
    }
    return par.fExpressao;
}

// Works on free text, not on an expression: it looks for the record id, the word campo and the
// field's id number, and puts the field name in place of the number. With a field 3 called VALOR
// in record R, "R campo 3 " becomes "R campo VALOR ".
QString TExpressaoEnumerator::traduzTexto(const QString &pExpressao, TContextoZET &pContexto)
{
    QString r = pExpressao;
    const TCamposZET &campos = pContexto.Campos();
    for (int i = 0; i < campos.Count(); ++i) {
        const TCampoZET *c = campos.getCampoZET(i);
        const QString antes = c->IdRegistro() + QStringLiteral(" campo ") + QString::number(c->Id());
        const QString depois = c->IdRegistro() + QStringLiteral(" campo ") + c->Nome();
        // The blank or dot after the number is part of the search, so that field 1 does not match
        // the beginning of "campo 12". A number at the very end of the text, or followed by
        // another character, is therefore left alone.
        r.replace(antes + QLatin1Char(' '), depois + QLatin1Char(' '), Qt::CaseInsensitive);
        r.replace(antes + QLatin1Char('.'), depois + QLatin1Char('.'), Qt::CaseInsensitive);
    }
    return r;
}

// Main loop. A handler gets the token that stood before its separator and decides whether to write
// it; many drop it. By the time it returns, it has moved the stream past its own arguments, and
// the loop goes on from there.
QString TExpressaoEnumerator::traduz()
{
    const QHash<QString, Tratador> &tabela =
        fPar->fTipoTraducao == ttNomeParaCodigo ? tratadoresNome() : tratadoresCodigo();
    QString r;
    while (!Eof()) {
        const QString token = Next();
        const QString separador = Separator();
        const auto it = tabela.constFind(separador);
        // No handler: plain text or an operator. The last token of the text, which has an empty
        // separator, also leaves through here.
        if (it == tabela.constEnd()) {
            r += token + separador;
            continue;
        }
        // abre() collects marks here while the handler runs, so marks left by the previous handler
        // must not leak into this one. Nested translations use their own enumerator and do not
        // touch this field.
        m_marcas.clear();
        QString parte = it.value()(*this, token);
        // Marks found between a function code and its parenthesis go back to the same place in the
        // translated text: with a mark M, "SUM(R.A)" becomes "SUM" + M + "(R.A)". A result without
        // a parenthesis gets them at the end.
        if (!m_marcas.isEmpty()) {
            const qsizetype parentese = parte.indexOf(QLatin1Char('('));
            if (parentese < 0)
                parte += m_marcas;
            else
                parte.insert(parentese, m_marcas);
        }
        r += parte;
    }
    return r;
}

// --- Reading ---------------------------------------------------------------------------------

//! Switches entries of the separator list off while a name is read, and back on after.
struct TExpressaoEnumerator::DesligaPalavras
{
    // The constructor saves each entry before overwriting it, and the destructor puts it back,
    // also when an exception leaves the block. The list keeps its length, so the saved indexes
    // stay valid in between.
    DesligaPalavras(TExpressaoEnumerator &e, std::initializer_list<std::pair<int, const char16_t *>> trocas) : m_e(e)
    {
        for (const auto &[indice, substituto] : trocas) {
            // An index is -1 when indexOf did not find the keyword; such an entry is skipped.
            if (indice < 0 || indice >= m_e.fSeparators.size())
                continue;
            m_guardados.append({indice, m_e.fSeparators.at(indice)});
            m_e.fSeparators[indice] = QString::fromUtf16(substituto);
        }
    }
    ~DesligaPalavras()
    {
        for (const auto &[indice, original] : m_guardados)
            m_e.fSeparators[indice] = original;
    }
    // A copy would write the saved entries back a second time, at the end of its own life.
    DesligaPalavras(const DesligaPalavras &) = delete;
    DesligaPalavras &operator=(const DesligaPalavras &) = delete;

    TExpressaoEnumerator &m_e;
    QList<std::pair<int, QString>> m_guardados;
};

// Handlers read through this instead of Next(). Without the reset at the end of the text, a
// handler that tests Separator() after reading, as codificaReg does, would see the previous
// separator again and take it for a new one.
QString TExpressaoEnumerator::le()
{
    // Past the end there is nothing more to read: no token and no separator.
    if (Eof()) {
        fToken.clear();
        fIndSeparator = -1;
        return QString();
    }
    return Next();
}

// Moves past the opening parenthesis by reading one token and dropping it. In name form it takes
// exactly one separator, so the parenthesis must directly follow the keyword; codificaFuncao has
// its own loop because it accepts blanks.
void TExpressaoEnumerator::abre()
{
    le();
    if (fPar->fTipoTraducao != ttCodigoParaNome)
        return;
    // In code form the checker's marks may stand between the code and the parenthesis. They are
    // separators too, so reading goes on until another separator appears; traduz writes the
    // collected marks back.
    while (Separator() == ch(codigo::MarcaInicio) || Separator() == ch(codigo::MarcaFim)) {
        m_marcas += Separator();
        le();
    }
}

// Reads one argument, up to a terminator outside nested brackets. The argument comes back still in
// source form, without the terminator, which goes to m_terminador; that field is empty when the
// text ended first. For "f(a,b),c)" and the terminator ",", the result is "f(a,b)" and "c)" is
// still to be read.
QString TExpressaoEnumerator::leArgumento(Terminadores pT)
{
    QString argumento;
    // Round and square brackets share one counter, so a comma inside "[1,2]" does not end the
    // argument either.
    int profundidade = 0;
    m_terminador.clear();
    while (!Eof()) {
        argumento += le();
        const QString s = Separator();
        if (s == QLatin1String("(") || s == QLatin1String("[")) {
            argumento += s;
            ++profundidade;
        } else if (s == QLatin1String(")") || s == QLatin1String("]")) {
            if (profundidade > 0) {
                argumento += s;
                --profundidade;
            } else if (pertence(s, pT)) {
                m_terminador = s;
                break;
            }
            // An unmatched closing bracket that ends nothing is dropped.
        } else if (profundidade <= 0 && pertence(s, pT)) {
            m_terminador = s;
            break;
        } else {
            // Separators that end nothing are put back, keywords included, so that traduzArgumento
            // can later recognise them in the argument.
            argumento += s;
        }
    }
    return argumento;
}

// Field names read up to a given terminator. The guard lives until the function returns, so LIN,
// COP and ANO are separators again for whatever the handler reads next.
QString TExpressaoEnumerator::leNomeCampoAte(Terminadores pT)
{
    DesligaPalavras d(*this, {{fISepLin, u"yyyy"}, {fISepCop, u"xxxx"}, {fISepAno, u"aaaa"}});
    return tiraEspacos(leArgumento(pT));
}

// Reads a single token, so a field name containing LIN, COP or ANO could be cut at that word if
// these entries were still active. The replacement texts only fill the slots and keep the other
// indexes in place.
QString TExpressaoEnumerator::leNomeCampo()
{
    DesligaPalavras d(*this, {{fISepLin, u"yyyy"}, {fISepCop, u"xxxx"}, {fISepAno, u"aaaa"}});
    return le();
}

// Skips empty tokens, which arise when two separators stand side by side. After REG in "REG(R,A)"
// the first token is empty and ends at "(", the second is "R"; handlers that use this therefore
// need no abre(). The result is empty only when the text ends.
QString TExpressaoEnumerator::leNaoVazio()
{
    QString t;
    do
        t = le();
    while (t.isEmpty() && !Eof());
    return t;
}

// Translates an argument as an expression of its own, with the same rule, context and direction.
// The new enumerator has its own stream and m_terminador, so the caller's position and terminator
// survive the call.
QString TExpressaoEnumerator::traduzArgumento(const QString &pExp)
{
    TParametroExpressaoEnumerator par(fPar->fRegra, pExp, *fPar->fContexto, fPar->fTipoTraducao);
    // The depth grows by one per level; traduzExpressao compares it with the limit before it goes
    // any deeper.
    par.m_profundidade = fPar->m_profundidade + 1;
    traduzExpressao(par);
    return fPar->fTipoTraducao == ttNomeParaCodigo ? par.fExpressaoCrv : par.fExpressao;
}

// Gives the field's position in the context, which is the number the code form stores. A negative
// result means the field is unknown; it is then noted in fCamposNaoTraduzidos of the current
// parameters, and callers write the name instead of a number.
int TExpressaoEnumerator::indiceCampo(const QString &pIdRegistro, const QString &pNome)
{
    const int i = fPar->fContexto->Campos().indexOf(pIdRegistro, pNome);
    if (i < 0)
        fPar->fCamposNaoTraduzidos << QStringLiteral("Campo \"%1\" do Registro \"%2\"").arg(pNome, pIdRegistro);
    return i;
}

// Inverse of indiceCampo. The text must be the position of a field in this context, because the
// callers use the returned pointer at once.
TCampoZET *TExpressaoEnumerator::campoDoIndice(const QString &pIndice) const
{
    return fPar->fContexto->Campos().getCampoZET(textoParaInteiro(pIndice));
}

QString TExpressaoEnumerator::nomeCampoDoIndice(const QString &pIndice) const
{
    const TCampoZET *c = campoDoIndice(pIndice);
    return c->IdRegistro() + QLatin1Char('.') + c->Nome();
}

// --- Name form to code form ------------------------------------------------------------------

QString TExpressaoEnumerator::codificaPonto(const QString &pToken)
{
    // A dot is not always a field reference. In "1.5", when no record has the id "1", the text is
    // passed on unchanged and the main loop copies the "5".
    if (!fPar->fContexto->Registros().getByIdRegistro(pToken))
        return pToken + QLatin1Char('.');
    QStringList nomes;
    QString separador;
    // Several fields of one record may be joined with "@", as in R.A@B. The loop takes these "@"
    // itself, so they never reach the "@" handler in the table.
    do {
        nomes << leNomeCampo();
        separador = Separator();
    } while (separador == QLatin1String("@") && !Eof());

    // A record id with a dot but no name after it is written back as it was. The separator has
    // already been consumed, so it must be written too, here and in the returns below.
    if (nomes.size() == 1 && nomes.first().isEmpty())
        return pToken + QLatin1Char('.') + separador;
    QStringList indices;
    bool todos = true;
    for (const QString &nome : nomes) {
        const int i = indiceCampo(pToken, nome);
        // The lookup runs before the test, for each name, so that all the unknown names of the
        // reference are noted and not just the first.
        todos = todos && i >= 0;
        indices << QString::number(i);
    }
    // One unknown name is enough to keep the whole reference in name form; numbers and names are
    // not mixed here.
    if (!todos)
        return pToken + QLatin1Char('.') + nomes.join(QLatin1Char('@')) + separador;
    // With A at position 4 and B at 7, R.A becomes Campo(4) and R.A@B becomes CamposRegistro(4;7).
    if (indices.size() == 1)
        return ch(codigo::Campo) + QLatin1Char('(') + indices.first() + QLatin1Char(')') + separador;
    return ch(codigo::CamposRegistro) + QLatin1Char('(') + indices.join(QLatin1Char(';')) + QLatin1Char(')') +
           separador;
}

// Handles REG(R,A) and REG(R,A,default). The separator after the field name tells them apart: ")"
// means there is no default.
QString TExpressaoEnumerator::codificaReg()
{
    const QString registro = leNaoVazio();
    const QString nome = leNomeCampo();
    const QString separador = Separator();
    const bool comPadrao = separador != QLatin1String(")");
    const QString padrao = comPadrao ? leArgumento({u")"}) : QString();
    const int i = indiceCampo(registro, nome);
    if (i < 0)
        return registro + QLatin1Char('.') + nome + separador;
    const QString campo = ch(codigo::Campo) + QLatin1Char('(') + QString::number(i) + QLatin1Char(')');
    // Without a default the call is the same as the plain reference, so REG(R,A) and R.A give the
    // same code.
    if (!comPadrao)
        return campo;
    // The field, or the default when the field is null.
    return ch(codigo::Iif) + QLatin1Char('(') + ch(codigo::IsNull) + QLatin1Char('(') + campo + QStringLiteral("),") +
           traduzArgumento(padrao) + QLatin1Char(',') + campo + QLatin1Char(')');
}

// Handles a record with a list of fields, such as REGM(R,A;B), and writes the same code as R.A@B.
QString TExpressaoEnumerator::codificaRegM()
{
    QString registro;
    QString lista;
    {
        // With ";" switched off, le() returns "A;B" as one token instead of stopping after "A".
        // Index 0 is the ";" entry of separadoresNome. The inner block ends the guard before the
        // list is split.
        DesligaPalavras d(*this, {{0, u" "}});
        registro = leNaoVazio();
        lista = le();
    }
    QStringList nomes;
    separaTexto(lista, nomes, QLatin1Char(';'));
    QString r = ch(codigo::CamposRegistro) + QLatin1Char('(');
    for (qsizetype k = 0; k < nomes.size(); ++k) {
        const int i = indiceCampo(registro, nomes.at(k));
        // An unknown name stays in the list as text, preceded by "," instead of ";". With 4 for
        // the first field and an unknown second one X, the result is (4,X).
        if (k > 0)
            r += i >= 0 ? QLatin1Char(';') : QLatin1Char(',');
        r += i >= 0 ? QString::number(i) : nomes.at(k);
    }
    return r + QLatin1Char(')');
}

// The arguments are record, field and key. The code form is GetCampo with the field first and the
// key second, the same as GET with a field, so decoding writes GET.
QString TExpressaoEnumerator::codificaRegChv()
{
    const QString registro = leNaoVazio();
    const QString nome = leNomeCampo();
    const QString chave = leArgumento({u")"});
    const int i = indiceCampo(registro, nome);
    return ch(codigo::GetCampo) + QLatin1Char('(') + (i >= 0 ? QString::number(i) : nome) + QLatin1Char(',') +
           traduzArgumento(chave) + QLatin1Char(')');
}

// The character after the second argument chooses the form: "." means a field of a record, while
// "," or ")" means a group name. GET(k,R.A) becomes GetCampo(index,k), and GET(k,G,d) becomes
// GetAgrupador(k,G,d). The key is translated; the group name is copied.
QString TExpressaoEnumerator::codificaGet()
{
    abre();
    const QString chave = traduzArgumento(leArgumento({u","}));
    const QString alvo = tiraEspacos(leArgumento({u".", u",", u")"}));
    // m_terminador still belongs to the read of alvo here; the next leArgumento overwrites it.
    if (m_terminador == QLatin1String(".")) {
        const QString nome = leNomeCampoAte({u")"});
        const int i = indiceCampo(alvo, nome);
        return ch(codigo::GetCampo) + QLatin1Char('(') + (i >= 0 ? QString::number(i) : nome) + QLatin1Char(',') +
               chave + QLatin1Char(')');
    }
    QString r = ch(codigo::GetAgrupador) + QLatin1Char('(') + chave + QLatin1Char(',') + alvo;
    if (m_terminador == QLatin1String(","))
        r += QLatin1Char(',') + traduzArgumento(leArgumento({u")"}));
    return r + QLatin1Char(')');
}

// Same code as the group form of GET. A dot does not end the name here, so it stays part of the
// group name.
QString TExpressaoEnumerator::codificaGrupo()
{
    abre();
    const QString chave = traduzArgumento(leArgumento({u","}));
    const QString nome = leArgumento({u",", u")"});
    QString r = ch(codigo::GetAgrupador) + QLatin1Char('(') + chave + QLatin1Char(',') + nome;
    if (m_terminador == QLatin1String(","))
        r += QLatin1Char(',') + traduzArgumento(leArgumento({u")"}));
    return r + QLatin1Char(')');
}

// Shared by the functions that take a key and a group name. The key is an expression and is
// translated; the name is copied up to the closing parenthesis.
QString TExpressaoEnumerator::codificaChaveAgrupador(char16_t pCodigo)
{
    abre();
    const QString chave = traduzArgumento(leArgumento({u","}));
    const QString nome = leArgumento({u")"});
    return ch(pCodigo) + QLatin1Char('(') + chave + QLatin1Char(',') + nome + QLatin1Char(')');
}

// Accepts the record and field as "R,A" or "R.A", optionally followed by a third argument.
QString TExpressaoEnumerator::codificaCampoArgumento(char16_t pCodigo, bool pComPadrao)
{
    abre();
    const QString registro = tiraEspacos(leArgumento({u",", u"."}));
    const QString nome = leNomeCampoAte({u",", u")"});
    const bool temPadrao = m_terminador == QLatin1String(",");
    // The third argument is read even when pComPadrao is false; otherwise it would stay in the
    // stream and be copied after the call. It is then simply not written.
    const QString padrao = temPadrao ? leArgumento({u")"}) : QString();
    const int i = indiceCampo(registro, nome);
    if (i < 0)
        return registro + QLatin1Char('.') + nome;
    QString r = ch(pCodigo) + QLatin1Char('(') + QString::number(i);
    if (temPadrao && pComPadrao)
        r += QLatin1Char(',') + traduzArgumento(padrao);
    return r + QLatin1Char(')');
}

// Accepts two spellings. FACTOR.7 is recognised by the dot and becomes Fator(7), followed by the
// separator that ended the id.
QString TExpressaoEnumerator::codificaFator()
{
    const QString fator = ch(codigo::Fator) + QLatin1Char('(');
    if (previewNext(1) == QLatin1String(".")) {
        const QString id = leNaoVazio();
        return fator + id + QLatin1Char(')') + Separator();
    }
    QString id;
    // In the parenthesised spelling the last token before ")" is kept: FATOR(A,7) becomes
    // Fator(7).
    do
        id = le();
    while (Separator() != QLatin1String(")") && !Eof());
    return fator + id + QLatin1Char(')');
}

// Accepts "," or ";" between the arguments and writes ",". The three arguments are read in
// separate statements because each read advances the stream, and C++ does not fix the order in
// which the operands of + are evaluated. The same holds for the other handlers with several
// arguments.
QString TExpressaoEnumerator::codificaIif()
{
    abre();
    const QString condicao = traduzArgumento(leArgumento({u",", u";"}));
    if (m_terminador.isEmpty())
        return ch(codigo::Iif) + QStringLiteral("((") + condicao;
    const QString entao = traduzArgumento(leArgumento({u",", u";"}));
    if (m_terminador.isEmpty())
        return ch(codigo::Iif) + QLatin1Char('(') + condicao + QLatin1Char(',');
    const QString senao = traduzArgumento(leArgumento({u")"}));
    return ch(codigo::Iif) + QLatin1Char('(') + condicao + QLatin1Char(',') + entao + QLatin1Char(',') + senao +
           QLatin1Char(')');
}

// Conditions and values are translated one piece at a time, and the separator found after a piece
// is written back as it was. CASE(A:1,B:2) is read as the pieces A, 1, B and 2. The loop ends at
// ")" or, when the terminator is empty, at the end of the text.
QString TExpressaoEnumerator::codificaCase()
{
    abre();
    QString r = ch(codigo::Case) + QLatin1Char('(');
    for (;;) {
        r += traduzArgumento(leArgumento({u":", u",", u";", u")"}));
        r += m_terminador;
        if (m_terminador.isEmpty() || m_terminador == QLatin1String(")"))
            return r;
    }
}

// List values are copied without translation. The opening bracket is dropped while reading and
// written again, so a blank before it moves inside: after IN, " [1,2]" becomes " [ 1,2]".
QString TExpressaoEnumerator::codificaLista(const QString &pToken, char16_t pCodigo)
{
    QString lista;
    while (!Eof()) {
        lista += le();
        const QString s = Separator();
        if (s == QLatin1String("]"))
            break;
        if (s != QLatin1String("["))
            lista += s;
    }
    // The blank before the code is needed for decoding. The handlers for In and NotIn ignore the
    // token before them, and the blank, itself a separator, lets traduz copy that token first.
    return pToken + QLatin1Char(' ') + ch(pCodigo) + QStringLiteral(" [") + lista + QLatin1Char(']');
}

// ALFA(text) becomes a quoted text. Everything up to the first ")" is taken literally, keywords
// and separators included.
QString TExpressaoEnumerator::codificaAlfa()
{
    abre();
    QString texto;
    while (!Eof()) {
        texto += le();
        const QString s = Separator();
        if (s == QLatin1String(")"))
            break;
        texto += s;
    }
    // An "@" is stored as ArrobaTexto, the same replacement the "@" handler makes outside quotes,
    // since a plain "@" joins field names.
    return QLatin1Char('"') + texto.replace(QLatin1Char('@'), QChar(codigo::ArrobaTexto)) + QLatin1Char('"');
}

// Called on an opening quote. Because this loop consumes the separators up to the closing quote,
// keywords and operators inside the text are not looked up in the handler table.
QString TExpressaoEnumerator::codificaTexto()
{
    QString texto;
    while (!Eof()) {
        texto += le();
        const QString s = Separator();
        if (s == QLatin1String("\""))
            break;
        texto += s;
    }
    return QLatin1Char('"') + texto.replace(QLatin1Char('@'), QChar(codigo::ArrobaTexto)) + QLatin1Char('"');
}

// Rewrites the call as an IN test: CONTIDOEM(v,(a,b)) becomes v In [a,b]. The value is translated
// and the list is copied up to its first ")", without the inner "(".
QString TExpressaoEnumerator::codificaContidoEm()
{
    abre();
    const QString valor = traduzArgumento(leArgumento({u","}));
    QString lista;
    while (!Eof()) {
        lista += le();
        const QString s = Separator();
        if (s == QLatin1String(")"))
            break;
        if (s != QLatin1String("("))
            lista += s;
    }
    // The closing parentheses of the call are passed and not written.
    while (previewNext(1) == QLatin1String(")"))
        le();
    const QString contido = valor + QLatin1Char(' ') + ch(codigo::In) + QStringLiteral(" [") + lista + QLatin1Char(']');
    // The call may be compared with a logical value. With "=T" the In test stands, and with "=F"
    // it becomes NotIn. The letter must be upper case and directly follow the "=".
    if (previewNext(1) != QLatin1String("="))
        return contido;
    // Passes the "=" itself; the next read gives the logical value and leaves the separator after
    // it, which is written back.
    le();
    const QString logico = le();
    if (logico.startsWith(QLatin1Char('T')))
        return contido + Separator();
    if (logico.startsWith(QLatin1Char('F')))
        return valor + QLatin1Char(' ') + ch(codigo::NotIn) + QStringLiteral(" [") + lista + QLatin1Char(']') +
               Separator();
    return QString();
}

// The text argument is translated; start and length are copied as they stand.
QString TExpressaoEnumerator::codificaSubstr()
{
    abre();
    const QString texto = traduzArgumento(leArgumento({u","}));
    const QString inicio = leArgumento({u","});
    const QString tamanho = leArgumento({u")"});
    return ch(codigo::Substr) + QLatin1Char('(') + texto + QLatin1Char(',') + inicio + QLatin1Char(',') + tamanho +
           QLatin1Char(')');
}

// The percent sign stays as it is in code form. It has no handler in tratadoresCodigo, so on the
// way back traduz copies it and decodes what follows in the main loop.
QString TExpressaoEnumerator::codificaPercentual()
{
    abre();
    const QString valor = traduzArgumento(leArgumento({u",", u";"}));
    QString percentual = traduzArgumento(leArgumento({u")"}));
    // A decimal comma would look like another argument, so "2,5" is written as "2.5".
    percentual.replace(QLatin1Char(','), QLatin1Char('.'));
    return QStringLiteral("%(") + valor + QLatin1Char(',') + percentual + QLatin1Char(')');
}

QString TExpressaoEnumerator::codificaDifNum()
{
    abre();
    const QString a = traduzArgumento(leArgumento({u",", u";"}));
    const QString b = traduzArgumento(leArgumento({u")"}));
    return ch(codigo::DifNum) + QLatin1Char('(') + a + QLatin1Char(',') + b + QLatin1Char(')');
}

// Moves the expression from first place to last: TOLERANCE(e,x,y) becomes Tolerance(x,y,e). The
// two spellings differ in the separator, and the one using ";" also allows decimal commas in the
// numbers.
QString TExpressaoEnumerator::codificaTolerancia(const char16_t *pSeparador, bool pTrocaVirgula)
{
    abre();
    const QString expressao = traduzArgumento(leArgumento({pSeparador}));
    QString x = leArgumento({pSeparador, u")"});
    QString y;
    // Must be taken before y is read, because that read replaces m_terminador.
    const bool dois = m_terminador == QStringView(pSeparador);
    if (dois)
        y = leArgumento({u")"});
    if (pTrocaVirgula) {
        x.replace(QLatin1Char(','), QLatin1Char('.'));
        y.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    // A single number is the second limit, and the first becomes 0. W1(A;0,5) gives x = "0,5",
    // then "0.5", and finally Tolerance(0,0.5,A), with A translated.
    if (!dois) {
        y = x;
        x = QStringLiteral("0");
    }
    return ch(codigo::Tolerance) + QLatin1Char('(') + x + QLatin1Char(',') + y + QLatin1Char(',') + expressao +
           QLatin1Char(')');
}

// The precision comes first in code form and second in name form; decodificaPrecisao swaps them
// back.
QString TExpressaoEnumerator::codificaPrecisao(const char16_t *pSeparador)
{
    abre();
    const QString expressao = traduzArgumento(leArgumento({pSeparador}));
    const QString precisao = leArgumento({u")"});
    return ch(codigo::Precision) + QLatin1Char('(') + precisao + QLatin1Char(',') + expressao + QLatin1Char(')');
}

// Reads three record and field pairs. RATEIO separates them as R,A;R,B;R,C and PRORATE as
// R.A,R.B,R.C, which is why both separators are parameters. The output is the three positions with
// commas.
QString TExpressaoEnumerator::codificaRateio(const char16_t *pSeparadorRegistro, const char16_t *pSeparadorCampo)
{
    abre();
    QStringList indices;
    for (int k = 0; k < 3; ++k) {
        const QString registro = tiraEspacos(leArgumento({pSeparadorRegistro}));
        // The third field is ended by the closing parenthesis, not by the separator between pairs.
        const QString nome = k < 2 ? leNomeCampoAte({pSeparadorCampo}) : leNomeCampoAte({u")"});
        const int i = indiceCampo(registro, nome);
        // An unknown field keeps its place in the call as a plain name.
        indices << (i >= 0 ? QString::number(i) : nome);
    }
    return ch(codigo::Prorate) + QLatin1Char('(') + indices.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Common to the functions of one argument, whose argument is an expression and is translated. Text
// between the keyword and the parenthesis is dropped.
QString TExpressaoEnumerator::codificaFuncao(char16_t pCodigo)
{
    // These functions allow blanks between the keyword and the parenthesis.
    while (!Eof()) {
        le();
        if (Separator() == QLatin1String("("))
            break;
    }
    const QString argumento = traduzArgumento(leArgumento({u")"}));
    return ch(pCodigo) + QLatin1Char('(') + argumento + QLatin1Char(')');
}

// For functions whose argument is not an expression: it is copied as written, without looking up
// keywords or fields.
QString TExpressaoEnumerator::codificaArgumentoBruto(char16_t pCodigo)
{
    abre();
    return ch(pCodigo) + QLatin1Char('(') + leArgumento({u")"}) + QLatin1Char(')');
}

// The comment leaves no trace in the code form, so it cannot be recovered by decoding. A comment
// that is never closed runs to the end of the text.
QString TExpressaoEnumerator::pulaComentario()
{
    while (!Eof()) {
        le();
        if (Separator() == QLatin1String("*/"))
            break;
    }
    return QString();
}

// Built once, on first use, and shared by all enumerators; this is why a handler receives the
// enumerator as an argument instead of capturing one. Several spellings may share a handler, and
// decoding then gives back a single one of them.
const QHash<QString, TExpressaoEnumerator::Tratador> &TExpressaoEnumerator::tratadoresNome()
{
    static const QHash<QString, Tratador> tabela = [] {
        QHash<QString, Tratador> t;
        auto em = [&t](std::initializer_list<const char16_t *> chaves, const Tratador &f) {
            for (const char16_t *c : chaves)
                t.insert(txt(c), f);
        };
        // escreve ignores the token before the keyword, while apos keeps it and adds the text
        // after it. Operators need the second, since an operand may stand directly before them.
        auto escreve = [](const QString &s) { return [s](TExpressaoEnumerator &, const QString &) { return s; }; };
        auto apos = [](const QString &s) {
            return [s](TExpressaoEnumerator &, const QString &token) { return token + s; };
        };
        em({u"."}, [](TExpressaoEnumerator &e, const QString &tk) { return e.codificaPonto(tk); });
        em({u"REG", u"LIN"}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaReg(); });
        em({u"REGM"}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaRegM(); });
        em({u"REGCHV"}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaRegChv(); });
        em({u"GET"}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaGet(); });
        em({u"GRUPO"}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaGrupo(); });
        em({u"GETMAX", u"GRPG"},
           [](TExpressaoEnumerator &e, const QString &) { return e.codificaChaveAgrupador(codigo::GetMax); });
        em({u"GETMIN", u"GRPL"},
           [](TExpressaoEnumerator &e, const QString &) { return e.codificaChaveAgrupador(codigo::GetMin); });
        em({u"ANT", u"PREVIOUS"},
           [](TExpressaoEnumerator &e, const QString &) { return e.codificaCampoArgumento(codigo::Previous, true); });
        em({u"REGDYMD", u"REGYMD"},
           [](TExpressaoEnumerator &e, const QString &) { return e.codificaCampoArgumento(codigo::RegYmd, false); });
        em({u"SOMA", u"SUM"},
           [](TExpressaoEnumerator &e, const QString &) { return e.codificaCampoArgumento(codigo::Sum, true); });
        em({u"COP"},
           [](TExpressaoEnumerator &e, const QString &) { return e.codificaCampoArgumento(codigo::Cop, false); });
        em({u"FATOR", u"RFATOR", u"FACTOR"},
           [](TExpressaoEnumerator &e, const QString &) { return e.codificaFator(); });
        em({u"IIF"}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaIif(); });
        em({u"CASE"}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaCase(); });
        em({u"NOT IN"}, [](TExpressaoEnumerator &e, const QString &tk) { return e.codificaLista(tk, codigo::NotIn); });
        em({u"IN"}, [](TExpressaoEnumerator &e, const QString &tk) { return e.codificaLista(tk, codigo::In); });
        // The words become the symbols that may also be typed directly; "!", "&" and "|" have no
        // handler here and are copied by traduz.
        em({u"NOT"}, apos(QStringLiteral("!")));
        em({u"AND"}, apos(QStringLiteral("&")));
        em({u"OR"}, apos(QStringLiteral("|")));
        em({u"ALFA"}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaAlfa(); });
        em({u"\""}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaTexto(); });
        em({u"CONTIDOEM"}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaContidoEm(); });
        // Both keywords give the same code, and decoding writes SUBSTR.
        em({u"DIV", u"SUBSTR"}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaSubstr(); });
        em({u"%"}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaPercentual(); });
        em({u"DOC"}, escreve(ch(codigo::Doc)));
        em({u"RTV", u"VALIDACAO"}, escreve(ch(codigo::Validacao)));
        em({u"DIFDFI"}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaDifNum(); });
        em({u"QTDARQ", u"LINFILE", u"LINHASLIDAS"}, [](TExpressaoEnumerator &e, const QString &) {
            e.le();
            return ch(codigo::LinFile);
        });
        em({u"LINREG", u"QTDLIN", u"QTDREG"},
           [](TExpressaoEnumerator &e, const QString &) { return e.codificaArgumentoBruto(codigo::LinReg); });
        em({u"LINBLC", u"QTDBLC"},
           [](TExpressaoEnumerator &e, const QString &) { return e.codificaArgumentoBruto(codigo::LinBlc); });
        em({u"W1"}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaTolerancia(u";", true); });
        em({u"TOLERANCE"}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaTolerancia(u",", false); });
        em({u"PRECISAO"}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaPrecisao(u";"); });
        em({u"PRECISION"}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaPrecisao(u","); });
        em({u"RATEIO"}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaRateio(u",", u";"); });
        em({u"PRORATE"}, [](TExpressaoEnumerator &e, const QString &) { return e.codificaRateio(u".", u","); });
        // Pairs of spellings that lead to the same code. Where both spellings are equal, the
        // second insert just replaces the first with an identical handler.
        struct Funcao
        {
            const char16_t *nome;
            const char16_t *outroNome;
            char16_t codigo;
        };
        const Funcao funcoes[] = {
            {u"ISNULL", u"NULO", codigo::IsNull},
            {u"ISNUMBER", u"ENUM", codigo::IsNumber},
            {u"NUMBER", u"NUM", codigo::Number},
            {u"ANO", u"YEAR", codigo::Year},
            {u"MES", u"MONTH", codigo::Month},
            {u"DIA", u"DAY", codigo::Day},
            {u"ANOMES", u"YEARMONTH", codigo::YearMonth},
            {u"MESANO", u"MONTHYEAR", codigo::MonthYear},
            {u"UFMUN", u"UFMUN", codigo::UfMun},
            {u"TRIM", u"TRIM", codigo::Trim},
        };
        for (const Funcao &f : funcoes) {
            // The code is copied into a local so that the handler captures the value; the array f
            // refers to is gone once the table is built.
            const char16_t c = f.codigo;
            em({f.nome, f.outroNome}, [c](TExpressaoEnumerator &e, const QString &) { return e.codificaFuncao(c); });
        }
        em({u"NULL"}, escreve(ch(codigo::Null)));
        em({u"/*"}, [](TExpressaoEnumerator &e, const QString &) { return e.pulaComentario(); });
        // Line breaks are removed, and the token before them is kept, so the code form is written
        // on one line.
        em({u"\r\n", u"\n"}, [](TExpressaoEnumerator &, const QString &tk) { return tk; });
        em({u"@"}, apos(ch(codigo::ArrobaTexto)));
        return t;
    }();
    return tabela;
}

// --- Code form to name form ------------------------------------------------------------------

QString TExpressaoEnumerator::decodificaCampo(char16_t pCodigo)
{
    // A checker's mark may stand right after the code or around the index; it goes around the
    // reference instead.
    bool marcaInicio = false;
    // Kept in local flags rather than in m_marcas, because traduz would put collected marks before
    // the first parenthesis and not around the field.
    bool marcaFim = false;
    auto notaMarcas = [&](const QString &s) {
        marcaInicio = marcaInicio || s.contains(QChar(codigo::MarcaInicio));
        marcaFim = marcaFim || s.contains(QChar(codigo::MarcaFim));
    };
    while (!Eof()) {
        le();
        const QString s = Separator();
        notaMarcas(s);
        if (s != ch(codigo::MarcaInicio) && s != ch(codigo::MarcaFim))
            break;
    }
    QString indice = leArgumento({u",", u")"});
    const bool temPadrao = m_terminador == QLatin1String(",");
    const QString padrao = temPadrao ? leArgumento({u")"}) : QString();
    notaMarcas(indice);
    // The marks came along inside the argument and must go before the index is converted to a
    // number.
    indice.remove(QChar(codigo::MarcaInicio));
    indice.remove(QChar(codigo::MarcaFim));

    QString ref = nomeCampoDoIndice(indice);
    if (marcaInicio)
        ref.prepend(QChar(codigo::MarcaInicio));
    if (marcaFim)
        ref.append(QChar(codigo::MarcaFim));
    // The default is added after the marks, so the closing mark stays next to the field name and
    // not after the default.
    if (temPadrao)
        ref += QLatin1Char(',') + traduzArgumento(padrao);
    switch (pCodigo) {
    case codigo::Previous:
        return QStringLiteral("PREVIOUS(") + ref + QLatin1Char(')');
    case codigo::RegYmd:
        return QStringLiteral("REGYMD(") + ref + QLatin1Char(')');
    case codigo::Sum:
        return QStringLiteral("SUM(") + ref + QLatin1Char(')');
    case codigo::Cop:
        return QStringLiteral("COP(") + ref + QLatin1Char(')');
    // A plain field code has no function around it: Campo(4) becomes just R.A.
    default:
        return ref;
    }
}

// Rebuilds the joined reference: (4;7) becomes R.A@B when 4 is A and 7 is B. The record id is
// taken from the first field alone, which relies on all the fields belonging to one record, as the
// encoder looks them up.
QString TExpressaoEnumerator::decodificaCamposRegistro()
{
    QString r;
    bool primeiro = true;
    bool marcaInicio = false;
    bool marcaFim = false;
    while (!Eof()) {
        const QString indice = le();
        // The token before "(" and those next to a mark are empty and hold no index.
        if (!indice.isEmpty()) {
            const TCampoZET *c = campoDoIndice(indice);
            r += primeiro ? c->IdRegistro() + QLatin1Char('.') + c->Nome() : QLatin1Char('@') + c->Nome();
            primeiro = false;
        }
        const QString s = Separator();
        marcaInicio = marcaInicio || s == ch(codigo::MarcaInicio);
        marcaFim = marcaFim || s == ch(codigo::MarcaFim);
        if (s == QLatin1String(")"))
            break;
    }
    // A checker's mark inside the list goes around the whole reference.
    return (marcaInicio ? ch(codigo::MarcaInicio) : QString()) + r + (marcaFim ? ch(codigo::MarcaFim) : QString());
}

QString TExpressaoEnumerator::decodificaIif()
{
    abre();
    const QString condicao = traduzArgumento(leArgumento({u",", u";"}));
    // When the text ends early, the part read so far is returned, so an incomplete expression can
    // still be shown.
    if (m_terminador.isEmpty())
        return QStringLiteral("IIF(") + condicao;
    const QString entao = traduzArgumento(leArgumento({u",", u";"}));
    if (m_terminador.isEmpty())
        return QStringLiteral("IIF(") + condicao + QLatin1Char(',') + entao;
    const QString senao = traduzArgumento(leArgumento({u")"}));
    return QStringLiteral("IIF(") + condicao + QLatin1Char(',') + entao + QLatin1Char(',') + senao + QLatin1Char(')');
}

QString TExpressaoEnumerator::decodificaCase()
{
    abre();
    QString r = QStringLiteral("CASE(");
    for (int i = 0;; ++i) {
        r += traduzArgumento(leArgumento({u":", u",", u";", u")"}));
        if (m_terminador == QLatin1String(")"))
            return r + QLatin1Char(')');
        if (m_terminador.isEmpty())
            return r;
        // Conditions and values alternate whatever separators the code text had.
        r += i % 2 == 0 ? QLatin1Char(':') : QLatin1Char(',');
    }
}

// le() returns the id and consumes the closing parenthesis, which is not written: Fator(7) becomes
// FACTOR.7, a spelling codificaFator reads back.
QString TExpressaoEnumerator::decodificaFator()
{
    abre();
    return QStringLiteral("FACTOR.") + le();
}

// Both arguments must be simple tokens, since each is read up to the next separator of whatever
// kind. The second is a field position.
QString TExpressaoEnumerator::decodificaLocRef()
{
    abre();
    const QString tabela = le();
    const QString indice = le();
    return QStringLiteral("LOCREF(") + tabela + QLatin1Char(',') + nomeCampoDoIndice(indice) + QLatin1Char(')');
}

// The code form has the field first and the key second; the name form has them the other way
// round. Reading in the stored order and writing afterwards makes the swap.
QString TExpressaoEnumerator::decodificaGetCampo()
{
    abre();
    const QString indice = leNaoVazio();
    const QString chave = traduzArgumento(leArgumento({u")"}));
    return QStringLiteral("GET(") + chave + QLatin1Char(',') + nomeCampoDoIndice(indice) + QLatin1Char(')');
}

QString TExpressaoEnumerator::decodificaSubstr()
{
    abre();
    const QString texto = traduzArgumento(leArgumento({u","}));
    const QString inicio = leArgumento({u","});
    const QString tamanho = leArgumento({u")"});
    return QStringLiteral("SUBSTR(") + texto + QLatin1Char(',') + inicio + QLatin1Char(',') + tamanho +
           QLatin1Char(')');
}

QString TExpressaoEnumerator::decodificaDifNum()
{
    abre();
    const QString a = traduzArgumento(leArgumento({u","}));
    const QString b = traduzArgumento(leArgumento({u")"}));
    return QStringLiteral("DIFNUM(") + a + QLatin1Char(',') + b + QLatin1Char(')');
}

// Counterpart of codificaArgumentoBruto: the argument is copied and not translated, so the text is
// the same in both forms.
QString TExpressaoEnumerator::decodificaArgumentoBruto(const char *pNome)
{
    abre();
    return QLatin1String(pNome) + QLatin1Char('(') + leArgumento({u")"}) + QLatin1Char(')');
}

// GET and GRUPO share this code, and both come back as GET. The optional third argument is
// recognised by the "," that ended the group name.
QString TExpressaoEnumerator::decodificaGetAgrupador()
{
    abre();
    const QString chave = traduzArgumento(leArgumento({u","}));
    QString r = QStringLiteral("GET(") + chave + QLatin1Char(',') + leArgumento({u",", u")"});
    if (m_terminador == QLatin1String(","))
        r += QLatin1Char(',') + traduzArgumento(leArgumento({u")"}));
    return r + QLatin1Char(')');
}

QString TExpressaoEnumerator::decodificaChaveAgrupador(const char *pNome)
{
    abre();
    const QString chave = traduzArgumento(leArgumento({u","}));
    return QLatin1String(pNome) + QLatin1Char('(') + chave + QLatin1Char(',') + leArgumento({u")"}) + QLatin1Char(')');
}

// Writes the fields as R.A,R.B,R.C, matching the separators registered for PRORATE in
// tratadoresNome.
QString TExpressaoEnumerator::decodificaProrate()
{
    abre();
    const QString a = leArgumento({u","});
    const QString b = leArgumento({u","});
    const QString c = leArgumento({u")"});
    return QStringLiteral("PRORATE(") + nomeCampoDoIndice(a) + QLatin1Char(',') + nomeCampoDoIndice(b) +
           QLatin1Char(',') + nomeCampoDoIndice(c) + QLatin1Char(')');
}

// Puts the expression back in first place and always writes both limits, so a call encoded with
// one number comes back with an explicit 0 before it.
QString TExpressaoEnumerator::decodificaTolerancia()
{
    abre();
    const QString x = traduzArgumento(leArgumento({u","}));
    const QString y = traduzArgumento(leArgumento({u","}));
    const QString expressao = traduzArgumento(leArgumento({u")"}));
    return QStringLiteral("TOLERANCE(") + expressao + QLatin1Char(',') + x + QLatin1Char(',') + y + QLatin1Char(')');
}

QString TExpressaoEnumerator::decodificaPrecisao()
{
    abre();
    const QString precisao = leArgumento({u","});
    const QString expressao = traduzArgumento(leArgumento({u")"}));
    return QStringLiteral("PRECISION(") + expressao + QLatin1Char(',') + precisao + QLatin1Char(')');
}

QString TExpressaoEnumerator::decodificaFuncao(const char *pNome)
{
    abre();
    return QLatin1String(pNome) + QLatin1Char('(') + traduzArgumento(leArgumento({u")"})) + QLatin1Char(')');
}

// Counterpart of tratadoresNome, keyed by single characters and likewise built once. Characters
// without an entry, such as parentheses outside a call or "=", are copied by traduz.
const QHash<QString, TExpressaoEnumerator::Tratador> &TExpressaoEnumerator::tratadoresCodigo()
{
    static const QHash<QString, Tratador> tabela = [] {
        QHash<QString, Tratador> t;
        auto em = [&t](char16_t c, const Tratador &f) { t.insert(ch(c), f); };
        for (const char16_t c : {codigo::Campo, codigo::Previous, codigo::RegYmd, codigo::Sum, codigo::Cop})
            em(c, [c](TExpressaoEnumerator &e, const QString &) { return e.decodificaCampo(c); });
        em(codigo::CamposRegistro,
           [](TExpressaoEnumerator &e, const QString &) { return e.decodificaCamposRegistro(); });
        em(codigo::Iif, [](TExpressaoEnumerator &e, const QString &) { return e.decodificaIif(); });
        em(codigo::Case, [](TExpressaoEnumerator &e, const QString &) { return e.decodificaCase(); });
        em(codigo::Fator, [](TExpressaoEnumerator &e, const QString &) { return e.decodificaFator(); });
        // Codes that stand for a word by themselves. The blanks around the words keep them apart
        // from the neighbouring text, because the code form needs none there.
        const std::pair<char16_t, const char *> constantes[] = {
            {codigo::Null, " NULL "},
            {codigo::Doc, " DOC "},
            {codigo::DtAtuYmd, " DTATUYMD "},
            {codigo::Perfil, " PERFIL "},
            {codigo::Validacao, " VALIDACAO "},
            {codigo::In, " IN "},
            {u'!', " NOT "},
            {codigo::NotIn, " NOT IN "},
        };
        for (const auto &[c, nome] : constantes) {
            const QString texto = QLatin1String(nome);
            // These handlers ignore the token before the code, so an operand must be separated
            // from it in the code text, as codificaLista does with a blank.
            em(c, [texto](TExpressaoEnumerator &, const QString &) { return texto; });
        }
        em(codigo::LocRef, [](TExpressaoEnumerator &e, const QString &) { return e.decodificaLocRef(); });
        em(codigo::GetCampo, [](TExpressaoEnumerator &e, const QString &) { return e.decodificaGetCampo(); });
        em(codigo::Substr, [](TExpressaoEnumerator &e, const QString &) { return e.decodificaSubstr(); });
        em(codigo::DifNum, [](TExpressaoEnumerator &e, const QString &) { return e.decodificaDifNum(); });
        em(codigo::LinFile, [](TExpressaoEnumerator &e, const QString &) {
            e.abre();
            return QStringLiteral("LINFILE");
        });
        em(codigo::LinReg,
           [](TExpressaoEnumerator &e, const QString &) { return e.decodificaArgumentoBruto("LINREG"); });
        em(codigo::LinBlc,
           [](TExpressaoEnumerator &e, const QString &) { return e.decodificaArgumentoBruto("LINBLC"); });
        em(codigo::GetAgrupador, [](TExpressaoEnumerator &e, const QString &) { return e.decodificaGetAgrupador(); });
        em(codigo::GetMax,
           [](TExpressaoEnumerator &e, const QString &) { return e.decodificaChaveAgrupador("GETMAX"); });
        em(codigo::GetMin,
           [](TExpressaoEnumerator &e, const QString &) { return e.decodificaChaveAgrupador("GETMIN"); });
        em(codigo::Prorate, [](TExpressaoEnumerator &e, const QString &) { return e.decodificaProrate(); });
        em(codigo::Tolerance, [](TExpressaoEnumerator &e, const QString &) { return e.decodificaTolerancia(); });
        em(codigo::Precision, [](TExpressaoEnumerator &e, const QString &) { return e.decodificaPrecisao(); });
        const std::pair<char16_t, const char *> funcoes[] = {
            {codigo::IsNull, "ISNULL"},       {codigo::IsNumber, "ISNUMBER"},
            {codigo::Number, "NUMBER"},       {codigo::Day, "DAY"},
            {codigo::Month, "MONTH"},         {codigo::Year, "YEAR"},
            {codigo::YearMonth, "YEARMONTH"}, {codigo::MonthYear, "MONTHYEAR"},
            {codigo::UfMun, "UFMUN"},         {codigo::Trim, "TRIM"},
        };
        for (const auto &[c, nome] : funcoes) {
            // A structured binding cannot be captured by a lambda before C++20, so the pointer is
            // copied first. It stays valid for the life of the table because it points to a string
            // literal.
            const char *n = nome;
            em(c, [n](TExpressaoEnumerator &e, const QString &) { return e.decodificaFuncao(n); });
        }
        // Unlike the constants above, these keep the token, since an operand may stand directly
        // before the symbol: "A&B" becomes "A AND B".
        em(u'&', [](TExpressaoEnumerator &, const QString &tk) { return tk + QStringLiteral(" AND "); });
        em(u'|', [](TExpressaoEnumerator &, const QString &tk) { return tk + QStringLiteral(" OR "); });
        return t;
    }();
    return tabela;
}

} // namespace tavir
