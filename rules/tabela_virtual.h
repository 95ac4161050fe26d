#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Text-keyed tables of one validation run: value lists, key lists, read keys and accumulators.
// A memory table keeps everything in memory; a file table keeps its first 10000 keys in memory
// and the rest in files of a private scratch folder, so that a validation of a very large
// record file does not hold millions of keys. Both answer the same, keys and values whole, and
// both are walked in the order in which the keys first arrived.

class QTemporaryDir;

namespace tavir {

//! The kind of values a table holds.
enum TTipoValor { tvString, tvExtended };

//! Called for each key of a walk; setting pPare ends it after this call.
using TOnProcessaElementoS = std::function<void(const QString &pChave, const QString &pValor, bool &pPare)>;
using TOnProcessaElementoN = std::function<void(const QString &pChave, long double pValor, bool &pPare)>;

//! The private scratch folder of the file tables of one run, created below the user's private
//! scratch folder on first use and removed with its last user.
class TPastaTabelasVirtuais
{
public:
    TPastaTabelasVirtuais();
    ~TPastaTabelasVirtuais();
    TPastaTabelasVirtuais(const TPastaTabelasVirtuais &) = delete;
    TPastaTabelasVirtuais &operator=(const TPastaTabelasVirtuais &) = delete;

    //! The folder; created on the first call. Raises EInOutError when it cannot be made.
    QString caminho();
    //! A path for a new index file: the table name (reduced to safe characters), "_", the
    //! folder's next sequence number, ".tv".
    QString novoArquivo(const QString &pNome);
    //! True once the folder exists.
    bool criada() const { return m_pasta != nullptr; }

private:
    std::unique_ptr<QTemporaryDir> m_pasta;
    int m_sequencia = 0;
};

namespace internal {
class ArquivoTabela;
}

//! A table from text keys to text or numeric values, in memory or spilled to files.
class TAbstractTabelaVirtual
{
public:
    //! Number of keys a file table keeps in memory before it uses its files.
    static constexpr int kMaxChavesMemoria = 10000;
    //! Depth of walks of one table started inside each other's callbacks.
    static constexpr int kMaxIteracoesAninhadas = 15;

    //! A table of values of kind pTipoValor. A file table (pMemoria false) puts its files in
    //! pPasta, or in a folder of its own when none is given.
    TAbstractTabelaVirtual(const QString &pNome, bool pMemoria, TTipoValor pTipoValor,
                           std::shared_ptr<TPastaTabelasVirtuais> pPasta = {});
    virtual ~TAbstractTabelaVirtual();
    TAbstractTabelaVirtual(const TAbstractTabelaVirtual &) = delete;
    TAbstractTabelaVirtual &operator=(const TAbstractTabelaVirtual &) = delete;

    //! The table name, used in its file names.
    const QString &Nome() const { return m_nome; }
    //! Memory mode.
    bool Memoria() const { return m_memoria; }
    //! The kind of values.
    TTipoValor TipoValor() const { return m_tipo; }
    //! The number of distinct keys.
    quint64 Count() const { return m_count; }
    //! Keys kept in the files (0 for a memory table).
    quint64 ChavesEmArquivo() const;

    //! Stores a text under a key, replacing an earlier one (text tables).
    void addS(const QString &pChave, const QString &pValor);
    //! Adds a number to the key's value; a new key starts from it (numeric tables).
    void addN(const QString &pChave, long double pValor);
    //! The text of a key; empty when absent.
    virtual QString consultarS(const QString &pChave);
    //! The number of a key; -1 when absent.
    virtual long double consultarN(const QString &pChave);
    //! localizarN then, when the key is present, addN of pValor, with one search (numeric tables).
    bool somaSePresente(const QString &pChave, long double pValor);
    //! localizarN then, when the key is absent, addN of pValor, with one search (numeric tables);
    //! true when it was absent.
    bool insereSeAusente(const QString &pChave, long double pValor);
    //! True when the key is present; its number in pValor (numeric tables).
    bool localizarN(const QString &pChave, long double &pValor);
    //! True when the key is present; its text in pValor (text tables).
    bool localizarS(const QString &pChave, QString &pValor);
    //! Empties the table; its files are released.
    void clear();

    //! Calls pProcS for every key, in arrival order; numbers come as text with two decimals.
    void processaElementoS(const TOnProcessaElementoS &pProcS);
    //! Calls pProcN for every key of a numeric table, in arrival order.
    void processaElementoN(const TOnProcessaElementoN &pProcN);
    //! Writes one line per key, eleven blanks + key + "=" + value, to a Windows-1252 file.
    void imprime(const QString &pFileName);

    //! Run at the start of each validation: removes the scratch folders that runs of ended
    //! processes left behind (the folders of live tables stay).
    static void initializarValidacao();

private:
    void exigeTipo(TTipoValor pTipo) const;
    //! A key known to be absent, added with its number.
    void insereN(const QString &pChave, long double pValor);
    bool usaArquivo() const;
    internal::ArquivoTabela &emMemoria();
    internal::ArquivoTabela &arquivo();
    std::pair<internal::ArquivoTabela *, qint64> localiza(const QString &pChave) const;
    template <class Visita>
    void percorre(Visita visita);

    QString m_nome;
    bool m_memoria;
    TTipoValor m_tipo;
    quint64 m_count = 0;
    // The first keys (all of them in memory mode) in compact blocks of memory; the rest of a
    // file table in its files.
    std::unique_ptr<internal::ArquivoTabela> m_emMemoria;
    std::shared_ptr<TPastaTabelasVirtuais> m_pasta;
    std::unique_ptr<internal::ArquivoTabela> m_arquivo;
    int m_iteracoes = 0;
};

//! The table callers create.
class TTabelaVirtual : public TAbstractTabelaVirtual
{
public:
    using TAbstractTabelaVirtual::TAbstractTabelaVirtual;
};

} // namespace tavir
