#pragma once

#include "database/datamodules/dm.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLineEdit;

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;
class TDMCombos;
class TMemData;

//! The row of one federative unit on the read-only page of the period's substitute inscriptions.
struct TLinhaUF
{
    QString uf;
    QGroupBox *grp = nullptr;
    QCheckBox *chk = nullptr;
    QLineEdit *dbEdt = nullptr;
};

//! The identification of the open period: what the delivered file declares about the taxpayer,
//! its accountant (edited together with it) and its substitute inscriptions; the exchange of
//! these data with the taxpayer register in either direction.
class TfrmIdentificacao : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    //! Over the started main data module and the lookup lists (may be null: no lists).
    explicit TfrmIdentificacao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmIdentificacao() override;

    //! The text of the ISS retention and of the simplified substitution on a new row.
    static const QString kTextoRS, kTextoSN;
    //! Writes the main window's first status panel; set by the main window.
    static std::function<void(const QString &)> &BarraStatus();

    // --- Pages and editors -----------------------------------------------------------------------
    QWidget *TshResponsavel = nullptr, *TshContabilista = nullptr, *TshInscricoes = nullptr;
    //! The pages of the further columns, never shown.
    std::vector<QWidget *> PaginasOcultas;
    TDataSource DtsContabilista;
    TDataSource DtsInscricoes;
    TDBEdit *edtNOME_EMPR, *edtFANTASIA, *edtCNPJ, *edtCPF, *edtIE, *edtIM, *edtNIRE, *edtSUFRAMA, *edtPAIS, *edtEND, *edtNUM,
        *edtCOMPL, *edtBAIRRO, *edtCP, *edtFONE, *edtFAX, *edtNOME_RESP, *edtCPF_RESP, *edtEMAIL;
    TDBEdit *edtContNOME, *edtContCPF, *edtContCNPJ, *edtContCRC, *edtContEMAIL, *edtContEND, *edtContNUM, *edtContCOMPL,
        *edtContBAIRRO, *edtContCP, *edtContFONE, *edtContFAX;
    TDBLookupComboBox *cmbUF, *cmbCOD_MUN, *cmbCOD_ASSIN, *cmbContUF, *cmbContCOD_MUN, *cmbContCOD_ASSIN;
    //! The postal-code editors: stored on leaving (empty: null).
    QLineEdit *edtCEP, *edtCEP_CP, *edtContCEP, *edtContCEP_CP;
    QGroupBox *grpInscricoes = nullptr;
    std::vector<TLinhaUF> LinhasUF;
    QAction *NavItemImportDadosContrib = nullptr, *NavItemExportParaContrib = nullptr;

    TClientDataSet &cdsIdentificacao() noexcept { return m_ident.cds; }
    TClientDataSet &cdsContabilista() noexcept { return m_cont.cds; }
    TClientDataSet &cdsInscricoesSubstitutas() noexcept { return m_insc.cds; }
    TLinhaUF *linhaUF(const QString &pUF);
    bool ManutencaoValida() const noexcept { return fManutencaoValida; }

    // --- Actions ---------------------------------------------------------------------------------
    void NavItemAlterarClick() override;
    void NavItemConfirmarClick() override;
    void NavItemCancelarClick() override;
    void NavItemPesquisarClick() override;
    void NavItemSelecionarClick() override;
    void NavItemRetornarClick() override;
    void RecuperaDadosCampo(const QString &pNomeCampo, QString &pIdRegistro, QString &pDescricao) override;
    bool ValidaRegistroEmEdicao() override;
    void dtsGenericoStateChange() override;

    //! The first page by the auxiliary code of the opening.
    void aplicaCodigoMenu(int pCodigo);
    //! True when some accountant field holds a value (an empty UF becomes null first).
    bool contadorFoiPreenchido();
    void filtraMunicipiosPorUF(const QString &pUF);
    void filtraMunicipiosContadorPorUF(const QString &pUF);
    void ocultaUFPropria();
    void carregaInscricoesSubstitutas();
    void desabilitaCamposChaves();
    void edtContUFExit();
    void edtNIREExit();
    void gravaCEPs();
    void dtsContabilistaStateChange();
    void cdsGenericoNewRecord(TDataSet &DataSet);

    // --- Exchange with the taxpayer register ------------------------------------------------------
    void NavItemImportDadosContribClick();
    void NavItemExportParaContribClick();
    //! The import into period pMovimento, in one transaction; raises with the failure's message
    //! and leaves everything as it was. The UFs kept because their file was transmitted.
    static QStringList importaDadosContribuinte(TDM &pDM, int pMovimento);
    //! The export of period pMovimento to its taxpayer, in one transaction; raises on a failure.
    static void exportaParaContribuinte(TDM &pDM, int pMovimento);
    //! The register's accountant row of the taxpayer; raises with the first missing field.
    static void validaContadorContribuinte(TDM &pDM, int pContribuinte);
    //! The status text of the identification of period pMovimento.
    static QString textoBarraStatus(TDM &pDM, int pMovimento);

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void criaPaginas();
    void criaPaginaInscricoes();
    void PgcPageChange();
    void mostraCEPs();
    void reabre();
    void voltaPagina(QWidget *pPagina);
    void habilitaImportacao();
    bool editando() const;
    bool contadorEditando() const;
    bool bloqueado() const;

    TDM &m_dm;
    TDMCombos *m_combos;
    // The form's own views of the municipality lists, narrowed to a state: the shared lists stay
    // whole for the other forms.
    std::unique_ptr<TMemData> m_municipios, m_municipiosContador, m_funcoes, m_funcoesContador;
    TTrioDataSet m_ident{QStringLiteral("Identificacao")};
    TTrioDataSet m_cont{QStringLiteral("Contabilista")};
    TTrioDataSet m_insc{QStringLiteral("InscricoesSubstitutas")};
    bool fManutencaoValida = false;
    QString UFAnt;
    bool m_carregando = false;
};

} // namespace tavir
