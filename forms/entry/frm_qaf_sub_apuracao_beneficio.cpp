/*
 * Edits one sub-apuração of a fiscal benefit and the incentive items that belong to it. Removing
 * an item here moves it back to sub-apuração 1 by rewriting three columns, and TAlteracoesItens, a
 * journal shared by the whole program, keeps the row's values from before the change. The form
 * notes the journal's length when it is shown, and its cancel undoes item changes back to that
 * point. For a distribution centre it also works on a cdsQAFApuracao row and a G4 row: showEvent
 * prepares them, typing recalculates G4, and the confirm posts them with the final code.
 */
#include "forms/entry/frm_qaf_sub_apuracao_beneficio.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/dm_generico.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/entry/calculos/calculos_caldrim.h"
#include "forms/entry/calculos/calculos_quadros.h"
#include "forms/entry/editores_lancamento.h"
#include "forms/entry/frm_qaf_beneficio_fiscal.h"
#include "forms/framework/colecao_forms.h"
#include "forms/framework/msg_espera.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"

#include <algorithm>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace tavir {

using namespace beneficios;

namespace {

// These two columns together find an item row again when a change is undone, so they have to
// identify it even after it went to another sub-apuração.
const QString kSubMovimento = QStringLiteral("T000_MOVIMENTO");
const QString kSubCodigoItem = QStringLiteral("T829_COD_ITEM");

// Accepts null, so callers can pass a data set that may be absent without testing it first.
bool subEmEdicao(const TDataSet *ds) { return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert); }

} // namespace

// --- Filter dialog -----------------------------------------------------------------------------------

TfrmFiltrarItem::TfrmFiltrarItem(QWidget *pPai) : QDialog(pPai)
{
    setObjectName(QStringLiteral("frmFiltrarItem"));
    setWindowTitle(QStringLiteral("Filtrar Itens"));
    auto *l = new QVBoxLayout(this);
    auto *grupo = new QGroupBox(QStringLiteral("Descrição do Item"), this);
    auto *lg = new QVBoxLayout(grupo);
    edtFiltro = new QLineEdit(grupo);
    edtFiltro->setObjectName(QStringLiteral("edtFiltro"));
    lg->addWidget(edtFiltro);
    l->addWidget(grupo);
    auto *lb = new QHBoxLayout;
    l->addLayout(lb);
    btAplicar = new QPushButton(QStringLiteral("&Aplicar"), this);
    btLimpar = new QPushButton(QStringLiteral("&Limpar Filtro"), this);
    btCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    for (QPushButton *b : {btAplicar, btLimpar, btCancelar})
        lb->addWidget(b);
    // Enter in the text field applies the filter.
    btAplicar->setDefault(true);
    connect(btAplicar, &QPushButton::clicked, this, &QDialog::accept);
    // Only empties the text and leaves the dialog open; the item list changes once "Aplicar"
    // accepts the empty text.
    connect(btLimpar, &QPushButton::clicked, edtFiltro, &QLineEdit::clear);
    connect(btCancelar, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 120);
}

// Text made of blanks alone comes back empty, which the form takes as "no filter".
QString TfrmFiltrarItem::Filtro() const { return edtFiltro->text().trimmed(); }

void TfrmFiltrarItem::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    edtFiltro->setFocus();
}

// --- Item changes ------------------------------------------------------------------------------------

TAlteracoesItens &TAlteracoesItens::instancia()
{
    // A single journal lives until the program ends, so its length does not start at zero for each
    // form; a form has to remember the length it found.
    static TAlteracoesItens a;
    return a;
}

// Has to be called on the current row before Edit, because it copies the values as they stand. The
// key is kept apart from the column list so that desfazUltima can locate the row before writing
// anything back.
void TAlteracoesItens::registra(const TDataSet &pItens)
{
    Linha l;
    l.movimento = pItens.FieldByName(kSubMovimento).Value();
    l.codigo = pItens.FieldByName(kSubCodigoItem).AsString();
    for (int i = 0; i < pItens.FieldCount(); ++i)
        l.valores.append({pItens.Fields(i).FieldName(), pItens.Fields(i).Value()});
    m_antes.push_back(std::move(l));
}

// Forgets the recorded steps without restoring any row; what was changed stays changed.
void TAlteracoesItens::limpa()
{
    m_antes.clear();
    m_vazias = 0;
}

// Runs pPasso with the filter and the scroll handler of pItens switched off. A row moved to
// another sub-apuração may be hidden by the current filter, and Locate could then miss it.
void semFiltroItens(TDataSet &pItens, const std::function<void()> &pPasso)
{
    const bool filtrado = pItens.Filtered();
    const TDataSet::TDataSetNotifyEvent aposRolar = pItens.AfterScroll;
    pItens.AfterScroll = nullptr;
    pItens.setFiltered(false);
    struct Volta
    {
        TDataSet &d;
        bool f;
        TDataSet::TDataSetNotifyEvent a;
        // Being a destructor, this also runs when pPasso throws. The filter returns before the
        // handler, so that filtering again does not call the handler halfway through.
        ~Volta()
        {
            d.setFiltered(f);
            d.AfterScroll = a;
        }
    } volta{pItens, filtrado, aposRolar};
    pPasso();
}

// Takes back the newest step and returns false only when none is left. Recorded rows go first,
// then the steps counted in m_vazias, which have no row to restore. With two rows and m_vazias at
// 1, three calls return true and the fourth returns false.
bool TAlteracoesItens::desfazUltima(TDataSet &pItens)
{
    if (m_antes.empty()) {
        if (m_vazias == 0)
            return false;
        --m_vazias;
        return true;
    }
    // Copied, not referenced, because pop_back destroys the element while its values are still
    // needed below.
    const Linha l = m_antes.back();
    m_antes.pop_back();
    semFiltroItens(pItens, [&] {
        // If the row is no longer found, the step is still used up and the caller gets true, so a
        // loop over the journal moves on to the step before it.
        if (!pItens.Locate(kSubMovimento + QLatin1Char(';') + kSubCodigoItem, TVariantArray{l.movimento, FbValue(l.codigo)}))
            return;
        pItens.Edit();
        for (const auto &[campo, valor] : l.valores)
            if (TField *f = pItens.FindField(campo); f && !f->ReadOnly())
                f->setValue(valor);
        pItens.Post();
    });
    return true;
}

// Undoes steps until Contagem() is down to pContagem. With a mark of 3 and a count of 5 it undoes
// two; a mark at or above the count undoes nothing. The second condition ends the loop if the
// journal runs out.
void TAlteracoesItens::desfazAte(TDataSet &pItens, int pContagem)
{
    while (Contagem() > pContagem && desfazUltima(pItens)) {
    }
}

// The mark holds the number of recorded rows first and the number of empty steps second. From 5
// rows and 3 empty steps, a mark of (2, 1) restores three rows and then lowers m_vazias to 1.
void TAlteracoesItens::desfazAte(TDataSet &pItens, std::pair<int, int> pMarca)
{
    while (int(m_antes.size()) > pMarca.first && desfazUltima(pItens)) {
    }
    // The loop above stops while rows are at or above the mark and so leaves m_vazias alone; it is
    // cut down here, and min keeps it from ever being raised.
    m_vazias = std::min(m_vazias, pMarca.second);
}

// Assigns the current item to pDestino and posts it at once. Without pPercentual the item keeps
// its own T829_PCT_BF. The old values are recorded first, since after the Edit they would be gone.
void TAlteracoesItens::move(TDataSet &pItens, const TChaveSubApuracao &pDestino, const std::optional<FbValue> &pPercentual)
{
    registra(pItens);
    try {
        pItens.Edit();
        pItens.FieldByName(QStringLiteral("T001_SEQUENCIAL")).setAsInteger(pDestino.Sequencial);
        pItens.FieldByName(QStringLiteral("T002_1_INCREMENTO")).setAsInteger(pDestino.Incremento1);
        pItens.FieldByName(QStringLiteral("T002_2_INCREMENTO")).setAsInteger(pDestino.Incremento2);
        if (pPercentual)
            pItens.FieldByName(QStringLiteral("T829_PCT_BF")).setValue(*pPercentual);
        pItens.Post();
    } catch (...) {
        // A move that did not happen is not recorded: the row stays as it was.
        if (pItens.State() == TDataSetState::dsEdit)
            pItens.Cancel();
        m_antes.pop_back();
        // Passed on so that the caller can report the failure; by now the journal has the same
        // length as before the call.
        throw;
    }
}

// --- Sub-apuração form -------------------------------------------------------------------------------

TfrmQAFSubApuracaoBeneficio::TfrmQAFSubApuracaoBeneficio(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos), m_dm(pDM)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmQAFSubApuracaoBeneficio"));
    setWindowTitle(QStringLiteral("Sub-apurações por Benefício"));
    resize(900, 600);
    // The codes are restricted on the form's own view of the list.
    Padrao.registraLista(kListaCodigos);
    cbIND_AP = entrada::lookup(TshDados, &DtsGenerico, TPosicao{0, 0}, QStringLiteral("Sub-apuração (tipo)"), QStringLiteral("cbIND_AP"),
                               QStringLiteral("T832_IND_AP"), 2);
    edT832_PCT_BF = entrada::editor(TshDados, &DtsGenerico, TPosicao{0, 2}, QStringLiteral("Incentivo (alíq. %)"),
                                    QStringLiteral("edT832_PCT_BF"), QStringLiteral("T832_PCT_BF"));
    edT823_G4_01 = entrada::editor(TshDados, &dtsG4, TPosicao{1, 0}, QStringLiteral("Entradas (percentual de incentivo)"),
                                   QStringLiteral("edT823_G4_01"), QStringLiteral("T823_G4_01"));
    edT823_G4_04 = entrada::editor(TshDados, &dtsG4, TPosicao{1, 1}, QStringLiteral("Saídas (percentual de incentivo)"),
                                   QStringLiteral("edT823_G4_04"), QStringLiteral("T823_G4_04"));
    // The labels are taken from the grid because showEvent hides them together with their editors.
    // Each editor position spans two grid columns, label then field, so the editor at position 1
    // has its label in column 2.
    lblG4_01 = qobject_cast<QLabel *>(entrada::grade(TshDados)->itemAtPosition(1, 0)->widget());
    lblG4_04 = qobject_cast<QLabel *>(entrada::grade(TshDados)->itemAtPosition(1, 2)->widget());
    auto *botoes = new QHBoxLayout;
    // The cast is unchecked: the tab's layout has to be a box layout for the button row to be
    // added under the fields.
    static_cast<QBoxLayout *>(TshDados->layout())->addLayout(botoes);
    cxItens = new QPushButton(QStringLiteral("Selecionar"), TshDados);
    cxItens->setObjectName(QStringLiteral("cxItens"));
    cxDesfazer = new QPushButton(QStringLiteral("Desfazer"), TshDados);
    cxDesfazer->setObjectName(QStringLiteral("cxDesfazer"));
    btFiltrar = new QPushButton(QStringLiteral("Filtrar"), TshDados);
    btFiltrar->setObjectName(QStringLiteral("btFiltrar"));
    for (QPushButton *b : {cxItens, cxDesfazer, btFiltrar})
        botoes->addWidget(b);
    botoes->addStretch(1);
    entrada::painelFilhos(TshDados);
    connect(cxItens, &QPushButton::clicked, this, [this] { cxItensClick(); });
    connect(cxDesfazer, &QPushButton::clicked, this, [this] { cxDesfazerClick(); });
    connect(btFiltrar, &QPushButton::clicked, this, [this] { btFiltrarClick(); });
    // Drops the framework's own delete, since "Excluir" here sends the item back to sub-apuração
    // 1. It must come before the connect below, because it removes all links from this click to
    // the form.
    disconnect(Itens.BtnExcluir[0], &QPushButton::clicked, this, nullptr);
    connect(Itens.BtnExcluir[0], &QPushButton::clicked, this, [this] { BtnExcluir01Click(); });
    // The percentages of a distribution centre give its credits as they are typed.
    dtsG4.OnDataChange = [this](TDataSource &, TField *pCampo) {
        // Writing the calculated columns raises OnDataChange again; the flag makes those nested
        // calls return at once instead of recalculating without end.
        static bool dentro = false;
        if (dentro || !pCampo || !subEmEdicao(dtsG4.DataSet()))
            return;
        const QString nome = pCampo->FieldName();
        // Only these two percentages start a calculation; 0 stands for any other column and leads
        // to the return below.
        const int campo = nome == QLatin1String("T823_G4_01") ? 1 : nome == QLatin1String("T823_G4_04") ? 4 : 0;
        if (campo == 0)
            return;
        dentro = true;
        struct Sai
        {
            // Clears the flag on an exception too; otherwise later typing would no longer be
            // calculated.
            ~Sai() { dentro = false; }
        } sai;
        TDataSet &g = *dtsG4.DataSet();
        caldrim::TGrupoG4 grupo;
        // The whole group is read because the result depends on more than the typed column;
        // afterwards only the columns listed by Escritas() are written back, and those the data
        // set lacks are skipped.
        caldrim::leGrupo(g, QStringLiteral("T823_G4_"), grupo);
        grupo.alteraPercentualSubApuracao(campo);
        for (const int f : grupo.Escritas())
            if (TField *c = g.FindField(caldrim::nomeColuna(QStringLiteral("T823_G4_"), f)))
                quadros::gravaValor4(*c, grupo.valor(f));
    };
}

TfrmQAFSubApuracaoBeneficio::~TfrmQAFSubApuracaoBeneficio()
{
    // The item list loses this form's description filter however the form went.
    FiltroDescricaoDoItem.clear();
    // With the text empty this puts the previous filter handler back on the item data set. It has
    // to happen before the form is gone, because the installed handler captures this form.
    aplicaFiltro();
    dtsG4.setDataSet(nullptr);
}

// Limits the list to the rows whose CODIGO is in pCodigos. It gathers their record ids in one pass
// and switches the filter on afterwards. With codes 2 and 5 only the ids of those rows are added;
// an empty list adds none.
void TfrmQAFSubApuracaoBeneficio::restringeCodigos(TMemData &pLista, const QList<int> &pCodigos)
{
    pLista.LimparFiltroProgramado();
    pLista.setProgramado(true);
    for (pLista.First(); !pLista.Eof(); pLista.Next())
        if (pCodigos.contains(pLista.FieldByName(QStringLiteral("CODIGO")).AsInteger()))
            pLista.AdicionaRegistro(pLista.RecIdCorrente());
    pLista.setFiltered(true);
    pLista.First();
}

void TfrmQAFSubApuracaoBeneficio::liberaCodigos(TMemData &pLista)
{
    pLista.LimparFiltroProgramado();
    pLista.First();
}

// Without a value the form offers all codes; a list, even an empty one, restricts them. It is
// handed out by reference to be set before the form is shown, as showEvent reads it then.
std::optional<QList<int>> &TfrmQAFSubApuracaoBeneficio::CodigosOferecidos()
{
    static std::optional<QList<int>> codigos;
    return codigos;
}

// The result can be null, and callers here test it before use.
TDataSet *TfrmQAFSubApuracaoBeneficio::itens() const { return dataSetDoModulo(QStringLiteral("CdsQAFItemIncentivado")); }

bool TfrmQAFSubApuracaoBeneficio::editando() const { return subEmEdicao(DataSetEditado()); }

// The order matters: m_centro decides which fields appear, and the code list is restricted or
// released before the lookup is bound to it.
void TfrmQAFSubApuracaoBeneficio::showEvent(QShowEvent *e)
{
    TDataSet *beneficio = dataSetDoModulo(QStringLiteral("cdsQAFBeneficioFiscal"));
    // An absent, closed or empty benefit counts as not being a distribution centre, so the G4
    // fields stay hidden.
    m_centro = beneficio && beneficio->Active() && !beneficio->IsEmpty() &&
               beneficio->FieldByName(QStringLiteral("T831_IND_BF")).AsInteger() == kTipoCentroDistribuicao;
    if (TMemData *lista = Padrao.lista(kListaCodigos)) {
        if (const std::optional<QList<int>> &c = CodigosOferecidos())
            restringeCodigos(*lista, *c);
        else
            liberaCodigos(*lista);
    }
    Padrao.ligaLookup(cbIND_AP, QStringLiteral("LookUpInd_ApuracaoParcial"));
    TFrmGenFormManEditOBS::showEvent(e);
    // The point to which "Cancelar" goes back: item changes recorded before the form was shown are
    // kept.
    m_inicio = TAlteracoesItens::instancia().Contagem();
    FiltroDescricaoDoItem.clear();
    aplicaFiltro();
    for (QWidget *w : std::initializer_list<QWidget *>{edT823_G4_01, edT823_G4_04, lblG4_01, lblG4_04})
        if (w)
            w->setVisible(m_centro);
    if (m_centro)
        preparaCentroDistribuicao();
    // The items come from sub-apuração 1 through "Selecionar", never typed.
    Itens.BtnNovo[0]->setVisible(false);
    const TConfigForm *cfg = Configuracoes();
    const bool bloqueado = cfg && cfg->ColecaoForms() && cfg->ColecaoForms()->movimentoBloqueado();
    cxDesfazer->setVisible(!bloqueado);
    atualizaBotoes();
}

// Puts cdsQAFApuracao on the row of this sub-apuração, creating it if needed, and leaves the G4
// row open for typing. The confirm posts that G4 row; cancelling or closing discards what is still
// being edited.
void TfrmQAFSubApuracaoBeneficio::preparaCentroDistribuicao()
{
    TDataSet *ap = dataSetDoModulo(QStringLiteral("cdsQAFApuracao"));
    TDataSet *sub = DataSetEditado();
    if (!ap || !sub)
        return;
    if (!ap->Active())
        ap->Open();
    const QString chave = QStringLiteral("T815_COD_BF_ICMS;T815_IND_AP");
    // Leaves the cursor on the row for pCodigo either way: Locate moves to an existing one and
    // Append creates the missing one, so a repeated call adds no duplicate.
    const auto linha = [&](int pCodigo) {
        if (ap->Locate(chave, TVariantArray{FbValue(kCodigoCentroDistribuicao), FbValue(pCodigo)}))
            return;
        ap->Append();
        ap->FieldByName(QStringLiteral("T815_COD_BF_ICMS")).setAsString(kCodigoCentroDistribuicao);
        ap->FieldByName(QStringLiteral("T815_IND_AP")).setAsInteger(pCodigo);
        ap->Post();
    };
    const TField &codigo = sub->FieldByName(QStringLiteral("T832_IND_AP"));
    // An existing sub-apuração uses its own code. A new one has no code yet, so it gets a
    // provisional row with code 1, but only if the table is empty; the confirm writes the chosen
    // code later.
    if (sub->State() == TDataSetState::dsEdit && !codigo.IsNull())
        linha(codigo.AsInteger());
    else if (sub->State() == TDataSetState::dsInsert &&
             !ap->Locate(chave, TVariantArray{FbValue(kCodigoCentroDistribuicao), FbValue(1)}) && ap->IsEmpty())
        linha(1);
    TDataSet *g4 = dataSetDoModulo(QStringLiteral("cdsQAFApuracaoCaldrimCD"));
    dtsG4.setDataSet(g4);
    if (!g4)
        return;
    if (!g4->Active())
        g4->Open();
    // The last G4 row is the one edited, and an empty set gets a new row, so the percentages
    // always have a row to go to.
    g4->Last();
    if (g4->IsEmpty())
        g4->Append();
    else
        g4->Edit();
}

void TfrmQAFSubApuracaoBeneficio::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEditOBS::closeEvent(e);
    // The base class can refuse the close; the form then stays open and must keep its filter, code
    // list and G4 edit.
    if (!e->isAccepted())
        return;
    if (TMemData *lista = Padrao.lista(kListaCodigos))
        liberaCodigos(*lista);
    FiltroDescricaoDoItem.clear();
    aplicaFiltro();
    m_dialogo.reset();
    if (TDataSet *g4 = dtsG4.DataSet(); subEmEdicao(g4))
        g4->Cancel();
    dtsG4.setDataSet(nullptr);
}

void TfrmQAFSubApuracaoBeneficio::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    atualizaBotoes();
}

void TfrmQAFSubApuracaoBeneficio::atualizaBotoes()
{
    TDataSet *sub = DataSetEditado();
    const bool edicao = editando();
    // The type can be chosen only while the row is new. The single rate is closed for a
    // distribution centre, which uses the entry and exit percentages instead.
    cbIND_AP->setEnabled(sub && sub->State() == TDataSetState::dsInsert);
    edT832_PCT_BF->setEnabled(edicao && !m_centro);
    // When there is no data set, edicao is false, so the second operand is not evaluated and sub
    // is not dereferenced.
    cxItens->setEnabled(edicao && !sub->FieldByName(QStringLiteral("T832_IND_AP")).IsNull());
}

void TfrmQAFSubApuracaoBeneficio::keyPressEvent(QKeyEvent *e)
{
    if (e->modifiers() & Qt::ControlModifier) {
        if (e->key() == Qt::Key_Z) {
            cxDesfazerClick();
            return;
        }
        if (e->key() == Qt::Key_F) {
            btFiltrarClick();
            return;
        }
    }
    TFrmGenFormManEditOBS::keyPressEvent(e);
}

void TfrmQAFSubApuracaoBeneficio::cxItensClick()
{
    // The state is worked out anew first, so a call that does not come from the button obeys the
    // same conditions.
    atualizaBotoes();
    if (!cxItens->isEnabled())
        return;
    TDataSet *sub = DataSetEditado();
    if (m_centro)
        if (TDataSet *ap = dataSetDoModulo(QStringLiteral("cdsQAFApuracao")); ap && ap->Active() && !ap->IsEmpty()) {
            // The apuração row takes the chosen type before the selection opens. A new
            // sub-apuração of type 4 thus turns its provisional row from code 1 to 4, and the
            // confirm then finds it under 4.
            if (!subEmEdicao(ap))
                ap->Edit();
            ap->FieldByName(QStringLiteral("T815_COD_BF_ICMS")).setAsString(kCodigoCentroDistribuicao);
            ap->FieldByName(QStringLiteral("T815_IND_AP")).setAsInteger(sub->FieldByName(QStringLiteral("T832_IND_AP")).AsInteger());
            ap->Post();
        }
    TConfigForm *cfg = Configuracoes();
    TColecaoForms *col = cfg ? cfg->ColecaoForms() : nullptr;
    TConfigForm *selecao = col ? col->ResgataForm(267.03) : nullptr;
    if (!selecao)
        return;
    selecao->EstadoCDS = 2;
    // The filter sits on the module's shared item data set, so it would stay in force in the form
    // opened next unless it is removed here.
    FiltroDescricaoDoItem.clear();
    aplicaFiltro();
    m_dialogo.reset();
    col->AbrirForm(267.03, 0, cxItens, parentWidget());
    atualizaBotoes();
}

// Takes back one step per call and stops at the changes made since the form was opened, leaving
// earlier ones in the journal.
void TfrmQAFSubApuracaoBeneficio::cxDesfazerClick()
{
    TDataSet *i = itens();
    if (!i || MudancasDesdeAbertura() <= 0)
        return;
    TAlteracoesItens::instancia().desfazUltima(*i);
}

// Created on first use and kept until it is reset by closing the form or opening the selection.
TfrmFiltrarItem &TfrmQAFSubApuracaoBeneficio::dialogoFiltro()
{
    if (!m_dialogo)
        m_dialogo = std::make_unique<TfrmFiltrarItem>(this);
    return *m_dialogo;
}

void TfrmQAFSubApuracaoBeneficio::btFiltrarClick()
{
    TfrmFiltrarItem &d = dialogoFiltro();
    d.edtFiltro->setText(FiltroDescricaoDoItem);
    if (d.exec() != QDialog::Accepted)
        return;
    filtraItens(d.Filtro());
}

void TfrmQAFSubApuracaoBeneficio::filtraItens(const QString &pFiltro)
{
    FiltroDescricaoDoItem = pFiltro.trimmed();
    aplicaFiltro();
}

// Brings the item data set in line with FiltroDescricaoDoItem and can be called repeatedly. The
// handler reads the text at the time of filtering, so a new text needs only the refresh at the
// end.
void TfrmQAFSubApuracaoBeneficio::aplicaFiltro()
{
    TDataSet *i = itens();
    btFiltrar->setText(FiltroDescricaoDoItem.isEmpty() ? QStringLiteral("Filtrar") : QStringLiteral("Filtrado"));
    if (!i)
        return;
    const bool ligar = !FiltroDescricaoDoItem.isEmpty();
    // m_filtroLigado keeps the handler from being installed twice; a second time it would save
    // itself as the previous one and call itself endlessly.
    if (ligar && !m_filtroLigado) {
        m_filtroAnterior = i->OnFilterRecord;
        i->OnFilterRecord = [this](TDataSet &ds, bool &aceita) {
            aceita = true;
            // The earlier filter decides first and the description can only narrow its result, so
            // rows of another sub-apuração that it rejects stay out.
            if (m_filtroAnterior)
                m_filtroAnterior(ds, aceita);
            if (aceita)
                aceita = passaFiltroDescricao(ds.FieldByName(QStringLiteral("T829_DESCR_ITEM")).AsString(), FiltroDescricaoDoItem);
        };
        m_filtroLigado = true;
    } else if (!ligar && m_filtroLigado) {
        i->OnFilterRecord = m_filtroAnterior;
        m_filtroLigado = false;
    }
    if (i->Active() && i->Filtered()) {
        // Switching off and on makes the data set judge its rows again with the present handler
        // and text.
        i->setFiltered(false);
        i->setFiltered(true);
    }
}

// Sends the current item to sub-apuração 1 after a confirmation. The row is kept, and because the
// move is recorded, "Desfazer" can bring it back.
void TfrmQAFSubApuracaoBeneficio::BtnExcluir01Click()
{
    TDataSet *i = itens();
    if (!i || !i->Active() || i->IsEmpty()) {
        MessageBox(this, kMsgNadaParaExcluir, QApplication::applicationDisplayName(), TIconeMensagem::Informacao);
        return;
    }
    if (MessageBox(this, kMsgExcluirItem, QStringLiteral("Confirmar exclusão"), TIconeMensagem::Pergunta, TBotoesMensagem::SimNao) !=
        TRespostaMensagem::Sim)
        return;
    try {
        const std::optional<TChaveSubApuracao> um = subApuracaoUm(m_dm.sqlCon, m_dm.MovimentoAberto());
        // Without a destination nothing is moved; the catch below shows this text to the user.
        if (!um)
            throw TavirError(QStringLiteral("O movimento não tem a sub-apuração 1 para onde os itens voltam."));
        const TDataSet::TDataSetNotifyEvent aposRolar = i->AfterScroll;
        i->AfterScroll = nullptr;
        // Restores the scroll handler on success and on failure of the move.
        struct Volta
        {
            TDataSet &d;
            TDataSet::TDataSetNotifyEvent a;
            ~Volta() { d.AfterScroll = a; }
        } volta{*i, aposRolar};
        TAlteracoesItens::instancia().move(*i, *um);
    } catch (const TavirError &e) {
        MessageBox(this, e.message(), QApplication::applicationDisplayName(), TIconeMensagem::Erro);
    }
}

// Gives the items the rate of the sub-apuração, one journal step for each row changed. With a new
// rate of 12 and items at 10, 12 and 10, two rows are posted and recorded. It does nothing while
// an item is being edited.
void TfrmQAFSubApuracaoBeneficio::copiaPercentual()
{
    TDataSet *i = itens();
    TDataSet *sub = DataSetEditado();
    if (!i || !sub || !i->Active() || subEmEdicao(i))
        return;
    const FbValue pct = sub->FieldByName(QStringLiteral("T832_PCT_BF")).Value();
    const TDataSet::TDataSetNotifyEvent aposRolar = i->AfterScroll;
    i->AfterScroll = nullptr;
    for (i->First(); !i->Eof(); i->Next()) {
        TField &f = i->FieldByName(QStringLiteral("T829_PCT_BF"));
        if (f.Value() == pct)
            continue;
        TAlteracoesItens::instancia().registra(*i);
        i->Edit();
        f.setValue(pct);
        i->Post();
    }
    i->AfterScroll = aposRolar;
}

// A plain benefit copies the rate to the items before the base confirm; a distribution centre
// confirms first and then finishes its apuração and G4 rows.
void TfrmQAFSubApuracaoBeneficio::NavItemConfirmarClick()
{
    TDataSet *sub = DataSetEditado();
    if (!sub)
        return;
    if (!m_centro) {
        TfrmMsgEsperaContextoValidacao::ShowMsgEspera(kMsgProcessando);
        struct Esconde
        {
            // Hides the wait message on each way out of this block, including the return when the
            // user answers no.
            ~Esconde() { TfrmMsgEsperaContextoValidacao::HideMsgEspera(); }
        } esconde;
        trabalho::TComando cmd(m_dm.sqlCon);
        const FbValue m(m_dm.MovimentoAberto());
        bool marcado = false;
        for (const char *t : {"T819_QAFAPURACAOCALDRIMINDCP", "T821_QAFAPURACAOCALDRIMIMPDECP", "T823_QAFAPURACAOCALDRIMCD"}) {
            const QString tabela = QLatin1String(t);
            // The column prefix is the table name's first four characters:
            // T819_QAFAPURACAOCALDRIMINDCP gives T819_IND_ALT. Once a mark is found, the remaining
            // tables are not queried.
            marcado = marcado || cmd.existe(QStringLiteral("select first 1 1 from %1 where T000_MOVIMENTO = :M and %2_IND_ALT = 'S'")
                                                .arg(tabela, tabela.left(4)),
                                            {{"M", m}});
        }
        // The hand-typed values are given up with the benefit's confirm, which clears their marks
        // and deletes the band rows left without values in its transaction.
        if (marcado) {
            if (MessageBox(this, kMsgPercentualAlterado, QStringLiteral("Atenção"), TIconeMensagem::Pergunta, TBotoesMensagem::SimNao) !=
                TRespostaMensagem::Sim)
                return;
            if (TfrmQAFBeneficioFiscal *b = TfrmQAFBeneficioFiscal::aberto())
                b->Remocoes.excluiFaixasVazias();
        }
        copiaPercentual();
        TFrmGenFormManEditOBS::NavItemConfirmarClick();
        return;
    }
    TFrmGenFormManEditOBS::NavItemConfirmarClick();
    // Messages left or a row still in edit mean that the confirm did not go through, so the items
    // and the apuração stay untouched.
    if (!Edicao.dmCriticas.IsEmpty() || subEmEdicao(sub))
        return;
    copiaPercentual();
    const int codigo = sub->FieldByName(QStringLiteral("T832_IND_AP")).AsInteger();
    TDataSet *ap = dataSetDoModulo(QStringLiteral("cdsQAFApuracao"));
    TDataSet *g4 = dtsG4.DataSet();
    if (!ap || !ap->Active() || !g4 || !g4->Active())
        return;
    if (subEmEdicao(g4))
        g4->Post();
    // The sub-apuração's apuração row (made with code 1 for a new one), whatever moved it since.
    const QString chave = QStringLiteral("T815_COD_BF_ICMS;T815_IND_AP");
    // The chosen code is tried first and the provisional 1 second. If the selection already wrote
    // the type, the first search finds the row; otherwise a new sub-apuração is found by the
    // second.
    if (!ap->Locate(chave, TVariantArray{FbValue(kCodigoCentroDistribuicao), FbValue(codigo)}) &&
        !ap->Locate(chave, TVariantArray{FbValue(kCodigoCentroDistribuicao), FbValue(1)}))
        return;
    // Has the G4 filter evaluated again after the Locate above, before Last picks the row to be
    // marked.
    g4->setFiltered(false);
    g4->setFiltered(true);
    g4->Last();
    if (!g4->IsEmpty()) {
        g4->Edit();
        // The same mark that the confirm of a plain benefit searches for in
        // T823_QAFAPURACAOCALDRIMCD.
        g4->FieldByName(QStringLiteral("T823_IND_ALT")).setAsString(QStringLiteral("S"));
        g4->Post();
    }
    ap->Edit();
    // Turns a provisional code 1 into the real one; a row found under its own code gets the same
    // value again.
    ap->FieldByName(QStringLiteral("T815_IND_AP")).setAsInteger(codigo);
    ap->Post();
}

void TfrmQAFSubApuracaoBeneficio::NavItemCancelarClick()
{
    TFrmGenFormManEditOBS::NavItemCancelarClick();
    // Item changes were posted as they were made, so cancelling the sub-apuração row does not
    // reverse them; the journal does, back to the mark from showEvent.
    if (TDataSet *i = itens())
        TAlteracoesItens::instancia().desfazAte(*i, m_inicio);
    if (TDataSet *g4 = dtsG4.DataSet(); subEmEdicao(g4))
        g4->Cancel();
}

// Runs the standard validation first and stops if it fails. After that come the checks on the
// rate, the type and, for a distribution centre, the G4 group.
bool TfrmQAFSubApuracaoBeneficio::ValidaRegistroEmEdicao()
{
    // The validator reads the benefit with all its children, not this row alone.
    if (!Edicao.ValidaRegistroEmEdicaoPadrao({}, [](TGenericContextoValidacao &pContexto, const QString &) {
            pContexto.preparaRegistros8505(QStringLiteral("8505"));
        }))
        return false;
    TDataSet *sub = DataSetEditado();
    if (!sub)
        return true;
    const TField &pct = sub->FieldByName(QStringLiteral("T832_PCT_BF"));
    caldrim::TGrupoG4 g4;
    if (m_centro && dtsG4.DataSet())
        caldrim::leGrupo(*dtsG4.DataSet(), QStringLiteral("T823_G4_"), g4);
    const std::vector<caldrim::TCritica> criticas =
        caldrim::criticasSubApuracao(quadros::valor4(pct), sub->FieldByName(QStringLiteral("T832_IND_AP")).IsNull(),
                                     m_centro ? &g4 : nullptr);
    if (criticas.empty())
        return true;
    for (const auto &[campo, mensagem] : criticas)
        AdicionaCritica(campo, mensagem);
    // Whether the confirm may go on with these messages is decided by mostraCriticas.
    return Edicao.mostraCriticas(caldrim::kMsgPreenchimentoIncorreto);
}

} // namespace tavir
