#pragma once

// The placing of the data editors of the entry forms: label and editor pairs in rows of a grid on
// a data page, with the editor's name made of a prefix and its field's name.

#include "platform/ui/editores_dados.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tavir::entrada {

//! The grid of a data page, created on first use above anything the page holds; the editors are
//! the page's own children, as the validation of the lookup lists expects.
inline QGridLayout *grade(QWidget *pPagina)
{
    if (auto *g = pPagina->findChild<QGridLayout *>(QStringLiteral("gradeCampos")))
        return g;
    auto *caixa = pPagina->layout() ? static_cast<QBoxLayout *>(pPagina->layout()) : new QVBoxLayout(pPagina);
    auto *g = new QGridLayout;
    g->setObjectName(QStringLiteral("gradeCampos"));
    // The editor columns share the width; the label columns keep theirs.
    for (int c = 1; c < 8; c += 2)
        g->setColumnStretch(c, 1);
    caixa->insertLayout(0, g);
    return g;
}

//! Where the next pair goes: row and column pair of the grid.
struct TPosicao
{
    int linha = 0, coluna = 0;
};

inline void poe(QWidget *pPagina, const TPosicao &p, const QString &pRotulo, QWidget *pEditor, int pColunas = 1)
{
    QGridLayout *g = grade(pPagina);
    if (!pRotulo.isEmpty()) {
        auto *r = new QLabel(pRotulo, pPagina);
        r->setBuddy(pEditor);
        g->addWidget(r, p.linha, p.coluna * 2);
    }
    g->addWidget(pEditor, p.linha, p.coluna * 2 + 1, 1, pColunas * 2 - 1);
}

inline TDBEdit *editor(QWidget *pPagina, TDataSource *pFonte, const TPosicao &p, const QString &pRotulo, const QString &pNome,
                       const QString &pCampo, TTipoEditor pTipo = TTipoEditor::mascara, int pColunas = 1)
{
    auto *e = new TDBEdit(pTipo, pPagina);
    e->setObjectName(pNome);
    e->vincula(pFonte, pCampo);
    poe(pPagina, p, pRotulo, e, pColunas);
    return e;
}

inline TDBLookupComboBox *lookup(QWidget *pPagina, TDataSource *pFonte, const TPosicao &p, const QString &pRotulo,
                                 const QString &pNome, const QString &pCampo, int pColunas = 1)
{
    auto *c = new TDBLookupComboBox(pPagina);
    c->setObjectName(pNome);
    c->vincula(pFonte, pCampo);
    poe(pPagina, p, pRotulo, c, pColunas);
    return c;
}

//! The place of the child tabs and the observation tab on a data page, below its fields, taking
//! the page's free height (the framework moves the child area into it when the form shows).
inline QWidget *painelFilhos(QWidget *pPagina)
{
    auto *caixa = pPagina->layout() ? static_cast<QBoxLayout *>(pPagina->layout()) : new QVBoxLayout(pPagina);
    auto *pnl = new QWidget(pPagina);
    pnl->setObjectName(QStringLiteral("pnlFilhos"));
    caixa->addWidget(pnl, 1);
    return pnl;
}

//! A read-only display box.
inline QLineEdit *caixa(QWidget *pPagina, const TPosicao &p, const QString &pRotulo, const QString &pNome, int pColunas = 1)
{
    auto *c = new QLineEdit(pPagina);
    c->setObjectName(pNome);
    c->setReadOnly(true);
    poe(pPagina, p, pRotulo, c, pColunas);
    return c;
}

//! One editor of a list: its field and caption.
struct TCampoRotulo
{
    const char *campo;
    const char *rotulo;
};

//! The editors of a list of fields in rows of pColunas pairs from row pLinha, named "dbe" plus
//! the field's name without its table prefix ("T251_NUM_DOC" → "dbeNUM_DOC").
inline QList<TDBEdit *> editores(QWidget *pPagina, TDataSource *pFonte, std::initializer_list<TCampoRotulo> pCampos, int pLinha = 0,
                                 int pColunas = 4)
{
    QList<TDBEdit *> out;
    int i = 0;
    for (const TCampoRotulo &c : pCampos) {
        const QString campo = QLatin1String(c.campo);
        const QString nome = QStringLiteral("dbe") + campo.mid(campo.indexOf(QLatin1Char('_')) + 1);
        out << editor(pPagina, pFonte, TPosicao{pLinha + i / pColunas, i % pColunas}, QString::fromUtf8(c.rotulo), nome, campo);
        ++i;
    }
    return out;
}

} // namespace tavir::entrada
