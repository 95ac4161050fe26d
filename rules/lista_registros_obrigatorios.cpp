/*
 * Remembers which record types a line has made obligatory and reports those still absent once the
 * file has moved past their place. inicializaLista turns each obligation rule of the layout into
 * an item and files its index under both the demanding and the demanded record type.
 * avaliarCondicaoObrigatorio marks items whose rules hold; verificarRegistroObrigatorio unmarks
 * those that have arrived and reports the overdue ones. Both rely on m_qtdRequeridos and
 * m_primeiroRequerido, which must agree with the items' m_requerido flags, or the walk stops too
 * early or starts too late.
 */
#include "rules/lista_registros_obrigatorios.h"

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "platform/errors/errors.h"
#include "rules/expressao_parser_ex.h"
#include "rules/rt_contexto.h"
#include "rules/validador_zet.h"
#include "rules/validador_zet_p.h"
#include "util/text_routines.h"

#include <algorithm>
#include <limits>

namespace tavir {

namespace {

// The current values of every field of a record type.
QStringList valoresCampos(const TRegistroZET &r)
{
    QStringList valores;
    valores.reserve(r.Count());
    for (int i = 0; i < r.Count(); ++i) {
        const TrtCampo *c = r.getCampoZET(i)->RefCampoRunTime;
        // A field without a run-time twin still gets an entry, so that poeValores can write back
        // by position.
        valores << (c ? c->Valor() : QString());
    }
    return valores;
}

void poeValores(const TRegistroZET &r, const QStringList &valores)
{
    for (int i = 0; i < r.Count() && i < valores.size(); ++i)
        if (TrtCampo *c = r.getCampoZET(i)->RefCampoRunTime)
            c->setValor(valores.at(i));
}

} // namespace

TItemListaRegistrosObrigatorios::TItemListaRegistrosObrigatorios(
    TListaRegistrosObrigatorios *pOwner, const QString &pIdRegistro, const QString &pIdRegistroObrigatorio,
    int pNivelRegistroObrigatorio, int pOrdemRegistroObrigatorio, bool pRegistroPertenceAHierarquia, int pQtdCampos)
    : m_owner(pOwner), m_idRegistro(pIdRegistro), m_idRegistroObrigatorio(pIdRegistroObrigatorio),
      m_ordemRegistroObrigatorio(pOrdemRegistroObrigatorio), m_nivelRegistroObrigatorio(pNivelRegistroObrigatorio),
      m_registroPertenceAHierarquia(pRegistroPertenceAHierarquia)
{
    m_valoresCampo.reserve(pQtdCampos + 1);
}

void TItemListaRegistrosObrigatorios::setRequerido(bool p)
{
    m_requerido = p;
    // A full recount, not a step up or down, stays right when the flag already had this value.
    if (m_owner)
        m_owner->recontaRequeridos();
}

void TListaRegistrosObrigatorios::recontaRequeridos()
{
    m_qtdRequeridos = static_cast<int>(
        std::count_if(m_itens.begin(), m_itens.end(), [](const auto &item) { return item->m_requerido; }));
    // 0 is a correct lower bound whichever item changed; the next walk raises it again.
    m_primeiroRequerido = 0;
}

TListaRegistrosObrigatorios::TListaRegistrosObrigatorios(TValidadorZET *AOwner) : m_owner(AOwner)
{
    if (!AOwner)
        throw TavirError(QStringLiteral("Proprietario deve ser um object da classe TValidadorZET"));
}

TListaRegistrosObrigatorios::~TListaRegistrosObrigatorios() { clear(); }

void TListaRegistrosObrigatorios::clear()
{
    m_itens.clear();
    for (auto &v : m_porCondicionante)
        v.clear();
    for (auto &v : m_porObrigatorio)
        v.clear();
    m_qtdRequeridos = 0;
    m_primeiroRequerido = 0;
}

void TListaRegistrosObrigatorios::inicializaLista()
{
    // Emptied before the context is looked at, so a validator without one is left with no items.
    clear();
    TContextoZET *ctx = m_owner->Contexto();
    if (!ctx)
        return;
    TRegistrosZET &regs = ctx->Registros();
    // One slot for each record type, even one without rules, because these tables are indexed by
    // Ordem.
    m_porCondicionante.assign(regs.Count(), {});
    m_porObrigatorio.assign(regs.Count(), {});
    for (int i = 0; i < regs.Count(); ++i) {
        const TRegistroZET *r = regs.getRegistro(i);
        const TCondicao *cond = r->CondicaoRegistroObrigatorio();
        if (!cond)
            continue;
        for (int j = 0; j < cond->Count(); ++j) {
            const TRegra *regra = cond->getItem(j);
            try {
                add(r->Id(), regra->IdRegistroObrigatorio);
            } catch (const TavirError &e) {
                // add doesn't know the rule, so its name is supplied here. Items added before the
                // failing rule stay in the list.
                throw TavirError(QStringLiteral("Erro na regra \"") + regra->Nome + QLatin1Char('"'), e.message());
            }
        }
    }
}

int TListaRegistrosObrigatorios::add(const QString &pIdRegistro, const QString &pIdRegistroObrigatorio)
{
    TRegistrosZET &regs = m_owner->Contexto()->Registros();
    TRegistroZET *o = regs.getById(pIdRegistroObrigatorio);
    TRegistroZET *r = regs.getById(pIdRegistro);
    // With Ocorrencia '1' the ancestry isn't asked for, and verificarRegistroObrigatorio then
    // judges the item by record order alone.
    const bool pertence = r->Ocorrencia() == QLatin1Char('1') ? false : o->registroPertenceAHierarquia(r->Id());
    TRegistroZET *raiz = regs.getById(r->IdRegRoot());
    auto item = std::make_unique<TItemListaRegistrosObrigatorios>(this, pIdRegistro, pIdRegistroObrigatorio, o->Nivel,
                                                                  o->Ordem(), pertence, raiz->Count());
    item->m_regR = r;
    item->m_regO = o;
    item->m_regRoot = raiz;
    // Taken before push_back, so it is the new item's index. As it grows with each call, the index
    // lists stay ascending.
    const int indice = Count();
    m_itens.push_back(std::move(item));
    // Covers a call made before inicializaLista has sized the tables.
    if (static_cast<int>(m_porCondicionante.size()) < regs.Count()) {
        m_porCondicionante.resize(regs.Count());
        m_porObrigatorio.resize(regs.Count());
    }
    m_porCondicionante[r->Ordem()].push_back(indice);
    m_porObrigatorio[o->Ordem()].push_back(indice);
    return indice;
}

void TListaRegistrosObrigatorios::setItem(int index, std::unique_ptr<TItemListaRegistrosObrigatorios> value)
{
    if (index < 0 || index >= Count())
        throw ERangeError(QStringLiteral("Índice %1 fora da lista de registros obrigatórios (%2 itens).")
                              .arg(index)
                              .arg(Count()));
    if (!value)
        throw TavirError(QStringLiteral("Item da lista de registros obrigatórios não informado."));
    // The record types are looked up before anything changes, so an unknown id leaves the list as it was.
    TRegistrosZET &regs = m_owner->Contexto()->Registros();
    TRegistroZET *o = regs.getById(value->m_idRegistroObrigatorio);
    TRegistroZET *r = regs.getById(value->m_idRegistro);
    TRegistroZET *raiz = regs.getById(r->IdRegRoot());
    value->m_owner = this;
    value->m_regR = r;
    value->m_regO = o;
    value->m_regRoot = raiz;
    // The old item is still needed to find the lists its index is filed in, so the move that
    // destroys it comes after the four list updates.
    const TItemListaRegistrosObrigatorios &antigo = *m_itens[index];
    auto retira = [index](std::vector<int> &v) { v.erase(std::remove(v.begin(), v.end(), index), v.end()); };
    // The index goes back in sorted place, as add would have left it, because
    // avaliarCondicaoObrigatorio takes the first match in a list.
    auto insere = [index](std::vector<int> &v) { v.insert(std::upper_bound(v.begin(), v.end(), index), index); };
    retira(m_porCondicionante[antigo.m_regR->Ordem()]);
    retira(m_porObrigatorio[antigo.m_regO->Ordem()]);
    insere(m_porCondicionante[r->Ordem()]);
    insere(m_porObrigatorio[o->Ordem()]);
    m_itens[index] = std::move(value);
    // Either the old item or the new one may have been marked.
    recontaRequeridos();
}

void TListaRegistrosObrigatorios::desmarcaRegistrosRequeridos()
{
    for (auto &item : m_itens) {
        item->m_requerido = false;
        item->m_mensagem.clear();
    }
    m_qtdRequeridos = 0;
    m_primeiroRequerido = 0;
}

TItemListaRegistrosObrigatorios *TListaRegistrosObrigatorios::getTItemByKey(const QString &pIdReg,
                                                                             const QString &pIdRegObr) const
{
    // When several items have the same pair, the first one is returned.
    for (const auto &item : m_itens)
        if (item->m_idRegistro == pIdReg && item->m_idRegistroObrigatorio == pIdRegObr)
            return item.get();
    return nullptr;
}

TItemListaRegistrosObrigatorios *TListaRegistrosObrigatorios::getItem(int index) const
{
    return index >= 0 && index < Count() ? m_itens[index].get() : nullptr;
}

void TListaRegistrosObrigatorios::avaliarCondicaoObrigatorio(TRegistroZET *pRegZET)
{
    const TCondicao *cond = pRegZET->CondicaoRegistroObrigatorio();
    const int ordem = pRegZET->Ordem();
    // Nothing is evaluated until the tables cover this record type.
    if (!cond || ordem < 0 || ordem >= static_cast<int>(m_porCondicionante.size()))
        return;
    const TDadosAplicacao &dados = m_owner->Contexto()->DadosAplicacao();
    for (int j = 0; j < cond->Count(); ++j) {
        TRegra *regra = cond->getItem(j);
        if (!internal::regraAplicavel(*regra, dados))
            continue;
        // A result that is not a truth value ends the run, instead of reading as "not required".
        const TValor &v = pRegZET->ExpressionFzs().execute(regra->RegraGeralFz, nullptr, regra);
        bool verdade = false;
        try {
            verdade = v.ValueS.ehVerdade();
        } catch (const EConvertError &e) {
            throw EConvertError(QStringLiteral("Erro na regra \"") + regra->Nome + QStringLiteral("\": ") + e.message());
        }
        if (!verdade)
            continue;
        TItemListaRegistrosObrigatorios *item = nullptr;
        size_t achado = 0;
        // Two rules of one record type that demand the same record share the first matching item;
        // the one that fires last leaves its message, line and values there.
        for (int indice : m_porCondicionante[ordem])
            if (m_itens[indice]->m_idRegistroObrigatorio == regra->IdRegistroObrigatorio) {
                item = m_itens[indice].get();
                achado = static_cast<size_t>(indice);
                break;
            }
        if (!item)
            continue;
        // An item already awaited is counted once, however often its rule fires.
        if (!item->m_requerido)
            ++m_qtdRequeridos;
        item->m_requerido = true;
        // A mark before the start index has to pull it back, say from 7 to 3, or the walk would
        // miss the item.
        m_primeiroRequerido = std::min(m_primeiroRequerido, achado);
        item->m_mensagem = regra->MensagemGeral;
        item->m_regra = regra->RegraGeral;
        item->m_regraNome = regra->Nome;
        item->m_numLin = m_owner->linhaAtual();
        item->m_offset = m_owner->offsetAtual();
        // Copied now, because the fields may hold another line's values by the time reporta needs
        // these.
        item->m_valoresCampo = valoresCampos(*item->m_regRoot);
    }
}

void TListaRegistrosObrigatorios::verificarRegistroObrigatorio(TRegistroZET *pRegZET)
{
    const int ordem = pRegZET->Ordem();
    // The arrival settles the items that demand this record type, whichever record asked for it.
    // This comes before the walk, which needs the count brought down first.
    if (ordem >= 0 && ordem < static_cast<int>(m_porObrigatorio.size()))
        for (int indice : m_porObrigatorio[ordem]) {
            TItemListaRegistrosObrigatorios &item = *m_itens[indice];
            if (item.m_requerido) {
                item.m_requerido = false;
                --m_qtdRequeridos;
            }
            item.m_mensagem.clear();
        }
    if (m_qtdRequeridos <= 0)
        return;
    const TRegistroZET *c = pRegZET;
    // The required items not yet passed: the walk ends after the last one, unless a critique was
    // reported (its handlers may have changed what is required).
    int restantes = m_qtdRequeridos;
    // Lets the start index be raised only once in a walk, so that a reset to 0 made by a handler
    // is kept.
    bool primeiro = true;
    const auto inicio = m_itens.begin();
    // Both iterators are held across reporta, so handlers must not add or remove items while the
    // walk runs.
    for (auto it = inicio + static_cast<std::ptrdiff_t>(std::min(m_primeiroRequerido, m_itens.size())),
              fim = m_itens.end();
         it != fim; ++it) {
        TItemListaRegistrosObrigatorios &item = **it;
        if (!item.m_requerido)
            continue;
        // Those before the first one still required, once it is passed, are not: the next walk
        // starts at it.
        if (primeiro) {
            m_primeiroRequerido = static_cast<size_t>(it - inicio);
            primeiro = false;
        }
        const TRegistroZET *o = item.m_regO;
        const TRegistroZET *r = item.m_regR;
        bool reporta = false;
        // Without ancestry only order counts: a required record of Ordem 12 waits while the file
        // is at 10 and is reported at 15.
        if (!item.m_registroPertenceAHierarquia)
            reporta = o->Ordem() < c->Ordem();
        else if (c->Nivel < o->Nivel) {
            if (c == r || c->registroPertenceAHierarquia(r->Id()))
                reporta = c == r || o->Ordem() < c->Ordem();
            else
                reporta = true;
        } else if (c->Nivel == o->Nivel)
            reporta = o->Ordem() < c->Ordem();
        if (reporta) {
            // The local flag hides the method of the same name, hence the explicit this.
            this->reporta(item);
            restantes = std::numeric_limits<int>::max();
        } else if (--restantes == 0) {
            break;
        }
    }
}

void TListaRegistrosObrigatorios::reporta(TItemListaRegistrosObrigatorios &pItem)
{
    TContextoZET &ctx = *m_owner->Contexto();
    QString regra = pItem.m_regraNome + QStringLiteral("\r\n");
    if (!pItem.m_regra.isEmpty())
        regra += QStringLiteral("Condição:\r\n") + TExpressaoParserEx::formataExpressaoParaVisualizacao(pItem.m_regra, ctx) +
                 QStringLiteral("\r\n");
    regra += QStringLiteral("Registro Requerido:\r\n") + pItem.m_regO->Id() + QStringLiteral(" - ") +
             pItem.m_regO->DescricaoResumida;
    // The handlers of the critique see the topmost record as it was when the requirement arose.
    const TRegistroZET &raiz = *pItem.m_regRoot;
    // The present values are saved before the snapshot overwrites them and are put back on both
    // ways out, the normal return and the exception.
    const QStringList atuais = valoresCampos(raiz);
    poeValores(raiz, pItem.m_valoresCampo);
    // Unmarked before the call, so the item stays settled even if a handler throws, and a handler
    // that looks at the list no longer finds it awaited.
    pItem.m_requerido = false;
    --m_qtdRequeridos;
    try {
        // Line and offset are those where the rule fired, not those of the line now being read.
        m_owner->erroValidacao(pItem.m_mensagem, regra, nullptr, pItem.m_regR, pItem.m_numLin, pItem.m_offset);
    } catch (...) {
        poeValores(raiz, atuais);
        throw;
    }
    poeValores(raiz, atuais);
}

} // namespace tavir
