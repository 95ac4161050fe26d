#pragma once

// The migration of one taxpayer period kept by the older ZET system (a folder of data-packet
// files) into a temporary database of its own: the taxpayer and period lists of the older folder,
// the checks before a run, the steps that write the taxpayer, the period, its identification and
// its participants, the closing updates, the inconsistency log and the clean-up that follows
// every run. The program's own database and connection are never touched: the run works on a
// connection of its own over the temporary file, which it deletes at the end.

#include "maintenance/conversoes_migracao.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/sql_connection.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tavir {

class FbStatement;
class FbTransaction;
class FbValue;
struct TCamposValoresApuracao;
struct TComandosApuracao;
class TContextoZET;
struct TPastasPrograma;

//! True when a process of this user runs the executable `pExecutavel` (case ignored): its
//! executable's file name, or the file name of its first or second argument (a Windows program
//! run by a compatibility layer shows there, with either kind of folder separator).
bool ProcessoEmExecucao(const QString &pExecutavel);

//! The sentence of a run stopped because the system asked the program to end.
const QString &migracaoInterrompida();

//! The answer of MensagemEscolha.
enum class TEscolhaMigracao { Sim, Nao, Cancelar };

//! The dialogs, the program's period and the hooks a migration run uses; the window gives its
//! own, a test its answers.
struct TAmbienteMigracao
{
    //! A message box.
    std::function<void(const QString &pTexto)> Mensagem;
    //! A yes/no question with a caption; empty answers no.
    std::function<bool(const QString &pTexto, const QString &pTitulo)> Pergunta;
    //! The three-button choice: text and the captions of Yes, No and Cancel; empty answers Cancel.
    std::function<TEscolhaMigracao(const QString &pTexto, const QString &pSim, const QString &pNao,
                                   const QString &pCancelar)>
        MensagemEscolha;
    //! The warning sound before a message or a question.
    std::function<void()> EmiteAviso;
    //! Progress of the step in course: its text, position and maximum; also where the window
    //! processes a click on "Cance&lar".
    std::function<void(const QString &pTexto, int pPosicao, int pMaximo)> Progresso;
    //! The time shown so far ("hh:nn:ss" of the start, elapsed, end; the end empty while running).
    std::function<void(const QString &pInicio, const QString &pGasto, const QString &pFim)> Tempo;
    //! The period open in the program (0 or less: none) and its closing.
    std::function<int()> MovimentoAberto;
    std::function<bool()> FecharMovimento;
    //! True when a process of that executable name runs; empty: the processes of this user.
    std::function<bool(const QString &pExecutavel)> ProcessoEmExecucao;
    //! Called before each step with its name; what it raises ends the run as a step's failure.
    std::function<void(const QString &pPasso)> AntesDoPasso;
    //! The export of the migrated period, called over the temporary database once the closing
    //! updates are done: returns the full path of the record file written (empty: none kept).
    //! Without it no record file is written.
    std::function<QString(TSQLConnection &pConexao, int pMovimento)> Exportacao;
    //! The report of a log of more than one line: the log, the file it was saved to.
    std::function<void(const QStringList &pLog, const QString &pArquivo)> Relatorio;
};

class TMigracaoZET
{
public:
    //! Over the program's folders (not owned): the temporary database and the report lie in
    //! Migracao of the data folder. `pCriaModelo` builds a missing empty database template.
    TMigracaoZET(const TPastasPrograma &pPastas, std::function<void(const QString &)> pCriaModelo);
    ~TMigracaoZET();

    TAmbienteMigracao Ambiente;
    //! Keeps the temporary database after a run (for the tests' dumps).
    bool ManterBancoTemporario = false;

    // --- the older folder's lists -------------------------------------------------------------
    //! "&Carregar Dados": loads Contribuintes.cds and Movimento.cds of the folder. False, with
    //! nothing said, when the folder is blank, missing or has no Contribuintes.cds; false after the
    //! message "Erro ao carregar clientdataset de contribuintes!" when a list cannot be read.
    bool CarregaDados(const QString &pPasta);
    //! "&Limpar": closes both lists and forgets the folder.
    void Limpar();
    //! The period list follows the current taxpayer (call after moving cdsContribuintes).
    void SegueContribuinte();
    //! True when "&Limpar" is to be enabled: the loaded period list has a row.
    bool PodeLimpar() const;
    //! TAVIR.ini [Migracao] DirDadosZET1: the folder last loaded; the home folder by default.
    QString DiretorioGravado() const;

    // --- the run ------------------------------------------------------------------------------
    //! "&Migrar Dados" for the current taxpayer and period. True when the run got to the end with
    //! its final message.
    bool Migrar();
    //! "Cance&lar": the run stops at its next test.
    void Cancelar() { CancelarMigracao = true; }
    //! The last run stopped at a safe point because the system asked the program to end: undone
    //! as a failure is (no record file, report nor temporary database stays), nothing shown.
    bool Interrompida() const noexcept { return m_interrompida; }
    //! The final message of the last run (empty when none was shown).
    const QString &MensagemFinal() const noexcept { return m_mensagemFinal; }
    //! The inconsistency file of the last run (empty when none was saved).
    const QString &ArquivoInconsistencias() const noexcept { return m_arquivoInconsistencias; }
    //! Migracao/ZET2_temp.FDB of the data folder.
    QString ArquivoTemporario() const;
    //! The scratch folder of the export's data module (its period folders), removed with the
    //! temporary database.
    QString PastaTemporaria() const;
    //! The record file kept by the export (empty: none).
    QString ArquivoTextoGerado;

    // --- the steps (public for the tests, which run them over their own connection) ----------
    void MigraContribuinte();
    void MigraMovimento();
    void MigraIdentificacao();
    void InsereParticipantesGenericos();
    QString ObtemCodigoParticipante(const QString &pInscricao, const QString &pCNPJ, const QString &pCFOP,
                                    const QString &pModelo, const QString &pTipoDocumento, const QString &pData,
                                    const QString &pNumero, const QString &pSituacao, const QString &pUF);
    //! The entry documents of the period (Entrada.cds, ItemEntrada.cds, ServicoTransporte.cds):
    //! notas fiscais with their partial values per CFOP and rate, supply documents with theirs,
    //! and transport documents. A document that cannot be carried over is logged and left out.
    void MigraEntradas();
    //! The exit documents (Saida.cds, ItemSaida.cds, ServicoTransporteSai.cds), numbered after
    //! the entries, then the closing updates of the documents' placeholders.
    void MigraSaidas();
    //! The telecommunication documents (TelCom.cds): none is carried over, each is logged.
    void MigraTelecomunicacao();
    //! The tickets of Bilhete.cds other than the consumer invoices, one T381_LANCBILHETE row
    //! each; the daily movement summaries are logged and left out.
    void MigraBilhete();
    //! The consumer invoices of Bilhete.cds with their items (ItemBilhete.cds), in one
    //! transaction: rows of the same document merge into one T372_LANCNFVC row, each item a
    //! partial value under it. Rows of another operation are logged and left out.
    void MigraNFVC();
    //! The Z reductions of the fiscal printers (CupomFiscal.cds), each with its partial values
    //! per CFOP and rate from its totals, its partial totalisers (Aliquota.cds) and the CFOP of
    //! its day (CFOPDiario.cds). The reductions of an extinct species are logged and left out.
    void MigraReducaoZ();
    //! The observations of the period (Observacao.cds): one T116_OBSERVACAO row each, under the
    //! older number the documents refer to, with the text composed from the older fields.
    void MigraObservacao();
    //! The observation of that number from the loaded Observacao.cds (nothing when it has none
    //! or when the period already holds it), for an inventory item that refers to it.
    void MigraObservacaoInventario(int pCodigo);
    //! The entries side of the period's ICMS apuração and what belongs to the apuração as a whole:
    //! the apuração period, the values per CFOP and their subtotals and totals, the apuração
    //! values, the adjustments and the obligations to pay. Adjustment and revenue codes the
    //! conversion tables lack, and revenue codes cut to four digits, are logged.
    void MigraApuracaoICMS();
    //! The exits side, under the apuração period the entries step created.
    void MigraApuracaoICMSSaidas();
    //! The stock inventory of an inventory-only run (Inventario.cds, Produto.cds): its header, one
    //! detail per item with its participant and NCM, the observations the items name, one product
    //! row per product at its first use, and the header's totals. An item of an unknown type stops
    //! the run.
    void MigraInventario();
    //! The new adjustment code of a trimmed older one; 999 when the table lacks it.
    static int ConverteCodigoAjuste(const QString &pCodigo);
    //! The obligation code of a four-character revenue code, by whether the reference period is the
    //! migrated one and, for 0990, whether an adjustment 580 was written; 999 for an unknown code.
    static int ObtemCodigoObrigacao(const QString &pReferencia, const QString &pPeriodo, bool pHouve580,
                                    const QString &pReceita);
    //! A text of at most that many characters: a longer one trimmed and, if still too long, its
    //! last characters; a short one untouched.
    static QString LimitaTamanho(const QString &pTexto, int pTamanho);
    //! The possession indicator of an older possession code; the inventory item type of an older
    //! item type.
    static int CorrigePosse(int pPosse);
    static int CorrigeIndice(int pTipo);
    //! True when the NCM list holds that code (case ignored) once its programmed filter is removed;
    //! false for a blank code or without a list.
    bool NCMValido(const QString &pNCM);
    //! The closing updates of the run (the "ISENTO" and all-zeros registrations become null).
    void AtualizacoesFinais();
    //! Before the export: the generic participants (codes 0 to 3) that no migrated row refers to
    //! are removed, so that the record file lists only participants its documents use.
    void RetiraParticipantesGenericosSemUso();
    //! The export of the migrated period (the window's Exportacao): a data module of its own over
    //! the temporary database, never the program's, opens the period with the periods engine,
    //! writes the record file into Migracao of the data folder under the period's file name,
    //! validated as a migrated file, and closes the period again. Returns the file kept (empty
    //! when the export failed or the user discarded a file with critiques). Raises when the
    //! module does not start or the period does not open.
    QString ExportaPeriodo();
    //! The folder of the layout the export validates with; empty: the program's
    //! (RegrasValidacao of the data folder when it has one, else of the installation).
    QString PastaRegras;
    //! The connection the steps use (attached to the temporary database during a run).
    TSQLConnection SQLConnection;

    // --- state ---------------------------------------------------------------------------------
    QString DiretorioDeTrabalho;
    QString PeriodoFiscal;
    QString DataInicial, DataFinal;
    int Contribuinte = 0;
    int Movimento = 0;
    bool EstaMigrandoInventario = false;
    bool CancelarMigracao = false;
    bool MensagemProcessamento = false;
    bool possueOperacaoInvalida = false;
    QStringList strProblemas;

    //! The CFOP lookup list of the lookup module (not owned; null: none). The operation codes of
    //! the documents are searched in it, so each run first clears its filter.
    TDataSet *mdtCFOP = nullptr;
    //! The NCM lookup list of the lookup module (key CODIGOALFA; not owned; null: no item gets an NCM).
    TDataSet *mdtNCM = nullptr;

    //! The program's layout context (not owned; null: none): the obligation lists are rebuilt
    //! from it after the export, which reads the GIAM records as ICMS ones.
    const TContextoZET *Contexto = nullptr;

    TClientDataSet cdsContribuintes;
    TClientDataSet cdsMovimentos;
    TClientDataSet cdsIdentificacao;
    TClientDataSet cdsEmpresa;
    TClientDataSet cdsInventario;
    TClientDataSet cdsEntrada, cdsSaida, cdsCupomFiscal, cdsProduto;
    TClientDataSet cdsItemEntrada, cdsServicoTransporte, cdsItemSaida, cdsServicoTransporteSaida;
    TClientDataSet cdsObservacao;
    TClientDataSet cdsAliquota, cdsCFOPDiario;
    TClientDataSet cdsTelCom, cdsBilhete, cdsItemBilhete;
    TClientDataSet cdsEntradasInternas, cdsEntradasInterestaduais, cdsEntradasExterior, cdsEntradasTotais;
    TClientDataSet cdsSaidasInternas, cdsSaidasInterestaduais, cdsSaidasExterior, cdsSaidasTotais;
    TClientDataSet cdsApuracaoCreditoImposto, cdsApuracaoDebitoImposto, cdsApuracaoDosSaldos, cdsApuracaoObrigacoesRecolher;
    TClientDataSet cdsAjustesApuracao, cdsObrigacoesRecolher, cdsInventarioTotal;
    //! The last child numbers given in T384 and T385 of the apuração: the entries, then the exits.
    int Incremento384 = 0;
    int Incremento385 = 0;
    //! The last T001_SEQUENCIAL given to a nota fiscal: the entries and then the exits.
    int auxSequencialT370 = 0;

    //! The folder of the selected period: DiretorioDeTrabalho/<IE>_<PeriodoFiscal>.
    QString PastaDoPeriodo() const;
    //! The current time of day and the elapsed time of the run, "hh:nn:ss".
    QString TempoGasto() const;

private:
    void executa(const QString &pSql, const std::vector<std::pair<QString, FbValue>> &pParametros = {});
    int ultimo(const QString &pSql, const std::vector<std::pair<QString, FbValue>> &pParametros = {});
    void progresso(const QString &pTexto, int pPosicao, int pMaximo);
    //! Runs pLinha on each row of pTabela from where it stands, showing pTexto's progress over its
    //! rows; false when the run was cancelled.
    bool percorre(TClientDataSet &pTabela, const QString &pTexto, const std::function<void()> &pLinha);
    void mensagem(const QString &pTexto);
    void passo(const QString &pNome, const std::function<void()> &pPasso);
    void limpeza(bool pRedirecionou);
    void fechaTabelasOrigem();
    bool contemLinha(TClientDataSet &pTabela, const QString &pFiltro);
    QString nomeParticipante(bool pEncontrado);
    void migraDocumentos(bool pSaida);
    QString textoObservacao(bool pInventario);
    void migraTransportes(bool pSaida, FbTransaction &pTransacao, int &pContador);
    bool passesPorCFOP(bool pSaida, FbTransaction &pTransacao, TComandosApuracao &pComandos, int pSequencial);
    //! One row of T384 (by CFOP) or T385 (by indicator) of the apuração: a second older line of the
    //! same key is added, exactly, into the row the first one wrote, which keeps its number; each
    //! such sum is told in strProblemas, and a row that is not there to take it raises.
    void gravaLinhaApuracao(bool pTotal, TComandosApuracao &pComandos, FbTransaction &pTransacao,
                            const TCamposValoresApuracao &v, bool pSaida, int pChave, int pSequencial);
    //! The sums of an apuração row written: its number, then the older line's values as the row
    //! takes them (contábil, base, ICMS, ST, at source, at entry, in the state, in other states,
    //! exempt, other).
    struct TLinhaApuracaoGravada
    {
        int incremento = 0;
        std::array<FbNumeric, 10> valores{};
    };
    //! The rows written in T384 by CFOP and in T385 by indicator, for both steps of the apuração.
    std::map<int, TLinhaApuracaoGravada> m_gravadas384, m_gravadas385;
    void fechaTabelasApuracao();
    //! The older municipality table, read at its first use in a run.
    TTabelaMunicipioZET1 &municipios();
    //! The current code of the municipality of an older registration; a code the table does not
    //! convert becomes 0 and is told in strProblemas, once per record (pRegistro) and registration.
    int municipioConvertido(const QString &pInscricao, const QString &pRegistro);

    const TPastasPrograma &m_pastas;
    std::function<void(const QString &)> m_criaModelo;
    std::unique_ptr<TTabelaMunicipioZET1> m_municipios;
    QSet<QString> m_municipiosZerados;

    //! While a document step runs: its transaction, which the participant lookups and inserts
    //! join (no transaction and no statement of their own per document), and the lookups
    //! prepared on it.
    class TransacaoDosParticipantes;
    FbTransaction *m_transacaoParticipantes = nullptr;
    std::unique_ptr<FbStatement> m_procuraCNPJ, m_procuraCPF;
    //! The codes those lookups found or the step inserted, by CNPJ or CPF and IE: within the
    //! step's transaction no one else writes participants.
    QHash<QString, QString> m_participantesDoPasso;
    QElapsedTimer m_relogio;
    QString m_inicio;
    //! While the run's steps go: each progress is a safe point where a request to end stops it.
    bool m_pontosSeguros = false;
    bool m_interrompida = false;
    QString m_mensagemFinal;
    QString m_arquivoInconsistencias;
};

} // namespace tavir
