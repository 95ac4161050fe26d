#pragma once

#include "forms/framework/frm_gen_form_man_edit.h"
#include "periods/operacoes_movimento.h"
#include "reading/identificacao_arquivo.h"
#include "reading/importacao_arquivo.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;

namespace tavir {

class TArquivosGerados;

class TCriticasZET;
class TPainelCriticas;

//! The profile flags the taxpayer's profile check finds, and its letters.
struct TFlagsPerfilArquivo
{
    bool IcmsMais = false, IcmsMenos = false, SimplesNacional = false, Iss = false, CodBfIcms = false, IndRidf = false,
         IndLMC = false, IndRV = false, IndRUDF = false, IndRI = false, Extrato = false;
    //! f (integral ICMS), g (intermediate), h (Simples Nacional), i (ISS), in that order.
    QString Letras;
};

//! The validate-and-import form of catalogue entries 14 (import) and 16 (validate): the user
//! picks a record file, its identification is read and the taxpayer's profile checked, and the
//! action validates it (and imports it into a new period) through the headless import, with the
//! reader's progress, the questions and the critiques on screen. The window keeps turning its
//! event loop through the run; the action, the close item and the tabs stay disabled meanwhile.
class TFrmValidarArquivo : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    explicit TFrmValidarArquivo(QWidget *pPai = nullptr);
    ~TFrmValidarArquivo() override;

    // --- controls of the file tab -----------------------------------------------------------------
    QLineEdit *edtArquivo, *edtDiretorioXML;
    QGroupBox *grbArquivo, *grbIdentificacao, *grbObrigatoriedade, *GrpSituacao, *GrpAcao;
    QLabel *LblCnpj;
    QLineEdit *edtCNPJ, *edtInscEstadual, *edtContib, *edtInscMun, *edtMuni, *edtUF, *edtDataIni, *edtDataFim;
    //! Layout, content and finality of the file, set from its header (read only).
    QComboBox *cbConv, *cbOperacao, *cbArquivo;
    QComboBox *edtObrigatoriedade;
    QProgressBar *pbSituacao;
    QLabel *lblProcessando;
    QLineEdit *edtTempoInicio, *edtTempoFim, *edtTempoGasto;
    //! The critique tab: grid, detail, file line and print of the critiques.
    TPainelCriticas *PainelCriticas;
    //! The critique tab's group (its caption counts the critiques shown); the panel's.
    QGroupBox *GrpCriticas;
    QAction *NavItemValidar;

    //! "TAVIR", the product acronym of the messages.
    QString Sigla = QStringLiteral("TAVIR");

    //! The file edit changed: the file's checks, its identification and the profile check.
    void edtArquivoChange(QObject *pSender = nullptr);
    //! Re-checks the chosen file and reads its identification again; false when it is refused.
    bool ValidacaoCaminhoArq(QObject *pSender, bool bAltArq);
    //! The rules folder left: warns when it holds no contexto.rgv.
    void edtDiretorioXMLExit();
    //! Opens the file dialog.
    void edtArquivoDblClick();
    //! The action: validate, or validate and import.
    void NavItemValidarClick();
    //! The taxpayer's profile for the file's period, and the obligations it admits; false when
    //! the user cancelled at the profile warning (the action stays disabled).
    bool ValidarContribuinte();
    //! The check box of the profile warning was ticked: the warning is not shown again.
    void NaoMostrarMensagemPerfil(bool pMarcado);
    //! MensagemPerfil of TAVIR.ini ("S" shows the profile warning); "N" when missing or when the
    //! system is not TAVIR.
    static QString MensagemPerfil(TDM *pDM);
    //! Writes MensagemPerfil "N" (only when the system is TAVIR).
    static void NaoMostrarMensagemPerfil(TDM *pDM);
    //! Clears every identification field.
    void LimpaCampos();
    //! Clears the obligation choice.
    void LimpaDadosGeracao();
    //! "yyyymm" of the start date shown.
    QString PeriodoArquivo() const;

    //! Shows the critiques of a failed validation in the critique tab.
    virtual void mostraCriticas(const TCriticasZET &pCriticas, const QString &pArquivo);

    //! Import (entry 14) or validate (entry 16) mode.
    bool ModoImportacao() const;
    //! The operation word: "Importação" or "Validação".
    const QString &Operacao() const noexcept { return fOperacao; }
    //! The profile letters found for the file.
    const QString &PerfilContribuinte() const noexcept { return fPerfilContribuinte; }
    //! The flags of the profile found.
    const TFlagsPerfilArquivo &FlagsPerfil() const noexcept { return fFlags; }
    //! The obligations offered for the file's profile and period.
    const std::vector<TObrigatoriedadeOferecida> &Obrigatoriedades() const noexcept { return fObrigatoriedades; }
    //! True while a run is going on.
    bool EmExecucao() const noexcept { return fEmExecucao; }
    //! Runs started by the action.
    int ExecucoesIniciadas() const noexcept { return fExecucoes; }
    //! The result of the last run.
    const TResultadoImportacaoArquivo &UltimoResultado() const noexcept { return fResultado; }
    //! The period created by the last import (0 when none).
    int Movimento() const noexcept { return fMovimento; }
    //! The file the identification read last.
    const QString &Arquivo() const noexcept { return fArquivo; }

    //! The profile reply document built of the file's profile records: retorno, cdretorno "0",
    //! txretorno "Ok" and the eleven profiles, without blanks between elements.
    static QString documentoPerfil(const TRegPerfil &pRegPerfil);
    //! The flags and letters of a profile reply document; false when it is not one.
    static bool lePerfilDoDocumento(const QString &pXML, TFlagsPerfilArquivo &pFlags);
    //! Elapsed time as "hh:nn:ss:zzz".
    static QString tempoDecorrido(qint64 pMilissegundos);
    //! The profile letters an environment setting leaves: empty when "Ignorar perfil da base local"
    //! is on; then the environment's profile; then "h".
    static QString perfilDoAmbiente(const QString &pPerfil, bool pIgnorarPerfilBaseLocal, const QString &pPerfilAmbiente);

    //! The profile reader of the identification reads (kept for the program, as the profile flags
    //! of a file without record 0030 are the previous file's).
    static TLeitorIdentificacao &LeitorIdentificacao();
    //! The environment settings the profile check reads; the environment window's unless set.
    static std::function<bool()> &IgnorarPerfilBaseLocal();
    static std::function<QString()> &PerfilAmbiente();

    //! The generated-file list of the last validation: the chosen file, for its delivery.
    TArquivosGerados *ArquivosGerados() const noexcept { return fArquivosGerados.get(); }
    //! Hands a validated file to the transmission form (the main window sets it), in the form's
    //! order: the list, UF, CNPJ, IE, period "mm/yyyy", company name, incentive programme, entry
    //! item, exit item, taxpayer profile, resulting profile, obligation and finality.
    using TTransmissaoValidada = std::function<bool(TArquivosGerados *, const QString &, const QString &, const QString &,
                                                    const QString &, const QString &, const QString &, const QString &,
                                                    const QString &, const QString &, const QString &, const QString &,
                                                    const QString &)>;
    static TTransmissaoValidada &TransmitirArquivoValidado();
    //! Escape and the base's close paths end the dialog here; none does under a run.
    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void defineModo();
    void preencheIdentificacao(const TIdentificacaoArquivo &pIdent);
    bool leIdentificacao(bool pAltArq);
    //! The finality and content combos filled from the reference lists (once).
    void carregaCombos();
    void processando(const QString &pTexto);
    void progressoLeitura(const TProgressoLeitura &pProgresso);
    void ocupado(bool pOcupado);
    bool perguntaImportacao(const QString &pPergunta);
    void executa();
    //! After a validation: the offer to transmit the file, then the clean-up of the list's files.
    void ofereceTransmissao();
    void erro(QWidget *pFoco, const QString &pTexto);
    int contribuinteDoArquivo() const;
    QString lerMensagemPerfil() const;

    QString fOperacao;
    QString fPerfilContribuinte;
    TFlagsPerfilArquivo fFlags;
    QString fArquivo;
    //! The name the file edit held at its last read.
    QString fNomeLido;
    QString fObrigatoriedade;
    //! The header's finality code.
    QString fCodigoFinalidade;
    std::unique_ptr<TArquivosGerados> fArquivosGerados;
    QDate fDataIniPeriodo, fDataFimPeriodo;
    std::vector<TObrigatoriedadeOferecida> fObrigatoriedades;
    TResultadoImportacaoArquivo fResultado;
    //! The critiques the tab shows: kept until others replace them, as the tab reads them.
    std::shared_ptr<const TCriticasZET> fCriticasMostradas;
    int fMovimento = 0;
    bool fEmExecucao = false;
    int fExecucoes = 0;
    bool fModoDefinido = false;
    bool fCombosCarregados = false;
    //! The progress bar shows bytes shifted right by this many bits (a file over 2 GB).
    int fEscalaProgresso = 0;
    QElapsedTimer fRelogio;
    //! Milliseconds of the run spent waiting for the user's answers.
    qint64 fEsperaUsuario = 0;
    QDateTime fInicio;
};

} // namespace tavir
