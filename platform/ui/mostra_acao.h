#pragma once

#include <QAction>
#include <QToolButton>

namespace tavir {

//! Shows or hides an action and every tool button that carries it: a button follows its action's
//! text and state, not its visibility.
inline void mostraAcao(QAction *pAcao, bool pVisivel)
{
    pAcao->setVisible(pVisivel);
    for (QObject *o : pAcao->associatedObjects())
        if (auto *b = qobject_cast<QToolButton *>(o))
            b->setVisible(pVisivel);
}

} // namespace tavir
