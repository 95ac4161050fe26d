#pragma once

#include "forms/framework/frm_gen_form.h"

#include <QFrame>
#include <QListWidget>

#include <array>
#include <vector>

class QLabel;

namespace tavir {

class TItemListaMenu;

//! A navigation bar of a menu screen: one titled group holding one list.
class TNavBar : public QFrame
{
    Q_OBJECT
public:
    explicit TNavBar(const QString &pNome, QWidget *pPai = nullptr);
    QLabel *Grupo;
    //! The group's caption.
    QString Caption() const;
    void setCaption(const QString &p);
};

//! A menu list: each item stands for a catalogue entry, its menu code in its state index.
class TListaMenu : public QListWidget
{
    Q_OBJECT
public:
    explicit TListaMenu(const QString &pNome, QWidget *pPai = nullptr);
    ~TListaMenu() override;
    //! Appends an item; -1 for an item without a code.
    TItemListaMenu *adicionaItem(const QString &pCaption, double pCodigo);
    TItemListaMenu *item(int i) const { return m_itens[static_cast<size_t>(i)]; }
    void removeItem(int i);
    void setCaptionItem(int i, const QString &pCaption);
    //! The captions of the items, in order.
    QStringList captions() const;

private:
    std::vector<TItemListaMenu *> m_itens;
};

//! The base of the menu screens: a title and up to twelve titled lists of menu entries, shown
//! inside the main window; a click runs the item's menu code.
class TfrmGenFormMenu : public TfrmGenForm
{
    Q_OBJECT
public:
    explicit TfrmGenFormMenu(QWidget *pPai = nullptr);
    //! Frees the panel too while it is docked elsewhere.
    ~TfrmGenFormMenu() override;

    QWidget *pnlBackground;
    QLabel *lblTitulo;
    QLabel *lblVoltar;
    std::array<QWidget *, 4> Panels{};
    std::array<TNavBar *, 12> NavBars{};
    std::array<TListaMenu *, 12> Listas{};

    //! Adjusts the menu to the open period; run each time the catalogue shows it.
    virtual void ExibirItensMenu();
    //! Hands the selected item of the list to the main window's menu handler.
    void lstvwGrp1Click(TListaMenu *pLista);
    //! "Voltar": takes the menu out of the main window.
    void lblVoltarClick();
    //! Ctrl+Shift+Alt+F11 toggles stay-on-top and says so.
    void alternaSempreVisivel();
    bool SempreVisivel() const noexcept { return m_sempreVisivel; }

    //! Fills list n (1 to 12) with its group caption and items; a screen shows only what it fills.
    void preencheLista(int n, const QString &pGrupo, const std::vector<std::pair<double, QString>> &pItens);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    //! Hands an item to the main window's menu handler.
    virtual void itemClicado(TItemListaMenu *pItem);

private:
    bool m_sempreVisivel = true;
};

} // namespace tavir
