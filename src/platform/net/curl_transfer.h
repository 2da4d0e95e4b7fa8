#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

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
// its status callback. curl's callbacks only buffer and post; the callback
// is called from the event loop (dispatch), one call at a time.
//
// Every request carries the moniker's session (cookies to its own origin,
// referrer) and the headers that the callback gives in BeginningTransaction,
// asked for before the first request is sent (the moniker's user agent when
// they name none). A GET is held at its first body byte until the callback
// has started; when its request headers then differ from those sent, the
// resource is requested again with them from the address that answered,
// before any data is delivered. Other verbs are sent once.
class CurlTransfer : public QObject, public UrlTransfer, public DataStream {
    Q_OBJECT
public:
    CurlTransfer(CurlUrlService& service, const Moniker& moniker, std::shared_ptr<BindContext> context,
                 BindStatusCallback* callback, const UrlProxy& proxy);
    ~CurlTransfer() override;

    // Schedules the first callbacks.
    void start();
    // From the service: curl finished the current request.
    void finished(CURL* easy, int curlResult);
    // From the service: a new loop turn, after this transfer waited for one;
    // true when it reads again.
    bool takeTurn();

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
    size_t takeBody(const char* data, size_t size);
    size_t takeHeader(const char* data, size_t size);
    qsizetype heldCap() const;
    void noteEffectiveUrl();

    void scheduleDispatch();
    void dispatch();
    bool hasWork() const;
    void advance();
    void begin();
    void negotiate();
    void finishWithoutResponse();
    bool deliver();
    void end();
    void fail(HResult result);
    // `errorText`: what the service can tell beyond the result, or empty.
    void stop(HResult result, const QString& errorText = QString());

    void issue(const Request& request);
    void dropRequest();
    void resume();
    HResult resultOf(int curlResult) const;
    // The words that name what failed, for a failure that its code alone
    // does not explain (a proxy that cannot be reached); empty otherwise.
    QString failureDetail(int curlResult) const;
    quint32 securityProblem() const;
    QString requestHeaderText(const Request& request) const;
    static QList<QByteArray> headerLines(const QString& block);
    // The lines of a callback's header block as they are sent.
    QList<QByteArray> requestHeaders(const QString& block) const;
    static QList<QByteArray> normalised(const QList<QByteArray>& lines);
    static QByteArray origin(const QUrl& url);

    CurlUrlService& m_service;
    const CurlLibrary& m_curl;
    Moniker m_moniker;
    std::shared_ptr<BindContext> m_context;
    BindStatusCallback* m_callback;
    UrlProxy m_proxy;

    Phase m_phase = Phase::Begin;
    CURL* m_easy = nullptr;
    curl_slist* m_headerList = nullptr;
    Request m_request;
    BindInfo m_bindInfo;

    // The response of the current request.
    HttpResponseHeaders m_headers;
    QByteArray m_rawHeaders;
    bool m_blockComplete = false;   // the empty line after the last status line arrived
    bool m_willFollow = false;      // that block is a redirect that curl follows
    bool m_responseReady = false;   // the headers of the response to deliver are known
    QUrl m_effectiveUrl;
    bool m_curlDone = false;
    int m_curlResult = 0;
    long m_verifyResult = 0;

    // Received body not read by the callback yet.
    HeldBytes m_held;
    quint64 m_received = 0;
    bool m_paused = false;
    bool m_firstDelivered = false;

    std::deque<Notice> m_notices;
    bool m_started = false;
    bool m_authAsked = false;
    QString m_userName;
    QString m_password;
    QByteArray m_authOrigin;
    bool m_proxyAuth = false;
    unsigned long m_authMethods = 0;
    bool m_securityAsked = false;
    bool m_waiveCertificate = false;

    HResult m_failure = S_OK;       // set by a failing callback or our own checks
    bool m_abortRequested = false;
    bool m_busy = false;
    bool m_dispatchPosted = false;
    bool m_released = false;
};
