/*
 * Keeps one record type selected over a layout context and passes reads and writes on to it. The
 * context comes from the owner, either directly or through a validator. Field look-ups go by
 * fIdRegistro in fContexto, while clearing, line text and counters go through fRegistro, so the
 * selecting methods have to keep the three in step.
 */
#include "rules/interface_registro.h"

#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "rules/fonte_contexto_validacao.h"
#include "rules/rt_contexto.h"

#include <algorithm>

namespace tavir {

TInterfaceRegistro::TInterfaceRegistro() = default;

TInterfaceRegistro::TInterfaceRegistro(TContextoZET *AOwner) : fOwnerContexto(AOwner), fContexto(AOwner) {}

TInterfaceRegistro::TInterfaceRegistro(TFonteContextoValidacao *AOwner)
    : fOwnerValidador(AOwner), fContexto(AOwner ? AOwner->Contexto() : nullptr)
{
}

TInterfaceRegistro::~TInterfaceRegistro()
{
    fOwnerContexto = nullptr;
    fOwnerValidador = nullptr;
    fRegistro = nullptr;
}

// An id the layout lacks is still remembered, with no record type behind it. The same id returns
// early, before a validator's context is read again.
void TInterfaceRegistro::SetIDRegistroSemLimparValoresCampos(const QString &pIDRegistro)
{
    if (pIDRegistro == fIdRegistro)
        return;
    fIdRegistro = pIDRegistro;
    if (fOwnerContexto) {
        fRegistro = fOwnerContexto->Registros().getByIdRegistro(pIDRegistro);
    } else if (fOwnerValidador) {
        // A validator's interface takes the context of the validator's current run.
        fContexto = fOwnerValidador->Contexto();
        fRegistro = fContexto ? fContexto->Registros().getByIdRegistro(pIDRegistro) : nullptr;
    } else {
        fContexto = nullptr;
        fRegistro = nullptr;
    }
}

void TInterfaceRegistro::setIdRegistro(const QString &pIdRegistro)
{
    // Tested here too, or selecting the same id again would clear its values.
    if (pIdRegistro == fIdRegistro)
        return;
    SetIDRegistroSemLimparValoresCampos(pIdRegistro);
    Clear();
}

void TInterfaceRegistro::Clear()
{
    if (!fRegistro)
        return;
    // The smaller count keeps i within both.
    const int n = std::min(fRegistro->CamposCount(), fRegistro->Count());
    for (int i = 0; i < n; ++i) {
        TCampoZET *campo = fRegistro->getCampoZET(i);
        if (campo->Nome().size() == 3 && campo->Nome() == QLatin1String("LIN"))
            campo->setAsString(fRegistro->Id());
        else
            campo->setAsString(QString());
    }
}

TCampoZET *TInterfaceRegistro::FieldByName(const QString &pFieldName) const
{
    return FieldByRegIdFieldName(fIdRegistro, pFieldName);
}

TCampoZET *TInterfaceRegistro::FieldByRegIdFieldName(const QString &pRegId, const QString &pFieldName) const
{
    return fContexto ? fContexto->Campos().getCampoByName(pRegId, pFieldName) : nullptr;
}

// The context is left alone, so FieldByName looks for the new id in the one already in place. Null
// empties the id as well.
void TInterfaceRegistro::setRegistroZET(TRegistroZET *pRegistro)
{
    fRegistro = pRegistro;
    fIdRegistro = pRegistro ? pRegistro->Id() : QString();
}

QString TInterfaceRegistro::AsString() const { return fRegistro ? fRegistro->AsString() : QString(); }

TBloco *TInterfaceRegistro::Bloco() const
{
    // The record type's own context is asked, not fContexto, as setRegistroZET may have brought in
    // a record type from elsewhere.
    TContextoZET *contexto = fRegistro ? fRegistro->ContextoZET() : nullptr;
    return contexto ? contexto->Blocos().getBlocoByName(fRegistro->IdBloco) : nullptr;
}

qint64 TInterfaceRegistro::QtdReg() const { return fRegistro ? fRegistro->QtdRegLidos() : 0; }

void TInterfaceRegistro::addQtdReg(qint64 pQtd)
{
    if (fRegistro) {
        // The twin counts in 64 bits; without one the record type reports the missing run-time context.
        if (fRegistro->RefRegistroRunTime)
            fRegistro->RefRegistroRunTime->addRegLidos(pQtd);
        else
            fRegistro->addRegLidos(static_cast<int>(pQtd));
    }
    // Counted even when no record type is selected.
    fQtdRegArq += pQtd;
}

bool TInterfaceRegistro::EhTabelaFilha() const { return fRegistro && fRegistro->TipoTabela > 1; }

} // namespace tavir
