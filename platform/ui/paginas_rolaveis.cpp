#include "platform/ui/paginas_rolaveis.h"

#include <QAbstractScrollArea>
#include <QLayout>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tavir {

namespace {

const char *const kRolavel = "tavirPaginaRolavel";

//! The widgets the layout places, at any depth of its sub-layouts.
void widgetsDoLayout(const QLayout &pLayout, QList<QWidget *> &pSaida)
{
    for (int i = 0; i < pLayout.count(); ++i) {
        QLayoutItem *item = pLayout.itemAt(i);
        if (QWidget *w = item->widget())
            pSaida.append(w);
        else if (const QLayout *l = item->layout())
            widgetsDoLayout(*l, pSaida);
    }
}

} // namespace

void tornaPaginaRolavel(QWidget &pPagina)
{
    QLayout *layout = pPagina.layout();
    if (!layout || pPagina.property(kRolavel).toBool())
        return;
    QList<QWidget *> colocados;
    widgetsDoLayout(*layout, colocados);
    if (colocados.isEmpty())
        return;
    // A grid or another scrolling view alone on the page scrolls by itself.
    if (colocados.size() == 1 && qobject_cast<QAbstractScrollArea *>(colocados.front()))
        return;
    for (QObject *o : pPagina.children())
        if (auto *w = qobject_cast<QWidget *>(o); w && !w->isWindow() && !colocados.contains(w))
            return;
    pPagina.setProperty(kRolavel, true);
    // The widgets keep their visibility across the move (a move hides a shown widget).
    QList<QWidget *> ocultos;
    for (QWidget *w : colocados)
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            ocultos.append(w);
    auto *conteudo = new QWidget;
    conteudo->setObjectName(pPagina.objectName() + QStringLiteral("_conteudo"));
    // The page's layout and the widgets it places move to the scrolled content.
    conteudo->setLayout(layout);
    auto *rolagem = new QScrollArea(&pPagina);
    rolagem->setObjectName(pPagina.objectName() + QStringLiteral("_rolagem"));
    rolagem->setFrameShape(QFrame::NoFrame);
    rolagem->setWidgetResizable(true);
    rolagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    rolagem->setWidget(conteudo);
    auto *novo = new QVBoxLayout(&pPagina);
    novo->setContentsMargins(0, 0, 0, 0);
    novo->addWidget(rolagem);
    for (QWidget *w : colocados)
        w->setVisible(!ocultos.contains(w));
    conteudo->show();
    rolagem->show();
}

QWidget &conteudoDaPagina(QWidget &pPagina)
{
    if (pPagina.property(kRolavel).toBool())
        if (auto *r = pPagina.findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly); r && r->widget())
            return *r->widget();
    return pPagina;
}

void tornaPaginasRolaveis(QTabWidget &pAbas)
{
    for (int i = 0; i < pAbas.count(); ++i)
        if (QWidget *p = pAbas.widget(i))
            tornaPaginaRolavel(*p);
}

} // namespace tavir
