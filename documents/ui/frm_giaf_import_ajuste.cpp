/*
 * Builds two windows for correcting the items of an invoice: header fields bound to the invoice
 * record, and a grid whose model relays reads and writes to the CdsDocNFItem data set. The shared
 * base form holds the layout, the lookups and the edit cycle, while its two subclasses choose the
 * filter, the editable columns and the header clicks. The first show loads the descriptions, then
 * binds and filters the items. Alterar opens the invoice and an item for editing and unlocks the
 * grid, changed rows get status "A", and Confirmar or Cancelar locks it again.
 */
#include "documents/ui/frm_giaf_import_ajuste.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/framework/colecao_forms.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/dataset/field.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/editores_dados.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace tavir {

namespace {

// Written as "2" when the box is ticked and "1" when it is cleared; a reading of anything but "2",
// an empty field included, shows as unticked.
const QString kCampoMarca = QStringLiteral("T309_IND_ESP");
// Set to "A" on a row changed here. The grid shows an icon for "A" and for "P" and leaves the cell
// blank for other values.
const QString kCampoStatus = QStringLiteral("T309_IND_CONV");

// The digits of a value laid on a figure of 9s ("99.999.999/9999-99"); the value as it is when it
// does not have as many digits as the figure.
QString figura(const QString &pFigura, const QString &pValor)
{
    // Only the digits are kept, so a value that already carries punctuation is laid out afresh
    // rather than doubled up.
    QString digitos;
    for (const QChar c : pValor)
        if (c.isDigit())
            digitos += c;
    // The CNPJ figure has fourteen 9s: "12345678000195" becomes "12.345.678/0001-95", while a
    // value of thirteen digits or an empty one comes back untouched.
    if (digitos.size() != pFigura.count(QLatin1Char('9')))
        return pValor;
    // Each 9 takes the next digit and other characters are copied. The equal counts checked above
    // keep k inside digitos.
    QString out;
    int k = 0;
    for (const QChar c : pFigura)
        out += c == QLatin1Char('9') ? digitos[k++] : c;
    return out;
}

// Lists the grid columns in display order. pComCFOP is true for the inconsistent-items form and
// makes the CFOP and the ICMS rate editable. The description lambdas hold pForm by reference and
// run at paint time, so the form must live as long as the model that keeps them.
std::vector<TModeloItensAjuste::TColuna> colunasItens(const TfrmAjusteItensDocumento &pForm, bool pComCFOP)
{
    using T = TModeloItensAjuste::TTipoColuna;
    std::vector<TModeloItensAjuste::TColuna> c{
        {kCampoStatus, QString(), T::Status, false},
        {kCampoMarca, QStringLiteral("Alterar Indicador especial de incentivo"), T::Marca, true},
    };
    // With pComCFOP the field T309_CFOP fills two columns: this one holds the bare code and can be
    // edited, the next shows code and description and is read-only. Without it only the described
    // column exists, under the plain title.
    if (pComCFOP)
        c.push_back({QStringLiteral("T309_CFOP"), QStringLiteral("CFOP"), T::Texto, true});
    c.push_back({QStringLiteral("T309_CFOP"), pComCFOP ? QStringLiteral("CFOP - Descrição") : QStringLiteral("CFOP"), T::Texto, false,
                 [&pForm](const QString &v) { return pForm.cfopComDescricao(v); }});
    c.push_back({QStringLiteral("T309_ALIQ_ICMS"), QStringLiteral("ICMS alíquota"), T::Texto, pComCFOP});
    const std::pair<const char *, const char16_t *> resto[] = {
        {"T309_COD_ITEM", u"Item"},
        {"T309_IND_AP", u"Indicador da apuração parcial do Caldrim"},
        {"T309_IND_ESP", u"Incentivo E/S"},
        {"T309_UNID", u"Unidade do item"},
        {"T309_VL_UNIT", u"Valor unitário"},
        {"T309_QTD", u"Quantidade do item"},
        {"T309_VL_DESC_I", u"Valor do desconto no item"},
        {"T309_VL_ACMO_I", u"Valor do acréscimo no item"},
        {"T309_VL_ITEM", u"Valor líquido do item"},
        {"T309_COD_NCM", u"Cód. da Nomenclatura Comum do Mercosul"},
        {"T309_CST", u"CST"},
        {"T309_VL_BC_ICMS_I", u"ICMS base de cálculo"},
        {"T309_VL_ICMS_I", u"ICMS"},
        {"T309_VL_BC_ST_I", u"ICMS-ST base de cálculo"},
        {"T309_ALIQ_ST", u"ICMS-ST alíquota"},
        {"T309_VL_ICMS_ST_I", u"ICMS-ST"},
        {"T309_VL_BC_IPI", u"IPI base de cálculo"},
        {"T309_ALIQ_IPI", u"IPI alíquota"},
        {"T309_VL_IPI_I", u"IPI"},
        {"T309_DESCR_COMPL", u"Descrição"},
    };
    // T309_COD_ITEM has to stay in the list above: the insertion below steps one past the column
    // it finds, and stepping past end() would be undefined.
    for (const auto &[campo, titulo] : resto)
        c.push_back({QLatin1String(campo), QString::fromUtf16(titulo), T::Texto, false});
    // The product's description beside its code.
    c.insert(std::find_if(c.begin(), c.end(), [](const auto &k) { return k.Campo == QLatin1String("T309_COD_ITEM"); }) + 1,
             {QStringLiteral("T309_COD_ITEM"), QStringLiteral("Descrição do Item"), T::Texto, false,
              [&pForm](const QString &v) { return pForm.descricaoItem(v); }});
    return c;
}

//! The CFOP cell of the inconsistent-items grid: the CFOP is picked from the CFOP code list
//! (code and description), not typed.
class TDelegadoCFOP : public QStyledItemDelegate
{
public:
    TDelegadoCFOP(const TfrmAjusteItensDocumento &pForm, QObject *pPai) : QStyledItemDelegate(pPai), m_form(pForm) {}

    // Fills the box from the CFOP list, each entry showing code and description and carrying the
    // bare code as its data. When the list is missing or closed the box stays empty, and closing
    // the editor then leaves the cell alone.
    QWidget *createEditor(QWidget *pPai, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *c = new QComboBox(pPai);
        c->setObjectName(QStringLiteral("cbxCFOP"));
        TMemData *lista = m_form.listaCFOP();
        const TField *cfop = lista && lista->Active() ? lista->FindField(QStringLiteral("CFOP")) : nullptr;
        for (int r = 0; cfop && r < lista->viewRowCount(); ++r) {
            const QString codigo = lista->textAt(r, *cfop).trimmed();
            c->addItem(m_form.cfopComDescricao(codigo), codigo);
        }
        return c;
    }
    void setEditorData(QWidget *pEditor, const QModelIndex &pIndice) const override
    {
        auto *c = static_cast<QComboBox *>(pEditor);
        // A code that is not in the list gives findData's -1, which leaves the box with nothing
        // selected; setModelData relies on that to keep the old CFOP.
        c->setCurrentIndex(c->findData(pIndice.data(Qt::EditRole).toString().trimmed()));
    }
    void setModelData(QWidget *pEditor, QAbstractItemModel *pModelo, const QModelIndex &pIndice) const override
    {
        auto *c = static_cast<QComboBox *>(pEditor);
        // Nothing picked: the cell keeps its CFOP.
        if (c->currentIndex() < 0)
            return;
        // Picking the same code again writes nothing, because a successful setData would mark the
        // row as changed through cxGrid1DBTableView1EditChanged.
        const QString codigo = c->currentData().toString();
        if (codigo != pIndice.data(Qt::EditRole).toString().trimmed())
            pModelo->setData(pIndice, codigo, Qt::EditRole);
    }

private:
    const TfrmAjusteItensDocumento &m_form;
};

} // namespace

// --- The item grid's model -------------------------------------------------------------------------

TModeloItensAjuste::TModeloItensAjuste(TfrmAjusteItensDocumento &pForm, TDataSource *pFonte, std::vector<TColuna> pColunas, QObject *pPai)
    : QAbstractTableModel(pPai), m_form(pForm), m_base(new TDataSetTableModel(pFonte, this)), m_colunas(std::move(pColunas))
{
    // The base model has one column per data set field, while this one has its own list, so base
    // indexes cannot be passed on. A structural change in the base becomes a full reset here.
    const auto refaz = [this] {
        beginResetModel();
        endResetModel();
    };
    connect(m_base, &QAbstractItemModel::modelReset, this, refaz);
    connect(m_base, &QAbstractItemModel::rowsInserted, this, refaz);
    connect(m_base, &QAbstractItemModel::rowsRemoved, this, refaz);
    connect(m_base, &QAbstractItemModel::layoutChanged, this, refaz);
    // The changed base columns may feed several columns here or none, so the whole span of
    // affected rows is announced, from the first column to the last.
    connect(m_base, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &pDe, const QModelIndex &pAte) {
        if (columnCount() > 0)
            emit dataChanged(index(pDe.row(), 0), index(pAte.row(), columnCount() - 1));
    });
}

int TModeloItensAjuste::rowCount(const QModelIndex &pPai) const { return pPai.isValid() ? 0 : m_base->rowCount(); }

int TModeloItensAjuste::columnCount(const QModelIndex &pPai) const { return pPai.isValid() ? 0 : int(m_colunas.size()); }

// Finds the column that holds the raw field. The type matters because T309_IND_ESP appears both as
// the check box and as text, and columns with a Descricao are skipped because they only display a
// translation. Returns -1 when there is no such column, as for the raw CFOP in the form built
// without it.
int TModeloItensAjuste::coluna(const QString &pCampo, TTipoColuna pTipo) const
{
    for (size_t i = 0; i < m_colunas.size(); ++i)
        if (m_colunas[i].Tipo == pTipo && !m_colunas[i].Descricao && m_colunas[i].Campo.compare(pCampo, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Translates a cell of this model to the base cell of the same row, matching the field by name and
// ignoring case. The result is invalid when the data set has no such field, for instance while
// none is bound; data() then returns nothing and setData() refuses.
QModelIndex TModeloItensAjuste::indiceBase(int pLinha, int pColuna) const
{
    if (pColuna < 0 || pColuna >= columnCount())
        return {};
    const QString &campo = m_colunas[size_t(pColuna)].Campo;
    for (int i = 0; i < m_base->columnCount(); ++i)
        if (const TField *f = m_base->fieldAt(i); f && f->FieldName().compare(campo, Qt::CaseInsensitive) == 0)
            return m_base->index(pLinha, i);
    return {};
}

QVariant TModeloItensAjuste::data(const QModelIndex &pIndice, int pPapel) const
{
    // An invalid base index also covers a bad column number, so the access to m_colunas below it
    // stays in range.
    const QModelIndex b = indiceBase(pIndice.row(), pIndice.column());
    if (!b.isValid())
        return {};
    const TColuna &c = m_colunas[size_t(pIndice.column())];
    switch (c.Tipo) {
    case TTipoColuna::Status: {
        const QString v = m_base->data(b, Qt::DisplayRole).toString().trimmed();
        // The status letter is drawn as an icon only; the text itself is given to the tooltip and
        // to ValorRole, so the cell has no display text.
        if (pPapel == Qt::DecorationRole && (v == QLatin1String("A") || v == QLatin1String("P")))
            return QApplication::style()->standardIcon(v == QLatin1String("A") ? QStyle::SP_DialogApplyButton : QStyle::SP_FileDialogInfoView);
        if (pPapel == Qt::ToolTipRole || pPapel == TDataSetTableModel::ValorRole)
            return v;
        return {};
    }
    case TTipoColuna::Marca:
        // The display role is left empty for this column, so the raw "1" or "2" does not appear
        // beside the check box.
        if (pPapel == Qt::CheckStateRole)
            return m_base->data(b, Qt::DisplayRole).toString().trimmed() == QLatin1String("2") ? Qt::Checked : Qt::Unchecked;
        if (pPapel == TDataSetTableModel::ValorRole)
            return m_base->data(b, pPapel);
        return {};
    case TTipoColuna::Texto:
        // Only the displayed text is translated. The edit role still gives the stored code, which
        // is what the CFOP delegate compares against.
        if (c.Descricao && pPapel == Qt::DisplayRole)
            return c.Descricao(m_base->data(b, Qt::DisplayRole).toString().trimmed());
        break;
    }
    return m_base->data(b, pPapel);
}

QVariant TModeloItensAjuste::headerData(int pSecao, Qt::Orientation pOrientacao, int pPapel) const
{
    if (pOrientacao != Qt::Horizontal || pSecao < 0 || pSecao >= columnCount())
        return QAbstractTableModel::headerData(pSecao, pOrientacao, pPapel);
    const TColuna &c = m_colunas[size_t(pSecao)];
    if (pPapel == Qt::DisplayRole)
        return c.Titulo;
    // FiguraCabecalho is set by tvwArquivosSelecionadoHeaderClick: 1 after all rows were marked, 0
    // after all were cleared. The caller must emit headerDataChanged for the icon to be redrawn.
    if (pPapel == Qt::DecorationRole && c.Tipo == TTipoColuna::Marca)
        return QApplication::style()->standardIcon(FiguraCabecalho == 1 ? QStyle::SP_DialogYesButton : QStyle::SP_DialogNoButton);
    return {};
}

Qt::ItemFlags TModeloItensAjuste::flags(const QModelIndex &pIndice) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(pIndice);
    if (!pIndice.isValid())
        return f;
    const TColuna &c = m_colunas[size_t(pIndice.column())];
    // Read-only until "&Alterar" enables the grid.
    if (!c.Editavel || !m_form.cxGrid1->isEnabled())
        return f;
    // The mark column gets the check flag without the edit flag, so it toggles in place and opens
    // no text editor.
    return c.Tipo == TTipoColuna::Marca ? f | Qt::ItemIsUserCheckable : f | Qt::ItemIsEditable;
}

// Writes through to the data set and, only when the base accepted the value, reports the change to
// the form so that the row gets its status. Returns false for a locked grid, a read-only column, a
// missing field or a role that does not fit the column type.
bool TModeloItensAjuste::setData(const QModelIndex &pIndice, const QVariant &pValor, int pPapel)
{
    // The flags are tested again here because a caller can reach setData without going through the
    // view, and they carry the rule that the grid must be enabled.
    if (!pIndice.isValid() || !(flags(pIndice) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const TColuna &c = m_colunas[size_t(pIndice.column())];
    const QModelIndex b = indiceBase(pIndice.row(), pIndice.column());
    if (!b.isValid())
        return false;
    bool feito = false;
    // Qt::Checked has the value 2, so a ticked box arrives as 2 and stores "2", and a cleared box
    // arrives as 0 and stores "1".
    if (c.Tipo == TTipoColuna::Marca && pPapel == Qt::CheckStateRole)
        feito = m_base->setData(b, pValor.toInt() == Qt::Checked ? QStringLiteral("2") : QStringLiteral("1"));
    else if (c.Tipo == TTipoColuna::Texto && pPapel == Qt::EditRole)
        feito = m_base->setData(b, pValor);
    if (feito)
        m_form.cxGrid1DBTableView1EditChanged();
    return feito;
}

// --- Shared form ---------------------------------------------------------------------------------

TfrmAjusteItensDocumento::TfrmAjusteItensDocumento(bool pComCFOP, QWidget *pPai) : TFrmGenFormManEditOBS(pPai)
{
    flgNovo = false;
    QLayout *dados = TshDados->layout();
    if (!dados)
        dados = new QVBoxLayout(TshDados);
    auto *topo = new QWidget(TshDados);
    auto *l = new QHBoxLayout(topo);
    l->setContentsMargins(0, 0, 0, 0);
    lblDica = new QLabel(topo);
    lblDica->setObjectName(QStringLiteral("lblDica"));
    lblDica->setWordWrap(true);
    lblDica->setTextFormat(Qt::RichText);
    lblDica->setFixedWidth(180);
    // Hidden unless a subclass gives it a text and shows it; the left column then takes its fixed
    // 180 pixels.
    lblDica->hide();
    l->addWidget(lblDica);
    auto *direita = new QWidget(topo);
    new QVBoxLayout(direita);
    l->addWidget(direita, 1);
    montaCabecalho(direita);
    auto *grpItens = new QGroupBox(QStringLiteral("Itens do Documento"), direita);
    auto *li = new QVBoxLayout(grpItens);
    cxGrid1 = new QTableView(grpItens);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    li->addWidget(cxGrid1);
    direita->layout()->addWidget(grpItens);
    dados->addWidget(topo);
    ModeloItens = new TModeloItensAjuste(*this, &dtsItens, colunasItens(*this, pComCFOP), this);
    cxGrid1->setModel(ModeloItens);
    // Only the raw, editable CFOP column gets the combo box; the described column is not found by
    // coluna().
    if (const int cfop = ModeloItens->coluna(QStringLiteral("T309_CFOP")); pComCFOP && cfop >= 0)
        cxGrid1->setItemDelegateForColumn(cfop, new TDelegadoCFOP(*this, cxGrid1));
    cxGrid1->setEnabled(false);
    connect(cxGrid1, &QAbstractItemView::clicked, this, [this](const QModelIndex &) { cxGrid1DBTableView1CellClick(); });
    // This must come after setModel, which gives the view a new selection model; a connection made
    // earlier would stay with the old one. The base row is moved first, so that the row then put
    // into edit is the one the user selected.
    connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &pAtual) {
        if (pAtual.isValid())
            ModeloItens->Base().setCurrentRow(pAtual.row());
        cxGrid1DBTableView1FocusedRecordChanged();
    });
    // A click on the mark column's header ticks or clears the whole grid; clicks on other headers
    // are ignored here.
    connect(cxGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int pSecao) {
        if (pSecao == ModeloItens->coluna(kCampoMarca, TModeloItensAjuste::TTipoColuna::Marca))
            tvwArquivosSelecionadoHeaderClick();
    });
    m_primeiraPintura = true;
}

// The grid drops the model while the form is still whole. The child widgets and the model are
// deleted only in the QWidget and QObject destructors, after members such as dtsItens are gone,
// and the model's flags() reads back into the form.
TfrmAjusteItensDocumento::~TfrmAjusteItensDocumento() { cxGrid1->setModel(nullptr); }

// Builds the three header groups. Fields made by campo and comDescricao are bound to DtsGenerico
// and follow the invoice by themselves; those made by mostrador are unbound and are filled by
// atualizaExibicoes.
void TfrmAjusteItensDocumento::montaCabecalho(QWidget *pPai)
{
    const auto campo = [this](QFormLayout *pForm, const QString &pRotulo, const char *pCampo) {
        auto *e = new TDBEdit(TTipoEditor::texto, pForm->parentWidget());
        e->setObjectName(QStringLiteral("edt") + QLatin1String(pCampo));
        e->vincula(&DtsGenerico, QLatin1String(pCampo));
        pForm->addRow(pRotulo, e);
        return e;
    };
    const auto mostrador = [](QFormLayout *pForm, const QString &pRotulo, const QString &pNome) {
        auto *e = new QLineEdit(pForm->parentWidget());
        e->setObjectName(pNome);
        e->setReadOnly(true);
        e->setEnabled(false);
        pForm->addRow(pRotulo, e);
        TFrmGenFormMan::garanteValorInteiro(*e);
        return e;
    };
    // The operation and the document side by side, the issuer below them: the name of fifty and
    // the key of forty-four digits whole in a maximised window.
    auto *linha = new QWidget(pPai);
    auto *lh = new QGridLayout(linha);
    lh->setContentsMargins(0, 0, 0, 0);
    grpOperacao = new QGroupBox(QStringLiteral("Operação"), linha);
    auto *fo = new QFormLayout(grpOperacao);
    // A code with the box of its description beside it.
    const auto comDescricao = [&](QFormLayout *pForm, const QString &pRotulo, const char *pCampo, QLineEdit *&pDescricao,
                                  const QString &pNome) {
        auto *par = new QWidget(pForm->parentWidget());
        auto *lp = new QHBoxLayout(par);
        lp->setContentsMargins(0, 0, 0, 0);
        auto *e = new TDBEdit(TTipoEditor::texto, par);
        e->setObjectName(QStringLiteral("edt") + QLatin1String(pCampo));
        e->vincula(&DtsGenerico, QLatin1String(pCampo));
        e->setMaximumWidth(60);
        pDescricao = new QLineEdit(par);
        pDescricao->setObjectName(pNome);
        pDescricao->setReadOnly(true);
        pDescricao->setEnabled(false);
        lp->addWidget(e);
        lp->addWidget(pDescricao, 1);
        pForm->addRow(pRotulo, par);
        // The description follows the text of the code box, so it changes with the record and also
        // while a code is being typed. The signal may fire while other pairs are still unbuilt,
        // which is why atualizaDescricoesCodigos tests its pointers.
        connect(e, &QLineEdit::textChanged, this, [this] { atualizaDescricoesCodigos(); });
        return e;
    };
    edtCodSit = comDescricao(fo, QStringLiteral("Situação"), "T301_COD_SIT", edtDescricaoSituacao, QStringLiteral("edtDescricaoSituacao"));
    edtDtDoc = campo(fo, QStringLiteral("Dt. operação"), "T301_DT_DOC");
    edtCodNat = campo(fo, QStringLiteral("Natureza da operação"), "T301_COD_NAT");
    edtIndPgto = comDescricao(fo, QStringLiteral("Pagamento"), "T301_IND_PGTO", edtDescricaoPagamento, QStringLiteral("edtDescricaoPagamento"));
    edtDescricaoNatureza = mostrador(fo, QStringLiteral("Descrição da Natureza"), QStringLiteral("edtDescricaoNatureza"));
    grpDocumento = new QGroupBox(QStringLiteral("Documento"), linha);
    auto *fd = new QFormLayout(grpDocumento);
    edtCodMod = comDescricao(fd, QStringLiteral("Modelo"), "T301_COD_MOD", edtDescricaoModelo, QStringLiteral("edtDescricaoModelo"));
    edtSer = campo(fd, QStringLiteral("Série"), "T301_SER");
    edtNumDoc = campo(fd, QStringLiteral("Número do documento"), "T301_NUM_DOC");
    edtChvNFe = campo(fd, QStringLiteral("Chave da NF-e"), "T301_CHV_NFE");
    edtVlDoc = campo(fd, QStringLiteral("Valor da operação"), "T301_VL_DOC");
    grpParticipante = new QGroupBox(QStringLiteral("Emitente/Remetente/Prestador"), linha);
    auto *fp = new QFormLayout(grpParticipante);
    edtCodPart = campo(fp, QStringLiteral("Participante"), "T301_COD_PART");
    edtNome = mostrador(fp, QStringLiteral("Nome"), QStringLiteral("edtNome"));
    edtCNPJ = mostrador(fp, QStringLiteral("CNPJ"), QStringLiteral("edtCNPJ"));
    edtCPF = mostrador(fp, QStringLiteral("CPF"), QStringLiteral("edtCPF"));
    edtIE = mostrador(fp, QStringLiteral("IE"), QStringLiteral("edtIE"));
    edtUF = mostrador(fp, QStringLiteral("UF"), QStringLiteral("edtUF"));
    lh->addWidget(grpOperacao, 0, 0);
    lh->addWidget(grpDocumento, 0, 1);
    // The issuer group spans both columns of the second row.
    lh->addWidget(grpParticipante, 1, 0, 1, 2);
    pPai->layout()->addWidget(linha);
    // Read-only header fields: the nature, the model and the participant.
    for (TDBEdit *e : {edtCodNat, edtCodMod, edtCodPart})
        e->setReadOnly(true);
}

TDataSet *TfrmAjusteItensDocumento::ItensDocumento() const
{
    // The items by name: entry 265 lists the invoices first among its children.
    TDM *d = dm();
    return d ? d->FindComponent(QStringLiteral("CdsDocNFItem")) : nullptr;
}

// True only for an open data set with at least one row; a missing data module, a closed data set
// and an empty one all count as having no items.
bool TfrmAjusteItensDocumento::temItens() const
{
    const TDataSet *itens = ItensDocumento();
    return itens && itens->Active() && !itens->IsEmpty();
}

void TfrmAjusteItensDocumento::habilitaGrade(bool pHabilita)
{
    // The grid must be switched before the reset, since the model's flags() asks cxGrid1 whether
    // it is enabled.
    cxGrid1->setEnabled(pHabilita);
    // The check boxes and editors follow the grid.
    ModeloItens->beginResetModel();
    ModeloItens->endResetModel();
}

// Does the one-time loading when the form first appears. Later shows skip it and run only the base
// class part.
void TfrmAjusteItensDocumento::showEvent(QShowEvent *e)
{
    // Taken before the base showEvent, so that the decision rests on the value the flag had on
    // entry.
    const bool primeira = FFirstPaint;
    TFrmGenFormManEditOBS::showEvent(e);
    if (!primeira || EstadoDataSet() == 9)
        return;
    // The participant lookup as it is now (the form is bound to its entry only from here on).
    if (TConfigForm *c = Configuracoes())
        if (TColecaoForms *col = c->ColecaoForms(); col && col->DMFiltro())
            col->DMFiltro()->atualizaComboParticipante();
    // The item descriptions are read before the data set is bound, because the grid asks for them
    // as soon as it has rows to paint.
    leDescricoes();
    atualizaDescricoesCodigos();
    // Bound first, then filtered by the subclass, and finally locked: the form opens for viewing
    // until Alterar is clicked.
    dtsItens.setDataSet(ItensDocumento());
    filtraItens();
    habilitaGrade(false);
    // While m_primeiraPintura is true, state and data changes do not query the participant and the
    // nature. Whichever comes first, this point or paintEvent, clears the flag and does the first
    // fill.
    if (m_primeiraPintura) {
        m_primeiraPintura = false;
        atualizaExibicoes();
    }
}

void TfrmAjusteItensDocumento::paintEvent(QPaintEvent *e)
{
    TFrmGenFormManEditOBS::paintEvent(e);
    if (m_primeiraPintura) {
        m_primeiraPintura = false;
        atualizaExibicoes();
    }
}

void TfrmAjusteItensDocumento::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEditOBS::closeEvent(e);
    // A refused close leaves the form in use, so the grid keeps its items; only an accepted close
    // unbinds them.
    if (!e->isAccepted())
        return;
    dtsItens.setDataSet(nullptr);
}

// Loads the item descriptions of the open period once, so that painting the grid needs no query
// per cell.
void TfrmAjusteItensDocumento::leDescricoes()
{
    m_descricoes.clear();
    TDM *d = dm();
    if (!d)
        return;
    trabalho::TComando cmd(d->sqlCon);
    const FbValue movimento(d->MovimentoAberto());
    const auto le = [&](const QString &pSql) {
        cmd.linhas(pSql, {{"M", movimento}}, [&](const TDataSet &ds) {
            const QString codigo = ds.Fields(0).AsString().trimmed();
            // The first description found for a code stays. T112_PRODUTO is read before
            // T829_QAFITEMINCENTIVADO, so a code present in both shows the text of T112_PRODUTO.
            if (!m_descricoes.contains(codigo))
                m_descricoes.insert(codigo, ds.Fields(1).AsString());
        });
    };
    le(QStringLiteral("select T112_COD_ITEM, T112_DESCR_ITEM from T112_PRODUTO where T000_MOVIMENTO = :M"));
    le(QStringLiteral("select T829_COD_ITEM, T829_DESCR_ITEM from T829_QAFITEMINCENTIVADO where T000_MOVIMENTO = :M"));
}

// An unknown code gives an empty text. The map keys are trimmed, so pCodigo must be trimmed too,
// as the grid model does.
QString TfrmAjusteItensDocumento::descricaoItem(const QString &pCodigo) const { return m_descricoes.value(pCodigo); }

// Returns null when the form has no configuration, no form collection or no combo module yet;
// callers must test for that and for a closed list.
TMemData *TfrmAjusteItensDocumento::listaCFOP() const
{
    TConfigForm *c = Configuracoes();
    TDMCombos *combos = c && c->ColecaoForms() ? c->ColecaoForms()->DMFiltro() : nullptr;
    return combos ? combos->Lista(QStringLiteral("mdtCFOP")) : nullptr;
}

// Finds the text that a named lookup shows for a code. A missing definition, list or field, a
// closed list, an empty code and a code not found all give an empty text.
QString TfrmAjusteItensDocumento::descricaoLookup(const QString &pDefinicao, const QString &pCodigo) const
{
    const QString codigo = pCodigo.trimmed();
    TConfigForm *c = Configuracoes();
    TDMCombos *combos = c && c->ColecaoForms() ? c->ColecaoForms()->DMFiltro() : nullptr;
    const TDefinicaoLookup *d = combos ? combos->LookUp(pDefinicao) : nullptr;
    TMemData *lista = d ? combos->Lista(d->Lista) : nullptr;
    if (codigo.isEmpty() || !lista || !lista->Active())
        return {};
    const TField *chave = lista->FindField(d->CampoChave), *exibido = lista->FindField(d->CampoExibido);
    if (!chave || !exibido)
        return {};
    // Numeric codes compare as numbers: a situation stored as "00" is the list's 0.
    bool numerico = false;
    const qlonglong n = codigo.toLongLong(&numerico);
    for (int r = 0; r < lista->viewRowCount(); ++r) {
        const QString k = lista->textAt(r, *chave).trimmed();
        bool ok = false;
        const qlonglong kn = k.toLongLong(&ok);
        // Numbers are compared only when both sides parse: "01" matches a listed "1", while "1B"
        // is not a number and matches only the same text. The first match wins.
        if (numerico && ok ? kn == n : k == codigo)
            return lista->displayTextAt(r, *exibido);
    }
    return {};
}

void TfrmAjusteItensDocumento::atualizaDescricoesCodigos()
{
    // The two arrays run in parallel: the lookup at position i describes the pair at position i,
    // so a new pair needs its definition at the same place.
    const std::pair<QLineEdit *, QLineEdit *> pares[] = {
        {edtCodSit, edtDescricaoSituacao}, {edtIndPgto, edtDescricaoPagamento}, {edtCodMod, edtDescricaoModelo}};
    const QString definicoes[] = {QStringLiteral("LookUpSituacaoDocumento"), QStringLiteral("LookUpIndPag"),
                                  QStringLiteral("LookUpModeloDocumentosFiscaisIcms")};
    for (size_t i = 0; i < std::size(pares); ++i)
        if (pares[i].first && pares[i].second)
            pares[i].second->setText(descricaoLookup(definicoes[i], pares[i].first->text()));
}

// Returns the code followed by " - " and its description, or the bare code when the list is
// unavailable, the code is not in it or its description is empty.
QString TfrmAjusteItensDocumento::cfopComDescricao(const QString &pCfop) const
{
    TMemData *lista = listaCFOP();
    if (pCfop.isEmpty() || !lista || !lista->Active())
        return pCfop;
    // Locate moves the current row of a list shared with other users, and this runs for each
    // painted CFOP cell, so the position is saved here and put back before returning.
    const TBookmark marca = lista->GetBookmark();
    QString texto = pCfop;
    if (lista->Locate(QStringLiteral("CFOP"), FbValue(pCfop)))
        if (const TField *f = lista->FindField(QStringLiteral("DESCRICAO")); f && !f->AsString().isEmpty())
            texto += QStringLiteral(" - ") + f->AsString();
    if (lista->BookmarkValid(marca))
        lista->GotoBookmark(marca);
    return texto;
}

// Refills the unbound displays from the current invoice. They are cleared first, so that an early
// return or a code without a row leaves blanks and not the data of the previous invoice.
void TfrmAjusteItensDocumento::atualizaExibicoes()
{
    for (QLineEdit *e : {edtNome, edtCNPJ, edtCPF, edtIE, edtUF, edtDescricaoNatureza})
        e->clear();
    MascaraIE.clear();
    TDataSet *doc = DataSetEditado();
    TDM *d = dm();
    if (!doc || !doc->Active() || doc->IsEmpty() || !d)
        return;
    trabalho::TComando cmd(d->sqlCon);
    const FbValue movimento(d->MovimentoAberto());
    const QString participante = doc->FieldByName(QStringLiteral("T301_COD_PART")).AsString().trimmed();
    // A code of "0" is treated like an empty one: no participant, hence no query. The nature below
    // follows the same rule.
    if (!participante.isEmpty() && participante != QLatin1String("0")) {
        bool achou = false;
        // The open period's row: the same code may name other parties in other periods.
        cmd.linhas(QStringLiteral("select T110_NOME, T110_CNPJ, T110_CPF, T110_IE, T110_UF from T110_PARTICIPANTE where "
                                  "T000_MOVIMENTO = :M and T110_COD_PART = :C order by T001_SEQUENCIAL"),
                   {{"M", movimento}, {"C", FbValue(participante)}}, [&](const TDataSet &ds) {
                       // The rows come ordered by T001_SEQUENCIAL and only the first is used; the
                       // callback still runs for the others, so it returns at once.
                       if (achou)
                           return;
                       achou = true;
                       const QString uf = ds.FieldByName(QStringLiteral("T110_UF")).AsString();
                       edtNome->setText(ds.FieldByName(QStringLiteral("T110_NOME")).AsString());
                       edtCNPJ->setText(figura(QStringLiteral("99.999.999/9999-99"), ds.FieldByName(QStringLiteral("T110_CNPJ")).AsString()));
                       edtCPF->setText(figura(QStringLiteral("999.999.999-99"), ds.FieldByName(QStringLiteral("T110_CPF")).AsString()));
                       edtUF->setText(uf);
                       const QString ie = ds.FieldByName(QStringLiteral("T110_IE")).AsString();
                       // For this UF the number is laid out as seven digits, a hyphen and two:
                       // "123456789" shows as "1234567-89". For other UFs it shows as stored, and
                       // MascaraIE stays empty.
                       if (uf.trimmed().toUpper() == QLatin1String("DV")) {
                           MascaraIE = QStringLiteral("9999999-99;0; ");
                           edtIE->setText(figura(QStringLiteral("9999999-99"), ie));
                       } else {
                           edtIE->setText(ie);
                       }
                   });
    }
    const QString natureza = doc->FieldByName(QStringLiteral("T301_COD_NAT")).AsString().trimmed();
    if (!natureza.isEmpty() && natureza != QLatin1String("0")) {
        const FbValue v = cmd.valor(QStringLiteral("select first 1 T115_DESCR_NAT from T115_NATUREZAOPERACAO where T000_MOVIMENTO = :M and "
                                                   "T115_COD_NAT = :C order by T001_SEQUENCIAL"),
                                    {{"M", movimento}, {"C", FbValue(natureza)}});
        edtDescricaoNatureza->setText(v.toText());
    }
}

void TfrmAjusteItensDocumento::dtsGenericoStateChange()
{
    // The base handler goes first, so that whatever it does to the fields on a state change is
    // overridden by the disabling below.
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    // The nature and the participant are never typed here; their displays never.
    for (QWidget *w : std::initializer_list<QWidget *>{edtCodNat, edtCodPart, edtNome, edtCNPJ, edtCPF, edtIE, edtUF,
                                                       edtDescricaoNatureza, edtDescricaoSituacao, edtDescricaoPagamento,
                                                       edtDescricaoModelo})
        w->setEnabled(false);
    if (!m_primeiraPintura)
        atualizaExibicoes();
}

void TfrmAjusteItensDocumento::dtsGenericoDataChange(TField *Field)
{
    TFrmGenFormManEditOBS::dtsGenericoDataChange(Field);
    // Only a notice without a field, one for the record as a whole, refreshes the displays; a
    // change in a single field does not repeat the queries.
    if (!Field && !m_primeiraPintura)
        atualizaExibicoes();
}

// Opens the invoice and its items for editing, in that order. It stops at the first step that
// fails, and the grid is unlocked only when both are open.
void TfrmAjusteItensDocumento::NavItemAlterarClick()
{
    TDataSet *itens = ItensDocumento();
    if (!itens || !itens->Active())
        return;
    // Checked before the base click: without items there is nothing to correct, so the invoice
    // does not enter edit at all.
    itens->First();
    if (!temItens())
        return;
    TFrmGenFormManEditOBS::NavItemAlterarClick();
    // The base class may leave the invoice outside edit; the items and the grid then stay as they
    // were.
    if (DtsGenerico.State() != TDataSetState::dsEdit)
        return;
    itens->Edit();
    for (QWidget *w : std::initializer_list<QWidget *>{edtCodNat, edtCodPart})
        w->setEnabled(false);
    habilitaGrade(true);
}

// Puts the current item into edit when the grid is unlocked. Only a row in browse is touched, so
// calling it repeatedly from clicks and row changes does not disturb an edit already under way.
void TfrmAjusteItensDocumento::itemEmEdicao()
{
    TDataSet *itens = ItensDocumento();
    if (cxGrid1->isEnabled() && itens && itens->Active() && !itens->IsEmpty() && itens->State() == TDataSetState::dsBrowse)
        itens->Edit();
}

void TfrmAjusteItensDocumento::cxGrid1DBTableView1CellClick() { itemEmEdicao(); }

void TfrmAjusteItensDocumento::cxGrid1DBTableView1FocusedRecordChanged() { itemEmEdicao(); }

// Called by the model after each accepted write; gives the row status "A". While m_gravaEdicoes is
// false nothing is marked.
void TfrmAjusteItensDocumento::cxGrid1DBTableView1EditChanged()
{
    TDataSet *itens = ItensDocumento();
    if (!m_gravaEdicoes || !itens || itens->IsEmpty())
        return;
    // The status can only be written in an editing state, so a row still in browse is opened
    // first.
    if (itens->State() == TDataSetState::dsBrowse)
        itens->Edit();
    itens->FieldByName(kCampoStatus).setAsString(QStringLiteral("A"));
}

// Marks every row, or clears every row if the last click marked them. SelecionarTodos() returns a
// reference, so the flip near the end is remembered for the next click.
void TfrmAjusteItensDocumento::tvwArquivosSelecionadoHeaderClick()
{
    TDataSet *itens = ItensDocumento();
    if (!cabecalhoAtivo() || !itens || !itens->Active())
        return;
    bool &todos = SelecionarTodos();
    const QString alvo = todos ? QStringLiteral("1") : QStringLiteral("2");
    // Settles the pending edit of the current row before the loop starts moving through the data
    // set.
    itens->CheckBrowseMode();
    for (itens->First(); !itens->Eof(); itens->Next()) {
        itens->Edit();
        TField &marca = itens->FieldByName(kCampoMarca);
        // Only rows whose mark really changes get the status: with marks 1, 2, 2 and target "2",
        // just the first row becomes "A".
        if (marca.AsString().trimmed() != alvo)
            itens->FieldByName(kCampoStatus).setAsString(QStringLiteral("A"));
        marca.setAsString(alvo);
        itens->Post();
    }
    ModeloItens->FiguraCabecalho = todos ? 0 : 1;
    emit ModeloItens->headerDataChanged(Qt::Horizontal, 0, ModeloItens->columnCount() - 1);
    todos = !todos;
    // The loop ends past the last row with everything posted; going back to the first row and
    // reopening it lets the user carry on editing.
    itens->First();
    if (!itens->IsEmpty())
        itens->Edit();
}

void TfrmAjusteItensDocumento::NavItemConfirmarClick()
{
    TDataSet *itens = ItensDocumento();
    // The item still being edited is settled first, so that temItens and the confirmation of the
    // invoice see its final state.
    if (itens && itens->Active())
        itens->CheckBrowseMode();
    TDataSet *doc = DataSetEditado();
    // An invoice left without items is recorded as having no incentive. The field is written only
    // in edit or insert, before the base class confirms the record.
    if (doc && (doc->State() == TDataSetState::dsEdit || doc->State() == TDataSetState::dsInsert) && !temItens())
        doc->FieldByName(QStringLiteral("T301_TEM_INCENTIVO")).setAsString(QStringLiteral("N"));
    TFrmGenFormManEditOBS::NavItemConfirmarClick();
    // If the confirmation did not bring the invoice back to browse, the grid stays unlocked so the
    // user can correct and try again.
    if (!doc || doc->State() == TDataSetState::dsBrowse)
        habilitaGrade(false);
}

void TfrmAjusteItensDocumento::NavItemCancelarClick()
{
    TFrmGenFormManEditOBS::NavItemCancelarClick();
    // The header click posts rows one by one, so cancelling the invoice alone would not undo them
    // here; the item data set is closed and opened again as well.
    recarregaItens();
    habilitaGrade(false);
}

// --- Review of the incentivised items ----------------------------------------------------------

TfrmGIAFImportAJuste::TfrmGIAFImportAJuste(QWidget *pPai) : TfrmAjusteItensDocumento(false, pPai)
{
    setObjectName(QStringLiteral("frmGIAFImportAJuste"));
    setWindowTitle(QStringLiteral("Nota Fiscal"));
    flgExcluir = false;
    lblDica->setText(QStringLiteral("Na coluna <b>Alterar Indicador especial de incentivo</b> clique em <b>Alterar</b>, marque a "
                                    "caixa para o item <b>com incentivo</b> ou desmarque-a para o item <b>sem incentivo</b> e "
                                    "clique em <b>Confirmar</b>."));
    lblDica->show();
    // Edits are marked from construction on, whereas the inconsistent-items form waits until it
    // has been shown.
    m_gravaEdicoes = true;
}

void TfrmGIAFImportAJuste::filtraItens()
{
    if (TDataSet *itens = ItensDocumento()) {
        // The filter tests T309_IND_AP, a column that cannot be edited in this grid, so ticking or
        // clearing a mark does not make its row drop out of view.
        itens->setFilter(QStringLiteral("T309_IND_AP > 1"));
        itens->setFiltered(true);
    }
}

void TfrmGIAFImportAJuste::recarregaItens()
{
    if (TDataSet *itens = ItensDocumento(); itens && itens->Active()) {
        itens->Close();
        itens->Open();
    }
}

// Asks what to do with an invoice still in edit or insert: yes confirms it, no cancels it, and the
// third answer keeps the form open. With nothing pending it goes straight to the base class.
void TfrmGIAFImportAJuste::closeEvent(QCloseEvent *e)
{
    const TDataSetState estado = DtsGenerico.State();
    if (estado == TDataSetState::dsEdit || estado == TDataSetState::dsInsert) {
        const TRespostaMensagem r = MessageBox(this, QStringLiteral("Existe um registro em estado de Inserção/Edição\r\rConfirma gravação deste registro?"),
                                               QApplication::applicationDisplayName(), TIconeMensagem::Pergunta,
                                               TBotoesMensagem::SimNaoCancelar);
        if (r == TRespostaMensagem::Cancelar) {
            e->ignore();
            return;
        }
        if (r == TRespostaMensagem::Sim)
            NavItemConfirmarClick();
        else
            NavItemCancelarClick();
        // Read again because the confirmation can fail without any return value; the state is the
        // only sign of it.
        const TDataSetState depois = DtsGenerico.State();
        if (depois == TDataSetState::dsEdit || depois == TDataSetState::dsInsert) {
            // The row was refused: it stays as typed and the form open.
            e->ignore();
            return;
        }
    }
    // The base class unbinds the grid on an accepted close, so clearing the filter afterwards does
    // not bring the hidden items into this grid.
    TfrmAjusteItensDocumento::closeEvent(e);
    if (!e->isAccepted())
        return;
    // The filter belongs to this form; the item dataset is shared.
    if (TDataSet *itens = ItensDocumento())
        itens->setFilter(QString());
}

// --- Review of the inconsistent items ------------------------------------------------------------

TfrmItensInconsistentes::TfrmItensInconsistentes(QWidget *pPai) : TfrmAjusteItensDocumento(true, pPai)
{
    setObjectName(QStringLiteral("frmItensInconsistentes"));
    setWindowTitle(QStringLiteral("Itens Inconsistentes"));
    fSelecionarTodos = true;
    // Comes on top of the base form's connection to the same signal: that one handles the mark
    // column, this one the raw CFOP column, so one click runs at most one of them.
    connect(cxGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int pSecao) {
        if (pSecao == ModeloItens->coluna(QStringLiteral("T309_CFOP")))
            cxGrid1DBTableView1Column2HeaderClick();
    });
    // Sorting may change the order of the rows, so the current item is put back into edit if the
    // grid is unlocked.
    connect(cxGrid1->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this] { cxGrid1DBTableView1DataControllerSortingChanged(); });
}

void TfrmItensInconsistentes::showEvent(QShowEvent *e)
{
    TfrmAjusteItensDocumento::showEvent(e);
    // Set only after the base class has loaded and bound the items, so nothing that happens during
    // that loading can mark a row as changed.
    m_gravaEdicoes = true;
}

// The header click works only while an item is open for editing, that is, after Alterar; in browse
// it does nothing.
bool TfrmItensInconsistentes::cabecalhoAtivo() const
{
    const TDataSet *itens = ItensDocumento();
    return itens && (itens->State() == TDataSetState::dsEdit || itens->State() == TDataSetState::dsInsert);
}

void TfrmItensInconsistentes::filtraItens()
{
    // Removes any filter expression left on the shared item data set, since this form sets no
    // condition of its own.
    if (TDataSet *itens = ItensDocumento())
        itens->setFilter(QString());
}

void TfrmItensInconsistentes::recarregaItens()
{
    if (TDataSet *itens = ItensDocumento(); itens && itens->Active()) {
        // Run on Cancelar; a data set that is not open is left closed.
        itens->Close();
        itens->Open();
    }
}

// As with a click in a cell, this opens the current item for editing, and itemEmEdicao ignores it
// while the grid is locked.
void TfrmItensInconsistentes::cxGrid1DBTableView1Column2HeaderClick() { itemEmEdicao(); }

void TfrmItensInconsistentes::cxGrid1DBTableView1DataControllerSortingChanged() { itemEmEdicao(); }

} // namespace tavir
