#pragma once

#include <QByteArrayView>
#include <QDomDocument>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tavir {

class TContextoEnumerator;
class TContextoZET;
class TTabelaReferencia;

//! One code of a reference table: code, description, further columns separated by ";", kind.
class TItemTabelaReferencia
{
public:
    //! An empty item.
    explicit TItemTabelaReferencia(TTabelaReferencia *AOwner) : m_tabRef(AOwner) {}
    //! An item with these texts, stored unchanged.
    TItemTabelaReferencia(TTabelaReferencia *AOwner, const QString &pTipo, const QString &pCodigo,
                          const QString &pDescricao, const QString &pComplemento)
        : Codigo(pCodigo), Descricao(pDescricao), Complemento(pComplemento), Tipo(pTipo), m_tabRef(AOwner)
    {
    }

    //! The table the item belongs to.
    TTabelaReferencia *TabRef() const { return m_tabRef; }

    //! Column 1; upper case when loaded.
    QString Codigo;
    //! Column 2.
    QString Descricao;
    //! Columns 3, 4, ... separated by ";".
    QString Complemento;
    //! Kind of the item; upper case when loaded.
    QString Tipo;

    //! Complemento split at ";", split again only when Complemento changed.
    const QStringList &ColunasComplemento() const;

private:
    TTabelaReferencia *m_tabRef;
    mutable QString m_complementoSeparado;
    mutable QStringList m_colunas;
    mutable bool m_separado = false;
};

//! A code table shipped with the layout (municipalities, CFOP codes...): items in load order and
//! an index from code to item.
class TTabelaReferencia
{
public:
    //! Called with each code; clearing pContinue stops the walk.
    using TProcessaItemTabelaReferencia = std::function<void(const QString &Valor, bool &pContinue)>;

    TTabelaReferencia() = default;
    //! A table with these values and no items.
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

    //! Frees the items, empties the index and the five attributes.
    void clear();
    //! clear, then a copy of Source's index, items and attributes.
    void assign(const TTabelaReferencia &Source);
    //! Appends an empty item (not indexed); returns its index.
    int addItem();
    //! Appends an item with these texts (not indexed); returns its index.
    int addItem(const QString &pTipo, const QString &pCodigo, const QString &pDescricao, const QString &pComplemento);
    //! Indexes the code Valor at item 0.
    void addRegistro(const QString &Valor);
    //! Indexes a code at an item.
    void indexaCodigo(const QString &pCodigo, int pIndice)
    {
        m_indice.insert(pCodigo, pIndice);
        m_busca.clear();
    }
    //! The number of items.
    int countItem() const { return static_cast<int>(m_itens.size()); }
    //! The item at Index; raises EListError outside the list.
    TItemTabelaReferencia *getItem(int Index) const;
    //! Copies the four texts of Item into the item at Index; raises EListError outside the list.
    void setItem(int Index, const TItemTabelaReferencia &Item);
    //! Column pColuna (1 code, 2 description, 3... the complement's parts) of the code; empty when
    //! the code or the column does not exist.
    QString obtemColuna(const QString &pCodigo, int pColuna) const;
    //! obtemColuna(pCodigo, 1) is not empty: the code is indexed at an item whose code is not empty.
    bool temCodigo(const QString &pCodigo) const;
    //! temCodigo of the text whose characters are the values of these bytes (Latin-1), read from
    //! the bytes.
    bool temCodigoLatin1(QByteArrayView pCodigo) const;
    //! Calls the callback with each code, in code order, until it clears pContinue.
    void processaItensTabelaReferencia(const TProcessaItemTabelaReferencia &pProcessa) const;
    //! Writes every code, one per line, to "tabela.txt" in the private scratch folder.
    void imprime() const;

private:
    friend class TTabelasReferencia;
    //! One slot of the search table of the codes: the code's hash (0: free), its place in
    //! m_codigos and the item it is indexed at.
    struct Busca
    {
        quint64 hash = 0;
        int posicao = 0;
        int item = 0;
    };
    //! One slot of the search table of the codes of up to eight characters, none above FF (hex):
    //! the characters as the bytes of one word, the first in the lowest, the bytes past the code
    //! zero; its size plus 1 (0: free) and the item it is indexed at.
    struct BuscaCurta
    {
        quint64 palavra = 0;
        int tamanho = 0;
        int item = 0;
    };
    void preparaBusca() const;
    //! The item the code is indexed at (maybe one that does not exist), from the search table;
    //! -1 when the code is not indexed.
    int itemIndexado(const QString &pCodigo) const;
    //! The item the code of this word and size is indexed at, from the short search table; -1
    //! when no such code is indexed.
    int itemCurto(quint64 pPalavra, qsizetype pTamanho) const;
    bool itemComCodigo(int pItem) const;

    QHash<QString, int> m_indice;
    //! The codes of m_indice and an open-addressing table over them, built on the first search
    //! after the index changed.
    mutable std::vector<QString> m_codigos;
    mutable std::vector<Busca> m_busca;
    //! Those codes again, searched from the bytes of a code of up to eight: built with m_busca.
    mutable std::vector<BuscaCurta> m_buscaCurta;
    std::vector<std::unique_ptr<TItemTabelaReferencia>> m_itens;
    QString m_nome;
    QString m_descricao;
    QString m_versao;
    int m_qtdColunas = 0;
    QString m_tituloColunas;
};

//! The reference tables of a layout, found by name; owned by the context.
class TTabelasReferencia
{
public:
    //! Called with each table; clearing pContinue stops the walk.
    using TProcessaTabelaReferencia = std::function<void(TTabelaReferencia *pTabelaReferencia, bool &pContinue)>;

    //! Raises ELayoutError without a context as owner.
    explicit TTabelasReferencia(TContextoZET *AOwner);
    ~TTabelasReferencia();
    TTabelasReferencia(const TTabelasReferencia &) = delete;
    TTabelasReferencia &operator=(const TTabelasReferencia &) = delete;

    //! Items read by the loaders since the list was created (the XML reader restarts it).
    int CountRegistros() const { return m_countRegistros; }
    //! The number of tables.
    int Count() const { return static_cast<int>(m_tabelas.size()); }
    //! The table names in load order.
    const QStringList &Nomes() const { return m_nomes; }

    //! A new empty table under pNome (replacing one of that name); returns it.
    TTabelaReferencia *add(const QString &pNome);
    //! A new table with these values under pNome; returns it.
    TTabelaReferencia *add(const QString &pNome, const QString &pDescricao, const QString &pVersao, int pQtdColunas,
                           const QString &pTituloColunas);
    //! clear, then a copy of every table of Source and of its name order.
    void assign(const TTabelasReferencia &Source);
    //! Frees every table (CountRegistros stays).
    void clear();
    //! The table registered under exactly that name, or nullptr.
    TTabelaReferencia *obtemTabRef(const QString &pTabRef) const;
    //! A number that changes whenever a table is registered or the list is cleared, and that no
    //! other list of the process has had: a table found under a name stays that name's table
    //! while the list's number is the one read then.
    std::uint64_t Geracao() const { return m_geracao; }
    //! obtemColuna of the named table; raises ELayoutError when there is no such table.
    QString obtemColuna(const QString &pTabRef, const QString &pCodigo, int pColuna) const;
    //! imprime of the named table; raises ELayoutError when there is no such table.
    void imprimeTabela(const QString &pNomeTabela) const;
    //! Calls the callback with each table in load order until it clears pContinue.
    void processaTabelasReferencia(const TProcessaTabelaReferencia &pProcessa) const;

    //! The reference rule TABLE.codigo=?N|MESSAGE.
    static QString obtemRegra(const QString &pTabRef, const QString &pMsg, const QString &pCampoId);
    //! The table name and the message of a reference rule.
    static void obtemDadosRegra(const QString &pRegra, QString &pTabRef, QString &pMsg);
    //! True when pValor is a code of the rule's table; otherwise false with the rule's message (or
    //! the missing-table text) in pMsg. A rule without "?N" names its value after "=".
    bool validarRegra(const QString &pRegra, const QString &pValor, QString &pMsg) const;
    //! Position N of the field a reference rule names; 0 when the rule names a literal value.
    static int posicaoCampoRegra(const QString &pRegra);

    //! Reads the "tabelas de referencia" section; false with the reason in pErro.
    bool carregarTabelasTxt(TContextoEnumerator &pCtxEnu, QString &pErro);
    //! Writes the "tabelas de referencia" section, tables ordered by name; false with the reason in pErro.
    bool salvarTabelasTxt(TContextoEnumerator &pCtxEnu, QString &pErro) const;
    //! Reads the tables named in configuracao.xml from tabelas.xml; false when that file cannot be had.
    bool carregarTabelas(const QDomDocument &pXML, QString &pErro);
    //! Closes configuracao.xml (pXMLRef) with the table list and writes tabelas.xml (pXMLTab).
    bool salvarTabelas(QStringList &pXMLRef, QStringList &pXMLTab, QString &pErro) const;

private:
    void registra(std::unique_ptr<TTabelaReferencia> pTabela, const QString &pNome);

    TContextoZET *m_owner;
    std::map<QString, std::unique_ptr<TTabelaReferencia>> m_tabelas;
    QStringList m_nomes;
    std::uint64_t m_geracao;
    int m_countRegistros = 0;
};

} // namespace tavir
