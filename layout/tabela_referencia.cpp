#include "layout/tabela_referencia.h"

#include "layout/layout_error.h"
#include "layout/leitura_txt_p.h"
#include "util/text_routines.h"

namespace tavir {

TItemTabelaReferencia::TItemTabelaReferencia(TTabelaReferencia *AOwner, const QString &pTipo, const QString &pCodigo,
                                             const QString &pDescricao, const QString &pComplemento)
    : Codigo(pCodigo), Descricao(pDescricao), Complemento(pComplemento), Tipo(pTipo), m_tabRef(AOwner)
{
}

// --- TTabelaReferencia ------------------------------------------------------------------------

TTabelaReferencia::TTabelaReferencia(const QString &pNome, const QString &pDescricao, const QString &pVersao,
                                     int pQtdColunas, const QString &pTituloColunas)
    : m_nome(pNome), m_descricao(pDescricao), m_versao(pVersao), m_qtdColunas(pQtdColunas),
      m_tituloColunas(pTituloColunas)
{
}

void TTabelaReferencia::clear()
{
    m_indice.clear();
    m_itens.clear();
    m_nome.clear();
    m_descricao.clear();
    m_versao.clear();
    m_qtdColunas = 0;
    m_tituloColunas.clear();
}

void TTabelaReferencia::assign(const TTabelaReferencia &Source)
{
    if (&Source == this)
        return;
    clear();
    m_indice = Source.m_indice;
    for (const auto &item : Source.m_itens)
        addItem(item->Tipo, item->Codigo, item->Descricao, item->Complemento);
    m_nome = Source.m_nome;
    m_descricao = Source.m_descricao;
    m_versao = Source.m_versao;
    m_qtdColunas = Source.m_qtdColunas;
    m_tituloColunas = Source.m_tituloColunas;
}

int TTabelaReferencia::addItem(const QString &pTipo, const QString &pCodigo, const QString &pDescricao,
                               const QString &pComplemento)
{
    m_itens.push_back(std::make_unique<TItemTabelaReferencia>(this, pTipo, pCodigo, pDescricao, pComplemento));
    return countItem() - 1;
}

void TTabelaReferencia::addRegistro(const QString &Valor, int pIndice) { m_indice.insert(Valor, pIndice); }

TItemTabelaReferencia *TTabelaReferencia::getItem(int Index) const
{
    if (Index < 0 || Index >= countItem())
        throw EListError::foraDaLista(Index, countItem());
    return m_itens[Index].get();
}

QString TTabelaReferencia::obtemColuna(const QString &pCodigo, int pColuna) const
{
    const auto it = m_indice.constFind(pCodigo);
    if (it == m_indice.constEnd() || it.value() < 0 || it.value() >= countItem())
        return {};
    const TItemTabelaReferencia &item = *m_itens[it.value()];
    if (pColuna == 1)
        return item.Codigo;
    if (pColuna == 2)
        return item.Descricao;
    // Part k of the complement split at ";" (separaTexto's parts: a blank last part is none),
    // found without splitting the whole text.
    const int k = pColuna - 2;
    const QString &c = item.Complemento;
    if (k < 1 || textoVazio(c))
        return {};
    qsizetype inicio = 0;
    for (int parte = 1; parte < k; ++parte) {
        const qsizetype fim = c.indexOf(QLatin1Char(';'), inicio);
        if (fim < 0)
            return {};
        inicio = fim + 1;
    }
    const qsizetype fim = c.indexOf(QLatin1Char(';'), inicio);
    if (fim >= 0)
        return c.mid(inicio, fim - inicio);
    const QString ultima = c.mid(inicio);
    return textoVazio(ultima) ? QString() : ultima;
}

// --- TTabelasReferencia -----------------------------------------------------------------------

TTabelasReferencia::TTabelasReferencia(TContextoZET *AOwner) : m_owner(AOwner)
{
    if (!AOwner)
        throw internal::erroProprietario();
}

TTabelasReferencia::~TTabelasReferencia() = default;

TTabelaReferencia *TTabelasReferencia::add(const QString &pNome, const QString &pDescricao, const QString &pVersao,
                                           int pQtdColunas, const QString &pTituloColunas)
{
    auto tabela = std::make_unique<TTabelaReferencia>(pNome, pDescricao, pVersao, pQtdColunas, pTituloColunas);
    TTabelaReferencia *p = tabela.get();
    m_nomes.append(pNome);
    m_tabelas[pNome] = std::move(tabela);
    return p;
}

void TTabelasReferencia::assign(const TTabelasReferencia &Source)
{
    if (&Source == this)
        return;
    clear();
    for (const auto &[nome, tabela] : Source.m_tabelas)
        add(nome)->assign(*tabela);
    m_nomes = Source.m_nomes;
}

void TTabelasReferencia::clear()
{
    m_tabelas.clear();
    m_nomes.clear();
}

TTabelaReferencia *TTabelasReferencia::obtemTabRef(const QString &pTabRef) const
{
    const auto it = m_tabelas.find(pTabRef);
    return it == m_tabelas.end() ? nullptr : it->second.get();
}

QString TTabelasReferencia::obtemColuna(const QString &pTabRef, const QString &pCodigo, int pColuna) const
{
    const TTabelaReferencia *tabela = obtemTabRef(pTabRef);
    if (!tabela)
        throw ELayoutError(QStringLiteral("-->Não foi encontrada tabela de referencia \"%1\"").arg(pTabRef));
    return tabela->obtemColuna(pCodigo, pColuna);
}

} // namespace tavir
