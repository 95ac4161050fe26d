#pragma once

#include "platform/errors/errors.h"
#include "platform/firebird/fb_value.h"
#include "platform/format/date_time.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace tavir {

//! The four kinds a record object keeps its values in.
enum class TTipoAtributo : quint8 {
    Texto,   //!< layout "C"
    Inteiro, //!< layout "N" without decimals (32 bits)
    Inteiro64, //!< layout "N" without decimals and more than 9 digits
    Real,    //!< layout "N" with decimals (long double: the 18 digits a column holds)
    Data,    //!< layout "D": days since 30/12/1899
};

//! A record class that does not agree with its layout or its dataset (a field of another kind, a
//! field the layout lacks): a fault of the program, never of the data.
class ERegistroMalDefinido : public TavirError
{
public:
    using TavirError::TavirError;
};

//! A typed reference to one value field of a record object; it does not own the field.
class TReferenciaAtributo
{
public:
    //! No field.
    TReferenciaAtributo() = default;
    static TReferenciaAtributo texto(QString *campo) { return {TTipoAtributo::Texto, campo}; }
    static TReferenciaAtributo inteiro(int *campo) { return {TTipoAtributo::Inteiro, campo}; }
    static TReferenciaAtributo inteiro64(qint64 *campo) { return {TTipoAtributo::Inteiro64, campo}; }
    static TReferenciaAtributo real(long double *campo) { return {TTipoAtributo::Real, campo}; }
    static TReferenciaAtributo data(format::TDateTime *campo) { return {TTipoAtributo::Data, campo}; }

    //! The field's kind.
    TTipoAtributo tipo() const noexcept { return m_tipo; }
    //! True when no field is referenced.
    bool vazia() const noexcept { return m_endereco == nullptr; }

    // Each accessor raises ERegistroMalDefinido when the field is of another kind (or absent).
    QString Texto() const;
    void setTexto(const QString &valor) const;
    int Inteiro() const;
    void setInteiro(int valor) const;
    qint64 Inteiro64() const;
    void setInteiro64(qint64 valor) const;
    long double Real() const;
    void setReal(long double valor) const;
    format::TDateTime Data() const;
    void setData(format::TDateTime valor) const;

private:
    TReferenciaAtributo(TTipoAtributo tipo, void *endereco) : m_tipo(tipo), m_endereco(endereco) {}
    void *campo(TTipoAtributo tipo) const;

    TTipoAtributo m_tipo = TTipoAtributo::Texto;
    void *m_endereco = nullptr;
};

//! One entry of a field map: the layout field, the column (also the dataset field and the SQL
//! parameter), the object field, whether the source held no value, and a default.
class TCampoClasseZet
{
public:
    //! Empty names, no field, IsNull true.
    TCampoClasseZet() = default;
    TCampoClasseZet(const QString &nome, TReferenciaAtributo endAtrib, const FbValue &pValorPadrao, bool ehNulo,
                    const QString &nomeCompl);

    //! The layout field name ("COD_INF_OBS").
    const QString &NomeCampo() const noexcept { return FNomeCampo; }
    void setNomeCampo(const QString &v) { FNomeCampo = v; }
    //! The column, dataset field and parameter name ("T116_COD_INF_OBS").
    const QString &NomeCampoDS() const noexcept { return FNomeCampoDS; }
    void setNomeCampoDS(const QString &v) { FNomeCampoDS = v; }
    //! The source held no value for the field when the map was built.
    bool IsNull() const noexcept { return FIsNull; }
    void setIsNull(bool v) noexcept { FIsNull = v; }
    //! The object field that holds the value.
    const TReferenciaAtributo &EnderecoAtributo() const noexcept { return FEnderecoAtributo; }
    void setEnderecoAtributo(TReferenciaAtributo v) noexcept { FEnderecoAtributo = v; }
    //! The default; an empty text means none.
    const FbValue &ValorPadrao() const noexcept { return FValorPadrao; }
    void setValorPadrao(const FbValue &v) { FValorPadrao = v; }
    //! The default as text (empty: no default).
    QString textoValorPadrao() const { return FValorPadrao.toText(); }
    //! A control column of the database: a line whose record lacks the field skips the entry.
    bool SoBanco() const noexcept { return FSoBanco; }
    void setSoBanco(bool v) noexcept { FSoBanco = v; }

private:
    QString FNomeCampo;
    QString FNomeCampoDS;
    bool FIsNull = true;
    TReferenciaAtributo FEnderecoAtributo;
    FbValue FValorPadrao{QString()};
    bool FSoBanco = false;
};

//! A field map: its entries in the order columns are listed and values moved; owns them.
class TColecaoCampos
{
public:
    TColecaoCampos() = default;
    TColecaoCampos(const TColecaoCampos &) = delete;
    TColecaoCampos &operator=(const TColecaoCampos &) = delete;

    //! Number of entries.
    int Count() const noexcept { return int(FCampos.size()); }
    //! Room for that many entries, held in one block; entries stay where they are while no more
    //! than that are added.
    void reserve(int n) { FCampos.reserve(size_t(n)); }
    //! The entry at Index, or nullptr outside the map; it stays valid until the map grows beyond
    //! what was reserved.
    TCampoClasseZet *getCampo(int Index) const;
    //! Appends an entry made by the caller; returns its position.
    int Add(std::unique_ptr<TCampoClasseZet> Item);
    //! Appends an entry without default; returns its position.
    int Add(const QString &Nome, const QString &NomeCompl, TReferenciaAtributo EndAtrib, bool isNull);
    //! Appends an entry with a default; returns its position.
    int Add(const QString &Nome, const QString &NomeCompl, TReferenciaAtributo EndAtrib, const FbValue &pValorPadrao,
            bool isNull);
    //! The first entry whose layout or column name equals Nome ignoring case, or nullptr.
    TCampoClasseZet *FieldByName(QStringView Nome) const;

private:
    std::vector<TCampoClasseZet> FCampos;
};

} // namespace tavir
