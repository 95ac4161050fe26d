#include "rules/tabela_virtual.h"

#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/text/win1252.h"
#include "rules/validator_utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavir {

namespace {

QString prefixoPastas() { return QStringLiteral("db-%1-").arg(::getpid()); }

QString descricaoErro() { return QString::fromLocal8Bit(std::strerror(errno)); }

[[noreturn]] void falhaArquivo(const QString &acao, const QString &caminho)
{
    throw EInOutError(QStringLiteral("Não foi possível %1 a tabela temporária %2: %3").arg(acao, caminho, descricaoErro()),
                      QStringLiteral("tabela virtual"));
}

// Table names come from the layout; only safe characters reach a file name.
QString nomeSeguro(const QString &pNome)
{
    QString r;
    for (QChar c : pNome.left(60))
        r += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('_') || c == QLatin1Char('-')
                 ? c
                 : QLatin1Char('_');
    return r.isEmpty() ? QStringLiteral("tabela") : r;
}

quint32 hashChave(const QString &chave)
{
    const size_t h = qHash(chave, size_t(0));
    const quint32 r = static_cast<quint32>(h ^ (static_cast<quint64>(h) >> 32));
    return r == 0 ? 1 : r; // 0 marks a free slot
}

} // namespace

// --- TPastaTabelasVirtuais ---------------------------------------------------------------------

TPastaTabelasVirtuais::TPastaTabelasVirtuais() = default;

TPastaTabelasVirtuais::~TPastaTabelasVirtuais() = default;

QString TPastaTabelasVirtuais::caminho()
{
    if (!m_pasta) {
        auto pasta = std::make_unique<QTemporaryDir>(AppPaths::privateScratchDir() + QLatin1Char('/') +
                                                     prefixoPastas() + QStringLiteral("XXXXXX"));
        if (!pasta->isValid())
            throw EInOutError(QStringLiteral("Não foi possível criar a pasta das tabelas temporárias: %1")
                                  .arg(pasta->errorString()));
        m_pasta = std::move(pasta);
    }
    return m_pasta->path();
}

QString TPastaTabelasVirtuais::novoArquivo(const QString &pNome)
{
    return caminho() + QLatin1Char('/') + nomeSeguro(pNome) + QLatin1Char('_') + QString::number(++m_sequencia) +
           QStringLiteral(".tv");
}

// --- The files of a table ---------------------------------------------------------------------

namespace internal {

// Three files: an index of 8-byte slots (hash, item number) kept mapped and probed linearly; the
// items, 48-byte headers in order of arrival; and the bytes of the keys and text values, which
// are kept whole.
class ArquivoTabela
{
public:
    ArquivoTabela(const QString &pArquivoIndice, bool pNumerico)
        : m_caminhoIndice(pArquivoIndice),
          m_caminhoItens(pArquivoIndice + (pNumerico ? QStringLiteral(".dataN") : QStringLiteral(".dataS"))),
          m_caminhoTextos(pArquivoIndice + QStringLiteral(".heap"))
    {
        m_fdItens = abre(m_caminhoItens);
        m_fdTextos = abre(m_caminhoTextos);
        criaIndice(kSlotsIniciais);
    }

    ~ArquivoTabela()
    {
        fechaIndice();
        ::close(m_fdItens);
        ::close(m_fdTextos);
        QFile::remove(m_caminhoIndice);
        QFile::remove(m_caminhoItens);
        QFile::remove(m_caminhoTextos);
    }

    ArquivoTabela(const ArquivoTabela &) = delete;
    ArquivoTabela &operator=(const ArquivoTabela &) = delete;

    qint64 count() const { return m_count; }

    //! The item of the key, or -1.
    qint64 localiza(const QString &chave) const
    {
        const quint32 h = hashChave(chave);
        for (quint64 s = h & m_mascara;; s = (s + 1) & m_mascara) {
            const Slot &slot = m_slots[s];
            if (slot.hash == 0)
                return -1;
            if (slot.hash == h && le(slot.item).chave == chave)
                return slot.item;
        }
    }

    qint64 insere(const QString &chave, const QString &valorS, long double valorN)
    {
        if (static_cast<quint64>(m_count + 1) * 2 > m_qtdSlots)
            cresce();
        Cache novo;
        novo.item = m_count;
        novo.chave = chave;
        novo.valorS = valorS;
        novo.cab.hash = hashChave(chave);
        novo.cab.offChave = m_tamTextos;
        novo.cab.tamChave = static_cast<quint32>(chave.size());
        novo.cab.offValor = m_tamTextos + bytes(chave.size());
        novo.cab.tamValor = novo.cab.capValor = static_cast<quint32>(valorS.size());
        std::memcpy(novo.cab.valorN, &valorN, sizeof valorN);
        // The key and its first text go to the text file side by side, so one read brings both.
        QByteArray juntos(reinterpret_cast<const char *>(chave.constData()), bytes(chave.size()));
        juntos.append(reinterpret_cast<const char *>(valorS.constData()), bytes(valorS.size()));
        grava(m_fdTextos, m_caminhoTextos, juntos.constData(), juntos.size(), m_tamTextos);
        m_tamTextos += juntos.size();
        gravaCabecalho(novo.item, novo.cab);
        colocaNoIndice(novo.cab.hash, static_cast<quint32>(novo.item));
        ++m_count;
        m_cache = std::move(novo);
        return m_cache.item;
    }

    QString valorS(qint64 item) const { return le(item).valorS; }

    long double valorN(qint64 item) const
    {
        long double v = 0;
        std::memcpy(&v, le(item).cab.valorN, sizeof v);
        return v;
    }

    void gravaS(qint64 item, const QString &valor)
    {
        Cache c = le(item);
        const qint64 n = bytes(valor.size());
        if (valor.size() > static_cast<qsizetype>(c.cab.capValor)) {
            c.cab.offValor = m_tamTextos;
            c.cab.capValor = static_cast<quint32>(valor.size());
            m_tamTextos += n;
        }
        grava(m_fdTextos, m_caminhoTextos, valor.constData(), n, c.cab.offValor);
        c.cab.tamValor = static_cast<quint32>(valor.size());
        c.valorS = valor;
        gravaCabecalho(item, c.cab);
        m_cache = std::move(c);
    }

    void gravaN(qint64 item, long double valor)
    {
        Cache c = le(item);
        std::memcpy(c.cab.valorN, &valor, sizeof valor);
        gravaCabecalho(item, c.cab);
        m_cache = std::move(c);
    }

    //! Key and value of an item, for walks.
    void item(qint64 pItem, QString &chave, QString &valorS, long double &valorN) const
    {
        const Cache &c = le(pItem);
        chave = c.chave;
        valorS = c.valorS;
        std::memcpy(&valorN, c.cab.valorN, sizeof valorN);
    }

private:
    struct Slot
    {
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
        unsigned char valorN[16] = {};
    };
    static_assert(sizeof(Cabecalho) == 48 && sizeof(long double) <= 16);

    struct Cache
    {
        qint64 item = -1;
        Cabecalho cab;
        QString chave;
        QString valorS;
    };

    static constexpr quint64 kSlotsIniciais = 32768;

    static qint64 bytes(qsizetype caracteres) { return static_cast<qint64>(caracteres) * 2; }

    static int abre(const QString &caminho)
    {
        const int fd = ::open(QFile::encodeName(caminho).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            falhaArquivo(QStringLiteral("criar"), caminho);
        return fd;
    }

    static void grava(int fd, const QString &caminho, const void *dados, qint64 n, qint64 posicao)
    {
        const char *p = static_cast<const char *>(dados);
        while (n > 0) {
            const ssize_t w = ::pwrite(fd, p, static_cast<size_t>(n), posicao);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                falhaArquivo(QStringLiteral("gravar"), caminho);
            p += w;
            n -= w;
            posicao += w;
        }
    }

    static void le(int fd, const QString &caminho, void *dados, qint64 n, qint64 posicao)
    {
        char *p = static_cast<char *>(dados);
        while (n > 0) {
            const ssize_t r = ::pread(fd, p, static_cast<size_t>(n), posicao);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                falhaArquivo(QStringLiteral("ler"), caminho);
            p += r;
            n -= r;
            posicao += r;
        }
    }

    void gravaCabecalho(qint64 item, const Cabecalho &cab)
    {
        grava(m_fdItens, m_caminhoItens, &cab, sizeof cab, item * static_cast<qint64>(sizeof cab));
    }

    // The item, through a one-item cache: a look-up followed by an update reads it once.
    const Cache &le(qint64 item) const
    {
        if (m_cache.item == item)
            return m_cache;
        if (item < 0 || item >= m_count)
            throw EInOutError(QStringLiteral("Item não encontrado na tabela temporária %1").arg(m_caminhoItens));
        Cache c;
        c.item = item;
        le(m_fdItens, m_caminhoItens, &c.cab, sizeof c.cab, item * static_cast<qint64>(sizeof c.cab));
        c.chave.resize(c.cab.tamChave);
        c.valorS.resize(c.cab.tamValor);
        if (c.cab.offValor == c.cab.offChave + bytes(c.cab.tamChave)) {
            QByteArray juntos(bytes(c.cab.tamChave) + bytes(c.cab.tamValor), Qt::Uninitialized);
            le(m_fdTextos, m_caminhoTextos, juntos.data(), juntos.size(), c.cab.offChave);
            std::memcpy(c.chave.data(), juntos.constData(), bytes(c.cab.tamChave));
            std::memcpy(c.valorS.data(), juntos.constData() + bytes(c.cab.tamChave), bytes(c.cab.tamValor));
        } else {
            le(m_fdTextos, m_caminhoTextos, c.chave.data(), bytes(c.cab.tamChave), c.cab.offChave);
            le(m_fdTextos, m_caminhoTextos, c.valorS.data(), bytes(c.cab.tamValor), c.cab.offValor);
        }
        m_cache = std::move(c);
        return m_cache;
    }

    void criaIndice(quint64 qtd)
    {
        m_fdIndice = ::open(QFile::encodeName(m_caminhoIndice).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC,
                            0600);
        if (m_fdIndice < 0)
            falhaArquivo(QStringLiteral("criar"), m_caminhoIndice);
        const off_t tamanho = static_cast<off_t>(qtd * sizeof(Slot));
        if (::ftruncate(m_fdIndice, tamanho) != 0)
            falhaArquivo(QStringLiteral("gravar"), m_caminhoIndice);
        void *p = ::mmap(nullptr, static_cast<size_t>(tamanho), PROT_READ | PROT_WRITE, MAP_SHARED, m_fdIndice, 0);
        if (p == MAP_FAILED)
            falhaArquivo(QStringLiteral("abrir"), m_caminhoIndice);
        m_slots = static_cast<Slot *>(p);
        m_qtdSlots = qtd;
        m_mascara = qtd - 1;
    }

    void fechaIndice()
    {
        if (m_slots)
            ::munmap(m_slots, m_qtdSlots * sizeof(Slot));
        if (m_fdIndice >= 0)
            ::close(m_fdIndice);
        m_slots = nullptr;
        m_fdIndice = -1;
    }

    void colocaNoIndice(quint32 hash, quint32 item)
    {
        quint64 s = hash & m_mascara;
        while (m_slots[s].hash != 0)
            s = (s + 1) & m_mascara;
        m_slots[s] = Slot{hash, item};
    }

    // Twice the slots: the index is built again from the item headers, which carry the hashes;
    // the items themselves never move.
    void cresce()
    {
        const quint64 novos = m_qtdSlots * 2;
        fechaIndice();
        criaIndice(novos);
        constexpr qint64 kLote = 4096;
        std::vector<Cabecalho> lote(kLote);
        for (qint64 inicio = 0; inicio < m_count; inicio += kLote) {
            const qint64 n = std::min(kLote, m_count - inicio);
            le(m_fdItens, m_caminhoItens, lote.data(), n * static_cast<qint64>(sizeof(Cabecalho)),
               inicio * static_cast<qint64>(sizeof(Cabecalho)));
            for (qint64 i = 0; i < n; ++i)
                colocaNoIndice(lote[i].hash, static_cast<quint32>(inicio + i));
        }
    }

    QString m_caminhoIndice;
    QString m_caminhoItens;
    QString m_caminhoTextos;
    int m_fdIndice = -1;
    int m_fdItens = -1;
    int m_fdTextos = -1;
    Slot *m_slots = nullptr;
    quint64 m_qtdSlots = 0;
    quint64 m_mascara = 0;
    qint64 m_count = 0;
    qint64 m_tamTextos = 0;
    mutable Cache m_cache;
};

} // namespace internal

// --- TAbstractTabelaVirtual --------------------------------------------------------------------

TAbstractTabelaVirtual::TAbstractTabelaVirtual(const QString &pNome, bool pMemoria, TTipoValor pTipoValor,
                                               std::shared_ptr<TPastaTabelasVirtuais> pPasta)
    : m_nome(pNome), m_memoria(pMemoria), m_tipo(pTipoValor), m_pasta(std::move(pPasta))
{
}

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

internal::ArquivoTabela &TAbstractTabelaVirtual::arquivo()
{
    if (!m_arquivo) {
        if (!m_pasta)
            m_pasta = std::make_shared<TPastaTabelasVirtuais>();
        m_arquivo = std::make_unique<internal::ArquivoTabela>(m_pasta->novoArquivo(m_nome), m_tipo == tvExtended);
    }
    return *m_arquivo;
}

void TAbstractTabelaVirtual::addS(const QString &pChave, const QString &pValor)
{
    exigeTipo(tvString);
    const auto it = m_indice.constFind(pChave);
    if (it != m_indice.constEnd()) {
        m_entradas[it.value()].valorS = pValor;
        return;
    }
    if (m_arquivo) {
        const qint64 item = m_arquivo->localiza(pChave);
        if (item >= 0) {
            m_arquivo->gravaS(item, pValor);
            return;
        }
    }
    if (usaArquivo()) {
        arquivo().insere(pChave, pValor, 0);
    } else {
        m_indice.insert(pChave, static_cast<qsizetype>(m_entradas.size()));
        m_entradas.push_back(Entrada{pChave, pValor, 0});
    }
    ++m_count;
}

void TAbstractTabelaVirtual::addN(const QString &pChave, long double pValor)
{
    exigeTipo(tvExtended);
    const auto it = m_indice.constFind(pChave);
    if (it != m_indice.constEnd()) {
        m_entradas[it.value()].valorN += pValor;
        return;
    }
    if (m_arquivo) {
        const qint64 item = m_arquivo->localiza(pChave);
        if (item >= 0) {
            m_arquivo->gravaN(item, m_arquivo->valorN(item) + pValor);
            return;
        }
    }
    if (usaArquivo()) {
        arquivo().insere(pChave, QString(), pValor);
    } else {
        m_indice.insert(pChave, static_cast<qsizetype>(m_entradas.size()));
        m_entradas.push_back(Entrada{pChave, QString(), pValor});
    }
    ++m_count;
}

bool TAbstractTabelaVirtual::localizarS(const QString &pChave, QString &pValor)
{
    exigeTipo(tvString);
    const auto it = m_indice.constFind(pChave);
    if (it != m_indice.constEnd()) {
        pValor = m_entradas[it.value()].valorS;
        return true;
    }
    if (m_arquivo) {
        const qint64 item = m_arquivo->localiza(pChave);
        if (item >= 0) {
            pValor = m_arquivo->valorS(item);
            return true;
        }
    }
    pValor.clear();
    return false;
}

bool TAbstractTabelaVirtual::localizarN(const QString &pChave, long double &pValor)
{
    exigeTipo(tvExtended);
    const auto it = m_indice.constFind(pChave);
    if (it != m_indice.constEnd()) {
        pValor = m_entradas[it.value()].valorN;
        return true;
    }
    if (m_arquivo) {
        const qint64 item = m_arquivo->localiza(pChave);
        if (item >= 0) {
            pValor = m_arquivo->valorN(item);
            return true;
        }
    }
    pValor = -1;
    return false;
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

void TAbstractTabelaVirtual::clear()
{
    m_entradas.clear();
    m_indice.clear();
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
    struct Sai
    {
        int &n;
        ~Sai() { --n; }
    } sai{m_iteracoes};
    // Positions are read again at every step: a callback may add keys.
    bool pare = false;
    for (size_t i = 0; i < m_entradas.size() && !pare; ++i) {
        const Entrada e = m_entradas[i];
        visita(e.chave, e.valorS, e.valorN, pare);
    }
    for (qint64 i = 0; m_arquivo && i < m_arquivo->count() && !pare; ++i) {
        QString chave, valorS;
        long double valorN = 0;
        m_arquivo->item(i, chave, valorS, valorN);
        visita(chave, valorS, valorN, pare);
    }
}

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
        const qint64 pid = partes.size() >= 3 ? partes[1].toLongLong(&ok) : 0;
        // Only the folders of processes that no longer run: live tables of this or another
        // program instance keep their files.
        if (!ok || pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        QDir(raiz.filePath(nome)).removeRecursively();
    }
}

} // namespace tavir
