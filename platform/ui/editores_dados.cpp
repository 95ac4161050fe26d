/*
 * Binds line edits, combo boxes and memos to a dataset field through a TLigacaoCampo.
 * Notifications from the link call the editor's mostra, which copies the field into the widget;
 * user changes go back to the field only while the dataset edits or inserts. Both directions can
 * trigger each other, so `m_mostrando` is raised around the widget's own updates and around most
 * writes, and the handlers return early while it is set. The combo box adds a key-to-text list, an
 * optional search and a fallback text for keys its items lack.
 */
#include "platform/ui/editores_dados.h"

#include "platform/ui/mascara_edicao.h"

#include <QCompleter>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QScreen>

namespace tavir {

namespace {
// A null source counts as not editing, so unbound editors never write.
bool editando(const TDataSource *f)
{
    return f && (f->State() == TDataSetState::dsEdit || f->State() == TDataSetState::dsInsert);
}
} // namespace

TField *TLigacaoCampo::Campo() const
{
    // The field is looked up by name on each call instead of being kept, so closing or reopening
    // the dataset leaves no stale pointer here.
    TDataSet *ds = DataSet();
    return (ds && ds->Active() && !DataField.isEmpty()) ? ds->FindField(DataField) : nullptr;
}

TDBEdit::TDBEdit(TTipoEditor pTipo, QWidget *pPai) : QLineEdit(pPai), m_tipo(pTipo)
{
    m_ligacao.OnMostra = [this] { mostra(); };
    // textEdited fires for typing but not for setText, so showing a value does not write it back.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &t) { grava(t); });
}

void TDBEdit::vincula(TDataSource *pFonte, const QString &pCampo)
{
    // The name is set before the source, because a notification during setDataSource already
    // resolves the field by it.
    m_ligacao.DataField = pCampo;
    m_ligacao.setDataSource(pFonte);
    mostra();
}

void TDBEdit::setMascara(const QString &pMascara)
{
    m_mascara = pMascara;
    setInputMask(converteMascara(pMascara).inputMask);
    // The new input mask changes how the text is laid out, so the value is shown again.
    mostra();
}

void TDBEdit::setSignificado(std::function<QString(const QString &)> pSignificado)
{
    m_significado = std::move(pSignificado);
    mostra();
}

void TDBEdit::mostra()
{
    if (m_mostrando)
        return;
    m_mostrando = true;
    TField *f = m_ligacao.Campo();
    // While editing, the plain text is shown so that it can be typed over; otherwise the formatted
    // one.
    QString t = f ? (editando(Fonte()) ? f->Text() : f->DisplayText()) : QString();
    // The meaning replaces the code only where the user cannot type; otherwise the meaning would
    // be edited and stored as if it were the code.
    if (m_significado && (isReadOnly() || !editando(Fonte())) && !t.trimmed().isEmpty())
        if (const QString s = m_significado(t.trimmed()); !s.isEmpty())
            t = s;
    // Rewriting would move the cursor, so a focused editor whose unmasked text already equals the
    // field's is left alone. New text also ends the current undo point.
    if (text() != t && !(hasFocus() && editando(Fonte()) && valorDaMascara(m_mascara, text()) == t)) {
        setText(t);
        m_temOriginal = false;
    }
    m_mostrando = false;
}

void TDBEdit::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && !m_mascara.isEmpty() && isModified()) {
        if (m_temOriginal) {
            // Raised so that neither the restored text nor the field's notification starts another
            // refresh halfway through.
            m_mostrando = true;
            setText(m_textoOriginal);
            if (TField *f = m_ligacao.Campo(); f && editando(Fonte())) {
                try {
                    f->setValue(m_valorOriginal);
                } catch (...) {
                }
            }
            m_mostrando = false;
            m_temOriginal = false;
        }
        // Clears the flag even when no original was kept; a second Esc then takes the normal route
        // to QLineEdit.
        setModified(false);
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TDBEdit::grava(const QString &pTexto)
{
    TField *f = m_ligacao.Campo();
    if (!f || !editando(Fonte()) || m_mostrando)
        return;
    // Taken before the first write alone, so Esc goes back past all later keystrokes, not just the
    // last one.
    if (!m_temOriginal) {
        m_textoOriginal = f->Text();
        m_valorOriginal = f->Value();
        m_temOriginal = true;
    }
    // The field's own change notification would call mostra and reformat the text under the
    // cursor.
    m_mostrando = true;
    try {
        f->setText(valorDaMascara(m_mascara, pTexto));
    } catch (...) {
        // A refused value stays in the editor; the field keeps its last accepted value.
    }
    m_mostrando = false;
}

TDBLookupComboBox::TDBLookupComboBox(QWidget *pPai) : QComboBox(pPai)
{
    // The list's longest meaning does not set the page's width: the box takes the room its row
    // gives it, and its open list is as wide as its items.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(kCaracteresMinimos);
    m_ligacao.OnMostra = [this] { mostra(); };
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
        // Changes made by mostra or by refilling the items are not the user's choice and must not
        // reach the field.
        if (m_mostrando)
            return;
        TField *f = m_ligacao.Campo();
        if (f && editando(Fonte())) {
            try {
                f->setValue(FbValue(currentData().toString()));
            } catch (...) {
            }
        }
        emit valorAlterado(valor());
    });
    // activated comes from user action alone, unlike currentIndexChanged, which also follows the
    // row shown.
    connect(this, &QComboBox::activated, this, [this](int) { emit escolhido(); });
}

void TDBLookupComboBox::vincula(TDataSource *pFonte, const QString &pCampo)
{
    m_ligacao.DataField = pCampo;
    m_ligacao.setDataSource(pFonte);
    mostra();
}

void TDBLookupComboBox::setLista(TDataSet *pLista, const QString &pCampoChave, const QString &pCampoExibido)
{
    m_lista = pLista;
    m_campoChave = pCampoChave;
    m_campoExibido = pCampoExibido;
    m_todos.reset();
    // Inserting into an empty combo box can make the first item current; without the guard, that
    // key would be written to the field.
    m_mostrando = true;
    clear();
    if (pLista && pLista->Active()) {
        const TField &k = pLista->FieldByName(pCampoChave);
        const TField &d = pLista->FieldByName(pCampoExibido);
        for (int r = 0; r < pLista->viewRowCount(); ++r)
            addItem(pLista->displayTextAt(r, d), pLista->textAt(r, k));
    }
    m_mostrando = false;
    mostra();
}

void TDBLookupComboBox::setItens(const QList<QPair<QString, QString>> &pItens)
{
    // With no list behind the items, textoForaDoFiltro has nothing to consult and returns empty.
    m_lista = nullptr;
    m_todos.reset();
    m_mostrando = true;
    clear();
    for (const auto &[texto, chave] : pItens)
        addItem(texto, chave);
    m_mostrando = false;
    mostra();
}

void TDBLookupComboBox::setBusca(bool pBusca)
{
    // Repeating the setup would add a second completer and a second set of connections.
    if (pBusca == isEditable())
        return;
    m_mostrando = true;
    setEditable(pBusca);
    m_mostrando = false;
    if (!pBusca) {
        mostra();
        return;
    }
    // By default, Enter in an editable combo box adds the typed text as a new item, one without a
    // key.
    setInsertPolicy(QComboBox::NoInsert);
    auto *c = new QCompleter(model(), this);
    c->setCompletionColumn(modelColumn());
    c->setCaseSensitivity(Qt::CaseInsensitive);
    c->setFilterMode(Qt::MatchContains);
    c->setCompletionMode(QCompleter::PopupCompletion);
    setCompleter(c);
    // A text chosen in the search list picks its item.
    connect(c, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &t) {
        if (const int i = findText(t, Qt::MatchFixedString); i >= 0) {
            setCurrentIndex(i);
            emit escolhido();
        }
    });
    // The line edit exists only after setEditable(true), and is destroyed with this connection
    // when the search is turned off.
    connect(lineEdit(), &QLineEdit::editingFinished, this, [this] { confirmaTexto(); });
    mostra();
}

void TDBLookupComboBox::confirmaTexto()
{
    if (m_mostrando || !isEditable())
        return;
    const QString t = currentText().trimmed();
    // Empty text counts as no match, so erasing the text brings the row's value back and does not
    // clear the field; limpa does that.
    const int i = t.isEmpty() ? -1 : findText(t, Qt::MatchFixedString);
    if (i >= 0 && i != currentIndex()) {
        setCurrentIndex(i);
        emit escolhido();
        return;
    }
    // Nothing chosen by the text: the row's value again.
    m_mostrando = true;
    const int atual = currentIndex();
    m_mostrando = false;
    if (i < 0) {
        TField *f = m_ligacao.Campo();
        setEditText(atual >= 0 ? itemText(atual) : (f && !f->IsNull() ? f->AsString().trimmed() : QString()));
    }
}

bool TDBLookupComboBox::temValor() const
{
    const TField *f = m_ligacao.Campo();
    // A key missing from the items leaves the index at -1, so the field has to be asked as well.
    return currentIndex() >= 0 || (f && !f->IsNull());
}

void TDBLookupComboBox::limpa()
{
    // If the key had no item, the index is already -1 and no signal fires; the explicit Clear
    // below still empties the field.
    setCurrentIndex(-1);
    if (TField *f = m_ligacao.Campo(); f && editando(Fonte()))
        f->Clear();
}

void TDBLookupComboBox::mostra()
{
    if (m_mostrando)
        return;
    m_mostrando = true;
    TField *f = m_ligacao.Campo();
    const int i = f && !f->IsNull() ? findData(f->AsString()) : -1;
    // The handler stays silent under the guard, so the change is remembered and announced at the
    // end, once the guard is down and listeners may call back in.
    const bool mudou = i != currentIndex();
    setCurrentIndex(i);
    // A key the list does not know shows as it is, never as another item's text.
    QString semItem = i < 0 && f && !f->IsNull() ? f->AsString().trimmed() : QString();
    if (!semItem.isEmpty() && m_foraDaLista) {
        if (const QString t = m_foraDaLista(semItem); !t.isEmpty())
            semItem = t;
    } else if (!semItem.isEmpty()) {
        if (const QString t = textoForaDoFiltro(f->AsString()); !t.isEmpty())
            semItem = t;
    }
    if (isEditable())
        setEditText(i >= 0 ? itemText(i) : semItem);
    else
        setPlaceholderText(semItem);
    // The text shown is whole: the box grows to it, up to the width a page can give.
    const QString mostrado = i >= 0 ? itemText(i) : semItem;
    // The box grows and never shrinks here: text 300 wide asks for 336, text 600 wide stops at 560
    // and gets the tip below.
    if (!mostrado.isEmpty())
        if (const int precisa = std::min(fontMetrics().horizontalAdvance(mostrado) + 36, kLarguraMaxima); precisa > minimumWidth())
            setMinimumWidth(precisa);
    // A text longer than the widest box reads whole in the box's tip.
    const bool longo = fontMetrics().horizontalAdvance(mostrado) + 36 > kLarguraMaxima;
    // The property marks a tip set by this method, so one given by other code is not erased when
    // the text is short.
    if (longo || property("dicaDoTexto").toBool()) {
        setToolTip(longo ? mostrado : QString());
        setProperty("dicaDoTexto", longo);
    }
    m_mostrando = false;
    if (mudou)
        emit valorAlterado(valor());
}

QString TDBLookupComboBox::textoForaDoFiltro(const QString &pChave)
{
    // An unfiltered list has no row the items lack.
    if (!m_lista || !m_lista->Active() || !m_lista->Filtered())
        return {};
    if (!m_todos) {
        const TField *k = m_lista->FindField(m_campoChave), *d = m_lista->FindField(m_campoExibido);
        // Leaving before the cache is created lets a later call try again.
        if (!k || !d)
            return {};
        m_todos.emplace();
        // Every row, whatever the list shows now; the list is left as it was.
        const int linha = m_lista->RecNo();
        // Notifications are held back while the filter is off, as the list may feed other
        // controls; filter and row are restored before they resume.
        m_lista->DisableControls();
        m_lista->setFiltered(false);
        for (int r = 0; r < m_lista->viewRowCount(); ++r)
            m_todos->insert(m_lista->textAt(r, *k), m_lista->displayTextAt(r, *d));
        m_lista->setFiltered(true);
        if (linha > 0 && linha <= m_lista->RecordCount())
            m_lista->setRecNo(linha);
        m_lista->EnableControls();
    }
    // The exact key is tried first, then the trimmed one, for fields whose text is padded with
    // blanks.
    return m_todos->value(pChave, m_todos->value(pChave.trimmed()));
}

TDBMemo::TDBMemo(QWidget *pPai) : QPlainTextEdit(pPai)
{
    m_ligacao.OnMostra = [this] { mostra(); };
    // textChanged also fires for setPlainText, so here the guard is what separates typing from
    // showing.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        TField *f = m_ligacao.Campo();
        if (m_mostrando || !f || !editando(Fonte()))
            return;
        m_mostrando = true;
        try {
            f->setAsString(toPlainText());
        } catch (...) {
        }
        m_mostrando = false;
    });
}

void TDBMemo::vincula(TDataSource *pFonte, const QString &pCampo)
{
    m_ligacao.DataField = pCampo;
    m_ligacao.setDataSource(pFonte);
    mostra();
}

void TDBMemo::mostra()
{
    if (m_mostrando)
        return;
    m_mostrando = true;
    TField *f = m_ligacao.Campo();
    const QString t = f ? f->AsString() : QString();
    // setPlainText resets the cursor and the undo history, so equal text is left untouched.
    if (toPlainText() != t)
        setPlainText(t);
    m_mostrando = false;
}

} // namespace tavir

namespace tavir {

void TDBLookupComboBox::setTextoForaDaLista(std::function<QString(const QString &)> pTexto)
{
    m_foraDaLista = std::move(pTexto);
    mostra();
}

void TDBLookupComboBox::showPopup()
{
    int largura = 0;
    const QFontMetrics fm = view()->fontMetrics();
    for (int i = 0; i < count(); ++i)
        largura = std::max(largura, fm.horizontalAdvance(itemText(i)));
    // Set before the popup opens, so that it opens at that width; the 40 leaves room beside the
    // text, and the screen's width is the limit.
    view()->setMinimumWidth(std::min(largura + 40, screen() ? screen()->availableGeometry().width() : largura + 40));
    QComboBox::showPopup();
}

} // namespace tavir
