#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

#include <atomic>
#include <deque>
#include <memory>

#include "platform/net/bind_status_callback.h"
#include "platform/net/data_stream.h"
#include "platform/net/held_bytes.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/moniker.h"
#include "platform/net/url_proxy.h"
#include "platform/net/url_transfer.h"

class BindContext;
class CurlLibrary;
class CurlUrlService;
typedef void CURL;
struct curl_slist;

// One bind of CurlUrlService: the curl requests made for it and the calls to
// its status callback. curl's callbacks run on the network thread and only
// record what arrived (Arrived) and post; the transfer takes it from there
// on its own thread (collect) and calls the callback from that thread's
// event loop (dispatch), one call at a time.
//
// Every request carries the moniker's session (cookies to its own origin,
// referrer) and the headers that the callback gives in BeginningTransaction,
// asked for before the first request is sent (the moniker's user agent when
// they name none). A GET is held at its first body byte until the callback
// has started; when its request headers then differ from those sent, the
// resource is requested again with them from the address that answered,
// before any data is delivered. So it is, once, when the server answers a
// request that asked for a range with a part or with 416 (the range cannot
// be satisfied): the callback may find that the part does not fit.
// Other verbs are sent once.
class CurlTransfer : public QObject, public UrlTransfer, public DataStream {
    Q_OBJECT
public:
    CurlTransfer(CurlUrlService& service, const Moniker& moniker, std::shared_ptr<BindContext> context,
                 BindStatusCallback* callback, const UrlProxy& proxy);
    ~CurlTransfer() override;

    // Schedules the first callbacks.
    void start();
    // From the service, on the network thread with its lock held: curl
    // finished the current request.
    void finished(CURL* easy, int curlResult);
    // From the service: the multi handle failed; a request on it ends with
    // `result`, from the event loop.
    void multiFailed(HResult result);
    // From the service: a new loop turn, after this transfer waited for one.
    void takeTurn();

    void Abort() override;
    void Release() override;
    const HttpResponseHeaders* HttpInfo() const override;
    qint64 Read(char* buffer, qint64 maximum) override;
    QByteArrayView Peek() const override;
    void Skip(qint64 count) override;

private:
    enum class Phase { Begin, Probing, Requesting, Streaming, Stopped };
    struct Request {
        QUrl url;
        quint32 verb = BINDVERB_GET;
        QByteArray customVerb;
        QByteArray body;
        QList<QByteArray> headers; // "Name: value" lines from the callback
    };
    struct Notice {
        quint32 code;
        QString text;
    };

    static size_t bodyCallback(char* data, size_t size, size_t count, void* transfer);
    static size_t headerCallback(char* data, size_t size, size_t count, void* transfer);
    // With the service's lock held (on the network thread, or in a call into curl here).
    size_t takeBody(const char* data, size_t size);
    size_t takeHeader(const char* data, size_t size);
    void noteEffectiveUrl();
    // Posts a dispatch unless one is posted; on any thread.
    void wake();

    // Takes what curl's callbacks left in m_arrived.
    void collect();
    // With the service's lock held: lets curl go on when the transfer has
    // room for more; false when curl refuses.
    [[nodiscard]] bool unpause();
    // The response was negotiated: the body may flow.
    void startStreaming();

    void scheduleDispatch();
    void dispatch();
    bool hasWork() const;
    void advance();
    void begin();
    void negotiate();
    // The address that answered: after redirects, else the one asked.
    QUrl answeringUrl() const;
    // Asks the callback for the request's headers once more; when they
    // differ from those sent, requests the resource again with them from
    // answeringUrl(). True when the transfer waits for that answer now (or
    // stops).
    bool askAgain();
    void finishWithoutResponse();
    bool deliver();
    void end();
    void fail(HResult result);
    // `errorText`: what the service can tell beyond the result, or empty.
    void stop(HResult result, const QString& errorText = QString());

    void issue(const Request& request);
    void dropRequest();
    [[nodiscard]] HResult resultOf(int curlResult) const;
    // The words that name what failed, for a failure that its code alone
    // does not explain (a proxy that cannot be reached, too many
    // redirects); empty otherwise.
    QString failureDetail(int curlResult) const;
    quint32 securityProblem() const;
    QString requestHeaderText(const Request& request) const;
    static QList<QByteArray> headerLines(const QString& block);
    // The lines of a callback's header block as they are sent.
    QList<QByteArray> requestHeaders(const QString& block) const;
    static QList<QByteArray> normalised(const QList<QByteArray>& lines);
    // Whether one of `lines` is a header named `name` (in any case).
    static bool hasHeader(const QList<QByteArray>& lines, QByteArrayView name);
    static QByteArray origin(const QUrl& url);

    CurlUrlService& m_service;
    const CurlLibrary& m_curl;
    Moniker m_moniker;
    std::shared_ptr<BindContext> m_context;
    BindStatusCallback* m_callback;
    UrlProxy m_proxy;
    Phase m_phase = Phase::Begin;

    // The current request as sent and the curl handles that carry it.
    struct Sent {
        Request request;
        BindInfo bindInfo;
        CURL* easy = nullptr;
        curl_slist* headerList = nullptr;
    };
    // The answer to the current request.
    struct Answer {
        HttpResponseHeaders headers;
        QByteArray rawHeaders;
        bool blockComplete = false; // the empty line after the last status line arrived
        bool willFollow = false;    // that block is a redirect that curl follows
        bool ready = false;         // the headers of the response to deliver are known
        QUrl effectiveUrl;
        bool curlDone = false;
        int curlResult = 0;
        long verifyResult = 0;
    };
    // Received body not read by the callback yet.
    struct Body {
        HeldBytes held;
        quint64 received = 0; // bytes taken from curl's side so far
        bool firstDelivered = false;
    };
    // What curl's callbacks wrote for the current request and the transfer
    // has not taken yet, under the service's lock.
    struct Arrived {
        Answer answer;
        QByteArray body;
        bool paused = false;    // curl is held until the body is taken
        bool streaming = false; // the response was negotiated: the body may flow
        std::deque<Notice> notices;
        HResult failure = S_OK; // our own check of the answer failed
    };
    // Asked of the callback once per bind; the answers go with every later request.
    struct Challenges {
        bool authAsked = false;
        QString userName;
        QString password;
        QByteArray authOrigin;
        bool proxyAuth = false;
        unsigned long authMethods = 0;
        bool securityAsked = false;
        bool waiveCertificate = false;
        bool rangeRefused = false;  // the callback was asked again after the answer to a range
    };
    // The callback's calls on the event loop.
    struct Calls {
        std::deque<Notice> notices;
        bool started = false; // OnStartBinding was called
        bool busy = false;
        bool waitingTurn = false; // the turn's budget was spent: data waits for the next
    };
    // Why and whether the bind ends early.
    struct Stopping {
        HResult failure = S_OK; // set by a failing callback or our own checks
        bool requested = false;
        bool released = false;
    };

    // Written on this thread only, the easy handle under the service's lock.
    Sent m_sent;
    // As taken from m_arrived: the callback's view of the answer.
    Answer m_answer;
    Body m_body;
    Arrived m_arrived;
    std::atomic<bool> m_posted{false}; // a dispatch is queued
    Challenges m_challenges;
    Calls m_calls;
    Stopping m_stopping;
};
