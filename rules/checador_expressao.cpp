/*
 * Gives the rule-expression checkers their shared steps: a guard on nesting depth, parse errors
 * raised as exceptions, and critiques written into the layout context. percorre walks the
 * context's expressions with a caller's visitor. rotula fills the identification texts that
 * registraFalha and registraExpressaoInvalida put at the head of a critique, so it has to run
 * before them for each expression.
 */
#include "rules/checador_expressao_p.h"

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_campo_zet.h"
#include "layout/layout_error.h"
#include "rules/expressoes_contexto.h"
#include "util/text_routines.h"

namespace tavir {

TChecadorExpressao::Nivel::Nivel(TChecadorExpressao &p) : m_p(p)
{
    // fProfundidade adds the depth at which this text is itself nested, so inner and outer texts
    // share one limit.
    if (++m_p.fNivel + m_p.fProfundidade > ProfundidadeMaximaExpressao)
        m_p.erro(mensagemAninhamentoExcessivo());
}

TChecadorExpressao::Nivel::~Nivel()
{
    --m_p.fNivel;
}

TChecadorExpressao::TChecadorExpressao(TContextoZET *AOwner) : fContexto(AOwner)
{
    if (!AOwner)
        throw ELayoutError(QStringLiteral("Proprietario deve ser um object da classe TContextoZET"));
}

TChecadorExpressao::~TChecadorExpressao() = default;

void TChecadorExpressao::esperado(const QString &pTexto)
{
    // Up to nine characters count as symbols and get the prefix, so ")" gives "Esperando
    // simbolo(s): )"; longer texts are whole messages.
    throw TErroParser(pTexto.size() > 9 ? pTexto : QStringLiteral("Esperando simbolo(s): ") + pTexto);
}

void TChecadorExpressao::erro(const QString &pMensagem)
{
    esperado(pMensagem);
}

QString TChecadorExpressao::linhasComQuebra(const QStringList &pLinhas)
{
    QString r;
    for (const QString &linha : pLinhas)
        r += linha + QStringLiteral("\r\n");
    return r;
}

QString TChecadorExpressao::juntaBrancos(QString pTexto)
{
    // Longest run first, one pass each: seven blanks become 1 + 2 = 3, and the three-blank pass
    // then leaves one.
    for (const char *brancos : {"     ", "    ", "   ", "  "})
        pTexto.replace(QLatin1String(brancos), QStringLiteral(" "));
    return pTexto;
}

void TChecadorExpressao::registra(const QString &pTexto)
{
    fContexto->Erros().addCritica(ccExpressao, pTexto, QString());
}

void TChecadorExpressao::registraFalha(const QString &pMensagens)
{
    const QString crlf = QStringLiteral("\r\n");
    // The messages already quote an expression, so the outer one is labelled "Expressão Geral" to
    // tell the two apart.
    if (pMensagens.contains(QStringLiteral("Expressão")))
        registra(fIdentificacaoRegra + crlf + QStringLiteral("Expressão Geral: ") + fExpressaoFormatada + crlf + crlf +
                 pMensagens);
    else
        registra(fIdentificacaoRegra + crlf + pMensagens + crlf + QStringLiteral("Expressão: ") + fExpressaoFormatada);
}

void TChecadorExpressao::registraExpressaoInvalida()
{
    const QString crlf = QStringLiteral("\r\n");
    registra(fIdentificacaoRegra + crlf + QStringLiteral("Expressão inválida.") + crlf + QStringLiteral("Expressão: ") +
             fExpressaoFormatada);
}

bool TChecadorExpressao::rotula(const ExpressaoDoContexto &pExpressao)
{
    rotulosVerificacao(pExpressao, fIdentificacaoRegistro, fIdentificacaoCampo, fIdentificacaoRegra);
    if (pExpressao.origem != OrigemExpressao::ExpressaoUF || !tiraEspacos(*pExpressao.nome).isEmpty())
        return true;
    if (pExpressao.campo->Funcao()->TipoDigito == QLatin1String("IE"))
        registra(fIdentificacaoCampo +
                 QStringLiteral("\r\nFalta definir expressão para identificar a UF de validação da IE"));
    return false;
}

bool TChecadorExpressao::percorre(const VisitanteExpressoes &pVisitante)
{
    try {
        percorreExpressoesContexto(*fContexto, pVisitante);
    } catch (const TavirError &e) {
        // The exception has ended the walk, so the expressions after the failing one are not
        // visited.
        registra(e.message());
    } catch (const std::exception &e) {
        registra(QString::fromUtf8(e.what()));
    }
    // Critiques recorded before the walk count too.
    return fContexto->Erros().Count(ccTodos) == 0;
}

} // namespace tavir
