/*
 * Three levels of data entry: a printing request (T402 fields), the documents requested under it
 * (T403) and the batches released (T404). Each constructor lays out editors bound to DtsGenerico
 * and links their lookups, and the first show sets up the search columns. The request form also
 * works on the shared UF and municipality lists: it registers them, lifts their filters, narrows
 * them while it is open and restores them when it closes or is destroyed. Its UF decides which
 * municipalities are offered, and its participant code fills five display boxes.
 */
#include "forms/entry/frm_solicitacao_impressao.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/calculos/calculos_registros.h"
#include "forms/entry/editores_lancamento.h"

#include <QAbstractItemModel>
#include <QCloseEvent>
#include <QTableView>
#include <QGroupBox>
#include <QLabel>

namespace tavir {

namespace {

// Full field name of the request record from its suffix: "COD_MUN" gives "T402_COD_MUN".
QString c402(const char *pSufixo) { return QStringLiteral("T402_") + QLatin1String(pSufixo); }

// Names of the two shared lists this form restricts. Registering, filtering and narrowing all go
// through these constants, so that they act on the same lists.
const QString kUFsSolicitacao = QStringLiteral("mdtUF");
const QString kMunicipiosSolicitacao = QStringLiteral("mdtMunicipio");


//! Typed letters become capitals.
void maiusculas(TDBEdit *pEditor)
{
    // textEdited is emitted for the user's typing and not for setText, so writing the capitals
    // back does not trigger this handler again. Typing "sp" gives "SP".
    QObject::connect(pEditor, &QLineEdit::textEdited, pEditor, [pEditor](const QString &t) {
        // Only a differing text is written back, since setText also moves the cursor to the end.
        if (t != t.toUpper())
            pEditor->setText(t.toUpper());
    });
}

//! The UF list without the foreign ("EX") and the national ("BR") rows.
void tiraEXeBR(TMemData &pUFs)
{
    // The filter is a list of record ids to keep. The old ids are dropped first, or rows admitted
    // by an earlier restriction would stay in.
    pUFs.LimparFiltroProgramado();
    pUFs.setProgramado(true);
    if (pUFs.Active()) {
        // Attached controls are held still while the cursor runs through the list. Every
        // DisableControls needs its EnableControls, so nothing between the two may leave the
        // function early.
        pUFs.DisableControls();
        const TField &codigo = pUFs.FieldByName(QStringLiteral("CODIGOALFA"));
        // The one field reference serves the whole loop, reading the value of whichever row the
        // cursor is on. "SP" is added, while "EX" and "BR" are passed over even with blanks around
        // them.
        for (pUFs.First(); !pUFs.Eof(); pUFs.Next())
            if (const QString c = codigo.AsString().trimmed(); c != QLatin1String("EX") && c != QLatin1String("BR"))
                pUFs.AdicionaRegistro(pUFs.RecIdCorrente());
        pUFs.EnableControls();
    }
    // The filter is switched on once the ids are gathered, and the cursor then goes to the first
    // row, as it may have been left past the end by the scan.
    pUFs.setFiltered(true);
    if (pUFs.Active())
        pUFs.First();
}

} // namespace

// --- Request ------------------------------------------------------------------------------------

TFrmSolicitacaoImpressao::TFrmSolicitacaoImpressao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("FrmSolicitacaoImpressao"));
    setWindowTitle(QStringLiteral("Solicitação para Impressão"));
    resize(900, 600);
    QWidget *p = TshDados;
    TDataSource *f = &DtsGenerico;
    // Dados da Solicitação
    dbeCOD_MUN = entrada::editor(p, f, TPosicao{0, 0}, QStringLiteral("Município"), QStringLiteral("dbeCOD_MUN"), c402("COD_MUN"));
    // Bound to the same field as dbeCOD_MUN, so the typed code and the name picked here are one
    // value. The two UF pairs work the same way.
    dlcCOD_MUN = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcCOD_MUN"), c402("COD_MUN"), 3);
    // Campos gathers the editors that have no member of their own: first the date, then the
    // authorisation number.
    Campos << entrada::editor(p, f, TPosicao{1, 0}, QStringLiteral("Dt. autoriz."), QStringLiteral("dbeDT_AUT"), c402("DT_AUT"), TTipoEditor::data);
    dbeUF_SF = entrada::editor(p, f, TPosicao{2, 0}, QStringLiteral("UF (SF)"), QStringLiteral("dbeUF_SF"), c402("UF_SF"));
    dbeUF_SF->setMaxLength(2);
    maiusculas(dbeUF_SF);
    dlcUF_SF = entrada::lookup(p, f, TPosicao{2, 1}, QString(), QStringLiteral("dlcUF_SF"), c402("UF_SF"), 3);
    Campos << entrada::editor(p, f, TPosicao{3, 0}, QStringLiteral("Autorização"), QStringLiteral("dbeNUM_AUT"), c402("NUM_AUT"));
    // Participante
    dbeCOD_PART = entrada::editor(p, f, TPosicao{4, 0}, QStringLiteral("Cód. part."), QStringLiteral("dbeCOD_PART"), c402("COD_PART"),
                                  TTipoEditor::botao);
    // The code is not typed: it comes from the selector and is emptied with the Delete key, both
    // linked at the end of this constructor.
    dbeCOD_PART->setReadOnly(true);
    txtNome = entrada::caixa(p, TPosicao{4, 1}, QStringLiteral("Nome empresarial"), QStringLiteral("txtNome"), 3);
    txtCNPJ = entrada::caixa(p, TPosicao{5, 0}, QStringLiteral("CNPJ"), QStringLiteral("txtCNPJ"));
    txtCPF = entrada::caixa(p, TPosicao{5, 1}, QStringLiteral("CPF"), QStringLiteral("txtCPF"));
    txtIE = entrada::caixa(p, TPosicao{5, 2}, QStringLiteral("Inscição Estadual"), QStringLiteral("txtIE"));
    txtUF = entrada::caixa(p, TPosicao{5, 3}, QStringLiteral("UF"), QStringLiteral("txtUF"));
    // Display only: they have no data source and are filled from the participant code by
    // AtualizarDadosParticipantes.
    for (QLineEdit *c : {txtNome, txtCNPJ, txtCPF, txtIE, txtUF})
        c->setEnabled(false);
    // Dados da gráfica: the taxpayer's identification row, never edited here.
    grpGrafica = new QGroupBox(QStringLiteral("Dados da gráfica                    "), p);
    grpGrafica->setObjectName(QStringLiteral("grpGrafica"));
    // The cast is unchecked, so the page must already have a box layout by this point.
    static_cast<QBoxLayout *>(p->layout())->addWidget(grpGrafica);
    // The open period's identification row: the module's period dataset, on that period.
    TClientDataSet *ident = Padrao.dm().FindClientDataSet(QStringLiteral("cdsIdentificacao"));
    // A second data source, because this group shows a different dataset from the one the form
    // edits.
    dsAux.setDataSet(ident);
    dbeCRED = entrada::editor(grpGrafica, &dsAux, TPosicao{0, 0}, QStringLiteral("Credenciamento"), QStringLiteral("dbeCRED"),
                              QStringLiteral("T101_CRED"));
    dbeUF_GR = entrada::editor(grpGrafica, &dsAux, TPosicao{1, 0}, QStringLiteral("UF (gráfica)"), QStringLiteral("dbeUF_GR"),
                               QStringLiteral("T101_UF_GR"));
    maiusculas(dbeUF_GR);
    dlcUF_GR = entrada::lookup(grpGrafica, &dsAux, TPosicao{1, 1}, QString(), QStringLiteral("dlcUF_GR"), QStringLiteral("T101_UF_GR"), 2);
    auto *nota = new QLabel(QStringLiteral("(para preenchimento apenas por contribuintes inscritos como prestadores de serviços gráficos)"),
                            grpGrafica);
    // Row 2 lies under the two rows of editors, and the note spans eight columns.
    entrada::grade(grpGrafica)->addWidget(nota, 2, 0, 1, 8);
    entrada::painelFilhos(p);

    if (ident) {
        const int aberto = Padrao.dm().MovimentoAberto();
        // A failure to read the identification row is swallowed on purpose: the group is display
        // only, and the request can still be entered without it.
        try {
            // Opened for another period (or none): read again for the open one.
            if (ident->Active() && (ident->IsEmpty() || ident->FieldByName(QStringLiteral("T000_MOVIMENTO")).AsInteger() != aberto))
                ident->Close();
            // Reached closed either because nobody had opened it or because the test above found
            // it empty or on another period. Rows read for period 5 while period 6 is open, for
            // instance, are closed and read again.
            if (!ident->Active())
                ident->Open();
            ident->Locate(QStringLiteral("T000_MOVIMENTO"), FbValue(aberto));
        } catch (const TavirError &) {
        }
    }
    grpGrafica->setEnabled(false);
    // Disabling the group already disables its children, but Qt keeps a widget that was disabled
    // explicitly off even if its parent is enabled later.
    for (QWidget *w : std::initializer_list<QWidget *>{dbeCRED, dbeUF_GR, dlcUF_GR})
        w->setEnabled(false);
    if (Padrao.combos())
        Padrao.combos()->atualizaComboParticipante();
    // As the form found them, given back when it goes; while it is open every UF and every
    // municipality, whatever another form left restricted.
    Padrao.registraLista(kUFsSolicitacao);
    Padrao.registraLista(kMunicipiosSolicitacao);
    // Has to follow the registration: lifting the filters first would make the unfiltered state
    // the one given back to the other forms.
    for (const QString &l : {kUFsSolicitacao, kMunicipiosSolicitacao})
        if (TMemData *lista = Padrao.lista(l); lista && Padrao.combos())
            Padrao.combos()->RetirarFiltroMDataSet(*lista);
    Padrao.ligaLookup(dlcCOD_MUN, QStringLiteral("LookUpMunicipio"));
    Padrao.ligaLookup(dlcUF_SF, QStringLiteral("LookUpUF"));
    Padrao.ligaLookup(dlcUF_GR, QStringLiteral("LookUpUF1"));

    // Choosing a participant refreshes the display boxes at once, and the Delete key below
    // refreshes them with an empty code.
    Padrao.ligaSeletor(dbeCOD_PART, 20, 2, QStringLiteral("T110_COD_PART"), {}, [this] { AtualizarDadosParticipantes(dbeCOD_PART->text()); });
    Padrao.ligaTeclaDelete(dbeCOD_PART, [this] { AtualizarDadosParticipantes(QString()); });
    // The UF can change in two ways: by typing, reported when the editor is left or Enter is
    // pressed, and by a choice in the combo, reported for user actions only. Both lead to the same
    // routine.
    connect(dbeUF_SF, &QLineEdit::editingFinished, this, [this] { dlcUF_SFExit(); });
    connect(dlcUF_SF, &QComboBox::activated, this, [this](int) { dlcUF_SFExit(); });
}

// Covers a form destroyed without an accepted close. After a normal close this is the second call
// to restauraListas.
TFrmSolicitacaoImpressao::~TFrmSolicitacaoImpressao()
{
    Padrao.restauraListas();
}

// The one place that fills the participant boxes; the selector, the Delete key and both data
// source handlers come through here. The boxes are passed by position, so their order must match
// TCaixasParticipante: name, CNPJ, CPF, IE, UF.
void TFrmSolicitacaoImpressao::AtualizarDadosParticipantes(const QString &pCodigo)
{
    Padrao.AtualizarDadosParticipantes(pCodigo, TCaixasParticipante{txtNome, txtCNPJ, txtCPF, txtIE, txtUF});
    TPadraoLancamento::pintaCaixas({txtNome, txtCNPJ, txtCPF, txtIE, txtUF}, dlcCOD_MUN);
}

// Runs after either UF editor has changed. Without the municipality list or an open dataset it
// does nothing.
void TFrmSolicitacaoImpressao::dlcUF_SFExit()
{
    TMemData *municipios = Padrao.lista(kMunicipiosSolicitacao);
    TDataSet *ds = DataSetEditado();
    if (!municipios || !ds || !ds->Active())
        return;
    // Uses the text in the editor, so the list follows what the user sees in the box.
    registros::restringeMunicipios(*municipios, dbeUF_SF->text(), registros::TUFVazia::nenhum);
    // The lookup is linked again after the list is narrowed, so that the combo works from the new
    // set of rows.
    Padrao.ligaLookup(dlcCOD_MUN, QStringLiteral("LookUpMunicipio"));
    // UFAnt is the value to compare with: if editing began with "SP" and the UF is now "RJ", the
    // municipality no longer fits and is emptied.
    registros::confereMunicipio(*ds, c402("UF_SF"), c402("COD_MUN"), UFAnt);
}

// Tidies the authorisation number before the framework saves the row. Outside an edit, or when the
// field is missing or null, it goes straight to the base class.
void TFrmSolicitacaoImpressao::NavItemConfirmarClick()
{
    if (TField *f = Padrao.editando() ? Padrao.campo(c402("NUM_AUT")) : nullptr; f && !f->IsNull()) {
        // "  123 " is stored as "123", and a text of blanks becomes null instead of an empty
        // string. A value that is already trimmed is not written again.
        const QString t = f->AsString().trimmed();
        if (t.isEmpty())
            f->Clear();
        else if (t != f->AsString())
            f->setAsString(t);
    }
    // Must stay last: the base class confirms the row, so a later change to the field would miss
    // the save.
    TFrmGenFormManEditOBS::NavItemConfirmarClick();
}

// Besides refreshing the participant, records the UF the row has when editing starts or its state
// changes. dlcUF_SFExit later compares against it. Outside an edit UFAnt keeps its last value.
void TFrmSolicitacaoImpressao::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    AtualizarDadosParticipantes(dbeCOD_PART->text());
    if (Padrao.editando())
        UFAnt = Padrao.texto(c402("UF_SF"));
}

// The participant boxes are not bound to a field, so they do not follow the dataset by themselves
// and are refilled at each data change.
void TFrmSolicitacaoImpressao::dtsGenericoDataChange(TField *Field)
{
    TFrmGenFormManEditOBS::dtsGenericoDataChange(Field);
    AtualizarDadosParticipantes(dbeCOD_PART->text());
}

// Restricts the UF list before the base call and sets up the grids after it, both on the first
// show only. Swapping the two halves would let the framework record the unrestricted list.
void TFrmSolicitacaoImpressao::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    // Before the framework records the lists: its restoration after a save or cancel keeps the
    // restriction.
    if (primeira && Padrao.codigo(215))
        if (TMemData *ufs = Padrao.lista(kUFsSolicitacao)) {
            tiraEXeBR(*ufs);
            // Linked anew because the rows behind the combo have just changed.
            Padrao.ligaLookup(dlcUF_SF, QStringLiteral("LookUpUF"));
        }
    m_mostrado = true;
    TFrmGenFormManEditOBS::showEvent(e);
    if (!primeira || EstadoDataSet() == 9)
        return;
    // The codes by their meaning: the state's and the municipality's names, the participant's.
    colunasPesquisa({{c402("UF_SF"), QStringLiteral("UF"), Padrao.significado(QStringLiteral("mdtUF"), QStringLiteral("CODIGOALFA"))},
                     {c402("COD_MUN"), QStringLiteral("Município"),
                      Padrao.significado(QStringLiteral("mdtMunicipio"), QStringLiteral("CODMUNICIPIO"))},
                     {c402("COD_PART"), QStringLiteral("Participante"), [this](const QString &t) {
                          // A code with no known name is shown as the code itself, trimmed, so the
                          // cell does not go blank.
                          const QString nome = Padrao.participante(t, 0);
                          return nome.isEmpty() ? t.trimmed() : nome;
                      }},
                     {c402("DT_AUT"), QStringLiteral("Data da autorização"), {}}});
    // Tied to the model the grid holds at this moment, so it comes after the base show and the
    // column setup. The first-show test above keeps it from being connected twice.
    connect(DbgPesquisa->model(), &QAbstractItemModel::modelReset, this, [this] { Padrao.esqueceParticipantes(); });
    TPadraoLancamento::mostraColunas(Itens.DbgTableItensView[0],
                                     {QStringLiteral("T403_IND_DOC"), QStringLiteral("T403_COD_MOD"), QStringLiteral("T403_SER"),
                                      QStringLiteral("T403_SUB"), QStringLiteral("T403_QTD_AUT")});
}

// The base class decides first whether the form may close. If it refuses, the form stays in use
// and must keep its restricted lists, so they are given back only after acceptance.
void TFrmSolicitacaoImpressao::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEditOBS::closeEvent(e);
    if (e->isAccepted())
        Padrao.restauraListas();
}

// --- Requested document -------------------------------------------------------------------------

TfrmDocumentoSolicitado::TfrmDocumentoSolicitado(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmDocumentoSolicitado"));
    setWindowTitle(QStringLiteral("Documentos Solicitados"));
    resize(860, 520);
    QWidget *p = TshDados;
    TDataSource *f = &DtsGenerico;
    dbeIND_DOC = entrada::editor(p, f, TPosicao{0, 0}, QStringLiteral("Documento (tipo)"), QStringLiteral("dbeIND_DOC"),
                                 QStringLiteral("T403_IND_DOC"));
    dlcIND_DOC = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcIND_DOC"), QStringLiteral("T403_IND_DOC"), 3);
    dbeCOD_MOD = entrada::editor(p, f, TPosicao{1, 0}, QStringLiteral("Documento"), QStringLiteral("dbeCOD_MOD"), QStringLiteral("T403_COD_MOD"));
    dlcCOD_MOD = entrada::lookup(p, f, TPosicao{1, 1}, QString(), QStringLiteral("dlcCOD_MOD"), QStringLiteral("T403_COD_MOD"), 3);
    // The list returned follows the order of this table, and the limits below rely on it: index 0
    // is the series with 3 characters, 1 the sub-series with 2, 2 the quantity with 9. Reordering
    // the table means reordering the limits.
    Campos = entrada::editores(p, f, {{"T403_SER", "Série"}, {"T403_SUB", "Sub-série"}, {"T403_QTD_AUT", "Qtde. autoriz."}}, 2, 3);
    Campos[0]->setMaxLength(3);
    Campos[1]->setMaxLength(2);
    Campos[2]->setMaxLength(9);
    entrada::painelFilhos(p);
    Padrao.ligaLookup(dlcIND_DOC, QStringLiteral("LookUpInd_Doc_Solicitado"));
    Padrao.ligaLookup(dlcCOD_MOD, QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
}

TfrmDocumentoSolicitado::~TfrmDocumentoSolicitado() = default;

void TfrmDocumentoSolicitado::showEvent(QShowEvent *e)
{
    TFrmGenFormManEditOBS::showEvent(e);
    // m_mostrado is set only past this test, so a show that ends here leaves the column setup to a
    // later one.
    if (m_mostrado || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    // Each entry is a field, its heading and a function that turns the stored code into display
    // text. An empty function leaves the value as it is.
    colunasPesquisa({{QStringLiteral("T403_IND_DOC"), QStringLiteral("Indicador do Documento"),
                      Padrao.significado(QStringLiteral("mdtInd_Doc_Solicitado"), QStringLiteral("CODIGO"))},
                     {QStringLiteral("T403_COD_MOD"), QStringLiteral("Modelo"), [this](const QString &t) { return Padrao.siglaModelo(t); }},
                     {QStringLiteral("T403_SER"), QStringLiteral("Série"), {}},
                     {QStringLiteral("T403_QTD_AUT"), QStringLiteral("Quantidade"), {}}});
    // The child grid lists the released documents, hence the T404 fields on a form whose own
    // record is T403.
    TPadraoLancamento::mostraColunas(Itens.DbgTableItensView[0],
                                     {QStringLiteral("T404_COD_MOD"), QStringLiteral("T404_DT_LIB"), QStringLiteral("T404_NUM_DOC"),
                                      QStringLiteral("T404_NUM_DOC_INI"), QStringLiteral("T404_NUM_DOC_FIN"), QStringLiteral("T404_QTD_DEV")});
}

// --- Released document --------------------------------------------------------------------------

TfrmDocumentoLiberado::TfrmDocumentoLiberado(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmDocumentoLiberado"));
    setWindowTitle(QStringLiteral("Documentos Liberados"));
    resize(860, 520);
    QWidget *p = TshDados;
    TDataSource *f = &DtsGenerico;
    // Dados da Liberação
    dbeCOD_MOD = entrada::editor(p, f, TPosicao{0, 0}, QStringLiteral("Documento"), QStringLiteral("dbeCOD_MOD"), QStringLiteral("T404_COD_MOD"));
    dlcCOD_MOD = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcCOD_MOD"), QStringLiteral("T404_COD_MOD"), 3);
    // No member or length limit is tied to a position here, unlike in the requested document, so
    // rows can be moved with an effect on screen order and on the indexes of Campos only.
    Campos = entrada::editores(p, f,
                               {{"T404_SER", "Série"},
                                {"T404_SUB", "Sub-Série"},
                                {"T404_DT_LIB", "Dt. liberação"},
                                {"T404_NUM_DOC_INI", "Núm. doc. inicial"},
                                {"T404_NUM_DOC_FIN", "Núm. doc. final"},
                                {"T404_NUM_DOC", "Núm. doc."},
                                {"T404_QTD_DEV", "Qtde. dev."}},
                               1, 3);
    entrada::painelFilhos(p);
    Padrao.ligaLookup(dlcCOD_MOD, QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
}

TfrmDocumentoLiberado::~TfrmDocumentoLiberado() = default;

void TfrmDocumentoLiberado::showEvent(QShowEvent *e)
{
    TFrmGenFormManEditOBS::showEvent(e);
    // The same rule as in the requested document: the flag is raised only when the columns are
    // really set up.
    if (m_mostrado || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    // The model code is shown through siglaModelo; the date and the series appear as stored.
    colunasPesquisa({{QStringLiteral("T404_COD_MOD"), QStringLiteral("Espécie"), [this](const QString &t) { return Padrao.siglaModelo(t); }},
                     {QStringLiteral("T404_DT_LIB"), QStringLiteral("Data Liberação"), {}},
                     {QStringLiteral("T404_SER"), QStringLiteral("Série"), {}}});
}

} // namespace tavir
