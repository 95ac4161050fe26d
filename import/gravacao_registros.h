#pragma once

#include "platform/dataset/params.h"
#include "platform/dataset/sql_data_set.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace tavir {

class TColecaoZetReg;
class TContextoZET;
class TRegistroDeclarado;
class TSQLConnection;
class TTabela;
class TZetReg;

//! A child collection of a record tree, with the collections under each of its objects.
struct TRamoGravacao
{
    const char16_t *colecao;
    std::vector<TRamoGravacao> filhos = {};
};

//! The statements of the record-class writing of the blocks that keep record trees (E, F, G and
//! 8): one INSERT per level of the tree (built by the record class for the first object of a
//! batch and only refilled for the next ones), the UPDATE of the row just filled and the lookup
//! of a stored duplicate. Every row runs in the import's open transaction, never in one of its
//! own. Errors of a record leave as EImportacaoRegistro naming the record's line.
class TGravacaoRegistros
{
public:
    static constexpr int kNiveis = 4;

    TGravacaoRegistros();
    TGravacaoRegistros(const TGravacaoRegistros &) = delete;
    TGravacaoRegistros &operator=(const TGravacaoRegistros &) = delete;

    //! Binds every statement to the connection.
    void setConexao(TSQLConnection *pConexao);
    //! The INSERT of a level (1 to 4).
    TSQLDataSet &Nivel(int pNivel) { return m_niveis.at(size_t(pNivel - 1)); }
    //! The lookup of a stored row.
    TSQLDataSet &Consulta() { return m_consulta; }
    //! The UPDATE of the row last filled.
    TSQLDataSet &Atualizacao() { return m_atualizacao; }

    //! The layout table of a record class's table; raises EImportacaoRegistro for the object's
    //! line when the layout has none.
    static TTabela &TabelaDe(const TContextoZET &pContexto, const TRegistroDeclarado &pObjeto);

    //! Fills the level's INSERT for the object, building it (and pCopia) when pCopia is empty,
    //! with the parent's keys from pPai and the period pMovimento, and the UPDATE of the same
    //! row. False when the record's class has no statements of its own (nothing filled); an
    //! object its class cannot write (incomplete, or of another table) raises EImportacaoRegistro
    //! for its line.
    bool Preenche(const TRegistroDeclarado &pObjeto, TTabela &pTabela, int pNivel, std::unique_ptr<TParams> &pCopia,
                  const TParams *pPai, int pMovimento);
    //! Runs the level's INSERT in the import's transaction (EImportacao when none is open); a key
    //! already stored updates the stored row instead, whose keys then go to pCopia. Any other
    //! failure leaves as EImportacaoRegistro for the object.
    void Executa(const TRegistroDeclarado &pObjeto, const TTabela &pTabela, int pNivel, TParams &pCopia);
    //! The duplicate handling of Executa for an error already caught.
    void TrataDuplicado(const TRegistroDeclarado &pObjeto, const TTabela &pTabela, const std::exception &pErro,
                        const QString &pMensagem, TParams &pCopia);
    //! Preenche and Executa. False when nothing was written.
    bool Grava(const TRegistroDeclarado &pObjeto, TTabela &pTabela, int pNivel, std::unique_ptr<TParams> &pCopia,
               const TParams *pPai, int pMovimento);

    //! Writes the children of the collections in order on level pNivel, each collection in its
    //! own order with its own parameter copy, under the parent's keys pChavesPai; each child is
    //! followed by its own collections one level down. A collection whose class has no
    //! statements of its own is skipped whole.
    void GravaFilhos(const TContextoZET &pContexto, const TRegistroDeclarado &pPai, const TParams &pChavesPai, int pNivel,
                     const std::vector<TRamoGravacao> &pRamos, int pMovimento);
    //! Writes a list of pending top objects of one table on level 1, in list order, under the
    //! parent keys of the table's top rows, each followed by its collections (pRamos) one level
    //! down. pAntes, when given, changes an object's filled statements before they run;
    //! pCancelada, when given, is asked after each object. False when it stopped before the end
    //! (a class without statements of its own, or a cancel).
    bool GravaLista(const TContextoZET &pContexto, const std::vector<std::unique_ptr<TZetReg>> &pLista,
                    const std::vector<TRamoGravacao> &pRamos, int pMovimento,
                    const std::function<void(const TRegistroDeclarado &, TParams &)> &pAntes = {},
                    const std::function<bool()> &pCancelada = {});
    //! GravaLista over the connection for trees that go once written: the list is emptied also
    //! when the write fails.
    void GravaEDescarta(TSQLConnection *pConexao, const TContextoZET *pContexto,
                        std::vector<std::unique_ptr<TZetReg>> &pLista, const std::vector<TRamoGravacao> &pRamos,
                        int pMovimento);

    //! Raises EImportacaoRegistro for the object with the reason.
    [[noreturn]] static void Falha(const TRegistroDeclarado &pObjeto, const QString &pMotivo);
    //! Runs pAcao; a failure of the object's record (a database or record error) leaves as
    //! EImportacaoRegistro for it, keeping the error's text.
    template <class F>
    static void NoRegistro(const TRegistroDeclarado &pObjeto, F &&pAcao);

    //! The key columns of a period's identification row (period pMovimento, row 1), the parent
    //! of the block's tables that hang from it.
    const TParams &ChavesPeriodo(int pMovimento);
    //! The parent keys of a top-level record of a table: none for a table of one row per period,
    //! the period's identification row for a table that hangs from it.
    const TParams *PaiDaTabela(const TTabela &pTabela, int pMovimento);

private:
    static void reRaise(const TRegistroDeclarado &pObjeto);

    TSQLConnection *m_conexao = nullptr;
    std::array<TSQLDataSet, kNiveis> m_niveis;
    TSQLDataSet m_consulta;
    TSQLDataSet m_atualizacao;
    TParams m_chavesPeriodo;
};

template <class F>
void TGravacaoRegistros::NoRegistro(const TRegistroDeclarado &pObjeto, F &&pAcao)
{
    try {
        pAcao();
    } catch (...) {
        reRaise(pObjeto);
    }
}

} // namespace tavir
