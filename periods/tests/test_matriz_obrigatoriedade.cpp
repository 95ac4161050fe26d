/*
 * Checks the matrix that tells which record types and blocks belong to which obligation.
 * Obligations convert to and from a stored letter, a load sorts record ids under those letters,
 * and queries then answer by record or by block. A merge lends one obligation's records to another
 * until the next load, while a second query keeps answering from the unmerged lists. The tests use
 * a small hand-made registry first and then the test layout through the shared instance.
 */
#include "layout/contexto_zet.h"
#include "periods/matriz_obrigatoriedade.h"

#include <gtest/gtest.h>

using namespace tavir;
using O = TObrigatoriedadeValidacao;

namespace {

TEST(MatrizObrigatoriedade, LetrasEValoresNosDoisSentidos)
{
    struct Caso
    {
        O valor;
        const char16_t *letra;
    };
    // The letters do not follow one another to the end: after R come X and S, so a value cannot be
    // turned into its letter by counting from A.
    const Caso casos[] = {
        {O::ovPrumo, u"A"}, {O::ovISS, u"B"},  {O::ovGISS, u"C"}, {O::ovICMS, u"D"}, {O::ovGIAM, u"E"}, {O::ovRVA, u"F"},
        {O::ovSNN, u"G"},   {O::ovGSNN, u"H"}, {O::ovSNE, u"I"},  {O::ovGSNE, u"J"}, {O::ovLC, u"K"},   {O::ovMFM, u"L"},
        {O::ovLMC, u"M"},   {O::ovRV, u"N"},   {O::ovRIDF, u"O"}, {O::ovRI, u"P"},   {O::ovGIDC, u"Q"}, {O::ovIC, u"R"},
        {O::ovEXT, u"X"},   {O::ovSTDA, u"S"},
    };
    for (const Caso &c : casos) {
        const QString letra = QString::fromUtf16(c.letra);
        SCOPED_TRACE(letra.toStdString());
        EXPECT_EQ(TMatrizObrigatoriedade::ConverteObrigatoriedadeToString(c.valor), letra);
        EXPECT_EQ(TMatrizObrigatoriedade::ConverteStringToObrigatoriedade(letra), c.valor);
    }
    // No letter of its own: every record, stored as D; and what is not one capital letter is D too.
    EXPECT_EQ(TMatrizObrigatoriedade::ConverteObrigatoriedadeToString(O::ovAll), QStringLiteral("D"));
    // A number that is no member of the enumeration falls back to D as well, instead of failing.
    EXPECT_EQ(TMatrizObrigatoriedade::ConverteObrigatoriedadeToString(static_cast<O>(99)), QStringLiteral("D"));
    for (const char16_t *outro : {u"T", u"a", u"", u"DE", u" D", u"Z"})
        EXPECT_EQ(TMatrizObrigatoriedade::ConverteStringToObrigatoriedade(QString::fromUtf16(outro)), O::ovICMS);
    EXPECT_EQ(TMatrizObrigatoriedade::Sigla(O::ovSTDA), QStringLiteral("SN DeSTDA"));
    EXPECT_EQ(TMatrizObrigatoriedade::Descricao(O::ovSTDA), QStringLiteral("DeSTDA"));

    TMatrizObrigatoriedade m;
    // The setter takes the stored letter and the getter gives the enumeration value, so S comes
    // back as ovSTDA.
    m.setObrigatoriedadeValidacaoMovimento(QStringLiteral("S"));
    EXPECT_EQ(m.ObrigatoriedadeValidacao(), O::ovSTDA);
    // The unknown letter is not kept: reading the letter back gives D, not t.
    m.setObrigatoriedadeValidacaoMovimento(QStringLiteral("t"));
    EXPECT_EQ(m.ObrigatoriedadeValidacaoMovimento(), QStringLiteral("D"));
}

// A registry of five record types: obligations D and E share the identification, GIAM has a
// record of its own, a letter outside the table lands under D, a record with no letters nowhere.
std::vector<std::pair<QString, QString>> registro()
{
    // Each pair is a record id and its obligation letters. DES puts 0000 under D, E and S; in ZP
    // the Z has no obligation and lands under D while P counts as itself, so H005 answers for both
    // ovICMS and ovRI.
    return {{QStringLiteral("0000"), QStringLiteral("DES")}, {QStringLiteral("C100"), QStringLiteral("D")},
            {QStringLiteral("E300"), QStringLiteral("E")},    {QStringLiteral("H005"), QStringLiteral("ZP")},
            {QStringLiteral("9999"), QString()}};
}

TEST(MatrizObrigatoriedade, RegistroEBlocoValidoPorObrigatoriedade)
{
    // A local matrix starts empty, whatever other tests loaded into the shared instance.
    TMatrizObrigatoriedade m;
    // Before any load only the all-obligations case answers for records.
    EXPECT_TRUE(m.RegistroValido(O::ovAll, QStringLiteral("C100")));
    EXPECT_FALSE(m.RegistroValido(O::ovICMS, QStringLiteral("C100")));
    EXPECT_FALSE(m.BlocoValido(O::ovICMS, QLatin1Char('C')));

    m.carregaRegistrosObrigatoriedade(registro());
    struct Caso
    {
        O obrigatoriedade;
        const char16_t *registro;
        bool registroValido;
        char bloco;
        bool blocoValido;
    };
    // A block is valid when the obligation has a record starting with that character: E300 is
    // under E only, so block E holds for ovGIAM and not for ovICMS. A partial id is accepted too,
    // as C10 is under D where C100 is listed, whereas an empty id answers false.
    const Caso casos[] = {
        {O::ovICMS, u"0000", true, '0', true},   {O::ovICMS, u"C100", true, 'C', true},  {O::ovICMS, u"E300", false, 'E', false},
        {O::ovICMS, u"H005", true, 'H', true},   {O::ovGIAM, u"E300", true, 'E', true},  {O::ovGIAM, u"C100", false, 'C', false},
        {O::ovSTDA, u"0000", true, '0', true},   {O::ovSTDA, u"C100", false, 'C', false}, {O::ovRI, u"H005", true, 'H', true},
        {O::ovRI, u"0000", false, '0', false},   {O::ovLMC, u"0000", false, '0', false},  {O::ovICMS, u"9999", false, '9', false},
        // Every record belongs to the all-obligations case, but no block list is ever built for it.
        {O::ovAll, u"C100", true, 'C', false},   {O::ovAll, u"XYZW", true, '0', false},
        {O::ovICMS, u"C10", true, 'X', false},  {O::ovICMS, u"", false, ' ', false},
    };
    for (const Caso &c : casos) {
        const QString id = QString::fromUtf16(c.registro);
        SCOPED_TRACE((TMatrizObrigatoriedade::ConverteObrigatoriedadeToString(c.obrigatoriedade) + QLatin1Char(' ') + id).toStdString());
        EXPECT_EQ(m.RegistroValido(c.obrigatoriedade, id), c.registroValido);
        // Until something is merged, both queries have to agree.
        EXPECT_EQ(m.RegistroValidoSemMerge(c.obrigatoriedade, id), c.registroValido);
        EXPECT_EQ(m.BlocoValido(c.obrigatoriedade, QLatin1Char(c.bloco)), c.blocoValido);
    }
}

TEST(MatrizObrigatoriedade, MergeDoGIAMValeAteACargaSeguinte)
{
    TMatrizObrigatoriedade m;
    m.carregaRegistrosObrigatoriedade(registro());
    // The second obligation's records go into the first: ICMS gains E300 and with it block E, and
    // GIAM does not gain C100.
    m.mergeRegistrosObrigatoriedades(O::ovICMS, O::ovGIAM);
    EXPECT_TRUE(m.RegistroValido(O::ovICMS, QStringLiteral("E300")));
    EXPECT_TRUE(m.BlocoValido(O::ovICMS, QLatin1Char('E')));
    // The unmerged query still sees E300 as a record of GIAM alone.
    EXPECT_FALSE(m.RegistroValidoSemMerge(O::ovICMS, QStringLiteral("E300")));
    EXPECT_TRUE(m.RegistroValidoSemMerge(O::ovGIAM, QStringLiteral("E300")));
    // Twice: the lists grow, the answers do not change; GIAM itself is untouched.
    m.mergeRegistrosObrigatoriedades(O::ovICMS, O::ovGIAM);
    EXPECT_TRUE(m.RegistroValido(O::ovICMS, QStringLiteral("E300")));
    EXPECT_TRUE(m.RegistroValido(O::ovICMS, QStringLiteral("C100")));
    EXPECT_FALSE(m.RegistroValido(O::ovGIAM, QStringLiteral("C100")));
    // A new load replaces the merged lists, so whoever needs the merge has to repeat it after each
    // load.
    m.carregaRegistrosObrigatoriedade(registro());
    EXPECT_FALSE(m.RegistroValido(O::ovICMS, QStringLiteral("E300")));
    EXPECT_FALSE(m.RegistroValidoSemMerge(O::ovICMS, QStringLiteral("E300")));
}

TEST(MatrizObrigatoriedade, DoLeiauteDeTeste)
{
    TContextoZET ctx;
    // Stops here if the context does not load, since the answers below come from its records.
    ASSERT_TRUE(ctx.carregarContextoTxt(QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO)));
    // The instance is shared by the whole process, so what is loaded here stays in it after the
    // test ends.
    TMatrizObrigatoriedade &m = TMatrizObrigatoriedade::obtemInstancia();
    EXPECT_EQ(&m, &TMatrizObrigatoriedade::obtemInstancia());
    m.carregaRegistrosObrigatoriedade(ctx);
    // The test layout's records serve the ICMS/IPI apuração, GIAM and DeSTDA.
    EXPECT_TRUE(m.RegistroValido(O::ovICMS, QStringLiteral("0000")));
    EXPECT_TRUE(m.RegistroValido(O::ovGIAM, QStringLiteral("0000")));
    EXPECT_FALSE(m.RegistroValido(O::ovLMC, QStringLiteral("0000")));
    EXPECT_TRUE(m.BlocoValido(O::ovICMS, QLatin1Char('0')));
    // As with the hand-made registry, the all-obligations case has no blocks even after a load.
    EXPECT_FALSE(m.BlocoValido(O::ovAll, QLatin1Char('0')));

    // Static, and given the context directly, so it does not depend on what the matrix has loaded.
    // An id absent from the layout gives an empty set, not an error.
    const TObrigatoriedadesValidacao docs = TMatrizObrigatoriedade::obtemDocumentosRegistro(QStringLiteral("0000"), ctx);
    EXPECT_TRUE(docs.contem(O::ovICMS));
    EXPECT_TRUE(docs.contem(O::ovGIAM));
    EXPECT_TRUE(docs.contem(O::ovSTDA));
    EXPECT_FALSE(docs.contem(O::ovLMC));
    EXPECT_TRUE(TMatrizObrigatoriedade::obtemDocumentosRegistro(QStringLiteral("ZZZZ"), ctx).vazio());
}

} // namespace
