/*
 * Checks rule expressions by recursive descent and reports the first error together with its place
 * in the text. The scanner feeds one current token at a time to the grammar methods, which go from
 * OR down to single values and call a handler for each known function. Some arguments are parsed
 * in place, while others are collected as text and checked by a fresh nested parser, whose error
 * position is mapped back to the outer text. Errors leave the grammar as exceptions and are caught
 * where a check starts. The same walk has an adjusting mode, in which it switches on the field
 * functions that expressions need instead of reporting them as missing. Token state belongs to one
 * text, so it must be reset before each parse.
 */
#include "rules/expressao_parser_ex.h"

#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/layout_error.h"
#include "layout/registro_zet.h"
#include "rules/codigos_expressao_p.h"
#include "rules/expressao_enumerator.h"
#include "rules/expressoes_contexto.h"
#include "rules/validator_utils.h"
#include "util/text_routines.h"

#include <QHash>

#include <algorithm>

namespace tavir {

namespace {

// The end-of-text token.
const QString &fim()
{
    // The end is an ordinary string value, so grammar code compares it like other tokens. Reading
    // again past the end returns it again, which lets callers test for it at leisure.
    static const QString t(QChar(u'\u0001'));
    return t;
}

bool delimitador(QChar c)
{
    // Each of these characters is a token by itself, which is why <= reaches the grammar as two
    // tokens and 1.5 as three. The blank is among them and becomes a token when blanks are not
    // skipped.
    static const QString d = QStringLiteral(" \".,:=#><$+-*/()][@%;");
    return d.contains(c);
}

bool quebraLinha(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

bool inteiro(const QString &t)
{
    // The empty check is needed because all_of is true for an empty range. A sign or a point makes
    // the answer false.
    return !t.isEmpty() &&
           std::all_of(t.begin(), t.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

bool pertence(const QString &s, std::initializer_list<const char16_t *> lista)
{
    for (const char16_t *item : lista)
        if (s == QStringView(item))
            return true;
    return false;
}

QString junta(std::initializer_list<const char16_t *> lista)
{
    // Builds the text of an "expected" message: the terminators , : and ) become ",:)".
    QString r;
    for (const char16_t *item : lista)
        r += QStringView(item);
    return r;
}

bool numerico(const QString &texto) { return textoParaFloatDef(texto, -1) != -1; }

} // namespace

TExpressaoParserEx::TExpressaoParserEx(TContextoZET *AOwner) : TChecadorExpressao(AOwner) {}

TExpressaoParserEx::~TExpressaoParserEx() = default;

// --- Scanner ---------------------------------------------------------------------------------

QString TExpressaoParserEx::leToken(int &pPosicao, bool pPulaBrancos, bool pMaiusculas, int *pInicio) const
{
    // Positions are 1-based throughout the parser while QString counts from 0, hence the p - 1. A
    // position of fTamExp + 1 means past the end and must not be passed to em.
    auto em = [this](int p) { return fExpressao.at(p - 1); };
    for (;;) {
        if (pPulaBrancos)
            while (pPosicao <= fTamExp && (quebraLinha(em(pPosicao)) || em(pPosicao) == QLatin1Char(' ')))
                ++pPosicao;
        // Set again on each round of the loop, so after a skipped comment it holds the start of
        // the real token and not that of the comment.
        if (pInicio)
            *pInicio = pPosicao;
        if (pPosicao > fTamExp)
            return fim();
        if (em(pPosicao) == QLatin1Char('/') && pPosicao < fTamExp && em(pPosicao + 1) == QLatin1Char('*')) {
            // A comment ends at the first "*/" counted from its slash, so "/*/" is a whole one.
            const qsizetype fecha = fExpressao.indexOf(QStringLiteral("*/"), pPosicao - 1);
            pPosicao = fecha < 0 ? fTamExp + 1 : static_cast<int>(fecha) + 3;
            while (pPosicao <= fTamExp && quebraLinha(em(pPosicao)))
                ++pPosicao;
            // Starts over instead of reading on, because blanks, another comment or the end may
            // follow.
            continue;
        }
        QString token;
        if (delimitador(em(pPosicao))) {
            token = em(pPosicao);
            ++pPosicao;
        } else {
            while (pPosicao <= fTamExp && !delimitador(em(pPosicao))) {
                const QChar c = em(pPosicao);
                if (!quebraLinha(c))
                    token += pMaiusculas && c >= QLatin1Char('a') && c <= QLatin1Char('z')
                                 ? QChar(c.unicode() - (u'a' - u'A'))
                                 : c;
                ++pPosicao;
            }
            if (token == QLatin1String("NOT")) {
                // NOT followed by IN (blanks between) is the one operator NOT IN.
                int q = pPosicao;
                // Gathers the text up to the next delimiter that is not a blank. For "NOT IN [1]"
                // this is " IN ", which trims to IN, and reading resumes at the bracket. For "NOT
                // A IN [1]" it is " A IN ", so NOT stays a token of its own.
                QString seguinte;
                while (q <= fTamExp && !(delimitador(em(q)) && em(q) != QLatin1Char(' '))) {
                    if (!quebraLinha(em(q)))
                        seguinte += em(q);
                    ++q;
                }
                if (tiraEspacos(seguinte) == QLatin1String("IN")) {
                    token = QStringLiteral("NOT IN");
                    pPosicao = q;
                }
            }
        }
        while (pPosicao < fTamExp && quebraLinha(em(pPosicao)))
            ++pPosicao;
        // A token can be empty when blanks are not skipped and just a line break was left. That
        // counts as the end, not as a token.
        if (pPosicao > fTamExp && token.isEmpty())
            return fim();
        return token;
    }
}

void TExpressaoParserEx::reinicia()
{
    // Resets all the state tied to one text. fExpressao must be set before the call, and a mark
    // left from an earlier error would otherwise win in posicaoMarca.
    fTokenFimExpressao = fim();
    fIndExp = 1;
    fTamExp = static_cast<int>(fExpressao.size());
    fNivel = 0;
    fMarca = 0;
    while (fIndExp < fTamExp && fExpressao.at(fIndExp - 1) == QLatin1Char(' '))
        ++fIndExp;
    proximo();
}

// Afterwards fInicioToken is the start of the current token and fIndExp the position just after
// it. Code that tests for a directly following point relies on this pair.
void TExpressaoParserEx::proximo(bool pPulaBrancos) { fToken = leToken(fIndExp, pPulaBrancos, true, &fInicioToken); }

QString TExpressaoParserEx::espia(int pQuantos) const
{
    // Works on a copy of the position, so looking ahead leaves the parser's state alone. With "1"
    // of "1.5" as the current token, espia(2) gives "5".
    int posicao = fIndExp;
    QString t = fim();
    for (int i = 0; i < pQuantos; ++i)
        t = leToken(posicao, true, false);
    return t;
}

void TExpressaoParserEx::erroEm(int pMarca, const QString &pMensagem)
{
    // The mark must be set first, because esperado leaves by an exception. Without a mark the
    // error is placed at the current token.
    fMarca = pMarca;
    esperado(pMensagem);
}

void TExpressaoParserEx::exige(const char16_t *pToken)
{
    // Checks the current token without consuming it; the caller moves on with proximo.
    if (fToken != QStringView(pToken))
        esperado(QString::fromUtf16(pToken));
}

// --- Arguments -------------------------------------------------------------------------------

TExpressaoParserEx::Coletado TExpressaoParserEx::coleta(Terminadores pT)
{
    // Joins tokens from the current one up to a terminator outside brackets, and leaves that
    // terminator as the current token. In "TRIM(A+B)" the argument starts at 6, aposPrimeiro is 7,
    // the parenthesis is met at 9 and fim is 8. An empty argument gives fim = inicio - 1.
    Coletado c;
    c.inicio = fInicioToken;
    c.aposPrimeiro = fIndExp;
    int profundidade = 0;
    for (;;) {
        if (fToken == fim())
            esperado(junta(pT));
        // Tested before the depth changes, so a closing parenthesis listed as terminator ends the
        // argument at depth 0, while one that closes an inner call is collected.
        if (profundidade == 0 && pertence(fToken, pT))
            break;
        if (fToken == QLatin1String("(") || fToken == QLatin1String("["))
            ++profundidade;
        else if (fToken == QLatin1String(")") || fToken == QLatin1String("]"))
            --profundidade;
        c.texto += fToken;
        // Blanks are kept, as they may stand inside a quoted text. Comments and line breaks are
        // dropped, so the collected text can be shorter than its source.
        proximo(false);
    }
    c.fim = fInicioToken - 1;
    return c;
}

void TExpressaoParserEx::valida(const Coletado &pArgumento)
{
    // The nested parser starts from this parser's depth plus its current level, so nesting is
    // counted across the whole text and does not restart with each argument.
    const Avaliacao a = avalia(pArgumento.texto, *fContexto, fAjustandoCamposSomaTabelaVirtual, fProfundidade + fNivel);
    if (a.retorno.resultado)
        return;
    // Maps nested 1-based positions to this text. With an argument at 6 to 8, a nested mark of 3
    // becomes 6 + 3 - 1 = 8, and a mark of 4, past its end, is held at 8. The std::max keeps the
    // clamp bounds in order for an empty argument, where fim is below inicio.
    fIndExp = pArgumento.aposPrimeiro + a.retorno.posicao_erro_expressao - 1;
    // The mark stays on the argument, also when the nested error is at its end.
    erroEm(std::clamp(pArgumento.inicio + a.marca - 1, pArgumento.inicio, std::max(pArgumento.inicio, pArgumento.fim)),
           a.retorno.erros);
}

void TExpressaoParserEx::argumentoExpressao(const char16_t *pTerminador)
{
    // Parses in place with this same parser, unlike argumento. The terminator is noted so that
    // fator can tell an unclosed parenthesis when it runs into it.
    fTokenFimExpressao = QString::fromUtf16(pTerminador);
    expressao();
    fTokenFimExpressao.clear();
    exige(pTerminador);
    proximo();
}

void TExpressaoParserEx::argumento(Terminadores pT, bool pConsome)
{
    // The collected text must be one whole expression for the nested parser. Without pConsome the
    // terminator stays current, so the caller can see which one ended the argument.
    valida(coleta(pT));
    if (pConsome)
        proximo();
}

void TExpressaoParserEx::argumentoNumerico(Terminadores pT)
{
    const Coletado c = coleta(pT);
    // The text must convert to a number as it stands; an expression is refused. The mark goes to
    // the start of the argument because the current token is already the terminator.
    if (!numerico(c.texto))
        erroEm(c.inicio, QStringLiteral("Esperando valores numéricos para tolerância"));
    proximo();
}

// --- Grammar ---------------------------------------------------------------------------------

void TExpressaoParserEx::expressao()
{
    Nivel nivel(*this);
    // OR binds weakest: each operand is a full AND chain, so A OR B AND C reads as A OR (B AND C).
    conjuncao();
    while (fToken == QLatin1String("OR")) {
        proximo();
        conjuncao();
    }
}

void TExpressaoParserEx::conjuncao()
{
    negacao();
    while (fToken == QLatin1String("AND")) {
        proximo();
        negacao();
    }
}

void TExpressaoParserEx::negacao()
{
    // NOT stands above the comparison, so NOT A = B negates the whole of A = B.
    if (fToken == QLatin1String("NOT"))
        proximo();
    relacao();
}

void TExpressaoParserEx::relacao()
{
    soma();
    if (pertence(fToken, {u"=", u"#", u"<", u">"})) {
        // The scanner splits <= and >= in two, so an optional = is taken after the first sign.
        // There is no loop here: one comparison per relation, and a further one needs parentheses.
        proximo();
        if (fToken == QLatin1String("="))
            proximo();
        soma();
    } else if (fToken == QLatin1String("IN") || fToken == QLatin1String("NOT IN")) {
        // The operator stays: the list is read as the second operand.
        soma();
    }
}

void TExpressaoParserEx::soma()
{
    // A leading sign is left to the loop below, which reads it like an operator: -A+B runs as "-",
    // A, "+", B.
    if (!pertence(fToken, {u"$", u"+", u"-"}))
        produto();
    while (pertence(fToken, {u"$", u"+", u"-"})) {
        proximo();
        produto();
    }
}

void TExpressaoParserEx::produto()
{
    // A sign is accepted before the first factor of a product; the factors after * or / go
    // straight to fator.
    fatorComSinal();
    while (fToken == QLatin1String("*") || fToken == QLatin1String("/")) {
        proximo();
        fator();
    }
}

void TExpressaoParserEx::fatorComSinal()
{
    if (pertence(fToken, {u"$", u"+", u"-"}))
        proximo();
    fator();
}

void TExpressaoParserEx::fator()
{
    if (fToken != QLatin1String("(")) {
        atomo();
        return;
    }
    // Remembers where the parenthesis opened, so that a missing close is reported there and not at
    // the far end. In IIF((A,B,C) the inner parenthesis meets the comma that ends the first
    // argument and is the one marked.
    const int abre = fInicioToken;
    const int apos = fIndExp;
    proximo();
    expressao();
    if (fToken != QLatin1String(")")) {
        if (fToken == fim() || fToken == fTokenFimExpressao)
            voltaEErra(abre, apos, QStringLiteral("Parentese não finalizado"));
        esperado(QStringLiteral(")"));
    }
    proximo();
}

void TExpressaoParserEx::voltaEErra(int pInicio, int pApos, const QString &pMensagem)
{
    // Puts the scanner back just after the opening symbol, so the reported position and the mark
    // agree. Taking one character as the token works because the openers are single-character
    // tokens.
    fIndExp = pApos;
    fToken = fExpressao.at(pInicio - 1);
    fInicioToken = pInicio;
    erroEm(pInicio, pMensagem);
}

void TExpressaoParserEx::passaAte(const char16_t *pFecho, const QString &pMensagem)
{
    const int abre = fInicioToken;
    const int apos = fIndExp;
    // Moves before it tests, since for a quoted text the opener equals the closer and would end
    // the loop at once. What lies between is skipped without being checked.
    do {
        proximo();
        if (fToken == fim())
            voltaEErra(abre, apos, pMensagem);
    } while (fToken != QStringView(pFecho));
    proximo();
}

bool TExpressaoParserEx::referenciaCampo()
{
    // Returns false with no token consumed when this is not a field reference, so atomo can try
    // other readings. Once the record is known the reading is settled, and a wrong field name is
    // an error.
    const QString registro = fToken;
    if (registro.size() != 4 || fIndExp > fTamExp || fExpressao.at(fIndExp - 1) != QLatin1Char('.'))
        return false;
    // Four digits, a point and digits are a number.
    if (inteiro(registro) && inteiro(espia(2)))
        return false;
    if (!fContexto->Registros().getByIdRegistro(registro))
        return false;
    // The first step reaches the point and the second the field name. Further names joined by @
    // are looked up in the same record.
    proximo();
    proximo();
    for (;;) {
        if (fContexto->Campos().indexOf(registro, fToken) < 0)
            erro(QStringLiteral("Campo \"%1\" do Registro \"%2\" inexistente").arg(fToken, registro));
        proximo();
        if (fToken != QLatin1String("@"))
            return true;
        proximo();
    }
}

TCampoZET *TExpressaoParserEx::registroCampo()
{
    // Strict form for functions that demand a field: an unknown record is an error here, not a
    // reason to try another reading. On return the current token is the one after the field name.
    const QString registro = fToken;
    if (!fContexto->Registros().getByIdRegistro(registro))
        erro(QStringLiteral("Registro inexistente: \"%1\"").arg(registro));
    proximo();
    exige(u".");
    proximo();
    const int i = fContexto->Campos().indexOf(registro, fToken);
    if (i < 0)
        erro(QStringLiteral("Campo \"%1\" do registro \"%2\" inexistente").arg(fToken, registro));
    proximo();
    return fContexto->Campos().getCampoZET(i);
}

void TExpressaoParserEx::precisaFuncao(TCampoZET &pCampo)
{
    // Callers dereference Funcao() right after this, so it must either leave a function on the
    // field or raise. The adjusting mode creates one and so changes the layout context.
    if (pCampo.Funcao())
        return;
    if (!fAjustandoCamposSomaTabelaVirtual)
        erro(QStringLiteral("Campo não possui processamento de funcao ativado: (%1,%2)")
                 .arg(pCampo.IdRegistro(), pCampo.Nome()));
    criaFuncaoPadrao(pCampo);
}

void TExpressaoParserEx::atomo()
{
    // Tried before the keywords, so a four-character record id followed by a point is read as a
    // field even if it is spelled like a function name.
    if (referenciaCampo())
        return;
    const QString t = fToken;
    if (t == QLatin1String("IN") || t == QLatin1String("NOT IN")) {
        proximo();
        if (fToken != QLatin1String("["))
            esperado(QStringLiteral("Esperando símbolo: ["));
        passaAte(u"]", QStringLiteral("Colchete não finalizado"));
        return;
    }
    if (t == QLatin1String("\"")) {
        passaAte(u"\"", QStringLiteral("Aspas não finalizada"));
        return;
    }
    if (palavraChave(t))
        return;
    // Constants and values: any other token, the end token included; an integer directly
    // followed by a point and digits is one number.
    const bool decimal =
        inteiro(t) && fIndExp <= fTamExp && fExpressao.at(fIndExp - 1) == QLatin1Char('.') && inteiro(espia(2));
    // decimal had to be worked out before this step, while fIndExp still stood on the point. For
    // 1.5 this step passes the 1 and the next two pass the point and the 5.
    proximo();
    if (decimal) {
        proximo();
        proximo();
    }
    if (fToken == QLatin1String("(") && !pertence(t, {u"LINFILE", u"DOC", u"PERFIL", u"VALIDACAO", u"NULL"}))
        erro(QStringLiteral("Função não definida para utilização no validador: ") + t);
}

bool TExpressaoParserEx::palavraChave(const QString &pToken)
{
    using Funcao = void (TExpressaoParserEx::*)();
    // Built once, on first use. A handler is entered with the keyword still current and must leave
    // the token after its whole call current; the grammar resumes from there. Names listed in a
    // loop share one handler.
    static const QHash<QString, Funcao> funcoes = [] {
        QHash<QString, Funcao> f;
        f.insert(QStringLiteral("IIF"), &TExpressaoParserEx::funcaoIif);
        f.insert(QStringLiteral("CASE"), &TExpressaoParserEx::funcaoCase);
        f.insert(QStringLiteral("FACTOR"), &TExpressaoParserEx::funcaoFator);
        f.insert(QStringLiteral("GET"), &TExpressaoParserEx::funcaoGet);
        for (const char *nome : {"PREVIOUS", "COP"})
            f.insert(QLatin1String(nome), &TExpressaoParserEx::funcaoCampo);
        f.insert(QStringLiteral("REGYMD"), &TExpressaoParserEx::funcaoRegYmd);
        f.insert(QStringLiteral("SUM"), &TExpressaoParserEx::funcaoSum);
        f.insert(QStringLiteral("%"), &TExpressaoParserEx::funcaoPercentual);
        f.insert(QStringLiteral("SUBSTR"), &TExpressaoParserEx::funcaoSubstr);
        f.insert(QStringLiteral("DIFNUM"), &TExpressaoParserEx::funcaoDifNum);
        f.insert(QStringLiteral("LINREG"), &TExpressaoParserEx::funcaoLinReg);
        f.insert(QStringLiteral("LINBLC"), &TExpressaoParserEx::funcaoLinBlc);
        for (const char *nome : {"GETMAX", "GETMIN"})
            f.insert(QLatin1String(nome), &TExpressaoParserEx::funcaoGetMaxMin);
        f.insert(QStringLiteral("PRORATE"), &TExpressaoParserEx::funcaoProrate);
        f.insert(QStringLiteral("TOLERANCE"), &TExpressaoParserEx::funcaoTolerance);
        f.insert(QStringLiteral("PRECISION"), &TExpressaoParserEx::funcaoPrecision);
        for (const char *nome :
             {"ISNULL", "ISNUMBER", "NUMBER", "TRIM", "DAY", "MONTH", "YEAR", "MONTHYEAR", "YEARMONTH", "UFMUN"})
            f.insert(QLatin1String(nome), &TExpressaoParserEx::funcaoUmArgumento);
        f.insert(QStringLiteral("RECDADOS"), &TExpressaoParserEx::funcaoRecDados);
        return f;
    }();
    // The lookup is exact, so it depends on the scanner having upper-cased the word.
    const auto it = funcoes.constFind(pToken);
    if (it == funcoes.constEnd())
        return false;
    (this->*it.value())();
    return true;
}

void TExpressaoParserEx::abre()
{
    // Called with the keyword as the current token; leaves the first token of the first argument
    // current.
    proximo();
    exige(u"(");
    proximo();
}

void TExpressaoParserEx::fecha()
{
    exige(u")");
    proximo();
}

void TExpressaoParserEx::funcaoIif()
{
    // The three arguments are parsed in place, so an error inside them is placed directly in this
    // text.
    abre();
    argumentoExpressao(u",");
    argumentoExpressao(u",");
    argumentoExpressao(u")");
}

void TExpressaoParserEx::funcaoCase()
{
    abre();
    QString anterior;
    // Conditions and values alternate. CASE(A=1:X,B=2:Y,Z) gives the separators : , : , ) in turn:
    // the first must be a colon, after a colon comes a comma or the end, and after a comma a colon
    // or the end. An argument that ends the call after a comma is the default.
    for (int i = 0; i < 100001; ++i) {
        argumento({u",", u":", u")"}, false);
        // Read before proximo replaces the token, as it decides both this check and the next
        // round's.
        const QString separador = fToken;
        if (i == 0) {
            if (separador != QLatin1String(":"))
                esperado(QStringLiteral(":"));
        } else if (anterior == QLatin1String(":")) {
            if (separador != QLatin1String(",") && separador != QLatin1String(")"))
                esperado(QStringLiteral(",)"));
        } else if (separador != QLatin1String(":") && separador != QLatin1String(")")) {
            esperado(QStringLiteral(":)"));
        }
        proximo();
        if (separador == QLatin1String(")"))
            return;
        anterior = separador;
    }
}

void TExpressaoParserEx::funcaoFator()
{
    // The point must follow the keyword directly.
    if (fIndExp > fTamExp || fExpressao.at(fIndExp - 1) != QLatin1Char('.'))
        esperado(QStringLiteral("."));
    // Three steps: to the point, to the name, and past the name. The name is not looked up.
    proximo();
    proximo();
    proximo();
}

void TExpressaoParserEx::funcaoGet()
{
    abre();
    // QTDOCOR as the key is a fixed word and is accepted as it stands; another key is checked as
    // an expression.
    const Coletado chave = coleta({u","});
    if (chave.texto != QLatin1String("QTDOCOR"))
        valida(chave);
    proximo();
    // What ends the target tells the two forms apart: a point means record and field, a comma or a
    // parenthesis means the name of a grouping. Trimming is needed because coleta keeps blanks.
    const QString alvo = tiraEspacos(coleta({u".", u",", u")"}).texto);
    if (fToken == QLatin1String(".")) {
        if (!fContexto->Registros().getByIdRegistro(alvo))
            erro(QStringLiteral("Registro inexistente: \"%1\"").arg(alvo));
        proximo();
        const int i = fContexto->Campos().indexOf(alvo, fToken);
        if (i < 0)
            erro(QStringLiteral("Campo \"%1\" do registro \"%2\" inexistente").arg(fToken, alvo));
        proximo();
        exige(u")");
        TCampoZET &campo = *fContexto->Campos().getCampoZET(i);
        precisaFuncao(campo);
        if (!campo.Funcao()->TemTabelaVirtual) {
            if (!fAjustandoCamposSomaTabelaVirtual)
                erro(QStringLiteral("Campo \"%1\" do registro \"%2\" não tem controle de lista de chaves ativado")
                         .arg(campo.Nome(), campo.IdRegistro()));
            // In adjusting mode the missing key list is switched on in the field itself, so a
            // later check of the same context finds it.
            campo.Funcao()->TemTabelaVirtual = true;
        }
        proximo();
        return;
    }
    // A grouping name is not tied to a field in the expression, so the fields are searched until
    // one has it.
    bool existe = false;
    const TCamposZET &campos = fContexto->Campos();
    for (int i = 0; i < campos.Count() && !existe; ++i) {
        const TFuncaoCampoZET *f = campos.getCampoZET(i)->Funcao();
        existe = f && f->Agrupadores() && f->Agrupadores()->IndexOfNome(alvo) >= 0;
    }
    if (!existe)
        erro(QStringLiteral("Agrupador \"%1\" inexistente").arg(alvo));
    // A grouping may carry one more argument, checked as an expression.
    if (fToken == QLatin1String(",")) {
        proximo();
        argumento({u")"}, true);
        return;
    }
    proximo();
}

void TExpressaoParserEx::funcaoCampo()
{
    abre();
    registroCampo();
    fecha();
}

void TExpressaoParserEx::funcaoRegYmd()
{
    abre();
    // Works on the field's declared type, so a field of another type is refused even if its values
    // look like dates.
    if (registroCampo()->Tipo != QLatin1Char('D'))
        erro(QStringLiteral("Só é possivel a utilização de função de data em ncampos tipo data"));
    fecha();
}

void TExpressaoParserEx::funcaoSum()
{
    abre();
    TCampoZET &campo = *registroCampo();
    precisaFuncao(campo);
    // Having a function is not enough: the sum itself must be active. Adjusting mode turns it on.
    if (!campo.Funcao()->Soma) {
        if (!fAjustandoCamposSomaTabelaVirtual)
            erro(QStringLiteral("Campo não possui a funcao de soma ativada: (%1,%2)")
                     .arg(campo.IdRegistro(), campo.Nome()));
        campo.Funcao()->Soma = true;
    }
    fecha();
}

void TExpressaoParserEx::funcaoPercentual()
{
    abre();
    argumento({u","}, true);
    const Coletado valor = coleta({u")"});
    // A percentage written as a number needs no check.
    if (!numerico(valor.texto))
        valida(valor);
    proximo();
}

void TExpressaoParserEx::funcaoSubstr()
{
    abre();
    argumento({u","}, true);
    // Start and length must each be a single token of digits; an expression is refused. Whether
    // they fit the text is not checked here.
    if (!inteiro(fToken))
        erro(QStringLiteral("Esperando apenas valores numéricos"));
    proximo();
    exige(u",");
    proximo();
    if (!inteiro(fToken))
        erro(QStringLiteral("Esperando apenas valores numéricos"));
    proximo();
    fecha();
}

void TExpressaoParserEx::funcaoDifNum()
{
    abre();
    argumento({u","}, true);
    argumento({u")"}, true);
}

void TExpressaoParserEx::funcaoLinReg()
{
    abre();
    if (!fContexto->Registros().getByIdRegistro(fToken))
        erro(QStringLiteral("Registro \"%1\" inexistente").arg(fToken));
    proximo();
    fecha();
}

void TExpressaoParserEx::funcaoLinBlc()
{
    abre();
    if (!fContexto->Blocos().getBlocoById(fToken))
        erro(QStringLiteral("Bloco \"%1\" inexistente").arg(fToken));
    proximo();
    fecha();
}

void TExpressaoParserEx::funcaoGetMaxMin()
{
    abre();
    argumento({u","}, true);
    // Skips the second argument as one token without checking it. A longer argument fails in
    // fecha.
    proximo();
    fecha();
}

void TExpressaoParserEx::funcaoProrate()
{
    abre();
    registroCampo();
    exige(u",");
    proximo();
    registroCampo();
    exige(u",");
    proximo();
    registroCampo();
    fecha();
}

void TExpressaoParserEx::funcaoTolerance()
{
    abre();
    // The first argument is an expression parsed in place and the other two are plain numbers, the
    // last one ending at the parenthesis.
    argumentoExpressao(u",");
    argumentoNumerico({u","});
    argumentoNumerico({u")"});
}

void TExpressaoParserEx::funcaoPrecision()
{
    abre();
    argumentoExpressao(u",");
    argumentoNumerico({u")"});
}

void TExpressaoParserEx::funcaoUmArgumento()
{
    abre();
    argumento({u")"}, true);
}

void TExpressaoParserEx::funcaoRecDados()
{
    abre();
    // The separator is kept because it tells whether a second argument follows; with a parenthesis
    // the call is already complete.
    argumento({u",", u")"}, false);
    if (fToken == QLatin1String(",")) {
        proximo();
        argumento({u")"}, true);
        return;
    }
    proximo();
}

// --- Checking ----------------------------------------------------------------------------------

TExpressaoParserEx::Avaliacao TExpressaoParserEx::avalia(const QString &pExpressao, TContextoZET &pContexto,
                                                         bool pAjustando, int pProfundidade)
{
    // A fresh parser keeps the caller's token state untouched, which valida needs when it is
    // called halfway through a text. Formatting is off because the nested text is not displayed;
    // the outer parser marks its own.
    TExpressaoParserEx p(&pContexto);
    p.fAjustandoCamposSomaTabelaVirtual = pAjustando;
    p.fProfundidade = pProfundidade;
    p.fFormataErro = false;
    p.executarExpressao(pExpressao);
    Avaliacao a;
    // Success means no message was recorded. The position and the mark are filled in on failure
    // and count from 1 within this text.
    a.retorno.resultado = p.fMensagem.isEmpty();
    if (!a.retorno.resultado) {
        a.retorno.erros = linhasComQuebra(p.fMensagem);
        a.retorno.posicao_erro_expressao = p.fIndExp;
        a.marca = p.posicaoMarca();
    }
    return a;
}

int TExpressaoParserEx::posicaoMarca() const
{
    // An explicit mark wins over the current token. At the end of the text the result is one past
    // the last character, which marcaExpressao treats as a place outside it.
    if (fMarca > 0)
        return fMarca;
    return fToken == fim() ? fTamExp + 1 : fInicioToken;
}

void TExpressaoParserEx::executarExpressao(const QString &pExpressao)
{
    // The whole text is upper-cased first, so the look-ahead after NOT also recognises "not in"
    // here. Exceptions become messages, which lets a nested check return a result instead of
    // unwinding the outer parse.
    fExpressao = maiusculasAscii(pExpressao);
    fMensagem.clear();
    fExpressaoFormatada.clear();
    try {
        reinicia();
        expressao();
    } catch (const TavirError &e) {
        fMensagem << e.message();
    } catch (const std::exception &e) {
        fMensagem << QString::fromUtf8(e.what());
    }
    if (!fMensagem.isEmpty()) {
        if (fFormataErro)
            fExpressaoFormatada = marcaExpressao();
    } else if (fToken != fim()) {
        // The grammar stops at the first token it cannot use, so a leftover token, as the B in "A
        // B", is an error although nothing was raised.
        fMensagem << QStringLiteral("Expressão inválida");
    }
}

TRetornoAvaliacao TExpressaoParserEx::validarExpressao(const QString &pExpressao, TContextoZET &pContexto,
                                                       bool pAjustandoCamposSomaTabelaVirtual)
{
    return avalia(pExpressao, pContexto, pAjustandoCamposSomaTabelaVirtual, 0).retorno;
}

TRetornoAvaliacao TExpressaoParserEx::testarExpressao(const QString &pExpressao, TContextoZET &pContexto,
                                                      bool pAjustandoCamposSomaTabelaVirtual)
{
    // Runs the scanner without the grammar. For "A+1" erros holds the tokens run together and then
    // one per line: "A+1", followed by A, + and 1, each with a line break.
    TExpressaoParserEx p(&pContexto);
    p.fAjustandoCamposSomaTabelaVirtual = pAjustandoCamposSomaTabelaVirtual;
    p.fExpressao = pExpressao;
    TRetornoAvaliacao r;
    p.reinicia();
    while (p.fToken != fim()) {
        r.erros += p.fToken;
        p.fMensagem << p.fToken;
        p.proximo();
    }
    for (const QString &m : std::as_const(p.fMensagem))
        r.erros += m + QStringLiteral("\r\n");
    return r;
}

bool TExpressaoParserEx::validarExpressao(TContextoZET &pContexto)
{
    TExpressaoParserEx p(&pContexto);
    return p.validarExpressoesContexto();
}

void TExpressaoParserEx::ajustaCamposSomaTabelaVirtual(TContextoZET &pContexto)
{
    // Its effect is on the fields of pContexto, which gain the functions, sums and key lists their
    // expressions use; the outcome of the walk is not returned.
    TExpressaoParserEx p(&pContexto);
    p.fAjustandoCamposSomaTabelaVirtual = true;
    p.validarExpressoesContexto();
}

void TExpressaoParserEx::validaExpressaoContexto(const QString &pExpressao)
{
    if (tiraEspacos(pExpressao).isEmpty())
        return;
    // Taken as written: the scanner upper-cases names, not the look-ahead after NOT.
    fExpressao = pExpressao;
    fMensagem.clear();
    fExpressaoFormatada.clear();
    // Just parser errors are turned into a recorded failure; other exceptions pass to the caller,
    // unlike in executarExpressao.
    try {
        reinicia();
        expressao();
    } catch (const TErroParser &e) {
        fMensagem << e.message();
    }
    if (fMensagem.isEmpty()) {
        if (fToken == fim())
            return;
        // No error set a mark here, so the first token left over is the one shown.
        fExpressaoFormatada = marcaExpressao();
        registraExpressaoInvalida();
        return;
    }
    fExpressaoFormatada = marcaExpressao();
    registraFalha(fMensagem.join(QStringLiteral("\r\n")));
}

bool TExpressaoParserEx::validarExpressoesContexto()
{
    VisitanteExpressoes v;
    // The callbacks capture this parser and use its state, one expression after another; v does
    // not outlive the call.
    v.expressao = [this](ExpressaoDoContexto &e) {
        if (!rotula(e))
            return;
        // An expression already in code form was checked before.
        if (!fAjustandoCamposSomaTabelaVirtual && !tiraEspacos(*e.crv).isEmpty())
            return;
        validaExpressaoContexto(*e.nome);
    };
    // Runs in both modes, so even a plain check may add a default function to the field consulted.
    // A record or field that is not found is passed over without an error.
    v.aposCampo = [this](TCampoZET &, TFuncaoCampoZET &f) {
        if (f.IdRegistroChecarLista.isEmpty())
            return;
        // The field whose value list is consulted keeps one.
        TRegistroZET *registro = fContexto->Registros().getByIdRegistro(f.IdRegistroChecarLista);
        TCampoZET *alvo = registro ? registro->getCampoById(f.PosicaoCampoChecarLista) : nullptr;
        if (alvo && !alvo->Funcao())
            criaFuncaoPadrao(*alvo);
    };
    return percorre(v);
}

// --- Display ---------------------------------------------------------------------------------

QString TExpressaoParserEx::marcaExpressao()
{
    const int p = posicaoMarca();
    // With no character to mark, as when the text ended too soon, an empty mark is put at the end.
    if (p < 1 || p > fTamExp)
        return TExpressaoEnumerator::traduzParaExibicao(fExpressao, *fContexto) + QStringLiteral("[[[ ]]]");
    // Single marker characters go around the one character at p, because brackets put in before
    // translation would be read as part of the expression. For "A+B" with p = 3 the pieces are
    // "A+", the marked B and an empty rest.
    const QString marcado = fExpressao.left(p - 1) + QChar(codigo::MarcaInicio) + fExpressao.at(p - 1) +
                            QChar(codigo::MarcaFim) + fExpressao.mid(p);
    QString r = TExpressaoEnumerator::traduzParaExibicao(marcado, *fContexto);
    // Brackets replace the markers after translation. Each is searched for separately, so a marker
    // absent from the translated text does no harm to the other.
    const qsizetype i = r.indexOf(QChar(codigo::MarcaInicio));
    if (i >= 0)
        r.replace(i, 1, QStringLiteral("[[["));
    const qsizetype f = r.indexOf(QChar(codigo::MarcaFim));
    if (f >= 0)
        r.replace(f, 1, QStringLiteral("]]]"));
    return r;
}

QString TExpressaoParserEx::formataExpressaoParaVisualizacao(const QString &pExpr, TContextoZET &pContexto)
{
    return juntaBrancos(TExpressaoEnumerator::traduzParaExibicao(pExpr, pContexto));
}

} // namespace tavir
