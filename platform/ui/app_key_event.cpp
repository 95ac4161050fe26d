#include "platform/ui/app_key_event.h"

#include "platform/dataset/data_set_table_model.h"
#include "platform/ui/editores_dados.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>

namespace tavir {

namespace {

TAppKeyEvent *g_instancia = nullptr;

bool ehMemo(const QWidget *w)
{
    return qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w);
}

// The line editor inside a combo box: the combo handles its keys.
bool ehEditorDeCombo(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) && qobject_cast<const QComboBox *>(w->parentWidget());
}

bool sobreModeloDeDados(const QAbstractItemModel *m)
{
    while (m) {
        if (qobject_cast<const TDataSetTableModel *>(m))
            return true;
        auto *p = qobject_cast<const QAbstractProxyModel *>(m);
        m = p ? p->sourceModel() : nullptr;
    }
    return false;
}

// The grid a widget is or edits a cell of (a cell editor sits on the grid's viewport).
QTableView *gradeDe(QWidget *w)
{
    for (int i = 0; w && i < 3; ++i, w = w->parentWidget())
        if (auto *g = qobject_cast<QTableView *>(w))
            return g;
    return nullptr;
}

// A data grid: an editable grid over a dataset. A read-only grid (the search and critique lists)
// keeps Enter and the arrows for itself, like the item views.
QTableView *gradeDeDados(QWidget *w)
{
    QTableView *g = gradeDe(w);
    return g && g->editTriggers() != QAbstractItemView::NoEditTriggers && sobreModeloDeDados(g->model()) ? g : nullptr;
}

// The standard dialogs (files, printing) keep their own keys.
bool ehDialogoPadrao(const QWidget *janela)
{
    return janela->inherits("QFileDialog") || janela->inherits("QAbstractPrintDialog") ||
           janela->inherits("QPageSetupDialog");
}

// The next or previous widget of the window's tab order that takes the focus, wrapping around.
void moveFoco(QWidget *pFoco, bool pProximo)
{
    QWidget *janela = pFoco->window();
    QWidget *w = pFoco;
    for (;;) {
        w = pProximo ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == pFoco)
            return;
        if (w->window() == janela && !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() &&
            w->isEnabled()) {
            w->setFocus(pProximo ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

// The next (or previous) visible column of the grid's current row; false at the edge.
bool moveColuna(QTableView *g, bool pProximo, bool pCircular)
{
    QAbstractItemModel *m = g->model();
    if (!m || m->columnCount() == 0)
        return false;
    QModelIndex atual = g->currentIndex();
    const int linha = atual.isValid() ? atual.row() : 0;
    const int n = m->columnCount();
    int c = atual.isValid() ? atual.column() : (pProximo ? -1 : n);
    for (int passo = 0; passo < n; ++passo) {
        c += pProximo ? 1 : -1;
        if (c >= n || c < 0) {
            if (!pCircular)
                return false;
            c = c >= n ? 0 : n - 1;
        }
        if (!g->isColumnHidden(c)) {
            g->setCurrentIndex(m->index(linha, c));
            return true;
        }
    }
    return false;
}

} // namespace

TAppKeyEvent::TAppKeyEvent(QObject *AOwner) : QObject(AOwner)
{
    m_anterior = g_instancia;
    g_instancia = this;
    QPointer<TAppKeyEvent> eu(this);
    OnMessage = TAplicacao::setOnMessage([eu](QObject *r, QEvent *e, bool &h) {
        if (!eu)
            return;
        if (eu->OnMessage)
            eu->OnMessage(r, e, h);
        if (!h)
            eu->KeyMessage(r, e, h);
    });
}

TAppKeyEvent::~TAppKeyEvent()
{
    if (g_instancia != this)
        return;
    g_instancia = m_anterior;
    TAplicacao::setOnMessage(std::move(OnMessage));
}

TAppKeyEvent *TAppKeyEvent::instancia() noexcept
{
    return g_instancia;
}

void TAppKeyEvent::lembra(int pKey, Qt::KeyboardModifiers pSKey, bool pSoComTecla)
{
    if (!pSoComTecla || m_actualKey != 0) {
        m_lastKey = m_actualKey;
        m_lastSKey = m_actualSKey;
    }
    m_actualKey = pKey;
    m_actualSKey = pSKey;
}

void TAppKeyEvent::KeyMessage(QObject *Receiver, QEvent *Event, bool &Handled)
{
    if (!Receiver->isWidgetType())
        return;
    if (Event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton b = static_cast<QMouseEvent *>(Event)->button();
        if (b == Qt::LeftButton || b == Qt::MiddleButton || b == Qt::RightButton)
            lembra(0, {}, true);
        return;
    }
    if (Event->type() != QEvent::KeyPress)
        return;
    auto *k = static_cast<QKeyEvent *>(Event);
    if (k->isAutoRepeat())
        return;
    Qt::KeyboardModifiers s = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    int key = k->key();
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        s |= Qt::ShiftModifier;
    } else if (key == Qt::Key_Enter) {
        key = Qt::Key_Return;
    }
    // Alt combinations are remembered only: they belong to menus and the forms' Alt keys.
    if (s & Qt::AltModifier) {
        lembra(key, s, true);
        return;
    }
    auto *foco = static_cast<QWidget *>(Receiver);
    if (PadDotToComma && (k->modifiers() & Qt::KeypadModifier) && (key == Qt::Key_Period || key == Qt::Key_Comma)) {
        // The pad's decimal key reaches the widget as the comma key.
        lembra(Qt::Key_Comma, s, false);
        QKeyEvent virgula(QEvent::KeyPress, Qt::Key_Comma, k->modifiers() & ~Qt::KeypadModifier, QStringLiteral(","));
        QCoreApplication::sendEvent(foco, &virgula);
        Handled = true;
        return;
    }
    lembra(key, s, false);
    if (Active)
        Handled = aplicaTabela(foco, key, s);
}

bool TAppKeyEvent::aplicaTabela(QWidget *pFoco, int pKey, Qt::KeyboardModifiers pSKey)
{
    if (pKey != Qt::Key_Escape && pKey != Qt::Key_Return && pKey != Qt::Key_Tab && pKey != Qt::Key_Up &&
        pKey != Qt::Key_Down)
        return false;
    // An open popup (a combo's or lookup's list, a menu) takes its keys: Esc closes the list.
    if (QApplication::activePopupWidget())
        return false;
    QWidget *form = pFoco->window();
    if (!form || form->windowType() == Qt::Popup || ehDialogoPadrao(form))
        return false;
    const bool memo = ehMemo(pFoco);

    if (pKey == Qt::Key_Escape) {
        if (auto *lookup = qobject_cast<TDBLookupComboBox *>(pFoco)) {
            const TDataSource *f = lookup->Fonte();
            const bool editando = f && (f->State() == TDataSetState::dsEdit || f->State() == TDataSetState::dsInsert);
            if (editando && lookup->temValor()) {
                lookup->limpa();
                return false;
            }
        }
        if (auto *e = qobject_cast<QLineEdit *>(pFoco); e && !e->inputMask().isEmpty() && e->isModified())
            return false; // the masked editor undoes the changes
        form->close();
        return true;
    }

    if (pKey == Qt::Key_Return || pKey == Qt::Key_Tab) {
        QTableView *grade = gradeDeDados(pFoco);
        if (pSKey == Qt::ControlModifier && !memo) {
            moveFoco(pFoco, true);
            return true;
        }
        if (pSKey == (Qt::ControlModifier | Qt::ShiftModifier) && !memo) {
            moveFoco(pFoco, false);
            return true;
        }
        if (pSKey == Qt::ShiftModifier) {
            if (grade) {
                if (!moveColuna(grade, false, false))
                    moveFoco(grade, false);
                return true;
            }
            if (!memo) {
                moveFoco(pFoco, false);
                return true;
            }
            return false;
        }
        if (pSKey == Qt::NoModifier && pKey == Qt::Key_Return) {
            if (grade) {
                moveColuna(grade, true, true);
                return true;
            }
            const bool excluido = memo || qobject_cast<QAbstractButton *>(pFoco) || qobject_cast<QTreeView *>(pFoco) ||
                                  ehEditorDeCombo(pFoco) || gradeDe(pFoco);
            if (!excluido) {
                moveFoco(pFoco, true);
                return true;
            }
        }
        return false;
    }

    // Up and Down: the lists, grids, combos and memos move inside themselves.
    if (memo || qobject_cast<QAbstractItemView *>(pFoco) || qobject_cast<QComboBox *>(pFoco) ||
        ehEditorDeCombo(pFoco) || gradeDe(pFoco))
        return false;
    moveFoco(pFoco, pKey == Qt::Key_Down);
    return true;
}

} // namespace tavir
