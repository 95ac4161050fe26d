#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <vector>

namespace tavir {

class TDM;
class TDMConsulta;
class TDMManutencao;
class TDataSet;

//! Named references to the record datasets of one data module, found by component name (a name
//! the module lacks gives an empty reference). The module owns the datasets.
class TuvDataSets
{
public:
    //! Finds a module's dataset by component name; null when it has none.
    using TAcha = std::function<TDataSet *(const QString &pNome)>;

    //! Fills the references through the finder.
    explicit TuvDataSets(const TAcha &pAcha);
    //! Over each module.
    static TuvDataSets create(TDM &pModulo);
    static TuvDataSets create(TDMConsulta &pModulo);
    static TuvDataSets create(TDMManutencao &pModulo);

    //! The registry of each module of the program, made on the first call and kept to the end.
    static TuvDataSets &obtemInstanciaDM();
    static TuvDataSets &obtemInstanciaDMConsulta();
    static TuvDataSets &obtemInstanciaDMManutencao();

    //! The names of the registry, in order ("cds" + name).
    static const std::vector<QString> &nomes();
    //! The reference named after its dataset without "cds" ("DocNF"), or null.
    TDataSet *DataSet(const QString &pNome) const;
    //! Closes every registered dataset.
    void closeDataSets();

private:
    std::vector<TDataSet *> m_dataSets;
};

//! The day number of a date in the Julian count.
int NumeroDiaJuliano(QDate pData);
//! The day number of a minus that of b.
int DiferencaDias(QDate a, QDate b);
//! A Brazilian number text with "." as decimal separator: "," becomes ".", blanks and "." go.
QString NormalizaSeparadorDecimal(const QString &pTexto);
//! The running program's folder, with a trailing "/".
QString obtemDiretorioExecutavel();

} // namespace tavir
