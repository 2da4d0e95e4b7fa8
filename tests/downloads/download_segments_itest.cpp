// One download over several connections, on the real URL service against
// the fault server: ranges joined byte for byte, the answers that stop the
// split, and what a broken-off download keeps.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "downloads/binding.h"
#include "downloads/download_component.h"
#include "downloads/download_texts.h"
#include "downloads/recorded_ranges.h"
#include "support/download_harness.h"
#include "support/fault_server.h"

namespace {

constexpr qsizetype MiB = 1024 * 1024;
const QByteArray Content = Pattern(12 * MiB + 11, 3);
const QByteArray Newer = Pattern(12 * MiB + 11, 4);
const FaultServer::Validator Strong = FaultServer::Validator::StrongETag;

QString Url(const QByteArray& url)
{
    return QString::fromLatin1(url);
}

// The requests that asked for a closed range "bytes=a-b".
QList<FaultServer::Request> RangedRequests(const FaultServer& server)
{
    QList<FaultServer::Request> ranged;
    for (const FaultServer::Request& request : server.requests()) {
        const QByteArray range = request.header("Range").value_or(QByteArray());
        if (range.startsWith("bytes=") && !range.endsWith('-'))
            ranged.append(request);
    }
    return ranged;
}

// Whether every byte of the ranges the record names is the content's, and
// how many ranges it names.
qsizetype ExpectRangesHold(const QByteArray& kept, const QString& ranges, const QByteArray& content)
{
    const FileWriter::Ranges held = RecordedRanges(ranges);
    for (const auto& [first, end] : held) {
        EXPECT_LE(end, quint64(kept.size())) << ranges.toStdString();
        EXPECT_EQ(kept.mid(qsizetype(first), qsizetype(end - first)), content.mid(qsizetype(first), qsizetype(end - first)))
            << first << "-" << end;
    }
    return qsizetype(held.size());
}

// Slow enough that every connection is busy at once.
// The download started over once, on one connection: two requests without a
// range (the first and the new start), and no more ranges than the three
// extra connections of the first start asked.
void ExpectOneStartOver(const FaultServer& server)
{
    const QList<FaultServer::Request> requests = server.requests();
    const qsizetype ranged = RangedRequests(server).size();
    EXPECT_EQ(requests.size() - ranged, 2);
    EXPECT_GE(ranged, 1);
    EXPECT_LE(ranged, 3);
}

FaultServer::Reply Paced(FaultServer::Reply reply)
{
    reply.paceMs = 2;
    reply.paceBytes = 256 * 1024;
    return reply;
}

class Segments : public testing::Test {
protected:
    void SetUp() override { h.component->Connections = 4; }

    void download(const QByteArray& path)
    {
        h.component->StartDownload(Url(server.url(path)));
        ASSERT_TRUE(h.waitForCompletions(1));
    }

    FaultServer server;
    DownloadHarness h;
};

TEST_F(Segments, RangesOfSeveralConnectionsAreJoinedByteForByte)
{
    server.on("/files/big.bin", [](const FaultServer::Request& r) { return Paced(FaultServer::versioned(Content, 1, Strong, r)); });
    download("/files/big.bin");
    EXPECT_EQ(h.result(), S_OK);
    EXPECT_EQ(h.completions.size(), 1u);
    EXPECT_EQ(Sha256(h.read("big.bin")), Sha256(Content));
    const QList<FaultServer::Request> ranged = RangedRequests(server);
    EXPECT_GE(ranged.size(), 3);
    for (const FaultServer::Request& request : ranged)
        EXPECT_EQ(request.header("If-Range"), FaultServer::validatorOf(1, Strong));
    // One download to the handlers: its progress runs over all bytes, once.
    EXPECT_EQ(h.progress.back().status, QStringLiteral("Загрузка завершена"));
    quint64 most = 0;
    for (const DownloadHarness::Progress& p : h.progress) {
        if (p.code == BINDSTATUS_DOWNLOADINGDATA) {
            EXPECT_GE(p.progress, most);
            most = p.progress;
            EXPECT_EQ(p.progressMax, quint64(Content.size()));
        }
    }
    EXPECT_EQ(most, quint64(Content.size()));
    EXPECT_TRUE(h.records.all().isEmpty());
}

TEST_F(Segments, OnlyASafeAnswerIsFetchedInPieces)
{
    struct Case {
        const char* name;
        QByteArray size;
        FaultServer::Validator validator;
        bool acceptsRanges;
        bool dataHandler;
    };
    const Case cases[] = {
        {"WeakTag", "big", FaultServer::Validator::WeakETag, true, false},
        {"NoAcceptRanges", "big", Strong, false, false},
        {"UnderFourMiB", "small", Strong, true, false},
        {"HandlerThatMayChangeBytes", "big", Strong, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray content = c.size == "big" ? Content : Content.left(4 * MiB - 1);
        FaultServer local;
        local.on("/files/one.bin", [&](const FaultServer::Request& r) {
            FaultServer::Reply reply = FaultServer::versioned(content, 1, c.validator, r);
            if (!c.acceptsRanges)
                reply.head.replace("Accept-Ranges: bytes\r\n", "");
            return reply;
        });
        DownloadHarness one;
        one.component->Connections = 4;
        if (c.dataHandler)
            one.component->OnData = [](TBSCB*, QByteArray&) {};
        one.component->StartDownload(Url(local.url("/files/one.bin")));
        ASSERT_TRUE(one.waitForCompletions(1));
        EXPECT_EQ(one.result(), S_OK);
        EXPECT_EQ(Sha256(one.read("one.bin")), Sha256(content));
        EXPECT_EQ(local.requests().size(), 1);
    }
}

TEST_F(Segments, AnObservingHandlerSeesEveryByteAtItsOffset)
{
    server.on("/files/big.bin", [](const FaultServer::Request& r) { return Paced(FaultServer::versioned(Content, 1, Strong, r)); });
    QByteArray seen(Content.size(), '\0');
    qint64 count = 0;
    h.component->OnDataSeen = [&](TBSCB*, quint64 offset, QByteArrayView bytes) {
        std::copy(bytes.begin(), bytes.end(), seen.begin() + qsizetype(offset));
        count += bytes.size();
    };
    download("/files/big.bin");
    EXPECT_EQ(h.result(), S_OK);
    EXPECT_GE(RangedRequests(server).size(), 3);
    EXPECT_EQ(count, Content.size());
    EXPECT_EQ(Sha256(seen), Sha256(Content));
}

TEST_F(Segments, ANewVersionBetweenConnectionsGivesOneWholeNewVersion)
{
    // The resource changes right after the first answer.
    std::atomic<int> version{1};
    server.on("/files/big.bin", [&](const FaultServer::Request& r) {
        const int now = version.exchange(2);
        return Paced(FaultServer::versioned(now == 1 ? Content : Newer, now, Strong, r));
    });
    download("/files/big.bin");
    EXPECT_EQ(h.result(), S_OK);
    EXPECT_EQ(Sha256(h.read("big.bin")), Sha256(Newer));
    // Started over from byte 0 on one connection: the first request and the
    // new start ask no range, and no range is asked after it. (Requests sent
    // just before the new start may reach the server after it.)
    ExpectOneStartOver(server);
    EXPECT_EQ(h.completed()->FileSize, quint64(Newer.size()));
}

TEST_F(Segments, A200ToAnExtraRangeFallsBackToOneConnection)
{
    // A server that answers ranges only for the first request's resume, not
    // the closed ranges of extra connections: the whole resource again.
    server.on("/files/big.bin", [](const FaultServer::Request& r) {
        FaultServer::Request plain = r;
        plain.headers.removeIf([](const auto& header) { return header.first.compare("Range", Qt::CaseInsensitive) == 0; });
        return Paced(FaultServer::versioned(Content, 1, Strong, plain));
    });
    download("/files/big.bin");
    EXPECT_EQ(h.result(), S_OK);
    EXPECT_EQ(Sha256(h.read("big.bin")), Sha256(Content));
    ExpectOneStartOver(server);
}

TEST_F(Segments, A503ToExtraConnectionsLeavesFewerThatFinishTheFile)
{
    std::atomic<int> ranged{0};
    std::atomic<int> refused{0};
    server.on("/files/big.bin", [&](const FaultServer::Request& r) {
        // Every extra connection but the first is refused, once each.
        if (r.header("Range") && ranged++ > 0 && refused < 2) {
            ++refused;
            return FaultServer::status(503, "Service Unavailable", "busy", "Retry-After: 1\r\n");
        }
        return Paced(FaultServer::versioned(Content, 1, Strong, r));
    });
    download("/files/big.bin");
    EXPECT_EQ(h.result(), S_OK);
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(Sha256(h.read("big.bin")), Sha256(Content));
}

TEST_F(Segments, ABrokenOffDownloadKeepsItsBytesFromTheStartAndContinuesToTheExactFile)
{
    std::atomic<bool> drop{true};
    server.on("/files/big.bin", [&](const FaultServer::Request& r) {
        FaultServer::Reply reply = Paced(FaultServer::versioned(Content, 1, Strong, r));
        if (drop)
            reply.dropAfter = MiB + 17;
        return reply;
    });
    download("/files/big.bin");
    EXPECT_EQ(h.result(), INET_E_DOWNLOAD_FAILURE);
    // Every range written stays with the record that names it, also those
    // past a gap.
    const auto record = h.records.find(h.path("big.bin"));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->validator, QString::fromLatin1(FaultServer::validatorOf(1, Strong)));
    const FileWriter::Ranges held = RecordedRanges(record->ranges);
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(held.front().first, 0u) << record->ranges.toStdString();
    EXPECT_GT(ExpectRangesHold(h.read("big.bin"), record->ranges, Content), 1) << record->ranges.toStdString();

    // The next run asks for the gaps only, from the end of the first range.
    drop = false;
    const qsizetype before = server.requests().size();
    h.component->StartDownload(Url(server.url("/files/big.bin")));
    ASSERT_TRUE(h.waitForCompletions(2));
    EXPECT_EQ(h.result(1), S_OK);
    EXPECT_EQ(Sha256(h.read("big.bin")), Sha256(Content));
    EXPECT_TRUE(h.records.all().isEmpty());
    const QList<FaultServer::Request> second = server.requests().mid(before);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(second.first().header("Range"), "bytes=" + QByteArray::number(held.front().second) + '-');
    for (const FaultServer::Request& request : second.mid(1))
        EXPECT_FALSE(request.asksAnyOf(held)) << request.header("Range").value_or("none").constData();
}

TEST_F(Segments, AFullDiskEndsTheDownloadWithItsText)
{
    server.on("/files/big.bin", [](const FaultServer::Request& r) { return Paced(FaultServer::versioned(Content, 1, Strong, r)); });
    h.files.room = 5 * MiB;
    download("/files/big.bin");
    const HResult full = HResultFromErrno(ENOSPC);
    EXPECT_EQ(h.result(), full);
    EXPECT_EQ(h.statuses().last(), ErrorText(full));
    EXPECT_EQ(h.completions.size(), 1u);
    // What the record names is there; what the disk refused is not named.
    const auto record = h.records.find(h.path("big.bin"));
    ASSERT_TRUE(record.has_value());
    EXPECT_GT(ExpectRangesHold(h.read("big.bin"), record->ranges, Content), 0) << record->ranges.toStdString();
}

TEST_F(Segments, CancelStopsEveryConnectionAndRemovesTheFile)
{
    server.on("/files/big.bin", [](const FaultServer::Request& r) {
        FaultServer::Reply reply = FaultServer::versioned(Content, 1, Strong, r);
        reply.paceMs = 20;
        return reply;
    });
    h.component->StartDownload(Url(server.url("/files/big.bin")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return RangedRequests(server).size() >= 3; }, 10000));
    h.component->CancelDownload(h.component->RunningBindings().constFirst());
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), E_ABORT);
    EXPECT_FALSE(QFileInfo::exists(h.path("big.bin")));
    EXPECT_TRUE(h.records.all().isEmpty());
}

} // namespace
