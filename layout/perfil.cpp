/*
 * Keeps the profiles of a layout in a list, with an index that finds them by id and kind together.
 * Loading from text and copying both go through addPerfil, which enters the profile in the index
 * and links it to its list. Through that link a later change of id or kind invalidates the index,
 * as Clear does. The text section is read and written by position, so both methods must keep the
 * same order of values.
 */
#include "layout/perfil.h"

#include "layout/contexto_enumerator.h"
#include "layout/contexto_zet.h"
#include "layout/layout_error.h"
#include "layout/leitura_txt_p.h"

namespace tavir {

namespace internal {
namespace {

// Profiles are found by id and kind together.
QString chavePerfil(const QString &id, const QString &tipo)
{
    // The separator keeps the parts apart, so that id A with kind BC and id AB with kind C give
    // different keys; upper case makes the search ignore letter case.
    return id.toUpper() + QChar(0x1F) + tipo.toUpper();
}

} // namespace
} // namespace internal

void TPerfil::setId(const QString &pId)
{
    m_id = pId;
    if (m_owner)
        m_owner->m_indice.invalida();
}

void TPerfil::setTipo_Perfil(QChar pTipo)
{
    m_tipo = pTipo;
    if (m_owner)
        m_owner->m_indice.invalida();
}

TPerfis::TPerfis(TContextoZET *AOwner) : m_owner(AOwner)
{
    if (!AOwner)
        throw internal::erroProprietario();
}

TPerfis::~TPerfis() = default;

int TPerfis::add() { return addPerfil({}, {}, QChar(), {}); }

int TPerfis::addPerfil(const QString &pId, const QString &pSigla, QChar pTipo_Perfil, const QString &pDescricao)
{
    auto perfil = std::make_unique<TPerfil>();
    perfil->m_id = pId;
    perfil->m_tipo = pTipo_Perfil;
    perfil->Sigla = pSigla;
    perfil->Descricao = pDescricao;
    perfil->m_owner = this;
    const int posicao = Count();
    m_indice.adiciona(internal::chavePerfil(pId, QString(pTipo_Perfil)), posicao);
    m_perfis.push_back(std::move(perfil));
    return posicao;
}

void TPerfis::Clear()
{
    m_perfis.clear();
    m_indice.invalida();
}

void TPerfis::assign(const TPerfis &Source)
{
    if (&Source == this)
        return;
    Clear();
    for (const auto &p : Source.m_perfis)
        addPerfil(p->Id(), p->Sigla, p->Tipo_Perfil(), p->Descricao);
}

TPerfil *TPerfis::getItem(int Index) const
{
    return Index >= 0 && Index < Count() ? m_perfis[Index].get() : nullptr;
}

TPerfil *TPerfis::getPerfilById(const QString &pId, const QString &pTipo)
{
    // The callback gives the key of a position from the list itself; getItem turns a position
    // outside the list into nullptr.
    return getItem(m_indice.busca(internal::chavePerfil(pId, pTipo), Count(), [this](int i) {
        return internal::chavePerfil(m_perfis[i]->Id(), QString(m_perfis[i]->Tipo_Perfil()));
    }));
}

bool TPerfis::carregarPerfisTxt(TContextoEnumerator &pCtxEnu, QString &pErro)
{
    return internal::executaSecao(pErro, [&] {
        const QString oQue = QStringLiteral("perfis");
        pCtxEnu.skipNewLine();
        const int n = internal::lerQuantidade(pCtxEnu, oQue);
        for (int i = 0; i < n; ++i) {
            internal::exigeMais(pCtxEnu, oQue);
            // Read into locals because the values must be taken in file order, which C++ does not
            // promise for the arguments of one call; addPerfil also takes the kind before the
            // description.
            const QString id = pCtxEnu.Next();
            const QString sigla = pCtxEnu.Next();
            const QString descricao = pCtxEnu.Next();
            const QChar tipo = internal::lerCaractere(pCtxEnu);
            addPerfil(id, sigla, tipo, descricao);
        }
    });
}

bool TPerfis::salvarPerfisTxt(TContextoEnumerator &pCtxEnu, QString &pErro) const
{
    return internal::executaSecao(pErro, [&] {
        pCtxEnu.addNewLine();
        pCtxEnu.addInteger(Count());
        for (const auto &p : m_perfis) {
            pCtxEnu.add(p->Id());
            pCtxEnu.add(p->Sigla);
            pCtxEnu.add(p->Descricao);
            pCtxEnu.add(internal::textoCaractere(p->Tipo_Perfil()));
        }
    });
}

} // namespace tavir
