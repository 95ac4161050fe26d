#pragma once

#include "forms/framework/frm_gen_form_man_edit.h"
#include "webservices/ui/frm_transmissao.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QStatusBar;
class QTableView;

namespace tavir {

class TConclusaoPeriodo;
class TDM;
class TDMConsultasPesquisa;

//! "Encerrar \ Gerar Documento": the states whose record files the conclusion of the open period
//! writes (the own state always, a transmitted substitute state only when ticked to sign again),
//! the notice of the steps, the three stages of the run and the export's critiques.
class TFrmAssinatura : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TFrmAssinatura(TDM &pDM, TDMConsultasPesquisa &pConsultas, QWidget *pPai = nullptr);
    ~TFrmAssinatura() override;

    //! True for the records that make the index of a generated file.
    static bool registroEhDoIndice(const QString &pIdRegistro);

    //! The main window's buttons after a run (its period list, "Transmitir", the receipts and
    //! "Assinar").
    static std::function<void()> &AtualizaJanelaPrincipal();
    //! The main window's second status panel: "Assinado: " and the signing time.
    static std::function<void(const QString &)> &BarraStatusAssinatura();

    // The window's parts.
    QTableView *grdUF = nullptr;
    QLabel *lblAviso = nullptr, *lblMidia = nullptr;
    std::unique_ptr<TQuadroDocumento> Documento;
    //! Stage 0 generation, 1 signing and media, 2 recording.
    std::array<QLabel *, 3> lblEstagio{}, imgEstagioOk{}, imgEstagioErro{};
    //! The panel the export draws its progress into.
    QGroupBox *GrpGeracao = nullptr;
    QStatusBar *StatusBar = nullptr;
    QAction *NavItemIniciarProcessamento = nullptr, *NavItemImprimirCriticas = nullptr, *NavItemExportarExcel = nullptr,
            *NavItemExportarCSVCriticas = nullptr;

    //! The system's short name (the media label is filled only for "TAVIR").
    QString SiglaSistema = QStringLiteral("TAVIR");
    //! The period as YYYYMM, kept for the media folder.
    QString PeriodoMidia;

    void FormShow();
    void NavItemIniciarProcessamentoClick();
    //! The number of critiques the last export listed.
    int QtdCriticas() const;
    //! The last run concluded the period.
    bool Concluiu() const { return m_concluiu; }
    //! The run behind the form (its generated files and parameters).
    TConclusaoPeriodo &Conclusao() { return *m_conclusao; }
    //! Keeps a query module made for this form (when the program has none) for its lifetime.
    void adotaConsultas(std::unique_ptr<TDMConsultasPesquisa> pConsultas);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void abreLista();
    void preencheRotulos();
    void estagio(int pEstagio, bool pOk, const QString &pTexto);
    void status(const QString &pTexto);
    void escondeEstagios();
    void atualizaItens();
    void liberaExportacao();

    //! First: released after everything that reads it.
    std::unique_ptr<TDMConsultasPesquisa> m_consultasProprias;
    TDM &m_dm;
    TDMConsultasPesquisa &m_consultas;
    TDataSource m_dtsUF;
    std::unique_ptr<TConclusaoPeriodo> m_conclusao;
    //! The form edits no table: a dataset of its own stands for the entry's.
    TClientDataSet m_semTabela{QStringLiteral("cdsFrmAssinatura")};
    bool m_concluiu = false;
    bool m_executando = false;
    //! The stage that failed in this run (-1: none) and its reason.
    int m_estagioFalho = -1;
    QString m_motivoFalha;
};

} // namespace tavir
