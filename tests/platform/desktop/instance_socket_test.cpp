// One browser per state folder: the real local sockets in a temporary
// runtime folder. A later launch runs on a thread of its own, as it would
// in a process of its own, while this thread serves as the running browser.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/desktop/instance_socket.h"
#include "support/wait_until.h"

namespace {

using Start = InstanceSocket::Start;

// A later launch: what its start() answers.
Start launch(const QString& runtime, const QString& state, const QString& page, uid_t peerUser = ::geteuid(),
             int answerMs = 3000)
{
    std::atomic<bool> done{false};
    Start result = Start::Unavailable;
    const std::unique_ptr<QThread> later(QThread::create([&] {
        InstanceSocket socket(runtime, state, peerUser);
        result = socket.start(page, answerMs);
        done = true;
    }));
    later->start();
    waitUntil([&] { return done.load(); }, 20000);
    later->wait();
    return result;
}

// A socket file that nobody listens on, as a browser that crashed leaves it.
void leaveStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
    std::copy(name.begin(), name.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ::close(fd);
}

class InstanceSocketTest : public ::testing::Test {
protected:
    QString runtime() const { return m_runtime.path(); }
    QString state(const QString& name = QStringLiteral("home")) const { return m_folders.filePath(name); }

    // The running browser of `folder`, recording what it is handed.
    std::unique_ptr<InstanceSocket> running(const QString& folder, uid_t peerUser = ::geteuid())
    {
        auto socket = std::make_unique<InstanceSocket>(runtime(), folder, peerUser);
        EXPECT_EQ(socket->start(QString()), Start::First);
        EXPECT_TRUE(socket->listen());
        QObject::connect(socket.get(), &InstanceSocket::pageHandedOver, socket.get(),
                         [this](const QString& page) { pages.append(page); });
        socket->serve();
        return socket;
    }

    QTemporaryDir m_runtime;  // mode 0700, as the XDG rule wants it
    QTemporaryDir m_folders;
    QStringList pages;
};

TEST_F(InstanceSocketTest, ALaterLaunchHandsItsPageOverAsItWasGiven)
{
    const auto browser = running(state());
    const QString longAddress = QStringLiteral("http://127.0.0.1/long?q=") + QString(100000, u'x');
    const QString cases[] = {
        QString(),  // no argument: the browser is only raised
        QStringLiteral("http://127.0.0.1:8080/x.html?a=1&b=%20#part"),
        QStringLiteral("https://пример.рф/страница"),
        QStringLiteral("/home/user/Мои документы/отчёт 2024.html"),
        QStringLiteral("/tmp/a\nb\r\nc.html"),
        longAddress,
    };
    for (const QString& page : cases) {
        pages.clear();
        EXPECT_EQ(launch(runtime(), state(), page), Start::HandedOver) << page.left(80).toStdString();
        EXPECT_TRUE(waitUntil([&] { return !pages.isEmpty(); }, 2000));
        EXPECT_EQ(pages, QStringList{page}) << page.left(80).toStdString();
    }
}

TEST_F(InstanceSocketTest, EverySpellingOfAStateFolderNamesOneBrowserAndAnotherFolderAnother)
{
    ASSERT_TRUE(QDir().mkpath(state("real/home")));
    ASSERT_TRUE(QFile::link(state("real"), state("link")));
    const QString path = InstanceSocket(runtime(), state("real/home")).path();
    for (const QString& spelling : {state("real/home/"), state("real/./x/../home"), state("link/home")})
        EXPECT_EQ(InstanceSocket(runtime(), spelling).path(), path) << spelling.toStdString();
    // A folder that does not exist yet resolves as it will once made.
    EXPECT_EQ(InstanceSocket(runtime(), state("link/new/state")).path(),
              InstanceSocket(runtime(), state("real/new/state")).path());
    EXPECT_NE(InstanceSocket(runtime(), state("real/other")).path(), path);
    EXPECT_TRUE(InstanceSocket(runtime(), state()).path().startsWith(runtime() + "/veltrane-"));

    // The browser of another folder is another browser.
    const auto browser = running(state("real/home"));
    EXPECT_EQ(launch(runtime(), state("real/home2"), QStringLiteral("http://a.test/")), Start::First);
    EXPECT_EQ(launch(runtime(), state("link/home"), QStringLiteral("http://b.test/")), Start::HandedOver);
    EXPECT_TRUE(waitUntil([&] { return !pages.isEmpty(); }, 2000));
    EXPECT_EQ(pages, QStringList{"http://b.test/"});
}

TEST_F(InstanceSocketTest, ASocketLeftByACrashedBrowserIsTakenOver)
{
    const QString path = InstanceSocket(runtime(), state()).path();
    leaveStaleSocket(path);
    ASSERT_TRUE(QFileInfo::exists(path));
    {
        const auto browser = running(state());
        EXPECT_EQ(launch(runtime(), state(), QStringLiteral("http://after.test/")), Start::HandedOver);
        EXPECT_TRUE(waitUntil([&] { return !pages.isEmpty(); }, 2000));
        EXPECT_EQ(pages, QStringList{"http://after.test/"});
    }
    // A browser that ends removes its socket.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(InstanceSocketTest, OnlyPeersOfTheSameUserAreHeard)
{
    const uid_t other = ::geteuid() + 1;
    const struct {
        const char* name;
        uid_t browserHears;    // whom the running browser hears
        uid_t launchHears;     // whom the later launch hears
        Start launchStarts;
    } cases[] = {
        {"same user", ::geteuid(), ::geteuid(), Start::HandedOver},
        // The browser sees a launch of another user: it drops it unheard.
        {"launch of another user", other, ::geteuid(), Start::NoAnswer},
        // The launch sees a browser of another user: it hands it nothing and
        // takes the name for itself.
        {"browser of another user", ::geteuid(), other, Start::First},
    };
    for (const auto& c : cases) {
        pages.clear();
        const auto browser = running(state(QString::fromLatin1(c.name)), c.browserHears);
        EXPECT_EQ(launch(runtime(), state(QString::fromLatin1(c.name)), QStringLiteral("http://x.test/"), c.launchHears),
                  c.launchStarts)
            << c.name;
        waitUntil([&] { return !pages.isEmpty(); }, 300);
        EXPECT_EQ(pages.size(), c.launchStarts == Start::HandedOver ? 1 : 0) << c.name;
    }
}

TEST_F(InstanceSocketTest, AProcessOfAnotherUserIsDroppedUnheard)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can start a process of another user here";
    const auto browser = running(state());
    // Only the peer check stands in the way: the folder and the socket let
    // the other user through.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime()).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(browser->path()).constData(), 0777), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(browser->path());
    std::copy(name.begin(), name.end(), address.sun_path);
    const QByteArray page("http://other.test/");
    const QByteArray message = QByteArray("VLT1\0\0\0", 7) + char(page.size()) + page;

    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls in the child of a threaded process.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(4);
        if (::write(fd, message.constData(), size_t(message.size())) != message.size())
            ::_exit(5);
        char answer[2];
        // The answer, or the end of the connection when dropped.
        ::_exit(::read(fd, answer, sizeof answer) == 2 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    EXPECT_TRUE(waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "0: answered, 3: no such user, 4: not reached, 5: not sent";
    EXPECT_TRUE(pages.isEmpty());
}

TEST_F(InstanceSocketTest, MessagesThatAreNoHandOverAreDroppedAndTheNextLaunchIsHeard)
{
    const auto browser = running(state());
    const QString path = browser->path();
    const QByteArray cases[] = {
        QByteArray("GET / HTTP/1.1\r\n\r\n"),
        QByteArray("VLT1\xff\xff\xff\xff", 8) + QByteArray(64, 'x'),  // announces 4 GiB
        QByteArray("VLT1\0\0\0\x10", 8) + QByteArray("short"),         // never completed
    };
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (const QByteArray& message : cases) {
        peers.push_back(std::make_unique<QLocalSocket>());
        peers.back()->connectToServer(path);
        ASSERT_TRUE(peers.back()->waitForConnected(2000));
        peers.back()->write(message);
        peers.back()->flush();
    }
    QTest::qWait(200);
    EXPECT_TRUE(pages.isEmpty());
    EXPECT_EQ(peers[0]->state(), QLocalSocket::UnconnectedState);
    EXPECT_EQ(peers[1]->state(), QLocalSocket::UnconnectedState);
    // The unfinished one is still waited for; the next launch is not.
    EXPECT_EQ(launch(runtime(), state(), QStringLiteral("http://next.test/")), Start::HandedOver);
    EXPECT_TRUE(waitUntil([&] { return !pages.isEmpty(); }, 2000));
    EXPECT_EQ(pages, QStringList{"http://next.test/"});
}

TEST_F(InstanceSocketTest, LaunchesAtTheSameMomentMakeOneBrowser)
{
    // Neither serves: the one that comes first never answers, so the other
    // one must not take the name too.
    for (int round = 0; round < 5; ++round) {
        const QString folder = state(QStringLiteral("round%1").arg(round));
        Start results[2];
        std::atomic<int> started{0};
        std::unique_ptr<QThread> launches[2];
        for (int i = 0; i < 2; ++i) {
            launches[i].reset(QThread::create([&, i] {
                InstanceSocket socket(runtime(), folder);
                results[i] = socket.start(QString(), 200);
                if (results[i] == Start::First)
                    socket.listen();
                // Both stay until both have started.
                ++started;
                while (started < 2)
                    QThread::msleep(1);
            }));
        }
        for (auto& thread : launches)
            thread->start();
        for (auto& thread : launches)
            thread->wait();
        EXPECT_EQ(int(results[0] == Start::First) + int(results[1] == Start::First), 1) << round;
    }
}

// A listener that takes connections and never answers, as a browser that
// hangs after it listens.
int listenWithoutAnswering(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::copy(name.begin(), name.end(), address.sun_path);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
        return -1;
    return fd;
}

TEST_F(InstanceSocketTest, ABrowserThatHangsBeforeOrAfterItListensIsWaitedForAtMostTheAnswerTime)
{
    constexpr int AnswerMs = 500;
    const struct {
        const char* name;
        bool holdsTheLock;  // hangs before it listens
        bool listens;       // hangs after it listens
    } cases[] = {
        {"before it listens", true, false},
        {"after it listens", false, true},
        {"holding the lock while it listens", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = state(QString::fromLatin1(c.name));
        // The hung browser: it decided, and then never answers.
        auto hung = std::make_unique<InstanceSocket>(runtime(), folder);
        if (c.holdsTheLock) {
            ASSERT_EQ(hung->start(QString()), Start::First);
        }
        const int listener = c.listens ? listenWithoutAnswering(hung->path()) : -1;
        ASSERT_EQ(listener >= 0, c.listens);

        std::atomic<bool> done{false};
        Start result = Start::First;
        QElapsedTimer clock;
        clock.start();
        const std::unique_ptr<QThread> later(QThread::create([&] {
            InstanceSocket socket(runtime(), folder);
            result = socket.start(QStringLiteral("http://later.test/"), AnswerMs);
            done = true;
        }));
        later->start();
        const bool ended = waitUntil([&] { return done.load(); }, AnswerMs + 3000);
        const qint64 elapsed = clock.elapsed();
        // A launch that still waits is let go, so that the test ends.
        hung.reset();
        later->wait();
        if (listener >= 0)
            ::close(listener);
        EXPECT_TRUE(ended) << "still waiting after " << elapsed << " ms";
        EXPECT_EQ(result, Start::NoAnswer);
        EXPECT_LT(elapsed, AnswerMs + 1000);
    }
}

TEST_F(InstanceSocketTest, ALockThatCannotBeOpenedLetsALaunchRunOnlyAlone)
{
    const QString folder = state();
    const QString lock = InstanceSocket(runtime(), folder).path() + QStringLiteral(".lock");
    // Not a file that can be locked: a folder, and a link, never followed.
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "link" : "folder");
        if (link) {
            ASSERT_TRUE(QFile::link(runtime(), lock));
        } else {
            ASSERT_TRUE(QDir().mkdir(lock));
        }
        InstanceSocket socket(runtime(), folder);
        EXPECT_EQ(socket.start(QString()), Start::Unavailable);
        EXPECT_FALSE(socket.listen());
        if (link) {
            ASSERT_TRUE(QFile::remove(lock));
        } else {
            ASSERT_TRUE(QDir().rmdir(lock));
        }
    }
    // A browser that listens still gets the page.
    const auto browser = running(folder);
    ASSERT_TRUE(QFile::remove(lock));
    ASSERT_TRUE(QDir().mkdir(lock));
    EXPECT_EQ(launch(runtime(), folder, QStringLiteral("http://x.test/")), Start::HandedOver);
    EXPECT_TRUE(waitUntil([&] { return !pages.isEmpty(); }, 2000));
}

TEST_F(InstanceSocketTest, WithoutAPrivateRuntimeFolderEveryLaunchRunsAlone)
{
    QTemporaryDir shared;
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0755), 0);
    for (const QString& folder : {QString(), shared.path(), shared.filePath("missing")}) {
        InstanceSocket socket(folder, state());
        EXPECT_EQ(socket.start(QStringLiteral("http://x.test/")), Start::Unavailable) << folder.toStdString();
    }
    EXPECT_TRUE(QDir(shared.path()).isEmpty());
}

} // namespace
