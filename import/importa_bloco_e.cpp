/*
 * Imports block E in two ways, chosen by record number in trata. Entry records and their details
 * go straight to their tables through entrada, with some codes translated by the lookups. Period
 * records, E300 and E500, are built as object trees in two pending lists and written when a later
 * period, the closing record or PersisteUltRegistros asks for it. The FUlt pointers mark where the
 * next child belongs; they only borrow objects owned by those lists, so they must be forgotten
 * before the lists are emptied.
 */
#include "import/importa_bloco_e.h"

#include "database/restricoes_periodo.h"
#include "import/apoio_importacao.h"
#include "import/controle_transacao.h"
#include "import/valores_cadastro.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/params.h"
#include "platform/firebird/fb_error.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/fabrica_registros.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"

namespace tavir {

// Every failure of a record's row ends the import as that record's (TrataRegistroDoBloco): its
// rows may be written behind the reading.
TImportaBlocoE::TImportaBlocoE() { aceitaGravacaoAdiada(); }

TImportaBlocoE::~TImportaBlocoE()
{
    // The pointers into the trees go before the trees themselves, so none is left pointing at a
    // destroyed object.
    esqueceICMS();
    esqueceIPI();
    FLstICMSPeriodoApuracao.clear();
    FLstIPIPeriodoApuracao.clear();
    // The lookups belong to block 0.
    LstBinariaObservacoes = nullptr;
    LstBinariaCodParticipantes = nullptr;
}

TControleTransacao &TImportaBlocoE::transacao() const
{
    return ControleTransacaoDe(*this, QLatin1StringView("E"));
}

// Drops the current period and its apuração without freeing them, as the pending list owns both.
// Until a new E300 comes, any ICMS child is refused by filho.
void TImportaBlocoE::esqueceICMS() noexcept
{
    FUltDocICMSPeriodoApuracao = nullptr;
    FUltICMSApuracao = nullptr;
}

void TImportaBlocoE::esqueceIPI() noexcept
{
    FUltDocIPIPeriodoApuracao = nullptr;
    FultIPIApuracao = nullptr;
}

void TImportaBlocoE::PreparaTabelasImportacao(TInterfaceRegistro &pInterfaceRegistro)
{
    // The base prepares the tables first; the entries changed below and the list read at the end
    // come from that work.
    TImportaBlocoGenerico::PreparaTabelasImportacao(pInterfaceRegistro);
    // Only when adding do these tables get their insertion SQL built again and a callback of this
    // class to process their records. A table the layout does not have is passed over.
    if (ExecutandoAdicionar) {
        TTabelas &tabelas = pInterfaceRegistro.ContextoValidacao()->Tabelas();
        const std::pair<const char *, TProcessaRegistroImportacao> callbacks[] = {
            {"LANCNF", [this](TTabela &t, TInterfaceRegistro &ir) { AdicionaLancNF(t, ir); }},
            {"LANCNFVC", [this](TTabela &t, TInterfaceRegistro &ir) { AdicionaLancNFVC(t, ir); }},
            {"LANCCFREDUCAOZ", [this](TTabela &t, TInterfaceRegistro &ir) { AdicionaLancCFReducaoZ(t, ir); }},
            {"LANCNFFORNECIMENTO", [this](TTabela &t, TInterfaceRegistro &ir) { AdicionaLancNFFornecimento(t, ir); }},
            {"LANCSERVTRANSP", [this](TTabela &t, TInterfaceRegistro &ir) { AdicionaLancServTransp(t, ir); }},
            {"LANCBILHETE", [this](TTabela &t, TInterfaceRegistro &ir) { AdicionaLancBilhete(t, ir); }},
        };
        for (const auto &[nome, callback] : callbacks) {
            TTabela *t = tabelas.getTabelaByName(QString::fromLatin1(nome));
            if (!t)
                continue;
            TExtTabelaImp &e = Entrada(*t);
            MontaSqlInsercao(*t, e, true, nullptr);
            e.EvPrRe = callback;
        }
    }
    m_correntes.prepara(ListaTabelas());
}

void TImportaBlocoE::TrataRegBlocoE(TInterfaceRegistro &pInterfaceRegistro)
{
    TrataRegistroDoBloco(*this, pInterfaceRegistro, u'E', [&](int pNumero) { trata(pInterfaceRegistro, pNumero); });
}

// The number is the record id without its block letter, so 300 stands for E300. Numbers without a
// case are ignored.
void TImportaBlocoE::trata(TInterfaceRegistro &pInterfaceRegistro, int pNumero)
{
    TInterfaceRegistro &ir = pInterfaceRegistro;
    switch (pNumero) {
    case 1:
        AbreBloco(*this, ir, QLatin1StringView("E"));
        // Opening the block forgets which period was already written, so that conferePeriodoUnico
        // starts afresh.
        m_movimentoE300 = m_linhaE300 = m_movimentoE500 = m_linhaE500 = 0;
        return;
    case 20:
    case 50:
    case 60:
    case 80:
    case 100:
    case 120:
    case 140:
        // The transaction control gets its turn only before a header record, never between a
        // header and its details.
        transacao().executeTransaction();
        entrada(ir, true);
        return;
    case 25:
    case 55:
    case 65:
    case 85:
    case 105: entrada(ir, false); return;
    case 300:
        // A new E300 closes the previous one: its tree is written before the new period enters the
        // list.
        if (!FLstICMSPeriodoApuracao.empty()) {
            PersisteSqlE300();
            transacao().executeTransaction();
        }
        FUltDocICMSPeriodoApuracao = &periodo(ir, FLstICMSPeriodoApuracao);
        // An E350 or E360 must wait for an E340 of this new period instead of joining the previous
        // period's.
        FUltICMSApuracao = nullptr;
        return;
    case 305: filho(ir, FUltDocICMSPeriodoApuracao, "E300", u"MapasResumo"); return;
    case 310: filho(ir, FUltDocICMSPeriodoApuracao, "E300", u"ValoresCFOP"); return;
    case 330: filho(ir, FUltDocICMSPeriodoApuracao, "E300", u"ValoresEntradaSaida"); return;
    case 340: FUltICMSApuracao = &filho(ir, FUltDocICMSPeriodoApuracao, "E300", u"Apuracoes"); return;
    case 350: filho(ir, FUltICMSApuracao, "E340", u"ICMSAjusteApuracao"); return;
    case 360: filho(ir, FUltICMSApuracao, "E340", u"ICMSObrigacaoRecolher"); return;
    case 500:
        // During automatic calculations the ICMS trees stay pending here and are written at E990
        // or by PersisteUltRegistros. Otherwise they are written and committed before the IPI
        // periods begin.
        if (!ExecutandoCalculosAutomaticos && !FLstICMSPeriodoApuracao.empty()) {
            PersisteSqlE300();
            transacao().commitTransaction();
            transacao().startTransaction();
        }
        // The ICMS children come before E500: one after it has no current period.
        esqueceICMS();
        if (!FLstIPIPeriodoApuracao.empty()) {
            PersisteSqlE500();
            transacao().executeTransaction();
        }
        FUltDocIPIPeriodoApuracao = &periodo(ir, FLstIPIPeriodoApuracao);
        FultIPIApuracao = nullptr;
        return;
    case 520: filho(ir, FUltDocIPIPeriodoApuracao, "E500", u"ValoresCFOP"); return;
    case 525: filho(ir, FUltDocIPIPeriodoApuracao, "E500", u"TotalEntradasSaidas"); return;
    case 540: FultIPIApuracao = &filho(ir, FUltDocIPIPeriodoApuracao, "E500", u"Apuracoes"); return;
    case 550: filho(ir, FultIPIApuracao, "E540", u"IPIApuracaoAjuste"); return;
    case 560: filho(ir, FultIPIApuracao, "E540", u"IPIObrigacoesRecolher"); return;
    case 990:
        // What is still pending is written before the final commit, so the last periods are part
        // of it.
        if (!FLstICMSPeriodoApuracao.empty())
            PersisteSqlE300();
        if (!FLstIPIPeriodoApuracao.empty())
            PersisteSqlE500();
        transacao().commitTransaction();
        return;
    default: return;
    }
}

// Handles a record that goes straight to its table. A record outside the table list is ignored,
// and a detail whose parent has no current row is refused.
void TImportaBlocoE::entrada(TInterfaceRegistro &pInterfaceRegistro, bool pCabecalho)
{
    const int pos = TLinhasCorrentes::posicao(pInterfaceRegistro);
    if (pos < 0)
        return;
    const int pai = m_correntes.pai(pos);
    if (!pCabecalho && pai >= 0 && !m_correntes.corrente(pai)) {
        // The message names the parent by its record id, or by its table name when that table has
        // no record.
        const TRegistroZET *registroPai = ListaTabelas().getItem(pai).Tabela().getRegistro(0);
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("falta antes dele o registro %1 a que ele pertence.")
                                              .arg(registroPai ? registroPai->Id() : ListaTabelas().getItem(pai).Tabela().Nome));
    }
    ProcessaRegistro(pInterfaceRegistro);
    // Marked only after processing has succeeded, so details cannot attach to a row that failed.
    m_correntes.preenchida(pos);
}

// Makes the root object of a period, without an owner, and appends it to the pending list. The
// returned reference survives growth of the list, because the list moves only the owning pointers;
// it ends when the list is written or cleared.
TRegistroDeclarado &TImportaBlocoE::periodo(TInterfaceRegistro &pInterfaceRegistro, TListaPendente &pLista)
{
    std::unique_ptr<TZetReg> objeto = getClasseZet(nullptr, pInterfaceRegistro);
    auto *declarado = dynamic_cast<TRegistroDeclarado *>(objeto.get());
    if (!declarado || !declarado->Completo())
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("o registro não tem classe de registro."));
    declarado->setNumLinha(int(LinhaArquivo()));
    pLista.push_back(std::move(objeto));
    return *declarado;
}

// Makes the object of a child record and adds it to the named list of its parent. A null parent
// means the record came out of order and is refused with the id of the record it lacks. The
// reference returned belongs to that list.
TRegistroDeclarado &TImportaBlocoE::filho(TInterfaceRegistro &pInterfaceRegistro, TRegistroDeclarado *pPai,
                                          const char *pIdPai, const char16_t *pLista)
{
    if (!pPai)
        FalhaRegistro(pInterfaceRegistro,
                      QStringLiteral("falta antes dele o registro %1 a que ele pertence.").arg(QLatin1String(pIdPai)));
    std::unique_ptr<TZetReg> objeto = getClasseZet(pPai, pInterfaceRegistro);
    auto *declarado = dynamic_cast<TRegistroDeclarado *>(objeto.get());
    if (!declarado || !declarado->Completo())
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("o registro não tem classe de registro."));
    declarado->setNumLinha(int(LinhaArquivo()));
    TColecaoZetReg *lista = pPai->Lista(pLista);
    // The list is created with its first child and then read back, since setLista takes over the
    // ownership.
    if (!lista) {
        pPai->setLista(pLista, std::make_unique<TColecaoZetReg>());
        lista = pPai->Lista(pLista);
    }
    // A table without increment of its own holds one row per parent row (the apuração of a
    // period): a second record under the same parent would overwrite the first one's row.
    if (lista->Count() > 0 && umPorPai(*declarado))
        FalhaRegistro(
            pInterfaceRegistro,
            QStringLiteral("o registro %1 a que ele pertence já tem o registro %2 da linha %3, e cada %1 tem um só.")
                .arg(QLatin1String(pIdPai), pInterfaceRegistro.IdRegistro())
                .arg(lista->getItem(0)->NumLinha()));
    // The collection's refusal has no line of its own, so it is turned into a failure of the
    // current record.
    try {
        lista->Add(objeto);
    } catch (const EOperacaoInvalida &e) {
        FalhaRegistro(pInterfaceRegistro, e.message());
    }
    return *declarado;
}

// Without a context, or when the layout does not have the table, the answer is false and filho
// does not limit the number of records.
bool TImportaBlocoE::umPorPai(const TRegistroDeclarado &pObjeto) const
{
    const TTabela *t = Contexto() ? Contexto()->Tabelas().getTabelaByName(pObjeto.Classe().Tabela) : nullptr;
    return t && t->Relacionada() && !t->TemIncremento;
}

void TImportaBlocoE::PersisteSqlE300()
{
    // These names must match the ones trata gives to filho, since they are how the children are
    // found again in the tree.
    static const std::vector<TRamoGravacao> ramos{
        {u"MapasResumo"},
        {u"ValoresCFOP"},
        {u"ValoresEntradaSaida"},
        {u"Apuracoes", {{u"ICMSAjusteApuracao"}, {u"ICMSObrigacaoRecolher"}}},
    };
    // The objects go with their tree, written or not.
    esqueceICMS();
    // The check runs before anything is written, so a repeated period is refused without touching
    // the rows of the first.
    conferePeriodoUnico(FLstICMSPeriodoApuracao, "E300", m_movimentoE300, m_linhaE300);
    persiste(FLstICMSPeriodoApuracao, ramos);
}

void TImportaBlocoE::PersisteSqlE500()
{
    static const std::vector<TRamoGravacao> ramos{
        {u"ValoresCFOP"},
        {u"TotalEntradasSaidas"},
        {u"Apuracoes", {{u"IPIApuracaoAjuste"}, {u"IPIObrigacoesRecolher"}}},
    };
    // The IPI pointers are dropped first for the same reason as the ICMS ones: the trees they
    // point into are about to go.
    esqueceIPI();
    conferePeriodoUnico(FLstIPIPeriodoApuracao, "E500", m_movimentoE500, m_linhaE500);
    persiste(FLstIPIPeriodoApuracao, ramos);
}

void TImportaBlocoE::conferePeriodoUnico(TListaPendente &pLista, const char *pIdRegistro, int &pMovimentoGravado, int &pLinhaGravada)
{
    // The engine's own calculations write the period they computed.
    if (ExecutandoCalculosAutomaticos || pLista.empty())
        return;
    const TTabela *t = Contexto() ? Contexto()->Tabelas().getTabelaByIdReg(QLatin1String(pIdRegistro)) : nullptr;
    if (!t || !tabelasUmaLinhaPorPeriodo().contains(t->NomeCompleto()))
        return;
    for (const auto &arvore : pLista) {
        if (pMovimentoGravado == Movimento()) {
            // The line number is copied before the list is cleared, because arvore refers to an
            // element of it. Clearing also keeps a later PersisteUltRegistros from trying the
            // refused period again.
            const int linha = arvore->NumLinha();
            pLista.clear();
            throw EImportacaoRegistro(linha, QLatin1String(pIdRegistro),
                                      QStringLiteral("o registro %1 da linha %2 já deu ao movimento o seu período de apuração, e "
                                                     "cada movimento tem um só.")
                                          .arg(QLatin1String(pIdRegistro))
                                          .arg(pLinhaGravada));
        }
        // Noted inside the loop, so two trees waiting in the same list are caught as well as two
        // written at different times.
        pMovimentoGravado = Movimento();
        pLinhaGravada = arvore->NumLinha();
    }
}

// Writes the periods still pending without ending the transaction here. After a normal E990 both
// lists are already empty and nothing happens.
void TImportaBlocoE::PersisteUltRegistros()
{
    if (!FLstICMSPeriodoApuracao.empty())
        PersisteSqlE300();
    if (!FLstIPIPeriodoApuracao.empty())
        PersisteSqlE500();
}

void TImportaBlocoE::persiste(TListaPendente &pLista, const std::vector<TRamoGravacao> &pRamos)
{
    // Every tree of the list goes, written or not.
    m_gravacao.GravaEDescarta(Conexao(), Contexto(), pLista, pRamos, Movimento());
}

// Shared by the six entry callbacks. The parameters are filled from the record first, then the
// file's codes are replaced through the lookups, and only then is the table executed. A null
// pParticipante leaves the participant step out.
void TImportaBlocoE::adicionaLancamento(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro, const char *pParticipante)
{
    TExtTabelaImp &e = Entrada(pTabela);
    PreencheParametrosTabela(pTabela, pInterfaceRegistro, nullptr, e);
    if (LstBinariaObservacoes) {
        // The column is optional, so a table without it gives a negative position and is left as
        // filled. An empty code is not looked up.
        const int pos = PosicaoColuna(e, QLatin1StringView("COD_INF_OBS"), TColunaImportacao::Opcional);
        const QString codigo = pos >= 0 ? e.Valor(pos).toText() : QString();
        if (!codigo.isEmpty())
            e.setValor(pos, FbValue(LstBinariaObservacoes->getValor(codigo)));
    }
    if (pParticipante && LstBinariaCodParticipantes) {
        const int pos = PosicaoColuna(e, QLatin1StringView(pParticipante), TColunaImportacao::Opcional);
        if (pos >= 0) {
            const QString codigo = LstBinariaCodParticipantes->getValor(e.Valor(pos).toText());
            // A participant code with no usable translation stays as it came in the file, unlike
            // the observation code above, which takes whatever the lookup returns.
            if (!codigo.trimmed().isEmpty())
                e.setValor(pos, FbValue(codigo));
        }
    }
    // A stored entry keeps its key, which its partial values then take.
    ExecutaTabela(pTabela);
}

void TImportaBlocoE::AdicionaLancNF(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    adicionaLancamento(pTabela, pInterfaceRegistro, "COD_PART");
}

// No participant column is named, so only the observation code is translated for these entries.
void TImportaBlocoE::AdicionaLancNFVC(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    adicionaLancamento(pTabela, pInterfaceRegistro, nullptr);
}

void TImportaBlocoE::AdicionaLancCFReducaoZ(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    adicionaLancamento(pTabela, pInterfaceRegistro, nullptr);
}

void TImportaBlocoE::AdicionaLancNFFornecimento(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    adicionaLancamento(pTabela, pInterfaceRegistro, "COD_PART");
}

void TImportaBlocoE::AdicionaLancServTransp(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    adicionaLancamento(pTabela, pInterfaceRegistro, "COD_PART");
}

void TImportaBlocoE::AdicionaLancBilhete(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    adicionaLancamento(pTabela, pInterfaceRegistro, nullptr);
}

} // namespace tavir
