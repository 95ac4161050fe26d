#pragma once

#include "forms/framework/frm_gen_form_man_edit.h"
#include "forms/framework/frm_pad_form_man.h"
#include "platform/dataset/data_set_provider.h"
#include "platform/dataset/sql_data_set.h"

#include <QByteArray>
#include <QTimer>

#include <utility>
#include <vector>

namespace tavir {

class TSQLConnection;

//! A user's filter as SQL: the condition over the list's columns with a parameter for every
//! value, and the values in parameter order.
struct TFiltroSql
{
    QString Condicao;
    std::vector<std::pair<QString, FbValue>> Valores;
};

//! Turns the filter text the filter dialog gives ("NOME contem 'Silva' and (UF = 'DV' or
//! VALOR >= 10,5)") into a condition with bound values. Columns must be among pColunas; the
//! comparisons are =, <>, <, >, <=, >=, LIKE, NOT LIKE, "contem" and "não contem" (a value
//! without "%" is searched anywhere in the text), IS [NOT] NULL, joined by AND, OR, NOT and
//! parentheses. Raises TavirError with the reason for anything else.
TFiltroSql converteFiltroConsulta(const QString &pTexto, const QStringList &pColunas, const QString &pPrefixo = QStringLiteral("FILTRO_"));

//! The edit form of the paged chain: the list of the search page is read a page at a time with
//! FIRST and SKIP, sorted and filtered by the database with every value bound, and the edited
//! record is read by its key for the row chosen.
class TFrmPadFormManEdit : public TFrmPadFormMan, public TInterfaceEdicao
{
    Q_OBJECT
public:
    explicit TFrmPadFormManEdit(QWidget *pPai = nullptr);
    ~TFrmPadFormManEdit() override;

    TRecursosEdicao Edicao;
    TSQLDataSet sqldsGenericoConsultaPaginacao{QStringLiteral("sqldsGenericoConsultaPaginacao")};
    TDataSetProvider dspGenericoConsultaPaginacao{QStringLiteral("dspGenericoConsultaPaginacao")};
    TClientDataSet cdsGenericoConsultaPaginacao{QStringLiteral("cdsGenericoConsultaPaginacao")};
    QTimer TimerOrderBy;
    //! The filter dialog's criteria of the last filter applied.
    QByteArray fMsFiltro;

    QString ResgataValor(QObject *Sender, TField *Field, TStructEDMascara &EDMascara) override;
    bool CarregaCriticas() override;
    void RecuperaDadosCampo(const QString &pNomeCampo, QString &pIdRegistro, QString &pDescricao) override;
    bool ValidaRegistroEmEdicao() override;
    void AdicionaCritica(const QString &pDescricaoCampo, const QString &pMensagem) override;

    bool ConfirmaRegistro() override;
    void NavItemCancelarClick() override;
    void NavItemPesquisarClick() override;
    void dtsGenericoStateChange() override;

    // --- Paging ---------------------------------------------------------------------------------
    //! Splits the list query, counts its rows and reads page 1.
    void IniciaPaginacao();
    //! Splits the list query into its clauses; raises for one without SELECT or FROM.
    void DecompoeConsulta();
    //! The paged query and the count from the parts, the entry's filter and the grid's order.
    void MontaConsultaPaginada();
    //! The rows of the list (with the user's filter when there is one).
    int ContaRegistros();
    //! Counts again and reads page 1.
    void RecarregaPaginacao();
    void CarregaPagina(int p);
    void AplicaFiltroConsulta();
    //! The grid's order ("COL ASC, COL2 DESC"); the list is read again 50 ms later.
    void OrdenaPelaGrade(const QString &pOrdem);
    //! Sorted columns of the grid, in sort order: name and ascending.
    void DbgTableViewDataControllerSortingChanged(const std::vector<std::pair<QString, bool>> &pColunas);
    void AtualizaRotuloRegistros();
    void PreenchePaginas();
    void AtualizaBotoesPaginacao();
    //! First, prior, next and last of the navigator (0 to 3), crossing page borders.
    void DxNavigatorButtonsButtonClick(int pBotao);
    //! The edited record follows the list's row outside the search page.
    void DtsGenericoConsultaDataChange();
    //! Applies a filter text of the filter dialog (empty: none) and shows its caption.
    void aplicaFiltroUsuario(const QString &pTexto);
    void btnFiltroClick();
    void btnLimparFiltroClick();

    //! The bound values of the user's filter.
    const std::vector<std::pair<QString, FbValue>> &valoresFiltro() const noexcept { return m_valoresFiltro; }
    //! The connection of the list (the main data module's).
    virtual TSQLConnection *conexaoConsulta() const;
    //! The open period.
    virtual int movimentoConsulta() const;
    //! The grid's order in force (the columns chosen and their direction).
    const std::vector<std::pair<QString, bool>> &ordemGrade() const noexcept { return m_ordemGrade; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    //! The filtered list query and its count from the parts, the filter and the order.
    void montaConsultaFiltro();
    void parametrosPagina(int p);
    void carregaLinhaDaLista();
    QStringList colunasLista() const;
    QString ordemCompleta() const;
    void esperaInicio(const QString &pTexto);
    void esperaFim();
    std::vector<std::pair<QString, FbValue>> m_valoresFiltro;
    std::vector<std::pair<QString, bool>> m_ordemGrade;
    bool m_espera = false;
    bool m_carregandoPagina = false;
};

} // namespace tavir
