/*
 * Chooses the record class for a parsed line by its record id and has the line turned into an
 * object of that class. The id index is filled once, from the catalogue and then from a short list
 * of extra ids. Creation looks the class up, checks the owner against it and only then builds the
 * object.
 */
#include "records/base/fabrica_registros.h"

#include "records/base/classe_registro.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"

namespace tavir {

namespace {

// Ids that reach a class whose line constructor takes another id: the object comes out empty.
struct IdAvulso
{
    const char16_t *id;
    const char16_t *classe;
};
constexpr IdAvulso kIdsAvulsos[] = {{u"0175", u"TParticipante"}, {u"B470", u"TISSSaldoApurado"}};

} // namespace

const TFabricaRegistros &TFabricaRegistros::instancia()
{
    static const TFabricaRegistros fabrica(TCatalogoClasses::instancia());
    return fabrica;
}

TFabricaRegistros::TFabricaRegistros(const TCatalogoClasses &catalogo)
{
    // Only the first id of a class is indexed, so the ids of merged sub-records find nothing here.
    for (const auto &c : catalogo.classes())
        m_porId.insert(c->Ids.front(), c.get());
    for (const IdAvulso &a : kIdsAvulsos) {
        const QString id = QString::fromUtf16(a.id);
        const TClasseRegistro *c = catalogo.porNome(QString::fromUtf16(a.classe));
        // An id the catalogue already has keeps its class, and a catalogue without the named class
        // simply goes without the extra id.
        if (c && !m_porId.contains(id))
            m_porId.insert(id, c);
    }
}

const TClasseRegistro *TFabricaRegistros::classeDoId(const QString &id) const { return m_porId.value(id); }

std::unique_ptr<TZetReg> TFabricaRegistros::cria(TZetReg *ObjetoPai, TInterfaceRegistro &InterfaceRegistro) const
{
    const TClasseRegistro *classe = classeDoId(InterfaceRegistro.IdRegistro());
    if (!classe)
        return nullptr;
    if (classe->ClasseDono.isEmpty()) {
        ObjetoPai = nullptr;
    } else if (ObjetoPai) {
        // The owner's class is compared by its row name, since one C++ type serves many rows. An
        // owner that is not a TRegistroDeclarado is refused too, and the message then shows its
        // kind.
        const auto *dono = dynamic_cast<const TRegistroDeclarado *>(ObjetoPai);
        if (!dono || dono->Classe().Nome != classe->ClasseDono)
            throw EDonoInvalido(QStringLiteral("O registro %1 (%2) pertence a um objeto %3, não a %4.")
                                    .arg(InterfaceRegistro.IdRegistro(), classe->Nome, classe->ClasseDono,
                                         dono ? dono->Classe().Nome : ObjetoPai->Kind()));
    }
    return criaRegistroDaLinha(*classe, ObjetoPai, InterfaceRegistro);
}

std::unique_ptr<TZetReg> getClasseZet(TZetReg *ObjetoPai, TInterfaceRegistro &InterfaceRegistro)
{
    return TFabricaRegistros::instancia().cria(ObjetoPai, InterfaceRegistro);
}

} // namespace tavir
