// The import context: one importer per block, the shared settings handed to them, the registry
// lookups of an add, the key counters before and after an import, and the block writers.

#include "import/contexto_importacao.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/tabela_auto_incremento.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"

#include <algorithm>
#include <map>

namespace tavir {

namespace {

// Both counter methods use this column for tables whose Tipo is 1, so reading and storing have to
// go on sharing the one name.
const QString kSequencial = QStringLiteral("T001_SEQUENCIAL");

// The digit in the column name is Tipo minus 2: Tipo 2 gives T002_0_INCREMENTO and Tipo 3 gives
// T002_1_INCREMENTO. The callers ask for it only when the table has TemIncremento set.
QString colunaIncremento(const TTabela &t)
{
    return QStringLiteral("T002_") + QString::number(t.Tipo - 2) + QStringLiteral("_INCREMENTO");
}

} // namespace

// All importers exist from here until destruction. The accessors, emprestaCadastros and the block
// writers rely on that and dereference the pointers without a check.
TContextoImportacao::TContextoImportacao()
    : FBloco0(std::make_unique<TImportaBloco0>()), FBlocoA(std::make_unique<TImportaBlocoA>()),
      FBlocoB(std::make_unique<TImportaBlocoB>()), FBlocoC(std::make_unique<TImportaBlocoC>()),
      FBlocoD(std::make_unique<TImportaBlocoD>()), FBlocoE(std::make_unique<TImportaBlocoE>()),
      FBlocoF(std::make_unique<TImportaBlocoF>()), FBlocoG(std::make_unique<TImportaBlocoG>()),
      FBlocoH(std::make_unique<TImportaBlocoH>()), FBlocoI(std::make_unique<TImportaBlocoI>()),
      FBlocoJ(std::make_unique<TImportaBlocoJ>()), FBlocoZ(std::make_unique<TImportaBlocoZ>()),
      FBloco8(std::make_unique<TImportaBloco8>()), FBloco9(std::make_unique<TImportaBloco9>())
{
}

TContextoImportacao::~TContextoImportacao()
{
    AtualizaProgressoImportacao = nullptr;
    // The borrowed lookups go before their owner, block 0.
    FBloco0.reset();
    FBlocoA.reset();
    FBlocoB.reset();
    FBlocoC.reset();
    FBlocoD.reset();
    FBlocoE.reset();
    FBlocoF.reset();
    FBlocoG.reset();
    FBlocoH.reset();
    FBlocoI.reset();
    FBlocoJ.reset();
    FBlocoZ.reset();
    FBloco8.reset();
    FBloco9.reset();
}

// Single point through which a setting reaches the importers, so a new block has to be added to
// this list or it would miss the context, the flags, the transaction control and the line number.
void TContextoImportacao::ParaCadaImportador(const std::function<void(TImportaBlocoGenerico &)> &pFaz)
{
    // The casts give the elements one common type, which the braced list needs because each
    // unique_ptr holds a different class.
    for (TImportaBlocoGenerico *i : {static_cast<TImportaBlocoGenerico *>(FBloco0.get()), static_cast<TImportaBlocoGenerico *>(FBlocoA.get()),
                                     static_cast<TImportaBlocoGenerico *>(FBlocoB.get()), static_cast<TImportaBlocoGenerico *>(FBlocoC.get()),
                                     static_cast<TImportaBlocoGenerico *>(FBlocoD.get()), static_cast<TImportaBlocoGenerico *>(FBlocoE.get()),
                                     static_cast<TImportaBlocoGenerico *>(FBlocoF.get()), static_cast<TImportaBlocoGenerico *>(FBlocoG.get()),
                                     static_cast<TImportaBlocoGenerico *>(FBlocoH.get()), static_cast<TImportaBlocoGenerico *>(FBlocoI.get()),
                                     static_cast<TImportaBlocoGenerico *>(FBlocoJ.get()), static_cast<TImportaBlocoGenerico *>(FBlocoZ.get()),
                                     static_cast<TImportaBlocoGenerico *>(FBloco8.get()), static_cast<TImportaBlocoGenerico *>(FBloco9.get())})
        if (i)
            pFaz(*i);
}

// The pointer is kept here as well as passed on, because the counter methods walk its tables and
// prepara hands it over again before each writer. With a null context the counter methods do
// nothing.
void TContextoImportacao::setContexto(TContextoZET *pContexto)
{
    FContexto = pContexto;
    ParaCadaImportador([&](TImportaBlocoGenerico &i) { i.setContexto(pContexto); });
}

void TContextoImportacao::setExecutandoCalculosAutomaticos(bool pValor)
{
    FExecutandoCalculosAutomaticos = pValor;
    ParaCadaImportador([&](TImportaBlocoGenerico &i) { i.ExecutandoCalculosAutomaticos = pValor; });
}

void TContextoImportacao::setControleTransacao(TControleTransacao *pControle)
{
    m_controleTransacao = pControle;
    ParaCadaImportador([&](TImportaBlocoGenerico &i) { i.setControleTransacao(pControle); });
}

void TContextoImportacao::setLinhaArquivo(qint64 pLinha)
{
    ParaCadaImportador([&](TImportaBlocoGenerico &i) { i.setLinhaArquivo(pLinha); });
}

// Copies block 0's present lookups into the blocks that use them. Those blocks keep whatever they
// were last handed, so this has to run again whenever block 0 receives a new observation,
// participant code or CNPJ list.
void TContextoImportacao::emprestaCadastros()
{
    TImportaBloco0 &b0 = *FBloco0;
    FBlocoC->LstBinariaObservacoes = b0.LstBinariaObservacoes();
    FBlocoC->LstBinariaCodParticipantes = b0.LstBinariaCodParticipantes();
    FBlocoC->LstBinariaParticipantesCNPJ = b0.LstBinariaParticipantesCNPJ();
    FBlocoE->LstBinariaObservacoes = b0.LstBinariaObservacoes();
    FBlocoE->LstBinariaCodParticipantes = b0.LstBinariaCodParticipantes();
    FBlocoG->setLstBinariaObservacoes(b0.LstBinariaObservacoes());
    FBlocoG->setLstBinariaCodParticipantes(b0.LstBinariaCodParticipantes());
    FBlocoG->setLstBinariaParticipantesCNPJ(b0.LstBinariaParticipantesCNPJ());
    FBloco8->setLstBinariaObservacoes(b0.LstBinariaObservacoes());
    FBloco8->setLstBinariaCodParticipantes(b0.LstBinariaCodParticipantes());
    FBloco8->setLstBinariaParticipantesCNPJ(b0.LstBinariaParticipantesCNPJ());
}

// Replaces four of block 0's lists, each loaded by its code column. The observation list is among
// those lent to other blocks, so a reload here leaves the lending to be renewed; the other three
// stay with block 0.
void TContextoImportacao::carregaCodigos()
{
    TImportaBloco0 &b0 = *FBloco0;
    b0.setLstBinariaParticipantesCodPart(
        b0.CarregaCadastroListaBinaria(QStringLiteral("CdsParticipante"), QStringLiteral("T110_COD_PART;"), QStringLiteral("T110_COD_PART")));
    b0.setLstBinariaProdutos(
        b0.CarregaCadastroListaBinaria(QStringLiteral("CdsProduto"), QStringLiteral("T112_COD_ITEM;"), QStringLiteral("T112_COD_ITEM")));
    b0.setLstBinariaNaturezaOperacao(b0.CarregaCadastroListaBinaria(
        QStringLiteral("CdsNaturezaOperacao"), QStringLiteral("T115_COD_NAT;"), QStringLiteral("T115_COD_NAT")));
    b0.setLstBinariaObservacoes(b0.CarregaCadastroListaBinaria(QStringLiteral("CdsObservacao"), QStringLiteral("T116_COD_INF_OBS;"),
                                                               QStringLiteral("T116_COD_INF_OBS")));
}

// Passes the flag on in every case, but loads only when switching on while block 0 has no
// participant list yet. Switching off keeps the loaded lists, so switching on again later reuses
// them without a new load.
void TContextoImportacao::setExecutandoAdicionar(bool pValor)
{
    FExecutandoAdicionar = pValor;
    ParaCadaImportador([&](TImportaBlocoGenerico &i) { i.ExecutandoAdicionar = pValor; });
    TImportaBloco0 &b0 = *FBloco0;
    if (!pValor || b0.LstBinariaParticipantes())
        return;
    // Block 0 reports progress through the callback only during the load; both ways out of the try
    // block take it away again.
    b0.setAtualizaProgressoImportacao(AtualizaProgressoImportacao);
    try {
        b0.setLstBinariaParticipantes(b0.CarregaListaParticipante());
        b0.setLstBinariaParticipantesEx(b0.CarregaListaParticipanteEx());
        carregaCodigos();
        // These two lists are not loaded from the registry: they start empty and are lent on in
        // that state.
        b0.setLstBinariaCodParticipantes(std::make_unique<TValoresCadastro>());
        b0.setLstBinariaParticipantesCNPJ(std::make_unique<TValoresCadastro>());
    } catch (...) {
        // Some lists may already have been replaced when the load fails, so the other blocks are
        // given what block 0 holds now before the error goes on to the caller.
        b0.setAtualizaProgressoImportacao(nullptr);
        emprestaCadastros();
        throw;
    }
    b0.setAtualizaProgressoImportacao(nullptr);
    emprestaCadastros();
}

// --- Key counters ---------------------------------------------------------------------------------

QString TContextoImportacao::PrefixoContador(int pMovimento)
{
    // The same prefix the import draws its period's counters in its transaction under.
    return trabalho::p7(pMovimento);
}

// For period 42 the key is 0000042 followed directly by the table's full name. Starting with
// PrefixoContador is what lets sincronizaContadoresTabelasContexto fetch a whole period by prefix.
QString TContextoImportacao::ChaveContador(int pMovimento, const TTabela &pTabela)
{
    return PrefixoContador(pMovimento) + pTabela.NomeCompleto();
}

// Without a layout context or data module there is nothing to raise, and the call returns
// silently. NumMovimento must already hold the right period, since the keys are built from it.
void TContextoImportacao::atualizaContadoresTabelasContexto()
{
    if (!FContexto || !DataModule)
        return;
    TTabelaAutoIncremento &gerador = DataModule->GeradorChaves();
    TTabelas &tabelas = FContexto->Tabelas();
    for (int i = 0; i < tabelas.Count(); ++i) {
        TTabela &t = *tabelas.getItem(i);
        const QString chave = ChaveContador(NumMovimento, t);
        // The larger value wins: an IdSeq of 5 against a stored 8 becomes 8, while against a
        // stored 3 it stays 5. Keys already drawn in memory are therefore not drawn again.
        if (t.Tipo == 1)
            t.IdSeq = std::max(t.IdSeq, gerador.getID(chave, kSequencial));
        if (t.TemIncremento)
            t.IdSeq = std::max(t.IdSeq, gerador.getID(chave, colunaIncremento(t)));
    }
}

void TContextoImportacao::sincronizaContadoresTabelasContexto()
{
    if (!FContexto || !DataModule)
        return;
    TTabelaAutoIncremento &gerador = DataModule->GeradorChaves();
    // The period's counters read at once: every one of them has this period's prefix.
    const QString prefixo = PrefixoContador(NumMovimento);
    // Keyed by row key and column together, the same pair that is looked up for each table below,
    // so the loop needs no query per table.
    std::map<std::pair<QString, QString>, int> atuais;
    for (const TTabelaAutoIncremento::TValorPar &v : gerador.valoresComPrefixo(prefixo))
        atuais[{v.Tabela, v.Campo}] = v.Valor;
    std::vector<TTabelaAutoIncremento::TValorPar> novos;
    TTabelas &tabelas = FContexto->Tabelas();
    for (int i = 0; i < tabelas.Count(); ++i) {
        TTabela &t = *tabelas.getItem(i);
        // Every table that drew keys, whichever block drew them: a counter left behind its rows
        // would hand the next row a form adds a key already in use.
        if (t.IdSeq < 1)
            continue;
        const QString chave = ChaveContador(NumMovimento, t);
        // Tipo 1 takes the sequence column even if TemIncremento is also set. A table with neither
        // has no counter column and is skipped.
        const QString coluna = t.Tipo == 1 ? kSequencial : (t.TemIncremento ? colunaIncremento(t) : QString());
        if (coluna.isEmpty())
            continue;
        // Keys drawn elsewhere meanwhile stay counted.
        const auto it = atuais.find({chave, coluna});
        // A counter with no stored row counts as 0, so its first key gets stored. With 12 stored,
        // an IdSeq of 9 is left out and one of 15 is written.
        if ((it == atuais.end() ? 0 : it->second) < t.IdSeq)
            novos.push_back({chave, coluna, t.IdSeq});
    }
    // The advanced counters go over in one call; the list is empty when no table moved past its
    // stored value.
    gerador.AtualizaIDs(novos);
}

// --- Block writers --------------------------------------------------------------------------------

void TContextoImportacao::prepara(TImportaBlocoGenerico &pImportador, bool pComMovimento)
{
    pImportador.setDataModule(DataModule);
    pImportador.setControleDB(ControleBase);
    pImportador.setContexto(FContexto);
    pImportador.setAtualizaProgressoImportacao(AtualizaProgressoImportacao);
    // Block 0 is left out because the period number comes from it: GravaBloco0 reads it back after
    // writing.
    if (pComMovimento)
        pImportador.setMovimento(NumMovimento);
}

// Wraps a writer so that the importer holds the progress callback only while it runs. A failure
// passes through unchanged once the callback is cleared.
void TContextoImportacao::grava(TImportaBlocoGenerico &pImportador, bool pComMovimento, const std::function<void()> &pGrava)
{
    prepara(pImportador, pComMovimento);
    try {
        pGrava();
    } catch (...) {
        pImportador.setAtualizaProgressoImportacao(nullptr);
        throw;
    }
    pImportador.setAtualizaProgressoImportacao(nullptr);
}

void TContextoImportacao::GravaBloco0(bool FlgEditar, const QString &PerfilContribuinte, const QString &PerfilMovimento,
                                      const QString &ObrigatoriedadeMovimento)
{
    grava(*FBloco0, false, [&] { FBloco0->PersisteBloco0(FlgEditar, PerfilContribuinte, PerfilMovimento, ObrigatoriedadeMovimento); });
    // The order matters: the number block 0 settled on is taken first, then the counters are
    // raised for that period. If the writer throws, neither step happens and NumMovimento keeps
    // its old value.
    NumMovimento = FBloco0->Movimento();
    atualizaContadoresTabelasContexto();
}

// This writer and those after it pass NumMovimento to their importer, so GravaBloco0 has to run
// first unless the caller set the number itself.
void TContextoImportacao::GravaBlocoA() { grava(*FBlocoA, true, [this] { FBlocoA->PersisteBlocoA(); }); }
void TContextoImportacao::GravaBlocoB() { grava(*FBlocoB, true, [this] { FBlocoB->PersisteBlocoB(); }); }
void TContextoImportacao::GravaBlocoC() { grava(*FBlocoC, true, [this] { FBlocoC->PersisteBlocoC(); }); }
void TContextoImportacao::GravaBlocoD() { grava(*FBlocoD, true, [this] { FBlocoD->PersisteBlocoD(); }); }
void TContextoImportacao::GravaBlocoE() { grava(*FBlocoE, true, [this] { FBlocoE->PersisteSqlBlocoE(); }); }
void TContextoImportacao::GravaBlocoF() { grava(*FBlocoF, true, [this] { FBlocoF->PersisteBlocoF(); }); }
void TContextoImportacao::GravaBlocoG() { grava(*FBlocoG, true, [this] { FBlocoG->PersisteSqlBlocoG(); }); }
void TContextoImportacao::GravaBlocoH() { grava(*FBlocoH, true, [this] { FBlocoH->PersisteBlocoH(); }); }
void TContextoImportacao::GravaBlocoI() { grava(*FBlocoI, true, [this] { FBlocoI->PersisteBlocoI(); }); }
void TContextoImportacao::GravaBlocoJ() { grava(*FBlocoJ, true, [this] { FBlocoJ->PersisteBlocoJ(); }); }
void TContextoImportacao::GravaBlocoZ() { grava(*FBlocoZ, true, [this] { FBlocoZ->PersisteBlocoZ(); }); }
void TContextoImportacao::GravaBloco8() { grava(*FBloco8, true, [this] { FBloco8->PersisteSqlBloco8(); }); }
void TContextoImportacao::GravaBloco9() { grava(*FBloco9, true, [this] { FBloco9->PersisteSqlBloco9(); }); }

void TContextoImportacao::AdicionaBloco0(bool FlgEditar, const QString &PerfilContribuinte, const QString &PerfilMovimento,
                                         const QString &ObrigatoriedadeMovimento)
{
    // The codes are loaded inside grava, after prepara has given block 0 its data module, database
    // control, context and callback. Unlike GravaBloco0, this path leaves NumMovimento and the key
    // counters alone.
    grava(*FBloco0, false, [&] {
        carregaCodigos();
        FBloco0->AdicionaSqlBloco0(FlgEditar, PerfilContribuinte, PerfilMovimento, ObrigatoriedadeMovimento);
    });
    // The load replaced the observation list, so blocks C, E, G and 8 are handed the new one.
    emprestaCadastros();
}

} // namespace tavir
