#pragma once

#include "forms/framework/frm_gen_form_man_edit.h"
#include "platform/dataset/client_data_set.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QTableView;

namespace tavir {

class TDM;
class TDataSetTableModel;
class TfrmProcessaBackup;

//! What one run of the carry-over wrote, per table.
struct TResumoAtualizacao
{
    int itensInseridos = 0, itensAtualizados = 0;
    int participantesInseridos = 0, participantesAtualizados = 0;
    int beneficiosInseridos = 0;
    int bombasInseridas = 0, bombasAtualizadas = 0;
};

//! "Atualizar Tabelas": copies the items, participants, fiscal benefits and pumps of another
//! period of the same taxpayer into the open period, in one transaction per run.
class TfrmAtualizarMovimento : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    explicit TfrmAtualizarMovimento(TDM &pDM, QWidget *pPai = nullptr);
    ~TfrmAtualizarMovimento() override;

    //! Fills the main data module's source list with the other periods of the open period's
    //! taxpayer (same state registration); the rows it holds.
    static int preparaListaOrigem(TDM &pDM);
    //! The description of an obligation letter in the source list; empty for other letters.
    static QString descricaoObrigatoriedade(const QString &pLetra);

    QCheckBox *cbItens = nullptr, *cbParticipantes = nullptr, *cbBeneficios = nullptr, *cbBombas = nullptr;
    QTableView *grdOrigem = nullptr;
    QAction *NavItemAtualizarTabelas = nullptr;
    TDataSource DtsOrigem;
    std::unique_ptr<TfrmProcessaBackup> frmProcessa;

    void FormPaint();
    void FormShow();
    void cbBombasClick();
    void NavItemAtualizarTabelasClick();
    bool possuiOpcaoSelecionada() const;
    //! A run is writing (the event loop turns meanwhile; a second start is refused).
    bool emExecucao() const noexcept { return m_emExecucao; }
    //! Copies the chosen tables from the source list's current period into the open period;
    //! raises on a failure, with nothing of the run kept.
    void atualizaTabelas(bool pItens, bool pParticipantes, bool pBombas, bool pBeneficios);

    //! What the last run wrote.
    const TResumoAtualizacao &Resumo() const noexcept { return m_resumo; }
    //! Called before each row is written, with the table and the row's position in the run
    //! (tests make one fail).
    std::function<void(const QString &pTabela, int pLinha)> AntesDeGravar;

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void dataDestino();
    TDM &m_dm;
    //! The form edits no table: a dataset of its own stands for the entry's.
    TClientDataSet m_semTabela{QStringLiteral("cdsAtualizarMovimento")};
    TDataSetTableModel *m_modelo = nullptr;
    TResumoAtualizacao m_resumo;
    int FAno = 0, FMes = 0, FDia = 0, FDiasMes = 0;
    int m_ultimoItem = 0;
    bool fSimTodos = false, fNaoTodos = false;
    bool m_pintado = false;
    bool m_emExecucao = false;
};

} // namespace tavir
