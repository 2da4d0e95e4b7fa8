// 500 small downloads and 5 large ones at once, through the real component
// and URL service, against a local server that drops, stalls and resets
// connections at random (seeded, printed). Every download ends; every file
// that completed has the server's SHA-256, every failure has its text and
// happened where the server faulted; what a failure leaves behind is a part
// of the resource (to resume), never other bytes.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <map>
#include <random>

#include "downloads/download_texts.h"
#include "support/download_harness.h"
#include "support/fault_server.h"

namespace {

constexpr int SmallFiles = 500;
constexpr qint64 MiB = 1024 * 1024;
const qint64 LargeSizes[] = {64 * MiB, 96 * MiB, 128 * MiB, 160 * MiB, 200 * MiB};
constexpr int TimeOutMs = 15000;      // silence that ends a download; stalls end by it
constexpr qint64 RunLimitMs = 240000; // the whole run, so that a hang fails the test

enum class Fault { None, Drop, Stall, Reset, Slow };

const char* FaultName(Fault fault)
{
    switch (fault) {
    case Fault::None:
        return "none";
    case Fault::Drop:
        return "drop";
    case Fault::Stall:
        return "stall";
    case Fault::Reset:
        return "reset";
    case Fault::Slow:
        break;
    }
    return "slow";
}

struct Resource {
    QByteArray content;
    QByteArray sha256;
    Fault fault = Fault::None;
    qint64 faultAt = 0;  // body bytes sent before a drop or a stall
};

// A file or the part a failed download left behind, as read from disk.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

FaultServer::Reply Answer(const Resource& resource, const FaultServer::Request& request)
{
    FaultServer::Reply reply = FaultServer::file(resource.content, request);
    switch (resource.fault) {
    case Fault::None:
        break;
    case Fault::Drop:
        reply.dropAfter = resource.faultAt;
        break;
    case Fault::Stall:
        reply.dropAfter = resource.faultAt;
        reply.stallAfterHead = true;
        break;
    case Fault::Reset:
        reply.resetAfterHead = true;
        break;
    case Fault::Slow:
        reply.paceMs = 2;
        break;
    }
    return reply;
}

} // namespace

TEST(DownloadLoad, ManyDownloadsAgainstAFaultyServerEndWholeOrWithTheirReason)
{
    const std::random_device::result_type seed = std::random_device{}();
    std::printf("[ SOAK     ] downloads: seed %u, %d small and %zu large files, time-out %d ms\n", seed,
                SmallFiles, std::size(LargeSizes), TimeOutMs);
    std::mt19937 random(seed);
    std::map<QByteArray, Resource> resources;  // by path; read-only once the server runs
    auto add = [&](const QByteArray& path, qint64 size, int patternSeed) {
        Resource resource;
        resource.content = Pattern(size, patternSeed);
        resource.sha256 = Sha256(resource.content);
        const int roll = std::uniform_int_distribution<int>(0, 99)(random);
        resource.fault = roll < 60 ? Fault::None : roll < 70 ? Fault::Drop : roll < 80 ? Fault::Stall
                       : roll < 90 ? Fault::Reset : Fault::Slow;
        resource.faultAt = std::uniform_int_distribution<qint64>(0, size - 1)(random);
        resources.emplace(path, std::move(resource));
    };
    for (int i = 0; i < SmallFiles; ++i)
        add("/small/" + QByteArray::number(i) + ".bin", std::uniform_int_distribution<qint64>(1, 256 * 1024)(random), i);
    for (size_t i = 0; i < std::size(LargeSizes); ++i)
        add("/large/large-" + QByteArray::number(qulonglong(i)) + ".bin", LargeSizes[i], int(1000 + i));

    FaultServer server;
    for (const auto& [path, resource] : resources) {
        const Resource* served = &resource;
        server.on(path, [served](const FaultServer::Request& r) { return Answer(*served, r); });
    }
    DownloadHarness h;
    h.component->TimeOut = TimeOutMs;
    std::map<TBSCB*, QStringList> errorTexts;
    h.component->OnErrorText = [&](TBSCB* binding, const QString& text) { errorTexts[binding].append(text); };
    for (const auto& [path, resource] : resources)
        h.component->StartDownload(QString::fromLatin1(server.url(path)));

    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (h.completions.size() >= resources.size() || clock.elapsed() > RunLimitMs)
            loop.quit();
    });
    poll.start(50);
    loop.exec();
    server.stopStalls();
    const qint64 elapsed = clock.elapsed();
    ASSERT_EQ(h.completions.size(), resources.size()) << "downloads still running after " << elapsed << " ms";

    int completed = 0;
    int corrupted = 0;
    std::map<QString, int> failures;  // by reason and fault
    for (const auto& [binding, result] : h.completions) {
        const QByteArray path = QUrl(binding->Address).path().toLatin1();
        const Resource& resource = resources.at(path);
        const QString file = binding->FullPath();
        SCOPED_TRACE(path.toStdString() + " fault " + FaultName(resource.fault));
        if (result == S_OK) {
            ++completed;
            if (Sha256(ReadFile(file)) != resource.sha256) {
                ++corrupted;
                ADD_FAILURE() << "completed with other bytes";
            }
            continue;
        }
        const QString reason = ErrorText(result);
        ++failures[reason + QStringLiteral(" (server fault: %1)").arg(QLatin1String(FaultName(resource.fault)))];
        EXPECT_FALSE(reason.isEmpty()) << "no text for " << std::hex << result;
        EXPECT_FALSE(errorTexts[binding].isEmpty()) << "failure without an error event";
        // A clean answer never fails, however busy the machine.
        EXPECT_NE(resource.fault, Fault::None) << "failed: " << reason.toStdString();
        EXPECT_NE(resource.fault, Fault::Slow) << "failed: " << reason.toStdString();
        const QByteArray left = ReadFile(file);
        if (!resource.content.startsWith(left)) {
            ++corrupted;
            ADD_FAILURE() << "a failed download left " << left.size() << " bytes that are not the resource's";
        }
    }
    std::printf("[ SOAK     ] downloads: %zu in %lld ms: %d completed, %d failed, %d corrupted\n",
                h.completions.size(), elapsed, completed, int(h.completions.size()) - completed, corrupted);
    for (const auto& [reason, count] : failures)
        std::printf("[ SOAK     ]   failed %d: %s\n", count, qPrintable(reason));
    EXPECT_EQ(corrupted, 0);
}
