// The URL service on the real libcurl against the fault server, with faults
// of the library put in through its functions.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/net/bind_context.h"
#include "platform/net/curl_library.h"
#include "platform/net/curl_url_service.h"
#include "platform/net/data_stream.h"
#include "support/browser_callback.h"
#include "support/download_harness.h"
#include "support/fault_server.h"
#include "support/wait_until.h"

namespace {

// What the socket actions answer: curl's own work until a test sets a
// fault, then that fault, with nothing done.
std::atomic<int> socketActionAnswer{CURLM_OK};
decltype(&::curl_multi_socket_action) realSocketAction = nullptr;

CURLMcode faultySocketAction(CURLM* multi, curl_socket_t socket, int events, int* running)
{
    const int answer = socketActionAnswer.load();
    return answer == CURLM_OK ? realSocketAction(multi, socket, events, running) : CURLMcode(answer);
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
        std::unique_ptr<CurlLibrary> curl = CurlLibrary::open();
        ASSERT_TRUE(curl);
        realSocketAction = curl->multiSocketAction;
        curl->multiSocketAction = &faultySocketAction;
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
