#include "platform/engine/web_engine_view_factory.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <malloc.h>

#include "platform/engine/loopback_probe.h"
#include "platform/engine/offline_request_filter.h"
#include "platform/engine/post_request_log.h"
#include "platform/engine/web_engine_download.h"
#include "platform/engine/web_engine_view.h"

namespace {

constexpr int ProbeTimeLimitMs = 300;
constexpr int ClearTimeLimitMs = 10000;
// Sites are asked for Russian first, as a Russian desktop browser asks.
constexpr const char* AcceptLanguage = "ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7";

// The engine draws its own texts (error pages, page menus of its own) in the
// locale it is started with, whatever the system language: Russian, unless
// the user's engine options name a language already. The engine reads its
// options when its first profile is made.
void useRussianEngineLocale()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--lang="))
        return;
    flags += flags.isEmpty() ? "--lang=ru" : " --lang=ru";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

// The name a link's `download` attribute gave a download. The engine
// suggests that name first; without it, it suggests the Content-Disposition
// name (the same one the answer gives the download again), the last part of
// the address or a made-up "qwe_download" name, and none of those two is one.
QString downloadAttributeName(const QString& suggested, const QUrl& address)
{
    if (suggested.isEmpty() || suggested.startsWith(QLatin1String("qwe_download"))
        || suggested == address.fileName(QUrl::FullyEncoded) || suggested == address.fileName(QUrl::FullyDecoded))
        return {};
    return suggested;
}

} // namespace

WebEngineViewFactory::WebEngineViewFactory(const QString& storagePath, const QString& cachePath, QObject* parent)
    : QObject(parent),
      m_storagePath(storagePath),
      m_cachePath(cachePath),
      m_postLog(new PostRequestLog(this))
{
    useRussianEngineLocale();
    m_offlineFilter = new OfflineRequestFilter(m_postLog, this);
    m_firstRequestWatch = connect(m_offlineFilter, &OfflineRequestFilter::requestSeen, this,
                                 &WebEngineViewFactory::onFirstRequest);
    // The engine frees a closed page's memory (some 10 MB in this process)
    // into the C heap, which keeps it: after 200 tabs were closed the browser
    // held 1.9 GB where it had started with 0.3 GB. Trimming once the closing
    // is over hands it back.
    m_heapTrim.setSingleShot(true);
    m_heapTrim.setInterval(1000);
    connect(&m_heapTrim, &QTimer::timeout, this, [] { malloc_trim(0); });
}

QWebEngineProfile* WebEngineViewFactory::profile()
{
    if (m_profile)
        return m_profile;
    // The engine reads the application proxy now; refreshProxy() brings it
    // later changes.
    m_profile = new QWebEngineProfile(QStringLiteral("veltrane"));
    m_profile->setPersistentStoragePath(m_storagePath);
    m_profile->setCachePath(m_cachePath);
    m_profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    m_profile->setUrlRequestInterceptor(m_offlineFilter);
    m_profile->setHttpAcceptLanguage(QString::fromLatin1(AcceptLanguage));
    // Pop-ups reach NewWindow2, whose handler decides about them, unless
    // they are blocked here.
    m_profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, !m_popUpsBlocked);

    QWebEngineCookieStore* store = m_profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie& cookie) { m_cookies.add(cookie); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie& cookie) { m_cookies.remove(cookie); });
    store->loadAllCookies();

    connect(m_profile, &QWebEngineProfile::downloadRequested, this, &WebEngineViewFactory::onDownloadRequested);
    return m_profile;
}

WebEngineViewFactory::~WebEngineViewFactory()
{
    // Pages must go before the profile that serves them.
    for (const QPointer<WebEngineView>& view : m_views) {
        if (view)
            view->releaseEngine();
    }
    if (m_profile) {
        m_profile->setUrlRequestInterceptor(nullptr);
        delete m_profile;
    }
}

BrowserView* WebEngineViewFactory::createView(QWidget* parent)
{
    auto* view = new WebEngineView(profile(), &m_allowedCertificates, parent);
    m_views.removeAll(nullptr);
    m_views.append(view);
    connect(view, &BrowserView::BeforeNavigate2, this, [this, view] { m_lastNavigated = view; });
    connect(view, &QObject::destroyed, &m_heapTrim, qOverload<>(&QTimer::start));
    return view;
}

void WebEngineViewFactory::afterFirstRequest(std::function<void()> call)
{
    if (m_requestSeen)
        call();
    else
        m_firstRequestCalls.push_back(std::move(call));
}

void WebEngineViewFactory::onFirstRequest()
{
    disconnect(m_firstRequestWatch);
    m_requestSeen = true;
    // The interceptor runs inside the engine's work of sending the request:
    // the calls come once that work is done.
    QTimer::singleShot(0, this, [calls = std::move(m_firstRequestCalls)] {
        for (const std::function<void()>& call : calls)
            call();
    });
    m_firstRequestCalls.clear();
}

void WebEngineViewFactory::setOffline(bool offline)
{
    m_offlineFilter->setOffline(offline);
    if (!offline && m_proxyRefreshPending)
        refreshProxy();
}

bool WebEngineViewFactory::isOffline() const
{
    return m_offlineFilter->isOffline();
}

void WebEngineViewFactory::setPopUpsBlocked(bool blocked)
{
    m_popUpsBlocked = blocked;
    if (m_profile)
        m_profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, !blocked);
}

bool WebEngineViewFactory::popUpsBlocked() const
{
    return m_popUpsBlocked;
}

int WebEngineViewFactory::blockedRequests() const
{
    return m_offlineFilter->blockedCount();
}

void WebEngineViewFactory::clearHttpCache()
{
    // Loads that start while the engine clears its cache can hang for good,
    // so this returns only when a load of our own gets through again.
    profile()->clearHttpCache();
    LoopbackProbe probe(m_profile);
    const QDeadlineTimer deadline(ClearTimeLimitMs);
    while (!probe.load(ProbeTimeLimitMs) && !deadline.hasExpired()) {
    }
}

void WebEngineViewFactory::clearCookies()
{
    profile()->cookieStore()->deleteAllCookies();
    m_cookies.forgetStored();
}

void WebEngineViewFactory::clearVisitedLinks()
{
    profile()->clearAllVisitedLinks();
}

void WebEngineViewFactory::applyProxy(const ProxySettings& proxy)
{
    m_proxy = proxy;
    const bool usable = !proxy.Address.trimmed().isEmpty() && proxy.Port >= 1 && proxy.Port <= 65535;
    const QNetworkProxy applied = usable ? QNetworkProxy(QNetworkProxy::HttpProxy, proxy.Address.trimmed(),
                                                         quint16(proxy.Port), proxy.UserName, proxy.Password)
                                         : QNetworkProxy(QNetworkProxy::NoProxy);
    if (applied == QNetworkProxy::applicationProxy())
        return;
    QNetworkProxy::setApplicationProxy(applied);
    // A profile made later reads the proxy itself.
    if (m_profile)
        refreshProxy();
}

void WebEngineViewFactory::refreshProxy()
{
    // Offline, the refreshing requests would be blocked; going online does it.
    m_proxyRefreshPending = isOffline();
    if (m_proxyRefreshPending)
        return;
    // The engine looks at the application proxy only when it resolves the
    // proxy of a request, and a change it finds there serves the requests
    // after that one. Two loads of our own, one after the other, make the
    // next page load the first to go the new way.
    LoopbackProbe probe(m_profile);
    for (int i = 0; i < 2; ++i)
        probe.load(ProbeTimeLimitMs * 10);
}

ProxySettings WebEngineViewFactory::appliedProxy() const
{
    return m_proxy;
}

QString WebEngineViewFactory::cookieHeader(const QUrl& address)
{
    profile();
    const std::vector<QNetworkCookie> stored = m_readStoredCookies ? m_readStoredCookies()
                                                                   : std::vector<QNetworkCookie>();
    return m_cookies.cookieHeader(address, QDateTime::currentDateTimeUtc(), stored);
}

void WebEngineViewFactory::setStoredCookies(std::function<std::vector<QNetworkCookie>()> readStored)
{
    m_readStoredCookies = std::move(readStored);
}

QString WebEngineViewFactory::cookieFilePath() const
{
    return m_storagePath + QStringLiteral("/Cookies");
}

const CookieMirror& WebEngineViewFactory::cookies() const
{
    return m_cookies;
}

void WebEngineViewFactory::onDownloadRequested(QWebEngineDownloadRequest* download)
{
    QWebEnginePage* page = download->page();
    WebEngineView* view = viewOf(page);
    // Saving a page is the engine's own work; its view reports the end.
    if (download->isSavePageDownload()) {
        if (view)
            view->watchSave(download);
        return;
    }

    if (!view)
        view = m_lastNavigated;

    Moniker moniker;
    moniker.address = download->url();
    if (const QWebEnginePage* source = page ? page : (view ? view->page() : nullptr))
        moniker.referrer = source->url().toString(QUrl::FullyEncoded);
    moniker.cookies = cookieHeader(moniker.address);
    moniker.userAgent = m_profile->httpUserAgent();
    moniker.acceptLanguage = m_profile->httpAcceptLanguage();
    moniker.suggestedFileName = download->suggestedFileName();
    moniker.downloadName = downloadAttributeName(moniker.suggestedFileName, moniker.address);
    moniker.mimeType = download->mimeType();
    const QString scheme = moniker.address.scheme();
    // A local file is read by the engine: the URL service fetches from the
    // network only.
    moniker.repeatable = scheme != QLatin1String("blob") && scheme != QLatin1String("data") && !moniker.address.isLocalFile()
                         && !m_postLog->wasPosted(moniker.address);

    // Decided here, inside the request: what can be requested again the URL
    // service fetches, and the engine writes nothing itself; what cannot, the
    // engine downloads into a private folder, from where the hand-over takes it.
    if (moniker.repeatable) {
        download->cancel();
    } else {
        moniker.engineDownload = WebEngineDownload::accept(download);
        if (!moniker.engineDownload)
            return;
    }

    // The handler may open dialogs; it runs from the event loop, not inside
    // the engine's request.
    if (view) {
        QMetaObject::invokeMethod(
            view, [view, moniker] { emit view->FileDownload(view, moniker); }, Qt::QueuedConnection);
    }
}

WebEngineView* WebEngineViewFactory::viewOf(const QObject* page) const
{
    if (!page)
        return nullptr;
    for (const QPointer<WebEngineView>& view : m_views) {
        if (view && view->page() == page)
            return view;
    }
    return nullptr;
}
