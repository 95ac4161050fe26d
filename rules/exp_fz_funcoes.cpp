/*
 * Builds, copies, resets and stores as text the nodes of the built-in functions that carry
 * operands of their own. Operands are held as int positions, not as pointers to other nodes, with
 * -1 standing for none. coletaOperandos reports the positions that refer to expressions, while
 * positions of fields, records or factors stay out of it. carregaItensTxt reads back what
 * saveItensTxt wrote, and since the read calls name no label, only the order of the items ties the
 * two together. A new member therefore has to be added to Assign, Clear and both text methods, at
 * the same place in the two text methods.
 */
#include "rules/exp_fz_funcoes.h"

#include "layout/contexto_enumerator.h"
#include "layout/leitura_txt_p.h"
#include "util/text_routines.h"

#include <cmath>

namespace tavir {

using internal::gravaItem;
using internal::lerItemInteiro;
using internal::lerItemTexto;

// --- TExpFz_Fator_RegCmp_ExpNull -------------------------------------------------------------

TExpFz_Fator_RegCmp_ExpNull::TExpFz_Fator_RegCmp_ExpNull(TExpFzs *pOwner, const QString &pExp, int pCmp_Ind,
                                                         int pExpNullOperand)
    : TExpFz_Fator_RegCmp(pOwner, pExp, pCmp_Ind)
{
    // The inherited constructors take no default operand, so a node built through them keeps the
    // -1 of the member's initializer.
    fExpNullOperand = pExpNullOperand;
}

// SUM, PREVIOUS and GET over a key table inherit this method. The cast asks for this class, so it
// also succeeds between those kinds: a SUM node can take the operand of a PREVIOUS node and still
// report its own codigo().
void TExpFz_Fator_RegCmp_ExpNull::Assign(const TExpFz &Source)
{
    TExpFz_Fator_RegCmp::Assign(Source);
    // A source of another kind gives only what the base class copies; the operand here then keeps
    // its earlier value instead of being reset.
    if (auto s = dynamic_cast<const TExpFz_Fator_RegCmp_ExpNull *>(&Source))
        fExpNullOperand = s->fExpNullOperand;
}

void TExpFz_Fator_RegCmp_ExpNull::Clear()
{
    TExpFz_Fator_RegCmp::Clear();
    fExpNullOperand = -1;
}

// Appends the position even when it is -1, so whoever walks the list has to expect negative
// entries.
void TExpFz_Fator_RegCmp_ExpNull::coletaOperandos(QList<int> &pOperandos) const { pOperandos.append(fExpNullOperand); }

void TExpFz_Fator_RegCmp_ExpNull::carregaItensTxt(TContextoEnumerator &pCtxEnu)
{
    // The base items lead the text, as in saveItensTxt. Reading the operand first would take a
    // base item for it and shift the items after it.
    TExpFz_Fator_RegCmp::carregaItensTxt(pCtxEnu);
    fExpNullOperand = lerItemInteiro(pCtxEnu);
}

void TExpFz_Fator_RegCmp_ExpNull::saveItensTxt(TContextoEnumerator &pCtxEnu) const
{
    TExpFz_Fator_RegCmp::saveItensTxt(pCtxEnu);
    gravaItem(pCtxEnu, "ExpNull", fExpNullOperand);
}

// --- TExpFz_Fator_Grupo ----------------------------------------------------------------------

TExpFz_Fator_Grupo::TExpFz_Fator_Grupo(TExpFzs *pOwner, const QString &pExp, const QString &pNomeAgrupador,
                                       int pExpChv, int pExpNull)
    : TExpFz_OpBinaria(pOwner, pExp, pExpChv, pExpNull)
{
    // The key goes to the base as the left operand and the default as the right one. That is why
    // this class has no coletaOperandos of its own and stores just the name.
    fNomeAgrupador = pNomeAgrupador;
}

void TExpFz_Fator_Grupo::Assign(const TExpFz &Source)
{
    TExpFz_OpBinaria::Assign(Source);
    if (auto s = dynamic_cast<const TExpFz_Fator_Grupo *>(&Source))
        fNomeAgrupador = s->fNomeAgrupador;
}

void TExpFz_Fator_Grupo::Clear()
{
    TExpFz_OpBinaria::Clear();
    fNomeAgrupador.clear();
}

// Key and default belong to the base, which reads them before the name; GETMAX and GETMIN use this
// same layout.
void TExpFz_Fator_Grupo::carregaItensTxt(TContextoEnumerator &pCtxEnu)
{
    TExpFz_OpBinaria::carregaItensTxt(pCtxEnu);
    fNomeAgrupador = lerItemTexto(pCtxEnu);
}

void TExpFz_Fator_Grupo::saveItensTxt(TContextoEnumerator &pCtxEnu) const
{
    TExpFz_OpBinaria::saveItensTxt(pCtxEnu);
    gravaItem(pCtxEnu, "Nome Agrp:", fNomeAgrupador);
}

// --- TExpFz_Fator_Factor ---------------------------------------------------------------------

TExpFz_Fator_Factor::TExpFz_Fator_Factor(TExpFzs *pOwner, const QString &pExp, int pIndFactor)
    : TExpFz_Fator(pOwner, pExp)
{
    // A position among the factors of the current rule, not an expression of the list, so it is
    // not reported as an operand.
    fIndFactor = pIndFactor;
}

void TExpFz_Fator_Factor::Assign(const TExpFz &Source)
{
    TExpFz_Fator::Assign(Source);
    if (auto s = dynamic_cast<const TExpFz_Fator_Factor *>(&Source))
        fIndFactor = s->fIndFactor;
}

void TExpFz_Fator_Factor::Clear()
{
    TExpFz_Fator::Clear();
    fIndFactor = -1;
}

// Makes no base call, and saveItensTxt makes none either. The two have to agree on this: a base
// call added to one side alone could put the items out of step.
void TExpFz_Fator_Factor::carregaItensTxt(TContextoEnumerator &pCtxEnu) { fIndFactor = lerItemInteiro(pCtxEnu); }

void TExpFz_Fator_Factor::saveItensTxt(TContextoEnumerator &pCtxEnu) const
{
    gravaItem(pCtxEnu, "IndFactor:", fIndFactor);
}

// --- TExpFz_Fator_Iif ------------------------------------------------------------------------

TExpFz_Fator_Iif::TExpFz_Fator_Iif(TExpFzs *pOwner, const QString &pExp, int pExpCondicao, int pExpVerdadeiro,
                                   int pExpFalso)
    : TExpFz_Fator(pOwner, pExp)
{
    fExpCondicao = pExpCondicao;
    fExpVerdadeiro = pExpVerdadeiro;
    fExpFalso = pExpFalso;
}

void TExpFz_Fator_Iif::Assign(const TExpFz &Source)
{
    TExpFz_Fator::Assign(Source);
    if (auto s = dynamic_cast<const TExpFz_Fator_Iif *>(&Source)) {
        fExpCondicao = s->fExpCondicao;
        fExpVerdadeiro = s->fExpVerdadeiro;
        fExpFalso = s->fExpFalso;
    }
}

void TExpFz_Fator_Iif::Clear()
{
    TExpFz_Fator::Clear();
    // -1 rather than 0, because 0 would be a usable position in a list.
    fExpCondicao = -1;
    fExpVerdadeiro = -1;
    fExpFalso = -1;
}

void TExpFz_Fator_Iif::coletaOperandos(QList<int> &pOperandos) const
{
    // Both branches are reported along with the condition, whichever of them an evaluation would
    // pick. The order matches the arguments: condition, true value, false value.
    pOperandos << fExpCondicao << fExpVerdadeiro << fExpFalso;
}

void TExpFz_Fator_Iif::carregaItensTxt(TContextoEnumerator &pCtxEnu)
{
    // Three plain integers in a row with nothing to tell them apart, so swapping two of these
    // reads would exchange the branches without any error.
    fExpCondicao = lerItemInteiro(pCtxEnu);
    fExpVerdadeiro = lerItemInteiro(pCtxEnu);
    fExpFalso = lerItemInteiro(pCtxEnu);
}

void TExpFz_Fator_Iif::saveItensTxt(TContextoEnumerator &pCtxEnu) const
{
    gravaItem(pCtxEnu, "ExpCon:", fExpCondicao);
    gravaItem(pCtxEnu, "ExpVer:", fExpVerdadeiro);
    gravaItem(pCtxEnu, "ExpFal:", fExpFalso);
}

// --- TExpFz_Fator_Case -----------------------------------------------------------------------

TExpFz_Fator_Case::TExpFz_Fator_Case(TExpFzs *pOwner, const QString &pExp, const TExpFzListInteger &pCondicoes,
                                     const TExpFzListInteger &pExpressoes, int pExpElse)
    : TExpFz_Fator(pOwner, pExp)
{
    // The lists are taken as given, even with different lengths; inconsistencia is what reports a
    // mismatch.
    fCondicoes.Assign(pCondicoes);
    fExpressoes.Assign(pExpressoes);
    fExpElse = pExpElse;
}

void TExpFz_Fator_Case::Assign(const TExpFz &Source)
{
    TExpFz_Fator::Assign(Source);
    if (auto s = dynamic_cast<const TExpFz_Fator_Case *>(&Source)) {
        fCondicoes.Assign(s->fCondicoes);
        fExpressoes.Assign(s->fExpressoes);
        fExpElse = s->fExpElse;
    }
}

void TExpFz_Fator_Case::Clear()
{
    TExpFz_Fator::Clear();
    fCondicoes.Clear();
    fExpressoes.Clear();
    // With both lists empty and no default, the counts are equal (0 and 0), so inconsistencia
    // accepts a cleared node.
    fExpElse = -1;
}

// Conditions come first, then values, then the default, not pair by pair. Conditions 4 and 6 with
// values 5 and 7 and default 8 give 4, 6, 5, 7, 8.
void TExpFz_Fator_Case::coletaOperandos(QList<int> &pOperandos) const
{
    for (int i = 0; i < fCondicoes.Count(); ++i)
        pOperandos.append(fCondicoes.getItem(i));
    // Runs over its own count instead of sharing the loop above, so lists of unequal length are
    // still reported in full and no index passes the end of the shorter one.
    for (int i = 0; i < fExpressoes.Count(); ++i)
        pOperandos.append(fExpressoes.getItem(i));
    // Added also when the CASE has no default, in which case the last entry is -1.
    pOperandos.append(fExpElse);
}

// An empty text means the node is consistent. Conditions and values are paired by position, so
// their counts must match: 3 conditions with 2 values give "tem 3 condições e 2 valores". The
// default is not counted, being outside both lists.
QString TExpFz_Fator_Case::inconsistencia() const
{
    if (fCondicoes.Count() == fExpressoes.Count())
        return {};
    return QStringLiteral("tem %1 condições e %2 valores").arg(fCondicoes.Count()).arg(fExpressoes.Count());
}

void TExpFz_Fator_Case::carregaItensTxt(TContextoEnumerator &pCtxEnu)
{
    // Pairs with the "Con:" label that saveItensTxt adds ahead of the list. The list methods are
    // not given that label, so the step is made here; the same holds for "Exp:" below.
    pCtxEnu.Next();
    fCondicoes.carregaTxt(pCtxEnu);
    pCtxEnu.Next();
    fExpressoes.carregaTxt(pCtxEnu);
    fExpElse = lerItemInteiro(pCtxEnu);
}

void TExpFz_Fator_Case::saveItensTxt(TContextoEnumerator &pCtxEnu) const
{
    // The label is added by hand because gravaItem is used for single values, while a list writes
    // its own content after it.
    pCtxEnu.add(QStringLiteral("Con:"));
    fCondicoes.saveTxt(pCtxEnu);
    pCtxEnu.add(QStringLiteral("Exp:"));
    fExpressoes.saveTxt(pCtxEnu);
    gravaItem(pCtxEnu, "ExpElse:", fExpElse);
}

// --- TExpFz_Fator_Substr ---------------------------------------------------------------------

TExpFz_Fator_Substr::TExpFz_Fator_Substr(TExpFzs *pOwner, const QString &pExp, int pIndExp, int pPosIni, int pTam)
    : TExpFz_Fator(pOwner, pExp)
{
    fIndExp = pIndExp;
    // Position and size are constants of the node, not positions of expressions: in SUBSTR(x, 3,
    // 2) they are 3 and 2 themselves.
    fPosIni = pPosIni;
    fTam = pTam;
}

void TExpFz_Fator_Substr::Assign(const TExpFz &Source)
{
    TExpFz_Fator::Assign(Source);
    if (auto s = dynamic_cast<const TExpFz_Fator_Substr *>(&Source)) {
        fIndExp = s->fIndExp;
        fPosIni = s->fPosIni;
        fTam = s->fTam;
    }
}

void TExpFz_Fator_Substr::Clear()
{
    TExpFz_Fator::Clear();
    fIndExp = -1;
    // Zero, not -1, matches the initial value of the members. Positions count from 1, so 0 names
    // no character.
    fPosIni = 0;
    fTam = 0;
}

// Only the text operand is an expression. Adding fPosIni or fTam here would make a constant such
// as 3 pass for the expression at position 3.
void TExpFz_Fator_Substr::coletaOperandos(QList<int> &pOperandos) const { pOperandos.append(fIndExp); }

void TExpFz_Fator_Substr::carregaItensTxt(TContextoEnumerator &pCtxEnu)
{
    fIndExp = lerItemInteiro(pCtxEnu);
    fPosIni = lerItemInteiro(pCtxEnu);
    fTam = lerItemInteiro(pCtxEnu);
}

void TExpFz_Fator_Substr::saveItensTxt(TContextoEnumerator &pCtxEnu) const
{
    gravaItem(pCtxEnu, "IndExp:", fIndExp);
    gravaItem(pCtxEnu, "posIni:", fPosIni);
    gravaItem(pCtxEnu, "tam:", fTam);
}

// --- TExpFz_Fator_Percentual -----------------------------------------------------------------

TExpFz_Fator_Percentual::TExpFz_Fator_Percentual(TExpFzs *pOwner, const QString &pExp, int pExpBase, int pExpPerc)
    : TExpFz_Fator(pOwner, pExp)
{
    fExpBase = pExpBase;
    fExpPerc = pExpPerc;
}

void TExpFz_Fator_Percentual::Assign(const TExpFz &Source)
{
    TExpFz_Fator::Assign(Source);
    if (auto s = dynamic_cast<const TExpFz_Fator_Percentual *>(&Source)) {
        fExpBase = s->fExpBase;
        fExpPerc = s->fExpPerc;
    }
}

void TExpFz_Fator_Percentual::Clear()
{
    TExpFz_Fator::Clear();
    fExpBase = -1;
    fExpPerc = -1;
}

// Base before percentage, the same order as in the constructor and in the stored text.
void TExpFz_Fator_Percentual::coletaOperandos(QList<int> &pOperandos) const { pOperandos << fExpBase << fExpPerc; }

void TExpFz_Fator_Percentual::carregaItensTxt(TContextoEnumerator &pCtxEnu)
{
    fExpBase = lerItemInteiro(pCtxEnu);
    fExpPerc = lerItemInteiro(pCtxEnu);
}

void TExpFz_Fator_Percentual::saveItensTxt(TContextoEnumerator &pCtxEnu) const
{
    gravaItem(pCtxEnu, "ExpBase:", fExpBase);
    gravaItem(pCtxEnu, "ExpPerc:", fExpPerc);
}

// --- TExpFz_Fator_DifDfi ---------------------------------------------------------------------

TExpFz_Fator_DifDfi::TExpFz_Fator_DifDfi(TExpFzs *pOwner, const QString &pExp, int pExpDocIni, int pExpDocFim)
    : TExpFz_Fator(pOwner, pExp)
{
    fExpDocIni = pExpDocIni;
    fExpDocFim = pExpDocFim;
}

void TExpFz_Fator_DifDfi::Assign(const TExpFz &Source)
{
    TExpFz_Fator::Assign(Source);
    if (auto s = dynamic_cast<const TExpFz_Fator_DifDfi *>(&Source)) {
        fExpDocIni = s->fExpDocIni;
        fExpDocFim = s->fExpDocFim;
    }
}

void TExpFz_Fator_DifDfi::Clear()
{
    TExpFz_Fator::Clear();
    fExpDocIni = -1;
    fExpDocFim = -1;
}

// The first number precedes the last. The two are not interchangeable, since the function counts
// from one to the other.
void TExpFz_Fator_DifDfi::coletaOperandos(QList<int> &pOperandos) const { pOperandos << fExpDocIni << fExpDocFim; }

void TExpFz_Fator_DifDfi::carregaItensTxt(TContextoEnumerator &pCtxEnu)
{
    fExpDocIni = lerItemInteiro(pCtxEnu);
    fExpDocFim = lerItemInteiro(pCtxEnu);
}

void TExpFz_Fator_DifDfi::saveItensTxt(TContextoEnumerator &pCtxEnu) const
{
    gravaItem(pCtxEnu, "ExpDocIni:", fExpDocIni);
    gravaItem(pCtxEnu, "ExpDocFim:", fExpDocFim);
}

// --- TExpFz_Fator_LinReg ---------------------------------------------------------------------

TExpFz_Fator_LinReg::TExpFz_Fator_LinReg(TExpFzs *pOwner, const QString &pExp, int pRegInd)
    : TExpFz_Fator(pOwner, pExp)
{
    // Refers to the context's record list, so the stored number keeps its meaning only while the
    // record types keep their order there.
    fReg_ind = pRegInd;
}

void TExpFz_Fator_LinReg::Assign(const TExpFz &Source)
{
    TExpFz_Fator::Assign(Source);
    if (auto s = dynamic_cast<const TExpFz_Fator_LinReg *>(&Source))
        fReg_ind = s->fReg_ind;
}

void TExpFz_Fator_LinReg::Clear()
{
    TExpFz_Fator::Clear();
    fReg_ind = -1;
}

void TExpFz_Fator_LinReg::carregaItensTxt(TContextoEnumerator &pCtxEnu) { fReg_ind = lerItemInteiro(pCtxEnu); }

void TExpFz_Fator_LinReg::saveItensTxt(TContextoEnumerator &pCtxEnu) const { gravaItem(pCtxEnu, "Reg_Ind:", fReg_ind); }

// --- TExpFz_Fator_LinBlc ---------------------------------------------------------------------

TExpFz_Fator_LinBlc::TExpFz_Fator_LinBlc(TExpFzs *pOwner, const QString &pExp, const QString &pBloco)
    : TExpFz_Fator(pOwner, pExp)
{
    // The block is kept by its id, not by a position, hence the text item in the load and save
    // methods and an empty text after Clear.
    fBloco = pBloco;
}

void TExpFz_Fator_LinBlc::Assign(const TExpFz &Source)
{
    TExpFz_Fator::Assign(Source);
    if (auto s = dynamic_cast<const TExpFz_Fator_LinBlc *>(&Source))
        fBloco = s->fBloco;
}

void TExpFz_Fator_LinBlc::Clear()
{
    TExpFz_Fator::Clear();
    fBloco.clear();
}

void TExpFz_Fator_LinBlc::carregaItensTxt(TContextoEnumerator &pCtxEnu) { fBloco = lerItemTexto(pCtxEnu); }

void TExpFz_Fator_LinBlc::saveItensTxt(TContextoEnumerator &pCtxEnu) const { gravaItem(pCtxEnu, "Bloco:", fBloco); }

// --- TExpFz_Fator_Tolerance ------------------------------------------------------------------

namespace {

// Tolerances travel as whole hundredths. The product is nudged before it is cut, so a margin
// such as 0.29 (28.999... hundredths in binary) keeps its two decimals.
int emCentesimos(double valor)
{
    // For 0.29 the product is 28.999..., the nudge lifts it just above 29 and the cut gives 29.
    // Further decimals are dropped, not rounded: 0.299 gives 29.
    const double centesimos = valor * 100.0;
    // The nudge follows the sign so that it always points away from zero. The -1 of a cleared
    // margin becomes -100 and is read back as -1.
    return static_cast<int>(std::trunc(centesimos + (centesimos < 0 ? -1e-7 : 1e-7)));
}

} // namespace

TExpFz_Fator_Tolerance::TExpFz_Fator_Tolerance(TExpFzs *pOwner, const QString &pExp, int pIndExp, double pTolMin,
                                               double pTolMax)
    : TExpFz_Fator(pOwner, pExp)
{
    fIndExp = pIndExp;
    fTolMin = pTolMin;
    fTolMax = pTolMax;
}

void TExpFz_Fator_Tolerance::Assign(const TExpFz &Source)
{
    TExpFz_Fator::Assign(Source);
    if (auto s = dynamic_cast<const TExpFz_Fator_Tolerance *>(&Source)) {
        fIndExp = s->fIndExp;
        fTolMin = s->fTolMin;
        fTolMax = s->fTolMax;
    }
}

// The margins go to -1 and not to 0, which keeps a cleared node apart from one with margins of
// zero.
void TExpFz_Fator_Tolerance::Clear()
{
    TExpFz_Fator::Clear();
    fIndExp = -1;
    fTolMin = -1;
    fTolMax = -1;
}

void TExpFz_Fator_Tolerance::coletaOperandos(QList<int> &pOperandos) const { pOperandos.append(fIndExp); }

void TExpFz_Fator_Tolerance::carregaItensTxt(TContextoEnumerator &pCtxEnu)
{
    fIndExp = lerItemInteiro(pCtxEnu);
    // Undoes emCentesimos. The divisor has to be 100.0: with an integer 100, a stored 29 would
    // become 0 instead of 0.29.
    fTolMin = lerItemInteiro(pCtxEnu) / 100.0;
    fTolMax = lerItemInteiro(pCtxEnu) / 100.0;
}

void TExpFz_Fator_Tolerance::saveItensTxt(TContextoEnumerator &pCtxEnu) const
{
    gravaItem(pCtxEnu, "IndExp:", fIndExp);
    gravaItem(pCtxEnu, "TolMin:", emCentesimos(fTolMin));
    gravaItem(pCtxEnu, "TolMax:", emCentesimos(fTolMax));
}

// --- TExpFz_Fator_Prorate --------------------------------------------------------------------

TExpFz_Fator_Prorate::TExpFz_Fator_Prorate(TExpFzs *pOwner, const QString &pExp, int pCmpVal, int pCmpBase,
                                           int pCmpParc)
    : TExpFz_Fator(pOwner, pExp)
{
    // These three are fields, not expressions of the list, and for that reason the class does not
    // override coletaOperandos.
    fCmpVal = pCmpVal;
    fCmpBase = pCmpBase;
    fCmpParc = pCmpParc;
}

void TExpFz_Fator_Prorate::Assign(const TExpFz &Source)
{
    TExpFz_Fator::Assign(Source);
    if (auto s = dynamic_cast<const TExpFz_Fator_Prorate *>(&Source)) {
        fCmpVal = s->fCmpVal;
        fCmpBase = s->fCmpBase;
        fCmpParc = s->fCmpParc;
    }
}

void TExpFz_Fator_Prorate::Clear()
{
    TExpFz_Fator::Clear();
    fCmpVal = -1;
    fCmpBase = -1;
    fCmpParc = -1;
}

void TExpFz_Fator_Prorate::carregaItensTxt(TContextoEnumerator &pCtxEnu)
{
    // Value, base and part are told apart only by this order, which saveItensTxt repeats.
    fCmpVal = lerItemInteiro(pCtxEnu);
    fCmpBase = lerItemInteiro(pCtxEnu);
    fCmpParc = lerItemInteiro(pCtxEnu);
}

void TExpFz_Fator_Prorate::saveItensTxt(TContextoEnumerator &pCtxEnu) const
{
    gravaItem(pCtxEnu, "CmpVal:", fCmpVal);
    gravaItem(pCtxEnu, "CmpBase:", fCmpBase);
    gravaItem(pCtxEnu, "CmpParc:", fCmpParc);
}

// --- TExpFz_Fator_RegMulti -------------------------------------------------------------------

TExpFz_Fator_RegMulti::TExpFz_Fator_RegMulti(TExpFzs *pOwner, const QString &pExp, const TExpFzListInteger &pCmpsInd)
    : TExpFz_Fator(pOwner, pExp)
{
    fCmpsInd.Assign(pCmpsInd);
}

void TExpFz_Fator_RegMulti::Assign(const TExpFz &Source)
{
    TExpFz_Fator::Assign(Source);
    if (auto s = dynamic_cast<const TExpFz_Fator_RegMulti *>(&Source))
        fCmpsInd.Assign(s->fCmpsInd);
}

void TExpFz_Fator_RegMulti::Clear()
{
    TExpFz_Fator::Clear();
    fCmpsInd.Clear();
}

void TExpFz_Fator_RegMulti::carregaItensTxt(TContextoEnumerator &pCtxEnu)
{
    // Steps to the "CmpsInd:" label written before the list, as the CASE node does for its two
    // lists.
    pCtxEnu.Next();
    fCmpsInd.carregaTxt(pCtxEnu);
}

void TExpFz_Fator_RegMulti::saveItensTxt(TContextoEnumerator &pCtxEnu) const
{
    pCtxEnu.add(QStringLiteral("CmpsInd:"));
    fCmpsInd.saveTxt(pCtxEnu);
}

// --- TExpFz_Fator_RecDadoAppPar --------------------------------------------------------------

TExpFz_Fator_RecDadoAppPar::TExpFz_Fator_RecDadoAppPar(TExpFzs *pOwner, const QString &pExp,
                                                       const QString &pNomeDado, int pIndExpPar)
    : TExpFz_Fator(pOwner, pExp)
{
    fNomeDado = pNomeDado;
    fIndExpPar = pIndExpPar;
}

void TExpFz_Fator_RecDadoAppPar::Assign(const TExpFz &Source)
{
    TExpFz_Fator::Assign(Source);
    if (auto s = dynamic_cast<const TExpFz_Fator_RecDadoAppPar *>(&Source)) {
        fIndExpPar = s->fIndExpPar;
        fNomeDado = s->fNomeDado;
    }
}

void TExpFz_Fator_RecDadoAppPar::Clear()
{
    TExpFz_Fator::Clear();
    fIndExpPar = -1;
    fNomeDado.clear();
}

// The name is plain text held in the node; only the parameter is an expression.
void TExpFz_Fator_RecDadoAppPar::coletaOperandos(QList<int> &pOperandos) const { pOperandos.append(fIndExpPar); }

void TExpFz_Fator_RecDadoAppPar::carregaItensTxt(TContextoEnumerator &pCtxEnu)
{
    // The name comes before the parameter in the text, although the class declares them the other
    // way round.
    fNomeDado = lerItemTexto(pCtxEnu);
    fIndExpPar = lerItemInteiro(pCtxEnu);
}

void TExpFz_Fator_RecDadoAppPar::saveItensTxt(TContextoEnumerator &pCtxEnu) const
{
    gravaItem(pCtxEnu, "NomeDado:", fNomeDado);
    gravaItem(pCtxEnu, "IndExpPar:", fIndExpPar);
}

// --- TExpFz_Fator_Precision ------------------------------------------------------------------

TExpFz_Fator_Precision::TExpFz_Fator_Precision(TExpFzs *pOwner, const QString &pExp, int pIndExp, int pQtdDec)
    : TExpFz_Fator(pOwner, pExp)
{
    fIndExp = pIndExp;
    fQtdDec = pQtdDec;
    // Has to follow the assignment of fQtdDec, from which the precision is derived. Called from a
    // constructor, it runs this class's version even when a derived object is being built.
    aposCarregar();
}

void TExpFz_Fator_Precision::Assign(const TExpFz &Source)
{
    TExpFz_Fator::Assign(Source);
    if (auto s = dynamic_cast<const TExpFz_Fator_Precision *>(&Source)) {
        fIndExp = s->fIndExp;
        fQtdDec = s->fQtdDec;
        // Copied rather than derived again, so a cleared source passes on its -1. Deriving it from
        // the cleared fQtdDec of 0 would give 1 instead.
        fPrecisao = s->fPrecisao;
    }
}

void TExpFz_Fator_Precision::Clear()
{
    TExpFz_Fator::Clear();
    fIndExp = -1;
    fQtdDec = 0;
    fPrecisao = -1;
}

void TExpFz_Fator_Precision::coletaOperandos(QList<int> &pOperandos) const { pOperandos.append(fIndExp); }

// Leaves fPrecisao as it was, since the precision is not part of the stored text. aposCarregar
// must run after this, before the precision is used.
void TExpFz_Fator_Precision::carregaItensTxt(TContextoEnumerator &pCtxEnu)
{
    fIndExp = lerItemInteiro(pCtxEnu);
    fQtdDec = lerItemInteiro(pCtxEnu);
}

void TExpFz_Fator_Precision::saveItensTxt(TContextoEnumerator &pCtxEnu) const
{
    gravaItem(pCtxEnu, "IndExp:", fIndExp);
    gravaItem(pCtxEnu, "QtdDec:", fQtdDec);
}

// Two decimals give 0.01 and zero decimals give 1. Code that changes fQtdDec directly has to call
// this again, or the precision stays that of the old count.
void TExpFz_Fator_Precision::aposCarregar() { fPrecisao = static_cast<double>(potencia(10, -fQtdDec)); }

} // namespace tavir
