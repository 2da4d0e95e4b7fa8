/*
 * Runs one HTTP download as a conversation with a callback, split between two sides. curl's
 * callbacks only record headers, body bytes and the outcome in m_arrived, which the service's lock
 * guards, and post dispatch(). In the event loop dispatch() runs advance(), which takes that
 * record over with collect() and steps m_phase from Begin through Probing or Requesting to
 * Streaming and Stopped, calling the callback on the way. issue() may replace the request several
 * times before streaming starts, but not after. A callback call may abort or release the transfer,
 * which m_stopping records for the code that follows.
 */
#include "platform/net/curl_transfer.h"

#include <algorithm>
#include <mutex>

#include "platform/net/bind_context.h"
#include "platform/net/curl_library.h"
#include "platform/net/curl_url_service.h"

namespace {

// A big receive buffer keeps the number of socket reads low; the cap on
// held data (the service's held share) bounds the memory of a transfer.
constexpr long ReceiveBufferSize = 256 * 1024;
// As many as browsers follow.
constexpr long MaxRedirects = 20;
// The hosts the engine never sends to a proxy, which the pages' downloads
// reach directly too: the name localhost and the names below it, loopback
// and link-local addresses. curl checks every hop of a redirect against it.
constexpr const char* DirectHosts = "localhost,127.0.0.0/8,::1,169.254.0.0/16,fe80::/10";

// Addresses reach the callback as texts that may be shown or printed: the
// user name and password in an address go to the server only.
QString shownAddress(const QUrl& address)
{
    return address.toString(QUrl::RemoveUserInfo);
}

// Counts only together with a Location header. 304 is left out, as it answers a conditional
// request and leads nowhere.
bool isRedirect(int status)
{
    return status == 300 || status == 301 || status == 302 || status == 303 || status == 307
        || status == 308;
}

} // namespace

// Sends nothing yet. The callback is a plain pointer and must live until OnStopBinding() has been
// called or Release() has cleared it.
CurlTransfer::CurlTransfer(CurlUrlService& service, const Moniker& moniker,
                           std::shared_ptr<BindContext> context, BindStatusCallback* callback,
                           const UrlProxy& proxy)
    : m_service(service)
    , m_curl(service.curl())
    , m_moniker(moniker)
    , m_context(std::move(context))
    , m_callback(callback)
    , m_proxy(proxy)
{
}

CurlTransfer::~CurlTransfer()
{
    // curl holds this object as the data of its callbacks, so the handle must go before the
    // members do.
    dropRequest();
}

void CurlTransfer::start()
{
    // Posted rather than run here, so the callback's first call comes from the event loop and not
    // from inside start().
    scheduleDispatch();
}

// ---- curl side: record and post, never call the callback ----

size_t CurlTransfer::bodyCallback(char* data, size_t size, size_t count, void* transfer)
{
    return static_cast<CurlTransfer*>(transfer)->takeBody(data, size * count);
}

size_t CurlTransfer::headerCallback(char* data, size_t size, size_t count, void* transfer)
{
    return static_cast<CurlTransfer*>(transfer)->takeHeader(data, size * count);
}

// Runs inside curl, and also inside unpause() while collect() or startStreaming() holds the
// service's lock, so it must not take that lock itself.
size_t CurlTransfer::takeBody(const char* data, size_t size)
{
    Arrived& arrived = m_arrived;
    // The first body byte shows that the final headers are in, so the answer can be negotiated
    // before the body is read.
    if (!arrived.answer.ready) {
        arrived.answer.ready = true;
        noteEffectiveUrl();
        wake();
    }
    // Held at the first byte until the response has been negotiated.
    if (!arrived.streaming) {
        // With the pause code curl keeps this block and hands it over again once it may go on, so
        // nothing is appended here.
        arrived.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    arrived.body.append(data, qsizetype(size));
    wake();
    // Full: stop reading. What curl gives is always taken, never refused: a
    // refused block is kept aside by curl and handed over again from
    // curl_easy_pause, on the thread that lets it go on.
    if (arrived.body.size() >= m_service.heldShare() && m_curl.easyPause(m_sent.easy, CURLPAUSE_RECV) == CURLE_OK)
        arrived.paused = true;
    // The whole block counts as taken even when it overshoots the share: with a share of 100 and
    // 90 held, a block of 30 leaves 120 and then pauses.
    return size;
}

// Takes one header line per call. A transfer can bring several blocks, one for a 100, one for each
// redirect and one for the final answer; rawHeaders keeps only the latest.
size_t CurlTransfer::takeHeader(const char* data, size_t size)
{
    Answer& answer = m_arrived.answer;
    const QByteArrayView line(data, qsizetype(size));
    // A status line opens a new block, so what the previous one left, willFollow included, no
    // longer holds.
    if (line.startsWith("HTTP/")) {
        answer.rawHeaders.clear();
        answer.blockComplete = false;
        answer.willFollow = false;
    }
    answer.headers.addLine(line);
    if (answer.headers.overflowed()) {
        // Returning 0 makes curl give up, and this failure is what the callback is told in the
        // end.
        m_arrived.failure = INET_E_DATA_NOT_AVAILABLE;
        return 0;
    }
    answer.rawHeaders.append(line);
    // The blank line ends the block; only now are the status and the Location header both known.
    if (line.trimmed().isEmpty()) {
        answer.blockComplete = true;
        const int status = answer.headers.statusCode();
        const auto location = answer.headers.value("Location");
        if (isRedirect(status) && location && !location->isEmpty()) {
            char* current = nullptr;
            m_curl.easyGetinfo(m_sent.easy, CURLINFO_EFFECTIVE_URL, &current);
            const QUrl base = QUrl::fromEncoded(QByteArray(current ? current : ""));
            // Location may be relative, so it is resolved against the address that sent it: "/b"
            // in an answer from "/a/c" leads to "/b" on the same host.
            const QUrl target = base.resolved(QUrl::fromEncoded(*location));
            answer.willFollow = true;
            m_arrived.notices.push_back({BINDSTATUS_REDIRECTING, shownAddress(target)});
            wake();
        }
    }
    return size;
}

void CurlTransfer::finished(CURL* easy, int curlResult)
{
    // A message about a handle that has since been replaced or dropped must not end the current
    // request.
    if (easy != m_sent.easy)
        return;
    Answer& answer = m_arrived.answer;
    answer.curlDone = true;
    answer.curlResult = curlResult;
    // Read now, because collect() frees the handle as soon as it sees curlDone.
    m_curl.easyGetinfo(m_sent.easy, CURLINFO_SSL_VERIFYRESULT, &answer.verifyResult);
    noteEffectiveUrl();
    // Still not ready means that no body byte came. A 204 ends with CURLE_OK and becomes an
    // answer. A 302 whose target refuses the connection has willFollow set and stays without one,
    // so finishWithoutResponse() reports the connection error. Statuses below 200 are interim and
    // do not count.
    if (!answer.ready && m_arrived.failure == S_OK && answer.headers.statusCode() >= 200) {
        // A response without a body, or one cut off right after its headers.
        answer.ready = curlResult == CURLE_OK || (answer.blockComplete && !answer.willFollow);
    }
    wake();
}

void CurlTransfer::multiFailed(HResult result)
{
    // A transfer without a live request no longer depends on the multi handle, for instance when
    // its whole body has already arrived.
    if (!m_sent.easy)
        return;
    fail(result);
    scheduleDispatch();
}

// Ends the wait that advance() began with waitForTurn(); until waitingTurn is cleared, hasWork()
// ignores held data.
void CurlTransfer::takeTurn()
{
    m_calls.waitingTurn = false;
    scheduleDispatch();
}

void CurlTransfer::noteEffectiveUrl()
{
    // The text belongs to the curl handle, so it is copied into a QUrl at once. Without one, the
    // address set by issue() stays.
    char* effective = nullptr;
    m_curl.easyGetinfo(m_sent.easy, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective)
        m_arrived.answer.effectiveUrl = QUrl::fromEncoded(QByteArray(effective));
}

void CurlTransfer::wake()
{
    // One queued call is enough for however many blocks arrive before the event loop gets there:
    // exchange() returns true for all but the first.
    if (!m_posted.exchange(true))
        QMetaObject::invokeMethod(this, &CurlTransfer::dispatch, Qt::QueuedConnection);
}

// ---- between the two sides ----

void CurlTransfer::collect()
{
    bool done = false;
    bool refused = false;
    {
        std::lock_guard lock(m_service.lock());
        Arrived& arrived = m_arrived;
        m_calls.notices.insert(m_calls.notices.end(), arrived.notices.begin(), arrived.notices.end());
        arrived.notices.clear();
        // The first failure is kept. It does not stop the transfer by itself: it waits for curl's
        // result and then takes precedence in resultOf().
        if (m_stopping.failure == S_OK)
            m_stopping.failure = arrived.failure;
        // Copied once per request, so later changes to the recorded headers, such as trailers
        // after the body, do not reach the callback.
        if (arrived.answer.ready && !m_answer.ready) {
            m_answer.headers = arrived.answer.headers;
            m_answer.rawHeaders = arrived.answer.rawHeaders;
            m_answer.effectiveUrl = arrived.answer.effectiveUrl;
            m_answer.ready = true;
        }
        if (arrived.answer.curlDone && !m_answer.curlDone) {
            m_answer.curlDone = true;
            m_answer.curlResult = arrived.answer.curlResult;
            m_answer.verifyResult = arrived.answer.verifyResult;
            m_answer.effectiveUrl = arrived.answer.effectiveUrl;
            done = true;
        }
        // The callback reads one buffer while curl fills the other.
        if (m_body.held.isEmpty() && !arrived.body.isEmpty()) {
            // Counted on the swap, so bytes still waiting in arrived.body are not part of
            // received. The swap empties that buffer, which gives unpause() the room it checks
            // for.
            m_body.received += quint64(arrived.body.size());
            arrived.body = m_body.held.exchange(std::move(arrived.body));
            refused = !unpause();
        }
    }
    // fail() and dropRequest() take the service's lock themselves, so both wait until the block
    // above has let it go.
    if (refused)
        fail(INET_E_DOWNLOAD_FAILURE);
    if (done)
        dropRequest();
}

// Call with the service's lock held. True means no error, not that curl was resumed: with nothing
// paused, no handle or a buffer still full there is nothing to do.
bool CurlTransfer::unpause()
{
    Arrived& arrived = m_arrived;
    if (!arrived.paused || !m_sent.easy || arrived.body.size() >= m_service.heldShare())
        return true;
    // Cleared before the call, because the body callback may run inside it and pause again.
    // Clearing it afterwards would lose that pause, and nothing would ever resume curl.
    arrived.paused = false;
    // May call the body callback before it returns; that only records.
    const bool going = m_curl.easyPause(m_sent.easy, CURLPAUSE_CONT) == CURLE_OK;
    m_service.kick();
    return going;
}

void CurlTransfer::startStreaming()
{
    bool refused = false;
    {
        std::lock_guard lock(m_service.lock());
        // Must be set before unpause(), or takeBody() would turn away the block that curl hands
        // over again and pause at once.
        m_arrived.streaming = true;
        refused = !unpause();
    }
    if (refused)
        fail(INET_E_DOWNLOAD_FAILURE);
}

// ---- UrlTransfer and DataStream ----

void CurlTransfer::Abort()
{
    if (m_phase == Phase::Stopped)
        return;
    // OnStopBinding() is not called from here: advance() sees the request and reaches stop(),
    // which reports E_ABORT unless a failure was recorded earlier.
    m_stopping.requested = true;
    dropRequest();
    scheduleDispatch();
}

// Ends the transfer without OnStopBinding(). As m_callback becomes null, code that follows a
// callback call must test m_stopping before it uses the callback again. Inside a callback the
// object has to outlive the call, so dispatch() disposes of it once advance() has returned.
void CurlTransfer::Release()
{
    m_stopping.released = true;
    m_stopping.requested = true;
    m_callback = nullptr;
    dropRequest();
    if (!m_calls.busy)
        m_service.dispose(this);
}

const HttpResponseHeaders* CurlTransfer::HttpInfo() const
{
    // Null until an answer is ready, and null again after issue() has sent another request, since
    // that resets m_answer.
    return m_answer.ready ? &m_answer.headers : nullptr;
}

// Read(), Peek() and Skip() take no lock: they touch only held, which curl's side does not write
// and collect() swaps only when it is empty.
qint64 CurlTransfer::Read(char* buffer, qint64 maximum)
{
    return m_body.held.read(buffer, maximum);
}

QByteArrayView CurlTransfer::Peek() const
{
    return m_body.held.unread();
}

void CurlTransfer::Skip(qint64 count)
{
    m_body.held.skip(count);
}

// ---- event-loop side: the callback's calls ----

void CurlTransfer::scheduleDispatch()
{
    if (m_phase == Phase::Stopped || m_stopping.released)
        return;
    wake();
}

void CurlTransfer::dispatch()
{
    // Cleared before any work, so that whatever arrives from here on posts a new call instead of
    // being missed.
    m_posted = false;
    // A nested event loop inside one of our callbacks must not call again.
    if (m_calls.busy || m_stopping.released)
        return;
    m_calls.busy = true;
    advance();
    m_calls.busy = false;
    if (m_stopping.released) {
        // Has to come last: no member may be used after it.
        m_service.dispose(this);
        return;
    }
    // What arrived meanwhile, also while a nested loop kept this one waiting.
    collect();
    // A dispatch() that came while busy was set has been turned away, so its work is scheduled
    // again here.
    if (hasWork())
        scheduleDispatch();
}

bool CurlTransfer::hasWork() const
{
    if (m_phase == Phase::Stopped)
        return false;
    if (m_stopping.requested || !m_calls.notices.empty() || m_phase == Phase::Begin)
        return true;
    // A transfer waiting for its turn reports no work, or it would post itself over and over;
    // takeTurn() wakes it.
    if (m_phase == Phase::Streaming)
        return !m_calls.waitingTurn && (!m_body.held.isEmpty() || m_answer.curlDone);
    return m_answer.ready || m_answer.curlDone;
}

void CurlTransfer::advance()
{
    // Each round looks in a fixed order: a stop first, then queued notices, then the phase. So a
    // redirect is reported before the answer it led to, and no queued notice follows an abort.
    while (!m_stopping.released && m_phase != Phase::Stopped) {
        collect();
        if (m_stopping.requested) {
            stop(m_stopping.failure != S_OK ? m_stopping.failure : E_ABORT);
            return;
        }
        if (!m_calls.notices.empty()) {
            const Notice notice = m_calls.notices.front();
            m_calls.notices.pop_front();
            fail(m_callback->OnProgress(0, 0, notice.code, notice.text));
            continue;
        }
        switch (m_phase) {
        case Phase::Begin:
            begin();
            continue;
        case Phase::Probing:
        case Phase::Requesting:
            // Tested before curlDone, because a short response may have set both by now and its
            // body still has to be delivered.
            if (m_answer.ready) {
                negotiate();
                continue;
            }
            if (m_answer.curlDone)
                finishWithoutResponse();
            return;
        case Phase::Streaming:
            // With the service's budget spent, the block stays in held until takeTurn(). A
            // transfer with nothing held need not wait to end.
            if (!m_body.held.isEmpty() && m_service.budgetSpent()) {
                m_calls.waitingTurn = true;
                m_service.waitForTurn(this);
                return;
            }
            if (deliver()) {
                // A stop asked for by the callback is carried out now rather than a turn later.
                if (m_stopping.requested)
                    continue;
                return; // one block per loop turn
            }
            // held is empty here, and collect() would have refilled it from arrived.body in the
            // same locked step that read curlDone, so no byte is left to deliver.
            if (m_answer.curlDone)
                end();
            return;
        case Phase::Stopped:
            return;
        }
    }
}

void CurlTransfer::begin()
{
    // The priority itself is not used; only a failing result matters.
    int priority = 0;
    fail(m_callback->GetPriority(priority));
    if (m_stopping.requested)
        return;
    quint32 bindFlags = 0;
    fail(m_callback->GetBindInfo(bindFlags, m_sent.bindInfo));
    if (m_stopping.requested)
        return;
    // Queued, so the callback hears of it after BeginningTransaction(), in the next round of
    // advance().
    m_calls.notices.push_back({BINDSTATUS_FINDINGRESOURCE, m_moniker.address.host()});
    Request request;
    request.url = m_moniker.address;
    request.verb = m_sent.bindInfo.bindVerb;
    request.customVerb = m_sent.bindInfo.customVerb.toLatin1();
    if (request.verb != BINDVERB_GET)
        request.body = m_sent.bindInfo.body;
    // The first request already carries the callback's headers: when its
    // answer after the start is the same, the resource is requested once
    // (a link that serves its file only once still works). A body is sent
    // once in any case.
    QString block;
    fail(m_callback->BeginningTransaction(shownAddress(request.url), QString(), 0, block));
    if (m_stopping.requested)
        return;
    request.headers = requestHeaders(block);
    // Probing lets negotiate() repeat a GET after OnStartBinding() if the callback then wants
    // other headers; the other verbs skip that step.
    m_phase = request.verb == BINDVERB_GET ? Phase::Probing : Phase::Requesting;
    issue(request);
}

void CurlTransfer::negotiate()
{
    const int status = m_answer.headers.statusCode();
    // Asked once per transfer. After an empty user name, or a second refusal with the credentials
    // sent, the error response goes on to the callback like any other.
    if ((status == 401 || status == 407) && !m_challenges.authAsked) {
        m_challenges.authAsked = true;
        QWidget* window = nullptr;
        QString userName;
        QString password;
        fail(m_callback->Authenticate(window, userName, password));
        if (m_stopping.requested)
            return;
        if (!userName.isEmpty()) {
            m_challenges.userName = userName;
            m_challenges.password = password;
            m_challenges.proxyAuth = status == 407;
            // The scheme the server offered, so that the next request answers it at once.
            const QByteArray challenge =
                m_answer.headers.value(m_challenges.proxyAuth ? "Proxy-Authenticate" : "WWW-Authenticate").value_or(QByteArray()).toLower();
            // "Digest realm=..." selects digest alone. A challenge that starts with neither word
            // leaves curl both methods to choose from.
            m_challenges.authMethods = challenge.startsWith("digest") ? CURLAUTH_DIGEST
                : challenge.startsWith("basic")             ? CURLAUTH_BASIC
                                                            : (CURLAUTH_BASIC | CURLAUTH_DIGEST);
            // Credentials go to the address that asked for them, not to the
            // one that redirected there.
            Request again = m_sent.request;
            again.url = answeringUrl();
            m_challenges.authOrigin = origin(again.url);
            issue(again);
            return;
        }
    }
    // OnStartBinding() is called once, however many requests the transfer makes.
    if (!m_calls.started) {
        m_calls.started = true;
        if (Failed(m_callback->OnStartBinding(this))) {
            fail(E_ABORT);
            return;
        }
        if (m_stopping.requested)
            return;
        if (m_phase == Phase::Probing) {
            m_phase = Phase::Requesting;
            // True means that a new request is under way or the transfer is stopping, so this
            // answer is done with. False keeps it and goes on to OnResponse().
            if (askAgain())
                return;
        }
    } else if ((m_answer.headers.statusCode() == 206 || m_answer.headers.refusesRange()) && !m_challenges.rangeRefused
               && hasHeader(m_sent.request.headers, "Range")) {
        // The callback may ask without the range, once: also when the part
        // came encoded, or is not the part of the entity it asked for.
        m_challenges.rangeRefused = true;
        if (askAgain())
            return;
    }
    // Only there to receive the callback's text; no request is made from it.
    QString additional;
    fail(m_callback->OnResponse(quint32(status), QString::fromUtf8(m_answer.rawHeaders),
                                requestHeaderText(m_sent.request), additional));
    if (m_stopping.requested)
        return;
    m_phase = Phase::Streaming;
    startStreaming();
}

// A repeated request goes straight to the address that answered instead of walking the redirects
// again.
QUrl CurlTransfer::answeringUrl() const
{
    return m_answer.effectiveUrl.isEmpty() ? m_sent.request.url : m_answer.effectiveUrl;
}

// Asks the callback for its headers once more and repeats the request only if they differ. The
// verb and the body come from the request already sent, not from the new bindInfo.
bool CurlTransfer::askAgain()
{
    const QUrl url = answeringUrl();
    quint32 bindFlags = 0;
    fail(m_callback->GetBindInfo(bindFlags, m_sent.bindInfo));
    QString block;
    fail(m_callback->BeginningTransaction(shownAddress(url), requestHeaderText(m_sent.request), 0, block));
    if (m_stopping.requested)
        return true;
    const QList<QByteArray> wanted = requestHeaders(block);
    if (normalised(wanted) == normalised(m_sent.request.headers))
        return false;
    Request again = m_sent.request;
    again.url = url;
    again.headers = wanted;
    issue(again);
    return true;
}

void CurlTransfer::finishWithoutResponse()
{
    // The callback is asked once per transfer, and only S_OK repeats the request. A second failure
    // of this kind falls through to resultOf().
    if (m_answer.curlResult == CURLE_PEER_FAILED_VERIFICATION && !m_challenges.securityAsked) {
        m_challenges.securityAsked = true;
        const HResult answer = m_callback->OnSecurityProblem(securityProblem());
        if (m_stopping.requested)
            return;
        if (answer == S_OK) {
            m_challenges.waiveCertificate = true;
            issue(m_sent.request);
            return;
        }
        stop(INET_E_SECURITY_PROBLEM);
        return;
    }
    stop(resultOf(m_answer.curlResult), failureDetail(m_answer.curlResult));
}

bool CurlTransfer::deliver()
{
    if (m_body.held.isEmpty())
        return false;
    // 0 stands for an unknown length. A negative one is raised to 0, because the cast would turn
    // it into a huge number.
    const quint64 maximum = quint64(std::max<qint64>(0, m_answer.headers.contentLength().value_or(0)));
    const bool first = !m_body.firstDelivered;
    m_body.firstDelivered = true;
    m_service.spend(m_body.held.size());
    fail(m_callback->OnProgress(m_body.received, maximum,
                                first ? BINDSTATUS_BEGINDOWNLOADDATA : BINDSTATUS_DOWNLOADINGDATA,
                                shownAddress(m_answer.effectiveUrl)));
    if (m_stopping.requested || m_stopping.released)
        return true;
    // If the callback leaves data in held, it is called again on a later turn, and both the next
    // block and end() wait until held is empty.
    fail(m_callback->OnDataAvailable(first ? BSCF_FIRSTDATANOTIFICATION : BSCF_INTERMEDIATEDATANOTIFICATION,
                                     m_body.received, *this));
    return true;
}

void CurlTransfer::end()
{
    const HResult result = resultOf(m_answer.curlResult);
    // The closing progress call is made only for a complete download; a failed one goes straight
    // to OnStopBinding().
    if (result == S_OK) {
        const quint64 maximum = quint64(std::max<qint64>(0, m_answer.headers.contentLength().value_or(0)));
        fail(m_callback->OnProgress(m_body.received, maximum, BINDSTATUS_ENDDOWNLOADDATA,
                                    shownAddress(m_answer.effectiveUrl)));
        if (m_stopping.requested || m_stopping.released)
            return;
    }
    stop(result);
}

// Takes callback results as well as the transfer's own errors: a success changes nothing, and the
// first failure is kept. It only marks the transfer and frees the request, so the caller must
// return for advance() to reach stop().
void CurlTransfer::fail(HResult result)
{
    if (!Failed(result))
        return;
    if (m_stopping.failure == S_OK)
        m_stopping.failure = result;
    m_stopping.requested = true;
    dropRequest();
}

void CurlTransfer::stop(HResult result, const QString& errorText)
{
    dropRequest();
    // Set before OnStopBinding(), so that an Abort() from inside that call returns at once.
    m_phase = Phase::Stopped;
    m_body.held.release();
    {
        std::lock_guard lock(m_service.lock());
        m_arrived.body = QByteArray();
    }
    // The bind is over: no answer can change it.
    static_cast<void>(m_callback->OnStopBinding(result, errorText));
}

// ---- requests ----

void CurlTransfer::issue(const Request& request)
{
    // The argument may be m_sent.request itself, as finishWithoutResponse() passes it, so
    // dropRequest() must leave that field alone.
    dropRequest();
    m_sent.request = request;
    m_answer = Answer();
    m_answer.effectiveUrl = request.url;
    m_body.held.clear();
    m_body.received = 0;

    m_sent.easy = m_curl.easyInit();
    if (!m_sent.easy) {
        fail(E_OUTOFMEMORY);
        return;
    }
    CURL* e = m_sent.easy;
    // curl copies its string options, so temporaries like this one may go at the end of the
    // statement.
    m_curl.easySetopt(e, CURLOPT_URL, request.url.toEncoded().constData());
    m_curl.easySetopt(e, CURLOPT_PRIVATE, this);
    m_curl.easySetopt(e, CURLOPT_NOSIGNAL, 1L);
    m_curl.easySetopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    m_curl.easySetopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    m_curl.easySetopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    m_curl.easySetopt(e, CURLOPT_MAXREDIRS, MaxRedirects);
    // Credentials never follow a redirect to another host.
    m_curl.easySetopt(e, CURLOPT_UNRESTRICTED_AUTH, 0L);
    m_curl.easySetopt(e, CURLOPT_BUFFERSIZE, ReceiveBufferSize);
    m_curl.easySetopt(e, CURLOPT_WRITEFUNCTION, &CurlTransfer::bodyCallback);
    m_curl.easySetopt(e, CURLOPT_WRITEDATA, this);
    m_curl.easySetopt(e, CURLOPT_HEADERFUNCTION, &CurlTransfer::headerCallback);
    m_curl.easySetopt(e, CURLOPT_HEADERDATA, this);
    m_curl.easySetopt(e, CURLOPT_CLOSESOCKETFUNCTION, &CurlUrlService::closeSocketCallback);
    m_curl.easySetopt(e, CURLOPT_CLOSESOCKETDATA, &m_service);
    if (m_challenges.waiveCertificate) {
        m_curl.easySetopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
        m_curl.easySetopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    }

    if (m_proxy.host.isEmpty()) {
        // An empty string, unlike an option left unset, also keeps curl from taking a proxy from
        // the environment.
        m_curl.easySetopt(e, CURLOPT_PROXY, "");
    } else {
        const QByteArray proxy = "http://" + m_proxy.host.toUtf8() + ':' + QByteArray::number(m_proxy.port);
        m_curl.easySetopt(e, CURLOPT_PROXY, proxy.constData());
        m_curl.easySetopt(e, CURLOPT_NOPROXY, DirectHosts);
        if (!m_proxy.user.isEmpty()) {
            m_curl.easySetopt(e, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
            m_curl.easySetopt(e, CURLOPT_PROXYUSERNAME, m_proxy.user.toUtf8().constData());
            m_curl.easySetopt(e, CURLOPT_PROXYPASSWORD, m_proxy.password.toUtf8().constData());
        }
    }
    // Comes after the configured proxy login, so that the answer to a 407 replaces it. A login for
    // a site is added only when the request goes to the origin that asked for it.
    if (!m_challenges.userName.isEmpty()) {
        if (m_challenges.proxyAuth) {
            m_curl.easySetopt(e, CURLOPT_PROXYAUTH, long(m_challenges.authMethods));
            m_curl.easySetopt(e, CURLOPT_PROXYUSERNAME, m_challenges.userName.toUtf8().constData());
            m_curl.easySetopt(e, CURLOPT_PROXYPASSWORD, m_challenges.password.toUtf8().constData());
        } else if (origin(request.url) == m_challenges.authOrigin) {
            m_curl.easySetopt(e, CURLOPT_HTTPAUTH, long(m_challenges.authMethods));
            m_curl.easySetopt(e, CURLOPT_USERNAME, m_challenges.userName.toUtf8().constData());
            m_curl.easySetopt(e, CURLOPT_PASSWORD, m_challenges.password.toUtf8().constData());
        }
    }

    switch (request.verb) {
    case BINDVERB_GET:
        break;
    case BINDVERB_POST:
        // The size has to be set first: curl would otherwise measure the body as a C string and
        // cut it at the first zero byte.
        m_curl.easySetopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        m_curl.easySetopt(e, CURLOPT_COPYPOSTFIELDS, request.body.constData());
        break;
    default: {
        const QByteArray verb = request.verb == BINDVERB_PUT ? QByteArray("PUT") : request.customVerb;
        // The verb goes into the request line as it stands, where a space or control character
        // would break the line: "MY VERB" contains character 32 and is refused.
        const bool token = !verb.isEmpty()
            && std::all_of(verb.begin(), verb.end(), [](char c) { return c > 32 && c < 127; });
        if (!token) {
            fail(INET_E_INVALID_REQUEST);
            return;
        }
        // COPYPOSTFIELDS makes this a POST for curl; CUSTOMREQUEST only replaces the word that is
        // sent.
        m_curl.easySetopt(e, CURLOPT_CUSTOMREQUEST, verb.constData());
        m_curl.easySetopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        m_curl.easySetopt(e, CURLOPT_COPYPOSTFIELDS, request.body.constData());
        break;
    }
    }

    // The session goes only to the moniker's own origin: curl keeps a Cookie
    // line given here from other hosts on redirects, and a second request to
    // another host gets none.
    m_sent.headerList = m_curl.slistAppend(m_sent.headerList, "Expect:");
    if (!m_moniker.cookies.isEmpty() && origin(request.url) == origin(m_moniker.address))
        m_sent.headerList = m_curl.slistAppend(m_sent.headerList, ("Cookie: " + m_moniker.cookies.toUtf8()).constData());
    if (!m_moniker.referrer.isEmpty())
        m_curl.easySetopt(e, CURLOPT_REFERER, m_moniker.referrer.toUtf8().constData());
    for (const QByteArray& line : request.headers)
        m_sent.headerList = m_curl.slistAppend(m_sent.headerList, line.constData());
    // curl does not copy the list, so it must outlive the handle; dropRequest() frees the two in
    // that order.
    m_curl.easySetopt(e, CURLOPT_HTTPHEADER, m_sent.headerList);

    bool added = false;
    {
        std::lock_guard lock(m_service.lock());
        // Reset before the handle is added, as curl may start recording the new answer from then
        // on.
        m_arrived = Arrived();
        m_arrived.answer.effectiveUrl = request.url;
        added = m_curl.multiAddHandle(m_service.multi(), e) == CURLM_OK;
        if (added)
            m_service.kick();
    }
    if (!added)
        fail(INET_E_DOWNLOAD_FAILURE);
}

// May be called with or without a request, but not with the service's lock held. The old handle
// records nothing more after it, yet body bytes already in m_arrived stay there for collect().
void CurlTransfer::dropRequest()
{
    if (!m_sent.easy && !m_sent.headerList)
        return;
    std::lock_guard lock(m_service.lock());
    if (m_sent.easy) {
        m_curl.multiRemoveHandle(m_service.multi(), m_sent.easy);
        m_curl.easyCleanup(m_sent.easy);
        m_sent.easy = nullptr;
    }
    if (m_sent.headerList) {
        m_curl.slistFreeAll(m_sent.headerList);
        m_sent.headerList = nullptr;
    }
    m_arrived.paused = false;
}

HResult CurlTransfer::resultOf(int curlResult) const
{
    // A recorded failure is more exact than curl's code: oversized headers end in curl as a write
    // error, which the switch would turn into INET_E_DOWNLOAD_FAILURE instead of
    // INET_E_DATA_NOT_AVAILABLE.
    if (m_stopping.failure != S_OK)
        return m_stopping.failure;
    switch (curlResult) {
    case CURLE_OK:
        return S_OK;
    case CURLE_URL_MALFORMAT:
        return INET_E_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
        return INET_E_RESOURCE_NOT_FOUND;
    case CURLE_COULDNT_CONNECT:
        return INET_E_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return INET_E_CONNECTION_TIMEOUT;
    case CURLE_TOO_MANY_REDIRECTS:
        return INET_E_REDIRECTING;
    case CURLE_LOGIN_DENIED:
        return INET_E_AUTHENTICATION_REQUIRED;
    case CURLE_OUT_OF_MEMORY:
        return E_OUTOFMEMORY;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return INET_E_SECURITY_PROBLEM;
    case CURLE_UNSUPPORTED_PROTOCOL: // the scheme was checked: an HTTP/0.9 or garbled reply
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
        return INET_E_DATA_NOT_AVAILABLE;
    default:
        return INET_E_DOWNLOAD_FAILURE;
    }
}

// An empty text means that there is nothing to add to the result code.
QString CurlTransfer::failureDetail(int curlResult) const
{
    // The code's own text only says that the request is being redirected.
    if (curlResult == CURLE_TOO_MANY_REDIRECTS)
        return QStringLiteral("Слишком много перенаправлений (больше %1).").arg(MaxRedirects);
    // Behind a proxy every connection goes to the proxy: a refused or
    // unknown proxy is what the user must be told about, not the Internet.
    if (m_proxy.host.isEmpty())
        return QString();
    const QString proxy = QStringLiteral("%1:%2").arg(m_proxy.host).arg(m_proxy.port);
    if (curlResult == CURLE_COULDNT_CONNECT)
        return QStringLiteral("Прокси-сервер %1 не отвечает.").arg(proxy);
    if (curlResult == CURLE_COULDNT_RESOLVE_PROXY)
        return QStringLiteral("Прокси-сервер %1 не найден.").arg(proxy);
    return QString();
}

quint32 CurlTransfer::securityProblem() const
{
    // The numbers are OpenSSL's certificate verification codes, as finished() read them from the
    // handle.
    switch (m_answer.verifyResult) {
    case 0: // the chain was fine: curl's own host name check failed
        return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case 9:  // not yet valid
    case 10: // expired
        return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case 2:  // unable to get issuer certificate
    case 18: // self-signed certificate
    case 19: // self-signed certificate in chain
    case 20: // unable to get local issuer certificate
    case 21: // unable to verify the first certificate
        return ERROR_INTERNET_INVALID_CA;
    case 23:
        return ERROR_INTERNET_SEC_CERT_REVOKED;
    default:
        return ERROR_INTERNET_SEC_CERT_ERRORS;
    }
}

QString CurlTransfer::requestHeaderText(const Request& request) const
{
    // Covers only the lines from requestHeaders(): the cookie, the referrer and any login are
    // added in issue() and do not appear here.
    QByteArray text;
    for (const QByteArray& line : request.headers)
        text += line + "\r\n";
    return QString::fromUtf8(text);
}

QList<QByteArray> CurlTransfer::headerLines(const QString& block)
{
    QList<QByteArray> lines;
    // Trimming removes the \r of each line end. Of "Range: bytes=5-\r\njunk\r\n" only the first
    // line is kept, as "junk" has no colon.
    for (QByteArray line : block.toUtf8().split('\n')) {
        line = line.trimmed();
        const qsizetype colon = line.indexOf(':');
        // Only "Name: value" lines; no line can smuggle another one in.
        if (colon <= 0 || line.contains('\r') || line.contains('\0'))
            continue;
        lines.append(line);
    }
    return lines;
}

QList<QByteArray> CurlTransfer::requestHeaders(const QString& block) const
{
    // The callback's lines come first, and a default is added only for a name they lack, so it
    // cannot double one of them.
    QList<QByteArray> lines = headerLines(block);
    // Without one of the callback's own, the request names the page's agent.
    if (!hasHeader(lines, "User-Agent") && !m_moniker.userAgent.isEmpty())
        lines.append("User-Agent: " + m_moniker.userAgent.toUtf8());
    // A download saves the resource's own bytes, and only those can be
    // resumed byte for byte.
    if (!hasHeader(lines, "Accept-Encoding"))
        lines.append("Accept-Encoding: identity");
    return lines;
}

bool CurlTransfer::hasHeader(const QList<QByteArray>& lines, QByteArrayView name)
{
    // Compares the whole name before the colon, so "Range" does not match "If-Range".
    return std::any_of(lines.begin(), lines.end(), [name](const QByteArray& line) {
        return line.left(line.indexOf(':')).trimmed().compare(name, Qt::CaseInsensitive) == 0;
    });
}

QList<QByteArray> CurlTransfer::normalised(const QList<QByteArray>& lines)
{
    // For comparison only; the lines are sent as requestHeaders() made them. "Range:  bytes=5-"
    // and "range:bytes=5-" both become "range:bytes=5-", and sorting hides a change of order.
    QList<QByteArray> result;
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        result.append(line.left(colon).trimmed().toLower() + ':' + line.mid(colon + 1).trimmed());
    }
    std::sort(result.begin(), result.end());
    return result;
}

QByteArray CurlTransfer::origin(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // The default port is spelled out, so that an https address with port 443 and one without a
    // port give the same text.
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    return (scheme + "://" + url.host().toLower() + ':' + QString::number(port)).toUtf8();
}
