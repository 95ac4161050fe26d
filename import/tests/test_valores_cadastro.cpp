/*
 * Checks that code sets and participant lists replace the value of a repeated key and give empty
 * text or null for an absent one, and that a failed record import reports its line, record and
 * reason.
 */
#include "import/importa_bloco_generico.h"
#include "import/valores_cadastro.h"

#include <gtest/gtest.h>

namespace tavir {
namespace {

TEST(ValoresCadastro, ChaveAusenteDaTextoVazioOuNulo)
{
    TValoresCadastro codigos;
    codigos.add(QStringLiteral("P1"), QStringLiteral("P1"));
    // The second add replaces the first value, so the set holds the single pair P1 and "outro".
    codigos.add(QStringLiteral("P1"), QStringLiteral("outro"));
    EXPECT_EQ(codigos.getValor(QStringLiteral("P1")), QStringLiteral("outro"));
    EXPECT_EQ(codigos.count(), 1);
    EXPECT_TRUE(codigos.getValor(QStringLiteral("p1")).isEmpty()) << "as chaves distinguem maiúsculas";
    EXPECT_FALSE(codigos.contem(QStringLiteral("p1")));

    TListaValoresParticipante lista;
    EXPECT_EQ(lista.getValor(QStringLiteral("X")), nullptr);
}

TEST(ValoresCadastro, ParticipanteGuardaCadaCodigoDaLista)
{
    TListaValoresParticipante lista;
    lista.add(QStringLiteral("11222333000181SP123"),
              TValoresParticipante::CreateDirect(QStringLiteral("P9"), 2, QStringLiteral("P1|P9")));
    const TValoresParticipante *p = lista.getValor(QStringLiteral("11222333000181SP123"));
    // ASSERT ends the test on null, before p is dereferenced below.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Cod_Part(), QStringLiteral("P9"));
    EXPECT_EQ(p->Total_Repeticoes(), 2);
    // "P1|P9" is split into two codes, each stored as both key and value.
    EXPECT_EQ(p->LstCod_Part_Repeticoes().count(), 2);
    EXPECT_EQ(p->LstCod_Part_Repeticoes().getValor(QStringLiteral("P1")), QStringLiteral("P1"));

    // Replacing the entry frees the one p points to, so p must not be used after this and the
    // entry is fetched again.
    lista.add(QStringLiteral("11222333000181SP123"),
              TValoresParticipante::CreateDirect(QStringLiteral("P3"), 1, QStringLiteral("P3")));
    EXPECT_EQ(lista.count(), 1);
    EXPECT_EQ(lista.getValor(QStringLiteral("11222333000181SP123"))->Cod_Part(), QStringLiteral("P3"));
}

TEST(ImportacaoRegistro, FalhaNomeiaLinhaERegistro)
{
    TImportaBlocoGenerico importador;
    // The line is set beforehand because FalhaRegistro receives only the record and the reason.
    importador.setLinhaArquivo(20);
    try {
        importador.FalhaRegistro(QStringLiteral("C100"), QStringLiteral("chave recusada"));
        FAIL() << "FalhaRegistro não levantou a exceção";
    } catch (const EImportacaoRegistro &e) {
        EXPECT_EQ(e.Linha(), 20);
        EXPECT_EQ(e.IdRegistro(), QStringLiteral("C100"));
        EXPECT_EQ(e.Motivo(), QStringLiteral("chave recusada"));
        EXPECT_EQ(e.message(), QStringLiteral("Linha 20, registro C100: chave recusada"));
    }
}

} // namespace
} // namespace tavir
