#pragma once

#include "forms/framework/frm_gen_form_man_edit.h"
#include "generation/exportacao_arquivo.h"
#include "reading/ui/painel_criticas.h"

#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableView;
class QTextBrowser;

namespace tavir {

class TArquivosGerados;
class TCritica;
class TContextoZET;
class TDM;
class TModeloCriticasExportacao;

//! The detail of a critique of the export: the record with its short description and, when the
//! critique names a field, its number, name and characteristics; the message; the rule, its
//! line breaks kept and the first of "Caso:", "então:", "Condição:" and "Registro Requerido:"
//! underlined.
TDetalheCritica detalheCriticaExportacao(const TCritica &pCritica, TContextoZET *pContexto);

//! Writes the critique rows as an .xlsx workbook with cell borders; raises EInOutError.
void exportaXlsxCriticas(const QString &pArquivo, const std::vector<QStringList> &pTabela);

//! "Exportar dados ": the open period written as its record file (and one per substitute UF),
//! validated at once, the critiques listed, detailed, printed and exported. Catalogue entry 125;
//! the signing step runs it hosted in its own controls.
class TFrmGerarArqTXT : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    explicit TFrmGerarArqTXT(QWidget *pPai = nullptr);
    ~TFrmGerarArqTXT() override;

    //! The substitute-UF rows of the form.
    static constexpr int kQtdUFs = 26;
    //! Most critiques listed (positions 0 to 100000).
    static constexpr int kMaxCriticas = 100001;

    QLineEdit *EdtArquivo = nullptr;
    QGroupBox *GrpSituacao = nullptr;
    QProgressBar *pbSituacao = nullptr;
    QLabel *lblProcessando = nullptr;
    QGroupBox *GrpCriticas = nullptr;
    QTableView *tvGridCriticas = nullptr;
    QTextBrowser *memDetalhes = nullptr;
    std::array<QLabel *, kQtdUFs> img{}, lblUF{}, lblDir{};
    QAction *NavItemExportar = nullptr, *NavItemImprimirCriticas = nullptr;

    bool fGerarCalculoAutomatico = true;
    bool fExecutandoMigracao = false;
    bool fGerandoCapsulaZET = false;
    bool fPrimeiroPaint = true;
    TArquivosGerados *fArquivosGerados = nullptr;
    bool fResultadoExportacao = false;
    QString ufsSubstitutasFiltro;
    bool GerarApenasOrigem = false;
    bool EhUmaExportacao = false;

    //! The rows of the critique grid, by line.
    const std::vector<TLinhaCriticaExportacao> &dmCriticas() const noexcept { return m_criticas; }
    //! The detail shown for the current row.
    const TDetalheCritica &Detalhe() const noexcept { return m_detalhe; }
    //! The export behind the form (its context and validator after a run).
    TExportacaoArquivo &Exportacao() { return *m_exportacao; }

    //! The form's showing: the file name of the period, the substitute rows.
    void FormShow();
    //! Normalises the file name: an existing file stays, a folder gets the period's file name.
    void EdtArquivoExit();
    //! Fills the 26 rows with the period's substitute UFs, pending.
    void preparaUFsSubstitutas();
    //! "Exportar": runs the export with the form's progress, messages and critiques.
    void NavItemExportarClick();
    //! Fills the grid with the validator's critiques of the file.
    void carregaCriticas(TValidadorZET &pValidador, const QString &pArquivo);
    //! The detail of the grid's current row.
    void dmCriticasAfterScroll();
    //! A double click on a row: the document's catalogue entry, positioned on it.
    void tvGridCriticasDblClick(int pLinha);
    //! The items of the tab shown.
    void PgcPageChange();
    //! The critique list as the spreadsheet and CSV items write it.
    void exportaXlsx(const QString &pArquivo) override;
    void exportaCSV(const QString &pArquivo) override;
    //! Prints the critique list (pSender named "NavItemImprimirCriticasTrans": the validation title).
    void NavItemImprimirCriticasClick(QObject *pSender = nullptr);
    //! The table of the visible columns, as CSV and spreadsheet write it.
    std::vector<QStringList> tabelaCriticas() const;

    //! The signing step's and the migration's runs; see the export for the flags.
    static bool gerarArquivoParte1(TArquivosGerados *pArquivosGerados, bool pGerarCalculoAutomatico, bool pGIAM,
                                   const QString &pPasta, QGroupBox *pGroupBoxGeracao, QWidget *pTabSheetGeracao,
                                   bool pGerarApenasOrigem, const QString &pFiltro);
    static void gerarArquivoParte2();
    static bool gerarArquivoAutomatico(TArquivosGerados *pArquivosGerados, bool pGerarCalculoAutomatico, bool pGIAM,
                                       const QString &pPasta, QGroupBox *pGroupBoxGeracao, QWidget *pTabSheetGeracao,
                                       const QString &pFiltro);
    //! The form of an automatic run, or null.
    static TFrmGerarArqTXT *FormAutomatico();

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    TDM &dm() const;
    void estadoUF(int pIndice, QChar pEstado);
    void habilitaItens(bool pHabilita);

    //! The form edits no table: an empty dataset of its own stands for the entry's.
    TClientDataSet m_semTabela{QStringLiteral("cdsGerarArqTXT")};
    std::unique_ptr<TExportacaoArquivo> m_exportacao;
    std::vector<TLinhaCriticaExportacao> m_criticas;
    TModeloCriticasExportacao *m_modelo = nullptr;
    QString m_arquivoCriticas;
    TValidadorZET *m_validadorCriticas = nullptr;
    TDetalheCritica m_detalhe;
    bool m_mostrado = false;
    //! The boxes a hosted run moved into the caller's controls (gone when those went first).
    std::array<QPointer<QWidget>, 2> m_hospedados;
};

} // namespace tavir
