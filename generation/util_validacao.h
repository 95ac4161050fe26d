#pragma once

#include "database/datamodules/uv_datasets.h"

#include "periods/matriz_obrigatoriedade.h"

#include <QChar>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavir {

class TContextoAplicacao;
class TContextoZET;
class TDataSet;
class TDMConsulta;
class TInterfaceRegistro;
class TLeituraFluxo;
class TRegistroDeclarado;
class TRegistroZET;
class TRegistrosGerados;
class TUtilValidacao;
class TZetReg;

//! A generator class: its name and its two virtual constructors.
struct TClasseUtilValidacao
{
    QString nome;
    //! Create(pContexto).
    std::function<std::unique_ptr<TUtilValidacao>(TContextoZET *pContexto)> Create;
    //! CreatePar(pContexto, pValue).
    std::function<std::unique_ptr<TUtilValidacao>(TContextoZET *pContexto, const QString &pValue)> CreatePar;
};

//! The base of every generator: it turns rows of the open period into record lines through its
//! own line interface, appends the lines the obligation matrix admits to its list and advances
//! the layout context's run-time counters. Rows come from the data modules' datasets, or from a
//! stream of forward cursors (TLeituraFluxo) when one is given and nothing is being edited.
class TUtilValidacao
{
public:
    //! Over a layout context (not owned): its own line interface and in-memory list.
    explicit TUtilValidacao(TContextoZET *pContexto);
    virtual ~TUtilValidacao();
    TUtilValidacao(const TUtilValidacao &) = delete;
    TUtilValidacao &operator=(const TUtilValidacao &) = delete;

    //! The value of CreatePar; the base keeps it without using it.
    virtual void setValorCriacao(const QString &pValue) { (void)pValue; }
    //! The dataset whose rows the generator turns into lines.
    virtual TDataSet *DataSetDoc() = 0;
    //! Clears the list, then writes the lines of the document's current row and its dependents,
    //! framed by the block's opening and closing records when asked; returns the document's
    //! record object (the caller's).
    virtual std::unique_ptr<TZetReg> gerarClasseZet(bool pGerarInicioFimBloco) = 0;
    //! Hands back a record object gerarClasseZet returned, once its caller is done with it: a
    //! generator may build its next document in it. The base frees it.
    virtual void devolveObjeto(std::unique_ptr<TZetReg> pObjeto);
    //! Appends the block's opening record through the generator's interface and list.
    virtual void adicionaAberturaBloco(QChar pBloco, QChar pIndDad);
    //! Appends the block's closing record.
    void adicionaFechamentoBloco(QChar pBloco);

    //! Builds and appends an opening record: IND_DAD from the open period (the argument in block
    //! E only), UF "DV" in block 8.
    static void adicionaRegistroAberturaBloco(TInterfaceRegistro &pInterface, TRegistrosGerados &pLista, QChar pBloco,
                                              QChar pIndDad);
    //! Builds and appends a closing record: "QTD_LIN_" + letter = the block's lines + 1.
    static void adicionaRegistroFechamentoBloco(TInterfaceRegistro &pInterface, TRegistrosGerados &pLista, QChar pBloco);
    //! The generator class of a record id, by its first character; none for "9" and unknown ids.
    static const TClasseUtilValidacao *getUtilValidacao(const QString &pIdRegistro);
    //! The application context whose open period the opening records read (not owned).
    static void RegistrarContextoAplicacao(TContextoAplicacao *pContexto);
    static TContextoAplicacao *ContextoAplicacao();
    //! The query module the generators read (not owned): the one registered, for a module other
    //! than the program's while it is generated; null: the program's (DMConsulta).
    static void RegistrarConsulta(TDMConsulta *pConsulta);
    static TDMConsulta *Consulta();
    static QString marcaInicioBloco() { return QStringLiteral("INICIO BLOCO"); }
    static QString marcaFimBloco() { return QStringLiteral("FIM BLOCO"); }

    //! The lines generated so far.
    TRegistrosGerados &RegistrosGerados() const noexcept { return *m_lista; }
    //! The line interface.
    TInterfaceRegistro &InterfaceRegistro() const noexcept { return *fInterfaceRegistro; }
    TContextoZET *Contexto() const noexcept { return fContexto; }

    //! Reads through the stream while the document dataset is not being edited (not owned; null:
    //! the datasets).
    void setLeituraFluxo(TLeituraFluxo *pFluxo) noexcept { m_fluxo = pFluxo; }
    TLeituraFluxo *LeituraFluxo() const noexcept { return m_fluxo; }
    //! The document row to write when the block walks the stream (not owned; null: DataSetDoc's).
    void setLinhaDocumento(TDataSet *pLinha) noexcept { m_linhaDocumento = pLinha; }

    //! True when the dataset is in edit, insert or set-key state.
    static bool emEdicao(const TDataSet *pDataSet);
    //! Opens a closed dataset; one of the query module whose table hangs under another (the
    //! quadros and GIEF tables under the identification) is opened through its parent, whose
    //! opening opens it for the parent's current row.
    void abreDataSet(TDataSet *pDataSet) const;

protected:
    //! Lets the object's writer fill the interface for the record id, then emits the line when
    //! admitted; returns whether it was.
    bool gerarRegistro(const TRegistroDeclarado &pObjeto, const QString &pIdRegistro);
    //! Emits the interface's current record when the matrix (and its handler) admit it.
    bool adicionaRegistroGerado();
    //! Runs the procedure for the child dataset's rows under the editing rules and markers.
    void gerarRegistrosFilhos(TDataSet *pDataSet, const std::function<void()> &pPorLinha);
    //! True when a child table's dataset of the same module is being edited.
    bool temFilhaEmEdicao(const TDataSet &pDataSet) const;
    //! The record datasets to read: the query module's while DataSetDoc is not being edited,
    //! else those of the module that owns it.
    TuvDataSets obtemDataSets();
    static TuvDataSets dataSetsDM();
    static TuvDataSets dataSetsConsulta();
    static TuvDataSets dataSetsManutencao();
    //! The stream, when it is in use for this run (given, and DataSetDoc not being edited).
    TLeituraFluxo *fluxoAtivo();
    //! The document row to build the record object from.
    TDataSet *linhaDocumento();

    TContextoZET *fContexto;
    std::unique_ptr<TInterfaceRegistro> fInterfaceRegistro;
    //! The list, owned or shared with a block (m_lista points at one or the other).
    std::unique_ptr<TRegistrosGerados> fRegistrosGerados;
    TRegistrosGerados *m_lista;

private:
    TLeituraFluxo *m_fluxo = nullptr;
    TDataSet *m_linhaDocumento = nullptr;
    //! What the obligation matrix answered for each record type, while it and the obligation
    //! stay as they were.
    struct TAdmissoes
    {
        quint64 versao = 0;
        TObrigatoriedadeValidacao obrigatoriedade{};
        QHash<const TRegistroZET *, bool> porRegistro;
    } m_admissoes;
};

} // namespace tavir
