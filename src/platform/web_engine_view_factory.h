#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/browser_view_factory.h"
#include "platform/cookie_mirror.h"

class BrowserView;
class PostRequestLog;
class QWebEngineDownloadRequest;
class QWebEngineProfile;
class WebEngineView;

// Makes WebEngineViews on one named, persistent engine profile ("veltrane")
// and takes over the file downloads of all its pages.
//
// Every file download a page starts is refused to the engine inside its
// request and handed to the view that owns the page (or, when no view owns
// it, the view that navigated last) as FileDownload, raised from the event
// loop right after. Save-page requests stay with the engine.
//
// The factory must outlive the views' use; when it goes first, it releases
// the remaining views' engine pages before its profile, and those views stay
// empty.
class WebEngineViewFactory : public QObject, public BrowserViewFactory {
    Q_OBJECT
public:
    // `storagePath` keeps cookies and site data, `cachePath` the HTTP cache.
    // Any application-wide proxy must be set before this runs.
    WebEngineViewFactory(const QString& storagePath, const QString& cachePath, QObject* parent = nullptr);
    ~WebEngineViewFactory() override;

    BrowserView* createView(QWidget* parent) override;

    QWebEngineProfile* profile() const;
    const CookieMirror& cookies() const;

private:
    void onDownloadRequested(QWebEngineDownloadRequest* download);
    WebEngineView* viewOf(const QObject* page) const;

    QWebEngineProfile* profile_;
    PostRequestLog* postLog_;
    CookieMirror cookies_;
    QList<QPointer<WebEngineView>> views_;
    QPointer<WebEngineView> lastNavigated_;
};
