#pragma once

#include "platform/format/date_time.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// The print rows a payload writer reads: by the position of a field in the writer's own field
// list, never by its name, so that any book's rows (a client dataset, a list in memory) can feed it.

namespace tavir {

class TDataSet;
class TField;

//! The rows of a print dataset, seen through one list of fields.
class TVisaoLinhas
{
public:
    virtual ~TVisaoLinhas() = default;

    //! The rows, in the order the writer walks them.
    virtual int RecordCount() const = 0;
    //! The field as text; null is the empty text.
    virtual QString Texto(int pLinha, int pCampo) const = 0;
    //! The field as an integer (0 for null or an empty text); raises EConvertError for a text
    //! that is not one.
    virtual qint64 Inteiro(int pLinha, int pCampo) const = 0;
    //! The amount of the field in cents, cut (not rounded) to two decimals; 0 for null.
    virtual qint64 Centavos(int pLinha, int pCampo) const = 0;
    //! The field as a date (a text as "dd/mm/yyyy"); null or an empty text is the zero date;
    //! raises EConvertError for a text that is not a date.
    virtual format::TDateTime Data(int pLinha, int pCampo) const = 0;
};

//! Rows kept in memory: each cell a QVariant (text, integer, cents as qint64, QDate or QDateTime,
//! or invalid for null).
class TLinhasMemoria final : public TVisaoLinhas
{
public:
    using TLinha = std::vector<QVariant>;

    TLinhasMemoria() = default;
    explicit TLinhasMemoria(std::vector<TLinha> pLinhas) : m_linhas(std::move(pLinhas)) {}

    //! Appends a row (its cells in the order of the writer's field list).
    void Append(TLinha pLinha) { m_linhas.push_back(std::move(pLinha)); }

    int RecordCount() const override { return int(m_linhas.size()); }
    QString Texto(int pLinha, int pCampo) const override;
    qint64 Inteiro(int pLinha, int pCampo) const override;
    qint64 Centavos(int pLinha, int pCampo) const override;
    format::TDateTime Data(int pLinha, int pCampo) const override;

private:
    const QVariant &celula(int pLinha, int pCampo) const;
    std::vector<TLinha> m_linhas;
};

//! The rows of a dataset through the named fields, looked up once (a missing field raises the
//! dataset's field-not-found error). Reading a row moves the dataset's cursor to it.
class TVisaoDataSet final : public TVisaoLinhas
{
public:
    TVisaoDataSet(TDataSet &pDataSet, const QStringList &pCampos);

    int RecordCount() const override;
    QString Texto(int pLinha, int pCampo) const override;
    qint64 Inteiro(int pLinha, int pCampo) const override;
    qint64 Centavos(int pLinha, int pCampo) const override;
    format::TDateTime Data(int pLinha, int pCampo) const override;

private:
    TField &campo(int pLinha, int pCampo) const;
    TDataSet &m_dataSet;
    std::vector<TField *> m_campos;
};

namespace visao {
//! A text's amount in cents, cut to two decimals ("1234,5", "1234.5", "-0,999"); raises
//! EConvertError for a text that is not a number.
qint64 centavosDeTexto(const QString &pTexto);
//! A text date "dd/mm/yyyy" (blank-trimmed; empty gives the zero date); raises EConvertError.
format::TDateTime dataDeTexto(const QString &pTexto);
//! A text time "HH:NN:SS" (seconds may be left out; blank-trimmed; empty gives the zero time);
//! raises EConvertError.
format::TDateTime horaDeTexto(const QString &pTexto);
} // namespace visao

} // namespace tavir
