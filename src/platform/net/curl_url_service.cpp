/*
 * Runs http and https binds through one shared curl multi handle. The thread that owns the service
 * makes binds, keeps the list of transfers and paces delivery, while the network thread drives
 * curl through act() and hands each finished request to its transfer. The handle is used under
 * lock(). BindToStorage() opens curl on first use, and a transfer stays owned here until dispose()
 * or the destructor. Delivery shares a byte budget that nextTurn() refills.
 */
#include "platform/net/curl_url_service.h"

#include <curl/curl.h>

#include <algorithm>
#include <utility>

#include "platform/net/bind_context.h"
#include "platform/net/curl_library.h"
#include "platform/net/curl_transfer.h"
#include "platform/net/network_thread.h"

namespace {

// Received bytes that all transfers together hold for their callbacks, and
// give them in one loop turn: as much as one transfer holds on its own, so
// one download runs as fast as alone while many keep a turn as short as one
// does.
constexpr qsizetype HeldBudget = 2 * 1024 * 1024;
// Never less than one socket read per transfer.
constexpr qsizetype MinimumShare = 256 * 1024;

} // namespace

CurlUrlService::CurlUrlService(QObject* parent) : CurlUrlService(nullptr, parent)
{
}

CurlUrlService::CurlUrlService(std::unique_ptr<CurlLibrary> curl, QObject* parent)
    : QObject(parent)
    , m_curl(std::move(curl))
    , m_budget(HeldBudget)
{
    m_turn.setSingleShot(true);
    connect(&m_turn, &QTimer::timeout, this, &CurlUrlService::nextTurn);
}

CurlUrlService::~CurlUrlService()
{
    // Transfers refer back to this service, so they go while the multi handle, lock and network
    // thread still exist.
    m_waiting.clear();
    m_transfers.clear();
    if (m_multi) {
        // Cleanup still calls the socket callback, so it runs while the thread is there.
        std::lock_guard lock(m_network->lock());
        m_curl->multiCleanup(m_multi);
        m_multi = nullptr;
    }
    // The lock is reached through m_network, so the guard above has to be gone before this.
    m_network.reset();
}

bool CurlUrlService::start()
{
    // A failed attempt leaves m_multi null, so the next bind tries again, reusing the library if
    // that much was opened.
    if (m_multi)
        return true;
    if (!m_curl)
        m_curl = CurlLibrary::open();
    if (!m_curl)
        return false;
    CURLM* multi = m_curl->multiInit();
    if (!multi)
        return false;
    m_curl->multiSetopt(multi, CURLMOPT_SOCKETFUNCTION, &CurlUrlService::socketCallback);
    m_curl->multiSetopt(multi, CURLMOPT_SOCKETDATA, this);
    m_curl->multiSetopt(multi, CURLMOPT_TIMERFUNCTION, &CurlUrlService::timerCallback);
    m_curl->multiSetopt(multi, CURLMOPT_TIMERDATA, this);
    m_network = std::make_unique<NetworkThread>([this](int socket, int events) { act(socket, events); });
    // act() reads m_multi on the network thread, so it is published under the lock.
    std::lock_guard lock(m_network->lock());
    m_multi = multi;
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
    // Counted before start(), so the new transfer's share already includes itself.
    m_transferCount = m_transfers.size();
    m_transfers.back()->start();
    // The caller gets a plain pointer; ownership stays in m_transfers.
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
    // Unlisted before it is destroyed, or a later nextTurn() would call a freed transfer.
    m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), transfer), m_waiting.end());
    auto it = std::find_if(m_transfers.begin(), m_transfers.end(),
                           [transfer](const auto& held) { return held.get() == transfer; });
    if (it != m_transfers.end())
        m_transfers.erase(it);
    m_transferCount = m_transfers.size();
}

const CurlLibrary& CurlUrlService::curl() const
{
    return *m_curl;
}

CURLM* CurlUrlService::multi() const
{
    return m_multi;
}

std::mutex& CurlUrlService::lock()
{
    return m_network->lock();
}

void CurlUrlService::kick()
{
    m_network->kick();
}

// One transfer may hold 2 MiB and four 512 KiB each; sixteen would get 128 KiB, so the minimum
// lifts them to 256 KiB. Beyond eight transfers the shares therefore add up to more than
// HeldBudget. The count is atomic because the network thread may ask too.
qsizetype CurlUrlService::heldShare() const
{
    return std::max(MinimumShare, HeldBudget / qsizetype(std::max<size_t>(1, m_transferCount)));
}

void CurlUrlService::spend(qsizetype bytes)
{
    // May go below zero when a block is larger than what was left.
    m_budget -= bytes;
}

bool CurlUrlService::budgetSpent() const
{
    return m_budget <= 0;
}

void CurlUrlService::waitForTurn(CurlTransfer* transfer)
{
    if (std::find(m_waiting.begin(), m_waiting.end(), transfer) == m_waiting.end())
        m_waiting.push_back(transfer);
    // The next turn starts once the loop has been round.
    if (!m_turn.isActive())
        m_turn.start(0);
}

void CurlUrlService::nextTurn()
{
    // Set afresh, not added to, so an overdraft is not carried over. The list is swapped out first
    // because takeTurn() may queue a transfer again through waitForTurn().
    m_budget = HeldBudget;
    // Those that waited longest go first; those that find the budget spent
    // again wait for the turn after.
    const std::vector<CurlTransfer*> waiting = std::exchange(m_waiting, {});
    for (CurlTransfer* transfer : waiting)
        transfer->takeTurn();
}

int CurlUrlService::socketCallback(void*, int socket, int what, void* service, void*)
{
    static_cast<CurlUrlService*>(service)->m_network->watch(socket, what);
    return 0;
}

int CurlUrlService::closeSocketCallback(void* service, int socket)
{
    static_cast<CurlUrlService*>(service)->m_network->closeSocket(socket);
    return 0;
}

int CurlUrlService::timerCallback(CURLM*, long timeoutMs, void* service)
{
    // curl passes -1 to cancel its timer, so the value goes on unchanged.
    static_cast<CurlUrlService*>(service)->m_network->setTimeout(timeoutMs);
    return 0;
}

void CurlUrlService::act(int socket, int events)
{
    if (!m_multi)
        return;
    int running = 0;
    const CURLMcode code = m_curl->multiSocketAction(m_multi, socket, events, &running);
    // Read even after a failed action, so requests that did finish report their own result.
    readCompletions();
    // Queued, since m_transfers belongs to the service's thread and this runs on the network
    // thread.
    if (code != CURLM_OK)
        QMetaObject::invokeMethod(this, [this, code] { failAll(code); }, Qt::QueuedConnection);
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
        // Copied out first, because curl may invalidate the message once its handle is touched.
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        CurlTransfer* transfer = nullptr;
        m_curl->easyGetinfo(easy, CURLINFO_PRIVATE, &transfer);
        if (transfer)
            transfer->finished(easy, result);
    }
}
