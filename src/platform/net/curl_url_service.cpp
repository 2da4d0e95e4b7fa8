#include "platform/net/curl_url_service.h"

#include <QSocketNotifier>

#include <curl/curl.h>

#include <algorithm>

#include "platform/net/bind_context.h"
#include "platform/net/curl_library.h"
#include "platform/net/curl_transfer.h"

namespace {

// Received bytes per loop turn for all transfers together: a few socket
// reads' worth, as much as one transfer takes in a turn on its own (its
// held-data cap), so one download runs as fast as before while many keep a
// turn as short as one does.
constexpr qsizetype TurnBudget = 2 * 1024 * 1024;
// What a transfer that takes its turn may read before it notices that the
// budget is spent (one socket read): a turn lets so many of them go on that
// together they cannot read much more than the budget.
constexpr qsizetype TurnShare = 512 * 1024;

} // namespace

struct CurlUrlService::Socket {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
    bool wantRead = false;
};

CurlUrlService::CurlUrlService(QObject* parent) : CurlUrlService(nullptr, parent)
{
}

CurlUrlService::CurlUrlService(std::unique_ptr<CurlLibrary> curl, QObject* parent)
    : QObject(parent)
    , m_curl(std::move(curl))
    , m_budget(TurnBudget)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    m_turn.setSingleShot(true);
    connect(&m_turn, &QTimer::timeout, this, &CurlUrlService::nextTurn);
}

CurlUrlService::~CurlUrlService()
{
    m_waiting.clear();
    m_transfers.clear();
    // Cleanup still calls the socket callback, so it runs while this object is whole.
    if (m_multi)
        m_curl->multiCleanup(m_multi);
}

bool CurlUrlService::start()
{
    if (m_multi)
        return true;
    if (!m_curl)
        m_curl = CurlLibrary::open();
    if (!m_curl)
        return false;
    m_multi = m_curl->multiInit();
    if (!m_multi)
        return false;
    m_curl->multiSetopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlUrlService::socketCallback);
    m_curl->multiSetopt(m_multi, CURLMOPT_SOCKETDATA, this);
    m_curl->multiSetopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlUrlService::timerCallback);
    m_curl->multiSetopt(m_multi, CURLMOPT_TIMERDATA, this);
    return true;
}

HResult CurlUrlService::BindToStorage(const Moniker& moniker, const std::shared_ptr<BindContext>& context,
                                      UrlTransfer** transfer)
{
    if (!context || !context->bindStatusCallback())
        return E_INVALIDARG;
    if (!moniker.address.isValid() || moniker.address.isRelative())
        return INET_E_INVALID_URL;
    const QString scheme = moniker.address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return INET_E_UNKNOWN_PROTOCOL;
    if (moniker.address.host().isEmpty())
        return INET_E_INVALID_URL;
    if (m_offline)
        return INET_E_NO_SESSION;
    if (!start())
        return INET_E_CANNOT_INSTANTIATE_OBJECT;
    m_transfers.push_back(
        std::make_unique<CurlTransfer>(*this, moniker, context, context->bindStatusCallback(), m_proxy));
    m_transfers.back()->start();
    if (transfer)
        *transfer = m_transfers.back().get();
    return MK_S_ASYNCHRONOUS;
}

void CurlUrlService::SetProxy(const UrlProxy& proxy)
{
    m_proxy = proxy;
}

void CurlUrlService::SetOffline(bool offline)
{
    m_offline = offline;
}

void CurlUrlService::dispose(CurlTransfer* transfer)
{
    m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), transfer), m_waiting.end());
    auto it = std::find_if(m_transfers.begin(), m_transfers.end(),
                           [transfer](const auto& held) { return held.get() == transfer; });
    if (it != m_transfers.end())
        m_transfers.erase(it);
}

const CurlLibrary& CurlUrlService::curl() const
{
    return *m_curl;
}

CURLM* CurlUrlService::multi() const
{
    return m_multi;
}

void CurlUrlService::kick()
{
    if (!m_timer.isActive())
        m_timer.start(0);
}

void CurlUrlService::spend(qsizetype bytes)
{
    if (budgetSpent())
        return;
    m_budget -= bytes;
    if (!budgetSpent())
        return;
    // The rest of this turn reads nothing; the next one starts from the loop.
    for (Socket* socketData : m_sockets)
        enableReading(socketData);
    m_turn.start(0);
}

bool CurlUrlService::budgetSpent() const
{
    return m_budget <= 0;
}

void CurlUrlService::waitForTurn(CurlTransfer* transfer)
{
    if (std::find(m_waiting.begin(), m_waiting.end(), transfer) == m_waiting.end())
        m_waiting.push_back(transfer);
}

qsizetype CurlUrlService::turnShare() const
{
    return std::max(TurnShare, TurnBudget / qsizetype(std::max<size_t>(1, m_transfers.size())));
}

void CurlUrlService::nextTurn()
{
    m_budget = TurnBudget;
    for (Socket* socketData : m_sockets)
        enableReading(socketData);
    // Those that waited longest go first, as many as the budget can serve;
    // the others wait for the turn after.
    qsizetype shares = TurnBudget / TurnShare;
    while (!m_waiting.empty() && shares > 0 && !budgetSpent()) {
        CurlTransfer* transfer = m_waiting.front();
        m_waiting.erase(m_waiting.begin());
        if (transfer->takeTurn())
            --shares;
    }
    if (!m_waiting.empty())
        m_turn.start(0);
}

void CurlUrlService::enableReading(Socket* socketData)
{
    if (socketData->read)
        socketData->read->setEnabled(socketData->wantRead && !budgetSpent());
}

int CurlUrlService::socketCallback(void*, int socket, int what, void* service, void* socketData)
{
    static_cast<CurlUrlService*>(service)->watch(socket, what, static_cast<Socket*>(socketData));
    return 0;
}

int CurlUrlService::timerCallback(CURLM*, long timeoutMs, void* service)
{
    auto* self = static_cast<CurlUrlService*>(service);
    if (timeoutMs < 0)
        self->m_timer.stop();
    else
        self->m_timer.start(static_cast<int>(timeoutMs));
    return 0;
}

void CurlUrlService::watch(int socket, int what, Socket* socketData)
{
    if (what == CURL_POLL_REMOVE) {
        if (!socketData)
            return;
        // curl may hand out the same socket number again at once: silence the
        // old notifiers now and free them later.
        for (QSocketNotifier* notifier : {socketData->read, socketData->write}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
        m_sockets.erase(std::remove(m_sockets.begin(), m_sockets.end(), socketData), m_sockets.end());
        delete socketData;
        m_curl->multiAssign(m_multi, socket, nullptr);
        return;
    }
    if (!socketData) {
        socketData = new Socket;
        m_sockets.push_back(socketData);
        m_curl->multiAssign(m_multi, socket, socketData);
    }
    const bool wantRead = what & CURL_POLL_IN;
    const bool wantWrite = what & CURL_POLL_OUT;
    if (wantRead && !socketData->read) {
        socketData->read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(socketData->read, &QSocketNotifier::activated, this,
                [this, socket] { act(socket, CURL_CSELECT_IN); });
    }
    if (wantWrite && !socketData->write) {
        socketData->write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(socketData->write, &QSocketNotifier::activated, this,
                [this, socket] { act(socket, CURL_CSELECT_OUT); });
    }
    // Exactly the directions curl asks for: a leftover write notifier spins
    // the loop. Reading waits while the turn's budget is spent.
    socketData->wantRead = wantRead;
    enableReading(socketData);
    if (socketData->write)
        socketData->write->setEnabled(wantWrite);
}

void CurlUrlService::act(int socket, int events)
{
    int running = 0;
    const CURLMcode code = m_curl->multiSocketAction(m_multi, socket, events, &running);
    readCompletions();
    if (code != CURLM_OK)
        failAll(code);
}

void CurlUrlService::failAll(int multiCode)
{
    // No callback is called from here: each transfer ends from the loop.
    const HResult result = multiCode == CURLM_OUT_OF_MEMORY ? E_OUTOFMEMORY : INET_E_DOWNLOAD_FAILURE;
    for (const auto& transfer : m_transfers)
        transfer->multiFailed(result);
}

void CurlUrlService::readCompletions()
{
    int left = 0;
    while (CURLMsg* message = m_curl->multiInfoRead(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        CurlTransfer* transfer = nullptr;
        m_curl->easyGetinfo(easy, CURLINFO_PRIVATE, &transfer);
        if (transfer)
            transfer->finished(easy, result);
    }
}
