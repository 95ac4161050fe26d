#pragma once

#include <QAction>
#include <QFrame>
#include <QString>
#include <QIcon>
#include <QToolButton>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QVBoxLayout;

namespace tavir {

class TRibbonGrupo;

//! An action that carries a menu code in its Tag.
class TAcao : public QAction
{
    Q_OBJECT
public:
    //! Named pNome (the object name), with its caption ("&" marks the accelerator) and code.
    TAcao(const QString &pNome, const QString &pCaption, double pTag, QObject *pPai);
    //! The menu code; 0 for none.
    double Tag = 0;
};

//! A ribbon button, large (picture above the caption) or small (picture beside it). It carries a
//! menu code in its Tag; its link is its place in a group.
class TRibbonBotao : public QToolButton
{
    Q_OBJECT
public:
    //! Not yet placed in a group; the hint is the caption without "&".
    TRibbonBotao(const QString &pNome, const QString &pCaption, double pTag, bool pGrande, QWidget *pPai = nullptr);

    //! The menu code; 0 for none.
    double Tag = 0;
    //! True for a large button.
    bool Grande() const noexcept { return m_grande; }
    //! The group that shows the button, or null for a button kept off the ribbon.
    TRibbonGrupo *Grupo() const noexcept { return m_grupo; }
    //! Whether the button's link in its group shows (independent of the window being shown).
    bool LinkVisivel() const { return !isHidden(); }
    //! Shows or hides the button's link in its group.
    void setLinkVisivel(bool pVisivel) { setVisible(pVisivel); }
    //! The caption ("&" marks the accelerator).
    QString Caption() const { return text(); }
    //! Sets the caption.
    void setCaption(const QString &pCaption) { setText(pCaption); }
    //! The hint shown as tool tip and status tip.
    QString Hint() const { return toolTip(); }
    //! Sets the hint.
    void setHint(const QString &pHint);
    //! The icon as drawn: at the button's icon size even when the icon has only smaller pictures,
    //! so every button of a row has the same picture size and its caption at the same height.
    QIcon iconeDesenhado() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    friend class TRibbonGrupo;
    bool m_grande;
    mutable qint64 m_chaveIcone = 0;
    mutable QIcon m_iconeDesenhado;
    TRibbonGrupo *m_grupo = nullptr;
};

//! A group of a ribbon tab: its buttons side by side (small buttons three to a column) above its
//! caption.
class TRibbonGrupo : public QFrame
{
    Q_OBJECT
public:
    TRibbonGrupo(const QString &pNome, const QString &pCaption, QWidget *pPai = nullptr);

    //! The group's caption.
    const QString &Caption() const noexcept { return m_caption; }
    //! Places the button at the end of the group (the group becomes its parent).
    TRibbonBotao *adiciona(TRibbonBotao *pBotao);
    //! The buttons in order.
    const std::vector<TRibbonBotao *> &Botoes() const noexcept { return m_botoes; }
    //! True when at least one button's link shows.
    bool algumVisivel() const;
    //! Whether the group shows on its tab.
    bool Visivel() const { return !isHidden(); }

private:
    QString m_caption;
    QHBoxLayout *m_linha;
    QVBoxLayout *m_colunaPequenos = nullptr;
    int m_pequenosNaColuna = 0;
    std::vector<TRibbonBotao *> m_botoes;
};

//! A ribbon tab: its caption, key tip and groups from left to right.
class TRibbonAba : public QWidget
{
    Q_OBJECT
public:
    TRibbonAba(const QString &pNome, const QString &pCaption, const QString &pKeyTip, QWidget *pPai = nullptr);

    const QString &Caption() const noexcept { return m_caption; }
    const QString &KeyTip() const noexcept { return m_keyTip; }
    //! Adds a group at the right end.
    TRibbonGrupo *adicionaGrupo(const QString &pNome, const QString &pCaption);
    //! The groups in order.
    const std::vector<TRibbonGrupo *> &Grupos() const noexcept { return m_grupos; }

private:
    QString m_caption;
    QString m_keyTip;
    QHBoxLayout *m_linha;
    std::vector<TRibbonGrupo *> m_grupos;
};

//! The ribbon: the application-menu button and the tabs in one row, the quick-access toolbar,
//! and the groups of the active tab below. A tab's key tip shows in its tool tip.
class TRibbon : public QWidget
{
    Q_OBJECT
public:
    explicit TRibbon(QWidget *pPai = nullptr);

    //! Adds a tab at the right end.
    TRibbonAba *adicionaAba(const QString &pNome, const QString &pCaption, const QString &pKeyTip);
    //! The tabs in order.
    const std::vector<TRibbonAba *> &Abas() const noexcept { return m_abas; }
    //! The active tab's index, -1 without tabs.
    int AbaAtiva() const;
    //! The active tab, or null.
    TRibbonAba *Aba() const;
    //! Makes the tab active.
    void setAbaAtiva(int pIndice);
    //! The application menu.
    QMenu *MenuAplicacao() const noexcept { return m_menu; }
    //! The quick-access toolbar.
    QToolBar *AcessoRapido() const noexcept { return m_acessoRapido; }
    //! Shows or hides the groups of the tabs (the tab row stays).
    void setGruposVisiveis(bool pVisiveis);
    //! Whether the groups of the tabs show.
    bool GruposVisiveis() const;

signals:
    //! Another tab became the active one.
    void abaMudou(int pIndice);

private:
    QTabBar *m_barraAbas;
    QStackedWidget *m_paginas;
    QToolButton *m_botaoMenu;
    QMenu *m_menu;
    QToolBar *m_acessoRapido;
    std::vector<TRibbonAba *> m_abas;
};

//! An item of a menu screen's list: its caption and the menu code in its state index.
class TItemListaMenu : public QObject
{
    Q_OBJECT
public:
    TItemListaMenu(const QString &pCaption, double pIndiceEstado, QObject *pPai = nullptr);
    QString Caption;
    double IndiceEstado = 0;
};

//! The caption without its accelerator marks ("&&" stays one "&").
QString semAcelerador(const QString &pCaption);

} // namespace tavir
