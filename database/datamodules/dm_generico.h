#pragma once

#include "database/datamodules/list_client_data_set.h"
#include "database/datamodules/tabela_mascara.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_set_provider.h"
#include "platform/dataset/sql_connection.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/errors/errors.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;

namespace tavir {

class TContextoZET;
class TControleBaseDados;
class TDadosConexao;

//! The kind of dialog a message asks for.
enum class TTipoMensagem {
    Mensagem,    //!< a plain message box
    Erro,        //!< an error dialog with an OK button
    Aviso,       //!< a warning dialog with an OK button
    Informacao,  //!< an information dialog
    Confirmacao, //!< a dialog of the confirmation type with an OK button
};

//! Raised where the program must end at once; the message was already shown and the module's
//! TerminarAplicacao is set. The caller ends the program.
class ETerminarAplicacao : public EAbort
{
};

//! The last failed write of a dataset: the message and the kind of change.
class TUpdateErrorRecord
{
public:
    //! The message; blank when there was no failure.
    QString MessageError;
    //! The kind of the change that failed.
    TUpdateKind UpdateKind = TUpdateKind::ukModify;

    //! Empties the message and sets the kind to modify.
    void Clear();
    //! True when the message is not blank.
    bool hasError() const;
};

//! The validation hooks of the data-entry forms; the file generation subsystem supplies the
//! working subclass. Everything here does nothing.
class TGenericContextoValidacao
{
public:
    //! Over the loaded layout context (not owned).
    explicit TGenericContextoValidacao(TContextoZET *pContexto);
    virtual ~TGenericContextoValidacao();

    //! The records prepared for a validation.
    QStringList Registros;
    //! Index of the first record of the document, -1 when none.
    int NoRegistroInicioDoc = -1;
    //! Index of the last record of the document, -1 when none.
    int NoRegistroFimDoc = -1;

    //! Marks block 0 for regeneration when the dataset belongs to it.
    virtual void marcaAtualizacaoBloco0(const QString &pCdsName);
    //! Prepares the records of a record id.
    virtual void preparaRegistros(const QString &pRegistroId);
    //! Prepares the records of E026.
    virtual void preparaRegistrosE026(const QString &pRegistroId);
    //! Prepares the records of 8505.
    virtual void preparaRegistros8505(const QString &pRegistroId);
    //! Prepares the STDA records.
    virtual void preparaRegistrosSTDA(const QString &pRegistroId, bool GerarG610);
    //! Generates block 0.
    virtual void gerarBloco0(bool pLimparContexto);
    //! Checks the standard dataset of a record id; false here.
    virtual bool verificaCdsPadrao(const QString &pRegistroId, TDataSet *pCdsPadrao, QString &pUVName);

protected:
    //! The layout context (not owned).
    TContextoZET *Contexto;
};

//! Opens the field-mask form; the main data module supplies the working subclass.
class TGenericControleMascara
{
public:
    virtual ~TGenericControleMascara();
    //! Does nothing here.
    virtual void abrirFormulario(QObject *Sender, QObject *Owner);
};

//! The base data module: the connection and one work triple of datasets, the executable's
//! version, the edit masks, display formats and limits of the mask dictionary MASCARA applied
//! to every client dataset that opens, and the handlers that write a posted or deleted row at
//! once and put the dataset back in edit (or bring the deleted row back) when the database
//! refuses it.
class TDMGenerico
{
public:
    //! Builds the components; a derived module attaches ControleBaseDados and then calls
    //! DataModuleCreate.
    TDMGenerico();
    virtual ~TDMGenerico();

    //! Shows a message; without a handler messages go to the program's message routine.
    using TMensagemEvent = std::function<void(TTipoMensagem pTipo, const QString &pTexto)>;
    //! Asks a Yes/No question; true for Yes. Without a handler the answer is Yes.
    using TPerguntaEvent = std::function<bool(const QString &pPergunta)>;
    //! A dialog of the connection store over a connection; true and the connection filled when the
    //! user gave one.
    using TConexaoEvent = std::function<bool(TDadosConexao &pDadosConexao)>;

    //! Message and question hooks (a window fills them).
    TMensagemEvent OnMensagem;
    TPerguntaEvent OnPergunta;
    //! The active stored connection, asking the user when there is none.
    TConexaoEvent OnRecuperaConexaoAtiva;
    //! The list of stored connections, positioned on the given one.
    TConexaoEvent OnMostraConexoes;
    //! Stores a connection as the active one.
    std::function<void(const TDadosConexao &pDadosConexao)> OnArmazenaConexao;
    //! The empty database a missing local database is copied from.
    QString ArquivoBancoVazio;
    //! True when the module asked the application to terminate.
    bool TerminarAplicacao() const noexcept { return m_terminar; }
    TDMGenerico(const TDMGenerico &) = delete;
    TDMGenerico &operator=(const TDMGenerico &) = delete;

    //! The database connection.
    TSQLConnection sqlCon{QStringLiteral("sqlCon")};
    //! The work SQL dataset.
    TSQLDataSet sqldsWork{QStringLiteral("sqldsWork")};
    //! The work provider (where key only, multi-row updates, command text, quoted names).
    TDataSetProvider dspWork{QStringLiteral("dspWork")};
    //! The work client dataset.
    TClientDataSet cdsWork{QStringLiteral("cdsWork")};

    //! Major version of the executable.
    int Versao = 0;
    //! Minor version.
    int Release = 0;
    //! Build number.
    int Build = 0;
    //! First character of the release part of the version.
    QChar TipoVersao;
    //! The executable's product name.
    QString NomeSistema;
    //! The system's acronym (set by the derived module).
    QString SiglaSistema;
    //! The capsule file extension (set by the derived module).
    QString ExtensaoCapsula;
    //! Name text of the database type in use.
    QString SessionName;
    //! The validation hooks (not owned), or null.
    TGenericContextoValidacao *ContextoValidacao = nullptr;
    //! The mask form hook (not owned), or null.
    TGenericControleMascara *ControleMascara = nullptr;
    //! Called by the maintenance forms after a confirmed record.
    std::function<void(TDataSet &DataSet)> AfterPostManutencao;
    //! Called by the maintenance forms after a deleted record.
    std::function<void(TDataSet &DataSet)> AfterDeleteManutencao;
    //! The database control component (not owned), attached by the derived module.
    TControleBaseDados *ControleBaseDados = nullptr;
    //! The auxiliary dataset an edit form registers while it adds an observation, or null.
    TClientDataSet *CdsAuxRuntime = nullptr;
    //! The mask index.
    TArvoreBinariaTabelaMascara &AbCdsComMascaras() noexcept { return *m_mascaras; }
    //! The record of the last failed write.
    TUpdateErrorRecord &UpdateErrorRecord() noexcept { return *m_erroAtualizacao; }
    //! The file-backed datasets of client-dataset mode (empty outside it).
    TListClientDataSet &ListaDataSetsArquivo() noexcept { return *m_listaArquivos; }

    //! Creation: masks on, version information read, client-dataset mode set up when on.
    void DataModuleCreate();
    //! Destruction: frees the mask index and the update-error record (also done by the destructor).
    void DataModuleDestroy();

    //! Outside client-dataset mode, drops the dataset's pending changes.
    virtual void GenericDataSetAfterCancel(TDataSet &DataSet);
    //! Writes the dataset's pending changes; a refused change is raised after the dataset was
    //! put back in edit (or, for a delete, its pending changes were dropped).
    virtual void GenericDataSetAfterPost(TDataSet &DataSet);
    //! Applies the mask dictionary's settings to the dataset's fields.
    virtual void GenericDataSetAfterOpen(TDataSet &DataSet);
    //! Oracle session set-up; this program attaches to Firebird only, so it does nothing.
    virtual void ConfiguraAmbienteOracle();
    //! Client-dataset mode set-up; nothing here.
    virtual void InicializaModoCDS();
    //! True when the record id is a source of the automatic calculations; false here.
    virtual bool registroEhFonteCa(const QString &pId);

    //! Records a provider's failed row (message and kind); the provider skips the row.
    void GenericProviderUpdateError(TDataSetProvider &Sender, TDataSet &DataSet, const EDatabaseError &E,
                                    TUpdateKind UpdateKind, TResolverResponse &Response);
    //! After connecting: the Oracle set-up for an Oracle connection.
    void GenericSqlConnectionAfterConnect(TSQLConnection &Sender);
    //! Before connecting: the stored active connection, a missing local database copied from the
    //! empty one, and the database control run until it succeeds or the user gives up (which ends
    //! the program: ETerminarAplicacao).
    virtual void GenericSqlConnectionBeforeConnect(TSQLConnection &Sender);
    //! Lets the user switch to another stored connection; false when the user kept the current
    //! one. Giving up after a failed switch ends the program (ETerminarAplicacao).
    bool trocaConexao();
    //! Closes the work SQL dataset with the work client dataset.
    void cdsWorkAfterClose(TDataSet &DataSet);

    //! Applies one dictionary row to a field, by the field's kind.
    static void aplicaMascara(TField &campo, const TCampoMascara &mascara);
    //! The greatest value of a decimal field of that size and decimals.
    static long double limiteDecimal(int tamanho, int precisao);

protected:
    void mensagem(TTipoMensagem pTipo, const QString &pTexto) const;
    bool pergunta(const QString &pTexto) const;
    //! Shows the error, asks the application to terminate and raises ETerminarAplicacao.
    [[noreturn]] void terminaAplicacao(const QString &pTexto);
    //! The control's failure: Mensagem, and "Motivo: " with Erro when there is one.
    QString textoFalhaControle() const;

    bool m_conectando = false;
    bool m_terminar = false;

private:
    bool modoCDS() const;

    bool m_mascarasAtivas = false;
    bool m_aplicandoMascaras = false;
    std::unique_ptr<TArvoreBinariaTabelaMascara> m_mascaras;
    std::unique_ptr<TUpdateErrorRecord> m_erroAtualizacao;
    std::unique_ptr<TListClientDataSet> m_listaArquivos;
};

} // namespace tavir
