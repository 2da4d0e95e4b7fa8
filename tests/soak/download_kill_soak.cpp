// A 1 GiB download over 4 connections, killed (SIGKILL) at random moments
// (seeded, printed) 20 times and continued each time by running
// veltrane-get again: after every kill each range its record names holds
// the resource's bytes and the recorded bytes never shrink; the last run
// ends with the file byte for byte.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

#include "downloads/recorded_ranges.h"
#include "platform/storage/sqlite_unfinished_downloads.h"
#include "support/download_harness.h"
#include "support/fault_server.h"

namespace {

constexpr qsizetype MiB = 1024 * 1024;
constexpr qsizetype Size = 1024 * MiB;
constexpr int Kills = 20;
const QByteArray Tag = "\"g1\"";

// The resource as a server with ranges sends it, each connection paced to
// about 6 MiB/s so that the kills fall all over the download. The body refers to
// `content` without copying it.
FaultServer::Reply Answer(const QByteArray& content, const FaultServer::Request& request)
{
    FaultServer::Reply reply;
    reply.paceMs = 10;
    reply.paceBytes = 64 * 1024;
    qsizetype first = 0;
    qsizetype last = content.size() - 1;
    const QByteArray range = request.header("Range").value_or(QByteArray());
    const bool ranged = range.startsWith("bytes=") && request.header("If-Range").value_or(Tag) == Tag;
    if (ranged) {
        const qsizetype dash = range.indexOf('-');
        first = range.mid(6, dash - 6).toLongLong();
        if (dash + 1 < range.size())
            last = std::min(last, qsizetype(range.mid(dash + 1).toLongLong()));
        reply.head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(first) + '-'
            + QByteArray::number(last) + '/' + QByteArray::number(content.size()) + "\r\n";
    }
    reply.head += "Accept-Ranges: bytes\r\nETag: " + Tag + "\r\n";
    reply.body = QByteArray::fromRawData(content.constData() + first, last - first + 1);
    return reply;
}

struct ToolRun {
    QProcess tool;
    explicit ToolRun(const QStringList& arguments, const QTemporaryDir& state)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), state.path());
        tool.setProcessEnvironment(environment);
        // Its event lines are not read here: a full pipe would stop it.
        tool.setStandardOutputFile(QProcess::nullDevice());
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool.start(qEnvironmentVariable("VELTRANE_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/veltrane-get"),
                   arguments);
    }
};

// Opened for each look, so that the tool never finds the store held.
QList<UnfinishedDownloads::Record> RecordsOf(const QTemporaryDir& state)
{
    return SqliteUnfinishedDownloads(state.filePath(QStringLiteral("veltrane/downloads.db"))).all();
}

// The bytes the record names; every one of them must be the resource's.
quint64 CheckRecordedBytes(const QString& path, const QString& ranges, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no file " << path.toStdString();
        return 0;
    }
    const uchar* bytes = file.size() > 0 ? file.map(0, file.size()) : nullptr;
    quint64 recorded = 0;
    for (const auto& [first, end] : RecordedRanges(ranges)) {
        if (!bytes || end > quint64(file.size())) {
            ADD_FAILURE() << "the record names bytes past the file's end: " << ranges.toStdString();
            return recorded;
        }
        EXPECT_EQ(std::memcmp(bytes + first, content.constData() + first, end - first), 0)
            << "bytes " << first << "-" << end - 1 << " are not the resource's";
        recorded += end - first;
    }
    return recorded;
}

} // namespace

TEST(DownloadKillSoak, AGibibyteOnFourConnectionsKilledTwentyTimesEndsByteForByte)
{
    const QByteArray content = Pattern(Size, 61);
    FaultServer server;
    server.on("/files/big.bin", [&content](const FaultServer::Request& r) { return Answer(content, r); });
    QTemporaryDir folder;
    QTemporaryDir state;
    const QString path = folder.filePath(QStringLiteral("big.bin"));
    const QStringList arguments{QStringLiteral("-x"), QStringLiteral("4"), QString::fromLatin1(server.url("/files/big.bin")),
                                folder.path()};
    const unsigned seed = std::random_device()();
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(300, 3000);

    quint64 recorded = 0;
    int pastAGap = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        ToolRun run(arguments, state);
        ASSERT_TRUE(run.tool.waitForStarted(10000));
        const int delay = delayMs(random);
        QThread::msleep(ulong(delay));
        ASSERT_EQ(run.tool.state(), QProcess::Running) << "ended before kill " << kill + 1;
        ::kill(pid_t(run.tool.processId()), SIGKILL);
        ASSERT_TRUE(run.tool.waitForFinished(10000));
        const QList<UnfinishedDownloads::Record> left = RecordsOf(state);
        ASSERT_LE(left.size(), 1);
        const QString ranges = left.isEmpty() ? QString() : left.first().ranges;
        const quint64 now = left.isEmpty() ? 0 : CheckRecordedBytes(path, ranges, content);
        const size_t pieces = RecordedRanges(ranges).size();
        pastAGap += pieces > 1 ? 1 : 0;
        std::printf("kill %2d after %4d ms: %4llu MiB recorded in %zu ranges [%s]\n", kill + 1, delay,
                    static_cast<unsigned long long>(now / MiB), pieces, qPrintable(left.isEmpty() ? QStringLiteral("no record") : ranges));
        // What a run had written stays the next run's, until little is left
        // and one connection finishes it from the prefix.
        if (quint64(Size) - recorded > 8 * MiB) {
            EXPECT_GE(now, recorded) << "kill " << kill + 1 << ": " << ranges.toStdString();
        }
        recorded = now;
    }
    EXPECT_GT(pastAGap, 0);

    ToolRun last(arguments, state);
    ASSERT_TRUE(last.tool.waitForFinished(300000));
    EXPECT_EQ(last.tool.exitCode(), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_EQ(file.size(), Size);
    EXPECT_EQ(std::memcmp(file.map(0, Size), content.constData(), Size), 0);
    EXPECT_TRUE(RecordsOf(state).isEmpty());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.bin")});
    std::printf("%d kills, %d of them left ranges past a gap; %d requests; the file is whole\n", Kills, pastAGap,
                int(server.requests().size()));
}
