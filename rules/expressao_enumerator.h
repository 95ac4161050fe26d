#pragma once

#include "rules/token_enumerator.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

namespace tavir {

class TCampoZET;
class TContextoZET;
class TRegra;

//! The direction of a translation between the two forms of a rule expression.
enum TTipoTraducao { ttCodigoParaNome, ttNomeParaCodigo };

//! The inputs and outputs of one translation: the context looked up, the direction, the name
//! form and the code form (one is the source, the other receives the result) and the field
//! references that were not found.
class TParametroExpressaoEnumerator
{
public:
    //! pExpressao becomes fExpressao for ttNomeParaCodigo, fExpressaoCrv otherwise.
    TParametroExpressaoEnumerator(TRegra *pRegra, const QString &pExpressao, TContextoZET &pContexto,
                                  TTipoTraducao pTipoTraducao);

    //! The layout context whose records and fields are looked up (not owned).
    TContextoZET *fContexto;
    //! The direction.
    TTipoTraducao fTipoTraducao;
    //! One message per field reference of the top level that was not found.
    QStringList fCamposNaoTraduzidos;
    //! The name form.
    QString fExpressao;
    //! The code form.
    QString fExpressaoCrv;
    //! The rule that owns the expression, or nullptr; only handed on to nested translations.
    TRegra *fRegra;

private:
    friend class TExpressaoEnumerator;
    //! How deep inside function arguments this text stands.
    int m_profundidade = 0;
};

//! Translates one expression text from one form into the other by reading it as a token stream
//! whose separators are the operators and keywords of the source form.
class TExpressaoEnumerator : public TTokenEnumerator
{
public:
    //! An enumerator over the source side of pPar (not owned).
    explicit TExpressaoEnumerator(TParametroExpressaoEnumerator &pPar);

    //! Translates the source side of pPar into its other side; pPar's message list gets the field
    //! references not found. Raises EConvertError or EListError for a code-form index that is no
    //! field, and ERangeError for a text nested deeper than ProfundidadeMaximaExpressao.
    static void traduzExpressao(TParametroExpressaoEnumerator &pPar);
    //! For each field: "<reg> campo <position> " (and with "." in place of the last blank) becomes
    //! "<reg> campo <name> ", letter case ignored.
    static QString traduzTexto(const QString &pExpressao, TContextoZET &pContexto);

    //! A code-form text in name form for display; as it stands when it does not translate.
    static QString traduzParaExibicao(const QString &pExpressaoCrv, TContextoZET &pContexto);

    //! The 98 separators of the name form, in priority order.
    static const QStringList &separadoresNome();
    //! The 68 separators of the code form, in priority order.
    static const QStringList &separadoresCodigo();

private:
    using Terminadores = std::initializer_list<const char16_t *>;
    using Tratador = std::function<QString(TExpressaoEnumerator &, const QString &pToken)>;
    struct DesligaPalavras;

    //! What each name-form separator writes in code form.
    static const QHash<QString, Tratador> &tratadoresNome();
    //! What each code-form separator writes in name form.
    static const QHash<QString, Tratador> &tratadoresCodigo();

    //! The main loop: dispatches on each separator.
    QString traduz();
    //! The next token; past the end an empty token with no separator.
    QString le();
    //! Reads an argument up to a separator of pT outside brackets; m_terminador holds it after.
    QString leArgumento(Terminadores pT);
    //! leArgumento with the keywords LIN, COP and ANO switched off (a field name is read).
    QString leNomeCampoAte(Terminadores pT);
    //! The next token, with LIN, COP and ANO switched off.
    QString leNomeCampo();
    //! Reads tokens until a non-empty one (or the end).
    QString leNaoVazio();
    //! Passes the empty token before the "(" that follows a keyword (in code form, with any
    //! checker's mark there, kept for the output in m_marcas).
    void abre();
    //! Translates an argument text in the same direction (its messages are not kept).
    QString traduzArgumento(const QString &pExp);
    //! The field index of pIdRegistro.pNome, or -1 after noting the reference as not found.
    int indiceCampo(const QString &pIdRegistro, const QString &pNome);
    //! The field at a code-form index.
    TCampoZET *campoDoIndice(const QString &pIndice) const;
    //! "<reg>.<name>" of the field at a code-form index.
    QString nomeCampoDoIndice(const QString &pIndice) const;

    // Name form to code form.
    QString codificaPonto(const QString &pToken);
    QString codificaReg();
    QString codificaRegM();
    QString codificaRegChv();
    QString codificaGet();
    QString codificaGrupo();
    QString codificaChaveAgrupador(char16_t pCodigo);
    QString codificaCampoArgumento(char16_t pCodigo, bool pComPadrao);
    QString codificaFator();
    QString codificaIif();
    QString codificaCase();
    QString codificaLista(const QString &pToken, char16_t pCodigo);
    QString codificaAlfa();
    QString codificaTexto();
    QString codificaContidoEm();
    QString codificaSubstr();
    QString codificaPercentual();
    QString codificaDifNum();
    QString codificaTolerancia(const char16_t *pSeparador, bool pTrocaVirgula);
    QString codificaPrecisao(const char16_t *pSeparador);
    QString codificaRateio(const char16_t *pSeparadorRegistro, const char16_t *pSeparadorCampo);
    QString codificaFuncao(char16_t pCodigo);
    QString codificaArgumentoBruto(char16_t pCodigo);
    QString pulaComentario();

    // Code form to name form.
    QString decodificaCampo(char16_t pCodigo);
    QString decodificaCamposRegistro();
    QString decodificaIif();
    QString decodificaCase();
    QString decodificaFator();
    QString decodificaLocRef();
    QString decodificaGetCampo();
    QString decodificaSubstr();
    QString decodificaDifNum();
    QString decodificaArgumentoBruto(const char *pNome);
    QString decodificaGetAgrupador();
    QString decodificaChaveAgrupador(const char *pNome);
    QString decodificaProrate();
    QString decodificaTolerancia();
    QString decodificaPrecisao();
    QString decodificaFuncao(const char *pNome);

    TParametroExpressaoEnumerator *fPar;
    //! Positions of "COP", "ANO" and "LIN" in the name-form list; -1 with the code-form list.
    int fISepCop = -1;
    int fISepAno = -1;
    int fISepLin = -1;
    //! The separator that ended the last argument read; empty when the text ran out.
    QString m_terminador;
    //! A checker's marks met between a code and its parenthesis; written before the parenthesis.
    QString m_marcas;
};

} // namespace tavir
