#pragma once

// The export of the open period: the taxpayer's own record file (every block the period's
// obligation has in the layout) and one per substitute state (blocks 0, G and 9), each validated at once with a
// fresh layout context; in a capsule run each file also gets its entry in the caller's
// generated-files list with its receipt and index lines.
// A run either succeeds whole or leaves nothing: no file, no list entry.

#include "rules/criticas_zet.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tavir {

class TArquivoGerado;
class TArquivosGerados;
class TContextoZET;
class TDM;
class TValidadorZET;

//! The name of the file being exported; the migration reads it after a run.
extern QString arquivoExportado;
//! Set by the migration while it runs an export.
extern bool migracaoEmCurso;
//! Set by the migration before a run; cleared when the user refuses a migrated file with critiques.
extern bool usarArquivoMigrado;

//! One substitute inscription of the period and the file written for it.
struct TUFSubstitutaExportacao
{
    int Sequencial = 0;
    QString IE;
    QString UF;
    //! Folder + the file name for that UF and IE + ".txt".
    QString Arquivo;
};

//! The document a critique is about: the catalogue entry that edits it, the key fields with
//! their values, and the key as shown in the critique list.
class TObjetoCriticaDocumento : public TObjetoCriticas
{
public:
    explicit TObjetoCriticaDocumento(TControleLiberacao pControle) : TObjetoCriticas(pControle) {}
    //! The catalogue entry (menu code) of the document's form.
    int EntradaCatalogo = 0;
    //! The key fields, separated by ";", and their values in the same order.
    QString CamposChave;
    QStringList ValoresChave;
    QString Chave;
};

//! One row of the critique list of an export.
struct TLinhaCriticaExportacao
{
    qint64 linha = 0;
    QString mensagem;
    QString registro;
    QString campo;
    int indiceCritica = 0;
    QString chave;
    QString ConteudoCampo;
};

//! What a run is asked to do.
struct TOpcoesExportacao
{
    //! The taxpayer's own file (full path); ".txt" is appended when it has no extension.
    QString Arquivo;
    //! The folder of the substitute files; empty: the folder of Arquivo.
    QString PastaUFs;
    //! The rules folder (contexto.rgv); empty: the data module's.
    QString PastaRegras;
    //! The caller's list: set for a capsule run (entries are added only when the run succeeds).
    TArquivosGerados *ArquivosGerados = nullptr;
    //! The run writes the file of a migration: validation kind "I", and a file with critiques
    //! may be kept on request.
    bool ExecutandoMigracao = false;
    //! A filter expression over the substitute rows (T121_UF, T121_IE_ST...); blank: all rows.
    QString FiltroUFs;
    //! Write only the taxpayer's own file.
    bool GerarApenasOrigem = false;
    //! The run was asked from the export menu entry (its own success message).
    bool EhUmaExportacao = false;
    //! The extension of the capsules of the entries.
    QString ExtensaoCapsula;

    //! Progress: position 0 to 100 and the text of the step.
    std::function<void(int pPosicao, const QString &pTexto)> Progresso;
    //! A message box: text and title.
    std::function<void(const QString &pTexto, const QString &pTitulo)> Mensagem;
    //! The box that tells of a finished export (an information, not a warning); Mensagem when unset.
    std::function<void(const QString &pTexto, const QString &pTitulo)> MensagemSucesso;
    //! A yes/no question; true is yes. Empty answers no.
    std::function<bool(const QString &pPergunta)> Pergunta;
    //! The validation of a file found critiques: the validator (its context alive) and the file.
    std::function<void(TValidadorZET &pValidador, const QString &pArquivo)> OnCriticas;
    //! The rules did not load: the context with its configuration errors.
    std::function<void(TContextoZET &pContexto)> OnErrosContexto;
    //! A substitute row changed state: its position (from 0) and 'P' pending, 'F' failed, 'E'
    //! exported.
    std::function<void(int pIndice, QChar pEstado)> OnEstadoUF;
    //! Called before each file is written (UF empty for the taxpayer's own); what it raises
    //! fails the run as a failed write would.
    std::function<void(const QString &pArquivo, const QString &pUF)> AntesDeGravar;
};

//! How a run ended.
struct TResultadoExportacao
{
    bool Sucesso = false;
    //! 0 success, 1 critiques or rules that do not load, 2 another failure.
    int CodigoSaida = 2;
    //! What failed (empty on success and for critiques).
    QString Erro;
    //! The system asked the program to end: the run stopped at a safe point and left nothing;
    //! Erro says so and no box was shown.
    bool Interrompido = false;
    //! The files the run left under their final names.
    QStringList Arquivos;
};

//! The sentence of an export the system stopped.
const QString &exportacaoInterrompida();

//! The export of the open period over the started main data module.
class TExportacaoArquivo
{
public:
    explicit TExportacaoArquivo(TDM &pDM);
    ~TExportacaoArquivo();

    //! The substitute inscriptions of the open period in UF order, the filter applied, with the
    //! file name each gets in pPasta.
    std::vector<TUFSubstitutaExportacao> ufsSubstitutas(const QString &pFiltro, const QString &pPasta) const;
    //! The taxpayer's own file name of the open period in that folder: folder + name + ".txt".
    QString nomeArquivoPrincipal(const QString &pPasta) const;

    //! Runs the export; failures are in the result and told through Mensagem.
    TResultadoExportacao Executa(const TOpcoesExportacao &pOpcoes);

    //! The layout context of the last run (null before one).
    TContextoZET *Contexto() const noexcept { return m_contexto.get(); }
    //! The validator of the last run (null before one).
    TValidadorZET *Validador() const noexcept { return m_validador.get(); }
    //! The substitute rows of the last run.
    const std::vector<TUFSubstitutaExportacao> &UFs() const noexcept { return m_ufs; }

    //! The migration's automatic run: the export into pPasta (relative to the data folder;
    //! empty: "Temp") without a window, the taxpayer's file and every substitute file.
    static bool gerarArquivoAutomatico(TDM &pDM, TArquivosGerados *pArquivosGerados, bool pGerarCalculoAutomatico,
                                       bool pGIAM, const QString &pPasta, const QString &pFiltroUFs);

private:
    void carregaContexto(const TOpcoesExportacao &pOpcoes);
    void validaArquivo(const TOpcoesExportacao &pOpcoes, const QString &pArquivo, const QString &pTemporario,
                       TArquivoGerado *pEntrada);

    TDM &m_dm;
    std::unique_ptr<TContextoZET> m_contexto;
    std::unique_ptr<TValidadorZET> m_validador;
    std::vector<TUFSubstitutaExportacao> m_ufs;
};

//! The sum over a record file of the fourth field of every "|G600|" line and the sixth of every
//! "|G620|" line (the record id the first), as currency scaled by 10^4.
qint64 somaG600G620(const QString &pArquivo);
//! A scaled currency as "#,##0.00".
QString formataMoedaExportacao(qint64 pValor);

//! At most pMaximo critiques of the validator as rows of the list, in order; the critiques of
//! rule "G600.VL_TOT_DA.02" carry the G600 and G620 sum of the file.
std::vector<TLinhaCriticaExportacao> linhasCriticasExportacao(const TValidadorZET &pValidador, const QString &pArquivo,
                                                              int pMaximo = 100001);

//! The critique list as the grid shows it: the captions "Linha", "Campo", "Conteúdo lido",
//! "Mensagem" (and "Chave do Documento" with pComChave), then one row per critique.
std::vector<QStringList> tabelaCsvCriticas(const std::vector<TLinhaCriticaExportacao> &pLinhas, bool pComChave);

//! Writes rows of cells as a CSV file: every cell followed by ";", lines ended by CR LF, in
//! Windows-1252. Raises when the file cannot be written.
void gravaCsv(const QString &pArquivo, const std::vector<QStringList> &pLinhas);

} // namespace tavir
