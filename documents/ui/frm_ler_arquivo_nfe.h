#pragma once

#include "forms/framework/frm_gen_form_man.h"

#include <QString>

class QComboBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QProgressBar;
class QTimer;
class QTreeView;
class QTreeWidget;

namespace tavir {

//! The NF-e loading form of catalogue entry 285: the user points it at an NF-e file or a folder,
//! the XML files found are listed with a check box each, and "&Adicionar" loads every checked one
//! into the open period's pending documents, each row showing its outcome.
class TFrmLerArquivoNFe : public TFrmGenFormMan
{
    Q_OBJECT
public:
    explicit TFrmLerArquivoNFe(QWidget *pPai = nullptr);
    ~TFrmLerArquivoNFe() override;

    QComboBox *cmbSelecionarArquivos;
    QGroupBox *grbUnidade;
    QComboBox *dcbRestaurar;
    QTreeView *flbRestaurar;
    QTreeWidget *tvwArquivos;
    QProgressBar *pbSituacao;
    QLabel *lblProcessando;
    QTimer *TimerAtivarChange;
    QAction *NavItemAdicionar;

    //! The last path used, from TAVIR.ini of the data folder ([AdicaoNFe] DirDadosNFe).
    //! The largest NF-e file loaded: TAVIR.ini [AdicaoNFe] TamanhoMaximoMB (10 by default).
    static qint64 tamanhoMaximo();
    static QString caminhoPadrao();

    //! The timer's tick: applies the typed path.
    void TimerAtivarChangeTimer();
    //! The list from a file or folder path.
    void preencheLista(const QString &pCaminho);
    //! A folder chosen in the tree (or typed): the list refilled under the wait window.
    void flbRestaurarChange(const QString &pPasta);
    //! A drive chosen: probed, then the folder tree moves to its root.
    void dcbRestaurarChange(int pIndice);
    //! The check-box header: every row unchecked, then every row checked, alternately.
    void tvwArquivosSelecionadoHeaderClick();
    //! "&Adicionar": the loading run over the checked rows.
    void NavItemNovoClick() override;
    //! The text shown at the end of the last run.
    const QString &MensagemFinal() const noexcept { return fMensagemFinal; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void escondeItens();

    QFileSystemModel *fPastas;
    bool fSelecionarTodos = false;
    bool fNoTimer = false;
    int fUltimaUnidade = 0;
    QString fMensagemFinal;
};

} // namespace tavir
