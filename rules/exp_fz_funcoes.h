#pragma once

#include "rules/exp_fzs.h"
#include "rules/rt_valores_agrupador.h"

// The built-in functions of the rule language as nodes of a compiled expression list.

namespace tavir {

class TFator;
class TTabelaReferencia;
class TTabelasReferencia;

//! REGYMD(REG.FIELD): a date field as year, month, day.
class TExpFz_Fator_RegYmd : public TExpFz_Fator_RegCmp
{
public:
    using TExpFz_Fator_RegCmp::TExpFz_Fator_RegCmp;
    int codigo() const override { return 25; }
    void avaliar(TValor &value) override;
    //! The text and number avaliar writes for a DDMMYYYY field of the 8 digits d (0 to 9 each):
    //! YYYYMMDD, in the node's own storage, and that integer.
    void defineDosDigitos(TValor &value, const int (&d)[8]);

private:
    TTextoAlternado m_aaaammdd;
};

//! COP(REG.FIELD): the CFOP column of the field's code.
class TExpFz_Fator_Cop : public TExpFz_Fator_RegCmp
{
public:
    using TExpFz_Fator_RegCmp::TExpFz_Fator_RegCmp;
    int codigo() const override { return 26; }
    void avaliar(TValor &value) override;

private:
    //! The CFOP table found last, in that list of tables while it has that number (not owned):
    //! found by its name again only when the list changed.
    const TTabelasReferencia *m_tabelas = nullptr;
    std::uint64_t m_geracaoTabelas = 0;
    const TTabelaReferencia *m_tabelaCfop = nullptr;
};

//! A field reference with a default value; base of SUM, PREVIOUS and GET over a key table.
class TExpFz_Fator_RegCmp_ExpNull : public TExpFz_Fator_RegCmp
{
public:
    using TExpFz_Fator_RegCmp::TExpFz_Fator_RegCmp;
    TExpFz_Fator_RegCmp_ExpNull(TExpFzs *pOwner, const QString &pExp, int pCmp_Ind, int pExpNullOperand);
    int codigo() const override { return 27; }
    void avaliar(TValor &value) override;
    void Assign(const TExpFz &Source) override;
    void Clear() override;
    void coletaOperandos(QList<int> &pOperandos) const override;

    //! The default value (for GET over a key table: the key).
    int fExpNullOperand = -1;

protected:
    void carregaItensTxt(TContextoEnumerator &pCtxEnu) override;
    void saveItensTxt(TContextoEnumerator &pCtxEnu) const override;
};

//! SUM(REG.FIELD)
class TExpFz_Fator_Soma : public TExpFz_Fator_RegCmp_ExpNull
{
public:
    using TExpFz_Fator_RegCmp_ExpNull::TExpFz_Fator_RegCmp_ExpNull;
    int codigo() const override { return 28; }
    void avaliar(TValor &value) override;
};

//! PREVIOUS(REG.FIELD)
class TExpFz_Fator_Previous : public TExpFz_Fator_RegCmp_ExpNull
{
public:
    using TExpFz_Fator_RegCmp_ExpNull::TExpFz_Fator_RegCmp_ExpNull;
    int codigo() const override { return 29; }
    void avaliar(TValor &value) override;
};

//! GET(key, REG.FIELD): a look-up in the field's key table.
class TExpFz_Fator_RegChv : public TExpFz_Fator_RegCmp_ExpNull
{
public:
    using TExpFz_Fator_RegCmp_ExpNull::TExpFz_Fator_RegCmp_ExpNull;
    int codigo() const override { return 30; }
    void avaliar(TValor &value) override;
};

//! GET(key, grouper, default): the left operand is the key, the right one the default.
class TExpFz_Fator_Grupo : public TExpFz_OpBinaria
{
public:
    using TExpFz_OpBinaria::TExpFz_OpBinaria;
    TExpFz_Fator_Grupo(TExpFzs *pOwner, const QString &pExp, const QString &pNomeAgrupador, int pExpChv,
                       int pExpNull);
    int codigo() const override { return 31; }
    void avaliar(TValor &value) override;
    void Assign(const TExpFz &Source) override;
    void Clear() override;

    //! Name of the grouping function.
    QString fNomeAgrupador;
    //! The accumulators read, found by name once: this file's and the second file's.
    mutable TRefAgrupador m_refAgrupador;
    mutable TRefAgrupador m_refAgrupadorOutro;

protected:
    void carregaItensTxt(TContextoEnumerator &pCtxEnu) override;
    void saveItensTxt(TContextoEnumerator &pCtxEnu) const override;
};

//! GETMAX(key, grouper)
class TExpFz_Fator_GrupoMax : public TExpFz_Fator_Grupo
{
public:
    using TExpFz_Fator_Grupo::TExpFz_Fator_Grupo;
    int codigo() const override { return 32; }
    void avaliar(TValor &value) override;
};

//! GETMIN(key, grouper)
class TExpFz_Fator_Grupomin : public TExpFz_Fator_Grupo
{
public:
    using TExpFz_Fator_Grupo::TExpFz_Fator_Grupo;
    int codigo() const override { return 33; }
    void avaliar(TValor &value) override;
};

//! FACTOR.id: a factor of the current rule.
class TExpFz_Fator_Factor : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    TExpFz_Fator_Factor(TExpFzs *pOwner, const QString &pExp, int pIndFactor);
    int codigo() const override { return 34; }
    void avaliar(TValor &value) override;
    void Assign(const TExpFz &Source) override;
    void Clear() override;
    //! What the node records when the list records messages and the factor's expression is false:
    //! the factor's message, unless its expression recorded one since the list held pAntes, and
    //! the factor's description.
    static void registraFalha(TExpFzs &pLista, const TFator &pFator, qsizetype pAntes);

    //! Position of the factor in the current rule.
    int fIndFactor = -1;

protected:
    void carregaItensTxt(TContextoEnumerator &pCtxEnu) override;
    void saveItensTxt(TContextoEnumerator &pCtxEnu) const override;
};

//! IIF(condition, true value, false value)
class TExpFz_Fator_Iif : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    TExpFz_Fator_Iif(TExpFzs *pOwner, const QString &pExp, int pExpCondicao, int pExpVerdadeiro, int pExpFalso);
    int codigo() const override { return 35; }
    void avaliar(TValor &value) override;
    void Assign(const TExpFz &Source) override;
    void Clear() override;
    void coletaOperandos(QList<int> &pOperandos) const override;

    //! The condition.
    int fExpCondicao = -1;
    //! The value when it is true.
    int fExpVerdadeiro = -1;
    //! The value when it is false.
    int fExpFalso = -1;

protected:
    void carregaItensTxt(TContextoEnumerator &pCtxEnu) override;
    void saveItensTxt(TContextoEnumerator &pCtxEnu) const override;
};

//! CASE(condition: value, ..., default)
class TExpFz_Fator_Case : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    TExpFz_Fator_Case(TExpFzs *pOwner, const QString &pExp, const TExpFzListInteger &pCondicoes,
                      const TExpFzListInteger &pExpressoes, int pExpElse);
    int codigo() const override { return 36; }
    void avaliar(TValor &value) override;
    void Assign(const TExpFz &Source) override;
    void Clear() override;
    void coletaOperandos(QList<int> &pOperandos) const override;
    QString inconsistencia() const override;

    //! The conditions, in order.
    TExpFzListInteger fCondicoes;
    //! The value of each condition, in the same order.
    TExpFzListInteger fExpressoes;
    //! The default value; -1 when none.
    int fExpElse = -1;

protected:
    void carregaItensTxt(TContextoEnumerator &pCtxEnu) override;
    void saveItensTxt(TContextoEnumerator &pCtxEnu) const override;
};

//! SUBSTR(x, position, size)
class TExpFz_Fator_Substr : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    TExpFz_Fator_Substr(TExpFzs *pOwner, const QString &pExp, int pIndExp, int pPosIni, int pTam);
    int codigo() const override { return 39; }
    void avaliar(TValor &value) override;
    void Assign(const TExpFz &Source) override;
    void Clear() override;
    void coletaOperandos(QList<int> &pOperandos) const override;

    //! The text operand.
    int fIndExp = -1;
    //! First position, 1-based.
    int fPosIni = 0;
    //! Number of characters.
    int fTam = 0;

private:
    TTextoAlternado m_parte;

protected:
    void carregaItensTxt(TContextoEnumerator &pCtxEnu) override;
    void saveItensTxt(TContextoEnumerator &pCtxEnu) const override;
};

//! %(base, percent)
class TExpFz_Fator_Percentual : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    TExpFz_Fator_Percentual(TExpFzs *pOwner, const QString &pExp, int pExpBase, int pExpPerc);
    int codigo() const override { return 40; }
    void avaliar(TValor &value) override;
    void Assign(const TExpFz &Source) override;
    void Clear() override;
    void coletaOperandos(QList<int> &pOperandos) const override;

    //! The base value.
    int fExpBase = -1;
    //! The percentage.
    int fExpPerc = -1;

protected:
    void carregaItensTxt(TContextoEnumerator &pCtxEnu) override;
    void saveItensTxt(TContextoEnumerator &pCtxEnu) const override;
};

//! DOC: the obligation character of the application.
class TExpFz_Fator_Doc : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    int codigo() const override { return 41; }
    void avaliar(TValor &value) override;
};

//! PERFIL: the profile character of the application.
class TExpFz_Fator_Perfil : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    int codigo() const override { return 42; }
    void avaliar(TValor &value) override;
};

//! VALIDACAO: the validation-kind character of the application.
class TExpFz_Fator_Validacao : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    int codigo() const override { return 43; }
    void avaliar(TValor &value) override;
};

//! LINFILE: the number of the line being read.
class TExpFz_Fator_LinFile : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    int codigo() const override { return 44; }
    void avaliar(TValor &value) override;
};

//! NULL: the empty value.
class TExpFz_Fator_Null : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    int codigo() const override { return 45; }
    void avaliar(TValor &value) override;
};

//! DIFNUM(first, last): how many document numbers run from the first to the last.
class TExpFz_Fator_DifDfi : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    TExpFz_Fator_DifDfi(TExpFzs *pOwner, const QString &pExp, int pExpDocIni, int pExpDocFim);
    int codigo() const override { return 46; }
    void avaliar(TValor &value) override;
    void Assign(const TExpFz &Source) override;
    void Clear() override;
    void coletaOperandos(QList<int> &pOperandos) const override;

    //! The first number.
    int fExpDocIni = -1;
    //! The last number.
    int fExpDocFim = -1;

protected:
    void carregaItensTxt(TContextoEnumerator &pCtxEnu) override;
    void saveItensTxt(TContextoEnumerator &pCtxEnu) const override;
};

//! LINREG(record id): lines of a record type read so far.
class TExpFz_Fator_LinReg : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    TExpFz_Fator_LinReg(TExpFzs *pOwner, const QString &pExp, int pRegInd);
    int codigo() const override { return 47; }
    void avaliar(TValor &value) override;
    void Assign(const TExpFz &Source) override;
    void Clear() override;

    //! Position of the record type in the context's record list.
    int fReg_ind = -1;

protected:
    void carregaItensTxt(TContextoEnumerator &pCtxEnu) override;
    void saveItensTxt(TContextoEnumerator &pCtxEnu) const override;
};

//! LINBLC(block id): lines of a block read so far.
class TExpFz_Fator_LinBlc : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    TExpFz_Fator_LinBlc(TExpFzs *pOwner, const QString &pExp, const QString &pBloco);
    int codigo() const override { return 48; }
    void avaliar(TValor &value) override;
    void Assign(const TExpFz &Source) override;
    void Clear() override;

    //! The block id.
    QString fBloco;

protected:
    void carregaItensTxt(TContextoEnumerator &pCtxEnu) override;
    void saveItensTxt(TContextoEnumerator &pCtxEnu) const override;
};

//! TOLERANCE(expr, min, max): numeric comparisons inside expr allow the two margins.
class TExpFz_Fator_Tolerance : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    TExpFz_Fator_Tolerance(TExpFzs *pOwner, const QString &pExp, int pIndExp, double pTolMin, double pTolMax);
    int codigo() const override { return 49; }
    void avaliar(TValor &value) override;
    void Assign(const TExpFz &Source) override;
    void Clear() override;
    void coletaOperandos(QList<int> &pOperandos) const override;

    //! The inner expression.
    int fIndExp = -1;
    //! Lower margin; -1 after Clear.
    double fTolMin = -1;
    //! Upper margin; -1 after Clear.
    double fTolMax = -1;

protected:
    void carregaItensTxt(TContextoEnumerator &pCtxEnu) override;
    void saveItensTxt(TContextoEnumerator &pCtxEnu) const override;
};

//! PRORATE(value, base, part)
class TExpFz_Fator_Prorate : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    TExpFz_Fator_Prorate(TExpFzs *pOwner, const QString &pExp, int pCmpVal, int pCmpBase, int pCmpParc);
    int codigo() const override { return 50; }
    void avaliar(TValor &value) override;
    void Assign(const TExpFz &Source) override;
    void Clear() override;

    //! Field of the value.
    int fCmpVal = -1;
    //! Field of the base.
    int fCmpBase = -1;
    //! Field of the part.
    int fCmpParc = -1;

protected:
    void carregaItensTxt(TContextoEnumerator &pCtxEnu) override;
    void saveItensTxt(TContextoEnumerator &pCtxEnu) const override;
};

//! ISNULL(x)
class TExpFz_Fator_IsNull : public TExpFz_OpUnaria
{
public:
    using TExpFz_OpUnaria::TExpFz_OpUnaria;
    int codigo() const override { return 51; }
    void avaliar(TValor &value) override;
};

//! ISNUMBER(x)
class TExpFz_Fator_IsNumber : public TExpFz_OpUnaria
{
public:
    using TExpFz_OpUnaria::TExpFz_OpUnaria;
    int codigo() const override { return 52; }
    void avaliar(TValor &value) override;
};

//! NUMBER(x)
class TExpFz_Fator_Number : public TExpFz_OpUnaria
{
public:
    using TExpFz_OpUnaria::TExpFz_OpUnaria;
    int codigo() const override { return 53; }
    void avaliar(TValor &value) override;
};

//! YEAR(x)
class TExpFz_Fator_Year : public TExpFz_OpUnaria
{
public:
    using TExpFz_OpUnaria::TExpFz_OpUnaria;
    int codigo() const override { return 54; }
    void avaliar(TValor &value) override;
};

//! MONTH(x)
class TExpFz_Fator_Month : public TExpFz_OpUnaria
{
public:
    using TExpFz_OpUnaria::TExpFz_OpUnaria;
    int codigo() const override { return 55; }
    void avaliar(TValor &value) override;
};

//! DAY(x)
class TExpFz_Fator_Day : public TExpFz_OpUnaria
{
public:
    using TExpFz_OpUnaria::TExpFz_OpUnaria;
    int codigo() const override { return 56; }
    void avaliar(TValor &value) override;
};

//! YEARMONTH(x)
class TExpFz_Fator_YearMonth : public TExpFz_OpUnaria
{
public:
    using TExpFz_OpUnaria::TExpFz_OpUnaria;
    int codigo() const override { return 57; }
    void avaliar(TValor &value) override;
};

//! MONTHYEAR(x)
class TExpFz_Fator_MonthYear : public TExpFz_OpUnaria
{
public:
    using TExpFz_OpUnaria::TExpFz_OpUnaria;
    int codigo() const override { return 58; }
    void avaliar(TValor &value) override;
};

//! UFMUN(x): the state of a municipality code.
class TExpFz_Fator_UfMun : public TExpFz_OpUnaria
{
public:
    using TExpFz_OpUnaria::TExpFz_OpUnaria;
    int codigo() const override { return 59; }
    void avaliar(TValor &value) override;
};

//! TRIM(x)
class TExpFz_Fator_Trim : public TExpFz_OpUnaria
{
public:
    using TExpFz_OpUnaria::TExpFz_OpUnaria;
    int codigo() const override { return 60; }
    void avaliar(TValor &value) override;
};

//! REG.F1@F2...: several fields of a record joined as one key text.
class TExpFz_Fator_RegMulti : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    TExpFz_Fator_RegMulti(TExpFzs *pOwner, const QString &pExp, const TExpFzListInteger &pCmpsInd);
    int codigo() const override { return 61; }
    void avaliar(TValor &value) override;
    void Assign(const TExpFz &Source) override;
    void Clear() override;

    //! The fields, as indexes of the context's field list.
    TExpFzListInteger fCmpsInd;

private:
    TTextoAlternado m_texto;

protected:
    void carregaItensTxt(TContextoEnumerator &pCtxEnu) override;
    void saveItensTxt(TContextoEnumerator &pCtxEnu) const override;
};

//! RECDADOS(name): data the application supplies.
class TExpFz_Fator_RecDadoApp : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    int codigo() const override { return 62; }
    void avaliar(TValor &value) override;
};

//! RECDADOS(name, parameter)
class TExpFz_Fator_RecDadoAppPar : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    TExpFz_Fator_RecDadoAppPar(TExpFzs *pOwner, const QString &pExp, const QString &pNomeDado, int pIndExpPar);
    int codigo() const override { return 63; }
    void avaliar(TValor &value) override;
    void Assign(const TExpFz &Source) override;
    void Clear() override;
    void coletaOperandos(QList<int> &pOperandos) const override;

    //! The parameter.
    int fIndExpPar = -1;
    //! The name of the data asked for.
    QString fNomeDado;

protected:
    void carregaItensTxt(TContextoEnumerator &pCtxEnu) override;
    void saveItensTxt(TContextoEnumerator &pCtxEnu) const override;
};

//! PRECISION(expr, decimals): numeric comparisons inside expr count differences from 10^-decimals.
class TExpFz_Fator_Precision : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    TExpFz_Fator_Precision(TExpFzs *pOwner, const QString &pExp, int pIndExp, int pQtdDec);
    int codigo() const override { return 64; }
    void avaliar(TValor &value) override;
    void Assign(const TExpFz &Source) override;
    void Clear() override;
    void coletaOperandos(QList<int> &pOperandos) const override;

    //! The inner expression.
    int fIndExp = -1;
    //! Number of decimals.
    int fQtdDec = 0;
    //! 10 to the power -fQtdDec; -1 after Clear.
    double fPrecisao = -1;

protected:
    void carregaItensTxt(TContextoEnumerator &pCtxEnu) override;
    void saveItensTxt(TContextoEnumerator &pCtxEnu) const override;
    void aposCarregar() override;
};

//! DTATUYMD: today as YYYYMMDD.
class TExpFz_Fator_DateAtu_YMD : public TExpFz_Fator
{
public:
    using TExpFz_Fator::TExpFz_Fator;
    int codigo() const override { return 65; }
    void avaliar(TValor &value) override;
};

} // namespace tavir
