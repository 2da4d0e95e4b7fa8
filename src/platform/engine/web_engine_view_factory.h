#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

#include "platform/engine/browser_view_factory.h"
#include "platform/engine/cookie_mirror.h"

class BrowserView;
class OfflineRequestFilter;
class PostRequestLog;
class QWebEngineDownloadRequest;
class QWebEngineProfile;
class WebEngineView;

// Makes WebEngineViews on one named, persistent engine profile ("veltrane")
// and takes over the file downloads of all its pages.
//
// Every file download a page starts is handed to the view that owns the page
// (or, when no view owns it, the view that navigated last) as FileDownload,
// raised from the event loop right after. The engine's own download is
// refused inside its request, except for resources that cannot be requested
// again (blob:, data:, the answer to a POST): those the engine writes into a
// private folder, as a WebEngineDownload in the moniker. Save-page requests
// stay with the engine.
//
// The profile is made when the first view is made (or profile() is asked),
// so a proxy applied before then serves the whole run. Its pages ask for
// Russian first (Accept-Language), and the engine draws its own texts in
// Russian; so do the downloads handed over.
//
// A while after the last of a series of views is destroyed, the memory that
// the engine gave back to the C heap is returned to the system.
//
// The factory must outlive the views' use; when it goes first, it releases
// the remaining views' engine pages before its profile, and those views stay
// empty.
class WebEngineViewFactory : public QObject, public BrowserViewFactory {
    Q_OBJECT
public:
    // `storagePath` keeps cookies and site data, `cachePath` the HTTP cache.
    WebEngineViewFactory(const QString& storagePath, const QString& cachePath, QObject* parent = nullptr);
    ~WebEngineViewFactory() override;

    BrowserView* createView(QWidget* parent) override;
    void setOffline(bool offline) override;
    bool isOffline() const override;
    // The profile's setting, which every page of it follows at once.
    void setPopUpsBlocked(bool blocked) override;
    bool popUpsBlocked() const override;
    // Returns when loads get through again (the event loop runs meanwhile).
    void clearHttpCache() override;
    void clearCookies() override;
    void clearVisitedLinks() override;
    // The application-wide proxy (QNetworkProxy). A port outside 1..65535
    // with an address applies no proxy at all: a direct connection. Applied
    // while the profile runs, it serves from the next request on (or from
    // going online again when offline); meanwhile the event loop runs.
    void applyProxy(const ProxySettings& proxy) override;
    ProxySettings appliedProxy() const override;
    // From the mirror of the store and the cookies the engine keeps in its
    // file (which it reloads without notifying them), read now through
    // `readStored`; the profile is made when it is missing.
    QString cookieHeader(const QUrl& address) override;
    // How the cookies of the engine's file are read; none until set.
    void setStoredCookies(std::function<std::vector<QNetworkCookie>()> readStored);
    // The engine's cookie file in its storage folder.
    QString cookieFilePath() const;
    void afterFirstRequest(std::function<void()> call) override;

    // Makes the profile when it does not exist yet.
    QWebEngineProfile* profile();
    const CookieMirror& cookies() const;
    // Requests that offline mode has blocked so far.
    int blockedRequests() const;

private:
    void onDownloadRequested(QWebEngineDownloadRequest* download);
    WebEngineView* viewOf(const QObject* page) const;
    void refreshProxy();
    void onFirstRequest();

    QString m_storagePath;
    QString m_cachePath;
    QWebEngineProfile* m_profile = nullptr;
    OfflineRequestFilter* m_offlineFilter;
    ProxySettings m_proxy;
    bool m_proxyRefreshPending = false;
    bool m_popUpsBlocked = false;
    PostRequestLog* m_postLog;
    CookieMirror m_cookies;
    std::function<std::vector<QNetworkCookie>()> m_readStoredCookies;
    QSet<QString> m_allowedCertificates;
    QList<QPointer<WebEngineView>> m_views;
    QPointer<WebEngineView> m_lastNavigated;
    bool m_requestSeen = false;
    std::vector<std::function<void()>> m_firstRequestCalls;
    QMetaObject::Connection m_firstRequestWatch;
    QTimer m_heapTrim;
};
