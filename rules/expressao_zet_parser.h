#pragma once

#include "rules/checador_expressao_p.h"
#include "rules/erro_parser.h"

#include <QChar>
#include <QString>
#include <QStringList>

namespace tavir {

class TCampoZET;
class TContextoZET;
struct ExpressaoDoContexto;

//! Direction of traduzNomesFuncoes: display names to function names, and back.
enum TTipoTraducaoNomeFuncao { ttnfTextoParaCodigo, ttnfCodigoParaTexto };

//! Checks rule expressions written in the code form (one character per function, fields by
//! their index in the context's field list): the checker of layouts written for validator
//! versions before 2.0.0.0. It verifies the syntax, that named records, blocks and groupers
//! exist and that the fields have the field functions the rule needs; each faulty expression
//! becomes a ccExpressao critique of the context. In adjusting mode it switches the missing
//! field functions on instead of reporting them.
class TExpressaoZETParser : private TChecadorExpressao
{
public:
    //! Raises ELayoutError without a context.
    explicit TExpressaoZETParser(TContextoZET *AOwner);
    ~TExpressaoZETParser();
    TExpressaoZETParser(const TExpressaoZETParser &) = delete;
    TExpressaoZETParser &operator=(const TExpressaoZETParser &) = delete;

    //! Checks one code-form text; the messages go to Mensagens.
    void executarExpressao(const QString &pExpressao);
    //! Checks every expression of the context; true when the context then has no critique at all.
    bool validarExpressoesContexto();

    //! Checks one text with a fresh checker in the given mode.
    static TRetornoAvaliacao validarExpressao(const QString &pExpressao, TContextoZET &pContexto,
                                              bool pAjustandoCamposSomaTabelaVirtual);
    //! Checks every expression of the context; true when the context then has no critique at all.
    static bool validarExpressao(TContextoZET &pContexto);
    //! Translates the context to codes, switches on the field functions its rules need, and
    //! translates back.
    static void ajustaCamposSomaTabelaVirtual(TContextoZET &pContexto);
    //! The fixed translation between function display names and function names.
    static QString traduzNomesFuncoes(TTipoTraducaoNomeFuncao pTipoTraducaoNomeFuncao, const QString &pExpressao);
    //! A code-form text in name form with display names, runs of blanks made one.
    static QString formataExpressaoParaVisualizacao(const QString &pExpr, TContextoZET &pContexto);

    //! Messages of the last check.
    const QStringList &Mensagens() const { return fMensagem; }
    //! Display text of the last failing expression, with "[[[" and "]]]" around the error.
    const QString &ExpressaoFormatada() const { return fExpressaoFormatada; }

private:
    //! A text collected for a nested check and the scan position when its first character was
    //! current.
    struct Argumento
    {
        QString texto;
        int inicio = 0;
    };
    //! Where collecting an argument stops.
    enum class Fim { Virgula, Parentese, ParenteseSemColchetes, CondicaoCase, ValorCase };

    static TRetornoAvaliacao avalia(const QString &pExpressao, TContextoZET &pContexto, bool pAjustando,
                                    int pProfundidade);

    void inicia(const QString &pExpressao);
    void leChar();
    void leCharBruto();
    QChar caractereEm(int pPosicao) const;
    void exige(QChar pChar, const QString &pMensagem = QString());
    //! exige, then the next character.
    void passa(QChar pChar, const QString &pMensagem = QString());
    //! Passes a function code and its opening parenthesis.
    void abre(const QString &pMensagem = QString());
    Argumento coleta(Fim pFim);
    void valida(const Argumento &pArgumento);
    QString digitos();
    QString palavra(bool pComSublinhado);
    TCampoZET *campoReferencia(bool pPrecisaFuncao);
    TCampoZET *campoDoIndice(const QString &pIndice) const;
    QString rotuloCampo(const TCampoZET &pCampo) const;

    void expressao();
    void conjuncao();
    void negacao();
    void relacao();
    void soma();
    void termo();
    void fatorComSinal();
    void fator();
    void numero();
    void atomo();
    void atomoPercentual(bool pDifNum);
    void atomoCase();
    void atomoTolerancia();
    void atomoFuncaoUmArgumento();
    void atomoGetCampo();
    void atomoGetAgrupador();

    //! Checks one expression of the context and records its critique.
    void validaExpressaoContexto(const QString &pExpressao);
    //! The display text of the failing expression, with the error mark.
    void formataErro();

    QChar fLook;
};

} // namespace tavir
