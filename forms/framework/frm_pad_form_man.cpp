/*
 * Builds the filter bar and paging panel of the search page and keeps a one-row edit dataset in
 * step with the consultation list. Before a change or deletion started on the search page, the key
 * of the list's current row goes through recarregaLinha to reabreLinha, which reopens the edit
 * dataset for it. State changes of the edit dataset raise TeveAltesracoes, and the next return to
 * the search refreshes the list and clears it. The paging buttons are created here but get their
 * handlers in TFrmPadFormManEdit. The filter dialog at the end keeps the last applied text, so
 * that a cancelled use can be undone.
 */
#include "forms/framework/frm_pad_form_man.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_manutencao.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/framework/colecao_forms.h"
#include "platform/dataset/client_data_set.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tavir {

namespace {
// Shows the wait cursor for the life of a scope. Qt stacks override cursors, so each set needs its
// restore; the destructor does this also when an exception leaves the scope.
struct Ampulheta
{
    Ampulheta() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Ampulheta() { QApplication::restoreOverrideCursor(); }
};
} // namespace

TFrmPadFormMan::TFrmPadFormMan(QWidget *pPai) : TFrmGenFormMan(pPai)
{
    setWindowTitle(QStringLiteral("PadFormMan"));
    resize(1057, 728);
    // Both panels below are appended to this layout, so the base constructor must already have
    // given TshPesquisa a QVBoxLayout.
    auto *lay = qobject_cast<QVBoxLayout *>(TshPesquisa->layout());
    pnlFiltro = new QWidget(TshPesquisa);
    pnlFiltro->setObjectName(QStringLiteral("pnlFiltro"));
    auto *lf = new QHBoxLayout(pnlFiltro);
    lbFiltro = new QLabel(pnlFiltro);
    lbFiltro->setObjectName(QStringLiteral("lbFiltro"));
    lbFiltro->setCursor(Qt::PointingHandCursor);
    lbFiltro->setToolTip(QStringLiteral("Filtro..."));
    btnLimparFiltro = new QPushButton(QStringLiteral("Limpar"), pnlFiltro);
    btnLimparFiltro->setToolTip(QStringLiteral("Limpar o filtro"));
    lf->addWidget(lbFiltro, 1);
    lf->addWidget(btnLimparFiltro);
    pnlFiltro->setVisible(false);
    lay->addWidget(pnlFiltro);

    auto *pag = new QWidget(TshPesquisa);
    // TFrmPadFormManEdit finds the panel by this name to insert its record label; under another
    // name the label would not be placed here.
    pag->setObjectName(QStringLiteral("pnlControlePaginacao"));
    auto *lp = new QHBoxLayout(pag);
    lp->addStretch(1);
    lp->addWidget(new QLabel(QStringLiteral("Quantidade de registros por página:"), pag));
    spnRegistrosPorPagina = new QSpinBox(pag);
    spnRegistrosPorPagina->setToolTip(QStringLiteral("Quantidade de registros por página"));
    // The page size is the divisor of the page count, so the lower bound also keeps zero out of
    // that division.
    spnRegistrosPorPagina->setRange(1000, 1000000);
    spnRegistrosPorPagina->setSingleStep(50);
    spnRegistrosPorPagina->setValue(5000);
    lp->addWidget(spnRegistrosPorPagina);
    // Appends to the row as it creates, so the order of the calls below is the order on screen.
    const auto botao = [pag, lp](const QString &dica) {
        auto *b = new QPushButton(pag);
        b->setToolTip(dica);
        lp->addWidget(b);
        return b;
    };
    btnPrimeiraPagina = botao(QStringLiteral("Primeira página"));
    btnPaginaAnterior = botao(QStringLiteral("Página anterior"));
    cbxPaginaAtual = new QComboBox(pag);
    cbxPaginaAtual->setToolTip(QStringLiteral("Página atual"));
    cbxPaginaAtual->addItem(QStringLiteral("0001"));
    lp->addWidget(cbxPaginaAtual);
    lp->addWidget(new QLabel(QStringLiteral("de"), pag));
    edtQtdPaginas = new QLineEdit(QStringLiteral("0001"), pag);
    edtQtdPaginas->setReadOnly(true);
    edtQtdPaginas->setToolTip(QStringLiteral("Quantidade de páginas"));
    lp->addWidget(edtQtdPaginas);
    btnProximaPagina = botao(QStringLiteral("Próxima página"));
    btnUltimaPagina = botao(QStringLiteral("Ultima página"));
    btnFiltro = botao(QStringLiteral("Filtrar registros"));
    lay->addWidget(pag);
}

void TFrmPadFormMan::showEvent(QShowEvent *e)
{
    lbFiltro->clear();
    TFrmGenFormMan::showEvent(e);
}

TDataSet *TFrmPadFormMan::dataSetDaEntrada(const TConfigForm &pEntrada)
{
    return dataSetDoModulo(pEntrada.NomeCDS);
}

TDataSet *TFrmPadFormMan::dataSetDoModulo(const QString &pNome) const
{
    // Without a data module the entry simply has no dataset; DMManutencao must be set before
    // datasets are looked up.
    return DMManutencao ? DMManutencao->FindClientDataSet(pNome) : nullptr;
}

void TFrmPadFormMan::showFiltro(const QString &filterLabel)
{
    pnlFiltro->setVisible(!filterLabel.trimmed().isEmpty());
    // The text is stored exactly as given, because btnFiltroClick compares it with the dialog's
    // text to see whether the filter changed.
    lbFiltro->setText(filterLabel);
    lbFiltro->setToolTip(filterLabel);
    // Leaves room for the button and a gap of 10: a bar 600 wide with a button of 80 gives the
    // label at most 510. A bar that is still too narrow gives 0, not a negative width.
    lbFiltro->setMaximumWidth(std::max(0, pnlFiltro->width() - btnLimparFiltro->width() - 10));
}

// Expects a TClientDataSet whose query has the parameters T000_MOVIMENTO and T001_SEQUENCIAL; a
// dataset of another type is left alone. The row is closed first because the new values take
// effect at Open. Without a data module the movement is -1.
void TFrmPadFormMan::reabreLinha(const FbValue &pSequencial)
{
    auto *ds = dynamic_cast<TClientDataSet *>(DataSetEditado());
    if (!ds)
        return;
    TDM *m = dm();
    ds->Close();
    ds->ParamByName(QStringLiteral("T000_MOVIMENTO")).setValue(FbValue(m ? m->MovimentoAberto() : -1));
    ds->ParamByName(QStringLiteral("T001_SEQUENCIAL")).setValue(pSequencial);
    ds->Open();
}

void TFrmPadFormMan::recarregaLinha()
{
    TDataSet *c = DtsGenericoConsulta.DataSet();
    // With no current row in the list there is no key to load, and the single row stays as it was.
    if (!c || !c->Active() || c->IsEmpty())
        return;
    reabreLinha(c->FieldByName(QStringLiteral("T001_SEQUENCIAL")).Value());
}

void TFrmPadFormMan::atualizaConsulta()
{
    TDataSet *c = DtsGenericoConsulta.DataSet();
    if (!c)
        return;
    Ampulheta a;
    // Clears TeveAltesracoes on leaving the method, even when Open throws. It stands after the
    // null check, so without a consultation the flag is kept.
    struct Limpa
    {
        bool &flag;
        ~Limpa() { flag = false; }
    } limpa{TeveAltesracoes};
    const TDataSet *linha = DataSetEditado();
    // The key is copied before the list is reopened, since in TFrmPadFormManEdit a move of the
    // list can reload the single row. An empty key skips the Locate below.
    const QString chave = linha && linha->Active() && !linha->IsEmpty()
                              ? linha->FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsString()
                              : QString();
    c->Close();
    c->Open();
    if (!chave.isEmpty())
        c->Locate(QStringLiteral("T001_SEQUENCIAL"), FbValue(chave), loCaseInsensitive);
}

void TFrmPadFormMan::NavItemAlterarClick()
{
    // From the search page the single row may still be another one than the grid shows, so it is
    // loaded before the base starts the edit. On the data page it is already the row on screen.
    if (PgcPage->currentWidget() == TshPesquisa)
        recarregaLinha();
    TFrmGenFormMan::NavItemAlterarClick();
}

void TFrmPadFormMan::NavItemExcluirClick()
{
    // Checked first, so that a blocked movement causes no reload.
    if (VerificaMovimentoBloqueado())
        return;
    if (PgcPage->currentWidget() == TshPesquisa)
        recarregaLinha();
    // The base method reports no result, so a deletion is recognised by the row count falling, for
    // example from 1 to 0. If the count is unchanged, the list is not read again.
    const int antes = DataSetEditado() && DataSetEditado()->Active() ? DataSetEditado()->RecordCount() : 0;
    TFrmGenFormMan::NavItemExcluirClick();
    if (DataSetEditado() && DataSetEditado()->Active() && DataSetEditado()->RecordCount() < antes) {
        // The refresh comes first; recarregaLinha then takes the row on which the refreshed list
        // stands.
        atualizaConsulta();
        recarregaLinha();
    }
}

void TFrmPadFormMan::NavItemPesquisarClick()
{
    TFrmGenFormMan::NavItemPesquisarClick();
    if (TeveAltesracoes)
        atualizaConsulta();
}

void TFrmPadFormMan::NavItemSelecionarClick()
{
    TFrmGenFormMan::NavItemSelecionarClick();
    recarregaLinha();
}

void TFrmPadFormMan::dtsGenericoStateChange()
{
    const TDataSetState s = DtsGenerico.State();
    // StateAnterior is not overwritten on the return to browse, so ConfirmaRegistro can still tell
    // after the post that the row came from an insert.
    if (s == TDataSetState::dsEdit || s == TDataSetState::dsInsert || s == TDataSetState::dsSetKey) {
        TeveAltesracoes = true;
        StateAnterior = s;
    }
    TFrmGenFormMan::dtsGenericoStateChange();
}

bool TFrmPadFormMan::ConfirmaRegistro()
{
    TDataSet *ds = DataSetEditado();
    // Read before the base posts, because a successful post takes the dataset out of dsInsert.
    const bool inseria = ds && ds->State() == TDataSetState::dsInsert;
    const bool ok = TFrmGenFormMan::ConfirmaRegistro();
    auto *cds = dynamic_cast<TClientDataSet *>(ds);
    // A row just inserted is read back, so what the database assigned shows.
    if (ok && inseria && cds && cds->State() == TDataSetState::dsBrowse && cds->ChangeCount() == 0 &&
        cds->Name().toUpper() != QLatin1String("CDSOBSERVACAO") && StateAnterior == TDataSetState::dsInsert &&
        cds->Provider())
        reabreLinha(cds->FieldByName(QStringLiteral("T001_SEQUENCIAL")).Value());
    return ok;
}

bool TFrmPadFormMan::confirmaAoFechar()
{
    // The form closes when the row was posted and stays open otherwise.
    return ConfirmaRegistro();
}

bool TFrmPadFormMan::temLinhas() const
{
    TDM *m = dm();
    const QString sql = !queryFiltroInfo.TextFiltro.trimmed().isEmpty() ? queryFiltroInfo.QueryTotalReg : queryConsultaInfo.QueryTotalReg;
    // Before the paging queries have been built the text is empty, and the base class answers
    // instead.
    if (!m || sql.isEmpty())
        return TFrmGenFormMan::temLinhas();
    trabalho::TComando cmd(m->sqlCon);
    return cmd.valor(sql, {{"MOVIMENTO", FbValue(m->MovimentoAberto())}}).toText().toLongLong() > 0;
}

// --- Filter dialog ------------------------------------------------------------------------------

TFrmPadFormManFilter::TFrmPadFormManFilter(QWidget *pPai) : QDialog(pPai)
{
    setWindowTitle(QStringLiteral("Filtrar registros"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
    resize(370, 279);
    auto *lay = new QVBoxLayout(this);
    filterControl = new QLineEdit(this);
    lay->addWidget(filterControl, 1);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch(1);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnAplicar = new QPushButton(QStringLiteral("Aplicar"), this);
    botoes->addWidget(btnCancelar);
    botoes->addWidget(btnAplicar);
    lay->addLayout(botoes);
    connect(btnAplicar, &QPushButton::clicked, this, &TFrmPadFormManFilter::btnAplicarClick);
    connect(btnCancelar, &QPushButton::clicked, this, &TFrmPadFormManFilter::btnCancelarClick);
}

void TFrmPadFormManFilter::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TFrmPadFormManFilter::FormShow()
{
    // With no filter applied before, the field is left as the caller set it and m_carregado stays
    // false, which makes a later cancel empty the field.
    if (!msFiltroAnterior.isEmpty()) {
        filterControl->setText(QString::fromUtf8(msFiltroAnterior));
        m_carregado = true;
    }
}

void TFrmPadFormManFilter::btnAplicarClick()
{
    msFiltroAnterior = filterControl->text().toUtf8();
    m_carregado = true;
    accept();
}

// The caller reads filterControl after exec() without looking at the result, so a cancel has to
// put the former text back itself.
void TFrmPadFormManFilter::btnCancelarClick()
{
    // Undo the edits made while the dialog was open.
    if (m_carregado)
        filterControl->setText(QString::fromUtf8(msFiltroAnterior));
    else
        filterControl->clear();
    reject();
}

} // namespace tavir
