#pragma once

#include "forms/framework/frm_gen_form_man_edit.h"
#include "webservices/ui/atualizar_tavir.h"

#include <QString>

#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QStatusBar;
class QTableView;

namespace tavir {

class TArquivosGerados;
class TConfiguracaoUF;
class TDM;
class TDMConsultasPesquisa;
class TDataSetTableModel;

//! The document labels of the open period as the delivery and conclusion windows show them.
struct TRotulosDocumento
{
    QString NomeEmpresa, CaptionCNPJ, CNPJ, IE, UF, Documentos, Finalidade, Conteudo;
    //! MM/YYYY, and YYYYMM for the media folder.
    QString Periodo, PeriodoMidia;
};
TRotulosDocumento rotulosDocumento(TDM &pDM);

//! The "Documento" group of those windows: a caption and a value label a line.
struct TQuadroDocumento
{
    QGroupBox *grupo = nullptr;
    QLabel *lblNomeEmpresa = nullptr, *lblCaptionCNPJ = nullptr, *lblCNPJ = nullptr, *lblIE = nullptr, *lblPeriodo = nullptr,
           *lblDocumentos = nullptr, *lblFinalidade = nullptr, *lblConteudo = nullptr, *lblUF = nullptr;

    //! Builds the group on pPai.
    explicit TQuadroDocumento(QWidget *pPai);
    void preenche(const TRotulosDocumento &pRotulos) const;
};

//! "Encerrar \ Transmitir": the states the open period goes to, each with its status, and the
//! delivery run: the stored checksums, the training registration, the own generation, the update
//! check, the transmission of every state and the receipts.
class TFrmTransmissao : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TFrmTransmissao(TDM &pDM, TDMConsultasPesquisa &pConsultas, QWidget *pPai = nullptr);
    ~TFrmTransmissao() override;

    //! Opened by the validation form after a file was validated and generated: the labels come
    //! from the arguments (the period as MM/YYYY), the generated files are used while it is shown.
    //! The arguments after pFinalidade's predecessors play no part.
    static bool transmitirArquivoValidado(TArquivosGerados *pArquivosGerados, const QString &pUF, const QString &pCNPJ,
                                          const QString &pIE, const QString &pPeriodo, const QString &pNomeEmpresa,
                                          const QString &pCaldrim, const QString &pItemEntrada, const QString &pItemSaida,
                                          const QString &pPerfilContribuinte, const QString &pPerfilResultante,
                                          const QString &pObrigatoriedade, const QString &pFinalidade);
    //! True when a substitute state of the open period already has a generation with a
    //! transmission.
    static bool ExisteUfSubJahTransmitida(TDM &pDM);

    //! The update check's services the main window gives (its database, settings and context).
    static std::function<TServicosAtualizacao()> &ServicosAtualizacao();
    //! The main window's "&Recibo": enabled and run after a delivery.
    static std::function<void()> &ImprimirRecibo();

    //! The initial status of a row from its state's mechanism: the text, or empty when the row
    //! keeps the list's own.
    static QString situacaoInicial(const QString &pMecanismo, bool pTransmitida);

    // The window's parts.
    QTableView *grdUF = nullptr;
    std::unique_ptr<TQuadroDocumento> Documento;
    QLabel *lblMidia = nullptr;
    QLabel *lblEstagio = nullptr, *imgEstagioOk = nullptr, *imgEstagioErro = nullptr;
    QStatusBar *StatusBar = nullptr;
    QAction *NavItemIniciarProcessamento = nullptr, *NavItemImprimirCriticas = nullptr, *NavItemExportarExcel = nullptr,
            *NavItemExportarCSVCriticas = nullptr;

    //! The update check: true when it succeeded. By default the update window, opened modally
    //! with this form as owner.
    std::function<bool()> VerificaAtualizacao;
    //! Set by the update check when the updater started and the program is to close itself:
    //! nothing is transmitted, the form closes and EncerraPrograma runs.
    bool EncerrarPrograma = false;
    //! Closes the program without questions (the main window sets it).
    static std::function<void()> &EncerraPrograma();
    //! The state login asked during the run; by default the login dialog.
    std::function<int(QString &pLogin, QString &pSenha, const QString &pUF)> InformaLogin;
    //! The export's critique list (rows, and the three hand-overs): by default the list the last
    //! automatic export left; none, or no rows: the items stay hidden.
    std::function<int()> QtdCriticas;
    std::function<void(QObject *pSender)> ImprimirCriticas, ExportarCriticasExcel, ExportarCriticasCSV;

    void FormShow();
    void NavItemIniciarProcessamentoClick();
    //! Keeps a query module made for this form (when the program has none) for its lifetime.
    void adotaConsultas(std::unique_ptr<TDMConsultasPesquisa> pConsultas);

protected:
    void showEvent(QShowEvent *e) override;

private:
    void escreveSituacoesIniciais();
    void marcaTodas(const QString &pSituacao, const QString &pObservacao);
    void preencheRotulos();
    void status(const QString &pTexto);
    void limpeza();
    void atualizaItensCriticas();
    bool verificaAtualizacaoPadrao();
    std::unique_ptr<TConfiguracaoUF> configuracao(const QString &pUF) const;

    //! First: released after everything that reads it.
    //! The update check's own window has already told the user that the check failed.
    bool m_falhaAtualizacaoAvisada = false;
    std::unique_ptr<TDMConsultasPesquisa> m_consultasProprias;
    TDM &m_dm;
    TDMConsultasPesquisa &m_consultas;
    TDataSource m_dtsTransmissao;
    TDataSetTableModel *m_modelo = nullptr;
    //! The form edits no table: a dataset of its own stands for the entry's.
    TClientDataSet m_semTabela{QStringLiteral("cdsFrmTransmissao")};
    std::unique_ptr<TConfiguracaoUF> m_configOrigem;
    TArquivosGerados *m_arquivosGerados = nullptr;
    //! Opened through transmitirArquivoValidado: the labels were filled by the caller.
    bool m_pelaValidacao = false;
};

} // namespace tavir
