/*
 * Holds the behaviour the entry forms share, through one TPadraoLancamento per form. Lists are
 * looked up in the form's own views, then in those of forms made earlier, then in the shared
 * combos, and the lookups, code meanings and grid columns all build on that search. Editors write
 * through campo and editando, so a field changes only while the form's dataset is in edit or
 * insert. Participant, nature and period queries are limited to the open period. confirmaApuracao
 * wraps the saving of an assessment in a transaction and puts the form back as typed when a step
 * fails.
 */
#include "forms/entry/padrao_lancamento.h"

#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include "forms/entry/calculos/calculos_documentos.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/framework/colecao_forms.h"
#include "forms/framework/frm_gen_form_man.h"
#include "platform/errors/errors.h"
#include "platform/ui/colunas_calculadas.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/editores_dados.h"
#include "platform/ui/mascara_edicao.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_set_table_model.h"

#include <QHash>
#include <QItemSelectionModel>
#include <QSet>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <memory>
#include <cmath>

namespace tavir {

namespace {

// Runs a function when the Delete key is pressed in the watched widget.
class TTeclaDelete : public QObject
{
public:
    // The watched widget is passed as the parent, so Qt deletes the filter along with it.
    TTeclaDelete(QObject *pDono, std::function<void()> pAcao) : QObject(pDono), m_acao(std::move(pAcao)) {}

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Delete) {
            m_acao();
            // Returning true consumes the key; otherwise the editor would handle the same Delete a
            // second time.
            return true;
        }
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> m_acao;
};

bool emEdicao(const TDataSet *ds)
{
    return ds && ds->Active() && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}

void mostra(QLineEdit *pCaixa, const QString &pTexto, const QString &pMascara = {})
{
    if (!pCaixa)
        return;
    // The mask goes before the text, because a line edit fits its text to the mask in force. An
    // empty mask also removes the one left by the previous participant.
    pCaixa->setInputMask(pMascara.isEmpty() ? QString() : converteMascara(pMascara).inputMask);
    pCaixa->setText(pTexto);
}

const QString kTodasAsClasses = QStringLiteral("mdtNOPICMSCFOPall");

//! A list of operation classes restricted to one side or to services.
bool ehListaDeClasses(const QString &pLista)
{
    return pLista == QLatin1String("mdtNOPICMSCFOPEntradas") || pLista == QLatin1String("mdtNOPICMSCFOPSaidas") ||
           pLista == QLatin1String("mdtNOPISS");
}

} // namespace

namespace {

//! The entry forms alive, in the order they were made: a form opened from another comes after it.
std::vector<const TPadraoLancamento *> &padroesVivos()
{
    // The pointers are not owned: the constructor adds each one and the destructor removes it. The
    // order of making is kept because vista reads it as the stacking of the forms.
    static std::vector<const TPadraoLancamento *> vivos;
    return vivos;
}

} // namespace

TPadraoLancamento::TPadraoLancamento(TFrmGenFormMan &pForm, TDM &pDM, TDMCombos *pCombos)
    : m_form(pForm), m_dm(pDM), m_combos(pCombos)
{
    padroesVivos().push_back(this);
}

TPadraoLancamento::~TPadraoLancamento()
{
    std::vector<const TPadraoLancamento *> &v = padroesVivos();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

TMemData *TPadraoLancamento::vista(const QString &pNome) const
{
    if (auto v = m_vistas.find(pNome); v != m_vistas.end())
        return v->second.get();
    // The forms under this one, the nearest first.
    const std::vector<const TPadraoLancamento *> &vivos = padroesVivos();
    // The reverse iterator made from this object's place starts at the entry just before it. With
    // forms A, B and C alive, C searches its own views, then B's, then A's, while B never sees
    // C's.
    auto eu = std::find(vivos.begin(), vivos.end(), this);
    for (auto i = std::make_reverse_iterator(eu); i != vivos.rend(); ++i)
        if (auto v = (*i)->m_vistas.find(pNome); v != (*i)->m_vistas.end())
            return v->second.get();
    return nullptr;
}

TMemData *TPadraoLancamento::lista(const QString &pNome) const
{
    if (TMemData *v = vista(pNome))
        return v;
    return m_combos ? m_combos->Lista(pNome) : nullptr;
}

void TPadraoLancamento::liberaLista(const QString &pLista, TDBLookupComboBox *pCombo, const QString &pDefinicao) const
{
    if (TMemData *l = lista(pLista); l && m_combos) {
        // The filter is removed before the combo is bound again, so that the binding works on the
        // full list.
        m_combos->RetirarFiltroMDataSet(*l);
        ligaLookup(pCombo, pDefinicao);
    }
}

bool TPadraoLancamento::ligaLookup(TDBLookupComboBox *pCombo, const QString &pDefinicao) const
{
    const TDefinicaoLookup *d = m_combos ? m_combos->LookUp(pDefinicao) : nullptr;
    // The list is resolved on each call, so binding again after registraLista picks up the form's
    // own view instead of the shared list. Without combos, definition, list or combo box the
    // result is false and nothing changes.
    TMemData *l = d ? lista(d->Lista) : nullptr;
    if (!pCombo || !l)
        return false;
    pCombo->setLista(l, d->CampoChave, d->CampoExibido);
    // A class outside the side's list (an exit class on an entry, an ICMS class on a service
    // note) reads with its meaning all the same.
    if (ehListaDeClasses(d->Lista))
        pCombo->setTextoForaDaLista([t = textoDaLista(lista(kTodasAsClasses), QStringLiteral("CODIGOALFA"),
                                                      QStringLiteral("NOP_CODIGODESCRICAO"))](const QString &c) { return t(QVariant(c)); });
    return true;
}

void TPadraoLancamento::registraLista(const QString &pNome)
{
    // An own view is made only when neither this form nor one under it has the name, so a form
    // opened from another works on the same view. In both cases it is registered with
    // m_restricoes.
    if (m_combos && !vista(pNome))
        if (std::unique_ptr<TMemData> v = m_combos->VistaPropria(pNome))
            m_vistas.emplace(pNome, std::move(v));
    m_restricoes.registra(vista(pNome));
}

double TPadraoLancamento::codigoMenu() const
{
    const TConfigForm *cfg = m_form.Configuracoes();
    return cfg ? cfg->IDFormulario : 0;
}

bool TPadraoLancamento::codigo(int pCodigo) const { return codigoMenu() == double(pCodigo); }

bool TPadraoLancamento::codigoFilho(double pCodigo) const { return lancamento::mesmoCodigo(codigoMenu(), pCodigo); }

// Gives null when the dataset is missing or closed or lacks the field, so the result has to be
// tested before use.
TField *TPadraoLancamento::campo(const QString &pNome) const
{
    TDataSet *ds = m_form.DataSetEditado();
    return ds && ds->Active() ? ds->FindField(pNome) : nullptr;
}

QString TPadraoLancamento::texto(const QString &pNome) const
{
    const TField *f = campo(pNome);
    // Null and blank both come back as an empty string; a caller that must tell them apart needs
    // the field itself.
    return f && !f->IsNull() ? f->AsString().trimmed() : QString();
}

bool TPadraoLancamento::editando() const { return emEdicao(m_form.DataSetEditado()); }

void TPadraoLancamento::AtualizarDadosParticipantes(const QString &pCodigo, const TCaixasParticipante &pCaixas)
{
    const QString codigo = pCodigo.trimmed();
    QString nome, cnpj, cpf, ie, uf;
    // "0" counts as no participant, like an empty code. The boxes are still written below, so the
    // previous participant's data does not stay on screen.
    if (!codigo.isEmpty() && codigo != QLatin1String("0")) {
        ++m_consultas;
        trabalho::TComando cmd(m_dm.sqlCon);
        // The open period is part of the key here: the same code may be registered in another
        // period with other data.
        cmd.linhas(QStringLiteral("SELECT T110_NOME, T110_CNPJ, T110_CPF, T110_IE, T110_UF FROM T110_PARTICIPANTE "
                                  "WHERE T110_COD_PART = :COD_PART AND T000_MOVIMENTO = :MOVIMENTO"),
                   {{"COD_PART", FbValue(codigo)}, {"MOVIMENTO", FbValue(m_dm.MovimentoAberto())}}, [&](const TDataSet &ds) {
                       const auto t = [&ds](const char *c) {
                           const TField &f = ds.FieldByName(QLatin1String(c));
                           return f.IsNull() ? QString() : f.AsString().trimmed();
                       };
                       nome = t("T110_NOME");
                       cnpj = t("T110_CNPJ");
                       cpf = t("T110_CPF");
                       ie = t("T110_IE");
                       uf = t("T110_UF");
                   });
    }
    mostra(pCaixas.txtNome, nome);
    mostra(pCaixas.txtCNPJ, cnpj);
    mostra(pCaixas.txtCPF, cpf, cpf.isEmpty() ? QString() : kMascaraCPF);
    // The IE mask applies only to UF "DV" with a number present. With a mask over an empty text
    // the box would show the mask's own separators instead of nothing.
    mostra(pCaixas.txtIE, ie, uf.toUpper() == QLatin1String("DV") && !ie.isEmpty() ? kMascaraIEDV : QString());
    mostra(pCaixas.txtUF, uf);
}

void TPadraoLancamento::AtualizarDescricaoNatureza(const QString &pCodigo, QLineEdit *pCaixa)
{
    const QString codigo = pCodigo.trimmed();
    QString descricao;
    // As with participants, an empty code or "0" skips the query, and a code not found empties the
    // box.
    if (!codigo.isEmpty() && codigo != QLatin1String("0")) {
        ++m_consultas;
        trabalho::TComando cmd(m_dm.sqlCon);
        const FbValue v = cmd.valor(QStringLiteral("SELECT T115_DESCR_NAT FROM T115_NATUREZAOPERACAO "
                                                   "WHERE T115_COD_NAT = :COD_NAT AND T000_MOVIMENTO = :MOVIMENTO"),
                                    {{"COD_NAT", FbValue(codigo)}, {"MOVIMENTO", FbValue(m_dm.MovimentoAberto())}});
        descricao = v.isNull() ? QString() : v.toText().trimmed();
    }
    mostra(pCaixa, descricao);
}

void TPadraoLancamento::AtualizarDescricaoMunicipio(const QString &pCodigo, QLineEdit *pCaixa, const QString &pLista)
{
    QString descricao;
    bool ok = false;
    // The conversion drops leading zeros and spaces, so " 0012" is searched as "12". A text that
    // is not a whole number leaves the description empty.
    const int codigo = pCodigo.trimmed().toInt(&ok);
    // Looked up in every row: a restriction of the list does not hide a stored code.
    if (const TMemData *l = lista(pLista); ok && l)
        if (const std::optional<FbValue> d = l->ProcuraSemFiltro(QStringLiteral("CODMUNICIPIO"), QString::number(codigo), QStringLiteral("DESCRICAO")))
            descricao = d->isNull() ? QString() : d->toText();
    mostra(pCaixa, descricao);
}

void TPadraoLancamento::pintaCaixas(std::initializer_list<QLineEdit *> pCaixas, const QWidget *pModelo)
{
    const QPalette &m = pModelo ? pModelo->palette() : QPalette();
    const QColor fundo = m.color(QPalette::Disabled, QPalette::Base), letra = m.color(QPalette::Disabled, QPalette::Text);
    for (QLineEdit *c : pCaixas) {
        if (!c)
            continue;
        c->setReadOnly(true);
        c->setFocusPolicy(Qt::NoFocus);
        QPalette p = c->palette();
        // The disabled colours go into all three groups, so the box looks the same whether its
        // window is active, inactive or the box is disabled.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            p.setColor(g, QPalette::Base, fundo);
            p.setColor(g, QPalette::Text, letra);
        }
        c->setPalette(p);
    }
}

namespace {

void aplicaColunas(QTableView *pGrade, const QStringList &pCampos)
{
    TDataSetTableModel *m = modeloDoDataSet(pGrade->model());
    if (!m)
        return;
    QHeaderView *h = pGrade->horizontalHeader();
    const int n = pGrade->model()->columnCount();
    // The grid's own columns after the dataset's (computed from a field) stay as they are.
    const int campos = std::min(n, m->columnCount());
    for (int c = 0; c < campos; ++c) {
        const TField *f = m->fieldAt(c);
        // With fields A, B, C, D and the list C, A, the columns B and D are hidden here; the loop
        // below then puts C at position 0 and A at 1.
        pGrade->setColumnHidden(c, !f || !pCampos.contains(f->FieldName(), Qt::CaseInsensitive));
    }
    // A computed column takes its place in the list by the name it gives itself.
    const auto nomeDa = [&](int c) {
        if (c < campos) {
            const TField *f = m->fieldAt(c);
            return f ? f->FieldName() : QString();
        }
        return pGrade->model()->headerData(c, Qt::Horizontal, TModeloColunasCalculadas::NomeRole).toString();
    };
    int destino = 0;
    for (const QString &nome : pCampos)
        for (int c = 0; c < n; ++c) {
            if (nomeDa(c).compare(nome, Qt::CaseInsensitive) == 0) {
                // Only a name that was found advances destino, so an unknown field in the list
                // leaves no gap.
                h->moveSection(h->visualIndex(c), destino++);
                break;
            }
        }
}

} // namespace

void TPadraoLancamento::mostraColunas(QTableView *pGrade, const QStringList &pCampos)
{
    if (!pGrade || !pGrade->model())
        return;
    aplicaColunas(pGrade, pCampos);
    QAbstractItemModel *m = pGrade->model();
    // The lambda copies the list because it outlives this call. A reset or a change of columns can
    // bring back hidden columns or the old order, so the layout is applied again after each one.
    auto reaplica = [pGrade, pCampos] { aplicaColunas(pGrade, pCampos); };
    // The connections belong to this model and end with the grid. A grid given another model needs
    // a new call, and a second call on the same model adds a second set, which runs after the
    // first.
    QObject::connect(m, &QAbstractItemModel::modelReset, pGrade, reaplica);
    QObject::connect(m, &QAbstractItemModel::columnsInserted, pGrade, reaplica);
    QObject::connect(m, &QAbstractItemModel::columnsRemoved, pGrade, reaplica);
    QObject::connect(m, &QAbstractItemModel::layoutChanged, pGrade, reaplica);
}

void TPadraoLancamento::tituloColuna(QTableView *pGrade, const QString &pCampo, const QString &pTitulo)
{
    if (TDataSetTableModel *m = pGrade ? modeloDoDataSet(pGrade->model()) : nullptr)
        m->setFieldCaption(pCampo, pTitulo);
}

namespace {

// A key as the lists keep it: whole numbers without decimals, texts trimmed.
QString chaveDaLista(const QVariant &pValor)
{
    if (!pValor.isValid() || pValor.isNull())
        return {};
    if (pValor.typeId() == QMetaType::Double) {
        const double d = pValor.toDouble();
        // A whole double loses its decimals, so 12.0 gives "12", while 12.5 keeps its text. Below
        // 1e15 a double holds whole numbers exactly and the cast to qint64 cannot overflow. Texts
        // are only trimmed: "012" stays "012".
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
    }
    return pValor.toString().trimmed();
}

} // namespace

std::function<QString(const QVariant &)> TPadraoLancamento::textoDaLista(TMemData *pLista, const QString &pChave, const QString &pExibido)
{
    struct TTextos
    {
        // A plain pointer that is not owned: the list must live as long as any copy of the
        // returned function.
        TMemData *lista;
        QString chave, exibido;
        QHash<QString, QString> textos;
        QSet<QString> faltas;
        bool lida = false;
        void le()
        {
            lida = true;
            if (!lista || !lista->Active())
                return;
            const TField *c = lista->FindField(chave), *e = lista->FindField(exibido);
            if (!c || !e)
                return;
            // Every row, whatever the form that restricts its view of the list shows of it.
            const TFieldType tipo = c->DataType();
            const bool numero = tipo == TFieldType::ftSmallint || tipo == TFieldType::ftInteger || tipo == TFieldType::ftWord ||
                                tipo == TFieldType::ftLargeint || tipo == TFieldType::ftFloat || tipo == TFieldType::ftBCD ||
                                tipo == TFieldType::ftFMTBcd || tipo == TFieldType::ftCurrency;
            for (const auto &[v, d] : lista->ParesSemFiltro(*c, *e)) {
                if (v.isNull())
                    continue;
                const QString texto = v.toText();
                // In a numeric key field a text such as "12.00" goes through a double and is
                // stored as "12", the form a numeric value takes when looked up. When two rows
                // share a key, the later one stays.
                textos.insert(chaveDaLista(numero ? QVariant(texto.toDouble()) : QVariant(texto)), d.toText().trimmed());
            }
        }
    };
    // The state is shared, so every copy of the returned function uses one cache and the list is
    // read for all of them together.
    auto t = std::make_shared<TTextos>(TTextos{pLista, pChave, pExibido, {}, {}});
    return [t](const QVariant &pValor) {
        const QString k = chaveDaLista(pValor);
        // A null or blank value has no meaning to show and never causes the list to be read.
        if (k.isEmpty())
            return QString();
        // The list is read on the first lookup, not when the function is made, so it may be opened
        // in between.
        if (!t->lida)
            t->le();
        auto i = t->textos.constFind(k);
        // A miss may mean the list has changed, so it is read again, but once per key. If code 77
        // is missing, the first lookup reads again and the later ones find 77 in faltas and return
        // an empty text, which keeps painting cheap.
        if (i == t->textos.constEnd() && !t->faltas.contains(k)) {
            t->faltas.insert(k);
            t->textos.clear();
            t->le();
            i = t->textos.constFind(k);
        }
        return i == t->textos.constEnd() ? QString() : *i;
    };
}

void TPadraoLancamento::colunaCalculada(QTableView *pGrade, const QString &pNome, const QString &pTitulo, const QString &pCampo,
                                        std::function<QString(const QVariant &)> pTexto)
{
    if (!pGrade)
        return;
    // The first computed column wraps the grid's dataset model; the following ones are added to
    // the same wrapper.
    auto *calculadas = qobject_cast<TModeloColunasCalculadas *>(pGrade->model());
    if (!calculadas) {
        auto *dados = qobject_cast<TDataSetTableModel *>(pGrade->model());
        if (!dados)
            return;
        // QTableView makes a new selection model in setModel and does not delete the old one, so
        // it is kept here and deleted after the switch. Connections made earlier to the old
        // selection model end with it.
        QItemSelectionModel *antiga = pGrade->selectionModel();
        calculadas = new TModeloColunasCalculadas(dados, pGrade);
        pGrade->setModel(calculadas);
        delete antiga;
    }
    calculadas->adiciona(pNome, pTitulo, pCampo, std::move(pTexto));
}

void TPadraoLancamento::colunasComSignificado(QTableView *pGrade, const QList<TColunaCodigo> &pColunas) const
{
    QStringList campos;
    for (const TColunaCodigo &c : pColunas) {
        // A column without a list shows its field as stored and only gets a title.
        if (c.lista.isEmpty()) {
            tituloColuna(pGrade, c.campo, c.titulo);
            campos << c.campo;
            continue;
        }
        // T386_COD_AJ gives the computed column T386_COD_AJ_SIGNIFICADO. Only that name goes into
        // campos, so the raw code column is hidden.
        const QString nome = c.campo + QStringLiteral("_SIGNIFICADO");
        colunaCalculada(pGrade, nome, c.titulo, c.campo,
                        [texto = textoDaLista(lista(c.lista), c.chave, QStringLiteral("DESCRICAO"))](const QVariant &pValor) {
                            const QString codigo = pValor.isValid() && !pValor.isNull() ? pValor.toString().trimmed() : QString();
                            const QString d = codigo.isEmpty() ? QString() : texto(pValor);
                            // A code without a known description is shown alone, so a stored value
                            // is never hidden by a gap in the list.
                            return d.isEmpty() ? codigo : codigo + QStringLiteral(" - ") + d;
                        });
        campos << nome;
    }
    // This comes last because colunaCalculada may replace the grid's model, and mostraColunas
    // connects to the model it finds.
    mostraColunas(pGrade, campos);
}

const QList<TPadraoLancamento::TColunaCodigo> &TPadraoLancamento::colunasAjustesICMS()
{
    // An entry with an empty list is a plain column. The others name the list and its key column;
    // the order here is the order on screen.
    static const QList<TColunaCodigo> c = {
        {QStringLiteral("T386_UF_AJ"), QStringLiteral("UF"), {}, {}},
        {QStringLiteral("T386_COD_AJ"), QStringLiteral("Ajuste"), QStringLiteral("mdtAjusteApuracaoICMS"), QStringLiteral("CODIGONUMERICO")},
        {QStringLiteral("T386_VL_AJ"), QStringLiteral("Valor"), {}, {}},
        {QStringLiteral("T386_NUM_DA"), QStringLiteral("Núm. DAE"), {}, {}},
        {QStringLiteral("T386_IND_PROC"), QStringLiteral("Origem do processo"), {}, {}},
        {QStringLiteral("T386_NUM_PROC"), QStringLiteral("Processo"), {}, {}},
        {QStringLiteral("T386_DESCR_PROC"), QStringLiteral("Descrição do processo"), {}, {}},
        {QStringLiteral("T386_COD_INF_OBS"), QStringLiteral("Observação"), {}, {}},
        {QStringLiteral("T386_IND_AP"), QStringLiteral("Sub-apuração"), {}, {}},
    };
    return c;
}

const QList<TPadraoLancamento::TColunaCodigo> &TPadraoLancamento::colunasObrigacoesICMS()
{
    static const QList<TColunaCodigo> c = {
        {QStringLiteral("T387_UF_OR"), QStringLiteral("UF"), {}, {}},
        {QStringLiteral("T387_COD_OR"), QStringLiteral("Obrigação"), QStringLiteral("mdtObrigacaoRecolher"), QStringLiteral("CODIGONUMERICO")},
        {QStringLiteral("T387_PER_REF"), QStringLiteral("Período de referência"), {}, {}},
        {QStringLiteral("T387_COD_REC"), QStringLiteral("Código de receita"), QStringLiteral("mdtDVCodigoReceita"), QStringLiteral("CODIGOALFA")},
        {QStringLiteral("T387_VL_ICMS_REC"), QStringLiteral("Valor"), {}, {}},
        {QStringLiteral("T387_DT_VCTO"), QStringLiteral("Vencimento"), {}, {}},
        {QStringLiteral("T387_IND_PROC"), QStringLiteral("Origem do processo"), {}, {}},
        {QStringLiteral("T387_NUM_PROC"), QStringLiteral("Processo"), {}, {}},
        {QStringLiteral("T387_DESCR_PROC"), QStringLiteral("Descrição do processo"), {}, {}},
        {QStringLiteral("T387_COD_INF_OBS"), QStringLiteral("Observação"), {}, {}},
    };
    return c;
}

QString TPadraoLancamento::siglaModelo(const QString &pCodigo) const
{
    const QString codigo = pCodigo.trimmed();
    TMemData *l = lista(QStringLiteral("mdtEspeciesDocumentosFiscaisIcms"));
    if (!l || codigo.isEmpty())
        return codigo;
    if (!l->Active())
        l->abre();
    // Read by position over every row, without moving the list the model's editor follows.
    const TField *alfa = l->FindField(QStringLiteral("CODIGOALFA"));
    const TField *sigla = l->FindField(QStringLiteral("COMPLEMENTO"));
    if (!alfa || !sigla)
        return codigo;
    // The filter is lifted so that a model outside the current restriction is found as well, and
    // put back before returning.
    const bool filtrada = l->Filtered();
    if (filtrada)
        l->setFiltered(false);
    QString t = codigo;
    for (int r = 0; r < l->viewRowCount(); ++r)
        if (l->textAt(r, *alfa).trimmed() == codigo) {
            // A row without an abbreviation leaves the code as the result, the same as a code that
            // is not listed.
            if (const QString s = l->textAt(r, *sigla).trimmed(); !s.isEmpty())
                t = s;
            break;
        }
    if (filtrada)
        l->setFiltered(true);
    return t;
}

std::function<QString(const QString &)> TPadraoLancamento::significado(const QString &pLista, const QString &pChave,
                                                                     const QString &pExibido) const
{
    auto texto = textoDaLista(lista(pLista), pChave, pExibido);
    // A class outside the side's list reads as the list of every class gives it.
    std::function<QString(const QVariant &)> todas;
    if (ehListaDeClasses(pLista))
        todas = textoDaLista(lista(kTodasAsClasses), QStringLiteral("CODIGOALFA"), QStringLiteral("NOP_CODIGODESCRICAO"));
    // The function captures only the lookups, not this object, but the lists they read must still
    // outlive it.
    return [texto, todas](const QString &pCodigo) {
        const QString c = pCodigo.trimmed();
        if (c.isEmpty())
            return c;
        bool numero = false;
        const double d = c.toDouble(&numero);
        // The text is tried first, then its numeric value: "012" is searched as it stands, and
        // only when that fails as 12, which matches the key "12". The list of every class comes
        // last, and the code itself is the answer when nothing matches.
        QString t = texto(QVariant(c));
        if (t.isEmpty() && numero)
            t = texto(QVariant(d));
        if (t.isEmpty() && todas)
            t = todas(QVariant(c));
        return t.isEmpty() ? c : t;
    };
}

QString TPadraoLancamento::participante(const QString &pCodigo, int pQual) const
{
    const QString codigo = pCodigo.trimmed();
    if (codigo.isEmpty())
        return {};
    if (!m_participantesLidos) {
        // Set before the query, so a failed read is not repeated for every cell painted. The whole
        // register of the period is read in one query instead of one for each row of the grid.
        m_participantesLidos = true;
        m_participantes.clear();
        try {
            trabalho::TComando cmd(m_dm.sqlCon);
            cmd.linhas(QStringLiteral("SELECT T110_COD_PART, T110_NOME, T110_CNPJ, T110_IE, T110_UF FROM T110_PARTICIPANTE "
                                      "WHERE T000_MOVIMENTO = :MOVIMENTO"),
                       {{"MOVIMENTO", FbValue(m_dm.MovimentoAberto())}}, [this](const TDataSet &ds) {
                           const auto t = [&ds](const char *c) {
                               const TField &f = ds.FieldByName(QLatin1String(c));
                               return f.IsNull() ? QString() : f.AsString().trimmed();
                           };
                           m_participantes.insert(t("T110_COD_PART"), {t("T110_NOME"), t("T110_CNPJ"), t("T110_IE"), t("T110_UF")});
                       });
        } catch (const TavirError &) {
            // Without the register the columns stay empty.
        }
    }
    // pQual picks from the order inserted above: 0 name, 1 CNPJ, 2 IE, 3 UF. An unknown code gives
    // an empty list and so an empty text.
    return m_participantes.value(codigo).value(pQual);
}

void TPadraoLancamento::colunasPesquisaDocumento(const QString &pCampoModelo, const QStringList &pAntes, const QString &pCampoParticipante,
                                                 const QList<TFrmGenFormMan::TColunaPesquisa> &pDepois)
{
    QList<TFrmGenFormMan::TColunaPesquisa> colunas;
    colunas.append({pCampoModelo, QStringLiteral("Modelo"), [this](const QString &t) { return siglaModelo(t); }});
    for (const QString &c : pAntes)
        colunas.append({c, {}, {}});
    const char *titulos[] = {"Participante", "CNPJ", "IE", "UF"};
    // The four columns read the same participant code; the captured i tells each which part to
    // show.
    for (int i = 0; i < 4; ++i)
        colunas.append({pCampoParticipante, QString::fromUtf8(titulos[i]), [this, i](const QString &t) { return participante(t, i); }});
    colunas.append(pDepois);
    m_form.colunasPesquisa(colunas);
    // A reset means the search rows were loaded again, so the participants are dropped and read
    // anew when next asked for.
    if (QAbstractItemModel *m = m_form.DbgPesquisa ? m_form.DbgPesquisa->model() : nullptr)
        QObject::connect(m, &QAbstractItemModel::modelReset, m_form.DbgPesquisa, [this] { esqueceParticipantes(); });
}

void TPadraoLancamento::AtualizarCOP(TDataSet &pDocumento, TDataSet *pFilhos, const QString &pCampoCOP, const QString &pCampoNatureza,
                                     const QString &pCampoCFOP)
{
    if (!emEdicao(&pDocumento))
        return;
    TField &cop = pDocumento.FieldByName(pCampoCOP);
    TField &natureza = pDocumento.FieldByName(pCampoNatureza);
    // Without child rows there is no CFOP to derive from, so both the operation and the nature are
    // emptied.
    if (!pFilhos || !pFilhos->Active() || pFilhos->IsEmpty()) {
        cop.Clear();
        natureza.Clear();
        return;
    }
    // The first child row in the order the rows were typed (a row inserted before the current
    // one is still a later row).
    pFilhos->First();
    if (const TField *inc = pFilhos->FindField(QStringLiteral("T002_1_INCREMENTO"))) {
        TBookmark primeira = pFilhos->GetBookmark();
        qint64 menor = inc->IsNull() ? 0 : inc->AsLargeInt();
        // With increments 7, 3, 5 the loop keeps 3 and returns to its bookmark. A null increment
        // counts as 0 on the first row and is passed over on the others. The child dataset is left
        // on the chosen row, not on the one it had before.
        for (pFilhos->Next(); !pFilhos->Eof(); pFilhos->Next())
            if (!inc->IsNull() && inc->AsLargeInt() < menor) {
                menor = inc->AsLargeInt();
                primeira = pFilhos->GetBookmark();
            }
        pFilhos->GotoBookmark(primeira);
    }
    const TField &cfop = pFilhos->FieldByName(pCampoCFOP);
    TMemData *cfops = lista(QStringLiteral("mdtCFOP"));
    const std::optional<QString> novo = cfops && !cfop.IsNull() ? lancamento::copDoCFOP(*cfops, cfop.AsString()) : std::nullopt;
    // Read before the field is written, because the comparison below decides whether the nature
    // still belongs to the operation.
    const QString antes = cop.IsNull() ? QString() : cop.AsString();
    if (!novo || novo->trimmed().isEmpty()) {
        // A CFOP the list does not know has no operation: the save then asks for a valid one.
        cop.Clear();
        natureza.Clear();
        return;
    }
    cop.setAsString(*novo);
    // The nature is emptied only when the operation really changed, so saving again with the same
    // CFOP keeps the user's choice.
    if (antes != cop.AsString())
        natureza.Clear();
}

QDate TPadraoLancamento::inicioPeriodo() const
{
    const TContextoAplicacao *ctx = m_dm.ContextoAplicacao();
    // Without an application context the date is a null QDate, which callers can test with
    // isValid.
    return ctx ? ctx->DadosMovimento().Data_Inicial : QDate();
}

std::optional<int> TPadraoLancamento::indPetrPeriodo() const
{
    trabalho::TComando cmd(m_dm.sqlCon);
    const FbValue v = cmd.valor(QStringLiteral("SELECT IND_PETR FROM MOVIMENTO WHERE MOVIMENTO = :MOVIMENTO"),
                                {{"MOVIMENTO", FbValue(m_dm.MovimentoAberto())}});
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    const int n = v.toText().trimmed().toInt(&ok);
    // A null or non-numeric value gives no result, which keeps it apart from a stored 0.
    return ok ? std::optional<int>(n) : std::nullopt;
}

bool TPadraoLancamento::aplicaCFOPDiario(const QDate &pData, const QString &pCampo, const QDate &pPrimeiroDia)
{
    // Tested first, so the daily table is not read again when there is no field to write.
    TField *f = editando() ? campo(pCampo) : nullptr;
    if (!f)
        return false;
    TClientDataSet &diario = m_dm.cdsCFOPDiario;
    try {
        // Closing and opening reads the table afresh. A database error counts as having no daily
        // CFOP: the field keeps its value and the result is false.
        diario.Close();
        diario.Open();
    } catch (const TavirError &) {
        return false;
    }
    const std::optional<int> cfop = lancamento::cfopDiario(diario, pData, lancamento::colunaCFOPDiario(codigoMenu()), pPrimeiroDia);
    if (!cfop)
        return false;
    f->setAsInteger(*cfop);
    return true;
}

bool TPadraoLancamento::calculosAutomaticosOk(const TConfigForm *pConfig)
{
    TColecaoForms *c = pConfig ? pConfig->ColecaoForms() : nullptr;
    // A missing configuration, collection or function means there is nothing to calculate and
    // counts as success; only a calculation that returns false is a failure.
    return !c || !c->ExecutaCalculosAutomaticos || c->ExecutaCalculosAutomaticos();
}

QString TPadraoLancamento::tituloNoCaminho(const QString &pCaminho, const QString &pTela)
{
    const QString caminho = pCaminho.trimmed();
    return caminho.isEmpty() ? pTela : caminho + QStringLiteral(" \\ ") + pTela;
}

void TPadraoLancamento::reabreDepoisDosCalculos(TFrmGenFormManEditOBS &pForm)
{
    // The form's main dataset opens before its children, and datasets still open are left alone,
    // so their current row is kept.
    if (TDataSet *ds = pForm.DataSetEditado(); ds && !ds->Active())
        ds->Open();
    for (TDataSource &f : pForm.Itens.dtsItem)
        if (TDataSet *ds = f.DataSet(); ds && !ds->Active())
            ds->Open();
}

namespace {

//! Reads the dataset's rows again from the database, back on the row of the key.
void releLinhaApuracao(TDataSet &pDs, const QStringList &pChave)
{
    // The key values are copied before Close, since the row is gone afterwards. If a key field is
    // missing the counts differ and Locate is skipped, leaving the dataset where Open put it.
    TVariantArray valores;
    for (const QString &c : pChave)
        if (const TField *f = pDs.FindField(c))
            valores.push_back(f->Value());
    pDs.Close();
    pDs.Open();
    if (!pChave.isEmpty() && valores.size() == size_t(pChave.size()))
        pDs.Locate(pChave.join(QLatin1Char(';')), valores);
}

} // namespace

bool TPadraoLancamento::confirmaApuracao(TDataSet *pPeriodo, const std::function<bool()> &pConfirma)
{
    TSQLConnection &con = m_dm.sqlCon;
    TDataSet *cabecalho = m_form.DataSetEditado();
    // What the header holds as typed, put back when the write is refused after the header went.
    std::vector<std::pair<QString, FbValue>> digitado;
    // Read-only fields are left out, as they could not be written back. The copy has to be made
    // before pConfirma, which may post the header.
    if (emEdicao(cabecalho))
        for (int i = 0; i < cabecalho->FieldCount(); ++i)
            if (!cabecalho->Fields(i).ReadOnly())
                digitado.emplace_back(cabecalho->Fields(i).FieldName(), cabecalho->Fields(i).Value());
    const QStringList chave{QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL")};
    // Only the call that opened the transaction commits it or rolls it back; inside an outer
    // transaction both are left to the caller.
    const bool propria = !con.InTransaction();
    if (propria)
        con.StartTransaction();
    // A refused step: nothing of the write stays, the datasets show the database again and the
    // form stays in edit with what was typed.
    const auto desfaz = [&] {
        // The rollback goes first, so that everything read again below comes from the restored
        // rows.
        if (propria && con.InTransaction())
            con.Rollback();
        TClientDataSet &mov = m_dm.cdsMovimento;
        // An open edit is cancelled before the pending changes, because CancelUpdates deals with
        // rows already posted.
        if (emEdicao(&mov))
            mov.Cancel();
        if (mov.Active() && mov.ChangeCount() > 0)
            mov.CancelUpdates();
        if (TContextoAplicacao *ctx = m_dm.ContextoAplicacao())
            ctx->DadosMovimento().atualizaDados(ctx->DadosMovimento().Movimento);
        // Only a period dataset that has left edit is read again; when its own Post failed it is
        // still in edit and keeps what was typed.
        if (pPeriodo && pPeriodo->Active() && !emEdicao(pPeriodo)) {
            releLinhaApuracao(*pPeriodo, chave);
            if (!pPeriodo->IsEmpty())
                pPeriodo->Edit();
        }
        if (cabecalho && cabecalho->Active() && !emEdicao(cabecalho) && !digitado.empty()) {
            releLinhaApuracao(*cabecalho, chave);
            if (!cabecalho->IsEmpty()) {
                cabecalho->Edit();
                // Only the values that differ from the row read again are written, so untouched
                // fields raise no change.
                for (const auto &[nome, valor] : digitado)
                    if (TField *f = cabecalho->FindField(nome); f && f->Value() != valor)
                        f->setValue(valor);
            }
        }
    };
    try {
        // The rows the header depends on go first: a refusal there leaves the header as typed.
        if (emEdicao(pPeriodo)) {
            pPeriodo->Post();
            // ApplyUpdates(0) tolerates no error and returns the number of errors. A result above
            // zero becomes an exception, so this case ends in the same undo as the others.
            if (auto *cds = dynamic_cast<TClientDataSet *>(pPeriodo); cds && cds->ChangeCount() > 0 && cds->ApplyUpdates(0) > 0)
                throw EDatabaseError(QStringLiteral("Erro na atualização de \"%1\"").arg(pPeriodo->Name()));
        }
        m_dm.DesbloquearGIAF(m_dm.MovimentoAberto(), true);
        // A refusal undoes the write but shows no message here; any explanation has to come from
        // pConfirma itself.
        if (!pConfirma()) {
            desfaz();
            return false;
        }
        if (TContextoAplicacao *ctx = m_dm.ContextoAplicacao())
            ctx->DadosMovimento().setExecutaCalculoAutomatico(QChar(u'S'));
        if (propria)
            con.Commit();
        return true;
    } catch (const EAbort &) {
        // An abort is undone like any other failure, then passed on without a message. Other
        // errors are shown to the user and turned into false.
        desfaz();
        throw;
    } catch (const TavirError &e) {
        desfaz();
        MessageBox(&m_form, QStringLiteral("Erro ao salvar registro de ") + QApplication::applicationDisplayName() + QStringLiteral("! \r\n") + e.message(),
                   tituloPadrao(TIconeMensagem::Erro), TIconeMensagem::Erro, TBotoesMensagem::Ok);
        return false;
    }
}

bool TPadraoLancamento::perguntaSemValoresParciais()
{
    static const QString texto = QStringLiteral(
        "É necessário inserir pelo menos um registro em Valores Parciais antes de salvar.\r Deseja inserir um registro em Valores "
        "Parciais agora?");
    // True means that the user wants to add a row now; the caller has to open that entry, and the
    // save stays refused either way.
    return MessageBox(&m_form, texto, QStringLiteral("Não é possível salvar"), TIconeMensagem::Aviso, TBotoesMensagem::SimNao) ==
           TRespostaMensagem::Sim;
}

bool TPadraoLancamento::escolheChave(double pRegistro, int pTipoOp, const QString &pCampoChave, QString &pValor, QStringList *pFiltro)
{
    TConfigForm *cfg = m_form.Configuracoes();
    TColecaoForms *col = cfg ? cfg->ColecaoForms() : nullptr;
    if (!col)
        return false;
    QVariant valor;
    // pValor is written only after a successful choice, so a cancelled selection leaves the
    // caller's value as it was.
    if (!col->AbrirFormCopiaChave(pRegistro, &m_form, pCampoChave, valor, pTipoOp, pFiltro))
        return false;
    pValor = valor.toString();
    return true;
}

void TPadraoLancamento::ligaSeletor(TDBEdit *pEditor, double pRegistro, int pTipoOp, const QString &pCampoChave,
                                    std::function<QStringList()> pFiltro, std::function<void()> pDepois)
{
    QAction *botao = pEditor->addAction(QIcon(), QLineEdit::TrailingPosition);
    botao->setObjectName(pEditor->objectName() + QStringLiteral("Botao"));
    botao->setText(QStringLiteral("..."));
    QObject::connect(botao, &QAction::triggered, pEditor, [this, pEditor, pRegistro, pTipoOp, pCampoChave, pFiltro, pDepois] {
        // The filter is asked for at each click, so it follows the form's current values. Without
        // a filter function a null pointer is passed, not an empty list.
        QStringList filtro = pFiltro ? pFiltro() : QStringList();
        QString valor;
        if (!escolheChave(pRegistro, pTipoOp, pCampoChave, valor, pFiltro ? &filtro : nullptr))
            return;
        // Outside edit the chosen key is not written, but pDepois still runs, so it must cope with
        // an unchanged field.
        if (TField *f = editando() ? campo(pEditor->DataField()) : nullptr) {
            f->setAsString(valor);
            // Tells ligaChaveDigitada that the value came from the picker, so its next
            // editingFinished leaves the field alone.
            pEditor->setProperty("chaveEscolhida", true);
        }
        if (pDepois)
            pDepois();
    });
}

void TPadraoLancamento::ligaTeclaDelete(TDBEdit *pEditor, std::function<void()> pDepois)
{
    pEditor->installEventFilter(new TTeclaDelete(pEditor, [this, pEditor, pDepois] {
        // The field becomes null rather than an empty text. pDepois runs even when nothing was
        // cleared, so the boxes that depend on the code are refreshed.
        if (TField *f = editando() ? campo(pEditor->DataField()) : nullptr)
            f->Clear();
        if (pDepois)
            pDepois();
    }));
}

void TPadraoLancamento::ligaChaveDigitada(TDBEdit *pEditor)
{
    QObject::connect(pEditor, &QLineEdit::editingFinished, pEditor, [this, pEditor] {
        // The mark is used up by one editingFinished: the first after a pick writes nothing, and
        // the next handles typed text as usual.
        if (pEditor->property("chaveEscolhida").toBool()) {
            pEditor->setProperty("chaveEscolhida", false);
            return;
        }
        TField *f = editando() ? campo(pEditor->DataField()) : nullptr;
        if (!f)
            return;
        const QString t = pEditor->text().trimmed();
        // An emptied editor stores null, and an unchanged text is not written, so simply leaving
        // the field does not mark the row as changed.
        if (t.isEmpty())
            f->Clear();
        else if (f->AsString() != t)
            f->setAsString(t);
    });
}

void devolveGravados(const QList<TDataSet *> &pDesfeitos, const QList<TDataSet *> &pRelidos,
                     const std::function<void(TDataSet &)> &pAposReler)
{
    for (TDataSet *d : pDesfeitos)
        if (auto *c = dynamic_cast<TClientDataSet *>(d); c && c->Active()) {
            // Cancel drops the row still being edited, then CancelUpdates drops the posted changes
            // not yet applied. Datasets that are closed or not client datasets are skipped.
            if (emEdicao(c))
                c->Cancel();
            c->CancelUpdates();
        }
    // The second list is read again only after every dataset of the first has been undone.
    // pAposReler then gets each open dataset after its reload, for example to find its row again.
    for (TDataSet *d : pRelidos)
        if (d && d->Active()) {
            d->Close();
            d->Open();
            if (pAposReler)
                pAposReler(*d);
        }
}

} // namespace tavir
