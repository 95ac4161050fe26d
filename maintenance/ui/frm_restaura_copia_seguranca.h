#pragma once

#include "forms/framework/frm_gen_form_man.h"
#include "maintenance/ui/modelo_lista_marcada.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableView;
class QTimer;
class QTreeView;

namespace tavir {

class TDMCopiaSeguranca;

//! One archive of the list and the outcome of its restore.
struct TArquivoRestauracao
{
    bool Selecionado = false;
    QString Arquivo;
    QString Nome;
    bool NomeCarregado = false;
    QString Status = QStringLiteral("Aguardando");
    QDateTime DataHora;
};

//! The archives' grid: the selection, the path, the taxpayer's name, the status and the time.
class TModeloArquivosRestauracao : public TModeloListaMarcada<TArquivoRestauracao>
{
    Q_OBJECT
public:
    enum Coluna { Selecionado, NomeArquivo, Nome, Status, DataHora, kQtdColunas };
    explicit TModeloArquivosRestauracao(QObject *pPai = nullptr) : TModeloListaMarcada(&TArquivoRestauracao::Selecionado, kQtdColunas, pPai) {}

    QVariant data(const QModelIndex &i, int role) const override;
    QVariant headerData(int s, Qt::Orientation o, int role) const override;

    //! Orders the rows by a column, ascending or descending.
    void ordena(int pColuna, bool pDescendente);

    //! True for the statuses that tell of no failure; the others are drawn in red.
    static bool statusSemErro(const QString &pStatus);

};

//! The restore window of catalogue entry 240: lists the backup archives of a folder (or one
//! archive), shows who the focused one belongs to, and restores the marked ones one after the
//! other, each row showing its outcome, with a stop between archives and a closing summary.
class TFrmRestauraCopiaSeguranca : public TFrmGenFormMan
{
    Q_OBJECT
public:
    //! Over the program's backup module, or one of its own over the catalogue's data module.
    explicit TFrmRestauraCopiaSeguranca(QWidget *pPai = nullptr, TDMCopiaSeguranca *pCopia = nullptr);
    ~TFrmRestauraCopiaSeguranca() override;

    QGroupBox *grpOrigem, *grpUnidade;
    QComboBox *dcbRestaurar;
    QTreeView *flbRestaurar;
    QFileSystemModel *Pastas;
    QLineEdit *edtArquivo;
    QLineEdit *edtCNPJ, *edtContib, *edtDataIni, *edtInscEstadual, *edtInscMun, *edtDataFim;
    QWidget *pnlOpcoes;
    QButtonGroup *RgMovimento, *RgContribuinte;
    QCheckBox *ckExibirNomeContrib;
    QTableView *tvwArquivos;
    TModeloArquivosRestauracao *Modelo;
    QLabel *lblMensagem;
    QProgressBar *Barra, *cxProgressBar1;
    QAction *NavItemRestaurarBackups = nullptr, *NavItemParar = nullptr, *NavItemCarregarDados = nullptr;
    QTimer *TimerAtivarChange, *TimerAtivarSelecionarBackup;

    //! The data version of the archive whose identification was shown last (-1: none could be read).
    int versaoBkp = -1, releaseBkp = -1, VersaoBackup = -1;

    //! Called after each archive of a batch, with its row (tests press "P&arar" there).
    std::function<void(int pLinha)> AoRestaurarArquivo;

    //! Lists the path field: one archive, or the archives of a folder.
    void ListarArquivos();
    //! Shows the focused row's identification (the row given when >= 0); false, with the reason
    //! in pErro when given (else in a dialog), when the archive cannot be admitted.
    bool MostrarIdentificacao(int pLinha = -1, QString *pErro = nullptr);
    //! "&Restaurar cópia(s)": restores every marked archive.
    void NavItemRestaurarBackupsClick();
    //! "P&arar": the batch stops after the archive being restored.
    void NavItemPararClick();
    //! Restores one archive: its code (0 to 5 of the restore, 6 refused at admission).
    int RestaurarArquivo(const QString &pArquivo, bool SobrescreverMovimento, bool AtualizarContribuinte, bool NaoSobrescreverMovimento,
                         bool NaoAtualizarContribuinte);
    //! The name of the archive's taxpayer, or the reading error's text.
    QString ObterNomeContribuinte(const QString &pArquivo);
    int ContarSelecionados() const;
    void LimparLista();
    //! A click on a header: the selection toggles every mark; the others sort by their column.
    void tvwArquivosHeaderClick(int pColuna);
    void acompanhaBackup(const QString &etapa, int min, int max, int progresso);
    //! The text of the last closing summary.
    const QString &UltimoResumo() const noexcept { return m_resumo; }

    TDMCopiaSeguranca &copia();

    void NavItemNovoClick() override { NavItemRestaurarBackupsClick(); }
    void NavItemExcluirClick() override { NavItemPararClick(); }
    void NavItemRefreshClick() override { ListarArquivos(); }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void ocupado(bool pOcupado);
    void limpaIdentificacao();
    void mostraPasta(const QString &pPasta);
    void Comecar();

    TDMCopiaSeguranca *m_copia = nullptr;
    std::unique_ptr<TDMCopiaSeguranca> m_propria;
    bool m_restaurando = false, m_listando = false, m_selecionandoTodos = false, m_parar = false, m_iniciado = false;
    bool m_marcarTodos = true;
    int m_colunaOrdem = -1;
    bool m_descendente = false;
    int m_erros = 0;
    QString m_ultimoStatus, m_resumo, m_ultimaUnidade;
};

} // namespace tavir
