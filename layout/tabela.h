#pragma once

#include <QDomDocument>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tavir {

class TCampoZET;
class TContextoEnumerator;
class TContextoZET;
class TRegistroZET;
class TTabelas;

//! True when the text may stand as a table, alias or column name in SQL: a letter, then at most
//! 30 letters, digits or "_" (ASCII only).
bool nomeSQLValido(const QString &pNome);

//! The description of one database table of the layout: its names, its columns (field
//! definitions), the record types stored in it, its parent table and the keys derived from them.
class TTabela
{
public:
    //! Stores the values (pKey as the key text) and links the table to pRelacionada.
    TTabela(TTabelas *AOwner, int pId, const QString &pNome, const QString &pApelido, int pTipo, const QString &pKey,
            bool pTemIncremento, TTabela *pRelacionada);
    ~TTabela();
    TTabela(const TTabela &) = delete;
    TTabela &operator=(const TTabela &) = delete;

    //! The list that owns the description.
    TTabelas *Owner() const { return m_owner; }

    //! Apelido + "_" + Nome: the table's name in the database.
    QString NomeCompleto() const { return Apelido + QLatin1Char('_') + Nome; }
    //! The physical key columns by Nome, joined by ", ".
    QString Key() const;
    //! The same by NomeCompleto.
    QString KeyCompleto() const;
    //! The same by NomeCompleto, one entry each (kept until Clear).
    const QStringList &KeyCompletoSl() const;
    //! The alternate key that orders the rows, by Nome (built once; see resetAlternateKey).
    QString AlternateKey() const;
    //! The same by NomeCompleto.
    QString AlternateKeyCompleto() const;
    //! The statement that reads the rows of one period (and of one parent row for a child table).
    QString SelectSQLCommand() const;
    //! The key text as the layout gives it.
    const QString &TextoChave() const { return m_chave; }
    void setTextoChave(const QString &pChave) { m_chave = pChave; }

    //! The parent table, or nullptr.
    TTabela *Relacionada() const { return m_relacionada; }
    //! Sets the parent and appends this table to its child list.
    void setRelacionada(TTabela *Value);

    //! Appends a record type and writes the table's data into it; returns its index.
    int addRegistro(TRegistroZET *registro);
    //! Attaches a column unless one with the same NomeCompleto is there; returns the index found or
    //! given. With doContexto true the table takes ownership of the field.
    int addCampo(TCampoZET *campo, bool doContexto);
    //! Puts an owned column in the place of the column at Index (the database keeps that field
    //! under another name or type); the field replaced keeps its place index. Out of range: nothing.
    void substituiCampo(int Index, std::unique_ptr<TCampoZET> campo);
    //! Creates the control columns (movement, sequence, the parent's keys, the increment).
    void addCampoAutomatico();
    //! Attaches every field of the table's record types except those named LIN.
    void addCampoRegistro();
    //! Lets go of the children and record types, frees the owned columns, empties the key list.
    void Clear();
    //! Frees the owned columns and empties the column list.
    void ClearFld();

    //! The first column whose NomeCompleto, trimmed, equals Name trimmed (case-sensitive), or nullptr.
    TCampoZET *getCampoByName(const QString &Name) const;
    //! Its index, or -1.
    int getIndexCampoByName(const QString &Name) const;
    //! Hands out the next sequence number.
    int getNextIdSeq() { return ++IdSeq; }
    //! MOVIMENTO, SEQUENCIAL and every name ending in INCREMENTO.
    static bool campoEhChaveFisica(const QString &nome);
    //! Forgets both alternate keys so that they are built again.
    void resetAlternateKey();

    //! The number of columns.
    int Count() const { return static_cast<int>(m_campos.size()); }
    //! The column at Index, or nullptr.
    TCampoZET *getCampo(int Index) const;
    //! The number of record types.
    int CountReg() const { return static_cast<int>(m_registros.size()); }
    //! The record type at Index, or nullptr.
    TRegistroZET *getRegistro(int Index) const;
    //! The first record type whose Id equals pId exactly, or nullptr.
    TRegistroZET *getRegistroById(const QString &pId) const;
    //! The number of child tables.
    int CountFilhas() const { return static_cast<int>(m_filhas.size()); }
    //! The child table at Index, or nullptr.
    TTabela *getFilha(int Index) const;

    //! Identity of the table within the layout, 1-based.
    int Id = 0;
    //! Last sequence number handed out.
    int IdSeq = 0;
    //! Table name without alias.
    QString Nome;
    //! Table alias, such as T301.
    QString Apelido;
    //! 1 for a top-level table; 2 and above for child tables.
    int Tipo = 0;
    //! The table has an increment column.
    bool TemIncremento = false;
    //! Index the block importers keep for the table.
    int IndLstExtTab = 0;
    //! Handler carried for whoever opens a dataset on the table; never called by the table.
    std::function<void()> AfterScroll;

private:
    friend class TTabelas;
    bool campoEhChaveAlternativa(const QString &nome) const;
    QString montaAlternateKey(bool completo) const;

    TTabelas *m_owner;
    QString m_chave;
    mutable QString m_alternateKey = QStringLiteral("-1");
    mutable QString m_alternateKeyCompleto = QStringLiteral("-1");
    TTabela *m_relacionada = nullptr;
    QList<TRegistroZET *> m_registros;
    QList<TCampoZET *> m_campos;
    std::vector<std::unique_ptr<TCampoZET>> m_proprios;
    QList<TTabela *> m_filhas;
    mutable QStringList m_keyCompletoSl;
};

//! The database tables of a layout, in load order; owned by the context.
class TTabelas
{
public:
    //! Raises ELayoutError without a context as owner.
    explicit TTabelas(TContextoZET *AOwner);
    ~TTabelas();
    TTabelas(const TTabelas &) = delete;
    TTabelas &operator=(const TTabelas &) = delete;

    //! The context that owns the list.
    TContextoZET *ContextoZET() const { return m_owner; }
    //! The number of tables.
    int Count() const { return static_cast<int>(m_tabelas.size()); }
    //! Appends an empty description whose Id is Count + 1; returns its index.
    int addTabela();
    //! Appends a description with these values and Id = Count + 1; returns its index.
    int addTabela(const QString &pNome, const QString &pApelido, int pTipo, const QString &pKey, bool pTemIncremento,
                  TTabela *pRelacionada);
    //! Frees every description.
    void Clear();
    //! Clear, then a copy of each table of Source over this context's fields and record types.
    void Assign(const TTabelas &Source);
    //! The table at Index, or nullptr.
    TTabela *getItem(int Index) const;
    //! The first table with that Id, or nullptr.
    TTabela *getTabelaById(int pId) const;
    //! Its index, or -1.
    int getIndexOfTabelaById(int pId) const;
    //! The first table that stores the record type pIdReg, or nullptr.
    TTabela *getTabelaByIdReg(const QString &pIdReg) const;
    //! The first table whose Nome equals pNome regardless of letter case, or nullptr.
    TTabela *getTabelaByName(const QString &pNome) const;
    //! Its Id, or 0.
    int getTabelaIdByName(const QString &pNome) const;

    //! One message per table, alias or column name that may not enter SQL, and per parent chain
    //! that comes back to a table it passed.
    QStringList verificaTabelas() const;

    //! Reads the "tabela" section; false with the reason in pErro.
    bool carregarTabelasTxt(TContextoEnumerator &pCtxEnu, QString &pErro);
    //! Writes the "tabela" section; false with the reason in pErro.
    bool salvarTabelasTxt(TContextoEnumerator &pCtxEnu, QString &pErro) const;
    //! Reads tabela.xml; false with the reason in pErro.
    bool carregarTabelas(const QDomDocument &pXML, QString &pErro);
    //! Appends the lines of tabela.xml; false with the reason in pErro.
    bool salvarTabelas(QStringList &pXML, QString &pErro) const;

private:
    TContextoZET *m_owner;
    std::vector<std::unique_ptr<TTabela>> m_tabelas;
};

} // namespace tavir
