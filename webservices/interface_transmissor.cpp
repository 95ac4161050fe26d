/*
 * Carries web service messages to a shared library and brings back the reply, using the service
 * coordinates of the state asked for and one proxy. Each operation method hands its name to
 * chamada, which runs chamadaDaBiblioteca on a worker and then logs the exchange. The operation
 * name selects the export, the title shown while waiting and the log entry. The states, the proxy
 * and PathDLL are shared by all operations and have to be filled before the first one is called.
 */
#include "webservices/interface_transmissor.h"

#include "platform/errors/errors.h"
#include "platform/outside/acompanhamento_exportado.h"
#include "platform/outside/shared_library.h"
#include "platform/paths/app_paths.h"
#include "util/trabalho_segundo_plano.h"
#include "webservices/registro_mensagens.h"

namespace tavir {

namespace {

// Thirteen zero-terminated UTF-16 texts in, one out (char16_t: wchar_t has 32 bits here).
using ExportTransmissor = const char16_t *(*)(const char16_t *, const char16_t *, const char16_t *, const char16_t *,
                                               const char16_t *, const char16_t *, const char16_t *, const char16_t *,
                                               const char16_t *, const char16_t *, const char16_t *, const char16_t *,
                                               const char16_t *);

// Returns a view into s, not a copy: the string must stay alive and unmodified until the library
// returns. A null QString still yields a valid pointer to an empty text.
const char16_t *u16(const QString &s)
{
    return reinterpret_cast<const char16_t *>(s.utf16());
}

void apaga(QString &s)
{
    s.fill(QLatin1Char('\0'));
    s.clear();
}

} // namespace

// Goes through the assignment, which clones the items; copying m_itens itself would leave both
// collections pointing at the same TConfigUF objects.
TConfigUFs::TConfigUFs(const TConfigUFs &pOutra)
{
    *this = pOutra;
}

TConfigUFs &TConfigUFs::operator=(const TConfigUFs &pOutra)
{
    // Without this test, assigning a collection to itself would clear the very items about to be
    // copied.
    if (this == &pOutra)
        return *this;
    // The old items are dropped here, so references and pointers obtained earlier from this
    // collection must not be used after an assignment.
    m_itens.clear();
    for (const auto &item : pOutra.m_itens)
        m_itens.append(std::make_shared<TConfigUF>(*item));
    return *this;
}

// Duplicates are not checked: a second item with the same UF is stored, but getByUf keeps finding
// the first. The returned reference survives later additions, because the list holds pointers and
// the item itself does not move when the list grows.
TConfigUF &TConfigUFs::addConfigUF(const QString &pUF, const QString &pWsdl, const QString &pUrl, const QString &pSvc,
                                   const QString &pPrt, const QString &pNsFault, const QString &pNsException,
                                   const QString &pSpAction)
{
    // The braces fill TConfigUF in its declaration order. All eight fields are texts, so a swapped
    // pair, or a field moved in the class, would still compile and send the wrong coordinate.
    auto item = std::make_shared<TConfigUF>(TConfigUF{pUF, pWsdl, pUrl, pSvc, pPrt, pNsFault, pNsException, pSpAction});
    m_itens.append(item);
    return *item;
}

// The pointer refers to the stored item and stays owned by the collection; it must not be kept
// past an assignment to it.
const TConfigUF *TConfigUFs::getByUf(const QString &pUF) const
{
    for (const auto &item : m_itens)
        if (item->UF == pUF)
            return item.get();
    return nullptr;
}

// Valid indexes run from 0 to Count() - 1: with three items, 2 is accepted while 3 and -1 raise
// ERangeError.
TConfigUF &TConfigUFs::getItem(int Index)
{
    if (Index < 0 || Index >= m_itens.size())
        throw ERangeError(QStringLiteral("Índice da lista fora dos limites (%1)").arg(Index));
    return *m_itens.at(Index);
}

// The bounds check comes from getItem. The item's contents are overwritten in place, so references
// already held to it see the new values.
void TConfigUFs::setItem(int Index, const TConfigUF &pItem)
{
    getItem(Index) = pItem;
}

TConfigProxy::~TConfigProxy()
{
    apaga(Senha);
}

// Only tells the path. A new object has an empty PathDLL, so whoever creates it must assign one
// before calling an operation.
QString TInterfaceTransmissor::caminhoBiblioteca()
{
    return AppPaths::readPath(QStringLiteral("libKestrelWS.so"));
}

namespace {

// Called by the library during the transfer, with the pointer that ligaAcompanhamento registered
// as pContexto. The result 1 reports that the work was cancelled, 0 that it goes on.
int acompanhaTransferencia(void *pContexto, long long pEnviados, long long pTotalEnvio, long long pRecebidos, long long pTotalRecebido)
{
    auto *a = static_cast<TAcompanhamento *>(pContexto);
    // The upload while it goes, then the download.
    if (pTotalEnvio > 0 && (pEnviados < pTotalEnvio || pTotalRecebido <= 0))
        a->progresso(pEnviados, pTotalEnvio);
    else
        a->progresso(pRecebidos, pTotalRecebido);
    return a->cancelado() ? 1 : 0;
}

QString tituloOperacao(const QString &pOperacao)
{
    if (pOperacao == QLatin1String("transmitirDocumento"))
        return QStringLiteral("Transmitindo o arquivo...");
    if (pOperacao == QLatin1String("autorizarTransmissaoDocumento"))
        return QStringLiteral("Solicitando autorização de transmissão...");
    if (pOperacao == QLatin1String("consultarDadosCadastrais"))
        return QStringLiteral("Baixando os dados cadastrais...");
    if (pOperacao == QLatin1String("obterVersoesTAVIR"))
        return QStringLiteral("Verificando atualização de versão...");
    // Operations without a title of their own, such as identificar and obterPerfil, end up here,
    // so a new operation works without an entry above.
    return QStringLiteral("Comunicando com o servidor...");
}

} // namespace

void ligaAcompanhamento(SharedLibrary &pBiblioteca)
{
    // With no background work current there is nobody to report to, and the library is left to run
    // without progress.
    TAcompanhamento *a = TAcompanhamento::atual();
    if (!a)
        return;
    // The export is optional: a library lacking it is still called, only without progress or
    // Cancel.
    if (const auto liga = reinterpret_cast<TExportAcompanhamento>(pBiblioteca.symbol("_acompanhamento")))
        liga(&acompanhaTransferencia, a);
}

QString TInterfaceTransmissor::chamada(const QString &pOperacao, const QString &pUF, const QString &pCabecalho,
                                       const QString &pMensagem)
{
    // The call waits on the network: it runs on a worker thread, the window turning meanwhile.
    // The message log (a file, a capsule's size) is written there too.
    QString copia;
    // The lambda uses the arguments and copia by reference, so the work has to be over when
    // executaEmSegundoPlano returns.
    executaEmSegundoPlano(tituloOperacao(pOperacao), [&](TAcompanhamento &) {
        QString url;
        copia = chamadaDaBiblioteca(pOperacao, pUF, pCabecalho, pMensagem, url);
        // Reached only when the library call returned. If chamadaDaBiblioteca raises, for instance
        // because the state is unknown, nothing is logged.
        registraChamadaWebService(pOperacao, pUF, url, pCabecalho, pMensagem, copia);
    });
    return copia;
}

QString TInterfaceTransmissor::chamadaDaBiblioteca(const QString &pOperacao, const QString &pUF, const QString &pCabecalho,
                                                   const QString &pMensagem, QString &pUrl) const
{
    SharedLibrary biblioteca;
    if (!biblioteca.load(PathDLL))
        throw TavirError(QStringLiteral("Não foi possivel carregar a biblioteca: ") + PathDLL, biblioteca.error());
    const QString porta = m_configProxy.Porta < 1 ? QString() : QString::number(m_configProxy.Porta);
    // "transmitirDocumento" becomes "_transmitirDocumento", so the operation names used below must
    // match the library's exports letter for letter.
    const QByteArray nomeExport = '_' + pOperacao.toLatin1();
    const auto funcao = reinterpret_cast<ExportTransmissor>(biblioteca.symbol(nomeExport.constData()));
    if (!funcao)
        throw TavirError(QStringLiteral("A biblioteca %1 não oferece a operação %2.").arg(PathDLL, pOperacao));
    const TConfigUF *uf = m_configUFs.getByUf(pUF);
    if (!uf)
        throw TavirError(QStringLiteral("Configuração para UF não localizada: ") + pUF);

    // Set only after the library, the export and the state have been found, and before the call;
    // the caller needs it for the log.
    pUrl = uf->Url;
    ligaAcompanhamento(biblioteca);
    // All thirteen parameters have the same type, so the compiler cannot notice a wrong order:
    // seven state coordinates, four proxy values, then header and message.
    const char16_t *resposta = funcao(u16(uf->Wsdl), u16(uf->Url), u16(uf->Svc), u16(uf->Prt), u16(uf->NsFault),
                                      u16(uf->NsException), u16(uf->SpAction), u16(m_configProxy.Servidor), u16(porta),
                                      u16(m_configProxy.Usuario), u16(m_configProxy.Senha), u16(pCabecalho), u16(pMensagem));
    // The reply belongs to the library: copied before it is released.
    const QString copia = resposta ? QString::fromUtf16(resposta) : QString();
    biblioteca.unload();
    return copia;
}

QString TInterfaceTransmissor::autorizarTransmissaoDocumento(const QString &pUF, const QString &pCabecalho, const QString &pMensagem)
{
    return chamada(QStringLiteral("autorizarTransmissaoDocumento"), pUF, pCabecalho, pMensagem);
}

QString TInterfaceTransmissor::transmitirDocumento(const QString &pUF, const QString &pCabecalho, const QString &pMensagem)
{
    return chamada(QStringLiteral("transmitirDocumento"), pUF, pCabecalho, pMensagem);
}

QString TInterfaceTransmissor::consultarDadosCadastrais(const QString &pUF, const QString &pCabecalho, const QString &pMensagem)
{
    return chamada(QStringLiteral("consultarDadosCadastrais"), pUF, pCabecalho, pMensagem);
}

// The null strings reach the library as empty texts, not as null pointers, and are logged as empty
// too.
QString TInterfaceTransmissor::obterVersoesTAVIR(const QString &pUF)
{
    return chamada(QStringLiteral("obterVersoesTAVIR"), pUF, QString(), QString());
}

QString TInterfaceTransmissor::identificar(const QString &pUF, const QString &pCabecalho, const QString &pMensagem)
{
    return chamada(QStringLiteral("identificar"), pUF, pCabecalho, pMensagem);
}

QString TInterfaceTransmissor::obterPerfil(const QString &pUF, const QString &pCabecalho, const QString &pMensagem)
{
    return chamada(QStringLiteral("obterPerfil"), pUF, pCabecalho, pMensagem);
}

QString TInterfaceTransmissor::confirmarRecepcaoDocumento(const QString &pUF, const QString &pCabecalho, const QString &pMensagem)
{
    return chamada(QStringLiteral("confirmarRecepcaoDocumento"), pUF, pCabecalho, pMensagem);
}

} // namespace tavir
