/*
 * Ties the engine's raw interface to the rest of the platform code: failed statuses become
 * EDatabaseError, bytes become QString and back, and attachment or transaction pointers are handed
 * out only while they are not null. A call wrapped in guarded() ends in raise() when the engine
 * throws, and raise() decodes the engine's message through decodeEngineText() before it chooses
 * the wording shown to the user.
 */
#include "platform/firebird/fb_internal.h"

#include "platform/firebird/fb_error.h"
#include "platform/text/win1252.h"

#include <QStringDecoder>

#include <algorithm>
#include <vector>

namespace tavir::fb_internal {

Firebird::IUtil *util()
{
    static Firebird::IUtil *const u = FbEnvironment::master()->getUtilInterface();
    return u;
}

void encodeWin1252(const QString &s, QByteArray &out)
{
    const qsizetype n = s.size();
    out.resize(n);
    char *d = out.data();
    const QChar *c = s.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = c[i].unicode();
        // Windows-1252 and Latin-1 differ only from 0x80 to 0x9F. A character there or above 0xFF,
        // such as the euro sign U+20AC, sends the whole text through the table and drops what was
        // copied so far; "é" (U+00E9) is simply byte E9.
        if (u > 0xFF || (u >= 0x80 && u < 0xA0)) {
            out = text::toWin1252(s);
            return;
        }
        d[i] = char(u);
    }
}

Status::Status() : Firebird::ThrowStatusWrapper(FbEnvironment::master()->getStatus()) {}

Status::~Status()
{
    dispose();
}

void raise(const Firebird::IStatus *status, const QString &where)
{
    std::vector<long> codes;
    QByteArray text;
    int sistema = -1;
    if (status) {
        const intptr_t *v = const_cast<Firebird::IStatus *>(status)->getErrors();
        // Pairs of (kind, value); only the engine codes and the system's error number are kept,
        // texts come from formatStatus.
        while (v && *v != isc_arg_end) {
            const intptr_t kind = v[0];
            if (kind == isc_arg_gds)
                codes.push_back(static_cast<long>(v[1]));
            else if (kind == isc_arg_unix && sistema < 0)
                sistema = static_cast<int>(v[1]);
            // A counted string takes three slots (kind, length, pointer); stepping by two would
            // read its pointer as the next kind.
            v += (kind == isc_arg_cstring) ? 3 : 2;
        }
        char buffer[2048];
        util()->formatStatus(buffer, sizeof buffer, const_cast<Firebird::IStatus *>(status));
        text = QByteArray(buffer);
    }
    QString message = decodeEngineText(text).trimmed();
    if (message.isEmpty())
        message = QStringLiteral("Erro desconhecido da base de dados.");
    // The engine's reasons for a file it cannot use are English: the user reads them in
    // Portuguese, the engine's text stays with the error for the log.
    const auto tem = [&codes](long c) { return std::find(codes.begin(), codes.end(), c) != codes.end(); };
    // A system error number is enough by itself, even without isc_io_error among the codes. When
    // there is only the code, sistema is still -1: the reason is the generic one and the error
    // carries 0.
    if (tem(isc_io_error) || sistema >= 0) {
        const QString motivo = sistema >= 0 ? motivoSistema(sistema) : QStringLiteral("erro de leitura ou gravação");
        throw EDatabaseError(QStringLiteral("Não foi possível usar o arquivo da base de dados (%1).").arg(motivo),
                             where + QStringLiteral(": ") + message, std::move(codes), std::max(sistema, 0));
    }
    if (message.contains(QLatin1String("read-write access"), Qt::CaseInsensitive))
        throw EDatabaseError(QStringLiteral("A base de dados não pode ser gravada (permissão negada)."),
                             where + QStringLiteral(": ") + message, std::move(codes));
    throw EDatabaseError(message, where, std::move(codes));
}

QString decodeText(const char *data, qsizetype size, unsigned charSet)
{
    switch (charSet) {
    case kCharSetUnicodeFss:
    case kCharSetUtf8:
        return QString::fromUtf8(data, size);
    // Latin-1 maps each byte to the character of the same number, so binary content keeps every
    // byte.
    case kCharSetOctets:
        return QString::fromLatin1(data, size);
    // Any other set, NONE included, is read as Windows-1252.
    default:
        return text::fromWin1252(QByteArrayView(data, size));
    }
}

QString decodeEngineText(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // input, so truncated UTF-8 also falls back to Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return text::fromWin1252(bytes);
}

} // namespace tavir::fb_internal

namespace tavir::fb_internal {

Firebird::IAttachment *requireAttachment(const Session &session)
{
    if (!session.att)
        throw EDatabaseError(QStringLiteral("A conexão com a base de dados não está aberta."),
                             QStringLiteral("requireAttachment"));
    return session.att;
}

Firebird::ITransaction *requireTransaction(const TransactionState &state)
{
    if (!state.tra)
        throw EDatabaseError(QStringLiteral("A transação já foi encerrada."), QStringLiteral("requireTransaction"));
    return state.tra;
}

} // namespace tavir::fb_internal
