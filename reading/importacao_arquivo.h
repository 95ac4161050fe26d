#pragma once

#include "import/importa_bloco_generico.h"
#include "periods/operacoes_movimento.h"
#include "platform/errors/errors.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tavir {

class FbTransaction;
class TCriticasZET;
class TDM;
class TDespachoBlocos;
class TInterfaceRegistro;

//! Raised by a caller's CedeVez to stop the import (the system asked the program to end): the
//! import ends as a failure with nothing of the file kept, and this message as it is.
class EImportacaoInterrompida : public TavirError
{
public:
    using TavirError::TavirError;
};

//! Where the validator stands in the file: about once a second, and at the start (0 bytes) and
//! the end (the file's size) of each pass.
struct TProgressoLeitura
{
    enum class TPasso { Validacao, Importacao };
    //! The pass being read.
    TPasso Passo = TPasso::Validacao;
    //! Bytes read so far, and the file's size.
    qint64 BytesLidos = 0;
    qint64 Tamanho = 0;
    //! The reader's current line (from 1; 0 before the first) and its record id.
    qint64 Linha = 0;
    QString IdRegistro;
};

//! What an import of a record file is asked to do.
struct TOpcoesImportacaoArquivo
{
    //! The record text file.
    QString Arquivo;
    //! The folder of the rules (contexto.rgv); empty: the data module's rules folder.
    QString PastaRegras;
    //! The obligation letter; empty: the one the file's block 9 gives (a file that gives none is
    //! refused, and so is a letter of blanks).
    QString Obrigatoriedade;
    //! The taxpayer's profile letters (the new period's original profile).
    QString PerfilContribuinte = QStringLiteral("f");
    //! Yes/no questions (rewrite an existing taxpayer, replace a period of the same taxpayer,
    //! fiscal period and obligation); true is yes. Empty answers yes.
    std::function<bool(const QString &pPergunta)> Pergunta;
    //! Progress texts of the steps; may be empty.
    std::function<void(const QString &pTexto)> Progresso;
    //! Called before each record of the import pass goes to its block (line from 1); what it
    //! raises fails the import as a write of that record would.
    std::function<void(const TInterfaceRegistro &pRegistro, qint64 pLinha)> AntesDeImportar;
    //! The period engine's clock, dialogs and hooks (closing the open period, the balances).
    TAmbienteMovimento Ambiente;
    //! The validator's progress in each pass; may be empty.
    std::function<void(const TProgressoLeitura &pProgresso)> ProgressoLeitura;
    //! Called between records of both passes when about 50 ms have passed since the last call,
    //! so that a window can turn its event loop; may be empty.
    std::function<void()> CedeVez;
    //! The rows of the import pass are written by a thread of their own while the pass reads the
    //! next lines (false: each row as its line is handled, for measuring); the result is the same.
    bool GravacaoAdiada = true;
    //! Validates only (validation kind "E"): the records are noted for a delivery of the file
    //! (entry and exit items, incentive programme) and nothing is written.
    bool SoValidar = false;
    //! Reads back the record file of a delivered capsule: block 0 in capsule mode, every record of
    //! an open block imported, the period left with its automatic calculations off ("N").
    bool LeituraCapsula = false;
    //! Called inside the transaction that completes the new period, after its own last writes,
    //! with the period and what the import pass read; what it raises undoes the whole import.
    std::function<void(FbTransaction &pTransacao, int pMovimento, const TDespachoBlocos &pDespacho)> UltimasGravacoes;
};

//! How an import ended.
struct TResultadoImportacaoArquivo
{
    //! The validation pass found no critique.
    bool Valido = false;
    //! The file is in the database as a new period.
    bool Importado = false;
    //! The user declined to replace the period of the same taxpayer, fiscal period and obligation.
    bool Cancelado = false;
    //! The caller stopped it (EImportacaoInterrompida from CedeVez): Erro is that message alone,
    //! with no critique, and nothing of the file is kept.
    bool Interrompido = false;
    //! The new period (0 when none).
    int Movimento = 0;
    //! The period it replaced (0 when none).
    int MovimentoSubstituido = 0;
    //! The critiques of the validation pass: "Linha n, registro R, campo C: mensagem".
    QStringList Criticas;
    //! The record ids read but not imported (another obligation), separated by " , ".
    QString RegistrosNaoIncorporados;
    //! Why the import failed: "Erro na gravação das informações:" + kind + "(" + message + ")".
    QString Erro;
    //! What failed after the period was complete (it stays): balances, fuel totals, CFOP table.
    QStringList Avisos;
    //! Lines read by the import pass.
    qint64 LinhasImportadas = 0;
    //! The validator's critiques of the validation pass, with the layout they refer to (kept
    //! alive with them); null when the pass did not run.
    std::shared_ptr<const TCriticasZET> CriticasValidador;
    //! What a validation noted for the delivery: "S" once an item of an entry, of an exit, or the
    //! incentive programme DV001 was met; "N" otherwise.
    QString ItemEntrada = QStringLiteral("N");
    QString ItemSaida = QStringLiteral("N");
    QString Caldrim = QStringLiteral("N");
    //! The taxpayer's profile letters recorded for the new period.
    QString PerfilPeriodo;
};

//! Validates a record file and imports it into a new period of the database, with no window:
//! the validation pass, the import pass that feeds every record to its block's importer, the
//! writers of the collected blocks, the key counters, then, in one last transaction, the mark of
//! the incomplete period taken off, the taxpayer's rewrite and indicators and the replaced period
//! handed to deletion. An import that fails or is interrupted leaves the database as it was: the
//! new period goes (now, or at the next start) and the period it was to replace stays.
class TImportacaoArquivo
{
public:
    //! Over the started main data module (not owned).
    explicit TImportacaoArquivo(TDM &pDM) : m_dm(pDM) {}

    //! Runs the import; failures are in the result, not raised.
    TResultadoImportacaoArquivo Executa(const TOpcoesImportacaoArquivo &pOpcoes);
    //! At the start of the program: makes the derived values of every period an import completed
    //! but did not finish (its run stopped after the swap, or a step failed). The number of
    //! periods finished; after trying them all, raises the first failure (it stays owed).
    int retomaDerivados();

private:
    //! The values derived from the complete period pMovimento (the daily CFOP table, the
    //! taxpayer's profile into pPerfil, the closing of the open period, the previous period's
    //! credit balance, G620, the automatic calculations on or off), then its mark goes. Raises
    //! what a step raised, leaving the mark.
    void concluiDerivados(int pMovimento, bool pCalculos, TOperacoesMovimento &pMotor, QString &pPerfil, QStringList &pAvisos,
                          const std::function<void(const QString &)> &pProgresso);

    TDM &m_dm;
};

} // namespace tavir
