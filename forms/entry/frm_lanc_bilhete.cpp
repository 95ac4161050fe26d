/*
 * Binds the T381_ fields to editors and supplies the model, the CFOP and the operation of a batch
 * of passenger tickets, so that the user need not look them up. The menu code decides the model,
 * which narrows the model and CFOP lists when the form is first shown and fills a new row. A date
 * typed by the user brings that day's CFOP, and confirming derives the operation from the CFOP
 * just before the base class takes over. The two lists outlive the form, so the constructor
 * registers them and both an accepted close and the destructor restore them.
 */
#include "forms/entry/frm_lanc_bilhete.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/calculos/calculos_lancamento.h"
#include "forms/entry/editores_lancamento.h"

#include <QCloseEvent>

namespace tavir {

namespace {

const QString kModelosBilhete = QStringLiteral("mdtEspeciesDocumentosFiscaisIcms");
const QString kCFOPBilhete = QStringLiteral("mdtCFOP");

// Takes the bare suffix, so "CFOP" gives "T381_CFOP"; the same suffix also names the editor in the
// constructor.
QString c381(const char *pSufixo) { return QStringLiteral("T381_") + QLatin1String(pSufixo); }

} // namespace

TfrmLancBilhete::TfrmLancBilhete(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmLancBilhete"));
    setWindowTitle(QStringLiteral("Bilhete de Passagem"));
    resize(900, 560);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // One suffix yields both the object name and the bound field: "SER" makes the editor dbeSER on
    // T381_SER. The first two arguments are the row and the column on the data page.
    const auto ed = [&](int l, int c, const QString &r, const char *sufixo, TTipoEditor t = TTipoEditor::mascara) {
        return entrada::editor(p, f, TPosicao{l, c}, r, QStringLiteral("dbe") + QLatin1String(sufixo), c381(sufixo), t);
    };
    dbeCOD_MOD = ed(0, 0, QStringLiteral("Modelo"), "COD_MOD");
    dlcCOD_MOD = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcCOD_MOD"), c381("COD_MOD"));
    dbeSER = ed(0, 2, QStringLiteral("Série"), "SER");
    dbeSUB = ed(0, 3, QStringLiteral("Subsérie"), "SUB");
    dbeNUM_DOC_INI = ed(1, 0, QStringLiteral("Núm. doc. inicial"), "NUM_DOC_INI");
    dbeNUM_DOC_FIN = ed(1, 1, QStringLiteral("Núm. doc. final"), "NUM_DOC_FIN");
    dbeQTD_CANC = ed(1, 2, QStringLiteral("Qtde. cancel."), "QTD_CANC");
    dbeDT_DOC = ed(1, 3, QStringLiteral("Dt. emissão"), "DT_DOC", TTipoEditor::data);
    dbeCFOP = ed(2, 0, QStringLiteral("CFOP"), "CFOP");
    dbeCFOP->setMaxLength(4);
    dlcCFOP = entrada::lookup(p, f, TPosicao{2, 1}, QString(), QStringLiteral("dlcCFOP"), c381("CFOP"), 2);
    dlcCOP = entrada::lookup(p, f, TPosicao{3, 0}, QStringLiteral("Operação"), QStringLiteral("dlcCOP"), c381("COP"), 2);
    dbeCOD_MUN_SERV = ed(4, 0, QStringLiteral("Local da prestação"), "COD_MUN_SERV", TTipoEditor::botao);
    txtCOD_MUN_SERV = entrada::caixa(p, TPosicao{4, 1}, QString(), QStringLiteral("txtCOD_MUN_SERV"), 3);
    dbeVL_CONT = ed(5, 0, QStringLiteral("Vl. contábil"), "VL_CONT");
    dbeVL_BC_ICMS = ed(5, 1, QStringLiteral("ICMS base cálc."), "VL_BC_ICMS");
    dbeALIQ_ICMS = ed(5, 2, QStringLiteral("ICMS (alíq. %)"), "ALIQ_ICMS");
    dbeVL_ICMS = ed(5, 3, QStringLiteral("ICMS"), "VL_ICMS");
    dbeVL_ISNT_ICMS = ed(6, 0, QStringLiteral("ICMS isentas/não trib."), "VL_ISNT_ICMS");
    dbeVL_OUT_ICMS = ed(6, 1, QStringLiteral("ICMS outras"), "VL_OUT_ICMS");
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);

    Padrao.ligaLookup(dlcCOD_MOD, QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
    Padrao.ligaLookup(dlcCFOP, QStringLiteral("LookUpCFOP"));
    Padrao.ligaLookup(dlcCOP, QStringLiteral("LookUpNOPICMSCFOPSaidas"));
    // The model and CFOP lists go back, when the form goes, to what they were at its creation.
    Padrao.registraLista(kModelosBilhete);
    Padrao.registraLista(kCFOPBilhete);
    // The municipality code cannot be typed. It changes through the selector or the Delete key,
    // and both get the same callback, which reads the field again and refreshes the description
    // beside it.
    dbeCOD_MUN_SERV->setReadOnly(true);
    const auto municipio = [this] { Padrao.AtualizarDescricaoMunicipio(Padrao.texto(c381("COD_MUN_SERV")), txtCOD_MUN_SERV); };
    Padrao.ligaSeletor(dbeCOD_MUN_SERV, 300, 2, QStringLiteral("CODMUNICIPIO"), {}, municipio);
    Padrao.ligaTeclaDelete(dbeCOD_MUN_SERV, municipio);
    Padrao.ligaChaveDigitada(dbeCFOP);
    // textEdited fires only for the user's own typing, not when the program sets the text. A date
    // put in by code therefore does not come through here, and NavItemNovoClick asks for the CFOP
    // itself.
    connect(dbeDT_DOC, &QLineEdit::textEdited, this, [this](const QString &) { dbeDT_DOCChange(); });
}

TfrmLancBilhete::~TfrmLancBilhete()
{
    // Covers a form destroyed without an accepted close, where closeEvent has not restored the
    // lists.
    Padrao.restauraListas();
}

QString TfrmLancBilhete::modeloDoCodigo() const
{
    // The pairs are tried in order and the first code that matches wins: menu code 190 gives "13".
    // They do not run in the order of the models, so a new pair must be entered as a whole.
    const std::pair<int, const char *> modelos[] = {{188, "14"}, {189, "16"}, {190, "13"}, {191, "15"}, {192, "30"}};
    for (const auto &[codigo, modelo] : modelos)
        if (Padrao.codigo(codigo))
            return QLatin1String(modelo);
    return {};
}

void TfrmLancBilhete::dbeDT_DOCChange()
{
    TDataSet *ds = DataSetEditado();
    // The CFOP may only be written while the row accepts values, so a browsed row is left alone.
    if (!ds || !ds->Active() ||
        (ds->State() != TDataSetState::dsEdit && ds->State() != TDataSetState::dsInsert && ds->State() != TDataSetState::dsSetKey))
        return;
    // The date comes from the field and not from the editor's text; while the field is null the
    // CFOP stays as it is.
    const TField &data = ds->FieldByName(c381("DT_DOC"));
    if (!data.IsNull())
        Padrao.aplicaCFOPDiario(data.Value().toDate(), c381("CFOP"));
}

void TfrmLancBilhete::NavItemNovoClick()
{
    // The base call comes first because it is what starts the new row; the values below need a
    // dataset that is already being edited.
    TFrmGenFormManEditOBS::NavItemNovoClick();
    TDataSet *ds = DataSetEditado();
    if (!ds || !Padrao.editando())
        return;
    // The model and the date are filled only on an inserted row, and each only when it is known: a
    // menu code without a model or an invalid period start leaves its field untouched.
    if (ds->State() == TDataSetState::dsInsert) {
        if (const QString modelo = modeloDoCodigo(); !modelo.isEmpty())
            ds->FieldByName(c381("COD_MOD")).setAsString(modelo);
        if (const QDate inicio = Padrao.inicioPeriodo(); inicio.isValid())
            ds->FieldByName(c381("DT_DOC")).setValue(FbValue(inicio));
    }
    Padrao.aplicaCFOPDiario(Padrao.inicioPeriodo(), c381("CFOP"));
    // The operation is not chosen by hand, since confirming derives it from the CFOP.
    dlcCOP->setEnabled(false);
}

void TfrmLancBilhete::NavItemConfirmarClick()
{
    TDataSet *ds = DataSetEditado();
    if (ds && Padrao.editando()) {
        // The operation has to be in the row before the base confirm runs. With an empty CFOP, no
        // list, or a CFOP for which no operation is found, the field keeps its value and the
        // confirm still goes ahead.
        const QString cfop = Padrao.texto(c381("CFOP"));
        TMemData *cfops = Padrao.lista(kCFOPBilhete);
        if (!cfop.isEmpty() && cfops)
            if (const std::optional<QString> cop = lancamento::copDoCFOP(*cfops, cfop))
                ds->FieldByName(c381("COP")).setAsString(*cop);
    }
    TFrmGenFormManEditOBS::NavItemConfirmarClick();
}

void TfrmLancBilhete::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    TDataSet *ds = DataSetEditado();
    if (!flgEnabled || !ds || !ds->Active())
        return;
    // Done after the base handler, so that these three stay disabled whatever it did to the
    // controls on the state change.
    for (QWidget *w : std::initializer_list<QWidget *>{dlcCOP, dbeCOD_MOD, dlcCOD_MOD})
        w->setEnabled(false);
}

void TfrmLancBilhete::dtsGenericoDataChange(TField *Field)
{
    TFrmGenFormManEditOBS::dtsGenericoDataChange(Field);
    // A null Field names no single column, so the description is refreshed then too; a change to
    // another column is ignored.
    if (!Field || Field->FieldName().compare(c381("COD_MUN_SERV"), Qt::CaseInsensitive) == 0)
        Padrao.AtualizarDescricaoMunicipio(Padrao.texto(c381("COD_MUN_SERV")), txtCOD_MUN_SERV);
}

void TfrmLancBilhete::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    if (primeira && Padrao.combos()) {
        const QString modelo = modeloDoCodigo();
        if (TMemData *modelos = Padrao.lista(kModelosBilhete); modelos && !modelo.isEmpty()) {
            // The lookup is linked again once its list has been filtered. This happens before the
            // base class shows the form, and an empty model leaves the model list unfiltered.
            Padrao.combos()->FiltrarCodigoAlfaMDataSet(*modelos, modelo);
            Padrao.ligaLookup(dlcCOD_MOD, QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
        }
        if (TMemData *cfops = Padrao.lista(kCFOPBilhete)) {
            Padrao.combos()->FiltrarCFOPMDataSet(*cfops, 1, modelo);
            Padrao.ligaLookup(dlcCFOP, QStringLiteral("LookUpCFOP"));
        }
    }
    TFrmGenFormManEditOBS::showEvent(e);
    // m_mostrado is still false when state 9 ends the method here, so the next show repeats the
    // filters and reaches the column setup below.
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    TPadraoLancamento::mostraColunas(DbgPesquisa, {c381("COD_MOD"), c381("DT_DOC"), c381("NUM_DOC_INI"), c381("NUM_DOC_FIN"),
                                                   c381("SER"), c381("QTD_CANC"), c381("VL_CONT"), c381("VL_BC_ICMS"),
                                                   c381("VL_ICMS"), c381("COP")});
    Padrao.pintaCaixas({txtCOD_MUN_SERV}, dlcCOD_MOD);
}

void TfrmLancBilhete::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEditOBS::closeEvent(e);
    // A refused close leaves the form in use, and it still needs its filtered lists.
    if (e->isAccepted())
        Padrao.restauraListas();
}

} // namespace tavir
