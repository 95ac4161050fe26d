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

// Where the closing tag of the element opened before `de` starts ("<" or "&lt;", "/", the name,
// ">" or "&gt;", the name's case ignored), and its length; -1 when there is none.
qsizetype fechamento(const QString &texto, const QString &nome, qsizetype de, qsizetype &tamanho)
{
    const QString barraNome = QLatin1Char('/') + nome;
    for (qsizetype p = texto.indexOf(barraNome, de, Qt::CaseInsensitive); p >= 0;
         p = texto.indexOf(barraNome, p + 1, Qt::CaseInsensitive)) {
        const QStringView antes = QStringView(texto).left(p);
        const qsizetype inicio = antes.endsWith(QLatin1Char('<'))           ? p - 1
                                 : antes.endsWith(QLatin1String("&lt;")) ? p - 4
                                                                         : -1;
        if (inicio < de)
            continue;
        const QStringView depois = QStringView(texto).mid(p + barraNome.size());
        const qsizetype fim = depois.startsWith(QLatin1Char('>'))           ? 1
                              : depois.startsWith(QLatin1String("&gt;")) ? 4
                                                                         : 0;
        if (fim == 0)
            continue;
        tamanho = p + barraNome.size() + fim - inicio;
        return inicio;
    }
    return -1;
}

// An element and its contents, written plainly or escaped inside another text. Only the tags go
// through the expression: the contents (a whole capsule in Base64) are searched, never matched.
QString mascaraElementos(const QString &texto, const QString &nome, bool pTamanho)
{
    // Groups: 1 the element's name.
    const QRegularExpression abre(QStringLiteral("(?:<|&lt;)((?:[\\w.-]+:)?[\\w.-]*%1[\\w.-]*)(?:\\s[^<>]*?)?(?:>|&gt;)").arg(nome),
                                  QRegularExpression::CaseInsensitiveOption);
    QString saida;
    qsizetype de = 0;
    qsizetype busca = 0;
    for (;;) {
        const QRegularExpressionMatch m = abre.match(texto, busca);
        if (!m.hasMatch())
            break;
        qsizetype tamanho = 0;
        const qsizetype fim = fechamento(texto, m.captured(1), m.capturedEnd(0), tamanho);
        if (fim < 0) {
            busca = m.capturedStart(0) + 1;
            continue;
        }
        saida += QStringView(texto).mid(de, m.capturedEnd(0) - de);
        saida += pTamanho ? QStringLiteral("[%1 caracteres]").arg(fim - m.capturedEnd(0)) : QStringLiteral("****");
        de = fim;
        busca = fim + tamanho;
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
    // The file contents go first: what the other passes read is then small.
    QString t = mascaraElementos(pTexto, QStringLiteral("arquivoBase64"), true);
    t = mascaraElementos(t, QStringLiteral("senha"), false);
    return mascaraElementos(t, QStringLiteral("password"), false);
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
