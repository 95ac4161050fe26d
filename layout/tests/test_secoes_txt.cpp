/*
 * Checks that a layout context written as text sections reads back as the same model, and that
 * damaged text is refused with the expected critique. The broad tests write the fixture's example
 * layout, load it into a second TContextoZET and compare the two. The narrower ones drive a single
 * section's reader or writer over a TContextoEnumerator, which holds the token stream and its
 * reading position. Sections must be read in the order they were written, and records must exist
 * before the field section, because fields are attached to records by id. Malformed inputs are
 * made by editing the valid text, so they depend on the example layout's wording.
 */
#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_enumerator.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/matriz_ordem_zet.h"
#include "layout/perfil.h"
#include "layout/registro_zet.h"
#include "layout/tests/layout_exemplo.h"
#include "rules/exp_fz_funcoes.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

using namespace tavir;
using tavir::test::fluxo;
using tavir::test::sep;

namespace {

// GoogleTest builds a new fixture object for each test, so a test may change original, as the last
// one here does, without affecting the others.
class Secoes : public ::testing::Test
{
protected:
    void SetUp() override { test::montaLayoutExemplo(original); }
    TContextoZET original;
};

} // namespace

TEST_F(Secoes, WriteThenReadGivesTheSameModelAndTheSameText)
{
    // The model is compared through its description and the text through a second write. The
    // second check also catches a value that the description leaves out but the writer emits.
    const QString texto = test::gravaSecoes(original);
    TContextoZET lido;
    ASSERT_TRUE(test::carregaSecoes(lido, texto)) << lido.Erros().getItem(0)->Mensagem.toStdString();
    EXPECT_EQ(test::descreveContexto(lido).toStdString(), test::descreveContexto(original).toStdString());
    EXPECT_EQ(test::gravaSecoes(lido), texto);
}

TEST_F(Secoes, TheTextSurvivesTheFile)
{
    const QString arquivo = QString::fromLocal8Bit(qgetenv("TMPDIR")) + s("/contexto.rgv");
    TContextoEnumerator gravador;
    gravador.loadFromText(test::gravaSecoes(original));
    gravador.saveToFile(arquivo);
    // The sections alone do not begin with "configuração", so the file would be deciphered:
    // read it through an identity decipher here.
    const auto anterior = TContextoEnumerator::setDecifrador(+[](const QString &texto) { return texto; });
    TContextoEnumerator leitor;
    leitor.loadFromFile(arquivo);
    // The setting is static, shared by later tests in the same process, so it is restored before
    // the first ASSERT, which could leave the test early.
    TContextoEnumerator::setDecifrador(anterior);
    TContextoZET lido;
    ASSERT_TRUE(test::carregaSecoes(lido, leitor.Text()));
    EXPECT_EQ(test::descreveContexto(lido).toStdString(), test::descreveContexto(original).toStdString());
}

TEST_F(Secoes, ProfileAndBlockSectionsHaveTheirFixedLayout)
{
    TContextoEnumerator e;
    QString erro;
    TContextoZET ctx;
    ctx.Perfis().addPerfil(s("A"), s("PA"), QLatin1Char('P'), s("Perfil A"));
    // The null QChar stands for a profile without a kind. The writer gives it an empty token, the
    // one between the two separators after "Sem tipo", so the token count per profile stays the
    // same.
    ctx.Perfis().addPerfil(s("Z"), s("PZ"), QChar(), s("Sem tipo"));
    ASSERT_TRUE(ctx.Perfis().salvarPerfisTxt(e, erro));
    ctx.Blocos().addBloco(s("B0"), s("0"), s("S"), s("EFD"), s("Abertura"));
    ASSERT_TRUE(ctx.Blocos().salvarBlocosTxt(e, erro));
    // Both sections share one stream, profiles first, each led by its count. Token order differs
    // from argument order: the kind 'P' is the third argument of addPerfil but is written after
    // the description.
    EXPECT_EQ(e.Text(), fluxo("~2|A|PA|Perfil A|P|Z|PZ|Sem tipo||~1|B0|0|Abertura|EFD|S|"));

    // Back to the first token, because the same enumerator that took the writes is now read. The
    // two readers then run in the order of the two writers.
    e.First();
    TContextoZET lido;
    ASSERT_TRUE(lido.Perfis().carregarPerfisTxt(e, erro));
    ASSERT_TRUE(lido.Blocos().carregarBlocosTxt(e, erro));
    ASSERT_EQ(lido.Perfis().Count(), 2);
    EXPECT_EQ(lido.Perfis().getItem(0)->Tipo_Perfil(), QLatin1Char('P'));
    EXPECT_TRUE(lido.Perfis().getItem(1)->Tipo_Perfil().isNull()); // an empty kind token reads as #0
    // Importar comes back as "N" although the last token written for this block is "S".
    EXPECT_EQ(lido.Blocos().getItem(0)->Importar, s("N"));
    EXPECT_EQ(lido.Blocos().getItem(0)->Layout, s("EFD"));
    // A kind token of several characters gives its first one.
    TContextoEnumerator longo;
    longo.loadFromText(fluxo("~1|B|PB|Perfil B|Padrão|"));
    TContextoZET outro;
    ASSERT_TRUE(outro.Perfis().carregarPerfisTxt(longo, erro));
    EXPECT_EQ(outro.Perfis().getItem(0)->Tipo_Perfil(), QLatin1Char('P'));
}

TEST_F(Secoes, RecordSectionHasItsBannersConditionsAndNodes)
{
    TContextoZET ctx;
    TRegistroZET *r = ctx.Registros().add();
    r->setId(s("C100"));
    r->IdPai = s("C001");
    r->Descricao = s("Documento");
    r->DescricaoResumida = s("Doc");
    r->Nivel = 2;
    r->setOcorrencia(QLatin1Char('N'));
    r->IdBloco = s("C");
    r->Obrigatoriedades = s("AB");
    r->QtdCampos = 29;
    r->CamposChave = s("NUM_DOC");
    r->QtdCamposAdicionais = 1;
    auto quebra = std::make_unique<TCondicao>();
    TRegra *regra = quebra->addRegra();
    regra->Nome = s("q");
    regra->RegraGeral = s("C100.X = 1");
    // Index into the record's ExpressionFzs list, not a value: 0 is the single node added below.
    regra->RegraGeralFz = 0;
    // The factor's name is given as "c100.y" and expected in the text as "C100.Y", while the rule
    // and message texts keep their case.
    regra->addFator(std::make_unique<TFator>(s("F1"), s("c100.y"), s(""), -1, s("m"), s("d")));
    r->setCondicaoQuebra(std::move(quebra));
    // The node receives the list it belongs to as well as being added to it. In the text it
    // follows the second banner, after the list's count of 1.
    r->ExpressionFzs().add(std::make_unique<TExpFz_Cnt>(&r->ExpressionFzs(), s("1")));

    TContextoEnumerator e;
    QString erro;
    ASSERT_TRUE(ctx.Registros().salvarTxt(e, erro));
    EXPECT_EQ(e.Text().toStdString(),
              fluxo("1|~================== C100 ====================|~C100|C001|Documento|Doc|"
                    "~2|N|N|C|AB|29|NUM_DOC|1|"
                    "S|~1|q|~|||C100.X = 1||0|||||||~1|~F1|~C100.Y|~|~-1|~m|~d|N|"
                    "~================== C100 ExpressionFzs ====================|~1|37|~TExpFz_Cnt|0|1|").toStdString());
}

TEST_F(Secoes, FieldFunctionMarkersOtherThanSMeanNothing)
{
    // A function whose list marker is "x": the flag-like tokens after it are not a list; the next
    // token read is the check-list marker.
    TContextoZET ctx;
    // The record has to be there first: a field whose record id is unknown ends the read with a
    // critique.
    ctx.Registros().add()->setId(s("0150"));
    TContextoEnumerator e;
    e.loadFromText(fluxo("~1|~0150|1|~2|Código|COD|COD_PART|~|||N|~N|N|N|N|N|N|N|N|N|N|N|N|N|N|N|N|N|N|"
                         "~N|N|N|N|N|N|~C|60|0|0||S|~Y|N|x|N|N|~0|N|"));
    QString erro;
    ASSERT_TRUE(ctx.Campos().carregarTxt(e, erro)) << erro.toStdString();
    const TFuncaoCampoZET *f = ctx.Campos().getCampoByName(s("0150"), s("COD_PART"))->Funcao();
    ASSERT_NE(f, nullptr);
    // No token after the function marker is "S", yet Soma loads as true, so this flag does not
    // follow the "S" rule that the list marker does.
    EXPECT_TRUE(f->Soma);
    EXPECT_FALSE(f->TemListaValor);
    EXPECT_FALSE(f->UnicidadeLista);
    EXPECT_TRUE(f->IdRegistroChecarLista.isEmpty());
    EXPECT_EQ(f->Condicao(), nullptr);
    EXPECT_EQ(f->Agrupadores(), nullptr);
    EXPECT_TRUE(f->TipoDigito.isEmpty());

    // The function marker itself: anything but "S" loads the field without function.
    TContextoZET ctx2;
    ctx2.Registros().add()->setId(s("0150"));
    TContextoEnumerator e2;
    // The text stops right after the lower-case "s". A reader that took it for a function marker
    // would go on to ask for tokens that are not there.
    e2.loadFromText(fluxo("~1|~0150|1|~2|Código|COD|COD_PART|~|||N|~N|N|N|N|N|N|N|N|N|N|N|N|N|N|N|N|N|N|"
                          "~N|N|N|N|N|N|~C|60|0|0||s|"));
    ASSERT_TRUE(ctx2.Campos().carregarTxt(e2, erro)) << erro.toStdString();
    // The field is still loaded and still attached to its record. What is dropped is the function
    // alone.
    EXPECT_EQ(ctx2.Campos().getCampoZET(0)->Funcao(), nullptr);
    EXPECT_EQ(ctx2.Registros().getById(s("0150"))->Count(), 1);
}

TEST_F(Secoes, TextsReadFromTheFileKeepTheirCase)
{
    TContextoZET lido;
    ASSERT_TRUE(test::carregaSecoes(lido, test::gravaSecoes(original)));
    const TFuncaoAgrupadores *ag =
        lido.Campos().getCampoByName(s("C190"), s("VL_OPR"))->Funcao()->Agrupadores();
    ASSERT_NE(ag, nullptr);
    EXPECT_EQ(ag->getItem(0)->Nome, s("Total_Cfop"));
    // The lookup by name compares case, so a reader that changed the case of names would break the
    // searches made with the original spelling.
    EXPECT_EQ(ag->IndexOfNome(s("TOTAL_CFOP")), -1);
    const TRegra *regra = lido.Registros().getById(s("C100"))->CondicaoQuebra()->getItem(0);
    EXPECT_EQ(regra->RegraGeral, s("C100.VL_DOC >= 0"));
    const TFator *fator =
        lido.Campos().getCampoByName(s("C100"), s("VL_DOC"))->Funcao()->Condicao()->getItem(0)->getFator(s("F1"));
    ASSERT_NE(fator, nullptr);
    // The factor's compiled node index also survives the round trip, next to its texts.
    EXPECT_EQ(fator->RegraFatorFz, 7);
}

TEST_F(Secoes, ReadingLinksFieldsToRecordsAndBuildsTheOrderSet)
{
    TContextoZET lido;
    ASSERT_TRUE(test::carregaSecoes(lido, test::gravaSecoes(original)));
    TRegistroZET *c100 = lido.Registros().getById(s("C100"));
    ASSERT_EQ(c100->Count(), 9);
    EXPECT_EQ(c100->CamposCount(), 8); // ID_DOC belongs to the application
    // Same pointer, not an equal copy: the record refers to the field object held by the context's
    // field list, so a change through one is seen through the other.
    EXPECT_EQ(c100->getCampoZET(6), lido.Campos().getCampoByName(s("C100"), s("VL_DOC")));
    EXPECT_TRUE(lido.MatrizOrdemRegistros().verificarOrdem(s("C100"), s("C170")));
    // Going from C190 back to C100 is allowed because a new document may follow the last detail of
    // the one before. Going straight from 0000 to C100 is not.
    EXPECT_TRUE(lido.MatrizOrdemRegistros().verificarOrdem(s("C190"), s("C100")));
    EXPECT_FALSE(lido.MatrizOrdemRegistros().verificarOrdem(s("0000"), s("C100")));
    // The associated groupers are filled by this call, so it comes before the check. Total_Cfop is
    // declared on C190.VL_OPR and ends up listed on C001, the parent of C100.
    lido.Registros().atualizaQuebraArupadoresAssociados();
    EXPECT_EQ(lido.Registros().getById(s("C001"))->QuebraArupadoresAssociados(), QStringList{s("Total_Cfop")});
}

namespace {

// One corruption of the valid text of the example layout and the critique it must give.
struct Defeito
{
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture. Each takes the valid
    // text and returns a changed copy.
    QString (*corrompe)(const QString &texto);
    const char *critica;
};

// Replaces the first occurrence only, so de must hold enough neighbouring tokens to point at the
// intended place.
QString troca(const QString &texto, const QString &de, const QString &para)
{
    const qsizetype i = texto.indexOf(de);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one. A failure prints the text that was not found.
    EXPECT_GE(i, 0) << de.toStdString();
    return QString(texto).replace(i, de.size(), para);
}

// Keeps what comes before the first occurrence of ate and drops ate itself, to imitate a file that
// ends too soon.
QString recorta(const QString &texto, const QString &ate)
{
    const qsizetype i = texto.indexOf(ate);
    EXPECT_GE(i, 0) << ate.toStdString();
    return texto.left(i);
}

// The search strings join a token to its neighbours, for example "perfil", the separator and the
// count 3, because a bare "3" would match elsewhere. A change to the example layout may require
// new strings here.
const Defeito kDefeitos[] = {
    {"profile count not an integer",
     [](const QString &t) { return troca(t, s("perfil") + sep() + s("\r\n3"), s("perfil") + sep() + s("\r\nx3")); },
     "Erro de conversão na posição 1 de \"x3\""},
    {"negative block count",
     [](const QString &t) { return troca(t, s("bloco") + sep() + s("\r\n3"), s("bloco") + sep() + s("\r\n-3")); },
     "Quantidade inválida de blocos no arquivo de contexto: -3."},
    {"record count larger than the file, no hang",
     [](const QString &t) {
         // 2000000000 still fits a 32-bit int, so the conversion passes and the end of the text
         // has to stop the loop. Cutting at "campo" keeps the reader from taking the next
         // section's tokens for records.
         return recorta(troca(t, s("registro") + sep() + s("14"), s("registro") + sep() + s("2000000000")),
                        s("campo") + sep());
     },
     "Arquivo de contexto incompleto: terminou durante a leitura de registros."},
    {"record level not an integer",
     [](const QString &t) { return troca(t, s("\r\n2") + sep() + s("N") + sep() + s("N") + sep() + s("C"),
                                         s("\r\nII") + sep() + s("N") + sep() + s("N") + sep() + s("C")); },
     "Erro de conversão na posição 1 de \"II\""},
    {"cyclic parent chain",
     [](const QString &t) {
         // C170 already has C100 as its parent, so giving C100 the parent C170 closes the loop
         // C100, C170, C100.
         return troca(t, s("C100") + sep() + s("C001") + sep(), s("C100") + sep() + s("C170") + sep());
     },
     "A hierarquia do registro \"C100\" é cíclica: um registro é ancestral de si mesmo."},
    {"parent that no record has",
     [](const QString &t) {
         return troca(t, s("C170") + sep() + s("C100") + sep(), s("C170") + sep() + s("C101") + sep());
     },
     "Registro \"C101\" inexistente"},
    {"two steps give the same order pair",
     [](const QString &t) {
         // C190 moved up to level 2 under C100: the sibling and the upper-level steps both allow C170 -> C190.
         return troca(t, s("Analítico") + sep() + s("\r\n3"), s("Analítico") + sep() + s("\r\n2"));
     },
     "Duplicates not allowed"},
    {"rule node index not an integer",
     [](const QString &t) { return troca(t, s("C100.VL_DOC >= 0") + sep() + sep() + s("2"),
                                         s("C100.VL_DOC >= 0") + sep() + sep() + s("dois")); },
     "Erro de conversão na posição 1 de \"dois\""},
    {"node operand outside the list",
     [](const QString &t) {
         // Eight nodes have the indexes 0 to 7, so a right operand of 9 points outside the list.
         return troca(t, s("Left:") + sep() + s("2") + sep() + s("Right:") + sep() + s("5"),
                      s("Left:") + sep() + s("2") + sep() + s("Right:") + sep() + s("9"));
     },
     "Expressão compilada inválida: o nó 6 (\"C100.VL_DOC>=0 AND FACTOR.F1\") aponta para o nó 9, fora da lista de 8 "
     "nós."},
    {"node that depends on itself",
     [](const QString &t) {
         // The left operand becomes 6, the index of the node itself: the shortest possible cycle,
         // with an index that is within range.
         return troca(t, s("Left:") + sep() + s("2") + sep() + s("Right:") + sep() + s("5"),
                      s("Left:") + sep() + s("6") + sep() + s("Right:") + sep() + s("5"));
     },
     "Expressão compilada inválida: o nó 6 (\"C100.VL_DOC>=0 AND FACTOR.F1\") depende de si mesmo."},
    {"node code not an integer",
     [](const QString &t) { return troca(t, s("37") + sep() + s("\r\nTExpFz_Cnt"), s("3x") + sep() + s("\r\nTExpFz_Cnt")); },
     "Erro de conversão na posição 2 de \"3x\""},
    {"field of a record that is not defined",
     [](const QString &t) { return troca(t, s("\r\n9900") + sep() + s("3"), s("\r\n9901") + sep() + s("3")); },
     "Registro \"9901\" inexistente"},
    {"field position beyond a byte",
     [](const QString &t) {
         // 300 converts well as an integer but exceeds 255, the largest value of a byte, so the
         // range check has to refuse it.
         return troca(t, s("\r\n3") + sep() + s("Total de registros"), s("\r\n300") + sep() + s("Total de registros"));
     },
     "Posição inválida de campos no arquivo de contexto: 300."},
    {"grouper count not an integer",
     [](const QString &t) { return troca(t, s("\r\n2") + sep() + s("\r\nTotal_Cfop"), s("\r\n2,") + sep() + s("\r\nTotal_Cfop")); },
     "Erro de conversão na posição 2 de \"2,\""},
    {"grouper index not an integer",
     [](const QString &t) { return troca(t, s("#23") + sep() + s("\r\n#25") + sep() + s("\r\n") + sep() + s("\r\n0"),
                                         s("#23") + sep() + s("\r\n#25") + sep() + s("\r\n") + sep() + s("\r\nzero")); },
     "Erro de conversão na posição 1 de \"zero\""},
    {"field section cut inside a rule: the next count reads the last token again",
     [](const QString &t) { return recorta(t, s("Verifica o valor total")); },
     "Erro de conversão na posição 1 de \"E- O valor do documento não pode ser negativo. \""},
    {"field section cut before a factor",
     [](const QString &t) { return recorta(t, s("\r\nF1") + sep() + s("\r\nTOLERANCE")); },
     "Arquivo de contexto incompleto: terminou durante a leitura de fatores de regra."},
    {"field section count larger than the file",
     [](const QString &t) { return troca(t, s("campo") + sep() + s("\r\n14"), s("campo") + sep() + s("\r\n15")); },
     "Arquivo de contexto incompleto: terminou durante a leitura de registros da seção de campos."},
};

} // namespace

TEST_F(Secoes, EachMalformedInputEndsTheReadWithOneCritique)
{
    const QString valido = test::gravaSecoes(original);
    {
        // Control case: the unchanged text loads, so a refusal in the loop comes from the
        // corruption and not from the base text.
        TContextoZET ctx;
        ASSERT_TRUE(test::carregaSecoes(ctx, valido));
    }
    for (const Defeito &d : kDefeitos) {
        SCOPED_TRACE(d.name);
        const QString texto = d.corrompe(valido);
        // Stops the test if the edit changed nothing, as the read would then be of valid text.
        ASSERT_NE(texto, valido);
        // A new context per defect, so that critiques of an earlier case do not enter the counts.
        TContextoZET ctx;
        EXPECT_FALSE(test::carregaSecoes(ctx, texto));
        // One critique in total and one of kind ccArquivo means it is the same one. The ASSERT
        // also guards getItem(0) below.
        ASSERT_EQ(ctx.Erros().Count(ccTodos), 1);
        EXPECT_EQ(ctx.Erros().Count(ccArquivo), 1);
        EXPECT_EQ(ctx.Erros().getItem(0)->Mensagem.toStdString(), std::string(d.critica));
    }
}

TEST_F(Secoes, AWriterRefusesAValueItCouldNotReadBack)
{
    // A separator inside a value would split it into two tokens and shift those that follow, so
    // the writer must refuse it instead of producing text that reads back differently.
    original.Blocos().getItem(1)->Descricao = s("Documentos ") + sep() + s(" fiscais");
    TContextoEnumerator e;
    QString erro;
    EXPECT_FALSE(original.Blocos().salvarBlocosTxt(e, erro));
    EXPECT_TRUE(erro.contains(s("caractere separador")));

    // The same rule has to hold deep in the model: this message sits in a rule of the condition of
    // a field's function.
    original.Campos().getCampoByName(s("C100"), s("VL_DOC"))->Funcao()->Condicao()->getItem(0)->MensagemGeral =
        s("E- valor ") + sep();
    EXPECT_FALSE(original.Campos().salvarTxt(e, erro));
    EXPECT_TRUE(erro.contains(s("caractere separador")));
}
