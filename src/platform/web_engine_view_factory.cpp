/*
 * Runs the browser's views on one shared engine profile and turns the downloads that the profile
 * reports into FileDownload events. Each download is matched to a view, described in a Moniker
 * drawn from the page, the cookie mirror and the POST log, cancelled, and then announced from the
 * event loop. Views are held through QPointers, so one deleted elsewhere reads as null here.
 */
#include "platform/web_engine_view_factory.h"

#include <QDateTime>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "platform/post_request_log.h"
#include "platform/web_engine_view.h"

WebEngineViewFactory::WebEngineViewFactory(const QString& storagePath, const QString& cachePath, QObject* parent)
    : QObject(parent),
      profile_(new QWebEngineProfile(QStringLiteral("veltrane"))),
      postLog_(new PostRequestLog(this))
{
    profile_->setPersistentStoragePath(storagePath);
    profile_->setCachePath(cachePath);
    profile_->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile_->setUrlRequestInterceptor(postLog_);

    QWebEngineCookieStore* store = profile_->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie& cookie) { cookies_.add(cookie); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie& cookie) { cookies_.remove(cookie); });
    // Comes after both connections: the stored cookies are reported through cookieAdded, and the
    // mirror would miss any that arrived before it was listening.
    store->loadAllCookies();

    connect(profile_, &QWebEngineProfile::downloadRequested, this, &WebEngineViewFactory::onDownloadRequested);
}

WebEngineViewFactory::~WebEngineViewFactory()
{
    // Pages must go before the profile that serves them.
    for (const QPointer<WebEngineView>& view : views_) {
        if (view)
            view->releaseEngine();
    }
    // The log is a child of this object and is destroyed only after this body ends, so the profile
    // lets go of it first.
    profile_->setUrlRequestInterceptor(nullptr);
    delete profile_;
}

BrowserView* WebEngineViewFactory::createView(QWidget* parent)
{
    auto* view = new WebEngineView(profile_, parent);
    // Views deleted since the last call have turned into null entries.
    views_.removeAll(nullptr);
    views_.append(view);
    connect(view, &BrowserView::BeforeNavigate2, this, [this, view] { lastNavigated_ = view; });
    return view;
}

QWebEngineProfile* WebEngineViewFactory::profile() const
{
    return profile_;
}

const CookieMirror& WebEngineViewFactory::cookies() const
{
    return cookies_;
}

void WebEngineViewFactory::onDownloadRequested(QWebEngineDownloadRequest* download)
{
    // Saving a page is the engine's own work.
    if (download->isSavePageDownload())
        return;

    QWebEnginePage* page = download->page();
    WebEngineView* view = viewOf(page);
    // This can be null too, when no view has navigated yet or that view is gone; the download is
    // then cancelled without an event.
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
    // A blob or data address names nothing a server could be asked for again, and a posted one
    // would need its request body as well.
    moniker.repeatable = scheme != QLatin1String("blob") && scheme != QLatin1String("data")
                         && !postLog_->wasPosted(moniker.address);

    // Decided here, inside the request: the engine writes nothing itself.
    download->cancel();

    // The handler may open dialogs; it runs from the event loop, not inside
    // the engine's request.
    if (view) {
        // The moniker is captured by value because the request need not live until the event loop
        // runs. With the view as context, Qt drops the call if the view is destroyed first.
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
