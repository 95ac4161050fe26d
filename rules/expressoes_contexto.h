#pragma once

#include <QString>

#include <functional>

namespace tavir {

class TCampoZET;
class TContextoZET;
class TFator;
class TFuncaoAgrupador;
class TFuncaoCampoZET;
class TRegistroZET;
class TRegra;
class TcaCampo;
class TcaInteracao;
class TcaRegistro;

//! Which text of its owner a rule expression is.
enum class OrigemExpressao {
    RegraGeral,        //!< a rule's general expression
    Fator,             //!< a factor of a rule
    AgrupadorSoma,     //!< a grouper's value
    AgrupadorChave,    //!< a grouper's key
    AgrupadorChavePai, //!< a grouper's parent key
    AgrupadorCondicao, //!< a grouper's condition
    ExpressaoUF,       //!< the state of a field's registration check
    CondicaoExecucao,  //!< a generation interaction's execution condition
    ValorGeracao,      //!< a generation field rule's value
    ValorUltimoRegistroGeracao //!< a generation field rule's value for the last occurrence
};

//! The rule list a rule belongs to.
enum class CondicaoDona { Campo, Quebra, RegistroObrigatorio };

//! One rule expression of a layout context, with its two forms and where it lives.
struct ExpressaoDoContexto
{
    OrigemExpressao origem;
    //! For rules and factors: the list they belong to.
    CondicaoDona condicao = CondicaoDona::Campo;
    //! The record of the field, or the record whose condition holds the rule (nullptr when a
    //! field names a record the layout lacks).
    TRegistroZET *registro = nullptr;
    //! The field whose function holds the expression; nullptr for record conditions.
    TCampoZET *campo = nullptr;
    TRegra *regra = nullptr;
    TFator *fator = nullptr;
    TFuncaoAgrupador *agrupador = nullptr;
    //! For generation rules: the position of the record rule among the context's, the record
    //! rule, its interaction and, for values, the field rule.
    int indiceRegraGeracao = -1;
    TcaRegistro *caRegistro = nullptr;
    TcaInteracao *caInteracao = nullptr;
    TcaCampo *caCampo = nullptr;
    //! The name form and the code form of the expression, changed in place by translators.
    QString *nome = nullptr;
    QString *crv = nullptr;
};

//! What a walk over the expressions calls.
struct VisitanteExpressoes
{
    //! Each expression, in the order of the walk.
    std::function<void(ExpressaoDoContexto &)> expressao;
    //! After the expressions of each field that has a function (optional).
    std::function<void(TCampoZET &, TFuncaoCampoZET &)> aposCampo;
};

//! Visits every rule expression of the context in the order the translator and the checkers
//! use: for each field with a function, its rules (general expression, then factors), its
//! groupers (value, key, parent key, condition) and its UF expression; then for each record its
//! break condition and its obligation condition; then for each generation record rule and each of
//! its interactions, the execution condition and, for each field rule of kind tvFuncao, its value
//! and its last-occurrence value. Exceptions of the visitor pass through.
void percorreExpressoesContexto(TContextoZET &pContexto, const VisitanteExpressoes &pVisitante);

//! The labels a checker gives an expression: its record (pRegistro), its field or record
//! condition (pCampo) and the expression itself (pRegra), which heads its critiques. For a
//! generation rule: "Linha: " + record id + " Interação: [" + code + "]", "Campo: " + field name
//! (empty for an execution condition) and "Cálculo automático (" + position + ")" over both.
void rotulosVerificacao(const ExpressaoDoContexto &pExpressao, QString &pRegistro, QString &pCampo, QString &pRegra);

//! Gives pCampo the function the checkers create for a field a rule needs: every setting off or
//! empty except Resultado_erroChecarLista; returns it.
TFuncaoCampoZET &criaFuncaoPadrao(TCampoZET &pCampo);

} // namespace tavir
