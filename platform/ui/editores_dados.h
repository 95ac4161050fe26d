#pragma once

#include "platform/dataset/data_set.h"
#include "platform/ui/editor_campo.h"

#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>
#include <optional>

namespace tavir {

//! What a data-aware editor is, for the rules that treat the kinds differently.
enum class TTipoEditor { texto, mascara, data, botao, lookup, memo };

//! The field link of a data-aware editor: shows the field of the current row and hands typed
//! text to it while the dataset edits or inserts.
class TLigacaoCampo : public TDataLink
{
public:
    //! Shows the value; called when the row or the field changes.
    std::function<void()> OnMostra;
    //! The field name and the field it resolves to (null while closed or unknown).
    QString DataField;
    TField *Campo() const;

private:
    void activeChanged() override { mostra(); }
    void dataSetChanged() override { mostra(); }
    void dataSetScrolled() override { mostra(); }
    void recordChanged(TField *) override { mostra(); }
    void editingChanged() override { mostra(); }
    void mostra()
    {
        if (OnMostra)
            OnMostra();
    }
};

//! A line editor bound to a field: text edit, mask edit, date edit or button edit.
class TDBEdit : public QLineEdit, public TEditorCampo
{
    Q_OBJECT
public:
    TDBEdit(TTipoEditor pTipo, QWidget *pPai = nullptr);
    TTipoEditor Tipo() const noexcept { return m_tipo; }
    //! Binds the editor to a field of the data source's dataset.
    void vincula(TDataSource *pFonte, const QString &pCampo);
    TDataSource *Fonte() const { return m_ligacao.DataSource(); }
    const QString &DataField() const { return m_ligacao.DataField; }
    TField *CampoVinculado() const override { return m_ligacao.Campo(); }
    //! Applies an edit mask of the fields' form ("99.999.999/9999-99;0; "); empty: none.
    void setMascara(const QString &pMascara);
    const QString &Mascara() const noexcept { return m_mascara; }
    //! What a read-only box shows for its field's text (a code's meaning); empty: the text.
    void setSignificado(std::function<QString(const QString &)> pSignificado);

protected:
    //! Esc in a masked editor with changes undoes them: the text and the field go back to what
    //! they were before the first change.
    void keyPressEvent(QKeyEvent *e) override;

private:
    void mostra();
    void grava(const QString &pTexto);
    TTipoEditor m_tipo;
    TLigacaoCampo m_ligacao;
    QString m_mascara;
    std::function<QString(const QString &)> m_significado;
    bool m_mostrando = false;
    //! The text and the field's value before the first change since the value was shown.
    QString m_textoOriginal;
    FbValue m_valorOriginal;
    bool m_temOriginal = false;
};

//! A combo box bound to a field whose items come from a lookup list (key and shown column).
class TDBLookupComboBox : public QComboBox, public TEditorCampo
{
    Q_OBJECT
public:
    explicit TDBLookupComboBox(QWidget *pPai = nullptr);
    void vincula(TDataSource *pFonte, const QString &pCampo);
    //! Fills the items from the visible rows of the list.
    void setLista(TDataSet *pLista, const QString &pCampoChave, const QString &pCampoExibido);
    //! Fills the items with (text shown, key) pairs read elsewhere; the field's key is shown again.
    void setItens(const QList<QPair<QString, QString>> &pItens);
    //! Typing searches the items (any part of their text, case ignored); a text that names no
    //! item is given up when the editor is left. A key without item then shows as it is.
    void setBusca(bool pBusca);
    TDataSource *Fonte() const { return m_ligacao.DataSource(); }
    const QString &DataField() const { return m_ligacao.DataField; }
    TField *CampoVinculado() const override { return m_ligacao.Campo(); }
    TDataSet *Lista() const noexcept { return m_lista; }
    //! The key of the item chosen; null when none.
    QVariant valor() const { return currentIndex() < 0 ? QVariant() : currentData(); }
    //! A key is chosen or the field holds a value.
    bool temValor() const;
    //! Clears the field and the key shown.
    void limpa();
    //! The characters the box keeps room for, whatever its items.
    static constexpr int kCaracteresMinimos = 12;
    //! The widest the box grows to show its text whole.
    static constexpr int kLarguraMaxima = 560;
    //! The open list shows each item whole.
    void showPopup() override;
    //! The text of a key the items do not hold (a list restricted to what may be chosen): the
    //! key with its meaning from a wider list; empty leaves the key as it is. Without it, a key
    //! the list's filter hides reads as the list's own row for it.
    void setTextoForaDaLista(std::function<QString(const QString &)> pTexto);

signals:
    //! The key chosen changed (by the user or by the row shown).
    void valorAlterado(const QVariant &pValor);
    //! The user chose an item (from the list or by typing its text).
    void escolhido();

private:
    void mostra();
    void confirmaTexto();
    //! The text the list gives a key its filter hides now; empty when the list lacks it.
    QString textoForaDoFiltro(const QString &pChave);
    TLigacaoCampo m_ligacao;
    TDataSet *m_lista = nullptr;
    QString m_campoChave, m_campoExibido;
    //! Every row's text by key, read once when a key outside the filtered list is shown.
    std::optional<QHash<QString, QString>> m_todos;
    bool m_mostrando = false;
    std::function<QString(const QString &)> m_foraDaLista;
};

//! A memo bound to a text field.
class TDBMemo : public QPlainTextEdit, public TEditorCampo
{
    Q_OBJECT
public:
    explicit TDBMemo(QWidget *pPai = nullptr);
    void vincula(TDataSource *pFonte, const QString &pCampo);
    TDataSource *Fonte() const { return m_ligacao.DataSource(); }
    const QString &DataField() const { return m_ligacao.DataField; }
    TField *CampoVinculado() const override { return m_ligacao.Campo(); }

private:
    void mostra();
    TLigacaoCampo m_ligacao;
    bool m_mostrando = false;
};

} // namespace tavir
