/*
 * Keeps reference tables of codes and answers whether a code exists and what one of its columns
 * holds. TTabelaReferencia stores its items in order, beside an index from code to item position;
 * the first lookup turns that index into hash tables, which addRegistro and clear discard.
 * TTabelasReferencia owns the tables by name, remembers their registration order, reads and writes
 * them as context text or XML, and checks rule texts against them. The loaders add an item first
 * and index its code afterwards, because lookups go through the index and not through the items.
 */
#include "layout/tabela_referencia.h"

#include "layout/contexto_enumerator.h"
#include "layout/contexto_zet.h"
#include "layout/layout_error.h"
#include "layout/leitura_txt_p.h"
#include "layout/leitura_xml_p.h"
#include "layout/tabela.h"
#include "platform/paths/app_paths.h"
#include "rules/hash_texto.h"
#include "rules/validator_utils.h"
#include "util/file_routines.h"
#include "util/text_routines.h"
#include "util/xml_routines.h"

#include <QDomNamedNodeMap>

#include <algorithm>
#include <atomic>
#include <bit>

namespace tavir {

namespace {

ELayoutError tabelaInexistente(const QString &nome)
{
    return ELayoutError(QStringLiteral("-->Não foi encontrada tabela de referencia \"%1\"").arg(nome));
}

} // namespace

// --- TTabelaReferencia -----------------------------------------------------------------------

TTabelaReferencia::TTabelaReferencia(const QString &pNome, const QString &pDescricao, const QString &pVersao,
                                     int pQtdColunas, const QString &pTituloColunas)
    : m_nome(pNome), m_descricao(pDescricao), m_versao(pVersao), m_qtdColunas(pQtdColunas),
      m_tituloColunas(pTituloColunas)
{
    // Room for 100 codes before the index has to grow; it is no limit.
    m_indice.reserve(100);
}

// Empties the table but leaves the object usable. Emptying m_busca also makes the next lookup
// build the search tables again.
void TTabelaReferencia::clear()
{
    m_indice.clear();
    m_busca.clear();
    m_buscaCurta.clear();
    m_codigos.clear();
    m_itens.clear();
    m_nome.clear();
    m_descricao.clear();
    m_versao.clear();
    m_qtdColunas = 0;
    m_tituloColunas.clear();
}

void TTabelaReferencia::assign(const TTabelaReferencia &Source)
{
    // Without this test clear would empty the source before it is copied.
    if (&Source == this)
        return;
    clear();
    // The positions in the copied index stay right because the items are appended below in the
    // source's order to an empty list.
    m_indice = Source.m_indice;
    m_busca.clear();
    // New items are made instead of sharing the source's, so each one has this table as its owner.
    for (const auto &item : Source.m_itens)
        addItem(item->Tipo, item->Codigo, item->Descricao, item->Complemento);
    m_nome = Source.m_nome;
    m_descricao = Source.m_descricao;
    m_versao = Source.m_versao;
    m_qtdColunas = Source.m_qtdColunas;
    m_tituloColunas = Source.m_tituloColunas;
}

// Appends a blank item and returns its position. The index is not touched, so the caller fills the
// item and then indexes its code, as carregarTabelasTxt does.
int TTabelaReferencia::addItem()
{
    m_itens.push_back(std::make_unique<TItemTabelaReferencia>(this));
    return countItem() - 1;
}

int TTabelaReferencia::addItem(const QString &pTipo, const QString &pCodigo, const QString &pDescricao,
                               const QString &pComplemento)
{
    m_itens.push_back(std::make_unique<TItemTabelaReferencia>(this, pTipo, pCodigo, pDescricao, pComplemento));
    return countItem() - 1;
}

// Indexes a code without adding an item: the code points at position 0, whether or not an item
// stands there. validarRegra accepts such a code, while temCodigo also wants an existing item with
// a non-empty Codigo.
void TTabelaReferencia::addRegistro(const QString &Valor)
{
    m_indice.insert(Valor, 0);
    // An empty m_busca is the only sign that the search tables are out of date. m_buscaCurta may
    // keep its old content, since preparaBusca refills both before either is read.
    m_busca.clear();
}

// Raises EListError for a position outside the list. The table keeps ownership of the item
// returned.
TItemTabelaReferencia *TTabelaReferencia::getItem(int Index) const
{
    if (Index < 0 || Index >= countItem())
        throw EListError::foraDaLista(Index, countItem());
    return m_itens[Index].get();
}

// Copies the four values into the existing item, which keeps its address and owner. The index
// stays as it is, so a changed Codigo is not found under its new text until it is indexed.
void TTabelaReferencia::setItem(int Index, const TItemTabelaReferencia &Item)
{
    TItemTabelaReferencia *destino = getItem(Index);
    destino->Tipo = Item.Tipo;
    destino->Codigo = Item.Codigo;
    destino->Descricao = Item.Descricao;
    destino->Complemento = Item.Complemento;
}

// Splits Complemento at ";" on first use and keeps the parts. The text that was split is
// remembered and compared on each call, because Complemento can be assigned directly with no
// setter to drop the parts. m_separado tells "not split yet" from an empty Complemento.
const QStringList &TItemTabelaReferencia::ColunasComplemento() const
{
    if (!m_separado || m_complementoSeparado != Complemento) {
        m_colunas.clear();
        separaTexto(Complemento, m_colunas, QLatin1Char(';'));
        m_complementoSeparado = Complemento;
        m_separado = true;
    }
    return m_colunas;
}

// Column 1 is the code, column 2 the description, and columns from 3 on are the parts of the
// complement. An unknown code, or a column that does not exist, gives an empty text.
QString TTabelaReferencia::obtemColuna(const QString &pCodigo, int pColuna) const
{
    const int indice = itemIndexado(pCodigo);
    // addRegistro may index a code at an item that does not exist (yet).
    if (indice < 0 || indice >= countItem())
        return {};
    const TItemTabelaReferencia *item = m_itens[static_cast<size_t>(indice)].get();
    if (pColuna == 1)
        return item->Codigo;
    if (pColuna == 2)
        return item->Descricao;
    const QStringList &partes = item->ColunasComplemento();
    // Column 3 gives k = 1 and so partes[0]; column 5 gives k = 3 and needs at least three parts.
    // Column 0 gives k = -2 and is refused by the test below.
    const int k = pColuna - 2;
    if (k < 1 || partes.size() < k)
        return {};
    return partes[k - 1];
}

namespace {

// The word of a code in the search table of the short codes: its characters as bytes, when it is
// one a text of up to eight bytes can be (a character above FF is the value of no byte); false
// for any other code.
bool palavraDoCodigo(QStringView pCodigo, quint64 &pPalavra)
{
    const qsizetype n = pCodigo.size();
    if (n > 8)
        return false;
    // Eight bytes whatever the length of the code, with those after its last character left at
    // zero.
    unsigned char b[8] = {};
    const char16_t *u = pCodigo.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        if (u[i] > 0xFF)
            return false;
        b[i] = static_cast<unsigned char>(u[i]);
    }
    pPalavra = palavraCurta(b, n);
    return true;
}

// The first slot of a word in a table of 2^pBits slots: the top bits of a product that every bit
// of the word moves.
size_t slotCurto(quint64 pPalavra, int pBits)
{
    // pBits has to lie between 1 and 64, as a shift by 64 is undefined; preparaBusca starts at 4.
    // With 4 bits the product is shifted by 60, which leaves a slot from 0 to 15.
    return static_cast<size_t>((pPalavra * 0x9E3779B97F4A7C15ULL) >> (64 - pBits));
}

} // namespace

// Builds both search tables from m_indice. It is const because lookups call it on demand;
// m_codigos, m_busca and m_buscaCurta are derived data and hold nothing that m_indice lacks.
void TTabelaReferencia::preparaBusca() const
{
    // Every code of the index, in an open-addressing table at most half full, so that a search
    // ends soon on a free slot.
    m_codigos.clear();
    // Runs parallel to m_codigos: itens[p] is the item position of the code m_codigos[p].
    std::vector<int> itens;
    for (auto i = m_indice.constBegin(); i != m_indice.constEnd(); ++i) {
        m_codigos.push_back(i.key());
        itens.push_back(i.value());
    }
    // A power of two, so that "& (tamanho - 1)" can stand for the remainder. Seven codes need 2 *
    // 7 + 2 = 16 slots and fit the first size; eight need 18 and get 32. Even an index without
    // codes gets 16 free slots, so m_busca is never empty once built.
    size_t tamanho = 16;
    while (tamanho < 2 * m_codigos.size() + 2)
        tamanho *= 2;
    m_busca.assign(tamanho, Busca{});
    for (size_t p = 0; p < m_codigos.size(); ++p) {
        // Hash 0 marks a free slot, so the lowest bit is set to keep the hash of a code from being
        // 0. The lookups must set it in the same way.
        const quint64 h = hashTexto(m_codigos[p]) | 1;
        size_t s = h & (tamanho - 1);
        // Linear probing: a taken slot sends the code to the next one, wrapping round at the end.
        // Free slots always remain, so the loop ends.
        while (m_busca[s].hash != 0)
            s = (s + 1) & (tamanho - 1);
        m_busca[s] = Busca{h, static_cast<int>(p), itens[p]};
    }
    // Again, in a table of their own, the codes a text of up to eight bytes can be.
    const size_t curtos = static_cast<size_t>(std::count_if(m_codigos.cbegin(), m_codigos.cend(), [](const QString &c) {
        quint64 w = 0;
        return palavraDoCodigo(c, w);
    }));
    // The size is kept as an exponent because slotCurto takes the top bits. With 100 short codes,
    // 2 * 100 + 2 = 202 slots are needed, so bits ends at 8 and the table has 256.
    int bits = 4;
    while ((size_t(1) << bits) < 2 * curtos + 2)
        ++bits;
    m_buscaCurta.assign(size_t(1) << bits, BuscaCurta{});
    const size_t mascara = m_buscaCurta.size() - 1;
    for (size_t p = 0; p < m_codigos.size(); ++p) {
        const QString &c = m_codigos[p];
        quint64 w = 0;
        if (!palavraDoCodigo(c, w))
            continue;
        size_t s = slotCurto(w, bits);
        while (m_buscaCurta[s].tamanho != 0)
            s = (s + 1) & mascara;
        // The length is stored plus one, so that 0 can mean a free slot and the empty code, stored
        // as 1, can still be found.
        m_buscaCurta[s] = BuscaCurta{w, static_cast<int>(c.size()) + 1, itens[p]};
    }
}

// True when the position leads to an item whose Codigo is not empty. It also takes the -1 that a
// failed search returns.
inline bool TTabelaReferencia::itemComCodigo(int pItem) const
{
    // As obtemColuna: an index may point at an item that does not exist (yet).
    return pItem >= 0 && pItem < countItem() && !m_itens[static_cast<size_t>(pItem)]->Codigo.isEmpty();
}

// Looks a word up in the table of short codes and returns the item position kept there, or -1.
// preparaBusca must have run: an empty m_buscaCurta has no slot to read.
int TTabelaReferencia::itemCurto(quint64 pPalavra, qsizetype pTamanho) const
{
    const size_t mascara = m_buscaCurta.size() - 1;
    // The table size is a power of two, so its trailing zero bits give back the exponent used when
    // it was filled: 256 slots give 8.
    const int bits = std::countr_zero(m_buscaCurta.size());
    for (size_t s = slotCurto(pPalavra, bits);; s = (s + 1) & mascara) {
        const BuscaCurta &b = m_buscaCurta[s];
        // A free slot ends the search, since the code would have been put there at the latest. The
        // table is at most half full, so such a slot is always reached.
        if (b.tamanho == 0)
            return -1;
        if (b.palavra == pPalavra && b.tamanho == pTamanho + 1)
            return b.item;
    }
}

// Returns the position indexed for the code, or -1. The position itself is unchecked and may lie
// beyond the items, so callers compare it with countItem or pass it to itemComCodigo. Letter case
// counts.
int TTabelaReferencia::itemIndexado(const QString &pCodigo) const
{
    if (m_busca.empty())
        preparaBusca();
    // A short code is one word to compare; the others are hashed and compared as texts.
    if (quint64 w = 0; palavraDoCodigo(pCodigo, w))
        return itemCurto(w, pCodigo.size());
    // Besides codes longer than eight characters, this path serves short ones with a character
    // above FF: "AB€" has three characters, but "€" is U+20AC. They are found here because m_busca
    // holds every code, short ones included.
    const quint64 h = hashTexto(pCodigo) | 1;
    const size_t mascara = m_busca.size() - 1;
    for (size_t s = h & mascara;; s = (s + 1) & mascara) {
        const Busca &b = m_busca[s];
        if (b.hash == 0)
            return -1;
        // Different codes can share a hash, so the texts decide; comparing the hashes first spares
        // most text comparisons.
        if (b.hash == h && m_codigos[static_cast<size_t>(b.posicao)] == pCodigo)
            return b.item;
    }
}

bool TTabelaReferencia::temCodigo(const QString &pCodigo) const
{
    return itemComCodigo(itemIndexado(pCodigo));
}

// Gives the answer of temCodigo for text held as Latin-1 bytes, without making a QString of it.
bool TTabelaReferencia::temCodigoLatin1(QByteArrayView pCodigo) const
{
    if (m_busca.empty())
        preparaBusca();
    const auto *p = reinterpret_cast<const unsigned char *>(pCodigo.data());
    const qsizetype n = pCodigo.size();
    if (n <= 8)
        return itemComCodigo(itemCurto(palavraCurta(p, n), n));
    // hashTextoLatin1 has to give the same number for these bytes as hashTexto gives for the same
    // characters, or codes stored by preparaBusca would not be found here.
    const quint64 h = hashTextoLatin1(p, static_cast<size_t>(n)) | 1;
    const size_t mascara = m_busca.size() - 1;
    for (size_t s = h & mascara;; s = (s + 1) & mascara) {
        const Busca &b = m_busca[s];
        if (b.hash == 0)
            return false;
        if (b.hash != h)
            continue;
        const QString &codigo = m_codigos[static_cast<size_t>(b.posicao)];
        // The sizes are compared first because std::equal reads n characters of codigo. Each byte
        // is then compared with a UTF-16 unit by value, which is just what Latin-1 means.
        if (codigo.size() == n && std::equal(p, p + n, reinterpret_cast<const char16_t *>(codigo.constData())))
            return itemComCodigo(b.item);
    }
}

// Visits the indexed codes in ascending order, including those that addRegistro entered without an
// item. The call that sets continuar to false is the last one.
void TTabelaReferencia::processaItensTabelaReferencia(const TProcessaItemTabelaReferencia &pProcessa) const
{
    QStringList codigos = m_indice.keys();
    // The index keeps no useful order of its own; sorting makes every run visit the codes in the
    // same sequence.
    std::sort(codigos.begin(), codigos.end());
    bool continuar = true;
    for (const QString &codigo : std::as_const(codigos)) {
        pProcessa(codigo, continuar);
        if (!continuar)
            break;
    }
}

// Writes the sorted codes, one per line, to tabela.txt in the private scratch directory. The file
// name is the same for every table.
void TTabelaReferencia::imprime() const
{
    QStringList codigos;
    processaItensTabelaReferencia([&codigos](const QString &valor, bool &) { codigos << valor; });
    gravaArquivoTexto(codigos.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"),
                      AppPaths::privateScratchDir() + QStringLiteral("/tabela.txt"));
}

// --- TTabelasReferencia ----------------------------------------------------------------------

namespace {

// The numbers TTabelasReferencia::Geracao gives, one process-wide count.
std::uint64_t novaGeracao()
{
    static std::atomic<std::uint64_t> contador{0};
    // Starts at 1, and two lists never get the same number. Relaxed order is enough, because only
    // the uniqueness of the number matters and no other data is published through it.
    return contador.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

TTabelasReferencia::TTabelasReferencia(TContextoZET *AOwner) : m_owner(AOwner), m_geracao(novaGeracao())
{
    if (!AOwner)
        throw internal::erroProprietario();
}

TTabelasReferencia::~TTabelasReferencia() = default;

// Both forms of add and both loaders enter tables here, so that m_tabelas, m_nomes and the
// generation change together. The name is the lookup key and is kept apart from the table's own
// Nome.
void TTabelasReferencia::registra(std::unique_ptr<TTabelaReferencia> pTabela, const QString &pNome)
{
    // A table registered again under its name replaces the old one, which keeps its place.
    if (!m_tabelas.count(pNome))
        m_nomes << pNome;
    // Destroys a table already held under this name, so pointers to it handed out earlier end
    // here.
    m_tabelas[pNome] = std::move(pTabela);
    // Tells holders of an earlier generation number that the set of tables has changed. Changes
    // inside a table do not renew it.
    m_geracao = novaGeracao();
}

// The table starts blank, its own Nome included; only the key in the list is pNome.
TTabelaReferencia *TTabelasReferencia::add(const QString &pNome)
{
    auto tabela = std::make_unique<TTabelaReferencia>();
    TTabelaReferencia *p = tabela.get();
    registra(std::move(tabela), pNome);
    return p;
}

TTabelaReferencia *TTabelasReferencia::add(const QString &pNome, const QString &pDescricao, const QString &pVersao,
                                           int pQtdColunas, const QString &pTituloColunas)
{
    auto tabela = std::make_unique<TTabelaReferencia>(pNome, pDescricao, pVersao, pQtdColunas, pTituloColunas);
    TTabelaReferencia *p = tabela.get();
    registra(std::move(tabela), pNome);
    return p;
}

void TTabelasReferencia::assign(const TTabelasReferencia &Source)
{
    if (&Source == this)
        return;
    clear();
    for (const auto &[nome, tabela] : Source.m_tabelas)
        add(nome)->assign(*tabela);
    // The loop above registered the names in the order in which m_tabelas is walked; this puts
    // back the source's registration order.
    m_nomes = Source.m_nomes;
}

void TTabelasReferencia::clear()
{
    m_tabelas.clear();
    m_nomes.clear();
    m_geracao = novaGeracao();
}

TTabelaReferencia *TTabelasReferencia::obtemTabRef(const QString &pTabRef) const
{
    const auto achada = m_tabelas.find(pTabRef);
    return achada == m_tabelas.end() ? nullptr : achada->second.get();
}

// An unknown table raises ELayoutError, while an unknown code or column in a known table gives an
// empty text.
QString TTabelasReferencia::obtemColuna(const QString &pTabRef, const QString &pCodigo, int pColuna) const
{
    const TTabelaReferencia *tabela = obtemTabRef(pTabRef);
    if (!tabela)
        throw tabelaInexistente(pTabRef);
    return tabela->obtemColuna(pCodigo, pColuna);
}

void TTabelasReferencia::imprimeTabela(const QString &pNomeTabela) const
{
    const TTabelaReferencia *tabela = obtemTabRef(pNomeTabela);
    if (!tabela)
        throw tabelaInexistente(pNomeTabela);
    tabela->imprime();
}

// Visits the tables in registration order until the callback sets continuar to false. The callback
// must not add or clear tables, since the loop walks m_nomes itself.
void TTabelasReferencia::processaTabelasReferencia(const TProcessaTabelaReferencia &pProcessa) const
{
    if (m_tabelas.empty())
        return;
    bool continuar = true;
    for (const QString &nome : m_nomes) {
        TTabelaReferencia *tabela = obtemTabRef(nome);
        if (!tabela)
            continue;
        pProcessa(tabela, continuar);
        if (!continuar)
            break;
    }
}

// Builds the rule that ties a field to a table: table "TAB", message "Invalid" and field "45" give
// "TAB.codigo=?45|Invalid". The methods below take such a text apart again.
QString TTabelasReferencia::obtemRegra(const QString &pTabRef, const QString &pMsg, const QString &pCampoId)
{
    return pTabRef + QStringLiteral(".codigo=?") + pCampoId + QLatin1Char('|') + pMsg;
}

// Splits at the first "." and the first "|". A rule without "|" is returned whole as the message,
// unlike in validarRegra, where the message is then empty.
void TTabelasReferencia::obtemDadosRegra(const QString &pRegra, QString &pTabRef, QString &pMsg)
{
    const qsizetype ponto = pRegra.indexOf(QLatin1Char('.'));
    pTabRef = ponto < 0 ? pRegra : pRegra.left(ponto);
    const qsizetype barra = pRegra.indexOf(QLatin1Char('|'));
    pMsg = barra < 0 ? pRegra : pRegra.mid(barra + 1);
}

int TTabelasReferencia::posicaoCampoRegra(const QString &pRegra)
{
    const qsizetype interrogacao = pRegra.indexOf(QLatin1Char('?'));
    if (interrogacao < 0)
        return 0;
    const qsizetype barra = pRegra.indexOf(QLatin1Char('|'), interrogacao);
    // In "TAB.codigo=?45|Invalid" the "?" is at 11 and the "|" at 14, so 14 - 11 - 1 = 2
    // characters are taken: "45". Without a "|" the length -1 takes the rest of the text.
    return textoParaInteiro(pRegra.mid(interrogacao + 1, barra < 0 ? -1 : barra - interrogacao - 1));
}

// Checks pValor, or the rule's own literal when it has no "?", against the named table. pMsg is
// written only on failure. An unknown table counts as a failure here and raises nothing.
bool TTabelasReferencia::validarRegra(const QString &pRegra, const QString &pValor, QString &pMsg) const
{
    const qsizetype ponto = pRegra.indexOf(QLatin1Char('.'));
    const QString tabela = ponto < 0 ? pRegra : pRegra.left(ponto);
    QString valor = pValor;
    if (!pRegra.contains(QLatin1Char('?'))) {
        // A literal rule names its value after "=", up to its message.
        const qsizetype igual = pRegra.indexOf(QLatin1Char('='));
        // "TAB.codigo=10|Invalid" first gives "10|Invalid" and, after the cut at "|", "10". A rule
        // without "=" checks the empty text.
        valor = igual < 0 ? QString() : pRegra.mid(igual + 1, 1000);
        const qsizetype barra = valor.indexOf(QLatin1Char('|'));
        if (barra >= 0)
            valor.truncate(barra);
    }
    const TTabelaReferencia *tab = obtemTabRef(tabela);
    if (!tab) {
        pMsg = QStringLiteral("-->Não foi encontrada tabela de referencia ") + tabela;
        return false;
    }
    // Looks in the index itself, so a code counts even when it has no item.
    if (tab->m_indice.contains(valor))
        return true;
    const qsizetype barra = pRegra.indexOf(QLatin1Char('|'));
    pMsg = barra < 0 ? QString() : pRegra.mid(barra + 1);
    return false;
}

// Replaces the tables by those of the context text. The reads must follow the sequence of
// salvarTabelasTxt exactly, line changes included. Each table is registered once it is complete,
// so those read before an error stay in the list.
bool TTabelasReferencia::carregarTabelasTxt(TContextoEnumerator &pCtxEnu, QString &pErro)
{
    clear();
    return internal::executaSecao(pErro, [&] {
        const QString tabelas = QStringLiteral("tabelas de referência");
        const QString itens = QStringLiteral("itens de tabela de referência");
        pCtxEnu.skipNewLine();
        const int qtdTabelas = internal::lerQuantidade(pCtxEnu, tabelas);
        for (int t = 0; t < qtdTabelas; ++t) {
            internal::exigeMais(pCtxEnu, tabelas);
            pCtxEnu.skipNewLine();
            const QString nome = pCtxEnu.Next().toUpper();
            const QString descricao = pCtxEnu.Next().toUpper();
            const QString versao = pCtxEnu.Next().toUpper();
            const int qtdColunas = pCtxEnu.NextInteger();
            pCtxEnu.skipNewLine();
            const QString titulos = pCtxEnu.Next().toUpper();
            auto tabela = std::make_unique<TTabelaReferencia>(nome, descricao, versao, qtdColunas, titulos);
            pCtxEnu.skipNewLine();
            const int qtdItens = internal::lerQuantidade(pCtxEnu, itens);
            for (int i = 0; i < qtdItens; ++i) {
                internal::exigeMais(pCtxEnu, itens);
                TItemTabelaReferencia *item = tabela->getItem(tabela->addItem());
                pCtxEnu.skipNewLine();
                item->Tipo = pCtxEnu.Next().toUpper();
                item->Codigo = pCtxEnu.Next().toUpper();
                item->Descricao = pCtxEnu.Next();
                item->Complemento = pCtxEnu.Next();
                // The table is new and gets one item per turn, so i is also the item's position.
                tabela->indexaCodigo(item->Codigo, i);
                ++m_countRegistros;
            }
            // The names are already in upper case, so two that differ only in letter case count as
            // a repetition. Without this test registra would replace the first table.
            if (m_tabelas.count(nome))
                throw ELayoutError(QStringLiteral("Tabela de referência \"%1\" repetida no arquivo de contexto.").arg(nome));
            registra(std::move(tabela), nome);
        }
    });
}

bool TTabelasReferencia::salvarTabelasTxt(TContextoEnumerator &pCtxEnu, QString &pErro) const
{
    return internal::executaSecao(pErro, [&] {
        QStringList nomes;
        for (const auto &par : m_tabelas)
            nomes << par.first;
        // Makes the order of the output independent of the order of registration. A list read back
        // from this text is therefore registered in name order.
        std::stable_sort(nomes.begin(), nomes.end(),
                         [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        pCtxEnu.addNewLine();
        pCtxEnu.addInteger(static_cast<int>(nomes.size()));
        for (const QString &nome : std::as_const(nomes)) {
            const TTabelaReferencia *tabela = obtemTabRef(nome);
            pCtxEnu.addNewLine();
            pCtxEnu.add(tabela->Nome());
            pCtxEnu.add(tabela->Descricao());
            pCtxEnu.add(tabela->Versao());
            pCtxEnu.addInteger(tabela->QtdColunas());
            pCtxEnu.addNewLine();
            pCtxEnu.add(tabela->TituloColunas());
            pCtxEnu.addNewLine();
            pCtxEnu.addInteger(tabela->countItem());
            for (int i = 0; i < tabela->countItem(); ++i) {
                const TItemTabelaReferencia *item = tabela->getItem(i);
                pCtxEnu.addNewLine();
                pCtxEnu.add(item->Tipo);
                pCtxEnu.add(item->Codigo);
                pCtxEnu.add(item->Descricao);
                pCtxEnu.add(item->Complemento);
            }
        }
    });
}

// Takes the tables and their headings from pXML, and their items from the separate reference table
// file.
bool TTabelasReferencia::carregarTabelas(const QDomDocument &pXML, QString &pErro)
{
    pErro.clear();
    m_countRegistros = 0;
    const QList<QDomElement> selecionadas = internal::elementosPorCaminho(
        pXML, {QStringLiteral("configuracao"), QStringLiteral("referencias"), QStringLiteral("tabela")});
    // With this flag the tables already held stay as they are; only the record count has been
    // reset.
    if (m_owner->FlagRef == QLatin1String("N"))
        return true;
    QDomDocument arquivo;
    // The file's own critique is already recorded.
    if (!m_owner->carregarArquivoXML(taTabelaReferencia, arquivo))
        return false;
    return internal::executaSecao(pErro, [&] {
        // Done only after the file has been read, so a failed read leaves the earlier tables in
        // place.
        clear();
        for (const QDomElement &e : selecionadas) {
            const QList<QDomElement> filhos = internal::filhos(e);
            // The headings are read by position and not by element name: name, description,
            // version, number of columns, column titles. A child that is not there gives an empty
            // text.
            auto filho = [&filhos](int posicao) {
                return posicao < filhos.size() ? obtemTextoNoXML(filhos[posicao]) : QString();
            };
            const QString nomeComoEscrito = filho(0);
            // An upper-case name seen before is skipped without a message, whereas a spelling with
            // small letters that clashes raises an error below. After "ABC", a second "ABC" is
            // passed over and "Abc" is refused.
            if (m_tabelas.count(nomeComoEscrito))
                continue;
            const QString nome = nomeComoEscrito.toUpper();
            if (m_tabelas.count(nome))
                throw ELayoutError(QStringLiteral("Tabela de referência \"%1\" repetida.").arg(nome));
            auto tabela = std::make_unique<TTabelaReferencia>(nome, filho(1).toUpper(), filho(2).toUpper(),
                                                              textoParaInteiro(filho(3)), filho(4).toUpper());
            // XML names are case-sensitive, so the elements are sought under the name as written,
            // while the table is registered in upper case.
            for (const QDomElement &item : internal::elementosPorCaminho(
                     arquivo, {QStringLiteral("tabela_") + nomeComoEscrito, nomeComoEscrito})) {
                // salvarTabelas writes five attributes per item, id included; an element with
                // fewer is passed over and takes no position.
                if (item.attributes().count() < 5)
                    continue;
                const int i = tabela->addItem(item.attribute(QStringLiteral("tipo")).toUpper(),
                                              item.attribute(QStringLiteral("codigo")).toUpper(),
                                              item.attribute(QStringLiteral("descricao")),
                                              item.attribute(QStringLiteral("complemento")));
                // Uses the position from addItem, as skipped elements would put a count of the
                // elements out of step.
                tabela->indexaCodigo(tabela->getItem(i)->Codigo, i);
                ++m_countRegistros;
            }
            registra(std::move(tabela), nome);
        }
    });
}

namespace {

bool nomeElementoValido(const QString &pNome)
{
    // The empty test comes first because front needs a character. The limit of 128 keeps out
    // accented letters, which isLetter accepts.
    if (pNome.isEmpty() || !(pNome.front().isLetter() && pNome.front().unicode() < 128))
        return false;
    return std::all_of(pNome.begin(), pNome.end(), [](QChar c) {
        return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
    });
}

} // namespace

// Appends the headings to pXMLRef and replaces pXMLTab with the items of all tables.
bool TTabelasReferencia::salvarTabelas(QStringList &pXMLRef, QStringList &pXMLTab, QString &pErro) const
{
    return internal::executaSecao(pErro, [&] {
        using internal::atributoXML;
        using internal::elementoXML;
        // Both texts are built in local lists and handed over at the end, so an error on the way
        // leaves the caller's lists unchanged.
        QStringList ref = pXMLRef;
        QStringList tab = {internal::declaracaoXML(), QStringLiteral("<tabelas>")};
        ref << QStringLiteral("  <referencias>");
        int sequencia = 0;
        for (const QString &nome : m_nomes) {
            const TTabelaReferencia *tabela = obtemTabRef(nome);
            if (!tabela)
                continue;
            // The table's name becomes an element name of tabelas.xml: an ASCII letter, then
            // letters, digits or "_", of any length (the authority's names pass 31 characters).
            if (!nomeElementoValido(tabela->Nome()))
                throw ELayoutError(
                    QStringLiteral("O nome da tabela de referência \"%1\" não pode ser gravado em XML.").arg(tabela->Nome()));
            ref << QStringLiteral("<tabela id=\"%1\">").arg(++sequencia) << elementoXML(2, "nome", tabela->Nome())
                << elementoXML(2, "descricao", tabela->Descricao()) << elementoXML(2, "versao", tabela->Versao())
                << elementoXML(2, "qtdcolunas", QString::number(tabela->QtdColunas()))
                << elementoXML(2, "titulocolunas", tabela->TituloColunas()) << QStringLiteral("</tabela>");
            tab << QStringLiteral("<tabela_%1>").arg(tabela->Nome());
            for (int i = 0; i < tabela->countItem(); ++i) {
                const TItemTabelaReferencia *item = tabela->getItem(i);
                // The name is inserted first and cannot contain "%", as nomeElementoValido has
                // passed it. The four item texts go into a single arg call, so that a "%1" inside
                // a description is not taken for a place to fill.
                tab << QStringLiteral("   <%1 id=\"%2\" tipo=\"%3\" codigo=\"%4\" descricao=\"%5\" complemento=\"%6\"/>")
                           .arg(tabela->Nome())
                           .arg(i + 1)
                           .arg(atributoXML(item->Tipo), atributoXML(item->Codigo), atributoXML(item->Descricao),
                                atributoXML(item->Complemento));
            }
            tab << QStringLiteral("</tabela_%1>").arg(tabela->Nome());
        }
        // Closes the configuration element too, so the references have to be the last section
        // added to pXMLRef.
        ref << QStringLiteral("  </referencias>") << QStringLiteral("</configuracao>");
        tab << QStringLiteral("  </tabelas>");
        pXMLRef = ref;
        pXMLTab = tab;
    });
}

} // namespace tavir
