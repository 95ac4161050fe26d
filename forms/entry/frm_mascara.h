#pragma once

#include "database/datamodules/dm.h"
#include "forms/framework/frm_gen_form_man_edit.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QTableView;

namespace tavir {

class TDataSetTableModel;

//! The mask dictionary's form: each field's formats and mask as the rules made them, adjusted by
//! hand, filtered by table and field, and refreshed from the data module's datasets (all of them
//! or the one of the form it was opened from).
class TfrmMascara : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    explicit TfrmMascara(QWidget *pPai = nullptr);
    ~TfrmMascara() override;

    QCheckBox *ckbTodos, *ckbEspecial, *ckbManual;
    QListWidget *clbDataSet;
    QLineEdit *edtCampo;
    QLabel *lblStatus;
    QProgressBar *pgbProgresso;
    QTableView *dbgMascaras;
    QAction *NavInicializarTodos, *NavDatasetCorrente, *NavFiltrar;

    //! The dataset of the form the mask form was opened from ("" without one).
    const QString &NomeCDS() const noexcept { return FNomeCDS; }
    //! The table shown when the form first painted.
    const QString &TabelaCorrente() const noexcept { return m_tabela; }
    //! The grid of every dictionary row.
    TClientDataSet &cdsGrade() noexcept { return m_grade.cds; }

    //! Checked: every dataset and the list disabled; unchecked: only the current table's.
    void ckbTodosClick();
    //! Applies the filter of the settings and disables itself.
    void NavFiltrarClick();
    //! Refreshes every dataset of the data module, then reports the longest values.
    void NavInicializarTodosClick();
    //! Refreshes the current dataset only.
    void NavDatasetCorrenteClick();
    //! A row saved here counts as adjusted by hand.
    void NavItemConfirmarClick() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    //! The refresh of both commands: pTodos every dataset, else the current one.
    void inicializa(bool pTodos);
    void status(const QString &pTexto);
    void alterouFiltro();
    void marcaSoCorrente();
    QString relatorio() const;

    QString FNomeCDS;
    QString m_tabela;
    TTrioDataSet m_grade{QStringLiteral("Grade")};
    TDataSource m_fonteGrade;
    TDataSetTableModel *m_modeloGrade = nullptr;
    bool m_primeiraVez = true;
    bool m_alterouFiltro = false;
};

} // namespace tavir
