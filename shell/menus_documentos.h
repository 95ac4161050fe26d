#pragma once

#include "shell/menus.h"

#include <functional>

class QWidget;

namespace tavir {

class TDM;
class TItemListaMenu;
class TfrmMsgGravarLancamentos;

//! The steps of the loading menus that open windows of their own; the program's defaults run
//! the windows, tests wrap them to follow the order.
struct TAcoesCargaDocumentos
{
    //! The reclassification window (when the period asks for it); false when it failed.
    std::function<bool(TDM &, QWidget *)> Reclassifica;
    //! Shows the mode dialog modally.
    std::function<void(TfrmMsgGravarLancamentos &)> ExecutaDialogoModo;
    //! The posting window, in the mode set in TFrmGravaBlocoE::MantemEscrita.
    std::function<void(TDM &, QWidget *)> Grava;
    //! The automatic calculations after a posting.
    std::function<void(TDM &)> Calcula;
};

//! The steps in force (the windows unless replaced).
TAcoesCargaDocumentos &acoesCargaDocumentos();
//! The windows themselves.
TAcoesCargaDocumentos acoesCargaDocumentosPadrao();

//! "Carga de documentos" with item review (catalogue entry 266): adds documents, reviews their
//! items, lists and deletes the pending ones, and posts them in the mode the user chooses, asking
//! for the benefit data first when the period is marked with incentive and has none.
class TfrmMenuCarregarDocumentos : public TfrmMenu
{
    Q_OBJECT
public:
    explicit TfrmMenuCarregarDocumentos(QWidget *pPai = nullptr);
    void ExibirItensMenu() override;

protected:
    void itemClicado(TItemListaMenu *pItem) override;
    //! Whether the consultation reclassifies first (not in the menu without item review).
    virtual bool reclassificaAntesDaConsulta() const { return true; }
    //! pCodigoGravar: the menu's own code, that of its "Gravar lançamentos" item.
    TfrmMenuCarregarDocumentos(const QString &pClasse, int pCodigoGravar, QWidget *pPai);

private:
    //! The benefit question; false when the click stops there.
    bool verificaBeneficio(TDM &pDM, TItemListaMenu &pItem, bool pPostagem);
    //! The pending reclassification of both indicators; false when it failed.
    bool reclassifica(TDM &pDM);
    void gravaLancamentos(TDM &pDM);
    TDM *dmDoCatalogo() const;
    int m_codigoGravar;
};

//! "Carga de documentos" without item review (catalogue entry 201).
class TfrmMenuCarregarDocumentosSemProd : public TfrmMenuCarregarDocumentos
{
    Q_OBJECT
public:
    explicit TfrmMenuCarregarDocumentosSemProd(QWidget *pPai = nullptr);

protected:
    bool reclassificaAntesDaConsulta() const override { return false; }
};

//! "GIAF" (catalogue entry 264): the reclassification of one indicator at a time and the posting
//! in overwrite mode without questions; everything else opens its entry.
class TMenuGIAF : public TfrmMenu
{
    Q_OBJECT
public:
    explicit TMenuGIAF(QWidget *pPai = nullptr);
    //! The reclassification group: the first item the sub-apuração, the second the special
    //! indicator.
    void lstvwGrp4Click(TItemListaMenu *pItem);
    //! The posting group.
    void lstvwGrp8Click(TItemListaMenu *pItem);

protected:
    void itemClicado(TItemListaMenu *pItem) override;

private:
    int listaDoItem(const TItemListaMenu *pItem) const;
};

} // namespace tavir
