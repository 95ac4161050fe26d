#pragma once

#include "import/gravacao_registros.h"
#include "import/importa_bloco_generico.h"
#include "import/linhas_correntes.h"

#include <memory>
#include <vector>

namespace tavir {

class TRegistroDeclarado;
class TValoresCadastro;
class TZetReg;

//! Writes the records of block E while the file is read: the ledger entries (E020 to E140 with
//! their partial values) row by row through the per-table statements, and the ICMS and IPI
//! apurações (E300 and E500 with their children) as one tree of record objects per period,
//! written whole through the record classes' statements when the next tree of its kind starts,
//! at E500 (the ICMS trees, unless the automatic calculations drive the import), at E990 or by
//! PersisteUltRegistros.
class TImportaBlocoE : public TImportaBlocoGenerico
{
public:
    TImportaBlocoE();
    //! Frees the trees still pending; the lent lookups are not freed.
    ~TImportaBlocoE() override;

    //! The base preparation; adding documents, six entry tables then match stored rows by their
    //! alternate key and translate the file's codes. The road holds for the whole block.
    void PreparaTabelasImportacao(TInterfaceRegistro &pInterfaceRegistro) override;
    //! Takes one record of block E. A record that cannot be stored, a child whose parent is not
    //! current, a child whose key its parent already holds, or a second apuração (E340, E540)
    //! under one period raises EImportacaoRegistro naming the line; the open import transaction
    //! is left to the caller.
    void TrataRegBlocoE(TInterfaceRegistro &pInterfaceRegistro);
    //! Writes every pending tree, the ICMS ones first; no transaction operation.
    void PersisteUltRegistros();
    //! Write every pending ICMS (IPI) tree, then free them. On failure every pending tree of the
    //! list is freed too, and the rows written stay in the open transaction.
    void PersisteSqlE300();
    void PersisteSqlE500();
    //! Nothing: block E is written while the file is read.
    void PersisteSqlBlocoE() {}

    //! Record callbacks of the entries when documents are added.
    void AdicionaLancNF(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);
    void AdicionaLancNFVC(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);
    void AdicionaLancCFReducaoZ(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);
    void AdicionaLancNFFornecimento(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);
    void AdicionaLancServTransp(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);
    void AdicionaLancBilhete(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);

    //! The trees waiting to be written.
    int PendentesICMS() const noexcept { return int(FLstICMSPeriodoApuracao.size()); }
    int PendentesIPI() const noexcept { return int(FLstIPIPeriodoApuracao.size()); }
    //! The current ICMS and IPI periods and apurações (null once their tree was written).
    TRegistroDeclarado *UltDocICMSPeriodoApuracao() const noexcept { return FUltDocICMSPeriodoApuracao; }
    TRegistroDeclarado *UltICMSApuracao() const noexcept { return FUltICMSApuracao; }
    TRegistroDeclarado *UltDocIPIPeriodoApuracao() const noexcept { return FUltDocIPIPeriodoApuracao; }
    TRegistroDeclarado *UltIPIApuracao() const noexcept { return FultIPIApuracao; }

    //! Lookups lent by the import context while adding documents (not owned; null when not
    //! lent): observation code of the file to stored code, participant code of the file to
    //! stored code.
    TValoresCadastro *LstBinariaObservacoes = nullptr;
    TValoresCadastro *LstBinariaCodParticipantes = nullptr;

private:
    using TListaPendente = std::vector<std::unique_ptr<TZetReg>>;

    void trata(TInterfaceRegistro &pInterfaceRegistro, int pNumero);
    void entrada(TInterfaceRegistro &pInterfaceRegistro, bool pCabecalho);
    TRegistroDeclarado &periodo(TInterfaceRegistro &pInterfaceRegistro, TListaPendente &pLista);
    TRegistroDeclarado &filho(TInterfaceRegistro &pInterfaceRegistro, TRegistroDeclarado *pPai, const char *pIdPai,
                              const char16_t *pLista);
    //! Whether the object's table holds one row per row of its parent table (no increment).
    bool umPorPai(const TRegistroDeclarado &pObjeto) const;
    void persiste(TListaPendente &pLista, const std::vector<TRamoGravacao> &pRamos);
    void adicionaLancamento(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro, const char *pParticipante);
    TControleTransacao &transacao() const;
    void esqueceICMS() noexcept;
    void esqueceIPI() noexcept;
    //! Before the trees of a list are written: a period that holds one row of their table takes
    //! the first tree of the block, and a second one for the same period is refused (it would
    //! rewrite the first one's row). The list goes when refused.
    void conferePeriodoUnico(TListaPendente &pLista, const char *pIdRegistro, int &pMovimentoGravado, int &pLinhaGravada);

    TListaPendente FLstICMSPeriodoApuracao;
    TListaPendente FLstIPIPeriodoApuracao;
    TRegistroDeclarado *FUltDocICMSPeriodoApuracao = nullptr;
    TRegistroDeclarado *FUltICMSApuracao = nullptr;
    TRegistroDeclarado *FUltDocIPIPeriodoApuracao = nullptr;
    TRegistroDeclarado *FultIPIApuracao = nullptr;
    //! The period and the line of the last E300 and E500 tree the block wrote (0 before one).
    int m_movimentoE300 = 0, m_linhaE300 = 0;
    int m_movimentoE500 = 0, m_linhaE500 = 0;

    // The statements the trees are written with.
    TGravacaoRegistros m_gravacao;
    TLinhasCorrentes m_correntes;
};

} // namespace tavir
