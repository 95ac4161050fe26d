#pragma once

#include "rules/erro_parser.h"

#include <QString>
#include <QStringList>

namespace tavir {

class TContextoZET;
struct ExpressaoDoContexto;
struct VisitanteExpressoes;

//! The state and the steps the two rule-expression checkers share: the scan position, the
//! messages, the nesting guard and the critiques they write into the context.
class TChecadorExpressao
{
protected:
    //! Raises ELayoutError without a context.
    explicit TChecadorExpressao(TContextoZET *AOwner);
    ~TChecadorExpressao();
    TChecadorExpressao(const TChecadorExpressao &) = delete;
    TChecadorExpressao &operator=(const TChecadorExpressao &) = delete;

    //! Counts the nesting of the expression being read; refuses what would exhaust the stack.
    class Nivel
    {
    public:
        explicit Nivel(TChecadorExpressao &p);
        ~Nivel();
        Nivel(const Nivel &) = delete;
        Nivel &operator=(const Nivel &) = delete;

    private:
        TChecadorExpressao &m_p;
    };

    //! Raises TErroParser; a short text is named as the expected symbols.
    [[noreturn]] static void esperado(const QString &pTexto);
    [[noreturn]] static void erro(const QString &pMensagem);
    //! Every line followed by CR LF.
    static QString linhasComQuebra(const QStringList &pLinhas);
    //! Runs of up to five blanks made one.
    static QString juntaBrancos(QString pTexto);

    //! Records a ccExpressao critique in the context.
    void registra(const QString &pTexto);
    //! The critique of an expression that fails with pMensagens, headed by the rule.
    void registraFalha(const QString &pMensagens);
    //! The critique of an expression that reads well but does not end where it should.
    void registraExpressaoInvalida();
    //! Labels the expression; false when it is an empty UF expression, which needs no check
    //! (and is a critique for an IE field).
    bool rotula(const ExpressaoDoContexto &pExpressao);
    //! Walks the context's expressions, a failure of the walk becoming a critique; true when the
    //! context then has no critique at all.
    bool percorre(const VisitanteExpressoes &pVisitante);

    TContextoZET *fContexto;
    int fIndExp = 1;
    int fTamExp = 0;
    QString fExpressao;
    QString fExpressaoFormatada;
    QString fIdentificacaoRegistro;
    QString fIdentificacaoCampo;
    QString fIdentificacaoRegra;
    QStringList fMensagem;
    bool fAjustandoCamposSomaTabelaVirtual = false;
    //! Nesting of the text this checker reads inside the outermost one, and inside it.
    int fProfundidade = 0;
    int fNivel = 0;
    //! Nested checks need no display text: only the outermost one is shown.
    bool fFormataErro = true;
};

} // namespace tavir
