// The authoring path: the ten layout XML files, enciphered or plain, missing or malformed parts,
// the local copies, the rules turned around and the source unit of the token stream.

#include "layout/arquivos_xml.h"
#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_enumerator.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_campo_zet.h"
#include "layout/perfil.h"
#include "layout/registro_zet.h"
#include "layout/regras_geracao.h"
#include "layout/tabela.h"
#include "layout/tests/descricao_contexto.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "rules/rt_contexto.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"
#include "util/file_routines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace tavir;

namespace {

// Joins the critiques one per line so that a failed assertion can print why a load was refused.
// recuperaCriticas fills the list it is given with entries of the form "part: message".
QString criticas(const TContextoZET &ctx)
{
    QStringList l;
    ctx.Erros().recuperaCriticas(l);
    return l.join(QLatin1Char('\n'));
}

// A copy of the test layout's XML files in the private temporary folder, without the files named.
QString copiaLayout(const QString &nome, const QStringList &sem = {})
{
    // The folder name must not be used twice in a run: QFile::copy does not overwrite, so a second
    // copy under the same name would keep files changed by the first, and files listed in sem
    // could still be there.
    const QString destino = test::tempDir() + QLatin1Char('/') + nome;
    QDir().mkpath(destino);
    const QDir origem(test::pastaLayoutXML());
    for (const QString &arquivo : origem.entryList({s("*.xml")}, QDir::Files))
        if (!sem.contains(arquivo))
            QFile::copy(origem.filePath(arquivo), destino + QLatin1Char('/') + arquivo);
    return destino;
}

// Replaces the whole file when it already exists, which is how a test puts a malformed part or a
// marker over a copied one.
void grava(const QString &pasta, const char *arquivo, const char *texto)
{
    gravaArquivoTexto(s(texto), pasta + QLatin1Char('/') + s(arquivo));
}

// Gives the text as it is stored, before any XML parsing, so escapes and enciphered content show
// up as they are on disk.
QString textoDe(const QString &pasta, const char *arquivo) { return lerArquivoTexto(pasta + QLatin1Char('/') + s(arquivo)); }

} // namespace

// The critique concerns the folder as a whole, so its Arquivo is empty, unlike a critique raised
// while a part is being read, which carries the name of that part.
TEST(ContextoXML, AMissingFolderGivesOneCritique)
{
    TContextoZET ctx;
    const QString pasta = test::tempDir() + s("/nao_existe");
    EXPECT_FALSE(ctx.carregarContexto(pasta));
    ASSERT_EQ(ctx.Erros().Count(), 1);
    EXPECT_EQ(ctx.Erros().getItem(0)->Mensagem, s("Diretório inexistente: \"%1\"").arg(pasta));
    EXPECT_TRUE(ctx.Erros().getItem(0)->Arquivo.isEmpty());
}

// An absent part is no error: the load succeeds, the collection it would fill is empty, and the
// 268 records from another part are unaffected. The outcome depends on TArquivosXML being empty on
// entry, because a set held from an earlier load would be used in place of this folder.
TEST(ContextoXML, AMissingPartReadsAsEmpty)
{
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContexto(copiaLayout(s("parcial"), {s("regrasgeracao.xml"), s("tabela.xml")})))
        << criticas(ctx).toStdString();
    EXPECT_EQ(ctx.RegrasGeracao().Count(), 0);
    EXPECT_EQ(ctx.Tabelas().Count(), 0);
    EXPECT_EQ(ctx.Registros().Count(), 268);
    // The record itself loads, but its NomeTabela comes from the tables part, so without
    // tabela.xml it stays empty.
    EXPECT_TRUE(ctx.Registros().getById(s("C020"))->NomeTabela.isEmpty());
}

TEST(ContextoXML, AMalformedFileGivesOneCritiqueWithTheParsersPosition)
{
    const QString pasta = copiaLayout(s("malformado"));
    // The idregistro element opened on the third line is never closed, so the parser fails at the
    // closing campos tag on the fourth, which is the "Linha: 4" expected below. The column is left
    // out of the check.
    grava(pasta, "campo.xml", "<?xml version=\"1.0\"?>\n<campos>\n<idregistro id=\"0000\">\n</campos>\n");
    TContextoZET ctx;
    EXPECT_FALSE(ctx.carregarContexto(pasta));
    ASSERT_EQ(ctx.Erros().Count(), 1) << criticas(ctx).toStdString();
    const TCriticaContexto *c = ctx.Erros().getItem(0);
    EXPECT_EQ(c->Arquivo, s("campo"));
    EXPECT_TRUE(c->Mensagem.startsWith(s("Arquivo de configuração inválido.\r\n Numero do Erro: "))) << c->Mensagem.toStdString();
    EXPECT_TRUE(c->Mensagem.contains(s(" Linha: 4 Coluna: "))) << c->Mensagem.toStdString();
    // The load ended there: the parts after it were not read.
    EXPECT_EQ(ctx.Tabelas().Count(), 0);
}

// Loads the same files twice, once plain and once enciphered in place, and compares full
// descriptions of the two models. The file set is shared by the whole process, so it has to be
// emptied between the steps.
TEST(ContextoXML, EncipheredFilesLoadToTheSameModelAsPlainOnes)
{
    const QString plana = copiaLayout(s("plano"));
    const QString cifrada = copiaLayout(s("cifrado"));
    TContextoZET a;
    ASSERT_TRUE(a.carregarContexto(plana)) << criticas(a).toStdString();

    TArquivosXML &arquivos = TArquivosXML::obtemInstancia();
    // Without this the set would still hold the plain folder read for the first context.
    arquivos.clear();
    arquivos.criptografaArquivos(cifrada);
    EXPECT_FALSE(textoDe(cifrada, "campo.xml").startsWith(s("<?xml")));
    // Forces the second load to read the enciphered files from disk; with the set still filled,
    // the load would not prove that they can be deciphered.
    arquivos.clear();
    TContextoZET b;
    ASSERT_TRUE(b.carregarContexto(cifrada)) << criticas(b).toStdString();
    // CamRef is made equal beforehand, so the comparison below says nothing about it.
    b.CamRef = a.CamRef;
    EXPECT_EQ(test::descreveContextoCompleto(b).toStdString(), test::descreveContextoCompleto(a).toStdString());

    arquivos.clear();
    // A folder name made only of blanks counts as no name and raises an exception, whereas a load
    // from a bad folder returns false with a critique.
    EXPECT_THROW(arquivos.criptografaArquivos(s("  ")), TavirError);
}

// Pins the caching rule that other tests have to work around: once a folder has been read, later
// loads in the process use that set, whatever folder they name, until clear() is called.
TEST(ContextoXML, TheFileSetIsReadOncePerRun)
{
    TContextoZET a;
    ASSERT_TRUE(a.carregarContexto(copiaLayout(s("primeiro"))));
    // This folder lacks the generation rules on purpose. If it were really read, the count below
    // would be 0; the 4 rules can only come from the first folder.
    const QString outra = copiaLayout(s("segundo"), {s("regrasgeracao.xml")});
    TContextoZET b;
    ASSERT_TRUE(b.carregarContexto(outra));
    EXPECT_EQ(b.RegrasGeracao().Count(), 4);
    EXPECT_EQ(TArquivosXML::obtemInstancia().DiretorioXML(), test::tempDir() + s("/primeiro"));
}

// Writes only four small parts, the rest being absent, and checks how each value is normalised:
// what is trimmed, what is upper-cased, and what a blank or unusable value turns into.
TEST(ContextoXML, LayoutProfilesBlocksAndRulesAsTheirFilesSayThem)
{
    const QString pasta = test::tempDir() + s("/pequeno");
    QDir().mkpath(pasta);
    // The id and the version are trimmed, the description keeps its surrounding blanks, and a
    // separator made only of blanks falls back to "|".
    grava(pasta, "layout.xml",
          "<layouts><layout id=\" LFPD \"><versao> 3.95 </versao><descricao> Livro </descricao>"
          "<separador>  </separador></layout></layouts>");
    // Entities are decoded as well as letters raised, so "&lt;detalhado&gt;" ends as
    // "<DETALHADO>". A blank tipoperfil gives a null character, and "p" becomes 'P'.
    grava(pasta, "perfil.xml",
          "<Perfis><Perfil id=\"A\"><Sigla>pa</Sigla><descricao>completo &amp; &lt;detalhado&gt;</descricao>"
          "<tipoperfil> </tipoperfil></Perfil><Perfil id=\"B\"><Sigla>pb</Sigla><descricao>b</descricao>"
          "<tipoperfil>p</tipoperfil></Perfil></Perfis>");
    // The block id keeps its lower case while the name, the layout id and the obligatory mark are
    // raised, so "c" is read back as id "c" but name "C".
    grava(pasta, "bloco.xml",
          "<blocos><bloco id=\"c\"><nome>c</nome><descricao>documentos</descricao><IdLayout>lfpd</IdLayout>"
          "<obrigatorio>s</obrigatorio></bloco></blocos>");
    // Record 0000 has a blank occurrence, which reads as '1', and the field count "x", which is no
    // number and reads as 0. Both of its rules stand under quebra, but only the first names an
    // obligatory record.
    grava(pasta, "registro.xml",
          "<registros><registro id=\"0000\"><nivel>0</nivel><ocorrencia> </ocorrencia><obrigatorio>Y</obrigatorio>"
          "<IdBloco>c</IdBloco><campos>x</campos><quebra><regras><regra><nome> </nome><regrageral>a = b</regrageral>"
          "<idregistroobrigatorio> 9999 </idregistroobrigatorio><fatores><fator id=\"F1\"><regrafator>x &lt; 1</regrafator>"
          "</fator></fatores></regra><regra><nome>Quebra</nome><regrageral>c = d</regrageral></regra></regras></quebra>"
          "</registro><registro id=\"9999\"><ocorrencia>1</ocorrencia><obrigatorio>S</obrigatorio><IdBloco>c</IdBloco>"
          "</registro></registros>");
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContexto(pasta)) << criticas(ctx).toStdString();
    EXPECT_EQ(ctx.IdLayout, s("LFPD"));
    EXPECT_EQ(ctx.VersaoLayout, s("3.95"));
    EXPECT_EQ(ctx.DescricaoLayout, s(" Livro "));
    EXPECT_EQ(ctx.SeparadorLayout, s("|"));

    ASSERT_EQ(ctx.Perfis().Count(), 2);
    EXPECT_EQ(ctx.Perfis().getItem(0)->Sigla, s("PA"));
    EXPECT_EQ(ctx.Perfis().getItem(0)->Descricao, s("COMPLETO & <DETALHADO>"));
    EXPECT_TRUE(ctx.Perfis().getItem(0)->Tipo_Perfil().isNull());
    EXPECT_EQ(ctx.Perfis().getItem(1)->Tipo_Perfil(), QLatin1Char('P'));
    const TBloco *bloco = ctx.Blocos().getItem(0);
    EXPECT_EQ(bloco->Id(), s("c"));
    EXPECT_EQ(bloco->Nome(), s("C"));
    EXPECT_EQ(bloco->Layout, s("LFPD"));
    EXPECT_EQ(bloco->Obrigatorio, s("S"));

    const TRegistroZET *r = ctx.Registros().getById(s("0000"));
    EXPECT_EQ(r->Ocorrencia(), QLatin1Char('1'));
    EXPECT_EQ(r->QtdCampos, 0);
    EXPECT_TRUE(r->Obrigatorio);
    EXPECT_FALSE(ctx.Registros().getById(s("9999"))->Obrigatorio); // only "Y" is true
    // A rule naming an obligatory record goes to the obligation condition, wherever it stood.
    ASSERT_NE(r->CondicaoRegistroObrigatorio(), nullptr);
    // The rule had a blank name, so it receives one built from the record id; the two spaces
    // before 0000 are part of the expected text. The id " 9999 " is trimmed, and the rule and
    // factor expressions are upper-cased.
    const TRegra *obrigatoria = r->CondicaoRegistroObrigatorio()->getItem(0);
    EXPECT_EQ(obrigatoria->Nome, s("Regra de Registro Obrigatorio do Registro  0000"));
    EXPECT_EQ(obrigatoria->IdRegistroObrigatorio, s("9999"));
    EXPECT_EQ(obrigatoria->RegraGeral, s("A = B"));
    EXPECT_EQ(obrigatoria->getItem(0)->RegraFator, s("X < 1"));
    ASSERT_NE(r->CondicaoQuebra(), nullptr);
    // One of the two rules written under quebra has moved away, so just the named one is left
    // here.
    EXPECT_EQ(r->CondicaoQuebra()->Count(), 1);
    EXPECT_EQ(r->CondicaoQuebra()->getItem(0)->Nome, s("Quebra"));
}

// Records the order of the load through its two callbacks. Code that hangs work on
// OnAposLerArquivo can rely on this order, for instance on profiles being read before blocks and
// records before fields.
TEST(ContextoXML, EveryPartIsAnnouncedAfterItIsRead)
{
    TContextoZET ctx;
    QList<int> partes;
    QStringList mensagens;
    ctx.OnAposLerArquivo = [&partes](TTipoArquivo tipo) { partes << tipo; };
    ctx.OnMensagemAcompanhamento = [&mensagens](const QString &m) { mensagens << m; };
    ASSERT_TRUE(ctx.carregarContexto(test::pastaLayoutXML()));
    // The configuration appears twice because the load reads it twice, so a handler must cope with
    // being called again for the same part.
    EXPECT_EQ(partes, (QList<int>{taConfiguracao, taConfiguracao, taTabelaReferencia, taPerfil, taBloco, taLayout,
                                  taRegistro, taCampo, taTabelas, taRegrasGeracao}));
    EXPECT_EQ(mensagens.first(), s("> Carregando a pagina configuracao.xml no sitio da Vesmarque."));
    // The end message is the last but one: one more message follows it.
    EXPECT_EQ(mensagens.at(mensagens.size() - 2), s("> Fim do Processo de Configuração"));
    // Loading leaves the expressions untranslated; the flag is still false when the load returns.
    EXPECT_FALSE(ctx.ExpressoesTraduzidas);
}

// The short load takes the configuration and the identity of the layout but no records. The CFOP
// index is already set, derived from version 3.95.
TEST(ContextoXML, OnlyTheConfigurationAndTheLayoutIdentity)
{
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarApenasConfiguracaoXML(test::pastaLayoutXML())) << criticas(ctx).toStdString();
    EXPECT_EQ(ctx.VersaoXML, s("3.95"));
    EXPECT_EQ(ctx.VersaoValidador, s("2.1.0.0"));
    EXPECT_EQ(ctx.IndiceCOP(), 33);
    EXPECT_EQ(ctx.IdLayout, s("LFPD"));
    EXPECT_EQ(ctx.Registros().Count(), 0);
    EXPECT_EQ(ctx.FlagLog, s("N"));
}

// Round trip through salvarContextoXML with values holding characters that XML reserves. The raw
// text of one file is checked first, then the values after reading them back, so that an error
// made alike in writing and reading would still show.
TEST(ContextoXML, WrittenFilesEscapeTheirValues)
{
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContexto(test::pastaLayoutXML()));
    ctx.Perfis().getItem(0)->Descricao = s("PERFIL <A> & \"B\"");
    ctx.DescricaoLayout = s("Livro <teste> & companhia");
    ctx.RegrasGeracao().getcaRegistro(0)->getInteracao(0)->condicaoExecucao = s("LINREG(C020) > 0 AND 1 < 2");
    // The folder is not created here, so the save has to create it.
    const QString pasta = test::tempDir() + s("/escapado");
    ASSERT_TRUE(ctx.salvarContextoXML(pasta)) << criticas(ctx).toStdString();
    EXPECT_TRUE(textoDe(pasta, "layout.xml").contains(s("<descricao>Livro &lt;teste&gt; &amp; companhia</descricao>")));
    // Otherwise the new context would be loaded from the set read at the start of the test, with
    // the values as they were before the changes.
    TArquivosXML::obtemInstancia().clear();
    TContextoZET lido;
    ASSERT_TRUE(lido.carregarContexto(pasta)) << criticas(lido).toStdString();
    EXPECT_EQ(lido.Perfis().getItem(0)->Descricao, s("PERFIL <A> & \"B\""));
    EXPECT_EQ(lido.DescricaoLayout, s("Livro <teste> & companhia"));
    EXPECT_EQ(lido.RegrasGeracao().getcaRegistro(0)->getInteracao(0)->condicaoExecucao, s("LINREG(C020) > 0 AND 1 < 2"));
}

TEST(DownLoadXML, LocalCopiesAreMadeKeptAndRefreshedByVersion)
{
    // Only the last extension is replaced; the dot in the folder "a.b" is left alone.
    EXPECT_EQ(TDownLoadXML::nomeCopia(s("/tmp/a.b/configuracao.xml")), s("/tmp/a.b/configuracao.CAS"));
    EXPECT_EQ(TDownLoadXML::nomeCopia(s("campo.xml")), s("campo.CAS"));

    const QString fonte = copiaLayout(s("fonte"));
    const QString local = test::tempDir() + s("/local");
    // Listed in alphabetical order to match QDir::Name. Only these seven files get a local copy,
    // not the whole set of ten.
    const QStringList copias = {s("bloco.CAS"), s("campo.CAS"), s("configuracao.CAS"), s("layout.CAS"),
                                s("registro.CAS"), s("registro1.CAS"), s("tabelas.CAS")};
    QString resultado;
    TDownLoadXML(s("3.95"), fonte, local).UpdateFileXML(resultado);
    EXPECT_EQ(resultado, s("Y"));
    EXPECT_EQ(QDir(local).entryList(QDir::Files, QDir::Name), copias);

    // The same version leaves the copies alone.
    grava(local, "campo.CAS", "marca");
    // The version is compared without its surrounding blanks, so " 3.95 " equals the 3.95 of the
    // copies. The marker surviving in campo.CAS proves that nothing was copied again.
    TDownLoadXML(s(" 3.95 "), fonte, local).UpdateFileXML(resultado);
    EXPECT_EQ(resultado, s("Y"));
    EXPECT_EQ(textoDe(local, "campo.CAS"), s("marca"));
    EXPECT_FALSE(QFile::exists(local + s("/configuracao.xml")));

    // Another version renews them from the source.
    TDownLoadXML(s("4.00"), fonte, local).UpdateFileXML(resultado);
    // Asking for 4.00 when the copies are 3.95 is enough to renew them, although the source still
    // holds 3.95; the marker is replaced by the real fields.
    EXPECT_EQ(resultado, s("Y"));
    EXPECT_TRUE(textoDe(local, "campo.CAS").contains(s("<campos>")));
    EXPECT_EQ(QDir(local).entryList(QDir::Files, QDir::Name), copias);

    QDomDocument documento;
    TDownLoadXML leitor(s("4.00"), fonte, local);
    // The caller passes the .xml name and the document comes from the matching .CAS copy; no
    // layout.xml appears in the local folder.
    EXPECT_TRUE(leitor.getXMLLocal(local + s("/layout.xml"), documento));
    EXPECT_EQ(documento.documentElement().tagName(), s("layouts"));
    EXPECT_FALSE(QFile::exists(local + s("/layout.xml")));

    // A source without one of the files cannot refresh.
    const QString incompleta = copiaLayout(s("incompleta"), {s("bloco.xml")});
    // Uses a local folder of its own, because the copies already made in the other one could hide
    // the missing file.
    TDownLoadXML falho(s("3.95"), incompleta, test::tempDir() + s("/outro_local"));
    falho.UpdateFileXML(resultado);
    EXPECT_EQ(resultado, s("N"));
    EXPECT_TRUE(falho.Error.startsWith(s("-->Erro carregando configurações.\r\n"))) << falho.Error.toStdString();
}

TEST(ContextoXML, TheUpdateFlagRefreshesTheLocalCopiesBeforeTheLoadGoesOn)
{
    const QString pasta = copiaLayout(s("atualiza"));
    QString configuracao = textoDe(pasta, "configuracao.xml");
    // Parameter 6 is the update flag. If the text searched for were not found, replace() would
    // change nothing, and the check on FlagAtualizarXML below would catch it.
    configuracao.replace(s("<parametro id=\"6\" valor=\"N\""), s("<parametro id=\"6\" valor=\"Y\""));
    gravaArquivoTexto(configuracao, pasta + s("/configuracao.xml"));
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContexto(pasta)) << criticas(ctx).toStdString();
    EXPECT_EQ(ctx.FlagAtualizarXML, s("Y"));
    EXPECT_TRUE(QFile::exists(AppPaths::programDir() + s("/xmllocal/configuracao.CAS")));

    // Copies that cannot be refreshed stop the load.
    const QString semBloco = copiaLayout(s("sem_bloco"), {s("bloco.xml")});
    gravaArquivoTexto(configuracao, semBloco + s("/configuracao.xml"));
    // Both leftovers of the first load must go: its copies have the same version and could pass as
    // up to date, and the file set in memory would be used in place of the folder without
    // bloco.xml.
    QDir(AppPaths::programDir() + s("/xmllocal")).removeRecursively();
    TArquivosXML::obtemInstancia().clear();
    TContextoZET falho;
    EXPECT_FALSE(falho.carregarContexto(semBloco));
    ASSERT_EQ(falho.Erros().Count(), 1);
    EXPECT_EQ(falho.Erros().getItem(0)->Mensagem,
              s("-- Problemas na atualização. Verificar conectividade com o sitio da Vesmarque."));
}

// Sets targets on three rules by hand, inverts the context and checks where each one ends. A rule
// starts on the field or record that owns it and finishes on the one it criticises, with its
// references pointing back.
TEST(ContextoXML, RulesMoveToTheFieldsAndRecordsTheyCriticise)
{
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContexto(test::pastaLayoutXML()));
    // This rule belongs to C020.VL_DOC and criticises C300.VL_ITEM. After the inversion it sits on
    // C300.VL_ITEM, criticises C020.VL_DOC and has VL_ITEM as its IdCampoRegra.
    TRegra *regra = ctx.Campos().getCampoByName(s("C020"), s("VL_DOC"))->Funcao()->Condicao()->getItem(0);
    regra->IdRegistroCritica = s("C300");
    regra->IdCampoCritica = s("VL_ITEM");
    TRegra *semAlvo = ctx.Campos().getCampoByName(s("C020"), s("DT_DOC"))->Funcao()->Condicao()->getItem(0);
    // The record exists but the field does not, so there is nowhere to move this rule.
    semAlvo->IdRegistroCritica = s("C300");
    semAlvo->IdCampoCritica = s("NAO_HA");
    TRegra *quebra = ctx.Registros().getById(s("C020"))->CondicaoQuebra()->getItem(0);
    quebra->IdRegistroCritica = s("C300");
    quebra->IdCampoCritica = s("A");
    quebra->IdCampoRegra = s("B");

    ctx.inverteExpressosRegra();

    // Fetched after the inversion, since conditions are rearranged by it.
    const TCondicao *doItem = ctx.Campos().getCampoByName(s("C300"), s("VL_ITEM"))->Funcao()->Condicao();
    // Fields are walked in list order: C020's rule arrives before C300's own rule is put back.
    ASSERT_EQ(doItem->Count(), 2);
    EXPECT_EQ(doItem->getItem(1)->Nome, s("Valor do item"));
    const TRegra *movida = doItem->getItem(0);
    EXPECT_EQ(movida->Nome, s("Valor do documento"));
    EXPECT_EQ(movida->IdRegistroCritica, s("C020"));
    EXPECT_EQ(movida->IdCampoCritica, s("VL_DOC"));
    EXPECT_EQ(movida->IdCampoRegra, s("VL_ITEM"));
    EXPECT_EQ(movida->Count(), 1);
    // A field that loses its last rule has no condition at all, not an empty one, so callers must
    // test for null before counting.
    EXPECT_EQ(ctx.Campos().getCampoByName(s("C020"), s("VL_DOC"))->Funcao()->Condicao(), nullptr);
    // A rule whose criticised field does not exist stays on its own field.
    const TCondicao *daData = ctx.Campos().getCampoByName(s("C020"), s("DT_DOC"))->Funcao()->Condicao();
    ASSERT_EQ(daData->Count(), 1);
    EXPECT_EQ(daData->getItem(0)->IdCampoCritica, s("NAO_HA"));
    // A record rule moves to the record it criticises, its two field names swapped.
    EXPECT_EQ(ctx.Registros().getById(s("C020"))->CondicaoQuebra(), nullptr);
    const TRegra *quebraMovida = ctx.Registros().getById(s("C300"))->CondicaoQuebra()->getItem(0);
    EXPECT_EQ(quebraMovida->IdRegistroCritica, s("C020"));
    EXPECT_EQ(quebraMovida->IdCampoCritica, s("B"));
    EXPECT_EQ(quebraMovida->IdCampoRegra, s("A"));
    // The obligation rule of H020, which was given no target here, is still counted on its own
    // record.
    EXPECT_EQ(ctx.Registros().getById(s("H020"))->CondicaoRegistroObrigatorio()->Count(), 1);
}

// The unit takes its name from the file name without extension, and its function rebuilds the
// token stream by appending one literal after another.
TEST(ContextoEnumerator, TheSourceUnitReturnsTheWholeStream)
{
    TContextoEnumerator enu;
    enu.add(s("configuração"));
    enu.addNewLine();
    enu.add(s("2.1"));
    enu.addInteger(7);
    const QString arquivo = test::tempDir() + s("/contexto_memo.pas");
    enu.saveToMemo(arquivo);
    // Four calls give three assignments: a new line makes no statement of its own but goes in
    // front of the next token, as in '\r\n2.1'. The integer is written as the text '7'.
    EXPECT_EQ(lerArquivoTexto(arquivo),
              s("unit contexto_memo;\r\ninterface\r\nuses Classes, Windows, SysUtils;\r\nfunction getContextoTxt: "
                "string;\r\nimplementation\r\nfunction getContextoTxt: string;\r\nbegin\r\nresult := '';\r\n"
                "result := result + 'configuração';\r\nresult := result + '\r\n2.1';\r\nresult := result + '7';\r\n"
                "end;\r\nend.\r\n"));
    EXPECT_EQ(enu.Posicao(), 1);
}

TEST(ContextoXML, TheCfopColumnFollowsTheRulesVersionOfTheConfiguration)
{
    struct Caso
    {
        const char *versao;
        int indice;
    };
    // The cases fit versions ordered as text: "3.9" sorts between "3.87" and "3.95" and gives 31,
    // while "10.0" sorts before "3.87" and gives 30, like "3.86".
    const Caso casos[] = {{"3.95", 33}, {"4.0", 33}, {"3.9", 31}, {"3.87", 31}, {"3.86", 30}, {"10.0", 30}};
    const QString original = textoDe(test::pastaLayoutXML(), "configuracao.xml");
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.versao);
        const QString pasta = copiaLayout(s("cop_") + s(c.versao));
        QString configuracao = original;
        // Parameter 7 holds the rules version. The check on VersaoXML below would fail if this
        // text were not found and the file stayed at 3.95.
        configuracao.replace(s("<parametro id=\"7\" valor=\"3.95\""),
                             s("<parametro id=\"7\" valor=\"%1\"").arg(s(c.versao)));
        gravaArquivoTexto(configuracao, pasta + s("/configuracao.xml"));
        // Each case reads its own folder.
        TArquivosXML::obtemInstancia().clear();
        TContextoZET ctx;
        ASSERT_TRUE(ctx.carregarContexto(pasta)) << criticas(ctx).toStdString();
        EXPECT_EQ(ctx.VersaoXML, s(c.versao));
        EXPECT_EQ(ctx.IndiceCOP(), c.indice);
        TContextoZET soConfiguracao;
        ASSERT_TRUE(soConfiguracao.carregarApenasConfiguracaoXML(pasta));
        EXPECT_EQ(soConfiguracao.IndiceCOP(), c.indice);
        // The column is derived again whenever the version changes.
        ctx.VersaoXML = s("3.94");
        // VersaoXML is a plain field, so assigning it does not move the index; this call has to
        // follow. The step tells most in the cases that started at 31 or 30, since 3.94 gives 33.
        ctx.atualizaIndiceCOP();
        EXPECT_EQ(ctx.IndiceCOP(), 33);
    }
}

TEST(ContextoXML, TheLoadEndsWithRunTimeTwinsAndKeepsItsCritiques)
{
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContexto(test::pastaLayoutXML())) << criticas(ctx).toStdString();
    TrtContexto &rt = ctx.ContextoRunTime();
    // The counts are compared first because the loops below pair both sides by index: item i of
    // the layout must point to item i of the run-time context, the very same object and not an
    // equal one.
    ASSERT_EQ(rt.Campos().Count(), ctx.Campos().Count());
    ASSERT_EQ(rt.Registros().Count(), ctx.Registros().Count());
    ASSERT_EQ(rt.Blocos().Count(), ctx.Blocos().Count());
    for (int i = 0; i < rt.Campos().Count(); ++i)
        ASSERT_EQ(ctx.Campos().getCampoZET(i)->RefCampoRunTime, rt.Campos().getrTCampo(i)) << i;
    for (int i = 0; i < rt.Registros().Count(); ++i)
        ASSERT_EQ(ctx.Registros().getRegistro(i)->RefRegistroRunTime, rt.Registros().getrTRegistro(i)) << i;

    // A table name that would enter SQL is reported after the whole layout was read; rebuilding
    // the run-time values must not wipe that critique nor turn the load into a success.
    const QString pasta = copiaLayout(s("tabela_ruim"));
    QString tabelas = textoDe(pasta, "tabela.xml");
    // The semicolon is what makes the table name unacceptable; the file stays well-formed XML, so
    // the failure does not come from the parser.
    tabelas.replace(s("<nome>DOCNF</nome>"), s("<nome>DOCNF;DROP</nome>"));
    gravaArquivoTexto(tabelas, pasta + s("/tabela.xml"));
    TArquivosXML::obtemInstancia().clear();
    TContextoZET ruim;
    EXPECT_FALSE(ruim.carregarContexto(pasta));
    ASSERT_GE(ruim.Erros().Count(), 1);
    EXPECT_TRUE(criticas(ruim).contains(s("DOCNF;DROP"))) << criticas(ruim).toStdString();
    // Even a refused load leaves the run-time fields in step with the layout fields.
    EXPECT_EQ(ruim.ContextoRunTime().Campos().Count(), ruim.Campos().Count());
}

// First counts how often a full load asks, then repeats the load once for each question, answering
// yes only at that one. An abort returns false like a failure, and only the empty critique list
// tells the two apart.
TEST(ContextoXML, AnAbortRequestEndsTheLoadWithoutACritique)
{
    // The load asks before each part it reads (configuration twice, then seven parts) and once
    // more before it ends.
    int perguntas = 0;
    {
        TContextoZET ctx;
        ctx.OnVerificaInterrupcao = [&perguntas] {
            ++perguntas;
            return false;
        };
        ASSERT_TRUE(ctx.carregarContexto(test::pastaLayoutXML()));
    }
    ASSERT_EQ(perguntas, 10);
    for (int k = 1; k <= perguntas; ++k) {
        SCOPED_TRACE(k);
        TContextoZET ctx;
        int n = 0;
        QList<int> partes;
        // Answers true at question k and at no other. As n counts every call, n == k afterwards
        // proves that nothing more was asked after the yes.
        ctx.OnVerificaInterrupcao = [&n, k] { return ++n == k; };
        ctx.OnAposLerArquivo = [&partes](TTipoArquivo tipo) { partes << tipo; };
        EXPECT_FALSE(ctx.carregarContexto(test::pastaLayoutXML()));
        EXPECT_EQ(ctx.Erros().Count(), 0) << criticas(ctx).toStdString();
        EXPECT_EQ(n, k);
        // Each request stops before the next part: the parts announced are those read before it.
        const int lidas = k <= 2 ? k - 1 : k;
        // There are ten announcements but nine questions before parts, since the reference table
        // is announced without a question of its own. Stopping at question 2 leaves 1 part, at
        // question 3 already 3, and at question 10 all ten.
        EXPECT_EQ(partes.size(), lidas);
        // This holds for the last question too: with every part read, the run-time fields are
        // still not built.
        EXPECT_EQ(ctx.ContextoRunTime().Campos().Count(), 0);
    }

    // An EAbort raised by a handler is an abort request too.
    struct Caso
    {
        const char *nome;
        std::function<void(TContextoZET &)> prepara;
    };
    const Caso casos[] = {
        {"após ler o perfil", [](TContextoZET &c) {
             // Throws once the profiles are in. Blocks come next in the order, hence profiles
             // present and blocks empty below.
             c.OnAposLerArquivo = [](TTipoArquivo t) {
                 if (t == taPerfil)
                     throw EAbort();
             };
         }},
        {"no acompanhamento", [](TContextoZET &c) {
             // Throws from the progress message that names the blocks, which comes before they are
             // stored, so the outcome is the same as in the other case.
             c.OnMensagemAcompanhamento = [](const QString &m) {
                 if (m.contains(s("blocos.xml")))
                     throw EAbort();
             };
         }},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TContextoZET ctx;
        c.prepara(ctx);
        EXPECT_FALSE(ctx.carregarContexto(test::pastaLayoutXML()));
        EXPECT_EQ(ctx.Erros().Count(), 0) << criticas(ctx).toStdString();
        EXPECT_EQ(ctx.Blocos().Count(), 0);
        EXPECT_GT(ctx.Perfis().Count(), 0);
    }
    TContextoZET so;
    // The short load treats EAbort in the same way: false, and no critique.
    so.OnAposLerArquivo = [](TTipoArquivo) { throw EAbort(); };
    EXPECT_FALSE(so.carregarApenasConfiguracaoXML(test::pastaLayoutXML()));
    EXPECT_EQ(so.Erros().Count(), 0) << criticas(so).toStdString();
}
