/*
 * Starts and ends the program's data module and serves its datasets. The constructor wires
 * three-part chains (query, provider, client dataset) that share one connection; DataModuleCreate
 * then loads the layout, opens the database, checks versions and calls OpenAll, which opens the
 * fixed datasets and builds a chain for each layout table lacking one. Opening the connection runs
 * GenericSqlConnectionBeforeConnect, which creates or upgrades the database file first. Handlers
 * find datasets by name, and a name leads back to its layout table. A module built with a
 * TModuloAdicional skips the guard, the version checks and the settings file.
 */
#include "database/datamodules/dm.h"

#include "database/datamodules/datasets_leiaute.h"
#include "database/processa_sql.h"
#include "database/movimento_pendente.h"
#include "database/restricoes_periodo.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "layout/campo_zet.h"
#include "media/legacy/ger_midia.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_database_file.h"
#include "platform/firebird/fb_error.h"
#include "platform/format/numbers.h"
#include "platform/paths/app_paths.h"
#include "util/ao_sair.h"
#include "util/ini_file.h"
#include "util/messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QRegularExpression>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace tavir {

namespace {
//! The data module whose layout captions the grids.
const TDM *g_donoTitulos = nullptr;
} // namespace


// Points to the program's own module: the constructor sets it when there is no pAdicional, and the
// destructor clears it if it still points to the module being destroyed.
TDM *DM = nullptr;

namespace {
// The program's modules that named their installation folder, each with the one named before.
std::vector<std::pair<const TDM *, QString>> g_instalacaoNomeada;
} // namespace

namespace {
// A static inside a function is built at the first call, so the factory can be registered from
// another file's static initialisation without depending on which file is initialised first.
TDM::TFabricaContextoValidacao &fabricaContextoValidacao()
{
    static TDM::TFabricaContextoValidacao f;
    return f;
}
} // namespace

// Must be called before DataModuleCreate: inicia reads the factory once, while it builds the
// validation context, and a factory set later does not replace that context.
void TDM::setFabricaContextoValidacao(TFabricaContextoValidacao pFabrica) { fabricaContextoValidacao() = std::move(pFabrica); }
// These four stay at their initial values until inicia has passed the version checks and OpenAll;
// an additional module returns before filling them.
int VersaoPrograma = 0;
int ReleasePrograma = 0;
QChar TipoVersaoPrograma;
QString BuildPrograma;

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// The outside libraries, "<name>.so" in the data folder (an update's copy) or the installation
// folder; a library whose file is missing is not installed.
const QString kSufixoBiblioteca = QStringLiteral(".so");
const QString kBibliotecaWS = QStringLiteral("libKestrelWS");
const QString kBibliotecaGNRE = QStringLiteral("libKestrelGNRE");

// Each id, the last one included, is followed by a comma, because registroEhFonteCa searches for
// the id plus a comma. An id added without it would not be found.
const QString kFontesCa = QStringLiteral("0150,8040,E020,E025,E050,E055,E060,E065,E100,E105,E120,E140,E350,E360,E550,E560,"
                                         "H030,8505,8530,8545,8570,8575,8580,8585,8590,");

// Qt can give the executable's path only once an application object exists; without one the path
// is read from the Linux link to the running process's file.
QString executavel()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TPastasPrograma, TTrioDataSet

TPastasPrograma TPastasPrograma::padrao()
{
    TPastasPrograma p;
    p.instalacao = AppPaths::installDir();
    p.dados = AppPaths::userDataDir();
    p.nomePrograma = AppPaths::applicationName();
    return p;
}

// A copy in the data folder wins over the installed file, so an update can replace a file without
// writing to the installation folder. The installation path is returned without a check that the
// file exists; callers that need it test for themselves.
QString TPastasPrograma::leitura(const QString &relativo) const
{
    const QString copia = QDir::cleanPath(dados + QLatin1Char('/') + relativo);
    if (QFileInfo::exists(copia))
        return copia;
    return QDir::cleanPath(instalacao + QLatin1Char('/') + relativo);
}

// The name "Aux" gives sqldsAux, dspAux and cdsAux. The three-letter "cds" prefix matters: OpenAll
// looks for it plus the table's Nome, and tabelaDoDataSet cuts three characters off to get back to
// the table.
TTrioDataSet::TTrioDataSet(const QString &nome)
    : sqlds(QStringLiteral("sqlds") + nome), dsp(QStringLiteral("dsp") + nome), cds(QStringLiteral("cds") + nome)
{
}

// ---------------------------------------------------------------------------------------------
// TDM

TDM::TDM(TDMControleBaseDados &pControle, TPastasPrograma pPastas, std::optional<TModuloAdicional> pAdicional)
    : m_dmControle(pControle), m_pastas(std::move(pPastas)), m_adicional(std::move(pAdicional)),
      m_guarda(QStringLiteral("TAVIR - TAVIR"), m_pastas.pastaTrava.isEmpty() ? m_pastas.dados : m_pastas.pastaTrava)
{
    // Every grid of the program captions a column from the layout when its field has no title.
    g_donoTitulos = this;
    // There is one hook for the whole program and it captures this module, so the module built
    // last gives the captions. g_donoTitulos records who that is, so that the destructor clears
    // the hook only when it is still its own.
    TDataSetTableModel::TituloPadrao() = [this](const QString &pColuna) { return tituloColuna(pColuna); };
    if (!m_adicional) {
        DM = this;
        // Every reader of the installation's files (the state settings, the signer, the outside
        // libraries) finds them in the folder these folders name.
        if (!m_pastas.instalacao.isEmpty())
            g_instalacaoNomeada.push_back({this, AppPaths::defineInstallDir(m_pastas.instalacao)});
    }
    m_gerMidia = criaGerMidia();
    const auto query = [](const char *sql) { return QLatin1String(sql); };
    configuraTrio(Movimento,
                  query("select m.*, i.T551_IND_DT, i.T551_DT_INV, i.T551_NUM_LCTO from MOVIMENTO m left join T551_INVENTARIO i "
                        "On (m.MOVIMENTO = i.T000_MOVIMENTO)"),
                  true, true);
    // Overrides the key-only mode configuraTrio has just set, so it must come after that call. The
    // update's WHERE then also holds the old values of the changed columns, and a row whose same
    // columns were changed meanwhile is not overwritten.
    Movimento.dsp.UpdateMode = TUpdateMode::upWhereChanged;
    configuraTrio(Parametros, query("select * from parametros"), true, true);
    configuraTrio(Contribuinte, query("select * from CONTRIBUINTE"), false, true);
    configuraTrio(Perfil, query("select * from PERFIL where CONTRIBUINTE = :CONTRIBUINTE "), true, true);
    configuraTrio(GerM, query("select * from GERACAO where movimento = :movimento and UF=:UF"), true, true);
    configuraTrio(AssM, query("select * from ASSINATURA where codigo_geracao = :codigo_geracao"), true, true);
    configuraTrio(TraM, query("select * from TRANSMISSAO where codigo_geracao = :codigo_geracao "), true, true);
    configuraTrio(GerMov, query("select * from GERACAO where (movimento = :movimento)"), true, false);
    // configuraTrio has just attached the generic handlers; they are taken off again here, so
    // these lines must stay after it.
    GerMov.cds.AfterPost = nullptr;
    GerMov.cds.AfterDelete = nullptr;
    GerMov.cds.AfterCancel = nullptr;
    GerMov.cds.AfterOpen = nullptr;
    configuraTrio(Mascara,
                  query("select ATUAL, CADMANUAL, CAMPO, CLASSTYPE, DISPLAYFORMAT, EDITFORMAT, EDITMASK, ESPECIAL, ORDEM, "
                        "PRECISAO, TABELA, TAMANHO  from MASCARA"),
                  false, false);
    // The base's work dataset is found by its name too (catalogue entries name it).
    m_componentes.push_back(&cdsWork);
    // These work datasets start without a command, and OpenAll skips a dataset whose command text
    // is empty. Their users set the command before opening them.
    configuraTrio(Work1, QString(), true, false);
    configuraTrio(Aux, QString(), true, false);
    configuraTrio(Aux2, QString(), true, false);
    // The work datasets of the upkeep routines save only when told to.
    for (TTrioDataSet *t : {&Aux, &Aux2}) {
        t->cds.AfterPost = nullptr;
        t->cds.AfterDelete = nullptr;
        t->cds.AfterCancel = nullptr;
        t->cds.AfterOpen = nullptr;
    }
    // Runs last in the constructor, when the chains above and their entries in m_componentes
    // already exist.
    configuraCompartilhados();
}

TDM::~TDM()
{
    if (g_donoTitulos == this) {
        TDataSetTableModel::TituloPadrao() = nullptr;
        g_donoTitulos = nullptr;
    }
    // Releases the contexts and the database control before the handlers are cut. A second run
    // does no harm to the members reset there: the smart pointers are already empty and
    // ControleBaseDados is tested for null.
    DataModuleDestroy();
    // The handlers below capture this module. They are cut before sqlCon.Close, so that closing
    // the connection and its datasets cannot call back into a module being destroyed.
    sqlCon.BeforeConnect = nullptr;
    for (TDataSet *ds : m_componentes) {
        ds->BeforeOpen = nullptr;
        ds->BeforePost = nullptr;
        ds->BeforeDelete = nullptr;
        ds->AfterPost = nullptr;
        ds->AfterDelete = nullptr;
        ds->AfterCancel = nullptr;
        ds->AfterOpen = nullptr;
        ds->AfterScroll = nullptr;
        ds->AfterClose = nullptr;
        ds->BeforeInsert = nullptr;
        ds->OnNewRecord = nullptr;
        ds->OnFilterRecord = nullptr;
    }
    Movimento.dsp.BeforeUpdateRecord = nullptr;
    // m_componentes holds client datasets, not providers, so the providers are reached through
    // this list written by hand. A chain added as a member of the module must be added here too,
    // or its provider keeps a handler that points to this module.
    for (TTrioDataSet *t : {&Movimento, &Parametros, &Contribuinte, &Perfil, &GerM, &AssM, &TraM, &GerMov, &Mascara,
                            &Work1, &Aux, &Aux2, &PerfilGrid, &Contador, &InsSubstituta, &IdentificacaoDM, &Geracao,
                            &Transmissao, &Lote, &Guia, &MotivoRejeicao, &CFOPDiario, &Work2, &AtualizarTabelas})
        t->dsp.OnUpdateError = nullptr;
    for (auto &t : m_leiaute)
        t->dsp.OnUpdateError = nullptr;
    sqlCon.Close();
    if (DM == this)
        DM = nullptr;
    // The installation folder works as a stack: the constructor pushed the folder that was in
    // force before, and it is put back only when this module is on top. An additional module
    // pushed nothing, so it restores nothing.
    if (!g_instalacaoNomeada.empty() && g_instalacaoNomeada.back().first == this) {
        AppPaths::defineInstallDir(g_instalacaoNomeada.back().second);
        g_instalacaoNomeada.pop_back();
    }
}

// Links one chain from the connection to the client dataset and gives it the generic handlers.
// multi lets one update statement reach more than one row; checksum keeps CHECKREG up to date.
// Callers that want other handlers or another update mode change them after this call.
void TDM::configuraTrio(TTrioDataSet &trio, const QString &comando, bool multi, bool checksum)
{
    trio.sqlds.setSQLConnection(&sqlCon);
    trio.dsp.setDataSet(&trio.sqlds);
    trio.dsp.UpdateMode = TUpdateMode::upWhereKeyOnly;
    // poAllowCommandText is needed because the SQL is set on the client dataset, not on the query,
    // and the provider has to accept it from there.
    trio.dsp.Options = poAllowCommandText | poUseQuoteChar | (multi ? TProviderOptions(poAllowMultiRecordUpdates) : 0);
    trio.dsp.OnUpdateError = [this](TDataSetProvider &s, TDataSet &d, const EDatabaseError &e, TUpdateKind k,
                                    TResolverResponse &r) { GenericProviderUpdateError(s, d, e, k, r); };
    trio.cds.setProvider(&trio.dsp);
    trio.cds.setCommandText(comando);
    trio.cds.AfterOpen = [this](TDataSet &d) { GenericDataSetAfterOpen(d); };
    trio.cds.AfterPost = [this](TDataSet &d) { GenericDataSetAfterPost(d); };
    // A deletion goes through the same handler as a post: both leave a pending change in the
    // client dataset.
    trio.cds.AfterDelete = [this](TDataSet &d) { GenericDataSetAfterPost(d); };
    trio.cds.AfterCancel = [this](TDataSet &d) { GenericDataSetAfterCancel(d); };
    // The check value is computed just before the row is stored, so it covers the values being
    // posted. A dataset without a CHECKREG column is left as it is.
    if (checksum)
        trio.cds.BeforePost = [](TDataSet &d) {
            if (TField *f = d.FindField(QStringLiteral("CHECKREG")))
                f->setAsString(calcCheck(d));
        };
    // Registration here makes the dataset reachable by FindComponent, opened by OpenAll and
    // stripped of its handlers by the destructor. The pointer is not owned, so the chain must live
    // as long as the module.
    m_componentes.push_back(&trio.cds);
}

// Returns false in all cases, so that a start step can end with "return fatal(...)". Where the
// caller has no result to return, as in preparaArquivoBanco, ETerminarAplicacao is thrown right
// after it.
bool TDM::fatal(const QString &pTexto)
{
    mensagem(TTipoMensagem::Erro, pTexto);
    m_terminar = true;
    return false;
}

// Returns false when the program must not go on, with m_terminar set and the reason already shown.
// Exceptions of the two types caught below do not leave it.
bool TDM::DataModuleCreate()
{
    m_terminar = false;
    // The guard comes first: a second copy leaves before it touches anything.
    if (!m_adicional && !m_guarda.adquirir()) {
        mensagem(TTipoMensagem::Mensagem, QStringLiteral("Você está tentando iniciar o TAVIR, mas o programa está aberto."));
        m_terminar = true;
        return false;
    }
    // Stands from before the first write to the end of the start, so that a disk-full condition
    // met on the way is known even when the error that arrives here no longer says so.
    const FbDiskFullWatch vigiaDisco;
    if (!m_adicional) {
        // A full data disk is said plainly before the engine or a settings file meets it.
        if (semEspacoNaPastaDeDados(m_pastas.dados))
            return fatal(mensagemSemEspaco());
        // Before anything writes there: what a killed run left of a taxpayer's files.
        limpaTemporarios(m_pastas.dados + QStringLiteral("/Temp"));
    }
    try {
        return inicia();
    } catch (const ETerminarAplicacao &) {
        // The throws in preparaArquivoBanco and GenericSqlConnectionBeforeConnect come after fatal
        // has shown its message, so no second one is shown here.
        m_terminar = true;
        return false;
    } catch (const TavirError &e) {
        // Either sign is enough: the error itself tells of a full disk, or the watch saw one while
        // the error names some consequence of it.
        if (isDiskFullError(e) || vigiaDisco.seen())
            return fatal(mensagemSemEspaco());
        return fatal(e.message());
    }
}

QString TDM::mensagemSemEspaco() const
{
    return QStringLiteral("Não há espaço em disco na pasta de dados \"%1\". Libere espaço no disco e inicie o TAVIR novamente.")
        .arg(QDir::toNativeSeparators(m_pastas.dados));
}

// Tells whether less than 1 MiB is left for an ordinary user. A folder that cannot be queried,
// such as one not created yet on a first run, counts as having space, and the start goes on.
bool TDM::semEspacoNaPastaDeDados(const QString &pPasta)
{
    // Less than this and the start's own writes (the database's pages, the settings) would fail.
    constexpr unsigned long long kMinimo = 1024 * 1024;
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(pPasta).constData(), &st) != 0)
        return false;
    // With blocks of 4096 bytes, 255 free blocks give 1044480 bytes, below the 1048576 required,
    // and the start is refused; 256 blocks give exactly the minimum and pass. The cast makes the
    // product 64 bits wide.
    return static_cast<unsigned long long>(st.f_bavail) * st.f_frsize < kMinimo;
}

// Returns how many files were removed. Subfolders are not entered, and a file that cannot be
// removed is left there and not counted.
int TDM::limpaTemporarios(const QString &pPasta)
{
    const QByteArray nativo = QFile::encodeName(pPasta);
    struct stat st {};
    // lstat does not follow links, so a symbolic link standing in the folder's place is not taken
    // for a directory and nothing behind it is touched. A missing folder ends here too, with 0.
    if (::lstat(nativo.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    // The working files hold a taxpayer's data, so a folder left with wider permissions is
    // narrowed to its owner alone.
    if ((st.st_mode & 0777) != 0700)
        ::chmod(nativo.constData(), 0700);
    // The record files a generation writes there and the hidden partial files of an export
    // (".<name>.<pid>.tmp"): only this running copy may be writing there now.
    static const QRegularExpression parcial(QStringLiteral("^\\..+\\.\\d+\\.tmp$"));
    const QDir pasta(pPasta);
    int removidos = 0;
    // QDir::Hidden is needed because the partial files begin with a dot and would not be listed
    // otherwise.
    for (const QFileInfo &f : pasta.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString nome = f.fileName();
        // Goes: "lote.TXT", as the suffix is compared without case, and ".copia.4321.tmp", which
        // has the leading dot, a name and a number. Stays: "copia.tmp", which has neither dot nor
        // number.
        if ((f.suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0 || parcial.match(nome).hasMatch())
            && QFile::remove(f.filePath()))
            ++removidos;
    }
    return removidos;
}

// The numbered steps depend on one another: the callbacks must be in place before the connection
// opens, the layout must be loaded before the version checks and OpenAll read it, and OpenAll
// needs the open connection. Returns false after a fatal message; errors from below pass up to
// DataModuleCreate.
bool TDM::inicia()
{
    // 1-3
    SiglaSistema = QStringLiteral("TAVIR");
    ExtensaoCapsula = QStringLiteral("tavir");
    AfterPostManutencao = [this](TDataSet &d) { DMAfterPostManutencao(d); };
    AfterDeleteManutencao = [this](TDataSet &d) { DMAfterDeleteManutencao(d); };
    // Hands over the upgrade work before sqlCon.Open, since opening the connection is what runs
    // the upgrade.
    m_dmControle.configura(trabalhoAtualizacoes());
    ControleBaseDados = &m_dmControle.ControleBaseDados;
    ControleBaseDados->OnConfiguraConexao = [this](TControleBaseDados &c, bool &h) { ControleBaseDadosConfiguraConexao(c, h); };
    ControleBaseDados->OnPergunta = [this](const QString &p) { return pergunta(p); };
    // The control works on this module's attachment without owning it; DataModuleDestroy takes the
    // pointer back.
    ControleBaseDados->setConexao(&sqlCon.attachment());
    CancelarOperacaoGNRE = false;
    // Read early because confereVersoes compares these numbers with what the rules require, and
    // the program's version variables are filled from them at the end.
    FileInfo.GetInfo(executavel());

    // 4: the outside libraries' versions
    if (!m_adicional) {
        try {
            DLLws = versaoArquivo(kBibliotecaWS);
            DLLgnre = versaoArquivo(kBibliotecaGNRE);
        } catch (const TavirError &e) {
            return fatal(QStringLiteral("Problema ao verificar arquivos básicos da configuração do sistema.") + QLatin1Char('\r')
                         + e.message());
        }
    }

    // 5: the splash screen shows from here on
    if (OnProgresso)
        OnProgresso(QStringLiteral("Inicializando..."));

    // 7, ahead of 6: the layout, before the database: a rules file that does not load whole ends the start
    // with nothing created or changed.
    DiretorioRegras = (m_adicional && !m_adicional->PastaRegras.isEmpty())
                          ? QDir::cleanPath(m_adicional->PastaRegras) + QLatin1Char('/')
                          : QFileInfo(m_pastas.leitura(QStringLiteral("RegrasValidacao/contexto.rgv"))).absolutePath()
                                + QLatin1Char('/');
    m_contexto = std::make_unique<TContextoZET>();
    // The critiques of a file that fails to load go one by one to the log, while the user gets a
    // single message with the file's path.
    if (!m_contexto->carregarContextoTxt(DiretorioRegras)) {
        QStringList criticas;
        m_contexto->Erros().recuperaCriticas(criticas);
        for (const QString &c : std::as_const(criticas))
            qWarning("%s", qPrintable(c));
        return fatal(QStringLiteral("O arquivo de regras de validação \"%1\" está danificado ou incompleto e não pôde ser "
                                    "carregado.")
                         .arg(QDir::toNativeSeparators(TContextoZET::arquivoContexto(DiretorioRegras)))
                     + kCRLF + QStringLiteral("Reinstale o programa ou o arquivo de regras de validação."));
    }

    // 6: the database, created from the template and upgraded by the connection's BeforeConnect
    sqlCon.Open();
    // A database made before the period constraints gets them, unless its rows already break one.
    for (const QString &nome : garanteRestricoesPeriodo(sqlCon.attachment(), tabelasUmaLinhaPorPeriodo()))
        qWarning("%s", qPrintable(QStringLiteral("Restrição %1 não criada: a base de dados tem linhas que a violam").arg(nome)));
    // A database made before the control of the periods left half written gets its table.
    garanteTabelaMovimentoPendente(sqlCon.attachment());

    // 7-8: the application context
    m_contextoAplicacao = std::make_unique<TContextoAplicacao>(*this);

    // 11-14: versions (another module runs in the program that checked them at its start)
    if (!m_adicional && !confereVersoes())
        return false;

    // 15-17
    m_contexto->DadosAplicacao().PerfilValidacao = QLatin1Char('A');
    PathDados = m_pastas.dados + QStringLiteral("/Dados/");
    // mkpath also succeeds when the folder already exists, so failure here means that it really
    // could not be made.
    if (!QDir().mkpath(PathDados))
        return fatal(QStringLiteral("Não foi possível criar a pasta de dados \"%1\".").arg(PathDados) + kCRLF
                     + QStringLiteral("Verifique se existe permissão para executar este procedimento."));
    TDMGenerico::DataModuleCreate();

    // 18
    if (OnProgresso)
        OnProgresso(QStringLiteral("Carregando contexto..."));

    // 19-21
    // The program's kind of context registers the module's period for the generators: only the
    // program's module makes it.
    const TFabricaContextoValidacao &fabrica = fabricaContextoValidacao();
    // The generic context stands in in three cases: an additional module, no factory registered,
    // or a factory that returned null. ContextoValidacao is therefore not null after this step.
    m_contextoValidacao = fabrica && !m_adicional ? fabrica(*this) : nullptr;
    if (!m_contextoValidacao)
        m_contextoValidacao = std::make_unique<TGenericContextoValidacao>(m_contexto.get());
    m_controleMascara = std::make_unique<TControleMascara>();
    // Plain pointers to objects the unique_ptr members own; DataModuleDestroy sets them to null
    // before it frees those objects.
    ContextoValidacao = m_contextoValidacao.get();
    ControleMascara = m_controleMascara.get();
    OpenAll(false, m_contexto.get());
    // An additional module is ready at this point; the settings file and the program's version
    // variables belong to the program's own module.
    if (m_adicional)
        return true;
    ConstroiArquivoIni();

    // 22-24
    VersaoPrograma = format::strToIntDef(FileInfo.FileMajorVersion(), 0);
    ReleasePrograma = format::strToIntDef(FileInfo.FileMinorVersion(), 0);
    const QString release = FileInfo.FileReleaseVersion();
    // Takes the first character of the release text; an empty text has none to read, so the type
    // stays a null character.
    TipoVersaoPrograma = release.isEmpty() ? QChar() : release.front();
    BuildPrograma = FileInfo.FileBuildVersion();
    // A debug build shows both notices, a pre-release that is not a debug build only this first
    // one.
    if (FileInfo.DebugBuild() || FileInfo.PreRelease())
        mensagem(TTipoMensagem::Aviso, QStringLiteral("Esta não é uma versão final do programa, é apenas uma versão para testes.")
                                           + QStringLiteral("\r\r") + QStringLiteral("Erros devem ser reportados a equipe de desenvolvimento."));
    if (FileInfo.DebugBuild())
        mensagem(TTipoMensagem::Aviso, QStringLiteral("O processo de assinatura está marcado para debug."));
    return true;
}

bool TDM::confereVersoes()
{
    const TDMControleBaseDados &c = m_dmControle;
    if (bibliotecaExiste(kBibliotecaGNRE)) {
        if (!c.ControleDLLGNRE.CompararVersao(DLLgnre))
            return fatal(QStringLiteral("Este executável não suporta esta versão de DLL GNRE.") + kCRLF
                         + QStringLiteral("Versão mínima da DLL GNRE suportada: ") + c.ControleDLLGNRE.versaoMinima() + kCRLF
                         + QStringLiteral("Versão da DLL GNRE atual: ") + DLLgnre);
    } else {
        mensagem(TTipoMensagem::Erro,
                 QStringLiteral("A DLL GNRE não foi encontrada.") + kCRLF + QStringLiteral("Atualize a versão ou reinstale o TAVIR."));
    }
    if (!c.ControleDLLTransmissao.CompararVersao(DLLws))
        return fatal(QStringLiteral("Este executável não suporta esta versão de DLL de transmissão.") + kCRLF
                     + QStringLiteral("Versão mínima da DLL de transmissão suportada: ") + c.ControleDLLTransmissao.versaoMinima()
                     + kCRLF + QStringLiteral("Versão da DLL Transmissao atual: ") + DLLws);
    if (!c.ControleXML.CompararXML(m_contexto->VersaoXML))
        return fatal(QStringLiteral("A versão deste executável não aceita a versão das regras de validação instaladas.") + kCRLF
                     + QStringLiteral("Versão mínima das regras suportada: ") + QString::number(c.ControleXML.VersaoMinima)
                     + QLatin1Char('.') + QString::number(c.ControleXML.ReleaseMinima) + kCRLF
                     + QStringLiteral("Versão das regras: ") + m_contexto->VersaoXML);
    {
        // The rules' minimum is compared as one number. "2.05.10" without its dots is 20510;
        // executable 2.5.9 gives 2 * 10000 + 5 * 100 + 9 = 20509 and is refused, while 2.5.10
        // gives 20510 and passes. The rules must therefore write the second and third parts with
        // two digits.
        QString minima = m_contexto->VersaoMinZetXML;
        minima.remove(QLatin1Char('.'));
        qint64 numero = 0;
        // A minimum that is empty or not a number becomes 0 and so sets no limit.
        if (!format::tryStrToInt64(minima, numero))
            numero = 0;
        const int major = format::strToIntDef(FileInfo.FileMajorVersion(), 0);
        const int minor = format::strToIntDef(FileInfo.FileMinorVersion(), 0);
        const int release = format::strToIntDef(FileInfo.FileReleaseVersion(), 0);
        if (numero > qint64(major) * 10000 + minor * 100 + release)
            return fatal(QStringLiteral("A versão das regras de validação não suporta este executável.") + kCRLF
                         + QStringLiteral("Versão mínima do executável suportado: ") + m_contexto->VersaoMinZetXML + kCRLF
                         + QStringLiteral("Versão do executável: ") + QString::number(major) + QLatin1Char('.')
                         + QString::number(minor) + QLatin1Char('.') + QString::number(release));
    }
    return true;
}

// Undoes inicia in reverse. The public pointers become null before their objects are freed, and
// the validation context goes before m_contexto, whose address it may hold.
void TDM::DataModuleDestroy()
{
    AfterPostManutencao = nullptr;
    AfterDeleteManutencao = nullptr;
    m_contextoAplicacao.reset();
    ContextoValidacao = nullptr;
    m_contextoValidacao.reset();
    ControleMascara = nullptr;
    m_controleMascara.reset();
    m_contexto.reset();
    TDMGenerico::DataModuleDestroy();
    if (ControleBaseDados) {
        ControleBaseDados->OnConfiguraConexao = nullptr;
        ControleBaseDados->OnPergunta = nullptr;
        // The database control belongs to someone else and can outlive this module, so it must not
        // keep the callbacks or the address of this module's attachment.
        ControleBaseDados->setConexao(nullptr);
        ControleBaseDados = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// The database

QString TDM::ArquivoBanco() const
{
    if (m_adicional)
        return m_adicional->ArquivoBanco;
    return m_pastas.dados + QLatin1Char('/') + m_pastas.nomePrograma + QStringLiteral(".fdb");
}

// Returns only when the database file exists; otherwise it has shown a message and throws
// ETerminarAplicacao, which ends the start.
void TDM::preparaArquivoBanco()
{
    const QString banco = ArquivoBanco();
    if (QFileInfo::exists(banco))
        return;
    // Another module's database is made by its owner, never here.
    if (m_adicional) {
        fatal(QStringLiteral("A base de dados \"%1\" não foi encontrada.").arg(banco));
        throw ETerminarAplicacao();
    }
    // The template is looked for through leitura, so one placed in the data folder is used instead
    // of the installed one.
    const QString vazio = m_pastas.leitura(QStringLiteral("Dados/Banco_Vazio.fdb"));
    if (!QFileInfo::exists(vazio)) {
        fatal(QStringLiteral("A base de dados vazia \"%1\" não foi encontrada.").arg(vazio) + kCRLF
              + QStringLiteral("Reinstale o TAVIR."));
        throw ETerminarAplicacao();
    }
    // Nothing is created without the user's consent; a refusal ends the start.
    if (!pergunta(QStringLiteral("A base de dados local \"") + banco + QStringLiteral("\" não existe. ")
                  + QStringLiteral("Deseja criá-la?"))) {
        fatal(QStringLiteral("Base de dados não foi criada"));
        throw ETerminarAplicacao();
    }
    // A copy cut short by a full disk or a crash never stands under the database's name; one
    // made meanwhile by another start is kept.
    bool ok = QDir().mkpath(m_pastas.dados);
    if (ok) {
        try {
            fb_file::copyInPlace(vazio, banco);
        } catch (const EInOutError &) {
            ok = false;
        }
    }
    if (!ok) {
        fatal(QStringLiteral("Não foi possível criar a base de dados \"%1\" a partir da base vazia.").arg(banco) + kCRLF
              + QStringLiteral("Verifique se existe permissão de gravação e espaço livre na pasta \"%1\".").arg(m_pastas.dados));
        throw ETerminarAplicacao();
    }
}

// Runs before the connection opens: names the local database, creates its file if there is none,
// and lets the database control connect and upgrade it. On failure it detaches and throws, so the
// open does not go on with a database left half prepared.
void TDM::GenericSqlConnectionBeforeConnect(TSQLConnection &Sender)
{
    // A connect asked for while this handler is still working returns at once; otherwise the
    // upgrade would start again inside itself.
    if (m_conectando)
        return;
    Sender.CloseDataSets();
    if (Sender.attachment().isConnected())
        Sender.attachment().detach();
    Sender.Name = QFileInfo(executavel()).fileName();
    m_conectando = true;
    // Clears the flag on the exits by exception too. If it stayed set, the next attempt to connect
    // would return above, with nothing prepared.
    AoSair limpa([this] { m_conectando = false; });

    TDadosConexao dados;
    dados.Clear();
    dados.Name = QStringLiteral("Local");
    const QFileInfo banco(ArquivoBanco());
    // For a local database ServerName carries the folder with its final slash and DataBaseName the
    // file: "/dados/base.fdb" is split into "/dados/" and "base.fdb".
    dados.ServerName = banco.absolutePath() + QLatin1Char('/');
    dados.DataBaseName = banco.fileName();
    dados.TipoBanco = TTipoBanco::tbGenerico;
    ControleBaseDados->setDadosConexao(dados);
    SessionName = TProcessaSQL::getTipoBanco(TTipoBanco::tbGenerico);

    // Stands outside the try block below, so its own ETerminarAplicacao goes straight up and its
    // message is not replaced by the one about the upgrade.
    preparaArquivoBanco();
    bool ok = false;
    QString texto;
    try {
        ok = ControleBaseDados->Executar();
        if (!ok) {
            texto = ControleBaseDados->Mensagem();
            if (!ControleBaseDados->Erro().trimmed().isEmpty())
                texto += kCRLF + QStringLiteral("Motivo: ") + ControleBaseDados->Erro();
        }
    } catch (const TavirError &e) {
        // An upgrade item done in code failed: nothing of it is recorded, it runs again next time.
        texto = QStringLiteral("Não foi possível atualizar a base de dados.") + kCRLF + QStringLiteral("Motivo: ") + e.message();
    }
    if (!ok) {
        // The upgrade may have left the attachment connected, so it is closed before the start is
        // ended.
        if (Sender.attachment().isConnected())
            Sender.attachment().detach();
        fatal(texto);
        throw ETerminarAplicacao();
    }
}

// Fills the connection parameters for the local and the Firebird types. For other types it returns
// with pHandled untouched, which leaves them to the caller.
void TDM::ControleBaseDadosConfiguraConexao(TControleBaseDados &Sender, bool &pHandled)
{
    const TDadosConexao &d = Sender.DadosConexao();
    if (d.TipoBanco != TTipoBanco::tbGenerico && d.TipoBanco != TTipoBanco::tbFirebird)
        return;
    FbConnectParams p;
    if (d.TipoBanco == TTipoBanco::tbFirebird) {
        // A server database is named the Firebird way: server "srv" and database "base.fdb" give
        // "srv:base.fdb". It takes the user's own name and password, the local file those kept in
        // CredenciaisLocais.
        p.database = d.ServerName + QLatin1Char(':') + d.DataBaseName;
        p.userName = d.UserName;
        p.password = d.Password;
    } else {
        p.database = d.caminhoLocal();
        p.userName = Sender.CredenciaisLocais.userName;
        p.password = Sender.CredenciaisLocais.password;
    }
    Sender.ParametrosConexao = p;
    pHandled = true;
}

// ---------------------------------------------------------------------------------------------
// Datasets

TDataSet *TDM::FindComponent(const QString &pNome) const
{
    // The handlers look datasets up on every scroll and filtered row: by an index, not a walk.
    if (m_indiceFeito != m_componentes.size()) {
        m_indiceFeito = m_componentes.size();
        m_indiceComponentes.clear();
        for (TDataSet *ds : m_componentes)
            if (!m_indiceComponentes.contains(ds->Name().toUpper()))
                m_indiceComponentes.insert(ds->Name().toUpper(), ds);
    }
    return m_indiceComponentes.value(pNome.toUpper(), nullptr);
}

// Null has two meanings here: there is no such component, or it is not a client dataset.
TClientDataSet *TDM::FindClientDataSet(const QString &pNome) const
{
    return dynamic_cast<TClientDataSet *>(FindComponent(pNome));
}

// Goes from the dataset's name to its layout table by dropping the first three characters, without
// checking that they are "cds". Null before the layout is loaded, for a name of three characters
// or fewer, and when the layout has no such table.
TTabela *TDM::tabelaDoDataSet(const TDataSet &DataSet) const
{
    if (!m_contexto)
        return nullptr;
    const QString nome = DataSet.Name().mid(3, 100);
    return nome.isEmpty() ? nullptr : m_contexto->Tabelas().getTabelaByName(nome);
}

// Finds a column's caption, type and decimals by a map built on the first call for the loaded
// layout. The keys are in capitals, made of Apelido, "_" and Nome, with T101 for an empty Apelido.
// The pointer returned goes into that map, so it must not be kept beyond the layout.
const TDM::TCampoColuna *TDM::campoDoLeiaute(const QString &pColuna) const
{
    if (!m_contexto)
        return nullptr;
    // The address of the layout tells whether the map was built from the one now loaded; another
    // address empties it and fills it again.
    if (m_contextoCampos != m_contexto.get()) {
        m_camposColuna.clear();
        m_contextoCampos = m_contexto.get();
        const TTabelas &tabelas = m_contexto->Tabelas();
        for (int t = 0; t < tabelas.Count(); ++t) {
            const TTabela *tabela = tabelas.getItem(t);
            for (int c = 0; tabela && c < tabela->Count(); ++c) {
                const TCampoZET *campo = tabela->getCampo(c);
                if (!campo)
                    continue;
                const QString nome = (campo->Apelido.isEmpty() ? QStringLiteral("T101") : campo->Apelido) + QLatin1Char('_') + campo->Nome();
                // When two fields give the same column name, the first one in the layout's order
                // keeps the entry.
                if (m_camposColuna.contains(nome.toUpper()))
                    continue;
                // The short description as the critiques show it: after a leading "#", before a "|";
                // one that only repeats the field's name gives way to the long description.
                const auto limpa = [](QString d) {
                    // "# Valor total|detalhe" becomes "Valor total". After the "#" at most 100
                    // characters are kept; a text without it is not cut to length.
                    d = d.trimmed();
                    if (d.startsWith(QLatin1Char('#')))
                        d = d.mid(1, 100);
                    if (const qsizetype barra = d.indexOf(QLatin1Char('|')); barra >= 0)
                        d = d.left(barra);
                    return d.trimmed();
                };
                // Recognises names with an underscore, such as "VL_DOC". A single word such as
                // "SER" does not match, which is why repeteNome exists.
                static const QRegularExpression comoNome(QStringLiteral("^[A-Z0-9]+(_[A-Z0-9]+)+$"));
                // "SER" over SER, "COP" over COP: the field's own name in capitals.
                const auto repeteNome = [campo](const QString &d) {
                    return d == d.toUpper() && d.compare(campo->Nome(), Qt::CaseInsensitive) == 0;
                };
                QString titulo = limpa(campo->DescricaoResumida);
                // The long description takes over only when it says something more than the name.
                // If it does not, a title like "SER" stays, and tituloColuna later turns it into a
                // word.
                if (titulo.isEmpty() || comoNome.match(titulo).hasMatch() || repeteNome(titulo)) {
                    const QString longa = limpa(campo->Descricao);
                    if (!longa.isEmpty() && !repeteNome(longa))
                        titulo = longa;
                }
                // Checked again because the long description may itself be a bare name like
                // "VL_DOC"; no title is better than that one.
                if (comoNome.match(titulo).hasMatch())
                    titulo.clear();
                // The entry is stored even with an empty title, because aplicaLeiauteCampos still
                // needs the type and the decimals.
                m_camposColuna.insert(nome.toUpper(), {titulo, campo->Tipo, campo->Decimal});
            }
        }
    }
    const auto i = m_camposColuna.constFind(pColuna.toUpper());
    return i == m_camposColuna.constEnd() ? nullptr : &i.value();
}

// Tries the sources from the most specific on: the period keys, the increments, the program's own
// captions and then the layout. An empty result means no caption is known, and aplicaLeiauteCampos
// then leaves the label alone.
QString TDM::tituloColuna(const QString &pColuna) const
{
    static const QRegularExpression incremento(QStringLiteral("^T002_\\d+_INCREMENTO$"));
    const QString nome = pColuna.toUpper();
    // The keys every period table carries, outside the layout's fields.
    if (nome == QLatin1String("T000_MOVIMENTO"))
        return QStringLiteral("Movimento");
    if (nome == QLatin1String("T001_SEQUENCIAL"))
        return QStringLiteral("Sequencial");
    // "T002_3_INCREMENTO" gets this caption, whatever its number.
    if (incremento.match(nome).hasMatch())
        return QStringLiteral("Item");
    // The registers' own columns and the columns the program's queries compute.
    static const QHash<QString, QString> proprias = {
        {QStringLiteral("CONTRIBUINTE"), QStringLiteral("Código")},
        {QStringLiteral("FANTASIA"), QStringLiteral("Nome fantasia")},
        {QStringLiteral("NOME"), QStringLiteral("Nome")},
        {QStringLiteral("IM"), QStringLiteral("Inscrição municipal")},
        {QStringLiteral("NIRE"), QStringLiteral("Registro na junta comercial (NIRE)")},
        {QStringLiteral("SUFRAMA"), QStringLiteral("Inscrição na SUFRAMA")},
        {QStringLiteral("IND_PETR"), QStringLiteral("Operação com combustível")},
        {QStringLiteral("IND_IMUN"), QStringLiteral("Imunidade")},
        {QStringLiteral("IND_QAF"), QStringLiteral("Incentivo fiscal")},
        {QStringLiteral("IND_REC"), QStringLiteral("Recolhimento")},
        {QStringLiteral("CFOP_PREP_ECF"), QStringLiteral("CFOP preponderante ECF")},
        {QStringLiteral("CFOP_PREP_NFVC"), QStringLiteral("CFOP preponderante NFVC")},
        {QStringLiteral("CFOP_PREP_BILHETE"), QStringLiteral("CFOP preponderante bilhete")},
        {QStringLiteral("T370_SUB"), QStringLiteral("Subsérie")},
        {QStringLiteral("T370_NUM_DOC_FIN"), QStringLiteral("Núm. doc. final")},
        {QStringLiteral("T502_SER_SUB"), QStringLiteral("Série/Subsérie")}};
    // Comes before the layout, so a caption in this list wins over the layout's for the same
    // column.
    if (const auto p = proprias.constFind(nome); p != proprias.constEnd())
        return *p;
    // A column the layout does not know is tried once more with the T101 prefix, so "UF" is looked
    // up as "T101_UF". Names that begin with T are left out of this second try, as they may
    // already carry a table prefix.
    const TCampoColuna *c = campoDoLeiaute(nome);
    // A column of the registers (CONTRIBUINTE, MOVIMENTO) reads as the period's identification.
    if (!c && !nome.startsWith(QLatin1Char('T')))
        c = campoDoLeiaute(QStringLiteral("T101_") + nome);
    // A layout caption that only repeats the field's name reads as the word it stands for.
    static const QHash<QString, QString> palavras = {
        {QStringLiteral("SER"), QStringLiteral("Série")}, {QStringLiteral("SUB"), QStringLiteral("Subsérie")},
        {QStringLiteral("LFPD"), QStringLiteral("Identificação do leiaute")}, {QStringLiteral("IM"), QStringLiteral("Inscrição municipal")},
        {QStringLiteral("NIRE"), QStringLiteral("Registro na junta comercial (NIRE)")},
        {QStringLiteral("SUFRAMA"), QStringLiteral("Inscrição na SUFRAMA")},
        {QStringLiteral("CRO"), QStringLiteral("Contador de reinício")}, {QStringLiteral("CRZ"), QStringLiteral("Contador de redução Z")}};
    // The word is replaced only when the whole title is in capitals: "SER" reads as "Série", while
    // a title written "Ser" is taken as real text and kept.
    if (c)
        if (const auto p = palavras.constFind(c->Titulo.trimmed().toUpper()); p != palavras.constEnd() && c->Titulo.trimmed() == c->Titulo.trimmed().toUpper())
            return *p;
    return c ? c->Titulo : QString();
}

// Gives an open dataset's fields the layout's captions and number formats. What was set before is
// respected: a label that differs from the field's name stays, and so does a format with enough
// decimals.
void TDM::aplicaLeiauteCampos(TDataSet &DataSet) const
{
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        TField &f = DataSet.Fields(i);
        const QString nome = f.FieldName().toUpper();
        // A label equal to the field's name means that nobody has set one yet.
        if (f.DisplayLabel() == f.FieldName())
            if (const QString t = tituloColuna(nome); !t.isEmpty())
                f.setDisplayLabel(t);
        const TCampoColuna *c = campoDoLeiaute(nome);
        if (!c)
            continue;
        const TFieldType tipo = f.DataType();
        const bool fracionario = tipo == TFieldType::ftCurrency || tipo == TFieldType::ftFMTBcd || tipo == TFieldType::ftBCD ||
                                 tipo == TFieldType::ftFloat;
        // Integer and text columns, fields that are not of type N and those without decimals keep
        // their formats.
        if (!fracionario || c->Tipo != QLatin1Char('N') || c->Decimal <= 0)
            continue;
        // An amount shows its layout decimals, in thousands: "45,10", "1.234,50".
        // A picture with fewer decimals than the layout's (or none) shows the layout's.
        const auto decimais = [](const QString &pFormato) {
            // ",0.00" has 5 characters with the point at position 2, so 5 - 2 - 1 = 2 decimals; a
            // format without a point has 0.
            const qsizetype ponto = pFormato.lastIndexOf(QLatin1Char('.'));
            return ponto < 0 ? 0 : int(pFormato.size() - ponto - 1);
        };
        const QString formato = f.DisplayFormat();
        // For a layout with 2 decimals, ",0.0" is replaced by ",0.00", while ",0.000" is kept
        // because it loses nothing.
        if (formato.isEmpty() || decimais(formato) < c->Decimal)
            f.setDisplayFormat(QStringLiteral(",0.") + QString(c->Decimal, QLatin1Char('0')));
        // Typed without thousands: "45,10".
        if (f.EditFormat().isEmpty() || decimais(f.EditFormat()) < c->Decimal)
            f.setEditFormat(QStringLiteral("0.") + QString(c->Decimal, QLatin1Char('0')));
    }
}

// Must run before the query does, since it changes the parameters the query is opened with.
// Datasets without a layout table, and those opened before the application context exists, keep
// the parameters they were given.
void TDM::cdsGenericoBeforeOpen(TDataSet &DataSet)
{
    TTabela *tabela = tabelaDoDataSet(DataSet);
    auto *cds = dynamic_cast<TClientDataSet *>(&DataSet);
    if (!tabela || !cds || !m_contextoAplicacao)
        return;
    leiaute::fixaPeriodo(cds->Params(), *tabela, m_contextoAplicacao->DadosMovimento().Movimento);
}

// The order matters: configuraTrio sets the command, whose parameters are then typed from the
// table, and the layout's events come last so that the generic handlers do not replace them.
void TDM::criaTrio(TTabela &tabela)
{
    auto trio = std::make_unique<TTrioDataSet>(tabela.Nome);
    TTrioDataSet &t = *trio;
    // The chain is held by pointer, so its address stays the same while m_leiaute grows;
    // m_componentes and the handlers refer to it.
    m_leiaute.push_back(std::move(trio));
    configuraTrio(t, tabela.SelectSQLCommand(), true, false);
    leiaute::tipaParametros(t.cds.Params(), tabela);
    ligaEventosLeiaute(t.cds, tabela);
}

// Opens the registers first, as the later queries take their parameters from the current rows,
// then the remaining datasets, and last builds the layout's. It can be called again: the period's
// queries are reopened with fresh values and existing layout datasets are kept.
void TDM::OpenAll(bool, TContextoZET *pContexto)
{
    cdsMovimento.Open();
    if (!cdsContribuinte.Active())
        cdsContribuinte.Open();
    if (!cdsParametros.Active())
        cdsParametros.Open();
    // Without a period the parameter is null, and since an SQL comparison with null matches no
    // row, the queries below open empty instead of failing.
    const FbValue movimento = cdsMovimento.IsEmpty() ? FbValue() : cdsMovimento.FieldByName(QStringLiteral("MOVIMENTO")).Value();
    // Puts the taxpayers' register on the period's own taxpayer, because the UF for cdsGerM is
    // read from that current row just below.
    if (!cdsMovimento.IsEmpty())
        cdsContribuinte.Locate(QStringLiteral("CONTRIBUINTE"), cdsMovimento.FieldByName(QStringLiteral("CONTRIBUINTE")).Value());
    // Closed first because new parameter values take effect only when the query is opened again.
    cdsGerM.Close();
    cdsGerM.ParamByName(QStringLiteral("movimento")).setValue(movimento);
    cdsGerM.ParamByName(QStringLiteral("UF")).setValue(
        cdsContribuinte.IsEmpty() ? FbValue() : cdsContribuinte.FieldByName(QStringLiteral("UF")).Value());
    cdsGerM.Open();
    // Signature and transmission hang from the generation found above; with no generation the null
    // key opens both of them empty.
    const FbValue geracao = cdsGerM.IsEmpty() ? FbValue() : cdsGerM.FieldByName(QStringLiteral("CODIGO_GERACAO")).Value();
    for (TClientDataSet *ds : {&cdsAssM, &cdsTraM}) {
        ds->Close();
        ds->ParamByName(QStringLiteral("codigo_geracao")).setValue(geracao);
        ds->Open();
    }
    cdsGerMov.Close();
    cdsGerMov.ParamByName(QStringLiteral("movimento")).setValue(movimento);
    cdsGerMov.Open();

    // A copy is walked, because opening a dataset can run handlers, and one that registered
    // another component would invalidate the iteration over m_componentes itself.
    const std::vector<TDataSet *> componentes = m_componentes;
    for (TDataSet *ds : componentes) {
        auto *cds = dynamic_cast<TClientDataSet *>(ds);
        if (!cds || cds->CommandText().isEmpty() || cds->Active())
            continue;
        try {
            cds->Open();
        } catch (const TavirError &e) {
            // A dataset that fails to open is reported by name and the loop goes on, so one bad
            // table does not stop the start.
            mensagem(TTipoMensagem::Mensagem, cds->Name() + QStringLiteral(" Erro:") + e.message());
        }
    }

    if (!pContexto)
        return;
    const TTabelas &tabelas = pContexto->Tabelas();
    // Must come before criaTrio, which builds each SELECT and types its parameters from the
    // tables' columns.
    leiaute::completaCamposControle(tabelas);
    for (int i = 0; i < tabelas.Count(); ++i) {
        TTabela *tabela = tabelas.getItem(i);
        const QString nome = QStringLiteral("cds") + tabela->Nome;
        // A dataset already there, from the constructor or from an earlier call, serves the table
        // and no second one is made. It must be a client dataset, as the handlers use it as one.
        if (TDataSet *existente = FindComponent(nome)) {
            if (!dynamic_cast<TClientDataSet *>(existente))
                throw EDatabaseError(QStringLiteral("Componente \"cds") + tabela->Nome
                                     + QStringLiteral("\" deve ser do tipo TClientDataSet"));
            continue;
        }
        criaTrio(*tabela);
    }
}

void TDM::ExecutarOpenAll()
{
    OpenAll(false, m_contexto.get());
}

// Looks for the id with its comma: "E020" is found as "E020,". An empty id is refused first, since
// the bare comma would match. Callers must give the whole id, because the end of one would match
// as well.
bool TDM::registroEhFonteCa(const QString &pId)
{
    return !pId.isEmpty() && kFontesCa.contains(pId + QLatin1Char(','));
}

// Sets the open period's automatic calculation flag when the table feeds it. The table's first
// record id decides; a table without records, or a dataset without a table, changes nothing.
void TDM::marcaCalculoAutomatico(TDataSet &DataSet)
{
    TTabela *tabela = tabelaDoDataSet(DataSet);
    if (!tabela || tabela->CountReg() == 0 || !m_contextoAplicacao)
        return;
    if (registroEhFonteCa(tabela->getRegistro(0)->Id()))
        m_contextoAplicacao->DadosMovimento().setExecutaCalculoAutomatico(QLatin1Char('S'));
}

void TDM::DMAfterPostManutencao(TDataSet &DataSet)
{
    marcaCalculoAutomatico(DataSet);
}

// A removed row alters the calculated values just as a stored one does, so it sets the same flag.
void TDM::DMAfterDeleteManutencao(TDataSet &DataSet)
{
    marcaCalculoAutomatico(DataSet);
}

// ---------------------------------------------------------------------------------------------
// Outside libraries

QString TDM::arquivoBiblioteca(const QString &pBiblioteca) const
{
    // bibliotecaExiste and versaoArquivo both resolve the file here, so they speak of the same
    // copy, with the data folder's first.
    return m_pastas.leitura(pBiblioteca + kSufixoBiblioteca);
}

bool TDM::bibliotecaExiste(const QString &pBiblioteca) const
{
    return QFileInfo(arquivoBiblioteca(pBiblioteca)).isFile();
}

QString TDM::versaoArquivo(const QString &pBiblioteca) const
{
    // The library's own version note: an update that replaced the library is seen at once.
    const QString arquivo = arquivoBiblioteca(pBiblioteca);
    if (!QFileInfo(arquivo).isFile())
        return QStringLiteral("0.0.0.0");
    const QString versao = VersaoApp(arquivo).trimmed();
    return versao.isEmpty() ? QStringLiteral("1.0.0.0") : versao;
}

// ---------------------------------------------------------------------------------------------
// Settings file

QString TDM::arquivoIni() const
{
    return m_pastas.dados + QLatin1Char('/') + m_pastas.nomePrograma + QStringLiteral(".ini");
}

// Adds the settings that are missing and leaves those present as the user has them, so it can run
// at each start.
void TDM::ConstroiArquivoIni()
{
    TIniFile ini(arquivoIni());
    const QString backup = m_pastas.dados + QStringLiteral("/Backup");
    // A backup folder that cannot be made is reported but does not stop the start, and its path is
    // still written as the default.
    if (!QDir(backup).exists() && !QDir().mkpath(backup))
        mensagem(TTipoMensagem::Confirmacao, QStringLiteral("Não foi possível criar o diretório de backup em:") + kCRLF + backup
                                                 + kCRLF
                                                 + QStringLiteral("Verifique se existe permissão para executar este procedimento."));
    bool mudou = false;
    const auto padrao = [&](const char *secao, const char *chave, const QString &valor) {
        if (ini.ValueExists(QLatin1String(secao), QLatin1String(chave)))
            return;
        // Calls the base class's version to change only the values in memory; the file is written
        // once by UpdateFile, and not at all when nothing was missing.
        ini.MemIniFile::WriteString(QLatin1String(secao), QLatin1String(chave), valor);
        mudou = true;
    };
    padrao("Backup", "DirDadosRestauraCopiaSeguranca", backup);
    padrao("Parametros", "MensagemResolucao", QStringLiteral("S"));
    padrao("Parametros", "GerarArquivoObrigatoriedade", QStringLiteral("N"));
    if (mudou)
        ini.UpdateFile();
}

// Records the UF of origin once: a value already there is not replaced, while a blank one counts
// as missing. The settings file is built first if it does not exist, so that it also gets its
// defaults.
void TDM::AtualizarUFOrigemTavirIni(const QString &UF)
{
    if (!QFileInfo::exists(arquivoIni()))
        ConstroiArquivoIni();
    TIniFile ini(arquivoIni());
    if (ini.ReadString(QStringLiteral("Parametros"), QStringLiteral("UFOrigem"), QString()).trimmed().isEmpty())
        ini.WriteString(QStringLiteral("Parametros"), QStringLiteral("UFOrigem"), UF);
}

// ---------------------------------------------------------------------------------------------

void TControleMascara::abrirFormulario(QObject *Sender, QObject *Owner)
{
    // The maintenance form finds the mask entry of its own catalogue and opens it over its table.
    if (!Sender || !Sender->inherits("tavir::TFrmGenFormMan"))
        throw TavirError(QStringLiteral("Parametro de formulario inválido. Deve ser do tipo TGenForm"));
    QString erro;
    // The form's method is called by name, so this module does not depend on the form's class. The
    // connection must be direct: the call then runs to its end here, and erro holds its answer
    // when it is tested next.
    QMetaObject::invokeMethod(Sender, "abreFormularioMascara", Qt::DirectConnection, Q_RETURN_ARG(QString, erro),
                              Q_ARG(QObject *, Owner));
    if (!erro.isEmpty())
        throw TavirError(erro);
}

} // namespace tavir
