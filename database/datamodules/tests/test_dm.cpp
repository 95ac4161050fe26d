/*
 * Runs the start of the data module again and again in prepared folders and checks what it leaves
 * behind: the returned result, the collected messages, the database file, the settings file and
 * the datasets. A typical case spoils one thing on disk, calls inicia() and compares the message
 * texts word for word or by their beginning. The module stays alive in dm after a start, also a
 * refused one, so its fields can still be read. Messages pile up across starts, so a test that
 * starts several times clears mensagens where it checks them again. The database version is read
 * back only after dm.reset() has let the module go.
 */
#include "database/datamodules/tests/inicio_teste.h"

#include "layout/tabela.h"
#include "platform/errors/errors.h"
#include "util/ini_file.h"
#include "util/string_cipher.h"
#include "platform/paths/app_paths.h"
#include "webservices/configuracao_uf.h"

#include <QDirIterator>

using namespace tavir;
using namespace tavir::test;

namespace {

// Line break inside the expected messages. The comparisons are exact, so a plain \n would not
// match; the one text below that does use \n is the version detail of a too old database.
const QString kCRLF = QStringLiteral("\r\n");

// No file of a half-made database stands in the data folder.
QStringList restosDeCopia(const QString &pasta)
{
    QStringList out;
    // The iterator does not descend into subfolders, so only leftovers directly in pasta count.
    // Hidden files are asked for explicitly because they would otherwise be skipped. The last
    // pattern needs something after the second dot: "x.provisorio.fdb" matches, "x.provisorio"
    // does not. A folder that does not exist gives an empty list.
    QDirIterator it(pasta, {QStringLiteral("*.copiando"), QStringLiteral("*.criando"), QStringLiteral("*.provisorio.*")},
                    QDir::Files | QDir::Hidden);
    while (it.hasNext())
        out.append(it.next());
    return out;
}

} // namespace

TEST_F(Inicio, FirstStartCreatesTheDatabaseFromTheTemplateStampedCurrent)
{
    ASSERT_TRUE(inicia());
    EXPECT_FALSE(dm->TerminarAplicacao());
    EXPECT_TRUE(mensagens.empty()) << (mensagens.empty() ? "" : mensagens.front().second.toStdString());
    EXPECT_TRUE(QFileInfo::exists(banco()));
    EXPECT_TRUE(QFileInfo::exists(pastas.dados + QStringLiteral("/Dados")));
    EXPECT_TRUE(QFileInfo::exists(pastas.dados + QStringLiteral("/Backup")));
    EXPECT_TRUE(restosDeCopia(pastas.dados).isEmpty());
    // The first start asks exactly one question. The list is not cleared before the second start
    // below, so finding one entry there again shows that the second start asked nothing.
    EXPECT_EQ(perguntas.size(), 1);
    EXPECT_EQ(dm->PathDados, pastas.dados + QStringLiteral("/Dados/"));
    EXPECT_EQ(dm->DiretorioRegras, pastas.instalacao + QStringLiteral("/RegrasValidacao/"));
    EXPECT_EQ(dm->Contexto()->DadosAplicacao().PerfilValidacao, QLatin1Char('A'));
    EXPECT_EQ(dm->SiglaSistema, QStringLiteral("TAVIR"));
    EXPECT_EQ(dm->ExtensaoCapsula, QStringLiteral("tavir"));
    EXPECT_EQ(dm->DLLws, QStringLiteral("1.0.1.0"));
    EXPECT_EQ(dm->DLLgnre, QStringLiteral("1.0.0.0"));
    EXPECT_EQ(dm->ContextoAplicacao()->DadosMovimento().Movimento, -1);
    EXPECT_TRUE(dm->cdsMovimento.Active());
    EXPECT_TRUE(dm->cdsContribuinte.Active());
    EXPECT_TRUE(dm->cdsParametros.Active());
    EXPECT_EQ(VersaoPrograma, dm->FileInfo.FileMajorVersion().toInt());
    EXPECT_EQ(BuildPrograma, dm->FileInfo.FileBuildVersion());
    // The module goes first, so what follows is read from the finished file and not through the
    // module's own connection.
    dm.reset();
    EXPECT_EQ(versaoDoBanco(), QStringLiteral("1.13 [0]"));
    // The template's tables came along: the layout's tables are there.
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from T101_IDENTIFICACAO")), QStringList{QStringLiteral("0")});

    // A second start opens the same database and asks nothing.
    ASSERT_TRUE(inicia());
    EXPECT_EQ(perguntas.size(), 1);
}

// A real second process plays the first copy, since the lock has to work between processes. It
// receives the lock's name and the same lock folder that the module under test uses.
TEST_F(Inicio, ASecondCopyIsRefusedWhileTheFirstRunsAndAllowedAfterItWasKilled)
{
    QProcess primeira;
    primeira.start(QStringLiteral(TAVIR_COPIA_COM_TRAVA), {QStringLiteral("TAVIR - TAVIR"), pastas.pastaTrava});
    ASSERT_TRUE(primeira.waitForStarted(10000));
    ASSERT_TRUE(primeira.waitForReadyRead(10000));
    // The helper prints "pronto" once it is ready. Starting the module before that line arrives
    // would be a race: it could get the lock first and the refusal would not happen. Each wait
    // gives up after 10 seconds, so a broken helper fails the test instead of hanging it.
    ASSERT_EQ(QString::fromLatin1(primeira.readLine()).trimmed(), QStringLiteral("pronto"));

    EXPECT_FALSE(inicia());
    EXPECT_TRUE(dm->TerminarAplicacao());
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_EQ(mensagens[0].first, TTipoMensagem::Mensagem);
    EXPECT_EQ(mensagens[0].second, QStringLiteral("Você está tentando iniciar o TAVIR, mas o programa está aberto."));
    // Refused before any database access.
    EXPECT_FALSE(QFileInfo::exists(banco()));
    EXPECT_FALSE(dm->sqlCon.Connected());

    // kill() gives the process no chance to tidy up, so this also shows that a lock left by a dead
    // copy does not block the next start. kill() returns at once; waitForFinished makes sure the
    // process is really gone before the new start.
    primeira.kill();
    ASSERT_TRUE(primeira.waitForFinished(10000));
    mensagens.clear();
    EXPECT_TRUE(inicia());
    EXPECT_TRUE(mensagens.empty());
}

TEST_F(Inicio, OutsideLibraryVersionsDecideTheStart)
{
    const QString gnreVelha = QStringLiteral("Este executável não suporta esta versão de DLL GNRE.") + kCRLF
        + QStringLiteral("Versão mínima da DLL GNRE suportada: 1.0.0.0") + kCRLF + QStringLiteral("Versão da DLL GNRE atual: 0.9.9.9");
    const QString semGnre = QStringLiteral("A DLL GNRE não foi encontrada.") + kCRLF + QStringLiteral("Atualize a versão ou reinstale o TAVIR.");
    const auto ws = [&](const char *versao) {
        return QStringLiteral("Este executável não suporta esta versão de DLL de transmissão.") + kCRLF
            + QStringLiteral("Versão mínima da DLL de transmissão suportada: 1.0.1.0") + kCRLF
            + QStringLiteral("Versão da DLL Transmissao atual: ") + QLatin1String(versao);
    };
    // The versions come from the library files themselves: a list of versions left beside them
    // (as an older installation had) is not read.
    escreveArquivo(pastas.instalacao + QStringLiteral("/Bibliotecas.ini"), "[Versoes]\nlibKestrelWS=0.9.0.0\nlibKestrelGNRE=0.9.0.0\n");
    const std::vector<std::tuple<const char *, const char *, bool, QStringList>> casos = {
        {"1.0.1.0", "0.9.9.9", false, {gnreVelha}},
        {"1.0.1.0", nullptr, true, {semGnre}},
        {nullptr, "1.0.0.0", false, {ws("0.0.0.0")}},
        {nullptr, nullptr, false, {semGnre, ws("0.0.0.0")}},
        {"1.0.0.9", "1.0.0.0", false, {ws("1.0.0.9")}},
        {"1.0.01.0", "2.0.0.0", true, {}},
        // A library without a version counts as 1.0.0.0.
        {"", "", false, {ws("1.0.0.0")}},
    };
    for (const auto &[versaoWs, versaoGnre, esperado, erros] : casos) {
        SCOPED_TRACE(std::string(versaoWs ? versaoWs : "-") + " " + (versaoGnre ? versaoGnre : "-"));
        instalaBibliotecasVersoes(versaoWs, versaoGnre);
        mensagens.clear();
        EXPECT_EQ(inicia(), esperado);
        // The end flag has to be the exact opposite of the result, also in the case that reports
        // an error and still starts.
        EXPECT_EQ(dm->TerminarAplicacao(), !esperado);
        EXPECT_EQ(textos(TTipoMensagem::Erro), erros);
    }
}

// Covers three states of the rules file: absent, present with unusable content, and loadable with
// a version below the minimum. The first two share one message and leave no database; the third is
// refused only after the database has been created.
TEST_F(Inicio, RulesThatAreMissingDamagedOrTooOldEndTheStart)
{
    const QString mensagem = QStringLiteral("A versão deste executável não aceita a versão das regras de validação instaladas.") + kCRLF
        + QStringLiteral("Versão mínima das regras suportada: 3.63") + kCRLF + QStringLiteral("Versão das regras: ");

    // A rules file that does not load is refused before the database is touched.
    const QString arquivo = pastas.instalacao + QStringLiteral("/RegrasValidacao/contexto.rgv");
    // The message shows the path cleaned and with the platform's separators, so the expected text
    // has to go through the same two conversions or it would differ on Windows.
    const QString naoCarrega = QStringLiteral("O arquivo de regras de validação \"%1\" está danificado ou incompleto e não pôde ser carregado.")
                                   .arg(QDir::toNativeSeparators(QDir::cleanPath(arquivo)))
                               + kCRLF + QStringLiteral("Reinstale o programa ou o arquivo de regras de validação.");
    QFile::remove(arquivo);
    EXPECT_FALSE(inicia());
    EXPECT_EQ(textos(TTipoMensagem::Erro), QStringList{naoCarrega});
    EXPECT_FALSE(QFileInfo::exists(banco()));

    // 4096 equal bytes: the file exists and has a size, so this reaches the loading itself and not
    // just a check for existence.
    escreveArquivo(arquivo, QByteArray(4096, '\x7f'));
    mensagens.clear();
    EXPECT_FALSE(inicia());
    EXPECT_EQ(textos(TTipoMensagem::Erro), QStringList{naoCarrega});
    EXPECT_FALSE(QFileInfo::exists(banco()));

    // 3.62 is just under the minimum 3.63, so these rules load and fail on their version alone.
    instalaContexto(contextoVariante({{7, QStringLiteral("3.62")}}));
    mensagens.clear();
    EXPECT_FALSE(inicia());
    EXPECT_EQ(textos(TTipoMensagem::Erro), QStringList{mensagem + QStringLiteral("3.62")});
    // Rules that load but are too old: the database was made whole before their version was checked.
    dm.reset();
    EXPECT_EQ(versaoDoBanco(), QStringLiteral("1.13 [0]"));
}

TEST_F(Inicio, RulesThatNeedANewerExecutableEndTheStart)
{
    instalaContexto(contextoVariante({{9, QStringLiteral("9.99.99")}}));
    EXPECT_FALSE(inicia());
    // The version in the message comes from the module's own file information, so the test keeps
    // working when the program's version changes. Only major, minor and release are shown, each
    // passed through a number, which drops leading zeros: "03" becomes "3".
    const TFileVersionInformation &v = dm->FileInfo;
    EXPECT_EQ(textos(TTipoMensagem::Erro),
              QStringList{QStringLiteral("A versão das regras de validação não suporta este executável.") + kCRLF
                          + QStringLiteral("Versão mínima do executável suportado: 9.99.99") + kCRLF
                          + QStringLiteral("Versão do executável: ") + QString::number(v.FileMajorVersion().toInt())
                          + QLatin1Char('.') + QString::number(v.FileMinorVersion().toInt()) + QLatin1Char('.')
                          + QString::number(v.FileReleaseVersion().toInt())});
}

TEST_F(Inicio, ADatabaseTooOldOrTooNewEndsTheStartAndStaysAsItWas)
{
    // A normal start makes a current database for the cases to alter. The module is then dropped
    // so that the updates below work on a closed database.
    ASSERT_TRUE(inicia());
    dm.reset();
    // Each pair holds the statement that changes the stamped version and the beginning of the
    // expected message. 0 and 99 read as 0.99, below the minimum 1.00; 1 and 14 read as 1.14,
    // above the 1.13 that a fresh database carries. The second text stops at the opening quote, so
    // what follows it is not compared.
    const std::vector<std::pair<QString, QString>> casos = {
        {QStringLiteral("update ControleVersao set Versao = 0, ReleaseVersao = 99"),
         QStringLiteral("Este executável não suporta a versão do banco instalado.") + kCRLF + QStringLiteral("Motivo: ")
             + QStringLiteral("Versão mínima da base suportada: 1.00\nVersão da base: 0.99")},
        {QStringLiteral("update ControleVersao set Versao = 1, ReleaseVersao = 14"),
         QStringLiteral("Este executável está incompatível com a base de dados \"")},
    };
    for (const auto &[sql, inicioMensagem] : casos) {
        SCOPED_TRACE(sql.toStdString());
        executa({sql});
        const QString antes = versaoDoBanco();
        mensagens.clear();
        EXPECT_FALSE(inicia());
        const QStringList erros = textos(TTipoMensagem::Erro);
        // This has to be an ASSERT: with an empty list the next line would read erros[0] out of
        // range.
        ASSERT_EQ(erros.size(), 1);
        EXPECT_TRUE(erros[0].startsWith(inicioMensagem)) << erros[0].toStdString();
        EXPECT_FALSE(dm->sqlCon.Connected());
        dm.reset();
        // The stamp is the same as before the start, so a refused database has been neither
        // upgraded nor restamped.
        EXPECT_EQ(versaoDoBanco(), antes);
    }
}

TEST_F(Inicio, UnusableFoldersAndFilesEndTheStartWithAClearMessage)
{
    // No template to copy.
    QFile::remove(modelo());
    EXPECT_FALSE(inicia());
    EXPECT_EQ(textos(TTipoMensagem::Erro), QStringList{QStringLiteral("A base de dados vazia \"%1\" não foi encontrada.").arg(modelo())
                                                       + kCRLF + QStringLiteral("Reinstale o TAVIR.")});
    EXPECT_FALSE(QFileInfo::exists(banco()));

    // A damaged database is refused and left as it was.
    ASSERT_TRUE(QDir().mkpath(pastas.dados));
    // A fixed pattern that is no database. The whole content is compared at the end, so a start
    // that repaired, replaced or merely touched the header of the file would be noticed.
    const QByteArray estragado(16384, '\x5a');
    escreveArquivo(banco(), estragado);
    mensagens.clear();
    EXPECT_FALSE(inicia());
    const QStringList erros = textos(TTipoMensagem::Erro);
    ASSERT_EQ(erros.size(), 1);
    // Only the fixed beginning is compared; the reason that follows is left open.
    EXPECT_TRUE(erros[0].startsWith(QStringLiteral("Não foi possivel conectar com a base de dados") + kCRLF + QStringLiteral("Motivo: ")))
        << erros[0].toStdString();
    QFile f(banco());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), estragado);
}

TEST_F(Inicio, ADataFolderThatCannotBeWrittenLeavesNoDatabaseBehind)
{
    // A file where the data folder should be: nothing can be made inside it, whoever runs the test.
    escreveArquivo(pastas.dados, "não é uma pasta");
    EXPECT_FALSE(inicia());
    EXPECT_EQ(textos(TTipoMensagem::Erro),
              QStringList{QStringLiteral("Não foi possível criar a base de dados \"%1\" a partir da base vazia.").arg(banco()) + kCRLF
                          + QStringLiteral("Verifique se existe permissão de gravação e espaço livre na pasta \"%1\".").arg(pastas.dados)});
    EXPECT_TRUE(dm->TerminarAplicacao());
    // The obstacle has to go before the second half, which needs a real folder at this path.
    QFile::remove(pastas.dados);

    // A copy that cannot be completed (here the template cannot be read) leaves nothing behind.
    const QString guardado = modelo() + QStringLiteral(".guardado");
    // A folder takes the template's place, so the path exists but cannot be read as a file. That
    // is a different failure from the missing template tested above. The real template is kept
    // under another name so that it can be put back.
    ASSERT_TRUE(QFile::rename(modelo(), guardado));
    ASSERT_TRUE(QDir().mkpath(modelo()));
    mensagens.clear();
    EXPECT_FALSE(inicia());
    EXPECT_EQ(textos(TTipoMensagem::Erro).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(banco()));
    EXPECT_TRUE(restosDeCopia(pastas.dados).isEmpty());
    // Once the obstacle is gone the next start makes the database whole.
    ASSERT_TRUE(QDir().rmdir(modelo()));
    ASSERT_TRUE(QFile::rename(guardado, modelo()));
    mensagens.clear();
    ASSERT_TRUE(inicia());
    dm.reset();
    EXPECT_EQ(versaoDoBanco(), QStringLiteral("1.13 [0]"));
}

TEST_F(Inicio, AnUnreadableSettingsFileEndsTheStart)
{
    ASSERT_TRUE(QDir().mkpath(ini())); // a folder cannot be read as a file
    EXPECT_FALSE(inicia());
    const QStringList erros = textos(TTipoMensagem::Erro);
    ASSERT_EQ(erros.size(), 1);
    EXPECT_TRUE(erros[0].startsWith(QStringLiteral("Não foi possível ler o arquivo \"%1\"").arg(ini()))) << erros[0].toStdString();
}

// For each layout table the module keeps three linked objects: the client dataset reads through
// the provider, the provider through the SQL dataset, and that through the module's connection.
// The test follows this chain for each table, then repeats the building, then reads real rows for
// one period.
TEST_F(Inicio, OpenAllBuildsOneClosedDatasetTrioPerLayoutTable)
{
    ASSERT_TRUE(inicia());
    const TTabelas &tabelas = dm->Contexto()->Tabelas();
    ASSERT_GT(tabelas.Count(), 0);
    // The lists have to be equally long before the loop, because trio i is taken to belong to
    // table i.
    ASSERT_EQ(int(dm->DataSetsLeiaute().size()), tabelas.Count());
    for (int i = 0; i < tabelas.Count(); ++i) {
        TTabela *t = tabelas.getItem(i);
        SCOPED_TRACE(t->Nome.toStdString());
        const TTrioDataSet &trio = *dm->DataSetsLeiaute()[size_t(i)];
        EXPECT_EQ(trio.cds.Name(), QStringLiteral("cds") + t->Nome);
        EXPECT_EQ(trio.dsp.Name, QStringLiteral("dsp") + t->Nome);
        EXPECT_EQ(trio.sqlds.Name(), QStringLiteral("sqlds") + t->Nome);
        // Compares addresses: the lookup by name must hand out the very object held in the trio,
        // not a second dataset with the same name.
        EXPECT_EQ(dm->FindClientDataSet(QStringLiteral("cds") + t->Nome), &trio.cds);
        EXPECT_EQ(trio.cds.CommandText(), t->SelectSQLCommand());
        EXPECT_EQ(trio.cds.Provider(), &trio.dsp);
        EXPECT_EQ(trio.dsp.DataSet(), &trio.sqlds);
        EXPECT_EQ(trio.sqlds.SQLConnection(), &dm->sqlCon);
        EXPECT_FALSE(trio.cds.Active());
        // The pointer is used on the next check, so a missing parameter has to end the test here.
        ASSERT_NE(trio.cds.Params().FindParam(QStringLiteral("T000_MOVIMENTO")), nullptr);
        // The control columns are the table's own fields, numbers without decimals.
        EXPECT_EQ(trio.cds.Params().FindParam(QStringLiteral("T000_MOVIMENTO"))->DataType(), TFieldType::ftInteger);
    }
    // The movement dataset belongs to the module itself and not to a layout table, so the reverse
    // lookup gives null.
    EXPECT_EQ(dm->tabelaDoDataSet(dm->cdsMovimento), nullptr);

    // Running it again (as a restore does) builds nothing twice.
    dm->ExecutarOpenAll();
    EXPECT_EQ(int(dm->DataSetsLeiaute().size()), tabelas.Count());

    // A period table's dataset opens on the open period.
    executa({
        QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, UF) values (1, 'Atacado Sol', 'DF')"),
        QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE) values (7, 1)"),
        QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE) values (8, 1)"),
        QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART) values (7, 1, 'P1')"),
        QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART) values (8, 1, 'P2')"),
    });
    dm->cdsMovimento.Close();
    // Period 8 becomes the open one. Periods 7 and 8 hold one participant each, P1 and P2, so the
    // reopened dataset must show exactly one row, P2. Two rows would mean the period is not
    // filtered, and P1 that the wrong one is used.
    dm->ContextoAplicacao()->DadosMovimento().atualizaDados(8);
    // The name is built from the table's short name: T110_PARTICIPANTE is found as
    // cdsPARTICIPANTE, without the prefix.
    TClientDataSet *participantes = dm->FindClientDataSet(QStringLiteral("cdsPARTICIPANTE"));
    ASSERT_NE(participantes, nullptr);
    // The restore's second run opened it on no period; reopened, it reads the open one.
    participantes->Close();
    participantes->Open();
    ASSERT_EQ(participantes->RecordCount(), 1);
    EXPECT_EQ(participantes->FieldByName(QStringLiteral("T110_COD_PART")).AsString(), QStringLiteral("P2"));
}

TEST_F(Inicio, SettingsDefaultsAreWrittenOnceAndExistingValuesKept)
{
    ASSERT_TRUE(inicia());
    {
        const TIniFile f(ini());
        // Sections and values are compared as ordered lists, so this fixes the order in which
        // defaults are written as well as their content.
        EXPECT_EQ(f.ReadSections(), (QStringList{QStringLiteral("Backup"), QStringLiteral("Parametros")}));
        EXPECT_EQ(f.ReadSectionValues(QStringLiteral("Backup")),
                  QStringList{QStringLiteral("DirDadosRestauraCopiaSeguranca=") + pastas.dados + QStringLiteral("/Backup")});
        EXPECT_EQ(f.ReadSectionValues(QStringLiteral("Parametros")),
                  (QStringList{QStringLiteral("MensagemResolucao=S"), QStringLiteral("GerarArquivoObrigatoriedade=N")}));
    }
    // The user's values stay; a deleted default comes back.
    escreveArquivo(ini(), "[Parametros]\r\nMensagemResolucao=N\r\nUFOrigem=GO\r\n[Proxy]\r\nServidor=proxy.local\r\n");
    // This file lacks the Backup section and one key of Parametros. The start has to add just
    // those, keep the changed "N" and the user's "GO", and leave the Proxy section alone.
    ASSERT_TRUE(inicia());
    {
        const TIniFile f(ini());
        // The fallback passed to ReadString is empty, so a key that is missing cannot pass as its
        // expected value.
        EXPECT_EQ(f.ReadString(QStringLiteral("Parametros"), QStringLiteral("MensagemResolucao"), {}), QStringLiteral("N"));
        EXPECT_EQ(f.ReadString(QStringLiteral("Parametros"), QStringLiteral("UFOrigem"), {}), QStringLiteral("GO"));
        EXPECT_EQ(f.ReadString(QStringLiteral("Parametros"), QStringLiteral("GerarArquivoObrigatoriedade"), {}), QStringLiteral("N"));
        EXPECT_EQ(f.ReadString(QStringLiteral("Proxy"), QStringLiteral("Servidor"), {}), QStringLiteral("proxy.local"));
        EXPECT_EQ(f.ReadString(QStringLiteral("Backup"), QStringLiteral("DirDadosRestauraCopiaSeguranca"), {}),
                  pastas.dados + QStringLiteral("/Backup"));
    }
    // A start with every key present leaves the file untouched.
    const QDateTime gravado = QFileInfo(ini()).lastModified();
    QFile f(ini());
    f.open(QIODevice::ReadOnly);
    const QByteArray antes = f.readAll();
    f.close();
    ASSERT_TRUE(inicia());
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), antes);
    f.close();
    // Equal bytes alone would also result from rewriting the same content; the unchanged
    // modification time shows that the file was not written.
    EXPECT_EQ(QFileInfo(ini()).lastModified(), gravado);

    // UFOrigem is written only while blank; a missing file is built first.
    dm->AtualizarUFOrigemTavirIni(QStringLiteral("BA"));
    EXPECT_EQ(TIniFile(ini()).ReadString(QStringLiteral("Parametros"), QStringLiteral("UFOrigem"), {}), QStringLiteral("GO"));
    QFile::remove(ini());
    // With the file gone, one call has to create the defaults and also set the state. The "S"
    // below comes from the defaults, the "BA" from the argument.
    dm->AtualizarUFOrigemTavirIni(QStringLiteral("BA"));
    const TIniFile novo(ini());
    EXPECT_EQ(novo.ReadString(QStringLiteral("Parametros"), QStringLiteral("UFOrigem"), {}), QStringLiteral("BA"));
    EXPECT_EQ(novo.ReadString(QStringLiteral("Parametros"), QStringLiteral("MensagemResolucao"), {}), QStringLiteral("S"));
}

TEST_F(Inicio, TheHooksMarkThePeriodWhenItsRecordFeedsTheAutomaticCalculations)
{
    TDMControleBaseDados c;
    // The module is only constructed, not started: the record check works without an open
    // database.
    TDM modulo(c, pastas);
    for (const char *id : {"0150", "8040", "E020", "E560", "H030", "8590"})
        EXPECT_TRUE(modulo.registroEhFonteCa(QLatin1String(id))) << id;
    // Near misses. A plain text search in a comma-joined list could accept "", "E02" and "0150,",
    // so only a match of the whole record name is right. "8591" is the neighbour of the accepted
    // "8590".
    for (const char *id : {"", "0000", "E02", "C100", "8591", "0150,"})
        EXPECT_FALSE(modulo.registroEhFonteCa(QLatin1String(id))) << id;
}

TEST_F(Inicio, CopiesInTheDataFolderAreReadBeforeTheInstalledFiles)
{
    ASSERT_TRUE(QDir().mkpath(pastas.dados + QStringLiteral("/RegrasValidacao")));
    // An update left newer library versions and rules in the data folder.
    instalaBibliotecasVersoes("1.0.0.9", "1.0.0.0", pastas.dados);
    EXPECT_FALSE(inicia());
    EXPECT_EQ(dm->DLLws, QStringLiteral("1.0.0.9"));
    // Null for both takes the copies away again, so the remaining starts depend on the rules file
    // alone.
    instalaBibliotecasVersoes(nullptr, nullptr, pastas.dados);

    escreveArquivo(pastas.dados + QStringLiteral("/RegrasValidacao/contexto.rgv"), QByteArray(2048, '\x11'));
    mensagens.clear();
    // A damaged copy in the data folder ends the start; the module does not fall back to the good
    // file of the installation.
    EXPECT_FALSE(inicia());
    EXPECT_EQ(dm->DiretorioRegras, pastas.dados + QStringLiteral("/RegrasValidacao/"));
    EXPECT_EQ(textos(TTipoMensagem::Erro).size(), 1);

    // Only the file is removed and its folder stays. The installed rules are chosen again, so the
    // choice depends on the file and not on the folder.
    QFile::remove(pastas.dados + QStringLiteral("/RegrasValidacao/contexto.rgv"));
    mensagens.clear();
    EXPECT_TRUE(inicia());
    EXPECT_EQ(dm->DiretorioRegras, pastas.instalacao + QStringLiteral("/RegrasValidacao/"));
}

// The readers with no folders of their own (the state settings, the signer, the outside
// libraries) find the installation's files in the folder the program's module names, also when
// it is not the executable's; a copy in the data folder still comes first.
TEST_F(Inicio, LeitoresSemPastasAchamOsArquivosDaInstalacaoDoModulo)
{
    // Kept from before the module exists, to compare with after it is gone. The check that both
    // folders differ matters: if they were the same, the test would pass without proving anything.
    const QString executavel = AppPaths::installDir();
    ASSERT_NE(executavel, pastas.instalacao);
    const QString config = pastas.instalacao + QStringLiteral("/config_uf.ini");
    escreveArquivo(config, "[AL]\r\nMECANISMO_IDENTIFICACAO=C\r\nMECANISMO_TRANSMISSAO=W\r\n");
    cifraArquivo(config);
    escreveArquivo(pastas.instalacao + QLatin1Char('/') + AppPaths::signerName(), "#!/bin/sh\n");
    // A copy here would win over the installation's file and spoil the first half of the test.
    ASSERT_FALSE(QFileInfo::exists(AppPaths::userDataDir() + QStringLiteral("/config_uf.ini")));

    controle = std::make_unique<TDMControleBaseDados>();
    // No start is needed: constructing the module is enough to make its installation folder the
    // one that AppPaths reports.
    dm = std::make_unique<TDM>(*controle, pastas);
    EXPECT_EQ(AppPaths::installDir(), pastas.instalacao);
    std::unique_ptr<TConfiguracaoUF> lida;
    try {
        lida = TConfiguracaoUF::ObterConfiguracaoUf(QStringLiteral("AL"));
    } catch (const TavirError &e) {
        // Turns the exception into a failure that shows its text; the ASSERT that follows then
        // stops the test before the empty pointer is used.
        ADD_FAILURE() << e.message().toStdString();
    }
    ASSERT_TRUE(lida);
    EXPECT_EQ(lida->MecanismoIdentificacao, QStringLiteral("C"));
    EXPECT_EQ(AppPaths::readPath(AppPaths::signerName()), pastas.instalacao + QLatin1Char('/') + AppPaths::signerName());

    // A module over another database names no folder of its own.
    {
        TPastasPrograma outras = pastas;
        outras.instalacao = raiz + QStringLiteral("/outra_instalacao");
        outras.pastaTrava = raiz + QStringLiteral("/outra_trava");
        // Naming another database file is what marks this module as an additional one. The folder
        // is checked while it lives and again after the block, because its destruction must not
        // reset what the first module set.
        TModuloAdicional adicional;
        adicional.ArquivoBanco = raiz + QStringLiteral("/outro.fdb");
        TDMControleBaseDados outroControle;
        TDM outro(outroControle, outras, adicional);
        EXPECT_EQ(AppPaths::installDir(), pastas.instalacao);
    }
    EXPECT_EQ(AppPaths::installDir(), pastas.instalacao);

    // The data folder's copy (an update placed it) comes first.
    const QString copia = AppPaths::userDataDir() + QStringLiteral("/config_uf.ini");
    escreveArquivo(copia, "[AL]\r\nMECANISMO_IDENTIFICACAO=L\r\n");
    cifraArquivo(copia);
    EXPECT_EQ(TConfiguracaoUF::ObterConfiguracaoUf(QStringLiteral("AL"))->MecanismoIdentificacao, QStringLiteral("L"));
    // The copy has to go, or the last check would find it and not throw.
    QFile::remove(copia);

    // Once the module is gone the executable's folder is the installation again.
    dm.reset();
    EXPECT_EQ(AppPaths::installDir(), executavel);
    // The installation folder is the executable's again and the copy is deleted, so the reader
    // finds no settings for the state and throws.
    EXPECT_THROW(TConfiguracaoUF::ObterConfiguracaoUf(QStringLiteral("AL")), TavirError);
}
