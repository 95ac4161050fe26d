/*
 * Passes GNRE messages to a shared library and returns its reply as text. Each public operation
 * picks an export name and goes through chamada, which runs the library call on a worker and
 * afterwards turns the library's own failure reply into a TavirError. The object holds only the
 * library path, the environment and the proxy settings, and these are read during the call, so
 * they must be set before it.
 */
#include "webservices/gnre/transmissor_gnre.h"

#include "platform/errors/errors.h"
#include "platform/outside/shared_library.h"
#include "platform/paths/app_paths.h"
#include "util/trabalho_segundo_plano.h"
#include "webservices/interface_transmissor.h"

#include <QXmlStreamReader>

namespace tavir {

namespace {

using ExportGNRE = const char16_t *(*)(const char16_t *, const char16_t *, const char16_t *, const char16_t *,
                                        const char16_t *, const char16_t *, const char16_t *);

// The pointer stays valid only while s lives and is unchanged, so callers pass strings that
// outlast the library call. An empty QString gives a pointer to a lone terminator, not null.
const char16_t *u16Gnre(const QString &s)
{
    return reinterpret_cast<const char16_t *>(s.utf16());
}

// The library's failure reply, <corpo><retorno><cod>99x</cod><msg>...</msg></retorno></corpo>:
// its message, or nothing for any other reply.
bool falhaDaBiblioteca(const QString &pResposta, QString &pMensagem)
{
    QXmlStreamReader r(pResposta);
    if (!r.readNextStartElement() || r.name() != QLatin1String("corpo"))
        return false;
    if (!r.readNextStartElement() || r.name() != QLatin1String("retorno"))
        return false;
    // Text read before a parse error is kept, so a reply cut off after a complete cod still counts
    // as a failure.
    QString cod, msg;
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("cod"))
            cod = r.readElementText();
        else if (r.name() == QLatin1String("msg"))
            msg = r.readElementText();
        else
            r.skipCurrentElement();
    }
    // Any non-empty cod marks a failure, whatever its value; an empty reply has already returned
    // false above. With cod 991 and no msg, the text built below ends in "(código 991).".
    if (cod.isEmpty())
        return false;
    pMensagem = msg.isEmpty() ? QStringLiteral("Falha na comunicação com o serviço GNRE (código %1).").arg(cod) : msg;
    return true;
}

} // namespace

TTransmissorGNRE::TTransmissorGNRE() : pathDLL(caminhoBiblioteca()) {}

QString TTransmissorGNRE::caminhoBiblioteca()
{
    return AppPaths::readPath(QStringLiteral("libKestrelGNRE.so"));
}

QString TTransmissorGNRE::processar(const QString &pVersaoDados, const QString &pDadosMsg)
{
    return chamada("_processar", pVersaoDados, pDadosMsg);
}

QString TTransmissorGNRE::consultar(const QString &pVersaoDados, const QString &pDadosMsg)
{
    return chamada("_consultar", pVersaoDados, pDadosMsg);
}

QString TTransmissorGNRE::chamada(const char *pExport, const QString &pVersaoDados, const QString &pDadosMsg)
{
    // The call waits on the network: it runs on a worker thread, the window turning meanwhile.
    QString copia;
    // The lambda writes copia and reads the arguments by reference, so this relies on the work
    // being finished when executaEmSegundoPlano returns.
    executaEmSegundoPlano(qstrcmp(pExport, "_processar") == 0 ? QStringLiteral("Enviando o lote da GNRE...")
                                                              : QStringLiteral("Consultando o lote da GNRE..."),
                          [&](TAcompanhamento &) { copia = chamadaDaBiblioteca(pExport, pVersaoDados, pDadosMsg); });
    QString falha;
    if (falhaDaBiblioteca(copia, falha))
        throw TavirError(falha);
    return copia;
}

QString TTransmissorGNRE::chamadaDaBiblioteca(const char *pExport, const QString &pVersaoDados, const QString &pDadosMsg) const
{
    SharedLibrary biblioteca;
    if (!biblioteca.load(pathDLL))
        throw TavirError(QStringLiteral("Não foi possivel carregar a biblioteca: ") + pathDLL, biblioteca.error());
    const auto funcao = reinterpret_cast<ExportGNRE>(biblioteca.symbol(pExport));
    // pExport + 1 skips the leading underscore, so "_consultar" is shown as "consultar"; every
    // export name given here must start with one.
    if (!funcao)
        throw TavirError(QStringLiteral("A biblioteca %1 não oferece a operação %2.").arg(pathDLL, QLatin1String(pExport + 1)));
    // A port below 1 means none and goes as empty text; 8080 goes as "8080".
    const QString porta = proxyPorta < 1 ? QString() : QString::number(proxyPorta);
    ligaAcompanhamento(biblioteca);
    const char16_t *resposta = funcao(u16Gnre(pVersaoDados), u16Gnre(pDadosMsg), u16Gnre(ambiente), u16Gnre(proxyHost),
                                      u16Gnre(porta), u16Gnre(proxyUsuario), u16Gnre(proxySenha));
    // The reply belongs to the library: copied before it is released.
    const QString copia = resposta ? QString::fromUtf16(resposta) : QString();
    biblioteca.unload();
    return copia;
}

} // namespace tavir
