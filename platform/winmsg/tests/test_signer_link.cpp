/*
 * Both ends of the link run in this one process: a LinkServer whose signals come while the event
 * loop turns, and a LinkClient whose calls need no loop. A typical case opens the server, names
 * the process to be heard, connects the client by the token, sends, and then turns the loop until
 * a signal has changed a local variable. Two cases put something else at one end, a bare
 * QLocalSocket or a forked child running as another user, to see what the link refuses.
 */
#include "platform/winmsg/signer_link.h"

#include "tools/testsupport/print_qt.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <QFile>

#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using tavir::winmsg::LinkClient;
using tavir::winmsg::linkPath;
using tavir::winmsg::LinkServer;

namespace {

//! Turns the event loop until the condition holds (or a generous limit passes).
template <typename F> bool pumpUntil(F condition)
{
    QElapsedTimer t;
    t.start();
    // processEvents returns as soon as nothing is pending, so this polls rather than sleeps. The
    // condition is asked once more after the loop, so a change made by the last round still
    // counts.
    while (!condition() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

TEST(SignerLink, TheStartedProcessIsHeard)
{
    LinkServer server;
    const QString token = server.open();
    EXPECT_EQ(token.size(), 32);
    server.acceptOnly(QCoreApplication::applicationPid());
    int beats = 0;
    QStringList answers;
    bool lost = false;
    QObject::connect(&server, &LinkServer::heartbeat, [&] { ++beats; });
    QObject::connect(&server, &LinkServer::answer, [&](const QString &text) { answers << text; });
    QObject::connect(&server, &LinkServer::peerLost, [&] { lost = true; });

    LinkClient client;
    ASSERT_TRUE(client.connectTo(token));
    // The loop has not turned yet, so these frames wait in the socket and the server has to split
    // them out of one run of bytes.
    ASSERT_TRUE(client.sendHeartbeat());
    ASSERT_TRUE(client.sendHeartbeat());
    ASSERT_TRUE(client.sendAnswer(QStringLiteral("TRUE\r\nAssinatura concluída; ação ok\r\nMIIB")));
    ASSERT_TRUE(pumpUntil([&] { return !answers.isEmpty(); }));
    // The socket keeps the order of the frames, so once the answer is in, both heartbeats sent
    // before it have been counted.
    EXPECT_EQ(beats, 2);
    EXPECT_EQ(answers, QStringList{QStringLiteral("TRUE\r\nAssinatura concluída; ação ok\r\nMIIB")});
    client.close();
    EXPECT_TRUE(pumpUntil([&] { return lost; }));
    EXPECT_EQ(server.refusedCount(), 0);
}

TEST(SignerLink, AnyOtherProcessIsClosedUnread)
{
    LinkServer server;
    const QString token = server.open();
    // The client runs in this same process, so its process number can't be the one named here and
    // the server must turn it away.
    server.acceptOnly(QCoreApplication::applicationPid() + 1);
    int heard = 0;
    QObject::connect(&server, &LinkServer::heartbeat, [&] { ++heard; });
    QObject::connect(&server, &LinkServer::answer, [&] { ++heard; });
    LinkClient client;
    ASSERT_TRUE(client.connectTo(token));
    client.sendHeartbeat();
    client.sendAnswer(QStringLiteral("TRUE\r\nfalso"));
    ASSERT_TRUE(pumpUntil([&] { return server.refusedCount() == 1; }));
    // The refusal has to reach the other end too: the client sees its connection closed. The drain
    // and the extra turn of the loop that follow give any frame kept by mistake its last chance to
    // be signalled.
    EXPECT_TRUE(client.waitForClosed(5000));
    server.drain();
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, 0);
}

TEST(SignerLink, NoPeerIsHeardBeforeTheProcessIsKnown)
{
    // acceptOnly is not called here, so the expected process is still 0 and even a client of this
    // very process is refused.
    LinkServer server;
    const QString token = server.open();
    LinkClient client;
    ASSERT_TRUE(client.connectTo(token));
    client.sendHeartbeat();
    EXPECT_TRUE(pumpUntil([&] { return server.refusedCount() == 1; }));
}

TEST(SignerLink, TheAnswerEndsAtItsFirstNul)
{
    LinkServer server;
    const QString token = server.open();
    server.acceptOnly(QCoreApplication::applicationPid());
    QString got;
    QObject::connect(&server, &LinkServer::answer, [&](const QString &text) { got = text; });
    LinkClient client;
    ASSERT_TRUE(client.connectTo(token));
    // The NUL sits inside the text that is sent, so the cut seen below is made on the way and not
    // by the literal.
    client.sendAnswer(QString(QStringLiteral("FALSE\r\nerro")) + QChar(0) + QStringLiteral("lixo"));
    ASSERT_TRUE(pumpUntil([&] { return !got.isEmpty(); }));
    EXPECT_EQ(got, QStringLiteral("FALSE\r\nerro"));
}

TEST(SignerLink, TheSocketLiesInAPrivateFolderUnderAFreshToken)
{
    LinkServer first, second;
    const QString a = first.open();
    const QString b = second.open();
    EXPECT_NE(a, b);
    const QFileInfo socket(linkPath(a));
    EXPECT_TRUE(socket.exists());
    struct stat st
    {
    };
    // The folder is checked, not the socket: its mode keeps other users from reaching the name at
    // all. The mask drops the file type bits that st_mode also holds.
    ASSERT_EQ(stat(QFile::encodeName(socket.absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    first.close();
    EXPECT_FALSE(QFileInfo::exists(linkPath(a)));
    // In turn: a way out of the folder, too few digits, capital letters, and 33 characters with a
    // separator. Each must give an empty path, not a cleaned one.
    for (const QString &bad : {QStringLiteral("../x"), QStringLiteral("123"), a.toUpper(), a + QStringLiteral("/")})
        EXPECT_EQ(linkPath(bad), QString()) << bad.toStdString();
    LinkClient client;
    EXPECT_FALSE(client.connectTo(QStringLiteral("../../etc")));
}

// A temporary folder too long for a socket's path still gives a link both ends open and speak over.
TEST(SignerLink, ALongTemporaryFolderStillGivesALinkThatBothEndsOpen)
{
    const QByteArray antes = qgetenv("TMPDIR");
    // With /tmp as the temporary folder this is 5 + 90 = 95 characters; a separator and a 32-digit
    // token would make 128, more than the 108 bytes of a socket address on Linux.
    const QString longa = QDir::tempPath() + QStringLiteral("/") + QString(90, QLatin1Char('p'));
    ASSERT_TRUE(QDir().mkpath(longa));
    // Set before the server opens and put back after the inner block has destroyed both ends, so
    // server, client and linkPath all work under the same setting.
    qputenv("TMPDIR", QFile::encodeName(longa));
    {
        LinkServer server;
        QString token;
        ASSERT_NO_THROW(token = server.open());
        const QString path = linkPath(token);
        // Below 108 and not equal to it, which leaves room for the closing NUL.
        EXPECT_LT(QFile::encodeName(path).size(), 108);
        EXPECT_TRUE(QFileInfo::exists(path));
        struct stat st
        {
        };
        ASSERT_EQ(stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        server.acceptOnly(QCoreApplication::applicationPid());
        QString got;
        QObject::connect(&server, &LinkServer::answer, [&](const QString &text) { got = text; });
        LinkClient client;
        ASSERT_TRUE(client.connectTo(token));
        client.sendAnswer(QStringLiteral("TRUE"));
        EXPECT_TRUE(pumpUntil([&] { return !got.isEmpty(); }));
        EXPECT_EQ(got, QStringLiteral("TRUE"));
        server.close();
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    qputenv("TMPDIR", antes);
}

TEST(SignerLink, AMalformedFrameDropsThePeer)
{
    LinkServer server;
    const QString token = server.open();
    server.acceptOnly(QCoreApplication::applicationPid());
    bool lost = false;
    QObject::connect(&server, &LinkServer::peerLost, [&] { lost = true; });
    QLocalSocket raw;
    raw.connectToServer(linkPath(token));
    ASSERT_TRUE(raw.waitForConnected(5000));
    // LinkClient offers just its two kinds of frame, hence the bare socket. The length 5 is given
    // because the array would otherwise end at the first zero byte.
    raw.write(QByteArray("\x07\x00\x00\x00\x00", 5));
    raw.waitForBytesWritten(5000);
    // The bare socket is still open at this point, so the loss comes from the server's side.
    EXPECT_TRUE(pumpUntil([&] { return lost; }));
}

// A socket under a link's name whose server runs as another user is not spoken to. Making such a
// server needs the right to change user, so the case runs only as root.
TEST(SignerLink, AServerOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "só como root é possível montar um servidor de outro usuário";
    // No LinkServer makes this token; it has the 32 digits linkPath asks for. A socket file left
    // by an earlier run is removed below, since bind fails on a name that exists.
    const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QByteArray path = QFile::encodeName(linkPath(token));
    ASSERT_FALSE(path.isEmpty());
    ::unlink(path.constData());
    // The child writes one byte here once it listens, and the parent reads it before connecting;
    // without that the connection could fail merely for coming too early.
    int pronto[2];
    ASSERT_EQ(::pipe(pronto), 0);
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        // Bound as this user in the private folder, then listening as "nobody": the peer
        // credentials are those of the listen call.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        // The order matters: bind needs the right to enter the private folder, setgid needs the
        // right that setuid gives up, and listen comes last so that it runs as the other user. The
        // child leaves through _exit, so it runs none of the parent's test or Qt cleanup.
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0 || ::setgid(65534) != 0 ||
            ::setuid(65534) != 0 || ::listen(fd, 4) != 0)
            ::_exit(1);
        const char c = 'x';
        if (::write(pronto[1], &c, 1) != 1)
            ::_exit(1);
        ::sleep(10);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(pronto[0], &c, 1), 1);
    LinkClient client;
    // The server is listening and root may connect to it, so false here comes from the check of
    // its user. The client must also keep no usable connection, which the failed heartbeat shows.
    EXPECT_FALSE(client.connectTo(token, 1000));
    EXPECT_FALSE(client.sendHeartbeat());
    ::kill(filho, SIGKILL);
    ::waitpid(filho, nullptr, 0);
    ::close(pronto[0]);
    ::close(pronto[1]);
    ::unlink(path.constData());
}

} // namespace
