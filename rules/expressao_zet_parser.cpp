/*
 * Checks rule expressions in code form, where functions are single characters, by recursive
 * descent; it computes no value and builds no tree. inicia loads the text and leChar keeps one
 * character ahead in fLook, while expressao down to atomo follow the operator precedence and leave
 * by exception at the first error. Arguments that may hold whole expressions are cut out as raw
 * text by coleta and checked by valida through a fresh checker, whose error position is mapped
 * back to the outer text. That mapping and formataErro rely on fIndExp standing one past the
 * character in fLook. In adjusting mode the check also changes the context, creating or switching
 * on the field functions an expression needs.
 */
#include "rules/expressao_zet_parser.h"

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
#include "rules/tradutor_expressoes.h"
#include "rules/validator_utils.h"
#include "util/text_routines.h"

namespace tavir {

namespace {

// Stands for the character after the end of the text.
constexpr char16_t kFim = u'\u0001';

bool digito(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
// Capital ASCII letters only: palavra and numero stop at a lower-case or accented letter.
bool letra(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }

//! True when the text, without its points, reads as a number.
bool numerico(QString texto)
{
    // "1.500" is tested as "1500"; the callers need to know whether the text reads as a number,
    // not its value.
    texto.remove(QLatin1Char('.'));
    return textoParaFloatDef(texto, -1) != -1;
}

} // namespace

// Until inicia loads a text, the checker looks as if it stood at the end of one.
TExpressaoZETParser::TExpressaoZETParser(TContextoZET *AOwner) : TChecadorExpressao(AOwner), fLook(kFim) {}

TExpressaoZETParser::~TExpressaoZETParser() = default;

// --- Reading ---------------------------------------------------------------------------------

void TExpressaoZETParser::inicia(const QString &pExpressao)
{
    // One checker goes through many expressions of a context, so the whole scan state, nesting
    // level included, is reset here.
    fExpressao = pExpressao;
    fTamExp = static_cast<int>(pExpressao.size());
    // Positions count from 1, hence the "- 1" wherever fExpressao is indexed.
    fIndExp = 1;
    fNivel = 0;
    leChar();
}

void TExpressaoZETParser::leChar()
{
    // Blanks are skipped before the next character is taken, so they don't separate tokens:
    // digitos and numero read "1 2" as one number, and palavra joins "AB CD".
    while (fIndExp <= fTamExp && fExpressao.at(fIndExp - 1) == QLatin1Char(' '))
        ++fIndExp;
    leCharBruto();
}

void TExpressaoZETParser::leCharBruto()
{
    // At the end fIndExp stays at fTamExp + 1, so further reads keep giving kFim and never run
    // past the text.
    if (fIndExp > fTamExp) {
        fLook = QChar(kFim);
        return;
    }
    fLook = fExpressao.at(fIndExp - 1);
    ++fIndExp;
}

QChar TExpressaoZETParser::caractereEm(int pPosicao) const
{
    // Takes 1-based positions; one outside the text gives kFim instead of an index error.
    return pPosicao >= 1 && pPosicao <= fTamExp ? fExpressao.at(pPosicao - 1) : QChar(kFim);
}

void TExpressaoZETParser::exige(QChar pChar, const QString &pMensagem)
{
    // Checks the character without consuming it. With no message given, the expected character
    // itself is the message.
    if (fLook != pChar)
        esperado(pMensagem.isEmpty() ? QString(pChar) : pMensagem);
}

void TExpressaoZETParser::passa(QChar pChar, const QString &pMensagem)
{
    // The character is consumed only once exige has accepted it; a mismatch leaves by exception
    // with the scan still on the wrong character.
    exige(pChar, pMensagem);
    leChar();
}

void TExpressaoZETParser::abre(const QString &pMensagem)
{
    // Drops the function's own character, then its opening parenthesis, leaving fLook on the first
    // character of the first argument.
    leChar();
    passa(QLatin1Char('('), pMensagem);
}

TExpressaoZETParser::Argumento TExpressaoZETParser::coleta(Fim pFim)
{
    Argumento a;
    // fLook already holds the argument's first character, which stands at fIndExp - 1; inicio is
    // therefore one past it, as valida expects.
    a.inicio = fIndExp;
    // pFim chooses what ends the argument. Virgula stops at a comma, Parentese at the call's
    // closing parenthesis, ValorCase at either, and CondicaoCase also at a colon.
    // ParenteseSemColchetes stops at the parenthesis without counting square brackets as nesting.
    const bool colchetes = pFim != Fim::ParenteseSemColchetes;
    const bool naVirgula = pFim == Fim::Virgula || pFim == Fim::CondicaoCase || pFim == Fim::ValorCase;
    const bool noParentese = pFim != Fim::Virgula;
    int profundidade = 0;
    // Separators count only outside nested brackets. With Virgula, "A(1,2),B" gives "A(1,2)": the
    // first comma is met at depth 1 and kept, the parenthesis brings the depth back to 0 and the
    // second comma ends the argument. The terminator stays in fLook for the caller to consume; the
    // end of the text also stops the loop, and the caller's next check reports it.
    while (fLook != QChar(kFim)) {
        if (fLook == QLatin1Char('(') || (colchetes && fLook == QLatin1Char('['))) {
            ++profundidade;
        } else if (fLook == QLatin1Char(')') || (colchetes && fLook == QLatin1Char(']'))) {
            --profundidade;
            // A depth below zero means that this parenthesis closes the enclosing call, not
            // something opened inside the argument.
            if (noParentese && fLook == QLatin1Char(')') && profundidade < 0)
                break;
        } else if (profundidade <= 0 && ((naVirgula && fLook == QLatin1Char(',')) ||
                                         (pFim == Fim::CondicaoCase && fLook == QLatin1Char(':')))) {
            break;
        }
        // Blanks are kept, so a position in the collected text matches one in the outer
        // expression; reading with leChar would shift the error mark in valida.
        a.texto += fLook;
        leCharBruto();
    }
    return a;
}

void TExpressaoZETParser::valida(const Argumento &pArgumento)
{
    // The nested checker starts from the depth reached here, so nesting goes on being counted
    // across the separate checkers. On success this scan is left untouched.
    const TRetornoAvaliacao r =
        avalia(pArgumento.texto, *fContexto, fAjustandoCamposSomaTabelaVirtual, fProfundidade + fNivel);
    if (r.resultado)
        return;
    // The error is shown on the failing character of the nested text.
    fIndExp = pArgumento.inicio + r.posicao_erro_expressao - 2;
    // With an argument starting at character 10, inicio is 11. If the nested check fails on its
    // third character it returns 4, so fIndExp becomes 11 + 4 - 2 = 13 and fLook is character 12,
    // the third of the argument. Deeper nesting converts one level at a time in the same way.
    fLook = caractereEm(fIndExp - 1);
    esperado(r.erros);
}

QString TExpressaoZETParser::digitos()
{
    // At least one digit is required; palavra, by contrast, returns an empty text without raising
    // anything.
    if (!digito(fLook))
        esperado(QStringLiteral("0..9"));
    QString d;
    while (digito(fLook)) {
        d += fLook;
        leChar();
    }
    return d;
}

QString TExpressaoZETParser::palavra(bool pComSublinhado)
{
    QString p;
    while (digito(fLook) || letra(fLook) || (pComSublinhado && fLook == QLatin1Char('_'))) {
        p += fLook;
        leChar();
    }
    return p;
}

TCampoZET *TExpressaoZETParser::campoDoIndice(const QString &pIndice) const
{
    return fContexto->Campos().getCampoZET(textoParaInteiro(pIndice));
}

QString TExpressaoZETParser::rotuloCampo(const TCampoZET &pCampo) const
{
    return QLatin1Char('(') + pCampo.IdRegistro() + QLatin1Char(',') + pCampo.Nome() + QLatin1Char(')');
}

TCampoZET *TExpressaoZETParser::campoReferencia(bool pPrecisaFuncao)
{
    abre();
    const QString indice = digitos();
    Argumento padrao;
    if (fLook == QLatin1Char(',')) {
        leChar();
        padrao = coleta(Fim::ParenteseSemColchetes);
    }
    passa(QLatin1Char(')'));
    TCampoZET *campo = campoDoIndice(indice);
    // Checked after the closing parenthesis has been passed, so a malformed call is reported
    // before an error inside its default. An omitted or empty default is not checked.
    if (!padrao.texto.isEmpty())
        valida(padrao);
    // With pPrecisaFuncao the returned field has a function: it had one, it gets a default one in
    // adjusting mode, or erro leaves the method. The Sum case dereferences it on that basis.
    if (pPrecisaFuncao && !campo->Funcao()) {
        if (!fAjustandoCamposSomaTabelaVirtual)
            erro(QStringLiteral("Campo não possui processamento de funcao ativado: ") + rotuloCampo(*campo));
        criaFuncaoPadrao(*campo);
    }
    return campo;
}

// --- Grammar ---------------------------------------------------------------------------------

void TExpressaoZETParser::expressao()
{
    // Counts this level of nesting for as long as the method runs. The "|" and "~" operators share
    // the lowest precedence and are taken from left to right.
    Nivel nivel(*this);
    conjuncao();
    while (fLook == QLatin1Char('|') || fLook == QLatin1Char('~')) {
        leChar();
        conjuncao();
    }
}

void TExpressaoZETParser::conjuncao()
{
    negacao();
    while (fLook == QLatin1Char('&')) {
        leChar();
        negacao();
    }
}

void TExpressaoZETParser::negacao()
{
    // Takes a single "!", which covers the whole relation after it: in "!A=B" the comparison is
    // negated, not A.
    if (fLook == QLatin1Char('!'))
        leChar();
    relacao();
}

void TExpressaoZETParser::relacao()
{
    soma();
    // At most one comparison is read. In "A=B=C" the second "=" stays in fLook, and the caller
    // reports the text left over as an invalid expression.
    if (fLook == QLatin1Char('=') || fLook == QLatin1Char('<') || fLook == QLatin1Char('>') ||
        fLook == QLatin1Char('#')) {
        leChar();
        // An "=" may follow any of the four operators, so "<=" and ">=" pass, and so does "==".
        if (fLook == QLatin1Char('='))
            leChar();
        soma();
    } else if (fLook == QChar(codigo::In) || fLook == QChar(codigo::NotIn)) {
        // The list operator is read by the term that follows.
        soma();
    }
}

void TExpressaoZETParser::soma()
{
    auto aditivo = [this] {
        return fLook == QLatin1Char('$') || fLook == QLatin1Char('+') || fLook == QLatin1Char('-');
    };
    // With a leading sign the first term is left to the loop, which consumes the sign and then
    // reads the term: "-5+3" is read as -5, then +3.
    if (!aditivo())
        termo();
    while (aditivo()) {
        leChar();
        termo();
    }
}

void TExpressaoZETParser::termo()
{
    fatorComSinal();
    // Factors after the first go to fator, which takes no sign: "2*-3" fails, while "2*(-3)"
    // passes because the parentheses start a new expression.
    while (fLook == QLatin1Char('*') || fLook == QLatin1Char('/')) {
        leChar();
        fator();
    }
}

void TExpressaoZETParser::fatorComSinal()
{
    // Both signs may stand in a row, so "+-5" is accepted here, but not "-+5".
    if (fLook == QLatin1Char('+'))
        leChar();
    if (fLook == QLatin1Char('-')) {
        leChar();
        if (digito(fLook))
            numero();
        else
            fator();
        return;
    }
    fator();
}

void TExpressaoZETParser::fator()
{
    if (fLook == QLatin1Char('(')) {
        leChar();
        expressao();
        passa(QLatin1Char(')'));
    } else if (digito(fLook)) {
        numero();
    } else {
        atomo();
    }
}

void TExpressaoZETParser::numero()
{
    if (!digito(fLook))
        esperado(QStringLiteral("0..9"));
    leChar();
    // Letters, points and "@" are taken as part of the number once it has started with a digit;
    // its format is not checked further.
    while (digito(fLook) || letra(fLook) || fLook == QLatin1Char('.') || fLook == QLatin1Char('@'))
        leChar();
}

void TExpressaoZETParser::atomo()
{
    // The character is kept in c because fLook moves on as the arguments are read, while some
    // cases still have to tell their functions apart afterwards.
    const char16_t c = fLook.unicode();
    switch (c) {
    case u'"':
        leChar();
        while (fLook != QLatin1Char('"')) {
            // Without this test, which leaves by exception, an unclosed quote would loop forever,
            // since leChar keeps returning kFim at the end.
            if (fLook == QChar(kFim))
                esperado(QStringLiteral("Esperando símbolo: \""));
            leChar();
        }
        leChar();
        return;
    case u'%':
        atomoPercentual(false);
        return;
    case codigo::DifNum:
        atomoPercentual(true);
        return;
    case codigo::Campo:
    case codigo::Cop:
        abre();
        digitos();
        passa(QLatin1Char(')'));
        return;
    case codigo::CamposRegistro:
        abre();
        digitos();
        // Takes one or more indices separated by semicolons, such as "(3;7;12)".
        while (fLook == QLatin1Char(';')) {
            leChar();
            digitos();
        }
        passa(QLatin1Char(')'), QStringLiteral("Esperando símbolos: ;)"));
        return;
    case codigo::Iif: {
        abre();
        // The three arguments are cut out before any is checked, so a missing comma or parenthesis
        // is reported ahead of an error inside the condition.
        const Argumento condicao = coleta(Fim::Virgula);
        passa(QLatin1Char(','));
        const Argumento entao = coleta(Fim::Virgula);
        passa(QLatin1Char(','));
        const Argumento senao = coleta(Fim::Parentese);
        passa(QLatin1Char(')'));
        valida(condicao);
        valida(entao);
        valida(senao);
        return;
    }
    case codigo::Case:
        atomoCase();
        return;
    case codigo::Fator:
        abre();
        palavra(false);
        passa(QLatin1Char(')'));
        return;
    case codigo::Previous:
        campoReferencia(false);
        return;
    case codigo::RegYmd:
        // The optional default has already been checked by campoReferencia; what remains is that
        // the field's type must be 'D'.
        if (campoReferencia(false)->Tipo != QLatin1Char('D'))
            erro(QStringLiteral("Só é possivel a utilização de função de data em campos tipo data"));
        return;
    case codigo::Sum: {
        TCampoZET *campo = campoReferencia(true);
        // Not null here: campoReferencia(true) has made sure of the function or raised an error.
        TFuncaoCampoZET *funcao = campo->Funcao();
        if (!funcao->Soma) {
            if (!fAjustandoCamposSomaTabelaVirtual)
                erro(QStringLiteral("Campo não possui a funcao de soma ativada: ") + rotuloCampo(*campo));
            funcao->Soma = true;
        }
        return;
    }
    case codigo::GetCampo:
        atomoGetCampo();
        return;
    case codigo::Substr: {
        // Functions whose argument is an atom nest without an expression between them.
        Nivel nivel(*this);
        abre();
        // The first argument is one atom, not an expression, so "+" after it fails at the comma. A
        // bare word fails too, since atomo rejects a word followed by a comma.
        atomo();
        passa(QLatin1Char(','));
        digitos();
        passa(QLatin1Char(','));
        digitos();
        passa(QLatin1Char(')'));
        return;
    }
    case codigo::LinReg:
    case codigo::LinBlc: {
        abre();
        const QString id = palavra(false);
        // The identifier is looked up before the closing parenthesis is passed, so an unknown one
        // is marked on the character just after it.
        if (c == codigo::LinReg && !fContexto->Registros().getByIdRegistro(id))
            erro(QStringLiteral("Registro \"%1\" inexistente").arg(id));
        if (c == codigo::LinBlc && !fContexto->Blocos().getBlocoById(id))
            erro(QStringLiteral("Bloco \"%1\" inexistente").arg(id));
        passa(QLatin1Char(')'));
        return;
    }
    case codigo::GetAgrupador:
        atomoGetAgrupador();
        return;
    case codigo::GetMin:
    case codigo::GetMax: {
        Nivel nivel(*this);
        abre();
        atomo();
        passa(QLatin1Char(','));
        palavra(true);
        passa(QLatin1Char(')'));
        return;
    }
    case codigo::Prorate:
        abre();
        digitos();
        passa(QLatin1Char(','));
        digitos();
        passa(QLatin1Char(','));
        digitos();
        passa(QLatin1Char(')'));
        return;
    case codigo::Tolerance:
        atomoTolerancia();
        return;
    case codigo::IsNull:
    case codigo::IsNumber:
    case codigo::Number: {
        Nivel nivel(*this);
        const bool isNull = c == codigo::IsNull;
        abre(isNull ? QStringLiteral("Esperando símbolos: (") : QString());
        atomo();
        passa(QLatin1Char(')'), isNull ? QStringLiteral("Esperando símbolos: )") : QString());
        return;
    }
    case codigo::Year:
    case codigo::Month:
    case codigo::Day:
    case codigo::YearMonth:
    case codigo::MonthYear:
    case codigo::UfMun:
    case codigo::Trim:
        atomoFuncaoUmArgumento();
        return;
    case codigo::Null:
    case codigo::Validacao:
    case codigo::LinFile:
    case codigo::Perfil:
    case codigo::Doc:
    case codigo::DtAtuYmd:
        leChar();
        return;
    case codigo::In:
    case codigo::NotIn:
        leChar();
        passa(QLatin1Char('['), QStringLiteral("Esperando símbolo: ["));
        // The list is skipped up to the first "]" without checking its items; the end of the text
        // must raise an error here or the loop would not finish.
        while (fLook != QLatin1Char(']')) {
            if (fLook == QChar(kFim))
                esperado(QStringLiteral("Esperando símbolo: ]"));
            leChar();
        }
        leChar();
        return;
    default:
        break;
    }
    // Anything that is no known code has to be a word. A bare word passes without being looked up;
    // one followed by "(", "," or ";" is taken for a call to an unknown function.
    if (!letra(fLook))
        esperado(QStringLiteral("A..Z"));
    const QString nome = palavra(false);
    if (fLook == QLatin1Char('(') || fLook == QLatin1Char(',') || fLook == QLatin1Char(';'))
        erro(QStringLiteral("Função não definida para utilização no validador: ") + nome);
}

void TExpressaoZETParser::atomoPercentual(bool pDifNum)
{
    abre(QStringLiteral("Esperando símbolo: ("));
    // Both arguments are collected before either is checked, as for Iif. For DifNum the second is
    // checked even when it is a plain number.
    const Argumento a = coleta(Fim::Virgula);
    passa(QLatin1Char(','), QStringLiteral("Esperando símbolo: ,"));
    const Argumento b = coleta(Fim::Parentese);
    passa(QLatin1Char(')'), QStringLiteral("Esperando símbolo: )"));
    valida(a);
    // A percentage written as a number needs no check.
    if (pDifNum || !numerico(b.texto))
        valida(b);
}

void TExpressaoZETParser::atomoCase()
{
    struct Item
    {
        Argumento condicao;
        Argumento valor;
        bool temValor = false;
    };
    leChar();
    // Tested but not consumed: every turn of the loop begins with a leChar that steps over the "("
    // or the "," before the next item.
    exige(QLatin1Char('('), QStringLiteral("Esperando símbolo: ("));
    QList<Item> itens;
    for (int i = 0; i < 100001; ++i) {
        leChar();
        Item item;
        item.condicao = coleta(Fim::CondicaoCase);
        // A condition that ends at the closing parenthesis is the final item without a value.
        // "(A=1:2,B=2:3,4)" gives the pairs A=1 with 2 and B=2 with 3, then 4 alone with temValor
        // false. A comma may stand in place of the colon between condition and value.
        if (fLook == QLatin1Char(')')) {
            itens << item;
            break;
        }
        // The end of the text also lands here, so an unclosed list raises an error instead of
        // adding empty items.
        if (fLook != QLatin1Char(':') && fLook != QLatin1Char(','))
            esperado(QStringLiteral("Esperando símbolos: ,:)"));
        leChar();
        item.valor = coleta(Fim::ValorCase);
        item.temValor = true;
        itens << item;
        if (fLook == QLatin1Char(')'))
            break;
        if (fLook != QLatin1Char(','))
            esperado(QStringLiteral("Esperando símbolos: ,)"));
    }
    leChar();
    // Checked in written order once the whole list has been read, so the first failing item is the
    // one marked.
    for (const Item &item : std::as_const(itens)) {
        valida(item.condicao);
        if (item.temValor)
            valida(item.valor);
    }
}

void TExpressaoZETParser::atomoTolerancia()
{
    // The code form carries both tolerances first and the expression last.
    auto leNumero = [this] {
        // Reads through leChar, so blanks within the number are dropped. The closing parenthesis
        // stops it too, which makes a missing argument fail at the comma check that follows.
        QString n;
        while (fLook != QLatin1Char(',') && fLook != QLatin1Char(')') && fLook != QChar(kFim)) {
            n += fLook;
            leChar();
        }
        return n;
    };
    abre(QStringLiteral("Esperando símbolo: ("));
    const QString x = leNumero();
    passa(QLatin1Char(','), QStringLiteral("Esperando símbolo: ,"));
    const QString y = leNumero();
    passa(QLatin1Char(','), QStringLiteral("Esperando símbolo: ,"));
    const Argumento expressao = coleta(Fim::Parentese);
    passa(QLatin1Char(')'), QStringLiteral("Esperando símbolo: )"));
    // Tested after the whole call has been read, so the error mark stands on the character after
    // its closing parenthesis.
    if (!numerico(x) || !numerico(y))
        erro(QStringLiteral("Esperando valores numéricos para tolerância"));
    valida(expressao);
}

void TExpressaoZETParser::atomoFuncaoUmArgumento()
{
    abre();
    // The argument is one term that ends with its own parenthesis.
    Argumento a;
    a.inicio = fIndExp;
    int contador = 0;
    // For "F(1)" the counter goes to 1 and back to 0, and the loop stops on that parenthesis with
    // "F(1)" collected. An argument without parentheses takes in the function's own closing one,
    // and the nested check then rejects it as text left over.
    while (fLook != QChar(kFim)) {
        a.texto += fLook;
        if (fLook == QLatin1Char('(')) {
            ++contador;
        } else if (fLook == QLatin1Char(')') && --contador <= 0) {
            break;
        }
        leCharBruto();
    }
    // The loop stopped on the argument's own closing parenthesis, which is already in a.texto but
    // not yet consumed.
    passa(QLatin1Char(')'), QStringLiteral("Esperando símbolo: )"));
    valida(a);
    leChar();
}

void TExpressaoZETParser::atomoGetCampo()
{
    abre();
    const QString indice = digitos();
    passa(QLatin1Char(','));
    const Argumento chave = coleta(Fim::Parentese);
    passa(QLatin1Char(')'));
    // The key is checked first, so in adjusting mode a wrong key leaves the target field
    // unchanged.
    valida(chave);
    TCampoZET *campo = campoDoIndice(indice);
    const QString nome = QStringLiteral("Campo \"%1\" do registro \"%2\"").arg(campo->Nome(), campo->IdRegistro());
    if (!campo->Funcao()) {
        if (!fAjustandoCamposSomaTabelaVirtual)
            erro(nome + QStringLiteral(" não tem controle de funcao ativado"));
        criaFuncaoPadrao(*campo);
    }
    // The function exists by now, so just its key list is in question: adjusting mode switches it
    // on, and otherwise its absence is an error.
    if (!campo->Funcao()->TemTabelaVirtual) {
        if (!fAjustandoCamposSomaTabelaVirtual)
            erro(nome + QStringLiteral(" não tem controle de lista de chaves ativado"));
        campo->Funcao()->TemTabelaVirtual = true;
    }
}

void TExpressaoZETParser::atomoGetAgrupador()
{
    abre();
    const Argumento chave = coleta(Fim::Virgula);
    passa(QLatin1Char(','));
    const QString nome = palavra(true);
    Argumento condicao;
    if (fLook == QLatin1Char(',')) {
        leChar();
        condicao = coleta(Fim::Parentese);
    }
    passa(QLatin1Char(')'));
    // "QTDOCOR" in the key's place is a fixed word, not an expression to check.
    if (chave.texto != QLatin1String("QTDOCOR"))
        valida(chave);
    if (!condicao.texto.isEmpty())
        valida(condicao);
    const TCamposZET &campos = fContexto->Campos();
    // The grouper may belong to any field of the context, so one match is enough. An unknown name
    // is an error in adjusting mode too, because nothing here creates groupers.
    for (int i = 0; i < campos.Count(); ++i) {
        const TFuncaoCampoZET *f = campos.getCampoZET(i)->Funcao();
        if (f && f->Agrupadores() && f->Agrupadores()->IndexOfNome(nome) >= 0)
            return;
    }
    erro(QStringLiteral("Agrupador \"%1\" inexistente").arg(nome));
}

// --- Checking ----------------------------------------------------------------------------------

void TExpressaoZETParser::executarExpressao(const QString &pExpressao)
{
    fMensagem.clear();
    fExpressaoFormatada.clear();
    // Errors become messages and don't reach the caller; avalia depends on that to turn a nested
    // failure into a result.
    try {
        inicia(pExpressao);
        expressao();
    } catch (const TavirError &e) {
        fMensagem << e.message();
    } catch (const std::exception &e) {
        fMensagem << QString::fromUtf8(e.what());
    }
    // Text left after a complete expression is also an error, but it gets a message without a
    // marked expression.
    if (!fMensagem.isEmpty()) {
        if (fFormataErro)
            formataErro();
    } else if (fLook != QChar(kFim)) {
        fMensagem << QStringLiteral("Expressão inválida");
    }
}

TRetornoAvaliacao TExpressaoZETParser::avalia(const QString &pExpressao, TContextoZET &pContexto, bool pAjustando,
                                              int pProfundidade)
{
    // A separate checker keeps the outer scan position and messages intact while the argument is
    // read.
    TExpressaoZETParser p(&pContexto);
    p.fAjustandoCamposSomaTabelaVirtual = pAjustando;
    p.fProfundidade = pProfundidade;
    // Just the outermost checker formats the error, once valida has moved the mark into its own
    // text.
    p.fFormataErro = false;
    p.executarExpressao(pExpressao);
    TRetornoAvaliacao r;
    r.resultado = p.fMensagem.isEmpty();
    if (!r.resultado) {
        r.erros = linhasComQuebra(p.fMensagem);
        // One past the failing character, the convention valida subtracts from.
        r.posicao_erro_expressao = p.fIndExp;
    }
    return r;
}

TRetornoAvaliacao TExpressaoZETParser::validarExpressao(const QString &pExpressao, TContextoZET &pContexto,
                                                        bool pAjustandoCamposSomaTabelaVirtual)
{
    return avalia(pExpressao, pContexto, pAjustandoCamposSomaTabelaVirtual, 0);
}

bool TExpressaoZETParser::validarExpressao(TContextoZET &pContexto)
{
    TExpressaoZETParser p(&pContexto);
    return p.validarExpressoesContexto();
}

void TExpressaoZETParser::ajustaCamposSomaTabelaVirtual(TContextoZET &pContexto)
{
    TExpressaoZETParser p(&pContexto);
    p.fAjustandoCamposSomaTabelaVirtual = true;
    // The checker reads the code form, so the names are translated first. If that leaves errors in
    // the context the check is skipped, but the translation back to names still runs.
    TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, pContexto);
    if (pContexto.Erros().Count() == 0)
        p.validarExpressoesContexto();
    TTradutorExpressoes::traduzExpressoes(ttCodigoParaNome, pContexto);
}

void TExpressaoZETParser::validaExpressaoContexto(const QString &pExpressao)
{
    // A blank expression counts as absent, not as an error.
    if (tiraEspacos(pExpressao).isEmpty())
        return;
    fMensagem.clear();
    fExpressaoFormatada.clear();
    // Only TErroParser becomes a critique; other exceptions raised here go on to the caller,
    // unlike in executarExpressao.
    try {
        inicia(pExpressao);
        expressao();
    } catch (const TErroParser &e) {
        fMensagem << e.message();
    }
    if (fMensagem.isEmpty()) {
        // The grammar accepted the start of the text; anything left over is registered as invalid,
        // in adjusting mode as well.
        if (fLook == QChar(kFim))
            return;
        formataErro();
        registraExpressaoInvalida();
        return;
    }
    // Parsing errors are dropped while adjusting, since that pass is there to switch functions on.
    // The ones switched on before the error stay on.
    if (fAjustandoCamposSomaTabelaVirtual)
        return;
    formataErro();
    registraFalha(linhasComQuebra(fMensagem));
}

bool TExpressaoZETParser::validarExpressoesContexto()
{
    VisitanteExpressoes v;
    v.expressao = [this](ExpressaoDoContexto &e) {
        // This checker leaves the generation rules' execution conditions alone.
        if (e.origem == OrigemExpressao::CondicaoExecucao)
            return;
        // Expressions that rotula turns down are passed over without a critique.
        if (!rotula(e))
            return;
        // The code form is what this checker reads.
        validaExpressaoContexto(*e.crv);
    };
    v.aposCampo = [this](TCampoZET &, TFuncaoCampoZET &f) {
        if (f.IdRegistroChecarLista.isEmpty())
            return;
        // The field whose value list is consulted keeps one.
        TCampoZET *alvo =
            fContexto->Registros().getById(f.IdRegistroChecarLista)->getCampoById(f.PosicaoCampoChecarLista);
        // Runs in plain checking too, not just in adjusting mode. An existing function is kept
        // with its settings.
        if (alvo && !alvo->Funcao())
            criaFuncaoPadrao(*alvo);
    };
    return percorre(v);
}

// --- Display ---------------------------------------------------------------------------------

void TExpressaoZETParser::formataErro()
{
    // There is no character to mark at the end, so the end mark is appended after the translated
    // text.
    if (fLook == QChar(kFim)) {
        fExpressaoFormatada =
            traduzNomesFuncoes(ttnfCodigoParaTexto, TExpressaoEnumerator::traduzParaExibicao(fExpressao, *fContexto)) +
            QStringLiteral("[[[") + QChar(kFim) + QStringLiteral("]]]");
        return;
    }
    // Characters before the one in fLook. For "A+*B", failing on "*", fIndExp is 4: left(2) gives
    // "A+", mid(3) gives "B", and the marks go around "*".
    const int antes = std::max(0, fIndExp - 2);
    const QString marcado = fExpressao.left(antes) + QChar(codigo::MarcaInicio) + fLook + QChar(codigo::MarcaFim) +
                            fExpressao.mid(fIndExp - 1);
    // The marks go in as single characters before the translation, which changes lengths and would
    // make the position useless afterwards; they become brackets once it is done.
    QString r = traduzNomesFuncoes(ttnfCodigoParaTexto, TExpressaoEnumerator::traduzParaExibicao(marcado, *fContexto));
    r.replace(QChar(codigo::MarcaInicio), QStringLiteral("[[["));
    r.replace(QChar(codigo::MarcaFim), QStringLiteral("]]]"));
    fExpressaoFormatada = r;
}

QString TExpressaoZETParser::traduzNomesFuncoes(TTipoTraducaoNomeFuncao pTipoTraducaoNomeFuncao,
                                                const QString &pExpressao)
{
    using Par = std::pair<const char *, const char *>;
    // The pairs are applied in order, ignoring case, to any match, even inside a longer word.
    static const Par paraTexto[] = {
        {"W1", "TOLERANCIA"}, {"REGCHV", "LINCHV"}, {"ANT", "LINANT"},    {"REGDYMD", "LINYMD"},
        {"REGM", "LINM"},     {"DIV", "MEIO"},      {"LOCREF", "REFTAB"}, {"DIFDFI", "DIFNUM"},
        {"OBGR", "DOC"},      {"&", " and "},       {"~", " xor "},       {"|", " or "},
    };
    // The order matters. "QTDOCOR", "_DOC", "_OR " and "FATOR " are hidden behind placeholders
    // before "DOC" and "or " are replaced, and restored later; otherwise "QTDOCOR" would become
    // "QTOBGROR". "__XXX" must be restored before "XXX", or it would turn into "__FATOR".
    static const Par paraCodigo[] = {
        {"TOLERANCIA", "W1"}, {"LINCHV", "REGCHV"}, {"LINANT", "ANT"},    {"LINYMD", "REGDYMD"}, {"LINM", "REGM"},
        {"MEIO", "DIV"},      {"REFTAB", "LOCREF"}, {"DIFNUM", "DIFDFI"}, {"_DOC", "__XXX"},     {"QTDOCOR", "YYYYY"},
        {"DOC", "OBGR"},      {"__XXX", "_DOC"},    {"YYYYY", "QTDOCOR"}, {")and(", ")&("},      {") and(", ")&("},
        {")and (", ")&("},    {"and ", "&"},        {"xor ", "~"},        {")or(", ")|("},       {") or(", ")|("},
        {")or (", ")|("},     {"FATOR ", "XXX"},    {"_OR ", "_YYY "},    {"or ", "|"},          {"_YYY ", "_OR "},
        {"XXX", "FATOR"},     {"nulo", "NULO"},
    };
    QString r = pExpressao;
    if (pTipoTraducaoNomeFuncao == ttnfCodigoParaTexto) {
        for (const auto &[de, para] : paraTexto)
            r.replace(QLatin1String(de), QLatin1String(para), Qt::CaseInsensitive);
        return r;
    }
    // Patterns such as ") and (" hold exactly one blank, so longer runs are reduced before
    // matching.
    while (r.contains(QStringLiteral("  ")))
        r.replace(QStringLiteral("  "), QStringLiteral(" "));
    for (const auto &[de, para] : paraCodigo)
        r.replace(QLatin1String(de), QLatin1String(para), Qt::CaseInsensitive);
    return r;
}

QString TExpressaoZETParser::formataExpressaoParaVisualizacao(const QString &pExpr, TContextoZET &pContexto)
{
    // Operators are expanded with blanks around them, so "A & B" comes out as "A  and  B" until
    // juntaBrancos closes the gaps.
    return juntaBrancos(
        traduzNomesFuncoes(ttnfCodigoParaTexto, TExpressaoEnumerator::traduzParaExibicao(pExpr, pContexto)));
}

} // namespace tavir
