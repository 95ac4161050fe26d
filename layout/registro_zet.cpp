/*
 * Holds the record types of a layout, their place in the hierarchy and the making of a line from
 * field values. The list owns the definitions and finds them by id through an index, which setId
 * and Clear of a definition invalidate. A definition only refers to its fields, which are looked
 * up in the context, and reaches its parents through the list by IdPai. Methods that climb this
 * chain count their steps, so a cyclic hierarchy ends in an error instead of an endless loop. The
 * text section is positional: carregarTxt must take the values in the order salvarTxt writes them.
 */
#include "layout/registro_zet.h"

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_enumerator.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/layout_error.h"
#include "layout/leitura_txt_p.h"

#include <algorithm>
#include <cstring>

namespace tavir {


// --- TRegistroZET ----------------------------------------------------------------------------

TRegistroZET::TRegistroZET(TRegistrosZET *pOwner)
    : m_owner(pOwner), m_expressionFzs(pOwner ? pOwner->ContextoZET() : nullptr)
{
    Clear();
}

TRegistroZET::TRegistroZET(TRegistrosZET *pOwner, const QString & /*pIdRegistroObrigatorio*/,
                           const QString &pCamposChave, const QString &pIdBloco, bool pObrigatorio, QChar pOcorrencia,
                           int pNivel, int pQtdCamposAdicionais, int pQtdCampos, const QString &pDescricaoResumida,
                           const QString &pDescricao, const QString &pId)
    : TRegistroZET(pOwner)
{
    // The delegated constructor has already blanked the definition; m_id can be written directly,
    // as the definition is not in the owner's list yet.
    m_id = pId;
    Descricao = pDescricao;
    DescricaoResumida = pDescricaoResumida;
    QtdCampos = pQtdCampos;
    QtdCamposAdicionais = pQtdCamposAdicionais;
    Nivel = pNivel;
    setOcorrencia(pOcorrencia);
    Obrigatorio = pObrigatorio;
    IdBloco = pIdBloco;
    CamposChave = pCamposChave;
}

TRegistroZET::~TRegistroZET() = default;

TContextoZET *TRegistroZET::ContextoZET() const { return m_owner ? m_owner->ContextoZET() : nullptr; }

void TRegistroZET::setId(const QString &pId)
{
    m_id = pId;
    if (m_owner)
        m_owner->m_porId.invalida();
}

void TRegistroZET::setOcorrencia(QChar pOcorrencia)
{
    m_ocorrencia = pOcorrencia;
    m_ocorrenciaATO = internal::textoCaractere(pOcorrencia);
}

void TRegistroZET::setOcorrenciaATO(const QString &pOcorrenciaATO)
{
    // Compared exactly, letter case included: 1/PER gives '1', while 1/per, an empty text or other
    // wording gives 'N'.
    static const QStringList umaVez = {
        QStringLiteral("1"),      QStringLiteral("1/PER"),  QStringLiteral("1/DT"),
        QStringLiteral("1/periodo"), QStringLiteral("1/período"), QStringLiteral("1/data"),
        QStringLiteral("1/escrituração"), QStringLiteral("1/1"),
    };
    m_ocorrenciaATO = pOcorrenciaATO;
    m_ocorrencia = umaVez.contains(pOcorrenciaATO) ? QLatin1Char('1') : QLatin1Char('N');
}

void TRegistroZET::setCondicaoQuebra(std::unique_ptr<TCondicao> pCondicao) { m_condicaoQuebra = std::move(pCondicao); }

void TRegistroZET::setCondicaoRegistroObrigatorio(std::unique_ptr<TCondicao> pCondicao)
{
    m_condicaoObrigatorio = std::move(pCondicao);
}

void TRegistroZET::Clear()
{
    m_id.clear();
    // An index built with the old id would go on leading to this definition.
    if (m_owner)
        m_owner->m_porId.invalida();
    Descricao.clear();
    DescricaoResumida.clear();
    IdBloco.clear();
    CamposChave.clear();
    m_camposLinha = 0;
    QtdCampos = 0;
    QtdCamposAdicionais = 0;
    Nivel = 0;
    m_ocorrencia = QChar();
    Obrigatorio = false;
    limpaCondicoes();
    m_campos.clear();
    m_quebraAgrupadores.clear();
    m_expressionFzs.Clear();
    RefRegistroRunTime = nullptr;
}

void TRegistroZET::Assign(const TRegistroZET &Source)
{
    if (&Source == this)
        return;
    Clear();
    setId(Source.Id());
    Descricao = Source.Descricao;
    DescricaoResumida = Source.DescricaoResumida;
    QtdCampos = Source.QtdCampos;
    QtdCamposAdicionais = Source.QtdCamposAdicionais;
    Nivel = Source.Nivel;
    setOcorrencia(Source.Ocorrencia());
    Obrigatorio = Source.Obrigatorio;
    IdBloco = Source.IdBloco;
    CamposChave = Source.CamposChave;
    Obrigatoriedades = Source.Obrigatoriedades;
    IdPai = Source.IdPai;
    // Each definition owns its conditions, so the copy gets new objects; Clear has left both empty
    // in case Source has none.
    if (Source.CondicaoQuebra()) {
        m_condicaoQuebra = std::make_unique<TCondicao>();
        m_condicaoQuebra->Assign(*Source.CondicaoQuebra());
    }
    if (Source.CondicaoRegistroObrigatorio()) {
        m_condicaoObrigatorio = std::make_unique<TCondicao>();
        m_condicaoObrigatorio->Assign(*Source.CondicaoRegistroObrigatorio());
    }
    // The copy points into its own context's fields, matched by record id and position.
    if (TContextoZET *ctx = ContextoZET()) {
        // Fields that this context does not have are left out, so its field list must be filled
        // before the copy; without a context no field is taken over.
        for (const TCampoZET *campo : Source.m_campos)
            if (TCampoZET *proprio = ctx->Campos().getCampoById(campo->IdRegistro(), campo->Id()))
                addCampo(proprio);
    }
    m_quebraAgrupadores = Source.m_quebraAgrupadores;
    m_expressionFzs.Assign(Source.m_expressionFzs);
}

void TRegistroZET::limpaCondicoes()
{
    m_condicaoQuebra.reset();
    m_condicaoObrigatorio.reset();
}

void TRegistroZET::addCampo(TCampoZET *pCampoZET)
{
    m_campos.append(pCampoZET);
    // Zero means not counted yet; CamposCount counts again on its next call.
    m_camposLinha = 0;
}

void TRegistroZET::soltaCampos()
{
    m_campos.clear();
    m_camposLinha = 0;
}

TCampoZET *TRegistroZET::getCampoZET(int pIndex) const
{
    if (pIndex < 0 || pIndex >= Count())
        throw EListError::foraDaLista(pIndex, Count());
    return m_campos[pIndex];
}

void TRegistroZET::setCampoZET(int pIndex, TCampoZET *pCampo)
{
    if (pIndex < 0 || pIndex >= Count())
        throw EListError::foraDaLista(pIndex, Count());
    m_campos[pIndex] = pCampo;
    m_camposLinha = 0;
}

TCampoZET *TRegistroZET::getCampoById(int pId) const
{
    // Tries the direct place first: field 3 at index 2. If another field stands there, or the list
    // is shorter, the whole list is searched.
    if (pId - 1 >= 0 && pId - 1 < Count() && m_campos[pId - 1]->Id() == pId)
        return m_campos[pId - 1];
    for (TCampoZET *campo : m_campos)
        if (campo->Id() == pId)
            return campo;
    return nullptr;
}

bool TRegistroZET::registroPertenceAHierarquia(const QString &pRegId) const
{
    const TRegistroZET *r = this;
    // With n definitions a chain without repetition has at most n links, so a climb that uses up n
    // + 1 passes must be going round.
    const int limite = m_owner ? m_owner->Count() : 0;
    for (int passos = 0; passos <= limite; ++passos) {
        // Tested before the check for a missing parent, so an empty pRegId matches at the root.
        // Without an owner only the direct parent can be compared.
        if (r->IdPai == pRegId)
            return true;
        if (r->IdPai.isEmpty() || !m_owner)
            return false;
        r = m_owner->getById(r->IdPai);
    }
    throw ELayoutError::hierarquiaCiclica(m_id);
}

void TRegistroZET::atualizaPerfis()
{
    // Cleared first, since the loop below can only turn flags on and one dropped from a field
    // would otherwise stay.
    for (auto flag : Perfis)
        this->*flag = false;
    const int n = CamposCount();
    // CamposCount gives a number, not a selection: the first n references are used, so DaAplicacao
    // fields must stand after the line's fields.
    for (int i = 0; i < n && i < Count(); ++i)
        for (auto flag : Perfis)
            this->*flag = this->*flag || m_campos[i]->*flag;
}

int TRegistroZET::CamposCount() const
{
    const TContextoZET *ctx = ContextoZET();
    // Checked before the stored count, so that a change of the export option takes effect at once.
    if (ctx && ctx->DadosAplicacao().ExportarCamposVirtuais && Count() > 0)
        return Count();
    // The stored count is reset by the methods here that change the field list, not by a later
    // change of DaAplicacao in a field. A result of 0 looks like "not counted" and is worked out
    // again each time.
    if (m_camposLinha > 0)
        return m_camposLinha;
    int n = 0;
    for (const TCampoZET *campo : m_campos)
        if (!campo->DaAplicacao)
            ++n;
    m_camposLinha = n;
    return n;
}

QString TRegistroZET::AsString() const
{
    const int n = std::min(CamposCount(), Count());
    // As long as the last line of the record and some: one allocation as a rule, without asking
    // each field for its text twice; the characters are copied straight into the line.
    QString linha;
    // The lower bound is the bar at the start plus one per field, so three empty fields fit as
    // ||||.
    linha.resize(std::max<qsizetype>(m_tamanhoLinha + 16, 1 + n));
    char16_t *d = reinterpret_cast<char16_t *>(linha.data());
    qsizetype pos = 0;
    const auto garante = [&](qsizetype pMais) {
        if (pos + pMais > linha.size()) {
            // At least doubles the text: with room for 56 and 60 needed it goes to 112. The resize
            // may move the buffer, so d has to be taken again, and inicio only after this call.
            linha.resize(std::max(pos + pMais, 2 * linha.size()));
            d = reinterpret_cast<char16_t *>(linha.data());
        }
    };
    d[pos++] = u'|';
    for (int i = 0; i < n; ++i) {
        const TCampoZET *campo = m_campos[i];
        const QString valor = campo->AsStringConvenio();
        const qsizetype m = valor.size();
        garante(m + 1);
        char16_t *inicio = d + pos;
        if (m > 0)
            std::memcpy(inicio, valor.constData(), size_t(m) * sizeof(char16_t));
        // The first "." of a field with decimals is written as ",".
        if (campo->Decimal > 0)
            if (char16_t *ponto = std::find(inicio, inicio + m, u'.'); ponto != inicio + m)
                *ponto = u',';
        pos += m;
        d[pos++] = u'|';
    }
    // Cuts off the unused room; the true length then becomes the estimate for the next line.
    linha.resize(pos);
    m_tamanhoLinha = pos;
    return linha;
}

bool TRegistroZET::TemFilhos() const
{
    if (!m_owner)
        return false;
    for (const auto &r : m_owner->m_registros)
        if (r->IdPai == m_id)
            return true;
    return false;
}

QString TRegistroZET::IdRegRoot() const
{
    const TRegistroZET *r = this;
    const int limite = m_owner ? m_owner->Count() : 0;
    for (int passos = 0; passos <= limite; ++passos) {
        // Uses getByIdRegistro rather than getById: an undefined parent ends the climb with the id
        // reached so far instead of raising.
        const TRegistroZET *pai = m_owner ? m_owner->getByIdRegistro(r->IdPai) : nullptr;
        if (pai && pai->NomeTabela.toUpper() == QLatin1String("IDENTIFICACAO"))
            return r->Id();
        // The climb stops below a parent whose id has 001 as its second to fourth characters: a
        // record with parent C001 heads the group itself, and C001 is not returned.
        if (r->IdPai.isEmpty() || r->IdPai.mid(1, 3) == QLatin1String("001"))
            return r->Id();
        if (!pai)
            return r->Id();
        r = pai;
    }
    throw ELayoutError::hierarquiaCiclica(m_id);
}

// --- TRegistrosZET ---------------------------------------------------------------------------

TRegistrosZET::TRegistrosZET(TContextoZET *AOwner) : m_owner(AOwner)
{
    if (!AOwner)
        throw internal::erroProprietario();
}

TRegistrosZET::~TRegistrosZET() = default;

void TRegistrosZET::Clear()
{
    m_registros.clear();
    m_porId.invalida();
    m_ultRegLido = 0;
}

TRegistroZET *TRegistrosZET::add()
{
    // The constructor runs Clear, which invalidates the index, so the object is made before its
    // entry is added. Count is still the new definition's position until push_back.
    auto registro = std::make_unique<TRegistroZET>(this);
    registro->m_ordem = Count();
    m_porId.adiciona(QString(), registro->m_ordem);
    m_registros.push_back(std::move(registro));
    return m_registros.back().get();
}

void TRegistrosZET::Assign(const TRegistrosZET &Source)
{
    if (&Source == this)
        return;
    Clear();
    m_ultRegLido = Source.m_ultRegLido;
    // add sets the owner and Ordem; Assign then looks up the fields in this list's own context.
    for (const auto &r : Source.m_registros)
        add()->Assign(*r);
}

TRegistroZET *TRegistrosZET::getRegistro(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError::foraDaLista(Index, Count());
    return m_registros[Index].get();
}

int TRegistrosZET::indexOfId(const QString &pId)
{
    return m_porId.busca(pId, Count(), [this](int i) { return m_registros[i]->Id(); });
}

TRegistroZET *TRegistrosZET::getByIdRegistro(const QString &pId, bool pMarcaUltRegLido)
{
    const int i = indexOfId(pId);
    if (i < 0)
        return nullptr;
    // A failed search leaves the mark on the earlier definition.
    if (pMarcaUltRegLido)
        m_ultRegLido = i;
    return m_registros[i].get();
}

TRegistroZET *TRegistrosZET::getById(const QString &pId, bool pMarcaUltRegLido)
{
    TRegistroZET *r = getByIdRegistro(pId, pMarcaUltRegLido);
    if (!r)
        throw ELayoutError::registroInexistente(pId);
    return r;
}

TRegistroZET *TRegistrosZET::getUltRegLido() const
{
    // The mark can lie outside the list: it is -1 at first, and Clear sets it to 0 although the
    // list is then empty.
    return m_ultRegLido >= 0 && m_ultRegLido < Count() ? m_registros[m_ultRegLido].get() : nullptr;
}

void TRegistrosZET::atualizaPerfisRegistros()
{
    for (const auto &r : m_registros)
        r->atualizaPerfis();
}

void TRegistrosZET::limpaCondicoesRegistros()
{
    for (const auto &r : m_registros)
        r->limpaCondicoes();
}

void TRegistrosZET::atualizaQuebraArupadoresAssociados()
{
    const TCamposZET &campos = m_owner->Campos();
    for (const auto &r : m_registros) {
        for (int c = 0; c < campos.Count(); ++c) {
            const TFuncaoCampoZET *funcao = campos.getCampoZET(c)->Funcao();
            const TFuncaoAgrupadores *agrupadores = funcao ? funcao->Agrupadores() : nullptr;
            if (!agrupadores)
                continue;
            for (int g = 0; g < agrupadores->Count(); ++g) {
                const TFuncaoAgrupador *a = agrupadores->getItem(g);
                // The contains test makes a repeated call add nothing twice; names are only
                // appended here, and go away with the definition's Clear.
                if (a->IdRegistroDaQuebra == r->Id() && !r->m_quebraAgrupadores.contains(a->Nome))
                    r->m_quebraAgrupadores.append(a->Nome);
            }
        }
    }
}

void TRegistrosZET::verificaHierarquia()
{
    const int n = Count();
    for (const auto &r : m_registros) {
        const TRegistroZET *atual = r.get();
        for (int passos = 0; !atual->IdPai.isEmpty(); ++passos) {
            // A chain over n definitions takes at most n - 1 steps up. With three, A to B to C is
            // two steps, so a fourth can only be due in a loop.
            if (passos >= n)
                throw ELayoutError::hierarquiaCiclica(r->Id());
            // An undefined parent just ends the chain here; registroPertenceAHierarquia and the
            // order matrix raise for it.
            atual = getByIdRegistro(atual->IdPai);
            if (!atual)
                break;
        }
    }
}

namespace {

QString banner(const QString &id, const char *sufixo)
{
    return QStringLiteral("================== ") + id + QLatin1String(sufixo) +
           QStringLiteral(" ====================");
}

void carregaCondicao(TContextoEnumerator &pCtxEnu, std::unique_ptr<TCondicao> &destino)
{
    // Without the marker destino stays as it is, which is empty for a definition just added.
    if (!internal::lerMarcador(pCtxEnu))
        return;
    destino = std::make_unique<TCondicao>();
    destino->carregaTxt(pCtxEnu);
}

void salvaCondicao(TContextoEnumerator &pCtxEnu, const TCondicao *condicao)
{
    // The N must be written even without a condition, or the reader would take the next value as
    // the marker.
    if (!condicao) {
        pCtxEnu.add(QStringLiteral("N"));
        return;
    }
    pCtxEnu.add(QStringLiteral("S"));
    condicao->salvaTxt(pCtxEnu);
}

} // namespace

bool TRegistrosZET::carregarTxt(TContextoEnumerator &pCtxEnu, QString &pErro)
{
    return internal::executaSecao(pErro, [&] {
        const QString oQue = QStringLiteral("registros");
        const int n = internal::lerQuantidade(pCtxEnu, oQue);
        for (int i = 0; i < n; ++i) {
            internal::exigeMais(pCtxEnu, oQue);
            // Added before its values are read, so a failure midway leaves the definition in the
            // list.
            TRegistroZET *r = add();
            pCtxEnu.skipNewLine();
            // The banner is read and dropped unchecked, but it has to be there, since the values
            // are taken by position.
            pCtxEnu.Next();
            pCtxEnu.skipNewLine();
            r->setId(pCtxEnu.Next());
            r->IdPai = pCtxEnu.Next();
            r->Descricao = pCtxEnu.Next();
            r->DescricaoResumida = pCtxEnu.Next();
            pCtxEnu.skipNewLine();
            r->Nivel = pCtxEnu.NextInteger();
            r->setOcorrencia(internal::lerCaractere(pCtxEnu));
            r->Obrigatorio = internal::lerLogicoYN(pCtxEnu);
            r->IdBloco = pCtxEnu.Next();
            r->Obrigatoriedades = pCtxEnu.Next();
            r->QtdCampos = pCtxEnu.NextInteger();
            r->CamposChave = pCtxEnu.Next();
            r->QtdCamposAdicionais = pCtxEnu.NextInteger();
            carregaCondicao(pCtxEnu, r->m_condicaoQuebra);
            carregaCondicao(pCtxEnu, r->m_condicaoObrigatorio);
            pCtxEnu.skipNewLine();
            pCtxEnu.Next();
            r->m_expressionFzs.carregaTxt(pCtxEnu);
        }
        // Done after the loop because a record may name a parent that comes later in the section.
        verificaHierarquia();
    });
}

bool TRegistrosZET::salvarTxt(TContextoEnumerator &pCtxEnu, QString &pErro) const
{
    return internal::executaSecao(pErro, [&] {
        pCtxEnu.addInteger(Count());
        for (const auto &r : m_registros) {
            pCtxEnu.addNewLine();
            pCtxEnu.add(banner(r->Id(), ""));
            pCtxEnu.addNewLine();
            pCtxEnu.add(r->Id());
            pCtxEnu.add(r->IdPai);
            pCtxEnu.add(r->Descricao);
            pCtxEnu.add(r->DescricaoResumida);
            pCtxEnu.addNewLine();
            pCtxEnu.addInteger(r->Nivel);
            pCtxEnu.add(internal::textoCaractere(r->Ocorrencia()));
            pCtxEnu.add(internal::textoYN(r->Obrigatorio));
            pCtxEnu.add(r->IdBloco);
            pCtxEnu.add(r->Obrigatoriedades);
            pCtxEnu.addInteger(r->QtdCampos);
            pCtxEnu.add(r->CamposChave);
            pCtxEnu.addInteger(r->QtdCamposAdicionais);
            salvaCondicao(pCtxEnu, r->CondicaoQuebra());
            salvaCondicao(pCtxEnu, r->CondicaoRegistroObrigatorio());
            pCtxEnu.addNewLine();
            // carregarTxt drops this second banner with one Next before the expressions, so it
            // must stay a single value.
            pCtxEnu.add(banner(r->Id(), " ExpressionFzs"));
            r->ExpressionFzs().saveTxt(pCtxEnu);
        }
    });
}

} // namespace tavir
