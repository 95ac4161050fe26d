#pragma once

#include "forms/framework/frm_gen_form_man_edit.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_set_provider.h"
#include "platform/dataset/sql_data_set.h"

#include <array>
#include <functional>
#include <memory>

class QGroupBox;
class QTabWidget;
class QTableView;

namespace tavir {

class TDataSetTableModel;

//! "Consulta de documentos pendentes" (catalogue entry 269): the open period's pending documents,
//! entries and exits on a page each, with the items of the document under the cursor; read-only.
class TfrmGIAFConsDocPendentes : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    explicit TfrmGIAFConsDocPendentes(QWidget *pPai = nullptr);
    ~TfrmGIAFConsDocPendentes() override;

    //! Every pending document of the period with its participant's name and nature.
    TClientDataSet cdsEntradasSaidas{QStringLiteral("cdsEntradasSaidas")};
    //! Every item of the period's pending documents with its description.
    TClientDataSet cdsItens{QStringLiteral("cdsItens")};
    TDataSource dtsEntradasSaidas, dtsItens;

    QTabWidget *PgcDocumentos = nullptr;
    //! Page "Entradas" and page "Saídas".
    QWidget *TshEntradas = nullptr, *TshSaidas = nullptr;
    //! The document and item grids of each page.
    std::array<QTableView *, 2> DbgDocumentos{}, DbgItens{};

    //! Page "Entradas" shown: the entry documents and the items of the current one.
    void TshDadosShow();
    //! Page "Saídas" shown: the exit documents and the items of the current one.
    void TshDados01Show();
    //! Another document: its items, while the grids follow the documents.
    void cdsEntradasSaidasAfterScroll();
    //! Every decimal field of a dataset shown with two decimals.
    static void AtribuiMascaraDataSet(TDataSet &pDataSet);
    void dtsGenericoStateChange() override;
    void dtsGenericoDataChange(TField *Field) override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    struct Consulta
    {
        explicit Consulta(const QString &pNome);
        TSQLDataSet sqlds;
        TDataSetProvider dsp;
    };
    void abreConsultas();
    void mostraOperacao(int pIndOper);
    void filtraItens();
    void rotulaColunas();
    //! The model's description, and the CST and CFOP with theirs, from the lookup lists.
    void descreveCodigos();
    struct TDescricoes
    {
        std::function<QString(const QVariant &)> modelo, cst, cfop, situacao;
    };
    std::unique_ptr<TDescricoes> m_descricoes;

    Consulta m_docs{QStringLiteral("EntradasSaidas")}, m_itens{QStringLiteral("Itens")};
    std::array<TDataSetTableModel *, 2> m_modelos{};
    bool m_seguir = false;
};

} // namespace tavir
