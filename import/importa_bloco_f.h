#pragma once

#include "import/gravacao_registros.h"
#include "import/importa_bloco_generico.h"

#include <memory>
#include <vector>

namespace tavir {

class TControleTransacao;
class TZetReg;

//! The importer of block F: the print authorisations (F025, F030, F035), the fuel station (F205
//! pumps; F210 fuels with their movements F215, tanks F220, receipts F225 and nozzle readings
//! F230) and the vehicle movements (F255) become record objects, one tree per top record, written
//! through the records' statements when the next top record of another kind or the next tree of
//! the same kind arrives, and at F990. F020, F200 and F250 are merged into block 0's
//! identification object and written into the period's identification row at F990.
class TImportaBlocoF : public TImportaBlocoGenerico
{
public:
    TImportaBlocoF();
    ~TImportaBlocoF() override;

    //! Takes one parsed record of block F; ids outside the block do nothing. A record that cannot
    //! be kept or stored raises EImportacaoRegistro naming its line.
    void TrataRegBlocoF(TInterfaceRegistro &pInterfaceRegistro);
    //! Write every pending object of their list with its tree, then free them and empty the list
    //! (also when the write fails).
    void PersisteSqlF025();
    void PersisteSqlF205();
    void PersisteSqlF210();
    void PersisteSqlF255();
    //! Writes the F020, F200 and F250 indicators merged in this block into the period's own
    //! identification row; nothing when the block had none of them.
    void AtualizaIdentificacao();
    //! Nothing: the block is written while it is read.
    void PersisteBlocoF() {}

    //! Block 0's identification object (not owned), lent by the reading workflow.
    TZetReg *IdentificacaoPai() const noexcept { return FIdentificacaoPai; }
    void setIdentificacaoPai(TZetReg *pIdentificacao) noexcept { FIdentificacaoPai = pIdentificacao; }
    //! The identification object the current block merged its indicators into, or null.
    TZetReg *Identificacao() const noexcept { return FIdentificacao; }

    //! The pending trees of each kind.
    int PendentesF025() const noexcept { return int(FlstSolicitacaoImpressao.size()); }
    int PendentesF205() const noexcept { return int(FlstCadastroBomba.size()); }
    int PendentesF210() const noexcept { return int(FlstCombustivel.size()); }
    int PendentesF255() const noexcept { return int(FlstVeiculoMovimentacao.size()); }

private:
    using Lista = std::vector<std::unique_ptr<TZetReg>>;

    std::unique_ptr<TZetReg> novo(TZetReg *pPai, TInterfaceRegistro &pInterfaceRegistro);
    TZetReg &exigePai(TZetReg *pPai, const char *pPaiId, const TInterfaceRegistro &pInterfaceRegistro) const;
    void adicionaFilho(TZetReg &pPai, const char16_t *pLista, std::unique_ptr<TZetReg> pFilho,
                       const TInterfaceRegistro &pInterfaceRegistro);
    void persiste(Lista &pLista, const std::vector<TRamoGravacao> &pRamos);
    TControleTransacao &transacao() const;
    void contaTransacao();
    void iniciaTransacao();

    Lista FlstSolicitacaoImpressao;
    Lista FlstCadastroBomba;
    Lista FlstCombustivel;
    Lista FlstVeiculoMovimentacao;
    TZetReg *FUltSolicitacaoImpressao = nullptr;
    TZetReg *FUltDocumentoSolicitado = nullptr;
    TZetReg *FUltCombustivel = nullptr;
    TZetReg *FUltCombustivelMovimentacao = nullptr;
    TZetReg *FUltTanqueMovimentacao = nullptr;
    TZetReg *FIdentificacao = nullptr;
    TZetReg *FIdentificacaoPai = nullptr;

    // The statements the trees are written with.
    TGravacaoRegistros m_gravacao;
};

} // namespace tavir
