// The factory over every record id of the test layout: the class of each id, the owner stored
// or refused, and the ids that give nothing.

#include "layout/registro_zet.h"
#include "records/base/classe_registro.h"
#include "records/base/fabrica_registros.h"
#include "records/base/registro_declarado.h"
#include "records/base/zet_kind.h"
#include "records/tests/leiaute_teste.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

#include <set>

namespace test_fabrica_registros {

using namespace tavir;
using test::leiaute;

namespace {

TRegistroDeclarado &reg(const std::unique_ptr<TZetReg> &r) { return static_cast<TRegistroDeclarado &>(*r); }

// An object of the class, from an empty line of its record.
std::unique_ptr<TZetReg> objetoDa(const TClasseRegistro &c)
{
    TInterfaceRegistro linha(&leiaute());
    linha.setIdRegistro(c.Ids.front());
    return criaRegistroDaLinha(c, nullptr, linha);
}

// The ids of merged sub-records (further maps of a class).
std::set<QString> idsMesclados()
{
    std::set<QString> out;
    for (const auto &c : TCatalogoClasses::instancia().classes()) {
        for (qsizetype i = 1; i < c->Ids.size(); ++i)
            out.insert(c->Ids[i]);
    }
    return out;
}

} // namespace

// Every record id of the layout: an id that is a class's own gives a complete object of that
// class and kind; its owner is stored when of the owner class, refused when of another, absent
// when none is given; a class without owner ignores what it is given. Every other id gives
// nothing.
TEST(FabricaRegistros, EveryLayoutRecordIdGivesItsClassOrNothing)
{
    const TCatalogoClasses &catalogo = TCatalogoClasses::instancia();
    const TFabricaRegistros &fabrica = TFabricaRegistros::instancia();
    // Objects to hand as owners of the wrong class: the identification, or a participant where
    // the identification is the owner.
    auto identificacao = objetoDa(*catalogo.porNome(u"TIdentificacao"));
    auto participante = objetoDa(*catalogo.porNome(u"TParticipante"));
    const std::set<QString> mesclados = idsMesclados();

    TInterfaceRegistro linha(&leiaute());
    int comClasse = 0, semClasse = 0;
    const TRegistrosZET &registros = leiaute().Registros();
    for (int i = 0; i < registros.Count(); ++i) {
        const QString id = registros.getRegistro(i)->Id();
        SCOPED_TRACE(id.toStdString());
        linha.setIdRegistro(id);
        const TClasseRegistro *c = catalogo.porId(id);
        if (!c) {
            ++semClasse;
            if (id == QLatin1String("0175") || id == QLatin1String("B470"))
                continue; // below
            EXPECT_EQ(getClasseZet(identificacao.get(), linha), nullptr);
            EXPECT_EQ(getClasseZet(nullptr, linha), nullptr);
            continue;
        }
        ++comClasse;
        EXPECT_EQ(fabrica.classeDoId(id), c);
        EXPECT_FALSE(mesclados.count(id)) << "a merged record is not built on its own";
        auto sem = getClasseZet(nullptr, linha);
        ASSERT_TRUE(sem);
        EXPECT_EQ(&reg(sem).Classe(), c);
        EXPECT_TRUE(reg(sem).Completo());
        // Kinds of the kind table; an id without a member (0002...) is "Indefinido".
        EXPECT_EQ(sem->Kind(), textoZetKind(zetKindDoTexto(QStringLiteral("Lin") + id)));
        EXPECT_EQ(sem->Kind(), c->Kind == textoZetKind(zetKindDoTexto(c->Kind)) ? c->Kind : s("Indefinido"));
        EXPECT_EQ(reg(sem).Dono(), nullptr);
        if (c->ClasseDono.isEmpty()) {
            auto ignorado = getClasseZet(participante.get(), linha);
            ASSERT_TRUE(ignorado);
            EXPECT_EQ(reg(ignorado).Dono(), nullptr);
            continue;
        }
        auto dono = objetoDa(*catalogo.porNome(c->ClasseDono));
        auto com = getClasseZet(dono.get(), linha);
        ASSERT_TRUE(com);
        EXPECT_EQ(reg(com).Dono(), dono.get());
        TZetReg *outro = c->ClasseDono == QLatin1String("TIdentificacao") ? participante.get() : identificacao.get();
        EXPECT_THROW(getClasseZet(outro, linha), EDonoInvalido);
    }
    EXPECT_EQ(comClasse, int(catalogo.classes().size())) << "every class's record is in the layout";
    EXPECT_GT(semClasse, 0);
}

// The ids the factory knows without a class that accepts them give an empty object; ids of
// merged records, of another case or of another length give nothing.
TEST(FabricaRegistros, LooseAndUnknownIds)
{
    TInterfaceRegistro linha(&leiaute());
    linha.setIdRegistro(s("0175"));
    auto endereco = getClasseZet(nullptr, linha);
    ASSERT_TRUE(endereco);
    EXPECT_EQ(reg(endereco).Classe().Nome, s("TParticipante"));
    EXPECT_FALSE(reg(endereco).Completo());
    EXPECT_EQ(endereco->Kind(), s("Lin0150"));

    linha.setIdRegistro(s("B470"));
    auto saldo = getClasseZet(nullptr, linha);
    if (TCatalogoClasses::instancia().porNome(u"TISSSaldoApurado")) {
        ASSERT_TRUE(saldo);
        EXPECT_FALSE(reg(saldo).Completo());
        EXPECT_EQ(reg(saldo).Dono(), nullptr);
    } else {
        EXPECT_EQ(saldo, nullptr);
    }

    for (const char *id : {"c020", "0005", "C0200", "C02", "", "0030", "I010", "9999"}) {
        SCOPED_TRACE(id);
        TInterfaceRegistro l(&leiaute());
        l.setIdRegistro(s(id));
        EXPECT_EQ(getClasseZet(nullptr, l), nullptr);
        EXPECT_EQ(TFabricaRegistros::instancia().classeDoId(s(id)), nullptr);
    }
}

// An owner of the wrong class is refused before anything is built, with the classes named; a
// record object no class table describes is refused too.
TEST(FabricaRegistros, OwnerOfAnotherClassIsRefused)
{
    TInterfaceRegistro linha(&leiaute());
    linha.setIdRegistro(s("0150"));
    auto participante = getClasseZet(nullptr, linha);
    linha.setIdRegistro(s("0200"));
    auto produto = getClasseZet(participante.get(), linha);
    ASSERT_TRUE(produto);
    EXPECT_EQ(reg(produto).Dono(), nullptr) << "a product has no owner";

    linha.setIdRegistro(s("0180"));
    auto relacionado = getClasseZet(participante.get(), linha);
    ASSERT_TRUE(relacionado);
    EXPECT_EQ(reg(relacionado).Dono(), participante.get());
    try {
        getClasseZet(produto.get(), linha);
        ADD_FAILURE() << "no error";
    } catch (const EDonoInvalido &e) {
        EXPECT_TRUE(e.message().contains(s("TParticipante"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(s("TProduto"))) << e.message().toStdString();
    }
    class Solto : public TZetReg
    {
    public:
        QString Key() const override { return {}; }
        void ResgataDataSet(TDataSet &) override {}
    } semClasse;
    EXPECT_THROW(getClasseZet(&semClasse, linha), EDonoInvalido);
}

// Every layout record that is stored in a table is built by a class, as its own record or as a
// merged one.
TEST(FabricaRegistros, EveryLayoutRecordWithATableHasAClass)
{
    const std::set<QString> mesclados = idsMesclados();
    QStringList faltam;
    const TRegistrosZET &registros = leiaute().Registros();
    for (int i = 0; i < registros.Count(); ++i) {
        const TRegistroZET *r = registros.getRegistro(i);
        // The program's own scratch tables (alias TA..) hold rows no record file carries.
        if (r->ApelidoTabela.isEmpty() || r->ApelidoTabela.startsWith(QLatin1String("TA")))
            continue;
        if (!TCatalogoClasses::instancia().porId(r->Id()) && !mesclados.count(r->Id()))
            faltam << r->Id();
    }
    EXPECT_TRUE(faltam.isEmpty()) << faltam.join(u' ').toStdString();
}

} // namespace test_fabrica_registros
