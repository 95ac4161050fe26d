#pragma once

#include "database/datamodules/dm.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <QString>

#include <map>
#include <memory>

class QLineEdit;

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;
class TDMCombos;
class TDMManutencao;
class TMemData;

//! The participants of the open period (records 0150 and 0175): codes proposed past the greatest
//! numeric code, country, UF and municipality kept consistent, CPF or CNPJ, and no code change or
//! deletion while a document of the period refers to the code.
class TFrmParticipante : public TFrmPadFormManEditOBS
{
    Q_OBJECT
public:
    //! Over the main data module, the lookup lists (may be null) and a maintenance data module
    //! (null: one of the form's own over pDM).
    TFrmParticipante(TDM &pDM, TDMCombos *pCombos, TDMManutencao *pManutencao = nullptr, QWidget *pPai = nullptr);
    ~TFrmParticipante() override;

    TDBEdit *dbeCodigo, *dbeNome, *dbePais, *dbeCNPJ, *dbeCPF, *dbeIE, *dbeIEST, *dbeIM, *dbeSuframa, *dbeUF, *dbeEnd,
        *dbeNum, *dbeCompl, *dbeBairro, *dbeCP, *dbeFone, *dbeFax;
    TDBLookupComboBox *dbcPais, *dlcUF, *dlcMunicipio;
    //! The postal codes: stored when validated (empty: null), checked by their typed text.
    QLineEdit *dbeCEP, *dbeCEPCP;

    //! Moves the open period's participant counter up to pCodigo (and past the codes it holds).
    static void atualizaIncrementoParticipante(TDM &pDM, int pCodigo);

    void NavItemNovoClick() override;
    void NavItemAlterarClick() override;
    void NavItemExcluirClick() override;
    void NavItemConfirmarClick() override;
    void NavItemCancelarClick() override;
    void dtsGenericoStateChange() override;

    //! Leaving the code of a new row: false (after the warning) when the period has it already.
    bool dbeCodigoExit();
    void dbeUFExit();
    void dlcMunicipioEnter();
    //! The UF list by country: without "EX" for Brazil (1058), only "EX" otherwise; a changed
    //! country empties UF and municipality.
    void filtraUFsPorPais();
    //! CPF and CNPJ exclusive while editing.
    void CPF_CNPJ_OnChange();
    void AlteraEstadoCPF_CNPJ();
    void dbeCEPPropertiesValidate();
    void dbeCEPCPPropertiesValidate();

    //! The code a new participant is offered ("1" onwards).
    QString proximoCodigoParticipante();
    //! True when no row of the open period refers to the code.
    bool verificaReferenciasParticipante(const QString &pCodigo);
    //! The postal-code checks; false with the critiques listed.
    bool validaParticipante();
    //! A new row whose key a row of the period already has takes the next free row number.
    void corrigeSequencialParticipante();
    bool ManutencaoValida() const noexcept { return fManutencaoValida; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void limpaFiltrosListas();
    void gravaCEP(QLineEdit *pEditor, const char *pCampo);
    TMemData *lista(const char *pNome) const;
    bool editando() const;

    TDM &m_dm;
    TDMCombos *m_combos;
    // The form's own views of the lists it narrows (states by country, municipalities by state):
    // the shared lists stay whole for the other forms.
    mutable std::map<QString, std::unique_ptr<TMemData>> m_vistas;
    std::unique_ptr<TDMManutencao> m_manutencaoPropria;
    bool fManutencaoValida = false;
    QString UFAnt;
    int PaisAnt = 0;
    QString m_codigoAnterior;
};

} // namespace tavir
