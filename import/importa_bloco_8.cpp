/*
 * Turns the lines of block 8 into pending object trees and writes a tree once a later line shows
 * it is complete. TrataRegBloco8 picks the action by record id: an opening line flushes what waits
 * and keeps a new root, while a detail line is attached under the pointer left by its parent line.
 * The trees live in m_pendentes, one list per Tipo, and the F pointers are borrowed views into
 * them, so freeing a list must also reset its pointers. Lines must therefore come in layout order,
 * and PersisteUltRegistros writes what still waits at the end.
 */
#include "import/importa_bloco_8.h"

#include "import/apoio_importacao.h"
#include "import/controle_transacao.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/sql_connection.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/fabrica_registros.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"

namespace tavir {

// Constructor and destructor are defined here because the header just forward-declares TZetReg,
// and destroying the unique_ptr lists needs the complete type.
TImportaBloco8::TImportaBloco8() = default;

TImportaBloco8::~TImportaBloco8() = default;

// Must run before m_gravacao writes. The order matters: the transaction is started if needed, then
// checked, and the connection is handed over after that. The final context check is what lets
// persisteQuadro dereference Contexto().
void TImportaBloco8::preparaGravacao()
{
    // The block has no transaction of its own: its quadros, the QAF group's lookups and updates
    // too, go into the import's open transaction, which the import's control begins again when
    // the block before committed it; never into a transaction of each statement.
    TSQLConnection *conexao = Conexao();
    // With a transaction already open nothing is started, so successive quadros share it. Without
    // a control or a connection the start is skipped, and the check that follows has to deal with
    // that.
    if (TControleTransacao *controle = ControleTransacao(); controle && conexao && !conexao->InTransaction())
        controle->startTransaction();
    TransacaoDaImportacao(conexao);
    m_gravacao.setConexao(conexao);
    if (!Contexto())
        throw EImportacao(QStringLiteral("O bloco 8 foi importado sem o contexto do leiaute."));
}

// The list owns the object and the returned pointer is borrowed. Growth of the vector moves the
// unique_ptr, not the object, so the pointer holds until esvazia clears the list.
TZetReg *TImportaBloco8::guarda(Tipo pTipo, TInterfaceRegistro &pInterfaceRegistro)
{
    m_pendentes[pTipo].push_back(NovoObjetoRegistro(nullptr, pInterfaceRegistro));
    return m_pendentes[pTipo].back().get();
}

// The parent is passed on as it is, even when null; apart from 8030, 8040 and 8050, the callers do
// not test it first. The returned child is borrowed too and may serve as the parent of the next
// level.
TZetReg *TImportaBloco8::anexa(TZetReg *pPai, const char16_t *pColecao, TInterfaceRegistro &pInterfaceRegistro)
{
    return AnexaObjetoRegistro(pPai, pColecao, pInterfaceRegistro);
}

// Pointers are reset before the objects are freed, so a late detail line meets a null parent and
// not a dangling one. The array has kTipos lists, so pTipo must be below kTipos; that case just
// completes the switch.
void TImportaBloco8::esvazia(Tipo pTipo)
{
    // The references into the objects freed go with them.
    switch (pTipo) {
    case k8020: FQVA = nullptr; break;
    case k8100: FQAB = nullptr; break;
    case k8160:
        FQCC = nullptr;
        FQCCCreditoAcumulado = nullptr;
        fUltimoQCCCreditoAcumuladoUtiliz = nullptr;
        break;
    case k8300: FQVC = nullptr; break;
    case k8505:
        FQAFBeneficioFiscal = nullptr;
        FQAFSubApuracaoBeneficio = nullptr;
        break;
    case k8530: FQAFLanc = nullptr; break;
    case k8545:
        FQAFApuracao = nullptr;
        FQAFApuracaoSaldo = nullptr;
        FQAFApuracaoCaldrimImpDECP = nullptr;
        break;
    case k8500:
    case kTipos: break;
    }
    m_pendentes[pTipo].clear();
}

void TImportaBloco8::persisteQuadro(Tipo pTipo, const std::vector<TRamoGravacao> &pRamos)
{
    // A cancelled import leaves before the guard below exists, so the records stay pending and the
    // pointers into them stay valid.
    if (ImportacaoCancelada())
        return;
    Lista &lista = m_pendentes[pTipo];
    // Empties the list on every exit from here on, including an exception from GravaLista. A
    // quadro that failed is thus not written again by a later flush.
    struct Libera
    {
        TImportaBloco8 &imp;
        Tipo tipo;
        ~Libera() { imp.esvazia(tipo); }
    } libera{*this, pTipo};
    if (lista.empty())
        return;
    preparaGravacao();
    // The callback lets the writer ask about cancellation during the list, not just before it.
    m_gravacao.GravaLista(*Contexto(), lista, pRamos, Movimento(), {}, [this] { return ImportacaoCancelada(); });
}

void TImportaBloco8::PersisteSql8020()
{
    // These names must match the collections that 8030, 8040 and 8050 are attached to in
    // TrataRegBloco8; the same pairing holds for the branches of the other quadros.
    static const std::vector<TRamoGravacao> ramos{{u"DetalhamentoMunicipio"}, {u"AjustesValoresCFOP"}, {u"CalcValorAdicionado"}};
    persisteQuadro(k8020, ramos);
}

void TImportaBloco8::PersisteSql8100()
{
    static const std::vector<TRamoGravacao> ramos{{u"QABAquisicaoBem"}};
    persisteQuadro(k8100, ramos);
}

void TImportaBloco8::PersisteSql8160()
{
    // The nesting follows the attachment of the lines: 8160 holds 8165, which holds 8170 and 8175,
    // and 8175 holds 8180. That makes four levels counting the root.
    static const std::vector<TRamoGravacao> ramos{
        {u"CreditoAcumulado", {{u"CreditoAcumuladoPeriodo"}, {u"UtilizacaoCredAcumulado", {{u"CompensacaoDebito"}}}}}};
    persisteQuadro(k8160, ramos);
}

void TImportaBloco8::PersisteSql8300()
{
    static const std::vector<TRamoGravacao> ramos{{u"ValoresTipoCOnsumo"}};
    persisteQuadro(k8300, ramos);
}

void TImportaBloco8::flush(Tipo pTipo)
{
    // Leaving here on an empty list means that no transaction is started for a quadro that did not
    // occur.
    if (m_pendentes[pTipo].empty())
        return;
    switch (pTipo) {
    case k8020: PersisteSql8020(); break;
    case k8100: PersisteSql8100(); break;
    case k8160: PersisteSql8160(); break;
    case k8300: PersisteSql8300(); break;
    case k8500: PersisteSql8500(); break;
    case k8505: PersisteSql8505(); break;
    case k8530: PersisteSql8530(); break;
    case k8545: PersisteSql8545(); break;
    case kTipos: break;
    }
}

// Example: for 8020, 8030, 8020, 8100 the first 8020 is kept, 8030 goes under it, the second 8020
// writes that pair and takes its place, and 8100 writes the second one. Ids without a branch are
// ignored.
void TImportaBloco8::TrataRegBloco8(TInterfaceRegistro &pInterfaceRegistro)
{
    const QString &id = pInterfaceRegistro.IdRegistro();
    // The same exact comparison as VerificaPersistencia, without building a text per id.
    const auto e = [&](const char *pId) { return id == QLatin1String(pId); };
    if (id == QLatin1String("8990")) {
        PersisteUltRegistros();
    } else if (e("8020")) {
        // Flushing its own type first writes the previous 8020 with its children before FQVA moves
        // to the new one.
        flush(k8020);
        FQVA = guarda(k8020, pInterfaceRegistro);
    } else if (e("8030") || e("8040") || e("8050")) {
        // The layout lets these lines stand without their quadro: they are not stored then.
        if (FQVA)
            anexa(FQVA, e("8030") ? u"DetalhamentoMunicipio" : e("8040") ? u"AjustesValoresCFOP" : u"CalcValorAdicionado",
                  pInterfaceRegistro);
    } else if (e("8100")) {
        // This also resets FQVA, so an 8030, 8040 or 8050 after an 8100 is skipped.
        flush(k8020);
        flush(k8100);
        FQAB = guarda(k8100, pInterfaceRegistro);
    } else if (e("8110")) {
        anexa(FQAB, u"QABAquisicaoBem", pInterfaceRegistro);
    } else if (e("8160")) {
        flush(k8100);
        flush(k8160);
        FQCC = guarda(k8160, pInterfaceRegistro);
    } else if (e("8165")) {
        // Kept because 8170 and 8175 go under the latest 8165, not directly under the 8160.
        FQCCCreditoAcumulado = anexa(FQCC, u"CreditoAcumulado", pInterfaceRegistro);
    } else if (e("8170")) {
        anexa(FQCCCreditoAcumulado, u"CreditoAcumuladoPeriodo", pInterfaceRegistro);
    } else if (e("8175")) {
        fUltimoQCCCreditoAcumuladoUtiliz = anexa(FQCCCreditoAcumulado, u"UtilizacaoCredAcumulado", pInterfaceRegistro);
    } else if (e("8180")) {
        anexa(fUltimoQCCCreditoAcumuladoUtiliz, u"CompensacaoDebito", pInterfaceRegistro);
    } else if (e("8300")) {
        flush(k8160);
        flush(k8300);
        FQVC = guarda(k8300, pInterfaceRegistro);
    } else if (e("8310")) {
        anexa(FQVC, u"ValoresTipoCOnsumo", pInterfaceRegistro);
    } else if (e("8500")) {
        flush(k8300);
        // The returned pointer is not kept, since no detail line attaches to the 8500 object in
        // memory; the records below it are linked through its keys.
        guarda(k8500, pInterfaceRegistro);
        PersisteSql8500();
    } else if (e("8505")) {
        flush(k8505);
        FQAFBeneficioFiscal = guarda(k8505, pInterfaceRegistro);
    } else if (e("8510")) {
        anexa(FQAFBeneficioFiscal, u"QAFAjusteBeneficio", pInterfaceRegistro);
    } else if (e("8515")) {
        FQAFSubApuracaoBeneficio = anexa(FQAFBeneficioFiscal, u"QAFSubApuracaoBeneficio", pInterfaceRegistro);
    } else if (e("8525")) {
        anexa(FQAFSubApuracaoBeneficio, u"QAFItemIncentivado", pInterfaceRegistro);
    } else if (e("8530")) {
        // The waiting 8505 goes out before the 8530 group begins, which keeps the writes in the
        // order of the file.
        flush(k8505);
        flush(k8530);
        FQAFLanc = guarda(k8530, pInterfaceRegistro);
    } else if (e("8535")) {
        anexa(FQAFLanc, u"ItensIcentivados", pInterfaceRegistro);
    } else if (e("8540")) {
        anexa(FQAFLanc, u"ValoresParciais", pInterfaceRegistro);
    } else if (e("8545")) {
        flush(k8530);
        flush(k8545);
        FQAFApuracao = guarda(k8545, pInterfaceRegistro);
    } else if (e("8550")) {
        anexa(FQAFApuracao, u"ConsolidacaoCFOP", pInterfaceRegistro);
    } else if (e("8555")) {
        anexa(FQAFApuracao, u"TotEntradasSaidas", pInterfaceRegistro);
    } else if (e("8560")) {
        // The latest 8560 becomes the parent of the 8565 lines after it; 8580 does the same for
        // 8585.
        FQAFApuracaoSaldo = anexa(FQAFApuracao, u"AjusteSaldo", pInterfaceRegistro);
    } else if (e("8565")) {
        anexa(FQAFApuracaoSaldo, u"QAFApuracaoAjuste", pInterfaceRegistro);
    } else if (e("8570")) {
        anexa(FQAFApuracao, u"CaldrimIndustria", pInterfaceRegistro);
    } else if (e("8575")) {
        anexa(FQAFApuracao, u"CaldrimImportacao", pInterfaceRegistro);
    } else if (e("8580")) {
        FQAFApuracaoCaldrimImpDECP = anexa(FQAFApuracao, u"CaldrimImportacaoDECP", pInterfaceRegistro);
    } else if (e("8585")) {
        anexa(FQAFApuracaoCaldrimImpDECP, u"CaldrimImpFaixaAliquota", pInterfaceRegistro);
    } else if (e("8590")) {
        anexa(FQAFApuracao, u"CaldrimCentralDistribuicao", pInterfaceRegistro);
    }
}

void TImportaBloco8::PersisteUltRegistros()
{
    // k8500 is absent because its record is written on arrival. Lists already written are empty
    // and are skipped, so repeating the call after a complete run writes nothing.
    for (Tipo t : {k8020, k8100, k8160, k8300, k8505, k8530, k8545})
        flush(t);
}

} // namespace tavir
