/*
 * Keeps the blocks of a layout in order and finds them by Id or Nome through two indexes of
 * upper-case keys. The indexes hold positions, so they must follow the list: appending a block
 * adds to them, while changing a key or clearing the list invalidates them. The same list is also
 * read from and written to a text section.
 */
#include "layout/bloco.h"

#include "layout/contexto_enumerator.h"
#include "layout/contexto_zet.h"
#include "layout/layout_error.h"
#include "layout/leitura_txt_p.h"

namespace tavir {

TBloco::TBloco(const QString &pId, const QString &pObrigatorio, const QString &pLayout, const QString &pDescricao,
               const QString &pNome)
    : Descricao(pDescricao), Layout(pLayout), Obrigatorio(pObrigatorio), m_id(pId), m_nome(pNome)
{
}

void TBloco::setId(const QString &pId)
{
    m_id = pId;
    // A block that is not in a list has no owner, and so no index to invalidate.
    if (m_owner)
        m_owner->m_porId.invalida();
}

void TBloco::setNome(const QString &pNome)
{
    m_nome = pNome;
    if (m_owner)
        m_owner->m_porNome.invalida();
}

TBlocos::TBlocos(TContextoZET *AOwner) : m_owner(AOwner)
{
    if (!AOwner)
        throw internal::erroProprietario();
}

TBlocos::~TBlocos() = default;

int TBlocos::add() { return addBloco({}, {}, {}, {}, {}); }

int TBlocos::addBloco(const QString &pId, const QString &pNome, const QString &pObrigatorio, const QString &pLayout,
                      const QString &pDescricao)
{
    // The constructor takes Nome last while this method takes it second; all five are QString, so
    // a swap would still compile.
    auto bloco = std::make_unique<TBloco>(pId, pObrigatorio, pLayout, pDescricao, pNome);
    bloco->m_owner = this;
    // Taken before push_back, the count equals the position the new block will get.
    const int posicao = Count();
    m_porId.adiciona(pId.toUpper(), posicao);
    m_porNome.adiciona(pNome.toUpper(), posicao);
    m_blocos.push_back(std::move(bloco));
    return posicao;
}

void TBlocos::Clear()
{
    m_blocos.clear();
    m_porId.invalida();
    m_porNome.invalida();
}

void TBlocos::assign(const TBlocos &Source)
{
    // Without this test, Clear would empty the source before it is copied.
    if (&Source == this)
        return;
    Clear();
    for (const auto &b : Source.m_blocos)
        addBloco(b->Id(), b->Nome(), b->Obrigatorio, b->Layout, b->Descricao);
}

TBloco *TBlocos::getItem(int Index) const
{
    return Index >= 0 && Index < Count() ? m_blocos[Index].get() : nullptr;
}

TBloco *TBlocos::getBlocoById(const QString &pId)
{
    // When the search finds nothing, getItem turns the negative position into nullptr.
    return getItem(m_porId.busca(pId.toUpper(), Count(), [this](int i) { return m_blocos[i]->Id().toUpper(); }));
}

TBloco *TBlocos::getBlocoByName(const QString &pNome) { return getItem(posicaoPorNome(pNome)); }

int TBlocos::getBlocoOrdemByName(const QString &pNome)
{
    const int i = posicaoPorNome(pNome);
    // Use getBlocoByName where a missing block must be told apart from the first one.
    return i < 0 ? 0 : i;
}

int TBlocos::posicaoPorNome(const QString &pNome)
{
    return m_porNome.busca(pNome.toUpper(), Count(), [this](int j) { return m_blocos[j]->Nome().toUpper(); });
}

bool TBlocos::carregarBlocosTxt(TContextoEnumerator &pCtxEnu, QString &pErro)
{
    return internal::executaSecao(pErro, [&] {
        const QString oQue = QStringLiteral("blocos");
        pCtxEnu.skipNewLine();
        const int n = internal::lerQuantidade(pCtxEnu, oQue);
        for (int i = 0; i < n; ++i) {
            internal::exigeMais(pCtxEnu, oQue);
            // The fields go into locals first because C++ does not fix the order in which call
            // arguments are evaluated. Their order must match salvarBlocosTxt. Blocks are appended
            // to those already present, as nothing here clears the list.
            const QString id = pCtxEnu.Next();
            const QString nome = pCtxEnu.Next();
            const QString descricao = pCtxEnu.Next();
            const QString layout = pCtxEnu.Next();
            const QString obrigatorio = pCtxEnu.Next();
            addBloco(id, nome, obrigatorio, layout, descricao);
        }
    });
}

bool TBlocos::salvarBlocosTxt(TContextoEnumerator &pCtxEnu, QString &pErro) const
{
    return internal::executaSecao(pErro, [&] {
        pCtxEnu.addNewLine();
        // The count goes first because the reader uses it to know how many groups of five fields
        // follow.
        pCtxEnu.addInteger(Count());
        for (const auto &b : m_blocos) {
            pCtxEnu.add(b->Id());
            pCtxEnu.add(b->Nome());
            pCtxEnu.add(b->Descricao);
            pCtxEnu.add(b->Layout);
            pCtxEnu.add(b->Obrigatorio);
        }
    });
}

} // namespace tavir
