/*
 * Exercises the layout context as an object in memory, without loading any layout files. Most
 * tests fill it from a sample layout or from preencheConfiguracao, run one operation such as
 * Clear, Assign or notificaMensagem, and check which values changed and which survived. Clear and
 * Assign each treat some members apart, so their tests name the exceptions one by one. The rest
 * covers the log file, the critique list and the lookups of blocks and profiles. Files are written
 * to temporary or scratch folders, and the default log may already hold lines when a test begins.
 */
#include "layout/contexto_zet.h"

#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/criticas_contexto.h"
#include "layout/matriz_ordem_zet.h"
#include "layout/perfil.h"
#include "layout/registro_zet.h"
#include "layout/tests/layout_exemplo.h"
#include "platform/paths/app_paths.h"
#include "platform/text/win1252.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// Reads raw bytes so that the encoding and the line ends can be compared. A file that cannot be
// opened gives an empty array, the same as an empty file.
QByteArray leBytes(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives the settings values that differ from those of a new context, so that a member forgotten by
// Clear or Assign shows up. ValidacaoEmMemoria is not set here; the tests that need it choose its
// value themselves.
void preencheConfiguracao(TContextoZET &c)
{
    c.MaxQtdErr = 500;
    c.ArquivoValidar = s("validar.txt");
    c.ArquivoErro = s("erro.txt");
    c.ArquivoLog = s("log.txt");
    c.CaminhoAplicacao = s("/opt/tavir");
    c.FlagLog = s("Y");
    c.LinkXML = s("/opt/tavir/xml");
    c.VersaoValidador = s("2.0.1.0");
    c.QtdLista = 50;
    c.FlagRef = s("S");
    c.CamRef = s("tabelas.xml");
    c.DataIncio = 45292;
    c.FlagAtualizarXML = s("N");
    c.VersaoXML = s("3.95");
    c.CaminhoLocalXML = s("xmllocal");
    c.VersaoMinZetXML = s("5.0.0");
    c.VersaoMinPrumoXML = s("2.1.0");
    c.IdLayout = s("EFD");
    c.VersaoLayout = s("017");
    c.DescricaoLayout = s("Escrituração Fiscal Digital");
    c.SeparadorLayout = s("|");
    c.DadosAplicacao().TipoValidacao = QLatin1Char('E');
    c.DadosAplicacao().PerfilValidacao = QLatin1Char('A');
    c.DadosAplicacao().Obrigatoriedade = QLatin1Char('F');
    c.DadosAplicacao().ExecutandoCalculosAutomaticos = true;
    c.DadosAplicacao().ExecutandoMigracao = true;
    c.DadosAplicacao().ExportarCamposVirtuais = true;
    c.ExpressoesTraduzidas = true;
    c.ArquivoSendoValidado = s("registro");
}

} // namespace

TEST(ContextoZET, CreatedEmptyWithTheApplicationDefaults)
{
    TContextoZET c;
    EXPECT_TRUE(c.ValidacaoEmMemoria);
    EXPECT_EQ(c.MaxQtdErr, 0);
    EXPECT_EQ(c.DadosAplicacao().TipoValidacao, QLatin1Char('V'));
    EXPECT_EQ(c.DadosAplicacao().Obrigatoriedade, QLatin1Char('D'));
    EXPECT_EQ(c.DadosAplicacao().PerfilValidacao, QLatin1Char('f'));
    EXPECT_FALSE(c.DadosAplicacao().ExportarCamposVirtuais);
    EXPECT_EQ(c.Registros().Count(), 0);
    EXPECT_EQ(c.Campos().Count(), 0);
    EXPECT_EQ(c.Erros().Count(), 0);
    // The collections point back to the context that owns them.
    EXPECT_EQ(c.Registros().ContextoZET(), &c);
    EXPECT_EQ(c.Campos().ContextoZET(), &c);
    EXPECT_TRUE(c.VersaoXML.isEmpty());
}

// Clear is neither a full reset nor a return to the constructor's state: one handler is dropped
// and the other kept, and the layout's id and version stay while its description and separator are
// emptied.
TEST(ContextoZET, ClearKeepsTheLayoutIdentityAndTheFlags)
{
    TContextoZET c;
    test::montaLayoutExemplo(c);
    preencheConfiguracao(c);
    c.erroConfiguracao(ccArquivo, s("falha"));
    c.OnMensagemAcompanhamento = [](const QString &) {};
    c.OnAposLerArquivo = [](TTipoArquivo) {};
    // A new context has true here, so false afterwards proves that Clear left the flag alone.
    c.ValidacaoEmMemoria = false;
    c.Clear();

    EXPECT_EQ(c.Registros().Count(), 0);
    EXPECT_EQ(c.Campos().Count(), 0);
    EXPECT_EQ(c.Blocos().Count(), 0);
    EXPECT_EQ(c.Perfis().Count(), 0);
    EXPECT_EQ(c.MatrizOrdemRegistros().Count(), 0);
    EXPECT_EQ(c.Erros().Count(), 0);
    EXPECT_FALSE(c.OnMensagemAcompanhamento);
    EXPECT_EQ(c.MaxQtdErr, 0);
    EXPECT_EQ(c.QtdLista, 0);
    // The constructor sets 'V', 'f' and 'D', but Clear leaves null characters, so code that runs
    // after Clear must set these again.
    EXPECT_TRUE(c.DadosAplicacao().TipoValidacao.isNull());
    EXPECT_TRUE(c.DadosAplicacao().PerfilValidacao.isNull());
    EXPECT_TRUE(c.DadosAplicacao().Obrigatoriedade.isNull());
    EXPECT_GT(c.DataIncio, 45292); // now
    for (const QString *t : {&c.ArquivoValidar, &c.ArquivoErro, &c.ArquivoLog, &c.CaminhoAplicacao, &c.FlagLog,
                             &c.LinkXML, &c.FlagRef, &c.CamRef, &c.FlagAtualizarXML, &c.VersaoValidador,
                             &c.VersaoMinZetXML, &c.VersaoMinPrumoXML, &c.VersaoXML, &c.CaminhoLocalXML,
                             &c.SeparadorLayout, &c.DescricaoLayout})
        EXPECT_TRUE(t->isEmpty());

    EXPECT_EQ(c.IdLayout, s("EFD"));
    EXPECT_EQ(c.VersaoLayout, s("017"));
    EXPECT_EQ(c.ArquivoSendoValidado, s("registro"));
    EXPECT_TRUE(c.ExpressoesTraduzidas);
    EXPECT_FALSE(c.ValidacaoEmMemoria);
    EXPECT_TRUE(c.OnAposLerArquivo);
    EXPECT_TRUE(c.DadosAplicacao().ExecutandoCalculosAutomaticos);
    EXPECT_TRUE(c.DadosAplicacao().ExportarCamposVirtuais);
}

TEST(ContextoZET, AssignMakesAnIndependentCopy)
{
    TContextoZET fonte;
    test::montaLayoutExemplo(fonte);
    fonte.MatrizOrdemRegistros().constroiMatriz(fonte.Registros());
    preencheConfiguracao(fonte);
    fonte.erroConfiguracao(ccExpressao, s("expressão inválida"));
    int chamadas = 0;
    fonte.OnMensagemAcompanhamento = [&chamadas](const QString &) { ++chamadas; };

    TContextoZET copia;
    // The source keeps the default true, so the two contexts differ and an unwanted copy of this
    // flag would be seen.
    copia.ValidacaoEmMemoria = false;
    copia.Assign(fonte);
    EXPECT_EQ(test::descreveContexto(copia).toStdString(), test::descreveContexto(fonte).toStdString());
    EXPECT_EQ(copia.MatrizOrdemRegistros().Chaves(), fonte.MatrizOrdemRegistros().Chaves());
    EXPECT_EQ(copia.Erros().Count(ccExpressao), 1);
    // Walks the text settings through pointers to members, so a new QString setting has to be
    // added to this list to be covered.
    for (auto campo : {&TContextoZET::ArquivoValidar, &TContextoZET::ArquivoErro, &TContextoZET::ArquivoLog,
                       &TContextoZET::CaminhoAplicacao, &TContextoZET::FlagLog, &TContextoZET::LinkXML,
                       &TContextoZET::FlagRef, &TContextoZET::CamRef, &TContextoZET::FlagAtualizarXML,
                       &TContextoZET::VersaoValidador, &TContextoZET::VersaoMinZetXML, &TContextoZET::VersaoMinPrumoXML,
                       &TContextoZET::VersaoXML, &TContextoZET::CaminhoLocalXML, &TContextoZET::SeparadorLayout,
                       &TContextoZET::DescricaoLayout, &TContextoZET::IdLayout, &TContextoZET::VersaoLayout})
        EXPECT_EQ(copia.*campo, fonte.*campo);
    EXPECT_EQ(copia.MaxQtdErr, 500);
    EXPECT_EQ(copia.QtdLista, 50);
    EXPECT_EQ(copia.DataIncio, 45292);
    EXPECT_TRUE(copia.ExpressoesTraduzidas);
    EXPECT_EQ(copia.DadosAplicacao().TipoValidacao, QLatin1Char('E'));
    EXPECT_EQ(copia.DadosAplicacao().Obrigatoriedade, QLatin1Char('F'));
    EXPECT_TRUE(copia.DadosAplicacao().ExecutandoCalculosAutomaticos);
    EXPECT_FALSE(copia.DadosAplicacao().ExecutandoMigracao); // not copied
    EXPECT_FALSE(copia.ValidacaoEmMemoria);                  // the copy keeps its own
    // The handler was copied along with the settings, so a message sent to the copy reaches the
    // counter of the source. As FlagLog "Y" came across too, the message is also logged.
    copia.notificaMensagem(s("x"));
    EXPECT_EQ(chamadas, 1);

    // Changes the source after the copy: the record and the field of the copy must be objects of
    // their own, still found under the old name VL_DOC.
    fonte.Registros().getById(s("C100"))->Descricao = s("alterada");
    fonte.Campos().getCampoByName(s("C100"), s("VL_DOC"))->setNome(s("VL_TOTAL"));
    EXPECT_EQ(copia.Registros().getById(s("C100"))->Descricao.left(11), s("Nota Fiscal"));
    EXPECT_NE(copia.Campos().getCampoByName(s("C100"), s("VL_DOC")), nullptr);
}

TEST(ContextoZET, LogAppendsLinesAndIgnoresFailures)
{
    TContextoZET c;
    c.ArquivoLog = test::tempDir() + s("/contexto.log");
    c.Log(s("primeira linha"));
    c.Log(s("configuração"));
    // Each line ends in CR LF and is stored in Windows-1252, so the 12 letters of "configuração"
    // take 12 bytes, plus 2 for the line end.
    EXPECT_EQ(leBytes(c.ArquivoLog), QByteArray("primeira linha\r\n") + text::toWin1252(s("configuração\r\n")));

    // The log does not create missing folders; the line is lost and the caller notices nothing.
    c.ArquivoLog = test::tempDir() + s("/pasta/que/nao/existe/log.txt");
    EXPECT_NO_THROW(c.Log(s("perdida")));
    EXPECT_FALSE(QFile::exists(c.ArquivoLog));

    // Without a name the log goes to the private scratch folder.
    c.ArquivoLog.clear();
    c.Log(s("padrão"));
    EXPECT_EQ(TContextoZET::arquivoLogPadrao(), AppPaths::privateScratchDir() + s("/log.txt"));
    // Only the end is compared, because this default file may hold lines from other contexts.
    EXPECT_TRUE(leBytes(TContextoZET::arquivoLogPadrao()).endsWith(text::toWin1252(s("padrão\r\n"))));
}

// The handler gets all three messages, but the file gets only the last: the flag must be exactly
// "Y", and a small "y" counts as off.
TEST(ContextoZET, NotifyLogsOnlyWithTheFlagAndCallsTheHandler)
{
    TContextoZET c;
    c.ArquivoLog = test::tempDir() + s("/notifica.log");
    QStringList recebidas;
    c.OnMensagemAcompanhamento = [&recebidas](const QString &m) { recebidas << m; };
    c.notificaMensagem(s("sem log"));
    c.FlagLog = s("y");
    c.notificaMensagem(s("ainda sem log"));
    c.FlagLog = s("Y");
    c.notificaMensagem(s("> Fim do Processo de Configuração"));
    EXPECT_EQ(recebidas.size(), 3);
    EXPECT_EQ(leBytes(c.ArquivoLog), text::toWin1252(s("> Fim do Processo de Configuração\r\n")));
    c.OnMensagemAcompanhamento = nullptr;
    // Calling an empty std::function would throw, so notificaMensagem has to test the handler
    // first.
    EXPECT_NO_THROW(c.notificaMensagem(s("ninguém ouve")));
}

// The presence of the file is the whole signal; an empty one is enough. It is removed at the end
// because a leftover would make the first check fail on a later run in the same folder.
TEST(ContextoZET, DevelopmentMarker)
{
    EXPECT_FALSE(TContextoZET::ambienteDesenvolvimento());
    QFile marcador(TContextoZET::arquivoDesenvolvimento());
    ASSERT_TRUE(marcador.open(QIODevice::WriteOnly));
    marcador.close();
    EXPECT_TRUE(TContextoZET::ambienteDesenvolvimento());
    EXPECT_TRUE(TContextoZET::arquivoDesenvolvimento().startsWith(AppPaths::privateScratchDir()));
    QFile::remove(TContextoZET::arquivoDesenvolvimento());
}

TEST(ContextoZET, ConfigurationCritiquesCarryThePartBeingRead)
{
    TContextoZET c;
    // The part name is stored when the critique is raised, so clearing it afterwards does not
    // change the two critiques already made.
    c.ArquivoSendoValidado = s("campo");
    c.erroConfiguracao(ccArquivo, s("a"));
    c.erroConfiguracao(ccArquivo, s("b"));
    c.ArquivoSendoValidado.clear();
    for (const char *m : {"x", "y", "z"})
        c.erroConfiguracao(ccExpressao, s(m));
    const TCriticasContexto &e = c.Erros();
    EXPECT_EQ(e.Count(ccExpressao), 3);
    EXPECT_EQ(e.Count(ccArquivo), 2);
    EXPECT_EQ(e.Count(ccTodos), 5);
    EXPECT_EQ(e.getItem(0)->Arquivo, s("campo"));
    EXPECT_EQ(e.getItem(0)->Tipo, ccArquivo);
    // An index outside the list gives null at either end, so callers can probe without checking
    // Count.
    EXPECT_EQ(e.getItem(5), nullptr);
    EXPECT_EQ(e.getItem(-1), nullptr);
    QStringList linhas{s("velha")};
    e.recuperaCriticas(linhas);
    // The old content of the list is replaced, not extended. A critique raised with no part being
    // read keeps the separator, as in ": x".
    EXPECT_EQ(linhas, (QStringList{s("campo: a"), s("campo: b"), s(": x"), s(": y"), s(": z")}));

    TCriticasContexto copia;
    copia.addCritica(ccArquivo, s("antiga"), QString());
    // Replaces the critique already held: the count by type is 2, not 3.
    copia.assign(e);
    EXPECT_EQ(copia.Count(ccExpressao), 3);
    EXPECT_EQ(copia.Count(ccArquivo), 2);
    copia.Clear();
    EXPECT_EQ(copia.Count(ccExpressao), 0);
    EXPECT_EQ(copia.Count(ccTodos), 0);
    EXPECT_EQ(copia.LimiteExibicao, 10000);
}

TEST(ContextoZET, BlocksAndProfilesIgnoreLetterCase)
{
    TContextoZET c;
    test::montaLayoutExemplo(c);
    TBlocos &b = c.Blocos();
    EXPECT_EQ(b.getBlocoByName(s("c"))->Id(), s("BC"));
    EXPECT_EQ(b.getBlocoById(s("b9"))->Nome(), s("9"));
    EXPECT_EQ(b.getBlocoById(s("B1")), nullptr);
    // Positions start at 0, so the third block answers 2.
    EXPECT_EQ(b.getBlocoOrdemByName(s("9")), 2);
    EXPECT_EQ(b.getBlocoOrdemByName(s("0")), 0);
    EXPECT_EQ(b.getBlocoOrdemByName(s("Z")), 0); // the same answer as for the first block
    EXPECT_EQ(b.getBlocoByName(s("Z")), nullptr);
    EXPECT_EQ(b.getItem(3), nullptr);
    // A rename is seen by the next lookup at once, so no name index may be left stale.
    b.getItem(0)->setNome(s("ZERO"));
    EXPECT_EQ(b.getBlocoByName(s("zero"))->Id(), s("B0"));
    // add() returns the position of the new block, 3 after the existing 0 to 2, not the new count.
    EXPECT_EQ(b.add(), 3);
    EXPECT_EQ(b.getItem(3)->Importar, s("N"));

    TPerfis &p = c.Perfis();
    EXPECT_EQ(p.getPerfilById(s("b"), s("p"))->Sigla, s("PB"));
    EXPECT_EQ(p.getPerfilById(s("B"), s("X")), nullptr);
    // The type is compared as a whole, so "PP" does not match a profile of type 'P'.
    EXPECT_EQ(p.getPerfilById(s("B"), s("PP")), nullptr);
    EXPECT_EQ(p.getItem(-1), nullptr);
    p.getItem(2)->setTipo_Perfil(QLatin1Char('S'));
    EXPECT_EQ(p.getPerfilById(s("C"), s("s"))->Id(), s("C"));
    EXPECT_EQ(p.getPerfilById(s("C"), s("P")), nullptr);

    TContextoZET copia;
    copia.Assign(c);
    EXPECT_EQ(copia.Blocos().getBlocoByName(s("ZERO"))->Descricao, b.getItem(0)->Descricao);
    EXPECT_EQ(copia.Perfis().getPerfilById(s("C"), s("S"))->Descricao, p.getItem(2)->Descricao);
}
