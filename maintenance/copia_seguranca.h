#pragma once

// Backups of fiscal periods: one .bkp archive a period, a zip archive holding, as the program's
// dataset files, every row that hangs on the period, which this or another installation restores.
// A backup reads the period as it is stored, in one read-only snapshot, and changes nothing in
// the database; each table is written straight into its archive entry, so memory does not grow
// with the period.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tavir {

class TDM;

//! One entry of a backup archive: its name and the query of its rows. `Parametros` names the
//! values the query takes (":M" the period, ":C" its taxpayer, ":P" the counters' prefix, ":PF"
//! the fiscal period as MMYYYY).
struct TEntradaCopia
{
    QString Nome;
    QString Tabela;
    QString Sql;
};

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

    TAcompanhaBackup OnAcompanhaBackup;
    //! The clock of the archives' names; the system clock when empty.
    std::function<QDateTime()> Relogio;
    //! Asks a yes/no question (caption "Confirmação"); the main data module's question when empty.
    std::function<bool(const QString &pPergunta)> Pergunta;
    //! Called as each entry of an archive starts to be written, with its name (a failure raised
    //! here fails the archive as a failure of the disk would).
    std::function<void(const QString &pEntrada)> AoIniciarEntrada;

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
    //! sobrescrever is set or the user agrees; a failure keeps it as it was.
    bool CriarCopia(int codMov, const QString &PeriodoMovimento, const QString &Path, QString &NomeArqBackup,
                    QString &pMsg, bool sobrescrever);

    //! Raises OnAcompanhaBackup when assigned.
    void DoAcompanhaBackup(const QString &etapa, int min, int max, int progresso);
    //! True when the folder holds any entry (false when it does not exist).
    static bool DiretorioTemConteudo(const QString &Path);

    //! The archive's entries, in the order they are written: the fourteen internal tables, then
    //! one per table of the layout, in the layout's order.
    std::vector<TEntradaCopia> Entradas() const;
    //! The progress text of the internal entries, in their order.
    static const QStringList &EtapasInternas();

private:
    //! Shows the stop notice and clears the program's stop request, when it is set.
    void verificaParada();
    bool pergunta(const QString &pTexto) const;

    TDM &m_dm;
};

} // namespace tavir
