#pragma once

#include "platform/dataset/data_set.h"
#include "platform/dataset/params.h"
#include "records/base/content.h"
#include "records/base/zet_kind.h"

#include <QString>

#include <exception>
#include <memory>
#include <vector>

namespace tavir {

class TColecaoCampos;
class TField;
class TInterfaceRegistro;
class TCampoZET;
class TSQLDataSet;
class TTabela;

//! The obligation letter of the record file being read ("" until one was read); the file-reading
//! workflow sets it from the identification and block-count records.
const QString &ObrigatoriedadeArquivo();
void setObrigatoriedadeArquivo(const QString &letra);

//! Base of every record object: its kind twice (text and TZetKind), its place in the file, the
//! key comparisons the owning lists use, and the generic conversions of a field map between a
//! parsed line, the object's fields, a dataset row and the parameters of a statement.
class TZetReg : public TContent
{
public:
    //! Kind "Indefinido" (skIndefinido).
    TZetReg();
    //! The kind text looked up in the kind table.
    explicit TZetReg(const QString &Kind);
    //! A kind already looked up: its table text.
    explicit TZetReg(TZetKind Kind);
    ~TZetReg() override;

    //! Looks the text up in the kind table and stores the table's text and value (unknown:
    //! "Indefinido").
    void setKind(const QString &Value) override;
    int RecordSize() const override { return FRecordSize; }
    void setRecordSize(int Value) override { FRecordSize = Value; }
    //! Key comparisons by ChaveComparacao, ordinal by UTF-16 unit; false when a key cannot be had.
    bool Less(const TContent &Target) const override;
    bool Equal(const TContent &Target) const override;
    bool Great(const TContent &Target) const override;
    //! An empty record, whatever the argument.
    TContentRecord ToContentRecord(int ItemRight) const override;
    //! Does nothing.
    void FromContentRecord(const TContentRecord &Value) override;

    //! The kind value.
    TZetKind ZetKind() const noexcept { return FZetKind; }
    //! Stores the value and sets Kind to its table text.
    void setZetKind(TZetKind Value);
    //! Characters 4 to 7 of the kind text ("0450" for "Lin0450").
    QString IdZetReg() const { return Kind().mid(3, 4); }

    int NumLinha() const noexcept { return FNumLinha; }
    void setNumLinha(int v) noexcept { FNumLinha = v; }
    int OffSet() const noexcept { return FOffSet; }
    void setOffSet(int v) noexcept { FOffSet = v; }
    int RecNo() const noexcept { return FRecNo; }
    void setRecNo(int v) noexcept { FRecNo = v; }
    //! Another record this one refers to (not owned).
    TZetReg *Relacionado() const noexcept { return FRelacionado; }
    void setRelacionado(TZetReg *v) noexcept { FRelacionado = v; }

    //! Writes the object into the current row of DataSet when it is its dataset.
    virtual void ResgataDataSet(TDataSet &DataSet) = 0;
    //! The locate columns ("A; B") and their values; none in the base.
    virtual void ResgataLocate(QString &Campos, TVariantArray &Valores) const;

    // The generic conversions. A layout field missing from the line's record, or an object field
    // of another kind than the layout or dataset field, raises ERegistroMalDefinido.

    //! Copies the line's values of the non-null entries into the object fields, by layout type.
    static void PreencheAtributosIR(const TInterfaceRegistro &IR, const TColecaoCampos &colecCampos);
    //! Copies the row's values of the non-null entries into the object fields, by field type.
    static void PreencheAtributosDS(const TDataSet &DS, const TColecaoCampos &colecCampos);
    //! The same with each entry's row field found beforehand (entry i's in Campos[i]; null where
    //! the dataset lacks it, which raises as the look-up by name does).
    static void PreencheAtributosDS(const TDataSet &DS, const TColecaoCampos &colecCampos,
                                    const std::vector<TField *> &Campos);
    //! Writes every entry into the line: null entries as empty texts, the others by layout type.
    static void PreencheInterfaceReg(TInterfaceRegistro &IR, const TColecaoCampos &colecCampos);
    //! The same with each entry's line field found beforehand (entry i's in Campos[i]; null where
    //! the line's record lacks it).
    static void PreencheInterfaceReg(TInterfaceRegistro &IR, const TColecaoCampos &colecCampos,
                                     const std::vector<TCampoZET *> &Campos);
    //! Writes every entry into the current row: null entries as their default (none: untouched).
    static void PreencheDataset(TDataSet &DS, const TColecaoCampos &colecCampos);
    //! Sets the parameter of every entry's column (created when missing), typed by the table's
    //! column: texts, dates, integers, and exact decimals at the column's decimals; null entries
    //! as their default or a NULL of the column's type.
    static void PreencheParametros(TParams &Params, const TColecaoCampos &colecCampos, const TTabela &Tabela);
    //! The field is null, or a text holding only blanks.
    static bool CampoNuloOuVazio(const TField &Field);

    // The SQL path: one INSERT per table and batch, its parameters rebound per object, an UPDATE
    // of the same row, and the recovery of a row that exists already.

    //! Builds the INSERT of one map into sqldsWork (key columns first: the period and row number
    //! of a top-level table, the own increment, the parent's keys that ParamPai holds) and returns
    //! its parameters, typed by the table's columns; the caller keeps them for the batch.
    static std::unique_ptr<TParams> PreencheSql(const TTabela &Tabela, const TColecaoCampos &colecCampos,
                                                TSQLDataSet &sqldsWork, const TParams *ParamPai);
    //! The same over several maps of one table; a column is listed once, at its first map.
    static std::unique_ptr<TParams> PreencheSqls(const TTabela &Tabela,
                                                 const std::vector<const TColecaoCampos *> &ListcolecaoCampos,
                                                 TSQLDataSet &sqldsWork, const TParams *ParamPai);
    //! Draws the row's keys (taking the parent's from ParamPai), sets the map's values on
    //! CopiaParam and on sqldsWork, and builds the UPDATE of the same row into sqldsUpdate (with
    //! condicaoUpdate added when given). InicioObjeto (the first map of an object) first sets
    //! every non-key parameter to NULL; a null entry without default then leaves what an earlier
    //! map of the same object gave.
    static TParams &PreencheParametroSql(TTabela &Tabela, const TColecaoCampos &colecCampos, TSQLDataSet &sqldsWork,
                                         int Movimento, TParams &CopiaParam, const TParams *ParamPai,
                                         TSQLDataSet *sqldsUpdate, const QString &condicaoUpdate,
                                         bool InicioObjeto = true);
    //! After a failed INSERT: anything but a duplicate key is raised again; a duplicate is looked
    //! up by the alternate key within the period and the parent's row, its keys go to sqldsUpdate
    //! and ParamsSql, and the UPDATE runs. A table without alternate key is updated by the drawn
    //! keys only when they name the record's one row (a record that occurs once per period or per
    //! parent row, or a child table without increment) or when the UPDATE carries the class's own
    //! condition (rows recomputed over the same keys); otherwise the duplicate raises
    //! EDatabaseError. A row that is not found, or an UPDATE that does not change exactly
    //! one row (none is right only under an extra condition), raises EDatabaseError.
    static void TratamentoRegDuplicado(const TTabela &Tabela, const std::exception &ObjExcecao,
                                       const QString &MsgExcecao, TSQLDataSet &sqldsUpdate,
                                       TSQLDataSet &SqlConsulta, TParams &ParamsSql);
    //! The parameter type of a column: texts (memos above 256), dates, exact decimals, 32-bit
    //! integers up to 9 digits and 64-bit ones above.
    static TFieldType tipoParametro(const TCampoZET &coluna);

protected:
    //! PreencheParametros; with limpaNulos false a null entry without default keeps the value.
    static void preencheValores(TParams &Params, const TColecaoCampos &colecCampos, const TTabela &Tabela,
                                bool limpaNulos);

private:
    TZetKind FZetKind = skIndefinido;
    qint32 FRecordSize = 0;
    qint32 FNumLinha = 0;
    qint32 FOffSet = 0;
    qint32 FRecNo = 0;
    TZetReg *FRelacionado = nullptr;
};

} // namespace tavir
