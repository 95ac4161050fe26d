#pragma once

#include "forms/entry/calculos/calculos_beneficios.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"
#include "platform/firebird/fb_value.h"

#include <utility>
#include <QDialog>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;
class TDM;
class TDMCombos;
class TMemData;

//! The small dialog of the item grids' description filter.
class TfrmFiltrarItem : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFiltrarItem(QWidget *pPai = nullptr);
    QLineEdit *edtFiltro = nullptr;
    QPushButton *btAplicar = nullptr, *btLimpar = nullptr, *btCancelar = nullptr;
    //! The text typed, trimmed.
    QString Filtro() const;

protected:
    void showEvent(QShowEvent *e) override;
};

//! The changes of the period's incentivised items made through the sub-apuração and its item
//! screens, in order: each holds the row as it was, so the last ones can be undone ("Desfazer")
//! and a cancel of the sub-apuração gives every item back. Nothing here writes to the database:
//! the rows wait in the item dataset until the benefit is confirmed.
class TAlteracoesItens
{
public:
    static TAlteracoesItens &instancia();
    //! Records the item dataset's current row as it is now, before it changes.
    void registra(const TDataSet &pItens);
    //! Only counts a change (a candidate confirmed that was not found).
    void conta() { m_vazias++; }
    int Contagem() const { return int(m_antes.size()) + m_vazias; }
    //! Undoes the last change; false when there is none.
    bool desfazUltima(TDataSet &pItens);
    //! Undoes changes until pContagem remain.
    void desfazAte(TDataSet &pItens, int pContagem);
    //! Where the record stands now (rows changed, changes only counted).
    std::pair<int, int> Marca() const { return {int(m_antes.size()), m_vazias}; }
    //! Undoes every change made since pMarca, the last first.
    void desfazAte(TDataSet &pItens, std::pair<int, int> pMarca);
    void limpa();
    //! Moves the current item to the sub-apuração pDestino, with the percentage when given (an
    //! empty percentage empties it); recorded first.
    void move(TDataSet &pItens, const beneficios::TChaveSubApuracao &pDestino, const std::optional<FbValue> &pPercentual = {});

private:
    struct Linha
    {
        FbValue movimento;
        QString codigo;
        QList<std::pair<QString, FbValue>> valores;
        bool vazia = false;
    };
    std::vector<Linha> m_antes;
    int m_vazias = 0;
};

//! Runs pPasso over the item dataset with its filter lifted; the filter is back afterwards.
void semFiltroItens(TDataSet &pItens, const std::function<void()> &pPasso);

//! A sub-apuração of a benefit with its items: the code (only while new), the percentage copied
//! to its items when saved, the items taken from sub-apuração 1 ("Selecionar"), given back to it
//! (Excluir) or undone ("Desfazer"). A distribution centre's sub-apuração carries the entry and
//! exit percentages of its apuração row "DV001" instead of its own.
class TfrmQAFSubApuracaoBeneficio : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    static inline const QString kListaCodigos = QStringLiteral("mdtInd_ApuracaoParcial");
    static inline const QString kCodigoCentroDistribuicao = QStringLiteral("DV001");
    static inline const QString kMsgProcessando = QStringLiteral("Processando itens aguarde...");
    static inline const QString kMsgPercentualAlterado =
        QStringLiteral("Houve alteração do percentual do benefício, as alterações manuais realizadas nos registros do benefício em questão "
                       "serão perdidas. Deseja prosseguir com alteração?");

    TfrmQAFSubApuracaoBeneficio(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmQAFSubApuracaoBeneficio() override;

    //! Only the codes given show in the code list.
    static void restringeCodigos(TMemData &pLista, const QList<int> &pCodigos);
    //! The code list shows every code again.
    static void liberaCodigos(TMemData &pLista);
    //! The codes the benefit form offers the sub-apuração it opens this form to type (every code
    //! without them); the form restricts its own view of the code list to them when shown.
    static std::optional<QList<int>> &CodigosOferecidos();

    TPadraoLancamento Padrao;
    TDBLookupComboBox *cbIND_AP = nullptr;
    TDBEdit *edT832_PCT_BF = nullptr, *edT823_G4_01 = nullptr, *edT823_G4_04 = nullptr;
    QLabel *lblG4_01 = nullptr, *lblG4_04 = nullptr;
    QPushButton *cxItens = nullptr, *cxDesfazer = nullptr, *btFiltrar = nullptr;
    TDataSource dtsG4;
    //! The item filter in force (description).
    QString FiltroDescricaoDoItem;

    //! The parent benefit is a distribution centre's (kind 4).
    bool CentroDistribuicao() const { return m_centro; }
    //! The item changes counted since the form opened.
    int MudancasDesdeAbertura() const { return TAlteracoesItens::instancia().Contagem() - m_inicio; }
    TDataSet *itens() const;

    void cxItensClick();
    void cxDesfazerClick();
    void btFiltrarClick();
    void BtnExcluir01Click();
    void NavItemConfirmarClick() override;
    void NavItemCancelarClick() override;
    bool ValidaRegistroEmEdicao() override;
    void dtsGenericoStateChange() override;
    //! The items tab shows the items whose description holds the text (empty: all).
    void filtraItens(const QString &pFiltro);
    //! The dialog of the item filter, created on first use.
    TfrmFiltrarItem &dialogoFiltro();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool editando() const;
    void preparaCentroDistribuicao();
    void aplicaFiltro();
    void atualizaBotoes();
    //! Every item of the sub-apuração takes its percentage.
    void copiaPercentual();
    TDM &m_dm;
    bool m_centro = false;
    int m_inicio = 0;
    std::unique_ptr<TfrmFiltrarItem> m_dialogo;
    TDataSet::TFilterRecordEvent m_filtroAnterior;
    bool m_filtroLigado = false;
};

} // namespace tavir
