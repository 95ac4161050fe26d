#pragma once

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/dm_controle_base_dados.h"
#include "database/datamodules/dm_generico.h"
#include "platform/instance/app_copies.h"
#include "platform/ui/botoes_dialogo.h"
#include "util/file_version_information.h"

#include <QChar>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavir {

class TContextoZET;
class TRegistroZET;
class TTabela;
class TTabelaAutoIncremento;
namespace midia {
class TGerMidia;
}

//! Where the program's files are for one start: the installation folder (read only), the data
//! folder (the user's, writable), the program's name (which names the database and the settings)
//! and the folder of the single-instance lock.
struct TPastasPrograma
{
    //! The installation folder, without a trailing "/".
    QString instalacao;
    //! The data folder, without a trailing "/".
    QString dados;
    //! The application's name: the database is nome + ".fdb", the settings nome + ".ini".
    QString nomePrograma = QStringLiteral("TAVIR");
    //! The folder of the single-instance lock; the data folder, the database's own, when empty, so
    //! that one database has one running program whatever the temporary folder.
    QString pastaTrava;

    //! The folders of the running program (AppPaths).
    static TPastasPrograma padrao();
    //! A file the program only reads: the data folder's copy when there is one, else the
    //! installation folder's.
    QString leitura(const QString &relativo) const;
};

//! A client dataset with the provider and the SQL dataset behind it, on the main connection.
struct TTrioDataSet
{
    //! Names "sqlds" + nome, "dsp" + nome and "cds" + nome.
    explicit TTrioDataSet(const QString &nome);
    TSQLDataSet sqlds;
    TDataSetProvider dsp;
    TClientDataSet cds;
};

//! A data module besides the program's own, over another database file of the program's schema
//! (a migration's temporary database). It does not become DM, takes no single-instance guard,
//! makes its validation context of the base kind, writes no settings and leaves the checks of
//! the outside libraries' and the executable's versions to the program's module.
struct TModuloAdicional
{
    //! The database file; it must exist, and is brought up to date as the program's is.
    QString ArquivoBanco;
    //! The folder of the layout context (contexto.rgv); empty: the one the folders give.
    QString PastaRegras;
};

//! The program's main data module: the start-up (single-instance guard, database, layout, version
//! checks, layout-table datasets, settings file), the shared datasets, the loaded layout and the
//! application context with the open period. A start-up that must end the program says so in
//! TerminarAplicacao; nothing here ends the process.
class TDM : public TDMGenerico
{
public:
    //! Over the database-control module (not owned) and the program's folders. Sets DM.
    explicit TDM(TDMControleBaseDados &pControle, TPastasPrograma pPastas = TPastasPrograma::padrao(),
                 std::optional<TModuloAdicional> pAdicional = std::nullopt);
    ~TDM() override;

    //! The start-up sequence; true when the program may go on. False: the message was shown and
    //! TerminarAplicacao is set (the caller ends the program with exit code 0).
    bool DataModuleCreate();
    //! Whether the disk of the folder has too little room for a start (under 1 MiB free).
    static bool semEspacoNaPastaDeDados(const QString &pPasta);
    //! Makes the folder of an operation's temporary files private (mode 0700) and removes what a
    //! killed run left there: record files (".txt") and an export's hidden partial files. The
    //! number removed.
    static int limpaTemporarios(const QString &pPasta);
    //! Clears the hooks and frees the context objects; detaches the database control.
    void DataModuleDestroy();

    //! Makes the single validation context of the data-entry forms at start-up, once the layout
    //! and the application context are loaded.
    using TFabricaContextoValidacao = std::function<std::unique_ptr<TGenericContextoValidacao>(TDM &pDM)>;
    //! The program sets the working one before its start-up; none: the base, which prepares
    //! nothing.
    static void setFabricaContextoValidacao(TFabricaContextoValidacao pFabrica);

    //! BeforeConnect of sqlCon: the local database, prepared and brought up to date.
    void GenericSqlConnectionBeforeConnect(TSQLConnection &Sender) override;
    //! The database control's connection configuration.
    void ControleBaseDadosConfiguraConexao(TControleBaseDados &Sender, bool &pHandled);
    //! Opens the period datasets and builds the datasets of the layout's tables.
    void OpenAll(bool pAbrirTudo, TContextoZET *pContexto);
    //! OpenAll(false, Contexto).
    void ExecutarOpenAll();
    //! True when a change of the record makes the automatic calculations run again.
    bool registroEhFonteCa(const QString &pId) override;
    //! Marks the open period's automatic calculations pending when the dataset's record is a
    //! source of them.
    void DMAfterPostManutencao(TDataSet &DataSet);
    //! The same after a delete.
    void DMAfterDeleteManutencao(TDataSet &DataSet);

    //! The version of an outside library read from the library file itself (its version note):
    //! "0.0.0.0" when it is missing, "1.0.0.0" when it carries no version.
    QString versaoArquivo(const QString &pBiblioteca) const;
    //! True when the outside library's file is installed.
    bool bibliotecaExiste(const QString &pBiblioteca) const;
    //! The file of an outside library: "<name>.so", the data folder's copy when there is one.
    QString arquivoBiblioteca(const QString &pBiblioteca) const;

    // --- Media, capsule, version and dialog operations ------------------------------------------
    //! The media component of the older transmission media (owned).
    midia::TGerMidia &GerMidia() const noexcept { return *m_gerMidia; }
    //! Reads the older media set named by the path (a file in the media's folder): the set is
    //! unpacked in a private folder and only "REMESSA.TXT", and "REMESSA.IND" when pManterIndice,
    //! are put into the media's folder. Fills the certificate serial and signature hash of the
    //! first "|AS_DOC" line, the first "|9995" line, and the media component's CtrlReg from the
    //! set's "Remessa.Ctl". Raises when the set cannot be read.
    void ExtraiArquivoGermidia(const QString &pArquivo, QString &pSerial, QString &pLinha, bool pManterIndice, QString &pHash);
    //! Unpacks a RUX capsule (zip under the traditional cipher, password of the setting
    //! "SenhaCapsulaRUX") into pPasta (empty: the program's Temp/CapRUX), emptied first when
    //! pApagarPasta; pArquivo is the first "*.tavir" file unpacked. Raises "Erro desconhecido ao
    //! ajustar zip." followed by the cause.
    void ExtrairCapsulaTAVIR(const QString &pCapsula, const QString &pPasta, QString &pArquivo, bool pApagarPasta);
    //! Characters 7 to 10 and 1 to 6 of the checksum text's value in decimal, ten digits.
    static QString GerarReciboPeloCRC(const QString &pCRC);
    static QString GerarProtocoloPeloCRC(const QString &pCRC);
    //! The four parts of a file's version joined by "."; empty when the file carries none.
    static QString VersaoApp(const QString &pArquivo);
    //! A file's version: "0.0.0.0" when it is missing, "1.0.0.0" when it carries none.
    static QString versaoArquivoCaminho(const QString &pArquivo);
    //! The running program's version as 99.99.99.999.
    static QString getVersaoFormatada();
    //! A version text as 99.99.99.999; digits without "." are read as 9.9.9.99. Raises "Não foi
    //! possível formatar a versão! Verifique se a versão do sistema é valida.".
    static QString formataVersao(const QString &pVersao);
    //! The pieces between the separators, empty ones included, and the rest when not empty.
    static QStringList Explode(const QString &pTexto, const QString &pSeparador);

    //! Shows a message dialog with a check box; the hook draws it and says whether the box was
    //! ticked. Without a hook (headless runs) the default button answers, the box left clear.
    using TMensagemCheckEvent = std::function<int(const TPedidoDialogoCheck &pPedido, bool &pMarcado)>;
    TMensagemCheckEvent OnMensagemCheck;
    //! The dialog; when the check box was shown and ticked, pCallback is called with true.
    //! pPortugues is not used. Returns the modal result.
    int MessageDlgCheck(const QString &pMensagem, TTipoDialogo pTipo, const std::function<void(bool)> &pCallback,
                        const QString &pTextoCheck, bool pMostraCheck, bool pPortugues, int pBotaoPadrao, int pIndiceAjuda,
                        TBotoesDialogo pBotoes);

    //! Ensures the backup folder and writes the missing defaults of the settings file.
    void ConstroiArquivoIni();
    //! Stores the UF as [Parametros] UFOrigem unless a value is already there.
    void AtualizarUFOrigemTavirIni(const QString &UF);
    //! The settings file: data folder + nome + ".ini".
    QString arquivoIni() const;

    //! Upgrade work done in code (1.03, 1.11, 1.12, 1.13).
    void ExcluiDadosG610(int m);
    void update_CheckReg();
    void AtualizarPerfilIndicadorSTDA(int m);
    void AtualizarPerfilIndicadorSTDASemMov();
    void AtualizarIND_GEF(int m, const QString &pComMovimento, QChar pObrigatoriedade);
    static int CalcularIND_GEF(const QString &pComMovimento, QChar pObrigatoriedade);
    //! The eight-character checksum of the dataset's current row.
    static QString calcCheck(const TDataSet &DataSet);

    //! The key generator of the database control.
    TTabelaAutoIncremento &GeradorChaves();
    //! When above 0, the number a new period row takes instead of drawing one (an import draws
    //! it beforehand together with the period's incomplete mark).
    int MovimentoReservado = 0;
    //! The open period's number (Movimento of the application context), -1 when none.
    int MovimentoAberto() const;

    // --- Entry-header totals -------------------------------------------------------------------
    //! E020: splits the note's ISS value (all its split values with pRateioTotal) over the
    //! detail rows by accounting value, the last row taking the remainder, and with pRateioTotal
    //! sums the detail bases and taxes into the header (in edit). Nothing on a blocked period.
    void CalcularE020(TClientDataSet &pCdsPrincipal, TClientDataSet *pCdsFilho, bool RateioTotal);
    //! E050: the header's COP from the first detail's CFOP; exempt and other values split over
    //! the details, the last taking the remainder.
    void CalcularE050(TClientDataSet &pCdsPrincipal, TClientDataSet &pCdsFilho);
    //! E060: the gross and net totals of the Z reduction from its counters, and the base, tax and
    //! substitution totals from its details.
    void CalcularE060(TClientDataSet &pCdsPrincipal, TClientDataSet &pCdsFilho);
    //! E100: operation indicator 0, the COP of the first detail's CFOP, and ISS, substitution,
    //! exempt and other values split over the details, the last taking the remainder.
    void CalcularE100(TClientDataSet &pCdsPrincipal, TClientDataSet &pCdsFilho);
    //! The CFOP lookup list (fields CFOP and COP) of the lookup data module (not owned), or null.
    TDataSet *mdtCFOP = nullptr;
    //! The NCM lookup list (key CODIGOALFA) of the lookup data module (not owned), or null.
    TDataSet *mdtNCM = nullptr;

    // --- Substitute states, GIEF/STDA and incentive tables ---------------------------------------
    //! Rebuilds the substitute inscriptions of an unblocked period (-1: the open one) from the
    //! taxpayer's and the GIEF/STDA skeleton rows, in one transaction.
    void ImportarDadosUFsSubstitutas(int m);
    //! The per-state totals of the substitution rows into TA02_GIEFSTDASTTOTALUF.
    void AtualizaG621(int m);
    //! The fuel substitution totals of an unblocked period.
    void AtualizarDadosG620(int m);
    //! Deletes the period's rows of every table of the records under G020 and 8001.
    void ExcluirGIAF(const TContextoZET &pContexto, int m);
    //! IND_ALT "N" in the three incentive apuração tables; an error is shown, not raised, unless
    //! pRelanca (a caller whose own transaction must not keep the rest of its write).
    void DesbloquearGIAF(int m, bool pRelanca = false);
    //! Clears IND_ALT of the incentive apuração tables of the form code (0: all) in the open period.
    bool AjustaTabelasCaldrimCA(double pCodigoForm);

    // --- Period maintenance -----------------------------------------------------------------------
    //! Progress of a long operation: position and maximum.
    using TProgressoEvent = std::function<void(int pPosicao, int pMaximo)>;
    //! The transmission mechanism letter of a state's configuration ("W", "T"...); filled by the
    //! state settings. Without it no state transmits by any mechanism.
    std::function<QString(const QString &pUF)> MecanismoTransmissaoUF;
    //! Realigns the key counters of period m with its rows; an error ends it silently.
    void update_autoIncremento(int m);
    //! Raises pCodigo by 100 while a row of the counter's period already uses it.
    void validaIncremento(int &pCodigo, const QString &pContador, bool pFormatado, const QString &pCampo);
    //! Block-C documents of temporary foreign participants take the registered participant of
    //! the matching block-E note; the temporary participants go.
    void AjustarParticipanteEX(int m, const TProgressoEvent &pProgresso = {});
    //! Clears the CPF of the period's identification and of its taxpayer unless pBloqueado.
    void update_CPF_TAVIR(int m, int pContribuinte, bool pBloqueado);
    //! True when the open period has a transmitted generation.
    bool VerificarDadosTransmissao();
    //! Marks the automatic calculations of every period not blocked as pending.
    bool ExecCATodosMovimentos();
    //! True when the IE is one digit repeated as many times as the state's IE length.
    static bool IEFake(const QString &pIE, const QString &pUF);
    //! The length of a state inscription of the state; 0 for an unknown state.
    static int TamMaxIE(const QString &pUF);
    //! True when a state of the open period transmits through the mechanism of that letter.
    bool TemTransmViaWS(const QString &pMecanismo);
    //! A period's data folder: data folder + "/Dados/" + number + "_" + yyyy + mm of its fiscal
    //! period (MMYYYY), or of its last day when the fiscal period is not a month, or the number
    //! alone when it has neither. Every place that makes, uses or deletes the folder names it here.
    QString PastaDoMovimento(int pMovimento, const QString &pPeriodoFiscal, QDate pDataFinal = {}) const;
    //! The data folder of the current row of the period dataset.
    QString DefinirCaminhoDadosDoMovimento();
    //! The month of the start date in the end date's year, from its first to its last day.
    static void AjustaDataPerfil(QDate &pInicio, QDate &pFim);

    // --- Datasets of the layout's tables ------------------------------------------------------
    //! Appends the table's dataset and its descendants' (pre-order).
    void ListarDataSetsTabela(std::vector<TDataSet *> &pLista, TTabela *pTabela) const;
    //! Saves the table's tree in one transaction (joining an open one).
    bool GravarDataSetsTabela(TTabela *pTabela);
    //! Drops the pending changes of the table's tree; false for no table.
    bool CancelarDataSetsTabela(TTabela *pTabela);
    //! A posted child row: saved through its parent when the parent is an apuração record.
    void GravarRegistroPai(TTabela *pTabela);
    //! The first of B400, E300, E500, 8200, 8500 that the table's parent maps, or null.
    TRegistroZET *RegistroApuracaoPai(TTabela *pTabela) const;
    //! Closes every layout dataset and binds its handlers again.
    void fecharDataSetsAtoCotepe();
    //! Switches filtering off on every client dataset of the module.
    void retiraFiltroDataSets();
    //! The period tables' datasets other modules keep (the maintenance and query modules).
    leiaute::TDataSetsDoPeriodo &DataSetsDoPeriodo() noexcept { return m_dataSetsDoPeriodo; }
    //! Closes every dataset of a period table, this module's and the registered ones: called when
    //! a period is opened or closed, so that each opens again for the period then open.
    void fechaDataSetsDoPeriodo();

    void cdsGenericoNewRecord(TDataSet &DataSet);
    void cdsGenericoAfterScroll(TDataSet &DataSet);
    void cdsGenericoFilterRecord(TDataSet &DataSet, bool &Accept);
    void cdsGenericoBeforeInsert(TDataSet &DataSet);
    void cdsGenericoAfterClose(TDataSet &DataSet);
    void GenericDataSetAfterPost(TDataSet &DataSet) override;
    void GenericDataSetAfterCancel(TDataSet &DataSet) override;
    void GenericDataSetAfterOpen(TDataSet &DataSet) override;
    //! A CFOP typed into an integer CFOP field: stored only when it is a number of at most four
    //! positions that the CFOP lookup list holds; otherwise a message says why and the field stays.
    void cdsCFOPSetText(TField &Sender, const QString &Text);

    // --- Shared datasets ----------------------------------------------------------------------
    void cdsMovimentoNewRecord(TDataSet &DataSet);
    void cdsMovimentoAfterScroll(TDataSet &DataSet);
    void cdsContribuinteNewRecord(TDataSet &DataSet);
    void cdsContribuinteAfterPost(TDataSet &DataSet);
    void cdsContribuinteAfterCancel(TDataSet &DataSet);
    void cdsContribuinteAfterScroll(TDataSet &DataSet);
    void cdsPerfilNewRecord(TDataSet &DataSet);
    void cdsContadorNewRecord(TDataSet &DataSet);
    void cdsGerMNewRecord(TDataSet &DataSet);
    void cdsGerMAfterScroll(TDataSet &DataSet);
    void cdsAssMNewRecord(TDataSet &DataSet);
    void cdsTraMNewRecord(TDataSet &DataSet);
    void cdsLoteNewRecord(TDataSet &DataSet);
    void cdsGuiaNewRecord(TDataSet &DataSet);
    void cdsCFOPDiarioBeforeOpen(TDataSet &DataSet);

    //! True when every examined row of the open period still carries the checksum of its values.
    bool VerificaCheckReg(bool testaGerM);

    //! The component of that name (fixed or built per layout table), or null.
    TDataSet *FindComponent(const QString &pNome) const;
    //! The client dataset of that name, or null.
    TClientDataSet *FindClientDataSet(const QString &pNome) const;
    //! The module's datasets, in creation order.
    const std::vector<TDataSet *> &Componentes() const noexcept { return m_componentes; }
    //! The layout table of a dataset: its name from the fourth character on; null when none.
    TTabela *tabelaDoDataSet(const TDataSet &DataSet) const;
    //! What the layout says of a column (T370_VL_BC_ICMS): its caption, kind and decimals.
    struct TCampoColuna
    {
        QString Titulo;   //!< the short description without its "#" and "|" parts
        QChar Tipo;       //!< "N" number, "D" date, any other text
        int Decimal = 0;  //!< decimals of a number
    };
    //! The layout's field behind a column name of any of its tables; null when none.
    const TCampoColuna *campoDoLeiaute(const QString &pColuna) const;
    //! The caption of a column: the layout's for its field (the identification's for a register's
    //! column), a name for the period keys; empty when there is none.
    QString tituloColuna(const QString &pColuna) const;
    //! Captions and amount formats of the layout given to a dataset's fields that have none of
    //! their own: every grid and editor over them reads the field's caption and its decimals.
    void aplicaLeiauteCampos(TDataSet &DataSet) const;
    //! The datasets built for the layout's tables, in table order.
    const std::vector<std::unique_ptr<TTrioDataSet>> &DataSetsLeiaute() const noexcept { return m_leiaute; }

    //! The layout context (owned; null before start-up).
    TContextoZET *Contexto() const noexcept { return m_contexto.get(); }
    //! The application context (owned; null before start-up).
    TContextoAplicacao *ContextoAplicacao() const noexcept { return m_contextoAplicacao.get(); }
    //! Called whenever the open period changes: opened, closed, or its snapshot read again (a
    //! lock, a generation). May be called off the window's thread; the window queues its refresh.
private:
    mutable int m_avisosSuspensos = 0;
    mutable bool m_avisoPendente = false;

public:
    std::function<void()> AoMudarMovimentoAberto;
    //! Tells AoMudarMovimentoAberto (once, at its end, while a TAvisoMovimentoSuspenso lives).
    void avisaMudancaMovimentoAberto() const
    {
        if (m_avisosSuspensos > 0) {
            m_avisoPendente = true;
            return;
        }
        if (AoMudarMovimentoAberto)
            AoMudarMovimentoAberto();
    }
    //! While a piece of work opens and closes a period on its own (an import builds its period),
    //! the window keeps showing the state before it: the changes are told once, when it ends.
    class TAvisoMovimentoSuspenso
    {
    public:
        explicit TAvisoMovimentoSuspenso(const TDM &pDM) : m_dm(pDM) { ++m_dm.m_avisosSuspensos; }
        ~TAvisoMovimentoSuspenso()
        {
            if (--m_dm.m_avisosSuspensos == 0 && m_dm.m_avisoPendente) {
                m_dm.m_avisoPendente = false;
                m_dm.avisaMudancaMovimentoAberto();
            }
        }
        TAvisoMovimentoSuspenso(const TAvisoMovimentoSuspenso &) = delete;
        TAvisoMovimentoSuspenso &operator=(const TAvisoMovimentoSuspenso &) = delete;

    private:
        const TDM &m_dm;
    };
    //! The folder of the layout context, with a trailing "/".
    QString DiretorioRegras;
    //! The record file chosen for validation.
    QString ArquivoValidar;
    //! The capsule chosen for validation.
    QString CapsulaValidar;
    //! The period data folder: data folder + "/Dados/".
    QString PathDados;
    //! The running executable's version.
    TFileVersionInformation FileInfo;
    //! Version texts of the transmission and GNRE libraries.
    QString DLLws;
    QString DLLgnre;
    //! Set by the GNRE forms to stop a batch.
    bool CancelarOperacaoGNRE = false;
    //! True while the period dataset's AfterScroll handler runs.
    bool FlgNaoFazerDatachangeMovimento = false;
    //! Substitute UFs of the period (nothing fills it).
    std::vector<QString> UFsDoMov;
    //! Shared state other subsystems set and read; the module only holds it.
    QString PathDados2, PathDownload, ruf;
    int RelTotPag = 0, RelPaginaAtual = 0, mudancasloc = 0;
    bool FlagDividirRel = false, FlagRelatorioCriado = false, FlagDividirGIAM = false, FlagRelatorioVazio = false,
         ExecucaoMigracao = false, FlgGerandoMidia = false, FlgTeveAtualizacao = false, parou = false,
         validarIND_QAF = false, TemDados = false, AtualizandoMarcadoresMovimento = false;
    QDate dataIni, dataFim;
    FbValue dataantes;
    TDataSet::TDataSetNotifyEvent fAfterScroll;
    //! The progress of the start-up for the splash screen: "Inicializando..." once the copy is
    //! the only one and before the database opens, "Carregando contexto..." later.
    std::function<void(const QString &pTexto)> OnProgresso;
    //! The database-control module.
    TDMControleBaseDados &DMControleBaseDados() noexcept { return m_dmControle; }
    //! The program's folders.
    const TPastasPrograma &Pastas() const noexcept { return m_pastas; }
    //! True for a module besides the program's (TModuloAdicional).
    bool Adicional() const noexcept { return m_adicional.has_value(); }
    //! The database file the module connects to.
    QString ArquivoBanco() const;

    //! Shared datasets.
    TTrioDataSet Movimento{QStringLiteral("Movimento")};
    TTrioDataSet Parametros{QStringLiteral("Parametros")};
    TTrioDataSet Contribuinte{QStringLiteral("Contribuinte")};
    TTrioDataSet Perfil{QStringLiteral("Perfil")};
    TTrioDataSet GerM{QStringLiteral("GerM")};
    TTrioDataSet AssM{QStringLiteral("AssM")};
    TTrioDataSet TraM{QStringLiteral("TraM")};
    TTrioDataSet GerMov{QStringLiteral("GerMov")};
    TTrioDataSet Mascara{QStringLiteral("Mascara")};
    TTrioDataSet Work1{QStringLiteral("Work1")};
    TTrioDataSet Aux{QStringLiteral("Aux")};
    TTrioDataSet Aux2{QStringLiteral("Aux2")};
    TTrioDataSet PerfilGrid{QStringLiteral("PerfilGrid")};
    TTrioDataSet Contador{QStringLiteral("Contador")};
    TTrioDataSet InsSubstituta{QStringLiteral("InsSubstituta")};
    TTrioDataSet IdentificacaoDM{QStringLiteral("IdentificacaoDM")};
    TTrioDataSet Geracao{QStringLiteral("Geracao")};
    TTrioDataSet Transmissao{QStringLiteral("Transmissao")};
    TTrioDataSet Lote{QStringLiteral("Lote")};
    TTrioDataSet Guia{QStringLiteral("Guia")};
    TTrioDataSet MotivoRejeicao{QStringLiteral("MotivoRejeicao")};
    TTrioDataSet CFOPDiario{QStringLiteral("CFOPDiario")};
    TTrioDataSet Work2{QStringLiteral("Work2")};
    TTrioDataSet AtualizarTabelas{QStringLiteral("AtualizarTabelas")};
    //! The named dataset of the forms that edit no table (it holds no fields).
    TClientDataSet cdsGerarArqTXT{QStringLiteral("cdsGerarArqTXT")};

    TClientDataSet &cdsMovimento = Movimento.cds;
    TClientDataSet &cdsParametros = Parametros.cds;
    TClientDataSet &cdsContribuinte = Contribuinte.cds;
    TClientDataSet &cdsPerfil = Perfil.cds;
    TClientDataSet &cdsGerM = GerM.cds;
    TClientDataSet &cdsAssM = AssM.cds;
    TClientDataSet &cdsTraM = TraM.cds;
    TClientDataSet &cdsGerMov = GerMov.cds;
    TClientDataSet &cdsPerfilGrid = PerfilGrid.cds;
    TClientDataSet &cdsContador = Contador.cds;
    TClientDataSet &cdsInsSubstituta = InsSubstituta.cds;
    TClientDataSet &cdsIdentificacaoDM = IdentificacaoDM.cds;
    TClientDataSet &cdsGeracao = Geracao.cds;
    TClientDataSet &cdsTransmissao = Transmissao.cds;
    TClientDataSet &cdsLote = Lote.cds;
    TClientDataSet &cdsGuia = Guia.cds;
    TClientDataSet &cdsMotivoRejeicao = MotivoRejeicao.cds;
    TClientDataSet &cdsCFOPDiario = CFOPDiario.cds;

private:
    bool inicia();
    bool confereVersoes();
    bool fatal(const QString &pTexto);
    //! "Não há espaço em disco na pasta de dados …".
    QString mensagemSemEspaco() const;
    void preparaArquivoBanco();
    void configuraTrio(TTrioDataSet &trio, const QString &comando, bool multi, bool checksum);
    void criaTrio(TTabela &tabela);
    void ligaEventosLeiaute(TClientDataSet &cds, const TTabela &tabela);
    void configuraCompartilhados();
    void abrePorParametro(TClientDataSet &cds, const QString &parametro, const FbValue &valor);
    void reabreGerM(const FbValue &movimento, const FbValue &uf);
    bool confere(const TDataSet &DataSet) const;
    void cdsGenericoBeforeOpen(TDataSet &DataSet);
    void marcaCalculoAutomatico(TDataSet &DataSet);
    SchemaUpgradeWork trabalhoAtualizacoes();
    void reabre(TClientDataSet &cds);

    TDMControleBaseDados &m_dmControle;
    TPastasPrograma m_pastas;
    std::optional<TModuloAdicional> m_adicional;
    TAppCopies m_guarda;
    std::unique_ptr<TContextoZET> m_contexto;
    //! campoDoLeiaute's index by column name, of the context it was built from.
    mutable QHash<QString, TCampoColuna> m_camposColuna;
    mutable const TContextoZET *m_contextoCampos = nullptr;
    std::unique_ptr<TContextoAplicacao> m_contextoAplicacao;
    std::unique_ptr<TGenericContextoValidacao> m_contextoValidacao;
    std::unique_ptr<TGenericControleMascara> m_controleMascara;
    std::vector<TDataSet *> m_componentes;
    mutable QHash<QString, TDataSet *> m_indiceComponentes;
    mutable size_t m_indiceFeito = 0;
    std::vector<std::unique_ptr<TTrioDataSet>> m_leiaute;
    leiaute::TDataSetsDoPeriodo m_dataSetsDoPeriodo;
    std::unique_ptr<midia::TGerMidia> m_gerMidia;
    static std::unique_ptr<midia::TGerMidia> criaGerMidia();
};

//! Opens the field-mask form of a maintenance form: the mask entry of the form's catalogue,
//! filtered on the form's table.
class TControleMascara : public TGenericControleMascara
{
public:
    //! Raises "Parametro de formulario inválido. Deve ser do tipo TGenForm" unless Sender is a
    //! maintenance form, and the form's error when it cannot open the entry.
    void abrirFormulario(QObject *Sender, QObject *Owner) override;
};

//! The one main data module of the program, or null.
extern TDM *DM;

//! The executable's version, set at the end of start-up: major, minor, the first character of the
//! release part and the build part.
extern int VersaoPrograma;
extern int ReleasePrograma;
extern QChar TipoVersaoPrograma;
extern QString BuildPrograma;

} // namespace tavir
