#pragma once

#include "import/gravacao_registros.h"
#include "import/importa_bloco_generico.h"

#include <memory>
#include <vector>

namespace tavir {

class TValoresCadastro;
class TZetReg;

//! Writes block 8 (the quadros QVA, QAB, QCC, QVC and QAF) while it is read: each quadro waits as
//! a record object with its children until the next quadro arrives and is then written by its
//! record classes' statements, on up to four levels; the QAF header is written at once and its
//! keys are the parent of the QAF records that follow. The block makes no transaction call: its
//! rows stay in the open import transaction.
class TImportaBloco8 : public TImportaBlocoGenerico
{
public:
    TImportaBloco8();
    ~TImportaBloco8() override;

    //! Handles one line of the block, 8001 to 8990. A record that cannot be stored raises
    //! EImportacaoRegistro naming its line.
    void TrataRegBloco8(TInterfaceRegistro &pInterfaceRegistro);
    //! Writes every pending quadro.
    void PersisteUltRegistros();
    //! Nothing: the block is written while it is read.
    void PersisteSqlBloco8() {}

    void PersisteSql8020();
    void PersisteSql8100();
    void PersisteSql8160();
    void PersisteSql8300();
    //! The QAF group.
    void PersisteSql8500();
    void PersisteSql8505();
    void PersisteSql8530();
    void PersisteSql8545();

    //! The keys of the last QAF header written, or null.
    const TParams *ParamsPai8500() const noexcept { return FParamsPai8500.get(); }
    //! The lookups of block 0 the import context lends (not owned).
    void setLstBinariaCodParticipantes(TValoresCadastro *pLista) { FLstBinariaCodParticipantes = pLista; }
    void setLstBinariaObservacoes(TValoresCadastro *pLista) { FLstBinariaObservacoes = pLista; }
    void setLstBinariaParticipantesCNPJ(TValoresCadastro *pLista) { FLstBinariaParticipantesCNPJ = pLista; }
    //! The statements the block writes with.
    TGravacaoRegistros &Gravacao() { return m_gravacao; }

private:
    using Lista = std::vector<std::unique_ptr<TZetReg>>;
    enum Tipo : int { k8020, k8100, k8160, k8300, k8500, k8505, k8530, k8545, kTipos };

    void flush(Tipo pTipo);
    void esvazia(Tipo pTipo);
    TZetReg *guarda(Tipo pTipo, TInterfaceRegistro &pInterfaceRegistro);
    TZetReg *anexa(TZetReg *pPai, const char16_t *pColecao, TInterfaceRegistro &pInterfaceRegistro);
    void persisteQuadro(Tipo pTipo, const std::vector<TRamoGravacao> &pRamos);
    void preparaGravacao();
    const TParams &pai8500(const TRegistroDeclarado &pObjeto) const;
    void localizaLancamento(const TRegistroDeclarado &pObjeto, const TTabela &pTabela, TParams &pCopia);
    void gravaSaldos(const TRegistroDeclarado &pApuracao, const TParams &pChavesApuracao);

    TZetReg *FQVA = nullptr;
    TZetReg *FQAB = nullptr;
    TZetReg *FQCC = nullptr;
    TZetReg *FQCCCreditoAcumulado = nullptr;
    TZetReg *fUltimoQCCCreditoAcumuladoUtiliz = nullptr;
    TZetReg *FQVC = nullptr;
    TZetReg *FQAFBeneficioFiscal = nullptr;
    TZetReg *FQAFSubApuracaoBeneficio = nullptr;
    TZetReg *FQAFApuracaoSaldo = nullptr;
    TZetReg *FQAFLanc = nullptr;
    TZetReg *FQAFApuracao = nullptr;
    TZetReg *FQAFApuracaoCaldrimImpDECP = nullptr;
    std::unique_ptr<TParams> FParamsPai8500;
    TValoresCadastro *FLstBinariaCodParticipantes = nullptr;
    TValoresCadastro *FLstBinariaObservacoes = nullptr;
    TValoresCadastro *FLstBinariaParticipantesCNPJ = nullptr;
    Lista m_pendentes[kTipos];
    TGravacaoRegistros m_gravacao;
    // The balance rows of the apuração being written that earlier 8560 lines took.
    std::vector<int> m_saldosTomados;
};

} // namespace tavir
