#include "documents/xml_nfe.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <mutex>

namespace tavir::documents {

namespace {

// Past this many distinct names the parser and its names start anew before the next file, so a
// stream of files with made-up names does not grow the tree without bound.
constexpr size_t kMaximoNomes = 4096;

void iniciaLibxml()
{
    static std::once_flag uma;
    std::call_once(uma, [] { xmlInitParser(); });
}

//! Appends the UTF-8 text (valid, as the parser hands it out) decoded to UTF-16.
void decodificaUtf8(std::vector<char16_t> &pDestino, const unsigned char *p, int pTamanho)
{
    const unsigned char *fim = p + pTamanho;
    while (p < fim) {
        const unsigned c = *p;
        if (c < 0x80) {
            pDestino.push_back(static_cast<char16_t>(c));
            ++p;
        } else if (c < 0xE0 && p + 1 < fim) {
            pDestino.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F)));
            p += 2;
        } else if (c < 0xF0 && p + 2 < fim) {
            pDestino.push_back(static_cast<char16_t>(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)));
            p += 3;
        } else if (p + 3 < fim) {
            const char32_t u = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            pDestino.push_back(static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10)));
            pDestino.push_back(static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
            p += 4;
        } else {
            pDestino.push_back(u'\uFFFD');
            break;
        }
    }
}

} // namespace

// The parser's context, kept from file to file, and the callbacks that build the tree.
struct ArvoreXml::Analisador
{
    xmlParserCtxtPtr ctxt = nullptr;
    //! The dictionary the parser interns names in: the tree's name index is keyed by its strings.
    xmlDictPtr dicionario = nullptr;

    explicit Analisador(ArvoreXml *pArvore)
    {
        ctxt = xmlNewParserCtxt();
        if (!ctxt)
            return;
        xmlSAXHandler sax;
        std::memset(&sax, 0, sizeof(sax));
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = &inicioElemento;
        sax.endElementNs = &fimElemento;
        sax.characters = &caracteres;
        sax.ignorableWhitespace = &caracteres;
        sax.cdataBlock = &caracteres;
        sax.internalSubset = &declaracaoTipo;
        sax.reference = &referencia;
        sax.serror = &falha;
        *ctxt->sax = sax;
        ctxt->_private = pArvore;
        dicionario = ctxt->dict;
        if (dicionario)
            xmlDictReference(dicionario);
    }
    ~Analisador()
    {
        if (dicionario)
            xmlDictFree(dicionario);
        if (ctxt)
            xmlFreeParserCtxt(ctxt);
    }

    static ArvoreXml &arvore(void *pCtx) { return *static_cast<ArvoreXml *>(static_cast<xmlParserCtxtPtr>(pCtx)->_private); }

    static void recusa(void *pCtx, const QString &pMotivo)
    {
        ArvoreXml &a = arvore(pCtx);
        if (!a.mRecusado) {
            a.mRecusado = true;
            a.mErro = pMotivo;
        }
        xmlStopParser(static_cast<xmlParserCtxtPtr>(pCtx));
    }

    static void inicioElemento(void *pCtx, const xmlChar *pNome, const xmlChar *, const xmlChar *, int, const xmlChar **,
                               int pAtributos, int, const xmlChar **pValores)
    {
        ArvoreXml &a = arvore(pCtx);
        if (a.mRecusado)
            return;
        const int indice = static_cast<int>(a.mNos.size());
        No no;
        no.nome = a.idNome(pNome);
        no.primeiroAtributo = static_cast<int>(a.mAtributos.size());
        no.atributos = pAtributos;
        // Each attribute comes as five pointers: local name, prefix, namespace, value, value end.
        for (int i = 0; i < pAtributos; ++i) {
            const xmlChar *const *at = pValores + 5 * i;
            Atributo atributo;
            atributo.nome = a.idNome(at[0]);
            atributo.valor = static_cast<qsizetype>(a.mTextos.size());
            decodificaUtf8(a.mTextos, at[3], static_cast<int>(at[4] - at[3]));
            atributo.tamanho = static_cast<qsizetype>(a.mTextos.size()) - atributo.valor;
            a.mAtributos.push_back(atributo);
        }
        a.mNos.push_back(no);
        if (!a.mAbertos.empty()) {
            No &pai = a.mNos[a.mAbertos.back()];
            if (pai.ultimoFilho == kNenhum)
                pai.primeiroFilho = indice;
            else
                a.mNos[pai.ultimoFilho].proximoIrmao = indice;
            pai.ultimoFilho = indice;
        }
        a.mAbertos.push_back(indice);
    }

    static void fimElemento(void *pCtx, const xmlChar *, const xmlChar *, const xmlChar *)
    {
        ArvoreXml &a = arvore(pCtx);
        if (!a.mAbertos.empty())
            a.mAbertos.pop_back();
    }

    static void caracteres(void *pCtx, const xmlChar *pTexto, int pTamanho)
    {
        ArvoreXml &a = arvore(pCtx);
        if (a.mRecusado || a.mAbertos.empty())
            return;
        a.acrescentaTexto(a.mNos[a.mAbertos.back()], reinterpret_cast<const char *>(pTexto), pTamanho);
    }

    static void declaracaoTipo(void *pCtx, const xmlChar *, const xmlChar *, const xmlChar *)
    {
        recusa(pCtx, QStringLiteral("declaração de tipo de documento recusada"));
    }

    static void referencia(void *pCtx, const xmlChar *) { recusa(pCtx, QStringLiteral("referência a entidade recusada")); }

    static void falha(void *pCtx, xmlErrorPtr pErro)
    {
        if (!pErro || pErro->level < XML_ERR_ERROR)
            return;
        ArvoreXml &a = arvore(pCtx);
        if (a.mErro.isEmpty() && pErro->message)
            a.mErro = QStringLiteral("linha %1: %2").arg(pErro->line).arg(QString::fromUtf8(pErro->message).trimmed());
    }
};

ArvoreXml::ArvoreXml()
{
    iniciaLibxml();
}

ArvoreXml::~ArvoreXml() = default;

ArvoreXml::ArvoreXml(ArvoreXml &&pOutra) noexcept
{
    *this = std::move(pOutra);
}

ArvoreXml &ArvoreXml::operator=(ArvoreXml &&pOutra) noexcept
{
    mNos = std::move(pOutra.mNos);
    mAtributos = std::move(pOutra.mAtributos);
    mAbertos = std::move(pOutra.mAbertos);
    mTextos = std::move(pOutra.mTextos);
    mNomes = std::move(pOutra.mNomes);
    mIdPorNome = std::move(pOutra.mIdPorNome);
    mErro = std::move(pOutra.mErro);
    mRecusado = pOutra.mRecusado;
    mReiniciar = pOutra.mReiniciar;
    mAnalisador = std::move(pOutra.mAnalisador);
    // The parser's callbacks find the tree through the context.
    if (mAnalisador && mAnalisador->ctxt)
        mAnalisador->ctxt->_private = this;
    return *this;
}

int ArvoreXml::idNome(const unsigned char *pNome)
{
    const auto [it, novo] = mIdPorNome.try_emplace(pNome, static_cast<int>(mNomes.size()));
    if (novo)
        mNomes.push_back(QString::fromUtf8(reinterpret_cast<const char *>(pNome)));
    return it->second;
}

void ArvoreXml::acrescentaTexto(No &pNo, const char *pUtf8, int pTamanho)
{
    const auto fim = static_cast<qsizetype>(mTextos.size());
    if (pNo.tamanho == 0) {
        pNo.texto = fim;
    } else if (pNo.texto + pNo.tamanho != fim) {
        // Text after a child element: the node's text moves to the end so that it stays one range.
        mTextos.reserve(mTextos.size() + static_cast<size_t>(pNo.tamanho + pTamanho));
        mTextos.insert(mTextos.end(), mTextos.begin() + pNo.texto, mTextos.begin() + pNo.texto + pNo.tamanho);
        pNo.texto = fim;
    }
    decodificaUtf8(mTextos, reinterpret_cast<const unsigned char *>(pUtf8), pTamanho);
    pNo.tamanho = static_cast<qsizetype>(mTextos.size()) - pNo.texto;
}

void ArvoreXml::limpa()
{
    mNos.clear();
    mAtributos.clear();
    mAbertos.clear();
    mTextos.clear();
}

bool ArvoreXml::carregar(const QByteArray &pConteudo)
{
    limpa();
    mErro.clear();
    mRecusado = false;
    if (mNomes.size() > kMaximoNomes || mReiniciar)
        mAnalisador.reset();
    mReiniciar = false;
    if (!mAnalisador) {
        mAnalisador = std::make_unique<Analisador>(this);
        mNomes.clear();
        mIdPorNome.clear();
    }
    xmlParserCtxtPtr ctxt = mAnalisador->ctxt;
    if (!ctxt) {
        mAnalisador.reset();
        mErro = QStringLiteral("memória insuficiente para o analisador XML");
        return false;
    }
    bool bem = false;
    if (!pConteudo.isEmpty()) {
        // Entities are replaced, never referenced: a document type declaration is refused before
        // its subset is read, so only the predefined entities and character references remain.
        xmlDocPtr doc = xmlCtxtReadMemory(ctxt, pConteudo.constData(), static_cast<int>(pConteudo.size()), nullptr,
                                          nullptr, XML_PARSE_NONET | XML_PARSE_NOENT);
        if (doc)
            xmlFreeDoc(doc);
        bem = ctxt->wellFormed && !mRecusado;
        // Names are keyed by the dictionary's strings, and the dictionary is held so that none of
        // them is freed while keyed. Should the parser have taken another, this file's names were
        // still keyed by live strings; the next file starts the names and the parser anew.
        if (ctxt->dict != mAnalisador->dicionario)
            mReiniciar = true;
    }
    if (!bem || mNos.empty()) {
        if (mErro.isEmpty())
            mErro = pConteudo.isEmpty() || mNos.empty() ? QStringLiteral("documento vazio") : QStringLiteral("XML mal formado");
        limpa();
        return false;
    }
    mErro.clear();
    return true;
}

int ArvoreXml::filho(int pNo, QStringView pNome) const
{
    if (pNo < 0)
        return kNenhum;
    for (int f = mNos[pNo].primeiroFilho; f != kNenhum; f = mNos[f].proximoIrmao)
        if (mNomes[mNos[f].nome] == pNome)
            return f;
    return kNenhum;
}

bool ArvoreXml::atributo(int pNo, QStringView pNome, QString &pValor) const
{
    if (pNo < 0)
        return false;
    const No &no = mNos[pNo];
    for (int i = no.primeiroAtributo; i < no.primeiroAtributo + no.atributos; ++i)
        if (mNomes[mAtributos[i].nome] == pNome) {
            pValor = QStringView(mTextos.data() + mAtributos[i].valor, mAtributos[i].tamanho).toString();
            return true;
        }
    return false;
}

int ArvoreXml::caminho(int pNo, QStringView pCaminho) const
{
    int no = pNo;
    for (QStringView passo : pCaminho.tokenize(u'/')) {
        no = filho(no, passo);
        if (no == kNenhum)
            break;
    }
    return no;
}

} // namespace tavir::documents
