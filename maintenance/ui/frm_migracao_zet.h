#pragma once

#include "forms/framework/frm_gen_form_man.h"
#include "database/datamodules/dm.h"
#include "maintenance/migracao_zet.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTextBrowser;

namespace tavir {

//! A read-only grid over an older list: the rows and columns as they stood when it was read.
class TModeloListaZET1 : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Coluna
    {
        QString campo, titulo;
        int largura;
    };
    TModeloListaZET1(std::vector<Coluna> pColunas, QObject *pPai = nullptr)
        : QAbstractTableModel(pPai), Colunas(std::move(pColunas)) {}
    //! Reads every row the dataset shows (it is left on its first row).
    void le(TClientDataSet &pDados);
    void limpa();
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(m_linhas.size()); }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(Colunas.size()); }
    QVariant data(const QModelIndex &i, int role) const override;
    QVariant headerData(int s, Qt::Orientation o, int role) const override;
    std::vector<Coluna> Colunas;

private:
    std::vector<QStringList> m_linhas;
};

//! The report of a migration's inconsistencies: the log, where it was saved and where the record
//! file lies; "&Salvar relatório" copies the saved log elsewhere.
class TfrmInconsistenciasMigracao : public QDialog
{
    Q_OBJECT
public:
    TfrmInconsistenciasMigracao(QWidget *pPai, const QStringList &pLog, const QString &pArquivoLog,
                                const QString &pArquivoTexto, const QString &pVersao, bool pSomenteInventario = false);
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
    QPlainTextEdit *memo;
    QPushButton *SalvarRelatorio, *btnClose;
    QString arqInconsistensia;
    //! Asks for the name to save under (empty: cancelled); the save dialog unless set.
    static std::function<QString(QWidget *)> &EscolheArquivo();
    void SalvarRelatorioClick();
};

//! The migration window of catalogue entry 216: the older folder, its taxpayers and periods, and
//! the run of a migration with its progress and times.
class TfrmMigracaoZET : public TFrmGenFormMan
{
    Q_OBJECT
public:
    //! Over the program's folders, or the ones given (not owned).
    explicit TfrmMigracaoZET(QWidget *pPai = nullptr, const TPastasPrograma *pPastas = nullptr);
    ~TfrmMigracaoZET() override;

    QGroupBox *grbObrigatoriedade, *gbContribuinte, *cxGroupBox1, *GrpSituacao, *GrpTempo;
    QLineEdit *edtDiretorio, *edtTempoInicio, *edtTempoFim, *edtTempoGasto;
    QTableView *dbgContribuintes, *dbgMovimentos;
    TModeloListaZET1 *ModeloContribuintes, *ModeloMovimentos;
    QLabel *lblMensagem;
    QProgressBar *Barra;
    QTextBrowser *HTMLStaticText1;
    QWidget *Panel1;

    TMigracaoZET &Migracao() { return *m_migracao; }
    //! The report window while it is shown (tests look at it).
    TfrmInconsistenciasMigracao *frmInconsistenciasMigracao = nullptr;
    //! Shows the report (modal by default; tests replace it).
    static std::function<void(TfrmInconsistenciasMigracao &)> &MostraRelatorio();

    void NavItemNovoClick() override;
    void NavItemAlterarClick() override;
    void NavItemExcluirClick() override;
    void NavItemCancelarClick() override;
    //! The taxpayer chosen in the grid.
    void escolheContribuinte(int pLinha);
    void escolheMovimento(int pLinha);

protected:
    void showEvent(QShowEvent *e) override;
    //! The window edits no dataset of the program's: the generic window is bound to an empty
    //! one of its own.
    TDataSet *dataSetDaEntrada(const TConfigForm &pEntrada) override;

private:
    void regulaItens();
    TDataSet *semDados();
    TClientDataSet m_semDados;
    void ocupado(bool pOcupado);
    void releMovimentos();
    TPastasPrograma m_pastas;
    std::unique_ptr<TMigracaoZET> m_migracao;
    bool m_carregado = false;
};

} // namespace tavir
