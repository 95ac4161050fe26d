#pragma once

#include "forms/framework/frm_gen_form_menu.h"

namespace tavir {

class TColecaoForms;
class TDadosMovimento;
class TDM;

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
    //! The entry and exit screens: the incentive variants of the NF forms when IND_QAF is 2.
    void adaptaLancamentos(TDM &pDM, int pMovimento);
    //! The information screen: the incentive list by IND_QAF and the profile's benefit, the
    //! Simples Nacional group by the obligation, only the benefits when the content is not "0".
    void adaptaInformacoesEconomicas(TDM &pDM, const TDadosMovimento &pMov);
    //! Fills list n again from the screen's contents.
    void recarregaLista(int pNumero);
    QString m_classe;
    bool m_primeiraPintura = true;
};

//! The class names of the menu screens.
QStringList classesMenus();
//! Makes every menu screen available to the catalogue.
void registraMenus(TColecaoForms &pColecao);

} // namespace tavir
