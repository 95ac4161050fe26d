#pragma once

#include "platform/errors/errors.h"

#include <QHash>
#include <QString>

#include <memory>

namespace tavir {

class TCatalogoClasses;
class TClasseRegistro;
class TInterfaceRegistro;
class TZetReg;

//! The object handed as owner is not of the owner class of the record's class.
class EDonoInvalido : public TavirError
{
public:
    using TavirError::TavirError;
};

//! Turns a parsed line into a new record object of the class of its record id. Every class of
//! the catalogue is reached by the id its line constructor accepts (compared exactly); 0175 and
//! B470 reach TParticipante and TISSSaldoApurado, whose constructors do not accept them and so
//! give an empty object. Merged sub-records (0005, C305...) and unknown ids give nothing.
class TFabricaRegistros
{
public:
    //! The factory of the program's catalogue.
    static const TFabricaRegistros &instancia();
    //! A factory over a catalogue (which must outlive it).
    explicit TFabricaRegistros(const TCatalogoClasses &catalogo);

    //! The class a record id constructs, or nullptr.
    const TClasseRegistro *classeDoId(const QString &id) const;
    //! A new object for the line, owned by the caller, or nullptr for an id without class. For a
    //! class with an owner, ObjetoPai (which may be nullptr) becomes the owner; an object of
    //! another class raises EDonoInvalido and nothing is built. For a class without owner,
    //! ObjetoPai is ignored.
    std::unique_ptr<TZetReg> cria(TZetReg *ObjetoPai, TInterfaceRegistro &InterfaceRegistro) const;

private:
    QHash<QString, const TClasseRegistro *> m_porId;
};

//! TFabricaRegistros::instancia().cria(ObjetoPai, InterfaceRegistro).
std::unique_ptr<TZetReg> getClasseZet(TZetReg *ObjetoPai, TInterfaceRegistro &InterfaceRegistro);

} // namespace tavir
