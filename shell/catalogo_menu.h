#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QObject;
class QWidget;

namespace tavir {

//! One entry of the menu catalogue: a menu code and what its form needs.
struct TEntradaMenu
{
    //! The menu code (a child entry carries a fraction).
    double IDFormulario = 0;
    //! The title, as registered.
    QString TituloForm;
    //! The record ids the form edits; the first one decides obligations and profiles.
    QStringList TiposRegistro;
    //! The obligations that admit the entry, one letter each; "*" admits every obligation.
    QString Obrigatoriedades;
    //! The taxpayer profiles of the entry (names of the profile members).
    QStringList Perfil;
    //! False for an entry that opens without an open period.
    bool ExigeMovimentoAberto = true;

    //! True when the obligation letter (or "*") is in Obrigatoriedades.
    bool admite(QChar pObrigatoriedade) const { return Obrigatoriedades.contains(pObrigatoriedade); }
};

//! The catalogue of menu entries the main window dispatches to. It registers the entries of the
//! window's buttons and actions; an entry whose form does not exist yet opens the "Tela em
//! construção" placeholder.
class TCatalogoMenu
{
public:
    virtual ~TCatalogoMenu();

    //! Called for each entry as it is registered; the later values of the registration stand.
    std::function<void(TCatalogoMenu &, TEntradaMenu &)> OnAddForm;

    //! Registers the entries of the main window's buttons, actions and redirects.
    void registraEntradas();
    //! Registers one entry (runs OnAddForm) and answers it.
    TEntradaMenu &adiciona(const TEntradaMenu &pEntrada);
    //! The entry of that code, or null.
    const TEntradaMenu *entrada(double pId) const;
    //! The entries in registration order.
    const std::vector<TEntradaMenu> &Entradas() const noexcept { return m_entradas; }

    //! Opens the form of entry NumItem with the auxiliary code NumItemAux; a code without an entry
    //! opens nothing.
    virtual void AbrirForm(double NumItem, double NumItemAux, QObject *Sender, QWidget *Owner);
    //! Drops the form of entry NumItem, so the next opening creates it anew.
    virtual void DestroiFormulario(double NumItem);

    //! The ids admitted by the open period's profile; emptied when the period closes.
    QStringList IdsFormulariosPerfil;

protected:
    //! Shows a form modally; answers its result.
    virtual int executa(QWidget &pForm);

private:
    std::vector<TEntradaMenu> m_entradas;
};

} // namespace tavir
