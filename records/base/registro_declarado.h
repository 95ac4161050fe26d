#pragma once

#include "records/base/classe_registro.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/zet_reg.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <variant>
#include <vector>

namespace tavir {

class TColecaoCampos;
class TInterfaceRegistro;

//! The text without the blanks and control characters (codes up to 32) at either end.
QString semBrancosNasPontas(const QString &texto);

//! The standard record pattern for every row of a class table: the object keeps the row's value
//! fields, owner, child lists and single children, and one field map per record id, and moves
//! its values between a parsed line, itself, its dataset's current row and statement parameters.
//! Properties are reached by name (the property or the layout field name); an unknown name or
//! a value of another kind raises ERegistroMalDefinido.
class TRegistroDeclarado : public TZetReg
{
public:
    //! From a parsed line: complete (owner, maps, values, empty child lists) only when the line's
    //! record id equals the class's main id exactly; otherwise only the kind is set.
    TRegistroDeclarado(const TClasseRegistro &classe, TZetReg *RegistroPai, TInterfaceRegistro &InterfaceReg);
    //! From the current row: complete only when the dataset's upper-cased name is the class's.
    TRegistroDeclarado(const TClasseRegistro &classe, TZetReg *RegistroPai, const TDataSet &DataSet);
    //! Frees the child lists (and their objects) and single children, then the maps.
    ~TRegistroDeclarado() override;

    //! Makes an object built from a row of its class's dataset what a new one from the current
    //! row would be (place in the file, owner, values, maps, empty children), in the storage it
    //! has, so that a writer walking many rows builds no object per row. False, and nothing
    //! changed, when the dataset is another or the object was not built from a row.
    bool RecarregaDoDataSet(TZetReg *RegistroPai, const TDataSet &DataSet);

    //! True when every entry of the main map is null (also for an empty object).
    bool registroNulo() const;
    //! The class table row the object follows.
    const TClasseRegistro &Classe() const noexcept { return *m_classe; }
    //! True when a constructor matched its source (the object has maps).
    bool Completo() const noexcept { return !m_mapas.empty(); }

    //! The key fields' texts run together, as messages show them; empty for a class without key.
    QString Key() const override;
    //! The same parts joined by U+001F, which no field holds.
    QString ChaveComparacao() const override;
    //! Writes every map into the current row when DataSet is the class's dataset.
    void ResgataDataSet(TDataSet &DataSet) override;
    //! The class's locate columns and the typed values of their fields.
    void ResgataLocate(QString &Campos, TVariantArray &Valores) const override;

    //! Sets the line's record id to the main id and writes the main map into it.
    virtual void ResgataLinha(TInterfaceRegistro &InterfaceReg) const;
    //! Sets the line's record id to the map's id and writes that map into it.
    void ResgataLinha(TInterfaceRegistro &InterfaceReg, QStringView id) const;
    //! Merges a line of a sub-record: when its id is that of one of the class's further maps, the
    //! map's null flags and values come from the line. Returns false (nothing changed) otherwise.
    bool AtualizaLinha(const TInterfaceRegistro &InterfaceReg);
    //! The map of a record id, or nullptr (none for an empty object).
    TColecaoCampos *InfoCampos(QStringView id) const;
    //! Writes the map of a record id into statement parameters typed by Tabela's columns.
    void ResgataParametros(TParams &Params, const TTabela &Tabela, QStringView id = {}) const;
    //! The INSERT of the class's table over all its maps, in map order, built into sqldsWork;
    //! nullptr (nothing built) on another table or for a class without a statement path.
    std::unique_ptr<TParams> ResgataSql(const TTabela &Tabela, TSQLDataSet &sqldsWork, const TParams *ParamPai) const;
    //! The object's row keys and values, map by map in map order, on CopiaParam and sqldsWork,
    //! and its UPDATE in sqldsUpdate; nullptr (nothing done) where ResgataSql gives none.
    TParams *ResgataParametroSql(TTabela &Tabela, TSQLDataSet &sqldsWork, int Movimento, TParams &CopiaParam,
                                 const TParams *ParamPai, TSQLDataSet *sqldsUpdate) const;

    QString Texto(QStringView nome) const;
    void setTexto(QStringView nome, const QString &valor);
    int Inteiro(QStringView nome) const;
    void setInteiro(QStringView nome, int valor);
    qint64 Inteiro64(QStringView nome) const;
    void setInteiro64(QStringView nome, qint64 valor);
    long double Real(QStringView nome) const;
    void setReal(QStringView nome, long double valor);
    format::TDateTime Data(QStringView nome) const;
    void setData(QStringView nome, format::TDateTime valor);
    //! The value of a field in its own kind (dates as dates).
    FbValue Valor(QStringView nome) const;

    //! The owner record (not owned), or nullptr.
    TZetReg *Dono() const noexcept { return m_dono; }
    void setDono(TZetReg *valor) noexcept { m_dono = valor; }
    //! A child list, or nullptr while it does not exist.
    TColecaoZetReg *Lista(QStringView propriedade) const;
    //! Stores a child list; the object frees it (and what it held before).
    void setLista(QStringView propriedade, std::unique_ptr<TColecaoZetReg> valor);
    //! A single child, or nullptr while none is stored.
    TZetReg *Filho(QStringView propriedade) const;
    //! Stores a single child; the object frees it (and what it held before). True when an earlier
    //! child was there and has been freed, so that a caller can tell a second one from the first.
    bool setFilho(QStringView propriedade, std::unique_ptr<TZetReg> valor);

protected:
    //! Kind only: the document header builds itself.
    TRegistroDeclarado(const TClasseRegistro &classe, const QString &Kind);
    //! The value field at an index of the class's fields.
    TReferenciaAtributo referencia(int atributo);
    TReferenciaAtributo referencia(int atributo) const;
    int atributo(QStringView nome, TTipoAtributo tipo) const;

private:
    //! The class's kind, looked up when the class was made.
    TRegistroDeclarado(const TClasseRegistro &classe, TZetKind Kind);
    // Texts, integers, dates (double), reals (long double) and integers of more than 9 digits.
    using Valor_t = std::variant<QString, int, double, long double, qint64>;
    void iniciaValores();
    void criaFilhos();
    std::unique_ptr<TColecaoCampos> GravaInfoCamposIR(const TClasseRegistro::Mapa &mapa,
                                                      const TInterfaceRegistro &IR, bool nulos) const;
    std::unique_ptr<TColecaoCampos> GravaInfoCamposDS(const TClasseRegistro::Mapa &mapa, const TDataSet &DS,
                                                      const std::vector<TField *> &campos) const;
    QString textoParte(const TClasseRegistro::ParteChave &parte) const;
    //! A part that counts only while not null, whose entry is null (or the object empty).
    bool parteNula(const TClasseRegistro::ParteChave &parte) const;
    int filho(QStringView propriedade, bool lista) const;
    bool temSql(const TTabela &Tabela) const;

    const TClasseRegistro *m_classe;
    //! Built from a dataset row (its maps are the class's, entry for entry).
    bool m_construidoDeLinha = false;
    //! The last dataset name RecarregaDoDataSet found to be the class's (shared with the dataset).
    QString m_nomeDataSetConferido;
    std::vector<Valor_t> m_valores;
    TZetReg *m_dono = nullptr;
    std::vector<std::unique_ptr<TColecaoCampos>> m_mapas;
    std::vector<std::unique_ptr<TColecaoZetReg>> m_listas;
    std::vector<std::unique_ptr<TZetReg>> m_unicos;
};

} // namespace tavir
