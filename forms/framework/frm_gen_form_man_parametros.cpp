// The maintenance form's caller instructions, catalogue settings, title chain, calculation hook and
// the smaller services its descendants call.
#include "forms/framework/frm_gen_form_man.h"
#include "forms/framework/frm_configuracao_ambiente.h"

#include "database/datamodules/dm.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/dataset_routines.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/editores_dados.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <QMoveEvent>
#include <QLayout>
#include <QStyle>
#include <QToolButton>

namespace tavir {

namespace {

// Turns a caller's key value into what Locate compares. The integer types listed widen to 64 bits
// and floats to double; a type without a case of its own goes over as text.
FbValue paraFbValue(const QVariant &v)
{
    // Tested before the switch because a QVariant can carry a type and still be null: a null Int
    // would otherwise reach toLongLong and become a search for 0.
    if (v.isNull() || !v.isValid())
        return FbValue();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return FbValue(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return FbValue(v.toDouble());
    case QMetaType::Bool: return FbValue(v.toBool());
    case QMetaType::QDate: return FbValue(v.toDate());
    case QMetaType::QDateTime: return FbValue(v.toDateTime());
    default: return FbValue(v.toString());
    }
}

// Names the dataset's class for the message in filtraDataSet. The cast is done on a pointer, so a
// mismatch gives null instead of throwing, and whatever is not a TSQLDataSet is reported as
// TDataSet.
QString nomeClasse(const TDataSet &ds)
{
    if (dynamic_cast<const TSQLDataSet *>(&ds))
        return QStringLiteral("TSQLDataSet");
    return QStringLiteral("TDataSet");
}

} // namespace

// One hook for the whole program, built at the first call. It is returned by reference, so
// ProcessaParametros replaces it in place and a form that opens another shares it with that form.
THookCalculo &TFrmGenFormMan::CalculoEmVigor()
{
    static THookCalculo h;
    return h;
}

std::function<void(QWidget *)> &TFrmGenFormMan::MostraConfiguracoesAmbiente()
{
    // The support person's environment window; the result does not matter here.
    static std::function<void(QWidget *)> f = [](QWidget *) { TfrmConfiguracaoAmbiente::ShowConfiguracoes(); };
    return f;
}

// Returns a reference to the shared pointer, so a caller can assign it as well as read it; it is
// null until someone does.
TConfigForm *&TFrmGenFormMan::ConfigFormMascara()
{
    static TConfigForm *p = nullptr;
    return p;
}

// Null both when there is no data module and when the module has no component of that name;
// filtraDataSet reports either case to the user.
TDataSet *TFrmGenFormMan::dataSetDoModulo(const QString &pNome) const
{
    return dm() ? dm()->FindComponent(pNome) : nullptr;
}

// Looks among the form's own datasets, ignoring case, and the first match wins: the edited
// dataset, then the query one, then m_proprios in order. Null when no name matches.
TDataSet *TFrmGenFormMan::FindDataSetProprio(const QString &pNome) const
{
    // The null test comes first because a data source may have no dataset attached.
    const auto casa = [&pNome](TDataSet *ds) { return ds && ds->Name().compare(pNome, Qt::CaseInsensitive) == 0; };
    if (casa(DtsGenerico.DataSet()))
        return DtsGenerico.DataSet();
    if (casa(DtsGenericoConsulta.DataSet()))
        return DtsGenericoConsulta.DataSet();
    for (TDataSet *ds : m_proprios)
        if (casa(ds))
            return ds;
    return nullptr;
}

QString &TFrmGenFormMan::EmailSuporte()
{
    static QString e;
    return e;
}

// An address that is empty or only blanks is replaced by a general wording, so the sentence in
// localiza still reads well. Any other address is returned as stored, its outer blanks included.
QString TFrmGenFormMan::emailSuporte() const
{
    return EmailSuporte().trimmed().isEmpty() ? QStringLiteral("o suporte técnico") : EmailSuporte();
}

// The title list belongs to the catalogue and is shared by the open forms. m_titulosEmpilhados
// counts what this form added to it, so the count must grow together with the list; without a
// catalogue neither changes.
void TFrmGenFormMan::empilhaTitulo(const QString &pTitulo)
{
    if (TConfigForm *cfg = Configuracoes(); cfg && cfg->ColecaoForms()) {
        cfg->ColecaoForms()->ControleTitulos << pTitulo;
        ++m_titulosEmpilhados;
    }
}

// Returns false when the dataset is missing or closed, and both callers then give up their
// remaining steps. A dataset that is not a TClientDataSet is reported and left unfiltered, but the
// result is true and the caller goes on.
bool TFrmGenFormMan::filtraDataSet(TDataSet *pDataSet, const QString &pNome, const QString &pFiltro, QString *pAux, bool *pFlg)
{
    if (!pDataSet) {
        ShowMessage(QStringLiteral("DataSet não encontrado : ") + pNome);
        return false;
    }
    if (!pDataSet->Active()) {
        ShowMessage(QStringLiteral("DataSet fechado : ") + pNome);
        return false;
    }
    if (!dynamic_cast<TClientDataSet *>(pDataSet)) {
        ShowMessage(QStringLiteral("Tipo de DataSet sem filtragem definida : ") + nomeClasse(*pDataSet));
        return true;
    }
    // Both outputs are optional, AplicaConfiguracoes passes null for them. They receive the filter
    // in force just before this call, so they must be read before the new one is set.
    if (pAux)
        *pAux = pDataSet->Filter();
    if (pFlg)
        *pFlg = pDataSet->Filtered();
    // Each dataset keeps the filter it had before the first instruction that changed it.
    const bool jaGuardado = std::any_of(m_filtrosParametros.begin(), m_filtrosParametros.end(),
                                        [pDataSet](const FiltroAnterior &f) { return f.DataSet == pDataSet; });
    // Example: a dataset filtered by A=1 gets B=2 and later C=3. The entry saved at the first call
    // keeps A=1 for the closing of the form, while pAux of the second call receives B=2.
    if (!jaGuardado)
        m_filtrosParametros.push_back({pDataSet, pDataSet->Filter(), pDataSet->Filtered()});
    // Filtering is off while the text changes, so the new expression takes effect as a whole when
    // it is switched on again.
    pDataSet->setFiltered(false);
    pDataSet->setFilter(pFiltro);
    pDataSet->setFiltered(true);
    return true;
}

// Moves the edited dataset to a record number given by the caller. With no filter active the
// number is used directly; otherwise the row has to be recognised by its key once the filter is
// back.
void TFrmGenFormMan::vaiParaRegistro(int pRecNo)
{
    TDataSet *ds = DataSetEditado();
    if (!ds || !ds->Active())
        return;
    if (!ds->Filtered()) {
        ds->setRecNo(pRecNo);
        return;
    }
    // The record number counts the unfiltered rows: read the row's key there, then find it again.
    const QString filtro = ds->Filter();
    // The filter text was copied above, before it is cleared here; it is the only source for
    // putting it back below.
    ds->setFiltered(false);
    ds->setFilter(QString());
    ds->setRecNo(pRecNo);
    QString campos;
    TVariantArray valores;
    // The key is made of the current index's fields, which a client dataset can tell. For another
    // kind of dataset campos stays empty and no search follows once the filter is back.
    if (auto *cds = dynamic_cast<TClientDataSet *>(ds)) {
        for (const QString &n : cds->IndexFieldNames().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const TField &f = ds->FieldByName(n.trimmed());
            // Names and values are gathered in the same order, as Locate pairs them by position:
            // an index on EMPRESA;CODIGO gives that same text and two values.
            campos += (campos.isEmpty() ? QString() : QStringLiteral(";")) + f.FieldName();
            valores.push_back(f.Value());
        }
    }
    // The filter returns before Locate, so the search runs over the rows the user will see. A row
    // that the filter hides is not found, and the result is not examined.
    ds->setFilter(filtro);
    ds->setFiltered(true);
    if (!campos.isEmpty())
        ds->Locate(campos, valores, loCaseInsensitive);
}

// Positions the edited dataset on the row with the caller's key and tells whether it was found. No
// dataset, a closed one, an unknown field and a failed search all give false, which keeps the
// callers from starting an edit.
bool TFrmGenFormMan::localiza(const TChaveBusca &pChave)
{
    TDataSet *ds = DataSetEditado();
    if (!ds || !ds->Active())
        return false;
    const QStringList nomes = pChave.Campos.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The field names are checked beforehand, so a key meant for another dataset ends in a quiet
    // false instead of the message below.
    for (const QString &n : nomes)
        if (!ds->FindField(n.trimmed()))
            return false;
    // A database error is shown with the dataset and key fields, then becomes false, so opening
    // the form goes on.
    try {
        TVariantArray valores;
        for (const QVariant &v : pChave.Valores)
            valores.push_back(paraFbValue(v));
        return ds->Locate(pChave.Campos, valores, loCaseInsensitive);
    } catch (const TavirError &e) {
        MessageBox(this,
                   QStringLiteral("Não foi possível localizar o registro referente a está crítica.\r\rDataSet - ") + ds->Name() +
                       QStringLiteral(" (") + pChave.Campos + QStringLiteral(").") + QStringLiteral("\r\r") +
                       QStringLiteral("Anote a informações acima e envie um email para ") + emailSuporte() + QStringLiteral(".") +
                       QStringLiteral("\r\r") + e.message(),
                   QApplication::applicationDisplayName(), TIconeMensagem::Nenhum);
        return false;
    }
}

// Carries out the caller's instructions in list order. Title and tab settings are taken from an
// entry whatever its type, then the type decides the rest, so a later entry works on the dataset
// state left by an earlier one.
void TFrmGenFormMan::ProcessaParametros()
{
    // The hook in force belongs to the form that opened this one: kept here, given back at close.
    THookCalculo &h = CalculoEmVigor();
    // The copy has to precede the reset two lines down: h refers to the shared hook, and clearing
    // it first would lose the opener's calculation. The reset keeps that calculation from running
    // in a form that asked for none.
    m_hookSalvo = h;
    m_hookGuardado = true;
    h = THookCalculo();
    TConfigForm *cfg = Configuracoes();
    for (TRecParGenFormMan &p : FParGenFormMan) {
        if (!p.Titulo.trimmed().isEmpty()) {
            const QString caminho = cfg && cfg->ColecaoForms() && cfg->ColecaoForms()->ObterCaminhoMenu
                                        ? cfg->ColecaoForms()->ObterCaminhoMenu(cfg->IDFormulario)
                                        : QString();
            const QString tituloForm = cfg ? cfg->TituloForm : QString();
            p.Titulo = caminho.isEmpty() ? tituloForm : caminho + QStringLiteral(" \\ ") + tituloForm;
            // The label first takes this title alone, which remains when there is no catalogue;
            // otherwise the joined chain replaces it after the title has been pushed.
            lblTitulo->setText(p.Titulo);
            empilhaTitulo(p.Titulo);
            if (cfg && cfg->ColecaoForms())
                lblTitulo->setText(cfg->ColecaoForms()->ControleTitulos.join(QStringLiteral(" -> ")));
        }
        // Both tab switches are only turned on here, so one entry asking for a tab is enough and a
        // later one does not take it away.
        if (p.MostrarItems)
            UsarTabItems = true;
        if (p.MostrarObs)
            UsarTabOBS = true;
        switch (p.TipoParametro) {
        case TTipoParametro::tpFiltro: {
            // The exact text DM selects the shared data module; any other value means a dataset of
            // this form.
            TDataSet *ds = p.LocalDataSet == QLatin1String("DM") ? dataSetDoModulo(p.DataSetName) : FindDataSetProprio(p.DataSetName);
            // A failed filter leaves the whole method, not just this entry, so the instructions
            // after it are not carried out on unfiltered rows.
            if (!filtraDataSet(ds, p.DataSetName, p.Filter, &p.Aux, &p.Flg))
                return;
            break;
        }
        case TTipoParametro::tpEDLocate:
            // A key takes precedence over a record number. Finding the key also opens the row for
            // editing, whereas the number merely moves to the row; zero means that none was given.
            if (!p.ChaveBusca.Campos.trimmed().isEmpty()) {
                if (localiza(p.ChaveBusca))
                    NavItemAlterarClick();
            } else if (p.RecNo != 0) {
                vaiParaRegistro(p.RecNo);
            }
            break;
        case TTipoParametro::tpStatusDS:
            // State 2 starts an edit, 1 an insertion and 4 a search, by the same handlers the
            // navigation items use; another value leaves the dataset as it is. AplicaConfiguracoes
            // reads the same numbers.
            if (p.Estado == 2)
                NavItemAlterarClick();
            else if (p.Estado == 1)
                NavItemNovoClick();
            else if (p.Estado == 4)
                NavItemPesquisarClick();
            FTerMDResult = p.TerMDResult;
            break;
        case TTipoParametro::tpCalculo:
            if (p.Calculo) {
                // The parent is the dataset edited at this moment. An entry without a function
                // clears the hook instead, undoing what an earlier entry may have set.
                h.Calculo = p.Calculo;
                h.Pai = DataSetEditado();
                h.Filho01 = p.CalculoFilho01;
                h.Filho02 = p.CalculoFilho02;
                h.Definido = true;
            } else {
                h = THookCalculo();
            }
            break;
        case TTipoParametro::tpEDDetail:
        case TTipoParametro::tpIndefinido: break;
        }
    }
}

// Applies the catalogue's settings in the order title, filter, search, state. The filter comes
// before the search so that the key is sought among the filtered rows, and a failed filter skips
// the two steps after it.
void TFrmGenFormMan::AplicaConfiguracoes()
{
    TConfigForm *cfg = Configuracoes();
    if (!cfg)
        return;
    if (!cfg->TituloForm.trimmed().isEmpty()) {
        setWindowTitle(QApplication::applicationDisplayName());
        empilhaTitulo(lblTitulo->text());
        if (cfg->ColecaoForms()) {
            // The first entry, the main window's own caption, is not shown once a form is open.
            const QStringList &c = cfg->ColecaoForms()->ControleTitulos;
            // Chain Sistema, Cadastros, Clientes gives "Cadastros -> Clientes" after two leading
            // blanks; a chain of a single entry shows that entry.
            QString t = QStringLiteral("  ") + (c.size() >= 2 ? c.at(1) : c.value(0));
            for (qsizetype i = 2; i < c.size(); ++i)
                t += QStringLiteral(" -> ") + c.at(i);
            lblTitulo->setText(t);
        }
    }
    if (cfg->TemFiltro) {
        // The data module is searched first and the form's own datasets second, so on equal names
        // the module's dataset is used.
        TDataSet *ds = dataSetDoModulo(cfg->NomeCDS);
        if (!ds)
            ds = FindDataSetProprio(cfg->NomeCDS);
        if (!filtraDataSet(ds, cfg->NomeCDS, cfg->Filtros, nullptr, nullptr))
            return;
    }
    if (cfg->ExecutarLocate && !cfg->ChaveBusca.Campos.trimmed().isEmpty() && localiza(cfg->ChaveBusca))
        NavItemAlterarClick();
    // The search just above, or an earlier instruction, may already have started an edit,
    // insertion or search. The configured state is then ignored, so that it does not disturb the
    // one in progress.
    const TDataSetState s = DtsGenerico.State();
    if (s != TDataSetState::dsEdit && s != TDataSetState::dsInsert && s != TDataSetState::dsSetKey) {
        if (cfg->EstadoCDS == 2)
            NavItemAlterarClick();
        else if (cfg->EstadoCDS == 1)
            NavItemNovoClick();
        else if (cfg->EstadoCDS == 4)
            NavItemPesquisarClick();
    }
}

// Must run while the datasets still exist, since the list holds plain pointers to them. The list
// is emptied at the end, so a second call changes nothing.
void TFrmGenFormMan::RestauraFiltrosParametros()
{
    // The datasets filtered for this form get back the filter they had before it.
    for (auto it = m_filtrosParametros.rbegin(); it != m_filtrosParametros.rend(); ++it) {
        it->DataSet->setFiltered(false);
        it->DataSet->setFilter(it->Filtro);
        it->DataSet->setFiltered(it->Filtrado);
    }
    m_filtrosParametros.clear();
}

// Opens the movement dataset and puts it on the wanted row. Zero stands for the catalogue's open
// movement, and stays zero when there is no catalogue.
void TFrmGenFormMan::ReabreCdsMovimento(int Movimento)
{
    TDataSet *ds = dm() ? dm()->FindComponent(QStringLiteral("cdsMovimento")) : nullptr;
    if (!ds)
        return;
    abreDataSet(ds);
    const int m = Movimento != 0 ? Movimento : (Configuracoes() && Configuracoes()->ColecaoForms() ? Configuracoes()->ColecaoForms()->movimentoAberto() : 0);
    if (ds->FindField(QStringLiteral("movimento")))
        ds->Locate(QStringLiteral("movimento"), FbValue(m));
}

// Mascara goes in as the current mask and comes out as the one chosen for the field's name and
// value.
void TFrmGenFormMan::MascaraDocumento(QObject *, TField *Field, QString &Mascara, TStructEDMascara &)
{
    if (!Field)
        return;
    QString valor;
    // A value that cannot be read counts as empty, so the mask is still chosen, by field name and
    // current mask.
    try {
        valor = Field->AsString();
    } catch (const TavirError &) {
        valor.clear();
    }
    Mascara = MascaraDocumento(Field->FieldName(), valor, Mascara);
}

// Info is cleared first, so fields left over from an earlier sender do not survive. A sender that
// is neither a mask or date editor nor a lookup box gets its Tag and nothing more.
void TFrmGenFormMan::GetSenderInfo(QObject *Sender, TSenderInfo &Info)
{
    Info = TSenderInfo();
    if (!Sender)
        return;
    Info.Tag = Sender->property("Tag").toInt();
    TDataSource *fonte = nullptr;
    if (auto *e = qobject_cast<TDBEdit *>(Sender); e && (e->Tipo() == TTipoEditor::mascara || e->Tipo() == TTipoEditor::data)) {
        Info.DataField = e->DataField();
        Info.Field = e->CampoVinculado();
        fonte = e->Fonte();
    } else if (auto *c = qobject_cast<TDBLookupComboBox *>(Sender)) {
        Info.DataField = c->DataField();
        Info.Field = c->CampoVinculado();
        fonte = c->Fonte();
    } else {
        return;
    }
    Info.DataSet = fonte ? fonte->DataSet() : nullptr;
    Info.Owner = Sender->parent();
}

// Returns an empty text once the mask form has been asked for, and the message for the user when
// the catalogue has no entry 126.
QString TFrmGenFormMan::abreFormularioMascara(QObject *Owner)
{
    TConfigForm *cfg = Configuracoes();
    TColecaoForms *catalogo = cfg ? cfg->ColecaoForms() : nullptr;
    TConfigForm *mascara = catalogo ? catalogo->ResgataForm(126) : nullptr;
    if (!mascara)
        return QStringLiteral("Formulario de configuração de mascara não localizado");
    // The mask rows are stored under the table's name: the dataset's without "cds".
    QString tabela = DataSetEditado() ? DataSetEditado()->Name().mid(3).toUpper() : QString();
    // The filter is left on the catalogue entry before AbrirForm, so it is there when the form
    // opens. A dataset named cdsClientes gives TABELA = 'CLIENTES'; mid(3) drops three characters
    // whatever they are, and quotes in the name are doubled to keep the expression whole.
    mascara->TemFiltro = true;
    mascara->Filtros = QStringLiteral("TABELA = '") + tabela.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    catalogo->AbrirForm(126, 0, this, qobject_cast<QWidget *>(Owner));
    return QString();
}

// In a window up to 530 pixels high the two groups alternate: opening one folds the other and
// folding one opens the other. Taller windows let both stay open.
void TFrmGenFormMan::GrpEdicaoExpanded(QToolButton *Sender)
{
    if (height() > 530 || !Sender)
        return;
    QToolButton *outro = Sender == GrpEdicao ? GrpOrdemFiltro : Sender == GrpOrdemFiltro ? GrpEdicao : nullptr;
    if (outro)
        outro->setChecked(!Sender->isChecked());
}

// Turns the main window's data area into this form's rectangle. An 800 by 600 area with status
// height 20, no menu and a border of 1 gives 797 by 600; a menu of 40 with a caption of 24 raises
// the height to 664.
QRect TFrmGenFormMan::limitesNaAreaDeDados(const TAreaFormDados &pArea, int pBorda, int pLegenda)
{
    int altura = pArea.Generico.height() + pArea.AlturaStatus - 20;
    if (pArea.AlturaMenu > 0)
        altura += pArea.AlturaMenu + pLegenda;
    return {pArea.Generico.topLeft(), QSize(pArea.Generico.width() + 2 * pBorda - 5, altura)};
}

// Leaves the geometry alone when no area function is set, when it has no answer, or when its
// rectangle is not valid.
void TFrmGenFormMan::posicionaNaAreaDeDados()
{
    if (!AjustaFormDados())
        return;
    const std::optional<TAreaFormDados> area = AjustaFormDados()();
    if (!area || !area->Generico.isValid())
        return;
    const QRect r = limitesNaAreaDeDados(*area, style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this),
                                         style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    // The area sets the size, also below what the controls would ask for (short windows fold a
    // navigation group instead).
    if (layout())
        layout()->setSizeConstraint(QLayout::SetNoConstraint);
    // The minimum must be gone before setGeometry, which would otherwise enlarge a smaller
    // rectangle to it.
    setMinimumSize(0, 0);
    setGeometry(r);
}

// Moving the form from here raises another move event. The comparison with the wanted corner ends
// that chain: the second event finds the form in place. An empty rectangle means the area is not
// known yet, and a form embedded in another widget is not moved.
void TFrmGenFormMan::moveEvent(QMoveEvent *e)
{
    TfrmGenForm::moveEvent(e);
    // The form stays on the main window's work area once that is known.
    const TRetanguloForm r = retanguloFormDados();
    if (r.Right <= r.Left && r.Bottom <= r.Top)
        return;
    if (isWindow() && (x() != r.Left || y() != r.Top))
        move(r.Left, r.Top);
}

} // namespace tavir
