#pragma once

// Backups of fiscal periods: one .bkp archive a period, a zip archive holding, as the program's
// dataset files, every row that hangs on the period, which this or another installation restores.
// A backup reads the period as it is stored, in one read-only snapshot, and changes nothing in
// the database; each table is written straight into its archive entry, so memory does not grow
// with the period.

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tavir {

class TDM;

//! Who and what an archive holds, as the restore window shows it.
struct TIdentificacaoCopia
{
    QString CNPJ, NomeEmpresarial, InscEstadual, InscMunicipal;
    QDate DataInicial, DataFinal;
    int Versao = 0, Release = 0;
};

//! One entry of a backup archive: its name and the query of its rows. `Parametros` names the
//! values the query takes (":M" the period, ":C" its taxpayer, ":P" the counters' prefix, ":PF"
//! the fiscal period as MMYYYY).
struct TEntradaCopia
{
    QString Nome;
    QString Tabela;
    QString Sql;
};

//! The sentences of a backup and of a restore the system stopped.
const QString &copiaInterrompida();
const QString &restauracaoInterrompida();

class TDMCopiaSeguranca
{
public:
    //! Progress of a backup or restore: the step's text and the bar's range and position.
    using TAcompanhaBackup =
        std::function<void(TDMCopiaSeguranca &Sender, const QString &etapa, int min, int max, int progresso)>;

    //! Over the program's main data module (not owned), which outlives it.
    explicit TDMCopiaSeguranca(TDM &pDM);
    ~TDMCopiaSeguranca();
    TDMCopiaSeguranca(const TDMCopiaSeguranca &) = delete;
    TDMCopiaSeguranca &operator=(const TDMCopiaSeguranca &) = delete;

    //! The program's instance, which the program block makes after the main data module (null
    //! until then, and in the tests that make their own).
    static TDMCopiaSeguranca *Instancia();
    static void defineInstancia(TDMCopiaSeguranca *pCopia);
    //! Gives back the taxpayer key a restore that did not end (killed, a power cut) reserved and
    //! never used; called at the start, after the pending periods went. True when it was given back.
    static bool devolveReservaDeRestauracaoInterrompida(TDM &pDM);

    TAcompanhaBackup OnAcompanhaBackup;
    //! The clock of the archives' names; the system clock when empty.
    std::function<QDateTime()> Relogio;
    //! Asks a yes/no question (caption "Confirmação"); the main data module's question when empty.
    std::function<bool(const QString &pPergunta)> Pergunta;
    //! Called as each entry of an archive starts to be written, with its name (a failure raised
    //! here fails the archive as a failure of the disk would).
    std::function<void(const QString &pEntrada)> AoIniciarEntrada;
    //! The disk of a folder as the backup's free-space check sees it.
    struct TDisco
    {
        //! Tells one disk from another: two folders of the same disk give the same.
        QString Identidade;
        //! Bytes free to this user; negative when unknown (the check then passes).
        qint64 Livre = -1;
    };
    //! The disk of a folder; the system's when empty.
    std::function<TDisco(const QString &pPasta)> Disco;
    //! Fills the data folder of a restored period once it is made (the windows copy the empty
    //! report datasets into it without overwriting); a failure raised here fails the restore.
    std::function<void(const QString &pPasta)> PreparaPastaMovimento;

    //! The progress counter of the running operation.
    int posicao = 0;

    //! The folder of the empty table templates (Dados/cdsLimpos/AtoCotepe of the data folder).
    QString PastaModelos() const;
    //! Rebuilds the templates: one file per archive entry with the current database's fields and
    //! no rows (ControleVersao.cds holds the version row). Each file is replaced whole.
    void CriarCdsLimpos();

    //! Writes the archive of period codMov into the folder Path as "<name>.bkp", <name> being the
    //! period's record-file name. True on success, NomeArqBackup then holding Path + "/" + name;
    //! false with the reason in pMsg. An archive of the same name is replaced only when
    //! sobrescrever is set or the user agrees; a failure keeps it as it was. A backup whose
    //! archive and largest table (written whole into the data folder's Temp first) do not fit in
    //! the free space of their disks (counted together on one disk) is refused before it starts.
    bool CriarCopia(int codMov, const QString &PeriodoMovimento, const QString &Path, QString &NomeArqBackup,
                    QString &pMsg, bool sobrescrever);

    // --- Restore -------------------------------------------------------------------------------
    //! The outcomes of RestaurarCopia.
    enum TResultadoRestauracao {
        rrRestaurado = 0,
        rrFalha = 1,
        rrContribuinteAtualizado = 2,
        rrRestauradoSemContribuinte = 3,
        rrCancelado = 4,
        rrOutraObrigatoriedade = 5,
    };
    //! Called before each table of a restore is written, with its name ("CONTRIBUINTE" for the
    //! taxpayer's update); a failure raised here fails that table as a failure of the database
    //! would.
    std::function<void(const QString &pTabela)> AoGravarTabela;
    //! The period the last restore wrote (0 when none) and its taxpayer.
    int CodMovimentoNovo = 0;
    int CodContribuinteNovo = 0;
    //! Set by AjustaBackupVersaoAtual for the archives of the versions that keep key counters.
    bool FlagControleAutoIncremento = false;

    //! Loads the archive at Path as a period under new keys: the result code (0 to 5) with its text
    //! in pMsg. The two pairs of flags answer the questions about an existing period and an
    //! existing taxpayer (both false: the user is asked). The period is written whole or not at
    //! all: it stays marked incomplete until its last row is in, and the period it replaces and the
    //! taxpayer's rows change only in the transaction that completes it. Over the period of the
    //! archive's own number it keeps that number, the whole restore then being that one
    //! transaction. A failure leaves the database as it was and is written to Backup/Erros.log.
    //! The archive is only read, once: its small tables whole, the layout's tables row by row on a
    //! worker thread as they are written, so memory does not grow with the period; a table found
    //! damaged as it is read refuses the archive as one damaged at its opening. Long steps raise
    //! the progress again every few tens of milliseconds, which keeps the window turning.
    int RestaurarCopia(const QString &Path, QString &pMsg, bool SobrescreverMovimento, bool AtualizarContribuinte,
                       bool NaoSobrescreverMovimento, bool NaoAtualizarContribuinte);
    //! The greatest key of each column written, by table and column (upper case); a column
    //! holding a value that is no integer, or none, has none (it is asked of the database).
    using TMaioresChaves = std::map<QString, std::map<QString, std::optional<qint64>>>;
    //! Sets every key counter of period pMovimento's layout tables to at least the greatest key
    //! stored, in the connection's open transaction (or one of its own). pConhecidas gives the
    //! greatest keys of the tables whose every row of the period was just written (the rest are
    //! read from the database).
    void PreencheAutoIncremento(int pMovimento, const TMaioresChaves *pConhecidas = nullptr);
    //! The restore's error log.
    QString ArquivoLogErros() const;

    // --- Admission and upgrade -----------------------------------------------------------------
    //! Decides whether the archive of data version versaoBackup.releaseBackup may be restored here
    //! and gives the archive to restore: Caminho itself when it is of the current version, else a
    //! working copy brought up to it in the private scratch folder (Caminho is only read). Raises
    //! TavirError with the reason otherwise.
    QString AjustaBackupVersaoAtual(int versaoBackup, int releaseBackup, const QString &Caminho);
    //! False when the archive or the tables it checks cannot be read, or when a stored CHECKREG
    //! of the period's rows differs from the one computed (the reason in pMotivo). The layout's
    //! tables are not read here: the restore checks them as it reads them.
    bool verificaCheckRegBkp(const QString &arqBkp, QString *pMotivo = nullptr);
    //! The archive's data version (VERSAO x 1000 + RELEASEVERSAO of ControleVersao.cds) after its
    //! admission. Raises TavirError when the archive is refused or has no version row.
    int VersaoDoArquivo(const QString &arqBkp, int *pVersao = nullptr, int *pRelease = nullptr);
    //! The identification and data version of an archive after its admission; raises TavirError
    //! when the archive is refused or lacks its period, identification or version row.
    TIdentificacaoCopia IdentificacaoDoArquivo(const QString &arqBkp);
    //! The database's data version.
    int VersaoAtual(int *pVersao = nullptr, int *pRelease = nullptr);
    //! The entry names an archive may hold: the internal tables and the current layout's tables.
    QStringList NomesAceitos() const;
    //! The working copy of an upgraded archive (in the private scratch folder).
    QString ArquivoTrabalho() const;

    //! Raises OnAcompanhaBackup when assigned.
    void DoAcompanhaBackup(const QString &etapa, int min, int max, int progresso);
    //! The folder the backup and restore windows start from: [Backup] DirDadosRestauraCopiaSeguranca
    //! of TAVIR.ini, by default the data folder's Backup (also when the settings cannot be read).
    static QString DiretorioCopias(TDM &pDM);
    //! Keeps the folder for the next show of either window; raises when it cannot be written.
    static void GravaDiretorioCopias(TDM &pDM, const QString &pPasta);
    //! True when the folder holds any entry (false when it does not exist).
    static bool DiretorioTemConteudo(const QString &Path);

    //! The archive's entries, in the order they are written: the fourteen internal tables, then
    //! one per table of the layout, in the layout's order.
    std::vector<TEntradaCopia> Entradas() const;
    //! The progress text of the internal entries, in their order.
    static const QStringList &EtapasInternas();

private:
    struct TConteudo;
    //! Opens and checks the archive (every entry's name and declared size) and loads its tables,
    //! each checked whole (zip checksum and dataset file); raises TavirError naming the entry
    //! refused. With pSomente, only the tables named there (and the three every archive must
    //! hold) are loaded; the others stay in the archive, which the contents keep open, to be read
    //! row by row.
    std::unique_ptr<TConteudo> leArquivo(const QString &pArquivo, const QStringList &pSomente = {});
    int restaura(TConteudo &c, const QString &Path, QString &pMsg, bool SobrescreverMovimento, bool AtualizarContribuinte,
                 bool NaoSobrescreverMovimento, bool NaoAtualizarContribuinte);
    void registraErro(const QString &pCds, const QString &pLinha, const QString &pErro);
    //! Shows the stop notice and clears the program's stop request, when it is set; a request of
    //! the system to end raises ETrabalhoInterrompido with the running operation's sentence.
    void verificaParada();
    //! Raises the last progress again when the window has not turned for a while, so that a long
    //! step keeps it turning.
    void cedeVez();
    bool pergunta(const QString &pTexto) const;

    TDM &m_dm;
    struct TUltimoAcompanhamento
    {
        QString etapa;
        int min = 0, max = 0, progresso = 0;
    };
    TUltimoAcompanhamento m_ultimoAcompanhamento;
    //! The sentence of the running operation when the system stops it.
    QString m_interrupcao;
    QElapsedTimer m_desdeAcompanhamento;
};

} // namespace tavir
