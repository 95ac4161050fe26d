#pragma once

#include <QString>

namespace tavir {

class TBloco;
class TCampoZET;
class TContextoZET;
class TFonteContextoValidacao;
class TRegistroZET;

//! One record line as named fields over a layout context: select a record type by its id, then
//! read or write its fields by name. The values live in the layout's run-time fields.
class TInterfaceRegistro
{
public:
    //! No owner: no context, no record type.
    TInterfaceRegistro();
    //! Over a layout context (not owned).
    explicit TInterfaceRegistro(TContextoZET *AOwner);
    //! Over the context of a validator's current run (not owned); it follows the validator.
    explicit TInterfaceRegistro(TFonteContextoValidacao *AOwner);
    ~TInterfaceRegistro();
    TInterfaceRegistro(const TInterfaceRegistro &) = delete;
    TInterfaceRegistro &operator=(const TInterfaceRegistro &) = delete;

    //! Selects the record type pIDRegistro (none when the layout lacks it); values stay.
    void SetIDRegistroSemLimparValoresCampos(const QString &pIDRegistro);
    //! Id of the selected record type; empty at creation.
    const QString &IdRegistro() const { return fIdRegistro; }
    //! Selects another record type and clears its values (same id: nothing happens).
    void setIdRegistro(const QString &pIdRegistro);
    //! Empties every field of the selected record type; "LIN" gets the record id.
    void Clear();
    //! The field of the selected record type with that name, or nullptr.
    TCampoZET *FieldByName(const QString &pFieldName) const;
    //! The field of record pRegId with that name, or nullptr.
    TCampoZET *FieldByRegIdFieldName(const QString &pRegId, const QString &pFieldName) const;

    //! The selected record type, or nullptr.
    TRegistroZET *RegistroZET() const { return fRegistro; }
    //! Selects pRegistro directly: no look-up, no clearing, the context stays.
    void setRegistroZET(TRegistroZET *pRegistro);
    //! The selected record type's line text; empty without one.
    QString AsString() const;
    //! The block of the selected record type, or nullptr.
    TBloco *Bloco() const;
    //! Lines read of the selected record type; 0 without one.
    qint64 QtdReg() const;
    //! Lines counted through addQtdReg on this interface.
    qint64 QtdRegArq() const { return fQtdRegArq; }
    //! Adds pQtd to the selected record type's line counters and to QtdRegArq.
    void addQtdReg(qint64 pQtd);
    //! The selected record type's rows hang under a parent table; false without one.
    bool EhTabelaFilha() const;
    //! The context in use, or nullptr.
    TContextoZET *ContextoValidacao() const { return fContexto; }

private:
    qint64 fQtdRegArq = 0;
    TContextoZET *fOwnerContexto = nullptr;
    TFonteContextoValidacao *fOwnerValidador = nullptr;
    QString fIdRegistro;
    TContextoZET *fContexto = nullptr;
    TRegistroZET *fRegistro = nullptr;
};

} // namespace tavir
