/*
 * Exercises TInterfaceRegistro, a cursor over a layout context that selects one record type at a
 * time and exposes its fields, line text and counters. The fixture fills a small context with
 * blocks, record types and fields. The tests then select ids through the interface and compare
 * what it returns with the objects and values held by the context. Field values and block counts
 * live in the context, so a change made through the interface is visible there and the reverse.
 * The interface is built on a context, on a validator that supplies one, or on nothing.
 */
#include "rules/interface_registro.h"

#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "rules/fonte_contexto_validacao.h"
#include "rules/rt_contexto.h"
#include "rules/tests/qstring_gtest.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace test_interface_registro {

using namespace tavir;

namespace {

// The record type must already be in the context, because the result of getById is dereferenced
// without a check. The one name given fills three text parameters of the field.
void novoCampo(TContextoZET &ctx, const char *reg, int id, const char *nome, char tipo, int decimal)
{
    auto c = std::make_unique<TCampoZET>(&ctx.Campos(), s(reg), id, s(nome), s(nome), s(nome), QString(), QString(),
                                         QString(), false, QLatin1Char(tipo), 0, decimal, 0, QString());
    // The raw pointer is taken before the move, which leaves c null; the record then refers to the
    // same object that was handed to Campos().
    TCampoZET *p = c.get();
    ctx.Campos().add(std::move(c));
    ctx.Registros().getById(s(reg))->addCampo(p);
}

// Records whose first field is LIN, as the record classes of the program name it.
void montaContexto(TContextoZET &ctx)
{
    ctx.Blocos().addBloco(s("B0"), s("0"), s("S"), s("EFD"), s("Abertura"));
    ctx.Blocos().addBloco(s("BC"), s("C"), s("S"), s("EFD"), s("Documentos"));
    struct Def
    {
        const char *id, *bloco;
        int tipoTabela;
    };
    // C170 names its block in lower case, yet the counter test expects block C for it, so the
    // lookup must ignore case. 9999 gets no fields, which the last case of
    // WithoutARecordTypeNothingIsSelected relies on.
    for (const Def &d : {Def{"0000", "0", 1}, Def{"C100", "C", 1}, Def{"C170", "c", 2}, Def{"9999", "9", 1}}) {
        TRegistroZET *r = ctx.Registros().add();
        r->setId(s(d.id));
        r->IdBloco = s(d.bloco);
        r->TipoTabela = d.tipoTabela;
    }
    novoCampo(ctx, "C100", 1, "LIN", 'C', 0);
    novoCampo(ctx, "C100", 2, "IND_OPER", 'C', 0);
    novoCampo(ctx, "C100", 3, "VL_DOC", 'N', 2);
    novoCampo(ctx, "C170", 1, "LIN", 'C', 0);
    novoCampo(ctx, "C170", 2, "NUM_ITEM", 'N', 0);
    ctx.limpaValoresUltimaValidacao();
}

class ValidadorTeste : public TFonteContextoValidacao
{
public:
    TContextoZET *Contexto() const override { return ctx; }
    QString UltimoArquivoValidado() const override { return QString(); }
    // Null until a test assigns it; tests switch it while an interface is alive.
    TContextoZET *ctx = nullptr;
};

class InterfaceRegistro : public ::testing::Test
{
protected:
    void SetUp() override { montaContexto(ctx); }
    // Reads the context's field directly, so a test can check a record type that is not selected.
    // The field must exist, since the pointer is not checked.
    QString valor(const char *reg, const char *nome) { return ctx.Campos().getCampoByName(s(reg), s(nome))->AsString(); }
    TContextoZET ctx;
};

} // namespace

TEST_F(InterfaceRegistro, SameIdKeepsTheValuesAnotherClearsThemAndLinGetsTheId)
{
    TInterfaceRegistro i(&ctx);
    EXPECT_EQ(i.IdRegistro(), QString());
    EXPECT_EQ(i.AsString(), QString());
    i.setIdRegistro(s("C100"));
    ASSERT_EQ(i.RegistroZET(), ctx.Registros().getByIdRegistro(s("C100")));
    // LIN already holds the id, and the two empty fields still get their delimiters.
    EXPECT_EQ(i.AsString(), s("|C100|||"));
    i.FieldByName(s("IND_OPER"))->setAsString(s("1"));
    i.FieldByName(s("VL_DOC"))->setAsString(s("10.5"));
    // The value set as 10.5 is written with a comma in the line text, while the field itself still
    // returns 10.5, as checked below.
    EXPECT_EQ(i.AsString(), s("|C100|1|10,5|"));

    i.setIdRegistro(s("C100"));
    EXPECT_EQ(i.AsString(), s("|C100|1|10,5|")) << "same id: values kept";

    // Set before C170 is selected, so the empty field in the line below proves that selecting
    // cleared it.
    ctx.Campos().getCampoByName(s("C170"), s("NUM_ITEM"))->setAsString(s("3"));
    i.setIdRegistro(s("C170"));
    EXPECT_EQ(i.AsString(), s("|C170||"));
    EXPECT_EQ(valor("C100", "VL_DOC"), s("10.5")) << "only the selected record type is cleared";

    ctx.Campos().getCampoByName(s("C170"), s("NUM_ITEM"))->setAsString(s("4"));
    // Selects without clearing, so the C100 values set at the start are still there after the
    // detour through C170.
    i.SetIDRegistroSemLimparValoresCampos(s("C100"));
    EXPECT_EQ(i.AsString(), s("|C100|1|10,5|"));
    i.setIdRegistro(s("C170"));
    EXPECT_EQ(valor("C170", "LIN"), s("C170"));
    EXPECT_EQ(valor("C170", "NUM_ITEM"), QString());
    i.setIdRegistro(s("C100"));
    EXPECT_EQ(valor("C100", "LIN"), s("C100"));
    EXPECT_EQ(valor("C100", "IND_OPER"), QString());

    EXPECT_EQ(i.FieldByName(s("NAO_HA")), nullptr);
    EXPECT_EQ(i.FieldByRegIdFieldName(s("C170"), s("NUM_ITEM")), ctx.Campos().getCampoByName(s("C170"), s("NUM_ITEM")));
    EXPECT_EQ(i.ContextoValidacao(), &ctx);
}

TEST_F(InterfaceRegistro, ValidatorOwnedInterfaceFollowsTheValidatorsCurrentContext)
{
    // Holds the same ids as the fixture's context, so pointer comparison is what tells which
    // context is in use.
    TContextoZET outro;
    montaContexto(outro);
    ValidadorTeste validador;
    TInterfaceRegistro i(&validador);
    EXPECT_EQ(i.ContextoValidacao(), nullptr);
    validador.ctx = &ctx;
    // The interface was built while the validator had no context; selecting a new id is what picks
    // up the current one.
    i.SetIDRegistroSemLimparValoresCampos(s("C100"));
    EXPECT_EQ(i.ContextoValidacao(), &ctx);
    EXPECT_EQ(i.RegistroZET(), ctx.Registros().getByIdRegistro(s("C100")));

    validador.ctx = &outro;
    i.SetIDRegistroSemLimparValoresCampos(s("C100"));
    EXPECT_EQ(i.ContextoValidacao(), &ctx) << "the same id is no new selection";
    i.SetIDRegistroSemLimparValoresCampos(s("C170"));
    EXPECT_EQ(i.ContextoValidacao(), &outro);
    EXPECT_EQ(i.RegistroZET(), outro.Registros().getByIdRegistro(s("C170")));
    EXPECT_EQ(i.FieldByName(s("NUM_ITEM")), outro.Campos().getCampoByName(s("C170"), s("NUM_ITEM")));
}

TEST_F(InterfaceRegistro, BlockCountersAndChildTables)
{
    TInterfaceRegistro i(&ctx);
    i.setIdRegistro(s("C170"));
    EXPECT_EQ(i.Bloco(), ctx.Blocos().getBlocoByName(s("C")));
    EXPECT_TRUE(i.EhTabelaFilha());
    // Above the 32-bit range (4294967295 unsigned), so a narrower counter anywhere on the path
    // would fail the checks.
    const qint64 muitos = 5000000000LL;
    i.addQtdReg(muitos);
    i.addQtdReg(2);
    EXPECT_EQ(i.QtdReg(), muitos + 2);
    EXPECT_EQ(i.QtdRegArq(), muitos + 2);
    EXPECT_EQ(i.Bloco()->QtdRegistros(), muitos + 2);
    i.setIdRegistro(s("C100"));
    EXPECT_FALSE(i.EhTabelaFilha());
    EXPECT_EQ(i.QtdReg(), 0);
    i.addQtdReg(1);
    // C170 and C100 share block C: 5000000002 plus 1 gives 5000000003 for both file and block,
    // while QtdReg stays separate per record type.
    EXPECT_EQ(i.QtdRegArq(), muitos + 3);
    EXPECT_EQ(i.Bloco()->QtdRegistros(), muitos + 3);

    // Selecting by pointer also updates the id, and the count of C170 is found as it was left.
    i.setRegistroZET(ctx.Registros().getByIdRegistro(s("C170")));
    EXPECT_EQ(i.IdRegistro(), s("C170"));
    EXPECT_EQ(i.QtdReg(), muitos + 2);
}

TEST_F(InterfaceRegistro, WithoutARecordTypeNothingIsSelected)
{
    struct Caso
    {
        const char *nome;
        // A factory, because the cases use different constructors and each needs a fresh
        // interface.
        std::function<std::unique_ptr<TInterfaceRegistro>()> cria;
        const char *id;
    };
    ValidadorTeste semContexto;
    const Caso casos[] = {
        {"id not in the layout", [&] { return std::make_unique<TInterfaceRegistro>(&ctx); }, "XXXX"},
        {"no owner", [] { return std::make_unique<TInterfaceRegistro>(); }, "C100"},
        {"validator without context", [&] { return std::make_unique<TInterfaceRegistro>(&semContexto); }, "C100"},
        {"record type without fields", [&] { return std::make_unique<TInterfaceRegistro>(&ctx); }, "9999"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        auto i = c.cria();
        i->setIdRegistro(s(c.id));
        EXPECT_EQ(i->IdRegistro(), s(c.id));
        // True just for 9999, which exists but has no fields: its line is the lone opening
        // delimiter, not an empty text.
        if (i->RegistroZET()) {
            EXPECT_EQ(i->AsString(), s("|"));
            continue;
        }
        EXPECT_EQ(i->AsString(), QString());
        EXPECT_EQ(i->Bloco(), nullptr);
        EXPECT_EQ(i->QtdReg(), 0);
        EXPECT_FALSE(i->EhTabelaFilha());
        EXPECT_EQ(i->FieldByName(s("LIN")), nullptr);
        // With no record type or block to count on, the file total still grows.
        i->addQtdReg(3);
        EXPECT_EQ(i->QtdRegArq(), 3);
    }
}

TEST_F(InterfaceRegistro, LineTextLongerThanItsFirstReserve)
{
    TInterfaceRegistro i(&ctx);
    i.setIdRegistro(s("C100"));
    const QString longo(5000, QLatin1Char('a'));
    i.FieldByName(s("IND_OPER"))->setAsString(longo);
    // Only the first dot becomes a comma: 1.234.5 is written as 1,234.5.
    i.FieldByName(s("VL_DOC"))->setAsString(s("1.234.5"));
    EXPECT_EQ(i.AsString(), s("|C100|") + longo + s("|1,234.5|"));
}

} // namespace test_interface_registro
