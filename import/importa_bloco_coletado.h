#pragma once

#include "import/importa_bloco_generico.h"
#include "records/base/zet_reg.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace tavir {

class TClasseRegistro;
class TColecaoZetReg;
class TRegistroDeclarado;

//! Where a record of a collected block goes while the file is read.
enum class TGuardaRegistro : quint8 {
    Lista,    //!< a document of the block: the end of its list, in file order
    Colecao,  //!< a child in its parent's collection, in key order, no two of the same key
    Unico,    //!< the single child of its parent; a later one replaces it
    Mesclado, //!< no object of its own: its fields complete the record it follows
};

//! One record of a collected block.
struct TRegraRegistro
{
    //! The record id ("A020").
    const char16_t *id;
    //! The record it hangs under or completes; empty for a document.
    const char16_t *pai;
    TGuardaRegistro guarda;
};

//! How a kept record and what hangs under it are written: its row, then its children's records
//! in the order given, its row posted after them (or, with postaAntes, before them).
struct TPassoGravacao
{
    const char16_t *id;
    std::vector<TPassoGravacao> filhos = {};
    bool postaAntes = false;
};

//! A record kept until its block is written: the values of its line and of the lines merged
//! into it as one UTF-8 text, the line it came from, and its children. It holds no field maps;
//! the record object is made again from the text when it is written.
class TRegistroColetado : public TZetReg
{
public:
    TRegistroColetado(int pRegra, int pLinha, QByteArray pTexto);
    ~TRegistroColetado() override;

    //! The key texts of the line's record object, lent while the record is added to its collection.
    struct TChaves
    {
        QString chave;
        QString key;
    };
    //! The key text as messages show it (only while the record is added to its collection).
    QString Key() const override { return m_chaves ? m_chaves->key : QString(); }
    //! The key the collection orders by (only while the record is added to its collection).
    QString ChaveComparacao() const override { return m_chaves ? m_chaves->chave : QString(); }
    //! Nothing: the record object made from the text fills rows.
    void ResgataDataSet(TDataSet &) override {}

    //! The rule of the record in its block's table.
    int Regra() const noexcept { return m_regra; }
    //! The values: "ID|v1|v2|..." per line, the record's own first, merged lines after "\n".
    const QByteArray &Texto() const noexcept { return m_texto; }
    //! Adds a merged line's values.
    void Mescla(const QByteArray &pTexto);
    //! The children of one slot of the record's rule (null while none came).
    TColecaoZetReg *Filhos(int pSlot) const;
    //! The collection of a slot, made on first use.
    TColecaoZetReg &CriaFilhos(int pSlot, int pVagas);
    //! Lends the key texts the collection takes on adding (null: none).
    void setChaves(const TChaves *pChaves) noexcept { m_chaves = pChaves; }

private:
    quint16 m_regra;
    QByteArray m_texto;
    std::unique_ptr<std::unique_ptr<TColecaoZetReg>[]> m_filhos;
    const TChaves *m_chaves = nullptr;
};

//! Base of the importers of the blocks that are only collected while the file is read and
//! written after it: each record is kept as a compact TRegistroColetado under the rule of its
//! block's table, and the writers make the record objects again, one at a time, to fill the
//! rows of the main data module's datasets or their own statements.
class TImportaBlocoColetado : public TImportaBlocoGenerico
{
public:
    //! The rules of the block, in the order record ids are compared.
    explicit TImportaBlocoColetado(std::vector<TRegraRegistro> pRegras);
    ~TImportaBlocoColetado() override;

    //! Keeps a record of the block as its rule says; an id outside the table does nothing. A
    //! record whose parent has not come, or whose key its parent already holds, raises
    //! EImportacaoRegistro naming its line.
    void TrataRegistro(TInterfaceRegistro &pInterfaceRegistro);
    //! The kept documents of a record id, in file order.
    const std::vector<std::unique_ptr<TRegistroColetado>> &Documentos(const QString &pId) const;
    //! The last kept record of an id (null before one came, or once a new parent took its place).
    TRegistroColetado *Atual(const QString &pId) const;
    //! Number of kept records (documents and children).
    qint64 QuantidadeColetada() const noexcept { return m_quantidade; }
    //! The children of a kept record under a record id, in their order.
    std::vector<TRegistroColetado *> FilhosDe(const TRegistroColetado &pRegistro, const QString &pId) const;
    //! The record object of a kept record, made from its values, with pPai as its owner.
    std::unique_ptr<TRegistroDeclarado> MontaRegistro(const TRegistroColetado &pRegistro, TZetReg *pPai);
    //! The record id of a kept record.
    QString IdDe(const TRegistroColetado &pRegistro) const;

protected:
    //! Writes one kept record with its children through the datasets: appended and filled, the
    //! children's steps, posted. A refused row raises EImportacaoRegistro naming the record's line.
    //! Once a document (no pPai) is stored, or has failed, the datasets it used hold no rows.
    void GravaDataSet(const TRegistroColetado &pRegistro, const TPassoGravacao &pPasso, TZetReg *pPai);
    //! GravaDataSet for every kept document of the step's id.
    void GravaDocumentos(const TPassoGravacao &pPasso);
    //! The main data module's dataset of a class, opened when closed; for a document, the dataset
    //! of the table it hangs under is opened on the period's row when it is closed.
    TClientDataSet &DataSetDe(const TClasseRegistro &pClasse, bool pDocumento);
    //! Raises EImportacaoRegistro for a kept record with the reason.
    [[noreturn]] void FalhaColetado(const TRegistroColetado &pRegistro, const QString &pMotivo) const;
    //! The layout context in use (the importer's, or the data module's).
    TContextoZET &ContextoEmUso() const;

private:
    struct Regra
    {
        QString id;
        int pai = -1;
        TGuardaRegistro guarda;
        const TClasseRegistro *classe = nullptr;
        //! The slot of the record under its parent, and the vagas of its own children.
        int slot = -1;
        int vagas = 0;
        //! The rules below this one, whose current records a new one of this rule ends.
        std::vector<int> descendentes;
    };
    int regraDoId(const QString &pId) const;
    void gravaRegistro(const TRegistroColetado &pRegistro, const TPassoGravacao &pPasso, TZetReg *pPai);
    void salvaDocumento(const TRegistroColetado &pRegistro, TClientDataSet &pDataSet);
    void liberaDataSets(bool pFalhou);
    void tornaAtual(int pRegra, TRegistroColetado *pRegistro);
    void preencheLinha(TInterfaceRegistro &pInterfaceRegistro, QByteArrayView pLinha);
    static QByteArray textoDaLinha(const TInterfaceRegistro &pInterfaceRegistro);

    std::vector<Regra> m_regras;
    std::vector<std::vector<std::unique_ptr<TRegistroColetado>>> m_documentos;
    std::vector<TRegistroColetado *> m_atuais;
    std::unique_ptr<TInterfaceRegistro> m_linha;
    //! The datasets the document being written has rows in.
    std::vector<TClientDataSet *> m_emUso;
    qint64 m_quantidade = 0;
};

} // namespace tavir
