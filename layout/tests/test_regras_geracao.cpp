// Generation rules: value kinds, field rules, the linking of child rules, copies, the setters by
// index and both file forms.

#include "layout/regras_geracao.h"

#include "layout/campo_zet.h"
#include "layout/contexto_enumerator.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tests/descricao_contexto.h"
#include "platform/errors/errors.h"
#include "rules/exp_fzs.h"
#include "tools/testsupport/texto_teste.h"

#include <QDomDocument>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// Gives each test a chain of three record types, E001 over E020 over E025, with fields on the
// lower two. The rules under test find their record type and fields in this context by name, so
// the layout has to stand before a rule is added.
class RegrasGeracao : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registro("E001", "");
        registro("E020", "E001");
        registro("E025", "E020");
        campo("E020", 2, "NUM_DOC");
        campo("E025", 2, "VL_CONT_P");
        campo("E025", 3, "CFOP");
    }

    // An empty pai makes the record occur once, any other makes it repeat: E001 gets '1', E020 and
    // E025 get 'N'.
    void registro(const char *id, const char *pai)
    {
        TRegistroZET *r = ctx.Registros().add();
        r->setId(s(id));
        r->IdPai = s(pai);
        r->setOcorrencia(QLatin1Char(pai[0] ? 'N' : '1'));
    }

    // The record must exist already, since getById throws on an unknown id. The plain pointer is
    // taken before the move because the field list takes ownership while the record only refers to
    // the field.
    void campo(const char *reg, int id, const char *nome)
    {
        auto c = std::make_unique<TCampoZET>(&ctx.Campos(), s(reg), id, s(nome), s(nome), s(nome), QString(), QString(),
                                             QString(), true, QLatin1Char('N'), 10, 2, 0, QString());
        TCampoZET *p = c.get();
        ctx.Campos().add(std::move(c));
        ctx.Registros().getById(s(reg))->addCampo(p);
    }

    // This layout as a copy describes it: the copy links the rules to their children.
    QString descricaoLigada()
    {
        TContextoZET copia;
        // Fields go first because the records refer to them, and rules last because they look up
        // both in the context that receives them.
        copia.Campos().Assign(ctx.Campos());
        copia.Registros().Assign(ctx.Registros());
        copia.RegrasGeracao().Assign(ctx.RegrasGeracao());
        return test::descreveContextoCompleto(copia);
    }

    TContextoZET ctx;
};

} // namespace

TEST(TcaCampo, ValueKindsReadInAnyCaseAndTheirTwoTextForms)
{
    struct Caso
    {
        const char *texto;
        regra_geracao::TTipoValor tipo;
    };
    // Each kind is known by its word or by one letter, in any case. Text that matches none, such
    // as "x" or the empty text, is no error and becomes tvConstante.
    const Caso casos[] = {{"funcao", regra_geracao::tvFuncao},     {"F", regra_geracao::tvFuncao},        {"FUNCAO", regra_geracao::tvFuncao},  {"f", regra_geracao::tvFuncao},
                          {"chave", regra_geracao::tvChave},       {"H", regra_geracao::tvChave},         {"Agrupador", regra_geracao::tvAgrupador},
                          {"a", regra_geracao::tvAgrupador},       {"constante", regra_geracao::tvConstante}, {"C", regra_geracao::tvConstante},
                          {"x", regra_geracao::tvConstante},       {"", regra_geracao::tvConstante}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(TcaCampo::getTipoValor(s(c.texto)), c.tipo);
    }
    // The overload that takes a kind goes the other way and gives the lower-case word.
    // getTipoValorChr gives the letter, which for tvChave is H because C already means
    // tvConstante; "H" reads back as tvChave.
    EXPECT_EQ(TcaCampo::getTipoValor(regra_geracao::tvAgrupador), s("agrupador"));
    EXPECT_EQ(TcaCampo::getTipoValorChr(regra_geracao::tvChave), s("H"));
    EXPECT_EQ(TcaCampo::getTipoValorChr(regra_geracao::tvConstante), s("C"));
}

TEST_F(RegrasGeracao, FieldRulesFindTheirFieldAndUpperCaseGrouperNames)
{
    // The add methods return the index of the new entry and the get methods turn it into a
    // pointer, a pattern repeated for rules, interactions and field rules.
    TcaRegistro *regra = ctx.RegrasGeracao().getcaRegistro(ctx.RegrasGeracao().addcaRegistro(s("E025")));
    TcaInteracao *it = regra->getInteracao(regra->addInteracao());
    TcaCampo *agrupador = it->getCampo(it->addCampo(s("VL_CONT_P"), regra_geracao::tvAgrupador, s("itens_cfop"), QString()));
    TcaCampo *funcao = it->getCampo(it->addCampo(s("CFOP"), regra_geracao::tvFuncao, s("e025.cfop"), QString()));
    TcaCampo *semCampo = it->getCampo(it->addCampo(s("NAO_HA"), regra_geracao::tvConstante, s("x"), QString()));
    // Only a grouper name is turned to upper case; the function text keeps the case it was given.
    EXPECT_EQ(agrupador->Valor, s("ITENS_CFOP"));
    EXPECT_EQ(funcao->Valor, s("e025.cfop"));
    EXPECT_EQ(agrupador->Campo, ctx.Campos().getCampoByName(s("E025"), s("VL_CONT_P")));
    // A field name the layout lacks is no error: the pointer stays null and the name is kept.
    EXPECT_EQ(semCampo->Campo, nullptr);
    EXPECT_EQ(semCampo->NomeCampo(), s("NAO_HA"));
    // ValorFz is a position in the field rule's own expression list, and -1 says that none has
    // been set.
    EXPECT_EQ(funcao->ValorFz, -1);
    EXPECT_EQ(funcao->ContextoZET(), &ctx);

    // A rule for a record type the layout lacks keeps the id it was given.
    TcaRegistro *orfa = ctx.RegrasGeracao().getcaRegistro(ctx.RegrasGeracao().addcaRegistro(s("X999")));
    EXPECT_EQ(orfa->RegistroZET(), nullptr);
    EXPECT_EQ(orfa->IdRegistro(), s("X999"));
    EXPECT_EQ(orfa->caRegistroPai(), nullptr);
}

TEST_F(RegrasGeracao, ChildRulesLinkOnceToTheFirstRuleOfTheirParentType)
{
    TcaRegrasGeracao &regras = ctx.RegrasGeracao();
    // The child type comes before its parent type on purpose, so linking cannot rely on the
    // parent's rule having been met first. The positions are E025 at 0, E020 at 1, E025 at 2 and
    // E020 at 3.
    regras.addcaRegistro(s("E025"));
    regras.addcaRegistro(s("E020"));
    regras.addcaRegistro(s("E025"));
    regras.addcaRegistro(s("E020"));
    // Links are made when the rules are read or copied.
    TcaRegrasGeracao copia(&ctx);
    copia.Assign(regras);
    ASSERT_EQ(copia.Count(), 4);
    const TcaRegistro *primeiroE025 = copia.getcaRegistro(0);
    const TcaRegistro *primeiroE020 = copia.getcaRegistro(1);
    const TcaRegistro *segundoE020 = copia.getcaRegistro(3);
    // Stops the test here if the link is missing, before the child is looked at.
    ASSERT_EQ(primeiroE020->CountcaRegistrosFilhos(), 1);
    EXPECT_EQ(primeiroE020->getcaRegistroFilho(0), primeiroE025);
    // The second E020 takes the next free E025.
    ASSERT_EQ(segundoE020->CountcaRegistrosFilhos(), 1);
    EXPECT_EQ(segundoE020->getcaRegistroFilho(0), copia.getcaRegistro(2));
    EXPECT_EQ(primeiroE020->getcaRegistroFilho(1), nullptr);
    EXPECT_EQ(primeiroE025->caRegistroPai(), primeiroE020);
    // caRegistroPai gives the first rule of the parent type, not the rule that took this one as a
    // child: the rule at 2 is a child of the one at 3, yet its parent is the one at 1. The two
    // directions need not mirror each other.
    EXPECT_EQ(copia.getcaRegistro(2)->caRegistroPai(), primeiroE020);
    EXPECT_EQ(primeiroE020->caRegistroPai(), nullptr); // E001 has no rule
    EXPECT_FALSE(primeiroE025->TemcaRegistrosFilhos());
}

TEST_F(RegrasGeracao, SettersByIndexRefuseAnIndexOutsideTheList)
{
    TcaRegistro *regra = ctx.RegrasGeracao().getcaRegistro(ctx.RegrasGeracao().addcaRegistro(s("E025")));
    TcaInteracao *it = regra->getInteracao(regra->addInteracao());
    it->addCampo(s("CFOP"), regra_geracao::tvChave, QString(), QString());
    it->addCampo(s("VL_CONT_P"), regra_geracao::tvChave, QString(), QString());
    try {
        // The list has two entries, so 5 is outside. The setters throw here, while the getters
        // further down answer null for the same mistake.
        it->setCampo(5, std::make_unique<TcaCampo>(it));
        ADD_FAILURE() << "sem exceção";
    } catch (const TavirError &e) {
        EXPECT_EQ(e.message(), s("Índice fora do intervalo: 5"));
    }
    EXPECT_THROW(regra->setInteracao(-1, std::make_unique<TcaInteracao>(regra)), TavirError);
    // No key entry was added, so even index 0 is outside the list.
    EXPECT_THROW(it->RelacaoAgrupadorCamposChave().setAgrupadorCampoChave(0, nullptr), TavirError);
    EXPECT_EQ(it->getCampo(2), nullptr);
    EXPECT_EQ(regra->getInteracao(1), nullptr);
    EXPECT_EQ(ctx.RegrasGeracao().getcaRegistro(1), nullptr);
    // The rule that stood there comes back to the caller.
    std::unique_ptr<TcaCampo> antigo = it->setCampo(0, std::make_unique<TcaCampo>(it));
    EXPECT_EQ(antigo->NomeCampo(), s("CFOP"));
}

TEST_F(RegrasGeracao, TheTextSectionReadsBackEverything)
{
    TcaRegrasGeracao &regras = ctx.RegrasGeracao();
    TcaRegistro *e020 = regras.getcaRegistro(regras.addcaRegistro(s("E020")));
    TcaInteracao *i1 = e020->getInteracao(e020->addInteracao());
    i1->codigo = 1;
    i1->processaRegistrosFilhos = true;
    i1->agrupadorChave = s("DOCS");
    i1->condicaoExecucao = s("LINREG(C020) > 0");
    i1->RelacaoAgrupadorCamposChave().add(s("NUM_DOC"), false, QString(), 7);
    i1->RelacaoAgrupadorCamposChave().add(s("SER"), true, s("1"), 0);
    i1->addCampo(s("NUM_DOC"), regra_geracao::tvChave, QString(), QString());
    // The expression goes into the interaction's own list and condicaoExecucaoFz keeps its
    // position, so the file must bring back both for the position to mean the same thing.
    i1->condicaoExecucaoFz = i1->ExpressionFzs().add(std::make_unique<TExpFz_Cnt>(&i1->ExpressionFzs(), s("0")));
    // An interaction without grouper writes no key entries.
    TcaInteracao *i0 = e020->getInteracao(e020->addInteracao());
    i0->codigo = 2;
    // This entry is expected to get lost, since the interaction has no agrupadorChave. It is taken
    // out of the source further down, before the comparison.
    i0->RelacaoAgrupadorCamposChave().add(s("ESQUECIDO"), false, QString(), 1);
    TcaRegistro *e025 = regras.getcaRegistro(regras.addcaRegistro(s("E025")));
    TcaInteracao *i2 = e025->getInteracao(e025->addInteracao());
    i2->codigo = 1;
    i2->codigoInteracaoPai = 1;
    i2->temControleUltimoRegistro = true;
    i2->agrupadorChave = s("ITENS"); // a grouper with no key entries writes a count of 0
    // Stored as "ITENS_CFOP" as soon as it is added, so the file carries the upper-case name.
    i2->addCampo(s("VL_CONT_P"), regra_geracao::tvAgrupador, s("itens_cfop"), QString());
    TcaCampo *cfop = i2->getCampo(i2->addCampo(s("CFOP"), regra_geracao::tvFuncao, s("E025.CFOP"), s("E025.CFOP + 0")));
    cfop->ValorCrv = s("¿(2)");
    // Here the expression belongs to the field rule's own list, not to the interaction's, so both
    // levels of expression lists are covered.
    cfop->ValorFz = cfop->ExpressionFzs().add(std::make_unique<TExpFz_Fator_RegCmp>(&cfop->ExpressionFzs(), s("E025.CFOP"), 2));

    TContextoEnumerator enu;
    QString erro;
    ASSERT_TRUE(regras.salvarRegrasGeracaoTxt(enu, erro)) << erro.toStdString();
    TContextoZET lido;
    // The layout must be in place before the rules are read, because each rule looks up its record
    // type and fields in the receiving context.
    lido.Campos().Assign(ctx.Campos());
    lido.Registros().Assign(ctx.Registros());
    TContextoEnumerator leitura;
    leitura.loadFromText(enu.Text());
    ASSERT_TRUE(lido.RegrasGeracao().carregarRegrasGeracaoTxt(leitura, erro)) << erro.toStdString();
    // Reading must end within the text; running past the end would mean that writer and reader
    // disagree on how many values there are.
    EXPECT_FALSE(leitura.LeuAlemDoFim());

    // Only the entry under an empty grouper is lost: the section has no place for it.
    i0->RelacaoAgrupadorCamposChave().Clear();
    // Reading links the child rules but adding them does not, so the source is described through a
    // copy, which is linked as well.
    EXPECT_EQ(test::descreveContextoCompleto(lido).toStdString(), descricaoLigada().toStdString());
    const TcaInteracao *lidoI2 = lido.RegrasGeracao().getcaRegistro(1)->getInteracao(0);
    EXPECT_EQ(lidoI2->RelacaoAgrupadorCamposChave().Count(), 0);
    EXPECT_EQ(lido.RegrasGeracao().getcaRegistro(0)->getcaRegistroFilho(0), lido.RegrasGeracao().getcaRegistro(1));

    // A damaged number stops the reading and keeps what was read.
    TContextoZET danificado;
    danificado.Campos().Assign(ctx.Campos());
    danificado.Registros().Assign(ctx.Registros());
    QString texto = enu.Text();
    // The first "E025" in the text is the id of the second rule, as nothing in the E020 rule
    // mentions it. Adding 4 steps over the id, adding 1 twice steps over the next two characters,
    // and the character after them becomes "x".
    texto.replace(texto.indexOf(s("E025")) + 4 + 1 + 1, 1, s("x"));
    TContextoEnumerator ruim;
    ruim.loadFromText(texto);
    EXPECT_FALSE(danificado.RegrasGeracao().carregarRegrasGeracaoTxt(ruim, erro));
    EXPECT_TRUE(erro.contains(s("Erro de conversão"))) << erro.toStdString();
    // Both rules are there: the E025 rule had already been added when its number failed to
    // convert, so after a false return the list may end in a rule read only in part.
    EXPECT_EQ(danificado.RegrasGeracao().Count(), 2);
}

TEST_F(RegrasGeracao, TheXmlFormReadsBackWhatItCarries)
{
    TcaRegrasGeracao &regras = ctx.RegrasGeracao();
    TcaRegistro *e020 = regras.getcaRegistro(regras.addcaRegistro(s("E020")));
    // The "<" here, the quotes and "&" in condicaoExecucao and the "<" in the CFOP function have
    // to be escaped by the writer. Otherwise the document would not parse, or the texts would come
    // back changed.
    e020->CondicaoExclusao = s("DELETE FROM [TABELA] WHERE [T000_MOVIMENTO] < 1");
    TcaInteracao *i1 = e020->getInteracao(e020->addInteracao());
    i1->codigo = 1;
    i1->processaRegistrosFilhos = true;
    i1->agrupadorChave = s("DOCS");
    i1->condicaoExecucao = s("LINREG(C020) > 0 AND \"A&B\" = \"A&B\"");
    i1->RelacaoAgrupadorCamposChave().add(s("NUM_DOC"), false, QString(), 7);
    i1->RelacaoAgrupadorCamposChave().add(s("SER"), true, s("1"), 0);
    i1->addCampo(s("NUM_DOC"), regra_geracao::tvChave, QString(), QString());
    // Unlike the rules in the text test, these hold no expression objects and no ValorCrv, and no
    // interaction has key entries without a grouper.
    TcaRegistro *e025 = regras.getcaRegistro(regras.addcaRegistro(s("E025")));
    TcaInteracao *i2 = e025->getInteracao(e025->addInteracao());
    i2->codigo = 1;
    i2->codigoInteracaoPai = 1;
    i2->temControleUltimoRegistro = true;
    i2->addCampo(s("CFOP"), regra_geracao::tvFuncao, s("E025.CFOP < 7000"), s("E025.CFOP"));
    i2->addCampo(s("VL_CONT_P"), regra_geracao::tvAgrupador, s("ITENS"), QString());

    QStringList linhas;
    QString erro;
    ASSERT_TRUE(regras.salvarRegrasGeracao(linhas, erro)) << erro.toStdString();
    const QString xml = linhas.join(s("\r\n"));
    // Fixes the exact form of the opening tag, including the xx attribute that repeats the id
    // between rows of "=", so a change in the writer's layout shows up here.
    EXPECT_TRUE(xml.contains(s("<registro id=\"E020\" xx=\"======================= E020 =======================\">")));
    QDomDocument documento;
    // Parsing the joined lines with QDomDocument proves that they are well-formed XML before the
    // reader gets them.
    ASSERT_TRUE(documento.setContent(xml)) << xml.toStdString();

    TContextoZET lido;
    lido.Campos().Assign(ctx.Campos());
    lido.Registros().Assign(ctx.Registros());
    ASSERT_TRUE(lido.RegrasGeracao().carregarRegrasGeracao(documento, erro)) << erro.toStdString();
    EXPECT_EQ(test::descreveContextoCompleto(lido).toStdString(), descricaoLigada().toStdString());
}

TEST_F(RegrasGeracao, TheXmlReaderTakesOnlyElementsNamedInteracao)
{
    QDomDocument documento;
    // qtdinteracoes says 2, but the second element is written "Interacao" and XML names are
    // case-sensitive, so one interaction is read. The count in the file does not decide how many
    // there are.
    ASSERT_TRUE(documento.setContent(s("<registros><registro id=\"E020\"><qtdinteracoes>2</qtdinteracoes>"
                                       "<interacao id=\"1\"><codigo>1</codigo><processaregistrosfilhos>V</processaregistrosfilhos>"
                                       "<agrupadorchave> </agrupadorchave><relacaoagrupadorcamposchave>"
                                       "<campochave id=\"NUM_DOC\"><ordemcampoagrupador>1</ordemcampoagrupador></campochave>"
                                       "</relacaoagrupadorcamposchave></interacao>"
                                       "<Interacao id=\"2\"><codigo>2</codigo></Interacao></registro></registros>")));
    QString erro;
    ASSERT_TRUE(ctx.RegrasGeracao().carregarRegrasGeracao(documento, erro));
    const TcaRegistro *regra = ctx.RegrasGeracao().getcaRegistro(0);
    // Ends the test if nothing was read, since getInteracao(0) would then be null in the checks
    // below.
    ASSERT_EQ(regra->Count(), 1);
    // The letter V in processaregistrosfilhos is read as true.
    EXPECT_TRUE(regra->getInteracao(0)->processaRegistrosFilhos);
    // A blank grouper name reads no key entries.
    EXPECT_EQ(regra->getInteracao(0)->RelacaoAgrupadorCamposChave().Count(), 0);
    // A condition missing from the XML leaves the text empty and does not make the reading fail.
    EXPECT_EQ(regra->CondicaoExclusao, QString());
}
