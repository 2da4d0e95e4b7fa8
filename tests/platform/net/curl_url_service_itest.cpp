// The URL service on the real libcurl against the fault server, with faults
// of the library put in through its functions.
#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/net/bind_context.h"
#include "platform/net/curl_library.h"
#include "platform/net/curl_url_service.h"
#include "platform/net/data_stream.h"
#include "platform/net/url_transfer.h"
#include "support/browser_callback.h"
#include "support/download_harness.h"
#include "support/fault_server.h"
#include "support/wait_until.h"

namespace {

// What the socket actions answer: curl's own work until a test sets a
// fault, then that fault, with nothing done. They count the thread they
// run on, against the one that runs the tests.
std::atomic<int> socketActionAnswer{CURLM_OK};
decltype(&::curl_multi_socket_action) realSocketAction = nullptr;
const std::thread::id testThread = std::this_thread::get_id();
std::atomic<int> actionsOnTestThread{0};
std::atomic<int> actionsElsewhere{0};

CURLMcode watchedSocketAction(CURLM* multi, curl_socket_t socket, int events, int* running)
{
    ++(std::this_thread::get_id() == testThread ? actionsOnTestThread : actionsElsewhere);
    const int answer = socketActionAnswer.load();
    return answer == CURLM_OK ? realSocketAction(multi, socket, events, running) : CURLMcode(answer);
}

// The real library with the watched socket action.
std::unique_ptr<CurlLibrary> watchedCurl()
{
    std::unique_ptr<CurlLibrary> curl = CurlLibrary::open();
    if (curl) {
        realSocketAction = curl->multiSocketAction;
        curl->multiSocketAction = &watchedSocketAction;
    }
    return curl;
}

// A callback that reads everything it is given.
class ReadingCallback : public BrowserCallback {
public:
    HResult OnDataAvailable(quint32, quint64, DataStream& stream) override
    {
        char buffer[64 * 1024];
        while (stream.Read(buffer, sizeof buffer) > 0) {
        }
        return S_OK;
    }
};

// A callback that keeps what it is given and runs a test's step after each
// piece, on the thread that calls it.
class KeepingCallback : public BrowserCallback {
public:
    HResult OnStartBinding(UrlTransfer* started) override
    {
        transfer = started;
        return S_OK;
    }
    HResult OnDataAvailable(quint32, quint64, DataStream& stream) override
    {
        ++pieces;
        largestPiece = std::max(largestPiece, stream.Peek().size());
        char buffer[64 * 1024];
        for (qint64 got = 0; (got = stream.Read(buffer, sizeof buffer)) > 0;)
            body.append(buffer, got);
        if (afterPiece)
            afterPiece(*this);
        return S_OK;
    }

    UrlTransfer* transfer = nullptr;
    QByteArray body;
    int pieces = 0;
    qsizetype largestPiece = 0;
    std::function<void(KeepingCallback&)> afterPiece;
};

// Binds `address` with `callback` on `service`.
void bind(CurlUrlService& service, BrowserCallback& callback, const QByteArray& address)
{
    auto context = std::make_shared<BindContext>();
    ASSERT_EQ(context->RegisterBindStatusCallback(&callback, nullptr), S_OK);
    Moniker moniker;
    moniker.address = QUrl(QString::fromLatin1(address));
    ASSERT_EQ(service.BindToStorage(moniker, context), MK_S_ASYNCHRONOUS);
}

// Binds `address` once per callback, each aborting its transfer at its
// first piece; true once every bind has ended.
template <size_t Count>
bool abortAllAtTheirFirstPiece(CurlUrlService& service, KeepingCallback (&callbacks)[Count], const QByteArray& address)
{
    for (KeepingCallback& callback : callbacks) {
        callback.afterPiece = [](KeepingCallback& self) { self.transfer->Abort(); };
        bind(service, callback, address);
    }
    return waitUntil([&] {
        return std::all_of(std::begin(callbacks), std::end(callbacks),
                           [](const KeepingCallback& callback) { return !callback.stops.isEmpty(); });
    });
}

// The sockets are read on the service's own thread: a callback that is slow
// (here the UI thread that runs it sleeps) holds its transfer back, and what
// waits for it stays bounded to one transfer's share and one socket read.
TEST(CurlUrlService, TheSocketsAreReadElsewhereAndASlowCallbackHoldsItsTransferBack)
{
    const QByteArray content = Pattern(24 * 1024 * 1024, 5);
    FaultServer server;
    server.on("/big.bin", [&](const FaultServer::Request& request) { return FaultServer::file(content, request); });
    actionsOnTestThread = 0;
    actionsElsewhere = 0;
    CurlUrlService service(watchedCurl());
    KeepingCallback callback;
    callback.afterPiece = [](KeepingCallback&) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    bind(service, callback, server.url("/big.bin"));
    ASSERT_TRUE(waitUntil([&] { return !callback.stops.isEmpty(); }, 30000));
    EXPECT_EQ(callback.stops, QList<HResult>{S_OK});
    EXPECT_TRUE(callback.body == content);
    EXPECT_EQ(actionsOnTestThread, 0);
    EXPECT_GT(actionsElsewhere, 0);
    // 2 MiB for a transfer alone, and a receive buffer of 256 KiB.
    EXPECT_LE(callback.largestPiece, 2 * 1024 * 1024 + 256 * 1024);
    EXPECT_GE(callback.pieces, 10);
}

// A callback that releases its transfer from inside a call while the
// network thread goes on receiving for it is called no more, and the
// service serves the next bind as before.
TEST(CurlUrlService, ATransferReleasedFromItsCallbackWhileDataArrivesIsCalledNoMore)
{
    const QByteArray content = Pattern(16 * 1024 * 1024, 6);
    FaultServer server;
    server.on("/big.bin", [&](const FaultServer::Request& request) { return FaultServer::file(content, request); });
    CurlUrlService service;
    KeepingCallback released;
    released.afterPiece = [](KeepingCallback& self) { self.transfer->Release(); };
    bind(service, released, server.url("/big.bin"));
    ASSERT_TRUE(waitUntil([&] { return released.pieces > 0; }));
    QTest::qWait(300);
    EXPECT_EQ(released.pieces, 1);
    EXPECT_TRUE(released.stops.isEmpty());

    KeepingCallback next;
    bind(service, next, server.url("/big.bin"));
    ASSERT_TRUE(waitUntil([&] { return !next.stops.isEmpty(); }));
    EXPECT_EQ(next.stops, QList<HResult>{S_OK});
    EXPECT_TRUE(next.body == content);
}

// Qt's warnings, kept while a test watches them; they may come on any thread.
std::mutex warningsLock;
QStringList* keptWarnings = nullptr;

void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    const std::lock_guard lock(warningsLock);
    if (type == QtWarningMsg && keptWarnings)
        keptWarnings->append(message);
}

// Transfers aborted in the middle of their bodies: curl closes their sockets
// on the UI thread while the network thread watches them. It never polls a
// socket number that is closed (or given out again), which the Qt of
// Debian 13 reports ("QSocketNotifier: Invalid socket 16 and type 'Read',
// disabling..."; seen in every second run there when the socket was closed
// at once).
TEST(CurlUrlService, TransfersAbortedMidwayLeaveNoClosedSocketWatched)
{
    constexpr int Count = 16;
    const QByteArray content = Pattern(8 * 1024 * 1024, 9);
    FaultServer server;
    server.on("/big.bin", [&](const FaultServer::Request& request) { return FaultServer::file(content, request); });
    QStringList warnings;
    {
        const std::lock_guard lock(warningsLock);
        keptWarnings = &warnings;
    }
    const QtMessageHandler previous = qInstallMessageHandler(&keepWarning);
    CurlUrlService service;
    for (int round = 0; round < 4; ++round) {
        KeepingCallback callbacks[Count];
        ASSERT_TRUE(abortAllAtTheirFirstPiece(service, callbacks, server.url("/big.bin")));
        QTest::qWait(50);
    }
    qInstallMessageHandler(previous);
    const std::lock_guard lock(warningsLock);
    keptWarnings = nullptr;
    EXPECT_TRUE(warnings.filter(QStringLiteral("QSocketNotifier")).isEmpty()) << qPrintable(warnings.join('\n'));
}

// Aborts at the first piece of bodies so short that curl has mostly finished
// them on the network thread by then: each bind ends once, aborted.
TEST(CurlUrlService, AnAbortThatMeetsTheEndOfItsTransferEndsTheBindOnce)
{
    constexpr int Count = 20;
    const QByteArray content = Pattern(64 * 1024, 7);
    FaultServer server;
    server.on("/small.bin", [&](const FaultServer::Request& request) { return FaultServer::file(content, request); });
    CurlUrlService service;
    KeepingCallback callbacks[Count];
    ASSERT_TRUE(abortAllAtTheirFirstPiece(service, callbacks, server.url("/small.bin")));
    QTest::qWait(100);
    for (const KeepingCallback& callback : callbacks) {
        EXPECT_EQ(callback.stops, QList<HResult>{E_ABORT});
        EXPECT_EQ(callback.pieces, 1);
    }
}

// The service goes while its transfers receive: its thread is stopped and
// joined first, and no callback is called after.
TEST(CurlUrlService, DestroyedWhileItsTransfersRunItStopsItsThreadAndCallsNothingMore)
{
    std::atomic<bool> release{false};
    FaultServer server;
    server.on("/held.bin", [&](const FaultServer::Request& request) {
        FaultServer::Reply reply = FaultServer::file(Pattern(8 * 1024 * 1024, 8), request);
        reply.holdAfter = 3 * 1024 * 1024;
        reply.holdUntil = &release;
        return reply;
    });
    auto service = std::make_unique<CurlUrlService>();
    KeepingCallback callbacks[4];
    for (KeepingCallback& callback : callbacks)
        bind(*service, callback, server.url("/held.bin"));
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(std::begin(callbacks), std::end(callbacks),
                           [](const KeepingCallback& callback) { return callback.pieces > 0; });
    }));
    service.reset();
    release = true;
    int pieces[4];
    std::transform(std::begin(callbacks), std::end(callbacks), pieces,
                   [](const KeepingCallback& callback) { return callback.pieces; });
    QTest::qWait(200);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(callbacks[i].pieces, pieces[i]);
        EXPECT_TRUE(callbacks[i].stops.isEmpty());
    }
}

TEST(CurlUrlService, AFailingMultiHandleEndsEveryTransferOnItWithAnError)
{
    const struct {
        CURLMcode answer;
        HResult result;
    } cases[] = {
        {CURLM_INTERNAL_ERROR, INET_E_DOWNLOAD_FAILURE},
        {CURLM_OUT_OF_MEMORY, E_OUTOFMEMORY},
        {CURLM_BAD_HANDLE, INET_E_DOWNLOAD_FAILURE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        socketActionAnswer = CURLM_OK;
        std::atomic<bool> release{false};
        FaultServer server;
        server.on("/held.bin", [&](const FaultServer::Request& request) {
            FaultServer::Reply reply = FaultServer::file(Pattern(256 * 1024), request);
            reply.holdAfter = 1000;
            reply.holdUntil = &release;
            return reply;
        });
        std::unique_ptr<CurlLibrary> curl = watchedCurl();
        ASSERT_TRUE(curl);
        CurlUrlService service(std::move(curl));

        ReadingCallback callbacks[2];
        std::shared_ptr<BindContext> contexts[2];
        for (int i = 0; i < 2; ++i) {
            contexts[i] = std::make_shared<BindContext>();
            ASSERT_EQ(contexts[i]->RegisterBindStatusCallback(&callbacks[i], nullptr), S_OK);
            Moniker moniker;
            moniker.address = QUrl(QString::fromLatin1(server.url("/held.bin")));
            ASSERT_EQ(service.BindToStorage(moniker, contexts[i]), MK_S_ASYNCHRONOUS);
        }
        // Both run, each held by the server after its first bytes.
        ASSERT_TRUE(waitUntil([&] {
            return callbacks[0].codes.contains(BINDSTATUS_BEGINDOWNLOADDATA)
                && callbacks[1].codes.contains(BINDSTATUS_BEGINDOWNLOADDATA);
        }));

        // The next bytes reach a multi handle that fails.
        socketActionAnswer = c.answer;
        release = true;
        ASSERT_TRUE(waitUntil([&] { return !callbacks[0].stops.isEmpty() && !callbacks[1].stops.isEmpty(); }));
        for (const ReadingCallback& callback : callbacks)
            EXPECT_EQ(callback.stops, QList<HResult>{c.result});
        socketActionAnswer = CURLM_OK;
    }
}

} // namespace
