#pragma once

#include "generation/util_validacao.h"
#include "records/base/zet_reg.h"

#include <QHash>
#include <QString>

#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace tavir {

class TClasseRegistro;
class TRegistroDeclarado;
class TuvDocumento;

//! Whether a line is written, asked with the generator, the record object and its row.
using TCondicaoGeracao = bool (*)(const TuvDocumento &pGerador, const TRegistroDeclarado &pObjeto, const TDataSet &pLinha);
//! What is done to the record object before its line is written.
using TPreparoGeracao = void (*)(TuvDocumento &pGerador, TRegistroDeclarado &pObjeto);
//! What is done to the document object before its line is written, with its row at hand.
using TPreparoDocumento = void (*)(TuvDocumento &pGerador, TRegistroDeclarado &pObjeto, const TDataSet &pLinha);

//! One dependent of a generator's tree: a further record of the same object (no dataset), or the
//! rows of a child dataset, each a record object with dependents of its own.
struct TNoGeracao
{
    //! The record id written.
    const char16_t *id;
    //! The child dataset without "cds" ("DocNFFatura"); null: a further line of the parent's object.
    const char16_t *dataSet = nullptr;
    //! Written (with its dependents) only when this holds; null: always.
    TCondicaoGeracao condicao = nullptr;
    //! Written only when the parent's own line was admitted (0175, 0180 under 0150).
    bool soComPaiAdmitido = false;
    //! Runs on the object before its line is written.
    TPreparoGeracao preparo = nullptr;
    std::vector<TNoGeracao> filhos = {};
    //! The dataset is a top-level table: every row of the period, each object built without a
    //! parent (the pumps written ahead of a fuel item).
    bool doPeriodo = false;
    //! Only the first row that passes the condition is written.
    bool unico = false;
};

//! Where the document dataset is taken from while it is being edited.
enum class TModuloEdicao : quint8 { DM, Manutencao };

//! A per-record generator as data: its class name, its document record and dataset, and the
//! tree of what depends on the document, in file order.
struct TDefinicaoGerador
{
    //! The generator class's name ("TuvDocNF").
    const char16_t *nome;
    //! The block letter of its framing records.
    char16_t bloco;
    //! The document record id; null: the object's own line is not written (identification).
    const char16_t *id;
    //! The document dataset without "cds" ("DocNF").
    const char16_t *dataSet;
    TModuloEdicao moduloEdicao = TModuloEdicao::DM;
    std::vector<TNoGeracao> dependentes = {};
    //! Runs on the document object before its line is written.
    TPreparoGeracao preparo = nullptr;
    //! Runs on the document object, with its row, before its line is written.
    TPreparoDocumento preparoDocumento = nullptr;
    //! Written before the document's own line (its parent is the document object).
    std::vector<TNoGeracao> antes = {};
    //! When framed: the record written from a fresh identification right after the opening
    //! record (F020, F200); null: none.
    const char16_t *cabecalho = nullptr;
};

//! The one implementation of every per-record generator: it writes the current document row and
//! walks its tree, each child dataset's rows through the editing rules of the datasets or, when
//! nothing is edited, through the stream. A dependent object lives only while its lines are
//! written.
class TuvDocumento : public TUtilValidacao
{
public:
    TuvDocumento(TContextoZET *pContexto, const TDefinicaoGerador &pDefinicao);
    ~TuvDocumento() override;

    void setValorCriacao(const QString &pValue) override { m_valor = pValue; }
    //! The CreatePar value (a substitute UF); empty for Create.
    const QString &ValorCriacao() const noexcept { return m_valor; }
    TDataSet *DataSetDoc() override;
    std::unique_ptr<TZetReg> gerarClasseZet(bool pGerarInicioFimBloco) override;
    //! Kept, and made again from the next document row in its own storage.
    void devolveObjeto(std::unique_ptr<TZetReg> pObjeto) override { m_documentoDevolvido = std::move(pObjeto); }
    const TDefinicaoGerador &Definicao() const noexcept { return m_definicao; }

    //! The generator class of a definition (its Create and CreatePar).
    static TClasseUtilValidacao classeDe(const TDefinicaoGerador &pDefinicao);
    //! The generator classes of a block's table, one per row, in the table's order.
    static std::vector<TClasseUtilValidacao> classesDe(std::span<const TDefinicaoGerador> pTabela);
    //! The class of the table's row whose document record id is pIdRegistro, or none.
    static const TClasseUtilValidacao *classeDoId(std::span<const TDefinicaoGerador> pTabela,
                                                  const std::vector<TClasseUtilValidacao> &pClasses, const QString &pIdRegistro);
    //! The record class whose dataset is "cds" + the name, or nullptr.
    static const TClasseRegistro *classeDoDataSet(const QString &pNomeDataSet);

    //! Calls pPorLinha for each row of a dataset of this run (name without "cds"): a child
    //! table's rows of pLinhaPai, or a top-level table's rows of the period when pLinhaPai is
    //! null, from the stream or the datasets as the run reads.
    void percorreLinhas(const QString &pDataSet, const TDataSet *pLinhaPai, const std::function<void(TDataSet &)> &pPorLinha);
    //! Writes a record of the period's identification from a fresh identification generator.
    void gerarRegistroIdentificacao(const QString &pIdRegistro);

protected:
    //! Writes a document after a definition of the same dataset (the full tree or a reduced one).
    std::unique_ptr<TZetReg> geraDocumento(const TDefinicaoGerador &pDefinicao, bool pGerarInicioFimBloco);
    //! Starts a run: the list cleared, where it reads decided.
    void iniciaExecucao();
    //! Writes the dependents of an object (its row in pLinha).
    void geraDependentes(const std::vector<TNoGeracao> &pNos, TRegistroDeclarado &pObjeto, const TDataSet &pLinha,
                         bool pAdmitido);

private:
    //! percorreLinhas with the dataset's full name ("cdsDocNFFatura").
    void percorreLinhasCds(const QString &pNome, const TDataSet *pLinhaPai, const std::function<void(TDataSet &)> &pPorLinha);
    //! "cds" + a definition's dataset name, made once per name.
    const QString &nomeCds(const char16_t *pDataSet);
    //! The record class of a row's dataset, found once per dataset.
    const TClasseRegistro *classeDaLinha(const TDataSet &pLinha);
    void geraNo(const TNoGeracao &pNo, TRegistroDeclarado &pPai, const TDataSet &pLinhaPai, bool pPaiAdmitido);
    //! Returns whether the row passed the node's condition.
    bool geraLinha(const TNoGeracao &pNo, TRegistroDeclarado *pPai, TDataSet &pLinha);

    const TDefinicaoGerador &m_definicao;
    QString m_valor;
    std::unique_ptr<TuvDataSets> m_dataSets;
    TLeituraFluxo *m_fluxoDaVez = nullptr;
    QHash<const char16_t *, QString> m_nomesCds;
    //! The document dataset's name upper-cased.
    QString m_nomeDocMaiusculo;
    QHash<const TDataSet *, const TClasseRegistro *> m_classes;
    //! The record object each node writes its rows through (a node is never inside itself; the
    //! map's entries stay where they are while others are added).
    std::unordered_map<const TNoGeracao *, std::unique_ptr<TZetReg>> m_objetosDosNos;
    //! The last document object handed back, for the next document.
    std::unique_ptr<TZetReg> m_documentoDevolvido;
};

} // namespace tavir
