#pragma once

#include "forms/framework/frm_gen_form_man.h"
#include "platform/dataset/client_data_set.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QDomDocument;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableWidget;
class QTemporaryDir;
class QTimer;
class QToolButton;

namespace tavir {

class TDM;

//! The extract-record-file form (catalogue entry 291; entry 282 reads electronic-document media):
//! lists the media archives of the earlier system in a folder (zip files with an index
//! "INDICE.xml" and one capsule per delivered remittance), shows the capsules of the focused
//! archive and extracts the ticked ones into a destination folder: the capsule's index, its
//! record texts (signed texts without their signature line) and a copy of the capsule under the
//! name its index records. Archives are unpacked into private scratch folders of the form, which
//! go when it closes. Nothing is written to the database.
class TFrmExtrairArquivoTexto : public TFrmGenFormMan
{
    Q_OBJECT
public:
    //! pDM: the data module whose media reader lists the capsules; the catalogue's when null.
    explicit TFrmExtrairArquivoTexto(TDM *pDM = nullptr, QWidget *pPai = nullptr);
    ~TFrmExtrairArquivoTexto() override;

    //! Columns of the archive grid.
    enum ColunaArquivo { caSelecionado, caNomeArquivo, caNome, caSituacao, caDataHora, caQtdColunas };
    //! Columns of the capsule grid.
    enum ColunaCapsula {
        ccSelecionado, ccStatus, ccSituacao, ccCNPJ_CPF, ccUF, ccIE, ccIM, ccEmpresa, ccDataInicial, ccDataFinal,
        ccConteudo, ccFinalidade, ccSistema, ccVersao, ccGeracao, ccRegras, ccRecibo, ccProtocolo, ccTransmissao,
        ccDirTemp, ccArquivo, ccHashArquivo, ccQtdColunas
    };

    // --- controls -----------------------------------------------------------------------------
    QAction *NavExtrair, *NavItemCarregarDados, *NavItemRestaurarBackups, *NavItemParar;
    QLineEdit *edtArquivo, *cmbDestino;
    QToolButton *btnEscolherPasta, *btnEscolherDestino;
    QCheckBox *cbxRestaurarNome, *cbxExtrairConteudo;
    QGroupBox *grbUnidade;
    QLabel *lblUnidade;
    QTableWidget *tvwArquivos, *tvwArquivosCap;
    QProgressBar *Barra;
    QLabel *lblMensagem;
    QTimer *TimerAtivarChange, *TimerAtivarSelecionarBackup;

    //! The kind of media read, from the catalogue entry: 291 earlier bookkeeping media, 282
    //! electronic-document media.
    bool fLerArquivoZet = false, fLerArquivoPrumo = false;

    // --- operations -----------------------------------------------------------------------------
    //! Lists the archives of the path in edtArquivo (a folder, or one ".zip" file).
    void ListaArquivos();
    //! Unpacks the archive and lists its capsules in the capsule grid.
    void CarregaCapsulas(const QString &pArquivo);
    //! Lists one capsule file of the archive unpacked in pDirTemp; raises TavirError.
    void AddRemessa(const QString &pArquivo, const QString &pDirTemp);
    //! Extracts every ticked capsule of every ticked archive.
    void NavExtrairClick();
    //! The destination of a capsule: the base, "/", the IE up to its first "." and "/". Raises
    //! TavirError for an IE that would name a folder elsewhere.
    static QString MontaPastaDestino(const QString &pIE, const QString &pBase);
    //! Adds the name of every "*.txt" file of the folder whose name holds "Ass_".
    static void ListaArquivosAssinados(const QString &pPasta, QStringList &pLista);
    //! The bare file name a name taken from an archive or an index becomes: characters outside
    //! [A-Za-z0-9_.-] become "_"; empty for a name with a folder part, "." or "..".
    static QString nomeSeguro(const QString &pNome);

    //! Loads the capsules of the focused archive, unless a listing or a select-all is running.
    void TimerAtivarSelecionarBackupTimer();
    //! A typed path, applied once typing pauses.
    void edtArquivoChange();
    void TimerAtivarChangeTimer();
    //! The folder chosen: the storage check, the listing, newest first, and the first capsules.
    void flbRestaurarChange(const QString &pPasta);
    void LimpaArquivos();
    void LimpaCapsulas();
    //! The selection entry of the focused capsule of the focused archive.
    bool CapsulaSelecionada() const;
    void MarcaCapsula(bool pValor);
    //! Writes the value into every entry of the focused archive's list, or of every list.
    void MarcaTodasCapsulas(bool pValor, bool pTodos);
    //! The focused archive's check box was set to pValor: its capsules follow.
    void tvwArquivosSelecionadoPropertiesChange(bool pValor);
    //! The focused capsule's check box was set to pValor: a ticked capsule ticks its archive.
    void tvwArquivosSelecionadoCapPropertiesChange(bool pValor);
    void tvwArquivosSelecionadoHeaderClick();
    void tvwArquivosSelecionadoCapHeaderClick();
    //! A click on a header of the archive grid: sorts by its column, descending first.
    void tvwArquivosHeaderClick(int pColuna);

    //! One list per archive (by listing order): one entry per capsule, the header state last.
    const std::vector<std::vector<bool>> &MatrizSelecao() const noexcept { return m_matriz; }
    //! The header glyphs: 0 unticked, 1 ticked.
    int GlifoArquivos() const noexcept { return m_glifoArquivos; }
    int GlifoCapsulas() const noexcept { return m_glifoCapsulas; }
    bool Ocupado() const noexcept { return m_ocupado; }
    //! Capsules extracted and failed by the last extraction.
    int Extraidas() const noexcept { return m_extraidas; }
    int Falhas() const noexcept { return m_falhas; }
    //! The private folder the archives are unpacked into (empty before the first load).
    QString PastaTemporaria() const;

    //! Asks for a folder (caption, start); empty when cancelled. Tests replace it.
    static std::function<QString(QWidget *, const QString &, const QString &)> &EscolhePasta();

    //! The names of the secrets that hold the outer and inner passwords of the earlier media.
    static const char *const kSenhaExterna;
    static const char *const kSenhaInterna;

    //! This form reads no period: the period list stays as it is.
    void ReabreCdsMovimento(int) override {}

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    struct Guarda;
    TDM *modulo() const;
    QString arquivoIni() const;
    int linhaArquivoFocada() const;
    int registroFocado() const;
    std::vector<bool> *listaFocada();
    const std::vector<bool> *listaFocada() const;
    void marcaLinha(QTableWidget *pGrade, int pLinha, bool pValor);
    bool linhaMarcada(const QTableWidget *pGrade, int pLinha) const;
    void defineGlifo(QTableWidget *pGrade, int pImagem);
    void arquivoMarcado(QTableWidget *pGrade, int pLinha, int pColuna);
    void focoArquivoMudou();
    void ordena(int pColuna, bool pDescendente);
    int contaCapsulasIndice(const QString &pArquivo);
    static int quantidadeIndice(const QDomDocument &pIndice);
    static void carregaIndice(const QByteArray &pBytes, QDomDocument &pIndice);
    QString novaPastaArquivo(int pRegistro);
    void extraiCapsula(int pLinha);
    bool podeGravar(const QString &pCaminho);
    QString descricaoCombo(const QString &pLista, const QString &pCodigo) const;
    void mostraErro(const QString &pTexto);

    TDM *m_dm = nullptr;
    //! Stands for the edited dataset of the base form: this form edits nothing.
    TClientDataSet m_semDados;
    std::unique_ptr<QTemporaryDir> m_temporaria;
    int m_pastasCriadas = 0;
    std::vector<std::vector<bool>> m_matriz;
    bool m_ocupado = false;
    bool m_carregar = false;
    bool m_modoListagem = false;
    bool m_selecaoEmMassa = false;
    bool m_selecaoCapsulasEmMassa = false;
    bool m_alternaArquivos = true;
    bool m_alternaCapsulas = true;
    bool m_direcaoNome = false, m_direcaoContribuinte = false, m_direcaoData = false;
    //! Check boxes set by the form itself, not by the user.
    bool m_programatico = false;
    bool m_mostrado = false;
    int m_glifoArquivos = 0;
    int m_glifoCapsulas = 0;
    int m_extraidas = 0;
    int m_falhas = 0;
};

} // namespace tavir
