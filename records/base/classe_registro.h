#pragma once

#include "platform/firebird/fb_value.h"
#include "records/base/campo_classe_zet.h"
#include "records/base/zet_kind.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace tavir {

class TContextoZET;
class TDataSet;
class TInterfaceRegistro;
class TZetReg;

// A record class is one row of a declarative table: its record ids with their field maps, its
// table and dataset, its owner, its children, its key and its locate columns. One generic
// implementation (TRegistroDeclarado) serves every row; TNota adds the document header.

//! One entry of a field map as a class table writes it.
struct TDefinicaoCampo
{
    //! The layout field ("IND_TIT").
    const char16_t *nome;
    //! The object field, named as its property ("IndicadorTituloCredito").
    const char16_t *propriedade;
    TTipoAtributo tipo;
    //! The entry is null when the map is built from a line, whatever the line holds.
    bool nuloForcado = false;
    //! The default written for a null entry; empty: none.
    const char16_t *valorPadrao = u"";
    //! The column when it is not the class's prefix, "_" and the layout name.
    const char16_t *coluna = nullptr;
    //! In a merged sub-record's map: the null flag is that of the main line's field of the same
    //! name, and a merge keeps it (the sub-record's value counts only where the main line had one).
    bool nuloDoPrincipal = false;
    //! Above 0: the line constructor cuts the line's text, without its outer blanks and control
    //! characters, to this many characters before the map is built.
    int corte = 0;
    //! A control column the program sets in the database: where the line's record lacks the
    //! field, the entry is null and the line is neither read nor written for it.
    bool soBanco = false;
};

//! One field map of a class: the record id it binds and its entries in map order.
struct TDefinicaoMapa
{
    const char16_t *id;
    std::vector<TDefinicaoCampo> campos = {};
};

//! How a key part is written.
enum class TFormatoChave : quint8 {
    Natural,  //!< text as stored, integer in digits, date "yyyyMMdd", real in its shortest form
    Picture,  //!< a real through the picture
    DataHora, //!< a date and time as "dd/mm/yyyy hh:nn:ss"
    DataHoraCompacta, //!< a date and time as "yyyyMMddhhnnss"
    Serial,   //!< a date as its day count in the shortest number form ("41703", "41703,5")
    DataCurta, //!< a date as "dd/mm/yyyy", with " hh:nn:ss" when it has a time of day
};

//! One part of a class's key.
struct TDefinicaoParteChave
{
    //! The property or layout field of the part.
    const char16_t *campo;
    TFormatoChave formato = TFormatoChave::Natural;
    //! The picture of a Picture part (",0.00").
    const char16_t *picture = u"";
    //! The part counts only while its field's map entry is not null: a null one keeps an empty
    //! place in the comparison and adds nothing to the key text (unless textoSempre).
    bool seNaoNulo = false;
    //! With seNaoNulo: the key text shows the field's value even while its entry is null.
    bool textoSempre = false;
};

//! An owned child slot: a list of records or a single record.
struct TDefinicaoFilho
{
    //! The property ("Faturas").
    const char16_t *propriedade;
    //! The record id the slot holds.
    const char16_t *id;
    //! A list (TColecaoZetReg) rather than one object.
    bool lista = true;
    //! The constructors create the list empty; otherwise a caller attaches one.
    bool criada = true;
};

//! The C++ class an object of the row is made of.
enum class TBaseClasse : quint8 {
    Registro, //!< TRegistroDeclarado
    Nota,     //!< TNota: a fiscal document with the ten header values
};

//! One row of a class table.
struct TDefinicaoClasse
{
    //! The class's name ("TDocNFFatura").
    const char16_t *nome;
    TBaseClasse base = TBaseClasse::Registro;
    //! The maps, the main record first: the line constructor accepts the first id only; the
    //! others are merged sub-records.
    std::vector<TDefinicaoMapa> mapas = {};
    //! The table ("DOCNFFATURA") and its column prefix ("T302").
    const char16_t *tabela;
    const char16_t *prefixo;
    //! The dataset ("CDSDOCNFFATURA").
    const char16_t *dataset;
    //! The owner's class and the owner's property, empty for a class without owner.
    const char16_t *classeDono = u"";
    const char16_t *propriedadeDono = u"";
    std::vector<TDefinicaoFilho> filhos = {};
    std::vector<TDefinicaoParteChave> chave = {};
    //! The locate columns exactly as they are handed out ("T302_IND_TIT; T302_NUM_TIT").
    const char16_t *locate = u"";
    //! The fields whose values go with the locate columns; empty: the key's fields.
    std::vector<const char16_t *> valoresLocate = {};
    //! The class writes itself through statements as well as through its dataset.
    bool sql = false;
    //! Read from a dataset, a text column holding only blanks counts as null.
    bool nuloOuVazioDS = false;
    //! Columns the INSERT lists after the main map's, bound to no field and always null there:
    //! their parameters are the caller's to set before the statement runs (layout name, column).
    std::vector<TDefinicaoCampo> colunasInsert = {};
    //! The condition the UPDATE of the statement path adds to its key ("" for none).
    const char16_t *condicaoUpdate = u"";
};

//! A value field of a class, gathered from its maps.
struct TAtributoClasse
{
    QString propriedade;
    TTipoAtributo tipo;
};

//! A row of a class table made ready for use: names as texts, fields gathered and indexed.
class TClasseRegistro
{
public:
    //! Checks the row (every name resolves, a field keeps one kind) and indexes it; raises
    //! ERegistroMalDefinido.
    explicit TClasseRegistro(const TDefinicaoClasse &definicao);

    QString Nome;
    TBaseClasse Base;
    //! Unique to this object in the process: what the name look-ups resolved once per map are
    //! kept under (shifted left by 8, with the map's position below).
    quint64 Serie;
    //! The ids of the maps, main record first.
    QStringList Ids;
    //! The kind text ("Lin" and the main id).
    QString Kind;
    //! The kind of that text in the kind table, looked up once.
    TZetKind KindZet = skIndefinido;
    QString Tabela;
    QString Prefixo;
    QString DataSet;
    QString ClasseDono;
    QString PropriedadeDono;
    QString Locate;
    bool Sql = false;
    bool NuloOuVazioDS = false;
    QString CondicaoUpdate;

    struct Campo
    {
        QString nome;
        QString coluna;
        int atributo;
        bool nuloForcado;
        FbValue valorPadrao;
        bool nuloDoPrincipal = false;
        int corte = 0;
        bool soBanco = false;
    };
    struct Mapa
    {
        QString id;
        std::vector<Campo> campos;
    };
    struct ParteChave
    {
        int atributo;
        TFormatoChave formato;
        QString picture;
        bool seNaoNulo = false;
        bool textoSempre = false;
        //! The map and the entry whose null flag a seNaoNulo part follows.
        int mapa = -1;
        int entrada = -1;
    };
    struct Filho
    {
        QString propriedade;
        QString id;
        bool lista;
        bool criada;
    };
    std::vector<TAtributoClasse> Atributos;
    std::vector<Mapa> Mapas;
    std::vector<ParteChave> Chave;
    std::vector<int> ValoresLocate;
    std::vector<Filho> Filhos;
    //! The INSERT's columns of no field (layout name and column only).
    std::vector<Campo> ColunasInsert;

    //! The value field of a property or of a layout field name, or -1.
    int indiceAtributo(QStringView nome) const;
    //! The map of a record id, or -1.
    int indiceMapa(QStringView id) const;
    //! The child slot of a property, or -1.
    int indiceFilho(QStringView propriedade) const;

private:
    QHash<QString, int> m_porNome;
};

//! Every record class the program knows, by name and by the id its line constructor accepts.
class TCatalogoClasses
{
public:
    //! The program's catalogue, built from the class tables of every block on first use.
    static const TCatalogoClasses &instancia();
    //! A catalogue of the given rows (tests build small ones).
    explicit TCatalogoClasses(const std::vector<const std::vector<TDefinicaoClasse> *> &tabelas);

    //! The class of that name, or nullptr.
    const TClasseRegistro *porNome(QStringView nome) const;
    //! The class whose line constructor accepts the id (compared exactly), or nullptr.
    const TClasseRegistro *porId(QStringView id) const;
    //! Every class, in table order.
    const std::vector<std::unique_ptr<TClasseRegistro>> &classes() const { return m_classes; }
    //! What the classes map and the loaded layout lacks, one message per record or field, for the
    //! layout's load to report once: a missing control column (soBanco) is no fault.
    QStringList faltasNoLeiaute(const TContextoZET &contexto) const;

private:
    std::vector<std::unique_ptr<TClasseRegistro>> m_classes;
    QHash<QString, const TClasseRegistro *> m_porNome;
    QHash<QString, const TClasseRegistro *> m_porId;
};

//! A new object of the class from a parsed line (owner ignored for a class without one); empty
//! (kind only) when the line is of another record.
std::unique_ptr<TZetReg> criaRegistroDaLinha(const TClasseRegistro &classe, TZetReg *RegistroPai,
                                             TInterfaceRegistro &InterfaceReg);
//! A new object of the class from the current row; empty when the dataset is another one.
std::unique_ptr<TZetReg> criaRegistroDoDataSet(const TClasseRegistro &classe, TZetReg *RegistroPai,
                                               const TDataSet &DataSet);

} // namespace tavir
