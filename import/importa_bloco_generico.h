#pragma once

#include "database/reserva_chaves.h"
#include "import/valores_cadastro.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tavir {

class FbStatement;
class FbStoreLoop;
class FbTransaction;
class TClientDataSet;
class TContextoZET;
class TControleBaseDados;
class TControleTransacao;
class TDM;
class TGravacaoAdiada;
class TInterfaceRegistro;
class TSQLConnection;
class TTabela;
class TTabelaAutoIncremento;
class TCampoZET;
class TRegistroZET;
class TZetReg;

//! A table of the layout that the importer cannot write as its description stands.
class EImportacao : public TavirError
{
public:
    using TavirError::TavirError;
};

//! A record of the file that cannot be stored (a refused key, a missing parent, a value its column
//! cannot hold): names the line and the record, so the import reports it as a critique and fails.
class EImportacaoRegistro : public EImportacao
{
public:
    EImportacaoRegistro(qint64 pLinha, const QString &pIdRegistro, const QString &pMotivo);
    //! The line of the file (from 1; 0 when the importer was not told).
    qint64 Linha() const noexcept { return m_linha; }
    const QString &IdRegistro() const noexcept { return m_idRegistro; }
    //! What went wrong, without the line and record.
    const QString &Motivo() const noexcept { return m_motivo; }

private:
    qint64 m_linha;
    QString m_idRegistro;
    QString m_motivo;
};

//! Progress of an import: the text to show, and a flag the receiver sets to ask for a stop.
using TAtualizaProgressoImportacao = std::function<void(const QString &pTexto, bool &pCancela)>;
//! What is done with a parsed record of a layout table.
using TProcessaRegistroImportacao = std::function<void(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)>;

//! How a parameter of an import statement is bound.
enum class TTipoParametroImportacao {
    Inteiro, //!< key columns, and numbers without decimals
    Texto,   //!< texts of up to 256 characters
    Blob,    //!< texts above 256 characters
    Data,    //!< dates
    Decimal, //!< numbers with decimals, bound exactly
    Nenhum,  //!< a layout type the importer does not know: always null
};

//! One parameter of an import statement, in the order of its marker in the text.
struct TParametroImportacao
{
    QString Nome;
    TTipoParametroImportacao Tipo = TTipoParametroImportacao::Nenhum;
};

//! The alternate keys of the rows an import stored in one table, as hashes that equal keys
//! always share (different keys may share one too): a row whose hash is new repeats no row.
class TChavesGravadas
{
public:
    //! False when the table's key does not hold the period (rows of other periods may match).
    bool adiavel = false;
    //! The positions of the key's columns in the table's statement.
    std::vector<int> posicoes;
    //! Notes a hash; false when it was there.
    bool insere(quint64 pHash);

private:
    std::vector<quint64> m_slots;
    std::size_t m_usados = 0;
};

//! The prepared statement of one layout table during an import, with the values bound to it.
class TExtTabelaImp
{
public:
    //! For the table (not owned), with no statement text yet.
    explicit TExtTabelaImp(TTabela &pTabela);
    //! Sets the table's IndLstExtTab back to 0 and frees the statement.
    ~TExtTabelaImp();
    TExtTabelaImp(const TExtTabelaImp &) = delete;
    TExtTabelaImp &operator=(const TExtTabelaImp &) = delete;

    //! The layout table.
    TTabela &Tabela() const noexcept { return *fTabela; }
    //! The statement's text.
    const QString &Sql() const noexcept { return m_sql; }
    //! The statement, once prepared (on its first run); null before.
    FbStatement *Sqlds() const noexcept { return fSqlds.get(); }
    //! The input parameters in order of their markers.
    const std::vector<TParametroImportacao> &Parametros() const noexcept { return m_parametros; }
    //! The position of the input parameter of that name, or -1.
    int IndiceParametro(const QString &pNome) const;
    //! True when the statement has an input parameter of that name.
    bool TemParametro(const QString &pNome) const { return IndiceParametro(pNome) >= 0; }
    //! The value bound to a parameter (null when unset).
    const FbValue &Valor(int pIndice) const { return m_valores.at(std::size_t(pIndice)); }
    //! The value bound to a parameter by name; raises EImportacao for an unknown name.
    const FbValue &Valor(const QString &pNome) const;
    //! Binds a value to a parameter.
    void setValor(int pIndice, const FbValue &pValor) { m_valores.at(std::size_t(pIndice)) = pValor; }
    //! True once the statement was rebuilt as UPDATE OR INSERT.
    bool AtualizaOuInsere() const noexcept { return m_atualizaOuInsere; }

    //! The record callback of the table; empty until registered.
    TProcessaRegistroImportacao EvPrRe;
    //! Position of the output parameter that receives the stored key; -1 without one.
    int IndParamRetorno() const noexcept { return fIndParamRetorno; }
    //! Position of the input parameter of the row's own key that the children read; -1 without one.
    int IndParamIncremento() const noexcept { return fIndParamIncremento; }

private:
    friend class TImportaBlocoGenerico;

    //! The key columns a row draws itself or takes from its parent's row.
    struct TChavePai
    {
        int posicao = -1;
        int posicaoPai = -1;
    };

    //! A field of a record that the statement takes, resolved once per record: its parameter and
    //! how its value is read (the field's type, upper-cased, and whether it has decimals).
    struct TCampoMapeado
    {
        const TCampoZET *campo = nullptr;
        int posicao = -1;
        char16_t tipo = 0;
        bool decimal = false;
    };
    //! The fields of pRegistro that go to this statement, resolved on its first row.
    const std::vector<TCampoMapeado> &camposDe(const TRegistroZET &pRegistro);

    std::unique_ptr<FbStatement> fSqlds;
    //! The rows written behind the reading by a plain INSERT go through this loop of the table
    //! (returning the key column when the statement returns it) instead of the statement; null
    //! until the first.
    std::unique_ptr<FbStoreLoop> m_laco;
    TTabela *fTabela;
    //! The alternate keys of the table's rows the importer stored (its own; null until asked).
    TChavesGravadas *m_chavesGravadas = nullptr;
    int fIndParamRetorno = -1;
    int fIndParamIncremento = -1;
    QString m_sql;
    //! The table's name in the statement.
    QString m_tabelaSql;
    std::vector<TParametroImportacao> m_parametros;
    std::vector<FbValue> m_valores;
    bool m_atualizaOuInsere = false;
    // Keys: positions of the period, the row number and the own increment, and the parent's.
    int m_posMovimento = -1;
    int m_posSequencial = -1;
    int m_posIncremento = -1;
    int m_baseCampos = 0;
    bool m_ocorrenciaUnica = false;
    std::vector<TChavePai> m_chavesPai;
    // The fields of the record last filled, by position (rebuilt for another record).
    const TRegistroZET *m_registroMapeado = nullptr;
    std::vector<TCampoMapeado> m_camposMapeados;
    // The stored row found by the alternate key before an UPDATE OR INSERT.
    std::unique_ptr<FbStatement> m_busca;
    QString m_sqlBusca;
    std::vector<int> m_posAlternativa;
    std::vector<int> m_posChave;
    // The key counters of the period the statement last drew for.
    int m_movimentoFaixas = -1;
    int m_geracaoFaixas = -1;
    TReservaChaves::TFaixa *m_faixaSequencial = nullptr;
    TReservaChaves::TFaixa *m_faixaIncremento = nullptr;
};

//! The statements of the layout tables of one import; owns its entries.
class TExtListTabImport
{
public:
    TExtListTabImport();
    ~TExtListTabImport();
    TExtListTabImport(const TExtListTabImport &) = delete;
    TExtListTabImport &operator=(const TExtListTabImport &) = delete;

    //! Appends the entry of a table and stores its position in the table's IndLstExtTab.
    TExtTabelaImp &addTabela(TTabela &pTabela);
    //! The entry at a position; raises EImportacao outside the list.
    TExtTabelaImp &getItem(int Index) const;
    //! The number of entries.
    int Count() const noexcept { return int(fLstTab.size()); }

private:
    std::vector<std::unique_ptr<TExtTabelaImp>> fLstTab;
};

//! The base of the block importers: one prepared statement per layout table built from the
//! layout's description of its tables, filled from a parsed record line and run, with the keys of
//! a parent row passed to its children by parameter name and the row keys reserved in blocks from
//! the database's key counters.
class TImportaBlocoGenerico
{
public:
    TImportaBlocoGenerico();
    virtual ~TImportaBlocoGenerico();
    TImportaBlocoGenerico(const TImportaBlocoGenerico &) = delete;
    TImportaBlocoGenerico &operator=(const TImportaBlocoGenerico &) = delete;

    //! Number of the period being imported: T000_MOVIMENTO of the rows and part of the counters' keys.
    int Movimento() const noexcept { return FNumMovimento; }
    void setMovimento(int pMovimento) { FNumMovimento = pMovimento; }
    //! The main data module; gives the connection and the key generator unless set apart.
    TDM *DataModule() const noexcept { return FDM; }
    void setDataModule(TDM *pDM) { FDM = pDM; }
    //! The database control.
    TControleBaseDados *ControleDB() const noexcept { return FCtrlBaseDados; }
    void setControleDB(TControleBaseDados *pControle) { FCtrlBaseDados = pControle; }
    //! The layout context.
    TContextoZET *Contexto() const noexcept { return FContexto; }
    void setContexto(TContextoZET *pContexto) { FContexto = pContexto; }
    //! The progress callback; may be empty.
    const TAtualizaProgressoImportacao &AtualizaProgressoImportacao() const noexcept { return FAtualizaProgressoImportacao; }
    void setAtualizaProgressoImportacao(TAtualizaProgressoImportacao pCallback) { FAtualizaProgressoImportacao = std::move(pCallback); }
    //! Working references of the block importers to datasets of the current rows.
    TClientDataSet *CdsAuxiliar = nullptr;
    TClientDataSet *CdsAuxiliarFilho = nullptr;
    TClientDataSet *CdsAuxiliarNeto = nullptr;
    //! True while documents are added to an existing period.
    bool ExecutandoAdicionar = false;
    //! True while the automatic-calculation engine drives the importer.
    bool ExecutandoCalculosAutomaticos = false;

    //! The connection the statements run on (the data module's sqlCon unless set here).
    TSQLConnection *Conexao() const noexcept;
    void setConexao(TSQLConnection *pConexao) { m_conexao = pConexao; }
    //! The key generator the blocks of keys come from (the data module's unless set here).
    TTabelaAutoIncremento *GeradorChaves() const;
    void setGeradorChaves(TTabelaAutoIncremento *pGerador) { m_gerador = pGerador; }
    //! A reservation shared with other importers (not owned); without one the importer keeps
    //! its own over the key generator.
    void setReservaChaves(TReservaChaves *pReserva) { m_reservaExterna = pReserva; }
    //! The import transaction the block importers count their statements in (not owned).
    TControleTransacao *ControleTransacao() const noexcept { return m_controleTransacao; }
    void setControleTransacao(TControleTransacao *pControle) { m_controleTransacao = pControle; }

    //! Rebuilds the statement list for every table of the record's layout context.
    virtual void PreparaTabelasImportacao(TInterfaceRegistro &pInterfaceRegistro);
    //! Writes the statement text and the parameters of a table: INSERT, or UPDATE OR INSERT
    //! MATCHING the alternate key, with the parent's key columns taken from the parent's
    //! statement. A key column the parent's statement does not carry raises EImportacao.
    void MontaSqlInsercao(TTabela &pTabela, TExtTabelaImp &pSqlds, bool pAtualizaOuInsere, const TExtTabelaImp *pSqldsPai);
    //! Fills a table's statement from a record: its keys (drawn, or the parent's) and values.
    void PreencheParametrosTabela(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro, const TExtTabelaImp *pSqldsPai,
                                  TExtTabelaImp &pSqlds);
    //! Runs the record's table callback.
    void ProcessaRegistro(TInterfaceRegistro &pInterfaceRegistro);
    //! Fills only the record's field values into a table's statement; its keys stay as they are
    //! (a record that completes a row begun by an earlier one).
    void PreencheValoresTabela(TInterfaceRegistro &pInterfaceRegistro, TExtTabelaImp &pSqlds)
    {
        preencheValores(pInterfaceRegistro, pSqlds);
    }

    //! The domestic participants of the open period (registry and loaded-document tables, UF
    //! other than "EX"), one entry per identity keyed by TListaValoresParticipante::ChaveNacional;
    //! the caller owns it.
    std::unique_ptr<TListaValoresParticipante> CarregaListaParticipante();
    //! The same for the foreign participants (UF "EX"), keyed by ChaveEstrangeiro.
    std::unique_ptr<TListaValoresParticipante> CarregaListaParticipanteEx();
    //! A lookup from a dataset of the data module, reopened first: for every row, the texts of the
    //! fields listed in Campos (each name followed by ";") to the text of Campochave. Raises
    //! EImportacao for a dataset the data module does not have.
    std::unique_ptr<TValoresCadastro> CarregaCadastroListaBinaria(const QString &Nomecds, const QString &Campos,
                                                                  const QString &Campochave);

    //! The six standard record callbacks.
    void InsereRegistro(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);
    void InsereRegistroRetornandoChave(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);
    void InsereRegistroFilho(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);
    void InsereRegistroFilhoRetornandoChave(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);
    void PreencheParametros(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);
    void PreencheParametrosFilho(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);

    //! Every field parameter of the record's current layout record to its application default,
    //! or null; field values are not read.
    void AplicaValoresPadrao(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro, TExtTabelaImp &pSqlds);
    //! AplicaValoresPadrao on the statement of record pIDRegistro's table, the record switched
    //! to that id meanwhile and back afterwards, also on failure.
    void AplicaValoresPadraoRegistro(const QString &pIDRegistro, TInterfaceRegistro &pInterfaceRegistro);
    //! Reports progress through the callback, then lets pending events run.
    void NotificaProgresso(const QString &pTexto);
    //! True when the two record ids are equal (case-sensitive).
    static bool VerificaPersistencia(const QString &pIdRegistro, const QString &pRegistro) { return pIdRegistro == pRegistro; }

    //! Runs the statement of a table filled by PreencheParametros(Filho): without a returning
    //! clause it executes; with one it also takes the stored key, answering a duplicate as the
    //! key-returning callbacks do. A stored row that an UPDATE OR INSERT matches keeps its keys;
    //! a new row is stored under the keys the fill drew.
    void ExecutaTabela(TTabela &pTabela);
    //! The entry of a table prepared for this import; raises EImportacao for one that is not.
    TExtTabelaImp &Entrada(const TTabela &pTabela) const;
    //! The thread the rows of an import pass go to (not owned; null: each row is written at once),
    //! for a period whose rows of the importer's tables are all the importer's own (a new one): a
    //! row that may repeat the alternate key of one of them is written at once, to update it.
    //! Only an importer whose record failures all end the import as the record's own
    //! (EImportacaoRegistro) takes it: a refused row is reported after the import moved on.
    void setGravacaoAdiada(TGravacaoAdiada *pGravacao) noexcept { m_adiada = m_aceitaAdiada ? pGravacao : nullptr; }
    //! The line of the file of the record being handled, set by whoever feeds the records (from 1;
    //! 0 when unknown). Critiques of records that cannot be stored name it.
    qint64 LinhaArquivo() const noexcept { return m_linhaArquivo; }
    void setLinhaArquivo(qint64 pLinha) noexcept { m_linhaArquivo = pLinha; }
    //! Raises EImportacaoRegistro for the record at the current line.
    [[noreturn]] void FalhaRegistro(const TInterfaceRegistro &pInterfaceRegistro, const QString &pMotivo) const;
    //! Raises EImportacaoRegistro for a record id at the current line.
    [[noreturn]] void FalhaRegistro(const QString &pIdRegistro, const QString &pMotivo) const;
    //! True when the user asked to stop through the progress callback.
    bool ImportacaoCancelada() const noexcept { return fCancelaImportacao; }
    //! Puts the key counters back to the last keys used (where nobody drew after them) and
    //! forgets the reserved blocks; also done on destruction.
    void EncerraChaves();

protected:
    //! The object of the record at the current line, under pPai (null for a top record); a
    //! record without a class, or one its class refuses, raises EImportacaoRegistro.
    std::unique_ptr<TZetReg> NovoObjetoRegistro(TZetReg *pPai, TInterfaceRegistro &pInterfaceRegistro) const;
    //! A new object of the record added to pPai's child list pColecao; a missing parent, a list
    //! the parent lacks or a key the list refuses raises EImportacaoRegistro.
    TZetReg *AnexaObjetoRegistro(TZetReg *pPai, const char16_t *pColecao, TInterfaceRegistro &pInterfaceRegistro) const;
    //! The parent's entry of a table, or null for a top-level table.
    TExtTabelaImp *EntradaPai(const TTabela &pTabela) const;
    //! The statement list.
    TExtListTabImport &ListaTabelas() const noexcept { return *fLstAuxImportacao; }
    //! Runs a table's statement once as it is filled, with no retry of a duplicate; a returned
    //! key goes where the children read it.
    void ExecutaComando(TExtTabelaImp &pEntrada) { executa(pEntrada, true); }
    //! The same for the row of the record at line pLinha, id pIdRegistro, which an earlier line
    //! left waiting: a refusal names that record.
    void ExecutaComando(TExtTabelaImp &pEntrada, qint64 pLinha, const QString &pIdRegistro) { executa(pEntrada, true, pLinha, &pIdRegistro); }
    //! The importer reports every failure of a record's row as that record's (see setGravacaoAdiada).
    void aceitaGravacaoAdiada() noexcept { m_aceitaAdiada = true; }

private:
    //! Runs the statement; with pAdiavel, an INSERT may go to the import's writing thread (the
    //! row belongs to line pLinha, id pIdRegistro; null: the record being handled).
    void executa(TExtTabelaImp &pEntrada, bool pAdiavel = false, qint64 pLinha = 0, const QString *pIdRegistro = nullptr);
    void executaGuardandoChave(TExtTabelaImp &pEntrada);
    void executaRetornandoChave(TTabela &pTabela, TInterfaceRegistro *pInterfaceRegistro, TExtTabelaImp &pEntrada);
    //! Whether the filled row of a plain INSERT may be written behind the reading: an import
    //! thread takes the rows and the row's alternate key repeats none this importer stored.
    bool novaNaTabela(const TTabela &pTabela, TExtTabelaImp &pEntrada);
    void preencheChaves(TTabela &pTabela, const TExtTabelaImp *pSqldsPai, TExtTabelaImp &pSqlds, bool pProprias);
    void preencheValores(TInterfaceRegistro &pInterfaceRegistro, TExtTabelaImp &pSqlds);
    bool buscaLinhaGravada(TExtTabelaImp &pEntrada);
    void preparaBusca(TExtTabelaImp &pEntrada);
    int proximaChave(TExtTabelaImp &pEntrada, bool pIncremento);
    TReservaChaves &reserva();
    void liga(FbStatement &pStmt, const TExtTabelaImp &pEntrada);
    //! The key and the alternate key of a table as the database holds them.
    struct TChavesTabela
    {
        QStringList chave;
        QStringList alternativa;
    };
    const TChavesTabela &chavesDaTabela(const TTabela &pTabela);

    const void *m_tabelasChaves = nullptr;
    QHash<QString, TChavesTabela> m_chaves;

    int FNumMovimento = 0;
    TDM *FDM = nullptr;
    TControleBaseDados *FCtrlBaseDados = nullptr;
    TContextoZET *FContexto = nullptr;
    TAtualizaProgressoImportacao FAtualizaProgressoImportacao;
    std::unique_ptr<TExtListTabImport> fLstAuxImportacao;
    bool fCancelaImportacao = false;
    TSQLConnection *m_conexao = nullptr;
    TTabelaAutoIncremento *m_gerador = nullptr;
    TReservaChaves *m_reservaExterna = nullptr;
    std::unique_ptr<TReservaChaves> m_reservaPropria;
    TControleTransacao *m_controleTransacao = nullptr;
    qint64 m_linhaArquivo = 0;
    TGravacaoAdiada *m_adiada = nullptr;
    std::map<QString, TChavesGravadas> m_chavesGravadas;
    bool m_aceitaAdiada = false;
};

} // namespace tavir
