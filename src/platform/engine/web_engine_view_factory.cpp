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

} // namespace

WebEngineViewFactory::WebEngineViewFactory(const QString& storagePath, const QString& cachePath, QObject* parent)
    : QObject(parent),
      storagePath_(storagePath),
      cachePath_(cachePath),
      postLog_(new PostRequestLog(this))
{
    offlineFilter_ = new OfflineRequestFilter(postLog_, this);
    firstRequestWatch_ = connect(offlineFilter_, &OfflineRequestFilter::requestSeen, this,
                                 &WebEngineViewFactory::onFirstRequest);
    // The engine frees a closed page's memory (some 10 MB in this process)
    // into the C heap, which keeps it: after 200 tabs were closed the browser
    // held 1.9 GB where it had started with 0.3 GB. Trimming once the closing
    // is over hands it back.
    heapTrim_.setSingleShot(true);
    heapTrim_.setInterval(1000);
    connect(&heapTrim_, &QTimer::timeout, this, [] { malloc_trim(0); });
}

QWebEngineProfile* WebEngineViewFactory::profile()
{
    if (profile_)
        return profile_;
    // The engine reads the application proxy now; refreshProxy() brings it
    // later changes.
    profile_ = new QWebEngineProfile(QStringLiteral("veltrane"));
    profile_->setPersistentStoragePath(storagePath_);
    profile_->setCachePath(cachePath_);
    profile_->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile_->setUrlRequestInterceptor(offlineFilter_);
    // Pop-ups reach NewWindow2, whose handler decides about them, unless
    // they are blocked here.
    profile_->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, !popUpsBlocked_);

    QWebEngineCookieStore* store = profile_->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie& cookie) { cookies_.add(cookie); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie& cookie) { cookies_.remove(cookie); });
    store->loadAllCookies();

    connect(profile_, &QWebEngineProfile::downloadRequested, this, &WebEngineViewFactory::onDownloadRequested);
    return profile_;
}

WebEngineViewFactory::~WebEngineViewFactory()
{
    // Pages must go before the profile that serves them.
    for (const QPointer<WebEngineView>& view : views_) {
        if (view)
            view->releaseEngine();
    }
    if (profile_) {
        profile_->setUrlRequestInterceptor(nullptr);
        delete profile_;
    }
}

BrowserView* WebEngineViewFactory::createView(QWidget* parent)
{
    auto* view = new WebEngineView(profile(), parent);
    views_.removeAll(nullptr);
    views_.append(view);
    connect(view, &BrowserView::BeforeNavigate2, this, [this, view] { lastNavigated_ = view; });
    connect(view, &QObject::destroyed, &heapTrim_, qOverload<>(&QTimer::start));
    return view;
}

void WebEngineViewFactory::afterFirstRequest(std::function<void()> call)
{
    if (requestSeen_)
        call();
    else
        firstRequestCalls_.push_back(std::move(call));
}

void WebEngineViewFactory::onFirstRequest()
{
    disconnect(firstRequestWatch_);
    requestSeen_ = true;
    // The interceptor runs inside the engine's work of sending the request:
    // the calls come once that work is done.
    QTimer::singleShot(0, this, [calls = std::move(firstRequestCalls_)] {
        for (const std::function<void()>& call : calls)
            call();
    });
    firstRequestCalls_.clear();
}

void WebEngineViewFactory::setOffline(bool offline)
{
    offlineFilter_->setOffline(offline);
    if (!offline && proxyRefreshPending_)
        refreshProxy();
}

bool WebEngineViewFactory::isOffline() const
{
    return offlineFilter_->isOffline();
}

void WebEngineViewFactory::setPopUpsBlocked(bool blocked)
{
    popUpsBlocked_ = blocked;
    if (profile_)
        profile_->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, !blocked);
}

bool WebEngineViewFactory::popUpsBlocked() const
{
    return popUpsBlocked_;
}

int WebEngineViewFactory::blockedRequests() const
{
    return offlineFilter_->blockedCount();
}

void WebEngineViewFactory::clearHttpCache()
{
    // Loads that start while the engine clears its cache can hang for good,
    // so this returns only when a load of our own gets through again.
    profile()->clearHttpCache();
    LoopbackProbe probe(profile_);
    const QDeadlineTimer deadline(ClearTimeLimitMs);
    while (!probe.load(ProbeTimeLimitMs) && !deadline.hasExpired()) {
    }
}

void WebEngineViewFactory::clearCookies()
{
    profile()->cookieStore()->deleteAllCookies();
}

void WebEngineViewFactory::clearVisitedLinks()
{
    profile()->clearAllVisitedLinks();
}

void WebEngineViewFactory::applyProxy(const ProxySettings& proxy)
{
    proxy_ = proxy;
    const bool usable = !proxy.Address.trimmed().isEmpty() && proxy.Port >= 1 && proxy.Port <= 65535;
    const QNetworkProxy applied = usable ? QNetworkProxy(QNetworkProxy::HttpProxy, proxy.Address.trimmed(),
                                                         quint16(proxy.Port), proxy.UserName, proxy.Password)
                                         : QNetworkProxy(QNetworkProxy::NoProxy);
    if (applied == QNetworkProxy::applicationProxy())
        return;
    QNetworkProxy::setApplicationProxy(applied);
    // A profile made later reads the proxy itself.
    if (profile_)
        refreshProxy();
}

void WebEngineViewFactory::refreshProxy()
{
    // Offline, the refreshing requests would be blocked; going online does it.
    proxyRefreshPending_ = isOffline();
    if (proxyRefreshPending_)
        return;
    // The engine looks at the application proxy only when it resolves the
    // proxy of a request, and a change it finds there serves the requests
    // after that one. Two loads of our own, one after the other, make the
    // next page load the first to go the new way.
    LoopbackProbe probe(profile_);
    for (int i = 0; i < 2; ++i)
        probe.load(ProbeTimeLimitMs * 10);
}

ProxySettings WebEngineViewFactory::appliedProxy() const
{
    return proxy_;
}

const CookieMirror& WebEngineViewFactory::cookies() const
{
    return cookies_;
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
        view = lastNavigated_;

    Moniker moniker;
    moniker.address = download->url();
    if (const QWebEnginePage* source = page ? page : (view ? view->page() : nullptr))
        moniker.referrer = source->url().toString(QUrl::FullyEncoded);
    moniker.cookies = cookies_.cookieHeader(moniker.address, QDateTime::currentDateTimeUtc());
    moniker.userAgent = profile_->httpUserAgent();
    moniker.suggestedFileName = download->suggestedFileName();
    moniker.mimeType = download->mimeType();
    const QString scheme = moniker.address.scheme();
    moniker.repeatable = scheme != QLatin1String("blob") && scheme != QLatin1String("data")
                         && !postLog_->wasPosted(moniker.address);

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
    for (const QPointer<WebEngineView>& view : views_) {
        if (view && view->page() == page)
            return view;
    }
    return nullptr;
}
