#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace tavir {

class TContextoZET;
class TTabelaReferencia;

//! One code of a reference table: code (column 1), description (column 2), further columns in
//! the complement separated by ";" (columns 3, 4...) and a kind.
class TItemTabelaReferencia
{
public:
    explicit TItemTabelaReferencia(TTabelaReferencia *AOwner) : m_tabRef(AOwner) {}
    //! Stores the four texts unchanged.
    TItemTabelaReferencia(TTabelaReferencia *AOwner, const QString &pTipo, const QString &pCodigo,
                          const QString &pDescricao, const QString &pComplemento);

    //! The table the item belongs to (not owned).
    TTabelaReferencia *TabRef() const { return m_tabRef; }

    //! Column 1.
    QString Codigo;
    //! Column 2.
    QString Descricao;
    //! Columns 3, 4... separated by ";".
    QString Complemento;
    //! Kind of the item.
    QString Tipo;

private:
    TTabelaReferencia *m_tabRef;
};

//! A named code table the layout ships with (municipalities, CFOP codes...), with an index from
//! code to item.
class TTabelaReferencia
{
public:
    TTabelaReferencia() = default;
    TTabelaReferencia(const QString &pNome, const QString &pDescricao, const QString &pVersao, int pQtdColunas,
                      const QString &pTituloColunas);
    TTabelaReferencia(const TTabelaReferencia &) = delete;
    TTabelaReferencia &operator=(const TTabelaReferencia &) = delete;

    //! Table name, such as DV_MUNICIPIOS.
    const QString &Nome() const { return m_nome; }
    //! Table description.
    const QString &Descricao() const { return m_descricao; }
    //! Table version.
    const QString &Versao() const { return m_versao; }
    //! Number of columns the table declares.
    int QtdColunas() const { return m_qtdColunas; }
    //! Titles of the columns.
    const QString &TituloColunas() const { return m_tituloColunas; }

    //! Empties the index, the items and the five attributes.
    void clear();
    //! clear, then copies Source's index, items and attributes.
    void assign(const TTabelaReferencia &Source);
    //! Appends an item (its code is not indexed); returns its index.
    int addItem(const QString &pTipo, const QString &pCodigo, const QString &pDescricao,
                const QString &pComplemento);
    //! Indexes a code, pointing at item pIndice (0 by default); a code already indexed is replaced.
    void addRegistro(const QString &Valor, int pIndice = 0);
    //! The number of items.
    int countItem() const { return static_cast<int>(m_itens.size()); }
    //! The item at Index; raises EListError outside the list.
    TItemTabelaReferencia *getItem(int Index) const;
    //! Column pColuna of the item of code pCodigo (exact); empty for an unknown code or column.
    QString obtemColuna(const QString &pCodigo, int pColuna) const;

private:
    QHash<QString, int> m_indice;
    std::vector<std::unique_ptr<TItemTabelaReferencia>> m_itens;
    QString m_nome;
    QString m_descricao;
    QString m_versao;
    int m_qtdColunas = 0;
    QString m_tituloColunas;
};

//! The reference tables of a layout context, found by exact name; owns them.
class TTabelasReferencia
{
public:
    //! Raises ELayoutError without a context as owner.
    explicit TTabelasReferencia(TContextoZET *AOwner);
    ~TTabelasReferencia();
    TTabelasReferencia(const TTabelasReferencia &) = delete;
    TTabelasReferencia &operator=(const TTabelasReferencia &) = delete;

    //! An empty table registered under pNome (an earlier table of that name is freed).
    TTabelaReferencia *add(const QString &pNome, const QString &pDescricao = {}, const QString &pVersao = {},
                           int pQtdColunas = 0, const QString &pTituloColunas = {});
    //! clear, then a copy of each table of Source, in its order.
    void assign(const TTabelasReferencia &Source);
    //! Frees every table.
    void clear();
    //! The number of tables.
    int Count() const { return static_cast<int>(m_tabelas.size()); }
    //! The table registered under that exact name, or nullptr.
    TTabelaReferencia *obtemTabRef(const QString &pTabRef) const;
    //! obtemColuna of table pTabRef; raises ELayoutError "-->Não foi encontrada tabela de
    //! referencia "<name>"" when there is none.
    QString obtemColuna(const QString &pTabRef, const QString &pCodigo, int pColuna) const;

private:
    TContextoZET *m_owner;
    QStringList m_nomes;
    std::map<QString, std::unique_ptr<TTabelaReferencia>> m_tabelas;
};

} // namespace tavir
