#pragma once

#include "import/gravacao_registros.h"
#include "import/importa_bloco_generico.h"

#include <functional>
#include <memory>
#include <vector>

namespace tavir {

class TParams;
class TRegistroDeclarado;
class TValoresCadastro;
class TZetReg;

//! Writes block G (the GIEF records and the STDA totals) while it is read: each record becomes
//! an object of its record class that waits until the next record of its type (counted in the
//! import transaction) or of the following type (committed) arrives, and is then written by its
//! class's statements; G990 writes what is pending, the identification's IND_GEF and commits.
class TImportaBlocoG : public TImportaBlocoGenerico
{
public:
    TImportaBlocoG();
    ~TImportaBlocoG() override;

    //! Handles one line of the block, G001 to G990. A record that cannot be stored raises
    //! EImportacaoRegistro naming its line.
    void TrataRegBlocoG(TInterfaceRegistro &pInterfaceRegistro);
    //! Writes every pending record, with no transaction call and no identification update.
    void PersisteUltRegistros();
    //! Nothing: the block is written while it is read.
    void PersisteSqlBlocoG() {}

    void PersisteSqlG025();
    void PersisteSqlG030();
    void PersisteSqlG050();
    void PersisteSqlG200();
    void PersisteSqlG210();
    void PersisteSqlG215();
    void PersisteSqlG220();
    void PersisteSqlG230();
    void PersisteSqlG240();
    void PersisteSqlG260();
    void PersisteSqlG270();
    void PersisteSqlG400();
    void PersisteSqlG410();
    void PersisteSqlG420();
    void PersisteSqlG430();
    void PersisteSqlG440();
    void PersisteSqlG450();
    void PersisteSqlG600();
    void PersisteSqlG610();
    void PersisteSqlG620();
    //! G240 and G270 while documents are added: the participant code through the code map.
    void AdicionaSqlG240();
    void AdicionaSqlG270();
    //! Writes the IND_GEF of the G020 line into the period's identification row.
    void AtualizaIdentificacao();

    //! The identification object of block 0 (not owned), or null.
    TRegistroDeclarado *IdentificacaoPai() const noexcept { return FIdentificacaoPai; }
    void setIdentificacaoPai(TRegistroDeclarado *pIdentificacao) { FIdentificacaoPai = pIdentificacao; }
    //! The participant codes of the incoming file to those of the period (not owned), or null.
    TValoresCadastro *LstBinariaCodParticipantes() const noexcept { return FLstBinariaCodParticipantes; }
    void setLstBinariaCodParticipantes(TValoresCadastro *pLista) { FLstBinariaCodParticipantes = pLista; }
    //! The other lookups of block 0 the import context lends (not owned).
    void setLstBinariaObservacoes(TValoresCadastro *pLista) { FLstBinariaObservacoes = pLista; }
    void setLstBinariaParticipantesCNPJ(TValoresCadastro *pLista) { FLstBinariaParticipantesCNPJ = pLista; }
    //! The statements the block writes with.
    TGravacaoRegistros &Gravacao() { return m_gravacao; }

private:
    using Lista = std::vector<std::unique_ptr<TZetReg>>;
    enum Tipo : int {
        kG025, kG030, kG050, kG200, kG210, kG215, kG220, kG230, kG240, kG260, kG270,
        kG400, kG410, kG420, kG430, kG440, kG450, kG600, kG610, kG620, kTipos
    };

    void fecha(Tipo pTipo);
    void renova(Tipo pTipo);
    void esvazia(Tipo pTipo);
    TZetReg *guarda(Tipo pTipo, TInterfaceRegistro &pInterfaceRegistro);
    void anexa(TZetReg *pPai, const char16_t *pColecao, TInterfaceRegistro &pInterfaceRegistro);
    void persisteNivelUnico(Tipo pTipo, const char *pCodPart = nullptr);
    void persisteDoisNiveis(Tipo pTipo, const std::vector<TRamoGravacao> &pRamos);
    bool persiste(Tipo pTipo, const std::vector<TRamoGravacao> &pRamos,
                  const std::function<void(const TRegistroDeclarado &, TParams &)> &pAntes, bool pTotaisUF);
    void preparaGravacao();

    TZetReg *FUltGIEFICMSInterEstadualES = nullptr;
    TZetReg *FUltGIEFSTDADA = nullptr;
    TZetReg *FUltGIEFSTDAAT = nullptr;
    TZetReg *FUltGIEFSTDAST = nullptr;
    TRegistroDeclarado *FIdentificacao = nullptr;
    TRegistroDeclarado *FIdentificacaoPai = nullptr;
    TValoresCadastro *FLstBinariaCodParticipantes = nullptr;
    TValoresCadastro *FLstBinariaObservacoes = nullptr;
    TValoresCadastro *FLstBinariaParticipantesCNPJ = nullptr;
    Lista m_pendentes[kTipos];
    TGravacaoRegistros m_gravacao;
};

} // namespace tavir
