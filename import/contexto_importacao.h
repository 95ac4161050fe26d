#pragma once

#include "import/importa_bloco_0.h"
#include "import/importa_bloco_8.h"
#include "import/importa_bloco_9.h"
#include "import/importa_bloco_a.h"
#include "import/importa_bloco_b.h"
#include "import/importa_bloco_c.h"
#include "import/importa_bloco_d.h"
#include "import/importa_bloco_e.h"
#include "import/importa_bloco_f.h"
#include "import/importa_bloco_g.h"
#include "import/importa_bloco_h.h"
#include "import/importa_bloco_i.h"
#include "import/importa_bloco_j.h"
#include "import/importa_bloco_z.h"

#include <QString>

#include <functional>
#include <memory>

namespace tavir {

class TContextoZET;
class TControleBaseDados;
class TControleTransacao;
class TDM;
class TTabela;

//! The one object through which records are imported: owns one importer per block of the record
//! file, hands them the shared settings, loads the registry lookups when documents are added to a
//! period, keeps the layout tables' key counters in step with ControleAutoIncremento and writes
//! the blocks that are only collected while the file is read.
class TContextoImportacao
{
public:
    //! The fourteen importers, in the order 0, A, B, C, D, E, F, G, H, I, J, Z, 8, 9.
    TContextoImportacao();
    //! Clears the progress callback and frees the importers in the same order.
    ~TContextoImportacao();
    TContextoImportacao(const TContextoImportacao &) = delete;
    TContextoImportacao &operator=(const TContextoImportacao &) = delete;

    //! The main data module (not owned).
    TDM *DataModule = nullptr;
    //! The database control (not owned).
    TControleBaseDados *ControleBase = nullptr;
    //! Number of the period being imported.
    int NumMovimento = 0;
    //! Handed to an importer while it works; may be empty.
    TAtualizaProgressoImportacao AtualizaProgressoImportacao;

    TImportaBloco0 &Bloco0() noexcept { return *FBloco0; }
    TImportaBlocoA &BlocoA() noexcept { return *FBlocoA; }
    TImportaBlocoB &BlocoB() noexcept { return *FBlocoB; }
    TImportaBlocoC &BlocoC() noexcept { return *FBlocoC; }
    TImportaBlocoD &BlocoD() noexcept { return *FBlocoD; }
    TImportaBlocoE &BlocoE() noexcept { return *FBlocoE; }
    TImportaBlocoF &BlocoF() noexcept { return *FBlocoF; }
    TImportaBlocoG &BlocoG() noexcept { return *FBlocoG; }
    TImportaBlocoH &BlocoH() noexcept { return *FBlocoH; }
    TImportaBlocoI &BlocoI() noexcept { return *FBlocoI; }
    TImportaBlocoJ &BlocoJ() noexcept { return *FBlocoJ; }
    TImportaBlocoZ &BlocoZ() noexcept { return *FBlocoZ; }
    TImportaBloco8 &Bloco8() noexcept { return *FBloco8; }
    TImportaBloco9 &Bloco9() noexcept { return *FBloco9; }
    //! Each of the fourteen importers, in their order.
    void ParaCadaImportador(const std::function<void(TImportaBlocoGenerico &)> &pFaz);

    //! The layout context (not owned); writing it writes it into every importer.
    TContextoZET *Contexto() const noexcept { return FContexto; }
    void setContexto(TContextoZET *pContexto);
    //! Written into every importer.
    bool ExecutandoCalculosAutomaticos() const noexcept { return FExecutandoCalculosAutomaticos; }
    void setExecutandoCalculosAutomaticos(bool pValor);
    //! Written into every importer; switching it on the first time loads block 0's registry
    //! lookups of the open period and lends three of them to blocks C, E, G and 8.
    bool ExecutandoAdicionar() const noexcept { return FExecutandoAdicionar; }
    void setExecutandoAdicionar(bool pValor);
    //! The import transaction the importers count their statements in (not owned), written into
    //! every importer.
    TControleTransacao *ControleTransacao() const noexcept { return m_controleTransacao; }
    void setControleTransacao(TControleTransacao *pControle);
    //! The line of the file of the record about to be handed over, written into every importer.
    void setLinhaArquivo(qint64 pLinha);

    //! The row key of a table's counters in ControleAutoIncremento for the period: the number in
    //! at least seven digits followed by the table's full name.
    static QString ChaveContador(int pMovimento, const TTabela &pTabela);
    //! What every one of the period's counter keys begins with (ChaveContador's number part).
    static QString PrefixoContador(int pMovimento);
    //! Raises every layout table's key counter (IdSeq) to what ControleAutoIncremento holds for
    //! NumMovimento; never lowers one.
    void atualizaContadoresTabelasContexto();
    //! Stores the key counter of every layout table that drew keys (IdSeq 1 or more) for
    //! NumMovimento; a stored counter is never lowered, so no key is handed out twice.
    void sincronizaContadoresTabelasContexto();

    // The block writers: each hands its importer the data module, the database control, the
    // layout context, the progress callback and (except block 0's) the period, runs its writer and
    // clears the progress callback again, also on failure.
    void GravaBloco0(bool FlgEditar, const QString &PerfilContribuinte, const QString &PerfilMovimento,
                     const QString &ObrigatoriedadeMovimento);
    void GravaBlocoA();
    void GravaBlocoB();
    void GravaBlocoC();
    void GravaBlocoD();
    void GravaBlocoE();
    void GravaBlocoF();
    void GravaBlocoG();
    void GravaBlocoH();
    void GravaBlocoI();
    void GravaBlocoJ();
    void GravaBlocoZ();
    void GravaBloco8();
    void GravaBloco9();
    //! Reloads block 0's code lookups, then its add writer.
    void AdicionaBloco0(bool FlgEditar, const QString &PerfilContribuinte, const QString &PerfilMovimento,
                        const QString &ObrigatoriedadeMovimento);

private:
    void prepara(TImportaBlocoGenerico &pImportador, bool pComMovimento);
    void grava(TImportaBlocoGenerico &pImportador, bool pComMovimento, const std::function<void()> &pGrava);
    void emprestaCadastros();
    void carregaCodigos();

    std::unique_ptr<TImportaBloco0> FBloco0;
    std::unique_ptr<TImportaBlocoA> FBlocoA;
    std::unique_ptr<TImportaBlocoB> FBlocoB;
    std::unique_ptr<TImportaBlocoC> FBlocoC;
    std::unique_ptr<TImportaBlocoD> FBlocoD;
    std::unique_ptr<TImportaBlocoE> FBlocoE;
    std::unique_ptr<TImportaBlocoF> FBlocoF;
    std::unique_ptr<TImportaBlocoG> FBlocoG;
    std::unique_ptr<TImportaBlocoH> FBlocoH;
    std::unique_ptr<TImportaBlocoI> FBlocoI;
    std::unique_ptr<TImportaBlocoJ> FBlocoJ;
    std::unique_ptr<TImportaBlocoZ> FBlocoZ;
    std::unique_ptr<TImportaBloco8> FBloco8;
    std::unique_ptr<TImportaBloco9> FBloco9;
    TContextoZET *FContexto = nullptr;
    bool FExecutandoAdicionar = false;
    bool FExecutandoCalculosAutomaticos = false;
    TControleTransacao *m_controleTransacao = nullptr;
};

} // namespace tavir
