#pragma once

#include "forms/framework/frm_gen_form_menu.h"

namespace tavir {

class TColecaoForms;

//! A menu screen filled from its contents by class name; the few screens that follow the open
//! period adapt their texts each time they show.
class TfrmMenu : public TfrmGenFormMenu
{
    Q_OBJECT
public:
    explicit TfrmMenu(const QString &pClasse, QWidget *pPai = nullptr);
    const QString &Classe() const noexcept { return m_classe; }
    void ExibirItensMenu() override;

protected:
    void paintEvent(QPaintEvent *e) override;
    //! "Configurar Proxy" of the application settings screen opens the proxy dialog; every other
    //! item goes to the main window.
    void itemClicado(TItemListaMenu *pItem) override;

private:
    void adaptaAoPeriodo();
    QString m_classe;
    bool m_primeiraPintura = true;
};

//! The class names of the menu screens.
QStringList classesMenus();
//! Makes every menu screen available to the catalogue.
void registraMenus(TColecaoForms &pColecao);

} // namespace tavir
