// A stand-in of the tax authority's RUX program for the tests: "RUX -R <media>" opens the media
// with the software key, writes "ResultadoRUX.txt" beside itself and, on success, a delivery
// receipt, as the scenario file "cenario.txt" beside it says. Every call is appended to
// "chamadas.txt" (the arguments, one per line, then a line "--"). Ships in no program.
//
// Scenario keys ("chave=valor" lines; Windows-1252 output):
//   chave      the software key the media is enciphered with
//   modo       sucesso (the default), falha, sem_resultado, sem_data, sem_recibo
//   espera     milliseconds spent sending before the result is written (a slow line)
//   primeira   the first line of the result on success ("OK" unless set)
//   erro       a line of the failure's explanation (repeatable)
//   protocolo, data, hora   the receipt's values

#include "platform/text/win1252.h"
#include "platform/zip/zip_archive.h"

#include <QThread>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMultiMap>

#include <cstdio>

namespace {

void grava(const QString &arquivo, const QString &texto)
{
    QFile f(arquivo);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(tavir::text::toWin1252(texto));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString pasta = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    const QStringList args = QCoreApplication::arguments().mid(1);
    {
        QFile chamadas(pasta + QStringLiteral("/chamadas.txt"));
        if (chamadas.open(QIODevice::Append))
            chamadas.write((args.join(QLatin1Char('\n')) + QStringLiteral("\n--\n")).toUtf8());
    }
    QMultiMap<QString, QString> c;
    {
        QFile f(pasta + QStringLiteral("/cenario.txt"));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &linha : f.readAll().split('\n')) {
                const qsizetype igual = linha.indexOf('=');
                if (igual > 0)
                    c.insert(QString::fromUtf8(linha.left(igual).trimmed()), QString::fromUtf8(linha.mid(igual + 1)).trimmed());
            }
    }
    const QString resultado = pasta + QStringLiteral("/ResultadoRUX.txt");
    const QString modo = c.value(QStringLiteral("modo"), QStringLiteral("sucesso"));
    if (args.size() != 2 || args.at(0) != QLatin1String("-R")) {
        grava(resultado, QStringLiteral("ERRO\r\nUso: RUX -R <mídia>\r\n"));
        return 1;
    }
    // The media must open with the key and hold a capsule.
    try {
        tavir::zip::ZipReader midia(args.at(1));
        midia.setPassword(c.value(QStringLiteral("chave")));
        bool capsula = false;
        for (const QString &nome : midia.entryNames())
            if (nome.endsWith(QLatin1String(".tavir"), Qt::CaseInsensitive) && !midia.readEntry(nome).isEmpty())
                capsula = true;
        if (!capsula)
            throw std::runtime_error("sem cápsula");
    } catch (const std::exception &) {
        grava(resultado, QStringLiteral("ERRO\r\nMídia RUX ilegível.\r\n"));
        return 1;
    }
    if (const int espera = c.value(QStringLiteral("espera")).toInt(); espera > 0)
        QThread::msleep(static_cast<unsigned long>(espera));
    if (modo == QLatin1String("sem_resultado"))
        return 0;
    if (modo == QLatin1String("falha")) {
        QString texto = QStringLiteral("ERRO\r\n");
        const QStringList erros = c.values(QStringLiteral("erro"));
        for (auto it = erros.crbegin(); it != erros.crend(); ++it)
            texto += *it + QStringLiteral("\r\n");
        grava(resultado, texto);
        return 0;
    }
    const QString recibo = pasta + QStringLiteral("/Comprovante.txt");
    if (modo != QLatin1String("sem_recibo")) {
        QString texto = QStringLiteral("COMPROVANTE DE ENTREGA\r\nProtocolo RUX: ") +
                        c.value(QStringLiteral("protocolo"), QStringLiteral("RUX202404000123")) + QStringLiteral(" (guarde)\r\n");
        if (modo != QLatin1String("sem_data"))
            texto += QStringLiteral("Data: ") + c.value(QStringLiteral("data"), QStringLiteral("05/04/2024")) + QStringLiteral("\r\n");
        texto += QStringLiteral("Hora: ") + c.value(QStringLiteral("hora"), QStringLiteral("08:09:10")) + QStringLiteral("\r\n");
        texto += QStringLiteral("Criação: 05/04/2024\r\nData: 01/01/1999\r\n");
        grava(recibo, texto);
    }
    grava(resultado, c.value(QStringLiteral("primeira"), QStringLiteral("OK")) + QStringLiteral("\r\n") + recibo + QStringLiteral("\r\n"));
    return 0;
}
