#include "webservices/registro_mensagens.h"

#include "platform/paths/app_paths.h"

#include <QDateTime>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cstdio>

namespace tavir {

namespace {

Q_LOGGING_CATEGORY(lcRegistro, TAVIR_LOG_CATEGORY)

const QString kInicioChamada = QStringLiteral("==== ");

// An element and its contents, written plainly or escaped inside another text.
QString mascaraElementos(const QString &texto, const QString &nome, bool pTamanho)
{
    // Groups: 1 the opening tag, 2 the name, 3 the contents, 4 the closing tag.
    const QString padrao =
        QStringLiteral("((?:<|&lt;)((?:[\\w.-]+:)?[\\w.-]*%1[\\w.-]*)(?:\\s[^<>]*?)?(?:>|&gt;))(.*?)((?:<|&lt;)/\\2(?:>|&gt;))").arg(nome);
    const QRegularExpression er(padrao, QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString saida;
    qsizetype de = 0;
    for (auto it = er.globalMatch(texto); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        saida += QStringView(texto).mid(de, m.capturedStart(3) - de);
        saida += pTamanho ? QStringLiteral("[%1 caracteres]").arg(m.capturedLength(3)) : QStringLiteral("****");
        de = m.capturedEnd(3);
    }
    saida += QStringView(texto).mid(de);
    return saida;
}

} // namespace

QString arquivoRegistroMensagens()
{
    return AppPaths::userDataDir() + QStringLiteral("/webservices.log");
}

QString mascaraMensagem(const QString &pTexto)
{
    QString t = mascaraElementos(pTexto, QStringLiteral("senha"), false);
    t = mascaraElementos(t, QStringLiteral("password"), false);
    return mascaraElementos(t, QStringLiteral("arquivoBase64"), true);
}

void registraChamadaWebService(const QString &pOperacao, const QString &pUF, const QString &pUrl,
                               const QString &pCabecalho, const QString &pMensagem, const QString &pResposta)
{
    const QString arquivo = arquivoRegistroMensagens();
    QDir().mkpath(QFileInfo(arquivo).absolutePath());

    // The calls kept so far, each starting at a line "==== ".
    QStringList chamadas;
    QFile antigo(arquivo);
    if (antigo.open(QIODevice::ReadOnly)) {
        const QString anterior = QString::fromUtf8(antigo.readAll());
        antigo.close();
        qsizetype de = anterior.startsWith(kInicioChamada) ? 0 : anterior.indexOf(QLatin1Char('\n') + kInicioChamada);
        while (de >= 0 && de < anterior.size()) {
            if (anterior.at(de) == QLatin1Char('\n'))
                ++de;
            const qsizetype ate = anterior.indexOf(QLatin1Char('\n') + kInicioChamada, de);
            chamadas.append(anterior.mid(de, ate < 0 ? -1 : ate + 1 - de));
            de = ate;
        }
    }
    // A logged line that looks like the start of a call is shifted by a blank.
    const auto texto = [](const QString &t) {
        QString m = mascaraMensagem(t);
        m.replace(QLatin1Char('\n') + kInicioChamada, QStringLiteral("\n ") + kInicioChamada);
        return m.startsWith(kInicioChamada) ? QLatin1Char(' ') + m : m;
    };
    while (chamadas.size() >= kChamadasRegistradas)
        chamadas.removeFirst();
    chamadas.append(kInicioChamada + QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + pOperacao +
                    QStringLiteral(" UF=") + pUF + QLatin1Char('\n') + QStringLiteral("Endereço: ") + pUrl + QLatin1Char('\n') +
                    QStringLiteral("Cabeçalho:\n") + texto(pCabecalho) + QLatin1Char('\n') +
                    QStringLiteral("Mensagem:\n") + texto(pMensagem) + QLatin1Char('\n') +
                    QStringLiteral("Resposta:\n") + texto(pResposta) + QLatin1Char('\n'));

    // Written whole beside the log, owner only from its creation, then put in its place.
    const QString novo = arquivo + QStringLiteral(".novo");
    QFile::remove(novo);
    QFile saida(novo);
    if (!saida.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qCWarning(lcRegistro) << "Registro de mensagens não gravado:" << saida.errorString();
        return;
    }
    const QByteArray bytes = chamadas.join(QString()).toUtf8();
    const bool gravou = saida.write(bytes) == bytes.size() && saida.flush();
    saida.close();
    if (!gravou || std::rename(QFile::encodeName(novo).constData(), QFile::encodeName(arquivo).constData()) != 0) {
        qCWarning(lcRegistro) << "Registro de mensagens não gravado:" << arquivo;
        QFile::remove(novo);
    }
}

} // namespace tavir
