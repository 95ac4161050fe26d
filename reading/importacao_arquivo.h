#pragma once

#include "import/importa_bloco_generico.h"
#include "periods/operacoes_movimento.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tavir {

class TDM;
class TInterfaceRegistro;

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

private:
    TDM &m_dm;
};

} // namespace tavir
