#pragma once

#include "rules/file_csv.h"

namespace tavir {

class TValidadorZET;

//! Reader of an already validated file: the record id selects the record type and fires the
//! validator's OnAntesCarregarCamposRegistro; the other fields go to the run-time fields. An id
//! not in the layout, or a field beyond the record's fields, makes the read of the line fail.
class TFileTextCSVContexto : public TFileTextCSV
{
public:
    TFileTextCSVContexto(const QString &pFileName, QChar pSeparator, int pMaxFields, TValidadorZET *pValidador);
    ~TFileTextCSVContexto() override;

    //! The validator of the run; nullptr once the reader is being discarded.
    TValidadorZET *Validador() const { return fValidador; }
    //! Field 1 from the field array; fields 2 and up from the current record type.
    QString getFieldValue(int pIndex) const override;

protected:
    void idRegistroLido(const QString &pIdRegistro) override;
    void armazenaCampo(int pPos, const char *pBegin, qsizetype pLen) override;
    QString valorCampoLinha(int pPos) const override;
    void pontoAcompanhamento() override;

private:
    TValidadorZET *fValidador;
};

//! Reader of a file being validated: the record id goes to the validator's checks while the line
//! is split; the other fields go straight from the buffer into the run-time fields (a field
//! beyond the record's fields is dropped).
class TFileTextCSVContextoEx : public TFileTextCSV
{
public:
    TFileTextCSVContextoEx(const QString &pFileName, QChar pSeparator, int pMaxFields, TValidadorZET *pValidador);
    ~TFileTextCSVContextoEx() override;

    //! The validator of the run; nullptr once the reader is being discarded.
    TValidadorZET *Validador() const { return fValidador; }
    //! Field 1 from the field array; fields 2 and up from the current record type.
    QString getFieldValue(int pIndex) const override;

protected:
    void idRegistroLido(const QString &pIdRegistro) override;
    void armazenaCampo(int pPos, const char *pBegin, qsizetype pLen) override;
    QString valorCampoLinha(int pPos) const override;
    void pontoAcompanhamento() override;

private:
    TValidadorZET *fValidador;
};

//! Reader of a list being validated, as TFileTextCSVContextoEx.
class TFileStringsCSVContextoEx : public TFileStringsCSV
{
public:
    TFileStringsCSVContextoEx(const QStringList &pLista, QChar pSeparator, int pMaxFields,
                              TValidadorZET *pValidador);
    ~TFileStringsCSVContextoEx() override;

    //! The validator of the run; nullptr once the reader is being discarded.
    TValidadorZET *Validador() const { return fValidador; }
    //! Field 1 from the field array; fields 2 and up from the current record type.
    QString getFieldValue(int pIndex) const override;

protected:
    void idRegistroLido(const QString &pIdRegistro) override;
    void armazenaCampo(int pPos, const QChar *pBegin, qsizetype pLen) override;
    void pontoAcompanhamento() override;

private:
    TValidadorZET *fValidador;
};

} // namespace tavir
