// A media library for the RUX tests: GerarMidiaRuxEx writes the media as a zip enciphered under
// the software key holding the capsule as "<name>.tavir". TAVIR_MIDIA_RUX_REGISTRO names a file
// each call's sixteen arguments are appended to; TAVIR_MIDIA_RUX_FALHA "sempre" fails every call
// and "regerar" only the builds from an unpacked capsule (the rebuild after the delivery).

#include "platform/text/win1252.h"
#include "platform/zip/zip_archive.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

extern "C" __attribute__((visibility("default"))) int
GerarMidiaRuxEx(const char *pEntrada, const char *pSaida, const char *p3, const char *p4, const char *p5, const char *p6,
                const char *pSenha, const char *p8, const char *p9, const char *p10, const char *p11, const char *pUF,
                const char *p13, const char *pChave, char *pMensagem, int pTamanho)
{
    using tavir::text::fromWin1252;
    const char *const args[] = {pEntrada, pSaida, p3, p4, p5, p6, pSenha, p8, p9, p10, p11, pUF, p13, pChave};
    const QByteArray registro = qgetenv("TAVIR_MIDIA_RUX_REGISTRO");
    if (!registro.isEmpty()) {
        QFile f(QString::fromLocal8Bit(registro));
        if (f.open(QIODevice::Append)) {
            for (const char *a : args)
                f.write(QByteArray(a) + '\n');
            f.write(QByteArray::number(pTamanho) + "\n--\n");
        }
    }
    const auto falha = [pMensagem, pTamanho](const char *texto) {
        std::strncpy(pMensagem, texto, std::size_t(pTamanho));
        pMensagem[pTamanho] = '\0';
        return 1;
    };
    QString entrada = fromWin1252(pEntrada);
    if (!entrada.endsWith(QLatin1String(",zip,1;")))
        return falha("Lista de entrada inválida.");
    entrada.chop(7);
    const QByteArray modo = qgetenv("TAVIR_MIDIA_RUX_FALHA");
    if (modo == "sempre" || (modo == "regerar" && entrada.contains(QLatin1String("/CapRUX_"))))
        return falha("Falha simulada da biblioteca.");
    try {
        tavir::zip::ZipWriter w(fromWin1252(pSaida));
        w.setPassword(fromWin1252(pChave));
        w.addFile(entrada, QFileInfo(entrada).completeBaseName() + QStringLiteral(".tavir"));
        w.close();
    } catch (const std::exception &e) {
        return falha(e.what());
    }
    return 0;
}
