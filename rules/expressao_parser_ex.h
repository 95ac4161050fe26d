#pragma once

#include "rules/checador_expressao_p.h"
#include "rules/erro_parser.h"

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace tavir {

class TCampoZET;
class TContextoZET;
struct ExpressaoDoContexto;

//! Checks rule expressions written in the name form (record ids, field names, keywords): the
//! checker of layouts written for validator version 2.0.0.0 and later. It decides whether each
//! expression is well formed and whether every record, field, block and grouper it names exists,
//! and reports each failure as a ccExpressao critique of the context. In adjusting mode it
//! switches on the field functions the expressions need instead of reporting their absence.
class TExpressaoParserEx : private TChecadorExpressao
{
public:
    //! Raises ELayoutError without a context.
    explicit TExpressaoParserEx(TContextoZET *AOwner);
    ~TExpressaoParserEx();
    TExpressaoParserEx(const TExpressaoParserEx &) = delete;
    TExpressaoParserEx &operator=(const TExpressaoParserEx &) = delete;

    //! Checks one expression, upper-cased as a whole; the messages go to Mensagens.
    void executarExpressao(const QString &pExpressao);
    //! Checks every expression of the context whose code form is still empty (every one in
    //! adjusting mode); true when the context then has no critique at all.
    bool validarExpressoesContexto();

    //! Checks every expression of the context.
    static bool validarExpressao(TContextoZET &pContexto);
    //! validarExpressao in adjusting mode.
    static void ajustaCamposSomaTabelaVirtual(TContextoZET &pContexto);
    //! Checks one expression with a fresh checker in the given mode.
    static TRetornoAvaliacao validarExpressao(const QString &pExpressao, TContextoZET &pContexto,
                                              bool pAjustandoCamposSomaTabelaVirtual);
    //! A scanner trace: erros gets the tokens run together, then one token per line.
    static TRetornoAvaliacao testarExpressao(const QString &pExpressao, TContextoZET &pContexto,
                                             bool pAjustandoCamposSomaTabelaVirtual);
    //! A code-form text in name form, runs of blanks made one.
    static QString formataExpressaoParaVisualizacao(const QString &pExpr, TContextoZET &pContexto);

    //! Messages of the last check.
    const QStringList &Mensagens() const { return fMensagem; }
    //! The last failing expression with "[[[" and "]]]" around the error.
    const QString &ExpressaoFormatada() const { return fExpressaoFormatada; }

private:
    using Terminadores = std::initializer_list<const char16_t *>;
    //! The result of a nested check and the 1-based character its error mark stands on.
    struct Avaliacao
    {
        TRetornoAvaliacao retorno;
        int marca = 0;
    };
    //! The raw text of an argument and where it stands in the expression.
    struct Coletado
    {
        QString texto;
        //! The first and the last character of the argument.
        int inicio = 0;
        int fim = 0;
        //! The scan position after the argument's first token.
        int aposPrimeiro = 0;
    };

    static Avaliacao avalia(const QString &pExpressao, TContextoZET &pContexto, bool pAjustando, int pProfundidade);

    // Scanner.
    QString leToken(int &pPosicao, bool pPulaBrancos, bool pMaiusculas, int *pInicio = nullptr) const;
    void reinicia();
    void proximo(bool pPulaBrancos = true);
    QString espia(int pQuantos) const;
    [[noreturn]] void erroEm(int pMarca, const QString &pMensagem);
    void exige(const char16_t *pToken);
    //! Puts the scan back on the opening token at pInicio (pApos after it) and raises pMensagem there.
    [[noreturn]] void voltaEErra(int pInicio, int pApos, const QString &pMensagem);
    //! Passes the tokens up to pFecho and the one after; the end of the text raises pMensagem on
    //! the opening token.
    void passaAte(const char16_t *pFecho, const QString &pMensagem);
    //! The character the error mark stands on; past the end for the end token.
    int posicaoMarca() const;

    // Arguments.
    Coletado coleta(Terminadores pT);
    void valida(const Coletado &pArgumento);
    void argumentoExpressao(const char16_t *pTerminador);
    void argumento(Terminadores pT, bool pConsome);
    void argumentoNumerico(Terminadores pT);

    // Grammar.
    void expressao();
    void conjuncao();
    void negacao();
    void relacao();
    void soma();
    void produto();
    void fatorComSinal();
    void fator();
    void atomo();
    bool referenciaCampo();
    TCampoZET *registroCampo();
    void precisaFuncao(TCampoZET &pCampo);
    bool palavraChave(const QString &pToken);
    void abre();
    void fecha();
    void funcaoIif();
    void funcaoCase();
    void funcaoFator();
    void funcaoGet();
    void funcaoCampo();
    void funcaoRegYmd();
    void funcaoSum();
    void funcaoPercentual();
    void funcaoSubstr();
    void funcaoDifNum();
    void funcaoLinReg();
    void funcaoLinBlc();
    void funcaoGetMaxMin();
    void funcaoProrate();
    void funcaoTolerance();
    void funcaoPrecision();
    void funcaoUmArgumento();
    void funcaoRecDados();

    // Checking the context.
    void validaExpressaoContexto(const QString &pExpressao);
    QString marcaExpressao();

    QString fToken;
    //! Where the current token starts.
    int fInicioToken = 1;
    QString fTokenFimExpressao;
    //! The character the error mark stands on; 0 when it follows the current token.
    int fMarca = 0;
};

} // namespace tavir
