#include "rules/rt_contexto.h"

#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/layout_error.h"
#include "layout/registro_zet.h"
#include "layout/tabela_referencia.h"
#include "platform/text/win1252.h"
#include "rules/avaliacao_p.h"
#include "rules/hash_texto.h"
#include "rules/modo_arredondamento.h"
#include "rules/numero_bytes_p.h"
#include "rules/validator_utils.h"
#include "util/text_routines.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <cstring>
#include <limits>

namespace tavir {

namespace internal {

QString aparaTexto(const QString &texto)
{
    qsizetype inicio = 0;
    qsizetype fim = texto.size();
    while (inicio < fim && texto[inicio].unicode() <= u' ')
        ++inicio;
    while (fim > inicio && texto[fim - 1].unicode() <= u' ')
        --fim;
    return inicio == 0 && fim == texto.size() ? texto : texto.mid(inicio, fim - inicio);
}

TrtCampo &gemeo(const TCampoZET &pCampo)
{
    if (!pCampo.RefCampoRunTime)
        throw ELayoutError(QStringLiteral("O campo %1.%2 não tem valores de execução: o contexto de execução não "
                                          "foi criado.")
                               .arg(pCampo.IdRegistro(), pCampo.Nome()));
    return *pCampo.RefCampoRunTime;
}

} // namespace internal

namespace {

// The top bit of each byte of w from 80 to 9F (hex): the top three bits are 100, and the two
// below the top one are moved up to it, within each byte, by the shifts.
template <typename Palavra>
constexpr Palavra altosDeControle(Palavra w)
{
    constexpr Palavra topos = static_cast<Palavra>(0x8080808080808080ULL);
    return w & ~(w << 1) & ~(w << 2) & topos;
}

// A byte of 80..9F (hex), whose Windows-1252 character is not the byte's value, is among the n at p;
// read eight (or four) bytes at a time, the last word overlapping the one before.
bool temBytesAltosDeControle(const char *p, qsizetype n)
{
    if (n >= 8) {
        quint64 w;
        for (qsizetype i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&w, p + i, 8);
            if (altosDeControle(w))
                return true;
        }
        std::memcpy(&w, p + n - 8, 8);
        return altosDeControle(w) != 0;
    }
    if (n >= 4) {
        quint32 a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        return (altosDeControle(a) | altosDeControle(b)) != 0;
    }
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned>(static_cast<unsigned char>(p[i])) - 0x80u < 0x20u)
            return true;
    return false;
}

TrtContexto *contextoDe(const TrtCampo *campo) { return campo && campo->Owner() ? campo->Owner()->Owner() : nullptr; }

bool memoriaDe(const TrtContexto *rt) { return rt ? rt->Memoria() : true; }

std::shared_ptr<TPastaTabelasVirtuais> pastaDe(const TrtContexto *rt) { return rt ? rt->Pasta() : nullptr; }

TContextoZET *layoutDe(const TrtContexto *rt) { return rt ? rt->Owner() : nullptr; }

// Digits of a non-negative number, at least pLargura of them (zeros in front), after pTexto.
void acrescentaDigitos(QString &pTexto, int pNumero, int pLargura)
{
    char digitos[16];
    const auto fim = std::to_chars(digitos, digitos + sizeof digitos, pNumero).ptr;
    for (qsizetype n = fim - digitos; n < pLargura; ++n)
        pTexto += QLatin1Char('0');
    pTexto += QLatin1String(digitos, fim - digitos);
}

// A date written with a layout format into pTexto's own storage: d, dd, m, mm, yy, yyyy in any
// letter case, other characters as they stand.
void escreveData(QString &pTexto, format::TDateTime valor, const QString &formato)
{
    int ano = 0, mes = 0, dia = 0;
    format::decodeDate(valor, ano, mes, dia);
    pTexto.resize(0);
    for (qsizetype i = 0; i < formato.size();) {
        const QChar c = formato[i].toLower();
        qsizetype n = 1;
        while (i + n < formato.size() && formato[i + n].toLower() == c)
            ++n;
        if (c == QLatin1Char('d') && n <= 2)
            acrescentaDigitos(pTexto, dia, int(n));
        else if (c == QLatin1Char('m') && n <= 2)
            acrescentaDigitos(pTexto, mes, int(n));
        else if (c == QLatin1Char('y') && n >= 3)
            acrescentaDigitos(pTexto, ano, 4);
        else if (c == QLatin1Char('y'))
            acrescentaDigitos(pTexto, ano % 100, 2);
        else
            pTexto += QStringView(formato).mid(i, n);
        i += n;
    }
}

// Before a text is written into pValor's storage: when someone else holds that storage (or it
// has none) and pReserva has a storage of its own, the two change places.
void usaArmazenamentoLivre(QString &pValor, QString &pReserva)
{
    if (!pValor.isDetached() && pReserva.isDetached() && pReserva.capacity() > 0)
        pValor.swap(pReserva);
}

const QString kMsgValorPadrao = QStringLiteral("F- Informe um valor constante na lista. ");

} // namespace

// --- TListaValor -------------------------------------------------------------------------------

TListaValor::TListaValor(TrtCampo *pOwner, const QString &pNomeLista)
    : m_owner(pOwner), m_nomeLista(QStringLiteral("lv_") + pNomeLista),
      m_lista(m_nomeLista, memoriaDe(contextoDe(pOwner)), tvExtended, pastaDe(contextoDe(pOwner)))
{
}

namespace {

quint32 hashValor(QStringView pValor)
{
    const quint64 h = hashTexto(pValor);
    return static_cast<quint32>(h ^ (h >> 32));
}

// The n units at a equal the n units at b: a text's (char16_t) or the Latin-1 bytes of one
// (unsigned char), compared here rather than through a call for each item found.
template <typename Unidade> bool mesmasUnidades(const char16_t *a, const Unidade *b, qsizetype n)
{
    if constexpr (sizeof(Unidade) == sizeof(char16_t)) {
        // An empty text may have no storage at all: memcmp is never given its null pointer.
        return n == 0 || std::memcmp(a, b, static_cast<size_t>(n) * sizeof(char16_t)) == 0;
    } else {
#if defined(__SSE2__) && defined(__x86_64__)
        // Eight bytes widened to eight units at a time, the last eight overlapping those before.
        if (n >= 8) {
            const auto oito = [a, b](qsizetype i) {
                qint64 w;
                std::memcpy(&w, b + i, 8);
                const __m128i u = _mm_unpacklo_epi8(_mm_cvtsi64_si128(w), _mm_setzero_si128());
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
                return _mm_movemask_epi8(_mm_cmpeq_epi8(u, v)) == 0xFFFF;
            };
            for (qsizetype i = 0; i + 8 <= n; i += 8)
                if (!oito(i))
                    return false;
            return oito(n - 8);
        }
#endif
        for (qsizetype i = 0; i < n; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
}

} // namespace

template <typename Unidade>
TListaValor::Item *TListaValor::localiza(const Unidade *pValor, qsizetype pTamanho, quint32 pHash)
{
    if (m_indice.empty())
        return nullptr;
    const size_t mascara = m_indice.size() - 1;
    for (size_t i = pHash & mascara;; i = (i + 1) & mascara) {
        const Slot &s = m_indice[i];
        if (s.item == 0)
            return nullptr;
        if (s.hash != pHash)
            continue;
        Item &item = m_itens[s.item - 1];
        if (item.tamanho == pTamanho && mesmasUnidades(m_textos.data() + item.inicio, pValor, pTamanho))
            return &item;
    }
}

TListaValor::Item *TListaValor::localiza(QStringView pValor, quint32 pHash)
{
    return localiza(pValor.utf16(), pValor.size(), pHash);
}

void TListaValor::add(const QString &pValor)
{
    if (!m_lista.Memoria()) {
        m_lista.insereSeAusente(pValor, 0);
        return;
    }
    const quint32 h = hashValor(pValor);
    if (localiza(pValor, h))
        return;
    if ((m_itens.size() + 1) * 4 > m_indice.size() * 3) {
        // Twice the slots, each placed again by the hash it keeps.
        std::vector<Slot> novo(std::max<size_t>(16, m_indice.size() * 2));
        const size_t mascara = novo.size() - 1;
        for (const Slot &s : m_indice) {
            if (s.item == 0)
                continue;
            size_t i = s.hash & mascara;
            while (novo[i].item != 0)
                i = (i + 1) & mascara;
            novo[i] = s;
        }
        m_indice = std::move(novo);
    }
    const size_t mascara = m_indice.size() - 1;
    size_t i = h & mascara;
    while (m_indice[i].item != 0)
        i = (i + 1) & mascara;
    Item item;
    item.inicio = static_cast<qint64>(m_textos.size());
    item.tamanho = static_cast<quint32>(pValor.size());
    m_textos.insert(m_textos.end(), pValor.utf16(), pValor.utf16() + pValor.size());
    m_itens.push_back(item);
    m_indice[i] = Slot{h, static_cast<quint32>(m_itens.size())};
}

bool TListaValor::consultar(const QString &pValor)
{
    if (!m_lista.Memoria()) {
        // One more use of a value the list has.
        return m_lista.somaSePresente(pValor, 1);
    }
    return usa(localiza(pValor, hashValor(pValor)));
}

bool TListaValor::consultarValorDe(const TrtCampo &pCampo)
{
    if (m_lista.Memoria() && pCampo.TemBytesDoValor()) {
        // Bytes other than 80..9F (hex) are their own characters: looked up from them.
        const QByteArrayView b = pCampo.BytesDoValor();
        if (!temBytesAltosDeControle(b.data(), b.size())) {
            const auto *p = reinterpret_cast<const unsigned char *>(b.data());
            const quint64 h = hashTextoLatin1(p, static_cast<size_t>(b.size()));
            return usa(localiza(p, b.size(), static_cast<quint32>(h ^ (h >> 32))));
        }
    }
    return consultar(pCampo.Valor());
}

bool TListaValor::usa(Item *pItem)
{
    if (!pItem)
        return false;
    if (pItem->usos != std::numeric_limits<quint32>::max())
        ++pItem->usos;
    return true;
}

bool TListaValor::existeOcorrenciaSemUtilizacao()
{
    bool existe = false;
    if (m_lista.Memoria()) {
        // The first value never used, in arrival order, as the table's walk gives it.
        for (const Item &item : m_itens)
            if (item.usos == 0) {
                m_keyOcorrenciaSemUtilizacao = texto(item).toString();
                return true;
            }
        return false;
    }
    m_lista.processaElementoN([&](const QString &chave, long double usos, bool &pare) {
        if (usos == 0) {
            existe = true;
            m_keyOcorrenciaSemUtilizacao = chave;
            pare = true;
        }
    });
    return existe;
}

TTabelaVirtual &TListaValor::Lista()
{
    if (m_lista.Memoria()) {
        m_lista.clear();
        for (const Item &item : m_itens)
            m_lista.addN(texto(item).toString(), item.usos);
    }
    return m_lista;
}

void TListaValor::clear()
{
    m_lista.clear();
    m_textos.clear();
    m_itens.clear();
    std::fill(m_indice.begin(), m_indice.end(), Slot{});
    m_ultimoValorInserido.clear();
}

void TListaValor::Assign(const TListaValor &Source)
{
    if (&Source == this)
        return;
    clear();
    m_ultimoValorInserido = Source.m_ultimoValorInserido;
}

// --- TrtCampo ----------------------------------------------------------------------------------

TrtCampo::TrtCampo(TrtCampos *AOwner, TCampoZET *pCampoZET) : m_campoZet(pCampoZET), m_owner(AOwner)
{
    TrtContexto *rt = AOwner ? AOwner->Owner() : nullptr;
    TContextoZET *ctx = layoutDe(rt);
    if (const TFuncaoCampoZET *f = pCampoZET->Funcao()) {
        if (f->TemListaValor)
            m_listaValor = std::make_unique<TListaValor>(this, nomeCompleto());
        if (f->TemTabelaVirtual)
            m_tabelaVirtual = std::make_unique<TTabelaVirtual>(nomeCompleto(), memoriaDe(rt), tvString, pastaDe(rt));
        static const std::pair<const char *, TTipoDigitoCampoZET> kTipos[] = {
            {"CNPJ", TTipoDigitoCampoZET::tdcsCNPJ}, {"CPF", TTipoDigitoCampoZET::tdcsCPF},
            {"IE", TTipoDigitoCampoZET::tdcsIE},     {"CRC", TTipoDigitoCampoZET::tdcsCRC},
            {"CFDF", TTipoDigitoCampoZET::tdcsCFDF}, {"INSCIMOVELDF", TTipoDigitoCampoZET::tdcsINSCIMOVELDF},
        };
        for (const auto &[nome, tipo] : kTipos)
            if (f->TipoDigito == QLatin1String(nome))
                m_tipoDigito = tipo;
        if (ctx && !f->IdRegistroChecarLista.isEmpty())
            if (TRegistroZET *r = ctx->Registros().getByIdRegistro(f->IdRegistroChecarLista))
                m_campoChecarLista = r->getCampoById(f->PosicaoCampoChecarLista);
    }
    pCampoZET->RefCampoRunTime = this;
    if (!pCampoZET->Referencia.isEmpty())
        analisaReferencia(pCampoZET->Referencia);
    m_valorPadraoIsNull = pCampoZET->ValorPadrao.isEmpty();
    if (!m_valorPadraoIsNull)
        m_msgValorPadrao = pCampoZET->MsgValorPadrao.isEmpty() ? kMsgValorPadrao : pCampoZET->MsgValorPadrao;
}

TrtCampo::~TrtCampo() = default;

// The full name of the field without giving the layout field a default alias on the way.
QString TrtCampo::nomeCompleto() const
{
    const QString apelido = m_campoZet->Apelido.isEmpty() ? QStringLiteral("T101") : m_campoZet->Apelido;
    return apelido + QLatin1Char('_') + m_campoZet->Nome();
}

// "TABLE.column=?N|message": N is the 1-based position, in the same record, of the field whose
// value must be a code of TABLE. Without "?N" the field's own value is looked up.
void TrtCampo::analisaReferencia(const QString &pReferencia)
{
    TContextoZET *ctx = layoutDe(contextoDe(this));
    const qsizetype barra = pReferencia.indexOf(QLatin1Char('|'));
    const QString regra = barra < 0 ? pReferencia : pReferencia.left(barra);
    m_msgTabRef = barra < 0 ? QString() : pReferencia.mid(barra + 1);
    const qsizetype ponto = regra.indexOf(QLatin1Char('.'));
    m_nomeTabRef = ponto < 0 ? regra : regra.left(ponto);
    if (!ctx)
        return;
    m_tabRef = ctx->TabelasReferencia().obtemTabRef(m_nomeTabRef);
    const qsizetype interrogacao = regra.indexOf(QLatin1Char('?'));
    TCampoZET *alvo = m_campoZet;
    if (interrogacao >= 0) {
        m_temCampoTabRef = true;
        alvo = nullptr;
        try {
            const int n = textoParaInteiro(regra.mid(interrogacao + 1));
            TRegistroZET *r = ctx->Registros().getById(m_campoZet->IdRegistro());
            alvo = r->getCampoZET(n - 1);
        } catch (const TavirError &e) {
            m_erroCampoTabRef = e.message();
        }
    }
    if (alvo)
        m_campoTabRef = ctx->Campos().indexOf(alvo->IdRegistro(), alvo->Nome());
}

bool TrtCampo::validaRegraTabRef(QString &pMsg)
{
    if (!m_tabRef) {
        pMsg = QStringLiteral("-->Não foi encontrada tabela de referencia: ") + m_nomeTabRef;
        return false;
    }
    try {
        if (!m_erroCampoTabRef.isEmpty())
            throw EConvertError(m_erroCampoTabRef);
        TContextoZET *ctx = layoutDe(contextoDe(this));
        if (!ctx || m_campoTabRef < 0)
            throw ELayoutError(m_nomeTabRef);
        const QString valor = internal::gemeo(*ctx->Campos().getCampoZET(m_campoTabRef)).Valor();
        if (!m_tabRef->obtemColuna(valor, 1).isEmpty())
            return true;
        pMsg = m_msgTabRef;
        return false;
    } catch (const TavirError &e) {
        if (m_temCampoTabRef)
            pMsg = QStringLiteral("-->Erro no processamento da tabela de referencia: ") + m_nomeTabRef +
                   QStringLiteral("\r\n") + e.message();
        else
            pMsg = QStringLiteral("-->Campo da tabela de referencia não encontrado: ") + m_nomeTabRef;
        return false;
    }
}

const TrtCampo *TrtCampo::alvoTabRef() const
{
    if (!m_tabRef || !m_erroCampoTabRef.isEmpty() || m_campoTabRef < 0)
        return nullptr;
    TContextoZET *ctx = layoutDe(contextoDe(this));
    if (!ctx)
        return nullptr;
    try {
        return &internal::gemeo(*ctx->Campos().getCampoZET(m_campoTabRef));
    } catch (const TavirError &) {
        return nullptr; // validaRegraTabRef says why
    }
}

bool TrtCampo::valorNaTabRef() const
{
    const TrtCampo *alvo = alvoTabRef();
    if (!alvo)
        return false;
    try {
        // Bytes other than 80..9F (hex) are their own characters: the code is looked up from them.
        if (alvo->TemBytesDoValor()) {
            const QByteArrayView b = alvo->BytesDoValor();
            if (!temBytesAltosDeControle(b.data(), b.size()))
                return m_tabRef->temCodigoLatin1(b);
        }
        return m_tabRef->temCodigo(alvo->Valor());
    } catch (const TavirError &) {
        return false; // validaRegraTabRef says why
    }
}

bool TrtCampo::ReferenciaDoProprioValor() const { return alvoTabRef() == this; }

void TTextoValor::escrevePendente() const
{
    if (m_casas >= 0) {
        escreveNumero();
        return;
    }
    // The field's text as an assignment of it would have taken it when the value was computed.
    atribuiTexto(m_texto, m_campo->Valor());
    m_casas = kTextoEscrito;
}

QStringView TTextoValor::vistaDoCampo() const { return m_campo->Valor(); }

void TrtCampo::textoEscrito()
{
    m_temBytes = false;
    m_bytesNoBloco = false;
    m_textoPendente = false;
    m_modoNumeroDoValor = kSemNumeroDoValor;
    m_isNull = m_valorInt.isEmpty();
    m_valorDoPrograma = true;
}

void TrtCampo::setValor(const QString &Value)
{
    m_temBytes = false;
    m_bytesNoBloco = false;
    m_textoPendente = false;
    // A field emptied keeps the storage it had aside, for the next number or date written into it.
    if (Value.isEmpty() && m_valorInt.isDetached() && !(m_valorReserva.isDetached() && m_valorReserva.capacity() > 0))
        m_valorInt.swap(m_valorReserva);
    // The record's id is written into its first field on every line: the same text is kept.
    atribuiTexto(m_valorInt, Value);
    m_modoNumeroDoValor = kSemNumeroDoValor;
    m_isNull = Value.isEmpty();
    m_valorDoPrograma = true;
}

long double TrtCampo::numeroDoValorNoModo(int pModo) const
{
    // Most values are numbers of a few bytes read from a file block. A column often holds the same
    // number line after line: the same bytes in a mode they were read in give the number they gave
    // then, with no reading. Only what that takes is done here, where no register has to be saved;
    // a reading is done out of line.
    if (m_temBytes && m_tamBytes >= 1 && m_tamBytes <= 8) [[likely]] {
        const quint64 palavra = palavraComFolga(reinterpret_cast<const unsigned char *>(m_bytes), m_tamBytes);
        if (palavra == m_palavraLida && m_tamBytes == m_tamLido &&
            (m_modoLido == kNumeroEmTodoModo || m_modoLido == pModo)) {
            m_modoNumeroDoValor = m_modoLido;
            return m_numeroDoValor;
        }
        return numeroDaPalavraNova(palavra, pModo);
    }
    return numeroDoValorLido(pModo);
}

bool TrtCampo::bytesSaoNumero() const
{
    if (!m_temBytes || m_tamBytes < 1 || m_tamBytes > 8)
        return false;
    // The place of the first byte that ends the number, as numeroDaPalavraNova finds it.
    int posicao = 0;
    bool qualquerModo = false;
    internal::numero::leituraCurta(palavraComFolga(reinterpret_cast<const unsigned char *>(m_bytes), m_tamBytes),
                                   m_tamBytes, posicao, qualquerModo);
    return posicao == 0;
}

long double TrtCampo::numeroDaPalavraNova(quint64 pPalavra, int pModo) const
{
    int posicao = 0;
    bool qualquerModo = false;
    const long double n = internal::numeroDaPalavra(pPalavra, m_tamBytes, posicao, qualquerModo, pModo);
    if (posicao == 0) [[likely]] {
        m_numeroDoValor = n;
        m_modoNumeroDoValor = qualquerModo ? kNumeroEmTodoModo : pModo;
        m_palavraLida = pPalavra;
        m_tamLido = m_tamBytes;
        m_modoLido = m_modoNumeroDoValor;
        return n;
    }
    return numeroDoValorLido(pModo);
}

long double TrtCampo::numeroDoValorLido(int pModo) const
{
    // Bytes read from a file block are read as they are: their text is the same characters.
    int posicao = 0;
    bool qualquerModo = false;
    long double n = m_temBytes ? internal::numeroDosBytes(BytesDoValor(), posicao, qualquerModo, pModo)
                               : converteNumero(m_valorInt, posicao, qualquerModo);
    // A number the program wrote into a numeric field may carry one leading minus (a grouper's
    // total the automatic calculations keep below zero); a value read from a file never does here:
    // its field's format check tells of the sign.
    if (posicao == 1 && !m_temBytes && m_valorDoPrograma && m_campoZet->Tipo == QLatin1Char('N') &&
        m_valorInt.size() > 1 && m_valorInt.front() == QLatin1Char('-')) {
        const long double r = converteNumero(QStringView(m_valorInt).sliced(1), posicao, qualquerModo);
        n = r == 0 ? 0 : -r;
    }
    if (posicao != 0)
        return textoParaFloat(Valor()); // raises, naming the text; it does so every time
    m_numeroDoValor = n;
    m_modoNumeroDoValor = qualquerModo ? kNumeroEmTodoModo : pModo;
    m_tamLido = 0; // the number is no longer that of the last bytes read
    return m_numeroDoValor;
}

QString TrtCampo::AsStringConvenio() const { return Valor(); }

QString TrtCampo::AsString() const { return AsStringConvenio(); }

void TrtCampo::setAsString(const QString &Value) { setValor(Value); }

int TrtCampo::AsInteger() const { return textoParaInteiro(AsString()); }

void TrtCampo::setAsInteger(qint64 Value)
{
    const TCampoZET &c = *m_campoZet;
    // A number's text is written into the field's own storage: nothing allocated per value once
    // it has grown (the text field's encoding of line breaks leaves digits as they are).
    usaArmazenamentoLivre(m_valorInt, m_valorReserva);
    if (c.Decimal > 0)
        escreveTextoDecimal(m_valorInt, c.Tamanho, c.Decimal, static_cast<long double>(Value));
    else if (c.Nome().size() == 6 && c.Nome() == QLatin1String("IND_AP"))
        escreveInteiroComZeros(m_valorInt, Value, 0);
    else
        escreveInteiroComZeros(m_valorInt, Value, c.Tamanho > 9 ? 9 : c.Tamanho);
    textoEscrito();
}

long double TrtCampo::AsFloat() const
{
    const QString s = AsString();
    if (s.isEmpty())
        return 0;
    // A grouper's total the automatic calculations keep below zero is stored with its sign.
    if (s.startsWith(QLatin1Char('-')) && s.size() > 1)
        return -textoParaFloat(s.mid(1));
    return textoParaFloat(s);
}

void TrtCampo::setAsFloat(long double Value)
{
    if (m_campoZet->Decimal > 0) {
        usaArmazenamentoLivre(m_valorInt, m_valorReserva);
        escreveTextoDecimal(m_valorInt, 0, m_campoZet->Decimal, Value);
        textoEscrito();
    } else {
        setAsInteger(static_cast<qint64>(arredondaModoAtual(Value)));
    }
}

format::TDateTime TrtCampo::AsDateTime() const
{
    const QString s = AsString();
    const int dia = textoParaInteiro(s.mid(0, 2));
    const int mes = textoParaInteiro(s.mid(2, 2));
    const int ano = textoParaInteiro(s.mid(4, 4));
    return format::encodeDate(ano, mes, dia);
}

void TrtCampo::setAsDateTime(format::TDateTime Value)
{
    usaArmazenamentoLivre(m_valorInt, m_valorReserva);
    escreveData(m_valorInt, Value, m_campoZet->Formato);
    textoEscrito();
}

void TrtCampo::setValorAcumulado(long double pValor)
{
    // Writing -1 is how callers empty the sum.
    m_temSoma = pValor != -1;
    m_valorAcumulado = m_temSoma ? pValor : 0;
    if (m_temSoma)
        notaSoma();
}

void TrtCampo::fazerSoma(long double pValor)
{
    if (!m_temSoma) {
        m_valorAcumulado = 0;
        m_temSoma = true;
        notaSoma();
    }
    m_valorAcumulado += pValor;
}

bool TrtCampo::notaSomasEm(TrtRegistro *pRegistro)
{
    if (!m_registroDaSoma && pRegistro && m_owner && pRegistro->Owner() && pRegistro->Owner()->Owner() == m_owner->Owner())
        m_registroDaSoma = pRegistro;
    return pRegistro && m_registroDaSoma == pRegistro;
}

void TrtCampo::notaSoma()
{
    if (m_somaNotada || !m_registroDaSoma)
        return;
    m_somaNotada = true;
    m_registroDaSoma->m_camposComSoma.push_back(this);
}

void TrtCampo::setFieldBufferValue(const QString &pValue)
{
    setValor(pValue);
    m_valorDoPrograma = false;
}

void TrtCampo::setFieldBufferValue(const QChar *pBuffer, int pTam)
{
    setValor(pTam > 0 ? QString(pBuffer, pTam) : QString());
    m_valorDoPrograma = false;
}

void TrtCampo::setFieldBufferValue(const QChar *pBuffer, int pTam, const QString &pPrefixValue)
{
    setFieldBufferValue(pBuffer, pTam);
    if (!pPrefixValue.isEmpty()) {
        m_valorInt.prepend(pPrefixValue);
        m_modoNumeroDoValor = kSemNumeroDoValor;
        m_isNull = false;
    }
}

void TrtCampo::setFieldBufferValue(const char *pBuffer, qsizetype pTam)
{
    char *destino = pTam <= kBytesInternos ? m_bytesInternos : bytesComCapacidade(pTam);
    if (pTam > 0)
        std::memcpy(destino, pBuffer, static_cast<size_t>(pTam));
    defineBytes(destino, pTam, false);
}

void TrtCampo::guardaBytes()
{
    if (!m_bytesNoBloco)
        return;
    char *destino = m_tamBytes <= kBytesInternos ? m_bytesInternos : bytesComCapacidade(m_tamBytes);
    if (m_tamBytes > 0)
        std::memcpy(destino, m_bytes, static_cast<size_t>(m_tamBytes));
    m_bytes = destino;
    m_bytesNoBloco = false;
}

char *TrtCampo::bytesComCapacidade(qsizetype pTam)
{
    if (pTam > m_capacidadeExternos) {
        const qsizetype capacidade = std::max(pTam, 2 * m_capacidadeExternos);
        m_bytesExternos = std::make_unique<char[]>(static_cast<size_t>(capacidade));
        m_capacidadeExternos = capacidade;
    }
    return m_bytesExternos.get();
}

void TrtCampo::decodificaBytes() const
{
    // A text of an earlier line still held elsewhere stays there; the field writes into its other
    // storage, when that one is free, instead of allocating. A storage never allocated yet counts
    // as free: once written, the two take turns.
    if (!m_valorInt.isDetached() && (m_valorReserva.isDetached() || m_valorReserva.capacity() == 0))
        m_valorInt.swap(m_valorReserva);
    text::assignFromWin1252(m_valorInt, QByteArrayView(m_bytes, m_tamBytes));
    m_textoPendente = false;
}

bool TrtCampo::BytesDoValorAscii() const
{
    if (!m_temBytes)
        return false;
    unsigned char ou = 0;
    for (qsizetype i = 0; i < m_tamBytes; ++i)
        ou |= static_cast<unsigned char>(m_bytes[i]);
    return ou < 0x80;
}

bool TrtCampo::ValorEmBranco() const
{
    if (!m_temBytes)
        return QStringView(Valor()).trimmed().isEmpty();
    for (qsizetype i = 0; i < m_tamBytes; ++i)
        if (!byteWin1252EmBranco(static_cast<unsigned char>(m_bytes[i])))
            return false;
    return true;
}

void TrtCampo::limpaValores()
{
    if (m_listaValor)
        m_listaValor->clear();
    if (m_tabelaVirtual)
        m_tabelaVirtual->clear();
    setValor(QString());
    m_temSoma = false;
    m_valorAcumulado = 0;
}

bool TrtCampo::DescartaListaNaQuebra() const
{
    return m_listaValor && m_campoZet->Funcao() && m_campoZet->Funcao()->DescartarLista;
}

void TrtCampo::descartaListaNaQuebra()
{
    if (DescartaListaNaQuebra())
        m_listaValor->clear();
}

QString TrtCampoC::AsString() const { return decodificaQuebrasLinha(AsStringConvenio()); }

void TrtCampoC::setAsString(const QString &Value) { setValor(codificaQuebrasLinha(Value)); }

QString TrtCampoCT::AsStringConvenio() const { return internal::aparaTexto(Valor()); }

// --- TrtRegistro -------------------------------------------------------------------------------

TrtRegistro::TrtRegistro(TrtRegistros *AOwner, TRegistroZET *pRegistroZET)
    : m_owner(AOwner), m_registroZet(pRegistroZET)
{
    TrtContexto *rt = AOwner ? AOwner->Owner() : nullptr;
    const QString chaves = tiraEspacos(pRegistroZET->CamposChave);
    if (!chaves.isEmpty()) {
        m_listChavesLidas = std::make_unique<TTabelaVirtual>(pRegistroZET->Id(), memoriaDe(rt), tvString, pastaDe(rt));
        // In memory a read key given with its line's place takes about 10 bytes whatever its length.
        if (memoriaDe(rt))
            m_chavesConfirmadas = std::make_unique<TChavesConfirmadas>();
    }
    pRegistroZET->RefRegistroRunTime = this;
    // The key fields are listed by position; a layout that lists them by name is read too.
    auto acrescenta = [&](const QString &id) {
        const int posicao = textoParaInteiroDef(id, -1);
        TCampoZET *c = posicao > 0 ? pRegistroZET->getCampoById(posicao) : nullptr;
        for (int i = 0; !c && i < pRegistroZET->Count(); ++i)
            if (pRegistroZET->getCampoZET(i)->Nome() == id)
                c = pRegistroZET->getCampoZET(i);
        if (c)
            m_camposChave.append(c);
    };
    QString id;
    for (QChar ch : pRegistroZET->CamposChave) {
        if (ch == QLatin1Char('|')) {
            if (!id.isEmpty())
                acrescenta(id);
            id.clear();
        } else {
            id += ch;
        }
    }
    if (!id.isEmpty())
        acrescenta(id);
}

qint64 TrtRegistro::addRegLidos(qint64 pQtd)
{
    m_qtdRegLidos += pQtd;
    m_qtdRegDoc += pQtd;
    if (m_bloco)
        m_bloco->addRegLidos(pQtd);
    return m_qtdRegLidos;
}

void TrtRegistro::addChave(const QString &pValor)
{
    if (m_listChavesLidas)
        m_listChavesLidas->addS(pValor, pValor);
}

bool TrtRegistro::localizaChave(const QString &pValor)
{
    return m_listChavesLidas && !m_listChavesLidas->consultarS(pValor).isEmpty();
}

bool TrtRegistro::chaveRepetida(const QString &pValor)
{
    if (localizaChave(pValor))
        return true;
    addChave(pValor);
    return false;
}

bool TrtRegistro::chaveRepetida(const QString &pValor, quint64 pInicioLinha, TChavesConfirmadas::Confirmacao &pConfirma)
{
    if (!m_chavesConfirmadas)
        return chaveRepetida(pValor);
    // An empty key is never found again, as in the table.
    return !pValor.isEmpty() && !m_chavesConfirmadas->insereNova(pValor, pInicioLinha, pConfirma);
}

bool TrtRegistro::chaveRepetida(QLatin1StringView pValor, quint64 pInicioLinha, TChavesConfirmadas::Confirmacao &pConfirma)
{
    if (!m_chavesConfirmadas)
        return chaveRepetida(QString(pValor));
    return !pValor.isEmpty() && !m_chavesConfirmadas->insereNova(pValor, pInicioLinha, pConfirma);
}

void TrtRegistro::limpaValores(bool apenaschavesLidas)
{
    m_qtdRegDoc = 0;
    m_erroLayout = false;
    if (m_listChavesLidas)
        m_listChavesLidas->clear();
    if (m_chavesConfirmadas)
        m_chavesConfirmadas->clear();
    if (!apenaschavesLidas)
        m_qtdRegLidos = 0;
}

void TrtRegistro::limpaSomasDaQuebra()
{
    for (TrtCampo *c : m_camposComSoma) {
        c->m_temSoma = false;
        c->m_valorAcumulado = 0;
        c->m_somaNotada = false;
    }
    m_camposComSoma.clear();
}

// --- TrtBloco ----------------------------------------------------------------------------------

TrtBloco::TrtBloco(TrtBlocos *AOwner, TBloco *pBlocoZET) : m_owner(AOwner), m_blocoZet(pBlocoZET)
{
    pBlocoZET->RefBlocoRunTime = this;
}

// --- Collections -------------------------------------------------------------------------------

TrtCampo *TrtCampos::add(TCampoZET *pCampoZET)
{
    std::unique_ptr<TrtCampo> campo;
    if (pCampoZET->Tipo == QLatin1Char('C')) {
        static const QStringList kCodigos = {QStringLiteral("SERIE"), QStringLiteral("SER"), QStringLiteral("CST"),
                                             QStringLiteral("COD_OR_IPI")};
        if (kCodigos.contains(pCampoZET->Nome()))
            campo = std::make_unique<TrtCampoCT>(this, pCampoZET);
        else
            campo = std::make_unique<TrtCampoC>(this, pCampoZET);
    } else {
        campo = std::make_unique<TrtCampo>(this, pCampoZET);
    }
    m_itens.push_back(std::move(campo));
    return m_itens.back().get();
}

TrtCampo *TrtCampos::getrTCampo(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError::foraDaLista(Index, Count());
    return m_itens[Index].get();
}

void TrtCampos::limpaValores()
{
    for (const auto &c : m_itens)
        c->limpaValores();
}

void TrtCampos::clear()
{
    // No record keeps a field that is gone in its list of sums begun.
    TrtRegistros &registros = m_owner->Registros();
    for (int i = 0; i < registros.Count(); ++i)
        registros.getrTRegistro(i)->m_camposComSoma.clear();
    m_itens.clear();
}

TrtRegistro *TrtRegistros::add(TRegistroZET *pRegistroZET)
{
    m_itens.push_back(std::make_unique<TrtRegistro>(this, pRegistroZET));
    return m_itens.back().get();
}

TrtRegistro *TrtRegistros::getrTRegistro(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError::foraDaLista(Index, Count());
    return m_itens[Index].get();
}

void TrtRegistros::limpaValores(bool pApenasChavesLidas)
{
    for (const auto &r : m_itens)
        r->limpaValores(pApenasChavesLidas);
}

void TrtRegistros::clear()
{
    // No field notes its sums in a record that is gone.
    TrtCampos &campos = m_owner->Campos();
    for (int i = 0; i < campos.Count(); ++i) {
        TrtCampo *c = campos.getrTCampo(i);
        c->m_registroDaSoma = nullptr;
        c->m_somaNotada = false;
    }
    // Nor does a layout record keep a link to its twin: only the pointers are compared, so a layout
    // record reached here is one alive in the context.
    if (TContextoZET *layout = m_owner->Owner()) {
        TRegistrosZET &registros = layout->Registros();
        for (int i = 0; i < registros.Count(); ++i) {
            TRegistroZET *r = registros.getRegistro(i);
            if (r->RefRegistroRunTime &&
                std::any_of(m_itens.begin(), m_itens.end(), [r](const auto &x) { return x.get() == r->RefRegistroRunTime; }))
                r->RefRegistroRunTime = nullptr;
        }
    }
    m_itens.clear();
}

TrtBloco *TrtBlocos::add(TBloco *pBlocoZET)
{
    m_itens.push_back(std::make_unique<TrtBloco>(this, pBlocoZET));
    return m_itens.back().get();
}

TrtBloco *TrtBlocos::getrTBloco(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError::foraDaLista(Index, Count());
    return m_itens[Index].get();
}

void TrtBlocos::limpaValores()
{
    for (const auto &b : m_itens)
        b->setQtdRegLidos(0);
}

void TrtBlocos::clear() { m_itens.clear(); }

// --- TrtContexto -------------------------------------------------------------------------------

TrtContexto::TrtContexto(TContextoZET *AOwner)
    : m_owner(AOwner), m_memoria(AOwner->ValidacaoEmMemoria),
      m_pasta(m_memoria ? nullptr : std::make_shared<TPastaTabelasVirtuais>()), m_campos(this), m_registros(this),
      m_blocos(this), m_listaValoresAgrupador(this)
{
    for (int i = 0; i < AOwner->Campos().Count(); ++i)
        m_campos.add(AOwner->Campos().getCampoZET(i));
    for (int i = 0; i < AOwner->Registros().Count(); ++i)
        m_registros.add(AOwner->Registros().getRegistro(i));
    for (int i = 0; i < AOwner->Blocos().Count(); ++i)
        m_blocos.add(AOwner->Blocos().getItem(i));
    // Each record type counts its lines in its block too; the block is found once here.
    for (int i = 0; i < m_registros.Count(); ++i) {
        TrtRegistro *r = m_registros.getrTRegistro(i);
        if (TBloco *b = AOwner->Blocos().getBlocoByName(r->RegistroZET()->IdBloco))
            r->m_bloco = b->RefBlocoRunTime;
    }
    limpaValores();
}

TrtContexto::~TrtContexto() { clear(); }

// Only links that still point here are cut, and only layout objects alive in the context are
// touched: a twin never reaches a layout object that may have gone.
void TrtContexto::desligaGemeos()
{
    TCamposZET &campos = m_owner->Campos();
    for (int i = 0; i < campos.Count(); ++i) {
        TCampoZET *c = campos.getCampoZET(i);
        if (c->RefCampoRunTime && contextoDe(c->RefCampoRunTime) == this)
            c->RefCampoRunTime = nullptr;
    }
    TRegistrosZET &registros = m_owner->Registros();
    for (int i = 0; i < registros.Count(); ++i) {
        TRegistroZET *r = registros.getRegistro(i);
        if (r->RefRegistroRunTime && r->RefRegistroRunTime->Owner()->Owner() == this)
            r->RefRegistroRunTime = nullptr;
    }
    TBlocos &blocos = m_owner->Blocos();
    for (int i = 0; i < blocos.Count(); ++i) {
        TBloco *b = blocos.getItem(i);
        if (b->RefBlocoRunTime && b->RefBlocoRunTime->Owner()->Owner() == this)
            b->RefBlocoRunTime = nullptr;
    }
}

void TrtContexto::clear()
{
    desligaGemeos();
    m_campos.clear();
    m_registros.clear();
    m_blocos.clear();
    m_listaValoresAgrupador.Clear();
}

void TrtContexto::limpaValores()
{
    m_campos.limpaValores();
    m_registros.limpaValores(false);
    m_blocos.limpaValores();
    m_owner->Erros().Clear();
    m_listaValoresAgrupador.Clear();
}

void TrtContexto::limparValoresAgrupador() { m_listaValoresAgrupador.Clear(); }

void TrtContexto::limparValoresAgrupador(const QString &pNomeAgrupador)
{
    if (TrtValoresAgrupador *a = m_listaValoresAgrupador.getItem(pNomeAgrupador))
        a->Clear();
}

void TrtContexto::limparValoresAgrupadorQuebraRegistro(TCampoZET *pCampo)
{
    const TFuncaoCampoZET *f = pCampo ? pCampo->Funcao() : nullptr;
    const TFuncaoAgrupadores *agrupadores = f ? f->Agrupadores() : nullptr;
    if (!agrupadores)
        return;
    for (int i = 0; i < agrupadores->Count(); ++i) {
        const TFuncaoAgrupador *g = agrupadores->getItem(i);
        if (g->LimpaNaQuebra && g->IdRegistroDaQuebra.isEmpty())
            limparValoresAgrupador(g->Nome);
    }
}

// --- Key texts ---------------------------------------------------------------------------------

QString textoCampoChave(const TCampoZET &pCampo)
{
    const QString texto = internal::gemeo(pCampo).Valor();
    if (pCampo.Tipo != QLatin1Char('N') || texto.isEmpty() || pCampo.Nome() == QLatin1String("IND_AP"))
        return texto;
    if (pCampo.Decimal <= 0 && texto.size() <= 18 &&
        std::all_of(texto.begin(), texto.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); })) {
        // Digits only: the number is exact, so its text is the digits without the zeros in front,
        // filled with zeros up to the field's size.
        qsizetype z = 0;
        while (z < texto.size() - 1 && texto.at(z) == QLatin1Char('0'))
            ++z;
        const qsizetype digitos = texto.size() - z;
        if (z == 0 && digitos >= pCampo.Tamanho)
            return texto;
        QString r;
        r.reserve(std::max<qsizetype>(digitos, pCampo.Tamanho));
        if (digitos < pCampo.Tamanho)
            r.resize(pCampo.Tamanho - digitos, QLatin1Char('0'));
        r.append(QStringView(texto).mid(z));
        return r;
    }
    const long double n = textoParaFloat(texto);
    if (pCampo.Decimal > 0)
        return floatParaTextoDecimal(0, pCampo.Decimal, n);
    return floatParaTextoInteiro(pCampo.Tamanho, n);
}

namespace {

// Room for pQtd more units at the end of pDestino, for the caller to write.
char16_t *acrescimo(QString &pDestino, qsizetype pQtd)
{
    const qsizetype antes = pDestino.size();
    pDestino.resize(antes + pQtd);
    return reinterpret_cast<char16_t *>(pDestino.data()) + antes;
}

bool ehDigitoChave(char16_t c) { return static_cast<char16_t>(c - u'0') <= 9; }

// The text formatFixed writes for its own number with pDecimais decimals: digits, a comma and
// exactly pDecimais digits, no zero in front of another integer digit, at most 15 digits (a
// long double holds those exactly enough to be written back the same under round-to-nearest;
// with zero decimals the number is an integer, exact under every rounding mode).
bool decimalComoEscrito(const char16_t *p, qsizetype n, int pDecimais)
{
    const qsizetype inteiros = n - pDecimais - 1;
    if (inteiros < 1 || n - 1 > 15 || p[inteiros] != u',' || (inteiros > 1 && p[0] == u'0'))
        return false;
    bool fracaoZero = true;
    for (qsizetype i = 0; i < n; ++i) {
        if (i == inteiros)
            continue;
        if (!ehDigitoChave(p[i]))
            return false;
        if (i > inteiros && p[i] != u'0')
            fracaoZero = false;
    }
    return fracaoZero || modoFenvAtual() == FE_TONEAREST;
}

} // namespace

void acrescentaChaveMaiuscula(QString &pDestino, const TCampoZET &pCampo)
{
    const QString &texto = internal::gemeo(pCampo).Valor();
    const char16_t *p = reinterpret_cast<const char16_t *>(texto.constData());
    const qsizetype n = texto.size();
    const bool comoTexto = pCampo.Tipo != QLatin1Char('N') || n == 0 || pCampo.Nome() == QLatin1String("IND_AP");
    if (comoTexto || (pCampo.Decimal <= 0 && n <= 18)) {
        // What escreveChaveMaiuscula writes, in room for the larger of the text and the field's
        // size; what it refuses goes on below. A destination sharing the field's storage is
        // copied before it grows, so the field's text stays where it is.
        const qsizetype antes = pDestino.size();
        char16_t *d = acrescimo(pDestino, std::max<qsizetype>(n, pCampo.Tamanho));
        if (const char16_t *fim = escreveChaveMaiuscula(d, pCampo)) {
            pDestino.truncate(antes + (fim - d));
            return;
        }
        pDestino.truncate(antes);
        if (comoTexto) {
            acrescentaMaiusculas(pDestino, texto);
            return;
        }
    }
    if (pCampo.Decimal > 0) {
        // As textoCampoChave: the number with the field's decimals. A text already written that
        // way is its own result; otherwise it is written into a text kept from call to call.
        if (decimalComoEscrito(p, n, pCampo.Decimal)) {
            std::copy_n(p, n, acrescimo(pDestino, n));
            return;
        }
        thread_local QString numero;
        escreveTextoDecimal(numero, 0, pCampo.Decimal, textoParaFloat(texto));
        acrescentaMaiusculas(pDestino, numero);
        return;
    }
    acrescentaMaiusculas(pDestino, textoCampoChave(pCampo));
}

char16_t *escreveChaveMaiuscula(char16_t *pDestino, const TCampoZET &pCampo)
{
    const QString &texto = internal::gemeo(pCampo).Valor();
    const char16_t *p = reinterpret_cast<const char16_t *>(texto.constData());
    const qsizetype n = texto.size();
    if (pCampo.Tipo != QLatin1Char('N') || n == 0 || pCampo.Nome() == QLatin1String("IND_AP")) {
        // The units acrescentaMaiusculas finds by arithmetic.
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = p[i];
            if (c >= 0x80 && (c < 0xC0 || c > 0xFE || c == 0xDF))
                return nullptr;
            pDestino[i] = (c >= u'a' && c <= u'z') || (c >= 0xE0 && c != 0xF7) ? char16_t(c - 0x20) : c;
        }
        return pDestino + n;
    }
    if (pCampo.Decimal > 0 || n > 18)
        return nullptr;
    for (qsizetype i = 0; i < n; ++i)
        if (p[i] < u'0' || p[i] > u'9')
            return nullptr;
    // The digits without the zeros in front, filled with zeros up to the field's size.
    qsizetype z = 0;
    while (z < n - 1 && p[z] == u'0')
        ++z;
    for (qsizetype k = n - z; k < pCampo.Tamanho; ++k)
        *pDestino++ = u'0';
    for (qsizetype i = z; i < n; ++i)
        *pDestino++ = p[i];
    return pDestino;
}

// --- Value accessors of the layout objects, kept by their twins --------------------------------

QString TCampoZET::AsString() const { return internal::gemeo(*this).AsString(); }
void TCampoZET::setAsString(const QString &Value) { internal::gemeo(*this).setAsString(Value); }
int TCampoZET::AsInteger() const { return internal::gemeo(*this).AsInteger(); }
void TCampoZET::setAsInteger(qint64 Value) { internal::gemeo(*this).setAsInteger(Value); }
long double TCampoZET::AsFloat() const { return internal::gemeo(*this).AsFloat(); }
void TCampoZET::setAsFloat(long double Value) { internal::gemeo(*this).setAsFloat(Value); }
format::TDateTime TCampoZET::AsDateTime() const { return internal::gemeo(*this).AsDateTime(); }
void TCampoZET::setAsDateTime(format::TDateTime Value) { internal::gemeo(*this).setAsDateTime(Value); }
QString TCampoZET::AsStringConvenio() const { return internal::gemeo(*this).AsStringConvenio(); }
bool TCampoZET::IsNull() const { return internal::gemeo(*this).IsNull(); }

QString TCampoZET::AsYYYYMMDD() const
{
    const QString s = AsString();
    return s.mid(4, 4) + s.mid(2, 2) + s.mid(0, 2);
}

namespace {

TrtRegistro &gemeoRegistro(const TRegistroZET &r)
{
    if (!r.RefRegistroRunTime)
        throw ELayoutError(QStringLiteral("O registro %1 não tem valores de execução: o contexto de execução não "
                                          "foi criado.")
                               .arg(r.Id()));
    return *r.RefRegistroRunTime;
}

TrtBloco &gemeoBloco(const TBloco &b)
{
    if (!b.RefBlocoRunTime)
        throw ELayoutError(QStringLiteral("O bloco %1 não tem valores de execução: o contexto de execução não foi "
                                          "criado.")
                               .arg(b.Nome()));
    return *b.RefBlocoRunTime;
}

} // namespace

qint64 TRegistroZET::QtdRegLidos() const { return gemeoRegistro(*this).QtdRegLidos(); }
void TRegistroZET::setQtdRegLidos(qint64 pQtd) { gemeoRegistro(*this).setQtdRegLidos(pQtd); }
qint64 TRegistroZET::addRegLidos(int pQtd) { return gemeoRegistro(*this).addRegLidos(pQtd); }
qint64 TBloco::QtdRegistros() const { return gemeoBloco(*this).QtdRegLidos(); }
void TBloco::setQtdRegistros(qint64 pQtd) { gemeoBloco(*this).setQtdRegLidos(pQtd); }

} // namespace tavir
