// Loading the test layout: contexto.rgv plain and enciphered, files cut or damaged, the translation
// state and its checksum, the CFOP column, the reference tables, and the XML authoring path.

#include "layout/arquivos_xml.h"
#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_enumerator.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/regras_geracao.h"
#include "layout/tabela.h"
#include "layout/tabela_referencia.h"
#include "layout/tests/descricao_contexto.h"
#include "platform/errors/errors.h"
#include "platform/text/win1252.h"
#include "rules/rt_contexto.h"
#include "rules/validator_utils.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"
#include "util/file_routines.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

using namespace tavir;
using tavir::test::descreveContextoCompleto;

namespace {

// Asked of the enumerator instead of written out, so that the edited texts below keep matching the
// tokens the loader splits on.
QString sep() { return QString(TContextoEnumerator::Separator()); }

// Joins the context's critiques into one text, one per line and empty when there are none. It
// serves as the failure message of most loads and for searching a critique's wording.
QString criticas(const TContextoZET &ctx)
{
    QStringList l;
    ctx.Erros().recuperaCriticas(l);
    return l.join(QLatin1Char('\n'));
}

// The plain layout file's text as the loader sees it.
QString textoPlano()
{
    TContextoEnumerator enu;
    enu.loadFromFile(TContextoZET::arquivoContexto(test::pastaContextoPlano()));
    return enu.Text();
}

// A rules folder in the private temporary folder holding `texto` as contexto.rgv.
QString pastaCom(const QString &texto, const QString &nome = s("regras"))
{
    // Calls that keep the default name share one folder, so each writes over the contexto.rgv of
    // the one before. A file must be loaded before the next call, or given a folder name of its
    // own.
    const QString pasta = test::tempDir() + QLatin1Char('/') + nome;
    QDir().mkpath(pasta);
    gravaArquivoTexto(texto, TContextoZET::arquivoContexto(pasta));
    return pasta;
}

// Position of the name token of each of the eleven sections of a layout file.
QList<qsizetype> inicioDasSecoes(const QString &texto)
{
    // Listed in file order, since the search below moves only forward. Indexes 0 to 8 are the
    // sections a load cannot do without; 9 and 10 are the translation state and its checksum. The
    // first name opens the text with no separator before it, hence the fixed position 0.
    const char *const nomes[] = {"configuração", "tabelas de referencia", "perfil", "bloco", "layout", "registro",
                                 "campo", "tabela", "regrasgeracao", "regrasconvertidas", "checksumcontexto"};
    QList<qsizetype> posicoes = {0};
    for (size_t i = 1; i < std::size(nomes); ++i) {
        // The separators on both sides keep "tabela" from matching inside "tabelas de referencia",
        // and starting at the last position skips equal tokens in earlier sections.
        const qsizetype p = texto.indexOf(sep() + s(nomes[i]) + sep(), posicoes.last());
        EXPECT_GE(p, 0) << nomes[i];
        // The 1 steps over the leading separator, so text cut at this position still ends with a
        // complete token.
        posicoes << p + 1;
    }
    return posicoes;
}

// Every field, record type and block of the layout has its run-time twin, in layout order and
// linked both ways, in the mode ValidacaoEmMemoria asked for.
void confereGemeos(TContextoZET &ctx, bool emMemoria)
{
    // A failed ASSERT leaves only this function, and the calling test goes on; the index printed
    // with a failure tells which pair broke.
    TrtContexto &rt = ctx.ContextoRunTime();
    EXPECT_EQ(rt.Memoria(), emMemoria);
    ASSERT_EQ(rt.Campos().Count(), ctx.Campos().Count());
    // Without this, two empty lists would have equal counts and the loop would pass without
    // comparing anything.
    ASSERT_GT(rt.Campos().Count(), 0);
    for (int i = 0; i < rt.Campos().Count(); ++i) {
        TCampoZET *campo = ctx.Campos().getCampoZET(i);
        ASSERT_EQ(rt.Campos().getrTCampo(i)->CampoZET(), campo) << i;
        ASSERT_EQ(campo->RefCampoRunTime, rt.Campos().getrTCampo(i)) << i;
    }
    ASSERT_EQ(rt.Registros().Count(), ctx.Registros().Count());
    for (int i = 0; i < rt.Registros().Count(); ++i) {
        TRegistroZET *registro = ctx.Registros().getRegistro(i);
        ASSERT_EQ(rt.Registros().getrTRegistro(i)->RegistroZET(), registro) << i;
        ASSERT_EQ(registro->RefRegistroRunTime, rt.Registros().getrTRegistro(i)) << i;
    }
    ASSERT_EQ(rt.Blocos().Count(), ctx.Blocos().Count());
    for (int i = 0; i < rt.Blocos().Count(); ++i) {
        ASSERT_EQ(rt.Blocos().getrTBloco(i)->BlocoZET(), ctx.Blocos().getItem(i)) << i;
        ASSERT_EQ(ctx.Blocos().getItem(i)->RefBlocoRunTime, rt.Blocos().getrTBloco(i)) << i;
    }
}

// The text with the first occurrence of `antes` replaced by `depois`.
QString trocaToken(const QString &texto, const QString &antes, const QString &depois)
{
    QString t = texto;
    const qsizetype p = t.indexOf(antes);
    // Failing here when the text is absent keeps a case from passing on an unaltered layout. Only
    // the first occurrence is replaced, so callers add neighbouring tokens to hit the intended
    // place.
    EXPECT_GE(p, 0) << antes.toStdString();
    t.replace(p, antes.size(), depois);
    return t;
}

} // namespace

TEST(CarregarContexto, PlainAndEncipheredTestLayoutsLoadToTheSameModel)
{
    // The raw bytes are checked first: one file must start with the first section name and the
    // other must not. If both test files were plain, the comparison of the two models would say
    // nothing about deciphering.
    const QByteArray plano = text::toWin1252(lerArquivoTexto(TContextoZET::arquivoContexto(test::pastaContextoPlano())));
    const QByteArray cifrado =
        text::toWin1252(lerArquivoTexto(TContextoZET::arquivoContexto(test::pastaContextoCifrado())));
    ASSERT_TRUE(plano.startsWith(text::toWin1252(s("configuração"))));
    ASSERT_FALSE(cifrado.startsWith(text::toWin1252(s("configuração"))));
    ASSERT_NE(plano, cifrado);

    TContextoZET a;
    TContextoZET b;
    ASSERT_TRUE(a.carregarContextoTxt(test::pastaContextoPlano())) << criticas(a).toStdString();
    ASSERT_TRUE(b.carregarContextoTxt(test::pastaContextoCifrado())) << criticas(b).toStdString();
    // Comparing one text per model covers all the properties described there at once, and as
    // standard strings GoogleTest prints them readably when they differ.
    EXPECT_EQ(descreveContextoCompleto(a).toStdString(), descreveContextoCompleto(b).toStdString());

    EXPECT_EQ(a.Registros().Count(), 268);
    EXPECT_EQ(a.Tabelas().Count(), 215);
    EXPECT_EQ(a.TabelasReferencia().Count(), 16);
    EXPECT_EQ(a.RegrasGeracao().Count(), 4);
    EXPECT_EQ(a.IdLayout, s("LFPD"));
    EXPECT_EQ(a.IndiceCOP(), 33);
    // The build compiled the rules: a record's rules have nodes and their roots are set.
    const TRegistroZET *c020 = a.Registros().getById(s("C020"));
    EXPECT_GT(c020->ExpressionFzs().Count(), 20);
    const TRegra *regra = a.Campos().getCampoByName(s("C020"), s("VL_DOC"))->Funcao()->Condicao()->getItem(0);
    // RegraGeralFz is an index into the node list of the field's record, not a pointer, and is
    // negative when no root was set. The check must stop the test before the index is used to
    // fetch the node.
    ASSERT_GE(regra->RegraGeralFz, 0);
    EXPECT_EQ(c020->ExpressionFzs().getItem(regra->RegraGeralFz)->ClassName(), s("TExpFz_AND"));
    // The file says the expressions still need translating.
    EXPECT_FALSE(a.ExpressoesTraduzidas);
}

TEST(CarregarContexto, TheTestLayoutWritesBackToTheSameFile)
{
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContextoTxt(test::pastaContextoPlano())) << criticas(ctx).toStdString();
    QString original = textoPlano();
    ASSERT_TRUE(original.endsWith(s("\r\n")));
    // The file as read ends with a CR LF that textoContextoTxt does not produce, so those two
    // characters are taken off before the comparison; everything else must match character by
    // character.
    original.chop(2);
    EXPECT_EQ(ctx.textoContextoTxt(), original);
}

TEST(CarregarContexto, AMissingFileGivesOneCritiqueNamingThePath)
{
    TContextoZET ctx;
    // Fills the context first, so that the zero record count further down proves the failed load
    // emptied it.
    ctx.carregarContextoTxt(test::pastaContextoPlano());
    const QString pasta = test::tempDir() + s("/sem_regras");
    EXPECT_FALSE(ctx.carregarContextoTxt(pasta));
    ASSERT_EQ(ctx.Erros().Count(), 1);
    EXPECT_EQ(ctx.Erros().getItem(0)->Tipo, ccArquivo);
    EXPECT_TRUE(ctx.Erros().getItem(0)->Mensagem.contains(pasta + s("/contexto.rgv")));
    // Loading again first empties the context.
    EXPECT_EQ(ctx.Registros().Count(), 0);
    // The count stays at one after a second failure, so a load also drops the critiques of the
    // load before it.
    EXPECT_FALSE(ctx.carregarContextoTxt(pasta));
    EXPECT_EQ(ctx.Erros().Count(), 1);
}

TEST(CarregarContexto, AFileCutAtASectionBoundaryGivesOneCritique)
{
    const QString texto = textoPlano();
    const QList<qsizetype> secoes = inicioDasSecoes(texto);
    // Cut before each of the nine sections the load needs: one critique, no crash.
    for (int k = 0; k < 9; ++k) {
        // With k = 0 the file is empty, so this loop covers a file with no content as well as the
        // missing later sections.
        SCOPED_TRACE(k);
        TContextoZET ctx;
        EXPECT_FALSE(ctx.carregarContextoTxt(pastaCom(texto.left(secoes[k]))));
        EXPECT_EQ(ctx.Erros().Count(), 1) << criticas(ctx).toStdString();
        EXPECT_EQ(ctx.Erros().getItem(0)->Tipo, ccArquivo);
    }
    // Without the translation state or its checksum the file loads; the rules count as not translated.
    for (int k = 9; k < 11; ++k) {
        // With k = 9 both closing parts are gone; with k = 10 the state is there but its checksum
        // is missing, which is not enough to trust the flag.
        SCOPED_TRACE(k);
        TContextoZET ctx;
        EXPECT_TRUE(ctx.carregarContextoTxt(pastaCom(texto.left(secoes[k])))) << criticas(ctx).toStdString();
        EXPECT_FALSE(ctx.ExpressoesTraduzidas);
        EXPECT_EQ(ctx.Registros().Count(), 268);
    }
}

TEST(CarregarContexto, AFileCutAnywhereFailsWithOneCritiqueOrLoadsWhole)
{
    const QString texto = textoPlano();
    // The nine required sections end here. A cut at exactly this position keeps them whole, so it
    // belongs to the cuts that must load.
    const qsizetype fimDasSecoes = inicioDasSecoes(texto)[9];
    TContextoZET completo;
    ASSERT_TRUE(completo.carregarContextoDeTextoTxt(texto));
    const QString esperado = descreveContextoCompleto(completo);
    // The steps pay no regard to token limits, so cuts can fall inside a number, a name or a line
    // end as well as between tokens. Each step is a full load attempt, so a smaller one makes the
    // test slower in proportion.
    for (qsizetype corte = 0; corte < texto.size(); corte += 211) {
        SCOPED_TRACE(corte);
        TContextoZET ctx;
        const bool carregado = ctx.carregarContextoDeTextoTxt(texto.left(corte));
        if (corte < fimDasSecoes) {
            EXPECT_FALSE(carregado);
            EXPECT_EQ(ctx.Erros().Count(), 1) << criticas(ctx).toStdString();
        } else {
            EXPECT_TRUE(carregado) << criticas(ctx).toStdString();
            // The test layout says its rules are not translated, so losing the translation state
            // or checksum at the tail leaves the description equal to that of the whole text.
            EXPECT_EQ(descreveContextoCompleto(ctx).toStdString(), esperado.toStdString());
        }
    }
}

TEST(CarregarContexto, ADamagedTokenGivesOneCritique)
{
    const QString texto = textoPlano();
    struct Caso
    {
        const char *nome;
        QString antes;
        QString depois;
    };
    // Each replacement keeps the number of separators. The reader therefore stays in step with the
    // tokens, and the failure comes from the one altered value and not from a shift of everything
    // after it.
    const Caso casos[] = {
        // The record count of the "registro" section is no integer.
        {"contagem", sep() + s("registro") + sep() + s("268") + sep(), sep() + s("registro") + sep() + s("2x") + sep()},
        // The start date of the layout is no date.
        {"data", sep() + s("01/01/2014") + sep(), sep() + s("32/13/2014") + sep()},
        // The table section names a field the layout does not define.
        {"campo da tabela", s("\r\n2") + sep() + s("0000") + sep() + s("LFPD"), s("\r\n99") + sep() + s("0000") + sep() + s("LFPD")},
        // A field is linked to a record the layout does not define.
        {"registro do campo", s("\r\nC030") + sep() + s("7"), s("\r\nC031") + sep() + s("7")},
        // A node list holds an operand outside the list.
        {"nó", s("Left:") + sep() + s("0") + sep(), s("Left:") + sep() + s("9999") + sep()},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TContextoZET ctx;
        EXPECT_FALSE(ctx.carregarContextoDeTextoTxt(trocaToken(texto, c.antes, c.depois)));
        // Exactly one critique is wanted: reading stops at the damaged token and does not go on to
        // report errors that merely follow from it.
        EXPECT_EQ(ctx.Erros().Count(), 1) << criticas(ctx).toStdString();
    }
}

TEST(CarregarContexto, NamesThatWouldEnterSqlAreCheckedAtLoad)
{
    const QString texto = textoPlano();
    struct Caso
    {
        const char *nome;
        QString antes;
        QString depois;
        const char *citado;
    };
    // The first three cases put a semicolon, a space and a double hyphen into a table name, an
    // alias and a column name. The last uses only permitted characters but is too long with its
    // alias prefix: T371_ plus 32 letters makes 37 characters.
    const Caso casos[] = {
        {"tabela", sep() + s("DOCNF") + sep() + s("T301"), sep() + s("DOCNF;DROP") + sep() + s("T301"), "DOCNF;DROP"},
        {"apelido", sep() + s("DOCNF") + sep() + s("T301"), sep() + s("DOCNF") + sep() + s("T 301"), "T 301"},
        {"coluna", sep() + s("NUM_DOC") + sep() + s("T301"), sep() + s("NUM_DOC--") + sep() + s("T301"), "NUM_DOC--"},
        {"comprida", sep() + s("LANCNFVALORPARCIAL") + sep(), sep() + s("LANCNFVALORPARCIALDOSLANCAMENTOS") + sep(),
         "T371_LANCNFVALORPARCIALDOSLANCAMENTOS"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TContextoZET ctx;
        EXPECT_FALSE(ctx.carregarContextoDeTextoTxt(trocaToken(texto, c.antes, c.depois)));
        // At least one critique, not exactly one, because the number is not what this test
        // settles; it settles that the offending name is quoted.
        ASSERT_GE(ctx.Erros().Count(), 1);
        EXPECT_TRUE(criticas(ctx).contains(s(c.citado))) << criticas(ctx).toStdString();
        // Counting by type and counting all must agree, so no critique of another type is mixed
        // in.
        EXPECT_EQ(ctx.Erros().Count(ccArquivo), ctx.Erros().Count());
    }
}

TEST(CarregarContexto, TranslationStateCountsOnlyWithTheFlagAndAMatchingChecksum)
{
    TContextoZET base;
    ASSERT_TRUE(base.carregarContextoTxt(test::pastaContextoPlano()));
    const QString texto = textoPlano();
    // Ends just where the translation state would start, so each case can append a closing part of
    // its own to the same nine sections.
    const QString corpo = texto.left(inicioDasSecoes(texto)[9]);
    const QString certo = base.checksumContexto();
    // Picks an eight-character value sure to differ from the right one: zeros, unless the real
    // checksum happens to be all zeros.
    const QString errado = certo == s("00000000") ? s("11111111") : s("00000000");
    struct Caso
    {
        const char *nome;
        QString fim;
        bool traduzidas;
    };
    // Only the first case meets all conditions: the right label, the flag S, the checksum label
    // and the matching value. The others break one or more of these.
    const Caso casos[] = {
        {"S e checksum certo", s("regrasconvertidas") + sep() + s("S") + sep() + s("checksumcontexto") + sep() + certo + sep(), true},
        {"N e checksum certo", s("regrasconvertidas") + sep() + s("N") + sep() + s("checksumcontexto") + sep() + certo + sep(), false},
        {"S e checksum errado", s("regrasconvertidas") + sep() + s("S") + sep() + s("checksumcontexto") + sep() + errado + sep(), false},
        {"S sem checksum", s("regrasconvertidas") + sep() + s("S") + sep(), false},
        {"S com rótulo errado", s("regrasconvertidas") + sep() + s("S") + sep() + s("checksum") + sep() + certo + sep(), false},
        {"sem estado", s("outracoisa") + sep() + s("S") + sep(), false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TContextoZET ctx;
        // The load must succeed in all cases; a bad closing part costs only the translated flag
        // and is no critique.
        EXPECT_TRUE(ctx.carregarContextoTxt(pastaCom(corpo + c.fim))) << criticas(ctx).toStdString();
        EXPECT_EQ(ctx.ExpressoesTraduzidas, c.traduzidas);
    }
}

TEST(CarregarContexto, ARuleChangedInTheFileMakesTheStoredTranslationStale)
{
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContextoTxt(test::pastaContextoPlano()));
    // The flag is set by hand and nothing is translated here. Saving writes it together with the
    // checksum of the current rules, which is what the next load compares.
    ctx.ExpressoesTraduzidas = true;
    const QString pasta = test::tempDir() + s("/traduzido");
    QDir().mkpath(pasta);
    ASSERT_TRUE(ctx.salvarContextoTxt(pasta)) << criticas(ctx).toStdString();

    TContextoZET lido;
    ASSERT_TRUE(lido.carregarContextoTxt(pasta));
    EXPECT_TRUE(lido.ExpressoesTraduzidas);

    const QString texto = lerArquivoTexto(TContextoZET::arquivoContexto(pasta));
    // Changing ">=" to ">" alters the rule's text but leaves the stored checksum as it was. The
    // file is still well formed and loads, yet the recomputed checksum no longer matches, so the
    // flag is refused.
    const QString alterado = trocaToken(texto, sep() + s("C020.VL_DOC >= 0 AND FACTOR.F1") + sep(),
                                        sep() + s("C020.VL_DOC > 0 AND FACTOR.F1") + sep());
    TContextoZET alteradoLido;
    ASSERT_TRUE(alteradoLido.carregarContextoTxt(pastaCom(alterado, s("alterado"))));
    EXPECT_FALSE(alteradoLido.ExpressoesTraduzidas);
}

TEST(CarregarContexto, TheChecksumCoversRulesFactorsGroupersUfExpressionsAndGenerationRules)
{
    TContextoZET ctx;
    TRegistroZET *r = ctx.Registros().add();
    r->setId(s("C020"));
    auto campo = std::make_unique<TCampoZET>(&ctx.Campos(), s("C020"), 2, s("Valor"), s("VL"), s("VL"), QString(),
                                             QString(), QString(), true, QLatin1Char('N'), 10, 2, 0, QString());
    // The plain pointer is taken before the unique_ptr is moved into the list. The list then owns
    // the field, and the pointer stays valid because the move transfers ownership without moving
    // the object.
    TCampoZET *vl = campo.get();
    ctx.Campos().add(std::move(campo));
    r->addCampo(vl);
    auto funcao = std::make_unique<TFuncaoCampoZET>(vl);
    funcao->TipoDigitoExpressaoUF = s("<uf>");
    auto condicao = std::make_unique<TCondicao>();
    TRegra *regra = condicao->addRegra();
    // The texts carry angle brackets so that the joined result shows where each piece begins, in
    // which order it was taken and whether its case was changed.
    regra->RegraGeral = s("<regra>");
    regra->addFator(std::make_unique<TFator>(s("F1"), s("<f1>"), QString(), -1, QString(), QString()));
    regra->addFator(std::make_unique<TFator>(s("F2"), s("<f2>"), QString(), -1, QString(), QString()));
    funcao->setCondicao(std::move(condicao));
    // The groupers take the function's address as owner while funcao still holds it. Handing the
    // function to the field later does not change that address.
    funcao->setAgrupadores(std::make_unique<TFuncaoAgrupadores>(funcao.get()));
    funcao->Agrupadores()->addAgrupador(s("G"), s("<soma>"), s("<chave>"), s("<pai>"), s("<cond>"), false, QString(),
                                        oaIncremento);
    vl->setFuncao(std::move(funcao));
    auto quebra = std::make_unique<TCondicao>();
    quebra->addRegra()->RegraGeral = s("<quebra>");
    r->setCondicaoQuebra(std::move(quebra));
    auto obrigatoria = std::make_unique<TCondicao>();
    obrigatoria->addRegra()->RegraGeral = s("<obrig>");
    r->setCondicaoRegistroObrigatorio(std::move(obrigatoria));
    // addcaRegistro and addInteracao return indexes, so each is turned into a pointer by the
    // matching getter.
    TcaRegistro *rg = ctx.RegrasGeracao().getcaRegistro(ctx.RegrasGeracao().addcaRegistro(s("C020")));
    TcaInteracao *it = rg->getInteracao(rg->addInteracao());
    it->condicaoExecucao = s("<exec>");
    it->addCampo(s("VL"), regra_geracao::tvFuncao, s("<valor>"), s("<ultimo>"));
    // A constant is no expression: neither of its two texts may show up in the checksum text,
    // while both texts of the function entry above must.
    it->addCampo(s("VL"), regra_geracao::tvConstante, s("<constante>"), s("<nunca>"));

    // The order is part of the contract: rule, factors, groupers and UF expression of the field,
    // then the break and obligation conditions, then the generation rules. Factors and grouper
    // texts arrive in upper case, the others as given. A change of order or case would give
    // another checksum and make translations already stored count as stale.
    EXPECT_EQ(ctx.textoChecksumContexto(),
              s("<regra><F1><F2><SOMA><CHAVE><PAI><COND><uf><quebra><obrig><exec><valor><ultimo>"));
    EXPECT_EQ(ctx.checksumContexto(), crcTexto(ctx.textoChecksumContexto()));
    EXPECT_EQ(ctx.checksumContexto().size(), 8);
}

TEST(CarregarContexto, TheCfopColumnFollowsTheRulesVersionAsText)
{
    // Versions compare as text, character by character. "10.0" falls below "3.87" because '1'
    // sorts before '3', so it gets the oldest column, 30. "3.9" is a prefix of "3.94" and sorts
    // before it, so it gets 31, not 33. The empty text sorts before all others.
    struct Caso
    {
        const char *versao;
        int indice;
        const char *cop5102;
    };
    // The current column gives 5102 the summary map's class of a sale; older layouts' columns keep theirs.
    const Caso casos[] = {{"3.95", 33, "SP10"}, {"3.94", 33, "SP10"}, {"4.0", 33, "SP10"}, {"3.9", 31, "SV10"},
                          {"3.87", 31, "SV10"}, {"3.86", 30, "SV00"}, {"10.0", 30, "SV00"}, {"", 30, "SV00"}};
    const QString texto = textoPlano();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.versao);
        EXPECT_EQ(TContextoZET::indiceCOPDaVersao(s(c.versao)), c.indice);
        TContextoZET ctx;
        // The version is replaced together with its neighbours, since "3.95" alone might also
        // match elsewhere in the text.
        const QString alterado = trocaToken(texto, sep() + s("N") + sep() + s("3.95") + sep() + s("xmllocal"),
                                            sep() + s("N") + sep() + s(c.versao) + sep() + s("xmllocal"));
        ASSERT_TRUE(ctx.carregarContextoDeTextoTxt(alterado)) << criticas(ctx).toStdString();
        EXPECT_EQ(ctx.VersaoXML, s(c.versao));
        EXPECT_EQ(ctx.IndiceCOP(), c.indice);
        // The same code gives a different class in each column: 5102 is SP10 in column 33, SV10 in
        // 31 and SV00 in 30. A wrong column index would thus go unnoticed except as a wrong class.
        EXPECT_EQ(ctx.TabelasReferencia().obtemColuna(s("DV_CFOP"), s("5102"), ctx.IndiceCOP()), s(c.cop5102));
    }
}

TEST(CarregarContexto, ReferenceTablesOfTheTestLayoutAnswerLookups)
{
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContextoTxt(test::pastaContextoPlano()));
    const TTabelasReferencia &refs = ctx.TabelasReferencia();
    struct Caso
    {
        const char *tabela, *codigo;
        int coluna;
        const char *esperado;
    };
    // Columns count from 1, and column 1 is the code itself, as 5300108 shows. Column 0, a column
    // past the last, an unknown code and a code in the wrong case ("df") all give an empty text
    // and raise nothing.
    const Caso casos[] = {
        {"DV_MUNICIPIOS", "5300108", 1, "5300108"}, {"DV_MUNICIPIOS", "5300108", 2, "Brasília"},
        {"DV_MUNICIPIOS", "5300108", 3, "DF"},      {"DV_MUNICIPIOS", "3550308", 3, "SP"},
        {"DV_MUNICIPIOS", "5300108", 4, ""},        {"DV_MUNICIPIOS", "5300108", 0, ""},
        {"DV_MUNICIPIOS", "9999998", 2, ""},        {"DV_UF", "DF", 3, "53"},
        {"DV_UF", "df", 2, ""},                     {"DV_CFOP", "1202", 6, "S"},
        {"DV_CFOP", "5102", 3, "X"},                {"DV_CFOP", "5102", 32, ""},
        {"DV_CFOP", "6108", 30, "SV00"},            {"DV_CST", "060", 4, "60"},
        {"DV_FINALIDADE_ARQUIVO", "1", 5, "Arquivo substituto"},
        {"DV_SPED_ECD_QUALIFICACAO_ASSINANTES", "203", 2, "Diretor"},
        {"DV_SPED_ECD_QUALIFICACAO_ASSINANTES", "900", 2, "Contador"},
        {"DV_AJUSTES_APURACAO_ICMS", "210", 1, "210"},   {"DV_CODIGO_RECEITA", "0990", 2, "Fundo especial"},
        // The countries under the name the lookup lists read; the operation classes the CFOPs name.
        {"DV_PAISES", "1058", 2, "Brasil"},              {"DV_CLASSE_OPERACAO_PRESTACAO_ICMS", "EA20", 2, "DEV. VENDA"},
        {"DV_CLASSE_OPERACAO_PRESTACAO_ICMS", "SP10", 2, "VENDA"},
        {"DV_CLASSE_OPERACAO_PRESTACAO_ICMS", "SV20", 2, "VENDA DE MERCADORIA"},
        // A class's text for the books' operation column: the second part of its complement.
        {"DV_CLASSE_OPERACAO_PRESTACAO_ICMS", "EA10", 4, "COMPRA"},
        {"DV_CLASSE_OPERACAO_PRESTACAO_ICMS", "SV20", 4, "VENDA DE MERCADORIA"},
        {"DV_CLASSE_OPERACAO_PRESTACAO_ICMS", "EA10", 3, ""},
        // The document situations and item genres of the digital bookkeeping's tables.
        {"DV_SITUACAO_DOCUMENTO_LANCAMENTO", "02", 2, "Documento cancelado"},
        {"DV_SITUACAO_DOCUMENTO_LANCAMENTO", "08", 2, "Documento fiscal emitido com base em regime especial ou norma específica"},
        {"DV_GENERO_ITEM_MERCADORIA_SERVICO", "00", 2, "Serviço"},
        {"DV_GENERO_ITEM_MERCADORIA_SERVICO", "09", 2, "Café, chá, mate e especiarias"},
        {"DV_GENERO_ITEM_MERCADORIA_SERVICO", "98", 2, ""},
        // The models of the documents' COD_MOD, with the short name the books show in parentheses.
        {"DV_DOCUMENTOS_FISCAIS_ICMS", "01", 2, "Nota Fiscal (NF)"}, {"DV_DOCUMENTOS_FISCAIS_ICMS", "1B", 2, "Nota Fiscal Avulsa (NFA)"},
        {"DV_DOCUMENTOS_FISCAIS_ICMS", "04", 2, "Nota Fiscal de Produtor (NFP)"},
        {"DV_DOCUMENTOS_FISCAIS_ICMS", "55", 2, "Nota Fiscal Eletrônica (NF-e)"}, {"DV_DOCUMENTOS_FISCAIS_ICMS", "99", 2, ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.tabela) + " " + c.codigo);
        EXPECT_EQ(refs.obtemColuna(s(c.tabela), s(c.codigo), c.coluna), s(c.esperado));
    }
    // An unknown table is treated differently by the two calls: obtemTabRef returns null, but
    // obtemColuna throws. An empty answer from obtemColuna therefore means a missing code or
    // value, not a missing table. Table names are matched with their case.
    EXPECT_EQ(refs.obtemTabRef(s("DV_INEXISTENTE")), nullptr);
    EXPECT_EQ(refs.obtemTabRef(s("dv_uf")), nullptr);
    EXPECT_THROW(refs.obtemColuna(s("DV_INEXISTENTE"), s("1"), 1), TavirError);
    // Names, descriptions and titles come in upper case, item texts as stored.
    EXPECT_EQ(refs.obtemTabRef(s("DV_MUNICIPIOS"))->Descricao(), s("MUNICÍPIOS DO IBGE"));
    // The order is checked along with the content: the sixteen names come alphabetically, and
    // their number agrees with the table count of the loading test.
    EXPECT_EQ(refs.Nomes(), (QStringList{s("DV_AJUSTES_APURACAO_ICMS"), s("DV_AJUSTES_APURACAO_IPI"),
                                        s("DV_AJUSTES_OBRIGACOES_ICMS_RECOLHER"), s("DV_CFOP"), s("DV_CLASSE_OPERACAO_PRESTACAO_ICMS"),
                                        s("DV_CODIGO_RECEITA"), s("DV_CONTEUDO_ARQUIVO_TEXTO"), s("DV_CST"),
                                        s("DV_DOCUMENTOS_FISCAIS_ICMS"), s("DV_FINALIDADE_ARQUIVO"), s("DV_GENERO_ITEM_MERCADORIA_SERVICO"),
                                        s("DV_MUNICIPIOS"), s("DV_PAISES"), s("DV_SITUACAO_DOCUMENTO_LANCAMENTO"),
                                        s("DV_SPED_ECD_QUALIFICACAO_ASSINANTES"), s("DV_UF")}));

    // The municipality rule of 0000.COD_MUN accepts an IBGE code and gives its message otherwise.
    const QString regra = ctx.Campos().getCampoByName(s("0000"), s("COD_MUN"))->Referencia;
    // The position is worked out from the rule's text alone, without the tables or the context.
    EXPECT_EQ(TTabelasReferencia::posicaoCampoRegra(regra), 9);
    QString mensagem;
    EXPECT_TRUE(refs.validarRegra(regra, s("5208707"), mensagem));
    // This code differs from the accepted one only in its last digit, so the lookup must compare
    // the whole code. The message is read after this refusal, which is the call expected to fill
    // it.
    EXPECT_FALSE(refs.validarRegra(regra, s("5208708"), mensagem));
    EXPECT_EQ(mensagem, s("E- Código do município inexistente na tabela de municípios do IBGE. "));
}

TEST(CarregarContexto, XmlToContextToFileToContextKeepsTheModel)
{
    TContextoZET doXML;
    // Takes the XML path into the context, then the text path out and in again. The two models
    // must match although they were built by different readers.
    ASSERT_TRUE(doXML.carregarContexto(test::pastaLayoutXML())) << criticas(doXML).toStdString();
    const QString pasta = test::tempDir() + s("/do_xml");
    QDir().mkpath(pasta);
    ASSERT_TRUE(doXML.salvarContextoTxt(pasta)) << criticas(doXML).toStdString();
    TContextoZET doArquivo;
    ASSERT_TRUE(doArquivo.carregarContextoTxt(pasta)) << criticas(doArquivo).toStdString();
    EXPECT_EQ(descreveContextoCompleto(doArquivo).toStdString(), descreveContextoCompleto(doXML).toStdString());
    EXPECT_EQ(doArquivo.Registros().Count(), 268);
    // Asked for in lower case, the name still finds the table, whose full name joins the alias
    // T309 and the name in upper case.
    EXPECT_EQ(doArquivo.Tabelas().getTabelaByName(s("docnfitem"))->NomeCompleto(), s("T309_DOCNFITEM"));
}

TEST(CarregarContexto, TheSubApuracaoPercentageIsATableColumnTheLineDoesNotCarry)
{
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContextoTxt(test::pastaContextoPlano())) << criticas(ctx).toStdString();
    // The sub-apuração record's line is LIN and IND_AP; its percentage belongs to the application.
    const TRegistroZET *sub = ctx.Registros().getById(s("8515"));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->Count(), 3);
    // Count includes the percentage and CamposCount leaves it out: 3 against 2. Code that walks a
    // line's values must go by the second number, or it would expect a value the line does not
    // hold.
    EXPECT_EQ(sub->CamposCount(), 2);
    const TCampoZET *pct = ctx.Campos().getCampoByName(s("8515"), s("PCT_BF"));
    ASSERT_NE(pct, nullptr);
    EXPECT_TRUE(pct->DaAplicacao);
    EXPECT_FALSE(ctx.Campos().getCampoByName(s("8515"), s("IND_AP"))->DaAplicacao);
    const TTabela *t832 = ctx.Tabelas().getTabelaByName(s("QAFSUBAPURACAOBENEFICIO"));
    ASSERT_NE(t832, nullptr);
    // A table's column is looked up by its full name with the alias, T832_PCT_BF, while the
    // context's field list takes the record and the bare name, PCT_BF.
    EXPECT_NE(t832->getCampoByName(s("T832_PCT_BF")), nullptr);
    // The item's unit, percentage and term are line fields and columns of its table.
    const TTabela *t829 = ctx.Tabelas().getTabelaByName(s("QAFITEMINCENTIVADO"));
    ASSERT_NE(t829, nullptr);
    for (const char *coluna : {"T829_UNID", "T829_PCT_BF", "T829_PRZ_BF"}) {
        const TCampoZET *c = t829->getCampoByName(s(coluna));
        ASSERT_NE(c, nullptr) << coluna;
        EXPECT_FALSE(c->DaAplicacao) << coluna;
    }
    EXPECT_EQ(ctx.Registros().getById(s("8525"))->CamposCount(), 7);
}

TEST(CarregarContexto, XmlToContextToXmlToContextKeepsTheModel)
{
    TContextoZET primeiro;
    ASSERT_TRUE(primeiro.carregarContexto(test::pastaLayoutXML())) << criticas(primeiro).toStdString();
    const QString pasta = test::tempDir() + s("/xml_gravado");
    // The folder is not created beforehand, unlike in the text file tests, so the XML writer has
    // to make it.
    ASSERT_TRUE(primeiro.salvarContextoXML(pasta)) << criticas(primeiro).toStdString();
    for (const char *arquivo : {"configuracao.xml", "tabelas.xml", "perfil.xml", "bloco.xml", "layout.xml",
                                "registro.xml", "campo.xml", "tabela.xml", "regrasgeracao.xml"})
        EXPECT_TRUE(QFile::exists(pasta + QLatin1Char('/') + s(arquivo))) << arquivo;

    // The instance is shared by the whole process. Emptying it keeps the second load from being
    // answered with documents held from the first folder instead of the files just written.
    TArquivosXML::obtemInstancia().clear();
    TContextoZET segundo;
    ASSERT_TRUE(segundo.carregarContexto(pasta)) << criticas(segundo).toStdString();
    // tabela.xml carries the key derived from the key columns, not the key text as loaded.
    for (int i = 0; i < primeiro.Tabelas().Count(); ++i) {
        EXPECT_EQ(segundo.Tabelas().getItem(i)->TextoChave(), primeiro.Tabelas().getItem(i)->Key());
        // Both key texts are blanked once the derived key has been checked; the difference is
        // expected and would otherwise fail the comparison of the whole models.
        primeiro.Tabelas().getItem(i)->setTextoChave(QString());
        segundo.Tabelas().getItem(i)->setTextoChave(QString());
    }
    // The rules folder given to the load becomes the reference-table path.
    EXPECT_EQ(segundo.CamRef, pasta + s("/tabelas.xml"));
    // The path differs by design as well, so it is levelled after its own check.
    segundo.CamRef = primeiro.CamRef;
    EXPECT_EQ(descreveContextoCompleto(segundo).toStdString(), descreveContextoCompleto(primeiro).toStdString());
}

TEST(CarregarContexto, ACopyOfTheLoadedContextHasTheSameModel)
{
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContextoTxt(test::pastaContextoCifrado()));
    auto copia = std::make_unique<TContextoZET>();
    copia->Assign(ctx);
    // A copied table takes the key derived from its key columns as its key text.
    for (int i = 0; i < ctx.Tabelas().Count(); ++i) {
        EXPECT_EQ(copia->Tabelas().getItem(i)->TextoChave(), ctx.Tabelas().getItem(i)->Key());
        // Gives the copy the source's key text after the check, so that the descriptions below
        // differ only where copying went wrong.
        copia->Tabelas().getItem(i)->setTextoChave(ctx.Tabelas().getItem(i)->TextoChave());
    }
    EXPECT_EQ(descreveContextoCompleto(*copia).toStdString(), descreveContextoCompleto(ctx).toStdString());
    // The copy is independent: it refers to its own record types and fields.
    EXPECT_EQ(copia->Tabelas().getTabelaByIdReg(s("C020"))->getRegistro(0), copia->Registros().getById(s("C020")));
    EXPECT_EQ(copia->RegrasGeracao().getcaRegistro(0)->RegistroZET(), copia->Registros().getById(s("8020")));
    const QString antes = descreveContextoCompleto(*copia);
    // Emptying the source is the real test of independence: anything the copy still shared with it
    // would now be gone, and the second description would no longer equal the first.
    ctx.Clear();
    EXPECT_EQ(descreveContextoCompleto(*copia).toStdString(), antes.toStdString());
}

TEST(CarregarContexto, EveryLoadEndsWithRunTimeValuesForTheNewLayout)
{
    TContextoZET ctx;
    auto confere = [&](const char *como) {
        SCOPED_TRACE(como);
        // Fetched anew on each call, because a load in between may have rebuilt the run-time
        // values. The pairs are compared by address, so a link left over from an earlier load
        // would fail.
        TrtContexto &rt = ctx.ContextoRunTime();
        ASSERT_EQ(rt.Campos().Count(), ctx.Campos().Count());
        ASSERT_EQ(rt.Registros().Count(), ctx.Registros().Count());
        ASSERT_EQ(rt.Blocos().Count(), ctx.Blocos().Count());
        for (int i = 0; i < ctx.Campos().Count(); ++i)
            ASSERT_EQ(ctx.Campos().getCampoZET(i)->RefCampoRunTime, rt.Campos().getrTCampo(i));
        for (int i = 0; i < ctx.Registros().Count(); ++i)
            ASSERT_EQ(ctx.Registros().getRegistro(i)->RefRegistroRunTime, rt.Registros().getrTRegistro(i));
        // A field's value can be set and read at once, as the validator does after a load.
        TCampoZET *vl = ctx.Campos().getCampoByName(s("C020"), s("VL_DOC"));
        EXPECT_TRUE(vl->IsNull()); // nothing of a previous load
        vl->setAsString(s("12,50"));
        // The text uses a decimal comma. 12.5 has an exact binary form, so comparing for equality
        // is sound here.
        EXPECT_EQ(vl->AsFloat(), 12.5L);
        EXPECT_NE(ctx.Campos().getCampoByName(s("0150"), s("COD_PART"))->RefCampoRunTime->ListaValor(), nullptr);
    };
    // One context goes through all three loads. The 12,50 set by each confere call must be gone at
    // the next, which its IsNull check shows, so the order of loads and checks matters.
    ASSERT_TRUE(ctx.carregarContextoTxt(test::pastaContextoPlano())) << criticas(ctx).toStdString();
    confere("contexto.rgv");
    ASSERT_TRUE(ctx.carregarContexto(test::pastaLayoutXML())) << criticas(ctx).toStdString();
    confere("XML");
    ASSERT_TRUE(ctx.carregarContextoTxt(test::pastaContextoCifrado())) << criticas(ctx).toStdString();
    confere("contexto.rgv cifrado");
}

TEST(CarregarContexto, EveryLoadEndsWithFreshRunTimeTwins)
{
    struct Caso
    {
        const char *nome;
        bool emMemoria;
        std::function<bool(TContextoZET &)> carrega;
    };
    const Caso casos[] = {
        {"rgv plano", true, [](TContextoZET &c) { return c.carregarContextoTxt(test::pastaContextoPlano()); }},
        {"rgv cifrado em arquivos", false,
         [](TContextoZET &c) { return c.carregarContextoTxt(test::pastaContextoCifrado()); }},
        {"texto", true, [](TContextoZET &c) { return c.carregarContextoDeTextoTxt(textoPlano()); }},
        {"xml", true, [](TContextoZET &c) { return c.carregarContexto(test::pastaLayoutXML()); }},
        {"xml em arquivos", false, [](TContextoZET &c) { return c.carregarContexto(test::pastaLayoutXML()); }},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TContextoZET ctx;
        // A first load leaves values behind; the second must not find them.
        ASSERT_TRUE(c.carrega(ctx)) << criticas(ctx).toStdString();
        // The index found in the layout's field list also serves in the run-time list, since both
        // keep the same order.
        ctx.ContextoRunTime().Campos().getrTCampo(ctx.Campos().indexOf(s("C020"), s("VL_DOC")))->setValor(s("10,00"));
        ctx.ContextoRunTime().Registros().getrTRegistro(0)->addRegLidos(3);
        // Set between the two loads, so the second must pick up the mode when it builds the
        // run-time values; confereGemeos then compares it with Memoria().
        ctx.ValidacaoEmMemoria = c.emMemoria;
        ASSERT_TRUE(c.carrega(ctx)) << criticas(ctx).toStdString();
        confereGemeos(ctx, c.emMemoria);
        EXPECT_TRUE(ctx.Campos().getCampoByName(s("C020"), s("VL_DOC"))->RefCampoRunTime->IsNull());
        EXPECT_EQ(ctx.ContextoRunTime().Registros().getrTRegistro(0)->QtdRegLidos(), 0);
        EXPECT_EQ(ctx.Erros().Count(), 0);
    }
}

TEST(CarregarContexto, TheLoadsCritiquesOutliveTheRunTimeRebuild)
{
    // A table name that would enter SQL is found after all sections were read: the load goes
    // to its end, rebuilds the run-time values and still reports the critique.
    TContextoZET ctx;
    const QString texto = trocaToken(textoPlano(), sep() + s("DOCNF") + sep() + s("T301"),
                                     sep() + s("DOCNF;DROP") + sep() + s("T301"));
    EXPECT_FALSE(ctx.carregarContextoDeTextoTxt(texto));
    // One critique, neither none nor two: rebuilding the run-time values must not clear the list
    // of critiques, and a failed name check must not end the load early.
    ASSERT_EQ(ctx.Erros().Count(), 1);
    EXPECT_TRUE(criticas(ctx).contains(s("DOCNF;DROP"))) << criticas(ctx).toStdString();
    // The mode is left untouched in this context, so true here is its default.
    confereGemeos(ctx, true);
}

TEST(CarregarContexto, AnAbortRequestEndsTheLoadWithoutACritique)
{
    const QString texto = textoPlano();
    // The load asks once before each of the nine sections and once before the translation state.
    int perguntas = 0;
    {
        TContextoZET ctx;
        // Returning false lets the load go on; this first pass only counts how often the load
        // asks.
        ctx.OnVerificaInterrupcao = [&perguntas] {
            ++perguntas;
            return false;
        };
        ASSERT_TRUE(ctx.carregarContextoDeTextoTxt(texto));
        EXPECT_EQ(ctx.Registros().Count(), 268);
    }
    // The loop below takes its range from this count, so a question added to or removed from the
    // load must stop the test here.
    ASSERT_EQ(perguntas, 10);
    for (int k = 1; k <= perguntas; ++k) {
        SCOPED_TRACE(k);
        TContextoZET ctx;
        int n = 0;
        // Answers yes at the k-th question and at no other. That n ends at k shows the load does
        // not ask again once it has been told to stop.
        ctx.OnVerificaInterrupcao = [&n, k] { return ++n == k; };
        EXPECT_FALSE(ctx.carregarContextoDeTextoTxt(texto));
        EXPECT_EQ(ctx.Erros().Count(), 0) << criticas(ctx).toStdString();
        EXPECT_EQ(n, k);
        // Nothing after the request was read: the records come with section 6.
        EXPECT_EQ(ctx.Registros().Count(), k <= 6 ? 0 : 268);
        // The stopped load left no twins of a half-read layout.
        EXPECT_EQ(ctx.ContextoRunTime().Campos().Count(), 0);
    }

    // An EAbort raised by the progress handler is an abort request too, for loads and writers.
    TContextoZET ctx;
    // The exception must not leave the load or the writers: they turn it into a false result, and
    // no critique is added, so a caller can tell an abort from an error.
    ctx.OnMensagemAcompanhamento = [](const QString &) { throw EAbort(); };
    EXPECT_FALSE(ctx.carregarContextoTxt(test::pastaContextoPlano()));
    EXPECT_EQ(ctx.Erros().Count(), 0) << criticas(ctx).toStdString();
    EXPECT_FALSE(ctx.salvarContextoTxt(test::tempDir()));
    EXPECT_FALSE(ctx.salvarContextoXML(test::tempDir() + s("/xml")));
    EXPECT_EQ(ctx.Erros().Count(), 0) << criticas(ctx).toStdString();

    // A later load without the request goes through.
    ctx.OnMensagemAcompanhamento = nullptr;
    EXPECT_TRUE(ctx.carregarContextoTxt(test::pastaContextoPlano())) << criticas(ctx).toStdString();
    EXPECT_EQ(ctx.Registros().Count(), 268);
}
