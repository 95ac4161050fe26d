#pragma once

#include "rules/file_csv.h"

#include <vector>

namespace tavir {

class TValidadorZET;
class TrtCampo;

//! What the three context readers share: the validator of the run, the line's fields 2 and up
//! read from the current record type's run-time fields, and the progress check at each point
//! the reader yields.
template <class Base>
class TLeitorContexto : public Base
{
public:
    template <class Fonte>
    TLeitorContexto(const Fonte &pFonte, QChar pSeparator, int pMaxFields, TValidadorZET *pValidador)
        : Base(pFonte, pSeparator, pMaxFields), fValidador(pValidador)
    {
    }
    ~TLeitorContexto() override { fValidador = nullptr; }

    //! The validator of the run; nullptr once the reader is being discarded.
    TValidadorZET *Validador() const { return fValidador; }
    //! Field 1 from the field array; fields 2 and up from the current record type.
    QString getFieldValue(int pIndex) const override;

protected:
    void pontoAcompanhamento() override;

    TValidadorZET *fValidador;
};

extern template class TLeitorContexto<TFileTextCSV>;
extern template class TLeitorContexto<TFileStringsCSV>;

//! Reader of an already validated file: the record id selects the record type and fires the
//! validator's OnAntesCarregarCamposRegistro; the other fields go to the run-time fields. An id
//! not in the layout, or a field beyond the record's fields, makes the read of the line fail.
class TFileTextCSVContexto : public TLeitorContexto<TFileTextCSV>
{
public:
    using TLeitorContexto::TLeitorContexto;

protected:
    void idRegistroLido(const QString &pIdRegistro) override;
    void armazenaCampo(int pPos, const char *pBegin, qsizetype pLen) override;
    QString valorCampoLinha(int pPos) const override { return getFieldValue(pPos); }
};

//! Reader of a file being validated: the record id goes to the validator's checks while the line
//! is split; the other fields go straight from the buffer into the run-time fields (a field
//! beyond the record's fields is dropped).
class TFileTextCSVContextoEx : public TLeitorContexto<TFileTextCSV>
{
public:
    using TLeitorContexto::TLeitorContexto;

protected:
    void idRegistroLido(const QString &pIdRegistro) override;
    void armazenaCampo(int pPos, const char *pBegin, qsizetype pLen) override;
    QString valorCampoLinha(int pPos) const override { return getFieldValue(pPos); }

private:
    // The run-time fields of the line's record type, taken when its id is read.
    const std::vector<TrtCampo *> *fCamposLinha = nullptr;
};

//! Reader of a list being validated, as TFileTextCSVContextoEx.
class TFileStringsCSVContextoEx : public TLeitorContexto<TFileStringsCSV>
{
public:
    using TLeitorContexto::TLeitorContexto;

protected:
    void idRegistroLido(const QString &pIdRegistro) override;
    void armazenaCampo(int pPos, const QChar *pBegin, qsizetype pLen) override;
};

} // namespace tavir
