#include "ScopedXdgHome.h"
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QVariant>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using testsupport::ScopedXdgHome;

namespace {

// Socket I/O between the two ends needs the event loop; wait() runs it until the
// signal arrives. The bound is only a guard against a hang.
constexpr int kGuardMs = 5000;

// Records every emission of one signal.
class SignalRecorder
{
public:
    template <typename Sender, typename Signal>
    SignalRecorder(Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_context,
                         [this](auto... args) { m_calls.append(QVariantList{QVariant::fromValue(args)...}); });
    }

    qsizetype size() const { return m_calls.size(); }
    const QVariantList &at(qsizetype i) const { return m_calls.at(i); }

    // Runs the event loop until one more emission has been recorded.
    bool wait(int guardMs)
    {
        const qsizetype before = m_calls.size();
        const QDeadlineTimer deadline(guardMs);
        while (m_calls.size() == before && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return m_calls.size() > before;
    }

private:
    QObject m_context;
    QList<QVariantList> m_calls;
};

QByteArray header(quint32 tag, quint32 count)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian<quint32>(tag, bytes.data());
    qToLittleEndian<quint32>(count, bytes.data() + 4);
    return bytes;
}

} // namespace

// A running copy in a home of its own, with every request it hands on recorded.
class RunningCopy : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(first.listen()); }

    // Connects without the sender's checks and writes the bytes as they are.
    void sendRaw(QLocalSocket &socket, const QByteArray &bytes)
    {
        socket.connectToServer(first.serverName());
        ASSERT_TRUE(socket.waitForConnected(kGuardMs));
        socket.write(bytes);
    }

    ScopedXdgHome home;
    SingleInstance first;
    SignalRecorder received{&first, &SingleInstance::commandLineReceived};
    SignalRecorder activated{&first, &SingleInstance::activationRequested};
};

TEST_F(RunningCopy, CommandLineReachesIt)
{
    // Text without a Windows-1252 form travels as "?".
    ASSERT_TRUE(SingleInstance::SendCommandLineToWindow(QStringLiteral("open caf\u00e9 \u20ac5 \u65e5")));
    ASSERT_TRUE(received.wait(kGuardMs));
    EXPECT_EQ(received.at(0).at(0).toString(), QStringLiteral("open caf\u00e9 \u20ac5 ?"));

    // The largest request is still taken.
    const QString longest(SingleInstance::kMaxRequestBytes, u'x');
    ASSERT_TRUE(SingleInstance::SendCommandLineToWindow(longest));
    ASSERT_TRUE(received.wait(kGuardMs));
    EXPECT_EQ(received.at(1).at(0).toString(), longest);
    EXPECT_EQ(activated.size(), 0);
}

TEST_F(RunningCopy, EmptyCommandLineSendsNothing)
{
    EXPECT_FALSE(SingleInstance::SendCommandLineToWindow(QString()));
    ASSERT_TRUE(SingleInstance::requestActivation());
    ASSERT_TRUE(activated.wait(kGuardMs));
    // Requests are taken in the order they came; the empty one never did.
    EXPECT_EQ(received.size(), 0);
    EXPECT_EQ(activated.size(), 1);
}

TEST_F(RunningCopy, TextStopsAtTheFirstNul)
{
    QLocalSocket raw;
    sendRaw(raw, header(SingleInstance::kCommandLineTag, 7) + QByteArray("abc\0def", 7));
    ASSERT_TRUE(received.wait(kGuardMs));
    EXPECT_EQ(received.at(0).at(0).toString(), QStringLiteral("abc"));
}

TEST_F(RunningCopy, OversizeRequestsAreRefused)
{
    EXPECT_FALSE(SingleInstance::SendCommandLineToWindow(QString(SingleInstance::kMaxRequestBytes + 1, u'x')));

    // A sender that ignores the limit is cut off without a word reaching the window.
    QLocalSocket raw;
    SignalRecorder closed(&raw, &QLocalSocket::disconnected);
    const quint32 count = SingleInstance::kMaxRequestBytes + 1;
    sendRaw(raw, header(SingleInstance::kCommandLineTag, count) + QByteArray(count, 'x'));
    ASSERT_TRUE(closed.wait(kGuardMs));
    EXPECT_EQ(received.size(), 0);

    // The copy still takes well-formed requests afterwards.
    ASSERT_TRUE(SingleInstance::SendCommandLineToWindow(QStringLiteral("after")));
    ASSERT_TRUE(received.wait(kGuardMs));
    EXPECT_EQ(received.at(0).at(0).toString(), QStringLiteral("after"));
}

TEST_F(RunningCopy, SocketIsForTheUserOnly)
{
    EXPECT_TRUE(first.serverName().startsWith(home.path(QStringLiteral("runtime/"))));
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(first.serverName()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u);
    EXPECT_EQ(info.st_uid, ::geteuid());
}

TEST(SingleInstance, OneCopyAtATime)
{
    ScopedXdgHome home;
    const QString name = SingleInstance::defaultServerName();
    EXPECT_FALSE(SingleInstance::isAnotherCopyRunning(name));
    {
        SingleInstance first;
        ASSERT_TRUE(first.listen());
        EXPECT_TRUE(SingleInstance::isAnotherCopyRunning(name));
        SingleInstance second;
        EXPECT_FALSE(second.listen());
        EXPECT_FALSE(second.isListening());
        EXPECT_TRUE(first.isListening());
    }
    EXPECT_FALSE(SingleInstance::isAnotherCopyRunning(name));
    EXPECT_FALSE(QFile::exists(name));
    EXPECT_FALSE(SingleInstance::requestActivation(name)); // nobody there
    SingleInstance next;
    EXPECT_TRUE(next.listen());
}

TEST(SingleInstance, SocketLeftByACrashedCopyDoesNotBlock)
{
    ScopedXdgHome home;
    const QString name = SingleInstance::defaultServerName();
    // A bound socket nobody listens on, as a copy that crashed leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    memcpy(address.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(name));
    EXPECT_FALSE(SingleInstance::isAnotherCopyRunning(name));

    SingleInstance first;
    ASSERT_TRUE(first.listen());
    SignalRecorder activated(&first, &SingleInstance::activationRequested);
    ASSERT_TRUE(SingleInstance::requestActivation(name));
    EXPECT_TRUE(activated.wait(kGuardMs));
}

TEST(SingleInstance, SeparateHomesAreSeparateInstances)
{
    ScopedXdgHome home;
    const QString name = SingleInstance::defaultServerName();
    EXPECT_EQ(SingleInstance::defaultServerName(), name);

    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path(QStringLiteral("other-data"))));
    const QString otherData = SingleInstance::defaultServerName();
    EXPECT_NE(otherData, name);

    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path(QStringLiteral("other-config"))));
    EXPECT_NE(SingleInstance::defaultServerName(), otherData);
    EXPECT_NE(SingleInstance::defaultServerName(), name);
}
