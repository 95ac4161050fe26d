/*
 * Keeps key/value tables whose first keys live in memory and whose later ones overflow to mapped
 * scratch files. A write looks the key up in the memory part, then in the file part, and changes
 * it where it stands; a new key goes to memory until that part is full, then to the file part,
 * unless the table is memory-only. Both parts have the same layout, so walking memory and then
 * file gives arrival order. Scratch files sit in a folder that tables can share and that carries
 * the process number, so folders left by ended processes can be recognised and removed.
 */
#include "rules/tabela_virtual.h"

#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/text/win1252.h"
#include "rules/hash_texto.h"
#include "rules/validator_utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavir {

namespace {

// Gives for example "db-1234-" for process 1234. initializarValidacao splits the folder name at
// the hyphens and reads the process number from the second part, so the two must change together.
QString prefixoPastas() { return QStringLiteral("db-%1-").arg(::getpid()); }

// Reads errno, so it has to run before another system call can overwrite the value.
QString descricaoErro() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Throws with the system's reason for the last failure; call it straight after the call that
// failed.
[[noreturn]] void falhaArquivo(const QString &acao, const QString &caminho)
{
    throw EInOutError(QStringLiteral("Não foi possível %1 a tabela temporária %2: %3").arg(acao, caminho, descricaoErro()),
                      QStringLiteral("tabela virtual"));
}

// Table names come from the layout; only safe characters reach a file name.
QString nomeSeguro(const QString &pNome)
{
    // "Nota Fiscal/é" becomes "Nota_Fiscal__": the accented letter is a letter but not below 128.
    // Different names can therefore give the same text, and novoArquivo's sequence number keeps
    // their files apart.
    QString r;
    for (QChar c : pNome.left(60))
        r += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('_') || c == QLatin1Char('-')
                 ? c
                 : QLatin1Char('_');
    return r.isEmpty() ? QStringLiteral("tabela") : r;
}

// The tables live only for one run: any good hash of the units will do.
quint32 hashChave(const QString &chave)
{
    const quint64 h = hashTexto(chave);
    // Folds the upper half into the lower, so that all 64 bits influence the 32 that are kept.
    const quint32 r = static_cast<quint32>(h ^ (h >> 32));
    return r == 0 ? 1 : r; // 0 marks a free slot
}

} // namespace

// --- TPastaTabelasVirtuais ---------------------------------------------------------------------

TPastaTabelasVirtuais::TPastaTabelasVirtuais() = default;

// Destroying the QTemporaryDir removes the folder with its contents; tables hold this object by
// shared_ptr, so that happens after the last of them lets go.
TPastaTabelasVirtuais::~TPastaTabelasVirtuais() = default;

// Creates the folder on first use, so a run whose tables stay in memory makes none.
QString TPastaTabelasVirtuais::caminho()
{
    if (!m_pasta) {
        auto pasta = std::make_unique<QTemporaryDir>(AppPaths::privateScratchDir() + QLatin1Char('/') +
                                                     prefixoPastas() + QStringLiteral("XXXXXX"));
        if (!pasta->isValid())
            throw EInOutError(QStringLiteral("Não foi possível criar a pasta das tabelas temporárias: %1")
                                  .arg(pasta->errorString()));
        // Stored only once valid: after a failure m_pasta is still null and the next call tries
        // again.
        m_pasta = std::move(pasta);
    }
    return m_pasta->path();
}

// A table "agrp_x" that asks first gets ".../agrp_x_1.tv"; ArquivoTabela uses this path for the
// index and adds suffixes for the items and texts.
QString TPastaTabelasVirtuais::novoArquivo(const QString &pNome)
{
    return caminho() + QLatin1Char('/') + nomeSeguro(pNome) + QLatin1Char('_') + QString::number(++m_sequencia) +
           QStringLiteral(".tv");
}

// --- The files of a table ---------------------------------------------------------------------

namespace internal {

// Growable storage of a table: a scratch file mapped into memory, grown by doubling, so that the
// kernel writes it out as it likes and a large table does not stay in the program's memory; or,
// without a path, a plain block of the program's memory that starts small.
class ArquivoMapeado
{
public:
    explicit ArquivoMapeado(const QString &caminho) : m_caminho(caminho)
    {
        if (caminho.isEmpty())
            return;
        // If this fails the constructor throws, and the sibling files already opened by the same
        // ArquivoTabela are closed and deleted by their own destructors.
        m_fd = ::open(QFile::encodeName(caminho).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (m_fd < 0)
            falhaArquivo(QStringLiteral("criar"), caminho);
    }

    ~ArquivoMapeado()
    {
        // No descriptor means memory mode, where the block came from realloc and must go back
        // through free; free accepts the null of a block that was never reserved.
        if (m_fd < 0) {
            std::free(m_dados);
            return;
        }
        if (m_dados)
            ::munmap(m_dados, m_capacidade);
        ::close(m_fd);
        QFile::remove(m_caminho);
    }

    ArquivoMapeado(const ArquivoMapeado &) = delete;
    ArquivoMapeado &operator=(const ArquivoMapeado &) = delete;

    //! Makes the first `tamanho` bytes addressable (new bytes of a file are zero, of memory unset).
    void reserva(size_t tamanho)
    {
        // The test of m_dados makes even a request for 0 bytes allocate the first time, so dados()
        // is not null after a successful call.
        if (tamanho <= m_capacidade && m_dados)
            return;
        if (m_fd < 0) {
            // Starting at 256 bytes, a request for 288 gives max(288, 512, 256) = 512. Doubling
            // keeps the number of copies low as the table grows.
            const size_t nova = std::max({tamanho, m_capacidade * 2, size_t(256)});
            // Goes into a separate pointer because a failed realloc leaves the old block alive,
            // and m_dados must still own it when bad_alloc is thrown.
            void *p = std::realloc(m_dados, nova);
            if (!p)
                throw std::bad_alloc();
            m_dados = static_cast<char *>(p);
            m_capacidade = nova;
            return;
        }
        const size_t nova = std::max({tamanho, m_capacidade * 2, size_t(1) << 20});
        // The file has to be lengthened before it is mapped: touching a mapped page beyond the end
        // of the file raises SIGBUS.
        if (::ftruncate(m_fd, static_cast<off_t>(nova)) != 0)
            falhaArquivo(QStringLiteral("gravar"), m_caminho);
        // The mapping may move to another address, so pointers taken from dados() before this call
        // are no longer valid.
        void *p = m_dados ? ::mremap(m_dados, m_capacidade, nova, MREMAP_MAYMOVE)
                          : ::mmap(nullptr, nova, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
        if (p == MAP_FAILED)
            falhaArquivo(QStringLiteral("abrir"), m_caminho);
        m_dados = static_cast<char *>(p);
        m_capacidade = nova;
    }

    // Start of the block, null before the first reserva; fetch it again after each reserva.
    char *dados() const { return m_dados; }
    const QString &caminho() const { return m_caminho; }

private:
    QString m_caminho;
    int m_fd = -1;
    char *m_dados = nullptr;
    size_t m_capacidade = 0;
};

// Three files (or memory blocks): an index of 8-byte slots (hash, item number) probed linearly;
// the items, 48-byte headers in order of arrival; and the characters of the keys and text values,
// kept whole. A value equal to its key shares the key's characters.
class ArquivoTabela
{
public:
    //! Files named after pArquivoIndice; in memory when it is empty.
    ArquivoTabela(const QString &pArquivoIndice, bool pNumerico)
        : m_indice(pArquivoIndice),
          m_itens(pArquivoIndice.isEmpty()
                      ? QString()
                      : pArquivoIndice + (pNumerico ? QStringLiteral(".dataN") : QStringLiteral(".dataS"))),
          m_textos(pArquivoIndice.isEmpty() ? QString() : pArquivoIndice + QStringLiteral(".heap"))
    {
        // The index must exist before the first localiza, which reads slots even when the table
        // has no key.
        criaIndice(pArquivoIndice.isEmpty() ? kSlotsIniciaisMemoria : kSlotsIniciais);
    }

    qint64 count() const { return m_count; }

    //! The item of the key, or -1.
    qint64 localiza(const QString &chave) const
    {
        const quint32 h = hashChave(chave);
        // Starts at the slot given by the hash's low bits and wraps at the end. The loop has no
        // other limit: it relies on insere keeping at least half the slots free, so an absent key
        // meets an empty slot.
        for (quint64 s = h & m_mascara;; s = (s + 1) & m_mascara) {
            const Slot &slot = indice()[s];
            if (slot.hash == 0)
                return -1;
            // Comparing the stored hash first avoids reading the key's characters for most of the
            // slots passed on the way.
            if (slot.hash == h && chaveIgual(slot.item, chave))
                return slot.item;
        }
    }

    // Appends without looking for the key: callers must have found it absent, or a second item
    // would be stored that localiza does not reach.
    void insere(const QString &chave, const QString &valorS, long double valorN)
    {
        // Keeps the index at most half full. With 16 slots the eighth key still fits (8 * 2 = 16),
        // and the ninth (18) doubles the index to 32 first.
        if (static_cast<quint64>(m_count + 1) * 2 > m_qtdSlots)
            cresce();
        Cabecalho cab;
        cab.hash = hashChave(chave);
        cab.offChave = m_tamTextos;
        cab.tamChave = static_cast<quint32>(chave.size());
        // A value equal to the key (the read keys) is the key's own characters, with no room of
        // its own: a later value goes to the end.
        const bool compartilha = !valorS.isEmpty() && valorS == chave;
        const qsizetype proprio = compartilha ? 0 : valorS.size();
        // Offsets count bytes, sizes count UTF-16 units of 2 bytes. With 100 bytes in use, key
        // "AB" and value "XYZ" give offChave 100, offValor 104 and a new end of 110.
        cab.offValor = compartilha ? cab.offChave : m_tamTextos + bytes(chave.size());
        cab.tamValor = static_cast<quint32>(valorS.size());
        // Zero for a shared value, so that gravaS sends a later non-empty text to the end instead
        // of writing over the key.
        cab.capValor = static_cast<quint32>(proprio);
        std::memcpy(cab.valorN, &valorN, sizeof valorN);
        m_textos.reserva(static_cast<size_t>(m_tamTextos + bytes(chave.size()) + bytes(proprio)));
        // The address is taken after reserva, which may have moved the block.
        std::memcpy(m_textos.dados() + cab.offChave, chave.constData(), bytes(chave.size()));
        if (!compartilha)
            std::memcpy(m_textos.dados() + cab.offValor, valorS.constData(), bytes(valorS.size()));
        m_tamTextos += bytes(chave.size()) + bytes(proprio);
        m_itens.reserva(static_cast<size_t>(m_count + 1) * sizeof(Cabecalho));
        reinterpret_cast<Cabecalho *>(m_itens.dados())[m_count] = cab;
        colocaNoIndice(cab.hash, static_cast<quint32>(m_count));
        // Raised last: if a reserva above throws, no slot points to the unfinished item and the
        // count still matches the readable headers.
        ++m_count;
    }

    // Builds a QString with its own copy of the characters, which stays valid when the storage
    // moves or is cleared.
    QString valorS(qint64 item) const
    {
        const Cabecalho &c = cabecalho(item);
        return QString(reinterpret_cast<const QChar *>(m_textos.dados() + c.offValor), c.tamValor);
    }

    long double valorN(qint64 item) const
    {
        long double v = 0;
        std::memcpy(&v, cabecalho(item).valorN, sizeof v);
        return v;
    }

    void gravaS(qint64 item, const QString &valor)
    {
        // This reference survives the reserva below because headers and texts are separate blocks;
        // only m_textos can move.
        Cabecalho &c = cabecalho(item);
        if (valor.size() > static_cast<qsizetype>(c.capValor)) {
            // A longer text goes to the end; the item keeps its place in the arrival order.
            m_textos.reserva(static_cast<size_t>(m_tamTextos + bytes(valor.size())));
            c.offValor = m_tamTextos;
            c.capValor = static_cast<quint32>(valor.size());
            m_tamTextos += bytes(valor.size());
        }
        std::memcpy(m_textos.dados() + c.offValor, valor.constData(), bytes(valor.size()));
        // capValor keeps the room available, not the current length: after "abc" replaces a
        // 5-character text, the size is 3 and a later text of 5 still fits in place. Room left
        // behind by a text moved to the end is not reused.
        c.tamValor = static_cast<quint32>(valor.size());
    }

    void gravaN(qint64 item, long double valor) { std::memcpy(cabecalho(item).valorN, &valor, sizeof valor); }

    QString chave(qint64 item) const
    {
        const Cabecalho &c = cabecalho(item);
        return QString(reinterpret_cast<const QChar *>(m_textos.dados() + c.offChave), c.tamChave);
    }

private:
    struct Slot
    {
        // 0 means free, which is why hashChave does not return it.
        quint32 hash;
        quint32 item;
    };
    static_assert(sizeof(Slot) == 8);

    struct Cabecalho
    {
        qint64 offChave = 0;
        qint64 offValor = 0;
        quint32 tamChave = 0;
        quint32 tamValor = 0;
        quint32 capValor = 0;
        quint32 hash = 0;
        // The bytes of a long double, moved with memcpy since a byte array promises no alignment
        // for that type.
        unsigned char valorN[16] = {};
    };
    static_assert(sizeof(Cabecalho) == 48 && sizeof(long double) <= 16);

    // Both starting sizes must be powers of two, because m_mascara is the size minus one and picks
    // the slot by a bitwise and.
    static constexpr quint64 kSlotsIniciais = 32768;
    static constexpr quint64 kSlotsIniciaisMemoria = 16;

    static qint64 bytes(qsizetype caracteres) { return static_cast<qint64>(caracteres) * 2; }

    Slot *indice() const { return reinterpret_cast<Slot *>(m_indice.dados()); }

    Cabecalho &cabecalho(qint64 item) const
    {
        // Stops a stale or -1 item number before it becomes an address; in an empty table every
        // number is refused.
        if (item < 0 || item >= m_count)
            throw EInOutError(QStringLiteral("Item não encontrado na tabela temporária %1").arg(m_itens.caminho()));
        return reinterpret_cast<Cabecalho *>(m_itens.dados())[item];
    }

    bool chaveIgual(quint32 item, const QString &chave) const
    {
        // Exact comparison of length and UTF-16 units, so letter case counts; the length test also
        // keeps memcmp within the stored key.
        const Cabecalho &c = cabecalho(item);
        return c.tamChave == static_cast<quint32>(chave.size()) &&
               std::memcmp(m_textos.dados() + c.offChave, chave.constData(), bytes(chave.size())) == 0;
    }

    void criaIndice(quint64 qtd)
    {
        m_indice.reserva(qtd * sizeof(Slot));
        // Clears the whole index, as memory from realloc is unset and a grown index still holds
        // the old slots.
        std::memset(m_indice.dados(), 0, qtd * sizeof(Slot));
        m_qtdSlots = qtd;
        m_mascara = qtd - 1;
    }

    // Takes the first free slot without comparing keys; the caller guarantees a new key and a free
    // slot.
    void colocaNoIndice(quint32 hash, quint32 item)
    {
        quint64 s = hash & m_mascara;
        while (indice()[s].hash != 0)
            s = (s + 1) & m_mascara;
        indice()[s] = Slot{hash, item};
    }

    // Twice the slots: the index is built again from the item headers, which carry the hashes;
    // the items themselves never move.
    void cresce()
    {
        // Doubling changes the mask, so keys move: hash 21 starts at slot 5 with mask 15, but at
        // slot 21 with mask 31. The old slots can be wiped because the headers hold all that is
        // needed.
        criaIndice(m_qtdSlots * 2);
        const Cabecalho *itens = reinterpret_cast<const Cabecalho *>(m_itens.dados());
        for (qint64 i = 0; i < m_count; ++i)
            colocaNoIndice(itens[i].hash, static_cast<quint32>(i));
    }

    ArquivoMapeado m_indice;
    ArquivoMapeado m_itens;
    ArquivoMapeado m_textos;
    quint64 m_qtdSlots = 0;
    quint64 m_mascara = 0;
    qint64 m_count = 0;
    // Bytes in use in m_textos, the offset at which the next text is appended.
    qint64 m_tamTextos = 0;
};

} // namespace internal

// --- TAbstractTabelaVirtual --------------------------------------------------------------------

TAbstractTabelaVirtual::TAbstractTabelaVirtual(const QString &pNome, bool pMemoria, TTipoValor pTipoValor,
                                               std::shared_ptr<TPastaTabelasVirtuais> pPasta)
    : m_nome(pNome), m_memoria(pMemoria), m_tipo(pTipoValor), m_pasta(std::move(pPasta))
{
}

// Defined here because unique_ptr needs the complete ArquivoTabela to delete it, and that class is
// defined in this source file.
TAbstractTabelaVirtual::~TAbstractTabelaVirtual() = default;

quint64 TAbstractTabelaVirtual::ChavesEmArquivo() const { return m_arquivo ? m_arquivo->count() : 0; }

void TAbstractTabelaVirtual::exigeTipo(TTipoValor pTipo) const
{
    if (pTipo != m_tipo)
        throw ERangeError(m_tipo == tvString
                              ? QStringLiteral("A tabela \"%1\" guarda textos, não números.").arg(m_nome)
                              : QStringLiteral("A tabela \"%1\" guarda números, não textos.").arg(m_nome),
                          QStringLiteral("tabela virtual"));
}

// True once the memory part holds kMaxChavesMemoria keys. Keys already there stay and are still
// updated in memory; since single keys are not removed, the answer holds until clear.
bool TAbstractTabelaVirtual::usaArquivo() const
{
    return !m_memoria && m_emMemoria && m_emMemoria->count() >= kMaxChavesMemoria;
}

internal::ArquivoTabela &TAbstractTabelaVirtual::emMemoria()
{
    if (!m_emMemoria)
        m_emMemoria = std::make_unique<internal::ArquivoTabela>(QString(), m_tipo == tvExtended);
    return *m_emMemoria;
}

// Opens the file part at the first key that overflows; a table given no shared folder makes its
// own at that moment.
internal::ArquivoTabela &TAbstractTabelaVirtual::arquivo()
{
    if (!m_arquivo) {
        if (!m_pasta)
            m_pasta = std::make_shared<TPastaTabelasVirtuais>();
        m_arquivo = std::make_unique<internal::ArquivoTabela>(m_pasta->novoArquivo(m_nome), m_tipo == tvExtended);
    }
    return *m_arquivo;
}

// Returns the part together with the item number, because numbering starts at 0 in each part. An
// absent key gives nullptr and -1.
std::pair<internal::ArquivoTabela *, qint64> TAbstractTabelaVirtual::localiza(const QString &pChave) const
{
    if (m_emMemoria) {
        const qint64 item = m_emMemoria->localiza(pChave);
        if (item >= 0)
            return {m_emMemoria.get(), item};
    }
    if (m_arquivo) {
        const qint64 item = m_arquivo->localiza(pChave);
        if (item >= 0)
            return {m_arquivo.get(), item};
    }
    return {nullptr, -1};
}

void TAbstractTabelaVirtual::addS(const QString &pChave, const QString &pValor)
{
    exigeTipo(tvString);
    if (const auto [tabela, item] = localiza(pChave); tabela) {
        tabela->gravaS(item, pValor);
        return;
    }
    (usaArquivo() ? arquivo() : emMemoria()).insere(pChave, pValor, 0);
    ++m_count;
}

void TAbstractTabelaVirtual::addN(const QString &pChave, long double pValor)
{
    if (!somaSePresente(pChave, pValor))
        insereN(pChave, pValor);
}

// Expects the type checked and the key known to be absent, as addN and insereSeAusente do through
// somaSePresente and localiza.
void TAbstractTabelaVirtual::insereN(const QString &pChave, long double pValor)
{
    (usaArquivo() ? arquivo() : emMemoria()).insere(pChave, QString(), pValor);
    ++m_count;
}

bool TAbstractTabelaVirtual::localizarS(const QString &pChave, QString &pValor)
{
    exigeTipo(tvString);
    if (const auto [tabela, item] = localiza(pChave); tabela) {
        pValor = tabela->valorS(item);
        return true;
    }
    pValor.clear();
    return false;
}

bool TAbstractTabelaVirtual::localizarN(const QString &pChave, long double &pValor)
{
    exigeTipo(tvExtended);
    if (const auto [tabela, item] = localiza(pChave); tabela) {
        pValor = tabela->valorN(item);
        return true;
    }
    // The value -1 also stands for "absent", so a stored -1 is told apart only by the returned
    // bool; consultarN cannot show the difference.
    pValor = -1;
    return false;
}

bool TAbstractTabelaVirtual::somaSePresente(const QString &pChave, long double pValor)
{
    exigeTipo(tvExtended);
    const auto [tabela, item] = localiza(pChave);
    if (!tabela)
        return false;
    // A key holding 10.5 that receives 2 is left with 12.5, in the part where it was found.
    tabela->gravaN(item, tabela->valorN(item) + pValor);
    return true;
}

// The first value wins: for a key already present nothing is added or replaced.
bool TAbstractTabelaVirtual::insereSeAusente(const QString &pChave, long double pValor)
{
    exigeTipo(tvExtended);
    if (localiza(pChave).first)
        return false;
    insereN(pChave, pValor);
    return true;
}

QString TAbstractTabelaVirtual::consultarS(const QString &pChave)
{
    QString v;
    localizarS(pChave, v);
    return v;
}

long double TAbstractTabelaVirtual::consultarN(const QString &pChave)
{
    long double v = -1;
    return localizarN(pChave, v) ? v : -1;
}

// Dropping the parts frees the memory and deletes the scratch files. Name, type and folder stay,
// and the next key starts again in memory.
void TAbstractTabelaVirtual::clear()
{
    m_emMemoria.reset();
    m_arquivo.reset();
    m_count = 0;
}

template <class Visita>
void TAbstractTabelaVirtual::percorre(Visita visita)
{
    if (m_iteracoes >= kMaxIteracoesAninhadas)
        throw ERangeError(QStringLiteral("A tabela \"%1\" já está sendo percorrida em %2 níveis.")
                              .arg(m_nome)
                              .arg(kMaxIteracoesAninhadas),
                          QStringLiteral("tabela virtual"));
    ++m_iteracoes;
    // Lowers the level on every way out, including an exception from the callback; otherwise
    // failed walks would use up the allowed nesting.
    struct Sai
    {
        int &n;
        ~Sai() { --n; }
    } sai{m_iteracoes};
    // Positions are read again at every step: a callback may add keys.
    // A callback may also empty the table: the parts are looked up again at every step.
    bool pare = false;
    const bool numerico = m_tipo == tvExtended;
    // Takes the unique_ptr by reference, so a clear made by the callback is seen as null at the
    // next step. Key and value are handed over as copies, which outlive such a clear.
    const auto visitaParte = [&](const std::unique_ptr<internal::ArquivoTabela> &parte) {
        for (qint64 i = 0; parte && i < parte->count() && !pare; ++i)
            visita(parte->chave(i), numerico ? QString() : parte->valorS(i), numerico ? parte->valorN(i) : 0, pare);
    };
    visitaParte(m_emMemoria);
    // Runs after the memory part, so keys that overflow to the file during the first half are
    // visited too.
    visitaParte(m_arquivo);
}

// Accepts both kinds of table, turning sums into text with two decimals, whereas processaElementoN
// refuses a text table.
void TAbstractTabelaVirtual::processaElementoS(const TOnProcessaElementoS &pProcS)
{
    const bool numerico = m_tipo == tvExtended;
    percorre([&](const QString &chave, const QString &valorS, long double valorN, bool &pare) {
        pProcS(chave, numerico ? floatParaTextoDecimal(0, 2, valorN) : valorS, pare);
    });
}

void TAbstractTabelaVirtual::processaElementoN(const TOnProcessaElementoN &pProcN)
{
    exigeTipo(tvExtended);
    percorre([&](const QString &chave, const QString &, long double valorN, bool &pare) { pProcN(chave, valorN, pare); });
}

void TAbstractTabelaVirtual::imprime(const QString &pFileName)
{
    // The whole listing is gathered before the file is opened, so an exception during the walk
    // leaves an existing file as it was.
    QString texto;
    processaElementoS([&](const QString &chave, const QString &valor, bool &) {
        texto += QStringLiteral("           ") + chave + QLatin1Char('=') + valor + QStringLiteral("\r\n");
    });
    QFile arquivo(pFileName);
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate) || arquivo.write(text::toWin1252(texto)) < 0)
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(pFileName, arquivo.errorString()));
}

void TAbstractTabelaVirtual::initializarValidacao()
{
    QDir raiz(AppPaths::privateScratchDir());
    const QStringList pastas = raiz.entryList({QStringLiteral("db-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &nome : pastas) {
        const QStringList partes = nome.split(QLatin1Char('-'));
        bool ok = false;
        // "db-1234-AbCdEf" gives 1234. A name with fewer than three parts leaves ok false and is
        // skipped below.
        const qint64 pid = partes.size() >= 3 ? partes[1].toLongLong(&ok) : 0;
        // Only the folders of processes that no longer run: live tables of this or another
        // program instance keep their files.
        if (!ok || pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        QDir(raiz.filePath(nome)).removeRecursively();
    }
}

} // namespace tavir
